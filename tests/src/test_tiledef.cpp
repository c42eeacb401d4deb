#include <gtest/gtest.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "src/mapgen.h"
#include "framework/core/rnd.h"
#include "tests/src/plot_recorder.h"
#include "tests/src/screen_kit.h"
#include "framework/core/draw.h"
#include "framework/core/wrapper.h"
#include "src/main_services.h"
#include "framework/extras/particles.h"

namespace {

std::vector<std::string> tile_log;

void word_tile_hit(fs_system *sys) {
    // ( ... -- ... ): what a tile handler was given, left on the stack
    char buf[128] = "tile";
    for (int i = fs_depth(sys); i >= 1; --i) {
        size_t n = std::strlen(buf);
        if (fs_get_type(sys, -i) >= FORTH_USERTYPE) std::snprintf(buf + n, sizeof buf - n, " u");
        else std::snprintf(buf + n, sizeof buf - n, " %d", static_cast<int>(fs_get_int(sys, -i)));
    }
    tile_log.emplace_back(buf);
}
const fs_func_row tiledef_test_words[] = {{"tile-hit", word_tile_hit, 0}};

class TiledefTest : public testing::Test {
protected:
    void SetUp() override {
        // Map 0 and room 1: 8 by 8 floor tiles of 16 pixels.
        for (int id = 1; id >= 0; --id) {
            map_select(id);
            ASSERT_EQ(map_init(8, 8), 1);
            map_set_tile_base(nullptr, 16, 16);
            map_clear_to(TILE_FLOOR);
        }
        game.leader_playerid = 0;
        tile_log.clear();
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        map_reset();
        report_kit_reset();
    }
    static TILE *put(int tx, int ty, int kind) { return map_set_tile(tx, ty, kind); }
    static int32_t solid_at(int tx, int ty, int32_t thing) {
        return tile_action_ex(map_tile(tx, ty), TILE_ACTION_SOLID, tx * 16.0f + 8.0f, ty * 16.0f + 8.0f, thing);
    }
};

TEST_F(TiledefTest, TheKindsTable) {
    struct Row { int kind; const char *name; int32_t mask; uint8_t nospawn; int32_t group; bool own_action; } rows[] = {
        {TILE_NONE, "TILE_NONE", 7, 1, 0, false},           {TILE_FLOOR, "TILE_FLOOR", 0, 0, 0, false},
        {TILE_STREET, "TILE_STREET", 0, 0, 0, false},       {TILE_SIDEWALK, "TILE_SIDEWALK", 0, 0, 0, false},
        {TILE_LOT, "TILE_LOT", 0, 0, 0, false},             {TILE_DEEP_WATER, "TILE_DEEP_WATER", 0, 1, 0, false},
        {TILE_DOOR, "TILE_DOOR", 0, 1, 0, true},            {TILE_STAIRS, "TILE_STAIRS", 0, 0, 0, true},
        {TILE_WALLTOP, "TILE_WALLTOP", 1, 1, 1, false},     {TILE_BLOCK, "TILE_BLOCK", 7, 1, 0, false},
        {TILE_BLOCK_FLOOR, "TILE_BLOCK_FLOOR", 1, 1, 0, false}, {TILE_WRECKAGE, "TILE_WRECKAGE", 7, 1, 0, true},
        {TILE_SHELF, "TILE_SHELF", 7, 1, 1, true},          {TILE_SHOP_SIGN, "TILE_SHOP_SIGN", 7, 1, 0, true},
        {TILE_LINK, "TILE_LINK", 0, 1, 0, true},            {TILE_LINK_DOOR, "TILE_LINK_DOOR", 0, 1, 0, true},
    };
    for (const Row &r : rows) {
        const TILEDEF &d = tile_info_[r.kind];
        EXPECT_STREQ(d.name, r.name);
        EXPECT_EQ(d.collision_mask, r.mask) << r.name;
        EXPECT_EQ(d.nospawn, r.nospawn) << r.name;
        EXPECT_EQ(d.group_flag, r.group) << r.name;
        EXPECT_EQ(d.group_id, 0) << r.name;
        EXPECT_EQ(d.action != nullptr, r.own_action) << r.name;
        EXPECT_EQ(d.defined, 1) << r.name;
        EXPECT_EQ(d.r + d.g + d.b, 3.0f) << r.name;
        EXPECT_EQ(d.tile.id, r.kind);
        for (const TILE_LAYER &l : d.tile.layers) EXPECT_EQ(l.quadlight, 15) << r.name;
    }
    static const TILEDEF zero{};
    EXPECT_EQ(std::memcmp(&tile_info_[TILE_UNDEFINED], &zero, sizeof zero), 0);
    // Kinds without a solid test of their own answer their mask wherever they are.
    for (const Row &r : rows)
        if (r.kind != TILE_DOOR && r.kind != TILE_LINK && r.kind != TILE_LINK_DOOR) {
            EXPECT_EQ(tile_collides(put(3, 3, r.kind)), r.mask) << r.name;
        }
}

TEST_F(TiledefTest, KindsOutsideTheTableActAsTheUndefinedKind) {
    TILE *t = map_tile(2, 2);
    for (int kind : {int(TILE_UNDEFINED), int(TILE_COUNT), 100, -1, -128}) {
        t->id = static_cast<int8_t>(kind);
        EXPECT_EQ(tile_collides(t), 0) << kind;
        EXPECT_EQ(tiledef_of(t), &tile_info_[TILE_UNDEFINED]) << kind;
        EXPECT_EQ(tile_action_ex(t, TILE_ACTION_SHATTER, 32, 32, 0), 0) << kind;
    }
    EXPECT_EQ(tile_action_ex(nullptr, TILE_ACTION_SOLID, 0, 0, 0), 0);
    EXPECT_EQ(tile_collides(nullptr), 0);
}

TEST_F(TiledefTest, ADoorIsPassableOnlyBelowAnotherTile) {
    put(3, 3, TILE_DOOR);
    put(3, 2, TILE_WALLTOP);
    EXPECT_EQ(solid_at(3, 3, 0), 0);
    put(3, 2, TILE_NONE);
    EXPECT_EQ(solid_at(3, 3, 0), 1);
    put(4, 0, TILE_DOOR);  // top row: nothing above
    EXPECT_EQ(solid_at(4, 0, 0), 1);
}

TEST_F(TiledefTest, SettingADoorStateSetsItsSprites) {
    TILE *low = put(3, 3, TILE_LINK_DOOR);
    TILE *high = put(3, 2, TILE_DOOR);
    low->info = high->info = 2;
    low->door_shake = 4;
    EXPECT_EQ(tile_action_ex(low, TILE_ACTION_DOOR_STATE, 3, 3, 1), 1);
    EXPECT_EQ(high->layers[2].spritebits, 2);
    EXPECT_EQ(low->layers[2].spritebits, 0);
    EXPECT_EQ(low->state, 1);
    EXPECT_EQ(low->door_shake, 0);

    put(3, 2, TILE_WALLTOP);  // a one-cell door
    EXPECT_EQ(tile_action_ex(low, TILE_ACTION_DOOR_STATE, 3, 3, 0), 1);
    EXPECT_EQ(low->layers[2].spritebits, 3);
    EXPECT_EQ(low->state, 0);

    // An .info that names no layer changes no sprite; the state is still set.
    for (int16_t info : {5, -1, 300}) {
        TILE before = *low;
        low->info = info;
        EXPECT_EQ(tile_action_ex(low, TILE_ACTION_DOOR_STATE, 3, 3, 2), 1) << info;
        EXPECT_EQ(std::memcmp(low->layers, before.layers, sizeof before.layers), 0) << info;
        EXPECT_EQ(low->state, 2);
    }
    TILE *top = put(5, 0, TILE_DOOR);  // no tile above
    EXPECT_EQ(tile_action_ex(top, TILE_ACTION_DOOR_STATE, 5, 0, 1), 0);
    EXPECT_EQ(top->state, 0);
}

TEST_F(TiledefTest, LinkDoorsStopEverythingButAnOpenDoorsCarriedItem) {
    TILE *door = put(2, 2, TILE_LINK_DOOR);
    THING *zombie = thing_new(THING_ZOMBIE);
    THING *item = thing_new(THING_ITEM);
    THING *carrier = thing_new(THING_HUMAN);
    struct Row { int8_t state; int32_t thing; bool carried; int32_t solid; } rows[] = {
        {0, 0, false, 1},                  // no thing
        {0, zombie->id, false, 1},
        {0, item->id, false, 1},           // lying about
        {0, item->id, true, 0},            // carried through an open door
        {2, item->id, true, 1},
        {1, item->id, true, 1},
        {-1, item->id, true, 0},           // shattered
        {0, 700, false, 0},                // names no slot
        {0, -5, false, 0},
    };
    for (const Row &r : rows) {
        door->state = r.state;
        item->carrierid = r.carried ? carrier->id : 0;
        EXPECT_EQ(solid_at(2, 2, r.thing), r.solid) << int(r.state) << " " << r.thing;
    }
    EXPECT_EQ(solid_at(2, 2, 0), tile_collides(door));
    EXPECT_EQ(tile_collides(put(4, 4, TILE_LINK)), 1);
}

TEST_F(TiledefTest, ALinkIsFollowedOnlyTowardItsEdgeAndNotOnArrival) {
    // The living leader that follows a link first has its door completed; the door names no
    // location in use, so completing it is refused (an entry) and the leader stays.
    THING *t = thing_new(THING_HUMAN);
    t->charid = 1;
    chara_get(1)->health = 3;
    game.players[0] = t;
    struct Row { int kind; uint8_t edge; int8_t state; float mx, my; int8_t fade; bool follows; } rows[] = {
        {TILE_LINK, EDGE_RIGHT, 0, 1.0f, 0.0f, 0, true},
        {TILE_LINK, EDGE_RIGHT, 0, 0.0f, 0.0f, 0, false},    // standing still
        {TILE_LINK, EDGE_RIGHT, 0, -1.0f, 0.0f, 0, false},   // walking away
        {TILE_LINK, EDGE_RIGHT, 0, 0.0f, 1.0f, 0, false},    // along the edge
        {TILE_LINK, EDGE_RIGHT, 0, 1.0f, 0.0f, 10, false},   // just arrived
        {TILE_LINK, EDGE_TOP, 0, 0.3f, -0.5f, 0, true},
        {TILE_LINK, EDGE_LEFT + 4, 0, -0.01f, 0.0f, 0, true},  // bits above the edge
        {TILE_LINK, EDGE_BOTTOM, 0, 0.0f, 0.001f, 0, false},   // not beyond the threshold
        {TILE_LINK, EDGE_RIGHT, 0, 0.001f, 0.0f, 0, false},    // nor across
        {TILE_LINK_DOOR, EDGE_BOTTOM, 0, 0.0f, 1.0f, 0, true},
        {TILE_LINK_DOOR, EDGE_BOTTOM, 1, 0.0f, 1.0f, 0, false},  // closed
        {TILE_LINK_DOOR, EDGE_BOTTOM, 2, 0.0f, 1.0f, 0, true},
    };
    for (const Row &r : rows) {
        TILE *link = put(5, 6, r.kind);
        link->edge = r.edge;
        link->state = r.state;
        link->locationid = 200;
        t->move_dir = {r.mx, r.my};
        t->fade = r.fade;
        error_clear_log();
        tile_action_ex(link, TILE_ACTION_MOVED_ONTO, 5 * 16 + 3.5f, 6 * 16 + 15.9f, t->id);
        const ERROR_CONTEXT *e = error_context_at(0);
        const bool completed = e && e->function && std::string(e->function) == "mapgen_complete_door_link";
        EXPECT_EQ(completed, r.follows)
            << r.kind << " edge " << int(r.edge) << " state " << int(r.state) << " " << r.mx << "," << r.my;
    }
    error_clear_log();
    tile_action_ex(map_tile(5, 6), TILE_ACTION_MOVED_ONTO, 80, 96, 0);  // no thing
    tile_action_ex(map_tile(5, 6), TILE_ACTION_MOVED_ONTO, 80, 96, 650);
    for (uint32_t i = 0; i < error_log_count() && i < ERROR_LOG_SIZE; ++i) {  // no link followed
        const ERROR_CONTEXT *e = error_context_at(i);
        EXPECT_FALSE(e && e->function && std::string(e->function) == "mapgen_complete_door_link");
    }
}

TEST_F(TiledefTest, UsingATileRunsItsHandlers) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), tiledef_test_words);
    ASSERT_EQ(script_do(": on-tile tile-hit ;"), 0);
    const uint32_t h = script_find_word_handle("on-tile");
    THING *leader = thing_new(THING_HUMAN);
    THING *other = thing_new(THING_HUMAN);
    game.players[0] = leader;
    TILE *t = map_tile(3, 4);
    struct Row { uint32_t cyoa, events; THING *user; int32_t can, used; const char *ran; } rows[] = {
        {0, 0, leader, 0, 0, nullptr},
        {h, 0, leader, 1, 1, "tile 3 4"},
        {h, 0, other, 0, 0, nullptr},
        {0, h, other, 1, 1, "tile u 4 3 4"},
        {h, h, other, 1, 0, nullptr},   // the dialog wins, and only the leader may run it
        {h, h, leader, 1, 1, "tile 3 4"},
        {h, h, nullptr, 0, 0, nullptr}, // no user
    };
    for (const Row &r : rows) {
        t->tile_cyoa = r.cyoa;
        t->tile_events = r.events;
        const int32_t id = r.user ? r.user->id : 0;
        tile_log.clear();
        EXPECT_EQ(tile_action_ex(t, TILE_ACTION_CAN_USE, 3, 4, id), r.can) << r.cyoa << " " << r.events << " " << id;
        EXPECT_EQ(tile_action_ex(t, TILE_ACTION_USE, 3, 4, id), r.used) << r.cyoa << " " << r.events << " " << id;
        EXPECT_EQ(tile_log, r.ran ? std::vector<std::string>{r.ran} : std::vector<std::string>{});
    }
    // A link door with a dialog is used as any tile with one.
    TILE *door = put(2, 3, TILE_LINK_DOOR);
    door->tile_cyoa = h;
    tile_log.clear();
    EXPECT_EQ(tile_action_ex(door, TILE_ACTION_USE, 2, 3, leader->id), 1);
    EXPECT_EQ(tile_log, std::vector<std::string>{"tile 2 3"});
    EXPECT_EQ(fs_depth(script_get_sys()), 0);
}

