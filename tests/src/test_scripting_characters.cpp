/*
 * Runs scripts against the character words and compares what they leave on the data stack, in the
 * records and on the console. The fixture gives each test a newly started script host, characters
 * 3 and 4 in the game pool and one custom character in slot 2. Scripts go in through script_do,
 * character_stack turns the resulting stack into text, and fs_remove then empties it for the next
 * script. The pools, team slots, leader and palettes are globals, so a change made by one script
 * is still there for the next one in the same test.
 */
#include <gtest/gtest.h>

#include "script_kit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "forth/fdict.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/graphics.h"
#include "src/main.h"
#include "report_kit.h"
#include "console_capture.h"
#include "src/main_services.h"
#include "src/thing_move.h"
#include "src/game.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/scripting_characters.h"
#include "src/thing.h"

namespace {


// The data stack, bottom first: i:int f:float s:text C#index (game pool) K#index (custom pool) M#mod T#slot.
std::string character_text(const fs_value *v) {
    // The buffer starts empty, so a value of a type not tested below gives an empty string. The
    // order of the tests matters: null and pointers into game.characters are caught first, and
    // whatever else has type 2 is counted from session.custom_chars, so a K# number only means
    // something for a pointer into that pool. For &game.characters[3] the pointer difference is 3
    // and the text is C#3.
    char buf[96] = "";
    const auto *c = static_cast<const CHARACTER *>(v->user);
    if (v->type == fs_user_type(2) && !c) std::snprintf(buf, sizeof buf, "C#null");
    else if (v->type == fs_user_type(2) && c >= game.characters && c < game.characters + CHARACTERS_MAX)
        std::snprintf(buf, sizeof buf, "C#%d", static_cast<int>(c - game.characters));
    else if (v->type == fs_user_type(2))
        std::snprintf(buf, sizeof buf, "K#%d", static_cast<int>(c - session.custom_chars));
    else if (v->type == fs_user_type(5))
        std::snprintf(buf, sizeof buf, "M#%d", static_cast<int>(static_cast<CHARACTER_MOD *>(v->user) - game.mods));
    else if (v->type == fs_user_type(1))
        std::snprintf(buf, sizeof buf, "T#%d", thing_id(static_cast<THING *>(v->user)));
    return buf;
}
// Reads the stack without taking anything off it, so a test has to drop the values itself before
// it runs another script.
std::string character_stack() { return script_stack_text(sys(), character_text); }

// GoogleTest makes a new fixture object for each test, but the state under test lives in globals,
// so it has to be put back by hand here.
class ScriptingCharacters : public kit::ScriptTable {
protected:
    void SetUp() override {
        // Leader, team and mode are cleared before script_init, so the host starts with an empty
        // party.
        game.leader_charid = 0;
        game.menu_selected_charid = 0;
        for (int32_t &slot : game.team_charid) slot = 0;
        game.mode = 0;
        // A fatal failure here keeps the test body from running against a host that did not start.
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        // Characters 3 and 4 of the game pool, one custom character in slot 2.
        for (int id : {3, 4}) {
            chara_new_ex(id);
            std::snprintf(game.characters[id].name, 40, "CHAR%d", id);
            game.characters[id].health = 2;
        }
        // Starting values for the first table: a bonus of 80 plus 50 is 130 and is held at 100,
        // and adding -130 to that then gives -30.
        chara_set_stat(&game.characters[3], STAT_MORALE, 3);
        chara_set_bonus(&game.characters[3], STAT_CHARM, 80);
        // Only this custom slot is filled. Its name and seed let a clone be told apart from
        // characters 3 and 4, and its id of 2 shows whether a clone gets a new id.
        std::strcpy(session.custom_chars[2].name, "SAVED");
        session.custom_chars[2].id = 2;
        session.custom_chars[2].seed = 77;
    }
    void TearDown() override {
        script_reset();
        std::memset(session.custom_chars, 0, sizeof session.custom_chars);
    }
};

// The rows form one long session: records, bits and party slots carry over from row to row, and
// only the stack is emptied between them. Moving or removing a row can therefore change what later
// rows expect.
TEST_F(ScriptingCharacters, WordsAndAccessorsThroughTheHost) {
    // The stack text is what remains after the whole script, so words that only store add nothing
    // to it.
    struct Row {
        const char *text;
        int result;
        const char *stack;
    };
    // Some traces. Storing 250 in a modifier reads back 50 and -105 reads back -5, the remainder
    // by 100 with its sign kept, while 99 plus 99 is 198 and reads back as 198 - 256 = -58. A
    // specialhead of 70000 reads back as -1, the 16-bit pattern of 65535, where plain wrapping
    // would give 4464. Modifier 40 sets bit 40 - 32 = 8 of the second flag word, hence 256. Team
    // slot 9 is taken as slot 3 and slot -2 as slot 0; with 4 and 3 in those slots, #teamcharid
    // skips the gap and answers 4, 3, 0.
    const Row rows[] = {
        // records and pools
        {"3 #character 300 #character -1 #character 3 #character character#", 0, "C#3 i:0 i:0 i:3"},
        {"255 #character character# 256 #character", 0, "i:255 i:0"},
        {"0 #character character#", 0, "i:0"},  // the first record is one of the pool's
        {"255 leader_charid! leader_charid@ 255 3 team_charid! 3 team_charid@ 0 3 team_charid!", 0, "i:255 i:255"},
        {"4 12 3 #character .stat! 12 3 #character .stat@", 0, "i:4"},
        {"2 STAT_WITS 3 #character .stat! 2 STAT_WITS 3 #character .stat! STAT_WITS 3 #character .stat@", 0, "i:2"},
        {"!!sel_custchars 2 #character !!sel_gamechars 2 #character", 0, "K#2 C#2"},
        {"!!sel_custchars 2 slot>savechar# 3 #character character#", 0, "i:2 i:3"},
        {"5 slot>savechar# 300 slot>savechar# -1 slot>savechar#", 0, "i:0 i:0 i:0"},
        {"-1 #savechar-clone 999 #gamechar-clone 7 #gamechar-clone", 0, "i:0 i:0 i:0"},
        {"STAT_VITALITY statname 13 statname", 0, "s:vitality s:invalid"},
        {"\"STAT_INVALID\" find \".invalid@\" find", 0, "i:0 i:0"},  // a word per stat, none past them
        {"\"a job\" 3 #character .job! 3 #character .job@", 0, "s:a job"},
        // stats, clamped
        {"9 STAT_MORALE 3 #character .stat! 3 #character .morale@", 0, "i:6"},
        {"3 STAT_MORALE 3 #character .stat! -10 STAT_MORALE 3 #character .stat+ STAT_MORALE 3 #character .stat@", 0,
         "i:0"},
        {"50 STAT_CHARM 3 #character .bonus+ STAT_CHARM 3 #character .bonus@", 0, "i:100"},
        {"-130 STAT_CHARM 3 #character .bonus+ STAT_CHARM 3 #character .bonus@", 0, "i:-30"},
        {"-500 STAT_CHARM 3 #character .bonus! STAT_CHARM 3 #character .bonus@", 0, "i:-100"},
        {"9 3 #character .wits! 3 #character .wits@ -4 3 #character .wits! 3 #character .wits@", 0, "i:6 i:0"},
        {"-1 3 #character .effstat 13 3 #character .effstat", 0, "i:0 i:0"},
        {"7 STAT_WITS 3 #character .knownstat! STAT_WITS 3 #character .knownstat@", 0, "i:1"},
        {"0 STAT_WITS 3 #character .knownstat! STAT_WITS 3 #character .knownstat@", 0, "i:0"},
        {"-1 STAT_WITS 3 #character .knownstat! STAT_WITS 3 #character .knownstat@", 0, "i:1"},
        {"5 4 #character .weapon+? 4 #character .weapona@ 4 #character .weaponb@", 0, "i:1 i:5 i:0"},
        {"1 4 #character .carrying.slot_count! 5 4 #character .weapon+? 6 4 #character .weapon+? "
         "0 4 #character .carrying.slot_count!",
         0, "i:0 i:0"},  // one slot, held by a full stack: no room for either
        {"12 7 3 #character .lootamt! 7 3 #character .lootamt@", 0, "i:12"},
        {"5 7 3 #character .lootamt! 7 3 #character .lootamt@", 0, "i:5"},  // stored, not added
        {"6 2 1 #character .lootamt! 1 #character .loot-to-trunk 2 1 #character .lootamt@", 0, "i:0"},  // the first id
        // clamps of the accessor table
        {"70000 3 #character .specialhead! 3 #character .specialhead@", 0, "i:-1"},
        {"-5 3 #character .specialbody! 3 #character .specialbody@", 0, "i:0"},
        {"9 3 #character .carrying.slot_count! 3 #character .carrying.slot_count@", 0, "i:3"},
        {"\"VERA\" 3 #character .name! 3 #character .name@", 0, "s:VERA"},
        {"3 #character .ai_defaults 3 #character .ai.shoot_dist@ 3 #character .ai.attack_level@", 0, "f:100 i:2"},
        // party
        {"3 9 team_charid! 3 team_charid@ -2 team_charid@", 0, "i:3 i:0"},
        {"5 3 team_charid! 3 team_charid@ 2 team_charid@ 3 3 team_charid!", 0, "i:5 i:0"},  // 3 is the last slot
        {"4 -2 team_charid! 0 team_charid@ 0 #teamcharid 1 #teamcharid 2 #teamcharid team-count", 0,
         "i:4 i:4 i:3 i:0 i:2"},
        {"4 leader_charid! leader_charid@ team-leader", 0, "i:4 i:4"},
        {"team-count-alive team-count-alive-permanent team-mission-count-permanent", 0, "i:2 i:2 i:0"},  // none on a mission
        {"5 0 team-random-order 5 0 team-random-order = 5 7 team-random-order", 0, "i:1 i:0"},
        {"9 0 team-random-order 9 1 team-random-order + >int 9 2 team-random-order", 0, "i:7 i:0"},  // 3 and 4, once each
        {"TEAM_STATUS_DIED 4 #character .decruit team-count 4 #character .team_status@", 0, "i:1 i:6"},
        {"4 #character .recruit team-count 4 #character .make-leader leader_charid@", 0, "i:2 i:4"},
        // bits
        {"5 3 #character .useinfoset 1 3 #character .useinfoclr 3 #character .use_info@", 0, "i:4"},
        {"6 3 #character .usefilterset 2 3 #character .usefilterclr 3 #character .use_filter@ 3 #character .use_info@", 0,
         "i:4 i:4"},
        {"40 3 #character .set_modnum 40 3 #character .get_modnum 3 #character .mod_flags2@ 64 3 #character "
         ".get_modnum",
         0, "i:1 i:256 i:0"},
        // modifiers
        {"statmod{ 250 0 0 #mod .statmod! 0 0 #mod .statmod@ }", 0, "i:50"},
        {"statmod{ -105 1 0 #mod .statmod! 1 0 #mod .statmod@ }", 0, "i:-5"},
        {"statmod{ 9 12 5 #mod .statmod! 20 5 #mod .statmod@ -3 5 #mod .statmod@ }", 0, "i:9 i:0"},
        {"statmod{ 7 -1 8 #mod .statmod! 2 1 8 #mod .statmod! 0 8 #mod .statmod@ -5 8 #mod .statmod@ }", 0,
         "i:7 i:7"},  // below the first stat is the first
        {"statmod{ 4 12 7 #mod .statmod! 12 7 #mod .statmod@ 11 7 #mod .statmod@ }", 0, "i:4 i:0"},  // vitality, the last
        {"statmod{ 99 0 6 #mod .statmod! 99 0 6 #mod .statmod+ 0 6 #mod .statmod@ }", 0, "i:-58"},
        {"statmod{ 63 #mod mod# CHARACTER_MOD_COUNT \"tag\" 2 #mod .tags! 2 #mod .tags@ }", 0, "i:63 i:64 s:tag"},
        // constants
        {"CHARACTERS_MAX CUSTOM_CHARS_EDIT_MAX STAT_SKILLS STAT_COUNT CHARMAKE_BUDDY USE_FLAG_SHOOT STAT_FITNESS", 0,
         "i:256 i:97 i:6 i:13 i:254 i:4096 i:11"},
        // last, as it leaves the party: the status given is the status kept
        {"TEAM_STATUS_FAMILIAR 3 #character .decruit 3 #character .team_status@ TEAM_STATUS_FAMILIAR =", 0, "i:1"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // The result and stack checks do not stop the loop, so one run reports all failing rows,
        // with the row's text from SCOPED_TRACE.
        EXPECT_EQ(script_do(r.text), r.result) << console();
        EXPECT_EQ(character_stack(), r.stack);
        // Removes whatever is there, not the expected number of values, so a row that fails cannot
        // shift the stack of the next one.
        fs_remove(sys(), fs_depth(sys()));
    }
    // The job text was set by an early row and must outlive the scripts that ran after it.
    EXPECT_STREQ(game.characters[3].job, "a job");
}

// An aborted script must leave no half-done store behind, so after each row the game pool, the
// thing, the team and the leader are compared with copies taken beforehand.
TEST_F(ScriptingCharacters, BadInputAbortsAndChangesNothing) {
    THING *t = thing_new(THING_HUMAN);
    struct Row {
        const char *text;
        const char *message;
    };
    // The numbers sit on the edges of the ranges: stat 12 is the last, so 13 is refused, and
    // character 256 is the first id past the pool. The stat message prints its number unsigned, so
    // -1 appears as 4294967295, while the character message prints it as -1.
    const Row rows[] = {
        {"1 STAT_MORALE 1 #thing .stat!", "INVALID CHARACTER\n"},
        {"1 #thing char-free", "INVALID CHARACTER\n"},
        {"0 char-free", "INVALID CHARACTER\n"},
        {"1 STAT_MORALE 3 #character 1 #thing drop drop 1 #thing .stat!", "INVALID CHARACTER\n"},
        {"3 #character #character", "invalid character id TYPE, is a USER TYPE\n"},
        {"13 3 #character .stat@", "bad stat id #13\n"},
        {"-1 3 #character .stat@", "bad stat id #4294967295\n"},
        {"1 8 3 #character .lootamt!", "bad loot id #8\n"},
        {"300 leader_charid!", "bad character id #300\n"},
        {"256 leader_charid!", "bad character id #256\n"},
        {"256 2 team_charid!", "bad character id #256\n"},
        {"1 STAT_COUNT 3 #character .stat!", "bad stat id #13\n"},
        {"-1 2 team_charid!", "bad character id #-1\n"},
        {"3 #thing .morale@", "INVALID TYPE (got thing, want character)\n"},
        {"0 #character .loot-to-trunk", "INVALID CHARACTER\n"},
        {"statmod{ 64 #mod }", "Bad mod number"},
        {"statmod{ -1 #mod }", "Bad mod number"},
        {"statmod{ 1 0 3 #character .statmod! }", "Bad mod item"},
        {"statmod{ 3 #character mod# }", "Bad mod item"},
    };
    // The copies are taken once, before the loop. No row may write anything, so a change made by
    // one row would also show in all rows after it.
    std::vector<uint8_t> chars(reinterpret_cast<uint8_t *>(game.characters),
                               reinterpret_cast<uint8_t *>(game.characters + CHARACTERS_MAX));
    std::vector<uint8_t> thing_bytes(reinterpret_cast<uint8_t *>(t), reinterpret_cast<uint8_t *>(t + 1));
    int32_t team[4];
    std::memcpy(team, game.team_charid, sizeof team);
    int32_t leader = game.leader_charid;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // Clears the captured text so that a message from an earlier row cannot satisfy this one.
        report_kit_reset();
        EXPECT_EQ(script_do(r.text), FS_ERR_USER);
        // The row's text must follow the error prefix directly, but more may come after it, which
        // is why some rows give only the start of a message.
        EXPECT_NE(console().find(std::string("\363ERROR: ") + r.message), std::string::npos) << console();
        EXPECT_EQ(std::memcmp(chars.data(), game.characters, chars.size()), 0);
        EXPECT_EQ(std::memcmp(thing_bytes.data(), t, thing_bytes.size()), 0);
        EXPECT_EQ(std::memcmp(team, game.team_charid, sizeof team), 0);
        EXPECT_EQ(game.leader_charid, leader);
        // The values pushed before the failing word are gone as well: an abort leaves the stack
        // empty, so no fs_remove is needed here.
        EXPECT_EQ(fs_depth(sys()), 0);
    }
}

// Calls the pop functions straight from the host, with no script running, so a refusal shows as
// the dummy record from chara_get_safe(-1) and not as an error result.
TEST_F(ScriptingCharacters, PopTakesRecordsOfEitherPoolOnly) {
    fs_push_user(sys(), &session.custom_chars[5], 2);
    EXPECT_EQ(script_char_pop(sys()), &session.custom_chars[5]);
    // Record 0 is accepted when it arrives as a pointer, in both pools, although the id 0 is
    // refused further down.
    for (CHARACTER *first : {&game.characters[0], &session.custom_chars[0]}) {
        fs_push_user(sys(), first, 2);
        EXPECT_EQ(script_char_pop(sys()), first);
    }
    fs_push_int(sys(), 4);
    EXPECT_EQ(script_char_pop_from_valid_id(sys()), &game.characters[4]);
    fs_push_int(sys(), 1);  // the first id
    EXPECT_EQ(script_char_pop_from_valid_id(sys()), &game.characters[1]);
    // Outside the pools, or between two records: refused (outside a run only printed).
    static CHARACTER stray;
    fs_push_user(sys(), &stray, 2);
    report_kit_reset();
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    EXPECT_NE(console().find("invalid CHARACTER id #"), std::string::npos) << console();
    // Four bytes into record 3 is still inside the pool's address range, so a check of the two
    // ends alone would let it through; the offset must also be a whole number of records.
    fs_push_user(sys(), reinterpret_cast<char *>(&game.characters[3]) + 4, 2);
    report_kit_reset();
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    EXPECT_NE(console().find("invalid CHARACTER id #"), std::string::npos);
    fs_push_int(sys(), 0);
    report_kit_reset();
    EXPECT_EQ(script_char_pop_from_valid_id(sys()), chara_get_safe(-1));  // the dummy, not record 0
    fs_push_int(sys(), 3);  // no record at all: the dummy too
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    // The console was last cleared before the id 0 pop, so this message may come from either of
    // the last two pops.
    EXPECT_NE(console().find("bad thing id #0\n"), std::string::npos);
}

// Tests both sides of each upper limit: the last record or modifier is accepted, and the address
// one past it, which is valid to form but holds no element, is refused.
TEST_F(ScriptingCharacters, PopRefusesTheFirstRecordPastEitherTable) {
    fs_push_user(sys(), &game.characters[CHARACTERS_MAX - 1], 2);
    EXPECT_EQ(script_char_pop(sys()), &game.characters[CHARACTERS_MAX - 1]);
    fs_push_user(sys(), &game.characters[CHARACTERS_MAX], 2);
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    fs_push_user(sys(), &session.custom_chars[MAIN_CUSTOM_CHARS], 2);
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    // nor is the place one record before the table
    fs_push_user(sys(), reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(&game.characters[0]) - sizeof(CHARACTER)), 2);
    EXPECT_EQ(script_char_pop(sys()), chara_get_safe(-1));
    report_kit_reset();
    // The value is pushed from the host and is already on the stack when the script starts, so
    // mod# gets a pointer that no script word had to produce. The last index is 64 - 1 = 63.
    fs_push_user(sys(), &game.mods[CHARACTER_MOD_COUNT - 1], 5);
    EXPECT_EQ(script_do("statmod{ mod# }"), 0);
    EXPECT_EQ(character_stack(), "i:63");
    fs_remove(sys(), fs_depth(sys()));
    fs_push_user(sys(), &game.mods[CHARACTER_MOD_COUNT], 5);
    EXPECT_EQ(script_do("statmod{ mod# }"), FS_ERR_USER);
    EXPECT_NE(console().find("Bad mod item"), std::string::npos) << console();
    // between two modifiers of the table
    report_kit_reset();
    // As with characters, an address inside the table that does not fall on the start of a
    // modifier must be refused.
    fs_push_user(sys(), reinterpret_cast<char *>(&game.mods[2]) + 4, 5);
    EXPECT_EQ(script_do("statmod{ mod# }"), FS_ERR_USER);
    EXPECT_NE(console().find("Bad mod item"), std::string::npos) << console();
    // a modifier's place under another user type
    report_kit_reset();
    fs_push_user(sys(), &game.mods[2], 2);
    EXPECT_EQ(script_do("statmod{ mod# }"), FS_ERR_USER);
    EXPECT_NE(console().find("Bad mod item"), std::string::npos) << console();
    // a value of the first user type is no id either
    report_kit_reset();
    fs_push_user(sys(), &game.characters[3], 0);
    EXPECT_EQ(script_do("#character"), FS_ERR_USER);
    EXPECT_NE(console().find("invalid character id TYPE, is a USER TYPE\n"), std::string::npos) << console();
}

