#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "framework/extras/stick.h"
#include "forth/fsystem.h"
#include "src/game_draw.h"
#include "src/settings.h"
#include "src/mapgen.h"
#include "src/game.h"
#include "src/controls.h"
#include "framework/core/input.h"
#include "src/road.h"
#include "src/game_tick.h"
#include "src/humans.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "console_capture.h"
#include "src/map.h"
#include "src/main_text.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/locationdef.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "tests/src/plot_recorder.h"
#include "src/zombies.h"

namespace {

// Maps 0..3 of 32 by 32 tiles of 16 pixels, map 0 selected.
void make_maps() {
    map_reset();
    for (int id = 3; id >= 0; --id) {
        map_select(id);
        ASSERT_EQ(map_init(32, 32), 1);
        map_set_tile_base(nullptr, 16, 16);
    }
}

class Game : public testing::Test {
protected:
    void SetUp() override {
        regiondef_init();
        make_maps();
        mapgen_locations_clear();
        scaled_w = 240;
        scaled_h = 160;
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        game_reset();
        lighting_reset();
        report_kit_reset();
        map_reset();
    }
    static int count_things(int type) {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
        return n;
    }
    // A character of the game pool in team slot `slot` (-1: none), alive with `health`.
    static CHARACTER *member(int id, int slot, int health, int party = 1) {
        CHARACTER *c = chara_get(id);
        c->id = id;
        c->health = health;
        c->party = party;
        if (slot >= 0) {
            game.team_charid[slot] = id;
            c->team_status = TEAM_STATUS_RECRUITED;
        }
        return c;
    }
    // A human of character id on the mission at (x, y).
    static THING *human_of(int id, float x, float y) {
        THING *t = thing_new(THING_HUMAN);
        t->charid = id;
        t->pos.x = x;
        t->pos.y = y;
        CHARACTER *c = chara_get(id);
        c->cur_thingid = static_cast<int16_t>(t->id);
        c->location = LOCATION_MISSION;
        return t;
    }
};

TEST_F(Game, FadesContinueReverseAndCover) {
    struct Step { int call; int length, counter, wipe; };
    struct Row { const char *name; int length0, counter0, wipe0; std::vector<Step> steps; };
    const Row rows[] = {
        {"fresh", 0, 0, 1, {{30, 30, 30, 0}}},
        {"continues", 60, 15, 1, {{30, 30, 7, 1}}},  // 15 of 60 is a quarter left
        {"finished stays", 60, 0, 0, {{30, 30, 0, 0}}},
        {"a run-out one-tick fade stays, wipe and all", 1, 0, 1, {{30, 30, 0, 1}}},
        {"reverse twice", 40, 10, 1, {{0, -40, 40, 0}, {0, -40, 40, 0}}},
        {"back from", 0, 0, 1, {{-20, -20, 20, 0}}},
        {"back from a fade back", -40, 3, 0, {{30, 30, 30, 0}}},
        {"one tick", 0, 0, 1, {{1, 1, 1, 0}}},
        {"continues from its last tick", 64, 1, 1, {{128, 128, 2, 1}}},  // 1 of 64 left: 2 of 128
        {"reverse of none", 0, 5, 1, {{0, 0, 0, 0}}},
    };
    for (const Row &r : rows) {
        session.fade_to = r.length0;
        session.fade_count = r.counter0;
        session.wipe = r.wipe0;
        for (const Step &s : r.steps) {
            game_fade_clr(1, 1, 1);
            game_fade(s.call);
            EXPECT_EQ(session.fade_to, s.length) << r.name;
            EXPECT_EQ(session.fade_count, s.counter) << r.name;
            EXPECT_EQ(session.wipe, s.wipe) << r.name;
            EXPECT_EQ(session.fade_clr_r, 0.0f) << r.name;  // every fade goes black
        }
    }
    game_wipe(10);
    EXPECT_EQ(session.wipe, 1);
    // Coverage: toward the colour it grows as the counter runs down; back from it, it shrinks.
    session.fade_to = 0;
    EXPECT_EQ(game_fade_coverage(), 0.0f);
    session.fade_to = 40;
    session.fade_count = 10;
    EXPECT_FLOAT_EQ(game_fade_coverage(), 0.75f);
    session.fade_to = -40;
    EXPECT_FLOAT_EQ(game_fade_coverage(), 0.25f);
    session.fade_to = 1;  // a fade of one tick, run out: covered
    session.fade_count = 0;
    EXPECT_FLOAT_EQ(game_fade_coverage(), 1.0f);
}

struct FadePlot { int id; double x, y, scalex; float r, a; };
void record_fade(const SPRITE *s, int, int, void *context) {
    static_cast<std::vector<FadePlot> *>(context)->push_back(
        {sprite_get_id(s), turtle.x, turtle.y, turtle.scalex, turtle.r, turtle.a});
}

TEST_F(Game, FadeDrawCoversTheScreenByItsProgress) {
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    page->width = page->height = 64;
    SPRITE *block = sprite_get(glyphs_base_id + 16);
    block->atlas = page;
    block->w = block->h = 8;
    std::vector<FadePlot> plots;
    sprite_set_plot_recorder(record_fade, &plots);
    turtle_reset();
    turtle_set_scale(2, 2);
    struct Row { int length, counter, wipe; size_t plots; float alpha; double scalex, x; };
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0, 0},                 // no fade
        {40, 40, 0, 0, 0, 0, 0},               // toward the colour, not begun
        {40, 10, 0, 1, 0.75f, 60, 240},        // three quarters covered
        {-40, 10, 0, 1, 0.25f, 60, 240},       // back from the colour
        {40, 20, 1, 1, 1, 30, 240 - 4 * 60},   // a half wipe slides in from the left
        {-40, 20, 1, 1, 1, 30, 240 + 4 * 60},  // and out to the right
        {1, 0, 0, 1, 1, 60, 240},              // a one-tick fade, run out
    };
    for (const Row &r : rows) {
        plots.clear();
        session.fade_to = r.length;
        session.fade_count = r.counter;
        session.wipe = r.wipe;
        game_fade_clr(0.5f, 0, 0);
        turtle.a = 1;
        game_fade_draw();
        ASSERT_EQ(plots.size(), r.plots) << r.length << " " << r.counter;
        if (!r.plots) continue;
        EXPECT_EQ(plots[0].id, glyphs_base_id + 16);
        EXPECT_EQ(plots[0].r, 0.5f);
        EXPECT_FLOAT_EQ(plots[0].a, r.alpha) << r.length;
        EXPECT_DOUBLE_EQ(plots[0].scalex, r.scalex) << r.length;
        EXPECT_DOUBLE_EQ(plots[0].x, r.x) << r.length;
        EXPECT_NEAR(plots[0].y, 160, 1e-3) << r.length;  // a wipe slides across only
        EXPECT_EQ(turtle.scalex, 2);  // the pen is restored
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    atlas_exit();
    sprites_reset();
}

