// The touch set-up screen, driven in a real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <cstring>

#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/stick.h"
#include "plot_recorder.h"
#include "screen_kit.h"
#include "src/game_draw.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/touch_setup.h"
#include "sound_kit.h"
#include "src/cursor.h"
#include "src/options.h"
#include "src/main_buttons.h"

namespace {

BUTTON *by_callback(BUTTON_FN fn, int id = -1) {
    for (int i = 0; i < buttons_count(); i++) {
        BUTTON *b = button_get(i);
        if (b->callback == fn && (id < 0 || b->id == id)) return b;
    }
    return nullptr;
}

class TouchSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        touch_setup_reset();
        settings_defaults();
        session.touch_controls = 1;
        zov_ticks = 3000;
        kit::switch_to(&touch_setup_state);
    }
    void TearDown() override {
        session.touch_controls = 0;
        settings_defaults();
        kit::close_sheets();
        kit::reset_shell();
    }
    static void click_area_corner(const BUTTON *area) {
        const int x = static_cast<int>(area->x - area->hit_hw / 2), y = static_cast<int>(area->y - area->hit_hh / 2);
        kit::mouse_down(x, y);
        kit::tick();
        kit::mouse_up(x, y);
        kit::tick();
    }
};

TEST_F(TouchSetup, TheZonesStayApartAndNinetyNineLocksTheDrag) {
    settings[SET_TOUCH_DRAG_ZONE] = 50;
    kit::tick();
    settings[SET_TOUCH_DEAD_ZONE] = 60;
    kit::tick();
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 60);
    EXPECT_EQ(settings[SET_TOUCH_DRAG_ZONE], 61);
    settings[SET_TOUCH_DRAG_ZONE] = 30;
    kit::tick();
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 29);
    settings[SET_TOUCH_DRAG_ZONE] = 150;
    kit::tick();
    EXPECT_EQ(settings[SET_TOUCH_DRAG_ZONE], 99);
    EXPECT_EQ(touch_stick.mode, STICK_MODE_FREE);
    EXPECT_STREQ(by_callback(btn_drag_slider)->text, "\362\367DRAG LOCKED");
    settings[SET_TOUCH_DEAD_ZONE] = 150;  // up to 99 beside a locked drag
    kit::tick();
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 99);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/touch_setup.png");
}

TEST_F(TouchSetup, TwoSideSwapsRestoreThePlaces) {
    kit::tick();
    const float use_x = settings_float(SET_TOUCH_USE_X), swap_x = settings_float(SET_TOUCH_SWAP_X);
    BUTTON *area = touch_setup_button_area(), *stick = touch_setup_stick_area();
    const float area_x = area->x, stick_x = stick->x;
    const float use_at = by_callback(btn_touch_config, 4)->x + by_callback(btn_touch_config, 4)->x_offset;
    click_area_corner(area);
    EXPECT_EQ(settings[SET_TOUCH_SWAP_SIDE], 1);
    EXPECT_EQ(area->x, stick_x);
    EXPECT_EQ(stick->x, area_x);
    kit::tick();
    EXPECT_FLOAT_EQ(touch_stick.centre_x, stick->x);  // the stick follows its area
    EXPECT_FLOAT_EQ(settings_float(SET_TOUCH_USE_X), -use_x);
    click_area_corner(area);
    EXPECT_EQ(settings[SET_TOUCH_SWAP_SIDE], 0);
    EXPECT_EQ(area->x, area_x);
    EXPECT_FLOAT_EQ(settings_float(SET_TOUCH_USE_X), use_x);
    EXPECT_FLOAT_EQ(settings_float(SET_TOUCH_SWAP_X), swap_x);
    EXPECT_FLOAT_EQ(by_callback(btn_touch_config, 4)->x + by_callback(btn_touch_config, 4)->x_offset, use_at);
}

TEST_F(TouchSetup, ADragPastTheAreaStopsAtItsEdge) {
    BUTTON *use = by_callback(btn_touch_config, 4);
    const BUTTON *area = touch_setup_button_area();
    use->pointer_x = area->x + 10 * area->hit_hw;
    use->pointer_y = area->y - 10 * area->hit_hh;
    btn_touch_config(use, BUTTON_MSG_MOTION);
    kit::tick();
    EXPECT_FLOAT_EQ(use->x + use->x_offset + use->hit_hw, area->x + area->hit_hw);
    EXPECT_FLOAT_EQ(use->y + use->y_offset - use->hit_hh, area->y - area->hit_hh);
    for (int w : {SET_TOUCH_USE_X, SET_TOUCH_USE_Y}) {
        EXPECT_GE(settings_float(w), -1.0f);
        EXPECT_LE(settings_float(w), 1.0f);
    }
    EXPECT_GT(settings_float(SET_TOUCH_USE_X), 0.5f);
    EXPECT_LT(settings_float(SET_TOUCH_USE_Y), -0.5f);
}

