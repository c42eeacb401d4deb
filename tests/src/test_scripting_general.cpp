// The general words through the real script host: value words with their
// store rules, actions by family, bad input that aborts with records
// unchanged, the constants and the boot order.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <iterator>
#include <string>
#include <vector>
#include <set>
#include <algorithm>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "framework/core/wrapper.h"
#include "src/app.h"
#include "src/controls.h"
#include "src/game_tick.h"
#include "src/gamemodes.h"
#include "src/game_fx.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/weapons.h"
#include "src/roomdef.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/scripting_general.h"
#include "src/scripting_values.h"
#include "src/screen_utils.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/zombies.h"
#include "src/ai_common.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {



// The general words run against a zeroed game and a freshly booted host. Only game is wiped:
// session and the loose globals carry over from test to test, which is why many tests put back
// what they change there.
class ScriptingGeneral : public kit::ScriptTable {
protected:
    ScriptingGeneral() { exact_results_ = true; }
    void SetUp() override {
        script_general_reset();
        roomdef_init();
        std::memset(&game, 0, sizeof game);
        ASSERT_EQ(script_init(), 0);
        // Comes after the boot because the timer test needs an empty table: it counts on exactly
        // sixteen additions fitting.
        game_clear_timers();
    }
    void TearDown() override { script_reset(); }
    // A synth of the test's own for the sound words; off again with stop_synth.
    std::unique_ptr<SYNTH> start_synth() {
        auto synth = std::make_unique<SYNTH>();
        syn_init(synth.get(), 22050, 1.0f, SYN_NODES);
        spinlock_init(&zov_settings.lock);
        synth_effects_reset();
        // The effects code is given a bare pointer, so the caller has to hold the returned owner
        // until stop_synth has run.
        synth_effects_set_synth(synth.get());
        synth_effects_init(8, 10);
        sounds_reset();
        zov_settings.synth_on = 1;
        zov_settings.effects_logic_sync = 0;
        return synth;
    }
    // Call it while the synth is still alive. It switches the sound off first and then makes the
    // effects code forget the synth.
    static void stop_synth() {
        zov_settings.synth_on = 0;
        synth_effects_reset();
        sounds_reset();
    }
};

// Each row stores a value through a word and reads it back, so the expected column shows the rule
// applied on the way in: a limit, a cut to whole numbers or a mask.
TEST_F(ScriptingGeneral, ValueWordsKeepTheirStoreRules) {
    // Edge numbers keep their low two bits: 5 is stored as edge 1, -1 as 3 and 6 as 2. The float
    // words that hold whole numbers cut towards zero, so 2.9 reads 2 and -2.9 reads -2. The menu
    // caption is cut at 39 characters.
    const ScriptRow rows[] = {
        {"5 saveslot! saveslot -1 saveslot! saveslot 1 saveslot! saveslot", 0, "i:2 i:2 i:1"},
        {"-3 road_theme! road_theme@ 9 road_theme! road_theme@", 0, "i:0 i:4"},
        {"0 vehicle.max_gas! vehicle.max_gas@ 40 vehicle.max_gas! vehicle.max_gas@", 0, "i:1 i:40"},
        {"7 5 region.edge_spawn! 1 region.edge_spawn@ 9 -1 region.edge_spawn! 3 region.edge_spawn@", 0, "i:7 i:9"},
        {"4 2 region.edge_spawn! 0 region.edge_spawn@ 2 region.edge_spawn@ 6 region.edge_spawn@", 0, "i:0 i:4 i:4"},
        {"2.9 lighting! lighting@ -2.9 lighting! lighting@", 0, "f:2 f:-2"},
        {"1.5 region.zombie_pickletime! region.zombie_pickletime@", 0, "f:1.5"},
        {"0.25 fade_to! fade_to@ 7.9 fade_count! fade_count@", 0, "f:0 f:7"},
        {"0 human-default-events! human-default-events@", 0, "i:0"},
        {"' dup human-default-events! human-default-events@ ' dup =", 0, "i:1"},
        {"5 human-default-events!", FS_ERR_BAD_REFERENCE, ""},
        {"\"a caption that is far longer than thirty-nine\" menu_info_text! menu_info_text@", 0,
         "s:a caption that is far longer than thirt"},
        {"0 effects! 1 effects!", 0, ""},
        {"0.5 weather! weather@ 3 light_mode! light_mode@", 0, "f:0.5 f:3"},
        {"12 clr_ticks! clr_ticks@ 4 gamemode_start! gamemode_start", 0, "i:12 i:4"},
        {"game-over game.location", 0, "i:0"},
        {"1.5 camera.pos.x! -2 camera.pos.y! camera.pos", 0, "f:1.5 f:-2"},
        {"timer_dur@ timer_hint@ 5 timer_dur!", 0, "i:0 i:0"},
        {"0 0 room_edge_leave@ 0 0 room_edge_map@ locseed", 0, "i:0 i:0 i:0"},
    };
    // The rows run in order on one game, so a later check sees what the last store to a field has
    // left.
    run_rows(rows, std::size(rows));
    // Started by the game-over word in the table.
    EXPECT_EQ(game.game_over_countdown, 300);
    // The word says whether effects are on while the field says whether they are off, so the
    // table's final 1 leaves 0 here.
    EXPECT_EQ(session.effects_off, 0);
    EXPECT_EQ(script_do("0 effects!"), 0);
    EXPECT_EQ(session.effects_off, 1);  // a flag, not a count
    EXPECT_EQ(script_do("-3 effects!"), 0);
    EXPECT_EQ(session.effects_off, 0);
    // The script gave 1.5 and read 1.5 back, but the field counts ticks: 1.5 * 60 = 90.
    EXPECT_EQ(game.mission.zombie_activity_time, 90);
    // The 0 stored first was raised to 1, and the 40 after it was taken as it is.
    EXPECT_EQ(game.vehicle.max_gas, 40.0f);
}

// Every value pair keeps its own field: a number stored through one name is
// still there after all the others were stored, so no two names share a field.
TEST_F(ScriptingGeneral, EveryValuePairKeepsItsOwnField) {
    // All the records the values reach, put back after.
    auto *kept_session = new SESSION(session);
    // Whole copies are taken because the loop below writes to a great many fields of both records.
    auto *kept_game = new GAME(game);
    const CAMERA kept_camera = camera;
    // These values live outside both records, so the copies above don't cover them. The order must
    // match the indexes used when they are put back.
    const int32_t kept_globals[] = {zombie_head_count, zombie_body_count, game_debug_nozomb, zombie_no_zomb,
                                    game_debug_ai_vis, zombie_activity_time()};
    // Collected in full first, so that a store word finds its reader wherever that stands in the
    // table.
    std::set<std::string> words;
    for (size_t i = 0; i < script_value_word_count; ++i) words.insert(script_value_words[i].name);
    std::vector<std::string> names;  // the pairs, once each; not the event words
    for (size_t i = 0; i < script_value_word_count; ++i) {
        const std::string set = script_value_words[i].name;
        // Drops the last character: "lighting!" becomes "lighting", to which "@" is added to look
        // for the reader.
        const std::string base = set.substr(0, set.size() - 1);
        // Keeps a name once, and only if it has both forms. saveslot! drops out here, as its
        // reader is plain saveslot.
        if (set.back() != '!' || !words.count(base + "@") || std::count(names.begin(), names.end(), base)) continue;
        // Event words take a word reference and refuse a plain number, as human-default-events!
        // does with 5, so they can't join a test that stores numbers.
        if (base.find("-events") != std::string::npos || base.find("-cyoa") != std::string::npos) continue;
        names.push_back(base);
    }
    // Below each number lie two spare ones, for the words that take an edge or a map too.
    size_t stored = 0;
    // The helper returns the names whose value didn't survive the other stores, so an empty string
    // means that none moved.
    EXPECT_EQ(kit::field_words_that_move(names, "0 0 %d %s!", "0 0 %s@", [] { return script_stack_text(sys()); }, &stored),
              "");
    // Guards against an empty pass: with no names collected the check above would succeed too.
    EXPECT_GT(stored, 100u);
    session = *kept_session;
    game = *kept_game;
    delete kept_session;
    delete kept_game;
    camera = kept_camera;
    zombie_head_count = kept_globals[0];
    zombie_body_count = kept_globals[1];
    game_debug_nozomb = kept_globals[2];
    zombie_no_zomb = kept_globals[3];
    game_debug_ai_vis = kept_globals[4];
    zombie_set_activity_time(kept_globals[5]);
}

