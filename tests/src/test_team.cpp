// The party model: team queries, the trunk, the load-up, the role rules, the
// hearts and the road panel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "plot_recorder.h"
#include "screen_kit.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/regiondef.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/weapons.h"

namespace {

enum { kPistol = 3, kShotgun = 4, kRifle = 5, kLighter = 6 };

class TeamModel : public testing::Test {
protected:
    void SetUp() override {
        kit::use_layout();
        kit::reset_shell();
        std::memset(game.trunk, 0, sizeof game.trunk);
        std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
        std::memset(game.team_charid, 0, sizeof game.team_charid);
        std::memset(game.mods, 0, sizeof game.mods);
        game.leader_charid = game.menu_selected_charid = 0;
        game.mode = GAME_MODE_ROAD;
        weapon_info(kPistol)->stack_max = 5;
        weapon_info(kShotgun)->stack_max = 1;
        weapon_info(kRifle)->ammo_type = LOOT_RIFLE;
        weapon_info(kRifle)->ammo_max = 10;
        weapon_info(kLighter)->stack_as_charges = 1;
        weapon_info(kLighter)->stack_max = 100;
    }
    CHARACTER *member(int id, int slot) {
        chara_new_ex(id);
        CHARACTER *c = chara_get(id);
        c->health = 5;
        c->team_status = TEAM_STATUS_RECRUITED;
        c->location = LOCATION_ROAD;
        c->party = 1;
        game.team_charid[slot] = id;
        return c;
    }
    static void trunk(int slot, int weapon, int count) { game.trunk[slot] = {weapon, count}; }
};

TEST_F(TeamModel, TrunkRules) {
    EXPECT_EQ(team_add_trunk_weapon(kPistol, 300), 1);  // one stack, kept within a byte
    EXPECT_EQ(game.trunk[0].weapon, kPistol);
    EXPECT_EQ(game.trunk[0].count, 255);
    EXPECT_EQ(team_count_trunk_weapon(-1), 255);

    std::memset(game.trunk, 0, sizeof game.trunk);
    trunk(3, kPistol, 2), trunk(9, kPistol, 4), trunk(5, kLighter, 7), trunk(11, kLighter, 8);
    team_organize_trunk();
    EXPECT_EQ(game.trunk[3].count, 6);
    EXPECT_EQ(game.trunk[9].weapon, 0);
    EXPECT_EQ(game.trunk[5].count, 7);  // charges stay apart
    EXPECT_EQ(game.trunk[11].count, 8);
    EXPECT_EQ(team_clear_trunk_weapon(kLighter), 15);
    EXPECT_EQ(team_count_trunk_weapon(kLighter), 0);
    EXPECT_EQ(team_count_trunk_weapon(kPistol), 6);
    trunk(13, 1, 4);  // weapon 1 is a weapon like any in the whole count
    EXPECT_EQ(team_count_trunk_weapon(-1), 10);
    trunk(13, 0, 0);

    // The first slot gathers its kind like any.
    std::memset(game.trunk, 0, sizeof game.trunk);
    trunk(0, kPistol, 2), trunk(6, kPistol, 3);
    team_organize_trunk();
    EXPECT_EQ(game.trunk[0].count, 5);
    EXPECT_EQ(game.trunk[6].weapon, 0);

    // Added charges take a slot of their own; the last two slots merge like any.
    std::memset(game.trunk, 0, sizeof game.trunk);
    trunk(0, kLighter, 7);
    EXPECT_EQ(team_try_add_trunk_weapon(kLighter, 3), 1);
    EXPECT_EQ(game.trunk[0].count, 7);
    EXPECT_EQ(game.trunk[1].weapon, kLighter);
    EXPECT_EQ(game.trunk[1].count, 3);
    std::memset(game.trunk, 0, sizeof game.trunk);
    trunk(GAME_TRUNK_WEAPONS - 2, kPistol, 1), trunk(GAME_TRUNK_WEAPONS - 1, kPistol, 2);
    team_organize_trunk();
    EXPECT_EQ(game.trunk[GAME_TRUNK_WEAPONS - 2].count, 3);
    EXPECT_EQ(game.trunk[GAME_TRUNK_WEAPONS - 1].weapon, 0);
}

TEST_F(TeamModel, FullTrunkTryChangesNothingWhileAddOverwritesTheCan) {
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) trunk(i, 100 + i, 1);
    EXPECT_EQ(team_try_add_trunk_weapon(kPistol, 2), 0);
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) EXPECT_EQ(game.trunk[i].weapon, 100 + i);
    EXPECT_EQ(team_add_trunk_weapon(kPistol, 400), -1);  // the script word's documented overwrite
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, kPistol);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].count, 255);
}

TEST_F(TeamModel, MovesBetweenSlotAndTrunk) {
    CHARACTER *c = member(1, 0);
    c->weapona = kShotgun;
    trunk(4, kPistol, 3);
    EXPECT_EQ(move_stack_between_trunk(c, 0, 4), 1);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(c->stackeda, 3);
    EXPECT_EQ(game.trunk[4].weapon, kShotgun);
    EXPECT_EQ(team_count_trunk_weapon(kPistol), 0);

    // a pistol stack of 7 into an empty slot: 5 fit, 2 stay behind; of 6, the one stays
    for (const int rest : {2, 1}) {
        c->weaponb = 0;
        trunk(6, kPistol, 5 + rest);
        EXPECT_EQ(move_stack_between_trunk(c, 1, 6), 1);
        EXPECT_EQ(c->stackedb, 5);
        EXPECT_EQ(game.trunk[6].weapon, kPistol) << rest;
        EXPECT_EQ(game.trunk[6].count, rest);
    }

    error_clear_log();
    EXPECT_EQ(move_stack_between_trunk(c, 0, 15), 0);  // the first slot past the trunk
    ASSERT_NE(error_context_at(0), nullptr);
    EXPECT_STREQ(error_context_at(0)->text, "trunkslot < 15");
    error_clear_log();
    EXPECT_EQ(move_stack_between_trunk(c, 0, -1), 0);
    ASSERT_NE(error_context_at(0), nullptr);
    EXPECT_STREQ(error_context_at(0)->text, "trunkslot < 15");
    EXPECT_STREQ(error_context_at(0)->file, "src/team_popups");

    // The first slot past the member's own moves nothing.
    c->carrying.slot_count = 2;
    trunk(8, kPistol, 3);
    EXPECT_EQ(move_stack_between_trunk(c, 2, 8), 0);
    EXPECT_EQ(game.trunk[8].count, 3);
    c->carrying.slot_count = 3;
    // Charges never merge: the slot's lighter and the trunk's trade places.
    c->weaponc = kLighter;
    c->stackedc = 5;
    trunk(10, kLighter, 7);
    EXPECT_EQ(move_stack_between_trunk(c, 2, 10), 1);
    EXPECT_EQ(c->weaponc, kLighter);
    EXPECT_EQ(c->stackedc, 7);
    EXPECT_EQ(game.trunk[10].weapon, kLighter);
    EXPECT_EQ(game.trunk[10].count, 5);
    // A stack onto a stack of its own weapon joins it; a trunk stack that just
    // fits an empty slot leaves the trunk slot empty.
    c->weaponb = kPistol;
    c->stackedb = 2;
    trunk(12, kPistol, 3);
    EXPECT_EQ(move_stack_between_trunk(c, 1, 12), 1);
    EXPECT_EQ(c->weaponb, 0);
    EXPECT_EQ(game.trunk[12].count, 5);
    EXPECT_EQ(move_stack_between_trunk(c, 1, 12), 1);
    EXPECT_EQ(c->weaponb, kPistol);
    EXPECT_EQ(c->stackedb, 5);
    EXPECT_EQ(game.trunk[12].weapon, 0);
    EXPECT_EQ(game.trunk[12].count, 0);

    // A trunk stack too big for the slot leaves its rest where it was: the
    // slot's own weapon goes to the first free trunk slot, not the can.
    std::memset(game.trunk, 0, sizeof game.trunk);
    c->weapona = kShotgun;
    c->stackeda = 1;
    trunk(4, kPistol, 7);
    EXPECT_EQ(move_stack_between_trunk(c, 0, 4), 1);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(c->stackeda, 5);
    EXPECT_EQ(game.trunk[4].count, 2);
    EXPECT_EQ(game.trunk[0].weapon, kShotgun);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 0);
    // With a stack of its own kind in the trunk it joins that one, empty slots before it or not.
    std::memset(game.trunk, 0, sizeof game.trunk);
    c->weapona = kShotgun;
    c->stackeda = 1;
    trunk(4, kPistol, 7), trunk(5, kShotgun, 1);
    EXPECT_EQ(move_stack_between_trunk(c, 0, 4), 1);
    EXPECT_EQ(game.trunk[5].weapon, kShotgun);
    EXPECT_EQ(game.trunk[5].count, 2);
    EXPECT_EQ(game.trunk[0].weapon, 0);
    // A full trunk with no room for the slot's weapon refuses, and both stay.
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) trunk(i, 100 + i, 1);
    trunk(4, kPistol, 7);
    c->weapona = kShotgun;
    c->stackeda = 1;
    EXPECT_EQ(move_stack_between_trunk(c, 0, 4), 0);
    EXPECT_EQ(c->weapona, kShotgun);
    EXPECT_EQ(game.trunk[4].count, 7);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 100 + TEAM_TRUNK_TRASH);
}

// Weapon 0 is "none" and the trunk ends at its last slot: neither draws anything.
TEST_F(TeamModel, OnlyARealWeaponInARealTrunkSlotIsDrawn) {
    plots::fake_sheet();
    weapon_info(0)->spriteid = weapon_info(kPistol)->spriteid = 4000;
    struct Row { int id, plots; };
    weapon_info(1)->spriteid = 4000;
    for (const Row &r : {Row{kPistol, 2}, Row{1, 2}, Row{0, 0}, Row{-1, 0}, Row{WEAPON_COUNT, 0}}) {
        plots::start();
        team_draw_weapon_sprite(r.id);
        EXPECT_EQ(plots::count_of(4000), r.plots) << r.id;
    }
    // Past the trunk lies the first pool character: a button there must not read it as a stack.
    const CHARACTER first = game.characters[0];
    const GAME_TRUNK_WEAPON lure{kPistol, 1};
    std::memcpy(&game.characters[0], &lure, sizeof lure);
    BUTTON b{};
    b.tag = 2;  // a trunk slot
    for (const Row &r : {Row{TEAM_TRUNK_TRASH, 2}, Row{GAME_TRUNK_WEAPONS, 0}}) {
        trunk(TEAM_TRUNK_TRASH, kPistol, 1);
        b.id = r.id;
        plots::start();
        trunk_slot_btn(&b, BUTTON_MSG_CAPTION);
        EXPECT_EQ(plots::count_of(4000), r.plots) << r.id;
    }
    plots::stop();
    game.characters[0] = first;
    plots::drop_sheet();
}

TEST_F(TeamModel, LoadUpTakesWhatTheWeaponsNeed) {
    CHARACTER *c = member(1, 0);
    c->weapona = kRifle;
    c->loot[LOOT_FOOD] = 20;
    c->loot[LOOT_RIFLE] = 4;
    game.trunk_loot[LOOT_RIFLE] = 3;
    fill_ammo_and_fuel(c);
    EXPECT_EQ(c->loot[LOOT_FOOD], 0);
    EXPECT_EQ(c->loot[LOOT_RIFLE], 7);
    EXPECT_EQ(game.trunk_loot[LOOT_FOOD], 20);
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 0);

    // script bytes outside the loot kinds count as none
    weapon_info(kRifle)->ammo_type = 9;
    weapon_info(kRifle)->fuel_type = 200;
    c->loot[LOOT_RIFLE] = 0;
    game.trunk_loot[LOOT_RIFLE] = 5;
    fill_ammo_and_fuel(c);
    EXPECT_EQ(c->loot[LOOT_RIFLE], 0);
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 5);
    // the last kind is a kind
    weapon_info(kRifle)->ammo_type = LOOT_KINDS - 1;
    weapon_info(kRifle)->fuel_type = 0;
    game.trunk_loot[LOOT_KINDS - 1] = 20;
    fill_ammo_and_fuel(c);
    EXPECT_EQ(c->loot[LOOT_KINDS - 1], 10);
    EXPECT_EQ(game.trunk_loot[LOOT_KINDS - 1], 10);

    std::strcpy(weapon_info(kRifle)->name, "Rifle");
    weapon_info(kRifle)->ammo_type = LOOT_RIFLE;
    update_weapon_info_text(kRifle);
    EXPECT_STREQ(team_weapon_info_text, "Rifle uses \267 10 of 5");
    std::strcpy(weapon_info(kShotgun)->name, "Axe");
    update_weapon_info_text(kShotgun);
    EXPECT_STREQ(team_weapon_info_text, "AXE");

    // A fuel weapon in every slot: each one's fill is added up, and the line names the fuel.
    weapon_info(kRifle)->ammo_type = 0;
    weapon_info(kRifle)->fuel_type = LOOT_GAS;
    weapon_info(kRifle)->fuel_max = 40;
    c->weaponb = c->weaponc = kRifle;
    c->loot[LOOT_GAS] = 10;
    game.trunk_loot[LOOT_GAS] = 200;
    fill_ammo_and_fuel(c);
    EXPECT_EQ(c->loot[LOOT_GAS], 120);
    EXPECT_EQ(game.trunk_loot[LOOT_GAS], 90);
    update_weapon_info_text(kRifle);
    EXPECT_STREQ(team_weapon_info_text, "Rifle uses \271 40 of 90");
    weapon_info(kRifle)->fuel_type = weapon_info(kRifle)->fuel_max = 0;
}

