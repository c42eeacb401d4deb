#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "humans_test_kit.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

namespace {

std::vector<std::string> events_seen;

void word_ai_event(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    events_seen.push_back(std::to_string(fs_get_int(sys, -1)) + " " + std::to_string(thing_id(t)));
}
const fs_func_row ai_test_words[] = {{"ai-event", word_ai_event, 0}};

class HumansAiTest : public testing::Test {
protected:
    void SetUp() override {
        // Maps 2, 1 and 0: 40 by 30 tiles of floor (640 by 480 pixels); map 0 stays selected.
        for (int id = 2; id >= 0; --id) ASSERT_TRUE(kit::floor_map(id, 40, 30));
        game.map_count = 3;
        mapgen_room(1)->built = 1;
        mapgen_room(2)->built = 1;
        mrand_seed = 12345;
        game_ticks = 0;
        events_seen.clear();
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        map_reset();
        tiledef_init();
        chara_reset();
        game_reset();
        mapgen_rooms_clear();
        report_kit_reset();
        ai_common_reset();
    }
    // A human of a fresh character with the default AI, standing still.
    // The steering of t toward (360, 248) with the things linked by hand into the
    // chain of bucket (3, 2), which holds the fan's way, or of another; they are freed after.
    static float steer_past_chain(THING *t, const std::vector<THING *> &made, int bx = 3, int by = 2) {
        uint16_t head = 0;
        for (THING *o : made) {
            o->bucket_next = head;
            head = o->id;
        }
        map_tile(bx, by)->bucket_head = head;
        t->ai.steer = {0.0f, 0.0f};
        const float x = ai_get_good_destpos_scan(t, 360, 248, 180).x;
        map_tile(bx, by)->bucket_head = 0;
        for (THING *o : made) thing_free(o);
        return x;
    }
    static THING *human(float x, float y, int map = 0) {
        THING *t = thing_new(THING_HUMAN);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        t->rad = {4.0f, 0.0f, 0.0f};
        t->mass = 3.0f;
        t->mapid = static_cast<uint8_t>(map);
        t->nearest_enemy_dist2 = t->nearest_human_dist2 = t->nearest_fire_dist2 = 1000000000;
        const int id = chara_new();
        CHARACTER *c = chara_get(id);
        chara_default_ai_settings(c);
        c->health = 10;
        c->party = 1;
        t->charid = id;
        c->cur_thingid = static_cast<int16_t>(t->id);
        return t;
    }
    static THING *zombie(float x, float y, int state) {
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = {x, y, 0.0f};
        z->rad = {4.0f, 0.0f, 0.0f};
        z->mass = 3.0f;
        z->mapid = 0;
        z->zomb.state = static_cast<int8_t>(state);
        return z;
    }
    static THING *make_leader(float x, float y, int map = 0) {
        THING *l = human(x, y, map);
        game.players[0] = l;
        game.leader_playerid = 0;
        return l;
    }
    static CHARACTER *ch(THING *t) { return chara_get(t->charid); }
    // A human at (320, 240) that stands unless its loot search, 10 to 30 px round, finds something.
    static THING *looter() {
        THING *t = human(320, 240);
        CHARACTER *c = ch(t);
        c->ai.wander_chance = 0.0001f;
        t->rad.x = 10.0f;
        c->ai.loot_chance = 1.0f;
        c->ai.loot_dist = 30.0f;
        return t;
    }
    // A plain item of radius rad at (x, y) on map 0: a car to sit in, a box, a fire.
    static THING *item(float x, float y, float rad = 4.0f) {
        THING *i = thing_new(THING_ITEM);
        i->pos = {x, y, 0.0f};
        i->rad = {rad, 0.0f, 0.0f};
        i->mapid = 0;
        return i;
    }
    // Moments far away, so that only what a test arranges happens.
    static void quiet(THING *t) {
        CHARACTER *c = ch(t);
        c->ai.react_min = c->ai.react_max = 1000;
        c->ai.assess_min = c->ai.assess_max = 1000;
        t->ai.react = t->ai.assess = 900;
    }
    // A quiet human at (100, 100) facing right, standing where it is but free to move away.
    static THING *stander() {
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 1.0f;
        t->ai.counter = 100;  // no stroll of its own
        t->aim_angle = 90;
        return t;
    }
    // Alone in a fresh world, quiet but for its reaction moment on the next tick; it never wanders.
    static THING *reacting_human() {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        t->ai.react = 501;
        ch(t)->ai.wander_chance = 0.0f;
        return t;
    }
    // A weapon of the given kind on the floor 4 px right of t, offered to it to take.
    static THING *offer_weapon(THING *t, int type) {
        THING *item = thing_new(THING_ITEM);
        item->subtypeid = ITEM_WEAPON;
        item->itemtype = type;
        item->pos = {104, 100, 0};
        item->mapid = 0;
        t->nearest_pickup_id = item->id;
        t->use_offered = USE_FLAG_TAKE;
        return item;
    }
    // A link (or a link door) at tile (tx, ty) of the selected map, leading to map `to`.
    static TILE *link_at(int tx, int ty, int to, int kind = TILE_LINK) {
        TILE *tile = map_set_tile(tx, ty, kind);
        tile->roomid = static_cast<uint8_t>(to);
        tile->destx = 1;
        return tile;
    }
    static void wall_column(int tx, int map = 0) {
        MapSelection on(map);
        for (int ty = 0; ty < 30; ++ty) map_set_tile(tx, ty, TILE_BLOCK);
    }
    static WEAPON_INFO *weapon(int id) { return weapon_info(id); }
    // Weapon id made a plain melee weapon of the given power, scored and picked up at full weight,
    // one to a slot; the table is reset before the next test.
    static WEAPON_INFO *melee(int id, float power) {
        WEAPON_INFO *w = weapon_info(id);
        *w = WEAPON_INFO{};
        w->power = power;
        w->melee_score_scale = w->melee_pickup_scale = 1.0f;
        w->stack_max = 1;
        return w;
    }
    // Weapon id made a gun for rounds of kind 4 and nothing more.
    static WEAPON_INFO *gun(int id) {
        WEAPON_INFO *w = melee(id, 0.0f);
        w->anim = WEAPON_FUNC_SHOOT;
        w->ammo_type = 4;
        return w;
    }
    // A quiet human at (100, 100) holding weapon w that assesses, on its next tick, a zombie at (zx, 100) in state 2.
    static THING *facing_zombie(int w, float zx, int32_t enemy_dist2) {
        THING *t = human(100, 100);
        quiet(t);
        t->ai.assess = 501;
        CHARACTER *c = ch(t);
        c->ai.flee_dist = 0.0f;
        c->weapona = w, c->stackeda = 1;
        THING *z = zombie(zx, 100, 2);
        t->nearest_enemy_id = z->id;
        t->nearest_enemy_dist2 = enemy_dist2;
        return t;
    }
};

// ---------------------------------------------------------------- line scans

TEST_F(HumansAiTest, LineScansCountStepsAlongTheLongerAxis) {
    THING *t = human(50, 50);
    // From (100, 100) toward (135, 110) with step 10: n = 3; points in tiles (6,6), (6,6), (7,6), (8,6).
    struct Row {
        int wall_x;          // a wall tile in row 6, -1 none
        int steps, reached;  // the step scan
        float fraction;      // the fraction scan
    } rows[] = {
        {-1, 3, 1, 1.0f},
        {8, 3, 1, 3.0f / 3.5f},    // the step scan stops before the fourth point; the fraction scan
                                   // (n = 3.5, count 3) tests it
        {7, 2, 0, 2.0f / 3.5f},    // the third point is blocked
        {6, 0, 0, 0.0f},           // a blocked start
    };
    for (const Row &r : rows) {
        map_clear_to(TILE_FLOOR);
        if (r.wall_x >= 0) map_set_tile(r.wall_x, 6, TILE_BLOCK);
        int reached = -1;
        EXPECT_EQ(ai_scan_los_steps_ex(t, 100, 100, 135, 110, 10, 0, &reached), r.steps) << r.wall_x;
        EXPECT_EQ(reached, r.reached) << r.wall_x;
        EXPECT_NEAR(ai_scan_los(t, 100, 100, 135, 110, 10, 0), r.fraction, 1e-5f) << r.wall_x;
    }
    // Less than one step: the whole way counts as walkable.
    map_set_tile(6, 6, TILE_BLOCK);
    int reached = -1;
    EXPECT_EQ(ai_scan_los_steps_ex(t, 100, 100, 105, 103, 10, 0, &reached), 1);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(ai_scan_los(t, 100, 100, 105, 103, 10, 0), 1.0f);
    EXPECT_EQ(ai_scan_los_steps(t, 100, 100, 100, 100, 0, 0), 1);  // no step length
    // Exactly one step: the start alone is tried, and it is blocked.
    EXPECT_EQ(ai_scan_los(t, 100, 100, 110, 100, 10, 0), 0.0f);
    // Exactly one step of the step scan: the start is tried, blocked or walked to the end.
    reached = -1;
    EXPECT_EQ(ai_scan_los_steps_ex(t, 100, 100, 110, 100, 10, 0, &reached), 0);
    EXPECT_EQ(reached, 0);
    map_clear_to(TILE_FLOOR);
    EXPECT_EQ(ai_scan_los_steps_ex(t, 100, 100, 110, 100, 10, 0, &reached), 1);
    EXPECT_EQ(reached, 1);
    // A count of 1 tries two points: a wall at the third is not seen.
    map_clear_to(TILE_FLOOR);
    map_set_tile(7, 6, TILE_BLOCK);
    EXPECT_EQ(ai_scan_los(t, 100, 100, 135, 110, 10, 1), 1.0f);
    reached = -1;
    EXPECT_EQ(ai_scan_los_steps_ex(t, 100, 100, 135, 110, 10, 1, &reached), 2);
    EXPECT_EQ(reached, 1);
    // No step length over a real distance: nothing to walk, and no endless scan.
    for (float step : {0.0f, -10.0f}) {
        EXPECT_EQ(ai_scan_los_steps(t, 100, 100, 200, 100, step, 0), 1) << step;
        EXPECT_EQ(ai_scan_los(t, 100, 100, 200, 100, step, 0), 1.0f) << step;
    }
}

// ---------------------------------------------------------------- picking a step

TEST_F(HumansAiTest, GoodDestposTakesTheTargetOnlyWhenTheDirectStepIsFine) {
    THING *t = human(88, 104);
    t->last_tile_pos = {200, 200};
    // Clear ground: the target itself, unless the line flag is set.
    VEC2 p = ai_get_good_destpos_ex(t, 200, 104, 60, 0, 4, 2);
    EXPECT_EQ(p.x, 200.0f);
    EXPECT_EQ(p.y, 104.0f);
    p = ai_get_good_destpos_ex(t, 200, 104, 60, 1, 4, 2);
    EXPECT_NEAR(p.x, 94.0f, 1e-4f);  // the bent heading, 6 px along
    EXPECT_NEAR(p.y, 104.0f, 1e-4f);
    t->move_dir = {0, 1};  // heading down: bent a quarter toward the target, (0.25, 1) normalised
    p = ai_get_good_destpos_ex(t, 200, 104, 60, 1, 4, 2);
    EXPECT_NEAR(p.x, 88.0f + 6.0f * 0.25f / std::sqrt(1.0625f), 1e-4f);
    EXPECT_NEAR(p.y, 104.0f + 6.0f / std::sqrt(1.0625f), 1e-4f);
    t->move_dir = {0, 0};
    // A round item of radius 4 on map 0, standing on the given tile.
    auto item_on = [](float x, float y, float mass, int tx, int ty) {
        THING *i = thing_new(THING_ITEM);
        i->pos = {x, y, 0};
        i->rad = {4, 0, 0};
        i->mass = mass;
        i->mapid = 0;
        map_tile(tx, ty)->occupant = i->id;
        return i;
    };
    // A heavy thing whose edge is 6 px from the first step: inside twice the radius, so not direct.
    THING *crate = item_on(102, 104, 5.0f, 5, 6);
    p = ai_get_good_destpos_ex(t, 200, 104, 60, 0, 4, 2);
    EXPECT_NE(p.x, 200.0f);
    map_tile(5, 6)->occupant = 0;
    thing_free(crate);
    // The first step lands on the tile just left: not taken directly.
    t->last_tile_pos = {88, 104};
    p = ai_get_good_destpos_ex(t, 200, 104, 60, 0, 4, 2);
    EXPECT_NEAR(p.x, 94.0f, 1e-4f);
    // The heading blocked: sidesteps, the first side by the mover's age.
    map_set_tile(6, 6, TILE_BLOCK);
    t->tick_count = 1;
    p = ai_get_good_destpos_ex(t, 200, 104, 90, 1, 10, 0);
    EXPECT_NEAR(p.x, 88.0f, 1e-3f);
    EXPECT_NEAR(p.y, 114.0f, 1e-3f);
    t->tick_count = 2;
    p = ai_get_good_destpos_ex(t, 200, 104, 90, 1, 10, 0);
    EXPECT_NEAR(p.x, 88.0f, 1e-3f);
    EXPECT_NEAR(p.y, 94.0f, 1e-3f);
    // A sidestep keeps 6 px from anything over 5 in mass: a crate 9 px below the first side
    // (its edge 5 px off) sends it to the other side.
    THING *heavy = item_on(88, 123, 8.0f, 5, 7);
    t->tick_count = 1;
    p = ai_get_good_destpos_ex(t, 200, 104, 90, 1, 10, 0);
    EXPECT_NEAR(p.y, 94.0f, 1e-3f);
    heavy->mass = 5.0f;  // light enough to push through
    p = ai_get_good_destpos_ex(t, 200, 104, 90, 1, 10, 0);
    EXPECT_NEAR(p.y, 114.0f, 1e-3f);
    map_tile(5, 7)->occupant = 0;
    thing_free(heavy);
    // Everything blocked: none.
    map_set_tile(5, 5, TILE_BLOCK);
    map_set_tile(5, 7, TILE_BLOCK);
    p = ai_get_good_destpos(t, 200, 104, 90, 1, 10, 0);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
}

TEST_F(HumansAiTest, SteeringFanRaysAndDecay) {
    game_ticks = 0;
    EXPECT_EQ(ai_fan_step(), 8.0f);
    EXPECT_EQ(ai_fan_rays(180, ai_fan_step()), 11);
    game_ticks = 7;
    EXPECT_EQ(ai_fan_step(), 4.0f);
    EXPECT_EQ(ai_fan_rays(180, ai_fan_step()), 22);
    EXPECT_EQ(ai_fan_rays(360, ai_fan_step()), 45);
    EXPECT_EQ(ai_fan_rays(7, ai_fan_step()), 0);
    EXPECT_EQ(ai_fan_rays(-90, 8), 0);

    // Open ground: the steering turns toward the target.
    THING *t = human(328, 248);
    VEC2 r = ai_get_good_destpos_scan(t, 360, 248, 180);
    EXPECT_GT(r.x, 328.0f);
    EXPECT_NEAR(r.y, 248.0f, 0.5f);
    EXPECT_EQ(r.x, 328.0f + t->ai.steer.x);

    // Walled in: every first step is blocked and the old heading decays.
    t->rad.x = 12.0f;
    for (int x = 19; x <= 21; ++x)
        for (int y = 14; y <= 16; ++y)
            if (x != 20 || y != 15) map_set_tile(x, y, TILE_BLOCK);
    t->ai.steer = {10.0f, -4.0f};
    for (int i = 1; i <= 3; ++i) {
        r = ai_get_good_destpos_scan_ex(t, 400, 248, 180, 10, 8);
        EXPECT_NEAR(t->ai.steer.x, 10.0f * std::pow(0.875f, i), 1e-4f);
        EXPECT_NEAR(t->ai.steer.y, -4.0f * std::pow(0.875f, i), 1e-4f);
    }
    EXPECT_NEAR(r.x, 328.0f + t->ai.steer.x, 1e-4f);
}

constexpr float kNearPull = 0.6016235f;  // the first tick's pull at a target 24 px ahead, at step 8

// The pull of each point fades with the square of its squared distance to the target: a
// target 1000 px off pulls next to nothing, one 24 px ahead over half a pixel on the first tick.
TEST_F(HumansAiTest, TheSteeringPullFadesFastWithTheTargetsDistance) {
    game_ticks = 0;
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    ai_get_good_destpos_scan(t, 1328, 248, 180);
    EXPECT_LT(std::hypot(t->ai.steer.x, t->ai.steer.y), 1e-3f);
    t->ai.steer = {0.0f, 0.0f};
    const VEC2 near = ai_get_good_destpos_scan(t, 352, 248, 180);
    EXPECT_NEAR(near.x - 328.0f, kNearPull, 1e-3f);
    EXPECT_NEAR(near.y, 248.0f, 1e-3f);
    // 0 steps a ray means the usual 8.
    t->ai.steer = {0.0f, 0.0f};
    EXPECT_EQ(ai_get_good_destpos_scan_ex(t, 352, 248, 180, 10, 0).x, near.x);
    // On open ground a mover of no mass steers as any other.
    t->ai.steer = {0.0f, 0.0f};
    EXPECT_EQ(ai_get_good_destpos_scan_ex(t, 352, 248, 180, 0, 8).x, near.x);
}

TEST_F(HumansAiTest, TheSteeringFanReachesOut111Pixels) {
    game_ticks = 0;  // step 8: a ray's eighth point lies 4 + 7 + 8 x (49 + 1) / 4 = 111 px out
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const VEC2 open = ai_get_good_destpos_scan(t, 360, 248, 180);
    wall_column(28);  // from x 448, 120 px ahead: out of reach
    t->ai.steer = {0.0f, 0.0f};
    VEC2 r = ai_get_good_destpos_scan(t, 360, 248, 180);
    EXPECT_EQ(r.x, open.x);
    EXPECT_EQ(r.y, open.y);
    wall_column(26);  // from x 416, 88 px ahead: the last points meet it
    t->ai.steer = {0.0f, 0.0f};
    r = ai_get_good_destpos_scan(t, 360, 248, 180);
    EXPECT_NE(r.x, open.x);
}

TEST_F(HumansAiTest, TheSteeringFanFadesPastATileOfMoreThanTwoThings) {
    struct Row {
        int items, on_map1, zombies;
        float x;  // where they stand, in the same bucket
        bool fades;
        float last_x = 0.0f;  // where the last one stands instead, when not 0
    };
    const Row rows[] = {
        {3, 0, 0, 340, true},   // any kind of thing counts, not only zombies
        {1, 0, 2, 340, true},
        {0, 0, 3, 340, true},   // zombies, as before
        {2, 0, 0, 340, false},  // two are no crowd
        {3, 1, 0, 340, false},  // one of them is on another map
        {3, 0, 0, 296, false},  // behind the human, on a tile the fan does not cross
        {3, 0, 0, 340, false, 356},  // two on one tile and one on the next: each tile counts its own
        {4, 0, 0, 340, true, 356},
    };
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const float open = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    for (const Row &r : rows) {
        // Light things on tile (21, 15), right in the fan's way.
        std::vector<THING *> made;
        for (int i = 0; i < r.items + r.zombies; ++i) {
            THING *o = thing_new(i < r.items ? THING_ITEM : THING_ZOMBIE);
            o->pos = {r.last_x != 0.0f && i + 1 == r.items + r.zombies ? r.last_x : r.x, 248.0f, 0.0f};
            o->nocollide = 1;
            o->mapid = static_cast<uint8_t>(i < r.on_map1 ? 1 : 0);
            made.push_back(o);
        }
        const float x = steer_past_chain(t, made);
        if (r.fades) {
            EXPECT_LT(x, open) << r.items << " " << r.zombies;
        } else {
            EXPECT_EQ(x, open) << r.items << " " << r.on_map1 << " " << r.x;
        }
    }
}

// The fan's far points lie in the next bucket along: a crowd there is read
// from that bucket's chain, not from the chain of the bucket the human is in.
TEST_F(HumansAiTest, TheSteeringFanReadsACrowdFromTheChainOfItsPointsBucket) {
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const float open = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    const auto steer = [t](int bx, int by) {
        // Three on each of tiles (24, 15) to (27, 15), bucket (4, 2), where the far points land.
        std::vector<THING *> made;
        for (int i = 0; i < 12; ++i) {
            THING *o = thing_new(THING_ITEM);
            o->pos = {392.0f + 16.0f * static_cast<float>(i / 3), 248.0f, 0.0f};
            o->nocollide = 1;
            made.push_back(o);
        }
        return steer_past_chain(t, made, bx, by);
    };
    EXPECT_LT(steer(4, 2), open);
    EXPECT_EQ(steer(3, 2), open);  // linked where no point of theirs is: not walked there
    EXPECT_EQ(steer(2, 4), open);
}

// A chain of more things on more tiles than one scan keeps counts for is
// counted the slow way, to the same answer.
TEST_F(HumansAiTest, TheSteeringFanCountsALongChainTheSameWay) {
    THING *t = human(328, 248);
    const auto steer = [t](int spread) {
        std::vector<THING *> made;
        for (int i = 0; i < 3 + spread; ++i) {
            THING *o = thing_new(THING_ITEM);
            // Three on tile (21, 15) in the fan's way; the rest each on its own tile of rows 0 to 6, out of reach.
            o->pos = i < 3 ? THING_XYZ{340.0f, 248.0f, 0.0f}
                           : THING_XYZ{16.0f * static_cast<float>((i - 3) % 40) + 8.0f, 16.0f * static_cast<float>((i - 3) / 40) + 8.0f, 0.0f};
            o->nocollide = 1;
            made.push_back(o);
        }
        return steer_past_chain(t, made);
    };
    t->ai.steer = {0.0f, 0.0f};
    const float open = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    const float three = steer(0);
    EXPECT_LT(three, open);
    for (int spread : {100, 240}) EXPECT_EQ(steer(spread), three) << spread;
}

// A light thing in the fan's way slows the steering by its mass, unless one walks over or through it.
TEST_F(HumansAiTest, TheSteeringFanFadesPastALightThingInTheWay) {
    struct Row { int walkover, nocollide; bool fades; };
    const Row rows[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const float open = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    for (const Row &r : rows) {
        THING *o = thing_new(THING_ITEM);
        o->pos = {340.0f, 248.0f, 0.0f};
        o->rad = {8.0f, 0.0f, 0.0f};
        o->mass = 5.0f;  // under the scan's mass: passable
        o->walkover = static_cast<uint8_t>(r.walkover);
        o->nocollide = static_cast<uint8_t>(r.nocollide);
        map_tile(21, 15)->occupant = o->id;
        t->ai.steer = {0.0f, 0.0f};
        const float x = ai_get_good_destpos_scan(t, 360, 248, 180).x;
        if (r.fades) {
            EXPECT_LT(x, open) << r.walkover << " " << r.nocollide;
        } else {
            EXPECT_EQ(x, open) << r.walkover << " " << r.nocollide;
        }
        map_tile(21, 15)->occupant = 0;
        thing_free(o);
    }
}

TEST_F(HumansAiTest, TheLeaderIsAnyIdFromOneToTheLast) {
    THING *t = human(100, 100);
    struct Row { int32_t id; THING *want; } rows[] = {
        {0, nullptr}, {1, thing_get(1)}, {THING_ID_MAX, thing_get(THING_ID_MAX)}, {THING_ID_MAX + 1, nullptr},
    };
    for (const Row &r : rows) {
        t->ai.followid = static_cast<uint16_t>(r.id);
        EXPECT_EQ(human_my_leader(t), r.want) << r.id;
    }
    EXPECT_NE(thing_get(THING_ID_MAX), nullptr);
    EXPECT_EQ(human_my_leader(nullptr), nullptr);
}

// Only a dead human stops being followed; a followed thing of another kind is kept at no hit points.
TEST_F(HumansAiTest, AFollowEndsWithTheFollowedHumansDeath) {
    THING *t = human(100, 100);
    quiet(t);
    ch(t)->ai.wander_chance = 0.0f;
    THING *other = human(200, 100);
    THING *pet = thing_new(THING_ITEM);
    pet->mapid = 0;
    pet->pos = {150, 150, 0};
    struct Row { THING *f; int health, hitpoints; bool kept; } rows[] = {
        {other, 5, 0, true}, {other, 0, 0, false}, {pet, 5, 0, true}, {pet, 5, 3, true},
    };
    for (const Row &r : rows) {
        ch(other)->health = r.health;
        pet->hitpoints = r.hitpoints;
        t->ai.followid = r.f->id;
        human_ai(t);
        EXPECT_EQ(t->ai.followid, r.kept ? r.f->id : 0) << r.f->id << " " << r.health << " " << r.hitpoints;
    }
}

// ---------------------------------------------------------------- moments and scripts

TEST_F(HumansAiTest, ReactionMomentsComeAtTheMiddleOfEachCountdown) {
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    c->ai.assess_min = c->ai.assess_max = 1000;
    c->ai.wander_chance = 0.0f;
    c->ai.loot_chance = 1.0f;
    // The loot action shows the moment: it is chosen at the reaction moment only.
    auto moments = [&](int ticks) {
        std::vector<int> at;
        for (int i = 0; i < ticks; ++i) {
            t->use_chosen = 0;
            t->use_offered = USE_FLAG_ACTION;
            human_ai(t);
            if (t->use_chosen) at.push_back(t->ai.react);
        }
        return at;
    };
    c->ai.react_min = c->ai.react_max = 10;
    const std::vector<int> at = moments(40);
    EXPECT_EQ(at, std::vector<int>({5, 5, 5, 5}));
    // Countdowns of 10 to 30 ticks: the moment is at half the shortest, whatever each one's length.
    c->ai.react_max = 30;
    const std::vector<int> spread = moments(300);
    EXPECT_GE(spread.size(), 9u);
    EXPECT_EQ(spread, std::vector<int>(spread.size(), 5));
    c->ai.react_max = 10;
    // A minimum below 2 puts the middle at 0: only a reload that gives 0 acts.
    c->ai.react_min = 1;
    c->ai.react_max = 0;
    const std::vector<int> low = moments(200);
    EXPECT_FALSE(low.empty());
    for (int r : low) EXPECT_EQ(r, 0);
    EXPECT_LT(low.size(), 200u);
}

TEST_F(HumansAiTest, AssessmentRunsTheThingsScriptEvent) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), ai_test_words);
    script_do(": on-ai-event ai-event ;");
    THING *t = human(100, 100);
    t->events = script_find_word_handle("on-ai-event");
    ch(t)->ai.assess_min = ch(t)->ai.assess_max = 20;
    for (int i = 0; i < 60; ++i) human_ai(t);
    const std::string want = std::to_string(THING_EVENT_AI_ASSESS) + " " + std::to_string(t->id);
    EXPECT_EQ(events_seen, std::vector<std::string>({want, want, want}));
}

