#include <gtest/gtest.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "bucket_kit.h"
#include "sound_kit.h"
#include "world_kit.h"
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
#include "src/vehicle.h"
#include "src/tiledef.h"
#include "src/weapons.h"

namespace {

// Script events the things under test received, as "<code> <id>".
std::vector<std::string> item_events_;
// When set, an event of that code frees the thing named, as a script could: the first one past
// the number to let by.
int items_free_on_ = -1, items_free_skip_ = 0;
THING *items_free_this_ = nullptr;
void word_items_event(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    const int code = fs_get_int(sys, -1);
    item_events_.push_back(std::to_string(code) + " " + std::to_string(thing_id(t)));
    if (code == items_free_on_ && items_free_skip_-- > 0) return;
    if (code == items_free_on_ && items_free_this_ && items_free_this_->id) {
        items_free_on_ = -1;
        thing_free(items_free_this_);
    }
}
const fs_func_row items_test_words[] = {{"items-event", word_items_event, 0}};


constexpr int CLUB = 9;

class Items : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::floor_map(0, 40, 30));
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        game.curmapview = 0;
        camera.x = 100;
        camera.y = 100;
        game_ticks = 0;
        zov_ticks = 1000;
        mrand_seed = 31;
        item_events_.clear();
        items_free_on_ = -1;
        items_free_skip_ = 0;
        items_free_this_ = nullptr;
        sound_log_start();
    }
    void TearDown() override {
        sound_log_stop();
        sprite_set_plot_recorder(nullptr, nullptr);
        script_reset();
        game_things_init();
        map_reset();
        weapons_init();
        chara_reset();
        game_reset();
        report_kit_reset();
        game_ticks = 0;
    }
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), items_test_words);
        script_do(": on-items-event items-event ;");
        report_kit_reset();
    }
    static uint32_t events_handle() { return script_find_word_handle("on-items-event"); }

    static THING *item_at(int subtype, float x, float y, float z = 0.0f) {
        THING *t = item_new(subtype);
        t->pos = THING_XYZ{x, y, z};
        t->oldpos = t->pos;
        return t;
    }
    static THING *weapon_at(int id, float x, float y, float z) {
        THING *w = weapon_new(id);
        w->pos = THING_XYZ{x, y, z};
        w->oldpos = w->pos;
        return w;
    }
    // A club thrown at 4 px a tick toward +x, on the flying layer at height -5.
    static THING *club_in_flight() {
        THING *w = weapon_at(CLUB, 100, 100, -5);
        w->invincible_counter = 0;
        w->layer = 0;
        w->hitpoints = 20;
        w->vel = THING_XYZ{4, 0, 0};
        return w;
    }
    // One pass of the thing update over one thing, as the mission tick runs it.
    static void tick(THING *t) {
        if (!t->id) return;
        if (t->invincible_counter) --t->invincible_counter;
        if (t->pause != 0) {
            t->pause = static_cast<int8_t>(t->pause > 0 ? t->pause - 1 : t->pause + 1);
            thing_action_ex(t, THING_ACTION_PAUSED_TICK, 0);
            return;
        }
        thing_action_ex(t, THING_ACTION_TICK, 0);
        if (t->id) ++t->tick_count;
    }
};

TEST_F(Items, MakingNamingAndOpening) {
    THING *t = item_new(ITEM_PICKUP);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeid_, THING_ITEM);
    EXPECT_EQ(t->subtypeid, ITEM_PICKUP);
    EXPECT_EQ(thing_info_[THING_ITEM].action, item_action);

    struct Row { int subtype; const char *name; };
    for (const Row &r : {Row{0, "basic"}, Row{1, "pickup"}, Row{2, "weapon"}, Row{3, "vehicle"}, Row{4, "unknown"},
                         Row{-1, "unknown"}}) {
        t->subtypeid = static_cast<uint8_t>(r.subtype);
        EXPECT_STREQ(item_name(t), r.name) << r.subtype;
    }
    EXPECT_STREQ(item_name(nullptr), "unknown");

    EXPECT_EQ(item_set_open(t, 1), 1);
    EXPECT_EQ(t->item.opened, 1);
    EXPECT_EQ(item_set_open(t, 1), 0);  // already open
    EXPECT_EQ(item_set_open(t, 0), 1);
    THING *z = thing_new(THING_ZOMBIE);
    EXPECT_EQ(item_set_open(z, 1), 0);
    EXPECT_EQ(z->item.opened, 0);

    // A full table gives no item.
    int made = 0;
    while (item_new(ITEM_BASIC)) ++made;
    EXPECT_GT(made, 500);
    EXPECT_EQ(item_new(ITEM_BASIC), nullptr);
}

TEST_F(Items, FirstTickHitpointsFollowTheMass) {
    struct Row { float mass; int hp, after; };
    for (const Row &r : {Row{7.9f, 1, 7}, Row{0.5f, 1, 1}, Row{1.0f, 1, 1}, Row{20.0f, 3, 3}, Row{12.5f, 1, 12}}) {
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->mass = r.mass;
        t->hitpoints = r.hp;
        tick(t);
        EXPECT_EQ(t->hitpoints, r.after) << r.mass;
        t->hitpoints = 1;
        tick(t);  // only the first tick
        EXPECT_EQ(t->hitpoints, 1);
        thing_free(t);
    }
}

TEST_F(Items, DamageFollowsTheTable) {
    WEAPON_INFO *club = weapon_info(CLUB);
    struct Row { int subtype; bool unbreakable; int no_hit, invincible, damage, forced, lost; int shudder; int hp = 20; };
    const Row rows[] = {
        {ITEM_BASIC, false, 0, 0, 3, 0, 3, 10},   {ITEM_BASIC, false, 0, 0, -4, 0, 4, 10},
        {ITEM_BASIC, false, 0, 0, 0, 0, 1, 10},   // unforced 0 still costs 1
        {ITEM_BASIC, false, 0, 0, 0, 1, 0, 10},   // forced 0 costs nothing
        {ITEM_BASIC, false, 1, 0, 5, 0, 0, 10},   // no_hit: shakes only
        {ITEM_BASIC, false, 0, 5, 5, 0, 0, 0},    // invincible
        {ITEM_WEAPON, true, 0, 0, 5, 0, 0, 0},    // unbreakable weapon
        {ITEM_WEAPON, false, 0, 0, 5, 0, 5, 10},
        {ITEM_BASIC, false, 0, 0, 5, 0, 0, 0, 0},  // already broken: no more
        {ITEM_BASIC, false, 0, 0, 5, 0, 5, 10, 1},
    };
    for (const Row &r : rows) {
        club->unbreakable = r.unbreakable;
        THING *t = item_at(r.subtype, 100, 100);
        t->itemtype = CLUB;
        t->hitpoints = r.hp;
        t->no_hit = static_cast<uint8_t>(r.no_hit);
        t->invincible_counter = static_cast<uint8_t>(r.invincible);
        sound_log_start();
        item_damage_ex(t, 100, 100, 0, r.damage, r.forced);
        EXPECT_EQ(r.hp - t->hitpoints, r.lost) << r.damage << " " << r.forced << " " << r.no_hit << " " << r.hp;
        EXPECT_EQ(t->shudder, r.shudder) << r.hp;
        EXPECT_EQ(sounds_logged(), 1);  // the shred always sounds
        thing_free(t);
    }
    // Not an item: nothing at all.
    THING *z = thing_new(THING_ZOMBIE);
    z->hitpoints = 5;
    sound_log_start();
    item_damage_ex(z, 0, 0, 0, 3, 1);
    EXPECT_EQ(z->hitpoints, 5);
    EXPECT_EQ(sounds_logged(), 0);
}

TEST_F(Items, ABreakRaisesBreakThenFreeAndASparkGoesQuietly) {
    boot();
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->events = events_handle();
    crate->spriteid = 1;
    crate->hitpoints = 0;
    crate->tick_count = 3;
    const std::string id = std::to_string(crate->id);
    tick(crate);
    EXPECT_EQ(crate->id, 0);
    EXPECT_EQ(item_events_, (std::vector<std::string>{"6 " + id, "31 " + id}));

    item_events_.clear();
    THING *spark = item_at(ITEM_SPARK, 100, 100);
    spark->events = events_handle();
    spark->hitpoints = 0;
    spark->tick_count = 3;
    sound_log_start();
    tick(spark);
    EXPECT_EQ(spark->id, 0);
    EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "6 " + std::to_string(thing_id(spark))), 0);
    EXPECT_EQ(sounds_logged(), 0);
}

