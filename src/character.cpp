/*
 * Keeps the character records and works on them: making and recycling, modifiers, looks, weapon
 * slots, loot and voice. Ids index the pool that game_characters points at, so one id names
 * another record after a pool switch. Making looks for a free slot, recycles expendable records
 * when there is none, then fills the slot with random draws. Id 0 is never given out by that
 * search and stands for failure. Modifier bits sit in the record while their stats and script
 * handlers sit in game.mods; a changed bit reaches the effective stats only after
 * chara_refresh_stat_mods.
 */
#include "src/character.h"
#include "src/team.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/game_fx.h"
#include "src/thing_move.h"
#include "src/console.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/weapons.h"

// Used before their definitions below.
static int chara_gen_ex(int rolls);

// The game pool until something selects another.
CHARACTER *game_characters = game.characters;

namespace {
CHARACTER dummy;  // handed out for bad ids; made afresh every time

// An entry under another operation's name, as the callers' logs expect.
#define LOG_CHARA_AS(fn) error_log_context(ERR_SRC_NAME, (fn), __LINE__, ERR_CODE_SURVIVED, "chara")

constexpr int32_t FS_USER_THING = 1, FS_USER_CHARACTER = 2;

inline bool id_ok(int id) { return id >= 0 && id < CHARACTERS_MAX; }
// An all-zero record is a free one, so wiping a record is all it takes to release it. chara_new_ex
// stores the id at once, which makes slots from 1 up count as taken even while the name is empty.
inline bool is_free(const CHARACTER &c) { return c.id == 0 && c.seed == 0 && c.name[0] == 0; }
inline int32_t sat32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// The % operator keeps the sign of its left side, so a negative remainder is moved up by m: -1
// with m = 3 gives 2. m must be above 0.
inline int floor_mod(int64_t a, int m) {
    int64_t r = a % m;
    return static_cast<int>(r < 0 ? r + m : r);
}

// --- weapon slots: the three fields of slot s (s already checked)
inline int32_t &slot_stack(CHARACTER *c, int s) { return s == 0 ? c->stackeda : s == 1 ? c->stackedb : c->stackedc; }
inline int32_t &slot_weapon(CHARACTER *c, int s) { return s == 0 ? c->weapona : s == 1 ? c->weaponb : c->weaponc; }
inline int32_t &slot_nodrop(CHARACTER *c, int s) {
    return s == 0 ? c->weapon_nodropa : s == 1 ? c->weapon_nodropb : c->weapon_nodropc;
}
// The const versions return copies, so the reference made through const_cast never leaves them and
// a const record stays unchanged.
inline int32_t slot_stack(const CHARACTER *c, int s) { return slot_stack(const_cast<CHARACTER *>(c), s); }
inline int32_t slot_weapon(const CHARACTER *c, int s) { return slot_weapon(const_cast<CHARACTER *>(c), s); }
inline int32_t slot_nodrop(const CHARACTER *c, int s) { return slot_nodrop(const_cast<CHARACTER *>(c), s); }

// A slot that exists for this character. Counting the slots records the
// missing record under chara_slot_max, as every slot operation does.
inline bool slot_ok(const CHARACTER *c, int slot) { return slot >= 0 && slot < chara_slot_max(c); }

// Weapon ids in slots come from scripts too: one outside the table reads as a
// weapon that neither stacks nor counts charges nor takes ammunition.
const WEAPON_INFO *weapon_def(int32_t id) {
    static const WEAPON_INFO none{};
    return id >= 0 && id < WEAPON_COUNT ? weapon_info(id) : &none;
}

// --- looks
struct LOOK_FEATURE {
    const int32_t *female_base, *female_extra, *male_base, *male_extra;  // sprite counts; null for men only
    int per_style;                 // sprites a style
    int32_t SESSION::*unlocked;    // extras the player has unlocked
};
const LOOK_FEATURE look_head{&female_head_parts, &female_head_parts_extra, &male_head_parts, &male_head_parts_extra,
                             2, &SESSION::unlock_extra_heads};
const LOOK_FEATURE look_hair{&female_hair_parts, &female_hair_parts_extra, &male_hair_parts, &male_hair_parts_extra,
                             2, &SESSION::unlock_extra_hair};
const LOOK_FEATURE look_hat{&female_hat_parts, &female_hat_parts_extra, &male_hat_parts, &male_hat_parts_extra, 2,
                            &SESSION::unlock_extra_hats};
const LOOK_FEATURE look_glasses{&female_glasses_parts, &female_glasses_parts_extra, &male_glasses_parts,
                                &male_glasses_parts_extra, 2, &SESSION::unlock_extra_glasses};
const LOOK_FEATURE look_body{&female_body_parts, &female_body_parts_extra, &male_body_parts, &male_body_parts_extra,
                             20, &SESSION::unlock_extra_bodies};
const LOOK_FEATURE look_beard{nullptr, nullptr, &male_beard_parts, &male_beard_parts_extra, 2,
                              &SESSION::unlock_extra_beards};

// Takes the smaller of the two extra sheets, so one unlocked count suits both sexes. With 6 female
// and 10 male extra sprites at 2 a style, the result is 3 styles.
int extra_max(const LOOK_FEATURE &f) {
    int32_t extra = f.female_extra ? std::min(*f.female_extra, *f.male_extra) : *f.male_extra;
    return std::max(extra / f.per_style, 0);
}
// Works in whole styles, leftover sprites being dropped. With 41 base sprites at 20 a style, an
// extra of 5 and an extra_max of 3, the count is 2 + 3 = 5. A feature for men only counts 0 for
// women, whatever the extra.
int count_ex(const LOOK_FEATURE &f, int female, int extra) {
    if (female && !f.female_base) return 0;
    int base = std::max((female ? *f.female_base : *f.male_base) / f.per_style, 0);
    return std::clamp(extra, 0, extra_max(f)) + base;
}
int roll(const LOOK_FEATURE &f, int female, int extra) {
    int c = count_ex(f, female, extra);
    // With no styles the result is 0 and nothing is drawn, as rnd(0, -1) would be an empty range.
    // A result of 0 therefore means either the first style or none at all.
    return c ? rnd(0, c - 1) : 0;
}
// The session's unlocked extras when onein(4) holds, else none.
int maybe_extras(const LOOK_FEATURE &f) { return onein(4) ? session.*f.unlocked : 0; }

// The first word of a palette is its entry count. The comparison is unsigned, so a very large word
// becomes 256 and not a negative count.
inline int palette_count(const uint32_t *pal) { return static_cast<int>(std::min<uint32_t>(pal[0], 256)); }

// --- modifiers
inline bool mod_active(const CHARACTER *c, int n) {
    // Modifiers 0..31 are bits of mod_flags and the rest are bits of mod_flags2: number 37 is bit
    // 5 of the second word. The number is not checked here, so callers must keep it within
    // 0..CHARACTER_MOD_COUNT - 1.
    uint32_t bits = static_cast<uint32_t>(n < 32 ? c->mod_flags : c->mod_flags2);
    return (bits >> (n & 31)) & 1u;
}

// Removes what a run left above depth, unless the word was only entered into a
// running script: then it still needs its arguments.
void restore_depth(fs_system *sys, int32_t depth, bool nested, int result) {
    // Only surplus values are dropped: a depth of 2 before the run and 5 after it removes 3.
    // Values a handler took from below the old depth are not put back.
    if (nested && result == 0) return;
    int32_t above = fs_depth(sys) - depth;
    if (above > 0) fs_remove(sys, above);
}

// One line to the console, and to the text pad while it echoes the console.
void dump_line(const char *line) {
    console_write("%s", line);
    if (session.textpad_echo) main_textpad_append(line);
}
}  // namespace

