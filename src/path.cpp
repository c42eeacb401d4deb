#include "src/path.h"

#include <algorithm>
#include <vector>

#include "framework/core/util.h"
#include "src/map.h"

namespace {

PATH_COST_FN tile_cost = nullptr;
PATH_COST_FN quad_cost = nullptr;
int tile_order = 0;  // sweep order of the last relaxation, 0..3
int quad_order = 0;

uint8_t value_byte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The selected map's goal bytes as a grid of cells: tiles, or quads (two by
// two per tile). Neighbours are found by plain int coordinates, so the whole
// map takes part however large it is.
struct TileGrid {
    TILE *tiles;
    int w, h;
    uint8_t *at(int x, int y) const { return &tiles[static_cast<size_t>(y) * w + x].goal.dist; }
    static constexpr float centre(int c) { return 16.0f * c + 8.0f; }
};

struct QuadGrid {
    TILE *tiles;
    int tw;      // tiles per row
    int w, h;    // quads
    uint8_t *at(int x, int y) const {
        return &tiles[static_cast<size_t>(y >> 1) * tw + (x >> 1)].goal.quad[((x & 1) << 1) | (y & 1)];
    }
    static constexpr float centre(int c) { return 8.0f * c + 4.0f; }
};

TileGrid tile_grid() {
    const MAP *m = curmap;
    return TileGrid{m->tiles, m->tiles ? m->tiles_w : 0, m->tiles ? m->tiles_h : 0};
}

QuadGrid quad_grid() {
    const MAP *m = curmap;
    const int tw = m->tiles ? m->tiles_w : 0, th = m->tiles ? m->tiles_h : 0;
    return QuadGrid{m->tiles, tw, 2 * tw, 2 * th};
}

template <class Grid> bool inside(const Grid &g, int x, int y) { return x >= 0 && y >= 0 && x < g.w && y < g.h; }

constexpr int four[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr int eight[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

// Lowers a cell from its four neighbours. Tiles take a float cost and keep
// the truncated sum; quads truncate the cost first. Without a callback every
// step costs 1, the common case, kept to integer sums.
template <class Grid, bool Quad> int relax_cell(const Grid &g, int x, int y, PATH_COST_FN fn) {
    uint8_t *cell = g.at(x, y);
    int v = *cell;
    int changes = 0;
    if (!fn) {
        for (const auto &d : four) {
            const int nx = x + d[0], ny = y + d[1];
            if (!inside(g, nx, ny)) continue;
            const int h = *g.at(nx, ny);
            if (h != PATH_UNREACHED && h + 1 < v) {
                v = h + 1;
                ++changes;
            }
        }
    } else if constexpr (Quad) {
        const float c = fn(Grid::centre(x), Grid::centre(y));
        const int cost = sat_i32(c);
        if (cost <= 0) return 0;  // not enterable, also for a negative cost or NaN
        for (const auto &d : four) {
            const int nx = x + d[0], ny = y + d[1];
            if (!inside(g, nx, ny)) continue;
            const int h = *g.at(nx, ny);
            if (h != PATH_UNREACHED && static_cast<int64_t>(h) + cost < v) {
                v = h + cost;
                ++changes;
            }
        }
    } else {
        const float cost = fn(Grid::centre(x), Grid::centre(y));
        if (!(cost > 0.0f)) return 0;  // not enterable, also for a negative cost or NaN
        for (const auto &d : four) {
            const int nx = x + d[0], ny = y + d[1];
            if (!inside(g, nx, ny)) continue;
            const int h = *g.at(nx, ny);
            const float sum = static_cast<float>(h) + cost;
            if (h != PATH_UNREACHED && sum < static_cast<float>(v)) {
                v = static_cast<int>(sum);  // below v, so within 0..254
                ++changes;
            }
        }
    }
    *cell = static_cast<uint8_t>(v);
    return changes;
}

// The sweeps run over a copy of the values, one byte a cell with a border of
// unreached cells, so that a whole map stays in cache and no neighbour needs
// a bounds test (a missing neighbour and an unreached one are both skipped).
// The copy is written back after the last sweep. It keeps its storage between
// calls. Nothing on the map moves while the sweeps run, so the cost callback
// is asked once a cell, in the first sweep's order, and its answers kept.
struct Padded {
    std::vector<uint8_t> cells;
    std::vector<float> costs;  // by cell, row by row, without the border
    int w = 0, h = 0, stride = 0;
    uint8_t *at(int x, int y) { return &cells[static_cast<size_t>(y + 1) * stride + (x + 1)]; }
};
Padded scratch;

template <class Grid> void load(const Grid &g) {
    scratch.w = g.w;
    scratch.h = g.h;
    scratch.stride = g.w + 2;
    scratch.cells.assign(static_cast<size_t>(g.w + 2) * static_cast<size_t>(g.h + 2), PATH_UNREACHED);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) *scratch.at(x, y) = *g.at(x, y);
}

template <class Grid> void ask_costs(PATH_COST_FN fn) {
    scratch.costs.resize(static_cast<size_t>(scratch.w) * static_cast<size_t>(scratch.h));
    float *c = scratch.costs.data();
    for (int y = 0; y < scratch.h; ++y)
        for (int x = 0; x < scratch.w; ++x) *c++ = fn(Grid::centre(x), Grid::centre(y));
}

template <class Grid> void store(const Grid &g) {
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) *g.at(x, y) = *scratch.at(x, y);
}

// One cell of a sweep, as relax_cell does it, with the cost the callback gave
// at the cell's centre in the grid's own units. Only the lowest neighbour can
// lower the cell: a sum never falls as the value added to rises (float
// rounding keeps the order, and truncating a lower sum gives no more), and an
// unreached neighbour (255) is the highest byte.
template <bool Quad> bool relax_padded(uint8_t *cell, int stride, float cost) {
    const int low = std::min(std::min(cell[-stride], cell[1]), std::min(cell[stride], cell[-1]));
    const int v = *cell;
    int g = v;
    if constexpr (Quad) {
        const int k = sat_i32(cost);
        if (k <= 0 || low == PATH_UNREACHED) return false;
        if (static_cast<int64_t>(low) + k < g) g = low + k;
    } else {
        if (!(cost > 0.0f) || low == PATH_UNREACHED) return false;
        const float sum = static_cast<float>(low) + cost;
        if (sum < static_cast<float>(g)) g = static_cast<int>(sum);
    }
    *cell = static_cast<uint8_t>(g);
    return g != v;
}

// One sweep in an order: 0 rows down, each left to right; 1 down, right to
// left; 2 up, right to left; 3 up, left to right. Answers whether anything changed.
template <class Grid, bool Quad> bool sweep(int order, PATH_COST_FN fn) {
    bool changed = false;
    const int w = scratch.w, h = scratch.h, stride = scratch.stride;
    const bool down = order < 2, rightward = order == 0 || order == 3;
    for (int r = 0; r < h; ++r) {
        const int y = down ? r : h - 1 - r;
        if (!fn) {
            // Every step costs 1: the cell takes its lowest neighbour plus one.
            uint8_t *row = scratch.at(0, y);
            const int step = rightward ? 1 : -1;
            uint8_t *c = rightward ? row : row + (w - 1);
            for (int i = 0; i < w; ++i, c += step) {
                const int m = std::min(std::min(c[-stride], c[1]), std::min(c[stride], c[-1])) + 1;
                if (m < *c) {
                    *c = static_cast<uint8_t>(m);
                    changed = true;
                }
            }
        } else {
            const int step = rightward ? 1 : -1, first = rightward ? 0 : w - 1;
            uint8_t *c = scratch.at(first, y);
            const float *k = &scratch.costs[static_cast<size_t>(y) * w + first];
            for (int i = 0; i < w; ++i, c += step, k += step) changed |= relax_padded<Quad>(c, stride, *k);
        }
    }
    return changed;
}

template <class Grid, bool Quad> int relax_all(const Grid &g, int &order, PATH_COST_FN fn) {
    order = 0;
    if (g.h <= 0 || g.w <= 0) return 1;
    load(g);
    if (fn) ask_costs<Grid>(fn);
    int sweeps = 0;
    for (;;) {
        ++sweeps;
        const bool changed = sweep<Grid, Quad>(order, fn);
        order = (order + 1) & 3;
        if (!changed) break;
    }
    store(g);
    return sweeps;
}

// The step toward the lowest neighbour: orthogonal ones win ties (the later
// the direction, the stronger), diagonals only when strictly lower.
template <class Grid> VEC2 pick_8way(const Grid &g, int x, int y) {
    const int current = inside(g, x, y) ? *g.at(x, y) : PATH_UNREACHED;
    int best = PATH_UNREACHED;
    VEC2 step{0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        const int nx = x + eight[i][0], ny = y + eight[i][1];
        if (!inside(g, nx, ny)) continue;
        const int v = *g.at(nx, ny);
        if ((i % 2 == 0) ? v <= best : v < best) {
            best = v;
            step = VEC2{static_cast<float>(eight[i][0]), static_cast<float>(eight[i][1])};
        }
    }
    return best < current ? step : VEC2{0.0f, 0.0f};
}

}  // namespace

