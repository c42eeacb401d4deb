// Arithmetic, comparison, logic and bit words, vectors and angles, random
// numbers and the clock. Arithmetic and comparisons work in doubles and push
// floats; the words the tables below mark work in single precision or on ints.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "framework/core/util.h"
#include "forth/fprim.h"
#include "src/forth_global.h"

namespace {

// ---------------------------------------------------------------- engine services

constexpr int SINES = 8192;

// Stand-alone generator: the engine's step on a state of our own.
uint32_t own_rand_state = 1;

int own_rand_step(uint32_t *state) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, which the generator depends on.
    uint32_t s = *state * 1103515245u + 12345u;
    // The shift and the odd test both read s as it was before this XOR. From state 1, s is
    // 0x41C67EA6, which is even, so it is XORed with 0x20E33F53 to give 0x612541F5.
    s ^= (s >> 1) ^ ((s & 1u) ? 0xD0000001u : 0u);
    *state = s;
    // Returns the upper half of the new state, so the range is 0..65535; the state 0x612541F5
    // yields 0x6125, or 24869.
    return static_cast<int>(s >> 16);
}

const float *own_sine_table() {
    static float table[SINES];
    static std::once_flag filled;
    // The table is filled once even if threads arrive together, and later calls only return it.
    std::call_once(filled, [] {
        // The factors are 360/8192 degrees per slot and pi/180, so slot 2048 holds the sine of 90
        // degrees.
        for (int i = 0; i < SINES; ++i) table[i] = std::sin(static_cast<float>(i * 0.0439453125 * 0.017453292519943295));
    });
    return table;
}

float own_angle_to_point(float x, float y) {
    // atan2 measures from the positive x axis, and the added 90 puts 0 at (0, -1), which is up
    // when y grows downwards. (1, 0) gives 90 and (-1, 0) gives 270. Results run from -90 to 270
    // and are not wrapped: (-1, -1) gives -45.
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 57.29577951308232 + 90.0);
}

float own_angle_to(float from, float to) {
    // fmod brings the difference between -360 and 360, so one correction by 360 is enough. From
    // 350 to 10 it is -340, which becomes 20. An exact half turn changes sign: 180 returns -180
    // and -180 returns 180.
    double d = std::fmod(static_cast<double>(to) - from, 360.0);
    if (d >= 180) d -= 360;
    else if (d <= -180) d += 360;
    return static_cast<float>(d);
}

// A copy of the caller's record with the gaps filled. The generator state and sine table it points
// to are still the caller's and must stay alive.
ForthEngine engine_in_use;
// Lets eng() tell a record that has been filled from the empty one at program start.
bool engine_ready = false;

void engine_fill(const ForthEngine *e) {
    // A null e starts from a record with every field null, so each test below supplies the
    // stand-alone version.
    ForthEngine f = e ? *e : ForthEngine{};
    if (!f.rand_state) f.rand_state = &own_rand_state;
    if (!f.rand_step) f.rand_step = own_rand_step;
    // The table is built only when the engine brings none.
    if (!f.sine_table) f.sine_table = own_sine_table();
    if (!f.angle_to_point) f.angle_to_point = own_angle_to_point;
    if (!f.angle_to) f.angle_to = own_angle_to;
    engine_in_use = f;
    engine_ready = true;
}

const ForthEngine &eng() {
    // Lets the words work without any set-up call: the first use installs the stand-alone
    // services.
    if (!engine_ready) engine_fill(nullptr);
    return engine_in_use;
}

// Every random word draws through here, so each call moves the shared generator on by one step.
// Adding or dropping a call changes all later numbers for a given seed.
uint32_t rand16() { return static_cast<uint32_t>(eng().rand_step(eng().rand_state)); }

