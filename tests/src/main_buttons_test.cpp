// Shell buttons: the handlers called on button records, the page builders, the
// pop-up ring, the sprite placeholder, and a page drawn and clicked for real.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/popup.h"
#include "src/main_services.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/sounds.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "world_kit.h"

namespace {

struct Plot {
    int id;
    double x, y;
    float r, g, b;
    float a;
    int batch;
    double sx, sy;
    int flip;
};
std::vector<Plot> plots;
void record_plot(const SPRITE *s, int flip, int batch, void *) {
    plots.push_back({sprite_get_id(s), turtle.x, turtle.y, turtle.r, turtle.g, turtle.b, turtle.a, batch, turtle.scalex,
                     turtle.scaley, flip});
}

constexpr int ICONS = 1000;  // icons16_id in these tests

// A font and an icon sheet without images: records on page 0 so that plots queue
// quads, the font's markup glyphs without room, as the catalogue leaves them.
class ShellButtons : public ::testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        atlas_exit();
        atlas_init();
        sprites_reset();
        for (int i = 0; i < ICONS + 64; i++) {
            SPRITE *s = sprite_alloc();
            s->w = s->cell_w = (i >= 240 && i < 256) ? 0 : 6;
            s->h = s->cell_h = 8;
            s->atlas = atlas_get(0);
        }
        glyphs_make_font(&font6x8, 0, 0, 256);
        saved_icons = icons16_id;
        icons16_id = ICONS;
        kit::use_layout();
        zov_ticks = 1000;
        plots.clear();
        sprite_set_plot_recorder(record_plot, nullptr);
        main_buttons_start();
    }
    void TearDown() override {
        sprite_set_plot_recorder(nullptr, nullptr);
        icons16_id = saved_icons;
        atlas_exit();
        atlas_init();
        sprites_reset();
        std::memset(&font6x8, 0, sizeof font6x8);
        kit::reset_shell();
    }
    // Characters plotted, shadows included, from the glyph ids recorded.
    static std::string plotted_text() {
        std::string out;
        for (const Plot &p : plots)
            if (p.id >= 0 && p.id < 256) out += static_cast<char>(p.id);
        return out;
    }
    static bool plotted(int id) {
        for (const Plot &p : plots)
            if (p.id == id) return true;
        return false;
    }
    int32_t saved_icons = 0;
};

// ---- defaults and page builders

TEST_F(ShellButtons, StartSetsTheShellDefaults) {
    session.bg[0] = 0.1f, session.bg[3] = 0.7f;
    session.bg_hi[1] = 0.6f, session.bg_hi[3] = 1;
    main_no_esc(1);
    main_set_default_back_button(button_get(0));
    main_buttons_start();
    EXPECT_EQ(main_is_no_esc(), 0);
    EXPECT_EQ(main_default_back_button(), nullptr);
    EXPECT_EQ(buttons_count(), 0);
    EXPECT_EQ(buttons_layout_w(), 4);
    // 8 logical pixels of 240 by 160
    EXPECT_NEAR(button_box_left(), 8.0 / 240, 1e-6);
    EXPECT_NEAR(button_box_bottom(), 152.0 / 160, 1e-6);

    BUTTON *b = button(0, 0, 7, "A");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->callback, main_btn_framed);
    EXPECT_EQ(b->backing, MAIN_SPRITE_BACKING);
    EXPECT_FLOAT_EQ(b->pulse_amount, 0.2f);
    EXPECT_FLOAT_EQ(b->pulse_speed, 2);
    EXPECT_EQ(b->no_click, 0);
    EXPECT_EQ(b->no_click_through, 1);
    EXPECT_EQ(b->press_guard, 0);
    EXPECT_FLOAT_EQ(b->bg.r, 0.1f);
    EXPECT_FLOAT_EQ(b->bg.a, 0.7f);
    EXPECT_FLOAT_EQ(b->hi_bg.g, 0.6f);
    EXPECT_FLOAT_EQ(b->dis_bg.a, 0.875f);
    EXPECT_FLOAT_EQ(b->dis_fg.b, 1);
    EXPECT_FLOAT_EQ(b->font_scale_x, global_scale);
    EXPECT_FLOAT_EQ(b->hit_hw, b->w / 2 - 0.5f * global_scale);
}

TEST_F(ShellButtons, NavButtonArrowsAndDefaults) {
    static STATE target{};
    button_set_layout(3, 5.5f);
    BUTTON *right = main_button_nav(nullptr, 1, &target);
    ASSERT_NE(right, nullptr);
    EXPECT_STREQ(right->text, "\216");
    EXPECT_EQ(right->target, &target);
    EXPECT_EQ(right->callback, main_btn_framed);
    EXPECT_EQ(main_default_back_button(), right);
    EXPECT_EQ(main_is_no_esc(), 1);
    EXPECT_EQ(buttons_layout_w(), 3);
    EXPECT_FLOAT_EQ(buttons_layout_h(), 5.5f);
    // cell 10 of 11 across, row 0 of 5
    const float W = zov_w(), H = zov_h(), box_w = (button_box_right() - button_box_left()) * W;
    EXPECT_NEAR(right->x, button_box_left() * W + box_w / 11 * 10.5f, 0.01);
    EXPECT_NEAR(right->y, button_box_top() * H + (button_box_bottom() - button_box_top()) * H / 5 / 2, 0.01);

    BUTTON *left = main_button_nav(nullptr, 0, nullptr);
    EXPECT_STREQ(left->text, "\213");
    EXPECT_NEAR(left->x, button_box_left() * W + box_w / 11 * 0.5f, 0.01);  // cell 0
    EXPECT_EQ(left->callback, main_btn_pop_state);
    EXPECT_EQ(left->target, nullptr);
}

TEST_F(ShellButtons, StartAndBackKeysClickTheNavButton) {
    static int clicks;
    clicks = 0;
    static STATE page{};
    main_state_switch(&page);
    BUTTON *b = main_button_nav("go", 1, nullptr);
    b->data = reinterpret_cast<void *>(+[] { ++clicks; });
    b->callback = main_btn_data_func;
    zov_ticks = zov_ticks + 5;
    keyevent[K_ESC] = INPUT_EVENT_PRESS;
    main_update_with_buttons(0);
    EXPECT_EQ(clicks, 1);
    input_init();
}

TEST_F(ShellButtons, CommonPageTakesTheOverrideOnce) {
    static STATE own{}, other{};
    main_common_page_set_return_override(&other);
    BUTTON *nav = main_common_page_setup("PAGE", &own);
    EXPECT_EQ(nav->target, &other);
    ASSERT_GE(buttons_count(), 2);
    BUTTON *title = button_get(0);
    EXPECT_STREQ(title->text, "PAGE");
    EXPECT_EQ(title->no_click, 255);
    EXPECT_EQ(title->backing, MAIN_SPRITE_TITLE);
    EXPECT_FLOAT_EQ(title->bg.r, 0.25f);
    EXPECT_EQ(title->callback, main_btn_default);
    // the bottom box: under the title row
    EXPECT_NEAR(button_box_top(), 8.0 / 160 + (1 - 16.0 / 160) / 12, 1e-6);
    EXPECT_NEAR(button_box_right(), 1 - 8.0 / 240, 1e-6);

    main_buttons_start();
    EXPECT_EQ(main_common_page_setup("PAGE", &own)->target, &own);

    main_options_set_return_override(&other);
    EXPECT_EQ(main_options_take_return_override(), &other);
    EXPECT_EQ(main_options_take_return_override(), nullptr);
}

TEST_F(ShellButtons, LabelsTitlesAndBlankTabsTakeNoClicks) {
    BUTTON *l = main_button_label(1, 1, "L");
    EXPECT_EQ(l->no_click, 1);
    EXPECT_EQ(l->backing, 0);
    BUTTON *t = main_button_title("T");
    EXPECT_EQ(t->no_click, 1);
    EXPECT_FLOAT_EQ(t->font_scale_y, 2 * t->font_scale_x);
    BUTTON *blank = main_tabscreen_blank_tab_layout();
    EXPECT_EQ(blank->no_click, 1);
    EXPECT_EQ(blank->text, nullptr);
    BUTTON *i = button(0, 0, 0, "I");
    iconify(i);
    EXPECT_EQ(i->data, reinterpret_cast<void *>(main_draw_icon));
    EXPECT_FLOAT_EQ(i->image_w, 16);
    while (button_ex(0, 0, 0, "filler", nullptr)) {
    }
    EXPECT_EQ(main_button_title("T"), nullptr);  // a full list: nothing to label
    EXPECT_EQ(main_button_nav(nullptr, 1, nullptr), nullptr);
}

// ---- the default handler

