// The sample scripts' trip to the coast, run through the real script host
// with the shipped scripts: each road event reached by the draw, each of its
// choices taken and its consequence on the party, the trunk and the car;
// gas and food falling with the stretches and days; the coast after the set
// days; the party's end; what each game mode sets.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "console_capture.h"
#include "plot_recorder.h"
#include "screen_kit.h"
#include "script_kit.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "report_kit.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/roadmsg.h"
#include "src/screen_utils.h"
#include "src/settings.h"
#include "src/scripting.h"
#include "src/scripting_mapgen.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "src/zombies.h"

namespace {


// The integer a script leaves on top; the stack is emptied.
[[maybe_unused]] int64_t eval_int(const std::string &text) {
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_EQ(script_do(text.c_str()), 0) << text << "\n" << console_captured();
    int64_t v = fs_depth(sys()) > 0 ? fs_get_int(sys(), -1) : -999;
    fs_remove(sys(), fs_depth(sys()));
    return v;
}
// Runs a statement: it must leave nothing behind.
void run(const std::string &text) {
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_EQ(script_do(text.c_str()), 0) << text << "\n" << console_captured();
    EXPECT_EQ(fs_depth(sys()), 0) << text;
    fs_remove(sys(), fs_depth(sys()));
}

class Trip : public testing::Test {
protected:
    // Every module is already reset before each test (the kit's listener).
    void SetUp() override {
        std::memset(&game, 0, sizeof game);
        game.mode = GAME_MODE_ROAD;
        session.blurb_speed = 15;
        session.gamemode_start = 0;
        cars_base_id = 0;  // one car model without the sheets
        car_wrecks_base_id = 6;
        ASSERT_EQ(script_init(), 0) << console_captured();
        roadmsg_reset();
        cyoa_info = CYOA_INFO{};
        run("sample-party trip-new");
    }
    void TearDown() override {
        EXPECT_EQ(console_captured().find("ERROR"), std::string::npos) << console_captured();
        state_init();
        script_reset();
        session.gamemode_start = 0;
    }
    static int loot(int kind) { return game.trunk_loot[kind]; }
    static std::string title() { return cyoa_info.title; }
    // Takes choice n of the open dialog, by its caption's start.
    static void take(const std::string &caption) {
        for (int i = 0; i < cyoa_info.count; ++i)
            if (std::string(cyoa_info.choices[i].text).rfind(caption, 0) == 0) {
                fs_remove(sys(), fs_depth(sys()));
                EXPECT_GE(script_do_handle(cyoa_info.choices[i].handle), 0) << console_captured();
                EXPECT_EQ(fs_depth(sys()), 0) << caption;
                fs_remove(sys(), fs_depth(sys()));
                return;
            }
        ADD_FAILURE() << "no choice " << caption << " in " << title();
    }
    static std::vector<std::string> choices() {
        std::vector<std::string> v;
        for (int i = 0; i < cyoa_info.count; ++i) v.push_back(cyoa_info.choices[i].text);
        return v;
    }
};

// What a choice can change, read before and after it.
struct Snap {
    int food, gas, med, bullets, junk, engine, chassis, members, hurt, stretch, ambush;
    std::string region;
};
Snap snap() {
    return {game.trunk_loot[LOOT_FOOD], game.trunk_loot[LOOT_GAS], game.trunk_loot[LOOT_MEDICAL],
            game.trunk_loot[LOOT_BULLET], game.trunk_loot[LOOT_JUNK], static_cast<int>(eval_int("car-engine")),
            static_cast<int>(eval_int("car-chassis")), team_count(), static_cast<int>(eval_int("hurt-count")),
            static_cast<int>(eval_int("trip-stretch")), static_cast<int>(eval_int("\"mission-ambush\" $handle execute")),
            [] {
                fs_remove(sys(), fs_depth(sys()));
                script_do("\"mission-region\" $handle execute >name");
                std::string r = fs_depth(sys()) > 0 ? fs_get_str(sys(), -1) : "";
                fs_remove(sys(), fs_depth(sys()));
                return r;
            }()};
}

TEST_F(Trip, ANewGameStocksTheTrunkAndStartsDayOne) {
    EXPECT_EQ(team_count(), 2);
    EXPECT_EQ(loot(LOOT_FOOD), 20);
    EXPECT_EQ(loot(LOOT_GAS), 30);
    EXPECT_EQ(loot(LOOT_BULLET), 12);
    EXPECT_EQ(game.vehicle.which, 1);
    EXPECT_EQ(game.vehicle.max_gas, 60);
    EXPECT_EQ(game.travel_days, 1);
    EXPECT_EQ(eval_int("trip-stretch trip-progress + trip-over +"), 0);
}

// The party sets out knowing its own people's stats, and the car's tab says
// what the trunk's marks stand for, how much junk the trunk holds (its line
// leaves junk out) and how the car's engine and chassis are, after what
// changes them too.
TEST_F(Trip, ThePartyKnowsItsOwnAndTheTabsNameTheirMarks) {
    run("new-game");
    ASSERT_EQ(team_count(), 2);
    for (int slot = 0; slot < 4; ++slot)
        if (const CHARACTER *c = game.team_charid[slot] ? chara_get(game.team_charid[slot]) : nullptr) {
            for (int stat = 0; stat < STAT_COUNT; ++stat) EXPECT_TRUE(chara_stat_known(c, stat)) << c->name << " " << stat;
        }
    const std::string junk = std::string(game_loot_name(LOOT_JUNK)) + " junk: ";
    struct Row {
        const char *after;  // run first
        int tab;
        std::vector<std::string> says;
    } rows[] = {
        {"", TEXTFILL_VEHICLE_TAB,
         {std::string(game_loot_name(LOOT_FOOD)) + " food", std::string(game_loot_name(LOOT_GAS)) + " gas",
          std::string(game_loot_name(LOOT_MEDICAL)) + " medical", std::string(game_loot_name(LOOT_BULLET)) + " pistol ammo",
          junk + "0 (spare parts)", "Car: engine 8/10, chassis 9/10."}},
        {"wreck-strip", TEXTFILL_VEHICLE_TAB, {junk + "2 (spare parts)", "Car: engine 10/10, chassis 9/10."}},
        {"ambush-floor", TEXTFILL_VEHICLE_TAB, {junk + "2 (spare parts)", "Car: engine 10/10, chassis 6/10."}},
        {"car-off", TEXTFILL_VEHICLE_TAB, {junk + "2 (spare parts)", "Car: out of gas, the party walks."}},
    };
    for (const Row &r : rows) {
        run(r.after);
        main_textpad_reset();
        main_post_textfill_event(r.tab);
        const std::string pad = main_textpad();
        for (const std::string &s : r.says) EXPECT_NE(pad.find(s), std::string::npos) << r.after << ": " << s << " in " << pad;
    }
}

// Every event the draw can give comes up over many stretches, and none but them.
TEST_F(Trip, TheDrawReachesEveryEvent) {
    run("1 to trip-stretch 7 seed!");
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) seen.insert(static_cast<int>(eval_int("draw-event")));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The party's state and the time of day weigh the draw.
TEST_F(Trip, StateAndTimeOfDayWeighTheDraw) {
    auto share = [](const char *setup, int ev) {
        run(std::string(setup) + " 11 seed!");
        int n = 0;
        for (int i = 0; i < 600; ++i) n += eval_int("draw-event") == ev;
        return n / 600.0;
    };
    const struct {
        const char *what, *usual, *changed;
        int ev;
        bool more;  // the change makes the event likelier, else rarer
    } rows[] = {
        {"gas low: the gas station", "1 to trip-stretch 30 LOOT_GAS trunk.loot!", "1 to trip-stretch 4 LOOT_GAS trunk.loot!", 2, true},
        {"food low: the shop", "1 to trip-stretch 20 LOOT_FOOD trunk.loot!", "1 to trip-stretch 1 LOOT_FOOD trunk.loot!", 1, true},
        {"food low: the trader", "1 to trip-stretch 20 LOOT_FOOD trunk.loot!", "1 to trip-stretch 1 LOOT_FOOD trunk.loot!", 7, true},
        {"a member hurt: the farmhouse", "1 to trip-stretch", "1 to trip-stretch 1 1 member .health!", 3, true},
        {"a worn engine: car trouble", "1 to trip-stretch 8 to car-engine", "1 to trip-stretch 2 to car-engine", 6, true},
        {"the evening: an ambush", "1 to trip-stretch", "3 to trip-stretch", 8, true},
        {"the evening: no hitchhiker", "1 to trip-stretch", "3 to trip-stretch", 4, false},
        {"on foot: no car trouble", "1 to trip-stretch car-on", "1 to trip-stretch car-off", 6, false},
        {"a full car: no hitchhiker", "1 to trip-stretch", "1 to trip-stretch \"C\" sample-member drop \"D\" sample-member drop", 4, false},
    };
    for (const auto &r : rows) {
        const double usual = share(r.usual, r.ev);
        const double changed = share(r.changed, r.ev);
        if (r.more) {
            EXPECT_GT(changed, usual * 1.5) << r.what;
        } else {
            EXPECT_EQ(changed, 0.0) << r.what << " " << usual;
        }
        EXPECT_GT(usual + changed, 0.0) << r.what;
        run("car-on 8 to car-engine");
    }
}

// Time lost in the evening: the day is over there and then, its night
// still day one's on the clock.
void evening_lost(const Snap &, const Snap &a) {
    EXPECT_EQ(a.stretch, 0);
    EXPECT_EQ(game.travel_days, 1);
    EXPECT_EQ(eval_int("trip-progress"), 1);
    EXPECT_TRUE(std::string(cyoa_info.title) == "QUIET NIGHT" || std::string(cyoa_info.title) == "NIGHT VISITORS")
        << cyoa_info.title;
    // The night's dialog comes at once: it tells what the choice did, first.
    const std::string text = cyoa_info.text, lead = "Night falls on day 1. ";
    ASSERT_EQ(text.rfind(lead, 0), 0u) << text;
    for (const char *night : {"You pull off", "Something scratches"})
        EXPECT_NE(text.rfind(night, lead.size()), lead.size()) << text;
}

// Each event's dialog and each choice's consequence.
TEST_F(Trip, EachChoiceChangesWhatItSays) {
    using Check = void (*)(const Snap &b, const Snap &a);
    const struct {
        const char *open, *title, *choice;
        Check check;
    } rows[] = {
        {"EV-SHOP run-event", "ROADSIDE SHOP", "Scavenge",
         [](const Snap &, const Snap &a) { EXPECT_EQ(a.region, "street-region"); EXPECT_EQ(a.ambush, 0); }},
        {"EV-SHOP run-event", "ROADSIDE SHOP", "Check the bins",
         [](const Snap &b, const Snap &a) { EXPECT_TRUE(a.food > b.food || a.hurt > b.hurt); }},
        {"EV-SHOP run-event", "ROADSIDE SHOP", "Drive on",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food); EXPECT_EQ(a.region, b.region); }},
        {"EV-GAS run-event", "GAS STATION", "Search the station",
         [](const Snap &, const Snap &a) { EXPECT_EQ(a.region, "gas-yard-region"); EXPECT_EQ(a.ambush, 0); }},
        {"EV-GAS run-event", "GAS STATION", "Siphon the cars",
         [](const Snap &b, const Snap &a) { EXPECT_GE(a.gas - b.gas, 4); EXPECT_LE(a.gas - b.gas, 10); }},
        {"EV-GAS run-event", "GAS STATION", "Drive on",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.gas, b.gas); }},
        {"EV-FARM run-event", "FARMHOUSE", "Search the house",
         [](const Snap &, const Snap &a) { EXPECT_EQ(a.region, "yard-region"); EXPECT_EQ(a.ambush, 0); }},
        {"EV-FARM run-event", "FARMHOUSE", "Dig in the garden",
         [](const Snap &b, const Snap &a) {
             EXPECT_GE(a.food - b.food, 2);
             EXPECT_LE(a.food - b.food, 5);
             EXPECT_EQ(a.stretch, b.stretch + 1);
         }},
        {"EV-HIKER run-event", "HITCHHIKER", "Offer a ride",
         [](const Snap &b, const Snap &a) {
             EXPECT_EQ(a.members, b.members + 1);
             const CHARACTER *h = chara_get(static_cast<int>(eval_int("hiker")));
             ASSERT_NE(h, nullptr);
             EXPECT_EQ(h->temp, 0);  // a member like the others: the mission's end keeps them
         }},
        {"EV-HIKER run-event", "HITCHHIKER", "Food for news",
         [](const Snap &b, const Snap &a) {
             EXPECT_EQ(a.food, b.food - 1);
             EXPECT_EQ(eval_int("next-event"), 2);  // the gas station told of comes next
             EXPECT_EQ(title(), "HITCHHIKER");      // the news, a dialog of its own
         }},
        {"EV-HIKER run-event", "HITCHHIKER", "Drive past",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.members, b.members); }},
        {"EV-WRECK run-event", "WRECK", "Search the wreck",
         [](const Snap &b, const Snap &a) {
             EXPECT_TRUE(a.food > b.food || a.gas > b.gas || a.med > b.med || a.bullets > b.bullets || a.hurt > b.hurt);
             EXPECT_EQ(title(), "THE WRECK");  // what was found, told
         }},
        {"5 to car-engine EV-WRECK run-event", "WRECK", "Strip it for parts",
         [](const Snap &b, const Snap &a) {
             EXPECT_EQ(a.engine, b.engine + 3);
             EXPECT_EQ(a.junk, b.junk + 2);
             EXPECT_EQ(a.stretch, b.stretch + 1);
         }},
        {"EV-WRECK run-event", "WRECK", "Drive on",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.engine, b.engine); }},
        {"3 to car-engine 0 0 member .mechanical! 0 1 member .mechanical! EV-TROUBLE run-event", "CAR TROUBLE",
         "Fix it by the road",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.engine, b.engine + 3); EXPECT_EQ(a.stretch, b.stretch + 1); }},
        {"3 to car-engine 0 0 member .mechanical! 3 1 member .mechanical! EV-TROUBLE run-event", "CAR TROUBLE",
         "Fix it by the road",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.engine, b.engine + 5); }},  // a mechanic fixes it better
        {"3 to car-engine 3 LOOT_JUNK trunk.loot! EV-TROUBLE run-event", "CAR TROUBLE", "Patch it with spare parts",
         [](const Snap &b, const Snap &a) {
             EXPECT_EQ(a.engine, b.engine + 4);
             EXPECT_EQ(a.junk, b.junk - 2);
             EXPECT_EQ(a.stretch, b.stretch);
             // the caption names the cost and the junk there is: the road's trunk line leaves junk out
             EXPECT_EQ(choices()[1], "Patch it with spare parts (2 of 3 junk)");
         }},
        {"3 to car-engine EV-TROUBLE run-event", "CAR TROUBLE", "Nurse it along",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.engine, b.engine - 2); EXPECT_EQ(a.gas, b.gas - 2); }},
        {"EV-TRADER run-event", "TRADER", "4 bullets for 5 food",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.bullets, b.bullets - 4); EXPECT_EQ(a.food, b.food + 5); }},
        {"EV-TRADER run-event", "TRADER", "4 food for 8 gas",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food - 4); EXPECT_EQ(a.gas, b.gas + 8); }},
        {"3 LOOT_JUNK trunk.loot! EV-TRADER run-event", "TRADER", "3 junk for 1 med",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.junk, b.junk - 3); EXPECT_EQ(a.med, b.med + 1); }},
        // Hard Road cuts the finds, never a trade.
        {"1 gamemode_start! trip-new 1 to trip-stretch EV-TRADER run-event", "TRADER", "4 bullets for 5 food",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.bullets, b.bullets - 4); EXPECT_EQ(a.food, b.food + 5); }},
        {"1 gamemode_start! trip-new 1 to trip-stretch EV-TRADER run-event", "TRADER", "4 food for 8 gas",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food - 4); EXPECT_EQ(a.gas, b.gas + 8); }},
        {"EV-TRADER run-event", "TRADER", "No deal",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food); EXPECT_EQ(a.gas, b.gas); }},
        {"EV-AMBUSH run-event", "AMBUSH", "Floor it",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.chassis, b.chassis - 3); EXPECT_EQ(a.gas, b.gas - 3); }},
        {"EV-AMBUSH run-event", "AMBUSH", "Fight them off",
         [](const Snap &, const Snap &a) { EXPECT_EQ(a.region, "street-region"); EXPECT_EQ(a.ambush, 1); }},
        {"EV-AMBUSH run-event", "AMBUSH", "Go around",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.gas, b.gas - 2); EXPECT_EQ(a.stretch, b.stretch + 1); }},
        {"car-off EV-AMBUSH run-event", "AMBUSH", "Run for it",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food - 2); EXPECT_EQ(a.hurt, b.hurt + 1); }},
        {"2 1 member .health! \"\" night-event", "QUIET NIGHT", "Hot meal",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food - 2); EXPECT_EQ(a.hurt, b.hurt - 1); }},
        {"1 1 member .health! 1 LOOT_MEDICAL trunk.loot! \"\" night-event", "QUIET NIGHT", "Patch wounds",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.med, b.med - 1); EXPECT_EQ(a.hurt, 0); }},
        {"\"\" night-event", "QUIET NIGHT", "Sleep in shifts",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.food, b.food); EXPECT_EQ(a.hurt, b.hurt); }},
        // With no food, no med and no gas the night's text offers only what its one choice does.
        {"0 LOOT_FOOD trunk.loot! 0 LOOT_GAS trunk.loot! \"\" night-event", "QUIET NIGHT", "Sleep in shifts",
         [](const Snap &, const Snap &) {
             const std::string text = cyoa_info.text;
             EXPECT_EQ(text.find("meal"), std::string::npos) << text;
             EXPECT_EQ(text.find("andage"), std::string::npos) << text;
             EXPECT_EQ(text.find("drive on"), std::string::npos) << text;
             EXPECT_EQ(cyoa_info.count, 1);
         }},
        {"1 1 member .health! 1 LOOT_MEDICAL trunk.loot! \"\" night-event", "QUIET NIGHT", "Sleep in shifts",
         [](const Snap &, const Snap &) {
             const std::string text = cyoa_info.text;
             for (const char *offer : {"A hot meal", "bandages", "drive on"})
                 EXPECT_NE(text.find(offer), std::string::npos) << offer << ": " << text;
             EXPECT_EQ(cyoa_info.count, 4);
         }},
        {"\"\" night-event", "QUIET NIGHT", "Night drive",
         [](const Snap &b, const Snap &a) {
             EXPECT_EQ(a.gas, b.gas - 6);
             EXPECT_EQ(eval_int("trip-progress"), 1);
             EXPECT_EQ(game.travel_days, 2);  // a day of road in the dark: the morning is a day on
         }},
        // The fight is at the car, out in the open: no house to walk out of.
        {"\"\" night-event", "NIGHT VISITORS", "Fight them off",
         [](const Snap &, const Snap &a) { EXPECT_EQ(a.region, "camp-region"); EXPECT_EQ(a.ambush, 2); }},
        {"\"\" night-event", "NIGHT VISITORS", "Get away in the dark",
         [](const Snap &b, const Snap &a) { EXPECT_EQ(a.gas, b.gas - 3); EXPECT_EQ(a.chassis, b.chassis - 1); }},
        // Time lost in the evening: the night falls at once, and the next stretch is a morning.
        {"3 to trip-stretch EV-AMBUSH run-event", "AMBUSH", "Go around", evening_lost},
        {"3 to trip-stretch EV-FARM run-event", "FARMHOUSE", "Dig in the garden", evening_lost},
        {"3 to trip-stretch EV-WRECK run-event", "WRECK", "Strip it for parts", evening_lost},
        {"3 to trip-stretch 3 to car-engine EV-TROUBLE run-event", "CAR TROUBLE", "Fix it by the road", evening_lost},
        {"0 LOOT_GAS trunk.loot! out-of-gas", "OUT OF GAS", "Walk on",
         [](const Snap &, const Snap &) { EXPECT_EQ(game.vehicle.which, 0); }},
        {"0 LOOT_GAS trunk.loot! out-of-gas", "OUT OF GAS", "Search for a can",
         [](const Snap &, const Snap &a) { EXPECT_EQ(game.vehicle.which, a.gas > 0 ? 1 : 0); }},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.open) + " / " + r.choice);
        SetUp();  // a fresh party and trunk each row
        run("1 to trip-stretch");
        // The night draws its visitors one time in four: a seed that gives the one wanted.
        const bool visitors = std::strcmp(r.title, "NIGHT VISITORS") == 0;
        for (int seed = 1; seed < 200; ++seed) {
            run(std::to_string(seed) + " seed! " + r.open);
            if (title() == r.title || !visitors) break;
        }
        ASSERT_EQ(title(), r.title);
        const Snap before = snap();
        take(r.choice);
        r.check(before, snap());
        TearDown();
    }
}

