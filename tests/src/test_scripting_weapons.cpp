// Weapon-definition words through the real script host: selection, the
// offset words and the accessors over them, texts and functions, name
// resolution inside and outside weapondef{, and bad input that aborts with
// the table byte for byte unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fdict.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/scripting_weapons.h"
#include "src/thing.h"
#include "src/weapons.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {

// Kept as a free function because kit::field_words_that_move takes it as a callback, which a
// member function could not be; the fixture's stack_text goes through it too.
std::string weapon_stack() { return script_stack_text(sys()); }

// Sprite 7 differs in height from the other fifteen, so when length@ answers 24 the number can
// only have come from the sprite that was selected.
constexpr int kTallSprite = 7;  // 24 pixels high


// Gives each test 16 sprites, a running script host, a freshly initialised table and no selected
// entry. A test's first script must therefore select an entry before it uses a field word.
class ScriptingWeapons : public kit::ScriptTable {
protected:
    std::string stack_text() override { return weapon_stack(); }
    void SetUp() override {
        sprites_reset();
        // The loop index serves as the sprite id the scripts use, which relies on the pool having
        // just been reset.
        for (int i = 0; i < 16; ++i) {
            SPRITE *s = sprite_alloc();
            ASSERT_NE(s, nullptr);
            s->h = i == kTallSprite ? 24 : 8;
        }
        script_weapons_reset();
        weapons_init();
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        weapons_init();           // the table without the boot's samples,
        script_weapons_reset();   // and no entry selected by them
    }
    void TearDown() override {
        script_reset();
        script_weapons_reset();
        sprites_reset();
    }
};

// The rows share one host and run in order. The selection and the stored values carry over, so
// most rows work on entry 5 without selecting it, and the sprite 7 stored by one row is what a
// later #weapon_spriteid reads. Moving a row can break those after it.
TEST_F(ScriptingWeapons, WordsAndAccessors) {
    const WEAPON_INFO &w = weapon_info_[5];
    // Read before the rows run, so that the check at the end can show that the byte store of glow!
    // left this field alone.
    const int8_t flammability = static_cast<int8_t>(w.flammability);
    // Each row holds a script, the expected result (0 for success, 1 for an abort) and the stack,
    // bottom first. Glow is a signed byte, so 200 reads back as 200 - 256 = -56. weaponfunc! does
    // not keep its number as given: 7 reads back as 2 from all three words at 428, 432 and 436,
    // and -1 as 0. #weapon_spriteid answers 0 for an id outside the table instead of aborting.
    const ScriptRow rows[] = {
        {"weapondef{ 5 sel 2.5 cooldown! cooldown@ 132 f@ }", 0, "f:2.5 f:2.5"},
        {"weapondef{ 3.0 132 f! cooldown@ 200 glow! glow@ 130 c@ }", 0, "f:3 i:-56 i:-56"},
        {"weapondef{ 7 ammo_max! 324 i@ 9 324 i! ammo_max@ }", 0, "i:7 i:9"},
        {"weapondef{ 1 stack_as_charges! 1 stack_no_show! stack_as_charges@ stack_no_show@ }", 0, "i:1 i:1"},
        {"weapondef{ 1.25 melee_off.x! -2.0 melee_off.y! melee_off.x@ melee_off.y@ 248 f@ }", 0, "f:1.25 f:-2 f:-2"},
        {"weapondef{ 0.75 264 f! 264 f@ }", 0, "f:0.75"},  // bullet_radius: offset words only
        {"weapondef{ 7 weaponfunc! 428 i@ 432 i@ 436 i@ -1 weaponfunc! 428 i@ }", 0, "i:2 i:2 i:2 i:0"},
        {"weapondef{ 7 spriteid! spriteid@ length@ }", 0, "i:7 f:24"},
        {"weapondef{ 1024 sel 3 spriteid! 5 sel 1024 #weapon_spriteid 70000 #weapon_spriteid }", 0, "i:3 i:0"},
        {"weapondef{ 5 #weapon_spriteid }", 0, "i:7"},
        {"weapondef{ 1026 #weapon_spriteid -1 #weapon_spriteid }", 0, "i:0 i:0"},
        {"weapondef{ WEAPON_COUNT WEAPON_FUNC_CUSTOM_AIMING WEAPON_CUSTOM }", 0, "i:1026 i:4 i:1"},
        // init puts the defaults back and keeps the selection
        {"weapondef{ init cooldown@ 2.0 cooldown! } weapondef{ cooldown@ }", 0, "f:0.6 f:2"},
        {"weapondef{ 0 sel 1.5 cooldown! cooldown@ 5 sel }", 0, "f:1.5"},  // the first entry is one too
        // outside weapondef{ the vocabulary's words are not found
        {"5 sel", 1, ""},
        {"cooldown@", 1, ""},
    };
    run_rows(rows, std::size(rows));
    EXPECT_EQ(static_cast<int8_t>(weapon_info_[5].flammability), flammability);
    // Init put back 0.6 and the 2.0 came after it. Entry 0's 1.5 went in later under its own
    // selection, so it must not show up here.
    EXPECT_EQ(weapon_info_[5].cooldown, 2.0f);
    EXPECT_EQ(weapon_info_[0].cooldown, 1.5f);
    // The table's neighbours in memory filled with non-zero bytes, so that a read one past its end
    // answers non-zero instead of by luck 0 (the bad-id record is one of them in the release build).
    std::memset(weapon_info(WEAPON_COUNT + 100), 0x11, sizeof(WEAPON_INFO));
    // 1025 is the last entry and has no sprite set, so its 0 is a real read; 1026 is one past the
    // end and must be refused by the range check.
    const ScriptRow past[] = {{"weapondef{ 1026 #weapon_spriteid 1025 #weapon_spriteid }", 0, "i:0 i:0"}};
    run_rows(past, std::size(past));
    weapon_info(WEAPON_COUNT + 100);  // zeroed again
}

