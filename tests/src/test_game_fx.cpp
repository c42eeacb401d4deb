#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound_kit.h"

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/ai_common.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

namespace {

class GameFx : public testing::Test {
protected:
    void SetUp() override {
        map_select(0);
        ASSERT_EQ(map_init(40, 23), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        game.curmapview = 0;
        game.water = {0.25f, 0.75f, 1.0f};
        camera.x = 320;
        camera.y = 184;
        saved_w = scaled_w, saved_h = scaled_h;
        scaled_w = 240;
        scaled_h = 160;
    }
    void TearDown() override {
        scaled_w = saved_w, scaled_h = saved_h;
        game_things_init();
        map_reset();
        particles_init();
        game_reset();
        report_kit_reset();
    }
    static THING *thing_at(int type, float x, float y) {
        THING *t = thing_new(type);
        t->pos = {x, y, 0.0f};
        t->mapid = 0;
        return t;
    }
    static void fill_ring(int n) {
        for (int i = 0; i < n; ++i) particle_new()->ticks = 100;
    }
    int saved_w = 0, saved_h = 0;
};

TEST_F(GameFx, TheFactoryCullsAndKeepsToTheMapOnView) {
    struct Row { float x, y; int cull; int map_on_view; bool made; };
    const Row rows[] = {
        {320, 184, 1, 0, true},
        {320 + 168, 184, 1, 0, true},   // half the view (120) plus 48
        {320 + 169, 184, 1, 0, false},  // one pixel beyond
        {320, 184 + 129, 1, 0, false},
        {5000, 184, 0, 0, true},        // unculled
        {320, 184, 1, 3, false},        // another map is on view
    };
    for (const Row &r : rows) {
        particles_init();
        game.curmapview = r.map_on_view;
        PARTICLE *p = game_particle_ex(r.x, r.y, 0, r.cull);
        EXPECT_EQ(particle_is_active(p) != 0, r.made) << r.x << " " << r.y;
        p->ticks = 7;  // callers may always write
        if (!r.made) continue;
        EXPECT_EQ(p->spriteid, particles_base_id);
        EXPECT_EQ(p->global_colour, 1);
        EXPECT_EQ(p->ticks, 7);
    }
}

TEST_F(GameFx, FloatingTextsRiseAndReportsReplaceEachOther) {
    PARTICLE *p = float_text("hello", 10, 20, 0);
    ASSERT_TRUE(particle_is_active(p));
    EXPECT_EQ(p->ticks, 90);
    EXPECT_EQ(p->vel_y, -0.125f);
    EXPECT_EQ(p->state, 1);
    EXPECT_STREQ(game_textpad_at(p->hook_ref), "hello");
    EXPECT_EQ(p->hook_w, 5);
    particles_update();
    EXPECT_EQ(p->framerate, 5);  // shown whole

    THING *t = thing_at(THING_ITEM, 300, 180);
    PARTICLE *first = thing_report(t, "one", 0);
    ASSERT_TRUE(particle_is_active(first));
    EXPECT_EQ(first->ticks, 30);
    EXPECT_EQ(first->pos_y, 160.0f);
    PARTICLE *second = thing_report_ex(t, "two", 50, 1);
    EXPECT_FALSE(particle_is_active(first));  // freed
    EXPECT_EQ(thing_report_particle(t), second);
    EXPECT_EQ(second->state, 1);
    thing_cancel_report(t);
    EXPECT_FALSE(particle_is_active(second));
    EXPECT_EQ(thing_report_particle(t), nullptr);
    EXPECT_FALSE(particle_is_active(thing_report(nullptr, "x", 0)));

    // Speech: the quoted text, its leading code once more in front.
    PARTICLE *said = thing_say(t, "\xF3wait");
    EXPECT_STREQ(game_textpad_at(said->hook_ref), "\xF3\"\xF3wait\"");
    EXPECT_EQ(said->g, 0.25f);
    game.players[0] = t;
    said = thing_say(t, "go");
    EXPECT_STREQ(game_textpad_at(said->hook_ref), "\"go\"");
    EXPECT_EQ(said->r, 0.25f);
    EXPECT_EQ(said->g, 0.75f);
    EXPECT_EQ(said->b, 1.0f);

    PARTICLE *m = thing_message(t, "hits", -3);
    EXPECT_STREQ(game_textpad_at(m->hook_ref), "hits -3");
    EXPECT_EQ(m->state, 0);
}

TEST_F(GameFx, FlamesThrottleAboveSixtyFourParticles) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    t->id = 1;
    fill_ring(63);
    for (int tick = 0; tick < 8; ++tick) {
        t->tick_count = tick;
        EXPECT_TRUE(particle_is_active(flame_base(t, 0.5f))) << tick;  // 63 live: always
        particles_init();
        fill_ring(63);
    }
    // From 64 live on: every other tick.
    particles_init();
    fill_ring(64);
    t->tick_count = 1;
    EXPECT_FALSE(particle_is_active(flame_base(t, 0.5f)));
    t->tick_count = 2;
    PARTICLE *flame = flame_base(t, 0.5f);
    ASSERT_TRUE(particle_is_active(flame));
    EXPECT_EQ(flame->ticks, 15);
    particles_init();
    fill_ring(200);
    for (int tick = 0; tick < 8; ++tick) {
        t->tick_count = tick;
        // 1 * 123456 + tick: bits 0 and 1 clear only when tick is a multiple of 4
        EXPECT_EQ(particle_is_active(flame_base(t, 0.5f)) != 0, tick % 4 == 0) << tick;
    }
}

TEST_F(GameFx, LoudnessFallsToHalfAtItsDistance) {
    THING *t = thing_at(THING_ITEM, 320 + 100, 184);
    EXPECT_FLOAT_EQ(thing_vol(t), 0.5f);
    EXPECT_FLOAT_EQ(pos_vol(320, 184 - 120), 0.5f);
    EXPECT_FLOAT_EQ(pos_vol(320, 184), 1.0f);
    EXPECT_EQ(thing_vol(nullptr), 0.0f);
    game.curmapview = 2;
    EXPECT_EQ(thing_vol(t), 0.0f);
    EXPECT_EQ(pos_vol(320, 184), 0.0f);

    // An inaudible thing gets the zeroed dummy, and so does the last sound.
    SYNTH_EFFECT_STATE *fx = thing_sound_pip(t, 1.0f, 5);
    EXPECT_EQ(fx, game_thing_last_fx);
    EXPECT_EQ(fx->scale, 0.0f);
    EXPECT_EQ(synth_effect_index(fx), -1);
    fx->scale = 3;  // writable
    EXPECT_EQ(sound_dummy()->scale, 0.0f);
}

TEST_F(GameFx, HitSparksGrowWithPower) {
    struct Row { float power; float flash; };
    const Row rows[] = {{0, 1.5f * 0.5f}, {1, 1.5f * 1.0f}, {1e6f, 1.5f * 2.5f}};
    for (const Row &r : rows) {
        particles_init();
        game_hit_spark(320, 184, 0, 0, 1, 1, 1, r.power, FX_SPR_SPARK, 1);
        EXPECT_EQ(particles_active(), 7);
        EXPECT_NEAR(particle_get(0)->scale, r.flash, 1e-4f) << r.power;
        EXPECT_EQ(particle_get(0)->ticks, 60);
        EXPECT_EQ(particle_get(1)->ticks, 60);  // two flashes, then the sparks
        EXPECT_NEAR(particle_get(1)->scale, r.flash / 1.5f, 1e-4f) << r.power;
        EXPECT_EQ(particle_get(2)->ticks, 10);
    }
}

TEST_F(GameFx, DebrisSettlesInFreeSlotsOnly) {
    TILE *wet = map_tile(3, 3);
    wet->wet = 1;
    camera.x = camera.y = 50;
    PARTICLE *p = game_particle(3 * 16 + 10.0f, 3 * 16 + 5.0f, 0);
    p->spriteid = 77;
    p->r = p->g = p->b = 1;
    p->angle = 180;
    p->flipx = 1;
    EXPECT_EQ(game_debris_try_drop(p, 0), 0);  // slot 0 stays dry
    EXPECT_EQ(game_debris_try_drop(p, 3), 0);
    EXPECT_EQ(game_debris_try_drop(p, -1), 0);
    EXPECT_EQ(game_debris_try_drop(p, 1), 1);
    const TILE_DECAL &d = wet->decals[1];
    EXPECT_EQ(d.spriteid, 77);
    EXPECT_EQ(d.offx, 2);
    EXPECT_EQ(d.offy, 3);  // up is positive
    EXPECT_EQ(d.frame, 1);
    EXPECT_EQ(d.rot, 2);
    EXPECT_FLOAT_EQ(d.r, 0.25f);  // darkened by the water colour
    EXPECT_FLOAT_EQ(d.g, 0.75f);
    EXPECT_EQ(p->ticks, 0);
    EXPECT_EQ(game_debris_try_drop(p, 1), 0);  // taken now
}

TEST_F(GameFx, AFlyLeavesABurningThing) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    t->rad.x = 4;
    PARTICLE *fly = thing_spawn_fly_particle(t);
    ASSERT_TRUE(particle_is_active(fly));
    EXPECT_EQ(fly->target_id, t->id);
    particles_update();
    EXPECT_EQ(fly->target_id, t->id);
    t->burning = 100;
    particles_update();
    EXPECT_EQ(fly->target_id, 0);
    game.mission.wind_force = 2;  // a strong wind outdoors: no flies
    EXPECT_FALSE(particle_is_active(thing_spawn_fly_particle(t)));
}