// Each stretch burns the car's gas; each night the party eats; out of both, it says so.
TEST_F(Trip, GasAndFoodFallWithTheDays) {
    run("1 seed! 0 to next-event");
    const int gas0 = loot(LOOT_GAS), food0 = loot(LOOT_FOOD);
    // Day one: three stretches of two gas each, then the night's food for two.
    for (int stretch = 1; stretch <= 3; ++stretch) {
        run("road-periodic");
        EXPECT_EQ(loot(LOOT_GAS), gas0 - 2 * stretch) << stretch;
        EXPECT_EQ(eval_int("trip-stretch"), stretch);
        cyoa_info = CYOA_INFO{};
        run("-1 to last-event");  // the stretches' events are left alone
    }
    game.trunk_loot[LOOT_GAS] = gas0 - 6;
    game.trunk_loot[LOOT_FOOD] = food0;
    run("road-periodic");
    EXPECT_EQ(loot(LOOT_FOOD), food0 - 2);
    EXPECT_EQ(eval_int("trip-stretch"), 0);
    EXPECT_TRUE(title() == "QUIET NIGHT" || title() == "NIGHT VISITORS") << title();
    // The night of the day the road told ("Day 1, evening"), and of the clock's
    // L: the next day begins as the road goes on after it.
    EXPECT_EQ(std::string(cyoa_info.text).rfind("Night falls on day 1.", 0), 0u) << cyoa_info.text;
    EXPECT_EQ(game.travel_days, 1);
    cyoa_info = CYOA_INFO{};
    run("road-periodic");
    EXPECT_EQ(game.travel_days, 2);
    bool morning = false;
    for (int n = 0; n < team_blurbs_queued(); ++n) morning |= std::string(team_blurb_queued_at(n)->text) == "Day 2, morning";
    EXPECT_TRUE(morning);
    run("0 to trip-stretch");

    // The last gas: the car stops and the dialog tells why.
    game.trunk_loot[LOOT_GAS] = 2;
    run("road-periodic");
    EXPECT_EQ(loot(LOOT_GAS), 0);
    EXPECT_EQ(title(), "OUT OF GAS");
    take("Walk on");
    EXPECT_EQ(game.vehicle.which, 0);
    // On foot the night costs twice the food; short of it, everyone is hurt.
    run("3 to trip-stretch");
    game.trunk_loot[LOOT_FOOD] = 3;
    run("road-periodic");
    EXPECT_EQ(loot(LOOT_FOOD), 0);
    EXPECT_EQ(eval_int("hurt-count"), 2);
    EXPECT_NE(std::string(cyoa_info.text).find("not enough food"), std::string::npos) << cyoa_info.text;
    // Gas found again: the car starts with the next stretch.
    game.trunk_loot[LOOT_GAS] = 10;
    run("road-periodic");
    EXPECT_EQ(game.vehicle.which, 1);
}