// The value words that only store reach their own fields.
TEST_F(ScriptingGeneral, StoreOnlyValueWordsReachTheirFields) {
    // Kept in the order in which they are put back at the end. The game's own fields need no copy,
    // since the set-up wipes them.
    const int32_t kept[] = {session.hud_off, session.ticksim, zombie_no_zomb, game_debug_ai_vis};
    // Each word gets a different number, so two words wired to each other's field would show up.
    ASSERT_EQ(script_do("1 hud-off! 2 less_blurbage! 3 ticksim 4 no_zomb! 5 game_debug_ai_vis! "
                        "0.25 vehicle.engine_display! 77 gameseed! gameseed"),
              0)
        << console();
    EXPECT_EQ(script_stack_text(sys()), "i:77");
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_EQ(session.hud_off, 1);
    EXPECT_EQ(game.less_blurbage, 2);
    EXPECT_EQ(session.ticksim, 3);
    EXPECT_EQ(zombie_no_zomb, 4);
    EXPECT_EQ(game_debug_ai_vis, 5);
    EXPECT_EQ(game.vehicle.engine_display, 0.25f);
    EXPECT_EQ(game.gameseed, 77u);
    session.hud_off = kept[0];
    session.ticksim = kept[1];
    zombie_no_zomb = kept[2];
    game_debug_ai_vis = kept[3];
}

// Covers display values held between 0 and 1, the time of day read from the clock, the loot total
// and the limits of the car model.
TEST_F(ScriptingGeneral, ClampedFloatsHourAndMinute) {
    const ScriptRow rows[] = {
        {"1.7 vehicle.armour_display! -0.2 vehicle.chassis_display! 0.4 vehicle.speed_display!", 0, ""},
        {"hour minute", 0, "i:8 i:30"},
        {"mission-total-loot", 0, "i:10"},
        {"99 vehicle.which! vehicle.which@ -1 vehicle.which! vehicle.which@ 2 vehicle.which! vehicle.which@", 0,
         "i:3 i:0 i:2"},
    };
    // The real sprite ids are set aside, because the model limit is worked out from the distance
    // between these two.
    const int32_t cars = cars_base_id, wrecks = car_wrecks_base_id;
    cars_base_id = 100;
    // The limit rises by one for each six sprites: the 20 here allow ids up to 3, so 99 becomes 3
    // and -1 becomes 0.
    car_wrecks_base_id = 120;  // three models and a part
    // 30600 seconds are 8 * 3600 + 1800, which the rows read as 8 and 30.
    game.clock = 30600;
    game.mission_loot[1] = 4;
    // Two separate kinds, 4 and 6, make the total of 10 that the rows expect.
    game.mission_loot[7] = 6;
    run_rows(rows, std::size(rows));
    car_wrecks_base_id = 105;  // less than one model: only 0
    EXPECT_EQ(script_do("4 vehicle.which!"), 0);
    EXPECT_EQ(game.vehicle.which, 0);
    car_wrecks_base_id = 106;  // exactly one model and its part: 0 and 1
    EXPECT_EQ(script_do("4 vehicle.which!"), 0);
    EXPECT_EQ(game.vehicle.which, 1);
    // The clock runs on past midnight: 140459 seconds less one day of 86400 leave 54059, which is
    // 15 hours and 59 seconds.
    game.clock = 15 * 3600 + 24 * 3600 + 59;  // past noon on the second day
    EXPECT_EQ(script_do("hour"), 0);
    EXPECT_EQ(script_stack_text(sys()), "i:15");
    fs_remove(sys(), fs_depth(sys()));
    cars_base_id = cars;
    car_wrecks_base_id = wrecks;
    // 1.7 was cut to 1 and -0.2 raised to 0, while 0.4 lies inside the range and is kept.
    EXPECT_EQ(game.vehicle.armour_display, 1.0f);
    EXPECT_EQ(game.vehicle.chassis_display, 0.0f);
    EXPECT_FLOAT_EQ(game.vehicle.speed_display, 0.4f);
    EXPECT_FLOAT_EQ(game.vehicle.motor.freq1, 115.0f);  // which! rebuilds the motor sound
}

// A room's edge words take the value, the edge and the map, in that order. The edge is reduced to
// its low two bits, and a missing map brings a warning but doesn't abort the run.
TEST_F(ScriptingGeneral, RoomValuesTakeTheEdgesLowBits) {
    mapgen_rooms_clear();
    // Makes 0 and 1 the existing maps, so the 7 and 9 used below are missing ones.
    game.map_count = 2;
    map_select(0);
    ASSERT_EQ(map_init(8, 8), 1);
    // map_init works on the selected map, so each map is selected before its own set-up, and map 0
    // is selected again at the end.
    map_select(1);
    ASSERT_EQ(map_init(8, 8), 1);
    map_select(0);
    const ScriptRow rows[] = {
        {"-4 6 1 room_edge_leave! 2 1 room_edge_leave@", 0, "i:-4"},
        {"1 5 0 room_edge_map! 1 0 room_edge_map@", 0, "i:1"},
        {"1 2 1 room_edge_map! 0 2 1 room_edge_map! 2 1 room_edge_map@", 0, "i:0"},  // map 0 is a target too
    };
    run_rows(rows, std::size(rows));
    // Stored through edge 6, and 6 & 3 = 2.
    EXPECT_EQ(mapgen_room(1)->edges[2].leave, -4);
    // Stored through edge 5, and 5 & 3 = 1. The failing calls below must leave this link as it is.
    EXPECT_EQ(mapgen_room(0)->edges[1].mapid, 1);
    // Each warning names what is missing: the map the edge is on, the map it leads to, or both.
    const struct {
        const char *text;
        bool room_said, target_said;
    } missing[] = {
        {"9 1 0 room_edge_map!", false, true},  // no map 9: the edge keeps its map
        {"1 3 7 room_edge_map!", true, false},  // no map 7, though map 1 is there: nothing is set
        {"9 2 7 room_edge_map!", true, true},
    };
    for (const auto &m : missing) {
        SCOPED_TRACE(m.text);
        // The console keeps what earlier rows printed, so only the text after this point is
        // searched.
        const size_t at = console().size();
        EXPECT_EQ(script_do(m.text), 0);
        const std::string out = console().substr(at);
        EXPECT_EQ(out.find("Can't set non-existent map #") != std::string::npos, m.room_said) << out;
        EXPECT_EQ(out.find("to non-existent map #") != std::string::npos, m.target_said) << out;
    }
    EXPECT_EQ(mapgen_room(0)->edges[1].mapid, 1);
    // With both maps missing the word prints two lines, one for the map that has the edge and one
    // for the target.
    EXPECT_NE(console().find("Can't set non-existent map #7 edge 2 to map #9\n"), std::string::npos);
    EXPECT_NE(console().find("Can't set map #7 edge 2 to non-existent map #9\n"), std::string::npos);
}

