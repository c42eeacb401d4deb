#include <gtest/gtest.h>

#include "src/sounds.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/graphics.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/game.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "bucket_kit.h"

namespace {

// What the type callbacks, the tile kinds and the script events saw, in order.
std::vector<std::string> move_log;

int32_t move_record_action(THING *t, int32_t code, int32_t arg) {
    move_log.push_back("action " + std::to_string(code) + " id " + std::to_string(t->id) + " arg " + std::to_string(arg));
    return 0;
}

// Floor tiles log every action but the solid test, which they answer as usual.
std::vector<std::pair<float, float>> solid_queries;  // the points asked for with a thing
int32_t record_floor(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code == TILE_ACTION_SOLID) {
        if (arg != 0) solid_queries.emplace_back(x, y);
    } else {
        const long at = tile - curmap->tiles;
        move_log.push_back("tile " + std::to_string(code) + " at " + std::to_string(at % curmap->tiles_w) + "," +
                       std::to_string(at / curmap->tiles_w) + " xy " + std::to_string(static_cast<int>(x)) + "," +
                       std::to_string(static_cast<int>(y)) + " arg " + std::to_string(arg));
    }
    return tile_action_default(tile, code, x, y, arg);
}

void word_move_event(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    move_log.push_back("event " + std::to_string(fs_get_int(sys, -1)) + " thing " + std::to_string(thing_id(t)) +
                   " with " + std::to_string(t ? t->interact_id : -1));
}
// ( thing event -- thing event ): frees the thing, or the thing it deals with.
void word_move_free_self(fs_system *sys) { thing_free(static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING))); }
void word_move_free_other(fs_system *sys) {
    const THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    if (THING *o = t ? thing_get_active(t->interact_id) : nullptr) thing_free(o);
}
const fs_func_row move_test_words[] = {
    {"move-event", word_move_event, 0}, {"free-self", word_move_free_self, 0}, {"free-other", word_move_free_other, 0}};

int32_t collect_near(THING *t, void *data) {
    if (data) static_cast<std::vector<int> *>(data)->push_back(t->id);
    return 0;
}

// A kind that logs being moved onto, then acts as its own action would.
TILE_ACTION_FN kind_action = nullptr;
int32_t record_moved_onto(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code == TILE_ACTION_MOVED_ONTO) move_log.push_back("moved onto kind " + std::to_string(tile->id));
    return kind_action ? kind_action(tile, code, x, y, arg) : tile_action_default(tile, code, x, y, arg);
}

class ThingMoveTest : public testing::Test {
protected:
    void SetUp() override {
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_record_action);
        map_reset();
        tiledef_init();
        // Maps 1 and 0: 40 by 30 tiles of floor (640 by 480 pixels).
        for (int id = 1; id >= 0; --id) {
            map_select(id);
            ASSERT_EQ(map_init(40, 30), 1);
            map_set_tile_base(nullptr, 16, 16);
            map_clear_to(TILE_FLOOR);
        }
        move_log.clear();
        solid_queries.clear();
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        map_reset();
        tiledef_init();
        report_kit_reset();
    }
    // Script events go to the log from here on.
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), move_test_words);
        script_do(": on-move-event move-event ;");
        report_kit_reset();
    }
    static uint32_t events_handle() { return script_find_word_handle("on-move-event"); }
    static void wall_column(int tx) {
        for (int ty = 0; ty < 30; ++ty) map_set_tile(tx, ty, TILE_BLOCK);
    }
    static THING *thing_at(int type, float x, float y) {
        THING *t = thing_new(type);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        t->gravity = 0.0f;
        return t;
    }
    static uint32_t errors() { return error_log_count() + (error_context_at(0)->code != 0 ? 1 : 0); }
};

// ---------------------------------------------------------------- solid tests

TEST_F(ThingMoveTest, OffTheMapIsSolidExceptForCarriedThingsAndTheCar) {
    THING *walker = thing_at(THING_HUMAN, 10, 10);
    THING *carried = thing_at(THING_ITEM, 10, 10);
    carried->carrierid = walker->id;
    THING *car = thing_at(THING_ITEM, 10, 10);
    car->subtypeid = ITEM_VEHICLE;
    struct Row {
        float x, y;
        int none, walker, carried, car;
    } rows[] = {
        {-0.5f, 10.0f, 1, 1, 0, 0},     {10.0f, 10.0f, 0, 0, 0, 0},   {640.0f, 10.0f, 1, 1, 0, 0},
        {NAN, 10.0f, 1, 1, 0, 0},       {10.0f, INFINITY, 1, 1, 0, 0}, {-INFINITY, 10.0f, 1, 1, 0, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(is_pos_solid_for(r.x, r.y, nullptr), r.none) << r.x << "," << r.y;
        EXPECT_EQ(is_pos_solid(r.x, r.y), r.none) << r.x << "," << r.y;
        EXPECT_EQ(is_pos_solid_for(r.x, r.y, walker), r.walker) << r.x << "," << r.y;
        EXPECT_EQ(is_pos_solid_for(r.x, r.y, carried), r.carried) << r.x << "," << r.y;
        EXPECT_EQ(is_pos_solid_for(r.x, r.y, car), r.car) << r.x << "," << r.y;
    }
    map_set_tile(2, 3, TILE_BLOCK);
    EXPECT_NE(is_pos_solid_for(40.0f, 50.0f, walker), 0);
    EXPECT_NE(is_solid(2, 3), 0);
    EXPECT_EQ(is_solid(3, 3), 0);
    EXPECT_NE(is_solid(-1, 3), 0);  // no tile
}

TEST_F(ThingMoveTest, TileTestsReadTheTileUnderThePoint) {
    map_set_tile(1, 1, TILE_BLOCK);
    map_set_tile(2, 1, TILE_DEEP_WATER);
    map_set_tile(3, 1, TILE_NONE);
    struct Row { int tx, ty, ok; } spawns[] = {{0, 0, 1}, {1, 1, 0}, {2, 1, 0}, {3, 1, 0}, {-1, 0, 0}, {40, 0, 0}};
    for (const Row &r : spawns) EXPECT_EQ(is_spawn_tile_ok(r.tx, r.ty), r.ok) << r.tx << "," << r.ty;
    // Stairs allow spawning, until a script makes the kind solid.
    map_set_tile(6, 2, TILE_STAIRS);
    EXPECT_EQ(is_spawn_tile_ok(6, 2), 1);
    tile_info_[TILE_STAIRS].collision_mask = 1;
    EXPECT_EQ(is_spawn_tile_ok(6, 2), 0);
    // A tile of no kind is no spawn place, whatever a script made of the kind.
    tile_info_[TILE_NONE].collision_mask = 0;
    tile_info_[TILE_NONE].nospawn = 0;
    EXPECT_EQ(is_spawn_tile_ok(3, 1), 0);

    map_tile(4, 2)->wet = 3;
    map_tile(5, 2)->layers[LAYER_FLOOR].spriteid = static_cast<int16_t>(street_tiles_base_id + 151);
    EXPECT_EQ(is_pos_wet(4 * 16 + 1, 2 * 16 + 15), 3);
    EXPECT_EQ(is_pos_wet(5 * 16, 40), 0);
    EXPECT_EQ(is_pos_wet(NAN, 40), 0);
    EXPECT_TRUE(is_pos_snow(5 * 16 + 8, 40));
    EXPECT_FALSE(is_pos_snow(4 * 16 + 8, 40));
    EXPECT_FALSE(is_pos_snow(-5, 40));

    EXPECT_EQ(tile_push(21.0f, 1.0f, 16.0f), 5.0f);
    EXPECT_EQ(tile_push(21.0f, -1.0f, 16.0f), -11.0f);
    EXPECT_EQ(tile_push(21.0f, 0.0f, 16.0f), 5.0f);  // no direction pushes forward
}

// ---------------------------------------------------------------- the escape out of walls

TEST_F(ThingMoveTest, TheEscapeLeadsIntoTheNearestFreeTile) {
    wall_column(10);  // x 160..175
    struct Row { float x, y, ex, ey; } rows[] = {
        {100.5f, 88.0f, 0.0f, 0.0f},    // free: its own tile first
        {160.5f, 88.0f, -0.75f, 0.0f},  // a pixel into the wall: one past the free edge, halved
        {174.0f, 88.0f, 1.5f, 0.0f},    // nearer the right side
        {160.0f, 88.0f, -0.5f, 0.0f},   // on the wall's edge: no extra pixel past the free one's edge
        {168.0f, 88.0f, 4.5f, 0.0f},    // the middle: right and left tie, the first found (right) wins
    };
    for (const Row &r : rows) {
        const VEC2 v = resolve_pos_dir(r.x, r.y);
        EXPECT_FLOAT_EQ(v.x, r.ex) << r.x;
        EXPECT_FLOAT_EQ(v.y, r.ey) << r.x;
    }
    // Nothing free within ten tiles: no escape, and no endless spiral.
    map_clear_to(TILE_BLOCK);
    const VEC2 none = resolve_pos_dir(300.0f, 200.0f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // A free tile ten tiles off is found, eleven off is not (from tile 18, 12).
    map_set_tile(29, 12, TILE_FLOOR);
    EXPECT_EQ(resolve_pos_dir(300.0f, 200.0f).x, 0.0f);
    map_set_tile(28, 12, TILE_FLOOR);
    EXPECT_FLOAT_EQ(resolve_pos_dir(300.0f, 200.0f).x, (456.0f - 300.0f - 7.0f) * 0.5f);
    const VEC2 nan = resolve_pos_dir(NAN, 200.0f);
    EXPECT_EQ(nan.x, 0.0f);
}

// ---------------------------------------------------------------- one tick of movement

TEST_F(ThingMoveTest, MovingIntoAWallBouncesAndReports) {
    boot();
    wall_column(10);
    THING *t = thing_at(THING_ITEM, 158.5f, 88.0f);
    t->events = events_handle();
    t->vel = {2.0f, 0.0f, 0.0f};
    thing_update_map_position(t);
    EXPECT_FLOAT_EQ(t->pos.x, 160.125f);  // 160.5 plus half of the escape (-0.75)
    EXPECT_EQ(t->pos.y, 88.0f);
    EXPECT_FLOAT_EQ(t->vel.x, -0.5f);
    EXPECT_EQ(t->vel.y, 0.0f);
    EXPECT_EQ(t->wall_hit, 1);
    const std::string wall_event = "event 27 thing " + std::to_string(t->id) + " with " + std::to_string(t->id);
    const std::string wall_action = "action 9 id " + std::to_string(t->id) + " arg 0";
    const std::string crossed = "action 10 id " + std::to_string(t->id) + " arg 0";  // now on the wall's tile
    EXPECT_EQ(move_log, (std::vector<std::string>{wall_event, crossed, wall_action}));
    // Inside the wall now, so the last good position stays where it was.
    EXPECT_EQ(t->oldpos.x, 158.5f);

    // A free move: no bounce, and the entry point becomes the last good position.
    move_log.clear();
    THING *u = thing_at(THING_ITEM, 100.0f, 88.0f);
    u->oldpos.x = 97.0f;  // an older one, on the same tile
    u->vel = {1.0f, 0.5f, 0.0f};
    thing_update_map_position(u);
    EXPECT_EQ(u->pos.x, 101.0f);
    EXPECT_EQ(u->pos.y, 88.5f);
    EXPECT_EQ(u->wall_hit, 0);
    EXPECT_EQ(u->oldpos.x, 100.0f);
    EXPECT_TRUE(move_log.empty());

    // Down into a wall row: the bounce is in y.
    for (int tx = 0; tx < 40; ++tx) map_set_tile(tx, 20, TILE_BLOCK);  // y 320..335
    THING *d = thing_at(THING_ITEM, 88.0f, 318.5f);
    d->vel = {0.0f, 2.0f, 0.0f};
    thing_update_map_position(d);
    EXPECT_FLOAT_EQ(d->pos.y, 320.125f);
    EXPECT_FLOAT_EQ(d->vel.y, -0.5f);
    EXPECT_EQ(d->vel.x, 0.0f);
}

// Pushed back out of the tile it walked into, a thing is offered a link or a
// link door as if it had stepped onto it; a wall is offered nothing.
TEST_F(ThingMoveTest, WalkingIntoALinkOffersItBeforeThePushBack) {
    struct Row { int kind; bool offered, down; };
    for (const Row &r : {Row{TILE_LINK, true, false}, Row{TILE_LINK_DOOR, true, false}, Row{TILE_BLOCK, false, false},
                         Row{TILE_LINK, true, true}}) {
        game_things_init();
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_record_action);
        tiledef_init();
        kind_action = tile_info_[r.kind].action;
        tile_info_[r.kind].action = record_moved_onto;
        map_clear_to(TILE_FLOOR);
        // A column at x 160..175, or a row at y 160..175 walked into from above.
        for (int k = 0; k < 30; ++k) map_set_tile(r.down ? k : 10, r.down ? 10 : k, r.kind);
        move_log.clear();
        THING *t = r.down ? thing_at(THING_ITEM, 88.0f, 158.5f) : thing_at(THING_ITEM, 158.5f, 88.0f);  // the first slot
        // To 160.25: the push takes it back to 159.9375.
        t->vel = r.down ? THING_XYZ{0.0f, 1.75f, 0.0f} : THING_XYZ{1.75f, 0.0f, 0.0f};
        thing_update_map_position(t);
        EXPECT_EQ(std::count(move_log.begin(), move_log.end(), "moved onto kind " + std::to_string(r.kind)), r.offered ? 1 : 0)
            << r.kind << " " << r.down;
        EXPECT_FLOAT_EQ(r.down ? t->pos.y : t->pos.x, 159.9375f) << r.kind;
        EXPECT_EQ(t->wall_hit, 1) << r.kind;
    }
    // A link that takes the thing to another map: it arrives there, not pushed back here.
    game_things_init();
    for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_record_action);
    tiledef_init();
    tile_info_[TILE_LINK].action = record_moved_onto;
    kind_action = [](TILE *, int32_t code, float, float, int32_t arg) -> int32_t {
        if (code == TILE_ACTION_MOVED_ONTO) thing_switch_to_map_pos(thing_get_active(arg), 1, 40.0f, 50.0f);
        return code == TILE_ACTION_SOLID ? 1 : 0;
    };
    map_clear_to(TILE_FLOOR);
    for (int ty = 0; ty < 30; ++ty) map_set_tile(10, ty, TILE_LINK);
    THING *t = thing_at(THING_ITEM, 158.5f, 88.0f);
    t->vel = {1.75f, 0.0f, 0.0f};
    thing_update_map_position(t);
    EXPECT_EQ(t->mapid, 1);
    EXPECT_EQ(t->pos.x, 40.0f);
    EXPECT_EQ(t->pos.y, 50.0f);
    EXPECT_EQ(t->wall_hit, 0);
    kind_action = nullptr;
    tiledef_init();
}