// r mod span + low end, for bounds in either order; the span is taken in 32
// bits, so a span of 2^32 wraps to 0 and leaves r as it is.
int32_t rand_between(int32_t a, int32_t b) {
    // Sorting the bounds makes `1 6 rnd` and `6 1 rnd` equivalent. With a draw of 10 the span is
    // 6, 10 % 6 is 4 and the result is 5.
    int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    uint32_t r = rand16();
    // The sum is formed unsigned so that a negative low end wraps correctly. As a draw is at most
    // 65535, the result is never more than 65535 above the low end.
    return static_cast<int32_t>(static_cast<uint32_t>(lo) + (span ? r % span : r));
}

// Table index of an angle: (float) deg times 8192/360 (a single-precision
// constant), truncated, wrapped by AND 8191. Huge angles and NaN saturate.
int sine_slot(double deg) {
    // The AND also folds negative angles into the table: -90 gives -2048, and -2048 & 8191 is
    // 6144, the slot for 270 degrees.
    return static_cast<int>(sat_i64(deg * static_cast<double>(22.755556f)) & (SINES - 1));
}
// Takes the slot without interpolation, so angles less than about 0.044 degrees apart can give the
// same sine.
float sine_of(double deg) { return eng().sine_table[sine_slot(deg)]; }

// ---------------------------------------------------------------- helpers

inline int32_t wrap(uint32_t u) { return static_cast<int32_t>(u); }
// True is -1, all bits set, so the bitwise words can combine and invert it. Some words push 1
// instead, so scripts should not compare one kind of true with the other.
inline int32_t truth(bool b) { return b ? -1 : 0; }

// Pops y then x.
inline void pop2f(fs_system *s, double *x, double *y) {
    // Checked before the first pop, so a lone operand is not lost when the word fails.
    forth_need(s, 2);
    *y = fs_pop_float(s);
    *x = fs_pop_float(s);
}
// The int form of pop2f, with the same order: y is the top value, x the one below.
inline void pop2i(fs_system *s, int32_t *x, int32_t *y) {
    forth_need(s, 2);
    *y = fs_pop_int(s);
    *x = fs_pop_int(s);
}

// ---------------------------------------------------------------- arithmetic

