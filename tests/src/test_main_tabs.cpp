// Tab screens, the edit field and key repeat.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "sound_kit.h"
#include "src/cursor.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/sounds.h"

namespace {

std::vector<std::string> tab_trace;
int switched_during_layout = 0;
void layout_a() {
    tab_trace.push_back("layout a");
    switched_during_layout = main_tabscreen_is_tab_switch();
}
void layout_b() { tab_trace.push_back("layout b"); }
void layout_c() { tab_trace.push_back("layout c"); }
void start_func() { tab_trace.push_back("start func"); }
void exit_func() { tab_trace.push_back("exit func"); }



class ShellTest : public testing::Test {
protected:
    void SetUp() override {
        main_tabs_init();
        wrapper_set_display_size(640, 480);
        global_scale = 2;
        turtle_reset();
        turtle_set_scale(2, 2);
        zov_ticks = 100;
        tab_trace.clear();
        // A font6x8 without images: 6 by 8 glyphs, as the catalogue would leave them.
        sprites_reset();
        for (int c = 0; c < 256; c++) {
            SPRITE *s = sprite_alloc();
            s->w = s->cell_w = 6;
            s->h = s->cell_h = 8;
        }
        glyphs_make_font(&font6x8, 0, 0, 256);
    }
    void TearDown() override {
        buttons_init();
        input_init();
        input_clear_buffer();
        sprites_reset();
        std::memset(&font6x8, 0, sizeof font6x8);
        global_scale = 0;
    }
    static BUTTON *tab_button(int id) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_tab && button_get(i)->id == id) return button_get(i);
        return nullptr;
    }
    static void click(BUTTON *b) {
        ASSERT_NE(b, nullptr);
        button_do_click_ex(static_cast<int32_t>(b->x), static_cast<int32_t>(b->y), 0, 0, BUTTON_EVENT_RELEASE);
    }
};

// ---- tab screens ----------------------------------------------------------------

TEST_F(ShellTest, TabsAreAtMostFourAndNamesAtMost39) {
    main_tabscreen_start();
    EXPECT_STREQ(main_tabscreen_name(0), "empty");
    const std::string long_name(50, 'n');
    main_tabscreen_add_tab(long_name.c_str(), layout_a);
    main_tabscreen_add_tab("B", layout_b);
    main_tabscreen_add_tab_ex("C", layout_c);
    main_tabscreen_add_tab("D", nullptr);
    main_tabscreen_add_tab("E", layout_a);
    EXPECT_EQ(main_tabscreen_count(), 4);
    EXPECT_EQ(std::string(main_tabscreen_name(0)), long_name.substr(0, 39));
    EXPECT_STREQ(main_tabscreen_name(3), "D");
    EXPECT_STREQ(main_tabscreen_name(4), "");
    EXPECT_STREQ(main_tabscreen_name(-1), "");
}

TEST_F(ShellTest, FrameLaysOutTheArrowsTabsAndTheShownTab) {
    main_tabscreen_start();
    main_tabscreen_add_tab("Team", layout_a);
    main_tabscreen_add_tab("Status", layout_b);
    main_tabscreen_add_tab("", layout_c);  // no name: no button
    main_tabscreen_set_startfunc(start_func);
    main_no_esc(0);
    BUTTON *start = main_tabscreen_layout_ex(1);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start, main_tabscreen_start_btn);
    EXPECT_STREQ(start->text, "\216");
    EXPECT_EQ(start->callback, main_btn_data_func);
    ASSERT_NE(main_tabscreen_exit_btn, nullptr);
    EXPECT_STREQ(main_tabscreen_exit_btn->text, "\213");
    EXPECT_EQ(main_default_back_button(), main_tabscreen_exit_btn);
    EXPECT_EQ(main_tabscreen_exit_btn->callback, main_btn_pop_state);  // no exit function: the arrow goes back
    EXPECT_EQ(main_is_no_esc(), 0);  // the arrow's no_esc is undone
    ASSERT_NE(tab_button(0), nullptr);
    ASSERT_NE(tab_button(1), nullptr);
    EXPECT_EQ(tab_button(2), nullptr);
    EXPECT_EQ(tab_button(1)->backing, 217);
    EXPECT_LT(tab_button(0)->x, tab_button(1)->x);
    EXPECT_EQ(tab_trace, std::vector<std::string>{"layout a"});
    click(start);
    EXPECT_EQ(tab_trace.back(), "start func");
    main_tabscreen_set_exitfunc(exit_func);
    main_tabscreen_layout_ex(1);
    click(main_tabscreen_exit_btn);
    EXPECT_EQ(tab_trace.back(), "exit func");
}