TEST_F(ThingMoveTest, AThingFreedByItsWallEventStepsOnNothing) {
    boot();
    script_do(": on-wall free-self ;");
    tile_info_[TILE_FLOOR].action = record_floor;
    wall_column(10);
    THING *t = thing_at(THING_ITEM, 158.5f, 88.0f);
    t->events = script_find_word_handle("on-wall");
    t->vel = {1.75f, 0.0f, 0.0f};  // pushed back onto the floor tile
    thing_update_map_position(t);
    EXPECT_EQ(t->id, 0);
    for (const std::string &e : move_log) EXPECT_NE(e.rfind("tile 11 ", 0), 0u) << e;  // never moved onto a tile
}

TEST_F(ThingMoveTest, CrossingATileRunsItsActionsInOrder) {
    tile_info_[TILE_FLOOR].action = record_floor;
    THING *t = thing_at(THING_ITEM, 63.0f, 72.0f);  // tile (3, 4)
    const std::string id = std::to_string(t->id);
    t->vel = {2.0f, 0.0f, 0.0f};
    thing_update_map_position(t);
    const std::vector<std::string> crossing = {
        "tile 11 at 4,4 xy 65,72 arg " + id,  // moved onto, in pixels
        "tile 8 at 3,4 xy 3,4 arg " + id,     // left, in tile coordinates
        "tile 7 at 4,4 xy 4,4 arg " + id,     // entered
        "action 10 id " + id + " arg 0",
        "tile 9 at 4,4 xy 65,72 arg " + id,   // stands on it, in pixels
    };
    EXPECT_EQ(move_log, crossing);
    EXPECT_EQ(t->last_tile_pos.x, 56.0f);
    EXPECT_EQ(t->last_tile_pos.y, 72.0f);

    // Staying inside the tile of the last good position: only the move and the stand.
    move_log.clear();
    THING *u = thing_at(THING_ITEM, 65.0f, 72.0f);
    const std::string uid = std::to_string(u->id);
    u->vel = {0.5f, 0.0f, 0.0f};
    thing_update_map_position(u);
    EXPECT_EQ(move_log, (std::vector<std::string>{"tile 11 at 4,4 xy 65,72 arg " + uid, "tile 9 at 4,4 xy 65,72 arg " + uid}));
}

TEST_F(ThingMoveTest, EdgesLimitThingsThatMayNotLeave) {
    THING *car = thing_at(THING_ITEM, 300.0f, 200.0f);
    struct Row {
        float x, y;
        uint8_t flags;
        bool in_car;
        float ex, ey;
    } rows[] = {
        {700.0f, 100.0f, 0, false, 640.0f, 100.0f},
        {700.0f, 100.0f, TILEFLAG_NO_EDGE_LIMIT, false, 700.0f, 100.0f},
        {700.0f, 100.0f, 0, true, 700.0f, 100.0f},
        {-20.0f, 500.0f, 0, false, 0.0f, 480.0f},
        {640.0f, 480.0f, 0, false, 640.0f, 480.0f},  // the far edge itself is allowed
    };
    for (const Row &r : rows) {
        THING *t = thing_at(THING_HUMAN, r.x, r.y);
        t->tileflags = static_cast<uint8_t>(TILEFLAG_NO_COLLIDE | r.flags);  // walls do not push it back first
        if (r.in_car) t->inside_id = car->id;
        thing_update_map_position(t);
        EXPECT_EQ(t->pos.x, r.ex) << r.x << " flags " << int(r.flags) << " in car " << r.in_car;
        EXPECT_EQ(t->pos.y, r.ey) << r.y;
        thing_free(t);
    }
}

// Solid only to a question that names no thing.
int32_t solid_without_thing(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    return code == TILE_ACTION_SOLID ? arg == 0 : tile_action_default(tile, code, x, y, arg);
}

// A thing standing still, or landing where it stood, asks the same tiles as
// one that moves: pushed out of a wall, its last good position kept on solid
// ground, a kind with an action asked again without the thing.
TEST_F(ThingMoveTest, StandingStillIsTestedLikeMoving) {
    constexpr float CX = 5 * 16 + 8, CY = 5 * 16 + 8;  // the centre of tile (5, 5)
    struct Row {
        const char *name;
        int kind;              // of tile (5, 5)
        float vx;              // the thing's velocity in x
        bool carried, open;    // by a still carrier; a link door's state 0 (else closed)
        float ex;              // x afterwards
        bool wall, keeps_old;  // a wall hit; the last good position left as it was
    } rows[] = {
        {"still on floor", TILE_FLOOR, 0, false, false, CX, false, false},
        {"still inside a wall is pushed out", TILE_BLOCK, 0, false, false, CX + 2.25f, true, true},
        {"still on a link door", TILE_LINK_DOOR, 0, false, false, CX + 2.25f, true, true},
        {"carried still over an open link door", TILE_LINK_DOOR, 0, true, true, CX, false, true},
        {"carried on over an open link door", TILE_LINK_DOOR, 0.5f, true, true, CX + 0.5f, false, true},
        {"walking on floor", TILE_FLOOR, 0.5f, false, false, CX + 0.5f, false, false},
        {"still on a kind solid only to no thing", TILE_LOT, 0, false, false, CX, false, true},
    };
    for (const Row &r : rows) {
        tile_info_[TILE_LOT].action = solid_without_thing;
        tile_info_[TILE_LOT].collision_mask = 0;
        map_clear_to(TILE_FLOOR);
        map_set_tile(5, 5, r.kind);
        map_set_tile(4, 5, TILE_BLOCK);  // the way out of a wall or door is to the right
        map_set_tile(5, 4, TILE_BLOCK);
        map_set_tile(5, 6, TILE_BLOCK);
        map_tile(5, 5)->state = r.open ? 0 : 1;
        THING *carrier = r.carried ? thing_at(THING_HUMAN, CX, CY) : nullptr;
        THING *t = thing_at(THING_ITEM, CX, CY);
        t->oldpos = {CX - 4.0f, CY, 0.0f};  // on the same tile: no tile is left
        t->vel = {r.vx, 0.0f, 0.0f};
        if (carrier) {
            carrier->vel = t->vel;
            t->carrierid = carrier->id;
        }
        thing_update_map_position(t);
        EXPECT_FLOAT_EQ(t->pos.x, r.ex) << r.name;
        EXPECT_EQ(t->pos.y, CY) << r.name;
        EXPECT_EQ(t->wall_hit, r.wall ? 1 : 0) << r.name;
        EXPECT_EQ(t->oldpos.x, r.keeps_old ? CX - 4.0f : CX) << r.name;
        thing_free(t);
        if (carrier) thing_free(carrier);
    }
}