// ---------------------------------------------------------------- threat

TEST_F(HumansAiTest, ThreatScoreByHand) {
    THING *t = human(100, 100);
    t->threat_count = 2;
    t->threat_level = 2.0f;
    t->ai.threat_centre = {132.0f, 100.0f};  // 32 px away
    t->ai.threat_spread = 16.0f;              // 32 * 0.0625 * 16 / 32 = 1
    EXPECT_FLOAT_EQ(threat_score(3.0f, t), 4.0f / 8.0f);
    t->fatigue = 60;  // fatigued with a melee weapon: each zombie counts twice
    EXPECT_FLOAT_EQ(threat_score(3.0f, t), 8.0f / 12.0f);
    t->fatigue = 0;
    // Nothing weighed at all, the sum 0, is still the whole chance.
    t->threat_level = -2.0f;  // a script's
    t->ai.threat_centre = {100.0f, 100.0f};
    EXPECT_EQ(threat_score(0.0f, t), 1.0f);
    t->threat_level = 2.0f;
    t->ai.threat_centre = {132.0f, 100.0f};
    // A script-set base that brings the sum to 0 or below still gives a chance.
    EXPECT_EQ(threat_score(-5.0f, t), 1.0f);
    EXPECT_EQ(threat_score(-50.0f, t), 1.0f);
    EXPECT_FLOAT_EQ(threat_score(-4.5f, t), 1.0f);  // 4 / 0.5 held at 1
    t->threat_count = 0;
    EXPECT_EQ(threat_score(3.0f, t), 0.0f);

    // Through the tick: the centre and spread come from the scan's sums.
    t->threat_count = 2;
    t->threat_pos = {264.0f, 200.0f};
    t->threat_dist2 = 512.0f;
    ch(t)->ai.wander_chance = 0.0f;
    human_ai(t);
    EXPECT_EQ(t->ai.threat_centre.x, 132.0f);
    EXPECT_EQ(t->ai.threat_spread, 16.0f);
    // One zombie is a threat of its own.
    t->threat_count = 1;
    t->threat_pos = {150.0f, 120.0f};
    t->threat_dist2 = 100.0f;
    human_ai(t);
    EXPECT_EQ(t->ai.threat_centre.x, 150.0f);
    EXPECT_EQ(t->ai.threat_centre.y, 120.0f);
    EXPECT_EQ(t->ai.threat_spread, 10.0f);
    EXPECT_GT(threat_score(3.0f, t), 0.0f);
}

TEST_F(HumansAiTest, AScoreEqualToTheThresholdHoldsTheThreatFor300Ticks) {
    THING *t = human(100, 100);
    quiet(t);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    c->ai.safety_threshold = 2.0f;  // never safe-held
    t->threat_count = 4;
    t->threat_pos = {400.0f, 400.0f};
    human_ai(t);  // the centre and spread from the sums
    c->ai.threat_threshold = threat_score(c->ai.threat_count_base, t);
    c->ai.threat_respond_chance = 1.0f;
    t->ai.threat_time = 0;
    t->ai.threat_mode = 0;
    human_ai(t);
    EXPECT_EQ(t->ai.threat_time, 300);
    EXPECT_EQ(t->ai.threat_mode, 1);  // and a sure response turns the threat mode on
    // No response chance turns it on, even on the lowest roll.
    c->ai.threat_respond_chance = 0.0f;
    t->ai.threat_mode = 0;
    mrand_seed = seed_rolling(0);  // the response roll is the tick's first
    human_ai(t);
    EXPECT_EQ(t->ai.threat_mode, 0);
}

TEST_F(HumansAiTest, ThreatModeTurnsOnTwiceAsReadilyWhenFatigued) {
    THING *t = human(100, 100);
    quiet(t);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    c->ai.threat_threshold = 0.4f;
    c->ai.threat_respond_chance = 0.6f;
    c->ai.threat_count_base = 3.0f;
    t->threat_count = 4;
    t->threat_pos = {400.0f, 400.0f};  // all at the human: the score is 4 / 7
    int on = 0, fatigued_on = 0;
    for (int i = 0; i < 200; ++i) {
        t->ai.threat_mode = 0;
        t->fatigue = 0;
        human_ai(t);
        on += t->ai.threat_mode;
        t->ai.threat_mode = 0;
        t->fatigue = 60;
        human_ai(t);
        fatigued_on += t->ai.threat_mode;
    }
    EXPECT_EQ(t->ai.threat_time, 300);
    EXPECT_EQ(fatigued_on, 200);  // 1.2 a roll: always
    EXPECT_GT(on, 90);
    EXPECT_LT(on, 150);
}

// ---------------------------------------------------------------- weapons

TEST_F(HumansAiTest, MeleeScoresOnATableOfWeapons) {
    THING *t = human(100, 100);
    struct Row {
        float power, knockback, cooldown, break_scale;
        int unbreakable, extra_hits;
        float extra_chance;
        int no_ai_use;
        float want;
    };
    // Every cooldown here is the shortest a human swings at, 36 ticks: c = 36 * 36 / 2.
    const float point = 1000.0f / (36.0f * 36.0f / 2.0f);
    const Row rows[] = {
        {1, 0, 0, 0, 0, 0, 0, 0, point},                 // power 1
        {1, 0, 0, 1, 0, 0, 0, 0, point / 6.0f},          // breaks: b = 1 / 6
        {1, 0, 0, 1, 1, 0, 0, 0, point},                 // unbreakable ignores the break scale
        {1, 1, 2.0f / 60.0f, 0, 0, 0, 0, 0, 2 * point},  // knockback counts as power; 2 ticks still swing at 36
        {1, 0, 0, 0, 0, 2, 0.5f, 0, 3 * point},          // two extra hits at half chance
        {5, 5, 0, 0, 0, 0, 0, 1, -1},                    // left to players
    };
    int id = 10;
    for (const Row &r : rows) {
        WEAPON_INFO *w = weapon(id);
        w->power = r.power;
        w->knockback = r.knockback;
        w->cooldown = r.cooldown;
        w->melee_break_scale = r.break_scale;
        w->unbreakable = static_cast<uint8_t>(r.unbreakable);
        w->melee_extra_hits = static_cast<uint8_t>(r.extra_hits);
        w->melee_extra_chance = r.extra_chance;
        w->no_ai_use = static_cast<uint8_t>(r.no_ai_use);
        w->melee_score_scale = 1.0f;
        EXPECT_NEAR(melee_weapon_score(t, id), r.want, 0.01f) << id;
        ++id;
    }
    // The bare hands are a row of the table too, and one outside it is worth nothing.
    const WEAPON_INFO bare = *weapon(0);
    weapon(0)->no_ai_use = 1;
    EXPECT_EQ(melee_weapon_score(t, 0), -1.0f);
    *weapon(0) = bare;
    EXPECT_EQ(melee_weapon_score(t, -1), 0.0f);
    EXPECT_EQ(melee_weapon_score(t, WEAPON_COUNT), 0.0f);
}