// Periods and pauses are given in seconds and counted in ticks, 60 to the second. Values out of
// range are limited or ignored without an error.
TEST_F(ScriptingGeneral, MainEventsTimersAndTint) {
    // Emptied so that a slot other than 0 can only have been filled by the rows below.
    for (uint32_t &h : session.hotkeys) h = 0;  // the sample scripts register one of their own
    // The shortest period is one tick, 1/60 = 0.0166667, so 0.001 is raised to that. The tint
    // trigger is held between 0 and 3600. Hotkeys 10 and -1 lie outside the slots and are passed
    // over without aborting. The random draw is tested only for its range.
    const ScriptRow rows[] = {
        {"0.001 main-event-period! main-event-period@", 0, "f:0.0166667"},
        {"2.5 main-event-period! main-event-period@", 0, "f:2.5"},
        {"-1 main-event-pause!", 0, ""},
        {"' dup 10 hotkey! ' dup 3 hotkey! ' dup 9 hotkey! ' dup 0 hotkey! ' dup -1 hotkey!", 0, ""},
        {"5000 tint_trigger clr_ticks@ clr_start_ticks@ -5 tint_trigger clr_ticks@", 0, "i:3600 i:3600 i:0"},
        {"60 ' dup timer_add 7 timer_hint! timer_dur@ timer_hint@ 45 timer_dur! timer_dur@", 0, "i:60 i:7 i:45"},
        {"3 grnd5050 drop 1 2 grnd dup 1 >= swap 2 <= and", 0, "i:3 i:1"},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(session.main_event_pause, 0);
    // 2.5 * 60 = 150.
    EXPECT_EQ(session.main_event_countdown, 150);  // the period's 2.5 s start counting at once
    EXPECT_EQ(session.hotkeys[3] != 0, true);
    EXPECT_EQ(session.hotkeys[9] != 0, true);  // the last slot
    EXPECT_EQ(session.hotkeys[0] != 0, true);  // and the first
    // With the timer from the table this makes sixteen, and the table is full.
    for (int i = 0; i < 15; ++i) ASSERT_EQ(script_do("9 ' dup timer_add"), 0);
    // One more timer finds no slot, so timer_dur@ has no new timer to read and pushes 0. A period
    // of 0 is accepted as it stands, not raised to one tick.
    const ScriptRow full[] = {
        {"9 ' dup timer_add timer_dur@", 0, "i:0"},
        {"0 main-event-period! main-event-period@", 0, "f:0"},
    };
    run_rows(full, std::size(full));
    // A period of 0 also stops the countdown that was running.
    EXPECT_EQ(session.main_event_countdown, 0);
    ASSERT_EQ(script_do("0.5 main-event-pause!"), 0);
    EXPECT_EQ(session.main_event_pause, 30);  // seconds as ticks
    ASSERT_EQ(script_do("1 main-event-pause!"), 0);
    EXPECT_EQ(session.main_event_pause, 60);
    ASSERT_EQ(script_do("0 main-event-pause!"), 0);
    EXPECT_EQ(session.main_event_pause, 0);  // no pause
}

// Player 1's pad binding counts only with a pad that is player 1's: none, or a lone pad rotated away, is no.
TEST_F(ScriptingGeneral, PadAltBindingNeedsPlayerOnesPad) {
    // Another test may have started the joystick system already, so it is set up only when
    // missing.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        ASSERT_EQ(wrapper_init(), 1);
    }
    const int32_t rotation = settings[SET_PAD_ROTATION];
    // Both halves of the binding are read before the first change, so that the player's own
    // mapping can be put back.
    const int mode = controls_get_mapping_mode(0, CMD_ATTACK, 1), key = controls_get_mapping_keyid(0, CMD_ATTACK, 1);
    ASSERT_EQ(controls_set_mapping(0, CMD_ATTACK, 1, 1, 3), 1);
    const std::string word = std::to_string(CMD_ATTACK) + " p1_cmd_joy_alt";
    // Two rows are 0 for lack of a pad that is player 1's: no pad at all, and one pad with
    // rotation 1. With two pads, player 1 has one under either rotation. The last row is 0 because
    // the binding isn't a pad's.
    const struct { int pads, rotation, mapped, want; } rows[] = {
        {0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 0}, {2, 0, 1, 1}, {2, 1, 1, 1}, {2, 0, 0, 0},
    };
    for (const auto &r : rows) {
        // Virtual pads are attached or detached until the number fits the row, so the rows can
        // stand in any order.
        SCOPED_TRACE(testing::Message() << r.pads << " pads, rotation " << r.rotation << ", mapped " << r.mapped);
        while (SDL_NumJoysticks() < r.pads) ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0), 0);
        while (SDL_NumJoysticks() > r.pads) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        // The wrapper learns of pads coming and going from the events, so its count is checked
        // only after they have been handled.
        wrapper_handle_events();
        ASSERT_EQ(wrapper_joy_count(), r.pads);
        settings[SET_PAD_ROTATION] = r.rotation;
        ASSERT_EQ(controls_set_mapping(0, CMD_ATTACK, 1, r.mapped, 3), 1);
        ASSERT_EQ(script_do(word.c_str()), 0) << console();
        // Popping the answer also empties the stack for the next row.
        EXPECT_EQ(fs_pop_int(sys()), r.want);
    }
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    // Handled once more so that the wrapper drops the detached pads as well.
    wrapper_handle_events();
    settings[SET_PAD_ROTATION] = rotation;
    controls_set_mapping(0, CMD_ATTACK, 1, mode, key);
}

// Tries ids just outside each table, first in a script run and then by direct calls, and after
// that rooms files that can't be loaded. Each time the records are compared with an earlier state.
TEST_F(ScriptingGeneral, BadInputAbortsAndChangesNothing) {
    // There are eight loot kinds, 0 to 7, so 8 is the first bad one.
    expect_abort("1 8 trunk.loot!", "bad loot id #8\n", game.trunk_loot, sizeof game.trunk_loot);
    // The message prints the id as an unsigned number, so -1 shows as 4294967295.
    expect_abort("-1 trunk.loot@", "bad loot id #4294967295\n", game.trunk_loot, sizeof game.trunk_loot);
    expect_abort("1 1026 trunk.weapon+", "bad weapon id #1026\n", game.trunk, sizeof game.trunk);
    expect_abort("1 -1 trunk.weapon+", "bad weapon id #4294967295\n", game.trunk, sizeof game.trunk);
    expect_abort("1 1026 trunk.weapon!", "bad weapon id #1026\n", game.trunk, sizeof game.trunk);
    expect_abort("300 curmapview!", "invalid mapid 300\n", &game, sizeof game);
    // Called by the host outside a run an abort only prints: nothing is stored either.
    {
        // Copied byte by byte, so that a change anywhere in the tables is noticed, not only at the
        // ids used.
        const std::string trunk(reinterpret_cast<const char *>(game.trunk), sizeof game.trunk);
        const std::string loot(reinterpret_cast<const char *>(game.trunk_loot), sizeof game.trunk_loot);
        for (const char *word : {"trunk.weapon!", "trunk.weapon+", "trunk.loot!"}) {
            SCOPED_TRACE(word);
            // The run ends with the amount and the bad id still on the stack, ready for the direct
            // call below.
            ASSERT_EQ(script_do(std::strcmp(word, "trunk.loot!") == 0 ? "1 8" : "1 1026"), 0);
            fs_word *w = fs_find_word_handle(sys(), word);
            ASSERT_NE(w, nullptr);
            w->exec(sys());
            // A word that gives up may leave its arguments behind, so the stack is emptied before
            // the next one.
            fs_remove(sys(), fs_depth(sys()));
        }
        EXPECT_EQ(std::memcmp(trunk.data(), game.trunk, trunk.size()), 0);
        EXPECT_EQ(std::memcmp(loot.data(), game.trunk_loot, loot.size()), 0);
        // nor is a map that does not exist switched to
        const std::string whole(reinterpret_cast<const char *>(&game), sizeof game);
        ASSERT_EQ(script_do("300"), 0);
        fs_find_word_handle(sys(), "curmapview!")->exec(sys());
        fs_remove(sys(), fs_depth(sys()));
        EXPECT_EQ(std::memcmp(whole.data(), &game, whole.size()), 0);
        // and the first kind past the table reads as none, whatever lies beyond it
        const GAME_TRUNK_WEAPON kept = game.trunk[0];
        // Filled with bytes other than zero, so a read that strayed into this entry would push
        // something else than the 0 expected below.
        std::memset(static_cast<void *>(&game.trunk[0]), 0x11, sizeof game.trunk[0]);
        ASSERT_EQ(script_do("8"), 0);
        fs_find_word_handle(sys(), "trunk.loot@")->exec(sys());
        EXPECT_EQ(fs_get_int(sys(), -1), 0);
        fs_remove(sys(), fs_depth(sys()));
        game.trunk[0] = kept;
    }
    // Gives the table at least one template, so that a failed load would have something to lose.
    ASSERT_EQ(script_do("\"[ROOM]\\nMAP 3 3\\nTAGS kept\\n...\\n...\\n...\\n\" $parse-rooms"), 0) << console();
    // The compared bytes include the layout pointers, so a template that was freed and built anew
    // at another address would count as a change too.
    const std::string kept(reinterpret_cast<const char *>(roomdef_get(0)), sizeof(ROOMDEF) * ROOMDEF_MAX);
    int before = 0;
    for (int i = 0; i < ROOMDEF_MAX; ++i) before += roomdef_get(i)->layout != nullptr;
    const std::string name = session.room_file;  // the boot's room file
    // a folder opens as a file does, with a huge length: only a regular file is read
    const char *const not_found = "Rooms file not found.\n", *folder = "Rooms file not loaded: not a regular file.\n";
    // Names are joined to "data/". Thus "../data" would lead back to the folder itself, yet it is
    // reported as not found, which shows that a step to the parent is refused before the kind of
    // file is looked at.
    const struct {
        const char *text, *said;
    } rows[] = {
        {"\"../x\" $load-rooms", not_found}, {"\"no-such-rooms.txt\" $load-rooms", not_found},
        {"\"../x\" $add-rooms", not_found},  {"\"\" $add-rooms", folder},
        {"\".\" $add-rooms", folder},         {"\"\" $load-rooms", folder},
        {"4 stack $add-rooms", folder},       {"\"../data\" $load-rooms", not_found},
    };
    for (const auto &r : rows) {
        const char *text = r.text;
        SCOPED_TRACE(text);
        const size_t at = console().size();
        // A failed load is an error of the user's kind and stops the script, unlike the missing
        // maps of the room words, which only warn.
        EXPECT_EQ(script_do(text), FS_ERR_USER);
        EXPECT_NE(console().find(r.said, at), std::string::npos);
        int after = 0;
        for (int i = 0; i < ROOMDEF_MAX; ++i) after += roomdef_get(i)->layout != nullptr;
        EXPECT_EQ(after, before);
        EXPECT_EQ(std::memcmp(kept.data(), roomdef_get(0), kept.size()), 0);
        EXPECT_EQ(script_do("1 2 + drop"), 0);  // the system runs on
    }
    // These two lines show the joined path: an empty name gives the folder, and "." the same
    // folder by another name.
    EXPECT_NE(console().find("Rooms file 'data/' is not a regular file\n"), std::string::npos);
    EXPECT_NE(console().find("Rooms file 'data/.' is not a regular file\n"), std::string::npos);
    // A load that fails must not become the room file the session remembers.
    EXPECT_EQ(session.room_file, name);
}