// Hunger kills the weak; a party with nobody left meets its end.
TEST_F(Trip, AStarvingPartyDiesOnTheRoad) {
    run("1 1 member .health! 1 0 member .health! 0 LOOT_FOOD trunk.loot! 3 to trip-stretch");
    run("road-periodic");
    EXPECT_EQ(team_count(), 0);
    EXPECT_EQ(title(), "THE ROAD ENDS");
    EXPECT_EQ(eval_int("trip-over"), 1);
    run("road-periodic");  // nothing more happens on the road
    EXPECT_EQ(title(), "THE ROAD ENDS");
}

// The last member dies by day: the trip ends there, whether a dialog's
// choice killed them (the end comes as the dialog closes) or the next
// stretch finds nobody alive; no event comes after.
TEST_F(Trip, APartyDeadByDayEndsTheTripAtOnce) {
    const struct {
        const char *what, *kill;
        bool dialog;  // the death comes from a dialog's choice
    } rows[] = {
        {"run for it", "1 member road-death 1 0 member .health! car-off EV-AMBUSH run-event", true},
        {"between stretches", "1 member road-death 0 member road-death", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        run(std::string("1 to trip-stretch 2 seed! ") + r.kill);
        if (r.dialog) {
            take("Run for it");
            EXPECT_EQ(team_count(), 0);
            EXPECT_GE(script_do_event(MAIN_EVENT_CYOA_END), 0);
        } else {
            EXPECT_EQ(team_count(), 0);
            run("road-periodic");
        }
        EXPECT_EQ(title(), "THE ROAD ENDS");
        EXPECT_EQ(eval_int("trip-over"), 1);
        EXPECT_EQ(eval_int("trip-stretch"), 1);
        cyoa_info = CYOA_INFO{};
        run("road-periodic");
        EXPECT_EQ(cyoa_info.count, 0) << "no event after the end: " << title();
        TearDown();
    }
}

// After the set days of road the party reaches the coast, and the title comes.
TEST_F(Trip, TheCoastAfterTheSetDays) {
    run("99 LOOT_FOOD trunk.loot! 99 LOOT_GAS trunk.loot! 5 seed!");
    const int goal = static_cast<int>(eval_int("trip-goal"));
    int nights = 0;
    for (int i = 0; i < 4 * goal + 4 && title() != "THE COAST"; ++i) {
        cyoa_info = CYOA_INFO{};
        run("0 to next-event road-periodic");
        if (title() == "QUIET NIGHT" || title() == "NIGHT VISITORS") ++nights;
    }
    EXPECT_EQ(title(), "THE COAST");
    EXPECT_EQ(nights, goal - 1);
    EXPECT_EQ(game.travel_days, goal);
    EXPECT_EQ(choices(), (std::vector<std::string>{"Board the ferry"}));
    EXPECT_NE(std::string(cyoa_info.text).find("walk up the gangway together."), std::string::npos) << cyoa_info.text;
    // The ferry: a closing dialog that tells how it went, then the title.
    const std::string names = std::string(chara_get(game.team_charid[0])->name) + " and " +
                              chara_get(game.team_charid[1])->name;
    take("Board the ferry");
    EXPECT_EQ(title(), "THE CROSSING");
    const std::string text = cyoa_info.text;
    EXPECT_NE(text.find(": " + std::to_string(goal) + " days of it."), std::string::npos) << text;
    EXPECT_NE(text.find(names + " made it across."), std::string::npos) << text;
    EXPECT_EQ(choices(), (std::vector<std::string>{"The end"}));
    // One member lost on the way: only the other is named.
    chara_get(game.team_charid[1])->health = 0;
    run("1 to trip-progress trip-closing");
    EXPECT_NE(std::string(cyoa_info.text).find(": 1 day of it. " + std::string(chara_get(game.team_charid[0])->name) +
                                               " made it across."),
              std::string::npos)
        << cyoa_info.text;
}

// The stretch's line is queued before its dialog and shown after it: it
// never states the trunk, which a trade in the dialog may change.
TEST_F(Trip, TheStretchsLineStatesNoTrunkADialogMayChange) {
    run("1 seed! 1 to trip-stretches EV-TRADER to next-event");  // not the trip's first stretch: its shop
    run("road-periodic");
    ASSERT_EQ(title(), "TRADER");
    const int gas = loot(LOOT_GAS), food = loot(LOOT_FOOD);
    take("4 food for 8 gas");
    for (int n = 0; n < team_blurbs_queued(); ++n) {
        const std::string text = team_blurb_queued_at(n)->text;
        EXPECT_EQ(text.find(std::string(1, static_cast<char>(185)) + std::to_string(gas)), std::string::npos) << text;
        EXPECT_EQ(text.find(std::string(1, static_cast<char>(186)) + std::to_string(food)), std::string::npos) << text;
    }
    EXPECT_EQ(std::string(team_blurb_queued_at(0)->text), "Day 1, morning");
}

// A dialog that hurts someone says whom, there and then.
TEST_F(Trip, ADialogThatHurtsSaysWhom) {
    const struct {
        const char *open, *choice, *title;
    } rows[] = {
        {"EV-SHOP run-event", "Check the bins", "ROADSIDE SHOP"},
        {"EV-WRECK run-event", "Search the wreck", "THE WRECK"},
        {"EV-GAS run-event", "Siphon the cars", "GAS STATION"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.choice);
        bool told = false;
        for (int seed = 1; seed < 200 && !told; ++seed) {
            SetUp();
            run(std::to_string(seed) + " seed! 1 to trip-stretch " + r.open);
            int health[2];
            for (int slot = 0; slot < 2; ++slot) health[slot] = chara_get(game.team_charid[slot])->health;
            take(r.choice);
            if (eval_int("hurt-count") == 1) {
                told = true;
                std::string hurt;
                for (int slot = 0; slot < 2; ++slot)
                    if (const CHARACTER *c = chara_get(game.team_charid[slot]); c && c->health < health[slot]) hurt = c->name;
                EXPECT_EQ(title(), r.title);
                EXPECT_NE(std::string(cyoa_info.text).find(" " + hurt + " is hurt."), std::string::npos)
                    << cyoa_info.text;
            }
            TearDown();
        }
        EXPECT_TRUE(told);
    }
}

// A stop starts at the road's time of day, and the hours it took move the
// road's day on: to the stretch the clock reached, or into the night.
TEST_F(Trip, AStopKeepsTheRoadsTimeOfDay) {
    const struct {
        int stretch, night_stop, start_hour, hours, stretch_after;
        bool night;
    } rows[] = {
        {1, 0, 9, 2, 1, false}, {1, 0, 9, 4, 2, false}, {2, 0, 14, 6, 3, false},
        {3, 0, 18, 4, 0, true},  // past the evening the night falls on the road's return
        {0, 0, 8, 5, 2, false},  // before the first stretch: early morning
        {0, 1, 22, 3, 0, false},  // the night's fight: the night goes on, no second one
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.stretch * 100 + r.night_stop * 10 + r.hours);
        SetUp();
        run("1 seed! " + std::to_string(r.stretch) + " to trip-stretch " + std::to_string(r.night_stop) +
            " to night-stop stop-clock");
        EXPECT_EQ(game.clock, r.start_hour * 3600);
        game.clock = (game.clock + r.hours * 3600 + 1200) % 86400;
        run("stop-left");
        EXPECT_EQ(eval_int("stop-time"), r.night ? 1 : 0);
        EXPECT_EQ(eval_int("trip-stretch"), r.stretch_after);
        EXPECT_EQ(game.travel_days, 1);  // a night that falls is still the day's
        if (r.night) {
            EXPECT_TRUE(title() == "QUIET NIGHT" || title() == "NIGHT VISITORS") << title();
        }
        TearDown();
    }
}

