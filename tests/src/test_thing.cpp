#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/items.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "console_capture.h"
#include "src/mapgen.h"
#include "src/tiledef.h"
#include "src/layout.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/weapons.h"
#include "src/character.h"
#include "src/zombies.h"

namespace {

// What the type callbacks and the script words saw, in order.
std::vector<std::string> log_;
int32_t action_answer = 0;

int32_t record_action(THING *t, int32_t code, int32_t arg) {
    log_.push_back("action " + std::to_string(code) + " id " + std::to_string(t->id) + " arg " +
                   std::to_string(arg));
    return action_answer;
}

THING *user_thing(fs_system *sys, int32_t offset) {
    return static_cast<THING *>(fs_get_user_of(sys, offset, FORTH_USERTYPE_THING));
}

// ( thing event -- thing event ): the event, the thing's slot, its interact id and the depth.
void word_seen_event(fs_system *sys) {
    THING *t = user_thing(sys, -2);
    log_.push_back("event " + std::to_string(fs_get_int(sys, -1)) + " thing " + std::to_string(thing_id(t)) +
                   " id " + std::to_string(t ? t->id : -1) + " interact " +
                   std::to_string(t ? t->interact_id : -1));
}
// Raises a thing event on the thing under the top from inside a running script.
void word_nested_event(fs_system *sys) {
    THING *t = user_thing(sys, -1);
    log_.push_back("nested " + std::to_string(game_thing_script_event_ex2(t, nullptr, THING_EVENT_CUSTOM, 1, 1)));
}
void word_count(fs_system *) { log_.push_back("count"); }
// ( a b -- a b ): the slots of two things.
void word_two_things(fs_system *sys) {
    log_.push_back("things " + std::to_string(thing_id(user_thing(sys, -2))) + " " +
                   std::to_string(thing_id(user_thing(sys, -1))));
}
// ( ... -- ... ): the whole stack as ints, bottom first.
void word_ints(fs_system *sys) {
    std::string s = "ints";
    for (int32_t i = 1; i <= fs_depth(sys); ++i) {
        s += ' ';
        s += fs_get_type(sys, i) >= FORTH_USERTYPE ? std::string("u") : std::to_string(fs_get_int(sys, i));
    }
    log_.push_back(s);
}
void word_map_now(fs_system *) { log_.push_back("map " + std::to_string(map_selected())); }
// Raises character 3's thing event from inside a running script.
void word_chara_nested(fs_system *) { game_thing_chara_script_event(chara_get(3), THING_EVENT_DIED); }
// Raises the weapon event of the human under the top from inside a running script.
void word_weapon_nested(fs_system *sys) { game_wielded_weapon_script_event(user_thing(sys, -1), THING_EVENT_TIMER); }
void word_char_event(fs_system *sys) {
    // ( event character 25 -- ): what a character's main-event word gets
    log_.push_back("chara " + std::to_string(fs_get_int(sys, -3)) + " type " +
                   std::to_string(fs_get_type(sys, -2) - FORTH_USERTYPE) + " main " +
                   std::to_string(fs_get_int(sys, -1)));
}
const fs_func_row thing_test_words[] = {
    {"seen-event", word_seen_event, 0}, {"nested-event", word_nested_event, 0}, {"count", word_count, 0},
    {"two-things", word_two_things, 0}, {"ints", word_ints, 0},               {"char-event", word_char_event, 0},
    {"map-now", word_map_now, 0},      {"chara-nested", word_chara_nested, 0},
    {"weapon-nested", word_weapon_nested, 0},
};

class ThingTest : public testing::Test {
protected:
    void SetUp() override {
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, record_action);
        // Maps 0..3 of 32 by 32 walkable 16-pixel tiles.
        for (int id = 3; id >= 0; --id) {
            map_select(id);
            ASSERT_EQ(map_init(32, 32), 1);
            map_set_tile_base(nullptr, 16, 16);
            map_clear_to(TILE_FLOOR);
        }
        game.leader_playerid = 0;
        log_.clear();
        action_answer = 0;
    }
    void TearDown() override {
        script_reset();
        game_things_init();
        map_reset();
        mapgen_rooms_clear();
        game.map_count = 0;
        report_kit_reset();
    }
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(sys(), thing_test_words);
        report_kit_reset();
    }
    static fs_system *sys() { return script_get_sys(); }
    static uint32_t handle(const char *name) { return script_find_word_handle(name); }
    static void fill(int n) {
        for (int i = 0; i < n; ++i) ASSERT_NE(thing_new(THING_ITEM), nullptr);
    }
    // Entries recorded since the log was cleared (the first entry does not move the index).
    static uint32_t errors() { return error_log_count() + (error_context_at(0)->code != 0 ? 1 : 0); }
};

// ---------------------------------------------------------------- table

TEST_F(ThingTest, LookupsCheckTheWholeId) {
    struct Row { int32_t id; bool slot; } rows[] = {
        {0, false}, {1, true}, {599, true}, {600, false}, {609, false}, {-1, false}, {65537, false}, {65536 + 599, false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(thing_get(r.id), r.slot ? &things[r.id] : nullptr) << r.id;
        EXPECT_EQ(thing_get_valid(r.id), r.slot ? &things[r.id] : nullptr) << r.id;
        EXPECT_EQ(thing_get_active(r.id), nullptr) << r.id;  // none in use
    }
    THING *t = thing_new(THING_ZOMBIE);
    EXPECT_EQ(thing_get_active(t->id), t);
}

TEST_F(ThingTest, TheDummyForgetsWhatWasWrittenIntoIt) {
    THING *d = thing_get_safe(601);
    EXPECT_EQ(d->mapid, 255);
    EXPECT_EQ(thing_id(d), 0);
    d->pos.x = 77.0f;
    d->carryid = 12;
    THING *again = thing_get_safe(0);
    EXPECT_EQ(again, d);
    EXPECT_EQ(again->pos.x, 0.0f);
    EXPECT_EQ(again->carryid, 0);
    EXPECT_EQ(again->mapid, 255);
    EXPECT_EQ(thing_get_safe(599), &things[599]);
}

TEST_F(ThingTest, IdsComeFromThePointersPlaceInTheTable) {
    THING scratch{};
    scratch.id = 601;  // what screens draw
    EXPECT_EQ(thing_id(&scratch), 0);
    EXPECT_EQ(thing_is_active(&scratch), 0);
    EXPECT_EQ(thing_id(&things[0]), 0);
    EXPECT_EQ(thing_id(&things[600]), 0);
    EXPECT_EQ(thing_id(&things[5]), 5);
    EXPECT_EQ(thing_id(reinterpret_cast<THING *>(reinterpret_cast<char *>(&things[5]) + 2)), 0);
    EXPECT_EQ(thing_id(nullptr), 0);
}

TEST_F(ThingTest, ANewThingHasItsDefaults) {
    map_select(3);
    THING *t = thing_new(THING_ITEM);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, last_thing);
    EXPECT_EQ(last_thingid, 1);
    EXPECT_EQ(t->id, 1);
    EXPECT_EQ(t->typeid_, THING_ITEM);
    EXPECT_EQ(t->mapid, 3);
    EXPECT_EQ(t->lastmapid, 255);
    EXPECT_EQ(t->rad.x, 6.0f);
    EXPECT_EQ(t->rad.y, 0.0f);
    EXPECT_EQ(t->rad.z, 16.0f);
    EXPECT_EQ(t->mass, 1.0f);
    EXPECT_EQ(t->friction, 0.9f);
    EXPECT_EQ(t->bounce_friction, 0.225f);
    EXPECT_EQ(t->gravity, 0.15f);
    EXPECT_EQ(t->clr.r + t->clr.g + t->clr.b + t->clr.a, 4.0f);
    EXPECT_EQ(t->scale.x + t->scale.y, 2.0f);
    EXPECT_EQ(t->hitpoints, 1);
    EXPECT_EQ(t->flammability, 0);
    EXPECT_EQ(t->spreadability, 100);
    EXPECT_EQ(thing_latest(), 2);
}

