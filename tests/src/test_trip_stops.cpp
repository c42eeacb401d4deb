// The trip's stops run headless with the shipped scripts and data: every room
// template plotted on a few seeds, and a road trip through one stop of each
// kind on many seeds, leave no script error in the log; what comes back to
// the road from a stop (the hitchhiker with their loot, a member who rested
// while the others fell).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console_capture.h"
#include "framework/core/file.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "report_kit.h"
#include "script_kit.h"
#include "src/character.h"
#include "src/error_state.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/popup.h"
#include "src/cyoa.h"
#include "src/road.h"
#include "src/roadmsg.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "tests/src/world_kit.h"

namespace {

void stops_tick(int n) {
    for (int i = 0; i < n; ++i) {
        zov_ticks.fetch_add(1);
        state_update();
    }
}

class TripStops : public testing::Test {
protected:
    void SetUp() override {
        kit::reset_mission_modules();
        game_ticks = 0;
        zov_settings.has_focus = 1;
        ASSERT_EQ(script_init(), 0);
    }
    void TearDown() override { kit::end_mission_world(); }
    // No script error since the test began. Every report goes to the console
    // as well as the log; the per-user log is shared with the tests running
    // beside this one, so only what this process wrote is read.
    void expect_no_script_error() {
        const std::string &said = console_captured();
        EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
        EXPECT_EQ(said.find("script error"), std::string::npos) << said;
    }
    // A new game of this seed on the road, as the set-up's Start leaves it.
    static void new_game(uint32_t seed) {
        mrand_seed = seed;
        game_init();
        game.gameseed = seed;
        ASSERT_EQ(script_do("new-game"), 0);
        game_segue_to_road();
        stops_tick(2);
        ASSERT_EQ(state_current(), &driving_state_resume);
    }
    // The stop a road choice asked for: the mission generated and started.
    static void to_stop(const char *choice) {
        ASSERT_EQ(script_do(choice), 0) << choice;
        state_init();  // the pre-mission screen the choice opened: its start button's segue follows
        game_segue_to_mission();
        stops_tick(1);
        ASSERT_EQ(state_current(), &game_running_mission_state) << choice;
    }
};

// Every template the boot loaded, plotted on a spare map as a door builds it.
TEST_F(TripStops, EveryRoomTemplatePlotsWithoutAScriptError) {
    game_init();
    game.mode = GAME_MODE_MISSION;
    int plotted = 0;
    for (int id = 1; id <= 500; ++id) {
        const ROOMDEF *r = roomdef_get(id);
        if (!r || !r->layout) continue;
        for (uint32_t seed : {1u, 2u, 3u}) {
            mrand_seed = seed;
            game_things_init();
            MapSelection on(MAP_COUNT - 1);
            roomdef_plot_from_grid_ex(id, r->layout, r->w, r->h, nullptr);
        }
        ++plotted;
    }
    std::printf("room templates plotted: %d\n", plotted);
    EXPECT_GE(plotted, 20);
    expect_no_script_error();
}

// A new party goes to its first stop armed: the leader with the crowbar,
// the buddy with the bat, each in hand as the stop starts.
TEST_F(TripStops, ANewPartyStartsItsFirstStopArmed) {
    new_game(0x1234u);
    if (HasFatalFailure()) return;
    to_stop("scavenge-shop");
    if (HasFatalFailure()) return;
    int members = 0;
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot) {
        const CHARACTER *c = game.team_charid[slot] ? chara_get(game.team_charid[slot]) : nullptr;
        THING *h = c ? thing_get_active(c->cur_thingid) : nullptr;
        if (!h) continue;
        ++members;
        EXPECT_EQ(human_wielded_weapon(h), chara_id(c) == game.leader_charid ? 1000 : 1005) << c->name;
    }
    EXPECT_EQ(members, 2);
    expect_no_script_error();
}

// The road on many seeds, through one stop of each kind the road's choices
// start: each mission runs a few seconds with the leader out of the car,
// then off its edge back to the road.
TEST_F(TripStops, OneStopOfEachKindOnManySeedsWithoutAScriptError) {
    const char *stops[] = {"scavenge-shop", "gas-search", "farm-search", "ambush-fight", "night-fight"};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        new_game(seed * 7919u);
        if (HasFatalFailure()) return;
        for (const char *stop : stops) {
            to_stop(stop);
            if (HasFatalFailure()) return;
            stops_tick(150);
            if (player_get()) script_do("player .leave");
            stops_tick(150);
            if (state_current() != &game_running_mission_state) break;  // the party fell
            ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);
            stops_tick(30);
            ASSERT_EQ(state_current(), &driving_state_resume) << stop;
        }
    }
    expect_no_script_error();
}

