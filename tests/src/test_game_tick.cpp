#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/cursor.h"
#include "src/game_draw.h"
#include "src/humans.h"
#include "src/popup.h"
#include "src/settings.h"
#include "src/swapmeet.h"
#include "src/weapons.h"
#include "src/zombies.h"
#include "framework/core/input.h"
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
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

namespace {

// Main events, timer handlers and type ticks, in order.
std::vector<std::string> log_;

void word_note(fs_system *sys) { log_.push_back("note " + std::to_string(fs_get_int(sys, -1))); }
void word_rearm(fs_system *) { game_reset_mission_timer(cur_timer_); }
const fs_func_row tick_test_words[] = {{"note", word_note, 0}, {"rearm", word_rearm, 0}};

int32_t log_tick(THING *t, int32_t code, int32_t) {
    if (code == THING_ACTION_TICK || code == THING_ACTION_PAUSED_TICK)
        log_.push_back("tick " + std::to_string(code) + " id " + std::to_string(t->id));
    return 0;
}

// The first zombie's tick frees the next thing in the table.
int32_t freeing_tick(THING *t, int32_t code, int32_t arg) {
    if (code == THING_ACTION_TICK && t->id == 1) thing_free(thing_get(2));
    return log_tick(t, code, arg);
}

class GameTick : public testing::Test {
protected:
    void SetUp() override {
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, log_tick);
        map_select(0);
        ASSERT_EQ(map_init(40, 23), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        game.curmapview = 0;
        game.mission.zombie_basespawn = 3;
        game.mission.zombie_nightspawn = 20;
        for (int32_t &w : game.mission.edge_spawn) w = 1;
        game_debug_nozomb = 0;
        log_.clear();
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        map_reset();
        tiledef_init();
        report_kit_reset();
        game_reset();
        game_tick_reset();
    }
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), tick_test_words);
        script_do(": on-main note ;  : on-timer 1000 note ;  : on-timer-again 2000 note rearm ;");
        session.main_event_handle = script_find_word_handle("on-main");
        log_.clear();
    }
    // Boots with the event words and defines `src`, one colon definition named `name`.
    fs_handle boot_with_event_word(const char *src, const char *name);
    // An empty thing table whose types tick into the log, as at the start of a test.
    static void fresh_things() {
        game_things_init();
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, log_tick);
    }
    static THING *thing_at(int type, float x, float y) {
        THING *t = thing_new(type);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        t->mapid = 0;
        return t;
    }
    static int count(const std::string &line) {
        int n = 0;
        for (const std::string &s : log_) n += s == line;
        return n;
    }
    static int zombies() {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == THING_ZOMBIE;
        return n;
    }
};

TEST_F(GameTick, TheClockFiresEachDayPartOnce) {
    boot();
    struct Row { int32_t from; int32_t no_time; int32_t to; std::vector<std::string> events; };
    const Row rows[] = {
        {17999, 0, 18000, {"note 28"}},  // sunrise at 5:00
        {43199, 0, 43200, {"note 29"}},  // noon
        {68399, 0, 68400, {"note 30"}},  // sunset
        {75599, 0, 75600, {"note 31"}},  // dusk
        {79199, 0, 79200, {"note 32"}},  // nightfall
        {18000, 0, 18001, {}},           // once only
        {86399, 0, 0, {}},               // midnight passes quietly
        {17999, 1, 17999, {}},           // no_time: the clock stands still
        {-5, 0, 86396, {}},              // a negative clock comes back into the day
    };
    for (const Row &r : rows) {
        log_.clear();
        game.clock = r.from;
        game.mission.no_time = r.no_time;
        game_update_state();
        EXPECT_EQ(game.clock, r.to) << r.from;
        EXPECT_EQ(log_, r.events) << r.from;
    }
}

TEST_F(GameTick, TheSpawnerFillsFasterInTheDark) {
    game.mission.no_time = 1;  // spawning goes on while the clock stands
    game_debug_nozomb = 1;     // count ticks only
    struct Row { int32_t clock; int ticks; };
    const Row rows[] = {{43200, 400}, {4800, 53}};  // full daylight 3 a tick, full darkness 23
    for (const Row &r : rows) {
        game.clock = r.clock;
        spawn_accumulator = 0;
        int ticks = 0;
        do {
            game_update_state();
            ++ticks;
        } while (spawn_accumulator != 0 && ticks < 1000);
        EXPECT_EQ(ticks, r.ticks) << r.clock;
        EXPECT_EQ(game.clock, r.clock);
    }
}

TEST_F(GameTick, ANegativeRateHoldsTheAccumulatorAtZero) {
    game.mission.no_time = 1;
    game.clock = 43200;
    game.mission.zombie_basespawn = -50;
    spawn_accumulator = 10;
    for (int i = 0; i < 5; ++i) game_update_state();
    EXPECT_EQ(spawn_accumulator, 0u);  // no wrap, no spawn every tick
    EXPECT_EQ(zombies(), 0);
}

