// Level generation: the region map, buildings and their entry links, rooms
// built behind doors with their back doors, door placement and the plain box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/file.h"
#include "src/error_state.h"
#include "src/graphics.h"
#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/locationdef.h"
#include "src/main_text.h"
#include "record_fields.h"
#include "report_kit.h"
#include "src/game.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting_mapgen.h"
#include "src/sounds.h"
#include "src/tiledef.h"
#include "src/thing.h"
#include "src/scripting.h"
#include "sound_kit.h"
#include "console_capture.h"
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Mapgen : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        report_kit_reset();
        map_reset();
        tiledef_init();
        roomdef_init();
        locationdef_init();
        regiondef_start();
        mapgen_locations_clear();
        mapgen_rooms_clear();
        mapgen_buildings_reset();
        script_mapgen_reset();
        // What the mission start clears with the per-mission block.
        std::memset(region_mission(), 0, sizeof *region_mission());
        game.map_count = 0;
        game.mission.location_count = 0;
        game.pending_door_links = 0;
        game.gameseed = 12345;
        mrand_seed = 777;
    }
    // A location definition whose entry room and rooms are the templates with the tags.
    static int tagged_location(const char *tags, int rooms_max) {
        const int def = locationdef_add();
        locationdef_set_entry_tags(tags);
        locationdef_selected()->rooms_max = rooms_max;
        locationdef_add_roomdef_choice(tags);
        locationdef_set_roomdef_count(50);
        locationdef_set_roomdef_weight(1);
        return def;
    }
    // A location with a definition whose rooms are the closet template.
    static int closet_location(int rooms_max) {
        roomdef_parse_room(":map 1 :tags closet :size 6 6 :tiles 222222 333333 211112 211112 222222 333333");
        return tagged_location("closet", rooms_max);
    }
    // A 10 x 8 closet on a map of its own, in a location of its own, selected.
    static int closet_map(int rooms_max) {
        mapgen_region_gen(40, 23);
        const int loc = location_add_empty();
        mapgen_location(loc)->rooms_max = static_cast<uint8_t>(rooms_max);
        const int id = mapgen_add_empty_room(10, 8);
        map_select(id);
        const std::string wall(10, '2'), top(10, '3'), floor = "2" + std::string(8, '1') + "2";
        const std::string grid = wall + top + floor + floor + floor + floor + wall + top;
        roomdef_plot_from_grid(grid.c_str(), 10, 8, nullptr);
        mapgen_room(id)->locationid = static_cast<uint8_t>(loc);
        return id;
    }
    // The door at (10, 10) of a fresh region linked into a new location of def,
    // its entry room built: null where the room could not be made.
    static TILE *enter_location(int def, int *loc) {
        mapgen_region_gen(40, 23);
        *loc = location_add_for_locdef_id(def);
        TILE *a = map_tile(10, 10);
        location_config_entry_link(a, 0, -1, 1, *loc);
        return mapgen_complete_door_link(a, 10, 10) == 1 ? a : nullptr;
    }
    static int count_kind(int kind) {
        int n = 0;
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) n += map_tile(x, y)->id == kind;
        return n;
    }
};

TEST_F(Mapgen, EdgePositionsKeepOffTheCorners) {
    // Only the corner columns are kept off: a door can stand next to them.
    struct Row { int w; float fraction; int x; } rows[] = {
        {4, 0.0f, 1}, {4, 0.9f, 2}, {5, 0.0f, 1}, {5, 1.0f, 3}, {6, 0.0f, 1}, {6, 1.0f, 4},
        {40, 0.0f, 1}, {40, 0.5f, 20}, {40, 1.0f, 38}, {40, 0.3f, 12}, {2, 0.5f, 1}, {1, 1.0f, 1},
    };
    for (const Row &r : rows) {
        map_select(1);
        ASSERT_EQ(map_init(r.w, 10), 1);
        int x, y;
        get_edge_shift_tile_pos(EDGE_TOP, r.fraction, &x, &y);
        EXPECT_EQ(x, r.x) << r.w << " " << r.fraction;
        EXPECT_EQ(y, 1);
        get_edge_shift_tile_pos(EDGE_BOTTOM, r.fraction, &x, &y);
        EXPECT_EQ(y, 9);
    }
    // A fraction that is no number takes the first cell past the corner.
    ASSERT_EQ(map_init(40, 10), 1);
    int nx = -1, ny = -1;
    get_edge_shift_tile_pos(EDGE_TOP, std::nanf(""), &nx, &ny);
    EXPECT_EQ(nx, 1);
    get_edge_shift_tile_pos(EDGE_LEFT, std::nanf(""), &nx, &ny);
    EXPECT_EQ(ny, 1);
    // A cell's own fraction gives the cell back.
    for (int x = 1; x < 39; ++x) {
        int gx, gy;
        get_edge_shift_tile_pos(EDGE_TOP, static_cast<float>(x) / 40.0f, &gx, &gy);
        EXPECT_EQ(gx, x);
    }
}

TEST_F(Mapgen, PlainBoxHasFloorInsideItsWalls) {
    map_select(1);
    roomdef_plot_box(4, 6, nullptr);
    ASSERT_EQ(map_tiles_w(), 4);
    ASSERT_EQ(map_tiles_h(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(map_tile(x, y)->id == TILE_FLOOR, y >= 2 && y <= 3 && x >= 1 && x <= 2) << x << "," << y;
    roomdef_plot_box(1, 1, nullptr);  // at least 4 x 5
    EXPECT_EQ(map_tiles_w(), 4);
    EXPECT_EQ(map_tiles_h(), 5);
    roomdef_plot_box(600, 5, nullptr);  // at most what a map side holds
    EXPECT_EQ(map_tiles_w(), MAP_SIDE_MAX);
    EXPECT_EQ(map_tiles_h(), 5);
    roomdef_empty_room(3, MAP_SIDE_MAX + 1);
    EXPECT_EQ(map_tiles_w(), 3);
    EXPECT_EQ(map_tiles_h(), MAP_SIDE_MAX);
}

// A link keeps the far door's cell in 8 bits a side: no door goes where its
// link could not name it, and a door there is left unlinked, said once.
TEST_F(Mapgen, DoorsStayWhereALinkCanNameThem) {
    const int w = 300;
    const std::string wall(w, '2'), top(w, '3'), floor = "2" + std::string(w - 2, '1') + "2";
    const std::string grid = wall + top + floor + floor + wall + top;
    mapgen_region_gen(40, 23);
    struct Row { int x; bool placed; } rows[] = {{254, true}, {255, true}, {256, false}, {290, false}};
    for (const Row &r : rows) {
        const int id = mapgen_add_empty_room(w, 6);
        ASSERT_GT(id, 0);
        MapSelection sel(id);
        roomdef_plot_from_grid(grid.c_str(), w, 6, nullptr);
        VEC2 pos{};
        const TILE *d = mapgen_place_room_door_link(id, EDGE_TOP, (r.x + 0.5f) / w, &pos);
        EXPECT_EQ(d != nullptr, r.placed) << r.x;
        // A walk along the edge from past the limit finds a place within it.
        d = scan_and_place_room_door_link(id, EDGE_TOP, &pos, 290.5f / w);
        ASSERT_NE(d, nullptr) << r.x;
        EXPECT_LE(pos.x, 255.0f) << r.x;
    }
    // A door a script put past tile 255 stays unlinked; the log says so once.
    const fs::path log = file_save_path(error_log_name());
    std::error_code ec;
    fs::remove(log, ec);
    map_select(game.map_count - 1);
    for (const int x : {256, 280}) {
        TILE *t = mapgen_set_tile(x, 1, TILE_LINK_DOOR);
        ASSERT_NE(t, nullptr);
        const int maps = game.map_count;
        EXPECT_EQ(mapgen_complete_door_link(t, x, 1), 0) << x;
        EXPECT_FALSE(mapgen_door_is_linked(t)) << x;
        EXPECT_EQ(game.map_count, maps) << x;  // no room made for it
    }
    std::ifstream in(log, std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("Door at tile 256,1 not linked: a door link holds tiles 0 to 255.\n"), std::string::npos)
        << said;
    EXPECT_EQ(said.find("280"), std::string::npos) << said;
    // The same limit down a left edge: a row a link can name, and the first past it.
    {
        const std::string side = "2" + std::string(4, '1') + "2";
        std::string tall = std::string(6, '2') + std::string(6, '3');
        for (int y = 2; y < w - 2; ++y) tall += side;
        tall += std::string(6, '2') + std::string(6, '3');
        struct Down { int y; bool placed; } downs[] = {{255, true}, {256, false}};
        for (const Down &r : downs) {
            const int id = mapgen_add_empty_room(6, w);
            ASSERT_GT(id, 0);
            MapSelection sel(id);
            roomdef_plot_from_grid(tall.c_str(), 6, w, nullptr);
            VEC2 pos{};
            const TILE *d = mapgen_place_room_door_link(id, EDGE_LEFT, (r.y + 0.5f) / w, &pos);
            EXPECT_EQ(d != nullptr, r.placed) << r.y;
            if (d) {
                EXPECT_EQ(pos.y, static_cast<float>(r.y));
            }
        }
    }
}

TEST_F(Mapgen, RegionSizes) {
    mapgen_region_gen(40, 23);
    EXPECT_EQ(map_tiles_w(), 40);  // the region definition's own 40 x 25
    EXPECT_EQ(map_tiles_h(), 25);
    regiondef_here()->w = 0;
    regiondef_here()->h = 0;
    clear();
    regiondef_here()->w = regiondef_here()->h = 0;
    mapgen_region_gen(40, 23);
    EXPECT_EQ(map_tiles_w(), 40);
    EXPECT_EQ(map_tiles_h(), 23);
    EXPECT_EQ(game.map_count, 1);
    EXPECT_EQ(game.mission.location_count, 1);
    for (const ROOM_EDGE &e : mapgen_room(0)->edges) EXPECT_EQ(e.leave, 1);
    EXPECT_EQ(map_tile(0, 0)->layers[0].quadlight, 15 & ~3 & ~5);
    EXPECT_EQ(map_tile(39, 22)->layers[0].quadlight, 15 & ~12 & ~10);
    EXPECT_EQ(map_tile(0, 22)->layers[0].flipx, 1);
    EXPECT_EQ(map_tile(5, 5)->layers[0].quadlight, 15);
    // A definition with one side only keeps the asked size.
    clear();
    regiondef_here()->w = 30;
    regiondef_here()->h = 0;
    mapgen_region_gen(40, 23);
    EXPECT_EQ(map_tiles_w(), 40);
    EXPECT_EQ(map_tiles_h(), 23);
    // One cell is a side too.
    for (const int side : {0, 1}) {
        clear();
        regiondef_here()->w = side ? 5 : 1;
        regiondef_here()->h = side ? 1 : 5;
        mapgen_region_gen(40, 23);
        EXPECT_EQ(map_tiles_w(), side ? 5 : 1);
        EXPECT_EQ(map_tiles_h(), side ? 1 : 5);
    }
    regiondef_here()->w = regiondef_here()->h = 0;
    // The region's own location is set up too: it draws its seed.
    clear();
    mapgen_region_gen(40, 23);
    EXPECT_NE(mapgen_location(0)->seed, 0);
    // An empty region: the asked size, one map, junk on its street.
    clear();
    mapgen_empty_region_gen(30, 20);
    EXPECT_EQ(map_tiles_w(), 30);
    EXPECT_EQ(map_tiles_h(), 20);
    EXPECT_EQ(game.map_count, 1);
    int junk = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) junk += map_tile(x, y)->layers[2].spriteid != 0;
    EXPECT_GT(junk, 0);
    map_select(7);  // a map with no tiles has no edges to darken
    mapgen_darken_edges();
    map_select(8);  // one tile wide: both side edges are the same column
    ASSERT_EQ(map_init(1, 3), 1);
    map_clear_to(TILE_FLOOR);
    mapgen_darken_edges();
    EXPECT_EQ(map_tile(0, 1)->layers[0].quadlight, 15 & ~3 & ~12);
    ASSERT_EQ(map_init(3, 1), 1);  // one tile tall: the top and bottom edges too
    map_clear_to(TILE_FLOOR);
    mapgen_darken_edges();
    EXPECT_EQ(map_tile(1, 0)->layers[0].quadlight, 15 & ~5 & ~10);
    map_select(0);
}

// The street region's bytes at each size, pinned: made fresh, and made again
// over the array of a larger map of other tiles, as a new mission does.
TEST_F(Mapgen, AStreetRegionIsTheSameBytesAtEverySize) {
    const struct { int w, h; uint64_t digest; } rows[] = {
        {1, 5, 375696093505543785u},     {5, 1, 5177443312724128233u},   {40, 25, 13098237865474742142u},
        {64, 64, 7873890473229856163u},  {300, 7, 7073417685568431545u}, {512, 512, 13477485928192832931u},
    };
    // Sheet ids of its own, whatever sheets other tests loaded.
    const int32_t kept_base = street_tiles_base_id;
    street_tiles_base_id = 4000;
    auto street_digest = [](int w, int h) {
        regiondef_here()->w = w;
        regiondef_here()->h = h;
        mapgen_region_gen(40, 23);
        EXPECT_EQ(map_tiles_w(), w);
        EXPECT_EQ(map_tiles_h(), h);
        // FNV-1a a word at a time: the largest map is 71 MB.
        static_assert(sizeof(TILE) % sizeof(uint64_t) == 0);
        const size_t words = sizeof(TILE) / sizeof(uint64_t) * static_cast<size_t>(w) * h;
        uint64_t d = RECORD_HASH_START;
        for (size_t i = 0; i < words; ++i) {
            uint64_t word;
            std::memcpy(&word, reinterpret_cast<const char *>(map_tile(0, 0)) + i * sizeof word, sizeof word);
            d = (d ^ word) * 1099511628211ull;
        }
        const int32_t size[2] = {map_pixels_w(), map_pixels_h()};
        return bytes_hash(d, size, sizeof size);
    };
    for (const auto &r : rows) {
        clear();
        EXPECT_EQ(street_digest(r.w, r.h), r.digest) << r.w << "x" << r.h;
        // Again over a larger map of blocks: nothing of it is left.
        map_select(0);
        ASSERT_EQ(map_init(MAP_SIDE_MAX, MAP_SIDE_MAX), 1);
        map_clear_to(TILE_BLOCK);
        map_tile(0, 0)->wet = 9;
        map_tile(r.w - 1, r.h - 1)->pickle.zombietype = 3;
        game.map_count = 0;
        game.mission.location_count = 0;
        game.gameseed = 12345;
        mrand_seed = 777;
        EXPECT_EQ(street_digest(r.w, r.h), r.digest) << r.w << "x" << r.h << " made again";
    }
    // A street kind that tiles by group goes through the tile writer cell by cell.
    clear();
    tile_info_[TILE_STREET].group_flag = 1;
    regiondef_here()->w = 5;
    regiondef_here()->h = 4;
    mapgen_region_gen(40, 23);
    EXPECT_EQ(map_tile(2, 2)->group_bits, 15);
    EXPECT_EQ(map_tile(0, 0)->group_bits, 2 | 4);
    EXPECT_EQ(map_tile(4, 3)->layers[0].spriteid, 4005);
    tiledef_init();
    regiondef_here()->w = regiondef_here()->h = 0;
    street_tiles_base_id = kept_base;
}

int box_cells = 0, box_last_x = -1, box_last_y = -1;
int count_box_cell(MAPGEN_BOX *b) {
    ++box_cells;
    box_last_x = b->x, box_last_y = b->y;
    return 0;
}
int count_first_of_column(MAPGEN_BOX *b) {
    count_box_cell(b);
    return 1;  // the rest of this column is left
}

TEST_F(Mapgen, BoxWalksVisitEveryCellOnTheMap) {
    regiondef_here()->w = regiondef_here()->h = 0;
    mapgen_region_gen(10, 10);
    ASSERT_EQ(map_tiles_w(), 10);
    struct Row { int x0, y0, x1, y1, cells, last_x, last_y; } rows[] = {
        {2, 2, 5, 4, 12, 5, 4}, {7, 7, 12, 12, 9, 9, 9}, {-3, 0, 0, 0, 1, 0, 0}, {4, 4, 4, 4, 1, 4, 4}, {5, 5, 4, 4, 0, -1, -1},
    };
    for (const Row &r : rows) {
        box_cells = 0, box_last_x = box_last_y = -1;
        mapgen_do_box_ex(r.x0, r.y0, r.x1, r.y1, TILE_LOT, 0, 0, 0, count_box_cell);
        EXPECT_EQ(box_cells, r.cells) << r.x0 << "," << r.y0;
        EXPECT_EQ(box_last_x, r.last_x) << r.x0 << "," << r.y0;
        EXPECT_EQ(box_last_y, r.last_y) << r.x0 << "," << r.y0;
    }
    // A callback that answers non-zero ends its column: the walk goes on at the next one's top.
    box_cells = 0, box_last_x = box_last_y = -1;
    mapgen_do_box_ex(2, 2, 5, 4, TILE_LOT, 0, 0, 0, count_first_of_column);
    EXPECT_EQ(box_cells, 4);
    EXPECT_EQ(box_last_x, 5);
    EXPECT_EQ(box_last_y, 2);
}

// A blank map of its own: every tile kind none, every layer empty.
void blank_lot_map(int w, int h) {
    map_select(0);
    ASSERT_EQ(map_init(w, h), 1);
    map_clear_to(TILE_NONE);
}

TEST_F(Mapgen, LotsPieceTheirBoxesAndMarkTheirMiddles) {
    blank_lot_map(12, 14);
    const int32_t saved_base = street_tiles_base_id;
    street_tiles_base_id = 1000;  // piece 0 must not read as an empty layer
    const int base = street_tiles_base_id;
    // The nine pieces: row 0, 1 or 2 times 16 plus column 0, 1 or 2; the middle is lot, the rim sidewalk.
    mapgen_place_base_lot(2, 2, 5, 4);
    struct Cell { int x, y, piece, kind; };
    for (const Cell &c : {Cell{2, 2, 0, TILE_SIDEWALK}, Cell{3, 2, 1, TILE_SIDEWALK}, Cell{5, 2, 2, TILE_SIDEWALK},
                          Cell{2, 3, 16, TILE_SIDEWALK}, Cell{3, 3, 17, TILE_LOT}, Cell{4, 3, 17, TILE_LOT},
                          Cell{5, 3, 18, TILE_SIDEWALK}, Cell{2, 4, 32, TILE_SIDEWALK}, Cell{4, 4, 33, TILE_SIDEWALK},
                          Cell{5, 4, 34, TILE_SIDEWALK}}) {
        EXPECT_EQ(map_tile(c.x, c.y)->layers[0].spriteid, base + c.piece) << c.x << "," << c.y;
        EXPECT_EQ(map_tile(c.x, c.y)->id, c.kind) << c.x << "," << c.y;
    }
    EXPECT_EQ(map_tile(6, 3)->id, TILE_NONE);

    // An outline only: the rim on layer 1, the inside untouched; a one-row outline is all rim.
    mapgen_place_base_lot_sidewalk(2, 6, 6, 9);
    mapgen_place_base_lot_sidewalk(2, 11, 6, 11);
    mapgen_place_base_lot_sidewalk(-3, 12, 1, 20);  // off the map to the left and below
    mapgen_place_base_lot_sidewalk(8, -2, 11, 0);   // off the top: its bottom rim is row 0
    struct Rim { int x, y; bool set; };
    for (const Rim &r : {Rim{2, 6, true}, Rim{4, 6, true}, Rim{6, 7, true}, Rim{4, 9, true}, Rim{3, 7, false},
                         Rim{5, 8, false}, Rim{2, 11, true}, Rim{4, 11, true}, Rim{6, 11, true}, Rim{0, 12, true},
                         Rim{1, 13, true}, Rim{0, 13, false}, Rim{1, 12, true}, Rim{9, 0, true}, Rim{10, 0, true},
                         Rim{8, 0, true}, Rim{9, 1, false}}) {
        EXPECT_EQ(map_tile(r.x, r.y)->layers[1].spriteid != 0, r.set) << r.x << "," << r.y;
        EXPECT_EQ(map_tile(r.x, r.y)->layers[0].spriteid, 0) << r.x << "," << r.y;
    }
    street_tiles_base_id = saved_base;
}

TEST_F(Mapgen, AnEdgedBoxRimTakesTheNextFreeLayerUpToTheCeiling) {
    blank_lot_map(8, 8);
    const int base = 500;
    // The rim cell (1, 1) with layers from 1 up filled beforehand; the middle (2, 2) keeps the floor layer.
    struct Row { int filled, max_layer, layer; };
    for (const Row &r : {Row{0, 3, 1}, Row{1, 3, 2}, Row{2, 3, 3}, Row{3, 3, 3}, Row{3, 4, 4}, Row{4, 4, 4},
                         Row{2, 2, 2}}) {
        TILE *rim = map_tile(1, 1);
        std::memset(rim->layers, 0, sizeof rim->layers);
        for (int l = 1; l <= r.filled; ++l) rim->layers[l].spriteid = 7;
        mapgen_set_max_layer(r.max_layer);
        mapgen_place_edged_box(1, 1, 4, 4, base, 0, 0);
        for (int l = 0; l < LAYER_COUNT; ++l)
            EXPECT_EQ(rim->layers[l].spriteid, l == r.layer ? base : l <= r.filled && l > 0 ? 7 : 0)
                << "filled " << r.filled << " max " << r.max_layer << " layer " << l;
        EXPECT_EQ(map_tile(2, 2)->layers[0].spriteid, base + 17);
        EXPECT_EQ(map_tile(2, 2)->layers[1].spriteid, 0);
    }
    // A middle range from 0 is a range too.
    mapgen_place_edged_box(1, 1, 4, 4, base, 0, 5);
    EXPECT_LE(map_tile(2, 2)->layers[0].spriteid, 5);
    EXPECT_LE(map_tile(3, 3)->layers[0].spriteid, 5);
    // A grass lot shifts its rim inward: the left column right, the right column left, the rows between not sideways.
    blank_lot_map(8, 8);
    mapgen_do_box_ex(0, 0, 7, 7, 0, base, 0, 0, plot_edged_grasslot);
    int left = 0, right = 0;
    for (int y = 0; y < 8; ++y) {
        left += map_tile(0, y)->layers[1].offx;
        right += map_tile(7, y)->layers[1].offx;
        EXPECT_GE(map_tile(0, y)->layers[1].offx, 0) << y;
        EXPECT_LE(map_tile(7, y)->layers[1].offx, 0) << y;
    }
    for (int x = 1; x < 7; ++x) {
        EXPECT_EQ(map_tile(x, 0)->layers[1].offx, 0) << x;
        EXPECT_EQ(map_tile(x, 7)->layers[1].offx, 0) << x;
    }
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 0);
    // and the top row down, the bottom row up, the columns between not at all.
    int top = 0, bottom = 0;
    for (int x = 0; x < 8; ++x) {
        top += map_tile(x, 0)->layers[1].offy;
        bottom += map_tile(x, 7)->layers[1].offy;
    }
    for (int y = 1; y < 7; ++y) {
        EXPECT_EQ(map_tile(0, y)->layers[1].offy, 0) << y;
        EXPECT_EQ(map_tile(7, y)->layers[1].offy, 0) << y;
    }
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, 0);
    int flipped = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool rim = x == 0 || x == 7 || y == 0 || y == 7;
            if (rim) EXPECT_EQ(map_tile(x, y)->layers[0].flipx, 0) << x << "," << y;
            else flipped += map_tile(x, y)->layers[0].flipx;
        }
    EXPECT_GT(flipped, 0);
}

