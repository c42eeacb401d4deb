// One tick of 100 bullets in flight over a horde of 450 zombies on the shared
// 128 by 128 city: each bullet moves, checks the buckets around it for a
// victim, draws its trail and light, chips and ricochets off walls. Bullets
// never die here (they pass through every kill and bounce off every wall),
// and the zombies rise again each tick, so every tick does the same work.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "framework/extras/particles.h"
#include "src/weapons.h"

namespace {

constexpr int ZOMBIES = 450, BULLETS = 100;

THING *bullets[BULLETS];

void build() {
    bench_scene::build_city(128, 128, 0xC17u);
    game_things_init();
    particles_init();
    weapons_init();
    uint32_t s = 0x5EEDu;
    const float w = 16.0f * map_tiles_w(), h = 16.0f * map_tiles_h();
    const auto in_crowd = [&](float x, float y) { return x > w * 0.4f && x < w * 0.6f && y > h * 0.4f && y < h * 0.6f; };
    for (int i = 0; i < ZOMBIES; ++i) {
        THING *z = thing_new(THING_ZOMBIE);
        float x, y;
        do bench_scene::free_point(&s, &x, &y);
        while (!in_crowd(x, y));
        z->pos = {x, y, 0.0f};
        z->rad.x = 5.0f;
    }
    for (THING *&b : bullets) {
        b = weapon_new_bullet();
        float x, y;
        do bench_scene::free_point(&s, &x, &y);
        while (!in_crowd(x, y));
        b->pos = {x, y, 0.0f};
        b->oldpos = b->pos;
        const VEC2 v = calc_angle_xy(frnd_ex(&s, 0.0f, 360.0f), 10.0f);
        b->vel = {v.x, v.y, 0.0f};
        b->hitcheck.power = 5.0f;
        b->hitcheck.shoot_thru = 1e9f;
        b->anim.extra = -1;
    }
}

void BM_BulletsTick(benchmark::State &state) {
    build();
    int64_t hits = 0;
    for (auto _ : state) {
        bench_scene::rebuild_buckets();
        for (int id = 1; id <= THING_ID_MAX; ++id)
            if (things[id].typeid_ == THING_ZOMBIE) {
                hits += things[id].hitpoints <= 0;
                things[id].hitpoints = 1;
            }
        for (THING *b : bullets) {
            b->anim.counter = 30;
            weapon_projectile_action(b, THING_ACTION_TICK, 0);
            // A bullet that left the map comes back to the middle of the crowd.
            if (b->pos.x < 0 || b->pos.y < 0 || b->pos.x > 2048 || b->pos.y > 2048) b->pos = {1024.0f, 1024.0f, 0.0f};
        }
        particles_update();
    }
    state.counters["hits_per_tick"] = benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_BulletsTick)->Unit(benchmark::kMicrosecond);