TEST_F(ShellButtons, PressAndClickPips) {
    BUTTON *b = button(0, 0, 0, "A");
    EXPECT_EQ(main_btn_default(b, BUTTON_MSG_PRESS), 0);
    SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    EXPECT_FLOAT_EQ(fx->d, 1);  // both pips are short ones
    EXPECT_FLOAT_EQ(fx->scale, 0.25f);
    EXPECT_EQ(fx->k, 1);
    EXPECT_FLOAT_EQ(fx->s, 0.9f);
    EXPECT_FLOAT_EQ(fx->freq2, fx->freq * 0.75f);
    EXPECT_GE(fx->pitch, 0.9f);
    EXPECT_LE(fx->pitch, 1.1f);
    EXPECT_EQ(main_btn_default(b, BUTTON_MSG_CLICK), 1);
    fx = sound_last_claimed();
    EXPECT_FLOAT_EQ(fx->d, 1);
    EXPECT_FLOAT_EQ(fx->freq2, fx->freq * 1.25f);
    EXPECT_GE(fx->pitch, 0.75f * 2 * 0.9f);
    EXPECT_LE(fx->pitch, 0.75f * 2 * 1.1f);
}

TEST_F(ShellButtons, BackingColours) {
    struct Row {
        uint8_t highlighted, no_click;
        bool hover;
        BUTTON_RGBA pen;   // as the engine left it
        BUTTON_RGBA want;
    };
    const BUTTON_RGBA bg{0.1f, 0.6f, 0.7f, 1}, hi{0.5f, 0.05f, 0.6f, 0.5f};
    const Row rows[] = {
        {1, 0, false, {0, 0, 0, 1}, hi},                              // highlighted: hi bg
        {255, 0, false, {0, 0, 0, 1}, bg},                            // below 0: bg
        {1, 0, true, {0, 0, 0, 1}, {1, 0.25f, 1, 0.5f}},              // doubled, clamped to 0.25..1
        {0, 0, true, {0.1f, 0.4f, 0.8f, 1}, {0.25f, 0.8f, 1, 1}},
        {0, 0, true, {0, 0, 0, 1}, {0, 0, 0, 1}},                     // black stays black
        {0, 1, true, {0.3f, 0.3f, 0.3f, 1}, {0, 0, 0, 1}},            // a label's black backing
        {0, 255, true, {0.25f, 0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.25f, 1}},  // the title: as it is
        {0, 0, false, {0.3f, 0.2f, 0.1f, 1}, {0.3f, 0.2f, 0.1f, 1}},
    };
    BUTTON *b = button(1, 1, 0, "A");
    b->bg = bg;
    b->hi_bg = hi;
    for (const Row &r : rows) {
        b->highlighted = r.highlighted;
        b->no_click = r.no_click;
        cursor_timeout = 60;
        mouse_state[0].x = static_cast<int>(r.hover ? b->x : b->x + 2 * b->hit_hw);
        mouse_state[0].y = static_cast<int>(b->y);
        turtle_set_rgba(r.pen.r, r.pen.g, r.pen.b, r.pen.a);
        EXPECT_EQ(main_btn_default(b, BUTTON_MSG_BACKING), 0);
        SCOPED_TRACE(testing::Message() << int(r.highlighted) << " " << int(r.no_click) << " " << r.hover);
        EXPECT_FLOAT_EQ(turtle.r, r.want.r);
        EXPECT_FLOAT_EQ(turtle.g, r.want.g);
        EXPECT_FLOAT_EQ(turtle.b, r.want.b);
        EXPECT_FLOAT_EQ(turtle.a, r.want.a);
    }
    cursor_timeout = 0;
}

TEST_F(ShellButtons, HoverByMouseCursorPulseAndNeverWithTouch) {
    BUTTON *b = button(1, 1, 0, "A");
    cursor_timeout = 60;
    mouse_state[0].x = static_cast<int>(b->x + b->hit_hw - 1);
    mouse_state[0].y = static_cast<int>(b->y);
    EXPECT_EQ(main_is_cursor_hover(b), 1);
    mouse_state[0].x += 3;
    EXPECT_EQ(main_is_cursor_hover(b), 0);
    b->x = 100, b->y = 50, b->hit_hw = 20, b->hit_hh = 10;  // the edge itself counts
    for (const auto &at : {std::pair<int, int>{120, 50}, {80, 60}, {100, 40}}) {
        mouse_state[0].x = at.first, mouse_state[0].y = at.second;
        EXPECT_EQ(main_is_cursor_hover(b), 1) << at.first << "," << at.second;
    }
    b->pulse = 0.5f;
    EXPECT_EQ(main_is_cursor_hover(b), 1);
    session.touch_controls = 1;
    EXPECT_EQ(main_is_cursor_hover(b), 0);
    session.touch_controls = 0;
    cursor_timeout = 0;  // player 0's cursor, reset to (0, 0), is off the button
    b->pulse = 0;
    EXPECT_EQ(main_is_cursor_hover(b), 0);
    cursor_timeout = 1;  // the pointer's last tick: it still counts
    EXPECT_EQ(main_is_cursor_hover(b), 1);
    cursor_timeout = 0;
    EXPECT_EQ(main_is_cursor_hover(nullptr), 0);
}

TEST_F(ShellButtons, RumbleJittersAndTheResetReturnsTheButtons) {
    BUTTON *b = button(1, 1, 0, "A");
    main_rumble_gui(3, 0.5f);
    main_btn_default(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(std::fabs(b->x_offset), 3 * global_scale * 0.5f);
    while (!gui_rumble_reset) main_rumble_gui_tick();
    main_btn_default(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(b->x_offset, 0);
    EXPECT_EQ(b->y_offset, 0);
}

TEST_F(ShellButtons, FramedDrawsBackingEdgesAndCorners) {
    BUTTON *b = button(1, 1, 0, nullptr);
    turtle_set_pos_unscaled(b->x, b->y);
    EXPECT_EQ(main_btn_framed(b, BUTTON_MSG_BACKING), 1);
    std::vector<int> ids;
    for (const Plot &p : plots) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<int>{128, 131, 131, 132, 132, 133, 134, 136, 135}));
    // the top edge one logical pixel inside the hit box
    EXPECT_NEAR(plots[1].y, b->y - (b->hit_hh - global_scale), 1e-3);
    EXPECT_NEAR(plots[4].x, b->x + (b->hit_hw - global_scale), 1e-3);
    EXPECT_FLOAT_EQ(plots[1].r, 0.5f);  // not hovered
    // the grain cell as a backing is drawn at twice the size, a plain one is not
    plots.clear();
    main_btn_frame_draw_ex(b, 128, MAIN_SPRITE_FRAME, 1);
    ASSERT_FALSE(plots.empty());
    const double plain_sx = plots[0].sx;
    const int32_t saved_grain = filmgrain_id;
    filmgrain_id = ICONS + 40;
    plots.clear();
    main_btn_frame_draw_ex(b, filmgrain_id - font6x8.first_id, MAIN_SPRITE_FRAME, 1);
    filmgrain_id = saved_grain;
    ASSERT_FALSE(plots.empty());
    EXPECT_EQ(plots[0].id, ICONS + 40);
    EXPECT_NEAR(plots[0].sx, 2 * plain_sx, 1e-6);
}

// ---- the handler family

TEST_F(ShellButtons, SliderEndsMiddleAndCommands) {
    int32_t cell = 37;
    BUTTON *b = button_ex(1, 1, 0, "Vol", main_btn_slider);
    b->data = &cell;
    EXPECT_EQ(b->limit, 100);
    EXPECT_EQ(b->icon, 1);
    const float L = b->hit_hw - 8 * global_scale;
    struct Row {
        float px;
        int32_t value, start, want;
    } rows[] = {
        {b->x - b->hit_hw, 0, 37, 0}, {b->x - L, 0, 37, 0},        {b->x + b->hit_hw, 0, 37, 100},
        {b->x, 0, 37, 50},           {b->x, 1, 37, 47},           {b->x, 2, 37, 27},
        {b->x, 4, 37, 27},           {b->x, 1, 95, 100},          {b->x, 2, 5, 0},
    };
    for (const Row &r : rows) {
        cell = r.start;
        b->pointer_x = r.px;
        b->click_value = r.value;
        EXPECT_EQ(main_btn_slider(b, BUTTON_MSG_CLICK), 1);
        EXPECT_EQ(cell, r.want) << r.px - b->x << " " << r.value;
    }
    for (int want = 1; want < 100; ++want) {  // a click on a percent's place gives that percent
        b->pointer_x = static_cast<float>(b->x - L + 2 * L * want / 100.0);
        b->click_value = 0;
        main_btn_slider(b, BUTTON_MSG_CLICK);
        EXPECT_EQ(cell, want);
    }
    cell = 50;
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(b->pointer_x, b->x);
    cell = 100;
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(b->pointer_x, b->x + std::trunc(L));
    EXPECT_EQ(main_btn_slider(b, BUTTON_MSG_CAPTION), 1);  // its own caption: the list draws none
    EXPECT_EQ(b->pulse, 0);
    const float gs = global_scale;
    global_scale = 0;  // before any layout the knob's margin counts at scale 1
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(b->pointer_x, b->x + std::trunc(b->hit_hw - 8));
    global_scale = gs;
    plots.clear();
    main_btn_slider(b, BUTTON_MSG_CAPTION);
    EXPECT_NE(plotted_text().find("Vol 100"), std::string::npos);
}