// ---------------------------------------------------------------- pools

CHARACTER *main_select_game_chars() {
    // Returns the pool that was active, so a caller can put it back into game_characters when
    // done. Until then every lookup by id in this code goes to the newly chosen pool, apart from
    // chara_get_custom.
    CHARACTER *was = game_characters;
    game_characters = game.characters;
    return was;
}

CHARACTER *main_select_custom_chars() {
    CHARACTER *was = game_characters;
    game_characters = session.custom_chars;
    return was;
}

void chara_reset() {
    std::memset(game.characters, 0, sizeof game.characters);
    std::memset(session.custom_chars, 0, sizeof session.custom_chars);
    std::memset(&dummy, 0, sizeof dummy);
    game_characters = game.characters;
}

// ---------------------------------------------------------------- records

CHARACTER *chara_get(int id) { return id_ok(id) ? &game_characters[id] : nullptr; }

// Never null. All bad ids share one dummy record, which is wiped at each such call, so nothing
// written to it lasts and two pointers from bad ids are the same pointer. Its health of 1 makes it
// count as injured but not dead.
CHARACTER *chara_get_safe(int id) {
    if (id_ok(id)) return &game_characters[id];
    std::memset(&dummy, 0, sizeof dummy);
    std::strcpy(dummy.name, "BIG DUMMY");
    dummy.location = 255;
    dummy.health = 1;
    return &dummy;
}

CHARACTER *chara_get_game(int id) {
    if (!id_ok(id)) return nullptr;
    // The game pool stays selected after the return, so chara_id on the result gives back the same
    // id. A bad id leaves the selection alone.
    main_select_game_chars();
    return &game_characters[id];
}

// Callers working on the custom pool keep it active.
CHARACTER *chara_get_custom(int id) { return id_ok(id) ? &session.custom_chars[id] : nullptr; }

int chara_id(const CHARACTER *chara) {
    if (!chara) return 0;
    // The id comes from the address within the active pool, not from the id field. A record
    // outside that pool gives 0, the same as slot 0. Integers are compared because ordering
    // pointers into different arrays has no defined result.
    uintptr_t at = reinterpret_cast<uintptr_t>(chara), first = reinterpret_cast<uintptr_t>(game_characters);
    if (at < first) return 0;
    uintptr_t n = (at - first) / sizeof(CHARACTER);
    return n < CHARACTERS_MAX ? static_cast<int>(n) : 0;
}

THING *chara_thing(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, nullptr);
    return chara->cur_thingid ? thing_get_valid(chara->cur_thingid) : nullptr;
}

THING *chara_thing_safe(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, thing_get_safe(CHARA_DUMMY_THING_ID));
    return thing_get_safe(chara->cur_thingid);
}

// ---------------------------------------------------------------- making and freeing

int do_chara_new() {
    // Starts at 1, since 0 is the answer when every slot is taken.
    for (int id = 1; id < CHARACTERS_MAX; ++id) {
        if (!is_free(game_characters[id])) continue;
        chara_new_ex(id);
        return id;
    }
    return 0;
}

int chara_new() {
    int id = do_chara_new();
    if (id) return id;
    // One call wipes every record that chars_recycle does not protect, not just the one slot
    // needed, so an id kept elsewhere may name an empty or new character afterwards. The second
    // search can still give 0 when all are protected.
    chars_recycle(1);
    return do_chara_new();
}

