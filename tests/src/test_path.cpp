#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "src/map.h"
#include "src/path.h"
#include "src/tiledef.h"

namespace {

class PathTest : public testing::Test {
protected:
    void TearDown() override {
        path_reset();
        map_reset();
    }
    static void make(int w, int h) {
        ASSERT_EQ(map_init(w, h), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        path_reset_goal_map(7);
    }
    static int at(int tx, int ty) { return map_tile(tx, ty)->goal.dist; }
};

TEST_F(PathTest, AGoalSpreadsCityBlockDistancesInFewSweeps) {
    struct Row { int gx, gy, sweeps; } rows[] = {{2, 2, 3}, {0, 0, 2}, {4, 4, 4}};
    for (const Row &r : rows) {
        make(5, 5);
        path_set_goal_pos(r.gx, r.gy, 0);
        EXPECT_EQ(path_calc_goal_map(), r.sweeps) << r.gx << "," << r.gy;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(at(x, y), std::abs(x - r.gx) + std::abs(y - r.gy)) << x << "," << y;
    }
    make(5, 5);
    path_set_goal_pos(2, 2, 0);
    path_calc_goal_map();
    EXPECT_EQ(at(0, 0), 4);
    EXPECT_EQ(at(4, 4), 4);
    EXPECT_EQ(map_tile(3, 1)->goal.tag, 7);
    EXPECT_EQ(map_tile(3, 1)->goal.quad[2], 255);
}

float cost_value = 1.0f;
float flat_cost(float, float) { return cost_value; }
// The tile (2, 0) of a corridor costs cost_value; every other one 1.
float middle_cost(float x, float y) { return x == 40.0f && y == 8.0f ? cost_value : 1.0f; }

TEST_F(PathTest, CostsAreAddedAndTruncatedAndBadOnesBlock) {
    make(5, 1);
    cost_value = 2.5f;
    path_set_check_func(flat_cost);
    path_set_goal_pos(0, 0, 0);
    path_calc_goal_map();
    const int truncated[5] = {0, 2, 4, 6, 8};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(x, 0), truncated[x]) << x;

    path_set_check_func(middle_cost);
    const float blocking[] = {0.0f, -1.0f, -1000.0f, NAN};
    for (float c : blocking) {
        path_reset_goal_map(1);
        cost_value = c;
        path_set_goal_pos(0, 0, 0);
        path_calc_goal_map();
        EXPECT_EQ(at(1, 0), 1) << c;
        EXPECT_EQ(at(2, 0), 255) << c;  // the blocked tile keeps its value
        EXPECT_EQ(at(3, 0), 255) << c;  // and nothing behind it is reached
    }
    // Without a goal nothing is reached, even at costs below 1 beside the map's edge.
    path_set_check_func(flat_cost);
    cost_value = 0.5f;
    path_reset_goal_map(1);
    path_calc_goal_map();
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(x, 0), 255) << x;
    // A map with no tiles answers at once.
    map_select(3);
    EXPECT_EQ(path_calc_goal_map(), 1);
    EXPECT_EQ(path_calc_goal_map_quad(), 1);
}

TEST_F(PathTest, DistancesStopAt255) {
    make(300, 1);
    path_set_goal_pos(0, 0, 0);
    path_calc_goal_map();
    EXPECT_EQ(at(254, 0), 254);
    EXPECT_EQ(at(255, 0), 255);
    EXPECT_EQ(at(299, 0), 255);
}

TEST_F(PathTest, LargeMapsAreCoveredPastCell127) {
    make(256, 256);
    path_set_goal_pos(128, 128, 0);
    path_calc_goal_map();
    EXPECT_EQ(at(200, 200), 144);
    EXPECT_EQ(at(255, 128), 127);
    EXPECT_EQ(at(0, 0), 255);  // 256 steps away
    // Cell (127, 10) has its east neighbour (128, 10), one step nearer the goal.
    const VEC2 step = path_pick_lowest_dir_8way(127, 10);
    EXPECT_EQ(step.x, 1.0f);
    EXPECT_EQ(step.y, 1.0f);  // south-east is two steps nearer: the diagonal wins when strictly lower
}

