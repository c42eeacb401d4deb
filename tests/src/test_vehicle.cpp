#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "forth/fsystem.h"
#include "src/character.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/items.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/vehicle.h"

namespace {

std::vector<SYNTH_EFFECT_FN> car_claims_;
void car_claim_tap(SYNTH_EFFECT_FN fn) { car_claims_.push_back(fn); }


// ( thing event -- thing event ): frees the thing when the event is car_free_on.
int32_t car_free_on = -1;
void word_car_free_on(fs_system *sys) {
    if (fs_get_int(sys, -1) != car_free_on) return;
    if (THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING))) thing_free(t);
}
const fs_func_row car_test_words[] = {{"free-on", word_car_free_on, 0}};

// The light a car's lamps left on the tile at (tx, ty), its first corner's red.
float lamp_light(int tx, int ty) { return map_tile(tx, ty)->dynamic_light[0].r; }

int queued(int32_t event) {
    int n = 0;
    for (int i = 0; i < session.main_event_count && i < MAIN_EVENT_QUEUE_SIZE; ++i) n += session.main_events[i].event == event;
    return n;
}

class Vehicle : public testing::Test {
protected:
    void SetUp() override {
        map_select(0);
        ASSERT_EQ(map_init(40, 30), 1);  // 640 x 480 pixels
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        game.curmapview = 0;
        game.vehicle.which = 1;
        game.vehicle.engine_display = game.vehicle.chassis_display = 1;
        camera.x = 320;
        camera.y = 400;
        saved_w_ = scaled_w, saved_h_ = scaled_h;
        scaled_w = 240;
        scaled_h = 160;
        game_ticks = 1;
        zov_ticks = 1000;
        mrand_seed = 5;
        car_claims_.clear();
        sound_set_claim_tap(car_claim_tap);
    }
    void TearDown() override {
        sound_set_claim_tap(nullptr);
        zov_settings.synth_on = 0;
        synth_effects_reset();
        game_things_init();
        map_reset();
        chara_reset();
        game_reset();
        report_kit_reset();
        main_reset();
        game_ticks = 0;
        scaled_w = saved_w_, scaled_h = saved_h_;
    }
    int saved_w_ = 0, saved_h_ = 0;
    static THING *car_at(float x, float y, float vx, int state) {
        THING *car = vehicle_new();
        car->pos = THING_XYZ{x, y, 0};
        car->oldpos = car->pos;
        car->vel = THING_XYZ{vx, 0, 0};
        car->anim.state = static_cast<int8_t>(state);
        return car;
    }
    // A plain item of 100 hitpoints on the car's lane at x.
    static THING *crate_at(float x, float mass) {
        THING *t = item_new(ITEM_BASIC);
        t->pos = THING_XYZ{x, 400, 0};
        t->mass = mass;
        t->hitpoints = 100;
        return t;
    }
    // Scripts booted, with a word that frees a thing on one event.
    static uint32_t free_word(int32_t event) {
        EXPECT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), car_test_words);
        script_do(": die free-on ;");
        car_free_on = event;
        return script_find_word_handle("die");
    }
    static SYNTH_EFFECT_STATE *slot_of(SYNTH_EFFECT_FN fn) {
        const int32_t patch = synth_effect_register(fn);
        for (SYNTH_EFFECT_STATE &fx : synth_effects)
            if (fx.callback == patch) return &fx;
        return nullptr;
    }
    static void real_slots() {
        static SYNTH synth;
        syn_init(&synth, 22050, 1.0f, SYN_NODES);
        synth_effects_reset();
        synth_effects_set_synth(&synth);
        synth_effects_init(8, 10);
        zov_settings.synth_on = 1;
    }
};