// Wipes the slot without asking whether it is in use; a caller who wants a free one goes through
// do_chara_new.
void chara_new_ex(int id) {
    if (!id_ok(id)) return;
    CHARACTER *c = &game_characters[id];
    std::memset(c, 0, sizeof *c);
    c->id = id;
    // Two statements fix the order of the draws; inside one expression the compiler could choose
    // either order and a replayed generator would give another seed. The arithmetic is unsigned so
    // that it may wrap.
    uint32_t m1 = static_cast<uint32_t>(mrand());
    uint32_t m2 = static_cast<uint32_t>(mrand());
    c->seed = static_cast<int32_t>(static_cast<uint32_t>(id) ^ (m1 + 65536u * m2));
    c->scale = {{1.0f, 1.0f}, {1.0f, 1.0f}};
    c->tint.skin = c->tint.hair = c->tint.body = {1.0f, 1.0f, 1.0f, 1.0f};
    chara_default_ai_settings(c);
}

void chars_recycle(int keep_party) {
    for (int id = 1; id < CHARACTERS_MAX; ++id) {
        CHARACTER *c = &game_characters[id];
        // Recruited characters survive even when keep_party is 0; that flag only decides about
        // those whose party field is 1.
        if (c->team_status == TEAM_STATUS_RECRUITED) continue;
        if (keep_party && c->party == 1) continue;
        // In game mode 1 a character on the map is kept, but only when the thing still names this
        // character. A stale cur_thingid whose thing now has another charid does not protect the
        // record.
        if (game.mode == 1 && c->cur_thingid && thing_get_safe(c->cur_thingid)->charid == id) continue;
        std::memset(c, 0, sizeof *c);
    }
}

// A bad id clears the dummy instead of touching the pool. The thing that belonged to the character
// is not told, and weapons and loot vanish with the record.
void chara_free(int id) {
    CHARACTER *c = id_ok(id) ? &game_characters[id] : &dummy;
    std::memset(c, 0, sizeof *c);
}

// Sets only the fields listed and leaves the others, such as prefer_weapon_slot, as they were. For
// a new character those are 0, because chara_new_ex wipes the record before calling this.
CHARACTER *chara_default_ai_settings(CHARACTER *chara) {
    if (!chara) return nullptr;
    CHARACTER_AI &ai = chara->ai;
    ai.react_min = 5;
    ai.react_max = 15;
    ai.assess_min = 30;
    ai.assess_max = 60;
    ai.timing_min = 60;
    ai.timing_max = 180;
    ai.attack_level = 2;
    ai.pickup_gun_max = 1;
    ai.pickup_melee_max = 3;
    ai.attack_chance = 1.0f;
    ai.wander_chance = 0.1f;
    ai.loot_chance = 0.5f;
    ai.loot_dist = 100.0f;
    ai.follow_leash = 30.0f;
    ai.ranged_leash = 45.0f;
    ai.safety_leash = 60.0f;
    ai.safety_threshold = 0.1f;
    ai.flock_dist = 1.0f;
    ai.flee_dist = 32.0f;
    ai.attack_dist = 60.0f;
    ai.shoot_dist = 100.0f;
    ai.shoot_obstacle_mass_min = 10.0f;
    ai.threat_radius = 96.0f;
    ai.threat_count_base = 3.0f;
    ai.threat_dist_base = 16.0f;
    ai.threat_threshold = 0.9f;
    ai.threat_respond_chance = 0.5f;
    ai.threat_relax_chance = 0.1f;
    return chara;
}

namespace {
// Every draw from the global generator, in this order, so a seed replays the character.
void generate(int id, int rolls) {
    // The seed is drawn in here, ahead of all the looks. Adding, removing or moving a draw below
    // changes every later value for the same generator state.
    chara_new_ex(id);
    CHARACTER *c = &game_characters[id];
    c->bodytype = static_cast<int16_t>(rnd(0, 3));
    c->female = static_cast<int16_t>(rnd5050());
    c->skincolour = static_cast<int16_t>(chara_rand_skinclr());
    c->haircolour = static_cast<int16_t>(rnd(0, std::max(palette_count(hair_pal), 1) - 1));
    int female = c->female;
    // The argument is worked out before roll runs, so the onein(4) draw comes before the style
    // draw. Each feature asks for its extras separately, so one character can mix base and
    // unlocked styles.
    c->headtype = static_cast<int16_t>(roll(look_head, female, maybe_extras(look_head)));
    c->torsotype = static_cast<int16_t>(roll(look_body, female, maybe_extras(look_body)));
    c->legstype = static_cast<int16_t>(roll(look_body, female, maybe_extras(look_body)));
    // When the test skips the roll, hairtype keeps the 0 left by the wipe, as do the three
    // optional features below.
    if (!(female ? onein(50) : onein(100)))
        c->hairtype = static_cast<int16_t>(roll(look_hair, female, maybe_extras(look_hair)));
    if (onein(5)) c->glassestype = static_cast<int16_t>(roll(look_glasses, female, maybe_extras(look_glasses)));
    if (onein(5)) c->hattype = static_cast<int16_t>(roll(look_hat, female, maybe_extras(look_hat)));
    // A woman always ends with 0 here, since the beard has no female sheets. The chance draws
    // still happen for her, only the style draw does not.
    if (onein(4)) c->facetype = static_cast<int16_t>(roll(look_beard, female, maybe_extras(look_beard)));
    std::memset(c->stats, 0, sizeof c->stats);
    const char *name = main_rnd_name(c->seed, female);
    // With no name to be had the field stays empty; the slot is still taken because its id is set.
    if (name) {
        std::strncpy(c->name, name, sizeof c->name - 1);
        c->name[sizeof c->name - 1] = 0;
    }
    for (int s = STAT_PSYCHE; s < STAT_SKILLS; ++s) chara_set_stat(c, s, rnd(0, 6));
    // Each roll moves one stat by one step, and chara_inc_stat clamps at every step. From 0 the
    // steps -1, -1, +1 therefore end at 1 and not at -1, so the order of the rolls matters and low
    // stats drift upward.
    for (int i = 0; i < rolls; ++i) {
        int stat = rnd(STAT_SKILLS, STAT_VITALITY);
        int delta = rndsign() < 0 ? -1 : 1;
        chara_inc_stat(c, stat, delta);
    }
    // These come after the rolls, which can land on vitality and would otherwise change it.
    // Vitality must also be set before the health line, which reads it: 3 gives a health of 3.
    c->stats[STAT_VITALITY] = 3;
    c->stats[STAT_MORALE] = static_cast<int8_t>(rnd(0, 6));
    c->stats[STAT_DEXTERITY] = 0;
    c->health = chara_get_max_health(id);
    c->known[STAT_VITALITY] = c->known[STAT_MORALE] = 1;
}
}  // namespace

