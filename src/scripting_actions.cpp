// The general action words after the vocabulary registrars: the rooms
// file, the console and main-event plumbing, segues, timers, tint and
// light, the trunk and the car, messages and sounds, random names, maps,
// input names and achievements.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "bridge/vendlink.h"
#include "forth/fsystem.h"
#include "framework/core/file.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/road.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/gamemodes.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/app.h"
#include "src/controls.h"
#include "src/forth_global.h"
#include "src/game.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/main_title.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/scripting_general.h"
#include "src/scripting_mapgen.h"
#include "src/scripting_things.h"
#include "src/scripting_values.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/weapons.h"

// Used before their definitions below.
static void script_pop_rgb(fs_system *sys, float *r, float *g, float *b);
static void script_push_rgb(fs_system *sys, float r, float g, float b);
static void script_pop_xy(fs_system *sys, float *x, float *y);

namespace {

// Valid loot kinds run from 0 to 7. The pop helper and both trunk.loot words test against this
// bound before game.trunk_loot is indexed.
constexpr int TRUNK_LOOT_KINDS = 8;
// The highest id is itself valid, so the tests use > and not >=: 1025 passes and 1026 is refused.
constexpr uint32_t WEAPON_ID_MAX = 1025;

PARTICLE *xymsg2_particle = nullptr;  // the newest msgtickxy2 text; older ones free themselves
// Tick of the latest beep, which limits word_beep to one sound a tick; -1 stands for no beep yet.
int32_t last_beep_tick = -1;

// Copies the text while its value is still on the stack, so callers can go on popping and pushing
// without depending on the storage of the popped string.
std::string pop_text(fs_system *sys) {
    forth_need(sys, 1);
    std::string text = fs_get_str(sys, -1);
    fs_pop(sys);
    return text;
}

// --- the rooms file

// The file is read before anything is freed, so a refused name, a missing
// file or one that is no regular file leaves the templates as they were.
void word_load_rooms(fs_system *sys) {
    const std::string name = pop_text(sys);
    // The name is remembered only after a successful load, so session.room_file keeps naming the
    // file whose rooms are in use. A name too long for the field is cut to fit, with its
    // terminator kept.
    if (roomdef_load_replacing(name.c_str())) std::snprintf(session.room_file, sizeof session.room_file, "%s", name.c_str());
}
void word_add_rooms(fs_system *sys) { roomdef_load_all(pop_text(sys).c_str()); }
void word_parse_rooms(fs_system *sys) { roomdef_parse_room(pop_text(sys).c_str()); }
void word_free_all_rooms(fs_system *) { roomdef_free_all(); }

// --- build, system and console

void word_sys_reset(fs_system *) { main_do_sys_reset(); }
void word_window_title(fs_system *sys) { wrapper_set_window_title(pop_text(sys).c_str()); }
// Opening depends on session.console and is silently skipped without it; closing has no such
// condition.
void word_console_open(fs_system *) {
    if (session.console) main_do_console_open();
}
void word_console_close(fs_system *) { main_do_console_close(); }
void word_textfill(fs_system *sys) { main_textpad_append(pop_text(sys).c_str()); }
void word_particles_active(fs_system *sys) { fs_push_int(sys, particles_active()); }
void word_intest(fs_system *) {}

// Vocabulary names outermost first, then "' name", then one " }" for each.
void word_tickpath(fs_system *sys) {
    // Builds the text from the inside out. For a word foo in vocabulary bar, itself inside baz, it
    // grows from "' foo" to "bar ' foo" to "baz bar ' foo", and ends as "baz bar ' foo } }".
    forth_need(sys, 1);
    fs_get_word_handle(sys, -1);  // bad reference unless a word
    std::string text;
    int vocs = 0;
    // True for the first pass only, which handles the word itself: it gets the tick and is not
    // counted, so the closing braces match the vocabularies alone.
    bool own = true;
    while (fs_get_type(sys, -1) == FORTH_WORDREF) {
        const std::string name = fs_get_word_name(sys, -1);
        if (own) text = "' " + name;
        else text = name + " " + text, ++vocs;
        own = false;
        // The vocabulary goes on top, then the swap and pop drop the word it came from. One value
        // therefore stays on the stack through the whole climb, and the loop ends when that value
        // is no longer a word reference.
        fs_push_word_voc(sys, -1);
        fs_swap(sys, -1, -2);
        fs_pop(sys);
    }
    // Removes the value that ended the climb, so the word's net effect is one reference in and one
    // string out.
    fs_pop(sys);
    for (int i = 0; i < vocs; ++i) text += " }";
    fs_push_string(sys, text.c_str());
}

// --- main events, errors and hot keys

void word_main_event_handler(fs_system *sys) { main_register_event_handle(fs_pop_handle(sys)); }
void word_doerror(fs_system *sys) { main_register_error_handle(fs_pop_handle(sys)); }
void word_main_stack_handler(fs_system *sys) { main_register_stack_handle(fs_pop_handle(sys)); }
void word_main_post_event(fs_system *sys) { main_trigger_event(fs_pop_int(sys)); }
// Takes seconds and stores ticks, 60 to the second: 0.5 gives 30. Only an exact 0 stores 0; any
// other value gives at least 1, so 0.001, which comes to 0.06 ticks, and negative values both
// become 1.
void word_main_event_period_set(fs_system *sys) {
    const double f = fs_pop_float(sys);
    int32_t ticks = 0;
    if (f != 0.0) ticks = std::max(1, sat_i32(f * 60.0));
    session.main_event_period = ticks;
    // The countdown restarts with the new period, so what was left of the old one is discarded.
    session.main_event_countdown = ticks;
}
// Gives back the stored ticks in seconds, so a period that was raised to one tick reads as 1/60
// and not as the number the script set.
void word_main_event_period_get(fs_system *sys) { fs_push_float(sys, session.main_event_period / 60.0); }
void word_main_event_pause(fs_system *sys) {
    const double f = fs_pop_float(sys);
    // Unlike the period, a pause has no minimum of one tick: a negative value becomes 0, and a
    // very small one may too.
    session.main_event_pause = f == 0.0 ? 0 : std::max(0, sat_i32(f * 60.0));
}
// The slot is on top with the handle below it. Both are popped before the slot is tested, so a
// slot out of range is ignored without leaving the handle behind.
void word_hotkey(fs_system *sys) {
    const int32_t slot = fs_pop_int(sys);
    const fs_handle h = fs_pop_handle(sys);
    if (slot >= 0 && slot < MAIN_HOTKEYS) main_register_hotkey_script(slot, h);
}

// --- screens and segues

void word_quit_to_title(fs_system *) { main_state_switch(&main_state); }
// A plain function for main_state_delayed_func to hold; to-mission passes it on instead of
// starting the segue itself, while to-road calls its segue directly.
void segue_mission() { game_segue_to_mission(); }
void word_to_mission(fs_system *) { main_state_delayed_func(segue_mission); }
void word_to_road(fs_system *) { game_segue_to_road(); }
void word_to_road_all_team(fs_system *) { game_segue_to_ex(GAME_MODE_ROAD, 1); }
void word_to_pre_mission(fs_system *) { main_state_push(&premission_state); }
void word_to_new_char_maker(fs_system *) { main_new_to_char_maker(); }
void word_to_gamestart_setup(fs_system *) { main_do_gamestart_layout(); }
// Leaves one value either way, a handle or the integer 0, so a script can test the result before
// running it.
void word_gamemode_applyword(fs_system *sys) {
    const fs_handle h = gamemode_applyword(session.gamemode_start);
    if (h) fs_push_handle(sys, h);
    else fs_push_int(sys, 0);
}
// Expects ticks, icon and text, with the text on top.
void word_popup_dis(fs_system *sys) {
    const std::string text = pop_text(sys);
    const int32_t icon = fs_pop_int(sys);
    const int32_t ticks = fs_pop_int(sys);
    main_do_popup(icon, text.c_str(), ticks);
}
void word_popup_mode(fs_system *sys) { main_set_last_popup_mode(fs_pop_int(sys)); }

// --- mission timers

void word_timer_add(fs_system *sys) {
    const fs_handle h = fs_pop_handle(sys);
    game_add_mission_timer(fs_pop_int(sys), h);
}
void word_timer_retrigger(fs_system *) { game_reset_mission_timer(cur_timer_); }
void word_timers_clear(fs_system *) { game_clear_timers(); }

// --- tint, time-of-day light, lights and fades

template <void (*set)(float, float, float)> void word_rgb(fs_system *sys) {
    // The setter is a template argument, so each colour row of the table gets its own function
    // with the plain signature a row needs, and all of them share one way of popping r, g and b.
    float r, g, b;
    script_pop_rgb(sys, &r, &g, &b);
    set(r, g, b);
}
// Out-of-range input is pulled in rather than refused: -5 becomes 0 and 5000 becomes 3600.
void word_tint_trigger(fs_system *sys) { tint_trigger(std::clamp(fs_pop_int(sys), 0, 3600)); }
void word_tint_retrigger(fs_system *) { tint_retrigger(); }
void word_tint_default(fs_system *) { tint_default(); }
void word_timelight_select(fs_system *sys) { timelight_select(static_cast<float>(fs_pop_float(sys))); }
void word_timelight_clear(fs_system *) { timelight_clear(); }
void word_timelight_default(fs_system *) { timelight_default(); }
// Pushed as an integer, so a script does not see any fraction of the scale.
void word_daylight_scale(fs_system *sys) { fs_push_int(sys, sat_i32(game_daylight_scale())); }
// Expects r g b size x y with y on top. The pops run in the reverse of that order, and the values
// are then passed on as position, colour and size, so the order of the pops must not follow the
// order of the arguments.
template <void (*add)(float, float, float, float, float, float)> void word_light(fs_system *sys) {
    float x, y;
    script_pop_xy(sys, &x, &y);
    const float size = static_cast<float>(fs_pop_float(sys));
    float r, g, b;
    script_pop_rgb(sys, &r, &g, &b);
    add(x, y, r, g, b, size);
}
void word_angle_colour(fs_system *sys) {
    float c[3];
    angle_colour(c, static_cast<float>(fs_pop_float(sys)), 1.0f, 1.0f);
    script_push_rgb(sys, c[0], c[1], c[2]);
}
// The angle lies under the saturation. Saturation is popped into a local first, because C++ does
// not fix the order in which two pops inside one argument list would run.
void word_angle_sat_colour(fs_system *sys) {
    const float s = static_cast<float>(fs_pop_float(sys));
    float c[3];
    angle_colour(c, static_cast<float>(fs_pop_float(sys)), s, 1.0f);
    script_push_rgb(sys, c[0], c[1], c[2]);
}
void word_fade_to(fs_system *sys) { game_fade(fs_pop_int(sys)); }
void word_clear_all_pickles(fs_system *) { game_clear_all_pickles(); }

// --- trunk, loot and the car

int32_t pop_loot_kind(fs_system *sys) {
    const int32_t kind = fs_pop_int(sys);
    if (kind < 0 || kind >= TRUNK_LOOT_KINDS) {
        defer_err_bleep();
        // The id is printed unsigned, so a kind of -1 appears in the message as 4294967295.
        script_abort("bad loot id #%u\n", static_cast<unsigned>(kind));
    }
    return kind;
}
int32_t pop_weapon_id(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    // The cast lets one comparison catch both ends: a negative id turns into a huge unsigned
    // number and fails like one above the maximum.
    if (static_cast<uint32_t>(id) > WEAPON_ID_MAX) {
        defer_err_bleep();
        script_abort("bad weapon id #%u\n", static_cast<unsigned>(id));
    }
    return id;
}
// Outside a running script the abort only prints: then nothing is stored.
void word_trunk_loot_get(fs_system *sys) {
    const int32_t kind = pop_loot_kind(sys);
    // A bad kind reads as 0, so the word still leaves exactly one value on the stack.
    fs_push_int(sys, kind >= 0 && kind < TRUNK_LOOT_KINDS ? game.trunk_loot[kind] : 0);
}
void word_trunk_loot_set(fs_system *sys) {
    const int32_t kind = pop_loot_kind(sys);
    const int32_t n = fs_pop_int(sys);
    // Stored counts do not go below zero: setting -3 stores 0.
    if (kind >= 0 && kind < TRUNK_LOOT_KINDS) game.trunk_loot[kind] = std::max(0, n);
}
// The id is passed on unchecked, so -1 gives the same total that trunk.count pushes.
void word_trunk_weapon_get(fs_system *sys) { fs_push_int(sys, team_count_trunk_weapon(fs_pop_int(sys))); }
void word_trunk_weapon_add(fs_system *sys) {
    const int32_t id = pop_weapon_id(sys);
    const int32_t n = fs_pop_int(sys);
    if (static_cast<uint32_t>(id) <= WEAPON_ID_MAX) team_add_trunk_weapon(id, n);
}
void word_trunk_weapon_set(fs_system *sys) {
    const int32_t id = pop_weapon_id(sys);
    const int32_t n = fs_pop_int(sys);
    // Both values are already popped here, so a refused id leaves the stack balanced. The test
    // also keeps -1 away from the clear below, where trunk.clear uses it to empty the whole trunk.
    if (static_cast<uint32_t>(id) > WEAPON_ID_MAX) return;
    // Clearing this weapon first is what makes the word a set: with 5 in the trunk and n at 2,
    // adding alone would give 7.
    team_clear_trunk_weapon(id);
    team_add_trunk_weapon(id, n);
}
void word_trunk_count(fs_system *sys) { fs_push_int(sys, team_count_trunk_weapon(-1)); }
void word_trunk_clear(fs_system *) { team_clear_trunk_weapon(-1); }
void word_trunk_open(fs_system *) { game_pop_the_trunk(); }
void word_weaponid(fs_system *sys) { fs_push_int(sys, weapon_find_id(pop_text(sys).c_str())); }
void word_weapon_name(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    // This lookup is bounded by WEAPON_COUNT and not by WEAPON_ID_MAX, and an id outside it yields
    // an empty string without an abort.
    fs_push_string(sys, id >= 0 && id < WEAPON_COUNT ? weapon_info(id)->name : "");
}
void word_mission_vehicle_get(fs_system *sys) { fs_push_user(sys, game_vehicle(), FORTH_USERTYPE_THING); }
// A value that is not a thing gets script_thing_pop's warning; the car stays.
void word_mission_vehicle_set(fs_system *sys) {
    forth_need(sys, 1);
    // Null is looked for before script_thing_pop sees the value, because here it is a valid
    // request for no vehicle and not a bad thing.
    if (fs_get_void(sys, -1) == nullptr) {
        fs_pop(sys);
        game_set_vehicle(nullptr);
        return;
    }
    THING *t = script_thing_pop(sys);
    // The dummy is what comes back for a value that is not a thing, and it must not become the
    // mission vehicle.
    if (t != thing_dummy()) game_set_vehicle(t);
}
void word_special_charid_set(fs_system *sys) { game_road_set_special_charid(fs_pop_int(sys)); }
void word_special_charid_get(fs_system *sys) { fs_push_int(sys, game_road_special_charid()); }

// --- messages, sounds and rumble

void word_msg(fs_system *sys) {
    const std::string text = pop_text(sys);
    // The text is centred on the camera's x and placed an eighth of the view height off its y:
    // with scaled_h at 240 that is 30 units. The negative vel_y below moves it further the same
    // way.
    PARTICLE *p = float_text(text.c_str(), camera.x, camera.y - static_cast<float>(scaled_h) / 8.0f, 90);
    p->vel_y = -0.2f;
    p->r = 0.25f;
    p->g = 1.0f;
    p->b = 0.5f;
}
// Shared by both msgtickxy words, which then set the state themselves. Expects text, ticks, x and
// y with y on top.
PARTICLE *msg_at(fs_system *sys) {
    float x, y;
    script_pop_xy(sys, &x, &y);
    const int32_t ticks = fs_pop_int(sys);
    const std::string text = pop_text(sys);
    // Zero ticks selects the default of 90; any other number is passed on as given.
    PARTICLE *p = float_text(text.c_str(), x, y, ticks ? ticks : 90);
    p->vel_y = 0.0f;
    p->r = p->g = p->b = 1.0f;
    p->layer = 254;
    return p;
}
void word_msgtickxy(fs_system *sys) { msg_at(sys)->state = 1; }
int32_t xymsg2_update(PARTICLE *p) {
    // The pointer is only compared here. A particle that is no longer the newest ends itself on
    // its own next update, so a new message needs no search for the one it replaces.
    if (p != xymsg2_particle) {
        particle_free(p);
        // The particle has just been freed, so nothing after that call may touch it.
        return 0;
    }
    return game_update_type_text(p);
}
void word_msgtickxy2(fs_system *sys) {
    PARTICLE *p = msg_at(sys);
    p->state = 0;
    p->framerate = 0;
    p->update = particle_fn_register(xymsg2_update);
    // This must be set before the particle's first update, or the new message would take itself
    // for an old one and be freed. The same assignment is what retires the previous message.
    xymsg2_particle = p;
}
void word_beep(fs_system *) {
    // A script may call beep many times in one tick; the calls after the first make no sound.
    if (last_beep_tick == zov_ticks) return;
    last_beep_tick = zov_ticks;
    SYNTH_EFFECT_STATE *fx = sound_pulse(1.0f, 50);
    fx->freq = 392.0f;
    fx->s = 0.9f;
    fx->scale = 0.75f;
}
// The decay is on top with the pitch below it. The base frequency is fixed at 98, so a script
// varies the sound through pitch and decay only.
void word_tone(fs_system *sys) {
    const int32_t decay = fs_pop_int(sys);
    const float pitch = static_cast<float>(fs_pop_float(sys));
    SYNTH_EFFECT_STATE *fx = sound_pip(1.0f, 50);
    fx->freq = 98.0f;
    fx->pitch = pitch;
    fx->d = static_cast<float>(decay);
    fx->filt = 0.0f;
    fx->scale = 0.75f;
}
void word_rumble_camera(fs_system *sys) {
    // The decay is on top and is popped in a statement of its own; with both pops in the call
    // below, the two values could be exchanged.
    const float decay = static_cast<float>(fs_pop_float(sys));
    main_rumble_camera(static_cast<float>(fs_pop_float(sys)), decay);
}
void word_rumble_gui(fs_system *sys) {
    const float decay = static_cast<float>(fs_pop_float(sys));
    main_rumble_gui(static_cast<float>(fs_pop_float(sys)), decay);
}

// --- random numbers and names

void word_grnd(fs_system *sys) {
    forth_need(sys, 2);
    // Both bounds are read in place, lo below hi, and then removed together, so the order of the
    // two reads does not matter.
    const int32_t lo = fs_get_int(sys, -2), hi = fs_get_int(sys, -1);
    fs_remove(sys, 2);
    fs_push_int(sys, game_rnd(lo, hi));
}
void word_gfrnd(fs_system *sys) {
    const float hi = static_cast<float>(fs_pop_float(sys));
    const float lo = static_cast<float>(fs_pop_float(sys));
    fs_push_float(sys, game_frnd(lo, hi));
}
void word_gmrand(fs_system *sys) { fs_push_int(sys, game_mrand()); }
// The outcome is pushed as exactly 1 or 0, as grnd5050 does too.
void word_gonein(fs_system *sys) { fs_push_int(sys, game_onein(fs_pop_int(sys)) ? 1 : 0); }
void word_grnd5050(fs_system *sys) { fs_push_int(sys, game_rnd5050() ? 1 : 0); }
void word_grndsign(fs_system *sys) { fs_push_int(sys, sat_i32(game_rndsign())); }
// The seed comes from mrand and not from the game_ random functions that the words above use.
void word_rnd_name(fs_system *sys) {
    const int32_t female = fs_pop_int(sys);
    fs_push_string(sys, main_rnd_name(static_cast<uint32_t>(mrand()), female != 0));
}
// Expects the seed below the female flag. The seed is reinterpreted as unsigned, so negative seeds
// are accepted: -1 becomes 4294967295.
void word_seeded_name(fs_system *sys) {
    const int32_t female = fs_pop_int(sys);
    const int32_t seed = fs_pop_int(sys);
    fs_push_string(sys, main_rnd_name(static_cast<uint32_t>(seed), female != 0));
}

// --- maps and tags

void word_curmapsel(fs_system *sys) { fs_push_int(sys, map_selected()); }
void word_curmapview(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    if (!map_exists(id)) {
        defer_err_bleep();
        script_abort("invalid mapid %d\n", id);
        // Needed because script_abort returns when no script is running; without it the switch
        // would go ahead with a map that does not exist.
        return;
    }
    game_switch_to_map(id);
}
void word_view_w(fs_system *sys) { fs_push_int(sys, scaled_w); }
void word_view_h(fs_system *sys) { fs_push_int(sys, scaled_h); }
void word_mapid(fs_system *sys) { fs_push_int(sys, roomdef_id(roomdef_here())); }
// Without a definition there is no text: the push raises the null error.
void word_tags(fs_system *sys) {
    const ROOMDEF *d = roomdef_here();
    fs_push_string(sys, d ? d->tags : nullptr);
}
void word_loc_tags(fs_system *sys) {
    const LOCATIONDEF *d = locationdef_here();
    fs_push_string(sys, d ? d->tags : nullptr);
}
void word_reg_tags(fs_system *sys) {
    const REGIONDEF *d = regiondef_here();
    fs_push_string(sys, d ? d->tags : nullptr);
}
// Expects the width below the height and pushes what mapgen_add_empty_room returns.
void word_createmapwh(fs_system *sys) {
    const int32_t h = fs_pop_int(sys);
    fs_push_int(sys, mapgen_add_empty_room(fs_pop_int(sys), h));
}
void word_room_edge_map_set(fs_system *sys) {
    const int32_t map = fs_pop_int(sys);
    // Only the low two bits count, so the edge index stays within 0 to 3 whatever is passed: 5
    // becomes 1 and -1 becomes 3.
    const int32_t edge = fs_pop_int(sys) & 3;
    const int32_t target = fs_pop_int(sys);
    ROOM *room = map_exists(map) ? mapgen_room(map) : nullptr;
    // The edge stores its target in one byte, so an id of 256 or more must be refused even if the
    // map exists; 256 would be stored as 0.
    const bool target_ok = map_exists(target) && target >= 0 && target < 256;
    // The two conditions are tested separately, so a call with both maps bad prints both warnings.
    // Neither one aborts the script.
    if (!room) {
        defer_warn_bleep();
        script_console_printf("\362\375WARNING: Can't set non-existent map #%d edge %d to map #%d\n", map, edge, target);
    }
    if (!target_ok) {
        defer_warn_bleep();
        script_console_printf("\362\375WARNING: Can't set map #%d edge %d to non-existent map #%d\n", map, edge, target);
    }
    // Links one way only: the target room's own edge is not changed, so a way back takes a second
    // call with the maps exchanged.
    if (room && target_ok) room->edges[edge].mapid = static_cast<uint8_t>(target);
}

// --- input names and players

std::string joy_btn_text(int joy, int button) {
    std::string name = wrapper_joy_button_name(joy, button);
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char &c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The two leading bytes are added only for a real pad number, while the closing byte is added
    // in every case.
    return (joy >= 0 ? std::string("\361\367") : std::string()) + name + "\360";
}
void word_joy_count(fs_system *sys) { fs_push_int(sys, wrapper_joy_count()); }
// Expects the pad number below the button.
void word_joy_btn(fs_system *sys) {
    const int32_t button = fs_pop_int(sys);
    const int32_t joy = fs_pop_int(sys);
    fs_push_string(sys, joy_btn_text(joy, button).c_str());
}
void word_p1_btn_name(fs_system *sys) {
    // Any value other than 0 selects binding 1, so a script cannot reach a binding outside the
    // two.
    const int32_t binding = fs_pop_int(sys) != 0 ? 1 : 0;
    const int32_t cmd = fs_pop_int(sys);
    const int mode = controls_get_mapping_mode(0, cmd, binding);
    const int key = controls_get_mapping_keyid(0, cmd, binding);
    std::string text;
    // A non-zero mode means the binding is a pad button, named through player 1's pad. Otherwise a
    // non-zero key gives its input name, cut to 39 characters, and with neither set the result is
    // an empty string.
    if (mode != 0) text = joy_btn_text(joy_id(0), key);
    else if (key != 0) text = std::string(input_name(key)).substr(0, 39);
    fs_push_string(sys, text.c_str());
}
void word_p1_cmd_joy_alt(fs_system *sys) {
    const int32_t cmd = fs_pop_int(sys);
    const int pads = wrapper_joy_count();
    const bool numbered_away = pads == 1 && settings[SET_PAD_ROTATION] != 0;  // the one pad is not player 1's
    // All three conditions must hold: binding 1 of the command is a pad mapping, a pad is
    // connected, and it is not a single pad that the rotation setting moves away. With rotation
    // on, one pad gives 0, while two pads give 1 for a mapped command.
    fs_push_int(sys, controls_get_mapping_mode(0, cmd, 1) != 0 && pads > 0 && !numbered_away ? 1 : 0);
}
void word_players(fs_system *sys) { fs_push_int(sys, human_players_active()); }
void word_smile(fs_system *sys) { fs_push_string(sys, game_stat_smiley_str(fs_pop_int(sys))); }
void word_looticon(fs_system *sys) { fs_push_string(sys, game_loot_name(fs_pop_int(sys))); }
void word_team_loot(fs_system *sys) { fs_push_string(sys, team_chara_weapon_info_text); }
void word_extra_hat_count(fs_system *sys) { fs_push_int(sys, char_extra_hat_count_max()); }
void word_extra_body_count(fs_system *sys) { fs_push_int(sys, char_extra_body_count_max()); }

// --- achievements

void word_cheevo_post(fs_system *sys) {
    const std::string name = pop_text(sys);
    steam_api_set_achievement(name.c_str());
    // In the Steam API an unlocked achievement is only set locally until the stats are stored, so
    // the store has to follow the set.
    steam_api_store_stats();
}

// --- the last two

void word_addloot(fs_system *sys) {
    const int32_t kind = fs_pop_int(sys);
    const int32_t n = fs_pop_int(sys);
    human_grab_loot(game.players[0], kind, n);
}
void word_fword(fs_system *sys) {
    fs_word *w = fs_pop_word_handle(sys);
    fs_push_word_handle(sys, w);
}

}  // namespace