TEST_F(TeamModel, Queries) {
    EXPECT_EQ(team_random(), 0);
    EXPECT_EQ(team_random_order(7, 5), 0);
    EXPECT_EQ(team_count(), 0);
    member(4, 1)->location = LOCATION_MISSION;
    member(6, 3)->health = 0;
    CHARACTER *t = member(8, 2);
    t->location = LOCATION_MISSION;
    t->temp = 1;
    game.leader_charid = 8;
    EXPECT_EQ(team_count(), 3);
    EXPECT_EQ(team_count_loc(LOCATION_MISSION), 2);
    EXPECT_EQ(team_count_loc_ex(-1, 1), 2);
    EXPECT_EQ(team_at_loc(0, LOCATION_MISSION), 4);
    EXPECT_EQ(team_at_loc(1, LOCATION_MISSION), 8);
    EXPECT_EQ(team_at_loc(2, LOCATION_MISSION), 0);
    EXPECT_EQ(team_count_temps(), 1);
    EXPECT_EQ(team_count_permanent_members(), 1);
    // Record 0 is nobody's, even alive and at the mission: the empty slot 0 counts for nothing.
    const CHARACTER none = game.characters[0];
    game.characters[0].health = 5;
    game.characters[0].location = LOCATION_MISSION;
    EXPECT_EQ(team_at_loc(0, LOCATION_MISSION), 4);
    EXPECT_EQ(team_count_loc(LOCATION_MISSION), 2);
    game.characters[0] = none;
    EXPECT_EQ(team_leader_slot(), 2);
    EXPECT_EQ(team_slot_char(-1), 0);
    EXPECT_EQ(team_slot_char(4), 0);
    for (int i = 0; i < 20; ++i) {
        const int r = team_random();
        EXPECT_TRUE(r == 4 || r == 6 || r == 8) << r;
    }
    std::vector<int> drawn;
    for (int i = 0; i < 60; ++i) drawn.push_back(team_random());
    for (int id : {4, 6, 8}) EXPECT_NE(std::count(drawn.begin(), drawn.end(), id), 0) << id;  // each comes up
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) order.push_back(team_random_order(99, i));
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int>{4, 6, 8}));
    // With no leader the first slot leads, never an empty one.
    game.leader_charid = 0;
    game.team_charid[0] = 4;
    game.team_charid[1] = 0;
    EXPECT_EQ(team_leader_slot(), 0);
    // A selected member elsewhere gives way to the first valid one.
    game.mode = GAME_MODE_ROAD;
    game.menu_selected_charid = 8;  // alive, at the mission
    EXPECT_EQ(get_selected_charid(), 4);
    game.leader_charid = 6;  // the last slot's
    EXPECT_EQ(team_leader_slot(), 3);
}