// The palettes are globals, so the hair entries and the whole skin table that this test overwrites
// are saved first and put back at the end.
TEST_F(ScriptingCharacters, HairColourReadsTheHairPaletteOnly) {
    const uint32_t last = hair_pal[GFX_PALETTE_WORDS - 1], first = hair_pal[0];
    uint32_t skin[GFX_PALETTE_WORDS];
    std::copy(std::begin(skin_pal), std::end(skin_pal), skin);
    // The two ends get different colours, so reading the wrong end cannot pass.
    hair_pal[0] = 0x102030;
    hair_pal[GFX_PALETTE_WORDS - 1] = 0x336699;
    // Should the read run outside the hair table, the skin table beside it shows: far enough out
    // on either side to pass any padding between them.
    std::fill(std::begin(skin_pal), std::end(skin_pal), 0xFFFFFFu);
    // The colour is the index stored in the character and the hex is the palette word expected for
    // it. An index below 0 or from GFX_PALETTE_WORDS up must give 0, which is black.
    const struct { int16_t colour; uint32_t hex; } rows[] = {
        {0, 0x102030}, {GFX_PALETTE_WORDS - 1, 0x336699}, {GFX_PALETTE_WORDS, 0}, {-1, 0},
        {GFX_PALETTE_WORDS + 128, 0}, {-128, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.colour);
        game.characters[3].haircolour = r.colour;
        ASSERT_EQ(script_do("3 #character .hair-rgb"), 0) << console();
        float rgb[3] = {0.0f, 0.0f, 0.0f};
        // With a hex of 0 the expected colour stays at the three zeros set above.
        if (r.hex) calc_hex_to_rgb(rgb, static_cast<int32_t>(r.hex));
        ASSERT_EQ(fs_depth(sys()), 3);
        // Negative indexes count from the top of the stack, so i - 3 runs from -3 to -1 and
        // compares the components in the order they were pushed.
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), i - 3)), rgb[i]) << i;
        fs_remove(sys(), 3);
    }
    hair_pal[0] = first;
    hair_pal[GFX_PALETTE_WORDS - 1] = last;
    std::copy(std::begin(skin), std::end(skin), skin_pal);
}