TEST_F(Mapgen, AnEmptyLotHasTwoWallRowsThenFloorAndKeepsAKindFromRowThree) {
    blank_lot_map(10, 10);
    const int base = building_tiles_base_id + 294;
    // Kinds set beforehand, and offsets on the floor and wall-side layers, to see which the lot resets.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            TILE *t = map_tile(x, y);
            if (x == 3) t->id = TILE_STREET;
            t->layers[0].offx = t->layers[LAYER_WALLSIDE].offx = 3;
            t->layers[1].spriteid = 9;
        }
    mapgen_place_empty_lot(1, 1, 5, 7);
    struct Cell { int x, y, kind, layer, lo, hi; int floor_off, wall_off; };
    const Cell cells[] = {
        {1, 1, TILE_BLOCK, LAYER_WALLSIDE, 0, 0, 3, 0},           {5, 2, TILE_BLOCK, LAYER_WALLSIDE, 20, 20, 3, 0},
        {3, 1, TILE_BLOCK, LAYER_WALLSIDE, 1, 5, 3, 0},           {1, 3, TILE_LOT, 0, 28, 28, 3, 0},
        {3, 3, TILE_STREET, 0, 29, 33, 3, 0},                     {1, 4, TILE_LOT, 0, 42, 56, 3, 0},
        {3, 4, TILE_STREET, 0, 43, 61, 0, 3},  // row 3 over a kind: the floor only
        {2, 4, TILE_LOT, 0, 43, 61, 3, 0},        {4, 4, TILE_LOT, 0, 43, 61, 3, 0},
        {5, 4, TILE_LOT, 0, 48, 62, 3, 0},
        {5, 7, TILE_LOT, 0, 62, 90, 3, 0},
    };
    for (const Cell &c : cells) {
        const TILE *t = map_tile(c.x, c.y);
        EXPECT_EQ(t->id, c.kind) << c.x << "," << c.y;
        EXPECT_GE(t->layers[c.layer].spriteid, base + c.lo) << c.x << "," << c.y;
        EXPECT_LE(t->layers[c.layer].spriteid, base + c.hi) << c.x << "," << c.y;
        EXPECT_EQ(t->layers[1].spriteid, 0) << c.x << "," << c.y;
        EXPECT_EQ(t->layers[0].offx, c.floor_off) << c.x << "," << c.y;
        EXPECT_EQ(t->layers[LAYER_WALLSIDE].offx, c.wall_off) << c.x << "," << c.y;
    }
    EXPECT_EQ(map_tile(1, 8)->id, TILE_NONE);
    EXPECT_EQ(map_tile(6, 1)->id, TILE_NONE);
    // The fourth row is the sheet's row 3 or, one time in three, row 4.
    blank_lot_map(40, 8);
    mapgen_place_empty_lot(0, 0, 39, 7);
    int rows[7] = {};
    for (int x = 0; x < 40; ++x) ++rows[std::clamp((map_tile(x, 3)->layers[0].spriteid - base) / 14, 0, 6)];
    EXPECT_EQ(rows[3] + rows[4], 40);
    EXPECT_GT(rows[3], rows[4]);
    EXPECT_GT(rows[4], 0);
    // Between the end columns the first three rows take every one of the five middle pieces.
    bool middle[14] = {};
    for (int y = 0; y < 3; ++y)
        for (int x = 1; x < 39; ++x) {
            const TILE *t = map_tile(x, y);
            const int s = (y < 2 ? t->layers[LAYER_WALLSIDE].spriteid : t->layers[0].spriteid) - base;
            middle[std::clamp(s - 14 * y, 0, 13)] = true;
        }
    for (int col = 0; col < 14; ++col) EXPECT_EQ(middle[col], col >= 1 && col <= 5) << col;
}

TEST_F(Mapgen, JunkLandsOnATenthOfTheSidewalkAndAHalfAsMuchOfTheLots) {
    // Three bands of 40000 tiles: the share of each kind that gets junk on layer 2.
    blank_lot_map(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) map_tile(x, y)->id = static_cast<int8_t>(x < 60 ? TILE_SIDEWALK : x < 120 ? TILE_LOT : x < 180 ? TILE_STREET : TILE_BLOCK);
    mapgen_scatter_junk();
    // Each junk sprite is one of the fifteen from piece 48 of the street sheet.
    struct Band { int x0, x1; double lo, hi; };
    for (const Band &b : {Band{0, 60, 0.094, 0.106}, Band{60, 120, 0.045, 0.055}, Band{120, 180, 0.045, 0.055}, Band{180, 200, 0, 0}}) {
        int junk = 0, lo = 1 << 20, hi = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = b.x0; x < b.x1; ++x) {
                const int s = map_tile(x, y)->layers[2].spriteid;
                if (s == 0) continue;
                ++junk;
                lo = std::min(lo, s - street_tiles_base_id);
                hi = std::max(hi, s - street_tiles_base_id);
            }
        const double share = junk / (200.0 * (b.x1 - b.x0));
        EXPECT_GE(share, b.lo) << b.x0;
        EXPECT_LE(share, b.hi) << b.x0;
        if (junk) {
            EXPECT_EQ(lo, 48) << b.x0;
            EXPECT_EQ(hi, 62) << b.x0;
        }
    }
    // On the street the last two pieces come only with the rarest draw: a fifth of the junk, two in fifteen of it.
    int street = 0, top_two = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 120; x < 180; ++x) {
            const int s = map_tile(x, y)->layers[2].spriteid - street_tiles_base_id;
            street += s >= 48;
            top_two += s >= 61;
        }
    EXPECT_LT(top_two, street * 6 / 100);
    // A tenth of the street takes one of the sixteen street variants.
    int variants = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 120; x < 180; ++x) {
            const int s = map_tile(x, y)->layers[0].spriteid - street_tiles_base_id;
            variants += s >= 64 && s < 80;
        }
    EXPECT_GE(variants, 12000 * 94 / 1000);
    EXPECT_LE(variants, 12000 * 106 / 1000);
    // Piece 60, the last of the common draws, comes with them too, not with the rarest only.
    int piece_60 = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 120; x < 180; ++x) piece_60 += map_tile(x, y)->layers[2].spriteid - street_tiles_base_id == 60;
    EXPECT_GT(piece_60, street * 4 / 100);
}

TEST_F(Mapgen, NoOutsideRegionHasOneDoorIntoABuiltEntryRoom) {
    closet_location(3);
    regiondef_start_locdef_choice("");
    regiondef_set_locdef_count(5);
    regiondef_set_locdef_weight(1);
    regiondef_here()->no_outside = 1;
    mapgen_region_gen(40, 23);
    ASSERT_EQ(map_selected(), 0);
    EXPECT_EQ(map_tiles_w(), 10);
    EXPECT_EQ(map_tiles_h(), 10);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 1);
    const TILE *door = map_tile(5, 1);
    ASSERT_EQ(door->id, TILE_LINK_DOOR);
    EXPECT_EQ(door->edge, EDGE_TOP);
    EXPECT_TRUE(mapgen_door_is_linked(door));
    EXPECT_EQ(door->roomid, 1);
    EXPECT_GE(game.map_count, 2);
    const ROOM *entry = mapgen_room(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->built, 1);
    EXPECT_EQ(mapgen_location(1)->entry_map, 1);
    // The back door on the bottom edge leads back to (5, 1) of the region.
    map_select(1);
    const TILE *back = map_tile(door->destx, door->desty);
    ASSERT_EQ(back->id, TILE_LINK_DOOR);
    EXPECT_EQ(back->edge, EDGE_BOTTOM);
    EXPECT_EQ(back->destx, 5);
    EXPECT_EQ(back->desty, 1);
    EXPECT_EQ(back->roomid, 0);
    // A linked door completes at once and builds nothing.
    map_select(0);
    const int maps = game.map_count;
    EXPECT_EQ(mapgen_complete_door_link(map_tile(5, 1), 5, 1), 1);
    EXPECT_EQ(game.map_count, maps);
}

