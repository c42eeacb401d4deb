// The script console in a real window: the scrollback and its wrapping, the
// input line and its history, completion over the dictionary, copy and paste,
// scrolling, opening and closing, and what it draws over the screen beneath.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../framework/gl_pin.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/console.h"
#include "src/cursor.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "plot_recorder.h"
#include "report_kit.h"
#include "src/sounds.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "screen_kit.h"
#include "sound_kit.h"

namespace {


INPUT_EVENT key(int code, int character = 0) {
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_PRESS;
    e.code = code;
    e.index = character;
    return e;
}
INPUT_EVENT typed(int character) { return key(0, character); }

// The sounds started since the test began, each read once its starter filled it in.
struct Claim { SYNTH_EFFECT_FN patch; bool settled; float pitch; };
std::vector<Claim> claims;
void settle() {
    if (!claims.empty() && !claims.back().settled) {
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        claims.back().pitch = fx ? fx->pitch : 0.0f;
        claims.back().settled = true;
    }
}
void log_claim(SYNTH_EFFECT_FN patch) {
    settle();
    claims.push_back({patch, false, 0});
}
int count_sound(SYNTH_EFFECT_FN patch, float pitch) {
    settle();
    int n = 0;
    for (const Claim &c : claims) n += c.patch == patch && (pitch < 0 || c.pitch == pitch);
    return n;
}
int bips() { return count_sound(ringmod_effect, 0.5f); }
int clicks() { return count_sound(ringmod_effect, 2); }

class ConsoleTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        zov_init();
        zov_set_app_name("KV2T");
        ASSERT_EQ(zov_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        pin_gl_driver();
        layout_reset();
        layout_compute(zov_w(), zov_h());
        atlas_exit();
        sprites_reset();
        ASSERT_EQ(load_gfx(), 0);
    }
    static void TearDownTestSuite() {
        zov_exit();
        layout_reset();
    }
    void SetUp() override {
        claims.clear();
        sound_set_claim_tap(log_claim);
        main_text_reset();
        error_init_log();
        console_reset();
        script_reset();
        zov_ticks = 1000;
    }
    void TearDown() override {
        sound_set_claim_tap(nullptr);
        input_init();
        script_reset();
        console_reset();
    }
    // The console pushed over an empty screen, its buffers fresh.
    static void open() {
        console_quiet(1);
        main_state_push(&console_state);
        console_quiet(0);
        report_kit_reset();
        claims.clear();
        sound_set_claim_tap(log_claim);
    }
    // Closed quietly if open, then opened again with every buffer fresh.
    static void reopen() {
        console_quiet(1);
        if (state_current() == &console_state) main_state_pop();
        console_reset();
        open();
    }
    static void boot_then_open() {
        ASSERT_EQ(script_init(), 0);  // its text is dropped: the console is not ready yet
        open();
    }
    // One frame of the current state with these input records.
    static void frame(std::vector<INPUT_EVENT> events = {}) {
        for (const INPUT_EVENT &e : events) input_add_event(&e);
        input_update_events();
        state_update();
        input_clear_events();
        ++zov_ticks;
    }
    static void type(const char *text) {
        for (const char *p = text; *p; ++p) frame({typed(static_cast<unsigned char>(*p))});
    }
    static std::string row(int back) { return console_row(back); }
};

TEST_F(ConsoleTest, WritesContinueWrapAndEndRows) {
    open();
    console_write("a\nb");
    EXPECT_EQ(row(1), "a");
    EXPECT_EQ(row(0), "b");
    EXPECT_EQ(console_row_cursor(), 1);
    console_write("\n");
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "b");
    console_write("ab");
    console_write("cd");
    EXPECT_EQ(row(0), "abcd");
    console_write("\n");
    console_write("  ef");  // blanks that start the newest row are its own: kept
    EXPECT_EQ(row(0), "  ef");
    console_write("\n");

    // A long line wraps into rows that, put together, give it back.
    const int rows_before = console_rows();
    std::string long_line;
    for (int i = 0; i < 40; ++i) long_line += "word" + std::to_string(i) + " ";
    console_write("\n%s\n", long_line.c_str());
    const int used = console_rows() - rows_before - 1;
    ASSERT_GT(used, 1);
    std::string joined;
    for (int back = used; back >= 1; --back) {
        EXPECT_LE(text_w(console_row(back)), 424) << back;
        joined += row(back);
    }
    std::string squeezed = long_line;
    squeezed.erase(std::remove(squeezed.begin(), squeezed.end(), ' '), squeezed.end());
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, squeezed);
}

TEST_F(ConsoleTest, FullRingDropsTheOldestAndKeepsTheRowAfterTheNewestEmpty) {
    open();
    for (int i = 0; i < 1005; ++i) console_write("L%d\n", i);
    EXPECT_EQ(console_rows(), CONSOLE_ROWS - 1);
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "L1004");
    EXPECT_EQ(row(998), "L7");
    EXPECT_EQ(row(999), "");  // the oldest slot is the emptied one
    EXPECT_EQ(row(1000), "");
    EXPECT_EQ(row(-1), "");
    // past either end reads nothing, not a row wrapped round the ring
    console_write("open");
    EXPECT_EQ(row(0), "open");
    EXPECT_EQ(row(1000), "");
    EXPECT_EQ(row(-2), "");
}