int chara_gen() { return chara_gen_ex(18); }

// A random character in a new slot; its id or 0.
static int chara_gen_ex(int rolls) {
    int id = do_chara_new();
    if (!id) {
        chars_recycle(1);
        id = do_chara_new();
    }
    if (id) generate(id, rolls);
    return id;
}

int chara_gen_ex2(int id, int rolls) {
    // The caller picks the slot and whoever is in it is overwritten. Slot 0 is refused, although
    // chara_new_ex itself would accept it.
    if (id < 1 || id >= CHARACTERS_MAX) return 0;
    generate(id, rolls);
    return id;
}

// ---------------------------------------------------------------- stats by id, health, names

int chara_get_stat(int id, int stat) {
    const CHARACTER *c = chara_get(id);
    if (!c) {
        LOG_CHARA_AS("chara_get_stat");
        return 0;
    }
    // A stat out of range is pulled to the nearest end here, where chara_stat would give 0: -1
    // reads the first stat and 20 the last.
    return c->stats[std::clamp(stat, 0, STAT_COUNT - 1)];
}

int chara_get_max_health(int id) {
    const CHARACTER *c = chara_get(id);
    if (!c) {
        LOG_CHARA_AS("chara_get_stat");
        return 2;
    }
    // Uses the base vitality, without modifiers or bonus, and never goes below 2. A vitality of 0
    // or 1 thus gives 2, so a character at full health is never at the 1 that chara_is_injured
    // looks for.
    int v = c->stats[STAT_VITALITY];
    return v > 1 ? v : 2;
}

int chara_get_injury_count(int id) {
    const CHARACTER *c = chara_get(id);
    if (!c) {
        LOG_CHARA_AS("chara_get_injury_count");
        return 0;
    }
    // Health above the maximum gives a negative count: a maximum of 3 with health 5 is -2. The
    // subtraction is done in 64 bits and then saturated, so extreme health values cannot wrap.
    return sat32(static_cast<int64_t>(chara_get_max_health(id)) - c->health);
}

int chara_is_injured(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, 0);
    // Injured means exactly one point left, not merely below the maximum. Health 2 of 6 answers 0
    // here while chara_get_injury_count says 4.
    return chara->health == 1;
}

int chara_is_dead(const CHARACTER *chara) { return !chara || chara->health <= 0; }

const char *chara_stat_name(int stat) {
    // Indexed by stat number, so the order must follow the STAT_ constants.
    static const char *const names[STAT_COUNT] = {"morale",     "attitude", "composure", "charm",    "wits",
                                                  "loyalty",    "medical",  "mechanical", "shooting", "strength",
                                                  "dexterity",  "fitness",  "vitality"};
    return stat >= 0 && stat < STAT_COUNT ? names[stat] : "invalid";
}

void chara_dump_stats(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    char name[sizeof chara->name + 1];
    std::memcpy(name, chara->name, sizeof chara->name);
    name[sizeof chara->name] = 0;  // a name written raw may fill the field
    char line[96];
    std::snprintf(line, sizeof line, "CHAR #%d seed %x '%s'\n", chara->id, static_cast<unsigned>(chara->seed), name);
    dump_line(line);
    for (int s = 0; s < STAT_COUNT; ++s) {
        std::snprintf(line, sizeof line, "'%s': %d\n", chara_stat_name(s), chara->stats[s]);
        dump_line(line);
    }
}

CHARACTER *chara_debug_stats(CHARACTER *chara) { return chara; }

// ---------------------------------------------------------------- modifiers

void chara_set_modnum(CHARACTER *chara, int n) {
    CHECK_OR_RETURN(chara);
    if (n < 0 || n >= CHARACTER_MOD_COUNT) return;
    int32_t &bits = n < 32 ? chara->mod_flags : chara->mod_flags2;
    // Setting the bit leaves stat_mods as it was until chara_refresh_stat_mods runs. The shift is
    // unsigned because numbers 31 and 63 use the top bit of their word.
    bits = static_cast<int32_t>(static_cast<uint32_t>(bits) | (1u << (n & 31)));
}

void chara_clear_modnum(CHARACTER *chara, int n) {
    CHECK_OR_RETURN(chara);
    if (n < 0 || n >= CHARACTER_MOD_COUNT) return;
    int32_t &bits = n < 32 ? chara->mod_flags : chara->mod_flags2;
    bits = static_cast<int32_t>(static_cast<uint32_t>(bits) & ~(1u << (n & 31)));
}