TEST_F(Mapgen, BuildingsAndTheirDoors) {
    mapgen_region_gen(40, 23);
    location_add_empty();
    location_add_empty();
    script_set_map_anchor(5 * 16.0f, 10 * 16.0f);
    // Facade blocks clear a flip left under them; the door keeps its own.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 12; ++x) map_tile(x, y)->layers[LAYER_WALLSIDE].flipx = 1;
    mapgen_plot_cabin(7, 2, 1);
    {
        int blocks = 0;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 12; ++x) {
                const TILE *c = map_tile(x, y);
                if (c->id != TILE_BLOCK || c->layers[LAYER_WALLSIDE].spriteid == 0) continue;
                ++blocks;
                EXPECT_EQ(c->layers[LAYER_WALLSIDE].flipx, 0) << x << "," << y;
            }
        EXPECT_GT(blocks, 0);
        const TILE *door = map_tile(mapgen_location(1)->door_x, mapgen_location(1)->door_y);
        ASSERT_EQ(door->id, TILE_LINK_DOOR);
        EXPECT_EQ(door->layers[LAYER_WALLSIDE].flipx, 1);
    }
    EXPECT_EQ(mapgen_last_build_size().x, 3.0f);
    EXPECT_EQ(mapgen_last_build_size().y, 4.0f);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 1);
    EXPECT_EQ(game.pending_door_links, 1);
    EXPECT_EQ(mapgen_last_build_door_xy().y, 9.0f);
    EXPECT_EQ(mapgen_location(1)->door_y, 9);
    // A front wholly above the map has no door cell: nothing records a door, nothing waits to be linked.
    game.pending_door_links = 0;
    script_set_map_anchor(20 * 16.0f, 0.0f);
    mapgen_plot_cabin(7, 4, 2);
    EXPECT_EQ(mapgen_last_build_size().x, 4.0f);
    EXPECT_EQ(mapgen_last_build_door_xy().x, 0.0f);
    EXPECT_EQ(mapgen_last_build_door_xy().y, 0.0f);
    EXPECT_EQ(mapgen_location(2)->door_x, 0);
    EXPECT_EQ(mapgen_location(2)->door_y, 0);
    EXPECT_EQ(game.pending_door_links, 0);

    script_set_map_anchor(10 * 16.0f, 20 * 16.0f);
    mapgen_plot_yallmart(0, 0, 2, 2);
    EXPECT_EQ(mapgen_last_build_size().x, 18.0f);
    EXPECT_EQ(mapgen_last_build_size().y, 11.0f);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 5);
    EXPECT_EQ(mapgen_location(2)->allow_double_doors, 1);
    for (int x = 10; x < 28; ++x) EXPECT_EQ(map_tile(x, 9)->id == TILE_BLOCK, true) << x;

    // A plan without a door places none and asks for no links.
    game.pending_door_links = 0;
    BUILDING_PLAN plan;
    mapgen_building_start(&plan);
    plan.plan = "..............";
    script_set_map_anchor(30 * 16.0f, 20 * 16.0f);
    mapgen_plot_building(&plan, 0, 5, 0, 1);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 5);
    EXPECT_EQ(game.pending_door_links, 0);
    // A plan shorter than one row plots nothing.
    plan.plan = "abc";
    const VEC2 size_before = mapgen_last_build_size();
    mapgen_plot_building(&plan, 0, 7, 0, 1);
    EXPECT_EQ(mapgen_last_build_size().x, size_before.x);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 5);
    // A plan with no columns plots nothing.
    plan.plan = "..............";
    plan.columns = 0;
    mapgen_plot_building(&plan, 0, 7, 0, 1);
    EXPECT_EQ(mapgen_last_build_size().x, size_before.x);
    plan.columns = 7;
    // A plan of one column is one row a plan letter: its side column is drawn.
    plan.plan = "..";
    plan.columns = 1;
    script_set_map_anchor(20 * 16.0f, 8 * 16.0f);
    mapgen_plot_building(&plan, 0, 4, 0, 1);
    EXPECT_EQ(mapgen_last_build_size().y, 2.0f);
    EXPECT_EQ(map_tile(20, 7)->id, TILE_BLOCK);
    plan.columns = 7;
    // A plan of one row plots that row.
    plan.plan = ".......";
    script_set_map_anchor(20 * 16.0f, 5 * 16.0f);
    mapgen_plot_building(&plan, 0, 5, 0, 1);
    EXPECT_EQ(mapgen_last_build_size().y, 1.0f);
    for (int x = 20; x < 25; ++x) EXPECT_EQ(map_tile(x, 4)->id, TILE_BLOCK) << x;
    EXPECT_NE(map_tile(20, 3)->id, TILE_BLOCK);
    // With the default plan the door is linked to the location.
    plan.plan = nullptr;
    mapgen_building_start(&plan);
    mapgen_plot_building(&plan, 1, 6, 2, 1);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 6);
    EXPECT_EQ(mapgen_last_build_size().y, 9.0f);
    EXPECT_EQ(game.pending_door_links, 1);
    // The door is two cells tall: the one above it is its top half, a block with the leaf's top.
    const int dx = static_cast<int>(mapgen_last_build_door_xy().x), dy = static_cast<int>(mapgen_last_build_door_xy().y);
    const TILE *top = map_tile(dx, dy - 1);
    EXPECT_EQ(top->id, TILE_BLOCK);
    EXPECT_EQ(top->layers[LAYER_WALLTOP].spriteid, 0);
    EXPECT_NE(top->layers[LAYER_WALLSIDE].spriteid, 0);
    EXPECT_EQ(map_tile(dx, dy)->layers[LAYER_WALLTOP].spriteid, 0);
    EXPECT_EQ(count_kind(TILE_SHOP_SIGN), 0);  // a location without sign text has no sign
    // The gas bar: four by four pieces of its sheet on the top layer, nothing past them.
    const int16_t right_before = map_tile(34, 2)->layers[4].spriteid, below_before = map_tile(30, 6)->layers[4].spriteid;
    mapgen_add_gasbar(30, 2);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(map_tile(30 + col, 2 + row)->layers[4].spriteid, city_generic_tiles_base_id + 434 + 14 * row + col)
                << col << "," << row;
    EXPECT_EQ(map_tile(34, 2)->layers[4].spriteid, right_before);
    EXPECT_EQ(map_tile(30, 6)->layers[4].spriteid, below_before);
    EXPECT_EQ(mapgen_last_build_size().x, 4.0f);
    EXPECT_EQ(mapgen_last_build_size().y, 4.0f);
    // A store for no location has no doors.
    clear();
    mapgen_region_gen(40, 23);
    script_set_map_anchor(10 * 16.0f, 20 * 16.0f);
    mapgen_plot_yallmart(0, 0, 2, 0);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 0);
    EXPECT_EQ(mapgen_location(0)->allow_double_doors, 0);
}

// The plan row and column a building cell was drawn from, on a plan with its sheet at 1000 and one variant.
struct PlanCell { int row, col; };
PlanCell plan_cell(int x, int y, const BUILDING_PLAN &plan, int layer = LAYER_WALLTOP) {
    const int v = map_tile(x, y)->layers[layer].spriteid - plan.sheet_base;
    return PlanCell{v / plan.columns, v % plan.columns};
}

BUILDING_PLAN seven_column_plan() {
    BUILDING_PLAN plan;
    mapgen_building_start(&plan);
    plan.sheet_base = 1000;
    plan.variants = plan.variants_per_row = 1;
    plan.columns = 7;
    return plan;
}

TEST_F(Mapgen, PlanRowsRepeatForExtraFloorsAndTheDoorTakesItsPlanColumn) {
    mapgen_region_gen(40, 23);
    location_add_empty();
    BUILDING_PLAN plan = seven_column_plan();
    plan.repeat_row = 1;
    // Column 0 of the door row is a 'D' too: the door still takes the first one past the side.
    plan.plan = "......."
                "......."
                "D..D...";
    script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
    mapgen_plot_building(&plan, 0, 7, 2, 1);
    ASSERT_EQ(mapgen_last_build_size().y, 5.0f);
    // Two extra floors repeat row 1 after the first pass: rows 0, 1, 1, 1, 2.
    const int rows[] = {0, 1, 1, 1, 2};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(plan_cell(5, 7 + y, plan).row, rows[y]) << y;
    const int dx = static_cast<int>(mapgen_last_build_door_xy().x), dy = static_cast<int>(mapgen_last_build_door_xy().y);
    ASSERT_EQ(dy, 11);
    for (int k = 0; k < 2; ++k) {
        const PlanCell c = plan_cell(dx, dy - 1 + k, plan, LAYER_WALLSIDE);
        EXPECT_EQ(c.col, 3) << k;
        EXPECT_EQ(c.row, 1 + k) << k;  // the last two plan rows
    }
    // A door only in the side column: the leaf comes from the first column past the side.
    plan.repeat_row = 1;
    plan.plan = "......." "......." "D......";
    script_set_map_anchor(30 * 16.0f, 12 * 16.0f);
    mapgen_plot_building(&plan, 0, 7, 0, 1);
    {
        const int lx = static_cast<int>(mapgen_last_build_door_xy().x), ly = static_cast<int>(mapgen_last_build_door_xy().y);
        EXPECT_EQ(plan_cell(lx, ly, plan, LAYER_WALLSIDE).col, 1);
    }
    plan.plan = "......." "......." "D..D...";
    // A repeat row past the plan: the extra floors take its last row.
    plan.repeat_row = 5;
    script_set_map_anchor(20 * 16.0f, 12 * 16.0f);
    mapgen_plot_building(&plan, 0, 7, 2, 1);
    const int last[] = {0, 1, 2, 2, 2};
    for (int y = 0; y < 5; ++y) EXPECT_EQ(plan_cell(20, 7 + y, plan).row, last[y]) << y;
}

TEST_F(Mapgen, AGableRunStandsInTheMiddleWhenTheFrontIsWideEnough) {
    BUILDING_PLAN plan = seven_column_plan();
    plan.gable = 0;
    // (plan, width) -> the plan column of each top-row cell; 0 for a plain wall column (1 or 4).
    const char *two = "..GG..." "...D...", *three = ".GGG..." "...D...", *marked = "xxxxxxx" "...D...";
    // A gable plan: the run stands over the door, held inside the sides (empty cols: over the door).
    struct Row { const char *plan; int width; std::vector<int> cols; int gable = 0; };
    const Row rows[] = {
        {two, 7, {0, 0, 2, 3, 0, 0, 6}},
        {two, 6, {0, 2, 3, 0, 0, 6}},  // starts at (6 - 1) / 2 - 1
        {two, 5, {0, 2, 3, 0, 6}},
        {two, 3, {0, 0, 6}},
        {three, 4, {0, 0, 0, 6}},  // a run as wide as the inside is no gable
        {three, 5, {0, 1, 2, 3, 6}, 1},  // a gable as wide as it can be, wherever the door
        {two, 7, {}, 1},
        {marked, 10, {0, 1, 2, 3, 4, 5, 6, 5, 4, 6}},  // past the plan the two columns before the side repeat
    };
    for (const Row &r : rows) {
        plan.plan = r.plan;
        plan.gable = static_cast<int8_t>(r.gable);
        for (int seed = 0; seed < 8; ++seed) {
            mapgen_region_gen(40, 23);
            location_add_empty();
            mrand_seed = static_cast<uint32_t>(seed * 77 + 1);
            script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
            mapgen_plot_building(&plan, 0, r.width, 0, 1);
            const int door = static_cast<int>(mapgen_last_build_door_xy().x) - 5;  // its cells show the leaf
            std::vector<int> cols = r.cols;
            if (cols.empty()) {
                cols.assign(static_cast<size_t>(r.width), 0);
                cols.back() = 6;
                const int start = std::max(1, door - 1);
                cols[static_cast<size_t>(start)] = 2;
                cols[static_cast<size_t>(start) + 1] = 3;
            }
            for (int x = 0; x < r.width; ++x) {
                if (x == door) continue;
                const int col = plan_cell(5 + x, 10, plan).col;
                if (cols[static_cast<size_t>(x)] == 0 && x != 0) EXPECT_TRUE(col == 1 || col == 4) << r.width << " x " << x << " col " << col;
                else EXPECT_EQ(col, cols[static_cast<size_t>(x)]) << r.width << " x " << x << " door " << door;
            }
        }
    }
}

TEST_F(Mapgen, ABuildingPastTheRightEdgeKeepsItsDoorOnTheMap) {
    BUILDING_PLAN plan;
    mapgen_building_start(&plan);
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        mapgen_region_gen(40, 23);
        location_add_empty();
        game.pending_door_links = 0;
        mrand_seed = seed;
        script_set_map_anchor(36 * 16.0f, 12 * 16.0f);
        mapgen_plot_building(&plan, 0, 8, 0, 1);
        EXPECT_EQ(count_kind(TILE_LINK_DOOR), 1) << seed;
        EXPECT_EQ(game.pending_door_links, 1) << seed;
        EXPECT_LE(mapgen_last_build_door_xy().x, 39.0f) << seed;
    }
    // Anchored on the first row the cells over the door are off the map: they are skipped.
    mapgen_region_gen(40, 23);
    location_add_empty();
    script_set_map_anchor(10 * 16.0f, 0.0f);
    mapgen_plot_building(&plan, 0, 8, 0, 1);
    EXPECT_EQ(mapgen_last_build_size().x, 8.0f);
}

TEST_F(Mapgen, HousePrefabs) {
    // (plotter, width asked, location) -> size, doors placed, door row below the anchor
    struct Row { int kind, width, location; float w, h; int doors; };
    const Row rows[] = {
        {1, 2, 1, 3, 4, 1}, {1, 6, -1, 6, 4, 0}, {1, 6, 60, 0, 0, 0},  // house1: no record plots nothing
        {2, 3, 1, 5, 5, 1}, {2, 8, 0, 8, 5, 0},
        {3, 2, 1, 3, 5, 1}, {3, 7, 0, 7, 5, 0},
    };
    for (const Row &r : rows) {
        mapgen_buildings_reset();
        mapgen_region_gen(40, 23);
        location_add_empty();
        game.pending_door_links = 0;
        const int before = count_kind(TILE_LINK_DOOR);
        script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
        if (r.kind == 1) mapgen_plot_house1(7, r.width, r.location);
        if (r.kind == 2) mapgen_plot_house2(11, 3, r.width, r.location);
        if (r.kind == 3) mapgen_plot_house3(13, 2, r.width, r.location);
        SCOPED_TRACE(testing::Message() << r.kind << " " << r.width << " " << r.location);
        EXPECT_EQ(mapgen_last_build_size().x, r.w);
        EXPECT_EQ(mapgen_last_build_size().y, r.h);
        EXPECT_EQ(count_kind(TILE_LINK_DOOR) - before, r.doors);
        EXPECT_EQ(game.pending_door_links, r.doors);
        if (r.doors) {
            EXPECT_EQ(mapgen_last_build_door_xy().y, 11.0f);  // the bottom row
            EXPECT_EQ(mapgen_location(1)->door_y, 11);
            const TILE *door = map_tile(mapgen_location(1)->door_x, 11);
            EXPECT_EQ(door->locationid, 1);
        }
        // Every cell of the front is a block, the row above the anchor included; the anchor's row is left.
        for (int x = 5; x < 5 + static_cast<int>(r.w); ++x) {
            for (int y = 12 - static_cast<int>(r.h); y < 12; ++y) {
                const TILE *t = map_tile(x, y);
                EXPECT_TRUE(t->id == TILE_BLOCK || t->id == TILE_LINK_DOOR) << x << "," << y;
            }
            EXPECT_EQ(map_tile(x, 12)->id, TILE_STREET) << x;
        }
    }
    // The first house's column stands under the roof row; the third house's sides are the sheet's end columns.
    clear();
    mapgen_region_gen(40, 23);
    script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
    mapgen_plot_house1(4, 8, -1);
    for (int x = 5; x < 13; ++x) EXPECT_EQ(map_tile(x, 8)->layers[LAYER_WALLSIDE].spriteid, 0) << x;
    {
        int columns = 0;
        for (int x = 6; x < 12; ++x) {
            if (map_tile(x, 9)->layers[LAYER_WALLSIDE].spriteid != houses_tiles_base_id + 19) continue;
            ++columns;
            EXPECT_EQ(map_tile(x, 10)->layers[LAYER_WALLSIDE].spriteid, houses_tiles_base_id + 33) << x;
            EXPECT_EQ(map_tile(x, 11)->layers[LAYER_WALLSIDE].spriteid, houses_tiles_base_id + 47) << x;
        }
        EXPECT_EQ(columns, 1);
    }
    mapgen_plot_house3(13, 0, 6, 0);
    for (int row = 0; row < 5; ++row) {
        const int sheet = houses_tiles_base_id + 308, layer = row < 3 ? LAYER_FINAL : LAYER_WALLSIDE;
        EXPECT_EQ(map_tile(5, 7 + row)->layers[layer].spriteid, sheet + 14 * row) << row;
        EXPECT_EQ(map_tile(10, 7 + row)->layers[layer].spriteid, sheet + 14 * row + 6) << row;
    }
    // The second house's sheets: flag 2 takes the other roof; the front's lower wall varies away from the porch.
    int varied_before = 0, varied_past = 0;  // the first cells outside the plain stretch, seen showing the other piece
    for (int k = 0; k < 16; ++k) {
        const int flags = k % 4, seed = 11 + k;
        clear();
        mapgen_region_gen(40, 23);
        script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
        mapgen_plot_house2(seed, flags, 20, 0);
        const int first = houses_tiles_base_id + ((flags & 2) ? 217 : 112);
        EXPECT_EQ(map_tile(5, 7)->layers[LAYER_FINAL].spriteid, first) << flags;
        EXPECT_EQ(map_tile(24, 7)->layers[LAYER_FINAL].spriteid, first + 6) << flags;
        const int second = houses_tiles_base_id + 112 + ((flags & 1) ? 7 : 0) + ((flags & 2) ? 98 : 0);
        int plain = 0, other = 0;
        for (int x = 6; x < 24; ++x) {
            const int s = map_tile(x, 10)->layers[LAYER_WALLSIDE].spriteid;
            plain += s == second + 74;
            other += s == second + 75;
        }
        EXPECT_EQ(plain + other, 18) << flags;
        EXPECT_GT(other, 0) << flags;
        // The porch's first cell shows piece 29 on its middle row; from two before it to four past, the wall is plain.
        int porch = -1;
        for (int x = 1; x < 19 && porch < 0; ++x)
            if (map_tile(5 + x, 9)->layers[LAYER_WALLTOP].spriteid == first + 29) porch = x;
        ASSERT_GT(porch, 0) << flags;
        int far_plain = 0;
        for (int x = 1; x <= 18; ++x) {
            const bool near = x >= porch - 2 && x <= porch + 4;
            const bool is_plain = map_tile(5 + x, 10)->layers[LAYER_WALLSIDE].spriteid == second + 74;
            if (near) EXPECT_TRUE(is_plain) << flags << " x " << x;
            else far_plain += is_plain;
            varied_before += !is_plain && x == porch - 3;
            varied_past += !is_plain && x == porch + 5;
        }
        EXPECT_GT(far_plain, 0) << flags;  // away from the porch either piece
        // Off the porch the wall top's lowest row ends in its own pieces at either end.
        int tops = 0;
        for (int x = 1; x <= 18; ++x) {
            const int s = map_tile(5 + x, 10)->layers[LAYER_WALLTOP].spriteid;
            if (s == first + 47) ++tops;
            if (s == first + 42) {
                EXPECT_EQ(x, 1) << flags;
            }
            if (s == first + 48) {
                EXPECT_EQ(x, 18) << flags;
            }
        }
        EXPECT_GT(tops, 0) << flags;
    }
    EXPECT_GT(varied_before, 0);
    EXPECT_GT(varied_past, 0);
    // The first house's column may stand next to either side.
    bool column_at[6] = {};
    for (int seed = 1; seed <= 40; ++seed) {
        clear();
        mapgen_region_gen(40, 23);
        const int loc = location_add_empty();
        mapgen_location(loc)->seed = seed;
        script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
        mapgen_plot_house1(4, 6, loc);
        for (int x = 1; x < 5; ++x)
            if (map_tile(5 + x, 9)->layers[LAYER_WALLSIDE].spriteid == houses_tiles_base_id + 19) column_at[x] = true;
    }
    EXPECT_TRUE(column_at[1]);
    EXPECT_TRUE(column_at[4]);
}

