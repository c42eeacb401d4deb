/*
 * Places doors on tile maps and, when a door is first used, makes the room behind it and ties the
 * two doors together. A new door starts without a destination; mapgen_complete_door_link chooses
 * the map it leads to, and build_room_and_link_door plots that map, finds a spot on the opposite
 * edge and writes both links. Most functions work on the selected map, so code that needs another
 * one holds a MapSelection for just that scope. Room and location records in game.mission are
 * shared by all steps: their door counts and edge budgets decide how many more doors a room may
 * get. A map id must come from allocate_map, or otherwise lie below the map count, before its
 * record can be reached.
 */
#include "src/mapgen.h"
#include "src/game_fx.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>

#include "src/game.h"
#include "src/locationdef.h"
#include "src/console.h"
#include "src/error_state.h"
#include "src/tiledef.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/graphics.h"
#include "src/map.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/tiledef.h"

// Used before their definitions below.
static int build_room_and_link_door(TILE *door, int target, int x, int y);
static int is_valid_door_location(const TILE *tile, int edge, int x, int y);
static TILE *mapgen_place_door_here(int x, int y, int door_theme);
static void mapgen_update_group_tiling(int x, int y);

namespace {
// The locations and rooms live in the game record's per-mission block.
LOCATION (&locations)[LOCATION_MAX] = game.mission.locations;
ROOM (&rooms)[ROOM_MAX] = game.mission.rooms;
int current_location = 0;  // the location the location words and room building act on
bool said_unlinkable = false;  // the log has told this mission that a door could not be linked

// A link keeps the far door's cell in .destx/.desty, 8 bits each.
constexpr int LINK_TILE_MAX = 255;

// A cell outside 0 to 255 would lose its high bits when stored: column 256 would become 0 and the
// link would name the wrong tile.
bool fits_link(int x, int y) { return x >= 0 && y >= 0 && x <= LINK_TILE_MAX && y <= LINK_TILE_MAX; }

// Logs once only; mapgen_rooms_clear arms it again.
void say_unlinkable(int x, int y) {
    if (said_unlinkable) return;
    said_unlinkable = true;
    char text[160];
    std::snprintf(text, sizeof text, "Door at tile %d,%d not linked: a door link holds tiles 0 to %d.\n", x, y,
                  LINK_TILE_MAX);
    error_append_logfile(text);
}

// In this order the opposite edge is always (edge + 2) & 3, for example right 1 gives left 3, and
// -dx4, -dy4 point into the map from an edge.
constexpr int dx4[4] = {0, 1, 0, -1};  // by EDGE_: up, right, down, left
constexpr int dy4[4] = {-1, 0, 1, 0};

bool horizontal(int edge) { return edge == EDGE_TOP || edge == EDGE_BOTTOM; }

int edge_length(int edge) { return horizontal(edge) ? map_tiles_w() : map_tiles_h(); }

// The cell at position p along the edge's door row or column.
void edge_cell(int edge, int p, int *x, int *y) {
    switch (edge & 3) {
    case EDGE_TOP: *x = p, *y = 1; break;
    case EDGE_RIGHT: *x = map_tiles_w() - 1, *y = p; break;
    case EDGE_BOTTOM: *x = p, *y = map_tiles_h() - 1; break;
    default: *x = 0, *y = p; break;
    }
}

bool kind_is(const TILE *t, int kind) { return t && t->id == kind; }

// A new map id with a fresh record, or -1 when every id is in use. The count
// may lag behind the maps in use (a caller that made maps by hand): the map
// being built from and every room built this mission are passed over, since
// plotting one again frees the tiles its caller still holds.
int allocate_map() {
    // Id 0 is the region, so new maps start at 1 even when nothing has been counted yet.
    if (game.map_count < 1) game.map_count = 1;
    while (game.map_count < ROOM_MAX && (game.map_count == map_selected() || rooms[game.map_count].built))
        ++game.map_count;
    if (game.map_count >= ROOM_MAX) return -1;
    const int id = game.map_count++;
    ROOM &r = rooms[id];
    // The record may hold values from an earlier use, so it is zeroed before the budget of one
    // door per edge is set.
    std::memset(&r, 0, sizeof r);
    r.map = static_cast<uint8_t>(id);
    for (int8_t &b : r.edge_budget) b = 1;
    return id;
}

// Used before a room is plotted a second time, since things put there by the first layout would
// otherwise stay in the new one.
void free_things_on(int mapid) {
    for (int id = 1; id < 600; ++id) {
        THING *t = thing_get_active(id);
        if (t && t->mapid == mapid) thing_free(t);
    }
}

// The location goes into the record before plotting, because mapgen_location_here finds the
// location through the selected map's record and must already give the right one while the
// template is plotted.
void build_room_body(int mapid, int template_id, int location) {
    ROOM *room = &rooms[mapid];
    room->map = static_cast<uint8_t>(mapid);
    room->locationid = static_cast<uint8_t>(location);
    room->template_id = static_cast<uint16_t>(template_id);
    {
        MapSelection sel(mapid);
        roomdef_plot(template_id);
        room->w = map_tiles_w();
        room->h = map_tiles_h();
    }
    // allocate_map passes over ids with this flag set, so the map cannot be handed out again.
    room->built = 1;
    if (LOCATION *l = mapgen_location(location)) ++l->rooms_plotted;
}

// The fraction of the edge at which a room's back door should stand.
float back_fraction(const TILE *door, const LOCATION *l, int on_region, int x, int y) {
    // Region doors are spread by their index, so with 2 entry doors index 1 gives 0.5. Otherwise
    // the back door keeps the relative place of the door it answers: column 6 of 24 gives 0.25.
    // The division uses the selected map's size, so the door's own map must be selected here.
    if (on_region && l->entry_door_count != 0)
        return static_cast<float>(door->door_index) / static_cast<float>(l->entry_door_count);
    return mapgen_edge_tile_shift_value(door->edge & 3, x, y);
}

// Step 5 of the room building: the first valid door place along the back
// edge of the selected map, walking back and forth from the drawn place.
float nearest_door_fraction(int edge, float fraction) {
    int x, y;
    get_edge_shift_tile_pos(edge, fraction, &x, &y);
    const int len = edge_length(edge);
    if (len <= 0) return 0.0f;
    int p = horizontal(edge) ? x : y;
    // Heads for the nearer end first, then turns and covers the rest. With length 10 and a start
    // at 3 it visits 3, 2, 1, 0, then 0 up to 9, which is 14 steps and within the limit of 2 *
    // len.
    int dir = p < len - 1 - p ? -1 : 1;
    for (int step = 0; step < 2 * len; ++step) {
        int cx, cy;
        edge_cell(edge, p, &cx, &cy);
        if (is_valid_door_location(map_tile(cx, cy), edge, cx, cy))
            return static_cast<float>(p) / static_cast<float>(len);
        p += dir;
        if (p < 0) p = 0, dir = 1;
        if (p >= len) p = len - 1, dir = -1;
    }
    // Zero also means that nothing was found. The caller does not test for it but tries to place
    // the door there and handles the failure.
    return 0.0f;
}

// The linked door on the selected map's edge that leads to the map, nearest
// the fraction's place; null when there is none.
TILE *existing_back_door(int edge, float fraction, int to_map, int *bx, int *by) {
    // The cells compared lie on one edge, so the distance is just the gap along it, and of two
    // equally near doors the lower position wins. The outputs are written only when a door is
    // found.
    int x0, y0;
    get_edge_shift_tile_pos(edge, fraction, &x0, &y0);
    TILE *best = nullptr;
    int best_d = 0;
    for (int p = 0; p < edge_length(edge); ++p) {
        int cx, cy;
        edge_cell(edge, p, &cx, &cy);
        TILE *t = map_tile(cx, cy);
        if (!kind_is(t, TILE_LINK_DOOR) || (t->edge & 3) != edge || t->roomid != to_map || !mapgen_door_is_linked(t))
            continue;
        const int d = std::abs(cx - x0) + std::abs(cy - y0);
        if (!best || d < best_d) {
            best = t;
            best_d = d;
            *bx = cx;
            *by = cy;
        }
    }
    return best;
}

// Takes the first of layers 2, 3 and 4 whose sprite lies at or after the door block. The fallback
// may lie before the block, so a caller that subtracts the base must be ready for a negative
// result.
int door_sprite(const TILE *t) {
    for (int layer : {2, 3, 4})
        if (t->layers[layer].spriteid >= inside_tiles_doors_id) return t->layers[layer].spriteid;
    return t->layers[4].spriteid;
}
}  // namespace