TEST_F(Game, CommandsTakeTheTouchStickOnlyWithTouchControls) {
    VEC2 dir{3, 4};
    EXPECT_EQ(game_poll_touchscreen_cmds(&dir), 0);
    EXPECT_EQ(dir.x, 3.0f);
    session.touch_controls = 1;
    touch_cmd = 0x40;
    EXPECT_EQ(game_poll_all_cmds(0, 0, &dir), 0x40);
    EXPECT_EQ(game_poll_all_cmds(1, 0, &dir), 0);  // only player 0 has the touch controls
    session.touch_controls = 0;
    touch_cmd = 0;
}

TEST_F(Game, InitClearsTheRecordButKeepsTheModifiers) {
    std::strcpy(game.mods[3].desc, "limp");
    game.clock = 99;
    game.team_charid[0] = 5;
    chara_get(5)->health = 3;
    main_select_custom_chars();
    game_ticks = 77;
    game_init();
    EXPECT_STREQ(game.mods[3].desc, "limp");
    EXPECT_EQ(game.clock, 0);
    EXPECT_EQ(game.team_charid[0], 0);
    EXPECT_EQ(chara_get(5)->health, 0);
    EXPECT_EQ(game.mode, GAME_MODE_TITLE);
    EXPECT_EQ(game.vehicle.max_gas, 100.0f);
    EXPECT_EQ(game.clr_near_tile.g, 1.0f);
    EXPECT_EQ(game_ticks, 0);
    EXPECT_EQ(game_characters, game.characters);  // the game pool is the active one
}

TEST_F(Game, SeededGeneratorReplaysAndLeavesTheGlobalOneAlone) {
    game.gameseed = 1;
    EXPECT_EQ(game_mrand(), 24869);
    EXPECT_EQ(game_mrand(), 39114);
    EXPECT_EQ(game_mrand(), 13015);
    auto run = [] {
        std::vector<double> out;
        game.gameseed = 0xC0FFEE;
        for (int i = 0; i < 50; ++i) {
            out.push_back(game_rnd(-5, 9));
            out.push_back(game_frnd(0, 2));
            out.push_back(game_onein(3));
            out.push_back(game_rnd5050());
            out.push_back(game_rndsign());
        }
        return out;
    };
    uint32_t global = mrand_seed;
    std::vector<double> first = run();
    EXPECT_EQ(run(), first);
    EXPECT_EQ(mrand_seed, global);
    for (size_t i = 0; i < first.size(); i += 5) ASSERT_TRUE(first[i] >= -5 && first[i] <= 9);
}

TEST_F(Game, TeamStatusRecruitAndDecruit) {
    member(1, -1, 3);
    member(2, -1, 3);
    EXPECT_EQ(game_chara_recruit(1, LOCATION_ROAD), 0);  // returns the leader before
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(game_chara_recruit(2, LOCATION_MISSION), 1);
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(chara_get(2)->location, LOCATION_MISSION);
    EXPECT_EQ(game_get_team_member(1), 2);
    EXPECT_EQ(game_get_team_member(2), 0);
    for (int id = 3; id <= 4; ++id) {
        member(id, -1, 3);
        game_chara_recruit(id, 0);
    }
    member(5, -1, 3);
    EXPECT_EQ(game_chara_set_team_status(5, TEAM_STATUS_RECRUITED), 0);  // the team is full
    EXPECT_EQ(game_set_group_chara_location(1, LOCATION_ROAD), 1);  // the member of the first slot
    EXPECT_EQ(chara_get(1)->location, LOCATION_ROAD);
    EXPECT_EQ(chara_get(5)->team_status, TEAM_STATUS_NONE);
    EXPECT_EQ(game_chara_set_team_status(2, 7), 0);
    EXPECT_EQ(game_chara_set_team_status(300, 1), 0);  // no such character: logged
    EXPECT_STREQ(error_context_at(error_log_count())->text, "chara = chara_get(charid)");

    game.menu_selected_charid = 1;
    EXPECT_EQ(game_chara_decruit(1, TEAM_STATUS_GOOD_LEFT), 1);
    EXPECT_EQ(game.team_charid[0], 0);
    EXPECT_EQ(chara_get(1)->party, 0);
    EXPECT_EQ(game.leader_charid, 2);  // the first occupied slot takes over
    EXPECT_EQ(game.menu_selected_charid, 2);
    EXPECT_EQ(game_get_first_valid_team_member(), 2);
    EXPECT_EQ(game_set_group_chara_location(3, LOCATION_MISSION), 1);
    EXPECT_EQ(game_set_group_chara_location(1, LOCATION_MISSION), 0);  // not in the team
    EXPECT_EQ(game_set_group_chara_location(999, 0), -1);
    EXPECT_EQ(game_set_group_chara_location(0, LOCATION_MISSION), 0);  // the empty slot names no one
    EXPECT_EQ(game_chara_to_party(999, 1), 0);
    EXPECT_EQ(game_chara_to_party(3, 0), 1);
    EXPECT_EQ(chara_get(3)->party, 0);
}

TEST_F(Game, AbsenteesByDistanceMapAndContainer) {
    member(1, 0, 3);
    member(2, 1, 3);
    THING *leader = human_of(1, 100, 100);
    THING *buddy = human_of(2, 100 + 7 * 16, 100);
    EXPECT_FALSE(game_is_human_absent(buddy, leader));
    chara_get(2)->health = 1;  // the last point of health still counts
    buddy->mapid = 3;
    EXPECT_EQ(game_is_human_absent(buddy, leader), 1);  // scripts read the value itself
    buddy->mapid = 0;
    chara_get(2)->health = 3;
    buddy->pos.x = 100 + 8 * 16;  // exactly at the reach: still with the leader
    EXPECT_FALSE(game_is_human_absent(buddy, leader));
    buddy->pos.x = 100 + 9 * 16;
    EXPECT_TRUE(game_is_human_absent(buddy, leader));
    EXPECT_FALSE(game_is_human_absent_ex(buddy, leader, 10));
    EXPECT_FALSE(game_is_human_absent(leader, leader));
    EXPECT_FALSE(game_is_human_absent(buddy, nullptr));
    THING *last = nullptr;
    EXPECT_EQ(game_leader_count_party_absentees(leader, &last), 1);
    EXPECT_EQ(last, buddy);
    buddy->pos.x = 110;
    buddy->mapid = 3;
    EXPECT_TRUE(game_is_human_absent(buddy, leader));
    buddy->mapid = 0;
    buddy->inside_id = 44;
    EXPECT_TRUE(game_is_human_absent(buddy, leader));
    chara_get(2)->party = 0;
    EXPECT_FALSE(game_is_human_absent(buddy, leader));
}

