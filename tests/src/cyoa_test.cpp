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
#include "src/popup.h"
#include "src/settings.h"
#include "src/team.h"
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
    ASSERT_EQ(cyoa_info.count, 0);
    EXPECT_EQ(cyoa_set_choice_text("Go"), &cyoa_info.choices[0]);  // before any choice: the default one
    EXPECT_STREQ(cyoa_info.choices[0].text, "Go");
    EXPECT_STREQ(cyoa_info.choices[1].text, "");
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
    // No text at all empties the field.
    cyoa_set_title(nullptr);
    cyoa_set_text(nullptr);
    cyoa_set_choice_text(nullptr);
    cyoa_set_title_popup_button(nullptr, nullptr);
    EXPECT_STREQ(cyoa_info.title, "");
    EXPECT_STREQ(cyoa_info.text, "");
    EXPECT_STREQ(cyoa_info.choices[0].text, "");
    EXPECT_STREQ(cyoa_info.title_popup_label, "");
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

std::vector<int> cyoa_glyphs;
void cyoa_record_glyph(const SPRITE *s, int, int, void *) { cyoa_glyphs.push_back(sprite_get_id(s)); }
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

// A tap off every button, as on a touch screen, also shows the rest at once.
TEST_F(CyoaScreen, ATapOffTheButtonsWhileTypingShowsAllOfIt) {
    cyoa_start(nullptr);
    cyoa_set_text("A rather long line of text that takes a while to type out.");
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    kit::tick(12);
    ASSERT_LT(cyoa_info.typed, cyoa_info.length);
    kit::mouse_down(2, 2);
    kit::tick();
    EXPECT_LT(cyoa_info.typed, cyoa_info.length);  // the press alone does not
    kit::mouse_up(2, 2);
    kit::tick();
    EXPECT_EQ(cyoa_info.typed, cyoa_info.length);
    EXPECT_TRUE(handled.empty());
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
    float more_y = 0;
    while (pages < 400) {
        std::vector<BUTTON *> b = choices();
        ASSERT_EQ(b.size(), 1u);
        if (b[0]->id != -1) break;
        EXPECT_STREQ(b[0]->text, "MORE...");
        more_y = b[0]->y;
        ++pages;
        kit::click(b[0]);  // finishes the typing
        if (pages == 1) {  // MORE shows lit, with an icon of its own
            kit::tick();
            EXPECT_EQ(b[0]->highlighted, 1);
            cyoa_glyphs.clear();
            sprite_set_plot_recorder(cyoa_record_glyph, nullptr);
            kit::render();
            sprite_set_plot_recorder(nullptr, nullptr);
            EXPECT_NE(std::find(cyoa_glyphs.begin(), cyoa_glyphs.end(), icons16_id + 21), cyoa_glyphs.end());
        }
        kit::click(b[0]);  // the next page
    }
    EXPECT_GT(pages, 1);
    EXPECT_LT(pages, 400);
    EXPECT_STREQ(choices()[0]->text, "OK");
    EXPECT_FLOAT_EQ(choices()[0]->y, more_y);  // MORE stands in the one row of choices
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
    // A page that ended at the text's end: another click stays there.
    cyoa_start(nullptr);
    cyoa_set_text("abc");
    cyoa_add_choice();
    kit::tick(11);
    BUTTON fake{};
    fake.id = -1;
    for (int click = 0; click < 2; ++click) {
        cyoa_info.typed = cyoa_info.length;
        cyoa_info.fit_length = 3;
        cyoa_more_btn(&fake, BUTTON_MSG_CLICK);
        EXPECT_EQ(cyoa_info.textp, cyoa_info.text + 3) << click;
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
    // Until the recorder is taken away again, head_seen tells whether a head part was plotted.
    const auto watch_heads = [] {
        head_seen = false;
        sprite_set_plot_recorder(
            [](const SPRITE *s, int, int, void *) {
                const auto in = [s](const SPRITE *sheet, int n) { return sheet && s >= sheet && s < sheet + n; };
                head_seen = head_seen || in(male_heads, male_head_parts + male_head_parts_extra) ||
                            in(female_heads, female_head_parts + female_head_parts_extra);
            },
            nullptr);
    };
    const auto head_plotted = [&] {
        watch_heads();
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        return head_seen;
    };
    EXPECT_TRUE(head_plotted());
    BUTTON *b = choices()[0];
    const auto drawer = reinterpret_cast<BUTTON_FN>(b->data);
    for (const int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_BACKING, BUTTON_MSG_CAPTION}) {  // the caption alone draws it
        watch_heads();
        drawer(b, msg);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(head_seen, msg == BUTTON_MSG_CAPTION) << msg;
    }
    cyoa_info.choices[0].charid = -1;
    EXPECT_FALSE(head_plotted());
    EXPECT_EQ(drawer(b, BUTTON_MSG_INIT), 0);  // the image wrap draws on, whatever the head did
    EXPECT_EQ(drawer(b, BUTTON_MSG_CAPTION), 0);
    chara_free(id);
}
}  // namespace

