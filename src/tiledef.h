// Tile kinds: the template a tile is filled from, its collision mask and the
// action through which the engine asks a tile to draw, to say whether a point
// is solid, to react to things, to be used, to set a door's state and to
// shatter. Also the per-tick scrolling of the water sprites.
#pragma once
#include <cstdint>

#include "src/map.h"

enum {
    TILE_NONE = 0,
    TILE_FLOOR = 1,
    TILE_STREET = 2,
    TILE_SIDEWALK = 3,
    TILE_LOT = 4,
    TILE_DEEP_WATER = 5,
    TILE_DOOR = 6,
    TILE_UNDEFINED = 7,  // never set up: default action, walkable
    TILE_STAIRS = 8,
    TILE_WALLTOP = 9,
    TILE_BLOCK = 10,
    TILE_BLOCK_FLOOR = 11,
    TILE_WRECKAGE = 12,
    TILE_SHELF = 13,
    TILE_SHOP_SIGN = 14,
    TILE_LINK = 15,
    TILE_LINK_DOOR = 16,
    TILE_COUNT = 17,
};

// Codes sent to a kind's action; x, y are tile or pixel coordinates as noted.
enum {
    TILE_ACTION_SET = 1,          // just set by the level generator (tile)
    TILE_ACTION_BEFORE_SET = 2,   // about to be set (tile)
    TILE_ACTION_DRAW = 5,         // draw layer arg (tile centre, pixels); non-zero: drawn by the action
    TILE_ACTION_SOLID = 6,        // is the point solid for thing arg (pixels); arg 0 no thing
    TILE_ACTION_ENTER = 7,        // thing arg entered (tile)
    TILE_ACTION_LEAVE = 8,        // thing arg left (tile)
    TILE_ACTION_ON = 9,           // thing arg stands on it, every tick (pixels)
    TILE_ACTION_MOVED_ONTO = 11,  // thing arg moved onto it (pixels)
    TILE_ACTION_CAN_USE = 13,     // can thing arg use it (tile)
    TILE_ACTION_USE = 14,         // thing arg uses it (tile)
    TILE_ACTION_DOOR_STATE = 15,  // set the door state to arg (tile)
    TILE_ACTION_SHATTER = 16,     // shatter the link sprite (tile)
};

typedef int32_t (*TILE_ACTION_FN)(TILE *tile, int32_t code, float x, float y, int32_t arg);

// One tile kind. The template comes first: map_set_tile copies those 272 bytes.
// The table is filled by tiledef_init at start-up and never changes afterwards.
struct TILEDEF {
    TILE tile;               // template: the kind byte, quad-light 15 on every layer, all else 0
    const char *name;        // the kind's constant name; null for kind 7
    int32_t collision_mask;  // default solid answer: 7 solid, 1 wall top or block floor, 0 walkable
    int32_t group_id;        // read by the level generator's group tiling
    int32_t group_flag;
    uint8_t nospawn;         // zombies are never spawned on it
    float r, g, b;
    TILE_ACTION_FN action;   // null: the default action
    int32_t defined;
};
static_assert(offsetof(TILEDEF, tile) == 0);

// Zeroed and filled with the built-in kinds by tiledef_init: at start-up and
// again when the sheets are reloaded (Ctrl-F2). Lives until exit.
extern TILEDEF tile_info_[TILE_COUNT];

// --- table
void tiledef_init();           // fills the kinds; clears the scroll slots' used flags
// Its kind; kind 7's record for a kind outside 0..16 (a kind written by a
// script's raw field word may be anything). Inline: every solid test asks it.
inline const TILEDEF *tiledef_of(const TILE *tile) {
    const int kind = tile->id;
    return &tile_info_[kind >= 0 && kind < TILE_COUNT ? kind : TILE_UNDEFINED];
}

// --- actions
int32_t tile_action_ex(TILE *tile, int32_t code, float x, float y, int32_t arg);  // 0 for no tile
int32_t tile_action(TILE *tile, int32_t code);
int32_t tile_action_default(TILE *tile, int32_t code, float x, float y, int32_t arg);
int32_t tile_collides(TILE *tile);  // the solid action with no point and no thing

// --- water and helpers
void tiledef_update();         // scrolls the water sprites, once per simulated tick
void tile_scroll_ex(int slot, int spriteid, float dx, float dy);  // slot 0..7
float tile_wrap(float coordinate, float size);  // offset within a cell; negative below 0