TEST_F(Game, BuddyNineTilesAwayStaysBehindUnlessAll) {
    for (int all = 0; all <= 1; ++all) {
        game_things_init();
        std::memset(game.team_charid, 0, sizeof game.team_charid);
        game.mode = GAME_MODE_MISSION;
        CHARACTER *lead = member(1, 0, 3);
        CHARACTER *buddy = member(2, 1, 3);
        CHARACTER *temp = member(3, 2, 3);
        temp->temp = 1;
        CHARACTER *dead = member(4, 3, 0);
        buddy->loot[2] = 5;
        temp->loot[3] = 4;
        dead->loot[4] = 6;
        std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
        THING *lt = human_of(1, 100, 100);
        THING *bt = human_of(2, 100 + 9 * 16, 100);
        human_of(3, 100, 110);
        human_of(4, 100, 120);
        game.players[0] = lt;
        game.players[1] = bt;
        game_segue_to_ex(GAME_MODE_ROAD, all);
        EXPECT_EQ(buddy->team_status, all ? TEAM_STATUS_RECRUITED : TEAM_STATUS_MISSING) << all;
        EXPECT_EQ(buddy->location, all ? LOCATION_ROAD : LOCATION_MISSION) << all;
        EXPECT_EQ(game.trunk_loot[2], all ? 5 : 0) << all;
        EXPECT_EQ(buddy->cur_thingid, 0) << all;
        EXPECT_EQ(game.buddy_charid[1], all ? 2 : 0) << all;
        EXPECT_EQ(lead->location, LOCATION_ROAD) << all;
        EXPECT_EQ(game.buddy_charid[0], 1) << all;
        // Decruited by the transfer, then recycled by the road's entry.
        EXPECT_EQ(temp->team_status, 0) << all;
        EXPECT_EQ(temp->name[0], 0) << all;
        // Neither a hired hand nor the dead bring their loot to the trunk.
        EXPECT_EQ(game.trunk_loot[3], 0) << all;
        EXPECT_EQ(game.trunk_loot[4], 0) << all;
        EXPECT_EQ(game.team_charid[3], 0) << all;
        EXPECT_EQ(game.mode, GAME_MODE_ROAD);
        EXPECT_EQ(state_current(), &driving_state_resume);
    }
}

TEST_F(Game, SegueToTheRoadFromTheRoadMovesNobody) {
    game.mode = GAME_MODE_ROAD;
    member(1, 0, 0);  // would be decruited as dead by a transfer
    EXPECT_EQ(game_segue_to_road(), 1);
    EXPECT_EQ(chara_get(1)->team_status, TEAM_STATUS_RECRUITED);
    EXPECT_EQ(state_current(), &driving_state_resume);
    EXPECT_NE(console_captured().find("GAME SEGUE 0 -> 0\n"), std::string::npos);
    EXPECT_NE(console_captured().find("NEWSTATE "), std::string::npos);
    // Other targets only set the mode and reverse the fade.
    session.fade_to = 20;
    EXPECT_EQ(game_segue_to(5), 1);
    EXPECT_EQ(game.mode, 5);
    EXPECT_EQ(session.fade_to, -20);
    game_segue_to_mission();
    EXPECT_EQ(game.mode, GAME_MODE_MISSION);
    EXPECT_EQ(state_current(), &game_running_mission_state);  // the start state moves on at once
}

TEST_F(Game, MissionStartDropsTheDeadAndPlacesTheRest) {
    for (int id = 1; id <= 4; ++id) member(id, id - 1, id == 3 ? 0 : 3);
    game.leader_charid = 1;
    game_start_mission();
    EXPECT_EQ(chara_get(3)->team_status, TEAM_STATUS_DIED);
    EXPECT_EQ(game.team_charid[2], 0);
    EXPECT_EQ(count_things(THING_HUMAN), 3);
    EXPECT_EQ(chara_get(4)->location, LOCATION_MISSION);
    THING *leader = player_get();
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->charid, 1);
    EXPECT_EQ(leader->pos.x, 0.0f);  // walks in from the left
    EXPECT_EQ(leader->pos.y, 23 * 16 - 48.0f);
    EXPECT_EQ(leader->vel.x, 2.0f);
    EXPECT_EQ(leader->stun, 30);
    EXPECT_EQ(game.clock, 28800);
    EXPECT_EQ(game.mode, GAME_MODE_MISSION);
    EXPECT_EQ(game.mission.zombie_nightspawn, 20);
    EXPECT_EQ(game.mission.edge_spawn[3], 1);
    EXPECT_EQ(game.curmapview, 0);
    EXPECT_EQ(camera.x, leader->pos.x);
    {
        MapSelection region(0);  // the region the generator made
        EXPECT_EQ(map_tiles_w(), 40);
        EXPECT_EQ(map_tiles_h(), 23);
    }
    EXPECT_EQ(mapgen_room(0)->active, 1);  // the start room is alerted
    EXPECT_EQ(mapgen_room(0)->alert_x, camera.x);
    EXPECT_EQ(mapgen_room(0)->alert_strength, 0.0f);  // a quiet alert, without its flag
    EXPECT_EQ(mapgen_room(0)->alert_flag, 0);
}

// Each member starts with the first weapon it carries in hand, bare hands
// only when it carries none.
TEST_F(Game, MissionStartPutsTheFirstWeaponCarriedInHand) {
    const struct {
        int a, b, c, in_hand;
    } rows[] = {{1000, 1001, 0, 0}, {0, 1005, 1000, 1}, {0, 0, 1006, 2}, {0, 0, 0, 0}};
    for (const auto &r : rows) {
        game_things_init();
        CHARACTER *c = member(1, 0, 3);
        c->weapona = r.a, c->weaponb = r.b, c->weaponc = r.c;
        game.leader_charid = 1;
        game_start_mission();
        THING *h = player_get();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->weapon_slot_using, r.in_hand) << r.a << " " << r.b << " " << r.c;
        EXPECT_EQ(human_wielded_weapon(h), r.in_hand == 0 ? r.a : r.in_hand == 1 ? r.b : r.c);
    }
}

