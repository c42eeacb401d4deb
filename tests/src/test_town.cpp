// The sample town: the shipped scripts boot with the room templates loaded,
// the street region lays out buildings with doors from the game's seed (one
// seed, one town; another seed, another town), the dead start away from
// where the car parks, and the entry rooms behind the doors are lit,
// furnished and hold loot.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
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
#include "src/graphics.h"
#include "framework/core/sprite.h"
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

#include "tests/src/plot_recorder.h"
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
    void TearDown() override { kit::end_mission_world(); }

    // A street mission of the party the script makes, started with this game seed and
    // taken through its start state.
    static void start_street(uint32_t game_seed, const char *party = "sample-party",
                             const char *region = "regiondef{ street-region }") {
        mrand_seed = 0x70A11u;
        game_init();
        game.gameseed = game_seed;
        ASSERT_EQ(script_do(party), 0);
        ASSERT_EQ(script_do(region), 0);
        game.vehicle.which = 1;
        game_segue_to_mission();
        zov_ticks.fetch_add(1);
        state_update();
        ASSERT_EQ(state_current(), &game_running_mission_state);
    }

    friend void SampleTown_start_street(uint32_t seed, const char *region);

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

// The fixture's street mission, for the free functions below.
void SampleTown_start_street(uint32_t seed, const char *region);

// The distance in tiles from where the car parks to the nearest zombie of the street.
void SampleTown_start_street(uint32_t seed, const char *region) { SampleTown::start_street(seed, "new-game", region); }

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
    // An ambush the road's events asked for: the dead close on the car from
    // both ends of the main street, a few seconds off, once.
    ASSERT_EQ(script_do("1 to mission-ambush"), 0);
    start_street(0x5eedu);
    EXPECT_LT(nearest_zombie_to_the_car(), 16.0f);
    EXPECT_GT(nearest_zombie_to_the_car(), 6.0f);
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

// The front room of every building is a quiet first step in from the
// street: the dead wait behind its further doors, not in it.
TEST_F(SampleTown, AnEntryRoomHoldsNoDead) {
    int entries = 0;
    for (uint32_t seed : {0x1234u, 0x5eedu, 0x77u, 0xF00Du, 0xBEEFu}) {
        start_street(seed, "new-game");
        for (int i = 0; i < 3; ++i) {
            zov_ticks.fetch_add(1);
            state_update();
        }
        for (int m = 1; m < game.map_count && m < MAP_COUNT; ++m) {
            const ROOM *r = mapgen_room(m);
            const ROOMDEF *def = r && r->built ? roomdef_get(r->template_id) : nullptr;
            if (!def || std::string(def->tags).rfind("entry", 0) != 0) continue;
            ++entries;
            int dead = 0;
            for (int id = 1; id <= THING_ID_MAX; ++id)
                if (const THING *t = thing_get_active(id); t && t->typeid_ == THING_ZOMBIE && t->mapid == m) ++dead;
            MapSelection on(m);
            for (int y = 0; y < map_tiles_h(); ++y)
                for (int x = 0; x < map_tiles_w(); ++x) dead += map_tile(x, y)->pickle.hitpoints != 0;
            EXPECT_EQ(dead, 0) << "seed " << seed << ", " << def->tags << " on map " << m;
        }
    }
    EXPECT_GE(entries, 20) << "entry rooms looked at";
}

// How hurt the party is shows on the mission: a hurt member's heart comes up
// over it every few seconds; a member who falls is named, once, over the
// one who leads.
TEST_F(SampleTown, TheHurtShowTheirHeartsAndTheFallenAreNamed) {
    start_street(0x1234u, "new-game");
    for (int i = 0; i < 20 * 60 && game_vehicle()->anim.state != 1; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
    }
    ASSERT_EQ(script_do("player .leave"), 0);
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    CHARACTER *buddy = kit::other_member(lead->charid);
    ASSERT_NE(buddy, nullptr);
    THING *them = thing_get_active(buddy->cur_thingid);
    ASSERT_NE(them, nullptr);
    auto run = [](int n) {
        for (int i = 0; i < n; ++i) {
            zov_ticks.fetch_add(1);
            state_update();
            main_deliver_events();  // as the frame does
        }
    };
    auto hearts_over = [](const THING *t) {
        int n = 0;
        for (const SEEN_REPORT &r : reports_seen) n += r.id == t->id && r.text.empty();
        return n;
    };
    reports_seen.clear();
    run(300);
    EXPECT_EQ(hearts_over(them), 0) << "unhurt";
    buddy->health = 1;
    run(300);
    EXPECT_GE(hearts_over(them), 1) << "hurt";
    EXPECT_EQ(hearts_over(lead), 0) << "the leader is not hurt";
    session.killed_countdown = 180;  // as the start-up sets it
    buddy->health = 0;
    run(600);
    const std::string said = kit::fell_text(buddy);
    int told = 0;
    for (const SEEN_REPORT &r : reports_seen) told += r.id == lead->id && r.text == said;
    EXPECT_EQ(told, 1) << said;
    EXPECT_EQ(state_current(), &game_running_mission_state) << "the leader goes on";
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

// A closed yard (the farmhouse, the gas station) has no open edge: the way
// back to the road is out through the building's front door.
TEST_F(SampleTown, AClosedYardIsLeftThroughTheFrontDoor) {
    ASSERT_EQ(script_do("regiondef{ ' yard-region } 0 mission!"), 0);
    start_street(0x1234u, "new-game");
    for (int i = 0; i < 60; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
    }
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    ASSERT_NE(lead->mapid, 0) << "the party starts inside";
    int fx = -1, fy = -1;
    {
        MapSelection on(lead->mapid);
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x)
                if (const TILE *c = map_tile(x, y); c->id == TILE_LINK_DOOR && c->roomid == 0 && (c->destx || c->desty))
                    fx = x, fy = y;
        ASSERT_GE(fx, 0);
        EXPECT_EQ(game_follow_link(lead, map_tile(fx, fy), fx, fy), 0) << "the leader stays in the house";
    }
    bool left = false;
    for (int i = 0; i < 120 && !left; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
        left = state_current() != &game_running_mission_state;
    }
    EXPECT_TRUE(left) << "out of the front door, back to the road";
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
        CHARACTER *c = chara_get(lead->charid);
        if (!died_at && c->health <= 0) died_at = n;
        // Past the first minute the leader is kept standing: the street's dead
        // are counted for the whole ten minutes, however the fight goes.
        if (n >= 3600 && !died_at) c->health = chara_get_max_health(lead->charid);
    }
    std::printf("the dead on the street: %d at the start, %d after a minute, at most %d; the leader %s\n", at_start,
                after_a_minute, most, died_at ? ("fell after " + std::to_string(died_at / 60) + " s").c_str() : "lived");
    EXPECT_TRUE(died_at == 0 || died_at > 3600) << "dead within the first minute";
    EXPECT_GE(most, 3 * std::max(after_a_minute, 1)) << "the dead grow in number";
}