TEST_F(ScriptingWeapons, TextsAreCutAndTerminated) {
    // The charge name keeps 8 of its 10 characters and the tags 40 of their 56. The string
    // comparisons and strlen also depend on a terminator following the cut text.
    ASSERT_EQ(script_do("weapondef{ 5 sel \"0123456789\" chargename! \"CROWBAR\" name! "
                        "\"a tag list that runs well past the forty-character field\" tags! }"),
              0)
        << console();
    EXPECT_STREQ(weapon_info_[5].chargename, "01234567");
    EXPECT_STREQ(weapon_info_[5].name, "CROWBAR");
    EXPECT_EQ(std::strlen(weapon_info_[5].tags), 40u);
}

TEST_F(ScriptingWeapons, HandlersStoreWordsAndClearOnOtherValues) {
    ASSERT_EQ(script_do(": on-wield ; weapondef{ 5 sel ' on-wield wielder_handler! }"), 0) << console();
    EXPECT_NE(weapon_info_[5].wielder_handler, 0u);
    // The field holds a handle, not the word itself, so it is compared with what a lookup by name
    // gives.
    EXPECT_EQ(weapon_info_[5].wielder_handler, script_find_word_handle("on-wield"));
    ASSERT_EQ(script_do("weapondef{ wielder_handler@ }"), 0);
    EXPECT_EQ(weapon_stack().rfind("i:", 0), std::string::npos);  // a word, not a number
    // Values stay on the stack between scripts; without this the word just fetched would sit below
    // the i:0 expected next.
    fs_remove(sys(), fs_depth(sys()));
    ASSERT_EQ(script_do("weapondef{ 0 wielder_handler! wielder_handler@ }"), 0);
    EXPECT_EQ(weapon_stack(), "i:0");
    EXPECT_EQ(weapon_info_[5].wielder_handler, 0u);
}

TEST_F(ScriptingWeapons, OutsideTheVocabularyFBangIsTheRecordWord) {
    THING *t = thing_new(THING_ITEM);
    // The script names the thing by the literal id 1, so the test is meaningless if the allocation
    // gave another.
    ASSERT_EQ(thing_id(t), 1);
    const auto off = static_cast<int32_t>(offsetof(THING, pos.x));
    // The outer f! takes a value, a record and an offset. The one inside weapondef{ takes only a
    // value and an offset, since the selected entry is its record.
    ASSERT_EQ(scriptf_do("2.5 1 #thing %d f! weapondef{ 5 sel 4.0 132 f! }", off), 0) << console();
    EXPECT_EQ(t->pos.x, 2.5f);
    EXPECT_EQ(weapon_info_[5].cooldown, 4.0f);
}

