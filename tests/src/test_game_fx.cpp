#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound_kit.h"

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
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

    // A text with no particle to show it takes no room on the pad.
    const char *mark = game_textpad_add("");
    game.curmapview = 3;
    EXPECT_FALSE(particle_is_active(float_text("lost", 10, 20, 0)));
    EXPECT_EQ(game_textpad_add(""), mark + 1);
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
    // A flame that is made is a tongue.
    particles_init();
    PARTICLE *tongue = thing_flame_effect(t, 0.5f);
    ASSERT_TRUE(particle_is_active(tongue));
    EXPECT_EQ(tongue->info, 2);
    EXPECT_EQ(tongue->growy, 1.02f);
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
    // A fire-proof spell counting up keeps it; the last tick of a fire drives it off.
    for (const auto &[burning, kept] : {std::pair{-5, true}, {0, true}, {1, false}}) {
        fly->target_id = t->id;
        t->burning = burning;
        particles_update();
        EXPECT_EQ(fly->target_id, kept ? t->id : 0) << burning;
    }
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

// A burning thing's light reaches further from a sprite 40 or more across.
TEST_F(GameFx, ABigBurningSpriteLightsFurther) {
    sprite_get(5)->w = sprite_get(5)->h = 30;
    sprite_get(6)->w = 60;
    sprite_get(6)->h = 20;
    fill_ring(PARTICLE_MAX);  // no flame particle, so only the thing's own light
    float light[2] = {};
    for (int big = 0; big <= 1; ++big) {
        map_reset_dynamic_light();
        THING *t = thing_at(THING_ITEM, 20 * 16, 11 * 16);  // on a corner of tile (20, 11)
        t->spriteid = static_cast<int16_t>(big ? 6 : 5);
        thing_burn_effect(t);
        light[big] = map_tile(23, 11)->dynamic_light[0].r;  // three tiles along
        thing_free(t);
    }
    EXPECT_GT(light[0], 0.0f);
    EXPECT_GT(light[1], light[0]);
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
    // A thing not made to be walked over stops even a human; one that collides with nothing stops no one.
    a->pos.z = b->pos.z = 0;
    b->typeid_ = THING_HUMAN;
    a->walkover = 0;
    EXPECT_EQ(is_walkoverable_by(a, b), 0);
    a->nocollide = 1;
    EXPECT_EQ(is_walkoverable_by(a, b), 1);
    a->nocollide = 0;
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
    p->framerate = -3;  // a count run below none types on from none
    particles_update();
    EXPECT_EQ(p->framerate, 0);
}

// Null things, and effects for what is not on view, make nothing and touch nothing.
TEST_F(GameFx, EffectsOfNoThingAreDummies) {
    EXPECT_FALSE(particle_is_active(thing_message(nullptr, "x", 0)));
    EXPECT_FALSE(particle_is_active(flame_base(nullptr, 1)));
    EXPECT_FALSE(particle_is_active(game_gas_smoke_me(nullptr)));
    EXPECT_FALSE(particle_is_active(game_dust_me(nullptr)));
    EXPECT_FALSE(particle_is_active(thing_spawn_fly_particle(nullptr)));
    thing_burn_effect(nullptr);
    thing_splash_effect_ex(nullptr, 0, 2, 30);
    game_thing_hit_spark(nullptr, 1, 1, 1, 1, 0);
    game_shatter_thing(nullptr, 1);
    burn_sound(nullptr);
    EXPECT_EQ(game_debris_try_drop(nullptr, 0), 0);
    EXPECT_EQ(thing_is_line_clear_ex(nullptr, 0, 0, 0, nullptr), 0);
    THING *a = thing_at(THING_ITEM, 100, 100);
    EXPECT_EQ(thing_diff_thing(nullptr, a).x, 0.0f);
    EXPECT_EQ(thing_diff_thing(a, nullptr).y, 0.0f);
    EXPECT_EQ(thing_diff_thing_edges(nullptr, a).x, 0.0f);
    EXPECT_EQ(thing_diff_thing_edges(a, nullptr).y, 0.0f);
    // Two round things 100 apart, radius 6: from b's side to a's.
    THING *b = thing_at(THING_ITEM, 200, 100);
    a->rad.x = b->rad.x = 6;
    EXPECT_EQ(thing_diff_thing(a, b).x, -88.0f);
    EXPECT_EQ(thing_diff_thing_edges(a, b).x, -88.0f);
    EXPECT_EQ(thing_diff_thing(a, b).y, 0.0f);
    thing_free(b);
    EXPECT_EQ(is_walkoverable_by(nullptr, a), 0);
    EXPECT_EQ(particles_active(), 0);
    a->nodust = 1;
    a->pos = {320, 184, 0};
    EXPECT_FALSE(particle_is_active(game_dust_me(a)));
    EXPECT_EQ(particles_active(), 0);
}

