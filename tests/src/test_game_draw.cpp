// The mission drawing: which things are drawn and in what order, their
// shadows, the clock's text, the touch buttons; seen through the plot recorder.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "framework/extras/stick.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/main_text.h"
#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/game.h"
#include "src/regiondef.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/game_draw.h"
#include "src/game_tick.h"
#include "framework/core/state.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/settings.h"
#include "src/thing.h"
#include "tests/src/plot_recorder.h"
#include "screen_kit.h"
#include "world_kit.h"

namespace {

// Items draw their sprite through the type callback, as the item code will.
int32_t draw_item(THING *t, int32_t code, int32_t) {
    if (code == THING_ACTION_DRAW) sprite_batch_plot(thing_sprite(t), 0, 0);
    return 0;
}

class GameDraw : public testing::Test {
protected:
    int32_t saved_ids[2] = {};
    void SetUp() override {
        saved_ids[0] = particles_base_id;
        saved_ids[1] = particles32_base_id;
        thing_type_set_action(THING_ITEM, draw_item);
        plots::fake_sheet();
        particles_base_id = 1000;
        particles32_base_id = 1200;
        scaled_w = 240;
        scaled_h = 160;
        global_scale = 2;
        camera.x = 500;
        camera.y = 400;
        turtle_reset();
        turtle_set_scale(2, 2);
        turtle_set_pos_unscaled(240, 160);
    }
    void TearDown() override {
        plots::stop();
        plots::drop_sheet();
        game_things_init();
        game_reset();
        report_kit_reset();
        particles_base_id = saved_ids[0];
        particles32_base_id = saved_ids[1];
    }
    static THING *item(float x, float y, int sprite) {
        THING *t = thing_new(THING_ITEM);
        EXPECT_NE(t, nullptr);
        t->pos.x = x;
        t->pos.y = y;
        t->spriteid = static_cast<int16_t>(sprite);
        t->mapid = 0;
        t->scale = {1, 1};
        t->clr = {1, 1, 1, 1};
        return t;
    }
    static std::vector<int> listed() { return std::vector<int>(sprite_list, sprite_list + scount); }
};

TEST_F(GameDraw, ThingsWithinTheScreenAnd64PixelsAreListed) {
    struct Row { float dx, dy; bool listed; };
    const Row rows[] = {
        {184, 0, true}, {185, 0, false}, {-184, 0, true}, {-185, 0, false},  // half of 240, plus 64
        {0, 144, true}, {0, 145, false}, {0, -144, true}, {0, -145, false},  // half of 160, plus 64
    };
    for (const Row &r : rows) {
        game_things_init();
        item(camera.x + r.dx, camera.y + r.dy, 5);
        game_sort_things();
        EXPECT_EQ(scount, r.listed ? 1 : 0) << r.dx << " " << r.dy;
    }
    // On another map, inside a container, or a free slot: not drawn.
    game_things_init();
    item(500, 400, 5)->mapid = 3;
    item(500, 400, 5)->inside_id = 1;
    item(500, 400, 5)->inside_id = THING_SEARCH - 1;
    THING *gone = item(500, 400, 5);
    thing_free(gone);
    const int kept = thing_id(item(500, 400, 5));
    THING *searching = item(500, 400, 5);  // at a search place, not in a container: drawn
    searching->inside_id = THING_SEARCH;
    game_sort_things();
    EXPECT_EQ(listed(), (std::vector<int>{kept, searching->id}));
    // A full table in view: every thing listed, once.
    game_things_init();
    while (THING *t = thing_new(THING_ITEM)) t->pos = {500, 400, 0};
    game_sort_things();
    ASSERT_EQ(scount, THING_ID_MAX);
    std::vector<int> ids = listed();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST_F(GameDraw, HigherLayersComeFirstThenSmallerYAndACarriedThingGoesByItsY) {
    THING *low = item(500, 350, 5);   // layer 1, further up the screen
    THING *mid = item(500, 380, 7);
    THING *high = item(500, 420, 6);  // layer 2, further down
    low->layer = mid->layer = 1;
    high->layer = 2;
    game_sort_things();
    EXPECT_EQ(listed(), (std::vector<int>{high->id, low->id, mid->id}));
    // In a hand its layer no longer wins: it goes by its y among the others.
    game_things_init();
    low = item(500, 350, 5);
    high = item(500, 420, 6);
    low->layer = 1;
    high->layer = 2;
    high->carrierid = low->id;
    game_sort_things();
    EXPECT_EQ(listed(), (std::vector<int>{low->id, high->id}));
    high->pos.y = 300;
    game_sort_things();
    EXPECT_EQ(listed(), (std::vector<int>{high->id, low->id}));
}

TEST_F(GameDraw, TheSortGivesWhatAnInsertionSortWithThingYCompareGives) {
    uint32_t seed = 99;
    for (int i = 0; i < 300; ++i) {
        THING *t = item(500 + frnd_ex(&seed, -100, 100), 400 + rnd_ex(&seed, -20, 20), 5);  // many equal ys
        t->layer = static_cast<uint8_t>(rnd_ex(&seed, 0, 3));
        if (rnd_ex(&seed, 0, 3) == 0) t->carrierid = 1;
    }
    game_sort_things();
    std::vector<uint16_t> ref;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id) ref.push_back(static_cast<uint16_t>(id));
    for (size_t i = 1; i < ref.size(); ++i) {
        const uint16_t key = ref[i];
        size_t j = i;
        while (j > 0 && thing_y_compare(&key, &ref[j - 1]) < 0) {
            ref[j] = ref[j - 1];
            --j;
        }
        ref[j] = key;
    }
    ASSERT_EQ(scount, 300);
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), sprite_list));
}