// $load-rooms throws the old templates away first, so one that was parsed before must be gone
// afterwards.
TEST_F(ScriptingGeneral, LoadRoomsReplacesTheTemplatesAndKeepsTheName) {
    // The tag marks this template so that it can be searched for after the load.
    ASSERT_EQ(script_do("\"[ROOM]\\nMAP 3 3\\nTAGS gone\\n...\\n...\\n...\\n\" $parse-rooms"), 0) << console();
    ASSERT_EQ(script_do("\"roomdefs.txt\" $load-rooms"), 0) << console();
    EXPECT_STREQ(session.room_file, "roomdefs.txt");
    for (int i = 0; i < ROOMDEF_MAX; ++i) {
        // A slot without a layout holds no template, so its tags are not looked at.
        if (!roomdef_get(i)->layout) continue;
        EXPECT_EQ(std::strstr(roomdef_get(i)->tags, "gone"), nullptr);
    }
}

// Storing a value of another kind warns and keeps the car. Another thing replaces it, and a plain
// 0 takes it away.
TEST_F(ScriptingGeneral, TheCarIsKeptWhenTheValueIsNoThing) {
    THING *car = thing_new(THING_ITEM);
    ASSERT_NE(car, nullptr);
    game_set_vehicle(car);
    game.characters[1].id = 1;
    // Pushed from C++ under a type that isn't a thing's. The value waits on the stack for the
    // script run that follows.
    fs_push_user(sys(), &game.characters[1], 2);
    const size_t at = console().size();
    // The run still returns 0: a wrong kind of value is a warning here, not an abort.
    EXPECT_EQ(script_do("mission.vehicle!"), 0);
    EXPECT_NE(console().find("WARNING", at), std::string::npos) << console().substr(at);
    EXPECT_EQ(game_vehicle(), car);
    fs_push_user(sys(), car, FORTH_USERTYPE_THING);
    EXPECT_EQ(script_do("mission.vehicle! mission.vehicle@"), 0);
    // Looked at without popping, so the item has to be removed by hand afterwards.
    EXPECT_EQ(fs_get_user(sys(), -1), car);
    fs_remove(sys(), 1);
    THING *other = thing_new(THING_ITEM);  // a thing takes the car's place
    ASSERT_NE(other, nullptr);
    fs_push_user(sys(), other, FORTH_USERTYPE_THING);
    EXPECT_EQ(script_do("mission.vehicle!"), 0);
    EXPECT_EQ(game_vehicle(), other);
    EXPECT_EQ(script_do("0 mission.vehicle!"), 0);
    EXPECT_EQ(game_vehicle(), nullptr);
}

// The text that >tickpath returns must work as script source: run again, it has to push the very
// same word wherever the search starts.
TEST_F(ScriptingGeneral, TickpathNamesTheWordFromAnySearchOrder) {
    // Sets up three depths: top in no extra vocabulary, here-road inside road, and deep inside
    // base, which itself lies in sfx.
    ASSERT_EQ(script_do("voc{ road : here-road 1 ; } voc{ sfx voc{ base : deep 2 ; } } : top 3 ;"), 0) << console();
    const struct { const char *ref, *path; } rows[] = {
        {"' top", "' top"},
        {"road{ ' here-road }", "road{ ' here-road }"},
        {"sfx{ base{ ' deep } }", "sfx{ base{ ' deep } }"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.ref);
        ASSERT_EQ(script_do((std::string(r.ref) + " >tickpath").c_str()), 0) << console();
        ASSERT_EQ(script_stack_text(sys()), std::string("s:") + r.path);
        fs_remove(sys(), 1);
        // the text pushes the same word from inside another vocabulary too
        ASSERT_EQ(script_do((std::string("road{ ") + r.path + " } " + r.ref + " =").c_str()), 0) << console();
        EXPECT_EQ(script_stack_text(sys()), "i:1");
        fs_remove(sys(), fs_depth(sys()));
    }
}

TEST_F(ScriptingGeneral, MessagesShowTheirTexts) {
    game.curmapview = map_selected();  // messages float over the map on view
    // Empties the pool, so the search below finds only the three messages made here.
    particles_init();
    ASSERT_EQ(script_do("\"hello\" 40 5 6 msgtickxy \"a\" msg \"one\" 0 10 20 msgtickxy2"), 0) << console();
    std::vector<const PARTICLE *> texts;  // in the order made
    // A particle with sprite -1 is a text. Going through the slots in order gives the messages in
    // the order they were made, as the pool was empty.
    for (int i = 0; i < 1024; ++i)
        if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == -1) texts.push_back(particle_get(i));
    ASSERT_EQ(texts.size(), 3u);
    // The particle doesn't hold the text itself: hook_ref is the number of a text pad entry.
    EXPECT_STREQ(game_textpad_at(texts[0]->hook_ref), "hello");
    EXPECT_EQ(texts[0]->ticks, 40);
    EXPECT_EQ(texts[0]->layer, 254);  // over everything on the map
    // msg takes no duration, so it falls back on the same 90 ticks that a 0 stands for.
    EXPECT_EQ(texts[1]->ticks, 90);
    EXPECT_EQ(texts[2]->ticks, 90);  // 0 means 90
    EXPECT_EQ(texts[2]->pos_x, 10.0f);
    EXPECT_EQ(texts[2]->pos_y, 20.0f);
}

