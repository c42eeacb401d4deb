// Screen utilities: loot names and glyphs, smileys and their ring, the
// layout boxes, titles and the coloured-text glyph hook.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "screen_kit.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/screen_utils.h"
#include "src/game.h"
#include "src/team.h"

namespace {

TEST(ScreenUtils, LootNamesAndGlyphs) {
    struct Row {
        int kind;
        const char *name;
        int icon;
    } rows[] = {{-3, "none", '?'},       {0, "none", '?'},         {1, "food", -70},
                {4, "pistol ammo", -74}, {6, "shotgun ammo", -72}, {7, "junk", -68},
                {12, "junk", -68}};
    for (const Row &r : rows) {
        EXPECT_STREQ(game_loot_stat_name(r.kind), r.name) << r.kind;
        EXPECT_EQ(game_loot_stat_icon(r.kind), r.icon) << r.kind;
        EXPECT_EQ(static_cast<int8_t>(game_loot_name(r.kind)[0]), r.icon) << r.kind;
        EXPECT_EQ(game_loot_name(r.kind)[1], 0);
    }
}

TEST(ScreenUtils, SmileysAndTheirRing) {
    screen_utils_reset();
    struct Row {
        int v, glyph;
    } rows[] = {{0, 224 - 256}, {6, 230 - 256}, {7, 22}, {100, 22}, {-1, 235 - 256}, {-50, 235 - 256}};
    for (const Row &r : rows) EXPECT_EQ(game_stat_smiley_chr(r.v), r.glyph) << r.v;
    const char *first = game_stat_smiley_str(3);
    std::vector<const char *> held{first};
    for (int i = 1; i < 128; ++i) held.push_back(game_stat_smiley_str(i % 7));
    for (int i = 0; i < 128; ++i) EXPECT_EQ(static_cast<uint8_t>(held[i][0]), 224 + (i == 0 ? 3 : i % 7)) << i;
    EXPECT_EQ(game_stat_smiley_str(5), first);  // the 129th
    EXPECT_EQ(static_cast<uint8_t>(first[0]), 229);
}

TEST(ScreenUtils, SmileyColoursStayInRange) {
    for (int v = -20; v <= 20; ++v)
        for (int t = 0; t < 50; t += 7) {
            zov_ticks = t;
            float c[3];
            game_stat_smiley_colour(c, v);
            for (float x : c) EXPECT_TRUE(x >= 0 && x <= 1) << v << " " << t;
        }    for (int v : {3, 9}) game_stat_smiley_colour(nullptr, v);  // nowhere to write: nothing written
}

TEST(ScreenUtils, BoxesAndTitle) {
    kit::use_layout();
    kit::reset_shell();
    float upper[4], full[4], lower[4];
    game_upper_box(upper);
    game_full_box(full);
    game_lower_box(lower);
    const float u = 8 * global_scale / zov_h();
    EXPECT_FLOAT_EQ(upper[3], full[3] - 4 * u);
    EXPECT_FLOAT_EQ(upper[1], full[1]);
    EXPECT_FLOAT_EQ(lower[1], full[3] - 4 * u);
    EXPECT_FLOAT_EQ(lower[3], full[3]);
    main_buttons_start();
    const std::string long_title(80, 'x');
    BUTTON *b = game_screen_title(long_title.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::strlen(game_screen_title_text()), 50u);
    BUTTON *p = game_screen_title_ex("T", kit::use_layout, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->text, "?");
    EXPECT_EQ(p->callback, main_btn_push_popup_state);
    const BUTTON *label = game_label(0, 1, "L");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->no_click, 1);
    EXPECT_EQ(label->backing, 0);
}

struct Plot {
    int glyph;
    double y;
    float r, g, b;
};
std::vector<Plot> plots;
void record(const SPRITE *s, int, int, void *) {
    plots.push_back({sprite_get_id(s) - font6x8.first_id, turtle.y, turtle.r, turtle.g, turtle.b});
}
const Plot *find(int glyph) {
    for (const Plot &p : plots)
        if (p.glyph == glyph) return &p;
    return nullptr;
}