#include "src/game.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "tests/src/plot_recorder.h"
#include "tests/src/sound_kit.h"

namespace {

// The dialog's text box: the one button laid out from its top that takes no click.
BUTTON *cyoa_textbox() {
    for (int i = 0; i < buttons_count(); i++) {
        BUTTON *b = button_get(i);
        if (b->limit == 1 && b->no_click == 1 && b->callback != cyoa_btn_choice && b->callback != cyoa_more_btn) return b;
    }
    return nullptr;
}

// The plots of one frame, the recorder on for it alone.
std::vector<plots::Plot> cyoa_frame() {
    plots::start();
    kit::render();
    plots::stop();
    return plots::seen();
}

// The plots of a button's own look (font cells, its icon) drawn inside its hit box.
std::vector<plots::Plot> cyoa_inside(const std::vector<plots::Plot> &all, const BUTTON *b) {
    std::vector<plots::Plot> in;
    const int icon = b->id >= 0 && b->id < CYOA_CHOICES ? cyoa_info.choices[b->id].iconid : icons16_id + 21;
    for (const plots::Plot &p : all) {
        const bool own = (p.id >= font6x8.first_id && p.id < font6x8.first_id + 256) || p.id == icon;
        if (own && std::fabs(p.pen.x - b->x) < b->hit_hw && std::fabs(p.pen.y - b->y) < b->hit_hh) in.push_back(p);
    }
    return in;
}

// The dialog types its text a pip a character, each pitched by its character,
// and falls silent once all of it shows.
TEST_F(CyoaScreen, TypingPipsOncePerCharacterUntilAllIsShown) {
    cyoa_start(nullptr);
    cyoa_set_text("Hi!");
    cyoa_add_choice();
    kit::tick(10);  // the fade-in
    ASSERT_EQ(cyoa_info.typed, 0);
    sound_log_start();
    kit::tick(10);
    sound_log_stop();
    EXPECT_EQ(cyoa_info.typed, 3);
    EXPECT_EQ(sounds_of(pip_effect), 3);
    SoundFields last{};
    ASSERT_TRUE(sound_last_of(pip_effect, &last));
    EXPECT_FLOAT_EQ(last.pitch, 1);
    EXPECT_FLOAT_EQ(last.d, 2);
    EXPECT_FLOAT_EQ(last.scale, 0.25f);
    EXPECT_FLOAT_EQ(last.freq, 16.0f * '!');
}

// While it types, the text box shows what is typed so far and a cursor glyph
// that blinks every two ticks.
TEST_F(CyoaScreen, TheTypedTextEndsInABlinkingCursor) {
    cyoa_start(nullptr);
    cyoa_set_text("Hello there");
    cyoa_add_choice();
    kit::tick(12);
    ASSERT_TRUE(cyoa_is_typing());
    BUTTON *box = cyoa_textbox();
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 4; ++i) {
        const int n = cyoa_info.typed;  // the box takes the text before the tick types on
        kit::tick();
        const char glyph = static_cast<char>((zov_ticks.load() / 2) % 2 ? 232 : 231);
        EXPECT_EQ(std::string(box->text), std::string("Hello there", static_cast<size_t>(n)) + glyph) << i;
    }
}

