// One tick of a full ring: 1,024 live particles moved and depth-sorted.
#include <benchmark/benchmark.h>

#include "framework/core/rnd.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"

static void BM_ParticlesUpdateFullRing(benchmark::State &state) {
    particles_set_max(PARTICLE_MAX);
    particles_init();
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 1 << 30;  // never runs out while measured
        p->order = rnd(0, 400);
        p->vel_x = frnd(-1, 1);
        p->vel_y = frnd(-1, 1);
        p->update = i & 1 ? PARTICLE_FN_UPDATE_ACCEL3 : PARTICLE_FN_DEFAULT_UPDATE;
    }
    for (auto _ : state) {
        ++zov_ticks;
        // Depth keys move as the particles do, so every tick sorts a changed order.
        for (int i = 0; i < PARTICLE_MAX; i += 8) particle_get(i)->order = rnd(0, 400);
        particles_update();
        benchmark::DoNotOptimize(particles_order_at(0));
    }
    state.counters["live"] = particles_active();
}
BENCHMARK(BM_ParticlesUpdateFullRing)->Unit(benchmark::kMicrosecond);