TEST_F(GameDraw, ShadowsComeFirstAndSkipGlowingAndNoShadowThings) {
    THING *plain = item(500, 400, 5);
    THING *glowing = item(510, 400, 6);
    glowing->glow = 1;
    THING *bare = item(520, 400, 7);
    bare->noshadow = 1;
    item(530, 400, 0);  // an item without sprite draws nothing
    const TURTLE before = turtle;
    plots::start();
    game_draw_things();
    const std::vector<plots::Plot> &p = plots::seen();
    ASSERT_EQ(p.size(), 4u);
    // The shadow pass: the plain item's black silhouette, one pixel (times the pen scale) lower.
    EXPECT_EQ(p[0].id, 5);
    EXPECT_EQ(p[0].pen.r, 0.0f);
    EXPECT_EQ(p[0].pen.b, 0.0f);
    EXPECT_FLOAT_EQ(p[0].pen.a, 0.75f);
    EXPECT_NEAR(p[0].pen.y, 160 + 2 * 0.99, 1e-4);
    // The normal pass, in the pen's own colour.
    EXPECT_EQ(p[1].id, 5);
    EXPECT_EQ(p[2].id, 6);
    EXPECT_EQ(p[3].id, 7);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(p[i].pen.r, 1.0f);
        EXPECT_NEAR(p[i].pen.y, 160, 1e-4);
    }
    EXPECT_DOUBLE_EQ(p[2].pen.x, 240 + 10 * 2);
    EXPECT_EQ(std::memcmp(&turtle, &before, sizeof turtle), 0);
    (void)plain;
    // A thing that left the view is not drawn from the last frame's list.
    game_things_init();
    item(500, 400, 5);
    THING *leaving = item(510, 400, 6);
    plots::start();
    game_draw_things();
    ASSERT_EQ(plots::seen().size(), 4u);  // two shadows, two things
    leaving->pos.x = 5000;
    plots::start();
    game_draw_things();
    EXPECT_EQ(plots::count_of(6), 0);
    EXPECT_EQ(plots::seen().size(), 2u);
}