// Until the text is all shown the choices are not drawn at all.
TEST_F(CyoaScreen, WhileTypingTheChoicesAreNotDrawn) {
    cyoa_start(nullptr);
    cyoa_set_text("A rather long line of text that takes a while to type out.");
    cyoa_add_choice();
    cyoa_set_choice_text("YES");
    kit::tick(12);
    ASSERT_TRUE(cyoa_is_typing());
    const std::vector<BUTTON *> b = choices();
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(cyoa_inside(cyoa_frame(), b[0]).empty());
    cyoa_info.typed = cyoa_info.length;
    kit::tick();
    EXPECT_FALSE(cyoa_inside(cyoa_frame(), b[0]).empty());
}

// The text box and the choices sit on the plain backing, with no grain; the
// choice taken lights up, blinks blue and dark on a backing of its own while
// the others vanish, and the pick is told only once the blink ends.
TEST_F(CyoaScreen, TheTakenChoiceBlinksOnItsOwnBacking) {
    cyoa_start(nullptr);
    for (const char *text : {"NO", "YES"}) {
        cyoa_add_choice();
        cyoa_set_choice_text(text);
        cyoa_set_choice_func(record_choice);
    }
    settle();
    const std::vector<BUTTON *> b = choices();
    ASSERT_EQ(b.size(), 2u);
    const int plain = font6x8.first_id + 128, lit = font6x8.first_id + 129;
    std::vector<plots::Plot> all = cyoa_frame();
    EXPECT_EQ(plots::count_of(filmgrain_id), 0);
    BUTTON *box = cyoa_textbox();
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(cyoa_inside(all, box).empty());
    EXPECT_EQ(cyoa_inside(all, box)[0].id, plain);
    for (BUTTON *c : b) {
        EXPECT_EQ(c->highlighted, 0);
        ASSERT_FALSE(cyoa_inside(all, c).empty());
        EXPECT_EQ(cyoa_inside(all, c)[0].id, plain);
    }
    kit::click(b[1]);
    int blue = 0, dark = 0;
    while (cyoa_info.blink > 1) {
        SCOPED_TRACE(cyoa_info.blink);
        EXPECT_EQ(cyoa_picked(), -1);
        EXPECT_EQ(b[1]->highlighted, 1);
        EXPECT_EQ(b[0]->highlighted, 0);
        all = cyoa_frame();
        EXPECT_TRUE(cyoa_inside(all, b[0]).empty());
        const std::vector<plots::Plot> taken = cyoa_inside(all, b[1]);
        ASSERT_FALSE(taken.empty());
        EXPECT_EQ(taken[0].id, lit);
        if (cyoa_info.blink % 12 <= 5) {
            ++blue;
            EXPECT_GT(taken[0].pen.b, 0.99f);
            EXPECT_LE(taken[0].pen.r, 0.25f);
        } else {
            ++dark;
            EXPECT_EQ(taken[0].pen.r + taken[0].pen.g + taken[0].pen.b, 0.0f);
        }
        kit::tick();
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(dark, 0);
    kit::tick(3);
    EXPECT_EQ(cyoa_picked(), 1);
    EXPECT_EQ(handled, (std::vector<int>{1}));
}

// With the glitch setting the choices' looks change in steps of eight ticks:
// now and then a grain flash on the backing, a jump or stretch of the caption.
TEST_F(CyoaScreen, GlitchLooksHoldForEightTicks) {
    settings[SET_GLITCH] = 1;
    session.touch_controls = 1;  // no cursors: the frame changes with the looks alone
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_add_choice();
    settle();
    const int32_t start = (zov_ticks.load() + 8) & ~7;
    const auto look = [](const std::vector<plots::Plot> &all, bool grain) {
        std::vector<double> out;
        for (const plots::Plot &p : all)
            if ((p.id == filmgrain_id) == grain)
                out.insert(out.end(), {double(p.id), p.pen.x, p.pen.y, p.pen.scalex, p.pen.scaley, p.pen.a});
        return out;
    };
    std::vector<double> block0_grain, block0_text;
    int grain_changes = 0, text_changes = 0, faintest = 0;
    for (int block = 0; block < 100; ++block) {
        std::vector<double> first_grain, first_text;
        for (int k = 0; k < 8; ++k) {
            zov_ticks = start + 8 * block + k;
            const std::vector<plots::Plot> all = cyoa_frame();
            // The flash: white, an eighth of the backing drawn just before it, faint unless a roll lit it.
            for (size_t i = 1; i < all.size(); ++i) {
                if (all[i].id != filmgrain_id) continue;
                EXPECT_EQ(all[i - 1].id, font6x8.first_id + 128);
                EXPECT_NEAR(all[i].pen.scalex, all[i - 1].pen.scalex * 0.125, 1e-6);
                EXPECT_NEAR(all[i].pen.scaley, all[i - 1].pen.scaley * 0.125, 1e-6);
                EXPECT_EQ(all[i].pen.r + all[i].pen.g + all[i].pen.b, 3.0f);
                EXPECT_GE(all[i].pen.a, 0.2f * 0.2f - 1e-6f);
                EXPECT_LE(all[i].pen.a, 0.95f * 0.95f);
            }
            if (k == 0) {
                first_grain = look(all, true), first_text = look(all, false);
                continue;
            }
            ASSERT_EQ(look(all, true), first_grain) << block << " " << k;
            ASSERT_EQ(look(all, false), first_text) << block << " " << k;
        }
        ASSERT_EQ(first_grain.size(), 2 * 6u);  // one flash a choice
        faintest += (std::fabs(first_grain[5] - 0.04) < 1e-6) + (std::fabs(first_grain[11] - 0.04) < 1e-6);
        if (block == 0) block0_grain = first_grain, block0_text = first_text;
        grain_changes += first_grain != block0_grain;
        text_changes += first_text != block0_text;
    }
    EXPECT_GT(grain_changes, 0);
    EXPECT_GT(text_changes, 0);
    EXPECT_GT(faintest, 100);  // of the 200 flashes most are at their faintest: no roll lit them
    session.touch_controls = 0;
}

// While the game is held a click on a choice or on MORE does nothing.
TEST_F(CyoaScreen, DuringAHoldTheChoicesTakeNoClick) {
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    settle();
    session.global_delay = 1000;
    kit::click(choices()[0]);
    EXPECT_EQ(cyoa_info.blink, 0);
    EXPECT_EQ(cyoa_info.selected, -1);
    session.global_delay = 0;
    kit::tick(40);
    EXPECT_TRUE(handled.empty());

    std::string text;
    while (text.size() < 2000) text += "word ";
    cyoa_start(nullptr);
    cyoa_set_text(text.c_str());
    cyoa_add_choice();
    settle();
    ASSERT_EQ(choices()[0]->id, -1);
    const char *page = cyoa_info.textp;
    session.global_delay = 1000;
    EXPECT_EQ(cyoa_more_btn(choices()[0], BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(cyoa_info.textp, page);
    session.global_delay = 0;
}

// A rebuild asked for while the dialog stands lays its choices out afresh.
TEST_F(CyoaScreen, ARebuildLaysTheChoicesOutAgain) {
    cyoa_start(nullptr);
    cyoa_add_choice();
    settle();
    const float x = choices()[0]->x;
    choices()[0]->x += 40;
    session.refresh_layout = 1;
    kit::tick();
    ASSERT_EQ(choices().size(), 1u);
    EXPECT_FLOAT_EQ(choices()[0]->x, x);
}

// What the dialog's buttons answer the list: 1 where they drew or acted
// themselves, 0 for a click that only finished the typing or came too late.
TEST_F(CyoaScreen, TheDialogsButtonsAnswerTheList) {
    cyoa_popup_opened = false;
    cyoa_start(nullptr);
    cyoa_set_title_popup_button("?", cyoa_test_popup);
    cyoa_set_text("A rather long line of text that takes a while to type out.");
    cyoa_add_choice();
    cyoa_add_choice();
    cyoa_set_choice_func(record_choice);
    kit::tick(12);
    ASSERT_TRUE(cyoa_is_typing());
    BUTTON *b0 = choices()[0], *b1 = choices()[1];
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_BACKING), 1);
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_CAPTION), 1);
    const auto drawer = reinterpret_cast<BUTTON_FN>(b0->data);
    EXPECT_EQ(drawer(b0, BUTTON_MSG_INIT), 0);
    EXPECT_EQ(drawer(b0, BUTTON_MSG_CAPTION), 0);
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_CLICK), 0);
    EXPECT_FALSE(cyoa_is_typing());
    EXPECT_EQ(cyoa_info.blink, 0);
    settings[SET_GLITCH] = 1;
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_BACKING), 1);
    settings[SET_GLITCH] = 0;

    EXPECT_EQ(cyoa_btn_choice(b1, BUTTON_MSG_CLICK), 1);
    const int32_t blink = cyoa_info.blink;
    ASSERT_GT(blink, 0);
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_BACKING), 1);
    EXPECT_EQ(cyoa_btn_choice(b0, BUTTON_MSG_CLICK), 0);  // too late: the other one is taken
    EXPECT_EQ(cyoa_info.selected, 1);
    EXPECT_EQ(cyoa_info.blink, blink);
    BUTTON *title = nullptr;
    for (int i = 0; i < buttons_count(); i++)
        if (button_get(i)->text && std::strcmp(button_get(i)->text, "?") == 0) title = button_get(i);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->callback(title, BUTTON_MSG_CLICK), 0);
    EXPECT_FALSE(cyoa_popup_opened);
    EXPECT_EQ(state_current(), &cyoa_state_resume);

    std::string text;
    while (text.size() < 2000) text += "word ";
    cyoa_start(nullptr);
    cyoa_set_text(text.c_str());
    cyoa_add_choice();
    kit::tick(12);
    ASSERT_TRUE(cyoa_is_typing());
    BUTTON *more = choices()[0];
    ASSERT_EQ(more->id, -1);
    EXPECT_EQ(cyoa_more_btn(more, BUTTON_MSG_CLICK), 0);
    EXPECT_FALSE(cyoa_is_typing());
    EXPECT_EQ(cyoa_more_btn(more, BUTTON_MSG_CLICK), 1);
}

