#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/particles.h"
#include "src/graphics.h"
#include "src/game.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/thing.h"

namespace {

// Maps 0..3 of 32 by 32 tiles of 16 pixels, map 0 selected.
void make_maps() {
    map_reset();
    for (int id = 3; id >= 0; --id) {
        map_select(id);
        ASSERT_EQ(map_init(32, 32), 1);
        map_set_tile_base(nullptr, 16, 16);
    }
}

class Lighting : public testing::Test {
protected:
    void SetUp() override {
        make_maps();
        turtle_reset();
        turtle_set_scale(1, 1);
    }
    void TearDown() override {
        game_things_init();
        game_reset();
        lighting_reset();
        report_kit_reset();
        map_reset();
    }
    static void expect_rgb(const GAME_RGB &c, float r, float g, float b, float eps = 1e-5f) {
        EXPECT_NEAR(c.r, r, eps);
        EXPECT_NEAR(c.g, g, eps);
        EXPECT_NEAR(c.b, b, eps);
    }
};

TEST_F(Lighting, DaylightOverTheDay) {
    struct Row { int clock; float daylight, eps; };
    const Row rows[] = {
        {43200, 1.0f, 0},          // noon: clamped
        {28800, 0.81f, 0.01f},     // 8:00
        {72000, 0.28f, 0.01f},     // 20:00
        {0, 0.0f, 0.001f},         // midnight
    };
    for (const Row &r : rows) {
        game.clock = r.clock;
        EXPECT_NEAR(game_daylight_scale(), r.daylight, r.eps) << r.clock;
    }
    game.clock = 43200;
    EXPECT_NEAR(game_day_scale(), 0.9404f, 0.001f);  // sine(80)^4: not clamped
    game.curmapview = 0;
    game_update_lighting();
    EXPECT_EQ(game.lighting, 10000);  // the outdoor radius at noon
    game.curmapview = 3;
    game_update_lighting();
    EXPECT_EQ(game.lighting, 4500);   // a room: (2000 + 4000) * 0.75
    session.effects_off = 1;
    game_update_lighting();
    EXPECT_EQ(game.lighting, 0);
}

TEST_F(Lighting, ManualModeTakesTheScriptsRadiusAndLeavesTheKeyframes) {
    game.light_mode = 1;
    game.base_lighting = 1234.9f;
    game_update_lighting();
    EXPECT_EQ(game.lighting, 1234);
    EXPECT_EQ(timelight_count(), 0);  // never installed
}

TEST_F(Lighting, TintTransitionOfThirtyFramesEndsAtExactlyOne) {
    game.light_mode = 1;
    game.clr_near_tile = {0, 0, 0};
    tint_set_near(1, 1, 1);
    tint_trigger(30);
    for (int i = 0; i < 30; ++i) {
        tint_update();
        EXPECT_NEAR(game.clr_near_tile.r, static_cast<float>(i) / 30.0f, 1e-6f) << i;
    }
    tint_update();
    EXPECT_EQ(game.clr_near_tile.r, 1.0f);
    EXPECT_EQ(game.clr_ticks, 0);
    EXPECT_EQ(game.clr_near_old.r, 1.0f);  // the start follows the target once done
}

TEST_F(Lighting, ATransitionOfNoLengthJumpsToTheTarget) {
    game.clr_near_tile = {0, 0, 0};
    tint_set_near_tile(1, 0.5f, 0.25f);
    game.clr_start_ticks = 0;
    game.clr_ticks = 5;  // left over, with nothing to divide by
    tint_update();
    EXPECT_EQ(game.clr_ticks, 0);
    expect_rgb(game.clr_near_tile, 1, 0.5f, 0.25f);
    // One frame long: that frame shows where it started, the next the target.
    game.clr_near_tile = {0, 0, 0};
    tint_set_near_tile(1, 1, 1);
    tint_trigger(1);
    tint_update();
    expect_rgb(game.clr_near_tile, 0, 0, 0);
    tint_update();
    expect_rgb(game.clr_near_tile, 1, 1, 1);
}

TEST_F(Lighting, NearBrightScalesTheNearThingColour) {
    game.near_bright = 0.5f;
    tint_set_near(0.5f, 1, 2);
    tint_update();
    expect_rgb(game.clr_near_thing, 0.75f, 1.5f, 3);
    expect_rgb(game.clr_near_tile, 0.5f, 1, 2);  // tiles are not brightened
}

TEST_F(Lighting, TintDefaultGloomByMap) {
    tint_default();
    EXPECT_EQ(game.gloom_lighting, 15.0f);
    EXPECT_EQ(game.clr_start_ticks, 30);
    map_select(2);
    tint_default();
    EXPECT_EQ(game.gloom_lighting, 5.0f);
    expect_rgb(game.clr_far_set_thing, 1, 1, 1);
    // The keyframes set the same gloom.
    timelight_default();
    EXPECT_EQ(game.gloom_lighting, 5.0f);
    map_select(0);
    timelight_default();
    EXPECT_EQ(game.gloom_lighting, 15.0f);
}

TEST_F(Lighting, KeyframesSelectAddAndCap) {
    timelight_default();
    EXPECT_EQ(timelight_count(), 11);
    timelight_select(4);  // an existing hour
    EXPECT_EQ(timelight_count(), 11);
    EXPECT_EQ(timelight_selected(), 0);
    timelight_select(28);  // 4:00 again, modulo 24
    EXPECT_EQ(timelight_count(), 11);
    timelight_select(23.5f);
    EXPECT_EQ(timelight_count(), 12);
    EXPECT_EQ(timelight_get(11)->time, 84600u);
    EXPECT_EQ(timelight_get(TIMELIGHT_MAX), nullptr);  // the first past the last
    EXPECT_EQ(timelight_selected(), 11);
    timelight_select(1);  // a 13th is refused; the selection stays
    EXPECT_EQ(timelight_count(), 12);
    EXPECT_EQ(timelight_selected(), 11);
    timelight_clear();
    timelight_select(-1);  // counts back from midnight
    EXPECT_EQ(timelight_get(0)->time, 23u * 3600u);
    timelight_select(NAN);
    EXPECT_EQ(timelight_get(1)->time, 0u);
    timelight_select(-1e-30f);  // back from midnight by less than a second rounds to 24:00: the day's last second
    EXPECT_EQ(timelight_get(2)->time, 86399u);
}

TEST_F(Lighting, KeyframesInterpolateAcrossMidnight) {
    struct Row { int clock; GAME_RGB near_tile; };
    const Row rows[] = {
        {4 * 3600 + 1800, {0.5f, 0.75f, 2}},  // halfway from 4:00 to 5:00
        {21 * 3600, {0.5f, 0.5f, 2}},         // halfway from 20:00 to 22:00
        {24 * 3600 + 21 * 3600, {0.5f, 0.5f, 2}},  // the next day
        {1 * 3600, {0, 1, 2}},                // 22:00 to 4:00 round midnight
    };
    for (const Row &r : rows) {
        game.clock = r.clock;
        game_update_lighting();
        expect_rgb(game.clr_near_tile, r.near_tile.r, r.near_tile.g, r.near_tile.b);
    }
}

// Two keyframes may share a time (an hour that is not a whole second): the
// colours start from the first of them and lead into the last.
TEST_F(Lighting, KeyframesOfOneTimeTieToTheFirstBehindAndTheLastAhead) {
    timelight_default();
    timelight_clear();
    timelight_select(6);
    timelight_sel_near_set(1, 0, 0);
    timelight_select(6.0001f);  // 21600.36 seconds: a second keyframe at 21600
    timelight_sel_near_set(0, 1, 0);
    ASSERT_EQ(timelight_count(), 2);
    ASSERT_EQ(timelight_get(1)->time, 21600u);
    timelight_select(12);
    timelight_sel_near_set(0, 0, 1);
    struct Row { int clock; GAME_RGB near_tile; };
    const Row rows[] = {
        {9 * 3600, {0.5f, 0, 0.5f}},           // behind: the first of the two
        {3 * 3600, {0, 15.0f / 18, 3.0f / 18}},  // ahead: the last of the two
        {6 * 3600, {1, 0, 0}},                 // exactly on them: the first
    };
    for (const Row &r : rows) {
        game.clock = r.clock;
        game_update_lighting();
        expect_rgb(game.clr_near_tile, r.near_tile.r, r.near_tile.g, r.near_tile.b);
    }
    // The two alone span no time: the first holds all day.
    timelight_clear();
    timelight_select(6);
    timelight_sel_near_set(1, 0, 0);
    timelight_select(6.0001f);
    timelight_sel_near_set(0, 1, 0);
    game.clock = 12 * 3600;
    game_update_lighting();
    expect_rgb(game.clr_near_tile, 1, 0, 0);
}

TEST_F(Lighting, OneKeyframeHoldsAllDay) {
    timelight_default();
    timelight_clear();
    timelight_select(6);
    timelight_sel_near_set(0.25f, 0.5f, 0.75f);
    timelight_sel_far_thing_set(1, 0, 0);
    for (int clock : {0, 6 * 3600, 20000}) {
        game.clock = clock;
        game_update_lighting();
        expect_rgb(game.clr_near_tile, 0.25f, 0.5f, 0.75f);
        expect_rgb(game.clr_near_thing, 0.25f, 0.5f, 0.75f);
        expect_rgb(game.clr_far_thing, 1, 0, 0);
    }
    timelight_clear();  // none at all: record 0, zeroed
    game_update_lighting();
    expect_rgb(game.clr_near_tile, 0, 0, 0);
}

TEST_F(Lighting, CameraLightAndWeather) {
    EXPECT_EQ(game_lighting_for_pos(50, 50), 1.0f);  // lighting 0: full bright
    expect_rgb(game_rgb_lighting_for_pos_ex(50, 50, 0, 0), 1, 1, 1);
    game.lighting = 100;
    game.gloom_lighting = 15;
    camera.x = 10;
    camera.y = 0;
    EXPECT_FLOAT_EQ(game_lighting_for_pos(10, 0), 1.0f);
    EXPECT_NEAR(game_lighting_for_pos(20, 0), 750.0f / 850.0f, 1e-6);  // d2 = R: t = 1/2
    // With a gloom of 2 at the light's reach the level is a half too: u = d2 = R.
    game.gloom_lighting = 2;
    EXPECT_FLOAT_EQ(game_lighting_for_pos(20, 0), 0.5f);
    // A radius and gloom of 1 at the camera: each ratio's sum is exactly 1, and it is full light.
    game.lighting = 1;
    game.gloom_lighting = 1;
    EXPECT_FLOAT_EQ(game_lighting_for_pos(10, 0), 1.0f);
    game.lighting = 100;
    game.gloom_lighting = 15;
    game.clr_near_tile = {1, 1, 1};
    game.clr_far_tile = {0, 0, 0};
    expect_rgb(game_tile_lighting_for_pos_ex(20, 0), 0.5f * 750 / 850, 0.5f * 750 / 850, 0.5f * 750 / 850);
    game.clr_near_tile = {0, 0, 0};
    game.clr_far_tile = {1, 0.5f, 0};  // the far colour takes the other half
    expect_rgb(game_tile_lighting_for_pos_ex(20, 0), 0.5f * 750 / 850, 0.25f * 750 / 850, 0);
    // A thing's light blends its own near and far colours the same way, each by its share.
    game.clr_near_thing = {1, 1, 1};
    game.clr_far_thing = {1, 0.5f, 0};
    expect_rgb(game_rgb_lighting_for_pos_ex(20, 0, 0, 0), 750.0f / 850, 0.75f * 750 / 850, 0.5f * 750 / 850);
    // floor 1 and whiten 1 leave only the corner light to add
    expect_rgb(game_rgb_lighting_for_pos_ex(20, 0, 7, 3), 1, 1, 1);

    struct Row { float weather; GAME_RGB rgb; };
    const Row rows[] = {
        {0, {1, 1, 1}}, {-0.5f, {0.5625f, 0.625f, 0.75f}}, {1, {0.125f, 0.25f, 0.5f}},
        {5, {0.125f, 0.25f, 0.5f}}, {1.5f, {0.125f, 0.25f, 0.5f}}, {0.5f, {0.34375f, 0.4375f, 0.625f}},
    };
    for (const Row &r : rows) {
        game.weather = r.weather;
        expect_rgb(game_rgb_weather_lighting(), r.rgb.r, r.rgb.g, r.rgb.b);
    }
}

TEST_F(Lighting, PointLightReachAndFalloff) {
    // 32 by 32 tiles of 16 pixels; a light of radius 16 reaches two tiles each way.
    map_tile(10, 10)->group_bits = 5;
    map_add_dynamic_light(10 * 16 + 8, 10 * 16 + 8, 1, 0.5f, 0.25f, 16);
    EXPECT_EQ(map_tile(10, 10)->static_light[0].r, 0.0f);  // only the four dynamic corners change
    EXPECT_EQ(map_tile(10, 10)->sign_location, 0);
    EXPECT_EQ(map_tile(10, 10)->group_bits, 5);
    for (int tx = 6; tx <= 14; ++tx) {
        bool lit = map_tile(tx, 10)->dynamic_light[0].r > 0;
        EXPECT_EQ(lit, tx >= 8 && tx <= 12) << tx;
    }
    map_select(1);
    map_add_dynamic_light(40, 40, 1, 1, 1, 16);
    map_select(0);
    map_reset_dynamic_light();  // this map's lights only
    for (int ty = 0; ty < 32; ++ty)
        for (int tx = 0; tx < 32; ++tx) ASSERT_EQ(map_tile(tx, ty)->dynamic_light[3].b, 0.0f) << tx << " " << ty;
    map_select(1);
    EXPECT_GT(map_tile(2, 2)->dynamic_light[0].r, 0.0f);
    map_reset_dynamic_light();
    EXPECT_EQ(map_tile(2, 2)->dynamic_light[0].r, 0.0f);
    map_select(0);

    // A corner exactly at the light gains the whole colour; one tile width off, (1/2)^5 of it.
    map_add_static_light(160, 160, 1, 0.5f, 0.25f, 16);
    const TILE *t = map_tile(10, 10);
    EXPECT_FLOAT_EQ(t->static_light[0].r, 1.0f);
    EXPECT_FLOAT_EQ(t->static_light[0].g, 0.5f);
    EXPECT_FLOAT_EQ(t->static_light[2].r, 1.0f / 32.0f);
    EXPECT_EQ(t->dynamic_light[0].r, 0.0f);
    EXPECT_FLOAT_EQ(map_get_static_light_level(160, 160).r, 1.0f);
    EXPECT_FLOAT_EQ(map_get_floating_light_level(160, 160).g, 0.5f);
    // Bilinear between the corners: halfway across tile (10, 10)'s top edge.
    EXPECT_FLOAT_EQ(map_get_static_light_level(168, 160).r, (1.0f + 1.0f / 32.0f) / 2);
    // Inside the tile, every channel is the corners' blend by both axes.
    {
        const TILE_RGB *c = t->static_light;
        const float w[4] = {0.75f * 0.75f, 0.75f * 0.25f, 0.25f * 0.75f, 0.25f * 0.25f};  // a quarter across and down
        const GAME_RGB got = map_get_static_light_level(164, 164);
        EXPECT_FLOAT_EQ(got.r, w[0] * c[0].r + w[1] * c[1].r + w[2] * c[2].r + w[3] * c[3].r);
        EXPECT_FLOAT_EQ(got.g, w[0] * c[0].g + w[1] * c[1].g + w[2] * c[2].g + w[3] * c[3].g);
        EXPECT_FLOAT_EQ(got.b, w[0] * c[0].b + w[1] * c[1].b + w[2] * c[2].b + w[3] * c[3].b);
    }
    expect_rgb(map_get_static_light_level(-1, 5), 0, 0, 0);

    // At the map's corners only tiles inside are touched; no radius, no light.
    map_add_dynamic_light(0, 0, 1, 1, 1, 40);
    map_add_dynamic_light(511.9f, 511.9f, 1, 1, 1, 40);
    map_add_dynamic_light(-300, 9000, 1, 1, 1, 40);
    EXPECT_GT(map_tile(0, 0)->dynamic_light[0].r, 0.99f);
    EXPECT_GT(map_tile(31, 31)->dynamic_light[3].r, 0.99f);
    map_add_dynamic_light(100, 100, 1, 1, 1, 0);
    map_add_dynamic_light(100, 100, 1, 1, 1, NAN);
    map_add_dynamic_light(96, 96, 1, 1, 1, 0);  // no radius, even on a corner
    EXPECT_EQ(map_tile(6, 6)->dynamic_light[0].r, 0.0f);
    map_add_dynamic_light(96, 96, 1, 1, 1, 1);  // a radius of 1 lights its corner whole
    EXPECT_FLOAT_EQ(map_tile(6, 6)->dynamic_light[0].r, 1.0f);
}

TEST_F(Lighting, AMapOneTileAcrossTakesItsOwnTileSize) {
    map_select(5);
    ASSERT_EQ(map_init(1, 1), 1);
    map_set_tile_base(nullptr, 32, 32);
    TILE *t = map_tile(0, 0);
    t->static_light[2].r = 1;  // right-top
    EXPECT_FLOAT_EQ(map_get_static_light_level(8, 0).r, 0.25f);  // a quarter across the 32 pixels
    map_add_dynamic_light(0, 0, 1, 1, 1, 16);  // on the left-top corner
    EXPECT_FLOAT_EQ(t->dynamic_light[0].r, 1.0f);
    EXPECT_GT(t->dynamic_light[2].r, 0.0f);
    map_reset_dynamic_light();
    EXPECT_EQ(t->dynamic_light[0].r, 0.0f);
    map_select(0);
}

TEST_F(Lighting, ALightWhollyOffTheMapTakesNoAreaOfTheList) {
    // Off each side of the 512-pixel map, the other axis inside it; radius 8 spans a tile each way,
    // so the lights just off reach exactly to the first tile past the edge.
    // A radius of 4 spans no tile beyond its own: those lights sit on the first tile past the edge.
    struct Row { const char *side; float x, y, radius; };
    const Row rows[] = {
        {"far left", -300, 100, 8}, {"just left", -40, 100, 8},  {"just above", 100, -40, 8},
        {"just right", 536, 100, 8}, {"just below", 100, 536, 8},
        {"small, just right", 520, 100, 4}, {"small, just below", 100, 520, 4},
    };
    for (const Row &r : rows) {
        map_tile(20, 20)->dynamic_light[0].r = 0.5f;
        for (int i = 0; i < 1024; ++i) map_add_dynamic_light(r.x, r.y, 1, 1, 1, r.radius);
        map_add_dynamic_light(8, 8, 1, 1, 1, 8);
        map_reset_dynamic_light();
        EXPECT_EQ(map_tile(0, 0)->dynamic_light[0].r, 0.0f) << r.side;
        EXPECT_EQ(map_tile(20, 20)->dynamic_light[0].r, 0.5f) << r.side;  // one area: the map is not cleared whole
    }
}

TEST_F(Lighting, ResetClearsEveryLightEvenPastTheAreaList) {
    for (int n : {3, 1500}) {
        for (int i = 0; i < n; ++i) map_add_dynamic_light(static_cast<float>(i * 37 % 512), static_cast<float>(i * 53 % 512), 1, 1, 1, 8);
        map_reset_dynamic_light();
        for (int ty = 0; ty < 32; ++ty)
            for (int tx = 0; tx < 32; ++tx)
                for (int c = 0; c < 4; ++c) ASSERT_EQ(map_tile(tx, ty)->dynamic_light[c].r, 0.0f) << n;
    }
}

TEST_F(Lighting, ResetClearsOnlyTheLitAreasUntilTheListIsFull) {
    // A value no light put there shows whether the reset cleared the whole map: only past 1024 areas.
    struct Row { int lights; bool whole; };
    for (const Row &r : {Row{1024, false}, Row{1025, true}, Row{1, false}}) {
        map_tile(20, 20)->dynamic_light[0].r = 0.5f;
        for (int i = 0; i < r.lights; ++i) map_add_dynamic_light(8, 8, 1, 1, 1, 8);
        map_reset_dynamic_light();
        EXPECT_EQ(map_tile(20, 20)->dynamic_light[0].r, r.whole ? 0.0f : 0.5f) << r.lights;
        EXPECT_EQ(map_tile(0, 0)->dynamic_light[0].r, 0.0f) << r.lights;
        map_tile(20, 20)->dynamic_light[0].r = 0.0f;
    }
}

TEST_F(Lighting, ALightAtTheRightEdgeClearsNoTileOfTheNextRow) {
    // Radius 16 reaches two tiles each way: columns 29 to 31, rows 3 to 7.
    map_tile(0, 8)->dynamic_light[0].r = 0.5f;
    map_tile(0, 4)->dynamic_light[0].r = 0.5f;
    map_add_dynamic_light(31 * 16 + 8, 5 * 16 + 8, 1, 1, 1, 16);
    EXPECT_GT(map_tile(31, 7)->dynamic_light[0].r, 0.0f);
    map_reset_dynamic_light();
    EXPECT_EQ(map_tile(31, 7)->dynamic_light[0].r, 0.0f);
    EXPECT_EQ(map_tile(29, 3)->dynamic_light[0].r, 0.0f);
    EXPECT_EQ(map_tile(0, 8)->dynamic_light[0].r, 0.5f);
    EXPECT_EQ(map_tile(0, 4)->dynamic_light[0].r, 0.5f);
}

TEST_F(Lighting, TheLastMapsLightsAreClearedToo) {
    for (int id : {254, 3}) {
        map_select(id);
        if (id == 254) {
            ASSERT_EQ(map_init(8, 8), 1);
            map_set_tile_base(nullptr, 16, 16);
        }
        map_add_dynamic_light(40, 40, 1, 1, 1, 16);
        ASSERT_GT(map_tile(2, 2)->dynamic_light[0].r, 0.0f) << id;
        map_tile(7, 7)->dynamic_light[0].r = 0.5f;  // no light reached it: the reset leaves it
        map_reset_dynamic_light();
        EXPECT_EQ(map_tile(2, 2)->dynamic_light[0].r, 0.0f) << id;
        EXPECT_EQ(map_tile(7, 7)->dynamic_light[0].r, 0.5f) << id;
    }
    map_select(0);
}

TEST_F(Lighting, MirroredTileQuadTakesItsLeftLightFromTheRightCorners) {
    TILE *tile = map_tile(5, 5);
    tile->static_light[2].r = 1;  // right-top corner red
    tile->layers[0].quadlight = 15;
    game.lighting = 100;
    turtle_set_rgb(0, 0, 0);       // only the corner light counts
    struct Row { float scalex; uint8_t mask; uint8_t v0, v2; };
    const Row rows[] = {
        {1, 15, 0, 255},
        {-1, 15, 255, 0},
        {-1, 11, 0, 0},  // corner 2 masked off
    };
    for (const Row &r : rows) {
        tile->layers[0].quadlight = r.mask;
        turtle.scalex = r.scalex;
        SPRITE_QUAD q{};
        map_do_tile_lighting_ex(tile, 88, 88, 0, &q, 16, 16);
        EXPECT_EQ(q.v[0].r, r.v0) << r.scalex << " " << int(r.mask);
        EXPECT_EQ(q.v[2].r, r.v2) << r.scalex << " " << int(r.mask);
        EXPECT_EQ(q.v[0].a, 0);  // alpha untouched
    }
    game.lighting = 0;  // unlit: the quad keeps its colours
    SPRITE_QUAD q{};
    q.v[0].r = 7;
    map_do_tile_lighting_ex(tile, 88, 88, 0, &q, 16, 16);
    EXPECT_EQ(q.v[0].r, 7);
    game.lighting = 100;
    map_do_tile_lighting_ex(tile, 88, 88, 9, &q, 16, 16);  // no such layer
    EXPECT_EQ(q.v[0].r, 7);
}

// A vertex as far from the camera as the light reaches (d2 = R) is half lit:
// t = 1/2, and with a gloom of 2 the level is 1/2 too.
TEST_F(Lighting, TileVertexLightAtTheLightsReach) {
    TILE *tile = map_tile(5, 5);  // centre (88, 88); vertex 0 at (80, 80) unmirrored
    tile->layers[0].quadlight = 15;
    game.lighting = 100;
    game.gloom_lighting = 2;
    game.clr_near_tile = game.clr_far_tile = {1, 1, 1};
    camera.x = 90;
    camera.y = 80;
    struct Row { float scalex, corner; uint8_t v0; };
    const Row rows[] = {
        {1, 0, 127},
        {0.5f, 0, 127},   // a small scale is not a mirror
        {1, -1, 0},       // a negative light takes the vertex to black, not round
        {1, 0.25f, 191},  // the corner's own light adds
    };
    for (const Row &r : rows) {
        turtle_set_rgb(1, 1, 1);
        turtle.scalex = r.scalex;
        tile->static_light[0].r = r.corner;
        SPRITE_QUAD q{};
        map_do_tile_lighting_ex(tile, 88, 88, 0, &q, 16, 16);
        EXPECT_EQ(q.v[0].r, r.v0) << r.scalex << " " << r.corner;
    }
    // A map without tiles lights with 16-pixel tiles.
    tile->static_light[0].r = 0;
    turtle.scalex = 1;
    SPRITE_QUAD want{}, got{};
    map_do_tile_lighting_ex(tile, 88, 88, 0, &want, 16, 16);
    map_select(6);
    map_do_tile_lighting(tile, 88, 88, 0, &got);
    map_select(0);
    EXPECT_EQ(got.v[0].r, 127);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(got.v[v].g, want.v[v].g) << v;
    // A radius and gloom of 1 with the vertex on the camera: each ratio's sum is exactly 1, and it is full light.
    game.lighting = 1;
    game.gloom_lighting = 1;
    camera.x = camera.y = 80;
    SPRITE_QUAD on{};
    map_do_tile_lighting_ex(tile, 88, 88, 0, &on, 16, 16);
    EXPECT_EQ(on.v[0].r, 255);
    EXPECT_EQ(on.v[0].g, 255);
    EXPECT_EQ(on.v[0].b, 255);
}

struct Plot { int flip, batch; };
void record_plot(const SPRITE *, int flip, int batch, void *context) {
    static_cast<std::vector<Plot> *>(context)->push_back({flip, batch});
}

TEST_F(Lighting, ShadedSpriteLightsEachCornerAndMirrorsWithTheThing) {
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    page->width = page->height = 64;
    SPRITE *s = sprite_alloc();
    *s = SPRITE{};
    s->atlas = page;
    s->w = s->h = 16;
    std::vector<Plot> plots;
    sprite_set_plot_recorder(record_plot, &plots);
    EXPECT_EQ(thing_shaded_sprite_plot(nullptr, s, 1), nullptr);
    EXPECT_TRUE(plots.empty());

    // Tile (10, 9) holds the light: only the right-top corner of a sprite at (160, 160) is in it.
    TILE *lit = map_tile(10, 9);
    for (auto &c : lit->static_light) c.r = 1;
    game.lighting = 100;
    game.clr_near_thing = game.clr_far_thing = {0, 0, 0};
    THING *t = thing_new(THING_ITEM);
    ASSERT_NE(t, nullptr);
    t->pos.x = 160;
    t->pos.y = 160;
    // A shadow's black pen stays black in the light.
    struct Row { uint8_t flip, no_lighting; uint8_t v0, v2; float pen; };
    const Row rows[] = {{0, 0, 0, 255, 1}, {1, 0, 255, 0, 1}, {1, 1, 255, 255, 1}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}};
    for (const Row &r : rows) {
        t->flip = r.flip;
        t->no_lighting = r.no_lighting;
        turtle_set_rgba(r.pen, r.pen, r.pen, 1);
        turtle_set_pos_unscaled(3, 4);
        SPRITE_QUAD *q = thing_shaded_sprite_plot(t, s, 1);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->v[0].r, r.v0) << int(r.flip);
        EXPECT_EQ(q->v[2].r, r.v2) << int(r.flip);
        EXPECT_EQ(q->v[1].r, r.no_lighting ? 255 : 0);
        EXPECT_EQ(q->v[3].r, r.no_lighting ? 255 : 0);
        if (r.pen == 0) {
            for (const SPRITE_VERTEX &v : q->v) EXPECT_EQ(v.r | v.g | v.b, 0);
        }
        EXPECT_EQ(turtle.x, 3);  // the pen is left as it was
        EXPECT_EQ(turtle.r, r.pen);
        ASSERT_FALSE(plots.empty());
        EXPECT_EQ(plots.back().flip, r.flip);
        EXPECT_EQ(plots.back().batch, 1);
    }
    plots.clear();
    EXPECT_EQ(thing_shaded_sprite_plot(t, nullptr, 1), nullptr);
    EXPECT_TRUE(plots.empty());
    sprite_set_plot_recorder(nullptr, nullptr);
    atlas_exit();
    sprites_reset();
}

