/*
 * Gives the shell its small effects and lookups: sounds, shaking, film scratches, clock values,
 * hashing, names and key tests. The sound helpers start an effect and then adjust the slot they
 * got back, so they pass on null when none was started. Shaking takes two steps: one call stores a
 * strength, and later calls to the tick or camera update apply it and wear it down. The clock
 * readers share one local-time lookup, so a substituted clock moves them together. Timestamps, the
 * hash position and the name buffer persist between calls until the reset.
 */
#include "src/main_services.h"
#include "src/team.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/app.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/charmake.h"
#include "src/sounds.h"
#include "src/main_text.h"
#include "src/settings.h"
#include "src/zombies.h"

CAMERA camera;
float gui_rumble = 0, gui_rumble_decay = 0;
int gui_rumble_reset = 0;
float fuzz_factor = 0;
const char *assert_msg_ = nullptr;

namespace {

constexpr int NAME_SIZE = 96;
constexpr int32_t NEVER = -1000000;  // a tick long enough ago for any rate limit

int32_t last_err_bleep = NEVER, last_warn_bleep = NEVER, last_err_buzz = NEVER;
uint8_t hash_position = 0;
char name_buffer[NAME_SIZE];
// The film's scratches are cosmetic: their own generator, so the setting that
// shows them never moves the game's.
constexpr uint32_t FILM_RAND_SEED = 0x8A11u;
uint32_t film_rand = FILM_RAND_SEED;

// Claims the tick when the console flag is on and `gap` ticks have passed.
bool rate_ok(int32_t *last, int32_t gap) {
    // Tested before the tick is stored, so a call made with the console off does not use up the
    // interval.
    if (!session.console) return false;
    int32_t now = zov_ticks.load();
    // With a gap of 60, a sound claimed at tick 100 is refused through tick 159 and allowed again
    // at 160.
    if (*last != NEVER && now - *last < gap) return false;
    *last = now;
    return true;
}

std::time_t (*clock_now)() = nullptr;

// False means the conversion failed and the fields must not be used; each caller has its own
// fallback.
bool local_now(std::tm *out) {
    std::time_t t = clock_now ? clock_now() : std::time(nullptr);
    return localtime_r(&t, out) != nullptr;
}

int local_field(int std::tm::*field) {
    std::tm tm{};
    return local_now(&tm) ? tm.*field : 0;
}

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Reseeds the film generator too, so the scratches repeat the same sequence after a reset.
void main_services_reset() {
    camera = CAMERA{};
    gui_rumble = gui_rumble_decay = 0;
    gui_rumble_reset = 0;
    fuzz_factor = 0;
    assert_msg_ = nullptr;
    last_err_bleep = last_warn_bleep = last_err_buzz = NEVER;
    hash_position = 0;
    name_buffer[0] = 0;
    clock_now = nullptr;
    film_rand = FILM_RAND_SEED;
}

void main_services_set_clock(std::time_t (*now)()) { clock_now = now; }

// --- interface sounds

SYNTH_EFFECT_STATE *bleep(float pitch) {
    SYNTH_EFFECT_STATE *fx = sound_pulse(pitch, 250);
    if (fx) fx->filt = fx->freq * fx->pitch;
    return fx;
}

SYNTH_EFFECT_STATE *blip(float pitch) {
    SYNTH_EFFECT_STATE *fx = bleep(pitch);
    if (fx) fx->d = 10;
    return fx;
}

// The tick is claimed before the sound starts, so a null from sound_pulse still silences the next
// 60 ticks. freq2 is a quarter of freq here; warn_bleep sets it to four times freq.
SYNTH_EFFECT_STATE *err_bleep() {
    if (!rate_ok(&last_err_bleep, 60)) return nullptr;
    SYNTH_EFFECT_STATE *fx = sound_pulse(1, 125);
    if (!fx) return nullptr;
    fx->freq2 = fx->freq * 0.25f;
    fx->duty = 0.9f;
    fx->s = 0.9f;
    fx->r = fx->d * 3;
    return fx;
}

SYNTH_EFFECT_STATE *warn_bleep() {
    if (!rate_ok(&last_warn_bleep, 60)) return nullptr;
    SYNTH_EFFECT_STATE *fx = sound_pulse(0.25f, 125);
    if (!fx) return nullptr;
    fx->freq2 = fx->freq * 4;
    fx->duty = 0.9f;
    fx->s = 0.9f;
    fx->r = fx->d * 3;
    return fx;
}

SYNTH_EFFECT_STATE *err_buzz() {
    if (!rate_ok(&last_err_buzz, 30)) return nullptr;
    SYNTH_EFFECT_STATE *fx = sound_ringmod(0.1f, 250);
    if (!fx) return nullptr;
    fx->s = 0.9f;
    fx->r = 0;
    fx->i = 8000;
    fx->duty = 1.0f;
    return fx;
}

SYNTH_EFFECT_STATE *main_pause_dingle_ex(float n) {
    SYNTH_EFFECT_STATE *fx = sound_fm(n + 4.8f, 500, 200);
    if (!fx) return nullptr;
    fx->d = 375;
    fx->s = 0.9f;
    fx->filt = 5000;
    fx->r = 5;
    fx->i = 1;
    fx->j = 1;
    fx->q = 0.75f;
    fx->filt_high = 5000;
    fx->duty = 0.5f;
    fx->duty2 = 0.125f;
    fx->scale = 0.25f;
    fx->pitch = n + 2;
    return fx;
}

SYNTH_EFFECT_STATE *main_pause_dingle() { return main_pause_dingle_ex(0); }

// Any non-zero cell becomes 0. The pip's first argument is the new value plus one: 1 for off, 2
// for on.
int toggle(int32_t *cell) {
    if (!cell) return 0;
    *cell = *cell ? 0 : 1;
    sound_pip(static_cast<float>(*cell + 1), 100);
    return *cell;
}

// --- rumble and camera

void main_rumble_gui(float strength, float decay) {
    gui_rumble = strength;
    // The 0.99 ceiling makes the strength shrink on every tick, so the jitter dies out.
    gui_rumble_decay = std::clamp(decay, 0.0f, 0.99f);
    // std::clamp lets NaN through because its comparisons are all false, hence the separate test.
    if (!(gui_rumble_decay == gui_rumble_decay)) gui_rumble_decay = 0;  // NaN
}

// The reset flag is cleared before the early return, which limits it to one tick. Strength 10 with
// decay 0.75 falls below 0.05 on the 19th tick; both values then become 0 and the flag is set.
void main_rumble_gui_tick() {
    gui_rumble_reset = 0;
    if (gui_rumble == 0) return;
    gui_rumble *= gui_rumble_decay;
    if (gui_rumble < 0.05f) {
        gui_rumble = gui_rumble_decay = 0;
        gui_rumble_reset = 1;
    }
}

void main_bite_rumble() {
    main_rumble_gui(10, 0.75f);
    zombie_bite(nullptr);
}

// Shakes add up, but the newest decay replaces the old one for the whole sum.
void main_rumble_camera(float amount, float decay) {
    camera.shake_decay = decay;
    camera.shake += amount;
}

// rx and ry are the shares of the distance left after a step: 10 units away with 0.9 leaves 9, and
// 0 jumps to the target.
void main_update_camera(float tx, float ty, float rx, float ry, int clamp) {
    float dx = (camera.x - tx) * rx, dy = (camera.y - ty) * ry;
    if (clamp) {
        // A zero scale counts as 1 to avoid dividing by zero, and the absolute value keeps the
        // lower clamp bound below the upper.
        const double sx = turtle.scalex != 0 ? std::fabs(turtle.scalex) : 1;
        const double sy = turtle.scaley != 0 ? std::fabs(turtle.scaley) : 1;
        // The limit is an eighth of the scaled view: a width of 640 at scale 2 allows 40 units
        // either side.
        const float lx = static_cast<float>(zov_w() / 2 / sx / 4), ly = static_cast<float>(zov_h() / 2 / sy / 4);
        dx = std::clamp(dx, -lx, lx);
        dy = std::clamp(dy, -ly, ly);
    }
    // Added after the clamp, so a shake can pass the limit. The jitter ends up in the stored
    // position, and the next call eases from there.
    const float s = camera.shake;
    if (s > 0.05f) {
        dx += frnd(-s, s);
        dy += frnd(-s, s);
        camera.shake = s * camera.shake_decay;
    } else {
        camera.shake = 0;
    }
    camera.x = tx + dx;
    camera.y = ty + dy;
}

// Only the offsets change. With a at x 10 and b at 50, dx is -40, so a's offset gains 40 and b's
// loses 40.
void main_scroll_swap(BUTTON *a, BUTTON *b) {
    if (!a || !b) return;
    const float dx = a->x - b->x, dy = a->y - b->y;
    a->x_offset -= dx;
    a->y_offset -= dy;
    b->x_offset += dx;
    b->y_offset += dy;
}

// --- film

void main_do_8mm(int chance) {
    // The generator is drawn from only after both settings allow the effect.
    if (session.effects_off || !settings[SET_SCRATCH] || !onein_ex(&film_rand, chance)) return;
    const int n = rnd_ex(&film_rand, 1, 5);
    for (int i = 0; i < n; ++i) {
        const float x = frnd_ex(&film_rand, -0.5f, 0.5f) * scaled_w + scaled_w / 2.0f;
        const float y = frnd_ex(&film_rand, -0.5f, 0.5f) * scaled_h + scaled_h / 2.0f;
        PARTICLE *p = particle_effect_sprite(x, y, 0);
        p->global_colour = 1;
        p->layer = 255;
        if (onein_ex(&film_rand, 5)) {
            // The conversion truncates: a draw of 3 gives 7.5 and so 7 ticks.
            p->ticks = static_cast<int32_t>(rnd_ex(&film_rand, 1, 3) * 2.5);
            p->growy = frnd_ex(&film_rand, 0.96f, 1.2f);
            p->vel_x = frnd_ex(&film_rand, -1, 1);
            p->vel_y = frnd_ex(&film_rand, -1, 1);
            p->scaley = frnd_ex(&film_rand, 12, 16);
            p->spriteid = particles_base_id + 8;
            p->angle = frnd_ex(&film_rand, -2, 2);
        } else {
            p->ticks = 3;
            p->scale = frnd_ex(&film_rand, 0.25f, 1);
            p->scaley = frnd_ex(&film_rand, 1, 2);
            p->angle = frnd_ex(&film_rand, 0, 360);
            p->rotate = frnd_ex(&film_rand, -5, 5);
            p->spriteid = particles_base_id + 9 + onein_ex(&film_rand, 5) * rnd_ex(&film_rand, 1, 6);
        }
        // Both fades are bounded by ticks, so they must be drawn after it is set.
        p->fade_out = static_cast<float>(rnd_ex(&film_rand, 0, p->ticks));
        p->fade_in = static_cast<float>(rnd_ex(&film_rand, 0, p->ticks));
        p->flipx = rnd5050_ex(&film_rand);
        // The bound grows with i: the first particle has no wait, later ones may wait a multiple
        // of 3.
        p->wait = rnd_ex(&film_rand, 0, i) * 3;
        p->r = p->g = p->b = 1;
        p->a = frnd_ex(&film_rand, 0.1f, 0.5f);
    }
}

void main_set_fuzz_factor(float value) {
    // NaN fails the self-comparison and becomes 0 instead of passing through the clamp.
    fuzz_factor = value == value ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
}

// --- local clock

int current_hour() { return local_field(&std::tm::tm_hour); }
int current_min() { return local_field(&std::tm::tm_min); }
int current_sec() { return local_field(&std::tm::tm_sec); }
int current_week_day() { return local_field(&std::tm::tm_wday); }
int current_month() { return local_field(&std::tm::tm_mon); }
int current_month_day() { return local_field(&std::tm::tm_mday); }
int current_year_day() { return local_field(&std::tm::tm_yday); }
int current_year() { return local_field(&std::tm::tm_year); }
// tm_isdst is negative when unknown, which is reported as 0 like standard time.
int current_is_dst() { return local_field(&std::tm::tm_isdst) > 0 ? 1 : 0; }

// The text sits in one static buffer that the next call overwrites.
const char *current_ascii_time() {
    static char text[64];
    std::tm tm{};
    if (!local_now(&tm) || !asctime_r(&tm, text)) return "?";
    return text;
}

float time_scale() {
    std::tm tm{};
    if (!local_now(&tm)) return 0;
    // 06:00:00 is 21600 seconds, giving 0.25.
    return static_cast<float>((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0);
}

// Works from the year's place in the 19-year lunar cycle. Years since 1900 serve as well as full
// ones, since 1900 is a multiple of 19. For year 121, g is 8 and e is 16: day 0 gives 107 / 22 =
// 4, full, and day 12 gives 179 % 177 = 2, hence 0, new.
int lunar_phase(int32_t year, int32_t yday) {
    const int64_t g = year % 19 + 1;
    int64_t e = (11 * g + 18) % 30;
    if ((e == 25 && g > 11) || e == 24) ++e;
    // Six units a day make 177 units 29.5 days. A remainder of 176 divides to 8, which the mask
    // wraps to 0.
    return static_cast<int>((((6 * (e + static_cast<int64_t>(yday)) + 11) % 177) / 22) & 7);
}

// Year and day come from one clock reading, so they cannot straddle midnight on New Year's Eve.
int current_lunar_phase() {
    std::tm tm{};
    if (!local_now(&tm)) return 0;
    return lunar_phase(tm.tm_year, tm.tm_yday);
}

// --- other services

uint32_t hash1way(const void *data, int32_t length, uint32_t seed) {
    // The position carries over between calls, so data hashed in pieces matches one pass if each
    // result is the next seed. Reset it before an unrelated hash, or the result depends on earlier
    // calls.
    if (!data) {
        hash_position = 0;
        return 0;
    }
    if (length <= 0) return seed;
    static constexpr int shifts[8] = {13, 8, 13, 12, 7, 9, 3, 10};
    const auto *bytes = static_cast<const signed char *>(data);
    uint32_t h = seed;
    for (int32_t i = 0; i < length; ++i) {
        // Bytes are sign-extended: 0xFF adds 0xFFFFFFFF, which is the same as subtracting 1.
        h += static_cast<uint32_t>(static_cast<int32_t>(bytes[i]));
        const unsigned p = (hash_position + static_cast<unsigned>(i)) & 7;
        h ^= (p & 1) ? (h >> shifts[p]) : (h << shifts[p]);
    }
    // The 8-bit wrap is harmless, since 256 is a multiple of the 8 shifts.
    hash_position = static_cast<uint8_t>(hash_position + static_cast<unsigned>(length));
    return h;
}

// The seed is copied, so the same seed and list give the same name. In "Ann Bob " a start at 1
// moves on to "Bob", and a start at 5 wraps round to "Ann".
const char *main_rnd_name(uint32_t seed, int female) {
    name_buffer[0] = 0;
    const char *list = female ? fnames : mnames;
    if (!list || !list[0]) return name_buffer;
    const int len = static_cast<int>(std::min<size_t>(std::strlen(list), 0x7fffffff));
    uint32_t s = seed;
    int i = rnd_ex(&s, 0, len - 1);
    // Forward to white space, then past it, wrapping; a list with no white space is one name.
    int steps = 0;
    while (!is_blank(list[i]) && steps < len) i = (i + 1) % len, ++steps;
    if (steps >= len) {
        main_strncpy(name_buffer, list, NAME_SIZE);
        return name_buffer;
    }
    steps = 0;
    while (is_blank(list[i]) && steps < len) i = (i + 1) % len, ++steps;
    if (steps >= len) return name_buffer;  // white space only
    // The copy stops at the list's end without wrapping and cuts names at 95 characters, leaving
    // room for the terminator.
    int n = 0;
    while (i + n < len && !is_blank(list[i + n]) && n < NAME_SIZE - 1) ++n;
    std::memcpy(name_buffer, list + i, static_cast<size_t>(n));
    name_buffer[n] = 0;
    return name_buffer;
}

const char *main_build_stamp_from(const char *date, const char *time) {
    char stamp[64];
    if (!date) date = "";
    // The format below reads time[4], so anything shorter than five characters is replaced.
    if (!time || std::strlen(time) < 5) time = "00:00";
    std::snprintf(stamp, sizeof stamp, "%s.%c%c.%c%c", date, time[0], time[1], time[3], time[4]);
    // In a run of spaces the first becomes a dash and the second a zero: "Mar  8 2021" with
    // "10:08:30" gives MAR-08-2021.10.08.
    bool replaced = false;
    for (char *c = stamp; *c; ++c) {
        if (*c != ' ') {
            replaced = false;
            continue;
        }
        *c = replaced ? '0' : '-';
        replaced = !replaced;
    }
    return uppercase(stamp);
}

const char *main_build_stamp() { return main_build_stamp_from(__DATE__, __TIME__); }

void main_new_to_char_maker() { main_state_push(&customize_state); }

// The range test comes first, so an invalid key reads as not pressed instead of indexing outside
// keyevent.
int keydown(int key) { return key >= 0 && key < K_COUNT && (keyevent[key] & 1); }
int keyup(int key) { return key >= 0 && key < K_COUNT && (keyevent[key] & 4) ? 1 : 0; }
int keyshift() { return keys[K_LSHIFT] || keys[K_RSHIFT]; }
int keyctrl() { return keys[K_LCTRL] || keys[K_RCTRL]; }

void main_set_global_echo(int mode, float delay, float decay) { sound_set_global_echo(mode, delay, decay, 22050); }
void main_particles_update() { particles_update(); }
int main_mfi_controllers_connected() { return 0; }
int main_should_show_cursor() { return session.touch_controls ? 0 : 1; }
const char *main_last_assert_msg() { return assert_msg_; }

// Acts on the caption message alone. The turtle is restored afterwards, so the head's drawing
// leaves the caller's pen unchanged.
int32_t draw_character_head(BUTTON *b, int32_t msg) {
    if (!b || msg != BUTTON_MSG_CAPTION) return 0;
    const TURTLE saved = turtle;
    team_draw_char_head(chara_get(b->image));
    turtle = saved;
    return 0;
}