TEST_F(Mapgen, LetterCellsRunTheirScriptsWithTheirAnchors) {
    ASSERT_EQ(script_init(), 0);
    script_do("voc{ roomgen 0 value anchors 0 value anchor : start ; : end ; }");
    roomdef_free_all();  // the boot's templates: this one goes to slot 1
    roomdef_parse_room(":map 1 :tags anchored :scriptA anchors . anchor . :size 3 3 :tiles A1A 111 1A1");
    mapgen_region_gen(40, 23);
    roomdef_plot_from_grid_ex(1, roomdef_get(1)->layout, 3, 3, nullptr);
    // Each A cell in row order, after its count and number were set.
    EXPECT_NE(console_captured().find("3 0 3 1 3 2 "), std::string::npos) << console_captured();
    // H, the last letter, counts its cells too.
    roomdef_parse_room(":map 2 :tags last :scriptH anchors . anchor . :size 3 2 :tiles 1H1 H11");
    roomdef_plot_from_grid_ex(2, roomdef_get(2)->layout, 3, 2, nullptr);
    EXPECT_NE(console_captured().find("2 0 2 1 "), std::string::npos) << console_captured();
    // Letters past the grid are not counted.
    const size_t from = console_captured().size();
    roomdef_plot_from_grid_ex(1, "A1A" "111" "1A1" "AAA", 3, 3, nullptr);
    EXPECT_NE(console_captured().substr(from).find("3 0 3 1 3 2 "), std::string::npos) << console_captured().substr(from);
    // A letter script that does not compile ends the plot there: the stairs, plotted after
    // the letters, never light the floor beside them.
    roomdef_parse_room(":map 3 :tags lit :scriptH 1 drop :size 3 1 :tiles H61");
    roomdef_parse_room(":map 4 :tags broken :scriptH nosuchword :size 3 1 :tiles H61");
    roomdef_plot_from_grid_ex(3, roomdef_get(3)->layout, 3, 1, nullptr);
    EXPECT_EQ(map_tile(2, 0)->layers[0].quadlight, 12);
    roomdef_plot_from_grid_ex(4, roomdef_get(4)->layout, 3, 1, nullptr);
    EXPECT_NE(map_tile(2, 0)->layers[0].quadlight, 12);
    script_reset();
}

// A floor cell at the end of a run takes the variant of its open side.
TEST_F(Mapgen, FloorRunsEndInTheirSideVariants) {
    const int32_t saved = inside_tiles_floors_id;
    for (const int floors : {100, 1}) {  // floors with a sprite count as floor, the first sprite too
        inside_tiles_floors_id = floors;
        roomdef_init();
        map_select(5);
        roomdef_plot_from_grid("4114", 4, 1, nullptr);
        EXPECT_EQ(map_tile(1, 0)->layers[0].spritebits, 4) << floors;  // floor to the right only
        EXPECT_EQ(map_tile(2, 0)->layers[0].spritebits, 5) << floors;  // floor to the left only
    }
    roomdef_plot_from_grid("414", 3, 1, nullptr);
    EXPECT_EQ(map_tile(1, 0)->layers[0].spritebits, 0);  // alone
    // Inside a run a cell now and then takes a variant of 1 to 3.
    {
        const std::string run = "4" + std::string(200, '1') + "4";
        roomdef_plot_from_grid(run.c_str(), 202, 1, nullptr);
        int seen[6] = {};
        for (int x = 2; x < 200; ++x) ++seen[std::min<int>(map_tile(x, 0)->layers[0].spritebits, 5)];
        EXPECT_GT(seen[0], seen[1] + seen[2] + seen[3]);
        for (const int bits : {1, 2, 3}) EXPECT_GT(seen[bits], 0) << bits;
        EXPECT_EQ(seen[4] + seen[5], 0);
    }
    inside_tiles_floors_id = saved;
}

// A room whose script turns the automatic doors off gets its back door only.
TEST_F(Mapgen, AutoDoorsOffLeavesTheBackDoorAlone) {
    ASSERT_EQ(script_init(), 0);
    script_do("voc{ roomgen : start ; : end ; }");
    for (const bool off : {false, true}) {
        clear();
        roomdef_free_all();
        const std::string script = off ? ":scriptA 0 auto-doors! " : "";
        roomdef_parse_room((":map 1 :tags hall " + script +
                            ":size 12 8 :tiles 222222222222 333333333333 211111111112 2111111A1112 211111111112 "
                            "211111111112 222222222222 333333333333").c_str());
        const int def = tagged_location("hall", 10);
        int loc = 0;
        TILE *a = enter_location(def, &loc);
        ASSERT_NE(a, nullptr) << off;
        MapSelection sel(a->roomid);
        if (off) EXPECT_EQ(count_kind(TILE_LINK_DOOR), 1);
        else EXPECT_GT(count_kind(TILE_LINK_DOOR), 1);
    }
    // Without a count of its own a room gets two or three automatic doors besides its back door.
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        clear();
        roomdef_free_all();
        roomdef_parse_room(":map 1 :tags hall :size 12 8 :tiles 222222222222 333333333333 211111111112 "
                           "211111111112 211111111112 211111111112 222222222222 333333333333");
        const int def = tagged_location("hall", 10);
        mapgen_region_gen(40, 23);
        const int loc = location_add_for_locdef_id(def);
        game.gameseed = seed;
        TILE *a = map_tile(10, 10);
        location_config_entry_link(a, 0, -1, 1, loc);
        ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1) << seed;
        MapSelection sel(a->roomid);
        const int doors = count_kind(TILE_LINK_DOOR);
        EXPECT_GE(doors, 3) << seed;
        EXPECT_LE(doors, 4) << seed;
    }
    script_reset();
}

TEST_F(Mapgen, AChildProcessBuildsTheSameBytes) {
    auto build = [&]() {
        clear();
        const int def = closet_location(4);
        regiondef_start_locdef_choice("");
        regiondef_set_locdef_count(5);
        regiondef_set_locdef_weight(1);
        mapgen_region_gen(40, 23);
        const int loc = location_add_for_locdef_id(def);
        script_set_map_anchor(8 * 16.0f, 12 * 16.0f);
        mapgen_plot_house2(mrand(), 1, 7, loc);
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x)
                if (TILE *t = map_tile(x, y); t->id == TILE_LINK_DOOR) mapgen_complete_door_link(t, x, y);
        uint64_t h = 1469598103934665603ull;
        auto mix = [&](const void *p, size_t n) {
            for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char *>(p)[i]) * 1099511628211ull;
        };
        for (int m = 0; m < game.map_count; ++m) {
            MapSelection sel(m);
            mix(map_tile(0, 0), sizeof(TILE) * static_cast<size_t>(map_tiles_w() * map_tiles_h()));
            mix(mapgen_room(m), sizeof(ROOM));
        }
        for (int l = 0; l < LOCATION_MAX; ++l) mix(mapgen_location(l), sizeof(LOCATION));
        return h;
    };
    const uint64_t here = build();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const uint64_t there = build();
        ssize_t n = write(fds[1], &there, sizeof there);
        _exit(n == sizeof there ? 0 : 1);
    }
    close(fds[1]);
    uint64_t there = 0;
    ASSERT_EQ(read(fds[0], &there, sizeof there), static_cast<ssize_t>(sizeof there));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(here, there);
    EXPECT_EQ(here, build());
}

TEST_F(Mapgen, TwoEntrancesShareTheEntryRoom) {
    const int def = closet_location(3);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    ASSERT_EQ(loc, 1);
    TILE *a = map_tile(10, 10), *b = map_tile(20, 10);
    location_config_entry_link(a, 0, -1, 2, loc);
    location_config_entry_link(b, 1, -1, 2, loc);
    mapgen_location(loc)->entry_door_count = 2;
    ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1);
    ASSERT_EQ(mapgen_complete_door_link(b, 20, 10), 1);
    EXPECT_EQ(a->roomid, b->roomid);
    EXPECT_EQ(game.map_count, 2);
    map_select(a->roomid);
    EXPECT_EQ(a->desty, map_tiles_h() - 1);
    EXPECT_EQ(b->desty, map_tiles_h() - 1);
    EXPECT_NE(a->destx, b->destx);
    EXPECT_EQ(mapgen_location(loc)->rooms_created, 1);  // one room made
    EXPECT_EQ(mapgen_location(loc)->rooms_plotted, 1);
    EXPECT_EQ(mapgen_location(loc)->entry_roomdef, 1);  // the closet
}

TEST_F(Mapgen, RoomsBehindRoomDoors) {
    const int def = closet_location(1);  // no random doors: the test places its own
    int loc = 0;
    TILE *a = enter_location(def, &loc);
    ASSERT_NE(a, nullptr);
    const int entry = a->roomid;
    map_select(entry);
    EXPECT_EQ(mapgen_room(entry)->door_count, 1);  // only the back door
    // A door on the top edge leads into a new room whose back door is on the bottom.
    mapgen_room(entry)->edge_budget[EDGE_TOP] = 1;
    mapgen_location(loc)->doors_created = 0;
    VEC2 pos{};
    TILE *d = scan_and_place_room_door_link(entry, EDGE_TOP, &pos, 0.5f);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->edge, EDGE_TOP);
    ASSERT_EQ(mapgen_complete_door_link(d, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1);
    const int next = d->roomid;
    EXPECT_GT(next, entry);
    map_select(next);
    const TILE *back = map_tile(d->destx, d->desty);
    EXPECT_EQ(back->id, TILE_LINK_DOOR);
    EXPECT_EQ(back->edge, EDGE_BOTTOM);
    EXPECT_EQ(back->roomid, entry);
    // The new room's back edge: one off for the room built through it, one for its back door.
    EXPECT_EQ(mapgen_room(next)->edge_budget[EDGE_BOTTOM], -1);
    EXPECT_EQ(mapgen_room(next)->edge_budget[EDGE_TOP], 1);
    // A cell that is no door is not closed and leads nowhere.
    map_select(entry);
    const int maps = game.map_count;
    EXPECT_EQ(mapgen_close_door(3, 3, 1), 0);
    EXPECT_EQ(game.map_count, maps);
    // A door not linked yet gets its room before it is closed.
    {
        mapgen_room(entry)->edge_budget[EDGE_LEFT] = 1;
        VEC2 side{};
        TILE *e = mapgen_place_room_door_link(entry, EDGE_LEFT, 0.5f, &side);
        ASSERT_NE(e, nullptr);
        ASSERT_FALSE(mapgen_door_is_linked(e));
        EXPECT_EQ(mapgen_close_door(static_cast<int>(side.x), static_cast<int>(side.y), 1), 1);
        EXPECT_TRUE(mapgen_door_is_linked(e));
        EXPECT_EQ(e->state, 1);
        EXPECT_EQ(game.map_count, maps + 1);
        map_select(entry);
    }
    // Closing a door closes the far side too; it is heard as a closing (the louder alert) on both sides.
    EXPECT_EQ(mapgen_close_door(static_cast<int>(pos.x), static_cast<int>(pos.y), 1), 1);
    EXPECT_EQ(d->state, 1);
    EXPECT_FLOAT_EQ(mapgen_room(entry)->alert_strength, 0.6f);
    EXPECT_FLOAT_EQ(mapgen_room(next)->alert_strength, 0.6f);
    EXPECT_EQ(mapgen_room(entry)->alert_x, pos.x * 16.0f + 8.0f);
    EXPECT_EQ(mapgen_room(entry)->alert_y, pos.y * 16.0f + 8.0f);
    EXPECT_EQ(mapgen_room(next)->alert_x, d->destx * 16.0f + 8.0f);  // the far side is heard at its own door
    EXPECT_EQ(mapgen_room(next)->alert_y, d->desty * 16.0f + 8.0f);
    EXPECT_EQ(mapgen_room(entry)->alert_flag, 0);  // a door's sound is not passed on through other doors
    EXPECT_EQ(mapgen_room(next)->alert_flag, 0);
    map_select(next);
    EXPECT_EQ(map_tile(d->destx, d->desty)->state, 1);
    // The far side is heard when it is on view, also when it belongs to no location.
    map_select(entry);
    game.curmapview = next;
    for (const int far_location : {loc, 0}) {
        d->locationid = static_cast<uint8_t>(far_location);
        sound_log_start();
        EXPECT_EQ(mapgen_close_door(static_cast<int>(pos.x), static_cast<int>(pos.y), 0), 1);
        EXPECT_EQ(sounds_of(ruffle_effect), 1) << far_location;
        EXPECT_EQ(sounds_of(shred_effect), 0) << far_location;  // only a door broken open shreds the far side
        EXPECT_FLOAT_EQ(mapgen_room(entry)->alert_strength, 0.3f) << far_location;  // an opening
        SoundFields ring{};  // an opening's ring comes a beat after its ruffle
        ASSERT_TRUE(sound_last_of(ringmod_effect, &ring));
        EXPECT_EQ(ring.delay, 15) << far_location;
        sound_log_stop();
    }
    // From the real pool: a closing's ruffle waits a beat and its ring does not; an opening the other way round.
    for (const int state : {1, 0}) {
        kit::SoundPool pool;
        sound_log_start();
        EXPECT_EQ(mapgen_close_door(static_cast<int>(pos.x), static_cast<int>(pos.y), state), 1);
        SoundFields ring{}, ruffle{};
        ASSERT_TRUE(sound_last_of(ringmod_effect, &ring)) << state;
        ASSERT_TRUE(sound_last_of(ruffle_effect, &ruffle)) << state;
        EXPECT_EQ(ruffle.delay, state ? 15 : 0) << state;
        EXPECT_EQ(ring.delay, state ? 0 : 15) << state;
        sound_log_stop();
    }
    game.curmapview = 0;
    // A linked door on the first row has no cell above to show its state: nothing is closed.
    TILE *top = map_tile(static_cast<int>(pos.x), 0);
    *top = *d;
    ASSERT_TRUE(mapgen_door_is_linked(top));
    top->state = 0;
    EXPECT_EQ(mapgen_close_door(static_cast<int>(pos.x), 0, 1), 0);
    EXPECT_EQ(top->state, 0);
    // A door broken open shreds the far side, heard only while that side is on view.
    for (const int view : {0, next}) {
        map_select(next);
        map_tile(d->destx, d->desty)->state = 0;
        map_select(entry);
        d->state = 0;
        d->locationid = static_cast<uint8_t>(loc);
        game.curmapview = view;
        sound_log_start();
        EXPECT_EQ(mapgen_close_door(static_cast<int>(pos.x), static_cast<int>(pos.y), -1), 1) << view;
        EXPECT_EQ(sounds_of(shred_effect), view == next ? 1 : 0) << view;
        sound_log_stop();
    }
    game.curmapview = 0;
}