TEST_F(Items, ThrownWeaponsHurtZombiesNotHumans) {
    WEAPON_INFO *club = weapon_info(CLUB);
    // The weapon wears 1 to the target's mass plus 1, at most 5.
    struct Row { float power; int lo, hi; float mass = 3; int most_wear = 4; };
    for (const Row &r : {Row{1.0f, 1, 5}, Row{3.0f, 3, 5}, Row{0.5f, 0, 2}, Row{1.0f, 1, 5, 10, 5}}) {
        club->power = r.power;
        int most_wear = 0, least_wear = 99;
        for (int i = 0; i < 30; ++i) {
            report_kit_reset();
            THING *z = thing_new(THING_ZOMBIE);
            z->pos = THING_XYZ{110, 100, 0};
            z->mass = r.mass;
            z->hitpoints = 100;  // upright: it loses the whole damage
            THING *w = weapon_at(CLUB, 100, 100, -5);
            w->invincible_counter = 0;
            w->layer = 0;
            w->hitpoints = 20;
            w->mass = 1;
            w->vel = THING_XYZ{4, 0, 0};
            EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, z->id), 1);
            const int d = 100 - z->hitpoints;
            EXPECT_GE(d, r.lo) << r.power;
            EXPECT_LE(d, r.hi) << r.power;
            EXPECT_GE(w->hitpoints, 15);  // wears at most 5
            EXPECT_LT(w->hitpoints, 20);
            most_wear = std::max(most_wear, 20 - w->hitpoints);
            least_wear = std::min(least_wear, 20 - w->hitpoints);
            EXPECT_GT(z->vel.x, 0.0f);
            EXPECT_EQ(z->pause, 3);
            EXPECT_EQ(w->just_hit_id, z->id);
            thing_free(z);
            thing_free(w);
        }
        EXPECT_EQ(most_wear, r.most_wear) << r.mass;
        EXPECT_EQ(least_wear, 1) << r.mass;
    }

    // A human is pushed and the weapon wears, but the human is not hurt.
    club->power = 5;
    THING *h = thing_new(THING_HUMAN);
    h->pos = THING_XYZ{110, 100, 0};
    h->mass = 3;
    h->hitpoints = 7;
    THING *w = weapon_at(CLUB, 100, 100, -5);
    w->invincible_counter = 0;
    w->layer = 0;
    w->hitpoints = 20;
    w->vel = THING_XYZ{4, 0, 0};
    report_kit_reset();
    EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, h->id), 1);
    EXPECT_GT(h->vel.x, 0.0f);
    EXPECT_EQ(h->hitpoints, 7);
    EXPECT_LT(w->hitpoints, 20);

    // Lying on layer 1 it is no missile: the bump is only noted.
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = THING_XYZ{110, 100, 0};
    THING *lying = weapon_at(CLUB, 100, 100, 0);
    lying->invincible_counter = 0;
    lying->vel = THING_XYZ{4, 0, 0};
    lying->hitpoints = 20;
    report_kit_reset();
    EXPECT_EQ(item_action(lying, THING_ACTION_PUSHED, z->id), 0);
    EXPECT_EQ(lying->nearest_interact_id, z->id);
    EXPECT_EQ(lying->hitpoints, 20);
    EXPECT_EQ(z->vel.x, 0.0f);
    EXPECT_EQ(z->shudder, 0);  // not hit
}

TEST_F(Items, ThrownCratesShareMomentumAndWeightlessOnesPushNothing) {
    struct Row { float mass_i, mass_t; bool pushed; float z = -5; uint8_t layer = 0; };
    const Row rows[] = {
        {4, 4, true}, {1, 3, true}, {3, 1, true}, {0, 0, false}, {2, -2, false},
        {4, 4, true, -1.0f},       // just off the ground: in flight
        {4, 4, false, -0.5f},      // not yet
        {4, 4, false, -5.0f, 1},   // off the ground layer
    };
    for (const Row &r : rows) {
        THING *i = item_at(ITEM_BASIC, 100, 100, r.z);
        i->layer = r.layer;
        i->mass = r.mass_i;
        i->hitpoints = 10;
        i->vel = THING_XYZ{2, 0, 0};
        THING *t = item_at(ITEM_BASIC, 110, 100);
        t->mass = r.mass_t;
        t->hitpoints = 10;
        EXPECT_EQ(item_action(i, THING_ACTION_PUSHED, t->id), 0);
        EXPECT_EQ(t->vel.x != 0.0f, r.pushed) << r.mass_i << " " << r.mass_t << " " << r.z << " " << int(r.layer);
        EXPECT_TRUE(std::isfinite(i->vel.x));
        if (r.pushed) {
            const float share = r.mass_i / (r.mass_i + r.mass_t);  // of the thrown one's momentum
            EXPECT_FLOAT_EQ(t->vel.x, 2 * share * 3) << r.mass_i << " " << r.mass_t;
            EXPECT_FLOAT_EQ(i->vel.x, 2 - 2 * (1 - share) * 1.5f) << r.mass_i << " " << r.mass_t;
            EXPECT_EQ(i->pause, 3);
            EXPECT_GE(i->invincible_counter, 15);
        } else {
            EXPECT_EQ(i->vel.x, 2.0f);  // no share taken: it keeps its speed
        }
        thing_free(i);
        thing_free(t);
    }
    // Moving apart or passing by: no collision.
    for (const THING_XYZ vel : {THING_XYZ{-2, 0, 0}, THING_XYZ{0, 2, 0}}) {
        THING *i = item_at(ITEM_BASIC, 100, 100, -5);
        i->vel = vel;
        THING *t = item_at(ITEM_BASIC, 110, 100);
        item_action(i, THING_ACTION_PUSHED, t->id);
        EXPECT_EQ(t->vel.x, 0.0f) << vel.y;
        EXPECT_EQ(t->vel.y, 0.0f) << vel.y;
        EXPECT_EQ(i->pause, 0) << vel.y;
        EXPECT_EQ(i->nearest_interact_id, t->id);
        thing_free(i);
        thing_free(t);
    }
}

