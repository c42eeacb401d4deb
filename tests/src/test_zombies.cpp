// Zombies: states, hits, the thrown and lunging tick, door bangs, targets and
// alerts, storing in tiles, gore, voice and drawing.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <memory>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "world_kit.h"
#include "src/character.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "record_fields.h"
#include "report_kit.h"
#include "sound_kit.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/sounds.h"
#include "framework/core/synth.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

namespace {

// Every thing in use at the head of its bucket, as the thing update leaves them.
void zombie_rebuild_buckets() {
    for (int id = 0; id < MAP_COUNT; ++id) {
        if (!map_exists(id)) continue;
        MapSelection on(id);
        for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].bucket_head = 0;
    }
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || !map_exists(t->mapid)) continue;
        MapSelection on(t->mapid);
        TILE *head = map_tile(static_cast<int>(t->pos.x / 96.0f), static_cast<int>(t->pos.y / 96.0f));
        if (!head) continue;
        t->bucket_next = head->bucket_head;
        head->bucket_head = t->id;
    }
}


class Zombies : public testing::Test {
protected:
    void SetUp() override {
        game.mission = GAME_MISSION{};
        game.mission.zombie_alertscale = 1;
        zombie_set_activity_time(300);
        session.zombie_min_heads = session.zombie_min_bodies = 0;
        session.zombie_max_heads = session.zombie_max_bodies = 9;
        session.grapple_strength = 1;
        for (int id = 2; id >= 1; --id) ASSERT_TRUE(kit::floor_map(id, 40, 30));
        game.map_count = 3;
        game.curmapview = 1;  // effects show on map 1
        mrand_seed = 12345;
        camera = CAMERA{};
    }
    void TearDown() override {
        game_things_init();
        map_reset();
        report_kit_reset();
        zombies_reset();
        game.mission = GAME_MISSION{};
    }
    static THING *zombie(float x, float y, int state = 0) {
        THING *z = zombie_new(x, y);
        EXPECT_NE(z, nullptr);
        z->zomb.state = static_cast<int8_t>(state);
        z->stun = 0;
        z->shudder = 0;
        z->fade = 0;
        return z;
    }
    // A lunging zombie at (100, 100) and its human at (108, 100), put back
    // each tick so that only the lunge's own counters move on.
    static void hold_in_place(THING *z, THING *h) {
        z->stun = 0;
        z->shudder = 0;
        z->pause = 0;
        z->pos = {100, 100, 0};
        z->vel = {0, 0, 0};
        h->pos = {108, 100, 0};
    }
    // A lying zombie just above its ground, coming down at vz.
    static THING *landing(float x, float y, float vz) {
        THING *z = zombie(x, y);
        z->anim.state = ZOMBIE_FALLEN;
        z->cooldown = 100;
        z->pos.z = 2.5f;
        z->vel.z = vz;
        return z;
    }
    static THING *human(float x, float y, int charid, int health) {
        THING *h = thing_new(THING_HUMAN);
        h->pos.x = x;
        h->pos.y = y;
        h->charid = charid;
        chara_get(charid)->health = health;
        return h;
    }
};

// ---------------------------------------------------------------- states and hits

TEST_F(Zombies, SetStateAddsTheOffsetClampsAndStunsOnARiseFromAbove0) {
    struct Row { int old, asked, offset, want; bool stunned; };
    const Row rows[] = {
        {0, 1, 0, 1, false}, {1, 2, 0, 2, true},  {2, 2, 0, 2, false}, {1, 9, 0, 3, true},
        {0, -5, 0, 0, false}, {1, 1, 1, 2, true}, {3, 0, -1, 0, false}, {2, 1, 0, 1, false},
        {0, 3, 0, 3, false}, {3, 3, 2, 3, false},
    };
    THING *z = zombie(100, 100);
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.old << " " << r.asked << " " << r.offset);
        z->zomb.state = static_cast<int8_t>(r.old);
        z->stun = 0;
        z->shudder = 0;
        game.mission.zombie_aggro = r.offset;
        EXPECT_EQ(zombie_set_state(z, r.asked), r.want);
        EXPECT_EQ(z->zomb.state, r.want);
        if (r.stunned) {
            EXPECT_GE(z->stun, 15);
            EXPECT_LE(z->stun, 60);
            EXPECT_GE(z->shudder, -6);
            EXPECT_LE(z->shudder, -3);
        } else {
            EXPECT_EQ(z->stun, 0);
            EXPECT_EQ(z->shudder, 0);
        }
    }
}

TEST_F(Zombies, NewRefusesAt500AndGivesTheDummyWithNoZombies) {
    zombie_count = ZOMBIE_MAX - 1;
    THING *z = zombie_new(50, 60);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->typeid_, THING_ZOMBIE);
    EXPECT_EQ(z->hitpoints, 5);
    EXPECT_EQ(z->mass, 3.0f);
    EXPECT_EQ(z->thrown_margin, 4);
    EXPECT_EQ(z->activity_timer, 300);
    EXPECT_EQ(zombie_new(50, 60), nullptr);  // 500 now
    game_debug_nozomb = 1;
    THING *d = zombie_new(50, 60);
    game_debug_nozomb = 0;
    EXPECT_EQ(d, thing_get_safe(0));
}

TEST_F(Zombies, HitsTakeMoreFromAFallenZombie) {
    THING *z = zombie(100, 100);
    z->anim.state = ZOMBIE_FALLEN;
    EXPECT_EQ(zombie_hit(z, 3), 1);
    EXPECT_EQ(z->hitpoints, -2);  // 2 x 3 + 1 from 5

    THING *u = zombie(200, 100);
    EXPECT_EQ(zombie_hit(u, 3), 1);
    EXPECT_EQ(u->hitpoints, 2);
    EXPECT_EQ(u->angle, -45.0f);
    EXPECT_EQ(u->shudder, 10);
    EXPECT_EQ(u->activity_timer, 300);

    u->invincible_counter = 1;
    EXPECT_EQ(zombie_hit(u, 3), 0);
    EXPECT_EQ(u->hitpoints, 2);
    THING *h = human(50, 50, 3, 3);
    EXPECT_EQ(zombie_hit(h, 3), 0);
    EXPECT_EQ(zombie_hit(nullptr, 3), 0);
    // A hit stirs a zombie one state up, the mission's offset on top.
    struct Row { int state, offset, want; };
    for (const Row &r : {Row{0, 0, 1}, Row{2, 0, 3}, Row{3, 0, 3}, Row{1, 1, 3}}) {
        THING *s = zombie(300, 100, r.state);
        game.mission.zombie_aggro = r.offset;
        zombie_hit(s, 1);
        EXPECT_EQ(s->zomb.state, r.want) << r.state << " " << r.offset;
        thing_free(s);
    }
    game.mission.zombie_aggro = 0;
}

TEST_F(Zombies, HitStunStaysWithin5And30) {
    THING *z = zombie(100, 100);
    for (int n = 0; n < 300; ++n) {
        z->hitpoints = 5;
        z->anim.state = static_cast<int8_t>(n % 2);
        zombie_hit(z, n % 12 - 1);
        ASSERT_GE(z->stun, 5) << n;
        ASSERT_LE(z->stun, 30) << n;
    }
}

TEST_F(Zombies, HugeHitpointsAndDamageSaturate) {
    THING *z = zombie(100, 100);
    z->anim.state = ZOMBIE_FALLEN;
    z->hitpoints = INT32_MAX;
    EXPECT_EQ(zombie_hit(z, INT32_MAX), 1);
    EXPECT_EQ(z->hitpoints, INT32_MIN);
    z->invincible_counter = 0;
    EXPECT_EQ(zombie_hit(z, 5), 1);  // nothing left to take: still one more
    EXPECT_EQ(z->hitpoints, INT32_MIN);
}

TEST_F(Zombies, ActionCodes) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 1);
    THING *h = human(110, 100, 5, 3);
    THING *raging = zombie(90, 100, 3);
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSHED, h->id), 0);  // not thrown
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, h->id), 1);    // a human bumps a calm one
    z->zomb.state = 2;
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, h->id), 0);
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, raging->id), 1);
    z->zomb.state = 3;
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, raging->id), 0);
    z->targetpos = {50, 50};
    z->destpos = {0, 0};
    EXPECT_EQ(zombie_action(z, THING_ACTION_ARRIVED, 0), 0);
    EXPECT_EQ(z->targetpos.x, 0.0f);
    EXPECT_GE(z->destpos.x, 16.0f);
    EXPECT_LE(z->destpos.x, 38 * 16.0f);
    THING *brick = thing_new(THING_ITEM);
    brick->mass = 2;
    z->invincible_counter = 0;
    EXPECT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 1);
    EXPECT_EQ(z->anim.state, ZOMBIE_FALLEN);
    EXPECT_EQ(z->invincible_counter, 30);
    EXPECT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 0);  // invincible now
    EXPECT_EQ(zombie_action(z, 15, 0), 1);
    EXPECT_EQ(zombie_action(z, THING_ACTION_DRAW, 0), 0);
    EXPECT_EQ(zombie_action(nullptr, THING_ACTION_TICK, 0), 1);
    EXPECT_STREQ(error_context_at(0)->function, "zombie_action");
}

// A thing thrown at a zombie hurts 1 to 5 times its half mass, the share kept within a quarter and 1.
TEST_F(Zombies, AThrownHitHurtsByTheThrownMass) {
    MapSelection on(1);
    struct Row { float mass; int most; };
    for (const Row &r : {Row{0.1f, 1}, Row{1, 2}, Row{4, 5}}) {
        THING *z = zombie(100, 100, 1);
        THING *brick = thing_new(THING_ITEM);
        brick->mass = r.mass;
        int most = 0;
        for (int i = 0; i < 60; ++i) {
            z->hitpoints = 100;
            z->invincible_counter = 0;
            z->anim.state = ZOMBIE_UPRIGHT;
            ASSERT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 1);
            most = std::max(most, 100 - z->hitpoints);
        }
        EXPECT_EQ(most, r.most) << r.mass;
        thing_free(z);
        thing_free(brick);
    }
}

// A thrown zombie gives what it hits its mass's share of its speed and keeps the same share.
TEST_F(Zombies, AThrownZombieSharesItsSpeedByMass) {
    MapSelection on(1);
    THING *thrower = human(50, 50, 4, 3);
    THING *z = zombie(100, 100);
    z->throwerid = thrower->id;
    z->vel = {4, 0, 0};
    THING *crate = thing_new(THING_ITEM);
    crate->pos = {110, 100, 0};
    crate->mass = 1;
    crate->vel = {0, 0, 0};
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSHED, crate->id), 1);
    EXPECT_FLOAT_EQ(crate->vel.x, 3.0f);  // 4 x 3 / (3 + 1)
    EXPECT_FLOAT_EQ(z->vel.x, 3.0f);
    EXPECT_EQ(z->invincible_counter, 15);
    // Shielded now, though no one carries it: it shares nothing.
    crate->vel = {0, 0, 0};
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSHED, crate->id), 0);
    EXPECT_EQ(crate->vel.x, 0.0f);
    EXPECT_FLOAT_EQ(z->vel.x, 3.0f);
}

// A thrown hit fells the zombie, slows it to a quarter both ways and shields it for 30 ticks;
// while shielded it takes nothing and keeps its speed.
TEST_F(Zombies, AThrownHitSlowsItToAQuarterAndShieldsIt) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 1);
    THING *brick = thing_new(THING_ITEM);
    brick->mass = 4;
    z->hitpoints = 100;
    z->vel = {4, -2, 0};
    ASSERT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 1);
    EXPECT_FLOAT_EQ(z->vel.x, 1.0f);
    EXPECT_FLOAT_EQ(z->vel.y, -0.5f);
    EXPECT_EQ(z->invincible_counter, 30);
    const int hp = z->hitpoints;
    z->vel = {4, -2, 0};
    EXPECT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 0);
    EXPECT_EQ(z->hitpoints, hp);
    EXPECT_FLOAT_EQ(z->vel.x, 4.0f);
    EXPECT_FLOAT_EQ(z->vel.y, -2.0f);
}

// Arriving with a place to go, it walks on 16 px the way it faces.
TEST_F(Zombies, ArrivingWalksOnTheWayItFaces) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    z->destpos = {50, 60};
    z->move_dir = {1, 0};
    zombie_action(z, THING_ACTION_ARRIVED, 0);
    EXPECT_EQ(z->destpos.x, 66.0f);
    EXPECT_EQ(z->destpos.y, 60.0f);
}

// Bumped by a human a calm zombie may rise, but not while the mission's alerts are off.
TEST_F(Zombies, ABumpRaisesACalmZombieOnlyWithAlertsOn) {
    MapSelection on(1);
    THING *h = human(110, 100, 5, 3);
    for (const int alerts : {0, 1}) {
        game.mission.zombie_alertscale = alerts;
        THING *z = zombie(100, 100, 0);
        for (int i = 0; i < 50 && zombie_state(z) == 0; ++i) zombie_action(z, THING_ACTION_PUSH, h->id);
        EXPECT_EQ(zombie_state(z), alerts ? 1 : 0) << alerts;
        thing_free(z);
    }
}

// ---------------------------------------------------------------- thrown, lunge, door

TEST_F(Zombies, ThrownIntoAWallCostsOneHitpoint) {
    MapSelection on(1);
    for (int y = 0; y < 30; ++y) map_set_tile(12, y, TILE_WALLTOP);
    THING *thrower = human(50, 50, 4, 3);
    THING *z = zombie(12 * 16 - 8, 100);
    z->throwerid = thrower->id;
    z->vel.x = 12;
    zombie_update(z);
    ASSERT_EQ(z->wall_hit, 1);
    EXPECT_EQ(z->anim.state, ZOMBIE_CARRIED);
    EXPECT_EQ(z->hitpoints, 4);
    EXPECT_EQ(z->invincible_counter, 15);
    EXPECT_EQ(z->pause, 5);

    // Still held by someone, it is not hurt by the wall.
    THING *held = zombie(12 * 16 - 8, 200);
    THING *carrier = human(12 * 16 - 8, 200, 5, 3);
    carrier->vel.x = 12;  // the carried one takes its carrier's speed
    carrier->carryid = held->id;
    held->carrierid = carrier->id;
    held->throwerid = thrower->id;
    zombie_update(held);
    ASSERT_EQ(held->wall_hit, 1);
    EXPECT_EQ(held->hitpoints, 5);
    EXPECT_EQ(held->invincible_counter, 0);
}

TEST_F(Zombies, ThrownLandingCostsThreeAndLandsFallen) {
    MapSelection on(1);
    THING *thrower = human(50, 50, 4, 3);
    for (const float height : {2.5f, 2.0f}) {  // 2 is the ground of a lying zombie
        THING *z = zombie(200, 100);
        z->throwerid = thrower->id;
        z->pos.z = height;
        z->vel.z = 1;
        zombie_update(z);
        EXPECT_EQ(z->hitpoints, 2) << height;
        EXPECT_EQ(z->anim.state, ZOMBIE_FALLEN) << height;
        EXPECT_EQ(z->throwerid, 0) << height;
        thing_free(z);
    }
}

// A falling zombie landing in water rings it only when it comes down faster than 1.
TEST_F(Zombies, ALandingInWaterRingsItOnlyWhenFast) {
    MapSelection on(1);
    for (const float vz : {0.5f, 1.0f, 2.0f}) {
        particles_init();
        camera.x = 200;  // in view: no culled rings
        camera.y = 100;
        THING *z = zombie(200, 100);
        map_coord_tile(200, 100)->wet = 1;
        z->thingseed = 1;  // off the idle splash's cadence
        z->anim.state = ZOMBIE_FALLEN;
        z->cooldown = 100;
        z->pos.z = 2.5f;
        z->vel.z = vz;
        zombie_update(z);
        int rings = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            rings += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + FX_SPR_RING;
        EXPECT_EQ(rings > 0, vz > 1) << vz;
        map_coord_tile(200, 100)->wet = 0;
        thing_free(z);
    }
}

// Pushed fast enough an upright zombie falls, unless it is still fading in.
TEST_F(Zombies, AFastShoveFellsAZombieNotFadingIn) {
    MapSelection on(1);
    for (const int fade : {0, 10}) {
        THING *z = zombie(200, 100);
        z->fade = static_cast<uint8_t>(fade);
        z->vel.x = 3;  // 9 squared: past any threshold drawn
        zombie_update(z);
        EXPECT_EQ(z->anim.state, fade ? ZOMBIE_UPRIGHT : ZOMBIE_FALLEN) << fade;
        thing_free(z);
    }
    // It lies for 2 to 7 seconds, counted down from this tick.
    int least = 1000, most = 0;
    for (int i = 0; i < 40; ++i) {
        THING *z = zombie(200, 100);
        z->vel.x = 3;
        zombie_update(z);
        ASSERT_EQ(z->anim.state, ZOMBIE_FALLEN);
        EXPECT_EQ((z->cooldown + 1) % 60, 0) << z->cooldown;
        least = std::min<int>(least, z->cooldown);
        most = std::max<int>(most, z->cooldown);
        thing_free(z);
    }
    EXPECT_EQ(least, 119);
    EXPECT_EQ(most, 419);
}

// Falling, it jolts up once at the start unless already flying up faster than 0.15.
TEST_F(Zombies, AFallJoltsUpOnce) {
    MapSelection on(1);
    struct Row { float vz; bool jolt; };
    for (const Row &r : {Row{0.15f, true}, Row{0.2f, false}}) {
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_FALLEN;
        z->anim.counter = 30;  // 29 on this tick
        z->cooldown = 100;
        z->vel.z = r.vz;
        zombie_update(z);
        EXPECT_EQ(z->vel.z < 0, r.jolt) << r.vz;
        thing_free(z);
    }
}

// Stunned mid-lunge, a lunge before its grab point is cut back to 20; one past it runs on.
TEST_F(Zombies, AStunCutsBackALungeBeforeItsGrab) {
    MapSelection on(1);
    struct Row { int counter, after; };
    for (const Row &r : {Row{31, 20}, Row{30, 29}}) {
        THING *z = zombie(200, 100, 2);
        z->stun = 5;
        z->anim.weapon_counter = static_cast<int16_t>(r.counter);
        zombie_update(z);
        EXPECT_EQ(z->anim.weapon_counter, r.after) << r.counter;
        EXPECT_EQ(z->anim.extra, -1);
        thing_free(z);
    }
}

// A grab that loses its human lets go: a cooldown of the lunge left, the lunge halved, 1 to 0.
TEST_F(Zombies, ALostGrabLetsGo) {
    MapSelection on(1);
    THING *h = human(200, 100, 5, 3);
    THING *z = zombie(100, 100, 2);
    z->targetid = h->id;
    z->thingseed = 1;
    z->anim.extra = 1;
    z->anim.weapon_counter = 3;  // 2 on this tick
    ++game_ticks;
    zombie_update(z);
    EXPECT_EQ(z->anim.extra, -1);
    EXPECT_EQ(z->cooldown, 2);
    EXPECT_EQ(z->anim.weapon_counter, 0);
}

// A fallen zombie gets up once its cooldown has run out, this very tick.
TEST_F(Zombies, AFallenZombieGetsUpWhenItsCooldownEnds) {
    MapSelection on(1);
    struct Row { int cooldown, state; };
    for (const Row &r : {Row{1, ZOMBIE_GETTING_UP}, Row{2, ZOMBIE_FALLEN}}) {
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_FALLEN;
        z->anim.counter = 0;
        z->pos.z = 2;
        z->cooldown = static_cast<int16_t>(r.cooldown);
        zombie_update(z);
        EXPECT_EQ(z->anim.state, r.state) << r.cooldown;
        EXPECT_EQ(z->rad.z, 12.0f);  // lying, it is lower
        thing_free(z);
    }
}

// A zombie dies at the end of the tick that leaves it without hitpoints.
TEST_F(Zombies, NoHitpointsLeftIsDeath) {
    MapSelection on(1);
    for (const int hp : {1, 0}) {
        THING *z = zombie(200, 100);
        z->hitpoints = hp;
        const int kills = game.mission_kills;
        zombie_update(z);
        EXPECT_EQ(z->id == 0, hp == 0) << hp;
        EXPECT_EQ(game.mission_kills - kills, hp == 0 ? 1 : 0) << hp;
        if (z->id) thing_free(z);
    }
}

TEST_F(Zombies, GettingUpWaitsForASmallTiltEitherWay) {
    MapSelection on(1);
    struct Row { float tilt; int state; };
    const Row rows[] = {{-60, ZOMBIE_GETTING_UP}, {60, ZOMBIE_GETTING_UP}, {-4, ZOMBIE_UPRIGHT}, {4.9f, ZOMBIE_UPRIGHT},
                        {5, ZOMBIE_GETTING_UP}, {-5, ZOMBIE_GETTING_UP}};
    for (const Row &r : rows) {
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_GETTING_UP;
        z->cooldown = 5;
        z->angle = r.tilt;
        z->actioncmd = 0;
        zombie_update(z);
        EXPECT_EQ(z->anim.state, r.state) << r.tilt;
        EXPECT_EQ(z->rad.z, 16.0f);
        thing_free(z);
    }
}

TEST_F(Zombies, ALungeAt30GrabsFor60TicksAndBitesOnce) {
    MapSelection on(1);
    camera.x = camera.y = 100;  // in view: effects far from the camera are culled
    particles_init();
    THING *h = human(108, 100, 5, 3);
    h->mass = 3;
    THING *z = zombie(100, 100, 2);
    z->targetid = h->id;
    z->anim.weapon_counter = 31;
    z->thingseed = 1;  // off the scan ticks
    int held = 0, bites_at = -1, flashes = 0;
    for (int tick = 0; tick < 62; ++tick) {
        hold_in_place(z, h);
        int before = chara_get(5)->health;
        ++game_ticks;
        zombie_update(z);
        if (z->anim.extra == 1) ++held;
        if (z->anim.weapon_counter == 5) {
            ++flashes;
            EXPECT_EQ(z->shudder, -5);  // the lunge flashes as it closes
        }
        if (chara_get(5)->health < before) {
            EXPECT_EQ(bites_at, -1) << "a second bite at " << tick;
            bites_at = tick;
            EXPECT_EQ(z->cooldown, 60);
        }
    }
    EXPECT_EQ(bites_at, 59);  // 60 ticks after the grab began
    // The spent lunge after the bite keeps the bite's rest: no new lunge at once.
    EXPECT_EQ(z->anim.extra, -1);
    EXPECT_EQ(z->cooldown, 60 - 2);
    EXPECT_EQ(flashes, 1);
    int flecks = 0;  // a plain human bleeds
    for (int i = 0; i < PARTICLE_MAX; ++i)
        flecks += particle_get(i)->update && particle_get(i)->spriteid == particles_base_id + 22;
    EXPECT_EQ(flecks, 9);
    // Two of them are splats, the first bigger and growing faster.
    int big = 0, small = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (!p->update || p->spriteid != particles_base_id + 22) continue;
        big += p->scale == 1.5f && p->grow == 0.8f && p->ticks == 20;
        small += p->scale == 1.125f && p->grow == 0.55f && p->ticks == 20;
    }
    EXPECT_EQ(big, 1);
    EXPECT_EQ(small, 1);
    EXPECT_GE(held, 59);
    EXPECT_EQ(h->anim.extra, 2);  // marked grabbed
    EXPECT_EQ(chara_get(5)->health, 2);
}

// A grab pulls a target lighter than 10 toward the zombie; a heavier one is not moved. A human
// in a vehicle is not grabbed at all; one searching a container is.
TEST_F(Zombies, AGrabPullsOnlyATargetUnderMassTen) {
    MapSelection on(1);
    struct Row { float mass; bool pulled; int inside = 0; bool grabbed = true; };
    for (const Row &r : {Row{9, true}, Row{10, false}, Row{9, true, THING_SEARCH}, Row{9, false, 5, false}}) {
        game_things_init();
        THING *h = human(108, 100, 5, 3);
        h->mass = r.mass;
        h->inside_id = static_cast<uint16_t>(r.inside);
        THING *z = zombie(100, 100, 2);
        z->targetid = h->id;
        z->anim.weapon_counter = 31;
        z->thingseed = 1;  // off the scan ticks
        bool held = false, pulled = false;
        for (int tick = 0; tick < 10; ++tick) {
            hold_in_place(z, h);
            h->vel = {1, 0, 0};
            ++game_ticks;
            zombie_update(z);
            held = held || z->anim.extra == 1;
            pulled = pulled || h->vel.x != 1.0f;
        }
        EXPECT_EQ(held, r.grabbed) << r.mass << " " << r.inside;
        EXPECT_EQ(pulled, r.pulled) << r.mass << " " << r.inside;
    }
}

// The grab holds while the human is at most 4 px past touching (6 + 6 + 4 from centre to centre).
TEST_F(Zombies, AGrabReachesFourPastTouching) {
    MapSelection on(1);
    // Touching, the human is slowed; further off, pulled in by a twentieth of the grapple strength.
    // A grab that holds bites at its end, at the very edge of the reach too.
    struct Row { float dx; bool held; float vel; };
    for (const Row &r : {Row{16, true, 0.95f}, Row{17, false, 1}, Row{12, true, 0.9f}, Row{13, true, 0.95f}}) {
        game_things_init();
        THING *h = human(100 + r.dx, 100, 5, 3);
        h->mass = 3;
        THING *z = zombie(100, 100, 2);
        z->targetid = h->id;
        z->anim.weapon_counter = 31;
        z->thingseed = 1;  // off the scan ticks
        bool held = false, bit = false;
        float vel = 1;
        for (int tick = 0; tick < 70; ++tick) {
            hold_in_place(z, h);
            h->pos.x = 100 + r.dx;
            h->vel = {1, 0, 0};
            z->aim_angle = calc_angle_to_point(1, 0);  // facing the human
            ++game_ticks;
            zombie_update(z);
            if (!held && z->anim.extra == 1) vel = h->vel.x;
            held = held || z->anim.extra == 1;
            bit = bit || z->cooldown == 60;
        }
        EXPECT_EQ(held, r.held) << r.dx;
        EXPECT_EQ(bit, r.held) << r.dx;
        EXPECT_NEAR(vel, r.vel, 0.01f) << r.dx;
    }
}