// A door may stand on any edge: it takes the edge's outer row or column, its
// edge is the side facing off the map, and the room behind it gets its back
// door on the opposite edge at the mirrored place, leading back to it.
TEST_F(Mapgen, ADoorOnEachEdgeLeadsToARoomWhoseBackDoorFacesIt) {
    struct Row { int edge, x, y, back, bx, by; } rows[] = {
        {EDGE_TOP, 3, 1, EDGE_BOTTOM, 3, 5},
        {EDGE_RIGHT, 5, 3, EDGE_LEFT, 0, 3},
        {EDGE_BOTTOM, 3, 5, EDGE_TOP, 3, 1},
        {EDGE_LEFT, 0, 3, EDGE_RIGHT, 5, 3},
    };
    for (const Row &r : rows) {
        clear();
        const int def = closet_location(1);  // no random doors
        int loc = 0;
        TILE *a = enter_location(def, &loc);
        ASSERT_NE(a, nullptr) << r.edge;
        const int entry = a->roomid;
        map_select(entry);
        mapgen_room(entry)->edge_budget[r.edge] = 1;
        mapgen_location(loc)->doors_created = 0;
        VEC2 pos{};
        TILE *d = mapgen_place_room_door_link(entry, r.edge, 0.5f, &pos);
        ASSERT_NE(d, nullptr) << r.edge;
        EXPECT_EQ(d->edge, r.edge);
        EXPECT_EQ(pos.x, static_cast<float>(r.x)) << r.edge;
        EXPECT_EQ(pos.y, static_cast<float>(r.y)) << r.edge;
        EXPECT_EQ(mapgen_room(entry)->edge_budget[r.edge], 0) << r.edge;
        ASSERT_EQ(mapgen_complete_door_link(d, r.x, r.y), 1) << r.edge;
        const int next = d->roomid;
        ASSERT_GT(next, entry) << r.edge;
        EXPECT_EQ(d->destx, r.bx) << r.edge;
        EXPECT_EQ(d->desty, r.by) << r.edge;
        map_select(next);
        const TILE *back = map_tile(r.bx, r.by);
        EXPECT_EQ(back->id, TILE_LINK_DOOR) << r.edge;
        EXPECT_EQ(back->edge, r.back) << r.edge;
        EXPECT_EQ(back->roomid, entry) << r.edge;
        EXPECT_EQ(back->destx, r.x) << r.edge;
        EXPECT_EQ(back->desty, r.y) << r.edge;
        EXPECT_EQ(mapgen_room(next)->edge_budget[r.back], -1) << r.edge;
    }
}

// An inset door stands past the empty cells of its edge and faces them.
TEST_F(Mapgen, AnInsetDoorFacesTheEmptySideItStandsBy) {
    mapgen_region_gen(40, 23);
    const int loc = location_add_empty();
    const int id = mapgen_add_empty_room(7, 6);
    map_select(id);
    roomdef_plot_from_grid("4222222" "4333333" "4211112" "4211112" "4222222" "4333333", 7, 6, nullptr);
    mapgen_room(id)->locationid = static_cast<uint8_t>(loc);
    mapgen_location(loc)->allow_inset_doors = 1;
    VEC2 pos{};
    const TILE *d = mapgen_place_room_door_link(id, EDGE_LEFT, 0.5f, &pos);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(pos.y, 3.0f);
    EXPECT_EQ(d->edge, EDGE_LEFT);
    EXPECT_EQ(mapgen_room(id)->edge_budget[EDGE_LEFT], 0);
    // Empty on two sides, the door faces the first of up, right, down, left.
    const int id2 = mapgen_add_empty_room(7, 6);
    map_select(id2);
    roomdef_plot_from_grid("4222222" "4333333" "4211112" "4211112" "4222222" "4333333", 7, 6, nullptr);
    mapgen_room(id2)->locationid = static_cast<uint8_t>(loc);
    map_set_tile(1, 2, TILE_NONE);
    const TILE *both = mapgen_place_room_door_link(id2, EDGE_LEFT, 0.5f, &pos);
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(pos.y, 3.0f);
    EXPECT_EQ(both->edge, EDGE_TOP);
}

// A location with sign text hangs its sign over the middle of the front, three
// rows above the anchor, moved by the sign's shift; it holds the front's width.
TEST_F(Mapgen, ASignHangsOverTheMiddleOfTheFrontByItsShift) {
    struct Row { int width; float sx, sy; int x, y; } rows[] = {
        {6, 0, 0, 8, 9}, {7, 0, 0, 8, 9}, {6, 2, -1, 10, 8}, {6, -1, 2, 7, 11},
    };
    for (const Row &r : rows) {
        clear();
        mapgen_region_gen(40, 23);
        const int loc = location_add_empty();
        LOCATION *l = mapgen_location(loc);
        std::snprintf(l->sign_text, sizeof l->sign_text, "%s", "DINER");
        l->sign_shift_x = r.sx;
        l->sign_shift_y = r.sy;
        BUILDING_PLAN plan;
        mapgen_building_start(&plan);
        script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
        mapgen_plot_building(&plan, 0, r.width, 0, loc);
        SCOPED_TRACE(testing::Message() << r.width << " " << r.sx << "," << r.sy);
        EXPECT_EQ(count_kind(TILE_SHOP_SIGN), 1);
        const TILE *t = map_tile(r.x, r.y);
        ASSERT_EQ(t->id, TILE_SHOP_SIGN);
        EXPECT_EQ(t->sign_location, loc);
        EXPECT_EQ(t->state, r.width);
        EXPECT_EQ(t->info, text_w("DINER"));
    }
}

TEST_F(Mapgen, ANarrowRoomTakesItsBackDoorNextToTheCorner) {
    // Floor only in the first inner column: the back door's one place is next to the corner wall.
    roomdef_parse_room(":map 1 :tags narrow :size 5 6 :tiles 22222 33333 21222 21222 22222 33333");
    const int def = tagged_location("narrow", 1);
    int loc = 0;
    TILE *a = enter_location(def, &loc);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mapgen_room(a->roomid)->template_id, 1);  // no box was needed
    EXPECT_EQ(a->destx, 1);
    EXPECT_EQ(a->desty, 5);
}

// The back door's walk from its drawn place goes first toward the nearer end
// of the edge; from the middle cell of an odd edge it goes right.
TEST_F(Mapgen, TheBackDoorWalkTakesTheNearerEndFirstAndRightOnATie) {
    // Floor in inner columns 2 and 4 only: from column 3 both are one step away.
    roomdef_parse_room(":map 1 :tags twin :size 7 6 :tiles 2222222 3333333 2212122 2212122 2222222 3333333");
    // Floor in columns 1 and 3: from column 2 (nearer the left end) the left one.
    roomdef_parse_room(":map 2 :tags pair :size 7 6 :tiles 2222222 3333333 2121222 2121222 2222222 3333333");
    // Floor in columns 6 and 7 of 9: from column 2 the walk turns at the left end
    // and needs more than the edge's length to reach column 6.
    roomdef_parse_room(":map 3 :tags far :size 9 6 :tiles 222222222 333333333 222222112 222222112 222222222 333333333");
    // Its mirror: floor in columns 1 and 2, from column 6 the walk turns at the right end.
    roomdef_parse_room(":map 4 :tags back :size 9 6 :tiles 222222222 333333333 211222222 211222222 222222222 333333333");
    struct Row { const char *tags; int door, doors, destx; } rows[] = {
        {"twin", 1, 2, 4},  // 0.5 of 7: column 3, the middle
        {"pair", 1, 3, 1},  // 1/3 of 7: column 2
        {"far", 1, 4, 6},   // 1/4 of 9: column 2
        {"back", 3, 4, 2},  // 3/4 of 9: column 6
    };
    for (const Row &r : rows) {
        for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
            mrand_seed = seed;  // the walk draws nothing; a scan after it would
            mapgen_locations_clear();
            mapgen_rooms_clear();
            game.map_count = 0;
            game.mission.location_count = 0;
            locationdef_init();
            const int def = tagged_location(r.tags, 1);
            mapgen_region_gen(40, 23);
            const int loc = location_add_for_locdef_id(def);
            TILE *a = map_tile(10, 10);
            location_config_entry_link(a, r.door, -1, r.doors, loc);
            ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1) << r.tags << " " << seed;
            EXPECT_NE(mapgen_room(a->roomid)->template_id, 0) << r.tags << " " << seed;  // no box was needed
            EXPECT_EQ(a->destx, r.destx) << r.tags << " " << seed;
            EXPECT_EQ(a->desty, 5) << r.tags << " " << seed;
        }
    }
}

// Group bits: bit i for a neighbour (up, right, down, left) of the same kind
// when the kind asks for it; into a layer's sprite bits only above layer 0.
TEST_F(Mapgen, GroupTilingSetsTheBitsAndOnlyLayersAboveTheFloor) {
    for (const int layer : {-1, 0, 1, static_cast<int>(LAYER_FINAL), static_cast<int>(LAYER_COUNT)}) {
        map_reset();
        ASSERT_EQ(map_init(5, 5), 1);
        map_clear_to(TILE_FLOOR);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                TILE *t = map_tile(x, y);
                t->group_bits = 0x70;
                for (TILE_LAYER &l : t->layers) l.spritebits = 0x70;
            }
        // Wall tops up and right of (2,2), a shelf (another kind) below, floor to the left.
        for (auto [x, y, kind] : {std::tuple<int, int, int>{2, 2, TILE_WALLTOP}, {2, 1, TILE_WALLTOP}, {3, 2, TILE_WALLTOP},
                                  {2, 3, TILE_SHELF}}) {
            TILE *t = map_tile(x, y);
            const uint8_t bits = t->group_bits;
            map_set_tile(x, y, kind);
            t->group_bits = bits;
            for (TILE_LAYER &l : t->layers) l.spritebits = 0x70;
        }
        mapgen_update_group_tiling_ex(2, 2, layer);
        SCOPED_TRACE(layer);
        struct Cell { int x, y, bits; } cells[] = {
            {2, 2, 1 | 2}, {2, 1, 4}, {3, 2, 8}, {2, 3, 0},  // the shelf: only shelves count for it
            {1, 2, 0x70},                                    // floor: no group, left as it was
        };
        for (const Cell &c : cells) {
            const TILE *t = map_tile(c.x, c.y);
            EXPECT_EQ(t->group_bits, c.bits) << c.x << "," << c.y;
            for (int l = 0; l < LAYER_COUNT; ++l)
                EXPECT_EQ(t->layers[l].spritebits, l == layer && l > 0 && c.bits != 0x70 ? c.bits : 0x70)
                    << c.x << "," << c.y << " layer " << l;
        }
        EXPECT_EQ(map_tile(3, 3)->group_bits, 0x70);  // diagonal: not a neighbour
    }
    // Kinds that share a group id join whatever their kind; another group does not.
    tile_info_[TILE_STREET].group_id = 3;
    tile_info_[TILE_SIDEWALK].group_id = 3;
    tile_info_[TILE_LOT].group_id = 4;
    map_reset();
    ASSERT_EQ(map_init(3, 3), 1);
    map_clear_to(TILE_FLOOR);
    map_set_tile(1, 1, TILE_STREET);
    map_set_tile(1, 0, TILE_SIDEWALK);
    map_set_tile(2, 1, TILE_LOT);
    mapgen_update_group_tiling_ex(1, 1, -1);
    EXPECT_EQ(map_tile(1, 1)->group_bits, 1);
    tiledef_init();
    map_reset();
    ASSERT_EQ(map_init(5, 5), 1);
    // The edge of the map: neighbours off it count for nothing.
    mapgen_set_tile(0, 0, TILE_WALLTOP);
    mapgen_set_tile(1, 0, TILE_WALLTOP);
    EXPECT_EQ(map_tile(0, 0)->group_bits, 2);
    EXPECT_EQ(map_tile(1, 0)->group_bits, 8);
}

// The door column of a house front is never one of its two side columns.
// On the third house the door takes the column's place when they meet: then its
// upper wall is the plain piece; elsewhere that piece varies.
TEST_F(Mapgen, HouseDoorsStandBetweenTheSides) {
    int varied_upper = 0;
    for (int kind = 1; kind <= 5; ++kind)
        for (int width = 3; width <= 6; ++width)
            for (int seed = 1; seed <= 24; ++seed) {
                clear();
                mapgen_region_gen(40, 23);
                const int loc = location_add_empty();
                ASSERT_EQ(loc, 1);
                mapgen_location(loc)->seed = seed;
                const int before = count_kind(TILE_LINK_DOOR);
                script_set_map_anchor(5 * 16.0f, 12 * 16.0f);
                if (kind == 1) mapgen_plot_house1(4, width, loc);
                if (kind == 2) mapgen_plot_house2(seed, 0, width, loc);
                if (kind == 3) mapgen_plot_house3(seed, 0, width, loc);
                if (kind == 4) mapgen_plot_cabin(seed, width, loc);
                if (kind == 5) mapgen_plot_bunker(seed, width, loc);
                const int w = static_cast<int>(mapgen_last_build_size().x);
                SCOPED_TRACE(testing::Message() << kind << " " << width << " " << seed);
                ASSERT_EQ(count_kind(TILE_LINK_DOOR) - before, 1);
                const float dx = mapgen_last_build_door_xy().x;
                EXPECT_GE(dx, 5 + 1);
                EXPECT_LE(dx, 5 + w - 2);
                if (kind == 3) {
                    const int upper = map_tile(static_cast<int>(dx), 8)->layers[LAYER_WALLSIDE].spriteid -
                                      (houses_tiles_base_id + 308 + 15);
                    EXPECT_GE(upper, 0);
                    EXPECT_LE(upper, 3);
                    if (width == 3) {
                        EXPECT_EQ(upper, 0);  // one cell between the sides: door and column meet
                    } else {
                        varied_upper += upper != 0;
                    }
                }
            }
    EXPECT_GT(varied_upper, 0);
}

TEST_F(Mapgen, ABoxReplacingAFailedTemplateTakesTheDoorsOwnPlace) {
    roomdef_parse_room((":map 1 :tags solid :size 10 6 :tiles " + std::string(60, '2')).c_str());
    const int def = tagged_location("solid", 1);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    TILE *a = map_tile(10, 10);
    location_config_entry_link(a, 1, -1, 2, loc);  // the second of two doors: halfway along
    a->chosen_template = 1;  // the pick by tags passes over a template with no door place
    // Things on the room the box replaces go with it; things elsewhere stay.
    game_things_init();
    THING *inside = thing_new(THING_ITEM), *outside = thing_new(THING_ITEM);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(outside, nullptr);
    inside->mapid = static_cast<uint8_t>(game.map_count);  // the map the room gets
    outside->mapid = 0;
    testing::internal::CaptureStdout();  // the failed layout is printed
    ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(" 2222222222\n"), std::string::npos) << printed;
    EXPECT_EQ(mapgen_room(a->roomid)->template_id, 0);
    EXPECT_EQ(a->destx, 5);
    EXPECT_EQ(inside->id, 0);
    EXPECT_NE(outside->id, 0);
    game_things_init();
}

