/*
 * Reads and writes the stat arrays inside a character record. Each function tests the record
 * first, then the stat index, so a bad index never reaches the arrays. Base values and bonuses are
 * clamped before they are narrowed to int8_t, and the setters return what was really stored. The
 * effective value is summed afresh at each call from base, modifier sum and bonus.
 */
#include "src/char_stats.h"

#include <algorithm>
#include <cstdint>

#include "framework/core/error.h"

namespace {
inline bool stat_ok(int stat) { return stat >= 0 && stat < STAT_COUNT; }
inline int8_t base_of(int64_t v) { return static_cast<int8_t>(std::clamp<int64_t>(v, CHAR_STAT_MIN, CHAR_STAT_MAX)); }
}  // namespace

int chara_set_stat(CHARACTER *chara, int stat, int value) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    return chara->stats[stat] = base_of(value);
}

int chara_stat(const CHARACTER *chara, int stat) {
    CHECK_OR_RETURN(chara, 0);
    return stat_ok(stat) ? chara->stats[stat] : 0;
}

int chara_inc_stat(CHARACTER *chara, int stat, int delta) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    // Summed in 64 bits, so a huge delta cannot overflow before the clamp: 5 plus 3 stores 6.
    return chara->stats[stat] = base_of(static_cast<int64_t>(chara->stats[stat]) + delta);
}

int chara_clamp_stat(CHARACTER *chara, int stat, int a, int b) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    // std::clamp needs its low bound first, hence the min and max: a = 6, b = 4 lifts 2 to 4.
    int v = std::clamp<int>(chara->stats[stat], std::min(a, b), std::max(a, b));
    return chara->stats[stat] = base_of(v);
}

int chara_set_bonus(CHARACTER *chara, int stat, int value) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    return chara->bonus[stat] = static_cast<int8_t>(std::clamp(value, -100, 100));
}

int chara_bonus(const CHARACTER *chara, int stat) {
    CHECK_OR_RETURN(chara, 0);
    return stat_ok(stat) ? chara->bonus[stat] : 0;
}

int chara_effective_stat(const CHARACTER *chara, int stat) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    int v = chara->stats[stat] + chara->stat_mods[stat] + chara->bonus[stat];
    return std::clamp(v, -127, 127);
}

int chara_stat_known(const CHARACTER *chara, int stat) {
    CHECK_OR_RETURN(chara, 0);
    return stat_ok(stat) && chara->known[stat] ? 1 : 0;
}

int chara_stat_set_known(CHARACTER *chara, int stat, int flag) {
    CHECK_OR_RETURN(chara, 0);
    if (!stat_ok(stat)) return 0;
    return chara->known[stat] = flag ? 1 : 0;
}