TEST_F(ThingTest, SlotsAreHandedOutRoundRobin) {
    fill(39);  // ids 1..39, the next search starts at 40
    thing_free(&things[17]);
    EXPECT_EQ(thing_new(THING_ITEM)->id, 40);  // a freshly freed slot waits while higher ones are free

    game_things_init();
    fill(599);
    EXPECT_EQ(thing_latest(), 600);
    thing_free(&things[39]);
    EXPECT_EQ(thing_new(THING_ITEM)->id, 39);  // past 599 the search wraps to 1, skipping slot 0
    EXPECT_EQ(thing_latest(), 40);
    thing_free(&things[17]);
    EXPECT_EQ(thing_new(THING_ITEM)->id, 17);  // 40..599 and 1..16 were full
    EXPECT_EQ(thing_latest(), 18);

    game_things_init();
    fill(599);
    thing_free(&things[599]);
    const THING *last = thing_new(THING_ITEM);  // the slot just before the search start is the last candidate
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, 599);
}

TEST_F(ThingTest, AFullTableGivesNone) {
    fill(599);
    uint32_t before = errors();
    EXPECT_EQ(thing_new(THING_ZOMBIE), nullptr);
    EXPECT_EQ(last_thing, nullptr);
    EXPECT_EQ(last_thingid, 0);
    EXPECT_EQ(errors(), before);  // no entry: callers just do without
}

TEST_F(ThingTest, TheLeadersSlotIsNeverHandedOut) {
    for (int32_t leader : {0, 2, 3, 4, 9}) {  // 4 and 9 are out of range and count as player 0
        game_things_init();
        for (THING *&p : game.players) p = nullptr;
        game.leader_playerid = leader;
        THING *mine = thing_new(THING_HUMAN);
        game.players[leader >= 0 && leader < 4 ? leader : 0] = mine;
        thing_free(mine);
        ASSERT_EQ(mine->id, 0);
        for (int i = 0; i < 598; ++i) ASSERT_NE(thing_new(THING_ITEM), mine) << leader;
        EXPECT_EQ(thing_new(THING_ITEM), nullptr) << leader;
        EXPECT_EQ(player_get(), mine);
        EXPECT_EQ(leader_get(), mine);
        leader_set_playerid(leader);
        EXPECT_EQ(game.leader_playerid, leader);
    }
}

TEST_F(ThingTest, ScriptsReachTheSharedStorageByOffset) {
    boot();
    THING *t = thing_new(THING_ZOMBIE);
    t->itemtype = 0x1234;
    t->openable = 9;
    fs_push_user(sys(), t, FORTH_USERTYPE_THING);
    struct Row { const char *text; int32_t answer; } rows[] = {
        // .ai.state written whole, .zomb.state read as its low byte
        {"258 over %d i! dup %d c@", 2},
        // the weapon-state hint is the car's chassis
        {"5 over %d c! dup %d c@", 5},
        // .itemtype is the low byte of the weapon id, .openable the byte after it
        {"dup %d c@ drop dup %d c@", 9},
        // the record ends at its size
        {"dup %d c@ drop dup %d i@", 0},
    };
    const int offsets[][2] = {
        {static_cast<int>(offsetof(THING, ai.state)), static_cast<int>(offsetof(THING, zomb.state))},
        {static_cast<int>(offsetof(THING, data.weapon_state.hint)),
         static_cast<int>(offsetof(THING, data.vehicle_state.chassis))},
        {static_cast<int>(offsetof(THING, itemtype)), static_cast<int>(offsetof(THING, openable))},
        {static_cast<int>(sizeof(THING)) - 1, static_cast<int>(sizeof(THING)) - 4},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(scriptf_do(rows[i].text, offsets[i][0], offsets[i][1]), 0) << rows[i].text;
        ASSERT_EQ(fs_depth(sys()), 2) << rows[i].text;
        EXPECT_EQ(fs_pop_int(sys()), rows[i].answer) << rows[i].text;
    }
    EXPECT_EQ(t->ai.state, 258);
    EXPECT_EQ(t->zomb.state, 2);
    EXPECT_EQ(t->data.vehicle_state.chassis, 5);
    EXPECT_EQ(static_cast<uint8_t>(t->itemtype), 0x34);
    EXPECT_NE(scriptf_do("dup %d i@", static_cast<int>(sizeof(THING)) - 3), 0);  // one byte past the end
}

// ---------------------------------------------------------------- dispatch

TEST_F(ThingTest, ActionsGoToTheTypesCallback) {
    THING *t = thing_new(THING_ZOMBIE);
    action_answer = 42;
    EXPECT_EQ(thing_action_ex(t, THING_ACTION_TICK, 9), 42);
    EXPECT_EQ(thing_action(t, THING_ACTION_WALL), 42);
    EXPECT_EQ(log_, (std::vector<std::string>{"action 4 id 1 arg 9", "action 9 id 1 arg 0"}));
    log_.clear();
    for (uint8_t type : {0, 5, 7, 255}) {
        t->typeid_ = type;
        EXPECT_EQ(thing_action_ex(t, THING_ACTION_TICK, 0), 0) << int(type);
    }
    // The empty kind never acts, whatever its table entry holds.
    thing_info_[THING_NONE].action = record_action;
    t->typeid_ = THING_NONE;
    EXPECT_EQ(thing_action_ex(t, THING_ACTION_TICK, 0), 0);
    thing_info_[THING_NONE].action = nullptr;
    t->typeid_ = THING_ITEM;
    thing_type_set_action(THING_ITEM, nullptr);
    EXPECT_EQ(thing_action_ex(t, THING_ACTION_TICK, 0), 0);
    EXPECT_TRUE(log_.empty());
    uint32_t before = errors();
    EXPECT_EQ(thing_action_ex(nullptr, THING_ACTION_TICK, 0), 0);
    EXPECT_EQ(errors(), before + 1);
    EXPECT_STREQ(error_context_at(0)->function, "thing_action_ex");
}

