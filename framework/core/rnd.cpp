/*
 * Draws integers, signs, dice sums and weighted picks from the generator in rnd_step. The _ex
 * draws advance a state the caller holds; the plain ones and the weighted choice advance
 * mrand_seed, so their results depend on every earlier draw from it.
 */
#include "framework/core/rnd.h"

#include <algorithm>
#include <limits>

#include "framework/core/error.h"

uint32_t mrand_seed = 1;

namespace {
inline uint32_t step(uint32_t *s) { return rnd_step(s); }

// r mod span + lo, with the span computed in 32 bits; a span of 2^32 wraps to 0
// and then takes r unchanged.
inline int range_of(uint32_t r, int a, int b) {
    // Bounds may come in either order: 5 and 2 give lo 2 and span 4, so r = 10 yields 2 + 10 % 4 =
    // 4.
    int lo = std::min(a, b), hi = std::max(a, b);
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) + 1u;
    uint32_t off = span ? r % span : r;
    return static_cast<int>(static_cast<uint32_t>(lo) + off);
}
}  // namespace

int rnd_ex(uint32_t *state, int a, int b) { return range_of(step(state), a, b); }

int rnd5050_ex(uint32_t *state) { return static_cast<int>(step(state) & 1u); }

float rndsign_ex(uint32_t *state) { return (step(state) & 1u) ? -1.0f : 1.0f; }

int dice_ex(uint32_t *state, int n, int sides) {
    if (n <= 0) return 0;
    // Steps a local copy that is stored back once after the loop; with no dice the state stays
    // untouched.
    uint32_t s = *state;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += range_of(step(&s), 1, sides);
    *state = s;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int>(sum);
}

int rnd(int a, int b) { return rnd_ex(&mrand_seed, a, b); }
int rnd5050() { return rnd5050_ex(&mrand_seed); }
float rndsign() { return rndsign_ex(&mrand_seed); }
int dice(int n, int sides) { return dice_ex(&mrand_seed, n, sides); }

namespace {
inline bool is_end(const WEIGHTED_ITEM &w) { return w.id == 0 && w.count == 0 && w.weight == 0; }
inline int64_t weight_of(const WEIGHTED_ITEM &w) { return w.weight > 0 ? w.weight : 0; }
}  // namespace

int count_weighted_items(const WEIGHTED_ITEM *list) {
    CHECK_OR_RETURN(list, 0);
    int n = 0;
    while (!is_end(list[n])) ++n;
    return n;
}

WEIGHTED_ITEM *choose_weighted_item_ex(WEIGHTED_ITEM *list, int cap) {
    CHECK_OR_RETURN(list, nullptr);
    int64_t total = 0;
    int n = 0;
    for (; !is_end(list[n]); ++n) total += weight_of(list[n]);
    if (n == 0) return nullptr;
    // Keeps the range valid when no weight is positive; the pick is then 0, no sum exceeds it and
    // the result is null.
    if (total == 0) total = 1;
    // A cap below the total shuts out later entries: weights 10, 20, 70 with cap 30 pick from
    // 0..29 and never reach the third.
    if (cap > 0 && cap < total) total = cap;
    total = std::min<int64_t>(total, std::numeric_limits<int32_t>::max());
    int64_t pick = rnd(0, static_cast<int>(total - 1));
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += weight_of(list[i]);
        if (sum > pick) return &list[i];
    }
    return nullptr;
}

WEIGHTED_ITEM *choose_weighted_item(WEIGHTED_ITEM *list) { return choose_weighted_item_ex(list, 0); }