TEST_F(Mapgen, LaterEntrancesLeaveTheBuiltEntryRoomAsItIs) {
    // Four entrances into a closet whose bottom wall has room for two doors.
    const int def = closet_location(3);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    ASSERT_EQ(loc, 1);
    TILE *doors[4];
    for (int i = 0; i < 4; ++i) {
        doors[i] = map_tile(10 + 2 * i, 10);
        location_config_entry_link(doors[i], i, -1, 4, loc);
    }
    ASSERT_EQ(mapgen_complete_door_link(doors[0], 10, 10), 1);
    const int entry = doors[0]->roomid;
    // Budget left on the other edges: a later entrance must still add no door there.
    for (int e : {EDGE_TOP, EDGE_LEFT, EDGE_RIGHT}) mapgen_room(entry)->edge_budget[e] = 1;
    mapgen_location(loc)->rooms_max = 40;
    const LOCATION made = *mapgen_location(loc);
    int doors_made;
    {
        MapSelection sel(entry);
        doors_made = count_kind(TILE_LINK_DOOR);
    }
    ASSERT_EQ(mapgen_complete_door_link(doors[1], 12, 10), 1);
    game_things_init();
    THING *inside = thing_new(THING_ITEM);
    ASSERT_NE(inside, nullptr);
    inside->mapid = static_cast<uint8_t>(entry);
    testing::internal::CaptureStdout();
    ASSERT_EQ(mapgen_complete_door_link(doors[2], 14, 10), 1);
    ASSERT_EQ(mapgen_complete_door_link(doors[3], 16, 10), 1);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "");  // no failed layout, no box
    EXPECT_NE(inside->id, 0);  // still in use
    EXPECT_EQ(mapgen_room(entry)->template_id, 1);
    map_select(entry);
    EXPECT_LE(count_kind(TILE_LINK_DOOR), doors_made + 3);  // at most a back door each
    for (int e : {EDGE_TOP, EDGE_LEFT, EDGE_RIGHT}) EXPECT_EQ(mapgen_room(entry)->edge_budget[e], 1) << e;
    EXPECT_EQ(mapgen_location(loc)->rooms_created, made.rooms_created);
    EXPECT_EQ(mapgen_location(loc)->doors_created, made.doors_created);
    EXPECT_EQ(std::memcmp(mapgen_location(loc)->choices, made.choices, sizeof made.choices), 0);  // no pick drawn
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(doors[i]->roomid, entry) << i;
        const TILE *back = map_tile(doors[i]->destx, doors[i]->desty);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->id, TILE_LINK_DOOR) << i;
        EXPECT_EQ(back->roomid, 0) << i;
        if (i < 2) {  // the first two keep leading back to their own doors
            EXPECT_EQ(back->destx, 10 + 2 * i) << i;
            EXPECT_EQ(back->desty, 10) << i;
        }
    }
    game_things_init();
}

// An entrance into a built entry room with no door place on its back edge and
// no back door to share is not linked.
TEST_F(Mapgen, AnEntranceWithNoBackDoorToTakeOrShareIsNotLinked) {
    const int def = closet_location(3);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    const int room = mapgen_add_empty_room(3, 3);
    ASSERT_EQ(mapgen_build_room(room, 1, loc), 1);
    {
        MapSelection sel(room);
        for (int x = 1; x <= 4; ++x) map_set_tile(x, 3, TILE_BLOCK);  // no floor over the bottom wall's top
    }
    mapgen_location(loc)->entry_map = room;
    TILE *d = map_tile(10, 10);
    location_config_entry_link(d, 0, -1, 1, loc);
    testing::internal::CaptureStdout();
    EXPECT_EQ(mapgen_complete_door_link(d, 10, 10), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(mapgen_door_is_linked(d));
    EXPECT_EQ(d->roomid, 0);
}

// An entrance into a full entry room shares the back door nearest its own
// place; of two as near, the first along the edge.
TEST_F(Mapgen, ASharedBackDoorTieGoesToTheFirstAlongTheEdge) {
    const int def = closet_location(3);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    TILE *a = map_tile(10, 10), *b = map_tile(14, 10);
    location_config_entry_link(a, 0, -1, 3, loc);
    location_config_entry_link(b, 1, -1, 3, loc);  // a third of the way: cell 2 of the closet's 6
    ASSERT_EQ(mapgen_complete_door_link(a, 10, 10), 1);
    const int entry = a->roomid;
    ASSERT_EQ(a->destx, 1);
    {
        // A second back door at cell 3: cell 2 between them has no place left.
        MapSelection sel(entry);
        TILE *other = mapgen_set_tile(3, 5, TILE_LINK_DOOR);
        other->edge = EDGE_BOTTOM;
        other->roomid = 0;
        other->destx = 30;
        other->desty = 10;
    }
    ASSERT_EQ(mapgen_complete_door_link(b, 14, 10), 1);
    EXPECT_EQ(b->roomid, entry);
    EXPECT_EQ(b->destx, 1);
    EXPECT_EQ(b->desty, 5);
    // A back door leading to another map is never shared, however near: two thirds is cell 4, by the one at 3.
    {
        MapSelection sel(entry);
        map_tile(3, 5)->roomid = 7;
    }
    TILE *c = map_tile(18, 10);
    location_config_entry_link(c, 2, -1, 3, loc);
    ASSERT_EQ(mapgen_complete_door_link(c, 18, 10), 1);
    EXPECT_EQ(c->roomid, entry);
    EXPECT_EQ(c->destx, 1);
    EXPECT_EQ(c->desty, 5);
}

// A map count that lags behind the maps in use (fresh at 0, or stale) must
// not hand out the room being built from, nor a room built already: plotting
// it again freed the door tile the link then wrote to.
TEST_F(Mapgen, ALaggingMapCountNeverRebuildsAMapInUse) {
    for (const int lagging : {0, 1, 2}) {
        clear();
        const int def = closet_location(1);
        int loc = 0;
        TILE *a = enter_location(def, &loc);
        ASSERT_NE(a, nullptr);
        const int entry = a->roomid;
        map_select(entry);
        mapgen_room(entry)->edge_budget[EDGE_TOP] = 1;
        mapgen_location(loc)->doors_created = 0;
        VEC2 pos{};
        TILE *d = scan_and_place_room_door_link(entry, EDGE_TOP, &pos, 0.5f);
        ASSERT_NE(d, nullptr);
        const int in_use = game.map_count;
        game.map_count = lagging;
        ASSERT_EQ(mapgen_complete_door_link(d, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1) << lagging;
        EXPECT_GE(d->roomid, in_use) << lagging;
        EXPECT_EQ(map_selected(), entry);
        EXPECT_EQ(map_tile(sat_i32(pos.x), sat_i32(pos.y)), d);  // the door's map was not plotted again
        map_select(d->roomid);
        EXPECT_EQ(map_tile(d->destx, d->desty)->roomid, entry) << lagging;
    }
    // A room built already, not the one the door is on, is passed over too.
    {
        const int entry = 1, built = game.map_count - 1;
        map_select(entry);
        mapgen_room(entry)->edge_budget[EDGE_LEFT] = 1;
        VEC2 pos{};
        TILE *d = scan_and_place_room_door_link(entry, EDGE_LEFT, &pos, 0.5f);
        ASSERT_NE(d, nullptr);
        map_select(built);
        map_tile(0, 0)->spare0 = 77;  // a mark a new plot would not keep
        map_select(entry);
        game.map_count = entry;
        ASSERT_EQ(mapgen_complete_door_link(d, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1);
        EXPECT_GT(d->roomid, built);
        map_select(built);
        EXPECT_EQ(map_tile(0, 0)->spare0, 77);  // not plotted again
    }
    // With no region built yet, a fresh count still starts at map 1: map 0 is the region's.
    clear();
    map_select(3);
    EXPECT_EQ(mapgen_add_empty_room(5, 5), 1);
    EXPECT_EQ(game.map_count, 2);
    EXPECT_EQ(mapgen_room(0)->built, 0);
    // A door whose link names its own map is refused, not built over.
    clear();
    mapgen_region_gen(40, 23);
    ASSERT_EQ(mapgen_add_empty_room(6, 6), 1);
    map_select(1);
    TILE *t = mapgen_set_tile(3, 3, TILE_LINK_DOOR);
    ASSERT_NE(t, nullptr);
    t->roomid = 1;
    EXPECT_EQ(mapgen_complete_door_link(t, 3, 3), 0);
    EXPECT_EQ(map_tile(3, 3), t);
}

// A room built by id: only a map in use past the region's, in a location that exists.
TEST_F(Mapgen, ARoomBuiltByIdTakesItsTemplate) {
    const int def = closet_location(1);
    mapgen_region_gen(40, 23);
    const int loc = location_add_for_locdef_id(def);
    const int id = mapgen_add_empty_room(3, 3);
    ASSERT_EQ(id, 1);
    struct Row { int mapid, location, built; } rows[] = {
        {0, loc, 0}, {2, loc, 0}, {id, LOCATION_MAX, 0}, {id, -1, 0}, {id, loc, 1},
    };
    for (const Row &r : rows) {
        const int plotted = mapgen_location(loc)->rooms_plotted;
        EXPECT_EQ(mapgen_build_room(r.mapid, 1, r.location), r.built) << r.mapid << " " << r.location;
        EXPECT_EQ(mapgen_location(loc)->rooms_plotted, plotted + r.built) << r.mapid << " " << r.location;
    }
    EXPECT_EQ(mapgen_room(id)->template_id, 1);
    EXPECT_EQ(mapgen_room(id)->locationid, loc);
    EXPECT_EQ(mapgen_room_w(id), 6);
    EXPECT_EQ(mapgen_room(0)->w, 40);  // the region was left as it was
    // A slot with no grid, and an id past the table, build a plain box of 4-10 by 6-10.
    for (const int tpl : {3, ROOMDEF_MAX}) {
        const int big = mapgen_add_empty_room(12, 12);
        ASSERT_EQ(mapgen_build_room(big, tpl, loc), 1) << tpl;
        EXPECT_GE(mapgen_room_w(big), 4) << tpl;
        EXPECT_LE(mapgen_room_w(big), 10) << tpl;
        EXPECT_GE(mapgen_room_h(big), 6) << tpl;
        EXPECT_LE(mapgen_room_h(big), 10) << tpl;
    }
}

// A placed door starts open one time in four.
TEST_F(Mapgen, PlacedDoorsStartOpenOneTimeInFour) {
    const int id = closet_map(10);
    int open = 0;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        VEC2 pos{};
        TILE *d = mapgen_place_room_door_link(id, EDGE_TOP, 4.5f / 10.0f, &pos);
        ASSERT_NE(d, nullptr) << i;
        open += d->state == 0;
        ASSERT_EQ(mapgen_revert_door_here(4, 1), 1);
    }
    EXPECT_GT(open, n * 22 / 100);
    EXPECT_LT(open, n * 28 / 100);
}

// Random doors: as many as asked, no more than the rooms left and the edge
// budgets allow, each counted once; an unopened door may hold them back.
TEST_F(Mapgen, RandomDoorsKeepToTheirCountAndBudgets) {
    struct Row {
        const char *name;
        int rooms_max, doors_created, rooms_created;
        int8_t budget[4];
        int count, honour_escape, edge;
        float escape;
        int doors;
    } rows[] = {
        {"one asked, one placed", 10, 0, 1, {1, 1, 1, 1}, 1, 0, -1, 0, 1},
        {"three asked, two rooms left", 3, 0, 1, {1, 1, 1, 1}, 3, 0, -1, 0, 2},
        {"a door made already leaves one", 3, 1, 1, {1, 1, 1, 1}, 3, 0, -1, 0, 1},
        {"none asked", 10, 0, 1, {1, 1, 1, 1}, 0, 0, -1, 0, 0},
        {"the edge asked has no budget", 10, 0, 1, {1, 0, 1, 1}, 2, 0, EDGE_RIGHT, 0, 0},
        {"the edge asked until its budget is spent", 10, 0, 1, {0, 1, 0, 0}, 3, 0, EDGE_RIGHT, 0, 1},
        {"edge 0 is an edge asked, not any", 10, 0, 1, {0, 1, 1, 1}, 2, 0, EDGE_TOP, 0, 0},
        {"no budget anywhere", 10, 0, 1, {0, 0, 0, 0}, 2, 0, -1, 0, 0},
        {"an unopened door holds them back", 10, 0, 0, {1, 1, 1, 1}, 2, 1, -1, 100, 0},
        {"unless the escape is not honoured", 10, 0, 0, {1, 1, 1, 1}, 2, 0, -1, 100, 2},
        {"no unopened door: no escape", 10, 0, 1, {1, 1, 1, 1}, 2, 1, -1, 100, 2},
    };
    for (const Row &r : rows) {
        clear();
        const int id = closet_map(r.rooms_max);
        LOCATION *l = mapgen_location_here();
        ASSERT_NE(l, nullptr);
        l->doors_created = static_cast<uint8_t>(r.doors_created);
        l->rooms_created = static_cast<uint8_t>(r.rooms_created);
        l->auto_door_escape = r.escape;
        ROOM *room = mapgen_room(id);
        std::memcpy(room->edge_budget, r.budget, sizeof r.budget);
        mapgen_add_random_doors_here_ex(r.count, r.honour_escape, r.edge);
        EXPECT_EQ(count_kind(TILE_LINK_DOOR), r.doors) << r.name;
        EXPECT_EQ(room->door_count, r.doors) << r.name;
        EXPECT_EQ(l->doors_created, r.doors_created + r.doors) << r.name;
        int spent = 0;
        for (int e = 0; e < 4; ++e) spent += r.budget[e] - room->edge_budget[e];
        EXPECT_EQ(spent, r.doors) << r.name;
    }
    // Without an edge asked, the doors go to any edge with budget.
    clear();
    closet_map(10);
    mapgen_add_random_doors_here(3, 0);
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 3);
    // What is left: rooms past the doors made, and doors no room was made for yet.
    struct Left { int rooms_max, doors_created, rooms_created, available, unopened; } left[] = {
        {0, 0, 0, 0, 1}, {1, 0, 0, 0, 1}, {2, 0, 0, 1, 1}, {5, 2, 1, 2, 2}, {5, 4, 5, 0, 0}, {5, 6, 2, 0, 5},
    };
    for (const Left &r : left) {
        LOCATION *l = mapgen_location_here();
        l->rooms_max = static_cast<uint8_t>(r.rooms_max);
        l->doors_created = static_cast<uint8_t>(r.doors_created);
        l->rooms_created = static_cast<uint8_t>(r.rooms_created);
        EXPECT_EQ(mapgen_rooms_available_here(), r.available) << r.rooms_max << " " << r.doors_created;
        EXPECT_EQ(mapgen_location_unopened_doors(), r.unopened) << r.doors_created << " " << r.rooms_created;
    }
    map_select(ROOM_MAX - 1);  // no room in use: no location, nothing left
    EXPECT_EQ(mapgen_rooms_available_here(), 0);
    EXPECT_EQ(mapgen_location_unopened_doors(), 0);
}

// Door places: a wall with floor behind it, never beside another door or a
// link unless the location allows double doors; the finders' ties.
TEST_F(Mapgen, DoorPlacesAndTheFindersTies) {
    closet_map(10);
    const int id = map_selected();
    auto at = [](int x) { return (x + 0.5f) / 10.0f; };
    // A map the table cannot select, or one not made, takes no door: nor does the map selected.
    for (const int other : {300, 60}) {
        EXPECT_EQ(mapgen_place_room_door_link(other, EDGE_TOP, at(4), nullptr), nullptr) << other;
        EXPECT_EQ(scan_and_place_room_door_link(other, EDGE_TOP, nullptr, at(4)), nullptr) << other;
    }
    EXPECT_EQ(count_kind(TILE_LINK_DOOR), 0);
    EXPECT_EQ(map_selected(), id);
    ASSERT_NE(mapgen_place_room_door_link(id, EDGE_TOP, at(4), nullptr), nullptr);
    EXPECT_EQ(mapgen_place_room_door_link(id, EDGE_TOP, at(5), nullptr), nullptr);  // beside a door
    mapgen_set_tile(7, 1, TILE_LINK);
    EXPECT_EQ(mapgen_place_room_door_link(id, EDGE_TOP, at(8), nullptr), nullptr);  // beside a link
    // The floor must be right behind the door: next to it on a side, over the wall-top row on the bottom.
    {
        mapgen_set_tile(7, 4, TILE_BLOCK);  // floor at 8 only, by the right wall
        EXPECT_NE(mapgen_place_room_door_link(id, EDGE_RIGHT, 4.5f / 8.0f, nullptr), nullptr);
        mapgen_set_tile(3, 4, TILE_BLOCK);  // floor on row 5 only, over the bottom wall's top
        EXPECT_NE(mapgen_place_room_door_link(id, EDGE_BOTTOM, at(3), nullptr), nullptr);
        mapgen_set_tile(6, 5, TILE_BLOCK);
        EXPECT_EQ(mapgen_place_room_door_link(id, EDGE_BOTTOM, at(6), nullptr), nullptr);
        for (const int x : {7, 3}) mapgen_set_tile(x, 4, TILE_FLOOR);
        mapgen_set_tile(6, 5, TILE_FLOOR);
    }
    // On a side edge the cell above counts too.
    mapgen_set_tile(0, 2, TILE_LINK_DOOR);
    EXPECT_EQ(mapgen_place_room_door_link(id, EDGE_LEFT, 3.5f / 8.0f, nullptr), nullptr);
    EXPECT_NE(mapgen_place_room_door_link(id, EDGE_LEFT, 4.5f / 8.0f, nullptr), nullptr);
    mapgen_location_here()->allow_double_doors = 1;
    EXPECT_NE(mapgen_place_room_door_link(id, EDGE_TOP, at(5), nullptr), nullptr);
    EXPECT_NE(mapgen_place_room_door_link(id, EDGE_TOP, at(8), nullptr), nullptr);
    // The nearest door of the eight around a point: the first direction wins a tie.
    mapgen_set_tile(2, 3, TILE_LINK_DOOR);
    mapgen_set_tile(2, 5, TILE_LINK_DOOR);
    VEC2 v = scan_for_nearby_door(2 * 16.0f + 8.0f, 4 * 16.0f + 8.0f);
    EXPECT_EQ(v.y, 3 * 16.0f + 8.0f);
    // A linked door under the point is found open (state 0), closed only when asked.
    TILE *d = map_tile(2, 3);
    d->destx = 1;
    // A position is a door only on a linked door: not on one still unlinked, nor on a linked plain cell.
    EXPECT_EQ(mapgen_pos_is_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f), 1);
    EXPECT_EQ(mapgen_pos_is_door(2 * 16.0f + 8.0f, 5 * 16.0f + 8.0f), 0);
    map_tile(4, 4)->desty = 2;
    EXPECT_EQ(mapgen_pos_is_door(4 * 16.0f + 8.0f, 4 * 16.0f + 8.0f), 0);
    map_tile(4, 4)->desty = 0;
    for (const auto &[state, open] : {std::pair{0, 1}, {-1, 1}, {1, 0}}) {
        d->state = static_cast<int8_t>(state);
        EXPECT_EQ(mapgen_is_door(d), open) << state;
        EXPECT_EQ(mapgen_get_if_closed_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f) != nullptr, !open) << state;
    }
    // A region with no outside finds no door out, only doors into rooms.
    regiondef_here()->no_outside = 1;
    d->state = 0;
    EXPECT_EQ(random_scan_for_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f, 0.0f, 0).x, 0.0f);
    d->roomid = 2;
    EXPECT_NE(random_scan_for_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f, 0.0f, 0).x, 0.0f);
    d->roomid = 0;
    regiondef_here()->no_outside = 0;
    for (int state : {0, 1, -1}) {
        d->state = static_cast<int8_t>(state);
        v = random_scan_for_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f, 0.0f, 0);
        EXPECT_EQ(v.x != 0.0f, state <= 0) << state;
        EXPECT_NE(random_scan_for_door(2 * 16.0f + 8.0f, 3 * 16.0f + 8.0f, 0.0f, 1).x, 0.0f) << state;
    }
    EXPECT_EQ(random_scan_for_door(2 * 16.0f + 8.0f, 5 * 16.0f + 8.0f, 0.0f, 1).x, 0.0f);  // a door not linked yet
    // A hollow box has all four sides.
    mapgen_put_box_ex(1, 2, 4, 5, 1, TILE_BLOCK, 0);
    for (int y = 2; y <= 5; ++y)
        for (int x = 1; x <= 4; ++x)
            EXPECT_EQ(map_tile(x, y)->id == TILE_BLOCK, x == 1 || x == 4 || y == 2 || y == 5) << x << "," << y;
    // A box with a sprite puts it on the floor layer of each of its cells.
    mapgen_put_box_ex(6, 2, 7, 3, 0, TILE_BLOCK, 77);
    for (int y = 2; y <= 3; ++y)
        for (int x = 6; x <= 7; ++x) EXPECT_EQ(map_tile(x, y)->layers[0].spriteid, 77) << x << "," << y;
}