TEST_F(GameDraw, AnAirborneThingCastsAGroundShadowFirst) {
    struct Row { float z; float alpha; float across; };
    // a = 1 + z / 6, at least 0.5; alpha 0.25 (1 - a²) on top of the shadow's 0.75.
    const Row rows[] = {{-3, 0.75f * 0.1875f, 0.5f}, {-12, 0.75f * 0.1875f, 0.5f}, {-1.5f, 0.75f * 0.25f * (1 - 0.5625f), 0.75f}};
    for (const Row &r : rows) {
        game_things_init();
        thing_type_set_action(THING_ITEM, draw_item);
        item(500, 400, 5)->pos.z = r.z;
        plots::start();
        game_draw_things();
        ASSERT_EQ(plots::seen().size(), 3u) << r.z;
        const plots::Plot &ellipse = plots::seen()[0];
        EXPECT_EQ(ellipse.id, 1004);
        EXPECT_FLOAT_EQ(ellipse.pen.a, r.alpha) << r.z;
        EXPECT_DOUBLE_EQ(ellipse.pen.scalex, 2 * r.across) << r.z;
        EXPECT_DOUBLE_EQ(ellipse.pen.scaley, 2 * r.across / 2) << r.z;
        // On the ground 5 px below the feet: the thing was lifted by -z, the shadow one pixel down.
        EXPECT_NEAR(ellipse.pen.y, 160 + 2 * (0.99 + 5), 1e-4) << r.z;
        EXPECT_EQ(plots::seen()[1].id, 5);  // then the silhouette
    }
    // An item without a sprite casts none.
    game_things_init();
    thing_type_set_action(THING_ITEM, draw_item);
    item(500, 400, 0)->pos.z = -3;
    plots::start();
    game_draw_things();
    EXPECT_EQ(plots::count_of(1004), 0);
    // Carried, or at height 0: only the silhouette.
    game_things_init();
    thing_type_set_action(THING_ITEM, draw_item);
    THING *held = item(500, 400, 5);
    held->pos.z = -8;
    held->carrierid = 1;
    item(520, 400, 6);
    plots::start();
    game_draw_things();
    EXPECT_EQ(plots::count_of(1004), 0);
}

TEST_F(GameDraw, BurningFadingAndShakingChangeThePen) {
    THING *t = item(500, 400, 5);
    t->burning = 30;
    t->fade = 5;
    game_ticks = 2;  // (2 div 2) mod 2 = 1: the red flicker is on
    plots::start();
    game_draw_things();
    const plots::Plot &drawn = plots::seen().back();
    const float k = (1 - 5 / 15.0f) * (1 - 5 / 15.0f);
    EXPECT_FLOAT_EQ(drawn.pen.r, k);
    EXPECT_FLOAT_EQ(drawn.pen.g, 0.5f * k);
    EXPECT_FLOAT_EQ(drawn.pen.a, k);
    t->burning = 0;
    t->fade = 0;
    t->shudder = 1;  // a hit shake: sideways by 2 sin 60
    plots::start();
    game_draw_things();
    EXPECT_NEAR(plots::seen().back().pen.x, 240 + 2 * 2 * sine_lookup(60), 1e-4);
    struct Row { int burning, fade, ticks, shudder; float puff; float r, g, a; double scale; };
    const float one = (1 - 1 / 15.0f) * (1 - 1 / 15.0f);
    const Row rows[] = {
        {-5, 0, 2, 0, 0, 1, 0.5f, 1, 2},      // the last ticks of a fire-proof spell still flicker
        {-6, 0, 2, 0, 0, 1, 1, 1, 2},         // before them, not
        {30, 0, 0, 0, 0, 0, 0.5f, 1, 2},      // the flicker's dark half
        {30, 0, 4, 0, 0, 0, 0.5f, 1, 2},      // and again two ticks after its light one
        {0, 1, 0, 0, 0, one, one, one, 2},    // the last tick of a fade
        {0, 0, 0, 0, 0.5f, 1, 1, 1, 2},       // a puff without a shake changes nothing
    };
    for (const Row &r : rows) {
        t->burning = r.burning;
        t->fade = r.fade;
        t->shudder = static_cast<int16_t>(r.shudder);
        t->shudderpuff = {r.puff, r.puff};
        game_ticks = r.ticks;
        plots::start();
        game_draw_things();
        const plots::Plot &p = plots::seen().back();
        EXPECT_FLOAT_EQ(p.pen.r, r.r) << r.burning << " " << r.fade;
        EXPECT_FLOAT_EQ(p.pen.g, r.g) << r.burning << " " << r.fade;
        EXPECT_FLOAT_EQ(p.pen.a, r.a) << r.burning << " " << r.fade;
        EXPECT_DOUBLE_EQ(p.pen.scalex, r.scale) << r.burning << " " << r.fade;
    }
    // A shudder counting up: with no puff it sways the thing, with a puff it swells by the puff's axes.
    t->burning = t->fade = 0;
    t->shudder = 0;
    t->shudderpuff = {0, 0};
    plots::start();
    game_draw_things();
    const plots::Plot still = plots::seen().back();
    const double w = sine_lookup(60.0 * -1);
    struct Sway { float px, py; bool moved; double scalex, scaley; };
    for (const Sway &r : {Sway{0, 0, true, 2, 2}, Sway{0.5f, 0, false, 2 * (1 + 0.5 * (1 + w)), 2},
                          Sway{0, 0.5f, false, 2, 2 * (1 + 0.5 * (1 + w))}}) {
        t->shudder = -1;
        t->shudderpuff = {r.px, r.py};
        plots::start();
        game_draw_things();
        const plots::Plot &p = plots::seen().back();
        EXPECT_EQ(p.pen.x != still.pen.x || p.pen.y != still.pen.y, r.moved) << r.px << " " << r.py;
        EXPECT_NEAR(p.pen.scalex, r.scalex, 1e-6) << r.px << " " << r.py;
        EXPECT_NEAR(p.pen.scaley, r.scaley, 1e-6) << r.px << " " << r.py;
    }
    t->shudder = 0;
    game_ticks = 0;
}