int chara_check_modnum(const CHARACTER *chara, int n) {
    CHECK_OR_RETURN(chara, 0);
    if (n < 0 || n >= CHARACTER_MOD_COUNT) return 0;
    return mod_active(chara, n) ? 1 : 0;
}

// The sums saturate: many modifiers on one stat must not wrap round to the other sign.
void chara_refresh_stat_mods(CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    // Summed from zero each time, so repeated calls do not pile up. Clamping waits for the final
    // sums: +100, +100 and -100 give 100, where clamping after each step would give 27.
    int sums[STAT_COUNT] = {};
    for (int n = 0; n < CHARACTER_MOD_COUNT; ++n) {
        if (!mod_active(chara, n)) continue;
        for (int s = 0; s < STAT_COUNT; ++s) sums[s] += game.mods[n].stats[s];
    }
    for (int s = 0; s < STAT_COUNT; ++s) chara->stat_mods[s] = static_cast<int8_t>(std::clamp(sums[s], -128, 127));
}

void chara_call_command_mods(CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    if (!chara->cur_thingid) return;
    fs_system *sys = script_get_sys();
    for (int n = 0; n < CHARACTER_MOD_COUNT; ++n) {
        if (!mod_active(chara, n) || !game.mods[n].command) continue;
        // Looked up again for each modifier, because a handler that has just run may have removed
        // the thing. The remaining commands are then dropped.
        THING *human = thing_get_valid(chara->cur_thingid);
        if (!human) return;
        fs_push_user(sys, human, FS_USER_THING);
        script_do_handle_clean(game.mods[n].command);
    }
}

void chara_call_animate_mods(CHARACTER *chara, int frame) {
    CHECK_OR_RETURN(chara);
    fs_system *sys = script_get_sys();
    // Animation handlers are skipped while a script is running; chara_call_command_mods makes no
    // such test.
    if (!chara->cur_thingid || fs_is_running(sys)) return;
    for (int n = 0; n < CHARACTER_MOD_COUNT; ++n) {
        if (!mod_active(chara, n) || !game.mods[n].animate) continue;
        THING *human = thing_get_valid(chara->cur_thingid);
        if (!human) return;
        fs_push_user(sys, human, FS_USER_THING);
        fs_push_int(sys, frame);
        script_do_handle(game.mods[n].animate);
    }
}

void chara_call_main_event_mod(CHARACTER *chara, int32_t event) {
    CHECK_OR_RETURN(chara);
    fs_system *sys = script_get_sys();
    if (fs_is_running(sys)) return;
    // Taken once before the first push, so each handler starts from the same depth and never finds
    // what an earlier one left behind. Nested is passed as false because a running script has
    // already returned above.
    int32_t depth = fs_depth(sys);
    for (int n = 0; n < CHARACTER_MOD_COUNT; ++n) {
        if (!mod_active(chara, n) || !game.mods[n].main_events) continue;
        fs_push_user(sys, chara, FS_USER_CHARACTER);
        fs_push_int(sys, event);
        int r = script_do_handle(game.mods[n].main_events);
        restore_depth(sys, depth, false, r);
    }
}

void chara_main_script_event(CHARACTER *chara, int32_t event) {
    CHECK_OR_RETURN(chara);
    if (!chara->main_events) return;
    fs_system *sys = script_get_sys();
    bool nested = fs_is_running(sys);
    // Measured before the two arguments are pushed, so they count as surplus and are removed if
    // the handler leaves them. Unlike the modifier events, this one may run inside another script.
    int32_t depth = fs_depth(sys);
    fs_push_user(sys, chara, FS_USER_CHARACTER);
    fs_push_int(sys, event);
    int r = script_do_handle(chara->main_events);
    restore_depth(sys, depth, nested, r);
}

// ---------------------------------------------------------------- looks

int char_extra_head_count_max() { return extra_max(look_head); }
int char_extra_hair_count_max() { return extra_max(look_hair); }
int char_extra_hat_count_max() { return extra_max(look_hat); }
int char_extra_glasses_count_max() { return extra_max(look_glasses); }
int char_extra_body_count_max() { return extra_max(look_body); }
int char_extra_beard_count_max() { return extra_max(look_beard); }
int char_head_count_ex(int female, int extra) { return count_ex(look_head, female, extra); }
int char_hair_count_ex(int female, int extra) { return count_ex(look_hair, female, extra); }
int char_hat_count_ex(int female, int extra) { return count_ex(look_hat, female, extra); }
int char_glasses_count_ex(int female, int extra) { return count_ex(look_glasses, female, extra); }
int char_body_count_ex(int female, int extra) { return count_ex(look_body, female, extra); }
int char_beard_count_ex(int female, int extra) { return count_ex(look_beard, female, extra); }
// These counts use the player's unlocked extras as they stand at the call, so they grow as more is
// unlocked; the _ex forms above take the number from the caller.
int char_head_count(int female) { return count_ex(look_head, female, session.unlock_extra_heads); }
int char_hair_count(int female) { return count_ex(look_hair, female, session.unlock_extra_hair); }
int char_hat_count(int female) { return count_ex(look_hat, female, session.unlock_extra_hats); }
int char_glasses_count(int female) { return count_ex(look_glasses, female, session.unlock_extra_glasses); }
int char_body_count(int female) { return count_ex(look_body, female, session.unlock_extra_bodies); }
int char_beard_count(int female) { return count_ex(look_beard, female, session.unlock_extra_beards); }
// The extras given are always in the range rolled from, without the onein(4) test that generate
// applies.
int chara_roll_head_id(int female, int extra) { return roll(look_head, female, extra); }
int chara_roll_hair_id(int female, int extra) { return roll(look_hair, female, extra); }
int chara_roll_hat_id(int female, int extra) { return roll(look_hat, female, extra); }
int chara_roll_glasses_id(int female, int extra) { return roll(look_glasses, female, extra); }
int chara_roll_body_id(int female, int extra) { return roll(look_body, female, extra); }
int chara_roll_beard_id(int female, int extra) { return roll(look_beard, female, extra); }