void mapgen_init() {
    tiledef_init();
    roomdef_init();
    locationdef_init();
}

// ---------------------------------------------------------------- locations and rooms

LOCATION *mapgen_location(int id) { return id >= 0 && id < LOCATION_MAX ? &locations[id] : nullptr; }

// A pointer outside the table also gives 0, which is the region's index too, so the result alone
// does not tell a bad pointer from the region.
int mapgen_location_id(const LOCATION *loc) {
    if (!loc || loc < locations || loc >= locations + LOCATION_MAX) return 0;
    return static_cast<int>(loc - locations);
}

void mapgen_locations_clear() { std::memset(locations, 0, sizeof locations); }

int mapgen_current_location() { return current_location; }
// An index out of range selects location 0 instead of keeping the old choice.
void mapgen_set_current_location(int id) { current_location = id >= 0 && id < LOCATION_MAX ? id : 0; }

// The locations are not touched here; mapgen_locations_clear does that.
void mapgen_rooms_clear() {
    std::memset(rooms, 0, sizeof rooms);
    current_location = 0;
    said_unlinkable = false;
}

ROOM *mapgen_room(int mapid) {
    // The region's record can be reached even while the map count is still 0. Every other id must
    // be below the count, which is why allocate_map raises it before the record is used.
    if (mapid == 0) return &rooms[0];
    return mapid > 0 && mapid < game.map_count && mapid < ROOM_MAX ? &rooms[mapid] : nullptr;
}