class ColouredText : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        layout_compute(zov_w(), zov_h());
        turtle_set_rgba(1, 1, 1, 1);
        turtle_set_pos_unscaled(100, 100);
        game_use_coloured_text(1);
        sprite_set_plot_recorder(record, nullptr);
    }
    void TearDown() override {
        sprite_set_plot_recorder(nullptr, nullptr);
        game_use_coloured_text(0);
        kit::close_sheets();
        kit::reset_shell();
    }
};

TEST_F(ColouredText, BouncyLiftsOnlyTheGlyphsBetween) {
    bool lifted = false;
    for (int t = 0; t < 40; ++t) {
        zov_ticks = t;
        plots.clear();
        plot_text_noshadow("ab\373cd\374ef", 0);
        const double line = find('a')->y;
        EXPECT_NEAR(find('b')->y, line, 0.01);
        EXPECT_NEAR(find('c')->y, find('d')->y, 0.01);
        EXPECT_NEAR(find('e')->y, line, 0.01) << t;
        EXPECT_NEAR(find('f')->y, line, 0.01) << t;
        lifted = lifted || std::fabs(find('c')->y - line) > 0.5;
    }
    EXPECT_TRUE(lifted);
    // a smiley inside the bouncing part keeps the line to come back to
    zov_ticks = 3;
    plots.clear();
    plot_text_noshadow("aûcâüf", 0);
    EXPECT_NEAR(find('f')->y, find('a')->y, 0.01);
}

TEST_F(ColouredText, RedTextIsRedAgainAfterASmiley) {
    zov_ticks = 10;
    plots.clear();
    plot_text_noshadow("\363ab\342cd", 0);
    float smiley[3];
    game_stat_smiley_colour(smiley, 2);
    for (int g : {'a', 'b', 'c', 'd'}) {
        const Plot *p = find(g);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->r, 1) << g;
        EXPECT_FLOAT_EQ(p->g, 0.25f) << g;
        EXPECT_FLOAT_EQ(p->b, 0.35f) << g;
    }
    const Plot *s = find(226);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->r, smiley[0]);
    EXPECT_FLOAT_EQ(s->g, smiley[1]);
    EXPECT_FLOAT_EQ(s->b, smiley[2]);
    // the shadow pass keeps its colour through markup and smileys
    plots.clear();
    plot_text("\363a\342", 0);
    EXPECT_FLOAT_EQ(plots[1].r, 0);  // the shadow of 'a' (after the markup glyph)
    EXPECT_FLOAT_EQ(plots[2].g, 0);  // the shadow of the smiley
}

TEST(ScreenUtilsCodes, MarkupTable) {
    struct Row {
        int code;
        float r, g, b;
    } rows[] = {{0, 1, 1, 1}, {1, 0.25f, 0.75f, 1}, {2, 0.25f, 1, 0.5f}, {3, 1, 0.25f, 0.35f},
                {4, 0.75f, 0.25f, 1}, {12, 0.2f, 0.4f, 0.6f}, {13, 0.4f, 0.6f, 0.2f}, {14, 0.4f, 0.8f, 1}};
    for (const Row &r : rows) {
        turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
        game_icon_clr_turtle(r.code);
        EXPECT_FLOAT_EQ(turtle.r, r.r) << r.code;
        EXPECT_FLOAT_EQ(turtle.g, r.g) << r.code;
        EXPECT_FLOAT_EQ(turtle.b, r.b) << r.code;
    }
    zov_ticks = 8;  // bit 3 set: blinky black, flicker white
    turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
    game_icon_clr_turtle(10);
    EXPECT_FLOAT_EQ(turtle.r + turtle.g + turtle.b, 0);
    game_icon_clr_turtle(6);
    EXPECT_FLOAT_EQ(turtle.r + turtle.g + turtle.b, 3);
    for (int t : {8, 16}) {  // the rotation blinks on bit 4
        zov_ticks = t;
        turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
        game_icon_clr_turtle(7);
        EXPECT_FLOAT_EQ(turtle.r, t & 16 ? 0.4f : 0.2f) << t;
    }
}

}  // namespace

