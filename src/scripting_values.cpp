// The general value words after the vocabulary registrars, in the order
// scripts rely on: later definitions hide earlier ones.
#include "src/game_tick.h"
#include "src/scripting_values.h"

#include <iterator>

#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/mapgen.h"
#include "src/scripting_general.h"
#include "src/ai_common.h"
#include "src/settings.h"
#include "src/thing.h"
#include "src/zombies.h"

namespace {

using namespace scriptv;

// --- store rules of single words

void set_saveslot(fs_system *sys) {
    // The narrowing comes before the cap, so the slot is judged on the low eight bits of the
    // script's number: 1 stays 1, 256 wraps to 0, and -1 becomes 255.
    const auto v = static_cast<uint8_t>(fs_pop_int(sys));
    // Anything above 2 lands on 2, so this word only ever stores 0, 1 or 2; the -1 that became 255
    // ends up as slot 2.
    session.save_slot = static_cast<int8_t>(v > 2 ? 2 : v);
}
// The field is signed, but it is read back as an unsigned byte, so a -1 put there by other code
// reaches scripts as 255 and not as a negative number.
void get_saveslot(fs_system *sys) { fs_push_int(sys, static_cast<uint8_t>(session.save_slot)); }
// The script's sense is the reverse of the stored flag: 0 sets effects_off to 1, and any other
// number, negative ones included, clears it to 0.
void set_effects(fs_system *sys) { session.effects_off = fs_pop_int(sys) == 0 ? 1 : 0; }

// The clock counts seconds and runs on past midnight, so the modulo drops whole days: 90000 / 3600
// is 25, which reads as hour 1.
void get_hour(fs_system *sys) { fs_push_int(sys, game.clock / 3600 % 24); }
// Whole minutes modulo 60, to go with the hour word: a clock of 5400 gives 90 minutes, read as 30,
// while hour gives 1.
void get_minute(fs_system *sys) { fs_push_int(sys, game.clock / 60 % 60); }
void get_total_loot(fs_system *sys) {
    // Added up in 64 bits so that several large entries cannot overflow a signed int on the way.
    int64_t sum = 0;
    for (int32_t n : game.mission_loot) sum += n;
    // Script integers are 32 bits wide, so just the low 32 bits of the sum are pushed.
    fs_push_int(sys, static_cast<int32_t>(sum));
}
// Takes nothing from the stack. Running the word again while the countdown is in progress puts it
// back to 300.
void word_game_over(fs_system *) { game.game_over_countdown = 300; }
// light_mode is written through the integer setter but read as a float, so a script must take the
// result from the float stack. Swapping in the plain integer getter would break scripts that
// expect it there.
void get_light_mode(fs_system *sys) { fs_push_float(sys, static_cast<double>(game.light_mode)); }

// Scripts give this in units sixty times larger than the stored count, and as a float so that
// fractions work: 2.5 is stored as 150. Keep the factor equal to the divisor in get_pickletime.
void set_pickletime(fs_system *sys) { zombie_set_activity_time(sat_i32(fs_pop_float(sys) * 60.0)); }
// Divides as a double, since integer division would lose the fraction: a stored 150 reads back as
// 2.5.
void get_pickletime(fs_system *sys) { fs_push_float(sys, static_cast<double>(zombie_activity_time()) / 60.0); }
void set_edge_spawn(fs_system *sys) {
    // ( n edge -- ): the edge is on top. The mask keeps the index within 0 to 3 for any input, so
    // 5 means edge 1 and -1 means edge 3. The pop needs its own statement: within a single
    // assignment C++17 evaluates the right side first, which would take the edge as the value.
    const int32_t edge = fs_pop_int(sys) & 3;
    game.mission.edge_spawn[edge] = fs_pop_int(sys);
}
// ( edge -- n ): wraps the edge with the same mask as the setter, so both reach the same entry for
// any number.
void get_edge_spawn(fs_system *sys) { fs_push_int(sys, game.mission.edge_spawn[fs_pop_int(sys) & 3]); }

void set_vehicle_which(fs_system *sys) {
    // The range of choices comes from the distance between two ids, taken in steps of six, so it
    // follows the id layout without an edit here.
    const int32_t span = car_wrecks_base_id - cars_base_id;
    // The upper bound is inclusive: a span of 30 gives 5. A short or negative span gives 0, which
    // keeps the bound from dropping below the lower one; std::clamp is undefined in that case.
    const int32_t hi = span < 6 ? 0 : span / 6;
    game.vehicle.which = std::clamp(fs_pop_int(sys), 0, hi);
    // Called after the store so that the new choice is already in place, and on every write, even
    // one that leaves the number unchanged.
    game_vehicle_setup_default_motor();
}
void set_max_gas(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    // Zero and negative numbers become 1, so a script cannot make the capacity zero or less
    // through this word.
    game.vehicle.max_gas = static_cast<float>(n <= 0 ? 1 : n);
}
// The field is a float, so large numbers may have been rounded: 2147483647 is held as 2147483648,
// one past the int32 range. A plain cast of that would be undefined, hence sat_i32.
void get_max_gas(fs_system *sys) { fs_push_int(sys, sat_i32(game.vehicle.max_gas)); }

void get_camera_pos(fs_system *sys) {
    // Pushed x first, so y ends up on top of the float stack and a script takes y off before x.
    fs_push_float(sys, camera.x);
    fs_push_float(sys, camera.y);
}

void set_timer_dur(fs_system *sys) {
    // The number is popped before the timer is looked at, so the stack effect is the same with or
    // without a current timer; without one the number is dropped.
    const int32_t n = fs_pop_int(sys);
    if (MISSION_TIMER *t = cur_timer_) t->initial = n;
}
void get_timer_dur(fs_system *sys) {
    const MISSION_TIMER *t = cur_timer_;
    // With no current timer this pushes 0, so the word always leaves one result. A script cannot
    // tell that from a timer whose initial value is 0.
    fs_push_int(sys, t ? t->initial : 0);
}
void set_timer_hint(fs_system *sys) {
    // Popped ahead of the null check, as in set_timer_dur, to keep the stack level when there is
    // no timer.
    const int32_t n = fs_pop_int(sys);
    if (MISSION_TIMER *t = cur_timer_) t->hint = n;
}
void get_timer_hint(fs_system *sys) {
    const MISSION_TIMER *t = cur_timer_;
    // Pushes 0 when there is no current timer, the same answer as a hint of 0.
    fs_push_int(sys, t ? t->hint : 0);
}

void set_locseed(fs_system *sys) {
    // Taken off the stack even when there is no location here, in which case the seed is
    // discarded.
    const int32_t n = fs_pop_int(sys);
    if (LOCATION *l = mapgen_location_here()) l->seed = n;
}
void get_locseed(fs_system *sys) {
    const LOCATION *l = mapgen_location_here();
    // Without a location the result is 0, so 0 does not prove that a location exists.
    fs_push_int(sys, l ? l->seed : 0);
}
// ( n edge map -- ): the edge's low two bits, as room_edge_map! takes them.
void set_room_edge_leave(fs_system *sys) {
    // Arguments come off in reverse of the order a script writes them: map, then edge, then n. All
    // three are popped before the room lookup, so an unknown map still leaves the stack level.
    const int32_t map = fs_pop_int(sys);
    const int32_t edge = fs_pop_int(sys) & 3;
    const int32_t n = fs_pop_int(sys);
    // Kept as a signed byte, so values from -128 to 127 survive and others wrap to their low eight
    // bits: 300 is stored as 44.
    if (ROOM *r = mapgen_room(map)) r->edges[edge].leave = static_cast<int8_t>(n);
}
void get_room_edge_leave(fs_system *sys) {
    // ( edge map -- n ): the map is on top, as for the setter, but with no value beneath the pair.
    const int32_t map = fs_pop_int(sys);
    const int32_t edge = fs_pop_int(sys) & 3;
    const ROOM *r = mapgen_room(map);
    // A map without a room gives 0, just like an edge whose leave value is 0.
    fs_push_int(sys, r ? r->edges[edge].leave : 0);
}
void get_room_edge_map(fs_system *sys) {
    const int32_t map = fs_pop_int(sys);
    const int32_t edge = fs_pop_int(sys) & 3;
    // Same arguments and edge wrapping as get_room_edge_leave, but it reads the edge's mapid; 0
    // also stands for a map that has no room.
    const ROOM *r = mapgen_room(map);
    fs_push_int(sys, r ? r->edges[edge].mapid : 0);
}

// Gives the tint rows below one shared definition, so their handling can be changed here without
// touching the other float words.
#define TINT(name, field) SCRIPTV_FLOAT(name, field)

}  // namespace