// Each row ties a script name to its function. Names ending in ! store a value and those ending in
// @ read one. The name is what scripts are compiled against, so changing it breaks them even when
// the function stays the same.
const fs_func_row script_action_words[] = {
    // the rooms file first
    {"free-all-rooms", word_free_all_rooms, 0},
    {"$load-rooms", word_load_rooms, 0},
    {"$add-rooms", word_add_rooms, 0},
    {"$parse-rooms", word_parse_rooms, 0},
    // build, system and console
    {"sys_reset", word_sys_reset, 0},
    {"window_title!", word_window_title, 0},
    {"console-open", word_console_open, 0},
    {"console-close", word_console_close, 0},
    {"+textfill", word_textfill, 0},
    {"particles_active", word_particles_active, 0},
    {"intest", word_intest, 0},
    {">tickpath", word_tickpath, 0},
    // main events, errors and hot keys
    {"main-event-handler!", word_main_event_handler, 0},
    {"doerror!", word_doerror, 0},
    {"main-stack-handler!", word_main_stack_handler, 0},
    {"main-post-event", word_main_post_event, 0},
    {"main-event-period!", word_main_event_period_set, 0},
    {"main-event-period@", word_main_event_period_get, 0},
    {"main-event-pause!", word_main_event_pause, 0},
    {"hotkey!", word_hotkey, 0},
    // screens and segues
    {"quit-to-title", word_quit_to_title, 0},
    {"to-mission", word_to_mission, 0},
    {"to-road", word_to_road, 0},
    {"to-road-all-team", word_to_road_all_team, 0},
    {"to-pre-mission", word_to_pre_mission, 0},
    {"to-new-char-maker", word_to_new_char_maker, 0},
    {"to-gamestart-setup", word_to_gamestart_setup, 0},
    {"gamemode_applyword", word_gamemode_applyword, 0},
    {"popup_dis", word_popup_dis, 0},
    {"popup_mode!", word_popup_mode, 0},
    // mission timers
    {"timer_add", word_timer_add, 0},
    {"timer_retrigger", word_timer_retrigger, 0},
    {"timers_clear", word_timers_clear, 0},
    // tint, time-of-day light, lights and fades
    {"tint_near!", word_rgb<tint_set_near>, 0},
    {"tint_far!", word_rgb<tint_set_far>, 0},
    {"tint_tile_near!", word_rgb<tint_set_near_tile>, 0},
    {"tint_tile_far!", word_rgb<tint_set_far_tile>, 0},
    {"tint_thing_near!", word_rgb<tint_set_near_thing>, 0},
    {"tint_thing_far!", word_rgb<tint_set_far_thing>, 0},
    {"tint_trigger", word_tint_trigger, 0},
    {"tint_retrigger", word_tint_retrigger, 0},
    {"tint_default", word_tint_default, 0},
    {"timelight_select", word_timelight_select, 0},
    {"timelight_near!", word_rgb<timelight_sel_near_set>, 0},
    {"timelight_far!", word_rgb<timelight_sel_far_set>, 0},
    {"timelight_near_thing!", word_rgb<timelight_sel_near_thing_set>, 0},
    {"timelight_far_thing!", word_rgb<timelight_sel_far_thing_set>, 0},
    {"timelight_clear", word_timelight_clear, 0},
    {"timelight_default", word_timelight_default, 0},
    {"daylight_scale", word_daylight_scale, 0},
    {"s-light", word_light<map_add_static_light>, 0},
    {"d-light", word_light<map_add_dynamic_light>, 0},
    {"angle-colour", word_angle_colour, 0},
    {"angle-sat-colour", word_angle_sat_colour, 0},
    {"fade_to", word_fade_to, 0},
    {"fade_clr", word_rgb<game_fade_clr>, 0},
    {"clear-all-pickles", word_clear_all_pickles, 0},
    // trunk, loot and the car
    {"trunk.loot@", word_trunk_loot_get, 0},
    {"trunk.loot!", word_trunk_loot_set, 0},
    {"trunk.weapon@", word_trunk_weapon_get, 0},
    {"trunk.weapon+", word_trunk_weapon_add, 0},
    {"trunk.weapon!", word_trunk_weapon_set, 0},
    {"trunk.count", word_trunk_count, 0},
    {"trunk.clear", word_trunk_clear, 0},
    {"trunk.open", word_trunk_open, 0},
    {"$weaponid", word_weaponid, 0},
    {"weaponid$", word_weapon_name, 0},
    {"mission.vehicle@", word_mission_vehicle_get, 0},
    {"mission.vehicle!", word_mission_vehicle_set, 0},
    {"road.special_charid!", word_special_charid_set, 0},
    {"road.special_charid@", word_special_charid_get, 0},
    // messages, sounds and rumble
    {"msg", word_msg, 0},
    {"msgtickxy", word_msgtickxy, 0},
    {"msgtickxy2", word_msgtickxy2, 0},
    {"beep", word_beep, 0},
    {"tone", word_tone, 0},
    {"rumble-camera", word_rumble_camera, 0},
    {"rumble-gui", word_rumble_gui, 0},
    // random numbers and names
    {"grnd", word_grnd, 0},
    {"gfrnd", word_gfrnd, 0},
    {"gmrand", word_gmrand, 0},
    {"gonein", word_gonein, 0},
    {"grnd5050", word_grnd5050, 0},
    {"grndsign", word_grndsign, 0},
    {"rnd-name", word_rnd_name, 0},
    {"seeded-name", word_seeded_name, 0},
    // maps and tags
    {"curmapsel", word_curmapsel, 0},
    {"curmapview!", word_curmapview, 0},
    {"view_w", word_view_w, 0},
    {"view_h", word_view_h, 0},
    {"mapid", word_mapid, 0},
    {"tags", word_tags, 0},
    {"loc-tags", word_loc_tags, 0},
    {"reg-tags", word_reg_tags, 0},
    {"createmapwh", word_createmapwh, 0},
    {"room_edge_map!", word_room_edge_map_set, 0},
    // input names and players
    {"joy-count", word_joy_count, 0},
    {"joy-btn$", word_joy_btn, 0},
    {"p1_btn_name", word_p1_btn_name, 0},
    {"p1_cmd_joy_alt", word_p1_cmd_joy_alt, 0},
    {"players#", word_players, 0},
    {"smile", word_smile, 0},
    {"looticon", word_looticon, 0},
    {"team-loot$", word_team_loot, 0},
    {"extra-hat-count", word_extra_hat_count, 0},
    {"extra-body-count", word_extra_body_count, 0},
    // achievements
    {"cheevo_post", word_cheevo_post, 0},
};
// Taken from the array itself, so adding or removing a row needs no second edit.
const size_t script_action_word_count = std::size(script_action_words);