// A new player on the first stop, by the keys: out of the car, to the nearest
// building along free tiles, in at its street door, a search of the nearest
// thing there that holds loot; all the while the crowbar swung at a zombie
// in reach and a step back from two or more (or when hurt). Played headless,
// faster than real time.
struct Fighter {
    std::vector<int> held;  // arrow and key codes down now
    std::vector<int> dist;  // steps to the goal tile per tile of goal_map
    int goal_map = -1, goal_x = -1, goal_y = -1, planned_at = -1000;

    void keys(const std::vector<int> &want) {
        for (int k : held)
            if (std::find(want.begin(), want.end(), k) == want.end()) key_event(k, INPUT_EVENT_RELEASE);
        for (int k : want)
            if (std::find(held.begin(), held.end(), k) == held.end()) key_event(k, INPUT_EVENT_PRESS);
        held = want;
    }
    // Steps to (gx, gy) over the free tiles of the selected map.
    void plan(int map, int gx, int gy, int now) {
        goal_map = map, goal_x = gx, goal_y = gy, planned_at = now;
        dist = kit::steps_to(map, gx, gy);
    }
    // The arrows toward the goal: to the centre of the next tile down the steps.
    std::vector<int> toward_goal(const THING *lead) const {
        const int w = map_tiles_w(), h = map_tiles_h();
        const int tx = static_cast<int>(lead->pos.x / 16), ty = static_cast<int>(lead->pos.y / 16);
        if (tx < 0 || ty < 0 || tx >= w || ty >= h || dist.size() != static_cast<size_t>(w) * h) return {};
        int bx = tx, by = ty, best = dist[static_cast<size_t>(ty) * w + tx];
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto &o : d) {
            const int nx = tx + o[0], ny = ty + o[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const int v = dist[static_cast<size_t>(ny) * w + nx];
            if (v >= 0 && (best < 0 || v < best)) best = v, bx = nx, by = ny;
        }
        if (best < 0) return {};  // on a door or against a wall: no steps from here
        std::vector<int> k;
        const float dx = bx * 16 + 8 - lead->pos.x, dy = by * 16 + 8 - lead->pos.y;
        if (dx > 2) k.push_back(K_RIGHT);
        if (dx < -2) k.push_back(K_LEFT);
        if (dy > 2) k.push_back(K_DOWN);
        if (dy < -2) k.push_back(K_UP);
        return k;
    }
};


struct FightOutcome {
    bool alive = false, inside = false, searched = false, through = false;
    int kills = 0, health = 0, lowest = 0, ticks = 0;
    float first_near = 1e9f;  // pixels from the leader to the nearest zombie when the leader can first move
};

class FightingPlayer : public SampleTown, public testing::WithParamInterface<uint32_t> {};

// The door of the room on the map to a further room (not back out to the
// street) whose free tile before it is nearest the leader by steps; false
// when there is none in reach.
bool nearest_inner_door(const THING *lead, int *dx, int *dy, int *bx, int *by) {
    const MapSelection on(lead->mapid);
    const int w = map_tiles_w();
    const int lx = static_cast<int>(lead->pos.x / 16), ly = static_cast<int>(lead->pos.y / 16);
    int best = -1;
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < w; ++x) {
            const TILE *c = map_tile(x, y);
            if (c->id != TILE_LINK_DOOR || c->state < 0 || (c->roomid == 0 && (c->destx || c->desty))) continue;
            const int d[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            const int fx = x - d[c->edge & 3][0], fy = y - d[c->edge & 3][1];
            const std::vector<int> steps = kit::steps_to(lead->mapid, fx, fy);
            if (lx < 0 || ly < 0 || static_cast<size_t>(ly) * w + lx >= steps.size()) continue;
            const int n = steps[static_cast<size_t>(ly) * w + lx];
            if (n >= 0 && (best < 0 || n < best)) best = n, *dx = x, *dy = y, *bx = fx, *by = fy;
        }
    return best >= 0;
}