TEST_F(ConsoleTest, TextBeforeTheBuffersAreReadyIsDropped) {
    console_write("too early\n");
    open();
    EXPECT_EQ(console_rows(), 0);
    EXPECT_EQ(row(0), "");
    console_write("\n");  // a line end alone on the empty row still ends it
    EXPECT_EQ(console_rows(), 1);
}

TEST_F(ConsoleTest, DeletingStepsBackIntoThePreviousRow) {
    open();
    console_write("xy\nab\n");
    console_delete_char();  // the empty newest row gives way to "ab", cut by one
    EXPECT_EQ(row(0), "a");
    EXPECT_EQ(row(1), "xy");
    console_delete_char();
    EXPECT_EQ(row(0), "");
    console_delete_char();
    EXPECT_EQ(row(0), "x");
}

TEST_F(ConsoleTest, InputLineKeeps127CharactersAndEchoesThem) {
    open();
    for (int i = 0; i < 128; ++i) {
        EXPECT_EQ(console_insert_char('a' + i % 26), nullptr);
        ++zov_ticks;
    }
    EXPECT_EQ(std::strlen(console_input()), 127u);
    EXPECT_EQ(console_input_cursor(), 127);
    EXPECT_EQ(bips(), 1);
    EXPECT_EQ(clicks(), 127);
    EXPECT_EQ(row(1) + row(0), std::string(console_input()));  // wrapped over two rows
}

// Keys arrive as the pump queues them (the key, then its character), faster
// than one a tick: the line comes out in the order typed, nothing lost.
TEST_F(ConsoleTest, FastTypingKeepsTheOrderTyped) {
    open();
    const char *line = "7 6 * . cr";
    auto keys_of = [](const char *text) {
        std::vector<INPUT_EVENT> out;
        for (const char *p = text; *p; ++p) {
            const int c = static_cast<unsigned char>(*p);
            const int code = c >= 'a' && c <= 'z' ? K_A + (c - 'a') : c >= '0' && c <= '9' ? K_0 + (c - '0')
                             : c == ' ' ? K_SPACE : c == '.' ? K_PERIOD : 0;  // '*' comes as a character only
            out.push_back(key(code));
            out.push_back(typed(c));
        }
        return out;
    };
    frame(keys_of("7 6 * "));  // six keys in one tick
    std::vector<INPUT_EVENT> rest = keys_of(". cr");
    for (size_t i = 0; i < rest.size(); i += 4)  // then two keys a tick
        frame(std::vector<INPUT_EVENT>(rest.begin() + i, rest.begin() + std::min(rest.size(), i + 4)));
    EXPECT_STREQ(console_input(), line);
    EXPECT_EQ(console_input_cursor(), static_cast<int>(std::strlen(line)));
}

TEST_F(ConsoleTest, EditingRefusalsBip) {
    struct Row {
        const char *typed;  // before the refused character
        int cursor_left;    // Left presses before it
        int c;
        const char *line;
    };
    const Row rows[] = {
        {"", 0, 8, ""},        // Backspace at the start
        {"ab", 2, 8, "ab"},
        {"ab", 0, 127, "ab"},  // Delete at the end
        {"ab", 0, 1, "ab"},    // unprintable
        {"ab", 0, 31, "ab"},   // the last below the space
        {"ab", 0, 200, "ab"},
    };
    open();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.c);
        console_clear_input();
        console_write("\n");
        for (const char *p = r.typed; *p; ++p) console_insert_char(*p);
        for (int i = 0; i < r.cursor_left; ++i) frame({key(K_LEFT)});
        report_kit_reset();
        claims.clear();
        sound_set_claim_tap(log_claim);
        ++zov_ticks;
        console_insert_char(r.c);
        EXPECT_EQ(bips(), 1);
        EXPECT_STREQ(console_input(), r.line);
        EXPECT_EQ(row(0), r.line);
    }
}

TEST_F(ConsoleTest, BackspaceAndDeleteInsideTheLine) {
    open();
    type("abcd");
    frame({key(K_LEFT)});
    frame({key(K_LEFT)});
    frame({key(K_BS, 8)});
    EXPECT_STREQ(console_input(), "acd");
    EXPECT_EQ(console_input_cursor(), 1);
    frame({key(K_DEL, 127)});
    EXPECT_STREQ(console_input(), "ad");
    EXPECT_EQ(row(0), "ad");
    type("X");
    EXPECT_STREQ(console_input(), "aXd");
    EXPECT_EQ(row(0), "aXd");
}

TEST_F(ConsoleTest, EnteredLinesAreStoredOnceAndEmptyOnesNot) {
    open();
    for (const char *line : {"one", "one", "", "two"}) {
        for (const char *p = line; *p; ++p) console_insert_char(*p);
        const char *done = console_insert_char('\r');
        ASSERT_NE(done, nullptr);
        EXPECT_STREQ(done, line);
        console_clear_input();
    }
    EXPECT_EQ(change_history(-1), 1);
    EXPECT_STREQ(console_input(), "two");
    EXPECT_EQ(change_history(-1), 1);
    EXPECT_STREQ(console_input(), "one");
    EXPECT_EQ(change_history(-1), 0);
}