void w_add(fs_system *s) { if (prim_on<prim_arith<PRIM_ADD>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_float(s, prim_calc<PRIM_ADD>(x, y)); }
// The shortcut works directly on the data stack; only when it declines are the operands popped as
// doubles. Both routes take the top value from the one below, so `7 2 -` gives 5.
void w_sub(fs_system *s) { if (prim_on<prim_arith<PRIM_SUB>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_float(s, prim_calc<PRIM_SUB>(x, y)); }
// As in the other words with a shortcut, the early return must come before any pop, since the
// slower route expects both operands still in place.
void w_mul(fs_system *s) { if (prim_on<prim_arith<PRIM_MUL>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_float(s, prim_calc<PRIM_MUL>(x, y)); }
// A zero divisor raises no script error; the floating-point division gives an infinity or NaN,
// which is pushed like any other result.
void w_div(fs_system *s) { double x, y; pop2f(s, &x, &y); fs_push_float(s, x / y); }
// A zero divisor is replaced by 1, so `7.5 0 %` leaves the fraction 0.5. The result takes the sign
// of x: -7 % 3 is -1.
void w_mod(fs_system *s) { double x, y; pop2f(s, &x, &y); fs_push_float(s, std::fmod(x, y == 0 ? 1.0 : y)); }

void w_abs(fs_system *s) { fs_push_float(s, std::fabs(static_cast<float>(fs_pop_float(s)))); }

void w_min(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    // Compared after narrowing, so two doubles that round to the same float count as equal.
    float a = static_cast<float>(x), b = static_cast<float>(y);
    // When either value is NaN the comparison is false and the top value b is returned; w_max
    // behaves the same way.
    fs_push_float(s, a < b ? a : b);
}
void w_max(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    float a = static_cast<float>(x), b = static_cast<float>(y);
    fs_push_float(s, a > b ? a : b);
}
void w_clamp(fs_system *s) {
    forth_need(s, 3);
    float b = static_cast<float>(fs_pop_float(s));
    float a = static_cast<float>(fs_pop_float(s));
    float x = static_cast<float>(fs_pop_float(s));
    // The bounds may come in either order: 10 clamped with 5 and 1 gives 5. A NaN x fails both
    // tests below and passes through unchanged.
    float lo = a < b ? a : b, hi = a < b ? b : a;
    fs_push_float(s, x < lo ? lo : (x > hi ? hi : x));
}

void w_sin(fs_system *s) { fs_push_float(s, sine_of(static_cast<float>(fs_pop_float(s)))); }
// Cosine is the sine a quarter turn further on. The 90 is added in double after narrowing, so cos
// of 0 lands on slot 2048.
void w_cos(fs_system *s) { fs_push_float(s, sine_of(static_cast<double>(static_cast<float>(fs_pop_float(s))) + 90.0)); }

// The conversion happens in the int pop; pushing the result back changes the value's type.
void w_to_int(fs_system *s) { fs_push_int(s, fs_pop_int(s)); }
// Counts in unsigned arithmetic, so the largest int steps to the smallest without signed overflow.
void w_inc(fs_system *s) { if (prim_on<prim_step<1u>>(&s->data)) return; fs_push_int(s, wrap(static_cast<uint32_t>(fs_pop_int(s)) + 1u)); }
// ~0u is -1 modulo 2^32, so the shortcut uses the same step template as 1+.
void w_dec(fs_system *s) { if (prim_on<prim_step<~0u>>(&s->data)) return; fs_push_int(s, wrap(static_cast<uint32_t>(fs_pop_int(s)) - 1u)); }

// ---------------------------------------------------------------- logic and bits

void w_zero_eq(fs_system *s) { fs_push_int(s, truth(fs_pop_int(s) == 0)); }
// Pushes 1 where 0= pushes -1 for the same input.
void w_not(fs_system *s) { fs_push_int(s, fs_pop_int(s) == 0 ? 1 : 0); }
// Both operands are popped before the test, so nothing is left behind when the first is 0.
void w_and(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, (a && b) ? 1 : 0); }
void w_or(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, (a || b) ? 1 : 0); }
// Compares truth, not bits: 2 and 4 are both true, so this gives 0, while ^ gives 6.
void w_xor(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, ((a != 0) != (b != 0)) ? 1 : 0); }

void w_bit_and(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, wrap(static_cast<uint32_t>(a) & static_cast<uint32_t>(b))); }
void w_bit_or(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, wrap(static_cast<uint32_t>(a) | static_cast<uint32_t>(b))); }
void w_bit_xor(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, wrap(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b))); }
// Turns a true of -1 into 0, but a true of 1 into -2, which still counts as true; `not` handles
// both.
void w_invert(fs_system *s) { fs_push_int(s, wrap(~static_cast<uint32_t>(fs_pop_int(s)))); }
void w_shl(fs_system *s) {
    int32_t n, k;
    pop2i(s, &n, &k);
    // The count is reduced to 0..31, as a shift by 32 or more is undefined in C++. A count of 33
    // shifts by 1, and -1 shifts by 31.
    fs_push_int(s, wrap(static_cast<uint32_t>(n) << (static_cast<uint32_t>(k) & 31u)));
}
void w_shr(fs_system *s) {
    int32_t n, k;
    pop2i(s, &n, &k);
    // The sign is kept, so -8 shifted by 1 gives -4.
    fs_push_int(s, n >> (static_cast<uint32_t>(k) & 31u));  // arithmetic
}

// ---------------------------------------------------------------- comparisons