TEST_F(HumansAiTest, BestMeleeKeepsTheFirstOfEqualsAndWorstSkipsTheKept) {
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    for (int id : {20, 21, 22}) {
        weapon(id)->power = 1.0f;
        weapon(id)->melee_score_scale = 1.0f;
        weapon(id)->stack_max = 1;
    }
    weapon(22)->power = 0.5f;
    c->carrying.slot_count = 3;
    c->weapona = 20, c->stackeda = 1;
    c->weaponb = 21, c->stackedb = 1;
    c->weaponc = 22, c->stackedc = 1;
    int slot = -1;
    EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 0, &slot), 20);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 1, &slot), 22);
    EXPECT_EQ(slot, 3);
    c->ai.prefer_weapon_slot = 3;  // the preferred slot is never discarded
    EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 1, &slot), 20);
    EXPECT_EQ(slot, 1);
    weapon(20)->no_discard = 1;
    EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 1, &slot), 21);
    EXPECT_EQ(slot, 2);
}

TEST_F(HumansAiTest, PickupsLeaveTheItemToTheLeaderFirst) {
    THING *lead = make_leader(300, 300);
    THING *t = human(100, 100);
    quiet(t);
    t->ai.react = 501;  // the reaction moment (1000 / 2) on the next tick
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    weapon(30)->power = 1.0f;
    weapon(30)->melee_score_scale = weapon(30)->melee_pickup_scale = 1.0f;
    THING *item = offer_weapon(t, 30);
    lead->use_offered = USE_FLAG_TAKE;
    lead->nearest_pickup_id = item->id;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, 0u);
    t->ai.react = 501;
    lead->use_offered = 0;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, static_cast<uint32_t>(USE_FLAG_TAKE));
    EXPECT_GT(t->ai.wait, 0);
}

// At the reaction moment: a weapon item taken or left by what is held and carried.
TEST_F(HumansAiTest, WhichWeaponItemsAreTaken) {
    struct Row {
        const char *what;
        int held, stacked, stack_max;  // the hand: weapon 30 or none
        int charged, charges;          // the item, always weapon 30
        bool offered, taken;           // offered to take: the use step's say
    } rows[] = {
        {"a better weapon", 0, 0, 1, 0, 0, true, true},
        {"one more of the held, with room", 30, 1, 3, 0, 0, true, true},
        {"one more of the held, with room for one", 30, 2, 3, 0, 0, true, true},
        {"one more of the held, the stack full", 30, 3, 3, 0, 0, true, false},
        {"an empty charged weapon", 0, 0, 1, 1, 0, true, false},
        {"a charged weapon with a charge", 0, 0, 1, 1, 1, true, true},
        {"a better weapon not offered to take", 0, 0, 1, 0, 0, false, false},
    };
    WEAPON_INFO *w = weapon(30);
    const WEAPON_INFO saved = *w;
    w->power = 1.0f;
    // Worth twice as much picked up as held: still no reason to take what is held already.
    w->melee_score_scale = 1.0f;
    w->melee_pickup_scale = 2.0f;
    for (const Row &r : rows) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->weapona = r.held, c->stackeda = r.stacked;
        w->stack_max = r.stack_max;
        w->stack_as_charges = static_cast<uint8_t>(r.charged);
        THING *item = offer_weapon(t, 30);
        item->item.charges = r.charges;
        if (!r.offered) t->use_offered = 0;
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_TAKE), r.taken) << r.what;
    }
    *w = saved;
}

// While it waits (after a pickup) the AI asks for no swap.
TEST_F(HumansAiTest, AWaitingHumanKeepsItsWeapon) {
    for (int wait : {0, 5}) {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        t->ai.react = 501;
        CHARACTER *c = ch(t);
        c->ai.wander_chance = 0.0f;
        weapon(40)->melee_score_scale = weapon(42)->melee_score_scale = 1.0f;
        weapon(40)->power = 0.5f;
        weapon(42)->power = 2.0f;
        c->carrying.slot_count = 2;
        c->weapona = 40, c->stackeda = 1;
        c->weaponb = 42, c->stackedb = 1;
        t->ai.wait = wait;
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_SWAP), wait == 0) << wait;
    }
}

TEST_F(HumansAiTest, AWantedWeaponTwoSlotsOnTakesTwoMoments) {
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    c->ai.react_min = c->ai.react_max = 10;
    c->ai.wander_chance = 0.0f;
    for (int id : {40, 41, 42}) weapon(id)->melee_score_scale = 1.0f;
    weapon(40)->power = 0.5f;
    weapon(41)->power = 0.25f;
    weapon(42)->power = 2.0f;
    c->carrying.slot_count = 3;
    c->weapona = 40, c->stackeda = 1;
    c->weaponb = 41, c->stackedb = 1;
    c->weaponc = 42, c->stackedc = 1;
    int moments = 0;
    for (int i = 0; i < 60 && t->weapon_slot_using != 2; ++i) {
        t->use_chosen = 0;
        human_ai(t);
        if (t->use_chosen == static_cast<uint32_t>(USE_FLAG_SWAP)) {
            ++moments;
            t->weapon_slot_using = static_cast<uint8_t>((t->weapon_slot_using + 1) % 3);  // the use step's swap
        }
    }
    EXPECT_EQ(t->weapon_slot_using, 2);
    EXPECT_EQ(moments, 2);
}

// ---------------------------------------------------------------- moving

// Nor does its count of blocked ticks fade.
TEST_F(HumansAiTest, NoWanderChanceNeverMoves) {
    THING *lead = make_leader(400, 100);
    THING *t = human(100, 100);
    ch(t)->ai.wander_chance = 0.0f;
    t->ai.countup = 100;
    human_ai(t);
    EXPECT_EQ(t->ai.countup, 100);
    for (int i = 0; i < 30; ++i) {
        t->actioncmd = 0;
        human_ai(t);
        EXPECT_EQ(t->move_dir.x, 0.0f);
        EXPECT_EQ(t->move_dir.y, 0.0f);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_MOVE);
    }
    EXPECT_EQ(t->ai.followid, lead->id);
}

TEST_F(HumansAiTest, ABlockedMoverTurnsAwayOnTheSixtiethTick) {
    make_leader(400, 100);
    THING *t = human(100, 100);
    quiet(t);
    t->aim_angle = 90.0f;
    float before = 0.0f;
    for (int tick = 1; tick <= 60; ++tick) {
        t->actioncmd = 0;
        before = calc_angle_to_point(t->move_dir.x, t->move_dir.y);
        human_ai(t);  // it never moves: oldpos stays its position
        ASSERT_EQ(t->ai.follow_flags, 2u) << tick;
        if (tick < 60) {
            ASSERT_EQ(t->ai.countup, 3 * tick) << tick;
        }
    }
    EXPECT_EQ(t->ai.countup, 0);
    const float turned = std::fabs(calc_angle_to(before, calc_angle_to_point(t->move_dir.x, t->move_dir.y)));
    EXPECT_GE(turned, 85.0f);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_MOVE);
    // At 176 one more blocked tick makes 179: not yet past the top.
    t->ai.countup = 176;
    t->actioncmd = 0;
    human_ai(t);
    EXPECT_EQ(t->ai.countup, 179);
    // Stepping along a goal map past the top it is held at 180, where a script reads it.
    t->ai.countup = 177;
    t->ai.path_stuck = 5;
    human_ai(t);
    EXPECT_EQ(t->ai.countup, 180);
}

// With nowhere to go the blocked count runs down by a tenth a tick.
TEST_F(HumansAiTest, TheBlockedCountFadesWithoutADestination) {
    THING *t = human(100, 100);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    t->ai.countup = 100;
    for (int want : {90, 81}) {
        t->ai.counter = 100;  // no stroll of its own
        human_ai(t);
        EXPECT_EQ(t->ai.countup, want);
    }
}

TEST_F(HumansAiTest, ARangedRushStopsInsidePointBlankAndShoots) {
    THING *t = human(100, 100);
    quiet(t);
    t->ai.assess = 501;  // the assessment moment picks the target
    CHARACTER *c = ch(t);
    c->ai.rush_chance = 1.0f;
    c->ai.flee_dist = 0.0f;
    c->ai.wander_chance = 1.0f;
    c->weapona = 50, c->stackeda = 1;
    weapon(50)->anim = WEAPON_FUNC_SHOOT;
    weapon(50)->point_blank_dist = 40;
    weapon(50)->range_guess = 64.0f;
    THING *z = zombie(180, 100, 2);
    t->nearest_enemy_id = z->id;
    t->nearest_enemy_dist2 = 6400;
    human_ai(t);
    EXPECT_EQ(t->ai.engage, 1);
    EXPECT_EQ(t->ai.actionid, z->id);
    EXPECT_GT(t->move_dir.x, 0.5f);  // walking to it
    EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);  // beyond its range guess

    z->pos = {130, 100, 0};
    t->actioncmd = 0;
    t->swing_angle = 90.0f;  // the gun points at it: point blank reads as a sure shot
    human_ai(t);
    EXPECT_EQ(t->ai.engage, 0);
    EXPECT_EQ(t->move_dir.x, 0.0f);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_ATTACK);

    z->pos = {140, 100, 0};  // exactly at point blank: it stops there too
    t->actioncmd = 0;
    human_ai(t);
    EXPECT_EQ(t->ai.engage, 0);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_ATTACK);
    weapon(50)->range_guess = 30.0f;  // point blank is in range whatever the guess
    t->actioncmd = 0;
    human_ai(t);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_ATTACK);
    weapon(50)->range_guess = 64.0f;

    wall_column(7);  // x 112..127: between them, no clear shot
    t->actioncmd = 0;
    human_ai(t);
    EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);
}

TEST_F(HumansAiTest, AGunnerOffItsMarkTurnsTowardTheZombieBeforeShooting) {
    weapon(50)->anim = WEAPON_FUNC_SHOOT;
    weapon(50)->point_blank_dist = 40;
    weapon(50)->range_guess = 64.0f;
    // Accuracy 1 - off / (off + 1): 3 degrees off is exactly 0.25, too poor to shoot.
    for (float off : {2.9f, 3.0f}) {
        game_things_init();
        THING *t = facing_zombie(50, 160, 3600);
        t->aim_angle = 0.0f;
        t->swing_angle = 90.0f - off;
        human_ai(t);
        const bool poor = off >= 3.0f;
        EXPECT_EQ(t->aim_angle != 0.0f, poor) << off;  // turned part of the way
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, !poor) << off;
    }
}

TEST_F(HumansAiTest, AMeleeRushStartsOutsideTwelvePixelsBeyondBothRadii) {
    // 4 and 4 px radii: the rush needs d squared of 16 + 16 + 144 = 176; a zombie of radius 3 one of
    // exactly 169, 13 squared.
    struct Row { float dx, zombie_rad; bool rushes; } rows[] = {
        {13.2f, 4, false}, {13.3f, 4, true}, {60.0f, 4, true}, {60.5f, 4, false},  // no farther than 60
        {13.0f, 3, true},
    };
    for (const Row &r : rows) {
        const float dx = r.dx;
        game_things_init();
        THING *t = facing_zombie(51, 100 + dx, 1000000);
        thing_get(t->nearest_enemy_id)->rad.x = r.zombie_rad;
        CHARACTER *c = ch(t);
        c->ai.rush_chance = 1.0f;
        c->ai.wander_chance = 1.0f;
        weapon(51)->power = 1.0f;
        t->ai.counter = 100;  // no new stroll
        human_ai(t);
        EXPECT_EQ(t->ai.engage, 1);
        EXPECT_EQ(t->move_dir.x > 0.0f, r.rushes) << dx << " " << r.zombie_rad;
    }
}

// The rush is rolled only while not yet rushing, and never by a fatigued fighter without a gun.
// Nor does a follower whose leader is on another map or rides in something.
TEST_F(HumansAiTest, AFatiguedFighterDoesNotRush) {
    weapon(51)->power = 1.0f;
    weapon(50)->anim = WEAPON_FUNC_SHOOT;
    enum { NO_LEADER, LEADER_HERE, LEADER_AWAY, LEADER_RIDING };
    // roll: the rush roll's 16-bit value, -1 as it comes.
    struct Row { int w, fatigue, engaged; float chance; int leader, roll, want; } rows[] = {
        {51, 0, 0, 1.0f, NO_LEADER, -1, 1},   {51, 60, 0, 1.0f, NO_LEADER, -1, 0},  {50, 60, 0, 1.0f, NO_LEADER, -1, 1},
        {51, 0, 1, 0.0f, NO_LEADER, -1, 1},   {51, 0, 0, 0.0f, NO_LEADER, -1, 0},   {51, 0, 0, 1.0f, LEADER_HERE, -1, 1},
        {51, 0, 1, 1.0f, LEADER_AWAY, -1, 0}, {51, 0, 1, 1.0f, LEADER_RIDING, -1, 0},
        {51, 0, 0, 0.0f, NO_LEADER, 0, 0},  // a chance of 0 even on the lowest roll
    };
    for (const Row &r : rows) {
        game_things_init();
        if (r.leader != NO_LEADER) {
            THING *lead = make_leader(120, 140, r.leader == LEADER_AWAY ? 1 : 0);
            if (r.leader == LEADER_RIDING) lead->inside_id = item(lead->pos.x, lead->pos.y)->id;
        }
        THING *t = facing_zombie(r.w, 200, 1000000);
        ch(t)->ai.rush_chance = r.chance;
        ch(t)->ai.wander_chance = 0.0f;
        t->fatigue = static_cast<int8_t>(r.fatigue);
        t->ai.engage = r.engaged;
        if (r.roll >= 0) mrand_seed = seed_rolling(r.roll);  // the rush roll is the tick's first
        human_ai(t);
        EXPECT_EQ(t->ai.engage, r.want) << r.w << " " << r.fatigue << " " << r.engaged << " " << r.leader << " " << r.roll;
    }
}

// How near a zombie may come before one backs off: the flee distance times 2q / (q + 1), q its
// state (one more when fatigued) over 3, all of it from 3 up; half of it when rushing or at state 4.
TEST_F(HumansAiTest, TheBackOffDistanceGrowsWithTheZombiesState) {
    struct Row { int state, fatigue; float d; bool backs; } rows[] = {
        {0, 0, 2, false}, {0, 60, 19, true},  {0, 60, 21, false}, {1, 0, 19, true},  {1, 0, 21, false},
        {2, 0, 31, true}, {2, 0, 33, false},  {1, 60, 31, true},  {3, 0, 39, true},  {4, 0, 19, true},
        {4, 0, 21, false}, {4, 60, 31, true}, {4, 60, 33, false},  // fatigued at state 4: 0.8 of it
        {2, 0, 40, false},  // exactly the flee distance away: fled, not yet backed off from
        {-1, 0, 2, false},  // a script's negative state: no backing off at all
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        CHARACTER *c = ch(t);
        c->ai.flee_dist = 36.0f;  // with the radius 4: 40
        c->ai.rush_chance = 0.0f;
        c->ai.wander_chance = 1.0f;
        t->ai.counter = 100;  // no stroll of its own
        t->fatigue = static_cast<int8_t>(r.fatigue);
        t->aim_angle = 90.0f;
        THING *z = zombie(100 + r.d, 100, r.state);
        t->nearest_enemy_id = z->id;
        t->nearest_enemy_dist2 = static_cast<int32_t>(r.d * r.d);
        human_ai(t);
        EXPECT_EQ(t->ai.fleeid, z->id);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_MOVE) != 0, r.backs) << r.state << " " << r.fatigue << " " << r.d;
    }
}

TEST_F(HumansAiTest, MildZombiesAreNotAttackedButStillFled) {
    THING *t = human(100, 100);
    quiet(t);
    t->ai.assess = 501;
    CHARACTER *c = ch(t);
    c->ai.attack_level = 2;
    c->ai.wander_chance = 1.0f;
    c->weapona = 51, c->stackeda = 1;
    weapon(51)->power = 1.0f;
    THING *z = zombie(110, 100, 1);
    t->nearest_enemy_id = z->id;
    t->nearest_enemy_dist2 = 100;
    t->aim_angle = 270.0f;  // strolling away from it
    human_ai(t);
    EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);
    EXPECT_EQ(t->ai.fleeid, z->id);
    EXPECT_LT(t->move_dir.x, 0.0f);  // backing off from it

    z->zomb.state = 2;
    t->actioncmd = 0;
    human_ai(t);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_ATTACK);
}