// A picture card beside the text: its own size (16 by 16 for a bad sprite),
// drawn in the tint given.
TEST_F(CyoaScreen, AnEventCardPictureTakesItsSizeAndTint) {
    const struct {
        int32_t sprite;
        float w, h;
    } rows[] = {{icons16_id + 2, 0, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.sprite);
        cyoa_start(nullptr);
        cyoa_set_image_icon(r.sprite);
        cyoa_set_image_icon_rgb(0.5f, 0.25f, 1);
        cyoa_add_choice();
        settle();
        BUTTON *box = cyoa_textbox();
        ASSERT_NE(box, nullptr);
        const SPRITE *s = sprite_get(r.sprite);
        EXPECT_FLOAT_EQ(box->image_w, s->w);
        EXPECT_FLOAT_EQ(box->image_h, s->h);
        const auto drawer = reinterpret_cast<BUTTON_FN>(box->data);
        turtle_set_rgba(1, 1, 1, 1);
        plots::start();
        EXPECT_EQ(drawer(box, BUTTON_MSG_CAPTION), 0);
        plots::stop();
        ASSERT_EQ(plots::seen().size(), 1u);
        EXPECT_EQ(plots::seen()[0].id, r.sprite);
        EXPECT_FLOAT_EQ(plots::seen()[0].pen.r, 0.5f);
        EXPECT_FLOAT_EQ(plots::seen()[0].pen.g, 0.25f);
        EXPECT_FLOAT_EQ(plots::seen()[0].pen.b, 1.0f);
        EXPECT_FLOAT_EQ(turtle.r, 1);
    }
}