// The first stop played: in at the nearest street door, then either a search
// of the nearest stash there or (inner_door) on through the entry room's
// nearest door to a further room, fighting all the while.
FightOutcome play_first_stop(uint32_t seed, const char *before = nullptr, bool inner_door = false) {
    FightOutcome out;
    if (before && script_do(before) != 0) return out;
    SampleTown_start_street(seed, "regiondef{ street-region }");
    THING *lead = player_get();
    if (!lead) return out;
    auto tick = [] {
        zov_ticks.fetch_add(1);
        input_update_events();
        state_update();
        input_clear_events();
    };
    for (int i = 0; i < 20 * 60 && game_vehicle() && game_vehicle()->anim.state != 1; ++i) tick();
    if (game_vehicle() && script_do("player .leave") != 0) return out;
    CHARACTER *who = chara_get(lead->charid);
    out.lowest = who->health;
    const int full = who->health, kills0 = game.mission_kills;
    Fighter f;
    int door_x = -1, door_y = -1;
    // The nearest street door from where the leader stands.
    auto nearest_door = [&] { kit::nearest_street_door(lead->pos.x, lead->pos.y, &door_x, &door_y); };
    nearest_door();
    if (door_x < 0) return out;
    const THING *stash = nullptr;
    int swing = 0, loot_before = -1;
    bool patrol_right = true;
    int stash_since = 0, entry_map = -1, inner_x = -1, inner_y = -1, before_x = -1, before_y = -1;
    std::vector<const THING *> skipped;
    for (int n = 0; n < 3 * 60 * 60; ++n) {
        if (state_current() != &game_running_mission_state || !thing_is_active(lead) || who->health <= 0) break;
        out.lowest = std::min(out.lowest, static_cast<int>(who->health));
        const MapSelection on(lead->mapid);
        // The dead near by.
        const THING *near = nullptr;
        float near_d = 1e9f, sx = 0, sy = 0;
        int close = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            const THING *z = thing_get_active(id);
            if (!z || z->typeid_ != THING_ZOMBIE || z->mapid != lead->mapid || zombie_is_fallen(z)) continue;
            const float d = std::hypot(z->pos.x - lead->pos.x, z->pos.y - lead->pos.y);
            if (d < near_d) near_d = d, near = z;
            if (d < 48) ++close, sx += z->pos.x, sy += z->pos.y;
        }
        if (n == 0) out.first_near = near_d;
        std::vector<int> want;
        const bool hurt = who->health * 2 < full;
        if (lead->anim.state == 8) {
            // Searching: stand still, unless the dead are on top.
            if (near && near_d < 20) want = {K_X};
        } else if (near && (close >= 2 || (hurt && near_d < 40))) {
            // Back off from the crowd, toward the goal side when free.
            const float ax = lead->pos.x - sx / close, ay = lead->pos.y - sy / close;
            if (ax > 1) want.push_back(K_RIGHT);
            if (ax < -1) want.push_back(K_LEFT);
            if (ay > 1) want.push_back(K_DOWN);
            if (ay < -1) want.push_back(K_UP);
            if (near_d < 24 && (swing++ % 20) < 4) want.push_back(K_X);
        } else if (near && near_d < 34) {
            // One in reach: face it and swing.
            const float dx = near->pos.x - lead->pos.x, dy = near->pos.y - lead->pos.y;
            if (near_d > 16 || (swing % 20) >= 10) {
                if (std::fabs(dx) > std::fabs(dy)) want.push_back(dx < 0 ? K_LEFT : K_RIGHT);
                else want.push_back(dy < 0 ? K_UP : K_DOWN);
            }
            if ((swing++ % 20) < 4) want.push_back(K_X);
        } else if (lead->mapid == 0 && !out.searched) {
            stash = nullptr;
            loot_before = -1;
            if (f.goal_map != 0 || n - f.planned_at > 60) {
                nearest_door();
                f.plan(0, door_x, door_y + 1, n);
            }
            const int tx = static_cast<int>(lead->pos.x / 16), ty = static_cast<int>(lead->pos.y / 16);
            want = (tx == door_x && ty == door_y + 1) ? std::vector<int>{K_UP} : f.toward_goal(lead);
            if (want.empty()) want = {K_UP};
        } else if (inner_door && !out.through) {
            // On through the entry room's nearest inner door: to the tile
            // before it, then the arrow into it, Z while it stays shut.
            if (entry_map < 0) entry_map = lead->mapid;
            if (lead->mapid != entry_map) {
                out.through = out.searched = true;
            } else {
                if (inner_x < 0 || n - f.planned_at > 60) {
                    if (!nearest_inner_door(lead, &inner_x, &inner_y, &before_x, &before_y)) {
                        out.searched = true;  // no way on: stays in the entry room
                        inner_x = -1;
                    } else {
                        f.plan(lead->mapid, before_x, before_y, n);
                    }
                }
                if (inner_x >= 0) {
                    const int tx = static_cast<int>(lead->pos.x / 16), ty = static_cast<int>(lead->pos.y / 16);
                    const TILE *door = map_tile(inner_x, inner_y);
                    if (tx == before_x && ty == before_y) {
                        const int into[4] = {K_UP, K_RIGHT, K_DOWN, K_LEFT};
                        want = {into[door->edge & 3]};
                        if (door->state > 0 && n % 30 < 2) want = {K_Z};
                    } else {
                        want = f.toward_goal(lead);
                        if (want.empty()) want = {K_UP};  // still in the street door: a step in
                    }
                }
            }
        } else if (!out.searched) {
            if (stash && n - stash_since > 20 * 60) {
                skipped.push_back(stash);  // out of reach: another one
                stash = nullptr;
            }
            if (!stash) {
                float best = 1e9f;
                stash_since = n;
                for (int id = 1; id <= THING_ID_MAX; ++id) {
                    const THING *t = thing_get_active(id);
                    if (!t || t->mapid != lead->mapid || t->typeid_ != THING_ITEM || !t->action || !t->loot || !t->amount ||
                        std::find(skipped.begin(), skipped.end(), t) != skipped.end())
                        continue;
                    const float d = std::hypot(t->pos.x - lead->pos.x, t->pos.y - lead->pos.y);
                    if (d < best) best = d, stash = t;
                }
                if (!stash) out.searched = true;  // nothing there to search
            }
            if (stash) {
                const int gx = static_cast<int>(stash->pos.x / 16), gy = static_cast<int>((stash->pos.y + stash->rad.y + 8) / 16);
                if (f.goal_map != lead->mapid || n - f.planned_at > 60) f.plan(lead->mapid, gx, gy, n);
                const float ex = stash->pos.x - lead->pos.x, ey = stash->pos.y + stash->rad.y + lead->rad.y + 2 - lead->pos.y;
                if (human_is_interaction_dist_ex(lead, const_cast<THING *>(stash), 6.0f, 0) > 0) {
                    if (loot_before < 0) loot_before = stash->amount;
                    if (n % 10 < 2) want = {K_Z};
                } else {
                    const int tx = static_cast<int>(lead->pos.x / 16), ty = static_cast<int>(lead->pos.y / 16);
                    if (tx == gx && ty == gy) {
                        if (ex > 1) want.push_back(K_RIGHT);
                        if (ex < -1) want.push_back(K_LEFT);
                        if (ey > 1) want.push_back(K_DOWN);
                        if (ey < -1) want.push_back(K_UP);
                    } else {
                        want = f.toward_goal(lead);
                        if (want.empty()) want = {K_UP};  // still in the street door: a step in
                    }
                }
                if (!thing_is_active(stash) || stash->amount == 0 || (loot_before >= 0 && stash->amount < loot_before))
                    out.searched = true;
            }
        }
        // Never off the map's edge: that ends the stop.
        if (lead->mapid == 0) {
            const float w = static_cast<float>(map_pixels_w()), h = static_cast<float>(map_pixels_h());
            std::erase_if(want, [&](int k) {
                return (k == K_DOWN && lead->pos.y > h - 48) || (k == K_UP && lead->pos.y < 48) ||
                       (k == K_RIGHT && lead->pos.x > w - 48) || (k == K_LEFT && lead->pos.x < 48);
            });
        }
        if (want.empty() && out.searched && lead->anim.state != 8 && !(near && near_d < 34)) {
            // Then back out and up and down the main street, fighting what
            // comes (in a closed yard the front door would end the stop).
            if (!game_vehicle()) {
            } else if (lead->mapid != 0) {
                int ox = -1, oy = -1;
                for (int y = 0; y < map_tiles_h(); ++y)
                    for (int x = 0; x < map_tiles_w(); ++x)
                        if (const TILE *c = map_tile(x, y); c->id == TILE_LINK_DOOR && c->roomid == 0 && (c->destx || c->desty))
                            ox = x, oy = y;
                // Not out while the dead wait in the street by the door (the
                // door shows them): they are met inside, one at a time.
                const TILE *out_door = ox >= 0 ? map_tile(ox, oy) : nullptr;
                bool waiting = false;
                for (int id = 1; out_door && id <= THING_ID_MAX && !waiting; ++id) {
                    const THING *z = thing_get_active(id);
                    waiting = z && z->typeid_ == THING_ZOMBIE && z->mapid == 0 &&
                              std::hypot(z->pos.x - (out_door->destx * 16 + 8), z->pos.y - (out_door->desty * 16 + 8)) < 80;
                }
                if (ox >= 0 && !waiting) {
                    if (f.goal_map != lead->mapid || n - f.planned_at > 60) f.plan(lead->mapid, ox, oy - 1, n);
                    const int tx = static_cast<int>(lead->pos.x / 16), ty = static_cast<int>(lead->pos.y / 16);
                    want = (tx == ox && ty == oy - 1) ? std::vector<int>{K_DOWN} : f.toward_goal(lead);
                }
            } else {
                const int row = map_tiles_h() - 5;
                const int gx = patrol_right ? map_tiles_w() - 8 : 8;
                if (f.goal_map != 0 || f.goal_x != gx || n - f.planned_at > 60) f.plan(0, gx, row, n);
                if (std::abs(static_cast<int>(lead->pos.x / 16) - gx) <= 1) patrol_right = !patrol_right;
                want = f.toward_goal(lead);
            }
        }
        f.keys(want);
        tick();
        out.ticks = n + 1;
        if (!out.inside && lead->mapid != 0) out.inside = true;
    }
    f.keys({});
    out.alive = thing_is_active(lead) && who->health > 0;
    out.health = who->health;
    out.kills = game.mission_kills - kills0;
    return out;
}