TEST_F(ThingTest, InitFillsTheTypeTable) {
    game_things_init();
    EXPECT_EQ(thing_info_[0].action, nullptr);
    EXPECT_STREQ(thing_info_[THING_HUMAN].name, "THING_HUMAN");
    EXPECT_STREQ(thing_info_[THING_PROJECTILE].name, "THING_PROJECTILE");
    EXPECT_EQ(thing_info_[THING_ZOMBIE].action, zombie_action);
    EXPECT_EQ(thing_info_[THING_ITEM].action, item_action);
    // The empty kind takes no action; the last kind does.
    const uint32_t before = errors();
    thing_type_set_action(THING_NONE, record_action);
    EXPECT_EQ(thing_info_[THING_NONE].action, nullptr);
    EXPECT_EQ(errors(), before + 1);
    thing_type_set_action(THING_PROJECTILE, record_action);
    EXPECT_EQ(thing_info_[THING_PROJECTILE].action, record_action);
}

// ---------------------------------------------------------------- events

TEST_F(ThingTest, AnEventSetsTheInteractIdsAndRestoresThem) {
    boot();
    THING *t = thing_new(THING_ITEM);
    THING *o = thing_new(THING_HUMAN);
    t->interact_id = 7;
    o->interact_id = 9;
    script_do(": on-ev seen-event ints ;");
    t->events = handle("on-ev");
    o->events = handle("on-ev");
    EXPECT_EQ(game_thing_script_event(t, o, THING_EVENT_BUMP), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"event 16 thing 1 id 1 interact 2", "ints u 16"}));
    EXPECT_EQ(t->interact_id, 7);
    EXPECT_EQ(o->interact_id, 9);
    // Without another thing the interact id is 0 during the event.
    log_.clear();
    game_thing_script_event(o, nullptr, THING_EVENT_PUSH);
    EXPECT_EQ(log_[0], "event 17 thing 2 id 2 interact 0");
    EXPECT_EQ(o->interact_id, 9);
    // With itself as the other thing it points at itself.
    log_.clear();
    game_thing_script_event(o, o, THING_EVENT_PUSH);
    EXPECT_EQ(log_[0], "event 17 thing 2 id 2 interact 2");
    EXPECT_EQ(o->interact_id, 9);
}

TEST_F(ThingTest, AnEventInsideARunningScriptRunsNothing) {
    boot();
    THING *t = thing_new(THING_HUMAN);
    t->interact_id = 5;
    script_do(": on-ev count ;");
    t->events = handle("on-ev");
    session.human_default_events = static_cast<int32_t>(handle("count"));
    script_do(": go nested-event drop ;");
    fs_push_user(sys(), t, FORTH_USERTYPE_THING);
    script_do("go");
    EXPECT_EQ(log_, (std::vector<std::string>{"nested 1"}));
    EXPECT_EQ(t->interact_id, 5);
    EXPECT_EQ(game_thing_script_event_ex2(nullptr, nullptr, THING_EVENT_CUSTOM, 1, 1), 0);
}

TEST_F(ThingTest, TheStackIsCutBackWhateverTheHandlerLeaves) {
    boot();
    THING *t = thing_new(THING_ITEM);
    fs_push_int(sys(), 11);
    fs_push_int(sys(), 12);
    struct Row { const char *body; } rows[] = {{"1 2 3"}, {"2drop"}, {""}, {"2drop 7"}, {"drop 1 2 3 4"}};
    for (const Row &r : rows) {
        script_compile_it("on-ev", r.body);
        t->events = handle("on-ev");
        game_thing_script_event(t, nullptr, THING_EVENT_CUSTOM);
        ASSERT_EQ(fs_depth(sys()), 2) << r.body;
        EXPECT_EQ(fs_get_int(sys(), -1), 12) << r.body;
    }
    // An error inside the handler is reported by the host; nothing is left behind either.
    script_compile_it("on-ev", "1 2 nosuchword");
    t->events = handle("on-ev");
    game_thing_script_event(t, nullptr, THING_EVENT_CUSTOM);
    EXPECT_LE(fs_depth(sys()), 2);
}

TEST_F(ThingTest, TheTypeDefaultsServeOnlyTheirSenders) {
    boot();
    script_do(": h-def seen-event ; : z-def count ; : i-def count ;");
    session.human_default_events = static_cast<int32_t>(handle("h-def"));
    session.zombie_default_events = static_cast<int32_t>(handle("z-def"));
    session.item_default_events = static_cast<int32_t>(handle("i-def"));
    THING *human = thing_new(THING_HUMAN);  // NEW without the default: nothing runs
    THING *zombie = thing_new(THING_ZOMBIE);
    EXPECT_TRUE(log_.empty());
    game_thing_script_event_ex(human, nullptr, THING_EVENT_DIED, 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"event 7 thing 1 id 1 interact 0"}));
    log_.clear();
    game_thing_script_event(zombie, nullptr, THING_EVENT_WALL);  // no default for the wall
    EXPECT_TRUE(log_.empty());
    game_thing_script_event_ex(zombie, nullptr, THING_EVENT_DIED, 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"count"}));
    // The thing's own word wins over the default.
    log_.clear();
    script_do(": own ints ;");
    human->events = handle("own");
    game_thing_script_event_ex(human, nullptr, THING_EVENT_WAS_HIT, 1);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].substr(log_[0].rfind(' ')), " 9");
}

TEST_F(ThingTest, TheWieldedWeaponsWordHearsItsWielder) {
    boot();
    THING *h = thing_new(THING_HUMAN);
    h->charid = 3;
    h->weapon_slot_using = 0;
    ASSERT_EQ(chara_set_weapon(chara_get(3), 0, 1001, 1), 1);
    script_do(": wield ints 1 2 3 ;");
    fs_push_int(sys(), 5);
    game_wielded_weapon_script_event(h, THING_EVENT_TIMER);  // no word yet: nothing
    EXPECT_TRUE(log_.empty());
    weapon_info_writeable(1001)->wielder_handler = handle("wield");
    game_wielded_weapon_script_event(h, THING_EVENT_TIMER);
    EXPECT_EQ(log_, (std::vector<std::string>{"ints 5 u " + std::to_string(THING_EVENT_TIMER)}));  // the human and the event on top
    ASSERT_EQ(fs_depth(sys()), 1);  // what the word left is dropped
    EXPECT_EQ(fs_get_int(sys(), -1), 5);
    game_wielded_weapon_script_event(nullptr, THING_EVENT_TIMER);
    EXPECT_EQ(log_.size(), 1u);
    // Inside a running script the word hears nothing.
    fs_push_user(sys(), h, FORTH_USERTYPE_THING);
    script_do("weapon-nested drop");
    EXPECT_EQ(log_.size(), 1u);
    weapon_info_writeable(1001)->wielder_handler = 0;
}

