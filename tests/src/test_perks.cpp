/*
 * Checks the perk, trait and game mode tables from two sides. The first group of tests runs script
 * text that defines records, then reads them back through the C++ lookups and the script stack.
 * The second group fills the perk and trait tables directly, opens the picker state over an empty
 * base state, and drives it by clicking buttons found by caption. A pick travels from a record's
 * button through the description dialog to a callback, which notes the name and pops the picker.
 * Both groups share the global tables, so the fixtures clear them between tests.
 */
#include <gtest/gtest.h>

#include "script_kit.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console_capture.h"
#include "screen_kit.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/cyoa.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "framework/core/error.h"
#include "src/gamemodes.h"
#include "src/graphics.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/perks.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "world_kit.h"

namespace {


// Boots the script system for each test and then empties the tables, so counts and indices in the
// tests start at 0. Words defined by one script_do call stay usable in later calls of the same
// test.
class Perks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::boot_scripts());
        perks_init();  // the sample scripts' own perks and modes are not ours
        gamemodes_init();
    }
    void TearDown() override { script_reset(); }
    static std::string stack() { return script_stack_text(sys()); }
    static const std::string &console() { return console_captured(); }
};

TEST_F(Perks, DefinitionWordsFillTheTables) {
    // The last clause selects Tough again by name and reads its description, which is why exactly
    // one string is left on the stack and the count stays at 2.
    ASSERT_EQ(script_do(": boost 1 ; perkdef{ \"Tough\" $perk \"Hard to kill.\" $desc 2 lvl ' boost applyword "
                        "\"Lucky\" $perk -3 lvl 1 lock \"Tough\" $perk desc@ "
                        "\"Grumpy\" $trait \"Moans.\" $desc }"),
              0)
        << console();
    EXPECT_EQ(stack(), "s:Hard to kill.");
    ASSERT_EQ(perk_count(), 2);  // $perk twice with one name edits the first record
    ASSERT_EQ(trait_count(), 1);
    EXPECT_STREQ(perk_info(0)->name, "Tough");
    EXPECT_EQ(perk_info(0)->lvl, 2);
    EXPECT_NE(perk_info(0)->applyword, 0u);
    EXPECT_EQ(perk_info(1)->lvl, 0);  // negative levels are stored as 0
    EXPECT_EQ(perk_info(1)->lock, 1);
    // With two records, 3 mod 2 is 1. Index -1 must also give 1, whereas C++'s own remainder would
    // give -1, so negative indices have to be wrapped upwards.
    EXPECT_EQ(perk_info(3), perk_info(1));  // i mod count
    EXPECT_EQ(perk_info(-1), perk_info(1));
    EXPECT_STREQ(trait_info(0)->desc, "Moans.");
    EXPECT_EQ(perkntrait_find(PERK_KIND_PERK, "Lucky"), perk_info(1));
    // Names are compared with case, and each kind is searched only in its own table: Tough is a
    // perk, so the trait search below returns null.
    EXPECT_EQ(perkntrait_find(PERK_KIND_PERK, "lucky"), nullptr);
    EXPECT_EQ(perkntrait_find(PERK_KIND_TRAIT, "Tough"), nullptr);
    EXPECT_EQ(perkntrait_find(PERK_KIND_TRAIT, "Grumpy"), trait_info(0));
    EXPECT_EQ(perkntrait_find(PERK_KIND_PERK, nullptr), nullptr);
}

TEST_F(Perks, WordsWithoutACurrentRecordDoNothing) {
    // No $perk or $trait comes first, so there is no record to write to. The words still take
    // their operands: only the empty string pushed by desc@ remains on the stack.
    ASSERT_EQ(script_do("perkdef{ \"x\" $desc 4 lvl 1 lock ' dup applyword desc@ }"), 0) << console();
    EXPECT_EQ(stack(), "s:");
    EXPECT_EQ(perk_count(), 0);
    EXPECT_STREQ(perk_info(5)->name, "");  // the first, cleared record
    ASSERT_EQ(script_do("gamedef{ \"x\" $desc 4 icon 1 locked ' dup applyword }"), 0) << console();
    EXPECT_EQ(gamemode_count(), 0);
    EXPECT_EQ(gamemode_info(0)->icon, 0);
}

