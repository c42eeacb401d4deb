// One frame of the mission view over the shared scene: every map layer of a
// 480 by 320 view (each tile showing all five layers and three decals), the
// 599 things gathered on screen, sorted and drawn with their shadows, lighting
// on. Three figures: the queueing alone (CPU, no GL), the whole frame under
// the GL in use, and the raw GL cost of the same quads drawn from a filled
// batch; the frame should stay within 1.3 times the raw figure.
#include <benchmark/benchmark.h>
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "bench/scene.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main_services.h"
#include "src/map.h"

namespace {

bool ready = false, have_gl = false;

int32_t draw_item(THING *t, int32_t code, int32_t) {
    if (code == THING_ACTION_DRAW) sprite_batch_plot(thing_sprite(t), t->flip, 0);
    return 0;
}

void setup() {
    if (ready) return;
    ready = true;
    init_sine_table();
    wrapper_init();
    have_gl = wrapper_set_graphics(480, 320, 0, 0) == 1;
    if (have_gl) {
        draw_reset();
        load_gfx();
    }
    layout_reset();
    layout_compute(480, 320);
    game_reset();
    lighting_reset();
    particles_init();
    bench_scene::build_city(128, 128, 7);
    bench_scene::populate(11);
    thing_type_set_action(THING_ITEM, draw_item);
    map_set_view(480, 320);
    camera.x = 64 * 16;
    camera.y = 64 * 16;
    game.lighting = 2000;
    game.gloom_lighting = 2.5f;
    game.clr_near_tile = game.clr_near_thing = {1, 1, 1};
    game.clr_far_tile = game.clr_far_thing = {0.3f, 0.3f, 0.5f};
    // Every tile shows every layer.
    uint32_t s = 3;
    for (int ty = 0; ty < map_tiles_h(); ++ty)
        for (int tx = 0; tx < map_tiles_w(); ++tx) {
            TILE *t = map_tile(tx, ty);
            for (int l = 0; l < LAYER_COUNT; ++l) t->layers[l].spriteid = static_cast<int16_t>(street_tiles_base_id + rnd_ex(&s, 0, 40));
            for (TILE_DECAL &d : t->decals) {
                d.spriteid = static_cast<int16_t>(particles_base_id + rnd_ex(&s, 0, 20));
                d.r = d.g = d.b = 1;
            }
        }
    // The whole table on screen, at rest, some up in the air.
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id) continue;
        t->pos.x = camera.x + frnd_ex(&s, -120, 120);
        t->pos.y = camera.y + frnd_ex(&s, -80, 80);
        t->pos.z = rnd_ex(&s, 0, 9) ? 0.0f : -6.0f;
        t->layer = static_cast<uint8_t>(rnd_ex(&s, 0, 2));
        t->scale = {1, 1};
        t->clr = {1, 1, 1, 1};
        t->spriteid = static_cast<int16_t>((t->typeid_ == THING_ZOMBIE ? zombies_base_id : items_base_id) + rnd_ex(&s, 0, 4));
        // The zombies' own drawing is not in yet: they draw as items do, one lit sprite each.
        if (t->typeid_ == THING_ZOMBIE) t->typeid_ = THING_ITEM;
    }
}

// base_render's queueing, without its two batch draws.
void queue_frame() {
    map_select(0);
    turtle_reset();
    turtle_set_scale(global_scale, global_scale);
    turtle_set_pos_unscaled(240, 160);
    const float cx = camera.x, cy = camera.y;
    map_draw(cx, cy, 0);
    particles_draw_ex(0, cx, cy, 3);
    particles_draw_ex(0, cx, cy, 2);
    for (int layer : {1, -1, 2, -2, -3, 3}) map_draw(cx, cy, layer);
    particles_draw_ex(0, cx, cy, 1);
    game_draw_things();
    map_draw(cx, cy, 4);
    particles_draw_ex(0, cx, cy, 0);
}

int32_t queued() {
    const ATLAS *page = atlas_get(0);
    return page->batches[0].count + page->batches[1].count;
}

}  // namespace

static void BM_MissionFrameQueue(benchmark::State &state) {
    setup();
    int32_t quads = 0;
    for (auto _ : state) {
        queue_frame();
        quads = queued();
        sprite_batches_reset(atlas_get(0));
    }
    state.counters["quads"] = quads;
    state.counters["things"] = scount;
}
BENCHMARK(BM_MissionFrameQueue)->Unit(benchmark::kMicrosecond);

static void BM_MissionFrameWhole(benchmark::State &state) {
    setup();
    if (!have_gl) {
        state.SkipWithError("no GL window");
        return;
    }
    for (auto _ : state) {
        turtle_reset();
        base_render();
        glFinish();
    }
}
BENCHMARK(BM_MissionFrameWhole)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_MissionFrameRawQuads(benchmark::State &state) {
    setup();
    if (!have_gl) {
        state.SkipWithError("no GL window");
        return;
    }
    // The frame's quads, queued once; each pass draws them again. The draw leaves out
    // unseen quads in place, so every pass gets a fresh copy (about 0.4 MB, a few tens
    // of microseconds).
    ATLAS *page = atlas_get(0);
    queue_frame();
    const int32_t n0 = page->batches[0].count, n1 = page->batches[1].count;
    const std::vector<SPRITE_QUAD> q0(page->batches[0].quads, page->batches[0].quads + n0);
    const std::vector<SPRITE_QUAD> q1(page->batches[1].quads, page->batches[1].quads + n1);
    for (auto _ : state) {
        std::copy(q0.begin(), q0.end(), page->batches[0].quads);
        std::copy(q1.begin(), q1.end(), page->batches[1].quads);
        page->batches[0].count = n0;
        page->batches[1].count = n1;
        draw_clear(0, 0, 0);
        sprite_batch_draw(page);
        glFinish();
    }
    state.counters["quads"] = n0 + n1;
}
BENCHMARK(BM_MissionFrameRawQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_MissionSortThings(benchmark::State &state) {
    setup();
    for (auto _ : state) {
        game_sort_things();
        benchmark::DoNotOptimize(sprite_list[0]);
    }
    state.counters["things"] = scount;
}
BENCHMARK(BM_MissionSortThings)->Unit(benchmark::kMicrosecond);