TEST_F(TiledefTest, LinkDoorsAreUsedInsideRoomsOnlyWhenTheyLeadOn) {
    THING *h = thing_new(THING_HUMAN);
    game.players[0] = h;
    struct Row { int map; uint32_t cyoa; int8_t state; uint8_t destx, desty, roomid; int32_t can; } rows[] = {
        {1, 9, -1, 0, 0, 0, 1},   // a dialog of its own
        {0, 0, 0, 0, 0, 0, 0},    // outdoors: as any tile, no handlers
        {1, 0, -1, 0, 0, 0, 0},   // shattered
        {1, 0, 0, 0, 0, 0, 1},    // not linked yet
        {1, 0, 1, 3, 0, 2, 1},    // into another room
        {1, 0, 0, 0, 4, 0, 0},    // out of the building: walked through
    };
    for (const Row &r : rows) {
        map_select(r.map);
        TILE *door = put(2, 3, TILE_LINK_DOOR);
        door->tile_cyoa = r.cyoa;
        door->state = r.state;
        door->destx = r.destx;
        door->desty = r.desty;
        door->roomid = r.roomid;
        EXPECT_EQ(tile_action_ex(door, TILE_ACTION_CAN_USE, 2, 3, h->id), r.can)
            << r.map << " " << int(r.state) << " " << int(r.destx) << "," << int(r.desty) << " room " << int(r.roomid);
    }
    // The use goes to the human's door push, which spends it even when the map
    // keeps the door still; the human leans when the door moved, and only then.
    TILE *door = put(2, 3, TILE_LINK_DOOR);
    game.map_count = 2;  // a room built behind it takes a new map, not this one
    const int8_t before = door->state;
    EXPECT_EQ(tile_action_ex(door, TILE_ACTION_USE, 2, 3, h->id), 1);
    EXPECT_EQ(h->anim.state, door->state != before ? 7 : 0);
}