TEST_F(Game, MissionStartTakesTheRestingOnlyWithNoRest) {
    member(1, 0, 3);
    member(2, 1, 3, 0);
    game.leader_charid = 1;
    for (int no_rest = 0; no_rest <= 1; ++no_rest) {
        regiondef_here()->no_rest = no_rest;
        chara_get(2)->party = 0;
        chara_get(2)->location = LOCATION_ROAD;
        game_start_mission();
        EXPECT_EQ(count_things(THING_HUMAN), 1 + no_rest) << no_rest;
        EXPECT_EQ(chara_get(2)->location, no_rest ? LOCATION_MISSION : LOCATION_ROAD) << no_rest;
    }
}

TEST_F(Game, MissionStartThroughTheEntranceOfAClosedRegion) {
    member(1, 0, 3);
    game.leader_charid = 1;
    roomdef_init();
    locationdef_init();
    roomdef_parse_room(":map 1 :tags closet :size 6 6 :tiles 222222 333333 211112 211112 222222 333333");
    locationdef_add();
    locationdef_set_entry_tags("closet");
    locationdef_add_roomdef_choice("closet");
    locationdef_set_roomdef_count(50);
    locationdef_set_roomdef_weight(1);
    regiondef_start_locdef_choice("");
    regiondef_set_locdef_count(5);
    regiondef_set_locdef_weight(1);
    regiondef_here()->no_outside = 1;
    game.vehicle.which = 1;  // no car in a closed region
    game_start_mission();
    THING *leader = player_get();
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(game_vehicle(), nullptr);
    EXPECT_NE(leader->mapid, 0);  // through the yard's door into the entry room
    EXPECT_EQ(leader->stun, 15);
    EXPECT_EQ(leader->vel.y, -1.0f);
    EXPECT_EQ(leader->leaveok, 0);
    EXPECT_EQ(game.curmapview, leader->mapid);
    EXPECT_EQ(map_selected(), leader->mapid);
    EXPECT_EQ(mapgen_room(0)->active, 0);  // no alert in a closed region
}

TEST_F(Game, MissionStartWithTheCar) {
    member(1, 0, 3);
    game.leader_charid = 1;
    game.vehicle.which = 1;
    session.vehicle_default_cyoa = 77;
    game_start_mission();
    THING *car = game_vehicle();
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->tileflags, TILEFLAG_NO_EDGE_LIMIT);
    EXPECT_EQ(car->cyoa, 77u);
    EXPECT_EQ(car->destpos.x, 40 * 16 / 2.0f);  // drives in
    THING *leader = player_get();
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->inside_id, car->id);
    EXPECT_EQ(camera.x, scaled_w * 0.375f);
    // Driving out keeps its lane within 16 pixels, else takes the lane 8 above the car.
    car->pos.y = 300.0f;
    car->destpos.y = 316.0f;
    game_vehicle_driveout();
    EXPECT_EQ(car->destpos.x, 40 * 16 + 400.0f);
    EXPECT_EQ(car->destpos.y, 316.0f);
    car->destpos.y = 317.0f;
    game_vehicle_driveout();
    EXPECT_EQ(car->destpos.y, 292.0f);
    game_set_vehicle(nullptr);
    EXPECT_EQ(game_vehicle(), nullptr);
    game_vehicle_drivein();  // nothing without a car
}

TEST_F(Game, MissionStartWithoutALeaderLogsAndStops) {
    game_start_mission();
    EXPECT_EQ(player_get(), nullptr);
    EXPECT_STREQ(error_context_at(error_log_count())->text, "player_get()");
    EXPECT_EQ(game.curmapview, -1);
}

TEST_F(Game, FollowingLinks) {
    member(1, 0, 3);
    THING *leader = human_of(1, 50, 50);
    leader_set_thing(leader);
    TILE *door = map_tile(3, 3);
    door->id = TILE_LINK_DOOR;
    door->roomid = 2;
    door->destx = 4;
    door->desty = 6;
    EXPECT_EQ(game_link_get_roomid(door), 2);
    EXPECT_EQ(game_link_get_roomid(map_tile(1, 1)), -1);  // plain floor
    game.curmapview = 0;

    EXPECT_EQ(game_follow_link(leader, door, 3, 3), 1);
    EXPECT_EQ(leader->mapid, 2);
    EXPECT_EQ(leader->pos.x, 4 * 16 + 8.0f);
    EXPECT_EQ(game.curmapview, 2);
    EXPECT_EQ(camera.y, 6 * 16 + 8.0f);

    // A room map that was never made: nothing moves, the view stays.
    map_select(0);
    game.curmapview = 0;
    leader->mapid = 0;
    door->roomid = 9;
    EXPECT_EQ(game_follow_link(leader, door, 3, 3), 0);
    EXPECT_EQ(leader->mapid, 0);
    EXPECT_EQ(game.curmapview, 0);

    // Others need leave, a destination and a live thing that is not carried.
    door->roomid = 2;
    THING *other = human_of(1, 50, 50);
    EXPECT_EQ(game_follow_link(other, door, 3, 3), 0);
    other->leaveok = 1;
    other->carrierid = 5;
    EXPECT_EQ(game_follow_link(other, door, 3, 3), 0);
    other->carrierid = 0;
    EXPECT_EQ(game_follow_link(other, door, 3, 3), 1);
    EXPECT_EQ(game.curmapview, 0);  // the view follows the leader only
    THING *item = thing_new(THING_ITEM);
    item->leaveok = 1;
    EXPECT_EQ(game_follow_link(item, door, 3, 3), 0);

    // The leader refuses the way out of a closed region.
    regiondef_here()->no_outside = 1;
    door->roomid = 0;
    session.main_event_count = 0;
    EXPECT_EQ(game_follow_link(leader, door, 3, 3), 0);
    ASSERT_EQ(session.main_event_count, 1);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_MISSION_LOCATION_LEAVE);
    // Not linked yet, a door naming no location is the way out too.
    door->destx = door->desty = 0;
    session.main_event_count = 0;
    EXPECT_EQ(game_follow_link(leader, door, 3, 3), 0);
    ASSERT_EQ(session.main_event_count, 1);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_MISSION_LOCATION_LEAVE);
    EXPECT_EQ(leader->mapid, 0);
    door->destx = 4;
    door->desty = 6;
    door->locationid = 200;  // names no location in use: the link cannot be made
    regiondef_here()->no_outside = 0;
    door->roomid = 0;
    door->destx = door->desty = 0;
    EXPECT_EQ(game_follow_link(leader, door, 3, 3), 0);  // the door could not be linked
}