TEST_F(ShellButtons, SliderWithNoLimitOrNoKnobRunDoesNotDivideByZero) {
    int32_t cell = 0;
    BUTTON *b = button_ex(1, 1, 0, "S", main_btn_slider);
    b->data = &cell;
    b->limit = 0;
    b->pointer_x = b->x + b->hit_hw;
    main_btn_slider(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 1);
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    EXPECT_TRUE(std::isfinite(b->pointer_x));

    b->limit = 100;
    b->hit_hw = 8 * global_scale;  // no room for the knob to run
    b->pointer_x = b->x;
    main_btn_slider(b, BUTTON_MSG_CLICK);
    EXPECT_GE(cell, 0);
    EXPECT_LE(cell, 100);
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(b->pointer_x, b->x);
}

TEST_F(ShellButtons, RangeStepsWithinItsLimit) {
    int32_t cell = 0;
    BUTTON *b = button_ex(1, 1, 0, "R", main_btn_range);
    b->data = &cell;
    b->limit = 5;
    b->icon = 2;
    struct Row {
        bool right;
        int32_t start, want;
    } rows[] = {{true, 0, 2}, {true, 4, 5}, {true, 5, 5}, {false, 5, 3}, {false, 1, 0}};
    for (const Row &r : rows) {
        cell = r.start;
        b->pointer_x = r.right ? b->x + 1 : b->x - 1;
        main_btn_range(b, BUTTON_MSG_CLICK);
        EXPECT_EQ(cell, r.want) << r.start << " " << r.right;
    }
    cell = 3;
    b->pointer_x = b->x;  // the centre steps down
    main_btn_range(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 1);
    b->icon = 0;  // step 1
    cell = 0;
    b->pointer_x = b->x + 1;
    main_btn_range(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 1);
    b->limit = 0;  // counts as 1
    cell = 0;
    main_btn_range(b, BUTTON_MSG_CLICK);
    main_btn_range(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 1);
    plots.clear();
    EXPECT_EQ(main_btn_range(b, BUTTON_MSG_CAPTION), 1);  // its own caption: the list draws none
    EXPECT_NE(plotted_text().find("\213 R: 1 \216"), std::string::npos);
    b->data = nullptr;
    EXPECT_EQ(main_btn_range(b, BUTTON_MSG_CLICK), 0);
}

TEST_F(ShellButtons, ToggleAndCheckmarkGlyphs) {
    int32_t cell = 0;
    BUTTON *b = button_ex(1, 1, 0, "Grain", main_btn_checkmark);
    b->data = &cell;
    main_btn_checkmark(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 1);
    main_btn_checkmark(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(b->highlighted, 1);
    plots.clear();
    main_btn_checkmark(b, BUTTON_MSG_CAPTION);
    EXPECT_NE(plotted_text().find("Grain \017"), std::string::npos);
    EXPECT_FALSE(plotted(14));

    main_btn_checkmark(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 0);
    main_btn_toggle(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(b->highlighted, 0);
    plots.clear();
    main_btn_checkmark(b, BUTTON_MSG_CAPTION);
    EXPECT_TRUE(plotted(14));
    EXPECT_FALSE(plotted(15));

    b->data = nullptr;
    EXPECT_EQ(main_btn_toggle(b, BUTTON_MSG_CLICK), 0);
    EXPECT_EQ(main_btn_checkmark(b, BUTTON_MSG_CAPTION), 0);  // no cell: no mark, no read
}

TEST_F(ShellButtons, RadioGlyphs) {
    int32_t cell = 0;
    BUTTON *b = button_ex(1, 1, 3, "Easy", main_btn_radio);
    b->data = &cell;
    struct Row {
        int32_t cell;
        uint8_t disabled;
        int glyph;
    } rows[] = {{0, 0, 12}, {3, 0, 13}, {3, 1, 11}, {2, 1, 12}};
    for (const Row &r : rows) {
        cell = r.cell;
        b->disabled = r.disabled;
        plots.clear();
        EXPECT_EQ(main_btn_radio(b, BUTTON_MSG_CAPTION), 1);
        EXPECT_EQ(plotted_text()[0], char(r.glyph)) << r.cell << " " << int(r.disabled);
        for (int other : {11, 12, 13}) {
            EXPECT_TRUE(other == r.glyph || !plotted(other)) << other;
        }
    }
    cell = 0;
    main_btn_radio(b, BUTTON_MSG_CLICK);
    EXPECT_EQ(cell, 3);
    b->data = nullptr;
    plots.clear();
    EXPECT_EQ(main_btn_radio(b, BUTTON_MSG_CAPTION), 1);
    EXPECT_TRUE(plots.empty());
}

TEST_F(ShellButtons, StatePushPopAndDataFunctions) {
    static STATE a{}, b{};
    static int called;
    called = 0;
    main_state_switch(&a);
    BUTTON *push = button_ex(0, 0, 0, "push", main_btn_push_state);
    push->data = &b;
    EXPECT_EQ(main_btn_push_state(push, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&a, &b}));
    BUTTON *pop = button_ex(1, 0, 0, "pop", main_btn_pop_state);
    main_btn_pop_state(pop, BUTTON_MSG_CLICK);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&a}));

    BUTTON *image = button_ex(2, 0, 0, "img", main_btn_image_push_state);
    image->target = &b;
    EXPECT_EQ(main_btn_image_push_state(image, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(image->target, nullptr);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&a, &b}));
    main_state_pop();

    BUTTON *fn = button_ex(3, 0, 0, "fn", main_btn_data_func);
    fn->data = reinterpret_cast<void *>(+[] { ++called; });
    EXPECT_EQ(main_btn_data_func(fn, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(called, 1);
    fn->data = nullptr;
    EXPECT_EQ(main_btn_data_func(fn, BUTTON_MSG_CLICK), 1);

    BUTTON *popup = button_ex(0, 1, 0, "pop-up", main_btn_push_popup_state);
    popup->data = reinterpret_cast<void *>(+[] { ++called; });
    main_btn_push_popup_state(popup, BUTTON_MSG_CLICK);
    EXPECT_EQ(called, 2);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&a, &popup_state}));
}

TEST_F(ShellButtons, EscAndQuitButtons) {
    kit::record_events();
    BUTTON *esc = button_ex(0, 0, 0, "esc", main_do_esc_event_btn);
    BUTTON *quit = button_ex(1, 0, 0, "quit", main_do_quit_event_btn);
    main_do_esc_event_btn(esc, BUTTON_MSG_CLICK);
    main_no_esc(1);
    main_do_esc_event_btn(esc, BUTTON_MSG_CLICK);  // blocked
    main_do_quit_event_btn(quit, BUTTON_MSG_CLICK);
    main_no_esc(0);
    main_do_esc_event_btn(esc, BUTTON_MSG_UPDATE);  // only a click asks
    main_do_esc_event_btn(esc, BUTTON_MSG_BACKING);
    main_deliver_events();
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_DO_ESC, MAIN_EVENT_DO_QUIT}));
    kit::stop_events();
}

TEST_F(ShellButtons, WrapPlotsLinesDownFromTheCentre) {
    BUTTON *b = button_ex(1, 1, 0, "one two three four five six", main_btn_wrap);
    EXPECT_EQ(b->icon, 12);
    EXPECT_FLOAT_EQ(b->squeeze_x, 1);
    turtle_set_pos_unscaled(b->x, b->y);
    turtle_set_scale(global_scale, global_scale);
    EXPECT_EQ(main_btn_wrap(b, BUTTON_MSG_CAPTION), 1);
    const int width = static_cast<int>(b->w / global_scale - 12);
    const int lines = wrap_text_lines(b->text, width);
    ASSERT_GE(lines, 2);
    double top = 1e9, bottom = -1e9;
    for (const Plot &p : plots) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    // lines 9 pixels apart, centred on the button; the shadow sits one unit lower
    EXPECT_NEAR(bottom - top, (lines - 1) * 9 * global_scale + global_scale, 1e-3);
    EXPECT_NEAR((top + bottom - global_scale) / 2, b->y, 1e-3);
}