// A lunge smashes the item in front: not a weapon, and only within the item's box grown by 8.
TEST_F(Zombies, ALungeSmashesTheItemInFront) {
    MapSelection on(1);
    struct Row { int subtype; float ox, rad_y; bool smashed; int type = THING_ITEM; float rad_x = 6; };
    const Row rows[] = {
        {ITEM_BASIC, 0, 4, true}, {ITEM_PICKUP, 0, 4, true}, {ITEM_WEAPON, 0, 4, false},
        {ITEM_BASIC, 13, 4, true}, {ITEM_BASIC, 15, 4, false},  // the box is 6 + 8 wide
        {ITEM_BASIC, 15, 1, false},  // a flat box: still a box, though its corner circle would reach
        {ITEM_BASIC, 17, 0, true, THING_ITEM, 7},  // round: 17 squared is 15 and 8 squared, just in reach
        {0, 0, 4, false, THING_ZOMBIE}, {0, 0, 4, false, THING_HUMAN},  // only items are smashed
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        z->aim_angle = 0;
        z->anim.weapon_counter = 31;  // 30 on this tick
        z->thingseed = 1;
        const VEC2 at = calc_angle_xy(0, 12);
        THING *item = thing_new(r.type);
        item->subtypeid = static_cast<uint8_t>(r.subtype);
        item->pos = {100 + at.x + r.ox, 100 + at.y, 0};
        item->rad.x = r.rad_x;
        item->rad.y = r.rad_y;
        item->hitpoints = 10;
        zombie_rebuild_buckets();
        zombie_update(z);
        EXPECT_EQ(item->shudder == 10, r.smashed) << r.subtype << " " << r.ox;
    }
}

class ZombieDoor : public Zombies {
protected:
    TILE *door = nullptr;
    THING *z = nullptr;
    void SetUp() override {
        Zombies::SetUp();
        {
            MapSelection far(2);
            map_set_tile(3, 4, TILE_LINK_DOOR)->state = 1;
        }
        map_select(1);
        door = map_set_tile(10, 5, TILE_LINK_DOOR);
        door->state = 1;
        door->roomid = 2;
        door->destx = 3;
        door->desty = 4;
        z = zombie(10 * 16, 5 * 16 + 8, 3);
        z->move_dir = {1, 0};
    }
    // Bangs until the door bursts or 2000 tries; answers the tries.
    int bang() {
        int n = 0;
        for (; n < 2000 && mapgen_get_if_closed_door(168, 88); ++n) {
            z->stun = 0;
            z->cooldown = 0;
            zombie_bang_door(z);
        }
        return n;
    }
};

TEST_F(ZombieDoor, WithoutFurnitureItBreaksOnTheThirdCountedHit) {
    int tries = bang();
    EXPECT_LT(tries, 2000);
    EXPECT_EQ(door->hits, 3);
    EXPECT_EQ(mapgen_get_if_closed_door(168, 88), nullptr);
    EXPECT_FLOAT_EQ(mapgen_room(1)->alert_strength, 0.1f);  // each bang is heard
    EXPECT_EQ(mapgen_room(1)->alert_flag, 1);
}

// Furniture within 12 px of the far side holds the door for its hitpoints, 2 and its mass; at most 20.
TEST_F(ZombieDoor, FurnitureBehindHoldsTheDoorLonger) {
    struct Row { float dx; int hp; int hits; int walkover = 0; float dy = 0; };
    for (const Row &r : {Row{12, 2, 6}, Row{13, 2, 3}, Row{0, 100, 21}, Row{0, 2, 3, 1}, Row{12, 2, 3, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.hp);
        game_things_init();
        door->hits = 0;
        door->state = 1;
        z = zombie(10 * 16, 5 * 16 + 8, 3);
        z->move_dir = {1, 0};
        {
            MapSelection far(2);
            THING *chest = thing_new(THING_ITEM);
            chest->pos = {3 * 16 + 8 + r.dx, 4 * 16 + 8 + r.dy, 0};  // 12 and 1: 145 squared
            chest->hitpoints = r.hp;
            chest->mass = 1;
            chest->walkover = static_cast<uint8_t>(r.walkover);  // a rug holds nothing
        }
        zombie_rebuild_buckets();
        EXPECT_LT(bang(), 2000);
        EXPECT_EQ(door->hits, r.hits);
    }
}

TEST_F(ZombieDoor, AZombieAtRestNeverBangsAndAnyOtherDoes) {
    z->zomb.state = 0;
    EXPECT_EQ(bang(), 2000);
    EXPECT_EQ(door->hits, 0);
    EXPECT_EQ(z->cooldown, 0);  // not even a failed try
    EXPECT_EQ(z->stun, 0);
    z->zomb.state = 1;
    EXPECT_LT(bang(), 2000);
    EXPECT_EQ(door->hits, 3);
}

// A bang that fails its roll leaves the zombie a 30 tick cooldown and a stun of 15; a roll of 0
// to 2 against the state over 3 fails five times in six at state 1 and half the time at 3.
TEST_F(ZombieDoor, AFailedBangWaits30) {
    struct Row { int state; float fails; };
    for (const Row &r : {Row{1, 5 / 6.0f}, Row{3, 0.5f}}) {
        z->zomb.state = static_cast<int8_t>(r.state);
        int failed = 0;
        const int n = 600;
        for (int i = 0; i < n; ++i) {
            door->hits = 0;
            door->state = 1;
            z->stun = 0;
            z->cooldown = 0;
            zombie_bang_door(z);
            if (z->cooldown == 0) continue;  // it banged: no cooldown of its own
            ++failed;
            EXPECT_EQ(z->cooldown, 30);
            EXPECT_EQ(z->stun, 15);
        }
        EXPECT_NEAR(failed / static_cast<float>(n), r.fails, 0.08f) << r.state;
    }
    // A roll landing on the odds themselves bangs: 2 in 3 at state 2.
    uint32_t seed = 1;
    for (; seed < (1u << 24); ++seed) {
        mrand_seed = seed;
        if (mrand() == 21845) break;  // from this seed frnd(0, 2) is 2 / 3 exactly
    }
    ASSERT_EQ(21845.0f * 2.0f / 65535.0f, 2 / 3.0f);
    z->zomb.state = 2;
    door->hits = 0;
    door->state = 1;
    z->stun = 0;
    z->cooldown = 0;
    mrand_seed = seed;
    zombie_bang_door(z);
    EXPECT_EQ(z->cooldown, 0);
    EXPECT_GT(z->stun, 0);  // the bang's own stun
}

TEST_F(ZombieDoor, WithAHandlerOrNoLinkItIsNeverBanged) {
    door->tile_cyoa = 7;
    bang();
    EXPECT_EQ(door->hits, 0);
    door->tile_cyoa = 0;
    door->destx = door->desty = 0;
    bang();
    EXPECT_EQ(door->hits, 0);
    EXPECT_EQ(mapgen_room(1)->alert_strength, 0.0f);  // no bang was heard
    EXPECT_NE(mapgen_get_if_closed_door(168, 88), nullptr);
}

// ---------------------------------------------------------------- targets and alerts

TEST_F(Zombies, BelowState2NoLungeAtAHuman) {
    MapSelection on(1);
    THING *h = human(110, 100, 5, 3);
    THING *z = zombie(100, 100, 1);
    zombie_try_attack(z, h->id, 0);
    EXPECT_EQ(z->anim.weapon_counter, 0);
    EXPECT_EQ(z->targetid, 0);
    z->zomb.state = 2;
    zombie_try_attack(z, h->id, 0);
    EXPECT_EQ(z->anim.weapon_counter, 60);
    EXPECT_EQ(z->targetid, h->id);
    // Item bumps wait for state 2 too.
    THING *item = thing_new(THING_ITEM);
    item->pos = {104, 100, 0};
    THING *w = zombie(100, 130, 1);
    w->targetpos = {300, 300};
    zombie_ai_item_bump(w, item);
    EXPECT_EQ(w->anim.weapon_counter, 0);
    EXPECT_EQ(w->ai.counter, 0);
}

// An item in the way is attacked unless it lies low, cannot be hit, or is both heavy and sturdy.
TEST_F(Zombies, AnItemInTheWayIsAttackedUnlessHeavyAndSturdy) {
    MapSelection on(1);
    // Only one with a place to go or a human to get strikes.
    struct Row { float mass; int hp; bool attacked; bool place = true, human = false; int low = 0, no_hit = 0; };
    for (const Row &r : {Row{20, 51, false}, Row{19.5f, 51, true}, Row{20, 50, true}, Row{2, 5, true},
                         Row{2, 5, true, false, true}, Row{2, 5, false, false, false}, Row{2, 5, false, true, false, 1, 0},
                         Row{2, 5, false, true, false, 0, 1}}) {
        game_things_init();
        THING *item = thing_new(THING_ITEM);
        item->pos = {104, 100, 0};
        item->mass = r.mass;
        item->hitpoints = r.hp;
        item->low_profile = static_cast<uint8_t>(r.low);
        item->no_hit = static_cast<uint8_t>(r.no_hit);
        THING *z = zombie(100, 100, 2);
        if (r.place) z->targetpos = {300, 300};
        if (r.human) z->targetid = human(300, 300, 5, 3)->id;
        zombie_ai_item_bump(z, item);
        EXPECT_EQ(z->anim.weapon_counter, r.attacked ? 60 : 0) << r.mass << " " << r.hp;
    }
    // The wait before the next item attack shrinks with the state: 100 to 300 ticks over it.
    for (const int state : {2, 3}) {
        int most = 0, least = INT_MAX;
        for (int i = 0; i < 40; ++i) {
            game_things_init();
            THING *item = thing_new(THING_ITEM);
            item->pos = {104, 100, 0};
            THING *z = zombie(100, 100, state);
            z->targetpos = {300, 300};
            zombie_ai_item_bump(z, item);
            most = std::max(most, z->ai.counter);
            least = std::min(least, z->ai.counter);
        }
        EXPECT_GT(most, 250 / state) << state;
        EXPECT_LE(most, 300 / state) << state;
        EXPECT_GE(least, 100 / state) << state;
        EXPECT_LT(least, 150 / state) << state;
    }
}

// A lunge needs the human within 32 px, in sight and not past dying.
TEST_F(Zombies, ALungeNeedsReachSightAndALivingHuman) {
    struct Row { float human_x; bool wall; int health; bool lunges; int cooldown = 0; int map = 1; int inside = 0; float human_y = 100; };
    const Row rows[] = {
        {118, false, 3, true}, {118, true, 3, false},  // tile 6 (x 96..111) between them
        {122, false, 3, true}, {123, false, 3, false},  // from x 90: 32 px, then 33
        {122, false, 3, false, 0, 1, 0, 101},  // 32 across and 1 down: 1025 squared
        {118, false, -44, true}, {118, false, -45, false},
        {118, false, 3, false, 5},     // still cooling down
        {118, false, 3, false, 0, 2},  // the same place on another map
        {118, true, 3, true, 0, 1, 5},  // sitting in a vehicle: no line needed
        {118, true, 3, false, 0, 1, THING_SEARCH},  // searching a container is not being inside
    };
    MapSelection on(1);
    for (const Row &r : rows) {
        game_things_init();
        map_set_tile(6, 6, r.wall ? TILE_BLOCK : TILE_FLOOR);
        THING *h = nullptr;
        {
            MapSelection there(r.map);
            h = human(r.human_x, r.human_y, 5, r.health);
            h->inside_id = static_cast<uint16_t>(r.inside);
        }
        THING *z = zombie(90, 100, 2);
        z->cooldown = static_cast<int16_t>(r.cooldown);
        zombie_try_attack(z, h->id, 0);
        EXPECT_EQ(z->anim.weapon_counter, r.lunges ? 60 : 0) << r.human_x << " " << r.wall << " " << r.health;
        EXPECT_EQ(z->targetid, r.lunges ? h->id : 0) << r.human_x << " " << r.wall << " " << r.health;
    }
}

// A zombie with no target is drawn to a door it scans while the room behind
// has space; one already at a door leaves it once the room is over its maximum.
TEST_F(Zombies, DoorsDrawZombiesOnlyIntoRoomsWithSpace) {
    const int max = zombie_max_for_room(2);  // 40 by 30 tiles: 303
    ASSERT_EQ(max, 303);
    struct Row { int count; bool at_door, targeted; };
    const Row rows[] = {{max - 1, false, true}, {max, false, false}, {max, true, true}, {max + 1, true, false}};
    MapSelection on(1);
    // Doors into room 2 under every point the scan may pick, but the zombie's own tile.
    for (int ty = 2; ty <= 10; ++ty)
        for (int tx = 3; tx <= 11; ++tx) {
            TILE *d = map_set_tile(tx, ty, tx == 6 && ty == 6 ? TILE_FLOOR : TILE_LINK_DOOR);
            d->roomid = 2;
            d->destx = 3;
            d->desty = 4;
        }
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.count << " " << r.at_door);
        game_things_init();
        mapgen_room(2)->thing_count = r.count;
        THING *z = zombie(100, 100, 1);
        z->move_dir = {1, 0};
        z->thingseed = 0;
        z->ai.persist = 10000;
        if (r.at_door) z->targetpos = {136, 88};  // the door at (8, 5)
        for (int i = 1; i <= 20; ++i) {
            game_ticks = 16 * i;  // a door scan and a room check each time
            z->stun = 0;
            zombie_ai(z);
            if (!r.at_door && (z->targetpos.x != 0 || z->targetpos.y != 0)) break;
        }
        const bool targeted = z->targetpos.x != 0 || z->targetpos.y != 0;
        EXPECT_EQ(targeted, r.targeted);
        if (targeted) {
            EXPECT_TRUE(mapgen_pos_is_door(z->targetpos.x, z->targetpos.y));
        }
        if (targeted && !r.at_door) {
            EXPECT_EQ(z->zomb.state, 2);  // a door wakes it
        }
    }
}

// A target point of signed zeros is no target: the zombie wanders as without
// one. Any other value, NaN too, is a point to head for.
TEST_F(Zombies, ATargetOfSignedZerosIsNoTarget) {
    struct Outcome {
        uint32_t seed;
        float dx, dy, angle;
    };
    auto run = [&](float tx, float ty) {
        game_things_init();
        MapSelection on(1);
        THING *z = zombie(100, 100, 2);
        z->move_dir = {1, 0};
        z->move_angle = 90;
        z->thingseed = 0;
        z->ai.persist = 10000;
        z->targetpos = {tx, ty};
        z->destpos = {110, 100};
        mrand_seed = 777;
        game_ticks = 1;
        zombie_ai(z);
        return Outcome{mrand_seed, z->destpos.x, z->destpos.y, z->move_angle};
    };
    const Outcome none = run(0.0f, 0.0f);
    for (const auto &[x, y] : {std::pair{-0.0f, 0.0f}, std::pair{0.0f, -0.0f}, std::pair{-0.0f, -0.0f}}) {
        const Outcome o = run(x, y);
        EXPECT_EQ(o.seed, none.seed) << std::signbit(x) << std::signbit(y);
        EXPECT_EQ(o.dx, none.dx) << std::signbit(x) << std::signbit(y);
        EXPECT_EQ(o.dy, none.dy) << std::signbit(x) << std::signbit(y);
        EXPECT_EQ(o.angle, none.angle) << std::signbit(x) << std::signbit(y);
    }
    for (const auto &[x, y] : {std::pair{std::nanf(""), 0.0f}, std::pair{0.0f, 200.0f}, std::pair{1e-40f, 0.0f}}) {
        const Outcome o = run(x, y);
        EXPECT_FALSE(o.seed == none.seed && o.dx == none.dx && o.dy == none.dy) << x << " " << y;
    }
}

// The door a zombie stands in draws it nowhere.
TEST_F(Zombies, TheDoorItStandsInDrawsNoZombie) {
    MapSelection on(1);
    TILE *d = map_set_tile(6, 6, TILE_LINK_DOOR);
    d->roomid = 2;
    d->destx = 3;
    d->desty = 4;
    mapgen_room(2)->thing_count = 0;
    THING *z = zombie(100, 100, 1);
    z->move_dir = {-1, 0};  // the scan looks around 76, 100: its own tile is within reach
    z->thingseed = 0;
    z->ai.persist = 10000;
    for (int i = 1; i <= 20; ++i) {
        game_ticks = 16 * i;
        z->stun = 0;
        z->move_dir = {-1, 0};
        z->pos = {100, 100, 0};
        zombie_ai(z);
    }
    EXPECT_EQ(z->targetpos.x, 0.0f);
    EXPECT_EQ(z->targetpos.y, 0.0f);
}

// No blood drops from a zombie inside something; searching is not being inside.
TEST_F(Zombies, BloodDropsOnlyFromAZombieInTheOpen) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 2);
    z->inside_id = 5;
    EXPECT_EQ(game_blood_drop(z, 1), particle_dummy());
    z->inside_id = THING_SEARCH;
    EXPECT_NE(game_blood_drop(z, 1), particle_dummy());
}

// A target gone to another map sends the zombie to the door near where it was last; with no door
// near, the place stays. Either way the target is dropped.
TEST_F(Zombies, ATargetThroughADoorSendsItToTheDoor) {
    map_select(1);
    TILE *door = map_set_tile(10, 5, TILE_LINK_DOOR);
    door->roomid = 2;
    door->destx = 3;
    door->desty = 4;
    struct Row { float px, py, wx, wy; };  // its place, and where it goes
    for (const Row &r : {Row{150, 88, 168, 88}, Row{300, 300, 300, 300}}) {
        SCOPED_TRACE(testing::Message() << r.px << " " << r.py);
        game_things_init();
        THING *z = zombie(100, 200, 2);
        z->thingseed = 1;
        game_ticks = 0;
        THING *h = nullptr;
        {
            MapSelection far(2);
            h = human(50, 50, 5, 3);
        }
        ASSERT_EQ(h->mapid, 2);
        z->targetid = h->id;
        z->targetpos = {r.px, r.py};
        zombie_ai(z);
        EXPECT_EQ(z->targetid, 0);
        EXPECT_EQ(z->targetpos.x, r.wx);
        EXPECT_EQ(z->targetpos.y, r.wy);
    }
}

// On a scan tick a target past dying is dropped; between scans one that went unseen is.
TEST_F(Zombies, ATargetIsDroppedPastDyingOrUnseen) {
    MapSelection on(1);
    struct Row { int health, unseen; bool scan, kept; };
    const Row rows[] = {
        {-44, 0, true, true}, {-45, 0, true, false}, {3, 0, false, true}, {3, 1, false, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(200, 100, 5, r.health);
        h->unseen = static_cast<uint8_t>(r.unseen);
        THING *z = zombie(100, 100, 2);
        z->thingseed = r.scan ? 0 : 1;
        game_ticks = 64;
        z->targetid = h->id;
        z->ai.persist = 10000;
        zombie_ai(z);
        EXPECT_EQ(z->targetid == h->id, r.kept) << r.health << " " << r.unseen << " " << r.scan;
    }
}

// A target that is gone is dropped on the scan tick, so a place reached is given up there and then.
TEST_F(Zombies, AGoneTargetIsDroppedOnTheScanAndThePlaceGivenUp) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 2);
    THING *gone = thing_new(THING_ITEM);
    const uint16_t gid = gone->id;
    thing_free(gone);
    z->thingseed = 0;
    game_ticks = 64;
    z->targetid = gid;
    z->ai.persist = 10000;
    z->targetpos = {110, 100};
    zombie_ai(z);
    EXPECT_EQ(z->targetid, 0);
    EXPECT_EQ(z->targetpos.x, 0);
    EXPECT_GE(z->stun, 10);
}

// Dropping a dying target forgets the nearest human as well (scripts read it as 0), even a living one.
TEST_F(Zombies, DroppingADyingTargetForgetsTheNearestToo) {
    MapSelection on(1);
    THING *dying = human(120, 100, 5, -50);
    THING *alive = human(150, 100, 6, 3);
    THING *z = zombie(100, 100, 2);
    z->thingseed = 0;
    game_ticks = 64;
    z->targetid = dying->id;
    z->nearest_enemy_dist2 = INT_MAX;
    z->ai.persist = 10000;
    zombie_rebuild_buckets();
    zombie_ai(z);
    EXPECT_EQ(z->targetid, 0);
    EXPECT_EQ(z->nearest_enemy_id, 0) << alive->id;
    EXPECT_GE(zombie_state(z), 2);
}

// Hunting an injured human whips a restless zombie up to state 2 at least; a downed one (health 0) to raging.
TEST_F(Zombies, AnInjuredTargetWhipsUpTheHunt) {
    MapSelection on(1);
    struct Row { int health, start, want; };
    for (const Row &r : {Row{1, 1, 2}, Row{0, 1, 3}, Row{0, 2, 3}}) {
        game_things_init();
        THING *h = human(300, 100, 5, r.health);
        ASSERT_EQ(chara_is_injured(chara_get(5)), r.health == 1);
        THING *z = zombie(100, 100, r.start);
        z->thingseed = 1;
        for (int i = 0; i < 2000 && zombie_state(z) == r.start; ++i) {
            z->targetid = h->id;
            z->ai.persist = 100000;
            z->stun = 0;
            z->pos = {100, 100, 0};
            ++game_ticks;
            zombie_ai(z);
        }
        EXPECT_EQ(zombie_state(z), r.want) << r.health;
    }
}

// On a scan tick a nearer human takes over the target, unless a lunge is running.
TEST_F(Zombies, ANearerHumanTakesOverUnlessLunging) {
    MapSelection on(1);
    for (const int lunge : {0, 10}) {
        game_things_init();
        THING *far = human(330, 100, 5, 3);  // outside the 3 by 3 buckets of the scan
        THING *near = human(130, 100, 6, 3);
        THING *z = zombie(100, 100, 2);
        zombie_rebuild_buckets();
        z->thingseed = 0;
        game_ticks = 64;
        z->targetid = far->id;
        z->ai.persist = 10000;
        z->anim.weapon_counter = lunge;
        z->nearest_enemy_dist2 = 1000000000;
        zombie_ai(z);
        EXPECT_EQ(z->nearest_enemy_id, near->id);
        EXPECT_EQ(z->targetid, lunge ? far->id : near->id) << lunge;
    }
}

// A tick's end clears the nearest-enemy record to far away, so the next scan finds a human
// well beyond a tile's reach.
TEST_F(Zombies, ATickLeavesTheNextScanItsWholeReach) {
    MapSelection on(1);
    THING *h = human(230, 100, 5, 3);
    THING *z = zombie(100, 100, 2);
    zombie_rebuild_buckets();
    z->thingseed = 0;
    game_ticks = 63;
    zombie_update(z);
    game_ticks = 64;
    zombie_ai(z);
    EXPECT_EQ(z->nearest_enemy_id, h->id);
}

// A zombie gives up its place when its persistence runs out (on the tick it reaches 0) or, with
// no one to follow, once it is within 32 px of it; it stands a while then.
TEST_F(Zombies, APlaceIsGivenUpWhenPersistenceEndsOrItIsReached) {
    MapSelection on(1);
    struct Row { int persist; float dx; bool scan, gives_up; };
    const Row rows[] = {{1, 200, false, true},
                        {2, 200, false, false},
                        {10000, 31, true, true},
                        {10000, 31.992f, true, true},  // 1023.5 squared: still short of 1024
                        {10000, 32, true, false},
                        {10000, 31, false, false}};  // reached, but checked only every 16th tick
    for (const Row &r : rows) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        z->thingseed = r.scan ? 0 : 1;
        game_ticks = 16;  // a check of the place on the scan ticks only
        z->ai.persist = r.persist;
        z->targetpos = {100 + r.dx, 100};
        z->leaveok = 0;
        zombie_ai(z);
        EXPECT_EQ(z->targetpos.x == 0, r.gives_up) << r.persist << " " << r.dx;
        EXPECT_EQ(z->leaveok, r.persist == 1 ? 0 : 1) << "the tick ends where persistence runs out";
        EXPECT_EQ(z->stun > 0, r.gives_up) << r.persist << " " << r.dx;
    }
}

// Targeting a place where a human stands follows that human, unless it is unseen.
TEST_F(Zombies, TargetingAPlaceFollowsTheHumanStandingThere) {
    MapSelection on(1);
    for (const int unseen : {0, 1}) {
        game_things_init();
        THING *h = human(200, 100, 5, 3);
        h->unseen = static_cast<uint8_t>(unseen);
        map_coord_tile(200, 100)->occupant = h->id;
        THING *z = zombie(100, 100, 2);
        zombie_set_target(z, 200, 100);
        EXPECT_EQ(z->targetid, unseen ? 0 : h->id) << unseen;
        map_coord_tile(200, 100)->occupant = 0;
    }
}

TEST_F(Zombies, PersistenceIsSetOnlyAt0) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 2);
    z->activity_timer = 0;
    zombie_set_target(z, 200, 150);
    int p = z->ai.persist;
    EXPECT_GE(p, 600);
    EXPECT_LE(p, 1800);
    EXPECT_EQ(p % 60, 0);
    EXPECT_EQ(z->activity_timer, 300);
    z->ai.persist = 5;
    zombie_set_target(z, 300, 150);
    EXPECT_EQ(z->ai.persist, 5);
    EXPECT_EQ(z->targetpos.x, 300.0f);
    z->ai.persist = 0;
    z->activity_timer = 0;
    zombie_set_target(z, 1e9f, -50);  // clamped into the map: on its top edge, a place still
    EXPECT_EQ(z->targetpos.x, 640.0f);
    EXPECT_EQ(z->targetpos.y, 0.0f);
    EXPECT_EQ(z->activity_timer, 300);
    EXPECT_GE(z->ai.persist, 600);
    z->ai.persist = 0;
    z->activity_timer = 0;
    zombie_set_target(z, 0, 0);  // none
    EXPECT_EQ(z->activity_timer, 0);
    EXPECT_EQ(z->ai.persist, 0);
}

