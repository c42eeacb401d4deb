// Zombies: 450 of them ticking on the shared 128 by 128 city with eight
// humans for 600 ticks (mean and p99 of a tick), and storing a zombie into
// every tile of a 256 by 256 map.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/scene.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/zombies.h"

namespace {

// What the thing update does around a zombie's own tick.
void step_counters(THING *t) {
    ++t->tick_count;
    auto toward0 = [](auto &v) {
        if (v > 0) --v;
        else if (v < 0) ++v;
    };
    // These three may sit on either side of zero and close in by one a tick: 3 goes to 2, -3 goes
    // to -2, and 0 stays put.
    toward0(t->stun);
    toward0(t->shudder);
    toward0(t->pause);
    if (t->invincible_counter) --t->invincible_counter;
    if (t->fade > 0) --t->fade;
}

// The city build and the placing happen inside the timed loop, so the benchmark's own milliseconds
// include them. The tick counters come from ms, which holds one sample for each of the 600 ticks
// of a pass.
void BM_Zombies450Ticks600(benchmark::State &state) {
    std::vector<double> ms;
    for (auto _ : state) {
        bench_scene::build_city(128, 128, 0xC17u);
        game_things_init();
        thing_move_reset();
        particles_init();
        zombies_reset();
        game.mission = GAME_MISSION{};
        game.mission.zombie_alertscale = 1;
        zombie_set_activity_time(1 << 30);  // all stay things for the whole run
        session.zombie_max_heads = session.zombie_max_bodies = 9;
        // The seeds are set again on each pass, both the shared one and the local s that places
        // the things, so the passes start from the same numbers.
        mrand_seed = 0x5EEDu;
        uint32_t s = 0x5EEDu;
        const float w = 16.0f * map_tiles_w(), h = 16.0f * map_tiles_h();
        auto middle = [&](float *x, float *y) {
            // Draws again until the point falls in the central 40 percent of both axes. At 128
            // tiles w is 2048, so x ends between 614.4 and 1433.6, which packs the crowd together.
            do bench_scene::free_point(&s, x, y);
            while (*x < w * 0.3f || *x > w * 0.7f || *y < h * 0.3f || *y > h * 0.7f);
        };
        for (int i = 0; i < 8; ++i) {
            THING *hm = thing_new(THING_HUMAN);
            middle(&hm->pos.x, &hm->pos.y);
            hm->charid = i + 1;
            chara_get(i + 1)->health = 3;
        }
        for (int i = 0; i < 450; ++i) {
            float x, y;
            middle(&x, &y);
            zombie_new(x, y);
        }
        camera.x = w / 2;
        camera.y = h / 2;
        for (int tick = 0; tick < 600; ++tick) {
            auto t0 = std::chrono::steady_clock::now();
            bench_scene::rebuild_buckets();
            for (int id = 1; id <= THING_ID_MAX; ++id) {
                THING *t = &things[id];
                // An id of 0 marks an empty slot. The humans are passed over too, so they stand
                // still and cost no tick of their own.
                if (!t->id || t->typeid_ != THING_ZOMBIE) continue;
                step_counters(t);
                thing_action(t, THING_ACTION_TICK);
            }
            ++game_ticks;
            zov_ticks.fetch_add(1);
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    state.counters["tick_mean_ms"] = sum / static_cast<double>(ms.size());
    // Two passes give 1200 samples, so the index is 1200 * 99 / 100 = 1188 in the sorted list; the
    // min keeps the index inside the list.
    state.counters["tick_p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    int alive = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) alive += things[id].id && things[id].typeid_ == THING_ZOMBIE;
    state.counters["zombies_left"] = alive;
}

void BM_StoreInto256x256(benchmark::State &state) {
    init_sine_table();
    tiledef_init();
    map_select(0);
    map_init(256, 256);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    game.mission = GAME_MISSION{};
    session.zombie_max_heads = session.zombie_max_bodies = 9;
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Zombies stored by the pass before would still lie in the tiles, so every tile is emptied
        // first, with the clock stopped.
        for (int ty = 0; ty < 256; ++ty)
            for (int tx = 0; tx < 256; ++tx) tile_clear_pickle(map_tile(tx, ty));
        stored = 0;
        state.ResumeTiming();
        for (int ty = 0; ty < 256; ++ty)
            for (int tx = 0; tx < 256; ++tx) stored += zombie_picklespawn_at_tilepos(tx, ty);
    }
    state.counters["stored"] = stored;
}

}  // namespace

BENCHMARK(BM_Zombies450Ticks600)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_StoreInto256x256)->Unit(benchmark::kMillisecond);