// What a thrown thing may hit: a zombie from any side and even when lobbed (unless it lies
// low), never a human or an invincible thing; a pickup and a weapon without thrower only push.
TEST_F(Items, WhatAThrownThingHits) {
    THING *thrower = thing_new(THING_HUMAN);
    thrower->pos = THING_XYZ{300, 300, 0};
    struct Row { const char *what; int target, subtype; float vx, vy; int lob, low, invincible; bool thrown, pushed, hit; float tx = 110; };
    const Row rows[] = {
        {"crate at crate", THING_ITEM, ITEM_BASIC, 2, 0, 0, 0, 0, true, true, true},
        {"crate at human", THING_HUMAN, ITEM_BASIC, 2, 0, 0, 0, 0, true, false, false},
        {"crate at zombie", THING_ZOMBIE, ITEM_BASIC, 2, 0, 0, 0, 0, true, true, true},
        {"crate past zombie", THING_ZOMBIE, ITEM_BASIC, 0, 2, 0, 0, 0, true, true, true},
        {"crate at invincible crate", THING_ITEM, ITEM_BASIC, 2, 0, 0, 0, 5, true, false, false},
        {"lobbed crate at crate", THING_ITEM, ITEM_BASIC, 2, 0, 1, 0, 0, true, false, false},
        {"lobbed crate at zombie", THING_ZOMBIE, ITEM_BASIC, 2, 0, 1, 0, 0, true, true, true},
        {"lobbed crate at low zombie", THING_ZOMBIE, ITEM_BASIC, 2, 0, 1, 1, 0, true, false, false},
        {"pickup at crate", THING_ITEM, ITEM_PICKUP, 2, 0, 0, 0, 0, true, true, false},
        // A weapon moving away from a zombie it overlaps: hits only when someone threw it.
        {"thrown weapon", THING_ZOMBIE, ITEM_WEAPON, -2, 0, 0, 0, 0, true, true, true},
        {"dropped weapon", THING_ZOMBIE, ITEM_WEAPON, -2, 0, 0, 0, 0, false, true, false},
        // Right on top of each other: the one moving toward -x is the one coming on.
        {"crate on crate, to -x", THING_ITEM, ITEM_BASIC, -2, 0, 0, 0, 0, true, true, true, 100},
        {"crate on crate, to +x", THING_ITEM, ITEM_BASIC, 2, 0, 0, 0, 0, true, false, false, 100},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        THING *i = r.subtype == ITEM_WEAPON ? weapon_at(CLUB, 100, 100, -5) : item_at(r.subtype, 100, 100, -5);
        i->invincible_counter = 0;
        i->layer = 0;
        i->mass = 4;
        i->hitpoints = 10;
        i->vel = THING_XYZ{r.vx, r.vy, 0};
        i->lob_mode = static_cast<uint8_t>(r.lob);
        if (r.thrown) i->throwerid = thrower->id;
        THING *t = thing_new(r.target);
        t->pos = THING_XYZ{r.tx, 100, 0};
        t->oldpos = t->pos;
        t->mass = 4;
        t->hitpoints = 10;
        t->low_profile = static_cast<uint8_t>(r.low);
        t->invincible_counter = static_cast<uint8_t>(r.invincible);
        EXPECT_EQ(item_action(i, THING_ACTION_PUSHED, t->id), 0);  // none of them a weapon coming on
        EXPECT_EQ(t->vel.x != 0.0f || t->vel.y != 0.0f, r.pushed);
        EXPECT_EQ(i->pause, r.hit ? 3 : 0);
        thing_free(i);
        thing_free(t);
    }
}

// In the air a thrown weapon is held up by its lift; a thing floats only with both a rate and a height.
TEST_F(Items, InTheAirOnlyAThrownWeaponLifts) {
    THING *thrower = thing_new(THING_HUMAN);
    weapon_info(CLUB)->thrown_lift = 1.0f;
    struct Row { bool weapon, thrown; float floatval, floatheight; float vz; };
    // Floating at phase 0 from 5 up toward 3 up: 2 px too high, pulled down by 0.15.
    const Row rows[] = {
        {true, true, 0, 0, -0.15f}, {true, false, 0, 0, 0}, {false, false, 1, 0, 0}, {false, false, 0, 5, 0},
        {false, false, 0, 3, 0},    {false, false, 1, 3, 0.15f},
    };
    for (const Row &r : rows) {
        THING *t = r.weapon ? weapon_at(CLUB, 100, 100, -5) : item_at(ITEM_BASIC, 100, 100, -5);
        t->hitpoints = 10;
        t->tick_count = 3;
        t->invincible_counter = 0;
        t->gravity = 0.0f;
        t->vel = THING_XYZ{0, 0, 0};
        t->anim.floatval = r.floatval;
        t->anim.floatheight = r.floatheight;
        t->thingseed = 0;
        if (r.thrown) t->throwerid = thrower->id;
        tick(t);
        EXPECT_FLOAT_EQ(t->vel.z, r.vz) << r.weapon << " " << r.thrown << " " << r.floatval << " " << r.floatheight;
        thing_free(t);
    }
}

// A thrown weapon only shakes the car and is stunned by it; the car takes no damage and thumps.
TEST_F(Items, AThrownWeaponBouncesOffTheCar) {
    THING *car = item_at(ITEM_VEHICLE, 110, 100);
    car->mass = 20;
    car->hitpoints = 50;
    THING *w = club_in_flight();
    w->mass = 5;  // r = 0.2 of the momentum
    sound_log_start();
    EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, car->id), 1);
    EXPECT_EQ(car->shudder, 10);
    EXPECT_EQ(car->hitpoints, 50);
    EXPECT_EQ(w->stun, 15);
    SoundFields fx{};
    ASSERT_TRUE(sound_last_of(sound_thump_fx, &fx));
    EXPECT_EQ(fx.max, 6);
    EXPECT_EQ(fx.i, 20);
    EXPECT_EQ(fx.j, 2);
    EXPECT_GE(fx.d, 160.0f);  // 150 + frnd(0.5, 2) x r x 100
    EXPECT_LE(fx.d, 190.0f);
    EXPECT_EQ(fx.s, 0.125f);
    EXPECT_EQ(fx.r, 50.0f);
    EXPECT_GE(fx.filt, 2500.0f);
    EXPECT_LE(fx.filt, 10000.0f);
    EXPECT_GE(fx.q, 0.5f);
    EXPECT_LE(fx.q, 0.8f);
    EXPECT_GE(fx.pitch, 0.5f);
    EXPECT_LE(fx.pitch, 1.0f);
    EXPECT_FLOAT_EQ(car->vel.x, 4.0f * 0.2f * 3.0f);
    EXPECT_FLOAT_EQ(w->vel.x, 4.0f - 4.0f * 0.8f * 1.5f);
}

// A lobbed weapon flies over what it meets.
TEST_F(Items, ALobbedWeaponHitsNothing) {
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = THING_XYZ{110, 100, 0};
    z->mass = 3;
    z->hitpoints = 100;
    for (const int lob : {0, 1}) {
        THING *w = club_in_flight();
        w->mass = 1;
        w->lob_mode = static_cast<uint8_t>(lob);
        z->hitpoints = 100;
        z->invincible_counter = 0;
        EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, z->id), lob ? 0 : 1);
        EXPECT_EQ(z->hitpoints < 100, !lob);
        EXPECT_EQ(w->hitpoints < 20, !lob);
        thing_free(w);
    }
}

TEST_F(Items, AWalkoverNotesOnlyALivingThing) {
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    THING *z = thing_new(THING_ZOMBIE);
    EXPECT_EQ(item_action(crate, THING_ACTION_WALKOVER, z->id), 0);
    EXPECT_EQ(crate->overlap_id, z->id);
    const int gone = z->id;
    thing_free(z);
    item_action(crate, THING_ACTION_WALKOVER, gone);
    EXPECT_EQ(crate->overlap_id, 0);
}

TEST_F(Items, ASparkBurnsThirtyTicksAfterItsFirstBounce) {
    auto drop = [] {
        THING *s = item_at(ITEM_SPARK, 200, 200, -6);
        s->hitpoints = 1;
        s->mass = 0.1f;
        s->nocollide = 1;
        return s;
    };
    THING *s = drop();
    int ticks = 0, bounced_at = -1;
    while (s->id && ticks < 200) {
        tick(s);
        ++ticks;
        if (bounced_at < 0 && s->id && s->anim.counter != 0) bounced_at = ticks;
    }
    ASSERT_GT(bounced_at, 0);
    EXPECT_EQ(s->id, 0);
    EXPECT_EQ(ticks - bounced_at, 30);

    // Lying burning, it sets a crate alight and is used up at once.
    THING *crate = item_at(ITEM_BASIC, 230, 200);
    crate->flammability = 100;
    crate->hitpoints = 10;
    s = drop();
    while (s->id && s->anim.counter == 0) tick(s);
    ASSERT_NE(s->id, 0);
    EXPECT_EQ(item_action(s, THING_ACTION_WALKOVER, crate->id), 1);
    EXPECT_NE(crate->burning, 0);
    EXPECT_EQ(s->hitpoints, 0);
    tick(s);
    EXPECT_EQ(s->id, 0);
}

TEST_F(Items, AThrownItemHittingAWallLandsHard) {
    map_set_tile(8, 6, TILE_BLOCK);
    THING *thrower = thing_new(THING_HUMAN);
    // One still invincible from its last landing does not land hard again.
    for (const int invincible : {0, 20}) {
        THING *t = item_at(ITEM_BASIC, 120, 100, -8);
        t->hitpoints = 10;
        t->throwerid = thrower->id;
        t->vel = THING_XYZ{8, 0, 0};
        t->invincible_counter = static_cast<uint8_t>(invincible);
        sound_log_start();
        int guard = 0;
        while (!t->wall_hit && guard++ < 10) tick(t);
        ASSERT_TRUE(t->wall_hit);
        EXPECT_EQ(t->shudder, invincible ? 0 : 5);
        EXPECT_GE(t->invincible_counter, 5);
        EXPECT_EQ(sounds_of(sound_thump_fx) > 0, !invincible);
        thing_free(t);
    }
}

