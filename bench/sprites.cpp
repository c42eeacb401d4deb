// Queuing and drawing a frame's worth of sprite quads.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"

namespace {
constexpr int QUADS = 10000;

SPRITE *make_sprite() {
    sprites_reset();
    ATLAS *page = atlas_get(0);
    atlas_create_texture(page, 64, 64);
    std::vector<uint32_t> img(16 * 16, 0xff3080c0u);
    return atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.data()), 16, 16, 16, ATLAS_BORDER_CLEAR);
}

// Placed over the window at a turning angle, as a busy mission view would.
void queue_all(SPRITE *s) {
    for (int i = 0; i < QUADS; ++i) {
        turtle_set_pos_unscaled(i % 480, (i / 480) * 15 % 320);
        turtle_set_angle(i * 7);
        sprite_batch_plot(s, i & 1, 0);
    }
}
}  // namespace

static void BM_QueueTenThousandQuads(benchmark::State &state) {
    init_sine_table();
    atlas_init();
    SPRITE *s = make_sprite();
    turtle_reset();
    turtle_set_scale(2, 2);
    for (auto _ : state) {
        queue_all(s);
        benchmark::DoNotOptimize(atlas_get(0)->batches[0].quads);
        sprite_batches_reset(atlas_get(0));
    }
    atlas_exit();
    sprites_reset();
}
BENCHMARK(BM_QueueTenThousandQuads)->Unit(benchmark::kMicrosecond);

// Queue, draw and finish one frame under whatever GL the display offers (Mesa's software GL under Xvfb).
static void BM_DrawTenThousandQuadsFrame(benchmark::State &state) {
    zov_init();
    if (zov_graphics(480, 320, 0, 0) != 1) {
        state.SkipWithError("no GL window");
        return;
    }
    SPRITE *s = make_sprite();
    atlas_upload(atlas_get(0), 0, ATLAS_FORMAT_RGBA8);
    turtle_reset();
    turtle_set_scale(2, 2);
    state.SetLabel(reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    for (auto _ : state) {
        draw_reset_last_texture_bind();
        draw_clear(0, 0, 0);
        queue_all(s);
        sprite_batch_draw(atlas_get(0));
        glFinish();
    }
    zov_exit();
    sprites_reset();
}
BENCHMARK(BM_DrawTenThousandQuadsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