TEST_F(GameDraw, AFlyingPetCastsAWideGroundShadow) {
    for (const auto &[pet, across] : {std::pair{3, 3.5}, {2, 1.0}}) {
        game_things_init();
        THING *h = thing_new(THING_HUMAN);
        h->pos = {500, 400, -3};
        h->scale = {1, 1};
        h->clr = {1, 1, 1, 1};
        h->charid = static_cast<int16_t>(chara_new());
        chara_get(h->charid)->pet = static_cast<int16_t>(pet);
        plots::start();
        game_draw_things();
        ASSERT_EQ(plots::count_of(1004), 1) << pet;
        for (const plots::Plot &p : plots::seen()) {
            if (p.id != 1004) continue;
            EXPECT_DOUBLE_EQ(p.pen.scalex, 2 * 0.5 * across) << pet;
        }
    }
}

TEST_F(GameDraw, TheTouchStickShowsItsBaseKnobAndReach) {
    struct Row { int show, centred, mode; size_t plots; };
    const Row rows[] = {
        {0, 0, STICK_MODE_FLOATING, 0},
        {1, 1, STICK_MODE_FLOATING, 1 + 8},           // the base and the dead zone
        {1, 0, STICK_MODE_FREE, 1 + 8 + 1 + 1},       // with the wedge and the knob
        {1, 0, STICK_MODE_FLOATING, 1 + 8 + 1 + 8 + 1},  // and the floating stick's reach
    };
    STICK s{};
    s.radius = 40;
    s.dead_zone = 4;
    s.distance = 20;
    for (const Row &r : rows) {
        settings[SET_TOUCH_SHOW_PAD] = r.show;
        s.centred = r.centred;
        s.mode = r.mode;
        plots::start();
        game_draw_touch_stick(&s);
        EXPECT_EQ(plots::seen().size(), r.plots) << r.show << " " << r.centred << " " << r.mode;
        for (const plots::Plot &p : plots::seen()) EXPECT_EQ(p.batch, 0) << r.mode;  // all in the first batch
    }
    game_draw_touch_stick(nullptr);
    settings[SET_TOUCH_SHOW_PAD] = 0;
}

TEST_F(GameDraw, TheClockText) {
    struct Row { int32_t clock, no_time, days, tick; const char *text; };
    const Row rows[] = {
        {12 * 3600, 0, 0, 0, "12:00P"},
        {7 * 60, 0, 0, 0, "12:05A"},          // 00:07, down to a multiple of 5
        {13 * 3600 + 59 * 60, 0, 0, 0, "1:55P"},
        {11 * 3600 + 59 * 60 + 59, 0, 0, 0, "11:55A"},
        {12 * 3600, 0, 3, 0, "12:00P L3"},    // after three travel days
        {12 * 3600, 0, 0, 32, "12:00P L"},    // day 0: the L blinks
        {12 * 3600, 0, 0, 1, "12:00P"},       // by bit 5 of the ticks only
        {12 * 3600, 1, 3, 0, " L3"},          // no time: only the days
    };
    for (const Row &r : rows) {
        game.clock = r.clock;
        game.mission.no_time = r.no_time;
        game.travel_days = r.days;
        zov_ticks = r.tick;
        EXPECT_STREQ(game_clock_text(), r.text) << r.clock;
    }
    zov_ticks = 0;
}