TEST_F(ThingMoveTest, GravityMoveDirAndCarriers) {
    THING *carrier = thing_at(THING_HUMAN, 100.0f, 100.0f);
    carrier->vel = {1.0f, 0.0f, -0.5f};
    THING *carried = thing_at(THING_ITEM, 100.0f, 99.0f);
    carried->carrierid = carrier->id;
    carried->gravity = 0.25f;
    carried->move_dir = {0.0f, -1.0f};
    thing_update_map_position(carried);
    EXPECT_EQ(carried->vel.x, 1.0f);  // the carrier's velocity
    EXPECT_EQ(carried->pos.x, 101.0f);
    EXPECT_FLOAT_EQ(carried->vel.z, -0.25f);
    EXPECT_FLOAT_EQ(carried->pos.z, -0.25f);
    EXPECT_EQ(carried->last_move_dir.y, -1.0f);
    carried->move_dir = {0.0f, 0.0f};
    thing_update_map_position(carried);
    EXPECT_EQ(carried->last_move_dir.y, -1.0f);  // kept while it does not steer
    carried->move_dir = {1.0f, 0.0f};
    thing_update_map_position(carried);
    EXPECT_EQ(carried->last_move_dir.x, 1.0f);  // steering along x alone counts too
    EXPECT_EQ(carried->last_move_dir.y, 0.0f);

    for (uint8_t flags : {uint8_t{0}, uint8_t{TILEFLAG_NO_COLLIDE}}) {
        THING *bolted = thing_at(THING_ITEM, 50.0f, 50.0f);
        bolted->bolted = 1;
        bolted->tileflags = flags;  // walls or none, a bolted thing stays put
        bolted->vel = {3.0f, 3.0f, 3.0f};
        thing_update_map_position(bolted);
        EXPECT_EQ(bolted->pos.x, 50.0f) << int(flags);
        EXPECT_EQ(bolted->vel.x, 0.0f) << int(flags);
    }
    // A carrier in the last slot carries as well.
    THING *last = nullptr;
    do last = thing_new(THING_ITEM);
    while (last && last->id != THING_ID_MAX);
    ASSERT_NE(last, nullptr);
    last->vel = {0.5f, 0.0f, 0.0f};
    carried->carrierid = last->id;
    thing_update_map_position(carried);
    EXPECT_EQ(carried->vel.x, 0.5f);
}

TEST_F(ThingMoveTest, AThingWithoutAFinitePositionMovesWithoutHarm) {
    THING *t = thing_at(THING_ITEM, NAN, 50.0f);
    t->vel = {1.0f, 1.0f, 0.0f};
    thing_update_map_position(t);
    EXPECT_TRUE(std::isnan(t->pos.x));
    EXPECT_EQ(game_pos_bucket_ex(NAN, 10.0f), 0);
    EXPECT_EQ(map_selected(), 0);
}

TEST_F(ThingMoveTest, WallBoxProbesOnlyTheOuterRing) {
    tile_info_[TILE_FLOOR].action = record_floor;
    THING *big = thing_at(THING_ITEM, 200.0f, 200.0f);
    big->wallbox = {24.0f, 24.0f};
    thing_update_map_position(big);
    std::set<std::pair<float, float>> probes;
    for (const auto &q : solid_queries)
        if (q != std::make_pair(200.0f, 200.0f)) probes.insert(q);
    std::set<std::pair<float, float>> ring;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i == 0 || i == 3 || j == 0 || j == 3) ring.emplace(182.0f + 12 * i, 182.0f + 12 * j);
    EXPECT_EQ(ring.size(), 12u);
    EXPECT_EQ(probes, ring);

    solid_queries.clear();
    THING *small = thing_at(THING_ITEM, 200.0f, 200.0f);
    small->wallbox = {5.0f, 5.0f};  // trunc(5 / 6) = 0 probes a side
    thing_update_map_position(small);
    for (const auto &q : solid_queries) EXPECT_EQ(q, std::make_pair(200.0f, 200.0f));

    // A wall beside the box pushes it by a tenth of the escapes, with no bounce.
    tile_info_[TILE_FLOOR].action = nullptr;
    wall_column(14);  // x 224..239: the right column of probes (218) is free, so move closer
    THING *pushed = thing_at(THING_ITEM, 210.0f, 200.0f);
    pushed->wallbox = {24.0f, 24.0f};
    pushed->vel = {0.0f, 0.0f, 0.0f};
    thing_update_map_position(pushed);
    EXPECT_LT(pushed->pos.x, 210.0f);
    EXPECT_EQ(pushed->wall_hit, 0);
    EXPECT_EQ(pushed->vel.x, 0.0f);
}

TEST_F(ThingMoveTest, BoxesProbeTheirSidesAndBounceOnlyUpwardInY) {
    wall_column(10);  // x 160..175
    THING *box = thing_at(THING_ITEM, 154.0f, 88.0f);
    box->rad = {8.0f, 4.0f, 8.0f};  // its right side at 162: two pixels into the wall
    box->vel = {0.5f, 0.0f, 0.0f};
    thing_update_map_position(box);
    // Moved to 154.5 first; the right probe at 162.5 is 2.5 into its tile: pushed back by a quarter of that.
    EXPECT_FLOAT_EQ(box->pos.x, 154.5f - 0.25f * 2.5f);
    EXPECT_FLOAT_EQ(box->vel.x, -0.125f);
    EXPECT_EQ(box->wall_hit, 1);
}

// The step crosses into tile 9, the side probe pushes it back into tile 8,
// where it started: no tile was left.
TEST_F(ThingMoveTest, APushBackOverTheEdgeCrossesNoTile) {
    wall_column(10);  // x 160..175
    THING *box = thing_at(THING_ITEM, 143.75f, 88.0f);
    box->rad = {28.0f, 4.0f, 8.0f};
    box->vel = {0.5f, 0.0f, 0.0f};
    box->last_tile_pos = {1.0f, 2.0f};
    thing_update_map_position(box);
    // At 144.25 the right probe is 12.25 into the wall: back by a quarter of that.
    EXPECT_FLOAT_EQ(box->pos.x, 144.25f - 0.25f * 12.25f);
    EXPECT_EQ(move_log, std::vector<std::string>{"action " + std::to_string(THING_ACTION_WALL) + " id 1 arg 0"});
    EXPECT_EQ(box->last_tile_pos.x, 1.0f);
    EXPECT_EQ(box->last_tile_pos.y, 2.0f);
}

TEST_F(ThingMoveTest, ABoxDeepInRockStillBouncesWhenRising) {
    map_clear_to(TILE_BLOCK);  // no way out within ten tiles: no escape to push it
    THING *box = thing_at(THING_ITEM, 300.0f, 200.0f);
    box->rad = {6.0f, 4.0f, 16.0f};
    box->vel = {0.0f, -1.0f, 0.0f};
    thing_update_map_position(box);
    EXPECT_FLOAT_EQ(box->vel.y, 0.25f);
    box->vel = {0.0f, 1.0f, 0.0f};  // falling: no bounce
    thing_update_map_position(box);
    EXPECT_FLOAT_EQ(box->vel.y, 1.0f);
}

TEST_F(ThingMoveTest, SlidingStopsBeforeTheWallInSmallSteps) {
    tile_info_[TILE_FLOOR].action = record_floor;
    THING *t = thing_at(THING_ITEM, 100.0f, 88.0f);
    thing_slide(t, 100.0f, 0.0f);
    EXPECT_EQ(solid_queries.size(), 48u);
    EXPECT_NEAR(t->pos.x, 200.0f, 1e-3);
    EXPECT_TRUE(move_log.empty());  // no tile actions, no events

    tile_info_[TILE_FLOOR].action = nullptr;
    wall_column(20);  // x 320..
    THING *u = thing_at(THING_ITEM, 248.0f, 88.0f);
    thing_slide(u, 100.0f, 0.0f);
    EXPECT_NEAR(u->pos.x, 248.0f + 34.0f * 100.0f / 48.0f, 1e-3);  // the 35th step would enter the wall
    map_set_tile(3, 5, TILE_NONE);
    THING *w = thing_at(THING_ITEM, 70.0f, 88.0f);
    thing_slide(w, -10.0f, 0.0f);  // one step, onto a tile of no kind
    EXPECT_EQ(w->pos.x, 70.0f);
    thing_slide(w, 1e30f, 0.0f);   // leaves the map at once
    EXPECT_EQ(w->pos.x, 70.0f);
}

TEST_F(ThingMoveTest, DriftingEndsClearOfOthers) {
    THING *a = thing_at(THING_ITEM, 200.0f, 200.0f);
    THING *b = thing_at(THING_ITEM, 201.0f, 200.0f);
    EXPECT_TRUE(thing_is_overlap(a, b));
    mrand_seed = 12345;
    thing_drift(a);
    EXPECT_FALSE(thing_is_overlap(a, b));
    // Alone on its map it slides once.
    THING *c = thing_at(THING_ITEM, 100.0f, 100.0f);
    c->mapid = 1;
    thing_drift(c);
    EXPECT_NE(c->pos.x, 100.0f);
    EXPECT_LE(std::fabs(c->pos.x - 100.0f), 12.0f);
    EXPECT_EQ(map_selected(), 0);
}

TEST_F(ThingMoveTest, DriftingCountsTheLastSlotAndGivesUpAfterFiftyTries) {
    THING *a = thing_at(THING_ITEM, 200.0f, 200.0f);
    THING *b = nullptr;
    do b = thing_at(THING_ITEM, 400.0f, 400.0f);
    while (b && b->id != THING_ID_MAX);
    ASSERT_NE(b, nullptr);
    b->pos = {201.0f, 200.0f, 0.0f};
    mrand_seed = 12345;
    thing_drift(a);
    EXPECT_FALSE(thing_is_overlap(a, b));
    // The first slot counts as well: from the same spot one slide never clears it.
    game_things_init();
    THING *first = thing_at(THING_ITEM, 200.0f, 200.0f);
    THING *second = thing_at(THING_ITEM, 200.0f, 200.0f);
    mrand_seed = 12345;
    thing_drift(second);
    EXPECT_FALSE(thing_is_overlap(first, second));

    // Walled in on one tile with another thing: fifty tries of four draws each, then it stays.
    game_things_init();
    map_clear_to(TILE_BLOCK);
    map_set_tile(5, 5, TILE_FLOOR);
    THING *c = thing_at(THING_ITEM, 88.0f, 88.0f);
    thing_at(THING_ITEM, 89.0f, 88.0f);
    mrand_seed = 777;
    thing_drift(c);
    const uint32_t after = mrand_seed;
    mrand_seed = 777;
    for (int i = 0; i < 50; ++i) {
        rndsign();
        frnd(0.25f, 0.75f);
        rndsign();
        frnd(0.25f, 0.75f);
    }
    EXPECT_EQ(after, mrand_seed);
    EXPECT_EQ(pos_to_tile(c->pos.x, c->pos.y).x, 5.0f);  // never out of its tile
}