TEST_F(ScriptingWeapons, BadInputAbortsWithTheTableUnchanged) {
    struct Bad {
        const char *text;
        const char *message;
    };
    // These must run before anything is selected. The source 3 given to wdup is valid; what is
    // missing is the entry to copy into.
    const Bad unselected[] = {
        {"weapondef{ 3 wdup }", "NO weapon def selected\n"},
        {"weapondef{ 1.0 cooldown! }", "NO weapon def selected\n"},
        {"weapondef{ 7 132 i! }", "NO weapon def selected\n"},
        {"weapondef{ \"X\" name! }", "NO weapon def selected\n"},
        {"weapondef{ spriteid@ }", "NO weapon def selected\n"},
    };
    // The highest id that sel and wdup accept is 1024, although the table has 1026 entries. An
    // access must end within 440 bytes: four bytes at 437 would reach 441, as would two at 439.
    // The two-byte store h! is refused at 437 as well.
    const Bad selected[] = {
        {"weapondef{ 1025 sel }", "BAD weapon type\n"},
        {"weapondef{ -1 sel }", "BAD weapon type\n"},
        {"weapondef{ 1025 wdup }", "BAD weapon type\n"},
        {"weapondef{ -1 wdup }", "BAD weapon type\n"},
        {"weapondef{ 1 440 c! }", "outside the 440-byte record"},
        {"weapondef{ 1 437 i! }", "outside the 440-byte record"},
        {"weapondef{ 1.0 -1 f! }", "outside the 440-byte record"},
        {"weapondef{ 440 c@ }", "outside the 440-byte record"},
        {"weapondef{ 1.0 437 f! }", "outside the 440-byte record"},
        {"weapondef{ 437 f@ }", "outside the 440-byte record"},
        {"weapondef{ 437 i@ }", "outside the 440-byte record"},
        {"weapondef{ 439 h@ }", "outside the 440-byte record"},
        {"weapondef{ 0 437 h! }", "outside the 440-byte record"},
    };
    std::vector<unsigned char> before(sizeof weapon_info_);
    // Captures the snapshot by reference, so taking a new one later also moves the baseline for
    // this check.
    auto unchanged = [&] { return std::memcmp(before.data(), weapon_info_, sizeof weapon_info_) == 0; };
    std::memcpy(before.data(), weapon_info_, sizeof weapon_info_);
    for (const Bad &b : unselected) {
        SCOPED_TRACE(b.text);
        EXPECT_NE(script_do(b.text), 0);
        EXPECT_NE(console().find(b.message), std::string::npos) << console();
        EXPECT_TRUE(unchanged());
    }
    // the last four bytes, the last byte and the first
    ASSERT_EQ(script_do("weapondef{ 5 sel 1 436 i! 436 i@ 439 c@ 0 c@ drop 2 439 c! 439 c@ 0 439 c! 1024 sel }"), 0)
        << console();
    EXPECT_EQ(weapon_stack(), "i:1 i:0 i:2");
    fs_remove(sys(), fs_depth(sys()));
    // The boundary stores changed entry 5, so the old snapshot no longer matches.
    std::memcpy(before.data(), weapon_info_, sizeof weapon_info_);
    for (const Bad &b : selected) {
        SCOPED_TRACE(b.text);
        EXPECT_NE(script_do(b.text), 0);
        EXPECT_NE(console().find(b.message), std::string::npos) << console();
        EXPECT_TRUE(unchanged());
    }
    // the selection survived the refused sel
    ASSERT_EQ(script_do("weapondef{ 3.5 cooldown! }"), 0);
    EXPECT_EQ(weapon_info_[1024].cooldown, 3.5f);
}

// A word of the weapondef{ vocabulary, found by name without opening it.
fs_word *weapons_test_word(const char *name) {
    // The vocabulary has to match as well as the name, because words such as f! also exist outside
    // it with other arguments. Words outside any vocabulary have a null voc.
    for (fs_word *w = dict_get_first(sys()->dict); w; w = dict_get_prev(w))
        if (w->voc && std::strcmp(dict_get_name(w->voc), "weapondef{") == 0 && std::strcmp(dict_get_name(w), name) == 0)
            return w;
    return nullptr;
}