TEST_F(GameFx, EffectsOutOfViewDrawNothingFromTheCosmeticGenerator) {
    THING *far = thing_at(THING_ITEM, 5000, 184);  // past the culling margin
    far->spriteid = 5;
    map_tile(20, 11)->wet = 1;
    THING *wet = thing_at(THING_ITEM, 20 * 16 + 8, 11 * 16 + 8);
    wet->vel.z = 3;  // a fall that splashes drops
    camera.x = 2000;  // the wet tile is out of view
    struct Row { const char *name; void (*effect)(THING *, THING *); int draws; };
    const Row rows[] = {
        {"bits of a sprite", [](THING *, THING *) { game_bits_from_spriteid_3d(5, 320, 184, 0, 0, 0, 0, 4, 1, 1, 1, 1, 1); }, 0},
        {"bits of a thing", [](THING *, THING *) {}, 0},
        {"sprite bits", [](THING *, THING *) { game_bits_sprite(320, 184, 5, 4, 1, 2); }, 0},
        {"an ember", [](THING *, THING *) {}, 0},
        {"gas smoke", [](THING *, THING *) { game_gas_smoke_xy(5000, 184); }, 0},
        {"a splash", [](THING *, THING *w) { thing_splash_effect_ex(w, 0, 2, 30); }, 5},  // the drops' offsets only
        {"pieces", [](THING *, THING *) { game_shatter_spriteid_3d(5, 320, 184, 0, 0, 0, 0, 0, 1, 1, 1, 1); }, 1},  // their turn
        {"sparks", [](THING *, THING *) { game_hit_spark(320, 184, 0, 0, 1, 1, 1, 1, FX_SPR_SPARK, 0); }, 1},  // the first angle
    };
    camera.y = 184;
    for (const Row &r : rows) {
        particles_init();
        const uint32_t before = *game_fx_seed();
        if (std::string(r.name) == "bits of a thing") game_bits_from_thing(far, 5000, 184, 0, 4, 1);
        else if (std::string(r.name) == "an ember") thing_ember_effect(far, 0.5f);
        else r.effect(far, wet);
        uint32_t want = before;
        for (int i = 0; i < r.draws; ++i) mrand_ex(&want);
        EXPECT_EQ(*game_fx_seed(), want) << r.name;
        EXPECT_EQ(particles_active(), 0) << r.name;
    }
}