TEST_F(TiledefTest, ShatteringALinkThrowsItsSprite) {
    game.curmapview = map_selected();
    camera.x = camera.y = 56;
    auto thrown = [](int32_t sprite) {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == sprite;
        return n;
    };
    particles_init();
    TILE *link = put(3, 3, TILE_LINK);
    link->info = 2;
    link->layers[2].spriteid = 40;
    link->edge = EDGE_TOP;
    EXPECT_EQ(tile_action_ex(link, TILE_ACTION_SHATTER, 3, 3, 0), 1);
    EXPECT_EQ(thrown(41), 8 + 2);  // eight bits and two halves
    particles_init();
    for (int16_t info : {5, 9, -4}) {  // no such layer: nothing to throw
        link->info = info;
        EXPECT_EQ(tile_action_ex(link, TILE_ACTION_SHATTER, 3, 3, 0), 1);
    }
    EXPECT_EQ(particles_active(), 0);
    EXPECT_EQ(tile_action_ex(put(4, 4, TILE_LINK_DOOR), TILE_ACTION_SHATTER, 4, 4, 0), 1);  // as the link
    EXPECT_EQ(thrown(1), 8 + 2);
    EXPECT_EQ(tile_action_ex(map_tile(5, 5), TILE_ACTION_SHATTER, 5, 5, 0), 0);  // a floor does not
}

