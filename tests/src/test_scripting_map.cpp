// Map, prefab, map-generation and region-definition words through the real
// script host: tables of (script text, result, stack), bad input that aborts
// with records unchanged, and a region built by scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/scripting_mapgen.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {


// Tiles as T(x,y) of the selected map, or T:null / T:? for others.
std::string tile_text(const fs_value *v) {
    if (v->type != fs_user_type(FORTH_USERTYPE_TILE)) return "";
    const auto *t = static_cast<const TILE *>(v->user);
    if (!t) return "T:null";
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x)
            if (map_tile(x, y) == t) return "T(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return "T:?";
}
std::string tile_stack() { return script_stack_text(sys(), tile_text); }


class ScriptingMap : public kit::ScriptTable {
protected:
    std::string stack_text() override { return tile_stack(); }
    void SetUp() override {
        roomdef_init();
        locationdef_init();
        regiondef_start();
        mapgen_locations_clear();
        mapgen_rooms_clear();
        mapgen_buildings_reset();
        script_mapgen_reset();
        std::memset(region_mission(), 0, sizeof *region_mission());
        game.mission.location_count = 0;
        game.map_count = 0;
        game.gameseed = 99;
        mrand_seed = 5;
        for (int id = 1; id >= 0; --id) ASSERT_TRUE(kit::floor_map(id, 32, 32));
        sprites_reset();
        for (int i = 0; i < 16; ++i) ASSERT_NE(sprite_alloc(), nullptr);
        ASSERT_EQ(script_init(), 0);
        locationdef_init();  // the boot's sample definitions, when the data folder has them
        regiondef_start();
    }
    void TearDown() override {
        script_reset();
        sprites_reset();
    }
};