TEST_F(Game, MapSwitchRunsItsEventsOnceAndAlwaysResets) {
    game.curmapview = 0;
    map_add_dynamic_light(40, 40, 1, 1, 1, 16);
    map_select(3);
    map_add_dynamic_light(40, 40, 1, 1, 1, 16);
    map_select(0);
    game.light_mode = 1;
    game_switch_to_map(3);
    EXPECT_EQ(map_selected(), 3);
    EXPECT_EQ(map_tile(2, 2)->dynamic_light[0].r, 0.0f);
    ASSERT_EQ(session.main_event_count, 1);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_MISSION_CHANGE_MAP_VIEW);
    EXPECT_EQ(timelight_count(), 11);
    EXPECT_EQ(game.light_mode, 1);  // kept in a room
    game_switch_to_map(3);
    EXPECT_EQ(session.main_event_count, 1);  // the same map: no events
    game_switch_to_map(0);
    EXPECT_EQ(game.light_mode, 0);
}

TEST_F(Game, AlertRestoresTheSelectionAndWakesTheZombiesAround) {
    game.map_count = 2;
    // A view of 240 by 160 around tile (10, 10): 17 columns from 2 to 18, 12 rows from 4 to 15.
    struct Stored { int x, y; bool woken; };
    const Stored stored[] = {
        {10, 10, true}, {0, 0, false},
        {2, 4, true},   {18, 15, true},   // the window's first and last corners
        {1, 4, false},  {2, 3, false},    // one tile before them
        {19, 15, false}, {18, 16, false},  // and one past
    };
    map_select(1);
    for (const Stored &s : stored) {
        map_tile(s.x, s.y)->pickle.hitpoints = 1;
        map_tile(s.x, s.y)->id = TILE_FLOOR;  // a kind a stored zombie comes back on
    }
    map_select(0);
    game_alert_room_ex(1, 160, 160, 2.5f, 1);
    EXPECT_EQ(map_selected(), 0);
    ROOM *room = mapgen_room(1);
    EXPECT_EQ(room->alert_x, 160.0f);
    EXPECT_EQ(room->alert_strength, 2.5f);
    EXPECT_EQ(room->alert_flag, 1);
    EXPECT_EQ(room->active, 1);
    map_select(1);
    for (const Stored &s : stored) EXPECT_EQ(tile_is_pickled(map_tile(s.x, s.y)), s.woken ? 0 : 1) << s.x << " " << s.y;
    map_select(0);
    game_alert_room(5, 1, 1, 1);  // no ROOM record: the selection is still restored
    EXPECT_EQ(map_selected(), 0);
    // A map id no map can have (a door's room byte of 255) keeps the selection too.
    for (int bad : {255, -1, 1000}) {
        map_select(1);
        game_alert_room_ex(bad, 1, 1, 1, 0);
        EXPECT_EQ(map_selected(), 1) << bad;
    }

    // Views cut at the map's left and top edges, around tile (0, 0): 17 columns from -8, rows to 5;
    // 16 columns from -7.5, which take column 0 twice, to 7.
    struct Cut { int view_w; Stored tiles[4]; };
    const Cut cuts[] = {
        {240, {{0, 0, true}, {8, 5, true}, {9, 5, false}, {8, 6, false}}},
        {224, {{0, 0, true}, {7, 5, true}, {8, 5, false}, {7, 6, false}}},
    };
    for (const Cut &c : cuts) {
        map_select(1);
        for (const Stored &s : c.tiles) {
            map_tile(s.x, s.y)->pickle.hitpoints = 1;
            map_tile(s.x, s.y)->id = TILE_FLOOR;
        }
        scaled_w = c.view_w;
        game_alert_room_ex(1, 8, 8, 0.0f, 0);
        for (const Stored &s : c.tiles)
            EXPECT_EQ(tile_is_pickled(map_tile(s.x, s.y)), s.woken ? 0 : 1) << c.view_w << ": " << s.x << " " << s.y;
    }

    // A view 302 columns wide from tile -254 (to 46): the map's 32 columns lie past the 255th.
    map_select(1);
    const Stored wide[] = {{0, 10, true}, {31, 10, true}, {20, 4, true}, {20, 3, false}};
    for (const Stored &s : wide) {
        map_tile(s.x, s.y)->pickle.hitpoints = 1;
        map_tile(s.x, s.y)->id = TILE_FLOOR;
    }
    scaled_w = 4800;
    game_alert_room_ex(1, -1664, 160, 0.0f, 0);
    for (const Stored &s : wide) EXPECT_EQ(tile_is_pickled(map_tile(s.x, s.y)), s.woken ? 0 : 1) << s.x << " " << s.y;

    map_select(1);
    game_clear_all_pickles();
    EXPECT_EQ(map_selected(), 1);
    EXPECT_EQ(tile_is_pickled(map_tile(0, 0)), 0);
}

TEST_F(Game, ZombifyGivesUpAfterAThousandTries) {
    map_clear_to(TILE_NONE);  // no tile a zombie may stand on
    uint32_t seed = mrand_seed, want = seed;
    for (int i = 0; i < 2000; ++i) mrand_ex(&want);  // two draws a try
    EXPECT_EQ(game_pos_zombify(100, 100, 5, 4), 0);
    EXPECT_EQ(mrand_seed, want);
    EXPECT_EQ(count_things(THING_ZOMBIE), 0);

    tiledef_init();
    map_clear_to(TILE_FLOOR);
    EXPECT_EQ(game_pos_zombify(100, 100, 5, 4), 5);
    EXPECT_EQ(count_things(THING_ZOMBIE), 5);
    game_debug_nozomb = 1;
    EXPECT_EQ(game_pos_zombify(100, 100, 5, 4), 0);
    game_debug_nozomb = 0;
    zombie_count = ZOMBIE_MAX - 1;  // the zombie limit is reached: the loop ends
    EXPECT_EQ(game_pos_zombify(100, 100, 5, 4), 1);
    thing_move_reset();
}

TEST_F(Game, ZombifyOnATinyMapKeepsItsSpreadAtOne) {
    map_init(1, 1);  // 16 pixels: the margin would turn the clamp around
    tiledef_init();
    map_clear_to(TILE_FLOOR);
    for (const int radius : {3, 0}) {  // no radius spreads by 1 too
        game_things_init();
        ASSERT_EQ(game_pos_zombify(8, 8, 20, radius), 20);
        int off = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            if (!things[id].id) continue;
            EXPECT_LE(std::abs(things[id].pos.x - 8), 1.0f);
            EXPECT_LE(std::abs(things[id].pos.y - 8), 1.0f);
            off += things[id].pos.x != 8 || things[id].pos.y != 8;
        }
        EXPECT_GT(off, 10) << radius;  // spread, not piled on the point
    }
}

