// The dialog: its builders and results, then the real thing in a window,
// driven by clicks.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/character.h"
#include "src/console.h"
#include "src/cyoa.h"
#include "src/cursor.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/settings.h"
#include "tests/src/screen_kit.h"

namespace {

// --- builders and results, without a window

class CyoaBuild : public ::testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        kit::use_layout();
    }
    void TearDown() override {
        kit::reset_shell();
        cyoa_reset();
    }
};

TEST_F(CyoaBuild, StartFillsTheDefaultsAndPushesOneDialog) {
    STATE under = {};
    main_state_switch(&under);
    cyoa_start(nullptr);
    EXPECT_STREQ(cyoa_info.title, "Choose UR Fate");
    EXPECT_STREQ(cyoa_info.text, "Nothing going on here.");
    EXPECT_STREQ(cyoa_info.choices[0].text, "OK");
    EXPECT_EQ(cyoa_info.choices[0].iconid, icons16_id + 2);
    EXPECT_EQ(cyoa_info.clickspeed, 30);
    EXPECT_EQ(cyoa_info.fade, 10);
    EXPECT_EQ(cyoa_info.count, 0);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&under, &cyoa_state_resume}));
    EXPECT_TRUE(cyoa_is_active());

    cyoa_set_text("again");  // a second start refills the same dialog
    cyoa_start(nullptr);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&under, &cyoa_state_resume}));
    EXPECT_STREQ(cyoa_info.text, "Nothing going on here.");
}

TEST_F(CyoaBuild, TheConsoleAndADialogUnderItArePoppedFirst) {
    STATE under = {};
    main_state_switch(&under);
    cyoa_start(nullptr);
    main_state_push(&console_state);
    cyoa_start(nullptr);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&under, &cyoa_state_resume}));
}

TEST_F(CyoaBuild, FifthChoiceOverflowsAndSettersStop) {
    cyoa_start(nullptr);
    for (int i = 0; i < 4; ++i) {
        CYOA_CHOICE *c = cyoa_add_choice();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->index, i);
        EXPECT_STREQ(c->text, "OK");
        EXPECT_EQ(c->iconid, icons16_id + 21);
        cyoa_set_choice_text(("choice " + std::to_string(i)).c_str());
    }
    EXPECT_EQ(cyoa_add_choice(), nullptr);
    EXPECT_EQ(cyoa_info.overflow, 1);
    EXPECT_EQ(cyoa_set_choice_text("late"), nullptr);
    EXPECT_EQ(cyoa_set_choice_id(9), nullptr);
    EXPECT_STREQ(cyoa_info.choices[3].text, "choice 3");
    EXPECT_EQ(cyoa_info.count, 4);
}

TEST_F(CyoaBuild, TextsAreCutToTheirFields) {
    cyoa_start(nullptr);
    const std::string long_text(6000, 'x');
    cyoa_set_title(long_text.c_str());
    EXPECT_EQ(std::strlen(cyoa_info.title), 40u);
    cyoa_set_title_popup_button(long_text.c_str(), nullptr);
    EXPECT_EQ(std::strlen(cyoa_info.title_popup_label), 40u);
    cyoa_set_text(long_text.c_str());
    EXPECT_EQ(std::strlen(cyoa_info.text), 4999u);
    cyoa_set_text("abc");
    cyoa_append_text(long_text.c_str());
    EXPECT_EQ(std::strlen(cyoa_info.text), 4999u);
    EXPECT_EQ(std::string(cyoa_info.text, 4), "abcx");
    cyoa_add_choice();
    cyoa_set_choice_text(long_text.c_str());
    EXPECT_EQ(std::strlen(cyoa_info.choices[0].text), 79u);
    cyoa_set_clickspeed(256 + 7);
    EXPECT_EQ(cyoa_info.clickspeed, 7);
}