void print_outcome(const char *stop, uint32_t seed, const FightOutcome &o) {
    std::printf("%s, seed 0x%x: the nearest dead %.0f px off, %s after %d s, health %d (lowest %d), %d down, %s, %s\n",
                stop, seed, o.first_near, o.alive ? "alive" : "dead", o.ticks / 60, o.health, o.lowest, o.kills,
                o.inside ? "went in" : "never in", o.through ? "through an inner door" : o.searched ? "searched" : "no search");
}

TEST_P(FightingPlayer, SurvivesThreeMinutesOfTheFirstStopAndSearchesTheNearestBuilding) {
    const FightOutcome o = play_first_stop(GetParam());
    print_outcome("the first town", GetParam(), o);
    EXPECT_TRUE(o.alive);
    EXPECT_EQ(o.ticks, 3 * 60 * 60);
    EXPECT_TRUE(o.inside);
    EXPECT_TRUE(o.searched);
}

// The stops where the dead are close from the start: an ambush on the
// street, and on Hard Road the closed yards with their extra dead. None
// starts with the dead on the party; the player lives through the ambush
// and at least the first minute of a yard.
FightOutcome play_close_stop(uint32_t seed, const char *stop, const char *set_up, int mode) {
    session.gamemode_start = mode;
    const FightOutcome o = play_first_stop(seed, set_up);
    session.gamemode_start = 0;
    print_outcome(stop, seed, o);
    return o;
}
TEST_P(FightingPlayer, LivesThroughAnAmbush) {
    const FightOutcome o = play_close_stop(GetParam(), "an ambush", "1 to mission-ambush", 0);
    EXPECT_GT(o.first_near, 64.0f);
    EXPECT_TRUE(o.alive);
}
TEST_P(FightingPlayer, LivesThroughTheFirstMinuteOfTheYardsOnHardRoad) {
    for (const auto &[stop, set_up] : {std::pair{"the gas station on Hard Road", "regiondef{ ' gas-yard-region } 0 mission!"},
                                      std::pair{"the farmhouse on Hard Road", "regiondef{ ' yard-region } 0 mission!"}}) {
        const FightOutcome o = play_close_stop(GetParam(), stop, set_up, 1);
        EXPECT_GT(o.first_near, 64.0f) << stop;
        EXPECT_GE(o.ticks, 60 * 60) << stop << ": played a minute";
        EXPECT_TRUE(o.alive || o.ticks > 60 * 60) << stop;
    }
}
INSTANTIATE_TEST_SUITE_P(Stops, FightingPlayer, testing::Values(0x1234u, 0x5eedu, 0x77u, 0xF00Du, 0xBEEFu));