TEST_F(Game, TextPadWrapsAndCuts) {
    const char *start = game_textpad_add("");
    std::string big(GAME_TEXTPAD_SIZE - 10 - 2, 'x');  // leaves 10 bytes after the empty text
    const char *a = game_textpad_add(big.c_str());
    EXPECT_EQ(a, start + 1);
    const char *b = game_textpad_add("0123456789");  // needs 11
    EXPECT_EQ(b, start);
    EXPECT_STREQ(b, "0123456789");
    const char *c = game_textpad_add("abc");
    EXPECT_EQ(c, start + 11);
    // A text that needs exactly the bytes left goes at the end, and the next starts over.
    const std::string fill(GAME_TEXTPAD_SIZE - 15 - 10 - 1, 'z');  // leaves 10 bytes after "abc"
    game_textpad_add(fill.c_str());
    const char *e = game_textpad_add("012345678");  // needs 10
    EXPECT_EQ(e, start + GAME_TEXTPAD_SIZE - 10);
    EXPECT_STREQ(e, "012345678");
    EXPECT_EQ(game_textpad_add("q"), start);
    std::string huge(GAME_TEXTPAD_SIZE + 100, 'y');
    const char *d = game_textpad_add(huge.c_str());
    EXPECT_EQ(d, start);
    EXPECT_EQ(std::strlen(d), static_cast<size_t>(GAME_TEXTPAD_SIZE - 1));
    EXPECT_EQ(game_textpad_add(nullptr)[0], 0);
    EXPECT_STREQ(game_textpad_at(GAME_TEXTPAD_SIZE - 1), "");
    EXPECT_NE(game_textpad_at(GAME_TEXTPAD_SIZE), start + GAME_TEXTPAD_SIZE);  // past the pad: an empty text of its own
    EXPECT_STREQ(game_textpad_at(GAME_TEXTPAD_SIZE), "");
    EXPECT_STREQ(game_textpad_at(-1), "");
    // Texts outside the pad, on either side of it, have no offset in it.
    static const char before[] = "elsewhere";
    char after[8] = "stack";
    EXPECT_EQ(game_textpad_offset(before), -1);
    EXPECT_EQ(game_textpad_offset(after), -1);
    EXPECT_EQ(game_textpad_offset(nullptr), -1);
    EXPECT_EQ(game_textpad_offset(start), 0);
    EXPECT_EQ(game_textpad_offset(start + GAME_TEXTPAD_SIZE - 1), GAME_TEXTPAD_SIZE - 1);
    EXPECT_EQ(game_textpad_offset(start + GAME_TEXTPAD_SIZE), -1);
}

TEST_F(Game, TitleWorld) {
    // Junk lies about the title street far thicker than on a plain empty region.
    auto junk = [] {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) n += map_tile(x, y)->layers[2].spriteid != 0;
        return n;
    };
    mapgen_empty_region_gen(40, 20);
    const int plain = junk();
    game.mode = GAME_MODE_ROAD;
    game_title_setup();
    EXPECT_GT(junk(), 2 * plain + 20) << plain;
    EXPECT_EQ(game.mode, GAME_MODE_TITLE);
    EXPECT_EQ(game.base_lighting, 4000.0f);
    EXPECT_EQ(game.curmapview, 0);
    EXPECT_EQ(map_tiles_w(), 40);
    EXPECT_EQ(map_tiles_h(), 20);
    EXPECT_EQ(title_reset, 1);
    EXPECT_EQ(game.mission.zombie_activity_time, 60);
    int stored = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) stored += tile_is_pickled(map_tile(x, y));
    EXPECT_GT(stored, 200);  // about half of the 800 tiles
    EXPECT_LT(stored, 600);
    turtle.angle = 30;
    plots::start();
    game_title_render();
    EXPECT_FALSE(plots::seen().empty());  // the world picture
    EXPECT_EQ(turtle.angle, 30);
    plots::seen().clear();
    game.mode = GAME_MODE_ROAD;
    game_title_render();
    plots::stop();
    EXPECT_TRUE(plots::seen().empty());
}

TEST_F(Game, ColourSwapRotatesTheBackground) {
    BUTTON b{};
    b.bg = {0.1f, 0.2f, 0.3f, 0.4f};
    game_colour_swap(&b);
    EXPECT_EQ(b.bg.r, 0.3f);
    EXPECT_EQ(b.bg.g, 0.1f);
    EXPECT_EQ(b.bg.b, 0.2f);
    EXPECT_EQ(b.bg.a, 0.4f);
    game_colour_swap(nullptr);
}

// Map and location events seen by a script word: each event code in order.
std::vector<int> game_events_seen;
void word_game_event(fs_system *sys) { game_events_seen.push_back(fs_get_int(sys, -1)); }
const fs_func_row game_event_words[] = {{"game-event", word_game_event, 0}};
fs_handle boot_game_event_word() {
    if (script_init() != 0) return 0;
    fs_register_funcs(script_get_sys(), game_event_words);
    script_do(": on-view game-event ;");
    game_events_seen.clear();
    return script_find_word_handle("on-view");
}

TEST_F(Game, LeavingTheViewOfMapZeroRunsItsLeaveEvent) {
    const fs_handle handle = boot_game_event_word();
    ASSERT_NE(handle, 0u);
    game.map_count = 4;
    ASSERT_NE(mapgen_room(3), nullptr);
    mapgen_room(0)->events = handle;
    mapgen_room(3)->events = handle;
    game.curmapview = 0;
    game_switch_to_map(3);
    EXPECT_EQ(game_events_seen, (std::vector<int>{MAP_EVENT_VIEW_LEAVE, MAP_EVENT_VIEW_ENTER}));
    game_events_seen.clear();
    game.curmapview = -1;  // no view yet: nothing to leave
    game_switch_to_map(0);
    EXPECT_EQ(game_events_seen, (std::vector<int>{MAP_EVENT_VIEW_ENTER}));
}

TEST_F(Game, TheFlowEchoesToTheTextPadWhileAsked) {
    main_textpad_reset();
    game_segue_to(5);
    EXPECT_STREQ(main_textpad(), "");
    session.textpad_echo = 1;
    game.mode = GAME_MODE_ROAD;
    game_segue_to_road();
    const std::string pad = main_textpad();
    EXPECT_EQ(pad.rfind("GAME SEGUE 0 -> 0\nNEWSTATE ", 0), 0u) << pad;
    session.textpad_echo = 0;
}