TEST_F(GameTick, EdgeSpawnsRespectTheCapAndTheWeights) {
    THING *leader = thing_at(THING_HUMAN, 320, 184);
    game.players[0] = leader;
    game.mission.no_time = 1;
    game.clock = 43200;
    struct Row { int32_t zombies_counted; int32_t weights[4]; int made; int nozomb; };
    const Row rows[] = {
        {301, {1, 1, 1, 1}, 0, 0},  // too many about already
        {300, {0, 1, 0, 0}, 1, 0},  // one may come, from the right edge
        {0, {0, 0, 0, 0}, 0, 0},    // no edge to come from
        {0, {1, 1, 1, 1}, 0, 1},    // zombies switched off
    };
    for (const Row &r : rows) {
        game_debug_nozomb = r.nozomb;
        zombie_count = r.zombies_counted;
        for (int e = 0; e < 4; ++e) game.mission.edge_spawn[e] = r.weights[e];
        const int before = zombies();
        spawn_accumulator = 1199;
        game_update_state();
        EXPECT_EQ(zombies() - before, r.made) << r.zombies_counted;
        EXPECT_EQ(spawn_accumulator, r.made ? 1u : 0u);
        if (!r.made) continue;
        const THING *z = thing_get(last_thingid);
        EXPECT_EQ(z->pos.x, 39 * 16 + 8.0f);  // the last column
        EXPECT_EQ(z->fade, -15);
        EXPECT_EQ(z->destpos.x, 320.0f);
        EXPECT_EQ(z->destpos.y, 184.0f);
        EXPECT_LT(sine_lookup(z->move_angle), -0.8f);  // heading left, toward the middle
    }
    game_debug_nozomb = 0;
    // 1199 itself is not above it: no spawn yet.
    zombie_count = 0;
    const int before = zombies();
    spawn_accumulator = 1199 - 3;  // the rate in full daylight is 3
    game_update_state();
    EXPECT_EQ(spawn_accumulator, 1199u);
    EXPECT_EQ(zombies(), before);
    // A map one tile high, or one tile wide, still takes one on its edge.
    int expected = before;
    for (const int across : {40, 1}) {
        ASSERT_EQ(map_init(across, across == 1 ? 30 : 1), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        for (int32_t &w : game.mission.edge_spawn) w = 1;
        spawn_accumulator = 1199;
        game_update_state();
        EXPECT_EQ(zombies(), ++expected) << across;
    }
}

TEST_F(GameTick, TimersRunOnTheUpdateAfterTheirTicks) {
    boot();
    MISSION_TIMER *t = game_add_mission_timer(3, script_find_word_handle("on-timer"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(cur_timer_, t);
    for (int i = 0; i < 3; ++i) game_update_mission_timers();
    EXPECT_TRUE(log_.empty());
    game_update_mission_timers();  // the fourth
    EXPECT_EQ(log_, (std::vector<std::string>{"note 1000"}));
    EXPECT_EQ(t->handler, 0u);  // freed

    // One that starts itself again stays.
    log_.clear();
    MISSION_TIMER *again = game_add_mission_timer(1, script_find_word_handle("on-timer-again"));
    for (int i = 0; i < 6; ++i) game_update_mission_timers();
    EXPECT_EQ(log_, (std::vector<std::string>{"note 2000", "note 2000", "note 2000"}));
    EXPECT_NE(again->handler, 0u);

    // A 0-tick timer holds its slot and runs at the next update; no handler, no timer.
    game_clear_timers();
    log_.clear();
    MISSION_TIMER *zero = game_add_mission_timer(0, script_find_word_handle("on-timer"));
    MISSION_TIMER *next = game_add_mission_timer(5, script_find_word_handle("on-timer"));
    EXPECT_NE(zero, next);
    EXPECT_EQ(game_add_mission_timer(5, 0), nullptr);
    EXPECT_EQ(cur_timer_, nullptr);
    game_update_mission_timers();
    EXPECT_EQ(log_, (std::vector<std::string>{"note 1000"}));

    // A full table gives none.
    game_clear_timers();
    for (int i = 0; i < GAME_MISSION_TIMERS; ++i) EXPECT_NE(game_add_mission_timer(10, 1), nullptr);
    EXPECT_EQ(game_add_mission_timer(10, 1), nullptr);
    EXPECT_EQ(cur_timer_, nullptr);
}

TEST_F(GameTick, BurningRollsEveryThirtyTicksFromOneTwenty) {
    THING *item = thing_at(THING_ITEM, 100, 100);
    item->burning = 150;
    item->flammability = 100;
    item->hitpoints = 50;
    std::vector<int> lost, burning;
    for (int tick = 0; tick < 150; ++tick) {
        const int before = item->hitpoints;
        game_clear_buckets();
        game_update_things();
        if (item->hitpoints != before) {
            lost.push_back(149 - tick);  // the counter after this tick
            burning.push_back(item->burning);
        }
    }
    EXPECT_EQ(lost, (std::vector<int>{120, 90, 60, 30, 0}));  // one point at each roll
    EXPECT_EQ(burning, (std::vector<int>{120, 90, 60, 30, 120}));  // reignited only after the roll at 0
    // Below 100 a roll costs a point one time in four.
    item->flammability = 99;
    item->hitpoints = 50;
    for (int tick = 0; tick < 600; ++tick) {
        game_clear_buckets();
        game_update_things();
        if (item->burning == 0) item->burning = 150;
    }
    EXPECT_GT(item->hitpoints, 50 - 12);  // about 5 of the 20 rolls
    EXPECT_LT(item->hitpoints, 50);
    // Below 100 a quarter of the rolls cost a point: over a thousand, close to 250 (at 99, 99 % roll at all).
    item->flammability = 99;
    item->hitpoints = 5000;
    mrand_seed = 20261;  // the rolls draw from the global generator: a fixed stream, whatever ran before
    int rolled = 0;  // ticks that sent up the roll's smoke
    camera.x = item->pos.x;  // the puffs are culled off the view
    camera.y = item->pos.y;
    for (int tick = 0; tick < 1000; ++tick) {
        particles_init();
        item->burning = 121;  // rolls on this tick
        game_clear_buckets();
        game_update_things();
        for (int k = 0; k < 1024; ++k)
            if (particle_is_active(particle_get(k)) && particle_get(k)->spriteid == particles_base_id + FX_SPR_SMOKE) {
                ++rolled;
                break;
            }
    }
    EXPECT_GT(item->hitpoints, 5000 - 290);
    EXPECT_LT(item->hitpoints, 5000 - 205);
    EXPECT_GE(rolled, 975);  // 99 of 100
    EXPECT_LE(rolled, 999);
    // A flammability of 100 burns at every roll, of a thousand.
    item->flammability = 100;
    item->hitpoints = 5000;
    for (int tick = 0; tick < 1000; ++tick) {
        item->burning = 121;  // rolls on this tick
        game_clear_buckets();
        game_update_things();
    }
    EXPECT_EQ(item->hitpoints, 4000);
    // A flammability of 0 never burns, of a thousand rolls.
    THING *zombie = thing_at(THING_ZOMBIE, 300, 100);
    zombie->hitpoints = 5000;
    zombie->flammability = 0;
    for (int tick = 0; tick < 1000; ++tick) {
        zombie->burning = 121;
        game_clear_buckets();
        game_update_things();
    }
    EXPECT_EQ(zombie->hitpoints, 5000);

    THING *human = thing_at(THING_HUMAN, 200, 100);
    human->burning = 150;
    human->flammability = 0;
    bool hit = false;  // a hit shakes the human
    for (int tick = 0; tick < 150; ++tick) {
        game_update_things();
        hit |= human->shudder != 0;
    }
    EXPECT_FALSE(hit);
    EXPECT_EQ(human->burning, 0);
}

// Each roll sends up three dark puffs, one every five ticks, slowly growing.
TEST_F(GameTick, ABurningRollSendsUpThreeSmokePuffs) {
    particles_init();
    camera.x = camera.y = 100;  // the puffs are culled off the view
    THING *item = thing_at(THING_ITEM, 100, 100);
    item->burning = 121;
    item->flammability = 100;
    item->hitpoints = 50;
    game_clear_buckets();
    game_update_things();
    ASSERT_EQ(item->hitpoints, 49);
    std::vector<int> waits;
    for (int k = 0; k < 1024; ++k) {
        const PARTICLE *p = particle_get(k);
        if (!particle_is_active(p) || p->spriteid != particles_base_id + FX_SPR_SMOKE) continue;
        waits.push_back(p->wait);
        EXPECT_EQ(p->rotate > 0, p->wait == 5) << p->wait;  // the middle puff turns the other way
        EXPECT_EQ(p->ticks, 90);
        EXPECT_EQ(p->fade_in, 15);
        EXPECT_EQ(p->fade_out, 90);
        EXPECT_FLOAT_EQ(p->grow, 1.005f);
        EXPECT_FLOAT_EQ(p->r, 0.2f);
        EXPECT_GE(p->scale, 0.75f);
        EXPECT_LE(p->scale, 1.0f);
    }
    std::sort(waits.begin(), waits.end());
    EXPECT_EQ(waits, (std::vector<int>{0, 5, 10}));
}

TEST_F(GameTick, TheThingPassSkipsWhatATickFreed) {
    thing_type_set_action(THING_ZOMBIE, freeing_tick);
    thing_at(THING_ZOMBIE, 50, 50);
    thing_at(THING_ZOMBIE, 60, 50)->burning = 50;  // nor does its fire burn on
    thing_at(THING_ZOMBIE, 70, 50);
    camera.x = 60;
    camera.y = 50;
    particles_init();
    game_update_things();
    EXPECT_EQ(log_, (std::vector<std::string>{"tick 4 id 1", "tick 4 id 3"}));
    EXPECT_EQ(particles_active(), 0);
    EXPECT_EQ(active_count, 3);
    EXPECT_EQ(zombie_count, 3);
}

TEST_F(GameTick, BucketsAndOccupancyAreRebuiltEachTick) {
    THING *a = thing_at(THING_ZOMBIE, 50, 50);
    THING *b = thing_at(THING_ITEM, 60, 40);
    a->zomb.state = 2;
    game_update_things();
    TILE *head = map_tile(0, 0);
    EXPECT_EQ(head->bucket_head, b->id);
    EXPECT_EQ(b->bucket_next, a->id);
    EXPECT_EQ(mapgen_room(0)->thing_count, 2);
    EXPECT_EQ(mapgen_room(0)->active, 1);
    EXPECT_EQ(map_tile(3, 3)->zombie_count, 1);
    EXPECT_EQ(map_tile(3, 3)->occupant, b->id);  // an item takes a tile from a zombie

    // A radius of 1e9 covers the map and no more.
    a->rad.x = a->rad.y = 1e9f;
    game_clear_buckets();
    EXPECT_EQ(map_tile(0, 0)->bucket_head, 0);
    game_update_things();
    int covered = 0;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 40; ++x) covered += map_tile(x, y)->zombie_count >= 1;  // row and column 0 twice: probes round toward 0
    EXPECT_EQ(covered, 40 * 23);
    a->rad.x = a->rad.y = std::nanf("");
    game_clear_buckets();
    game_update_things();  // nothing probed, nothing broken
    EXPECT_EQ(map_tile(3, 3)->zombie_count, 0);
}

// A bucket's head sits in the tile at the bucket's coordinates (96 pixels a
// bucket): any point whose coordinates fall inside the tile grid links there,
// even off the pixel map; anything else links nowhere.
TEST_F(GameTick, ABucketLinksOnlyInsideTheTileGrid) {
    struct Row { float x, y; int tx, ty; };  // tx -1: no tile holds the head
    const float nan = std::nanf("");
    const Row rows[] = {
        {50, 50, 0, 0},       {50, -0.0f, 0, 0},   {39 * 96 + 95.9f, 22 * 96 + 1, 39, 22},
        {40 * 96, 50, -1, 0}, {50, 23 * 96, -1, 0}, {-0.01f, 50, -1, 0},
        {50, -0.01f, -1, 0},  {nan, 50, -1, 0},     {50, nan, -1, 0},
        {1e30f, 50, -1, 0},   {50, 1e30f, -1, 0},
    };
    THING *t = thing_at(THING_ITEM, 0, 0);
    for (const Row &r : rows) {
        t->pos = {r.x, r.y, 0.0f};
        game_clear_buckets();
        mapgen_room(0)->thing_count = 0;
        game_update_things();
        int hx = -1, hy = -1, heads = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 40; ++x)
                if (map_tile(x, y)->bucket_head) {
                    ++heads;
                    hx = x;
                    hy = y;
                }
        EXPECT_EQ(heads, r.tx < 0 ? 0 : 1) << r.x << " " << r.y;
        if (r.tx >= 0) {
            EXPECT_EQ(hx, r.tx) << r.x << " " << r.y;
            EXPECT_EQ(hy, r.ty) << r.x << " " << r.y;
            EXPECT_EQ(map_tile(hx, hy)->bucket_head, t->id);
        }
        EXPECT_EQ(mapgen_room(0)->thing_count, r.tx < 0 ? 0 : 1) << r.x << " " << r.y;
    }
}

TEST_F(GameTick, PerThingCountersStepTowardZero) {
    THING *t = thing_at(THING_ITEM, 50, 50);
    t->stun = 2;
    t->fade = -2;
    t->shudder = 1;
    t->shudderpuff = {1, 1};
    t->pause = 1;
    t->throwerid = 5;
    t->invincible_counter = 1;
    t->chatter = 2;
    t->timer = 2;
    game_update_things();
    EXPECT_EQ(t->invincible_counter, 0);
    EXPECT_EQ(t->chatter, 1);
    EXPECT_EQ(t->timer, 1);
    EXPECT_EQ(t->stun, 1);
    EXPECT_EQ(t->fade, -1);
    EXPECT_EQ(t->shudder, 0);
    EXPECT_EQ(t->shudderpuff.x, 0.0f);
    EXPECT_EQ(t->throwerid, 0);
    EXPECT_EQ(t->tick_count, 0);  // paused: the paused tick ran
    game_update_things();
    EXPECT_EQ(log_, (std::vector<std::string>{"tick 5 id 1", "tick 4 id 1"}));
    EXPECT_EQ(t->tick_count, 1);
    // Run down, the counters stay at zero.
    game_update_things();
    EXPECT_EQ(t->stun, 0);
    EXPECT_EQ(t->fade, 0);
    EXPECT_EQ(t->shudder, 0);
    EXPECT_EQ(t->timer, 0);
    EXPECT_EQ(t->activity_timer, 0);
}

TEST_F(GameTick, GameOverComesWhenTheCountdownEnds) {
    THING *t = thing_at(THING_ITEM, 50, 50);
    game.game_over_countdown = 2;
    game_update_things();
    EXPECT_NE(state_current(), &game_over_state);
    EXPECT_EQ(t->tick_count, 1);
    game_update_things();
    EXPECT_EQ(state_current(), &game_over_state);
    EXPECT_EQ(t->tick_count, 1);  // the world stops on the last tick
    EXPECT_EQ(game.game_over_countdown, 0);
    game_update_things();  // no countdown: none to run down
    EXPECT_EQ(game.game_over_countdown, 0);
    EXPECT_EQ(t->tick_count, 2);
}

TEST_F(GameTick, ResumePauseHoldsTheWorldWhileTheCameraEases) {
    THING *leader = thing_at(THING_HUMAN, 300, 150);
    game.players[0] = leader;
    PARTICLE *p = particle_new();
    p->ticks = 100;
    MISSION_TIMER *timer = game_add_mission_timer(50, 1);
    camera.x = camera.y = 0;
    const int8_t focus = zov_settings.has_focus;
    zov_settings.has_focus = 1;  // else the pause screen opens
    game_set_resume_pause(20);
    for (int i = 0; i < 20; ++i) game_mission_update();
    EXPECT_EQ(game_resume_pause(), 0);
    EXPECT_EQ(leader->tick_count, 0);
    EXPECT_EQ(p->ticks, 100);
    EXPECT_EQ(timer->remaining, 50);
    EXPECT_GT(camera.x, 200.0f);  // eased toward the leader meanwhile
    game_mission_update();
    EXPECT_EQ(leader->tick_count, 1);
    EXPECT_EQ(p->ticks, 99);
    EXPECT_EQ(timer->remaining, 49);
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, RainFallsByTheWeatherUpToACap) {
    // Fifteen drops a tick per unit of weather, rounded up, at most 45; under one drop, now and then one.
    // A drop's life is drawn against the view's height and from the global generator: fix both, so
    // the tests before this one do not decide how many drops live through their first tick.
    scaled_w = 240;
    scaled_h = 160;
    mrand_seed = 20262;
    particles_init();
    const auto rain_hook = rain_particle()->update;
    struct Row { float weather; int lo, hi; };
    for (const Row &r : {Row{0, 0, 0}, Row{1, 15, 15}, Row{2.9f, 44, 44}, Row{3, 45, 45}, Row{4, 45, 45},
                         Row{0.1f, 2, 2}, Row{0.05f, 0, 1}, Row{-1, 0, 1}}) {
        particles_init();
        game.weather = r.weather;
        int most = 0;
        for (int i = 0; i < 30; ++i) {
            particles_init();
            game_update_simulation();
            int drops = 0;  // the film grain adds particles of its own
            for (int k = 0; k < 1024; ++k)
                drops += particle_is_active(particle_get(k)) && particle_get(k)->update == rain_hook;
            most = std::max(most, drops);
        }
        EXPECT_GE(most, r.lo) << r.weather;
        EXPECT_LE(most, r.hi) << r.weather;
    }
    // Negative weather drops one a tick, one time in fifteen: near 100 of 1500.
    game.weather = -1;
    *game_fx_seed() = 4711;
    int wet = 0;
    for (int i = 0; i < 1500; ++i) {
        particles_init();
        game_update_simulation();
        for (int k = 0; k < 1024; ++k)
            if (particle_is_active(particle_get(k)) && particle_get(k)->update == rain_hook) {
                ++wet;
                break;
            }
    }
    EXPECT_GT(wet, 60);
    EXPECT_LT(wet, 150);
    game.weather = 0;
}

TEST_F(GameTick, ExitLinksOnTheOutdoorMapGlowUpToTheLastTile) {
    game.clr_near_tile = GAME_RGB{1, 1, 1};
    const int w = map_tiles_w(), h = map_tiles_h();
    struct Row { int x, y, destx, desty, edge, roomid; bool lit; };
    const Row rows[] = {
        {w - 1, h - 1, 1, 0, 1, 0, true}, {0, 0, 0, 1, 2, 0, true},  {5, 5, 0, 0, 1, 0, false},
        {5, 5, 1, 1, 0, 0, false},         {5, 5, 1, 1, 1, 3, false}, {w - 1, 5, 2, 2, 3, 0, true},
    };
    for (const Row &r : rows) {
        TILE *t = map_tile(r.x, r.y);
        t->destx = static_cast<uint8_t>(r.destx);
        t->desty = static_cast<uint8_t>(r.desty);
        t->edge = static_cast<uint8_t>(r.edge);
        t->roomid = static_cast<uint8_t>(r.roomid);
        game_update_simulation();
        const TILE_RGB &c = t->dynamic_light[0];
        EXPECT_EQ(c.r + c.g + c.b > 0.0f, r.lit) << r.x << " " << r.y;
        t->destx = t->desty = t->edge = t->roomid = 0;
    }
}

TEST_F(GameTick, InTheCarTheCameraKeepsNearTheMap) {
    // The view follows the window. Across a map wider than the view the camera stops 32 past the edges;
    // over a map lower than the view it may go wherever the leader can.
    const int8_t focus = zov_settings.has_focus;
    zov_settings.has_focus = 1;
    layout_compute(static_cast<float>(zov_w()), static_cast<float>(zov_h()));
    const float hw = static_cast<float>(scaled_w) / 2, hh = static_cast<float>(scaled_h) / 2;
    ASSERT_LT(hh * 2, 368);
    constexpr float ON_LEADER = -1;
    struct Row { int tiles_down; float x, y; bool inside; float cx, cy; };
    const Row rows[] = {
        {23, 0, 0, true, hw - 32, hh - 32},
        {23, 640, 368, true, 640 - hw + 32, 368 - hh + 32},
        {23, 300, 200, true, ON_LEADER, ON_LEADER},
        {23, 0, 0, false, ON_LEADER, ON_LEADER},
        {5, 640, 300, true, 640 - hw + 32, ON_LEADER},  // the low map's hold is wider than the map
    };
    for (const Row &r : rows) {
        map_select(0);
        ASSERT_EQ(map_init(40, r.tiles_down), 1);
        map_set_tile_base(nullptr, 16, 16);
        game_things_init();
        THING *car = thing_at(THING_ITEM, r.x, r.y);
        THING *leader = thing_at(THING_HUMAN, r.x, r.y);
        game.players[0] = leader;
        leader->inside_id = static_cast<uint16_t>(r.inside ? car->id : 0);
        for (int i = 0; i < 400; ++i) game_mission_update();
        EXPECT_NEAR(camera.x, r.cx == ON_LEADER ? leader->pos.x : r.cx, 0.01f) << r.x << " " << r.inside << " " << r.tiles_down;
        EXPECT_NEAR(camera.y, r.cy == ON_LEADER ? leader->pos.y : r.cy, 0.01f) << r.y << " " << r.inside << " " << r.tiles_down;
    }
    game.players[0] = nullptr;
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, TheRunningStateOwnsTheEngineFlag) {
    main_state_switch(&game_running_mission_state);
    EXPECT_EQ(sound_mission_running(), 1);
    main_state_switch(&game_over_state);
    EXPECT_EQ(sound_mission_running(), 0);
}

TEST_F(GameTick, TheTitleCameraCirclesTheMap) {
    scaled_w = 240;
    scaled_h = 160;
    game_ticks = 0;
    VEC2 c = game_title_camera_pos();
    EXPECT_FLOAT_EQ(c.x, 320.0f);
    EXPECT_FLOAT_EQ(c.y, 184.0f + 80.0f);  // sines of 90 degrees
    game_ticks = 450;  // t = 90 degrees
    c = game_title_camera_pos();
    EXPECT_NEAR(c.x, 320.0f + 200.0f * (0.5f * sine_lookup(54.0) + 0.5f), 0.01f);
}

TEST_F(GameTick, TheTitleWorldTicksItsThingsQuietly) {
    game.mode = GAME_MODE_TITLE;
    THING *z = thing_at(THING_ZOMBIE, 100, 100);
    game.base_lighting = 4000;
    title_reset = 1;
    game_title_update();
    EXPECT_EQ(z->tick_count, 1);
    EXPECT_EQ(title_reset, 0);
    EXPECT_EQ(game.light_mode, 1);
    EXPECT_EQ(game.lighting, 4000);  // the lighting update takes the manual radius over the flicker
    game.mode = GAME_MODE_ROAD;  // only behind the title
    game_title_update();
    EXPECT_EQ(z->tick_count, 1);
}


TEST_F(GameTick, FastForwardRunsThingsAndClockOnly) {
    THING *t = thing_at(THING_ITEM, 50, 50);
    game.clock = 1000;
    MISSION_TIMER *timer = game_add_mission_timer(50, 1);
    game_simulate(30);
    EXPECT_EQ(t->tick_count, 30);
    EXPECT_EQ(game.clock, 1030);
    EXPECT_EQ(timer->remaining, 50);  // timers, particles and the camera do not run
    game_simulate(-4);                // nothing for a negative count
    EXPECT_EQ(t->tick_count, 30);
}

TEST_F(GameTick, TheFrameCountsItsPeriodicAndKilledEvents) {
    session.main_event_period = 3;
    session.main_event_countdown = 1;
    game.killed_countdown = 2;
    game.flash_countdown = 1;
    auto queued = [](int32_t event) {
        int n = 0;
        for (int i = 0; i < session.main_event_count; ++i) n += session.main_events[i].event == event;
        return n;
    };
    game_update_simulation();
    EXPECT_EQ(queued(MAIN_EVENT_MISSION_PERIODIC), 1);
    EXPECT_EQ(session.main_event_countdown, 3);
    EXPECT_EQ(game.flash_countdown, 0);
    EXPECT_EQ(queued(MAIN_EVENT_MISSION_KILLED), 0);
    game_update_simulation();
    EXPECT_EQ(queued(MAIN_EVENT_MISSION_KILLED), 1);
    for (int i = 0; i < 3; ++i) game_update_simulation();
    EXPECT_EQ(queued(MAIN_EVENT_MISSION_PERIODIC), 2);
    EXPECT_EQ(queued(MAIN_EVENT_MISSION_KILLED), 1);
    EXPECT_EQ(game.killed_countdown, 0);  // run out, it stays there
}

// Values scripts leave behind pile up on the data stack: past 63 the tick clears them.
TEST_F(GameTick, TheTickClearsAScriptStackPast63Values) {
    boot();
    fs_system *sys = script_get_sys();
    struct Row { int values, left; } rows[] = {{63, 63}, {64, 0}};
    for (const Row &r : rows) {
        stack_clear(&sys->data);
        for (int i = 0; i < r.values; ++i) fs_push_int(sys, i);
        game_update_simulation();
        EXPECT_EQ(fs_depth(sys), r.left) << r.values;
    }
    stack_clear(&sys->data);
}

TEST_F(GameTick, TheLayoutHasAPauseButtonAndTouchControlsWhenAsked) {
    auto ids = [] {
        std::vector<int32_t> out;
        for (int i = 0; i < button_count(); ++i) out.push_back(button_get(i)->id);
        return out;
    };
    game_mission_layout();
    ASSERT_EQ(button_count(), 1);
    EXPECT_STREQ(button_get(0)->text, "\x8F");
    // In the last of the eleven columns: ten widths right of a button in the first.
    const BUTTON *first = button_ex(0, 0, 99, "", main_btn_default);
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR((button_get(0)->x - first->x) / first->w, 10.0f, 1e-3f);
    session.touch_controls = 1;
    game_mission_layout();
    EXPECT_EQ(ids(), (std::vector<int32_t>{16, 1, 2, 4, 0}));  // stick, attack, swap, use, pause
    const BUTTON *attack = button_get(1), *use = button_get(3);
    EXPECT_EQ(use->x, attack->x);
    EXPECT_LE(std::fabs(use->x_offset), std::fabs(attack->hit_hw - use->hit_hw) + 1e-3f);  // stays inside
    EXPECT_EQ(use->icon, particles_base_id + 50);
    session.touch_controls = 0;
}

// Who holds a tile, and whether a zombie is counted on it, by what probes it.
TEST_F(GameTick, OccupancyByKindStateAndLayer) {
    constexpr float CX = 3 * 16 + 8, CY = 3 * 16 + 8;  // the centre of tile (3, 3)
    struct Thing { int type; float dx, rad_x; int layer; int zstate; int nocollide = 0; float rad_y = 0; };
    struct Row { const char *name; std::vector<Thing> things; int occupant; int zombies; };
    const Row rows[] = {
        {"a resting zombie holds it uncounted", {{THING_ZOMBIE, 0, 4, 0, 0}}, 1, 0},
        {"a zombie on its first state too", {{THING_ZOMBIE, 0, 4, 0, 1}}, 1, 0},
        {"a walking zombie is counted", {{THING_ZOMBIE, 0, 4, 0, 2}}, 1, 1},
        {"a radius of -16 probes its own column", {{THING_ZOMBIE, 0, -16, 0, 2}}, 1, 1},
        {"and its own row", {{THING_ZOMBIE, 0, 4, 0, 2, 0, -16}}, 1, 1},
        {"a raised item leaves it to the zombie", {{THING_ZOMBIE, 0, 4, 0, 2}, {THING_ITEM, 0, 4, 1, 0}}, 1, 1},
        {"an item off the centre gives way", {{THING_ITEM, 7, 1, 0, 0}, {THING_ITEM, -6, 1, 0, 0}}, 2, 0},
        {"to one over the centre", {{THING_ITEM, 7, 1, 0, 0}, {THING_ITEM, 0, 1, 0, 0}}, 2, 0},
        {"of two over the centre the nearer", {{THING_ITEM, 1, 1, 0, 0}, {THING_ITEM, 3, 1, 0, 0}}, 1, 0},
        {"of two over the centre the nearer, second", {{THING_ITEM, 3, 1, 0, 0}, {THING_ITEM, 1, 1, 0, 0}}, 2, 0},
        {"of two walking zombies the first", {{THING_ZOMBIE, 0, 4, 0, 2}, {THING_ZOMBIE, 0, 4, 0, 2}}, 1, 2},
        {"an item that collides with nothing leaves it", {{THING_ZOMBIE, 0, 4, 0, 2}, {THING_ITEM, 0, 4, 0, 0, 1}}, 1, 1},
    };
    for (const Row &r : rows) {
        fresh_things();
        mapgen_room(0)->active = 1;
        game_clear_buckets();
        for (const Thing &k : r.things) {
            THING *t = thing_at(k.type, CX + k.dx, CY);
            t->rad.x = k.rad_x;
            t->layer = static_cast<uint8_t>(k.layer);
            t->zomb.state = k.zstate;
            t->nocollide = static_cast<uint8_t>(k.nocollide);
            t->rad.y = k.rad_y;
        }
        game_update_things();
        EXPECT_EQ(map_tile(3, 3)->occupant, r.occupant) << r.name;
        EXPECT_EQ(map_tile(3, 3)->zombie_count, r.zombies) << r.name;
    }
}

// A walking zombie counts on the tile of each of its probes: probe (i, j) at
// 16 pixels apart from the first, each rounded toward 0, off-map ones dropped.
// Rows near tile edges, the map's first and last tiles and tiny offsets.
TEST_F(GameTick, EachProbeCountsOnTheTileItRoundsTo) {
    struct Row { float x, y, rad_x, rad_y; };
    const Row rows[] = {
        {88, 88, 6, 6},            {10, 88, 6, 6},           {16, 16, 6, 6},
        {15.999999f, 88, 6, 6},    {88, 15.999999f, 6, 6},   {0x1p-45f, 0x1p-45f, 6, 6},
        {1e-30f, 88, 6, 6},        {-0.0f, 88, 6, 6},        {616, 344, 6, 6},
        {631.9f, 351.9f, 6, 6},    {88.5f, 40.25f, 20, 3},   {300, 200, 40, 0},
        {8, 8, -16, -16},          {100, 100, 0.001f, 55},   {23.99999f, 200, 8, 8},
    };
    for (const Row &r : rows) {
        fresh_things();
        mapgen_room(0)->active = 1;
        game_clear_buckets();
        THING *z = thing_at(THING_ZOMBIE, r.x, r.y);
        z->rad.x = r.rad_x;
        z->rad.y = r.rad_y;
        z->zomb.state = 2;
        game_update_things();
        int want[23][40] = {};
        const int nx = sat_i32(2.0 * r.rad_x / 16 + 3.0), ny = sat_i32(2.0 * r.rad_y / 16 + 3.0);
        const double x0 = static_cast<double>(r.x) - (nx * 16 / 2.0 - 8.0), y0 = static_cast<double>(r.y) - (ny * 16 / 2.0 - 8.0);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const double px = x0 + 16.0 * i, py = y0 + 16.0 * j;
                if (px > -16.0 && py > -16.0 && px < 640.0 && py < 368.0) ++want[sat_i32(py / 16)][sat_i32(px / 16)];
            }
        for (int ty = 0; ty < 23; ++ty)
            for (int tx = 0; tx < 40; ++tx)
                ASSERT_EQ(map_tile(tx, ty)->zombie_count, want[ty][tx])
                    << "thing at " << r.x << ", " << r.y << " radius " << r.rad_x << ", " << r.rad_y << ": tile " << tx << ", " << ty;
    }
}