// The scan for a door place wraps round the edge either way, and a door
// taken back gives its counts back.
TEST_F(Mapgen, TheDoorScanWrapsAndARevertGivesTheCountsBack) {
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        clear();
        const int id = closet_map(10);
        for (int x = 1; x <= 7; ++x) map_set_tile(x, 2, TILE_BLOCK);  // only cell 8 of the top edge has floor behind
        mrand_seed = seed;
        VEC2 pos{};
        ASSERT_NE(scan_and_place_room_door_link(id, EDGE_TOP, &pos, 0.15f), nullptr) << seed;
        EXPECT_EQ(pos.x, 8.0f) << seed;
        const ROOM before_revert = *mapgen_room(id);
        const int doors = mapgen_location_here()->doors_created;
        EXPECT_EQ(mapgen_revert_door_here(8, 1), 1);
        EXPECT_EQ(mapgen_room(id)->edge_budget[EDGE_TOP], before_revert.edge_budget[EDGE_TOP] + 1);
        EXPECT_EQ(mapgen_room(id)->door_count, before_revert.door_count - 1);
        EXPECT_EQ(mapgen_location_here()->doors_created, doors - 1);
        // Starting near the far end, the scan that walks on wraps to the start: the cell just before
        // the start is the last it tries.
        for (int x = 1; x <= 8; ++x) map_set_tile(x, 2, x == 7 ? TILE_FLOOR : TILE_BLOCK);
        ASSERT_NE(scan_and_place_room_door_link(id, EDGE_TOP, &pos, 0.85f), nullptr) << seed;
        EXPECT_EQ(pos.x, 7.0f) << seed;
        ASSERT_EQ(mapgen_revert_door_here(7, 1), 1);
        // A cell that holds no door gives nothing back.
        EXPECT_EQ(mapgen_revert_door_here(3, 3), 0);
        EXPECT_EQ(mapgen_room(id)->door_count, before_revert.door_count - 1);
        EXPECT_EQ(mapgen_location_here()->doors_created, doors - 1);
    }
}

TEST_F(Mapgen, BadDoorFieldsAndFullTables) {
    mapgen_region_gen(40, 23);
    TILE *t = mapgen_set_tile(3, 3, TILE_LINK_DOOR);
    t->roomid = 9;  // no such map
    EXPECT_EQ(mapgen_complete_door_link(t, 3, 3), 0);
    EXPECT_FALSE(mapgen_door_is_linked(t));
    t->roomid = static_cast<uint8_t>(game.map_count);  // the first map past those in use
    EXPECT_EQ(mapgen_complete_door_link(t, 3, 3), 0);
    EXPECT_EQ(mapgen_room(game.map_count), nullptr);
    t->roomid = 0;
    t->locationid = 30;  // no such location
    EXPECT_EQ(mapgen_complete_door_link(t, 3, 3), 0);
    t->locationid = static_cast<uint8_t>(game.mission.location_count);  // the first past those in use
    EXPECT_EQ(mapgen_complete_door_link(t, 3, 3), 0);
    EXPECT_EQ(game.map_count, 1);

    EXPECT_EQ(mapgen_complete_door_link(nullptr, 3, 3), 0);
    // An entry link for no location leaves the cell as it is.
    {
        TILE *plain = map_tile(8, 8);
        const TILE kept = *plain;
        for (const int location : {-1, LOCATION_MAX, 60}) location_config_entry_link(plain, 0, -1, 1, location);
        EXPECT_EQ(std::memcmp(&kept, plain, sizeof kept), 0);
    }
    // An entry map no longer in use is refused, not built.
    {
        const int loc = location_add_empty();
        TILE *e = mapgen_set_tile(6, 6, TILE_LINK_DOOR);
        e->locationid = static_cast<uint8_t>(loc);
        mapgen_location(loc)->entry_map = 40;
        EXPECT_EQ(mapgen_complete_door_link(e, 6, 6), 0);
        EXPECT_FALSE(mapgen_door_is_linked(e));
        EXPECT_EQ(game.map_count, 1);
        mapgen_location(loc)->entry_map = 0;
    }
    LOCATION stray{};
    EXPECT_EQ(mapgen_location_id(nullptr), 0);
    EXPECT_EQ(mapgen_location_id(&stray), 0);
    const auto *before_table =
        reinterpret_cast<const LOCATION *>(reinterpret_cast<const char *>(mapgen_location(0)) - sizeof(LOCATION));
    EXPECT_EQ(mapgen_location_id(before_table), 0);
    EXPECT_EQ(mapgen_location_id(mapgen_location(LOCATION_MAX - 1)), LOCATION_MAX - 1);
    EXPECT_EQ(mapgen_get_edge_map(0, 4), -1);
    EXPECT_EQ(mapgen_get_edge_map(0, -1), -1);
    EXPECT_EQ(mapgen_get_edge_map(5, 0), -1);
    EXPECT_EQ(mapgen_room_locid(5), 0);  // no such map, no location
    EXPECT_EQ(mapgen_room_locid(-1), 0);
    // A room the region's right edge leads into leads back out by its left edge.
    game.map_count = 4;
    mapgen_room(0)->edges[EDGE_RIGHT].mapid = 3;
    EXPECT_EQ(mapgen_get_edge_map(3, EDGE_LEFT), 0);
    EXPECT_EQ(mapgen_get_edge_map(3, EDGE_RIGHT), -1);
    mapgen_room(3)->edges[EDGE_TOP].mapid = 2;
    EXPECT_EQ(mapgen_get_edge_map(3, EDGE_TOP), 2);
    mapgen_room(0)->edges[EDGE_RIGHT].mapid = 0;
    mapgen_room(3)->edges[EDGE_TOP].mapid = 0;
    game.map_count = 1;
    EXPECT_EQ(location_configure_for_locdef_id(1, 256), 0);
    const int locations = game.mission.location_count;
    EXPECT_EQ(location_add_for_locdef_id(LOCATIONDEF_MAX), 0);  // the first definition past the table
    EXPECT_EQ(game.mission.location_count, locations);
    EXPECT_EQ(location_configure_for_locdef_id(1, -1), 0);

    while (game.mission.location_count < LOCATION_MAX) location_add_empty();
    const LOCATION before = *mapgen_location(0);
    EXPECT_EQ(location_add(), 0);
    EXPECT_EQ(std::memcmp(&before, mapgen_location(0), sizeof before), 0);

    // A door out of a room whose location is past the table is not linked.
    {
        const int id = mapgen_add_empty_room(10, 8);
        ASSERT_NE(id, 0);
        mapgen_room(id)->locationid = LOCATION_MAX;
        map_select(id);
        TILE *w = mapgen_set_tile(0, 3, TILE_LINK_DOOR);
        w->edge = EDGE_LEFT;
        EXPECT_EQ(mapgen_complete_door_link(w, 0, 3), 0);
        EXPECT_FALSE(mapgen_door_is_linked(w));
        map_select(0);
    }
    for (int i = game.map_count; i < ROOM_MAX; ++i) ASSERT_NE(mapgen_add_empty_room(5, 5), 0);
    EXPECT_EQ(game.map_count, ROOM_MAX);
    EXPECT_EQ(mapgen_add_empty_room(5, 5), 0);
    EXPECT_EQ(mapgen_room_w(0), 40);  // the region is not taken for it
    EXPECT_EQ(mapgen_room(0)->w, 40);
    map_select(0);
    TILE *u = mapgen_set_tile(4, 4, TILE_LINK_DOOR);
    u->locationid = 1;
    EXPECT_EQ(mapgen_complete_door_link(u, 4, 4), 0);
    // A count gone negative starts the table again.
    game.mission.location_count = -5;
    EXPECT_EQ(location_add_empty(), 0);
    EXPECT_EQ(game.mission.location_count, 1);
}

TEST_F(Mapgen, SameSeedsGiveTheSameMaps) {
    auto run = [&]() {
        clear();
        const int def = closet_location(4);
        regiondef_start_locdef_choice("");
        regiondef_set_locdef_count(5);
        regiondef_set_locdef_weight(1);
        mapgen_region_gen(40, 23);
        for (int i = 0; i < 4; ++i) {
            const int loc = location_add_for_locdef_id(def);
            script_set_map_anchor((4 + 8 * i) * 16.0f, 12 * 16.0f);
            mapgen_plot_cabin(mrand(), 5, loc);
        }
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x)
                if (TILE *t = map_tile(x, y); t->id == TILE_LINK_DOOR) mapgen_complete_door_link(t, x, y);
        std::string bytes;
        for (int m = 0; m < game.map_count; ++m) {
            MapSelection sel(m);
            bytes.append(reinterpret_cast<const char *>(map_tile(0, 0)),
                         sizeof(TILE) * static_cast<size_t>(map_tiles_w() * map_tiles_h()));
            bytes.append(reinterpret_cast<const char *>(mapgen_room(m)), sizeof(ROOM));
        }
        for (int l = 0; l < LOCATION_MAX; ++l)
            bytes.append(reinterpret_cast<const char *>(mapgen_location(l)), sizeof(LOCATION));
        return bytes;
    };
    const std::string a = run(), b = run();
    EXPECT_GT(game.map_count, 4);
    EXPECT_TRUE(a == b);
}

// Room plotting with sprite ids of its own: the floor, wall, wall-top, door
// and shelf sheets apart from each other, eight themes each.
class RoomPlot : public Mapgen {
protected:
    int32_t saved[6] = {};
    void SetUp() override {
        Mapgen::SetUp();
        int32_t *ids[6] = {&inside_tiles_walls_id, &inside_tiles_floors_id, &inside_tiles_doors_id,
                           &inside_tiles_shelves_id, &inside_tiles_walltops_id, &inside_tiles_walls_blank_id};
        const int32_t mine[6] = {200, 264, 328, 392, 150, 140};
        for (int i = 0; i < 6; ++i) saved[i] = *ids[i], *ids[i] = mine[i];
        roomdef_init();  // the legend takes the ids
        map_select(5);
    }
    void TearDown() override {
        int32_t *ids[6] = {&inside_tiles_walls_id, &inside_tiles_floors_id, &inside_tiles_doors_id,
                           &inside_tiles_shelves_id, &inside_tiles_walltops_id, &inside_tiles_walls_blank_id};
        for (int i = 0; i < 6; ++i) *ids[i] = saved[i];
        Mapgen::TearDown();
    }
};

TEST_F(RoomPlot, WallTopsOnTheFirstRowAndBlocksUnderBlocksShowNoFloor) {
    roomdef_plot_from_grid("222111", 3, 2, nullptr);
    EXPECT_EQ(map_tiles_w(), 3);  // the map takes the grid's size
    EXPECT_EQ(map_tiles_h(), 2);
    for (int x = 0; x < 3; ++x)
        for (int l = 0; l < 3; ++l) EXPECT_EQ(map_tile(x, 0)->layers[l].spriteid, 0) << x << " layer " << l;
    roomdef_plot_from_grid("33", 1, 2, nullptr);
    EXPECT_EQ(map_tiles_w(), 1);
    roomdef_plot_from_grid(nullptr, 3, 3, nullptr);  // no grid: the map is kept
    EXPECT_EQ(map_tiles_w(), 1);
    EXPECT_EQ(map_tiles_h(), 2);
    EXPECT_EQ(map_tile(0, 1)->layers[0].spriteid, 0);  // a block under a block
    EXPECT_EQ(map_tile(0, 1)->layers[2].spriteid, 0);
    // A wall top under a wall top, over floor, keeps its wall face: the blank face is for the outer rows.
    roomdef_plot_from_grid("222222111", 3, 3, nullptr);
    EXPECT_EQ(map_tile(1, 1)->layers[2].spriteid, 200);
    // A wall top's face shows its neighbours of its kind; one with no face keeps no bits.
    roomdef_plot_from_grid("222" "333" "111", 3, 3, nullptr);
    EXPECT_EQ(map_tile(1, 0)->layers[3].spritebits, 2 | 8);
    EXPECT_EQ(map_tile(1, 1)->layers[2].spriteid, 200);  // a block over floor keeps its wall face
    legends_[0].layers[3].spriteid = 0;
    roomdef_plot_from_grid("222" "333" "111", 3, 3, nullptr);
    EXPECT_EQ(map_tile(2, 0)->layers[3].spritebits, 0);  // the last one plotted: no later neighbour sets it
    roomdef_init();
    // A wall top deep in the wall, by a missing cell below it diagonally, shows the blank face.
    roomdef_plot_from_grid("222" "222" "222" "114", 3, 4, nullptr);
    EXPECT_EQ(map_tile(1, 2)->layers[2].spriteid, 140);
    // A lone column of wall tops: under the first the face is gone; deeper, the blank face starts from its first frame.
    roomdef_plot_from_grid("2" "2" "2" "1", 1, 4, nullptr);
    EXPECT_EQ(map_tile(0, 1)->layers[2].spriteid, 0);
    EXPECT_EQ(map_tile(0, 2)->layers[2].spriteid, 140);
    EXPECT_EQ(map_tile(0, 2)->layers[2].spritebits, 0);
    roomdef_plot_from_grid("222" "222" "222" "111", 3, 4, nullptr);
    EXPECT_EQ(map_tile(1, 2)->layers[2].spriteid, 200);
    roomdef_plot_from_grid("222" "333" "111", 3, 3, nullptr);
    EXPECT_EQ(map_tile(2, 0)->layers[3].spritebits, 8);  // the last one plotted
    roomdef_plot_from_grid("222222111", 3, 3, nullptr);
    // The plot writes the layers only, never the decals.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            for (const TILE_DECAL &d : map_tile(x, y)->decals) EXPECT_EQ(d.spriteid, 0) << x << "," << y;
}

