// The human share of a mission tick: 8 humans (4 players walking and
// swinging, 4 followers) among 500 zombies on a 40 by 25 tile region with a
// room behind it, 600 ticks. Reports the mean and the worst tick of the
// human updates; the budget is 0.5 ms mean and 1.5 ms worst.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "bench/scene.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/weapons.h"

namespace {

int32_t player_cmds(int player, int, VEC2 *out) {
    // Each player walks its own slow circle and swings now and then.
    const float a = static_cast<float>(game_ticks * 3 + player * 90);
    if (out) *out = calc_angle_xy(a, 1.0f);
    return CMD_FLAG_MOVE | ((game_ticks + player * 7) % 40 == 0 ? CMD_FLAG_ATTACK : 0);
}

void build() {
    bench_scene::build_city(40, 25, 0xC17u);
    map_select(1);
    map_init(12, 10);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    map_select(0);
    game_reset();
    chara_reset();
    game.map_count = 2;
    weapons_init();
    particles_init();
    human_tick_reset();
    human_anim_reset();
    bench_scene::populate(0x5EEDu);
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || t->typeid_ != THING_HUMAN) continue;
        const int c = chara_new();
        CHARACTER *ch = chara_get(c);
        ch->health = 5;
        ch->scale.head = ch->scale.body = {1, 1};
        ch->ai.follow_leash = 40;
        ch->weapona = 3;
        ch->stackeda = 1;
        t->charid = c;
        ch->cur_thingid = static_cast<int16_t>(t->id);
        t->friction = 0.8f;
        t->mass = 3;
        t->thingseed = static_cast<int16_t>(id * 37);
        if (n < 4) {
            game.players[n] = t;
        } else {
            t->ai.followid = game.players[0]->id;
            t->ai.safety_time = 10;
        }
        ++n;
    }
    game.leader_charid = game.players[0]->charid;
    human_set_cmd_source(player_cmds);
}

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_HumanUpdates600Ticks(benchmark::State &state) {
    build();
    double total_ms = 0, worst_ms = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < 600; ++tick) {
            ++game_ticks;
            zov_ticks.fetch_add(1);
            bench_scene::rebuild_buckets();
            // Thread CPU time: a shared machine's preemption is not the tick's cost.
            const double start = cpu_ms();
            for (int id = 1; id <= THING_ID_MAX; ++id) {
                THING *t = &things[id];
                if (!t->id || t->typeid_ != THING_HUMAN) continue;
                human_action(t, THING_ACTION_TICK, 0);
                ++t->tick_count;
            }
            const double ms = cpu_ms() - start;
            total_ms += ms;
            worst_ms = std::max(worst_ms, ms);
            ++ticks;
            particles_update();
        }
    }
    state.counters["mean_tick_ms"] = total_ms / static_cast<double>(ticks);
    state.counters["worst_tick_ms"] = worst_ms;
    human_set_cmd_source(nullptr);
}

}  // namespace

BENCHMARK(BM_HumanUpdates600Ticks)->Unit(benchmark::kMillisecond)->Iterations(3);