// The road's light follows the day: an evening glow, the dark of the night,
// full day again in the morning.
TEST_F(Trip, TheRoadDarkensAtNight) {
    run("3 to trip-stretch day-light");
    EXPECT_EQ(game.road_lighting, 1);
    EXPECT_FLOAT_EQ(game.clr_near_tile.g, 0.75f);
    run("1 seed! \"\" night-event");
    EXPECT_LT(game.clr_near_tile.r, 0.5f);
    EXPECT_LT(game.clr_near_thing.g, 0.5f);
    EXPECT_LT(game.clr_near_tile.b, 0.7f);
    run("1 to trip-stretch day-light");
    EXPECT_FLOAT_EQ(game.clr_near_tile.r, 1.0f);
    EXPECT_FLOAT_EQ(game.clr_near_thing.b, 1.0f);
}

// The draw favours what has not come yet: over a dozen stretches no event
// comes four times while others never came (the shop did, its weight high
// while food is short).
TEST_F(Trip, TheDrawRepeatsLessWhileOthersAreUnseen) {
    int runs_with_repeats = 0;
    for (int seed = 1; seed <= 60; ++seed) {
        SetUp();
        run(std::to_string(seed) + " seed! 1 to trip-stretch 1 LOOT_FOOD trunk.loot! 0 to ev-seen");
        std::map<int, int> count;
        int last = 0;
        for (int i = 0; i < 12; ++i) {
            run(std::to_string(last) + " to last-event");
            last = static_cast<int>(eval_int("draw-event"));
            run(std::to_string(last) + " seen+");
            ++count[last];
        }
        int most = 0;
        for (auto [ev, n] : count) most = std::max(most, n);
        runs_with_repeats += most >= 4;
        TearDown();
    }
    EXPECT_LE(runs_with_repeats, 6);  // a draw blind to what came: about one run in three
}