void w_eq(fs_system *s) { if (prim_on<prim_compare<PRIM_EQ>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, x == y ? 1 : 0); }
// True is -1 here, although = pushes 1.
void w_ne(fs_system *s) { if (prim_on<prim_compare<PRIM_NE>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, truth(x != y)); }
void w_lt(fs_system *s) { if (prim_on<prim_compare<PRIM_LT>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, truth(x < y)); }
void w_le(fs_system *s) { if (prim_on<prim_compare<PRIM_LE>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, truth(x <= y)); }
void w_gt(fs_system *s) { if (prim_on<prim_compare<PRIM_GT>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, truth(x > y)); }
void w_ge(fs_system *s) { if (prim_on<prim_compare<PRIM_GE>>(&s->data)) return; double x, y; pop2f(s, &x, &y); fs_push_int(s, truth(x >= y)); }

// Identity: the same raw payload (the same text, stack, record or cell).
void w_same(fs_system *s) {
    forth_need(s, 2);
    // Both payloads are read in place before the removal. No numeric conversion takes place,
    // unlike in =.
    bool same = fs_get_void(s, -1) == fs_get_void(s, -2);
    fs_remove(s, 2);
    fs_push_int(s, truth(same));
}

// ---------------------------------------------------------------- vectors and angles

void w_xysub(fs_system *s) {
    forth_need(s, 4);
    // The pops must run in this order, top first; each declarator is finished before the next
    // begins. `5 7 2 3` leaves 3 4.
    float y2 = static_cast<float>(fs_pop_float(s)), x2 = static_cast<float>(fs_pop_float(s));
    float y1 = static_cast<float>(fs_pop_float(s)), x1 = static_cast<float>(fs_pop_float(s));
    fs_push_float(s, x1 - x2);
    fs_push_float(s, y1 - y2);
}

// Squared length of (x, y) as the engine forms it: in extended precision.
long double mag_sqr(float x, float y) { return static_cast<long double>(x) * x + static_cast<long double>(y) * y; }

void w_xymag(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    fs_push_float(s, static_cast<float>(std::sqrt(mag_sqr(static_cast<float>(x), static_cast<float>(y)))));
}
void w_xynorm(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    long double m = mag_sqr(fx, fy);
    // Written as a negated test so that NaN lands here along with the zero vector, and the
    // division below never sees a zero length.
    if (!(m > 0)) {
        fs_push_float(s, 0);
        fs_push_float(s, 0);
        return;
    }
    // From here m is the length, no longer its square: 3 4 has m = 5 and gives 0.6 0.8.
    m = std::sqrt(m);
    fs_push_float(s, static_cast<float>(fx / m));
    fs_push_float(s, static_cast<float>(fy / m));
}
void w_anglexy(fs_system *s) {
    double deg = static_cast<float>(fs_pop_float(s));
    fs_push_float(s, sine_of(deg));
    // The negated cosine makes 0 degrees point to (0, -1), matching the 0-up angles of w_xyangle.
    fs_push_float(s, -sine_of(deg + 90.0));
}
void w_xyangle(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    fs_push_float(s, eng().angle_to_point(static_cast<float>(x), static_cast<float>(y)));
}
void w_anglediff(fs_system *s) {
    double a, b;
    pop2f(s, &a, &b);
    // The arguments are swapped: the result is the turn from b to a, that is a minus b. With the
    // stand-alone function, `10 350 anglediff` gives 20.
    fs_push_float(s, eng().angle_to(static_cast<float>(b), static_cast<float>(a)));
}

// ---------------------------------------------------------------- random numbers