// Follows one party through recruiting, death, freeing and a change of leader; each step starts
// from the party the previous one left.
TEST_F(ScriptingCharacters, RecruitFreeAndLeadTheParty) {
    game.mode = 1;  // a mission
    ASSERT_EQ(script_do("4 #character .recruit team-count 4 #character .location@"), 0) << console();
    EXPECT_EQ(character_stack(), "i:1 i:" + std::to_string(LOCATION_MISSION));
    fs_remove(sys(), fs_depth(sys()));
    game.characters[4].temp = 1;  // a temporary hand, and dead: none counts, and never below none
    game.characters[4].health = 0;
    ASSERT_EQ(script_do("team-count-alive-permanent"), 0);
    EXPECT_EQ(character_stack(), "i:0");
    fs_remove(sys(), fs_depth(sys()));
    game.characters[4].temp = 0;
    game.characters[4].health = 2;
    ASSERT_EQ(script_do("team-count-alive-permanent"), 0);  // the one left counts
    EXPECT_EQ(character_stack(), "i:1");
    fs_remove(sys(), fs_depth(sys()));
    // Freeing the leader, who is no recruit, hands the lead to the first member.
    ASSERT_EQ(script_do("TEAM_STATUS_FAMILIAR 4 #character .decruit 3 #character .recruit 4 leader_charid! "
                        "4 #character char-free leader_charid@ 4 #character .name@"),
              0)
        << console();
    // Character 4 was made leader by a direct store after leaving the team. Freeing it moves the
    // lead to 3, the only recruit, and leaves its name empty.
    EXPECT_EQ(character_stack(), "i:3 s:");
    fs_remove(sys(), fs_depth(sys()));
    THING *t = thing_new(THING_HUMAN);
    // The link is set in both directions, from the thing to character 3 and from the character to
    // the thing, so that make-leader can also move player to that thing.
    t->charid = 3;
    game.characters[3].cur_thingid = static_cast<int16_t>(thing_id(t));
    ASSERT_EQ(script_do("3 #character .make-leader leader_charid@ player thing#"), 0) << console();
    EXPECT_EQ(character_stack(), "i:3 i:" + std::to_string(thing_id(t)));
    fs_remove(sys(), fs_depth(sys()));
    // Freeing a recruit takes it out of its team slot: no blank member stays.
    ASSERT_EQ(script_do("5 #character .recruit team-count 5 #character char-free team-count"), 0) << console();
    // Characters 3 and 5 make two members; freeing 5 leaves only 3.
    EXPECT_EQ(character_stack(), "i:2 i:1");
}