// One car model without the sheets, so that the party drives.
void trip_stops_one_car() {
    cars_base_id = 0;
    car_wrecks_base_id = 6;
}

// The dead walking on the map on view within a radius of a point.
int trip_stops_zombies_near(float x, float y, float radius) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &t = things[id];
        if (t.id == 0 || t.typeid_ != THING_ZOMBIE || t.mapid != game.curmapview) continue;
        n += (t.pos.x - x) * (t.pos.x - x) + (t.pos.y - y) * (t.pos.y - y) <= radius * radius;
    }
    return n;
}

// The night's visitors: in the dark, out in the open round the car, six of
// them; the party that walks off while they are still at the car pays as if
// it had got away in the dark.
TEST_F(TripStops, TheNightVisitorsAreAtTheCarInTheDark) {
    trip_stops_one_car();
    new_game(4242u);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(script_do("0 to trip-stretch"), 0);
    to_stop("night-fight");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(game.clock / 3600, 22);
    EXPECT_EQ(game.curmapview, 0);  // at the car, not in a house's doorway
    ASSERT_NE(game_vehicle(), nullptr);
    const float park_x = static_cast<float>(map_pixels_w()) / 2, park_y = static_cast<float>(map_pixels_h()) - 48;
    EXPECT_EQ(trip_stops_zombies_near(park_x, park_y, 10 * 16), 6);
    EXPECT_STREQ(main_popup_last_text(), "Off any edge: back to the road.");
    stops_tick(400);  // the car parks among them
    ASSERT_EQ(state_current(), &game_running_mission_state);
    const int gas = game.trunk_loot[LOOT_GAS];
    const int chassis = static_cast<int>(kit::eval_int("car-chassis"));
    ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0) << console_captured().substr(console_captured().size() - 600);
    stops_tick(30);
    ASSERT_EQ(state_current(), &driving_state_resume);
    EXPECT_EQ(game.trunk_loot[LOOT_GAS], gas - 3);
    EXPECT_EQ(kit::eval_int("car-chassis"), chassis - 1);
    expect_no_script_error();
}

// Searching the gas station finds gas: cans stand in the front room the
// party starts in; the way out is told.
TEST_F(TripStops, TheGasStationsFrontRoomHoldsGas) {
    new_game(777u);
    ASSERT_FALSE(HasFatalFailure());
    to_stop("gas-search");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(game.curmapview, 0);
    int cans = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &t = things[id];
        cans += t.id != 0 && t.mapid == game.curmapview && t.loot == LOOT_GAS && t.amount > 0;
    }
    EXPECT_GE(cans, 3);
    EXPECT_STREQ(main_popup_last_text(), "The front door: back to the road.");
    expect_no_script_error();
}

// The first gas can on the map on view, or null.
THING *trip_stops_gas_can() {
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING &t = things[id];
        if (t.id != 0 && t.mapid == game.curmapview && t.loot == LOOT_GAS && t.amount > 0 && t.subtypeid == ITEM_PICKUP)
            return &t;
    }
    return nullptr;
}

// A can of gas on the floor is taken, not searched in place: the leader who
// walks onto one, or uses it from beside it, has its gas and the can is gone.
TEST_F(TripStops, AGasCanOnTheFloorIsTaken) {
    for (const bool by_use : {false, true}) {
        SCOPED_TRACE(by_use ? "the use key" : "walking onto it");
        new_game(777u);
        ASSERT_FALSE(HasFatalFailure());
        to_stop("gas-search");
        ASSERT_FALSE(HasFatalFailure());
        THING *h = player_get();
        THING *can = trip_stops_gas_can();
        ASSERT_NE(h, nullptr);
        ASSERT_NE(can, nullptr);
        const uint16_t can_id = can->id;
        const int amount = can->amount;
        CHARACTER *c = chara_get(h->charid);
        const int gas = c->loot[LOOT_GAS];
        if (by_use) {
            h->pos = {can->pos.x + h->rad.x + can->rad.x + 4, can->pos.y};
            game_thing_action(can, h);
        } else {
            h->pos = can->pos;
        }
        stops_tick(3);
        EXPECT_TRUE(things[can_id].id == 0 || things[can_id].loot != LOOT_GAS) << "the can is still there";
        EXPECT_EQ(c->loot[LOOT_GAS], gas + amount);
        kit::end_mission_world();
        kit::reset_mission_modules();
        ASSERT_EQ(script_init(), 0);
    }
    expect_no_script_error();
}

