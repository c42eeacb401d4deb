#include "src/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/ai_common.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/humans.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

// Used before their definitions below.
static void wet_draw(TILE *tile, float x, float y);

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

// Tiles each map's array has room for. A map made again keeps its array when
// it fits, so that a new mission touches pages it already has instead of
// faulting in fresh ones.
size_t tile_capacity[MAP_COUNT];

void free_tiles(MAP *m) {
    std::free(m->tiles);
    m->tiles = nullptr;
    m->tiles_w = m->tiles_h = 0;
    tile_capacity[m - layer_] = 0;
}
}  // namespace

// --- selection and life cycle

int map_init(int w, int h) { return map_init_to(w, h, nullptr); }

int map_init_to(int w, int h, const TILE *fill) {
    // Copied first: fill may be a tile of the array freed below.
    TILE with{};
    if (fill) with = *fill;
    if (!table_zeroed) {
        std::memset(static_cast<void *>(layer_), 0, sizeof layer_);
        table_zeroed = true;
    }
    MAP *m = curmap;
    const bool had_tiles = m->tiles != nullptr;
    if (!had_tiles) map_defaults(m);
    // A size from a script or a room file: nothing, negative or more than the game can use.
    if (w <= 0 || h <= 0 || w > MAP_SIDE_MAX || h > MAP_SIDE_MAX) {
        free_tiles(m);
        ERR_LOG(ERR_CODE_SURVIVED, "w > 0 && h > 0 && w <= MAP_SIDE_MAX && h <= MAP_SIDE_MAX");
        return -1;
    }
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (!had_tiles || n > tile_capacity[curmapid]) {
        free_tiles(m);
        // A filled map is written whole below: zeroing it first would be a second pass.
        m->tiles = static_cast<TILE *>(fill ? std::malloc(n * sizeof(TILE)) : std::calloc(n, sizeof(TILE)));
        if (!m->tiles) return -1;
        tile_capacity[curmapid] = n;
    } else if (!fill) {
        std::memset(static_cast<void *>(m->tiles), 0, n * sizeof(TILE));
    }
    if (fill) std::fill_n(m->tiles, n, with);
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

size_t map_tile_bytes() {
    size_t n = 0;
    for (const MAP &m : layer_)
        if (m.tiles) n += static_cast<size_t>(m.tiles_w) * static_cast<size_t>(m.tiles_h) * sizeof(TILE);
    return n;
}

// --- tiles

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

// --- drawing

namespace {
// Wider than any window at any scale: a tiny or bad pen scale cannot make the loop endless.
constexpr int DRAW_SPAN_MAX = 4096;

int draw_span(int view, double pen_scale, int tile) {
    if (!(pen_scale > 0) || tile <= 0) return 0;
    const int n = sat_i32(static_cast<float>(view / pen_scale / tile));
    return n < 0 ? 0 : n > DRAW_SPAN_MAX ? DRAW_SPAN_MAX : n;
}

SPRITE *tile_sprite(const MAP *m, int sum) {
    return sprite_get((m->tile_base ? sprite_get_id(m->tile_base) : 0) + sum);
}

void draw_tile_layer(const MAP *m, TILE *tile, int layer, float cx, float cy, bool lit) {
    const TILE_LAYER &l = tile->layers[layer];
    const int sum = l.spriteid + l.spritebits;
    const bool wet = tile->wet != 0;
    if (!wet && (l.spriteid == 0 || sum < 1)) return;
    // Open ground and the floor layers take the water colour; walls stay dry.
    if (wet && (tile->id < TILE_DOOR || layer <= LAYER_FLOORTOP)) {
        turtle.r *= game.water.r;
        turtle.g *= game.water.g;
        turtle.b *= game.water.b;
    }
    if (sum > 0 && tile_action_ex(tile, TILE_ACTION_DRAW, cx, cy, layer) == 0) {
        SPRITE_QUAD *quad = main_sprite_batch_plot(tile_sprite(m, sum), 0, 0);
        if (lit) map_do_tile_lighting_ex(tile, cx, cy, layer, quad, static_cast<float>(m->tile_w), static_cast<float>(m->tile_h));
    }
    if (wet && layer == LAYER_FLOORTOP) wet_draw(tile, cx, cy);
}

// The AI display: a tile's path values as hexadecimal text at half scale, the
// four quad values around its centre when the humans path by quads.
void draw_path_values(const TILE *tile, bool quads) {
    const TURTLE saved = turtle;
    turtle_set_scale(turtle.scalex * 0.5, turtle.scaley * 0.5);
    if (quads) {
        for (int q = 0; q < 4; ++q) {
            const TURTLE centre = turtle;
            turtle_trans((q & 1) ? 8.0 : -8.0, (q & 2) ? -8.0 : 8.0);  // 4 pixels at half scale
            plot_text(main_stextf("%2x", tile->goal.quad[q]), 1);
            turtle = centre;
        }
    } else {
        plot_text(main_stextf("%2x", tile->goal.dist), 1);
    }
    turtle = saved;
}

void draw_decal(const TILE *tile, int slot, float cx, float cy) {
    const TILE_DECAL &d = tile->decals[slot];
    if (d.spriteid == 0) return;
    turtle.r = d.r;
    turtle.g = d.g;
    turtle.b = d.b;
    game_set_turtle_lighting_for_pos2(cx, cy);
    turtle_trans(d.offx, -d.offy);
    turtle_set_angle(d.rot * 90.0);
    main_sprite_batch_plot(sprite_get(d.spriteid + d.frame), 0, 0);
}
}  // namespace

void map_draw(float x, float y, int layer) {
    const MAP *m = curmap;
    if (!m->tiles || layer < -TILE_DECALS || layer >= LAYER_COUNT) return;
    const TURTLE saved = turtle;
    const bool lit = game.lighting != 0;
    const int tw = m->tile_w, th = m->tile_h;
    const int columns = draw_span(m->view_w, turtle.scalex, tw) + 10;
    const int n = draw_span(m->view_h, turtle.scaley, th);
    const int rows = n + (n % 2) + 4;
    const double x0 = static_cast<double>(x) / tw - columns / 2.0, y0 = static_cast<double>(y) / th - rows / 2.0;
    if (!std::isfinite(x0) || !std::isfinite(y0)) return;
    const double fx0 = std::floor(x0), fy0 = std::floor(y0);
    const double fx = (x0 - fx0) * tw, fy = (y0 - fy0) * th;
    const bool path_values = layer == LAYER_FINAL && game_debug_ai_vis > 1;
    const bool quads = path_values && human_pathing_mode_here() == 1;

    // The pen goes to the centre of the window's top-left tile.
    turtle_trans(tw * (1.0 - columns) / 2.0 - fx, th * (rows - 1.0) / 2.0 + fy);
    turtle.x = std::round(turtle.x);
    turtle.y = std::round(turtle.y);
    const TURTLE home = turtle;

    for (int r = 0; r < rows; ++r) {
        // Column c shows tile floor(x0) + c: a window that starts left of the map skips
        // the tiles before 0 instead of drawing tile 0 in their place.
        const double ty = fy0 + r;
        for (int c = 0; c < columns && ty >= 0 && ty < m->tiles_h; ++c) {
            const double tx = fx0 + c;
            if (tx < 0 || tx >= m->tiles_w) continue;
            TILE *tile = &m->tiles[static_cast<size_t>(ty) * static_cast<size_t>(m->tiles_w) + static_cast<size_t>(tx)];
            if (tile->id == TILE_NONE) continue;
            turtle = home;
            turtle_trans(static_cast<double>(tw) * c, -static_cast<double>(th) * r);
            if (path_values) draw_path_values(tile, quads);
            // The slight overlap hides the seams between tiles.
            turtle_set_scale(turtle.scalex * 1.005 * m->scale_x, turtle.scaley * 1.005 * m->scale_y);
            const float cx = static_cast<float>(tx * tw + tw / 2.0), cy = static_cast<float>(ty * th + th / 2.0);
            if (layer >= 0) draw_tile_layer(m, tile, layer, cx, cy, lit);
            else draw_decal(tile, -layer - 1, cx, cy);
        }
        if (m->row_callback) m->row_callback(static_cast<float>(y0 + r), layer);
    }
    turtle = saved;
}

// The water overlay at a tile centre (map pixels).
static void wet_draw(TILE *tile, float x, float y) {
    if (!tile) return;
    // Water against a wall shows only on the wall's lower edge (a wall tile with floor below and beside).
    if (is_pos_solid(x, y)) {
        const TILE *above = map_coord_tile(x, y - 16.0f);
        if (tile->group_bits != 10 || !above || above->id == TILE_NONE) return;
    }
    const TURTLE saved = turtle;
    turtle.r = (turtle.r + game.water.r) / 2;
    turtle.g = (turtle.g + game.water.g) / 2;
    turtle.b = (turtle.b + game.water.b) / 2;
    turtle.a /= 2;
    SPRITE_QUAD *quad = main_sprite_batch_plot(sprite_get(particles_base_id + 79), 0, 0);
    map_do_tile_lighting(tile, x, y, LAYER_FLOOR, quad);
    if (quad) {
        const double t = static_cast<double>(zov_ticks), s = global_scale;
        const float dx = static_cast<float>(1.5 * s * sine_lookup(15.0 * x + 65.0 * y + 5.0 * t));
        const float dy = static_cast<float>(1.5 * s * sine_lookup(15.0 * x + 15.0 * y + 6.0 * t + 90.0));
        for (SPRITE_VERTEX &v : quad->v) {
            v.x += dx;
            v.y += dy;
        }
    }
    turtle = saved;
}
