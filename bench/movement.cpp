// The movement share of a mission tick on the shared scene: buckets rebuilt,
// every thing moved, and every moving thing's contacts handled through the
// near walk. The mission-tick benchmark holds the target; this reports the part.
#include <benchmark/benchmark.h>

#include "bench/scene.h"

namespace {

void BM_MoveAndCollide599(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    bench_scene::populate(0x5EEDu);
    for (auto _ : state) {
        bench_scene::rebuild_buckets();
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            THING *t = &things[id];
            if (!t->id) continue;
            thing_update_map_position(t);
            if (t->typeid_ != THING_HUMAN) foreach_active_thing_near_self(t, thing_handle_overlap, t);
            // Keep the crowd moving without letting it scatter.
            t->vel.x = t->vel.x * 0.9f + frnd(-0.1f, 0.1f);
            t->vel.y = t->vel.y * 0.9f + frnd(-0.1f, 0.1f);
        }
    }
    state.counters["things"] = THING_ID_MAX;
}

void BM_NearWalks599(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    bench_scene::populate(0x5EEDu);
    bench_scene::rebuild_buckets();
    int64_t visits = 0;
    auto count = [](THING *, void *data) -> int32_t {
        ++*static_cast<int64_t *>(data);
        return 0;
    };
    for (auto _ : state)
        for (int id = 1; id <= THING_ID_MAX; ++id) foreach_active_thing_near_self(&things[id], count, &visits);
    state.counters["visits_per_walk"] = benchmark::Counter(static_cast<double>(visits) / THING_ID_MAX, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_MoveAndCollide599)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearWalks599)->Unit(benchmark::kMicrosecond);