TEST_F(Perks, LongTextsAreCutAndKept) {
    // Both texts are longer than their fields: 45 characters are cut to 39 and 300 to 255. The
    // script gives the full 45-character name twice, so the lookup must match it against the
    // stored, cut form.
    const std::string name(45, 'n'), desc(300, 'd');
    ASSERT_EQ(scriptf_do("perkdef{ \"%s\" $perk \"%s\" $desc \"%s\" $perk }", name.c_str(), desc.c_str(),
                         name.c_str()),
              0)
        << console();
    EXPECT_EQ(perk_count(), 1);  // the cut name finds its record again
    EXPECT_EQ(std::string(perk_info(0)->name), name.substr(0, 39));
    EXPECT_EQ(std::string(perk_info(0)->desc), desc.substr(0, 255));
}

TEST_F(Perks, FullTablesAbortWithTheirTexts) {
    struct Row {
        const char *define;  // one new record named by the number on the stack
        const char *full;
        int max;
        int32_t (*count)();
    };
    // The rows run in order without clearing anything between them. The trait row therefore starts
    // with a full perk table, which shows that the two limits are counted separately.
    const Row rows[] = {
        {"perkdef{ \"p%d\" $perk }", "OUT OF PERK SPACE\n", PERKS_MAX, perk_count},
        {"perkdef{ \"t%d\" $trait }", "OUT OF TRAIT SPACE\n", PERKS_MAX, trait_count},
        {"gamedef{ \"m%d\" $mode }", "OUT OF GAME MODE SPACE\n", GAME_MODES_MAX, gamemode_count},
    };
    for (const Row &r : rows) {
        char text[64];
        for (int i = 0; i < r.max; ++i) {
            std::snprintf(text, sizeof text, r.define, i);
            ASSERT_EQ(script_do(text), 0) << r.full << console();
        }
        ASSERT_EQ(r.count(), r.max);
        // One name more than the table holds, numbered r.max so that it differs from 0 to r.max -
        // 1 and cannot select an existing record.
        std::snprintf(text, sizeof text, r.define, r.max);
        EXPECT_EQ(script_do(text), FS_ERR_USER) << r.full;
        EXPECT_NE(console().find(r.full), std::string::npos) << r.full;
        EXPECT_EQ(r.count(), r.max);
    }
    // After the refused definitions no record is current, so a later $desc or lvl could not write
    // into the last valid one.
    EXPECT_EQ(perkntrait_current(), nullptr);
    EXPECT_EQ(game_mode.current, nullptr);
}

// Names already in the table are no new records; game modes may repeat.
TEST_F(Perks, OldNamesNeverCountAgainstTheLimit) {
    // Fills the perk table to its limit, so that p0 below can only succeed by finding the old
    // record rather than adding one.
    for (int i = 0; i < PERKS_MAX; ++i) ASSERT_EQ(scriptf_do("perkdef{ \"p%d\" $perk }", i), 0);
    EXPECT_EQ(script_do("perkdef{ \"p0\" $perk 2 lvl }"), 0) << console();
    EXPECT_EQ(perk_info(0)->lvl, 2);
    EXPECT_EQ(script_do("gamedef{ \"Same\" $mode \"Same\" $mode }"), 0);
    EXPECT_EQ(gamemode_count(), 2);
}

// The meter has three marks, and level + 1 of them are filled, held between 1 and 3. Level 1 gives
// two filled and one empty; -3 reads like 0, and 5 like 2.
TEST_F(Perks, LevelMeter) {
    const struct {
        int32_t lvl;
        const char *meter;
    } rows[] = {{-3, "\034\264\264"}, {0, "\034\264\264"}, {1, "\034\034\264"}, {2, "\034\034\034"}, {5, "\034\034\034"}};
    for (const auto &r : rows) {
        // Three marks and the terminating zero.
        char m[4];
        perk_level_meter(r.lvl, m);
        EXPECT_STREQ(m, r.meter) << r.lvl;
    }
}