TEST_F(PathTest, ThePickersTieRules) {
    make(5, 5);
    struct Cell { int x, y, v; };
    struct Row {
        const char *name;
        int cx, cy, current;
        Cell cells[3];
        float sx, sy;
    } rows[] = {
        {"goal tile", 2, 2, 0, {{2, 1, 0}, {-1, 0, 0}, {-1, 0, 0}}, 0, 0},
        {"north and east equal: east", 2, 2, 9, {{2, 1, 3}, {3, 2, 3}, {-1, 0, 0}}, 1, 0},
        {"diagonal equal to orthogonal: orthogonal", 2, 2, 9, {{3, 1, 3}, {2, 3, 3}, {-1, 0, 0}}, 0, 1},
        {"north and the later north-east equal: north", 2, 2, 9, {{2, 1, 3}, {3, 1, 3}, {-1, 0, 0}}, 0, -1},
        {"diagonal lower", 2, 2, 9, {{3, 1, 2}, {2, 3, 3}, {-1, 0, 0}}, 1, -1},
        {"nothing lower than the cell", 2, 2, 3, {{2, 1, 3}, {-1, 0, 0}, {-1, 0, 0}}, 0, 0},
        {"corner ignores missing neighbours", 0, 0, 9, {{1, 0, 4}, {0, 1, 4}, {-1, 0, 0}}, 0, 1},
    };
    for (const Row &r : rows) {
        path_reset_goal_map(0);
        path_set_goal_pos(r.cx, r.cy, r.current);
        for (const Cell &c : r.cells)
            if (c.x >= 0) path_set_goal_pos(c.x, c.y, c.v);
        const VEC2 s = path_pick_lowest_dir_8way(r.cx, r.cy);
        EXPECT_EQ(s.x, r.sx) << r.name;
        EXPECT_EQ(s.y, r.sy) << r.name;
    }
    // The four-way pick never compares with the cell: all unreached, the last present one wins.
    path_reset_goal_map(0);
    path_set_goal_pos(2, 2, 0);
    VEC2 s = path_pick_lowest_dir_4way(2, 2);
    EXPECT_EQ(s.x, -1.0f);
    EXPECT_EQ(s.y, 0.0f);
    s = path_pick_lowest_dir_8way2(4, 4);  // east and south missing: west
    EXPECT_EQ(s.x, -1.0f);
    s = path_pick_lowest_dir_8way(-3, 2);  // outside: never a step onto the map
    EXPECT_EQ(s.x, 0.0f);
}

TEST_F(PathTest, ValuesAndQuadsStayOnTheMap) {
    make(4, 3);
    path_set_goal_pos(4, 0, 0);
    path_set_goal_pos(-1, 0, 0);
    EXPECT_EQ(at(0, 1), 255);  // not the next row's first tile
    EXPECT_EQ(at(3, 0), 255);
    path_set_goal_pos(1, 1, 300);  // clamped
    EXPECT_EQ(at(1, 1), 255);
    map_set_tile(2, 2, TILE_STREET);
    map_set_tile(0, 0, TILE_STREET);  // the first and the last tile are in the sweep too
    map_set_tile(3, 2, TILE_STREET);
    path_set_goal_tiles(TILE_STREET, 9);
    EXPECT_EQ(at(2, 2), 9);
    EXPECT_EQ(at(0, 0), 9);
    EXPECT_EQ(at(3, 2), 9);
    EXPECT_EQ(at(1, 2), 255);

    // Quad (qx, qy) lies in tile (qx / 2, qy / 2) at index 2 (qx mod 2) + (qy mod 2).
    path_set_weight_quad(3, 2, 5);
    EXPECT_EQ(map_tile(1, 1)->goal.quad[2], 5);
    path_set_weight_quad(2, 3, 6);
    EXPECT_EQ(map_tile(1, 1)->goal.quad[1], 6);
    EXPECT_EQ(path_get_weight_quad(3, 2), 5);
    const int outside[][2] = {{-1, 0}, {0, -1}, {8, 0}, {0, 6}};
    for (const auto &q : outside) {
        path_set_weight_quad(q[0], q[1], 1);
        EXPECT_EQ(path_get_weight_quad(q[0], q[1]), 255);
    }
}