TEST_F(ShellTest, OneTabIsACommonPage) {
    main_tabscreen_start();
    main_tabscreen_add_tab("Only", nullptr);
    BUTTON *start = main_tabscreen_layout();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->callback, main_btn_pop_state);
    EXPECT_EQ(main_tabscreen_exit_btn, nullptr);
    EXPECT_EQ(buttons_count() > 0, true);  // the blank tab's page stands under the nav bar
    EXPECT_EQ(main_tabscreen_select_tab(3), 0);
    EXPECT_EQ(main_tabscreen_selected(), 0);
    main_tabscreen_start();  // no tab at all
    EXPECT_EQ(main_tabscreen_select_tab(3), 0);
    EXPECT_EQ(main_tabscreen_selected(), 0);
}

TEST_F(ShellTest, SelectClampsAndRebuildsOnlyOnAChange) {
    main_tabscreen_start();
    main_tabscreen_add_tab("A", layout_a);
    main_tabscreen_add_tab("B", layout_b);
    main_tabscreen_add_tab("C", layout_c);
    main_tabscreen_layout();
    tab_trace.clear();
    EXPECT_EQ(main_tabscreen_select_tab(7), 0);
    EXPECT_EQ(main_tabscreen_selected(), 2);
    EXPECT_EQ(tab_trace, std::vector<std::string>{"layout c"});
    EXPECT_EQ(main_tabscreen_select_tab(2), 2);
    EXPECT_EQ(tab_trace.size(), 1u);  // the shown tab: no rebuild
    main_tabscreen_select_tab(-5);
    EXPECT_EQ(main_tabscreen_selected(), 0);
}

TEST_F(ShellTest, TabClicksSwitchAndTheShownTabOnlySounds) {
    int last = -1;
    main_tabscreen_start();
    main_tabscreen_add_tab("A", layout_a);
    main_tabscreen_add_tab("B", layout_b);
    main_tabscreen_store_last_tab(&last);
    main_tabscreen_layout();
    buttons_update();  // the shown tab lights up
    EXPECT_TRUE(tab_button(0)->highlighted);
    EXPECT_FALSE(tab_button(1)->highlighted);
    tab_trace.clear();
    const int32_t claims = sound_claim_count();
    click(tab_button(0));
    EXPECT_GT(sound_claim_count(), claims);  // the click's sound
    EXPECT_TRUE(tab_trace.empty());
    EXPECT_EQ(last, 0);

    main_tabscreen_start_btn->pulse = 0.75f;  // carried over the rebuild
    main_tabscreen_start_btn->highlighted = 1;
    click(tab_button(1));
    EXPECT_EQ(tab_trace, std::vector<std::string>{"layout b"});
    EXPECT_EQ(last, 1);
    EXPECT_EQ(main_tabscreen_selected(), 1);
    EXPECT_EQ(main_tabscreen_is_tab_switch(), 0);
    EXPECT_FLOAT_EQ(main_tabscreen_start_btn->pulse, 0.75f);
    EXPECT_EQ(main_tabscreen_start_btn->highlighted, 1);
    // Back to A: its layout sees the switch flag.
    buttons_update();
    click(tab_button(0));
    EXPECT_EQ(tab_trace.back(), "layout a");
    EXPECT_EQ(switched_during_layout, 1);
}

TEST_F(ShellTest, TabBoxShrinksThreeLogicalPixelsEachSide) {
    button_set_box(0.25f, 0.25f, 0.75f, 0.75f);
    main_tabscreen_tabbox_shrink();
    EXPECT_FLOAT_EQ(button_box_left(), 0.25f + 6.0f / 640);
    EXPECT_FLOAT_EQ(button_box_top(), 0.25f + 6.0f / 480);
    EXPECT_FLOAT_EQ(button_box_right(), 0.75f - 6.0f / 640);
    EXPECT_FLOAT_EQ(button_box_bottom(), 0.75f - 6.0f / 480);
    global_scale = 0;  // before any layout: taken as 1
    button_set_box(0.25f, 0.25f, 0.75f, 0.75f);
    main_tabscreen_tabbox_shrink();
    EXPECT_FLOAT_EQ(button_box_left(), 0.25f + 3.0f / 640);
    EXPECT_FLOAT_EQ(button_box_bottom(), 0.75f - 3.0f / 480);
}