// The wrapped text keeps half the inset from the side it is aligned to:
// left-aligned lines move right, right-aligned ones left, centred ones stay.
TEST_F(ShellButtons, WrapKeepsHalfTheInsetFromItsAlignedSide) {
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        main_buttons_start();
        BUTTON *b = button_ex(1, 1, 0, "abc", main_btn_wrap);
        ASSERT_NE(b, nullptr);
        b->alignment = static_cast<uint8_t>(alignment);
        turtle_set_pos_unscaled(b->x, b->y);
        turtle_set_scale(global_scale, global_scale);
        plots.clear();
        main_btn_wrap(b, BUTTON_MSG_CAPTION);
        ASSERT_FALSE(plots.empty());
        const double wrapped = plots.front().x, wrapped_y = plots.front().y;
        turtle_set_pos_unscaled(b->x, b->y);  // the same line plotted straight from the pen
        plot_text_set_shadow(0, 0, 0, 1);
        plots.clear();
        plot_text_ex("abc", alignment, 1, &font6x8);
        ASSERT_FALSE(plots.empty());
        const double shift = (alignment == 0 ? 6 : alignment == 2 ? -6 : 0) * global_scale;  // half the inset of 12
        EXPECT_NEAR(wrapped - plots.front().x, shift, 1e-3);
        EXPECT_NEAR(wrapped_y, plots.front().y, 1e-3);  // a single line stays on the centre line
    }
}

TEST_F(ShellButtons, ImageWrapCountsWhatFits) {
    BUTTON *b = button_ex(1, 1, 0, "a b c d e f g h i j k l m n o p", main_btn_image_wrap);
    EXPECT_EQ(b->alignment, 0);
    EXPECT_FLOAT_EQ(b->margin_x, 6);
    b->data = reinterpret_cast<void *>(main_draw_icon);
    b->image_w = b->image_h = 16;
    int count = -1, length = -1;
    const int lines = main_calc_image_wrap_lines(b, &count, &length);
    EXPECT_GE(lines, 1);
    const int q = static_cast<int>(b->hit_hh / global_scale - 6);
    if (lines * 9 <= 2 * q) {
        EXPECT_EQ(count, 0);
        EXPECT_EQ(length, static_cast<int>(std::strlen(b->text)));
    } else {
        EXPECT_EQ(count, 2 * q / 9);
        EXPECT_LT(length, static_cast<int>(std::strlen(b->text)));
    }
    b->text = "a";
    EXPECT_EQ(main_calc_image_wrap_lines(b, &count, &length), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 1);
    b->text = nullptr;
    EXPECT_EQ(main_calc_image_wrap_lines(b, &count, &length), 0);
}

TEST_F(ShellButtons, IconDrawerShadowThenIcon) {
    BUTTON *b = button(0, 0, 0, nullptr);
    turtle_set_pos_unscaled(100, 100);
    turtle_set_rgba(0.5f, 0.6f, 0.7f, 1);
    main_draw_icon(b, BUTTON_MSG_CAPTION);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].id, ICONS + 1);
    EXPECT_EQ(plots[0].r, 0);
    EXPECT_NEAR(plots[0].x, 100 + global_scale, 1e-6);
    EXPECT_NEAR(plots[0].y, 100 + global_scale, 1e-6);
    EXPECT_FLOAT_EQ(plots[1].r, 0.5f);
    EXPECT_NEAR(plots[1].x, 100, 1e-6);
    b->image = ICONS + 7;
    plots.clear();
    main_draw_icon(b, BUTTON_MSG_CAPTION);
    EXPECT_EQ(plots[1].id, ICONS + 7);
}

// ---- sprite placeholder

TEST_F(ShellButtons, SpriteWithoutAPagePlotsTheGreenPlaceholder) {
    SPRITE *missing = sprite_get(ICONS + 200);  // no sheet filled it
    turtle_set_rgba(1, 1, 1, 1);
    EXPECT_NE(main_sprite_batch_plot(missing, 0, 0), nullptr);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].id, ICONS + 15);
    EXPECT_FLOAT_EQ(plots[0].r, 0.25f);
    EXPECT_FLOAT_EQ(plots[0].g, 1);
    EXPECT_FLOAT_EQ(plots[0].b, 0.5f);
    const ERROR_CONTEXT *e = error_context_at(0);
    EXPECT_STREQ(e->file, "src/main");
    EXPECT_STREQ(e->function, "main_sprite_batch_plot");
    EXPECT_EQ(e->line, 7525);
    EXPECT_EQ(e->code, ERR_CODE_SURVIVED);

    main_sprite_batch_plot_centered(missing, 0, 0);
    EXPECT_STREQ(error_context_at(0)->function, "main_sprite_batch_plot_centered");
    EXPECT_EQ(error_context_at(0)->line, 7543);

    plots.clear();
    main_sprite_batch_plot(sprite_get(65), 0, 0);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].id, 65);
    EXPECT_STREQ(error_context_at(0)->function, "main_sprite_batch_plot_centered");  // nothing new
}

// ---- pop-ups

TEST_F(ShellButtons, PopupDefaultsToTwoSecondsWithTheLowSweep) {
    main_do_popup(0, "Hello", 0);
    EXPECT_EQ(main_popups_waiting(), 1);
    const int32_t claims = sound_claim_count();
    main_popups_tick();
    EXPECT_EQ(sound_claim_count(), claims + 1);  // the sweep
    SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    EXPECT_FLOAT_EQ(fx->ramp_start, 110);
    EXPECT_FLOAT_EQ(fx->ramp_end, 25);
    EXPECT_FLOAT_EQ(fx->d, 1200);
    EXPECT_FLOAT_EQ(fx->filt_high, 550);
    EXPECT_NEAR(fx->pitch, 2, 0.1001);
    for (int i = 1; i < 119; i++) main_popups_tick();
    EXPECT_EQ(sound_claim_count(), claims + 1);
    EXPECT_STREQ(main_popup_text(), "Hello");
    main_popups_tick();  // the 120th
    EXPECT_EQ(main_popup_text(), nullptr);

    main_do_popup(1, "chirp", 5);
    main_popups_tick();
    EXPECT_FLOAT_EQ(sound_last_claimed()->ramp_start, 1500);
    EXPECT_FLOAT_EQ(sound_last_claimed()->ramp_end, 1700);
    EXPECT_FLOAT_EQ(sound_last_claimed()->value, 0.125f);
    EXPECT_FLOAT_EQ(sound_last_claimed()->freq, 30);
}

TEST_F(ShellButtons, RingQueuesSevenAndDropsTheRest) {
    const char *texts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (const char *t : texts) main_do_popup(1, t, 2);
    EXPECT_EQ(main_popups_waiting(), 7);
    std::string shown;
    for (int i = 0; i < 40 && main_popup_text(); i++) {
        if (shown.empty() || shown.back() != main_popup_text()[0]) shown += main_popup_text();
        main_popups_tick();
    }
    EXPECT_EQ(shown, "1234567");
}

TEST_F(ShellButtons, PopupTextIsCutToTheWidthAndItsOwn) {
    std::string longer(100, 'x');  // 600 font pixels; 40 fit in 240
    main_do_popup(1, longer.c_str(), 0);
    EXPECT_EQ(std::strlen(main_popup_text()), 40u);
    main_popups_tick();
    main_popups_tick();

    main_buttons_reset();
    kit::boot_scripts();
    main_do_popup(1, "keep me", 0);
    main_textpad_append("something else entirely");
    script_do_input("drop");  // an error report empties the text pad
    EXPECT_STREQ(main_popup_text(), "keep me");
    script_reset();
}

TEST_F(ShellButtons, PopupBlinksAndSlides) {
    session.touch_controls = 1;  // no cursors among the plots
    main_do_popup(0, "Hi", 0);
    const int d = MAIN_POPUP_TICKS;
    int timer = d;
    for (int step : {0, 1, 2, 3, 4, 50, 40}) {
        for (int i = 0; i < step; i++, timer--) main_popups_tick();
        plots.clear();
        const int32_t before = buttons_count();
        main_buttons_draw();
        EXPECT_EQ(buttons_count(), before);
        // the icon is plotted twice (shadow, icon); the second is at the pop-up's centre height
        std::vector<Plot> icons;
        for (const Plot &p : plots)
            if (p.id >= ICONS) icons.push_back(p);
        ASSERT_EQ(icons.size(), 2u) << timer;
        EXPECT_EQ(icons[1].id, ICONS + 30 + ((timer / 4) & 1)) << timer;
        const float h = 32 * global_scale, hit_hh = h / 2 - 0.5f * global_scale;
        const float m = std::clamp(d / 50.0f * sine_lookup(180.0 * timer / d), -1.0f, 1.0f);
        EXPECT_NEAR(icons[1].y, m * h - hit_hh - 3 * global_scale, 1e-3) << timer;
    }
}