TEST_F(TouchSetup, ResetRestoresTheDefaultsAndTransparencySetsTheOpacity) {
    settings[SET_TOUCH_ALPHA] = 100;
    kit::tick();
    EXPECT_FLOAT_EQ(by_callback(btn_touch_config, 2)->bg.a, 1 - 100.0f / 110);
    settings[SET_TOUCH_DEAD_ZONE] = 10;
    settings[SET_TOUCH_SHOW_PAD] = 0;
    settings_set_float(SET_TOUCH_USE_X, -0.9f);
    kit::tick();
    kit::click(by_callback(btn_reset_touch));
    kit::tick();
    EXPECT_FLOAT_EQ(settings_float(SET_TOUCH_USE_X), 0.2f);
    EXPECT_FLOAT_EQ(settings_float(SET_TOUCH_SWAP_X), 0.75f);
    EXPECT_EQ(settings[SET_TOUCH_ALPHA], 50);
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 25);
    EXPECT_EQ(settings[SET_TOUCH_DRAG_ZONE], 50);
    EXPECT_EQ(settings[SET_TOUCH_SHOW_PAD], 1);
}

// Entered with the sides swapped, the stick stands right of the buttons' box;
// both zones at 0 take the drag zone to 1.
TEST_F(TouchSetup, EntryTakesTheSidesAndZonesAsSaved) {
    settings[SET_TOUCH_SWAP_SIDE] = 1;
    settings[SET_TOUCH_DEAD_ZONE] = settings[SET_TOUCH_DRAG_ZONE] = 0;
    kit::switch_to(&touch_setup_state);
    EXPECT_GT(touch_setup_stick_area()->x, touch_setup_button_area()->x);
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 0);
    EXPECT_EQ(settings[SET_TOUCH_DRAG_ZONE], 1);
    settings[SET_TOUCH_SWAP_SIDE] = 0;
    kit::switch_to(&touch_setup_state);
    EXPECT_LT(touch_setup_stick_area()->x, touch_setup_button_area()->x);
}

}  // namespace

namespace {
// Each slider of the screen holds its own setting.
TEST_F(TouchSetup, EachSliderHoldsItsOwnSetting) {
    kit::switch_to(&touch_setup_state);
    for (const auto &[caption, word] : {std::pair{"Dead zone", SET_TOUCH_DEAD_ZONE},
                                        std::pair{"Drag zone", SET_TOUCH_DRAG_ZONE},
                                        std::pair{"Transparency", SET_TOUCH_ALPHA}}) {
        const BUTTON *b = kit::find(caption);
        ASSERT_NE(b, nullptr) << caption;
        EXPECT_EQ(b->data, &settings[word]) << caption;
    }
}
}  // namespace