TEST_F(TiledefTest, TheDefaultDrawPlacesThePenForTheLayer) {
    TILE *t = put(1, 1, TILE_FLOOR);
    t->layers[1] = TILE_LAYER{5, 0, 15, 0, 3, 2, 1, 1, 0};  // offset (3, 2), mirrored, a quarter turn
    t->layers[2] = TILE_LAYER{5, 0, 15, 0, 3, 2, 0, 1, 0};  // the same, not mirrored
    t->decals[0].rot = 3;  // the byte a layer past the last would read as its x offset
    struct Row { int kind, layer; uint8_t quadlight; double x, y, sx, angle; } rows[] = {
        {TILE_FLOOR, 1, 15, 103, 202, -1, 90},
        {TILE_FLOOR, 1, 14, 103, 202, -1, 0},     // turned only with all four corners lit
        {TILE_FLOOR, 0, 15, 100, 200, 1, 0},      // a bare layer leaves the pen
        {TILE_WRECKAGE, 2, 15, 106, 204, 1, 90},  // twice the offset
        {TILE_FLOOR, 5, 15, 100, 200, 1, 0},      // no such layer
        {TILE_FLOOR, -1, 15, 100, 200, 1, 0},
    };
    for (const Row &r : rows) {
        t->id = static_cast<int8_t>(r.kind);
        t->layers[1].quadlight = r.quadlight;
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle_set_angle(0);
        turtle_set_pos_unscaled(100, 200);
        EXPECT_EQ(tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, r.layer), 0);
        EXPECT_NEAR(turtle.x, r.x, 1e-6) << r.kind << " " << r.layer;
        EXPECT_NEAR(turtle.y, r.y, 1e-6) << r.kind << " " << r.layer;
        EXPECT_EQ(turtle.scalex, r.sx) << r.kind << " " << r.layer;
        EXPECT_EQ(turtle.angle, r.angle) << r.kind << " " << r.layer;
    }
    // A mirrored wreckage layer is drawn unmirrored.
    t->id = TILE_WRECKAGE;
    turtle_reset();
    turtle_set_scale(1, 1);
    EXPECT_EQ(tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 1), 0);
    EXPECT_EQ(turtle.scalex, 1.0);
    // Other questions of wreckage leave the pen alone, whatever their argument.
    turtle_reset();
    turtle_set_scale(1, 1);
    EXPECT_EQ(tile_action_ex(t, TILE_ACTION_SOLID, 24, 24, 1), 7);
    EXPECT_EQ(turtle.x, 0.0);
    EXPECT_EQ(turtle.y, 0.0);
    EXPECT_EQ(turtle.scalex, 1.0);
    turtle_reset();
}