// A character's picture: the character alone, or facing the living human the
// leader is talking to; a bad character shows nothing.
TEST_F(CyoaScreen, ACharacterPictureShowsWhoTheLeaderTalksTo) {
    const int id = chara_new(), other_id = chara_new();
    ASSERT_GT(id, 0);
    ASSERT_GT(other_id, 0);
    THING *leader = thing_get(5), *other = thing_get(6);
    leader->typeid_ = THING_HUMAN;
    leader->charid = id;
    other->typeid_ = THING_HUMAN;
    other->charid = other_id;
    chara_get(id)->health = chara_get(other_id)->health = 5;
    game.players[0] = leader;
    cyoa_start(nullptr);
    cyoa_set_character_icon(id);
    cyoa_add_choice();
    settle();
    BUTTON *box = cyoa_textbox();
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->image_w, 24);
    EXPECT_FLOAT_EQ(box->image_h, 24);
    const auto drawer = reinterpret_cast<BUTTON_FN>(box->data);
    const auto figures = [&]() {
        plots::start();
        EXPECT_EQ(drawer(box, BUTTON_MSG_CAPTION), 0);
        plots::stop();
        return plots::seen().size();
    };
    leader->interact_id = 0;
    const size_t alone = figures();
    ASSERT_GT(alone, 0u);
    leader->interact_id = 6;
    EXPECT_GT(figures(), alone + alone / 2);
    chara_get(other_id)->health = 0;  // a dead one is not shown
    EXPECT_EQ(figures(), alone);
    chara_get(other_id)->health = 5;
    other->typeid_ = THING_ZOMBIE;
    EXPECT_EQ(figures(), alone);
    other->typeid_ = THING_HUMAN;
    cyoa_info.picture_param = 9999;
    EXPECT_EQ(figures(), 0u);
    EXPECT_EQ(drawer(box, BUTTON_MSG_INIT), 0);
    game.players[0] = nullptr;
    *leader = THING{};
    *other = THING{};
    chara_free(id);
    chara_free(other_id);
}

}  // namespace

