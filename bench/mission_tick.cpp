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

void mission_scene() {
    game_reset();
    game_fx_reset();
    game_tick_reset();
    lighting_reset();
    particles_init();
    bench_scene::mission_world();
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