TEST_F(GameDraw, TouchButtonsSetTheirCommandAndTakeTheTransparency) {
    settings[SET_TOUCH_ALPHA] = 100;
    BUTTON b{};
    b.id = 4;
    btn_touch(&b, BUTTON_MSG_INIT);
    EXPECT_NEAR(b.fg.a, 1 - 100 / 110.0f, 1e-6);
    EXPECT_NEAR(b.bg.a, 1 - 100 / 110.0f, 1e-6);
    settings[SET_TOUCH_ALPHA] = 0;
    btn_touch(&b, BUTTON_MSG_INIT);
    EXPECT_FLOAT_EQ(b.fg.a, 1);
    touch_cmd = 0;
    EXPECT_EQ(btn_touch(&b, BUTTON_MSG_PRESS), 1);
    EXPECT_EQ(touch_cmd, 4);
    EXPECT_EQ(btn_touch(&b, BUTTON_MSG_BACKING), 1);
    // The caption: nothing without an icon; else the round backing, then the icon.
    plots::start();
    EXPECT_EQ(btn_touch(&b, BUTTON_MSG_CAPTION), 1);
    EXPECT_TRUE(plots::seen().empty());
    b.icon = 77;
    b.bg = {0.1f, 0.2f, 0.3f, 1};
    b.hi_bg = {0.4f, 0.5f, 0.6f, 1};
    for (const auto &[pulse, r] : {std::pair{0.5f, 0.6f}, {1.0f, 0.6f}, {0.0f, 0.1f}}) {
        b.pulse = pulse;
        plots::start();
        EXPECT_EQ(btn_touch(&b, BUTTON_MSG_CAPTION), 1);
        ASSERT_EQ(plots::seen().size(), 2u);
        EXPECT_EQ(plots::seen()[0].id, particles32_base_id + 8);
        EXPECT_FLOAT_EQ(plots::seen()[0].pen.r, r) << pulse;  // pulsing: the highlight's blue, red, green
        EXPECT_EQ(plots::seen()[1].id, 77);
    }
    b.pulse = 0.5f;
    plots::start();
    btn_touch(&b, BUTTON_MSG_CAPTION);
    EXPECT_FLOAT_EQ(plots::seen()[0].pen.g, 0.4f);
    touch_cmd = 0;
    settings[SET_TOUCH_ALPHA] = 0;
}

// --- the whole picture, in a window with the sample sheets

class GameDrawFrame : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        game_draw_reset();
        kit::reset_world(20, 20);
        map_set_tile_base(sprites, 16, 16);
        map_set_view(480, 320);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                TILE *t = map_set_tile(x, y, TILE_FLOOR);
                t->layers[0].spriteid = static_cast<int16_t>(street_tiles_base_id);
                t->layers[4].spriteid = static_cast<int16_t>(street_tiles_base_id + 1);
            }
        camera.x = camera.y = 160;
        thing_type_set_action(THING_ITEM, draw_item);
        THING *t = thing_new(THING_ITEM);
        t->pos = {160, 160, 0};
        t->scale = {1, 1};
        t->clr = {1, 1, 1, 1};
        t->spriteid = static_cast<int16_t>(items_base_id);
    }
    void TearDown() override {
        plots::stop();
        state_init();
        game_things_init();
        game_reset();
        map_reset();
        kit::close_sheets();
        kit::reset_shell();
    }
};

