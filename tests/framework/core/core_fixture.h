// Shared set-up for the engine-core suites: a settable millisecond clock and an
// engine initialised afresh for each test.
#pragma once
#include <gtest/gtest.h>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"

namespace core_test {
inline uint64_t fake_ms = 0;
inline int fake_reads = 0;
inline uint64_t fake_step = 0;  // added after every read
inline uint64_t fake_clock() {
    fake_reads++;
    uint64_t v = fake_ms;
    fake_ms += fake_step;
    return v;
}
// The first millisecond at which the present tick count at `rate` is `tick`.
inline uint64_t ms_of_tick(int64_t tick, int rate = 60) { return static_cast<uint64_t>((tick * 1000 + rate - 1) / rate); }

struct EngineTest : testing::Test {
    void SetUp() override {
        fake_ms = ms_of_tick(1000);
        fake_step = 0;
        fake_reads = 0;
        wrapper_set_ms_clock(fake_clock);
        zov_hooks_reset();
        zov_exit();  // a fresh engine: switches and loop state as at start-up
        zov_init();
        zov_set_logic_rate(60);
        input_reset();  // the per-tick press count too, which input_init keeps
        input_clear_buffer();
        error_init_log();
        // Events an earlier test pushed and never pumped are not this test's.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        state_init();
        zov_hooks_reset();
        wrapper_set_ms_clock(nullptr);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
};
}  // namespace core_test
