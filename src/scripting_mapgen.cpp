/*
 * Gives Forth scripts the words that define locations, set up the location being generated, place
 * doors, choose the rooms behind them and spawn zombies. Words pop their arguments before looking
 * up a location or room, so the stack stays balanced when the lookup gives null. Two globals link
 * the words: map_anchor, in pixels, is where some door and zombie words aim, and last_door, in
 * tiles, is written by a successful placement and read by the link words. A script therefore
 * places a door first and picks or sets its room afterwards. Two registrars add most of the
 * tables, while the general rows are exported for another registrar.
 */
#include "src/scripting_mapgen.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/forth_global.h"
#include "src/game.h"
#include "src/locationdef.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

// (0, 0) doubles as "unset": zombify then falls back to the middle of the map.
VEC2 map_anchor{0.0f, 0.0f};
// Holds a tile position but not the map it belongs to, so the link words make sense only while
// map_tile still reads the map the door was placed in.
VEC2 last_door{0.0f, 0.0f};

namespace {

// --- location definitions

void word_locations_reset(fs_system *) { locationdef_init(); }
void word_location(fs_system *sys) {
    // Zero is the failure value of locationdef_add. The console line comes before the throw, so
    // the reason is printed before the error is raised.
    if (locationdef_add() == 0) {
        script_console_printf("OUT OF LOCATIONS\n");
        fs_throw_it(sys, 0);
    }
}
void word_def_rooms_max(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    // Keeps the low eight bits: 300 is stored as 44 and -1 as 255. With no definition selected the
    // number is popped and dropped.
    if (LOCATIONDEF *d = locationdef_selected()) d->rooms_max = n & 255;
}
void word_roomdef_weight(fs_system *sys) { locationdef_set_roomdef_weight(fs_pop_int(sys)); }
void word_roomdef_count(fs_system *sys) { locationdef_set_roomdef_count(fs_pop_int(sys)); }
void word_roomdef_add_mode(fs_system *sys) { locationdef_add_roomdef_mode(fs_pop_int(sys)); }

const fs_func_row locdef_words[] = {
    {"locations-reset", word_locations_reset, 0},
    {"location", word_location, 0},
    {"$entry-tags", forth_word_set_text<locationdef_set_entry_tags>, 0},
    {"$tags", forth_word_set_text<locationdef_set_tags>, 0},
    {"$script", forth_word_set_text<locationdef_set_script>, 0},
    {"$pre-script", forth_word_set_text<locationdef_set_pre_script>, 0},
    {"$post-script", forth_word_set_text<locationdef_set_post_script>, 0},
    {"$room-pre-script", forth_word_set_text<locationdef_set_room_script>, 0},
    {"$room-post-script", forth_word_set_text<locationdef_set_room_script2>, 0},
    {"def-rooms-max!", word_def_rooms_max, 0},
    {"$roomdef-choice", forth_word_set_text<locationdef_add_roomdef_choice>, 0},
    {"roomdef-weight!", word_roomdef_weight, 0},
    {"roomdef-count!", word_roomdef_count, 0},
    {"roomdef-add-mode", word_roomdef_add_mode, 0},
};
// Adding or removing a row means changing this count too, or the build stops here.
static_assert(std::size(locdef_words) == 14);

// --- the location being set up

LOCATION *current_location() { return mapgen_location(mapgen_current_location()); }
// The member pointer is a template argument, so each theme word becomes a plain function that fits
// an fs_func_row, with no field number to pass at run time.
template <int32_t LOCATION::*field> void word_loc_theme(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (LOCATION *l = current_location()) l->*field = n;
}

const fs_func_row theme_words[] = {
    {"loc-ftheme!", word_loc_theme<&LOCATION::floor_theme>, 0},
    {"loc-wtheme!", word_loc_theme<&LOCATION::wall_theme>, 0},
    {"loc-dtheme!", word_loc_theme<&LOCATION::door_theme>, 0},
};

// --- doors of the selected map

VEC2 as_tiles(VEC2 pos) { return VEC2{std::trunc(pos.x), std::trunc(pos.y)}; }
// (0, 0) is read as "no door was placed". Callers then leave last_door at the door before.
bool placed(VEC2 pos) { return pos.x != 0.0f || pos.y != 0.0f; }

void word_random_doors(fs_system *sys) {
    const VEC2 d = mapgen_add_random_doors_here(fs_pop_int(sys), 0);
    if (placed(d)) last_door = as_tiles(d);
}
void word_random_edge_door(fs_system *sys) {
    // The number on the stack is the edge here, not a count as in random-doors; the count is fixed
    // at 1.
    const VEC2 d = mapgen_add_random_doors_here_ex(1, 0, fs_pop_int(sys));
    if (placed(d)) last_door = as_tiles(d);
}
void word_random_inset_door(fs_system *sys) {
    const int32_t edge = fs_pop_int(sys);
    LOCATION *l = mapgen_location_here();
    if (!l) return;
    // The flag is lent for one placement and put back whether or not a door came of it, so later
    // doors follow the location's own setting again.
    const uint8_t keep = l->allow_inset_doors;
    l->allow_inset_doors = 1;
    const VEC2 d = mapgen_add_random_doors_here_ex(1, 0, edge);
    l->allow_inset_doors = keep;
    if (placed(d)) last_door = as_tiles(d);
}
// A door at a fraction along one edge, when the location may still grow.
bool place_door(int edge, float fraction) {
    VEC2 pos{};
    // The mask brings any number into 0..3: 5 becomes 1 and -1 becomes 3. A refused placement
    // returns before last_door is touched, so the link words keep addressing the earlier door.
    if (!mapgen_place_room_door_link(map_selected(), edge & 3, fraction, &pos)) return false;
    last_door = as_tiles(pos);
    return true;
}
void edge_door(int32_t value) {
    // A location with no rooms left is an ordinary end of growth, so this returns without the
    // console message that a refused placement gets.
    if (mapgen_rooms_available_here() == 0) return;
    const int edge = value & 3;
    const VEC2 a = script_map_anchor_tile();
    // The anchor goes in as a tile and comes back as a fraction along the edge, which is what
    // place_door takes. The edge is already masked, so the fraction and the door are worked out
    // for the same side.
    if (place_door(edge, mapgen_edge_tile_shift_value(edge, sat_i32(a.x), sat_i32(a.y))))
        script_console_printf("EDGE %d DOOR in map #%d\n", edge, map_selected());
    else
        script_console_printf("BAD EDGE DOOR PLACEMENT\n");
}
void word_edge_door(fs_system *sys) { edge_door(fs_pop_int(sys)); }
void word_inset_door(fs_system *sys) {
    const int32_t edge = fs_pop_int(sys);
    LOCATION *l = mapgen_location_here();
    // Without a location there is no flag to lend, so the door is tried under the ordinary rules.
    if (!l) {
        edge_door(edge);
        return;
    }
    const uint8_t keep = l->allow_inset_doors;
    l->allow_inset_doors = 1;
    edge_door(edge);
    l->allow_inset_doors = keep;
}
// An anchor at 64 in a map 256 pixels wide gives 0.25. An empty map gives 0 instead of dividing by
// zero.
float fraction_of(float at, int size) { return size > 0 ? at / static_cast<float>(size) : 0.0f; }
void word_column_door(fs_system *sys) {
    const int32_t dir = fs_pop_int(sys);
    if (mapgen_rooms_available_here() == 0) return;
    // Only the sign of dir matters: negative means the top edge, zero and positive the bottom one.
    // The anchor's x sets the place along it.
    if (!place_door(dir < 0 ? EDGE_TOP : EDGE_BOTTOM, fraction_of(map_anchor.x, map_pixels_w())))
        script_console_printf("BAD COLUMN DOOR PLACEMENT\n");
}
void word_row_door(fs_system *sys) {
    const int32_t dir = fs_pop_int(sys);
    if (mapgen_rooms_available_here() == 0) return;
    script_console_printf("ROW DOOR %d in map #%d\n", dir, map_selected());
    // The same scheme turned sideways: negative is left, the rest is right, and the anchor's y
    // sets the place along the edge.
    place_door(dir < 0 ? EDGE_LEFT : EDGE_RIGHT, fraction_of(map_anchor.y, map_pixels_h()));
}
void word_revert_door(fs_system *) { mapgen_revert_door_here(sat_i32(last_door.x), sat_i32(last_door.y)); }

// The link door at last_door, or null.
TILE *last_link() {
    TILE *t = map_tile(sat_i32(last_door.x), sat_i32(last_door.y));
    // The tile is looked up afresh on each call, so a door that has since been reverted or
    // overwritten gives null rather than a stale link.
    return t && t->id == TILE_LINK_DOOR ? t : nullptr;
}
void word_pick_room(fs_system *sys) {
    const std::string pattern = fs_pop_str(sys);
    TILE *t = last_link();
    // The room behind a door is entered from the opposite side, hence the half turn: edge 1 asks
    // for 3, and edge 3 for (3 + 2) & 3 = 1. A link that already has a template is not picked
    // again and yields 0, as does a missing link.
    fs_push_int(sys, t && t->chosen_template == 0 ? location_pick_room_here(pattern.c_str(), (t->edge + 2) & 3) : 0);
}
void word_peek_room(fs_system *sys) {
    forth_need(sys, 2);
    const int32_t edge = fs_pop_int(sys);
    const std::string pattern = fs_pop_str(sys);
    // The edge is on top of the stack with the pattern under it. A negative edge gives 0, so the
    // -1 that last-edge pushes for "no link" can be passed straight in.
    fs_push_int(sys, edge < 0 ? 0 : location_peek_room_here(pattern.c_str(), (edge % 4 + 2) % 4));
}
void word_rooms_left(fs_system *sys) { fs_push_int(sys, mapgen_rooms_available_here()); }
void word_rooms_created(fs_system *sys) {
    const LOCATION *l = mapgen_location_here();
    fs_push_int(sys, l ? l->rooms_created : 0);
}
void word_rooms_max(fs_system *sys) {
    const LOCATION *l = mapgen_location_here();
    fs_push_int(sys, l ? l->rooms_max : 0);
}
void word_rooms_max_set(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    // Wraps to eight bits like def-rooms-max!, so 260 becomes 4.
    if (LOCATION *l = mapgen_location_here()) l->rooms_max = static_cast<uint8_t>(n & 255);
}
void word_doors_created(fs_system *sys) {
    const LOCATION *l = mapgen_location_here();
    fs_push_int(sys, l ? l->doors_created : 0);
}
void word_doors_unopened(fs_system *sys) { fs_push_int(sys, mapgen_location_unopened_doors()); }
void word_last_link_set(fs_system *sys) {
    const int32_t id = fs_pop_int(sys);
    TILE *t = last_link();
    if (!t) return;
    // Id 0 unsets the link: chosen_template returns to the value pick-room requires before it will
    // choose.
    if (id == 0) {
        t->chosen_template = 0;
        return;
    }
    const ROOMDEF *r = roomdef_get(id);
    // Checked before the tile is written, so an id without a defined room leaves the link as it
    // was. The message tells a null roomdef from one that exists but is not defined.
    if (!r || !r->defined) {
        script_abort("ABORT: target link roomdef (#%d %p) %s", id, static_cast<const void *>(r),
                     r ? "not defined" : "NULL");
        return;
    }
    t->chosen_template = static_cast<uint16_t>(id);
    const LOCATION *l = mapgen_location_here();
    // Takes last_pool as it stands now, or 0 without a location, so the moment last-link! runs
    // decides which pool the link remembers.
    t->chosen_pool = static_cast<int8_t>(l ? l->last_pool : 0);
}
void word_last_edge(fs_system *sys) {
    const TILE *t = last_link();
    fs_push_int(sys, t ? (t->edge & 3) : -1);
}
void word_last_linkxy(fs_system *sys) {
    // x goes first and y ends on top, the order randpos uses and xyzpicklet expects.
    fs_push_int(sys, sat_i32(last_door.x));
    fs_push_int(sys, sat_i32(last_door.y));
}
void word_last_link_tile(fs_system *sys) {
    // Unlike the other link words this does not check the tile's id, so the script gets whatever
    // tile lies at last_door.
    fs_push_user(sys, map_tile(sat_i32(last_door.x), sat_i32(last_door.y)), FORTH_USERTYPE_TILE);
}
void word_edge_inc(fs_system *sys) {
    const int32_t edge = fs_pop_int(sys);
    if (ROOM *r = mapgen_room(map_selected())) {
        int8_t &b = r->edge_budget[edge & 3];
        // Stops at 127, because the budget is an int8_t and one more would wrap to -128.
        if (b < INT8_MAX) ++b;
    }
}
void word_edge_dec(fs_system *sys) {
    const int32_t edge = fs_pop_int(sys);
    if (ROOM *r = mapgen_room(map_selected())) {
        int8_t &b = r->edge_budget[edge & 3];
        // Stops at 0. A budget that is already negative is left alone here, though edge-inc can
        // still raise it.
        if (b > 0) --b;
    }
}

// --- zombies kept in the map

void word_zomb_count(fs_system *sys) { fs_push_int(sys, game_zombie_count()); }
void word_percent_zombs(fs_system *sys) {
    const float p = static_cast<float>(fs_pop_float(sys)) / 100.0f;
    // 25 gives a chance of 0.25 and 150 is held at 1. The finite test comes first because clamp
    // would let a NaN through; infinities end as 0 too.
    game_room_zombify_chance(std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f);
}
int zombie_limit(int32_t n) { return std::clamp(n, 0, 100); }
// Around the anchor, or the map's centre while the anchor is unset.
void zombify(int32_t count, int32_t radius) {
    float x = map_anchor.x, y = map_anchor.y;
    // Both coordinates must be 0 to count as unset; an anchor on just one of the map's axes is
    // used as it is.
    if (x == 0.0f && y == 0.0f) {
        x = static_cast<float>(map_pixels_w()) / 2.0f;
        y = static_cast<float>(map_pixels_h()) / 2.0f;
    }
    // At most 100 zombies per call: 500 becomes 100, and a negative count becomes 0 and spawns
    // nothing.
    const int n = zombie_limit(count);
    if (n > 0) game_pos_zombify(x, y, n, radius);
}
void word_zombs(fs_system *sys) { zombify(fs_pop_int(sys), 10); }
void word_zombs_spread(fs_system *sys) {
    forth_need(sys, 2);
    // The count is on top and the radius below it, so a script writes the radius first: "30 5
    // zombs-spread" asks for 5 zombies with radius 30.
    const int32_t n = fs_pop_int(sys), radius = fs_pop_int(sys);
    zombify(n, radius);
}
void word_zombs_clump(fs_system *sys) { zombify(fs_pop_int(sys), 1); }
void word_xyzpicklet(fs_system *sys) {
    forth_need(sys, 2);
    const int32_t y = fs_pop_int(sys), x = fs_pop_int(sys);
    zombie_picklespawn_at_tilepos(x, y);
}
void word_randpos(fs_system *sys) {
    int x = 0, y = 0;
    // Random tries with a limit, so a map with no free tile cannot hang the script. After 100
    // misses the last pair tried is pushed, and the caller may receive a blocked tile.
    for (int i = 0; i < 100; ++i) {
        x = rnd(1, map_tiles_w() - 2);
        y = rnd(1, map_tiles_h() - 2);
        TILE *t = map_tile(x, y);
        if (t && t->id != TILE_NONE && !tile_collides(t)) break;
    }
    fs_push_int(sys, x);
    fs_push_int(sys, y);
}
void word_ftheme(fs_system *sys) { room_apply_floor_theme_here(fs_pop_int(sys)); }
void word_wtheme(fs_system *sys) { room_apply_wall_theme_here(fs_pop_int(sys)); }
void word_dtheme(fs_system *sys) { room_apply_door_theme_here(fs_pop_int(sys)); }

// --- event words of the room and the location here

// A word reference, or 0 to clear.
fs_handle pop_event_word(fs_system *sys) {
    forth_need(sys, 1);
    // The type is looked at before popping, since an integer and a word reference leave the stack
    // through different calls. 0 clears the event; any other integer aborts.
    if (fs_get_type(sys, -1) == FORTH_INT) {
        const int32_t n = fs_pop_int(sys);
        if (n == 0) return 0;
        script_abort("not a word reference\n");
        return 0;
    }
    return fs_pop_handle(sys);
}
void word_room_events_set(fs_system *sys) {
    const fs_handle h = pop_event_word(sys);
    if (ROOM *r = mapgen_room(map_selected())) r->events = h;
}
void word_room_events(fs_system *sys) {
    const ROOM *r = mapgen_room(map_selected());
    // Pushes integer 0 when no event word is set, which room_here_events! accepts, so a script can
    // save the value and put it back later.
    if (r && r->events) fs_push_handle(sys, r->events);
    else fs_push_int(sys, 0);
}
void word_loc_events_set(fs_system *sys) {
    const fs_handle h = pop_event_word(sys);
    if (LOCATION *l = mapgen_location_here()) l->events = h;
}
void word_loc_events(fs_system *sys) {
    const LOCATION *l = mapgen_location_here();
    if (l && l->events) fs_push_handle(sys, l->events);
    else fs_push_int(sys, 0);
}

const fs_func_row room_words[] = {
    {"random-doors", word_random_doors, 0},
    {"random-edge-door", word_random_edge_door, 0},
    {"random-inset-door", word_random_inset_door, 0},
    {"edge-door", word_edge_door, 0},
    {"inset-door", word_inset_door, 0},
    {"column-door", word_column_door, 0},
    {"row-door", word_row_door, 0},
    {"revert-door", word_revert_door, 0},
    {"pick-room", word_pick_room, 0},
    {"peek-room", word_peek_room, 0},
    {"rooms-left", word_rooms_left, 0},
    {"rooms-created", word_rooms_created, 0},
    {"rooms-max", word_rooms_max, 0},
    {"rooms-max!", word_rooms_max_set, 0},
    {"doors-created", word_doors_created, 0},
    {"doors-unopened", word_doors_unopened, 0},
    {"last-link!", word_last_link_set, 0},
    {"last-edge", word_last_edge, 0},
    {"last-linkxy", word_last_linkxy, 0},
    {"last-link-tile", word_last_link_tile, 0},
    {"edge-inc", word_edge_inc, 0},
    {"edge-dec", word_edge_dec, 0},
    {"zomb-count", word_zomb_count, 0},
    {"%zombs", word_percent_zombs, 0},
    {"zombs", word_zombs, 0},
    {"zombs-spread", word_zombs_spread, 0},
    {"zombs-clump", word_zombs_clump, 0},
    {"xyzpicklet", word_xyzpicklet, 0},
    {"randpos", word_randpos, 0},
    {"ftheme", word_ftheme, 0},
    {"wtheme", word_wtheme, 0},
    {"dtheme", word_dtheme, 0},
};
const fs_int_row map_events[] = {
    {"MAP_EVENT_ENTER", 1}, {"MAP_EVENT_LEAVE", 2}, {"MAP_EVENT_EDGE_TOUCH", 3},
    {"MAP_EVENT_VIEW_LEAVE", MAP_EVENT_VIEW_LEAVE}, {"MAP_EVENT_VIEW_ENTER", MAP_EVENT_VIEW_ENTER},
};
const fs_func_row event_words[] = {
    {"room_here_events!", word_room_events_set, 0},
    {"room_here_events@", word_room_events, 0},
    {"loc_here_events!", word_loc_events_set, 0},
    {"loc_here_events@", word_loc_events, 0},
};
// 32 room words and 4 event words; a new row in either table needs this sum changed.
static_assert(std::size(room_words) + std::size(event_words) == 36);

// --- the general registrar's rows

void word_oclock(fs_system *sys) {
    // Hours become whole seconds: 6.5 gives 23400. Fractions of a second are cut off toward zero.
    game.clock = sat_i32(std::trunc(fs_pop_float(sys) * 3600.0));
}
void word_auto_doors(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    // The field has the opposite sense to the word: "0 auto-doors!" stores 1 and turns them off,
    // any other number stores 0.
    if (LOCATION *l = current_location()) l->auto_doors_off = n == 0;
}
void word_max_auto_doors(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (LOCATION *l = current_location()) l->max_auto_doors = n;
}
void word_auto_door_escape(fs_system *sys) {
    const float p = static_cast<float>(fs_pop_float(sys));
    // Kept as a percentage from 0 to 100, not divided down as %zombs does; NaN and infinities
    // become 0.
    if (LOCATION *l = current_location()) l->auto_door_escape = std::isfinite(p) ? std::clamp(p, 0.0f, 100.0f) : 0.0f;
}
void word_allow_inset_doors(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (LOCATION *l = current_location()) l->allow_inset_doors = static_cast<uint8_t>(n);
}
void word_allow_double_doors(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    if (LOCATION *l = current_location()) l->allow_double_doors = static_cast<uint8_t>(n);
}
void word_rd(fs_system *) {
    // The limit is raised before the door is tried, so that a location that has used up its rooms
    // can grow again. It stays at 100 afterwards.
    if (LOCATION *l = mapgen_location_here()) l->rooms_max = 100;
    const VEC2 d = mapgen_add_random_doors_here(1, 0);
    if (placed(d)) last_door = as_tiles(d);
}

}  // namespace