// Where the dead stand when the leader can first get out, on every kind of
// stop in either mode. A zombie's enemy scan covers the 3 by 3 buckets of
// 96 pixels around it, so one less than two buckets off on both axes may see
// a human at the car: none starts there. The night's visitors and the
// ambush are promised at the car: there they may stand that close, no more
// of them than the dialog brought, and none on the car or touching it.
struct DeadAtTheStart {
    int within_sight = 0;  // dead, stored or walking, less than two buckets off on both axes
    int touching = 0;      // dead whose footprint meets the car's
    bool at_car = false;   // measured from the car; else from the leader, inside
};
constexpr float kZombieSight = 2 * BUCKET_SIZE;
constexpr float kCarHalfWidth = 55;  // half a cell of the car sheet: these tests load no sheets

DeadAtTheStart trip_stops_dead_at_start() {
    DeadAtTheStart out;
    const THING *car = game_vehicle();
    const THING *lead = player_get();
    out.at_car = car && car->mapid == game.curmapview;
    const float px = out.at_car ? car->pos.x : lead->pos.x, py = out.at_car ? car->pos.y : lead->pos.y;
    auto count = [&](float x, float y, float rad) {
        const float dx = std::fabs(x - px), dy = std::fabs(y - py);
        out.within_sight += dx < kZombieSight && dy < kZombieSight;
        if (out.at_car) out.touching += dx <= kCarHalfWidth + rad && dy <= car->rad.y + rad;
    };
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &z = things[id];
        if (z.id != 0 && z.typeid_ == THING_ZOMBIE && z.mapid == game.curmapview) count(z.pos.x, z.pos.y, z.rad.x);
    }
    const MapSelection on(game.curmapview);
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x)
            if (tile_is_pickled(map_tile(x, y))) count(x * 16.0f + 8, y * 16.0f + 8, 4.0f);
    return out;
}

TEST_F(TripStops, NoDeadStartWithinSightOfTheCarOnAnyStop) {
    trip_stops_one_car();
    struct Stop {
        const char *choice;
        bool at_car;   // the party starts at the car, not inside a closed yard's building
        int promised;  // the dead a dialog says wait at the car
    };
    for (const Stop &stop : {Stop{"scavenge-shop", true, 0}, Stop{"gas-search", false, 0}, Stop{"farm-search", false, 0},
                             Stop{"ambush-fight", true, 6}, Stop{"night-fight", true, 6}})
        for (const char *mode : {"mode-standard", "mode-hard"})
            for (uint32_t seed : {11u, 4242u, 0x5eedu, 0xBEEFu, 90001u}) {
                SCOPED_TRACE(std::string(stop.choice) + " " + mode + " seed " + std::to_string(seed));
                new_game(seed);
                ASSERT_FALSE(HasFatalFailure());
                ASSERT_EQ(script_do(mode), 0);
                to_stop(stop.choice);
                ASSERT_FALSE(HasFatalFailure());
                for (int i = 0; i < 20 * 60 && game_vehicle() && game_vehicle()->anim.state != 1; ++i) stops_tick(1);  // parked: the leader may get out
                ASSERT_NE(player_get(), nullptr);
                const DeadAtTheStart d = trip_stops_dead_at_start();
                EXPECT_LE(d.within_sight, stop.promised);
                EXPECT_EQ(d.touching, 0);
                EXPECT_EQ(d.at_car, stop.at_car);
                ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);
                stops_tick(30);
                ASSERT_EQ(state_current(), &driving_state_resume);
            }
    expect_no_script_error();
}

