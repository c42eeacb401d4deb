// One frame of the sample mission: the sample scripts booted, the sample party
// on the generated street region, filled to 500 zombies, 8 humans and 91 items
// (weapons and loot) with the real actors. Two figures: the tick (the running
// mission state's update: input, simulation, sounds, camera) and the draw
// queueing of the mission view (every map layer, particles, the sorted things
// with their shadows) without the batches' GL flush. The world is rebuilt
// every 600 ticks, outside the timing, so the crowd never thins out for long.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/mission_scene.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/items.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/weapons.h"
#include "src/zombies.h"

namespace {

using mission_scene::build;
using mission_scene::count_type;
using mission_scene::tick;

constexpr int REBUILD_TICKS = 600;
bool have_gl = false;

void once() {
    static bool done = false;
    if (done) return;
    done = true;
    init_sine_table();
    wrapper_init();
    have_gl = wrapper_set_graphics(480, 320, 0, 0) == 1;
    if (have_gl) {
        draw_reset();
        load_gfx();
    } else {
        wrapper_set_display_size(480, 320);
    }
    layout_reset();
    layout_compute(zov_w(), zov_h());
    weapons_init();
    mapgen_init();
    main_controls_setup_default_mappings();
    script_init();
}

// Built, or the benchmark fails: an empty scene would time nothing.
bool built(benchmark::State &state) {
    if (build()) return true;
    state.SkipWithError("no sample mission here: run in the data tree");
    return false;
}

// The mission view's queueing: base_render without its batch draws.
void queue_view() {
    map_select(game.curmapview);
    turtle_reset();
    turtle_set_scale(global_scale, global_scale);
    turtle_set_pos_unscaled(zov_w() / 2.0, zov_h() / 2.0);
    const float cx = camera.x, cy = camera.y;
    map_draw(cx, cy, 0);
    particles_draw_ex(0, cx, cy, 3);
    particles_draw_ex(0, cx, cy, 2);
    for (int layer : {1, -1, 2, -2, -3, 3}) map_draw(cx, cy, layer);
    particles_draw_ex(0, cx, cy, 1);
    game_draw_things();
    map_draw(cx, cy, 4);
    particles_draw_ex(0, cx, cy, 0);
    particles_draw_ex(0, cx, cy, -1);
    particles_draw_ex(0, scaled_w / 2.0f, scaled_h / 2.0f, -2);
}

int32_t queued() {
    const ATLAS *page = atlas_get(0);
    return page ? page->batches[0].count + page->batches[1].count : 0;
}

void counters(benchmark::State &state) {
    state.counters["running"] = state_current() == &game_running_mission_state;
    state.counters["zombies"] = count_type(THING_ZOMBIE);
    state.counters["humans"] = count_type(THING_HUMAN);
    state.counters["items"] = count_type(THING_ITEM);
    state.counters["particles"] = particles_active();
}

void BM_MissionFrameTick(benchmark::State &state) {
    once();
    if (!built(state)) return;
    int n = 0;
    for (auto _ : state) {
        if (++n % REBUILD_TICKS == 0) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        tick(n);
    }
    counters(state);
}

void BM_MissionFrameQueue(benchmark::State &state) {
    once();
    if (!have_gl) {
        state.SkipWithError("no GL window: no sheets to queue from");
        return;
    }
    if (!built(state)) return;
    int n = 0, quads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (++n % REBUILD_TICKS == 0) build();
        tick(n);
        state.ResumeTiming();
        queue_view();
        quads = queued();
        sprite_batches_reset(atlas_get(0));
    }
    state.counters["quads"] = quads;
    state.counters["drawn"] = scount;
    counters(state);
}

// Both together: what the frame costs the CPU before the flush.
void BM_MissionFrameWhole(benchmark::State &state) {
    once();
    if (!have_gl) {
        state.SkipWithError("no GL window: no sheets to queue from");
        return;
    }
    if (!built(state)) return;
    int n = 0;
    for (auto _ : state) {
        if (++n % REBUILD_TICKS == 0) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        tick(n);
        queue_view();
        sprite_batches_reset(atlas_get(0));
    }
    counters(state);
}

}  // namespace

BENCHMARK(BM_MissionFrameTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrameQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissionFrameWhole)->Unit(benchmark::kMicrosecond);