// A seed fixes the order, and over many seeds every order of three members
// comes up about as often as any other.
TEST_F(TeamModel, SeededOrdersRepeatAndAreEvenlySpread) {
    member(4, 0);
    member(6, 2);
    member(8, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(team_random_order(42, i), team_random_order(42, i));
    std::map<std::vector<int>, int> seen;
    for (int seed = 0; seed < 6000; ++seed) {
        std::vector<int> order;
        for (int i = 0; i < 3; ++i) order.push_back(team_random_order(seed, i));
        ++seen[order];
    }
    EXPECT_EQ(seen.size(), 6u);
    for (const auto &[order, n] : seen) EXPECT_NEAR(n, 1000, 70) << order[0] << order[1] << order[2];
}

// The Equip and Role handlers driven with messages, as the button list sends them.
class TeamPages : public TeamModel {
protected:
    void SetUp() override {
        TeamModel::SetUp();
        c = member(1, 0);
        game.leader_charid = 1;
        game.menu_selected_charid = 1;
        main_buttons_start();
    }
    BUTTON *slot_button(int tag_kind, int id) {
        BUTTON *b = button_ex(0, 0, id, "", tag_kind == 2 ? trunk_slot_btn : btn_char_weapon);
        b->tag = tag_kind;
        return b;
    }
    CHARACTER *c = nullptr;
};

TEST_F(TeamPages, TwoStacksOfOneWeaponEndInTheClickedSlot) {
    trunk(2, kPistol, 3), trunk(7, kPistol, 4);
    BUTTON *a = slot_button(2, 2), *b = slot_button(2, 7);
    EXPECT_EQ(trunk_slot_btn(a, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(team_equip_source(), a);
    zov_ticks = 8;  // a blink-on tick
    trunk_slot_btn(a, BUTTON_MSG_UPDATE);
    EXPECT_EQ(a->highlighted, 1);
    EXPECT_EQ(a->backing, 179);
    EXPECT_EQ(trunk_slot_btn(b, BUTTON_MSG_CLICK), 1);
    trunk_slot_btn(a, BUTTON_MSG_UPDATE);
    EXPECT_EQ(a->highlighted, 0);  // the blink goes with the source
    EXPECT_EQ(a->backing, 130);
    EXPECT_EQ(game.trunk[7].weapon, kPistol);
    EXPECT_EQ(game.trunk[7].count, 7);
    EXPECT_EQ(game.trunk[2].weapon, 0);
    EXPECT_EQ(team_equip_source(), nullptr);
    // Charges trade places; a stack clicked onto the can trades with it too.
    trunk(3, kLighter, 5), trunk(9, kLighter, 8), trunk(TEAM_TRUNK_TRASH, kShotgun, 1);
    BUTTON *l3 = slot_button(2, 3), *l9 = slot_button(2, 9), *can = slot_button(2, TEAM_TRUNK_TRASH);
    trunk_slot_btn(l3, BUTTON_MSG_CLICK);
    trunk_slot_btn(l9, BUTTON_MSG_CLICK);
    EXPECT_EQ(game.trunk[3].count, 8);
    EXPECT_EQ(game.trunk[9].count, 5);
    trunk_slot_btn(l3, BUTTON_MSG_CLICK);
    trunk_slot_btn(can, BUTTON_MSG_CLICK);
    EXPECT_EQ(game.trunk[3].weapon, kShotgun);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, kLighter);
}

// The cursor on a weapon slot names its weapon; on an empty one it says what
// the slot is for: the one in hand at a stop's start, or a spare.
TEST_F(TeamPages, AWeaponSlotUnderTheCursorSaysWhatItHolds) {
    std::strcpy(weapon_info(kShotgun)->name, "Axe");
    weapon_info(kShotgun)->ammo_type = weapon_info(kShotgun)->fuel_type = 0;
    c->weapona = kShotgun;
    const struct {
        int id;
        const char *starts;
    } rows[] = {{0, "AXE"}, {1, "CARRY: "}, {2, "CARRY: "}};
    for (const auto &r : rows) {
        BUTTON *w = slot_button(1, r.id);
        w->pulse = 1;  // under the cursor
        team_weapon_info_text[0] = 0;
        btn_char_weapon(w, BUTTON_MSG_UPDATE);
        EXPECT_EQ(std::string(team_weapon_info_text).rfind(r.starts, 0), 0u) << r.id << ": " << team_weapon_info_text;
    }
    c->weapona = 0;
    BUTTON *first = slot_button(1, 0);
    first->pulse = 1;
    btn_char_weapon(first, BUTTON_MSG_UPDATE);
    EXPECT_EQ(std::string(team_weapon_info_text).rfind("WIELD: ", 0), 0u) << team_weapon_info_text;
}

TEST_F(TeamPages, WeaponSlotAndTrunkTradeAndANoDropSlotRefuses) {
    c->weapona = kShotgun;
    trunk(0, kPistol, 2);
    BUTTON *w = slot_button(1, 0), *t = slot_button(2, 0);
    btn_char_weapon(w, BUTTON_MSG_UPDATE);
    btn_char_weapon(w, BUTTON_MSG_CLICK);
    trunk_slot_btn(t, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(game.trunk[0].weapon, kShotgun);

    c->weapon_nodropa = 1;
    btn_char_weapon(w, BUTTON_MSG_UPDATE);
    trunk_slot_btn(t, BUTTON_MSG_CLICK);
    EXPECT_EQ(btn_char_weapon(w, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(team_equip_source(), nullptr);
}

// A slot made no-drop, or gone, since the last frame still refuses.
TEST_F(TeamPages, ASlotChangedSinceTheLastFrameStillRefuses) {
    c->weapona = kShotgun;
    trunk(0, kPistol, 2);
    BUTTON *w = slot_button(1, 0), *t = slot_button(2, 0), *third = slot_button(1, 2);
    btn_char_weapon(w, BUTTON_MSG_UPDATE);
    trunk_slot_btn(t, BUTTON_MSG_UPDATE);
    c->weapon_nodropa = 1;
    btn_char_weapon(w, BUTTON_MSG_CLICK);
    trunk_slot_btn(t, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kShotgun);
    EXPECT_EQ(game.trunk[0].weapon, kPistol);

    c->weapon_nodropa = 0;
    btn_char_weapon(third, BUTTON_MSG_UPDATE);
    EXPECT_FALSE(third->disabled);
    btn_char_weapon(w, BUTTON_MSG_CLICK);
    c->carrying.slot_count = 2;
    btn_char_weapon(third, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kShotgun);
    EXPECT_EQ(c->weaponc, 0);
    btn_char_weapon(third, BUTTON_MSG_UPDATE);
    EXPECT_TRUE(third->disabled);
}

// On the Team tab (mode 2) a head picks the leader and none is lit; elsewhere it picks the selected.
TEST_F(TeamPages, AHeadPicksTheLeaderOnTheTeamTabElseTheSelected) {
    member(2, 1);
    struct Row {
        int mode, leader, selected;
        bool lit;
    };
    for (const Row &r : {Row{2, 2, 1, false}, Row{1, 1, 2, true}, Row{0, 1, 2, true}}) {
        SCOPED_TRACE(r.mode);
        game.leader_charid = game.menu_selected_charid = 1;
        main_buttons_start();
        team_layout_char_panel_ex(LOCATION_ROAD, 0, r.mode);
        BUTTON *heads[3] = {};
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->id >= 1 && button_get(i)->id <= 2) heads[button_get(i)->id] = button_get(i);
        ASSERT_NE(heads[2], nullptr);
        heads[2]->callback(heads[2], BUTTON_MSG_CLICK);
        EXPECT_EQ(game.leader_charid, r.leader);
        EXPECT_EQ(game.menu_selected_charid, r.selected);
        BUTTON *sel = heads[r.selected];
        sel->callback(sel, BUTTON_MSG_UPDATE);
        EXPECT_EQ(sel->highlighted != 0, r.lit);
    }
}

// A member's loot line: kinds 0 to 6 with an amount, junk never.
TEST_F(TeamPages, TheLootLineListsTheKindsCarriedUpToJunk) {
    std::memset(c->loot, 0, sizeof c->loot);
    c->loot[LOOT_FOOD] = 2;
    c->loot[LOOT_SHOTGUN] = 3;
    c->loot[LOOT_JUNK] = 9;
    team_update_char_loot_string(c);
    const auto icon = [](int k) { return std::string(1, static_cast<char>(game_loot_stat_icon(k))); };
    EXPECT_EQ(std::string(team_chara_weapon_info_text), icon(LOOT_FOOD) + "2 " + icon(LOOT_SHOTGUN) + "3 ");
}

// A weapon taken from the trunk comes with its ammunition from the car.
TEST_F(TeamPages, ATakenWeaponLoadsUp) {
    trunk(0, kRifle, 1);
    game.trunk_loot[LOOT_RIFLE] = 30;
    BUTTON *w = slot_button(1, 0), *t = slot_button(2, 0);
    btn_char_weapon(w, BUTTON_MSG_CLICK);
    trunk_slot_btn(t, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kRifle);
    EXPECT_EQ(c->loot[LOOT_RIFLE], 10);
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 20);
}

TEST_F(TeamPages, RoleRules) {
    BUTTON *rest = button_ex(0, 0, 0, "REST", btn_radio_rest_mode);
    // alone, the leader cannot rest: the party would have no leader
    EXPECT_EQ(btn_radio_rest_mode(rest, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(c->party, 1);
    member(3, 2);
    member(2, 1);
    EXPECT_NE(btn_radio_rest_mode(rest, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(game.leader_charid, 2);  // the next member in slot order
    EXPECT_EQ(c->party, 0);
    BUTTON *text = button_ex(0, 0, 0, "ROLE:", btn_role_text);
    btn_role_text(text, BUTTON_MSG_UPDATE);
    EXPECT_STREQ(text->text, "ROLE:\n\nRest and recover from afar while guarding team supplies.");
    regiondef_here()->no_rest = 1;  // here none rests: he follows
    btn_role_text(text, BUTTON_MSG_UPDATE);
    regiondef_here()->no_rest = 0;
    EXPECT_STREQ(text->text, "ROLE:\n\nFollow and assist the lead member.");
    BUTTON *lead = button_ex(0, 0, 0, "LEAD", btn_radio_lead_mode);
    btn_radio_lead_mode(lead, BUTTON_MSG_CLICK);
    EXPECT_EQ(game.leader_charid, 1);
    const int32_t team[GAME_TEAM_SLOTS] = {game.team_charid[0], game.team_charid[1], game.team_charid[2], game.team_charid[3]};
    std::memset(game.team_charid, 0, sizeof game.team_charid);  // nobody to select: the lead stays
    game.menu_selected_charid = 0;
    game.leader_charid = 2;
    EXPECT_EQ(btn_radio_lead_mode(lead, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(game.leader_charid, 2);
    game.leader_charid = 1;
    std::memcpy(game.team_charid, team, sizeof team);
    game.menu_selected_charid = 1;
    btn_role_text(text, BUTTON_MSG_UPDATE);
    EXPECT_STREQ(text->text, "ROLE:\n\nLead the mission through the scavenging site.\n\nControlled by PLAYER.");
    // REST is greyed where none may rest, on the page and on every tick after.
    for (int no_rest : {1, 0}) {
        regiondef_here()->no_rest = no_rest;
        main_buttons_start();
        team_char_role_layout();
        BUTTON *r = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_radio_rest_mode) r = button_get(i);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->disabled != 0, no_rest != 0);
        for (int i = 0; i < buttons_count(); ++i)  // the role reads from the start, before a tick
            if (button_get(i)->callback == btn_role_text) {
                EXPECT_STREQ(button_get(i)->text, "ROLE:\n\nLead the mission through the scavenging site.\n\nControlled by PLAYER.");
            }
        regiondef_here()->no_rest = 1 - no_rest;
        btn_radio_rest_mode(r, BUTTON_MSG_UPDATE);
        EXPECT_EQ(r->disabled != 0, no_rest == 0);
    }
    regiondef_here()->no_rest = 0;
}

// Two weapon slots trade their whole records; one slot clicked twice becomes
// the preferred one, and twice again is not.
TEST_F(TeamPages, TwoWeaponSlotsTradeAndOneClickedTwiceIsPreferred) {
    c->weapona = kShotgun, c->stackeda = 1, c->weapon_nodropa = 0;
    c->weaponc = kPistol, c->stackedc = 4;
    c->ai.prefer_weapon_slot = 0;
    BUTTON *s0 = slot_button(1, 0), *s2 = slot_button(1, 2);
    btn_char_weapon(s0, BUTTON_MSG_CLICK);
    btn_char_weapon(s2, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(c->stackeda, 4);
    EXPECT_EQ(c->weaponc, kShotgun);
    EXPECT_EQ(c->stackedc, 1);
    EXPECT_EQ(team_equip_source(), nullptr);
    btn_char_weapon(s2, BUTTON_MSG_CLICK);  // the first slot as the target trades too
    btn_char_weapon(s0, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kShotgun);
    EXPECT_EQ(c->weaponc, kPistol);
    BUTTON *s1 = slot_button(1, 1);  // and the middle one, either way
    c->weaponb = kRifle, c->stackedb = 1;
    btn_char_weapon(s1, BUTTON_MSG_CLICK);
    btn_char_weapon(s0, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kRifle);
    EXPECT_EQ(c->weaponb, kShotgun);
    btn_char_weapon(s0, BUTTON_MSG_CLICK);
    btn_char_weapon(s1, BUTTON_MSG_CLICK);
    EXPECT_EQ(c->weapona, kShotgun);
    EXPECT_EQ(c->weaponb, kRifle);
    for (BUTTON *s : {s2, s0})
        for (int want : {s->id + 1, 0}) {
            btn_char_weapon(s, BUTTON_MSG_CLICK);
            btn_char_weapon(s, BUTTON_MSG_CLICK);
            EXPECT_EQ(c->ai.prefer_weapon_slot, want) << s->id;
            EXPECT_EQ(c->weaponc, kPistol);
        }
}

// With nobody selected the weapon slots stand for no one: the record behind
// id 0 neither greys nor locks them, and a slot clicked onto the trunk takes
// nothing out of it.
TEST_F(TeamPages, WithNobodySelectedTheWeaponSlotsMoveNothing) {
    std::memset(game.team_charid, 0, sizeof game.team_charid);
    game.menu_selected_charid = 0;
    CHARACTER *none = &game.characters[0];
    const CHARACTER kept = *none;
    none->carrying.slot_count = 1;
    none->weapon_nodropb = 1;
    BUTTON *w = slot_button(1, 1);
    team_btn_char_weapon(w, BUTTON_MSG_UPDATE);
    btn_char_weapon(w, BUTTON_MSG_UPDATE);
    EXPECT_FALSE(w->disabled);
    EXPECT_FALSE(w->tag2);
    *none = kept;
    trunk(0, kPistol, 2);
    BUTTON *first = slot_button(1, 0), *t = slot_button(2, 0);
    error_clear_log();
    btn_char_weapon(first, BUTTON_MSG_CLICK);
    trunk_slot_btn(t, BUTTON_MSG_CLICK);
    EXPECT_EQ(game.trunk[0].weapon, kPistol);
    EXPECT_EQ(game.trunk[0].count, 2);
    EXPECT_EQ(none->weapona, 0);
    ASSERT_NE(error_context_at(0), nullptr);
    EXPECT_STREQ(error_context_at(0)->text, "chara");
    *none = kept;
}

// The modifier list names each set modifier that has a text, in table order
// across both flag words, the icon before its name; the INFO page puts the
// icons first.
TEST_F(TeamPages, TheModifierListNamesTheSetOnesInOrder) {
    struct Mod { int i; const char *desc; int icon; };
    for (const Mod &m : {Mod{0, "Tired", 0}, Mod{5, "Sick", 201}, Mod{7, "", 202}, Mod{31, "Sore", 0},
                         Mod{32, "Lucky", 203}, Mod{CHARACTER_MOD_COUNT - 1, "Last", 0}, Mod{9, "Unset", 204}}) {
        std::snprintf(game.mods[m.i].desc, sizeof game.mods[m.i].desc, "%s", m.desc);
        game.mods[m.i].icon = static_cast<int8_t>(m.icon);
    }
    c->mod_flags = static_cast<int32_t>((1u << 0) | (1u << 5) | (1u << 7) | (1u << 31));
    c->mod_flags2 = static_cast<int32_t>((1u << 0) | (1u << (CHARACTER_MOD_COUNT - 1 - 32)));
    const std::string list = "Tired,  \311 Sick, Sore,  \313 Lucky, Last";
    char out[200];
    EXPECT_EQ(char_get_statmod_descs(c, out, sizeof out), static_cast<int>(list.size()));
    EXPECT_EQ(std::string(out), list);
    team_char_info_layout();
    BUTTON *info = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->text && std::strncmp(button_get(i)->text, "INFO:", 5) == 0) info = button_get(i);
    ASSERT_NE(info, nullptr);
    info->callback(info, BUTTON_MSG_UPDATE);
    EXPECT_EQ(std::string(info->text), "INFO: \311 \312 \313\n\n" + list);
}

TEST_F(TeamPages, ModifierListIsCutToThePad) {
    for (int i = 0; i < CHARACTER_MOD_COUNT; ++i) {
        std::memset(game.mods[i].desc, 'a' + i % 26, 39);
        game.mods[i].desc[39] = 0;
        game.mods[i].icon = static_cast<int8_t>(200);
    }
    c->mod_flags = c->mod_flags2 = -1;
    char out[600];
    const int n = char_get_statmod_descs(c, out, sizeof out);
    EXPECT_EQ(n, 599);
    EXPECT_EQ(std::string(out, 5), "\310 aaa");
    team_char_stats_layout();  // fits the pad: the page shows the list
    EXPECT_GT(std::strlen(main_textpad()), 1000u);
}

// ---- hearts and the road panel -------------------------------------------------------

std::vector<int> glyphs_plotted;
std::vector<float> alphas;
void record(const SPRITE *s, int, int, void *) {
    glyphs_plotted.push_back(sprite_get_id(s) - font6x8.first_id);
    alphas.push_back(turtle.a);
}

// With the sample sheets: the font's glyphs are real sprites.
class TeamDraw : public TeamModel {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        TeamModel::SetUp();
        layout_compute(zov_w(), zov_h());
    }
    void TearDown() override {
        sprite_set_plot_recorder(nullptr, nullptr);
        kit::close_sheets();
        kit::reset_shell();
    }
};

TEST_F(TeamDraw, HeartGlyphRows) {
    struct Row {
        int v;
        std::vector<int> glyphs;
    } rows[] = {{6, {212, 208, 211, 211, 208}}, {5, {212, 208, 211, 210, 208}}, {4, {212, 208, 211, 209, 208}},
                {1, {212, 208, 209, 208}},
                {0, {212, 208, 208}},           {-3, {212, 208, 208}}};
    sprite_set_plot_recorder(record, nullptr);
    for (const Row &r : rows) {
        glyphs_plotted.clear();
        team_plot_stat_heart(r.v, 8);
        EXPECT_EQ(glyphs_plotted, r.glyphs) << r.v;
    }
    // a part layer blinks below the maximum: hidden on some ticks, never at full health
    int hidden = 0, hidden_full = 0;
    for (int t = 0; t < 72; ++t) {
        zov_ticks = t;
        alphas.clear();
        team_plot_stat_heart(4, 8);
        ASSERT_EQ(alphas.size(), 5u);
        hidden += alphas[3] == 0;
        alphas.clear();
        team_plot_stat_heart(4, 4);
        ASSERT_EQ(alphas.size(), 5u);
        hidden_full += alphas[3] == 0;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(hidden_full, 0);
}

// The font's glyphs plotted in colour (the shadow pass is black), as codes.
std::string team_glyphs;
void record_team_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    team_glyphs += static_cast<char>(id - font6x8.first_id + font6x8.first_char);
}
std::string team_caption(BUTTON_FN fn, BUTTON *b) {
    turtle_reset();
    turtle_set_scale(2, 2);
    turtle_set_rgba(1, 1, 1, 1);
    team_glyphs.clear();
    sprite_set_plot_recorder(record_team_glyph, nullptr);
    fn(b, BUTTON_MSG_CAPTION);
    sprite_set_plot_recorder(nullptr, nullptr);
    std::string shown;
    for (char ch : team_glyphs)
        if (ch != ' ' && ch != 0) shown += ch;  // sprite 0 (a weapon without a picture) is the font's first
    return shown;
}

// A slot shows its stack from two up, else its ammunition's kind and amount; a kind past the table is none.
TEST_F(TeamDraw, AWeaponSlotShowsItsStackOrItsAmmunition) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    c->loot[LOOT_RIFLE] = 4;
    const std::string rifle_line = std::string(game_loot_name(LOOT_RIFLE)) + "4";
    struct Row {
        int weapon, stack, ammo;
        std::string shown;
    };
    // Weapon 1 takes rifle ammunition: ids below and past the table still read as bare hands, not as it.
    const WEAPON_INFO weapon_1 = *weapon_info(1);
    *weapon_info(1) = WEAPON_INFO{};
    weapon_info(1)->ammo_type = LOOT_RIFLE;
    for (const Row &r : {Row{kPistol, 1, 0, ""}, Row{kPistol, 2, 0, "2"}, Row{kRifle, 1, LOOT_RIFLE, rifle_line},
                         Row{kRifle, 1, LOOT_KINDS, ""}, Row{WEAPON_COUNT, 1, LOOT_RIFLE, ""}, Row{-1, 1, LOOT_RIFLE, ""}}) {
        SCOPED_TRACE(testing::Message() << r.weapon << " " << r.stack << " " << r.ammo);
        weapon_info(kRifle)->ammo_type = r.ammo;
        c->weapona = r.weapon;
        c->stackeda = r.stack;
        BUTTON b{};
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        EXPECT_EQ(team_caption(team_btn_char_weapon, &b), r.shown);
    }
    weapon_info(kRifle)->ammo_type = LOOT_RIFLE;
    *weapon_info(1) = weapon_1;
    c->weapona = c->weaponb = 0;
    for (int slot : {0, 1}) {
        BUTTON b{};
        b.id = slot;
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        EXPECT_EQ(team_caption(team_btn_char_weapon, &b), slot == 0 ? "Wield" : "Carry");
    }
    // The preferred slot, and it alone, carries its mark.
    c->ai.prefer_weapon_slot = 2;
    for (int slot : {0, 1, 2}) {
        BUTTON b{};
        b.id = slot;
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        EXPECT_EQ(team_caption(team_btn_char_weapon, &b).find('\265') != std::string::npos, slot == 1) << slot;
    }
    c->ai.prefer_weapon_slot = 0;
    // The trunk's loot, junk too.
    game.trunk_loot[LOOT_SHOTGUN] = 6;
    game.trunk_loot[LOOT_JUNK] = 7;
    BUTTON junk{};
    junk.id = LOOT_JUNK;
    EXPECT_EQ(team_caption(team_btn_loot, &junk), std::string(1, static_cast<char>(game_loot_stat_icon(LOOT_JUNK))) + "7");
    // The trunk's stacks likewise, from two.
    for (int count : {1, 2}) {
        turtle_set_rgba(1, 1, 1, 1);
        team_glyphs.clear();
        sprite_set_plot_recorder(record_team_glyph, nullptr);
        team_draw_charge_text(kPistol, count, 4);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(team_glyphs, count == 2 ? "  2" : "") << count;
    }
}

// A head shows the name whole when it fits, else its first part and a ".";
// an injured member's heart blinks (hidden while bits 3 and 4 of the tick are
// clear), a healthier one's never does.
TEST_F(TeamDraw, AHeadShowsItsNameAndAnInjuredHeartBlinks) {
    CHARACTER *c = member(1, 0);
    game.leader_charid = 1;
    auto letters = [](const std::string &s) {
        std::string out;
        for (char ch : s)
            if ((ch >= 'A' && ch <= 'Z') || ch == '.') out += ch;
        return out;
    };
    BUTTON b{};
    b.id = 1;
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    main_strncpy(c->name, "BO", sizeof c->name);
    EXPECT_EQ(letters(team_caption(team_btn_char_head, &b)), "BO");
    main_strncpy(c->name, "ABCDEFGHIJKL", sizeof c->name);
    const std::string cut = letters(team_caption(team_btn_char_head, &b));
    ASSERT_GE(cut.size(), 2u);
    EXPECT_EQ(cut.back(), '.');
    EXPECT_LT(cut.size(), std::strlen(c->name));
    EXPECT_EQ(std::string(c->name).rfind(cut.substr(0, cut.size() - 1), 0), 0u) << cut;
    struct Row { int health, tick; bool heart; };
    for (const Row &r : {Row{1, 32, false}, Row{1, 8, true}, Row{1, 16, true}, Row{2, 32, true}, Row{5, 0, true}}) {
        c->health = r.health;
        zov_ticks = r.tick;
        EXPECT_EQ(team_caption(team_btn_char_head, &b).find('\320') != std::string::npos, r.heart)
            << r.health << " at " << r.tick;
    }
}

// The Status page names ten stats and shows a "?" for each one not known.
TEST_F(TeamDraw, TheStatusPageShowsAQuestionMarkForEachUnknownStat) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    struct Row { std::vector<int> unknown; size_t marks; };
    const Row rows[] = {{{}, 0}, {{STAT_STRENGTH, STAT_LOYALTY}, 2}, {{STAT_CHARM}, 0}, {{STAT_MECHANICAL}, 1}};
    for (const Row &r : rows) {
        std::memset(c->known, 1, sizeof c->known);
        for (int s : r.unknown) c->known[s] = 0;
        main_buttons_start();
        team_char_stats_layout();
        BUTTON *page = nullptr;  // the page under the heads: left-aligned, top-aligned, no clicks
        for (int i = 0; i < buttons_count(); ++i)
            if (!page && button_get(i)->limit == 1 && button_get(i)->alignment == 0 && button_get(i)->no_click) page = button_get(i);
        ASSERT_NE(page, nullptr);
        const std::string shown = team_caption(page->callback, page);
        EXPECT_EQ(static_cast<size_t>(std::count(shown.begin(), shown.end(), '?')), r.marks) << r.unknown.size();
    }
    std::memset(c->known, 0, sizeof c->known);
    main_buttons_start();
    team_char_stats_layout();
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->limit == 1 && button_get(i)->alignment == 0 && button_get(i)->no_click) {
            const std::string shown = team_caption(button_get(i)->callback, button_get(i));
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '?'), 10);
            break;
        }
}

// The role glyph of a head: the leader's, a follower's, a resting member's.
TEST_F(TeamDraw, AHeadShowsItsRole) {
    member(1, 0);
    member(2, 1);
    member(3, 2)->party = 0;
    game.leader_charid = 1;
    for (const auto &[id, glyph] : {std::pair{1, '\224'}, std::pair{2, '\226'}, std::pair{3, '\225'}}) {
        BUTTON b{};
        b.id = id;
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        const std::string shown = team_caption(team_btn_char_head, &b);
        for (char g : {'\224', '\225', '\226'})
            EXPECT_EQ(shown.find(g) != std::string::npos, g == glyph) << id << " " << static_cast<int>(g & 255);
    }
    regiondef_here()->no_rest = 1;  // none rests here: the resting member shows as a follower
    BUTTON b{};
    b.id = 3;
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    EXPECT_NE(team_caption(team_btn_char_head, &b).find('\226'), std::string::npos);
    regiondef_here()->no_rest = 0;
}

// The fuel gauge's mark runs from just after E to on F.
TEST_F(TeamDraw, TheFuelGaugeMarksFromEToF) {
    game.vehicle.which = 1;
    for (const auto &[gas, gauge] : {std::pair{0, "E|........F"}, std::pair{100, "E.........|"}, std::pair{50, "E....|....F"},
                                     std::pair{99, "E........|F"}, std::pair{250, "E.........|"}, std::pair{-5, "E|........F"}}) {
        game.trunk_loot[LOOT_GAS] = gas;
        BUTTON b{};
        const std::string shown = team_caption(team_btn_fuel, &b);
        EXPECT_EQ(shown.substr(shown.size() - 11), gauge) << shown;
        ASSERT_EQ(shown.size(), 12u) << shown;
        EXPECT_EQ(shown[0], static_cast<char>(game_loot_stat_icon(LOOT_GAS)));  // the gas icon leads
        EXPECT_NE(team_btn_fuel(&b, BUTTON_MSG_CAPTION), 0);  // the gauge stands in place of the caption
    }
    game.vehicle.which = 0;
    BUTTON walking{};
    walking.text = "X";
    EXPECT_EQ(team_caption(team_btn_fuel, &walking), "");  // on foot: no gauge, and not the caption either
    EXPECT_NE(team_btn_fuel(&walking, BUTTON_MSG_CAPTION), 0);
}

std::vector<TURTLE> pens;
void record_pen(const SPRITE *, int, int, void *) { pens.push_back(turtle); }

TEST_F(TeamDraw, ACharacterHeadIsDrawnOverItsBlackShadow) {
    CHARACTER *c = member(2, 0);
    turtle_reset();
    turtle_set_angle(0);
    turtle_set_scale(1, 1);
    turtle.x = 100, turtle.y = 80;
    turtle.r = 0.5f, turtle.g = turtle.b = 1;
    sprite_set_plot_recorder(record_pen, nullptr);
    pens.clear();
    human_char_draw_head(c, 0, 0, 0);
    const std::vector<TURTLE> plain = pens;
    pens.clear();
    team_draw_char_head(c);
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(pens.size(), 2 * plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const TURTLE &shadow = pens[i], &head = pens[plain.size() + i];
        EXPECT_EQ(shadow.r + shadow.g + shadow.b, 0.0f) << i;
        EXPECT_NEAR(shadow.x, plain[i].x + 1, 1e-6) << i;
        EXPECT_NEAR(shadow.y, plain[i].y - 1, 1e-6) << i;  // up the screen
        EXPECT_DOUBLE_EQ(head.x, plain[i].x) << i;
        EXPECT_DOUBLE_EQ(head.y, plain[i].y) << i;
        EXPECT_EQ(head.r, plain[i].r) << i;
    }
    EXPECT_EQ(turtle.x, 100);  // the pen is left as it was
    EXPECT_EQ(turtle.r, 0.5f);
}

// The tab pages' heads leave out a dead member; the road panel shows the whole
// party on the road. Neither shows a member elsewhere.
TEST_F(TeamModel, OnlyTheRoadPanelShowsADeadMembersHead) {
    member(2, 0), member(4, 2);
    member(3, 1)->health = 0;
    member(5, 3)->location = LOCATION_MISSION;
    struct Row { bool road; std::vector<int> heads; };
    for (const Row &r : {Row{false, {2, 4}}, Row{true, {2, 3, 4}}}) {
        main_buttons_start();
        if (r.road) team_layout_char_panel_driving(LOCATION_ROAD, 0);
        else team_layout_char_panel_ex(LOCATION_ROAD, 0, 0);
        std::vector<int> heads;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->id >= 2 && button_get(i)->id <= 5) heads.push_back(button_get(i)->id);
        EXPECT_EQ(heads, r.heads) << r.road;
    }
}

