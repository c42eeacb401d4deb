// The standard words: booting a system with the whole set, and the cost of
// core words called from a compiled loop.
#include <benchmark/benchmark.h>

#include "forth/fsystem.h"
#include "src/forth_global.h"

namespace {

const ForthHost quiet_host = {nullptr, [](void *, const char *, size_t) {}};

struct System {
    fs_system sys{};
    System() {
        fs_sys_init_ex(&sys, 128, 128, 4096);
        fs_set_host(&sys, &quiet_host);
        forth_init(&sys);
    }
    ~System() { fs_sys_exit(&sys); }
    int run(const char *text) {
        fs_load_input(&sys, text);
        return fs_run(&sys);
    }
};

void BM_ForthInit(benchmark::State &state) {
    for (auto _ : state) {
        System s;
        benchmark::DoNotOptimize(s.sys.dict);
    }
}
BENCHMARK(BM_ForthInit);

// One loop pass runs the named words once each; items are word calls.
void run_loop(benchmark::State &state, const char *definition, int words_per_pass) {
    System s;
    s.run(definition);
    const int passes = 10000;
    for (auto _ : state) {
        if (s.run("10000 t") != 0) state.SkipWithError("run failed");
    }
    state.SetItemsProcessed(state.iterations() * passes * words_per_pass);
}

void BM_ArithmeticWords(benchmark::State &state) { run_loop(state, ": t for i 2 * 1 + 3 - drop next ;", 8); }
BENCHMARK(BM_ArithmeticWords);

void BM_StackWords(benchmark::State &state) { run_loop(state, ": t 1 2 rot for over swap rot -rot nip dup drop next 2drop ;", 7); }
BENCHMARK(BM_StackWords);

void BM_VariableFetchStore(benchmark::State &state) {
    run_loop(state, "variable v : t for v @ 1+ v ! next ;", 5);
}
BENCHMARK(BM_VariableFetchStore);

}  // namespace