// A table of its own with its own count, so these words can be registered apart from the main
// table.
const fs_func_row script_last_words[] = {
    {"addloot", word_addloot, 0},
    {"fword", word_fword, 0},
};
const size_t script_last_word_count = std::size(script_last_words);

// Pops b, g, r
static void script_pop_rgb(fs_system *sys, float *r, float *g, float *b) {
    *b = static_cast<float>(fs_pop_float(sys));
    *g = static_cast<float>(fs_pop_float(sys));
    *r = static_cast<float>(fs_pop_float(sys));
}
// Red goes first and blue ends on top, the order script_pop_rgb expects, so a script can pass the
// result of angle-colour straight to tint_near! without rearranging the stack.
static void script_push_rgb(fs_system *sys, float r, float g, float b) {
    fs_push_float(sys, r);
    fs_push_float(sys, g);
    fs_push_float(sys, b);
}
// Pops y, x
static void script_pop_xy(fs_system *sys, float *x, float *y) {
    *y = static_cast<float>(fs_pop_float(sys));
    *x = static_cast<float>(fs_pop_float(sys));
}
// Leaves y on top, matching script_pop_xy, so a pushed position can be consumed directly by words
// such as msgtickxy.
void script_push_xy(fs_system *sys, float x, float y) {
    fs_push_float(sys, x);
    fs_push_float(sys, y);
}

// Null until msgtickxy2 has run, and again after script_actions_reset.
PARTICLE *script_newest_typed_message() { return xymsg2_particle; }

void script_actions_reset() {
    // A typed message still alive at this point no longer matches the pointer, so it frees itself
    // on its next update.
    xymsg2_particle = nullptr;
    // Forgetting the tick lets a beep sound again even if the tick counter returns to a value it
    // had before the reset.
    last_beep_tick = -1;
}