// Every character field word keeps a field of its own.
TEST_F(ScriptingCharacters, EveryFieldWordKeepsItsOwnField) {
    // The two patterns store a number with a field's ! word and read it back with its @ word, all
    // on character 4. An empty result means no word was reported.
    size_t stored = 0;
    EXPECT_EQ(kit::field_words_that_move(kit::field_word_names(nullptr, "."), "%d 4 #character %s!", "4 #character %s@",
                                         character_stack, &stored),
              "");
    // Without this lower limit the check above would also pass if hardly any field words had been
    // found and tried.
    EXPECT_GT(stored, 100u);
}

// The look counts answer for their own part.
TEST_F(ScriptingCharacters, LookCountsAnswerForTheirOwnPart) {
    // Pairs each word with the C++ function that must give the same number, so a word bound to
    // another part's count shows up wherever the counts differ.
    const struct { const char *word; int (*count)(int); } looks[] = {
        {"?head_count", char_head_count}, {"?body_count", char_body_count},       {"?hair_count", char_hair_count},
        {"?hat_count", char_hat_count},   {"?glasses_count", char_glasses_count}, {"?beard_count", char_beard_count},
    };
    for (const auto &l : looks)
        for (int female : {0, 1}) {
            SCOPED_TRACE(l.word);
            ASSERT_EQ(scriptf_do("%d %s", female, l.word), 0);
            EXPECT_EQ(character_stack(), "i:" + std::to_string(l.count(female)));
            fs_remove(sys(), fs_depth(sys()));
        }
    // These counts take no argument, so the script is the bare word.
    const struct { const char *word; int (*count)(); } extras[] = {
        {"extra_head_count", char_extra_head_count_max},       {"extra_body_count", char_extra_body_count_max},
        {"extra_hair_count", char_extra_hair_count_max},       {"extra_hat_count", char_extra_hat_count_max},
        {"extra_glasses_count", char_extra_glasses_count_max}, {"extra_beard_count", char_extra_beard_count_max},
    };
    for (const auto &e : extras) {
        SCOPED_TRACE(e.word);
        ASSERT_EQ(script_do(e.word), 0);
        EXPECT_EQ(character_stack(), "i:" + std::to_string(e.count()));
        fs_remove(sys(), fs_depth(sys()));
    }
}