TEST_F(ThingMoveTest, OverlapTakesFootprintsAsBoxes) {
    THING *a = thing_at(THING_ITEM, 0.0f, 0.0f);
    THING *b = thing_at(THING_ITEM, 0.0f, 0.0f);
    struct Row { float bx, by, ary, bry; bool overlap; } rows[] = {
        {12.0f, 12.0f, 0.0f, 0.0f, true},   // circles of 6 touch as squares
        {12.1f, 0.0f, 0.0f, 0.0f, false},
        {0.0f, 9.0f, 4.0f, 4.0f, false},    // boxes: y half-extents 4 + 4
        {0.0f, 8.0f, 4.0f, 4.0f, true},
    };
    for (const Row &r : rows) {
        b->pos = {r.bx, r.by, 0.0f};
        a->rad.y = r.ary;
        b->rad.y = r.bry;
        EXPECT_EQ(thing_is_overlap(a, b) != 0, r.overlap) << r.bx << "," << r.by;
    }
}

// ---------------------------------------------------------------- contact between things

TEST_F(ThingMoveTest, OverlappingCirclesPushSelfAway) {
    boot();
    THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
    THING *other = thing_at(THING_ITEM, 102.0f, 100.0f);
    self->events = events_handle();
    const std::string s = std::to_string(self->id), o = std::to_string(other->id);
    EXPECT_EQ(thing_handle_overlap(other, self), 0);
    const float p = std::pow(1.0f - 128.0f / (144.0f - 4.0f + 128.0f), 2.0f);
    EXPECT_NEAR(p, 0.273f, 1e-3);
    EXPECT_FLOAT_EQ(self->vel.x, -p * 0.5f);
    EXPECT_EQ(self->vel.y, 0.0f);
    EXPECT_EQ(other->vel.x, 0.0f);  // it pushes itself when it runs its own contact
    EXPECT_EQ(self->overlap_id, other->id);
    EXPECT_EQ(move_log, (std::vector<std::string>{"event 18 thing " + s + " with " + o, "action 7 id " + s + " arg " + o,
                                              "action 8 id " + o + " arg " + s, "event 17 thing " + s + " with " + o}));
    // Other freed by self's overlap event: the contact ends there.
    script_do(": free-on-touch free-other ;");
    self->events = script_find_word_handle("free-on-touch");
    self->vel = {0.0f, 0.0f, 0.0f};
    move_log.clear();
    EXPECT_EQ(thing_handle_overlap(other, self), 0);
    EXPECT_EQ(other->id, 0);
    EXPECT_EQ(self->vel.x, 0.0f);
    EXPECT_EQ(std::count(move_log.begin(), move_log.end(), "action 7 id " + s + " arg " + o), 0);
    // The same between boxes (deep enough in y to push along x): the walk goes on.
    other = thing_at(THING_ITEM, 110.0f, 101.0f);
    self->rad.y = other->rad.y = 6.0f;
    move_log.clear();
    EXPECT_EQ(thing_handle_overlap(other, self), 0);
    EXPECT_EQ(other->id, 0);
    EXPECT_EQ(self->vel.x, 0.0f);
    for (const std::string &e : move_log) EXPECT_NE(e.rfind("action 7 ", 0), 0u) << e;
}

TEST_F(ThingMoveTest, ContactCasesTable) {
    struct Row {
        const char *name;
        void (*setup)(THING *self, THING *other);
        bool pushed;   // self's velocity changed
        bool touched;  // the overlap id was set
    } rows[] = {
        {"plain", [](THING *, THING *) {}, true, true},
        {"apart", [](THING *, THING *o) { o->pos.x = 113.0f; }, false, false},
        {"other a projectile", [](THING *, THING *o) { o->typeid_ = THING_PROJECTILE; }, false, false},
        {"self inside", [](THING *s, THING *) { s->inside_id = 5; }, false, false},
        {"self inside the last slot", [](THING *s, THING *) { s->inside_id = THING_ID_MAX; }, false, false},
        {"an inside id past the table is none", [](THING *s, THING *) { s->inside_id = THING_SEARCH; }, true, true},
        {"self thrown by other", [](THING *s, THING *o) { s->throwerid = o->id; }, false, false},
        {"same thrower", [](THING *s, THING *o) { s->throwerid = o->throwerid = 9; }, false, false},
        {"other map", [](THING *, THING *o) { o->mapid = 1; }, false, false},
        {"no hit human", [](THING *s, THING *o) { s->weapon_no_hit_human = 1; o->typeid_ = THING_HUMAN; }, false, false},
        {"no hit human, other an item", [](THING *s, THING *) { s->weapon_no_hit_human = 1; }, true, true},
        {"other a human", [](THING *, THING *o) { o->typeid_ = THING_HUMAN; }, true, true},
        {"both up in the air together", [](THING *s, THING *o) { s->pos.z = o->pos.z = -20.0f; }, true, true},
        {"too high", [](THING *, THING *o) { o->pos.z = -40.0f; }, false, false},
        {"exactly at the height limit", [](THING *, THING *o) { o->pos.z = -32.0f; }, true, true},
        {"just past the height limit", [](THING *, THING *o) { o->pos.z = -32.5f; }, false, false},
        {"circles exactly touching", [](THING *, THING *o) { o->pos.x = 112.0f; }, false, true},
        {"boxes exactly touching", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, o->pos.x = 112.0f; }, false,
         true},
        {"boxes just apart", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, o->pos.x = 112.5f; }, false, false},
        {"walk over", [](THING *, THING *o) { o->nocollide = 1; }, false, true},
        {"no push", [](THING *s, THING *) { s->nopush = 1; }, false, true},
        {"both bolted", [](THING *s, THING *o) { s->bolted = o->bolted = 1; }, false, true},
        {"self bolted", [](THING *s, THING *) { s->bolted = 1; }, false, true},
        {"heavy other", [](THING *, THING *o) { o->mass = 1e6f; }, true, true},
        {"no mass at all", [](THING *s, THING *o) { s->mass = o->mass = 0.0f; }, false, true},
        // A thrown thing in the air reaches other's margin further and only touches.
        {"thrown, at the air line", [](THING *s, THING *o) { s->throwerid = 9, s->pos.z = -1.0f, o->thrown_margin = 2, o->pos.x = 113.0f; },
         false, true},
        {"thrown, just under the air line", [](THING *s, THING *o) { s->throwerid = 9, s->pos.z = -0.5f, o->thrown_margin = 2, o->pos.x = 113.0f; },
         false, false},
        {"thrown and carried", [](THING *s, THING *o) { s->throwerid = 9, s->carrierid = 8, s->pos.z = -1.0f, o->thrown_margin = 2, o->pos.x = 113.0f; },
         false, false},
        {"in the air, never thrown", [](THING *s, THING *o) { s->pos.z = -1.0f, o->thrown_margin = 2, o->pos.x = 113.0f; }, false, false},
        // Without a height of its own self reaches as high as the radii.
        {"flat self at the radius height", [](THING *s, THING *o) { s->rad.z = 0.0f, o->pos.z = -12.0f; }, true, true},
        {"flat self past the radius height", [](THING *s, THING *o) { s->rad.z = 0.0f, o->pos.z = -12.5f; }, false, false},
        {"other a hundredth of the mass", [](THING *s, THING *o) { s->mass = 0.99f, o->mass = 0.01f; }, false, true},
        {"self on a carrier of twice its mass", [](THING *s, THING *) { THING *c = thing_at(THING_HUMAN, 300.0f, 300.0f); c->mass = 2.0f, s->carrierid = c->id; },
         true, true},
        // One box makes it a box contact.
        {"box self at a circle's corner", [](THING *s, THING *o) { s->rad.y = 6.0f, o->pos = {111.0f, 111.0f, 0.0f}; }, false, true},
        {"circle self at a box's corner", [](THING *, THING *o) { o->rad.y = 6.0f, o->pos = {111.0f, 111.0f, 0.0f}; }, false, false},
        {"boxes exactly touching in y", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, o->pos = {100.0f, 112.0f, 0.0f}; }, false, true},
        {"flat boxes just apart in y", [](THING *s, THING *o) { s->rad.y = o->rad.y = 2.0f, o->pos = {100.0f, 104.5f, 0.0f}; }, false, false},
        {"thrown box at other's margin", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, s->throwerid = 9, s->pos.z = -1.0f, o->thrown_margin = 2, o->pos = {100.0f, 113.0f, 0.0f}; },
         false, true},
        {"projectile self at a box", [](THING *s, THING *o) { s->typeid_ = THING_PROJECTILE, o->rad.y = 6.0f; }, false, false},
        {"boxes", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, o->pos = {110.0f, 101.0f, 0.0f}; }, true, true},
        {"boxes, self no push", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, s->nopush = 1, o->pos = {110.0f, 101.0f, 0.0f}; }, false, true},
        {"boxes, walk over", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, o->nocollide = 1, o->pos = {110.0f, 101.0f, 0.0f}; }, false, true},
        {"boxes, no mass at all", [](THING *s, THING *o) { s->rad.y = o->rad.y = 6.0f, s->mass = o->mass = 0.0f, o->pos = {110.0f, 101.0f, 0.0f}; },
         false, true},
    };
    for (const Row &r : rows) {
        game_things_init();
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, move_record_action);
        THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
        THING *other = thing_at(THING_ITEM, 102.0f, 100.0f);
        r.setup(self, other);
        EXPECT_EQ(thing_handle_overlap(other, self), 0) << r.name;  // a walk never stops at a contact
        EXPECT_EQ(self->vel.x != 0.0f, r.pushed) << r.name;
        EXPECT_TRUE(std::isfinite(self->vel.x)) << r.name;
        EXPECT_EQ(self->overlap_id == other->id, r.touched) << r.name;
        EXPECT_LE(std::fabs(self->vel.x), 1.0f) << r.name;
    }
}

