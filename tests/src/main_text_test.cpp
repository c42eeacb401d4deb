// Shell text: wrapping, measuring, the formatting buffers and the text pad.
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_text.h"

namespace {

// A font6x8 stand-in without images: 256 glyphs of 6 by 8 in the sprite
// table, the markup glyphs with no room, as the catalogue leaves them.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        sprites_reset();
        for (int c = 0; c < 256; c++) {
            SPRITE *s = sprite_alloc();
            s->w = s->cell_w = c >= 240 ? 0 : 6;
            s->h = s->cell_h = 8;
        }
        glyphs_make_font(&font6x8, 0, 0, 256);
        main_text_reset();
        init_sine_table();
        turtle_reset();
        turtle_set_scale(1, 1);
        global_scale = 1;
        error_clear_log();
    }
    void TearDown() override {
        sprites_reset();
        memset(&font6x8, 0, sizeof font6x8);
    }

    static std::vector<std::string> wrap_all(const char *text, int width, int keep_blanks = 0) {
        std::vector<std::string> lines;
        const char *cursor = text;
        while (const char *line = wrap_text_ex(&cursor, &font6x8, width, keep_blanks)) {
            lines.emplace_back(line);
            if (lines.size() > 1000) break;  // a cursor that stopped moving
        }
        return lines;
    }
};

struct WrapRow {
    const char *text;
    int width;
    std::vector<std::string> lines;
};

TEST_F(TextTest, WrapsIntoTheExpectedLines) {
    const std::string a300(300, 'a');
    const WrapRow rows[] = {
        {"ab\ncd", 100, {"ab", "cd"}},
        {"ab\r\ncd", 100, {"ab", "", "cd"}},
        {"ab\n", 100, {"ab"}},
        // 'e' brings the sum to the width: the word is cut before 'd', the last that fitted
        {"abcdefghij", 30, {"abc", "def", "ghij"}},
        {"the cat sat", 42, {"the", "cat", "sat"}},
        {"   lead", 100, {"lead"}},
        {"   ", 100, {""}},
        {"", 100, {}},
        // markup bytes take no room: four letters and a colour fit 30
        {"\363abcd", 30, {"\363abcd"}},
        // narrower than two characters: one character a line, never stuck
        {"abc", 6, {"a", "b", "c"}},
        {"abc", 12, {"a", "b", "c"}},
        {"ab", 0, {"a", "b"}},
        {"ab", -5, {"a", "b"}},
        // one line holds at most 255 characters
        {a300.c_str(), 100000, {std::string(255, 'a'), std::string(45, 'a')}},
    };
    for (const WrapRow &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(wrap_all(row.text, row.width), row.lines);
        EXPECT_EQ(wrap_text_lines(row.text, row.width), int(row.lines.size()));
    }
}

TEST_F(TextTest, WrapKeepsLeadingBlanksWhenAsked) {
    EXPECT_EQ(wrap_all("  ab", 100, 1), (std::vector<std::string>{"  ab"}));
    // the blank that ended a line starts the next one; a long word after it is still cut
    EXPECT_EQ(wrap_all("ab cdefgh", 30, 1), (std::vector<std::string>{"ab", " cd", "efgh"}));
}

TEST_F(TextTest, WrapOfNothingIsNull) {
    const char *cursor = nullptr;
    EXPECT_EQ(wrap_text_ex(&cursor, &font6x8, 100, 0), nullptr);
    EXPECT_EQ(wrap_text_ex(nullptr, &font6x8, 100, 0), nullptr);
    EXPECT_EQ(wrap_text_lines(nullptr, 100), 0);
}

TEST_F(TextTest, MeasuresWithoutMarkup) {
    EXPECT_EQ(text_w("abc"), 18);
    EXPECT_EQ(text_w("\363\372ab\360"), 12);
    EXPECT_EQ(text_w(""), 0);
    EXPECT_EQ(text_w(nullptr), 0);
}