namespace {
// Every smiley glyph takes its own stat's colour: the seven faces, the one past the top and the one below.
TEST_F(ColouredText, EverySmileyTakesItsStatsColour) {
    zov_ticks = 10;
    const struct {
        int glyph, v;
    } rows[] = {{224, 0}, {227, 3}, {230, 6}, {22, 7}, {235, -1}};
    for (const auto &r : rows) {
        plots.clear();
        const char text[2] = {static_cast<char>(r.glyph), 0};
        plot_text_noshadow(text, 0);
        float want[3];
        game_stat_smiley_colour(want, r.v);
        const Plot *p = find(r.glyph);
        ASSERT_NE(p, nullptr) << r.glyph;
        EXPECT_FLOAT_EQ(p->r, want[0]) << r.glyph;
        EXPECT_FLOAT_EQ(p->g, want[1]) << r.glyph;
        EXPECT_FLOAT_EQ(p->b, want[2]) << r.glyph;
        EXPECT_FALSE(p->r == 1 && p->g == 1 && p->b == 1) << r.glyph;  // not the pen's white
    }
    // The glyphs either side of the faces are no smileys: the pen's white.
    for (int glyph : {223, 231}) {
        plots.clear();
        const char text[2] = {static_cast<char>(glyph), 0};
        plot_text_noshadow(text, 0);
        const Plot *p = find(glyph);
        ASSERT_NE(p, nullptr) << glyph;
        EXPECT_TRUE(p->r == 1 && p->g == 1 && p->b == 1) << glyph;
    }
}

// The faces 0 to 6 hold still; past them the colour moves with the clock, 12 and beyond alike.
TEST(ScreenUtils, SmileyColoursHoldStillInsideTheScale) {
    for (int v : {0, 6, 7, 12}) {
        float a[3], b[3];
        zov_ticks = 0;
        game_stat_smiley_colour(a, v);
        zov_ticks = 7;
        game_stat_smiley_colour(b, v);
        EXPECT_EQ(a[0] == b[0] && a[1] == b[1] && a[2] == b[2], v <= 6) << v;
    }
    for (int t = 0; t < 360; ++t) {
        zov_ticks = t;
        float twelve[3], beyond[3];
        game_stat_smiley_colour(twelve, 12);
        game_stat_smiley_colour(beyond, 13);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(beyond[k], twelve[k]) << t;
    }
}

}  // namespace