TEST_F(CyoaBuild, YesNoAndTheResultQueries) {
    cyoa_yesno("Sure?", "DELETE", "Keep", nullptr);
    ASSERT_EQ(cyoa_info.count, 2);
    EXPECT_STREQ(cyoa_info.choices[0].text, "Keep");
    EXPECT_EQ(cyoa_info.choices[0].iconid, icons16_id + 3);
    EXPECT_STREQ(cyoa_info.choices[1].text, "DELETE");
    EXPECT_EQ(cyoa_info.choices[1].id, 1);
    EXPECT_EQ(cyoa_info.choices[1].iconid, icons16_id + 2);
    for (int picked : {-1, 4, 1000}) {
        cyoa_info.picked = picked;
        EXPECT_EQ(cyoa_chosen_id(), 0);
        EXPECT_EQ(cyoa_chosen_charid(), 0);
        EXPECT_EQ(cyoa_chosen_text(), nullptr);
    }
    cyoa_info.picked = 1;
    EXPECT_EQ(cyoa_chosen_id(), 1);
    EXPECT_STREQ(cyoa_chosen_text(), "DELETE");
    EXPECT_EQ(cyoa_show(), 1);
}

// A console at the bottom of the stack stays under the dialog: nothing is popped past it.
TEST_F(CyoaBuild, AConsoleAtTheBottomStaysUnderTheDialog) {
    main_state_switch(&console_state);
    ASSERT_EQ(main_state_index(), 0);
    cyoa_start(nullptr);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&console_state, &cyoa_state_resume}));
}

// A dialog counts as up on the tick of its last update and the one after, then no longer.
TEST_F(CyoaBuild, ActiveUntilTheTickAfterItsLastUpdate) {
    cyoa_info.stamp = 100;
    for (int32_t now : {99, 100, 101, 102}) {
        zov_ticks = now;
        EXPECT_EQ(cyoa_is_active() != 0, now == 100 || now == 101) << now;
    }
}

// --- in a window

STATE *base = nullptr;
float base_seen[3];  // the pen colour the state under the dialog drew with
void under_render() {
    base_seen[0] = turtle.r, base_seen[1] = turtle.g, base_seen[2] = turtle.b;
    glDisable(GL_TEXTURE_2D);
    glColor4f(turtle.r, turtle.g, turtle.b, 1);
    glRectf(0, static_cast<float>(kit::WIN_H - 6), 6, static_cast<float>(kit::WIN_H));
    glEnable(GL_TEXTURE_2D);
}
STATE cyoa_base_state = {nullptr, nullptr, under_render, nullptr};

std::vector<int> handled;  // choice indices in handler order
int32_t handled_tick = 0;
void record_choice(CYOA_CHOICE *c) {
    handled.push_back(c->index);
    handled_tick = zov_ticks.load();
}
void reopen(CYOA_CHOICE *) {
    cyoa_start(nullptr);
    cyoa_set_text("next");
}

class CyoaScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        layout_compute(zov_w(), zov_h());
        settings[SET_FAST_TEXT] = 0;
        settings[SET_GLITCH] = 0;
        zov_ticks = 5000;
        handled.clear();
        base = &cyoa_base_state;
        kit::switch_to(base);
        turtle_set_rgba(1, 1, 1, 1);
    }
    void TearDown() override {
        kit::close_sheets();
        kit::reset_shell();
        cyoa_reset();
    }
    static std::vector<BUTTON *> choices() {
        std::vector<BUTTON *> out;
        for (int i = 0; i < buttons_count(); i++)
            if (button_get(i)->callback == cyoa_btn_choice || button_get(i)->callback == cyoa_more_btn)
                out.push_back(button_get(i));
        return out;
    }
    // Past the fade-in and the typing.
    static void settle() {
        kit::tick(11);
        cyoa_info.typed = cyoa_info.length;
        kit::tick();
    }
};