// What a contact does past the push: fire, walking over either way, a friend's throw.
TEST_F(ThingMoveTest, AContactSpreadsFireAndLetsWalkersOverEitherWay) {
    struct Row {
        const char *name;
        void (*setup)(THING *self, THING *other);
        bool pushed, touched, caught;  // caught: other took fire
    } rows[] = {
        {"not burning", [](THING *, THING *) {}, true, true, false},
        {"burning", [](THING *s, THING *) { s->burning = 20; }, true, true, true},
        {"burning boxes", [](THING *s, THING *o) { s->burning = 20, s->rad.y = o->rad.y = 6.0f, o->pos = {110.0f, 101.0f, 0.0f}; },
         true, true, true},
        {"self walked over by a human", [](THING *s, THING *o) { s->walkover = 1, o->typeid_ = THING_HUMAN; }, false, true, false},
        {"other walked over by a human", [](THING *s, THING *o) { o->walkover = 1, s->typeid_ = THING_HUMAN; }, false, true, false},
        {"burning, walked over", [](THING *s, THING *o) { s->burning = 20, o->walkover = 1, s->typeid_ = THING_HUMAN; }, false, true,
         true},
        {"thrown by other's party", [](THING *s, THING *o) {
             THING *thrower = thing_at(THING_HUMAN, 300.0f, 300.0f);
             s->throwerid = thrower->id, thrower->charid = 3, o->typeid_ = THING_HUMAN, o->charid = 4;
             chara_get(3)->party = chara_get(4)->party = 1;
         }, false, false, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
        THING *other = thing_at(THING_ITEM, 102.0f, 100.0f);
        self->spreadability = 90;  // spreads every tenth tick of burning
        other->flammability = 200;  // sure to catch
        r.setup(self, other);
        EXPECT_EQ(thing_handle_overlap(other, self), 0) << r.name;
        EXPECT_EQ(self->vel.x != 0.0f, r.pushed) << r.name;
        EXPECT_EQ(self->overlap_id == other->id, r.touched) << r.name;
        EXPECT_EQ(other->burning >= 120, r.caught) << r.name;
        chara_get(3)->party = chara_get(4)->party = 0;
    }
}

TEST_F(ThingMoveTest, BoltedAgainstBoltedStillTouches) {
    THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
    THING *other = thing_at(THING_ITEM, 102.0f, 100.0f);
    self->bolted = other->bolted = 1;
    const std::string s = std::to_string(self->id), o = std::to_string(other->id);
    EXPECT_EQ(thing_handle_overlap(other, self), 0);
    EXPECT_EQ(move_log, (std::vector<std::string>{"action 7 id " + s + " arg " + o, "action 8 id " + o + " arg " + s}));
    EXPECT_EQ(self->vel.x, 0.0f);
    // The box path stops before the velocities too.
    move_log.clear();
    self->rad.y = other->rad.y = 6.0f;
    EXPECT_EQ(thing_handle_overlap(other, self), 0);
    EXPECT_EQ(move_log, (std::vector<std::string>{"action 7 id " + s + " arg " + o, "action 8 id " + o + " arg " + s}));
    EXPECT_EQ(self->vel.x, 0.0f);
    EXPECT_EQ(other->vel.x, 0.0f);
}

TEST_F(ThingMoveTest, CoincidentCentresPushInSomeDirection) {
    THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
    THING *other = thing_at(THING_ITEM, 100.0f, 100.0f);
    thing_handle_overlap(other, self);
    const float p = std::pow(1.0f - 128.0f / (144.0f + 128.0f), 2.0f);
    EXPECT_NEAR(std::hypot(self->vel.x, self->vel.y), p * 0.5f, 1e-3);
}

TEST_F(ThingMoveTest, BoxesPushAlongTheShallowAxisAndShareWithOther) {
    THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
    THING *other = thing_at(THING_ITEM, 110.0f, 101.0f);
    self->rad = {6.0f, 6.0f, 16.0f};
    other->rad = {6.0f, 6.0f, 16.0f};
    thing_handle_overlap(other, self);
    // Penetration 2 in x, 11 in y: the push is along x with W = 2 * 4 / 5, shared half and half.
    const float w = 2.0f * 4.0f / 5.0f;
    const float nx = 2.0f / std::hypot(2.0f, 11.0f);  // the kept component, not renormalised
    EXPECT_FLOAT_EQ(self->vel.x, -nx * w * 0.5f);
    EXPECT_EQ(self->vel.y, 0.0f);
    EXPECT_FLOAT_EQ(other->vel.x, nx * w * 0.5f);
    // A bolted other takes nothing; self takes it all.
    THING *wall = thing_at(THING_ITEM, 100.0f, 110.0f);
    wall->rad = {6.0f, 6.0f, 16.0f};
    wall->bolted = 1;
    self->vel = {0.0f, 0.0f, 0.0f};
    thing_handle_overlap(wall, self);
    EXPECT_LT(self->vel.y, 0.0f);
    EXPECT_EQ(wall->vel.y, 0.0f);
    // Equal penetrations push along y.
    THING *corner = thing_at(THING_ITEM, 104.0f, 104.0f);
    corner->rad = {6.0f, 6.0f, 16.0f};
    wall->mapid = 9;  // out of the way
    self->vel = {0.0f, 0.0f, 0.0f};
    thing_handle_overlap(corner, self);
    EXPECT_EQ(self->vel.x, 0.0f);
    EXPECT_LT(self->vel.y, 0.0f);
}

// Boxes one pixel deep in x push with a weight of exactly 1: a share of a
// hundredth still pushes other, and only a share over a hundredth moves self.
TEST_F(ThingMoveTest, BoxesShareThePushByMassUpToTheLimits) {
    struct Row { float self_mass, other_mass; bool self_moves, other_moves; };
    const Row rows[] = {{0.99f, 0.01f, false, true}, {0.01f, 0.99f, true, false}, {0.5f, 0.5f, true, true}};
    for (const Row &r : rows) {
        game_things_init();
        THING *self = thing_at(THING_ITEM, 100.0f, 100.0f);
        THING *other = thing_at(THING_ITEM, 111.0f, 100.5f);
        self->rad = other->rad = {6.0f, 6.0f, 16.0f};
        self->mass = r.self_mass;
        other->mass = r.other_mass;
        EXPECT_EQ(thing_handle_overlap(other, self), 0);
        EXPECT_EQ(self->vel.x != 0.0f, r.self_moves) << r.self_mass;
        EXPECT_EQ(other->vel.x != 0.0f, r.other_moves) << r.self_mass;
        EXPECT_EQ(self->overlap_id, other->id);
    }
}

TEST_F(ThingMoveTest, PartyMembersAreSparedTheirFriendsThrows) {
    THING *thrower = thing_at(THING_HUMAN, 0, 0);
    THING *friend_ = thing_at(THING_HUMAN, 0, 0);
    THING *rock = thing_at(THING_ITEM, 0, 0);
    rock->throwerid = thrower->id;
    thrower->charid = 3;
    friend_->charid = 4;
    chara_get(3)->party = chara_get(4)->party = 1;
    EXPECT_TRUE(thing_dont_hit_party_member(rock, friend_));
    chara_get(4)->party = 0;
    EXPECT_FALSE(thing_dont_hit_party_member(rock, friend_));
    chara_get(3)->party = 0;  // both 0: not a party
    EXPECT_FALSE(thing_dont_hit_party_member(rock, friend_));
    rock->throwerid = 0;
    chara_get(3)->party = chara_get(4)->party = 1;
    chara_get(0)->party = 1;  // what an unthrown rock's missing thrower would read
    EXPECT_FALSE(thing_dont_hit_party_member(rock, friend_));
    // Only humans are spared.
    rock->throwerid = thrower->id;
    THING *zombie = thing_at(THING_ZOMBIE, 0, 0);
    zombie->charid = 4;
    EXPECT_FALSE(thing_dont_hit_party_member(rock, zombie));
    EXPECT_FALSE(thing_dont_hit_party_member(nullptr, friend_));
    EXPECT_FALSE(thing_dont_hit_party_member(rock, nullptr));
}

TEST_F(ThingMoveTest, FireCatchesAndSpreads) {
    boot();
    THING *z = thing_at(THING_ZOMBIE, 0, 0);
    z->events = events_handle();
    z->flammability = 100;
    const int32_t claims = sound_claim_count();
    EXPECT_EQ(thing_try_burn(z, 1.0f), 1);
    EXPECT_EQ(z->burning, 120);
    EXPECT_FLOAT_EQ(z->clr.r, 0.95f);
    EXPECT_FLOAT_EQ(z->clr.g, 0.9f);
    EXPECT_FLOAT_EQ(z->clr.b, 0.85f);
    EXPECT_EQ(sound_claim_count(), claims + 1);  // the crackle
    EXPECT_EQ(move_log, (std::vector<std::string>{"event 15 thing " + std::to_string(z->id) + " with 0"}));
    z->burning = 500;
    thing_try_burn(z, 1.0f);
    EXPECT_EQ(z->burning, 500);

    THING *crate = thing_at(THING_ITEM, 0, 0);
    crate->flammability = 100;
    thing_try_burn(crate, 1.0f);
    EXPECT_EQ(crate->clr.r, 1.0f);  // only the living char

    // A roll of 1 to 100 catches at or under the flammability: 100 always does.
    THING *tinder = thing_at(THING_ITEM, 0, 0);
    tinder->flammability = 100;
    int caught = 0;
    for (int i = 0; i < 1000; ++i) {
        tinder->burning = 0;
        caught += thing_try_burn(tinder, 1.0f);
    }
    EXPECT_EQ(caught, 1000);

    THING *stone = thing_at(THING_ITEM, 0, 0);
    stone->flammability = 0;
    EXPECT_EQ(thing_try_burn(stone, 1.0f), 0);
    EXPECT_EQ(stone->burning, -15);  // fire-proof for a while
    stone->burning = 7;
    thing_try_burn(stone, 1.0f);
    EXPECT_EQ(stone->burning, 7);
    stone->burning = 0;
    EXPECT_EQ(thing_try_burn(stone, NAN), 0);

    // Spreading: the source's spreadability sets the period and the chance factor.
    THING *src = thing_at(THING_HUMAN, 0, 0);
    src->spreadability = 90;  // period 10
    THING *target = thing_at(THING_ITEM, 0, 0);
    target->flammability = 200;  // sure to catch at the factor of 0.9
    struct Row { int burning, target_burning; bool thrown_by_source, friend_, catches; } rows[] = {
        {20, 0, false, false, true},  {21, 0, false, false, false}, {0, 0, false, false, false},
        {20, 31, false, false, false}, {20, 30, false, false, true}, {20, 0, true, false, false},
        {20, 0, false, true, false},
    };
    for (const Row &r : rows) {
        src->burning = r.burning;
        target->burning = r.target_burning;
        target->throwerid = r.thrown_by_source ? src->id : 0;
        src->nearest_friend_id = r.friend_ ? target->id : 0;
        try_spread_fire(src, target);
        EXPECT_EQ(target->burning >= 120, r.catches) << r.burning << " " << r.target_burning;
    }
    // A source that does not spread draws no chance at all; the least spread still does.
    // At a period of 1 the last tick of burning still spreads, a spent source does not.
    target->throwerid = 0;
    src->nearest_friend_id = 0;
    struct Spread { int16_t s; int burning; bool draws; } spreads[] = {
        {0, 30, false}, {1, 30, true}, {99, 1, true}, {99, 0, false},
    };
    for (const Spread &r : spreads) {
        src->spreadability = r.s;
        src->burning = r.burning;
        target->burning = 0;
        const uint32_t seed = mrand_seed;
        try_spread_fire(src, target);
        EXPECT_EQ(mrand_seed != seed, r.draws) << r.s << " " << r.burning;
    }
}

// ---------------------------------------------------------------- buckets and walks

int32_t collect(THING *t, void *data) {
    static_cast<std::vector<int> *>(data)->push_back(t->id);
    return 0;
}

TEST_F(ThingMoveTest, TheNearWalkVisitsTheFourBucketsAroundAPoint) {
    // One thing in each of the buckets (0,0), (1,0), (0,1), (1,1) and (3,3).
    const float at[5][2] = {{50, 50}, {150, 50}, {50, 150}, {150, 150}, {300, 300}};
    int ids[5];
    for (int i = 0; i < 5; ++i) ids[i] = thing_at(THING_ITEM, at[i][0], at[i][1])->id;
    THING *second = thing_at(THING_ITEM, 60, 60);  // shares bucket (0,0); pushed after, so walked first
    test_rebuild_buckets();
    EXPECT_EQ(game_pos_bucket_ex(10, 10), second->id);
    EXPECT_EQ(game_pos_bucket_ex(NAN, 10), 0);  // no coordinate is not bucket 0
    EXPECT_EQ(game_pos_bucket_ex(10, NAN), 0);
    EXPECT_EQ(game_pos_bucket_ex(-50, 10), 0);  // left of the map, not bucket 0 again
    EXPECT_EQ(game_pos_bucket_ex(95.9f, 10), second->id);
    EXPECT_EQ(game_pos_bucket_ex(10000, 10), 0);
    std::vector<int> seen;
    // Near the top edge the upper probes fall off the map: each bucket is walked once.
    foreach_active_thing_near_pos(100, 10, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0], ids[1]}));
    seen.clear();
    // Left then right, above then below; a point with no coordinate is near nothing.
    foreach_active_thing_near_pos(100, 100, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0], ids[1], ids[2], ids[3]}));
    seen.clear();
    foreach_active_thing_near_pos(NAN, 100, collect, &seen);
    foreach_active_thing_near_pos(100, -INFINITY, collect, &seen);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(foreach_active_thing_around_pos(50, 50, 1.0f, collect, &seen), 5);  // buckets (0..1, 0..1), each once
    seen.clear();
    EXPECT_EQ(foreach_active_thing_near_pos(100, 100, collect, &seen), 0);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0], ids[1], ids[2], ids[3]}));
    // While the thing pass has its index open, a walk with another callback still calls it.
    thing_walk_index_open();
    seen.clear();
    foreach_active_thing_near_pos(100, 100, collect, &seen);
    thing_walk_index_close();
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0], ids[1], ids[2], ids[3]}));
    // Probes falling in one bucket walk it once.
    seen.clear();
    foreach_active_thing_near_pos(40, 40, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0]}));
    // A head two neighbouring buckets share (a broken list) is walked once by either walk.
    const uint16_t kept = map_tile(1, 0)->bucket_head;
    map_tile(1, 0)->bucket_head = map_tile(0, 0)->bucket_head;
    seen.clear();
    foreach_active_thing_near_pos(100, 10, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[0]}));
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_pos(50, 10, 1.0f, collect, &seen), 4);  // (0,0) once, (0,1), (1,1)
    map_tile(1, 0)->bucket_head = kept;
    // A non-zero answer ends that bucket only, and is the result.
    seen.clear();
    auto stop = [](THING *t, void *data) -> int32_t {
        static_cast<std::vector<int> *>(data)->push_back(t->id);
        return 7;
    };
    EXPECT_EQ(foreach_active_thing_near_pos(100, 100, stop, &seen), 7);
    EXPECT_EQ(seen, (std::vector<int>{second->id, ids[1], ids[2], ids[3]}));
    // Near self: the thing's own map.
    THING *elsewhere = thing_at(THING_ITEM, 100, 100);
    elsewhere->mapid = 1;
    test_rebuild_buckets();
    seen.clear();
    foreach_active_thing_near_self(elsewhere, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{elsewhere->id}));
    EXPECT_EQ(map_selected(), 0);
    EXPECT_EQ(foreach_active_thing_near_pos(100, 100, nullptr, nullptr), 0);
}

