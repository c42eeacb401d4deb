// Inner-loop speed: recursive fib in script code over a few native words.
#include <benchmark/benchmark.h>

#include "forth/fsystem.h"

namespace {

// Gives a Forth system a small set of native words and times two script words on it, a doubly
// recursive fib and a counting loop. Each benchmark registers the table and compiles its
// definition once, then every timed pass loads the word by its handle, runs it and pops the one
// result.
void b_dup(fs_system *s) { fs_pick(s, -1); }
void b_swap(fs_system *s) { fs_swap(s, -1, -2); }
void b_add(fs_system *s) {
    double b = fs_pop_float(s);
    fs_value *a = fs_get_value(s, -1);
    value_set_float(a, value_get_float(a) + b);
}
void b_sub(fs_system *s) {
    // The right operand is on top, so it comes off first; the left one is then overwritten in
    // place, and 5 3 - leaves 2.
    double b = fs_pop_float(s);
    fs_value *a = fs_get_value(s, -1);
    value_set_float(a, value_get_float(a) - b);
}
void b_lt(fs_system *s) {
    double b = fs_pop_float(s);
    fs_value *a = fs_get_value(s, -1);
    // True is -1, the usual Forth flag with all bits set.
    value_set_int(a, value_get_float(a) < b ? -1 : 0);
}
void b_colon(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    std::string name = fs_pop_str(s);
    fs_compile_begin(s, name.c_str());
}

const fs_func_row rows[] = {
    {"dup", b_dup, 0}, {"swap", b_swap, 0}, {"+", b_add, 0}, {"-", b_sub, 0}, {"<", b_lt, 0},
    {":", b_colon, 0}, {";", fs_compile_end, FS_FLAG_IMMEDIATE | FS_FLAG_COMPILE_ONLY},
    {"if", fs_if, FS_FLAG_IMMEDIATE}, {"else", fs_else, FS_FLAG_IMMEDIATE},
    {"then", fs_word_then, FS_FLAG_IMMEDIATE}, {"recurse", fs_recurse, FS_FLAG_IMMEDIATE},
    {"for", fs_for, FS_FLAG_IMMEDIATE}, {"next", fs_next, FS_FLAG_IMMEDIATE},
};

void BM_Fib(benchmark::State &state) {
    fs_system sys{};
    fs_sys_init_ex(&sys, 128, 128, 4096);
    fs_register_funcs(&sys, rows);
    // Below 2, n is its own result. Otherwise dup keeps n under the first call's result and swap
    // brings it back up: for 5, fib(4) = 3 plus fib(3) = 2 gives 5.
    fs_evaluate(&sys, ": fib dup 2 < if else dup 1 - recurse swap 2 - recurse + then ;");
    fs_word *fib = fs_find_word_handle(&sys, "fib");
    for (auto _ : state) {
        fs_push_int(&sys, static_cast<int32_t>(state.range(0)));
        fs_load_word(&sys, fib);
        int r = fs_run(&sys);
        double x = fs_pop_float(&sys);
        if (r != 0) state.SkipWithError("run failed");
        benchmark::DoNotOptimize(x);
    }
    fs_sys_exit(&sys);
}
BENCHMARK(BM_Fib)->Arg(25)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_ForLoop(benchmark::State &state) {
    fs_system sys{};
    fs_sys_init_ex(&sys, 128, 128, 4096);
    fs_register_funcs(&sys, rows);
    // The 0 is the running total lying under the loop count; it is what remains for the pop after
    // the run.
    fs_evaluate(&sys, ": spin 0 1000000 for 1 + next ;");
    fs_word *spin = fs_find_word_handle(&sys, "spin");
    for (auto _ : state) {
        fs_load_word(&sys, spin);
        fs_run(&sys);
        benchmark::DoNotOptimize(fs_pop_float(&sys));
    }
    fs_sys_exit(&sys);
}
BENCHMARK(BM_ForLoop)->Unit(benchmark::kMillisecond);

}  // namespace