// Whole trips on many seeds, headless: each dialog answered by a seeded pick
// of its choices, each stop's mission started, walked a little and left; the
// coast on day six on every seed, no script error, and every kind of road
// event met across the seeds. The party is kept fed, fuelled and whole: the
// trip's flow is under test here, not its luck.
TEST_F(TripStops, WholeTripsReachTheCoastOnDaySix) {
    std::set<int> kinds;
    std::set<std::string> nights, regions;
    int stops = 0;
    trip_stops_one_car();
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        cyoa_info = CYOA_INFO{};
        new_game(seed * 104729u);
        if (HasFatalFailure()) return;
        uint32_t pick = seed;
        bool coast = false;
        for (int step = 0; step < 300 && !coast; ++step) {
            ASSERT_EQ(script_do("99 LOOT_FOOD trunk.loot! 60 LOOT_GAS trunk.loot! 9 ' heal each-member-n"), 0);
            while (state_current() != &driving_state_resume && main_state_index() > 0) main_state_pop();
            if (cyoa_info.count == 0) {
                ASSERT_EQ(script_do("road-periodic"), 0);
                kinds.insert(static_cast<int>(kit::eval_int("last-event")));
                continue;
            }
            const std::string title = cyoa_info.title;
            if (title == "THE COAST") {
                coast = true;
                break;
            }
            if (title == "QUIET NIGHT" || title == "NIGHT VISITORS") nights.insert(title);
            pick = pick * 1103515245u + 12345u;
            const uint32_t handle = cyoa_info.choices[(pick >> 16) % static_cast<uint32_t>(cyoa_info.count)].handle;
            cyoa_info = CYOA_INFO{};
            if (handle == 0) continue;  // a plain OK: the dialog closes
            ASSERT_GE(script_do_handle(handle), 0) << title;
            if (state_current() != &premission_state) continue;
            fs_remove(script_get_sys(), fs_depth(script_get_sys()));
            ASSERT_EQ(script_do("\"mission-region\" $handle execute >name"), 0);
            regions.insert(fs_get_str(script_get_sys(), -1));
            fs_remove(script_get_sys(), fs_depth(script_get_sys()));
            state_init();
            game_segue_to_mission();
            stops_tick(1);
            ASSERT_EQ(state_current(), &game_running_mission_state) << title;
            ++stops;
            stops_tick(60);
            if (player_get()) script_do("player .leave");
            stops_tick(60);
            ASSERT_EQ(state_current(), &game_running_mission_state) << title << ": the party fell";
            ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);
            stops_tick(30);
            ASSERT_EQ(state_current(), &driving_state_resume) << title;
        }
        EXPECT_TRUE(coast);
        EXPECT_EQ(game.travel_days, 6);
        EXPECT_EQ(kit::eval_int("trip-progress"), 6);
    }
    std::printf("stops: %d\n", stops);
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(nights, (std::set<std::string>{"QUIET NIGHT", "NIGHT VISITORS"}));
    EXPECT_EQ(regions, (std::set<std::string>{"street-region", "gas-yard-region", "yard-region", "camp-region"}));
    expect_no_script_error();
}

// The mission's ticks as the frame runs them: the posted events delivered.
void trip_stops_frames(int n) {
    for (int i = 0; i < n; ++i) {
        stops_tick(1);
        main_deliver_events();
    }
}

// Every queued road blurb's text, oldest first.
std::vector<std::string> trip_stops_blurbs() {
    std::vector<std::string> v;
    for (int n = 0; n < team_blurbs_queued(); ++n) v.emplace_back(team_blurb_queued_at(n)->text);
    return v;
}