// A night drive is a day of road: the day count moves on with it, and the
// coast comes at the end of day six all the same, the closing counting so;
// the last night's news (the hitchhiker gone) is told at the coast.
TEST_F(Trip, ANightDriveCountsAsADayOfRoad) {
    run("99 LOOT_FOOD trunk.loot! 99 LOOT_GAS trunk.loot! 5 seed!");
    int stretches = 0;
    bool drove = false;
    for (int i = 0; i < 40 && title() != "THE COAST"; ++i) {
        cyoa_info = CYOA_INFO{};
        run("0 to next-event road-periodic");
        ++stretches;
        if (!drove && title() == "QUIET NIGHT") {
            take("Night drive");
            drove = true;
        }
    }
    ASSERT_TRUE(drove);
    EXPECT_EQ(title(), "THE COAST");
    EXPECT_EQ(game.travel_days, 6);
    EXPECT_EQ(stretches, 6 * 4 - 4);  // a day's four stretches saved
    EXPECT_EQ(std::string(cyoa_info.text).rfind("After 6 days", 0), 0u) << cyoa_info.text;
    take("Board the ferry");
    EXPECT_NE(std::string(cyoa_info.text).find(": 6 days of it."), std::string::npos) << cyoa_info.text;

    // The hitchhiker leaves on the last night: the coast says so, and one walks up.
    for (int seed = 1; seed < 100; ++seed) {
        SetUp();
        run("99 LOOT_FOOD trunk.loot! 0 member road-death EV-HIKER run-event");
        take("Offer a ride");
        run("0 to hiker-bitten 5 to trip-progress 3 to trip-stretch " + std::to_string(seed) + " seed! day-ends");
        if (eval_int("hiker") == 0) {
            const std::string text = cyoa_info.text;
            EXPECT_EQ(title(), "THE COAST");
            EXPECT_NE(text.find("leaves at a crossroads"), std::string::npos) << text;
            EXPECT_NE(text.find(" walks up the gangway alone."), std::string::npos) << text;
            TearDown();
            return;
        }
        TearDown();
    }
    ADD_FAILURE() << "the hitchhiker never left";
}