TEST_F(HumansAiTest, AvoidPointPushesTheDestinationAside) {
    THING *t = human(100, 100);
    // The path to (140, 100) passes 2 px above an obstacle at (110, 102): pushed up, to 8 px off it.
    EXPECT_EQ(avoid_point(t, 140, 100, 110, 102, 8), 1);
    EXPECT_LT(t->destpos.y, 100.0f);
    EXPECT_NEAR(std::hypot(t->destpos.x - 110.0f, t->destpos.y - 102.0f), 8.0f, 1e-3f);
    // Too far, or passing clear: left alone.
    t->destpos = {0, 0};
    EXPECT_EQ(avoid_point(t, 140, 100, 130, 102, 8), 0);
    EXPECT_EQ(avoid_point(t, 140, 100, 110, 112, 8), 0);
    // Passing exactly the radius off (a 3-4-5 obstacle: (2, -4) off the path) still turns aside.
    EXPECT_EQ(avoid_point(t, 140, 100, 103, 104, std::sqrt(20.0f)), 1);
    EXPECT_EQ(avoid_point(t, 140, 100, 103, 104, std::sqrt(19.9f)), 0);
    // An obstacle exactly twice the radius away is still turned from.
    t->destpos = {0, 0};
    EXPECT_EQ(avoid_point(t, 140, 100, 116, 100, 8), 1);
    EXPECT_NEAR(t->destpos.x, 116.0f, 1e-3f);
    EXPECT_EQ(avoid_point(t, 140, 100, 116.01f, 100, 8), 0);
    EXPECT_EQ(avoid_point(nullptr, 140, 100, 110, 100, 8), 0);
    // Straight at the obstacle's centre: pushed to one side, not onto it.
    EXPECT_EQ(avoid_point(t, 140, 100, 110, 100, 8), 1);
    EXPECT_NEAR(t->destpos.x, 110.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(t->destpos.y - 100.0f), 8.0f, 1e-3f);
    // The map's shorter side caps the space a human asks for.
    EXPECT_EQ(need_space(0, 0, 300, 0, 1000), 1);
    EXPECT_EQ(need_space(0, 0, 500, 0, 1000), 0);
    EXPECT_EQ(need_space(0, 0, 30, 0, 20), 0);
    EXPECT_EQ(need_space(0, 0, 20, 0, 20), 1);     // exactly at the radius
    EXPECT_EQ(need_space(0, 0, 480, 0, 1000), 1);  // exactly the shorter side (480)
}

TEST_F(HumansAiTest, FlockersPushApartAndFireComesFirst) {
    THING *a = human(100, 100);
    THING *b = human(106, 100);
    for (THING *t : {a, b}) {
        quiet(t);
        ch(t)->ai.flock_dist = 8.0f;
        ch(t)->ai.wander_chance = 1.0f;
        t->nearest_human_dist2 = 36;
    }
    a->nearest_human_id = b->id;
    b->nearest_human_id = a->id;
    a->aim_angle = 0.0f;  // strolling up, past b
    b->aim_angle = 180.0f;
    human_ai(a);
    human_ai(b);
    EXPECT_EQ(a->ai.moveid, b->id);
    EXPECT_EQ(b->ai.moveid, a->id);
    EXPECT_LT(a->move_dir.y, 0.0f);  // a passes above, b below
    EXPECT_GT(b->move_dir.y, 0.0f);
    // 4 + 8 px apart, 144 squared, still counts; 145 does not.
    for (int d2 : {144, 145}) {
        a->ai.move = 0;
        a->ai.moveid = 0;
        a->nearest_human_dist2 = d2;
        human_ai(a);
        EXPECT_EQ(a->ai.moveid, d2 <= 144 ? b->id : 0) << d2;
    }

    // A fire nearer than the nearest zombie is the one avoided.
    THING *t = human(300, 300);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    THING *fire = item(310, 300);
    fire->burning = 100;
    THING *z = zombie(280, 300, 3);
    t->nearest_fire_id = fire->id;
    t->nearest_enemy_id = z->id;
    t->nearest_enemy_dist2 = 400;
    human_ai(t);
    EXPECT_EQ(t->ai.moveid, fire->id);
    EXPECT_LT(t->move_dir.x, 0.0f);  // away from the fire, not from the zombie behind
}

TEST_F(HumansAiTest, ABuddyOnlyFollowsAndMoves) {
    THING *lead = make_leader(300, 100);
    THING *t = human(100, 100);
    human_buddy_set(1, t);
    t->ai.react = t->ai.assess = 1;
    CHARACTER *c = ch(t);
    // Were it the plain AI, every tick would be a moment to react and assess, and to loot.
    c->ai.react_min = c->ai.react_max = c->ai.assess_min = c->ai.assess_max = 0;
    c->ai.loot_chance = 1.0f;
    c->weapona = 52, c->stackeda = 1;
    weapon(52)->power = 1.0f;
    THING *z = zombie(110, 100, 3);
    t->nearest_enemy_id = z->id;
    t->targetid = z->id;
    THING *item = thing_new(THING_ITEM);
    item->subtypeid = ITEM_PICKUP;
    item->mapid = 0;
    t->nearest_pickup_id = item->id;
    for (int i = 0; i < 20; ++i) {
        t->actioncmd = 0;
        t->use_chosen = 0;
        t->use_offered = USE_FLAG_TAKE | USE_FLAG_ACTION;
        human_ai(t);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);
        EXPECT_EQ(t->use_chosen, 0u);
    }
    EXPECT_EQ(t->ai.followid, lead->id);
    EXPECT_TRUE(t->actioncmd & CMD_FLAG_MOVE);
}

// ---------------------------------------------------------------- following across maps

// What one goal-map step from (x0, y0) to (x1, y1), walking along x, adds to the stuck count.
int32_t stuck_gained(THING *t, int lead_id, float x0, float y0, float x1, float y1) {
    t->move_dir = {1, 0};
    t->oldpos = {x0, y0, 0};
    t->pos = {x1, y1, 0};
    t->ai.path_stuck = 0;
    EXPECT_EQ(pathfind(t, lead_id), 1);
    return t->ai.path_stuck;
}

TEST_F(HumansAiTest, AWallMakesTheFollowerTakeGoalMapSteps) {
    THING *lead = make_leader(500, 240);
    THING *t = human(200, 240);
    CHARACTER *c = ch(t);
    t->ai.followid = lead->id;
    t->ai.followpos = {500, 240};
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.follow_flags, 2u);  // a clear line: straight
    EXPECT_EQ(t->destpos.x, 500.0f);

    wall_column(20);
    path_reset_goal_map(lead->id);
    path_set_goal_pos(31, 15, 0);
    path_calc_goal_map();
    t->ai.follow_flags = 0;
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.follow_flags, 1u);
    EXPECT_EQ(t->destpos.x, 216.0f);  // one tile along the goal map
    EXPECT_EQ(t->destpos.y, 240.0f);
    // On the goal tile itself there is no step to take.
    t->pos = {31 * 16 + 8, 15 * 16 + 8, 0};
    t->destpos = {0, 0};
    EXPECT_EQ(pathfind(t, lead->id), 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    t->pos.x -= 16;
    EXPECT_EQ(pathfind(t, lead->id), 1);
    // A step of exactly the still limit (0.3 squared; the far point is picked so the
    // float distance lands on it) is a move: 1 on the stuck count, 2 short of it.
    EXPECT_EQ(stuck_gained(t, lead->id, 472, 248, 0x1.d800c6p+8f, 0x1.f1186ep+7f), 1);
    EXPECT_EQ(stuck_gained(t, lead->id, 472, 248, 472, 248.5f), 2);
}

TEST_F(HumansAiTest, SmallMapsStepByQuads) {
    MapSelection on(2);
    ASSERT_EQ(map_init(20, 20), 1);  // 400 tiles: quad paths
    map_clear_to(TILE_FLOOR);
    THING *lead = make_leader(250, 100, 2);
    THING *t = human(100, 100, 2);
    path_reset_goal_map(lead->id);
    path_set_weight_quad(31, 12, 0);
    path_calc_goal_map_quad();
    EXPECT_EQ(pathfind(t, lead->id), 1);
    EXPECT_EQ(t->destpos.x, 108.0f);  // one quad along
    EXPECT_EQ(t->destpos.y, 100.0f);
    EXPECT_EQ(t->ai.path_stuck, 1);
    // Quads have a still limit of 0.1 squared: a step of exactly that is a move.
    EXPECT_EQ(stuck_gained(t, lead->id, 100, 100, 0x1.9005c8p+6f, 0x1.9143c4p+6f), 1);
    EXPECT_EQ(stuck_gained(t, lead->id, 100, 100, 100, 100.3f), 2);
    // Another thing's goal map is not followed.
    EXPECT_EQ(pathfind(t, lead->id + 1), 0);
    // On the goal quad itself there is no lower one to step to.
    t->pos = {31 * 8 + 4, 12 * 8 + 4, 0};
    t->destpos = {0, 0};
    EXPECT_EQ(pathfind(t, lead->id), 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    EXPECT_EQ(pathfind(nullptr, lead->id), 0);
}

TEST_F(HumansAiTest, AStuckFollowerLeavesTheGoalMapForSixtyTicks) {
    THING *lead = make_leader(500, 240);
    THING *t = human(200, 240);
    quiet(t);
    CHARACTER *c = ch(t);
    t->ai.followid = lead->id;
    wall_column(20);
    path_reset_goal_map(lead->id);
    path_set_goal_pos(31, 15, 0);
    path_calc_goal_map();
    int dropped = 0;
    for (int tick = 1; tick <= 60 && !dropped; ++tick) {
        t->ai.follow_flags = 0;
        t->move_dir = {1, 0};  // it means to move but does not
        follow_leader(c, t);
        if (t->ai.path_stuck < 0) dropped = tick;
    }
    EXPECT_EQ(dropped, 45);  // 1 gained net each tick: 46 on the 45th
    EXPECT_EQ(t->ai.path_stuck, -60);
    for (int tick = 1; tick < 60; ++tick) {
        t->ai.follow_flags = 0;
        follow_leader(c, t);
        EXPECT_FALSE(t->ai.follow_flags & 1) << tick;
    }
    EXPECT_EQ(t->ai.path_stuck, -1);
    t->ai.follow_flags = 0;
    follow_leader(c, t);  // back at 0: the goal map again
    EXPECT_TRUE(t->ai.follow_flags & 1);
}

// Map 1's edge that the region's opposite edge leads back from is the way out, aimed a tile past it.
TEST_F(HumansAiTest, AnEdgeTowardTheLeadersMapIsTheRoute) {
    THING *lead = make_leader(100, 100, 0);
    struct Row { int edge; float x, y; } rows[] = {
        {EDGE_TOP, 300, -16}, {EDGE_RIGHT, 656, 200}, {EDGE_BOTTOM, 300, 496}, {EDGE_LEFT, -16, 200},
    };
    MapSelection on(1);
    for (const Row &r : rows) {
        THING *t = human(300, 200, 1);
        t->ai.followid = lead->id;
        for (ROOM_EDGE &e : mapgen_room(0)->edges) e.mapid = 0;
        mapgen_room(0)->edges[(r.edge + 2) & 3].mapid = 1;
        EXPECT_EQ(follow_leader(ch(t), t), 1) << r.edge;
        EXPECT_EQ(t->destpos.x, r.x) << r.edge;
        EXPECT_EQ(t->destpos.y, r.y) << r.edge;
        EXPECT_EQ(t->ai.followpos.x, r.x) << r.edge;
        EXPECT_EQ(t->leaveok, 1);
        thing_free(t);
    }
}

TEST_F(HumansAiTest, ADoorIntoAnUnbuiltRoomFallsBackToWandering) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 200, 1);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    t->ai.followid = lead->id;
    t->move_dir = {0.6f, 0.8f};  // 40 px ahead: (224, 232), tile (14, 14)
    MapSelection on(1);
    TILE *door = map_set_tile(15, 14, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    door->roomid = 2;
    mapgen_room(2)->built = 0;
    EXPECT_EQ(follow_leader(c, t), 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    // Built, the door found near the fresh point is the route.
    mapgen_room(2)->built = 1;
    t->ai.followpos = {0, 0};
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.follow_flags, 4u);
    EXPECT_EQ(t->destpos.x, 15 * 16 + 8.0f);
    EXPECT_EQ(t->destpos.y, 14 * 16 + 8.0f);
    // A door right under the fresh point but with no link of its own is found as a door near it.
    TILE *under = map_set_tile(14, 14, TILE_LINK_DOOR);
    under->roomid = 2;
    t->ai.followpos = {0, 0};
    t->ai.follow_flags = 0;
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.follow_flags, 4u);
    EXPECT_EQ(t->destpos.x, 14 * 16 + 8.0f);
    map_set_tile(14, 14, TILE_FLOOR);
    // Moving along an axis makes no fresh point ahead: the door comes from the row scan, not as
    // one near the route.
    door->destx = 1;  // a link the row scan can read
    t->pos = {184, 232, 0};
    t->oldpos = t->pos;
    t->move_dir = {1, 0};
    t->aim_angle = 180;  // the door search ahead of the aim finds none
    t->ai.followpos = {0, 0};
    t->ai.follow_flags = 0;
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.follow_flags, 0u);
    EXPECT_EQ(t->destpos.x, 15 * 16 + 8.0f);
}

TEST_F(HumansAiTest, NoRouteToTheLeadersMapFallsBackToWandering) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 328, 1);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    t->ai.followid = lead->id;
    t->move_dir = {0.6f, 0.8f};  // a fresh point 40 px ahead, with no door or link anywhere
    MapSelection on(1);
    for (VEC2 old : {vecxy(0.0f, 0.0f), vecxy(300.0f, 300.0f)}) {
        t->ai.followpos = {old.x, old.y};
        t->destpos = {0.0f, 0.0f};
        EXPECT_EQ(follow_leader(c, t), 0) << old.x;
        EXPECT_EQ(t->ai.followpos.x, old.x);  // no route point is taken
        EXPECT_EQ(t->destpos.x, 0.0f);
    }
    // A link far off is no route from an old point with no door by it either.
    link_at(2, 2, 2);
    t->ai.followpos = {300, 300};
    EXPECT_EQ(follow_leader(c, t), 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
}

// Looking for a door ahead, closed doors count: the point 80 px along the aim is searched 4.5 tiles
// round, here all closed doors to the leader's map.
TEST_F(HumansAiTest, TheDoorSearchAheadFindsClosedDoors) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 200, 1);
    ch(t)->ai.wander_chance = 0.0f;
    t->ai.followid = lead->id;
    t->aim_angle = 90;       // the search round (280, 200), tiles 13 to 21 by 8 to 16
    t->move_dir = {1, 0};    // along an axis: no fresh point ahead of the heading
    MapSelection on(1);
    for (int x = 12; x <= 22; ++x)
        for (int y = 7; y <= 17; ++y) link_at(x, y, 2, TILE_LINK_DOOR)->state = 1;  // closed
    link_at(0, 29, 2);  // where the row scan would go instead
    EXPECT_EQ(follow_leader(ch(t), t), 1);
    EXPECT_GE(t->destpos.x, 12 * 16.0f);
    EXPECT_LT(t->destpos.y, 18 * 16.0f);
}

TEST_F(HumansAiTest, RowScanFindsTheLastRowsFirstLink) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(8, 8, 1);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    t->ai.followid = lead->id;
    t->aim_angle = 0.0f;  // looking off the map: no door near
    MapSelection on(1);
    for (auto [x, y, to] : {std::tuple{30, 5, 2}, {10, 20, 2}, {25, 20, 2}, {5, 25, 0}}) link_at(x, y, to);
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->destpos.x, 10 * 16 + 8.0f);
    EXPECT_EQ(t->destpos.y, 20 * 16 + 8.0f);
    // The top row is read too.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) map_set_tile(x, y, TILE_FLOOR);
    link_at(7, 0, 2);
    t->ai.followpos = {0, 0};
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->destpos.x, 7 * 16 + 8.0f);
    EXPECT_EQ(t->destpos.y, 8.0f);
    // And the bottom row and the first column.
    link_at(0, 29, 2, TILE_LINK_DOOR);
    t->ai.followpos = {0, 0};
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->destpos.x, 8.0f);
    EXPECT_EQ(t->destpos.y, 29 * 16 + 8.0f);
}

// On the leader's goal map toward its map, the follower eases its old heading toward the route too.
TEST_F(HumansAiTest, OnTheLeadersGoalMapTheHeadingEases) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 240, 1);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    t->ai.followid = lead->id;
    t->ai.followpos = {400, 240};  // the route point, straight to the right
    t->ai.path_stuck = -3;         // 0 by the time it moves: the route point is its destination
    t->move_dir = {0, 1};          // heading down
    MapSelection on(1);
    path_reset_goal_map(lead->id);
    path_set_goal_pos(31, 15, 0);
    path_calc_goal_map();
    human_ai(t);
    ASSERT_EQ(t->ai.follow_flags, 1u);
    EXPECT_GT(t->move_dir.y, 0.5f);  // still mostly down, bent a quarter toward the route
    EXPECT_GT(t->move_dir.x, 0.0f);
}