TEST_F(GameTick, BucketsTakeAThingOnceAndNoneLeftOfTheMap) {
    THING *t = thing_at(THING_ITEM, 50, 50);
    THING *left = thing_at(THING_ITEM, -5, 50);  // left of the map's first bucket
    game_update_things();
    game_update_things();  // again without clearing: still once
    EXPECT_EQ(map_tile(0, 0)->bucket_head, t->id);
    EXPECT_EQ(t->bucket_next, 0);
    EXPECT_EQ(left->bucket_next, 0);
    EXPECT_EQ(mapgen_room(0)->thing_count, 1);
    // A head left over from a thing on another map starts no chain.
    THING *away = thing_at(THING_ITEM, 50, 50);
    away->mapid = 3;  // a map never made: not bucketed itself
    map_tile(3, 3)->bucket_head = away->id;
    THING *here = thing_at(THING_ITEM, 3 * BUCKET_SIZE + 8, 3 * BUCKET_SIZE + 8);
    here->bucket_next = 77;
    game_update_things();
    EXPECT_EQ(map_tile(3, 3)->bucket_head, here->id);
    EXPECT_EQ(here->bucket_next, 0);
    // A thing on the map's very corner is in the first bucket.
    THING *corner = thing_at(THING_ITEM, 0, 0);
    game_update_things();
    EXPECT_EQ(map_tile(0, 0)->bucket_head, corner->id);
}