// Every fall is said once: over the one who leads while someone goes on,
// else (everyone on the stop fell, or the rest left first) on the road after
// it, a line each, so that each fits its slot at the smallest window.
TEST_F(TripStops, EveryFallIsSaidOnTheStopOrOnTheRoadAfterIt) {
    enum { LEADER, BUDDY, HIKER, HIKER2 };
    const struct {
        const char *what;
        bool buddy_rests;
        int hikers;
        bool leave_at_once;
        std::vector<int> fall, on_stop;
        std::vector<std::string> on_road;  // the road's lines after the stop
    } rows[] = {
        {"the buddy falls, the leader goes on", false, 0, false, {BUDDY}, {BUDDY}, {}},
        {"the leader falls, the buddy goes on", false, 0, false, {LEADER}, {LEADER}, {}},
        {"the lone leader falls, the buddy rests on the road", true, 0, false, {LEADER}, {}, {"ASTRID did not make it."}},
        {"the buddy falls, the leader leaves at once", false, 0, true, {BUDDY}, {}, {"BORIS did not make it."}},
        {"the leader and the hiker fall, the buddy rests", true, 1, false, {LEADER, HIKER}, {}, {"ASTRID did not make it.", "DEX did not make it."}},
        {"the leader and two hikers fall, the buddy rests", true, 2, false, {LEADER, HIKER, HIKER2}, {},
         {"ASTRID did not make it.", "DEX did not make it.", "EVE did not make it."}},
        {"all three fall, nobody rests", false, 1, false, {LEADER, BUDDY, HIKER}, {}, {}},
    };
    trip_stops_one_car();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        new_game(0x1234u);
        ASSERT_FALSE(HasFatalFailure());
        session.killed_countdown = 180;  // as the start-up sets it
        CHARACTER *who[4] = {chara_get(game.leader_charid), kit::other_member(game.leader_charid), nullptr, nullptr};
        ASSERT_NE(who[LEADER], nullptr);
        ASSERT_NE(who[BUDDY], nullptr);
        for (int h = 0; h < row.hikers; ++h) {
            ASSERT_EQ(script_do("hiker-join hiker"), 0);
            CHARACTER *c = who[HIKER + h] = chara_get(static_cast<int>(fs_pop_int(script_get_sys())));
            ASSERT_NE(c, nullptr);
            std::snprintf(c->name, sizeof c->name, "%s", h ? "EVE" : "DEX");
            c->party = 1;
        }
        if (row.buddy_rests) who[BUDDY]->party = 0;
        std::string said[4];  // the names go with the records once the party is back
        for (int w = LEADER; w <= HIKER2; ++w)
            if (who[w]) said[w] = kit::fell_text(who[w]);
        to_stop("scavenge-shop");
        ASSERT_FALSE(HasFatalFailure());
        for (int i = 0; i < 20 * 60 && game_vehicle() && game_vehicle()->anim.state != 1; ++i) stops_tick(1);
        ASSERT_EQ(script_do("player .leave"), 0);
        trip_stops_frames(30);
        const size_t mark = reports_seen.size();
        for (int f : row.fall) who[f]->health = 0;
        if (row.leave_at_once) {
            trip_stops_frames(5);
            ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);
        }
        for (int i = 0; i < 400 && state_current() == &game_running_mission_state; ++i) trip_stops_frames(1);
        if (static_cast<int>(row.fall.size()) == 2 + row.hikers) {  // nobody left: the game ends, no road
            EXPECT_GT(game.game_over_countdown, 0);
            continue;
        }
        if (state_current() == &game_running_mission_state) {
            ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);  // the one left walks off
        }
        trip_stops_frames(2);
        ASSERT_EQ(state_current(), &driving_state_resume);
        for (int w = LEADER; w <= HIKER2; ++w) {
            if (!who[w]) continue;
            int on_stop = 0;
            for (size_t i = mark; i < reports_seen.size(); ++i) on_stop += reports_seen[i].text == said[w];
            EXPECT_EQ(on_stop, std::count(row.on_stop.begin(), row.on_stop.end(), w)) << said[w];
        }
        std::vector<std::string> fell_lines;
        for (const std::string &b : trip_stops_blurbs())
            if (b.find("did not make it.") != std::string::npos) fell_lines.push_back(b);
        EXPECT_EQ(fell_lines, row.on_road);
    }
    kit::end_mission_world();
    expect_no_script_error();
}

// A lone leader walking into a room and standing there, not fighting: the
// seconds until the bites would have killed a fresh leader, and the dead in
// the room as the leader stepped in. Each tick the leader is made whole
// again, so that one stop's rooms are all walked and the bites are counted
// past a fall; before each step the dead awake elsewhere are taken away and
// none walk in from the edges, so each room is measured on its own.
struct TripStopsRoomStay {
    int depth;     // doors from where the party started: 0 the start itself
    int dead;      // walking on the room's map or stored in its tiles, as the leader steps in
    float stored;  // pixels from the leader to the nearest dead stored as it stepped in
    int ticks;     // until a fresh leader would have fallen; the cap when never
};
constexpr int kTripStopsStayCap = 10 * 60;

int trip_stops_dead_on(int map) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        n += things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE && things[id].mapid == map;
    const MapSelection on(map);
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) n += tile_is_pickled(map_tile(x, y));
    return n;
}

// The tiles of a map that hold a stored zombie, as y * 256 + x.
std::set<int> trip_stops_stored_on(int map) {
    std::set<int> out;
    const MapSelection on(map);
    if (map_selected() != map) return out;
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x)
            if (tile_is_pickled(map_tile(x, y))) out.insert(y * 256 + x);
    return out;
}