TEST_F(ThingTest, AHumansCharacterHearsItsEvents) {
    boot();
    THING *t = thing_new(THING_HUMAN);
    t->charid = 3;
    chara_get(3)->main_events = handle("char-event");
    fs_push_int(sys(), 5);
    game_thing_script_event_ex2(t, nullptr, THING_EVENT_DIED, 0, 1);
    EXPECT_EQ(log_, (std::vector<std::string>{"chara 7 type 2 main 25"}));
    log_.clear();
    game_thing_script_event_ex2(t, nullptr, THING_EVENT_DID_HIT, 0, 0);  // the swing hit skips it
    EXPECT_TRUE(log_.empty());
    ASSERT_EQ(fs_depth(sys()), 1);
    EXPECT_EQ(fs_get_int(sys(), -1), 5);
    game_thing_script_event(t, nullptr, THING_EVENT_DIED);
    game_thing_script_event_ex(t, nullptr, THING_EVENT_WAS_HIT, 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"chara 7 type 2 main 25", "chara 9 type 2 main 25"}));
    log_.clear();
    script_do("chara-nested");  // inside a running script: lost
    EXPECT_TRUE(log_.empty());
    // Character 1 is a character like any; 0 is none.
    chara_get(1)->main_events = handle("char-event");
    chara_get(0)->main_events = handle("count");
    for (int charid : {1, 0}) {
        t->charid = charid;
        game_thing_script_event(t, nullptr, THING_EVENT_DIED);
    }
    EXPECT_EQ(log_, (std::vector<std::string>{"chara 7 type 2 main 25"}));
    chara_get(0)->main_events = chara_get(1)->main_events = 0;
}

// A contact tells a thing's character though the thing has no handler of its own.
TEST_F(ThingTest, AContactReachesTheCharacterOfAThingWithNoHandler) {
    boot();
    THING *t = thing_new(THING_HUMAN), *o = thing_new(THING_ITEM);
    t->charid = 3;
    t->events = 0;
    chara_get(3)->main_events = handle("char-event");
    t->pos = {100.0f, 100.0f, 0.0f};
    o->pos = {102.0f, 100.0f, 0.0f};
    EXPECT_EQ(thing_handle_overlap(o, t), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"chara 18 type 2 main 25", "action 7 id 1 arg 2", "action 8 id 2 arg 1",
                                              "chara 17 type 2 main 25"}));
    EXPECT_EQ(t->overlap_id, o->id);
}

TEST_F(ThingTest, NoHandlerRunsWithoutRoomForItsValues) {
    boot();
    THING *t = thing_new(THING_HUMAN);
    t->charid = 3;
    script_do(": on-ev count ;");
    t->events = handle("on-ev");
    chara_get(3)->main_events = handle("char-event");
    while (fs_space(sys()) > 2) fs_push_int(sys(), 0);
    const int32_t depth = fs_depth(sys());
    // Two free cells: the thing's event (the thing and the code) fits, the character's three do not.
    game_thing_script_event(t, nullptr, THING_EVENT_DIED);
    EXPECT_EQ(log_, (std::vector<std::string>{"count"}));
    fs_push_int(sys(), 0);  // one free cell: neither
    log_.clear();
    game_thing_script_event(t, nullptr, THING_EVENT_DIED);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(fs_depth(sys()), depth + 1);
    fs_remove(sys(), fs_depth(sys()));
}

TEST_F(ThingTest, HandlersFindTheirValuesInOrder) {
    boot();
    THING *t = thing_new(THING_ITEM);
    THING *actor = thing_new(THING_HUMAN);
    script_do(": act two-things ; : cy count ; : tile-ev ints ; : map-ev ints map-now ;");
    t->action = handle("act");
    t->cyoa = handle("cy");
    game_thing_action(t, actor);
    EXPECT_EQ(log_.back(), "things 2 1");  // the actor beneath, the thing on top
    EXPECT_EQ(t->interact_id, 2);
    EXPECT_EQ(actor->interact_id, 1);  // not restored
    game_thing_cyoa(t, nullptr);
    EXPECT_EQ(log_.back(), "count");
    EXPECT_EQ(t->interact_id, 0);
    actor->interact_id = 0;
    game_thing_cyoa(t, actor);
    EXPECT_EQ(t->interact_id, 2);
    EXPECT_EQ(actor->interact_id, 1);  // the dialog's thing, left for its words
    t->interact_id = 5;
    game_thing_action(t, nullptr);  // acted on by nobody
    EXPECT_EQ(log_.back(), "things 0 1");
    EXPECT_EQ(t->interact_id, 0);
    // Without a dialog nothing is touched.
    THING *mute = thing_new(THING_ITEM);
    mute->interact_id = 7;
    actor->interact_id = 9;
    const size_t seen = log_.size();
    game_thing_cyoa(mute, actor);
    EXPECT_EQ(mute->interact_id, 7);
    EXPECT_EQ(actor->interact_id, 9);
    session.main_event_handle = handle("count");
    uint32_t before = errors();
    game_thing_cyoa(nullptr, actor);
    game_thing_action(nullptr, actor);
    game_thing_main_script_event(nullptr, 1);
    EXPECT_EQ(log_.size(), seen);  // not even the main word for no thing
    session.main_event_handle = 0;
    EXPECT_EQ(errors(), before + 3);
    EXPECT_STREQ(error_context_at(0)->text, "thing");
    EXPECT_STREQ(error_context_at(1)->text, "interactee");

    log_.clear();
    map_tile(4, 5)->tile_events = handle("tile-ev");
    map_tile(4, 5)->tile_cyoa = handle("tile-ev");
    game_tile_event(4, 5, nullptr, 99);
    game_tile_cyoa(4, 5);
    game_tile_event(-1, 5, t, 99);  // no tile: nothing
    EXPECT_EQ(log_, (std::vector<std::string>{"ints u 99 4 5", "ints 4 5"}));

    log_.clear();
    map_select(1);
    game.map_count = 4;
    mapgen_room(2)->events = handle("map-ev");
    mapgen_location(4)->events = handle("map-ev");
    game_map_script_event(2, 8);
    game_map_script_event(3, 8);  // no handler
    game_map_script_event(4, 8);  // past the rooms in use: no room
    game_location_script_event(4, 6);
    game_location_script_event(50, 6);
    EXPECT_EQ(log_, (std::vector<std::string>{"ints 8", "map 2", "ints 6", "map 1"}));
    EXPECT_EQ(map_selected(), 1);
    EXPECT_EQ(fs_depth(sys()), 0);
}

// ---------------------------------------------------------------- freeing

TEST_F(ThingTest, FreeingRunsTheEventThenTheActionThenClearsTheLinks) {
    boot();
    THING *t = thing_new(THING_HUMAN);
    THING *carrier = thing_new(THING_HUMAN);
    THING *carried = thing_new(THING_ITEM);
    t->carrierid = carrier->id;
    carrier->carryid = t->id;
    t->carryid = carried->id;
    carried->carrierid = t->id;
    script_do(": on-ev seen-event ;");
    t->events = handle("on-ev");
    log_.clear();
    thing_free(t);
    EXPECT_EQ(log_, (std::vector<std::string>{"event 31 thing 1 id 1 interact 0", "action 3 id 1 arg 0"}));
    EXPECT_EQ(t->id, 0);
    EXPECT_EQ(carrier->carryid, 0);
    EXPECT_EQ(carried->carrierid, 0);
    EXPECT_EQ(t->typeid_, THING_HUMAN);  // the rest stays until the slot is reused
    // A second free is refused: the event and action do not run again.
    log_.clear();
    uint32_t before = errors();
    thing_free(t);
    thing_free(nullptr);
    THING scratch{};
    scratch.id = 601;
    thing_free(&scratch);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(errors(), before + 3);
    EXPECT_STREQ(error_context_at(1)->text, "self");
}