TEST_F(Vehicle, MadeAtTheLeftOfTheBottomLane) {
    game.vehicle.which = 2;
    game.vehicle.variant = 7;
    session.vehicle_default_cyoa = 1234;
    THING *car = vehicle_new();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->subtypeid, ITEM_VEHICLE);
    EXPECT_EQ(car->spriteid, cars_base_id + 6 + 3);
    EXPECT_EQ(car->pos.x, -static_cast<float>(scaled_w) / 2);
    EXPECT_EQ(car->pos.y, 480 - 16);
    EXPECT_EQ(car->vel.x, 2);
    EXPECT_EQ(car->tileflags, TILEFLAG_NO_EDGE_LIMIT);
    EXPECT_EQ(car->cyoa, 1234u);
    EXPECT_EQ(car->mass, 1000);
    EXPECT_EQ(car->hitpoints, 100);
    EXPECT_EQ(car->rad.y, 12);
    EXPECT_EQ(car->rad.x, 0);  // its sprite is on no sheet: no width
    EXPECT_EQ(car->anim.state, 0);
    // The model number is held to 1..1000.
    struct Model { int32_t which, base; };
    for (const Model &m : {Model{0, 0}, Model{-5, 0}, Model{1000, 999 * 6}, Model{1001, 999 * 6}}) {
        game.vehicle.which = m.which;
        EXPECT_EQ(vehicle_new()->spriteid, cars_base_id + m.base + 3) << m.which;
    }
    game.vehicle.which = 2;
    vehicle_drive_to(car, 320, 432);
    EXPECT_EQ(car->anim.state, 2);
    EXPECT_EQ(car->destpos.x, 320);
    vehicle_drive_to(nullptr, 1, 1);  // nothing
    EXPECT_EQ(item_vehicle_action(nullptr, THING_ACTION_TICK, 0), 0);
    // A sprite with a size but on no sheet gives no width either; on a sheet, half its width.
    SPRITE *s = sprite_get(car->spriteid);
    const SPRITE saved = *s;
    s->w = 64;
    EXPECT_EQ(vehicle_new()->rad.x, 0);
    atlas_init();
    s->atlas = atlas_get(0);
    EXPECT_EQ(vehicle_new()->rad.x, 32);
    *s = saved;
    atlas_exit();
    atlas_init();
}

TEST_F(Vehicle, BeyondTheRightEdgeTheLeaderInsideEndsTheMissionOnce) {
    for (bool inside : {true, false}) {
        main_reset();
        game_things_init();
        THING *leader = thing_new(THING_HUMAN);
        game.players[0] = leader;
        game.leader_playerid = 0;
        THING *car = car_at(650, 400, 1, 2);
        car->destpos = THING_XY{655, 400};
        if (inside) leader->inside_id = car->id;
        for (int i = 0; i < 5; ++i) item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(car->anim.state, 0);
        EXPECT_EQ(car->vel.x, 0);
        EXPECT_EQ(queued(MAIN_EVENT_MISSION_END), inside ? 1 : 0);
        EXPECT_EQ(car->fx, 0);
    }
    // On the last pixel of the map it is not beyond the edge yet.
    game_things_init();
    THING *car = car_at(static_cast<float>(map_pixels_w()), 400, 1, 2);
    car->destpos = THING_XY{static_cast<float>(map_pixels_w()) + 5.0f, 400};
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_NE(car->anim.state, 0);
    game.players[0] = nullptr;
}

TEST_F(Vehicle, DrivingToAPointSteersAndArrives) {
    THING *car = car_at(100, 400, 0, 2);
    car->destpos = THING_XY{300, 440};
    int guard = 0;
    while (car->anim.state == 2 && guard++ < 2000) {
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_LE(std::fabs(car->vel.x), 2.5f * 1.25f * 1.25f + 1e-4f);
        EXPECT_LE(std::fabs(car->vel.y), 0.5f + 1e-6f);
    }
    EXPECT_EQ(car->anim.state, 1);
    EXPECT_LE(std::hypot(car->pos.x - 300, car->pos.y - 440), std::sqrt(8.0f) + 0.01f);
    // On the point but still fast it has not arrived; slowed down, it has, driving either way.
    struct Row { float vx; int from, state; };
    for (const Row &r : {Row{2.0f, 2, 2}, Row{0.5f, 2, 1}, Row{0.5f, -2, 1}, Row{2.0f, -2, -2}}) {
        THING *c = car_at(300, 440, r.vx, r.from);
        c->destpos = THING_XY{300, 440};
        item_action(c, THING_ACTION_TICK, 0);
        EXPECT_EQ(c->anim.state, r.state) << r.vx << " " << r.from;
    }
}

TEST_F(Vehicle, DrivingOffTheMapSpeedsUpOnlyForAPointPastItsEdge) {
    auto first_step = [](float dest_x) {
        THING *car = car_at(100, 400, 0, 2);
        car->destpos = THING_XY{dest_x, 400};
        item_action(car, THING_ACTION_TICK, 0);
        const float v = car->vel.x;
        thing_free(car);
        return v;
    };
    const float w = static_cast<float>(map_pixels_w());
    EXPECT_NEAR(first_step(w), first_step(w - 1), 1e-5f);  // on the edge: the plain pull
    EXPECT_GT(first_step(w + 1), first_step(w) * 1.2f);
}

TEST_F(Vehicle, ItArrivesWithinAboutThreePixelsAndBarelyMoving) {
    // Arrived: at most 8 squared pixels from the point and under 0.5 squared speed.
    struct Row { float dx, dy, vx, vy; bool arrives; };
    const Row rows[] = {
        {2, 2, 0, 0, true},       {3, 0, 0, 0, false},        {0, 0, 0.7f, 0, true},
        {0, 0, 0.5f, 0.5f, false}, {-2, -2, 0, 0, true},       {0, 0, -0.7f, 0, true},
    };
    for (const Row &r : rows) {
        THING *car = car_at(300, 400, r.vx, 2);
        car->vel.y = r.vy;
        car->destpos = THING_XY{300 + r.dx, 400 + r.dy};
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(car->anim.state, r.arrives ? 1 : 2) << r.dx << " " << r.dy << " " << r.vx << " " << r.vy;
        thing_free(car);
    }
}