// Only the newest typed message lives: an older one frees itself at its next update.
TEST_F(ScriptingGeneral, OnlyTheNewestTypedMessageLives) {
    ASSERT_EQ(script_do("\"one\" 0 10 20 msgtickxy2"), 0) << console();
    PARTICLE *newest = script_newest_typed_message();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->state, 0);  // typed out, not shown whole
    // The particle stores a number for its update function, which has to be turned into a pointer
    // before the test can call it.
    PARTICLE_FN hook = particle_fn_get(newest->update);
    ASSERT_NE(hook, nullptr);
    PARTICLE *older = particle_new();
    ASSERT_TRUE(particle_is_valid(older));
    // With the same update function but not being the newest, this particle is what an overtaken
    // message looks like to the hook.
    older->update = newest->update;
    // Plenty of time is left, so when the hook frees the particle it isn't because its ticks ran
    // out.
    older->ticks = 50;
    ASSERT_TRUE(particle_is_active(older));
    hook(older);
    EXPECT_FALSE(particle_is_active(older));
}

// Two beeps in one tick make one sound, and the next tick allows another.
TEST_F(ScriptingGeneral, BeepSoundsOnceATick) {
    const auto synth = start_synth();
    // Gives the number under which effect slots name this callback, so that the beeps can be told
    // from other effects.
    const int32_t pulse = synth_effect_register(sound_pulse_fx);
    auto pulses = [pulse] {
        int n = 0;
        for (int i = 0; i < synth_effects_max(); ++i) n += synth_effect_get(i)->callback == pulse;
        return n;
    };
    // The clock is set by hand, so both beeps are sure to fall in one tick.
    zov_ticks = 1000;
    EXPECT_EQ(script_do("beep beep"), 0);
    EXPECT_EQ(pulses(), 1);
    for (int i = 0; i < synth_effects_max(); ++i) {
        if (synth_effect_get(i)->callback != pulse) continue;
        EXPECT_FLOAT_EQ(synth_effect_get(i)->freq, 392.0f);
    }
    zov_ticks = 1001;
    EXPECT_EQ(script_do("beep"), 0);
    // The first beep still holds its slot, so the total is 2 rather than 1.
    EXPECT_EQ(pulses(), 2);
    stop_synth();
}

// Pitch comes before length, and strength before decay. Each pair has two different numbers, so
// swapped arguments would fail.
TEST_F(ScriptingGeneral, ToneAndRumbleTakeTheirArgumentsInOrder) {
    const auto synth = start_synth();
    EXPECT_EQ(script_do("1.5 30 tone"), 0) << console();
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    ASSERT_GE(synth_effect_index(fx), 0);
    EXPECT_FLOAT_EQ(fx->freq, 98.0f);
    EXPECT_FLOAT_EQ(fx->pitch, 1.5f);
    EXPECT_FLOAT_EQ(fx->d, 30.0f);
    stop_synth();
    // Starts from 1 to show that the camera's shake adds up: 1 + 2 = 3.
    camera.shake = 1.0f;
    EXPECT_EQ(script_do("2 0.5 rumble-camera 3 0.25 rumble-gui"), 0) << console();
    EXPECT_FLOAT_EQ(camera.shake, 3.0f);
    EXPECT_FLOAT_EQ(camera.shake_decay, 0.5f);
    EXPECT_FLOAT_EQ(gui_rumble, 3.0f);
    EXPECT_FLOAT_EQ(gui_rumble_decay, 0.25f);
    // These values aren't part of game, so the set-up of the next test wouldn't clear them.
    camera.shake = camera.shake_decay = 0.0f;
    gui_rumble = gui_rumble_decay = 0.0f;
}

// The game's generator: the words draw what the game would, from the game's seed.
TEST_F(ScriptingGeneral, GameRandomWordsDrawFromTheGameSeed) {
    // The seed is set, the words draw, then the same seed is set again and the C functions draw in
    // the same order. Both sequences agree only if the words use the game's generator and take one
    // draw each.
    game.gameseed = 77;
    ASSERT_EQ(script_do("3 9 grnd 1.0 2.0 gfrnd"), 0) << console();
    game.gameseed = 77;
    const int r = game_rnd(3, 9);
    const float f = game_frnd(1.0f, 2.0f);
    // The whole number was pushed first, so it lies one below the top.
    EXPECT_EQ(fs_get_int(sys(), -2), r);
    EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), -1)), f);
    fs_remove(sys(), fs_depth(sys()));
    // The range includes both ends, so 64 draws between 0 and 1 should show each at least once.
    int seen[2] = {0, 0};  // both ends of a range come up
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(script_do("0 1 grnd"), 0);
        const int32_t v = fs_pop_int(sys());
        ASSERT_TRUE(v == 0 || v == 1) << v;
        ++seen[v];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    // 50:50 draws are 0 or 1, the game's own in order
    game.gameseed = 77;
    ASSERT_EQ(script_do("grnd5050 grnd5050 grnd5050 grnd5050 grnd5050 grnd5050 grnd5050 grnd5050"), 0);
    game.gameseed = 77;
    // Builds the same text that the stack dump gives, values from the bottom up with a space
    // between them.
    std::string coins;
    for (int i = 0; i < 8; ++i) coins += std::string(coins.empty() ? "" : " ") + (game_rnd5050() ? "i:1" : "i:0");
    // Makes sure that this seed gives at least one 1, so a word that pushed nothing but zeros
    // would fail.
    EXPECT_NE(coins.find("i:1"), std::string::npos);
    EXPECT_EQ(script_stack_text(sys()), coins);
    fs_remove(sys(), fs_depth(sys()));
    // The two short lists share no name, so a name drawn from the wrong one is recognised. They
    // are static because the game's list pointers refer to them for the rest of the test.
    static char men[] = "ADAM BERT CARL", women[] = "ANNA BETH CORA";
    char *const kept_men = mnames, *const kept_women = fnames;
    mnames = men;
    fnames = women;
    // a random name draws its seed from the engine's generator
    for (int female = 0; female < 2; ++female) {
        SCOPED_TRACE(female);
        mrand_seed = 4321;
        // A copy of the seed is advanced instead of the engine's own, so that rnd-name still finds
        // 4321 and makes the same first draw.
        uint32_t state = 4321;
        const std::string want = main_rnd_name(static_cast<uint32_t>(mrand_ex(&state)), female);
        ASSERT_EQ(scriptf_do("%d rnd-name", female), 0);
        EXPECT_EQ(script_stack_text(sys()), "s:" + want);
        fs_remove(sys(), fs_depth(sys()));
    }
    // With the seed given, the words take it before the flag for the list.
    for (int female = 0; female < 2; ++female) {
        SCOPED_TRACE(female);
        ASSERT_EQ(scriptf_do("7 %d seeded-name", female), 0);
        EXPECT_EQ(script_stack_text(sys()), std::string("s:") + main_rnd_name(7, female));
        fs_remove(sys(), fs_depth(sys()));
    }
    EXPECT_NE(std::string(main_rnd_name(7, 0)), std::string(main_rnd_name(7, 1)));
    // The pointers go back to the real lists, as the set-up doesn't restore them.
    mnames = kept_men;
    fnames = kept_women;
}

