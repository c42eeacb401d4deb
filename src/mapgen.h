// Level generation: start-up of the tile kinds and the definition tables,
// the running locations of the current region and their entry links, the
// per-map ROOM records, doors and the rooms built behind them, tile writes
// with group tiling, the region map, its lots and its building facades.
// Room plotting from templates lives with the templates (src/roomdef.h).
#pragma once
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/extras/calc.h"
#include "src/map.h"
#include "src/tiledef.h"

struct TILE;

constexpr int LOCATION_MAX = 50;
constexpr int LOCATION_POOLS = 16;
constexpr int LOCATION_SIGN_TEXT = 40;

// One location of the current region; index 0 is the region's own. Cleared at
// each mission start. The records live here until the game record takes them
// in with its per-mission block; mapgen_location is the one way in.
struct LOCATION {
    int32_t seed;              // prefabs that vary by location draw from it
    int32_t entry_door_count;  // doors through which the building is entered
    uint8_t door_index;        // from the last entry link
    uint8_t door_extra;        // stored only
    uint8_t door_x, door_y;    // the building's door on the region map
    int32_t entry_roomdef;     // ROOMDEF id of the entry room once built, 0 before
    int32_t entry_map;         // map id of the entry room once allocated, 0 before
    char sign_text[LOCATION_SIGN_TEXT];
    float sign_shift_x, sign_shift_y;
    float sign_border[3], sign_bg[3], sign_fg[3];
    uint8_t sign_glow;
    uint8_t sign_flags;        // bit 0: the sign is drawn shifted
    int32_t definition;        // LOCATIONDEF id
    WEIGHTED_ITEM choices[LOCATION_POOLS + 1];  // the definition's pool choices, consumed by room picks
    int32_t pool_count;
    int32_t last_pool;         // index + 1 of the pool of the last room picked, 0 none
    uint8_t rooms_max;
    uint8_t rooms_created;
    uint8_t doors_created;
    uint8_t auto_doors_off;
    int32_t max_auto_doors;
    float auto_door_escape;    // percent
    uint8_t allow_inset_doors;
    uint8_t allow_double_doors;
    int32_t rooms_plotted;
    uint32_t events;           // word handle run with MAP_EVENT_ codes
    int32_t wall_theme, door_theme, floor_theme;
};

constexpr int ROOM_MAX = 200;  // map ids 0..199: 0 the region, the rooms after it

struct ROOM_EDGE {
    int8_t leave;    // walking off this edge leaves the map
    uint8_t mapid;   // the map this edge leads to, 0 none
};

// One map of the mission: record 0 is the region, the rooms follow by map id.
// Cleared at each mission start; a record past the map count is not in use.
struct ROOM {
    uint32_t events;          // word handle run with each MAP_EVENT_
    uint8_t map;              // its own map id
    uint8_t locationid;       // LOCATION it belongs to, 0 the region
    uint16_t template_id;     // ROOMDEF it was plotted from, 0 for the region and boxes
    int32_t arrivals;         // the leader entered it this often
    int32_t built;            // 0 while the room behind the door is not made yet
    int32_t departures;       // the leader left it this often
    int32_t w, h;             // size in tiles after plotting
    int32_t door_count;       // doors placed in it
    int8_t edge_budget[4];    // doors that may still be added on each edge; 1 for a new room
    ROOM_EDGE edges[4];       // by EDGE_
    // Kept by the mission flow.
    int32_t active;           // things were on the map this tick (the buckets need clearing)
    int32_t thing_count;      // things on the map at the last thing update
    float alert_x, alert_y;   // where its zombies were last alerted to
    uint8_t alert_flag;
    float alert_strength;
    float view_x, view_y;     // the view kept while the map is not on screen
};

// A facade plan, filled by mapgen_building_start and changed by its word.
struct BUILDING_PLAN {
    int32_t sheet_base;        // first sprite of the facade block
    uint8_t variants;          // facade variants in the block
    uint8_t columns;           // characters of one plan row, sprites of one variant row
    uint8_t variants_per_row;  // variants side by side in the sheet
    uint8_t repeat_row;        // the last plan row that repeats for extra floors
    uint8_t paired;            // random wall picks keep the column's parity
    int8_t gable;              // the 'G' run stands around the door column
    uint8_t unused[3];         // 7, 3, 4 by default; the plotter does not read them
    const char *plan;          // rows of columns characters
};

// The cursor the box walkers pass to a lot callback.
struct MAPGEN_BOX {
    int32_t x, y;              // the current cell
    int32_t x0, y0, x1, y1;    // the box, inclusive
    uint8_t kind;
    int32_t count;             // cells visited so far
    int32_t sprite_base;
    int32_t shift;             // edge shift in pixels, or the target layer
    int32_t seed;              // a callback may keep a generator state here
    int32_t lo, hi;            // random sprite range
};
using mapgen_box_fn = int (*)(MAPGEN_BOX *box);  // non-zero ends the current column

// --- start-up
void mapgen_init();  // the tile kinds, the room templates and the location definitions

