/*
 * Gives game scripts a vocabulary for reading and changing characters, the party and stat
 * modifiers. Two entry points at the end do the registration: one for characters, one for
 * modifiers, each feeding tables of words, constants and field accessors to the Forth system. A
 * word pops its operands with the topmost first, checks them through small pop helpers, then calls
 * the game's own functions or touches the record directly. Records travel on the script stack as
 * tagged raw pointers, so each one is checked against the arrays it may come from before use. The
 * words share the global game state and the choice of active character pool, which several of them
 * switch back to the game pool as they run.
 */
#include "src/scripting_characters.h"
#include "src/team.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/extras/calc.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/custom_chars.h"
#include "src/humans.h"
#include "src/forth_global.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/thing_move.h"
#include "src/game.h"
#include "src/main_text.h"
#include "src/perks.h"
#include "src/scripting.h"

namespace {

// Tags that tell character pointers from modifier pointers on the script stack. The same number
// must be used when pushing a pointer, when checking it and when registering accessors for it, or
// a valid record would be refused.
constexpr int32_t USER_CHARACTER = 2, USER_MOD = 5;

// The message is passed as an argument to "%s" and not as the format itself, so a percent sign in
// it prints as it stands.
void abort_with(const char *message) {
    defer_err_bleep();
    script_abort("%s", message);
}

// The record's index when it is one of pool's records, else -1.
int pool_index(const CHARACTER *pool, const void *p) {
    // The addresses are compared as integers because the pointer may belong to neither pool, and
    // ordering unrelated pointers has no defined result. The lower bound is tested before the
    // subtraction, which would otherwise wrap to a huge offset. The remainder test rejects a
    // pointer into the middle of a record: two whole records past the start gives 2, one byte
    // further gives -1.
    uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(pool);
    if (at < first) return -1;
    uintptr_t bytes = at - first;
    if (bytes % sizeof(CHARACTER) != 0 || bytes / sizeof(CHARACTER) >= CHARACTERS_MAX) return -1;
    return static_cast<int>(bytes / sizeof(CHARACTER));
}

// A null pointer is pushed with the character tag too. It can sit on the stack, but
// script_char_pop refuses it when a later word tries to use it.
void push_char(fs_system *sys, CHARACTER *c) { fs_push_user(sys, c, USER_CHARACTER); }
CHARACTER *pop(fs_system *sys) { return script_char_pop(sys); }

// Reading the number as unsigned lets one comparison catch both ends: -1 becomes 4294967295, which
// is above STAT_COUNT. The error text shows that unsigned value, not the negative one the script
// pushed.
uint32_t pop_stat(fs_system *sys) {
    uint32_t s = static_cast<uint32_t>(fs_pop_int(sys));
    if (s >= STAT_COUNT) {
        defer_err_bleep();
        script_abort("bad stat id #%u\n", s);
    }
    return s;
}
// Uses the same unsigned trick as pop_stat, so a negative loot id fails the upper bound test.
uint32_t pop_loot(fs_system *sys) {
    uint32_t k = static_cast<uint32_t>(fs_pop_int(sys));
    if (k >= CHARA_LOOT_KINDS) {
        defer_err_bleep();
        script_abort("bad loot id #%u\n", k);
    }
    return k;
}
// Accepts 0 as well as the higher ids, so a script can store 0 in the leader or a team slot. The
// check is on range only; it does not look at whether the record is in use.
int32_t pop_charid(fs_system *sys) {
    int32_t id = fs_pop_int(sys);
    if (id < 0 || id >= CHARACTERS_MAX) {
        defer_err_bleep();
        script_abort("bad character id #%d\n", id);
    }
    return id;
}
// Moves a bad slot to the nearest end instead of reporting it: -5 becomes 0 and 9 becomes 3.
int32_t clamp_slot(int32_t slot) { return slot < 0 ? 0 : slot > 3 ? 3 : slot; }
// Adds in 64 bits and then limits the result, since signed 32-bit overflow is undefined.
// 2147483647 + 1 stays 2147483647 instead of turning negative.
int32_t sat_add(int32_t a, int32_t b) {
    int64_t n = static_cast<int64_t>(a) + b;
    return n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
}

// --- records and pools

void word_nth_character(fs_system *sys) {
    forth_need(sys, 1);
    // The type is looked at before anything is popped, so a character or other user value given by
    // mistake is reported as such and not read as a number.
    if (fs_get_type(sys, -1) >= FORTH_USERTYPE) {
        abort_with("invalid character id TYPE, is a USER TYPE\n");
        return;
    }
    int32_t id = fs_pop_int(sys);
    // An id outside the range gives the plain integer 0, not a tagged null, so the type of the
    // result differs between the two cases. Id 0 itself is in range and pushes a character.
    if (id >= 0 && id < CHARACTERS_MAX) push_char(sys, chara_get(id));
    else fs_push_int(sys, 0);
}
void word_character_id(fs_system *sys) { fs_push_int(sys, chara_id(pop(sys))); }
void word_char_gen(fs_system *sys) {
    // An id of 0 means no character was made. The script then gets a null character, not the
    // integer 0 that #character gives for a bad id.
    int id = chara_gen();
    push_char(sys, id ? chara_get(id) : nullptr);
}
void word_char_free(fs_system *sys) {
    CHARACTER *c = pop(sys);
    int id = chara_id(c);
    // A recruit leaves its team slot as it goes: a slot left naming the
    // zeroed record would count as a blank member.
    const int status = c->team_status == TEAM_STATUS_RECRUITED ? static_cast<int>(TEAM_STATUS_NONE) : c->team_status;
    // Must run before chara_free, while the record still holds its status. A status other than
    // recruited is passed on unchanged.
    game_chara_decruit(id, status);
    chara_free(id);
}
// The custom slot's record when it holds a character, else null; the game pool is active after.
const CHARACTER *saved_char(int32_t n) {
    const CHARACTER *c = chara_get_custom(n);
    main_select_game_chars();
    // The first byte of the name decides: an unnamed record counts as empty whatever its other
    // fields hold.
    return c && c->name[0] ? c : nullptr;
}
void word_savechar_slot(fs_system *sys) {
    // The answer is the slot number itself, so it works both as a flag and as an id. Slot 0 gives
    // 0 whether or not it holds a character.
    int32_t n = fs_pop_int(sys);
    fs_push_int(sys, saved_char(n) ? n : 0);
}
void word_clear_custchars(fs_system *) { charmake_clear_chars(); }
// ( id -- flag ) a record read back into a saved slot stays only when it passes the check.
void word_keep_custchar(fs_system *sys) { fs_push_int(sys, charmake_keep_loaded_char(fs_pop_int(sys))); }
void word_custchars_unread(fs_system *sys) { charmake_set_file_unread(fs_pop_int(sys)); }
// The custom pool stays selected after this word returns. Saved-slot lookups and cloning select
// the game pool themselves, so a script that mixes them with custom-pool work has to select the
// custom pool again.
void word_sel_custchars(fs_system *) { main_select_custom_chars(); }
void word_sel_gamechars(fs_system *) { main_select_game_chars(); }
// A new game character holding a copy of source; its id, or 0 when no slot is free.
int clone_into_game(const CHARACTER &source) {
    CHARACTER copy = source;  // making room may recycle the source
    main_select_game_chars();
    int id = chara_new();
    if (!id) return 0;
    copy.id = id;  // the copy answers to its own slot
    // The whole record is overwritten, including whatever chara_new put there, which is why the id
    // has to be set in the copy beforehand.
    game.characters[id] = copy;
    return id;
}
void word_savechar_clone(fs_system *sys) {
    const CHARACTER *c = saved_char(fs_pop_int(sys));
    fs_push_int(sys, c ? clone_into_game(*c) : 0);
}
void word_gamechar_clone(fs_system *sys) {
    int32_t id = fs_pop_int(sys);
    // The pool is selected before the lookup here, because the id refers to a game character.
    // saved_char does it the other way round, as it has its own getter for the custom slots.
    main_select_game_chars();
    const CHARACTER *c = chara_get(id);
    // A missing or unnamed record gives 0, the same answer as when no slot is free, so the script
    // cannot tell the two apart.
    fs_push_int(sys, c && c->name[0] ? clone_into_game(*c) : 0);
}
void word_ai_defaults(fs_system *sys) { chara_default_ai_settings(pop(sys)); }
void word_hair_rgb(fs_system *sys) {
    CHARACTER *c = pop(sys);
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    // The colour index is checked before it is used on the palette. An index outside it leaves the
    // zeros set above, so three floats are pushed in either case and the stack effect stays the
    // same.
    if (c->haircolour >= 0 && c->haircolour < GFX_PALETTE_WORDS)
        calc_hex_to_rgb(rgb, static_cast<int32_t>(hair_pal[c->haircolour]));
    for (float v : rgb) fs_push_float(sys, static_cast<double>(v));
}
void word_job(fs_system *sys) {
    CHARACTER *c = pop(sys);
    // The length is bounded by the array, so a job text that fills it without a terminator is not
    // read past its end.
    fs_push_string_span(sys, c->job, strnlen(c->job, sizeof c->job));
}
void word_job_set(fs_system *sys) {
    // Both operands are asked for up front, before the first pop. The character lies on top and
    // the text beneath it: ( text char -- ).
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    std::string text = fs_pop_str(sys);
    main_strncpy(c->job, text.c_str(), static_cast<int>(sizeof c->job));
}
void word_statname(fs_system *sys) { fs_push_string(sys, chara_stat_name(fs_pop_int(sys))); }
// The counting function is a template argument, so each use in the table becomes a plain function
// of the type the table expects. The popped number goes to it unchecked.
template <int (*count)(int)> void word_look_count(fs_system *sys) { fs_push_int(sys, count(fs_pop_int(sys))); }
template <int (*count)()> void word_extra_count(fs_system *sys) { fs_push_int(sys, count()); }

// --- stats, loot and weapons: ( [n] index char -- [v] )

void word_stat(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fs_push_int(sys, chara_stat(c, static_cast<int>(pop_stat(sys))));
}
// Takes ( n stat char -- ). The choice between adding and setting is fixed at compile time, and
// both ways go through a chara_ function instead of writing the stats array here.
template <int (*set)(CHARACTER *, int, int), bool add> void word_stat_write(fs_system *sys) {
    forth_need(sys, 3);
    CHARACTER *c = pop(sys);
    int s = static_cast<int>(pop_stat(sys));
    int32_t n = fs_pop_int(sys);
    if (add) chara_inc_stat(c, s, n);
    else set(c, s, n);
}
void word_bonus(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fs_push_int(sys, chara_bonus(c, static_cast<int>(pop_stat(sys))));
}
void word_bonus_write(fs_system *sys, bool add) {
    forth_need(sys, 3);
    CHARACTER *c = pop(sys);
    int s = static_cast<int>(pop_stat(sys));
    int32_t n = fs_pop_int(sys);
    // Adding reads the current bonus and writes the sum back through the setter: a bonus of 3 with
    // n = -5 passes -2. The sum is limited to 32 bits before the setter sees it.
    chara_set_bonus(c, s, add ? sat_add(chara_bonus(c, s), n) : n);
}
void word_bonus_set(fs_system *sys) { word_bonus_write(sys, false); }
void word_bonus_add(fs_system *sys) { word_bonus_write(sys, true); }
void word_effstat(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    // Unchecked: any number outside the stats, negative ones too, reads 0.
    fs_push_int(sys, chara_effective_stat(c, fs_pop_int(sys)));
}
void word_knownstat(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fs_push_int(sys, chara_stat_known(c, static_cast<int>(pop_stat(sys))) ? 1 : 0);
}
void word_knownstat_set(fs_system *sys) {
    forth_need(sys, 3);
    CHARACTER *c = pop(sys);
    int s = static_cast<int>(pop_stat(sys));
    // Any nonzero number counts as known and is stored as 1, which covers the Forth habit of using
    // -1 for true.
    chara_stat_set_known(c, s, fs_pop_int(sys) != 0 ? 1 : 0);
}
void word_lootamt(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fs_push_int(sys, c->loot[pop_loot(sys)]);
}
void word_lootamt_set(fs_system *sys) {
    forth_need(sys, 3);
    CHARACTER *c = pop(sys);
    uint32_t k = pop_loot(sys);
    // Stores the number as given, with no lower or upper limit, and needs no thing in the world,
    // unlike the adding word below.
    c->loot[k] = fs_pop_int(sys);
}
void word_lootamt_add(fs_system *sys) {
    forth_need(sys, 3);
    CHARACTER *c = pop(sys);
    uint32_t k = pop_loot(sys);
    int32_t n = fs_pop_int(sys);
    // Loot is added through the character's thing, so a character without one gains nothing. The
    // amount has been popped by then, which keeps the stack balanced in both cases.
    if (THING *t = chara_thing(c)) human_grab_loot(t, static_cast<int>(k), n);
}
void word_loot_to_trunk(fs_system *sys) {
    CHARACTER *c = pop(sys);
    // script_char_pop lets record 0 of a pool through, so the character with id 0 has to be
    // refused here.
    if (chara_id(c) == 0) {
        abort_with("INVALID CHARACTER\n");
        return;
    }
    chara_move_loot_to_trunk(c);
}
void word_weapons_to_trunk(fs_system *sys) { chara_drop_weapons_to_trunk(pop(sys)); }
void word_weapon_add(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    int32_t weapon = fs_pop_int(sys);
    fs_push_int(sys, chara_try_add_free_weapon(c, 0, weapon) ? 1 : 0);
}

// --- party

void word_leader_get(fs_system *sys) { fs_push_int(sys, game.leader_charid); }
void word_leader_set(fs_system *sys) { game.leader_charid = pop_charid(sys); }
void word_team_get(fs_system *sys) { fs_push_int(sys, game.team_charid[clamp_slot(fs_pop_int(sys))]); }
void word_team_set(fs_system *sys) {
    forth_need(sys, 2);
    // The two operands are treated differently: a slot outside 0 to 3 is moved to the nearest end,
    // so slot 7 writes slot 3, while a bad character id is an error.
    int32_t slot = clamp_slot(fs_pop_int(sys));
    game.team_charid[slot] = pop_charid(sys);
}
void word_team_member(fs_system *sys) { fs_push_int(sys, game_get_team_member(fs_pop_int(sys))); }
void word_team_count(fs_system *sys) { fs_push_int(sys, team_count()); }
void word_team_count_alive(fs_system *sys) { fs_push_int(sys, team_count_loc_ex(-1, 1)); }
void word_team_count_alive_permanent(fs_system *sys) {
    // Temporary members are subtracted from the count of the living. The result stops at 0, so 1
    // living with 2 temporary gives 0 and not -1.
    int n = team_count_loc_ex(-1, 1) - team_count_temps();
    fs_push_int(sys, n > 0 ? n : 0);
}
void word_team_mission_permanent(fs_system *sys) { fs_push_int(sys, team_count_permanent_members()); }
void word_team_leader(fs_system *sys) { fs_push_int(sys, team_leader_charid()); }
void word_team_random(fs_system *sys) { fs_push_int(sys, team_random()); }
void word_team_random_order(fs_system *sys) {
    forth_need(sys, 2);
    // The count lies on top with the seed beneath it, while the call takes the seed first.
    int32_t n = fs_pop_int(sys);
    int32_t seed = fs_pop_int(sys);
    fs_push_int(sys, team_random_order(seed, n));
}
void word_make_leader(fs_system *sys) {
    CHARACTER *c = pop(sys);
    // Updates both halves of the leadership, the stored id and the leader's thing. The word
    // leader_charid! changes only the id.
    game.leader_charid = chara_id(c);
    leader_set_thing(chara_thing(c));
}
void word_recruit(fs_system *sys) {
    CHARACTER *c = pop(sys);
    // The location follows the current mode: mode 1 recruits into the mission, and any other mode
    // onto the road.
    game_chara_recruit(chara_id(c), game.mode == 1 ? LOCATION_MISSION : LOCATION_ROAD);
}
void word_decruit(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    // The number under the character is the status it leaves with, as in word_char_free, and is
    // not checked here.
    game_chara_decruit(chara_id(c), fs_pop_int(sys));
}
void word_menu_selected(fs_system *sys) { fs_push_int(sys, game.menu_selected_charid); }

// --- use bits and modifier bits: ( n char -- )

template <int32_t CHARACTER::*field, bool set> void word_bits(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    // Works on a mask, so several bits can change at once and the rest stay as they were. With 6
    // in the field, clearing 2 leaves 4, and setting 1 then gives 5.
    int32_t bits = fs_pop_int(sys);
    if (set) c->*field |= bits;
    else c->*field &= ~bits;
}
// Serves both setting and clearing a modifier number, as the two functions differ only in name.
// The number is handed over unchecked.
template <void (*fn)(CHARACTER *, int)> void word_modnum(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fn(c, fs_pop_int(sys));
}
void word_get_modnum(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER *c = pop(sys);
    fs_push_int(sys, chara_check_modnum(c, fs_pop_int(sys)) ? 1 : 0);
}
void word_modrecalc(fs_system *sys) { chara_refresh_stat_mods(pop(sys)); }
// The apply word of the perk or trait of that exact name, 0 when none has it.
template <int KIND> void word_perkntrait_find(fs_system *sys) {
    forth_need(sys, 1);
    // The text is copied before the pop, so the lookup does not depend on a stack cell that is
    // already gone.
    const std::string name = fs_get_str(sys, -1);
    fs_pop(sys);
    const PERKDEF *p = perkntrait_find(KIND, name.c_str());
    // A match without an apply word is treated like no match. A found word is pushed as a handle
    // and a failure as the integer 0, so the script should test the result before running it.
    if (p && p->applyword) fs_push_handle(sys, p->applyword);
    else fs_push_int(sys, 0);
}

// A leading dot marks a word that expects a character on top of the stack. By the endings, @
// reads, ! writes and + adds. Templates fill the rows that differ only in the function or field
// they use.
const fs_func_row words[] = {
    {"#character", word_nth_character, 0},
    {"character#", word_character_id, 0},
    {"char-gen", word_char_gen, 0},
    {"char-free", word_char_free, 0},
    {"slot>savechar#", word_savechar_slot, 0},
    {"!!clear_custchars", word_clear_custchars, 0},
    {"!!keep_custchar", word_keep_custchar, 0},
    {"!!custchars_unread", word_custchars_unread, 0},
    {"!!sel_custchars", word_sel_custchars, 0},
    {"!!sel_gamechars", word_sel_gamechars, 0},
    {"#savechar-clone", word_savechar_clone, 0},
    {"#gamechar-clone", word_gamechar_clone, 0},
    {".ai_defaults", word_ai_defaults, 0},
    {".hair-rgb", word_hair_rgb, 0},
    {".job@", word_job, 0},
    {".job!", word_job_set, 0},
    {"statname", word_statname, 0},
    {"?head_count", word_look_count<char_head_count>, 0},
    {"?body_count", word_look_count<char_body_count>, 0},
    {"?hair_count", word_look_count<char_hair_count>, 0},
    {"?hat_count", word_look_count<char_hat_count>, 0},
    {"?glasses_count", word_look_count<char_glasses_count>, 0},
    {"?beard_count", word_look_count<char_beard_count>, 0},
    {"extra_head_count", word_extra_count<char_extra_head_count_max>, 0},
    {"extra_body_count", word_extra_count<char_extra_body_count_max>, 0},
    {"extra_hair_count", word_extra_count<char_extra_hair_count_max>, 0},
    {"extra_hat_count", word_extra_count<char_extra_hat_count_max>, 0},
    {"extra_glasses_count", word_extra_count<char_extra_glasses_count_max>, 0},
    {"extra_beard_count", word_extra_count<char_extra_beard_count_max>, 0},
    {".stat@", word_stat, 0},
    {".stat!", word_stat_write<chara_set_stat, false>, 0},
    {".stat+", word_stat_write<chara_set_stat, true>, 0},
    {".bonus@", word_bonus, 0},
    {".bonus!", word_bonus_set, 0},
    {".bonus+", word_bonus_add, 0},
    {".effstat", word_effstat, 0},
    {".knownstat@", word_knownstat, 0},
    {".knownstat!", word_knownstat_set, 0},
    {".lootamt@", word_lootamt, 0},
    {".lootamt!", word_lootamt_set, 0},
    {".lootamt+", word_lootamt_add, 0},
    {".loot-to-trunk", word_loot_to_trunk, 0},
    {".weapons-to-trunk", word_weapons_to_trunk, 0},
    {".weapon+?", word_weapon_add, 0},
    {"leader_charid@", word_leader_get, 0},
    {"leader_charid!", word_leader_set, 0},
    {"team_charid@", word_team_get, 0},
    {"team_charid!", word_team_set, 0},
    {"#teamcharid", word_team_member, 0},
    {"team-count", word_team_count, 0},
    {"team-count-alive", word_team_count_alive, 0},
    {"team-count-alive-permanent", word_team_count_alive_permanent, 0},
    {"team-mission-count-permanent", word_team_mission_permanent, 0},
    {"team-leader", word_team_leader, 0},
    {"team-random", word_team_random, 0},
    {"team-random-order", word_team_random_order, 0},
    {".make-leader", word_make_leader, 0},
    {".recruit", word_recruit, 0},
    {".decruit", word_decruit, 0},
    {"menu_selected_charid", word_menu_selected, 0},
    {".useinfoset", word_bits<&CHARACTER::use_info, true>, 0},
    {".useinfoclr", word_bits<&CHARACTER::use_info, false>, 0},
    {".usefilterset", word_bits<&CHARACTER::use_filter, true>, 0},
    {".usefilterclr", word_bits<&CHARACTER::use_filter, false>, 0},
    {".set_modnum", word_modnum<chara_set_modnum>, 0},
    {".get_modnum", word_get_modnum, 0},
    {".clr_modnum", word_modnum<chara_clear_modnum>, 0},
    {".modrecalc", word_modrecalc, 0},
    {"perk-find", word_perkntrait_find<PERK_KIND_PERK>, 0},
    {"trait-find", word_perkntrait_find<PERK_KIND_TRAIT>, 0},
};

// The STAT_ names of the single stats come with their accessors.
const fs_int_row constants[] = {
    {"CHARACTERS_MAX", CHARACTERS_MAX},
    {"CUSTOM_CHARS_MAX", CUSTOM_CHARS_MAX},
    {"CUSTOM_CHARS_EDIT_MAX", CUSTOM_CHARS_EDIT_MAX},
    {"STAT_PSYCHE", STAT_PSYCHE},
    {"STAT_SKILLS", STAT_SKILLS},
    {"STAT_COUNT", STAT_COUNT},
    {"CHAR_STAT_MIN", CHAR_STAT_MIN},
    {"CHAR_STAT_MAX", CHAR_STAT_MAX},
    {"LOCATION_ROAD", LOCATION_ROAD},
    {"LOCATION_MISSION", LOCATION_MISSION},
    {"TEAM_STATUS_NONE", TEAM_STATUS_NONE},
    {"TEAM_STATUS_FAMILIAR", TEAM_STATUS_FAMILIAR},
    {"TEAM_STATUS_RECRUITED", TEAM_STATUS_RECRUITED},
    {"TEAM_STATUS_GOOD_LEFT", TEAM_STATUS_GOOD_LEFT},
    {"TEAM_STATUS_MISSING", TEAM_STATUS_MISSING},
    {"TEAM_STATUS_BAD_LEFT", TEAM_STATUS_BAD_LEFT},
    {"TEAM_STATUS_DIED", TEAM_STATUS_DIED},
    {"CHARMAKE_LEADER", CHARMAKE_LEADER},
    {"CHARMAKE_BUDDY", CHARMAKE_BUDDY},
    {"USE_INFO_NO_PICKUP", USE_INFO_NO_PICKUP},
    {"USE_INFO_NO_USE_WEAPON", USE_INFO_NO_USE_WEAPON},
    {"USE_INFO_NO_DROP_WEAPON", USE_INFO_NO_DROP_WEAPON},
    {"USE_INFO_CARRY_DOWNED_ZOMBIE", USE_INFO_CARRY_DOWNED_ZOMBIE},
    {"USE_INFO_CARRY_ZOMBIE", USE_INFO_CARRY_ZOMBIE},
    {"USE_INFO_NO_DEATH_DROP", USE_INFO_NO_DEATH_DROP},
    {"USE_FLAG_SWAP", USE_FLAG_SWAP},
    {"USE_FLAG_TAKE", USE_FLAG_TAKE},
    {"USE_FLAG_CARRY", USE_FLAG_CARRY},
    {"USE_FLAG_ACTION", USE_FLAG_ACTION},
    {"USE_FLAG_CYOA", USE_FLAG_CYOA},
    {"USE_FLAG_DOOR_OPEN_ACTION", USE_FLAG_DOOR_OPEN_ACTION},
    {"USE_FLAG_DOOR_CLOSE_ACTION", USE_FLAG_DOOR_CLOSE_ACTION},
    {"USE_FLAG_DOOR_ACTIONS", USE_FLAG_DOOR_ACTIONS},
    {"USE_FLAG_TILE_ACTION", USE_FLAG_TILE_ACTION},
    {"USE_FLAG_DROP_WEAPON", USE_FLAG_DROP_WEAPON},
    {"USE_FLAG_DROP_LOOT", USE_FLAG_DROP_LOOT},
    {"USE_FLAG_ATTACK", USE_FLAG_ATTACK},
    {"USE_FLAG_THROW", USE_FLAG_THROW},
    {"USE_FLAG_SHOOT", USE_FLAG_SHOOT},
};
// The 39 rows above and one STAT_ name per stat make 52, which holds only while there are 13
// stats. Adding a row or a stat stops the build until this number is changed too.
static_assert(std::size(constants) + STAT_COUNT == 52);

// Records the byte offset of a field, nested ones such as voice.pitch included. Access goes by
// offset, so the width letter has to suit the field's declared type; the compiler does not check
// that. Both bounds are left at 0.
#define F(name, field, width) {name, offsetof(CHARACTER, field), width, 0, 0}
// Like F but with explicit bounds, as for .carrying.slot_count, which is given 0 to 3.
#define FC(name, field, width, lo, hi) {name, offsetof(CHARACTER, field), width, lo, hi}
const SCRIPT_ACCESSOR accessors[] = {
    F(".weapona", weapona, 'i'),
    F(".weaponb", weaponb, 'i'),
    F(".weaponc", weaponc, 'i'),
    F(".stackeda", stackeda, 'i'),
    F(".stackedb", stackedb, 'i'),
    F(".stackedc", stackedc, 'i'),
    F(".weapon_nodropa", weapon_nodropa, 'i'),
    F(".weapon_nodropb", weapon_nodropb, 'i'),
    F(".weapon_nodropc", weapon_nodropc, 'i'),
    F(".weapon_default", weapon_default, 'i'),
    F(".perk", perk, '$'),
    F(".trait", trait, '$'),
    F(".team_status", team_status, 'c'),
    F(".seed", seed, 'i'),
    F(".location", location, 'c'),
    F(".party", party, 'i'),
    F(".temp", temp, 'i'),
    F(".pet", pet, '2'),
    F(".female", female, '2'),
    F(".bodytype", bodytype, '2'),
    F(".skeleton_spriteid", skeleton_spriteid, 'i'),
    F(".headtype", headtype, '2'),
    F(".torsotype", torsotype, '2'),
    F(".legstype", legstype, '2'),
    F(".facetype", facetype, '2'),
    F(".hairtype", hairtype, '2'),
    F(".hattype", hattype, '2'),
    F(".glassestype", glassestype, '2'),
    F(".specialmode", specialmode, '2'),
    FC(".specialhead", specialhead, '2', 0, 65535),
    FC(".specialbody", specialbody, '2', 0, 65535),
    FC(".specialtype", specialtype, '2', 0, 65535),
    F(".cur_thingid", cur_thingid, '2'),
    F(".speed_bonus", speed_bonus, 'f'),
    F(".voice.ex", voice.ex, 'i'),
    F(".voice.q", voice.q, 'f'),
    F(".voice.k", voice.k, 'f'),
    F(".voice.pitch", voice.pitch, 'f'),
    F(".voice.duty", voice.duty, 'f'),
    F(".voice.flo", voice.flo, 'f'),
    F(".voice.fhi", voice.fhi, 'f'),
    F(".voice.vol", voice.vol, 'f'),
    F(".headoff.x", headoff.x, 'f'),
    F(".headoff.y", headoff.y, 'f'),
    F(".footoff.x", footoff.x, 'f'),
    F(".footoff.y", footoff.y, 'f'),
    F(".bounceval", bounceval, 'f'),
    F(".floatval", floatval, 'f'),
    F(".floatheight", floatheight, 'f'),
    F(".floattoggle", floattoggle, '2'),
    F(".breathescale", breathescale, 'f'),
    F(".health", health, 'i'),
    F(".mod_flags", mod_flags, 'i'),
    F(".mod_flags2", mod_flags2, 'i'),
    F(".use_filter", use_filter, 'i'),
    F(".name", name, '$'),
    F(".skincolour", skincolour, '2'),
    F(".haircolour", haircolour, '2'),
    F(".tint.hair.r", tint.hair.r, 'f'),
    F(".tint.hair.g", tint.hair.g, 'f'),
    F(".tint.hair.b", tint.hair.b, 'f'),
    F(".tint.hair.a", tint.hair.a, 'f'),
    F(".tint.skin.r", tint.skin.r, 'f'),
    F(".tint.skin.g", tint.skin.g, 'f'),
    F(".tint.skin.b", tint.skin.b, 'f'),
    F(".tint.skin.a", tint.skin.a, 'f'),
    F(".tint.body.r", tint.body.r, 'f'),
    F(".tint.body.g", tint.body.g, 'f'),
    F(".tint.body.b", tint.body.b, 'f'),
    F(".tint.body.a", tint.body.a, 'f'),
    F(".scale.head.x", scale.head.x, 'f'),
    F(".scale.head.y", scale.head.y, 'f'),
    F(".scale.body.x", scale.body.x, 'f'),
    F(".scale.body.y", scale.body.y, 'f'),
    F(".ai.wander_chance", ai.wander_chance, 'f'),
    F(".ai.attack_chance", ai.attack_chance, 'f'),
    F(".ai.rush_chance", ai.rush_chance, 'f'),
    F(".ai.attack_level", ai.attack_level, 'c'),
    F(".ai.attack_mode", ai.attack_mode, 'c'),
    F(".ai.prefer_weapon_slot", ai.prefer_weapon_slot, 'c'),
    F(".ai.react_min", ai.react_min, 'i'),
    F(".ai.react_max", ai.react_max, 'i'),
    F(".ai.assess_min", ai.assess_min, 'i'),
    F(".ai.assess_max", ai.assess_max, 'i'),
    F(".ai.follow_leash", ai.follow_leash, 'f'),
    F(".ai.ranged_leash", ai.ranged_leash, 'f'),
    F(".ai.safety_leash", ai.safety_leash, 'f'),
    F(".ai.safety_threshold", ai.safety_threshold, 'f'),
    F(".ai.flock_dist", ai.flock_dist, 'f'),
    F(".ai.flee_dist", ai.flee_dist, 'f'),
    F(".ai.attack_dist", ai.attack_dist, 'f'),
    F(".ai.shoot_dist", ai.shoot_dist, 'f'),
    F(".ai.shoot_obstacle_scan_step_size", ai.shoot_obstacle_scan_step_size, 'f'),
    F(".ai.shoot_obstacle_mass_min", ai.shoot_obstacle_mass_min, 'f'),
    F(".ai.loot_chance", ai.loot_chance, 'f'),
    F(".ai.loot_dist", ai.loot_dist, 'f'),
    F(".ai.pickup_gun_max", ai.pickup_gun_max, 'c'),
    F(".ai.pickup_melee_max", ai.pickup_melee_max, 'c'),
    F(".ai.threat_radius", ai.threat_radius, 'f'),
    F(".ai.threat_count_base", ai.threat_count_base, 'f'),
    F(".ai.threat_dist_base", ai.threat_dist_base, 'f'),
    F(".ai.threat_threshold", ai.threat_threshold, 'f'),
    F(".ai.threat_respond_chance", ai.threat_respond_chance, 'f'),
    F(".ai.threat_relax_chance", ai.threat_relax_chance, 'f'),
    F(".user.ival", user.ival, 'i'),
    F(".user.special_counter", user.special_counter, 'i'),
    F(".user.fval", user.fval, 'f'),
    F(".main_events", main_events, 'h'),
    FC(".carrying.slot_count", carrying.slot_count, 'c', 0, 3),
};
// Kept apart from the main table so that .use_info is registered after the accessors made for the
// stats.
const SCRIPT_ACCESSOR last_accessors[] = {
    F(".use_info", use_info, 'i'),
};
#undef F
#undef FC
// Counts 109 rows in the main table, 13 stats and 1 late row, 123 in all. It guards the number of
// accessors, not their order or widths.
static_assert(std::size(accessors) + STAT_COUNT + std::size(last_accessors) == 123);

// The offsets are into CHARACTER_MOD, so this table must be registered under USER_MOD; under the
// character tag they would land on unrelated fields.
#define M(name, field, width) {name, offsetof(CHARACTER_MOD, field), width, 0, 0}
const SCRIPT_ACCESSOR mod_accessors[] = {
    M(".desc", desc, '$'),        M(".tags", tags, '$'),       M(".icon", icon, 'c'),
    M(".handler", handler, 'h'),  M(".animate", animate, 'h'), M(".command", command, 'h'),
    M(".main_events", main_events, 'h'),
};
#undef M

// --- modifiers

CHARACTER_MOD *pop_mod(fs_system *sys) {
    // The type has to be read first, because popping removes the cell that carries it.
    int32_t type = fs_get_type(sys, -1);
    void *p = fs_pop_user(sys);
    uintptr_t at = reinterpret_cast<uintptr_t>(p), first = reinterpret_cast<uintptr_t>(game.mods);
    uintptr_t bytes = at - first;
    // The subtraction above may wrap for an address below the array, which is well defined for
    // unsigned values, and the test on the start address rejects that case. A null pointer fails
    // the same test. On failure the result is null, so callers check it before use.
    if (type != fs_user_type(USER_MOD) || at < first || bytes % sizeof(CHARACTER_MOD) != 0 ||
        bytes / sizeof(CHARACTER_MOD) >= CHARACTER_MOD_COUNT) {
        abort_with("Bad mod item");
        return nullptr;
    }
    return static_cast<CHARACTER_MOD *>(p);
}
// Limits the index to the entries from 0 to STAT_VITALITY. A bad stat is moved to the nearest end,
// -4 to 0 for instance, where pop_stat reports an error.
int clamp_stat(int32_t s) { return s < 0 ? 0 : s > STAT_VITALITY ? STAT_VITALITY : s; }

void word_nth_mod(fs_system *sys) {
    // A negative number becomes a very large unsigned one and fails the same test as a number that
    // is too high.
    uint32_t n = static_cast<uint32_t>(fs_pop_int(sys));
    if (n >= CHARACTER_MOD_COUNT) {
        abort_with("Bad mod number");
        return;
    }
    fs_push_user(sys, &game.mods[n], USER_MOD);
}
void word_mod_id(fs_system *sys) {
    forth_need(sys, 1);
    CHARACTER_MOD *m = pop_mod(sys);
    // Pointer subtraction gives the index in the array, so this undoes #mod.
    if (m) fs_push_int(sys, static_cast<int32_t>(m - game.mods));
}
void word_statmod(fs_system *sys) {
    forth_need(sys, 2);
    CHARACTER_MOD *m = pop_mod(sys);
    // Popped before the modifier is tested, so the operand leaves the stack even when the modifier
    // was bad.
    int s = clamp_stat(fs_pop_int(sys));
    if (m) fs_push_int(sys, m->stats[s]);
}
void word_statmod_write(fs_system *sys, bool add) {
    forth_need(sys, 3);
    CHARACTER_MOD *m = pop_mod(sys);
    int s = clamp_stat(fs_pop_int(sys));
    // Only the remainder is used: 250 becomes 50 and -130 becomes -30. A plain set therefore
    // stores a value from -99 to 99, which fits the signed byte.
    int32_t n = fs_pop_int(sys) % 100;  // C++ keeps the sign of n
    if (!m) return;
    m->stats[s] = static_cast<int8_t>(add ? m->stats[s] + n : n);
}
void word_statmod_set(fs_system *sys) { word_statmod_write(sys, false); }
void word_statmod_add(fs_system *sys) { word_statmod_write(sys, true); }

const fs_func_row mod_words[] = {
    {"#mod", word_nth_mod, 0},
    {"mod#", word_mod_id, 0},
    {".statmod@", word_statmod, 0},
    {".statmod!", word_statmod_set, 0},
    {".statmod+", word_statmod_add, 0},
};

}  // namespace