TEST_F(GameTick, BurningHurtsHumansAndZombiesAtEachRoll) {
    struct Row { int type; int health; int health_after; int shudder; };
    const Row rows[] = {
        {THING_HUMAN, 3, 2, -10},  // shaken while alive
        {THING_HUMAN, 1, 0, 30},   // the last point: only the hit's own shake
    };
    for (const Row &r : rows) {
        fresh_things();
        THING *h = thing_at(r.type, 100, 100);
        h->charid = static_cast<int16_t>(chara_new());
        chara_get(h->charid)->health = r.health;
        h->burning = 121;  // rolls on this tick
        h->flammability = 100;
        game_update_things();
        EXPECT_EQ(chara_get(h->charid)->health, r.health_after) << r.health;
        EXPECT_EQ(h->shudder, r.shudder) << r.health;
    }
    THING *z = thing_at(THING_ZOMBIE, 200, 100);
    z->hitpoints = 10;
    z->burning = 121;
    z->flammability = 100;
    game_update_things();
    EXPECT_LT(z->hitpoints, 10);
}

TEST_F(GameTick, TheFireShowsTwiceOnABigThing) {
    camera.x = camera.y = 100;
    // Either radius past 16 doubles the flames.
    struct Row { float rad_x, rad_y; int flames; };
    for (const Row &r : {Row{16, 16, 1}, Row{0, 17, 2}, Row{17, 0, 2}}) {
        particles_init();
        fresh_things();
        THING *t = thing_at(THING_ITEM, 100, 100);
        t->rad.x = r.rad_x;
        t->rad.y = r.rad_y;
        t->burning = 100;  // no roll on this tick
        game_update_things();
        EXPECT_EQ(particles_active(), r.flames) << r.rad_x << " " << r.rad_y;
    }
}