TEST_F(Game, MissionStartTakesTheFirstPlacedWhenTheLeaderStaysBehind) {
    member(1, 0, 3);
    member(2, 1, 1);  // one point of health still goes
    game.leader_charid = 9;  // not in the team
    game.buddy_charid[1] = 2;
    game_start_mission();
    THING *leader = player_get();
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->charid, 1);
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(count_things(THING_HUMAN), 2);
    ASSERT_NE(game.players[1], nullptr);  // the buddy keeps the slot it left with
    EXPECT_EQ(game.players[1]->charid, 2);
    EXPECT_EQ(game.players[2], nullptr);
}

TEST_F(Game, MissionStartDecruitsTheDeadOfEverySlot) {
    member(1, 0, 0);
    member(2, 1, 3);
    member(3, 3, 0);
    game.leader_charid = 2;
    game_start_mission();
    EXPECT_EQ(chara_get(1)->team_status, TEAM_STATUS_DIED);
    EXPECT_EQ(chara_get(3)->team_status, TEAM_STATUS_DIED);
    EXPECT_EQ(game.team_charid[0], 0);
    EXPECT_EQ(game.team_charid[3], 0);
    EXPECT_EQ(count_things(THING_HUMAN), 1);
}

TEST_F(Game, MissionStartWipesBackOnlyFromAFade) {
    struct Row { int32_t fade_to; int32_t wipe, fade_after; };
    const Row rows[] = {{0, 0, 0}, {30, 1, -30}};
    for (const Row &r : rows) {
        member(1, 0, 3);
        game.leader_charid = 1;
        session.fade_to = session.fade_count = r.fade_to;
        session.wipe = 0;
        game_start_mission();
        EXPECT_EQ(session.wipe, r.wipe) << r.fade_to;
        EXPECT_EQ(session.fade_to, r.fade_after) << r.fade_to;
    }
}

TEST_F(Game, MissionStartWithoutATeamLeavesTheCarWhereItIs) {
    game.vehicle.which = 1;
    game_start_mission();
    THING *car = game_vehicle();
    ASSERT_NE(car, nullptr);
    EXPECT_NE(car->destpos.x, 40 * 16 / 2.0f);  // it does not drive in
    EXPECT_EQ(camera.x, 0.0f);
    EXPECT_EQ(camera.y, 0.0f);
}

TEST_F(Game, FollowingLinksByWhoGoesAndWhere) {
    member(1, 0, 3);
    member(2, 1, 3);
    THING *leader = human_of(1, 50, 50);
    THING *other = human_of(2, 50, 50);
    leader_set_thing(leader);
    enum { LEADER, OTHER };
    struct Row {
        const char *name;
        int who, health, from, roomid, destx, desty, no_outside;
        int went, mapid, refused;
    };
    const Row rows[] = {
        {"out of a room into an open region", LEADER, 3, 2, 0, 4, 6, 0, 1, 0, 0},
        {"dead, out of a closed region", LEADER, 0, 2, 0, 4, 6, 1, 1, 0, 0},
        {"at one health, out of a closed region", LEADER, 1, 2, 0, 4, 6, 1, 0, 2, 1},
        {"dead, through a linked door", LEADER, 0, 0, 2, 4, 6, 0, 1, 2, 0},
        {"dead, a door not linked yet", LEADER, 0, 0, 2, 0, 0, 0, 0, 0, 0},
        {"a destination on row 0", OTHER, 3, 0, 2, 4, 0, 0, 1, 2, 0},
        {"a door not linked yet", OTHER, 3, 0, 2, 0, 0, 0, 0, 0, 0},
    };
    for (const Row &r : rows) {
        THING *t = r.who == LEADER ? leader : other;
        chara_get(t->charid)->health = r.health;
        other->leaveok = 1;
        leader->mapid = other->mapid = r.from;
        leader->pos = other->pos = {50, 50, 0};
        game.curmapview = r.from;
        map_select(r.from);
        regiondef_here()->no_outside = r.no_outside;
        TILE *door = map_tile(3, 3);
        door->id = TILE_LINK_DOOR;
        door->roomid = static_cast<uint8_t>(r.roomid);
        door->destx = static_cast<uint8_t>(r.destx);
        door->desty = static_cast<uint8_t>(r.desty);
        session.main_event_count = 0;
        EXPECT_EQ(game_follow_link(t, door, 3, 3), r.went) << r.name;
        EXPECT_EQ(t->mapid, r.mapid) << r.name;
        int refusals = 0;
        for (int i = 0; i < session.main_event_count; ++i)
            refusals += session.main_events[i].event == MAIN_EVENT_MISSION_LOCATION_LEAVE;
        EXPECT_EQ(refusals, r.refused) << r.name;
        door->id = TILE_FLOOR;
        door->roomid = door->destx = door->desty = 0;
    }
    regiondef_here()->no_outside = 0;
    EXPECT_EQ(game_follow_link(nullptr, map_tile(3, 3), 3, 3), 0);
    EXPECT_EQ(game_follow_link(leader, nullptr, 3, 3), 0);
}

TEST_F(Game, TheLeaderTakesItsPlayersSlotAndTheView) {
    member(1, 0, 3);
    THING *t = human_of(1, 70, 90);
    t->mapid = 3;
    game.curmapview = 0;
    game.players[2] = t;
    game.leader_playerid = 7;  // past the four slots: the first
    leader_set_thing(t);
    EXPECT_EQ(game.players[0], t);
    EXPECT_EQ(game.players[1], nullptr);
    EXPECT_EQ(game.players[2], nullptr);  // no longer a buddy
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(game.curmapview, 3);
    EXPECT_EQ(camera.x, 70.0f);
    EXPECT_EQ(camera.y, 90.0f);
    game.players[0] = nullptr;
    game.leader_playerid = 4;  // the first past the slots
    leader_set_thing(t);
    EXPECT_EQ(game.players[0], t);
    // On the map in view the camera stays.
    camera.x = camera.y = 5;
    game.leader_playerid = 0;
    leader_set_thing(t);
    EXPECT_EQ(camera.x, 5.0f);
}

TEST_F(Game, AbsenceCountsEveryThingAndTheDistanceBothWays) {
    member(1, 0, 3);
    member(2, 1, 3);
    THING *buddy = human_of(2, 100, 100 + 9 * 16);  // the first thing of the table, straight below
    THING *leader = human_of(1, 100, 100);
    EXPECT_TRUE(game_is_human_absent(buddy, leader));
    EXPECT_EQ(game_leader_count_party_absentees(leader, nullptr), 1);
    // Only humans stand for their character.
    THING *z = thing_new(THING_ZOMBIE);
    z->charid = 2;
    z->pos = {900, 900, 0};
    EXPECT_FALSE(game_is_human_absent(z, leader));
    EXPECT_EQ(game_leader_count_party_absentees(leader, nullptr), 1);
}