// Toward the leader on another map a follower takes the leader's goal map where it has one.
TEST_F(HumansAiTest, TheLeadersGoalMapLeadsToItsMap) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 240, 1);
    t->ai.followid = lead->id;
    MapSelection on(1);
    path_reset_goal_map(lead->id);
    path_set_goal_pos(31, 15, 0);
    path_calc_goal_map();
    EXPECT_EQ(follow_leader(ch(t), t), 1);
    EXPECT_EQ(t->ai.follow_flags, 1u);
    EXPECT_EQ(t->destpos.x, 216.0f);  // one tile along it
    EXPECT_EQ(t->destpos.y, 240.0f);
}

TEST_F(HumansAiTest, ABuddyLeavesTheCarOnlyWhenItHasAlmostStopped) {
    THING *lead = make_leader(200, 300);
    THING *t = human(200, 200);
    CHARACTER *c = ch(t);
    THING *car = thing_new(THING_ITEM);
    car->subtypeid = ITEM_VEHICLE;
    car->pos = {200, 200, 0};
    car->mapid = 0;
    t->inside_id = car->id;
    t->ai.followid = lead->id;
    t->ai.assess = 0;  // the assessment moment
    for (float vx : {0.6f, 0.5f}) {
        car->vel.x = vx;
        follower_actions(c, t);
        EXPECT_EQ(t->inside_id, car->id) << vx;
    }
    car->vel.x = -0.4f;
    follower_actions(c, t);
    EXPECT_EQ(t->inside_id, 0);
    EXPECT_EQ(t->move_dir.y, 1.0f);  // toward the leader below
}

TEST_F(HumansAiTest, FollowDistanceByLeash) {
    THING *lead = make_leader(300, 300);
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    c->weapona = 60, c->stackeda = 1;
    // inside: 1 the leader rides in the car, else its raw container id.
    struct Row {
        int follows, pos_set, inside, safety_time;
        float safety_leash;
        int ranged;
        float want;
    } rows[] = {
        {0, 1, 0, 0, 60, 0, 0},   // follows nothing
        {1, 0, 0, 0, 60, 0, 0},   // no follow point
        {1, 1, 1, 0, 60, 0, 0},   // the leader rides in something
        {1, 1, 0, 0, 60, 1, 60},  // safe: the wide leash
        {1, 1, THING_SEARCH, 0, 60, 1, 60},  // a container id of 600 is none: still the wide leash
        {1, 1, 0, 5, 60, 1, 45},  // a safety hold: the ranged leash
        {1, 1, 0, 5, 60, 0, 30},  // else the follow leash
        {1, 1, 0, 0, 0, 0, 30},   // no safety leash
    };
    THING *car = thing_new(THING_ITEM);
    for (const Row &r : rows) {
        t->ai.followid = r.follows ? lead->id : 0;
        t->ai.followpos = r.pos_set ? THING_XY{300, 300} : THING_XY{0, 300};
        lead->inside_id = static_cast<uint16_t>(r.inside == 1 ? car->id : r.inside);
        t->ai.safety_time = r.safety_time;
        c->ai.safety_leash = r.safety_leash;
        weapon(60)->anim = r.ranged ? WEAPON_FUNC_SHOOT : WEAPON_FUNC_NONE;
        EXPECT_EQ(follow_dist(t), r.want) << r.follows << r.pos_set << r.inside << r.safety_time << r.ranged;
    }
    // No threat at a safety threshold of 0 is not safe: the follow leash.
    t->ai.followid = lead->id;
    t->ai.followpos = {300, 300};
    lead->inside_id = 0;
    t->ai.safety_time = 0;
    c->ai.safety_leash = 60;
    weapon(60)->anim = WEAPON_FUNC_NONE;
    const float threshold = c->ai.safety_threshold;
    c->ai.safety_threshold = 0.0f;
    EXPECT_EQ(follow_dist(t), 30.0f);
    c->ai.safety_threshold = threshold;
    EXPECT_EQ(is_within_allowed_attack_area(nullptr, 300, 300), 0);
    // The attack area is the safety leash around the follow point.
    c->ai.safety_leash = 60;
    t->ai.followpos = {300, 300};
    EXPECT_EQ(is_within_allowed_attack_area(t, 350, 300), 1);
    EXPECT_EQ(is_within_allowed_attack_area(t, 360, 300), 0);
    t->ai.followpos = {0, 300};
    EXPECT_EQ(is_within_allowed_attack_area(t, 900, 900), 1);
    t->ai.followpos = {300, 300};
    c->ai.safety_leash = 0;  // no safety leash: anywhere
    EXPECT_EQ(is_within_allowed_attack_area(t, 900, 900), 1);
}

// A follower picks up the hold of a moving leader who holds 30 ticks or more, two ticks a tick
// while its own is under 30; a buddy does not.
TEST_F(HumansAiTest, AFollowerTakesUpAMovingLeadersSafetyHold) {
    struct Row { bool moving, buddy; int32_t mine, lead; int32_t want; } rows[] = {
        {true, false, 29, 30, 31}, {true, false, 30, 30, 30}, {true, false, 29, 29, 29},
        {true, false, 0, 100, 2}, {false, false, 29, 30, 29}, {true, true, 29, 30, 29},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *lead = make_leader(110, 100);
        THING *t = human(100, 100);
        CHARACTER *c = ch(t);
        if (r.buddy) human_buddy_set(1, t);
        t->ai.followid = lead->id;
        lead->move_dir = r.moving ? THING_XY{1, 0} : THING_XY{0, 0};
        lead->ai.safety_time = r.lead;
        t->ai.safety_time = r.mine;
        follow_leader(c, t);
        EXPECT_EQ(t->ai.safety_time, r.want) << r.moving << r.buddy << " " << r.mine << " " << r.lead;
        game.players[1] = nullptr;
    }
}

TEST_F(HumansAiTest, AFollowerHeadsForTheLeaderFromExactlyTheLeash) {
    for (float dx : {29.0f, 30.0f}) {
        game_things_init();
        THING *lead = make_leader(100 + dx, 100);
        THING *t = human(100, 100);
        CHARACTER *c = ch(t);
        c->ai.safety_leash = 0.0f;  // the follow leash, 30
        t->ai.followid = lead->id;
        t->ai.followpos = {100 + dx, 100};
        t->ai.follow_flags = 0;
        follow_leader(c, t);
        EXPECT_EQ((t->ai.follow_flags & 2) != 0, dx >= 30.0f) << dx;  // a clear line: straight at it
        EXPECT_EQ(t->destpos.x, dx >= 30.0f ? 100 + dx : 0.0f) << dx;  // arrived inside the leash
    }
}

TEST_F(HumansAiTest, AWanderTargetIsDroppedNearTheLeaderOrOnArrival) {
    THING *lead = make_leader(300, 240);
    THING *t = human(200, 240);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 1.0f;
    c->ai.flock_dist = 20.0f;
    t->ai.followid = lead->id;
    t->ai.followpos = {300, 240};
    // 20 px from the follow point is kept, nearer is dropped; so is one less than 8 px from the human.
    struct Row { float x, dest; } rows[] = {{280, 280}, {281, 0}, {208, 208}, {207.9f, 0}};
    for (const Row &r : rows) {
        t->ai.counter = 50;  // no new choice
        t->ai.wander_pos = {r.x, 240};
        wander_actions(c, t);
        EXPECT_EQ(t->destpos.x, r.dest) << r.x;
    }
    // A target in a wall ends the stroll and counts toward being blocked.
    map_set_tile(15, 15, TILE_BLOCK);
    t->ai.counter = 50;
    t->ai.countup = 10;
    t->ai.wander_pos = {248, 248};
    wander_actions(c, t);
    EXPECT_EQ(t->ai.countup, 12);
    EXPECT_EQ(t->ai.counter, 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    EXPECT_EQ(t->ai.wander_pos.x, 0.0f);
}

// A thing at (320, 250) filling the tiles around it, where a wander's search
// finds it; nullptr clears those tiles again.
void put_in_reach(THING *o) {
    if (o) {
        o->pos = {320, 250, 0};
        o->rad = {4, 0, 0};
        o->mapid = 0;
    }
    for (int y = 12; y <= 18; ++y)
        for (int x = 17; x <= 23; ++x) map_tile(x, y)->occupant = o ? o->id : 0;
}

// A weapon lying about is worth a wander when it beats what is held: a first gun does on its bonus
// alone (an empty gun carried counts against it), a club no better than the one held does not, and a
// kind past the table is scored as the bare hands.
TEST_F(HumansAiTest, AWeaponIsWorthAWanderOnlyWhenItBeatsTheHeldOne) {
    gun(61);  // no melee worth
    gun(62);
    melee(40, 1.0f);
    melee(41, 0.5f);
    melee(0, 1.0f);  // bare hands as good as club 40
    // One slot leaves no empty slot whose bare hands would count as held.
    struct Row { const char *what; int held, lying; bool target; int slots = 0; } rows[] = {
        {"a first gun", 0, 61, true},
        {"a second gun, the first one empty", 61, 62, false},
        {"a club no better than the held", 40, 41, false},
        {"the first kind past the table, over a club worse than bare hands", 41, WEAPON_COUNT, true, 1},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = looter();
        CHARACTER *c = ch(t);
        c->weapona = r.held, c->stackeda = r.held ? 1 : 0;
        if (r.slots) c->carrying.slot_count = static_cast<uint8_t>(r.slots);
        THING *w = thing_new(THING_ITEM);
        w->subtypeid = ITEM_WEAPON;
        w->itemtype = static_cast<uint16_t>(r.lying);
        put_in_reach(w);
        wander_actions(c, t);
        EXPECT_EQ(t->destpos.x, r.target ? 320.0f : 0.0f) << r.what;
        EXPECT_EQ(t->destpos.y, r.target ? 250.0f : 0.0f) << r.what;
        put_in_reach(nullptr);
    }
}

// A pickup around is a wander target unless the leader is about to take it, or it is no item.
TEST_F(HumansAiTest, APickupIsAWanderTargetUnlessTheLeaderIsOnIt) {
    struct Row { bool leaders, item; bool target; } rows[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const Row &r : rows) {
        game_things_init();
        THING *lead = make_leader(400, 240);
        THING *t = looter();
        CHARACTER *c = ch(t);
        t->ai.followid = lead->id;
        THING *o = thing_new(r.item ? THING_ITEM : THING_ZOMBIE);
        o->subtypeid = ITEM_PICKUP;
        put_in_reach(o);
        lead->nearest_interact_id = r.leaders ? o->id : 0;
        t->ai.counter = 0;
        wander_actions(c, t);
        EXPECT_EQ(t->destpos.y == 250.0f, r.target) << r.leaders << r.item;
        put_in_reach(nullptr);
    }
}

TEST_F(HumansAiTest, AGunIsTakenOnlyBelowTheGunMaximum) {
    WEAPON_INFO *w = weapon(62);
    const WEAPON_INFO saved = *w;
    w->anim = WEAPON_FUNC_SHOOT;
    w->ammo_type = 4;
    for (int guns : {0, 1}) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->ai.pickup_gun_max = 1;
        if (guns) c->weapona = 62, c->stackeda = 1;
        offer_weapon(t, 62);
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_TAKE), guns == 0) << guns;
    }
    *w = saved;
}

TEST_F(HumansAiTest, TheLeashHoldsBackTheLootAction) {
    THING *lead = make_leader(300, 100);
    THING *t = human(100, 100);
    quiet(t);
    CHARACTER *c = ch(t);
    c->ai.loot_chance = 1.0f;
    c->ai.safety_leash = 0.0f;  // follow leash 30
    t->ai.followid = lead->id;
    t->ai.followpos = {300, 100};
    t->use_offered = USE_FLAG_TILE_ACTION;
    t->ai.react = 501;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, 0u);
    t->ai.followpos = {110, 100};  // the leader was near at the last tick
    t->ai.react = 501;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, static_cast<uint32_t>(USE_FLAG_TILE_ACTION));
    // Exactly the leash away at the last tick already holds it back.
    t->use_chosen = 0;
    t->ai.followpos = {130, 100};
    t->ai.react = 501;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, 0u);
}

TEST_F(HumansAiTest, DoorsAreAskedForOnlyTowardAnotherMapsLeader) {
    THING *lead = make_leader(100, 100, 2);
    THING *t = human(200, 200, 1);
    CHARACTER *c = ch(t);
    t->ai.followid = lead->id;
    MapSelection on(1);
    TILE *door = map_set_tile(12, 12, TILE_LINK_DOOR);
    door->roomid = 2;
    t->use_tile_pos = {200, 200};
    t->use_offered = USE_FLAG_DOOR_OPEN_ACTION;
    t->ai.assess = 0;
    EXPECT_EQ(try_open_door(t), 1);
    EXPECT_EQ(t->use_chosen, static_cast<uint32_t>(USE_FLAG_DOOR_OPEN_ACTION));
    t->use_chosen = 0;
    t->ai.assess = 7;  // not the moment
    EXPECT_EQ(try_open_door(t), 0);
    t->ai.assess = 0;
    mapgen_room(2)->built = 0;
    EXPECT_EQ(try_open_door(t), 0);
    mapgen_room(2)->built = 1;
    lead->mapid = 1;  // on the same map
    EXPECT_EQ(try_open_door(t), 0);
    EXPECT_EQ(t->use_chosen, 0u);
    (void)c;
}

TEST_F(HumansAiTest, AStuckFollowerBreaksAWeakItemInItsWay) {
    THING *lead = make_leader(500, 240);
    THING *t = human(200, 240);
    CHARACTER *c = ch(t);
    t->ai.followid = lead->id;
    t->ai.react = 0;  // the reaction moment
    THING *box = thing_new(THING_ITEM);
    box->pos = {206, 240, 0};
    box->rad = {4, 0, 0};
    box->mapid = 0;
    t->nearest_interact_id = box->id;
    // One that gets somewhere is not stuck: no push, no blow.
    box->hitpoints = 10;
    t->ai.persist = 28;
    t->ai.countup = 0;
    t->oldpos = {t->pos.x - 1.0f, t->pos.y, 0};
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.persist, 28);
    EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);
    t->oldpos = t->pos;
    // One push short of 30: not stuck yet; nor at a blocked count of 120, but past it.
    t->ai.persist = 27;
    EXPECT_EQ(follow_leader(c, t), 1);
    EXPECT_EQ(t->ai.persist, 29);
    EXPECT_FALSE(t->actioncmd & CMD_FLAG_ATTACK);
    for (int32_t count : {120, 121}) {
        t->ai.persist = 0;
        t->ai.countup = count;
        EXPECT_EQ(follow_leader(c, t), count > 120 ? 0 : 1) << count;
    }
    for (int hp : {30, 21, 20, 10}) {
        box->hitpoints = hp;
        t->ai.persist = 28;  // 30 after this tick's push
        t->ai.countup = 0;
        t->actioncmd = 0;
        EXPECT_EQ(follow_leader(c, t), 0);
        EXPECT_EQ(t->ai.persist, 0);
        EXPECT_EQ(t->ai.countup, 3);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, hp <= 20) << hp;
    }
    // Not when tired, nor at an item it passes through, walks over or cannot hit, nor out of reach.
    struct Row { const char *what; int8_t fatigue; uint8_t nocollide, walkover, no_hit; float x; } rows[] = {
        {"weak and near", 0, 0, 0, 0, 206}, {"tired", 60, 0, 0, 0, 206}, {"passable", 0, 1, 0, 0, 206},
        {"walked over", 0, 0, 1, 0, 206},   {"takes no hits", 0, 0, 0, 1, 206}, {"out of reach", 0, 0, 0, 0, 230},
    };
    for (const Row &r : rows) {
        t->fatigue = r.fatigue;
        box->hitpoints = 10;
        box->nocollide = r.nocollide, box->walkover = r.walkover, box->no_hit = r.no_hit;
        box->pos.x = r.x;
        t->ai.persist = 28;
        t->ai.countup = 0;
        t->actioncmd = 0;
        EXPECT_EQ(follow_leader(c, t), 0) << r.what;
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, r.x == 206 && !r.fatigue && !r.nocollide && !r.walkover && !r.no_hit)
            << r.what;
    }
}

// ---------------------------------------------------------------- wandering