TEST_F(Zombies, DownedHumansWinAtTwiceTheDistance) {
    MapSelection on(1);
    struct Row { float downed_dx; bool downed_wins; float dy = 0; float standing_dx = 0; int health = 0; };
    const Row rows[] = {{26, true}, {28, true}, {29, false}, {35, false},  // standing at 20 px (400)
                        {28, false, 0, 0, 1},  // at 1 health it is not down
                        {28, true, 0, 0, -44},  // the last health before dead still counts
                        {28, false, 4, 1}};  // 800 halved and 1 more ties a standing one at 401
    for (const Row &r : rows) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        THING *downed = human(100 + r.downed_dx, 100 + r.dy, 6, r.health);
        THING *standing = human(100 + r.standing_dx, 120, 7, 3);
        z->nearest_enemy_dist2 = 1000000000;
        zombie_target_enemy(downed, z);
        zombie_target_enemy(standing, z);
        EXPECT_EQ(z->nearest_enemy_id, r.downed_wins ? downed->id : standing->id) << r.downed_dx;
    }
    game_things_init();
    THING *z = zombie(100, 100, 2);
    THING *corpse = human(105, 100, 8, -45);
    z->nearest_enemy_id = corpse->id;
    zombie_target_enemy(corpse, z);
    EXPECT_EQ(z->nearest_enemy_id, 0);
}

TEST_F(Zombies, AlertChanceFallsOffWithDistance) {
    MapSelection on(1);
    ROOM alert{};
    alert.alert_x = 20;
    alert.alert_y = 20;
    alert.alert_strength = 1;
    alert.alert_flag = 1;
    struct Row { float d, chance; };
    for (const Row r : {Row{128, 0.64f}, Row{256, 0.25f}, Row{512, 0.04f}}) {
        THING *z = zombie(20 + r.d, 20);
        int reacted = 0;
        const int n = 4000;
        for (int i = 0; i < n; ++i) {
            z->zomb.state = 0;
            z->targetpos = {0, 0};
            func_alert_zombie(z, &alert);
            reacted += z->targetpos.x != 0;
        }
        EXPECT_NEAR(reacted / static_cast<float>(n), r.chance, 0.025f) << r.d;
        thing_free(z);
    }
}

TEST_F(Zombies, AnAlertOfLevel0OnlyWakes) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 1);
    z->activity_timer = 0;
    zombie_rebuild_buckets();
    ROOM alert{};
    alert.alert_x = 100;
    alert.alert_y = 100;
    alert.alert_strength = 1;
    alert.alert_flag = 0;
    EXPECT_EQ(zombie_pos_alert_here(&alert), 1);
    EXPECT_EQ(z->activity_timer, 300);
    EXPECT_EQ(z->zomb.state, 1);
    EXPECT_EQ(z->targetpos.x, 0.0f);
    alert.alert_flag = 1;
    zombie_pos_alert_here(&alert);
    EXPECT_EQ(z->zomb.state, 2);
    EXPECT_EQ(z->targetpos.x, 100.0f);
}

// ---------------------------------------------------------------- rolls

// A zombie pushes forward only on the ticks of its state's cadence, and then by chance:
// raging on odd ticks 1 in 2, hunting on even ticks 1 in 4, restless every 4th 1 in 5, calm every 8th 1 in 6.
TEST_F(Zombies, WalkBurstsFollowTheStateCadence) {
    MapSelection on(1);
    struct Row { int state, period, phase; float chance; };
    const Row rows[] = {{3, 2, 1, 1 / 2.0f}, {2, 2, 0, 1 / 4.0f}, {1, 4, 0, 1 / 5.0f}, {0, 8, 0, 1 / 6.0f}};
    THING *z = zombie(200, 200);
    z->thingseed = 0;
    for (const Row &r : rows) {
        mrand_seed = 1;
        int on = 0, moved = 0, moved_off = 0;
        for (int i = 0; i < 32000; ++i) {
            const int c = i % 64;
            z->zomb.state = static_cast<int8_t>(r.state);
            z->stun = 0;
            z->targetpos = {400, 200};  // a place far off: no wandering, no calming down
            z->destpos = {216, 200};
            z->move_dir = {1, 0};
            game_ticks = c;
            zombie_ai(z);
            const bool m = (z->actioncmd & CMD_FLAG_MOVE) != 0;
            if (c % r.period == r.phase) {
                ++on;
                moved += m;
            } else {
                moved_off += m;
            }
        }
        EXPECT_EQ(moved_off, 0) << r.state;
        EXPECT_NEAR(moved / static_cast<float>(on), r.chance, 0.02f) << r.state;
    }
}

// A stun already as long as the new one is left alone: the zombie keeps its way to go.
TEST_F(Zombies, AStunNoLongerThanTheOneRunningLeavesTheWalkAlone) {
    MapSelection on(1);
    THING *z = zombie(200, 200, 2);
    z->thingseed = 1;
    int kept = 0;
    for (int i = 0; i < 400; ++i) {
        z->stun = 35;
        z->move_dir = {1, 0};
        z->targetpos = {300, 200};
        z->ai.persist = 1;  // ends now: a stun of 10 to 60
        game_ticks = 2 * (i % 32) + 2;
        zombie_ai(z);
        if (z->stun != 35) continue;
        ++kept;
        EXPECT_EQ(z->move_dir.x, 1.0f) << i;
    }
    EXPECT_GT(kept, 100);
}

// Every stand-still lasts 10 to 60 ticks (when persistence runs out, on arriving, now and then
// while idle, about 1 in 200 ticks), and a chase persists 10 to 30 whole seconds.
TEST_F(Zombies, StandStillsAndPersistenceSpanTheirRanges) {
    MapSelection on(1);
    struct Span {
        int lo = INT_MAX, hi = INT_MIN, n = 0;
        void add(int v) { lo = std::min(lo, v), hi = std::max(hi, v), ++n; }
    };
    Span persist, ended, arrived, idle;
    THING *z = zombie(200, 200, 2);
    z->thingseed = 0;
    for (int i = 0; i < 400; ++i) {
        z->ai.persist = 0;
        zombie_set_target(z, 300, 200);
        persist.add(z->ai.persist);
        EXPECT_EQ(z->ai.persist % 60, 0);
        z->stun = 0;
        z->ai.persist = 1;
        game_ticks = 1;
        zombie_ai(z);
        ended.add(z->stun);
        z->stun = 0;
        z->ai.persist = 0;
        z->targetid = 0;
        z->targetpos = {210, 200};
        game_ticks = 16;
        zombie_ai(z);
        arrived.add(z->stun);
    }
    z->zomb.state = 0;
    const int calls = 40000;
    for (int i = 0; i < calls; ++i) {
        z->stun = 0;
        z->targetpos = {0, 0};
        z->destpos = {216, 200};
        z->move_dir = {1, 0};
        game_ticks = 2 * (i % 32) + 1;  // off the calm cadence: it never goes
        zombie_ai(z);
        if (z->stun) idle.add(z->stun);
    }
    EXPECT_EQ(persist.lo, 600);
    EXPECT_EQ(persist.hi, 1800);
    for (const Span *s : {&ended, &arrived}) {
        EXPECT_EQ(s->lo, 10);
        EXPECT_EQ(s->hi, 60);
    }
    EXPECT_GE(idle.lo, 10);
    EXPECT_LE(idle.lo, 12);
    EXPECT_LE(idle.hi, 60);
    EXPECT_GE(idle.hi, 58);
    EXPECT_NEAR(idle.n / static_cast<float>(calls), 1 / 200.0f, 0.0015f);
}

// On finding its target a corpse, a zombie turns hunting or raging, either about as often.
TEST_F(Zombies, ACorpseLeavesItHuntingOrRaging) {
    MapSelection on(1);
    THING *h = human(200, 100, 5, -45);
    THING *z = zombie(100, 100);
    z->thingseed = 0;
    int seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        z->zomb.state = 0;
        z->stun = 0;
        z->targetid = h->id;
        z->targetpos = {300, 100};  // a place far off: no wandering, no calming down
        game_ticks = 64;
        zombie_ai(z);
        ASSERT_EQ(z->targetid, 0);
        ++seen[std::clamp<int>(z->zomb.state, 0, 3)];
    }
    EXPECT_EQ(seen[2] + seen[3], 200);
    EXPECT_GT(seen[2], 70);
    EXPECT_GT(seen[3], 70);
}

// A wandering zombie turns by up to 45 degrees while its way ahead is clear, any way once blocked.
TEST_F(Zombies, WanderingTurnsALittleUnlessBlocked) {
    MapSelection on(1);
    THING *z = zombie(200, 200);  // tile (12, 12); 16 px ahead is tile (13, 12) east, (12, 13) south
    z->thingseed = 0;
    struct Way { float x, y; int tx, ty; };
    for (const Way w : {Way{1, 0, 13, 12}, Way{0, 1, 12, 13}})
    for (const bool blocked : {false, true}) {
        SCOPED_TRACE(testing::Message() << w.x << " " << w.y << " " << blocked);
        map_set_tile(w.tx, w.ty, blocked ? TILE_BLOCK : TILE_FLOOR);
        float most = 0;
        int turns = 0;
        for (int i = 0; i < 400; ++i) {
            z->zomb.state = 0;
            z->stun = 0;
            z->targetpos = {0, 0};
            z->move_dir = {w.x, w.y};
            z->move_angle = calc_angle_to_point(w.x, w.y);
            z->destpos = {1, 1};
            game_ticks = 1;  // a calm zombie does not walk on it
            zombie_ai(z);
            if (z->destpos.x == 1) continue;
            const float dx = (z->destpos.x - 200) / 16, dy = (z->destpos.y - 200) / 16;
            ASSERT_NEAR(dx * dx + dy * dy, 1, 1e-3f);
            most = std::max(most, std::acos(std::clamp(dx * w.x + dy * w.y, -1.0f, 1.0f)) * 57.29578f);
            ++turns;
        }
        if (blocked) {
            EXPECT_GT(turns, 100);
            EXPECT_GT(most, 150);
        } else {
            EXPECT_EQ(turns, 400);
            EXPECT_LE(most, 45.01f);
            EXPECT_GT(most, 43);
        }
        map_set_tile(w.tx, w.ty, TILE_FLOOR);
    }
}

// A wandering turn is tried 16 px along the new heading: from half a pixel into its tile, a wall
// in the next column takes every turn within about 14 degrees of it, and none lands in it.
TEST_F(Zombies, AWanderingTurnIsTriedAWholeTileAhead) {
    MapSelection on(1);
    // Turns about east with a wall in column 7, and about south with one in row 7 (112..127).
    for (const bool east : {true, false}) {
        SCOPED_TRACE(east);
        for (int n = 0; n < 30; ++n) map_set_tile(east ? 7 : n, east ? n : 7, TILE_BLOCK);
        const THING_XYZ at = east ? THING_XYZ{96.5f, 104, 0} : THING_XYZ{104, 96.5f, 0};
        THING *z = zombie(at.x, at.y);
        z->thingseed = 0;
        int turns = 0;
        for (int i = 0; i < 400; ++i) {
            z->zomb.state = 0;
            z->stun = 0;
            z->pos = at;
            z->targetpos = {0, 0};
            z->move_dir = east ? THING_XY{0, 1} : THING_XY{-1, 0};  // its way on is clear
            z->move_angle = east ? 90 : 180;
            z->destpos = {1, 1};
            game_ticks = 1;
            zombie_ai(z);
            if (z->destpos.x == 1) continue;
            ++turns;
            ASSERT_LT(east ? z->destpos.x : z->destpos.y, 112.0f) << i;
        }
        EXPECT_GT(turns, 200);
        EXPECT_LT(turns, 330);  // about three in ten of the turns meet the wall
        for (int n = 0; n < 30; ++n) map_set_tile(east ? 7 : n, east ? n : 7, TILE_FLOOR);
        thing_free(z);
    }
    // Blocked ahead, its new way is tried a whole tile on as well: from half a pixel short of the
    // next tile's end, a turn east may end right at the wall.
    for (int ty = 0; ty < 30; ++ty) map_set_tile(7, ty, TILE_BLOCK);
    map_set_tile(5, 5, TILE_BLOCK);  // right above it
    THING *z = zombie(95.5f, 104);
    z->thingseed = 0;
    int at_wall = 0;
    for (int i = 0; i < 600; ++i) {
        z->zomb.state = 0;
        z->stun = 0;
        z->pos = {95.5f, 104, 0};
        z->targetpos = {0, 0};
        z->move_dir = {0, -1};
        z->move_angle = 0;
        z->destpos = {1, 1};
        game_ticks = 1;
        zombie_ai(z);
        if (z->destpos.x == 1) continue;
        ASSERT_LT(z->destpos.x, 112.0f) << i;
        at_wall += z->destpos.x > 111.1f;
    }
    EXPECT_GT(at_wall, 0);
    for (int ty = 0; ty < 30; ++ty) map_set_tile(7, ty, TILE_FLOOR);
    map_set_tile(5, 5, TILE_FLOOR);
}

// A hunter wandering without a place calms by one now and then, on every 16th tick 1 in 200;
// a restless zombie stays restless.
TEST_F(Zombies, WanderingHuntersCalmDownSlowly) {
    MapSelection on(1);
    THING *z = zombie(200, 200);
    z->thingseed = 0;
    for (const int state : {1, 2, 3}) {
        mrand_seed = 1;
        int drops = 0, drops_off = 0;
        const int calls = 20000;
        for (int i = 0; i < calls; ++i) {
            z->zomb.state = static_cast<int8_t>(state);
            z->stun = 0;
            z->targetpos = {0, 0};
            z->destpos = {216, 200};
            z->move_dir = {1, 0};
            const bool on16 = i % 2 == 0;
            game_ticks = on16 ? 16 : 8;
            zombie_ai(z);
            if (z->zomb.state == state) continue;
            EXPECT_EQ(z->zomb.state, state - 1);
            ++(on16 ? drops : drops_off);
        }
        EXPECT_EQ(drops_off, 0) << state;
        if (state == 1) {
            EXPECT_EQ(drops, 0);
        } else {
            EXPECT_NEAR(drops / (calls / 2.0f), 1 / 200.0f, 0.0025f) << state;
        }
    }
}

// Walking into another zombie shoves it by chance, 1 in trunc(20 x (3 / (state + 3))^2),
// twice as rare with no place to go, and never one angrier unless the place is a door. The
// shoved one takes over the place and next waypoint; with no place only 1 shove in 10 passes the waypoint.
TEST_F(Zombies, ShovesComeMoreOftenFromAngryZombiesWithAPlace) {
    MapSelection on(1);
    TILE *door = map_set_tile(30, 12, TILE_LINK_DOOR);
    door->roomid = 2;
    door->destx = 3;
    door->desty = 4;
    enum Place { NONE, SPOT, DOOR };
    struct Row { int state, other; Place place; float chance; int body = ZOMBIE_UPRIGHT; };
    const Row rows[] = {{3, 0, NONE, 1 / 10.0f}, {3, 0, SPOT, 1 / 5.0f}, {2, 2, SPOT, 1 / 7.0f},
                        {2, 3, SPOT, 0}, {2, 3, DOOR, 1 / 7.0f}, {3, 0, SPOT, 0, ZOMBIE_GETTING_UP}};
    THING *z = zombie(200, 200), *o = zombie(206, 200);
    z->thingseed = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.other << " " << r.place);
        mrand_seed = 1;
        int moves = 0, shoves = 0, passed = 0;
        for (int i = 0; moves < 2000 && i < 40000; ++i) {
            z->zomb.state = static_cast<int8_t>(r.state);
            z->anim.state = static_cast<uint8_t>(r.body);
            z->stun = 0;
            z->pos = {200, 200, 0};
            z->vel = {0, 0, 0};
            z->move_dir = {1, 0};
            z->destpos = {216, 200};
            z->targetid = 0;
            z->targetpos = r.place == NONE ? THING_XY{0, 0} : r.place == SPOT ? THING_XY{400, 200} : THING_XY{488, 200};
            z->overlap_id = o->id;
            o->zomb.state = static_cast<int8_t>(r.other);
            o->pos = {206, 200, 0};
            o->vel = {0, 0, 0};
            o->targetpos = {0, 0};
            o->destpos = {1, 1};
            game_ticks = 2 * i + (r.state == 3 ? 1 : 2);
            zombie_ai(z);
            if (!(z->actioncmd & CMD_FLAG_MOVE)) continue;
            ++moves;
            if (o->vel.x == 0) {
                EXPECT_EQ(z->vel.x, 0);
                continue;
            }
            ++shoves;
            EXPECT_FLOAT_EQ(o->vel.x, 0.5f);  // pushed half a pixel a tick, the shover back a quarter
            EXPECT_FLOAT_EQ(z->vel.x, -0.25f);
            if (r.place != NONE) {
                EXPECT_EQ(o->targetpos.x, z->targetpos.x);
                EXPECT_EQ(o->destpos.x, z->destpos.x);
            }
            passed += o->destpos.x == z->destpos.x && o->destpos.y == z->destpos.y;
        }
        ASSERT_EQ(moves, 2000);
        EXPECT_NEAR(shoves / 2000.0f, r.chance, 0.03f);
        if (r.place == NONE) {
            EXPECT_NEAR(passed / static_cast<float>(shoves), 0.1f, 0.06f);
        }
    }
}

// A zombie moans only on every 64th tick of its cadence, 1 in 60 of them.
TEST_F(Zombies, MoansComeOnTheSlowCadenceOnly) {
    MapSelection on(1);
    sounds_reset();
    zombies_quiet(0);
    THING *z = zombie(200, 200);
    z->thingseed = 0;
    mrand_seed = 1;
    int on64 = 0, off = 0;
    const int calls = 12000;
    for (int i = 0; i < calls; ++i) {
        const bool slow = i % 2 == 0;
        z->zomb.state = 0;
        z->stun = 0;
        z->targetpos = {400, 200};  // a place far off: no wandering, no idle stand
        z->destpos = {216, 200};
        game_ticks = slow ? 128 : 160;  // 160: a 32nd tick, not a 64th
        zov_ticks.fetch_add(5);  // past the gap between two moans
        zombie_ai(z);
        // One voice a tick: a second one is the dummy when the zombie moaned.
        (slow ? on64 : off) += zombie_sound(z) == sound_dummy();
    }
    EXPECT_EQ(off, 0);
    EXPECT_NEAR(on64 / (calls / 2.0f), 1 / 60.0f, 0.005f);
}

// Two lunges in three come with a voice.
TEST_F(Zombies, TwoLungesInThreeAreVoiced) {
    MapSelection on(1);
    sounds_reset();
    THING *item = thing_new(THING_ITEM);
    item->pos = {110, 100, 0};
    THING *z = zombie(100, 100, 2);
    mrand_seed = 1;
    const int claims = sound_claim_count(), n = 600;
    for (int i = 0; i < n; ++i) {
        z->anim.weapon_counter = 0;
        z->shudder = 0;
        zov_ticks.fetch_add(1);
        zombie_try_attack(z, item->id, 1);
        ASSERT_EQ(z->anim.weapon_counter, 60);
    }
    EXPECT_NEAR((sound_claim_count() - claims) / static_cast<float>(n), 2 / 3.0f, 0.05f);
}

// A lunge aims at its thing give or take 15 degrees, and the body turns to face it.
TEST_F(Zombies, ALungeAimsWithin15DegreesAndTurnsTheBody) {
    MapSelection on(1);
    struct Row { float dx, dy; int flip, turnframe; };  // -1: the jitter may go either way
    const Row rows[] = {{10, 0, 0, -1}, {-10, 0, 1, -1}, {0, -10, -1, 1}, {0, 10, -1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.dy);
        game_things_init();
        THING *item = thing_new(THING_ITEM);
        item->pos = {100 + r.dx, 100 + r.dy, 0};
        THING *z = zombie(100, 100, 2);
        const float want = calc_angle_to_point(r.dx, r.dy);
        mrand_seed = 1;
        float lo = 0, hi = 0;
        for (int i = 0; i < 300; ++i) {
            z->anim.weapon_counter = 0;
            z->shudder = 0;
            z->flip = static_cast<uint8_t>(r.flip == 0);
            z->turnframe = static_cast<uint8_t>(r.turnframe == 0);
            zombie_try_attack(z, item->id, 1);
            const float off = calc_angle_to(want, z->aim_angle);
            lo = std::min(lo, off);
            hi = std::max(hi, off);
            if (r.flip >= 0) {
                ASSERT_EQ(z->flip, r.flip);
            }
            if (r.turnframe >= 0) {
                ASSERT_EQ(z->turnframe, r.turnframe);
            }
        }
        EXPECT_GE(lo, -15.01f);
        EXPECT_LT(lo, -14);
        EXPECT_LE(hi, 15.01f);
        EXPECT_GT(hi, 14);
    }
}

// Two moans of any zombies come at least 5 engine ticks apart, unless the clock was set back;
// a reset forgets the last one.
TEST_F(Zombies, MoansComeAtLeast5TicksApart) {
    MapSelection on(1);
    sounds_reset();
    zombies_quiet(0);
    THING *z = zombie(200, 200);
    z->thingseed = 0;
    mrand_seed = 1;
    // Calls on the moan cadence at engine tick now until one moans; answers whether one did.
    auto moan_at = [&](int32_t now) {
        zov_ticks = now;
        for (int i = 0; i < 2000; ++i) {
            z->zomb.state = 0;
            z->stun = 0;
            z->targetpos = {400, 200};
            z->destpos = {216, 200};
            game_ticks = 128;
            const int claims = sound_claim_count();
            zombie_ai(z);
            if (sound_claim_count() != claims) return true;
        }
        return false;
    };
    zombies_reset();
    EXPECT_TRUE(moan_at(2));  // a fresh start at tick 2: nothing to wait for
    EXPECT_TRUE(moan_at(1000));
    EXPECT_FALSE(moan_at(1004));
    EXPECT_TRUE(moan_at(1005));
    EXPECT_TRUE(moan_at(900));  // set back
}

// A moan is the zombie's voice made slower and softer, its second pitch half to 1.25 times the
// first; one in five is a noisy one, its filter opened by up to 1000 more.
TEST_F(Zombies, OneMoanInFiveIsNoisy) {
    MapSelection on(1);
    sounds_reset();
    zombies_quiet(0);
    THING *z = zombie(200, 200);
    z->thingseed = 0;
    mrand_seed = 1;
    int moans = 0, noisy = 0;
    float plain_filt = 0, noisy_filt = 0, lo = 10, hi = 0, lo_a = 1000, hi_a = 0;
    for (int i = 0; i < 120000 && moans < 1200; ++i) {
        z->zomb.state = 0;
        z->stun = 0;
        z->targetpos = {400, 200};
        z->destpos = {216, 200};
        game_ticks = 128;
        zov_ticks.fetch_add(5);
        const int claims = sound_claim_count();
        zombie_ai(z);
        if (sound_claim_count() == claims) continue;
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        ASSERT_NE(fx, nullptr);
        ++moans;
        if (fx->k == 2) {
            ++noisy;
            noisy_filt = std::max(noisy_filt, fx->filt);
        } else {
            plain_filt = std::max(plain_filt, fx->filt);
        }
        lo = std::min(lo, fx->freq2 / fx->freq);
        hi = std::max(hi, fx->freq2 / fx->freq);
        lo_a = std::min(lo_a, fx->a);
        hi_a = std::max(hi_a, fx->a);
    }
    ASSERT_EQ(moans, 1200);
    EXPECT_NEAR(noisy / 1200.0f, 0.2f, 0.02f);
    EXPECT_LE(plain_filt, 500);
    EXPECT_GT(plain_filt, 480);
    EXPECT_LE(noisy_filt, 1500);
    EXPECT_GT(noisy_filt, 1000);
    EXPECT_GE(lo, 0.5f);
    EXPECT_LT(lo, 0.52f);
    EXPECT_LE(hi, 1.25f);
    EXPECT_GT(hi, 1.23f);
    EXPECT_GE(lo_a, 20);
    EXPECT_LT(lo_a, 22);
    EXPECT_LE(hi_a, 100);
    EXPECT_GT(hi_a, 98);
}

