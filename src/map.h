// Maps and tiles: the 255 tile maps of a mission, the one selected map every
// tile access goes through, tile lookups and filling tiles from a kind's
// template. Tile kinds and their actions live in src/tiledef.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/extras/calc.h"

struct SPRITE;

enum { MAP_COUNT = 255 };  // ids 0..254: 0 the region, 1..199 rooms
// Tiles on a side of one map: regions and room files stop at 256; this leaves
// the editors room and keeps one map's tiles under 72 MB.
constexpr int MAP_SIDE_MAX = 512;
enum { LAYER_FLOOR = 0, LAYER_FLOORTOP = 1, LAYER_WALLSIDE = 2, LAYER_WALLTOP = 3, LAYER_FINAL = 4, LAYER_COUNT = 5 };
enum { EDGE_TOP = 0, EDGE_RIGHT = 1, EDGE_BOTTOM = 2, EDGE_LEFT = 3 };
enum { TILE_DECALS = 3 };
constexpr int32_t FORTH_USERTYPE_TILE = 4;  // user index of TILE values on the script stack

// One drawing layer of a tile.
struct TILE_LAYER {
    int16_t spriteid;     // offset from the map's tile sheet; 0 nothing drawn
    uint8_t spritebits;   // added to spriteid: group-tiling variant or door state
    uint8_t quadlight;    // bits 0..3 light the four corners; 15 all
    uint8_t spare;
    int8_t offx, offy;    // pixels
    uint8_t flipx;        // mirrored
    uint8_t rot;          // quarter turns
    uint8_t spare2;
};
static_assert(sizeof(TILE_LAYER) == 10);

// Floor debris, drawn as layers -1, -2, -3.
struct TILE_DECAL {
    int16_t spriteid;     // into the engine's sprite table; 0 empty
    int8_t offx, offy;
    uint8_t frame;
    uint8_t rot;          // quarter turns
    uint8_t spare[2];
    float r, g, b;
};
static_assert(sizeof(TILE_DECAL) == 20);

struct TILE_GOAL {
    uint8_t dist;         // path distance; 255 unreached
    uint8_t quad[4];      // distances of the four 8-pixel quads
    uint8_t spare;
    uint8_t tag;          // tag of the goal map that wrote them
};
static_assert(sizeof(TILE_GOAL) == 7);

struct TILE_RGB {
    float r, g, b;
};

// A zombie kept in the tile while it is out of sight.
struct TILE_PICKLE {
    int32_t zombietype;   // its looks
    uint8_t hitpoints;    // 0: the block is empty
    uint8_t state;
    uint8_t spare[2];     // cleared with hitpoints and state as one word
};
static_assert(sizeof(TILE_PICKLE) == 8);

// One map cell. It is the script user type "tile" and the first 272 bytes of
// its kind's TILEDEF, so its layout is fixed: fixed-width fields only, no
// pointer. Tiles live in their map's array, zeroed by map_init and map_clear
// (or filled by map_init_to), overwritten whole by map_set_tile.
struct TILE {
    int8_t id;                  // .id: TILE_ kind; 0 an empty cell, never drawn
    uint8_t spare0;
    TILE_LAYER layers[LAYER_COUNT];
    TILE_DECAL decals[TILE_DECALS];
    TILE_GOAL goal;
    uint8_t spare1;
    uint16_t occupant;          // thing occupying the tile this tick; 0 none
    int16_t zombie_count;       // zombies standing on it this tick
    uint16_t bucket_head;       // first thing of the bucket with these coordinates
    uint8_t spare2[2];
    TILE_RGB static_light[4];   // corner light
    TILE_RGB dynamic_light[4];
    uint8_t sign_location;      // LOCATION whose sign a shop-sign tile draws
    uint8_t group_bits;         // neighbours of the same group: bit 0 up, 1 right, 2 down, 3 left
    int16_t info;               // .info: door sprite layer, shop-sign text width, link sprite layer
    int8_t state;               // .state: door state; 0 or below open, 1 closed, above 1 not for humans
    uint8_t wet;                // .wet
    uint8_t spare3[2];
    uint32_t tile_cyoa;         // .tile_cyoa: word handle of the dialog
    uint32_t tile_events;       // .tile_events: word handle of the event word
    uint8_t locationid;         // .locationid
    uint8_t roomid;             // .roomid: map the tile belongs to or leads to
    uint8_t edge;               // low two bits an EDGE_ value
    uint8_t destx, desty;       // .destx, .desty: the far tile of a link, or a stored zombie's target
    uint8_t spare4[3];
    TILE_PICKLE pickle;         // stored zombie
    uint8_t door_shake;         // rattle after a bang; cleared when the door state is set
    int8_t hits;                // .hits: bangs a door has taken
    struct {
        int8_t lootid;          // .item.lootid: loot on a shelf
        int8_t lootamount;      // .item.lootamount
    } item;
    int8_t door_index;          // entrance number among its building's doors
    uint8_t spare5;
    uint16_t chosen_template;   // ROOMDEF id for the room behind; 0 pick from the pools
    int8_t chosen_pool;         // pool index + 1 of the chosen template
    uint8_t spare6;
    int16_t shake_particle;     // particle slot + 1 of the door's rattle; 0 none
    uint8_t spare7[4];
};
static_assert(sizeof(TILE) == 272, "the script user type and the TILEDEF template are 272 bytes");
static_assert(offsetof(TILE, layers) == 2 && offsetof(TILE, decals) == 52 && offsetof(TILE, goal) == 112);
static_assert(offsetof(TILE, static_light) == 128 && offsetof(TILE, tile_cyoa) == 232);
static_assert(offsetof(TILE, pickle) == 248 && offsetof(TILE, shake_particle) == 266);