void w_seed_set(fs_system *s) { *eng().rand_state = static_cast<uint32_t>(fs_pop_int(s)); }
// The state is shown as a signed int, and seed! casts it back to the same 32 bits, so a saved seed
// replays the same draws.
void w_seed(fs_system *s) { fs_push_int(s, wrap(*eng().rand_state)); }
void w_mrand(fs_system *s) { fs_push_int(s, static_cast<int32_t>(rand16())); }
void w_rnd(fs_system *s) { int32_t a, b; pop2i(s, &a, &b); fs_push_int(s, rand_between(a, b)); }
void w_frnd(fs_system *s) {
    double x, y;
    pop2f(s, &x, &y);
    float a = static_cast<float>(x), b = static_cast<float>(y);
    // The bounds need no sorting, since b - a may be negative. From 10 to 0, a draw of 13107 adds
    // -2 and gives 8. A draw of 0 gives a, and 65535 reaches b up to rounding.
    fs_push_float(s, a + static_cast<float>(rand16()) * (b - a) / 65535.0f);
}
void w_rnd5050(fs_system *s) { fs_push_int(s, static_cast<int32_t>(rand16() & 1u)); }
// Pushes a float, so the sign can be multiplied straight into other float results.
void w_rndsign(fs_system *s) { fs_push_float(s, (rand16() & 1u) ? -1.0 : 1.0); }
void w_onein(fs_system *s) {
    int32_t n = fs_pop_int(s);
    // Answers 0 without a draw, which avoids the division by zero and leaves the generator where
    // it was.
    if (n == 0) { fs_push_int(s, 0); return; }
    // The magnitude is taken unsigned because the smallest int has no positive counterpart in 32
    // bits.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    // For n = 4, 16384 of the 65536 possible draws are multiples of 4, which is one in four.
    fs_push_int(s, rand16() % m == 0 ? 1 : 0);
}
// Above this many dice the sum is drawn from its normal approximation in a
// few steps instead of one step per die.
constexpr int32_t DICE_EXACT_MAX = 1 << 16;

// Sum of n dice, each lo + (r mod span) for a 16-bit r (span 0: r itself), as
// a normal draw with the die's exact mean and variance, clamped to the sum's range.
double dice_sum_approx(int32_t n, int32_t lo, uint32_t span) {
    // m is how many different values one die can show; a 16-bit draw allows no more than 65536.
    long double m = span == 0 || span >= 65536u ? 65536.0L : static_cast<long double>(span);
    // The draws cover q full rounds of the m values plus rem extra ones. For six sides q is 10922
    // and rem is 4, so the four lowest faces are very slightly more likely.
    long double q = std::floor(65536.0L / m), rem = 65536.0L - q * m;
    // Uses 0 + 1 + ... + (m - 1) = m(m - 1)/2 for the full rounds and again for the remainder. Six
    // sides give 163836/65536, just under 2.5.
    long double mean = (q * m * (m - 1) / 2 + rem * (rem - 1) / 2) / 65536.0L;
    // The same weighting for the mean square, using the formula for a sum of squares.
    long double sq = (q * (m - 1) * m * (2 * m - 1) / 6 + (rem - 1) * rem * (2 * rem - 1) / 6) / 65536.0L;
    long double var = sq - mean * mean;
    // The half step keeps u1 above 0, where the logarithm would be infinite. The two draws are
    // separate statements in effect, so u1 takes the first.
    double u1 = (rand16() + 0.5) / 65536.0, u2 = rand16() / 65536.0;
    // The Box-Muller formula, which turns two uniform numbers into one standard normal value.
    double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // Rounding could leave a tiny negative variance, so it is held at 0 before the square root.
    long double sum = n * (lo + mean) + z * std::sqrt(static_cast<long double>(n) * (var > 0 ? var : 0));
    // The normal curve has no ends, so the sum is limited to what n dice can really show. w_dice
    // passes a positive n, which keeps low <= high as std::clamp requires.
    long double low = static_cast<long double>(n) * lo, high = static_cast<long double>(n) * (lo + m - 1);
    return static_cast<double>(std::round(std::clamp(sum, low, high)));
}