// A fresh party on the first stop of either mode, into the nearest building
// and on through its first inner door: alive after three minutes.
class FightingPlayerInEitherMode : public SampleTown, public testing::WithParamInterface<std::tuple<uint32_t, int>> {};
TEST_P(FightingPlayerInEitherMode, LivesThreeMinutesThroughTheFirstInnerDoor) {
    const auto [seed, mode] = GetParam();
    session.gamemode_start = mode;
    const FightOutcome o = play_first_stop(seed, nullptr, true);
    session.gamemode_start = 0;
    print_outcome(mode ? "Hard Road" : "Standard", seed, o);
    EXPECT_GT(o.first_near, 64.0f) << "the dead at the car";
    EXPECT_TRUE(o.alive);
    EXPECT_EQ(o.ticks, 3 * 60 * 60);
    EXPECT_TRUE(o.through) << "never through an inner door";
}
INSTANTIATE_TEST_SUITE_P(Stops, FightingPlayerInEitherMode,
                         testing::Combine(testing::Values(0x1234u, 0x5eedu, 0x77u, 0xF00Du, 0xBEEFu), testing::Values(0, 1)));



// ---------------------------------------------------------------- doors on foot

constexpr int door_walk_keys[4] = {K_UP, K_RIGHT, K_DOWN, K_LEFT};   // into a door on that edge
constexpr float door_walk_dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // out through that edge
constexpr uint32_t door_walk_seeds[] = {0x1234u, 0x5eedu, 0x77u, 0xF00Du, 0xBEEFu, 0x1u, 0x2u, 0x3u, 0x4u, 0x5u};

void door_walk_tick() {
    zov_ticks.fetch_add(1);
    input_update_events();
    state_update();
    input_clear_events();
}

// A street stop of the new game's party, the leader out of the car.
THING *door_walk_street(uint32_t seed) {
    SampleTown_start_street(seed, "regiondef{ street-region }");
    THING *lead = player_get();
    if (!lead) return nullptr;
    for (int i = 0; i < 20 * 60 && game_vehicle() && game_vehicle()->anim.state != 1; ++i) door_walk_tick();
    if (script_do("player .leave") != 0) return nullptr;
    for (int i = 0; i < 30; ++i) door_walk_tick();
    return lead;
}

// Heavy furniture (or a wall) at the point: no place to start a walk from.
bool door_walk_blocked(int map, float x, float y, THING *lead) {
    const MapSelection on(map);
    if (is_pos_solid_for(x, y, lead)) return true;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (const THING *t = thing_get_active(id); t && t->mapid == map && t->typeid_ == THING_ITEM && t->mass >= 10 &&
                                                   std::fabs(t->pos.x - x) < t->rad.x + 6 && std::fabs(t->pos.y - y) < t->rad.y + 6)
            return true;
    return false;
}

// The leader holds the arrow into the door from where it stands; with zs set,
// Z is pressed whenever it has stopped gaining on a shut door for 8 ticks.
// True when through within 4 s without standing still for 10 ticks.
bool door_walk_at(THING *lead, int map, int dx, int dy, int *zs) {
    int edge;
    {
        const MapSelection on(map);
        edge = map_tile(dx, dy)->edge & 3;
    }
    const float cx = dx * 16 + 8.0f, cy = dy * 16 + 8.0f;
    key_event(door_walk_keys[edge], INPUT_EVENT_PRESS);
    int still = 0, since_nearer = 0;
    float nearest = 1e9f;
    bool z_down = false, through = false, stopped = false;
    for (int n = 0; n < 240 && !through; ++n) {
        const float ox = lead->pos.x, oy = lead->pos.y;
        if (z_down) {
            key_event(K_Z, INPUT_EVENT_RELEASE);
            z_down = false;
        } else if (zs && since_nearer >= 8 && [&] { const MapSelection on(map); return map_tile(dx, dy)->state > 0; }()) {
            key_event(K_Z, INPUT_EVENT_PRESS);
            z_down = true;
            ++*zs;
            since_nearer = 0;
        }
        door_walk_tick();
        chara_get(lead->charid)->health = chara_get_max_health(lead->charid);
        through = lead->mapid != map;
        const float d = std::hypot(lead->pos.x - cx, lead->pos.y - cy);
        if (d < nearest - 0.1f) nearest = d, since_nearer = 0;
        else ++since_nearer;
        still = std::hypot(lead->pos.x - ox, lead->pos.y - oy) < 0.05f ? still + 1 : 0;
        // Standing before a shut door until Z opens it is no stop.
        if (still >= 10 && !zs) stopped = true;
    }
    key_event(door_walk_keys[edge], INPUT_EVENT_RELEASE);
    if (z_down) key_event(K_Z, INPUT_EVENT_RELEASE);
    door_walk_tick();
    return through && !stopped;
}

struct DoorWalks {
    int tries = 0, passes = 0, one_z = 0, closed_tries = 0, held_open = 0, doorway_tries = 0;
    std::vector<std::string> stops;
};

