/*
 * Checks text drawing and measuring by building a small font of blank sprites and listening to
 * what gets plotted. The fixture installs a recorder that notes the pen's x at each plot, so a
 * test compares a list of positions instead of pixels. SetUp puts the turtle, recorder and glyph
 * callback, which are global, into a known state. Each test then builds its font with make, draws,
 * and compares the list, the return values or the measured sizes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/glyphs.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"

namespace {
std::vector<double> plotted_x;

void record(const SPRITE *, int, int, void *) { plotted_x.push_back(turtle.x); }

// A font of `count` glyphs from character 'A', each `w` wide, on page 0.
class Glyphs : public ::testing::Test {
protected:
    FONT font{};
    // Heights grow by one per glyph (8, 9, 10 for three) so a height tells which glyph was
    // measured, while widths stay equal. The reset makes sprite ids start at 0, which is the first
    // id given to the font.
    void make(int count, int w) {
        sprites_reset();
        for (int i = 0; i < count; ++i) {
            SPRITE *s = sprite_alloc();
            s->atlas = atlas_get(0);
            s->w = s->cell_w = static_cast<int16_t>(w);
            s->h = s->cell_h = static_cast<int16_t>(8 + i);
        }
        glyphs_make_font(&font, 0, 'A', count);
    }
    void SetUp() override {
        init_sine_table();
        atlas_init();
        turtle_reset();
        turtle_set_scale(1, 1);
        plotted_x.clear();
        sprite_set_plot_recorder(record, nullptr);
        glyphs_set_callback(nullptr, nullptr);
    }
    void TearDown() override {
        // The recorder may still point at a vector local to the finished test, so it is removed
        // before anything else runs.
        sprite_set_plot_recorder(nullptr, nullptr);
        glyphs_set_callback(nullptr, nullptr);
        atlas_exit();
        sprites_reset();
    }
};

// Phase 0 can veto a glyph by returning nonzero; phase 1 is where this hook changes the colour.
int skip_second(int8_t glyph, int phase, void *ctx) {
    if (phase == 1 && glyph == 2) turtle_set_rgb(0, 1, 0);  // lasts past the text
    return phase == 0 && glyph == 1;
}
}  // namespace

TEST_F(Glyphs, AlignmentPlacesTheFirstGlyphCentre) {
    make(3, 6);
    // The text is 3 x 6 = 18 wide and a plot happens at a glyph's centre, so the first x is 0 + 3,
    // -9 + 3 or -18 + 3.
    struct Row {
        int align;
        std::vector<double> xs;
    } rows[] = {{GLYPHS_LEFT, {3, 9, 15}}, {GLYPHS_CENTRE, {-6, 0, 6}}, {GLYPHS_RIGHT, {-15, -9, -3}}};
    for (const Row &r : rows) {
        plotted_x.clear();
        EXPECT_EQ(glyphs_batch_plot(&font, "ABC", r.align, 0), 3);
        EXPECT_EQ(plotted_x, r.xs) << r.align;
        EXPECT_EQ(turtle.x, 0);  // pen restored
    }
}

TEST_F(Glyphs, ScaleWidensTheAdvance) {
    make(3, 6);
    turtle_set_scale(2, 2);
    // Each glyph now takes 12, so the centres fall at 6 and 6 + 12 = 18.
    glyphs_batch_plot(&font, "AB", GLYPHS_LEFT, 0);
    EXPECT_EQ(plotted_x, (std::vector<double>{6, 18}));
    EXPECT_EQ(glyphs_w(&font, "AB"), 24);
    EXPECT_EQ(glyphs_h(&font, "AB"), 18);  // tallest glyph, 9, times 2
}

TEST_F(Glyphs, SkippedGlyphStillCountsForAlignment) {
    make(3, 6);
    glyphs_set_callback(skip_second, nullptr);
    glyphs_batch_plot(&font, "ABC", GLYPHS_CENTRE, 0);
    // The second glyph neither plots nor advances.
    EXPECT_EQ(plotted_x, (std::vector<double>{-6, 0}));
    EXPECT_EQ(turtle.g, 1);  // the hook's colour stays
    EXPECT_EQ(turtle.r, 0);
}

TEST_F(Glyphs, CharactersOutsideUseTheLastGlyph) {
    make(3, 6);
    std::vector<int> ids;
    sprite_set_plot_recorder([](const SPRITE *s, int, int, void *c) { static_cast<std::vector<int> *>(c)->push_back(sprite_get_id(s)); }, &ids);
    glyphs_batch_plot(&font, "Z@B\xF0", GLYPHS_LEFT, 0);
    // Z and \xF0 lie above the range and @ below it; all three become sprite 2, and only B keeps
    // its own, 1.
    EXPECT_EQ(ids, (std::vector<int>{2, 2, 1, 2}));
    ids.clear();
    EXPECT_EQ(glyphs_plot_char(&font, 'A', 0), 1);
    EXPECT_EQ(glyphs_plot_char(&font, '\xF0', 1), 1);
    EXPECT_EQ(ids, (std::vector<int>{0, 2}));
}

TEST_F(Glyphs, MeasuresAndNullFonts) {
    make(3, 6);
    EXPECT_EQ(glyph_w(&font, 'B'), 6);
    EXPECT_EQ(glyph_h(&font, 'C'), 10);
    EXPECT_EQ(glyph_h(&font, 'D'), 0);  // above the range
    EXPECT_EQ(glyph_w(&font, '@'), 0);  // below it
    EXPECT_EQ(glyphs_w(&font, "A?C"), 12);
    EXPECT_EQ(glyphs_w(nullptr, "A"), 0);
    EXPECT_EQ(glyphs_w(&font, nullptr), 0);
    FONT empty{};
    EXPECT_EQ(glyphs_batch_plot(nullptr, "A", 0, 0), 0);
    EXPECT_EQ(glyphs_batch_plot(&empty, "A", 0, 0), 0);
    EXPECT_EQ(glyphs_plot_char(nullptr, 'A', 0), 0);
    EXPECT_EQ(glyphs_plot_char(&empty, 'A', 0), -1);
    EXPECT_EQ(glyphs_batch_plot_ex(&font, "AB", 9, 0, 0), 2);  // stops at the text's end
    // Both plots come from the last call, so the null and empty fonts above drew nothing.
    EXPECT_EQ(plotted_x.size(), 2u);
}