// What a player hears of an item: the thump of a hard landing, the shred of a break by its mass,
// and the shred of a hit, higher the fewer hitpoints are left.
TEST_F(Items, TheSoundsOfLandingBreakingAndBeingHit) {
    for (const float mass : {1.0f, 3.0f, 5.0f}) {
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->mass = mass;
        sound_log_start();
        EXPECT_EQ(item_action(t, THING_ACTION_HARD_LANDING, t->id), 0);
        EXPECT_EQ(t->pause, 3);
        EXPECT_EQ(t->shudder, 5);
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(sound_thump_fx, &fx)) << mass;
        EXPECT_EQ(fx.i, 20);
        EXPECT_FLOAT_EQ(fx.freq, std::max(150.0f, 550.0f / (mass + 0.1f))) << mass;
        EXPECT_EQ(fx.filt, 1000.0f);
        EXPECT_EQ(fx.d, 150.0f);
        EXPECT_EQ(fx.q, 0.5f);
        EXPECT_GE(fx.pitch, 1.0f);  // x 2 frnd(0.5, 2)
        EXPECT_LE(fx.pitch, 4.0f);
        thing_free(t);
    }
    THING *ghost = item_at(ITEM_BASIC, 100, 100);
    ghost->nocollide = 1;
    sound_log_start();
    item_action(ghost, THING_ACTION_HARD_LANDING, ghost->id);
    EXPECT_EQ(sounds_logged(), 0);
    EXPECT_EQ(ghost->pause, 0);
    EXPECT_EQ(ghost->shudder, 0);
    thing_free(ghost);

    // f = s / (s + 2) with s = mass - 0.5, none below half a unit.
    struct Break { float mass, f; };
    for (const Break &b : {Break{0.25f, 0.0f}, Break{2.5f, 0.5f}, Break{4.5f, 2.0f / 3.0f}}) {
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->mass = b.mass;
        t->spriteid = 1;
        t->hitpoints = 0;
        t->tick_count = 3;
        sound_log_start();
        tick(t);
        EXPECT_EQ(t->id, 0);
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(shred_effect, &fx)) << b.mass;
        EXPECT_EQ(fx.a, 2.0f);
        EXPECT_FLOAT_EQ(fx.d, b.f * 50.0f + 5.0f) << b.mass;
        EXPECT_EQ(fx.s, 0.5f);
        EXPECT_EQ(fx.r, std::trunc(b.f * 1000.0f + 50.0f)) << b.mass;
        EXPECT_FLOAT_EQ(fx.pitch, (1.0f - b.f) * 5.0f + 0.5f) << b.mass;
    }

    struct Hit { int hp; float pitch; };
    for (const Hit &h : {Hit{3, 1.25f}, Hit{0, 3.5f}, Hit{-2, 3.5f}, Hit{1, 2.0f}}) {
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->hitpoints = h.hp;
        sound_log_start();
        item_damage_ex(t, 100, 100, 0, 1, 0);
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(shred_effect, &fx)) << h.hp;
        EXPECT_FLOAT_EQ(fx.pitch, h.pitch) << h.hp;
        EXPECT_EQ(fx.a, 2.0f);
        EXPECT_EQ(fx.d, 5.0f);
        EXPECT_EQ(fx.s, 0.35f);
        EXPECT_EQ(fx.r, 250.0f);
        thing_free(t);
    }
}

// Coming down fast a thing bounces: it loses speed to its bounce friction and ruffles, a fire
// spark at a lower rank; the ruffle is louder the harder the landing.
TEST_F(Items, ABounceSlowsAndRufflesByItsKind) {
    struct Row { int subtype; float vz; };
    float basic_scale[2] = {0, 0};
    for (const Row &r : {Row{ITEM_BASIC, 1.0f}, Row{ITEM_BASIC, 3.0f}, Row{ITEM_SPARK, 1.0f}}) {
        THING *t = item_at(r.subtype, 100, 100);
        t->spriteid = 1;
        t->mass = 2.0f;
        t->hitpoints = 10;
        t->tick_count = 3;
        t->invincible_counter = 5;  // a spark lying there does not light
        t->gravity = 0.0f;
        t->friction = 0.9f;
        t->bounce_friction = 0.5f;
        t->vel = THING_XYZ{4, 2, r.vz};
        sound_log_start();
        tick(t);
        ASSERT_NE(t->id, 0);
        EXPECT_FLOAT_EQ(t->vel.x, 4.0f * 0.9f * 0.5f) << r.subtype;
        EXPECT_FLOAT_EQ(t->vel.y, 2.0f * 0.9f * 0.5f) << r.subtype;
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(ruffle_effect, &fx)) << r.subtype;
        EXPECT_FLOAT_EQ(fx.freq, 550.0f / 2.1f) << r.subtype;
        EXPECT_EQ(fx.freq2, 5.0f) << r.subtype;
        EXPECT_EQ(fx.d, 100.0f) << r.subtype;
        if (r.subtype == ITEM_SPARK) EXPECT_EQ(fx.priority, -20);
        else basic_scale[r.vz > 2.0f] = fx.scale;
        thing_free(t);
    }
    // vz / (vz + 1): a half at 1, three quarters at 3.
    EXPECT_FLOAT_EQ(basic_scale[1] / basic_scale[0], 1.5f);
}

// A weapon lying on a wet tile looks wet; other items and dry ground keep their colour.
TEST_F(Items, AWeaponOnAWetTileTurnsBlue) {
    struct Row { int subtype; bool wet, blue; };
    for (const Row &r : {Row{ITEM_WEAPON, true, true}, Row{ITEM_WEAPON, false, false}, Row{ITEM_BASIC, true, false}}) {
        map_coord_tile(100, 100)->wet = static_cast<uint8_t>(r.wet);
        THING *t = r.subtype == ITEM_WEAPON ? weapon_at(CLUB, 100, 100, 0) : item_at(r.subtype, 100, 100);
        t->hitpoints = 10;
        t->tick_count = 3;
        t->gravity = 0.0f;
        t->clr = THING_RGBA{1.0f, 0.9f, 0.8f, 0.5f};
        tick(t);
        const THING_RGBA want = r.blue ? THING_RGBA{0.25f, 0.5f, 1.0f, 0.5f} : THING_RGBA{1.0f, 0.9f, 0.8f, 0.5f};
        EXPECT_EQ(t->clr.r, want.r) << r.subtype << " " << r.wet;
        EXPECT_EQ(t->clr.g, want.g) << r.subtype << " " << r.wet;
        EXPECT_EQ(t->clr.b, want.b) << r.subtype << " " << r.wet;
        EXPECT_EQ(t->clr.a, want.a) << r.subtype << " " << r.wet;
        thing_free(t);
    }
    map_coord_tile(100, 100)->wet = 0;
}

// On the ground a thing that is not spinning squares up to the nearest quarter turn.
TEST_F(Items, ALyingThingSquaresUpOnlyWhenNotSpinning) {
    struct Row { float rot, angle, want; };
    for (const Row &r : {Row{0, 50, 90}, Row{0, 40, 0}, Row{5, 50, 50}}) {
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->hitpoints = 10;
        t->tick_count = 3;
        t->invincible_counter = 0;
        t->gravity = 0.0f;
        t->rot = r.rot;
        t->angle = r.angle;
        tick(t);
        EXPECT_EQ(t->angle, r.want) << r.rot << " " << r.angle;
        thing_free(t);
    }
}