TEST_F(ScriptingMap, MapAndTileWords) {
    map_select(0);
    map_tile(1, 1)->layers[4].spriteid = 9;
    map_tile(1, 1)->layers[2].spriteid = 3;
    const ScriptRow rows[] = {
        {"map{ 1 select selected 0 select selected }", 0, "i:1 i:0"},
        // a layer past the last, or below the first, is the last one
        {"map{ 1 1 tile@ 5 .lspriteid@ 1 1 tile@ -1 .lspriteid@ 1 1 tile@ 2 .lspriteid@ }", 0, "i:9 i:9 i:3"},
        {"map{ 3 exists? 1 exists? }", 0, "i:0 i:1"},
        {"map{ w h pixelw pixelh }", 0, "i:32 i:32 i:512 i:512"},
        {"map{ 5 5 TILE_BLOCK maptile! 5 5 tile@ .id@ 80 80 xysolid? 0 > 8 8 xysolid? }", 0, "i:10 i:-1 i:0"},
        {"map{ 5 5 tile@ .solid? 6 6 tile@ .solid? }", 0, "i:7 i:0"},
        {"map{ 2 3 tile@ -1 40 tile@ }", 0, "T(2,3) T:null"},
        {"map{ 20 2 2 tile@ .id! 2 2 tile@ .id@ -3 2 2 tile@ .id! 2 2 tile@ .id@ }", 0, "i:16 i:0"},
        {"map{ 150 3 3 tile@ .roomid! 3 3 tile@ .roomid@ 300 3 3 tile@ .destx! 3 3 tile@ .destx@ }", 0,
         "i:150 i:44"},
        {"map{ 1 1 tile@ 7 .lspriteid@ 1 1 tile@ 2 .lspriteid@ }", 0, "i:9 i:3"},
        {"map{ 1 1 tile@ -1 5 .lspriteid! 1 1 tile@ 4 .lspriteid@ }", 0, "i:5"},
        {"map{ 1 1 tile@ 3 0 .lspriteid! 1 1 tile@ 3 .lspriteid@ }", 0, "i:0"},  // the first sprite
        {"map{ 1 1 tile@ 2 -3 4 .tile_layer.off! 1 1 tile@ 2 .tile_layer.off@ }", 0, "i:-3 i:4"},
        {"map{ 1 1 tile@ 3 200 .lquadlight! 1 1 tile@ 3 .lquadlight@ 1 1 tile@ 3 .lspritebits@ }", 0, "i:-56 i:0"},
        {"map{ 1 1 tile@ 0 1 .tile_layer.flipx! 1 1 tile@ 0 .tile_layer.flipx@ }", 0, "i:1"},
        {"map{ TILE_LINK_DOOR TILE_COUNT LAYER_FINAL }", 0, "i:16 i:17 i:4"},
        // a box far outside the map visits only its cells and returns at once
        {"map{ 0 0 99999 99999 pavedlot 0 0 tile@ .id@ }", 0, "i:1"},
        // the longest side a map may have, on another map
        {"map{ 2 select 512 1 init w h 1 512 init w h 0 select }", 0, "i:512 i:1 i:1 i:512"},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(map_tile(1, 1)->layers[4].spriteid, 5);
}

TEST_F(ScriptingMap, BadTilesAndIdsAbortAndChangeNothing) {
    map_select(0);
    const int count = sprite_count();
    char at_count[96], below[96];
    std::snprintf(at_count, sizeof at_count, "map{ 1 1 tile@ 0 %d .lspriteid! }", count);
    std::snprintf(below, sizeof below, "map{ 1 1 tile@ 0 %d .lspriteid! }", count - 1);
    const std::string before(reinterpret_cast<const char *>(map_tile(0, 0)), sizeof(TILE) * 32 * 32);
    const struct Bad { const char *text; const char *message; } bad[] = {
        {"map{ -1 -1 tile@ .solid? }", "NULL TILE"},
        {"map{ 1 1 tile@ 0 1 #thing .lspriteid@ }", "NULL TILE"},
        {at_count, "OUT OF RANGE"},
        {"map{ 300 addloc }", "bad locdef id #300"},
        {"map{ -1 addloc }", "bad locdef id #-1"},
        {"map{ 256 addloc }", "bad locdef id #256"},
        {"map{ 513 4 init }", "each side must be 1 to 512"},
        {"map{ 4 513 init }", "each side must be 1 to 512"},
        {"map{ 0 4 init }", "each side must be 1 to 512"},
        {"map{ 4 0 init }", "each side must be 1 to 512"},
        {"map{ \"Diner\" sign-text! }", "NO LAST LOCATION EXISTS"},
        {"map{ 1 2 sign-shift! }", "NO LAST LOCATION EXISTS"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_NE(script_do(b.text), 0);
        EXPECT_NE(console().find(b.message), std::string::npos) << console();
        fs_remove(sys(), fs_depth(sys()));
    }
    EXPECT_EQ(std::memcmp(before.data(), map_tile(0, 0), before.size()), 0);
    EXPECT_EQ(game.mission.location_count, 0);
    // with one location made, the sign is that one's
    location_add_empty();
    EXPECT_EQ(script_do("map{ \"Solo\" sign-text! }"), 0) << console();
    EXPECT_STREQ(mapgen_location(0)->sign_text, "Solo");
    EXPECT_EQ(script_do(below), 0) << console();
    EXPECT_EQ(map_tile(1, 1)->layers[0].spriteid, count - 1);

    // A tile kept while its map is made again is refused, by the layer words and the accessors.
    EXPECT_NE(script_do("map{ 1 select 1 1 tile@ 1 1 init dup .solid? }"), 0);
    fs_remove(sys(), fs_depth(sys()));
    map_select(1);
    ASSERT_EQ(map_init(32, 32), 1);
    EXPECT_NE(script_do("map{ 1 select 4 4 tile@ 1 1 init .id@ }"), 0);
    EXPECT_NE(console().find("NULL TILE"), std::string::npos) << console();
}

// Called by the host outside a run an abort only prints: the word goes no
// further, so nothing is made, stored or pushed.
TEST_F(ScriptingMap, OutsideARunAnAbortGoesNoFurther) {
    map_select(0);
    const std::string before(reinterpret_cast<const char *>(map_tile(0, 0)), sizeof(TILE) * 32 * 32);
    static const struct { const char *setup, *word; } rows[] = {
        {"300", "addloc"},
        {"-4 0", "add-gasbar"},
        {"map{ -1 -1 tile@ } 0 5", ".lspriteid!"},
        {"5", "room_here_events!"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        const size_t at = console().size();
        ASSERT_EQ(script_do(r.setup), 0) << console();
        fs_word *w = nullptr;  // a word of a vocabulary, found without opening it
        for (fs_word *d = dict_get_first(sys()->dict); d && !w; d = dict_get_prev(d))
            if (d->voc && std::strcmp(dict_get_name(d), r.word) == 0) w = d;
        if (!w) w = fs_find_word_handle(sys(), r.word);
        ASSERT_NE(w, nullptr);
        w->exec(sys());
        EXPECT_NE(console().find("ERROR", at), std::string::npos) << console().substr(at);
        EXPECT_EQ(tile_stack(), "");
        fs_remove(sys(), fs_depth(sys()));
    }
    EXPECT_EQ(std::memcmp(before.data(), map_tile(0, 0), before.size()), 0);
    EXPECT_EQ(game.mission.location_count, 0);
    EXPECT_EQ(mapgen_room(0) ? mapgen_room(0)->events : 0, 0);
    EXPECT_EQ(mapgen_last_build_size().x, 0.0f);  // no gas bar was drawn either
}

// A gas bar's 4 by 4 tiles need one tile on the map: (-3, -3) just reaches it, (-4, y) does not.
TEST_F(ScriptingMap, AGasBarNeedsOneOfItsTilesOnTheMap) {
    map_select(0);  // 32 by 32
    const struct { const char *text; bool ok; } rows[] = {
        {"map{ prefab{ -3 -3 add-gasbar } }", true},  {"map{ prefab{ 31 31 add-gasbar } }", true},
        {"map{ prefab{ -4 0 add-gasbar } }", false},  {"map{ prefab{ 0 -4 add-gasbar } }", false},
        {"map{ prefab{ 32 0 add-gasbar } }", false},  {"map{ prefab{ 0 32 add-gasbar } }", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        const size_t at = console().size();
        EXPECT_EQ(script_do(r.text), r.ok ? 0 : FS_ERR_USER);
        EXPECT_EQ(console().find("is off the 32 by 32 map", at) == std::string::npos, r.ok) << console().substr(at);
    }
}

// ( x0 y0 x1 y1 -- ): the lots fill the inclusive box and nothing beside it,
// each from its own part of the street sheet: the box's first corner takes the
// part's first tile and, where the middle is not a random pick, the middle its
// centre tile (17 on).
TEST_F(ScriptingMap, LotsFillTheirBoxOnly) {
    const struct {
        const char *word;
        int part;
        bool plain_middle;
    } lots[] = {{"pavedlot", 83, true}, {"conclot", 86, true},   {"gravellot", 250, false},
                {"pitlot", 141, true},  {"grasslot", 80, false}, {"3 spritelot", 3, true}};
    auto has_sprite = [](int x, int y, int id) {
        for (const TILE_LAYER &l : map_tile(x, y)->layers)
            if (l.spriteid == id) return true;
        return false;
    };
    for (const auto &lot : lots) {
        const char *word = lot.word;
        SCOPED_TRACE(word);
        ASSERT_TRUE(kit::floor_map(0, 32, 32));
        map_select(0);
        const std::string before(reinterpret_cast<const char *>(map_tile(0, 0)), sizeof(TILE) * 32 * 32);
        const std::string text = std::string("map{ 2 3 9 7 ") + word + " }";
        ASSERT_EQ(script_do(text.c_str()), 0) << console();
        int inside = 0, outside = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const bool changed = std::memcmp(before.data() + (y * 32 + x) * sizeof(TILE), map_tile(x, y), sizeof(TILE)) != 0;
                const bool in = x >= 2 && x <= 9 && y >= 3 && y <= 7;
                (in ? inside : outside) += changed;
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_NE(std::memcmp(before.data() + (7 * 32 + 9) * sizeof(TILE), map_tile(9, 7), sizeof(TILE)), 0);  // the far corner
        EXPECT_TRUE(has_sprite(2, 3, street_tiles_base_id + lot.part));
        if (lot.plain_middle) {
            EXPECT_TRUE(has_sprite(5, 5, street_tiles_base_id + lot.part + 17));
        }
    }
}

// Each prefab draws its own plan from its own sheet: a digest of what each leaves on an
// empty map, with the generator seeded the same, pins the plan rows the words take.
TEST_F(ScriptingMap, EachPrefabDrawsItsOwnPlan) {
    const struct { const char *text; uint32_t digest; } rows[] = {
        {"0 1 5 2 building", 3916484962u},   {"0 1 5 2 building2", 2169125525u}, {"0 1 5 2 cbuilding", 259898943u},
        {"0 1 5 2 cbuilding2", 3767032831u}, {"0 1 5 2 fbuilding", 3230106479u}, {"0 1 5 2 fbuilding2", 4042061617u},
        {"0 1 5 2 shop", 136776715u},       {"0 1 5 2 shop2", 2809657747u},     {"0 1 5 2 shop2nogable", 2356122019u},
        {"0 barn", 3038133575u},             {"0 farmhouse", 3596330064u},       {"0 5 cabin", 1706824138u},
        {"0 5 bunker", 958990372u},         {"0 1 7 house1", 4126254895u},      {"0 1 7 house2", 2985705232u},
        {"0 1 7 house3", 1841731821u},
    };
    // Sheets of their own, so that a plan drawn from another sheet shows.
    int32_t *const sheets[] = {&building_tiles_base_id, &building_misc_tiles_base_id, &city_carolina_tiles_base_id,
                               &city_florida_tiles_base_id, &city_generic_tiles_base_id, &houses_tiles_base_id};
    int32_t kept[std::size(sheets)];
    for (size_t i = 0; i < std::size(sheets); ++i) {
        kept[i] = *sheets[i];
        *sheets[i] = 1000 * static_cast<int32_t>(i + 1);
    }
    std::vector<uint32_t> seen;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_TRUE(kit::floor_map(0, 32, 32));
        map_select(0);
        mrand_seed = 5;
        ASSERT_EQ(scriptf_do("4 20 anchor! map{ prefab{ %s } }", r.text), 0) << console();
        uint32_t h = 2166136261u;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const TILE *t = map_tile(x, y);
                h = (h ^ t->id) * 16777619u;
                for (const TILE_LAYER &l : t->layers) h = (h ^ static_cast<uint16_t>(l.spriteid)) * 16777619u;
            }
        EXPECT_EQ(h, r.digest) << h;
        for (uint32_t other : seen) EXPECT_NE(h, other);
        seen.push_back(h);
    }
    for (size_t i = 0; i < std::size(sheets); ++i) *sheets[i] = kept[i];
}

TEST_F(ScriptingMap, EdgeBudgetsStopAtTheirEnds) {
    mapgen_region_gen(40, 23);
    ROOM *room = mapgen_room(map_selected());
    ASSERT_NE(room, nullptr);
    room->edge_budget[1] = 0;
    room->edge_budget[2] = INT8_MAX;
    room->edge_budget[3] = 3;
    ASSERT_EQ(script_do("1 edge-dec 2 edge-inc 7 edge-inc 3 edge-dec 3 edge-dec"), 0) << console();
    EXPECT_EQ(room->edge_budget[1], 0);
    EXPECT_EQ(room->edge_budget[2], INT8_MAX);
    EXPECT_EQ(room->edge_budget[3], 2);  // 7 is edge 3: up one, down two
}

TEST_F(ScriptingMap, PrefabsAtTheAnchor) {
    mapgen_region_gen(40, 23);
    const int doors_before = [] {
        int n = 0;
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) n += map_tile(x, y)->id == TILE_LINK_DOOR;
        return n;
    }();
    const ScriptRow rows[] = {
        {"5 20 anchor! map{ prefab{ 0 5 cabin } last-build-size }", 0, "i:5 i:4"},
        {"5 20 anchor! map{ prefab{ 0 barn } last-build-size last-build-doorxy }", 0, "i:7 i:8 i:0 i:0"},
        {"5 20 anchor! map{ prefab{ 0 0 9 2 shop2 } last-build-size }", 0, "i:9 i:7"},
        {"5 20 anchor! map{ prefab{ -1 1 7 house1 } last-build-size }", 0, "i:7 i:4"},
    };
    run_rows(rows, std::size(rows));
    int doors = 0;
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) doors += map_tile(x, y)->id == TILE_LINK_DOOR;
    EXPECT_EQ(doors, doors_before);  // location 0: no door links
}