TEST_F(ShellButtons, FlaggedPopupDrawsAHeadOnlyForARealCharacter) {
    main_do_popup(0, "Bob joins", 0);  // the same text as below, so only the picture differs
    main_set_last_popup_mode(1);
    main_buttons_draw();
    EXPECT_TRUE(plotted(ICONS + 30));
    auto others = [&](int icon) {
        return std::count_if(plots.begin(), plots.end(), [&](const Plot &p) { return p.id != icon; });
    };
    const auto without_head = others(ICONS + 30);

    main_buttons_reset();
    main_do_popup(5, "Bob joins", 0);
    main_set_last_popup_mode(1);
    plots.clear();
    main_buttons_draw();
    EXPECT_FALSE(plotted(ICONS + 5));
    // The character's portrait takes the icon's place (its drawing is the humans' own test);
    // nothing else on the pop-up changes.
    EXPECT_GE(others(ICONS + 5), without_head);
}

TEST_F(ShellButtons, DrawFlagHoldsButtonsPopupsAndCursors) {
    button(0, 0, 0, "A");
    main_do_popup(1, "P", 0);
    main_buttons_enable_draw(0);
    main_buttons_draw();
    EXPECT_TRUE(plots.empty());
    main_buttons_enable_draw(1);
    main_buttons_draw();
    EXPECT_TRUE(plotted('A'));
    EXPECT_TRUE(plotted(ICONS + 1));
    session.touch_controls = 1;
    main_buttons_draw();
}

// ---- grain window

TEST_F(ShellButtons, GrainWindowIsHalfTheCellAndTakenAgainAfterAReload) {
    const int32_t saved_id = filmgrain_id;
    filmgrain_id = ICONS + 40;
    SPRITE *g = sprite_get(filmgrain_id);
    g->x = 100, g->y = 200, g->w = 64, g->h = 64;
    for (int i = 0; i < 50; i++) {
        zov_ticks = zov_ticks + 1;
        main_grain_frame();
        EXPECT_EQ(g->w, 32);
        EXPECT_EQ(g->h, 32);
        EXPECT_GE(g->x, 100);
        EXPECT_LT(g->x, 132);
        EXPECT_GE(g->y, 200);
        EXPECT_LT(g->y, 232);
    }
    // the sheets were loaded again, somewhere else
    g->x = 300, g->y = 10, g->w = 64, g->h = 64;
    main_grain_frame();
    EXPECT_EQ(g->w, 32);
    EXPECT_GE(g->x, 300);
    EXPECT_LT(g->x, 332);
    EXPECT_LT(g->y, 42);
    // a cell one pixel across either way has no half to take: it stays whole
    for (const auto &[w, h] : {std::pair{64, 1}, std::pair{1, 64}}) {
        g->x = 300, g->y = 10, g->w = static_cast<int16_t>(w), g->h = static_cast<int16_t>(h);
        main_grain_frame();
        EXPECT_EQ(g->w, w);
        EXPECT_EQ(g->h, h);
        EXPECT_EQ(g->x, 300);
        EXPECT_EQ(g->y, 10);
    }
    filmgrain_id = saved_id;
}

// The grain is cosmetic: on odd and even ticks, with or without its sheet, the
// game's generator stays where it was, so a seeded mission does not depend on
// the tick it starts at. Its own draws start again at the reset.
TEST_F(ShellButtons, TheGrainNeverStepsTheGamesGenerator) {
    const int32_t saved_id = filmgrain_id;
    filmgrain_id = ICONS + 40;
    SPRITE *g = sprite_get(filmgrain_id);
    auto seeds = [&]() {
        main_buttons_reset();
        g->x = 100, g->y = 200, g->w = 64, g->h = 64;
        std::vector<uint32_t> out;
        for (int i = 0; i < 6; i++) {
            zov_ticks = 101 + i;
            mrand_seed = 4242;
            main_grain_frame();
            EXPECT_EQ(mrand_seed, 4242u) << i;
            out.push_back(grainseed);
            out.push_back(static_cast<uint32_t>(g->x << 16 | g->y));
        }
        return out;
    };
    const std::vector<uint32_t> first = seeds();
    EXPECT_NE(first[0], 0u);  // odd tick: a new grain seed
    EXPECT_EQ(first, seeds());
    filmgrain_id = -1;  // no sheet
    mrand_seed = 4242;
    zov_ticks = 7;
    main_grain_frame();
    EXPECT_EQ(mrand_seed, 4242u);
    filmgrain_id = saved_id;
}

// ---- for real, under Xvfb

int32_t toggled_cell, radio_cell, slider_cell, range_cell;
int data_clicks;

void page_layout() {
    main_buttons_start();
    main_common_page_setup("BUTTONS", nullptr);
    button_set_layout(3, 3);
    button(0, 0, 1, "framed");
    BUTTON *t = button_ex(1, 0, 2, "toggle", main_btn_toggle);
    t->data = &toggled_cell;
    BUTTON *c = button_ex(2, 0, 3, "check", main_btn_checkmark);
    c->data = &toggled_cell;
    BUTTON *r = button_ex(0, 1, 4, "radio", main_btn_radio);
    r->data = &radio_cell;
    BUTTON *s = button_ex(1, 1, 5, "slide", main_btn_slider);
    s->data = &slider_cell;
    BUTTON *g = button_ex(2, 1, 6, "range", main_btn_range);
    g->data = &range_cell;
    g->limit = 9;
    button_ex(0, 2, 7, "some wrapped text here", main_btn_wrap);
    BUTTON *i = button_ex(1, 2, 8, "image text", main_btn_image_wrap);
    iconify(i);
    BUTTON *f = button_ex(2, 2, 9, "func", main_btn_data_func);
    f->data = reinterpret_cast<void *>(+[] { ++data_clicks; });
}

void page_update() {
    if (main_update_with_buttons(1)) page_layout();
}

void page_render() {
    draw_clear(0, 0, 0);
    main_buttons_draw();
    main_sprite_batches_draw();
}

STATE page_state = {page_layout, page_update, page_render, nullptr};

class ShellScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        session.bg[0] = 0, session.bg[1] = 0, session.bg[2] = 0.8f, session.bg[3] = 1;
        session.bg_hi[0] = 0.8f, session.bg_hi[3] = 1;
        settings[SET_GRAIN] = 0;
        toggled_cell = radio_cell = slider_cell = range_cell = data_clicks = 0;
        layout_compute(zov_w(), zov_h());
        zov_ticks = 5000;
    }
    void TearDown() override {
        kit::close_sheets();
        kit::reset_shell();
    }
    static BUTTON *by_id(int id) {
        for (int i = 0; i < buttons_count(); i++)
            if (button_get(i)->id == id && button_get(i)->callback != main_btn_default) return button_get(i);
        return nullptr;
    }
};

TEST_F(ShellScreen, EveryKindOfButtonDraws) {
    kit::mouse_move(1, kit::WIN_H - 1);  // away from the buttons: a hovered one is brighter
    kit::switch_to(&page_state);
    ASSERT_EQ(buttons_count(), 11);
    main_do_popup(2, "A pop-up", 0);
    kit::tick(30);  // well into its slide
    turtle_set_rgba(1, 1, 1, 1);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/shell_buttons.png");
    for (int id = 1; id <= 9; id++) {
        BUTTON *b = by_id(id);
        ASSERT_NE(b, nullptr) << id;
        // the blue backing inside the frame, away from the caption
        const int x = static_cast<int>(b->x - b->hit_hw + 6 * global_scale);
        const int y = static_cast<int>(b->y + b->hit_hh - 6 * global_scale);
        kit::Pixel p = kit::pixel(x, y);
        EXPECT_GT(p.b, 120) << id;
        EXPECT_GT(p.b - p.r, 100) << id;  // blue, brighter when hovered, not the grey frame
        // a caption of white glyphs somewhere across the middle
        EXPECT_TRUE(kit::any_lit(static_cast<int>(b->x - b->hit_hw / 2), static_cast<int>(b->y - 12),
                                 static_cast<int>(b->x + b->hit_hw / 2), static_cast<int>(b->y + 12), 200))
            << id;
    }
    // the pop-up has slid in from the top, over the title: its frame is lit (a pop-up counts as hovered)
    const int edge = static_cast<int>(kit::WIN_W / 2 - 160 * global_scale / 2 + global_scale);
    EXPECT_TRUE(kit::any_lit(edge - 4, 20, edge + 4, 40, 200));
}

