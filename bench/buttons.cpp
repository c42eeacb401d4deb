// Hit test of one pointer event over a full list of 300 buttons.
#include <benchmark/benchmark.h>

#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/extras/buttons.h"

static int32_t quiet(BUTTON *, int32_t) { return 0; }

static void BM_ButtonsHitTest300(benchmark::State &state) {
    wrapper_set_display_size(480, 320);
    turtle_reset();
    turtle_set_scale(2, 2);
    buttons_init();
    button_set_box(0, 0, 1, 1);
    button_set_layout(20, 15);
    for (int i = 0; i < BUTTON_MAX; ++i) button_ex(static_cast<float>(i % 20), static_cast<float>(i / 20), i, "X", quiet);
    int n = 0;
    for (auto _ : state) {
        // Motion events walk the whole list: no button stops them.
        benchmark::DoNotOptimize(button_do_click_ex((n * 37) % 480, (n * 53) % 320, 0, 0, BUTTON_EVENT_MOTION));
        if (++n % 64 == 0) buttons_update();
    }
}
BENCHMARK(BM_ButtonsHitTest300)->Unit(benchmark::kMicrosecond);