TEST_F(TextTest, PixelWidthLimitCountsWhatFits) {
    // at pen scale 2 and global scale 2 each letter is 6 logical pixels
    turtle_set_scale(2, 2);
    global_scale = 2;
    EXPECT_EQ(main_get_str_pixelw_limit("abcd", 24), 0);
    EXPECT_EQ(main_get_str_pixelw_limit("abcdef", 24), 4);
    EXPECT_EQ(main_get_str_pixelw_limit("abcdef", -3), 0);  // a width below 0 counts as 0
    EXPECT_EQ(main_get_str_pixelw_limit(nullptr, 24), 0);   // no text: nothing to cut
    global_scale = 0;  // no layout yet: measured at scale 1
    EXPECT_EQ(main_get_str_pixelw_limit("abcdef", 36), 3);
    global_scale = 2;
    char text[] = "abcdefgh";
    EXPECT_EQ(main_do_str_pixelw_limit(text, 30), 5);
    EXPECT_STREQ(text, "abcde");
    char one[] = "abcdef";
    EXPECT_EQ(main_do_str_pixelw_limit(one, 6), 1);  // a single letter left
    EXPECT_STREQ(one, "a");
    char fits[] = "ab";
    EXPECT_EQ(main_do_str_pixelw_limit(fits, 30), 0);
    EXPECT_STREQ(fits, "ab");
}

TEST_F(TextTest, ShadowPassPlotsFirstOneUnitRightAndDown) {
    struct Plot {
        double x, y;
        float r, a;
        int shadow;
    };
    static std::vector<Plot> plots;
    plots.clear();
    sprite_set_plot_recorder(
        [](const SPRITE *, int, int, void *) { plots.push_back({turtle.x, turtle.y, turtle.r, turtle.a, glypher_shadow}); },
        nullptr);
    turtle_set_scale(3, 3);
    turtle_set_pos_unscaled(100, 50);
    turtle_set_rgba(1, 1, 1, 0.5f);
    plot_text_set_shadow(0.25f, 0, 0, 0.5f);
    plot_text("A", 0);
    sprite_set_plot_recorder(nullptr, nullptr);

    ASSERT_EQ(plots.size(), 2u);
    // the shadow one pen unit (3 pixels) right and down of the text
    EXPECT_NEAR(plots[0].x - plots[1].x, 3, 1e-5);
    EXPECT_NEAR(plots[0].y - plots[1].y, 3, 1e-5);
    EXPECT_NEAR(plots[1].x, 100 + 9, 1e-5);  // the first glyph centred in its cell
    EXPECT_NEAR(plots[1].y, 50, 1e-5);
    EXPECT_FLOAT_EQ(plots[0].r, 0.25f);
    EXPECT_FLOAT_EQ(plots[0].a, 0.25f);  // pen alpha times shadow alpha
    EXPECT_EQ(plots[0].shadow, 1);
    EXPECT_FLOAT_EQ(plots[1].r, 1.0f);
    EXPECT_EQ(plots[1].shadow, 0);
    EXPECT_EQ(glypher_shadow, 0);
    EXPECT_DOUBLE_EQ(turtle.x, 100);
}

TEST_F(TextTest, StextfSharesOneBufferAndCutsLongText) {
    char *first = main_stextf("%d apples", 3);
    char *second = main_stextf("%s", "pears");
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "pears");
    const std::string longtext(3000, 'x');
    EXPECT_EQ(strlen(main_stextf("%s", longtext.c_str())), 1023u);

    char small[4];
    EXPECT_STREQ(main_textf(small, sizeof small, "%s", "abcdef"), "abc");
    char guard[2] = {'q', 'q'};
    main_textf(guard, 0, "%s", "abc");
    EXPECT_EQ(guard[0], 'q');
}

TEST_F(TextTest, FormattingMayReadItsOwnResult) {
    char *first = main_stextf("%s", "abc");
    EXPECT_STREQ(main_stextf("%s!%s", first, first), "abc!abc");
    EXPECT_STREQ(main_stextf("[%s]", main_stextf("%d", 42)), "[42]");
    char buf[8];
    main_textf(buf, sizeof buf, "%s", "xy");
    EXPECT_STREQ(main_textf(buf, sizeof buf, "%s-%s", buf, buf), "xy-xy");
    EXPECT_STREQ(main_textf(buf, sizeof buf, "%s%s%s", buf, buf, buf), "xy-xyxy");  // cut to the size given
}