TEST_F(HumansAiTest, AQuarterWanderChanceStandsThreeTimesOutOfFour) {
    THING *t = human(320, 240);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.25f;
    c->ai.loot_dist = 0.0f;
    int strolls = 0;
    constexpr int tries = 2000;
    for (int i = 0; i < tries; ++i) {
        t->ai.counter = 0;
        t->ai.wander_pos = {0, 0};
        t->ai.react = 0;  // at the moment
        t->aim_angle = frnd(0, 360);
        wander_actions(c, t);
        if (t->ai.counter) ++strolls;
    }
    EXPECT_NEAR(static_cast<float>(strolls) / tries, 0.25f, 0.04f);
    // A roll exactly at the chance stands.
    c->ai.wander_chance = 1.0f / 3.0f;
    t->ai.counter = 0;
    t->ai.wander_pos = {0, 0};
    t->ai.react = 0;
    mrand_seed = seed_rolling(21845);  // 21845 / 65535: a third
    wander_actions(c, t);
    EXPECT_EQ(t->ai.counter, 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    c->ai.wander_chance = 0.25f;
    // Off the moment it always stands.
    t->ai.counter = 0;
    t->ai.wander_pos = {0, 0};
    t->ai.react = 7;
    wander_actions(c, t);
    EXPECT_EQ(t->ai.counter, 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    // A whole chance strolls at any tick, the moment or not.
    c->ai.wander_chance = 1.0f;
    t->ai.counter = 0;
    t->ai.wander_pos = {0, 0};
    wander_actions(c, t);
    EXPECT_GT(t->ai.counter, 0);
    EXPECT_NE(t->destpos.x, 0.0f);
}

TEST_F(HumansAiTest, HiddenLootNeedsATileHandlerToBeAWanderTarget) {
    THING *t = looter();
    CHARACTER *c = ch(t);
    c->ai.assess_min = c->ai.assess_max = 20;
    for (int y = 12; y <= 18; ++y)
        for (int x = 17; x <= 23; ++x) {
            TILE *tile = map_tile(x, y);
            tile->item.lootid = 1;
            tile->item.lootamount = 3;
        }
    for (int i = 0; i < 20; ++i) {
        t->ai.counter = 0;
        wander_actions(c, t);
        EXPECT_EQ(t->ai.follow, 0);
        EXPECT_EQ(t->ai.counter, 0);
    }
    for (int y = 12; y <= 18; ++y)
        for (int x = 17; x <= 23; ++x) map_tile(x, y)->tile_events = 1;
    t->ai.counter = 0;
    wander_actions(c, t);
    EXPECT_EQ(t->ai.follow, 40);  // it stays on the tile two assessments' time
    EXPECT_GE(t->ai.counter, 60);
    EXPECT_NE(t->destpos.x, 0.0f);
}

// Nor is a no-drop slot, a gun, or any weapon of one who may not use or drop them.
TEST_F(HumansAiTest, TheWorstMeleeIsOnlyOneThatMayBeDropped) {
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    const WEAPON_INFO kept[3] = {*weapon(20), *weapon(21), *weapon(22)};
    for (int id : {20, 21, 22}) {
        *weapon(id) = WEAPON_INFO{};
        weapon(id)->power = id == 22 ? 0.5f : 1.0f;
        weapon(id)->melee_score_scale = 1.0f;
        weapon(id)->stack_max = 1;
    }
    c->carrying.slot_count = 3;
    c->weapona = 20, c->stackeda = 1;
    c->weaponb = 21, c->stackedb = 1;
    c->weaponc = 22, c->stackedc = 1;
    struct Row { const char *what; int nodrop_c, use_info, gun_c, worst, slot; } rows[] = {
        {"the weakest", 0, 0, 0, 22, 3},
        {"the weakest may not be dropped", 1, 0, 0, 20, 1},
        {"the weakest is a gun", 0, 0, 1, 20, 1},
        {"no weapon use", 0, USE_INFO_NO_USE_WEAPON, 0, 0, 0},
        {"no dropping", 0, USE_INFO_NO_DROP_WEAPON, 0, 0, 0},
    };
    for (const Row &r : rows) {
        c->weapon_nodropc = r.nodrop_c;
        c->use_info = r.use_info;
        weapon(22)->anim = r.gun_c ? WEAPON_FUNC_SHOOT : WEAPON_FUNC_NONE;
        int slot = -1;
        EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 1, &slot), r.worst) << r.what;
        EXPECT_EQ(slot, r.slot) << r.what;
    }
    *weapon(20) = kept[0], *weapon(21) = kept[1], *weapon(22) = kept[2];
}

// With every slot taken a better weapon is taken in place of the worst one in hand; else the
// hand is swapped to the worst first. A preferred slot with nothing in it counts as taken.
TEST_F(HumansAiTest, ABetterWeaponWithNoRoomReplacesTheWorstInHand) {
    melee(40, 0.5f);
    melee(41, 0.25f);
    melee(42, 2.0f);
    // With nothing that may be dropped it is left, and the moment goes on to the loot action.
    struct Row { const char *what; int slots, using_slot, prefer; bool nodrop; uint32_t chosen; } rows[] = {
        {"room for it", 3, 0, 0, false, USE_FLAG_TAKE},
        {"full, the worst in hand", 2, 1, 0, false, USE_FLAG_TAKE},
        {"full, the worst in the other slot", 2, 0, 0, false, USE_FLAG_SWAP},
        {"room kept for the preferred slot", 3, 0, 3, false, USE_FLAG_SWAP},
        {"full, nothing may be dropped", 2, 0, 0, true, USE_FLAG_TAKE | USE_FLAG_ACTION},
    };
    for (const Row &r : rows) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->carrying.slot_count = static_cast<uint8_t>(r.slots);
        c->weapona = 40, c->stackeda = 1;
        c->weaponb = 41, c->stackedb = 1;
        c->weapon_nodropa = c->weapon_nodropb = r.nodrop;
        c->ai.prefer_weapon_slot = static_cast<uint8_t>(r.prefer);
        t->weapon_slot_using = static_cast<uint8_t>(r.using_slot);
        offer_weapon(t, 42);
        c->ai.loot_chance = 1.0f;
        t->use_offered |= USE_FLAG_ACTION;  // the take or the swap is the whole moment
        human_ai(t);
        EXPECT_EQ(t->use_chosen, r.chosen) << r.what;
    }
}

// Under threat the AI wants the first gun it has rounds for; a preferred slot it can use comes first.
TEST_F(HumansAiTest, UnderThreatTheLoadedGunIsWanted) {
    const WEAPON_INFO kept[2] = {*weapon(40), *weapon(62)};
    *weapon(40) = WEAPON_INFO{};
    weapon(40)->power = 1.0f;
    weapon(40)->melee_score_scale = 1.0f;
    weapon(40)->stack_max = 1;
    *weapon(62) = WEAPON_INFO{};
    weapon(62)->anim = WEAPON_FUNC_SHOOT;
    weapon(62)->ammo_type = 4;
    // The melee weapon in slot 1 and the gun in slot 2, or the other way round; the hand in the other one.
    struct Row { int mode, rounds, prefer; bool gun_first; bool swaps; } rows[] = {
        {1, 5, 0, false, true}, {1, 0, 0, false, false}, {0, 5, 0, false, false}, {0, 5, 2, false, true},
        {0, 0, 2, false, false}, {1, 5, 0, true, true}, {0, 5, 2, true, false}, {0, 5, 1, true, true},
    };
    for (const Row &r : rows) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->ai.threat_relax_chance = 0.0f;
        c->carrying.slot_count = 2;
        c->weapona = r.gun_first ? 62 : 40, c->stackeda = 1;
        c->weaponb = r.gun_first ? 40 : 62, c->stackedb = 1;
        t->weapon_slot_using = r.gun_first ? 1 : 0;
        c->loot[4] = r.rounds;
        c->ai.prefer_weapon_slot = static_cast<uint8_t>(r.prefer);
        t->ai.threat_mode = r.mode;
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_SWAP), r.swaps)
            << r.mode << " " << r.rounds << " " << r.prefer << " " << r.gun_first;
    }
    // The swap to the gun is the whole moment: no loot action after it.
    THING *t = reacting_human();
    CHARACTER *c = ch(t);
    c->ai.threat_relax_chance = 0.0f;
    c->ai.loot_chance = 1.0f;
    c->carrying.slot_count = 2;
    c->weapona = 40, c->stackeda = 1;
    c->weaponb = 62, c->stackedb = 1;
    c->loot[4] = 5;
    t->ai.threat_mode = 1;
    t->use_offered = USE_FLAG_ACTION;
    human_ai(t);
    EXPECT_EQ(t->use_chosen, static_cast<uint32_t>(USE_FLAG_SWAP));
    *weapon(40) = kept[0], *weapon(62) = kept[1];
}

// A melee fighter strikes within its weapon's hinted range and from its hinted minimum; while an
// action cools down, a weapon hinted so strikes within its plain reach.
TEST_F(HumansAiTest, AMeleeStrikeWaitsForTheHintedRange) {
    WEAPON_INFO *w = weapon(51);
    const WEAPON_INFO saved = *w;
    *w = WEAPON_INFO{};
    w->power = 1.0f;
    w->melee_range = 6.0f;
    const float reach = static_cast<float>(weapon_melee_range(51)) + 5.0f;
    ASSERT_GE(reach, 25.0f);
    struct Row { float hint, min_hint; uint8_t cooldown_hint; int16_t cooling; float dx; bool strikes; } rows[] = {
        {0, 0, 0, 0, reach, true},   {0, 0, 0, 0, reach + 0.5f, false},
        {20, 0, 0, 0, 20, true},     {20, 0, 0, 0, 20.5f, false},
        {20, 10, 0, 0, 10, true},    {20, 10, 0, 0, 9.5f, false},
        {20, 0, 1, 0, 20.5f, false},  // nothing cooling down: the hints hold
        {20, 10, 1, 5, reach, true}, {20, 10, 1, 5, 9.5f, true}, {20, 10, 1, 5, reach + 0.5f, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        w->melee_range_hint = r.hint;
        w->melee_range_min_hint = r.min_hint;
        w->melee_range_cooldown_hint = r.cooldown_hint;
        THING *t = facing_zombie(51, 100 + r.dx, 1000000);
        t->action_cooldown = r.cooling;
        t->aim_angle = 0.0f;
        human_ai(t);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, r.strikes)
            << r.hint << " " << r.min_hint << " " << int(r.cooldown_hint) << " " << r.cooling << " " << r.dx;
        EXPECT_NEAR(t->aim_angle, r.strikes ? 90.0f : 0.0f, 1e-3f) << r.dx;  // a strike turns to the zombie
    }
    *w = saved;
}

// Held by a zombie a human strikes back at the nearest one whatever it targets, bare-handed and
// tired or not, at any zombie state, unless its attack level is over 3.
TEST_F(HumansAiTest, AGrappledHumanStrikesBackAtTheNearestZombie) {
    const WEAPON_INFO saved = *weapon(0);
    weapon(0)->melee_range_hint = weapon(0)->melee_range_min_hint = 0.0f;
    weapon(0)->melee_range_cooldown_hint = 0;
    weapon(0)->no_ai_use = 0;
    struct Row { int grappled, level, fatigue; bool strikes; } rows[] = {
        {1, 2, 60, true}, {0, 2, 0, false}, {1, 3, 0, true}, {1, 4, 0, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = facing_zombie(0, 108, 64);
        THING *z = thing_get(t->nearest_enemy_id);
        z->zomb.state = 0;
        THING *far = zombie(300, 100, 3);
        t->targetid = far->id;
        ch(t)->ai.attack_level = static_cast<uint8_t>(r.level);
        t->anim.extra = static_cast<int8_t>(r.grappled);
        t->fatigue = static_cast<int8_t>(r.fatigue);
        human_ai(t);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, r.strikes) << r.grappled << " " << r.level << " " << r.fatigue;
        if (r.strikes) {
            EXPECT_EQ(t->ai.actionid, z->id);
        }
    }
    *weapon(0) = saved;
}

// Out of threat time the threat mode ends at the relax chance; threat time left holds it. A chance of
// 0 holds it even on the lowest roll.
TEST_F(HumansAiTest, TheThreatModeRelaxesOnlyWhenItsTimeIsOut) {
    struct Row { float chance; int32_t time; int roll; int mode; } rows[] = {
        {1.0f, 0, -1, 0}, {0.0f, 0, -1, 1}, {1.0f, 2, -1, 1}, {1.0f, 1, -1, 0}, {0.0f, 0, 0, 1},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 0.0f;
        ch(t)->ai.threat_relax_chance = r.chance;
        t->ai.threat_mode = 1;
        t->ai.threat_time = r.time;
        if (r.roll >= 0) mrand_seed = seed_rolling(r.roll);  // the relax roll is the tick's first
        human_ai(t);
        EXPECT_EQ(t->ai.threat_mode, r.mode) << r.chance << " " << r.time << " " << r.roll;
    }
}

// Safe and within the safety leash of its leader, a follower is left free: no follow, no destination.
TEST_F(HumansAiTest, ASafeFollowerWithinTheSafetyLeashIsLeftFree) {
    // Left free, it stops where it is, unless it has no follow point yet and so no follow distance.
    struct Row {
        const char *what;
        float dx;
        int32_t safety_time;
        int8_t state;
        bool in_car, no_safety, no_point;
        int follows;
        float dest;  // its destination's x when left free
    } rows[] = {
        {"inside the leash", 59, 0, 0, false, false, false, 0, 0},
        {"at the leash", 60, 0, 0, false, false, false, 1, 0},
        {"held by a threat", 59, 5, 0, false, false, false, 1, 0},
        {"looting", 59, 0, 8, false, false, false, 1, 0},
        {"the leader in a car", 59, 0, 0, true, false, false, 1, 0},
        {"a safety threshold of 0", 59, 0, 0, false, true, false, 1, 0},
        {"on the leader, no follow point yet", 0, 0, 0, false, false, true, 0, 50},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *lead = make_leader(100 + r.dx, 100);
        THING *t = human(100, 100);  // the default leashes: safety 60, follow 30
        t->ai.followid = lead->id;
        t->ai.followpos = r.no_point ? THING_XY{0, 0} : THING_XY{lead->pos.x, lead->pos.y};
        if (r.no_safety) ch(t)->ai.safety_threshold = 0.0f;
        t->ai.safety_time = r.safety_time;
        t->anim.state = r.state;
        if (r.in_car) {
            THING *car = thing_new(THING_ITEM);
            car->mapid = 0;
            car->pos = lead->pos;
            lead->inside_id = car->id;
        }
        t->destpos = {50, 50};
        EXPECT_EQ(follow_leader(ch(t), t), r.follows) << r.what;
        if (!r.follows) {
            EXPECT_EQ(t->destpos.x, r.dest) << r.what;
        }
    }
}

// A human still waiting, or sitting in something, does not walk to its destination.
TEST_F(HumansAiTest, AWaitingOrSeatedHumanStandsStill) {
    struct Row { int32_t wait; bool seated, walks; } rows[] = {{0, false, true}, {1, false, true}, {2, false, false}, {0, true, false}};
    for (const Row &r : rows) {
        game_things_init();
        THING *car = item(100, 100);  // the first id of all
        ASSERT_EQ(car->id, 1);
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 1.0f;
        t->ai.counter = 100;  // strolling to its wander point
        t->ai.wander_pos = {200, 100};
        t->ai.wait = r.wait;  // counted down first
        if (r.seated) t->inside_id = car->id;
        human_ai(t);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_MOVE) != 0, r.walks) << r.wait << r.seated;
        EXPECT_EQ(t->move_dir.x > 0.0f, r.walks) << r.wait << r.seated;
    }
}