TEST_F(ThingTest, FreeingClearsOnlyItsOwnOccupancyOnItsOwnMap) {
    map_select(254);  // the last map
    ASSERT_EQ(map_init(5, 5), 1);
    map_set_tile_base(nullptr, 16, 16);
    THING *last = thing_new(THING_ZOMBIE);
    last->mapid = 254;
    last->oldpos = {40.0f, 40.0f, 0.0f};
    map_tile(2, 2)->occupant = last->id;
    thing_free(last);
    EXPECT_EQ(map_tile(2, 2)->occupant, 0);
    map_select(2);
    THING *t = thing_new(THING_ZOMBIE);
    THING *other = thing_new(THING_ZOMBIE);
    t->oldpos = {40.0f, 40.0f, 0.0f};  // tile (2, 2)
    other->oldpos = {72.0f, 40.0f, 0.0f};
    map_tile(2, 2)->occupant = t->id;
    map_tile(4, 2)->occupant = 9;  // someone else stands under the other's old position
    map_select(0);
    map_tile(2, 2)->occupant = t->id;  // the same cell of the selected map
    thing_free(t);
    thing_free(other);
    EXPECT_EQ(map_selected(), 0);
    EXPECT_EQ(map_tile(2, 2)->occupant, thing_id(t));
    map_select(2);
    EXPECT_EQ(map_tile(2, 2)->occupant, 0);
    EXPECT_EQ(map_tile(4, 2)->occupant, 9);
}

// ---------------------------------------------------------------- printing

TEST_F(ThingTest, PrintingNamesTheTypeAndTheSlot) {
    boot();
    std::strcpy(chara_get(4)->name, "Ada");
    THING *item = thing_new(THING_ITEM);
    item->subtypeid = ITEM_WEAPON;
    THING *human = thing_new(THING_HUMAN);
    human->charid = 4;
    THING *zombie = thing_new(THING_ZOMBIE);
    THING *bullet = thing_new(THING_PROJECTILE);
    THING *odd = thing_new(THING_ITEM);
    odd->typeid_ = 7;
    THING *wide = thing_new(THING_ITEM);
    wide->typeid_ = 0xab;
    THING scratch{};
    scratch.typeid_ = THING_ZOMBIE;
    struct Row { THING *t; const char *text; } rows[] = {
        {item, "<thing#1.item:weapon> "}, {human, "<thing#2.human:'Ada'> "}, {zombie, "<thing#3.zombie> "},
        {bullet, "<thing#4.projectile> "}, {odd, "<thing#5.unknown[7]> "},  {wide, "<thing#6.unknown[ab]> "},
        {nullptr, "<thingNULL> "},         {&scratch, "<thing#0.zombie> "},
    };
    for (const Row &r : rows) {
        size_t from = console_captured().size();
        thing_print_to_console(sys(), r.t);
        EXPECT_EQ(console_captured().substr(from), r.text);
    }
    // Script printing of a thing value goes through the same form.
    fs_push_user(sys(), zombie, FORTH_USERTYPE_THING);
    script_do(".");
    EXPECT_NE(console_captured().find("<thing#3.zombie> "), std::string::npos) << console_captured();
}

// ---------------------------------------------------------------- sparks and rooms

TEST_F(ThingTest, SparksFlyFromThingsButNotFromSparks) {
    THING *s = thing_new(THING_HUMAN);
    s->pos = {100.0f, 100.0f, 0.0f};
    s->rad = {5.0f, 0.0f, 16.0f};
    thing_spit_spark(s);
    THING *spark = last_thing;
    ASSERT_NE(spark, s);
    EXPECT_EQ(spark->typeid_, THING_ITEM);
    EXPECT_EQ(spark->subtypeid, ITEM_SPARK);
    float dx = spark->pos.x - 100.0f, dy = spark->pos.y - 100.0f;
    EXPECT_LE(dx * dx + dy * dy, 25.01f);
    EXPECT_GE(spark->vel.z, -4.0f);
    EXPECT_LE(spark->vel.z, -1.0f);
    float v2 = spark->vel.x * spark->vel.x + spark->vel.y * spark->vel.y;
    EXPECT_GE(v2, 0.2499f);
    EXPECT_LE(v2, 2.2501f);
    EXPECT_EQ(spark->rad.x, 4.0f);
    EXPECT_EQ(spark->mass, 0.1f);
    EXPECT_EQ(spark->invincible_counter, 15);
    EXPECT_EQ(spark->clr.r, 1.0f);
    EXPECT_EQ(spark->clr.b, 0.01f);
    EXPECT_TRUE(spark->no_hit && spark->nocollide && spark->nopush && spark->lob_mode && spark->no_lighting &&
                spark->noshadow);
    // A box spreads sparks over the box.
    s->rad = {3.0f, 2.0f, 16.0f};
    thing_spit_spark(s);
    EXPECT_LE(std::abs(last_thing->pos.x - 100.0f), 3.0f);
    EXPECT_LE(std::abs(last_thing->pos.y - 100.0f), 2.0f);
    // A circle spreads its sparks over its disc, a box over its box.
    bool off_the_axis = false;
    for (int i = 0; i < 20; ++i) {
        s->rad = {5.0f, 0.0f, 16.0f};
        thing_spit_spark(s);
        dx = last_thing->pos.x - 100.0f, dy = last_thing->pos.y - 100.0f;
        EXPECT_LE(dx * dx + dy * dy, 25.01f);
        off_the_axis = off_the_axis || dy != 0.0f;
        s->rad = {3.0f, 0.5f, 16.0f};
        thing_spit_spark(s);
        EXPECT_LE(std::abs(last_thing->pos.x - 100.0f), 3.0f);
        EXPECT_LE(std::abs(last_thing->pos.y - 100.0f), 0.5f);
    }
    EXPECT_TRUE(off_the_axis);
    // A spark makes none.
    int32_t latest = thing_latest();
    thing_spit_spark(spark);
    thing_spit_spark(nullptr);
    EXPECT_EQ(thing_latest(), latest);
}

