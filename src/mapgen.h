// Level generation: start-up of the tile kinds and the definition tables,
// and the running locations of the current region.
#pragma once
#include <cstdint>

#include "framework/core/rnd.h"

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

// --- start-up
void mapgen_init();  // the tile kinds, the room templates and the location definitions

// --- locations of the current region
LOCATION *mapgen_location(int id);  // 0..49, else null
int mapgen_location_id(const LOCATION *loc);  // its index, 0 for null
void mapgen_locations_clear();      // all 50 zeroed (the mission start)
