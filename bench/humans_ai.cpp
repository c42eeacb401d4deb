// The human AI's costs: one steering fan at its widest, the row scan a
// follower makes for a door toward another map, and four followers running
// their AI step among the shared scene's 500 zombies.
#include <benchmark/benchmark.h>

#include "bench/scene.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/mapgen.h"

namespace {

THING *first_human(int skip) {
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].typeid_ == THING_HUMAN && skip-- == 0) return &things[id];
    return nullptr;
}

void give_character(THING *t) {
    const int id = chara_new();
    CHARACTER *c = chara_get(id);
    chara_default_ai_settings(c);
    c->health = 10;
    c->party = 1;
    t->charid = id;
    t->rad = {4.0f, 0.0f, 0.0f};
}

// 360 degrees at the 4-pixel step: 45 rays of 8 steps.
void BM_SteeringFan360(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    bench_scene::populate(0x5EEDu);
    chara_reset();
    THING *h = first_human(0);
    give_character(h);
    game_ticks = 7;
    for (auto _ : state) {
        VEC2 r = ai_get_good_destpos_scan_ex(h, h->pos.x + 40.0f, h->pos.y, 360.0f, 10.0f, 8);
        benchmark::DoNotOptimize(r);
    }
    state.counters["rays"] = ai_fan_rays(360.0f, ai_fan_step());
}

// A follower on a 256 by 256 map whose leader is on another map: no edge and
// no door near, so every row is searched; the only link sits in the top row.
void BM_LinkDoorRowScan256(benchmark::State &state) {
    bench_scene::build_city(256, 256, 0xC17u);
    map_select(1);
    map_init(8, 8);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    map_select(0);
    game_reset();
    mapgen_rooms_clear();
    game.map_count = 2;
    mapgen_room(1)->built = 1;
    game_things_init();
    chara_reset();
    TILE *link = map_set_tile(200, 0, TILE_LINK);
    link->roomid = 1;
    link->destx = 1;
    THING *lead = thing_new(THING_HUMAN);
    give_character(lead);
    lead->mapid = 1;
    lead->pos = {64.0f, 64.0f, 0.0f};
    game.players[0] = lead;
    THING *h = thing_new(THING_HUMAN);
    give_character(h);
    h->mapid = 0;
    h->pos = h->oldpos = {2000.0f, 2000.0f, 0.0f};
    CHARACTER *c = chara_get(h->charid);
    for (auto _ : state) {
        h->ai.followid = lead->id;
        h->ai.followpos = {0.0f, 0.0f};
        h->aim_angle = 0.0f;
        benchmark::DoNotOptimize(follow_leader(c, h));
    }
    state.counters["found_x"] = h->ai.followpos.x;
}

// Four party members following the leader through the crowd, one AI step each a tick.
void BM_FourFollowersAmong500(benchmark::State &state) {
    bench_scene::build_city(128, 128, 0xC17u);
    bench_scene::populate(0x5EEDu);
    game_reset();
    mapgen_rooms_clear();
    game.map_count = 1;
    chara_reset();
    THING *lead = first_human(0);
    give_character(lead);
    game.players[0] = lead;
    THING *followers[4];
    for (int i = 0; i < 4; ++i) {
        followers[i] = first_human(i + 1);
        give_character(followers[i]);
    }
    const THING_XYZ start = lead->pos;
    for (auto _ : state) {
        // The leader walks a 600-tick loop, so the followers keep following.
        ++game_ticks;
        const float dx = (game_ticks % 600) < 300 ? 1.5f : -1.5f;
        lead->move_dir = {dx > 0 ? 1.0f : -1.0f, 0.0f};
        if (!is_pos_solid(lead->pos.x + dx, lead->pos.y)) lead->pos.x += dx;
        if (game_ticks % 6000 == 0) lead->pos = start;
        for (THING *h : followers) {
            h->oldpos = h->pos;
            h->actioncmd = 0;
            h->use_chosen = 0;
            human_ai(h);
            // Walk as the mover would, staying on free ground.
            const float nx = h->pos.x + h->move_dir.x, ny = h->pos.y + h->move_dir.y;
            if (!is_pos_solid(nx, ny)) h->pos = {nx, ny, 0.0f};
        }
    }
    state.counters["followers"] = 4;
    int moving = 0;
    for (THING *h : followers) moving += (h->actioncmd & CMD_FLAG_MOVE) != 0;
    state.counters["moving"] = moving;
}

}  // namespace

BENCHMARK(BM_SteeringFan360)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkDoorRowScan256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FourFollowersAmong500)->Unit(benchmark::kMicrosecond);