void path_reset() {
    tile_cost = quad_cost = nullptr;
    tile_order = quad_order = 0;
}

void path_set_check_func(PATH_COST_FN fn) { tile_cost = fn; }
void path_set_quad_check_func(PATH_COST_FN fn) { quad_cost = fn; }

void path_reset_goal_map(int tag) {
    const TileGrid g = tile_grid();
    const size_t n = static_cast<size_t>(g.w) * static_cast<size_t>(g.h);
    for (size_t i = 0; i < n; ++i) {
        TILE_GOAL &goal = g.tiles[i].goal;
        goal.dist = PATH_UNREACHED;
        std::fill(std::begin(goal.quad), std::end(goal.quad), PATH_UNREACHED);
        goal.tag = static_cast<uint8_t>(tag);
    }
}

void path_set_goal_tiles(int kind, int value) {
    const TileGrid g = tile_grid();
    const size_t n = static_cast<size_t>(g.w) * static_cast<size_t>(g.h);
    for (size_t i = 0; i < n; ++i)
        if (g.tiles[i].id == kind) g.tiles[i].goal.dist = value_byte(value);
}

void path_set_goal_pos(int tx, int ty, int value) {
    const TileGrid g = tile_grid();
    if (inside(g, tx, ty)) *g.at(tx, ty) = value_byte(value);
}

