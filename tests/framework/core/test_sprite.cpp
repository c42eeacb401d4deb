/*
 * Tests the sprite table, the atlas pages and the plotting of sprites as textured quads. The
 * fixture gives every test one sprite on a 64 by 128 page, with the turtle as the pen that
 * supplies position, scale, angle and colour. A plot reads the sprite and the pen, then adds a
 * quad to one of the page's batch slots, where the tests check corners, texels, colour bytes and
 * counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/atlas.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"

namespace {
class Sprites : public ::testing::Test {
protected:
    ATLAS *page = nullptr;
    SPRITE *s = nullptr;
    void SetUp() override {
        init_sine_table();
        atlas_init();
        sprites_reset();
        turtle_reset();
        turtle_set_scale(1, 1);
        page = atlas_get(0);
        // The height matters to the expected v values, which are measured from the bottom: 128 - 6
        // = 122 at the sprite's top edge and 122 - 20 = 102 at its bottom.
        page->width = 64;
        page->height = 128;
        s = sprite_alloc();
        *s = SPRITE{};
        s->atlas = page;
        s->x = 4, s->y = 6, s->w = 10, s->h = 20;
    }
    void TearDown() override {
        // The sprite keeps its page pointer until sprites_reset clears it, so nothing may plot
        // between these two calls.
        atlas_exit();
        sprites_reset();
    }
};

// Positions get a tolerance because they go through scaling and rotation in floats; texel
// coordinates are integers and must match exactly.
void expect_corner(const SPRITE_VERTEX &v, float x, float y, int u, int tv) {
    EXPECT_NEAR(v.x, x, 1e-3);
    EXPECT_NEAR(v.y, y, 1e-3);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, tv);
}
}  // namespace

TEST_F(Sprites, TableMasksIdsAndCounts) {
    // Ids wrap at 16384, so 16384 lands on 0 and -1 on 16383.
    EXPECT_EQ(sprite_get(16384), sprite_get(0));
    EXPECT_EQ(sprite_get(-1), sprite_get(16383));
    EXPECT_EQ(sprite_get_id(sprite_get(77)), 77);
    EXPECT_EQ(sprite_get_id(nullptr), -1);
    EXPECT_EQ(sprite_count(), 1);
    EXPECT_EQ(sprite_last(), sprite_get(1));
    // Starts at 1 because the fixture already holds one record.
    for (int i = 1; i < SPRITE_MAX; ++i) ASSERT_NE(sprite_alloc(), nullptr);
    EXPECT_EQ(sprite_alloc(), nullptr);
    EXPECT_EQ(sprite_last(), nullptr);
    sprites_reset();
    EXPECT_EQ(sprite_count(), 0);
    EXPECT_EQ(sprite_get(5)->atlas, nullptr);
}

TEST_F(Sprites, PagesMaskAndPointerCheck) {
    EXPECT_EQ(atlas_get(17), atlas_get(1));
    EXPECT_EQ(atlas_get_full(-1), atlas_get(15));
    EXPECT_EQ(atlas_is_ok(atlas_get(15)), 1);
    // A pointer into the middle of a page passes too, not just one to its start.
    EXPECT_EQ(atlas_is_ok(&atlas_get(15)->batches[3]), 1);
    EXPECT_EQ(atlas_is_ok(s), 0);
    EXPECT_EQ(atlas_is_ok(nullptr), 0);
}

TEST_F(Sprites, QuadCornersTexelsAndColour) {
    turtle_set_pos_unscaled(100, 50);
    turtle_set_rgba(1, 0.5f, 0, 1);
    SPRITE_QUAD *q = sprite_batch_plot(s, 0, 0);
    ASSERT_NE(q, nullptr);
    // Top-left, bottom-left, top-right, bottom-right; v counts from the flipped texture's bottom.
    expect_corner(q->v[0], 95, 40, 4, 122);
    expect_corner(q->v[1], 95, 60, 4, 102);
    expect_corner(q->v[2], 105, 40, 14, 122);
    expect_corner(q->v[3], 105, 60, 14, 102);
    EXPECT_EQ(q->v[0].r, 255);
    // 0.5 * 255 = 127.5, and the fraction is dropped.
    EXPECT_EQ(q->v[3].g, 127);
    EXPECT_EQ(q->v[2].b, 0);
    EXPECT_EQ(page->batches[0].count, 1);
    EXPECT_EQ(sprite_last_batch_entry(s, 0), q);
    EXPECT_EQ(sprite_last_batch_entry(s, 1), nullptr);
}

TEST_F(Sprites, FlipOffsetScaleAndTurn) {
    turtle_set_pos_unscaled(100, 50);
    SPRITE_QUAD *q = sprite_batch_plot(s, 1, 1);  // mirrored: left corners on the right
    expect_corner(q->v[0], 105, 40, 4, 122);
    EXPECT_EQ(page->batches[1].count, 1);

    s->offset_x = -2, s->offset_y = 1;  // centre 2 left and 1 down of the pen
    q = sprite_batch_plot(s, 0, 0);
    expect_corner(q->v[0], 93, 41, 4, 122);
    q = sprite_batch_plot_centered(s, 0, 0);
    expect_corner(q->v[0], 95, 40, 4, 122);

    s->offset_x = s->offset_y = 0;
    turtle_set_scale(2, 3);
    q = sprite_batch_plot(s, 0, 0);
    // Half the size times the scale: 100 + 5 * 2 = 110 and 50 + 10 * 3 = 80.
    expect_corner(q->v[3], 110, 80, 14, 102);

    turtle_set_scale(1, 1);
    turtle_set_angle(90);  // the sprite's top now faces right
    q = sprite_batch_plot(s, 0, 0);
    // A quarter turn takes the corner offset (-5, -10) to (10, -5), hence 110, 45.
    expect_corner(q->v[0], 110, 45, 4, 122);
    expect_corner(q->v[3], 90, 55, 14, 102);
}

// Ids come from scripts: a record without a page must not be dereferenced.
TEST_F(Sprites, UnusedRecordsDrawNothing) {
    EXPECT_EQ(sprite_batch_plot(sprite_get(9000), 0, 0), nullptr);
    EXPECT_EQ(sprite_batch_plot_centered(nullptr, 0, 0), nullptr);
    EXPECT_EQ(sprite_last_batch_entry(sprite_get(9000), 0), nullptr);
}

TEST_F(Sprites, SlotGrowsBySixtyFourAndStopsAtTenThousand) {
    SPRITE_BATCH &slot = page->batches[0];
    for (int i = 0; i < 64; ++i) sprite_batch_plot(s, 0, 0);
    EXPECT_EQ(slot.capacity, 64);
    sprite_batch_plot(s, 0, 0);
    EXPECT_EQ(slot.capacity, 128);
    // Starts at 65, the number of quads already plotted above.
    for (int i = 65; i < SPRITE_BATCH_LIMIT; ++i) ASSERT_NE(sprite_batch_plot(s, 0, 0), nullptr);
    EXPECT_EQ(slot.count, 10000);
    EXPECT_EQ(sprite_batch_plot(s, 0, 0), nullptr);
    EXPECT_EQ(sprite_last_batch_entry(s, 0), nullptr);  // full
    EXPECT_NE(sprite_batch_plot(s, 0, 1), nullptr);     // the additive slot is apart
    sprite_batches_reset(page);
    EXPECT_EQ(slot.count, 0);
    EXPECT_EQ(page->batches[1].count, 0);
    EXPECT_NE(sprite_batch_plot(s, 0, 0), nullptr);
    // 157 steps of 64 make 10048, the first multiple that holds 10000 quads.
    EXPECT_EQ(slot.capacity, 10048);  // arrays stay allocated
}

TEST_F(Sprites, BadPenColoursBecomeZeroBytes) {
    turtle.r = NAN;
    // Too large a value saturates at 255; only NaN and negatives give 0.
    turtle.g = 3;
    turtle.b = -1;
    SPRITE_QUAD *q = sprite_batch_plot(s, 0, 0);
    EXPECT_EQ(q->v[0].r, 0);
    EXPECT_EQ(q->v[0].g, 255);
    EXPECT_EQ(q->v[0].b, 0);
}