// The hitchhiker: a member who may leave at a night, or was bitten.
TEST_F(Trip, TheHitchhikerComesAndGoes) {
    std::map<int, int> outcomes;  // the hitchhiker's team status after a night, over seeds
    for (int seed = 1; seed <= 40; ++seed) {
        SetUp();
        run(std::to_string(seed) + " seed! EV-HIKER run-event");
        take("Offer a ride");
        const int hiker = static_cast<int>(eval_int("hiker"));
        const int bitten = static_cast<int>(eval_int("hiker-bitten"));
        ASSERT_NE(hiker, 0);
        EXPECT_EQ(team_count(), 3);
        run("hiker-night drop");  // the night's news, for its dialog
        const CHARACTER *h = chara_get(hiker);
        ++outcomes[h->team_status];
        if (bitten) {
            EXPECT_EQ(h->team_status, TEAM_STATUS_DIED);
            EXPECT_EQ(eval_int("hurt-count"), 1);  // it bit back
        } else if (h->team_status == TEAM_STATUS_GOOD_LEFT) {
            EXPECT_EQ(loot(LOOT_SHOTGUN), 3);  // the gift: a box of shells
            EXPECT_EQ(loot(LOOT_BULLET), 12);
        } else {
            EXPECT_EQ(h->team_status, TEAM_STATUS_RECRUITED);
        }
        EXPECT_EQ(eval_int("hiker") != 0, h->team_status == TEAM_STATUS_RECRUITED);
        TearDown();
    }
    EXPECT_GT(outcomes[TEAM_STATUS_DIED], 0);
    EXPECT_GT(outcomes[TEAM_STATUS_GOOD_LEFT], 0);
    EXPECT_GT(outcomes[TEAM_STATUS_RECRUITED], 0);
}

// --- the road as it is drawn: the lines beside it and the end's dialog

class TripScreen : public Trip {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_screen());
        settings[SET_FAST_TEXT] = 0;
        settings[SET_GLITCH] = 0;
        zov_ticks = 5000;
        begin();
    }
    void TearDown() override {
        end();
        kit::close_sheets();
        kit::reset_shell();
    }
    // A fresh party and trunk on an empty screen, the sheets kept.
    void begin() {
        kit::switch_to(&under);
        Trip::SetUp();
        // The road's first layout empties the queue, as the road is entered.
        main_buttons_start();
        team_layout_blurbs(0);
    }
    void end() {
        Trip::TearDown();
        roadmsg_reset();
        cyoa_reset();
    }
    void again() {
        end();
        begin();
    }
    static void under_render() {}
    static inline STATE under = {nullptr, nullptr, under_render, nullptr};
    // Every line queued beside the road, each shown in its slot as the road
    // shows it (slid in, typed out): the glyphs each drew, blanks dropped.
    static std::vector<std::string> drawn_road_lines() {
        main_buttons_start();
        team_layout_blurbs(0);
        std::vector<std::string> out;
        for (int t = 0; t < 100000 && team_blurbs_queued() > 0; ++t) {
            const int slot = charblurbs.next, shown = charblurbs.counter;
            team_update_blurbs();
            if (charblurbs.counter == shown) continue;
            BUTTON *b = nullptr;
            for (int i = 0; i < buttons_count(); ++i)
                if (button_get(i)->callback == btn_blurb && button_get(i)->id == slot) b = button_get(i);
            if (!b) {
                ADD_FAILURE() << "no slot " << slot;
                break;
            }
            for (int frame = 0; frame < 200; ++frame) btn_blurb(b, BUTTON_MSG_UPDATE);
            plots::start();
            btn_blurb(b, BUTTON_MSG_CAPTION);
            plots::stop();
            out.push_back(plots::drawn_glyphs());
        }
        return out;
    }
    // The open dialog's text as drawn, page after page: the glyphs, blanks dropped.
    static std::string drawn_dialog() {
        kit::tick(11);
        std::string all;
        for (int page = 0; page < 20; ++page) {
            cyoa_info.typed = cyoa_info.length;
            kit::tick();
            all += kit::drawn_text();
            BUTTON *more = kit::find("MORE...");
            if (!more) break;
            kit::click(more);
            kit::click(more);
        }
        return all;
    }
};