const fs_func_row script_mapgen_general_words[] = {
    {"o'clock", word_oclock, 0},
    {"auto-doors!", word_auto_doors, 0},
    {"max-auto-doors!", word_max_auto_doors, 0},
    {"%auto-door-escape", word_auto_door_escape, 0},
    {"allow-inset-doors!", word_allow_inset_doors, 0},
    {"allow-double-doors!", word_allow_double_doors, 0},
    {"rd", word_rd, 0},
    {"dd", word_revert_door, 0},
};
// The header declares the table without a bound, so its length can be taken only here and has to
// be exported beside it.
const size_t script_mapgen_general_word_count = std::size(script_mapgen_general_words);

void script_locations(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_locations");
    locationdef_forget_compiled();  // a new boot has none of the earlier words
    // What is registered up to the closing "}" belongs to the locdef vocabulary. The theme words
    // come after it and so stay outside.
    script_do("voc{ locdef");
    fs_register_funcs(sys, locdef_words);
    script_register_const(MODE_FILTERED_PICK, "MODE_FILTERED_PICK");
    script_do("}");
    fs_register_funcs(sys, theme_words);
    // Opened and closed at once: the vocabulary exists by name, with no words added here.
    script_do("voc{ locgen }");
}

void script_room_defs(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_room_defs");
    fs_register_funcs(sys, room_words);
    fs_register_ints(sys, map_events);
    fs_register_funcs(sys, event_words);
}

void script_set_map_anchor(float x, float y) {
    map_anchor.x = x;
    map_anchor.y = y;
}

VEC2 script_map_anchor_tile() {
    // 16 pixels to a tile: an anchor at (40, 95) is in tile (2, 5).
    return VEC2{static_cast<float>(sat_i32(map_anchor.x / 16.0f)), static_cast<float>(sat_i32(map_anchor.y / 16.0f))};
}

void script_mapgen_reset() {
    map_anchor = VEC2{0.0f, 0.0f};
    last_door = VEC2{0.0f, 0.0f};
}