// A shove that passes on the place is voiced 1 in the number of zombies: the voice cut short,
// half the time an octave down with its second pitch 1 to 2 times the first.
TEST_F(Zombies, AShoveIsVoiced1InTheZombieCount) {
    MapSelection on(1);
    sounds_reset();
    zombies_quiet(0);
    THING *z = zombie(200, 200), *o = zombie(206, 200);
    ASSERT_EQ(game_zombie_count(), 2);
    z->thingseed = 0;
    const float base = (zombie_voice(z).e + 0.5f) * 1500;
    mrand_seed = 1;
    int shoves = 0, voiced = 0, low = 0;
    float most_d = 0, lo = 10, hi = 0;
    for (int i = 0; shoves < 1000 && i < 40000; ++i) {
        z->zomb.state = 3;
        z->anim.state = ZOMBIE_UPRIGHT;
        z->stun = 0;
        z->pos = {200, 200, 0};
        z->vel = {0, 0, 0};
        z->move_dir = {1, 0};
        z->destpos = {216, 200};
        z->targetid = 0;
        z->targetpos = {400, 200};
        z->overlap_id = o->id;
        o->zomb.state = 0;
        o->pos = {206, 200, 0};
        o->vel = {0, 0, 0};
        game_ticks = 2 * i + 1;  // raging cadence, never a moan tick
        zov_ticks.fetch_add(1);
        const int claims = sound_claim_count();
        zombie_ai(z);
        if (o->vel.x == 0) continue;
        ++shoves;
        if (sound_claim_count() == claims) continue;
        ++voiced;
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        most_d = std::max(most_d, fx->d);
        if (fx->freq == base) continue;
        EXPECT_FLOAT_EQ(fx->freq, base * 0.5f);
        ++low;
        lo = std::min(lo, fx->freq2 / fx->freq);
        hi = std::max(hi, fx->freq2 / fx->freq);
    }
    ASSERT_EQ(shoves, 1000);
    EXPECT_NEAR(voiced / 1000.0f, 0.5f, 0.05f);
    EXPECT_LE(most_d, 375);
    EXPECT_GT(most_d, 360);
    EXPECT_NEAR(low / static_cast<float>(voiced), 0.5f, 0.07f);
    EXPECT_GE(lo, 1);
    EXPECT_LT(lo, 1.03f);
    EXPECT_LE(hi, 2);
    EXPECT_GT(hi, 1.97f);
}

// On the street map a wanderer with a clear way heads, 1 turn in 20, for a point in the middle
// half of the map; elsewhere it only turns by up to 45 degrees.
TEST_F(Zombies, OnTheStreetOneWanderInTwentyHeadsMidMap) {
    ASSERT_TRUE(kit::floor_map(0, 40, 30));  // 640 by 480: the middle half is 160..480 by 120..360
    for (const int map : {0, 1}) {
        MapSelection on(map);
        game_things_init();
        THING *z = zombie(100, 240);
        z->thingseed = 0;
        mrand_seed = 1;
        int inward = 0;
        float steepest = 0;
        const int n = 4000;
        for (int i = 0; i < n; ++i) {
            z->zomb.state = 0;
            z->stun = 0;
            z->targetpos = {0, 0};
            z->move_dir = {-1, 0};
            z->move_angle = calc_angle_to_point(-1, 0);
            z->destpos = {1, 1};
            game_ticks = 1;  // a calm zombie does not walk on it
            zombie_ai(z);
            const float dx = z->destpos.x - 100, dy = z->destpos.y - 240;
            ASSERT_NEAR(dx * dx + dy * dy, 256, 0.1f);
            if (dx <= 0) continue;
            ++inward;
            steepest = std::max(steepest, std::fabs(dy) / dx);
        }
        if (map == 1) {
            EXPECT_EQ(inward, 0);
            continue;
        }
        EXPECT_NEAR(inward / static_cast<float>(n), 1 / 20.0f, 0.012f);
        EXPECT_LE(steepest, 2.001f);  // towards (160, 120) or (160, 360): 120 over 60
        EXPECT_GT(steepest, 1.6f);
    }
}

// A zombie with no place scans every 8th tick for a door up to 1 to 3 tiles around the point 24 px
// ahead; a closed door draws only a raging one, and a calm one scans not at all.
TEST_F(Zombies, TheDoorScanReachesThreeTilesAhead) {
    MapSelection on(1);
    struct Row { int tx, state, closed; bool drawn; };
    // From (100, 100) facing east the scan centres on 124: tile 10 (160..175) starts 36 px on.
    const Row rows[] = {{10, 1, 0, true}, {11, 1, 0, false}, {10, 2, 1, false}, {10, 3, 1, true}, {10, 0, 0, false}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.tx << " " << r.state << " " << r.closed);
        game_things_init();
        TILE *d = map_set_tile(r.tx, 6, TILE_LINK_DOOR);
        d->roomid = 2;
        d->destx = 3;
        d->desty = 4;
        d->state = static_cast<int8_t>(r.closed);
        mapgen_room(2)->thing_count = 0;
        THING *z = zombie(100, 100, r.state);
        z->thingseed = 0;
        mrand_seed = 1;
        bool drawn = false;
        for (int i = 1; i <= 3000 && !drawn; ++i) {
            z->zomb.state = static_cast<int8_t>(r.state);
            z->stun = 0;
            z->pos = {100, 100, 0};
            z->move_dir = {1, 0};
            z->targetpos = {0, 0};
            z->ai.persist = 0;
            game_ticks = 8 * i;
            zombie_ai(z);
            drawn = z->targetpos.x == r.tx * 16 + 8.0f && z->targetpos.y == 6 * 16 + 8.0f;
        }
        EXPECT_EQ(drawn, r.drawn);
        map_set_tile(r.tx, 6, TILE_FLOOR);
    }
}

// The scan reaches one to three tiles about its point: with doors under all that one tile can
// reach, and under part of the wider reaches, about three scans in five find one.
TEST_F(Zombies, TheDoorScanReachesFromOneTile) {
    MapSelection on(1);
    // Facing down-right from the far corner of tile (6, 6), the scan centres on (128.9, 128.9).
    for (int ty = 7; ty <= 9; ++ty)
        for (int tx = 7; tx <= 9; ++tx) {
            TILE *d = map_set_tile(tx, ty, TILE_LINK_DOOR);
            d->roomid = 2;
            d->destx = 3;
            d->desty = 4;
        }
    mapgen_room(2)->thing_count = 0;
    THING *z = zombie(111.9f, 111.9f, 1);
    z->thingseed = 0;
    mrand_seed = 1;
    int found = 0;
    const int n = 600;
    for (int i = 1; i <= n; ++i) {
        z->zomb.state = 1;
        z->stun = 0;
        z->pos = {111.9f, 111.9f, 0};
        z->move_dir = {0.7071f, 0.7071f};
        z->targetpos = {0, 0};
        z->targetid = 0;
        z->ai.persist = 0;
        game_ticks = 8 * i;
        zombie_ai(z);
        found += z->targetpos.x != 0 || z->targetpos.y != 0;
    }
    // All of one tile's reach, 48 of 64 px each way at two, 48 of 96 at three.
    EXPECT_NEAR(found / static_cast<float>(n), (1 + 0.5625f + 0.25f) / 3, 0.09f);
    for (int ty = 7; ty <= 9; ++ty)
        for (int tx = 7; tx <= 9; ++tx) map_set_tile(tx, ty, TILE_FLOOR);
}

// Boxed in with a place to go, a zombie widens its side-steps by 3 degrees a tick, at 177 or more
// to 180, and one at -4 or less starts again from 0; a way found sets it back to 60.
TEST_F(Zombies, ABlockedZombieWidensItsSideSteps) {
    MapSelection on(1);
    for (int ty = 5; ty <= 7; ++ty)
        for (int tx = 5; tx <= 7; ++tx)
            if (tx != 6 || ty != 6) map_set_tile(tx, ty, TILE_BLOCK);
    THING *z = zombie(104, 104, 2);
    z->thingseed = 1;
    struct Row { int before, after; };
    for (const Row &r : {Row{0, 3}, Row{176, 179}, Row{177, 180}, Row{180, 180}, Row{-3, 0}, Row{-4, 0}, Row{-50, 0}}) {
        z->ai.countup = r.before;
        z->stun = 0;
        z->pos = {104, 104, 0};
        z->move_dir = {1, 0};
        z->targetpos = {300, 104};
        z->ai.persist = 10000;
        z->destpos = {1, 1};
        game_ticks = 1;
        zombie_ai(z);
        EXPECT_EQ(z->ai.countup, r.after) << r.before;
        EXPECT_EQ(z->destpos.x, 1.0f) << r.before;
    }
    for (int ty = 5; ty <= 7; ++ty)
        for (int tx = 5; tx <= 7; ++tx) map_set_tile(tx, ty, TILE_FLOOR);
    z->ai.countup = 100;
    z->stun = 0;
    z->pos = {104, 104, 0};
    z->targetpos = {300, 104};
    game_ticks = 1;
    zombie_ai(z);
    EXPECT_EQ(z->ai.countup, 60);
    EXPECT_EQ(z->destpos.x, 300.0f);
}

// With the way ahead shut, a zombie side-steps by a random part of its side-step width.
TEST_F(Zombies, ASideStepTurnsUpToItsWidth) {
    MapSelection on(1);
    for (int ty = 4; ty <= 8; ++ty) map_set_tile(7, ty, TILE_BLOCK);
    THING *z = zombie(104, 104, 2);
    z->thingseed = 1;
    mrand_seed = 1;
    for (const int width : {60, 120, 180}) {
        int steps = 0;
        float most = 0, least = 180;
        for (int i = 0; i < 400; ++i) {
            z->ai.countup = width;
            z->stun = 0;
            z->pos = {104, 104, 0};
            z->move_dir = {1, 0};
            z->targetpos = {300, 104};
            z->ai.persist = 10000;
            z->destpos = {1, 1};
            z->tick_count = i;
            game_ticks = 1;
            zombie_ai(z);
            if (z->destpos.x == 1) continue;
            ++steps;
            const float a = std::fabs(calc_angle_to(calc_angle_to_point(1, 0),
                                                     calc_angle_to_point(z->destpos.x - 104, z->destpos.y - 104)));
            most = std::max(most, a);
            least = std::min(least, a);
        }
        EXPECT_GT(steps, 40) << width;
        EXPECT_GT(least, 45) << width;  // a narrower step still meets the wall
        EXPECT_LE(most, width + 0.01f);
        EXPECT_GT(most, width - 2.0f);
    }
}

// Walking, an upright zombie sways by up to 3 degrees times its share of full speed (0.1 px a
// tick) and its state over 3, keeping 0.95 of its lean; a calm one stands straight.
TEST_F(Zombies, AWalkingZombieSwaysByItsSpeedAndState) {
    MapSelection on(1);
    struct Row { int state; float vx, most; };
    const Row rows[] = {{3, 0.1f, 2.85f}, {3, 0.05f, 0.7125f}, {2, 0.1f, 1.9f}, {0, 0.1f, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.vx);
        THING *z = zombie(200, 100, r.state);
        z->thingseed = 90;  // on tick 0 the sway's sine is at its top
        mrand_seed = 1;
        float most = 0;
        for (int i = 0; i < 300; ++i) {
            z->zomb.state = static_cast<int8_t>(r.state);
            z->anim.state = ZOMBIE_UPRIGHT;
            z->stun = 0;
            z->angle = 0;
            z->tick_count = 0;
            z->pos = {200, 100, 0};
            z->vel = {r.vx, 0, 0};
            z->targetpos = {400, 100};
            z->ai.persist = 10000;
            zombie_update(z);
            ASSERT_GE(z->angle, 0);
            most = std::max(most, z->angle);
        }
        EXPECT_LE(most, r.most + 1e-4f);
        if (r.most == 0) {
            EXPECT_EQ(most, 0);
        } else {
            EXPECT_GT(most, r.most * 0.97f);
        }
        thing_free(z);
    }
}

// Held, a zombie hangs level, faces as its carrier does, drops its lunge and waits 120 ticks; let go,
// it tips on by 3 degrees a tick up to lying on its back.
TEST_F(Zombies, AHeldZombieDropsItsLungeAndALoosedOneTipsOver) {
    MapSelection on(1);
    THING *carrier = human(100, 100, 5, 3);
    carrier->flip = 1;
    THING *z = zombie(100, 100, 2);
    z->anim.state = ZOMBIE_CARRIED;
    z->carrierid = carrier->id;
    carrier->carryid = z->id;
    z->anim.extra = 1;
    z->anim.weapon_counter = 40;
    zombie_update(z);
    EXPECT_EQ(z->anim.state, ZOMBIE_CARRIED);
    EXPECT_EQ(z->angle, 90.0f);
    EXPECT_EQ(z->anim.extra, 0);
    EXPECT_EQ(z->anim.weapon_counter, 0);
    EXPECT_EQ(z->cooldown, 120);
    EXPECT_EQ(z->flip, 1);
    struct Row { float angle, after; };
    for (const Row &r : {Row{0, 90}, Row{100, 103}, Row{178, 180}}) {
        THING *loose = zombie(200, 100, 2);
        loose->anim.state = ZOMBIE_CARRIED;
        loose->angle = r.angle;
        loose->turnframe = 1;
        zombie_update(loose);
        EXPECT_EQ(loose->angle, r.after) << r.angle;
        EXPECT_EQ(loose->turnframe, 0);  // at rest it shows its front
        thing_free(loose);
    }
}

// Getting up, the zombie rests at the height its tilt gives (2 px lying flat): there or past it, it
// is held there and slowed; short of it, it is in the air and keeps its speed.
TEST_F(Zombies, GettingUpRestsAtItsTiltsHeight) {
    MapSelection on(1);
    struct Row { float z; bool rests; };
    for (const Row &r : {Row{0.5f, false}, Row{1, true}, Row{1.5f, true}}) {  // tilt 45: height 1
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_GETTING_UP;
        z->cooldown = 5;
        z->angle = 45;
        z->pos.z = r.z;
        z->vel = {1, 0, 0};
        z->gravity = 0;
        const float friction = z->friction;
        ASSERT_LT(friction, 1);
        zombie_update(z);
        EXPECT_EQ(z->anim.state, ZOMBIE_GETTING_UP);
        EXPECT_FLOAT_EQ(z->vel.x, r.rests ? friction : 1) << r.z;
        if (r.rests) {
            EXPECT_FLOAT_EQ(z->pos.z, 1) << r.z;
        }
        thing_free(z);
    }
}

// A lunge passes over an item that cannot take the blow: not to be hit, not colliding, unseen,
// invincible, lying low, on a layer or still shaking. A smash stuns the zombie 10 to 60 ticks,
// shakes it and tips it back 5 degrees.
TEST_F(Zombies, ALungeSmashesOnlyAnItemThatCanTakeIt) {
    MapSelection on(1);
    enum Flag { NONE, NO_HIT, NOCOLLIDE, UNSEEN, INVINCIBLE, LOW, LAYER, SHAKING };
    for (int f = NONE; f <= SHAKING; ++f) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        z->aim_angle = 0;
        z->anim.weapon_counter = 31;  // 30 on this tick
        z->thingseed = 1;
        const VEC2 at = calc_angle_xy(0, 12);
        THING *item = thing_new(THING_ITEM);
        item->subtypeid = ITEM_BASIC;
        item->pos = {100 + at.x, 100 + at.y, 0};
        item->rad.y = 4;
        item->hitpoints = 10;
        item->no_hit = f == NO_HIT;
        item->nocollide = f == NOCOLLIDE;
        item->unseen = f == UNSEEN;
        item->invincible_counter = f == INVINCIBLE ? 5 : 0;
        item->low_profile = f == LOW;
        item->layer = f == LAYER;
        item->shudder = f == SHAKING ? 3 : 0;
        zombie_rebuild_buckets();
        zombie_update(z);
        EXPECT_EQ(item->shudder == 10, f == NONE) << f;
        if (f == NONE) {
            EXPECT_GE(z->stun, 10);
            EXPECT_LE(z->stun, 60);
            EXPECT_EQ(z->shudder, -10);
            EXPECT_FLOAT_EQ(z->angle, -5);
        } else {
            EXPECT_EQ(z->stun, 0) << f;
        }
    }
}

// The smash stuns the zombie for 10 to 60 ticks, over the whole range.
TEST_F(Zombies, ASmashStunsFor10To60Ticks) {
    MapSelection on(1);
    int lo = INT_MAX, hi = INT_MIN, smashed = 0;
    for (int i = 0; i < 300; ++i) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        z->aim_angle = 0;
        z->anim.weapon_counter = 31;  // 30 on this tick
        z->thingseed = 1;
        const VEC2 at = calc_angle_xy(0, 12);
        THING *item = thing_new(THING_ITEM);
        item->subtypeid = ITEM_BASIC;
        item->pos = {100 + at.x, 100 + at.y, 0};
        item->rad.y = 4;
        item->hitpoints = 10;
        zombie_rebuild_buckets();
        zombie_update(z);
        if (item->shudder != 10) continue;
        ++smashed;
        lo = std::min(lo, static_cast<int>(z->stun));
        hi = std::max(hi, static_cast<int>(z->stun));
    }
    EXPECT_GT(smashed, 100);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 60);
}

// The bite at the end of a grab: a plain human bleeds nine flecks (two splats for 20 ticks, seven
// that fly for 15), any other kind sparks; one that cannot be hit loses nothing. An invincible one
// is not bitten: the zombie waits a third of a second less for each state it has.
TEST_F(Zombies, TheBiteTakesWhatTheHeldOneAllows) {
    MapSelection on(1);
    camera.x = camera.y = 100;
    struct Row { int subtype, no_hit, invincible, state; int lost, splats, flyers, cooldown; };
    const Row rows[] = {
        {0, 0, 0, 2, 1, 2, 7, 60}, {1, 0, 0, 2, 1, 0, 0, 60}, {0, 1, 0, 3, 0, 0, 0, 60},
        {0, 0, 100, 2, 0, 0, 0, 20}, {0, 0, 100, 3, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.subtype << " " << r.no_hit << " " << r.invincible << " " << r.state);
        game_things_init();
        particles_init();
        THING *h = human(108, 100, 5, 3);
        h->mass = 3;
        h->subtypeid = static_cast<uint8_t>(r.subtype);
        h->no_hit = static_cast<uint8_t>(r.no_hit);
        THING *z = zombie(100, 100, r.state);
        z->targetid = h->id;
        z->anim.extra = 1;
        z->anim.weapon_counter = 2;  // 1 on this tick: the bite
        z->thingseed = 1;
        hold_in_place(z, h);
        h->invincible_counter = static_cast<uint8_t>(r.invincible);
        ++game_ticks;
        zombie_update(z);
        EXPECT_EQ(3 - chara_get(5)->health, r.lost);
        int splats = 0, flyers = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!p->update || p->spriteid != particles_base_id + 22) continue;
            splats += p->ticks == 20;
            flyers += p->ticks == 15;
        }
        EXPECT_EQ(splats, r.splats);
        EXPECT_EQ(flyers, r.flyers);
        EXPECT_NEAR(z->cooldown, r.cooldown, r.cooldown == 20 ? 1 : 0);
    }
}

// Ticks a raging walker at (200, 200) up to 40 times, put back and set by `set` before each tick,
// until a tick moves it; false when none did.
template <class Set> bool tick_until_walking(THING *z, Set set) {
    for (int i = 0; i < 40; ++i) {
        z->pos = {200, 200, 0};
        z->vel = {0, 0, 0};
        z->angle = 0;
        z->ai.persist = 10000;
        set(z);
        game_ticks = 2 * i + 1;  // the raging cadence
        zombie_update(z);
        if (z->actioncmd & CMD_FLAG_MOVE) return true;
    }
    return false;
}

// A walking zombie pushes 0.1 px a tick along its way (the friction taken off after) and turns to
// face the way it walks.
TEST_F(Zombies, AWalkingZombiePushesAndFacesItsWay) {
    MapSelection on(1);
    struct Row { float dx, dy; int stun; int flip, turnframe; };
    const Row rows[] = {{1, 0, 0, 0, -1}, {-1, 0, 0, 1, -1}, {0, -1, 0, -1, 1}, {0, 1, 0, -1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.dy << " " << r.stun);
        game_things_init();
        THING *z = zombie(200, 200, 3);
        z->thingseed = 0;
        const bool pushed = tick_until_walking(z, [&](THING *w) {
            w->stun = static_cast<int16_t>(r.stun);
            w->flip = static_cast<uint8_t>(r.flip == 0);
            w->turnframe = static_cast<uint8_t>(r.turnframe == 0);
            w->move_dir = {r.dx, r.dy};
            w->move_angle = calc_angle_to_point(r.dx, r.dy);
            w->targetpos = {200 + 200 * r.dx, 200 + 200 * r.dy};
            w->destpos = {200 + 16 * r.dx, 200 + 16 * r.dy};
        });
        EXPECT_TRUE(pushed);
        if (!pushed) continue;
        EXPECT_NEAR(z->vel.x, 0.1f * r.dx * z->friction, 1e-4f);
        EXPECT_NEAR(z->vel.y, 0.1f * r.dy * z->friction, 1e-4f);
        if (r.flip >= 0) {
            EXPECT_EQ(z->flip, r.flip);
        }
        if (r.turnframe >= 0) {
            EXPECT_EQ(z->turnframe, r.turnframe);
        }
    }
}

// A zombie walking within a tenth of straight across keeps the frame it shows; only past that does
// it turn to its back (heading up) or its front (heading down).
TEST_F(Zombies, AWalkingZombieTurnsOnlyPastATenthAcross) {
    MapSelection on(1);
    // The heading is bent a quarter toward a target straight to the right: with x + 0.25 = sqrt(99)
    // and y = -1 it comes out at exactly (sqrt(0.99), -0.1).
    constexpr float kX = 9.69987392f;
    struct Row { float y; int before, after; };
    const Row rows[] = {{-1.0f, 0, 0}, {-1.01f, 0, 1}, {1.0f, 1, 1}, {1.01f, 1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.y);
        game_things_init();
        THING *z = zombie(200, 200, 3);
        z->thingseed = 0;
        const bool walked = tick_until_walking(z, [&](THING *w) {
            w->stun = 0;
            w->turnframe = static_cast<uint8_t>(r.before);
            w->move_dir = {kX, r.y};
            w->targetpos = {400, 200};
            w->destpos = {216, 200};
        });
        EXPECT_TRUE(walked);
        if (!walked) continue;
        ASSERT_NEAR(z->move_dir.y, r.y / std::sqrt(99.0f + r.y * r.y), 1e-6f);
        if (std::fabs(r.y) == 1.0f) {
            ASSERT_EQ(std::fabs(z->move_dir.y), 0.1f);  // the edge itself
        }
        EXPECT_EQ(z->turnframe, r.after);
    }
}

// Only the nearest piece within 12 px holds the door; a zombie, a projectile or a thing that does not
// collide holds nothing. The piece that holds shakes 15 either way and is pushed towards the bang.
TEST_F(ZombieDoor, TheNearestPieceHoldsAndIsShaken) {
    enum Kind { CHESTS, ZOMBIE, PROJECTILE, NOCOLLIDE };
    struct Row { Kind kind; int hits; };
    for (const Row &r : {Row{CHESTS, 6}, Row{ZOMBIE, 3}, Row{PROJECTILE, 3}, Row{NOCOLLIDE, 3}}) {
        SCOPED_TRACE(r.kind);
        game_things_init();
        door->hits = 0;
        door->state = 1;
        z = zombie(10 * 16, 5 * 16 + 8, 3);
        z->move_dir = {1, 0};
        THING *near = nullptr;
        {
            MapSelection far(2);
            if (r.kind == CHESTS) {
                THING *strong = thing_new(THING_ITEM);
                strong->pos = {3 * 16 + 8 + 4, 4 * 16 + 8, 0};
                strong->hitpoints = 100;
                strong->mass = 1;
                near = thing_new(THING_ITEM);
                near->pos = {3 * 16 + 8 - 2, 4 * 16 + 8, 0};
                near->hitpoints = 2;  // holds for 2 + 2 + 1
                near->mass = 1;
            } else {
                THING *t = r.kind == ZOMBIE ? zombie(3 * 16 + 8, 4 * 16 + 8) : thing_new(r.kind == PROJECTILE ? THING_PROJECTILE : THING_ITEM);
                t->pos = {3 * 16 + 8, 4 * 16 + 8, 0};
                t->hitpoints = 100;
                t->mass = 1;
                t->nocollide = r.kind == NOCOLLIDE;
            }
        }
        zombie_rebuild_buckets();
        EXPECT_LT(bang(), 2000);
        EXPECT_EQ(door->hits, r.hits);
        if (near) {
            EXPECT_EQ(std::abs(near->shudder), 15);
            // Pushed (1 - 1/2) x 0.25 a bang towards the probe at the door, 100 px or more to the east.
            const float v = std::hypot(near->vel.x, near->vel.y), k = v / 0.125f;
            EXPECT_GE(k, 1);
            EXPECT_NEAR(k, std::round(k), 1e-3f);
            EXPECT_GT(near->vel.x / v, 0.98f);
        }
    }
}

// A bang on the door in view rattles it for the 5 ticks of its shake; once the door is open the
// rattle stops at once.
TEST_F(ZombieDoor, ABangRattlesTheDoorUntilItIsOpen) {
    particles_init();
    camera.x = 168;
    camera.y = 88;
    for (int i = 0; i < 200 && door->door_shake == 0; ++i) {
        z->stun = 0;
        z->cooldown = 0;
        zombie_bang_door(z);
    }
    ASSERT_EQ(door->door_shake, 5);
    ASSERT_GT(door->shake_particle, 0);
    const int slot = door->shake_particle - 1;
    particles_update();
    EXPECT_EQ(door->door_shake, 4);
    particles_update();
    EXPECT_EQ(door->door_shake, 3);
    // Left alone the rattle keeps its link until its last tick.
    const int16_t link = door->shake_particle;
    const PARTICLE saved_particle = *particle_get(slot);
    particles_update();
    EXPECT_EQ(door->door_shake, 2);
    EXPECT_EQ(door->shake_particle, link);
    particles_update();
    EXPECT_EQ(door->door_shake, 1);
    EXPECT_EQ(door->shake_particle, 0);
    *particle_get(slot) = saved_particle;  // back to three left
    door->shake_particle = link;
    door->door_shake = 3;
    door->state = 0;  // opened
    particles_update();
    EXPECT_EQ(door->door_shake, 0);
    EXPECT_EQ(door->shake_particle, 0);
    particles_update();
    EXPECT_FALSE(particle_is_active(particle_get(slot)));
}