TEST_F(ScriptingMap, ARegionScriptPlacesLocationsBehindDoors) {
    // The sample definitions the boot loads; a street lays two buildings.
    for (const char *path : {"ashenforth/roomgen.af", "ashenforth/locations.af", "ashenforth/region.af"}) {
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(script_do(text.c_str()), 0) << path << console();
    }
    ASSERT_EQ(locationdef_count(), 3);
    EXPECT_STREQ(regiondef_here()->tags, "street town");
    mapgen_region_gen(40, 23);
    const char *script =
        "map{ \"entry\" $picklocid addloc dup 0 > "
        "  4 12 anchor! prefab{ over 6 cabin } "
        "  \"Diner\" sign-text! 1 2 sign-shift! 1 0 0 sign-fg! 0 1 0 sign-bg! 0 0.5 1 sign-border! 3 sign-glow! "
        "  20 12 anchor! prefab{ over 0 8 1 building } last-build-doorxy "
        "}";
    ASSERT_EQ(script_do(script), 0) << console();
    const std::string s = tile_stack();
    // location, the flag, the facade's door
    EXPECT_EQ(s.substr(0, 9), "i:1 i:-1 ");
    const VEC2 built_door = mapgen_last_build_door_xy();
    EXPECT_EQ(s, "i:1 i:-1 i:" + std::to_string(static_cast<int>(built_door.x)) + " i:" +
                     std::to_string(static_cast<int>(built_door.y)));
    EXPECT_NE(built_door.x, built_door.y);
    const LOCATION *l = mapgen_location(1);
    EXPECT_STREQ(l->sign_text, "Diner");
    EXPECT_EQ(l->sign_shift_x, 1.0f);
    EXPECT_EQ(l->sign_shift_y, 2.0f);
    EXPECT_EQ(l->sign_fg[0], 1.0f);
    EXPECT_EQ(l->sign_fg[1], 0.0f);
    EXPECT_EQ(l->sign_bg[1], 1.0f);
    EXPECT_EQ(l->sign_bg[0] + l->sign_bg[2], 0.0f);
    EXPECT_EQ(l->sign_border[1], 0.5f);
    EXPECT_EQ(l->sign_border[2], 1.0f);
    EXPECT_EQ(l->sign_glow, 3);
    // Both buildings lead into the location: the facade's door is the last.
    const TILE *door = map_tile(l->door_x, l->door_y);
    EXPECT_EQ(door->id, TILE_LINK_DOOR);
    EXPECT_EQ(door->locationid, 1);
    EXPECT_EQ(l->door_y, 11);
    EXPECT_GE(l->door_x, 20);
    EXPECT_EQ(game.pending_door_links, 1);
}