TEST_F(GameTick, AFireSpitsSparksOnlyAsItGoesOut) {
    auto sparks = [] {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id)
            n += things[id].id && things[id].typeid_ == THING_ITEM && things[id].subtypeid == ITEM_SPARK;
        return n;
    };
    struct Row { int burning; int type; int sparks; float mass = 2; int subtype = 0; };
    const Row rows[] = {{1, THING_ITEM, 1}, {5, THING_ITEM, 0}, {1, THING_ZOMBIE, 1}, {1, THING_HUMAN, 0},
                        {1, THING_ITEM, 0, 1.0f},                // a mass of 1 is too light
                        {1, THING_ITEM, 0, 2.0f, ITEM_SPARK},    // a spark spits no more
                        {1, THING_ZOMBIE, 1, 2.0f, ITEM_SPARK}};  // only an item's subtype makes it one
    for (const Row &r : rows) {
        fresh_things();
        THING *t = thing_at(r.type, 100, 100);
        t->subtypeid = static_cast<uint8_t>(r.subtype);
        t->burning = r.burning;
        t->mass = r.mass;
        t->spreadability = 100;
        const int before = sparks();
        game_update_things();
        EXPECT_EQ(sparks() - before, r.sparks) << r.burning << " " << r.type << " " << r.subtype;
    }
    // Of a thousand fires going out, a spreadability of 100 spits at every one, 99 at all but about ten.
    struct Chance { int spreadability, lo, hi; };
    for (const Chance &c : {Chance{100, 1000, 1000}, Chance{99, 975, 999}}) {
        fresh_things();
        THING *t = thing_at(THING_ITEM, 100, 100);
        t->mass = 2;
        t->spreadability = static_cast<uint8_t>(c.spreadability);
        mrand_seed = 20261;  // the sparks' chance draws from the global generator: a fixed stream
        int spat = 0;
        for (int i = 0; i < 1000; ++i) {
            t->burning = 1;
            game_update_things();
            spat += sparks();
            for (int id = 1; id <= THING_ID_MAX; ++id)
                if (things[id].id && things[id].typeid_ == THING_ITEM && things[id].subtypeid == ITEM_SPARK) thing_free(&things[id]);
        }
        EXPECT_GE(spat, c.lo) << c.spreadability;
        EXPECT_LE(spat, c.hi) << c.spreadability;
    }
}