TEST_F(ShellScreen, AClickAtTheCentreRunsTheHandler) {
    kit::record_events();
    kit::switch_to(&page_state);
    kit::click(by_id(9));
    EXPECT_EQ(data_clicks, 1);
    kit::click(by_id(2));
    EXPECT_EQ(toggled_cell, 1);
    kit::click(by_id(4));
    EXPECT_EQ(radio_cell, 4);
    BUTTON *s = by_id(5);
    kit::mouse_down(static_cast<int>(s->x + s->hit_hw), static_cast<int>(s->y));
    kit::tick();
    kit::mouse_up(static_cast<int>(s->x + s->hit_hw), static_cast<int>(s->y));
    kit::tick();
    EXPECT_EQ(slider_cell, 100);
    // the back arrow pops: nothing beneath, so the title state (none here) is left alone
    EXPECT_EQ(kit::state_stack().back(), &page_state);
    kit::stop_events();
}

TEST_F(ShellScreen, LoadingScreenWhileARoadStartWaits) {
    kit::switch_to(&page_state);
    main_do_gogo();
    turtle_set_rgba(1, 1, 1, 1);
    kit::render();
    // LOADING in white, three times the pen scale, a little below the centre
    EXPECT_TRUE(kit::any_lit(kit::WIN_W / 2 - 60, kit::WIN_H / 2 + 16, kit::WIN_W / 2 + 60, kit::WIN_H / 2 + 40, 200));
    // and no buttons
    BUTTON *b = by_id(1);
    EXPECT_LT(kit::pixel(static_cast<int>(b->x - b->hit_hw + 6 * global_scale),
                         static_cast<int>(b->y + b->hit_hh - 6 * global_scale)).b, 60);
    main_reset();
}

TEST_F(ShellScreen, AResizedWindowSkipsOneFrame) {
    kit::switch_to(&page_state);
    last_w = 100;  // as if the window had changed since the last layout
    kit::render();
    EXPECT_FALSE(kit::any_lit(0, 0, kit::WIN_W - 1, kit::WIN_H - 1, 10));
    layout_compute(zov_w(), zov_h());
    kit::render();
    EXPECT_TRUE(kit::any_lit(0, 0, kit::WIN_W - 1, kit::WIN_H - 1, 10));
}

}  // namespace

namespace {

// Lines that fill the box exactly all fit; one more line is cut where it starts.
TEST_F(ShellButtons, ImageWrapFitsLinesThatFillTheBoxExactly) {
    BUTTON *b = button_ex(1, 1, 0, "a\nb\nc\nd", main_btn_image_wrap);
    b->hit_hh = (4 * 9 / 2 + b->margin_y) * global_scale;  // room for four lines of 9
    int count = -1, length = -1;
    EXPECT_EQ(main_calc_image_wrap_lines(b, &count, &length), 4);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(length, 7);
    b->text = "a\nb\nc\nd\ne";
    EXPECT_EQ(main_calc_image_wrap_lines(b, &count, &length), 5);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(length, 8);
}

// Text from the top runs beside the picture until its lines reach the
// picture's height, then across the whole button.
TEST_F(ShellButtons, ImageWrapFromTheTopWidensBelowThePicture) {
    BUTTON *b = button_ex(1, 1, 0, "aa aa aa aa aa aa", main_btn_image_wrap);
    b->data = reinterpret_cast<void *>(main_draw_icon);
    b->image_w = 16;
    b->image_h = 18;  // two lines of 9
    b->limit = 1;
    b->w = (40 + 2 * b->margin_x) * global_scale;  // "aa aa" across, "aa" beside the picture
    EXPECT_EQ(main_calc_image_wrap_lines(b, nullptr, nullptr), 4);
    b->limit = 0;  // centred: beside the picture all the way down
    EXPECT_EQ(main_calc_image_wrap_lines(b, nullptr, nullptr), 6);
    // Beside the picture the text has the width less the picture and half a
    // margin: "aa aa" and the blank after it (36) go there when that leaves
    // more than 36.
    b->limit = 1;
    for (const auto &[beside, lines] : {std::pair{36, 4}, std::pair{37, 3}}) {
        b->w = (beside + b->image_w + b->margin_x / 2 + 2 * b->margin_x) * global_scale;
        EXPECT_EQ(main_calc_image_wrap_lines(b, nullptr, nullptr), lines) << beside;
    }
}

// No cursor or pointer is drawn while a dialog types its text.
TEST_F(ShellButtons, NoPointerWhileADialogTypes) {
    cursor_timeout = 60;
    mouse_state[0].x = mouse_state[0].y = 50;
    cyoa_info.stamp = zov_ticks.load();
    cyoa_info.length = 5;
    for (int typed : {0, 5}) {
        cyoa_info.typed = typed;
        plots.clear();
        main_buttons_draw();
        EXPECT_EQ(plotted(particles_base_id + 53), typed == 5) << typed;
    }
    cyoa_reset();
}

}  // namespace

namespace {
// A screen's title is half again as wide as a plain button of its row.
TEST_F(ShellButtons, TheScreenTitleIsHalfAgainAsWide) {
    BUTTON *title = main_set_screen_title("T");
    ASSERT_NE(title, nullptr);
    main_buttons_box();
    button_set_layout(1, 12);
    const BUTTON *plain = button_ex(0, 0, 0, "x", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(title->w, 1.5f * plain->w);
    EXPECT_EQ(title->no_click, 255);
}
}  // namespace

namespace {

std::vector<int> plotted_ids() {
    std::vector<int> ids;
    for (const Plot &p : plots) ids.push_back(p.id);
    return ids;
}

// ---- the film grain over the frame

// Grain tiles of 64 logical pixels cover the screen with a tile to spare each
// way, once a tick, faint and tinted by the fuzz; with the setting off or the
// effects off none is drawn, nor on the frame after the window changed size.
TEST_F(ShellButtons, TheGrainTilesTheScreenOnceATick) {
    const int32_t saved_id = filmgrain_id;
    filmgrain_id = ICONS + 40;
    settings[SET_GRAIN] = 1;
    main_set_fuzz_factor(0.25f);
    const auto frame = [](int final = 0) {
        plots.clear();
        turtle_set_rgba(1, 1, 1, 1);
        turtle_set_scale(global_scale, global_scale);
        main_sprite_batches_draw_ex(final);
    };
    for (int tick = 0; tick < 2; ++tick) {
        SCOPED_TRACE(tick);
        zov_ticks = zov_ticks + 1;
        frame();
        ASSERT_EQ(plots.size(), 20u);  // 240 by 160: 5 by 4 tiles
        std::vector<double> xs, ys;
        for (const Plot &p : plots) {
            EXPECT_GT(p.id, filmgrain_id);
            EXPECT_LE(p.id, filmgrain_id + 7);
            EXPECT_EQ(p.batch, 1);
            EXPECT_FLOAT_EQ(p.a, 0.05f);
            EXPECT_FLOAT_EQ(p.r, 0.3f);
            EXPECT_FLOAT_EQ(p.b, 0.3f);
            EXPECT_FLOAT_EQ(std::fabs(p.sx), global_scale);
            EXPECT_FLOAT_EQ(std::fabs(p.sy), global_scale);
            if (std::find(xs.begin(), xs.end(), p.x) == xs.end()) xs.push_back(p.x);
            if (std::find(ys.begin(), ys.end(), p.y) == ys.end()) ys.push_back(p.y);
        }
        ASSERT_EQ(xs.size(), 5u);
        ASSERT_EQ(ys.size(), 4u);
        for (size_t i = 1; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - xs[i - 1], 64 * global_scale, 1e-6);
        for (size_t i = 1; i < ys.size(); ++i) EXPECT_NEAR(ys[i] - ys[i - 1], 64 * global_scale, 1e-6);
        EXPECT_GE(xs[0], 0);  // shifted by up to half a tile from 32
        EXPECT_LE(xs[0], 32 * global_scale);
        frame();
        EXPECT_TRUE(plots.empty());  // the same tick again
    }
    zov_ticks = zov_ticks + 1;
    session.effects_off = 1;
    frame();
    EXPECT_TRUE(plots.empty());
    session.effects_off = 0;
    settings[SET_GRAIN] = 0;
    frame();
    EXPECT_TRUE(plots.empty());
    settings[SET_GRAIN] = 1;
    last_w = 100;  // the window changed since the last layout: this frame is skipped
    frame(1);
    EXPECT_TRUE(plots.empty());
    kit::use_layout();
    frame(1);
    EXPECT_EQ(plots.size(), 20u);
    main_set_fuzz_factor(0);
    settings[SET_GRAIN] = 0;
    filmgrain_id = saved_id;
}

// The grain window follows its cell: gone from the atlas it is left alone; a
// cell two pixels tall still gets a window one pixel tall; a new grain sprite
// is taken afresh even when it holds exactly what was last written.
TEST_F(ShellButtons, TheGrainWindowFollowsItsCell) {
    const int32_t saved_id = filmgrain_id;
    filmgrain_id = ICONS + 40;
    SPRITE *g = sprite_get(filmgrain_id);
    g->x = 100, g->y = 200, g->w = 4, g->h = 2;
    main_grain_frame();
    EXPECT_EQ(g->w, 2);
    EXPECT_EQ(g->h, 1);
    EXPECT_EQ(g->y, 200);

    main_buttons_reset();
    g->x = 100, g->y = 200, g->w = 64, g->h = 64;
    main_grain_frame();
    ASSERT_EQ(g->w, 32);
    SPRITE *other = sprite_get(ICONS + 41);
    *other = *g;
    filmgrain_id = ICONS + 41;
    main_grain_frame();
    EXPECT_EQ(other->w, 16);

    const SPRITE before = *other;
    other->atlas = nullptr;  // the sheet was dropped
    main_grain_frame();
    EXPECT_EQ(other->x, before.x);
    EXPECT_EQ(other->w, before.w);
    other->atlas = atlas_get(0);
    filmgrain_id = saved_id;
}

// ---- plotting checks and the handler family drawn

// When the placeholder is the sprite without a page, nothing is drawn at all.
TEST_F(ShellButtons, AMissingPlaceholderDrawsNothing) {
    SPRITE *placeholder = sprite_get(ICONS + 15);
    placeholder->atlas = nullptr;
    EXPECT_EQ(main_sprite_batch_plot(placeholder, 0, 0), nullptr);
    EXPECT_EQ(main_sprite_batch_plot_centered(placeholder, 0, 0), nullptr);
    EXPECT_TRUE(plots.empty());
    placeholder->atlas = atlas_get(0);
}

// The slider's backing: the cell, the knob at the pointer, then the frame
// with no backing of its own; an additive slider adds only its cell.
TEST_F(ShellButtons, SliderBackingIsCellKnobAndABareFrame) {
    int32_t cell = 30;
    BUTTON *b = button_ex(1, 1, 0, "S", main_btn_slider);
    b->data = &cell;
    main_btn_slider(b, BUTTON_MSG_UPDATE);
    for (uint8_t additive : {0, 1}) {
        SCOPED_TRACE(int(additive));
        b->bg_additive = additive;
        plots.clear();
        EXPECT_EQ(main_btn_slider(b, BUTTON_MSG_BACKING), 1);
        EXPECT_EQ(plotted_ids(), (std::vector<int>{128, MAIN_SPRITE_KNOB, 131, 131, 132, 132, 133, 134, 136, 135}));
        ASSERT_EQ(plots.size(), 10u);
        EXPECT_EQ(plots[0].batch, additive);
        for (size_t i = 1; i < plots.size(); ++i) EXPECT_EQ(plots[i].batch, 0) << i;
        EXPECT_EQ(plots[0].flip, 0);  // the cell unturned
        EXPECT_NEAR(plots[1].x, b->pointer_x, 1e-3);
    }
    // The knob runs under the caption's line (8 units tall round the centre), never
    // through its letters, and stays inside the frame of a low slider too.
    const float gs = global_scale;
    for (float hh : {b->hit_hh, 12 * gs, 9 * gs, 3 * gs}) {
        SCOPED_TRACE(hh / gs);
        b->hit_hh = hh;
        plots.clear();
        main_btn_slider(b, BUTTON_MSG_BACKING);
        ASSERT_GE(plots.size(), 2u);
        const float drop = plots[1].y - b->y;
        EXPECT_GE(drop, 0);
        if (hh >= 12 * gs) {
            EXPECT_GE(drop, 8 * gs) << "clear of the caption";
        }
        EXPECT_LE(drop, std::max(0.0f, hh - 3 * gs) + 1e-3f) << "the dot inside the frame";
    }
}

// A slider and a range draw their own captions: the list adds
// none of its own on top.
TEST_F(ShellButtons, HandlersThatFormatTheirCaptionAreNotCaptionedTwice) {
    int32_t cell = 1;
    BUTTON *r = button_ex(0, 0, 0, "R", main_btn_range);
    r->data = &cell;
    BUTTON *s = button_ex(1, 0, 0, "S", main_btn_slider);
    s->data = &cell;
    plots.clear();
    buttons_draw();
    const std::vector<int> ids = plotted_ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int('R')), 2);  // the text and its shadow
    EXPECT_EQ(std::count(ids.begin(), ids.end(), int('S')), 2);
}