// Each colour word sets its own targets, red, green and blue in that order.
TEST_F(ScriptingGeneral, TintWordsSetTheirOwnColours) {
    // One bit for each of the four targets, so a row can say that a word sets the tile colour, the
    // thing colour or both.
    enum { NEAR = 1, FAR = 2, NEAR_THING = 4, FAR_THING = 8 };
    const struct { const char *word; int sets; } rows[] = {
        {"tint_near!", NEAR | NEAR_THING},       {"tint_far!", FAR | FAR_THING},
        {"tint_tile_near!", NEAR},               {"tint_tile_far!", FAR},
        {"tint_thing_near!", NEAR_THING},        {"tint_thing_far!", FAR_THING},
    };
    // These three fractions have exact binary values, so the colours can be compared with == after
    // their way through the script. All three differ, which would show swapped channels.
    const GAME_RGB want{0.125f, 0.25f, 0.5f}, none{};
    auto same = [](const GAME_RGB &a, const GAME_RGB &b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.word);
        // Cleared for each word, so a colour left by the row before can't pass for one set now.
        game.clr_near_set = game.clr_far_set = game.clr_near_set_thing = game.clr_far_set_thing = none;
        ASSERT_EQ(scriptf_do("0.125 0.25 0.5 %s", r.word), 0) << console();
        EXPECT_TRUE(same(game.clr_near_set, (r.sets & NEAR) ? want : none));
        EXPECT_TRUE(same(game.clr_far_set, (r.sets & FAR) ? want : none));
        EXPECT_TRUE(same(game.clr_near_set_thing, (r.sets & NEAR_THING) ? want : none));
        EXPECT_TRUE(same(game.clr_far_set_thing, (r.sets & FAR_THING) ? want : none));
    }
    // The time-of-day keyframe's colours, on the keyframe selected.
    enum { TILE_NEAR = 1, TILE_FAR = 2, THING_NEAR = 4, THING_FAR = 8 };
    const struct { const char *word; int sets; } keys[] = {
        {"timelight_near!", TILE_NEAR | THING_NEAR}, {"timelight_far!", TILE_FAR | THING_FAR},
        {"timelight_near_thing!", THING_NEAR},       {"timelight_far_thing!", THING_FAR},
    };
    for (const auto &k : keys) {
        SCOPED_TRACE(k.word);
        // The keyframes are cleared and one is selected anew for each word, for the same reason as
        // the tints above.
        ASSERT_EQ(script_do("timelight_clear 9 timelight_select"), 0) << console();
        ASSERT_EQ(scriptf_do("0.125 0.25 0.5 %s", k.word), 0) << console();
        const TIMELIGHT *t = timelight_get(timelight_selected());
        // Without a selected keyframe there would be no record to read the colours from.
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(same(t->near_tile, (k.sets & TILE_NEAR) ? want : none));
        EXPECT_TRUE(same(t->far_tile, (k.sets & TILE_FAR) ? want : none));
        EXPECT_TRUE(same(t->near_thing, (k.sets & THING_NEAR) ? want : none));
        EXPECT_TRUE(same(t->far_thing, (k.sets & THING_FAR) ? want : none));
    }
    ASSERT_EQ(script_do("timelight_default"), 0);
    ASSERT_EQ(script_do("0.125 0.25 0.5 fade_clr"), 0);
    EXPECT_EQ(session.fade_clr_r, 0.125f);
    EXPECT_EQ(session.fade_clr_g, 0.25f);
    EXPECT_EQ(session.fade_clr_b, 0.5f);
}

// The popup value is 0 when nothing was asked for, 1 to open and -1 to close.
TEST_F(ScriptingGeneral, TheConsoleOpensOnlyWhereItIsAllowed) {
    for (int allowed : {0, 1}) {
        SCOPED_TRACE(allowed);
        session.console = allowed;
        // Cleared for each round, since the -1 from the first would otherwise hide whether
        // console-open did anything.
        main_console_popup_clear();
        ASSERT_EQ(script_do("console-open"), 0);
        EXPECT_EQ(main_console_popup(), allowed);
        ASSERT_EQ(script_do("console-close"), 0);
        // Closing works with either setting, even where opening was refused.
        EXPECT_EQ(main_console_popup(), -1);
    }
    session.console = 0;
    main_console_popup_clear();
}

// Adds a game mode with a name and nothing else, then asks for its apply word. The 0 tells a
// script that there is none to run.
TEST_F(ScriptingGeneral, AModeWithoutAnApplyWordPushesZero) {
    const int32_t kept = session.gamemode_start;
    ASSERT_EQ(script_do("gamedef{ \"Bare\" $mode }"), 0) << console();
    // A new mode goes to the end of the list, so it has the last index.
    session.gamemode_start = gamemode_count() - 1;
    ASSERT_EQ(script_do("gamemode_applyword"), 0);
    EXPECT_EQ(script_stack_text(sys()), "i:0");
    fs_remove(sys(), fs_depth(sys()));
    session.gamemode_start = kept;
}

// A width and a height that differ show which argument is which.
TEST_F(ScriptingGeneral, CreateMapTakesWidthThenHeight) {
    mapgen_rooms_clear();
    game.map_count = 0;
    ASSERT_EQ(script_do("5 7 createmapwh"), 0) << console();
    // The word leaves the new map's id on the stack.
    const int32_t id = fs_pop_int(sys());
    ASSERT_GE(id, 0);
    // The size functions read the selected map, so the new one has to be selected first.
    map_select(id);
    EXPECT_EQ(map_tiles_w(), 5);
    EXPECT_EQ(map_tiles_h(), 7);
    map_select(0);
}

// A map without a room record has no definition to take tags from, so the tag words raise an
// error, while the edge and id words simply push 0.
TEST_F(ScriptingGeneral, TagsWithoutADefinitionRaiseTheNullError) {
    game.map_count = 0;
    map_select(3);  // no room record
    const ScriptRow rows[] = {
        {"mapid", 0, "i:0"},
        {"tags", FS_ERR_NULL, ""},
        {"loc-tags", FS_ERR_NULL, ""},
        {"0 0 room_edge_leave@", 0, "i:0"},
        {"0 9 room_edge_map@ 0 9 room_edge_leave@", 0, "i:0 i:0"},  // no room record: nothing
    };
    run_rows(rows, std::size(rows));
    // The selection is global and would otherwise stay on the missing map for the tests that
    // follow.
    map_select(0);
}

// Goes through names of weapons, buttons and players, the trunk words and a few small helpers. Ids
// outside a table give an empty name or 0 rather than an error.
TEST_F(ScriptingGeneral, NamesInputAndPlayers) {
    // The first and the last id have names; the first past the end has none.
    const std::string first = weapon_info_[0].name, last = weapon_info_[WEAPON_COUNT - 1].name;
    std::strcpy(weapon_info_[0].name, "first");
    std::strcpy(weapon_info_[WEAPON_COUNT - 1].name, "last");
    // $asc reads a signed character, so byte 241 comes out as 241 - 256 = -15, which the rows
    // write as a subtraction. The rows also share one trunk: the count of 6 is the 3 left from
    // weapon 1025 plus the 1 and 2 just added.
    const ScriptRow rows[] = {
        {"0 weaponid$ 1025 weaponid$ 1026 weaponid$ -1 weaponid$", 0, "s:first s:last s: s:"},
        {"7 1 seeded-name 7 1 seeded-name $=", 0, "i:-1"},
        {"-1 2 joy-btn$ 0 $asc 241 256 - =", 0, "i:0"},
        {"-1 2 joy-btn$", 0, "s:BTN2\360"},  // in capitals, white after
        {"0 2 joy-btn$ 0 $asc 241 256 - =", 0, "i:1"},  // the first pad has the pad's colour
        {"CMD_ATTACK -1 p1_btn_name CMD_ATTACK 1 p1_btn_name $= CMD_ATTACK 0 p1_btn_name CMD_ATTACK 1 p1_btn_name $=",
         0, "i:-1 i:0"},  // any other flag than 0 names the second binding

        {"trunk.count 1026 trunk.weapon@", 0, "i:0 i:0"},
        {"5 3 trunk.loot! -4 2 trunk.loot! 3 trunk.loot@ 2 trunk.loot@", 0, "i:5 i:0"},
        {"4 0 trunk.loot! 0 trunk.loot@", 0, "i:4"},  // the first kind
        {"6 7 trunk.loot! 7 trunk.loot@ 2 1025 trunk.weapon+ 1025 trunk.weapon@", 0, "i:6 i:2"},
        {"3 1025 trunk.weapon! 1025 trunk.weapon@", 0, "i:3"},
        {"' dup fword ' dup =", 0, "i:1"},
        {"3 fword", FS_ERR_BAD_REFERENCE, ""},
        {"4 >tickpath", FS_ERR_BAD_REFERENCE, ""},
        {"-5 weaponid$ 2000 weaponid$", 0, "s: s:"},
        {"calltest", 0, ""},  // no "star2": nothing
        {"1 5 trunk.weapon+ 2 7 trunk.weapon+ trunk.count trunk.clear trunk.count 7 trunk.weapon@", 0, "i:6 i:0 i:0"},
        {"7 road.special_charid! road.special_charid@ 0 road.special_charid! 2 state_index! state_index@ 0 state_index!",
         0, "i:7 i:2"},
        {"0 angle-colour 0 1 angle-sat-colour", 0, "f:0.5 f:0.933141 f:0.0670512 f:0.5 f:0.933141 f:0.0670512"},
        {"0 0 angle-sat-colour 1 gonein", 0, "f:1 f:1 f:1 i:1"},  // no saturation: white
        {"0 gonein", 0, "i:0"},  // never one in none
    };
    run_rows(rows, std::size(rows));
    // Any mapping kind but 0 is a pad's, as the mapping check reads it: a negative one too.
    int32_t *attack = &settings[SET_MAPPINGS + CTRL_BINDING_WORDS * CMD_ATTACK];
    // The first word of a binding is its kind and the second its key or button. Both are changed
    // below and put back at the end.
    const int32_t kept[2] = {attack[0], attack[1]};
    attack[0] = -1, attack[1] = 2;
    char pad_name[96];
    // The expected name is asked for through joy-btn$ with the first pad's id, so the check holds
    // whether or not a pad is there.
    std::snprintf(pad_name, sizeof pad_name, "CMD_ATTACK 0 p1_btn_name %d 2 joy-btn$ $=", joy_id(0));
    const ScriptRow pads[] = {{pad_name, 0, "i:-1"}};
    run_rows(pads, std::size(pads));
    // A key binding names its key; key 0 is no key at all.
    attack[0] = 0, attack[1] = 0;
    const ScriptRow no_key[] = {{"CMD_ATTACK 0 p1_btn_name", 0, "s:"}};
    run_rows(no_key, std::size(no_key));
    attack[1] = 1;
    const ScriptRow first_key[] = {{"CMD_ATTACK 0 p1_btn_name", 0, "s:MOUSE"}};
    run_rows(first_key, std::size(first_key));
    attack[0] = kept[0], attack[1] = kept[1];
    std::strcpy(weapon_info_[0].name, first.c_str());
    std::strcpy(weapon_info_[WEAPON_COUNT - 1].name, last.c_str());
    // calltest did nothing in the table above because star2 wasn't defined. It looks the word up
    // by name when it runs, so defining it now is enough, and it calls it 30 times.
    ASSERT_EQ(script_do("variable stars : star2 stars @ 1+ stars ! ; calltest stars @"), 0) << console();
    EXPECT_EQ(script_stack_text(sys()), "i:30");
}