TEST_F(ScriptingMap, LocationDefinitionWords) {
    const ScriptRow rows[] = {
        {"0 value setups", 0, ""},
        {"locdef{ locations-reset location \"t1\" $tags \"setups 1 + to setups\" $script "
         "7 def-rooms-max! \"room\" $roomdef-choice 4 roomdef-count! 9 roomdef-weight! MODE_FILTERED_PICK "
         "roomdef-add-mode }",
         0, ""},
        {"map{ 1 addloc } setups", 0, "i:0 f:1"},
        // After a reset the same name holds a new text: the new word runs.
        {"locdef{ locations-reset location \"t1\" $tags \"setups 10 + to setups\" $script } map{ 1 addloc } setups", 0,
         "i:1 f:11"},
        {"locdef{ 300 def-rooms-max! }", 0, ""},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(console().find("COMPILING"), std::string::npos) << console();
    EXPECT_EQ(console().find("OUT OF LOCATIONS"), std::string::npos) << console();  // each one made
    const LOCATIONDEF *d = locationdef_get(1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->tags, "t1");
    EXPECT_EQ(d->rooms_max, 44);
    EXPECT_EQ(script_do("locdef{ 200 def-rooms-max! }"), 0);  // the whole low byte
    EXPECT_EQ(d->rooms_max, 200);
    EXPECT_EQ(script_do("locdef{ 511 def-rooms-max! }"), 0);
    EXPECT_EQ(d->rooms_max, 255);
    // The set-up word lives in locgen, where the location scripts run.
    EXPECT_EQ(script_do("locgen{ locdef1-s } setups"), 0) << console();
    EXPECT_EQ(tile_stack(), "f:21");
    fs_remove(sys(), fs_depth(sys()));
    // A 256th definition is refused; the setters then change nothing.
    for (int i = locationdef_count(); i < LOCATIONDEF_MAX - 1; ++i) locationdef_add();
    EXPECT_EQ(script_do("locdef{ location \"late\" $tags }"), 0);
    EXPECT_NE(console().find("OUT OF LOCATIONS"), std::string::npos);
    EXPECT_STRNE(locationdef_get(LOCATIONDEF_MAX - 1)->tags, "late");
}

// Each text word of a location definition keeps its own field; the script
// words run the text they were given.
TEST_F(ScriptingMap, LocationTextsKeepTheirOwnFields) {
    ASSERT_EQ(script_do("locdef{ locations-reset location \"t\" $tags \"e\" $entry-tags \"1\" $script "
                        "\"2\" $pre-script \"3\" $post-script \"room\" $roomdef-choice \"4\" $room-pre-script "
                        "\"5\" $room-post-script }"),
              0)
        << console();
    const LOCATIONDEF *d = locationdef_get(1);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->tags, "t");
    EXPECT_STREQ(d->entry_tags, "e");
    EXPECT_STREQ(d->pools[0].tags, "room");
    const char *const words[] = {d->script, d->pre_script, d->post_script, d->pools[0].pre_script,
                                 d->pools[0].post_script};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(words[i]);
        ASSERT_EQ(script_do((std::string("locgen{ ") + words[i] + " }").c_str()), 0) << console();
        EXPECT_EQ(tile_stack(), "i:" + std::to_string(i + 1));
        fs_remove(sys(), fs_depth(sys()));
    }
}