// Before its grab point a lunge in reach holds nothing: the human is not marked grabbed.
TEST_F(Zombies, ALungeBeforeItsGrabPointHoldsNothing) {
    MapSelection on(1);
    THING *h = human(108, 100, 5, 3);
    h->mass = 3;
    THING *z = zombie(100, 100, 2);
    z->targetid = h->id;
    z->anim.weapon_counter = 45;
    z->thingseed = 1;  // off the scan ticks
    for (int tick = 0; tick < 10; ++tick) {
        hold_in_place(z, h);
        ++game_ticks;
        zombie_update(z);
        ASSERT_EQ(z->anim.extra, 0) << tick;
        ASSERT_EQ(h->anim.extra, 0) << tick;
    }
    EXPECT_EQ(z->anim.weapon_counter, 35);
}

// Half the lunge voices bend their second pitch by 0.75 to 1.5: it then reaches from 0.09375 to
// 2.25 times the first, and past 1.5 in about one voice in 16.
TEST_F(Zombies, HalfTheLungeVoicesBendTheirSecondPitch) {
    MapSelection on(1);
    sounds_reset();
    zombies_quiet(0);
    THING *item = thing_new(THING_ITEM);
    item->pos = {110, 100, 0};
    THING *z = zombie(100, 100, 2);
    mrand_seed = 1;
    int voiced = 0, high = 0;
    float lo = 10, hi = 0;
    for (int i = 0; i < 6000; ++i) {
        z->anim.weapon_counter = 0;
        z->shudder = 0;
        zov_ticks.fetch_add(1);
        const int claims = sound_claim_count();
        zombie_try_attack(z, item->id, 1);
        if (sound_claim_count() == claims) continue;
        ++voiced;
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        const float k = fx->freq2 / fx->freq;
        lo = std::min(lo, k);
        hi = std::max(hi, k);
        high += k > 1.5f;
    }
    ASSERT_GT(voiced, 3600);
    // 1/3 of voices start at 1 to 1.5; half of those are bent, and 2 - 4 ln 1.5 of those pass 1.5.
    EXPECT_NEAR(high / static_cast<float>(voiced), 0.5f / 3 * 0.3781f, 0.012f);
    EXPECT_LE(hi, 2.25f);
    EXPECT_GT(hi, 2.1f);
    EXPECT_GE(lo, 0.09375f);
    EXPECT_LT(lo, 0.1f);
}

// An item lying within 4 px of the point 16 px ahead blocks a wanderer's way, so it may turn any way;
// one on a layer does not. Heading for a door, the door ahead is open ground.
TEST_F(Zombies, AnItemAheadBlocksAWanderer) {
    MapSelection on(1);
    struct Row { float ox; int layer; bool blocked; };
    for (const Row &r : {Row{0, 0, true}, Row{9.5f, 0, true}, Row{10.5f, 0, false}, Row{0, 1, false}}) {
        game_things_init();
        THING *item = thing_new(THING_ITEM);
        item->pos = {216 + r.ox, 200, 0};
        item->rad = {6, 6, 6};
        item->layer = static_cast<uint8_t>(r.layer);
        map_coord_tile(216, 200)->occupant = item->id;
        THING *z = zombie(200, 200);
        z->thingseed = 0;
        mrand_seed = 1;
        float most = 0;
        for (int i = 0; i < 200; ++i) {
            z->zomb.state = 0;
            z->stun = 0;
            z->targetpos = {0, 0};
            z->move_dir = {1, 0};
            z->move_angle = calc_angle_to_point(1, 0);
            z->destpos = {1, 1};
            game_ticks = 1;
            zombie_ai(z);
            if (z->destpos.x == 1) continue;
            most = std::max(most, std::fabs(calc_angle_to(calc_angle_to_point(1, 0),
                                                           calc_angle_to_point(z->destpos.x - 200, z->destpos.y - 200))));
        }
        EXPECT_EQ(most > 46, r.blocked) << r.ox << " " << r.layer << " " << most;
        map_coord_tile(216, 200)->occupant = 0;
    }
}

// With nowhere to go, a zombie picks a point up to 16 px off on a coin toss, else up to 48.
TEST_F(Zombies, WithNowhereToGoItPicksANearPoint) {
    MapSelection on(1);
    THING *z = zombie(200, 200, 3);
    z->thingseed = 0;
    mrand_seed = 1;
    // Blocked all around, the wander keeps no point of its own.
    for (int ty = 11; ty <= 13; ++ty)
        for (int tx = 11; tx <= 13; ++tx)
            if (tx != 12 || ty != 12) map_set_tile(tx, ty, TILE_BLOCK);
    int near = 0, picks = 0;
    float most = 0;
    for (int i = 0; i < 400; ++i) {
        z->stun = 0;
        z->pos = {200, 200, 0};
        z->targetpos = {0, 0};
        z->move_dir = {1, 0};
        z->destpos = {0, 0};
        game_ticks = 2 * i + 1;
        zombie_ai(z);
        if (z->destpos.x == 0 && z->destpos.y == 0) continue;
        ++picks;
        const float d = std::max(std::fabs(z->destpos.x - 200), std::fabs(z->destpos.y - 200));
        most = std::max(most, d);
        near += d <= 16;
    }
    for (int ty = 11; ty <= 13; ++ty)
        for (int tx = 11; tx <= 13; ++tx) map_set_tile(tx, ty, TILE_FLOOR);
    ASSERT_GT(picks, 300);
    EXPECT_LE(most, 48);
    EXPECT_GT(most, 44);
    EXPECT_NEAR(near / static_cast<float>(picks), 0.5f + 0.5f / 9, 0.07f);  // a far pick is near a ninth of the time
}

// Walking, a zombie bends its heading a quarter of the way towards its next point and faces it; a
// heading the bend cancels exactly is kept as it was.
TEST_F(Zombies, AWalkerBendsAQuarterTowardsItsPoint) {
    MapSelection on(1);
    const float l = std::sqrt(1 + 0.0625f);
    struct Row { VEC2 from, to; THING_XY dest = {300, 200}; };
    for (const Row &r : {Row{{0, -1}, {0.25f / l, -1 / l}}, Row{{-0.25f, 0}, {-0.25f, 0}},
                         Row{{0, -1}, {0, -1}, {200, 100}}}) {
        SCOPED_TRACE(testing::Message() << r.from.x << " " << r.from.y);
        game_things_init();
        THING *z = zombie(200, 200, 3);
        z->thingseed = 0;
        bool walked = false;
        for (int i = 0; i < 40 && !walked; ++i) {
            z->stun = 0;
            z->pos = {200, 200, 0};
            z->move_dir = {r.from.x, r.from.y};
            z->move_angle = 123;
            z->targetpos = r.dest;
            z->ai.persist = 10000;
            z->destpos = r.dest;
            game_ticks = 2 * i + 1;
            zombie_ai(z);
            walked = (z->actioncmd & CMD_FLAG_MOVE) != 0;
        }
        ASSERT_TRUE(walked);
        EXPECT_NEAR(z->move_dir.x, r.to.x, 1e-4f);
        EXPECT_NEAR(z->move_dir.y, r.to.y, 1e-4f);
        EXPECT_NEAR(z->move_angle, calc_angle_to_point(r.to.x, r.to.y), 1e-3f);
    }
}

// A full-strength alert on the zombie's own spot reaches it whatever the roll, the top one too.
TEST_F(Zombies, AFullAlertOnTheSpotReachesEvenOnTheTopRoll) {
    MapSelection on(1);
    uint32_t seed = 1;
    for (; seed < (1u << 24); ++seed) {
        mrand_seed = seed;
        if (mrand() == 65535) break;  // from this seed the next frnd(0, 1) is exactly 1
    }
    THING *z = zombie(100, 100, 0);
    ROOM alert{};
    alert.alert_x = 100;
    alert.alert_y = 100;
    alert.alert_strength = 1;
    alert.alert_flag = 1;
    mrand_seed = seed;
    func_alert_zombie(z, &alert);
    EXPECT_EQ(z->zomb.state, 1);
    EXPECT_EQ(z->targetpos.x, 100.0f);
}

// An alert of level 2 lifts a zombie that hears it by two states and sends it to the place.
TEST_F(Zombies, AnAlertOfLevel2LiftsByTwo) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 0);
    ROOM alert{};
    alert.alert_x = 100;
    alert.alert_y = 100;
    alert.alert_strength = 1;
    alert.alert_flag = 2;
    func_alert_zombie(z, &alert);
    EXPECT_EQ(z->zomb.state, 2);
    EXPECT_EQ(z->targetpos.x, 100.0f);
}

// A hit sprays 1.5 blood flecks a point of damage, at most 8; standing, the zombie tips back 15
// degrees a point taken and one more, at most 45; a hit that heals leaves it upright.
TEST_F(Zombies, AHitSpraysAndTipsByTheDamage) {
    MapSelection on(1);
    camera.x = camera.y = 100;
    struct Row { int hp, damage; bool fallen; int hp_after; float angle; int flecks; };
    const Row rows[] = {
        {5, 1, false, 4, -30, 1}, {5, 0, false, 5, -15, 0}, {5, 6, false, 0, -45, 8},
        {-2, -1, false, -1, 0, 0}, {5, 2, true, 0, 7, 3},  // lying: twice and one more, no tip
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.hp << " " << r.damage << " " << r.fallen);
        game_things_init();
        particles_init();
        THING *z = zombie(100, 100);
        z->hitpoints = r.hp;
        z->angle = 7;
        z->anim.state = static_cast<int8_t>(r.fallen ? ZOMBIE_FALLEN : ZOMBIE_UPRIGHT);
        ASSERT_EQ(zombie_hit(z, r.damage), 1);
        EXPECT_EQ(z->hitpoints, r.hp_after);
        EXPECT_EQ(z->angle, r.angle);
        int flecks = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            flecks += p->update && p->spriteid == particles_base_id + 1;
        }
        EXPECT_EQ(flecks, r.flecks);
    }
}

// Shoved harder than a roll of 0.5 to 4 (squared speed), a zombie falls: never at 0.49, half the
// time at 2.25, always at 4.1.
TEST_F(Zombies, AShoveFellsByTheSquaredSpeed) {
    MapSelection on(1);
    mrand_seed = 1;
    struct Row { float v2, chance; };
    for (const Row &r : {Row{0.49f, 0}, Row{2.25f, 0.5f}, Row{4.1f, 1}}) {
        int fell = 0;
        for (int i = 0; i < 400; ++i) {
            zombie_count = 0;  // the thing update recounts them; freeing does not
            THING *z = zombie(200, 100);
            z->vel.x = std::sqrt(r.v2);
            zombie_update(z);
            fell += z->anim.state == ZOMBIE_FALLEN;
            if (z->anim.state == ZOMBIE_FALLEN) {
                EXPECT_LE(z->vel.x, std::sqrt(r.v2) * 0.25f + 1e-4f);  // the fall takes three quarters off
            }
            thing_free(z);
        }
        if (r.chance == 0 || r.chance == 1) {
            EXPECT_EQ(fell, r.chance * 400) << r.v2;
        } else {
            EXPECT_NEAR(fell / 400.0f, r.chance, 0.07f) << r.v2;
        }
    }
}

// A hurt zombie bleeds on every 16th tick of its age, 1 in its hitpoints and 3; an unhurt one does not.
TEST_F(Zombies, AHurtZombieBleedsNowAndThen) {
    MapSelection on(1);
    camera.x = 200;  // in view: effects far from the camera are culled
    camera.y = 100;
    struct Row { int hp; float chance; };
    for (const Row &r : {Row{4, 1 / 7.0f}, Row{1, 1 / 4.0f}, Row{5, 0}}) {
        THING *z = zombie(200, 100);
        z->thingseed = 1;
        mrand_seed = 1;
        int on = 0, off = 0;
        const int n = 2000;
        for (int i = 0; i < 2 * n; ++i) {
            particles_init();
            z->hitpoints = r.hp;
            z->stun = 0;
            z->pos = {200, 100, 0};
            z->vel = {0, 0, 0};
            z->targetpos = {400, 100};
            z->ai.persist = 10000;
            z->tick_count = i % 2 == 0 ? 16 * i : 16 * i + 8;
            zombie_update(z);
            int drops = 0;
            for (int k = 0; k < PARTICLE_MAX; ++k) {
                const PARTICLE *p = particle_get(k);
                drops += p->update && p->spriteid == particles_base_id + 1 && p->info == 1;
            }
            (i % 2 == 0 ? on : off) += drops;
        }
        EXPECT_EQ(off, 0) << r.hp;
        EXPECT_NEAR(on / static_cast<float>(n), r.chance, 0.03f) << r.hp;
        thing_free(z);
    }
}

// Lying, the zombie turns over to its side as it falls: 90 degrees times the part of the fall done,
// the way its toss says and mirrored when flipped.
TEST_F(Zombies, AFallenZombieTurnsOverAsItFalls) {
    MapSelection on(1);
    struct Row { int extra, flip, counter; float angle; };
    const Row rows[] = {{1, 0, 16, -45}, {1, 1, 16, 45}, {-1, 0, 16, 45}, {1, 0, 1, -90}, {1, 0, 28, -9}};
    for (const Row &r : rows) {
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_FALLEN;
        z->anim.extra = static_cast<int8_t>(r.extra);
        z->anim.counter = static_cast<int16_t>(r.counter);  // one less on this tick
        z->flip = static_cast<uint8_t>(r.flip);
        z->cooldown = 100;
        zombie_update(z);
        EXPECT_NEAR(z->angle, r.angle, 1e-3f) << r.extra << " " << r.flip << " " << r.counter;
        thing_free(z);
    }
}

// A lying zombie coming down to the ground (2) bounces up at half its speed and slides at half its
// friction; on stairs going down it bounces at 0.9, keeps sliding down at 0.5 or more and slides on.
TEST_F(Zombies, ALyingZombieLandsAndOnStairsSlidesOn) {
    MapSelection on(1);
    struct Row { int tile; float vy; float vz, vy_after, k; };
    const Row rows[] = {{TILE_FLOOR, 0.2f, -0.5f, 0.2f, 0.5f}, {TILE_STAIRS, 0.2f, -0.9f, 0.5f, 0.99f}, {TILE_STAIRS, -0.2f, -0.5f, -0.2f, 0.5f}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.tile << " " << r.vy);
        map_set_tile(12, 6, r.tile);
        THING *z = zombie(200, 100);
        z->anim.state = ZOMBIE_FALLEN;
        z->anim.counter = 10;
        z->cooldown = 100;
        z->pos.z = 2.5f;
        z->vel = {0.2f, r.vy, 1};
        z->gravity = 0;
        const float fr = z->friction;
        zombie_update(z);
        EXPECT_NEAR(z->vel.z, r.vz, 1e-4f);
        EXPECT_NEAR(z->vel.x, 0.2f * fr * r.k, 1e-4f);
        EXPECT_NEAR(z->vel.y, r.vy_after * fr * r.k, 1e-4f);
        thing_free(z);
        map_set_tile(12, 6, TILE_FLOOR);
    }
}

// A new zombie is calm or restless (the offset on top) and fades in when made away from the map on screen.
TEST_F(Zombies, ANewZombieIsCalmOrRestlessAndFadesInOffScreen) {
    for (const int offset : {0, 1}) {
        game.mission.zombie_aggro = offset;
        MapSelection on(1);
        int seen[4] = {};
        for (int i = 0; i < 40; ++i) {
            THING *z = zombie_new(100, 100);
            ++seen[std::clamp<int>(z->zomb.state, 0, 3)];
            EXPECT_EQ(z->fade, 0);
            thing_free(z);
        }
        EXPECT_GT(seen[offset], 5) << offset;
        EXPECT_GT(seen[offset + 1], 5) << offset;
        EXPECT_EQ(seen[offset] + seen[offset + 1], 40) << offset;
    }
    game.mission.zombie_aggro = 0;
    const int mode = game.mode;
    game.mode = GAME_MODE_MISSION;
    MapSelection off(2);
    THING *z = zombie_new(100, 100);
    game.mode = mode;
    EXPECT_EQ(z->fade, 30);
    EXPECT_FLOAT_EQ(z->destpos.x, 100 + z->move_dir.x);
}

// The bang reaches the door 8 px ahead; it stuns the zombie 15 ticks and up to a second more for
// each state short of 6 over 2: 15 to 75 raging, 15 to 115 restless.
TEST_F(ZombieDoor, ABangReaches8PxAndStunsByTheState) {
    struct Reach { float x; bool bangs; };
    for (const Reach &r : {Reach{151, false}, Reach{152, true}}) {
        door->hits = 0;
        z->pos = {r.x, 88, 0};
        int banged = 0;
        for (int i = 0; i < 40; ++i) {
            z->stun = 0;
            z->cooldown = 0;
            z->move_dir = {1, 0};
            zombie_bang_door(z);
            banged += z->stun != 0;
            door->hits = 0;
        }
        EXPECT_EQ(banged > 0, r.bangs) << r.x;
    }
    struct Row { int state, most; };
    for (const Row &r : {Row{3, 75}, Row{1, 115}}) {
        z->zomb.state = static_cast<int8_t>(r.state);
        z->pos = {160, 88, 0};
        mrand_seed = 1;
        int least = 1000, most = 0, n = 0;
        for (int i = 0; i < 3000 && n < 200; ++i) {
            door->hits = 0;
            door->state = 1;
            z->stun = 0;
            z->cooldown = 0;
            z->move_dir = {1, 0};
            zombie_bang_door(z);
            if (z->cooldown != 0) continue;  // the roll failed
            ++n;
            least = std::min<int>(least, z->stun);
            most = std::max<int>(most, z->stun);
        }
        EXPECT_EQ(n, 200) << r.state;
        EXPECT_GE(least, 15) << r.state;
        EXPECT_LE(least, 17) << r.state;
        EXPECT_LE(most, r.most) << r.state;
        EXPECT_GE(most, r.most - 3) << r.state;
    }
}

// After attacking an item in the way a zombie lets the next bumps pass, one a bump, until its wait
// is used up; an attack keeps it active.
TEST_F(Zombies, AfterAnItemAttackTheNextBumpsWait) {
    MapSelection on(1);
    THING *item = thing_new(THING_ITEM);
    item->pos = {104, 100, 0};
    THING *z = zombie(100, 100, 3);
    z->targetpos = {300, 300};
    z->activity_timer = 0;
    zombie_ai_item_bump(z, item);
    ASSERT_EQ(z->anim.weapon_counter, 60);
    EXPECT_EQ(z->activity_timer, 300);
    const int wait = z->ai.counter;
    ASSERT_GT(wait, 0);
    for (int i = 0; i < wait; ++i) {
        z->anim.weapon_counter = 0;
        z->shudder = 0;
        zombie_ai_item_bump(z, item);
        ASSERT_EQ(z->anim.weapon_counter, 0) << i;
    }
    EXPECT_EQ(z->ai.counter, 0);
    zombie_ai_item_bump(z, item);
    EXPECT_EQ(z->anim.weapon_counter, 60);
}

// With no target, a scan tick takes the nearest human and heads for it; off the scan ticks nobody is
// taken. While a lunge runs the zombie heads the way it aims, at the speed it had.
TEST_F(Zombies, AScanPicksUpTheNearestHuman) {
    MapSelection on(1);
    for (const int seed : {0, 1}) {
        game_things_init();
        THING *h = human(160, 100, 5, 3);
        THING *z = zombie(100, 100, 2);
        zombie_rebuild_buckets();
        z->thingseed = seed;
        game_ticks = 64;
        z->ai.persist = 10000;
        z->nearest_enemy_dist2 = 1000000000;
        zombie_ai(z);
        EXPECT_EQ(z->targetid, seed ? 0 : h->id) << seed;
        EXPECT_EQ(z->targetpos.x, seed ? 0.0f : 160.0f) << seed;
    }
    game_things_init();
    THING *z = zombie(100, 100, 2);
    z->thingseed = 0;
    z->anim.weapon_counter = 20;
    z->aim_angle = calc_angle_to_point(1, 0);
    z->move_dir = {0, -0.5f};
    z->targetpos = {400, 100};
    z->destpos = {100, 80};
    z->ai.persist = 10000;
    game_ticks = 1;  // off a hunter's walking ticks
    zombie_ai(z);
    EXPECT_NEAR(z->move_dir.x, 0.5f, 1e-4f);
    EXPECT_NEAR(z->move_dir.y, 0, 1e-4f);
    EXPECT_EQ(z->move_angle, z->aim_angle);
}

// ---------------------------------------------------------------- stored in tiles

TEST_F(Zombies, TileKindsForStoringRebuildingAndPlacing) {
    MapSelection on(1);
    camera.x = camera.y = 5000;  // far from every tile: out of view
    struct Row { int kind; bool store, rebuild, place; };
    const Row rows[] = {
        {TILE_NONE, false, false, false},      {TILE_FLOOR, true, true, true},
        {TILE_STREET, true, true, true},       {TILE_SIDEWALK, true, true, true},
        {TILE_LOT, true, true, true},          {TILE_DEEP_WATER, true, true, true},
        {TILE_DOOR, false, true, false},       {TILE_UNDEFINED, false, true, false},
        {TILE_STAIRS, false, true, true},      {TILE_WALLTOP, false, false, false},
        {TILE_BLOCK, false, false, false},     {TILE_BLOCK_FLOOR, false, false, false},
        {TILE_WRECKAGE, false, false, false},  {TILE_SHELF, false, false, false},
        {TILE_SHOP_SIGN, false, false, false}, {TILE_LINK, false, false, false},
        {TILE_LINK_DOOR, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kind);
        map_set_tile(3, 3, r.kind)->id = static_cast<int8_t>(r.kind);
        THING *z = zombie(56, 56, 1);
        z->activity_timer = 0;
        EXPECT_EQ(zombie_try_pickle(z), r.store ? 1 : 0);
        if (z->id) thing_free(z);
        TILE *t = map_tile(3, 3);
        t->pickle = TILE_PICKLE{0x020103, 4, 2, {0, 0}};
        EXPECT_EQ(zombie_tile_try_unpickle(3, 3, 300), r.rebuild ? 1 : 0);
        game_things_init();
        zombie_count = 0;
        tile_clear_pickle(t);
        t->destx = t->desty = 0;
        EXPECT_EQ(zombie_picklespawn_at_tilepos(3, 3), r.place ? 1 : 0);
        if (r.place) {
            EXPECT_EQ(t->pickle.hitpoints, 5);
            EXPECT_LE(t->pickle.state, 2);
        }
        tile_clear_pickle(t);
    }
    EXPECT_EQ(zombie_picklespawn_at_tilepos(-1, 3), 0);
    EXPECT_EQ(zombie_tile_try_unpickle(3, 99, 300), 0);
    // A floor whose kind answers solid takes no placed zombie; a tile holding one takes no second.
    map_set_tile(3, 3, TILE_FLOOR);
    const TILEDEF floor = tile_info_[TILE_FLOOR];
    tile_info_[TILE_FLOOR].collision_mask = 7;
    EXPECT_EQ(zombie_picklespawn_at_tilepos(3, 3), 0);
    tile_info_[TILE_FLOOR] = floor;
    EXPECT_EQ(zombie_picklespawn_at_tilepos(3, 3), 1);
    EXPECT_EQ(zombie_picklespawn_at_tilepos(3, 3), 0);
    tile_clear_pickle(map_tile(3, 3));
}

TEST_F(Zombies, ARoundTripKeepsLookHitpointsStateAndTargetTile) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    THING *z = zombie(56, 56, 2);
    z->zombietype = 0x030205;
    z->hitpoints = 3;
    z->targetpos = {100, 50};
    z->activity_timer = 0;
    ASSERT_EQ(zombie_try_pickle(z), 1);
    EXPECT_EQ(z->id, 0);
    TILE *t = map_tile(3, 3);
    EXPECT_EQ(t->destx, 6);
    EXPECT_EQ(t->desty, 3);
    game.mission.zombie_aggro = 1;  // a later offset does not touch a stored zombie
    ASSERT_EQ(zombie_tile_try_unpickle(3, 3, 5), 1);
    THING *b = last_thing;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->zombietype, 0x030205);
    EXPECT_EQ(b->hitpoints, 3);
    EXPECT_EQ(b->zomb.state, 2);
    EXPECT_EQ(b->targetpos.x, 6 * 16 + 8.0f);
    EXPECT_EQ(b->targetpos.y, 3 * 16 + 8.0f);
    EXPECT_NEAR(b->pos.x, 56, 4);
    EXPECT_NEAR(b->pos.y, 56, 4);
    EXPECT_EQ(b->activity_timer, 300);  // the target refreshes it
    EXPECT_EQ(b->fade, 15);             // an activity of 9 or less fades in
    EXPECT_GE(b->stun, 15);
    EXPECT_FALSE(tile_is_pickled(t));
}