TEST_F(GameDrawFrame, TheDeathFlashReddensTheFirstLayersAndBlackensTheRest) {
    game.flash_countdown = 15;
    plots::start();
    base_render();
    plots::stop();
    const std::vector<plots::Plot> &p = plots::seen();
    ASSERT_GT(p.size(), 2u);
    EXPECT_EQ(p.front().id, street_tiles_base_id);  // map layer 0: red 1, green and blue 0
    EXPECT_FLOAT_EQ(p.front().pen.r, 1);
    EXPECT_FLOAT_EQ(p.front().pen.g, 0);
    // The things, after flash_colour: black; layer 4 red again from the second flash.
    const plots::Plot *thing = nullptr;
    for (const plots::Plot &q : p)
        if (q.id == items_base_id) thing = &q;
    ASSERT_NE(thing, nullptr);
    EXPECT_FLOAT_EQ(thing->pen.r, 0);
    EXPECT_FLOAT_EQ(thing->pen.g, 0);
    EXPECT_EQ(p.back().id, street_tiles_base_id + 1);
    EXPECT_FLOAT_EQ(p.back().pen.r, 1);
    EXPECT_FLOAT_EQ(p.back().pen.g, 0);
    game.flash_countdown = 0;
    plots::start();
    base_render();
    plots::stop();
    EXPECT_FLOAT_EQ(plots::seen().front().pen.g, 1);  // no flash: nothing changes
    EXPECT_FLOAT_EQ(plots::seen().back().pen.g, 1);
}

TEST_F(GameDrawFrame, TheClockShowsOnlyWhileRunningWithATimeAndTheHud) {
    struct Row { bool running; int32_t clock, hud_off; bool shown; };
    const Row rows[] = {{true, 12 * 3600, 0, true}, {true, 0, 0, false}, {true, 12 * 3600, 1, false}, {false, 12 * 3600, 0, false}};
    zov_ticks = 0;  // day 0's blinking L is off
    size_t bare = 0;
    for (const Row &r : rows) {
        state_set(r.running ? &game_running_mission_state : &game_start_mission_state);
        game.clock = r.clock;
        session.hud_off = r.hud_off;
        plots::start();
        render();
        plots::stop();
        if (!bare || plots::seen().size() < bare) bare = plots::seen().size();
    }
    for (const Row &r : rows) {
        state_set(r.running ? &game_running_mission_state : &game_start_mission_state);
        game.clock = r.clock;
        session.hud_off = r.hud_off;
        plots::start();
        render();
        plots::stop();
        // Three prints of six glyphs, each with its shadow.
        EXPECT_EQ(plots::seen().size() - bare, r.shown ? 36u : 0u) << r.clock << " " << r.hud_off;
    }
    session.hud_off = 0;
}

TEST_F(GameDrawFrame, ZombiesAndHumansTakeTheLightOfWhereTheyStand) {
    game.lighting = 1;
    game.gloom_lighting = 15;  // full level on the camera: the thing colour alone, not whitened
    game.clr_near_thing = game.clr_far_thing = GAME_RGB{0.5f, 0.5f, 0.5f};
    for (const int type : {THING_ZOMBIE, THING_HUMAN}) {
        float red[2] = {};
        for (int unlit = 0; unlit <= 1; ++unlit) {
            game_things_init();
            THING *t = thing_new(type);
            t->pos = {160, 160, 0};
            t->scale = {1, 1};
            t->clr = {1, 1, 1, 1};
            t->noshadow = 1;
            t->no_lighting = static_cast<uint8_t>(unlit);
            if (type == THING_HUMAN) t->charid = static_cast<int16_t>(chara_new());
            plots::start();
            game_draw_things();
            ASSERT_FALSE(plots::seen().empty()) << type;
            red[unlit] = plots::seen().front().pen.r;
        }
        EXPECT_FLOAT_EQ(red[0], 0.5f * red[1]) << type;
    }
    game.lighting = 0;
}

TEST_F(GameDrawFrame, TheFlashFadesByTheSquareAndTheEndDarkensToRed) {
    struct Row { int32_t flash, over; float r, g; };
    const Row rows[] = {
        {5, 0, 1, (2 / 3.0f) * (2 / 3.0f)},  // a third of the flash left
        {0, 150, 0.75f, 0.5f},              // half the countdown left, no flash
    };
    for (const Row &r : rows) {
        game.flash_countdown = r.flash;
        game.game_over_countdown = r.over;
        plots::start();
        base_render();
        plots::stop();
        ASSERT_FALSE(plots::seen().empty());
        EXPECT_FLOAT_EQ(plots::seen().front().pen.r, r.r) << r.flash;
        EXPECT_FLOAT_EQ(plots::seen().front().pen.g, r.g) << r.flash;
    }
    game.flash_countdown = game.game_over_countdown = 0;
}