// Every door of the rooms a leader reaches from the street's entry rooms
// (a dozen rooms a town), walked at from the cell before it at 0, 2, 4 and
// 6 px either side of its middle: open, it is passed without a stop; shut
// (a door on into another room), one Z when the leader stands at it opens
// it and the leader walks on. A Z from the upper half of an open bottom
// door, where it would shut over the leader, leaves it open.
DoorWalks walk_every_door(uint32_t seed) {
    DoorWalks w;
    THING *lead = door_walk_street(seed);
    if (!lead) {
        w.stops.push_back("no street stop");
        return w;
    }
    std::vector<int> rooms;
    for (int m = 1; m < game.map_count && m < MAP_COUNT; ++m) {
        const ROOM *r = mapgen_room(m);
        const ROOMDEF *def = r && r->built ? roomdef_get(r->template_id) : nullptr;
        if (def && std::string(def->tags).rfind("entry", 0) == 0) rooms.push_back(m);
    }
    for (size_t q = 0; q < rooms.size() && q < 12; ++q) {
        const int m = rooms[q];
        std::vector<std::pair<int, int>> doors;
        {
            const MapSelection on(m);
            for (int y = 0; y < map_tiles_h(); ++y)
                for (int x = 0; x < map_tiles_w(); ++x)
                    if (map_tile(x, y)->id == TILE_LINK_DOOR && map_tile(x, y)->state >= 0) doors.push_back({x, y});
        }
        for (const auto &[dx, dy] : doors)
            for (int closed = 0; closed < 2; ++closed)
                for (float off : {-6.0f, -4.0f, -2.0f, 0.0f, 2.0f, 4.0f, 6.0f}) {
                    int edge;
                    bool out_door;
                    {
                        const MapSelection on(m);
                        TILE *c = map_tile(dx, dy);
                        edge = c->edge & 3;
                        out_door = c->roomid == 0 && (c->destx || c->desty);
                        // A door out, or a street door, is walked through: no use opens it.
                        if (closed && (out_door || m == 0)) break;
                        if ((c->state > 0) != (closed != 0)) mapgen_close_door(dx, dy, closed);
                    }
                    // The walk starts two cells back, or one where furniture stands there.
                    const float cx = dx * 16 + 8.0f, cy = dy * 16 + 8.0f;
                    float px = 0, py = 0;
                    for (float back : {32.0f, 16.0f}) {
                        px = cx - door_walk_dirs[edge][0] * back + (edge % 2 == 0 ? off : 0.0f);
                        py = cy - door_walk_dirs[edge][1] * back + (edge % 2 == 1 ? off : 0.0f);
                        if (!door_walk_blocked(m, px, py, lead)) break;
                    }
                    thing_switch_to_map_pos(lead, m, px, py);
                    // The dead on either side are not what is measured here.
                    int far_map;
                    {
                        const MapSelection on(m);
                        far_map = map_tile(dx, dy)->roomid;
                    }
                    for (int id = 1; id <= THING_ID_MAX; ++id)
                        if (THING *z = thing_get_active(id); z && z->typeid_ == THING_ZOMBIE && (z->mapid == m || z->mapid == far_map))
                            thing_free(z);
                    lead->vel = {0, 0, 0};
                    for (int i = 0; i < 8; ++i) door_walk_tick();  // the arrival's fade
                    lead->pos.x = px, lead->pos.y = py;
                    lead->vel = {0, 0, 0};
                    int zs = 0;
                    const bool passed = door_walk_at(lead, m, dx, dy, closed ? &zs : nullptr);
                    ++w.tries;
                    w.closed_tries += closed;
                    w.passes += passed;
                    w.one_z += closed && passed && zs == 1;
                    if (!passed || (closed && zs != 1)) {
                        char line[160];
                        std::snprintf(line, sizeof line, "seed 0x%x map %d door (%d,%d) %s, %+.0f px: %s, %d Z, at (%.1f, %.1f)",
                                      seed, m, dx, dy, closed ? "shut" : "open", off, passed ? "through" : "stopped", zs,
                                      lead->pos.x, lead->pos.y);
                        w.stops.push_back(line);
                    }
                    if (passed && std::find(rooms.begin(), rooms.end(), lead->mapid) == rooms.end()) rooms.push_back(lead->mapid);
                }
        // Z from the upper half of each open bottom door, facing it.
        for (const auto &[dx, dy] : doors) {
            {
                const MapSelection on(m);
                TILE *c = map_tile(dx, dy);
                const TILE *above = map_tile(dx, dy - 1);
                if ((c->edge & 3) != EDGE_BOTTOM || !above || above->id != TILE_DOOR || (c->roomid == 0 && (c->destx || c->desty)))
                    continue;
                if (c->state > 0) mapgen_close_door(dx, dy, 0);
            }
            thing_switch_to_map_pos(lead, m, dx * 16 + 8.0f, dy * 16 - 4.0f);
            lead->vel = {0, 0, 0};
            lead->aim_angle = 180.0f;  // down, at the door
            for (int i = 0; i < 8; ++i) door_walk_tick();
            key_event(K_Z, INPUT_EVENT_PRESS);
            door_walk_tick();
            key_event(K_Z, INPUT_EVENT_RELEASE);
            for (int i = 0; i < 30; ++i) door_walk_tick();
            ++w.doorway_tries;
            const MapSelection on(m);
            if (map_tile(dx, dy)->state == 0) ++w.held_open;
            else w.stops.push_back("seed " + std::to_string(seed) + ": a bottom door shut over the leader");
        }
    }
    return w;
}

TEST_F(SampleTown, EveryDoorOfTheRoomsIsWalkedThroughOffItsMiddle) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());  // furniture takes its size from its sprite
    DoorWalks all;
    for (uint32_t seed : door_walk_seeds) {
        const DoorWalks w = walk_every_door(seed);
        std::printf("seed 0x%x: %d walks at doors (%d shut), %d through, %d shut ones on one Z, %d Z in a doorway, %d held open\n",
                    seed, w.tries, w.closed_tries, w.passes, w.one_z, w.doorway_tries, w.held_open);
        all.tries += w.tries, all.passes += w.passes, all.one_z += w.one_z, all.closed_tries += w.closed_tries;
        all.doorway_tries += w.doorway_tries, all.held_open += w.held_open;
        all.stops.insert(all.stops.end(), w.stops.begin(), w.stops.end());
    }
    kit::close_sheets();
    std::printf("10 seeds: %d walks at doors (%d shut), %d through, %zu stops; %d shut doors on one Z; %d of %d doors held open under Z from their upper half\n",
                all.tries, all.closed_tries, all.passes, all.stops.size(), all.one_z, all.held_open, all.doorway_tries);
    for (const std::string &s : all.stops) ADD_FAILURE() << s;
    EXPECT_GE(all.tries, 1000) << "doors walked at";
    EXPECT_GE(all.doorway_tries, 5) << "bottom doors tried from their upper half";
}