TEST_F(TeamModel, RoadPanelCentresThreeHeadsAndWalksWithoutACar) {
    member(2, 0), member(3, 1), member(4, 3);
    game.vehicle.which = 0;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    std::vector<float> xs;
    bool walkin = false, fuel = false;
    for (int i = 0; i < buttons_count(); ++i) {
        BUTTON *b = button_get(i);
        if (b->callback == team_btn_char_head_lite) xs.push_back(b->x);
        if (b->text && std::strcmp(b->text, "walkin'") == 0) walkin = true;
        if (b->text && std::strcmp(b->text, "fuel") == 0) fuel = true;
    }
    ASSERT_EQ(xs.size(), 3u);
    const float cell = (button_box()[2] - button_box()[0]) * zov_w() / 6;
    EXPECT_NEAR(xs[1] - xs[0], cell, 1);
    EXPECT_NEAR(xs[2] - xs[1], cell, 1);
    EXPECT_NEAR(xs[1], (button_box()[0] + 2.5f / 6 * (button_box()[2] - button_box()[0])) * zov_w() + cell / 2, 1);
    EXPECT_TRUE(walkin);
    EXPECT_FALSE(fuel);
    EXPECT_EQ(game.menu_selected_charid, 2);
    // With a car: the gauges and no walking; a selection already made stays.
    game.vehicle.which = 1;
    game.menu_selected_charid = 3;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    std::vector<std::string> labels;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->text && button_get(i)->text[0]) labels.push_back(button_get(i)->text);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "fuel"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "speed"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "walkin'"), labels.end());
    EXPECT_EQ(game.menu_selected_charid, 3);
    game.vehicle.which = 0;
    // With none selected, the first head shown is picked, not a first member away from the road.
    member(5, 2)->location = LOCATION_MISSION;
    std::swap(game.team_charid[0], game.team_charid[2]);
    game.menu_selected_charid = 0;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    EXPECT_EQ(game.menu_selected_charid, 3);
    std::swap(game.team_charid[0], game.team_charid[2]);
    game.team_charid[2] = 0;
    // A tab page's heads stand centred in its four columns.
    main_buttons_start();
    team_layout_char_panel_ex(LOCATION_ROAD, 0, 0);
    float sum = 0;
    int heads = 0;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->id >= 2 && button_get(i)->id <= 4) sum += button_get(i)->x, ++heads;
    ASSERT_EQ(heads, 3);
    game_lower_box(nullptr);
    EXPECT_NEAR(sum / 3, (button_box()[0] + button_box()[2]) / 2 * zov_w(), 1);
}

}  // namespace