TEST_F(Items, GroundContactThresholds) {
    boot();
    // No gravity: the fall speed given is the one met on the ground.
    struct Row { int subtype; float z, vz; bool bounce; int layer, landed, nopush; bool carried = false; };
    const Row rows[] = {
        {ITEM_BASIC, 0.0f, 0.46f, true, 0, 0, 0},    {ITEM_BASIC, 0.0f, 0.45f, false, 0, 0, 0},
        {ITEM_BASIC, 0.0f, 0.46f, false, 0, 0, 0, true},   // carried: it moves with its carrier, no bounce
        {ITEM_BASIC, -2.5f, 0.0f, false, 1, 1, 0, true},   // carried high: still pushed
        {ITEM_WEAPON, 0.0f, 0.19f, false, 1, 1, 0},  // rebounds slower than 0.1: lies down
        {ITEM_WEAPON, 0.0f, 0.2f, false, 0, 0, 0},   // rebounds at exactly 0.1: not yet
        {ITEM_WEAPON, -1.0f, 0.0f, false, 0, 0, 0},  // in the air at exactly -1
        {ITEM_WEAPON, -0.5f, 0.0f, false, 1, 1, 0},  // still on the ground layer
        {ITEM_BASIC, -2.0f, 0.0f, false, 1, 1, 0},   {ITEM_BASIC, -2.5f, 0.0f, false, 1, 1, 1},
    };
    for (const Row &r : rows) {
        item_events_.clear();
        THING *t = r.subtype == ITEM_WEAPON ? weapon_at(CLUB, 100, 100, r.z) : item_at(r.subtype, 100, 100, r.z);
        t->events = events_handle();
        t->hitpoints = 10;
        t->tick_count = 3;
        t->invincible_counter = 0;
        t->gravity = 0.0f;
        t->vel = THING_XYZ{0, 0, r.vz};
        t->rot = 5.0f;
        t->layer = t->item.landed = static_cast<uint8_t>(r.z < 0.0f);  // lying there till it is off the ground
        THING *carrier = nullptr;
        if (r.carried) {
            carrier = thing_new(THING_HUMAN);
            carrier->pos = t->pos;
            carrier->vel = t->vel;  // a carried thing takes its carrier's speed
            carrier->carryid = t->id;
            t->carrierid = carrier->id;
        }
        const std::string id = std::to_string(t->id);
        tick(t);
        const bool bounced = std::count(item_events_.begin(), item_events_.end(), "25 " + id) != 0;
        EXPECT_EQ(bounced, r.bounce) << r.subtype << " " << r.z << " " << r.vz << " " << r.carried;
        if (r.z == 0.0f) {
            EXPECT_EQ(t->rot, r.bounce ? 5.0f : 0.0f) << r.vz;
        }
        EXPECT_EQ(t->layer, r.layer) << r.subtype << " " << r.z << " " << r.vz;
        EXPECT_EQ(t->item.landed, r.landed) << r.subtype << " " << r.z << " " << r.vz;
        EXPECT_EQ(t->nopush, r.nopush) << r.z << " " << r.carried;
        thing_free(t);
        if (carrier) thing_free(carrier);
    }
}

struct ItemPlot { int sprite, flip; float r, g, b; };
std::vector<ItemPlot> item_plots_;
void record_item_plot(const SPRITE *s, int flip, int, void *) {
    item_plots_.push_back({sprite_get_id(s), flip, turtle.r, turtle.g, turtle.b});
}

TEST_F(Items, DrawingTheOpenedLookAndAGlowingWeapon) {
    atlas_exit();
    atlas_init();
    SPRITE saved[4];
    for (int id = 200; id < 204; ++id) {
        saved[id - 200] = *sprite_get(id);
        sprite_get(id)->atlas = atlas_get(0);
        sprite_get(id)->w = sprite_get(id)->h = 16;
    }
    sprite_set_plot_recorder(record_item_plot, nullptr);
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->spriteid = 200;
    crate->openable = 1;
    struct Row { int opened; int sprite; };
    for (const Row &r : {Row{0, 200}, Row{1, 201}}) {
        item_plots_.clear();
        item_set_open(crate, r.opened);
        turtle_set_rgb(0.5f, 0.5f, 0.5f);
        item_draw(crate, 0);
        ASSERT_EQ(item_plots_.size(), 1u);
        EXPECT_EQ(item_plots_[0].sprite, r.sprite);
    }

    weapon_info(CLUB)->spriteid = 202;
    THING *w = weapon_at(CLUB, 100, 100, 0);
    struct Glow { int glow; float pen, r; };
    for (const Glow &g : {Glow{1, 0.5f, 1.0f}, Glow{0, 0.5f, 0.5f}, Glow{1, 0.0f, 0.0f}}) {
        weapon_info(CLUB)->glow = static_cast<uint8_t>(g.glow);
        item_plots_.clear();
        turtle_set_rgb(g.pen, g.pen, g.pen);
        item_draw(w, 1);
        ASSERT_EQ(item_plots_.size(), 1u);
        EXPECT_EQ(item_plots_[0].sprite, 202);
        EXPECT_EQ(item_plots_[0].r, g.r) << g.glow << " " << g.pen;
        EXPECT_EQ(turtle.r, g.pen);  // the pen comes back
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    for (int id = 200; id < 204; ++id) *sprite_get(id) = saved[id - 200];
    atlas_exit();
    atlas_init();
}

TEST_F(Items, WindSwaysOnlyTheTopOfALowEnoughSprite) {
    atlas_exit();
    atlas_init();
    const SPRITE saved = *sprite_get(200);
    sprite_get(200)->atlas = atlas_get(0);
    sprite_get(200)->w = 16;
    const float saved_scale = global_scale;
    global_scale = 2.0f;
    turtle_reset();
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->spriteid = 200;
    // The sway is the thing's wind times half the mission's, scaled down for a tall sprite; under 0.1 none.
    // A 16 high sprite keeps 0.868 of it, a 64 high one 0.445.
    struct Row { float wind, force; int h; bool sways; };
    const Row rows[] = {
        {1.0f, 0.24f, 16, true}, {1.0f, 0.22f, 16, false}, {-1.0f, 0.24f, 16, true}, {1.0f, -0.24f, 16, true},
        {1.0f, 0.24f, 64, false}, {1.0f, 0.46f, 64, true}, {0.0f, 1.0f, 16, false}, {1.0f, 0.0f, 16, false},
    };
    for (const Row &r : rows) {
        sprite_get(200)->h = r.h;
        crate->wind = r.wind;
        game.mission.wind_force = r.force;
        sprite_batches_reset(atlas_get(0));
        item_draw(crate, 0);
        const SPRITE_QUAD *q = atlas_get(0)->batches[0].last_quad;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->v[0].x - q->v[1].x != 0.0f, r.sways) << r.wind << " " << r.force << " " << r.h;
        EXPECT_FLOAT_EQ(q->v[2].x - q->v[0].x, q->v[3].x - q->v[1].x);  // top and bottom keep their width
    }
    // A sprite whose sheet is gone plots no quad of its own or of the stand-in: nothing to sway.
    const SPRITE stand_in = *sprite_get(icons16_id + 15);
    sprite_get(icons16_id + 15)->atlas = nullptr;
    static ATLAS gone_sheet{};
    sprite_get(200)->atlas = &gone_sheet;
    sprite_get(200)->h = 16;
    crate->wind = 1.0f;
    game.mission.wind_force = 1.0f;
    item_draw(crate, 0);
    *sprite_get(icons16_id + 15) = stand_in;
    sprite_get(200)->atlas = atlas_get(0);
    game.mission.wind_force = 0.0f;
    global_scale = saved_scale;
    sprite_batches_reset(atlas_get(0));
    *sprite_get(200) = saved;
    atlas_exit();
    atlas_init();
}

// ---------------------------------------------------------------- drawn in a real window

constexpr int DRAWN_W = 480, DRAWN_H = 320;