TEST_F(CyoaScreen, ChoicesAreLaidOutByCount) {
    const float mid = kit::WIN_W / 2.0f;
    float one_row = 0;  // the choices' height while they take one row
    for (int count = 0; count <= 3; ++count) {
        cyoa_start(nullptr);
        for (int i = 0; i < count; ++i) cyoa_add_choice();
        settle();
        const std::vector<BUTTON *> b = choices();
        ASSERT_EQ(b.size(), static_cast<size_t>(count ? count : 1)) << count;
        if (count == 0) one_row = b[0]->y;
        if (count <= 2) {
            EXPECT_FLOAT_EQ(b[0]->y, one_row) << count;  // up to two choices share one row
        } else {
            EXPECT_LT(b[0]->y, one_row);
        }
        if (count <= 1) {
            EXPECT_NEAR(b[0]->x, mid, 1.0f) << count;
            EXPECT_STREQ(b[0]->text, "OK");
            if (count == 0) {
                EXPECT_EQ(cyoa_info.choices[0].iconid, icons16_id + 2);
            }
        } else {
            EXPECT_FLOAT_EQ(b[0]->y, b[1]->y);
            EXPECT_LT(b[0]->x, mid);
            EXPECT_GT(b[1]->x, mid);
        }
        if (count == 3) {
            EXPECT_FLOAT_EQ(b[2]->y - b[0]->y, 4 * 8 * global_scale);  // a row four lines of text tall
            EXPECT_FLOAT_EQ(b[2]->x, b[0]->x);
        }
        cyoa_info.clickspeed = 1;
        kit::click(b[0]);
        EXPECT_EQ(state_current(), base) << count;
    }
}

TEST_F(CyoaScreen, AClickWhileTypingShowsAllOfIt) {
    cyoa_start(nullptr);
    cyoa_set_text("A rather long line of text that takes a while to type out.");
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    kit::tick(12);
    ASSERT_LT(cyoa_info.typed, cyoa_info.length);
    EXPECT_TRUE(cyoa_is_typing());
    kit::click(choices()[0]);
    EXPECT_EQ(cyoa_info.typed, cyoa_info.length);
    EXPECT_TRUE(handled.empty());  // that click only finished the text
    EXPECT_EQ(state_current(), &cyoa_state_resume);
}

TEST_F(CyoaScreen, ClickspeedSetsTheBlinkAndZeroActsAsOne) {
    for (int speed : {30, 1, 0}) {
        handled.clear();
        cyoa_start(nullptr);
        cyoa_add_choice();
        cyoa_set_choice_func(record_choice);
        cyoa_set_clickspeed(speed);
        settle();
        BUTTON *b = choices()[0];
        const int x = static_cast<int>(b->x), y = static_cast<int>(b->y);
        kit::mouse_down(x, y);
        kit::tick();
        kit::mouse_up(x, y);
        kit::tick();
        const int32_t clicked = zov_ticks.load();
        kit::tick(40);
        ASSERT_EQ(handled, (std::vector<int>{0})) << speed;
        EXPECT_EQ(handled_tick - clicked, speed > 1 ? speed - 1 : 0) << speed;
        EXPECT_EQ(state_current(), base);
    }
}

// A tap (press and release within one tick) at the default click speed, and
// a rebuild of the layout during the blink: the blinking choice is the one run.
TEST_F(CyoaScreen, ATapAndARebuildDuringTheBlinkRunTheChoiceTapped) {
    for (bool rebuild : {false, true}) {
        handled.clear();
        cyoa_start(nullptr);
        cyoa_add_choice();
        cyoa_set_choice_text("NO");
        cyoa_set_choice_func(record_choice);
        cyoa_add_choice();
        cyoa_set_choice_text("YES");
        cyoa_set_choice_id(7);
        cyoa_set_choice_func(record_choice);
        settle();
        BUTTON *yes = choices()[1];
        const int x = static_cast<int>(yes->x), y = static_cast<int>(yes->y);
        kit::mouse_down(x, y);
        kit::mouse_up(x, y);
        kit::tick(5);
        ASSERT_GT(cyoa_info.blink, 0) << rebuild;
        if (rebuild) session.refresh_layout = 1;
        kit::tick(40);
        EXPECT_EQ(handled, (std::vector<int>{1})) << rebuild;
        EXPECT_EQ(cyoa_chosen_id(), 7) << rebuild;
        EXPECT_EQ(state_current(), base) << rebuild;
    }
}

// Esc runs whichever choice is the esc default, as a click on it would.
TEST_F(CyoaScreen, EscRunsTheEscDefaultChoice) {
    for (int esc : {0, 1}) {
        handled.clear();
        cyoa_start(nullptr);
        for (int i = 0; i < 2; ++i) {
            cyoa_add_choice();
            cyoa_set_choice_func(record_choice);
            if (i == esc) cyoa_set_choice_esc_default(1);
        }
        cyoa_set_clickspeed(1);
        settle();
        kit::key(SDLK_ESCAPE);
        kit::tick(5);
        EXPECT_EQ(handled, (std::vector<int>{esc})) << esc;
        EXPECT_EQ(state_current(), base) << esc;
    }
}

