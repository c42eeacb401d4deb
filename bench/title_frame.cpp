// One frame of the title screen at 640 by 400 as the running game makes it: one logic
// tick, the render, the flip and glFinish. Timed over the whole process, since Mesa's
// software GL draws on threads of its own (LP_NUM_THREADS=1 gives the one-core figure).
// It runs in the data tree: anywhere else there are no sheets and no title world, and
// it refuses to time an empty screen.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include "framework/core/atlas.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/graphics.h"
#include "src/main_title.h"

namespace {

constexpr int W = 640, H = 400;
int plotted = 0;

void count_plot(const SPRITE *, int, int, void *) { ++plotted; }

void tick() {
    zov_ticks.fetch_add(1, std::memory_order_release);
    wrapper_handle_events();
    input_update_events();
    state_update();
    input_clear_events();
}

void frame() {
    zov_hooks.draw_reset_last_texture_bind();
    state_render();
    zov_hooks.draw_flip();
    glFinish();
}

// The program's start-up, once a process; false without a window or without the sheets.
bool start() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    zov_init();
    zov_set_app_name("KV2T");
    if (zov_graphics(W, H, 0, 0) != 1) return false;
    app_state_init();
    if (zov_w() != W || zov_h() != H) {
        // A settings file asked for another size: the figure is for this one.
        if (wrapper_set_graphics(W, H, 0, 0) != 1) return false;
        adjust_layout();
    }
    // The title world settles in: the fade from black ends and the crowd walks in.
    for (int i = 0; i < 120; ++i) tick(), frame();
    ready = title != nullptr && state_current() == &main_state_reenter;
    return ready == 1;
}

}  // namespace

static void BM_TitleFrame(benchmark::State &state) {
    if (!start()) {
        state.SkipWithError("no title screen: run in the data tree with a display");
        return;
    }
    for (auto _ : state) {
        tick();
        frame();
    }
    plotted = 0;
    sprite_set_plot_recorder(count_plot, nullptr);
    tick();
    frame();
    sprite_set_plot_recorder(nullptr, nullptr);
    state.counters["sprites"] = plotted;
    state.counters["fps_at_this_cost"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TitleFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