// Members who follow the leader through a door into the next room may stop
// in its doorway; when the leader turns back, none keeps the leader in:
// through the same door again within a second and a half, over ten towns.
TEST_F(SampleTown, AFollowerInTheDoorwayDoesNotKeepTheLeaderIn) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    int towns = 0, in_doorway = 0, back = 0;
    for (uint32_t seed : door_walk_seeds) {
        THING *lead = door_walk_street(seed);
        ASSERT_NE(lead, nullptr);
        int sx = -1, sy = -1;
        ASSERT_TRUE(kit::nearest_street_door(lead->pos.x, lead->pos.y, &sx, &sy));
        // In at the street door, two cells on, a wait for the party.
        thing_switch_to_map_pos(lead, 0, sx * 16 + 8.0f, sy * 16 + 24.0f);
        for (int i = 0; i < 8; ++i) door_walk_tick();
        ASSERT_TRUE(door_walk_at(lead, 0, sx, sy, nullptr)) << seed;
        const int room = lead->mapid;
        key_event(K_UP, INPUT_EVENT_PRESS);
        for (int i = 0; i < 28; ++i) door_walk_tick();
        key_event(K_UP, INPUT_EVENT_RELEASE);
        for (int i = 0; i < 300; ++i) door_walk_tick();
        // On through the nearest inner door, from the cell before it.
        int ix, iy, bx, by;
        ASSERT_TRUE(nearest_inner_door(lead, &ix, &iy, &bx, &by)) << seed;
        int edge, rx, ry;
        {
            const MapSelection on(room);
            edge = map_tile(ix, iy)->edge & 3;
        }
        thing_switch_to_map_pos(lead, room, bx * 16 + 8.0f, by * 16 + 8.0f);
        for (int i = 0; i < 300; ++i) door_walk_tick();  // the party catches up
        int zs = 0;
        ASSERT_TRUE(door_walk_at(lead, room, ix, iy, &zs)) << seed;
        const int next = lead->mapid;
        {
            const MapSelection on(room);
            rx = map_tile(ix, iy)->destx, ry = map_tile(ix, iy)->desty;
        }
        {
            const MapSelection on(next);
            edge = map_tile(rx, ry)->edge & 3;
        }
        // Two cells into the new room, five seconds there, then back.
        const int away = door_walk_keys[(edge + 2) % 4];
        key_event(away, INPUT_EVENT_PRESS);
        for (int i = 0; i < 28; ++i) door_walk_tick();
        key_event(away, INPUT_EVENT_RELEASE);
        for (int i = 0; i < 300; ++i) door_walk_tick();
        ++towns;
        int here = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            const THING *t = thing_get_active(id);
            if (!t || t == lead || t->typeid_ != THING_HUMAN || t->mapid != next) continue;
            const int tx = static_cast<int>(t->pos.x / 16), ty = static_cast<int>(t->pos.y / 16);
            for (int b = 0; b <= 2; ++b)
                here += tx == rx - static_cast<int>(door_walk_dirs[edge][0]) * b && ty == ry - static_cast<int>(door_walk_dirs[edge][1]) * b;
        }
        in_doorway += here > 0;
        // Back at the door: to its middle, then into it.
        const float ax = rx * 16 + 8 - door_walk_dirs[edge][0] * 16, ay = ry * 16 + 8 - door_walk_dirs[edge][1] * 16;
        bool out = false;
        std::vector<int> held;
        for (int n = 0; n < 90 && !out; ++n) {
            std::vector<int> want = {door_walk_keys[edge]};
            const float ex = ax - lead->pos.x, ey = ay - lead->pos.y;
            if (edge % 2 == 0 && ex > 2) want.push_back(K_RIGHT);
            if (edge % 2 == 0 && ex < -2) want.push_back(K_LEFT);
            if (edge % 2 == 1 && ey > 2) want.push_back(K_DOWN);
            if (edge % 2 == 1 && ey < -2) want.push_back(K_UP);
            for (int k : {K_UP, K_DOWN, K_LEFT, K_RIGHT})
                key_event(k, std::find(want.begin(), want.end(), k) != want.end() ? INPUT_EVENT_PRESS : INPUT_EVENT_RELEASE);
            door_walk_tick();
            chara_get(lead->charid)->health = chara_get_max_health(lead->charid);
            out = lead->mapid != next;
        }
        for (int k : {K_UP, K_DOWN, K_LEFT, K_RIGHT}) key_event(k, INPUT_EVENT_RELEASE);
        door_walk_tick();
        back += out;
        EXPECT_TRUE(out) << "seed 0x" << std::hex << seed << ": kept in map " << std::dec << next;
    }
    kit::close_sheets();
    std::printf("10 towns: a member in the doorway when the leader turned back in %d, the leader back through in %d of %d\n",
                in_doorway, back, towns);
}

// Every building the party can enter shows its street door where it is entered,
// as a player sees the street drawn from the sample sheets: the door cell on
// the facade's bottom row faces the free street below and draws a door, its
// leaf standing on the ground (breaking the skirting that runs along the
// front) with its knob, and the door's marker over it; over ten towns.
bool knob_colour(const kit::Pixel &p) {  // the sheets' door knob at full light
    return std::abs(p.r - 230) <= 8 && std::abs(p.g - 196) <= 8 && std::abs(p.b - 60) <= 8;
}
bool same_colour(const kit::Pixel &a, const kit::Pixel &b) {
    return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4;
}

TEST_F(SampleTown, EveryBuildingShowsItsStreetDoorOnTheSideItIsEnteredFrom) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    int checked = 0, shops = 0;
    for (uint32_t seed : door_walk_seeds) {
        start_street(seed);
        game.lighting = 0;  // full light: the sheets' own colours
        for (int i = 1; i < game.mission.location_count; ++i) {
            const LOCATION *l = mapgen_location(i);
            if (!l || l->door_x == 0) continue;
            SCOPED_TRACE(testing::Message() << "seed 0x" << std::hex << seed << std::dec << ", location " << i << " '"
                                            << l->sign_text << "' at " << int(l->door_x) << "," << int(l->door_y));
            ++checked;
            shops += l->sign_text[0] != 0;
            {
                MapSelection on(0);
                const TILE *door = map_tile(l->door_x, l->door_y);
                ASSERT_NE(door, nullptr);
                EXPECT_EQ(door->id, TILE_LINK_DOOR);
                EXPECT_EQ(door->edge, EDGE_TOP) << "entered by walking up into it";
                EXPECT_FALSE(is_solid(l->door_x, l->door_y + 1)) << "no free street before the door";
            }
            // The door cell in the middle of the window, 32 pixels a side.
            camera.x = l->door_x * 16 + 8.0f;
            camera.y = l->door_y * 16 + 8.0f;
            const int cx = kit::WIN_W / 2, cy = kit::WIN_H / 2;
            plots::start();
            base_render();
            plots::stop();
            glFinish();
            bool knob = false;
            for (int y = cy - 16; y < cy + 16; ++y)
                for (int x = cx - 16; x < cx + 16; ++x) knob = knob || knob_colour(kit::pixel(x, y));
            EXPECT_TRUE(knob) << "no door knob on the door cell";
            const int ground = cy + 15;
            const kit::Pixel left = kit::pixel(cx - 32, ground), right = kit::pixel(cx + 32, ground);
            EXPECT_TRUE(same_colour(left, right)) << "the skirting runs along the front either side";
            EXPECT_FALSE(same_colour(kit::pixel(cx, ground), left)) << "the door's leaf does not reach the ground";
            int marks = 0;
            for (const plots::Plot &p : plots::seen())
                marks += (p.id == particles_base_id + 55 || p.id == particles_base_id + 114) &&
                         std::fabs(p.pen.x - cx) <= 16 && std::fabs(p.pen.y - cy) <= 40;
            EXPECT_GE(marks, 1) << "no marker on the door";
        }
    }
    kit::close_sheets();
    std::printf("10 towns: %d street doors drawn, %d of them shops\n", checked, shops);
    EXPECT_GE(checked, 60);
    EXPECT_GE(shops, 10);
}
}  // namespace