TEST_F(GameFx, TheBuzzWobblesOnItsSlotsOwnGenerator) {
    static SYNTH synth;
    syn_init(&synth, 22050, 1.0f, SYN_NODES);
    synth_effects_reset();
    synth_effects_set_synth(&synth);
    synth_effects_init(8, 10);
    zov_settings.synth_on = 1;
    SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(fly_fx, 0);
    ASSERT_GE(synth_effect_index(fx), 0);
    fx->a = fx->d = 500;
    fx->r = 0;
    fx->freq = 232.82133f;
    fx->pitch = 1;
    fx->spread = 0.3f;
    fx->value = 0.025f;
    fx->scale = 0.1f;
    fx->seed = 99;
    const uint32_t global = mrand_seed;
    int runs = 0, result = EFFECT_RESULT_CONTINUE;
    while (result == EFFECT_RESULT_CONTINUE && runs < 1000) {
        result = fly_fx(fx);
        ++runs;
        EXPECT_GE(fx->pitch, 0.7f - 1e-6f);
        EXPECT_LE(fx->pitch, 1.3f + 1e-6f);
    }
    EXPECT_EQ(result, EFFECT_RESULT_FINISHED);
    EXPECT_EQ(runs, 60);  // (500 + 500) ms at 60 beats a second
    EXPECT_EQ(mrand_seed, global);
    zov_settings.synth_on = 0;
    synth_effects_reset();
}