namespace {
// Up to two choices stand in one row, three and four in two, the lowest row
// always at the same height: the text above gives up the room.
TEST_F(CyoaScreen, ChoicesTakeOneRowUpToTwoThenTwoRows) {
    const struct {
        int count, rows;
    } rows[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}};
    std::vector<float> lowest;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.count);
        cyoa_start(nullptr);
        for (int i = 0; i < r.count; ++i) cyoa_add_choice();
        settle();
        std::vector<float> ys;
        for (const BUTTON *b : choices())
            if (std::find(ys.begin(), ys.end(), b->y) == ys.end()) ys.push_back(b->y);
        ASSERT_EQ(static_cast<int>(choices().size()), r.count);
        EXPECT_EQ(static_cast<int>(ys.size()), r.rows);
        lowest.push_back(*std::max_element(ys.begin(), ys.end()));
    }
    for (float y : lowest) EXPECT_NEAR(y, lowest[0], 0.01f);
}
}  // namespace

namespace {
// A chain of dialogs of four choices: each choice taken opens the next one.
int cyoa_chain_left = 0;
void cyoa_chain_open();
void cyoa_chain_choice(CYOA_CHOICE *c) {
    record_choice(c);
    if (cyoa_chain_left-- > 0) cyoa_chain_open();
}
void cyoa_chain_open() {
    cyoa_start(nullptr);
    cyoa_set_title_popup_button("?", cyoa_test_popup);
    cyoa_set_text("Something across the lane.");
    for (int i = 0; i < 4; ++i) {
        cyoa_add_choice();
        cyoa_set_choice_func(cyoa_chain_choice);
    }
}
void cyoa_key_down(int sym) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}
void cyoa_key_up(int sym) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}
}  // namespace