namespace {
std::vector<float> team_greens;
void record_team_green(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    team_greens.push_back(turtle.g);
}

// A stack's count drawn from a plain white pen, seen through a recorder.
void draw_charges(int id, int count, SPRITE_PLOT_RECORDER recorder) {
    turtle_reset();
    turtle_set_scale(2, 2);
    turtle_set_rgba(1, 1, 1, 1);
    sprite_set_plot_recorder(recorder, nullptr);
    team_draw_charge_text(id, count, 4);
    sprite_set_plot_recorder(nullptr, nullptr);
}

// A stack of charges counts white while any is left, red at none.
TEST_F(TeamDraw, ChargesCountWhiteWhileAnyIsLeftAndRedAtNone) {
    zov_ticks = 32 * 100;  // no toggle of the red's channels
    game_use_coloured_text(1);
    for (const auto &[count, green] : {std::pair{0, 0.25f}, std::pair{1, 1.0f}, std::pair{5, 1.0f}}) {
        team_greens.clear();
        draw_charges(kLighter, count, record_team_green);
        ASSERT_FALSE(team_greens.empty()) << count;
        EXPECT_FLOAT_EQ(team_greens.back(), green) << count;
    }
    game_use_coloured_text(0);
}
}  // namespace

namespace {
// Every sprite a draw plotted, with its flip and the pen as the plotter found it.
struct TmPlot {
    int id, flip;
    TURTLE pen;
};
std::vector<TmPlot> tm_plots;
void tm_record(const SPRITE *s, int flip, int, void *) { tm_plots.push_back({sprite_get_id(s), flip, turtle}); }
// One message sent from a plain white pen at scale 2, its plots seen through the recorder.
void tm_send(BUTTON *b, int32_t msg, SPRITE_PLOT_RECORDER recorder) {
    turtle_reset();
    turtle_set_scale(2, 2);
    turtle_set_rgba(1, 1, 1, 1);
    sprite_set_plot_recorder(recorder, nullptr);
    b->callback(b, msg);
    sprite_set_plot_recorder(nullptr, nullptr);
}
std::vector<TmPlot> tm_draw(BUTTON *b, int32_t msg = BUTTON_MSG_CAPTION) {
    tm_plots.clear();
    tm_send(b, msg, tm_record);
    return tm_plots;
}
// The driving panel's button whose caption plots that sprite first.
BUTTON *tm_plotting(int sprite) {
    for (int i = 0; i < buttons_count(); ++i) {
        BUTTON *b = button_get(i);
        if (!b->callback || b->backing != 0) continue;
        const std::vector<TmPlot> p = tm_draw(b);
        if (!p.empty() && p[0].id == sprite) return b;
    }
    return nullptr;
}
BUTTON *tm_text(const char *text) {
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->text && std::strcmp(button_get(i)->text, text) == 0) return button_get(i);
    return nullptr;
}
}  // namespace

// The fuel gauge's needle turns from -100 degrees at empty to +100 at the
// tank's size; a car without a tank size shows empty. The speedometer's needle
// starts at -120 and turns 240 at full speed, with a shake.
TEST_F(TeamDraw, TheGaugesNeedlesTurnWithFuelAndSpeed) {
    member(2, 0);
    game.vehicle.which = 1;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    const int dial = particles32_base_id + 21, needle = particles32_base_id + 22;
    BUTTON *fuel = tm_plotting(dial);
    ASSERT_NE(fuel, nullptr);
    struct Row { float max; int gas; double turn; };
    for (const Row &r : {Row{100, 0, -100}, Row{100, 50, 0}, Row{100, 100, 100}, Row{100, 250, 100}, Row{200, 50, -50},
                         Row{0, 50, -100}}) {
        game.vehicle.max_gas = r.max;
        game.trunk_loot[LOOT_GAS] = r.gas;
        const std::vector<TmPlot> p = tm_draw(fuel);
        ASSERT_EQ(p.size(), 2u) << r.gas;
        EXPECT_EQ(p[0].id, dial);
        EXPECT_EQ(p[1].id, needle);
        EXPECT_NEAR(p[1].pen.angle - p[0].pen.angle, r.turn, 1e-3) << r.max << " " << r.gas;
    }
    BUTTON *speed = tm_plotting(particles32_base_id + 19);
    ASSERT_NE(speed, nullptr);
    for (const auto &[shown, tick] : {std::pair{0.0f, 7}, std::pair{0.5f, 7}, std::pair{1.0f, 13}}) {
        game.vehicle.speed_display = shown;
        zov_ticks = tick;
        const std::vector<TmPlot> p = tm_draw(speed);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[1].id, particles32_base_id + 20);
        const double shake = shown ? 3 * sine_lookup(45.0 * tick) + 8 * sine_lookup(5.0 * tick) : 0;
        EXPECT_NEAR(p[1].pen.angle - p[0].pen.angle, -120 + 240 * shown + shake, 1e-3) << shown;
    }
    game.vehicle.which = 0;
    game.vehicle.speed_display = 0;
}

// On foot the walker strides: mirrored for 17 ticks of every 34, and not while the game is held.
TEST_F(TeamDraw, TheWalkerMirrorsSeventeenTicksInThirtyFour) {
    member(2, 0);
    game.vehicle.which = 0;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    BUTTON *walk = tm_plotting(particles_base_id + 91);
    ASSERT_NE(walk, nullptr);
    struct Row { int tick, delay, flip; };
    for (const Row &r : {Row{0, 0, 1}, Row{16, 0, 1}, Row{17, 0, 0}, Row{33, 0, 0}, Row{34, 0, 1}, Row{50, 0, 1},
                         Row{51, 0, 0}, Row{0, 3, 0}, Row{34, -1, 0}}) {
        zov_ticks = r.tick;
        session.global_delay = r.delay;
        const std::vector<TmPlot> p = tm_draw(walk);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].id, particles_base_id + 91);
        EXPECT_EQ(p[0].flip, r.flip) << r.tick << " delay " << r.delay;
    }
    session.global_delay = 0;
}

// The road panel: the gauges in the first and last of six columns over their
// labels, or the walker in the last; the party's loot line across the whole
// strip, half seen, 24 units up.
TEST_F(TeamDraw, TheRoadPanelsGaugesLabelsAndLootLineStandInTheirCells) {
    member(2, 0);
    game.trunk_loot[LOOT_FOOD] = 3;
    game_lower_box(nullptr);
    const float *box = button_box();
    const float left = box[0] * zov_w(), top = box[1] * zov_h();
    const float cw = (box[2] - box[0]) * zov_w() / 6, ch = (box[3] - box[1]) * zov_h() / 2;
    const float whole_x = left + (box[2] - box[0]) * zov_w() / 2, whole_y = top + (box[3] - box[1]) * zov_h() / 2;
    auto at = [&](const BUTTON *b, float gx, float gy, const char *what) {
        ASSERT_NE(b, nullptr) << what;
        EXPECT_NEAR(b->x, left + (gx + 0.5f) * cw, 0.01f) << what;
        EXPECT_NEAR(b->y, top + (gy + 0.5f) * ch, 0.01f) << what;
    };
    for (int car : {1, 0}) {
        SCOPED_TRACE(car);
        game.vehicle.which = car;
        main_buttons_start();
        team_layout_char_panel_driving(LOCATION_ROAD, 0);
        if (car) {
            at(tm_plotting(particles32_base_id + 21), 0, 0, "fuel gauge");
            at(tm_text("fuel"), 0, 1, "fuel");
            at(tm_plotting(particles32_base_id + 19), 5, 0, "speedometer");
            at(tm_text("speed"), 5, 1, "speed");
        } else {
            BUTTON *walk = tm_plotting(particles_base_id + 91);
            at(walk, 5, 0, "walker");
            EXPECT_EQ(walk->no_click, 1);
            EXPECT_EQ(walk->no_click_through, 0);
            at(tm_text("walkin'"), 5, 1, "walkin'");
        }
        BUTTON *loot = tm_text(team_weapon_info_text);
        ASSERT_NE(loot, nullptr);
        EXPECT_STREQ(loot->text, (std::string(1, static_cast<char>(game_loot_stat_icon(LOOT_FOOD))) + "3 ").c_str());
        EXPECT_NEAR(loot->x, whole_x, 0.01f);
        EXPECT_NEAR(loot->y, whole_y, 0.01f);
        EXPECT_FLOAT_EQ(loot->y_offset, -24 * global_scale);
        EXPECT_FLOAT_EQ(loot->fg.a, 1.0f) << "over the grass only a whole line reads";
    }
    game.vehicle.which = 0;
    // Before any layout the scale counts as 1.
    const float kept = global_scale;
    global_scale = 0;
    main_buttons_start();
    team_layout_char_panel_driving(LOCATION_ROAD, 0);
    global_scale = kept;
    BUTTON *loot = tm_text(team_weapon_info_text);
    ASSERT_NE(loot, nullptr);
    EXPECT_FLOAT_EQ(loot->y_offset, -24);
}

// The road's heads show the morale smiley; the tab pages' heads the role glyph.
// A name of 19 characters or more shows its first 19 and a ".".
TEST_F(TeamDraw, ARoadHeadShowsMoraleAndALongNameIsCutAtNineteen) {
    CHARACTER *c = member(1, 0);
    game.leader_charid = 1;
    BUTTON b{};
    b.id = 1;
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    b.callback = team_btn_char_head_lite;
    const char smiley = static_cast<char>(game_stat_smiley_chr(chara_effective_stat(c, STAT_MORALE)));
    const std::string lite = team_caption(team_btn_char_head_lite, &b);
    EXPECT_NE(lite.find(smiley), std::string::npos);
    EXPECT_EQ(lite.find('\224'), std::string::npos);
    const std::string role = team_caption(team_btn_char_head, &b);
    EXPECT_EQ(role.find(smiley), std::string::npos);
    EXPECT_NE(role.find('\224'), std::string::npos);
    auto letters = [](const std::string &s) {
        std::string out;
        for (char ch : s)
            if ((ch >= 'A' && ch <= 'Z') || ch == '.') out += ch;
        return out;
    };
    b.w = 400;  // room for the whole name on one line
    main_strncpy(c->name, "ABCDEFGHIJKLMNOPQRSTUVWXY", sizeof c->name);
    EXPECT_EQ(letters(team_caption(team_btn_char_head, &b)), "ABCDEFGHIJKLMNOPQRS.");
    main_strncpy(c->name, "ABCDEFGHIJKLMNOPQRS", sizeof c->name);
    EXPECT_EQ(letters(team_caption(team_btn_char_head, &b)), "ABCDEFGHIJKLMNOPQRS");
    // A head numbered 0 stands for nobody: it draws nothing.
    b.id = 0;
    EXPECT_EQ(team_caption(team_btn_char_head, &b), "");
}

// The part layer of a heart below the maximum hides while the sine of the
// clock runs negative: ten degrees a tick at one point, five above it.
TEST_F(TeamDraw, AHeartsPartLayerBlinksAtItsRate) {
    sprite_set_plot_recorder(record, nullptr);
    for (const auto &[v, rate] : {std::pair{1, 10.0}, std::pair{4, 5.0}}) {
        for (int t = 0; t < 80; ++t) {
            zov_ticks = t;
            alphas.clear();
            team_plot_stat_heart(v, 8);
            ASSERT_GE(alphas.size(), 4u);
            const bool hidden = sine_lookup(t * rate) < 0;
            EXPECT_EQ(alphas[v == 1 ? 2 : 3] == 0, hidden) << v << " at " << t;
        }
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}

namespace {
// The font's glyphs plotted in colour, with where and how bright.
struct TmGlyph {
    char c;
    double x, y;
    float r;
};
std::vector<TmGlyph> tm_glyphs;
void tm_record_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    tm_glyphs.push_back({static_cast<char>(id - font6x8.first_id + font6x8.first_char), turtle.x, turtle.y, turtle.r});
}
std::vector<TmGlyph> tm_caption_glyphs(BUTTON *b) {
    tm_glyphs.clear();
    tm_send(b, BUTTON_MSG_CAPTION, tm_record_glyph);
    return tm_glyphs;
}
std::string tm_text_of(const std::vector<TmGlyph> &g) {
    std::string s;
    for (const TmGlyph &x : g) s += x.c;
    return s;
}
BUTTON *tm_stats_page() {
    main_buttons_start();
    team_char_stats_layout();
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->limit == 1 && button_get(i)->alignment == 0 && button_get(i)->no_click) return button_get(i);
    return nullptr;
}
}  // namespace