namespace {
// The controls in their cells, the labels riding on their areas (from the
// top, or from the bottom for a negative distance), the cursors on the back
// button; a drag zone of 99 and only then locks the drag.
TEST_F(TouchSetup, TheControlsStandInTheirCellsAndTheLabelsOnTheirAreas) {
    kit::tick();
    const BUTTON *nav = kit::find("\213");
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(cursor_current_button(0), nav);
    const struct {
        const char *caption;
        int from_edge;  // scaled pixels from the area's top; negative from its bottom
        bool stick;     // on the stick's area, else the buttons'
    } labels[] = {{"Movement", 16, true}, {"Buttons", 16, false}, {"\361Entire box is ATTACK", 27, false},
                  {"\362TAP to swap sides", -16, false}};
    const float gs = global_scale;
    for (const auto &l : labels) {
        SCOPED_TRACE(l.caption);
        const BUTTON *b = kit::find(l.caption);
        ASSERT_NE(b, nullptr);
        const BUTTON *area = l.stick ? touch_setup_stick_area() : touch_setup_button_area();
        EXPECT_FLOAT_EQ(b->x, area->x + area->x_offset);
        EXPECT_FLOAT_EQ(b->y, l.from_edge >= 0 ? area->y - area->hit_hh + l.from_edge * gs : area->y + area->hit_hh + l.from_edge * gs);
    }
    {
        // With no scale set yet the labels stand off their edges at a scale of 1, not on them.
        BUTTON *b = kit::find("Movement");
        const BUTTON *area = touch_setup_stick_area();
        global_scale = 0;
        b->callback(b, BUTTON_MSG_UPDATE);
        global_scale = gs;
        EXPECT_FLOAT_EQ(b->y, area->y - area->hit_hh + 16);
        b->callback(b, BUTTON_MSG_UPDATE);
    }
    const BUTTON *dead = kit::find("Dead zone"), *drag = by_callback(btn_drag_slider), *alpha = kit::find("Transparency");
    ASSERT_NE(drag, nullptr);
    EXPECT_FLOAT_EQ(drag->x, dead->x);  // the drag zone under the dead zone, beside the transparency
    EXPECT_GT(drag->y, dead->y);
    EXPECT_FLOAT_EQ(drag->y, alpha->y);
    EXPECT_LT(drag->x, alpha->x);
    // Show pad and RESET halve the cell above the transparency between them.
    const BUTTON *pad = kit::find("Show pad"), *reset = kit::find("RESET");
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(reset, nullptr);
    EXPECT_FLOAT_EQ(pad->y, dead->y);
    EXPECT_FLOAT_EQ(reset->y, dead->y);
    EXPECT_LT(pad->x, reset->x);
    EXPECT_FLOAT_EQ((pad->x + reset->x) / 2, alpha->x);

    const struct {
        int32_t drag;
        int mode;
        bool locked;
    } zones[] = {{98, STICK_MODE_FLOATING, false}, {99, STICK_MODE_FREE, true}, {50, STICK_MODE_FLOATING, false}};
    for (const auto &z : zones) {
        SCOPED_TRACE(z.drag);
        settings[SET_TOUCH_DRAG_ZONE] = z.drag;
        kit::tick(2);
        EXPECT_EQ(touch_stick.mode, z.mode);
        EXPECT_EQ(std::strcmp(by_callback(btn_drag_slider)->text, "\362\367DRAG LOCKED") == 0, z.locked);
    }
}

// Pushed from the settings screen the back button pops back to it.
TEST_F(TouchSetup, TheBackButtonPopsBackToTheSettings) {
    kit::switch_to(&options_state);
    kit::click(kit::find("Controls"));
    kit::tick(MAIN_CLICK_GUARD_TICKS);
    ASSERT_EQ(state_current(), &touch_setup_state);
    ASSERT_EQ(main_state_index(), 1);
    kit::click(kit::find("\213"));
    EXPECT_EQ(state_current(), &options_state);
    EXPECT_EQ(main_state_index(), 0);
}

// A touch button shields the box under it: a tap on it moves it, never swaps
// the sides; it draws its own backing and no caption.
TEST_F(TouchSetup, ATouchButtonShieldsTheBoxUnderIt) {
    kit::tick();
    BUTTON *use = by_callback(btn_touch_config, 4);
    ASSERT_NE(use, nullptr);
    kit::click(use);
    kit::tick();
    EXPECT_EQ(settings[SET_TOUCH_SWAP_SIDE], 0);
    EXPECT_NE(btn_touch_config(use, BUTTON_MSG_BACKING), 0);
    EXPECT_NE(btn_touch_config(use, BUTTON_MSG_CAPTION), 0);
    main_sprite_batches_draw();
}

// A press on the stick's area takes hold of the stick.
TEST_F(TouchSetup, APressOnTheStickAreaTakesTheStick) {
    kit::tick();
    const BUTTON *area = touch_setup_stick_area();
    kit::mouse_down(static_cast<int>(area->x + area->hit_hw / 3), static_cast<int>(area->y));
    kit::tick();
    EXPECT_EQ(touch_stick.active, 1);
    kit::mouse_up(static_cast<int>(area->x + area->hit_hw / 3), static_cast<int>(area->y));
    kit::tick(2);
    EXPECT_EQ(touch_stick.active, 0);
}
}  // namespace