// Each die is the range 1..sides (either order), so a 0-sided die gives 0 or 1.
void w_dice(fs_system *s) {
    int32_t n, sides;
    pop2i(s, &n, &sides);
    if (n > DICE_EXACT_MAX) {
        // The same ordering as rand_between, so both routes describe the same die: 0 sides gives
        // the range 0..1 with a span of 2.
        int32_t lo = sides < 1 ? sides : 1, hi = sides < 1 ? 1 : sides;
        uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
        fs_push_int(s, sat_i32(dice_sum_approx(n, lo, span)));
        return;
    }
    // 65536 dice of up to 31 bits stay far below the limit of 64 bits and convert exactly to
    // double. A zero or negative count makes no draws and gives 0.
    int64_t sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += rand_between(1, sides);
    fs_push_int(s, sat_i32(static_cast<double>(sum)));
}

// ---------------------------------------------------------------- clock

// Local clock fields; all 0 when the local time is unavailable.
std::tm local_now() {
    std::tm tm{};
    std::time_t t = std::time(nullptr);
    // Cleared again in case the failed call left some fields set.
    if (!localtime_r(&t, &tm)) tm = std::tm{};
    return tm;
}

// Moon phase 0..7 (0 new, 4 full) of a day (0-based) of a year since 1900.
int lunar_phase(fs_system *s, int32_t year, int32_t yday) {
    const ForthHost *h = fs_get_host(s);
    // A host that supplies its own phase function takes precedence; the mask keeps its answer
    // within 0..7.
    if (h && h->moon_phase) return h->moon_phase(h->user, year, yday) & 7;
    // The 19-year lunar cycle; 1900 is divisible by 19, so counting from 1900 leaves the position
    // unchanged. Year 100 gives g = 6, and e = 84 % 30 = 24, which the next step raises to 25.
    int64_t g = year % 19 + 1;
    int64_t e = (11 * g + 18) % 30;
    if ((e == 25 && g > 11) || e == 24) e++;
    // For day 0 of that year (6 * 25 + 11) % 177 is 161, and 161 / 22 is 7. A remainder of 176
    // would give 8, which the mask turns into phase 0.
    return static_cast<int>((((6 * (e + yday) + 11) % 177) / 22) & 7);
}

// Seconds since the epoch, held at the largest int once they no longer fit.
void w_time(fs_system *s) { fs_push_int(s, sat_i32(static_cast<double>(std::time(nullptr)))); }
// Each of these words reads the clock afresh, so two in a row may fall on either side of a change.
void w_time_sec(fs_system *s) { fs_push_int(s, local_now().tm_sec); }
void w_time_min(fs_system *s) { fs_push_int(s, local_now().tm_min); }
void w_time_hour(fs_system *s) { fs_push_int(s, local_now().tm_hour); }
void w_time_week_day(fs_system *s) { fs_push_int(s, local_now().tm_wday); }
// Counts from 0 for January, while the day of the month counts from 1.
void w_time_month(fs_system *s) { fs_push_int(s, local_now().tm_mon); }
void w_time_month_day(fs_system *s) { fs_push_int(s, local_now().tm_mday); }
// Years since 1900, the form that moonphaseyd expects.
void w_time_year(fs_system *s) { fs_push_int(s, local_now().tm_year); }
void w_time_year_day(fs_system *s) { fs_push_int(s, local_now().tm_yday); }
// A negative tm_isdst means the information is not available and is reported as 0.
void w_time_dst(fs_system *s) { fs_push_int(s, local_now().tm_isdst > 0 ? 1 : 0); }
void w_time_moonphase(fs_system *s) {
    // One reading supplies both year and day, so they agree even around midnight on New Year's
    // Eve.
    std::tm tm = local_now();
    fs_push_int(s, lunar_phase(s, tm.tm_year, tm.tm_yday));
}
void w_moonphaseyd(fs_system *s) {
    int32_t year, yday;
    pop2i(s, &year, &yday);
    fs_push_int(s, lunar_phase(s, year, yday));
}
void w_zovticks(fs_system *s) { fs_push_int(s, fs_host_zov_ticks(s)); }
void w_gameticks(fs_system *s) { fs_push_int(s, fs_host_game_ticks(s)); }
void w_zovtime(fs_system *s) { fs_push_float(s, fs_host_seconds(s)); }

