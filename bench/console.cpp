// Appending a megabyte of script output to the console in 8 KB writes.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/atlas.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "src/console.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"

namespace {

constexpr int WRITE_SIZE = 8 * 1024 - 1;
constexpr int WRITES = 128;  // 1 MB

// Lines of words as a busy script prints them, some longer than a row.
std::string chunk() {
    std::string text;
    int word = 0;
    while (text.size() < WRITE_SIZE) {
        text += "word" + std::to_string(word % 1000);
        text += ++word % 17 == 0 ? '\n' : ' ';
    }
    text.resize(WRITE_SIZE);
    return text;
}

bool open_console() {
    zov_init();
    zov_set_app_name("KV2T");
    if (zov_graphics(480, 320, 0, 0) != 1) return false;
    layout_compute(zov_w(), zov_h());
    atlas_exit();
    sprites_reset();
    load_gfx();  // the font's widths decide the wrapping
    main_reset();
    console_reset();
    console_quiet(1);
    main_state_push(&console_state);
    return console_window_lines() > 0;
}

}  // namespace

static void BM_ConsoleAppendOneMegabyte(benchmark::State &state) {
    if (!open_console()) {
        state.SkipWithError("no window");
        return;
    }
    const std::string text = chunk();
    for (auto _ : state) {
        for (int i = 0; i < WRITES; ++i) console_write("%s", text.c_str());
        benchmark::DoNotOptimize(console_rows());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(WRITES) * WRITE_SIZE);
    zov_exit();
}
BENCHMARK(BM_ConsoleAppendOneMegabyte)->Unit(benchmark::kMillisecond);