TEST_F(Game, TheCarAndItsDrive) {
    THING *t = thing_new(THING_ITEM);
    game_set_vehicle(t);
    EXPECT_EQ(t->tileflags, TILEFLAG_NO_EDGE_LIMIT);  // a car may leave the map
    EXPECT_EQ(game_vehicle(), t);
    game_set_vehicle(nullptr);
    game_vehicle_driveout();  // nothing without a car
    EXPECT_EQ(game_vehicle(), nullptr);
}

TEST_F(Game, TheTouchStickFloatsUnlessItsRadiusReaches99) {
    session.touch_controls = 1;
    for (const auto &[radius, mode] : {std::pair{98, STICK_MODE_FLOATING}, {99, STICK_MODE_FREE}}) {
        settings[17] = radius;
        game_poll_touchscreen_cmds(nullptr);
        EXPECT_EQ(touch_stick.mode, mode) << radius;
    }
    // A stick pushed right gives its direction even with no upward part.
    settings[16] = 4;
    settings[17] = 40;
    touch_stick.active = 1;
    touch_stick.base_x = touch_stick.base_y = 100;
    touch_stick.knob_x = 140;
    touch_stick.knob_y = 100;
    VEC2 dir{3, 4};
    game_poll_all_cmds(0, 0, &dir);
    EXPECT_NEAR(dir.x, 1.0f, 1e-5);
    EXPECT_NEAR(dir.y, 0.0f, 1e-5);
    // An idle stick leaves the keys' direction.
    stick_init(&touch_stick);
    controls_set_mapping(0, CMD_RIGHT, 0, 0, K_D);
    keyevent[K_D] = INPUT_EVENT_PRESS;
    dir = VEC2{3, 4};
    game_poll_all_cmds(0, INPUT_EVENT_PRESS, &dir);
    EXPECT_EQ(dir.x, 1.0f);
    EXPECT_EQ(dir.y, 0.0f);
    keyevent[K_D] = 0;
    session.touch_controls = 0;
}

// Only a recruited member on the mission in the party goes to the road, its loot to the trunk.
TEST_F(Game, OnlyRecruitedPartyMembersOnTheMissionGoToTheRoad) {
    struct Row { const char *name; int status, location, party; bool moved; };
    const Row rows[] = {
        {"on the mission", TEAM_STATUS_RECRUITED, LOCATION_MISSION, 1, true},
        {"already on the road", TEAM_STATUS_RECRUITED, LOCATION_ROAD, 1, false},
        {"not recruited", TEAM_STATUS_FAMILIAR, LOCATION_MISSION, 1, false},
        {"out of the party", TEAM_STATUS_RECRUITED, LOCATION_MISSION, 0, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        std::memset(game.team_charid, 0, sizeof game.team_charid);
        std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
        game.mode = GAME_MODE_MISSION;
        member(1, 0, 3);
        game.players[0] = human_of(1, 100, 100);
        CHARACTER *c = member(2, r.status == TEAM_STATUS_RECRUITED ? 1 : -1, 3, r.party);
        c->team_status = static_cast<uint8_t>(r.status);
        c->loot[2] = 5;
        game.players[3] = human_of(2, 110, 100);  // the last player's
        c->location = static_cast<uint8_t>(r.location);
        game_segue_to_ex(GAME_MODE_ROAD, 0);
        EXPECT_EQ(game.trunk_loot[2], r.moved ? 5 : 0) << r.name;
        EXPECT_EQ(game.buddy_charid[3], r.moved ? 2 : 0) << r.name;
    }
}

TEST_F(Game, ClearingPicklesKeepsToTheMapsInUse) {
    game.map_count = 1;
    map_select(1);
    map_tile(2, 2)->pickle.hitpoints = 1;
    map_select(0);
    map_tile(2, 2)->pickle.hitpoints = 1;
    game_clear_all_pickles();
    EXPECT_EQ(tile_is_pickled(map_tile(2, 2)), 0);
    map_select(1);
    EXPECT_EQ(tile_is_pickled(map_tile(2, 2)), 1);
    // With every map in use the last, 254, is cleared too.
    map_select(254);
    ASSERT_EQ(map_init(4, 4), 1);
    map_tile(2, 2)->pickle.hitpoints = 1;
    map_select(0);
    game.map_count = MAP_COUNT;
    game_clear_all_pickles();
    map_select(254);
    EXPECT_EQ(tile_is_pickled(map_tile(2, 2)), 0);
    map_select(0);
}

TEST_F(Game, ZombifyKeepsToTilesZombiesMayStandOn) {
    tiledef_init();
    map_clear_to(TILE_NONE);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) map_set_tile(x, y, TILE_FLOOR);  // the top left only
    ASSERT_EQ(game_pos_zombify(300, 300, 40, 5), 40);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        if (!things[id].id) continue;
        EXPECT_LT(things[id].pos.x, 320.0f);
        EXPECT_LT(things[id].pos.y, 320.0f);
    }
    // Floor right of and below (160, 160) only, zombified around that corner: each stands on floor.
    game_things_init();
    map_clear_to(TILE_NONE);
    for (int y = 10; y < 32; ++y)
        for (int x = 10; x < 32; ++x) map_set_tile(x, y, TILE_FLOOR);
    ASSERT_EQ(game_pos_zombify(160, 160, 60, 5), 60);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        if (!things[id].id) continue;
        EXPECT_GE(things[id].pos.x, 160.0f);
        EXPECT_GE(things[id].pos.y, 160.0f);
    }
}

TEST_F(Game, AChanceOfZeroStoresNoZombieEvenOnTheLowestDraw) {
    map_init(3, 2);
    tiledef_init();
    map_clear_to(TILE_FLOOR);
    // A seed whose second draw is the lowest of all.
    uint32_t seed = 1;
    for (;; ++seed) {
        uint32_t s = seed;
        frnd_ex(&s, 0, 1);
        if (frnd_ex(&s, 0, 1) == 0.0f) break;
    }
    mrand_seed = seed;
    uint32_t want = seed;
    for (int i = 0; i < 3 * 2; ++i) mrand_ex(&want);  // one draw a tile
    auto stored = [] {
        int n = 0;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) n += tile_is_pickled(map_tile(x, y));
        return n;
    };
    game_room_zombify_chance(0);
    EXPECT_EQ(mrand_seed, want);
    EXPECT_EQ(stored(), 0);
    // A chance of 1 stores one on every tile: the draws run from 0 to 1.
    game_room_zombify_chance(1);
    EXPECT_EQ(stored(), 3 * 2);
}

}  // namespace
