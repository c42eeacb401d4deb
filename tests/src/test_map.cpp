#include <gtest/gtest.h>
#include <malloc.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <stdexcept>

#include "framework/core/error.h"
#include "framework/core/sprite.h"
#include "src/main.h"
#include "src/main_standins.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/tiledef.h"

namespace {

class MapTest : public testing::Test {
protected:
    void SetUp() override {
        error_init_log();
        map_reset();
        tiledef_init();
    }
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
    const VEC2 snap = map_coord_tile_snap(37, 20);
    EXPECT_EQ(snap.x, 32.0f);
    EXPECT_EQ(snap.y, 16.0f);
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
}

TEST_F(MapTest, BadSizesAreRefused) {
    struct Row { int w, h; } rows[] = {{0, 5}, {5, 0}, {-1, 5}, {5, -3}, {65536, 65536}, {INT_MAX, 2}, {INT_MIN, INT_MIN}};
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
    standin_reset();
    script_reset();
    ASSERT_EQ(script_init(), 0);
    make(2, 2);
    TILE *t = map_tile(1, 0);
    fs_system *sys = script_get_sys();
    fs_push_user(sys, t, 4);
    ASSERT_EQ(scriptf_do("5 over %d c! dup %d c@", static_cast<int>(offsetof(TILE, spare7) + 3), 271), 0);
    EXPECT_EQ(fs_pop_int(sys), 5);
    EXPECT_EQ(t->spare7[3], 5);
    ASSERT_EQ(scriptf_do("20 over 0 c!"), 0);  // a kind beyond the table
    EXPECT_EQ(t->id, 20);
    EXPECT_EQ(tile_collides(t), 0);  // acts as the undefined kind
    EXPECT_NE(scriptf_do("dup 269 i@"), 0);
    script_reset();
}

}  // namespace