// A roll maximum of 0 (or below) allows the whole palette.
int chara_rand_skinclr() {
    int count = palette_count(skin_pal);
    // A limit of 4 on a palette of 9 rolls 0..3, and a limit of 20 rolls 0..8. An empty palette
    // ends as rnd(0, 0).
    int k = std::min(session.skin_roll_max, count);
    if (k <= 0) k = count;
    return rnd(0, std::max(k, 1) - 1);
}

// ---------------------------------------------------------------- weapon slots

int chara_slot_max(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, 0);
    int n = chara->carrying.slot_count;
    // A count outside 1..CHARA_WEAPON_SLOTS means all slots. That covers the 0 of a freshly wiped
    // record, so a new character can use every slot without any setting up.
    return n >= 1 && n <= CHARA_WEAPON_SLOTS ? n : CHARA_WEAPON_SLOTS;
}

int chara_slot_weapon(const CHARACTER *chara, int slot) {
    if (!slot_ok(chara, slot)) return 0;
    return slot_weapon(chara, slot);
}

int chara_used_weapon(const CHARACTER *chara, int slot) {
    CHECK_OR_RETURN(chara, 0);
    int w = chara_slot_weapon(chara, slot);
    // The default weapon answers for an empty slot and equally for a slot that does not exist, as
    // both read 0.
    return w ? w : chara->weapon_default;
}

int chara_set_default_weapon(CHARACTER *chara, int weapon) {
    CHECK_OR_RETURN(chara, 0);
    return chara->weapon_default = weapon;
}

int chara_default_weapon(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, 0);
    return chara->weapon_default;
}

int chara_can_drop_weapon(const CHARACTER *chara, int slot) {
    CHECK_OR_RETURN(chara, 0);
    return slot_ok(chara, slot) && !slot_nodrop(chara, slot);
}

int chara_is_nodrop_slot(const CHARACTER *chara, int slot) {
    if (!chara) {
        LOG_CHARA_AS("chara_can_drop_weapon");
        return 1;
    }
    // A slot that does not exist counts as one that cannot be dropped, and so does a null
    // character, which keeps this the exact opposite of chara_can_drop_weapon.
    return !slot_ok(chara, slot) || slot_nodrop(chara, slot);
}

int chara_set_weapon(CHARACTER *chara, int slot, int weapon, int force) {
    if (!slot_ok(chara, slot)) return 0;
    // The flag guards the slot and not just its weapon: without force nothing can be put in
    // either, even when the slot is empty.
    if (!force && slot_nodrop(chara, slot)) return 0;
    slot_weapon(chara, slot) = weapon;
    // The stack starts again at 1, even when the same weapon is set once more, so an earlier count
    // is lost. Use chara_inc_weapon_stack to add to a stack.
    slot_stack(chara, slot) = weapon ? 1 : 0;
    if (weapon == 0) {
        // An emptied slot loses its protection, so the next weapon does not inherit it. A forced
        // swap for another weapon keeps the flag.
        slot_nodrop(chara, slot) = 0;
        // An empty slot must not stay the preferred one. The text floats over the character only
        // if this slot was preferred and the character has a thing to show it at.
        if (chara_clear_if_preferred_slot(chara, slot)) {
            if (THING *human = chara_thing(chara)) {
                PARTICLE *p = float_text("\xFA\xB5", human->pos.x, human->pos.y - 24.0f, 60);
                if (p) p->vel_y = -0.25f;
            }
        }
    }
    return 1;
}

int chara_drop_weapon(CHARACTER *chara, int slot) {
    // Read before the slot is cleared. The result is 0 both for an empty slot and for a protected
    // one, and the stack size is gone afterwards, so a caller who needs it must read it first.
    int w = chara_slot_weapon(chara, slot);
    return chara_set_weapon(chara, slot, 0, 0) ? w : 0;
}

int chara_weapon_stack(const CHARACTER *chara, int slot) {
    if (!slot_ok(chara, slot)) return 0;
    int32_t n = slot_stack(chara, slot);
    if (weapon_def(slot_weapon(chara, slot))->stack_as_charges) return n;
    // An ordinary weapon counts as at least one piece, so a stored 0 reads 1. A weapon that counts
    // charges returns the raw number, where 0 means used up.
    return n > 0 ? n : 1;
}

int chara_weapon_charges(const CHARACTER *chara, int slot) {
    if (!slot_ok(chara, slot)) return 0;
    return weapon_def(slot_weapon(chara, slot))->stack_as_charges ? slot_stack(chara, slot) : 0;
}

namespace {
// Room left on the slot's stack, whichever way it counts.
int room_of(const CHARACTER *c, int slot) {
    const WEAPON_INFO *w = weapon_def(slot_weapon(c, slot));
    // Counts from at least 1, as chara_inc_weapon_stack does: with a maximum of 6, a weapon with 0
    // charges has room for 5. The result is negative for a stack above its maximum.
    return std::max<int32_t>(w->stack_max, 1) - std::max(chara_weapon_stack(c, slot), 1);
}
}  // namespace

