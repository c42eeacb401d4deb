// Packing a full page of mixed-size sprites.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/core/texture-atlas.h"

namespace {
// Every iteration packs the same seeded list of rectangles into a new atlas, so the timing covers
// creating, filling and deleting it.
struct Size {
    int w, h;
};

std::vector<Size> sizes(int n) {
    std::vector<Size> out;
    uint32_t s = 12345;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        // The upper bits of the generator vary better than its low ones; the remainder is 0 to 44,
        // making sides 4 to 48.
        return static_cast<int>((s >> 16) % 45);
    };
    for (int i = 0; i < n; ++i) out.push_back({4 + next(), 4 + next()});
    return out;
}
}  // namespace

static void BM_Pack5000Into2048(benchmark::State &state) {
    const std::vector<Size> rects = sizes(5000);
    int placed = 0;
    for (auto _ : state) {
        TEXTURE_ATLAS *a = texture_atlas_new(2048, 2048, 1);
        placed = 0;
        // A negative x means the rectangle found no room.
        for (const Size &r : rects) placed += texture_atlas_get_region(a, r.w, r.h).x >= 0;
        benchmark::DoNotOptimize(placed);
        texture_atlas_delete(a);
    }
    state.counters["placed"] = placed;
}
BENCHMARK(BM_Pack5000Into2048)->Unit(benchmark::kMillisecond);
