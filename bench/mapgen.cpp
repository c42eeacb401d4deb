// Level generation: a region with its buildings' rooms built behind their
// doors, one room behind a door, and loading a large room file.
#include <benchmark/benchmark.h>

#include <string>

#include "framework/core/rnd.h"
#include "src/locationdef.h"
#include "src/game.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting_mapgen.h"
#include "src/tiledef.h"

namespace {

const char *const rooms_text =
    ":map 1 :tags entry hall :size 10 8 :tiles 2222222222 3333333333 2111111112 211A111112 2111111112 "
    "2111111112 2222222222 3333333333\n"
    ":map 2 :tags room office :size 8 7 :tiles 22222222 33333333 21111112 211A1112 21111C12 22222222 33333333\n"
    ":map 3 :tags room store :size 10 9 :tiles 2222222222 3333333333 2511111112 2511151512 2511111112 "
    "2511151512 2511111112 2222222222 3333333333\n";

// What a new mission starts from: the maps of the last one are made again
// over, in the arrays they have, as the game does.
void fresh_mission() {
    map_select(0);
    tiledef_init();
    mapgen_locations_clear();
    mapgen_rooms_clear();
    game.map_count = 0;
    game.mission.location_count = 0;
    game.gameseed = 99;
    mrand_seed = 5;
}

void definitions() {
    map_reset();
    roomdef_init();
    locationdef_init();
    regiondef_start();
    roomdef_parse_room(rooms_text);
    locationdef_add();
    locationdef_set_entry_tags("entry");
    locationdef_selected()->rooms_max = 10;
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(100);
    locationdef_set_roomdef_weight(1);
}

// The region and 49 rooms: seven buildings, each entry room and the rooms behind its doors.
void region_with_rooms() {
    fresh_mission();
    mapgen_region_gen(40, 25);
    for (int i = 0; i < 7; ++i) {
        const int loc = location_add_for_locdef_id(1);
        script_set_map_anchor((2 + 5 * i) * 16.0f, 12 * 16.0f);
        mapgen_plot_cabin(mrand(), 4, loc);
    }
    // Follow every door, room by room, until 49 rooms exist.
    for (int m = 0; m < game.map_count && game.map_count < 50; ++m) {
        MapSelection sel(m);
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x)
                if (TILE *t = map_tile(x, y); t->id == TILE_LINK_DOOR && game.map_count < 50)
                    mapgen_complete_door_link(t, x, y);
    }
}

void BM_RegionWith49Rooms(benchmark::State &state) {
    definitions();
    for (auto _ : state) {
        region_with_rooms();
        benchmark::DoNotOptimize(game.map_count);
    }
    state.counters["maps"] = game.map_count;
}
BENCHMARK(BM_RegionWith49Rooms)->Unit(benchmark::kMillisecond);

// The street region alone, w by w tiles: the time a tile should stay flat
// from the smallest size to the largest.
void BM_StreetRegionPerTile(benchmark::State &state) {
    const int w = static_cast<int>(state.range(0));
    definitions();
    regiondef_here()->w = regiondef_here()->h = w;
    for (auto _ : state) {
        fresh_mission();
        mapgen_region_gen(w, w);
        benchmark::DoNotOptimize(map_tile(w - 1, w - 1));
    }
    if (map_tiles_w() != w || map_tiles_h() != w) state.SkipWithError("the region was not made at its size");
    state.counters["tile"] = benchmark::Counter(static_cast<double>(w) * w,
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreetRegionPerTile)->Arg(64)->Arg(128)->Arg(256)->Arg(362)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_OneRoomBehindADoor(benchmark::State &state) {
    definitions();
    fresh_mission();
    mapgen_region_gen(40, 25);
    const int loc = location_add_for_locdef_id(1);
    for (auto _ : state) {
        state.PauseTiming();
        game.map_count = 1;
        mapgen_location(loc)->entry_map = 0;
        mapgen_location(loc)->doors_created = 0;
        map_select(0);
        TILE *t = map_tile(10, 10);
        *t = tile_info_[TILE_BLOCK].tile;
        location_config_entry_link(t, 0, -1, 1, loc);
        t->chosen_template = 2;
        state.ResumeTiming();
        benchmark::DoNotOptimize(mapgen_complete_door_link(t, 10, 10));
    }
}
BENCHMARK(BM_OneRoomBehindADoor)->Unit(benchmark::kMicrosecond);

void BM_Load500Templates(benchmark::State &state) {
    std::string text;
    for (int i = 1; i <= 500; ++i)
        text += ":map " + std::to_string(i) +
                " :tags room office :scriptA 1 zombs-clump :size 12 9 :tiles 222222222222 333333333333 "
                "215151515112 211111111112 215151515112 2111A1111112 211111111112 222222222222 333333333333\n";
    for (auto _ : state) {
        roomdef_free_all();
        benchmark::DoNotOptimize(roomdef_parse_room(text.c_str()));
    }
}
BENCHMARK(BM_Load500Templates)->Unit(benchmark::kMillisecond);

}  // namespace