TEST_F(TiledefTest, CodesNoKindHandlesAnswerZero) {
    THING *h = thing_new(THING_HUMAN);
    for (int kind = 0; kind < TILE_COUNT; ++kind) {
        TILE *t = put(2, 2, kind);
        for (int code : {int(TILE_ACTION_SET), int(TILE_ACTION_BEFORE_SET), int(TILE_ACTION_ENTER), int(TILE_ACTION_LEAVE),
                         int(TILE_ACTION_ON), 0, 3, 99, -1})
            EXPECT_EQ(tile_action_ex(t, code, 2, 2, h->id), 0) << kind << " " << code;
    }
    for (int code : {int(TILE_ACTION_DRAW), int(TILE_ACTION_SOLID), int(TILE_ACTION_CAN_USE), int(TILE_ACTION_USE)})
        EXPECT_EQ(tile_action_default(nullptr, code, 2, 2, h->id), 0) << code;
}

TEST_F(TiledefTest, TileWrapKeepsTheSignOfTheCoordinate) {
    struct Row { float c, size, want; } rows[] = {
        {-3.5f, 16, -3.5f}, {35.25f, 16, 3.25f}, {16.0f, 16, 0.0f}, {-16.5f, 16, -0.5f}, {-40.0f, 16, -8.0f}, {7.0f, 8, 7.0f},
    };
    for (const Row &r : rows) EXPECT_FLOAT_EQ(tile_wrap(r.c, r.size), r.want) << r.c;
}

TEST_F(TiledefTest, WaterSpritesScrollAHalfSizeWindow) {
    const int32_t saved_base = particles32_base_id;
    particles32_base_id = 1000;
    const SPRITE full = {64, 32, 32, 32, 0, 0, 32, 32, 32, 32, 0, 0, nullptr};
    for (int i = 0; i < 3; ++i) *sprite_get(1016 + i) = full;
    game_ticks = 100;
    tiledef_update();
    // (-14, 6.5 sin 100), (-2, 72), (-25, 60) in 16-pixel windows
    struct Row { int id; int16_t x, y; } rows[] = {{1016, 64 + 2, 32 + 6}, {1017, 64 + 14, 32 + 8}, {1018, 64 + 7, 32 + 12}};
    for (const Row &r : rows) {
        const SPRITE *s = sprite_get(r.id);
        EXPECT_EQ(s->w, 16) << r.id;
        EXPECT_EQ(s->h, 16) << r.id;
        EXPECT_EQ(s->x, r.x) << r.id;
        EXPECT_EQ(s->y, r.y) << r.id;
    }
    // Scrolling again starts from the sprite as it was first seen, not from the halved one.
    game_ticks = 0;
    tiledef_update();
    EXPECT_EQ(sprite_get(1016)->w, 16);
    EXPECT_EQ(sprite_get(1016)->x, 64);
    // A bad slot is clamped; tiledef_init forgets the backups.
    tiledef_init();
    *sprite_get(1020) = full;
    tile_scroll_ex(-3, 1020, 8, 0);
    EXPECT_EQ(sprite_get(1020)->x, 64 + 8);
    *sprite_get(1020) = SPRITE{};
    tile_scroll_ex(9, 1020, 5, 5);  // an empty sprite: nothing to divide by
    EXPECT_EQ(sprite_get(1020)->x, 0);
    *sprite_get(1022) = SPRITE{};
    sprite_get(1022)->x = 10;
    sprite_get(1022)->w = -4;  // a negative size does not scroll either
    tile_scroll_ex(6, 1022, 1, 0);
    EXPECT_EQ(sprite_get(1022)->x, 10);
    *sprite_get(1022) = SPRITE{};
    tiledef_init();
    *sprite_get(1019) = full;
    tile_scroll_ex(7, 1019, 0, 0);  // the last slot keeps the first sprite it saw
    *sprite_get(1021) = SPRITE{};
    tile_scroll_ex(8, 1021, 8, 0);  // the first slot past it is the last one
    EXPECT_EQ(sprite_get(1021)->x, sprite_get(1019)->x + 8);
    tiledef_init();
    *sprite_get(1019) = full;
    tile_scroll_ex(0, 1019, 0, 0);  // the first slot keeps the first sprite it saw
    *sprite_get(1021) = SPRITE{};
    tile_scroll_ex(-1, 1021, 8, 0);  // the slot just before it is the first one
    EXPECT_EQ(sprite_get(1021)->x, sprite_get(1019)->x + 8);
    *sprite_get(1019) = *sprite_get(1021) = SPRITE{};
    for (int i = 0; i < 5; ++i) *sprite_get(1016 + i) = SPRITE{};
    particles32_base_id = saved_base;
    game_ticks = 0;
}