TEST_F(Vehicle, AHeavyCrateAheadStopsTheCarAndBothTakeTheSameDamage) {
    THING *car = car_at(100, 400, 0.5f, 1);
    THING *crate = item_new(ITEM_BASIC);
    crate->pos = THING_XYZ{130, 400, 0};
    crate->mass = 10;
    crate->hitpoints = 100;
    EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, crate->id), 1);
    EXPECT_EQ(car->anim.state, 0);
    EXPECT_EQ(car->vel.x, -0.5f);
    EXPECT_EQ(car->hitpoints, 100 - 5);
    EXPECT_EQ(crate->hitpoints, 100 - 5);
    EXPECT_EQ(car->stun, 60);
    EXPECT_EQ(car->shudder, 5);
    EXPECT_EQ(static_cast<uint8_t>(crate->shudder), 241);

    // A second touch while the car still shudders: it stops again, no damage.
    car->anim.state = 1;
    car->vel.x = 0.5f;
    EXPECT_EQ(item_action(car, THING_ACTION_PUSH, crate->id), 1);
    EXPECT_EQ(car->hitpoints, 95);
    EXPECT_EQ(crate->hitpoints, 95);
    EXPECT_EQ(car->anim.state, 0);

    // A crate behind, or the engine off: no crash.
    car->shudder = 0;
    car->anim.state = 1;
    car->vel.x = 0.5f;
    crate->pos.x = 80;
    item_action(car, THING_ACTION_PUSHED, crate->id);
    EXPECT_EQ(car->anim.state, 1);
    EXPECT_EQ(car->hitpoints, 95);

    // Switched off or parked, the car does not crash; a crate one pixel ahead is ahead.
    struct Crash { int state; float ahead; bool crashes; };
    for (const Crash &r : {Crash{0, 30, false}, Crash{3, 30, false}, Crash{1, 1.5f, true}, Crash{1, 0.5f, false}}) {
        car->shudder = 0;
        car->anim.state = static_cast<int8_t>(r.state);
        car->vel.x = 0.5f;
        crate->pos.x = car->pos.x + r.ahead;
        item_action(car, THING_ACTION_PUSHED, crate->id);
        EXPECT_EQ(car->vel.x, r.crashes ? -0.5f : 0.5f) << r.state << " " << r.ahead;
    }
    crate->pos.x = 130;
    car->hitpoints = 95;
    crate->hitpoints = 95;
    car->shudder = 0;
    car->anim.state = 1;

    // A shake beyond a byte's reach saturates.
    crate->pos.x = 130;
    car->vel.x = 20;
    crate->invincible_counter = 5;  // no run-over damage after the crash
    car->hitpoints = 1000;
    item_action(car, THING_ACTION_PUSHED, crate->id);
    EXPECT_EQ(car->shudder, 127);
    car->shudder = 0;
    car->anim.state = 1;
    car->vel.x = -20;  // reversing into it: the other end of a byte
    item_action(car, THING_ACTION_PUSHED, crate->id);
    EXPECT_EQ(car->shudder, -128);
    EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, 0), 0);  // nothing there
}

// A collision's events may free the car or the other thing: each stops the
// collision there, answering 1, and nothing more is written to either.
TEST_F(Vehicle, ACollisionEndsWhereItsEventsFreeOneOfThem) {
    const uint32_t die_on_hit = free_word(THING_EVENT_WAS_HIT);
    // The car destroyed by its crash into a heavy crate: the crate takes no damage.
    THING *car = car_at(100, 400, 0.5f, 1);
    THING *crate = crate_at(130, 10);
    car->events = die_on_hit;
    EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, crate->id), 1);
    EXPECT_EQ(car->id, 0);
    EXPECT_EQ(crate->hitpoints, 100);
    EXPECT_EQ(car->stun, 0);
    thing_free(crate);

    // A crate destroyed by being run over: the car is not paused, nor shaken by it.
    car = car_at(100, 400, 2, 1);
    THING *box = crate_at(120, 1);
    box->events = die_on_hit;
    EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, box->id), 1);
    EXPECT_EQ(box->id, 0);
    EXPECT_EQ(car->pause, 0);
    EXPECT_EQ(car->vel.x, 2);
    thing_free(car);

    // Freed by the bumps: the car by its own, the other by its.
    car_free_on = THING_EVENT_BUMP;
    for (int freed_car = 1; freed_car >= 0; --freed_car) {
        car = car_at(100, 400, 2, 1);
        box = crate_at(120, 1);
        (freed_car ? car : box)->events = die_on_hit;
        if (freed_car) box->events = die_on_hit;  // never told: the collision ended with the car
        EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, box->id), 1) << freed_car;
        EXPECT_EQ((freed_car ? car : box)->id, 0) << freed_car;
        if (freed_car) {
            EXPECT_NE(box->id, 0);
        }
        if (car->id) thing_free(car);
        if (box->id) thing_free(box);
    }

    // The car destroyed by a wall: it answers 0 and keeps the state it had.
    car_free_on = THING_EVENT_WAS_HIT;
    car = car_at(100, 400, 2, 1);
    car->events = die_on_hit;
    EXPECT_EQ(item_action(car, THING_ACTION_WALL, 0), 0);
    EXPECT_EQ(car->id, 0);
    EXPECT_EQ(car->anim.state, 1);
    EXPECT_EQ(car->shudder, 10);  // the damage's own shake, not the wall's
}