// Row order matters, because a later row hides an earlier one of the same name; gamemode_start has
// a plain reader after its macro row for that reason, so do not sort or merge rows. In the
// handwritten rows a trailing ! marks a writer and a bare name mostly a reader, but ticksim writes
// and game-over acts. SCRIPTV_PAIR takes the setter before the getter. The extra parentheses
// around the road_theme setter stop the preprocessor from splitting its template arguments at the
// commas; that setter limits the value to 0 to 4.
const fs_func_row script_value_words[] = {
    // game start, screens and console
    {"saveslot", get_saveslot, 0},
    {"saveslot!", set_saveslot, 0},
    SCRIPTV_INT("solo_start", session.solo_start),
    SCRIPTV_INT("gamemode_start", session.gamemode_start),
    {"gamemode_start", get_int<SCRIPTV_AT(session.gamemode_start)>, 0},
    SCRIPTV_INT("premission_check", session.premission_check),
    SCRIPTV_INT("touch_controls", session.touch_controls),
    SCRIPTV_INT("quit_button_mode", session.quit_button_mode),
    SCRIPTV_INT("console", session.console),
    SCRIPTV_INT("console_clr_mode", session.console_clr_mode),
    SCRIPTV_FLOAT("console_clr_r", session.console_clr_r),
    SCRIPTV_FLOAT("console_clr_g", session.console_clr_g),
    SCRIPTV_FLOAT("console_clr_b", session.console_clr_b),
    SCRIPTV_FLOAT("bg_r", session.bg[0]),
    SCRIPTV_FLOAT("bg_g", session.bg[1]),
    SCRIPTV_FLOAT("bg_b", session.bg[2]),
    SCRIPTV_FLOAT("bg_a", session.bg[3]),
    SCRIPTV_FLOAT("bg_hi_r", session.bg_hi[0]),
    SCRIPTV_FLOAT("bg_hi_g", session.bg_hi[1]),
    SCRIPTV_FLOAT("bg_hi_b", session.bg_hi[2]),
    SCRIPTV_FLOAT("bg_hi_a", session.bg_hi[3]),
    SCRIPTV_FLOAT("fade_clr_r", session.fade_clr_r),
    SCRIPTV_FLOAT("fade_clr_g", session.fade_clr_g),
    SCRIPTV_FLOAT("fade_clr_b", session.fade_clr_b),
    SCRIPTV_INT_F("fade_to", session.fade_to),
    SCRIPTV_INT_F("fade_count", session.fade_count),
    SCRIPTV_INT_F("wipe", session.wipe),
    SCRIPTV_INT("blurb_speed", session.blurb_speed),
    SCRIPTV_INT("global_delay", session.global_delay),
    {"hud-off!", set_int<SCRIPTV_AT(session.hud_off)>, 0},
    {"effects!", set_effects, 0},
    SCRIPTV_FLOAT("grapple_strength", session.grapple_strength),
    SCRIPTV_INT("killed_countdown", session.killed_countdown),
    {"ticksim", set_int<SCRIPTV_AT(session.ticksim)>, 0},
    // character and zombie looks
    SCRIPTV_INT("male_hattables", session.male_hattables),
    SCRIPTV_INT("female_hattables", session.female_hattables),
    SCRIPTV_INT("unlock_extra_hats", session.unlock_extra_hats),
    SCRIPTV_INT("unlock_extra_bodies", session.unlock_extra_bodies),
    SCRIPTV_INT("unlock_extra_heads", session.unlock_extra_heads),
    SCRIPTV_INT("unlock_extra_hair", session.unlock_extra_hair),
    SCRIPTV_INT("unlock_extra_glasses", session.unlock_extra_glasses),
    SCRIPTV_INT("unlock_extra_beards", session.unlock_extra_beards),
    SCRIPTV_INT("skin_roll_max", session.skin_roll_max),
    SCRIPTV_INT("zombie_head_count", zombie_head_count),
    SCRIPTV_INT("zombie_body_count", zombie_body_count),
    SCRIPTV_INT("zombie_min_heads", session.zombie_min_heads),
    SCRIPTV_INT("zombie_max_heads", session.zombie_max_heads),
    SCRIPTV_INT("zombie_min_bodies", session.zombie_min_bodies),
    SCRIPTV_INT("zombie_max_bodies", session.zombie_max_bodies),
    // default event words
    SCRIPTV_HANDLE("human-default-events", session.human_default_events),
    SCRIPTV_HANDLE("zombie-default-events", session.zombie_default_events),
    SCRIPTV_HANDLE("item-default-events", session.item_default_events),
    SCRIPTV_HANDLE("vehicle-default-cyoa", session.vehicle_default_cyoa),
    // game state
    {"gameseed", get_int<SCRIPTV_AT(game.gameseed)>, 0},
    {"gameseed!", set_int<SCRIPTV_AT(game.gameseed)>, 0},
    {"hour", get_hour, 0},
    {"minute", get_minute, 0},
    SCRIPTV_INT("no_time", game.mission.no_time),
    {"temps_used", get_int<SCRIPTV_AT(game.temps_used)>, 0},
    {"mission-kills", get_int<SCRIPTV_AT(game.mission_kills)>, 0},
    {"mission-total-loot", get_total_loot, 0},
    SCRIPTV_INT("leader_playerid", game.leader_playerid),
    SCRIPTV_INT("orders_combat", game.orders_combat),
    SCRIPTV_INT("orders_tactic", game.orders_tactic),
    {"less_blurbage!", set_int<SCRIPTV_AT(game.less_blurbage)>, 0},
    SCRIPTV_PAIR("road_theme", (set_int_clamp<SCRIPTV_AT(game.road_theme), 0, 4>), get_int<SCRIPTV_AT(game.road_theme)>),
    SCRIPTV_INT("travel_days", game.travel_days),
    SCRIPTV_INT("road_lighting", game.road_lighting),
    {"curmapview", get_int<SCRIPTV_AT(game.curmapview)>, 0},
    {"locediting", get_int<SCRIPTV_AT(game.locediting)>, 0},
    {"game-over", word_game_over, 0},
    // lighting, weather and tint
    SCRIPTV_FLOAT("weather", game.weather),
    SCRIPTV_FLOAT("wind_force", game.mission.wind_force),
    SCRIPTV_FLOAT("water_colour_r", game.water.r),
    SCRIPTV_FLOAT("water_colour_g", game.water.g),
    SCRIPTV_FLOAT("water_colour_b", game.water.b),
    SCRIPTV_PAIR("light_mode", set_int<SCRIPTV_AT(game.light_mode)>, get_light_mode),
    SCRIPTV_INT_F("lighting", game.lighting),
    SCRIPTV_FLOAT("base_lighting", game.base_lighting),
    SCRIPTV_FLOAT("gloom_lighting", game.gloom_lighting),
    SCRIPTV_FLOAT("near_bright", game.near_bright),
    TINT("clr_near_tile_r", game.clr_near_tile.r),
    TINT("clr_near_tile_g", game.clr_near_tile.g),
    TINT("clr_near_tile_b", game.clr_near_tile.b),
    TINT("clr_near_thing_r", game.clr_near_thing.r),
    TINT("clr_near_thing_g", game.clr_near_thing.g),
    TINT("clr_near_thing_b", game.clr_near_thing.b),
    TINT("clr_near_old_r", game.clr_near_old.r),
    TINT("clr_near_old_g", game.clr_near_old.g),
    TINT("clr_near_old_b", game.clr_near_old.b),
    TINT("clr_near_old_thing_r", game.clr_near_old_thing.r),
    TINT("clr_near_old_thing_g", game.clr_near_old_thing.g),
    TINT("clr_near_old_thing_b", game.clr_near_old_thing.b),
    TINT("clr_near_set_r", game.clr_near_set.r),
    TINT("clr_near_set_g", game.clr_near_set.g),
    TINT("clr_near_set_b", game.clr_near_set.b),
    TINT("clr_near_set_thing_r", game.clr_near_set_thing.r),
    TINT("clr_near_set_thing_g", game.clr_near_set_thing.g),
    TINT("clr_near_set_thing_b", game.clr_near_set_thing.b),
    TINT("clr_far_tile_r", game.clr_far_tile.r),
    TINT("clr_far_tile_g", game.clr_far_tile.g),
    TINT("clr_far_tile_b", game.clr_far_tile.b),
    TINT("clr_far_thing_r", game.clr_far_thing.r),
    TINT("clr_far_thing_g", game.clr_far_thing.g),
    TINT("clr_far_thing_b", game.clr_far_thing.b),
    TINT("clr_far_old_thing_r", game.clr_far_old_thing.r),
    TINT("clr_far_old_thing_g", game.clr_far_old_thing.g),
    TINT("clr_far_old_thing_b", game.clr_far_old_thing.b),
    TINT("clr_far_set_thing_r", game.clr_far_set_thing.r),
    TINT("clr_far_set_thing_g", game.clr_far_set_thing.g),
    TINT("clr_far_set_thing_b", game.clr_far_set_thing.b),
    SCRIPTV_INT("clr_ticks", game.clr_ticks),
    SCRIPTV_INT("clr_ticks", game.clr_ticks),  // registered twice, as scripts have always seen it
    SCRIPTV_INT("clr_start_ticks", game.clr_start_ticks),
    // region zombie tuning
    SCRIPTV_INT("region.zombie_aggro", game.mission.zombie_aggro),
    SCRIPTV_FLOAT("region.zombie_alertscale", game.mission.zombie_alertscale),
    SCRIPTV_INT("region.zombie_basespawn", game.mission.zombie_basespawn),
    SCRIPTV_INT("region.zombie_nightspawn", game.mission.zombie_nightspawn),
    SCRIPTV_PAIR("region.zombie_pickletime", set_pickletime, get_pickletime),
    SCRIPTV_PAIR("region.edge_spawn", set_edge_spawn, get_edge_spawn),
    // the car
    SCRIPTV_PAIR("vehicle.which", set_vehicle_which, get_int<SCRIPTV_AT(game.vehicle.which)>),
    SCRIPTV_INT("vehicle.variant", game.vehicle.variant),
    SCRIPTV_PAIR("vehicle.max_gas", set_max_gas, get_max_gas),
    SCRIPTV_FLOAT("vehicle.motor.freq1", game.vehicle.motor.freq1),
    SCRIPTV_FLOAT("vehicle.motor.freq2", game.vehicle.motor.freq2),
    SCRIPTV_FLOAT("vehicle.motor.duty1", game.vehicle.motor.duty1),
    SCRIPTV_FLOAT("vehicle.motor.duty2", game.vehicle.motor.duty2),
    SCRIPTV_FLOAT("vehicle.motor.filt_low", game.vehicle.motor.filt_low),
    SCRIPTV_FLOAT("vehicle.motor.filt_high", game.vehicle.motor.filt_high),
    SCRIPTV_FLOAT("vehicle.motor.q", game.vehicle.motor.q),
    {"vehicle.chassis_display!", set_float_01<SCRIPTV_AT(game.vehicle.chassis_display)>, 0},
    {"vehicle.engine_display!", set_float_01<SCRIPTV_AT(game.vehicle.engine_display)>, 0},
    {"vehicle.speed_display!", set_float_01<SCRIPTV_AT(game.vehicle.speed_display)>, 0},
    {"vehicle.armour_display!", set_float_01<SCRIPTV_AT(game.vehicle.armour_display)>, 0},
    // camera and debug
    SCRIPTV_FLOAT("camera.pos.x", camera.x),
    SCRIPTV_FLOAT("camera.pos.y", camera.y),
    {"camera.pos", get_camera_pos, 0},
    SCRIPTV_INT("debug_no_zomb", game_debug_nozomb),
    {"no_zomb!", set_int<SCRIPTV_AT(zombie_no_zomb)>, 0},
    {"game_debug_ai_vis!", set_int<SCRIPTV_AT(game_debug_ai_vis)>, 0},
    // the current mission timer
    SCRIPTV_PAIR("timer_dur", set_timer_dur, get_timer_dur),
    SCRIPTV_PAIR("timer_hint", set_timer_hint, get_timer_hint),
    // rooms and locations
    {"locseed", get_locseed, 0},
    {"locseed!", set_locseed, 0},
    SCRIPTV_PAIR("room_edge_leave", set_room_edge_leave, get_room_edge_leave),
    {"room_edge_map@", get_room_edge_map, 0},
};
// Counted from the table itself, so adding or removing a row needs no second edit. It has to stay
// below the table, where the array's full size is known.
const size_t script_value_word_count = std::size(script_value_words);