// The custom pool is selected before both clones, yet #gamechar-clone must still copy character 3
// of the game pool, not custom slot 3.
TEST_F(ScriptingCharacters, ClonesCopyTheWholeRecordIntoTheGamePool) {
    EXPECT_EQ(script_do("!!sel_custchars 2 #savechar-clone 3 #gamechar-clone"), 0);
    ASSERT_EQ(fs_depth(sys()), 2);
    // Index -2 is the lower value, the clone made first from the custom character. Both must be
    // above 0, because 0 is the answer for no clone.
    int a = fs_get_int(sys(), -2), b = fs_get_int(sys(), -1);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    // The script selected the custom pool, and this checks that the current pool is the game's
    // again afterwards.
    EXPECT_EQ(game_characters, game.characters);
    EXPECT_STREQ(game.characters[a].name, "SAVED");
    EXPECT_EQ(game.characters[a].seed, 77);
    // The id is the one field here that must differ from the source: the custom character had 2,
    // and the clone carries the number of its new slot.
    EXPECT_EQ(game.characters[a].id, a);
    EXPECT_STREQ(game.characters[b].name, "CHAR3");
    EXPECT_EQ(game.characters[b].stats[STAT_MORALE], 3);
    EXPECT_EQ(game.characters[b].id, b);
    fs_remove(sys(), fs_depth(sys()));
    // A full pool of the party's own takes no clone: 0, and no record is written over.
    for (int id = 1; id < CHARACTERS_MAX; ++id) {
        // Only blank names are filled in, so the records already in use keep theirs.
        if (!game.characters[id].name[0]) std::snprintf(game.characters[id].name, 40, "TAKEN%d", id);
        game.characters[id].party = 1;
    }
    // The failure answer 0 is also a valid index, so record 0 is kept to show that nothing was
    // copied into it.
    const CHARACTER first = game.characters[0];
    EXPECT_EQ(script_do("3 #gamechar-clone"), 0) << console();
    EXPECT_EQ(character_stack(), "i:0");
    EXPECT_EQ(std::memcmp(&game.characters[0], &first, sizeof first), 0);
}