typedef void (*MAP_ROW_FN)(float row, int layer);

// One map. The table is zeroed once on the first map_init of the run; a map
// owns its tiles from map_init until map_init again or map_exit.
struct MAP {
    SPRITE *tile_base;          // first sprite of the tile sheet it draws from
    TILE *tiles;                // tiles_w * tiles_h, row by row; null while the map does not exist
    int32_t tiles_w, tiles_h;
    int32_t tile_w, tile_h;     // pixels per tile; 8 until set
    float scale_x, scale_y;     // extra scale of tile sprites
    int32_t pixel_w, pixel_h;   // tile size times tile count
    int32_t view_w, view_h;     // visible window in screen pixels, set every frame
    MAP_ROW_FN row_callback;    // run by the map drawing after each row; the game sets none
};

// Zeroed before the first map is made; map_init gives the selected map zeroed
// tiles (map_init_to copies of one tile), in the array it had when they fit
// (else a new one), and map_exit frees them all at exit
// (map_reset, for tests, frees and zeroes the lot). The map module owns the
// tile arrays.
extern MAP layer_[MAP_COUNT];
extern MAP *curmap;     // the selected map
extern int32_t curmapid;

// --- selection and life cycle
// Returns the id selected before; above 254 (or below 0) changes nothing and returns 0.
// Inline: every walk selects the map of the thing it starts from.
inline int map_select(int id) {
    if (id < 0 || id >= MAP_COUNT) return 0;
    const int before = curmapid;
    curmapid = id;
    curmap = &layer_[id];
    return before;
}
inline int map_selected() { return curmapid; }
inline int map_exists(int id) { return id >= 0 && id < MAP_COUNT && layer_[id].tiles != nullptr; }
int map_init(int w, int h);  // (re)creates the selected map; 1, or -1 for a side outside 1..MAP_SIDE_MAX or no memory
int map_init_to(int w, int h, const TILE *fill);  // map_init with every tile a copy of fill (zeroed for null)
void map_clear();            // zeroes every tile of the selected map
void map_exit();             // frees the tiles of all maps
void map_reset();            // frees everything, zeroes the table and selects map 0 (tests)
void map_set_tile_base(SPRITE *base, int tile_w, int tile_h);
void map_set_view(int w, int h);
// Of the selected map; inline, as the tick asks them of each thing.
inline int map_tiles_w() { return curmap->tiles_w; }
inline int map_tiles_h() { return curmap->tiles_h; }
inline int map_pixels_w() { return curmap->pixel_w; }
inline int map_pixels_h() { return curmap->pixel_h; }
size_t map_tile_bytes();     // bytes of the tiles all maps use (an array kept from a larger map holds more)

// --- tiles
// Inline: every probe of the world goes through these two.
// Null outside the map.
inline TILE *map_tile(int tx, int ty) {
    const MAP *m = curmap;
    // Sides are never negative: one unsigned test a side refuses below 0 too.
    if (static_cast<unsigned>(tx) >= static_cast<unsigned>(m->tiles_w) ||
        static_cast<unsigned>(ty) >= static_cast<unsigned>(m->tiles_h))
        return nullptr;
    return &m->tiles[static_cast<size_t>(ty) * static_cast<size_t>(m->tiles_w) + static_cast<size_t>(tx)];
}
// The tile under a pixel point; null outside.
inline TILE *map_coord_tile(float x, float y) {
    const MAP *m = curmap;
    // Written so that NaN fails too.
    if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(m->pixel_w) && y < static_cast<float>(m->pixel_h)))
        return nullptr;
    return map_tile(static_cast<int>(x / static_cast<float>(m->tile_w)), static_cast<int>(y / static_cast<float>(m->tile_h)));
}
VEC2 map_coord_tile_snap(int x, int y);      // the top-left pixel of the tile holding the point
TILE *map_set_tile(int tx, int ty, int kind);  // the kind's template over the tile; null outside or for a bad kind
void map_clear_to(int kind);
void tile_clear_pickle(TILE *tile);
int tile_is_pickled(const TILE *tile);
int map_tile_live(const TILE *tile);  // a tile of a map that exists now (script values may be stale)

// --- drawing (into the shell's sprite batches, at the pen)
// One layer of the selected map for a view centred on map pixel (x, y): 0..4
// the tile layers, -1..-3 the decal slots.
void map_draw(float x, float y, int layer);

// Selects a map for the life of the object and selects the previous one again
// when it goes out of scope, on every return path.
class MapSelection {
public:
    explicit MapSelection(int id) : previous_(map_selected()) { map_select(id); }
    ~MapSelection() { map_select(previous_); }
    MapSelection(const MapSelection &) = delete;
    MapSelection &operator=(const MapSelection &) = delete;
    int previous() const { return previous_; }

private:
    int previous_;
};