TEST_F(Zombies, StoringKeepsTheDyingAndSaturatesHitpoints) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    THING *dying = zombie(56, 56);
    dying->hitpoints = 0;
    dying->activity_timer = 0;
    EXPECT_EQ(zombie_try_pickle(dying), 0);
    THING *last = zombie(56, 56);
    last->hitpoints = 1;  // a last hitpoint is still alive
    last->activity_timer = 0;
    last->targetpos = {5000, 5};  // past 255 tiles: kept at 255
    ASSERT_EQ(zombie_try_pickle(last), 1);
    EXPECT_EQ(map_tile(3, 3)->pickle.hitpoints, 1);
    EXPECT_EQ(map_tile(3, 3)->destx, 255);
    tile_clear_pickle(map_tile(3, 3));
    THING *tough = zombie(56, 56);
    tough->hitpoints = 300;
    tough->activity_timer = 0;
    ASSERT_EQ(zombie_try_pickle(tough), 1);
    EXPECT_EQ(map_tile(3, 3)->pickle.hitpoints, 255);
    // An uncrowded room keeps the stored one.
    THING *next = zombie(56, 56);
    next->activity_timer = 0;
    EXPECT_EQ(zombie_try_pickle(next), 0);
    // In view, nothing is stored.
    camera.x = camera.y = 56;
    next->pos = {70, 60, 0};  // within the 16 px margin of a zero-sized view
    EXPECT_EQ(zombie_try_pickle(next), 0);
    // Exactly 16 px past a zero-sized view is out of it.
    const int saved_w = scaled_w, saved_h = scaled_h;
    scaled_w = scaled_h = 0;
    THING *edge = zombie(56 + 16 + 32, 56);
    edge->activity_timer = 0;
    camera.x = 56 + 32;
    camera.y = 56;
    EXPECT_EQ(zombie_try_pickle(edge), 1);
    scaled_w = saved_w;
    scaled_h = saved_h;
    // Any activity left keeps a zombie out.
    camera.x = camera.y = 5000;
    THING *busy = zombie(120, 120);
    busy->activity_timer = 1;
    EXPECT_EQ(zombie_try_pickle(busy), 0);
    // Out of view again: a room exactly at its maximum still keeps the stored one; one more overwrites it.
    camera.x = camera.y = 5000;
    next->pos = {56, 56, 0};  // over the stored one
    ASSERT_NE(mapgen_room(1), nullptr);
    const int max = zombie_max_for_room(1);
    mapgen_room(1)->thing_count = max;
    EXPECT_EQ(zombie_try_pickle(next), 0);
    mapgen_room(1)->thing_count = max + 1;
    EXPECT_EQ(zombie_try_pickle(next), 1);
    mapgen_room(1)->thing_count = 0;
}

// A stored target on the map's top row or left column is a target still; the fade-in is for
// an activity of 9 or less.
TEST_F(Zombies, RebuildingKeepsAnEdgeTargetAndFadesOnlyTheIdle) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    struct Row { float tx, ty; int activity; int fade; };
    for (const Row &r : {Row{100, 5, 9, 15}, Row{5, 100, 10, 0}}) {
        THING *z = zombie(56, 56, 1);
        z->targetpos = {r.tx, r.ty};
        z->activity_timer = 0;
        ASSERT_EQ(zombie_try_pickle(z), 1);
        ASSERT_EQ(zombie_tile_try_unpickle(3, 3, r.activity), 1);
        THING *b = last_thing;
        EXPECT_EQ(b->targetpos.x, std::trunc(r.tx / 16) * 16 + 8) << r.tx;
        EXPECT_EQ(b->targetpos.y, std::trunc(r.ty / 16) * 16 + 8) << r.ty;
        EXPECT_EQ(b->fade, r.fade) << r.activity;
        thing_free(b);
    }
}

// Level generation places zombies calm to angry but never raging; the aggression offset lifts them.
TEST_F(Zombies, PlacedZombiesAreNeverRagingBelowTheOffset) {
    MapSelection on(1);
    int most = 0;
    for (int i = 0; i < 60; ++i) {
        TILE *t = map_tile(3, 3);
        tile_clear_pickle(t);
        ASSERT_EQ(zombie_picklespawn_at_tilepos(3, 3), 1);
        most = std::max<int>(most, t->pickle.state);
    }
    EXPECT_EQ(most, 2);
    tile_clear_pickle(map_tile(3, 3));
}

// Rebuilding around a place takes the tiles whose centres lie within the view and its 16 px margin.
TEST_F(Zombies, RebuildingAroundAPlaceTakesTheTilesInView) {
    MapSelection on(1);
    const int saved_w = scaled_w, saved_h = scaled_h;
    scaled_w = scaled_h = 0;
    for (int ty = 3; ty <= 8; ++ty)
        for (int tx = 3; tx <= 8; ++tx) map_tile(tx, ty)->pickle = TILE_PICKLE{1, 5, 1, {0, 0}};
    // From 100: the centres 88 and 104 are within 16 px, 72 and 120 are not.
    EXPECT_EQ(game_unpickle_map_around(MAP_COUNT, 100, 100), 0);  // past the maps: nothing here is touched
    EXPECT_EQ(game_unpickle_map_around(1, 100, 100), 4);
    for (int ty = 3; ty <= 8; ++ty)
        for (int tx = 3; tx <= 8; ++tx) {
            const bool rebuilt = tx >= 5 && tx <= 6 && ty >= 5 && ty <= 6;
            EXPECT_EQ(tile_is_pickled(map_tile(tx, ty)), !rebuilt) << tx << " " << ty;
            tile_clear_pickle(map_tile(tx, ty));
        }
    scaled_w = saved_w;
    scaled_h = saved_h;
}

TEST_F(Zombies, At500TheTileKeepsItsZombie) {
    MapSelection on(1);
    TILE *t = map_tile(3, 3);
    t->pickle = TILE_PICKLE{1, 5, 1, {0, 0}};
    zombie_count = ZOMBIE_MAX;
    EXPECT_EQ(zombie_tile_try_unpickle(3, 3, 300), 0);
    EXPECT_TRUE(tile_is_pickled(t));
    zombie_count = 0;
    game_debug_nozomb = 1;
    EXPECT_EQ(zombie_tile_try_unpickle(3, 3, 300), 0);
    game_debug_nozomb = 0;
    EXPECT_TRUE(tile_is_pickled(t));
}

// A raging zombie comes back raging, a stored state past 3 comes back as 3, and a tile whose
// record holds no hitpoints gives no zombie.
TEST_F(Zombies, RebuildingKeepsRagingAndNeedsHitpoints) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    struct Row { int state, hp; int made, want; };
    for (const Row &r : {Row{3, 4, 1, 3}, Row{7, 4, 1, 3}, Row{2, 0, 0, 0}}) {
        TILE *t = map_tile(3, 3);
        t->pickle = TILE_PICKLE{0x010101, static_cast<uint8_t>(r.hp), static_cast<uint8_t>(r.state), {0, 0}};
        const int before = game_zombie_count();
        EXPECT_EQ(zombie_tile_try_unpickle(3, 3, 300), r.made) << r.state << " " << r.hp;
        EXPECT_EQ(game_zombie_count() - before, r.made);
        if (r.made) {
            EXPECT_EQ(last_thing->zomb.state, r.want) << r.state;
            thing_free(last_thing);
        }
        tile_clear_pickle(t);
    }
}

// ---------------------------------------------------------------- gore and voice

TEST_F(Zombies, AVoiceIsFixedByIdAndHead) {
    THING t{};
    t.id = 100;
    t.zombietype = 7;
    ZOMBIE_VOICE v = zombie_voice(&t);
    EXPECT_EQ(v.c, 2);
    EXPECT_EQ(v.q, 0.0f);
    EXPECT_EQ(v.e, 0.125f);
    EXPECT_FLOAT_EQ(v.d, 0.8f);
    EXPECT_EQ(v.i, 307);
    EXPECT_EQ(v.j, 26);
    ZOMBIE_VOICE none = zombie_voice(nullptr);
    EXPECT_EQ(none.i, 303);
    EXPECT_EQ(none.c, 3);
    EXPECT_EQ(none.q, 0.0f);
    EXPECT_EQ(none.e, 0.25f);
    EXPECT_EQ(none.d, 0.0f);
    EXPECT_EQ(none.j, 27);
    // A voice is heard at the top priority.
    MapSelection on(1);
    kit::SoundPool pool;
    camera.x = camera.y = 100;
    sound_log_start();
    THING *z = zombie(100, 100);
    zombie_sound(z);
    SoundFields f{};
    ASSERT_TRUE(sound_last_of(zombie_effect, &f));
    EXPECT_EQ(f.priority, -1);
    sound_log_stop();
}

TEST_F(Zombies, ASecondVoiceInATickIsTheDummy) {
    sounds_reset();
    THING *z = zombie(100, 100);
    int claims = sound_claim_count();
    zombie_sound(z);
    EXPECT_EQ(sound_claim_count(), claims + 1);
    EXPECT_EQ(zombie_sound(z), sound_dummy());
    EXPECT_EQ(sound_claim_count(), claims + 1);
    zov_ticks.fetch_add(1);
    zombie_sound(z);
    EXPECT_EQ(sound_claim_count(), claims + 2);
    zombies_quiet(1);
    zov_ticks.fetch_add(1);
    EXPECT_EQ(zombie_sound(z), sound_dummy());
    EXPECT_EQ(sound_claim_count(), claims + 2);
}

TEST_F(Zombies, OneBiteSoundATick) {
    sounds_reset();
    THING *z = zombie(100, 100);
    EXPECT_NE(zombie_bite(z), sound_dummy());
    EXPECT_EQ(zombie_bite(z), sound_dummy());
    zov_ticks.fetch_add(1);
    EXPECT_NE(zombie_bite(z), sound_dummy());
}

TEST_F(Zombies, AGutSpillStopsWhenItsTableRunsDry) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;  // in view: effects far from the camera are culled
    int seen[8] = {};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        particles_init();
        mrand_seed = seed;
        zombie_slosh_out_some_guts(z, 100);
        int total = 0, first = 0;
        int per[8] = {};
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            PARTICLE *p = particle_get(i);
            if (!p->update) continue;
            ++total;
            first += p->spriteid == particles_base_id + 32;
            const int off = p->spriteid - (particles_base_id + 32);
            if (off >= 0 && off < 8) ++per[off], ++seen[off];
        }
        // No piece comes more often than its uses.
        const int uses[8] = {10, 1, 1, 2, 1, 2, 2, 2};
        for (int off = 0; off < 8; ++off) ASSERT_LE(per[off], uses[off]) << seed << " " << off;
        ASSERT_LE(total, 21) << seed;
        ASSERT_LE(first, 10) << seed;
        // It ends early only because offset 0 used its 10 uses.
        ASSERT_TRUE(total == 21 || first == 10) << seed;
        // Asking a dry table for more draws no random number: the stream goes on as after the last bit.
        const uint32_t after = mrand_seed;
        particles_init();
        mrand_seed = seed;
        zombie_slosh_out_some_guts(z, total);
        ASSERT_EQ(mrand_seed, after) << seed;
    }
    for (int off = 0; off < 8; ++off) EXPECT_GT(seen[off], 0) << off;  // every piece has its turn
}

// A blood drop alone in a cleared pool, at the height and fall speed given.
PARTICLE *fresh_blood(THING *z, int kind, float pos_z, float vel_z) {
    particles_init();
    PARTICLE *p = game_blood_drop(z, kind);
    p->pos_z = pos_z;
    p->vel_z = vel_z;
    return p;
}

TEST_F(Zombies, BonesComeAsManyAsAskedAndBloodLastsLessOnWetGround) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;
    z->pos.z = 2;  // lying: the bits start from the ground
    auto live = [] {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) n += particle_get(i)->update != 0;
        return n;
    };
    particles_init();
    zombie_slosh_out_some_bones_ex(z, 3, 0);
    EXPECT_EQ(live(), 3);
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        if (particle_get(i)->update) {
            EXPECT_LE(particle_get(i)->pos_z, 0.0f);
        }
    }
    particles_init();
    zombie_slosh_out_some_guts(z, 3);
    EXPECT_EQ(live(), 3);
    // A spray of three: only the first is red when asked for red; a spray of one is red then.
    for (const int count : {3, 1}) {
        particles_init();
        game_blood_spray(z, count, 1);
        EXPECT_EQ(live(), count);
        int red = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) red += particle_get(i)->update && particle_get(i)->r > 0.5f;
        EXPECT_EQ(red, 1) << count;
    }
    // Nothing to spray from sprays nothing.
    particles_init();
    EXPECT_EQ(game_blood_spray(nullptr, 3, 1), particle_dummy());
    EXPECT_EQ(live(), 0);

    for (const int wet : {0, 1}) {
        particles_init();
        map_coord_tile(100, 108)->wet = static_cast<uint8_t>(wet);
        PARTICLE *p = game_blood_drop(z, 1);
        p->pos_z = 0;
        p->vel_z = 0;
        blood_bits_update(p);
        EXPECT_EQ(p->ticks, wet ? 30 : 300) << wet;
        EXPECT_EQ(p->fade_out, wet ? 30 : 180) << wet;  // fading all its life on wet ground
        map_coord_tile(100, 108)->wet = 0;
    }
    // A splash already on the ground stays put: it neither falls nor lands again.
    PARTICLE *splash = fresh_blood(z, 1, 0, 0.5f);
    splash->info = -2;
    splash->ticks = 100;
    blood_bits_update(splash);
    EXPECT_GE(splash->ticks, 99);
    EXPECT_EQ(splash->vel_z, 0.5f);
}

// Landing, a drop becomes a stain of sprites 16 to 19 and a spray one of 20 to 23, on layer 3 at
// half size and growing; a mark of a negative phase goes white-lit for 30 ticks. A stain stops
// growing at full size.
TEST_F(Zombies, BloodLandsAsAStainOfItsKind) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;
    struct Row { int phase; int lo, hi; };
    for (const Row &r : {Row{1, 16, 19}, Row{2, 20, 23}}) {
        int lo = 99, hi = 0;
        for (int i = 0; i < 40; ++i) {
            PARTICLE *p = fresh_blood(z, 0, 0, 0);
            p->info = r.phase;
            blood_bits_update(p);
            ASSERT_EQ(p->info, 0);
            EXPECT_EQ(p->layer, 3);
            EXPECT_EQ(p->scale, 0.5f);
            EXPECT_EQ(p->ticks, 300);
            EXPECT_EQ(p->fade_out, 180);
            lo = std::min(lo, p->spriteid - particles_base_id);
            hi = std::max(hi, p->spriteid - particles_base_id);
        }
        EXPECT_EQ(lo, r.lo) << r.phase;
        EXPECT_EQ(hi, r.hi) << r.phase;
    }
    PARTICLE *mark = fresh_blood(z, 0, 0, 0);
    mark->info = -1;
    blood_bits_update(mark);
    EXPECT_EQ(mark->info, -2);
    EXPECT_EQ(mark->ticks, 30);
    EXPECT_EQ(mark->g, 1.0f);
    // Still in the air it falls on.
    PARTICLE *drop = fresh_blood(z, 0, -8, -0.3f);
    blood_bits_update(drop);
    EXPECT_EQ(drop->info, 1);
    EXPECT_GT(drop->vel_z, -0.3f);
    PARTICLE *stain = fresh_blood(z, 0, 0, 0);
    stain->info = 0;
    stain->scale = 1.05f;
    stain->grow = 1.1f;
    stain->ticks = 100;
    blood_bits_update(stain);
    EXPECT_EQ(stain->scale, 1.0f);
    EXPECT_EQ(stain->grow, 1.0f);
    // Grown past its size a stain settles into the ground's first decal; a spent mark does not,
    // and neither does a stain still at its size.
    struct Settle { int phase; float scale; bool settles; };
    for (const Settle &r : {Settle{0, 1.05f, true}, Settle{-2, 1.05f, false}, Settle{0, 1.0f, false}}) {
        SCOPED_TRACE(testing::Message() << r.phase << " " << r.scale);
        TILE *ground = map_coord_tile(100, 108);
        ground->decals[0] = TILE_DECAL{};
        PARTICLE *p = fresh_blood(z, 0, 0, 0);
        p->pos_z = 0;
        p->info = r.phase;
        p->scale = r.scale;
        p->grow = 1.0f;
        p->ticks = 100;
        blood_bits_update(p);
        EXPECT_EQ(p->ticks == 0, r.settles);
        EXPECT_EQ(ground->decals[0].spriteid != 0, r.settles);
        ground->decals[0] = TILE_DECAL{};
    }
}

// Unshattered bones: the first is sprite 24, the rest 25 to 31, bone-grey, or scorched on a
// burning zombie; a burning zombie's guts come out scorched too.
TEST_F(Zombies, BonesStartWithTheSkullAndBurnDark) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;
    for (const int burning : {0, 1}) {
        z->burning = static_cast<decltype(z->burning)>(burning);
        int lo = 99, hi = 0, first = 0;
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            particles_init();
            mrand_seed = seed;
            zombie_slosh_out_some_bones_ex(z, 6, 0);
            int n = 0;
            for (int i = 0; i < PARTICLE_MAX; ++i) {
                const PARTICLE *p = particle_get(i);
                if (!p->update) continue;
                const int sprite = p->spriteid - particles_base_id;
                if (n++ == 0) first += sprite == 24;
                else lo = std::min(lo, sprite), hi = std::max(hi, sprite);
                EXPECT_FLOAT_EQ(p->r, burning ? 0.5f : 0.75f);
                EXPECT_FLOAT_EQ(p->g, burning ? 0.3f : 0.75f);
                EXPECT_FLOAT_EQ(p->b, burning ? 0.1f : 0.75f);
            }
            ASSERT_EQ(n, 6);
        }
        EXPECT_EQ(first, 20);
        EXPECT_EQ(lo, 25);
        EXPECT_EQ(hi, 31);
        particles_init();
        zombie_slosh_out_some_guts(z, 1);
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!p->update) continue;
            EXPECT_FLOAT_EQ(p->r, burning ? 0.3f : 1.0f) << burning;
            EXPECT_FLOAT_EQ(p->b, burning ? 0.5f : 1.0f) << burning;
        }
    }
    z->burning = 0;
}

// A gut bit landing the first time settles: it bounces up at half its fall, slides on at 0.8, lies
// on layer 1 for 300 ticks; on stairs going down it bounces back fully and slides on at 0.99.
TEST_F(Zombies, AGutBitSettlesWhereItLands) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;
    struct Row { int tile; float vz, vy, in_vy = 0.0001f; };
    // On stairs only a bit moving down them bounces on at full speed.
    for (const Row &r : {Row{TILE_FLOOR, -0.5f, 0.8f}, Row{TILE_STAIRS, -1, 0.99f}, Row{TILE_STAIRS, -0.5f, 0.8f, 0},
                         Row{TILE_STAIRS, -0.5f, 0.8f, -0.0001f}}) {
        SCOPED_TRACE(testing::Message() << r.tile << " " << r.in_vy);
        map_set_tile(6, 6, r.tile);
        particles_init();
        zombie_slosh_out_some_guts(z, 1);
        PARTICLE *p = nullptr;
        for (int i = 0; i < PARTICLE_MAX && !p; ++i)
            if (particle_get(i)->update) p = particle_get(i);
        ASSERT_NE(p, nullptr);
        p->pos_x = p->pos_y = 100;
        p->pos_z = -0.1f;
        p->vel_x = 0.0001f;
        p->vel_y = r.in_vy;
        p->vel_z = 1 - 0.15f;  // 1 once gravity has had its tick
        p->rotate = 4;
        p->info = 0;
        guts_bits_update(p);
        EXPECT_EQ(p->pos_z, 0);
        EXPECT_NEAR(p->vel_z, r.vz, 1e-4f);
        EXPECT_NEAR(p->vel_y, r.in_vy * r.vy, 1e-6f);
        EXPECT_NEAR(p->vel_x, 0.0001f * 0.8f, 1e-6f);
        EXPECT_EQ(p->rotate, 2);
        EXPECT_EQ(p->info, 1);
        EXPECT_EQ(p->layer, 1);
        EXPECT_EQ(p->ticks, 300);
        // High up it only falls on.
        p->pos_z = -5;
        p->vel_z = 0;
        p->info = 0;
        p->layer = 0;
        guts_bits_update(p);
        EXPECT_FLOAT_EQ(p->pos_z, -4.85f);
        EXPECT_EQ(p->info, 0);
        EXPECT_EQ(p->layer, 0);
    }
    map_set_tile(6, 6, TILE_FLOOR);
}

// A paused zombie's tick does nothing: no cooldown or lunge counts down.
TEST_F(Zombies, APausedZombieStandsStill) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 2);
    z->pause = 3;
    z->cooldown = 10;
    z->anim.weapon_counter = 20;
    z->vel = {1, 0, 0};
    zombie_update(z);
    EXPECT_EQ(z->cooldown, 10);
    EXPECT_EQ(z->anim.weapon_counter, 20);
    EXPECT_EQ(z->pos.x, 100.0f);
}

// ---------------------------------------------------------------- drawing

class ZombieDraw : public Zombies {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kit::open_window()); }
    void SetUp() override {
        Zombies::SetUp();
        ASSERT_TRUE(kit::load_sheets());
        ASSERT_GT(zombie_head_count, 1);
        ASSERT_GT(zombie_body_count, 3);
        plots.clear();
    }
    void TearDown() override {
        sprite_set_plot_recorder(nullptr, nullptr);
        kit::close_sheets();
        Zombies::TearDown();
    }
    static std::vector<int> plots;
    static void record(const SPRITE *s, int, int, void *) { plots.push_back(sprite_get_id(s)); }
    THING *posed(int turnframe) {
        MapSelection on(1);
        THING *z = zombie(100, 100);
        z->zombietype = 1 | 2 << 8 | 3 << 16;
        z->turnframe = static_cast<uint8_t>(turnframe);
        z->legframe = 1;
        z->anim.flop = 0;
        z->no_lighting = 1;
        return z;
    }
};
std::vector<int> ZombieDraw::plots;

TEST_F(ZombieDraw, FacingAwayHeadFirstFacingUsHeadLast) {
    sprite_set_plot_recorder(record, nullptr);
    const int head = zombie_heads_base_id + 3, legs = zombies_base_id + 15 + 1, upper = zombies_base_id + 10;
    zombie_draw(posed(1), 0);
    EXPECT_EQ(plots, (std::vector<int>{head + 2, legs, upper + 4}));
    plots.clear();
    zombie_draw(posed(0), 0);
    EXPECT_EQ(plots, (std::vector<int>{legs, upper + 3, head}));
    plots.clear();
    int heads = zombie_head_count;
    zombie_head_count = 0;  // no head sheet: no head, no fault
    zombie_draw(posed(0), 0);
    zombie_head_count = heads;
    EXPECT_EQ(plots, (std::vector<int>{legs, upper + 3}));
    plots.clear();
    zombie_head_count = 1;  // a single head is still a head
    zombie_draw(posed(0), 0);
    zombie_head_count = heads;
    EXPECT_EQ(plots, (std::vector<int>{legs, upper + 3, zombie_heads_base_id}));
    plots.clear();
    int bodies = zombie_body_count;
    zombie_body_count = 0;  // no body sheet: only the head
    zombie_draw(posed(0), 0);
    zombie_body_count = bodies;
    EXPECT_EQ(plots, (std::vector<int>{head}));
}

// Reaching hands show while a lunge runs, but not on a zombie lying down; a carried one still reaches.
TEST_F(ZombieDraw, HandsShowOnlyOffTheGround) {
    sprite_set_plot_recorder(record, nullptr);
    const int hand = particles_base_id + 7;
    struct Row { int state; bool hands; };
    for (const Row &r : {Row{ZOMBIE_UPRIGHT, true}, Row{ZOMBIE_FALLEN, false}, Row{ZOMBIE_CARRIED, true}}) {
        plots.clear();
        THING *z = posed(0);
        z->anim.state = static_cast<int8_t>(r.state);
        z->anim.weapon_counter = 20;
        zombie_draw(z, 0);
        EXPECT_EQ(std::count(plots.begin(), plots.end(), hand), r.hands ? 2 : 0) << r.state;
        thing_free(z);
    }
}

// The head is chosen among the heads, the body parts among the bodies.
TEST_F(ZombieDraw, TheHeadWrapsAtTheHeadCount) {
    const int bodies = zombie_body_count;
    zombie_body_count = 4;  // fewer bodies than heads
    ASSERT_GT(zombie_head_count, 4);
    sprite_set_plot_recorder(record, nullptr);
    THING *z = posed(0);
    z->zombietype = (zombie_head_count + 1) | 2 << 8 | 3 << 16;
    zombie_draw(z, 0);
    zombie_body_count = bodies;
    EXPECT_EQ(plots.back(), zombie_heads_base_id + 3);  // head 1, facing us
    // The whole low byte picks the head.
    const int byte = 129;
    ASSERT_NE(byte % zombie_head_count, (byte & 127) % zombie_head_count);
    plots.clear();
    z->zombietype = byte | 2 << 8 | 3 << 16;
    zombie_draw(z, 0);
    EXPECT_EQ(plots.back(), zombie_heads_base_id + (byte % zombie_head_count) * 3);
}

TEST_F(ZombieDraw, AShudderOf2DrawsBlackAnd5InColour) {
    for (int shudder : {2, 5}) {
        draw_reset();
        draw_clear(0, 0, 0.5f);
        turtle_reset();
        turtle_set_scale(4, 4);
        turtle_set_pos_unscaled(kit::WIN_W / 2, kit::WIN_H / 2);
        THING *z = posed(0);
        z->shudder = static_cast<int8_t>(shudder);
        zombie_draw(z, 0);
        sprite_batch_draw(atlas_get(0));
        glFinish();
        int black = 0, lit = 0;
        for (int y = kit::WIN_H / 2 - 40; y < kit::WIN_H / 2 + 40; ++y)
            for (int x = kit::WIN_W / 2 - 40; x < kit::WIN_W / 2 + 40; ++x) {
                kit::Pixel p = kit::pixel(x, y);
                black += p.r < 10 && p.g < 10 && p.b < 10;
                lit += p.r > 40 || p.g > 40;
            }
        if (shudder == 2) {
            EXPECT_GT(black, 20);
            EXPECT_EQ(lit, 0);
        } else {
            EXPECT_GT(lit, 20);
        }
        thing_free(z);
    }
}

