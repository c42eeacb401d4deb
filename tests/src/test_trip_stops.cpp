// The trip's stops run headless with the shipped scripts and data: every room
// template plotted on a few seeds, and a road trip through one stop of each
// kind on many seeds, leave no script error in the log; what comes back to
// the road from a stop (the hitchhiker with their loot, a member who rested
// while the others fell).
#include <gtest/gtest.h>

#include <cstdio>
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
#include "src/humans.h"
#include "src/main.h"
#include "src/map.h"
#include "src/road.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/team.h"
#include "src/thing.h"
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