TEST_F(ScriptingMap, RegionDefinitionWords) {
    const ScriptRow rows[] = {
        {"regiondef{ region -300 w! 2 h! }", 0, ""},
        {"regiondef{ last-loc-pick-script }", 0, "s:"},
        {"regiondef{ \"a\nb\" $tags 1 no_rest! no_rest@ 300 def-locs-max! }", 0, "i:1"},
        {"regiondef{ \"x\" $locdef-choice -4 locdef-weight! 3 locdef-count! \"pre\" $loc-pre-script }", 0, ""},
    };
    run_rows(rows, std::size(rows));
    const REGIONDEF *r = regiondef_here();
    EXPECT_EQ(r->w, 256);
    EXPECT_EQ(r->h, 3);
    EXPECT_STREQ(r->tags, "a b");
    // Sizes keep within 3..256 by magnitude: the first past either end is that end.
    const struct { int32_t n, size; } sizes[] = {{2, 3}, {3, 3}, {4, 4}, {255, 255}, {256, 256}, {257, 256}, {-257, 256}};
    for (const auto &z : sizes) {
        const std::string text = "regiondef{ " + std::to_string(z.n) + " w! " + std::to_string(z.n) + " h! }";
        ASSERT_EQ(script_do(text.c_str()), 0);
        EXPECT_EQ(r->w, z.size) << z.n;
        EXPECT_EQ(r->h, z.size) << z.n;
    }
    EXPECT_EQ(r->locations_max, 44);
    ASSERT_EQ(script_do("regiondef{ 200 def-locs-max! }"), 0);  // the whole low byte
    EXPECT_EQ(r->locations_max, 200);
    EXPECT_EQ(r->choices[0].weight, 0);
    EXPECT_EQ(r->choices[0].count, 3);
    EXPECT_STREQ(r->records[0].pre_script, "pre");
    // The last pick's pre-script, only while it names a choice made.
    REGIONDEF *w = regiondef_here();
    std::snprintf(w->records[1].pre_script, sizeof w->records[1].pre_script, "stale");
    const struct { int32_t picked; const char *stack; } picks[] = {{0, "s:pre"}, {1, "s:"}, {-1, "s:"}};
    for (const auto &p : picks) {
        SCOPED_TRACE(p.picked);
        w->last_picked = p.picked;
        ASSERT_EQ(script_do("regiondef{ last-loc-pick-script }"), 0);
        EXPECT_EQ(tile_stack(), p.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
    w->records[1].pre_script[0] = 0;
    w->last_picked = -1;
    for (int i = 1; i < REGIONDEF_CHOICES; ++i) ASSERT_EQ(script_do("regiondef{ \"y\" $locdef-choice }"), 0);
    ASSERT_EQ(script_do("regiondef{ \"z\" $locdef-choice \"late\" $loc-pre-script }"), 0);
    EXPECT_EQ(r->choice_count, REGIONDEF_CHOICES);
    EXPECT_STREQ(r->records[REGIONDEF_CHOICES - 1].pre_script, "");
}

// Each region word sets its own field.
TEST_F(ScriptingMap, RegionFlagsAndTextsSetTheirOwnFields) {
    ASSERT_EQ(script_do("regiondef{ region 2 start_mode! 3 no_outside! 4 no_prefab! 5 on_foot! 6 no_rest! "
                        "\"s1\" $script \"s2\" $pre-script \"s3\" $post-script "
                        "\"t\" $locdef-choice \"s4\" $loc-pre-script \"s5\" $loc-post-script }"),
              0)
        << console();
    const REGIONDEF *r = regiondef_here();
    EXPECT_EQ(r->start_mode, 2);
    EXPECT_EQ(r->no_outside, 3);
    EXPECT_EQ(r->no_prefab, 4);
    EXPECT_EQ(r->on_foot, 5);
    EXPECT_EQ(r->no_rest, 6);
    EXPECT_STREQ(r->script, "s1");
    EXPECT_STREQ(r->pre_script, "s2");
    EXPECT_STREQ(r->post_script, "s3");
    EXPECT_STREQ(r->records[0].tags, "t");
    EXPECT_STREQ(r->records[0].pre_script, "s4");
    EXPECT_STREQ(r->records[0].post_script, "s5");
}

TEST_F(ScriptingMap, RoomDoorAndZombieWords) {
    ASSERT_EQ(script_do("voc{ roomgen 0 value anchors 0 value anchor : start ; : end ; }"), 0);
    roomdef_parse_room(":map 1 :tags closet :size 6 6 :tiles 222222 333333 211112 211112 222222 333333");
    // A nook takes a door on its top only: behind a door on a room's bottom edge.
    roomdef_parse_room(":map 2 :tags nook :size 5 6 :tiles 22222 33333 22122 22222 22222 33333");
    const int def = locationdef_add();
    locationdef_set_entry_tags("closet");
    locationdef_get(def)->rooms_max = 1;  // no random doors in the entry room: the test places its own
    locationdef_add_roomdef_choice("closet");
    locationdef_set_roomdef_count(2);
    locationdef_set_roomdef_weight(1);
    locationdef_add_roomdef_choice("nook");
    locationdef_set_roomdef_count(2);
    locationdef_set_roomdef_weight(1);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    TILE *a = map_tile(10, 10);
    location_config_entry_link(a, 0, -1, 1, loc);
    ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1);
    map_select(a->roomid);
    ASSERT_EQ(mapgen_room(a->roomid)->locationid, loc);
    ASSERT_EQ(mapgen_location(loc)->rooms_max, 1) << loc << " " << locationdef_count();
    const int pools_before = mapgen_location(loc)->choices[0].count;
    game.clock = 0;
    const ScriptRow rows[] = {
        {"rooms-max rooms-created doors-created rooms-left", 0, "i:1 i:1 i:0 i:0"},
        {"5 rooms-max! rooms-max rooms-created 1 rooms-max!", 0, "i:5 i:1"},
        {"77 locseed! locseed", 0, "i:77"},  // the seed of the location here
        {"\"closet\" -1 peek-room \"closet\" 0 peek-room 0 >", 0, "i:0 i:-1"},
        // ( pattern edge -- id ): the room behind the edge's door opens on the facing side; edges wrap by 4
        {"\"nook\" 2 peek-room 0 > \"nook\" 0 peek-room \"nook\" 1 peek-room \"nook\" 3 peek-room \"nook\" 6 peek-room 0 >",
         0, "i:-1 i:0 i:0 i:0 i:-1"},
        {"8.5 o'clock", 0, ""},
        {"MAP_EVENT_ENTER MAP_EVENT_VIEW_ENTER MAP_EVENT_VIEW_LEAVE", 0, "i:1 i:4 i:5"},
        {"room_here_events@ ' rooms-left room_here_events! room_here_events@ 0 = 0 room_here_events! room_here_events@",
         0, "i:0 i:0 i:0"},
        {"loc_here_events@ ' rooms-left loc_here_events! loc_here_events@ 0 = 0 loc_here_events! loc_here_events@",
         0, "i:0 i:0 i:0"},
        {"last-edge", 0, "i:-1"},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(game.clock, 30600);
    EXPECT_EQ(mapgen_location(loc)->choices[0].count, pools_before);  // peeking consumes nothing

    // A door on the top edge at the anchor's column; a second one there does not fit.
    const size_t before_doors = console().size();  // no room left: no door tried
    const VEC2 no_door = last_door;
    ASSERT_EQ(script_do("3 3 anchor! 0 edge-door 1 column-door 1 row-door"), 0) << console();
    EXPECT_EQ(console().find("DOOR", before_doors), std::string::npos) << console().substr(before_doors);
    EXPECT_EQ(last_door.x, no_door.x);
    EXPECT_EQ(last_door.y, no_door.y);
    ASSERT_EQ(script_do("10 rooms-max! 0 edge-inc 3 3 anchor! 0 edge-door last-edge"), 0) << console();
    EXPECT_EQ(tile_stack(), "i:0");
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_NE(console().find("EDGE 0 DOOR in map #"), std::string::npos) << console();
    const VEC2 door = last_door;
    ASSERT_EQ(script_do("last-linkxy"), 0);
    EXPECT_EQ(tile_stack(), "i:" + std::to_string(static_cast<int>(door.x)) + " i:" + std::to_string(static_cast<int>(door.y)));
    fs_remove(sys(), fs_depth(sys()));
    ASSERT_NE(door.x, door.y);
    ASSERT_EQ(script_do("0 edge-inc 0 edge-door"), 0) << console();
    EXPECT_NE(console().find("BAD EDGE DOOR PLACEMENT"), std::string::npos) << console();
    EXPECT_EQ(last_door.x, door.x);
    // Column doors go on the top or bottom at the anchor's column, row doors on the left or right at its row.
    const ScriptRow doors[] = {
        {"1 edge-inc 3 2 anchor! 0 row-door last-edge last-linkxy", 0, "i:1 i:5 i:2"},  // 0 is the right too
        {"3 edge-inc 3 2 anchor! -1 row-door last-edge last-linkxy", 0, "i:3 i:0 i:2"},
        {"2 edge-inc 3 2 anchor! 0 column-door last-edge last-linkxy", 0, "i:2 i:3 i:5"},  // 0 is the bottom too
    };
    run_rows(doors, 2);
    {
        // Behind a left door the room opens on its right, where the nook has none. The
        // failed pick still draws, so the draws are put back for the rows after.
        const uint32_t seed = mrand_seed;
        const ScriptRow left[] = {{"\"nook\" pick-room", 0, "i:0"}};
        run_rows(left, std::size(left));
        mrand_seed = seed;
    }
    run_rows(doors + 2, std::size(doors) - 2);
    // pick-room takes from the pools once; a chosen template takes nothing more.
    // Behind the last door, on the bottom edge, fits a room open on its top: the nook.
    ASSERT_EQ(script_do("\"nook\" pick-room 0 > \"closet\" pick-room 0 > 1 last-link! \"closet\" pick-room"), 0)
        << console();
    EXPECT_EQ(tile_stack(), "i:-1 i:-1 i:0");  // a chosen template: nothing more taken
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_NE(script_do("999 last-link!"), 0);
    EXPECT_NE(console().find("ABORT: target link roomdef (#999"), std::string::npos) << console();
    // Reverting the last door gives back its count and its edge's budget (spent past zero here by the entry
    // door): with one more, a random door on that edge fits, then the edge is spent and the last door stays.
    const ScriptRow reverts[] = {
        {"last-link-tile map{ last-link-tile .id@ } doors-created doors-unopened", 0, "T(3,5) i:16 i:4 i:4"},
        {"revert-door map{ last-link-tile .id@ TILE_LINK_DOOR = } doors-created doors-unopened last-edge", 0,
         "i:0 i:3 i:3 i:-1"},
        {"2 edge-inc 2 random-edge-door last-edge last-linkxy doors-created", 0, "i:2 i:3 i:5 i:4"},
        {"2 random-edge-door last-linkxy doors-created", 0, "i:3 i:5 i:4"},
    };
    run_rows(reverts, std::size(reverts));
    // An inset door steps in past an empty edge cell; a plain edge door there does not fit.
    map_set_tile(2, 1, TILE_NONE);
    map_set_tile(2, 2, TILE_BLOCK);
    const size_t before_inset = console().size();
    ASSERT_EQ(script_do("0 edge-inc 2 2 anchor! 0 edge-door"), 0);
    EXPECT_NE(console().find("BAD EDGE DOOR PLACEMENT", before_inset), std::string::npos) << console();
    const ScriptRow insets[] = {
        {"0 inset-door last-edge last-linkxy map{ last-link-tile .id@ }", 0, "i:0 i:2 i:2 i:16"},
        {"rd rooms-max", 0, "i:100"},  // rd lifts the cap before its random door
    };
    run_rows(insets, std::size(insets));
    EXPECT_EQ(mapgen_location_here()->allow_inset_doors, 0);  // only for that one door
    // A negative direction puts a column door on the top.
    const ScriptRow columns[] = {{"0 edge-inc 1 2 anchor! -1 column-door last-edge last-linkxy", 0, "i:0 i:1 i:1"}};
    run_rows(columns, std::size(columns));

    // Zombies around the anchor, 0..100 of them.
    map_select(0);
    script_set_map_anchor(320.0f, 184.0f);
    auto zombies = [] {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE;
        return n;
    };
    ASSERT_EQ(script_do("-5 zombs"), 0);
    EXPECT_EQ(zombies(), 0);
    ASSERT_EQ(script_do("250 zombs"), 0);
    EXPECT_LE(zombies(), 100);
    EXPECT_GT(zombies(), 0);
    EXPECT_EQ(zombies(), 100);  // open floor: all the hundred find room
    ASSERT_EQ(script_do("2 5 zombs-spread"), 0);  // ( radius n -- )
    EXPECT_EQ(zombies(), 105);
    ASSERT_EQ(script_do("2 1 zombs-spread"), 0);  // a single one is still placed
    EXPECT_EQ(zombies(), 106);
    // An anchor on the top row is still the anchor: only (0, 0) stands for unset.
    script_set_map_anchor(64.0f, 0.0f);
    ASSERT_EQ(script_do("4 5 zombs-spread"), 0);
    int near_corner = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        near_corner += things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE && things[id].pos.x < 130.0f;
    EXPECT_EQ(near_corner, 5);
    // So is one on the left column.
    script_set_map_anchor(0.0f, 300.0f);
    auto near_left = [] {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id)
            n += things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE && things[id].pos.x < 130.0f &&
                 things[id].pos.y > 250.0f;
        return n;
    };
    const int left_before = near_left();
    ASSERT_EQ(script_do("4 5 zombs-spread"), 0);
    EXPECT_EQ(near_left() - left_before, 5);
    ASSERT_EQ(script_do("randpos"), 0);
    const std::string pos = tile_stack();
    EXPECT_EQ(pos.substr(0, 2), "i:");
    fs_remove(sys(), fs_depth(sys()));
    // A free tile, however much of the map is wall.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; x += 2) map_set_tile(x, y, TILE_BLOCK);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(script_do("randpos"), 0);
        const int32_t y = fs_pop_int(sys()), x = fs_pop_int(sys());
        EXPECT_FALSE(tile_collides(map_tile(x, y))) << x << " " << y;
    }
    // With none free: a hundred tries, the last one's tile given.
    map_clear_to(TILE_BLOCK);
    uint32_t state = mrand_seed;
    int x = 0, y = 0;
    for (int i = 0; i < 100; ++i) {
        x = rnd_ex(&state, 1, map_tiles_w() - 2);
        y = rnd_ex(&state, 1, map_tiles_h() - 2);
    }
    ASSERT_EQ(script_do("randpos"), 0);
    EXPECT_EQ(tile_stack(), "i:" + std::to_string(x) + " i:" + std::to_string(y));
    EXPECT_EQ(mrand_seed, state);
    fs_remove(sys(), fs_depth(sys()));
}