// A tilt leans the body and turns the head as far again (at most 45), mirrored on a flipped zombie.
// Standing, the body pivots 5 px below its middle; lying it is drawn from its place, and carried 5 px
// along its lean with its head straight.
TEST_F(ZombieDraw, TheTiltLeansTheBodyAndTurnsTheHead) {
    struct Plot { int id; double x, y, angle; };
    static std::vector<Plot> at;
    sprite_set_plot_recorder([](const SPRITE *s, int, int, void *) {
        at.push_back({sprite_get_id(s), turtle.x, turtle.y, turtle.angle});
    }, nullptr);
    // Upright: 5 px down, then 10 along the lean (0 is up, clockwise).
    struct Row { int state, flip; float tilt; double body, head, dx, dy; };
    const Row rows[] = {
        {ZOMBIE_UPRIGHT, 0, 20, 20, 40, 3.4202, -4.3969},  {ZOMBIE_UPRIGHT, 1, 20, -20, -40, -3.4202, -4.3969},
        {ZOMBIE_UPRIGHT, 0, 60, 60, 105, 8.6603, 0},       {ZOMBIE_FALLEN, 0, 90, 90, 135, 0, 0},
        {ZOMBIE_CARRIED, 1, 90, -90, -90, -5, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.flip << " " << r.tilt);
        at.clear();
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle_set_pos_unscaled(200, 200);
        THING *z = posed(0);
        z->anim.state = static_cast<int8_t>(r.state);
        z->flip = static_cast<uint8_t>(r.flip);
        z->angle = r.tilt;
        zombie_draw(z, 0);
        ASSERT_EQ(at.size(), 3u);  // legs, upper body, head
        EXPECT_NEAR(at[0].angle, r.body, 1e-3);
        EXPECT_NEAR(at[2].angle, r.head, 1e-3);
        EXPECT_NEAR(at[0].x - 200, r.dx, 0.01);  // the turtle's sines come from a table
        EXPECT_NEAR(at[0].y - 200, r.dy, 0.01);
        thing_free(z);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}

// The reaching hands point along the aim, one each side: closing in a grab they swing in as the
// lunge runs down; before it they spread and wave, three times as far on a hinted lunge.
TEST_F(ZombieDraw, TheHandsReachAlongTheAim) {
    struct Plot { int id; double angle; };
    static std::vector<Plot> at;
    sprite_set_plot_recorder([](const SPRITE *s, int, int, void *) { at.push_back({sprite_get_id(s), turtle.angle}); },
                             nullptr);
    const int hand = particles_base_id + 7;
    struct Row { int extra, counter, hint; double left, right; };
    const Row rows[] = {
        {1, 30, 0, 7.5, -7.5},       // -(20p + 5) + 45(1 - p) and its mirror, p = 1/2
        {0, 15, 0, -8.75, 8.75},     // -(5p + 15) + 30p, p = 1/4
        {0, 15, 1, 6.25, -6.25},     // the wave three times
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.extra << " " << r.counter << " " << r.hint);
        at.clear();
        turtle_reset();
        THING *z = posed(0);
        z->aim_angle = 0;
        z->anim.extra = static_cast<int8_t>(r.extra);
        z->anim.weapon_counter = static_cast<int16_t>(r.counter);
        z->anim.hint = static_cast<uint8_t>(r.hint);
        zombie_draw(z, 0);
        std::vector<double> hands;
        for (const Plot &p : at)
            if (p.id == hand) hands.push_back(calc_angle_to(0, static_cast<float>(p.angle)));
        ASSERT_EQ(hands.size(), 2u);
        EXPECT_NEAR(hands[0], r.left, 1e-3);
        EXPECT_NEAR(hands[1], r.right, 1e-3);
        thing_free(z);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}


// ---------------------------------------------------------------- whole ticks

// Every thing, every particle and the global generator, hashed: a zombie's
// ticks are pinned by what they leave behind, every roll and effect with it.
uint64_t zombie_world_digest() {
    uint64_t h = RECORD_HASH_START;
    for (int id = 0; id < THING_SLOTS; ++id) h = record_hash(h, record_fields_THING, &things[id]);
    // A particle's hooks are indices handed out in the order the process first met them: not
    // the world's business.
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(particle_get(i));
        h = bytes_hash(h, p, offsetof(PARTICLE, update));
        h = bytes_hash(h, p + offsetof(PARTICLE, hook_ref), sizeof(PARTICLE) - offsetof(PARTICLE, hook_ref));
    }
    return bytes_hash(h, &mrand_seed, sizeof mrand_seed);
}

// A zombie in each body state, stepped from a fixed seed, comes out as the same world
// bit for bit: its rolls for looks, legs and sway, its landings, rises and walks.
TEST_F(Zombies, EachBodyStateStepsToThePinnedWorld) {
    struct Row {
        const char *name;
        int ticks;
        void (*pose)(THING *z, THING *h);
        uint64_t digest;
    };
    const Row rows[] = {
        {"a calm wanderer", 241, [](THING *, THING *) {}, 0xd5485f0c6bc52647ull},
        {"a raging hunter", 150, [](THING *z, THING *h) {
             z->zomb.state = 3;
             h->pos = {140, 100, 0};
         }, 0x231c8672c7305590ull},
        {"a hurt wanderer", 130, [](THING *z, THING *) { z->hitpoints = 2; }, 0x8ef4cc58e2753e19ull},
        {"getting up", 40, [](THING *z, THING *) {
             z->anim.state = ZOMBIE_GETTING_UP;
             z->angle = 60;
         }, 0x211a039f2d8d1fb2ull},
        {"getting up, waiting", 30, [](THING *z, THING *) {
             z->anim.state = ZOMBIE_GETTING_UP;
             z->angle = -50;
             z->cooldown = 20;
             z->pos.z = 3;
             z->vel = {0.2f, 0.1f, 0.5f};
         }, 0x439c9652f94591aaull},
        {"thrown and let go", 60, [](THING *z, THING *h) {
             z->throwerid = h->id;
             z->pos.z = -6;
             z->vel = {1.5f, 0.5f, 0.5f};
         }, 0xec9ac228d9b52eb6ull},
        {"thrown, sliding down", 40, [](THING *z, THING *h) {
             z->throwerid = h->id;
             z->pos.z = -2;
             z->vel = {-0.5f, 2.0f, 0.5f};
         }, 0xb2b63dd216bbac80ull},
        {"lying", 80, [](THING *z, THING *) {
             z->anim.state = ZOMBIE_FALLEN;
             z->anim.counter = 30;
             z->cooldown = 50;
         }, 0xcae25f57758e49ddull},
        {"lying long", 60, [](THING *z, THING *) {
             z->anim.state = ZOMBIE_FALLEN;
             z->anim.counter = 30;
             z->cooldown = 300;
         }, 0xa0fb8558e0f250b9ull},
        {"lunging, held in place", 62, [](THING *z, THING *h) {
             z->zomb.state = 2;
             z->targetid = h->id;
             z->anim.weapon_counter = 31;
             h->mass = 3;
         }, 0x48cd4bfcf1d6be42ull},
        {"falling into water", 20, [](THING *z, THING *) {
             map_coord_tile(100, 100)->wet = 1;
             z->anim.state = ZOMBIE_FALLEN;
             z->cooldown = 100;
             z->pos.z = 3;
             z->vel = {0.3f, 0, 2.0f};
         }, 0xffea66ed71135414ull},
        {"a wanderer in water", 200, [](THING *, THING *) {
             for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].wet = 1;
         }, 0x4c5dd5726b5e696eull},
        {"a hunter by a crate", 150, [](THING *z, THING *h) {
             z->zomb.state = 3;
             h->pos = {100, 140, 0};
             THING *crate = thing_new(THING_ITEM);
             crate->subtypeid = ITEM_BASIC;
             crate->pos = {112, 100, 0};
             crate->rad = {6, 4, 8};
             crate->hitpoints = 1000;
             crate->mass = 100;
         }, 0x5f5af7657dba98bbull},
        {"upright, bouncing", 21, [](THING *z, THING *) {
             z->vel = {0.05f, -0.05f, 0.5f};
             z->pos.z = 0;
         }, 0xbc1fcd1a4bf3b5c3ull},
    };
    camera.x = camera.y = 100;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        game_things_init();
        particles_init();
        zombies_reset();
        zombie_count = 0;
        ASSERT_TRUE(kit::floor_map(1, 40, 30));
        MapSelection on(1);
        mrand_seed = 777;
        game_ticks = 0;
        zov_ticks = 5000;
        THING *h = human(400, 300, 5, 3);
        THING *z = zombie(100, 100, 1);
        z->thingseed = 3;
        r.pose(z, h);
        const bool held = std::string(r.name) == "lunging, held in place";
        for (int n = 0; n < r.ticks && z->id; ++n) {
            ++game_ticks;
            ++zov_ticks;
            if (held) hold_in_place(z, h);
            zombie_rebuild_buckets();
            zombie_update(z);
            if (z->id) ++z->tick_count;
        }
        const uint64_t d = zombie_world_digest();
        EXPECT_EQ(d, r.digest) << std::hex << "digest 0x" << d;
        for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].wet = 0;
    }
}

// An alert reaches every zombie two buckets round it, even those the roll passes over, and
// nothing else: a human is not stirred and a zombie three buckets off is not woken.
TEST_F(Zombies, AnAlertWakesEveryZombieWithinTwoBuckets) {
    MapSelection on(1);
    THING *a = zombie(100, 100, 1), *b = zombie(110, 100, 1), *far = zombie(100 + 3 * 96, 100, 1);
    THING *h = human(105, 100, 5, 3);
    for (THING *t : {a, b, far, h}) t->activity_timer = 0;
    h->zomb.state = 0;
    zombie_rebuild_buckets();
    ROOM alert{};
    alert.alert_x = 100;
    alert.alert_y = 100;
    alert.alert_strength = 0;  // no zombie takes it up
    alert.alert_flag = 1;
    EXPECT_EQ(zombie_pos_alert_here(&alert), 3);  // the two zombies and the human
    EXPECT_EQ(a->activity_timer, 300);
    EXPECT_EQ(b->activity_timer, 300);
    EXPECT_EQ(far->activity_timer, 0);
    EXPECT_EQ(h->activity_timer, 0);
    EXPECT_EQ(h->zomb.state, 0);
    EXPECT_EQ(a->targetpos.x, 0.0f);
    EXPECT_EQ(zombie_pos_alert_here(nullptr), 0);
    EXPECT_EQ(func_alert_zombie(nullptr, &alert), 0);
    // At full strength right on it, both take it up and are sent to it.
    alert.alert_strength = 1;
    EXPECT_EQ(zombie_pos_alert_here(&alert), 3);
    EXPECT_EQ(a->targetpos.x, 100.0f);
    EXPECT_EQ(b->targetpos.x, 100.0f);
    EXPECT_EQ(far->targetpos.x, 0.0f);
}

// The pool hands its slots out from the one after its cursor: the first slot comes last.
SYNTH_EFFECT_STATE *voice_in_slot_0() {
    SYNTH_EFFECT_STATE *fx = nullptr;
    for (int n = 0; n < synth_effects_max(); ++n) {
        fx = synth_effect_ex(zombie_effect, 0);
        if (synth_effect_index(fx) == 0) break;
    }
    return fx;
}

// The voice's patch: a glide and a triangle (behind a duty ramp when one is set), a second
// oscillator of its kind (triangle, pulse or noise), the tremolo when j is set, the low-pass when a
// cutoff is set, and the envelope mixed out; a slot too small for it stops at once.
TEST_F(Zombies, TheVoicePatchWiresItsNodesByItsFields) {
    std::unique_ptr<SYNTH> owner = std::make_unique<SYNTH>();
    SYNTH *s = owner.get();
    struct Row { float ramp; int k, j; float filt; std::string kinds; };
    const Row rows[] = {
        {0, 0, 0, 0, "RTTA"},    {0, 1, 0, 0, "RTPA"},    {0, 2, 0, 0, "RTNA"},    {0, -1, 0, 0, "RTPA"},
        {0, 0, 5, 0, "RTTTA"},   {0, 0, 0, 900, "RTTLA"}, {0.3f, 0, 0, 0, "RRTTA"}, {0.3f, 2, 3, 900, "RRTNTLA"},
    };
    spinlock_init(&zov_settings.lock);
    zov_settings.synth_on = 1;
    zov_settings.effects_logic_sync = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.kinds);
        syn_init(s, 22050, 1.0f, SYN_NODES);
        synth_effects_reset();
        synth_effects_set_synth(s);
        synth_effects_init(8, 10);
        SYNTH_EFFECT_STATE *fx = voice_in_slot_0();
        ASSERT_EQ(synth_effect_index(fx), 0);
        ASSERT_EQ(fx->first_node, 0);
        fx->ramp_start = fx->ramp_end = r.ramp;
        fx->k = r.k;
        fx->j = r.j;
        fx->filt = r.filt;
        fx->i = 310;
        fx->pitch = 1;
        fx->freq = 200;
        fx->freq2 = 100;
        fx->duty = 0.6f;
        fx->a = 20;
        fx->d = 400;
        EXPECT_EQ(zombie_effect(fx), EFFECT_RESULT_FINISHED);
        std::string kinds;
        for (int n = 0; n < 10 && s->nodes[n].type != 0; ++n) kinds += static_cast<char>(std::abs(s->nodes[n].type));
        EXPECT_EQ(kinds, r.kinds);
        const int env = static_cast<int>(r.kinds.size()) - 1;
        EXPECT_EQ(s->nodes[env].mix, 1);
        EXPECT_EQ(fx->ramp_start, r.ramp == 0 ? 0.5f : r.ramp);
    }
    // Five nodes a slot cannot hold it.
    syn_init(s, 22050, 1.0f, SYN_NODES);
    synth_effects_reset();
    synth_effects_set_synth(s);
    synth_effects_init(8, 5);
    SYNTH_EFFECT_STATE *fx = voice_in_slot_0();
    ASSERT_EQ(synth_effect_index(fx), 0);
    EXPECT_EQ(zombie_effect(fx), EFFECT_RESULT_STOP);
    EXPECT_EQ(s->nodes[0].type, 0);
    // A pool of one slot still voices it.
    syn_init(s, 22050, 1.0f, SYN_NODES);
    synth_effects_reset();
    synth_effects_set_synth(s);
    synth_effects_init(1, 10);
    fx = voice_in_slot_0();
    ASSERT_EQ(synth_effect_index(fx), 0);
    EXPECT_EQ(zombie_effect(fx), EFFECT_RESULT_FINISHED);
    // A record past the pool's last slot owns no nodes, even one claiming those after the pool.
    syn_init(s, 22050, 1.0f, SYN_NODES);
    synth_effects_reset();
    synth_effects_set_synth(s);
    synth_effects_init(8, 10);
    SYNTH_EFFECT_STATE *past = &synth_effects[8];
    past->first_node = 80;
    EXPECT_EQ(zombie_effect(past), EFFECT_RESULT_STOP);
    EXPECT_EQ(s->nodes[80].type, 0);
    zov_settings.synth_on = 0;
    synth_effects_reset();
}


// A zombie is stored only once it is half the view and 16 px out of it, either way, on either
// axis; a zombie on a map that is not there is never stored.
TEST_F(Zombies, StoringWaitsForHalfTheViewAnd16Out) {
    MapSelection on(1);
    const int saved_w = scaled_w, saved_h = scaled_h;
    scaled_w = 100;
    scaled_h = 60;
    camera.x = 320;
    camera.y = 240;
    struct Row { float dx, dy; int stored; };
    const Row rows[] = {
        {65, 0, 0}, {66, 0, 1}, {-65, 0, 0}, {-66, 0, 1}, {50, 0, 0},
        {0, 45, 0}, {0, 46, 1}, {0, -45, 0}, {0, -46, 1}, {0, 40, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << " " << r.dy);
        THING *z = zombie(320 + r.dx, 240 + r.dy, 1);
        z->activity_timer = 0;
        EXPECT_EQ(zombie_try_pickle(z), r.stored);
        EXPECT_EQ(z->id == 0, r.stored == 1);
        if (z->id) thing_free(z);
        TILE *t = map_coord_tile(320 + r.dx, 240 + r.dy);
        if (t) tile_clear_pickle(t);
    }
    scaled_w = saved_w;
    scaled_h = saved_h;
    THING *lost = zombie(56, 56, 1);
    lost->activity_timer = 0;
    lost->mapid = MAP_COUNT;  // no map can be selected
    EXPECT_EQ(zombie_try_pickle(lost), 0);
    EXPECT_NE(lost->id, 0);
    EXPECT_FALSE(tile_is_pickled(map_tile(3, 3)));
}

// A stored target in the second column of the top row comes back as a target too.
TEST_F(Zombies, RebuildingKeepsATargetInTheSecondColumn) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    // A target tile in the second column or row comes back; none stored, none comes back.
    struct Row { float x, y; int tx, ty; float wx, wy; };
    for (const Row &r : {Row{20, 5, 1, 0, 24, 8}, Row{5, 20, 0, 1, 8, 24}, Row{0, 0, 0, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.y);
        game_things_init();
        THING *z = zombie(56, 56, 1);
        z->targetpos = {r.x, r.y};
        z->activity_timer = 0;
        ASSERT_EQ(zombie_try_pickle(z), 1);
        ASSERT_EQ(map_tile(3, 3)->destx, r.tx);
        ASSERT_EQ(map_tile(3, 3)->desty, r.ty);
        ASSERT_EQ(zombie_tile_try_unpickle(3, 3, 300), 1);
        EXPECT_EQ(last_thing->targetpos.x, r.wx);
        EXPECT_EQ(last_thing->targetpos.y, r.wy);
    }
}

// At night every bump from a human stirs a calm zombie; a pushed item is the item's business.
TEST_F(Zombies, AtNightEveryBumpStirsACalmZombie) {
    MapSelection on(1);
    game.clock = 0;
    ASSERT_LT(game_daylight_scale(), 0.05f);
    THING *h = human(110, 100, 5, 3);
    for (int i = 0; i < 20; ++i) {
        THING *z = zombie(100, 100, 0);
        EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, h->id), 1);
        EXPECT_EQ(zombie_state(z), 1) << i;
        thing_free(z);
    }
    THING *z = zombie(100, 100, 0);
    THING *crate = thing_new(THING_ITEM);
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, crate->id), 0);
    EXPECT_EQ(zombie_action(z, THING_ACTION_TICK, 0), 1);
    EXPECT_EQ(zombie_action(nullptr, THING_ACTION_ARRIVED, 0), 0);
    EXPECT_EQ(zombie_action(nullptr, THING_ACTION_THROWN_HIT, crate->id), 0);
    // A thrown hit on a thing that is no zombie hurts nothing and answers 0.
    EXPECT_EQ(zombie_action(h, THING_ACTION_THROWN_HIT, crate->id), 0);
    EXPECT_EQ(zombie_action(z, 15, 0), 1);
}

// A thrown hit whose thrower is gone counts a mass of 0: a quarter share, at most 1 a hit.
TEST_F(Zombies, AThrownHitFromNothingTakesAtMostOne) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 1);
    int most = 0;
    for (int i = 0; i < 60; ++i) {
        z->hitpoints = 100;
        z->invincible_counter = 0;
        z->anim.state = ZOMBIE_UPRIGHT;
        ASSERT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, 0), 1);
        most = std::max(most, 100 - z->hitpoints);
    }
    EXPECT_EQ(most, 1);
}

// Two massless things share the speed half and half; light ones, weighing 1 between them, by mass.
TEST_F(Zombies, MasslessThingsShareTheSpeedEvenly) {
    MapSelection on(1);
    struct Row { float zm, cm, share; };
    for (const Row &r : {Row{0, 0, 0.5f}, Row{0.25f, 0.75f, 0.25f}}) {
        SCOPED_TRACE(r.zm);
        game_things_init();
        THING *thrower = human(50, 50, 4, 3);
        THING *z = zombie(100, 100);
        z->throwerid = thrower->id;
        z->mass = r.zm;
        z->vel = {4, 2, 0};
        THING *crate = thing_new(THING_ITEM);
        crate->pos = {110, 100, 0};
        crate->mass = r.cm;
        crate->vel = {0, 0, 0};
        EXPECT_EQ(zombie_action(z, THING_ACTION_PUSHED, crate->id), 1);
        EXPECT_FLOAT_EQ(crate->vel.x, 4 * r.share);
        EXPECT_FLOAT_EQ(crate->vel.y, 2 * r.share);
        EXPECT_FLOAT_EQ(z->vel.x, 4 * r.share);
    }
}

// A zombie knocked fast enough along either axis falls.
TEST_F(Zombies, AShoveAlongEitherAxisFellsIt) {
    MapSelection on(1);
    for (const VEC2 v : {VEC2{3, 0}, VEC2{0, 3}, VEC2{0, -3}}) {
        THING *z = zombie(200, 100);
        z->vel = {v.x, v.y, 0};
        zombie_update(z);
        EXPECT_EQ(z->anim.state, ZOMBIE_FALLEN) << v.x << " " << v.y;
        thing_free(z);
    }
}

// Sounds of landings and hits come once a tick whoever makes them; the thumps and landings are
// heard at the top priority.
TEST_F(Zombies, LandingAndHitSoundsComeOnceATick) {
    MapSelection on(1);
    kit::SoundPool pool;
    camera.x = camera.y = 200;
    sound_log_start();
    THING *thrower = human(50, 50, 4, 3);
    THING *a = zombie(200, 100), *b = zombie(220, 100);
    for (THING *z : {a, b}) {
        z->throwerid = thrower->id;
        z->pos.z = 2.5f;
        z->vel.z = 1;
        zombie_update(z);  // both land hurt in the same tick
    }
    EXPECT_EQ(sounds_of(shred_effect), 1);
    // Pushed into something twice in a tick, it thumps once.
    THING *crate = thing_new(THING_ITEM);
    crate->pos = {230, 100, 0};
    for (THING *z : {a, b}) {
        z->throwerid = thrower->id;
        z->carrierid = 0;
        z->invincible_counter = 0;
        z->vel = {4, 0, 0};
    }
    ++zov_ticks;
    const int thumps = sounds_of(sound_thump_fx);
    EXPECT_EQ(zombie_action(a, THING_ACTION_PUSHED, crate->id), 1);
    crate->invincible_counter = 0;
    EXPECT_EQ(zombie_action(b, THING_ACTION_PUSHED, crate->id), 1);
    EXPECT_EQ(sounds_of(sound_thump_fx) - thumps, 1);
    SoundFields f{};
    // Landings thump at most once in 5 ticks, and splash so in water; both at the top priority.
    map_coord_tile(300, 100)->wet = 1;
    struct Row { int after, thumps; };
    for (const Row &r : {Row{0, 0}, Row{4, 0}, Row{5, 1}}) {
        zov_ticks += 100;
        THING *first = landing(300, 100, 0.5f);
        zombie_update(first);
        ASSERT_TRUE(sound_last_of(sound_thump_fx, &f));
        EXPECT_EQ(f.priority, -1);
        zov_ticks += r.after;
        const int before = sounds_of(sound_thump_fx), splashes = sounds_of(ruffle_effect);
        THING *next = landing(300, 100, 0.5f);
        zombie_update(next);
        EXPECT_EQ(sounds_of(sound_thump_fx) - before, r.thumps) << r.after;
        EXPECT_EQ(sounds_of(ruffle_effect) - splashes, r.thumps) << r.after;
        thing_free(first);
        thing_free(next);
    }
    map_coord_tile(300, 100)->wet = 0;
    sound_log_stop();
}


// A bang is heard on both sides of the door; a door whose far side is on no map is still banged
// on this side, the missing side logged.
TEST_F(ZombieDoor, ABangIsHeardOnBothSides) {
    error_init_log();
    for (int i = 0; i < 200 && mapgen_room(1)->alert_strength == 0; ++i) {
        z->stun = 0;
        z->cooldown = 0;
        zombie_bang_door(z);
    }
    EXPECT_FLOAT_EQ(mapgen_room(1)->alert_strength, 0.1f);
    EXPECT_FLOAT_EQ(mapgen_room(2)->alert_strength, 0.1f);
    EXPECT_EQ(mapgen_room(2)->alert_flag, 1);
    EXPECT_EQ(error_context_at(0)->code, 0) << "no side was missing";
    door->roomid = 7;
    door->hits = 0;
    EXPECT_LT(bang(), 2000);
    EXPECT_EQ(door->hits, 3);
    ASSERT_NE(error_context_at(0)->function, nullptr);
    EXPECT_STREQ(error_context_at(0)->function, "thump_door_tile");
}

// The nearest piece holds the door whichever of them the walk meets first.
TEST_F(ZombieDoor, TheNearestPieceHoldsWhicheverIsMetFirst) {
    {
        MapSelection far(2);
        THING *near = thing_new(THING_ITEM);
        near->pos = {3 * 16 + 8 - 2, 4 * 16 + 8, 0};
        near->hitpoints = 2;
        near->mass = 1;
        THING *strong = thing_new(THING_ITEM);
        strong->pos = {3 * 16 + 8 + 4, 4 * 16 + 8, 0};
        strong->hitpoints = 100;
        strong->mass = 1;
    }
    zombie_rebuild_buckets();
    EXPECT_LT(bang(), 2000);
    EXPECT_EQ(door->hits, 6);
}

// A piece standing right on the probe point is shaken but not pushed; half a pixel off it is.
TEST_F(ZombieDoor, APieceOnTheProbeIsNotPushed) {
    door->destx = 10;
    door->desty = 5;
    THING *chest = nullptr;
    {
        MapSelection far(2);
        chest = thing_new(THING_ITEM);
        chest->pos = {160, 88, 0};
        chest->hitpoints = 2;
        chest->mass = 1;
    }
    z->move_dir = {0, 0};  // the probe is where the zombie stands
    zombie_rebuild_buckets();
    EXPECT_LT(bang(), 2000);
    EXPECT_EQ(std::abs(chest->shudder), 15);
    EXPECT_EQ(chest->vel.x, 0.0f);
    EXPECT_EQ(chest->vel.y, 0.0f);
    door->hits = 0;
    door->state = 1;
    chest->pos.x = 160.5f;
    chest->hitpoints = 2;
    zombie_rebuild_buckets();
    EXPECT_LT(bang(), 2000);
    EXPECT_LT(chest->vel.x, 0.0f);
}