TEST_F(ScriptingGeneral, ConstantsAndSpriteIds) {
    // Colour names are strings of one character, and $asc gives that byte as a signed number: RED
    // is 243 - 256 = -13 and WHITE 240 - 256 = -16.
    const ScriptRow rows[] = {
        {"ICON_COUNT ICON_ARROWDOWN MAIN_EVENT_DO_LOAD_CUSTCHARS MAIN_EVENT_DO_SAVE_CUSTCHARS", 0,
         "i:26 i:7 i:11 i:12"},
        {"RED $len RED 0 $asc GLOW 0 $asc WHITE 0 $asc", 0, "i:1 i:-13 i:-1 i:-16"},
        {"FORTH_USERTYPE_PARTICLE LOOT_COUNT EDGE_LEFT CMD_START TEAM_MAX", 0, "i:16 i:8 i:3 i:8 i:4"},
    };
    run_rows(rows, std::size(rows));
    // Pointers are kept rather than values, so each id is read when it is compared, after the boot
    // has filled it in.
    const struct { const char *name; const int32_t *value; } ids[] = {
        {"glyphs_base_id", &glyphs_base_id},       {"tiles_base_id", &tiles_base_id},
        {"inside_tiles_walls_id", &inside_tiles_walls_id}, {"special_chars48_count", &special_chars48_count},
        {"cars_unique_base_id", &cars_unique_base_id}, {"icons16_id", &icons16_id},
        {"eventcards_base_id", &eventcards_base_id}, {"car_wrecks_base_id", &car_wrecks_base_id},
    };
    for (const auto &id : ids) {
        SCOPED_TRACE(id.name);
        ASSERT_EQ(script_do(id.name), 0);
        EXPECT_EQ(script_stack_text(sys()), "i:" + std::to_string(*id.value));
        fs_remove(sys(), fs_depth(sys()));
    }
}

// The scripts' numbers for the game's own: each constant as the game has it.
TEST_F(ScriptingGeneral, FixedConstantsAreTheGamesOwn) {
    // The expected values come from the C++ names, so a renumbered enum needs no change here, but
    // a script constant that lagged behind would fail. In the last three rows the script's name
    // differs from the C++ one.
    const struct { const char *name; int32_t value; } rows[] = {
        {"MAIN_EVENT_NEW", MAIN_EVENT_NEW},
        {"MAIN_EVENT_DO_TITLE", MAIN_EVENT_DO_TITLE},
        {"MAIN_EVENT_DO_OPTIONS", MAIN_EVENT_DO_OPTIONS},
        {"MAIN_EVENT_DO_SELECT", MAIN_EVENT_DO_SELECT},
        {"MAIN_EVENT_DO_INFO", MAIN_EVENT_DO_INFO},
        {"MAIN_EVENT_DO_ESC", MAIN_EVENT_DO_ESC},
        {"MAIN_EVENT_DO_QUIT", MAIN_EVENT_DO_QUIT},
        {"MAIN_EVENT_DO_SAVE", MAIN_EVENT_DO_SAVE},
        {"MAIN_EVENT_DO_LOAD", MAIN_EVENT_DO_LOAD},
        {"MAIN_EVENT_LOADED", MAIN_EVENT_LOADED},
        {"MAIN_EVENT_DO_LOAD_CUSTCHARS", MAIN_EVENT_DO_LOAD_CUSTCHARS},
        {"MAIN_EVENT_DO_SAVE_CUSTCHARS", MAIN_EVENT_DO_SAVE_CUSTCHARS},
        {"MAIN_EVENT_DO_PROCESSING", MAIN_EVENT_DO_PROCESSING},
        {"MAIN_EVENT_PREMISSION_CHECK", MAIN_EVENT_PREMISSION_CHECK},
        {"MAIN_EVENT_MISSION_SETUP", MAIN_EVENT_MISSION_SETUP},
        {"MAIN_EVENT_MISSION_START", MAIN_EVENT_MISSION_START},
        {"MAIN_EVENT_MISSION_TICK", MAIN_EVENT_MISSION_TICK},
        {"MAIN_EVENT_MISSION_PERIODIC", MAIN_EVENT_MISSION_PERIODIC},
        {"MAIN_EVENT_MISSION_EDGE_LEAVE", MAIN_EVENT_MISSION_EDGE_LEAVE},
        {"MAIN_EVENT_MISSION_LOCATION_LEAVE", MAIN_EVENT_MISSION_LOCATION_LEAVE},
        {"MAIN_EVENT_MISSION_CHANGE_MAP_VIEW", MAIN_EVENT_MISSION_CHANGE_MAP_VIEW},
        {"MAIN_EVENT_MISSION_KILLED", MAIN_EVENT_MISSION_KILLED},
        {"MAIN_EVENT_MISSION_ORDERS", MAIN_EVENT_MISSION_ORDERS},
        {"MAIN_EVENT_MISSION_CHARACTER", MAIN_EVENT_MISSION_CHARACTER},
        {"MAIN_EVENT_MISSION_CHARACTER_THING_EVENT", MAIN_EVENT_MISSION_CHARACTER_THING_EVENT},
        {"MAIN_EVENT_MISSION_BUDDY_OFFMAP", MAIN_EVENT_MISSION_BUDDY_OFFMAP},
        {"MAIN_EVENT_MISSION_END", MAIN_EVENT_MISSION_END},
        {"MAIN_EVENT_MISSION_SUNRISE", MAIN_EVENT_MISSION_SUNRISE},
        {"MAIN_EVENT_MISSION_NOON", MAIN_EVENT_MISSION_NOON},
        {"MAIN_EVENT_MISSION_SUNSET", MAIN_EVENT_MISSION_SUNSET},
        {"MAIN_EVENT_MISSION_DUSK", MAIN_EVENT_MISSION_DUSK},
        {"MAIN_EVENT_MISSION_NIGHTFALL", MAIN_EVENT_MISSION_NIGHTFALL},
        {"MAIN_EVENT_CYOA_START", MAIN_EVENT_CYOA_START},
        {"MAIN_EVENT_CYOA_RESUME", MAIN_EVENT_CYOA_RESUME},
        {"MAIN_EVENT_CYOA_END", MAIN_EVENT_CYOA_END},
        {"MAIN_EVENT_DRIVING_START", MAIN_EVENT_DRIVING_START},
        {"MAIN_EVENT_DRIVING_RESUME", MAIN_EVENT_DRIVING_RESUME},
        {"MAIN_EVENT_DRIVING_TICK", MAIN_EVENT_DRIVING_TICK},
        {"MAIN_EVENT_DRIVING_PERIODIC", MAIN_EVENT_DRIVING_PERIODIC},
        {"MAIN_EVENT_DRIVING_END", MAIN_EVENT_DRIVING_END},
        {"MAIN_EVENT_SOCIAL_MOMENT", MAIN_EVENT_SOCIAL_MOMENT},
        {"MAIN_EVENT_TEXTFILL", MAIN_EVENT_TEXTFILL},
        {"MAIN_EVENT_COUNT", MAIN_EVENT_COUNT},
        {"LOOT_NONE", LOOT_NONE},
        {"LOOT_FOOD", LOOT_FOOD},
        {"LOOT_GAS", LOOT_GAS},
        {"LOOT_MEDICAL", LOOT_MEDICAL},
        {"LOOT_BULLET", LOOT_BULLET},
        {"LOOT_JUNK", LOOT_JUNK},
        {"ITEM_PICKUP", ITEM_PICKUP},
        {"ITEM_WEAPON", ITEM_WEAPON},
        {"ITEM_VEHICLE", ITEM_VEHICLE},
        {"CMD_UP", CMD_UP},
        {"CMD_DOWN", CMD_DOWN},
        {"CMD_LEFT", CMD_LEFT},
        {"CMD_RIGHT", CMD_RIGHT},
        {"CMD_ATTACK", CMD_ATTACK},
        {"CMD_USE", CMD_USE},
        {"CMD_SWAP", CMD_SWAP},
        {"CMD_START", CMD_START},
        {"EDGE_TOP", EDGE_TOP},
        {"EDGE_RIGHT", EDGE_RIGHT},
        {"EDGE_BOTTOM", EDGE_BOTTOM},
        {"EDGE_LEFT", EDGE_LEFT},
        {"TEXTFILL_VEHICLE_TAB", TEXTFILL_VEHICLE_TAB},
        {"TEXTFILL_STATS_TAB", TEXTFILL_STATS_TAB},
        {"TEXTFILL_LOOT_TAB", TEXTFILL_LOOT_TAB},
        {"LOOT_RIFLE_SHELL", LOOT_RIFLE},
        {"LOOT_SHOTGUN_SHELL", LOOT_SHOTGUN},
        {"LOOT_COUNT", LOOT_KINDS},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(script_do(r.name), 0);
        EXPECT_EQ(script_stack_text(sys()), "i:" + std::to_string(r.value));
        // Each name leaves one value, which must go before the next stack text is compared.
        fs_remove(sys(), fs_depth(sys()));
    }
}

