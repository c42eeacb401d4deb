// The shared world of the benchmarks: a seeded city region (streets,
// sidewalks, walled buildings with floors and door gaps) on map 0, and a
// mission population of zombies, humans and items on free tiles. Every world
// benchmark builds it the same way, so their figures measure the same scene.
// Header only: each benchmark file is its own program.
#pragma once
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/util.h"
#include "src/game.h"
#include "src/lighting.h"
#include "src/map.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

namespace bench_scene {

constexpr int ZOMBIES = 500, HUMANS = 8, ITEMS = 91;  // 599 things: a full table

// Map 0 of w by h 16-pixel tiles: streets every 24 tiles, 3 wide, with
// sidewalks; between them lots holding buildings of rnd size whose walls have
// gaps for doors. Selects map 0.
inline void build_city(int w, int h, uint32_t seed) {
    init_sine_table();
    tiledef_init();
    map_select(0);
    map_init(w, h);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_LOT);
    uint32_t s = seed;
    constexpr int block = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int bx = x % block, by = y % block;
            if (bx < 3 || by < 3) map_set_tile(x, y, TILE_STREET);
            else if (bx == 3 || by == 3 || bx == block - 1 || by == block - 1) map_set_tile(x, y, TILE_SIDEWALK);
        }
    for (int oy = 0; oy + block <= h; oy += block)
        for (int ox = 0; ox + block <= w; ox += block) {
            // One building per lot, walls of blocks, floor inside, one or two door gaps.
            const int bw = rnd_ex(&s, 8, 16), bh = rnd_ex(&s, 8, 16);
            const int x0 = ox + 5 + rnd_ex(&s, 0, block - 7 - bw), y0 = oy + 5 + rnd_ex(&s, 0, block - 7 - bh);
            for (int y = y0; y < y0 + bh; ++y)
                for (int x = x0; x < x0 + bw; ++x) {
                    const bool wall = x == x0 || y == y0 || x == x0 + bw - 1 || y == y0 + bh - 1;
                    map_set_tile(x, y, wall ? TILE_BLOCK : TILE_FLOOR);
                }
            map_set_tile(x0 + bw / 2, y0 + bh - 1, TILE_FLOOR);
            if (rnd_ex(&s, 0, 1)) map_set_tile(x0, y0 + bh / 2, TILE_FLOOR);
        }
}

// A free tile's centre, drawn from the seeded state.
inline void free_point(uint32_t *s, float *x, float *y) {
    for (;;) {
        const int tx = rnd_ex(s, 0, map_tiles_w() - 1), ty = rnd_ex(s, 0, map_tiles_h() - 1);
        if (!is_solid(tx, ty)) {
            *x = 16.0f * tx + 8.0f + frnd_ex(s, -4.0f, 4.0f);
            *y = 16.0f * ty + 8.0f + frnd_ex(s, -4.0f, 4.0f);
            return;
        }
    }
}

// The things of a mission on map 0, crowded into the middle (about a fifth of
// the map each way) as a horde is: zombies drifting, humans walking, items at rest.
inline void populate(uint32_t seed) {
    game_things_init();
    uint32_t s = seed;
    const int w = map_tiles_w(), h = map_tiles_h();
    auto place = [&](int type, int n) {
        for (int i = 0; i < n; ++i) {
            THING *t = thing_new(type);
            if (!t) return;
            for (;;) {
                float x, y;
                free_point(&s, &x, &y);
                if (x < 16.0f * w * 0.4f || x > 16.0f * w * 0.6f || y < 16.0f * h * 0.4f || y > 16.0f * h * 0.6f) continue;
                t->pos = {x, y, 0.0f};
                t->oldpos = t->pos;
                break;
            }
            t->gravity = 0.0f;
            if (type != THING_ITEM) t->vel = {frnd_ex(&s, -0.6f, 0.6f), frnd_ex(&s, -0.6f, 0.6f), 0.0f};
            if (type == THING_HUMAN) t->rad.x = 5.0f;
        }
    };
    place(THING_ZOMBIE, ZOMBIES);
    place(THING_HUMAN, HUMANS);
    place(THING_ITEM, ITEMS);
}

// The buckets of every map with things, as the thing update rebuilds them:
// cleared, then each thing in use pushed at the head of its bucket in slot order.
inline void rebuild_buckets() {
    MAP *m = curmap;
    const int n = m->tiles_w * m->tiles_h;
    for (int i = 0; i < n; ++i) m->tiles[i].bucket_head = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || t->mapid != map_selected()) continue;
        TILE *head = map_tile(sat_floor_i32(t->pos.x / BUCKET_SIZE), sat_floor_i32(t->pos.y / BUCKET_SIZE));
        if (!head) continue;
        t->bucket_next = head->bucket_head;
        head->bucket_head = t->id;
    }
}

// The stand-in actor: moves, pushes and drifts at random.
inline int32_t move_and_touch(THING *t, int32_t code, int32_t) {
    if (code != THING_ACTION_TICK) return 0;
    thing_update_map_position(t);
    foreach_active_thing_near_self(t, thing_handle_overlap, t);
    // Keep the crowd moving without letting it scatter.
    t->vel.x = t->vel.x * 0.9f + frnd(-0.1f, 0.1f);
    t->vel.y = t->vel.y * 0.9f + frnd(-0.1f, 0.1f);
    return 0;
}

// The mission the tick benchmarks and the crowd digest share: the city and
// its crowd, the stand-in actor for every type, a morning mission with the
// edges spawning, player 0 the first human.
inline void mission_world() {
    build_city(40, 23, 0xC17u);
    populate(0x5EEDu);
    for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_and_touch);
    game.mode = GAME_MODE_MISSION;
    game.map_count = 1;
    game.curmapview = 0;
    game.clock = 28800;
    game.mission.zombie_basespawn = 3;
    game.mission.zombie_nightspawn = 20;
    for (int32_t &w : game.mission.edge_spawn) w = 1;
    tint_default();
    timelight_default();
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].typeid_ == THING_HUMAN) {
            game.players[0] = &things[id];
            break;
        }
}

}  // namespace bench_scene