TEST_F(Perks, FindWordsPushTheApplyWord) {
    ASSERT_EQ(script_do(": boost 41 ; perkdef{ \"Tough\" $perk ' boost applyword \"Bare\" $perk "
                        "\"Grumpy\" $trait ' boost applyword }"),
              0)
        << console();
    // The first two finds push a word that execute runs, leaving 41 each time. The other three
    // push 0: Bare has no apply word, Tough is not a trait, and nobody does not exist.
    ASSERT_EQ(script_do("\"Tough\" perk-find execute \"Grumpy\" trait-find execute \"Bare\" perk-find "
                        "\"Tough\" trait-find \"nobody\" perk-find"),
              0)
        << console();
    EXPECT_EQ(stack(), "i:41 i:41 i:0 i:0 i:0");
}

TEST_F(Perks, ModeWordsAndTheChosenModesApplyWord) {
    // run-mode executes the chosen mode's word only when it is not 0. For a mode without one, the
    // 0 itself stays on the stack, which is the i:0 in the rows below.
    ASSERT_EQ(script_do(": easy 1 ; : hard 2 ; : run-mode gamemode_applyword dup if execute then ; gamedef{ \"Easy\" $mode \"Relaxed.\" $desc 77 icon ' easy applyword "
                        "\"Hard\" $mode 1 locked ' hard applyword \"Bare\" $mode }"),
              0)
        << console();
    ASSERT_EQ(gamemode_count(), 3);
    EXPECT_EQ(gamemode_info(0)->icon, 77);
    EXPECT_STREQ(gamemode_info(0)->desc, "Relaxed.");
    // Selections outside 0 to 2 are held to the nearest end: -5 answers as Easy, and 99 as Bare,
    // with no word and no lock.
    const struct {
        int32_t selected;
        const char *stack;
        int32_t locked;
    } rows[] = {{0, "i:1", 0}, {1, "i:2", 1}, {2, "i:0", 0}, {-5, "i:1", 0}, {99, "i:0", 0}};
    for (const auto &r : rows) {
        session.gamemode_start = r.selected;
        ASSERT_EQ(script_do("run-mode"), 0) << console();
        EXPECT_EQ(stack(), r.stack) << r.selected;
        // Removes the round's single result, so the next row compares a stack holding only its own
        // value.
        ASSERT_EQ(script_do("drop"), 0);
        EXPECT_EQ(gamemode_is_locked(), r.locked) << r.selected;
    }
    // With one mode every index is mode 0.
    ASSERT_EQ(script_do("gamedef{ init \"Only\" $mode ' hard applyword }"), 0);
    EXPECT_EQ(gamemode_applyword(5), gamemode_info(0)->applyword);
}


// ---------------------------------------------------------------- the picker, by clicks

void perks_base_enter() {}
// A state that does nothing, placed under the picker so that leaving the picker can be recognised
// by this state being current again.
STATE perks_base_state = {perks_base_enter, nullptr, nullptr, nullptr};

std::vector<std::string> accepted;  // names the picker handed on
// Stands in for the game's reaction to a chosen record. The callback itself has to pop the picker;
// the picker does not leave on its own after Good.
void record_pick(const PERKDEF *rec) {
    accepted.push_back(rec->name);
    main_state_pop();
}