// Pixels from the leader to the nearest dead stored in its room that was
// not stored there before (a very large number when none was).
float trip_stops_nearest_new(const THING *lead, const std::set<int> &before) {
    float best = 1e9f;
    for (int t : trip_stops_stored_on(lead->mapid))
        if (!before.count(t))
            best = std::min(best, std::hypot((t % 256) * 16.0f + 8 - lead->pos.x, (t / 256) * 16.0f + 8 - lead->pos.y));
    return best;
}

TripStopsRoomStay trip_stops_stay(THING *lead, int depth, int fresh, float stored) {
    TripStopsRoomStay r{depth, trip_stops_dead_on(lead->mapid), stored, kTripStopsStayCap};
    CHARACTER *c = chara_get(lead->charid);
    int taken = 0;
    for (int t = 0; t < kTripStopsStayCap; ++t) {
        if (depth > 0) game.mission.zombie_basespawn = game.mission.zombie_nightspawn = 0;
        trip_stops_frames(1);
        taken += fresh - c->health;
        c->health = fresh;
        if (taken >= fresh) {
            r.ticks = t + 1;
            break;
        }
    }
    return r;
}

// Every room of the stop the leader can walk into, breadth first from where
// the party starts, each entered by its door (opened first when shut).
std::vector<TripStopsRoomStay> trip_stops_walk_rooms() {
    std::vector<TripStopsRoomStay> out;
    THING *lead = player_get();
    if (!lead) return out;
    const int fresh = chara_get(lead->charid)->health;
    const int start = lead->mapid;
    const int32_t start_clock = game.clock;
    out.push_back(trip_stops_stay(lead, 0, fresh, 1e9f));
    std::vector<std::pair<int, int>> queue{{start, 0}};
    std::set<int> seen{start};
    for (size_t q = 0; q < queue.size(); ++q) {
        const auto [map, depth] = queue[q];
        std::vector<std::pair<int, int>> doors;
        {
            const MapSelection on(map);
            for (int y = 0; y < map_tiles_h(); ++y)
                for (int x = 0; x < map_tiles_w(); ++x) {
                    const TILE *d = map_tile(x, y);
                    if (d->id != TILE_LINK_DOOR || d->state > 1) continue;  // above 1: not for humans
                    if (d->roomid == 0 && (mapgen_door_is_linked(d) || d->locationid == 0)) continue;  // out to the region
                    doors.emplace_back(x, y);
                }
        }
        for (const auto &[x, y] : doors) {
            TILE *d = nullptr;
            {
                const MapSelection on(map);
                d = map_tile(x, y);
            }
            const bool linked = mapgen_door_is_linked(d);
            if (linked && seen.count(d->roomid)) continue;
            for (int id = 1; id <= THING_ID_MAX; ++id)
                if (things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE && !(linked && things[id].mapid == d->roomid))
                    thing_free(&things[id]);
            game.mission.zombie_basespawn = game.mission.zombie_nightspawn = 0;
            game.clock = start_clock;
            const int dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
            const float bx = (x - dx[d->edge & 3]) * 16.0f + 8, by = (y - dy[d->edge & 3]) * 16.0f + 8;
            if (lead->mapid != map) thing_switch_to_map_pos(lead, map, bx, by);
            lead->pos = {bx, by};
            lead->vel = {0, 0};
            game_switch_to_map(map);
            main_deliver_events();
            chara_get(lead->charid)->health = fresh;
            const std::set<int> stored = linked ? trip_stops_stored_on(d->roomid) : std::set<int>{};
            {
                const MapSelection on(map);
                if (d->state > 0) mapgen_close_door(x, y, 0);
                if (!game_follow_link(lead, d, x, y)) continue;
            }
            main_deliver_events();  // the room's share of the dead, as the view moves
            const int room = lead->mapid;
            if (room == map || seen.count(room)) continue;
            seen.insert(room);
            out.push_back(trip_stops_stay(lead, depth + 1, fresh, trip_stops_nearest_new(lead, stored)));
            queue.emplace_back(room, depth + 1);
        }
    }
    return out;
}