TEST_F(ConsoleTest, HistoryWalksBackAndReturnsToTheLineBeingTyped) {
    open();
    for (const char *line : {"first", "second", "third"}) {
        for (const char *p = line; *p; ++p) console_insert_char(*p);
        console_insert_char('\n');
        console_clear_input();
    }
    for (const char *p = "wip"; *p; ++p) console_insert_char(*p);
    const struct { int dir; int changed; const char *line; } steps[] = {
        {-1, 1, "third"}, {-1, 1, "second"}, {-1, 1, "first"}, {-1, 0, "first"},
        {+1, 1, "second"}, {+1, 1, "third"}, {+1, 1, "wip"},  {+1, 0, "wip"},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(change_history(s.dir), s.changed) << s.line;
        EXPECT_STREQ(console_input(), s.line);
        EXPECT_EQ(row(0), s.line);
        EXPECT_EQ(console_input_cursor(), static_cast<int>(std::strlen(s.line)));
    }
}

TEST_F(ConsoleTest, TabCompletesNewestFirstAndShiftTabOldestFirst) {
    boot_then_open();
    ASSERT_EQ(script_do(": zzqa 1 ; : zzqb 2 ;"), 0);
    type("1 zzq");
    const char *const forward[] = {"1 zzqb", "1 zzqa", "1 zzqb"};
    for (const char *want : forward) {
        frame({key(K_TAB)});
        EXPECT_STREQ(console_input(), want);
        EXPECT_EQ(row(0), want);
    }
    EXPECT_EQ(bips(), 0);

    console_clear_input();
    console_write("\n");
    type("zzq");
    keys[K_LSHIFT] = 1;
    frame({key(K_TAB)});
    EXPECT_STREQ(console_input(), "zzqa");
    frame({key(K_TAB)});
    EXPECT_STREQ(console_input(), "zzqb");
    keys[K_LSHIFT] = 0;

    // Right after a blank, or on an empty line, nothing changes.
    for (const char *line : {"zzq ", ""}) {
        console_clear_input();
        console_write("\n");
        type(line);
        report_kit_reset();
        claims.clear();
        sound_set_claim_tap(log_claim);
        frame({key(K_TAB)});
        EXPECT_STREQ(console_input(), line);
        EXPECT_EQ(bips(), 1);
    }
}

TEST_F(ConsoleTest, EnterRunsTheLineAndThePasteRunsEachFinishedLine) {
    boot_then_open();
    type("variable typed-v");
    frame({key(K_ENTER, 13)});
    EXPECT_NE(script_find_word_handle("typed-v"), 0u);
    EXPECT_STREQ(console_input(), "");

    wrapper_set_clipboard_text("variable pasted-v\n42");
    ASSERT_TRUE(wrapper_is_clipboard_text());
    keys[K_LCTRL] = 1;
    frame({key(K_V)});
    keys[K_LCTRL] = 0;
    EXPECT_NE(script_find_word_handle("pasted-v"), 0u);
    EXPECT_STREQ(console_input(), "42");
    EXPECT_EQ(row(0), "42");
}

TEST_F(ConsoleTest, CtrlCCopiesTheLineAndLeavesItAsAFinishedRow) {
    boot_then_open();
    type("123 constant copied-c");
    keys[K_LCTRL] = 1;
    frame({key(K_C)});
    keys[K_LCTRL] = 0;
    char *clip = wrapper_clipboard_text();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip, "123 constant copied-c");
    SDL_free(clip);
    EXPECT_STREQ(console_input(), "");
    EXPECT_EQ(row(0), "");
    EXPECT_EQ(row(1), "123 constant copied-c");
    EXPECT_EQ(script_find_word_handle("copied-c"), 0u);  // not run
}

TEST_F(ConsoleTest, ScrollingStaysWithinTheRowsWritten) {
    open();
    const int lines = console_window_lines();
    ASSERT_GT(lines, 10);
    console_write("few\n");
    frame({key(K_PGUP)});
    EXPECT_EQ(console_scrollback(), 0);
    EXPECT_EQ(bips(), 1);

    for (int i = 0; i < 100; ++i) console_write("%d\n", i);
    const int top = console_rows() - lines;
    report_kit_reset();
    claims.clear();
    frame({key(K_PGUP)});
    EXPECT_EQ(console_scrollback(), lines - 1);
    EXPECT_EQ(clicks(), 1);
    for (int i = 0; i < 5; ++i) frame({key(K_PGUP)});
    EXPECT_EQ(console_scrollback(), top);
    EXPECT_GE(bips(), 1);
    frame({typed('x')});  // typing shows the newest rows again
    EXPECT_EQ(console_scrollback(), 0);
    frame({key(K_PGDN)});
    EXPECT_EQ(console_scrollback(), 0);
}

TEST_F(ConsoleTest, TildeClosesAtTheNextFrameWithTheClosingTone) {
    STATE beneath = {nullptr, nullptr, nullptr, nullptr};
    state_switch(&beneath);
    open();
    frame({key(K_TILDE)});
    EXPECT_EQ(state_current(), &console_state);
    EXPECT_EQ(main_console_popup(), -1);
    frame();
    EXPECT_EQ(state_current(), &beneath);
    EXPECT_EQ(main_console_popup(), 0);
    EXPECT_EQ(main_is_paused(), 0);
    EXPECT_EQ(count_sound(dtmf_effect, -1), 1);
}

// --- opened from a screen with the console flag set, drawn over it

void green_render() { draw_clear(0, 0.5f, 0); }
void plain_update() { main_update_with_buttons(1); }
STATE green_screen = {nullptr, plain_update, green_render, nullptr};

struct Pixel {
    unsigned char r, g, b;
};
Pixel read_pixel(int x, int y) {
    Pixel p{};
    glReadPixels(x, kit::WIN_H - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, &p);
    return p;
}