TEST_F(GameDrawFrame, EveryMapLayerIsDrawn) {
    // Layers 1 to 3 by sprites 2 to 4, decal slots 0 to 2 (drawn as layers -1 to -3) by sprites 5 to 7.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            TILE *t = map_tile(x, y);
            for (int layer = 1; layer <= 3; ++layer) t->layers[layer].spriteid = static_cast<int16_t>(street_tiles_base_id + 1 + layer);
            for (int slot = 0; slot < TILE_DECALS; ++slot) {
                t->decals[slot].spriteid = static_cast<int16_t>(street_tiles_base_id + 5 + slot);
                t->decals[slot].r = t->decals[slot].g = t->decals[slot].b = 1;
            }
        }
    plots::start();
    base_render();
    plots::stop();
    const int once = plots::count_of(street_tiles_base_id);  // layer 0
    EXPECT_GT(once, 0);
    for (int k = 2; k <= 7; ++k) EXPECT_EQ(plots::count_of(street_tiles_base_id + k), once) << k;
}

TEST_F(GameDrawFrame, TheTopParticlesFollowTheCameraOnlyWhileRunning) {
    particles_init();
    PARTICLE *p = particle_effect_sprite(160, 160, 0);  // where the camera looks, as the item there
    p->layer = -1;
    p->spriteid = items_base_id + 1;
    for (const bool running : {true, false}) {
        state_set(running ? &game_running_mission_state : &game_start_mission_state);
        p->ticks = 10;
        particles_update();
        zov_ticks.fetch_add(1);  // a particle is drawn once a tick
        plots::start();
        base_render();
        plots::stop();
        const plots::Plot *thing = nullptr, *particle = nullptr;
        for (const plots::Plot &q : plots::seen()) {
            if (q.id == items_base_id) thing = &q;
            if (q.id == items_base_id + 1) particle = &q;
        }
        ASSERT_NE(thing, nullptr);
        ASSERT_NE(particle, nullptr) << running;
        EXPECT_EQ(particle->pen.x == thing->pen.x, running) << running;  // else on the screen's own frame
    }
    particles_init();
}

TEST_F(GameDrawFrame, TheClockDrawsInItsOwnFont) {
    struct Row { int32_t clock, days, ticks, zticks; std::vector<int> glyphs; };
    // Blank 193, digits from 195, colon 205 (blinking to blank), A 206, P 207, L 214.
    const Row rows[] = {
        {12 * 3600, 3, 0, 0, {196, 197, 193, 195, 195, 207, 193, 214, 198}},
        {5 * 3600 + 10 * 60, 0, 64, 32, {200, 205, 196, 195, 206, 193, 214}},
        {5 * 3600 + 10 * 60, 0, 1, 32, {200, 193, 196, 195, 206, 193, 214}},  // only bit 6 of the ticks shows it
    };
    for (const Row &r : rows) {
        state_set(&game_running_mission_state);
        game.clock = r.clock;
        game.travel_days = r.days;
        game_ticks = r.ticks;
        zov_ticks = r.zticks;
        plots::start();
        render();
        std::vector<int> drawn;
        for (const plots::Plot &q : plots::seen()) drawn.push_back(q.id);
        plots::start();
        std::string text;
        for (const int g : r.glyphs) text += static_cast<char>(g);
        plot_text(text.c_str(), 1);
        std::vector<int> want;
        for (const plots::Plot &q : plots::seen()) want.push_back(q.id);
        plots::stop();
        ASSERT_FALSE(want.empty());
        EXPECT_NE(std::search(drawn.begin(), drawn.end(), want.begin(), want.end()), drawn.end()) << r.clock;
    }
    game.travel_days = 0;
    game_ticks = 0;
    zov_ticks = 0;
}

// The screen the game ended on, drawn under the game-over words at the countdown's last shade.
int32_t world_drawn_at = -1;
void record_world_render() { world_drawn_at = game.game_over_countdown; }

TEST_F(GameDrawFrame, TheGameOverScreenShowsTheWorldItEndedOver) {
    STATE world = {nullptr, nullptr, record_world_render, nullptr};
    state_set(&world);
    main_state_switch(&game_over_state);
    ASSERT_EQ(state_last(), &world);
    game.game_over_countdown = 0;
    world_drawn_at = -1;
    game_over_state.render();
    EXPECT_EQ(world_drawn_at, 1);
    EXPECT_EQ(game.game_over_countdown, 0);
}