// --- locations of the current region
LOCATION *mapgen_location(int id);  // 0..49, else null
int mapgen_location_id(const LOCATION *loc);  // its index, 0 for null
void mapgen_locations_clear();      // all 50 zeroed (the mission start)
LOCATION *mapgen_location_here();   // the location of the selected map's room, or null
int mapgen_current_location();      // the location being set up or built for
void mapgen_set_current_location(int id);
int location_add();                  // the new index; at 50 in use, 0 and nothing changed
int location_configure(int index);   // index, or 0 when the set-up script failed
int location_add_for_locdef_id(int def);
int location_configure_for_locdef_id(int index, int def);  // def 0..255, else 0
int location_add_empty();            // index, or 0 when 50 exist
void location_config_entry_link(TILE *tile, int door_index, int extra, int door_count, int location);

// --- rooms (map ids valid when 0 or below the map count)
void mapgen_rooms_clear();           // the records (the mission start)
ROOM *mapgen_room(int mapid);
int mapgen_room_locid(int mapid);
int mapgen_room_w(int mapid);
int mapgen_room_h(int mapid);
int mapgen_rooms_available_here();
int mapgen_location_unopened_doors();
int mapgen_get_edge_map(int mapid, int edge);  // -1 for none or a bad map or edge
float mapgen_edge_tile_shift_value(int edge, int x, int y);
int mapgen_build_room(int mapid, int template_id, int location);  // 0 for map 0
int mapgen_add_empty_room(int w, int h);  // the new map id, 0 when 200 exist

// --- doors
int mapgen_is_door(const TILE *tile);       // an open or shattered link door
int mapgen_door_is_open(const TILE *tile);
int mapgen_door_is_linked(const TILE *tile);  // .destx and .desty as one value non-zero
int mapgen_pos_is_door(float x, float y);
TILE *mapgen_get_if_door(float x, float y);
// Inline: every zombie on its feet asks it each tick.
inline TILE *mapgen_get_if_closed_door(float x, float y) {
    TILE *t = map_coord_tile(x, y);
    return t && t->id == TILE_LINK_DOOR && t->state > 0 ? t : nullptr;
}
TILE *mapgen_get_if_linked_door(float x, float y);
VEC2 scan_for_nearby_door(float x, float y);  // a door cell's centre, or (0, 0)
VEC2 random_scan_for_door(float x, float y, float radius, int allow_closed);
int mapgen_complete_door_link(TILE *tile, int x, int y);  // 1 when linked afterwards
int mapgen_close_door(int x, int y, int state);  // 1 when the door took the state
TILE *mapgen_place_room_door_link(int mapid, int edge, float fraction, VEC2 *out);
TILE *scan_and_place_room_door_link(int mapid, int edge, VEC2 *out, float fraction);
VEC2 mapgen_add_random_doors_here_ex(int count, int honour_escape, int edge);
VEC2 mapgen_add_random_doors_here(int count, int honour_escape);
int mapgen_revert_door_here(int x, int y);
void get_edge_shift_tile_pos(int edge, float fraction, int *x, int *y);

// --- tile writes
TILE *mapgen_set_tile(int x, int y, int kind);
void mapgen_update_group_tiling_ex(int x, int y, int layer);
void mapgen_put_box_ex(int x0, int y0, int x1, int y1, int hollow, int kind, int sprite);
void mapgen_put_box(int x0, int y0, int x1, int y1, int kind);

// --- the region
void mapgen_region_gen(int w, int h);
void mapgen_empty_region_gen(int w, int h);
void mapgen_scatter_junk();
void mapgen_darken_edges();

// --- lots (tile boxes, inclusive)
void mapgen_do_box_ex(int x0, int y0, int x1, int y1, int kind, int sprite_base, int lo, int hi, mapgen_box_fn fn);
void mapgen_place_edged_box(int x0, int y0, int x1, int y1, int sprite_base, int lo, int hi);
void mapgen_place_base_lot(int x0, int y0, int x1, int y1);
void mapgen_place_base_lot_sidewalk(int x0, int y0, int x1, int y1);
void mapgen_place_hollow_lot(int x0, int y0, int x1, int y1);
void mapgen_place_empty_lot(int x0, int y0, int x1, int y1);
int plot_edged_grasslot(MAPGEN_BOX *box);
void mapgen_set_default_layer(int n);  // 0..4
void mapgen_set_max_layer(int n);      // 0..4
void mapgen_set_no_replace();
void mapgen_box_layers_reset();        // default layer 0, maximum layer 3

// --- buildings, at the script's map anchor
void mapgen_building_start(BUILDING_PLAN *plan);
void mapgen_plot_building(const BUILDING_PLAN *plan, int variant, int width, int extra_floors, int location);
void mapgen_plot_cabin(int seed, int width, int location);
void mapgen_plot_bunker(int seed, int width, int location);
void mapgen_plot_house1(int flags, int width, int location);
void mapgen_plot_house2(int seed, int flags, int width, int location);
void mapgen_plot_house3(int seed, int flags, int width, int location);
void mapgen_plot_yallmart(int seed, int ignored, int stretch, int location);
void mapgen_add_gasbar(int x, int y);
VEC2 mapgen_last_build_size();
VEC2 mapgen_last_build_door_xy();
void mapgen_buildings_reset();  // tests: the last size and door
