#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <cstddef>
#include <stdexcept>

#include "framework/core/error.h"
#include "framework/core/sprite.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/tiledef.h"
#include "framework/core/atlas.h"
#include "framework/core/sine.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/core/glyphs.h"
#include "src/ai_common.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "tests/src/plot_recorder.h"
#include "world_kit.h"

namespace {

class MapTest : public testing::Test {
protected:
    void TearDown() override { map_reset(); }
    // A map of w by h 16-pixel tiles on the selected id.
    static void make(int w, int h) {
        ASSERT_EQ(map_init(w, h), 1);
        map_set_tile_base(nullptr, 16, 16);
    }
    static uint32_t errors() { return error_log_count() + (error_context_at(0)->code != 0 ? 1 : 0); }
};

TEST_F(MapTest, PixelLookupsStopAtTheEdges) {
    make(20, 10);  // 320 by 160 pixels
    ASSERT_EQ(map_pixels_w(), 320);
    ASSERT_EQ(map_pixels_h(), 160);
    struct Row { float x, y; int tx, ty; } rows[] = {
        {-0.1f, 5.0f, -1, -1},   {320.0f, 5.0f, -1, -1},  {319.99f, 5.0f, 19, 0}, {0.0f, 0.0f, 0, 0},
        {5.0f, 159.99f, 0, 9},   {5.0f, 160.0f, -1, -1},  {5.0f, -0.001f, -1, -1}, {31.99f, 16.0f, 1, 1},
        {NAN, 5.0f, -1, -1},     {5.0f, INFINITY, -1, -1}, {-INFINITY, 5.0f, -1, -1},
    };
    for (const Row &r : rows) {
        TILE *want = r.tx < 0 ? nullptr : map_tile(r.tx, r.ty);
        EXPECT_EQ(map_coord_tile(r.x, r.y), want) << r.x << "," << r.y;
    }
    struct Cell { int tx, ty; bool in; } cells[] = {
        {0, 0, true}, {19, 9, true}, {20, 0, false}, {0, 10, false}, {-1, 0, false}, {0, -1, false}, {INT_MIN, 0, false},
    };
    for (const Cell &c : cells) EXPECT_EQ(map_tile(c.tx, c.ty) != nullptr, c.in) << c.tx << "," << c.ty;
    EXPECT_EQ(map_tile(3, 2), &curmap->tiles[2 * 20 + 3]);  // row by row
    // A live tile is one of a map's own, whole: not the cell past the last one.
    const TILE *first = map_tile(0, 0), *last = map_tile(19, 9);
    EXPECT_EQ(map_tile_live(first), 1);
    EXPECT_EQ(map_tile_live(last), 1);
    EXPECT_EQ(map_tile_live(last + 1), 0);
    EXPECT_EQ(map_tile_live(first - 1), 0);
    EXPECT_EQ(map_tile_live(reinterpret_cast<const TILE *>(reinterpret_cast<const char *>(first) + 4)), 0);
    EXPECT_EQ(map_tile_live(nullptr), 0);
    const VEC2 snap = map_coord_tile_snap(37, 20);
    EXPECT_EQ(snap.x, 32.0f);
    EXPECT_EQ(snap.y, 16.0f);
    map_select(100);  // never made: no tiles, no tile size
    EXPECT_EQ(map_coord_tile(1.0f, 1.0f), nullptr);
    EXPECT_EQ(map_tile(0, 0), nullptr);
    EXPECT_EQ(map_coord_tile_snap(37, 20).x, 37.0f);
    EXPECT_EQ(map_coord_tile_snap(37, 21).y, 21.0f);
}

TEST_F(MapTest, SelectionReturnsThePreviousIdAndRefusesBadIds) {
    EXPECT_EQ(map_selected(), 0);
    EXPECT_EQ(map_select(7), 0);
    EXPECT_EQ(map_select(254), 7);
    EXPECT_EQ(map_select(255), 0);  // nothing changes
    EXPECT_EQ(map_selected(), 254);
    EXPECT_EQ(map_select(-1), 0);
    EXPECT_EQ(map_selected(), 254);
    EXPECT_EQ(curmap, &layer_[254]);
    EXPECT_EQ(curmapid, 254);
    EXPECT_FALSE(map_exists(254));
    make(2, 2);
    EXPECT_TRUE(map_exists(254));
    EXPECT_FALSE(map_exists(255));
    EXPECT_FALSE(map_exists(-1));
}

TEST_F(MapTest, ANewMapHasTheDefaultsAndARemadeOneKeepsItsSheet) {
    map_select(4);
    ASSERT_EQ(map_init(6, 5), 1);
    EXPECT_EQ(curmap->tile_w, 8);
    EXPECT_EQ(curmap->tile_h, 8);
    EXPECT_EQ(curmap->scale_x, 1.0f);
    EXPECT_EQ(curmap->scale_y, 1.0f);
    EXPECT_EQ(map_pixels_w(), 0);   // until the tile sheet is set
    EXPECT_EQ(map_coord_tile(1.0f, 1.0f), nullptr);
    SPRITE *sheet = sprite_get(300);
    map_set_tile_base(sheet, 0, -2);  // a tile is at least one pixel a side
    EXPECT_EQ(map_pixels_w(), 6);
    EXPECT_EQ(map_pixels_h(), 5);
    map_set_tile_base(sheet, -2, 0);
    EXPECT_EQ(map_pixels_w(), 6);
    EXPECT_EQ(map_pixels_h(), 5);
    map_set_tile_base(sheet, 16, 16);
    map_set_view(480, 320);
    EXPECT_EQ(map_pixels_w(), 96);
    map_tile(2, 2)->id = TILE_BLOCK;
    map_tile(5, 4)->wet = 1;

    ASSERT_EQ(map_init(30, 4), 1);
    EXPECT_EQ(curmap->tile_base, sheet);
    EXPECT_EQ(curmap->tile_w, 16);
    EXPECT_EQ(curmap->view_w, 480);
    EXPECT_EQ(map_tiles_w(), 30);
    EXPECT_EQ(map_tiles_h(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(map_tile(x, y)->id, 0) << x << "," << y;
    // The pixel size follows the new counts, so a point on the old, taller map finds nothing.
    EXPECT_EQ(map_pixels_w(), 480);
    EXPECT_EQ(map_pixels_h(), 64);
    EXPECT_EQ(map_coord_tile(8.0f, 70.0f), nullptr);
    EXPECT_EQ(map_coord_tile(479.0f, 63.0f), map_tile(29, 3));
    // Each side by its own tile size.
    map_set_tile_base(sheet, 16, 8);
    ASSERT_EQ(map_init(5, 3), 1);
    EXPECT_EQ(map_pixels_w(), 80);
    EXPECT_EQ(map_pixels_h(), 24);
    EXPECT_EQ(map_tile_bytes(), 15u * sizeof(TILE));
    // The pixel size holds within int32: the last size below the limit is kept, past it the limit.
    ASSERT_EQ(map_init(2, 1), 1);
    map_set_tile_base(sheet, 1073741823, 1);
    EXPECT_EQ(map_pixels_w(), 2147483646);
    map_set_tile_base(sheet, INT_MAX, 1);
    EXPECT_EQ(map_pixels_w(), INT_MAX);
    EXPECT_EQ(map_coord_tile(static_cast<float>(INT_MAX), 0.5f), nullptr);  // 2^31: past the held extent
    ASSERT_EQ(map_init(1, 2), 1);
    map_set_tile_base(sheet, 1, INT_MAX);
    EXPECT_EQ(map_pixels_h(), INT_MAX);
    EXPECT_EQ(map_coord_tile(0.5f, static_cast<float>(INT_MAX)), nullptr);
}

// A new mission makes its maps again over the last one's: each keeps the
// pages it has while the new size fits, and every tile reads as new.
TEST_F(MapTest, AMapMadeAgainReusesItsArrayWhileItFits) {
    // A map that grows gets a new array, which may happen to start where the old one did.
    // A filled map takes its fill from a tile of the array it may leave.
    struct Row { int w, h; bool same_array, filled; } rows[] = {
        {20, 10, true, false}, {30, 30, true, true}, {1, 1, true, false}, {31, 30, false, true},
        {31, 30, true, false}, {2, 40, true, true}, {40, 40, false, false},
    };
    make(30, 30);
    for (const Row &r : rows) {
        map_clear_to(TILE_BLOCK);
        map_tile(0, 0)->wet = 3;
        TILE fill = *map_tile(0, 0);
        const TILE *before = map_tile(0, 0);
        ASSERT_EQ(r.filled ? map_init_to(r.w, r.h, map_tile(0, 0)) : map_init(r.w, r.h), 1);
        if (r.same_array) {
            EXPECT_EQ(map_tile(0, 0), before) << r.w << "x" << r.h;
        }
        EXPECT_EQ(map_tile_bytes(), static_cast<size_t>(r.w) * r.h * sizeof(TILE));
        if (!r.filled) std::memset(static_cast<void *>(&fill), 0, sizeof fill);
        int same = 0;
        for (int i = 0; i < r.w * r.h; ++i) same += std::memcmp(map_tile(0, 0) + i, &fill, sizeof fill) == 0;
        EXPECT_EQ(same, r.w * r.h) << r.w << "x" << r.h;
        EXPECT_EQ(map_tile(r.w - 1, r.h - 1) + 1, map_tile(0, 0) + r.w * r.h);
        EXPECT_EQ(map_tile(r.w, 0), nullptr);
    }
}

TEST_F(MapTest, BadSizesAreRefused) {
    struct Row { int w, h; } rows[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {65536, 65536}, {INT_MAX, 2}, {INT_MIN, INT_MIN},
                   {MAP_SIDE_MAX + 1, 1}, {1, MAP_SIDE_MAX + 1}, {3000, 3000}};
    map_select(9);
    for (const Row &r : rows) {
        make(2, 2);
        uint32_t before = errors();
        EXPECT_EQ(map_init(r.w, r.h), -1) << r.w << "x" << r.h;
        EXPECT_FALSE(map_exists(9));
        EXPECT_EQ(map_tile(0, 0), nullptr);
        EXPECT_EQ(map_coord_tile(1.0f, 1.0f), nullptr);
        EXPECT_EQ(errors(), before + 1);
    }
    EXPECT_EQ(map_tile_bytes(), 0u);
    EXPECT_EQ(map_init(MAP_SIDE_MAX, MAP_SIDE_MAX), 1);  // the largest map is made
}

int guarded(int id, int how) {
    MapSelection keep(id);
    if (how == 1) return map_selected();
    if (how == 2) throw std::runtime_error("out");
    map_select(3);  // a function may select around freely inside
    return -1;
}

TEST_F(MapTest, TheSelectionGuardRestoresOnEveryPath) {
    map_select(5);
    EXPECT_EQ(guarded(12, 1), 12);
    EXPECT_EQ(map_selected(), 5);
    EXPECT_EQ(guarded(12, 0), -1);
    EXPECT_EQ(map_selected(), 5);
    EXPECT_THROW(guarded(12, 2), std::runtime_error);
    EXPECT_EQ(map_selected(), 5);
    EXPECT_EQ(guarded(255, 1), 5);  // a refused id selects nothing, and restores the right one
    EXPECT_EQ(map_selected(), 5);
}

TEST_F(MapTest, SettingATileOverwritesItWhole) {
    make(4, 4);
    TILE *t = map_tile(1, 1);
    t->decals[2].spriteid = 9;
    t->tile_cyoa = 77;
    t->pickle.zombietype = 5;
    t->static_light[3].b = 0.5f;
    t->occupant = 12;
    EXPECT_EQ(map_set_tile(1, 1, TILE_SHELF), t);
    EXPECT_EQ(t->id, TILE_SHELF);
    EXPECT_EQ(t->decals[2].spriteid, 0);
    EXPECT_EQ(t->tile_cyoa, 0u);
    EXPECT_EQ(t->pickle.zombietype, 0);
    EXPECT_EQ(t->static_light[3].b, 0.0f);
    EXPECT_EQ(t->occupant, 0);
    for (const TILE_LAYER &l : t->layers) EXPECT_EQ(l.quadlight, 15);
    EXPECT_EQ(map_set_tile(4, 1, TILE_FLOOR), nullptr);
    // Kinds beyond the table are refused and change nothing.
    uint32_t before = errors();
    EXPECT_EQ(map_set_tile(1, 1, TILE_COUNT), nullptr);
    EXPECT_EQ(map_set_tile(1, 1, -1), nullptr);
    map_clear_to(40);
    EXPECT_EQ(errors(), before + 3);
    EXPECT_EQ(t->id, TILE_SHELF);
    map_clear_to(TILE_WALLTOP);
    EXPECT_EQ(map_tile(0, 0)->id, TILE_WALLTOP);
    EXPECT_EQ(map_tile(3, 3)->id, TILE_WALLTOP);
    // The first kind, the empty cell, is a kind like any.
    before = errors();
    EXPECT_EQ(map_set_tile(0, 0, TILE_NONE), map_tile(0, 0));
    EXPECT_EQ(map_tile(0, 0)->id, TILE_NONE);
    map_clear_to(TILE_NONE);
    EXPECT_EQ(map_tile(3, 3)->id, TILE_NONE);
    EXPECT_EQ(errors(), before);
    map_clear_to(TILE_WALLTOP);
    map_clear();
    EXPECT_EQ(map_tile(3, 3)->id, 0);
    EXPECT_EQ(map_tile(3, 3)->layers[4].quadlight, 0);
}

TEST_F(MapTest, AStoredZombieIsClearedByItsTwoWords) {
    make(2, 2);
    TILE *t = map_tile(0, 0);
    EXPECT_FALSE(tile_is_pickled(t));
    EXPECT_FALSE(tile_is_pickled(nullptr));
    struct Row { int32_t looks; uint8_t hp, state; bool stored; } rows[] = {
        {0, 0, 0, false}, {0x1234, 0, 0, true}, {0, 5, 0, true}, {0, 0, 2, true},
    };
    for (const Row &r : rows) {
        t->pickle = TILE_PICKLE{r.looks, r.hp, r.state, {7, 7}};
        t->destx = 3;
        EXPECT_EQ(tile_is_pickled(t) != 0, r.stored);
        tile_clear_pickle(t);
        EXPECT_FALSE(tile_is_pickled(t));
        EXPECT_EQ(t->pickle.spare[1], 0);
        EXPECT_EQ(t->destx, 3);  // the target stays
    }
    tile_clear_pickle(nullptr);
}

TEST_F(MapTest, MapsHoldExactlyTheirTiles) {
    auto heap = [] {
        struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t heap_before = heap();
    make(256, 256);
    EXPECT_EQ(map_tile_bytes(), 256u * 256u * 272u);
    for (int id = 1; id <= 200; ++id) {
        map_select(id);
        make(30, 30);
    }
    const size_t want = 256u * 256u * 272u + 200u * 30u * 30u * 272u;
    EXPECT_EQ(map_tile_bytes(), want);
    const size_t heap_after = heap();
    // The allocator's own count, where it keeps one (not under the sanitizers).
    if (heap_before != 0 && heap_after != 0) {
        EXPECT_GE(heap_after - heap_before, want);
        EXPECT_LT(heap_after - heap_before, want + want / 100);
    }
    map_exit();
    EXPECT_EQ(map_tile_bytes(), 0u);
    EXPECT_FALSE(map_exists(0));
    EXPECT_FALSE(map_exists(200));
}

// The raw field words reach every byte of a tile and no byte past it.
TEST_F(MapTest, ScriptsReachTheWholeTileByOffset) {
    main_reset();
    report_kit_reset();
    ASSERT_TRUE(kit::boot_scripts());
    make(2, 2);
    TILE *t = map_tile(1, 0);
    fs_system *sys = script_get_sys();
    fs_push_user(sys, t, FORTH_USERTYPE_TILE);
    ASSERT_EQ(scriptf_do("5 over %d c! dup %d c@", static_cast<int>(offsetof(TILE, spare7) + 3), 271), 0);
    EXPECT_EQ(fs_pop_int(sys), 5);
    EXPECT_EQ(t->spare7[3], 5);
    ASSERT_EQ(scriptf_do("20 over 0 c!"), 0);  // a kind beyond the table
    EXPECT_EQ(t->id, 20);
    EXPECT_EQ(tile_collides(t), 0);  // acts as the undefined kind
    EXPECT_NE(scriptf_do("dup 269 i@"), 0);
    script_reset();
}

// --- drawing

int rows_seen = 0;
std::vector<float> row_ys;  // the tile rows the callback was told, in order
void count_row(float y, int) {
    ++rows_seen;
    row_ys.push_back(y);
}

class MapDraw : public MapTest {
protected:
    int32_t saved_particles = 0;
    void SetUp() override {
        saved_particles = particles_base_id;
        MapTest::SetUp();
        init_sine_table();
        game_reset();
        game.lighting = 0;
        game.water = {0.5f, 0.25f, 1.0f};
        plots::fake_sheet();
        particles_base_id = 1000;
        global_scale = 2;
        turtle_reset();
        turtle_set_scale(2, 2);
        turtle_set_pos_unscaled(240, 160);
        rows_seen = 0;
    }
    void TearDown() override {
        plots::stop();
        plots::drop_sheet();
        game_reset();
        particles_base_id = saved_particles;
        MapTest::TearDown();
    }
    // A w by h map of floor tiles whose given layer shows sprite 10.
    static void floor_map(int w, int h, int layer) {
        make(w, h);
        map_clear_to(TILE_FLOOR);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) map_tile(x, y)->layers[layer].spriteid = 10;
    }
};

TEST_F(MapDraw, AViewOf480By320AtScale2Draws25ColumnsAnd14Rows) {
    floor_map(200, 200, 0);
    map_set_view(480, 320);
    curmap->row_callback = count_row;
    const TURTLE before = turtle;
    plots::start();
    row_ys.clear();
    map_draw(1600, 1600, 0);
    EXPECT_EQ(rows_seen, 14);
    ASSERT_EQ(row_ys.size(), 14u);
    EXPECT_EQ(row_ys.front(), 93.0f);  // the window's top row, then one by one
    EXPECT_EQ(row_ys.back(), 106.0f);
    ASSERT_EQ(plots::seen().size(), 25u * 14u);
    // The first tile is the top-left one of the window, tile (87, 93), its centre on screen.
    const TURTLE &first = plots::seen().front().pen;
    EXPECT_DOUBLE_EQ(first.x, 240 + (87 * 16 + 8 - 1600) * 2);
    EXPECT_DOUBLE_EQ(first.y, 160 + (93 * 16 + 8 - 1600) * 2);
    EXPECT_DOUBLE_EQ(first.scalex, 2 * 1.005);
    EXPECT_EQ(std::memcmp(&turtle, &before, sizeof turtle), 0);  // the pen is given back whole
}

// The span a window covers is capped, so that a tiny or bad pen scale cannot
// make the loops endless: at a pen scale of a sixteenth a 16-pixel tile is one
// window pixel, so the view size is the span asked for.
TEST_F(MapDraw, TheSpanStopsAt4096TilesAndABadScaleDrawsTheMarginOnly) {
    struct Row { double scale; int view; float x; int rows, per_row; int tile = 16; };
    const Row rows[] = {
        // Tiles drawn from 0 on: floor(x / 16 + columns / 2) of a window of span + 10 columns.
        {1.0 / 16, 4095, -1999.75f * 16, 4100, 52},  // an odd span: one row more
        {1.0 / 16, 4096, -1999.75f * 16, 4100, 53},  // exactly the cap: 4106 columns (4105 would draw 52)
        {1.0 / 16, 4097, -1999.25f * 16, 4100, 53},  // past it: still 4106 (4107 would draw 54, 4102 rows)
        {0.0, 480, 8.0f, 4, 5},                      // no scale: the margin of 10 columns and 4 rows
        {-1.0, 480, 8.0f, 4, 5},
        {1.0, -480, 8.0f, 4, 5},                     // a view below nothing: the margin only
        {1.0, 40, 100.5f, 44, 50, 1},                // one-pixel tiles still span the view
    };
    for (const Row &r : rows) {
        map_reset();
        floor_map(512, 1, 0);
        map_set_tile_base(nullptr, r.tile, r.tile);
        map_set_view(r.view, r.view);
        curmap->row_callback = count_row;
        rows_seen = 0;
        turtle_reset();
        turtle.scalex = turtle.scaley = r.scale;
        plots::start();
        map_draw(r.x, 8.0f, 0);
        plots::stop();
        EXPECT_EQ(rows_seen, r.rows) << r.view << " " << r.scale;
        EXPECT_EQ(plots::seen().size(), static_cast<size_t>(r.per_row)) << r.view << " " << r.scale;
    }
}

TEST_F(MapDraw, AMapNeverMadeDrawsNoRows) {
    map_select(7);
    map_set_view(480, 320);
    curmap->row_callback = count_row;
    map_draw(100, 100, 0);
    EXPECT_EQ(rows_seen, 0);
    curmap->row_callback = nullptr;
}

TEST_F(MapDraw, AWindowOverTheMapEdgeDrawsEachTileOnceInItsPlace) {
    floor_map(20, 20, 0);
    map_set_view(480, 320);
    plots::start();
    map_draw(0, 160, 0);
    // Columns -13..11 of the window: only tiles 0..11 of each of the 14 rows exist.
    ASSERT_EQ(plots::seen().size(), 12u * 14u);
    double leftmost = 1e9;
    for (const plots::Plot &p : plots::seen()) leftmost = std::min(leftmost, p.pen.x);
    EXPECT_DOUBLE_EQ(leftmost, 240 + 8 * 2);  // tile 0's centre, not tile 0 again at tile -1's place
    // At the right edge the last column is 19: nothing of the next row shows past it.
    plots::start();
    map_draw(20 * 16, 160, 0);
    EXPECT_EQ(plots::seen().size(), 13u * 14u);
    // A window at no number on either axis draws nothing.
    plots::start();
    map_draw(NAN, 160, 0);
    map_draw(0, NAN, 0);
    EXPECT_TRUE(plots::seen().empty());
}

// A layer draws its sprite plus its sprite bits (the group or door variant).
TEST_F(MapDraw, ALayerDrawsItsSpritePlusItsBits) {
    make(3, 3);
    map_set_view(16, 16);
    TILE *t = map_set_tile(1, 1, TILE_FLOOR);
    t->layers[2].spriteid = 10;
    t->layers[2].spritebits = 3;
    plots::start();
    map_draw(24, 24, 2);
    ASSERT_EQ(plots::seen().size(), 1u);
    EXPECT_EQ(plots::seen().front().id, 13);
    // A kind that draws its own layer is not drawn again by the map.
    t->id = TILE_STAIRS;
    plots::start();
    map_draw(24, 24, 2);
    EXPECT_EQ(plots::seen().size(), 1u);
}

TEST_F(MapDraw, TheFirstSpriteOfTheSheetIsDrawn) {
    make(3, 3);
    map_set_view(16, 16);
    map_set_tile(1, 1, TILE_FLOOR)->layers[0].spriteid = 1;
    plots::start();
    map_draw(24, 24, 0);
    ASSERT_EQ(plots::seen().size(), 1u);
    EXPECT_EQ(plots::seen().front().id, 1);
}

TEST_F(MapDraw, EmptyCellsAndSpritelessLayersAreSkipped) {
    make(4, 1);
    map_set_view(16, 16);
    map_tile(0, 0)->layers[0].spriteid = 10;  // kind 0: never drawn
    map_set_tile(1, 0, TILE_FLOOR)->layers[0].spriteid = 0;
    TILE *neg = map_set_tile(2, 0, TILE_FLOOR);
    neg->layers[0].spriteid = -3;
    neg->layers[0].spritebits = 1;  // a sum below 1
    map_set_tile(3, 0, TILE_FLOOR)->layers[0].spritebits = 2;  // variant bits, no sprite
    plots::start();
    map_draw(24, 8, 0);
    EXPECT_TRUE(plots::seen().empty());
    // Wet, a spriteless layer below the floor top still shows nothing (not the sheet's first sprite).
    map_set_tile_base(sprite_get(100), 16, 16);
    map_tile(1, 0)->wet = 1;
    neg->wet = 1;
    map_draw(24, 8, 0);
    EXPECT_TRUE(plots::seen().empty());
}

TEST_F(MapDraw, WetTilesAreTintedByKindAndLayerAndOverlaidOnTheFloorTop) {
    struct Row { int kind, layer; bool tinted, overlay; };
    const Row rows[] = {
        {TILE_STREET, 2, true, false},   // open ground: tinted at any layer
        {TILE_WALLTOP, 2, false, false}, // a wall above the floor layers stays dry
        {TILE_FLOOR, 0, true, false},
        {TILE_STREET, 1, true, true},    // only the floor top gets the overlay
        {TILE_WALLTOP, 1, true, false},  // a wall's floor top is tinted; its overlay keeps to the lower edge
        {TILE_DEEP_WATER, 2, true, false},  // the last open kind
        {TILE_DOOR, 2, false, false},       // the first wall kind
    };
    for (const Row &r : rows) {
        map_reset();
        make(3, 3);
        map_set_view(16, 16);
        TILE *t = map_set_tile(1, 1, r.kind);
        t->layers[r.layer].spriteid = 10;
        t->wet = 1;
        plots::start();
        map_draw(24, 24, r.layer);
        ASSERT_FALSE(plots::seen().empty()) << r.kind;
        const plots::Plot &tile = plots::seen().front();
        EXPECT_EQ(tile.id, 10);
        EXPECT_FLOAT_EQ(tile.pen.g, r.tinted ? 0.25f : 1.0f) << r.kind << " " << r.layer;
        EXPECT_EQ(plots::count_of(1079), r.overlay ? 1 : 0) << r.kind << " " << r.layer;
        if (!r.overlay) continue;
        const plots::Plot &water = plots::seen().back();
        EXPECT_FLOAT_EQ(water.pen.g, (0.25f + 0.25f) / 2);
        EXPECT_FLOAT_EQ(water.pen.a, 0.5f);
        // The ripple moves the whole quad.
        const SPRITE_QUAD *q = atlas_get(0)->batches[0].last_quad;
        ASSERT_NE(q, nullptr);
        const double t0 = zov_ticks.load();
        const float dx = static_cast<float>(3.0 * sine_lookup(15.0 * 24 + 65.0 * 24 + 5 * t0));
        const float dy = static_cast<float>(3.0 * sine_lookup(15.0 * 24 + 15.0 * 24 + 6 * t0 + 90));
        EXPECT_NEAR((q->v[0].x + q->v[2].x) / 2, water.pen.x + dx, 1e-3);
        EXPECT_NEAR((q->v[0].y + q->v[1].y) / 2, water.pen.y + dy, 1e-3);
        sprite_batches_reset(atlas_get(0));
    }
}

// With the lighting on a tile's corners take the light the mask lets in; with
// it off the quad keeps the pen's colour.
TEST_F(MapDraw, TileCornersAreShadedOnlyWithTheLightingOn) {
    for (const int lighting : {0, 1, 200}) {
        map_reset();
        make(3, 3);
        map_set_view(16, 16);
        game.lighting = lighting;
        TILE *t = map_set_tile(1, 1, TILE_FLOOR);
        t->layers[0].spriteid = 10;
        t->layers[0].quadlight = 1;  // only the first corner is let in
        t->static_light[0] = {1, 1, 1};
        plots::start();
        map_draw(24, 24, 0);
        const SPRITE_QUAD *q = atlas_get(0)->batches[0].last_quad;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->v[0].r, 255) << lighting;
        for (int v = 1; v < 4; ++v) EXPECT_EQ(q->v[v].r, lighting ? 0 : 255) << lighting << " " << v;
        sprite_batches_reset(atlas_get(0));
    }
}

TEST_F(MapDraw, DecalsDrawTheirFrameTurnedInTheirColour) {
    make(3, 3);
    map_set_view(16, 16);
    TILE *t = map_set_tile(1, 1, TILE_FLOOR);
    TILE_DECAL &d = t->decals[1];
    d.spriteid = 20;
    d.frame = 2;
    d.rot = 1;
    d.r = 0.5f, d.g = 0.25f, d.b = 0.75f;
    plots::start();
    map_draw(24, 24, -1);  // slot 0: empty
    EXPECT_TRUE(plots::seen().empty());
    t->goal.dist = 0x22;  // the bytes a slot past the last would read as its sprite
    map_draw(24, 24, -1 - TILE_DECALS);  // past the last slot: nothing
    EXPECT_TRUE(plots::seen().empty());
    t->goal.dist = 0;
    t->decals[0].spriteid = 10;  // where a layer past the last would be read
    map_draw(24, 24, LAYER_COUNT);  // past the last layer: nothing
    EXPECT_TRUE(plots::seen().empty());
    t->decals[0] = TILE_DECAL{};
    t->decals[TILE_DECALS - 1] = d;
    map_draw(24, 24, -TILE_DECALS);  // the last slot
    EXPECT_EQ(plots::seen().size(), 1u);
    t->decals[TILE_DECALS - 1] = TILE_DECAL{};
    plots::start();
    map_draw(24, 24, -2);
    ASSERT_EQ(plots::seen().size(), 1u);
    const plots::Plot &p = plots::seen().front();
    EXPECT_EQ(p.id, 22);
    EXPECT_DOUBLE_EQ(p.pen.angle, 90);
    EXPECT_FLOAT_EQ(p.pen.r, 0.5f);
    EXPECT_FLOAT_EQ(p.pen.b, 0.75f);
}

TEST_F(MapDraw, TheAIDisplayWritesPathValuesOnTheFinalLayer) {
    glyphs_make_font(&font6x8, 0, 0, 256);  // glyphs on the fake sheet's first 256 sprites
    make(3, 3);
    map_set_view(16, 16);
    TILE *t = map_set_tile(1, 1, TILE_FLOOR);
    t->goal.quad[0] = 0x1a;
    t->goal.quad[3] = 0x7e;
    t->goal.dist = 0x2b;
    auto glyphs = [&](int layer) {
        plots::start();
        map_draw(24, 24, layer);
        plots::stop();
        std::string text;
        for (const plots::Plot &p : plots::seen())
            if (p.id > ' ' && p.id < 128) text += static_cast<char>(p.id);
        return text;
    };
    EXPECT_EQ(glyphs(4), "");  // off
    game_debug_ai_vis = 1;
    EXPECT_EQ(glyphs(4), "");  // a lower setting shows no values
    game_debug_ai_vis = 2;
    EXPECT_EQ(glyphs(3), "");  // only with the final layer
    // A small map: the humans path by quads, so the four quad values show.
    const std::string quads = glyphs(4);
    EXPECT_NE(quads.find("1a"), std::string::npos) << quads;
    EXPECT_NE(quads.find("7e"), std::string::npos) << quads;  // the last quad too
    EXPECT_EQ(std::count(quads.begin(), quads.end(), '0'), 4) << quads;  // quads 1 and 2 with their shadows, no fifth
    EXPECT_EQ(quads.find("2b"), std::string::npos) << quads;
    // Quads 0 1 over 2 3 around the centre: 0 left of 1, 0 above 2.
    t->goal.quad[1] = 0x5c;
    t->goal.quad[2] = 0x6d;
    plots::start();
    map_draw(24, 24, 4);
    plots::stop();
    const plots::Plot *q[3] = {};
    for (const plots::Plot &p : plots::seen())
        for (int k = 0; k < 3; ++k)
            if (p.id == "156"[k] && !q[k]) q[k] = &p;
    ASSERT_TRUE(q[0] && q[1] && q[2]);
    EXPECT_LT(q[0]->pen.x, q[1]->pen.x);
    EXPECT_NEAR(q[0]->pen.y, q[1]->pen.y, 1e-3);
    EXPECT_LT(q[0]->pen.y, q[2]->pen.y);  // down the screen
    EXPECT_NEAR(q[0]->pen.x, q[2]->pen.x, 1e-3);
    // A map too big to path by quads shows the tile's distance alone.
    map_reset();
    make(25, 25);
    map_set_view(16, 16);
    t = map_set_tile(1, 1, TILE_FLOOR);
    t->goal.quad[0] = 0x1a;
    t->goal.dist = 0x2b;
    const std::string dist = glyphs(4);
    EXPECT_NE(dist.find("2b"), std::string::npos) << dist;
    EXPECT_EQ(dist.find("1a"), std::string::npos) << dist;
    game_debug_ai_vis = 0;
    std::memset(&font6x8, 0, sizeof font6x8);
}

// Water against a wall shows on the wall's lower edge only: a wall tile with
// floor below and beside (group bits 10) under a tile.
TEST_F(MapDraw, WaterOnAWallShowsOnlyOnItsLowerEdge) {
    struct Row { int group_bits, above; bool overlay; } rows[] = {
        {10, TILE_FLOOR, true}, {11, TILE_FLOOR, false}, {2, TILE_FLOOR, false}, {10, TILE_NONE, false},
    };
    for (const Row &r : rows) {
        map_reset();
        make(3, 3);
        map_set_view(16, 16);
        map_set_tile(1, 0, r.above);
        TILE *t = map_set_tile(1, 1, TILE_BLOCK);
        t->layers[LAYER_FLOORTOP].spriteid = 10;
        t->wet = 1;
        t->group_bits = static_cast<uint8_t>(r.group_bits);
        plots::start();
        map_draw(24, 24, LAYER_FLOORTOP);
        plots::stop();
        EXPECT_EQ(plots::count_of(1079), r.overlay ? 1 : 0) << r.group_bits << " " << r.above;
    }
}

}  // namespace