// --- the kinds that draw themselves

class TileDraw : public TiledefTest {
protected:
    int32_t saved_ids[3] = {};
    void SetUp() override {
        saved_ids[0] = sprites_base_id;
        saved_ids[1] = particles_base_id;
        saved_ids[2] = glyphs_base_id;
        TiledefTest::SetUp();
        plots::fake_sheet();
        sprites_base_id = 0;
        particles_base_id = 1000;
        glyphs_base_id = 2000;
        game.lighting = 0;
        turtle_reset();
        turtle_set_scale(2, 2);
        mapgen_locations_clear();
    }
    void TearDown() override {
        plots::stop();
        plots::drop_sheet();
        sprites_base_id = saved_ids[0];
        particles_base_id = saved_ids[1];
        glyphs_base_id = saved_ids[2];
        TiledefTest::TearDown();
    }
    static std::vector<int> drawn(TILE *t, int layer, int32_t *answer = nullptr) {
        plots::start();
        const int32_t a = tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, layer);
        if (answer) *answer = a;
        std::vector<int> ids;
        for (const plots::Plot &p : plots::seen()) ids.push_back(p.id);
        plots::stop();
        return ids;
    }
};

TEST_F(TileDraw, StairsAndShelvesPlotTheirLayerAndTheShelfItsLoot) {
    TILE *stairs = put(1, 1, TILE_STAIRS);
    stairs->layers[2].spriteid = 40;
    stairs->layers[2].spritebits = 2;
    int32_t answer = 0;
    EXPECT_EQ(drawn(stairs, 2, &answer), (std::vector<int>{42}));
    EXPECT_EQ(answer, 1);
    TILE *shelf = put(2, 1, TILE_SHELF);
    shelf->layers[3].spriteid = 50;
    shelf->layers[2].spriteid = 60;
    EXPECT_EQ(drawn(shelf, 3, &answer), (std::vector<int>{50}));
    EXPECT_EQ(answer, 1);
    shelf->item.lootid = 2;
    EXPECT_EQ(drawn(shelf, 3), (std::vector<int>{50, 66}));  // the loot, 16 further on
    EXPECT_EQ(drawn(shelf, 2), (std::vector<int>{60}));      // only on the wall top
}

TEST_F(TileDraw, LinkDoorsDrawTheirLeafAndTheirMarker) {
    TILE *d = put(1, 1, TILE_LINK_DOOR);
    d->layers[2].spriteid = 30;
    d->edge = EDGE_RIGHT;
    int32_t answer = -1;
    EXPECT_TRUE(drawn(d, 0, &answer).empty());  // layer 0: the default places the pen, the map plots
    EXPECT_EQ(answer, 0);
    // Closed, leading out of the building: the leaf, then the exit arrow.
    d->state = 1;
    d->destx = 3;
    EXPECT_EQ(drawn(d, 2, &answer), (std::vector<int>{30, 31, 1114}));
    EXPECT_EQ(answer, 1);
    d->destx = 0;
    d->desty = 4;  // a link to row 4 of column 0 leads somewhere too
    EXPECT_EQ(drawn(d, 2), (std::vector<int>{30, 31, 1114}));
    d->desty = 0;
    d->destx = 0;  // linked nowhere yet: the pulse, not the arrow
    EXPECT_EQ(drawn(d, 2, &answer), (std::vector<int>{30, 31, 1055}));
    EXPECT_EQ(answer, 1);
    d->desty = 1;  // row 1 of column 0
    EXPECT_EQ(drawn(d, 2), (std::vector<int>{30, 31, 1114}));
    d->desty = 0;
    d->destx = 3;
    // An edge byte of 0 shows no exit arrow; the street, room 0, is never a room entered.
    d->edge = 0;
    mapgen_room(0)->arrivals = 1;
    EXPECT_EQ(drawn(d, 2).size(), 3u);
    EXPECT_EQ(drawn(d, 2).back(), 1055);
    mapgen_room(0)->arrivals = 0;
    d->edge = EDGE_RIGHT;
    // Open, into a room the leader has entered: no marker.
    d->state = 0;
    d->roomid = 5;
    game.map_count = 6;
    ASSERT_NE(mapgen_room(5), nullptr);
    mapgen_room(5)->arrivals = 1;
    EXPECT_EQ(drawn(d, 2, &answer), (std::vector<int>{30}));
    EXPECT_EQ(answer, 1);
    d->roomid = 1;  // the first room as well
    mapgen_room(1)->arrivals = 1;
    EXPECT_EQ(drawn(d, 2), (std::vector<int>{30}));
    mapgen_room(1)->arrivals = 0;
    d->roomid = 5;
    d->destx = 0;  // a room but no link yet: still pulsing
    EXPECT_EQ(drawn(d, 2), (std::vector<int>{30, 1055}));
    d->destx = 3;
    // A room never entered pulses, in the additive row, without touching the game's generator.
    mapgen_room(5)->arrivals = 0;
    const uint32_t seed = mrand_seed;
    plots::start();
    tile_action_ex(d, TILE_ACTION_DRAW, 24, 24, 2);
    plots::stop();
    ASSERT_EQ(plots::seen().size(), 2u);
    EXPECT_EQ(plots::seen()[1].id, 1055);
    EXPECT_EQ(plots::seen()[1].batch, 1);
    EXPECT_EQ(mrand_seed, seed);
    // A door shaken by a bang moves its leaf across its edge.
    d->state = 1;
    d->door_shake = 1;
    d->destx = d->roomid = 0;
    turtle_set_pos_unscaled(100, 100);
    plots::start();
    tile_action_ex(d, TILE_ACTION_DRAW, 24, 24, 2);
    plots::stop();
    ASSERT_GE(plots::seen().size(), 2u);
    EXPECT_NEAR(plots::seen()[1].pen.x, 100 - 2 * 2 * sine_lookup(60), 1e-4);
    mapgen_room(5)->arrivals = 0;
    game.map_count = 0;
}