void path_set_weight_quad(int qx, int qy, int value) {
    const QuadGrid g = quad_grid();
    if (inside(g, qx, qy)) *g.at(qx, qy) = value_byte(value);
}

int path_get_weight_quad(int qx, int qy) {
    const QuadGrid g = quad_grid();
    return inside(g, qx, qy) ? *g.at(qx, qy) : PATH_UNREACHED;
}

int minify_surround4(int tx, int ty) {
    const TileGrid g = tile_grid();
    return inside(g, tx, ty) ? relax_cell<TileGrid, false>(g, tx, ty, tile_cost) : 0;
}

int minify_surround4_quad(int qx, int qy) {
    const QuadGrid g = quad_grid();
    return inside(g, qx, qy) ? relax_cell<QuadGrid, true>(g, qx, qy, quad_cost) : 0;
}

int path_calc_goal_map() { return relax_all<TileGrid, false>(tile_grid(), tile_order, tile_cost); }

int path_calc_goal_map_quad() { return relax_all<QuadGrid, true>(quad_grid(), quad_order, quad_cost); }

VEC2 path_pick_lowest_dir_8way(int tx, int ty) { return pick_8way(tile_grid(), tx, ty); }

VEC2 path_pick_lowest_dir_8way_quad(int qx, int qy) { return pick_8way(quad_grid(), qx, qy); }

VEC2 path_pick_lowest_dir_8way2(int tx, int ty) {
    const TileGrid g = tile_grid();
    int best = PATH_UNREACHED;
    VEC2 step{0.0f, 0.0f};
    for (const auto &d : four) {
        const int nx = tx + d[0], ny = ty + d[1];
        if (!inside(g, nx, ny)) continue;
        const int v = *g.at(nx, ny);
        if (v <= best) {
            best = v;
            step = VEC2{static_cast<float>(d[0]), static_cast<float>(d[1])};
        }
    }
    return step;
}

VEC2 path_pick_lowest_dir_4way(int tx, int ty) { return path_pick_lowest_dir_8way2(tx, ty); }