struct Seen { int16_t x, y, w, h; int flip; float r, a; };
void record_sprite(const SPRITE *s, int flip, int, void *context) {
    static_cast<std::vector<Seen> *>(context)->push_back({s->x, s->y, s->w, s->h, flip, turtle.r, turtle.a});
}

TEST_F(Lighting, ParticleHooksCutTheirSpritesAndShadeThem) {
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    page->width = page->height = 256;
    for (int i = 0; i < 200; ++i) {
        SPRITE *s = sprite_alloc();
        *s = SPRITE{};
        s->atlas = page;
        s->x = 10, s->y = 30, s->w = 20, s->h = 12;
    }
    std::vector<Seen> seen;
    sprite_set_plot_recorder(record_sprite, &seen);
    PARTICLE p{};
    p.spriteid = 5;
    p.scale = p.scalex = p.scaley = 1;
    p.flipx = 1;

    // Shards: the split offset moves into the half that is kept.
    p.hook_f = 10;
    for (int wide = 0; wide <= 1; ++wide) {
        p.hook_ref_w = wide;
        seen.clear();
        turtle_set_rgba(1, 1, 1, 1);
        shatter_particle_draw(&p);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].w, wide ? 10 : 20);
        EXPECT_EQ(seen[0].h, wide ? 12 : 6);
        EXPECT_EQ(seen[0].x, wide ? 20 : 10);
        EXPECT_EQ(seen[0].y, wide ? 30 : 40);
        EXPECT_EQ(seen[0].flip, 1);
    }
    // Bits: a piece cut at its offset, drawn first as a half-dark shadow.
    p.hook_ref_w = 3 | 4 << 8 | 0 << 16 | 5 << 24;
    seen.clear();
    turtle_set_rgba(1, 1, 1, 1);
    bits_particle_draw(&p);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].x, 13);
    EXPECT_EQ(seen[0].y, 34);
    EXPECT_EQ(seen[0].w, 2);  // a size of 0 counts as 2
    EXPECT_EQ(seen[0].h, 5);
    EXPECT_EQ(seen[0].r, 0.0f);
    EXPECT_EQ(seen[0].a, 0.5f);
    EXPECT_EQ(seen[1].r, 1.0f);
    EXPECT_EQ(seen[1].a, 1.0f);
    p.hook_ref_w = 0;  // no size either way: a piece of 2 by 2
    seen.clear();
    bits_particle_draw(&p);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].w, 2);
    EXPECT_EQ(seen[0].h, 2);

    // Rain: as clear as the weather is heavy, between a half and three quarters.
    std::vector<float> alphas;
    for (const float weather : {-1.0f, 0.2f, 0.5f, 1.0f, 3.0f}) {
        game.weather = weather;
        seen.clear();
        turtle_set_rgba(1, 1, 1, 1);
        rain_draw(&p);
        ASSERT_EQ(seen.size(), 1u);
        alphas.push_back(seen[0].a);
    }
    game.weather = 0;
    ASSERT_GT(alphas[0], 0.0f);
    const float ratios[] = {1.0f, 0.6f / 0.5f, 0.75f / 0.5f, 0.75f / 0.5f, 0.75f / 0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(alphas[i] / alphas[0], ratios[i], 1e-5f) << i;

    // Floating text: the typed part, four passes, the last in the pen colour.
    font6x8 = FONT{100, 0, 100, sprite_get(100)};
    p.hook_ref = game_textpad_offset(game_textpad_add("HELLO"));
    p.framerate = 3;
    seen.clear();
    turtle_set_rgba(1, 1, 1, 1);
    float_text_draw(&p);
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[0].r, 0.0f);
    EXPECT_NEAR(seen[3].r, 0.215f, 1e-6);
    EXPECT_EQ(seen[11].r, 1.0f);
    EXPECT_EQ(glypher_shadow, 0);
    p.hook_ref = -7;  // outside the pad: nothing to show
    seen.clear();
    float_text_draw(&p);
    EXPECT_TRUE(seen.empty());
    // Typed so far: one character, or at most the whole text however far the count ran.
    p.hook_ref = game_textpad_offset(game_textpad_add("HELLO"));
    struct Typed { int32_t framerate; size_t plots; };
    for (const Typed &r : {Typed{1, 4}, Typed{0, 0}, Typed{-3, 0}, Typed{1 << 20, 20}}) {
        seen.clear();
        p.framerate = r.framerate;
        EXPECT_EQ(float_text_draw(&p), 0);
        EXPECT_EQ(seen.size(), r.plots) << r.framerate;
    }
    // Lit only when the particle asks for a floor or a whitening.
    game.lighting = 100;
    game.gloom_lighting = 15;  // full level at the camera
    game.clr_near_thing = game.clr_far_thing = {0.5f, 0.5f, 0.5f};
    p.pos_x = p.pos_y = 0;
    camera.x = camera.y = 0;
    struct Lit { float floor, whiten, r; };
    for (const Lit &r : {Lit{0, 0, 1.0f}, Lit{1, 0, 0.5f}, Lit{0, 0.5f, 0.75f}}) {
        std::memcpy(&p.info, &r.floor, sizeof r.floor);
        p.hook_f = r.whiten;
        p.framerate = 1;
        seen.clear();
        turtle_set_rgba(1, 1, 1, 1);
        float_text_draw(&p);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_FLOAT_EQ(seen[3].r, r.r) << r.floor << " " << r.whiten;
    }
    game.lighting = 0;
    p.info = 0;
    p.hook_f = 0;
    // Every hook answers 0, and nothing for no particle.
    for (int32_t (*hook)(PARTICLE *) : {game_sprite_particle_draw, rain_draw, shatter_particle_draw, bits_particle_draw, float_text_draw}) {
        EXPECT_EQ(hook(&p), 0);
        seen.clear();
        EXPECT_EQ(hook(nullptr), 0);
        EXPECT_TRUE(seen.empty());
    }
    font6x8 = FONT{};
    sprite_set_plot_recorder(nullptr, nullptr);
    atlas_exit();
    sprites_reset();
}