// A slider with no cell is a plain framed button: nothing read, nothing written.
TEST_F(ShellButtons, ASliderWithoutACellIsAPlainButton) {
    BUTTON *b = button_ex(1, 1, 0, "S", main_btn_slider);
    ASSERT_EQ(b->data, nullptr);
    b->pointer_x = b->x;
    for (int32_t msg : {BUTTON_MSG_PRESS, BUTTON_MSG_CLICK, BUTTON_MSG_UPDATE, BUTTON_MSG_CAPTION})
        main_btn_slider(b, msg);
    plots.clear();
    EXPECT_EQ(main_btn_slider(b, BUTTON_MSG_BACKING), 1);
    EXPECT_EQ(plotted_ids(), (std::vector<int>{128, 131, 131, 132, 132, 133, 134, 136, 135}));
}

// A slider too narrow for a knob run treats its run as two pixels: the centre
// is half way, a click right of it the top.
TEST_F(ShellButtons, ANarrowSliderStillSplitsAtItsCentre) {
    int32_t cell = 0;
    BUTTON *b = button_ex(1, 1, 0, "S", main_btn_slider);
    b->data = &cell;
    b->hit_hw = 8 * global_scale;
    const struct {
        float dx;
        int32_t want;
    } rows[] = {{0, 50}, {2, 100}, {-2, 0}};
    for (const auto &r : rows) {
        b->pointer_x = b->x + r.dx;
        main_btn_slider(b, BUTTON_MSG_CLICK);
        EXPECT_EQ(cell, r.want) << r.dx;
    }
    // A run of half a pixel is still its own: its ends give the ends.
    b->hit_hw = 8 * global_scale + 0.5f;
    const struct {
        float dx;
        int32_t want;
    } half[] = {{0.5f, 100}, {-0.5f, 0}, {0.25f, 75}, {0, 50}};
    for (const auto &r : half) {
        b->pointer_x = b->x + r.dx;
        main_btn_slider(b, BUTTON_MSG_CLICK);
        EXPECT_EQ(cell, r.want) << r.dx;
    }
}

// An icon button: framed like any other, its icon for a caption, on the
// additive batch when its text would be; with a function it runs it on a click.
TEST_F(ShellButtons, IconButtonsFrameTheirIconAndRunTheirFunction) {
    static int ran;
    ran = 0;
    for (BUTTON_FN fn : {main_btn_icon, main_btn_icon_data_func}) {
        BUTTON *b = button_ex(1, 1, 0, "I", fn);
        b->icon = ICONS + 9;
        b->data = reinterpret_cast<void *>(+[] { ++ran; });
        plots.clear();
        EXPECT_EQ(fn(b, BUTTON_MSG_BACKING), 1);
        EXPECT_EQ(plotted_ids(), (std::vector<int>{128, 131, 131, 132, 132, 133, 134, 136, 135}));
        for (uint8_t additive : {0, 1}) {
            b->fg_additive = additive;
            plots.clear();
            EXPECT_EQ(fn(b, BUTTON_MSG_CAPTION), 1);
            ASSERT_EQ(plots.size(), 1u);
            EXPECT_EQ(plots[0].id, ICONS + 9);
            EXPECT_EQ(plots[0].batch, additive);
        }
        const int32_t claims = sound_claim_count();
        EXPECT_EQ(fn(b, BUTTON_MSG_CLICK), 1);
        EXPECT_EQ(sound_claim_count(), claims + 1);  // the click's pip
    }
    EXPECT_EQ(ran, 1);  // the plain icon button has no function to run
}

// Clicked through the list: a plain button with a target goes to it, one
// without pulses; a pop-up button on the pop-up itself still pulses.
TEST_F(ShellButtons, ClickedThroughTheListButtonsGoToTheirTargetOrPulse) {
    static STATE here{}, there{};
    main_state_switch(&here);
    const auto click = [](BUTTON *b) {
        button_do_click_ex(static_cast<int32_t>(b->x), static_cast<int32_t>(b->y), 0, 0, BUTTON_EVENT_RELEASE);
    };
    BUTTON *plain = button(0, 0, 0, "P");
    click(plain);
    EXPECT_FLOAT_EQ(plain->pulse, 1);
    plain->target = &there;
    click(plain);
    EXPECT_EQ(state_current(), &there);

    main_buttons_start();
    main_state_switch(&popup_state);
    BUTTON *popup = button_ex(2, 2, 0, "again", main_btn_push_popup_state);
    click(popup);
    EXPECT_EQ(state_current(), &popup_state);
    EXPECT_FLOAT_EQ(popup->pulse, 1);
}

