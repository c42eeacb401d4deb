// The script host: a handle run of a small word (thing, tile and timer events
// all go this way, many times a tick), and the whole boot with the sample
// boot script. Run from the data folder.
#include <benchmark/benchmark.h>

#include "src/main.h"
#include "src/console.h"
#include "src/scripting.h"

namespace {

void BM_DoHandle(benchmark::State &state) {
    main_reset();
    script_reset();
    script_init();
    script_do(": small 1 drop ;");
    fs_handle h = script_find_word_handle("small");
    for (auto _ : state) benchmark::DoNotOptimize(script_do_handle(h));
    if (script_get_err_state() != 0) state.SkipWithError("the word failed");
    script_reset();
}
BENCHMARK(BM_DoHandle)->Iterations(1000000);

void BM_Boot(benchmark::State &state) {
    main_reset();
    for (auto _ : state) {
        benchmark::DoNotOptimize(script_init());
        state.PauseTiming();
        script_reset();  // a reboot would keep every old system
        console_reset();  // the console keeps everything the boots wrote
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Boot)->Unit(benchmark::kMillisecond);

}  // namespace