TEST_F(ConsoleTest, TildeOpensItOverTheScreenItTakesInputAndShowsTheBootText) {
    session.console = 1;
    main_set_console_state(&console_state);
    main_state_switch(&green_screen);
    zov_ticks += 5;  // past the click guard
    frame({key(K_TILDE)});
    frame();
    ASSERT_EQ(state_current(), &console_state);
    EXPECT_EQ(main_is_paused(), 1);
    EXPECT_EQ(count_sound(dtmf_effect, -1), 1);  // the opening tone

    ASSERT_EQ(script_init(), 0);
    bool boot_shown = false;
    for (int back = 0; back <= console_rows(); ++back) boot_shown |= row(back) == "Booting ASHENFORTH...";
    EXPECT_TRUE(boot_shown);
    type("6 7 * .");
    frame({key(K_ENTER, 13)});
    bool answer = false;
    for (int back = 0; back < 4; ++back) answer |= row(back).find("42") != std::string::npos;
    EXPECT_TRUE(answer) << row(2) << "|" << row(1) << "|" << row(0);

    state_render();
    glFinish();
    if (const char *shot = std::getenv("KV2T_CONSOLE_SHOT")) {  // a PNG for a person to look at
        std::vector<unsigned char> px(kit::WIN_W * kit::WIN_H * 3);
        glReadPixels(0, 0, kit::WIN_W, kit::WIN_H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        stbi_flip_vertically_on_write(1);
        stbi_write_png(shot, kit::WIN_W, kit::WIN_H, 3, px.data(), kit::WIN_W * 3);
        stbi_flip_vertically_on_write(0);
    }
    const Pixel margin = read_pixel(4, kit::WIN_H - 4);  // outside the window's box
    EXPECT_GT(margin.g, 100);
    EXPECT_LT(margin.r, 30);
    // Inside: the green screen under the dark backing, and white text rows at the top.
    const Pixel inside = read_pixel(kit::WIN_W - 40, kit::WIN_H / 2);
    EXPECT_GT(inside.g, 10);
    EXPECT_LT(inside.g, 64);
    int text_pixels = 0;
    for (int y = 16; y < kit::WIN_H / 2; ++y)
        for (int x = 40; x < kit::WIN_W / 2; ++x) {
            const Pixel p = read_pixel(x, y);
            text_pixels += p.r > 100 || p.b > 100;
        }
    EXPECT_GT(text_pixels, 50);
}

TEST_F(ConsoleTest, CompletionSearchFollowsTheDictionaryOrder) {
    EXPECT_EQ(forth_next_word_like("cmp", nullptr, 1), nullptr);  // no scripts booted: nothing to search
    ASSERT_EQ(script_init(), 0);
    ASSERT_EQ(script_do(": cmpa ; : cmpb ; : cmpc ;"), 0);
    fs_word *c = forth_next_word_like("cmp", nullptr, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "cmpc");
    fs_word *b = forth_next_word_like("cmp", c, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->name, "cmpb");
    fs_word *a = forth_next_word_like("cmp", nullptr, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "cmpa");
    EXPECT_EQ(forth_next_word_like("cmp", c, 0), nullptr);  // nothing newer
    EXPECT_EQ(forth_next_word_like("no-such-prefix", nullptr, 1), nullptr);
}

}  // namespace

namespace {

// The brightest pixel of the window's upper left, where the first rows are.
Pixel brightest_text_pixel() {
    state_render();
    glFinish();
    Pixel best{};
    for (int y = 30; y < 80; ++y)  // below the frame's corner piece
        for (int x = 24; x < kit::WIN_W / 2; ++x) {
            const Pixel p = read_pixel(x, y);
            if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
        }
    return best;
}

TEST_F(ConsoleTest, RowColourFollowsTheModeAndAnOpenDefinitionHighlights) {
    boot_then_open();
    frame();  // as the game draws it: after an update, which puts the cursors away
    for (int i = 0; i < 4; ++i) console_write("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n");
    session.console_clr_mode = -1;
    Pixel p = brightest_text_pixel();
    EXPECT_TRUE(p.r == p.g && p.g == p.b && p.r > 100 && p.r < 160) << int(p.r) << " " << int(p.g) << " " << int(p.b);

    session.console_clr_mode = 0;  // the rainbow, whatever the colour
    session.console_clr_r = 1;
    p = brightest_text_pixel();
    EXPECT_FALSE(p.r == p.g && p.g == p.b) << int(p.r) << " " << int(p.g) << " " << int(p.b);

    session.console_clr_mode = 1;
    p = brightest_text_pixel();
    EXPECT_TRUE(p.r > 200 && p.g < 30 && p.b < 30) << int(p.r) << " " << int(p.g) << " " << int(p.b);

    session.console_clr_r = 0;  // a black colour asks for the rainbow
    p = brightest_text_pixel();
    EXPECT_FALSE(p.r == p.g && p.g == p.b) << int(p.r) << " " << int(p.g) << " " << int(p.b);

    session.console_clr_mode = -1;
    type(": half");
    frame({key(K_ENTER, 13)});
    ASSERT_TRUE(script_is_compiling());
    EXPECT_EQ(console_window()->highlighted, 1);
    p = brightest_text_pixel();
    EXPECT_TRUE(p.b > 200 && p.g > 150 && p.r < 100) << int(p.r) << " " << int(p.g) << " " << int(p.b);
    type("2 / ;");
    frame({key(K_ENTER, 13)});
    EXPECT_EQ(console_window()->highlighted, 0);
}

// With more rows than the window shows, a thumb glyph in the pen's red sits at
// the right edge: at the bottom for the newest rows, at the top scrolled back.
TEST_F(ConsoleTest, ScrollThumbMovesUpWhenScrolledBack) {
    open();
    for (int i = 0; i < 200; ++i) console_write("%d\n", i);
    auto thumb_y = [] {
        state_render();
        glFinish();
        int lowest = -1, highest = -1;
        for (int y = 0; y < kit::WIN_H; ++y)
            for (int x = kit::WIN_W - 40; x < kit::WIN_W - 8; ++x) {
                const Pixel p = read_pixel(x, y);
                if (p.r > 30 && p.g < 10 && p.b < 10) {  // the glyph is a dim bar
                    if (highest < 0) highest = y;
                    lowest = y;
                }
            }
        return (highest + lowest) / 2;
    };
    const int at_bottom = thumb_y();
    for (int i = 0; i < 20; ++i) frame({key(K_PGUP)});
    const int at_top = thumb_y();
    EXPECT_GT(at_bottom, kit::WIN_H / 2);
    EXPECT_GE(at_top, 0);
    EXPECT_LT(at_top, kit::WIN_H / 2);
}

}  // namespace

