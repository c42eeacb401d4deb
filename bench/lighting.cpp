// The light of a 256 by 256 region recomputed as a mission tick does it:
// the camera light and tint, the dynamic light cleared, then 64 point lights
// of radius 48 (fires, exit lights) added.
#include <benchmark/benchmark.h>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "src/game.h"
#include "src/lighting.h"
#include "src/map.h"

static void BM_LightingRegion256(benchmark::State &state) {
    init_sine_table();
    game_reset();
    lighting_reset();
    map_select(0);
    map_init(256, 256);
    map_set_tile_base(nullptr, 16, 16);
    game.clock = 30000;
    float lights[64][2];
    uint32_t seed = 7;
    for (auto &l : lights) {
        l[0] = frnd_ex(&seed, 0, 256 * 16);
        l[1] = frnd_ex(&seed, 0, 256 * 16);
    }
    for (auto _ : state) {
        game_update_lighting();
        map_reset_dynamic_light();
        for (const auto &l : lights) map_add_dynamic_light(l[0], l[1], 1.0f, 0.5f, 0.25f, 48);
        benchmark::DoNotOptimize(map_tile(128, 128)->dynamic_light[0].r);
    }
}
BENCHMARK(BM_LightingRegion256)->Unit(benchmark::kMicrosecond);

static void BM_LightingPointLightsOnly(benchmark::State &state) {
    game_reset();
    map_select(0);
    map_init(256, 256);
    map_set_tile_base(nullptr, 16, 16);
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) map_add_dynamic_light(100.0f + i * 60, 2000, 1.0f, 0.5f, 0.25f, 48);
        benchmark::DoNotOptimize(map_tile(128, 128)->dynamic_light[0].r);
    }
}
BENCHMARK(BM_LightingPointLightsOnly)->Unit(benchmark::kMicrosecond);
