#include "src/map.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/core/error.h"
#include "src/tiledef.h"

MAP layer_[MAP_COUNT];
MAP *curmap = &layer_[0];
int32_t curmapid = 0;

namespace {
bool table_zeroed = false;

void map_defaults(MAP *m) {
    *m = MAP{};
    m->tile_w = m->tile_h = 8;
    m->scale_x = m->scale_y = 1.0f;
}

// Tile size times tile count, held within int32 for any size given.
int32_t pixel_extent(int32_t tile, int32_t count) {
    int64_t p = static_cast<int64_t>(tile) * count;
    return p > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(p);
}

void free_tiles(MAP *m) {
    std::free(m->tiles);
    m->tiles = nullptr;
    m->tiles_w = m->tiles_h = 0;
}
}  // namespace

// --- selection and life cycle

int map_select(int id) {
    if (id < 0 || id >= MAP_COUNT) return 0;
    int before = curmapid;
    curmapid = id;
    curmap = &layer_[id];
    return before;
}

int map_selected() { return curmapid; }

int map_exists(int id) { return id >= 0 && id < MAP_COUNT && layer_[id].tiles != nullptr; }

int map_init(int w, int h) {
    if (!table_zeroed) {
        std::memset(static_cast<void *>(layer_), 0, sizeof layer_);
        table_zeroed = true;
    }
    MAP *m = curmap;
    const bool had_tiles = m->tiles != nullptr;
    if (had_tiles) free_tiles(m);
    else map_defaults(m);
    // A size from a script or a room file: nothing, negative or beyond what one array can index.
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > std::numeric_limits<int32_t>::max()) {
        ERR_LOG(ERR_CODE_SURVIVED, "w > 0 && h > 0 && w * h fits");
        return -1;
    }
    m->tiles = static_cast<TILE *>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h), sizeof(TILE)));
    if (!m->tiles) return -1;
    m->tiles_w = w;
    m->tiles_h = h;
    // A re-made map keeps its tile size; its pixel size follows the new tile counts,
    // so that no pixel lookup reaches past the new array.
    if (had_tiles) {
        m->pixel_w = pixel_extent(m->tile_w, w);
        m->pixel_h = pixel_extent(m->tile_h, h);
    }
    return 1;
}

void map_clear() {
    if (curmap->tiles)
        std::memset(static_cast<void *>(curmap->tiles), 0,
                    static_cast<size_t>(curmap->tiles_w) * static_cast<size_t>(curmap->tiles_h) * sizeof(TILE));
}

void map_exit() {
    for (MAP &m : layer_) free_tiles(&m);
}

void map_reset() {
    map_exit();
    std::memset(static_cast<void *>(layer_), 0, sizeof layer_);
    table_zeroed = false;
    map_select(0);
}

void map_set_tile_base(SPRITE *base, int tile_w, int tile_h) {
    MAP *m = curmap;
    m->tile_base = base;
    // Lookups divide by the tile size.
    m->tile_w = tile_w > 0 ? tile_w : 1;
    m->tile_h = tile_h > 0 ? tile_h : 1;
    m->pixel_w = pixel_extent(m->tile_w, m->tiles_w);
    m->pixel_h = pixel_extent(m->tile_h, m->tiles_h);
}

void map_set_view(int w, int h) {
    curmap->view_w = w;
    curmap->view_h = h;
}

int map_tiles_w() { return curmap->tiles_w; }
int map_tiles_h() { return curmap->tiles_h; }
int map_pixels_w() { return curmap->pixel_w; }
int map_pixels_h() { return curmap->pixel_h; }

size_t map_tile_bytes() {
    size_t n = 0;
    for (const MAP &m : layer_)
        if (m.tiles) n += static_cast<size_t>(m.tiles_w) * static_cast<size_t>(m.tiles_h) * sizeof(TILE);
    return n;
}

// --- tiles

TILE *map_tile(int tx, int ty) {
    const MAP *m = curmap;
    if (tx < 0 || ty < 0 || tx >= m->tiles_w || ty >= m->tiles_h) return nullptr;
    return &m->tiles[static_cast<size_t>(ty) * static_cast<size_t>(m->tiles_w) + static_cast<size_t>(tx)];
}

TILE *map_coord_tile(float x, float y) {
    const MAP *m = curmap;
    // Written so that NaN fails too.
    if (!(x >= 0.0f && y >= 0.0f && x < static_cast<float>(m->pixel_w) && y < static_cast<float>(m->pixel_h)))
        return nullptr;
    return map_tile(static_cast<int>(x / static_cast<float>(m->tile_w)), static_cast<int>(y / static_cast<float>(m->tile_h)));
}

VEC2 map_coord_tile_snap(int x, int y) {
    // A map never made has no tile size yet.
    const int tw = curmap->tile_w > 0 ? curmap->tile_w : 1, th = curmap->tile_h > 0 ? curmap->tile_h : 1;
    return VEC2{static_cast<float>(x - x % tw), static_cast<float>(y - y % th)};
}

TILE *map_set_tile(int tx, int ty, int kind) {
    CHECK_OR_RETURN(kind >= 0 && kind < TILE_COUNT, nullptr);
    TILE *tile = map_tile(tx, ty);
    if (tile) *tile = tile_info_[kind].tile;
    return tile;
}

void map_clear_to(int kind) {
    CHECK_OR_RETURN(kind >= 0 && kind < TILE_COUNT);
    const size_t n = static_cast<size_t>(curmap->tiles_w) * static_cast<size_t>(curmap->tiles_h);
    for (size_t i = 0; i < n; ++i) curmap->tiles[i] = tile_info_[kind].tile;
}

void tile_clear_pickle(TILE *tile) {
    if (!tile) return;
    tile->pickle.zombietype = 0;
    tile->pickle.hitpoints = tile->pickle.state = 0;
    tile->pickle.spare[0] = tile->pickle.spare[1] = 0;
}

int map_tile_live(const TILE *tile) {
    if (!tile) return 0;
    const auto at = reinterpret_cast<uintptr_t>(tile);
    for (const MAP &m : layer_) {
        if (!m.tiles) continue;
        const auto first = reinterpret_cast<uintptr_t>(m.tiles);
        const size_t n = static_cast<size_t>(m.tiles_w) * static_cast<size_t>(m.tiles_h);
        if (at >= first && at < first + n * sizeof(TILE)) return (at - first) % sizeof(TILE) == 0;
    }
    return 0;
}

int tile_is_pickled(const TILE *tile) {
    return tile && (tile->pickle.zombietype != 0 || tile->pickle.hitpoints != 0 || tile->pickle.state != 0);
}