// The Status page: three columns of stats, loyalty alone in the middle of the
// fourth row, each unknown one dimmed with a "?" 16 units before its
// column's end; a name wider than its column less 24 units is cut with a ".".
TEST_F(TeamDraw, TheStatusPageSetsTenStatsInThreeColumns) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    std::memset(c->known, 0, sizeof c->known);
    BUTTON *page = tm_stats_page();
    ASSERT_NE(page, nullptr);
    const double gs = global_scale, cw = (page->w / gs - 12) / 3, rh = glyph_h(&font6x8, 'X') + 1;
    std::vector<TmGlyph> marks;
    for (const TmGlyph &g : tm_caption_glyphs(page))
        if (g.c == '?') marks.push_back(g);
    ASSERT_EQ(marks.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const int col = i == 9 ? 1 : i % 3, row = i / 3;
        EXPECT_NEAR(marks[i].x - marks[0].x, col * cw * gs, 1e-3) << i;
        EXPECT_NEAR(marks[i].y - marks[0].y, row * rh * gs, 1e-3) << i;
    }
    // Known stats are bright, unknown ones dim.
    std::memset(c->known, 1, sizeof c->known);
    c->known[STAT_WITS] = 0;
    const std::vector<TmGlyph> shown = tm_caption_glyphs(page);
    const std::string text = tm_text_of(shown);
    const size_t wits = text.find("wits"), strength = text.find("strength");
    ASSERT_NE(wits, std::string::npos) << text;
    ASSERT_NE(strength, std::string::npos) << text;
    EXPECT_FLOAT_EQ(shown[wits].r, 0.25f);
    EXPECT_FLOAT_EQ(shown[strength].r, 1.0f);
    // A page just wide enough for the widest name shows every name whole; a unit narrower cuts it.
    const int order[10] = {STAT_STRENGTH, STAT_WITS,      STAT_MORALE,     STAT_FITNESS, STAT_ATTITUDE,
                           STAT_MEDICAL,  STAT_SHOOTING, STAT_COMPOSURE, STAT_MECHANICAL, STAT_LOYALTY};
    int widest = 0;
    for (int s : order) {
        int w = 0;
        for (const char *p = chara_stat_name(s); *p; ++p) w += glyph_w(&font6x8, static_cast<unsigned char>(*p));
        widest = std::max(widest, w);
    }
    BUTTON b = *page;
    for (const auto &[extra, cut] : {std::pair{0, false}, std::pair{-1, true}}) {
        b.w = static_cast<float>(gs * (3 * (widest + 24 + extra) + 12));
        const std::string names = tm_text_of(tm_caption_glyphs(&b));
        EXPECT_EQ(names.find('.') != std::string::npos, cut) << names;
    }
    // Nobody to show: no stats at all.
    std::memset(game.team_charid, 0, sizeof game.team_charid);
    game.menu_selected_charid = 0;
    EXPECT_EQ(tm_text_of(tm_caption_glyphs(page)).find("wits"), std::string::npos);
}

namespace {
int tm_hooked = -1;
void tm_hook(int id) { tm_hooked = id; }
void tm_click(BUTTON *b) {
    button_do_click_ex(static_cast<int32_t>(b->x), static_cast<int32_t>(b->y), 0, 0, BUTTON_EVENT_RELEASE);
}
}  // namespace

// An info card is selected by its click alone, lit while it is the selected
// one, calls its hook with its id, and brings the cursors to where it is shown.
TEST_F(TeamPages, AnInfoCardIsSelectedByItsClickAndCallsItsHook) {
    main_buttons_start();
    button_set_layout(4, 3);
    BUTTON *card = button_ex(0, 0, 5, "", team_btn_char_info_chara), *other = button_ex(2, 1, 6, "", team_btn_char_info_chara);
    card->data = reinterpret_cast<void *>(tm_hook);
    tm_hooked = -1;
    card->callback(card, BUTTON_MSG_UPDATE);
    EXPECT_EQ(team_get_selected_button(), nullptr);
    EXPECT_EQ(card->highlighted, 0);
    tm_click(card);
    EXPECT_EQ(tm_hooked, 5);
    EXPECT_EQ(team_get_selected_button(), card);
    EXPECT_GT(card->pulse, 0.0f);
    EXPECT_EQ(cursor_current_button(0), card);
    card->callback(card, BUTTON_MSG_UPDATE);
    other->callback(other, BUTTON_MSG_UPDATE);
    EXPECT_EQ(card->highlighted, 1);
    EXPECT_EQ(other->highlighted, 0);
    // The cursors go to where the button is shown, not where it stands.
    cursor_to_button(0, other);
    for (int axis : {0, 1}) {
        cursor_to_button(0, other);
        other->x_offset = axis == 0 ? card->x - other->x : 0;
        other->y_offset = axis == 1 ? card->y - other->y : 0;
        if (axis == 1) card->x = other->x;  // the card straight above
        team_set_selected_button(other);
        EXPECT_EQ(cursor_current_button(0), card) << axis;
    }
    other->x_offset = other->y_offset = 0;
}

// A head clicked selects its member and pulses; one numbered 0 stands for
// nobody and takes no click.
TEST_F(TeamPages, AHeadForNobodyTakesNoClick) {
    member(2, 1);
    main_buttons_start();
    BUTTON *first = team_layout_char_panel_ex(LOCATION_ROAD, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1);  // the first head made
    BUTTON *two = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->id == 2 && button_get(i)->callback == first->callback) two = button_get(i);
    ASSERT_NE(two, nullptr);
    tm_click(two);
    EXPECT_EQ(game.menu_selected_charid, 2);
    EXPECT_GT(two->pulse, 0.0f);
    two->id = 0;
    two->pulse = 0;
    EXPECT_EQ(two->callback(two, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(game.menu_selected_charid, 2);
}

// The heads' panel lays out in the lower strip and gives the caller's box back whole;
// on a full button list the pages make what fits and go on.
TEST_F(TeamPages, TheHeadsPanelKeepsTheCallersBoxAndAFullListIsNoFault) {
    member(2, 1);
    main_buttons_start();
    button_set_box(0.1f, 0.2f, 0.7f, 0.8f);
    team_layout_char_panel_ex(LOCATION_ROAD, 0, 0);
    const float *box = button_box();
    EXPECT_FLOAT_EQ(box[0], 0.1f);
    EXPECT_FLOAT_EQ(box[1], 0.2f);
    EXPECT_FLOAT_EQ(box[2], 0.7f);
    EXPECT_FLOAT_EQ(box[3], 0.8f);
    main_buttons_start();
    while (buttons_count() < BUTTON_MAX) button(0, 0, 0, "");
    EXPECT_EQ(team_layout_char_panel_ex(LOCATION_ROAD, 0, 0), nullptr);
    team_char_stats_layout();
    team_char_info_layout();
    EXPECT_EQ(buttons_count(), BUTTON_MAX);
    // Every page laid out into whatever room is left: the list fills up somewhere along each.
    trunk(0, kPistol, 2);
    game.vehicle.which = 1;
    void (*pages[])() = {team_char_equip_layout, team_char_equip_layout_locked, team_char_role_layout,
                         team_char_team_layout, team_char_stats_layout, team_char_info_layout,
                         [] { team_layout_char_panel_driving(LOCATION_ROAD, 0); }};
    for (int page = 0; page < static_cast<int>(std::size(pages)); ++page)
        for (int room = 0; room <= 40; ++room) {
            main_buttons_start();
            while (buttons_count() < BUTTON_MAX - room) button(0, 0, 0, "");
            pages[page]();  // no fault
            if (room == 0) {
                EXPECT_EQ(buttons_count(), BUTTON_MAX) << page;
            }
        }
    game.vehicle.which = 0;
    main_buttons_start();
}

// The party summary rebuilt writes the selected member's own line too.
TEST_F(TeamPages, TheSummaryRebuiltWritesTheSelectedMembersLine) {
    std::memset(c->loot, 0, sizeof c->loot);
    c->loot[LOOT_MEDICAL] = 4;
    game.trunk_loot[LOOT_FOOD] = 2;
    team_chara_weapon_info_text[0] = 0;
    team_update_weapon_loot_string();
    const auto icon = [](int k) { return std::string(1, static_cast<char>(game_loot_stat_icon(k))); };
    EXPECT_EQ(std::string(team_weapon_info_text), icon(LOOT_FOOD) + "2 ");
    EXPECT_EQ(std::string(team_chara_weapon_info_text), icon(LOOT_MEDICAL) + "4 ");
}

namespace {
// The INFO page laid out afresh: its text button.
BUTTON *tm_info_page() {
    main_buttons_start();
    team_char_info_layout();
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->text && std::strncmp(button_get(i)->text, "INFO:", 5) == 0) return button_get(i);
    return nullptr;
}
}  // namespace

// A one-byte buffer takes the empty list; the INFO page follows the selection on
// every tick, and with nobody selected lists nothing.
TEST_F(TeamPages, TheInfoPageFollowsTheSelection) {
    std::snprintf(game.mods[3].desc, sizeof game.mods[3].desc, "Hungry");
    game.mods[3].icon = static_cast<int8_t>(205);
    char one[2] = {'x', 'y'};
    c->mod_flags = 1 << 3;
    EXPECT_EQ(char_get_statmod_descs(c, one, 1), 0);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(char_get_statmod_descs(c, one, 0), 0);
    EXPECT_EQ(char_get_statmod_descs(c, nullptr, 10), 0);
    CHARACTER *b = member(2, 1);
    b->mod_flags = 0;
    BUTTON *info = tm_info_page();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->text), "INFO: \315\n\n\315 Hungry");
    game.menu_selected_charid = 2;
    info->callback(info, BUTTON_MSG_UPDATE);
    EXPECT_EQ(std::string(info->text), "INFO:\n\n");
    std::memset(game.team_charid, 0, sizeof game.team_charid);
    game.menu_selected_charid = 0;
    game.characters[0].mod_flags = 1 << 3;  // the record behind id 0 is nobody's
    info->callback(info, BUTTON_MSG_UPDATE);
    EXPECT_EQ(std::string(info->text), "INFO:\n\n");
    game.characters[0].mod_flags = 0;
}

// A weapon slot past the member's last draws neither backing nor caption; a
// no-drop slot stands on black unless lit.
TEST_F(TeamPages, ASlotPastTheLastIsNotDrawnAndANoDropOneIsBlack) {
    c->carrying.slot_count = 2;
    c->weaponb = kShotgun;
    plots::fake_sheet();
    BUTTON s{};
    s.callback = team_btn_char_weapon;
    s.w = s.h = 60, s.hit_hw = s.hit_hh = 30;
    s.backing = MAIN_SPRITE_BACKING;
    for (int id : {2, 1}) {
        s.id = id;
        plots::start();
        EXPECT_EQ(team_btn_char_weapon(&s, BUTTON_MSG_BACKING), 1);
        EXPECT_EQ(plots::seen().empty(), id == 2) << id;  // the frame of a real slot
        plots::start();
        EXPECT_EQ(team_btn_char_weapon(&s, BUTTON_MSG_CAPTION), 1);
        EXPECT_EQ(plots::seen().empty(), id == 2) << id;
        plots::stop();
    }
    struct Row { int nodrop, lit; bool black; };
    for (const Row &r : {Row{1, 0, true}, Row{1, 1, false}, Row{0, 0, false}}) {
        s.tag2 = r.nodrop;
        s.highlighted = static_cast<uint8_t>(r.lit);
        s.bg = {0.5f, 0.6f, 0.7f, 0.8f};
        team_btn_char_weapon(&s, BUTTON_MSG_BACKING);
        EXPECT_EQ(s.bg.r == 0 && s.bg.g == 0 && s.bg.b == 0, r.black) << r.nodrop << r.lit;
        EXPECT_FLOAT_EQ(s.bg.a, 0.8f);
        s.bg = {0.5f, 0.6f, 0.7f, 0.8f};
        team_btn_char_weapon(&s, BUTTON_MSG_UPDATE);
        team_btn_char_weapon(&s, BUTTON_MSG_CAPTION);
        EXPECT_FLOAT_EQ(s.bg.r, 0.5f) << "only the backing blackens";
    }
    plots::drop_sheet();
}