// ---- the edit field ------------------------------------------------------------

TEST_F(ShellTest, EditFieldChanges) {
    kit::SoundPool pool;
    struct Row {
        const char *before;
        int cursor;
        int character;
        int capacity;
        int result;
        const char *after;
        int cursor_after;
        int pips;
    };
    const std::string forty(40, 'x'), thirty_nine(39, 'x'), forty_one(41, 'x');
    const Row rows[] = {
        {"abc", 0, 8, 64, 0, "abc", 0, 0},  // backspace at the start: nothing, no sound
        {"abc", 2, 8, 64, 1, "ac", 1, 1},
        {"abc", 1, 8, 64, 1, "bc", 0, 1},  // the first character can go
        {"abc", 1, 13, 64, -1, "abc", 1, 0},
        {"abc", 1, 10, 64, -1, "abc", 1, 0},
        {"abc", 1, 127, 64, 1, "ac", 1, 1},
        {"abc", 3, 127, 64, 0, "abc", 3, 0},  // delete at the end keeps the terminator
        {"abc", 1, 'X', 64, 1, "aXbc", 2, 1},
        {"abc", 3, ' ', 64, 1, "abc ", 4, 1},
        {"abc", 1, 7, 64, 0, "abc", 1, 0},   // not printable
        {"abc", 99, 'X', 64, 1, "abcX", 4, 1},  // a cursor past the end is taken at the end
        {"abc", 2, 'X', 4, 0, "abc", 2, 0},  // no room in the buffer
        {"abc", 2, 'X', 0, 0, "abc", 2, 0},
        {thirty_nine.c_str(), 39, 'y', 64, 1, nullptr, 40, 1},
        {forty.c_str(), 40, 'y', 64, 0, forty.c_str(), 40, 0},
        {forty.c_str(), 10, 'y', 64, 0, forty.c_str(), 10, 0},
        {forty.c_str(), 50, 'y', 64, 0, forty.c_str(), 40, 0},  // full: the cursor at the most
        {forty_one.c_str(), 41, 'y', 64, 0, forty_one.c_str(), 40, 0},  // a cursor past the most is brought back
    };
    for (const Row &r : rows) {
        char text[64];
        std::strcpy(text, r.before);
        int32_t cursor = r.cursor;
        EXPECT_EQ(main_edit_field(r.character, text, r.capacity, &cursor), r.result) << r.before << " " << r.character;
        if (r.after) {
            EXPECT_STREQ(text, r.after);
        }
        EXPECT_EQ(cursor, r.cursor_after) << r.before << " " << r.character;
        EXPECT_EQ(kit::SoundPool::take(pip_effect), r.pips) << r.before << " " << r.character;
    }
    int32_t cursor = 0;
    EXPECT_EQ(main_edit_field('a', nullptr, 64, &cursor), 0);
    char text[8] = "ab";
    EXPECT_EQ(main_edit_field(0, text, 8, &cursor), 0);
}

TEST_F(ShellTest, EditCursorKeys) {
    kit::SoundPool pool;
    struct Row {
        int key, from, to, pips;
        const char *text;
    };
    const Row rows[] = {{K_LEFT, 2, 1, 1, "abcd"}, {K_LEFT, 0, 0, 0, "abcd"},  {K_RIGHT, 2, 3, 1, "abcd"},
                        {K_RIGHT, 4, 4, 0, "abcd"}, {K_HOME, 3, 0, 1, "abcd"}, {K_END, 1, 4, 1, "abcd"},
                        {K_X, 2, 2, 0, "abcd"},     {K_END, 0, 0, 0, nullptr}, {K_RIGHT, 0, 0, 0, nullptr}};
    for (const Row &r : rows) {
        int32_t cursor = r.from;
        EXPECT_EQ(main_edit_cursor(r.key, r.text, &cursor), r.pips) << r.key << " " << r.from;  // 1 when it moved
        EXPECT_EQ(cursor, r.to) << r.key << " " << r.from;
        EXPECT_EQ(kit::SoundPool::take(pip_effect), r.pips) << r.key;
    }
    EXPECT_EQ(main_edit_cursor(K_LEFT, "abcd", nullptr), 0);
}