TEST_F(GameFx, PiecesSplitByTheSpritesShapeAndFlyByTheFlip) {
    sprite_get(5)->w = 8;
    sprite_get(5)->h = 8;
    sprite_get(6)->w = 4;
    sprite_get(6)->h = 12;
    struct Row { int sprite, flip; float vx0; int across; };
    const Row rows[] = {
        {5, 0, -0.5f, 1},  // square: split down the middle, the left piece flies left
        {5, 1, 0.5f, 1},   // flipped: it flies right
        {6, 0, 0, 0},      // tall: split across
    };
    for (const Row &r : rows) {
        particles_init();
        uint32_t copy = *game_fx_seed();
        const float d = rndsign_ex(&copy);
        game_shatter_spriteid_3d(r.sprite, 320, 184, 0, 0, 0, 0, r.flip, 1, 1, 1, 1);
        ASSERT_EQ(particles_active(), 2);
        const PARTICLE *a = particle_get(0), *b = particle_get(1);
        EXPECT_EQ(a->flipx, r.flip) << r.sprite << " " << r.flip;
        EXPECT_EQ(a->hook_ref_w, r.across) << r.sprite;
        if (r.across) {
            EXPECT_FLOAT_EQ(a->vel_x, r.vx0) << r.flip;
            EXPECT_FLOAT_EQ(b->vel_x, -r.vx0) << r.flip;
        }
        EXPECT_FLOAT_EQ(b->hook_f, r.sprite == 5 ? 4.0f : 6.0f) << r.sprite;  // half the longer side
        const float e = r.flip ? 1.0f : -1.0f;  // the pieces turn apart
        EXPECT_GT(a->rotate * -e * d, 0.0f) << r.flip;
        EXPECT_GT(b->rotate * e * d, 0.0f) << r.flip;
        EXPECT_EQ(a->fade_out, 30.0f);
    }
    // No sprite: pieces of no size.
    particles_init();
    game_shatter_spriteid_3d(0, 320, 184, 0, 0, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(particle_get(1)->hook_f, 0.0f);
    // A thing breaks as its open image when opened, its pieces without a fade.
    THING *box = thing_at(THING_ITEM, 320, 184);
    box->spriteid = 5;
    box->openable = 1;
    box->item.opened = 1;
    particles_init();
    game_shatter_thing(box, 1);
    EXPECT_EQ(particle_get(0)->spriteid, 6);
    EXPECT_EQ(particle_get(0)->fade_out, 0.0f);
    // The pieces of a thing on fire, or fire-proof for a while, are charred.
    box->clr = {1, 1, 1, 1};
    for (const auto &[burning, r] : {std::pair{0, 1.0f}, {1, 0.2f}, {-3, 0.2f}}) {
        box->burning = burning;
        particles_init();
        game_shatter_thing(box, 1);
        EXPECT_FLOAT_EQ(particle_get(0)->r, r) << burning;
    }
}

TEST_F(GameFx, BitsCountAndTheirCorners) {
    sprite_get(7)->w = 30000;  // corners past a byte keep to the byte
    sprite_get(7)->h = 1;
    particles_init();
    game_bits_from_spriteid_3d(7, 320, 184, 0, 0, 0, 0, 5, 1, 1, 1, 1, 1);
    ASSERT_EQ(particles_active(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(particle_get(i)->hook_ref_w & 255, 255) << i;
    THING *t = thing_at(THING_ITEM, 320, 184);
    t->spriteid = 5;
    for (const auto &[count, made] : {std::pair{3, 3}, {-3, 0}}) {
        particles_init();
        game_bits_from_thing(t, 320, 184, 0, count, 1);
        EXPECT_EQ(particles_active(), made) << count;
        particles_init();
        game_bits_sprite(320, 184, 5, count, 1, 2);
        EXPECT_EQ(particles_active(), made) << count;
    }
}

TEST_F(GameFx, DotsCirclesAndLinesByTheirColour) {
    EXPECT_EQ(game_particle_dot(320, 184, 1, 1, 1, 0)->draw, PARTICLE_FN_ADDITIVE_DRAW);  // no alpha: added
    EXPECT_EQ(game_particle_dot(320, 184, 1, 1, 1, 0.5f)->draw, PARTICLE_FN_ALPHA_DRAW);
    EXPECT_EQ(game_particle_circle(320, 184, 10, 0)->state, 16);  // sixteen segments
    // The AI display's lines take their kind's colour.
    THING *s = thing_at(THING_HUMAN, 320, 184);
    struct Row { int kind; float r, g, b; };
    const Row rows[] = {{1, 0.25f, 0.25f, 0.25f}, {2, 1, 0, 0}, {3, 0, 1, 0}, {4, 0, 0, 1}, {5, 0, 0, 0}};
    game_debug_ai_vis = 2;
    for (const Row &r : rows) {
        particles_init();
        thing_is_line_clear_ex(s, 360, 184, r.kind, nullptr);
        ASSERT_EQ(particles_active(), 1);
        EXPECT_EQ(particle_get(0)->r, r.r) << r.kind;
        EXPECT_EQ(particle_get(0)->g, r.g) << r.kind;
        EXPECT_EQ(particle_get(0)->b, r.b) << r.kind;
    }
    game_debug_ai_vis = 0;
    float distance = 0;
    EXPECT_EQ(thing_is_line_clear_ex(s, 320 + 60, 184 + 60, 0, &distance), 1);
    EXPECT_NEAR(distance, 60 * std::sqrt(2.0f), 4.0f);  // along the diagonal
}

TEST_F(GameFx, FlamesAndTheirKinds) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    t->rad.x = 4;  // a round thing spreads its flames up and down by its radius too
    int off = 0;
    for (int i = 0; i < 20; ++i) {
        particles_init();
        PARTICLE *p = flame_base(t, 0.5f);
        ASSERT_TRUE(particle_is_active(p));
        off += p->pos_y != 184.0f;
    }
    EXPECT_GT(off, 10);
    particles_init();
    EXPECT_EQ(thing_lick_effect(t, 0.5f)->info, 1);
    // A flame turns its flip only on odd ticks.
    PARTICLE *p = flame_base(t, 0.5f);
    p->ticks = 3;
    p->flipx = 7;
    particles_update();  // to 2
    EXPECT_EQ(p->flipx, 7);
    particles_update();  // to 1
    EXPECT_NE(p->flipx, 7);
    // Embers every other pair of ticks, else tongues or licks.
    for (const auto &[tick, ember] : {std::pair{2, true}, {3, true}, {1, false}, {4, false}}) {
        particles_init();
        t->tick_count = tick;
        thing_burn_effect(t);
        bool seen = false;
        for (int k = 0; k < 4; ++k) seen |= particle_get(k)->spriteid == particles_base_id + FX_SPR_EMBER;
        EXPECT_EQ(seen, ember) << tick;
    }
}

TEST_F(GameFx, BurningCrackles) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    const int32_t start = zov_ticks.load();
    sound_log_start();
    struct Row { int spreadability; int lo, hi; };
    const Row rows[] = {{100, 60, 140}, {90, 65, 130}, {50, 50, 90}};  // one in 30, 33 and 45 of 3000
    int heard = 0, base = 0;
    for (const Row &r : rows) {
        t->spreadability = static_cast<uint8_t>(r.spreadability);
        base += 1000000;
        for (int i = 0; i < 3000; ++i) {
            zov_ticks = start + base + 15 * i;  // never within the crackle's wait
            particles_init();
            thing_burn_effect(t);
        }
        const int now = sounds_of(shred_effect);
        EXPECT_GE(now - heard, r.lo) << r.spreadability;
        EXPECT_LE(now - heard, r.hi) << r.spreadability;
        heard = now;
    }
    // A fire on another map keeps its crackle and does not hold back the next one here.
    THING *away = thing_at(THING_ITEM, 320, 184);
    away->mapid = 3;
    zov_ticks = start + 1000000000;
    burn_sound(away);
    zov_ticks = start + 1000000001;
    burn_sound(t);
    EXPECT_EQ(sounds_of(shred_effect), heard + 1);
    sound_log_stop();
    zov_ticks = start;
}

TEST_F(GameFx, DustAndSplashesKeepToTheirGround) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    PARTICLE *dust = game_dust_me(t);
    ASSERT_TRUE(particle_is_active(dust));
    EXPECT_EQ(dust->ticks, 30);
    EXPECT_EQ(dust->spriteid, particles_base_id + FX_SPR_SMOKE);
    particles_init();
    t->vel.z = 3;
    thing_splash_effect_ex(t, 0, 2, 30);  // dry ground: no splash
    EXPECT_EQ(particles_active(), 0);
    // A message about a thing off the map in view reports nothing and keeps the report it had.
    particles_init();
    PARTICLE *report = thing_report(t, "one", 0);
    ASSERT_TRUE(particle_is_active(report));
    game.curmapview = 3;
    thing_message(t, "hits", 0);
    EXPECT_EQ(thing_report_particle(t), report);
    game.curmapview = 0;
}