// Each sprite-id name reads its own sheet's id, as it stood at the boot.
TEST_F(ScriptingGeneral, EverySpriteIdNameReadsItsOwnSheet) {
    // The pointers aren't const here, because the test writes marks of its own into the ids.
    const struct { const char *name; int32_t *value; } ids[] = {
        {"glyphs_base_id", &glyphs_base_id},
        {"sprites_base_id", &sprites_base_id},
        {"tiles_base_id", &tiles_base_id},
        {"building_tiles_base_id", &building_tiles_base_id},
        {"building_misc_tiles_base_id", &building_misc_tiles_base_id},
        {"houses_tiles_base_id", &houses_tiles_base_id},
        {"street_tiles_base_id", &street_tiles_base_id},
        {"street_tiles_id", &street_tiles_id},
        {"street_objects_base_id", &street_objects_base_id},
        {"inside_tiles_base_id", &inside_tiles_base_id},
        {"inside_tiles_walltops_id", &inside_tiles_walltops_id},
        {"inside_tiles_walls_id", &inside_tiles_walls_id},
        {"inside_tiles_floors_id", &inside_tiles_floors_id},
        {"inside_tiles_doors_id", &inside_tiles_doors_id},
        {"inside_tiles_shelves_id", &inside_tiles_shelves_id},
        {"inside_objects_base_id", &inside_objects_base_id},
        {"special_objects16_base_id", &special_objects16_base_id},
        {"special_objects32_base_id", &special_objects32_base_id},
        {"special_objects48_base_id", &special_objects48_base_id},
        {"special_objects64_base_id", &special_objects64_base_id},
        {"special_objects96_base_id", &special_objects96_base_id},
        {"special_chars_base_id", &special_chars_base_id},
        {"special_chars_count", &special_chars_count},
        {"special_chars48_base_id", &special_chars48_base_id},
        {"special_chars48_count", &special_chars48_count},
        {"zombies_base_id", &zombies_base_id},
        {"zombie_heads_base_id", &zombie_heads_base_id},
        {"skeletons_base_id", &skeletons_base_id},
        {"weapons_base_id", &weapons_base_id},
        {"weapons16_base_id", &weapons16_base_id},
        {"items_base_id", &items_base_id},
        {"cars_base_id", &cars_base_id},
        {"car_wrecks_base_id", &car_wrecks_base_id},
        {"cars_unique_base_id", &cars_unique_base_id},
        {"particles_base_id", &particles_base_id},
        {"particles32_base_id", &particles32_base_id},
        {"icons16_id", &icons16_id},
        {"roadscene_base_id", &roadscene_base_id},
        {"roadscene_count", &roadscene_count},
        {"trees_base_id", &trees_base_id},
        {"eventcards_base_id", &eventcards_base_id},
    };
    std::vector<int32_t> kept;
    for (size_t i = 0; i < std::size(ids); ++i) {
        // Each id is kept and then replaced by a number of its own from 1000 up, so two names
        // reading the same sheet can't both match.
        kept.push_back(*ids[i].value);
        *ids[i].value = 1000 + static_cast<int32_t>(i);
    }
    // The host takes the ids over when it boots, so it has to be started again to see the marks.
    script_reset();
    ASSERT_EQ(script_init(), 0);
    for (size_t i = 0; i < std::size(ids); ++i) {
        SCOPED_TRACE(ids[i].name);
        ASSERT_EQ(script_do(ids[i].name), 0);
        EXPECT_EQ(script_stack_text(sys()), "i:" + std::to_string(1000 + i));
        fs_remove(sys(), fs_depth(sys()));
    }
    // Restores the game's ids only. The host keeps the marked numbers until the fixture resets it.
    for (size_t i = 0; i < std::size(ids); ++i) *ids[i].value = kept[i];
}

// Reads the console output of the set-up's own boot, so nothing needs to be run here first.
TEST_F(ScriptingGeneral, BootCallsTheGeneralRegistrarFirstAndEndsClean) {
    const std::string &out = console();
    const size_t general = out.find("CALL script_general\n");
    ASSERT_NE(general, std::string::npos);
    // The first CALL line of the whole log must be this one, so no other registrar ran earlier.
    EXPECT_EQ(out.find("CALL "), general);
    EXPECT_LT(general, out.find("CALL script_main\n"));
    EXPECT_EQ(out.find("COMPILING"), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Boot scripts that left a value behind would shift what each later test reads from the stack.
    EXPECT_EQ(fs_depth(sys()), 0);
    EXPECT_NE(session.main_event_handle, 0u);  // the sample scripts' main-event word
    // The words are only looked up, not run. The list mixes names with punctuation and short ones.
    for (const char *w : {"buildstamp", "state_index!", "o'clock", "rd", "dd", "addloot", "fword", "clr_ticks@"})
        EXPECT_NE(fs_find_word_handle(sys(), w), nullptr) << w;
}

}  // namespace