std::string no_blanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}
// The text with every "HIKER" replaced by the name.
std::string with_hiker(std::string text, const std::string &name) {
    for (size_t at; (at = text.find("HIKER")) != std::string::npos;) text.replace(at, 5, name);
    return text;
}

// Every member the road takes is named with what took them: beside the road
// while someone goes on, and in the end's own text when nobody does (the
// lines queued with it would show only after it). ASTRID leads, BORIS follows.
TEST_F(TripScreen, EveryFallOnTheRoadIsNamedWithWhatTookThem) {
    const struct {
        const char *what, *setup, *choice, *after;
        bool seeded;                   // seeds are tried until the choice leaves nobody alive
        bool ends;                     // THE ROAD ENDS, else the road goes on
        std::vector<std::string> says;  // in the end's text, else among the road's lines
    } rows[] = {
        {"hunger in the car", "1 0 member .health! 1 1 member .health! 0 LOOT_FOOD trunk.loot! 3 to trip-stretch road-periodic",
         "", "", false, true, {"not enough food", "ASTRID died of hunger.", "BORIS died of hunger.", "Nobody is left to drive."}},
        {"hunger on the walk", "car-off 1 0 member .health! 1 1 member .health! 3 LOOT_FOOD trunk.loot! 3 to trip-stretch road-periodic",
         "", "", false, true, {"ASTRID starved on the walk.", "BORIS starved on the walk."}},
        {"running from the dead on foot", "1 member road-death 1 0 member .health! car-off EV-AMBUSH run-event", "Run for it",
         "", false, true, {"BORIS died of a wound.", "ASTRID did not outrun the dead."}},
        {"a wound in the car", "1 member road-death 1 0 member .health! EV-AMBUSH run-event", "Floor it", "", true, true,
         {"BORIS died of a wound.", "ASTRID died of a wound."}},
        {"a wound told by its dialog", "1 member road-death 1 0 member .health! EV-GAS run-event", "Siphon the cars", "", true,
         true, {"ASTRID died of a wound."}},
        {"the bite that turns", "1 member road-death 1 0 member .health! 99 LOOT_FOOD trunk.loot! EV-HIKER run-event",
         "Offer a ride", "1 to hiker-bitten 3 to trip-stretch road-periodic", false, true,
         {"had been bitten all along", "HIKER was bitten, and turned.", "ASTRID died of the bite."}},
        {"hunger takes one, the other goes on", "1 1 member .health! 0 LOOT_FOOD trunk.loot! 3 to trip-stretch road-periodic",
         "", "", false, false, {"BORIS died of hunger."}},
        {"the hitchhiker turns, the party goes on", "99 LOOT_FOOD trunk.loot! EV-HIKER run-event", "Offer a ride",
         "1 to hiker-bitten 3 to trip-stretch road-periodic", false, false, {"HIKER was bitten, and turned."}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::string hiker;
        for (int seed = 1; seed < (r.seeded ? 300 : 2); ++seed) {
            if (seed > 1) again();
            run("1 to trip-stretch " + std::to_string(seed) + " seed! " + r.setup);
            if (*r.choice) {
                take(r.choice);
                if (CHARACTER *h = eval_int("hiker") ? chara_get(static_cast<int>(eval_int("hiker"))) : nullptr) {
                    std::snprintf(h->name, sizeof h->name, "DEX");
                    hiker = h->name;
                }
            }
            if (*r.after) run(r.after);
            if (!r.seeded || eval_int("team-count-alive") == 0) break;
        }
        ASSERT_EQ(eval_int("team-count-alive") == 0, r.ends);
        if (r.ends && title() != "THE ROAD ENDS") {  // a dialog's choice: the end comes as it closes
            EXPECT_GE(script_do_event(MAIN_EVENT_CYOA_END), 0);
        }
        std::string drawn;
        if (r.ends) {
            ASSERT_EQ(title(), "THE ROAD ENDS");
            drawn = drawn_dialog();
        } else {
            for (const std::string &line : drawn_road_lines()) drawn += line + "|";
        }
        for (const std::string &s : r.says) EXPECT_NE(drawn.find(no_blanks(with_hiker(s, hiker))), std::string::npos) << s << " in " << drawn;
        again();
    }
}

// Each choice that changes the party, the trunk or the car says so beside
// the road, by day too (the evening's night tells what the hours did).
TEST_F(TripScreen, EachChoiceThatChangesThePartyTheTrunkOrTheCarSaysSoBesideTheRoad) {
    const auto get = [](int kind) { return std::string("GET ") + game_loot_stat_name(kind); };
    const auto lose = [](int kind) { return std::string("LOSE ") + game_loot_stat_name(kind); };
    const struct {
        const char *open, *choice;
        std::vector<std::string> says;  // among the lines; HIKER stands for the hitchhiker's name
    } rows[] = {
        {"3 to car-engine EV-TROUBLE run-event", "Fix it by the road", {"The engine runs sound again."}},
        {"2 to trip-stretch 3 to car-engine EV-TROUBLE run-event", "Fix it by the road", {"The engine runs sound again."}},
        {"5 to car-engine EV-WRECK run-event", "Strip it for parts", {"Hoses and belts for the engine.", get(LOOT_JUNK)}},
        {"2 to trip-stretch 5 to car-engine EV-WRECK run-event", "Strip it for parts",
         {"Hoses and belts for the engine.", get(LOOT_JUNK)}},
        {"EV-TRADER run-event", "4 bullets for 5 food", {lose(LOOT_BULLET), get(LOOT_FOOD)}},
        {"EV-TRADER run-event", "4 food for 8 gas", {lose(LOOT_FOOD), get(LOOT_GAS)}},
        {"3 LOOT_JUNK trunk.loot! EV-TRADER run-event", "3 junk for 1 med", {lose(LOOT_JUNK), get(LOOT_MEDICAL)}},
        {"EV-HIKER run-event", "Offer a ride", {"|HIKER joins the party.|"}},
        {"EV-AMBUSH run-event", "Floor it", {"The bodies batter the car.", lose(LOOT_GAS)}},
        {"\"\" night-event", "Get away in the dark", {"Scraped the car getting away.", lose(LOOT_GAS)}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.open) + " / " + r.choice);
        const bool night = std::strcmp(r.choice, "Get away in the dark") == 0;
        for (int seed = 1; seed < 200; ++seed) {  // the night draws its visitors one time in four
            if (seed > 1) again();
            run("1 to trip-stretch " + std::to_string(seed) + " seed! " + r.open);
            if (!night || title() == "NIGHT VISITORS") break;
        }
        const int lines_before = team_blurbs_queued();
        take(r.choice);
        std::string hiker;
        if (const CHARACTER *h = eval_int("hiker") ? chara_get(static_cast<int>(eval_int("hiker"))) : nullptr) hiker = h->name;
        const std::vector<std::string> lines = drawn_road_lines();
        ASSERT_GE(lines.size(), static_cast<size_t>(lines_before));
        std::string drawn = "|";  // the choice's own lines, each between bars
        for (size_t i = static_cast<size_t>(lines_before); i < lines.size(); ++i) drawn += lines[i] + "|";
        for (const std::string &s : r.says) EXPECT_NE(drawn.find(no_blanks(with_hiker(s, hiker))), std::string::npos) << s << " in " << drawn;
        again();
    }
}