// Several dialogs in a row, played with the keys and the mouse: X (and Z)
// take what the bracket is on when the key is read, a click the choice under
// the pointer. A pointer move takes the bracket to the button nearest the
// pointer, also from off every button: from the title bar the search runs
// down (to the choice below the pointer's side), from the text box up, to the
// title's tabs button. A move in the tick of the key moves the bracket only
// after the key was read. Space clicks the tabs button; Enter takes nothing.
TEST_F(CyoaScreen, KeysTakeTheBracketedChoiceAndAClickTheOneUnderThePointer) {
    enum Act { KEY, MOVE_THEN_KEY, MOVE_WITH_KEY, CLICK };
    enum Where { NOWHERE, CHOICE, TITLE_LEFT, TITLE_RIGHT, TEXT };
    constexpr int TABS = 4;  // the bracket on the title's tabs button
    constexpr int NONE = -1, OPENS_TABS = -2;
    const struct Row {
        const char *what;
        int arrow;     // pressed first to move the bracket, 0 none
        Act act;
        Where where;   // where the pointer goes
        int over;      // the choice it goes over (CHOICE) or the one clicked (CLICK)
        int key;
        int bracket;   // the choice the bracket is on when the key is read, or TABS
        int taken;     // the choice run, NONE, or OPENS_TABS
    } rows[] = {
        {"X on the first choice", 0, KEY, NOWHERE, 0, SDLK_x, 0, 0},
        {"right, then X", SDLK_RIGHT, KEY, NOWHERE, 0, SDLK_x, 1, 1},
        {"down, then Z", SDLK_DOWN, KEY, NOWHERE, 0, SDLK_z, 2, 2},
        {"the pointer over the last choice, then X", 0, MOVE_THEN_KEY, CHOICE, 3, SDLK_x, 3, 3},
        {"the pointer over the title's right half, then X", 0, MOVE_THEN_KEY, TITLE_RIGHT, 0, SDLK_x, 1, 1},
        {"the pointer over the title's left half, then X", SDLK_RIGHT, MOVE_THEN_KEY, TITLE_LEFT, 0, SDLK_x, 0, 0},
        {"a move over the third choice in the tick of X", SDLK_RIGHT, MOVE_WITH_KEY, CHOICE, 2, SDLK_x, 1, 1},
        {"a move over the title's right half in the tick of X", 0, MOVE_WITH_KEY, TITLE_RIGHT, 0, SDLK_x, 0, 0},
        {"a click on the last choice, the bracket on the first", 0, CLICK, NOWHERE, 3, 0, 0, 3},
        {"a move over the title's right half, then a click on the third", 0, CLICK, TITLE_RIGHT, 2, 0, 1, 2},
        {"Enter takes nothing", SDLK_DOWN, KEY, NOWHERE, 0, SDLK_RETURN, 2, NONE},
        {"Space clicks the tabs button", SDLK_RIGHT, KEY, NOWHERE, 0, SDLK_SPACE, 1, OPENS_TABS},
        {"the pointer over the text, then X", 0, MOVE_THEN_KEY, TEXT, 0, SDLK_x, TABS, OPENS_TABS},
        {"X after the tabs closed", 0, KEY, NOWHERE, 0, SDLK_x, 0, 0},
    };
    cyoa_chain_left = 100;
    cyoa_chain_open();
    std::vector<int> want;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(state_current(), &cyoa_state_resume);
        cyoa_set_clickspeed(1);
        cyoa_popup_opened = false;
        settle();
        const std::vector<BUTTON *> b = choices();
        ASSERT_EQ(b.size(), 4u);
        ASSERT_EQ(cursor_current_button(0), b[0]);  // every dialog starts on its first choice
        BUTTON *tabs = kit::find("?");
        ASSERT_NE(tabs, nullptr);
        const auto centre = [](const BUTTON *k) {
            return std::pair<int, int>(static_cast<int>(k->x + k->x_offset), static_cast<int>(k->y + k->y_offset));
        };
        std::pair<int, int> at{0, 0};
        if (r.where == CHOICE) at = centre(b[r.over]);
        if (r.where == TITLE_LEFT) at = {kit::WIN_W / 4, 8};
        if (r.where == TITLE_RIGHT) at = {kit::WIN_W * 3 / 4, 8};
        if (r.where == TEXT) at = centre(cyoa_textbox());
        if (r.where == TITLE_LEFT || r.where == TITLE_RIGHT || r.where == TEXT) {
            for (const BUTTON *k : b) ASSERT_FALSE(std::abs(at.first - k->x) < k->hit_hw && std::abs(at.second - k->y) < k->hit_hh);
            ASSERT_FALSE(std::abs(at.first - tabs->x) < tabs->hit_hw && std::abs(at.second - tabs->y) < tabs->hit_hh);
        }
        if (r.arrow) kit::key(r.arrow);
        if (r.act == MOVE_THEN_KEY || (r.act == CLICK && r.where != NOWHERE)) {
            kit::mouse_move(at.first, at.second);
            kit::tick();
        }
        if (r.act == MOVE_WITH_KEY) kit::mouse_move(at.first, at.second);
        EXPECT_EQ(cursor_current_button(0), r.bracket == TABS ? tabs : b[r.bracket]);
        if (r.act == CLICK) {
            kit::click(b[r.over]);
        } else {
            cyoa_key_down(r.key);
            kit::tick();
            cyoa_key_up(r.key);
            kit::tick();
        }
        kit::tick(5);
        if (r.taken >= 0) want.push_back(r.taken);
        ASSERT_EQ(handled, want);
        EXPECT_EQ(cyoa_popup_opened, r.taken == OPENS_TABS);
        if (r.taken == NONE) {
            ASSERT_EQ(state_current(), &cyoa_state_resume);
            kit::key(SDLK_x);  // on to the next dialog
            kit::tick(5);
            want.push_back(r.bracket);
            ASSERT_EQ(handled, want);
        }
        if (r.taken == OPENS_TABS) {
            ASSERT_NE(state_current(), &cyoa_state_resume);
            main_state_pop();  // the tabs closed: back to the same dialog
            kit::tick(2);
        }
    }
}