TEST_F(GameFx, RainOnAWallPattersWithoutASplash) {
    game.weather = 2;
    map_set_tile(20, 5, TILE_BLOCK);
    PARTICLE *drop = rain_particle();
    ASSERT_TRUE(particle_is_active(drop));
    drop->pos_x = 20 * 16 + 8;
    drop->pos_y = 5 * 16 + 8 - 10;  // it falls 10 into the wall
    drop->ticks = 1;
    particles_update();
    EXPECT_EQ(drop->state, 0);  // no splash on the wall
    PARTICLE *open = rain_particle();
    open->pos_x = 320;
    open->pos_y = 184;
    open->ticks = 1;
    particles_update();
    EXPECT_EQ(open->state, 1);
    EXPECT_EQ(open->spriteid, particles_base_id + FX_SPR_RING);
    EXPECT_EQ(open->ticks, 5);
}

// The patter of rain takes a free slot at the lowest priority and never cuts
// off a running sound.
TEST_F(GameFx, RainPatterTakesOnlyAFreeSoundSlot) {
    game.weather = 3;
    zov_settings.synth_on = 1;
    for (const int running : {3, 4}) {
        synth_effects_reset();
        synth_effects_init(4, 10);
        for (int k = 0; k < running; ++k) synth_effect_ex(fly_fx, 0);
        PARTICLE *open = rain_particle();
        open->pos_x = 320;
        open->pos_y = 184;
        open->ticks = 1;
        particles_update();
        EXPECT_EQ(open->state, 1);
        int flies = 0, patters = 0;
        for (int k = 0; k < 4; ++k) {
            const SYNTH_EFFECT_STATE *fx = synth_effect_get(k);
            const SYNTH_EFFECT_FN fn = synth_effect_patch(fx->callback);
            flies += fn == fly_fx;
            if (fn == sound_noise_fx) {
                ++patters;
                EXPECT_EQ(fx->priority, -9);
            }
        }
        EXPECT_EQ(flies, running) << running;
        EXPECT_EQ(patters, 4 - running) << running;
    }
    zov_settings.synth_on = 0;
    synth_effects_reset();
}

