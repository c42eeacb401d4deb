// The scan of a human's surroundings on the shared scene: the 8 humans in
// the middle of the horde of 500 zombies, each scan visiting every thing
// within 2 buckets. One iteration is one human's scan, the humans taken in turn.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "src/character.h"
#include "src/humans.h"
#include "src/weapons.h"

namespace {

void BM_HumanScan(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    bench_scene::populate(0x5EEDu);
    bench_scene::rebuild_buckets();
    chara_reset();
    WEAPON_INFO *punch = weapon_info(0);
    punch->targeting = 1;
    punch->range_cone = 90.0f;
    punch->range_aim_scale = 0.1f;
    punch->point_blank_dist = 10;
    THING *humans[bench_scene::HUMANS];
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX && n < bench_scene::HUMANS; ++id) {
        THING *t = &things[id];
        if (!t->id || t->typeid_ != THING_HUMAN) continue;
        CHARACTER *c = chara_get(n + 1);
        c->id = n + 1;
        c->health = 3;
        c->party = 1;
        c->ai.threat_radius = 64.0f;
        t->charid = n + 1;
        t->move_angle = 45.0f * static_cast<float>(n);
        humans[n++] = t;
    }
    // How many things one walk hands to the callback, for the record.
    int64_t seen = 0;
    for (int k = 0; k < n; ++k)
        seen += foreach_active_thing_around_self(humans[k], 2.0f, [](THING *, void *) -> int32_t { return 0; }, nullptr);
    int64_t visits = 0, i = 0;
    for (auto _ : state) {
        THING *h = humans[i++ % n];
        benchmark::DoNotOptimize(human_find_targets(h));
        visits += h->threat_count;
    }
    state.counters["things_per_scan"] = static_cast<double>(seen) / n;
    state.counters["zombies_in_threat"] = benchmark::Counter(static_cast<double>(visits), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_HumanScan)->Unit(benchmark::kMicrosecond);