TEST_F(ScriptingCharacters, TwoModifiersHoldTheEffectiveStatInRange) {
    // Modifiers 10 and 11 each give 99 to wits and -99 to charm. The pair alone comes to 198 and
    // -198, past what a signed byte holds, so the results must stop at 127 and -127 and not wrap
    // round. modrecalc runs after each change of the modifier bits and before effstat is read.
    const char *text =
        "statmod{ 99 STAT_WITS 10 #mod .statmod! 99 STAT_WITS 11 #mod .statmod! "
        "-99 STAT_CHARM 10 #mod .statmod! -99 STAT_CHARM 11 #mod .statmod! } "
        "6 STAT_WITS 3 #character .stat! 100 STAT_WITS 3 #character .bonus! "
        "0 STAT_CHARM 3 #character .stat! -100 STAT_CHARM 3 #character .bonus! "
        "10 3 #character .set_modnum 11 3 #character .set_modnum 3 #character .modrecalc "
        "STAT_WITS 3 #character .effstat STAT_CHARM 3 #character .effstat "
        "11 3 #character .clr_modnum 3 #character .modrecalc STAT_WITS 3 #character .effstat";
    EXPECT_EQ(script_do(text), 0) << console();
    EXPECT_EQ(character_stack(), "i:127 i:-127 i:127");
    fs_remove(sys(), 3);
    EXPECT_EQ(script_do("0 STAT_WITS 3 #character .bonus! 3 #character .modrecalc STAT_WITS 3 #character .effstat"),
              0);
    // With the bonus at 0 and only modifier 10 left, wits is 6 + 99 = 105, which is below the
    // limit and so shows the plain sum.
    EXPECT_EQ(character_stack(), "i:105");
}