TEST_F(TileDraw, AShopSignDrawsItsBorderBackgroundAndTextOnTheFinalLayer) {
    TILE *t = put(1, 1, TILE_SHOP_SIGN);
    t->layers[4].spriteid = 1;
    t->sign_location = 1;
    t->info = 24;
    LOCATION *loc = mapgen_location(1);
    std::memcpy(loc->sign_text, "GUNS", 5);
    const float border[3] = {1, 0.5f, 0.25f}, bg[3] = {0.2f, 0.2f, 0.2f};
    std::memcpy(loc->sign_border, border, sizeof border);
    std::memcpy(loc->sign_bg, bg, sizeof bg);
    turtle_set_pos_unscaled(100, 100);
    int32_t answer = 0;
    plots::start();
    answer = tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4);
    plots::stop();
    EXPECT_EQ(answer, 1);
    ASSERT_GE(plots::seen().size(), 2u);
    const plots::Plot &b = plots::seen()[0], &g = plots::seen()[1];
    EXPECT_EQ(b.id, 2016);
    // The board is the text's width and 8 pixels, whatever the block's own width (16 here).
    EXPECT_DOUBLE_EQ(b.pen.scalex * 16, 2 * (24 + 8));
    EXPECT_DOUBLE_EQ(b.pen.scaley, 2 * 1.625);
    EXPECT_FLOAT_EQ(b.pen.g, 0.5f);
    EXPECT_NEAR(b.pen.x, 100 - 8 * 2, 1e-4);  // moved by (-8, -7)
    EXPECT_NEAR(b.pen.y, 100 + 7 * 2, 1e-4);
    EXPECT_EQ(g.id, 2016);
    EXPECT_DOUBLE_EQ(g.pen.scalex * 16, 2 * (24 + 6));
    EXPECT_DOUBLE_EQ(g.pen.scaley, 2 * 1.375);  // shorter than the border, as it is narrower
    EXPECT_FLOAT_EQ(g.pen.r, 0.2f);
    loc->sign_flags = 1;  // shifted: no move across
    plots::start();
    tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4);
    plots::stop();
    EXPECT_NEAR(plots::seen()[0].pen.x, 100, 1e-4);
    // Lit as the final layer, unless it glows.
    std::memset(loc->sign_text, 0, sizeof loc->sign_text);  // no text: the background is drawn last
    game.lighting = 100;
    camera.x = camera.y = 10000;  // far off: no light reaches the sign
    for (uint8_t glow : {uint8_t{0}, uint8_t{1}}) {
        loc->sign_glow = glow;
        turtle_set_rgb(1, 1, 1);
        plots::start();
        tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4);
        plots::stop();
        const SPRITE_QUAD *q = atlas_get(0)->batches[0].last_quad;
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->v[0].r, glow ? 51 : 0) << int(glow);  // 0.2 of full, or dark
        sprite_batches_reset(atlas_get(0));
    }
    game.lighting = 0;
    // Other layers, and a sign of no location, are drawn as any tile.
    EXPECT_EQ(tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 3), 0);
    t->sign_location = 200;
    EXPECT_EQ(tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4), 0);
}

// A building's door out to the street, drawn from the sample sheets in a
// window: its arrow stands one cell above it, on the door's upper half, and
// points down, out through the door. A door in a side wall has its arrow
// over it, pointing down at it.
class TileDrawn : public TiledefTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kit::open_window()); }
    static void TearDownTestSuite() { kit::close_sheets(); }
    void SetUp() override {
        TiledefTest::SetUp();
        ASSERT_TRUE(kit::load_sheets());
        lighting_ = game.lighting;
        game.lighting = 0;  // full light: the arrow's own colour
    }
    void TearDown() override {
        game.lighting = lighting_;
        TiledefTest::TearDown();
    }
    int32_t lighting_ = 0;
};

