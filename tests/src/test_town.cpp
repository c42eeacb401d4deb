// The sample town: the shipped scripts boot with the room templates loaded,
// the street region lays out buildings with doors from the game's seed (one
// seed, one town; another seed, another town), the dead start away from
// where the car parks, and the entry rooms behind the doors are lit,
// furnished and hold loot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/gamemodes.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_music.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/perks.h"
#include "src/pets.h"
#include "src/popup.h"
#include "src/regiondef.h"
#include "src/roadmsg.h"
#include "src/roomdef.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/scripting_general.h"
#include "src/scripting_mapgen.h"
#include "src/scripting_particles.h"
#include "src/scripting_synth.h"
#include "src/scripting_weapons.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/swapmeet.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/touch_setup.h"
#include "src/vehicle.h"
#include "src/weapons.h"
#include "src/zombies.h"

#include "tests/src/world_kit.h"

namespace {

// Every module with state a mission reads, back to how a fresh process has it.
void full_reset() {
    kit::reset_mission_modules();
    game_ticks = 0;
    zov_settings.has_focus = 1;
}


// What a player sees of a town: every cell of the region map, by kind and sprites.
struct Town {
    std::vector<int32_t> cells;
    int buildings = 0, doors = 0;
};

class SampleTown : public testing::Test {
protected:
    void SetUp() override {
        full_reset();
        ASSERT_EQ(script_init(), 0);
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        game_reset();
        map_reset();
        state_init();
        report_kit_reset();
    }

    // A street mission of the party the script makes, started with this game seed and
    // taken through its start state.
    static void start_street(uint32_t game_seed, const char *party = "sample-party") {
        mrand_seed = 0x70A11u;
        game_init();
        game.gameseed = game_seed;
        ASSERT_EQ(script_do(party), 0);
        ASSERT_EQ(script_do("regiondef{ street-region }"), 0);
        game.vehicle.which = 1;
        game_segue_to_mission();
        zov_ticks.fetch_add(1);
        state_update();
        ASSERT_EQ(state_current(), &game_running_mission_state);
    }

    static Town town_of() {
        Town t;
        MapSelection on(0);
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) {
                const TILE *c = map_tile(x, y);
                t.cells.push_back(c->id);
                for (const TILE_LAYER &l : c->layers) t.cells.push_back(l.spriteid);
                t.doors += c->id == TILE_LINK_DOOR;
            }
        for (int i = 1; i < game.mission.location_count; ++i)
            t.buildings += mapgen_location(i)->door_x != 0;
        return t;
    }
};

// The distance in tiles from where the car parks to the nearest zombie of the street.
float nearest_zombie_to_the_car() {
    MapSelection on(0);
    const float park_x = static_cast<float>(map_pixels_w()) / 2.0f, park_y = static_cast<float>(map_pixels_h()) - 48.0f;
    float nearest = 1e9f;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING *t = thing_get_active(id);
        if (t && t->typeid_ == THING_ZOMBIE && t->mapid == 0)
            nearest = std::min(nearest, std::hypot(t->pos.x - park_x, t->pos.y - park_y) / 16.0f);
    }
    return nearest;
}

int templates_loaded() {
    int n = 0;
    for (int id = 0; id <= 500; ++id)
        if (const ROOMDEF *r = roomdef_get(id)) n += r->layout != nullptr;
    return n;
}

TEST_F(SampleTown, TheBootLoadsTheRoomTemplates) {
    const int n = templates_loaded();
    std::printf("room templates loaded at boot: %d\n", n);
    EXPECT_GE(n, 20);
    // Every kind of room the locations draw on is there, with a door place
    // on its bottom edge for the entry rooms.
    for (const char *tags : {"entry hall", "entry shop", "entry lobby", "room house living", "room house kitchen",
                             "room house bedroom", "closet", "room office", "corridor", "room store"})
        EXPECT_NE(roomdef_random_pick_with_tags(tags, -1), nullptr) << tags;
    for (const char *tags : {"entry hall", "entry shop", "entry lobby"})
        EXPECT_NE(roomdef_random_pick_with_tags(tags, EDGE_BOTTOM), nullptr) << tags;
}

TEST_F(SampleTown, TheGameSeedDecidesTheTown) {
    start_street(0x1234u);
    const Town a = town_of();
    std::printf("first town (seed 0x1234): %d buildings, %d doors, %d x %d tiles\n", a.buildings, a.doors,
                map_tiles_w(), map_tiles_h());
    EXPECT_GE(a.buildings, 6);
    EXPECT_GE(a.doors, a.buildings);
    start_street(0x1234u);
    const Town again = town_of();
    EXPECT_EQ(again.cells, a.cells) << "one seed, one town";
    EXPECT_EQ(again.doors, a.doors);
    start_street(0x9876u);
    const Town b = town_of();
    std::printf("second town (seed 0x9876): %d buildings, %d doors\n", b.buildings, b.doors);
    EXPECT_NE(b.cells, a.cells) << "another seed, another town";
}