TEST_F(ThingTest, JumpingToAHumansRoomFacesIntoTheRoom) {
    THING *t = thing_new(THING_ITEM);
    THING *h = thing_new(THING_HUMAN);
    h->mapid = 1;
    thing_jump_to_human_room(t, h);  // no arrival point yet
    EXPECT_EQ(t->mapid, 0);
    // A point on the map's left or top edge is an arrival point all the same.
    struct Row { float x, y; } edges[] = {{0.0f, 50.2f}, {40.7f, 0.0f}};
    for (const Row &r : edges) {
        THING *j = thing_new(THING_ITEM);
        h->arrival_pos = {r.x, r.y};
        thing_jump_to_human_room(j, h);
        EXPECT_EQ(j->mapid, 1) << r.x << "," << r.y;
        thing_free(j);
    }
    h->arrival_pos = {40.7f, 50.2f};
    map_select(1);
    map_tile(2, 3)->edge = 1 + 4;  // right, with bits above the edge
    map_select(0);
    thing_jump_to_human_room(t, h);
    EXPECT_EQ(t->mapid, 1);
    EXPECT_EQ(t->pos.x, 40.0f);  // the arrival point in whole pixels
    EXPECT_EQ(t->pos.y, 50.0f);
    EXPECT_EQ(t->move_angle, calc_angle_to_point(-10.0f, 0.0f));
    EXPECT_EQ(map_selected(), 0);
    // Also into the last map.
    map_select(254);
    ASSERT_EQ(map_init(5, 5), 1);
    map_set_tile_base(nullptr, 16, 16);
    map_tile(2, 3)->edge = 2;  // bottom
    map_select(0);
    h->mapid = 254;
    thing_jump_to_human_room(t, h);
    ASSERT_EQ(t->mapid, 254);
    EXPECT_EQ(t->move_angle, calc_angle_to_point(0.0f, -10.0f));
    h->mapid = 1;
    thing_jump_to_human_room(t, h);
    // A thing nowhere stays nowhere, facing as it did, when the human's map does not exist.
    THING *lost = thing_new(THING_ITEM);
    lost->mapid = THING_NOWHERE;
    lost->pos = {40.0f, 40.0f, 0.0f};
    lost->move_angle = 123.0f;
    h->mapid = 9;
    thing_jump_to_human_room(lost, h);
    EXPECT_EQ(lost->mapid, THING_NOWHERE);
    EXPECT_EQ(lost->move_angle, 123.0f);
    EXPECT_EQ(map_selected(), 0);
    h->mapid = 1;
    log_.clear();
    thing_jump_to_human_room(t, h);  // now on the same map
    thing_jump_to_human_room(nullptr, h);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ThingTest, TheCarGetsItsDefaultMotor) {
    game.vehicle.motor = GAME_VEHICLE_MOTOR{};
    game_vehicle_setup_default_motor();
    const GAME_VEHICLE_MOTOR &m = game.vehicle.motor;
    EXPECT_EQ(m.freq1, 115.0f);
    EXPECT_EQ(m.freq2, 76.666664f);
    EXPECT_EQ(m.filt_low, 150.0f);
    EXPECT_EQ(m.filt_high, 250.0f);
    EXPECT_EQ(m.duty1, 0.0f);
    EXPECT_EQ(m.duty2, 0.95f);
    EXPECT_EQ(m.q, 0.9f);
}

// ---------------------------------------------------------------- getting in and out

TEST_F(ThingTest, OnlyItemsInUseTakePassengers) {
    THING *t = thing_new(THING_HUMAN);
    THING *human = thing_new(THING_HUMAN);
    THING *zombie = thing_new(THING_ZOMBIE);
    THING *freed = thing_new(THING_ITEM);
    thing_free(freed);
    log_.clear();
    t->inside_id = 0;
    struct Row { int32_t id; } refused[] = {{human->id}, {zombie->id}, {thing_id(freed)}, {t->id}, {0}, {600}, {-3}};
    for (const Row &r : refused) {
        uint32_t before = errors();
        EXPECT_EQ(thing_get_in(t, r.id), 0) << r.id;
        EXPECT_EQ(errors(), before + 1) << r.id;
        EXPECT_EQ(t->inside_id, 0) << r.id;
    }
    EXPECT_TRUE(log_.empty());
    // Nor does an item take itself, nor does nothing get in.
    uint32_t before = errors();
    THING *crate = thing_new(THING_ITEM);
    EXPECT_EQ(thing_get_in(crate, crate->id), 0);
    EXPECT_EQ(thing_get_in(nullptr, crate->id), 0);
    EXPECT_EQ(errors(), before + 2);
    EXPECT_EQ(crate->inside_id, 0);
    EXPECT_TRUE(log_.empty());
}

TEST_F(ThingTest, GettingInAndOutTellsTheContainer) {
    THING *t = thing_new(THING_HUMAN);
    THING *car = thing_new(THING_ITEM);
    THING *crate = thing_new(THING_ITEM);
    log_.clear();
    t->actioncmd = 16;
    EXPECT_EQ(thing_get_out(t), 0);  // in nothing: no action, and its command stays
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(t->actioncmd, 16);
    EXPECT_EQ(thing_get_out(nullptr), 0);
    EXPECT_EQ(thing_get_in(t, car->id), 1);
    EXPECT_EQ(t->inside_id, car->id);
    EXPECT_EQ(thing_get_in(t, crate->id), 1);  // the car hears of the move first
    t->actioncmd = 16;
    EXPECT_EQ(thing_get_out(t), 0);
    EXPECT_EQ(t->inside_id, 0);
    EXPECT_EQ(t->actioncmd, 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"action 17 id 2 arg 1", "action 18 id 2 arg 1", "action 17 id 3 arg 1",
                                              "action 18 id 3 arg 1"}));
    // Getting into the container it is in already: no getting out first.
    ASSERT_EQ(thing_get_in(t, car->id), 1);
    t->actioncmd = 16;
    log_.clear();
    EXPECT_EQ(thing_get_in(t, car->id), 1);
    EXPECT_EQ(t->actioncmd, 16);
    EXPECT_EQ(log_, (std::vector<std::string>{"action 17 id 2 arg 1"}));
}

TEST_F(ThingTest, APassengerFollowsItsContainerUntilItIsFreed) {
    THING *t = thing_new(THING_HUMAN);
    THING *car = thing_new(THING_ITEM);
    ASSERT_EQ(thing_get_in(t, car->id), 1);
    t->vel = {1.0f, 2.0f, 3.0f};
    car->pos = {50.0f, 60.0f, -2.0f};
    thing_inside_update(t);
    EXPECT_EQ(t->pos.x, 50.0f);
    EXPECT_EQ(t->pos.y, 59.0f);
    EXPECT_EQ(t->pos.z, -2.0f);
    EXPECT_EQ(t->vel.x + t->vel.y + t->vel.z, 0.0f);
    thing_free(car);
    car->pos = {0.0f, 0.0f, 0.0f};  // what a reuse would leave
    thing_inside_update(t);
    EXPECT_EQ(t->inside_id, 0);
    EXPECT_EQ(t->pos.x, 50.0f);
    EXPECT_EQ(t->pos.y, 59.0f);
    // An id beyond the table counts as none, even over a record in use there.
    things[THING_SEARCH].id = THING_SEARCH;
    things[THING_SEARCH].pos = {200.0f, 200.0f, 0.0f};
    t->inside_id = 600;
    thing_inside_update(t);
    EXPECT_EQ(t->inside_id, 0);
    EXPECT_EQ(t->pos.x, 50.0f);
    things[THING_SEARCH] = THING{};
    // The last slot holds a container as well as any.
    THING *last = nullptr;
    do last = thing_new(THING_ITEM);
    while (last && last->id != THING_ID_MAX);
    ASSERT_NE(last, nullptr);
    last->pos = {300.0f, 310.0f, 0.0f};
    t->inside_id = THING_ID_MAX;
    thing_inside_update(t);
    EXPECT_EQ(t->inside_id, THING_ID_MAX);
    EXPECT_EQ(t->pos.x, 300.0f);
    EXPECT_EQ(t->pos.y, 309.0f);
    t->inside_id = 65535;
    EXPECT_EQ(thing_get_out(t), 0);
    EXPECT_EQ(t->inside_id, 0);
    thing_inside_update(nullptr);
    // And so does the first.
    game_things_init();
    THING *first = thing_new(THING_ITEM);
    THING *rider = thing_new(THING_HUMAN);
    ASSERT_EQ(first->id, 1);
    first->pos = {20.0f, 30.0f, 0.0f};
    rider->inside_id = first->id;
    thing_inside_update(rider);
    EXPECT_EQ(rider->inside_id, 1);
    EXPECT_EQ(rider->pos.x, 20.0f);
    EXPECT_EQ(rider->pos.y, 29.0f);
}

