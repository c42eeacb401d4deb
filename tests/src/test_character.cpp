/*
 * Checks the character module through its records: byte layout, stats, modifiers, script events,
 * the two pools, generation, weapon slots, loot and voice. A typical test makes a record in a
 * chosen slot, writes its fields directly, calls the functions under test and then compares both
 * the answer and the record. The game and session tables, the random seed and the look counts are
 * global, so the fixture sets a known start before each test. Tests of script events must boot the
 * scripts before registering the native words, which append what reached them to one shared list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/particles.h"
#include "look_kit.h"
#include "src/game_fx.h"
#include "src/lighting.h"
#include "src/game.h"
#include "src/char_stats.h"
#include "src/app.h"
#include "src/character.h"
#include "src/map.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "sound_kit.h"
#include "src/weapons.h"
#include "console_capture.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/main_text.h"
#include "src/scripting.h"

namespace {

// The floating texts in the particle ring, in slot order.
std::vector<const PARTICLE *> float_texts() {
    std::vector<const PARTICLE *> out;
    // A particle stores its draw function as a registered number, so the function is registered to
    // obtain the number to look for.
    const int32_t draw = particle_fn_register(float_text_draw);
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_is_active(particle_get(i)) && particle_get(i)->draw == draw) out.push_back(particle_get(i));
    return out;
}

// The fixed seed makes every roll repeatable, and the fixed look counts make the expected ranges
// known numbers. A test that changes other globals, such as the map on view or the trunk's
// weapons, has to set them itself.
class Character : public testing::Test {
protected:
    void SetUp() override {
        std::memset(game.mods, 0, sizeof game.mods);
        std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
        game.mode = 0;
        mrand_seed = 12345;
        looks_.set();
    }
    void TearDown() override {
        looks_.restore();
        script_reset();
        chara_reset();
    }
    // Builds the record in the slot asked for, not in the first free one, and returns a pointer
    // into the active pool. Ids must be valid, since a bad one makes nothing and reads back as
    // null.
    static CHARACTER *make(int id) {
        chara_new_ex(id);
        return chara_get(id);
    }
    // Entry 0 is the newest report, so a test has to look at it before another call reports
    // something.
    static const ERROR_CONTEXT &last_entry() { return *error_context_at(0); }
    kit::FixedLooks looks_;
};

// ---------------------------------------------------------------- the record

TEST_F(Character, RecordKeepsTheByteOffsetsScriptsUse) {
    EXPECT_EQ(sizeof(CHARACTER), 736u);
    // Stats are single bytes and these two offsets lie 12 apart: morale is the first stat, index
    // 0, and vitality the last, index 12.
    EXPECT_EQ(offsetof(CHARACTER, stats) + STAT_MORALE, 457u);
    EXPECT_EQ(offsetof(CHARACTER, stats) + STAT_VITALITY, 469u);
    EXPECT_EQ(offsetof(CHARACTER, events_off), 13u);

    // The raw byte the host's accessor text writes is the record's morale.
    ASSERT_EQ(script_init(), 0);
    // The boot registers .morale at byte 457 with the clamp 0..6.
    CHARACTER *c = make(3);
    // The storing word takes the value first and the record on top. The 2 is the user type the
    // scripts know characters by.
    fs_push_int(script_get_sys(), 5);
    fs_push_user(script_get_sys(), c, 2);
    ASSERT_EQ(script_do(".morale!"), 0);
    EXPECT_EQ(chara_stat(c, STAT_MORALE), 5);
}

// ---------------------------------------------------------------- stats

TEST_F(Character, StatSettersClampAsTheTableSays) {
    // Each row is one call with its starting value. A want_stored of -1 marks a stat index off the
    // table, for which the call must answer 0 and leave the whole record alone.
    enum Op { SET, INC, CLAMP, BONUS, KNOWN };
    struct Row { Op op; int start, a, b, stat; int want_stored, want_result; };
    // The INT_MIN and INT_MAX rows check that the sum is held to 0..6 instead of overflowing. A
    // clamp takes its two limits in either order, so 5 with limits 4 and 2 gives 4, and its result
    // is held to 0..6 as well: 3 with limits 9 and 8 is raised to 8 and then cut to 6.
    const Row rows[] = {
        {SET, 2, 9, 0, STAT_WITS, 6, 6},           {SET, 2, -3, 0, STAT_WITS, 0, 0},
        {INC, 6, 1, 0, STAT_CHARM, 6, 6},          {INC, 3, -10, 0, STAT_CHARM, 0, 0},
        {INC, 3, INT_MIN, 0, STAT_CHARM, 0, 0},    {INC, 3, INT_MAX, 0, STAT_CHARM, 6, 6},
        {CLAMP, 5, 4, 2, STAT_FITNESS, 4, 4},      {CLAMP, 1, 2, 4, STAT_FITNESS, 2, 2},
        {CLAMP, 3, 9, 8, STAT_FITNESS, 6, 6},      {CLAMP, 3, 4, 2, STAT_FITNESS, 3, 3},
        {BONUS, 0, 250, 0, STAT_MEDICAL, 100, 100},
        {BONUS, 0, -250, 0, STAT_MEDICAL, -100, -100},
        {KNOWN, 0, 5, 0, STAT_LOYALTY, 1, 1},      {KNOWN, 1, 0, 0, STAT_LOYALTY, 0, 0},
        {SET, 2, 4, 0, 13, -1, 0},                 {SET, 2, 4, 0, -1, -1, 0},
        {INC, 2, 1, 0, 13, -1, 0},                 {BONUS, 2, 4, 0, 99, -1, 0},
        {CLAMP, 2, 4, 5, 13, -1, 0},               {KNOWN, 1, 1, 0, 13, -1, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "op " << r.op << " start " << r.start << " a " << r.a << " stat " << r.stat);
        CHARACTER *c = make(1);
        // For a bad index the start value goes into morale instead, so that the set-up itself
        // never writes outside the arrays.
        int stat = r.stat >= 0 && r.stat < STAT_COUNT ? r.stat : STAT_MORALE;
        c->stats[stat] = c->bonus[stat] = static_cast<int8_t>(r.start);
        c->known[stat] = static_cast<uint8_t>(r.start);
        // Taken after the set-up, so that a later difference can only come from the call under
        // test.
        CHARACTER before = *c;
        int got = 0;
        switch (r.op) {
        case SET: got = chara_set_stat(c, r.stat, r.a); break;
        case INC: got = chara_inc_stat(c, r.stat, r.a); break;
        case CLAMP: got = chara_clamp_stat(c, r.stat, r.a, r.b); break;
        case BONUS: got = chara_set_bonus(c, r.stat, r.a); break;
        case KNOWN: got = chara_stat_set_known(c, r.stat, r.a); break;
        }
        EXPECT_EQ(got, r.want_result);
        if (r.want_stored == -1 && stat != r.stat) {
            EXPECT_EQ(std::memcmp(&before, c, sizeof before), 0) << "a bad stat changed the record";
            EXPECT_EQ(chara_stat(c, r.stat), 0);
            EXPECT_EQ(chara_bonus(c, r.stat), 0);
            EXPECT_EQ(chara_effective_stat(c, r.stat), 0);
            continue;
        }
        // Each operation writes a different array: bonuses and known flags are kept apart from the
        // base stats.
        int stored = r.op == BONUS ? c->bonus[stat] : r.op == KNOWN ? c->known[stat] : c->stats[stat];
        EXPECT_EQ(stored, r.want_stored);
        if (r.op == KNOWN) {
            EXPECT_EQ(chara_stat_known(c, stat), r.want_stored);
        }
    }
}

TEST_F(Character, EffectiveStatAddsModifiersAndBonusWithinLimits) {
    struct Row { int base, mods, bonus, want; };
    // The three parts are summed and held to -127..127: 6 + 100 + 100 is 206 and reads 127, while
    // 0 - 100 - 100 reads -127. In between, the plain sum counts, as in 3 + 2 - 1 = 4.
    const Row rows[] = {{6, 100, 100, 127}, {0, -100, -100, -127}, {3, 2, -1, 4}, {6, 127, 0, 127}};
    CHARACTER *c = make(2);
    for (const Row &r : rows) {
        c->stats[STAT_SHOOTING] = static_cast<int8_t>(r.base);
        c->stat_mods[STAT_SHOOTING] = static_cast<int8_t>(r.mods);
        c->bonus[STAT_SHOOTING] = static_cast<int8_t>(r.bonus);
        EXPECT_EQ(chara_effective_stat(c, STAT_SHOOTING), r.want) << r.base << " " << r.mods << " " << r.bonus;
    }
}

// A null record is answered with a harmless value and a report. The name in the report can be that
// of an inner function which noticed the problem, so the expected names below do not always match
// the function called.
TEST_F(Character, StatOperationsWithoutARecordLogUnderTheirOwnNames) {
    EXPECT_EQ(chara_set_stat(nullptr, 0, 3), 0);
    EXPECT_STREQ(last_entry().file, "src/char_stats");
    EXPECT_STREQ(last_entry().function, "chara_set_stat");
    EXPECT_STREQ(last_entry().text, "chara");
    EXPECT_EQ(last_entry().code, 2989);
    EXPECT_EQ(chara_effective_stat(nullptr, 0), 0);
    EXPECT_STREQ(last_entry().function, "chara_effective_stat");

    // Id 256 is just past the pool. The stat lookup reports it and reads 0, and the health maximum
    // then rests on its floor of 2.
    EXPECT_EQ(chara_get_max_health(256), 2);
    EXPECT_STREQ(last_entry().file, "src/character");
    EXPECT_STREQ(last_entry().function, "chara_get_stat");
    EXPECT_EQ(chara_is_nodrop_slot(nullptr, 0), 1);
    EXPECT_STREQ(last_entry().function, "chara_can_drop_weapon");
    EXPECT_EQ(chara_weapon_stack(nullptr, 0), 0);
    EXPECT_STREQ(last_entry().function, "chara_slot_max");
    EXPECT_EQ(chara_try_add_slot_weapon(nullptr, 0, 6), 0);
    EXPECT_STREQ(last_entry().function, "chara_slot_max");
    // The answer for a missing record suits the question: the slot number comes back unchanged,
    // nobody counts as dead, and there are no settings to point at.
    EXPECT_EQ(chara_wrap_slot_used(nullptr, 7), 7);
    EXPECT_EQ(chara_is_dead(nullptr), 1);
    EXPECT_EQ(chara_default_ai_settings(nullptr), nullptr);
}

TEST_F(Character, StatsByIdHealthAndInjury) {
    CHARACTER *c = make(4);
    c->stats[STAT_MORALE] = 2;
    c->stats[STAT_VITALITY] = 5;
    // Lookup by id pulls a bad stat index to the nearest end, so 20 reads vitality and -1 reads
    // morale. That differs from chara_stat, which answers 0 for such an index. A bad character id
    // reads 0 here.
    EXPECT_EQ(chara_get_stat(4, 20), 5);
    EXPECT_EQ(chara_get_stat(4, -1), 2);
    EXPECT_EQ(chara_get_stat(256, 0), 0);
    EXPECT_EQ(chara_get_stat(-1, 0), 0);
    EXPECT_EQ(chara_get_max_health(4), 5);
    // The maximum follows vitality but never falls below 2, so a vitality of 0 or 1 still gives 2.
    for (int v : {0, 1}) {
        c->stats[STAT_VITALITY] = static_cast<int8_t>(v);
        EXPECT_EQ(chara_get_max_health(4), 2) << v;
    }
    // Vitality is still 1 from the loop, which makes the maximum 2 and a health of 1 one injury.
    c->health = 1;
    EXPECT_EQ(chara_get_injury_count(4), 1);
    EXPECT_TRUE(chara_is_injured(c));
    EXPECT_FALSE(chara_is_dead(c));
    c->health = 0;  // dead, not injured
    EXPECT_FALSE(chara_is_injured(c));
    // The maximum minus INT_MIN does not fit an int, so the count has to stop at INT_MAX.
    c->health = INT_MIN;
    EXPECT_EQ(chara_get_injury_count(4), INT_MAX);
    EXPECT_TRUE(chara_is_dead(c));
    EXPECT_EQ(chara_get_injury_count(-5), 0);
    EXPECT_STREQ(chara_stat_name(STAT_MECHANICAL), "mechanical");
    EXPECT_STREQ(chara_stat_name(13), "invalid");
    EXPECT_STREQ(chara_stat_name(-1), "invalid");
}

TEST_F(Character, DumpWritesTheConsoleAndTheEchoedTextPad) {
    CHARACTER *c = make(6);
    std::memset(c->name, 'Z', sizeof c->name);  // no terminator: the dump stays inside the field
    c->seed = 0xBEEF;
    c->stats[STAT_VITALITY] = 3;
    session.textpad_echo = 1;
    chara_dump_stats(c);
    const std::string &out = console_captured();
    std::string head = "CHAR #6 seed beef '" + std::string(40, 'Z') + "'\n";
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the dump begins with the heading: the seed in hex and all 40 name bytes, with nothing read
    // past the field.
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_NE(out.find("'morale': 0\n'attitude': 0\n"), std::string::npos);
    EXPECT_NE(out.find("'vitality': 3\n"), std::string::npos);
    EXPECT_EQ(std::string(main_textpad()), out);
}

// ---------------------------------------------------------------- modifiers

TEST_F(Character, ModifierBitsAndSums) {
    // The value is the modifier's number minus the stat's, so reading a neighbouring row or column
    // by mistake gives a different number.
    for (int n = 0; n < CHARACTER_MOD_COUNT; ++n)
        for (int s = 0; s < STAT_COUNT; ++s) game.mods[n].stats[s] = static_cast<int8_t>(n - s);
    CHARACTER *c = make(1);
    // The flags fill two 32-bit words. Number 40 belongs to the second, at bit 40 - 32 = 8.
    chara_set_modnum(c, 40);
    EXPECT_EQ(c->mod_flags, 0);
    EXPECT_EQ(c->mod_flags2, 1 << 8);
    chara_refresh_stat_mods(c);
    for (int s = 0; s < STAT_COUNT; ++s) EXPECT_EQ(c->stat_mods[s], 40 - s) << s;

    // Numbers outside 0..63 are refused, which shows in both words staying as they were.
    chara_set_modnum(c, 64);
    chara_set_modnum(c, -1);
    EXPECT_EQ(c->mod_flags, 0);
    EXPECT_EQ(c->mod_flags2, 1 << 8);
    EXPECT_EQ(chara_check_modnum(c, 64), 0);
    EXPECT_EQ(chara_check_modnum(c, 40), 1);
    // The first and last bit of each word, where a wrong shift or a wrong choice of word would
    // show. Bit 31 is also the sign bit.
    for (int n : {0, 31, 32, 63}) {
        chara_set_modnum(c, n);
        EXPECT_EQ(chara_check_modnum(c, n), 1) << n;
        chara_clear_modnum(c, n);
        EXPECT_EQ(chara_check_modnum(c, n), 0) << n;
    }
    EXPECT_EQ(c->mod_flags, 0);
    // Clearing a number outside the table touches no bit: 64 and -1 would alias 32 and 31.
    chara_set_modnum(c, 31);
    chara_set_modnum(c, 32);
    for (int n : {-1, 64, 95}) chara_clear_modnum(c, n);
    EXPECT_EQ(chara_check_modnum(c, 31), 1);
    EXPECT_EQ(chara_check_modnum(c, 32), 1);
    EXPECT_EQ(chara_check_modnum(c, -1), 0);
    EXPECT_EQ(chara_check_modnum(c, 64), 0);
}

// Three active modifiers of 50 add up to 150, which a signed byte would wrap to -106; the sum must
// stop at 127. The negative side stops at -128, one lower than the limit of an effective stat.
TEST_F(Character, ModifierSumsSaturateInsteadOfWrapping) {
    CHARACTER *c = make(1);
    for (int n : {2, 3, 50}) {
        game.mods[n].stats[STAT_CHARM] = 50;
        game.mods[n].stats[STAT_WITS] = -50;
        chara_set_modnum(c, n);
    }
    game.mods[4].stats[STAT_STRENGTH] = 100;  // not active
    chara_refresh_stat_mods(c);
    EXPECT_EQ(c->stat_mods[STAT_CHARM], 127);
    EXPECT_EQ(c->stat_mods[STAT_WITS], -128);
    EXPECT_EQ(c->stat_mods[STAT_STRENGTH], 0);
}

// Native words that record what reached them.
std::vector<int> seen;
// Reads its two arguments without removing them, which is why the script word wrapped around it
// ends in 2drop.
void word_char_event(fs_system *sys) {
    // ( character event -- ): the record's user type, the event
    seen.push_back(fs_get_type(sys, -2));
    seen.push_back(fs_get_int(sys, -1));
}
void word_mod_event(fs_system *sys) {
    // The offset of 1000 tells a modifier's call from a character's own in the shared list; the
    // animation word uses 2000 in the same way.
    seen.push_back(1000 + fs_get_int(sys, -1));
    fs_push_int(sys, 99);  // leftovers are removed
}
void word_thing_cmd(fs_system *sys) {
    seen.push_back(fs_get_type(sys, -1));
    seen.push_back(static_cast<THING *>(fs_get_user(sys, -1))->charid);
}
// The nested words call back into the character code while a script is running. They use record 3,
// so a test that runs them has to make that one.
void word_nested_mods(fs_system *) { chara_call_main_event_mod(chara_get(3), 5); }
void word_nested_own(fs_system *) { chara_main_script_event(chara_get(3), 6); }
void word_anim(fs_system *sys) { seen.push_back(2000 + fs_get_int(sys, -1)); }
void word_nested_anim(fs_system *) { chara_call_animate_mods(chara_get(3), 1); }
const fs_func_row test_words[] = {
    {"nested-anim", word_nested_anim, 0},
    {"nested-own", word_nested_own, 0},
    {"anim-rec", word_anim, 0},
    {"char-event", word_char_event, 0},
    {"mod-event", word_mod_event, 0},
    {"thing-cmd", word_thing_cmd, 0},
    {"nested-mods", word_nested_mods, 0},
};

TEST_F(Character, MainEventsRunTheOwnWordAndActiveModifiersOnce) {
    ASSERT_EQ(script_init(), 0);
    fs_system *sys = script_get_sys();
    fs_register_funcs(sys, test_words);
    ASSERT_EQ(script_do(": own-word char-event 2drop ;"), 0);
    CHARACTER *c = make(3);
    c->main_events = script_find_word_handle("own-word");
    game.mods[40].main_events = script_find_word_handle("mod-event");
    game.mods[41].main_events = script_find_word_handle("mod-event");  // not active
    chara_set_modnum(c, 40);
    seen.clear();
    // This value lies under the event's own arguments. If it is still there afterwards, the
    // clean-up removed only what the event put on the stack.
    fs_push_int(sys, 77);
    script_do_event(MAIN_EVENT_DO_INFO);
    // The modifier's word runs before the character's own. Modifier 41 has a word as well but is
    // not set in the flags, so 1000 plus the event appears only once.
    EXPECT_EQ(seen, (std::vector<int>{1000 + MAIN_EVENT_DO_INFO, fs_user_type(2), MAIN_EVENT_DO_INFO}));
    ASSERT_EQ(fs_depth(sys), 1);
    EXPECT_EQ(fs_get_int(sys, -1), 77);
    // A word that leaves a single value is cleaned up as well.
    ASSERT_EQ(script_do(": own-drop drop ;"), 0);
    c->main_events = script_find_word_handle("own-drop");
    script_do_event(MAIN_EVENT_DO_INFO);
    ASSERT_EQ(fs_depth(sys), 1);
    EXPECT_EQ(fs_get_int(sys, -1), 77);
    c->main_events = script_find_word_handle("own-word");

    // Inside a running script the modifiers' words do not run; the character's own
    // word runs nested and gets its arguments.
    seen.clear();
    // Takes the 77 away, so that the depth of 0 checked after the nested run means the run itself
    // left nothing.
    fs_remove(sys, 1);
    EXPECT_EQ(script_do("nested-mods nested-own"), 0);
    // Only the own word left a record, with event 6. The 1005 that modifier 40 would have added
    // for event 5 is absent.
    EXPECT_EQ(seen, (std::vector<int>{fs_user_type(2), 6}));
    EXPECT_EQ(fs_depth(sys), 0);
    // The table's first modifier runs like the others.
    game.mods[0].main_events = script_find_word_handle("mod-event");
    chara_set_modnum(c, 0);
    seen.clear();
    script_do_event(MAIN_EVENT_DO_INFO);
    // Modifiers 0 and 40 are now both active and share one word, so it is counted twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1000 + MAIN_EVENT_DO_INFO), 2);
}

TEST_F(Character, CommandModifiersGetTheHumanAndLeaveAnEmptyStack) {
    ASSERT_EQ(script_init(), 0);
    fs_system *sys = script_get_sys();
    fs_register_funcs(sys, test_words);
    CHARACTER *c = make(3);
    game.mods[7].command = script_find_word_handle("thing-cmd");
    game.mods[8].command = script_find_word_handle("thing-cmd");  // not active
    chara_set_modnum(c, 7);
    seen.clear();
    chara_call_command_mods(c);  // no human yet
    EXPECT_TRUE(seen.empty());
    // Both kinds of modifier word are tried here, so the animation word is attached for the
    // moment. It is taken off modifier 7 again below, or it would add a second record to the later
    // animation check.
    c->cur_thingid = -1;  // an id off the thing table is no human either
    game.mods[7].animate = script_find_word_handle("anim-rec");
    chara_call_command_mods(c);
    chara_call_animate_mods(c, 4);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(fs_depth(sys), 0);
    game.mods[7].animate = 0;
    c->cur_thingid = 12;
    // The link is made on both sides: the character names thing 12, and that thing names character
    // 3, which the command word reads back.
    thing_get_valid(12)->charid = 3;
    chara_call_command_mods(c);
    // User type 1 is the human's thing. The word removes nothing, yet the stack ends up empty, so
    // the caller clears what a command word leaves.
    EXPECT_EQ(seen, (std::vector<int>{fs_user_type(1), 3}));
    EXPECT_EQ(fs_depth(sys), 0);

    // The animation words get the human and the frame, and what they leave stays.
    game.mods[9].animate = script_find_word_handle("anim-rec");
    chara_set_modnum(c, 9);
    seen.clear();
    chara_call_animate_mods(c, 4);
    EXPECT_EQ(seen, (std::vector<int>{2004}));
    // The word only read its arguments, so the human and the frame above it are both still there.
    // This differs from the command and main-event calls, which clean up.
    ASSERT_EQ(fs_depth(sys), 2);
    EXPECT_EQ(fs_get_type(sys, -2), fs_user_type(1));
    // Inside a running script they wait.
    seen.clear();
    fs_remove(sys, 2);
    EXPECT_EQ(script_do("nested-anim"), 0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(fs_depth(sys), 0);
}

// Whatever lies just past the modifier table, even bytes shaped like an active
// modifier, never counts: the loops stop at the last modifier.
TEST_F(Character, ModifierLoopsStopAtTheTablesEnd) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), test_words);
    // Zeroed first, then given a 1 for every stat and a word for every kind of call, so that any
    // loop running one step too far leaves a visible trace.
    CHARACTER_MOD ghost{};
    for (int8_t &s : ghost.stats) s = 1;
    ghost.animate = script_find_word_handle("anim-rec");
    ghost.command = script_find_word_handle("thing-cmd");
    ghost.main_events = script_find_word_handle("mod-event");
    unsigned char *past = reinterpret_cast<unsigned char *>(game.mods + CHARACTER_MOD_COUNT);
    // The bytes behind the table are overwritten for a moment, so they must still belong to the
    // game record.
    ASSERT_LE(past + sizeof ghost, reinterpret_cast<unsigned char *>(&game + 1));
    CHARACTER *c = make(3);
    chara_set_modnum(c, 32);  // the first bit of the second word, as a 65th modifier would read
    c->cur_thingid = 12;
    thing_get_valid(12)->charid = 3;
    unsigned char saved[sizeof ghost];
    std::memcpy(saved, past, sizeof ghost);
    std::memcpy(past, &ghost, sizeof ghost);
    seen.clear();
    chara_refresh_stat_mods(c);
    chara_call_command_mods(c);
    chara_call_animate_mods(c, 4);
    chara_call_main_event_mod(c, 5);
    // The borrowed bytes are put back before the checks, with all four calls already made while
    // the false modifier was in place.
    std::memcpy(past, saved, sizeof ghost);
    EXPECT_TRUE(seen.empty());
    for (int s = 0; s < STAT_COUNT; ++s) EXPECT_EQ(c->stat_mods[s], 0) << s;
}

// ---------------------------------------------------------------- pools

TEST_F(Character, PoolsSwitchAndLookups) {
    EXPECT_EQ(game_characters, game.characters);
    EXPECT_EQ(chara_get(256), nullptr);
    EXPECT_EQ(chara_get(-1), nullptr);
    EXPECT_EQ(chara_get(0), &game.characters[0]);

    CHARACTER *d = chara_get_safe(256);
    EXPECT_STREQ(d->name, "BIG DUMMY");
    EXPECT_EQ(d->location, 255);
    EXPECT_EQ(d->health, 1);
    d->stats[0] = 5;
    EXPECT_EQ(chara_get_safe(-3)->stats[0], 0);  // writes do not persist

    // Selecting a pool returns the one that was active before, which lets a caller restore it.
    EXPECT_EQ(main_select_custom_chars(), game.characters);
    EXPECT_EQ(chara_get(5), &session.custom_chars[5]);
    // An id is the position within the active pool. The answer 0 also means that the pointer does
    // not belong there, so record 0 cannot be told from a stranger.
    EXPECT_EQ(chara_id(&session.custom_chars[5]), 5);
    EXPECT_EQ(chara_id(&game.characters[5]), 0);  // not in the active pool
    EXPECT_EQ(chara_id(session.custom_chars + CHARACTERS_MAX), 0);  // just past the pool's end
    EXPECT_EQ(chara_id(nullptr), 0);
    // The custom lookup leaves the pool the caller was working on.
    EXPECT_EQ(chara_get_custom(9), &session.custom_chars[9]);
    EXPECT_EQ(game_characters, session.custom_chars);
    EXPECT_EQ(chara_get_game(300), nullptr);
    EXPECT_EQ(game_characters, session.custom_chars);
    // This lookup makes the game's pool active when it succeeds, but not for the bad id 300 above.
    // The custom lookup never changes the active pool.
    EXPECT_EQ(chara_get_game(9), &game.characters[9]);
    EXPECT_EQ(game_characters, game.characters);
    EXPECT_EQ(chara_get_custom(9), &session.custom_chars[9]);
    EXPECT_EQ(game_characters, game.characters);
    EXPECT_EQ(chara_get_custom(256), nullptr);
    EXPECT_EQ(chara_get_custom(-1), nullptr);
    EXPECT_EQ(main_select_game_chars(), game.characters);
}

TEST_F(Character, NewCharacterIsInitialised) {
    // The two draws are repeated on a copy of the seed, so the expected value is known without
    // disturbing the generator that chara_new is about to use.
    uint32_t seed = mrand_seed;
    uint32_t m1 = static_cast<uint32_t>(mrand_ex(&seed)), m2 = static_cast<uint32_t>(mrand_ex(&seed));
    EXPECT_EQ(chara_new(), 1);
    CHARACTER *c = chara_get(1);
    EXPECT_EQ(c->id, 1);
    // The id is mixed into both draws with an exclusive or. Unsigned arithmetic is used because
    // 65536 times the second draw may pass the range of a signed int.
    EXPECT_EQ(static_cast<uint32_t>(c->seed), 1u ^ (m1 + 65536u * m2));
    // A new record has no health and therefore counts as dead until something fills it in.
    EXPECT_EQ(c->health, 0);
    EXPECT_TRUE(chara_is_dead(c));
    EXPECT_EQ(c->scale.head.x, 1.0f);
    EXPECT_EQ(c->scale.body.y, 1.0f);
    EXPECT_EQ(c->tint.skin.r, 1.0f);
    EXPECT_EQ(c->tint.body.a, 1.0f);
    EXPECT_EQ(c->ai.react_min, 5);
    EXPECT_EQ(c->ai.assess_max, 60);
    EXPECT_EQ(c->ai.timing_min, 60);
    EXPECT_EQ(c->ai.timing_max, 180);
    EXPECT_EQ(c->ai.pickup_melee_max, 3);
    EXPECT_FLOAT_EQ(c->ai.threat_threshold, 0.9f);
    EXPECT_EQ(c->ai.rush_chance, 0.0f);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 0);
    // Every AI default a new record gets.
    struct Whole { int32_t CHARACTER_AI::*field; int32_t value; } wholes[] = {
        {&CHARACTER_AI::react_min, 5},   {&CHARACTER_AI::react_max, 15},  {&CHARACTER_AI::assess_min, 30},
        {&CHARACTER_AI::assess_max, 60}, {&CHARACTER_AI::timing_min, 60}, {&CHARACTER_AI::timing_max, 180},
    };
    for (const Whole &r : wholes) EXPECT_EQ(c->ai.*r.field, r.value) << r.value;
    EXPECT_EQ(c->ai.pickup_gun_max, 1);
    EXPECT_EQ(c->ai.attack_level, 2);
    EXPECT_EQ(c->ai.attack_mode, 0);
    struct Real { float CHARACTER_AI::*field; float value; } reals[] = {
        {&CHARACTER_AI::attack_chance, 1.0f},            {&CHARACTER_AI::wander_chance, 0.1f},
        {&CHARACTER_AI::loot_chance, 0.5f},              {&CHARACTER_AI::loot_dist, 100.0f},
        {&CHARACTER_AI::follow_leash, 30.0f},            {&CHARACTER_AI::ranged_leash, 45.0f},
        {&CHARACTER_AI::safety_leash, 60.0f},            {&CHARACTER_AI::safety_threshold, 0.1f},
        {&CHARACTER_AI::flock_dist, 1.0f},               {&CHARACTER_AI::flee_dist, 32.0f},
        {&CHARACTER_AI::attack_dist, 60.0f},             {&CHARACTER_AI::shoot_dist, 100.0f},
        {&CHARACTER_AI::shoot_obstacle_mass_min, 10.0f}, {&CHARACTER_AI::threat_radius, 96.0f},
        {&CHARACTER_AI::threat_count_base, 3.0f},        {&CHARACTER_AI::threat_dist_base, 16.0f},
        {&CHARACTER_AI::threat_respond_chance, 0.5f},    {&CHARACTER_AI::threat_relax_chance, 0.1f},
        {&CHARACTER_AI::shoot_obstacle_scan_step_size, 0.0f},
    };
    for (const Real &r : reals) EXPECT_FLOAT_EQ(c->ai.*r.field, r.value) << r.value;
    EXPECT_EQ(chara_new(), 2);
}

TEST_F(Character, FullPoolRecyclesOnce) {
    // Slot 0 is never handed out, so the pool holds one character fewer than CHARACTERS_MAX.
    for (int id = 1; id < CHARACTERS_MAX; ++id) ASSERT_EQ(chara_new(), id);
    EXPECT_EQ(chara_new(), 1);  // nobody recruited or in the party: all freed
    // An id of 0 marks a free slot. The full pool was emptied in one go, and not just the slot
    // that was needed.
    EXPECT_EQ(chara_get(2)->id, 0);

    for (int id = 2; id < CHARACTERS_MAX; ++id) {
        ASSERT_EQ(chara_new(), id);
        chara_get(id)->team_status = TEAM_STATUS_RECRUITED;
    }
    chara_get(1)->party = 2;  // another party keeps no place
    // Only character 1 is neither recruited nor in party 1, so exactly one slot comes free, and it
    // is used again at once.
    EXPECT_EQ(chara_new(), 1);
    chara_get(1)->party = 1;
    // Once it is in party 1 nothing can be freed, and both ways of making a character answer 0,
    // the value for failure.
    EXPECT_EQ(chara_new(), 0);
    EXPECT_EQ(chara_gen(), 0);
    std::strcpy(chara_get(0)->name, "NOBODY");
    chars_recycle(0);  // the party flag alone does not keep it now
    EXPECT_EQ(chara_get(1)->id, 0);
    EXPECT_EQ(chara_get(2)->id, 2);
    EXPECT_STREQ(chara_get(0)->name, "NOBODY");  // record 0 is no character: never recycled
}

// chara_gen takes the first free slot, here 2, although character 1 could have been recycled. The
// seed check shows that its record was not rebuilt.
TEST_F(Character, GenerationTakesAFreeSlotWithoutRecycling) {
    CHARACTER *first = make(1);  // neither recruited nor in the party
    EXPECT_EQ(chara_gen(), 2);
    EXPECT_EQ(first->id, 1);
    EXPECT_NE(first->seed, 0);
}

TEST_F(Character, RecycleDuringAMissionKeepsOnlyCharactersTheirHumanPointsBackAt) {
    CHARACTER *kept = make(1), *stale = make(2), *none = make(3);
    kept->cur_thingid = 10;
    // The link has to hold in both directions. Thing 10 names character 1, so that one stays;
    // thing 11 names 7 instead of 2, so that one goes.
    thing_get_valid(10)->charid = 1;
    stale->cur_thingid = 11;
    thing_get_valid(11)->charid = 7;
    none->cur_thingid = 700;  // outside the table: the dummy thing
    game.mode = 1;
    chars_recycle(0);
    EXPECT_EQ(kept->id, 1);
    EXPECT_EQ(stale->id, 0);
    EXPECT_EQ(none->id, 0);
    kept->cur_thingid = 10;
    game.mode = 0;  // on the road the human does not count
    chars_recycle(0);
    EXPECT_EQ(kept->id, 0);
}

TEST_F(Character, FreeZeroesTheSlotOrTheDummy) {
    CHARACTER *c = make(8);
    chara_free(8);
    EXPECT_EQ(c->seed, 0);
    EXPECT_EQ(c->ai.react_min, 0);
    chara_free(-1);
    chara_free(999);
    // A bad id makes nothing and draws nothing.
    const uint32_t seed = mrand_seed;
    const CHARACTER zero = *chara_get(0);
    chara_new_ex(-1);
    chara_new_ex(CHARACTERS_MAX);
    EXPECT_EQ(mrand_seed, seed);
    EXPECT_EQ(std::memcmp(chara_get(0), &zero, sizeof zero), 0);
}

// ---------------------------------------------------------------- generation and looks

TEST_F(Character, LookCountsAndRolls) {
    EXPECT_EQ(char_extra_head_count_max(), 2);  // min(4, 6) / 2
    // Extras are held to the sheets' maximum before they are added: 5 asked for become 2, giving 3
    // + 2. A negative number adds none.
    EXPECT_EQ(char_head_count_ex(1, 5), 3 + 2);
    EXPECT_EQ(char_head_count_ex(0, 1), 4 + 1);
    EXPECT_EQ(char_head_count_ex(0, -4), 4);
    EXPECT_EQ(char_extra_body_count_max(), 1);  // min(40, 20) / 20
    EXPECT_EQ(char_body_count_ex(1, 9), 3 + 1);
    EXPECT_EQ(char_extra_beard_count_max(), 2);
    EXPECT_EQ(char_beard_count_ex(0, 2), 3 + 2);
    session.unlock_extra_heads = 1;
    EXPECT_EQ(char_head_count(0), 5);
    EXPECT_EQ(char_beard_count(1), 0);
    // Sprites short of a whole style make no extra style.
    female_head_parts_extra = 5, male_head_parts_extra = 7;
    male_body_parts_extra = 39;
    EXPECT_EQ(char_extra_head_count_max(), 2);
    EXPECT_EQ(char_extra_body_count_max(), 1);
    EXPECT_EQ(char_head_count_ex(0, 9), 4 + 2);
    female_head_parts_extra = 4, male_head_parts_extra = 6;
    male_body_parts_extra = 20;

    // With nothing to choose from, a roll answers 0 and leaves the seed alone. Women have no beard
    // styles, which makes this the first such case.
    uint32_t before = mrand_seed;
    EXPECT_EQ(chara_roll_beard_id(1, 2), 0);
    EXPECT_EQ(mrand_seed, before);  // no draw
    female_hat_parts = 0;
    EXPECT_EQ(chara_roll_hat_id(1, 3), 0);  // no styles, no extras
    EXPECT_EQ(mrand_seed, before);
    // Three styles and two extras give the values 0 to 4. The starting seed is fixed, so the 400
    // rolls that must reach them all come out the same on every run.
    std::set<int> heads;
    for (int i = 0; i < 400; ++i) heads.insert(chara_roll_head_id(1, 5));
    EXPECT_EQ(heads, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(Character, SkinRollMaximum) {
    // Here reach is the number of colours a roll can give. A maximum of 0, below 0 or above the
    // palette's 7 allows the whole palette; 3 allows colours 0 to 2.
    struct Row { int max; int reach; };
    const Row rows[] = {{0, 7}, {1, 1}, {3, 3}, {7, 7}, {10, 7}, {-2, 7}};
    for (const Row &r : rows) {
        session.skin_roll_max = r.max;
        std::set<int> got;
        for (int i = 0; i < 500; ++i) got.insert(chara_rand_skinclr());
        // The size together with the lowest and highest value shows that there are no gaps: that
        // many different numbers in such a range must fill it.
        EXPECT_EQ(static_cast<int>(got.size()), r.reach) << r.max;
        EXPECT_EQ(*got.begin(), 0);
        EXPECT_EQ(*got.rbegin(), r.reach - 1);
    }
    // A palette longer than a colour byte holds rolls all 256 colours, no more.
    skin_pal[0] = 300;
    session.skin_roll_max = 0;
    std::set<int> wide;
    for (int i = 0; i < 4000; ++i) wide.insert(chara_rand_skinclr());
    EXPECT_EQ(wide.size(), 256u);
    EXPECT_EQ(*wide.rbegin(), 255);
    // The palette length is global, so it gets its usual 7 back.
    skin_pal[0] = 7;
}

// The generator's draws, in their order, written out independently.
// The session's unlocked extra heads join the head roll one time in four.
CHARACTER expected_generation(int id, int rolls, uint32_t seed, int extra_heads = 0) {
    uint32_t s = seed;
    // Both helpers advance the local seed, so the global generator is untouched. Every draw moves
    // the sequence on, which means that moving, adding or leaving out one line changes all the
    // fields after it.
    auto rnd_ = [&](int a, int b) { return rnd_ex(&s, a, b); };
    auto onein_ = [&](int n) { return onein_ex(&s, n); };
    CHARACTER c{};
    c.id = id;
    uint32_t m1 = static_cast<uint32_t>(mrand_ex(&s)), m2 = static_cast<uint32_t>(mrand_ex(&s));
    c.seed = static_cast<int32_t>(static_cast<uint32_t>(id) ^ (m1 + 65536u * m2));
    c.bodytype = static_cast<int16_t>(rnd_(0, 3));
    c.female = static_cast<int16_t>(rnd5050_ex(&s));
    bool f = c.female;
    c.skincolour = static_cast<int16_t>(rnd_(0, 6));
    c.haircolour = static_cast<int16_t>(rnd_(0, 4));
    // counts with the fixture's sheets and no unlocked extras
    int head = f ? 3 : 4, body = f ? 3 : 4, hair = f ? 5 : 2, glasses = 1, hat = f ? 2 : 3, beard = 3;
    auto roll = [&](int count, int extras = 0) {
        // This draw is made even when there are no extras; otherwise unlocking some would shift
        // every later roll. Four styles and two extras give 0 to 5 when it succeeds and 0 to 3
        // when it does not.
        const int e = onein_(4) ? extras : 0;  // the extras chance
        return static_cast<int16_t>(rnd_(0, count + e - 1));
    };
    c.headtype = roll(head, extra_heads);
    c.torsotype = roll(body);
    c.legstype = roll(body);
    // One woman in 50 and one man in 100 keeps hair type 0 without a roll, and the draws that
    // follow move up accordingly.
    if (!onein_(f ? 50 : 100)) c.hairtype = roll(hair);
    if (onein_(5)) c.glassestype = roll(glasses);
    if (onein_(5)) c.hattype = roll(hat);
    if (onein_(4)) {
        // The result is dropped, but the draw must be made: it is the extras chance of the beard
        // roll. A woman has no beard styles, so for her no second draw follows.
        onein_(4);
        c.facetype = f ? 0 : static_cast<int16_t>(rnd_(0, beard - 1));
    }
    for (int i = 0; i < 6; ++i) c.stats[i] = static_cast<int8_t>(rnd_(0, 6));
    // Each step moves one of the last seven stats, 6 to 12, up or down by one within 0..6. A step
    // against a limit is lost but has still used its two draws.
    for (int i = 0; i < rolls; ++i) {
        int stat = rnd_(6, 12);
        int v = c.stats[stat] + (rndsign_ex(&s) < 0 ? -1 : 1);
        c.stats[stat] = static_cast<int8_t>(v < 0 ? 0 : v > 6 ? 6 : v);
    }
    // Set after the steps, so whatever they did to vitality is overwritten and the number of draws
    // stays the same. Morale replaces its earlier roll with a last one of its own.
    c.stats[STAT_VITALITY] = 3;
    c.stats[STAT_MORALE] = static_cast<int8_t>(rnd_(0, 6));
    c.stats[STAT_DEXTERITY] = 0;
    return c;
}

TEST_F(Character, GenerationDrawsInItsOrderAndReplaysFromASeed) {
    // Many seeds are needed to reach the rare branches, such as the hair rule at one in 50 or 100.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        mrand_seed = seed;
        ASSERT_EQ(chara_gen_ex2(9, 18), 9);
        // A copy, because the same slot is generated again below and compared with this one.
        CHARACTER got = *chara_get(9);
        CHARACTER want = expected_generation(9, 18, seed);
        EXPECT_EQ(got.seed, want.seed);
        EXPECT_EQ(got.bodytype, want.bodytype);
        EXPECT_EQ(got.female, want.female);
        EXPECT_EQ(got.skincolour, want.skincolour);
        EXPECT_EQ(got.haircolour, want.haircolour);
        EXPECT_EQ(got.headtype, want.headtype);
        EXPECT_EQ(got.torsotype, want.torsotype);
        EXPECT_EQ(got.legstype, want.legstype);
        EXPECT_EQ(got.hairtype, want.hairtype);
        EXPECT_EQ(got.glassestype, want.glassestype);
        EXPECT_EQ(got.hattype, want.hattype);
        EXPECT_EQ(got.facetype, want.facetype);
        for (int s = 0; s < STAT_COUNT; ++s) EXPECT_EQ(got.stats[s], want.stats[s]) << "seed " << seed << " stat " << s;
        // Health starts full, equal to the vitality of 3 that generation always sets.
        EXPECT_EQ(got.health, 3);
        for (int s = 0; s < STAT_COUNT; ++s)
            EXPECT_EQ(got.known[s], s == STAT_MORALE || s == STAT_VITALITY ? 1 : 0) << s;
        // The name is not stored in the expected record: it follows from the finished seed and the
        // sex, so it can be worked out again from those two.
        EXPECT_STREQ(got.name, main_rnd_name(got.seed, got.female));

        // The same seed must rebuild the record byte for byte. Comparing the memory also covers
        // fields that the list above leaves out.
        mrand_seed = seed;
        chara_get(9)->hattype = 77;  // whatever the slot held is gone
        chara_gen_ex2(9, 18);
        EXPECT_EQ(std::memcmp(chara_get(9), &got, sizeof got), 0) << seed;
    }
    const CHARACTER none = *chara_get(0);
    EXPECT_EQ(chara_gen_ex2(0, 18), 0);
    EXPECT_EQ(std::memcmp(chara_get(0), &none, sizeof none), 0);  // id 0 is never made
    EXPECT_EQ(chara_gen_ex2(256, 18), 0);
    EXPECT_EQ(chara_gen_ex2(-1, 18), 0);
}

TEST_F(Character, UnlockedExtrasJoinARollOneTimeInFour) {
    session.unlock_extra_heads = 2;
    int with_extra = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        mrand_seed = seed;
        ASSERT_EQ(chara_gen_ex2(9, 0), 9);
        const CHARACTER want = expected_generation(9, 0, seed, 2);
        EXPECT_EQ(chara_get(9)->headtype, want.headtype) << seed;
        // Hair is rolled after the head and is compared as well, since an extra or missing draw in
        // the head roll would first show up here.
        EXPECT_EQ(chara_get(9)->hairtype, want.hairtype) << seed;
        // Heads from 3 up for a woman and from 4 up for a man are extras. The final count shows
        // that the branch was really taken, and not just that both sides agree without it.
        with_extra += want.headtype >= (want.female ? 3 : 4);
    }
    EXPECT_GT(with_extra, 0);
    session.unlock_extra_heads = 0;
}

TEST_F(Character, GeneratedNamesAreCutTo39Characters) {
    std::string longname(60, 'Q');  // a list of one name
    char *const old_m = mnames, *const old_f = fnames;
    mnames = fnames = longname.data();
    int id = chara_gen();
    // Both lists are put back before the first check that can leave the test, since longname is
    // destroyed with it.
    mnames = old_m;
    fnames = old_f;
    ASSERT_NE(id, 0);
    // The name field has 40 bytes and one is needed for the terminator, so 39 of the 60 letters
    // remain.
    EXPECT_EQ(std::string(chara_get(id)->name), std::string(39, 'Q'));
}

// ---------------------------------------------------------------- weapon slots

TEST_F(Character, SlotCountsAndEmptySlots) {
    CHARACTER *c = make(1);
    // A count outside 1 to 3 is read as 3 slots, so a record that never set it has all of them.
    for (int n : {0, 7, 255}) {
        c->carrying.slot_count = static_cast<uint8_t>(n);
        EXPECT_EQ(chara_slot_max(c), 3) << n;
    }
    c->carrying.slot_count = 1;
    // Written straight into the second slot although only one slot exists. Slot calls must act as
    // if that weapon were not there, and refuse to set or add one in its place.
    c->weaponb = 5;
    EXPECT_EQ(chara_slot_weapon(c, 1), 0);
    EXPECT_EQ(chara_set_weapon(c, 1, 5, 1), 0);
    EXPECT_EQ(chara_try_add_slot_weapon(c, 2, 5), 0);
    EXPECT_EQ(chara_set_weapon(c, -1, 5, 1), 0);
    EXPECT_EQ(chara_slot_weapon(c, -1), 0);
    EXPECT_EQ(chara_is_nodrop_slot(c, -1), 1);
    EXPECT_EQ(chara_can_drop_weapon(c, -1), 0);
    EXPECT_EQ(chara_is_preferred_slot(c, -1), 0);  // no preference is not slot -1
    EXPECT_EQ(chara_weapons_carried(c), 0);
    EXPECT_EQ(chara_weapon_slots_free(c), 1);
    EXPECT_EQ(chara_weapon_stack(c, 0), 1);  // empty: weapon 0 does not count charges
    // The slot past the count reads as nothing, whatever its fields hold.
    EXPECT_EQ(chara_weapon_stack(c, 1), 0);
    EXPECT_EQ(chara_weapon_stack_avail(c, 1), 0);
    EXPECT_EQ(chara_weapon_charges_avail(c, 1), 0);
    weapon_info(5)->stack_as_charges = 1;
    c->stackedb = 4;
    EXPECT_EQ(chara_weapon_charges(c, 1), 0);
    weapon_info(5)->stack_as_charges = 0;
    c->stackedb = 0;
    // With a second slot the same weapon suddenly counts. Nothing was copied or cleared; the count
    // alone decides what is seen.
    c->carrying.slot_count = 2;
    c->weapona = 4;
    EXPECT_EQ(chara_weapons_carried(c), 2);
    EXPECT_EQ(chara_weapon_slots_free(c), 0);
    c->weapona = 0;
    EXPECT_EQ(chara_weapon_slots_free(c), 1);
    c->carrying.slot_count = 1;
    c->weapon_default = 3;
    // The first slot is empty, so the character's default weapon is the one in use.
    EXPECT_EQ(chara_used_weapon(c, 0), 3);
}

TEST_F(Character, StackIncrements) {
    struct Row { int stack, max, n, want_stack, want_result; };
    // The result is what did not fit. 3 + 4 with a maximum of 5 stores 5 and answers 2; 2 - 5
    // stores 0 and answers -3. A maximum of 0 counts as 1, and a stack of 0 counts as one weapon,
    // so adding 1 gives 2. The last two rows would overflow an int if summed without care.
    const Row rows[] = {
        {3, 5, 4, 5, 2}, {3, 0, 0, 1, 2}, {2, 5, -5, 0, -3}, {0, 4, 1, 2, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {1, 5, INT_MIN, 0, INT_MIN + 1},
    };
    CHARACTER *c = make(1);
    c->weapona = 9;
    // Stacks and charges follow the same arithmetic, so one table serves both.
    for (bool charges : {false, true}) {
        weapon_info(9)->stack_as_charges = charges;
        for (const Row &r : rows) {
            weapon_info(9)->stack_max = r.max;
            c->stackeda = r.stack;
            EXPECT_EQ(chara_inc_weapon_stack(c, 0, r.n), r.want_result) << r.stack << " " << r.max << " " << r.n;
            EXPECT_EQ(c->stackeda, r.want_stack);
        }
    }
    EXPECT_EQ(chara_inc_weapon_stack(c, 3, 1), 0);
}

TEST_F(Character, StacksChargesAndUsableAsPreferred) {
    CHARACTER *c = make(1);
    // One weapon of each counting kind: the gun needs ammunition from the loot, the torch counts
    // its charges, and the knife is a plain stack.
    WEAPON_INFO *gun = weapon_info(20), *torch = weapon_info(21), *knife = weapon_info(22);
    gun->anim = WEAPON_FUNC_SHOOT;
    gun->ammo_type = 2;
    gun->stack_max = 1;
    torch->anim = WEAPON_FUNC_CUSTOM_AIMING;
    torch->stack_as_charges = 1;
    torch->stack_max = 50;
    knife->stack_max = 4;
    c->weapona = 20;
    c->weaponb = 21;
    c->stackedb = 0;
    c->weaponc = 22;
    c->stackedc = 3;
    EXPECT_EQ(chara_weapon_stack(c, 1), 0);
    EXPECT_EQ(chara_weapon_charges(c, 1), 0);
    // The room for charges treats an empty count as one, so 50 leaves 49, although the charges
    // themselves read 0. The same slot has no room as a stack, because the weapon is counted in
    // charges.
    EXPECT_EQ(chara_weapon_charges_avail(c, 1), 49);
    EXPECT_EQ(chara_weapon_stack_avail(c, 1), 0);
    EXPECT_EQ(chara_weapon_stack_avail(c, 2), 1);
    EXPECT_EQ(chara_weapon_charges_avail(c, 2), 0);  // counted in a stack, not in charges
    EXPECT_EQ(chara_is_usable_as_preferred(c, 1), 0);
    EXPECT_EQ(chara_is_usable_as_preferred(c, 0), 0);  // no ammunition
    EXPECT_EQ(chara_is_usable_as_preferred(c, 2), 1);
    c->loot[2] = -4;  // rounds below nothing fire nothing
    EXPECT_EQ(chara_is_usable_as_preferred(c, 0), 0);
    c->loot[2] = 1;  // the last round still fires
    EXPECT_EQ(chara_is_usable_as_preferred(c, 0), 1);
    c->loot[2] = 4;
    EXPECT_EQ(chara_is_usable_as_preferred(c, 0), 1);
    EXPECT_EQ(chara_ammo_for_weapon(c, 20), 4);
    c->stackedb = 7;
    EXPECT_EQ(chara_is_usable_as_preferred(c, 1), 1);
    c->stackedb = 1;
    EXPECT_EQ(chara_is_usable_as_preferred(c, 1), 1);
    c->stackedb = -2;  // a script's count below nothing: the use refuses it too
    EXPECT_EQ(chara_is_usable_as_preferred(c, 1), 0);
    // A hand weapon counted in charges is usable while one is left.
    knife->stack_as_charges = 1;
    c->stackedc = 0;
    EXPECT_EQ(chara_is_usable_as_preferred(c, 2), 0);
    c->stackedc = 1;
    EXPECT_EQ(chara_is_usable_as_preferred(c, 2), 1);
    knife->stack_as_charges = 0;
    c->stackedc = 3;
    // Ids outside the weapon table, written by a script, read as a plain weapon.
    c->weapona = 5000;
    // A plain weapon is a stack of one without room for more, so a made-up id gives an ordinary
    // answer and no table row is read for it.
    EXPECT_EQ(chara_weapon_stack(c, 0), 1);
    EXPECT_EQ(chara_weapon_stack_avail(c, 0), 0);
    c->weapona = -7;
    EXPECT_EQ(chara_ammo_for_weapon(c, -7), 0);
    // An ammunition kind past the last loot kind takes nothing.
    gun->ammo_type = CHARA_LOOT_KINDS;
    // A read one place past the loot would find this 5, so the expected 0 shows that the kind was
    // checked first.
    c->weapon_default = 5;  // the field after the loot counts
    EXPECT_EQ(chara_ammo_for_weapon(c, 20), 0);
    gun->ammo_type = 0;  // kind 0 is no ammunition, whatever its count
    c->loot[0] = 6;
    EXPECT_EQ(chara_ammo_for_weapon(c, 20), 0);
    // Kinds 1 and 7, the first and the last, are.
    c->loot[1] = 5;
    c->loot[CHARA_LOOT_KINDS - 1] = 3;
    gun->ammo_type = 1;
    EXPECT_EQ(chara_ammo_for_weapon(c, 20), 5);
    gun->ammo_type = CHARA_LOOT_KINDS - 1;
    EXPECT_EQ(chara_ammo_for_weapon(c, 20), 3);
    c->loot[1] = c->loot[CHARA_LOOT_KINDS - 1] = 0;
    gun->ammo_type = 2;
    // Weapon 0 is a row of the table like any other.
    const int32_t was = weapon_info(0)->ammo_type;
    weapon_info(0)->ammo_type = 2;
    // The answer 4 is the count of loot kind 2 set earlier.
    EXPECT_EQ(chara_ammo_for_weapon(c, 0), 4);
    weapon_info(0)->ammo_type = was;
}

TEST_F(Character, SettingAndEmptyingSlots) {
    CHARACTER *c = make(1);
    c->cur_thingid = 30;
    THING *h = thing_get_valid(30);
    h->pos.x = 100;
    h->pos.y = 50;
    ASSERT_EQ(chara_set_weapon(c, 1, 8, 0), 1);
    // Setting a weapon also starts its count at one, so a filled slot does not depend on the
    // caller for that.
    EXPECT_EQ(c->stackedb, 1);
    c->weapon_nodropb = 1;
    // With the last argument 0 a protected slot refuses to be emptied. With 1, further down, the
    // protection is overruled and also cleared, together with the count and the preference.
    EXPECT_EQ(chara_set_weapon(c, 1, 0, 0), 0);
    EXPECT_EQ(chara_drop_weapon(c, 1), 0);
    EXPECT_EQ(c->weaponb, 8);
    chara_set_preferred_slot(c, 1);
    // The preference is stored as the slot plus one, which leaves 0 to mean none: slot 1 is kept
    // as 2.
    EXPECT_EQ(c->ai.prefer_weapon_slot, 2);
    EXPECT_EQ(chara_set_weapon(c, 1, 0, 1), 1);
    EXPECT_EQ(c->weaponb, 0);
    EXPECT_EQ(c->stackedb, 0);
    EXPECT_EQ(c->weapon_nodropb, 0);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 0);
    // Emptying the preferred slot shows one text above the human: at the same x of 100, and 24
    // higher at 50 - 24 = 26. It lasts 60 ticks, and the negative speed moves it upwards.
    ASSERT_EQ(float_texts().size(), 1u);
    const PARTICLE *text = float_texts()[0];
    EXPECT_STREQ(game_textpad_at(text->hook_ref), "\xFA\xB5");
    EXPECT_EQ(text->pos_x, 100.0f);
    EXPECT_EQ(text->pos_y, 26.0f);
    EXPECT_EQ(text->ticks, 60);
    EXPECT_EQ(text->vel_y, -0.25f);
    chara_set_preferred_slot(c, 1);
    // The first call clears the preference and says so. The second finds nothing to clear, which
    // is how a caller can tell the two apart.
    EXPECT_EQ(chara_clear_if_preferred_slot(c, 1), 1);
    EXPECT_EQ(chara_clear_if_preferred_slot(c, 1), 0);

    chara_set_weapon(c, 0, 4, 0);
    chara_set_preferred_slot(c, 2);
    // Dropping answers with the id of the weapon taken out, here 4, and 0 when the slot refuses.
    EXPECT_EQ(chara_drop_weapon(c, 0), 4);
    EXPECT_EQ(c->weapona, 0);
    EXPECT_EQ(c->stackeda, 0);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 3);  // another slot: kept, no text
    EXPECT_EQ(float_texts().size(), 1u);
    chara_set_preferred_slot(c, -4);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 0);
    chara_set_preferred_slot(c, 254);  // the byte's last value; a larger slot stops there
    EXPECT_EQ(c->ai.prefer_weapon_slot, 255);
    // The value is held at 255 because slot plus one is kept in a byte; 1001 would otherwise wrap
    // to some other slot.
    chara_set_preferred_slot(c, 1000);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 255);
    // An id below the table is a plain weapon, not an emptied slot: the flag and the preference stay.
    chara_set_preferred_slot(c, 2);
    c->weapon_nodropc = 1;
    EXPECT_EQ(chara_set_weapon(c, 2, -3, 1), 1);
    EXPECT_EQ(c->weaponc, -3);
    EXPECT_EQ(c->weapon_nodropc, 1);
    EXPECT_EQ(c->ai.prefer_weapon_slot, 3);
    EXPECT_EQ(float_texts().size(), 1u);
}

TEST_F(Character, AddingWeapons) {
    CHARACTER *c = make(1);
    weapon_info(6)->stack_max = 3;
    c->weapona = 6;
    c->stackeda = 1;
    // The search begins at the slot given and takes the first one that can hold the weapon. Slot 0
    // has room in its stack, but slot 1 is reached first.
    EXPECT_EQ(chara_try_add_free_weapon(c, 1, 6), 1);
    EXPECT_EQ(c->weaponb, 6);  // the empty slot reached first wins
    EXPECT_EQ(c->stackeda, 1);
    // A start below zero wraps around: -2 among three slots is slot 1. It already holds this
    // weapon, so its stack grows from 1 to 2.
    EXPECT_EQ(chara_try_add_free_weapon(c, -2, 6), 1);  // from slot 1 again
    EXPECT_EQ(c->stackedb, 2);
    EXPECT_EQ(chara_try_add_slot_weapon(c, 0, 6), 1);
    EXPECT_EQ(c->stackeda, 2);

    // A stack already above its maximum has no room and is not cut.
    c->stackeda = 9;
    EXPECT_EQ(chara_try_add_slot_weapon(c, 0, 6), 0);
    EXPECT_EQ(c->stackeda, 9);
    c->stackeda = 3;  // exactly full: no room either
    EXPECT_EQ(chara_try_add_slot_weapon(c, 0, 6), 0);
    EXPECT_EQ(c->stackeda, 3);
    // One short of full, the last place is taken either way.
    c->stackeda = 2;
    EXPECT_EQ(chara_try_add_slot_weapon(c, 0, 6), 1);
    EXPECT_EQ(c->stackeda, 3);
    c->stackedb = 2;
    EXPECT_EQ(chara_try_add_free_weapon(c, 1, 6), 1);
    EXPECT_EQ(c->stackedb, 3);
    EXPECT_EQ(c->weaponc, 0);
    // An empty slot that may not be changed takes nothing, and says so.
    c->weaponc = 0;
    c->weapon_nodropc = 1;
    EXPECT_EQ(chara_try_add_slot_weapon(c, 2, 11), 0);
    EXPECT_EQ(c->weaponc, 0);
    // Two full stacks and a protected empty slot leave no place, either for another of the same
    // weapon or for a different one.
    c->stackedb = 3;
    c->stackeda = 3;
    EXPECT_EQ(chara_try_add_free_weapon(c, 0, 6), 0);
    EXPECT_EQ(chara_try_add_free_weapon(c, 0, 12), 0);
}

TEST_F(Character, WrapSlotUsed) {
    CHARACTER *c = make(1);
    EXPECT_EQ(chara_wrap_slot_used(c, -5), -5);  // no human
    c->cur_thingid = 3;
    thing_get_valid(3)->weapon_slot_using = 2;
    c->carrying.slot_count = 3;
    struct Row { int n, want; };
    // The offset counts from the slot in use, 2, and wraps among three: 2 + 1 becomes 0 and 2 - 3
    // becomes 2. The extreme rows need a sum wider than an int: INT_MAX + 2 is 2147483649, which
    // divides by three, so it lands on slot 0.
    const Row rows[] = {{0, 2}, {1, 0}, {-1, 1}, {-3, 2}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const Row &r : rows) EXPECT_EQ(chara_wrap_slot_used(c, r.n), r.want) << r.n;
}

TEST_F(Character, WeaponsGoToTheTrunkLastSlotFirst) {
    std::memset(game.trunk, 0, sizeof game.trunk);
    CHARACTER *c = make(1);
    c->weapona = 4;
    c->stackeda = 2;
    c->weaponb = 5;
    c->weapon_nodropb = 1;
    c->weaponc = 6;
    c->stackedc = 1;
    // The last slot goes first, so weapon 6 takes the first trunk place and weapon 4 the second,
    // with its count of 2. Weapon 5 is protected and stays.
    EXPECT_EQ(chara_drop_weapons_to_trunk(c), 1);
    EXPECT_EQ(game.trunk[0].weapon, 6);
    EXPECT_EQ(game.trunk[1].weapon, 4);
    EXPECT_EQ(game.trunk[1].count, 2);
    EXPECT_EQ(c->weapona, 0);
    EXPECT_EQ(c->weaponb, 5);
    EXPECT_EQ(c->weaponc, 0);

    // A full trunk takes nothing: the weapon stays in its slot and nothing in the trunk is lost.
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) game.trunk[i] = {100 + i, 1};
    c->weapona = 4;
    c->weaponc = 6;
    EXPECT_EQ(chara_drop_weapons_to_trunk(c), 0);
    EXPECT_EQ(c->weapona, 4);
    EXPECT_EQ(c->weaponc, 6);
    for (int i = 0; i < GAME_TRUNK_WEAPONS; ++i) EXPECT_EQ(game.trunk[i].weapon, 100 + i) << i;
}

// ---------------------------------------------------------------- loot

TEST_F(Character, LootAmounts) {
    CHARACTER *c = make(5);
    EXPECT_EQ(chara_add_loot(5, 3, 10), 1);
    EXPECT_EQ(chara_loot_amt(c, 3), 10);
    // The pile already holds 10, so the sum would overflow; it stops at INT_MAX. The lower end
    // stops at INT_MIN in the same way.
    EXPECT_EQ(chara_add_loot(5, 3, INT_MAX), 1);
    EXPECT_EQ(chara_loot_amt(c, 3), INT_MAX);
    EXPECT_EQ(chara_add_loot(5, 4, INT_MIN), 1);
    EXPECT_EQ(chara_add_loot(5, 4, -1), 1);
    EXPECT_EQ(chara_loot_amt(c, 4), INT_MIN);
    EXPECT_EQ(chara_add_loot(5, 8, 1), 0);
    EXPECT_EQ(chara_add_loot(5, -1, 1), 0);
    EXPECT_EQ(chara_add_loot(256, 1, 1), 0);
    EXPECT_EQ(chara_add_loot(-1, 1, 1), 0);
    EXPECT_EQ(chara_loot_amt(c, 8), 0);
    EXPECT_EQ(chara_loot_amt(c, -1), 0);
    // Both ends of the table count; the field after it is no loot.
    EXPECT_EQ(chara_add_loot(5, 0, 2), 1);
    EXPECT_EQ(chara_add_loot(5, 7, 3), 1);
    EXPECT_EQ(chara_loot_amt(c, 0), 2);
    EXPECT_EQ(chara_loot_amt(c, 7), 3);
    c->weapon_default = 5;
    EXPECT_EQ(chara_loot_amt(c, 8), 0);
    c->weapon_default = 0;
    c->loot[0] = c->loot[7] = 0;

    c->loot[4] = 0;
    c->loot[1] = 2;
    game.trunk_loot[1] = 5;
    // Kind 3 still stands at INT_MAX on the character, so this 1 makes the trunk's sum stop at its
    // limit, while kind 1 adds up normally to 2 + 5 = 7.
    game.trunk_loot[3] = 1;
    c->loot[0] = 4;  // the first and the last kind move too
    c->loot[7] = 6;
    c->weapon_default = 5;  // the field after the table is no loot to move
    chara_move_loot_to_trunk(c);
    EXPECT_EQ(c->weapon_default, 5);
    EXPECT_EQ(game.trunk[0].weapon, 0);
    EXPECT_EQ(game.trunk_loot[1], 7);
    EXPECT_EQ(game.trunk_loot[3], INT_MAX);
    EXPECT_EQ(game.trunk_loot[0], 4);
    EXPECT_EQ(game.trunk_loot[7], 6);
    EXPECT_EQ(c->loot[1], 0);
    EXPECT_EQ(c->loot[3], 0);
    EXPECT_EQ(c->loot[0], 0);
    EXPECT_EQ(c->loot[7], 0);
}

TEST_F(Character, LootToTrunkRefusesRecordsOutsideThePool) {
    ASSERT_EQ(script_init(), 0);
    CHARACTER *zero = chara_get(0);
    zero->loot[2] = 3;
    CHARACTER *custom = &session.custom_chars[4];
    custom->loot[2] = 3;
    // Record 0 is no character, and the custom record lies outside the active pool. Neither has a
    // usable id, so both must keep their loot.
    for (CHARACTER *c : {zero, custom}) {
        chara_move_loot_to_trunk(c);  // outside a run the abort is only reported
        EXPECT_EQ(c->loot[2], 3);
    }
    EXPECT_EQ(game.trunk_loot[2], 0);
}

// ---------------------------------------------------------------- voice

TEST_F(Character, BabbleVoiceOverrides) {
    CHARACTER *c = make(1);
    c->seed = 1800;
    c->female = 1;
    SYNTH_EFFECT_STATE *plain = chara_babble(c);
    // The values are copied out at once, since the later calls start new sounds and the effect
    // behind this pointer may be used again.
    float pitch = plain->pitch, filt = plain->filt, high = plain->filt_high, duty = plain->duty,
          scale = plain->scale;

    // The switch is on but every other voice field is 0, and a 0 means no change: the sound must
    // match the plain one.
    c->voice.ex = 1;
    SYNTH_EFFECT_STATE *fx = chara_babble(c);
    EXPECT_EQ(fx->q, 0.0f);
    EXPECT_EQ(fx->k, 0);
    EXPECT_EQ(fx->pitch, pitch);
    EXPECT_EQ(fx->filt, filt);
    EXPECT_EQ(fx->filt_high, high);
    EXPECT_EQ(fx->duty, duty);
    EXPECT_EQ(fx->scale, scale);

    // Pitch and scale multiply the plain values by 2 and 0.5, while the other fields replace
    // theirs. The whole-number field is cut towards zero, so -3.9 becomes -3, and 1e30 below is
    // held at INT_MAX.
    c->voice = {1, 0.7f, -3.9f, 2.0f, 0.2f, 500.0f, 90.0f, 0.5f};
    fx = chara_babble(c);
    EXPECT_FLOAT_EQ(fx->q, 0.7f);
    EXPECT_EQ(fx->k, -3);
    EXPECT_FLOAT_EQ(fx->pitch, pitch * 2.0f);
    EXPECT_FLOAT_EQ(fx->duty, 0.2f);
    EXPECT_FLOAT_EQ(fx->filt, 500.0f);
    EXPECT_FLOAT_EQ(fx->filt_high, 90.0f);
    EXPECT_FLOAT_EQ(fx->scale, scale * 0.5f);
    c->voice.k = 1e30f;
    EXPECT_EQ(chara_babble(c)->k, INT_MAX);
}

TEST_F(Character, BabbleOfAHumanFollowsTheView) {
    CHARACTER *c = make(1);
    c->cur_thingid = 40;
    things[40].pos = {100, 0, 0};  // 100 pixels from the camera: half as loud
    // One half is the babble's own loudness, the other comes from the distance.
    EXPECT_FLOAT_EQ(chara_babble(c)->scale, 0.5f * 0.5f);
    EXPECT_EQ(chara_babble(c)->j, 60);  // a second long, with a human or without
    c->cur_thingid = 0;
    EXPECT_EQ(chara_babble(c)->j, 60);
    c->cur_thingid = 40;
    game.mode = 1;  // in a mission, with another map on view
    game.curmapview = map_selected() + 1;
    sound_log_start();
    SYNTH_EFFECT_STATE *fx = chara_babble(c);
    // Mode and view are put back before the checks, so the last call and the tests after this one
    // start outside a mission.
    game.mode = 0;
    game.curmapview = 0;
    // A sound that is not played still gives the caller an effect to write into, the one for index
    // -1. The empty log shows that nothing was claimed for it.
    EXPECT_EQ(fx, synth_effect_get(-1));
    EXPECT_EQ(sounds_logged(), 0);  // nothing sounded
    sound_log_stop();
    EXPECT_EQ(chara_babble(nullptr), synth_effect_get(-1));
}

TEST_F(Character, GruntAndShoutReshapeTheBabble) {
    CHARACTER *c = make(1);
    c->seed = 900;
    for (int shout = 0; shout < 2; ++shout) {
        // The plain babble supplies the pitch on which the grunt and the shout build. It depends
        // on the character's seed, so it is the same for both.
        float base = chara_babble(c)->pitch;
        SYNTH_EFFECT_STATE *fx = shout ? chara_hup(c) : chara_ugh(c);
        EXPECT_EQ(fx->d, 75.0f);
        EXPECT_EQ(fx->a, 10.0f);
        EXPECT_EQ(fx->i, 3);
        EXPECT_EQ(fx->j, 0);
        EXPECT_EQ(fx->s, 0.0f);
        EXPECT_EQ(fx->r, 0.0f);
        EXPECT_EQ(fx->ramp_start, 500.0f);
        EXPECT_EQ(fx->ramp_end, 2500.0f);
        // The frequency follows from the pitch, and for a shout it never falls below 150, which
        // keeps low voices audible as a shout.
        float freq = shout ? std::max(base * 104.6528f, 150.0f) : base * 366.28478f;
        EXPECT_FLOAT_EQ(fx->freq, freq);
        // The second frequency is random within these factors of the first, as the pitch is below.
        // The small margins of 0.999 and 1.001 only allow for float rounding at the ends.
        float lo = shout ? 3.0f : 0.5f, hi = shout ? 4.0f : 0.75f;
        EXPECT_GE(fx->freq2, lo * freq * 0.999f);
        EXPECT_LE(fx->freq2, hi * freq * 1.001f);
        float plo = shout ? 0.75f : 0.5f, phi = shout ? 1.0f : 1.2f;
        EXPECT_GE(fx->pitch, base * plo * 0.999f);
        EXPECT_LE(fx->pitch, base * phi * 1.001f);
    }
    EXPECT_EQ(chara_ugh(nullptr), synth_effect_get(-1));
}

}  // namespace