TEST_F(Vehicle, AZombieRunOverIsHitAndTheCarBarelySlows) {
    for (int i = 0; i < 20; ++i) {
        report_kit_reset();
        THING *car = car_at(100, 400, 1, 1);
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = THING_XYZ{120, 400, 0};
        z->mass = 3;
        z->hitpoints = 100;  // upright: it loses the whole damage
        EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, z->id), 1);
        EXPECT_EQ(z->shudder, 10);  // its own hit ran
        const int d = 100 - z->hitpoints;
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 5);
        EXPECT_NEAR(car->vel.x, 0.994f, 0.0005f);
        EXPECT_NEAR(z->vel.x, 1000.0f / 1003.0f, 1e-5f);
        EXPECT_EQ(z->invincible_counter, 30);
        EXPECT_EQ(car->pause, 1);
        EXPECT_LE(car->shudder, -1);
        EXPECT_GE(car->shudder, -3);
        EXPECT_LT(car->hitpoints, 100);
        thing_free(car);
        thing_free(z);
    }
    // The push shares the speed by mass; with no mass on either side nobody moves and nothing turns NaN.
    struct Masses { float car, zombie, zombie_vx, car_vx; };
    for (const Masses &m : {Masses{0, 0, 0, 2}, Masses{1, 1, 1, 0}, Masses{3, 1, 1.5f, 1}, Masses{0, 2, 0, -2}}) {
        THING *car = car_at(100, 400, 2, 1);
        car->mass = m.car;
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = THING_XYZ{120, 400, 0};
        z->mass = m.zombie;
        z->hitpoints = 100;
        report_kit_reset();
        item_action(car, THING_ACTION_PUSHED, z->id);
        EXPECT_FLOAT_EQ(z->vel.x, m.zombie_vx) << m.car << " " << m.zombie;
        EXPECT_FLOAT_EQ(car->vel.x, m.car_vx) << m.car << " " << m.zombie;
        thing_free(car);
        thing_free(z);
    }

    // Slower than 1, or a human, or a thing one drives over or through: no run-over.
    THING *car = car_at(100, 400, 0.5f, 1);
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = THING_XYZ{120, 400, 0};
    report_kit_reset();
    item_action(car, THING_ACTION_PUSHED, z->id);
    EXPECT_EQ(z->shudder, 0);  // not hit
    THING *h = thing_new(THING_HUMAN);
    h->pos = z->pos;
    car->vel.x = 2;
    EXPECT_EQ(item_action(car, THING_ACTION_PUSHED, h->id), 1);
    EXPECT_EQ(car->vel.x, 2);
    EXPECT_EQ(car->hitpoints, 100);
    for (int walkover : {1, 0}) {
        THING *o = item_new(ITEM_BASIC);
        o->pos = THING_XYZ{120, 400, 0};
        o->mass = 1;
        o->hitpoints = 100;
        o->walkover = static_cast<uint8_t>(walkover);
        car->vel.x = 2;
        car->pause = 0;
        item_action(car, THING_ACTION_PUSHED, o->id);
        EXPECT_EQ(car->pause, walkover ? 0 : 1) << walkover;
        thing_free(o);
    }
}

TEST_F(Vehicle, RunningOverAThingOfNoMassThumpsForANumberOfTicks) {
    real_slots();
    THING *car = car_at(100, 400, 2, 1);
    car->mass = 0;
    THING *box = crate_at(120, 0);
    item_action(car, THING_ACTION_PUSHED, box->id);
    const SYNTH_EFFECT_STATE *thump = slot_of(sound_thump_fx);
    ASSERT_NE(thump, nullptr);
    EXPECT_GE(thump->d, 25.0f);
    EXPECT_LE(thump->d, 50.0f);
}