// ---------------------------------------------------------------- particle hooks

PARTICLE *report_on(THING *t, int32_t ticks, int32_t length) {
    PARTICLE *p = particle_new();
    p->ticks = ticks;
    p->update = particle_fn_register(game_update_float_text);
    p->target_id = t->id;
    p->hook_w = length;
    thing_set_report_particle(t, p);
    return p;
}

TEST_F(ThingTest, AReportFollowsItsThingAndTypesOut) {
    particles_set_max(PARTICLE_MAX);
    THING *t = thing_new(THING_ITEM);
    t->pos = {100.0f, 200.0f, 0.0f};
    const uint32_t before = errors();
    EXPECT_EQ(thing_report_particle(t), nullptr);  // none yet: no slot is looked up
    EXPECT_EQ(errors(), before);
    PARTICLE *p = report_on(t, 30, 3);
    EXPECT_EQ(thing_report_particle(t), p);
    particles_update();  // 29 left, odd: one more character
    EXPECT_EQ(p->framerate, 1);
    EXPECT_EQ(p->ticks, 30);  // typing keeps it alive
    EXPECT_EQ(p->pos_x, 100.0f);
    EXPECT_LT(p->pos_y, 180.0f);
    EXPECT_GT(p->pos_y, 179.0f);
    p->state = 1;  // shown whole
    particles_update();
    EXPECT_EQ(p->framerate, 3);
    EXPECT_EQ(p->ticks, 29);
    // Kept on screen: clamped to the view around the camera.
    p->hook_ref_w = 1;
    camera = {0.0f, 300.0f};
    const int saved_w = scaled_w, saved_h = scaled_h;
    scaled_w = 160;
    scaled_h = 100;
    particles_update();
    EXPECT_EQ(p->pos_x, 72.0f);
    EXPECT_EQ(p->pos_y, 258.0f);
    t->pos = {-100.0f, 400.0f, 0.0f};  // beyond the left and the bottom of the view
    particles_update();
    EXPECT_EQ(p->pos_x, -72.0f);
    EXPECT_EQ(p->pos_y, 342.0f);
    t->pos = {10.0f, 320.0f, 0.0f};  // inside the view: left where it is
    particles_update();
    EXPECT_EQ(p->pos_x, 10.0f);
    EXPECT_GT(p->pos_y, 284.0f);
    EXPECT_LE(p->pos_y, 300.0f);
    t->pos = {100.0f, 200.0f, 0.0f};
    scaled_w = saved_w;
    scaled_h = saved_h;
    // At its end the report frees itself and the thing forgets it, risen the whole 16 pixels.
    p->hook_ref_w = 0;
    p->ticks = 1;
    particles_update();
    EXPECT_EQ(p->update, 0);
    EXPECT_EQ(p->pos_y, 200.0f - 20.0f - 16.0f);
    EXPECT_EQ(t->report_particle, 0);
    EXPECT_EQ(t->report_tick, 0);
    // One more character on an odd tick; a report of one character shows it at once;
    // a count written below nothing starts again from none.
    struct Row { int32_t length, ticks, from, shown; } typing[] = {
        {3, 10, 0, 0}, {3, 11, 0, 1}, {1, 10, 0, 1}, {2, 10, 0, 0}, {0, 10, 0, 0}, {3, 11, -5, 0},
    };
    for (const Row &r : typing) {
        PARTICLE *q = report_on(t, r.ticks, r.length);
        q->framerate = r.from;
        EXPECT_EQ(game_update_float_text(q), 0);
        EXPECT_EQ(q->framerate, r.shown) << r.length << " " << r.ticks;
        particle_free(q);
    }
}

TEST_F(ThingTest, AHumansReportRisesFromAboveItsHead) {
    particles_set_max(PARTICLE_MAX);
    const int32_t saved_base = special_chars_base_id, saved_count = special_chars_count;
    special_chars_base_id = 100;
    special_chars_count = 7;
    SPRITE *head = sprite_get(105);  // the special head's frame
    const SPRITE saved_head = *head;
    head->h = 24;
    THING *h = thing_new(THING_HUMAN);
    h->charid = 2;
    chara_get(2)->specialtype = 1;
    h->pos = {100.0f, 200.0f, 0.0f};
    THING *box = thing_new(THING_ITEM);
    box->pos = h->pos;
    // It rises as its ticks run out: the last tick is the last step below the full 16 pixels.
    struct Row { THING *t; float above; int32_t ticks; };
    for (const Row &r : {Row{h, 24.0f, 30}, Row{box, 20.0f, 30}, Row{box, 20.0f, 1}, Row{box, 20.0f, 0}}) {
        PARTICLE *p = report_on(r.t, r.ticks, 3);
        p->state = 1;
        EXPECT_EQ(game_update_float_text(p), 0);
        const float n = static_cast<float>(r.ticks), k = 1.0f - n / (n + 10.0f);
        EXPECT_FLOAT_EQ(p->pos_y, 200.0f - r.above - 16.0f * k * k * k) << thing_id(r.t) << " " << r.ticks;
        EXPECT_EQ(p->pos_x, 100.0f);
    }
    *head = saved_head;
    special_chars_base_id = saved_base;
    special_chars_count = saved_count;
}

TEST_F(ThingTest, AReportOnAThingThatLeftTheMapStaysBehind) {
    particles_set_max(PARTICLE_MAX);
    THING *t = thing_new(THING_ITEM);
    PARTICLE *p = report_on(t, 30, 3);
    t->mapid = 4;  // curmapview is 0
    t->pos.x = 300.0f;
    EXPECT_EQ(game_update_float_text(p), 0);
    EXPECT_EQ(thing_report_particle(t), nullptr);
    EXPECT_NE(p->update, 0);  // not freed by the thing
    EXPECT_EQ(p->pos_x, 0.0f);
    t->mapid = 0;
    particles_update();
    EXPECT_EQ(p->pos_x, 0.0f);  // it no longer follows
}

