// Field tables of GAME and THING and the comparisons over them. The rows
// follow the records' declarations; of a union only the first member is
// listed, so its bytes are named once.
#include "record_fields.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "src/character.h"
#include "src/game.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/thing.h"

namespace {

// Describes one member: its name as text, offset, size, a count of 1, a kind letter and, for a
// nested record, the table of its members. The null pointer is never read, as sizeof does not
// evaluate its operand. Nested rows pass kind 0, since the walkers go into their table instead of
// printing them.
#define ONE(T, m, k, s) FieldRow{#m, offsetof(T, m), sizeof(((T *)nullptr)->m), 1, k, s}
// Describes an array by one element: 24 bytes of 4-byte elements give a size of 4 and a count of
// 6, so resizing the array in its record updates the row by itself. Given to ONE, the array would
// be compared as one block and its report would lose the index.
#define ARR(T, m, k, s)                                                                                           \
    FieldRow{#m, offsetof(T, m), sizeof(((T *)nullptr)->m[0]), sizeof(((T *)nullptr)->m) / sizeof(((T *)nullptr)->m[0]), \
             k, s}

const FieldRow rows_THING_XYZ[] = {
    ONE(THING_XYZ, x, 'f', nullptr),
    ONE(THING_XYZ, y, 'f', nullptr),
    ONE(THING_XYZ, z, 'f', nullptr),
};
// std::size takes the count from the rows, so a new row joins the comparison and the hash with no
// number to adjust. A table has to stand before the rows that take its address, hence the
// innermost records come first.
const FieldTable tbl_THING_XYZ = {"THING_XYZ", rows_THING_XYZ, std::size(rows_THING_XYZ)};
// Offsets here are relative to the small record, not to the one that holds it. The walkers add the
// two: a member at 40 and a row here at 4 lead to byte 44.
const FieldRow rows_THING_XY[] = {
    ONE(THING_XY, x, 'f', nullptr),
    ONE(THING_XY, y, 'f', nullptr),
};
const FieldTable tbl_THING_XY = {"THING_XY", rows_THING_XY, std::size(rows_THING_XY)};
const FieldRow rows_THING_RGBA[] = {
    ONE(THING_RGBA, r, 'f', nullptr),
    ONE(THING_RGBA, g, 'f', nullptr),
    ONE(THING_RGBA, b, 'f', nullptr),
    ONE(THING_RGBA, a, 'f', nullptr),
};
const FieldTable tbl_THING_RGBA = {"THING_RGBA", rows_THING_RGBA, std::size(rows_THING_RGBA)};
// The kind letter affects only how a value is printed, since comparison and hash work on bytes. A
// one-byte 0xff would read -1 in the 'i' rows, hint and charges, and 255 in the 'u' rows.
const FieldRow rows_THING_ITEM_STATE[] = {
    ONE(THING_ITEM_STATE, opened, 'u', nullptr),
    ONE(THING_ITEM_STATE, locked, 'u', nullptr),
    ONE(THING_ITEM_STATE, status, 'u', nullptr),
    ONE(THING_ITEM_STATE, landed, 'u', nullptr),
    ONE(THING_ITEM_STATE, hint, 'i', nullptr),
    ONE(THING_ITEM_STATE, charges, 'i', nullptr),
};
const FieldTable tbl_THING_ITEM_STATE = {"THING_ITEM_STATE", rows_THING_ITEM_STATE, std::size(rows_THING_ITEM_STATE)};
// The three rows with a table of their own give two leaves each and are not reported by
// themselves: a path ends in hitcheck.dir.x, not in hitcheck.dir.
const FieldRow rows_THING_HITCHECK[] = {
    ONE(THING_HITCHECK, mode, 'f', nullptr),
    ONE(THING_HITCHECK, dist, 'i', nullptr),
    ONE(THING_HITCHECK, hits_allowed, 'i', nullptr),
    ONE(THING_HITCHECK, closest_dist, 'i', nullptr),
    ONE(THING_HITCHECK, blast, 'i', nullptr),
    ONE(THING_HITCHECK, source_id, 'u', nullptr),
    ONE(THING_HITCHECK, lasthit_id, 'u', nullptr),
    ONE(THING_HITCHECK, closest_id, 'u', nullptr),
    ONE(THING_HITCHECK, rad, 'f', nullptr),
    ONE(THING_HITCHECK, power, 'f', nullptr),
    ONE(THING_HITCHECK, power_max, 'f', nullptr),
    ONE(THING_HITCHECK, knockback, 'f', nullptr),
    ONE(THING_HITCHECK, shoot_thru, 'f', nullptr),
    ONE(THING_HITCHECK, dir, 0, &tbl_THING_XY),
    ONE(THING_HITCHECK, pos, 0, &tbl_THING_XY),
    ONE(THING_HITCHECK, hit_count, 'i', nullptr),
    ONE(THING_HITCHECK, hurts_humans, 'i', nullptr),
    ONE(THING_HITCHECK, wall_hits, 'i', nullptr),
    ONE(THING_HITCHECK, wall_pos, 0, &tbl_THING_XY),
};
const FieldTable tbl_THING_HITCHECK = {"THING_HITCHECK", rows_THING_HITCHECK, std::size(rows_THING_HITCHECK)};
// Covered as plain bytes. A wider value kept in them is reported at its first differing byte, as
// in data.bytes[5], and printed as that byte alone.
const FieldRow rows_THING_DATA[] = {
    ARR(THING_DATA, bytes, 'u', nullptr),
};
const FieldTable tbl_THING_DATA = {"THING_DATA", rows_THING_DATA, std::size(rows_THING_DATA)};
const FieldRow rows_THING_ANIM[] = {
    ONE(THING_ANIM, counter, 'i', nullptr),
    ONE(THING_ANIM, weapon_counter, 'i', nullptr),
    ONE(THING_ANIM, swung_weaponid, 'i', nullptr),
    ONE(THING_ANIM, hint, 'i', nullptr),
    ONE(THING_ANIM, weapontop, 'u', nullptr),
    ONE(THING_ANIM, flop, 'u', nullptr),
    ONE(THING_ANIM, state, 'i', nullptr),
    ONE(THING_ANIM, substate, 'u', nullptr),
    ONE(THING_ANIM, info, 'i', nullptr),
    ONE(THING_ANIM, extra, 'i', nullptr),
    ONE(THING_ANIM, floatheight, 'f', nullptr),
    ONE(THING_ANIM, floatval, 'f', nullptr),
    ONE(THING_ANIM, off, 0, &tbl_THING_XY),
};
const FieldTable tbl_THING_ANIM = {"THING_ANIM", rows_THING_ANIM, std::size(rows_THING_ANIM)};
const FieldRow rows_THING_AI[] = {
    ONE(THING_AI, state, 'i', nullptr),
    ONE(THING_AI, persist, 'i', nullptr),
    ONE(THING_AI, follow_flags, 'u', nullptr),
    ONE(THING_AI, follow, 'i', nullptr),
    ONE(THING_AI, move, 'i', nullptr),
    ONE(THING_AI, action, 'i', nullptr),
    ONE(THING_AI, assess, 'i', nullptr),
    ONE(THING_AI, react, 'i', nullptr),
    ONE(THING_AI, wait, 'i', nullptr),
    ONE(THING_AI, engage, 'i', nullptr),
    ONE(THING_AI, countup, 'i', nullptr),
    ONE(THING_AI, counter, 'i', nullptr),
    ONE(THING_AI, weapon_wanted, 'i', nullptr),
    ONE(THING_AI, threat_mode, 'i', nullptr),
    ONE(THING_AI, threat_time, 'i', nullptr),
    ONE(THING_AI, safety_time, 'i', nullptr),
    ONE(THING_AI, wander_mode, 'i', nullptr),
    ONE(THING_AI, path_stuck, 'i', nullptr),
    ONE(THING_AI, followid, 'u', nullptr),
    ONE(THING_AI, moveid, 'u', nullptr),
    ONE(THING_AI, fleeid, 'u', nullptr),
    ONE(THING_AI, actionid, 'u', nullptr),
    ONE(THING_AI, followpos, 0, &tbl_THING_XY),
    ONE(THING_AI, wander_pos, 0, &tbl_THING_XY),
    ONE(THING_AI, steer, 0, &tbl_THING_XY),
    ONE(THING_AI, threat_centre, 0, &tbl_THING_XY),
    ONE(THING_AI, threat_spread, 'f', nullptr),
};
const FieldTable tbl_THING_AI = {"THING_AI", rows_THING_AI, std::size(rows_THING_AI)};
// Row order settles which difference is reported, because the search stops at the first: things
// that differ in both id and pos are reported for id alone. It also sets the order of bytes in the
// hash, so moving a row can change hash values though no record changed. A member without a row is
// neither compared nor hashed; the spare rows are listed, so their bytes count.
const FieldRow rows_THING[] = {
    ONE(THING, id, 'u', nullptr),
    ONE(THING, typeid_, 'u', nullptr),
    ONE(THING, subtypeid, 'u', nullptr),
    ONE(THING, mapid, 'u', nullptr),
    ONE(THING, lastmapid, 'u', nullptr),
    ONE(THING, bucket_next, 'u', nullptr),
    ONE(THING, flip, 'u', nullptr),
    ONE(THING, walkover, 'u', nullptr),
    ONE(THING, low_profile, 'u', nullptr),
    ONE(THING, layer, 'u', nullptr),
    ONE(THING, tileflags, 'u', nullptr),
    ONE(THING, nocollide, 'u', nullptr),
    ONE(THING, bolted, 'u', nullptr),
    ONE(THING, boltstr, 'u', nullptr),
    ONE(THING, nopush, 'u', nullptr),
    ONE(THING, unseen, 'u', nullptr),
    ONE(THING, noshadow, 'u', nullptr),
    ONE(THING, thrown_margin, 'i', nullptr),
    ONE(THING, nodust, 'u', nullptr),
    ONE(THING, flies, 'u', nullptr),
    ONE(THING, wind, 'f', nullptr),
    ONE(THING, oldpos, 0, &tbl_THING_XYZ),
    ONE(THING, pos, 0, &tbl_THING_XYZ),
    ONE(THING, vel, 0, &tbl_THING_XYZ),
    ONE(THING, angle, 'f', nullptr),
    ONE(THING, rot, 'f', nullptr),
    ONE(THING, gravity, 'f', nullptr),
    ONE(THING, overlap_id, 'u', nullptr),
    ONE(THING, interact_id, 'u', nullptr),
    ONE(THING, inside_id, 'u', nullptr),
    ONE(THING, just_hit_id, 'u', nullptr),
    ONE(THING, mass, 'f', nullptr),
    ONE(THING, friction, 'f', nullptr),
    ONE(THING, bounce_friction, 'f', nullptr),
    ONE(THING, fade, 'i', nullptr),
    ONE(THING, wall_hit, 'u', nullptr),
    ONE(THING, flammability, 'u', nullptr),
    ONE(THING, spreadability, 'u', nullptr),
    ONE(THING, burning, 'i', nullptr),
    ONE(THING, reburn, 'u', nullptr),
    ONE(THING, no_lighting, 'u', nullptr),
    ONE(THING, glow, 'u', nullptr),
    ONE(THING, leaveok, 'u', nullptr),
    ONE(THING, tick_count, 'i', nullptr),
    ONE(THING, activity_timer, 'i', nullptr),
    ONE(THING, thingseed, 'i', nullptr),
    ONE(THING, timer, 'i', nullptr),
    ONE(THING, timer_hint, 'i', nullptr),
    ONE(THING, timer_base, 'i', nullptr),
    ONE(THING, timer_float, 'f', nullptr),
    ONE(THING, report_particle, 'i', nullptr),
    ONE(THING, report_tick, 'i', nullptr),
    ONE(THING, fx, 'i', nullptr),
    ONE(THING, cyoa, 'h', nullptr),
    ONE(THING, events, 'h', nullptr),
    ONE(THING, action, 'h', nullptr),
    ONE(THING, user_word, 'h', nullptr),
    ONE(THING, action_icon, 'i', nullptr),
    ONE(THING, inaction_icon, 'i', nullptr),
    ONE(THING, rad, 0, &tbl_THING_XYZ),
    ONE(THING, wallbox, 0, &tbl_THING_XY),
    ONE(THING, clr, 0, &tbl_THING_RGBA),
    ONE(THING, scale, 0, &tbl_THING_XY),
    ONE(THING, spriteid, 'i', nullptr),
    ONE(THING, uncentered, 'u', nullptr),
    ONE(THING, loot, 'u', nullptr),
    ONE(THING, itemtype, 'u', nullptr),
    ONE(THING, openable, 'u', nullptr),
    ONE(THING, spare0_, 'u', nullptr),
    ONE(THING, item, 0, &tbl_THING_ITEM_STATE),
    ONE(THING, amount, 'i', nullptr),
    ONE(THING, hitcheck, 0, &tbl_THING_HITCHECK),
    ONE(THING, charid, 'i', nullptr),
    ONE(THING, zombietype, 'i', nullptr),
    ONE(THING, shooterid, 'u', nullptr),
    ONE(THING, legframe, 'u', nullptr),
    ONE(THING, turnframe, 'u', nullptr),
    ONE(THING, faceframe, 'u', nullptr),
    ONE(THING, aiming_mode, 'i', nullptr),
    ONE(THING, take_id, 'u', nullptr),
    ONE(THING, move_angle, 'f', nullptr),
    ONE(THING, swing_angle, 'f', nullptr),
    ONE(THING, face_angle, 'f', nullptr),
    ONE(THING, aim_angle, 'f', nullptr),
    ONE(THING, lock_angle, 'f', nullptr),
    ONE(THING, move_dir, 0, &tbl_THING_XY),
    ONE(THING, last_move_dir, 0, &tbl_THING_XY),
    ONE(THING, last_tile_pos, 0, &tbl_THING_XY),
    ONE(THING, arrival_pos, 0, &tbl_THING_XY),
    ONE(THING, offscreen_counter, 'i', nullptr),
    ONE(THING, shudderpuff, 0, &tbl_THING_XY),
    ONE(THING, shudder, 'i', nullptr),
    ONE(THING, taking, 'u', nullptr),
    ONE(THING, weapon_switch, 'u', nullptr),
    ONE(THING, weapon_slot_using, 'u', nullptr),
    ONE(THING, weapon_swap_select, 'u', nullptr),
    ONE(THING, swap_attack, 'u', nullptr),
    ONE(THING, force_throw, 'u', nullptr),
    ONE(THING, weapon_no_hit_human, 'u', nullptr),
    ONE(THING, nearest_enemy_id, 'u', nullptr),
    ONE(THING, nearest_fire_id, 'u', nullptr),
    ONE(THING, nearest_enemy_dist2, 'i', nullptr),
    ONE(THING, nearest_fire_dist2, 'i', nullptr),
    ONE(THING, target_best_dist2, 'i', nullptr),
    ONE(THING, target_best_score, 'f', nullptr),
    ONE(THING, nearest_human_id, 'u', nullptr),
    ONE(THING, nearest_friend_id, 'u', nullptr),
    ONE(THING, nearest_human_dist2, 'i', nullptr),
    ONE(THING, nearest_friend_dist2, 'i', nullptr),
    ONE(THING, nearest_interact_id, 'u', nullptr),
    ONE(THING, nearest_pickup_id, 'u', nullptr),
    ONE(THING, nearest_interact_dist2, 'i', nullptr),
    ONE(THING, threat_level, 'f', nullptr),
    ONE(THING, threat_dist2, 'f', nullptr),
    ONE(THING, threat_count, 'i', nullptr),
    ONE(THING, threat_pos, 0, &tbl_THING_XY),
    ONE(THING, targetpos, 0, &tbl_THING_XY),
    ONE(THING, destpos, 0, &tbl_THING_XY),
    ONE(THING, targetid, 'u', nullptr),
    ONE(THING, carryid, 'u', nullptr),
    ONE(THING, carrierid, 'u', nullptr),
    ONE(THING, throwerid, 'u', nullptr),
    ONE(THING, thrown_carry_id, 'u', nullptr),
    ONE(THING, spare1_, 'u', nullptr),
    ONE(THING, data, 0, &tbl_THING_DATA),
    ONE(THING, anim, 0, &tbl_THING_ANIM),
    ONE(THING, hitpoints, 'i', nullptr),
    ONE(THING, cooldown, 'i', nullptr),
    ONE(THING, cooldown_set, 'i', nullptr),
    ONE(THING, action_cooldown, 'i', nullptr),
    ONE(THING, stun, 'i', nullptr),
    ONE(THING, actioncmd, 'i', nullptr),
    ONE(THING, actioncmd_old, 'i', nullptr),
    ONE(THING, use_done, 'u', nullptr),
    ONE(THING, use_offered, 'u', nullptr),
    ONE(THING, use_chosen, 'u', nullptr),
    ONE(THING, use_press_tick, 'i', nullptr),
    ONE(THING, fatigue, 'i', nullptr),
    ONE(THING, invincible_counter, 'u', nullptr),
    ONE(THING, no_hit, 'u', nullptr),
    ONE(THING, no_do_damage, 'u', nullptr),
    ONE(THING, lob_mode, 'u', nullptr),
    ONE(THING, no_shoot, 'u', nullptr),
    ONE(THING, pause, 'i', nullptr),
    ONE(THING, chatter, 'u', nullptr),
    ONE(THING, use_tile_pos, 0, &tbl_THING_XY),
    ONE(THING, ai, 0, &tbl_THING_AI),
};
// The string only labels the table. The walkers do not read it, and a report begins with the name
// the caller passes.
const FieldTable tbl_THING = {"THING", rows_THING, std::size(rows_THING)};
const FieldRow rows_GAME_RGB[] = {
    ONE(GAME_RGB, r, 'f', nullptr),
    ONE(GAME_RGB, g, 'f', nullptr),
    ONE(GAME_RGB, b, 'f', nullptr),
};
const FieldTable tbl_GAME_RGB = {"GAME_RGB", rows_GAME_RGB, std::size(rows_GAME_RGB)};
// Both choices arrays, in REGION_MISSION and LOCATION, repeat this table for each element. The
// step between elements is the full size of the record, so padding at its end is passed over.
const FieldRow rows_WEIGHTED_ITEM[] = {
    ONE(WEIGHTED_ITEM, id, 'i', nullptr),
    ONE(WEIGHTED_ITEM, count, 'i', nullptr),
    ONE(WEIGHTED_ITEM, weight, 'i', nullptr),
};
const FieldTable tbl_WEIGHTED_ITEM = {"WEIGHTED_ITEM", rows_WEIGHTED_ITEM, std::size(rows_WEIGHTED_ITEM)};
// The walkers do not look at choice_count. Every element of choices is compared and hashed, so
// leftovers past the used ones can make two records differ.
const FieldRow rows_REGION_MISSION[] = {
    ARR(REGION_MISSION, choices, 0, &tbl_WEIGHTED_ITEM),
    ONE(REGION_MISSION, choice_count, 'i', nullptr),
    ONE(REGION_MISSION, locations_max, 'i', nullptr),
};
const FieldTable tbl_REGION_MISSION = {"REGION_MISSION", rows_REGION_MISSION, std::size(rows_REGION_MISSION)};
// sign_text is handled one character at a time and printed as numbers: A against B in the first
// place gives sign_text[0]: 65 vs 66. Characters after the terminating zero are compared too.
const FieldRow rows_LOCATION[] = {
    ONE(LOCATION, seed, 'i', nullptr),
    ONE(LOCATION, entry_door_count, 'i', nullptr),
    ONE(LOCATION, door_index, 'u', nullptr),
    ONE(LOCATION, door_extra, 'u', nullptr),
    ONE(LOCATION, door_x, 'u', nullptr),
    ONE(LOCATION, door_y, 'u', nullptr),
    ONE(LOCATION, entry_roomdef, 'i', nullptr),
    ONE(LOCATION, entry_map, 'i', nullptr),
    ARR(LOCATION, sign_text, 'c', nullptr),
    ONE(LOCATION, sign_shift_x, 'f', nullptr),
    ONE(LOCATION, sign_shift_y, 'f', nullptr),
    ARR(LOCATION, sign_border, 'f', nullptr),
    ARR(LOCATION, sign_bg, 'f', nullptr),
    ARR(LOCATION, sign_fg, 'f', nullptr),
    ONE(LOCATION, sign_glow, 'u', nullptr),
    ONE(LOCATION, sign_flags, 'u', nullptr),
    ONE(LOCATION, definition, 'i', nullptr),
    ARR(LOCATION, choices, 0, &tbl_WEIGHTED_ITEM),
    ONE(LOCATION, pool_count, 'i', nullptr),
    ONE(LOCATION, last_pool, 'i', nullptr),
    ONE(LOCATION, rooms_max, 'u', nullptr),
    ONE(LOCATION, rooms_created, 'u', nullptr),
    ONE(LOCATION, doors_created, 'u', nullptr),
    ONE(LOCATION, auto_doors_off, 'u', nullptr),
    ONE(LOCATION, max_auto_doors, 'i', nullptr),
    ONE(LOCATION, auto_door_escape, 'f', nullptr),
    ONE(LOCATION, allow_inset_doors, 'u', nullptr),
    ONE(LOCATION, allow_double_doors, 'u', nullptr),
    ONE(LOCATION, rooms_plotted, 'i', nullptr),
    ONE(LOCATION, events, 'h', nullptr),
    ONE(LOCATION, wall_theme, 'i', nullptr),
    ONE(LOCATION, door_theme, 'i', nullptr),
    ONE(LOCATION, floor_theme, 'i', nullptr),
};
const FieldTable tbl_LOCATION = {"LOCATION", rows_LOCATION, std::size(rows_LOCATION)};
const FieldRow rows_ROOM_EDGE[] = {
    ONE(ROOM_EDGE, leave, 'i', nullptr),
    ONE(ROOM_EDGE, mapid, 'u', nullptr),
};
const FieldTable tbl_ROOM_EDGE = {"ROOM_EDGE", rows_ROOM_EDGE, std::size(rows_ROOM_EDGE)};
// edge_budget and edges both come from ARR, and the table pointer makes the difference: the first
// stops at edge_budget[1], the second goes on to edges[1].mapid.
const FieldRow rows_ROOM[] = {
    ONE(ROOM, events, 'h', nullptr),
    ONE(ROOM, map, 'u', nullptr),
    ONE(ROOM, locationid, 'u', nullptr),
    ONE(ROOM, template_id, 'u', nullptr),
    ONE(ROOM, arrivals, 'i', nullptr),
    ONE(ROOM, built, 'i', nullptr),
    ONE(ROOM, departures, 'i', nullptr),
    ONE(ROOM, w, 'i', nullptr),
    ONE(ROOM, h, 'i', nullptr),
    ONE(ROOM, door_count, 'i', nullptr),
    ARR(ROOM, edge_budget, 'i', nullptr),
    ARR(ROOM, edges, 0, &tbl_ROOM_EDGE),
    ONE(ROOM, active, 'i', nullptr),
    ONE(ROOM, thing_count, 'i', nullptr),
    ONE(ROOM, alert_x, 'f', nullptr),
    ONE(ROOM, alert_y, 'f', nullptr),
    ONE(ROOM, alert_flag, 'u', nullptr),
    ONE(ROOM, alert_strength, 'f', nullptr),
    ONE(ROOM, view_x, 'f', nullptr),
    ONE(ROOM, view_y, 'f', nullptr),
};
const FieldTable tbl_ROOM = {"ROOM", rows_ROOM, std::size(rows_ROOM)};
// All locations come before the rooms, so when both hold a difference only the location is
// reported. Both arrays are walked in full, whatever location_count says.
const FieldRow rows_GAME_MISSION[] = {
    ONE(GAME_MISSION, zombie_aggro, 'i', nullptr),
    ONE(GAME_MISSION, zombie_basespawn, 'i', nullptr),
    ONE(GAME_MISSION, zombie_nightspawn, 'i', nullptr),
    ONE(GAME_MISSION, zombie_alertscale, 'f', nullptr),
    ONE(GAME_MISSION, zombie_activity_time, 'i', nullptr),
    ONE(GAME_MISSION, location_count, 'i', nullptr),
    ONE(GAME_MISSION, no_time, 'i', nullptr),
    ARR(GAME_MISSION, edge_spawn, 'i', nullptr),
    ONE(GAME_MISSION, wind_force, 'f', nullptr),
    ONE(GAME_MISSION, region_pick, 0, &tbl_REGION_MISSION),
    ARR(GAME_MISSION, locations, 0, &tbl_LOCATION),
    ARR(GAME_MISSION, rooms, 0, &tbl_ROOM),
};
const FieldTable tbl_GAME_MISSION = {"GAME_MISSION", rows_GAME_MISSION, std::size(rows_GAME_MISSION)};
// pad_ is a declared member with a row, so its bytes must be set alike in both records for them to
// match. Padding inserted by the compiler has no row and is ignored.
const FieldRow rows_CHARACTER_MOD[] = {
    ARR(CHARACTER_MOD, desc, 'c', nullptr),
    ONE(CHARACTER_MOD, icon, 'i', nullptr),
    ARR(CHARACTER_MOD, tags, 'c', nullptr),
    ARR(CHARACTER_MOD, stats, 'i', nullptr),
    ARR(CHARACTER_MOD, pad_, 'u', nullptr),
    ONE(CHARACTER_MOD, handler, 'h', nullptr),
    ONE(CHARACTER_MOD, animate, 'h', nullptr),
    ONE(CHARACTER_MOD, command, 'h', nullptr),
    ONE(CHARACTER_MOD, main_events, 'h', nullptr),
};
const FieldTable tbl_CHARACTER_MOD = {"CHARACTER_MOD", rows_CHARACTER_MOD, std::size(rows_CHARACTER_MOD)};
const FieldRow rows_MISSION_TIMER[] = {
    ONE(MISSION_TIMER, initial, 'i', nullptr),
    ONE(MISSION_TIMER, remaining, 'i', nullptr),
    ONE(MISSION_TIMER, hint, 'i', nullptr),
    ONE(MISSION_TIMER, handler, 'h', nullptr),
};
const FieldTable tbl_MISSION_TIMER = {"MISSION_TIMER", rows_MISSION_TIMER, std::size(rows_MISSION_TIMER)};
const FieldRow rows_GAME_TRUNK_WEAPON[] = {
    ONE(GAME_TRUNK_WEAPON, weapon, 'i', nullptr),
    ONE(GAME_TRUNK_WEAPON, count, 'i', nullptr),
};
const FieldTable tbl_GAME_TRUNK_WEAPON = {"GAME_TRUNK_WEAPON", rows_GAME_TRUNK_WEAPON, std::size(rows_GAME_TRUNK_WEAPON)};
// Floats are compared by their bytes, with no tolerance: 0.0 and -0.0 are a difference, while two
// NaNs with the same bits are equal.
const FieldRow rows_CHARACTER_VOICE[] = {
    ONE(CHARACTER_VOICE, ex, 'i', nullptr),
    ONE(CHARACTER_VOICE, q, 'f', nullptr),
    ONE(CHARACTER_VOICE, k, 'f', nullptr),
    ONE(CHARACTER_VOICE, pitch, 'f', nullptr),
    ONE(CHARACTER_VOICE, duty, 'f', nullptr),
    ONE(CHARACTER_VOICE, flo, 'f', nullptr),
    ONE(CHARACTER_VOICE, fhi, 'f', nullptr),
    ONE(CHARACTER_VOICE, vol, 'f', nullptr),
};
const FieldTable tbl_CHARACTER_VOICE = {"CHARACTER_VOICE", rows_CHARACTER_VOICE, std::size(rows_CHARACTER_VOICE)};
// The names and kinds match THING_RGBA, but offsets and sizes are taken from the type named in
// each row, so this type needs its own table.
const FieldRow rows_CHARACTER_RGBA[] = {
    ONE(CHARACTER_RGBA, r, 'f', nullptr),
    ONE(CHARACTER_RGBA, g, 'f', nullptr),
    ONE(CHARACTER_RGBA, b, 'f', nullptr),
    ONE(CHARACTER_RGBA, a, 'f', nullptr),
};
const FieldTable tbl_CHARACTER_RGBA = {"CHARACTER_RGBA", rows_CHARACTER_RGBA, std::size(rows_CHARACTER_RGBA)};
const FieldRow rows_CHARACTER_XY[] = {
    ONE(CHARACTER_XY, x, 'f', nullptr),
    ONE(CHARACTER_XY, y, 'f', nullptr),
};
const FieldTable tbl_CHARACTER_XY = {"CHARACTER_XY", rows_CHARACTER_XY, std::size(rows_CHARACTER_XY)};
const FieldRow rows_CHARACTER_AI[] = {
    ONE(CHARACTER_AI, pickup_gun_max, 'u', nullptr),
    ONE(CHARACTER_AI, pickup_melee_max, 'u', nullptr),
    ONE(CHARACTER_AI, attack_level, 'u', nullptr),
    ONE(CHARACTER_AI, attack_mode, 'u', nullptr),
    ONE(CHARACTER_AI, prefer_weapon_slot, 'u', nullptr),
    ONE(CHARACTER_AI, react_min, 'i', nullptr),
    ONE(CHARACTER_AI, react_max, 'i', nullptr),
    ONE(CHARACTER_AI, assess_min, 'i', nullptr),
    ONE(CHARACTER_AI, assess_max, 'i', nullptr),
    ONE(CHARACTER_AI, timing_min, 'i', nullptr),
    ONE(CHARACTER_AI, timing_max, 'i', nullptr),
    ONE(CHARACTER_AI, rush_chance, 'f', nullptr),
    ONE(CHARACTER_AI, attack_chance, 'f', nullptr),
    ONE(CHARACTER_AI, wander_chance, 'f', nullptr),
    ONE(CHARACTER_AI, loot_chance, 'f', nullptr),
    ONE(CHARACTER_AI, loot_dist, 'f', nullptr),
    ONE(CHARACTER_AI, follow_leash, 'f', nullptr),
    ONE(CHARACTER_AI, ranged_leash, 'f', nullptr),
    ONE(CHARACTER_AI, safety_leash, 'f', nullptr),
    ONE(CHARACTER_AI, safety_threshold, 'f', nullptr),
    ONE(CHARACTER_AI, flock_dist, 'f', nullptr),
    ONE(CHARACTER_AI, flee_dist, 'f', nullptr),
    ONE(CHARACTER_AI, attack_dist, 'f', nullptr),
    ONE(CHARACTER_AI, shoot_dist, 'f', nullptr),
    ONE(CHARACTER_AI, shoot_obstacle_scan_step_size, 'f', nullptr),
    ONE(CHARACTER_AI, shoot_obstacle_mass_min, 'f', nullptr),
    ONE(CHARACTER_AI, threat_radius, 'f', nullptr),
    ONE(CHARACTER_AI, threat_count_base, 'f', nullptr),
    ONE(CHARACTER_AI, threat_dist_base, 'f', nullptr),
    ONE(CHARACTER_AI, threat_threshold, 'f', nullptr),
    ONE(CHARACTER_AI, threat_respond_chance, 'f', nullptr),
    ONE(CHARACTER_AI, threat_relax_chance, 'f', nullptr),
};
const FieldTable tbl_CHARACTER_AI = {"CHARACTER_AI", rows_CHARACTER_AI, std::size(rows_CHARACTER_AI)};
// Dotted names such as tint.skin reach into an outer member that has no row of its own. offsetof
// accepts the nested path and the macro turns the same text into the name, so a report shows
// tint.skin.r just as if tint had a table.
const FieldRow rows_CHARACTER[] = {
    ONE(CHARACTER, id, 'i', nullptr),
    ONE(CHARACTER, cur_thingid, 'i', nullptr),
    ONE(CHARACTER, seed, 'i', nullptr),
    ONE(CHARACTER, spare0, 'u', nullptr),
    ONE(CHARACTER, events_off, 'i', nullptr),
    ONE(CHARACTER, spare1, 'u', nullptr),
    ONE(CHARACTER, team_status, 'u', nullptr),
    ONE(CHARACTER, location, 'u', nullptr),
    ONE(CHARACTER, party, 'i', nullptr),
    ONE(CHARACTER, temp, 'i', nullptr),
    ARR(CHARACTER, name, 'c', nullptr),
    ARR(CHARACTER, perk, 'c', nullptr),
    ARR(CHARACTER, trait, 'c', nullptr),
    ONE(CHARACTER, female, 'i', nullptr),
    ONE(CHARACTER, pet, 'i', nullptr),
    ONE(CHARACTER, voice, 0, &tbl_CHARACTER_VOICE),
    ONE(CHARACTER, bodytype, 'i', nullptr),
    ONE(CHARACTER, headtype, 'i', nullptr),
    ONE(CHARACTER, torsotype, 'i', nullptr),
    ONE(CHARACTER, legstype, 'i', nullptr),
    ONE(CHARACTER, facetype, 'i', nullptr),
    ONE(CHARACTER, hairtype, 'i', nullptr),
    ONE(CHARACTER, hattype, 'i', nullptr),
    ONE(CHARACTER, glassestype, 'i', nullptr),
    ONE(CHARACTER, skeleton_spriteid, 'i', nullptr),
    ONE(CHARACTER, specialmode, 'i', nullptr),
    ONE(CHARACTER, specialtype, 'u', nullptr),
    ONE(CHARACTER, specialhead, 'u', nullptr),
    ONE(CHARACTER, specialbody, 'u', nullptr),
    ONE(CHARACTER, skincolour, 'i', nullptr),
    ONE(CHARACTER, haircolour, 'i', nullptr),
    ONE(CHARACTER, tint.skin, 0, &tbl_CHARACTER_RGBA),
    ONE(CHARACTER, tint.hair, 0, &tbl_CHARACTER_RGBA),
    ONE(CHARACTER, tint.body, 0, &tbl_CHARACTER_RGBA),
    ONE(CHARACTER, scale.head, 0, &tbl_CHARACTER_XY),
    ONE(CHARACTER, scale.body, 0, &tbl_CHARACTER_XY),
    ONE(CHARACTER, headoff, 0, &tbl_CHARACTER_XY),
    ONE(CHARACTER, footoff, 0, &tbl_CHARACTER_XY),
    ONE(CHARACTER, bounceval, 'f', nullptr),
    ONE(CHARACTER, floatheight, 'f', nullptr),
    ONE(CHARACTER, floatval, 'f', nullptr),
    ONE(CHARACTER, floattoggle, 'i', nullptr),
    ONE(CHARACTER, breathescale, 'f', nullptr),
    ONE(CHARACTER, health, 'i', nullptr),
    ARR(CHARACTER, job, 'c', nullptr),
    ARR(CHARACTER, spare2, 'u', nullptr),
    ARR(CHARACTER, known, 'u', nullptr),
    ARR(CHARACTER, stats, 'i', nullptr),
    ARR(CHARACTER, stat_mods, 'i', nullptr),
    ARR(CHARACTER, bonus, 'i', nullptr),
    ONE(CHARACTER, speed_bonus, 'f', nullptr),
    ONE(CHARACTER, mod_flags, 'i', nullptr),
    ONE(CHARACTER, mod_flags2, 'i', nullptr),
    ONE(CHARACTER, use_info, 'i', nullptr),
    ONE(CHARACTER, use_filter, 'i', nullptr),
    ONE(CHARACTER, ai, 0, &tbl_CHARACTER_AI),
    ONE(CHARACTER, user.ival, 'i', nullptr),
    ONE(CHARACTER, user.special_counter, 'i', nullptr),
    ONE(CHARACTER, user.fval, 'f', nullptr),
    ARR(CHARACTER, loot, 'i', nullptr),
    ONE(CHARACTER, weapon_default, 'i', nullptr),
    ONE(CHARACTER, carrying.slot_count, 'u', nullptr),
    ONE(CHARACTER, stackeda, 'i', nullptr),
    ONE(CHARACTER, weapona, 'i', nullptr),
    ONE(CHARACTER, weapon_nodropa, 'i', nullptr),
    ONE(CHARACTER, stackedb, 'i', nullptr),
    ONE(CHARACTER, weaponb, 'i', nullptr),
    ONE(CHARACTER, weapon_nodropb, 'i', nullptr),
    ONE(CHARACTER, stackedc, 'i', nullptr),
    ONE(CHARACTER, weaponc, 'i', nullptr),
    ONE(CHARACTER, weapon_nodropc, 'i', nullptr),
    ONE(CHARACTER, main_events, 'h', nullptr),
    ARR(CHARACTER, spare3, 'u', nullptr),
};
const FieldTable tbl_CHARACTER = {"CHARACTER", rows_CHARACTER, std::size(rows_CHARACTER)};
const FieldRow rows_GAME_VEHICLE_MOTOR[] = {
    ONE(GAME_VEHICLE_MOTOR, freq1, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, freq2, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, filt_low, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, filt_high, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, duty1, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, duty2, 'f', nullptr),
    ONE(GAME_VEHICLE_MOTOR, q, 'f', nullptr),
};
const FieldTable tbl_GAME_VEHICLE_MOTOR = {"GAME_VEHICLE_MOTOR", rows_GAME_VEHICLE_MOTOR, std::size(rows_GAME_VEHICLE_MOTOR)};
const FieldRow rows_GAME_VEHICLE[] = {
    ONE(GAME_VEHICLE, which, 'i', nullptr),
    ONE(GAME_VEHICLE, variant, 'i', nullptr),
    ONE(GAME_VEHICLE, speed_display, 'f', nullptr),
    ONE(GAME_VEHICLE, engine_display, 'f', nullptr),
    ONE(GAME_VEHICLE, chassis_display, 'f', nullptr),
    ONE(GAME_VEHICLE, armour_display, 'f', nullptr),
    ONE(GAME_VEHICLE, max_gas, 'f', nullptr),
    ONE(GAME_VEHICLE, motor, 0, &tbl_GAME_VEHICLE_MOTOR),
};
const FieldTable tbl_GAME_VEHICLE = {"GAME_VEHICLE", rows_GAME_VEHICLE, std::size(rows_GAME_VEHICLE)};
// The elements of players are compared as stored, and nothing they may refer to is followed. The
// arrays of records, such as mods and characters, are walked element by element, unused ones
// included.
const FieldRow rows_GAME[] = {
    ONE(GAME, gameseed, 'u', nullptr),
    ONE(GAME, water, 0, &tbl_GAME_RGB),
    ONE(GAME, curmapview, 'i', nullptr),
    ONE(GAME, flash_countdown, 'i', nullptr),
    ONE(GAME, killed_countdown, 'i', nullptr),
    ONE(GAME, game_over_countdown, 'i', nullptr),
    ONE(GAME, less_blurbage, 'i', nullptr),
    ONE(GAME, road_theme, 'i', nullptr),
    ONE(GAME, weather, 'f', nullptr),
    ONE(GAME, road_lighting, 'i', nullptr),
    ONE(GAME, travel_days, 'i', nullptr),
    ONE(GAME, base_lighting, 'f', nullptr),
    ONE(GAME, gloom_lighting, 'f', nullptr),
    ONE(GAME, near_bright, 'f', nullptr),
    ONE(GAME, lighting, 'i', nullptr),
    ONE(GAME, light_mode, 'i', nullptr),
    ONE(GAME, clr_near_tile, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_tile, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_near_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_near_old, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_old, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_near_set, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_set, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_near_old_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_old_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_near_set_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_far_set_thing, 0, &tbl_GAME_RGB),
    ONE(GAME, clr_ticks, 'i', nullptr),
    ONE(GAME, clr_start_ticks, 'i', nullptr),
    ONE(GAME, orders_combat, 'i', nullptr),
    ONE(GAME, orders_tactic, 'i', nullptr),
    ONE(GAME, pending_door_links, 'u', nullptr),
    ONE(GAME, mission, 0, &tbl_GAME_MISSION),
    ONE(GAME, map_count, 'i', nullptr),
    ARR(GAME, mods, 0, &tbl_CHARACTER_MOD),
    ONE(GAME, mode, 'i', nullptr),
    ARR(GAME, players, 'p', nullptr),
    ONE(GAME, temps_used, 'i', nullptr),
    ONE(GAME, clock, 'i', nullptr),
    ONE(GAME, globalecho, 'i', nullptr),
    ONE(GAME, globalecho_delay, 'f', nullptr),
    ONE(GAME, globalecho_decay, 'f', nullptr),
    ARR(GAME, mission_loot, 'i', nullptr),
    ONE(GAME, mission_kills, 'i', nullptr),
    ARR(GAME, timers, 0, &tbl_MISSION_TIMER),
    ONE(GAME, leader_charid, 'i', nullptr),
    ONE(GAME, leader_playerid, 'i', nullptr),
    ARR(GAME, buddy_charid, 'i', nullptr),
    ARR(GAME, team_charid, 'i', nullptr),
    ARR(GAME, trunk_loot, 'i', nullptr),
    ARR(GAME, trunk, 0, &tbl_GAME_TRUNK_WEAPON),
    ARR(GAME, characters, 0, &tbl_CHARACTER),
    ONE(GAME, vehicle, 0, &tbl_GAME_VEHICLE),
    ONE(GAME, menu_selected_charid, 'i', nullptr),
    ONE(GAME, locediting, 'i', nullptr),
};
const FieldTable tbl_GAME = {"GAME", rows_GAME, std::size(rows_GAME)};

#undef ONE
#undef ARR

// Gives the text of one leaf for a report, with p at its first byte. Only rows without a table
// come here. Values are copied out or built from bytes, since p is a plain byte pointer that need
// not be aligned for the field's type.
std::string value_text(const FieldRow &r, const unsigned char *p) {
    char buf[64];
    // An 'f' of any other size falls to the last branch and prints as a signed whole number.
    if (r.kind == 'f' && r.size == 4) {
        float f;
        std::memcpy(&f, p, 4);
        // Nine significant digits tell any two different finite 32-bit floats apart, so a
        // difference in the last bit does not print as two equal numbers.
        std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    } else if (r.kind == 'p') {
        // Eight bytes are copied whatever r.size says, so 'p' belongs only on fields at least that
        // wide.
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        std::snprintf(buf, sizeof buf, "slot %" PRIu64, v);
    } else if (r.kind == 'h') {
        // Four bytes are read, again without a look at r.size; the comparison itself covers the
        // whole field.
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        std::snprintf(buf, sizeof buf, "word %u", v);
    } else {
        int64_t v = 0;
        uint64_t u = 0;
        // The lowest byte comes first, as on a little-endian machine: bytes 2c 01 give 44 + 1 *
        // 256 = 300. The bound of 8 keeps the shift below 64, so a longer field shows only its
        // first eight bytes.
        for (size_t i = 0; i < r.size && i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
        if (r.kind == 'u') {
            std::snprintf(buf, sizeof buf, "%" PRIu64, u);
        } else {
            // The field's own width decides which bit is the sign: bit 7 for one byte, 15 for two,
            // 31 for four. Kind 'c' comes this way too.
            const int bits = static_cast<int>(r.size * 8);
            // Sign extension: for one byte 0xfe, u is 254 and 254 >> 7 is 1, so every bit from 8
            // up is filled and the result is -2. The test on bits comes first because shifting a
            // 64-bit value by 64 is undefined, and at that width there is nothing to fill.
            v = bits < 64 && (u >> (bits - 1)) ? static_cast<int64_t>(u | (~0ull << bits)) : static_cast<int64_t>(u);
            std::snprintf(buf, sizeof buf, "%" PRId64, v);
        }
    }
    // buf is copied into a std::string before the array goes away. The longest text, slot and a
    // 20-digit number, fits well within 64 bytes.
    return buf;
}

// Walks two records of the same layout side by side, depth first in row order, up to the first
// leaf whose bytes differ. True means out holds its path and both values; on false out is
// untouched. a and b point to the start of the record that t describes and path is its name, so a
// nested record is handled as if it stood alone.
bool first_difference(const FieldTable &t, const std::string &path, const unsigned char *a, const unsigned char *b,
                      std::string *out) {
    for (size_t i = 0; i < t.count; ++i) {
        const FieldRow &r = t.rows[i];
        for (size_t k = 0; k < r.count; ++k) {
            // With an offset of 100 and a size of 12, element 2 starts at 100 + 2 * 12 = 124. A
            // single member has a count of 1 and stays at its offset.
            const size_t off = r.off + k * r.size;
            // Each element starts from a fresh copy of path, or the names of earlier ones would
            // pile up.
            std::string name = path;
            name.append(".").append(r.name);
            // An array of one element gets no index and reads like a plain member.
            if (r.count > 1) name.append("[").append(std::to_string(k)).append("]");
            // A nested record must not be compared as one block: the padding inside it could
            // differ while each of its fields is equal.
            if (r.sub) {
                // Both pointers move by the same amount and so stay on the same member. Passing
                // true straight up ends the search at every level and keeps the text in out.
                if (first_difference(*r.sub, name, a + off, b + off, out)) return true;
            } else if (std::memcmp(a + off, b + off, r.size) != 0) {
                // The value from a comes first: GAME.trunk[2].count: 3 vs 5, if the caller named
                // the record GAME.
                out->assign(name).append(": ").append(value_text(r, a + off)).append(" vs ").append(value_text(r, b + off));
                return true;
            }
        }
    }
    return false;
}

// Flattens a table into leaves, appended to out in the order first_difference visits them. base is
// where the record described by t starts within the outermost one, so each span holds an offset
// from the start of the whole record, however deep the field lies.
void spans(const FieldTable &t, size_t base, std::vector<FieldSpan> *out) {
    for (size_t i = 0; i < t.count; ++i) {
        const FieldRow &r = t.rows[i];
        for (size_t k = 0; k < r.count; ++k) {
            // For a nested record at 200 whose array begins at 16 with 8-byte elements, element 3
            // gets 200 + 16 + 24 = 240.
            const size_t off = base + r.off + k * r.size;
            // A nested row adds no span of its own, or its bytes would be hashed twice, padding
            // included.
            if (r.sub) spans(*r.sub, off, out);
            else out->push_back(FieldSpan{off, r.size, r.kind});
        }
    }
}

}  // namespace

// Copies of two tables from the unnamed namespace. They share the row arrays, which last for the
// whole run. record_hash tells tables apart by address, so a copy counts there as a different
// table from its source.
const FieldTable record_fields_THING = tbl_THING, record_fields_GAME = tbl_GAME;

// Returns empty text when no listed field differs, else the first difference with what at the
// front of its path. a and b must point to whole records of the type that t describes, and what
// must not be null, since a std::string is made from it.
std::string record_first_difference(const FieldTable &t, const char *what, const void *a, const void *b) {
    std::string out;
    // The bool can be dropped: a difference writes text to out, and without one it stays empty.
    first_difference(t, what, static_cast<const unsigned char *>(a), static_cast<const unsigned char *>(b), &out);
    return out;
}

// Starting from base 0 makes the offsets count from the record's first byte, so a user of the
// spans needs to know nothing of the nesting.
std::vector<FieldSpan> record_spans(const FieldTable &t) {
    std::vector<FieldSpan> out;
    spans(t, 0, &out);
    return out;
}

// One FNV-1a step for each byte: xor, then multiply by the 64-bit prime, wrapping as unsigned
// arithmetic does. h goes in and comes out so that calls can be chained: two blocks hashed in turn
// give the same as the two joined. With n at 0, h returns unchanged, and an h of 0 stays 0 through
// zero bytes.
uint64_t bytes_hash(uint64_t h, const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    // b[i] is unsigned, so 0xff touches only the low eight bits in the xor; a negative signed char
    // would be widened with ones and flip the upper bits too.
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    return h;
}

// Hashes the listed fields of one record onto h, in table order. Records that
// record_first_difference finds equal get the same hash from the same h, whatever their padding
// holds. Bytes are taken as they lie in memory, so the result depends on the machine's byte order.
uint64_t record_hash(uint64_t h, const FieldTable &t, const void *record) {
    // Keeps the flattened spans for the rest of the run, so each table is walked only once. The
    // key is the table's address, not its content: a table passed here must stay alive and
    // unchanged, or another at the same address would be hashed with its spans. No lock guards the
    // map, so calls must not overlap between threads.
    static std::map<const FieldTable *, std::vector<FieldSpan>> spans_of;
    auto at = spans_of.find(&t);
    if (at == spans_of.end()) at = spans_of.emplace(&t, record_spans(t)).first;
    const auto *base = static_cast<const unsigned char *>(record);
    // Each span continues from the last result, so the order of the rows matters as well as the
    // bytes.
    for (const FieldSpan &f : at->second) h = bytes_hash(h, base + f.off, f.size);
    return h;
}