TEST_F(GameFx, AlertsReachTheRoomsBehindNearbyDoors) {
    game.map_count = 3;
    TILE *door = map_set_tile(21, 11, TILE_LINK_DOOR);
    door->roomid = 2;
    door->destx = 4;
    door->desty = 6;
    game_alert_here(330, 180, 0.5f, 0);
    EXPECT_EQ(mapgen_room(0)->alert_strength, 0.5f);
    EXPECT_EQ(mapgen_room(2)->alert_strength, 0.0f);
    game_alert_here(330, 180, 0.7f, 1);
    EXPECT_EQ(mapgen_room(2)->alert_strength, 0.7f);
    EXPECT_EQ(mapgen_room(2)->alert_x, 4 * 16 + 8.0f);
    EXPECT_EQ(mapgen_room(2)->alert_y, 6 * 16 + 8.0f);
}

TEST_F(GameFx, PiecesAndQueries) {
    THING *a = thing_at(THING_ITEM, 100, 100), *b = thing_at(THING_HUMAN, 100, 100);
    a->walkover = 1;
    EXPECT_EQ(is_walkoverable_by(a, b), 1);  // humans walk over walkover things
    b->typeid_ = THING_ITEM;
    EXPECT_EQ(is_walkoverable_by(a, b), 0);
    b->pos.z = -5;  // in the air, over a thing on the ground
    EXPECT_EQ(is_walkoverable_by(a, b), 1);
    EXPECT_EQ(flipx(a), -1);
    a->flip = 1;
    EXPECT_EQ(flipx(a), 1);
    thing_stun(a, 10);
    a->move_dir = {1, 1};
    thing_stun(a, 5);
    EXPECT_EQ(a->stun, 10);
    EXPECT_EQ(a->move_dir.x, 1.0f);  // a shorter stun leaves it

    float distance = 0;
    THING *s = thing_at(THING_HUMAN, 40, 40);
    EXPECT_EQ(thing_is_line_clear_ex(s, 200, 40, 0, &distance), 1);
    EXPECT_NEAR(distance, 160.0f, 4.0f);
    map_set_tile(5, 2, TILE_BLOCK);
    EXPECT_EQ(thing_is_line_clear_ex(s, 200, 40, 0, &distance), 0);
    EXPECT_NEAR(distance, 40.0f, 4.0f);  // to the wall at x = 80
    EXPECT_EQ(thing_is_line_clear_ex(s, 1e30f, 40, 0, nullptr), 0);  // off the map stops at its edge
    // The AI display draws the line walked, as far as the wall.
    particles_init();
    camera.x = 100;  // the line starts on view
    camera.y = 40;
    game_debug_ai_vis = 1;
    thing_is_line_clear_ex(s, 200, 40, 2, nullptr);
    game_debug_ai_vis = 0;
    ASSERT_EQ(particles_active(), 1);
    EXPECT_FLOAT_EQ(particle_get(0)->scaley, 40.0f / 8.0f);
    EXPECT_EQ(particle_get(0)->r, 1.0f);
    camera.x = 320;
    camera.y = 184;

    // Sprite bits fall one after another, wait_step apart from the first step on.
    particles_init();
    game_bits_sprite(320, 184, 5, 3, 1.0f, 4);
    ASSERT_EQ(particles_active(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(particle_get(i)->wait, 4 * (i + 1)) << i;
    particles_init();
    game_bits_from_spriteid_3d(5, 320, 184, 0, 0, 0, 0, 1000000, 1, 1, 1, 1, 1);  // no more than the ring
    EXPECT_EQ(particles_active(), PARTICLE_MAX);
}

// A leading code from 240 up is a speech code and shows once more in front.
TEST_F(GameFx, SpeechCodesStartAt240) {
    THING *t = thing_at(THING_ITEM, 300, 180);
    struct Row { const char *said, *shown; } rows[] = {
        {"\xF0go", "\xF0\"\xF0go\""},
        {"\xEFgo", "\"\xEFgo\""},
    };
    for (const Row &r : rows) {
        PARTICLE *p = thing_say(t, r.said);
        ASSERT_TRUE(particle_is_active(p));
        EXPECT_STREQ(game_textpad_at(p->hook_ref), r.shown);
    }
    // A report about a thing no longer in use shows for no tick.
    thing_free(t);
    PARTICLE *gone = thing_report(t, "gone", 40);
    ASSERT_TRUE(particle_is_active(gone));
    EXPECT_EQ(gone->ticks, 0);
}

// A wet tile splashes rings; a fall faster than 1 adds five drops.
TEST_F(GameFx, SplashesAddDropsOnlyAboveAFallOfOne) {
    map_tile(20, 11)->wet = 1;
    THING *t = thing_at(THING_ITEM, 20 * 16 + 8, 11 * 16 + 8);
    for (const auto &[vz, made] : {std::pair{1.0f, 2}, {-1.0f, 2}, {1.01f, 7}, {-1.01f, 7}}) {
        particles_init();
        t->vel.z = vz;
        thing_splash_effect_ex(t, 0, 2, 30);
        EXPECT_EQ(particles_active(), made) << vz;
        EXPECT_EQ(particle_get(1)->wait, 10);  // the second ring follows the first by 10 ticks
    }
}

// Burning crackles at most once in 15 engine ticks.
TEST_F(GameFx, TheCrackleWaitsFifteenTicks) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    t->burning = 10;
    const int32_t start = zov_ticks.load();
    sound_log_start();
    struct Row { int later, heard; } rows[] = {{0, 1}, {14, 1}, {15, 2}, {29, 2}, {30, 3}};
    for (const Row &r : rows) {
        zov_ticks = start + r.later;
        burn_sound(t);
        EXPECT_EQ(sounds_of(shred_effect), r.heard) << r.later;
    }
    sound_log_stop();
    zov_ticks = start;
}

// Flies keep away from a strong wind outdoors: a force of 0.75 still lets them out.
TEST_F(GameFx, FliesStayOutOfAWindAbove075) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    game.mission.wind_force = 1.5f;  // half of it blows
    EXPECT_TRUE(particle_is_active(thing_spawn_fly_particle(t)));
    game.mission.wind_force = 1.52f;
    EXPECT_FALSE(particle_is_active(thing_spawn_fly_particle(t)));
}

