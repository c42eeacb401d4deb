// One tick of a full ring: 1,024 live particles moved, depth-sorted and drawn into the
// sprite batches (half alpha, half additive), as a busy mission view has them.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"

static void BM_ParticlesUpdateFullRing(benchmark::State &state) {
    init_sine_table();
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    atlas_create_texture(page, 64, 64);
    std::vector<uint32_t> img(8 * 8, 0xff3080c0u);
    SPRITE *sprite = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.data()), 8, 8, 8, ATLAS_BORDER_CLEAR);
    turtle_reset();
    particles_set_max(PARTICLE_MAX);
    particles_init();
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 1 << 30;  // never runs out while measured
        p->order = rnd(0, 400);
        p->pos_x = frnd(0, 480);
        p->pos_y = frnd(0, 320);
        p->vel_x = frnd(-1, 1);
        p->vel_y = frnd(-1, 1);
        p->rotate = frnd(-5, 5);
        p->fade_out = 20;
        p->spriteid = sprite_get_id(sprite);
        p->update = i & 1 ? PARTICLE_FN_UPDATE_ACCEL3 : PARTICLE_FN_DEFAULT_UPDATE;
        p->draw = i & 2 ? PARTICLE_FN_ADDITIVE_DRAW : PARTICLE_FN_ALPHA_DRAW;
    }
    for (auto _ : state) {
        ++zov_ticks;
        // Depth keys move as the particles do, so every tick sorts a changed order.
        for (int i = 0; i < PARTICLE_MAX; i += 8) particle_get(i)->order = rnd(0, 400);
        particles_update();
        particles_draw(0, 0, 0);
        benchmark::DoNotOptimize(page->batches[0].count + page->batches[1].count);
        sprite_batches_reset(page);
    }
    state.counters["live"] = particles_active();
    atlas_exit();
    sprites_reset();
}
BENCHMARK(BM_ParticlesUpdateFullRing)->Unit(benchmark::kMicrosecond);