namespace {
float su_s01(double deg) { return 0.5f + 0.5f * sine_lookup(deg); }

// The moving codes at a few clocks, each channel from its own sine: s(a) = 0.5 + 0.5 sin a.
TEST(ScreenUtilsCodes, MovingCodesFollowTheClock) {
    kit::use_layout();
    struct Row {
        int code;
        double mul, r, g, b;  // phase of each channel; r below 0: the channel is 1
    } rows[] = {{5, 40, -1, 240, 120}, {8, 10, 0, 120, 240}, {9, 45, 0, 120, 240}};
    for (const Row &row : rows)
        for (int t : {1, 2, 7, 13}) {
            zov_ticks = t;
            turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
            game_icon_clr_turtle(row.code);
            const float want_r = row.r < 0 ? 1.0f : su_s01(row.mul * t + row.r);
            EXPECT_FLOAT_EQ(turtle.r, want_r) << row.code << " at " << t;
            EXPECT_FLOAT_EQ(turtle.g, su_s01(row.mul * t + row.g)) << row.code << " at " << t;
            EXPECT_FLOAT_EQ(turtle.b, su_s01(row.mul * t + row.b)) << row.code << " at " << t;
        }
    // The rotation and the blinks read one bit of the clock and no other.
    for (int t : {1, 7, 17, 23, 9, 15}) {
        zov_ticks = t;
        turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
        game_icon_clr_turtle(7);
        EXPECT_FLOAT_EQ(turtle.r, t & 16 ? 0.4f : 0.2f) << t;
        turtle_set_rgba(0.2f, 0.4f, 0.6f, 1);
        game_icon_clr_turtle(10);
        EXPECT_FLOAT_EQ(turtle.r, t & 8 ? 0.0f : 0.2f) << t;
    }
    // The bounce reads the pen's x in units: before any layout the scale counts as 1.
    double lift[2] = {};
    for (const float scale : {1.0f, 0.0f}) {
        global_scale = scale;
        zov_ticks = 5;
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle.x = 10;
        game_icon_clr_turtle(11);
        lift[scale == 0] = turtle.y;
    }
    kit::use_layout();
    EXPECT_NE(lift[0], 0);
    EXPECT_DOUBLE_EQ(lift[1], lift[0]);
}

// Past the faces the colour pulses: an excess f, hue 335 above and 90 below,
// b = f*f + 3, d = b + 10, c = f / 2, m = c (0.5 sin(b t) + 0.5); the hue moved
// by 45 sin(d t), each channel plus m, then 0.25 under a half, squared under
// one, else 1; squared once more above the scale.
TEST(ScreenUtils, SmileyColoursPastTheScalePulse) {
    kit::use_layout();
    for (int v : {7, 9, 12, 20, -1, -4, -6, -30})
        for (int t : {0, 3, 11, 29}) {
            zov_ticks = t;
            const bool over = v > 6;
            const float f = over ? static_cast<float>(std::min(v, 12) - 6) : static_cast<float>(std::max(v, -6));
            const float b = f * f + 3, d = b + 10, c = f / 2;
            const float m = c * (0.5f * sine_lookup(static_cast<double>(b) * t) + 0.5f);
            float want[3];
            angle_colour(want, (over ? 335.0f : 90.0f) + 45.0f * sine_lookup(static_cast<double>(d) * t), 0.7f, 1.0f);
            for (float &x : want) {
                x += m;
                x = x < 0.5f ? 0.25f : x < 1.0f ? x * x : 1.0f;
                if (over) x *= x;
            }
            float got[3];
            game_stat_smiley_colour(got, v);
            for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << v << " at " << t << " channel " << k;
        }
}

// Coloured text stays off once turned off, and a reset turns it off.
TEST_F(ColouredText, OffAndResetLeaveTheMarkupUncoloured) {
    for (int way : {0, 1}) {
        game_use_coloured_text(1);
        if (way) screen_utils_reset();
        else game_use_coloured_text(0);
        EXPECT_EQ(game_coloured_text_on(), 0) << way;
        turtle_set_rgba(1, 1, 1, 1);
        plots.clear();
        plot_text_noshadow("\363a", 0);
        const Plot *p = find('a');
        ASSERT_NE(p, nullptr) << way;
        EXPECT_FLOAT_EQ(p->g, 1) << way;  // not the red
    }
}

// Every markup byte is drawn as a glyph of its own; WHITE (240), the first, turns the pen white.
TEST_F(ColouredText, WhiteIsAMarkupCodeAndMarkupGlyphsAreDrawn) {
    turtle_set_rgba(0.5f, 0.5f, 0.5f, 1);
    game_use_coloured_text(1);
    plots.clear();
    plot_text_noshadow("\363a\360b\361c", 0);
    ASSERT_NE(find('b'), nullptr);
    EXPECT_FLOAT_EQ(find('a')->g, 0.25f);
    EXPECT_FLOAT_EQ(find('b')->r, 1);
    EXPECT_FLOAT_EQ(find('b')->g, 1);
    EXPECT_FLOAT_EQ(find('c')->r, 0.25f);
    for (int g : {0363, 0360, 0361}) EXPECT_NE(find(g), nullptr) << g;
    EXPECT_EQ(plots.size(), 6u);
}

// Before any layout the bottom strip has no height, on a window one pixel high
// it has; the title's pop-up button
// takes the last of eleven columns; a label on a full button list is none.
TEST(ScreenUtils, BoxesWithoutALayoutTheTitleButtonAndAFullList) {
    kit::use_layout();
    kit::reset_shell();
    layout_reset();
    float upper[4], full[4], lower[4];
    game_upper_box(upper);
    game_full_box(full);
    game_lower_box(lower);
    EXPECT_FLOAT_EQ(upper[3], full[3]);
    EXPECT_FLOAT_EQ(lower[1], full[3]);
    layout_compute(300, 1);  // one row of pixels is a height: the strip is 32 scaled pixels of it
    game_full_box(full);
    game_lower_box(lower);
    EXPECT_FLOAT_EQ(lower[1], full[3] - 32 * global_scale);
    kit::use_layout();
    main_buttons_start();
    main_buttons_box();
    const float *box = button_box();
    const float left = box[0], right = box[2];
    BUTTON *p = game_screen_title_ex("T", kit::use_layout, "go");
    ASSERT_NE(p, nullptr);
    const float cell = (right - left) * zov_w() / 11;
    EXPECT_NEAR(p->x, left * zov_w() + 10.5f * cell, 0.01f);
    while (buttons_count() < BUTTON_MAX) button(0, 0, 0, "");
    EXPECT_EQ(game_label(0, 0, "L"), nullptr);
    main_buttons_start();
}
}  // namespace