// The plain box is the grid of its own layout: the same kinds and sprites in every cell.
TEST_F(RoomPlot, ABoxPlotsLikeTheGridOfItsLayout) {
    roomdef_plot_box(6, 7, nullptr);
    ASSERT_EQ(map_tiles_w(), 6);
    const std::vector<TILE> box(map_tile(0, 0), map_tile(0, 0) + 42);
    roomdef_plot_from_grid("222222" "233332" "211112" "211112" "211112" "222222" "333333", 6, 7, nullptr);
    for (int i = 0; i < 42; ++i) {
        const TILE &a = box[static_cast<size_t>(i)], &b = map_tile(0, 0)[i];
        EXPECT_EQ(a.id, b.id) << i % 6 << "," << i / 6;
        for (int l = 0; l < LAYER_COUNT; ++l) EXPECT_EQ(a.layers[l].spriteid, b.layers[l].spriteid) << i % 6 << "," << i / 6 << " layer " << l;
        for (const TILE_DECAL &dec : a.decals) EXPECT_EQ(dec.spriteid, 0) << i % 6 << "," << i / 6;
    }
    // A legend entry whose plot is past the table still sets its kind, and nothing more.
    legends_[2].plot = LEGEND_PLOT_COUNT;
    roomdef_plot_box(6, 7, nullptr);
    EXPECT_EQ(map_tile(2, 3)->id, TILE_FLOOR);
    EXPECT_EQ(map_tile(2, 3)->layers[0].spritebits, 0);
    roomdef_plot_from_grid("111" "111", 3, 2, nullptr);
    EXPECT_EQ(map_tile(1, 1)->id, TILE_FLOOR);
    roomdef_init();
}

// The floor theme runs under the wall sides too.
TEST_F(RoomPlot, TheFloorThemeRunsUnderTheWallSides) {
    const int32_t theme[3] = {0, 0, 2};
    roomdef_plot_from_grid("222" "333" "111", 3, 3, theme);
    EXPECT_EQ(map_tile(1, 1)->layers[0].spriteid, 264 + 16);
    EXPECT_EQ(map_tile(1, 2)->layers[0].spriteid, 264 + 16);
    // The wall theme goes on the wall side's face.
    const int32_t walls[3] = {3, 0, 0};
    roomdef_plot_from_grid("222" "333" "111", 3, 3, walls);
    EXPECT_EQ(map_tile(1, 1)->layers[2].spriteid, 200 + 24);
    // The theme comes from the current location when it has one, else it is the first of each.
    mapgen_set_current_location(0);
    int32_t out[3] = {9, 9, 9};
    roomdef_gen_theme(out);
    EXPECT_EQ(out[0] | out[1] | out[2], 0);
    game.mission.location_count = 2;
    mapgen_location(1)->door_theme = 5;
    mapgen_set_current_location(1);
    roomdef_gen_theme(out);
    EXPECT_EQ(out[1], 5);
    mapgen_set_current_location(0);
}

TEST_F(RoomPlot, StairsLightTheirNeighboursFromTheirSide) {
    roomdef_plot_from_grid("161", 3, 1, nullptr);
    EXPECT_EQ(map_tile(0, 0)->layers[0].quadlight, 3);
    EXPECT_EQ(map_tile(2, 0)->layers[0].quadlight, 12);
    EXPECT_EQ(map_tile(1, 0)->layers[0].spriteid, 264 + 6);
    // Stairs beside stairs keep their own light; on the map's edge there is no neighbour to light.
    const int own = map_tile(1, 0)->layers[0].quadlight;
    roomdef_plot_from_grid("1661", 4, 1, nullptr);
    EXPECT_EQ(map_tile(1, 0)->layers[0].quadlight, own);
    EXPECT_EQ(map_tile(2, 0)->layers[0].quadlight, own);
    roomdef_plot_from_grid("6", 1, 1, nullptr);
    EXPECT_EQ(map_tile(0, 0)->layers[0].quadlight, own);
    // The light comes on the last pass, after the letter cells' scripts: the one beside the stairs sees its own.
    ASSERT_EQ(script_init(), 0);
    script_do("voc{ roomgen 0 value anchors 0 value anchor : start ; : end ; }");
    roomdef_free_all();
    roomdef_parse_room(":map 1 :tags lit :scriptA map{ 0 0 tile@ 0 .lquadlight@ . } :size 2 1 :tiles A6");
    const size_t from = console_captured().size();
    roomdef_plot_from_grid_ex(1, roomdef_get(1)->layout, 2, 1, nullptr);
    EXPECT_EQ(console_captured().substr(from), std::to_string(own) + " ") << console_captured().substr(from);
    EXPECT_EQ(map_tile(0, 0)->layers[0].quadlight, 3);
    script_reset();
}

TEST_F(RoomPlot, AShelfTakesTheVariantOfItsNeighbours) {
    roomdef_plot_from_grid("5555", 2, 2, nullptr);
    const TILE *t = map_tile(1, 1);  // shelves up and left
    ASSERT_EQ(t->group_bits, 1 | 8);
    EXPECT_EQ(t->layers[3].spritebits, shelfbits[9]);
    EXPECT_EQ(shelfbits[9], 5);
    // Right under a wall top a shelf shows the wall behind it; under another shelf it does not.
    roomdef_plot_from_grid("2" "5" "5", 1, 3, nullptr);
    EXPECT_EQ(map_tile(0, 1)->layers[2].spriteid, inside_tiles_walls_id);
    EXPECT_NE(map_tile(0, 2)->layers[2].spriteid, inside_tiles_walls_id);
}

TEST_F(RoomPlot, DoorsTakeTheirLookByEdgeAndGiveItBack) {
    roomdef_plot_from_grid("222222333333211112211112222222333333", 6, 6, nullptr);
    struct Row { int x, y, edge, quadlight; } sides[] = {{0, 3, EDGE_LEFT, 252}, {5, 3, EDGE_RIGHT, 243}};
    for (const Row &r : sides) {
        TILE *t = map_tile(r.x, r.y);
        t->edge = static_cast<uint8_t>(r.edge);
        roomdef_set_door(5, 2, r.x, r.y);
        EXPECT_EQ(t->layers[3].spriteid, 328 + 16) << r.edge;
        EXPECT_EQ(t->layers[3].spritebits, 4) << r.edge;
        EXPECT_EQ(t->info, 3) << r.edge;
        EXPECT_EQ(t->layers[0].quadlight, r.quadlight) << r.edge;
        roomdef_remove_door(r.x, r.y);
        EXPECT_EQ(t->id, TILE_WALLTOP) << r.edge;
        EXPECT_EQ(t->layers[0].spritebits, r.edge == EDGE_RIGHT ? 5 : 4) << r.edge;
    }
    // On the top edge the door and the cell above it share the look.
    TILE *top = map_tile(2, 1);
    top->edge = EDGE_TOP;
    roomdef_set_door(5, 1, 2, 1);
    const TILE *above = map_tile(2, 0);
    EXPECT_EQ(top->layers[2].spriteid, 328 + 8);
    EXPECT_EQ(above->id, TILE_DOOR);
    EXPECT_EQ(above->layers[2].spriteid, 328 + 8);
    EXPECT_EQ(above->layers[2].spritebits, 1);
    EXPECT_EQ(top->layers[0].quadlight, 250);
    EXPECT_EQ(top->info, 2);
    EXPECT_EQ(above->info, 2);
    roomdef_remove_door(2, 1);
    EXPECT_EQ(top->id, TILE_BLOCK);
    EXPECT_EQ(top->info, 0);
    EXPECT_EQ(top->layers[0].spriteid, 264);  // with no location, the first floor theme
    EXPECT_EQ(top->layers[0].quadlight, 250);
    EXPECT_EQ(above->id, TILE_WALLTOP);
    EXPECT_EQ(above->info, 3);
    EXPECT_EQ(above->layers[3].spriteid, 150);
    EXPECT_EQ(above->layers[3].spritebits, 10);
    // On the bottom edge the look goes on the top layer, and so does the wall given back.
    TILE *bottom = map_tile(3, 5);
    bottom->edge = EDGE_BOTTOM;
    roomdef_set_door(5, 1, 3, 5);
    const TILE *over = map_tile(3, 4);
    EXPECT_EQ(bottom->layers[4].spriteid, 328 + 8);
    EXPECT_EQ(bottom->info, 4);
    EXPECT_EQ(over->info, 4);
    EXPECT_EQ(bottom->layers[0].quadlight, 245);
    roomdef_remove_door(3, 5);
    EXPECT_EQ(bottom->id, TILE_BLOCK);
    EXPECT_EQ(bottom->layers[0].quadlight, 245);
    EXPECT_EQ(over->id, TILE_WALLTOP);
    EXPECT_EQ(over->info, 4);
    EXPECT_EQ(over->layers[4].spriteid, 150);
    // A cell off the map is left: the map stays as it was.
    const TILE kept = *map_tile(0, 3);
    roomdef_set_door(5, 1, -1, 3);
    roomdef_remove_door(-1, 3);
    roomdef_set_door(5, 1, 6, 3);
    EXPECT_EQ(std::memcmp(&kept, map_tile(0, 3), sizeof kept), 0);
}

// The back door behind a door out of a room wears that door's theme.
TEST_F(RoomPlot, ABackDoorWearsTheThemeOfTheDoorItAnswers) {
    const int def = closet_location(1);
    int loc = 0;
    TILE *a = enter_location(def, &loc);
    ASSERT_NE(a, nullptr);
    const int entry = a->roomid;
    map_select(entry);
    mapgen_room(entry)->edge_budget[EDGE_TOP] = 1;
    mapgen_location(loc)->door_theme = 3;
    VEC2 pos{};
    TILE *d = mapgen_place_room_door_link(entry, EDGE_TOP, 0.5f, &pos);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->layers[2].spriteid, 328 + 24);
    mapgen_location(loc)->door_theme = 5;  // the room behind would take another
    ASSERT_EQ(mapgen_complete_door_link(d, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1);
    map_select(d->roomid);
    const TILE *back = map_tile(d->destx, d->desty);
    ASSERT_EQ(back->edge, EDGE_BOTTOM);
    EXPECT_EQ(back->layers[4].spriteid, 328 + 24);
    // An entrance from the region keeps the location's theme on its back door.
    map_select(0);
    TILE *b = map_tile(20, 10);
    location_config_entry_link(b, 0, -1, 1, loc);
    mapgen_location(loc)->entry_map = 0;
    mapgen_location(loc)->rooms_max = 40;
    ASSERT_EQ(mapgen_complete_door_link(b, 20, 10), 1);
    map_select(b->roomid);
    EXPECT_EQ(map_tile(b->destx, b->desty)->layers[4].spriteid, 328 + 40);
    // The first layer holding a door look decides, the sheet's first look included.
    map_select(entry);
    mapgen_room(entry)->edge_budget[EDGE_TOP] = 1;
    mapgen_location(loc)->door_theme = 0;
    TILE *z = mapgen_place_room_door_link(entry, EDGE_TOP, 0.25f, &pos);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->layers[2].spriteid, 328);
    z->layers[4].spriteid = 328 + 40;
    ASSERT_EQ(mapgen_complete_door_link(z, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1);
    map_select(z->roomid);
    EXPECT_EQ(map_tile(z->destx, z->desty)->layers[4].spriteid, 328);
    // A side door keeps its look in layer 3, and its back door on the far side takes it from there.
    map_select(entry);
    mapgen_room(entry)->edge_budget[EDGE_LEFT] = 1;
    mapgen_location(loc)->door_theme = 3;
    TILE *s = mapgen_place_room_door_link(entry, EDGE_LEFT, 0.5f, &pos);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->layers[3].spriteid, 328 + 24);
    mapgen_location(loc)->door_theme = 5;
    ASSERT_EQ(mapgen_complete_door_link(s, static_cast<int>(pos.x), static_cast<int>(pos.y)), 1);
    map_select(s->roomid);
    const TILE *side = map_tile(s->destx, s->desty);
    ASSERT_EQ(side->edge, EDGE_RIGHT);
    EXPECT_EQ(side->layers[3].spriteid, 328 + 24);
}

TEST_F(RoomPlot, ThemesChangeTheirOwnCellsOnly) {
    roomdef_plot_from_grid("2222", 2, 2, nullptr);
    map_set_tile(0, 1, TILE_SHELF)->layers[2].spriteid = 200;
    map_set_tile(1, 1, TILE_LINK)->layers[2].spriteid = 200;
    map_tile(1, 0)->layers[2].spriteid = 200;
    room_apply_wall_theme_here(1);
    EXPECT_EQ(map_tile(1, 0)->layers[2].spriteid, 208);  // the first row too
    EXPECT_EQ(map_tile(0, 1)->layers[2].spriteid, 208);  // shelves are walls too
    EXPECT_EQ(map_tile(1, 1)->layers[2].spriteid, 200);  // links keep their look
    // A face on the top layer takes the theme from the first wall sprite on; a door look there is no wall.
    {
        MapSelection sel(7);
        ASSERT_EQ(map_init(2, 1), 1);
        map_clear_to(TILE_BLOCK);
        map_tile(0, 0)->layers[4].spriteid = 200;
        map_tile(1, 0)->layers[4].spriteid = 328;
        room_apply_wall_theme_here(1);
        EXPECT_EQ(map_tile(0, 0)->layers[4].spriteid, 208);
        EXPECT_EQ(map_tile(1, 0)->layers[4].spriteid, 328);
    }
    // Eight wall themes: a theme of 8 or more is the last one.
    for (const int theme : {7, 8, 40}) {
        room_apply_wall_theme_here(theme);
        EXPECT_EQ(map_tile(1, 0)->layers[2].spriteid, 200 + 8 * 7) << theme;
    }
    // Faces past the plain variants take a random one of 3 to 7 now and then; the plain ones stay.
    {
        MapSelection sel(6);
        ASSERT_EQ(map_init(20, 20), 1);
        map_clear_to(TILE_BLOCK);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                TILE_LAYER &f = map_tile(x, y)->layers[2];
                f.spriteid = 200;
                f.spritebits = static_cast<uint8_t>(x < 10 ? 2 : 3);
            }
        room_apply_wall_theme_here(1);
        int varied = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const int bits = map_tile(x, y)->layers[2].spritebits;
                if (x < 10) EXPECT_EQ(bits, 2) << x << "," << y;
                else EXPECT_TRUE(bits >= 3 && bits <= 7) << x << "," << y;
                varied += bits > 3;
            }
        EXPECT_GT(varied, 20);
        EXPECT_LT(varied, 80);
    }
    // The door theme goes to the doors out of the room only.
    // The floor theme goes to the cells with a floor sprite only.
    map_tile(1, 0)->layers[0].spriteid = 0;
    map_tile(0, 0)->layers[0].spriteid = 264;
    map_tile(1, 1)->layers[0].spriteid = 264;
    room_apply_floor_theme_here(2);
    EXPECT_EQ(map_tile(0, 0)->layers[0].spriteid, 264 + 16);
    EXPECT_EQ(map_tile(1, 1)->layers[0].spriteid, 264 + 16);
    EXPECT_EQ(map_tile(1, 0)->layers[0].spriteid, 0);
    TILE *out = map_set_tile(0, 1, TILE_LINK_DOOR), *in = map_set_tile(1, 1, TILE_LINK_DOOR);
    TILE *first_row = map_set_tile(1, 0, TILE_LINK_DOOR);
    out->edge = in->edge = first_row->edge = EDGE_LEFT;
    in->roomid = 3;
    room_apply_door_theme_here(4);
    EXPECT_EQ(out->layers[3].spriteid, 328 + 32);
    EXPECT_EQ(first_row->layers[3].spriteid, 328 + 32);
    EXPECT_EQ(in->layers[3].spriteid, 0);
}

}  // namespace