// On a map of no location the door and event words find nothing to work on.
TEST_F(ScriptingMap, DoorWordsWithoutALocationDoNothing) {
    roomdef_parse_room(":map 1 :tags closet :size 6 6 :tiles 222222 333333 211112 211112 222222 333333");
    map_select(1);
    ASSERT_EQ(mapgen_location_here(), nullptr);
    TILE *link = map_tile(3, 3);
    link->id = TILE_LINK_DOOR;
    link->chosen_pool = 5;
    last_door = VEC2{3.0f, 3.0f};
    const ScriptRow rows[] = {
        {"0 random-inset-door 0 inset-door rooms-left loc_here_events@", 0, "i:0 i:0"},
        {"rooms-max rooms-created doors-created 9 rooms-max! rooms-max", 0, "i:0 i:0 i:0 i:0"},
        {"1 last-link!", 0, ""},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(link->chosen_template, 1);
    EXPECT_EQ(link->chosen_pool, 0);  // no location: the first pool
    ASSERT_EQ(script_do("0 last-link!"), 0) << console();  // 0 clears the choice
    EXPECT_EQ(link->chosen_template, 0);
    last_door = VEC2{4.0f, 4.0f};  // a floor tile: no link to set
    EXPECT_EQ(script_do("1 last-link!"), 0) << console();
    EXPECT_EQ(map_tile(4, 4)->chosen_template, 0);
    EXPECT_EQ(script_do("\"closet\" pick-room"), 0) << console();  // no link there to pick for
    EXPECT_EQ(tile_stack(), "i:0");
    fs_remove(sys(), fs_depth(sys()));
    map_select(0);
}

TEST_F(ScriptingMap, CurrentLocationDoorSettings) {
    mapgen_region_gen(40, 23);
    const int loc = location_add_empty();
    mapgen_set_current_location(loc);
    const ScriptRow rows[] = {
        {"1 auto-doors!", 0, ""},
        {"250 %auto-door-escape 4 max-auto-doors! 1 allow-double-doors! 7 loc-wtheme!", 0, ""},
        {"6 loc-ftheme! 8 loc-dtheme! 3 allow-inset-doors!", 0, ""},
    };
    run_rows(rows, std::size(rows));
    const LOCATION *l = mapgen_location(loc);
    EXPECT_EQ(l->auto_doors_off, 0);
    EXPECT_EQ(l->auto_door_escape, 100.0f);
    EXPECT_EQ(l->max_auto_doors, 4);
    EXPECT_EQ(l->allow_double_doors, 1);
    ASSERT_EQ(script_do("2 allow-double-doors!"), 0);  // kept as given
    EXPECT_EQ(l->allow_double_doors, 2);
    EXPECT_EQ(l->wall_theme, 7);
    EXPECT_EQ(l->floor_theme, 6);
    EXPECT_EQ(l->door_theme, 8);
    EXPECT_EQ(l->allow_inset_doors, 3);
    ASSERT_EQ(script_do("0 auto-doors!"), 0);
    EXPECT_EQ(l->auto_doors_off, 1);
}

}  // namespace