// The road's trunk line as drawn, white on black: each mark stands at least
// two font pixels from its number, further than the number's digits stand
// from each other, with the numbers starting on a digit lit at its left edge.
TEST(ScreenUtilsDrawn, TheTrunksMarksStandApartFromTheirNumbers) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    kit::reset_shell();
    layout_compute(zov_w(), zov_h());
    std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
    game.trunk_loot[LOOT_FOOD] = 20;
    game.trunk_loot[LOOT_GAS] = 28;
    game.trunk_loot[LOOT_MEDICAL] = 2;
    game.trunk_loot[LOOT_BULLET] = 24;
    team_update_weapon_loot_string();
    const std::string line = team_weapon_info_text;
    ASSERT_EQ(line[0], static_cast<char>(game_loot_stat_icon(LOOT_FOOD)));
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    turtle_set_angle(0);
    turtle_set_rgba(1, 1, 1, 1);
    turtle_set_pos_unscaled(20, 100);
    plot_text_noshadow(line.c_str(), 0);
    main_sprite_batches_draw();
    glFinish();
    // Runs of lit columns across the line.
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < kit::WIN_W; ++x) {
        bool lit = false;
        for (int y = 80; y < 120 && !lit; ++y) lit = kit::pixel(x, y).r > 128;
        if (lit && (runs.empty() || runs.back().second != x)) runs.push_back({x, x + 1});
        else if (lit) runs.back().second = x + 1;
    }
    kit::close_sheets();
    kit::reset_shell();
    const int gs = static_cast<int>(global_scale);
    // mark 2 0, mark 2 8, mark 2, mark 2 4
    ASSERT_EQ(runs.size(), 11u);
    for (int mark : {0, 3, 6, 8}) {
        const int after_mark = runs[mark + 1].first - runs[mark].second;
        const int between_digits = runs[mark + 2].first - runs[mark + 1].second;
        EXPECT_GE(after_mark, 2 * gs) << mark;
        if (mark != 6) {
            EXPECT_GT(after_mark, between_digits) << mark;
        }
    }
}