int mapgen_room_locid(int mapid) {
    const ROOM *r = mapgen_room(mapid);
    // A bad map id gives 0, the same as a map that belongs to the region.
    return r ? r->locationid : 0;
}

int mapgen_room_w(int mapid) {
    MapSelection sel(mapid);
    return map_tiles_w();
}

int mapgen_room_h(int mapid) {
    MapSelection sel(mapid);
    return map_tiles_h();
}

LOCATION *mapgen_location_here() {
    const ROOM *r = mapgen_room(map_selected());
    return r ? mapgen_location(r->locationid) : nullptr;
}

int mapgen_rooms_available_here() {
    const LOCATION *l = mapgen_location_here();
    if (!l || l->rooms_max <= 1) return 0;
    // One room needs no door from inside the location, so rooms_max 5 allows 4 doors; with 3
    // created, one is left. Back doors are taken off the count again when they are linked.
    const int m = l->rooms_max - 1;
    return std::max(0, std::min(m, m - l->doors_created));
}

int mapgen_location_unopened_doors() {
    const LOCATION *l = mapgen_location_here();
    // The extra 1 stands for the entry room, which is counted in rooms_created but not reached
    // through a counted door. With 3 doors and 2 rooms, 2 doors are still unopened.
    return l ? std::max(0, l->doors_created + 1 - l->rooms_created) : 0;
}

int mapgen_get_edge_map(int mapid, int edge) {
    const ROOM *r = mapgen_room(mapid);
    if (!r || edge < 0 || edge > 3) return -1;
    if (r->edges[edge].mapid) return r->edges[edge].mapid;
    // In an edge record 0 means no map, so a room cannot store the region as its neighbour. That
    // way back is worked out from the region's own record: if the region's right edge leads to map
    // 5, the left edge of map 5 gives 0.
    return rooms[0].edges[(edge + 2) & 3].mapid == mapid ? 0 : -1;
}

float mapgen_edge_tile_shift_value(int edge, int x, int y) {
    if (horizontal(edge & 3)) return map_tiles_w() ? static_cast<float>(x) / static_cast<float>(map_tiles_w()) : 0.0f;
    return map_tiles_h() ? static_cast<float>(y) / static_cast<float>(map_tiles_h()) : 0.0f;
}

int mapgen_build_room(int mapid, int template_id, int location) {
    // The id must already be below the map count; none is allocated here. Edge budgets and
    // rooms_created are left alone as well, and only rooms_plotted goes up.
    if (mapid <= 0 || !mapgen_room(mapid) || !mapgen_location(location)) return 0;
    build_room_body(mapid, template_id, location);
    return 1;
}

int mapgen_add_empty_room(int w, int h) {
    const int id = allocate_map();
    // allocate_map reports failure as -1, but callers of this function get 0, which can never be a
    // new room.
    if (id < 0) return 0;
    MapSelection sel(id);
    roomdef_empty_room(w, h);
    rooms[id].w = map_tiles_w();
    rooms[id].h = map_tiles_h();
    rooms[id].built = 1;
    return id;
}

// ---------------------------------------------------------------- door queries

int mapgen_door_is_linked(const TILE *t) {
    // Both bytes are read as one number, so a link to 0,5 counts (1280) and only 0,0 reads as
    // unlinked.
    return t && (t->destx | (t->desty << 8)) != 0;
}

// State 0 is open and a negative state is shattered; a positive state is closed and fails the
// test.
int mapgen_is_door(const TILE *t) { return kind_is(t, TILE_LINK_DOOR) && t->state <= 0; }
int mapgen_door_is_open(const TILE *t) { return mapgen_is_door(t); }

int mapgen_pos_is_door(float x, float y) {
    const TILE *t = map_coord_tile(x, y);
    return kind_is(t, TILE_LINK_DOOR) && mapgen_door_is_linked(t);
}

TILE *mapgen_get_if_door(float x, float y) {
    TILE *t = map_coord_tile(x, y);
    return kind_is(t, TILE_LINK_DOOR) ? t : nullptr;
}

TILE *mapgen_get_if_linked_door(float x, float y) {
    TILE *t = mapgen_get_if_door(x, y);
    return mapgen_door_is_linked(t) ? t : nullptr;
}