TEST_F(Vehicle, WallHitsRuffleBetweenTheFloorAndTheCeiling) {
    real_slots();
    struct Row { float speed; float decay; };
    for (const Row &r : {Row{0.1f, 250}, Row{2.0f, 1000}, Row{0.5f, 500}}) {
        synth_effects_init(8, 10);
        car_claims_.clear();
        THING *car = car_at(100, 400, r.speed, 1);
        item_action(car, THING_ACTION_WALL, 0);
        ASSERT_FALSE(car_claims_.empty());
        const int32_t patch = synth_effect_register(car_claims_[0]);
        const SYNTH_EFFECT_STATE *ruffle = nullptr;
        for (const SYNTH_EFFECT_STATE &fx : synth_effects)
            if (fx.callback == patch) ruffle = &fx;
        ASSERT_NE(ruffle, nullptr);
        EXPECT_EQ(ruffle->d, r.decay) << r.speed;
        EXPECT_EQ(ruffle->a, 2);
        EXPECT_FLOAT_EQ(car->vel.x, -r.speed);
        EXPECT_EQ(static_cast<uint8_t>(car->shudder), 226);
        EXPECT_EQ(car->anim.state, 0);
        EXPECT_EQ(car->hitpoints, 100 - static_cast<int>(std::trunc(std::fabs(10 * r.speed))));
        // Still shaking from it: the next wall is ignored.
        const float v = car->vel.x;
        car_claims_.clear();
        item_action(car, THING_ACTION_WALL, 0);
        EXPECT_EQ(car->vel.x, v);
        EXPECT_TRUE(car_claims_.empty());
        thing_free(car);
    }
}

TEST_F(Vehicle, TheEngineKeepsItsOwnSlotAndLeavesAStolenOneAlone) {
    real_slots();
    game.vehicle.motor = GAME_VEHICLE_MOTOR{110, 55, 900, 40, 0.5f, 0.25f, 0.7f};
    THING *car = car_at(300, 400, 0, 1);
    item_action(car, THING_ACTION_TICK, 0);
    ASSERT_GE(car->fx, 1);
    SYNTH_EFFECT_STATE *fx = &synth_effects[car->fx - 1];
    EXPECT_EQ(fx->callback, synth_effect_register(engine_effect));
    EXPECT_EQ(fx->user, car->id);
    EXPECT_EQ(fx->freq, 110);
    EXPECT_EQ(fx->filt_high, 40);
    EXPECT_FLOAT_EQ(fx->q, 0.7f);
    EXPECT_FLOAT_EQ(fx->pitch, 0.5f);  // at rest: no load
    EXPECT_EQ(fx->state, 0);  // a fresh engine starts from its first state
    const int slot = car->fx;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, slot);  // kept, not claimed again

    // Another sound takes the slot: the car lets go without writing into it.
    fx->callback = synth_effect_register(sound_thump_fx);
    fx->user = 0;
    fx->state = 5;
    fx->q = 0.25f;
    car->anim.state = 0;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, 0);
    EXPECT_EQ(fx->state, 5);
    EXPECT_EQ(fx->q, 0.25f);
    // Nor is the slot its own when only the sound or only the owner matches.
    struct Taken { bool engine, this_car; };
    for (const Taken &k : {Taken{true, false}, Taken{false, true}}) {
        fx->callback = synth_effect_register(k.engine ? engine_effect : sound_thump_fx);
        fx->user = k.this_car ? car->id : car->id + 1;
        fx->state = 5;
        car->fx = slot;
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(car->fx, 0) << k.engine;
        EXPECT_EQ(fx->state, 5) << k.engine;
    }

    // Its own slot is released when the engine stops.
    car->anim.state = 1;
    item_action(car, THING_ACTION_TICK, 0);
    ASSERT_GE(car->fx, 1);
    SYNTH_EFFECT_STATE *own = &synth_effects[car->fx - 1];
    car->anim.state = 0;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(own->state, -1);
    EXPECT_EQ(car->fx, 0);
}