// With nobody selected the card and the weapon slots draw no one: the record
// behind id 0 is nobody's.
TEST_F(TeamDraw, WithNobodySelectedTheCardAndTheSlotsDrawNothing) {
    game.menu_selected_charid = 0;
    game.characters[0].carrying.slot_count = 3;
    game.characters[0].weapona = kShotgun;
    game.characters[0].health = 1;
    for (BUTTON_FN fn : {team_btn_char_info_chara, team_btn_char_weapon}) {
        BUTTON b{};
        b.callback = fn;
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        EXPECT_EQ(fn(&b, BUTTON_MSG_CAPTION), 1);
        EXPECT_TRUE(tm_draw(&b).empty());
    }
    game.characters[0] = CHARACTER{};
}

// Only a caption draws: no button of the party pages plots anything on its
// tick, a press or a pointer passing over it.
TEST_F(TeamDraw, ThePagesButtonsDrawOnlyForTheirCaption) {
    CHARACTER *c = member(1, 0);
    member(2, 1);
    game.menu_selected_charid = 1;
    c->weapona = kShotgun;
    c->loot[LOOT_FOOD] = 2;
    game.trunk_loot[LOOT_GAS] = 40;
    game.vehicle.max_gas = 100;
    game.trunk[0] = {kPistol, 2};
    struct Page {
        const char *name;
        void (*layout)();
        int car;
    } pages[] = {{"road panel with a car", [] { team_layout_char_panel_driving(LOCATION_ROAD, 0); }, 1},
                 {"road panel on foot", [] { team_layout_char_panel_driving(LOCATION_ROAD, 0); }, 0},
                 {"status", team_char_stats_layout, 0},
                 {"info", team_char_info_layout, 0},
                 {"team", team_char_team_layout, 0},
                 {"equip", team_char_equip_layout, 0},
                 {"role", team_char_role_layout, 0}};
    for (const Page &p : pages) {
        SCOPED_TRACE(p.name);
        game.vehicle.which = p.car;
        main_buttons_start();
        p.layout();
        int drawn = 0;
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            if (!b->callback) continue;
            for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_PRESS, BUTTON_MSG_MOTION})
                EXPECT_TRUE(tm_draw(b, msg).empty()) << "button " << i << " message " << msg;
            drawn += !tm_draw(b).empty();
        }
        EXPECT_GT(drawn, 0);
    }
    game.vehicle.which = 1;
    for (BUTTON_FN fn : {team_btn_loot, team_btn_fuel}) {
        BUTTON b{};
        b.callback = fn;
        b.id = LOOT_GAS;
        for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_PRESS, BUTTON_MSG_MOTION}) EXPECT_TRUE(tm_draw(&b, msg).empty());
        EXPECT_FALSE(tm_draw(&b).empty());
    }
    game.vehicle.which = 0;
}

// An empty trunk slot draws nothing, whatever count a script left in it.
TEST_F(TeamDraw, AnEmptyTrunkSlotDrawsNothingWhateverItsCount) {
    BUTTON b{};
    b.callback = trunk_slot_btn;
    b.id = 3;
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    for (int weapon : {static_cast<int>(kPistol), 0}) {
        trunk(3, weapon, 5);
        EXPECT_EQ(tm_draw(&b).empty(), weapon == 0) << weapon;
    }
}

// The flags' last bit of the first word is a modifier like any; the list ends
// at the last modifier, whatever lies after the table.
TEST_F(TeamPages, TheModifierListTakesBitThirtyOneAndStopsAtTheTable) {
    std::snprintf(game.mods[31].desc, sizeof game.mods[31].desc, "Sore");
    game.mods[31].icon = static_cast<int8_t>(206);
    std::snprintf(game.mods[32].desc, sizeof game.mods[32].desc, "Lucky");
    c->mod_flags = static_cast<int32_t>(1u << 31);
    c->mod_flags2 = 1;
    game.mode = GAME_MODE_MISSION;  // the byte after the table is not zero
    char out[200];
    char_get_statmod_descs(c, out, sizeof out);
    EXPECT_EQ(std::string(out), "\316 Sore, Lucky");
    BUTTON *info = tm_info_page();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->text), "INFO: \316\n\n\316 Sore, Lucky");
    // Bit 0 of the first word is modifier 0's, never modifier 32's.
    game.mods[0].icon = static_cast<int8_t>(207);
    game.mods[32].icon = static_cast<int8_t>(208);
    c->mod_flags = 1;
    c->mod_flags2 = 0;
    info = tm_info_page();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->text).substr(0, 7), "INFO: \317");
    EXPECT_EQ(std::string(info->text).find('\320'), std::string::npos);
    game.mode = GAME_MODE_ROAD;
}

// The preferred slot's mark is dimmed when its weapon cannot serve as preferred.
TEST_F(TeamDraw, ThePreferredMarkDimsWhenTheSlotCannotServe) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    c->weapona = kLighter;  // charges: it serves while any is left
    c->ai.prefer_weapon_slot = 1;
    BUTTON b{};
    b.callback = team_btn_char_weapon;
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    for (int stack : {1, 0}) {
        c->stackeda = stack;
        float mark = -1;
        for (const TmGlyph &g : tm_caption_glyphs(&b))
            if (g.c == '\265') mark = g.r;
        EXPECT_FLOAT_EQ(mark, stack ? 1.0f : 0.25f) << stack;
    }
}

// A slot's word, or its ammunition line, stands centred on the slot.
TEST_F(TeamDraw, ASlotsWordAndAmmunitionLineAreCentred) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    c->ai.prefer_weapon_slot = 0;
    c->loot[LOOT_RIFLE] = 4;
    struct Row { int slot, weapon; const char *first; };
    for (const Row &r : {Row{0, 0, "W"}, Row{1, 0, "C"}, Row{0, kRifle, game_loot_name(LOOT_RIFLE)}}) {
        c->weapona = c->weaponb = 0;
        (r.slot ? c->weaponb : c->weapona) = r.weapon;
        BUTTON b{};
        b.callback = team_btn_char_weapon;
        b.id = r.slot;
        b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
        std::vector<TmGlyph> g;
        for (const TmGlyph &x : tm_caption_glyphs(&b))
            if (x.c) g.push_back(x);  // sprite 0 (a weapon without a picture) is the font's first
        ASSERT_GE(g.size(), 3u) << r.slot << " " << r.weapon;
        EXPECT_EQ(g.front().c, r.first[0]);
        // The pen's x is 0: the first cell's left edge and the last's right edge
        // stand as far from it (a loot mark's cell is wider than a digit's).
        const auto w = [](const TmGlyph &x) { return static_cast<double>(glyph_w(&font6x8, static_cast<uint8_t>(x.c))); };
        const double unit = (g[1].x - g[0].x) / ((w(g[0]) + w(g[1])) / 2);
        EXPECT_NEAR(g.front().x + g.back().x, unit * (w(g.front()) - w(g.back())) / 2, 1e-3) << tm_text_of(g);
    }
}

// The ammunition line names any kind from the first (1) to the last; a weapon
// id past the table reads as weapon 0's row.
TEST_F(TeamDraw, ASlotsAmmunitionKindRunsFromTheFirstKind) {
    CHARACTER *c = member(1, 0);
    game.menu_selected_charid = 1;
    c->loot[LOOT_FOOD] = 6;
    c->loot[LOOT_RIFLE] = 4;
    BUTTON b{};
    b.w = b.h = 60, b.hit_hw = b.hit_hh = 30;
    c->weapona = kRifle;
    c->stackeda = 1;
    weapon_info(kRifle)->ammo_type = LOOT_FOOD;
    EXPECT_EQ(team_caption(team_btn_char_weapon, &b), std::string(game_loot_name(LOOT_FOOD)) + "6");
    weapon_info(kRifle)->ammo_type = 0;
    weapon_info(kRifle)->fuel_type = LOOT_FOOD;
    EXPECT_EQ(team_caption(team_btn_char_weapon, &b), std::string(game_loot_name(LOOT_FOOD)) + "6");
    weapon_info(kRifle)->fuel_type = LOOT_KINDS;  // a fuel past the table is none
    EXPECT_EQ(team_caption(team_btn_char_weapon, &b), "");
    weapon_info(kRifle)->fuel_type = 0;
    weapon_info(kRifle)->ammo_type = LOOT_RIFLE;
    weapon_info(0)->ammo_type = LOOT_RIFLE;
    c->weapona = WEAPON_COUNT;
    EXPECT_EQ(team_caption(team_btn_char_weapon, &b), std::string(game_loot_name(LOOT_RIFLE)) + "4");
    weapon_info(0)->ammo_type = 0;
}

namespace {
// The centre of cell (gx, gy) of an across by down grid laid over box, in window pixels.
void tm_expect_cell(const BUTTON *b, const float box[4], float across, float down, float gx, float gy, const char *what) {
    ASSERT_NE(b, nullptr) << what;
    const float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    const float cw = W * (box[2] - box[0]) / across, ch = H * (box[3] - box[1]) / down;
    EXPECT_NEAR(b->x, box[0] * W + cw / 2 + cw * gx, 0.01f) << what;
    EXPECT_NEAR(b->y, box[1] * H + ch / 2 + ch * gy, 0.01f) << what;
}
void tm_box_of(const BUTTON *b, float out[4]) {
    const float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    out[0] = (b->x - b->hit_hw) / W, out[1] = (b->y - b->hit_hh) / H;
    out[2] = (b->x + b->hit_hw) / W, out[3] = (b->y + b->hit_hh) / H;
}
}  // namespace

// The Equip page: the card and the three slots in the first of six columns,
// the black panel across the other five, the trunk's grid of the page's box
// on it with the can in the last cell, the description over the whole panel;
// locked, the trunk takes no clicks.
TEST_F(TeamPages, TheEquipPageStandsOnItsGrid) {
    for (int locked : {0, 1}) {
        SCOPED_TRACE(locked);
        main_buttons_start();
        const float box[4] = {0.05f, 0.1f, 0.95f, 0.7f};
        button_set_box(box[0], box[1], box[2], box[3]);
        if (locked) team_char_equip_layout_locked();
        else team_char_equip_layout();
        ASSERT_GE(buttons_count(), 21);
        BUTTON *card = button_get(0), *anchor = button_get(4), *desc = button_get(20);
        EXPECT_EQ(card->callback, team_btn_char_info_chara);
        tm_expect_cell(card, box, 6, 3, 0, 0, "card");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(button_get(1 + i)->id, i);
            tm_expect_cell(button_get(1 + i), box, 6, 3, 0, 5.0f / 6 + 2.0f / 3 * i, "weapon slot");
        }
        tm_expect_cell(anchor, box, 6, 1, 3, 0, "panel");
        EXPECT_NEAR(anchor->w, 5 * zov_w() * (box[2] - box[0]) / 6, 0.01f);
        float panel[4];
        tm_box_of(anchor, panel);
        for (int j = 0; j <= TEAM_TRUNK_TRASH; ++j) {
            BUTTON *t = button_get(5 + j);
            EXPECT_EQ(t->id, j);
            EXPECT_EQ(t->callback, j == TEAM_TRUNK_TRASH ? trunk_trash_btn : trunk_slot_btn) << j;
            const bool can = j == TEAM_TRUNK_TRASH;
            tm_expect_cell(t, box, 6.25f, 4.25f, can ? 5.1375f : j % 5 + 1.1375f, can ? 3.0f : j / 5 + 1.0f, "trunk");
            EXPECT_EQ(t->backing, can ? 191 : 130) << j;
            EXPECT_EQ(t->no_click, locked) << j;
            EXPECT_FLOAT_EQ(t->bg.r, locked ? 0.125f : 0.5f) << j;
        }
        EXPECT_EQ(desc->callback, team_btn_weapon_desc);
        EXPECT_EQ(desc->text, team_weapon_info_text);  // from the start, before a tick
        tm_expect_cell(desc, panel, 1, 1, 0, 0, "description");
    }
    main_buttons_start();
}

// The Role page: its text over the whole box, the three choices in the last of four rows of it.
TEST_F(TeamPages, TheRolePageStandsOnItsGrid) {
    main_buttons_start();
    const float box[4] = {0.05f, 0.1f, 0.95f, 0.7f};
    button_set_box(box[0], box[1], box[2], box[3]);
    team_char_role_layout();
    BUTTON *text = button_get(0);
    EXPECT_EQ(text->callback, btn_role_text);
    tm_expect_cell(text, box, 1, 1, 0, 0, "role text");
    float page[4];
    tm_box_of(text, page);
    const char *names[3] = {"LEAD", "FOLLOW", "REST"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(button_get(1 + i)->text, names[i]);
        tm_expect_cell(button_get(1 + i), page, 3, 4, static_cast<float>(i), 3, names[i]);
    }
    main_buttons_start();
}