namespace {
// The cursor keys click when the cursor moves and bip when it stands at the
// wall: Left and Home at the start, Right and End at the end.
TEST_F(ConsoleTest, CursorKeysClickWhenTheyMoveAndBipAtTheEnds) {
    struct Row {
        int lefts;  // Left presses after typing "abc"
        int k;
        int cursor;  // after the key
        bool refused;
    };
    const Row rows[] = {
        {1, K_LEFT, 1, false},  {2, K_LEFT, 0, false}, {3, K_LEFT, 0, true},  {1, K_RIGHT, 3, false},
        {0, K_RIGHT, 3, true},  {1, K_HOME, 0, false}, {3, K_HOME, 0, true},  {2, K_END, 3, false},
        {0, K_END, 3, true},
    };
    open();
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.lefts << " " << r.k);
        console_clear_input();
        type("abc");
        for (int i = 0; i < r.lefts; ++i) frame({key(K_LEFT)});
        claims.clear();
        frame({key(r.k)});
        EXPECT_EQ(console_input_cursor(), r.cursor);
        EXPECT_EQ(bips(), r.refused ? 1 : 0);
        EXPECT_EQ(clicks(), r.refused ? 0 : 1);
    }
}
}  // namespace

namespace {
// The glyphs the console's window plotted in one frame, row by row as drawn,
// the newest first (a row: every glyph at one pen height), the thumb apart.
struct Drawn {
    std::vector<std::string> rows;
    int thumbs = 0;
};
Drawn drawn_rows() {
    plots::start();
    state_render();
    glFinish();
    plots::stop();
    Drawn out;
    double y = 0;
    for (const plots::Plot &p : plots::seen()) {
        const int c = p.id - font6x8.first_id;
        const bool cursor = c == 231 || c == 232;
        if (c != 1 && !cursor && (c < 32 || c > 126)) continue;  // the frame's pieces
        if (c == 1) {
            ++out.thumbs;
            continue;
        }
        if (out.rows.empty() || std::fabs(p.pen.y - y) > 0.5) out.rows.emplace_back();
        y = p.pen.y;
        out.rows.back() += static_cast<char>(c);
    }
    return out;
}

constexpr char CURSOR_ON = static_cast<char>(231), CURSOR_OFF = static_cast<char>(232);

// The window shows as many rows as it has lines, the newest last with the
// blinking cursor glyph at the cursor, and the thumb once a row is hidden.
TEST_F(ConsoleTest, TheWindowShowsItsLinesTheCursorAndTheThumbOnceARowIsHidden) {
    open();
    const int lines = console_window_lines();
    ASSERT_GT(lines, 10);
    const struct {
        int written;  // finished rows before the newest
        int shown;
        int thumbs;
    } rows[] = {{3, 4, 0}, {lines - 1, lines, 0}, {lines, lines, 0}, {lines + 1, lines, 1}, {200, lines, 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.written);
        reopen();
        for (int i = 0; i < r.written; ++i) console_write("r%d\n", i);
        console_insert_char('a');
        console_insert_char('b');
        zov_ticks = 1000;  // bit 3 set: the cursor glyph is lit
        const Drawn d = drawn_rows();
        ASSERT_EQ(static_cast<int>(d.rows.size()), r.shown);
        EXPECT_EQ(d.thumbs, r.thumbs);
        EXPECT_EQ(d.rows.front(), std::string("ab") + CURSOR_ON);
        EXPECT_EQ(d.rows[1], "r" + std::to_string(r.written - 1));
        EXPECT_EQ(d.rows.back(), "r" + std::to_string(r.written - r.shown + 1));
        for (size_t i = 1; i < d.rows.size(); ++i) EXPECT_EQ(d.rows[i].find(CURSOR_ON), std::string::npos) << i;
    }
}

// At three times the pixel size the window spans the same logical box, so it
// holds as many lines and as long a row as at twice: its font scales with it.
TEST_F(ConsoleTest, AtAnotherScaleTheWindowHoldsTheSameLinesAndRowWidth) {
    const auto measure = [](int *lines, int *drawn, size_t *row_len) {
        reopen();
        console_write("%s\n", std::string(300, 'm').c_str());  // the oldest row is cut at the width
        for (int i = 0; i < 200; ++i) console_write("r%d\n", i);
        *lines = console_window_lines();
        *drawn = static_cast<int>(drawn_rows().rows.size());
        *row_len = std::strlen(console_row(console_rows()));
    };
    int lines2 = 0, drawn2 = 0, lines3 = 0, drawn3 = 0;
    size_t len2 = 0, len3 = 0;
    measure(&lines2, &drawn2, &len2);
    ASSERT_TRUE(kit::resize(720, 480));
    EXPECT_EQ(global_scale, 3.0f);
    measure(&lines3, &drawn3, &len3);
    ASSERT_TRUE(kit::resize(kit::WIN_W, kit::WIN_H));
    layout_compute(zov_w(), zov_h());
    EXPECT_EQ(lines3, lines2);
    EXPECT_EQ(drawn3, lines3);
    EXPECT_EQ(drawn2, lines2);
    EXPECT_GT(len2, 20u);
    EXPECT_EQ(len3, len2);
}

// The cursor glyph stands at the cursor's column, lit while bit 3 of the tick
// is set; on a line wrapped over two rows the newest row shows the cursor's
// place counted from the line's end, at its start when the cursor is further back.
TEST_F(ConsoleTest, TheCursorGlyphBlinksAtTheCursorsColumn) {
    const struct {
        int32_t tick;
        int lefts;
        const char *shown;
    } rows[] = {{1000, 0, "abc\347"}, {1008, 0, "abc\350"}, {1015, 1, "ab\350c"}, {1016, 3, "\347abc"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.tick);
        reopen();
        type("abc");
        for (int i = 0; i < r.lefts; ++i) frame({key(K_LEFT)});
        zov_ticks = r.tick;
        EXPECT_EQ(drawn_rows().rows.front(), r.shown);
    }
    reopen();
    for (int i = 0; i < 127; ++i) console_insert_char('a' + i % 26);
    const std::string tail = row(0);
    ASSERT_GT(tail.size(), 0u);
    ASSERT_LT(tail.size(), 63u);  // the newest row holds less than half the line
    frame({key(K_HOME)});
    for (size_t i = 0; i < tail.size(); ++i) frame({key(K_RIGHT)});
    ASSERT_EQ(console_input_cursor(), static_cast<int>(tail.size()));
    zov_ticks = 1000;
    EXPECT_EQ(drawn_rows().rows.front(), CURSOR_ON + tail);
}
}  // namespace