TEST_F(Vehicle, TheEngineInTheLastSlotIsKeptAndOnePastTheTableIsDropped) {
    real_slots();
    THING *car = car_at(300, 400, 0, 1);
    SYNTH_EFFECT_STATE &last = synth_effects[SYNTH_EFFECT_SLOTS - 1];
    last.callback = synth_effect_register(engine_effect);
    last.user = car->id;
    last.state = 1;
    car->fx = SYNTH_EFFECT_SLOTS;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, SYNTH_EFFECT_SLOTS);
    EXPECT_FLOAT_EQ(last.pitch, 0.5f);  // its engine ran there

    last.callback = 0;
    car->fx = SYNTH_EFFECT_SLOTS + 1;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_GE(car->fx, 1);
    EXPECT_LT(car->fx, SYNTH_EFFECT_SLOTS);  // claimed afresh, not kept

    // The first slot is kept as well, and a sounding engine is set running again.
    synth_effects_init(8, 10);
    SYNTH_EFFECT_STATE &first = synth_effects[0];
    first.callback = synth_effect_register(engine_effect);
    first.user = car->id;
    first.state = 2;
    car->fx = 1;
    car->pos.x = -100;  // left of the map the engine labours: 0.001 a pixel
    car->vel = THING_XYZ{0, 0, 0};
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, 1);
    EXPECT_EQ(first.state, 1);
    EXPECT_FLOAT_EQ(first.pitch, 0.5f + 3.0f * 0.1f);
    // An engine claimed afresh into the first slot is the car's too.
    for (int k = 0; k < 2 * SYNTH_EFFECT_SLOTS; ++k)
        if (synth_effect_index(sound_effect(sound_thump_fx)) == synth_effects_max() - 1) break;
    first.callback = 0;  // the next claim probes the first slot and finds it free
    car->fx = 0;
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, 1);
    EXPECT_EQ(first.callback, synth_effect_register(engine_effect));
}

TEST_F(Vehicle, WithTheSynthesizerOffTheEngineHoldsNoSlot) {
    THING *car = car_at(300, 400, 0, 1);
    item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(car->fx, 0);
}

TEST_F(Vehicle, TheTyresSoundAboveATenthAndOnlyNearTheGround) {
    struct Row { float vx, z; bool sounds; };
    for (const Row &r : {Row{0.1f, 0, false}, Row{0.11f, 0, true}, Row{-0.11f, 0, true}, Row{0.2f, -1.0f, true},
                         Row{0.2f, -1.5f, false}}) {
        THING *car = car_at(300, 400, r.vx, 0);  // engine off: the tyres are the only sound
        car->pos.z = r.z;
        car->gravity = 0;
        car_claims_.clear();
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(car_claims_.size(), r.sounds ? 1u : 0u) << r.vx << " " << r.z;
        thing_free(car);
    }
}

TEST_F(Vehicle, TheExhaustPuffsEveryFourthTickWhenReversingOrLoaded) {
    struct Row { float vx; int16_t load; int tick; bool puffs; };
    const Row rows[] = {
        {-1, 0, 4, true}, {-1, 0, 1, false}, {-1, 0, 5, false}, {1, 0, 4, false},  // reversing, on the fourth tick
        {0, 5, 4, false},  // a load of 5: one in one skips the puff
    };
    for (const Row &r : rows) {
        particles_init();
        THING *car = car_at(300, 400, r.vx, 1);
        car->anim.counter = r.load;
        game_ticks = r.tick;
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(particles_active() > 0, r.puffs) << r.vx << " " << r.load << " " << r.tick;
        thing_free(car);
    }
}

TEST_F(Vehicle, AnIdlingEngineSmokesLessThanADrivenOne) {
    THING *car = car_at(300, 400, 0, 1);
    game_set_vehicle(car);
    game.vehicle.engine_display = 0.25f;
    int puffs[2] = {};
    for (int k = 0; k < 2; ++k) {
        particles_init();
        for (game_ticks = 4; game_ticks <= 800; game_ticks += 4) {
            car->anim.state = k == 0 ? 1 : 2;
            car->pos = THING_XYZ{300, 400, 0};
            car->vel = THING_XYZ{0, 0, 0};
            car->destpos = THING_XY{600, 400};
            item_action(car, THING_ACTION_TICK, 0);
        }
        puffs[k] = particles_active();
    }
    // Idling squares the draw: about 29 in 100 puff against 50 in 100.
    EXPECT_GT(puffs[0], 0);
    EXPECT_GT(puffs[1], 0);
    EXPECT_LT(puffs[0] * 4, puffs[1] * 3) << puffs[0] << " " << puffs[1];
    game_set_vehicle(nullptr);
}