// The screen's title keeps the list's own backing under it.
TEST_F(ShellButtons, TheScreenTitleIsDrawnOnItsBacking) {
    main_set_screen_title("T");
    plots.clear();
    buttons_draw();
    EXPECT_TRUE(plotted(MAIN_SPRITE_TITLE));
}

// Going back from an image button is its click alone.
TEST_F(ShellButtons, AnImageBackButtonPopsOnlyOnAClick) {
    static STATE a{}, b{};
    main_state_switch(&a);
    main_state_push(&b);
    BUTTON *back = button_ex(0, 0, 0, "back", main_btn_image_pop_state);
    for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_BACKING, BUTTON_MSG_CAPTION, BUTTON_MSG_PRESS})
        main_btn_image_pop_state(back, msg);
    EXPECT_EQ(state_current(), &b);
    EXPECT_EQ(main_btn_image_pop_state(back, BUTTON_MSG_CLICK), 1);
    EXPECT_EQ(state_current(), &a);
}

// Each tick gives the wrapped button its full size back.
TEST_F(ShellButtons, AWrappedButtonsUpdateUndoesAnySqueeze) {
    BUTTON *b = button_ex(1, 1, 0, "abc", main_btn_wrap);
    b->squeeze_x = b->squeeze_y = 0.5f;
    main_btn_wrap(b, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(b->squeeze_x, 1);
    EXPECT_FLOAT_EQ(b->squeeze_y, 1);
}

// ---- the image wrap

int32_t sized_drawer(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_INIT) b->image_w = 20, b->image_h = 12;
    if (msg == BUTTON_MSG_CAPTION) main_sprite_batch_plot(sprite_get(ICONS + 5), 0, 0);
    return 0;
}

// The drawer sizes the picture when the button is made.
TEST_F(ShellButtons, TheImageDrawerSizesThePictureAtInit) {
    BUTTON *b = button_ex(1, 1, 0, "x", main_btn_image_wrap);
    b->data = reinterpret_cast<void *>(sized_drawer);
    button_init(b);
    EXPECT_FLOAT_EQ(b->image_w, 20);
    EXPECT_FLOAT_EQ(b->image_h, 12);
}

// What fits: a squeezed caption takes more lines; an empty line takes half of one.
TEST_F(ShellButtons, ImageWrapCountsSqueezedAndEmptyLines) {
    const struct {
        const char *text;
        float squeeze;
        int count, length;
    } rows[] = {
        {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj", 1, 4, 8},
        {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj", 0.5f, 9, 18},
        {"a\n\n\nb\nc\nd", 1, 5, 8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(r.text) << " " << r.squeeze);
        BUTTON *b = button_ex(1, 1, 0, r.text, main_btn_image_wrap);
        b->hit_hh = (4 * 9 / 2 + b->margin_y) * global_scale;  // room for four lines of 9
        b->squeeze_y = r.squeeze;
        int count = -1, length = -1;
        main_calc_image_wrap_lines(b, &count, &length);
        EXPECT_EQ(count, r.count);
        EXPECT_EQ(length, r.length);
    }
}

// The picture sits a margin in from the left edge, centred on the line or at
// the top of the text; the lines stand beside it, centred as a block on the
// button or from its top, and only the lines that fit are drawn.
TEST_F(ShellButtons, ImageWrapPlacesThePictureAndTheLinesBesideIt) {
    const struct {
        const char *text;
        uint8_t limit;
        float half_height;  // of the hit box, logical pixels
        std::vector<std::string> lines;
    } rows[] = {
        {"ab", 0, 20, {"ab"}},
        {"ab\ncd", 0, 20, {"ab", "cd"}},
        {"ab\ncd\nef", 0, 20, {"ab", "cd", "ef"}},
        {"ab\ncd", 1, 20, {"ab", "cd"}},
        {"ab\ncd\nef", 0, 11, {"ab"}},  // room for one line of the three
    };
    const double gs = global_scale, L = 40, cy = 100;
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << testing::PrintToString(r.text) << " limit " << int(r.limit));
        BUTTON *b = button_ex(1, 1, 0, r.text, main_btn_image_wrap);
        b->data = reinterpret_cast<void *>(sized_drawer);
        button_init(b);
        b->limit = r.limit;
        b->hit_hh = static_cast<float>(r.half_height * gs);
        b->w = static_cast<float>(200 * gs);
        const double q = r.half_height - b->margin_y, lh = 9;
        turtle_set_pos_unscaled(L, cy);
        turtle_set_scale(gs, gs);
        turtle_set_rgba(1, 1, 1, 1);
        plots.clear();
        EXPECT_EQ(main_btn_image_wrap(b, BUTTON_MSG_CAPTION), 1);
        const std::vector<Plot> got = plots;
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].id, ICONS + 5);
        EXPECT_NEAR(got[0].x, L + (6 + 10) * gs, 1e-3);
        EXPECT_NEAR(got[0].y, cy - (r.limit ? q - 6 : 0) * gs, 1e-3);
        // The same lines plotted straight from where they belong.
        plots.clear();
        const double height = lh * static_cast<double>(r.lines.size());
        const double top = r.limit ? q - lh / 2 : (height - lh) / 2;
        plot_text_set_shadow(0, 0, 0, 1);
        for (size_t n = 0; n < r.lines.size(); ++n) {
            turtle_set_pos_unscaled(L, cy);
            turtle_trans(20 + 6, top - lh * static_cast<double>(n));
            plot_text_ex(r.lines[n].c_str(), 0, 1, &font6x8);
        }
        ASSERT_EQ(got.size(), plots.size() + 1);
        for (size_t i = 0; i < plots.size(); ++i) {
            EXPECT_EQ(got[i + 1].id, plots[i].id) << i;
            EXPECT_NEAR(got[i + 1].x, plots[i].x, 1e-3) << i;
            EXPECT_NEAR(got[i + 1].y, plots[i].y, 1e-3) << i;
        }
    }
}

// A caption whose widest word already fits beside the picture is left at full size.
TEST_F(ShellButtons, AFittingImageCaptionIsNotSqueezed) {
    BUTTON *b = button_ex(1, 1, 0, "ab cd", main_btn_image_wrap);
    b->image_w = 16;
    b->w = 200 * global_scale;
    main_fit_image_caption(b);
    EXPECT_FLOAT_EQ(b->squeeze_x, 1);
    EXPECT_FLOAT_EQ(b->squeeze_y, 1);
}

// ---- pop-ups

// A pop-up without text shows an empty one; with none waiting nothing is drawn.
TEST_F(ShellButtons, APopupWithoutTextAndNoPopupAtAll) {
    session.touch_controls = 1;  // no cursors among the plots
    main_do_popup(1, nullptr, 2);
    ASSERT_NE(main_popup_text(), nullptr);
    EXPECT_STREQ(main_popup_text(), "");
    main_popups_tick();
    main_popups_tick();
    ASSERT_EQ(main_popup_text(), nullptr);
    plots.clear();
    main_buttons_draw();
    EXPECT_TRUE(plots.empty());
}

}  // namespace

namespace {
// What each handler answers the list: 1 where it drew or acted itself, 0 where
// the list goes on with its own (and for the messages whose answer it drops).
TEST_F(ShellButtons, HandlersAnswerTheListAsDocumented) {
    static STATE a{}, b{};
    main_state_switch(&a);
    main_state_push(&b);
    const struct {
        BUTTON_FN fn;
        int32_t msg;
        const char *text;
        int32_t answer;
    } rows[] = {
        {main_btn_default, BUTTON_MSG_INIT, "A", 0},     {main_btn_default, BUTTON_MSG_UPDATE, "A", 0},
        {main_btn_default, BUTTON_MSG_MOTION, "A", 0},   {main_btn_default, BUTTON_MSG_CAPTION, "A", 1},
        {main_btn_default, BUTTON_MSG_CAPTION, nullptr, 1}, {main_btn_wrap, BUTTON_MSG_CAPTION, nullptr, 1},
        {main_btn_image_wrap, BUTTON_MSG_CAPTION, nullptr, 1}, {main_btn_image_wrap_noframe, BUTTON_MSG_INIT, "A", 1},
        {main_draw_icon, BUTTON_MSG_INIT, "A", 0},       {main_draw_icon, BUTTON_MSG_CAPTION, "A", 0},
        {main_btn_pop_state, BUTTON_MSG_CLICK, "A", 1}, {main_btn_icon, BUTTON_MSG_CAPTION, "A", 1},
        {main_btn_data_func, BUTTON_MSG_CLICK, "A", 1},
    };
    int n = 0;
    for (const auto &r : rows) {
        BUTTON *bt = button_ex(0, 0, 0, r.text, r.fn);
        ASSERT_NE(bt, nullptr);
        EXPECT_EQ(r.fn(bt, r.msg), r.answer) << "row " << n++;
    }
    EXPECT_EQ(state_current(), &a);  // the back button went back
}
}  // namespace