namespace {
// A typed character clicks (a short high ring), a refusal bips (a long low
// one with the square duty), each at most once a tick however much is typed;
// opening and closing play their two tones.
TEST_F(ConsoleTest, ClicksBipsAndTonesAreTheirOwnSoundsOnceATick) {
    STATE beneath = {nullptr, nullptr, nullptr, nullptr};
    state_switch(&beneath);
    sound_log_start();
    main_state_push(&console_state);
    SoundFields f{};
    ASSERT_TRUE(sound_last_of(dtmf_effect, &f));
    EXPECT_EQ(f.freq, 1633.0f);
    EXPECT_EQ(f.freq2, 941.0f);
    EXPECT_EQ(f.d, 100.0f);

    frame({typed('a'), typed('b'), typed('c')});
    EXPECT_EQ(sounds_of(ringmod_effect, 2.0f), 1);
    frame({typed('d')});
    EXPECT_EQ(sounds_of(ringmod_effect, 2.0f), 2);
    ASSERT_TRUE(sound_last_of(ringmod_effect, &f));
    EXPECT_EQ(f.d, 3.0f);
    EXPECT_EQ(f.i, 300);
    EXPECT_STREQ(console_input(), "abcd");

    frame({typed(1), typed(2)});
    EXPECT_EQ(sounds_of(ringmod_effect, 0.5f), 1);
    ASSERT_TRUE(sound_last_of(ringmod_effect, &f));
    EXPECT_EQ(f.pitch, 0.5f);
    EXPECT_EQ(f.d, 3.0f);
    EXPECT_EQ(f.i, 8000);
    EXPECT_EQ(f.s, 0.9f);
    EXPECT_EQ(f.r, 0.0f);
    EXPECT_EQ(f.duty, 1.0f);

    main_state_pop();
    ASSERT_TRUE(sound_last_of(dtmf_effect, &f));
    EXPECT_EQ(f.freq, 1209.0f);
    EXPECT_EQ(f.freq2, 697.0f);
    EXPECT_EQ(f.d, 100.0f);
    EXPECT_EQ(sounds_of(dtmf_effect), 2);
    sound_log_stop();
}

// The history keeps the last 63 lines once more than 64 were entered; Up and
// Down walk it as change_history does, bipping at either end.
TEST_F(ConsoleTest, HistoryKeepsTheLast63LinesPastTheRing) {
    open();
    for (int i = 0; i < 70; ++i) {
        const std::string line = "l" + std::to_string(i);
        for (char c : line) console_insert_char(c);
        console_insert_char('\n');
        console_clear_input();
    }
    type("wip");
    for (int back = 1; back <= 63; ++back) {
        ASSERT_EQ(change_history(-1), 1) << back;
        EXPECT_EQ(std::string(console_input()), "l" + std::to_string(70 - back));
    }
    EXPECT_EQ(change_history(-1), 0);
    EXPECT_STREQ(console_input(), "l7");
    EXPECT_EQ(change_history(0), 0);  // neither way
    EXPECT_STREQ(console_input(), "l7");
    for (int fwd = 1; fwd < 63; ++fwd) ASSERT_EQ(change_history(+1), 1) << fwd;
    EXPECT_STREQ(console_input(), "l69");
    EXPECT_EQ(change_history(+1), 1);
    EXPECT_STREQ(console_input(), "wip");

    const struct {
        int k;
        const char *line;
        bool refused;
    } keys_[] = {{K_UP, "l69", false}, {K_UP, "l68", false}, {K_DOWN, "l69", false},
                 {K_DOWN, "wip", false}, {K_DOWN, "wip", true}};
    for (const auto &k : keys_) {
        SCOPED_TRACE(k.line);
        claims.clear();
        frame({key(k.k)});
        EXPECT_STREQ(console_input(), k.line);
        EXPECT_EQ(row(0), k.line);
        EXPECT_EQ(bips(), k.refused ? 1 : 0);
        EXPECT_EQ(clicks(), k.refused ? 0 : 1);
    }
}
}  // namespace