TEST_F(TextTest, WrapResumedInsideTheLineItReturned) {
    const char *cursor = "one two three";
    const char *line = wrap_text_ex(&cursor, &font6x8, 200, 0);
    ASSERT_STREQ(line, "one two three");
    // wrap the returned line again, narrower, from inside it
    const char *inner = line + 4;
    std::vector<std::string> got;
    while (const char *l = wrap_text_ex(&inner, &font6x8, 6 * 6, 0)) got.push_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{"two", "three"}));
    // and from its very start
    cursor = "ab cd";
    line = wrap_text_ex(&cursor, &font6x8, 200, 0);
    inner = line;
    got.clear();
    while (const char *l = wrap_text_ex(&inner, &font6x8, 4 * 6, 0)) got.push_back(l);
    EXPECT_EQ(got, (std::vector<std::string>{"ab", "cd"}));
}

TEST_F(TextTest, UppercaseIsAsciiOnlyAndAtMost255) {
    std::string text(300, 'b');
    const char *up = uppercase(text.c_str());
    EXPECT_EQ(std::string(up), std::string(255, 'B'));
    // markup and other high bytes stay as they are
    EXPECT_STREQ(uppercase("a\363z\340{"), "A\363Z\340{");
    EXPECT_STREQ(uppercase(nullptr), "");
    char lower[] = "AbZ\363\300";
    lowercase(lower);
    EXPECT_STREQ(lower, "abz\363\300");
}

TEST_F(TextTest, StrncpyKeepsRoomForTheZero) {
    char buffer[8];
    memset(buffer, 'q', sizeof buffer);
    EXPECT_STREQ(main_strncpy(buffer, "abcdef", 4), "abc");
    memset(buffer, 'q', sizeof buffer);
    main_strncpy(buffer + 1, "abc", 0);  // nothing written, not even before the buffer
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(buffer[1], 'q');
}

TEST_F(TextTest, PadAppendsRunTogetherAndWrapToTheStart) {
    char *pad = main_textpad();
    EXPECT_EQ(main_textptr(), pad);
    std::vector<char *> at;
    for (int i = 0; i < 10; i++) {
        std::string text(200, char('a' + i));
        at.push_back(main_textpad_append(text.c_str()));
    }
    for (int i = 0; i < 5; i++) EXPECT_EQ(at[i], pad + 200 * i);
    EXPECT_EQ(at[5], pad);  // only 24 bytes were left after the fifth
    EXPECT_EQ(at[9], pad + 800);
    // each append continues the string of the one before
    EXPECT_EQ(strlen(at[5]), 5 * 200u);
    EXPECT_EQ(at[5][0], 'f');
    EXPECT_EQ(at[5][200], 'g');
    EXPECT_EQ(main_textptr(), pad + 1000);
}

TEST_F(TextTest, PadClampsOverlongTextAndRequests) {
    char *pad = main_textpad();
    main_textpad_append("xyz");
    main_textpad_reset();
    const std::string whole(TEXTPAD_SIZE, 'w');  // one more than fits with its zero
    EXPECT_EQ(strlen(main_textpad_append(whole.c_str())), static_cast<size_t>(TEXTPAD_SIZE - 1));
    main_textpad_reset();
    const std::string huge(5000, 'h');
    char *at = main_textpad_append(huge.c_str());
    EXPECT_EQ(at, pad);
    EXPECT_EQ(strlen(at), 1023u);
    EXPECT_EQ(main_textptr(), pad + 1023);

    main_textpad_reset();
    EXPECT_EQ(pad[0], 0);
    EXPECT_EQ(main_textpad_alloc(100), pad);
    EXPECT_EQ(main_textpad_alloc(2000), pad);  // more than the pad: the whole pad
    EXPECT_EQ(main_textptr(), pad);
    EXPECT_EQ(main_textpad_alloc(-4), pad);
    EXPECT_EQ(main_textptr(), pad);
    EXPECT_EQ(main_textpad_alloc(1000), pad);
    EXPECT_EQ(main_textpad_alloc(30), pad);  // 24 left: back to the start
    EXPECT_EQ(main_textptr(), pad + 30);
    main_textpad_reset();
    main_textpad_alloc(1000);
    EXPECT_EQ(main_textpad_alloc(24), pad + 1000);  // exactly what is left
    EXPECT_EQ(main_textptr(), pad);
    main_textpad_alloc(1000);
    EXPECT_EQ(main_textpad_append(std::string(23, 'e').c_str()), pad + 1000);  // and its zero
    EXPECT_EQ(main_textptr(), pad + 1023);
    main_textpad_reset();
    main_textpad_alloc(1000);
    EXPECT_EQ(main_textpad_append(std::string(24, 'f').c_str()), pad);  // no room for its zero
    EXPECT_EQ(main_textptr(), pad + 24);
}

}  // namespace