class ItemsDrawn : public Items {
protected:
    static void SetUpTestSuite() {
        if (!wrapper_window()) wrapper_init();
        ASSERT_EQ(wrapper_set_graphics(DRAWN_W, DRAWN_H, 0, 0), 1);
        draw_reset();
    }
    static void TearDownTestSuite() {
        atlas_exit();
        atlas_init();
        sprites_reset();
    }
    void SetUp() override {
        Items::SetUp();
        sprites_reset();
        atlas_exit();
        atlas_init();
        ASSERT_EQ(load_gfx(), 0);
    }
    void TearDown() override {
        Items::TearDown();
        atlas_exit();
        atlas_init();
        sprites_reset();
    }
    struct Px {
        int r, g, b;
        bool operator==(const Px &o) const { return r == o.r && g == o.g && b == o.b; }
    };
    // The pixel at the window's centre after the drawing, the pen there at scale 2.
    template <class F> static Px centre_after(F draw, float pen = 1.0f) {
        draw_reset();
        draw_clear(0, 0, 0);
        turtle_reset();
        turtle_set_pos_unscaled(DRAWN_W / 2, DRAWN_H / 2);
        turtle_set_scale(2, 2);
        turtle_set_rgb(pen, pen, pen);
        draw();
        sprite_batch_draw(atlas_get(0));
        glFinish();
        uint8_t px[4];
        glReadPixels(DRAWN_W / 2, DRAWN_H - 1 - DRAWN_H / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return Px{px[0], px[1], px[2]};
    }
    static Px plain(int32_t sprite, float pen = 1.0f) {
        return centre_after([&] { sprite_batch_plot(sprite_get(sprite), 0, 0); }, pen);
    }
};

TEST_F(ItemsDrawn, AnOpenedCrateShowsItsSecondSprite) {
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->no_lighting = 1;
    crate->spriteid = static_cast<int16_t>(particles_base_id + 1);
    crate->openable = 1;
    const Px closed = centre_after([&] { item_draw(crate, 0); });
    item_set_open(crate, 1);
    const Px opened = centre_after([&] { item_draw(crate, 0); });
    EXPECT_EQ(closed, plain(particles_base_id + 1));
    EXPECT_EQ(opened, plain(particles_base_id + 2));
    EXPECT_FALSE(opened == closed);
    EXPECT_GT(opened.r + opened.g + opened.b, 60);
}

TEST_F(ItemsDrawn, AGlowingWeaponDrawsInFullWhite) {
    // A round, evenly lit sprite: a turned or shifted plot still covers the middle.
    weapon_info(CLUB)->spriteid = particles_base_id + FX_SPR_PLAIN;
    THING *w = weapon_at(CLUB, 100, 100, 0);
    w->no_lighting = 1;
    const Px full = plain(particles_base_id + FX_SPR_PLAIN), half = plain(particles_base_id + FX_SPR_PLAIN, 0.5f);
    ASSERT_GT(full.r + full.g + full.b, half.r + half.g + half.b + 60);
    weapon_info(CLUB)->glow = 1;
    EXPECT_EQ(centre_after([&] { item_draw(w, 0); }, 0.5f), full);
    weapon_info(CLUB)->glow = 0;
    EXPECT_EQ(centre_after([&] { item_draw(w, 0); }, 0.5f), half);
}

TEST_F(ItemsDrawn, TheCarDrawsItsBodyOverItsWheel) {
    game.vehicle.which = 1;
    THING *car = vehicle_new();
    car->pos = THING_XYZ{100, 100, 0};
    car->no_lighting = 1;
    // The pen goes 8 forward first (no jitter at rest); the wheel is frame 5 at rest.
    auto moved = [](int32_t sprite) {
        return centre_after([&] {
            turtle_move(8);
            sprite_batch_plot(sprite_get(sprite), 0, 0);
        });
    };
    const Px body = moved(car->spriteid), wheel = moved(cars_base_id + 5);
    ASSERT_FALSE(body == wheel);
    EXPECT_EQ(centre_after([&] { item_action(car, THING_ACTION_DRAW, 0); }), body);
    car->spriteid = 16000;  // no body sprite there: the wheel shows
    ASSERT_EQ(sprite_get(16000)->atlas, nullptr);
    EXPECT_EQ(centre_after([&] { item_action(car, THING_ACTION_DRAW, 0); }), wheel);
}


// The action codes' answers, and no fault for nothing to act on.
TEST_F(Items, ActionAnswers) {
    EXPECT_STREQ(item_name(nullptr), "unknown");
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->hitpoints = 10;
    struct Row { int code; int want; };
    for (const Row &r : {Row{THING_ACTION_DRAW, 1}, Row{THING_ACTION_TICK, 1}, Row{15, 1}, Row{19, 1}, Row{99, 0},
                         Row{THING_ACTION_PUSHED, 0}}) {
        EXPECT_EQ(item_default_action(crate, r.code, 0), r.want) << r.code;
    }
    EXPECT_EQ(item_default_action(nullptr, THING_ACTION_TICK, 0), 0);
    EXPECT_EQ(item_action(nullptr, THING_ACTION_TICK, 0), 0);
    item_damage(nullptr, 3);
    item_draw(nullptr, 0);
    THING *spark = item_at(ITEM_SPARK, 100, 100, -5);
    spark->hitpoints = 5;
    EXPECT_EQ(item_action(spark, THING_ACTION_TICK, 0), 1);
    // A weapon in flight pushed by a thing that is gone does nothing.
    THING *w = club_in_flight();
    EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, 0), 0);
    EXPECT_EQ(w->pause, 0);
    // A freed record ticked is left as it lies.
    THING *gone = item_at(ITEM_BASIC, 100, 100);
    gone->hitpoints = 0;
    gone->vel = THING_XYZ{1, 0, 0};
    thing_free(gone);
    error_init_log();
    EXPECT_EQ(item_default_action(gone, THING_ACTION_TICK, 0), 1);
    EXPECT_EQ(gone->pos.x, 100.0f);
    EXPECT_EQ(error_context_at(0)->code, 0) << "nothing was freed twice";
}

// A crate that breaks on its tick goes no further with the tick.
TEST_F(Items, ABrokenCrateMovesNoFurther) {
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->hitpoints = 0;
    crate->tick_count = 3;
    crate->vel = THING_XYZ{2, 0, 0};
    error_init_log();
    tick(crate);
    EXPECT_EQ(crate->id, 0);
    EXPECT_EQ(crate->pos.x, 100.0f);
    EXPECT_EQ(error_context_at(0)->code, 0);
}

// A crate its own overlap event frees goes no further with its tick: it does not land.
TEST_F(Items, ACrateFreedByItsOverlapStopsThere) {
    boot();
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->events = events_handle();
    crate->hitpoints = 10;
    crate->tick_count = 3;
    crate->gravity = 0.0f;
    crate->vel = THING_XYZ{0, 0, 1};
    THING *other = item_at(ITEM_BASIC, 102, 100);
    other->hitpoints = 10;
    test_rebuild_buckets();
    items_free_on_ = THING_EVENT_OVERLAP;
    items_free_this_ = crate;
    const std::string id = std::to_string(crate->id);
    tick(crate);
    ASSERT_EQ(crate->id, 0);
    EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "18 " + id), 1);
    EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "25 " + id), 0);
    EXPECT_GT(crate->vel.z, 0.0f) << "it did not meet the ground";
}

// A weapon lands once: its LAND event comes on its first touch of the ground only.
TEST_F(Items, AWeaponLandsOnce) {
    boot();
    THING *w = weapon_at(CLUB, 100, 100, 0);
    w->events = events_handle();
    w->invincible_counter = 0;
    w->hitpoints = 10;
    w->tick_count = 3;
    w->gravity = 0.0f;  // the fall speed given is the one met on the ground
    const std::string land = "26 " + std::to_string(w->id);
    for (int n = 0; n < 3; ++n) {
        w->pos.z = 0;
        w->vel = THING_XYZ{0, 0, 0.1f};
        tick(w);
    }
    EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), land), 1);
    EXPECT_EQ(w->item.landed, 1);
}

// A weapon item breaks with its weapon's look even when the item itself shows none.
TEST_F(Items, ABreakingWeaponShredsWithItsWeaponsLook) {
    weapon_info(CLUB)->spriteid = 5;
    THING *w = weapon_at(CLUB, 100, 100, 0);
    w->spriteid = 0;
    w->hitpoints = 0;
    w->tick_count = 3;
    sound_log_start();
    tick(w);
    EXPECT_EQ(w->id, 0);
    EXPECT_EQ(sounds_of(shred_effect), 1);
}