namespace {
// The figure's pen where it was last drawn (the second plot: the shadow goes first).
TURTLE touch_setup_dude_pen(int *flip = nullptr) {
    plots::start();
    kit::render();
    plots::stop();
    TURTLE pen{};
    for (const plots::Plot &p : plots::seen())
        if (p.id == particles_base_id + 112) {
            pen = p.pen;
            if (flip) *flip = p.flip;
        }
    return pen;
}

// Pushed away with the stick, the figure waits a second once let go, then
// walks home a quarter of the way each tick and stays there.
TEST_F(TouchSetup, TheFigureWalksHomeASecondAfterTheStickIsLetGo) {
    kit::tick();
    int flip = -1;
    const TURTLE start = touch_setup_dude_pen(&flip);
    EXPECT_EQ(flip, 0);  // at rest it faces right
    const BUTTON *area = touch_setup_stick_area();
    const int x = static_cast<int>(area->x), y = static_cast<int>(area->y);
    sound_log_start();
    kit::mouse_down(x, y);
    kit::tick();
    for (int i = 0; i < 20; ++i) {
        kit::mouse_move(x + 40, y);
        kit::tick();
    }
    kit::mouse_up(x + 40, y);
    kit::tick(40);  // not yet blinking
    const TURTLE away = touch_setup_dude_pen();
    ASSERT_GT(away.x, start.x + 20);  // still where the stick sent it
    SoundFields thump{};
    ASSERT_TRUE(sound_last_of(sound_noise_fx, &thump));  // it hopped along and landed with a thump
    EXPECT_EQ(thump.freq, 250.0f);
    EXPECT_EQ(thump.scale, 0.5f);
    EXPECT_EQ(sounds_of(pip_effect, 0.25f), 0);
    kit::tick(60);
    EXPECT_EQ(sounds_of(pip_effect, 0.25f), 1);  // one pip as it sets off
    sound_log_stop();
    const TURTLE home = touch_setup_dude_pen();
    EXPECT_NEAR(home.x, start.x, 1.0);
    EXPECT_NEAR(home.y, start.y, 1.0);
}
}  // namespace

namespace {
// Every handler of the screen, given no button, does nothing and answers 0.
TEST_F(TouchSetup, EveryHandlerTakesNoButton) {
    const int32_t msgs[] = {BUTTON_MSG_INIT,   BUTTON_MSG_UPDATE,  BUTTON_MSG_PRESS,  BUTTON_MSG_MOTION,
                            BUTTON_MSG_CLICK,  BUTTON_MSG_BACKING, BUTTON_MSG_CAPTION};
    ASSERT_GT(buttons_count(), 0);
    const int sides = settings[SET_TOUCH_SWAP_SIDE];
    for (int i = 0; i < buttons_count(); ++i) {
        const BUTTON_FN fn = button_get(i)->callback;
        if (!fn || fn == btn_reset_touch) continue;  // its click only asks for a reset at the tick's end
        for (int32_t msg : msgs) EXPECT_EQ(fn(nullptr, msg), 0) << i << " " << msg;
    }
    EXPECT_EQ(settings[SET_TOUCH_SWAP_SIDE], sides);
    // A touch button that rides on no area stays where it is.
    BUTTON *lone = button_ex(1, 1, 0, "lone", btn_touch_config);
    ASSERT_NE(lone, nullptr);
    lone->link = nullptr;
    const float x = lone->x, y = lone->y;
    EXPECT_EQ(btn_touch_config(lone, BUTTON_MSG_UPDATE), 0);
    EXPECT_EQ(lone->x, x);
    EXPECT_EQ(lone->y, y);
}

// The drag slider's caption gives the zone unless it is locked at 99.
std::string touch_setup_caption_of(BUTTON *b) {
    plots::start();
    b->callback(b, BUTTON_MSG_CAPTION);
    plots::stop();
    std::string text;
    for (const plots::Plot &p : plots::seen())
        if (p.id > font6x8.first_id + 32 && p.id < font6x8.first_id + 127) text += static_cast<char>(p.id - font6x8.first_id);
    return text;
}
TEST_F(TouchSetup, TheDragCaptionGivesTheZoneUnlessLocked) {
    BUTTON *drag = by_callback(btn_drag_slider);
    ASSERT_NE(drag, nullptr);
    settings[SET_TOUCH_DRAG_ZONE] = 60;
    kit::tick();
    const std::string open = touch_setup_caption_of(drag);
    EXPECT_NE(open.find("60"), std::string::npos) << open;
    settings[SET_TOUCH_DRAG_ZONE] = 99;
    kit::tick();
    const std::string locked = touch_setup_caption_of(drag);
    EXPECT_NE(locked.find("LOCKED"), std::string::npos) << locked;
    EXPECT_EQ(locked.find("99"), std::string::npos) << locked;
    // the caption is chosen at the layout too, not only on the updates after it
    for (const auto &[zone, text] : {std::pair{60, "Drag zone"}, std::pair{99, "\362\367DRAG LOCKED"}}) {
        settings[SET_TOUCH_DRAG_ZONE] = zone;
        drag->text = "";
        btn_drag_slider(drag, BUTTON_MSG_INIT);
        EXPECT_STREQ(drag->text, text) << zone;
    }
}
}  // namespace