// The bucket of a point is the tile at its coordinates over 96, rounded down:
// every tile carries its own head here, so each row names the one bucket.
TEST_F(ThingMoveTest, APointsBucketIsItsCoordinatesOver96RoundedDown) {
    for (int ty = 0; ty < map_tiles_h(); ++ty)
        for (int tx = 0; tx < map_tiles_w(); ++tx) map_tile(tx, ty)->bucket_head = static_cast<uint16_t>(1 + ty * 40 + tx);
    const auto head = [](int bx, int by) { return bx < 0 || by < 0 || bx >= 40 || by >= 30 ? 0 : 1 + by * 40 + bx; };
    const float below_96 = std::nextafter(96.0f, 0.0f), below_0 = -1e-6f;
    const struct {
        float v;
        int bucket;
    } rows[] = {
        {0.0f, 0},   {-0.0f, 0},           {below_0, -1},      {-0.5f, -1},      {-96.0f, -1},
        {-96.5f, -2}, {below_96, 0},       {96.0f, 1},         {191.99f, 1},     {192.0f, 2},
        {3743.9f, 38}, {3744.0f, 39},      {3839.99f, 39},     {3840.0f, 40},    {-2.1e11f, -1},
        {2.1e11f, 40}, {3.4e38f, 40},      {-3.4e38f, -1},
    };
    for (const auto &x : rows)
        for (const auto &y : rows) {
            const int want = head(x.bucket, y.bucket);
            EXPECT_EQ(game_pos_bucket_ex(x.v, y.v), want) << x.v << ", " << y.v;
        }
}

TEST_F(ThingMoveTest, TheSquareWalkCoversItsRadiusAndCounts) {
    std::vector<int> ids;
    for (int by = 0; by < 5; ++by)
        for (int bx = 0; bx < 5; ++bx) ids.push_back(thing_at(THING_ITEM, 96.0f * bx + 10, 96.0f * by + 10)->id);
    test_rebuild_buckets();
    std::vector<int> seen;
    struct Row { float radius; int count; } rows[] = {{-1.0f, 0}, {-0.5f, 0}, {0.0f, 1}, {0.9f, 1}, {1.0f, 9}, {2.0f, 25}, {1e9f, 25}};
    for (const Row &r : rows) {
        seen.clear();
        EXPECT_EQ(foreach_active_thing_around_pos(2 * 96 + 50, 2 * 96 + 50, r.radius, collect, &seen), r.count) << r.radius;
        EXPECT_EQ(static_cast<int>(seen.size()), r.count);
    }
    // Rows top to bottom, each left to right.
    seen.clear();
    foreach_active_thing_around_pos(96 + 50, 96 + 50, 1.0f, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{ids[0], ids[1], ids[2], ids[5], ids[6], ids[7], ids[10], ids[11], ids[12]}));
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_self(&things[ids[24]], 0.0f, collect, &seen), 1);
    EXPECT_EQ(foreach_active_thing_around_pos(NAN, 10, 3.0f, collect, &seen), 0);
    // Each probe is a point one bucket on, rounded as a float: from just short
    // of a bucket's edge the probe one on lands on the next edge, so the walk
    // passes from the first column to the third.
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_pos(std::nextafter(96.0f, 0.0f), 10, 1.0f, collect, &seen), 4);
    EXPECT_EQ(seen, (std::vector<int>{ids[0], ids[2], ids[5], ids[7]}));
}

TEST_F(ThingMoveTest, BrokenListsEndWithinTheBudget) {
    THING *a = thing_at(THING_ITEM, 10, 10);
    THING *b = thing_at(THING_ITEM, 20, 10);
    THING *c = thing_at(THING_ITEM, 30, 10);
    test_rebuild_buckets();  // c -> b -> a
    std::vector<int> seen;
    a->bucket_next = c->id;  // back to the head
    foreach_active_thing_near_pos(10, 10, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{c->id, b->id, a->id}));
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_pos(10, 10, 0.0f, collect, &seen), 3);

    a->bucket_next = b->id;  // a loop that misses the head: only the budget ends it
    seen.clear();
    foreach_active_thing_near_pos(10, 10, collect, &seen);
    EXPECT_EQ(static_cast<int>(seen.size()), WALK_BUDGET);
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_pos(10, 10, 0.0f, collect, &seen), WALK_BUDGET);

    // An id beyond the table: the near walk stops quietly, the square walk logs it.
    a->bucket_next = 0;
    b->bucket_next = 700;
    seen.clear();
    foreach_active_thing_near_pos(10, 10, collect, &seen);
    EXPECT_EQ(seen, (std::vector<int>{c->id, b->id}));
    const uint32_t before = errors();
    EXPECT_EQ(foreach_active_thing_around_pos(10, 10, 0.0f, collect, &seen), 2);
    EXPECT_EQ(errors(), before + 1);
    const ERROR_CONTEXT *e = error_context_at(0);
    EXPECT_STREQ(e->file, "src/game");
    EXPECT_STREQ(e->function, "foreach_active_thing_around_pos");
    EXPECT_STREQ(e->text, "thing");
}

// The budget's last visit is spent in a later bucket: 300 and 299 things in the
// first two, then a third bucket headed by the first's last thing.
TEST_F(ThingMoveTest, TheLastOfTheBudgetReachesALaterBucket) {
    std::vector<THING *> all;
    for (int i = 0; i < THING_ID_MAX; ++i) all.push_back(thing_at(THING_ITEM, 100, 100));
    ASSERT_EQ(all.size() + 1, static_cast<size_t>(WALK_BUDGET));
    for (size_t i = 0; i + 1 < all.size(); ++i) all[i]->bucket_next = all[i + 1]->id;
    all[299]->bucket_next = 0;
    all.back()->bucket_next = 0;
    map_tile(0, 0)->bucket_head = all[0]->id;
    map_tile(1, 0)->bucket_head = all[300]->id;
    map_tile(0, 1)->bucket_head = all[299]->id;
    map_tile(1, 1)->bucket_head = 0;
    std::vector<int> seen;
    foreach_active_thing_near_pos(100, 100, collect, &seen);
    ASSERT_EQ(static_cast<int>(seen.size()), WALK_BUDGET);
    EXPECT_EQ(seen.back(), all[299]->id);
}

