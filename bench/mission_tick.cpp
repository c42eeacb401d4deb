// One mission tick on the shared scene: 500 zombies, 8 humans and 91 items on
// the 40 by 23 region of a mission start. The type callbacks stand in for the
// actors: each moves its thing and handles its contacts through the near walk.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/lighting.h"

namespace {

int32_t move_and_touch(THING *t, int32_t code, int32_t) {
    if (code != THING_ACTION_TICK) return 0;
    thing_update_map_position(t);
    foreach_active_thing_near_self(t, thing_handle_overlap, t);
    // Keep the crowd moving without letting it scatter.
    t->vel.x = t->vel.x * 0.9f + frnd(-0.1f, 0.1f);
    t->vel.y = t->vel.y * 0.9f + frnd(-0.1f, 0.1f);
    return 0;
}

void mission_scene() {
    game_reset();
    game_fx_reset();
    game_tick_reset();
    lighting_reset();
    particles_init();
    bench_scene::build_city(40, 23, 0xC17u);
    bench_scene::populate(0x5EEDu);
    for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_and_touch);
    game.mode = GAME_MODE_MISSION;
    game.map_count = 1;
    game.curmapview = 0;
    game.clock = 28800;
    game.mission.zombie_basespawn = 3;
    game.mission.zombie_nightspawn = 20;
    for (int32_t &w : game.mission.edge_spawn) w = 1;
    tint_default();
    timelight_default();
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].typeid_ == THING_HUMAN) {
            game.players[0] = &things[id];
            break;
        }
}

// The things' pass alone: buckets, occupancy, counters and the type ticks.
void BM_ThingPass599(benchmark::State &state) {
    mission_scene();
    for (auto _ : state) {
        game_clear_buckets();
        game_update_state();
        game_update_maps();
        game_update_things();
    }
    state.counters["things"] = active_count;
}

// The whole simulation of a mission frame: lighting, buckets, clock, the
// thing pass, tile animation, exit lights, timers and particles.
void BM_MissionTick599(benchmark::State &state) {
    mission_scene();
    for (auto _ : state) game_update_simulation();
    state.counters["things"] = active_count;
    state.counters["particles"] = particles_active();
}

// The same pass with idle actors: what the tick itself costs.
void BM_ThingPassIdleActors599(benchmark::State &state) {
    mission_scene();
    for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, nullptr);
    for (auto _ : state) {
        game_clear_buckets();
        game_update_state();
        game_update_maps();
        game_update_things();
    }
    state.counters["things"] = active_count;
}

}  // namespace

BENCHMARK(BM_ThingPassIdleActors599)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThingPass599)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionTick599)->Unit(benchmark::kMicrosecond);