TEST_F(GameFx, AFlyIsPulledGentlyKeptNearTheGroundAndBlownOutdoors) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    struct Row { float dx, z; float wind; float camera_dx = 0; int ticks = 300; };
    auto fly = [t](const Row &r) {
        game_fx_reset();
        particles_init();
        game.mission.wind_force = 0;
        camera.x = 320;
        PARTICLE *p = thing_spawn_fly_particle(t);
        camera.x = 320 + r.camera_dx;
        p->pos_x = 320 + r.dx;
        p->pos_y = 184;
        p->pos_z = r.z;
        p->vel_x = p->vel_y = p->vel_z = 0;
        game.mission.wind_force = r.wind;
        p->ticks = r.ticks;
        particles_update();
        return *p;
    };
    const PARTICLE still = fly({0, -10, 0});
    EXPECT_EQ(still.state, 1);  // its buzz starts at once
    EXPECT_EQ(still.spriteid, particles_base_id + FX_SPR_FLY + 1);  // its wings by the ticks left: 299
    EXPECT_EQ(fly({0, -10, 0, 0, 302}).spriteid, particles_base_id + FX_SPR_FLY);  // 301
    EXPECT_LT(std::fabs(fly({-1000, -10, 0}).vel_x), 0.5f);  // a far target pulls at most 0.2
    EXPECT_NEAR(fly({0, -10, 1.0f}).vel_x - still.vel_x, 0.2f * 0.5f, 1e-5);  // half the wind blows
    EXPECT_FLOAT_EQ(fly({0, 5, 0}).vel_z, -0.2f);    // under the ground: up
    EXPECT_FLOAT_EQ(fly({0, -30, 0}).vel_z, 0.2f);   // above its height over the thing: down
    EXPECT_LE(std::fabs(fly({0, -24, 0}).vel_z), 0.1f);  // at that height exactly: it only drifts
    game.mission.wind_force = 0;
    // Far from the camera it buzzes too quietly to sound.
    const PARTICLE quiet = fly({0, -10, 0, 5000});
    EXPECT_EQ(quiet.state, 1);
    EXPECT_EQ(quiet.hook_ref_w, 0);
    // On the centre of a target of no size it is neither pulled nor thrown.
    t->rad.x = 0;
    const PARTICLE centred = fly({0, -10, 0});
    EXPECT_TRUE(std::isfinite(centred.vel_x));
    EXPECT_TRUE(std::isfinite(centred.vel_y));
    t->rad.x = 4;
}

