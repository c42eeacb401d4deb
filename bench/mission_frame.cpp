// One frame of the sample mission: the sample scripts booted, the sample party
// on the generated street region, filled to 500 zombies, 8 humans and 91 items
// (weapons and loot) with the real actors. Two figures: the tick (the running
// mission state's update: input, simulation, sounds, camera) and the draw
// queueing of the mission view (every map layer, particles, the sorted things
// with their shadows) without the batches' GL flush. The world is rebuilt
// every 600 ticks, outside the timing, so the crowd never thins out for long.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/scene.h"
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

constexpr int REBUILD_TICKS = 600;
bool have_gl = false;

int count_type(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}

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

// The sample mission, seeded, then filled up to the shared scene's counts;
// false when there is no such scene (no sample scripts where it runs).
bool build() {
    main_reset();
    state_init();
    input_init();
    game_reset();
    game_fx_reset();
    game_tick_reset();
    lighting_reset();
    sounds_reset();
    chara_reset();
    zov_settings.has_focus = 1;
    mrand_seed = 0x46F0u;
    game_init();
    script_do("sample-party");
    game_segue_to_mission();
    state_update();  // the start state starts the mission and moves on
    THING *leader = player_get();
    if (!leader || state_current() != &game_running_mission_state) return false;
    game_switch_to_map(leader->mapid);
    uint32_t s = 0x5EEDu;
    float x, y;
    // Strangers with characters of their own, near the party.
    while (count_type(THING_HUMAN) < bench_scene::HUMANS) {
        const int charid = chara_gen();
        THING *h = charid ? human_new() : nullptr;
        if (!h) break;
        human_set_characterid(h, charid);
        bench_scene::free_point(&s, &x, &y);
        h->pos = {x, y, 0.0f};
        h->oldpos = h->pos;
    }
    while (count_type(THING_ITEM) < bench_scene::ITEMS) {
        THING *t = rnd_ex(&s, 0, 2) ? item_new(ITEM_PICKUP) : weapon_new(rnd_ex(&s, 1, 12));
        if (!t) break;
        bench_scene::free_point(&s, &x, &y);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        if (t->subtypeid == ITEM_PICKUP) t->loot = static_cast<uint8_t>(rnd_ex(&s, 1, 7));
    }
    while (count_type(THING_ZOMBIE) < bench_scene::ZOMBIES) {
        bench_scene::free_point(&s, &x, &y);
        THING *z = zombie_new(x, y);
        if (!z) break;
        zombie_set_state(z, rnd_ex(&s, 1, 3));
    }
    // The table fills before the last zombie: one slot is the car.
    return count_type(THING_ZOMBIE) >= bench_scene::ZOMBIES - 1 && count_type(THING_HUMAN) >= bench_scene::HUMANS;
}

// Built, or the benchmark fails: an empty scene would time nothing.
bool built(benchmark::State &state) {
    if (build()) return true;
    state.SkipWithError("no sample mission here: run in the data tree");
    return false;
}

// The running state's update with the leader's keys held, as one tick of the loop.
void tick(int n) {
    INPUT_EVENT e{};
    e.code = (n / 60) % 2 ? K_LEFT : K_RIGHT;
    e.kind = n % 60 == 0 ? INPUT_EVENT_PRESS : 0;
    if (e.kind) {
        INPUT_EVENT up = e;
        up.code = e.code == K_LEFT ? K_RIGHT : K_LEFT;
        up.kind = INPUT_EVENT_RELEASE;
        input_add_event(&up);
        input_add_event(&e);
    }
    zov_ticks.fetch_add(1);
    input_update_events();
    state_update();
    input_clear_events();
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