// On a road event the title's "?" opens the party's tabs; Space or Esc closes
// them again, also after a tab switch, and the dialog beneath takes no choice.
TEST_F(CyoaScreen, TheTabsFromTheTitleCloseOnSpaceOrEsc) {
    game.mode = GAME_MODE_ROAD;
    cyoa_start(nullptr);
    cyoa_set_title_popup_button("?", team_char_road_tabscreen_no_esc);
    cyoa_set_text("A fork in the road.");
    for (int i = 0; i < 2; ++i) {
        cyoa_add_choice();
        cyoa_set_choice_func(record_choice);
    }
    cyoa_set_choice_esc_default(1);
    settle();
    const struct Row {
        const char *what;
        int key;
        const char *tab;  // clicked first, or null
    } rows[] = {
        {"Space", SDLK_SPACE, nullptr},
        {"Esc", SDLK_ESCAPE, nullptr},
        {"Esc after a tab switch", SDLK_ESCAPE, "Status"},
        {"Space after a tab switch", SDLK_SPACE, "Equip"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(state_current(), &cyoa_state_resume);
        kit::key(SDLK_SPACE);  // the title's button
        kit::tick(2);
        ASSERT_EQ(state_current(), &popup_state);
        ASSERT_NE(kit::find("Vehicle"), nullptr);
        if (r.tab) {
            ASSERT_TRUE(kit::click(r.tab));
            kit::tick(2);
        }
        kit::key(r.key);
        kit::tick(5);
        EXPECT_EQ(state_current(), &cyoa_state_resume);
        EXPECT_TRUE(handled.empty());
        if (state_current() != &cyoa_state_resume) main_state_pop();
        kit::tick(2);
    }
    kit::key(SDLK_ESCAPE);  // on the dialog itself Esc takes the way out
    kit::tick(40);
    EXPECT_EQ(handled, (std::vector<int>{1}));
    game.mode = GAME_MODE_TITLE;
}
