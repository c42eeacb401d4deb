/*
 * Lets Forth scripts read and change weapon definitions in place. A script picks an entry with
 * sel, which keeps a pointer in the shared variable selected; the words for single fields go
 * through that pointer and abort the script while it is null. Numbers and handles are reached by
 * byte offset: the accessor table lists the offsets, field() checks one against the record size,
 * and a typed store or fetch word moves the bytes. Texts, the sprite and the function row have
 * words of their own. script_weapon_config registers all of it in the weapondef vocabulary.
 */
#include "src/scripting_weapons.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "forth/fvalue.h"
#include "framework/core/sprite.h"
#include "src/forth_global.h"
#include "src/main.h"
#include "src/scripting.h"
#include "src/weapons.h"

namespace {

constexpr int32_t WEAPON_SELECTABLE = WEAPON_COUNT - 1;  // the last entry cannot be selected
constexpr int32_t WEAPON_BYTES = static_cast<int32_t>(sizeof(WEAPON_INFO));

// The entry the words work on: none until the first sel, then kept (across
// init and boots too) until the next sel.
WEAPON_INFO *selected = nullptr;

// The bleep comes first because script_abort does not come back during a script run. Outside a run
// it does return, so callers still have to handle the failed case.
void refuse(const char *message) {
    defer_err_bleep();
    // The message goes through "%s" so that a percent sign in it would not be read as a format.
    script_abort("%s", message);
}

// Gives null only outside a run, where refuse returns; that is why the callers test the pointer
// again.
WEAPON_INFO *need_selected() {
    if (!selected) refuse("NO weapon def selected\n");
    return selected;
}

// An entry number from the script, 0 .. 1024; aborts otherwise (-1 outside a run).
int32_t pop_entry(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (n >= 0 && n < WEAPON_SELECTABLE) return n;
    refuse("BAD weapon type\n");
    return -1;
}

// The field at a script's byte offset into the selected entry; aborts,
// writing nothing, when width bytes there would leave the record.
unsigned char *field(fs_system *sys, int32_t width) {
    forth_need(sys, 1);
    WEAPON_INFO *w = need_selected();
    const int32_t off = fs_pop_int(sys);
    // The width is subtracted from the record size rather than added to off, since a huge off plus
    // width could overflow. A 4-byte access may start no later than WEAPON_BYTES - 4.
    if (off < 0 || off > WEAPON_BYTES - width) {
        defer_err_bleep();
        script_abort("weapon def offset %d (%d bytes) outside the %d-byte record\n", off, width, WEAPON_BYTES);
    }
    if (!w || off < 0 || off > WEAPON_BYTES - width) return nullptr;  // only outside a run
    return reinterpret_cast<unsigned char *>(w) + off;
}

// Copies bytes instead of casting the pointer: a script may give any offset, so p need not be
// aligned for T.
template <class T> T load(const unsigned char *p) {
    T x;
    std::memcpy(&x, p, sizeof x);
    return x;
}
template <class T> void save(unsigned char *p, T x) { std::memcpy(p, &x, sizeof x); }

void word_init(fs_system *) { weapons_init(); }
// A refused number leaves the earlier selection in place.
void word_sel(fs_system *sys) {
    const int32_t n = pop_entry(sys);
    if (n >= 0) selected = weapon_info_writeable(n);
}
// Overwrites the whole selected entry with entry n, handlers and texts included. The selection
// itself does not move.
void word_wdup(fs_system *sys) {
    forth_need(sys, 1);
    WEAPON_INFO *w = need_selected();
    const int32_t n = pop_entry(sys);
    // Copying an entry onto itself is skipped, because memcpy must not be given overlapping
    // memory.
    if (w && n >= 0 && w != &weapon_info_[n]) std::memcpy(static_cast<void *>(w), &weapon_info_[n], sizeof *w);
}

// The stack holds the value below the offset: field() takes the offset off the top, then the value
// is popped. Both are asked for up front, so a missing value is noticed before the offset is
// consumed.
void word_store_f(fs_system *sys) {
    forth_need(sys, 2);
    if (unsigned char *p = field(sys, 4)) save<float>(p, static_cast<float>(fs_pop_float(sys)));
}
// Keeps the low 8 bits as a signed byte: 200 is stored as -56, and c@ gives back -56.
void word_store_c(fs_system *sys) {
    forth_need(sys, 2);
    if (unsigned char *p = field(sys, 1)) save<int8_t>(p, static_cast<int8_t>(fs_pop_int(sys)));
}
void word_store_i(fs_system *sys) {
    forth_need(sys, 2);
    if (unsigned char *p = field(sys, 4)) save<int32_t>(p, fs_pop_int(sys));
}
// The fetch words need only the offset, and field() already asks for that one item.
void word_fetch_f(fs_system *sys) {
    if (unsigned char *p = field(sys, 4)) fs_push_float(sys, static_cast<double>(load<float>(p)));
}
void word_fetch_c(fs_system *sys) {
    if (unsigned char *p = field(sys, 1)) fs_push_int(sys, load<int8_t>(p));
}
void word_fetch_i(fs_system *sys) {
    if (unsigned char *p = field(sys, 4)) fs_push_int(sys, load<int32_t>(p));
}
void word_store_h(fs_system *sys) {
    forth_need(sys, 2);
    unsigned char *p = field(sys, static_cast<int32_t>(sizeof(fs_handle)));
    if (!p) return;
    // Anything but a word reference clears the handler.
    fs_handle h = 0;
    // field() has taken the offset, so index -1 is now the value. It must leave the stack on both
    // branches, or a cleared handler would leave an item behind.
    if (fs_get_type(sys, -1) == FORTH_WORDREF) h = fs_pop_handle(sys);
    else fs_remove(sys, 1);
    save<fs_handle>(p, h);
}
void word_fetch_h(fs_system *sys) {
    unsigned char *p = field(sys, static_cast<int32_t>(sizeof(fs_handle)));
    if (!p) return;
    const fs_handle h = load<fs_handle>(p);
    // An empty handler is pushed as the integer 0, which h! accepts again as a clear.
    if (h == 0) fs_push_int(sys, 0);
    else fs_push_handle(sys, h);
}

void word_spriteid_set(fs_system *sys) {
    forth_need(sys, 1);
    WEAPON_INFO *w = need_selected();
    const int32_t id = fs_pop_int(sys);
    if (!w) return;
    w->spriteid = id;
    // The length follows the sprite's height, so a script that wants another length has to store
    // it after spriteid!, not before.
    w->length = static_cast<float>(sprite_get(id)->h);
}
void word_spriteid_get(fs_system *sys) {
    if (WEAPON_INFO *w = need_selected()) fs_push_int(sys, w->spriteid);
}

// Copies at most size - 1 characters and always terminates.
template <size_t N> void set_text(char (&to)[N], const std::string &text) {
    // With a 4-byte array, "abcdef" gives n = 3 and one zero byte; "a" gives n = 1 and three
    // zeros, which also wipe the rest of a longer old text.
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(to, text.data(), n);
    std::memset(to + n, 0, N - n);
}
// One handler is made per text field; N has to equal the array's size or the row does not compile.
template <size_t N, char (WEAPON_INFO::*text)[N]> void word_text(fs_system *sys) {
    forth_need(sys, 1);
    WEAPON_INFO *w = need_selected();
    const std::string s = fs_pop_str(sys);
    if (w) set_text(w->*text, s);
}
void word_weaponfunc(fs_system *sys) {
    forth_need(sys, 1);
    WEAPON_INFO *w = need_selected();
    // The unsigned cast keeps the row within 0 .. WEAPON_FUNC_COUNT - 1 for any input: -1 becomes
    // 4294967295 before the remainder, where a signed remainder could be negative.
    const auto row = static_cast<int32_t>(static_cast<uint32_t>(fs_pop_int(sys)) % WEAPON_FUNC_COUNT);
    if (!w) return;
    // The three functions are switched together, so they share one row number.
    w->anim = w->pack = w->draw = row;
}
// Works on the number given, not on the selection, and also answers for the last entry, which sel
// refuses. The number is cut to 16 bits first, so 65537 reads entry 1; one past the table gives 0
// instead of an abort. The result is cut too: a spriteid of -1 comes out as 65535.
void word_weapon_spriteid(fs_system *sys) {
    const uint32_t id = static_cast<uint16_t>(fs_pop_int(sys));
    fs_push_int(sys, id < static_cast<uint32_t>(WEAPON_COUNT) ? static_cast<uint16_t>(weapon_info_[id].spriteid) : 0);
}

const fs_func_row words[] = {
    {"init", word_init, 0},
    {"sel", word_sel, 0},
    {"wdup", word_wdup, 0},
    {"f!", word_store_f, 0},
    {"c!", word_store_c, 0},
    {"i!", word_store_i, 0},
    {"f@", word_fetch_f, 0},
    {"c@", word_fetch_c, 0},
    {"i@", word_fetch_i, 0},
    {"h!", word_store_h, 0},
    {"h@", word_fetch_h, 0},
    {"spriteid!", word_spriteid_set, 0},
    {"spriteid@", word_spriteid_get, 0},
    {"name!", word_text<sizeof(WEAPON_INFO::name), &WEAPON_INFO::name>, 0},
    {"chargename!", word_text<sizeof(WEAPON_INFO::chargename), &WEAPON_INFO::chargename>, 0},
    {"tags!", word_text<sizeof(WEAPON_INFO::tags), &WEAPON_INFO::tags>, 0},
    {"weaponfunc!", word_weaponfunc, 0},
    {"#weapon_spriteid", word_weapon_spriteid, 0},
};
static_assert(std::size(words) == 18);

const fs_int_row constants[] = {
    {"WEAPON_FUNC_SHOOT", WEAPON_FUNC_SHOOT},
    {"WEAPON_FUNC_CHAINSAW", WEAPON_FUNC_CHAINSAW},
    {"WEAPON_FUNC_FLASHLIGHT", WEAPON_FUNC_FLASHLIGHT},
    {"WEAPON_FUNC_CUSTOM_AIMING", WEAPON_FUNC_CUSTOM_AIMING},
    {"WEAPON_PUNCH", WEAPON_PUNCH},
    {"WEAPON_CUSTOM", WEAPON_CUSTOM},
    {"WEAPON_COUNT", WEAPON_COUNT},
};

// The letter tells how the field is stored: c one byte, f a float, i a 32-bit integer, h a word
// handle. offsetof checks no type, so a letter that disagrees with the member still compiles and
// would have scripts read or write the wrong bytes.
#define F(name, field, width) {name, offsetof(WEAPON_INFO, field), width}
const SCRIPT_ACCESSOR fields[] = {
    F("melee_thrown_handler", melee_thrown_handler, 'h'),
    F("wielder_handler", wielder_handler, 'h'),
    F("glow", glow, 'c'),
    F("no_discard", no_discard, 'c'),
    F("unbreakable", unbreakable, 'c'),
    F("cooldown", cooldown, 'f'),
    F("power", power, 'f'),
    F("knockback", knockback, 'f'),
    F("shoot_thru", shoot_thru, 'f'),
    F("melee_skill", melee_skill, 'c'),
    F("melee_thrown", melee_thrown, 'c'),
    F("melee_range", melee_range, 'f'),
    F("melee_break_scale", melee_break_scale, 'f'),
    F("melee_jam_scale", melee_jam_scale, 'f'),
    F("melee_start_angle", melee_start_angle, 'f'),
    F("melee_windup_angle", melee_windup_angle, 'f'),
    F("melee_end_angle", melee_end_angle, 'f'),
    F("melee_start_reach", melee_start_reach, 'f'),
    F("melee_windup_reach", melee_windup_reach, 'f'),
    F("melee_end_reach", melee_end_reach, 'f'),
    F("melee_weapon_angle", melee_weapon_angle, 'f'),
    F("melee_reach", melee_reach, 'f'),
    F("melee_off.x", melee_off.x, 'f'),
    F("melee_off.y", melee_off.y, 'f'),
    F("melee_shift.x", melee_shift.x, 'f'),
    F("melee_shift.y", melee_shift.y, 'f'),
    F("melee_extra_chance", melee_extra_chance, 'f'),
    F("melee_retract", melee_retract, 'f'),
    F("melee_thrown_speed", melee_thrown_speed, 'f'),
    F("melee_thrown_lob", melee_thrown_lob, 'f'),
    F("melee_fatigue_scale", melee_fatigue_scale, 'f'),
    F("melee_fatigue_cooldown_scale", melee_fatigue_cooldown_scale, 'f'),
    F("melee_fatigue_power_scale", melee_fatigue_power_scale, 'f'),
    F("melee_fatigue_knockback_scale", melee_fatigue_knockback_scale, 'f'),
    F("melee_score_scale", melee_score_scale, 'f'),
    F("melee_pickup_scale", melee_pickup_scale, 'f'),
    F("melee_range_hint", melee_range_hint, 'f'),
    F("melee_range_min_hint", melee_range_min_hint, 'f'),
    F("melee_range_cooldown_hint", melee_range_cooldown_hint, 'c'),
    F("thrown_lift", thrown_lift, 'f'),
    F("melee_extra_hits", melee_extra_hits, 'c'),
    F("no_zombie_break", no_zombie_break, 'c'),
    F("swoosh1id", swoosh1id, 'i'),
    F("swoosh2id", swoosh2id, 'i'),
    F("swoosh_range", swoosh_range, 'f'),
    F("swoosh_dist", swoosh_dist, 'f'),
    F("swoosh_vel", swoosh_vel, 'f'),
    F("thrust_range", thrust_range, 'f'),
    F("default_only", default_only, 'c'),
    F("no_held_sprite", no_held_sprite, 'c'),
    F("leaning", leaning, 'f'),
    F("skin_colour", skin_colour, 'c'),
    F("melee_aiming", melee_aiming, 'c'),
    F("melee_aiming_offset", melee_aiming_offset, 'c'),
    F("burn_active", burn_active, 'f'),
    F("burn_idle", burn_idle, 'f'),
    F("gun_skill", gun_skill, 'c'),
    F("targeting", targeting, 'c'),
    F("projectiles", projectiles, 'c'),
    F("revolver", revolver, 'c'),
    F("shell_count", shell_count, 'c'),
    F("reload", reload, 'f'),
    F("shot_power", shot_power, 'f'),
    F("lock_drift", lock_drift, 'f'),
    F("shot_knockback", shot_knockback, 'f'),
    F("flammability", flammability, 'c'),
    F("spreadability", spreadability, 'c'),
    F("cock_sound", cock_sound, 'c'),
    F("auto_eject", auto_eject, 'c'),
    F("ammo_type", ammo_type, 'c'),
    F("ammo_max", ammo_max, 'i'),
    F("dropped_hp", dropped_hp, 'i'),
    F("stack_max", stack_max, 'i'),
    F("stack_as_charges", stack_as_charges, 'c'),
    F("stack_no_show", stack_no_show, 'c'),
    F("no_ai_use", no_ai_use, 'c'),
    F("length", length, 'f'),
    F("spread_factor", spread_factor, 'f'),
    F("boom_factor", boom_factor, 'f'),
    F("gun_angle", gun_angle, 'f'),
    F("gun_muzzle_scale", gun_muzzle_scale, 'f'),
    F("gun_muzzle_height", gun_muzzle_height, 'i'),
    F("laser_type", laser_type, 'i'),
    F("point_blank_dist", point_blank_dist, 'i'),
    F("skill_angle_range", skill_angle_range, 'f'),
    F("range_cone", range_cone, 'f'),
    F("range_guess", range_guess, 'f'),
    F("range_aim_scale", range_aim_scale, 'f'),
    F("skill_shoot_thru_scale", skill_shoot_thru_scale, 'f'),
    F("special_power", special_power, 'f'),
    F("special_knockback", special_knockback, 'f'),
    F("fuel_type", fuel_type, 'c'),
    F("fuel_max", fuel_max, 'i'),
    F("burn_scale", burn_scale, 'f'),
    F("custom_retract", custom_retract, 'f'),
};
#undef F
static_assert(std::size(fields) == 95);

}  // namespace

// After this, words that need an entry abort until the next sel.
void script_weapons_reset() { selected = nullptr; }

void script_weapon_config(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_weapon_config");
    // Registration has to happen between this line and the closing brace, so that short names such
    // as init, c! and f@ land in weapondef and not among the general words.
    script_do("voc{ weapondef");
    fs_register_funcs(sys, words);
    fs_register_ints(sys, constants);
    // User index 0: no type check, and the offset words above do the rest.
    script_reg_accessors(fields, std::size(fields), 0);
    script_do("}");
}