namespace {
// One frame as ConsoleTest::frame, with a wheel step (3 up, 4 down) seen by the pointers.
void frame_with_wheel(int pointer, std::vector<INPUT_EVENT> events = {}) {
    for (const INPUT_EVENT &e : events) input_add_event(&e);
    input_update_events();
    if (pointer) mouse_state[pointer].state |= INPUT_EVENT_PRESS;
    state_update();
    input_clear_events();
    ++zov_ticks;
}

// Page Up and Down step a page less one row, the wheel five rows.
TEST_F(ConsoleTest, PagesAndTheWheelScrollByTheirSteps) {
    open();
    const int lines = console_window_lines();
    for (int i = 0; i < 200; ++i) console_write("%d\n", i);
    const struct {
        int k, wheel;
        int scrollback;
    } steps[] = {{K_PGUP, 0, lines - 1}, {K_PGUP, 0, 2 * (lines - 1)}, {K_PGDN, 0, lines - 1},
                 {0, 3, lines + 4},      {0, 3, lines + 9},            {0, 4, lines + 4},
                 {K_PGDN, 0, 5},         {0, 4, 0},                    {0, 4, 0}};
    for (const auto &s : steps) {
        claims.clear();
        frame_with_wheel(s.wheel, s.k ? std::vector<INPUT_EVENT>{key(s.k)} : std::vector<INPUT_EVENT>{});
        EXPECT_EQ(console_scrollback(), s.scrollback) << s.k << " " << s.wheel;
    }
    EXPECT_EQ(bips(), 1);  // the last: already at the newest
}

// The pointer stays drawn while it moves over the open console, and comes
// back after a press held past its first frames, as on any other screen.
TEST_F(ConsoleTest, ThePointerMovingOrHeldOverTheConsoleKeepsItDrawn) {
    open();
    const struct {
        const char *what;
        int state, frames;
    } rows[] = {{"a motion", INPUT_EVENT_MOTION, 1}, {"a press held", INPUT_EVENT_PRESS, 16}};
    for (const auto &r : rows) {
        cursor_timeout = 0;
        for (int f = 0; f < r.frames; ++f) {
            input_update_events();
            mouse_state[0].state |= r.state;
            state_update();
            input_clear_events();
            ++zov_ticks;
        }
        EXPECT_EQ(cursor_timeout, CURSOR_POINTER_TIMEOUT) << r.what;
    }
}

// Ctrl+V pastes after whatever else was typed in its tick, unless a line ran
// in it; with Ctrl+C in the same tick it pastes the line just copied.
TEST_F(ConsoleTest, APasteFollowsTheTicksOtherKeysUnlessALineRan) {
    const struct {
        const char *what;
        const char *first;  // on the line before the tick
        std::vector<INPUT_EVENT> before;
        int wheel;
        const char *line;  // after the tick
    } rows[] = {
        {"a character", "", {typed('x')}, 0, "xpaste"},
        {"a cursor key", "x", {key(K_LEFT)}, 0, "pastex"},
        {"Tab", " ", {key(K_TAB)}, 0, " paste"},
        {"the wheel up", "", {}, 3, "paste"},
        {"the wheel down", "", {}, 4, "paste"},
        {"Page Up", "", {key(K_PGUP)}, 0, "paste"},
        {"Page Down", "", {key(K_PGDN)}, 0, "paste"},
        {"Enter", "7", {key(K_ENTER, 13)}, 0, ""},
        {"Ctrl+C", "x", {key(K_C)}, 0, "x"},
    };
    boot_then_open();
    for (int i = 0; i < 50; ++i) console_write("%d\n", i);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        console_clear_input();
        console_write("\n");
        for (const char *p = r.first; *p; ++p) console_insert_char(*p);
        wrapper_set_clipboard_text("paste");
        keys[K_LCTRL] = 1;
        std::vector<INPUT_EVENT> events = r.before;
        events.push_back(key(K_V));
        frame_with_wheel(r.wheel, events);
        keys[K_LCTRL] = 0;
        EXPECT_STREQ(console_input(), r.line);
    }
}
}  // namespace