// One cell lowered from its four neighbours (never the diagonals), with the
// number of neighbours that lowered it; a cost is added, truncated first for
// quads, and a cost not above 0 (below 1 for quads) leaves the cell as it is.
float lowering_cost = 1.0f;
float lowering_cost_fn(float, float) { return lowering_cost; }

TEST_F(PathTest, LoweringOneCellFromItsNeighbours) {
    struct Row {
        const char *name;
        bool quad, callback;
        float cost;
        int centre, north, east, north_east;
        int value, changes;
    } rows[] = {
        {"each step 1", false, false, 0, 255, 3, 5, 0, 4, 1},
        {"two lower in turn", false, false, 0, 255, 5, 3, 255, 4, 2},
        {"a neighbour one below: no change", false, false, 0, 4, 3, 255, 255, 4, 0},
        {"a cost adds and truncates", false, true, 1.5f, 255, 3, 255, 255, 4, 1},
        {"a sum equal to the cell: no change", false, true, 1.0f, 4, 3, 255, 255, 4, 0},
        {"a cost of 0 blocks", false, true, 0.0f, 255, 3, 255, 255, 255, 0},
        {"quad each step 1", true, false, 0, 255, 3, 5, 0, 4, 1},
        {"quad cost truncated first", true, true, 2.9f, 255, 3, 255, 255, 5, 1},
        {"quad cost of 1 enters", true, true, 1.5f, 255, 3, 255, 255, 4, 1},
        {"quad sum equal to the cell: no change", true, true, 2.0f, 5, 3, 255, 255, 5, 0},
        {"quad cost below 1 blocks", true, true, 0.5f, 255, 3, 255, 255, 255, 0},
    };
    for (const Row &r : rows) {
        make(3, 3);
        lowering_cost = r.cost;
        path_set_check_func(r.callback && !r.quad ? lowering_cost_fn : nullptr);
        path_set_quad_check_func(r.callback && r.quad ? lowering_cost_fn : nullptr);
        auto set = [&](int x, int y, int v) { r.quad ? path_set_weight_quad(x, y, v) : path_set_goal_pos(x, y, v); };
        set(1, 1, r.centre);
        set(1, 0, r.north);
        set(2, 1, r.east);
        set(2, 0, r.north_east);
        const int changes = r.quad ? minify_surround4_quad(1, 1) : minify_surround4(1, 1);
        EXPECT_EQ(r.quad ? path_get_weight_quad(1, 1) : at(1, 1), r.value) << r.name;
        EXPECT_EQ(changes, r.changes) << r.name;
    }
    // Each of the four neighbours alone lowers the cell, and alone is the four-way pick.
    const int sides[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (const auto &d : sides)
        for (bool quad : {false, true}) {
            make(3, 3);
            path_set_check_func(nullptr);
            path_set_quad_check_func(nullptr);
            auto set = [&](int x, int y, int v) { quad ? path_set_weight_quad(x, y, v) : path_set_goal_pos(x, y, v); };
            set(1, 1, 255);
            set(1 + d[0], 1 + d[1], 3);
            EXPECT_EQ(quad ? minify_surround4_quad(1, 1) : minify_surround4(1, 1), 1) << d[0] << "," << d[1];
            EXPECT_EQ(quad ? path_get_weight_quad(1, 1) : at(1, 1), 4) << d[0] << "," << d[1];
            if (quad) continue;
            const VEC2 s = path_pick_lowest_dir_4way(1, 1);
            EXPECT_EQ(s.x, static_cast<float>(d[0]));
            EXPECT_EQ(s.y, static_cast<float>(d[1]));
        }
}

float quad_cost_value = 1.0f;
float quad_cost(float, float) { return quad_cost_value; }

TEST_F(PathTest, QuadMapsRelaxLikeTileMaps) {
    make(3, 3);  // 6 by 6 quads
    path_set_weight_quad(0, 0, 0);
    EXPECT_EQ(path_calc_goal_map_quad(), 2);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(path_get_weight_quad(x, y), x + y);
    VEC2 s = path_pick_lowest_dir_8way_quad(3, 3);
    EXPECT_EQ(s.x, -1.0f);
    EXPECT_EQ(s.y, -1.0f);

    // The quad cost is truncated before it is added; below 1 it blocks.
    path_set_quad_check_func(quad_cost);
    struct Row { float cost; int far; } rows[] = {{1.9f, 5}, {3.0f, 15}, {0.5f, 255}, {-2.0f, 255}};
    for (const Row &r : rows) {
        path_reset_goal_map(0);
        quad_cost_value = r.cost;
        path_set_weight_quad(0, 0, 0);
        path_calc_goal_map_quad();
        EXPECT_EQ(path_get_weight_quad(5, 0), r.far) << r.cost;
    }
    EXPECT_EQ(minify_surround4_quad(-1, 0), 0);
    EXPECT_EQ(minify_surround4(9, 0), 0);
}

// Blocks quad column 1 and quad row 1, asked at each quad's centre.
float quad_cross_cost(float x, float y) { return x == 12.0f || y == 12.0f ? -1.0f : 1.0f; }

TEST_F(PathTest, TheQuadCostIsAskedAtTheQuadsCentre) {
    make(2, 2);  // 4 by 4 quads
    path_set_quad_check_func(quad_cross_cost);
    path_set_weight_quad(0, 0, 0);
    path_calc_goal_map_quad();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(path_get_weight_quad(x, y), x == 0 && y == 0 ? 0 : 255) << x << "," << y;
}

// A cell on the map's left edge has no west neighbour: the row above's last
// cell is not one, for the one-cell lowering and for the pick.
TEST_F(PathTest, RowsDoNotWrapRoundAtTheEdges) {
    for (bool callback : {false, true}) {
        make(4, 3);
        cost_value = 1.0f;
        path_set_check_func(callback ? flat_cost : nullptr);
        path_set_goal_pos(3, 0, 0);  // just before (0, 1) in memory
        EXPECT_EQ(minify_surround4(0, 1), 0) << callback;
        EXPECT_EQ(at(0, 1), 255) << callback;
        path_set_goal_pos(0, 1, 9);
        const VEC2 s = path_pick_lowest_dir_8way(0, 1);
        EXPECT_EQ(s.x, 0.0f) << callback;
        EXPECT_EQ(s.y, 0.0f) << callback;
        path_set_goal_pos(0, 1, 255);
        path_set_goal_pos(3, 0, 255);
        path_set_goal_pos(0, 2, 0);  // just after (3, 1) in memory
        EXPECT_EQ(minify_surround4(3, 1), 0) << callback;
        EXPECT_EQ(at(3, 1), 255) << callback;
    }
}

// Blocks the whole of tile row 1 of a map two tiles wide; the cell just past
// the map's east edge is not blocked, and must not carry a way round.
float row_wall_cost(float x, float y) { return y == 24.0f && x < 32.0f ? -1.0f : 1.0f; }

TEST_F(PathTest, SweepsWithACostStayOnTheMap) {
    make(2, 3);
    path_set_check_func(row_wall_cost);
    path_set_goal_pos(1, 0, 0);
    path_calc_goal_map();
    EXPECT_EQ(at(0, 0), 1);
    for (int x = 0; x < 2; ++x) {
        EXPECT_EQ(at(x, 1), 255) << x;
        EXPECT_EQ(at(x, 2), 255) << x;
    }
    // A goal at a row's east end is spread west by the leftward sweeps, to the first cell.
    make(5, 1);
    cost_value = 1.0f;
    path_set_check_func(flat_cost);
    path_set_goal_pos(4, 0, 0);
    EXPECT_EQ(path_calc_goal_map(), 3);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(at(x, 0), 4 - x) << x;
    // A map one tile wide is swept by the leftward sweeps too: a goal at the foot climbs it.
    make(1, 5);
    path_set_check_func(flat_cost);
    path_set_goal_pos(0, 4, 0);
    path_calc_goal_map();
    for (int y = 0; y < 5; ++y) EXPECT_EQ(at(0, y), 4 - y) << y;
}

// Costs of every size a sum can truncate, fractions below 1 and walls, by cell.
float mixed_cost(float x, float y) {
    static constexpr float kinds[] = {0.6f, 1.0f, 1.3f, 1.5f, 2.7f, 3.99f, -1.0f, 0.25f};
    const auto cx = static_cast<uint32_t>(x), cy = static_cast<uint32_t>(y);
    return kinds[((cx * 2654435761u) ^ (cy * 40503u)) >> 13 & 7];
}

// The sweeps reach what lowering one cell at a time from its neighbours does,
// in the same sweep orders and as many sweeps, for tiles and quads.
TEST_F(PathTest, SweepsWithACostMatchLoweringCellByCell) {
    for (bool quad : {false, true}) {
        make(23, 17);
        const int w = quad ? 46 : 23, h = quad ? 34 : 17;
        auto goals = [&] {
            path_reset_goal_map(3);
            for (const auto &g : {std::pair{2, 3}, std::pair{w - 4, h / 2}, std::pair{w / 2, h - 1}}) {
                if (quad) path_set_weight_quad(g.first, g.second, 0);
                else path_set_goal_pos(g.first, g.second, 0);
            }
        };
        auto value = [&](int x, int y) { return quad ? path_get_weight_quad(x, y) : at(x, y); };
        if (quad) path_set_quad_check_func(mixed_cost);
        else path_set_check_func(mixed_cost);
        goals();
        const int sweeps = quad ? path_calc_goal_map_quad() : path_calc_goal_map();
        std::vector<int> swept;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) swept.push_back(value(x, y));
        goals();
        int steps = 0;
        for (int order = 0;; order = (order + 1) & 3) {
            ++steps;
            bool changed = false;
            for (int r = 0; r < h; ++r)
                for (int i = 0; i < w; ++i) {
                    const int y = order < 2 ? r : h - 1 - r, x = order == 0 || order == 3 ? i : w - 1 - i;
                    const int before = value(x, y);
                    quad ? minify_surround4_quad(x, y) : minify_surround4(x, y);
                    changed |= value(x, y) != before;
                }
            if (!changed) break;
        }
        EXPECT_EQ(sweeps, steps) << quad;
        int reached = 0, differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                reached += value(x, y) != PATH_UNREACHED;
                differ += value(x, y) != swept[static_cast<size_t>(y) * w + x];
            }
        EXPECT_EQ(differ, 0) << quad;
        EXPECT_GT(reached, w * h / 8) << quad;  // past the walls (quads truncate the fractions to walls too)
    }
}