// Every word here that takes a character comes through this check. The words use the result
// without testing for null, so the failing paths return chara_get_safe(-1) and not nullptr.
CHARACTER *script_char_pop(fs_system *sys) {
    forth_need(sys, 1);
    int32_t type = fs_get_type(sys, -1);
    void *p = fs_pop_user(sys);
    if (type != fs_user_type(USER_CHARACTER) || !p) {
        abort_with("INVALID CHARACTER\n");
        return chara_get_safe(-1);
    }
    // Both pools are accepted whichever one is active, so a record pushed before a pool switch can
    // still be used after it.
    if (pool_index(game.characters, p) >= 0 || pool_index(session.custom_chars, p) >= 0)
        return static_cast<CHARACTER *>(p);
    // Computed for the error message only, as the distance from game_characters in whole records.
    // It is signed because the address may lie below the pool, and limited further down to fit the
    // 32-bit number that gets printed.
    int64_t id = (reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(game_characters)) /
                 static_cast<int64_t>(sizeof(CHARACTER));
    defer_err_bleep();
    script_abort("invalid CHARACTER id #%d\n",
                 id > INT32_MAX ? INT32_MAX : id < INT32_MIN ? INT32_MIN : static_cast<int32_t>(id));
    return chara_get_safe(-1);
}