TEST_F(ScriptingCharacters, LootGoesThroughTheHumanOrTheTrunk) {
    THING *t = thing_new(THING_HUMAN);
    t->charid = 3;
    game.characters[3].cur_thingid = static_cast<int16_t>(thing_id(t));
    game.characters[3].team_status = TEAM_STATUS_RECRUITED;  // only a recruit's loot counts
    // The arguments are count, kind, character: five of kind 2 go to each, but only character 3
    // has a thing in the world.
    EXPECT_EQ(script_do("5 2 3 #character .lootamt+ 5 2 4 #character .lootamt+"), 0);
    EXPECT_EQ(game.characters[3].loot[2], 5);
    EXPECT_EQ(game.characters[4].loot[2], 0);  // no human: nothing
    // Starting the trunk at 1 shows that loot is added and not stored over it: 1 + 5 = 6.
    game.trunk_loot[2] = 1;
    EXPECT_EQ(script_do("3 #character .loot-to-trunk"), 0);
    EXPECT_EQ(game.trunk_loot[2], 6);
    EXPECT_EQ(game.characters[3].loot[2], 0);
    game.players[0] = t;
    EXPECT_EQ(script_do("4 2 addloot"), 0) << console();  // ( n kind -- ) to the first player
    EXPECT_EQ(game.characters[3].loot[2], 4);
    // Cleared because game.players outlives this test and would go on pointing at its thing.
    game.players[0] = nullptr;
}