TEST_F(Vehicle, TheEngineSmokesOnlyBelowItsCondition) {
    THING *car = car_at(300, 400, 0, 0);
    car->anim.extra = 1;  // the damage smoke with the engine off
    game_set_vehicle(car);
    struct Row { float engine; bool smokes; };
    for (const Row &r : {Row{1.0f, false}, Row{0.0f, true}, Row{0.5f, false}, Row{0.4f, true}}) {
        particles_init();
        game.vehicle.engine_display = r.engine;
        for (game_ticks = 4; game_ticks <= 400; game_ticks += 4) item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(particles_active() > 0, r.smokes) << r.engine;
    }
    // Switched off and undamaged it never smokes.
    car->anim.extra = 0;
    particles_init();
    game.vehicle.engine_display = 0;
    for (game_ticks = 4; game_ticks <= 400; game_ticks += 4) item_action(car, THING_ACTION_TICK, 0);
    EXPECT_EQ(particles_active(), 0);
    car->anim.extra = 1;
    // It puffs every fourth tick only.
    for (int tick = 1; tick <= 4; ++tick) {
        particles_init();
        game_ticks = tick;
        item_action(car, THING_ACTION_TICK, 0);
        EXPECT_EQ(particles_active() > 0, tick == 4) << tick;
    }
    // A car with a body smokes from 0.4 of its width ahead of its middle.
    atlas_init();
    SPRITE *body = sprite_get(car->spriteid);
    const SPRITE saved_body = *body;
    body->atlas = atlas_get(0);
    body->w = 50;
    car->pos = THING_XYZ{300, 400, 0};
    car->vel = THING_XYZ{0, 0, 0};
    particles_init();
    game_ticks = 4;
    item_action(car, THING_ACTION_TICK, 0);
    ASSERT_EQ(particles_active(), 1);
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (const PARTICLE *p = particle_get(i); particle_is_active(p)) {
            EXPECT_NEAR(p->pos_x, 320.0f, 4.01f);
        }
    *body = saved_body;
    atlas_exit();
    atlas_init();

    // A worn chassis sheds parts when going faster than 0.5.
    game.vehicle.engine_display = 1;
    struct Shed { float chassis, vx; bool sheds; };
    for (const Shed &r : {Shed{0, 0.6f, true}, Shed{0, 0.5f, false}, Shed{0.75f, 2, false}, Shed{1, 2, false}}) {
        particles_init();
        game.vehicle.chassis_display = r.chassis;
        for (game_ticks = 8; game_ticks <= 800; game_ticks += 8) {
            car->pos = THING_XYZ{300, 400, 0};
            car->vel = THING_XYZ{r.vx, 0, 0};
            item_action(car, THING_ACTION_TICK, 0);
        }
        EXPECT_EQ(particles_active() > 0, r.sheds) << r.chassis << " " << r.vx;
    }
    // At three quarters not even the highest draw sheds; just below, only it does.
    std::vector<uint32_t> states{1};
    for (uint32_t st = 1; states.size() < (1u << 20);) {
        if (frnd_ex(&st, 0.0f, 1.0f) == 1.0f) break;
        states.push_back(st);
    }
    ASSERT_LT(states.size(), 1u << 20);
    auto sheds_from = [&](size_t back, float chassis) {
        particles_init();
        game.vehicle.chassis_display = chassis;
        *game_fx_seed() = states[states.size() - 1 - back];
        game_ticks = 8;
        car->pos = THING_XYZ{300, 400, 0};
        car->vel = THING_XYZ{2, 0, 0};
        item_action(car, THING_ACTION_TICK, 0);
        return particles_active() > 0;
    };
    size_t back = 0;
    while (back < 8 && !sheds_from(back, std::nextafter(0.75f, 0.0f))) ++back;
    ASSERT_LT(back, 8u);  // the draw that reaches 1 was found
    EXPECT_FALSE(sheds_from(back, 0.75f));
    game_set_vehicle(nullptr);
}

TEST_F(Vehicle, RidersGetInAndOutWithOneDoorSoundATick) {
    THING *car = car_at(300, 400, 0, 0);
    THING *a = thing_new(THING_HUMAN), *b = thing_new(THING_HUMAN);
    car_claims_.clear();
    EXPECT_EQ(item_action(car, THING_ACTION_GOT_IN, a->id), 1);
    EXPECT_EQ(item_action(car, THING_ACTION_GOT_IN, b->id), 1);
    EXPECT_EQ(a->stun, 60);
    EXPECT_EQ(b->stun, 60);
    EXPECT_EQ(car_claims_.size(), 3u);  // one door: noise, pulse, noise
    EXPECT_EQ(static_cast<uint8_t>(car->shudder), 246);

    struct Row { float dir; float y, vy, aim; };
    for (const Row &r : {Row{0, 400 - 12, -2, 1}, Row{1, 400 + 12, 2, 179}}) {
        ++zov_ticks;
        car_claims_.clear();
        a->move_dir.x = r.dir;
        EXPECT_EQ(item_action(car, THING_ACTION_GOT_OUT, a->id), 1);
        EXPECT_EQ(a->pos.x, 300);
        EXPECT_EQ(a->pos.y, r.y);
        EXPECT_EQ(a->vel.y, r.vy);
        EXPECT_EQ(a->aim_angle, r.aim);
        EXPECT_EQ(a->stun, 25);
        EXPECT_EQ(car_claims_.size(), 3u);
    }
    EXPECT_EQ(item_action(car, 16, a->id), 1);
}