TEST_F(GameTick, FliesKeepOffABurningRollAndAFireProofSpellLetsThemBe) {
    camera.x = camera.y = 100;
    auto flies = [] {
        int n = 0;
        for (int k = 0; k < 1024; ++k) {
            const PARTICLE *p = particle_get(k);
            n += particle_is_active(p) && p->spriteid == particles_base_id + FX_SPR_FLY;
        }
        return n;
    };
    struct Row { int burning, flammability, flies; int seen; };
    const Row rows[] = {
        {0, 0, 255, 1},     // a swarm of 151 or more makes a fly every tick
        {-5, 0, 255, 1},    // fire-proof, counting up
        {121, 100, 255, 0}, // the roll's smoke and damage take the tick
        {100, 100, 255, 0}, // flames between the rolls too
    };
    for (const Row &r : rows) {
        particles_init();
        fresh_things();
        THING *t = thing_at(THING_ITEM, 100, 100);
        t->burning = r.burning;
        t->flammability = r.flammability;
        t->flies = r.flies;
        t->hitpoints = 50;
        game_update_things();
        EXPECT_EQ(flies(), r.seen) << r.burning << " " << r.flies;
        EXPECT_EQ(t->tick_count, 1) << r.burning;  // and the thing still ticks
    }
    // Below that a swarm makes a fly one tick in 300 / flies (whole ticks): 150 every second
    // tick, 43 one in 6 (not one in 7).
    struct Rate { int flies, lo, hi; };
    const Rate rates[] = {{150, 2850, 3150}, {43, 920, 1080}};
    for (const Rate &r : rates) {
        *game_fx_seed() = 6102;
        fresh_things();
        THING *t = thing_at(THING_ITEM, 100, 100);
        t->flies = r.flies;
        int made = 0;
        for (int tick = 0; tick < 6000; ++tick) {
            particles_init();
            game_update_things();
            made += flies();
        }
        EXPECT_GE(made, r.lo) << r.flies;
        EXPECT_LE(made, r.hi) << r.flies;
    }
}

std::vector<std::string> tick_events_;
void word_tick_event(fs_system *sys) { tick_events_.push_back(std::to_string(fs_pop_int(sys))); }
// ( thing event -- thing event ): frees the thing once it has caught fire.
void word_free_burnt(fs_system *sys) {
    if (fs_get_int(sys, -1) != THING_EVENT_DID_BURN) return;
    thing_free(static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING)));
}
const fs_func_row tick_event_words[] = {{"tick-event", word_tick_event, 0}, {"free-burnt", word_free_burnt, 0}};
fs_handle GameTick::boot_with_event_word(const char *src, const char *name) {
    boot();
    fs_register_funcs(script_get_sys(), tick_event_words);
    EXPECT_EQ(script_do(src), 0);
    return script_find_word_handle(name);
}