TEST_F(ThingMoveTest, CallbacksMayFreeThings) {
    THING *a = thing_at(THING_ITEM, 10, 10);
    THING *b = thing_at(THING_ITEM, 20, 10);
    THING *c = thing_at(THING_ITEM, 30, 10);
    test_rebuild_buckets();  // c -> b -> a
    const int first = c->id;
    // Each visit frees the thing after it in the list, and itself.
    auto free_next = [](THING *t, void *data) -> int32_t {
        static_cast<std::vector<int> *>(data)->push_back(t->id);
        if (THING *n = thing_get_active(t->bucket_next)) thing_free(n);
        thing_free(t);
        return 0;
    };
    std::vector<int> seen;
    foreach_active_thing_near_pos(10, 10, free_next, &seen);
    EXPECT_EQ(seen, (std::vector<int>{first}));  // b is gone: the bucket ends there
    c = thing_at(THING_ITEM, 30, 10);
    b = thing_at(THING_ITEM, 20, 10);
    a = thing_at(THING_ITEM, 10, 10);
    test_rebuild_buckets();
    seen.clear();
    EXPECT_EQ(foreach_active_thing_around_pos(10, 10, 0.0f, free_next, &seen), 2);  // passes over the freed one
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(a->id + b->id + c->id, 0);
}

TEST_F(ThingMoveTest, EveryThingInSlotOrder) {
    THING *a = thing_at(THING_ITEM, 10, 10);
    THING *b = thing_at(THING_ITEM, 10, 10);
    THING *c = thing_at(THING_ITEM, 10, 10);
    thing_free(b);
    std::vector<int> seen;
    EXPECT_EQ(foreach_active_thing(collect, &seen), 0);
    EXPECT_EQ(seen, (std::vector<int>{a->id, c->id}));
    auto answer = [](THING *t, void *) -> int32_t { return t->id * 10; };
    EXPECT_EQ(foreach_active_thing(answer, nullptr), a->id * 10);
    // Slot 0 is no thing, whatever was written into it.
    things[0].id = 7;
    seen.clear();
    foreach_active_thing(collect, &seen);
    things[0].id = 0;
    EXPECT_EQ(seen, (std::vector<int>{a->id, c->id}));
}

TEST_F(ThingMoveTest, TheNearestScanKeepsTheClosestOfEachKind) {
    THING *self = thing_at(THING_ZOMBIE, 100, 100);
    auto reset = [&] {
        self->nearest_interact_dist2 = self->nearest_friend_dist2 = self->nearest_enemy_dist2 = 1 << 30;
        self->nearest_interact_id = self->nearest_friend_id = self->nearest_enemy_id = self->nearest_pickup_id = 0;
    };
    reset();
    THING *human = thing_at(THING_HUMAN, 103, 104);  // 25
    THING *zombie = thing_at(THING_ZOMBIE, 100, 110);  // 100
    THING *gun = thing_at(THING_ITEM, 106, 108);  // 100
    gun->subtypeid = ITEM_WEAPON;
    chara_get(0)->health = 10;
    EXPECT_EQ(game_thing_check_for_nearest(human, self), 1);  // the interactable, then the enemy: the last answer
    EXPECT_EQ(self->nearest_enemy_id, human->id);
    EXPECT_EQ(self->nearest_enemy_dist2, 25);
    EXPECT_EQ(self->nearest_interact_id, human->id);
    EXPECT_EQ(self->nearest_pickup_id, 0);  // only pickups and weapons are picked up
    THING *human2 = thing_at(THING_HUMAN, 104, 103);  // 25 as well
    EXPECT_EQ(game_thing_check_for_nearest(human2, self), 1);  // ties replace enemies, not the interactable
    EXPECT_EQ(self->nearest_enemy_id, human2->id);
    EXPECT_EQ(self->nearest_interact_id, human->id);
    human2->mapid = 1;
    EXPECT_EQ(game_thing_check_for_nearest(zombie, self), 2);  // a friend, farther than the interactable
    EXPECT_EQ(self->nearest_friend_id, zombie->id);
    EXPECT_EQ(self->nearest_interact_id, human->id);
    reset();
    EXPECT_EQ(game_thing_check_for_nearest(gun, self), 1);
    EXPECT_EQ(self->nearest_pickup_id, gun->id);
    self->nearest_interact_dist2 = 100;
    EXPECT_EQ(game_thing_check_for_nearest(zombie, self), 2);  // ties replace friends, not the interactable
    EXPECT_EQ(self->nearest_interact_id, gun->id);
    self->nearest_friend_dist2 = 100;  // a friend as near as the one kept replaces it
    self->nearest_friend_id = 0;
    EXPECT_EQ(game_thing_check_for_nearest(zombie, self), 2);
    EXPECT_EQ(self->nearest_friend_id, zombie->id);
    chara_get(0)->health = 1;
    reset();
    EXPECT_EQ(game_thing_check_for_nearest(zombie, self), 2);  // the last point of health is still alive
    chara_get(0)->health = 0;
    reset();
    EXPECT_EQ(game_thing_check_for_nearest(zombie, self), 3);  // a dead friend is only interactable

    // Ignored: itself, another map, carried, free.
    THING *carried = thing_at(THING_HUMAN, 100, 101);
    carried->carrierid = human->id;
    EXPECT_EQ(game_thing_check_for_nearest(self, self), 0);
    EXPECT_EQ(game_thing_check_for_nearest(carried, self), 0);
    human->mapid = 1;
    EXPECT_EQ(game_thing_check_for_nearest(human, self), 0);
    // A projectile counts only as an interactable.
    reset();
    THING *bullet = thing_at(THING_PROJECTILE, 101, 100);
    EXPECT_EQ(game_thing_check_for_nearest(bullet, self), 3);
    EXPECT_EQ(self->nearest_enemy_id, 0);
    // A pickup is picked up like a weapon.
    reset();
    THING *ammo = thing_at(THING_ITEM, 101, 101);
    ammo->subtypeid = ITEM_PICKUP;
    game_thing_check_for_nearest(ammo, self);
    EXPECT_EQ(self->nearest_pickup_id, ammo->id);
}

// ---------------------------------------------------------------- switching maps

TEST_F(ThingMoveTest, SwitchingMapsTakesTheCarriedThingAlong) {
    game.map_count = 4;  // the rooms of maps 0..3 are in use
    THING *t = thing_at(THING_HUMAN, 100, 100);
    t->pos.z = -2.0f;
    THING *box = thing_at(THING_ITEM, 104, 90);
    box->pos.z = -10.0f;
    t->carryid = box->id;
    game.players[0] = t;
    const std::string s = std::to_string(t->id), b = std::to_string(box->id);
    EXPECT_EQ(thing_switch_to_map_pos(t, 1, 40.0f, 50.0f), 1);
    EXPECT_EQ(move_log, (std::vector<std::string>{"action 10 id " + s + " arg 0", "action 11 id " + s + " arg 0",
                                              "action 11 id " + b + " arg 0"}));
    EXPECT_EQ(t->mapid, 1);
    EXPECT_EQ(t->lastmapid, 0);
    EXPECT_EQ(t->fade, 5);
    EXPECT_EQ(t->pos.x, 40.0f);
    EXPECT_EQ(t->pos.y, 50.0f);
    EXPECT_EQ(t->pos.z, -2.0f);
    EXPECT_EQ(t->oldpos.x, 40.0f);
    EXPECT_EQ(t->arrival_pos.y, 50.0f);
    EXPECT_EQ(t->last_tile_pos.x, 40.0f);
    EXPECT_EQ(box->mapid, 1);
    EXPECT_EQ(box->pos.x, 44.0f);
    EXPECT_EQ(box->pos.y, 40.0f);
    EXPECT_EQ(box->pos.z, -10.0f);
    EXPECT_EQ(box->oldpos.y, 40.0f);
    EXPECT_EQ(box->fade, 5);
    EXPECT_EQ(mapgen_room(1)->arrivals, 1);
    EXPECT_EQ(mapgen_room(0)->departures, 1);
    EXPECT_EQ(map_selected(), 0);

    // Negative coordinates: the middle of the map; a missing map: nothing.
    move_log.clear();
    EXPECT_EQ(thing_switch_to_map_pos(box, 0, -1.0f, -1.0f), 1);
    EXPECT_EQ(box->pos.x, 320.0f);
    EXPECT_EQ(box->pos.y, 240.0f);
    EXPECT_EQ(mapgen_room(0)->arrivals, 0);  // not the leader
    EXPECT_EQ(thing_switch_to_map_pos(box, 0, 0.0f, 0.0f), 1);  // 0 is a place on the map
    EXPECT_EQ(box->pos.x, 0.0f);
    EXPECT_EQ(box->pos.y, 0.0f);
    EXPECT_EQ(thing_switch_to_map_pos(box, 7, 1.0f, 1.0f), 0);
    EXPECT_EQ(thing_switch_to_map_pos(box, -3, 1.0f, 1.0f), 0);
    EXPECT_EQ(box->mapid, 0);
    EXPECT_EQ(move_log.size(), 4u);
}

// ---------------------------------------------------------------- footprints and conversions