// Runs the picker in a real window with loaded sheets. Tests fill a table, call open, and then use
// click or answer, which find buttons by caption and let enough ticks pass before the next click.
class Picker : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        settings[SET_GRAIN] = 0;
        layout_compute(zov_w(), zov_h());
        accepted.clear();
        zov_ticks = 1000;
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&perks_base_state);
    }
    void TearDown() override {
        kit::close_sheets();
        kit::reset_shell();
        // fill writes to the global tables without going through scripts, so they must be emptied
        // here. The test of an empty table relies on it.
        perks_init();
    }
    // Writes n records named P1, P2 and so on, or T1, T2 for traits. locked_from is a zero-based
    // index: fill(kind, 2, 1) locks only the second record, while the default lies beyond the
    // sizes used here and locks none.
    static void fill(int kind, int n, int locked_from = 1000) {
        PERKDEF *table = kind ? perks.trait : perks.perk;
        for (int i = 0; i < n; ++i) {
            std::snprintf(table[i].name, sizeof table[i].name, "%s%d", kind ? "T" : "P", i + 1);
            std::snprintf(table[i].desc, sizeof table[i].desc, "About %d.", i + 1);
            table[i].lock = i >= locked_from;
            // Levels repeat 0, 1, 2, so P3 has level 2.
            table[i].lvl = i % 3;
        }
        (kind ? perks.trait_count : perks.perk_count) = n;
    }
    // The kind and the callback are set before the push, so the picker is entered with both in
    // place. A test that wants another callback must set it after this call.
    static void open(int kind) {
        perkntrait_select(kind);
        perkntrait_set_callback(record_pick);
        main_state_push(&perkntrait_state);
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    }
    // A failed ASSERT here returns only from this helper, not from the test that called it, so
    // later expectations in that test still run.
    static void click(const char *caption) {
        BUTTON *b = kit::find(caption);
        ASSERT_NE(b, nullptr) << caption;
        kit::click(b);
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    }
    // The record names on the page, top to bottom.
    static std::vector<std::string> page() {
        std::vector<std::string> out;
        for (int i = 0; i < buttons_count(); ++i) {
            const char *t = button_get(i)->text;
            // Keeps captions made of P or T followed by a digit. That leaves out the arrows and
            // the title, and buttons without text are skipped.
            if (t && (t[0] == 'P' || t[0] == 'T') && t[1] >= '0' && t[1] <= '9') out.push_back(t);
        }
        return out;
    }
    // The description of a record, answered with one of its choices.
    static void answer(const char *record, const char *choice) {
        click(record);
        ASSERT_EQ(state_current(), &cyoa_state_resume);
        kit::tick(12);
        // Looks the choice up again in each round, as it may not be there yet, and stops as soon
        // as the dialog is no longer the current state.
        for (int i = 0; i < 3 && state_current() == &cyoa_state_resume; ++i) {
            if (BUTTON *b = kit::find(choice)) kit::click(b);
            kit::tick(3);
        }
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    }
    static bool has(const char *caption) { return kit::find(caption) != nullptr; }
};