TEST_F(CyoaScreen, AHandlerThatOpensADialogGivesResumeElseEnd) {
    kit::record_events();
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_set_choice_func(reopen);
    cyoa_set_clickspeed(1);
    settle();
    kit::click(choices()[0]);
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    EXPECT_STREQ(cyoa_info.text, "next");
    cyoa_set_clickspeed(1);
    settle();
    kit::click(choices()[0]);  // no handler at all: just closes
    EXPECT_EQ(state_current(), base);
    main_deliver_events();  // the state beneath has no update of its own
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_CYOA_RESUME, MAIN_EVENT_CYOA_END}));
    kit::stop_events();
}

TEST_F(CyoaScreen, ALongTextPagesByMoreToItsChoices) {
    std::string text;
    while (text.size() < 4999) text += "word ";
    cyoa_start(nullptr);
    cyoa_set_text(text.c_str());
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    kit::tick(11);
    int pages = 0;
    while (pages < 400) {
        std::vector<BUTTON *> b = choices();
        ASSERT_EQ(b.size(), 1u);
        if (b[0]->id != -1) break;
        EXPECT_STREQ(b[0]->text, "MORE...");
        ++pages;
        kit::click(b[0]);  // finishes the typing
        kit::click(b[0]);  // the next page
    }
    EXPECT_GT(pages, 1);
    EXPECT_LT(pages, 400);
    EXPECT_STREQ(choices()[0]->text, "OK");
    EXPECT_LE(cyoa_info.textp, cyoa_info.text + text.size());
}