namespace {
// The tick that closes the console or reboots the scripts takes no typing.
TEST_F(ConsoleTest, ClosingAndRebootingTicksTakeNoTyping) {
    STATE beneath = {nullptr, nullptr, nullptr, nullptr};
    state_switch(&beneath);
    open();
    frame({key(K_TILDE, '`')});
    EXPECT_STREQ(console_input(), "");
    frame({key(K_TILDE, '`')});  // the close itself: a second Tilde asks for nothing more
    EXPECT_EQ(state_current(), &beneath);
    EXPECT_EQ(main_console_popup(), 0);
    EXPECT_STREQ(console_input(), "");

    boot_then_open();
    keys[K_LCTRL] = 1;
    frame({key(K_R, 'r')});
    keys[K_LCTRL] = 0;
    EXPECT_STREQ(console_input(), "");
    EXPECT_EQ(state_current(), &console_state);
}

// A fresh layout (the window resized, or asked for by a script) builds the window again.
TEST_F(ConsoleTest, ALayoutRefreshBuildsTheWindowAgain) {
    open();
    ASSERT_EQ(buttons_count(), 1);
    button_ex(0, 0, 0, "stray", nullptr);
    frame();
    EXPECT_EQ(buttons_count(), 2);
    session.refresh_layout = 1;
    frame();
    EXPECT_EQ(buttons_count(), 1);
    EXPECT_EQ(console_window(), button_get(0));
}

// The ring keeps its last 998 rows, the slot past them emptied, and an empty
// newest one, however many were written.
TEST_F(ConsoleTest, TheFullRingKeeps998RowsAtEveryCount) {
    for (int written : {999, 1000, 1001, 1002, 1003}) {
        SCOPED_TRACE(written);
        reopen();
        for (int i = 0; i < written; ++i) console_write("L%d\n", i);
        EXPECT_EQ(console_rows(), CONSOLE_ROWS - 1);
        EXPECT_EQ(row(1), "L" + std::to_string(written - 1));
        EXPECT_EQ(row(998), "L" + std::to_string(written - 998));
        EXPECT_EQ(row(999), "");
    }
}

// Deleting past the start of the only row leaves an empty scrollback, not a full one.
TEST_F(ConsoleTest, DeletingPastTheOnlyRowLeavesItEmpty) {
    open();
    console_write("ab");
    for (int i = 0; i < 4; ++i) console_delete_char();
    EXPECT_EQ(console_rows(), 0);
    EXPECT_EQ(row(0), "");
    console_write("cd");
    EXPECT_EQ(row(0), "cd");
    EXPECT_EQ(console_rows(), 0);
}

// A text longer than 8,191 characters is written whole, wrapped like any other.
TEST_F(ConsoleTest, AVeryLongTextIsWrittenWhole) {
    open();
    std::string text;
    for (int i = 0; text.size() < 9000; ++i) text += "w" + std::to_string(i) + " ";
    console_write("%s\n", text.c_str());
    std::string joined;
    for (int back = console_rows(); back >= 1; --back) joined += row(back);
    const auto squeeze = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    EXPECT_EQ(squeeze(joined), squeeze(text));
    EXPECT_GT(console_rows(), 20);
}

// Blanks before a word that fills the row are dropped: the word keeps its row.
TEST_F(ConsoleTest, BlanksBeforeAFullWidthWordAreDropped) {
    open();
    console_write("%s\n", std::string(300, 'm').c_str());
    // A blankless line is cut one short of what fits: the widest word is one longer.
    const std::string word(row(console_rows()).size() + 1, 'm');
    for (const char *blanks : {"", "  "}) {
        SCOPED_TRACE(std::strlen(blanks));
        reopen();
        console_write("%s%s", blanks, word.c_str());
        EXPECT_EQ(row(0), word);
        EXPECT_EQ(console_rows(), 0);
    }
}
}  // namespace

namespace {
// Completion takes the vocabulary on top of the search order, the global
// words when there is none; a one-letter fragment completes, and a word found
// alone is found again on the next Tab without a bip.
TEST_F(ConsoleTest, CompletionLooksInTheVocabularyOnTopOfTheSearchOrder) {
    boot_then_open();
    ASSERT_EQ(script_do(": zzroot ; vocabulary vz also vz definitions : zzin ; previous definitions"), 0);
    const struct {
        const char *script;  // run first
        const char *prefix;
        const char *found;
    } rows[] = {{"", "zz", "zzroot"}, {"vz", "zz", "zzin"}, {"vz", "zzr", nullptr}, {"previous", "zz", "zzroot"},
                {"", "zzi", nullptr}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.script << " " << r.prefix);
        ASSERT_EQ(script_do(r.script), 0);
        const fs_word *w = forth_next_word_like(r.prefix, nullptr, 1);
        EXPECT_STREQ(w ? w->name : nullptr, r.found);
    }
    EXPECT_EQ(forth_next_word_like(nullptr, nullptr, 1), forth_next_word_like("", nullptr, 1));  // no prefix: any name
    ASSERT_EQ(script_do(":noname 5 ;"), 0);  // the newest word has no name: never offered
    const fs_word *named = forth_next_word_like("", nullptr, 1);
    ASSERT_NE(named, nullptr);
    EXPECT_STRNE(named->name, "");

    const struct {
        const char *typed;
        int tabs;
        const char *line;
        int bips;
    } tabs[] = {{"z", 1, "zzroot", 0}, {"zzr", 2, "zzroot", 0}, {"zzr", 3, "zzroot", 0},
                // nothing to complete: refused with a bip
                {"", 1, "", 1}, {"z ", 1, "z ", 1}};
    for (const auto &t : tabs) {
        SCOPED_TRACE(testing::Message() << t.typed << " " << t.tabs);
        console_clear_input();
        console_write("\n");
        type(t.typed);
        claims.clear();
        for (int i = 0; i < t.tabs; ++i) frame({key(K_TAB)});
        EXPECT_STREQ(console_input(), t.line);
        EXPECT_EQ(bips(), t.bips);
    }
}
}  // namespace