TEST_F(Vehicle, TheDoorsPulseRisesGettingInAndFallsGettingOut) {
    THING *car = car_at(300, 400, 0, 0);
    THING *rider = thing_new(THING_HUMAN);
    struct Row { int32_t code; float freq, freq2; };
    for (const Row &r : {Row{THING_ACTION_GOT_IN, 75, 375}, Row{THING_ACTION_GOT_OUT, 375, 75}}) {
        real_slots();
        car_claims_.clear();
        ++zov_ticks;
        item_action(car, r.code, rider->id);
        ASSERT_EQ(car_claims_.size(), 3u);
        const SYNTH_EFFECT_STATE *pulse = slot_of(car_claims_[1]);
        ASSERT_NE(pulse, nullptr);
        EXPECT_EQ(pulse->freq, r.freq) << r.code;
        EXPECT_EQ(pulse->freq2, r.freq2) << r.code;
        EXPECT_EQ(pulse->delay, 10) << r.code;
    }
}

TEST_F(Vehicle, TheLampsLightAheadAndDimWhileParkedAndShaken) {
    // Lamps 16 pixels past the front: tile (20, 24) for a car at (300, 392) with no sprite.
    struct Row { int state; int16_t stun; float share; };
    float full = 0;
    for (const Row &r : {Row{1, 0, 1}, Row{3, 0, 1}, Row{3, 5, 0.5f}, Row{-2, 5, 1}}) {
        game_reset();
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        map_clear_to(TILE_FLOOR);
        THING *car = car_at(300, 392, 0, r.state);
        car->stun = r.stun;
        car->destpos = THING_XY{600, 392};
        item_action(car, THING_ACTION_TICK, 0);
        const float seen = lamp_light(20, 24);
        if (full == 0) full = seen;
        EXPECT_GT(seen, 0.0f) << r.state;
        EXPECT_FLOAT_EQ(seen, r.share * full) << r.state << " " << r.stun;
        thing_free(car);
    }
}

struct CarPlot { int sprite; };
std::vector<CarPlot> car_plots_;
void record_car_plot(const SPRITE *s, int, int, void *) { car_plots_.push_back({sprite_get_id(s)}); }

TEST_F(Vehicle, DrawsTheWheelThenTheBody) {
    atlas_exit();
    atlas_init();
    const int base = cars_base_id;
    std::vector<SPRITE> saved;
    for (int id = base; id < base + 6; ++id) {
        saved.push_back(*sprite_get(id));
        sprite_get(id)->atlas = atlas_get(0);
        sprite_get(id)->w = 64;
        sprite_get(id)->h = 32;
    }
    sprite_set_plot_recorder(record_car_plot, nullptr);
    THING *car = car_at(300, 400, 0, 0);
    struct Row { float vx; int counter; int wheel; };
    for (const Row &r : {Row{0, 0, 5}, Row{0.1f, 0, 4}, Row{0.2f, 0, 5}, Row{-0.1f, 0, 5}, Row{0, 10, 5}, Row{0.15f, 0, 4}, Row{0.1f, 1, 4}, Row{0.09f, 0, 5}}) {
        car_plots_.clear();
        car->vel.x = r.vx;
        car->anim.counter = r.counter;
        EXPECT_EQ(item_action(car, THING_ACTION_DRAW, 0), 1);
        ASSERT_EQ(car_plots_.size(), 2u);
        EXPECT_EQ(car_plots_[0].sprite, base + r.wheel) << r.vx;
        EXPECT_EQ(car_plots_[1].sprite, car->spriteid);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    for (int id = base; id < base + 6; ++id) *sprite_get(id) = saved[id - base];
    atlas_exit();
    atlas_init();
}

TEST_F(Vehicle, FallenPartsBounceAlongTheRoad) {
    PARTICLE p{};
    p.pos_z = -0.1f;
    p.vel_z = 1;
    p.vel_x = 1;
    p.rotate = 4;
    bounce_particle_update(&p);
    EXPECT_EQ(p.pos_z, 0);
    EXPECT_LT(p.vel_z, 0);
    EXPECT_GE(p.vel_z, -1.15f * 1.25f);
    EXPECT_NEAR(p.vel_x, 0.75f + 0.1f, 1e-6f);  // g = 0.1 x 4 held to 1, then a quarter
    // Down to exactly the ground is a landing too.
    PARTICLE q{};
    q.pos_z = -0.15f;
    q.vel_x = 1;
    EXPECT_EQ(bounce_particle_update(&q), 0);
    EXPECT_EQ(q.pos_z, 0);
    EXPECT_LT(q.vel_z, 0);
    EXPECT_EQ(bounce_particle_update(nullptr), 0);
}

}  // namespace