TEST_F(ScriptingCharacters, SamplePartyAndModifiersLoadAtBoot) {
    // Nothing in this test loads the modifiers: script_init in SetUp has already filled the table.
    EXPECT_STREQ(game.mods[0].desc, "Steady hands");
    EXPECT_EQ(game.mods[0].stats[STAT_SHOOTING], 2);
    EXPECT_STREQ(game.mods[1].desc, "Bad back");
    EXPECT_EQ(game.mods[1].stats[STAT_STRENGTH], -2);
    // Removes the fixture's characters 3 and 4, so the party counted next is made by sample-party
    // alone.
    chara_reset();
    EXPECT_EQ(script_do("sample-party team-count leader_charid@ #character .name@"), 0) << console();
    EXPECT_EQ(character_stack(), "i:2 s:ASTRID");
    // The ids are looked up and not written as numbers, so the test does not depend on which free
    // slots the two members were given.
    int astrid = game.leader_charid, boris = game_get_team_member(1);
    EXPECT_EQ(chara_effective_stat(&game.characters[astrid], STAT_SHOOTING), 6);
    EXPECT_EQ(chara_effective_stat(&game.characters[boris], STAT_STRENGTH), 3);
    EXPECT_STREQ(game.characters[boris].name, "BORIS");
}

}  // namespace