// Banged again while it rattles, the door keeps its one shake; a shake whose slot went to
// something else is started afresh. The shake lets go of the tile on its last tick, and a shake
// whose map is gone touches no tile.
TEST_F(ZombieDoor, ABangKeepsOneShakeATile) {
    particles_init();
    camera.x = 168;
    camera.y = 88;
    auto bang_once = [this] {
        for (int i = 0; i < 200; ++i) {
            door->hits = 0;
            z->stun = 0;
            z->cooldown = 0;
            const float heard = mapgen_room(1)->alert_strength;
            zombie_bang_door(z);
            if (mapgen_room(1)->alert_strength != heard) return true;
            mapgen_room(1)->alert_strength = 0;
        }
        return false;
    };
    ASSERT_TRUE(bang_once());
    const int first = door->shake_particle;
    ASSERT_GT(first, 0);
    particles_update();
    mapgen_room(1)->alert_strength = 0;
    ASSERT_TRUE(bang_once());
    EXPECT_EQ(door->shake_particle, first);
    EXPECT_EQ(door->door_shake, 5);
    int shakes = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        shakes += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 56;
    EXPECT_EQ(shakes, 1);
    PARTICLE *old = particle_get(first - 1);
    old->update = particle_fn_register(particle_default_update);
    mapgen_room(1)->alert_strength = 0;
    ASSERT_TRUE(bang_once());
    EXPECT_NE(door->shake_particle, first);
    EXPECT_EQ(old->update, particle_fn_register(particle_default_update));
    // One now shaking another tile, in the next row or the next column, is left to that tile.
    for (const bool next_row : {true, false}) {
        SCOPED_TRACE(next_row);
        const int linked = door->shake_particle;
        PARTICLE *other = particle_get(linked - 1);
        if (next_row) ++other->hook_ref;
        else ++other->info;
        const int tx = other->info, ty = other->hook_ref;
        mapgen_room(1)->alert_strength = 0;
        ASSERT_TRUE(bang_once());
        EXPECT_NE(door->shake_particle, linked);
        EXPECT_EQ(other->info, tx);
        EXPECT_EQ(other->hook_ref, ty);
    }
    // Left alone it runs down to 1 and lets go of the tile there.
    for (int i = 0; i < 10 && door->door_shake > 1; ++i) particles_update();
    EXPECT_EQ(door->door_shake, 1);
    EXPECT_EQ(door->shake_particle, 0);
    // A shake whose map is gone leaves the tile alone.
    for (int i = 0; i < 3; ++i) particles_update();
    mapgen_room(1)->alert_strength = 0;
    ASSERT_TRUE(bang_once());
    particle_get(door->shake_particle - 1)->hook_ref_w = MAP_COUNT;
    door->door_shake = 77;
    particles_update();
    EXPECT_EQ(door->door_shake, 77);
}


// A lunge smashes one item: the first that can take it and is in reach, past any that cannot or
// are not, and no second one.
TEST_F(Zombies, ALungeSmashesOneItemPastThoseItCannot) {
    MapSelection on(1);
    enum Kind { UNHITTABLE, OUT_OF_REACH, ROUND_OUT_OF_REACH, SMASHABLE, NOT_AN_ITEM };
    for (const int k : {UNHITTABLE, OUT_OF_REACH, ROUND_OUT_OF_REACH, SMASHABLE, NOT_AN_ITEM}) {
        SCOPED_TRACE(k);
        game_things_init();
        THING *z = zombie(140, 140, 2);  // the items and it in one bucket
        z->aim_angle = 0;
        z->anim.weapon_counter = 31;  // 30 on this tick
        z->thingseed = 1;
        const VEC2 at = calc_angle_xy(0, 12);
        THING *later = thing_new(THING_ITEM);  // met last in the bucket
        later->subtypeid = ITEM_BASIC;
        later->pos = {140 + at.x, 140 + at.y, 0};
        later->rad.y = 4;
        later->hitpoints = 10;
        THING *first = thing_new(k == NOT_AN_ITEM ? THING_ZOMBIE : THING_ITEM);  // met first
        first->subtypeid = ITEM_BASIC;
        // An item with no depth is reached within the corner of its grown box: 14 and 9 off a box
        // of 14 by 8 is past it.
        const float off = k == OUT_OF_REACH ? 40.0f : 0.0f;
        first->pos = {140 + at.x + off + (k == ROUND_OUT_OF_REACH ? 14.0f : 0.0f),
                      140 + at.y + (k == ROUND_OUT_OF_REACH ? 9.0f : 0.0f), 0};
        first->rad.x = 6;
        first->rad.y = k == ROUND_OUT_OF_REACH ? 0.0f : 4.0f;
        first->hitpoints = 10;
        first->no_hit = k == UNHITTABLE;
        zombie_rebuild_buckets();
        zombie_update(z);
        EXPECT_EQ(first->shudder == 10, k == SMASHABLE);
        EXPECT_EQ(later->shudder == 10, k != SMASHABLE);
    }
}

// Each part of a new zombie's look is drawn from its own range: heads, upper bodies, legs.
TEST_F(Zombies, ANewLookTakesEachPartFromItsRange) {
    session.zombie_min_heads = session.zombie_max_heads = 5;
    session.zombie_min_bodies = session.zombie_max_bodies = 2;
    EXPECT_EQ(zombie_randtype(), 5 | 2 << 8 | 2 << 16);
    session.zombie_min_heads = session.zombie_max_heads = 200;
    EXPECT_EQ(zombie_randtype() & 255, 200);
    session.zombie_min_bodies = session.zombie_max_bodies = 255;  // every bit of a part's byte
    EXPECT_EQ(zombie_randtype() >> 8, 255 | 255 << 8);
}

// With every thing slot taken a new zombie is refused and not counted.
TEST_F(Zombies, AFullThingTableMakesNoZombie) {
    MapSelection on(1);
    while (thing_new(THING_ITEM)) {
    }
    const int before = game_zombie_count();
    EXPECT_EQ(zombie_new(50, 60), nullptr);
    EXPECT_EQ(game_zombie_count(), before);
}

// A thrown hit on a zombie already lying, or one held, does not fell it again.
TEST_F(Zombies, AThrownHitLeavesALyingOrHeldZombieAsItIs) {
    MapSelection on(1);
    THING *brick = thing_new(THING_ITEM);
    brick->mass = 2;
    for (const int state : {ZOMBIE_FALLEN, ZOMBIE_CARRIED}) {
        THING *z = zombie(100, 100, 1);
        z->hitpoints = 100;
        z->anim.state = static_cast<int8_t>(state);
        z->anim.counter = 10;
        z->cooldown = 50;
        EXPECT_EQ(zombie_action(z, THING_ACTION_THROWN_HIT, brick->id), 1);
        EXPECT_EQ(z->anim.state, state);
        EXPECT_EQ(z->anim.counter, 10);
        EXPECT_EQ(z->cooldown, 50);
        thing_free(z);
    }
}

// A thrown zombie lands only coming down: level with the ground it stays in the air. Landing, it
// lies on the side it was flying to.
TEST_F(Zombies, AThrownZombieLandsComingDownOnItsFlyingSide) {
    MapSelection on(1);
    THING *thrower = human(50, 50, 4, 3);
    struct Row { float vx, vz; int state, extra, hp; };
    const Row rows[] = {
        {0.5f, 0, ZOMBIE_CARRIED, -9, 5}, {0.5f, 1, ZOMBIE_FALLEN, 1, 2},
        {-0.5f, 1, ZOMBIE_FALLEN, -1, 2}, {0, 1, ZOMBIE_FALLEN, 0, 2},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.vx << " " << r.vz);
        THING *z = zombie(200, 100);
        z->throwerid = thrower->id;
        z->pos.z = 2;
        z->vel = {r.vx, 0, r.vz};
        z->anim.extra = -9;
        zombie_update(z);
        EXPECT_EQ(z->anim.state, r.state);
        EXPECT_EQ(z->anim.extra, r.extra);
        EXPECT_EQ(z->hitpoints, r.hp);
        thing_free(z);
    }
}

// A lying zombie that lands fast groans one time in three.
TEST_F(Zombies, AFastLandingGroansOneTimeInThree) {
    MapSelection on(1);
    kit::SoundPool pool;
    camera.x = camera.y = 200;
    sound_log_start();
    const int n = 900;
    for (int i = 0; i < n; ++i) {
        zov_ticks += 10;
        THING *z = landing(200, 100, 0.5f);
        zombie_update(z);
        thing_free(z);
        zombie_count = 0;
        kit::SoundPool::reset();
    }
    EXPECT_NEAR(sounds_of(zombie_effect) / static_cast<float>(n), 1 / 3.0f, 0.045f);
    sound_log_stop();
}

// A hit of one point spills a gut bit one time in eleven.
TEST_F(Zombies, AOnePointHitSpillsAGutBitNowAndThen) {
    MapSelection on(1);
    camera.x = camera.y = 100;
    THING *z = zombie(100, 100);
    // Points taken against a roll of 0 to 10: one spills a time in eleven, ten all but one in eleven.
    struct Row { int damage, hp; float chance; };
    for (const Row &r : {Row{1, 5, 1 / 11.0f}, Row{10, 100, 10 / 11.0f}}) {
        int spilled = 0;
        const int n = 1100;
        for (int i = 0; i < n; ++i) {
            particles_init();
            z->hitpoints = r.hp;
            z->invincible_counter = 0;
            z->anim.state = ZOMBIE_UPRIGHT;
            ASSERT_EQ(zombie_hit(z, r.damage), 1);
            int bits = 0;
            for (int k = 0; k < PARTICLE_MAX; ++k)
                bits += particle_is_active(particle_get(k)) && particle_get(k)->spriteid == particles_base_id + 45;
            ASSERT_LE(bits, r.damage);
            spilled += bits > 0;
        }
        EXPECT_NEAR(spilled / static_cast<float>(n), r.chance, r.damage == 1 ? 0.03f : 0.05f) << r.damage;
    }
}

// A zombie stored by its tick goes no further: it is not counted dead and its tile keeps it.
TEST_F(Zombies, AZombieStoredOnItsTickStopsThere) {
    MapSelection on(1);
    camera.x = camera.y = 5000;
    THING *z = zombie(56, 56, 1);
    z->activity_timer = 0;
    const int kills = game.mission_kills;
    zombie_update(z);
    EXPECT_EQ(z->id, 0);
    EXPECT_EQ(game.mission_kills, kills);
    EXPECT_TRUE(tile_is_pickled(map_tile(3, 3)));
    EXPECT_EQ(map_tile(3, 3)->pickle.hitpoints, 5);
}


// The scan finds the nearest human whichever the walk meets first.
TEST_F(Zombies, AScanFindsTheNearestWhicheverComesFirst) {
    MapSelection on(1);
    THING *near = human(130, 100, 5, 3);
    human(160, 100, 6, 3);  // further, and met first in the bucket
    THING *z = zombie(100, 100, 2);
    zombie_rebuild_buckets();
    z->thingseed = 0;
    game_ticks = 64;
    z->ai.persist = 10000;
    z->nearest_enemy_dist2 = 1000000000;
    zombie_ai(z);
    EXPECT_EQ(z->targetid, near->id);
}

// A lunge starts only within 32 px, counted across both axes.
TEST_F(Zombies, ALungeReachesThirtyTwoPixelsAnyWay) {
    MapSelection on(1);
    struct Row { float dx, dy; bool lunges; };
    for (const Row &r : {Row{0, 31, true}, Row{0, 33, false}, Row{31, 0, true}, Row{24, 24, false}, Row{22, 22, true}}) {
        game_things_init();
        THING *z = zombie(100, 100, 2);
        THING *h = human(100 + r.dx, 100 + r.dy, 5, 3);
        zombie_try_attack(z, h->id, 0);
        EXPECT_EQ(z->anim.weapon_counter == 60, r.lunges) << r.dx << " " << r.dy;
    }
}

// A hunter standing by its target lunges at it on its own tick; a stunned one does not walk.
TEST_F(Zombies, AHunterLungesAtItsTargetAndAStunnedOneStays) {
    MapSelection on(1);
    THING *h = human(120, 100, 5, 3);
    THING *z = zombie(100, 100, 2);
    z->thingseed = 1;
    game_ticks = 4;
    z->targetid = h->id;
    z->ai.persist = 10000;
    zombie_ai(z);
    EXPECT_EQ(z->anim.weapon_counter, 60);
    EXPECT_EQ(z->targetid, h->id);
    THING *s = zombie(200, 200, 2);
    s->stun = 5;
    s->destpos = {0, 0};
    s->thingseed = 1;
    zombie_ai(s);
    EXPECT_EQ(s->actioncmd & CMD_FLAG_MOVE, 0);
    zombie_set_target(nullptr, 10, 10);
    zombie_ai_item_bump(nullptr, h);
}

// Walled in on every side, so that it cannot pick a wander of its own.
void zombie_pocket() {
    for (int ty = 5; ty <= 7; ++ty)
        for (int tx = 5; tx <= 7; ++tx)
            if (tx != 6 || ty != 6) map_set_tile(tx, ty, TILE_BLOCK);
}

// Off its walking ticks a zombie still walks when its place has a coordinate of 0; a place where
// it stands sends it some way; heading east it faces east.
TEST_F(Zombies, AZombieWithAnEdgePlaceAlwaysWalks) {
    MapSelection on(1);
    zombie_pocket();
    struct Row { float dx, dy; bool walks; };
    for (const Row &r : {Row{0, 50, true}, Row{50, 0, true}, Row{1, 50, false}}) {
        game_things_init();
        THING *z = zombie(104, 104, 0);
        z->thingseed = 1;
        game_ticks = 2;  // off a calm zombie's every-8th
        z->destpos = {r.dx, r.dy};
        z->move_dir = {1, 0};
        z->move_angle = 0;
        zombie_ai(z);
        EXPECT_EQ((z->actioncmd & CMD_FLAG_MOVE) != 0, r.walks) << r.dx << " " << r.dy;
    }
    struct Way { float dx, dy; };
    for (const Way &w : {Way{0, 0}, Way{196, 0}}) {
        SCOPED_TRACE(w.dx);
        game_things_init();
        THING *z = zombie(104, 104, 3);
        z->thingseed = 1;
        bool walked = false;
        for (int i = 0; i < 60 && !walked; ++i) {
            z->stun = 0;
            z->destpos = {104 + w.dx, 104 + w.dy};
            z->move_dir = {1, 0};
            z->move_angle = 0;
            ++game_ticks;
            zombie_ai(z);
            walked = (z->actioncmd & CMD_FLAG_MOVE) != 0;
        }
        ASSERT_TRUE(walked);
        EXPECT_TRUE(std::isfinite(z->move_dir.x) && std::isfinite(z->move_dir.y));
        if (w.dx == 0) {
            EXPECT_NE(z->move_dir.x, 1.0f) << "it bends a quarter towards a way of its own";
        }
        EXPECT_NEAR(std::hypot(z->move_dir.x, z->move_dir.y), 1.0f, 1e-4f);
        if (w.dx != 0) {
            EXPECT_FLOAT_EQ(z->move_angle, 90.0f);
        }
    }
}

// A shove pushes the other zombie away; one right on top of it is not pushed at all. Without a
// place of its own to pass on, it passes on where it goes only now and then.
TEST_F(Zombies, AShoveOnTopPushesNothingAndPassesItsWayNowAndThen) {
    MapSelection on(1);
    THING *z = zombie(100, 100, 3);
    THING *o = zombie(100, 100, 0);
    z->thingseed = 1;
    // One tick of a placeless walker leaning on o, everything that tick moves put back first.
    auto lean = [&] {
        z->stun = 0;
        z->vel = {0, 0, 0};
        o->vel = {0, 0, 0};
        z->destpos = {0, 0};
        z->targetpos = {0, 0};
        o->destpos = {1, 1};
        z->anim.weapon_counter = 0;
        z->overlap_id = o->id;
        ++game_ticks;
        zombie_ai(z);
    };
    for (int i = 0; i < 300; ++i) {
        lean();
        ASSERT_EQ(o->vel.x, 0.0f) << i;
        ASSERT_EQ(o->vel.y, 0.0f) << i;
    }
    o->pos = {110, 100, 0};
    int pushes = 0, passed = 0;
    for (int i = 0; i < 2000; ++i) {
        lean();
        if (o->vel.x == 0) continue;
        ++pushes;
        EXPECT_FLOAT_EQ(o->vel.x, 0.5f);
        EXPECT_FLOAT_EQ(z->vel.x, -0.25f);
        passed += o->destpos.x != 1;
    }
    ASSERT_GT(pushes, 50);
    EXPECT_LT(passed, pushes / 4);
    EXPECT_GT(passed, 0);
    // One gone since is no one to shove.
    const uint16_t gone = o->id;
    thing_free(o);
    for (int i = 0; i < 50; ++i) {
        z->stun = 0;
        z->vel = {0, 0, 0};
        z->destpos = {0, 0};
        z->targetpos = {0, 0};
        z->anim.weapon_counter = 0;
        z->overlap_id = gone;
        ++game_ticks;
        zombie_ai(z);
        ASSERT_EQ(z->vel.x, 0.0f) << i;
    }
}


// A gut bit lands once it reaches the ground exactly; landing fast on dry ground it clicks, on wet
// ground not; its first landing squelches unless it came from a hit; landing again it settles into
// the decal of its kind, bones and hit bits in the second.
TEST_F(Zombies, AGutBitClicksSquelchesAndSettlesByItsKind) {
    MapSelection on(1);
    kit::SoundPool pool;
    camera.x = camera.y = 100;
    auto bit = [&](int sprite, int state, int info, float vz) {
        particles_init();
        PARTICLE *p = particle_new();
        p->update = particle_fn_register(guts_bits_update);
        p->spriteid = particles_base_id + sprite;
        p->pos_x = p->pos_y = 100;
        p->pos_z = 0;
        p->vel_z = vz - 0.15f;  // vz once gravity has had its tick
        p->ticks = 100;
        p->state = state;
        p->info = info;
        return p;
    };
    PARTICLE *p = bit(33, 0, 0, 0);
    guts_bits_update(p);
    EXPECT_EQ(p->info, 1) << "at the ground exactly it lands";
    struct Row { int state; float vz; int wet; int clicks, squelches; };
    const Row rows[] = {
        {2, 1.5f, 0, 1, 0}, {2, 1.5f, 1, 0, 0}, {2, 0.5f, 0, 0, 0}, {0, 0.5f, 0, 0, 1}, {0, 1.5f, 0, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.state << " " << r.vz << " " << r.wet);
        ++zov_ticks;
        map_coord_tile(100, 100)->wet = static_cast<uint8_t>(r.wet);
        sound_log_start();
        guts_bits_update(bit(33, r.state, 0, r.vz));
        const int noises = sounds_of(sound_noise_fx);
        EXPECT_EQ(noises, r.clicks + r.squelches);
        map_coord_tile(100, 100)->wet = 0;
    }
    sound_log_stop();
    struct Kind { int sprite, slot; };
    for (const Kind &k : {Kind{33, 1}, Kind{45, 2}, Kind{44, 1}, Kind{24, 2}, Kind{31, 2}, Kind{32, 1}}) {
        TILE *ground = map_coord_tile(100, 100);
        for (TILE_DECAL &d : ground->decals) d = TILE_DECAL{};
        PARTICLE *q = bit(k.sprite, 2, 1, 0.2f);
        guts_bits_update(q);
        EXPECT_EQ(ground->decals[k.slot].spriteid, particles_base_id + k.sprite) << k.sprite;
        for (TILE_DECAL &d : ground->decals) d = TILE_DECAL{};
    }
    // Off the map it lands without a tile to go by.
    PARTICLE *off = bit(33, 2, 0, 1.5f);
    off->pos_x = off->pos_y = -500;
    guts_bits_update(off);
    EXPECT_EQ(off->info, 1);
}



// Every plot of a pose with its flip and shade: the hands come as a left and a mirrored right,
// also facing away; an unshaken zombie is drawn in its colour; the head shows the flop's face.
TEST_F(ZombieDraw, EachPlotCarriesItsFlipAndShade) {
    struct Seen { int id, flip; float r; };
    static std::vector<Seen> seen;
    sprite_set_plot_recorder([](const SPRITE *s, int flip, int, void *) {
        seen.push_back({sprite_get_id(s), flip, turtle.r});
    }, nullptr);
    const int hand = particles_base_id + 7, head = zombie_heads_base_id + 3;
    const int legs = zombies_base_id + 15 + 1, upper = zombies_base_id + 10;
    struct Row { int turn, counter, shudder, flop; std::vector<int> ids, flips; };
    const Row rows[] = {
        {1, 20, 0, 0, {hand, hand, head + 2, legs, upper + 4}, {0, 1}},
        {0, 20, 0, 1, {legs, upper + 3, hand, hand, head + 1}, {-1, -1, 0, 1}},
        {0, 0, 0, 0, {legs, upper + 3, head}, {}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.turn << " " << r.counter << " " << r.flop);
        seen.clear();
        turtle_reset();
        turtle_set_rgb(1, 1, 1);
        THING *z = posed(r.turn);
        z->anim.weapon_counter = static_cast<int16_t>(r.counter);
        z->shudder = static_cast<int8_t>(r.shudder);
        z->anim.flop = static_cast<uint8_t>(r.flop);
        zombie_draw(z, 0);
        std::vector<int> ids;
        for (const Seen &p : seen) ids.push_back(p.id);
        EXPECT_EQ(ids, r.ids);
        for (size_t k = 0; k < r.flips.size() && k < seen.size(); ++k)
            if (r.flips[k] >= 0) {
                EXPECT_EQ(seen[k].flip, r.flips[k]) << k;
            }
        for (const Seen &p : seen) EXPECT_GT(p.r, 0.5f) << p.id;
        thing_free(z);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}


// Stirred while stunned for at least the roll, a zombie keeps its stun and its way.
TEST_F(Zombies, StirringAZombieStunnedLongerKeepsItsWay) {
    THING *z = zombie(100, 100);
    for (int i = 0; i < 400; ++i) {
        z->zomb.state = 1;
        z->stun = 60;  // the longest roll
        z->move_dir = {1, 0};
        zombie_set_state(z, 2);
        ASSERT_EQ(z->stun, 60);
        ASSERT_EQ(z->move_dir.x, 1.0f) << i;
    }
}


// Nothing to act on is no fault, and a stunned or cooling zombie does not bang a door.
TEST_F(Zombies, NullThingsAreRefused) {
    EXPECT_EQ(zombie_set_state(nullptr, 2), 0);
    EXPECT_EQ(zombie_try_pickle(nullptr), 0);
    EXPECT_EQ(zombie_target_enemy(nullptr, nullptr), 0);
    zombie_bang_door(nullptr);
    zombie_try_attack(nullptr, 1, 1);
    zombie_draw(nullptr, 0);
    zombie_slosh_out_some_guts(nullptr, 3);
    zombie_slosh_out_some_bones_ex(nullptr, 3, 1);
    EXPECT_EQ(game_blood_spray(nullptr, 3, 0), particle_dummy());
    EXPECT_EQ(game_blood_drop(nullptr, 0), particle_dummy());
    MapSelection on(1);
    THING *z = zombie(100, 100, 2);
    THING *h = human(110, 100, 5, 3);
    EXPECT_EQ(zombie_action(nullptr, THING_ACTION_PUSH, h->id), 0);
    EXPECT_EQ(zombie_action(z, THING_ACTION_PUSH, 0), 0);
    EXPECT_EQ(zombie_action(nullptr, THING_ACTION_PUSHED, h->id), 0);
    EXPECT_EQ(zombie_target_enemy(z, z), 0);  // a zombie is no enemy
    EXPECT_EQ(z->nearest_enemy_id, 0);
}

TEST_F(ZombieDoor, AStunnedOrCoolingZombieDoesNotBang) {
    struct Row { int stun, cooldown; };
    for (const Row &r : {Row{5, 0}, Row{0, 5}}) {
        for (int i = 0; i < 50; ++i) {
            z->stun = static_cast<int16_t>(r.stun);
            z->cooldown = static_cast<int16_t>(r.cooldown);
            zombie_bang_door(z);
            ASSERT_EQ(z->stun, r.stun);
            ASSERT_EQ(z->cooldown, r.cooldown);
        }
        EXPECT_EQ(door->hits, 0);
        EXPECT_EQ(mapgen_room(1)->alert_strength, 0.0f);
    }
}

// The first gut piece drawn is any piece by its weight: the last one of weight 1 in 10.
TEST_F(Zombies, TheFirstGutPieceIsDrawnByWeight) {
    MapSelection on(1);
    THING *z = zombie(100, 100);
    camera.x = camera.y = 100;
    int last = 0, first = 0;
    const int n = 1000;
    for (int i = 0; i < n; ++i) {
        particles_init();
        zombie_slosh_out_some_guts(z, 1);
        for (int k = 0; k < PARTICLE_MAX; ++k) {
            const PARTICLE *p = particle_get(k);
            if (!p->update) continue;
            last += p->spriteid == particles_base_id + 32 + 7;
            first += p->spriteid == particles_base_id + 32;
        }
    }
    EXPECT_NEAR(last / static_cast<float>(n), 0.1f, 0.03f);
    EXPECT_NEAR(first / static_cast<float>(n), 0.3f, 0.05f);
}


// The whole middle byte of the look picks the upper body, an odd one as well.
TEST_F(ZombieDraw, TheUpperBodyTakesTheWholeMiddleByte) {
    sprite_set_plot_recorder(record, nullptr);
    THING *z = posed(0);
    z->zombietype = 1 | 3 << 8 | 3 << 16;
    zombie_draw(z, 0);
    ASSERT_EQ(plots.size(), 3u);
    EXPECT_EQ(plots[1], zombies_base_id + 3 * 5 + 3);
}

}  // namespace