// The rows with an FS_OP_PRIM code are exactly those whose handlers begin with a prim_on shortcut,
// and the two should be kept in step. "~" and "invert" are two names for one handler.
const fs_func_row math_words[] = {
    {"+", w_add, 0, FS_OP_PRIM_ADD},
    {"-", w_sub, 0, FS_OP_PRIM_SUB},
    {"*", w_mul, 0, FS_OP_PRIM_MUL},
    {"/", w_div, 0},
    {">", w_gt, 0, FS_OP_PRIM_GT},
    {">=", w_ge, 0, FS_OP_PRIM_GE},
    {"<", w_lt, 0, FS_OP_PRIM_LT},
    {"<=", w_le, 0, FS_OP_PRIM_LE},
    {"=", w_eq, 0, FS_OP_PRIM_EQ},
    {"v=", w_same, 0},
    {"<>", w_ne, 0, FS_OP_PRIM_NE},
    {">int", w_to_int, 0},
    {"sin", w_sin, 0},
    {"cos", w_cos, 0},
    {"abs", w_abs, 0},
    {"xynorm", w_xynorm, 0},
    {"xymag", w_xymag, 0},
    {"xysub", w_xysub, 0},
    {"anglexy", w_anglexy, 0},
    {"xyangle", w_xyangle, 0},
    {"anglediff", w_anglediff, 0},
    {"%", w_mod, 0},
    {"seed!", w_seed_set, 0},
    {"seed", w_seed, 0},
    {"mrand", w_mrand, 0},
    {"frnd", w_frnd, 0},
    {"rnd", w_rnd, 0},
    {"rnd5050", w_rnd5050, 0},
    {"rndsign", w_rndsign, 0},
    {"onein", w_onein, 0},
    {"dice", w_dice, 0},
    {"time", w_time, 0},
    {"time.sec", w_time_sec, 0},
    {"time.min", w_time_min, 0},
    {"time.hour", w_time_hour, 0},
    {"time.week.day", w_time_week_day, 0},
    {"time.month", w_time_month, 0},
    {"time.month.day", w_time_month_day, 0},
    {"time.year", w_time_year, 0},
    {"time.year.day", w_time_year_day, 0},
    {"time.dst?", w_time_dst, 0},
    {"time.moonphase", w_time_moonphase, 0},
    {"moonphaseyd", w_moonphaseyd, 0},
    {"zovticks", w_zovticks, 0},
    {"gameticks", w_gameticks, 0},
    {"zovtime", w_zovtime, 0},
    {"1+", w_inc, 0, FS_OP_PRIM_INC},
    {"1-", w_dec, 0, FS_OP_PRIM_DEC},
    {"0=", w_zero_eq, 0},
    {"&", w_bit_and, 0},
    {"|", w_bit_or, 0},
    {"^", w_bit_xor, 0},
    {"~", w_invert, 0},
    {"invert", w_invert, 0},
    {"and", w_and, 0},
    {"or", w_or, 0},
    {"xor", w_xor, 0},
    {"not", w_not, 0},
    {"clamp", w_clamp, 0},
    {"min", w_min, 0},
    {"max", w_max, 0},
    {"<<", w_shl, 0},
    {">>", w_shr, 0},
};

}  // namespace

// May be called again to switch services; the new record replaces the old one as a whole, and null
// fields return to the stand-alone versions.
void forth_global_set_engine(const ForthEngine *engine) { engine_fill(engine); }
// The pointer leads to the record in use, so its contents change with a later
// forth_global_set_engine.
const ForthEngine *forth_global_engine() { return &eng(); }

forth_word_table forth_global_math_words() { return {math_words, sizeof math_words / sizeof math_words[0]}; }