// Where the dead are at the start (by the car only on an ambush), and what
// waits behind the doors once the first tick has linked them.
TEST_F(SampleTown, TheDeadStartAwayFromTheCarAndTheRoomsHoldLoot) {
    // An ambush the road's events asked for: the dead round the car, once.
    ASSERT_EQ(script_do("1 to mission-ambush"), 0);
    start_street(0x5eedu);
    EXPECT_LT(nearest_zombie_to_the_car(), 8.0f);
    ASSERT_EQ(script_do("mission-ambush"), 0);
    EXPECT_EQ(fs_pop_int(script_get_sys()), 0);
    start_street(0x5eedu);
    EXPECT_GE(nearest_zombie_to_the_car(), 8.0f) << "tiles from the car";
    for (int i = 0; i < 3; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
    }
    int rooms = 0, loot = 0, furniture = 0, weapons = 0, inside = 0;
    for (int m = 1; m < game.map_count && m < MAP_COUNT; ++m) rooms += mapgen_room(m)->built != 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING *t = thing_get_active(id);
        if (!t || t->mapid == 0) continue;
        if (t->typeid_ == THING_ZOMBIE) ++inside;
        if (t->typeid_ != THING_ITEM) continue;
        if (t->subtypeid == ITEM_WEAPON) ++weapons;
        else if (t->loot && t->amount) ++loot;
        else ++furniture;
    }
    std::printf("after the first ticks: %d rooms, %d loot, %d weapons, %d furniture, %d zombies inside\n", rooms,
                loot, weapons, furniture, inside);
    EXPECT_GE(rooms, 6);
    EXPECT_GT(loot, 0);
    EXPECT_GT(furniture, 0);
}

// What the use key searches: the furniture with doors or drawers and the
// street barrel, full or empty; the other furniture only stands about.
TEST_F(SampleTown, FurnitureWithDoorsOrDrawersIsSearched) {
    start_street(0x1234u);
    const struct {
        const char *make;
        bool searched;
    } rows[] = {
        {"roomgen{ 7 furn }", true},            // wardrobe
        {"roomgen{ 8 furn }", true},            // desk
        {"roomgen{ 9 furn }", true},            // filing cabinet
        {"roomgen{ cupboard }", true},          // and the stashes as before
        {"roomgen{ crate }", true},
        {"roomgen{ 0 furn }", false},           // bed
        {"roomgen{ 3 furn }", false},           // sofa
        {"regiondef{ 5 5 6 street-piece }", true},   // barrel
        {"regiondef{ 5 5 0 street-piece }", false},  // bench
    };
    for (const auto &row : rows)
        for (int n = 0; n < 8; ++n) {  // full or empty alike
            ASSERT_EQ(script_do(row.make), 0) << row.make;
            ASSERT_NE(last_thing, nullptr) << row.make;
            EXPECT_EQ(last_thing->action != 0, row.searched) << row.make;
            EXPECT_GE(last_thing->mass, 60) << row.make;
        }
}

void key_event(int code, int kind) {
    INPUT_EVENT e{};
    e.kind = kind;
    e.code = code;
    e.tick = zov_ticks;
    input_add_event(&e);
}

// The dead of the street: walking, and stored in its tiles while out of view.
int street_zombies() {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (const THING *t = thing_get_active(id); t && t->typeid_ == THING_ZOMBIE && t->mapid == 0) ++n;
    MapSelection on(0);
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) n += map_tile(x, y)->pickle.hitpoints != 0;
    return n;
}

// The danger builds: a leader who gets out by the car and swings the crowbar
// at whatever comes is alive after a minute; over ten minutes the street
// fills with the dead.
TEST_F(SampleTown, TheDangerBuildsFromAQuietStart) {
    start_street(0xD1CEu, "new-game");
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    for (int i = 0; i < 20 * 60 && game_vehicle()->anim.state != 1; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
    }
    ASSERT_EQ(script_do("player .leave"), 0);
    const int at_start = street_zombies();
    int after_a_minute = 0, most = 0, died_at = 0;
    for (int n = 0; n < 10 * 3600 && state_current() == &game_running_mission_state; ++n) {
        if (n % 30 == 0) key_event(K_X, INPUT_EVENT_PRESS);
        if (n % 30 == 6) key_event(K_X, INPUT_EVENT_RELEASE);
        zov_ticks.fetch_add(1);
        input_update_events();
        state_update();
        input_clear_events();
        if (n == 3600) after_a_minute = street_zombies();
        most = std::max(most, street_zombies());
        if (!died_at && chara_get(lead->charid)->health <= 0) died_at = n;
    }
    std::printf("the dead on the street: %d at the start, %d after a minute, at most %d; the leader %s\n", at_start,
                after_a_minute, most, died_at ? ("fell after " + std::to_string(died_at / 60) + " s").c_str() : "lived");
    EXPECT_TRUE(died_at == 0 || died_at > 3600) << "dead within the first minute";
    EXPECT_GE(most, 3 * std::max(after_a_minute, 1)) << "the dead grow in number";
}

}  // namespace