// Takes a number instead of a pointer and is stricter than #character: 0 is refused along with
// negative ids, and so is any id for which chara_get gives null.
CHARACTER *script_char_pop_from_valid_id(fs_system *sys) {
    int32_t id = fs_pop_int(sys);
    CHARACTER *c = id > 0 ? chara_get(id) : nullptr;
    if (c) return c;
    defer_err_bleep();
    script_abort("bad thing id #%d\n", id);
    return chara_get_safe(-1);
}

void script_characters(fs_system *sys) {
    fs_register_funcs(sys, words);
    fs_register_ints(sys, constants);
    script_reg_accessors(accessors, std::size(accessors), USER_CHARACTER);
    for (int s = 0; s < STAT_COUNT; ++s) {
        std::string name = chara_stat_name(s);
        // Each stat takes one byte, so stat s lies s bytes into the array. A stat named "wits"
        // would get the accessor ".wits", limited to CHAR_STAT_MIN through CHAR_STAT_MAX.
        script_reg_accessor_ex(("." + name).c_str(), static_cast<int32_t>(offsetof(CHARACTER, stats) + s), 'c',
                               USER_CHARACTER, CHAR_STAT_MIN, CHAR_STAT_MAX);
        // The name is put in upper case only now, after the accessor has used it as it was, so
        // "wits" also gives STAT_WITS. The cast to unsigned char is needed because toupper is
        // undefined for negative values other than EOF.
        for (char &ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        script_register_const(s, ("STAT_" + name).c_str());
    }
    script_reg_accessors(last_accessors, std::size(last_accessors), USER_CHARACTER);
}

// The first script line opens a vocabulary and the last one closes it, so the registrations have
// to stay between them. That keeps names also used for characters, such as .main_events, apart
// from the character versions.
void script_modifiers(fs_system *sys) {
    script_do("voc{ statmod");
    fs_register_funcs(sys, mod_words);
    script_register_const(CHARACTER_MOD_COUNT, "CHARACTER_MOD_COUNT");
    script_reg_accessors(mod_accessors, std::size(mod_accessors), USER_MOD);
    script_do("}");
}