// On Hard Road a lone leader (the buddy rests on the road) who walks into
// any room of any stop and stands there lives five seconds at least: the
// dead a room holds are stored four tiles or more from the door the leader
// comes in by. The rooms further in still hold more than the first.
TEST_F(TripStops, ALoneLeaderLivesFiveSecondsInAnyRoomOnHardRoad) {
    trip_stops_one_car();
    for (const char *stop : {"scavenge-shop", "gas-search", "farm-search", "ambush-fight", "night-fight"}) {
        std::vector<int> lived;
        std::map<int, std::pair<int, int>> by_depth;  // rooms and dead
        bool yard = false;
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(stop) + " seed " + std::to_string(seed));
            new_game(seed * 6151u);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_EQ(script_do("mode-hard"), 0);
            kit::other_member(game.leader_charid)->party = 0;  // resting on the road
            to_stop(stop);
            ASSERT_FALSE(HasFatalFailure());
            for (int i = 0; i < 20 * 60 && game_vehicle() && game_vehicle()->anim.state != 1; ++i) stops_tick(1);
            if (game_vehicle()) {
                ASSERT_EQ(script_do("player .leave"), 0);
            }
            stops_tick(1);
            yard = game.curmapview != 0;
            for (const TripStopsRoomStay &r : trip_stops_walk_rooms()) {
                SCOPED_TRACE(testing::Message() << "depth " << r.depth << ", dead " << r.dead);
                EXPECT_GE(r.stored, 3 * 16.0f);  // what the room's share of Hard Road's dead stored
                EXPECT_GE(r.ticks, 5 * 60);
                lived.push_back(r.ticks);
                by_depth[r.depth].first++;
                by_depth[r.depth].second += r.dead;
            }
            kit::end_mission_world();
            kit::reset_mission_modules();
            ASSERT_EQ(script_init(), 0);
        }
        ASSERT_FALSE(lived.empty());
        std::sort(lived.begin(), lived.end());
        std::printf("%s: %zu rooms, lived min %.1f s, median %.1f s (at most %d s)", stop, lived.size(), lived.front() / 60.0,
                    lived[lived.size() / 2] / 60.0, kTripStopsStayCap / 60);
        for (const auto &[depth, n] : by_depth)
            std::printf("; depth %d: %d rooms, %.2f dead each", depth, n.first, static_cast<double>(n.second) / n.first);
        std::printf("\n");
        // A closed yard's dead wait further in, more in every room past the first.
        for (const auto &[depth, n] : by_depth)
            if (yard && depth > 0) {
                EXPECT_GT(n.second * by_depth[0].first, by_depth[0].second * n.first) << stop << " depth " << depth;
            }
    }
    expect_no_script_error();
}

// What comes back from a stop: the hitchhiker (still a member, their loot in
// the trunk), and the member who rested on the road when the others fell.
TEST_F(TripStops, WhoComesBackFromAStop) {
    new_game(0x1234u);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(script_do("hiker-join hiker"), 0);
    CHARACTER *hiker = chara_get(static_cast<int>(fs_pop_int(script_get_sys())));
    ASSERT_NE(hiker, nullptr);
    hiker->party = 1;  // along on the mission
    to_stop("scavenge-shop");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(hiker->location, LOCATION_MISSION);
    const int food = game.trunk_loot[LOOT_FOOD];
    hiker->loot[LOOT_FOOD] += 3;
    ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_EDGE_LEAVE), 0);
    stops_tick(30);
    ASSERT_EQ(state_current(), &driving_state_resume);
    EXPECT_EQ(hiker->team_status, TEAM_STATUS_RECRUITED);
    EXPECT_EQ(game.trunk_loot[LOOT_FOOD], food + 3);

    // The buddy rests on the road; the two on the mission fall.
    CHARACTER *lead = chara_get(game.leader_charid);
    CHARACTER *buddy = nullptr;
    for (int slot = 0; slot < 4; ++slot)
        if (CHARACTER *c = game.team_charid[slot] ? chara_get(game.team_charid[slot]) : nullptr; c && c != lead && c != hiker)
            buddy = c;
    ASSERT_NE(buddy, nullptr);
    buddy->party = 0;
    to_stop("scavenge-shop");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(buddy->location, LOCATION_ROAD);
    for (CHARACTER *c : {lead, hiker}) {
        c->health = 0;
        ASSERT_GE(script_do_event(MAIN_EVENT_MISSION_KILLED), 0);
    }
    stops_tick(30);
    EXPECT_EQ(game.game_over_countdown, 0);
    EXPECT_EQ(state_current(), &driving_state_resume);
    EXPECT_EQ(team_count(), 1);
    EXPECT_EQ(buddy->team_status, TEAM_STATUS_RECRUITED);
    expect_no_script_error();
}

}  // namespace