int chara_weapon_stack_avail(const CHARACTER *chara, int slot) {
    if (!slot_ok(chara, slot)) return 0;
    return weapon_def(slot_weapon(chara, slot))->stack_as_charges ? 0 : room_of(chara, slot);
}

int chara_weapon_charges_avail(const CHARACTER *chara, int slot) {
    if (!slot_ok(chara, slot)) return 0;
    return weapon_def(slot_weapon(chara, slot))->stack_as_charges ? room_of(chara, slot) : 0;
}

int chara_inc_weapon_stack(CHARACTER *chara, int slot, int n) {
    if (!slot_ok(chara, slot)) return 0;
    int32_t &stack = slot_stack(chara, slot);
    // With 4 in the slot, a maximum of 5 and n = 3, t is 7, 5 are kept and 2 come back as not
    // placed. Taking 6 from 4 keeps 0 and returns -2. The weapon stays in the slot even when its
    // stack reaches 0.
    int64_t t = static_cast<int64_t>(std::max<int32_t>(stack, 1)) + n;
    int64_t cap = std::max<int32_t>(weapon_def(slot_weapon(chara, slot))->stack_max, 1);
    int64_t kept = std::min(std::max<int64_t>(t, 0), cap);
    stack = static_cast<int32_t>(kept);
    return sat32(t - kept);
}

// A stack already above its maximum has no room: adding to it would cut it down.
int chara_try_add_slot_weapon(CHARACTER *chara, int slot, int weapon) {
    if (!slot_ok(chara, slot)) return 0;
    int held = slot_weapon(chara, slot);
    // A protected slot still accepts more of its own weapon, since this path never asks about the
    // flag. Weapons that count charges report no stack room and so are not merged here.
    if (held == weapon && chara_weapon_stack_avail(chara, slot) > 0) {
        chara_inc_weapon_stack(chara, slot, 1);
        return 1;
    }
    if (held) return 0;
    return chara_set_weapon(chara, slot, weapon, 0);
}

int chara_try_add_free_weapon(CHARACTER *chara, int start, int weapon) {
    int count = chara_slot_max(chara);
    CHECK_OR_RETURN(chara, 0);
    // A single pass from start, wrapping round: start -1 with 3 slots tries 2, 0, 1. The first
    // slot that works wins, so an empty slot met early takes the weapon even if a matching stack
    // comes later.
    for (int i = 0; i < count; ++i) {
        int s = floor_mod(static_cast<int64_t>(start) + i, count);
        int held = slot_weapon(chara, s);
        if (held == weapon && chara_weapon_stack_avail(chara, s) > 0) {
            chara_inc_weapon_stack(chara, s, 1);
            return 1;
        }
        if (!held && chara_set_weapon(chara, s, weapon, 0)) return 1;
    }
    return 0;
}

int chara_weapons_carried(const CHARACTER *chara) {
    int count = chara_slot_max(chara);
    CHECK_OR_RETURN(chara, 0);
    int n = 0;
    for (int s = 0; s < count; ++s) n += slot_weapon(chara, s) != 0;
    return n;
}

int chara_weapon_slots_free(const CHARACTER *chara) {
    int count = chara_slot_max(chara);
    CHECK_OR_RETURN(chara, 0);
    return count - chara_weapons_carried(chara);
}

int chara_wrap_slot_used(const CHARACTER *chara, int n) {
    int count = chara_slot_max(chara);
    CHECK_OR_RETURN(chara, n);
    const THING *human = chara_thing(chara);
    if (!human) return n;
    // n is an offset from the slot in use: slot 2 in use, n = 1 and 3 slots give 0. Without a
    // thing there is no slot in use and n comes back as it was, possibly out of range.
    return floor_mod(static_cast<int64_t>(n) + human->weapon_slot_using, count);
}

// The slot is emptied only once the trunk has the weapon.
int chara_drop_weapons_to_trunk(CHARACTER *chara) {
    CHECK_OR_RETURN(chara, 0);
    bool full = false;
    // Slots beyond the character's own number read as empty and are passed over.
    for (int s = CHARA_WEAPON_SLOTS - 1; s >= 0; --s) {
        int w = chara_slot_weapon(chara, s);
        if (!w || slot_nodrop(chara, s)) continue;
        int k = chara_weapon_stack(chara, s);
        // A weapon that has run out of charges stays in its slot, and like a protected one it does
        // not count as a full trunk. A result of 1 means that the trunk refused nothing, not that
        // all slots are empty.
        if (!k) continue;
        if (team_try_add_trunk_weapon(w, k)) chara_set_weapon(chara, s, 0, 0);
        else full = true;  // a full trunk leaves the weapon where it was
    }
    return full ? 0 : 1;
}

int chara_set_preferred_slot(CHARACTER *chara, int slot) {
    CHECK_OR_RETURN(chara, 0);
    // Stored as slot + 1 so that 0 can mean no preference: slot 2 is kept as 3. The cap at 254
    // makes the largest stored value 255, which still fits the byte. The stored form is also what
    // is returned.
    chara->ai.prefer_weapon_slot = static_cast<uint8_t>(slot < 0 ? 0 : std::min(slot, 254) + 1);
    return chara->ai.prefer_weapon_slot;
}

int chara_is_preferred_slot(const CHARACTER *chara, int slot) {
    CHECK_OR_RETURN(chara, 0);
    return slot >= 0 && slot + 1 == chara->ai.prefer_weapon_slot;
}

int chara_clear_if_preferred_slot(CHARACTER *chara, int slot) {
    if (!chara_is_preferred_slot(chara, slot)) return 0;
    chara->ai.prefer_weapon_slot = 0;
    return 1;
}