TEST_F(GameTick, TheTimerFiresTheThingsAndTheWeaponsEventOnceAtZero) {
    const fs_handle handle = boot_with_event_word(": on-thing-ev tick-event drop ;", "on-thing-ev");
    ASSERT_NE(handle, 0u);
    THING *item = thing_at(THING_ITEM, 50, 50);
    item->events = handle;
    item->timer = 2;
    tick_events_.clear();
    game_update_things();
    EXPECT_TRUE(tick_events_.empty());
    game_update_things();
    EXPECT_EQ(tick_events_, (std::vector<std::string>{std::to_string(THING_EVENT_TIMER)}));
    EXPECT_EQ(item->tick_count, 2);
    game_update_things();  // none after
    EXPECT_EQ(tick_events_.size(), 1u);

    // A human's wielded weapon hears the timer and each tick's animation.
    fresh_things();
    THING *h = thing_at(THING_HUMAN, 50, 50);
    h->charid = static_cast<int16_t>(chara_new());
    WEAPON_INFO *w = weapon_info_writeable(human_weapon(h));
    ASSERT_NE(w, nullptr);
    w->wielder_handler = handle;
    h->timer = 1;
    tick_events_.clear();
    game_update_things();
    w->wielder_handler = 0;
    EXPECT_EQ(tick_events_, (std::vector<std::string>{std::to_string(THING_EVENT_TIMER), std::to_string(THING_EVENT_ANIMATE)}));
}

// A human its fire frees on this tick gets no more of the tick: its weapon hears no animation.
TEST_F(GameTick, AHumanTheFireFreesHearsNoMoreOfItsTick) {
    const fs_handle handle = boot_with_event_word(": on-burn-ev free-burnt tick-event drop ;", "on-burn-ev");
    ASSERT_NE(handle, 0u);
    THING *h = thing_at(THING_HUMAN, 50, 50);
    h->charid = static_cast<int16_t>(chara_new());
    h->events = handle;
    h->burning = 1;  // rolls as it goes out, and catches again
    h->flammability = 100;
    WEAPON_INFO *w = weapon_info_writeable(human_weapon(h));
    ASSERT_NE(w, nullptr);
    w->wielder_handler = handle;
    tick_events_.clear();
    game_update_things();
    w->wielder_handler = 0;
    EXPECT_EQ(h->id, 0);
    const std::string burnt = std::to_string(THING_EVENT_DID_BURN), animate = std::to_string(THING_EVENT_ANIMATE);
    EXPECT_EQ(std::count(tick_events_.begin(), tick_events_.end(), burnt), 1);
    EXPECT_EQ(std::count(tick_events_.begin(), tick_events_.end(), animate), 0);
}

TEST_F(GameTick, EdgeSpawnsNeedAFreeTileAndAFreeThing) {
    THING *leader = thing_at(THING_HUMAN, 320, 184);
    game.players[0] = leader;
    game.mission.no_time = 1;
    game.clock = 43200;
    for (int32_t &w : game.mission.edge_spawn) w = 0;
    game.mission.edge_spawn[EDGE_RIGHT] = 1;
    for (int y = 0; y < 23; ++y) map_set_tile(39, y, TILE_BLOCK);  // a wall down the right edge
    spawn_accumulator = 1199;
    game_update_state();
    EXPECT_EQ(zombies(), 0);
    EXPECT_EQ(spawn_accumulator, 0u);
    map_clear_to(TILE_FLOOR);
    while (thing_new(THING_ITEM)) {}  // no free thing left
    spawn_accumulator = 1199;
    game_update_state();
    EXPECT_EQ(zombies(), 0);
    EXPECT_EQ(spawn_accumulator, 0u);
}

TEST_F(GameTick, DoorsAreLinkedOnlyWhenLinksArePending) {
    TILE *door = map_set_tile(5, 5, TILE_LINK_DOOR);
    door->roomid = 7;  // a map not in use: linking it is refused and logged
    auto refused = [] {
        const char *text = error_context_at(error_log_count())->text;
        return text && std::string(text) == "door map in use";
    };
    game_update_simulation();
    EXPECT_FALSE(refused());
    game.pending_door_links = 1;
    game_update_simulation();
    EXPECT_TRUE(refused());
    EXPECT_EQ(game.pending_door_links, 0);
}