// A follower's choice leaves the lead where it is; the leader's own page
// lights neither FOLLOW nor REST.
TEST_F(TeamPages, AFollowersChoiceKeepsTheLeader) {
    CHARACTER *b = member(2, 1);
    member(3, 2);
    game.team_charid[0] = 2, game.team_charid[1] = 3, game.team_charid[2] = 1;  // the leader last
    game.menu_selected_charid = 2;
    BUTTON *rest = button_ex(0, 0, 0, "REST", btn_radio_rest_mode);
    EXPECT_NE(btn_radio_rest_mode(rest, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(game.leader_charid, 1);
    EXPECT_EQ(b->party, 0);
    EXPECT_EQ(c->party, 1);
    game.menu_selected_charid = 1;
    btn_radio_rest_mode(rest, BUTTON_MSG_CAPTION);
    ASSERT_NE(rest->data, nullptr);
    EXPECT_NE(*static_cast<int32_t *>(rest->data), 0);  // the leader is neither resting nor following
    EXPECT_NE(*static_cast<int32_t *>(rest->data), 1);
    game.menu_selected_charid = 2;
    btn_radio_rest_mode(rest, BUTTON_MSG_CAPTION);
    EXPECT_EQ(rest->data, &b->party);
}

// Food (kind 1) is a loot kind like the others: a weapon that takes it loads it and names it.
TEST_F(TeamModel, TheFirstLootKindIsAKind) {
    CHARACTER *c = member(1, 0);
    weapon_info(kRifle)->ammo_type = LOOT_FOOD;
    weapon_info(kRifle)->ammo_max = 3;
    std::strcpy(weapon_info(kRifle)->name, "Rifle");
    c->weapona = kRifle;
    game.trunk_loot[LOOT_FOOD] = 10;
    fill_ammo_and_fuel(c);
    EXPECT_EQ(c->loot[LOOT_FOOD], 3);
    EXPECT_EQ(game.trunk_loot[LOOT_FOOD], 7);
    update_weapon_info_text(kRifle);
    EXPECT_EQ(std::string(team_weapon_info_text), std::string("Rifle uses ") + static_cast<char>(game_loot_stat_icon(LOOT_FOOD)) + " 3 of 7");
    weapon_info(kRifle)->ammo_type = LOOT_RIFLE;
    weapon_info(kRifle)->ammo_max = 10;
}

// Temporaries and permanent members are counted over the living members at the mission, the first too.
TEST_F(TeamModel, TemporariesCountFromTheFirstMissionMember) {
    CHARACTER *t = member(4, 0);
    t->location = LOCATION_MISSION;
    t->temp = 1;
    member(6, 1)->location = LOCATION_MISSION;
    CHARACTER *dead = member(8, 2);
    dead->location = LOCATION_MISSION;
    dead->health = 0;
    EXPECT_EQ(team_count_temps(), 1);
    EXPECT_EQ(team_count_permanent_members(), 1);
}

// An empty slot moved onto an empty trunk slot moves nothing and says it did.
TEST_F(TeamModel, AnEmptySlotOntoAnEmptyTrunkSlotLeavesItEmpty) {
    CHARACTER *c = member(1, 0);
    c->weapona = 0;
    c->stackeda = 0;
    EXPECT_EQ(move_stack_between_trunk(c, 0, 5), 1);
    EXPECT_EQ(game.trunk[5].weapon, 0);
    EXPECT_EQ(game.trunk[5].count, 0);
    EXPECT_EQ(c->weapona, 0);
}

// A trade with a trunk stack that the tidy-up folds into an earlier stack of
// its kind takes the folded stack: the slot's weapon ends in the earlier slot.
TEST_F(TeamModel, ATradeWithAStackFoldedEarlierTakesTheFoldedStack) {
    CHARACTER *c = member(1, 0);
    c->weapona = kShotgun;
    c->stackeda = 1;
    trunk(0, kLighter, 3);
    trunk(2, kPistol, 1);
    trunk(7, kPistol, 2);
    EXPECT_EQ(move_stack_between_trunk(c, 0, 7), 1);
    EXPECT_EQ(c->weapona, kPistol);
    EXPECT_EQ(c->stackeda, 3);
    EXPECT_EQ(game.trunk[2].weapon, kShotgun);
    EXPECT_EQ(game.trunk[2].count, 1);
    EXPECT_EQ(game.trunk[7].weapon, 0);
    EXPECT_EQ(team_count_trunk_weapon(kPistol), 0);
    EXPECT_EQ(game.trunk[0].weapon, kLighter);
}

// The source blinks on the ticks with bit 3 set and no other, a weapon slot
// too; a slot the pointer is not over leaves the description alone.
TEST_F(TeamPages, TheSourceBlinksOnBitThreeAndOnlyAHoveredSlotDescribes) {
    c->weapona = kShotgun;
    trunk(2, kPistol, 3);
    BUTTON *t = slot_button(2, 2), *w = slot_button(1, 0), *empty = slot_button(2, 4);
    kit::mouse_move(1, kit::WIN_H - 1);
    for (BUTTON *src : {t, w}) {
        SCOPED_TRACE(src == t ? "trunk" : "weapon");
        src->callback(src, BUTTON_MSG_CLICK);
        ASSERT_EQ(team_equip_source(), src);
        for (int tick : {1, 7, 9, 15, 16, 24}) {
            zov_ticks = tick;
            src->callback(src, BUTTON_MSG_UPDATE);
            const bool on = (tick & 8) != 0;
            EXPECT_EQ(src->highlighted, on ? 1 : 0) << tick;
            EXPECT_EQ(src->backing, src == t ? (on ? 179 : 130) : (on ? 129 : static_cast<int>(MAIN_SPRITE_BACKING))) << tick;
        }
        src->callback(src, BUTTON_MSG_CLICK);  // clicked again: no longer the source
    }
    std::strcpy(team_weapon_info_text, "kept");
    for (BUTTON *b : {t, w, empty}) b->callback(b, BUTTON_MSG_UPDATE);
    EXPECT_STREQ(team_weapon_info_text, "kept");
    // The can keeps its own backing on its tick, as the source too.
    BUTTON *can = button_ex(0, 0, TEAM_TRUNK_TRASH, "", trunk_trash_btn);
    can->tag = 2;
    can->backing = 191;
    trunk(TEAM_TRUNK_TRASH, kPistol, 1);
    for (int src : {0, 1}) {
        if (src) can->callback(can, BUTTON_MSG_CLICK);
        zov_ticks = 8;
        can->callback(can, BUTTON_MSG_UPDATE);
        EXPECT_EQ(can->backing, 191) << src;
    }
}

// Charges that are never counted aloud show "empty" at none and nothing more from one.
TEST_F(TeamDraw, UncountedChargesShowEmptyAtNone) {
    weapon_info(kLighter)->stack_no_show = 1;
    for (const auto &[count, shown] : {std::pair{0, "\275empty"}, std::pair{1, "\275"}, std::pair{4, "\275"}}) {
        team_glyphs.clear();
        draw_charges(kLighter, count, record_team_glyph);
        std::string letters;
        for (char ch : team_glyphs)
            if (ch != ' ' && static_cast<unsigned char>(ch) < 0360) letters += ch;
        EXPECT_EQ(letters, shown) << count;
    }
    weapon_info(kLighter)->stack_no_show = 0;
}

namespace {
uint64_t tm_now_ms = 0;
uint64_t tm_clock() { return tm_now_ms; }
}  // namespace

// The can: holding a weapon it stands 3 units down with its lid 6 above that
// and the weapon circling at half its size five degrees a tick; as the
// source it bobs with the sine of 45 degrees a tick, the lid 5.5 above, the
// weapon circling at that sine three times as fast. Emptied, it pops to
// twice its size and shrinks back over a tenth of a second.
TEST_F(TeamDraw, TheCanBobsAndPops) {
    const int can = icons16_id + 27, lid = icons16_id + 28;
    BUTTON b{};
    b.callback = trunk_trash_btn;
    b.tag = 2;
    b.id = TEAM_TRUNK_TRASH;
    b.hit_hw = 30, b.hit_hh = 20, b.w = 60, b.h = 40;
    auto pen_after = [](double up, double up2) {
        turtle_reset();
        turtle_set_scale(2, 2);
        turtle_set_rgba(1, 1, 1, 1);
        turtle_move(up);
        const TURTLE first = turtle;
        turtle_move(up2);
        return std::pair{first, turtle};
    };
    const float kept_scale = global_scale;
    for (const float scale : {kept_scale, 0.0f})  // before any layout the scale counts as 1
    for (int source : {0, 1}) {
        SCOPED_TRACE(scale);
        const double hw = b.hit_hw / (scale > 0 ? scale : 1), hh = b.hit_hh / (scale > 0 ? scale : 1);
        game.trunk[TEAM_TRUNK_TRASH] = {kShotgun, 1};
        if (source) trunk_slot_btn(&b, BUTTON_MSG_CLICK);
        ASSERT_EQ(team_equip_source() == &b, source == 1);
        for (int t : {3, 10}) {
            zov_ticks = t;
            const double sw = source ? sine_lookup(45.0 * t) : 1, rate = source ? 15 : 5, amp = source ? sw : 0.5;
            global_scale = scale;
            const std::vector<TmPlot> p = tm_draw(&b);
            global_scale = kept_scale;
            ASSERT_GE(p.size(), 3u) << source;
            EXPECT_EQ(p[0].id, can);
            EXPECT_EQ(p[1].id, lid);
            const auto [at_can, at_lid] = pen_after(source ? sw - 3 : -3, source ? 5.5 : 6);
            EXPECT_NEAR(p[0].pen.y, at_can.y, 1e-3) << source << " at " << t;
            EXPECT_NEAR(p[1].pen.y, at_lid.y, 1e-3) << source << " at " << t;
            // The weapon as team_draw_weapon_sprite draws it from the circling point.
            turtle_reset();
            turtle_set_scale(2, 2);
            turtle_set_rgba(1, 1, 1, 1);
            turtle_trans(amp * hw * sine_lookup(rate * t), amp * hh * cosine_lookup(rate * t));
            tm_plots.clear();
            sprite_set_plot_recorder(tm_record, nullptr);
            team_draw_weapon_sprite(kShotgun);
            sprite_set_plot_recorder(nullptr, nullptr);
            ASSERT_FALSE(tm_plots.empty());
            const TmPlot want = tm_plots.back();
            EXPECT_NEAR(p.back().pen.x, want.pen.x, 1e-3) << source << " at " << t;
            EXPECT_NEAR(p.back().pen.y, want.pen.y, 1e-3) << source << " at " << t;
        }
        if (source) trunk_slot_btn(&b, BUTTON_MSG_CLICK);  // the can clicked as its own target: emptied
    }
    ASSERT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 0);
    // The pop, on a clock of our own: emptied at second 0 of the run and again later.
    wrapper_set_ms_clock(tm_clock);
    tm_now_ms = 1000000;
    const uint64_t start_ms = static_cast<uint64_t>(std::llround(tm_now_ms - zov_seconds() * 1000));
    for (uint64_t emptied : {start_ms, start_ms + 5000}) {
        tm_now_ms = emptied;
        game.trunk[TEAM_TRUNK_TRASH] = {kShotgun, 1};
        trunk_slot_btn(&b, BUTTON_MSG_CLICK);
        trunk_slot_btn(&b, BUTTON_MSG_CLICK);
        ASSERT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 0);
        for (const auto &[after, k] : {std::pair{0, 2.0}, std::pair{50, 1.5}, std::pair{100, 1.0}, std::pair{400, 1.0}}) {
            tm_now_ms = emptied + after;
            const std::vector<TmPlot> p = tm_draw(&b);
            ASSERT_EQ(p.size(), 2u);
            EXPECT_EQ(p[0].id, can);
            EXPECT_EQ(p[1].id, lid);
            EXPECT_NEAR(p[0].pen.scalex, 2 * k, 1e-6) << emptied - start_ms << " +" << after;
            EXPECT_NEAR(p[1].pen.scaley, 2 * k, 1e-6) << emptied - start_ms << " +" << after;
        }
    }
    wrapper_set_ms_clock(nullptr);
}