VEC2 scan_for_nearby_door(float x, float y) {
    // Rounding down keeps a position just left of the map in column -1 instead of pulling it into
    // column 0.
    const int tx = sat_floor_i32(x / 16.0f), ty = sat_floor_i32(y / 16.0f);
    // A door in the caller's own cell wins without any distance test. Cell centres on the map are
    // at least 8 in both axes, so 0,0 can stand for no door.
    if (kind_is(map_tile(tx, ty), TILE_LINK_DOOR)) return VEC2{tx * 16.0f + 8.0f, ty * 16.0f + 8.0f};
    static constexpr int dirs8[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    VEC2 best{0.0f, 0.0f};
    float best_d = 0.0f;
    bool found = false;
    for (const auto &d : dirs8) {
        const int cx = tx + d[0], cy = ty + d[1];
        if (!kind_is(map_tile(cx, cy), TILE_LINK_DOOR)) continue;
        const float px = cx * 16.0f + 8.0f, py = cy * 16.0f + 8.0f;
        // Squared distances are enough for a comparison, so no root is taken.
        const float dd = (px - x) * (px - x) + (py - y) * (py - y);
        if (!found || dd < best_d) best = VEC2{px, py}, best_d = dd, found = true;
    }
    return best;
}

VEC2 random_scan_for_door(float x, float y, float radius, int allow_closed) {
    // The radius is in tiles, and each axis is drawn separately, so the area is a square. Only
    // this one cell is tested, and a call can miss a door that is well within the radius.
    float px = x + frnd(-1.0f, 1.0f) * 16.0f * radius;
    float py = y + frnd(-1.0f, 1.0f) * 16.0f * radius;
    // A point drawn past the border is pulled onto the last pixel, so the cells along the border
    // are hit more often than others.
    px = std::clamp(px, 0.0f, static_cast<float>(std::max(0, map_pixels_w() - 1)));
    py = std::clamp(py, 0.0f, static_cast<float>(std::max(0, map_pixels_h() - 1)));
    const int tx = sat_floor_i32(px / 16.0f), ty = sat_floor_i32(py / 16.0f);
    const TILE *t = map_tile(tx, ty);
    if (!kind_is(t, TILE_LINK_DOOR) || !mapgen_door_is_linked(t)) return VEC2{0.0f, 0.0f};
    const REGIONDEF *region = regiondef_here();
    // Here roomid 0 means that the door leads out to the region, which such a region definition
    // rules out as a goal.
    if (region && region->no_outside && t->roomid == 0) return VEC2{0.0f, 0.0f};
    if (t->state <= 0 || allow_closed) return VEC2{tx * 16.0f + 8.0f, ty * 16.0f + 8.0f};
    return VEC2{0.0f, 0.0f};
}

// ---------------------------------------------------------------- door placement

void get_edge_shift_tile_pos(int edge, float fraction, int *x, int *y) {
    edge &= 3;
    const int len = edge_length(edge);
    // Every cell but the two corner walls can hold a door.
    const float lo = 1.0f, hi = static_cast<float>(std::max(1, len - 2));
    // With length 20, fraction 0 gives 0 and is raised to 1, while fraction 1 gives 20 and is
    // lowered to 18.
    float v = fraction * static_cast<float>(len);
    // Only a NaN differs from itself; it is replaced because it would slip through the limits
    // below.
    if (!(v == v)) v = lo;
    v = std::min(std::max(v, lo), hi);
    // A cell's own fraction times the length gives the cell back.
    edge_cell(edge, sat_i32(v + 1e-4f), x, y);
}

static int is_valid_door_location(const TILE *t, int edge, int x, int y) {
    if (!kind_is(t, TILE_WALLTOP) && !kind_is(t, TILE_BLOCK)) return 0;
    if (!fits_link(x, y)) return 0;  // its link could not name it
    int ix = x, iy = y;
    switch (edge & 3) {
    case EDGE_TOP: iy = y + 1; break;
    case EDGE_RIGHT: ix = x - 1; break;
    // The floor is looked for two rows above the door row at the bottom but one cell in at the
    // other edges: in a map 12 tiles high the door row is 11 and row 9 must be floor.
    case EDGE_BOTTOM: iy = y - 2; break;
    default: ix = x + 1; break;
    }
    if (!kind_is(map_tile(ix, iy), TILE_FLOOR)) return 0;
    const LOCATION *l = mapgen_location_here();
    if (l && l->allow_double_doors) return 1;
    // Doors may not touch, neither side by side nor across a corner wall that shares an edge with
    // this cell, unless the location allows double doors.
    for (int d = 0; d < 4; ++d) {
        const TILE *n = map_tile(x + dx4[d], y + dy4[d]);
        if (kind_is(n, TILE_LINK) || kind_is(n, TILE_LINK_DOOR)) return 0;
    }
    return 1;
}

static int mapgen_adjacent_door_edge(int x, int y) {
    // The outer side is the first neighbour, in the order up, right, down, left, that is empty or
    // off the map. A cell with two such sides gets the earlier one, and one with none gets edge 0.
    for (int d = 0; d < 4; ++d) {
        const TILE *n = map_tile(x + dx4[d], y + dy4[d]);
        if (!n || n->id == TILE_NONE) return d;
    }
    return 0;
}

TILE *mapgen_place_room_door_link(int mapid, int edge, float fraction, VEC2 *out) {
    MapSelection sel(mapid);
    // If the selection did not take, another map is still selected and the door would be cut into
    // the wrong one.
    if (map_selected() != mapid || !map_exists(mapid)) return nullptr;
    edge &= 3;
    const ROOM *room = mapgen_room(mapid);
    const LOCATION *l = room ? mapgen_location(room->locationid) : nullptr;
    int x, y;
    get_edge_shift_tile_pos(edge, fraction, &x, &y);
    // A link to 0,0 reads as no link at all, so no door may stand there.
    if (x == 0 && y == 0) return nullptr;
    if (l && l->allow_inset_doors) {
        // Inward past empty cells (and, on the top edge, the first wall top).
        const int sx = -dx4[edge], sy = -dy4[edge];
        bool walltop_skipped = false;
        for (;;) {
            const TILE *c = map_tile(x, y);
            // The walk crossed the whole map without meeting anything solid, so there is no wall
            // to hold a door.
            if (!c) return nullptr;
            if (c->id == TILE_NONE) {
            } else if (edge == EDGE_TOP && c->id == TILE_WALLTOP && !walltop_skipped) {
                // Only one wall top is passed over; the walk stops at a second one.
                walltop_skipped = true;
            } else {
                break;
            }
            x += sx, y += sy;
        }
    }
    TILE *t = map_tile(x, y);
    if (!is_valid_door_location(t, edge, x, y)) return nullptr;
    t = mapgen_set_tile(x, y, TILE_LINK_DOOR);
    if (!t) return nullptr;
    // This value lasts only until mapgen_place_door_here works the edge out again from the empty
    // neighbours, so an inset door can end up with a different edge.
    t->edge = static_cast<uint8_t>(edge);
    mapgen_place_door_here(x, y, roomdef_pick_door_theme(room ? room->template_id : 0));
    if (out) *out = VEC2{static_cast<float>(x), static_cast<float>(y)};
    return t;
}

static TILE *mapgen_place_door_here(int x, int y, int door_theme) {
    TILE *t = map_tile(x, y);
    if (!t) return nullptr;
    roomdef_set_door(map_selected(), door_theme, x, y);
    const int edge = mapgen_adjacent_door_edge(x, y);
    t->edge = static_cast<uint8_t>(edge);
    if (ROOM *room = mapgen_room(map_selected())) {
        // The budget is lowered without a test and may fall below zero, so readers must compare
        // with <= 0. Only the random door placement respects it; a direct placement always goes
        // through.
        --room->edge_budget[edge];
        ++room->door_count;
        t->locationid = room->locationid;
        if (LOCATION *l = mapgen_location(room->locationid)) ++l->doors_created;
    }
    // A new door starts open one time in four and closed otherwise.
    tile_action_ex(t, TILE_ACTION_DOOR_STATE, static_cast<float>(x), static_cast<float>(y), game_onein(4) ? 0 : 1);
    return t;
}

TILE *scan_and_place_room_door_link(int mapid, int edge, VEC2 *out, float fraction) {
    MapSelection sel(mapid);
    if (map_selected() != mapid || !map_exists(mapid)) return nullptr;
    edge &= 3;
    int x, y;
    get_edge_shift_tile_pos(edge, fraction, &x, &y);
    const int len = edge_length(edge);
    int p = horizontal(edge) ? x : y;
    // From the wanted place the scan runs in one random direction and wraps round, so each
    // position is tried once: length 10, start 8 and direction 1 give 8, 9, 0, and so on up to 7.
    const int dir = rndsign() < 0.0f ? -1 : 1;
    for (int i = 0; i < len; ++i) {
        if (TILE *t = mapgen_place_room_door_link(mapid, edge, static_cast<float>(p) / static_cast<float>(len), out))
            return t;
        p += dir;
        if (p < 0) p = len - 1;
        if (p >= len) p = 0;
    }
    return nullptr;
}

VEC2 mapgen_add_random_doors_here_ex(int count, int honour_escape, int edge) {
    VEC2 last{0.0f, 0.0f};
    ROOM *room = mapgen_room(map_selected());
    if (count <= 0 || !room || mapgen_rooms_available_here() == 0) return last;
    const LOCATION *l = mapgen_location_here();
    // The percentage roll counts only while another door is still unopened, so it cannot leave the
    // location without a way on.
    if (honour_escape && l && mapgen_location_unopened_doors() > 0 && frnd(0.0f, 100.0f) < l->auto_door_escape)
        return last;
    int placed = 0;
    // A scan can fail on an edge that still has budget, for instance one with no floor behind its
    // wall, so the tries are capped to make the loop end.
    for (int tries = 0; tries < 49; ++tries) {
        int e;
        if (edge >= 0) {
            e = edge & 3;
            // With a fixed edge there is no other to turn to once its budget is spent.
            if (room->edge_budget[e] <= 0) break;
        } else {
            int open[4], n = 0;
            for (int i = 0; i < 4; ++i)
                if (room->edge_budget[i] > 0) open[n++] = i;
            // Edges are drawn evenly from those with budget left; with none, further tries would
            // be useless.
            if (n == 0) break;
            e = open[game_rnd(0, n - 1)];
        }
        const float f = game_frnd(0.0f, 1.0f);
        VEC2 pos;
        if (scan_and_place_room_door_link(map_selected(), e, &pos, f)) {
            last = pos;
            if (++placed >= count || mapgen_rooms_available_here() == 0) break;
        }
    }
    return last;
}

VEC2 mapgen_add_random_doors_here(int count, int honour_escape) {
    return mapgen_add_random_doors_here_ex(count, honour_escape, -1);
}

int mapgen_revert_door_here(int x, int y) {
    TILE *t = map_tile(x, y);
    if (!kind_is(t, TILE_LINK_DOOR)) return 0;
    if (ROOM *room = mapgen_room(map_selected())) {
        // Undoes the three counts made by mapgen_place_door_here. The edge is read from the tile,
        // so this must come before the door is removed.
        ++room->edge_budget[t->edge & 3];
        --room->door_count;
        if (LOCATION *l = mapgen_location(room->locationid)) --l->doors_created;
    }
    roomdef_remove_door(x, y);
    return 1;
}

// ---------------------------------------------------------------- completing doors

int mapgen_complete_door_link(TILE *tile, int x, int y) {
    if (!tile) return 0;
    // A finished door is left as it is, so calling this again neither builds a second room nor
    // moves the link.
    if (mapgen_door_is_linked(tile)) return 1;
    // Link fields may come from scripts: they must name a location and a map in use.
    if (tile->locationid && tile->locationid >= std::max(1, game.mission.location_count)) {
        ERR_LOG(ERR_CODE_SURVIVED, "door location in use");
        return 0;
    }
    if (tile->roomid && tile->roomid >= game.map_count) {
        ERR_LOG(ERR_CODE_SURVIVED, "door map in use");
        return 0;
    }
    if (!fits_link(x, y)) {  // the far door could not lead back here
        say_unlinkable(x, y);
        return 0;
    }
    int target = -1;
    if (map_selected() != 0) {
        // A map id already set on the door is used as it stands; otherwise a new map is allocated.
        target = tile->roomid ? tile->roomid : allocate_map();
    } else {
        LOCATION *l = mapgen_location(tile->locationid);
        // All region doors of one location lead to the same entry map, whichever is used first.
        // That map takes precedence over an id set on the door itself.
        if (l->entry_map) {
            target = l->entry_map;
        } else if (tile->roomid) {
            target = tile->roomid;
        } else {
            target = allocate_map();
            // Recorded before the room is built, so the location's next entrance finds this map
            // and does not allocate another.
            if (target > 0) l->entry_map = target;
        }
    }
    if (target < 0) return 0;
    return build_room_and_link_door(tile, target, x, y);
}

static int build_room_and_link_door(TILE *door, int target, int x, int y) {
    ROOM *troom = mapgen_room(target);
    if (!door || !troom) return 0;
    // The back door stands on the facing edge: a door on the right, 1, gets its partner on the
    // left, 3.
    const int back = (door->edge + 2) & 3;
    const int here = map_selected();
    if (target == here) {  // plotting the map the door is on would free the door
        ERR_LOG(ERR_CODE_SURVIVED, "door leads off its own map");
        return 0;
    }
    const ROOM *hroom = mapgen_room(here);
    const int side_location = hroom ? hroom->locationid : 0;
    // A door without its own location leads on within the location of the map it stands on.
    const int lid = door->locationid ? door->locationid : side_location;
    LOCATION *l = mapgen_location(lid);
    if (!l) return 0;
    const bool on_region = here == 0;
    // A second entrance into a built entry room changes it by its one back door: the room is in use.
    const bool in_use = on_region && troom->built;
    if (!in_use) {  // the budgets and the pools count only rooms made here
        if (target != 0) {
            // Spent before plotting, so random doors added during it keep off the back edge.
            // Placing the back door takes one more, and a new room's budget there goes 1, 0, -1.
            --troom->edge_budget[back];
            ++l->rooms_created;
        }
        int template_id;
        if (door->chosen_template) {
            template_id = door->chosen_template;
            l->last_pool = door->chosen_pool;
        } else {
            template_id = location_pick_room_here(nullptr, back);
        }
        // Set before the room is plotted, so that whatever reads the current location meanwhile
        // gets the new room's one.
        current_location = lid;
        build_room_body(target, template_id, lid);
        if (on_region) l->entry_roomdef = template_id;
    }
    // Worked out while the door's own map is still selected, because the fraction is taken from
    // that map's size.
    const float wanted = back_fraction(door, l, on_region, x, y);
    float fraction = wanted;

    TILE *back_door = nullptr;
    VEC2 pos{0.0f, 0.0f};
    // The first round tries the room as plotted; if no back door fits, the room becomes a plain
    // box and the second round tries that.
    for (int attempt = 0; attempt < 2 && !back_door; ++attempt) {
        {
            MapSelection sel(target);
            fraction = nearest_door_fraction(back, fraction);
        }
        back_door = mapgen_place_room_door_link(target, back, fraction, &pos);
        if (!back_door) {
            // Inset doors are allowed for this one scan and then switched off, whatever the
            // setting was before.
            l->allow_inset_doors = 1;
            back_door = scan_and_place_room_door_link(target, back, &pos, fraction);
            l->allow_inset_doors = 0;
        }
        // A room already in use must not be replotted, so a failure there goes on to sharing a
        // door below.
        if (back_door || in_use) break;
        roomdef_dump_layout(roomdef_get(troom->template_id));
        if (attempt == 0) {
            // A plain box of the same size always has a door place.
            sound_pip(3.0f, 250);
            free_things_on(target);
            {
                MapSelection sel(target);
                int32_t theme[3];
                roomdef_gen_theme(theme);
                roomdef_plot_box(troom->w, troom->h, theme);
                // Read back from the map, so the record holds the size that was really plotted.
                troom->w = map_tiles_w();
                troom->h = map_tiles_h();
                troom->template_id = 0;
            }
            fraction = wanted;  // taken again: the failed walk's place says nothing about the box
        }
    }
    if (!back_door && in_use) {
        // No room for one more door: this entrance shares a back door already there.
        int bx = 0, by = 0;
        TILE *shared = nullptr;
        {
            MapSelection sel(target);
            shared = existing_back_door(back, wanted, here, &bx, &by);
        }
        // Only this entrance is written. The shared door keeps its own link, so going back through
        // it leads to the entrance it was linked with, not to this one.
        if (shared) {
            door->locationid = static_cast<uint8_t>(lid);
            door->roomid = static_cast<uint8_t>(target);
            door->destx = static_cast<uint8_t>(bx);
            door->desty = static_cast<uint8_t>(by);
            return 1;
        }
    }
    if (!back_door) {
        ERR_LOG(ERR_CODE_SURVIVED, "back door placed");
        return 0;
    }
    const int bx = sat_i32(pos.x), by = sat_i32(pos.y);
    // Placing the back door counted it as created, but it leads to a map that already exists and
    // must not use up a room of the location.
    --l->doors_created;
    back_door->destx = static_cast<uint8_t>(x);
    back_door->desty = static_cast<uint8_t>(y);
    back_door->locationid = static_cast<uint8_t>(side_location);
    back_door->roomid = static_cast<uint8_t>(here);
    {
        MapSelection sel(target);
        // Between rooms the back door copies the look of the door in front, with eight sprites to
        // a theme: offset 17 gives theme 2. Seen from the region it keeps the theme picked when it
        // was placed.
        if (side_location != 0)
            roomdef_set_door(target, std::max(0, (door_sprite(door) - inside_tiles_doors_id) / 8), bx, by);
        tile_action_ex(back_door, TILE_ACTION_DOOR_STATE, static_cast<float>(bx), static_cast<float>(by), door->state);
        // This comes after the back door is off the count and the new room is on it, so the number
        // of unopened doors that decides the escape roll is right. Without a set maximum, 2 or 3
        // doors are asked for.
        if (!in_use && !l->auto_doors_off)
            mapgen_add_random_doors_here_ex(l->max_auto_doors ? l->max_auto_doors : game_rnd(2, 3), 1, -1);
    }
    // The front door is filled in last; every failure above leaves it unlinked, so a later use
    // tries again.
    door->locationid = static_cast<uint8_t>(lid);
    door->roomid = static_cast<uint8_t>(target);
    door->destx = static_cast<uint8_t>(bx);
    door->desty = static_cast<uint8_t>(by);
    return 1;
}

// ---------------------------------------------------------------- door state

static void door_sound(int opening, float x, float y) {
    game_alert_here(x, y, opening ? 0.3f : 0.6f, 0);
    SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(nullptr, 200.0f, 3.0f, 200);
    fx->scale *= pos_vol(x, y) * 0.5f;
    // The delay goes to this sound on closing and to the ring modulation on opening, so the two
    // parts swap order, and the frequency sweep is reversed as well.
    if (!opening) fx->delay = 15;
    fx = thing_sound_ringmod(nullptr, 1.0f, 500);
    fx->freq = opening ? 250.0f : 1750.0f;
    fx->freq2 = opening ? 1750.0f : 250.0f;
    if (opening) fx->delay = 15;
    fx->duty = 0.99f;
    fx->i = 30;
    fx->a = 25.0f;
    fx->filt = 3500.0f;
    fx->duty2 = 1.0f;
    fx->q = 0.85f;
    fx->scale *= pos_vol(x, y) * 0.1f;
    fx->pitch *= game_frnd(0.5f, 1.0f);
}

// Despite the name it sets any state: 0 opens, a positive value closes and a negative one
// shatters.
int mapgen_close_door(int x, int y, int state) {
    TILE *t = map_tile(x, y);
    if (!kind_is(t, TILE_LINK_DOOR)) return 0;
    // A door that leads nowhere yet gets its room built first, and it refuses the state when that
    // fails.
    if (!mapgen_door_is_linked(t) && (!mapgen_complete_door_link(t, x, y) || !mapgen_door_is_linked(t))) return 0;
    if (!tile_action_ex(t, TILE_ACTION_DOOR_STATE, static_cast<float>(x), static_cast<float>(y), state)) return 0;
    const int far_map = t->roomid, fx = t->destx, fy = t->desty;
    // Location 0 on the link means that the far door stands on the region, and that door keeps its
    // state when the inner one changes.
    const bool far_side = t->locationid != 0;
    if (far_side) {
        MapSelection sel(far_map);
        if (TILE *o = map_selected() == far_map ? map_tile(fx, fy) : nullptr) {
            tile_action_ex(o, TILE_ACTION_DOOR_STATE, static_cast<float>(fx), static_cast<float>(fy), state);
            if (state < 0) {
                tile_action_ex(o, TILE_ACTION_SHATTER, static_cast<float>(fx), static_cast<float>(fy), 0);
                // The far side's shatter is heard only when that map is the one in view.
                if (far_map == game.curmapview) {
                    SYNTH_EFFECT_STATE *s = thing_sound_shred(nullptr, 1.0f, 500);
                    s->scale *= pos_vol(fx * 16.0f + 8.0f, fy * 16.0f + 8.0f);
                }
            }
        }
    }
    // The state is read back from the tile, and a shattered door makes no opening or closing
    // sound.
    if (t->state >= 0) {
        // Heard on both sides, whichever location the far door belongs to.
        door_sound(t->state == 0, x * 16.0f + 8.0f, y * 16.0f + 8.0f);
        MapSelection sel(far_map);
        door_sound(t->state == 0, fx * 16.0f + 8.0f, fy * 16.0f + 8.0f);
    }
    return 1;
}

// ---------------------------------------------------------------- tile writes

TILE *mapgen_set_tile(int x, int y, int kind) {
    TILE *t = map_tile(x, y);
    if (!t) return nullptr;
    // Runs while the old tile is still in place and passes the new kind, so the old tile's handler
    // can react before it is replaced.
    tile_action_ex(t, TILE_ACTION_BEFORE_SET, static_cast<float>(x), static_cast<float>(y), kind);
    t = map_set_tile(x, y, kind);
    if (!t) return nullptr;
    // Done before the set action, so its handler already sees the final group bits.
    mapgen_update_group_tiling(x, y);
    tile_action_ex(t, TILE_ACTION_SET, static_cast<float>(x), static_cast<float>(y), -1);
    return t;
}

static void group_tiling(int x, int y, int layer) {
    TILE *t = map_tile(x, y);
    if (!t) return;
    const TILEDEF *d = tiledef_of(t);
    // Kinds that never join keep whatever bits the tile already has.
    if (!d->group_id && !d->group_flag) return;
    uint8_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const TILE *n = map_tile(x + dx4[i], y + dy4[i]);
        if (!n) continue;
        const int g = tiledef_of(n)->group_id;
        // Bit i stands for the neighbour on edge i, so matches above and to the right give 1 + 2 =
        // 3. A kind with group_flag joins its own kind, and a shared non-zero group joins
        // different kinds.
        if ((d->group_flag && n->id == t->id) || (g != 0 && g == d->group_id)) bits |= static_cast<uint8_t>(1 << i);
    }
    t->group_bits = bits;
    // Layer 0 or a negative layer updates only the tile's group bits and leaves the sprite bits
    // alone.
    if (layer > 0 && layer < LAYER_COUNT) t->layers[layer].spritebits = bits;
}