TEST_F(GameTick, TheCameraLeansTowardANearBuddy) {
    const int8_t focus = zov_settings.has_focus;
    zov_settings.has_focus = 1;
    scaled_w = 240;
    scaled_h = 160;
    THING *leader = thing_at(THING_HUMAN, 300, 200);
    THING *buddy = thing_at(THING_HUMAN, 360, 280);  // 60 right and 80 down
    game.players[0] = leader;
    for (const int slot : {1, 3}) {  // the second player's or the last one's
        game.players[slot] = buddy;
        camera.x = 300;
        camera.y = 200;
        for (int i = 0; i < 1500; ++i) game_mission_update();
        // Halfway, less the share of the view's diagonal squared the buddy stands off.
        const float w = 0.5f * (1.0f - 10000.0f / (240.0f * 240.0f + 160.0f * 160.0f));
        EXPECT_NEAR(camera.x, 300 + 60 * w, 0.01f) << slot;
        EXPECT_NEAR(camera.y, 200 + 80 * w, 0.01f) << slot;
        game.players[slot] = nullptr;
    }
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, ThePauseButtonOpensThePauseScreen) {
    game_mission_layout();
    BUTTON *pause = button_get(0);
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->callback(pause, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(state_current(), &popup_state);
    EXPECT_EQ(popup_layout_func(), swapmeet_layout);
}

TEST_F(GameTick, TheTouchLayoutMirrorsAndPlacesTheSmallButtons) {
    session.touch_controls = 1;
    auto layout = [](int side) {
        settings[10] = side;
        game_mission_layout();
        return std::pair{button_get(0)->x, button_get(1)->x};  // the stick's and the attack's
    };
    const auto left = layout(0), right = layout(1);
    EXPECT_LT(left.first, left.second);  // the stick on the left unless the setting says right
    EXPECT_EQ(right.first, left.second);
    EXPECT_EQ(right.second, left.first);
    EXPECT_EQ(button_get(0)->data, &touch_stick);
    // The swap button sits by words 13 and 14, the use button by 11 and 12, inside the attack button.
    const float at[] = {0.05f, 0.1f, -0.15f, 0.2f};
    for (int i = 0; i < 4; ++i) std::memcpy(&settings[11 + i], &at[i], sizeof at[i]);
    settings[10] = 0;
    game_mission_layout();
    const BUTTON *attack = button_get(1), *swap = button_get(2), *use = button_get(3);
    auto inside = [attack](const BUTTON *b, float kx, float ky) {
        const float lx = std::fabs(attack->hit_hw - b->hit_hw), ly = std::fabs(attack->hit_hh - b->hit_hh);
        return std::pair{std::clamp(attack->hit_hw * kx, -lx, lx), std::clamp(attack->hit_hh * ky, -ly, ly)};
    };
    EXPECT_EQ(std::pair(use->x_offset, use->y_offset), inside(use, at[0], at[1]));
    EXPECT_EQ(std::pair(swap->x_offset, swap->y_offset), inside(swap, at[2], at[3]));
    EXPECT_NE(use->y_offset, inside(use, at[0], at[0]).second);  // the words differ in effect
    EXPECT_NE(swap->y_offset, inside(swap, at[2], at[2]).second);
    session.touch_controls = 0;
}

TEST_F(GameTick, TheMissionUpdateStepsAsideForPausesAndPopups) {
    const int8_t focus = zov_settings.has_focus;
    struct Row { const char *name; int mode, has_focus, trunk, console, f5; int ticked; bool popup; };
    const Row rows[] = {
        {"running", GAME_MODE_MISSION, 1, 0, 1, 0, 1, false},  // the console alone restarts nothing
        {"not the mission", GAME_MODE_ROAD, 1, 0, 0, 0, 0, false},
        {"out of focus", GAME_MODE_MISSION, 0, 0, 0, 0, 0, true},
        {"the trunk", GAME_MODE_MISSION, 1, 1, 0, 0, 0, true},
    };
    for (const Row &r : rows) {
        state_set(&game_running_mission_state);
        fresh_things();
        THING *t = thing_at(THING_ITEM, 50, 50);
        game.mode = static_cast<int8_t>(r.mode);
        zov_settings.has_focus = static_cast<int8_t>(r.has_focus);
        session.console = r.console;
        if (r.trunk) game_pop_the_trunk();
        cursor_timeout = 5;
        game_mission_update();
        EXPECT_EQ(t->tick_count, r.ticked) << r.name;
        EXPECT_EQ(cursor_timeout, 5 - r.ticked) << r.name;  // the rest of the update stands aside too
        EXPECT_EQ(state_current() == &popup_state, r.popup) << r.name;
    }
    // The trunk opens once.
    state_set(&game_running_mission_state);
    zov_settings.has_focus = 1;
    game_mission_update();
    EXPECT_EQ(state_current(), &game_running_mission_state);
    session.console = 0;
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, F5AtTheConsoleRestartsTheMissionAndEndsTheUpdate) {
    const int8_t focus = zov_settings.has_focus;
    zov_settings.has_focus = 1;
    session.console = 1;
    keyevent[K_F5] = INPUT_EVENT_PRESS;
    game.clock = 5;
    game_mission_update();
    EXPECT_EQ(game.clock, 28800);  // the fresh mission's morning, not a tick later
    keyevent[K_F5] = 0;
    session.console = 0;
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, TheUpdateRunsDownTheCursorAndFastForwards) {
    const int8_t focus = zov_settings.has_focus;
    zov_settings.has_focus = 1;
    THING *t = thing_at(THING_ITEM, 50, 50);
    cursor_timeout = 1;
    session.ticksim = 3;
    game_mission_update();
    EXPECT_EQ(cursor_timeout, 0);
    EXPECT_EQ(t->tick_count, 1 + 3);
    EXPECT_EQ(session.ticksim, 0);
    game_mission_update();  // run out, it stays at 0
    EXPECT_EQ(cursor_timeout, 0);
    session.ticksim = 1;  // a single tick forward too
    game_mission_update();
    EXPECT_EQ(t->tick_count, 4 + 1 + 1 + 1);
    EXPECT_EQ(session.ticksim, 0);
    // The third pointer's motion shows the cursor too.
    mouse_state[2].state = INPUT_EVENT_MOTION;
    game_mission_update();
    mouse_state[2].state = 0;
    EXPECT_EQ(cursor_timeout, 59);
    zov_settings.has_focus = focus;
}

TEST_F(GameTick, EachTickCountsTheThingsOfEveryMapAfresh) {
    thing_at(THING_ITEM, 50, 50);
    thing_at(THING_ITEM, 80, 50);
    game_simulate(3);
    EXPECT_EQ(mapgen_room(0)->thing_count, 2);
    // A room no longer active keeps the last buckets it had.
    map_select(1);
    ASSERT_EQ(map_init(4, 4), 1);
    map_tile(1, 1)->bucket_head = 9;
    map_select(0);
    game.map_count = 2;
    mapgen_room(1)->active = 0;
    game_clear_buckets();
    map_select(1);
    EXPECT_EQ(map_tile(1, 1)->bucket_head, 9);
    map_select(0);
    // With no map in use, not even map 0's are touched.
    game.map_count = 0;
    mapgen_room(0)->active = 1;
    mapgen_room(0)->thing_count = 5;
    map_tile(2, 2)->bucket_head = 9;
    game_update_maps();
    game_clear_buckets();
    EXPECT_EQ(mapgen_room(0)->thing_count, 5);
    EXPECT_EQ(mapgen_room(0)->active, 1);
    EXPECT_EQ(map_tile(2, 2)->bucket_head, 9);
}

TEST_F(GameTick, FastForwardLeavesTheSynthAsTheSettingSays) {
    const int8_t open = zov_settings.audio_open;
    zov_settings.audio_open = 1;
    for (const int on : {1, 0}) {
        settings[2] = on;
        game_simulate(1);
        EXPECT_EQ(zov_settings.synth_on.load(), on) << on;
    }
    zov_settings.audio_open = open;
    zov_settings.synth_on = 0;
}

TEST_F(GameTick, TheTitleWorldWakesItsStoredZombiesFromTheFirstRow) {
    game.mode = GAME_MODE_TITLE;
    tiledef_init();
    map_clear_to(TILE_FLOOR);
    ASSERT_EQ(zombie_picklespawn_at_tilepos(7, 0), 1);
    ASSERT_EQ(zombie_picklespawn_at_tilepos(0, 5), 1);  // and the first column
    title_reset = 1;
    camera.x = 500;  // far from the stored zombie: the alert does not wake it
    camera.y = 300;
    game_title_update();
    EXPECT_EQ(tile_is_pickled(map_tile(7, 0)), 0);
    EXPECT_EQ(tile_is_pickled(map_tile(0, 5)), 0);
    EXPECT_EQ(mapgen_room(0)->view_x, 500.0f);  // where the camera was before it moved on
    EXPECT_EQ(mapgen_room(0)->view_y, 300.0f);
}

TEST_F(GameTick, ResettingATimerTakesOnlyTimersOfTheTable) {
    MISSION_TIMER *t = game_add_mission_timer(5, 1);
    game_update_mission_timers();
    ASSERT_EQ(t->remaining, 4);
    game_reset_mission_timer(t);
    EXPECT_EQ(t->remaining, 5);
    MISSION_TIMER stray{};
    stray.initial = 9;
    game_reset_mission_timer(&stray);
    EXPECT_EQ(stray.remaining, 0);
    // Nor one below the table: the record's first bytes stay as they are.
    game.gameseed = 12345;
    std::memset(&game.water, 0, sizeof game.water);
    game_reset_mission_timer(reinterpret_cast<MISSION_TIMER *>(&game));
    EXPECT_EQ(game.water.r, 0.0f);
    game_reset_mission_timer(nullptr);
    // The update leaves no timer current behind it.
    game_update_mission_timers();
    EXPECT_EQ(cur_timer_, nullptr);
}

TEST_F(GameTick, TheGameOverScreenSaysItOnceAndLeadsBackToTheMenu) {
    main_state_switch(&game_over_state);
    ASSERT_EQ(button_count(), 3);
    const BUTTON *died = button_get(0), *on = button_get(1), *dang = button_get(2);
    EXPECT_STREQ(died->text, "YOU HAVE DIED");
    EXPECT_EQ(died->no_click, 1);
    EXPECT_FLOAT_EQ(died->font_scale_x, 2.0f * global_scale);
    EXPECT_STREQ(on->text, "on the");
    EXPECT_FLOAT_EQ(on->w * 2, died->w);  // half a column wide
    // The heading on the top row, the line half a row below, the button on the last of five.
    EXPECT_NEAR((dang->y - died->y) / (on->y - died->y), 8.0f, 1e-3f);
    EXPECT_STREQ(dang->text, "DANG IT");
    EXPECT_FLOAT_EQ(dang->x, died->x);  // the middle of three columns: centred under the heading
    EXPECT_EQ(dang->id, 0);
    EXPECT_EQ(dang->target, &main_state);
    // Its update reads the first pointer only: moved, it shows the cursor.
    for (const auto &[pointer, shown] : {std::pair{1, 0}, {0, 60}}) {
        cursor_timeout = 0;
        mouse_state[pointer].state = INPUT_EVENT_MOTION;
        game_over_state.update();
        mouse_state[pointer].state = 0;
        EXPECT_EQ(cursor_timeout, shown) << pointer;
    }
}

}  // namespace