TEST_F(ThingMoveTest, FootprintGeometry) {
    THING *circle = thing_at(THING_ITEM, 100, 100);  // radius 6
    THING *box = thing_at(THING_ITEM, 200, 100);
    box->rad = {10.0f, 4.0f, 8.0f};
    struct Row { float x, y, pad; const THING *t; bool in; } rows[] = {
        {106, 100, 0, circle, true}, {104.5f, 104.5f, 0, circle, false}, {107, 100, 1, circle, true},
        {210, 104, 0, box, true},    {210, 104.5f, 0, box, false},       {211, 105, 1, box, true},
        {0, 0, 0, nullptr, false},
    };
    for (const Row &r : rows) EXPECT_EQ(is_pos_overlap_item(r.x, r.y, r.pad, r.t) != 0, r.in) << r.x << "," << r.y;
    box->inside_id = circle->id;
    EXPECT_FALSE(is_pos_overlap_item(200, 100, 0, box));
    box->inside_id = 0;

    VEC2 d = game_nearest_diff_to_thing(120, 100, circle);
    EXPECT_FLOAT_EQ(d.x, -14.0f);
    EXPECT_FLOAT_EQ(dist2_to_thing(120, 100, circle), 196.0f);
    d = game_nearest_diff_to_thing(200, 120, box);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, -16.0f);
    d = game_nearest_diff_to_thing_ex(200, 120, box, 1.0f, 2.0f);
    EXPECT_EQ(d.y, -12.0f);
    d = game_nearest_diff_to_thing(201, 101, box);  // inside
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    VEC2 p = game_nearest_point_on_thing(230, 100, box);
    EXPECT_EQ(p.x, 210.0f);
    p = game_nearest_point_on_thing(200, 130, box);
    EXPECT_EQ(p.x, 200.0f);
    EXPECT_EQ(p.y, 104.0f);
    p = thing_get_nearest_point_ex(230, 100, box, 2.0f);
    EXPECT_EQ(p.x, 212.0f);
    p = thing_get_nearest_point_ex(200, 130, box, 2.0f);  // below: the bottom edge and its pad
    EXPECT_EQ(p.y, 106.0f);
    p = thing_get_nearest_point_ex(170, 70, box, 2.0f);  // above left: the top left corner
    EXPECT_EQ(p.x, 188.0f);
    EXPECT_EQ(p.y, 94.0f);
    p = thing_get_nearest_point_ex(100, 130, circle, 2.0f);
    EXPECT_NEAR(p.y, 108.0f, 1e-4);
    EXPECT_NEAR(p.x, 100.0f, 1e-4);
    p = thing_get_nearest_point(130, 100, circle);
    EXPECT_NEAR(p.x, 106.0f, 1e-4);
    p = thing_get_nearest_edge_point(100, 101, circle);
    EXPECT_NEAR(p.y, 106.0f, 1e-4);
    p = thing_get_nearest_edge_point_ex(202, 100, box, 1.0f);
    EXPECT_EQ(p.y, 95.0f);

    map_tile(12, 6)->occupant = box->id;
    EXPECT_EQ(game_pos_tile_occupant(200, 100, 0), box);
    map_tile(6, 6)->occupant = circle->id;
    EXPECT_EQ(game_pos_tile_occupant(111, 100, 0), nullptr);  // on the tile, outside the footprint
    EXPECT_EQ(game_pos_tile_occupant(-5, 100, 0), nullptr);
}

TEST_F(ThingMoveTest, TheLineCellTest) {
    map_set_tile(5, 5, TILE_BLOCK);
    THING *sturdy = thing_at(THING_ITEM, 120, 88);  // tile (7, 5)
    sturdy->hitpoints = 11;
    map_tile(7, 5)->occupant = sturdy->id;
    float out[2] = {-1, -1};
    EXPECT_EQ(check_for_clear(21, 21, out), -1);  // (84, 84)
    EXPECT_EQ(out[0], 21.0f);
    EXPECT_EQ(check_for_clear(30, 22, out), -2);  // (120, 88): on the sturdy thing
    EXPECT_EQ(out[0], 30.0f);
    sturdy->hitpoints = 10;
    EXPECT_EQ(check_for_clear(30, 22, nullptr), 0);
    out[0] = out[1] = -1;
    EXPECT_EQ(check_for_clear(30, 22, out), 0);  // clear: the cell is not written
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], -1.0f);
    sturdy->hitpoints = 50;
    sturdy->nocollide = 1;
    EXPECT_EQ(check_for_clear(30, 22, nullptr), 0);
    EXPECT_EQ(check_for_clear(-1, 0, nullptr), -1);
    EXPECT_EQ(thing_is_line_clear(), 1);
}

TEST_F(ThingMoveTest, ConversionsAndSnapping) {
    const VEC2 snap = pos_snap_nearest_tile_edge(21, 40);
    EXPECT_EQ(snap.x, 16.0f);
    EXPECT_FLOAT_EQ(snap.y, 47.9999f);
    EXPECT_FLOAT_EQ(pos_snap_nearest_tile_edge(24, 39).x, 31.9999f);  // half way goes to the far edge
    EXPECT_EQ(pos_snap_nearest_tile_edge(23.5f, 39).x, 16.0f);
    EXPECT_EQ(pos_snap_nearest_tile_edge(21, 33).y, 32.0f);  // near the top edge
    struct Row { VEC2 got; float x, y; } rows[] = {
        {tile_to_pos(3, 4), 56, 72},   {pos_to_tile(63.9f, 72), 3, 4}, {quad_to_pos(3, 4), 28, 36},
        {pos_to_quad(63.9f, 72), 7, 9}, {pos_snap_to_center(20, 47), 24, 40}, {pos_to_tile(-5, -20), 0, -1},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(r.got.x, r.x);
        EXPECT_EQ(r.got.y, r.y);
    }
    EXPECT_TRUE(is_same_pos_tile(16, 16, 31.9f, 20));
    EXPECT_FALSE(is_same_pos_tile(16, 16, 32, 20));
    EXPECT_FALSE(is_same_pos_tile(NAN, 16, NAN, 16));

    THING *t = thing_at(THING_ITEM, 0, 0);
    thing_set_activity_(t, 33);
    EXPECT_EQ(t->activity_timer, 33);
    zombie_count = 4;
    game_zombies_inc(3);
    EXPECT_EQ(game_zombie_count(), 7);
    active_count = 12;
    EXPECT_EQ(game_active_count(), 12);
    thing_move_reset();
    EXPECT_EQ(game_zombie_count(), 0);
}

TEST_F(ThingMoveTest, NoThingIsRefusedWithAnEntry) {
    THING *t = thing_at(THING_ITEM, 100, 100);
    const uint32_t before = errors();
    thing_move(nullptr);
    thing_update_map_position(nullptr);
    thing_slide(nullptr, 1, 1);
    thing_drift(nullptr);
    thing_set_activity_(nullptr, 3);
    EXPECT_EQ(thing_switch_to_map_pos(nullptr, 1, 5, 5), 0);
    EXPECT_EQ(thing_try_burn(nullptr, 1.0f), 0);
    EXPECT_EQ(foreach_active_thing_near_self(nullptr, collect_near, nullptr), 0);
    EXPECT_EQ(foreach_active_thing_around_self(nullptr, 2.0f, collect_near, nullptr), 0);
    EXPECT_EQ(errors(), before + 9);
    EXPECT_EQ(foreach_active_thing_around_pos(100, 100, 2.0f, nullptr, nullptr), 0);
    // Pairs with nobody in them answer no.
    EXPECT_EQ(thing_is_overlap(nullptr, t), 0);
    EXPECT_EQ(thing_is_overlap(t, nullptr), 0);
    EXPECT_EQ(thing_handle_overlap(nullptr, t), 0);
    EXPECT_EQ(thing_handle_overlap(t, nullptr), 0);
    EXPECT_EQ(game_thing_check_for_nearest(nullptr, t), 0);
    EXPECT_EQ(game_thing_check_for_nearest(t, nullptr), 0);
    const VEC2 d = game_nearest_diff_to_thing(5, 6, nullptr);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_EQ(t->pos.x, 100.0f);
}

TEST_F(ThingMoveTest, ViewHelpersAskForTheMapOnView) {
    game.mode = 0;
    game.curmapview = 3;
    EXPECT_TRUE(game_is_current_map_view());  // on the road every map counts
    game.mode = 1;
    EXPECT_FALSE(game_is_current_map_view());
    game.curmapview = 0;
    EXPECT_TRUE(game_is_current_map_view());
    camera = CAMERA{};
    game_rumble_camera(5.0f, 0.95f);
    game.curmapview = 1;
    game_rumble_camera(1.0f, 0.5f);  // another map: no shake
    EXPECT_FLOAT_EQ(camera.shake, 5.0f);
    EXPECT_FLOAT_EQ(camera.shake_decay, 0.95f);
    game.mode = 0;
}

// ---------------------------------------------------------------- outline drawing

struct Plot {
    int batch;
    double x, y, angle, sx, sy;
};
void record_plot(const SPRITE *, int, int batch, void *context) {
    static_cast<std::vector<Plot> *>(context)->push_back(Plot{batch, turtle.x, turtle.y, turtle.angle, turtle.scalex, turtle.scaley});
}

TEST_F(ThingMoveTest, OutlinesPlotStretchedSides) {
    std::vector<Plot> plots;
    sprite_set_plot_recorder(record_plot, &plots);
    turtle_reset();
    turtle.x = 100;
    turtle.y = 100;
    turtle_set_scale(2, 2);
    const TURTLE before = turtle;
    game_draw_box(20, 10);
    ASSERT_EQ(plots.size(), 4u);
    const double moved[4] = {4.5, 9.5, 4.5, 9.5}, length[4] = {20, 10, 20, 10};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(plots[k].batch, 1);
        EXPECT_DOUBLE_EQ(plots[k].angle, 90.0 * k);
        EXPECT_NEAR(std::hypot(plots[k].x - 100, plots[k].y - 100), 2 * moved[k], 1e-3) << k;
        EXPECT_DOUBLE_EQ(plots[k].sx, 2 * length[k]);
        EXPECT_DOUBLE_EQ(plots[k].sy, 1.0);
    }
    EXPECT_EQ(turtle.x, before.x);
    EXPECT_EQ(turtle.scalex, before.scalex);

    plots.clear();
    game_draw_circle_ex(10, 4, 0);
    ASSERT_EQ(plots.size(), 4u);
    const double half_chord = 10 * sine_lookup(45.0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(plots[i].batch, 0);
        EXPECT_NEAR(plots[i].angle, 90.0 * i + 45.0, 1e-9);
        EXPECT_NEAR(plots[i].sx, 2 * half_chord, 1e-6);
    }
    plots.clear();
    game_draw_circle_ex(10, 0, 1);
    game_draw_circle_ex(10, -3, 1);
    EXPECT_TRUE(plots.empty());
    game_draw_circle_ex(10, 1, 1);  // one segment is still a side
    EXPECT_EQ(plots.size(), 1u);
    plots.clear();
    game_draw_circle(5);
    EXPECT_EQ(plots.size(), 16u);

    plots.clear();
    PARTICLE *p = particle_new();
    p->hook_f = 8.0f;
    p->state = 6;
    p->scale = p->scalex = p->scaley = 1.0f;
    turtle.a = 1.0f;
    EXPECT_EQ(particle_draw_circle(p), 0);
    EXPECT_EQ(plots.size(), 6u);
    EXPECT_EQ(particle_draw_circle(nullptr), 0);
    EXPECT_EQ(plots.size(), 6u);
    sprite_set_plot_recorder(nullptr, nullptr);
}

}  // namespace