// The next page starts past what fitted, at least one character on, at its
// first word: the blanks and line ends where the last one stopped are skipped.
TEST_F(CyoaScreen, TheNextPageStartsPastWhatFittedAtItsFirstWord) {
    const struct {
        const char *text;
        int32_t fit;
        const char *next;
    } rows[] = {{"abc def", 0, "bc def"}, {"abc def", 3, "def"},   {"abc\ndef", 3, "def"},
                {"abc\tdef", 3, "def"},  {"abc\rdef", 3, "def"}, {"abc \r\n\t def", 3, "def"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        cyoa_start(nullptr);
        cyoa_set_text(r.text);
        cyoa_add_choice();
        kit::tick(11);
        cyoa_info.typed = cyoa_info.length;
        cyoa_info.fit_length = r.fit;
        BUTTON fake{};
        fake.id = -1;
        cyoa_more_btn(&fake, BUTTON_MSG_CLICK);
        EXPECT_STREQ(cyoa_info.textp, r.next);
    }
}

// The choices come up when the fade-in ends, whatever its length: a fade of one tick included.
TEST_F(CyoaScreen, TheChoicesComeUpWhenTheFadeEnds) {
    for (int fade : {1, 2, 10}) {
        SCOPED_TRACE(fade);
        cyoa_start(nullptr);
        cyoa_add_choice();
        cyoa_set_fade(fade);
        kit::tick(fade - 1);
        EXPECT_TRUE(choices().empty());
        kit::tick();
        EXPECT_EQ(choices().size(), 1u);
    }
}

// Typing shows one character a tick, ten with fast text.
TEST_F(CyoaScreen, FastTextTypesTenCharactersATick) {
    for (int fast : {0, 1}) {
        SCOPED_TRACE(fast);
        settings[SET_FAST_TEXT] = fast;
        cyoa_start(nullptr);
        cyoa_set_text("A rather long line of text that takes a while to type out.");
        cyoa_add_choice();
        kit::tick(12);
        ASSERT_TRUE(cyoa_is_typing());
        const int32_t before = cyoa_info.typed;
        kit::tick();
        EXPECT_EQ(cyoa_info.typed - before, fast ? 10 : 1);
    }
    settings[SET_FAST_TEXT] = 0;
}

// Each choice shows its own icon; once one blinks, clicks on the others do
// nothing and only its caption shows.
std::vector<int> cyoa_glyphs;
void cyoa_record_glyph(const SPRITE *s, int, int, void *) { cyoa_glyphs.push_back(sprite_get_id(s)); }
TEST_F(CyoaScreen, DuringTheBlinkTheOtherChoicesAreOff) {
    cyoa_start(nullptr);
    cyoa_set_title("pick");
    cyoa_set_text("which?");
    for (const char *text : {"NO", "YES"}) {
        cyoa_add_choice();
        cyoa_set_choice_text(text);
        cyoa_set_choice_func(record_choice);
    }
    cyoa_info.choices[0].iconid = icons16_id + 3;
    cyoa_info.choices[1].iconid = icons16_id + 2;
    settle();
    const auto drawn = [](int id) {
        cyoa_glyphs.clear();
        sprite_set_plot_recorder(cyoa_record_glyph, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        return std::find(cyoa_glyphs.begin(), cyoa_glyphs.end(), id) != cyoa_glyphs.end();
    };
    EXPECT_TRUE(drawn(icons16_id + 3));
    EXPECT_TRUE(drawn(icons16_id + 2));
    kit::click(choices()[1]);
    ASSERT_GT(cyoa_info.blink, 5);
    const auto drew = [&](char c) { return drawn(font6x8.first_id + c - font6x8.first_char); };
    EXPECT_TRUE(drew('Y'));
    EXPECT_FALSE(drew('N'));
    kit::click(choices()[0]);
    kit::tick(40);
    EXPECT_EQ(handled, (std::vector<int>{1}));
}

// A choice with neither a handler nor a function goes to the callback the dialog was started with.
TEST_F(CyoaScreen, AChoiceWithoutAHandlerGoesToTheStartsCallback) {
    cyoa_start(record_choice);
    cyoa_add_choice();
    cyoa_add_choice();
    cyoa_set_clickspeed(1);
    settle();
    kit::click(choices()[1]);
    EXPECT_EQ(handled, (std::vector<int>{1}));
    EXPECT_EQ(state_current(), base);
}

// While the taken choice blinks the cursors stay off; a pause that begins
// during the blink still runs the choice blinking, whichever it is.
TEST_F(CyoaScreen, TheBlinkingChoiceRunsThroughAPauseWithTheCursorsOff) {
    for (int clicked : {0, 1}) {
        SCOPED_TRACE(clicked);
        handled.clear();
        cyoa_start(nullptr);
        for (int i = 0; i < 2; ++i) {
            cyoa_add_choice();
            cyoa_set_choice_func(record_choice);
        }
        settle();
        kit::click(choices()[static_cast<size_t>(clicked)]);
        ASSERT_GT(cyoa_info.blink, 1);
        kit::tick();
        for (int p = 0; p < 4; ++p) EXPECT_TRUE(cursor_is_disabled(p)) << p;
        session.global_delay = 1000;
        kit::tick(40);
        session.global_delay = 0;
        EXPECT_EQ(handled, (std::vector<int>{clicked}));
        EXPECT_EQ(state_current(), base);
    }
}

// The glitch look of the choices draws from a generator of its own: drawing
// a dialog over a mission leaves the game's generator where it was.
TEST_F(CyoaScreen, GlitchingChoicesLeaveTheGamesGeneratorAlone) {
    settings[SET_GLITCH] = 1;
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_add_choice();
    settle();
    for (int frame = 0; frame < 240; ++frame) {  // the rare looks come up within these
        kit::tick();
        const uint32_t before = mrand_seed;
        kit::render();
        ASSERT_EQ(mrand_seed, before) << frame;
    }
}

TEST_F(CyoaScreen, TheScreenBeneathIsDrawnHalfBright) {
    cyoa_start(nullptr);
    cyoa_set_text("Hello");
    settle();
    turtle_set_rgba(1, 1, 1, 1);
    kit::render();
    EXPECT_FLOAT_EQ(base_seen[0], 0.5f);
    const kit::Pixel p = kit::pixel(2, kit::WIN_H - 3);
    EXPECT_NEAR(p.r, 128, 3);
    EXPECT_NEAR(p.g, 128, 3);
    EXPECT_TRUE(kit::any_lit(0, 0, kit::WIN_W, kit::WIN_H / 2));  // the dialog itself
}

}  // namespace
namespace {
bool cyoa_popup_opened = false;
void cyoa_test_popup() { cyoa_popup_opened = true; }
// What a road event's choice does: tells what it found, the party's tabs on the title.
void cyoa_tell_found(CYOA_CHOICE *c) {
    record_choice(c);
    cyoa_start(nullptr);
    cyoa_set_title_popup_button("?", cyoa_test_popup);
    cyoa_set_text("Tins under the seats.");
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    cyoa_set_choice_esc_default(1);
}
}  // namespace

// Played on the keyboard: X takes the first choice, and on the dialog it
// opens, whose only choice is OK under a title with the tabs' button, X
// takes OK: the cursors start on the first choice, never on the title's button.
TEST_F(CyoaScreen, TheKeysCursorStartsOnTheFirstChoiceUnderATitleButton) {
    cyoa_popup_opened = false;
    cyoa_start(nullptr);
    cyoa_set_title_popup_button("?", cyoa_test_popup);
    cyoa_set_text("A car on its roof in the ditch.");
    for (int i = 0; i < 3; ++i) {
        cyoa_add_choice();
        cyoa_set_choice_func(i == 0 ? cyoa_tell_found : record_choice);
    }
    settle();
    kit::key(SDLK_x);
    kit::tick(40);  // the blink, then the next dialog fades in
    ASSERT_EQ(handled, (std::vector<int>{0}));
    ASSERT_EQ(state_current(), &cyoa_state_resume);
    cyoa_info.typed = cyoa_info.length;
    kit::tick();
    const std::vector<BUTTON *> ok = choices();
    ASSERT_EQ(ok.size(), 1u);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(cursor_current_button(p), ok[0]) << p;
    kit::key(SDLK_x);
    kit::tick(40);
    EXPECT_EQ(handled, (std::vector<int>{0, 0}));
    EXPECT_FALSE(cyoa_popup_opened);
    EXPECT_EQ(state_current(), base);
}

namespace {
// A choice shows the look set last: given a head, then an icon, it shows the icon.
TEST_F(CyoaScreen, AChoiceShowsTheLookSetLast) {
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_set_choice_charid(1);
    cyoa_set_choice_iconid(icons16_id + 3);
    settle();
    cyoa_glyphs.clear();
    sprite_set_plot_recorder(cyoa_record_glyph, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    EXPECT_NE(std::find(cyoa_glyphs.begin(), cyoa_glyphs.end(), icons16_id + 3), cyoa_glyphs.end());
}
}  // namespace

namespace {
// While it fades the dialog dims the screen beneath by the square of a tenth
// of the fade (a fade-out counts up from minus ten), never below half.
TEST_F(CyoaScreen, TheFadeDimsTheScreenBeneathByItsSquare) {
    cyoa_start(nullptr);
    settle();
    const struct {
        int fade;
        float seen;
    } rows[] = {{10, 1}, {9, 0.81f}, {8, 0.64f}, {7, 0.5f}, {0, 0.5f}, {-1, 0.81f}, {-2, 0.64f}, {-3, 0.5f}};
    for (const auto &r : rows) {
        cyoa_info.fade = r.fade;
        ++zov_ticks;  // the screen beneath is drawn once a tick
        turtle_set_rgba(1, 1, 1, 1);
        kit::render();
        EXPECT_NEAR(base_seen[0], r.seen, 1e-5) << r.fade;
    }
}
}  // namespace

namespace {
// A head choice draws its character's head; a bad character id leaves the picture empty.
TEST_F(CyoaScreen, AHeadChoiceDrawsItsCharacter) {
    const int id = chara_new();
    ASSERT_GT(id, 0);
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_set_choice_charid(id);
    settle();
    static bool head_seen;
    const auto head_plotted = [] {
        head_seen = false;
        sprite_set_plot_recorder(
            [](const SPRITE *s, int, int, void *) {
                const auto in = [s](const SPRITE *sheet, int n) { return sheet && s >= sheet && s < sheet + n; };
                head_seen = head_seen || in(male_heads, male_head_parts + male_head_parts_extra) ||
                            in(female_heads, female_head_parts + female_head_parts_extra);
            },
            nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        return head_seen;
    };
    EXPECT_TRUE(head_plotted());
    cyoa_info.choices[0].charid = -1;
    EXPECT_FALSE(head_plotted());
    chara_free(id);
}
}  // namespace