// Loot lying about is a wander target when it holds some and has an action to take it by.
TEST_F(HumansAiTest, LootIsAWanderTargetWithAnAmountAndAnAction) {
    struct Row { uint8_t loot; int32_t amount; uint32_t action; bool target; } rows[] = {
        {1, 2, 1, true}, {0, 2, 1, false}, {1, 0, 1, false}, {1, 2, 0, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = looter();
        CHARACTER *c = ch(t);
        THING *o = thing_new(THING_ITEM);
        o->subtypeid = ITEM_BASIC;  // neither a pickup nor a weapon
        o->loot = r.loot;
        o->amount = r.amount;
        o->action = r.action;
        put_in_reach(o);
        t->ai.counter = 0;
        t->destpos = {200, 240};  // left from before: dropped when the search finds nothing
        wander_actions(c, t);
        EXPECT_EQ(t->destpos.y == 250.0f, r.target) << int(r.loot) << " " << r.amount << " " << r.action;
        if (!r.target) {
            EXPECT_EQ(t->destpos.x, 0.0f) << int(r.loot) << " " << r.amount << " " << r.action;
        }
        put_in_reach(nullptr);
    }
}

// A follower only looks for loot within the safety leash of its follow point.
TEST_F(HumansAiTest, TheLootSearchStaysWithinTheSafetyLeash) {
    struct Row { float follow_y; bool target; } rows[] = {{240, true}, {400, false}};
    for (const Row &r : rows) {
        game_things_init();
        THING *t = looter();
        CHARACTER *c = ch(t);
        t->ai.followpos = {320, r.follow_y};
        THING *o = thing_new(THING_ITEM);
        o->subtypeid = ITEM_PICKUP;
        put_in_reach(o);
        t->ai.counter = 0;
        wander_actions(c, t);
        EXPECT_EQ(t->destpos.y == 250.0f, r.target) << r.follow_y;
        put_in_reach(nullptr);
    }
}

// A stroll that would leave a near leader's follow distance ends two thirds of it from the leader.
TEST_F(HumansAiTest, AStrollStaysWithinReachOfTheLeader) {
    THING *lead = make_leader(300, 240);
    THING *t = human(200, 240);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 1.0f;
    c->ai.loot_dist = 0.0f;
    t->ai.followid = lead->id;
    t->ai.followpos = {300, 240};  // safe: the follow distance is the safety leash, 60
    for (int i = 0; i < 20; ++i) {
        t->ai.counter = 0;
        t->aim_angle = 270.0f;  // strolling away from the leader
        wander_actions(c, t);
        const float d = std::hypot(t->ai.wander_pos.x - 300.0f, t->ai.wander_pos.y - 240.0f);
        EXPECT_NEAR(d, 40.0f, 1e-3f) << i;
    }
}

// What the followed thing rides in does not stop its follower's fan; the same car ridden by anyone else does.
TEST_F(HumansAiTest, TheSteeringFanPassesTheFollowedThingsCar) {
    game_ticks = 0;
    THING *lead = make_leader(500, 400);
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const float open = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    THING *car = thing_new(THING_ITEM);
    car->pos = {344.0f, 248.0f, 0.0f};
    car->rad = {8.0f, 0.0f, 0.0f};
    car->mass = 50.0f;  // past the scan's mass: it blocks
    car->mapid = 0;
    map_tile(21, 15)->occupant = car->id;
    lead->inside_id = car->id;
    t->ai.steer = {0.0f, 0.0f};
    const float blocked = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    EXPECT_NE(blocked, open);
    t->ai.followid = lead->id;
    t->ai.steer = {0.0f, 0.0f};
    const float passed = ai_get_good_destpos_scan(t, 360, 248, 180).x;
    EXPECT_NE(passed, blocked);
    EXPECT_NE(passed, open);  // passed, but slowed by its mass
    map_tile(21, 15)->occupant = 0;
}


// A human follows the leader of its own party only; a thing of another kind it follows is kept.
TEST_F(HumansAiTest, OnlyTheLeadersPartyFollowsTheLeader) {
    struct Row { const char *what; int party; bool follows_item; int want; } rows[] = {
        {"the party", 1, false, 1}, {"another party", 2, false, 0}, {"a pet of its own", 1, true, 2},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *lead = make_leader(300, 100);
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 0.0f;
        ch(t)->party = r.party;
        THING *pet = thing_new(THING_ITEM);
        pet->mapid = 0;
        pet->pos = {150, 150, 0};
        t->ai.followid = r.follows_item ? pet->id : 0;
        human_ai(t);
        const int want = r.want == 1 ? lead->id : r.want == 2 ? pet->id : 0;
        EXPECT_EQ(t->ai.followid, want) << r.what;
        human_ai(lead);
        EXPECT_EQ(lead->ai.followid, 0) << r.what;  // the leader follows nobody
    }
}

// A score from the safety threshold up starts a hold of 60 to 180 ticks, which runs out before another.
TEST_F(HumansAiTest, ASafetyHoldStartsAtTheThresholdAndRunsOut) {
    THING *t = human(100, 100);
    quiet(t);
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 0.0f;
    c->ai.threat_threshold = 2.0f;  // no threat hold of 300
    t->threat_count = 4;
    t->threat_pos = {400.0f, 400.0f};
    c->ai.safety_threshold = 2.0f;
    human_ai(t);  // the centre and spread from the sums
    EXPECT_EQ(t->ai.safety_time, 0);
    const float s = threat_score(c->ai.threat_count_base, t);
    for (float above : {0.001f, 0.0f}) {
        c->ai.safety_threshold = s + above;
        t->ai.safety_time = t->ai.threat_time = 0;
        human_ai(t);
        if (above > 0.0f) {
            EXPECT_EQ(t->ai.safety_time, 0);
        } else {
            EXPECT_GE(t->ai.safety_time, 60);
            EXPECT_LE(t->ai.safety_time, 180);
            EXPECT_EQ(t->ai.threat_time, t->ai.safety_time);
        }
    }
    const int32_t held = t->ai.safety_time;
    human_ai(t);
    EXPECT_EQ(t->ai.safety_time, held - 1);
    // Over many holds every length from 60 to 180 comes, and none longer.
    int shortest = 1000, longest = 0;
    for (int i = 0; i < 3000; ++i) {
        t->ai.safety_time = t->ai.threat_time = 0;
        human_ai(t);
        shortest = std::min(shortest, t->ai.safety_time);
        longest = std::max(longest, t->ai.safety_time);
    }
    EXPECT_EQ(shortest, 60);
    EXPECT_EQ(longest, 180);
}

// A follower gets into the leader's car at its reaction moment once within 8 px of it.
TEST_F(HumansAiTest, AFollowerGetsIntoTheLeadersCarWhenNearAtItsMoment) {
    struct Row { float x; int32_t react; bool in; } rows[] = {{140, 0, true}, {140, 7, false}, {180, 0, false}};
    for (const Row &r : rows) {
        game_things_init();
        THING *lead = make_leader(150, 100);
        THING *car = thing_new(THING_ITEM);
        car->pos = {150, 100, 0};
        car->rad = {4, 0, 0};
        car->mapid = 0;
        lead->inside_id = car->id;
        THING *t = human(r.x, 100);
        t->aim_angle = 90;  // facing it
        t->ai.followid = lead->id;
        t->ai.react = r.react;
        follower_actions(ch(t), t);
        EXPECT_EQ(t->inside_id == car->id, r.in) << r.x << " " << r.react;
    }
}

// ---------------------------------------------------------------- what is refused

TEST_F(HumansAiTest, NoMoverMeansNoStepAndNoFollowing) {
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    const VEC2 a = ai_get_good_destpos(nullptr, 200, 100, 60, 0, 4, 2);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.y, 0.0f);
    const VEC2 b = ai_get_good_destpos_scan(nullptr, 200, 100, 180);
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    THING *lead = make_leader(300, 100);
    t->ai.followid = lead->id;
    EXPECT_EQ(follow_leader(nullptr, t), 0);
    EXPECT_EQ(follow_leader(c, nullptr), 0);
    follower_actions(nullptr, t);
    follower_actions(c, nullptr);
    wander_actions(nullptr, t);
    wander_actions(c, nullptr);
    human_ai(nullptr);
    // A freed human is not thought for.
    THING *gone = human(200, 200);
    thing_free(gone);
    const THING freed = *gone;
    human_ai(gone);
    EXPECT_EQ(std::memcmp(static_cast<const void *>(gone), static_cast<const void *>(&freed), sizeof freed), 0);
    EXPECT_EQ(t->destpos.x, 0.0f);
    EXPECT_EQ(t->ai.followpos.x, 0.0f);
}

// ---------------------------------------------------------------- more of the steering fan

// Off the map no tile holds a crowd: where the fan crosses a leader standing half off the map's
// edge, it steers as it would past a wall in the same place.
TEST_F(HumansAiTest, TheSteeringFanFindsNoCrowdOffTheMap) {
    game_ticks = 0;
    auto pull = [&](float x0) {
        game_things_init();
        THING *lead = make_leader(x0 + 4.0f, 240);
        lead->rad = {8.0f, 0.0f, 0.0f};
        THING *t = human(x0 + 40.0f, 240);
        t->ai.followid = lead->id;
        t->ai.steer = {0.0f, 0.0f};
        const VEC2 r = ai_get_good_destpos_scan(t, x0 + 4.0f, 240, 180);
        return vecxy(r.x - x0, r.y);
    };
    const VEC2 edge = pull(0.0f);
    for (int tx = 0; tx < 10; ++tx)
        for (int ty = 0; ty < 30; ++ty) map_set_tile(tx, ty, TILE_BLOCK);  // all left of x 160 a wall
    const VEC2 wall = pull(160.0f);
    EXPECT_LT(edge.x, 40.0f);  // pulled toward the leader
    EXPECT_NEAR(edge.x, wall.x, 1e-3f);
    EXPECT_NEAR(edge.y, wall.y, 1e-3f);
}

// Only the followed thing and what it rides in are passed: a follower's fan still stops at walls.
TEST_F(HumansAiTest, AFollowersSteeringFanStillStopsAtWalls) {
    game_ticks = 0;
    wall_column(26);  // 88 px ahead: the last points of the rays meet it
    THING *t = human(328, 248);
    t->ai.steer = {0.0f, 0.0f};
    const VEC2 alone = ai_get_good_destpos_scan(t, 360, 248, 180);
    THING *lead = make_leader(100, 400);
    THING *car = item(100, 400, 8.0f);
    t->ai.followid = lead->id;
    for (bool riding : {false, true}) {
        lead->inside_id = riding ? car->id : 0;
        t->ai.steer = {0.0f, 0.0f};
        const VEC2 r = ai_get_good_destpos_scan(t, 360, 248, 180);
        EXPECT_EQ(r.x, alone.x) << riding;
        EXPECT_EQ(r.y, alone.y) << riding;
    }
}

// The live marks of one colour.
std::vector<const PARTICLE *> marks(float r, float g, float b) {
    std::vector<const PARTICLE *> v;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (particle_is_active(p) && p->r == r && p->g == g && p->b == b) v.push_back(p);
    }
    return v;
}

// With the AI view switched on (a script may), the steering target shows as a green dot, an
// obstacle turned from as a red one with a yellow one where the path goes, and a follower's line
// to the leader as a grey line.
TEST_F(HumansAiTest, TheAiViewMarksSteeringAvoidingAndFollowing) {
    game_debug_ai_vis = 1;
    const float cx = camera.x, cy = camera.y;
    const int sw = scaled_w, sh = scaled_h;
    camera.x = 320, camera.y = 240;
    scaled_w = scaled_h = 1024;
    THING *t = human(328, 248);
    particles_init();
    const VEC2 r = ai_get_good_destpos_scan(t, 360, 248, 180);
    const auto green = marks(0, 1, 0);
    ASSERT_EQ(green.size(), 1u);
    EXPECT_EQ(green[0]->pos_x, r.x);
    EXPECT_EQ(green[0]->pos_y, r.y);
    particles_init();
    ASSERT_EQ(avoid_point(t, 368, 248, 338, 250, 8), 1);
    const auto red = marks(1, 0, 0), yellow = marks(1, 1, 0);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(yellow.size(), 1u);
    EXPECT_EQ(red[0]->pos_x, 338.0f);
    EXPECT_EQ(yellow[0]->pos_x, t->destpos.x);
    EXPECT_EQ(yellow[0]->pos_y, t->destpos.y);
    particles_init();
    ch(t)->ai.wander_chance = 1.0f;
    ch(t)->ai.loot_dist = 0.0f;
    t->ai.counter = 0;
    wander_actions(ch(t), t);  // a stroll: its line in red
    EXPECT_EQ(marks(1, 0, 0).size(), 1u);
    particles_init();
    THING *lead = make_leader(428, 248);
    t->ai.followid = lead->id;
    follow_leader(ch(t), t);
    EXPECT_EQ(marks(0.25f, 0.25f, 0.25f).size(), 1u);
    camera.x = cx, camera.y = cy;
    scaled_w = sw, scaled_h = sh;
}

// ---------------------------------------------------------------- moving and being blocked

// A human that moved since the last tick, along either axis and by as little as the still limit,
// is not counted as blocked: its count fades by a tenth instead of growing by 3.
TEST_F(HumansAiTest, AHumanThatMovedIsNotCountedAsBlocked) {
    struct Row { float x, y; int32_t from, countup; } rows[] = {
        {102, 100, 100, 90}, {100, 102, 100, 90}, {100, 100, 100, 103},
        {0x1.9000e6p+6f, 0x1.9230dep+6f, 100, 90},  // moved exactly 0.3 squared
        {100, 100, -10, 0},                         // a count below 0 (a script's) starts again from 0
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 1.0f;
        t->ai.counter = 100;  // strolling to its wander point
        t->ai.wander_pos = {200, 100};
        t->ai.countup = r.from;
        t->pos = {r.x, r.y, 0};
        human_ai(t);
        EXPECT_EQ(t->ai.countup, r.countup) << r.x << " " << r.y;
    }
}

// A mover boxed in on every side while stepping along a goal map finds no step, and does not claim
// to move.
TEST_F(HumansAiTest, ABoxedInMoverDoesNotClaimToMove) {
    for (int32_t stuck : {5, 2}) {  // 4 or 1 by the time it moves
        game_things_init();
        THING *t = human(328, 248);
        quiet(t);
        t->rad.x = 12.0f;  // every first step lands in a wall
        ch(t)->ai.wander_chance = 1.0f;
        for (int x = 19; x <= 21; ++x)
            for (int y = 14; y <= 16; ++y)
                if (x != 20 || y != 15) map_set_tile(x, y, TILE_BLOCK);
        t->ai.path_stuck = stuck;
        t->ai.counter = 100;
        t->ai.wander_pos = {400, 248};
        human_ai(t);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_MOVE) << stuck;
        EXPECT_EQ(t->move_dir.x, 0.0f) << stuck;
        EXPECT_EQ(t->move_dir.y, 0.0f) << stuck;
    }
}

// A follower with a clear line to its leader heads straight at it, whatever its old heading.
TEST_F(HumansAiTest, AFollowerWithAClearLineHeadsStraightForTheLeader) {
    make_leader(300, 240);
    THING *t = human(100, 240);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    t->move_dir = {0, 1};
    t->aim_angle = 90;
    human_ai(t);
    EXPECT_EQ(t->ai.follow_flags, 2u);
    EXPECT_GT(t->move_dir.x, 0.9f);
}

// On a route to a door the follower eases its old heading a quarter toward the door instead of
// turning at once.
TEST_F(HumansAiTest, OnADoorRouteTheHeadingEasesTowardTheDoor) {
    make_leader(100, 100, 2);
    THING *t = human(200, 200, 1);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    t->move_dir = {0.6f, 0.8f};  // 40 px ahead: (224, 232), tile (14, 14); heading 53 degrees below the x axis
    MapSelection on(1);
    TILE *door = map_set_tile(15, 13, TILE_LINK_DOOR);  // beside that point: (248, 216), 18 degrees below
    door->roomid = 2;
    human_ai(t);
    ASSERT_EQ(t->ai.follow_flags, 4u);
    const float a = std::atan2(t->move_dir.y, t->move_dir.x) * 180.0f / 3.14159265f;
    EXPECT_GT(a, 35.0f);
    EXPECT_LT(a, 55.0f);
}

// ---------------------------------------------------------------- which weapon

// Only a weapon item is a weapon to take, and one of a kind past the table is bare hands.
TEST_F(HumansAiTest, AnItemIsTheWeaponItsKindSaysOnlyWhenItIsAWeapon) {
    melee(30, 5.0f)->stack_max = 3;
    melee(1, 100.0f);
    struct Row { const char *what; int type, subtype, kind; bool taken; } rows[] = {
        {"one more of the held weapon", THING_ITEM, ITEM_WEAPON, 30, true},
        {"a pickup of the held weapon's kind", THING_ITEM, ITEM_PICKUP, 30, false},
        {"a weapon of a kind past the table", THING_ITEM, ITEM_WEAPON, WEAPON_COUNT + 1, false},
        {"a zombie a script marked as that weapon", THING_ZOMBIE, ITEM_WEAPON, 30, false},
    };
    for (const Row &r : rows) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->weapona = 30, c->stackeda = 1;
        THING *item = offer_weapon(t, 30);
        if (r.type != THING_ITEM) {
            thing_free(item);
            item = zombie(104, 100, 0);
            t->nearest_pickup_id = item->id;
        }
        item->subtypeid = static_cast<uint8_t>(r.subtype);
        item->itemtype = static_cast<uint16_t>(r.kind);
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_TAKE), r.taken) << r.what;
    }
}

// Another weapon is taken only when it scores above the one held: an equal one is left.
TEST_F(HumansAiTest, AnotherWeaponIsTakenOnlyWhenItScoresAboveTheHeldOne) {
    melee(30, 1.0f);
    for (float power : {0.5f, 1.0f, 2.0f}) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->weapona = 30, c->stackeda = 1;
        melee(31, power);
        offer_weapon(t, 31);
        human_ai(t);
        EXPECT_EQ(t->use_chosen == static_cast<uint32_t>(USE_FLAG_TAKE), power > 1.0f) << power;
    }
}

// A loaded gun is no melee weapon to pick however hard it would hit; an empty one is swung like a club.
TEST_F(HumansAiTest, ALoadedGunIsNoBestMeleeWeapon) {
    melee(40, 1.0f);
    gun(62)->power = 5.0f;
    THING *t = human(100, 100);
    CHARACTER *c = ch(t);
    c->carrying.slot_count = 2;
    c->weapona = 62, c->stackeda = 1;
    c->weaponb = 40, c->stackedb = 1;
    for (int rounds : {5, 0}) {
        c->loot[4] = rounds;
        int slot = -1;
        EXPECT_EQ(best_melee_weapon_carried_ex(c, t, 0, &slot), rounds ? 40 : 62) << rounds;
        EXPECT_EQ(slot, rounds ? 2 : 1) << rounds;
    }
}