int chara_is_usable_as_preferred(const CHARACTER *chara, int slot) {
    CHECK_OR_RETURN(chara, 0);
    // An empty slot is judged by the default weapon, while stack and charges are still read from
    // the slot itself. A ranged weapon needs matching ammunition or charges; any other needs a
    // stack above 0.
    int w = chara_used_weapon(chara, slot);
    const WEAPON_INFO *def = weapon_def(w);
    if (!weapon_is_ranged(def)) return chara_weapon_stack(chara, slot) > 0;
    if (chara_ammo_for_weapon(chara, w) > 0) return 1;
    return chara_weapon_charges(chara, slot) > 0;
}

int chara_ammo_for_weapon(const CHARACTER *chara, int weapon) {
    CHECK_OR_RETURN(chara, 0);
    int kind = weapon_def(weapon)->ammo_type;
    // Ammunition type 0 means that the weapon takes none, so loot kind 0 is never counted as
    // ammunition, though chara_loot_amt can read it.
    return kind >= 1 && kind < CHARA_LOOT_KINDS ? chara->loot[kind] : 0;
}

// ---------------------------------------------------------------- loot

int chara_loot_amt(const CHARACTER *chara, int kind) {
    CHECK_OR_RETURN(chara, 0);
    return kind >= 0 && kind < CHARA_LOOT_KINDS ? chara->loot[kind] : 0;
}

int chara_add_loot(int id, int kind, int n) {
    CHARACTER *c = chara_get(id);
    if (!c || kind < 0 || kind >= CHARA_LOOT_KINDS) return 0;
    // n may be negative, and the total is not held at 0. The id is looked up in the active pool.
    c->loot[kind] = sat32(static_cast<int64_t>(c->loot[kind]) + n);
    return 1;
}

void chara_move_loot_to_trunk(CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    // A record outside the active pool has no id and stops the script here before any loot moves;
    // slot 0 is refused the same way.
    if (!chara_id(chara)) {
        defer_err_bleep();
        script_abort("INVALID CHARACTER\n");
        return;
    }
    for (int k = 0; k < CHARA_LOOT_KINDS; ++k) {
        game.trunk_loot[k] = sat32(static_cast<int64_t>(game.trunk_loot[k]) + chara->loot[k]);
        chara->loot[k] = 0;
    }
}

// ---------------------------------------------------------------- voice

SYNTH_EFFECT_STATE *chara_babble(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, synth_effect_get(-1));
    SYNTH_EFFECT_STATE *fx;
    uint32_t seed = static_cast<uint32_t>(chara->seed);
    if (chara->cur_thingid) {
        // A character with a thing is heard only while the current map is in view, at the volume
        // for that thing. One without a thing skips both steps and speaks at the volume
        // sound_babble gave.
        if (!game_is_current_map_view()) return synth_effect_get(-1);
        fx = sound_babble(seed, 1.0f, chara->female);
        fx->scale *= thing_vol(chara_thing(chara));
    } else {
        fx = sound_babble(seed, 1.0f, chara->female);
    }
    const CHARACTER_VOICE &v = chara->voice;
    // The voice counts only when ex is set. A 0 then keeps the babble's own value, except for q
    // and k, which are copied even when 0. Pitch and vol multiply what is there; the other fields
    // replace it.
    if (v.ex) {
        fx->q = v.q;
        if (v.flo != 0.0f) fx->filt = v.flo;
        if (v.fhi != 0.0f) fx->filt_high = v.fhi;
        fx->k = sat_i32(v.k);
        if (v.pitch != 0.0f) fx->pitch *= v.pitch;
        if (v.duty != 0.0f) fx->duty = v.duty;
        if (v.vol != 0.0f) fx->scale *= v.vol;
    }
    return fx;
}

namespace {
// The common shape of chara_ugh and chara_hup. It touches none of the fields that chara_babble
// takes from the voice, so a character's own settings survive it.
void shape_effort(SYNTH_EFFECT_STATE *fx) {
    fx->d = 75.0f;
    fx->a = 10.0f;
    fx->i = 3;
    fx->j = 0;
    fx->s = 0.0f;
    fx->r = 0.0f;
    fx->ramp_start = 500.0f;
    fx->ramp_end = 2500.0f;
}
}  // namespace

SYNTH_EFFECT_STATE *chara_ugh(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, synth_effect_get(-1));
    SYNTH_EFFECT_STATE *fx = chara_babble(chara);
    shape_effort(fx);
    // Both frequencies are fixed before pitch gets its random factor, so they follow the voice and
    // not that factor. At pitch 1, freq is about 366 and freq2 lies between about 183 and 275.
    fx->freq = fx->pitch * 366.28478f;
    fx->freq2 = frnd(0.5f, 0.75f) * fx->freq;
    fx->pitch *= frnd(0.5f, 1.2f);
    return fx;
}

SYNTH_EFFECT_STATE *chara_hup(const CHARACTER *chara) {
    CHECK_OR_RETURN(chara, synth_effect_get(-1));
    SYNTH_EFFECT_STATE *fx = chara_babble(chara);
    shape_effort(fx);
    // The floor of 150 applies up to a pitch of about 1.43; at pitch 1 the product is only about
    // 105. freq2 is then 450 to 600, above freq, where chara_ugh puts it below.
    fx->freq = std::max(fx->pitch * 104.6528f, 150.0f);
    fx->freq2 = frnd(3.0f, 4.0f) * fx->freq;
    fx->pitch *= frnd(0.75f, 1.0f);
    return fx;
}