TEST_F(ThingTest, AReusedParticleSlotIsNotTheThingsReport) {
    particles_set_max(PARTICLE_MAX);
    THING *t = thing_new(THING_ITEM);
    PARTICLE *p = report_on(t, 30, 3);
    p->start_tick = 5;
    thing_set_report_particle(t, p);
    particle_free(p);
    PARTICLE *other = particle_new();  // a later particle in some slot
    other->start_tick = 6;
    EXPECT_EQ(thing_report_particle(t), nullptr);
    // An older report that is no longer the thing's frees itself and leaves the current one.
    PARTICLE *newer = report_on(t, 30, 3);
    PARTICLE *older = report_on(t, 30, 3);
    thing_set_report_particle(t, newer);
    EXPECT_EQ(game_update_float_text(older), 0);
    EXPECT_EQ(older->update, 0);
    EXPECT_NE(newer->update, 0);
    EXPECT_EQ(thing_report_particle(t), newer);
    // The last slot holds a report as well as any.
    while (particle_is_active(particle_new())) {
    }
    PARTICLE *last = particle_get(PARTICLE_MAX - 1);
    ASSERT_TRUE(particle_is_active(last));
    thing_set_report_particle(t, last);
    EXPECT_EQ(thing_report_particle(t), last);
}

TEST_F(ThingTest, AReportLeftBehindKeepsOffTheThingsNextOne) {
    particles_set_max(PARTICLE_MAX);
    THING *t = thing_new(THING_ITEM);
    PARTICLE *old = report_on(t, 30, 3);
    t->mapid = 1;  // curmapview is 0
    particles_update();
    t->mapid = 0;
    PARTICLE *fresh = report_on(t, 30, 3);
    particles_update();
    EXPECT_EQ(old->update, 0);
    EXPECT_NE(fresh->update, 0);
    EXPECT_EQ(thing_report_particle(t), fresh);
}

TEST_F(ThingTest, SmokeFollowsItsThingAndWaterEndsOnWalls) {
    THING *t = thing_new(THING_ITEM);
    t->pos = {10.0f, 20.0f, -5.0f};
    PARTICLE smoke{};
    smoke.target_id = t->id;
    smoke.vel_z = -1.0f;
    EXPECT_EQ(smoke_particle_update(&smoke), 0);
    EXPECT_EQ(smoke.pos_x, 10.0f);
    EXPECT_EQ(smoke.pos_z, -5.0f);
    smoke.target_id = 700;  // the dummy: nowhere, at 0
    smoke_particle_update(&smoke);
    EXPECT_EQ(smoke.pos_x, 0.0f);

    PARTICLE drop{};
    drop.pos_x = 40.0f;
    drop.pos_y = 40.0f;
    drop.pos_z = -10.0f;
    drop.ticks = 50;
    drop.vel_x = 20.0f;
    EXPECT_EQ(water_particle_update(&drop), 0);
    EXPECT_EQ(drop.ticks, 50);
    map_set_tile(3, 2, TILE_BLOCK);
    water_particle_update(&drop);
    EXPECT_EQ(drop.ticks, 0);

    // From tile (2, 2), the wall on its right: a drop ends where its next step is a wall, or on the ground.
    struct Row { float vx, vy, z; int32_t ticks; };
    const Row rows[] = {
        {10, 0, -10, 0},    // into the wall
        {-10, 0, -10, 50},  // away from it
        {0, 10, -10, 50},
        {0, 0, -0.15f, 0},  // down to exactly the ground
        {0, 0, -1, 50},
    };
    for (const Row &r : rows) {
        PARTICLE w{};
        w.pos_x = w.pos_y = 40.0f;
        w.vel_x = r.vx;
        w.vel_y = r.vy;
        w.pos_z = r.z;
        w.ticks = 50;
        EXPECT_EQ(water_particle_update(&w), 0);
        EXPECT_EQ(w.ticks, r.ticks) << r.vx << " " << r.vy << " " << r.z;
    }
}

TEST_F(ThingTest, ShardsBounceOffWallsAndLand) {
    PARTICLE s{};
    s.pos_x = 40.0f;
    s.pos_y = 40.0f;
    s.pos_z = -0.1f;
    s.vel_x = 20.0f;
    s.vel_y = 1.0f;
    s.vel_z = 3.0f;
    s.rotate = 4.0f;
    s.ticks = 9;
    map_set_tile(3, 2, TILE_BLOCK);  // the wall beside it
    map_tile(2, 2)->wet = 1;
    game_shatter_particle_update(&s);
    EXPECT_EQ(s.vel_x, -5.0f * 0.45f);
    EXPECT_EQ(s.pos_z, 0.0f);
    EXPECT_FLOAT_EQ(s.vel_z, -1.575f);
    EXPECT_EQ(std::abs(s.rotate), 2.0f);
    EXPECT_EQ(s.layer, 1);
    EXPECT_EQ(s.ticks, 120);
    EXPECT_EQ(s.r, 0.25f);  // a splash on the wet tile
    EXPECT_EQ(s.g, 0.5f);
}

TEST_F(ThingTest, ShardsBounceOffFloorsBelowAndSplashOnlyOnWaterWhenLandingHard) {
    map_set_tile(2, 3, TILE_BLOCK);  // the wall below tile (2, 2)
    struct Row {
        float vy, z, vz;
        uint8_t wet;
        float want_vy, want_vz;
        int layer;
        float r;
    };
    const Row rows[] = {
        {10, -10, 0, 0, -2.5f, 0.15f, 0, 1},          // in the air, down into the wall: bounced back
        {-10, -10, 0, 0, -10, 0.15f, 0, 1},           // away from it
        {0, -0.15f, 0, 0, 0, -0.075f, 1, 1},          // down to exactly the ground: landed
        {0, -0.1f, 3, 0, 0, -1.575f, 1, 1},           // hard on a dry tile: no splash
        {0, -0.1f, 3, 1, 0, -1.575f, 1, 0.25f},       // hard on water
        {0, -0.1f, 1, 1, 0, -0.575f, 1, 1},           // soft on water
        {0, -0.1f, 2.0f - 0.15f, 1, 0, -1.0f, 1, 1},  // exactly at the splash speed: none yet
    };
    for (const Row &r : rows) {
        map_tile(2, 2)->wet = r.wet;
        PARTICLE s{};
        s.pos_x = s.pos_y = 40.0f;
        s.vel_y = r.vy;
        s.pos_z = r.z;
        s.vel_z = r.vz;
        s.r = s.g = 1;
        EXPECT_EQ(game_shatter_particle_update(&s), 0);
        EXPECT_FLOAT_EQ(s.vel_y, r.want_vy * (r.layer ? 0.45f : 1.0f)) << r.vy << " " << r.z << " " << r.vz;
        EXPECT_FLOAT_EQ(s.vel_z, r.want_vz) << r.vy << " " << r.z << " " << r.vz;
        EXPECT_EQ(s.layer, r.layer) << r.vy << " " << r.z << " " << r.vz;
        EXPECT_EQ(s.r, r.r) << r.vy << " " << r.z << " " << r.vz;
    }
}

}  // namespace