// --- drawing never changes the game

struct WorldAfter {
    std::vector<uint8_t> things;
    uint32_t mrand_seed, gameseed;
};

// The seeded title world with a pulsing door in view for the given ticks,
// drawn on the ticks from first to before last.
constexpr int TITLE_RUN_TICKS = 3600;
WorldAfter title_world_run(int ticks, int first_drawn, int last_drawn) {
    game_reset();
    game_things_init();
    particles_init();
    tiledef_init();
    map_reset();
    mrand_seed = 12345;
    game_title_setup();
    const VEC2 c = game_title_camera_pos();
    TILE *door = map_set_tile(sat_i32(c.x / 16), sat_i32(c.y / 16), TILE_LINK_DOOR);
    door->layers[2].spriteid = static_cast<int16_t>(inside_tiles_doors_id);
    zov_ticks = 0;
    // Only what drawing does to the game counts here, not the picture: a
    // one-pixel scissor box spares the software rasterizer its work.
    glScissor(0, 0, 1, 1);
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < ticks; ++i) {
        zov_ticks.fetch_add(1);
        ++game_ticks;
        game_title_update();
        if (i >= first_drawn && i < last_drawn) {
            turtle_reset();
            turtle_set_scale(global_scale, global_scale);
            game_title_render();
        }
    }
    draw_reset_view();
    WorldAfter w;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(things);
    w.things.assign(p, p + sizeof things);
    w.mrand_seed = mrand_seed;
    w.gameseed = game.gameseed;
    return w;
}

// Drawing a quarter of the run's ticks leaves the world, at that quarter's
// end, as a run never drawn has it: each quarter is a test of its own, as
// drawing them all takes far longer than the world's ticks.
void expect_drawing_changes_nothing(int quarter) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    kit::reset_shell();
    init_sine_table();
    regiondef_init();
    lighting_reset();
    const int32_t ticks = game_ticks;
    const int q = TITLE_RUN_TICKS / 4;
    const int end = (quarter + 1) * q;
    const WorldAfter quiet = title_world_run(end, 0, 0);
    const WorldAfter drawn = title_world_run(end, quarter * q, end);
    EXPECT_EQ(quiet.mrand_seed, drawn.mrand_seed);
    EXPECT_EQ(quiet.gameseed, drawn.gameseed);
    EXPECT_TRUE(quiet.things == drawn.things);
    game_ticks = ticks;
    game_things_init();
    game_reset();
    map_reset();
    particles_init();
    kit::close_sheets();
    kit::reset_shell();
}

TEST(GameDrawDeterminism, DrawingTheTitleWorldsFirstQuarterChangesNothingInIt) { expect_drawing_changes_nothing(0); }
TEST(GameDrawDeterminism, DrawingTheTitleWorldsSecondQuarterChangesNothingInIt) { expect_drawing_changes_nothing(1); }
TEST(GameDrawDeterminism, DrawingTheTitleWorldsThirdQuarterChangesNothingInIt) { expect_drawing_changes_nothing(2); }
TEST(GameDrawDeterminism, DrawingTheTitleWorldsLastQuarterChangesNothingInIt) { expect_drawing_changes_nothing(3); }

}  // namespace

// The clock over a dark map, in its red: its digits' strokes are two font
// pixels wide, so that its three prints overlap over more of each glyph and
// more of it shows at the glow's full brightness (a luminance of a quarter,
// 6:1 against black): thin strokes gave about 12 such pixels a glyph.
TEST_F(GameDrawFrame, TheClockReadsBrightOnADarkMap) {
    camera.x = camera.y = -100000;  // off the map: nothing under the clock
    cursor_timeout = 0;              // no pointer or cursor over it
    cursors_disable(1);
    state_set(&game_running_mission_state);
    zov_ticks = 0;
    game_ticks = 64;  // the colon shown
    game.travel_days = 4;
    game.clock = 10 * 3600 + 25 * 60;  // "10:25A L4": eight glyphs drawn
    render();
    glFinish();
    const auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    int bright = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const kit::Pixel p = kit::pixel(x, y);
            if (0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b) >= 0.25) ++bright;
        }
    cursors_disable(0);
    EXPECT_GE(bright, 8 * 18);
}