TEST_F(ShellTest, ConvertedCharacters) {
    const int rows[][2] = {{'"', '\''}, {'a', 'a'}, {0, 0}, {128, '?'}, {255, '?'}, {-56, '?'}, {'\'', '\''}};
    for (const auto &r : rows) EXPECT_EQ(main_edit_convert_char(r[0]), r[1]) << r[0];
}

// An edit field of the screen's own 64-byte buffer, with the focus.
struct Field {
    char text[64] = "";
    BUTTON *b = nullptr;
    explicit Field(const char *start) {
        std::strcpy(text, start);
        b = button_ex(0, 0, 1, text, main_btn_edit_focus);
        b->limit = sizeof text;
        b->x = 100;
        b->y = 100;
        b->hit_hw = 100;
        b->hit_hh = 20;
    }
};

void type(int character) {
    input_clear_events();
    input_add_key_ascii(character);
    input_update_events();
    main_edit_field_update_editing(nullptr);
}

TEST_F(ShellTest, ClickTakesTheFocusAndTypingEdits) {
    Field f("ab");
    input_add_key_ascii('z');  // typed before the focus: dropped
    input_update_events();
    button_do_click_ex(100, 100, 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(main_edit_focus(), f.b);
    EXPECT_EQ(f.b->text_len, 2);
    cursor_timeout = 60;  // the pointer that clicked stands over the field
    for (int c : {int{'c'}, int{'"'}, 8, int{'d'}}) type(c);
    EXPECT_EQ(cursor_timeout, 0) << "typing hides the pointer off the text cursor";
    EXPECT_STREQ(f.text, "abcd");
    EXPECT_EQ(f.b->text_len, 4);
    EXPECT_TRUE(cursor_is_disabled(0));
    // Clicking the focused field lets go.
    button_do_click_ex(100, 100, 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(main_edit_focus(), nullptr);
    EXPECT_FALSE(cursor_is_disabled(0));
    type('e');
    EXPECT_STREQ(f.text, "abcd");
}

TEST_F(ShellTest, QuoteArrivesAsASingleQuote) {
    Field f("");
    main_set_edit_focus(f.b);
    type('"');
    EXPECT_STREQ(f.text, "'");
}

TEST_F(ShellTest, TextStopsAt96LogicalPixels) {
    // 6-pixel glyphs: 16 fit in 96.
    Field f("");
    main_set_edit_focus(f.b);
    for (int i = 0; i < 20; ++i) type('a' + i);
    EXPECT_STREQ(f.text, "abcdefghijklmnop");
    EXPECT_EQ(f.b->text_len, 16);
    // In the middle of a full field nothing changes: not the text, not the cursor.
    f.b->text_len = 5;
    type('Z');
    EXPECT_STREQ(f.text, "abcdefghijklmnop");
    EXPECT_EQ(f.b->text_len, 5);
}

TEST_F(ShellTest, KeysTypedWithinOneTickComeOutInTheOrderTyped) {
    Field f("");
    main_set_edit_focus(f.b);
    input_clear_events();
    for (const char *p = "abc"; *p; ++p) input_add_key_ascii(*p);
    input_update_events();
    main_edit_field_update_editing(nullptr);
    EXPECT_STREQ(f.text, "abc");
    EXPECT_EQ(f.b->text_len, 3);
    // Enter ends the edit: what was typed after it in the same tick is not taken.
    input_clear_events();
    for (const char *p = "d\re"; *p; ++p) input_add_key_ascii(*p);
    input_update_events();
    main_edit_field_update_editing(nullptr);
    EXPECT_STREQ(f.text, "abcd");
}

TEST_F(ShellTest, EnterAndEscEndTheEditWithoutAnEscapeEvent) {
    static STATE st{nullptr, nullptr, nullptr, nullptr};
    main_state_switch(&st);
    Field f("ab");
    main_set_edit_focus(f.b);
    main_edit_field_update_editing(nullptr);
    EXPECT_TRUE(cursor_is_disabled(1));
    input_clear_events();
    INPUT_EVENT esc{INPUT_EVENT_PRESS, K_ESC, 0, 0, 0, 0, 0};
    input_add_event(&esc);
    input_update_events();
    main_edit_field_update_editing(nullptr);
    EXPECT_EQ(main_edit_focus(), nullptr);
    EXPECT_FALSE(cursor_is_disabled(1));
    main_update_with_buttons(0);
    EXPECT_EQ(session.main_event_count, 0);  // no DO_ESC
    main_set_edit_focus(f.b);
    type(13);
    EXPECT_EQ(main_edit_focus(), nullptr);
    EXPECT_STREQ(f.text, "ab");
}

TEST_F(ShellTest, CaptionShowsTheBlinkingCursorAndDropsItsHead) {
    Field f("hello");
    main_set_edit_focus(f.b);
    f.b->text_len = 2;
    std::vector<int> glyphs;
    sprite_set_plot_recorder(
        [](const SPRITE *s, int, int, void *context) {
            static_cast<std::vector<int> *>(context)->push_back(sprite_get_id(s));
        },
        &glyphs);
    zov_ticks = 16;
    f.b->w = 2 * (8 + 4 * 6);  // room for four glyphs at scale 2
    EXPECT_EQ(main_btn_edit_focus(f.b, BUTTON_MSG_CAPTION), 1);
    // "he", the cursor glyph 1, "llo": the head goes until four are left. The shadow pass comes first.
    auto drawn = [&glyphs] { return std::vector<int>(glyphs.begin() + glyphs.size() / 2, glyphs.end()); };
    EXPECT_EQ(drawn(), (std::vector<int>{1, 'l', 'l', 'o'}));
    glyphs.clear();
    zov_ticks = 32;
    f.b->w = 400;
    main_btn_edit_focus(f.b, BUTTON_MSG_CAPTION);
    EXPECT_EQ(drawn(), (std::vector<int>{'h', 'e', 2, 'l', 'l', 'o'}));
    f.b->text_len = 5;  // at the end it blinks the same way
    for (int32_t ticks : {16, 32}) {
        glyphs.clear();
        zov_ticks = ticks;
        main_btn_edit_focus(f.b, BUTTON_MSG_CAPTION);
        EXPECT_EQ(drawn(), (std::vector<int>{'h', 'e', 'l', 'l', 'o', ticks == 16 ? 1 : 2})) << ticks;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}

TEST_F(ShellTest, KeyboardCallbackQueuesTypedKeys) {
    edit_field_callback('q', 0);
    edit_field_callback(0, -1);
    edit_field_callback(0, 1);  // nothing
    input_update_events();
    EXPECT_EQ(input_get_key_ascii(), 8);
    EXPECT_EQ(input_get_key_ascii(), 'q');
    EXPECT_EQ(input_get_key_ascii(), 0);
}

// ---- key repeat -----------------------------------------------------------------

TEST_F(ShellTest, KeyRepeatActsAtOnceThenEveryTickFromThe16th) {
    std::vector<int> acted;
    keys[K_LEFT] = 1;
    for (int tick = 1; tick <= 20; ++tick)
        if (keyrepeat(K_LEFT)) acted.push_back(tick);
    EXPECT_EQ(acted, (std::vector<int>{1, 16, 17, 18, 19, 20}));
    keys[K_LEFT] = 0;
    EXPECT_EQ(keyrepeat(K_LEFT), 0);
    keys[K_LEFT] = 1;
    EXPECT_EQ(keyrepeat(K_LEFT), 1);  // a new press
    EXPECT_EQ(keyrepeat_ex(0, 15), 0);
    EXPECT_EQ(keyrepeat(K_LEFT), 1);  // forgotten: acts at once
    EXPECT_EQ(keyrepeat(-3), 0);
    EXPECT_EQ(keyrepeat(K_COUNT), 0);
}

// A key with no character (an arrow) repeats as a typed one does.
TEST_F(ShellTest, ACharlessKeyRepeatsToo) {
    INPUT_EVENT left{INPUT_EVENT_PRESS, K_LEFT, 0, 0, 0, 0, 0};
    input_add_event(&left);
    input_update_events();
    std::vector<int> got;
    for (int tick = 0; tick <= 15; ++tick) {
        INPUT_EVENT ev{};
        get_key_event(&ev);
        if (ev.code == K_LEFT) got.push_back(tick);
        input_clear_events();
    }
    EXPECT_EQ(got, (std::vector<int>{0, 14, 15}));
}

TEST_F(ShellTest, RepeatedKeyEventsFollow14TicksAfterThePress) {
    INPUT_EVENT bs{INPUT_EVENT_PRESS, K_BS, 8, 0, 0, 0, 0};
    input_add_event(&bs);
    input_update_events();
    std::vector<int> got;
    for (int tick = 0; tick <= 17; ++tick) {
        INPUT_EVENT ev{};
        get_key_event(&ev);
        if (ev.code == K_BS && ev.index == 8) got.push_back(tick);
        input_clear_events();
    }
    EXPECT_EQ(got, (std::vector<int>{0, 14, 15, 16, 17}));
    keys[K_BS] = 0;
    INPUT_EVENT ev{};
    get_key_event(&ev);
    get_key_event(&ev);
    EXPECT_EQ(ev.code, 0);
    EXPECT_EQ(get_key(), 0);

    // Read as a batch, a held key repeats on the same ticks.
    keys[K_BS] = 0;
    input_add_event(&bs);
    input_update_events();
    got.clear();
    for (int tick = 0; tick <= 17; ++tick) {
        const INPUT_EVENT *evs = nullptr;
        const int n = get_key_events_ex(&evs, KEYREPEAT_DELAY);
        for (int i = 0; i < n; ++i)
            if (evs[i].code == K_BS && evs[i].index == 8) got.push_back(tick);
        input_clear_events();
    }
    EXPECT_EQ(got, (std::vector<int>{0, 14, 15, 16, 17}));
    keys[K_BS] = 0;
}

}  // namespace

namespace {

// The platform keyboard's answers: a character, a negative code for a
// backspace, 0 for nothing; they arrive as typed keys.
WRAPPER_CALL_DONE keyboard_answer = nullptr;
int keyboard_opened = 0;
int record_keyboard(const char *command, int count, const char **args, WRAPPER_CALL_DONE done) {
    if (std::strcmp(command, "keyboard") == 0 && count == 1 && std::strcmp(args[0], "open") == 0) {
        ++keyboard_opened;
        keyboard_answer = done;
    }
    return 1;
}

TEST_F(ShellTest, ThePlatformKeyboardsAnswersArriveAsTypedKeys) {
    keyboard_answer = nullptr;
    keyboard_opened = 0;
    wrapper_call_set_func(record_keyboard);
    Field f("ab");
    button_do_click_ex(100, 100, 0, 0, BUTTON_EVENT_RELEASE);
    wrapper_call_set_func(nullptr);
    ASSERT_EQ(keyboard_opened, 1);
    ASSERT_NE(keyboard_answer, nullptr);
    keyboard_answer(1);  // the lowest code is a character too
    keyboard_answer('x');
    keyboard_answer(-1);
    keyboard_answer(0);
    input_update_events();
    EXPECT_EQ(input_get_key_ascii(), 8);
    EXPECT_EQ(input_get_key_ascii(), 'x');
    EXPECT_EQ(input_get_key_ascii(), 1);
    EXPECT_EQ(input_get_key_ascii(), 0);
}

// Tabs added after a first layout, then a tab picked: the arrows the rebuild
// makes are real ones, not blanks carried over from none.
TEST_F(ShellTest, ArrowsMadeByARebuildAreRealOnes) {
    main_tabscreen_start();
    for (const char *name : {"A", "B", "C"}) main_tabscreen_add_tab(name, layout_a);
    ASSERT_EQ(main_tabscreen_start_btn, nullptr);
    main_tabscreen_select_tab(1);
    ASSERT_NE(main_tabscreen_start_btn, nullptr);
    EXPECT_STREQ(main_tabscreen_start_btn->text, "\216");
    EXPECT_EQ(main_tabscreen_start_btn->callback, main_btn_pop_state);

    main_tabscreen_start();
    main_tabscreen_add_tab("A", layout_a);
    main_tabscreen_layout_ex(1);  // one tab: no exit arrow yet
    ASSERT_EQ(main_tabscreen_exit_btn, nullptr);
    main_tabscreen_add_tab("B", layout_b);
    main_tabscreen_select_tab(1);
    ASSERT_NE(main_tabscreen_exit_btn, nullptr);
    EXPECT_STREQ(main_tabscreen_exit_btn->text, "\213");
    EXPECT_EQ(main_tabscreen_exit_btn->callback, main_btn_pop_state);
}

// The start arrow of a one-tab page goes back, then on to the page's return override.
TEST_F(ShellTest, AOneTabPagesArrowGoesBackThenToTheOverride) {
    static STATE a{}, b{}, c{};
    main_state_switch(&a);
    main_state_push(&b);
    main_common_page_set_return_override(&c);
    main_tabscreen_start();
    main_tabscreen_add_tab("Only", nullptr);
    click(main_tabscreen_layout());
    EXPECT_EQ(state_current(), &c);
    EXPECT_EQ(main_state_index(), 0);
}

// With no display size the tab box is left as it is.
TEST_F(ShellTest, TabBoxStaysWithoutADisplaySize) {
    for (const auto &size : {std::pair<int, int>{0, 480}, {640, 0}}) {
        wrapper_set_display_size(size.first, size.second);
        button_set_box(0.25f, 0.25f, 0.75f, 0.75f);
        main_tabscreen_tabbox_shrink();
        EXPECT_FLOAT_EQ(button_box_left(), 0.25f) << size.first;
        EXPECT_FLOAT_EQ(button_box_bottom(), 0.75f) << size.first;
    }
    wrapper_set_display_size(640, 480);
}

// Each tick lights the shown tab and only it.
TEST_F(ShellTest, ATabsUpdateLightsOnlyTheShownTab) {
    main_tabscreen_start();
    main_tabscreen_add_tab("A", layout_a);
    main_tabscreen_add_tab("B", layout_b);
    main_tabscreen_layout();
    tab_button(0)->highlighted = 0;
    tab_button(1)->highlighted = 1;
    btn_tab(tab_button(0), BUTTON_MSG_UPDATE);
    btn_tab(tab_button(1), BUTTON_MSG_UPDATE);
    EXPECT_EQ(tab_button(0)->highlighted, 1);
    EXPECT_EQ(tab_button(1)->highlighted, 0);
}

// No button: the edit handler does nothing at all.
TEST_F(ShellTest, TheEditHandlerWithoutAButtonDoesNothing) {
    for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_CAPTION, BUTTON_MSG_CLICK, BUTTON_MSG_BACKING})
        EXPECT_EQ(main_btn_edit_focus(nullptr, msg), 0) << msg;
    EXPECT_EQ(main_edit_focus(), nullptr);
}

// A text that never fitted (too wide, or past the most characters) is cut to
// what fits at the next key, never kept.
TEST_F(ShellTest, ATextThatNeverFittedIsCutAtTheNextKey) {
    for (size_t n : {20u, 50u}) {
        SCOPED_TRACE(n);
        Field f(std::string(n, 'a').c_str());
        main_set_edit_focus(f.b);
        f.b->text_len = static_cast<int32_t>(n);
        type('b');
        EXPECT_STREQ(f.text, std::string(16, 'a').c_str());
        EXPECT_LE(f.b->text_len, 16);
        buttons_init();
    }
}

// Key repeat: no delay means no repeat; a key let go and pressed again acts at
// once and then waits the whole delay again.
TEST_F(ShellTest, KeyRepeatWithoutADelayAndAfterALetGo) {
    keys[K_LEFT] = 1;
    std::vector<int> acted;
    for (int tick = 1; tick <= 5; ++tick)
        if (keyrepeat_ex(K_LEFT, 0)) acted.push_back(tick);
    EXPECT_EQ(acted, std::vector<int>{1});
    keys[K_LEFT] = 0;
    keyrepeat_ex(K_LEFT, 0);

    acted.clear();
    for (int tick = 1; tick <= 22; ++tick) {
        keys[K_LEFT] = tick != 5;  // let go on the fifth tick
        if (keyrepeat(K_LEFT)) acted.push_back(tick);
    }
    EXPECT_EQ(acted, (std::vector<int>{1, 6, 21, 22}));
    keys[K_LEFT] = 0;
}

// A typed character with no key behind it comes once and never repeats; no
// event to fill, nothing read.
TEST_F(ShellTest, ATypedCharacterWithoutAKeyComesOnce) {
    input_add_key_ascii('a');
    input_update_events();
    std::vector<int> got;
    for (int tick = 0; tick <= 20; ++tick) {
        INPUT_EVENT ev{};
        get_key_event(&ev);
        if (ev.index == 'a') got.push_back(tick);
        input_clear_events();
    }
    EXPECT_EQ(got, std::vector<int>{0});
    EXPECT_EQ(get_keyrepeat_event_ex(nullptr, KEYREPEAT_DELAY), nullptr);
}

}  // namespace