TEST_F(Lighting, DrawComparator) {
    THING *a = thing_new(THING_ITEM), *b = thing_new(THING_ITEM);
    ASSERT_TRUE(a && b);
    uint16_t ia = a->id, ib = b->id, none = 0;
    struct Row { uint8_t la, lb; float ya, yb; uint16_t carrier; int want; };
    const Row rows[] = {
        {2, 1, 0, 0, 0, -1},    // the higher layer first
        {2, 1, 0, 0, 7, 0},     // unless carried: then by y
        {1, 2, 5, 0, 0, 1},
        {0, 0, 1, 2, 0, -1},
        {0, 0, 2, 1, 0, 1},
        {0, 0, 1, 1, 0, 0},
        {255, 1, 0, 0, 0, 1},   // layers are signed: 255 is -1
    };
    for (const Row &r : rows) {
        a->layer = r.la;
        b->layer = r.lb;
        a->pos.y = r.ya;
        b->pos.y = r.yb;
        a->carrierid = r.carrier;
        EXPECT_EQ(thing_y_compare(&ia, &ib), r.want) << int(r.la) << " " << int(r.lb) << " " << r.carrier;
    }
    EXPECT_EQ(thing_y_compare(&none, &none), 0);  // ids outside the table read an empty record
}

TEST_F(Lighting, WindOnlyOutdoors) {
    game.mission.wind_force = 3;
    EXPECT_EQ(game_wind_force(), 1.5f);
    map_select(1);
    EXPECT_EQ(game_wind_force(), 0.0f);
}

}  // namespace