void mapgen_update_group_tiling_ex(int x, int y, int layer) {
    group_tiling(x, y, layer);
    // The four neighbours are redone too, because their bits depend on the tile in this cell;
    // those off the map are skipped.
    for (int i = 0; i < 4; ++i) group_tiling(x + dx4[i], y + dy4[i], layer);
}

static void mapgen_update_group_tiling(int x, int y) { mapgen_update_group_tiling_ex(x, y, -1); }

void mapgen_put_box_ex(int x0, int y0, int x1, int y1, int hollow, int kind, int sprite) {
    // Only the cells that exist: sizes from scripts may be anything.
    const int lx = std::max(x0, 0), ly = std::max(y0, 0);
    const int hx = std::min(x1, map_tiles_w() - 1), hy = std::min(y1, map_tiles_h() - 1);
    for (int y = ly; y <= hy; ++y)
        for (int x = lx; x <= hx; ++x) {
            // Compared with the box as given, not as clipped: when x0 is -2, column 0 is inside
            // the box and stays untouched instead of becoming a false side wall.
            if (hollow && x != x0 && x != x1 && y != y0 && y != y1) continue;
            TILE *t = mapgen_set_tile(x, y, kind);
            // Sprite 0 means keep what the tile kind set itself.
            if (t && sprite) t->layers[0].spriteid = static_cast<int16_t>(sprite);
        }
    // Layer choices last for one box only, so a caller has to set them again before the next.
    mapgen_box_layers_reset();
}

void mapgen_put_box(int x0, int y0, int x1, int y1, int kind) { mapgen_put_box_ex(x0, y0, x1, y1, 0, kind, 0); }