TEST_F(TileDrawn, AStreetDoorsArrowPointsOutThroughTheDoor) {
    for (int edge : {EDGE_BOTTOM, EDGE_LEFT, EDGE_RIGHT}) {
        TILE *door = put(3, 6, TILE_LINK_DOOR);
        door->edge = static_cast<uint8_t>(edge);
        door->destx = 3;
        door->desty = 5;
        door->state = 0;  // a street door stands open
        door->layers[4].spriteid = static_cast<int16_t>(particles_base_id + 83 - sprites_base_id);  // a white dot
        draw_reset();
        draw_clear(0, 0, 0);
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle.x = 240, turtle.y = 176;
        EXPECT_EQ(tile_action_ex(door, TILE_ACTION_DRAW, 56, 104, 4), 1);
        sprite_batch_draw(atlas_get(0));
        glFinish();
        const kit::YellowSpread y = kit::yellow_around(240, 160, 8);
        ASSERT_GT(y.down, 0) << "edge " << edge << ": no arrow a cell above the door";
        EXPECT_EQ(kit::arrow_points(y.row_width), 1) << "edge " << edge;
        EXPECT_EQ(kit::yellow_around(240, 176, 7).up, -1) << "edge " << edge << ": nothing yellow on the door's own cell";
    }
}

// The town's shop signs in the game's own font: each text stands whole on its
// board, centred on it, shifted or not.
class TileSignScreen : public TiledefTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        TiledefTest::SetUp();
        game.lighting = 0;
        mapgen_locations_clear();
    }
    void TearDown() override {
        plots::stop();
        TiledefTest::TearDown();
        kit::close_sheets();
    }
};

TEST_F(TileSignScreen, EachShopSignsTextStandsCentredOnItsBoard) {
    const SPRITE *block = sprite_get(glyphs_base_id + 16);
    ASSERT_GT(block->w, 0);
    for (const char *name : {"GROCER", "PHARMACY", "HARDWARE", "GUNS AMMO", "LIQUOR"})
        for (uint8_t shift : {uint8_t{0}, uint8_t{1}}) {
            SCOPED_TRACE(testing::Message() << name << " shift " << int(shift));
            TILE *t = put(1, 1, TILE_SHOP_SIGN);
            t->sign_location = 1;
            t->info = static_cast<int16_t>(text_w(name));
            LOCATION *loc = mapgen_location(1);
            std::snprintf(loc->sign_text, sizeof loc->sign_text, "%s", name);
            loc->sign_flags = shift;
            turtle_reset();
            turtle_set_scale(3, 3);
            turtle_set_pos_unscaled(300, 200);
            plots::start();
            tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4);
            plots::stop();
            ASSERT_GE(plots::seen().size(), 3u);
            // The background board, inside the border: its left and right edges in window pixels.
            const plots::Plot &board = plots::seen()[1];
            ASSERT_EQ(board.id, glyphs_base_id + 16);
            const double half = block->w / 2.0 * board.pen.scalex;
            const double left = board.pen.x - half, right = board.pen.x + half;
            EXPECT_NEAR(right - left, (text_w(name) + 6) * 3.0, 1e-3);
            std::string drawn;
            double first = 1e9, last = -1e9;
            for (size_t i = 2; i < plots::seen().size(); ++i) {
                const plots::Plot &g = plots::seen()[i];
                if (g.id < font6x8.first_id || g.id >= font6x8.first_id + font6x8.count) continue;
                const SPRITE *s = sprite_get(g.id);
                drawn += static_cast<char>(g.id - font6x8.first_id + font6x8.first_char);
                first = std::min(first, g.pen.x - s->cell_w / 2.0 * g.pen.scalex);
                last = std::max(last, g.pen.x + s->cell_w / 2.0 * g.pen.scalex);
            }
            EXPECT_EQ(drawn, name);
            EXPECT_GE(first, left);
            EXPECT_LE(last, right);
            EXPECT_NEAR((first + last) / 2, board.pen.x, 1e-3);
            // Drawn in the window, a column through the background clear of the text:
            // the border shows above and below it.
            const float red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
            std::memcpy(loc->sign_border, red, sizeof red);
            std::memcpy(loc->sign_bg, blue, sizeof blue);
            draw_reset();
            draw_clear(0, 0, 0);
            turtle_reset();
            turtle_set_scale(3, 3);
            turtle_set_pos_unscaled(300, 200);
            tile_action_ex(t, TILE_ACTION_DRAW, 24, 24, 4);
            sprite_batch_draw(atlas_get(0));
            glFinish();
            const int column = static_cast<int>(left) + 4;
            int border_top = -1, border_bottom = -1, bg_top = -1, bg_bottom = -1;
            for (int y = 120; y <= 280; ++y) {
                const kit::Pixel p = kit::pixel(column, y);
                if (p.r > 150 && p.g < 80 && p.b < 80) border_bottom = y, border_top = border_top < 0 ? y : border_top;
                if (p.b > 150 && p.r < 80 && p.g < 80) bg_bottom = y, bg_top = bg_top < 0 ? y : bg_top;
            }
            ASSERT_GE(bg_top, 0) << "no background drawn";
            ASSERT_GE(border_top, 0) << "no border drawn";
            EXPECT_LT(border_top, bg_top) << "the background reaches the border's top";
            EXPECT_GT(border_bottom, bg_bottom) << "the background reaches the border's bottom";
        }
}

}  // namespace
