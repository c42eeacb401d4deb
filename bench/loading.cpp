// Start-up's sheet loading: every sample sheet decoded, placed into the page
// and uploaded, as load_gfx does it once a run. Run in the data tree.
#include <benchmark/benchmark.h>

#include "framework/core/atlas.h"
#include "framework/core/sprite.h"
#include "framework/core/zov.h"
#include "src/graphics.h"

static void BM_LoadSampleSheets(benchmark::State &state) {
    zov_init();
    if (zov_graphics(480, 320, 0, 0) != 1) {
        state.SkipWithError("no GL window");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        atlas_exit();
        atlas_init();
        sprites_reset();
        state.ResumeTiming();
        // Anywhere but the data tree every sheet fails, and only the failures would be timed.
        if (load_gfx() != 0) {
            state.SkipWithError("the sample sheets did not all load: run in the data tree");
            break;
        }
    }
    zov_exit();
    sprites_reset();
}
BENCHMARK(BM_LoadSampleSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