// A relaxation asks the cost of each cell once, row by row, however many
// sweeps it takes: tiles and quads alike.
std::vector<std::pair<float, float>> asked;
float logged_cost(float x, float y) {
    asked.emplace_back(x, y);
    return 1.0f;
}

TEST_F(PathTest, EachCellsCostIsAskedOncePerRelaxation) {
    for (bool quad : {false, true}) {
        make(4, 3);
        asked.clear();
        int sweeps;
        if (quad) {
            path_set_quad_check_func(logged_cost);
            path_set_weight_quad(7, 5, 0);
            sweeps = path_calc_goal_map_quad();
            EXPECT_EQ(path_get_weight_quad(0, 0), 12);
        } else {
            path_set_check_func(logged_cost);
            path_set_goal_pos(3, 2, 0);
            sweeps = path_calc_goal_map();
            EXPECT_EQ(at(0, 0), 5);
        }
        EXPECT_GT(sweeps, 1) << quad;
        const int w = quad ? 8 : 4, h = quad ? 6 : 3;
        const float cell = quad ? 8.0f : 16.0f;
        ASSERT_EQ(asked.size(), static_cast<size_t>(w * h)) << quad;
        for (int i = 0; i < w * h; ++i) {
            EXPECT_EQ(asked[i].first, cell * (i % w) + cell / 2) << quad << " " << i;
            EXPECT_EQ(asked[i].second, cell * (i / w) + cell / 2) << quad << " " << i;
        }
    }
}

}  // namespace