// A spark sets things alight only while it lies burning.
TEST_F(Items, ASparkBurnsOnlyWhileItLiesBurning) {
    struct Row { int counter, burning; bool used; };
    for (const Row &r : {Row{10, 3, true}, Row{0, 3, false}, Row{10, 0, false}}) {
        THING *spark = item_at(ITEM_SPARK, 100, 100);
        spark->hitpoints = 5;
        spark->anim.counter = static_cast<int16_t>(r.counter);
        spark->burning = static_cast<int16_t>(r.burning);
        THING *rag = item_at(ITEM_BASIC, 100, 100);
        rag->flammability = 100;
        item_action(spark, THING_ACTION_WALKOVER, rag->id);
        EXPECT_EQ(spark->hitpoints == 0, r.used) << r.counter << " " << r.burning;
        EXPECT_EQ(rag->burning > 0, r.used) << r.counter << " " << r.burning;
        thing_free(spark);
        thing_free(rag);
    }
}

// What a thrown crate does to what it meets: nothing while carried either way or shielded; a crate
// that does no damage hurts nothing; one that takes none is not hurt itself, nor its thrower's
// crate; a crate that hits a zombie is shielded 5 ticks, 15 off anything else.
TEST_F(Items, ThrownCratesAndWhatTheyMeet) {
    struct Row { const char *what; int target; int carried_i, carried_t, inv_i, nodmg_i, nodmg_t; bool pushed, t_hurt, i_hurt; int shield; };
    const Row rows[] = {
        {"plain", THING_ITEM, 0, 0, 0, 0, 0, true, true, true, 15},
        {"at a zombie", THING_ZOMBIE, 0, 0, 0, 0, 0, true, true, true, 5},
        {"carried", THING_ITEM, 1, 0, 0, 0, 0, false, false, false, 0},
        {"at a carried one", THING_ITEM, 0, 1, 0, 0, 0, false, false, false, 0},
        {"shielded", THING_ITEM, 0, 0, 5, 0, 0, false, false, false, 5},
        {"doing no damage", THING_ITEM, 0, 0, 0, 1, 0, true, false, true, 15},
        {"at one taking none", THING_ITEM, 0, 0, 0, 0, 1, true, true, false, 0},
    };
    THING *thrower = thing_new(THING_HUMAN);
    thrower->pos = THING_XYZ{300, 300, 0};
    THING *holder = thing_new(THING_HUMAN);
    holder->pos = THING_XYZ{300, 340, 0};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        THING *i = item_at(ITEM_BASIC, 100, 100, -5);
        i->mass = 6;
        i->hitpoints = 100;
        i->vel = THING_XYZ{2, 0, 0};
        i->throwerid = thrower->id;
        i->invincible_counter = static_cast<uint8_t>(r.inv_i);
        i->no_do_damage = static_cast<uint8_t>(r.nodmg_i);
        if (r.carried_i) i->carrierid = holder->id;
        THING *t = thing_new(r.target);
        t->pos = THING_XYZ{110, 100, 0};
        t->oldpos = t->pos;
        t->mass = 6;
        t->hitpoints = 100;
        t->no_do_damage = static_cast<uint8_t>(r.nodmg_t);
        if (r.carried_t) t->carrierid = holder->id;
        bool any_t = false, any_i = false;
        for (int n = 0; n < 12; ++n) {  // the damage rolls can come out 0
            t->hitpoints = i->hitpoints = 100;
            t->vel = THING_XYZ{0, 0, 0};
            i->vel = THING_XYZ{2, 0, 0};
            i->invincible_counter = static_cast<uint8_t>(r.inv_i);
            t->invincible_counter = 0;
            t->anim.state = 0;
            EXPECT_EQ(item_action(i, THING_ACTION_PUSHED, t->id), 0);
            EXPECT_EQ(t->vel.x != 0.0f, r.pushed);
            any_t = any_t || t->hitpoints < 100;
            any_i = any_i || i->hitpoints < 100;
        }
        EXPECT_EQ(any_t, r.t_hurt);
        EXPECT_EQ(any_i, r.i_hurt);
        EXPECT_EQ(i->invincible_counter, r.shield);
        thing_free(i);
        thing_free(t);
    }
}

// A weapon moving away from a zombie it overlaps bumps it as a crate would, and answers 0: low in
// the air it hits nothing, shielded or harmless it does nothing at all.
TEST_F(Items, AWeaponMovingAwayAnswersAsACrate) {
    THING *thrower = thing_new(THING_HUMAN);
    thrower->pos = THING_XYZ{300, 300, 0};
    struct Row { float z; int inv, nodmg; bool hit; int target = THING_ZOMBIE; int target_inv = 0; };
    // Moving off a crate, or off a shielded zombie, it is no collision at all: still 0.
    for (const Row &r : {Row{-5, 0, 0, true}, Row{-0.5f, 0, 0, false}, Row{-5, 0, 0, false, THING_ITEM},
                         Row{-5, 0, 0, false, THING_ZOMBIE, 5}}) {
        THING *w = club_in_flight();
        w->pos.z = r.z;
        w->vel = THING_XYZ{-2, 0, 0};
        w->throwerid = thrower->id;
        THING *z = thing_new(r.target);
        z->invincible_counter = static_cast<uint8_t>(r.target_inv);
        z->pos = THING_XYZ{110, 100, 0};
        z->hitpoints = 100;
        EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, z->id), 0) << r.z;
        EXPECT_EQ(w->pause, r.hit ? 3 : 0) << r.z;
        thing_free(w);
        thing_free(z);
    }
    for (const Row &r : {Row{-5, 5, 0, false}, Row{-5, 0, 1, false}}) {
        THING *w = club_in_flight();
        w->invincible_counter = static_cast<uint8_t>(r.inv);
        w->no_do_damage = static_cast<uint8_t>(r.nodmg);
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = THING_XYZ{110, 100, 0};
        z->hitpoints = 100;
        EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, z->id), 0);
        EXPECT_EQ(z->hitpoints, 100);
        EXPECT_EQ(z->vel.x, 0.0f);
        thing_free(w);
        thing_free(z);
    }
}

// A weak weapon can do no damage at all; one of power 1 always does some.
TEST_F(Items, AWeakWeaponCanMiss) {
    struct Row { float power; int least; };
    for (const Row &r : {Row{0.5f, 0}, Row{1.0f, 1}}) {
        weapon_info(CLUB)->power = r.power;
        int least = 99;
        for (int i = 0; i < 60; ++i) {
            THING *z = thing_new(THING_ZOMBIE);
            z->pos = THING_XYZ{110, 100, 0};
            z->mass = 3;
            z->hitpoints = 100;
            THING *w = club_in_flight();
            EXPECT_EQ(item_action(w, THING_ACTION_PUSHED, z->id), 1);
            least = std::min(least, 100 - z->hitpoints);
            thing_free(z);
            thing_free(w);
        }
        EXPECT_EQ(least, r.least) << r.power;
    }
}

// The animation count steps toward 0 from either side, the animate event heard on each step.
TEST_F(Items, TheAnimationCountStepsToZeroFromEitherSide) {
    boot();
    for (const int from : {2, -2}) {
        SCOPED_TRACE(from);
        item_events_.clear();
        THING *t = item_at(ITEM_BASIC, 100, 100);
        t->hitpoints = 10;
        t->events = events_handle();
        t->anim.counter = static_cast<int16_t>(from);
        for (int i = 0; i < 4; ++i) tick(t);
        EXPECT_EQ(t->anim.counter, 0);
        EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "28 " + std::to_string(t->id)), 2);
        thing_free(t);
    }
}