// The fallen a stop left unnamed are named beside the road after it, a line
// each, however many: up to the four a party holds.
TEST_F(TripScreen, TheFallenAStopLeftUnnamedAreNamedALineEach) {
    for (int fallen : {3, 4}) {
        SCOPED_TRACE(fallen);
        run("\"CARLA\" sample-member drop \"DEX\" sample-member drop");
        ASSERT_EQ(team_count(), 4);
        std::vector<std::string> want;
        for (int slot = 0; slot < 4; ++slot) {
            CHARACTER *c = chara_get(game.team_charid[slot]);
            ASSERT_NE(c, nullptr);
            c->location = slot < fallen ? LOCATION_MISSION : LOCATION_ROAD;
            if (slot < fallen) {
                c->health = 0;
                want.push_back(no_blanks(std::string(c->name) + " did not make it."));
            }
        }
        run("0 to told-dead keep-untold");
        for (int slot = 0; slot < 4; ++slot) chara_get(game.team_charid[slot])->location = LOCATION_ROAD;
        roadmsg_reset();
        main_buttons_start();
        team_layout_blurbs(0);
        run("tell-untold");
        EXPECT_EQ(drawn_road_lines(), want);
        run("tell-untold");  // told once
        EXPECT_EQ(team_blurbs_queued(), 0);
        again();
    }
}

// The modes set what their descriptions say.
TEST_F(Trip, HardRoadSetsWhatItSays) {
    const struct {
        int mode;
        int food, gas, burn, dead, loot;
    } rows[] = {{0, 20, 30, 2, 0, 100}, {1, 12, 18, 3, 8, 60}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        session.gamemode_start = r.mode;
        run("trip-new");
        EXPECT_EQ(loot(LOOT_FOOD), r.food);
        EXPECT_EQ(loot(LOOT_GAS), r.gas);
        EXPECT_EQ(eval_int("mode-burn"), r.burn);
        EXPECT_EQ(eval_int("mode-dead"), r.dead);
        EXPECT_EQ(eval_int("mode-loot"), r.loot);
        run("road-periodic");
        EXPECT_EQ(loot(LOOT_GAS), r.gas - r.burn);
        run("10 LOOT_FOOD find-loot");
        EXPECT_EQ(loot(LOOT_FOOD), r.food + r.loot / 10);
        // Every member carries the hook that brings the mode's dead to a stop.
        for (int slot = 0; slot < 2; ++slot) EXPECT_NE(chara_get(game.team_charid[slot])->main_events, 0u);
    }
    EXPECT_EQ(eval_int("2 gamemode_start! gamemode_applyword"), 0);  // Endless: locked, nothing to apply
}

// The mode's dead come when a mission starts: once, through the leader's hook.
TEST_F(Trip, HardRoadBringsMoreDeadToAStop) {
    game.mode = GAME_MODE_MISSION;
    sprites_reset();
    for (int i = 0; i < 16; ++i) ASSERT_NE(sprite_alloc(), nullptr);
    tiledef_init();
    map_select(0);
    ASSERT_EQ(map_init(32, 32), 1);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    script_set_map_anchor(256.0f, 256.0f);
    // The dead walking and those lying stored in the tiles until someone comes near.
    auto zombies = [] {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id != 0 && things[id].typeid_ == THING_ZOMBIE;
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) n += map_tile(x, y)->pickle.hitpoints != 0;
        return n;
    };
    const struct {
        int mode;
        int dead;
    } rows[] = {{0, 0}, {1, 8}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        game_things_init();
        session.gamemode_start = r.mode;
        run("trip-new");
        run("1 member MAIN_EVENT_MISSION_START hard-road-events");  // not the leader: nothing
        EXPECT_EQ(zombies(), 0);
        run("0 member MAIN_EVENT_DRIVING_START hard-road-events");  // not a mission: nothing
        EXPECT_EQ(zombies(), 0);
        run("0 member MAIN_EVENT_MISSION_START hard-road-events");
        EXPECT_EQ(zombies(), r.dead);
    }
    // A closed yard: the party starts in its building's entry room and never
    // sees map 0; the dead wait in the rooms further in, three a room.
    auto stored = [](int id) {
        MapSelection on(id);
        int n = 0;
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) n += map_tile(x, y)->pickle.hitpoints != 0;
        return n;
    };
    for (int id : {1, 2, 3}) {
        map_select(id);
        ASSERT_EQ(map_init(12, 12), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
    }
    map_select(1);
    game_things_init();
    run("trip-new");
    game.curmapview = 1;
    const int on_region = stored(0);
    run("0 member MAIN_EVENT_MISSION_START hard-road-events");
    EXPECT_EQ(stored(0), on_region);
    EXPECT_EQ(stored(1), 0);
    EXPECT_EQ(eval_int("dead-owed"), 8);
    const struct {
        int view, on_it, owed;
    } walk[] = {{2, 3, 5}, {2, 3, 5}, {1, 0, 5}, {3, 3, 2}};
    for (const auto &w : walk) {
        SCOPED_TRACE(w.view);
        game.curmapview = w.view;
        run("dead-to-new-room");
        EXPECT_EQ(stored(w.view), w.on_it);
        EXPECT_EQ(eval_int("dead-owed"), w.owed);
    }
    game.curmapview = 0;
    script_set_map_anchor(0.0f, 0.0f);
    game_things_init();
    map_reset();
    sprites_reset();
}

}  // namespace