// Debris keeps off slot 0 of a wet tile only.
TEST_F(GameFx, DryDebrisTakesSlotZero) {
    camera.x = camera.y = 50;
    PARTICLE *p = game_particle(3 * 16 + 8.0f, 3 * 16 + 8.0f, 0);
    p->spriteid = 77;
    EXPECT_EQ(game_debris_try_drop(p, 0), 1);
    EXPECT_EQ(map_tile(3, 3)->decals[0].spriteid, 77);
    EXPECT_EQ(game_debris_try_drop(p, TILE_DECALS - 1), 1);  // the last slot
    EXPECT_EQ(game_debris_try_drop(p, TILE_DECALS), 0);
}

// Things on the ground are walked over by zombies and by things in the air;
// -1 is already the air.
TEST_F(GameFx, WalkingOverTakesTheAirLineAtMinusOne) {
    THING *a = thing_at(THING_ITEM, 100, 100), *b = thing_at(THING_ZOMBIE, 100, 100);
    a->walkover = 1;
    struct Row { float az, bz; int type; int over; } rows[] = {
        {-0.5f, 0, THING_ZOMBIE, 1}, {-1.0f, 0, THING_ZOMBIE, 0},
        {0, -1.0f, THING_ITEM, 1},   {0, -0.5f, THING_ITEM, 0},
        {-1.0f, -5.0f, THING_ITEM, 0},
    };
    for (const Row &r : rows) {
        a->pos.z = r.az;
        b->pos.z = r.bz;
        b->typeid_ = static_cast<uint8_t>(r.type);
        EXPECT_EQ(is_walkoverable_by(a, b), r.over) << r.az << " " << r.bz;
    }
    // A stun as long as the one running changes nothing.
    thing_stun(a, 10);
    a->move_dir = {1, 1};
    thing_stun(a, 10);
    EXPECT_EQ(a->move_dir.x, 1.0f);
    thing_stun(a, 11);
    EXPECT_EQ(a->stun, 11);
    EXPECT_EQ(a->move_dir.x, 0.0f);
}