// A script that frees either party as it hears of the collision ends the collision there.
TEST_F(Items, AnEventThatFreesEndsTheCollision) {
    boot();
    THING *thrower = thing_new(THING_HUMAN);
    thrower->pos = THING_XYZ{300, 300, 0};
    // skip: events of the code let by before the one that frees; target_bumps: the bumps the target
    // still hears.
    struct Row {
        const char *what;
        bool weapon;
        int target, code;
        bool free_target;
        int answer;
        float vx = 2;
        int skip = 0, target_bumps = 0;
    };
    const Row rows[] = {
        {"crate frees its zombie on its bump", false, THING_ZOMBIE, THING_EVENT_BUMP, true, 0},
        {"crate freed on its bump", false, THING_ZOMBIE, THING_EVENT_BUMP, false, 0},
        {"weapon frees its zombie on its bump", true, THING_ZOMBIE, THING_EVENT_BUMP, true, 1},
        {"weapon's crate freed as it is hit", true, THING_ITEM, THING_EVENT_WAS_HIT, true, 1},
        // Moving away it bumps as a crate: freed on the zombie's bump it answers as one.
        {"weapon moving off freed on its zombie's bump", true, THING_ZOMBIE, THING_EVENT_BUMP, false, 0, -2, 1, 1},
        // Into a crate: the crate is hurt first, then the thrown one; freed then, it ends there.
        {"crate freed as it is hurt itself", false, THING_ITEM, THING_EVENT_WAS_HIT, false, 0, 2, 1, 1},
        // The zombie frees itself on its own bump: the crate goes no further.
        {"crate's zombie freed on its own bump", false, THING_ZOMBIE, THING_EVENT_BUMP, true, 0, 2, 1, 1},
        // Moving off, it hits as a crate; freed as it is hurt in turn, it answers as one.
        {"weapon moving off freed as it is hurt", true, THING_ZOMBIE, THING_EVENT_WAS_HIT, false, 0, -2, 0, 1},
        {"weapon moving off freed on its own bump", true, THING_ZOMBIE, THING_EVENT_BUMP, false, 0, -2, 0, 0},
        // A crate freed as it is hit: the thrown one is not hurt after it.
        {"crate's crate freed as it is hit", false, THING_ITEM, THING_EVENT_WAS_HIT, true, 0, 2, 0, 1},
        // No one freed: a weapon's hit is heard by both, the zombie once.
        {"weapon hits its zombie", true, THING_ZOMBIE, 0, false, 1, 2, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        item_events_.clear();
        THING *i = r.weapon ? club_in_flight() : item_at(ITEM_BASIC, 100, 100, -5);
        i->mass = 4;
        i->hitpoints = 100;
        i->vel = THING_XYZ{r.vx, 0, 0};
        i->throwerid = thrower->id;
        i->events = events_handle();
        THING *t = thing_new(r.target);
        t->pos = THING_XYZ{110, 100, 0};
        t->oldpos = t->pos;
        t->hitpoints = 100;
        t->mass = 4;
        t->events = events_handle();
        const uint16_t iid = i->id, tid = t->id;
        items_free_on_ = r.code;
        items_free_skip_ = r.skip;
        items_free_this_ = r.free_target ? t : i;
        EXPECT_EQ(item_action(i, THING_ACTION_PUSHED, t->id), r.answer);
        EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "16 " + std::to_string(tid)), r.target_bumps);
        if (r.weapon && r.code == THING_EVENT_WAS_HIT && r.vx > 0) {
            EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "16 " + std::to_string(iid)), 0);
        }
        if (!r.weapon && r.code == THING_EVENT_BUMP) {
            EXPECT_EQ(t->vel.x, 0.0f);
            EXPECT_EQ(i->pause, 0);
        }
        if (!r.weapon && r.code == THING_EVENT_WAS_HIT) {
            EXPECT_EQ(i->invincible_counter, 0) << "the freed one is not shielded";
        }
        if (!r.weapon && r.code == THING_EVENT_WAS_HIT && r.free_target) {
            EXPECT_EQ(i->hitpoints, 100);
        }
        if (r.code == 0) {
            EXPECT_EQ(std::count(item_events_.begin(), item_events_.end(), "16 " + std::to_string(iid)), 1);
        }
        if (things[iid].id) thing_free(&things[iid]);
        if (things[tid].id) thing_free(&things[tid]);
    }
}

// The sparkle of loot shows only on a lit item holding some, a quarter of its own size up and left,
// in the second batch.
TEST_F(Items, LootSparklesOnlyWhenLitAndHeld) {
    atlas_exit();
    atlas_init();
    const SPRITE own_saved = *sprite_get(200), sparkle_saved = *sprite_get(particles_base_id + 55);
    sprite_get(200)->atlas = atlas_get(0);
    sprite_get(200)->w = sprite_get(200)->h = 16;
    sprite_get(particles_base_id + 55)->atlas = atlas_get(0);
    struct Seen { int sprite, flip, batch; double x, y; };
    static std::vector<Seen> seen;
    sprite_set_plot_recorder([](const SPRITE *s, int flip, int batch, void *) {
        seen.push_back({sprite_get_id(s), flip, batch, turtle.x, turtle.y});
    }, nullptr);
    THING *t = item_at(ITEM_BASIC, 100, 100);
    t->spriteid = 200;
    struct Row { int loot, amount; float r, g, b; bool sparkles; };
    const Row rows[] = {{1, 1, 1, 1, 1, true}, {0, 1, 1, 1, 1, false}, {1, 0, 1, 1, 1, false},
                        {1, 1, 0, 0, 0, false}, {1, 1, 0, 0, 0.5f, true}};
    turtle_reset();
    turtle_set_scale(1, 1);
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.loot << " " << r.amount << " " << r.b);
        seen.clear();
        t->loot = static_cast<decltype(t->loot)>(r.loot);
        t->amount = static_cast<decltype(t->amount)>(r.amount);
        turtle_set_pos_unscaled(300, 300);
        turtle_set_rgb(r.r, r.g, r.b);
        item_draw_loot_sparkle(t);
        int n = 0;
        for (const Seen &p : seen) {
            if (p.sprite != particles_base_id + 55) continue;
            ++n;
            EXPECT_EQ(p.batch, 1);
            EXPECT_EQ(p.flip, 0);  // mirrored by the scale's signs only
            EXPECT_NEAR(p.x, 300 - 4, 1e-3);
            EXPECT_NEAR(p.y, 300 + 4, 1e-3);
        }
        EXPECT_EQ(n, r.sparkles ? 1 : 0);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    *sprite_get(200) = own_saved;
    *sprite_get(particles_base_id + 55) = sparkle_saved;
    atlas_exit();
    atlas_init();
}

// An item whose sheet did not load is not drawn; a weapon without a look draws nothing and
// leaves the pen; a glowing weapon glows under a pen lit in any one colour.
TEST_F(Items, UnloadedLooksDrawNothingAndAnyLightLightsAGlow) {
    atlas_exit();
    atlas_init();
    const SPRITE saved = *sprite_get(202);
    sprite_set_plot_recorder(record_item_plot, nullptr);
    THING *crate = item_at(ITEM_BASIC, 100, 100);
    crate->spriteid = 202;  // no atlas yet
    item_plots_.clear();
    item_draw(crate, 0);
    EXPECT_TRUE(item_plots_.empty());
    weapon_info(CLUB)->spriteid = 0;
    THING *w = weapon_at(CLUB, 100, 100, 0);
    w->spriteid = 0;
    turtle_set_rgb(0.5f, 0.5f, 0.5f);
    const double angle = turtle.angle;
    item_draw(w, 0);
    EXPECT_TRUE(item_plots_.empty());
    EXPECT_EQ(turtle.angle, angle);
    sprite_get(202)->atlas = atlas_get(0);
    sprite_get(202)->w = sprite_get(202)->h = 16;
    weapon_info(CLUB)->spriteid = 202;
    weapon_info(CLUB)->glow = 1;
    struct Pen { float r, g, b; };
    for (const Pen &p : {Pen{0, 0, 0.5f}, Pen{0, 0.5f, 0}, Pen{0.5f, 0, 0}}) {
        item_plots_.clear();
        turtle_set_rgb(p.r, p.g, p.b);
        item_draw(w, 0);
        ASSERT_EQ(item_plots_.size(), 1u);
        EXPECT_EQ(item_plots_[0].r, 1.0f);
        EXPECT_EQ(item_plots_[0].g, 1.0f);
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    *sprite_get(202) = saved;
    atlas_exit();
    atlas_init();
}

}  // namespace