TEST_F(Picker, PagesOfEight) {
    fill(PERK_KIND_PERK, 9);
    open(PERK_KIND_PERK);
    EXPECT_TRUE(has("SELECT PERK"));
    EXPECT_EQ(page(), (std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8"}));
    EXPECT_FALSE(has("\213\213"));
    click("\216\216");
    // perk_page holds the index of the first record shown, not a page number. The second page of
    // nine records starts at 8 and shows just P9.
    EXPECT_EQ(perks.perk_page, 8);
    EXPECT_EQ(page(), (std::vector<std::string>{"P9"}));
    EXPECT_FALSE(has("\216\216"));  // the last page
    click("\213\213");
    EXPECT_EQ(perks.perk_page, 0);
    EXPECT_EQ(page().size(), 8u);
    kit::render();
    kit::save_png("perk_picker.png");
}

// A layout refresh while the picker shows rebuilds its page from the table as it is now.
TEST_F(Picker, ARefreshedLayoutRebuildsThePage) {
    fill(PERK_KIND_PERK, 3);
    open(PERK_KIND_PERK);
    EXPECT_EQ(page().size(), 3u);
    fill(PERK_KIND_PERK, 9);
    // The table has grown to nine while the picker shows three. The flag makes the next tick
    // rebuild the page, which now holds eight records and a forward arrow.
    session.refresh_layout = 1;
    kit::tick(1);
    EXPECT_EQ(page().size(), 8u);
    EXPECT_TRUE(has("\216\216"));
}

TEST_F(Picker, ThePageStartStaysWithin0To24) {
    fill(PERK_KIND_TRAIT, 32);
    // 24 is the last full start for 32 records: 24 + 8 = 32, so T25 to T32 are shown and there is
    // no forward arrow.
    perks.trait_page = 24;
    open(PERK_KIND_TRAIT);
    EXPECT_TRUE(has("SELECT TRAIT"));
    EXPECT_EQ(page().front(), "T25");
    EXPECT_FALSE(has("\216\216"));
    EXPECT_EQ(perks.perk_page, 0);  // each table keeps its own page
    click("\213\213");  // back from the last start is one page, not to the first
    EXPECT_EQ(perks.trait_page, 16);
    EXPECT_EQ(page().front(), "T17");
    // A start one past the first record still leaves one behind: the back arrow shows.
    kit::switch_to(&perks_base_state);
    perks.trait_page = 1;
    open(PERK_KIND_TRAIT);
    EXPECT_EQ(page().front(), "T2");
    EXPECT_TRUE(has("\213\213"));
}

TEST_F(Picker, OnlyTheLowBitOfTheKindCounts) {
    fill(PERK_KIND_TRAIT, 2);
    // The extra bit must not matter: the trait table opens as it would with the plain kind.
    open(PERK_KIND_TRAIT | 2);
    EXPECT_TRUE(has("SELECT TRAIT"));
    EXPECT_EQ(page(), (std::vector<std::string>{"T1", "T2"}));
}

TEST_F(Picker, GoodHandsTheRecordOnAndNopeLeavesTheSelection) {
    fill(PERK_KIND_PERK, 3);
    open(PERK_KIND_PERK);
    // Nope closes the dialog without running the callback, so the same picker page is back and P2
    // can be chosen again.
    answer("P2", "Nope");
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(state_current(), &perkntrait_state);
    EXPECT_EQ(page().size(), 3u);
    answer("P2", "Good");
    EXPECT_EQ(accepted, (std::vector<std::string>{"P2"}));
    EXPECT_EQ(state_current(), &perks_base_state);  // the callback popped the picker
}

TEST_F(Picker, TheDialogShowsTheDescriptionAndTheLevel) {
    fill(PERK_KIND_PERK, 3);
    open(PERK_KIND_PERK);
    click("P3");  // lvl 2: three filled marks
    EXPECT_STREQ(cyoa_info.title, "P3 \034\034\034");
    EXPECT_STREQ(cyoa_info.text, "About 3.");
    EXPECT_EQ(perkntrait_current(), &perks.perk[2]);
    // The dialog is still open, as no choice was clicked. Its data is cleared and the base state
    // restored before the trait picker is opened.
    cyoa_reset();
    main_state_switch(&perks_base_state);
    fill(PERK_KIND_TRAIT, 2);
    open(PERK_KIND_TRAIT);
    click("T1");
    EXPECT_STREQ(cyoa_info.title, "T1");  // traits have no level
}

TEST_F(Picker, ALockedRecordOnlySaysNuts) {
    fill(PERK_KIND_PERK, 2, 1);
    open(PERK_KIND_PERK);
    click("P2");
    ASSERT_EQ(cyoa_info.count, 1);
    EXPECT_STREQ(cyoa_info.choices[0].text, "Nuts");
    // Leaves the dialog without answering, after looking at its only choice. The record is then
    // opened a second time to go through Nuts by a click.
    main_state_pop();
    main_state_switch(&perkntrait_state);
    kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    answer("P2", "Nuts");
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(state_current(), &perkntrait_state);
}

TEST_F(Picker, GoodWithoutACallbackLeavesThePickerAsItIs) {
    fill(PERK_KIND_PERK, 2);
    open(PERK_KIND_PERK);
    // open installs record_pick, so the callback has to be removed after it. Good then has nobody
    // to hand the record to: the picker stays and P1 remains the current record.
    perkntrait_set_callback(nullptr);
    answer("P1", "Good");
    EXPECT_EQ(state_current(), &perkntrait_state);
    EXPECT_EQ(perkntrait_current(), &perks.perk[0]);
}

// The arrows stand in the layout's first and last columns, either side of the
// records' column; a record's click is answered as handled.
TEST_F(Picker, TheArrowsFlankTheRecords) {
    fill(PERK_KIND_PERK, 20);
    // Starting at 8 of 20 records shows P9 to P16, with records on both sides, so both arrows are
    // present.
    perks.perk_page = 8;
    open(PERK_KIND_PERK);
    BUTTON *prev = kit::find("\213\213"), *next = kit::find("\216\216"), *rec = kit::find("P9");
    ASSERT_TRUE(prev && next && rec);
    EXPECT_LT(prev->x, rec->x);
    // The records' column lies midway between the arrows: the two x values add up to twice the
    // record's.
    EXPECT_FLOAT_EQ(prev->x + next->x, 2 * rec->x);
    EXPECT_FLOAT_EQ(prev->h, next->h);  // both two rows high
    // The bounds around 2 leave room for the gap between rows, which a two-row button covers and a
    // one-row button does not.
    EXPECT_GT(next->h, 1.5f * rec->h);
    EXPECT_LT(next->h, 2.5f * rec->h);
    EXPECT_EQ(rec->callback(rec, BUTTON_MSG_CLICK), 1);
}

// The glyphs a caption plots in colour, each with the pen's x.
std::vector<std::pair<char, float>> perk_glyphs;
// Called for each sprite plotted while a caption is drawn. Sprites outside the font are ignored,
// and so are black ones, whose colour sums to 0. The sprite id is turned back into a character by
// its offset from the font's first id.
void perk_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    perk_glyphs.emplace_back(static_cast<char>(id - font6x8.first_id + font6x8.first_char), turtle.x);
}
// Draws one button's caption with the recorder in place and returns the x of the first coloured
// plot of the glyph. The recorder is removed right after, or later drawing would go on filling the
// list.
float glyph_x(BUTTON *b, char glyph) {
    perk_glyphs.clear();
    sprite_set_plot_recorder(perk_glyph, nullptr);
    b->callback(b, BUTTON_MSG_CAPTION);
    sprite_set_plot_recorder(nullptr, nullptr);
    for (const auto &g : perk_glyphs)
        if (g.first == glyph) return g.second;
    // A value far off any screen, so a missing glyph fails the distance checks. Were both glyphs
    // missing, their distance would be 0, which fails too.
    return -1e9f;
}

// A locked perk shows its lock 40 units in from the button's right half-width
// and three bars after it; a locked trait shows only the lock, 16 units in.
TEST_F(Picker, LocksStandWhereEachTableSays) {
    const char lock = PERK_LOCK_GLYPH;
    // A lock of its own, not the weapon slots' preferred mark, which reads as a dagger.
    EXPECT_NE(static_cast<uint8_t>(lock), 181);
    fill(PERK_KIND_PERK, 1, 0);
    open(PERK_KIND_PERK);
    BUTTON *perk = kit::find("P1");
    ASSERT_NE(perk, nullptr);
    const float perk_lock = glyph_x(perk, lock), bars = glyph_x(perk, '\235');
    // The bars start 12 units after the lock, scaled like the rest of the layout.
    EXPECT_FLOAT_EQ(bars - perk_lock, 12 * global_scale);
    main_state_switch(&perks_base_state);
    fill(PERK_KIND_TRAIT, 1, 0);
    open(PERK_KIND_TRAIT);
    BUTTON *trait = kit::find("T1");
    ASSERT_NE(trait, nullptr);
    // The perk's lock is 40 units in and the trait's 16, so the trait's stands 40 - 16 = 24 units
    // further right, given buttons at the same place.
    EXPECT_FLOAT_EQ(glyph_x(trait, lock) - perk_lock, 24 * global_scale);
}

TEST_F(Picker, AnEmptyTableShowsNoRecordsAndNoPages) {
    // No fill comes first, so the trait count is 0. The title must still appear, and the way out
    // is the default back button, which does not run the callback.
    open(PERK_KIND_TRAIT);
    EXPECT_TRUE(has("SELECT TRAIT"));
    EXPECT_TRUE(page().empty());
    EXPECT_FALSE(has("\213\213"));
    EXPECT_FALSE(has("\216\216"));
    // The back arrow leaves it with nothing chosen.
    kit::click(main_default_back_button());
    kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    EXPECT_EQ(state_current(), &perks_base_state);
    EXPECT_TRUE(accepted.empty());
}

}  // namespace