namespace {
// A medicine cabinet holding n units, on open street ground left of the
// leader, the leader stood 24 pixels right of it; the zombies gone.
THING *cabinet_by(THING *lead, int n) {
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (THING *t = thing_get_active(id); t && t->typeid_ == THING_ZOMBIE) thing_free(t);
    thing_switch_to_map_pos(lead, 0, 26 * 16 + 8.0f, 24 * 16 + 8.0f);
    map_select(0);
    if (script_do("24 24 anchor! roomgen{ medcab }") != 0 || !last_thing) return nullptr;
    THING *cab = last_thing;
    cab->amount = n;
    cab->loot = LOOT_MEDICAL;
    lead->pos.y = cab->pos.y;
    for (int i = 0; i < 10; ++i) door_walk_tick();
    return cab;
}

int reports_over(const THING *t, const std::string &text) {
    int n = 0;
    for (const SEEN_REPORT &r : reports_seen) n += r.id == t->id && r.text.find(text) != std::string::npos;
    return n;
}
}  // namespace

// Z pressed while still walking into a cabinet: the searcher stands a moment,
// so the first of what comes out is shown over the leader, not only a
// flicker of the cross.
TEST_F(SampleTown, ASearchBegunOnTheMoveAnswers) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    THING *lead = door_walk_street(0x1234u);
    ASSERT_NE(lead, nullptr);
    THING *cab = cabinet_by(lead, 3);
    ASSERT_NE(cab, nullptr);
    ASSERT_NE(cab->action, 0);
    key_event(K_LEFT, INPUT_EVENT_PRESS);
    bool offered = false;
    for (int i = 0; i < 60 && !offered; ++i) {
        door_walk_tick();
        for (int n = 0; n < PARTICLE_MAX && !offered; ++n) {
            const PARTICLE *p = particle_get(n);
            offered = particle_is_active(p) && p->spriteid == particles_base_id + 49;
        }
    }
    ASSERT_TRUE(offered) << "the hand shows over the cabinet";
    reports_seen.clear();
    key_event(K_Z, INPUT_EVENT_PRESS);  // the arrow still held
    door_walk_tick();
    key_event(K_Z, INPUT_EVENT_RELEASE);
    for (int i = 0; i < 12; ++i) door_walk_tick();
    const std::string kit_mark = game_loot_name(LOOT_MEDICAL);
    EXPECT_GE(reports_over(lead, kit_mark), 1) << "the loot over the leader";
    EXPECT_LT(cab->amount, 3);
    key_event(K_LEFT, INPUT_EVENT_RELEASE);
    door_walk_tick();
    kit::close_sheets();
}

// A piece searched out, or found empty, says "empty" once and is offered to no
// one again: no hand over it for the leader, and a member left beside it
// follows the leader off instead of searching it over and over.
TEST_F(SampleTown, AnEmptiedPieceIsOfferedToNoOne) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    for (const int units : {1, 0}) {
        SCOPED_TRACE(units ? "searched out" : "found empty");
        THING *lead = door_walk_street(0x1234u);
        ASSERT_NE(lead, nullptr);
        THING *cab = cabinet_by(lead, units);
        ASSERT_NE(cab, nullptr);
        if (!units) cab->loot = 0;
        lead->pos.x = cab->pos.x + cab->rad.x + lead->rad.x + 2;
        lead->aim_angle = 180;
        reports_seen.clear();
        bool offered = false;
        for (int i = 0; i < 30; ++i) {
            if (i == 2) key_event(K_Z, INPUT_EVENT_PRESS);
            if (i == 3) key_event(K_Z, INPUT_EVENT_RELEASE);
            door_walk_tick();
        }
        EXPECT_EQ(reports_over(lead, "empty"), 1);
        for (int i = 0; i < 30; ++i) {
            door_walk_tick();
            for (int n = 0; n < PARTICLE_MAX; ++n) {
                const PARTICLE *p = particle_get(n);
                offered |= particle_is_active(p) && p->spriteid == particles_base_id + 49;
            }
        }
        EXPECT_FALSE(offered) << "a hand over the emptied cabinet";
        // A member by it, the leader walking off along the street.
        const CHARACTER *other = kit::other_member(lead->charid);
        ASSERT_NE(other, nullptr);
        THING *them = thing_get_active(other->cur_thingid);
        ASSERT_NE(them, nullptr);
        thing_switch_to_map_pos(them, 0, cab->pos.x + cab->rad.x + them->rad.x + 2, cab->pos.y);
        them->aim_angle = 180;
        reports_seen.clear();
        key_event(K_RIGHT, INPUT_EVENT_PRESS);
        for (int i = 0; i < 60; ++i) door_walk_tick();
        key_event(K_RIGHT, INPUT_EVENT_RELEASE);
        for (int i = 0; i < 600; ++i) door_walk_tick();
        EXPECT_EQ(reports_over(them, "empty"), 0) << "searched again";
        EXPECT_LT(std::hypot(them->pos.x - lead->pos.x, them->pos.y - lead->pos.y), 80.0f) << "left behind";
        EXPECT_EQ(thing_report_particle(them), nullptr) << "a label over the member";
    }
    kit::close_sheets();
}