namespace {

// A location whose pre-script turns the automatic doors off gets none in its
// rooms; without it the entry room gets its random doors.
TEST_F(ScriptingMap, APreScriptTurnsAutoDoorsOffForItsRooms) {
    ASSERT_EQ(script_do("voc{ roomgen 0 value anchors 0 value anchor : start ; : end ; }"), 0);
    roomdef_parse_room(":map 1 :tags closet :size 6 6 :tiles 222222 333333 211112 211112 222222 333333");
    ASSERT_EQ(script_do("locdef{ location \"plain\" $tags \"closet\" $entry-tags "
                        "location \"quiet\" $tags \"closet\" $entry-tags \"0 auto-doors!\" $pre-script }"),
              0)
        << console();
    mapgen_region_gen(40, 23);
    int doors[2];
    for (int def = 1; def <= 2; ++def) {
        map_select(0);
        const int loc = location_add_for_locdef_id(def);
        TILE *a = map_tile(4 + 10 * def, 10);
        location_config_entry_link(a, 0, -1, 1, loc);
        ASSERT_EQ(mapgen_complete_door_link(a, 4 + 10 * def, 10), 1);
        doors[def - 1] = mapgen_location(loc)->doors_created;
    }
    EXPECT_GT(doors[0], 0);
    EXPECT_EQ(doors[1], 0);
    EXPECT_EQ(console().find("ERROR"), std::string::npos) << console();
}

}  // namespace

namespace {

TEST_F(ScriptingMap, AddlocWithAFullTablePushesZeroAndKeepsLocationZero) {
    mapgen_region_gen(40, 23);
    while (game.mission.location_count < LOCATION_MAX) location_add_empty();
    locationdef_add();
    const LOCATION before = *mapgen_location(0);
    ASSERT_EQ(script_do("map{ 1 addloc }"), 0) << console();
    EXPECT_EQ(tile_stack(), "i:0");
    EXPECT_EQ(std::memcmp(&before, mapgen_location(0), sizeof before), 0);
}

}  // namespace