// A fly buzzes again only once its buzz has run its time.
TEST_F(GameFx, AFlyBuzzesAgainOnlyAfterItsBuzz) {
    THING *t = thing_at(THING_ITEM, 320, 184);
    PARTICLE *p = thing_spawn_fly_particle(t);
    ASSERT_TRUE(particle_is_active(p));
    const int32_t start = zov_ticks.load();
    particles_update();  // the first buzz
    const int32_t until = p->hook_ref_w;
    ASSERT_GT(until, start);
    for (int i = 0; i < 300; ++i) {  // the engine clock stands: still within the buzz
        p->ticks = 300;
        particles_update();
    }
    EXPECT_EQ(p->hook_ref_w, until);
    zov_ticks = start;
}

TEST_F(GameFx, TheBuzzBuildsOnlyOnItsOwnNodes) {
    static SYNTH synth, ref;
    syn_init(&synth, 22050, 1.0f, SYN_NODES);
    syn_init(&ref, 22050, 1.0f, SYN_NODES);
    syn_filt_lowpass(&ref, 0, 100);
    syn_filt_highpass(&ref, 1, 100);
    syn_adsr(&ref, 2, 1, 1, 1, 1);
    synth_effects_reset();
    synth_effects_set_synth(&synth);
    struct Row { int slots, nodes, index, first; float filt, filt_high; int result; int8_t node1; };
    const Row rows[] = {
        {1, 10, 0, 0, 1, 0, EFFECT_RESULT_CONTINUE, ref.nodes[0].type},  // one slot: it owns node 0 on
        {8, 10, 1, 3, 1, 0, EFFECT_RESULT_STOP, 0},                      // not its own first node
        {8, 3, 1, 3, 1, 0, EFFECT_RESULT_STOP, 0},                       // too few nodes
        {8, 10, 0, 0, 0, 500, EFFECT_RESULT_CONTINUE, ref.nodes[1].type},
        {8, 10, 0, 0, 0, 0, EFFECT_RESULT_CONTINUE, ref.nodes[2].type},
        {8, 32, 7, 224, 1, 0, EFFECT_RESULT_CONTINUE, ref.nodes[0].type},  // the last slot's nodes end with the synth's
        {8, 4, 1, 4, 0, 0, EFFECT_RESULT_CONTINUE, ref.nodes[2].type},     // exactly the four nodes it may need
        {8, 10, 9, 90, 1, 0, EFFECT_RESULT_STOP, 0},                      // a record past the slots in use
        {8, 10, 8, 80, 1, 0, EFFECT_RESULT_STOP, 0},                      // the first record past them
    };
    for (const Row &r : rows) {
        synth_effects_init(r.slots, r.nodes);
        syn_init(&synth, 22050, 1.0f, SYN_NODES);
        SYNTH_EFFECT_STATE *fx = &synth_effects[r.index];
        fx->first_node = r.first;
        fx->counter = 0;
        fx->a = fx->d = 500;
        fx->freq = 232.82133f;
        fx->pitch = 1;
        fx->filt = r.filt;
        fx->filt_high = r.filt_high;
        EXPECT_EQ(fly_fx(fx), r.result) << r.slots << " " << r.nodes << " " << r.first;
        if (r.result != EFFECT_RESULT_CONTINUE) continue;
        EXPECT_EQ(synth.nodes[r.first + 1].type, r.node1) << r.filt;
    }
    synth_effects_reset();
}

TEST_F(GameFx, AFarThingOnTheMapInViewIsNotHeard) {
    THING *t = thing_at(THING_ITEM, 320 + 500, 184);  // loudness under 0.05
    EXPECT_EQ(thing_sound_pip(t, 1.0f, 5), sound_dummy());
}

TEST_F(GameFx, AlertsPassOnlyLinkedDoors) {
    game.map_count = 4;
    struct Door { int x, room, destx, desty; bool reached; } doors[] = {
        {18, 2, 0, 0, false},  // not linked yet
        {22, 3, 0, 1, true},   // linked to row 1 of column 0
    };
    for (const Door &d : doors) {
        TILE *t = map_set_tile(d.x, 11, TILE_LINK_DOOR);
        t->roomid = static_cast<uint8_t>(d.room);
        t->destx = static_cast<uint8_t>(d.destx);
        t->desty = static_cast<uint8_t>(d.desty);
    }
    game_alert_here(20 * 16 + 8, 11 * 16 + 8, 0.5f, 1);
    for (const Door &d : doors) EXPECT_EQ(mapgen_room(d.room)->alert_strength, d.reached ? 0.5f : 0.0f) << d.x;
}

}  // namespace