// Called by the host outside a run, where an abort is only reported, a word
// without a selection or with a bad entry or offset still writes nothing.
TEST_F(ScriptingWeapons, OutsideARunARefusedWordWritesNothing) {
    std::vector<unsigned char> before(sizeof weapon_info_);
    std::memcpy(before.data(), weapon_info_, sizeof weapon_info_);
    // The arguments are pushed by an ordinary script, then the word is executed directly. With no
    // run to unwind, the abort comes back to the word, which has to return before its store.
    auto call = [](const char *name, const char *args) {
        SCOPED_TRACE(std::string(args) + " " + name);
        ASSERT_EQ(script_do(args), 0) << console();
        fs_word *w = weapons_test_word(name);
        ASSERT_NE(w, nullptr);
        report_kit_reset();
        w->exec(sys());
        EXPECT_NE(console().find("\363ERROR: "), std::string::npos) << console();
        // A refused word may leave its arguments behind, and they would be taken for those of the
        // next call.
        fs_remove(sys(), fs_depth(sys()));
    };
    for (const char *name : {"spriteid!", "weaponfunc!", "wdup"}) call(name, "3");
    call("name!", "\"X\"");
    call("i!", "7 132");
    call("f!", "1.5 132");
    call("h!", "0 20");
    EXPECT_EQ(std::memcmp(before.data(), weapon_info_, sizeof weapon_info_), 0);
    // From here an entry is selected, so the refusals come from the id or the offset. Selecting
    // writes nothing to the table, and the first snapshot still holds.
    ASSERT_EQ(script_do("weapondef{ 5 sel }"), 0);
    call("sel", "1025");
    call("wdup", "-1");
    call("i!", "7 437");
    call("h!", "0 437");
    EXPECT_EQ(std::memcmp(before.data(), weapon_info_, sizeof weapon_info_), 0);
    ASSERT_EQ(script_do("weapondef{ 3.5 cooldown! }"), 0);  // still the entry selected before
    EXPECT_EQ(weapon_info_[5].cooldown, 3.5f);
}

// Every field word of the vocabulary keeps a field of its own.
TEST_F(ScriptingWeapons, EveryFieldWordKeepsItsOwnField) {
    // The two script patterns below contain no sel, so they depend on this selection lasting.
    ASSERT_EQ(script_do("weapondef{ 5 sel }"), 0);
    size_t stored = 0;
    EXPECT_EQ(kit::field_words_that_move(kit::field_word_names("weapondef{", ""), "weapondef{ %d %s! }",
                                         "weapondef{ %s@ }", weapon_stack, &stored),
              "");
    // An empty list of words would also report no clash; the lower bound shows that fields were
    // really stored.
    EXPECT_GT(stored, 80u);
}

TEST_F(ScriptingWeapons, WdupCopiesTheWholeRecord) {
    // wdup takes the source id from the stack and copies into the selected entry, here 9 into 10.
    ASSERT_EQ(script_do("weapondef{ 9 sel \"AXE\" name! 3 weaponfunc! 2.0 264 f! 10 sel 9 wdup }"), 0) << console();
    EXPECT_EQ(std::memcmp(&weapon_info_[9], &weapon_info_[10], sizeof(WEAPON_INFO)), 0);
    EXPECT_STREQ(weapon_info_[10].name, "AXE");
    ASSERT_EQ(script_do("weapondef{ 0 sel \"FISTS\" name! 10 sel 0 wdup }"), 0) << console();  // the first entry too
    EXPECT_STREQ(weapon_info_[10].name, "FISTS");
}

TEST_F(ScriptingWeapons, SampleWeaponsOfTheBoot) {
    // SetUp wiped the samples loaded at boot, so they are loaded again here.
    ASSERT_EQ(script_do("load ashenforth/weapons.af"), 0) << console();
    EXPECT_STREQ(weapon_info_[1001].name, "HUNTING RIFLE");
    EXPECT_EQ(weapon_info_[1001].anim, WEAPON_FUNC_SHOOT);
    EXPECT_EQ(weapon_info_[1001].ammo_type, 5);
    EXPECT_EQ(weapon_find_id("sample torch"), 1002);
    EXPECT_EQ(weapon_is_ranged(&weapon_info_[1001]), 1);
}

}  // namespace