// The alert reaches doors up to three tiles away on each side; a far door on
// the left edge stands in column 0 and is reached all the same.
TEST_F(GameFx, AlertsReachDoorsThreeTilesAway) {
    game.map_count = 6;
    struct Door { int x, y, room; bool reached; int far_x; } doors[] = {
        {17, 11, 2, true, 4}, {23, 11, 3, true, 0}, {20, 8, 4, true, 4}, {20, 14, 5, true, 0},
        {24, 11, 1, false, 4}, {20, 15, 1, false, 0},
    };
    for (const Door &d : doors) {
        TILE *t = map_set_tile(d.x, d.y, TILE_LINK_DOOR);
        t->roomid = static_cast<uint8_t>(d.room);
        t->destx = static_cast<uint8_t>(d.far_x);
        t->desty = 6;
    }
    game_alert_here(20 * 16 + 8, 11 * 16 + 8, 0.5f, 1);
    for (const Door &d : doors) {
        EXPECT_EQ(mapgen_room(d.room)->alert_strength, d.reached ? 0.5f : 0.0f) << d.x << "," << d.y;
        if (d.reached) {
            EXPECT_EQ(mapgen_room(d.room)->alert_x, d.far_x * 16 + 8.0f) << d.x << "," << d.y;
        }
    }
}

// Pieces start at the height of what broke, never below the ground.
TEST_F(GameFx, PiecesStartAtTheBreakHeightAndNeverUnderground) {
    for (const auto &[z, want] : {std::pair{-5.0f, -5.0f}, {0.0f, 0.0f}, {3.0f, 0.0f}}) {
        particles_init();
        game_shatter_spriteid_3d(5, 320, 184, z, 0, 0, 0, 0, 1, 1, 1, 1);
        ASSERT_EQ(particles_active(), 2);
        EXPECT_EQ(particle_get(0)->pos_z, want) << z;
        EXPECT_EQ(particle_get(1)->pos_z, want) << z;
        particles_init();
        game_bits_from_spriteid_3d(5, 320, 184, z, 0, 0, 0, 3, 1, 1, 1, 1, 1);
        ASSERT_EQ(particles_active(), 3);
        EXPECT_EQ(particle_get(2)->pos_z, want) << z;
    }
}

// A message types itself out a letter every other tick.
TEST_F(GameFx, AMessageTypesALetterEveryOtherTick) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    PARTICLE *p = thing_message(t, "hits", 0);
    ASSERT_TRUE(particle_is_active(p));
    ASSERT_EQ(p->ticks, 90);
    std::vector<int> shown;
    for (int i = 0; i < 4; ++i) {
        particles_update();
        shown.push_back(p->framerate);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 2, 2}));  // on ticks 89 and 87
}

}  // namespace