// A pickup moment that takes nothing goes on to the loot action; one that takes an item is spent on it.
TEST_F(HumansAiTest, APickupMomentThatTakesNothingGoesOnToTheLootAction) {
    melee(30, 1.0f);
    melee(31, 2.0f);
    melee(32, 0.5f);
    const uint32_t loot = USE_FLAG_TAKE | USE_FLAG_ACTION;
    struct Row { const char *what; int offered; bool leaders; uint32_t chosen; } rows[] = {
        {"a better weapon", 31, false, USE_FLAG_TAKE},
        {"a worse weapon", 32, false, loot},
        {"the leader's to take", 31, true, loot},
    };
    for (const Row &r : rows) {
        game.players[0] = nullptr;
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->weapona = 30, c->stackeda = 1;
        c->ai.loot_chance = 1.0f;
        THING *item = offer_weapon(t, r.offered);
        t->use_offered = loot;
        if (r.leaders) {
            THING *lead = make_leader(300, 300);
            lead->use_offered = USE_FLAG_TAKE;
            lead->nearest_pickup_id = item->id;
        }
        human_ai(t);
        EXPECT_EQ(t->use_chosen, r.chosen) << r.what;
    }
}

// A gun with no room for it takes the place of the worst melee weapon in hand, or the hand is swapped
// to that first; the moment is spent either way. A fallback weapon past the slots is no gun carried.
TEST_F(HumansAiTest, AGunWithNoRoomReplacesTheWorstMeleeWeaponInHand) {
    gun(62);  // no melee worth: only the bonus for a first gun, 5
    // 3.24 power makes 41 worth 5 exactly, as much as the gun with its bonus.
    struct Row { const char *what; int slots, using_slot, fallback; float worst_power; uint32_t chosen; } rows[] = {
        {"room for it", 3, 0, 0, 0.25f, USE_FLAG_TAKE},
        {"full, the worst in hand", 2, 1, 0, 0.25f, USE_FLAG_TAKE},
        {"full, the worst in the other slot", 2, 0, 0, 0.25f, USE_FLAG_SWAP},
        {"full, a gun as the fallback weapon", 2, 0, 62, 0.25f, USE_FLAG_SWAP},
        {"full, the worst worth as much as the gun", 2, 0, 0, 3.24f, USE_FLAG_TAKE | USE_FLAG_ACTION},  // the loot action
    };
    melee(40, 5.0f);
    for (const Row &r : rows) {
        THING *t = reacting_human();
        melee(41, r.worst_power);
        if (r.worst_power > 1.0f) {
            ASSERT_EQ(melee_weapon_score(t, 41), 5.0f);
        }
        CHARACTER *c = ch(t);
        c->carrying.slot_count = static_cast<uint8_t>(r.slots);
        c->weapona = 40, c->stackeda = 1;
        c->weaponb = 41, c->stackedb = 1;
        c->weapon_default = r.fallback;
        c->ai.pickup_gun_max = 1;
        c->ai.loot_chance = 1.0f;
        t->weapon_slot_using = static_cast<uint8_t>(r.using_slot);
        offer_weapon(t, 62);
        t->use_offered |= USE_FLAG_ACTION;
        human_ai(t);
        EXPECT_EQ(t->use_chosen, r.chosen) << r.what;
    }
}

// A weapon left to players is swapped out of the hand for any other the AI may use, and kept when
// there is none; a hand that needs nothing leaves the moment to the loot action.
TEST_F(HumansAiTest, AWeaponLeftToPlayersIsSwappedOutOfTheHand) {
    melee(45, 0.0f)->no_ai_use = 1;
    melee(46, 0.0f)->no_ai_use = 1;
    gun(62);
    struct Row { const char *what; int other, in_hand; uint32_t offered, chosen; } rows[] = {
        {"a loaded gun in the other slot", 62, 45, 0, USE_FLAG_SWAP},
        {"nothing else the AI may use", 46, 45, 0, 0},
        {"a hand that needs nothing", 46, 62, USE_FLAG_ACTION, USE_FLAG_ACTION},
    };
    for (const Row &r : rows) {
        THING *t = reacting_human();
        CHARACTER *c = ch(t);
        c->carrying.slot_count = 2;
        c->weapona = r.other, c->stackeda = 1;
        c->weaponb = r.in_hand, c->stackedb = 1;
        c->loot[4] = 5;
        c->ai.loot_chance = 1.0f;
        t->weapon_slot_using = 1;
        t->use_offered = r.offered;
        human_ai(t);
        EXPECT_EQ(t->use_chosen, r.chosen) << r.what;
    }
}

// ---------------------------------------------------------------- fighting

// A weapon left to players is not fought with unless it is in the character's preferred slot, and a
// zombie on another map is not struck.
TEST_F(HumansAiTest, WhatAMeleeFighterStrikesWith) {
    WEAPON_INFO *w = melee(51, 1.0f);
    // Nor, unless held by it, with bare hands or tired.
    struct Row { uint8_t no_ai_use, prefer, zombie_map; bool bare; int8_t fatigue; bool strikes; } rows[] = {
        {0, 0, 0, false, 0, true}, {1, 0, 0, false, 0, false}, {1, 1, 0, false, 0, true}, {0, 0, 1, false, 0, false},
        {0, 0, 0, true, 0, false}, {0, 0, 0, false, 60, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        w->no_ai_use = r.no_ai_use;
        THING *t = facing_zombie(r.bare ? 0 : 51, 110, 100);
        t->fatigue = r.fatigue;
        ch(t)->ai.prefer_weapon_slot = r.prefer;
        thing_get(t->nearest_enemy_id)->mapid = r.zombie_map;
        human_ai(t);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_ATTACK) != 0, r.strikes)
            << int(r.no_ai_use) << " " << int(r.prefer) << " " << int(r.zombie_map) << r.bare << int(r.fatigue);
    }
}

// At its assessment a human lets go of a zombie it was after once no zombie is near; another kind of
// action is kept.
TEST_F(HumansAiTest, AnOldZombieActionEndsAtTheAssessment) {
    for (int type : {THING_ZOMBIE, THING_ITEM}) {
        game_things_init();
        THING *t = human(100, 100);
        quiet(t);
        t->ai.assess = 501;
        ch(t)->ai.wander_chance = 0.0f;
        THING *old = thing_new(type);
        old->mapid = 0;
        old->pos = {300, 300, 0};
        t->ai.actionid = old->id;
        human_ai(t);
        EXPECT_EQ(t->ai.actionid, type == THING_ZOMBIE ? 0 : old->id) << type;
    }
}

// A gunner walks at a zombie only inside its shooting distance: at the distance itself it stays.
TEST_F(HumansAiTest, ARangedRushStartsInsideTheShootingDistance) {
    WEAPON_INFO *w = weapon(50);
    w->anim = WEAPON_FUNC_SHOOT;
    w->point_blank_dist = 40;
    w->range_guess = 30.0f;  // too far to shoot from
    for (float dx : {79.0f, 80.0f}) {
        game_things_init();
        THING *t = facing_zombie(50, 100 + dx, static_cast<int32_t>(dx * dx));
        CHARACTER *c = ch(t);
        c->ai.rush_chance = 1.0f;
        c->ai.wander_chance = 1.0f;
        c->ai.shoot_dist = 80.0f;
        t->ai.counter = 100;  // standing: no stroll of its own
        human_ai(t);
        EXPECT_EQ(t->ai.engage, 1);
        EXPECT_EQ(t->move_dir.x > 0.5f, dx < 80.0f) << dx;
    }
}

// ---------------------------------------------------------------- keeping away

// A human backs off from a fire whose edge comes within its flee distance.
TEST_F(HumansAiTest, AHumanBacksOffFromAFireWithinItsFleeDistance) {
    for (float dx : {38.0f, 41.0f}) {  // the radius 4, the flee distance 32 and the fire's radius 4: 40
        game_things_init();
        THING *t = stander();
        THING *fire = item(100 + dx, 100);
        fire->burning = 100;
        t->nearest_fire_id = fire->id;
        human_ai(t);
        EXPECT_EQ(t->ai.moveid, fire->id);
        EXPECT_EQ((t->actioncmd & CMD_FLAG_MOVE) != 0, dx < 40.0f) << dx;
    }
}

// A fire is kept away from when no zombie is about or it is nearer than the nearest one; at the
// same distance the zombie counts.
TEST_F(HumansAiTest, AFireIsAvoidedWhenNoZombieIsAsNear) {
    THING *t = human(300, 300);
    quiet(t);
    ch(t)->ai.wander_chance = 1.0f;
    THING *fire = item(310, 300);
    fire->burning = 100;
    t->nearest_fire_id = fire->id;
    THING *z = zombie(250, 300, 3);
    const float f2 = dist2_to_thing(300, 300, fire);
    ASSERT_EQ(f2, std::trunc(f2));
    const int32_t fd2 = static_cast<int32_t>(f2);
    struct Row { bool zombie; int32_t enemy_d2; bool avoided; } rows[] = {
        {false, 0, true}, {true, fd2 + 1, true}, {true, fd2, false}, {true, fd2 - 1, false},
    };
    for (const Row &r : rows) {
        t->ai.move = 0;  // a fresh choice this tick
        t->ai.moveid = 0;
        t->nearest_enemy_id = r.zombie ? z->id : 0;
        t->nearest_enemy_dist2 = r.enemy_d2;
        human_ai(t);
        EXPECT_EQ(t->ai.moveid == fire->id, r.avoided) << r.zombie << " " << r.enemy_d2;
    }
}

// Between refreshes of its keep-away choice a human backs off only from what still counts as near.
TEST_F(HumansAiTest, AStaleKeepAwayChoiceWaitsForItsRefresh) {
    // Nor from a human counted near that stands out of reach.
    {
        THING *t = stander();
        THING *b = human(120, 100);
        t->nearest_human_id = b->id;
        t->nearest_human_dist2 = 4;  // as the last scan had it
        human_ai(t);
        EXPECT_EQ(t->ai.moveid, b->id);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_MOVE);
        game_things_init();
    }
    // Nor from a zombie fled from but freed since, with another now in reach.
    {
        THING *t = human(100, 100);
        quiet(t);
        ch(t)->ai.wander_chance = 1.0f;
        t->ai.counter = 100;
        THING *gone = zombie(120, 100, 3);
        THING *z = zombie(130, 100, 3);
        t->ai.move = 5;
        t->ai.fleeid = gone->id;
        thing_free(gone);
        t->nearest_enemy_id = z->id;
        t->nearest_enemy_dist2 = 900;
        human_ai(t);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_MOVE);
    }
    for (bool zombie_kind : {true, false}) {
        game_things_init();
        THING *t = stander();
        THING *o = zombie_kind ? zombie(120, 100, 3) : human(120, 100);
        t->ai.move = 5;  // the choice stands for now
        if (zombie_kind) {
            t->ai.fleeid = o->id;
            t->nearest_enemy_id = o->id;
            t->nearest_enemy_dist2 = 1000000;  // gone out of reach since
        } else {
            t->ai.moveid = o->id;
            t->nearest_human_id = o->id;
            t->nearest_human_dist2 = 1000000;
        }
        human_ai(t);
        EXPECT_FALSE(t->actioncmd & CMD_FLAG_MOVE) << zombie_kind;
    }
}

// Backing off from a zombie, a human does not turn aside from the humans near it as well.
TEST_F(HumansAiTest, BackingOffFromAZombieIgnoresTheHumansNear) {
    auto heading = [&](float other_y) {
        game_things_init();
        THING *t = stander();
        ch(t)->ai.flock_dist = 8.0f;
        THING *z = zombie(130, 100, 3);
        t->nearest_enemy_id = z->id;
        t->nearest_enemy_dist2 = 900;
        if (other_y != 0.0f) {
            THING *b = human(100, other_y);
            t->nearest_human_id = b->id;
            t->nearest_human_dist2 = 144;
        }
        mrand_seed = 12345;
        human_ai(t);
        EXPECT_EQ(t->ai.fleeid, z->id);
        return t->move_dir;
    };
    const THING_XY alone = heading(0.0f);
    EXPECT_TRUE(alone.x != 0.0f || alone.y != 0.0f);
    for (float y : {88.0f, 112.0f}) {
        const THING_XY near = heading(y);
        EXPECT_EQ(near.x, alone.x) << y;
        EXPECT_EQ(near.y, alone.y) << y;
    }
}

// A standing human with another just ahead steps aside from a point ahead of itself.
TEST_F(HumansAiTest, AStandingHumanStepsAsideFromTheOneAhead) {
    THING *a = stander();
    ch(a)->ai.flock_dist = 8.0f;
    THING *b = human(106, 100);
    a->nearest_human_id = b->id;
    a->nearest_human_dist2 = 36;
    human_ai(a);
    EXPECT_EQ(a->ai.moveid, b->id);
    EXPECT_TRUE(a->actioncmd & CMD_FLAG_MOVE);
    EXPECT_GT(a->move_dir.x, 0.0f);  // sideways past it, not back
    EXPECT_GT(std::fabs(a->move_dir.y), 0.5f);
}

// ---------------------------------------------------------------- cars and scripts

// A follower in a stopped car gets out at its assessment only to follow a leader on the same map.
TEST_F(HumansAiTest, AFollowerLeavesAStoppedCarOnlyForALeaderOnItsMap) {
    for (int lead_map : {0, 2}) {
        game_things_init();
        THING *lead = make_leader(200, 300, lead_map);
        THING *car = item(200, 200);
        THING *t = human(200, 200);
        t->inside_id = car->id;
        t->ai.followid = lead->id;
        t->ai.assess = 0;  // the assessment moment
        follower_actions(ch(t), t);
        EXPECT_EQ(t->inside_id == 0, lead_map == 0) << lead_map;
    }
}

// A follower in a car of its own stays in it while it moves, even beside the leader's car.
TEST_F(HumansAiTest, AFollowerInAMovingCarStaysInIt) {
    THING *lead = make_leader(150, 100);
    THING *theirs = item(150, 100);
    lead->inside_id = theirs->id;
    THING *mine = item(140, 100);
    mine->vel.x = 1.0f;
    THING *t = human(140, 100);
    ch(t)->ai.assess_min = 100;
    t->inside_id = mine->id;
    t->aim_angle = 90;  // facing the leader's car
    t->ai.followid = lead->id;
    t->ai.react = 0;    // the reaction moment
    t->ai.assess = 7;   // not the assessment
    follower_actions(ch(t), t);
    EXPECT_EQ(t->inside_id, mine->id);
}

THING freed_record;
void word_ai_free_self(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    thing_free(t);
    freed_record = *t;
}
const fs_func_row ai_free_words[] = {{"ai-free-self", word_ai_free_self, 0}};

// A human freed by the script of its own assessment is not touched again that tick.
TEST_F(HumansAiTest, AHumanFreedByItsAssessmentScriptIsLeftAlone) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), ai_free_words);
    script_do(": on-ai-free ai-free-self ;");
    THING *t = human(100, 100);
    ch(t)->ai.wander_chance = 1.0f;
    t->events = script_find_word_handle("on-ai-free");
    t->ai.assess = 0;
    human_ai(t);
    EXPECT_EQ(std::memcmp(static_cast<const void *>(t), static_cast<const void *>(&freed_record), sizeof freed_record), 0);
}

// Over many reaction moments the loot search tries five random points: with hidden loot under half
// of the search area it finds some 31 times in 32.
TEST_F(HumansAiTest, TheLootSearchTriesFivePoints) {
    THING *t = looter();
    CHARACTER *c = ch(t);
    for (int y = 12; y <= 18; ++y)
        for (int x = 20; x <= 22; ++x) {  // all right of the human
            TILE *tile = map_tile(x, y);
            tile->item.lootid = 1;
            tile->item.lootamount = 3;
            tile->tile_events = 1;
        }
    constexpr int tries = 6000;
    int found = 0;
    for (int i = 0; i < tries; ++i) {
        t->ai.counter = 0;
        t->ai.wander_pos = {0, 0};
        t->destpos = {0, 0};
        wander_actions(c, t);
        found += t->ai.counter > 0;
    }
    EXPECT_NEAR(static_cast<float>(found) / tries, 31.0f / 32.0f, 0.009f);
}

// A stroll that meets a wall stops short of it, on the side it faced: 16 px of clear line is
// still room to walk, less the human's size and a pixel.
TEST_F(HumansAiTest, AStrollTowardAWallStopsShortOfIt) {
    THING *t = human(320, 248);  // in 4 px cells: 80; the wall starts at 84
    CHARACTER *c = ch(t);
    c->ai.wander_chance = 1.0f;
    c->ai.loot_dist = 0.0f;
    wall_column(21);
    int behind = 0, turned = 0;
    for (int i = 0; i < 400; ++i) {
        t->ai.counter = 0;
        t->ai.wander_pos = {0, 0};
        t->aim_angle = 90;  // facing the wall
        wander_actions(c, t);
        behind += t->ai.wander_pos.x < 320.0f;
        turned += t->ai.counter == 15;
    }
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(turned, 0);
}

}  // namespace
