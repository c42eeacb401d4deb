// Filling a goal map over a 256 by 256 tile map with the goal in the centre:
// every cell costing 1, and with a cost callback over the seeded city.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "src/path.h"

namespace {

// Walls cannot be entered; streets cost a little more than floors and lots.
float city_cost(float x, float y) {
    if (is_pos_solid(x, y)) return 0.0f;
    const TILE *t = map_coord_tile(x, y);
    return t && t->id == TILE_STREET ? 1.5f : 1.0f;
}

void fill(benchmark::State &state, PATH_COST_FN cost) {
    bench_scene::build_city(256, 256, 0xC17u);
    path_set_check_func(cost);
    int sweeps = 0;
    for (auto _ : state) {
        path_reset_goal_map(1);
        path_set_goal_pos(128, 128, 0);
        sweeps = path_calc_goal_map();
        benchmark::DoNotOptimize(map_tile(200, 200)->goal.dist);
    }
    state.counters["sweeps"] = sweeps;
    state.counters["dist_200_200"] = map_tile(200, 200)->goal.dist;
    path_reset();
}

void BM_GoalMap256DefaultCost(benchmark::State &state) { fill(state, nullptr); }

// The reset alone, which every fill above includes: one write to each tile.
void BM_GoalMap256ResetOnly(benchmark::State &state) {
    bench_scene::build_city(256, 256, 0xC17u);
    for (auto _ : state) {
        path_reset_goal_map(1);
        benchmark::DoNotOptimize(map_tile(200, 200)->goal.dist);
    }
}
void BM_GoalMap256CityCost(benchmark::State &state) { fill(state, city_cost); }

void BM_GoalMapQuads128(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    int sweeps = 0;
    for (auto _ : state) {
        path_reset_goal_map(1);
        path_set_weight_quad(128, 128, 0);
        sweeps = path_calc_goal_map_quad();
        benchmark::DoNotOptimize(path_get_weight_quad(10, 10));
    }
    state.counters["sweeps"] = sweeps;
}

}  // namespace

BENCHMARK(BM_GoalMap256DefaultCost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoalMap256ResetOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoalMap256CityCost)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoalMapQuads128)->Unit(benchmark::kMicrosecond);