namespace {
// Wrapped text steps down a line's height and the gap asked for, a line at a time.
TEST_F(TextTest, WrappedLinesStepDownTheLineHeightAndTheGap) {
    static std::vector<double> ys;
    ys.clear();
    sprite_set_plot_recorder([](const SPRITE *, int, int, void *) { ys.push_back(turtle.y); }, nullptr);
    turtle_set_scale(2, 2);
    turtle_set_pos_unscaled(100, 100);
    plot_text_wrapped_ex("ab cd", 0, 0, 4 * 6, 3, &font6x8);
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_EQ(ys.size(), 4u);
    EXPECT_NEAR(ys[1], ys[0], 1e-5);
    EXPECT_NEAR(ys[2] - ys[0], (8 + 3) * 2, 1e-5);
    EXPECT_NEAR(ys[3], ys[2], 1e-5);
}

}  // namespace

namespace {
// A width below 0 counts as 0: even a letter narrower than a logical pixel does not fit.
TEST_F(TextTest, BelowZeroWidthNothingFitsHoweverNarrow) {
    global_scale = 2;
    turtle_set_scale(0.25, 0.25);  // letters of 0.75 logical pixels
    EXPECT_EQ(main_get_str_pixelw_limit("ab", -3), 0);
    EXPECT_EQ(main_get_str_pixelw_limit("ab", 1), 1);
}

// The line count is the number of lines the wrap gives, blanks at line starts dropped.
TEST_F(TextTest, LineCountsMatchTheWrap) {
    for (const char *text : {"ab      cd ef", "a  b  c  d", "   lead", "x\n\n  y"}) {
        for (int width : {8, 14, 30}) {
            EXPECT_EQ(wrap_text_lines(text, width), static_cast<int>(wrap_all(text, width).size()))
                << testing::PrintToString(text) << " " << width;
        }
    }
}

// Formatting: no buffer or no format leaves things as they are; a size of one
// holds just the end; a conversion that fails leaves an empty text.
TEST_F(TextTest, FormattingRefusesWhatItCannotWrite) {
    char buf[16] = "keep";
    EXPECT_EQ(main_textf(buf, sizeof buf, nullptr), buf);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(main_textf(nullptr, 16, "%s", "x"), nullptr);
    EXPECT_EQ(main_textf(buf, 1, "%s", "abc"), buf);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "keep");
    EXPECT_STREQ(main_textf(buf, sizeof buf, "ab%lc", static_cast<wint_t>(0x20AC)), "");
    EXPECT_STREQ(main_stextf("ab%lc", static_cast<wint_t>(0x20AC)), "");
}

// Appending nothing at all appends an empty text where the pad stands.
TEST_F(TextTest, AppendingNoTextAppendsAnEmptyOne) {
    char *pad = main_textpad();
    main_textpad_append("xyz");
    char *at = main_textpad_append(nullptr);
    EXPECT_EQ(at, pad + 3);
    EXPECT_STREQ(pad, "xyz");
    EXPECT_EQ(main_textptr(), pad + 3);
}
}  // namespace
