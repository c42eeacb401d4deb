// Player cursors over a button list: moving by the nearest-in-direction
// search, clicking, hiding, and the pointer and corner marks drawn for real.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "sound_kit.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "screen_kit.h"
#include "plot_recorder.h"

namespace {


std::vector<std::string> cursor_clicks;
int32_t record_click(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK)
        cursor_clicks.push_back(std::to_string(b->id) + " at " + std::to_string(static_cast<int>(b->pointer_x)) + "," +
                         std::to_string(static_cast<int>(b->pointer_y)) + " value " + std::to_string(b->click_value));
    return 1;
}

class Cursors : public testing::Test {
protected:
    void SetUp() override {
        cursor_clicks.clear();
        global_scale = 2;
        zov_ticks = 100;
    }
    void TearDown() override {
        buttons_init();
        input_init();
        global_scale = 0;
    }
    static BUTTON *add(int id, float x, float y, float hw = 40, float hh = 20) {
        BUTTON *b = button_ex(0, 0, id, "B", record_click);
        b->x = x;
        b->y = y;
        b->x_offset = b->y_offset = 0;
        b->hit_hw = hw;
        b->hit_hh = hh;
        return b;
    }
    // One tick with these keys down; pressed when new since the last tick.
    static void tick(std::vector<int> down) {
        for (int k = 0; k < K_COUNT; ++k) {
            bool now = std::find(down.begin(), down.end(), k) != down.end();
            keyevent[k] = now ? (keys[k] ? 2 : 3) : 0;
            keys[k] = now;
        }
        cursors_navigate_buttons();
        ++zov_ticks;
    }
    // Cursors saved on a button at x saved, moved to one at x other, then restored: cursor 0's x.
    static float restored_x(float saved, float other) {
        add(1, saved, 50);
        add(2, other, 50);
        cursors_reset_nearest(saved, 50);
        cursor_save();
        cursors_reset_nearest(other, 50);
        cursor_restore();
        return cursor[0].x;
    }
    kit::SoundPool pool;
    int moves_heard = 0;
    // Navigation sounds started so far.
    int sounds() { return moves_heard += kit::SoundPool::take(sound_noise_fx); }
};

TEST_F(Cursors, RowOfThreeOneMovePerPress) {
    add(1, 100, 50);
    add(2, 200, 50);
    add(3, 300, 50);
    cursors_reset_nearest(100, 50);
    EXPECT_EQ(cursor[0].x, 100.0f);
    struct Step {
        std::vector<int> keys;
        float x;
        int sounds;
    };
    const Step steps[] = {
        {{K_RIGHT}, 200, 1}, {{K_RIGHT}, 200, 1}, {{K_RIGHT}, 200, 1},  // held: once
        {{}, 200, 1},        {{K_RIGHT}, 300, 2}, {{}, 300, 2},
        {{K_RIGHT}, 300, 2},  // nothing further right: it stays, and no sound
        {{}, 300, 2},        {{K_LEFT}, 200, 3},
    };
    int i = 0;
    for (const Step &s : steps) {
        tick(s.keys);
        EXPECT_EQ(cursor[0].x, s.x) << "step " << i;
        EXPECT_EQ(sounds(), s.sounds) << "step " << i;
        ++i;
    }
    EXPECT_FLOAT_EQ(cursor[0].hw, 20.0f);  // hit half-width over the screen scale
    EXPECT_FLOAT_EQ(cursor[0].hh, 10.0f);
}

TEST_F(Cursors, ScoreFavoursTheStraightLine) {
    // From (100, 100): B's nearest box point is 60 right and 60 down (3600 + 60^4 = 12,963,600),
    // A's lies 100 straight to the right (10,000).
    add(2, 180, 180, 20, 20);  // B first in index order
    BUTTON *a = add(1, 220, 100, 20, 20);
    EXPECT_EQ(cursor_nearest_in_direction(100, 100, 1, 0), a);
    EXPECT_EQ(cursor_nearest_in_direction(100, 100, 0, 0), nullptr);
    EXPECT_EQ(cursor_nearest_in_direction(100, 100, -1, 0), nullptr);
    EXPECT_EQ(cursor_nearest_in_direction(100, 100, 0, 1)->id, 2);
}

TEST_F(Cursors, SearchSkipsDisabledAndUnclickableButtons) {
    add(1, 100, 50);
    add(2, 200, 50)->disabled = 1;
    add(3, 300, 50)->no_click = 1;
    add(4, 400, 50);
    EXPECT_EQ(cursor_button_under(200, 50), nullptr);
    EXPECT_EQ(cursor_button_under(140, 50), nullptr);  // the edge is outside
    EXPECT_EQ(cursor_button_under(139, 50)->id, 1);
    EXPECT_EQ(cursor_nearest_in_direction(100, 50, 1, 0)->id, 4);
    cursor_reset_nearest(0, 500, 50);  // nothing under the point: the nearest
    EXPECT_EQ(cursor[0].x, 400.0f);
}

TEST_F(Cursors, RightAndDownTogetherMoveRight) {
    add(1, 100, 50);
    add(2, 100, 150);
    add(3, 200, 50);
    cursors_reset_nearest(100, 50);
    tick({K_RIGHT, K_DOWN});
    EXPECT_EQ(cursor[0].x, 200.0f);
    EXPECT_EQ(cursor[0].y, 50.0f);
}

TEST_F(Cursors, AttackWhileADirectionIsHeldDoesNothing) {
    add(1, 100, 50);
    cursors_reset_nearest(100, 50);
    const std::vector<std::vector<int>> steps = {{K_RIGHT}, {K_RIGHT, K_X}, {K_X}, {}};
    for (const auto &keys_down : steps) tick(keys_down);
    EXPECT_TRUE(cursor_clicks.empty());
    tick({K_X});
    // At the centre plus one pixel, with the command word as the value.
    EXPECT_EQ(cursor_clicks, std::vector<std::string>{"1 at 101,50 value 1"});
    tick({K_X});
    EXPECT_EQ(cursor_clicks.size(), 1u);
}

TEST_F(Cursors, AttackOnAButtonWithoutCallbackEntersItsTarget) {
    static int entered = 0;
    static STATE target{[] { ++entered; }, nullptr, nullptr, nullptr};
    entered = 0;
    BUTTON *b = add(1, 100, 50);
    b->callback = nullptr;
    b->target = &target;
    cursors_reset_nearest(100, 50);
    tick({K_Z});  // use cursor_clicks as attack does
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(state_current(), &target);
}

TEST_F(Cursors, NoClickInTheTwoTicksAfterASwitch) {
    add(1, 100, 50);
    cursors_reset_nearest(100, 50);
    static STATE st{nullptr, nullptr, nullptr, nullptr};
    main_state_switch(&st);
    for (int after : {0, 1, 2}) {
        zov_ticks = 100 + after;
        tick({K_X});
        tick({});
        EXPECT_EQ(cursor_clicks.size(), after < 2 ? 0u : 1u) << after;
    }
}

TEST_F(Cursors, HidesAfterItsTimeoutAndShowsOnTheNextCommand) {
    add(1, 100, 50);
    add(2, 200, 50);
    cursors_reset_nearest(100, 50);
    cursor_set_hide_timeout(1, 300);
    EXPECT_EQ(cursors_active(), 3);  // cursor 1's counter is still 0: hidden
    joy_state_[1].hat[0][0] = 1;     // player 1's pad: the d-pad right
    cursors_navigate_buttons();
    joy_state_[1].hat[0][0] = 0;
    EXPECT_EQ(cursor[1].x, 200.0f);
    EXPECT_EQ(cursors_active(), 4);
    for (int t = 1; t < 300; ++t) cursors_navigate_buttons();
    EXPECT_EQ(cursors_active(), 4);
    cursors_navigate_buttons();
    EXPECT_EQ(cursors_active(), 3);
    joy_state_[1].hat[0][0] = -1;
    cursors_navigate_buttons();
    EXPECT_EQ(cursors_active(), 4);
    EXPECT_EQ(cursor[1].x, 100.0f);
}

TEST_F(Cursors, DisabledDelayedAndOutOfRangeDoNothing) {
    add(1, 100, 50);
    add(2, 200, 50);
    cursors_reset_nearest(100, 50);
    cursors_disable(1);
    tick({K_RIGHT});
    tick({});
    EXPECT_EQ(cursor[0].x, 100.0f);
    cursors_disable(0);
    session.global_delay = 5;
    tick({K_RIGHT});
    tick({});
    EXPECT_EQ(cursor[0].x, 100.0f);
    session.global_delay = 0;
    EXPECT_EQ(cursor_navigate(4, CMD_FLAG_RIGHT), nullptr);
    EXPECT_EQ(cursor_navigate(-1, CMD_FLAG_RIGHT), nullptr);
    cursor_to_button(7, button_get(0));
    cursor_disable(-1, 1);
    EXPECT_EQ(cursor_pos(9).x, 0.0f);
    EXPECT_EQ(cursor_is_disabled(-1), 1);  // no such cursor: never usable
    EXPECT_EQ(cursor_is_disabled(CURSOR_COUNT), 1);
    EXPECT_EQ(cursor_current_button(4), nullptr);
    tick({K_RIGHT});
    EXPECT_EQ(cursor[0].x, 200.0f);
}

TEST_F(Cursors, PointerMovesSetTheTimeoutAndCursorInputClearsIt) {
    add(1, 100, 50);
    add(2, 200, 50);
    cursors_reset_nearest(100, 50);
    cursor_timeout = 0;
    mouse_state[0] = {150, 60, INPUT_EVENT_MOTION, 0};
    main_update_with_buttons(1);
    EXPECT_EQ(cursor_timeout, 60);
    mouse_state[0] = {0, 0, 0, 0};
    input_clear_events();
    keys[K_RIGHT] = 1;
    keyevent[K_RIGHT] = 3;
    main_update_with_buttons(1);
    EXPECT_EQ(cursor_timeout, 0);
}

TEST_F(Cursors, SaveAndRestoreOnce) {
    EXPECT_EQ(restored_x(200, 100), 200.0f);
    for (int c = 0; c < CURSOR_COUNT; ++c) EXPECT_EQ(cursor[c].x, 200.0f) << c;
    cursors_reset_nearest(100, 50);
    cursor_restore();  // spent
    EXPECT_EQ(cursor[0].x, 100.0f);
    cursors_reset(10, 20);
    EXPECT_EQ(cursor[3].shown_y, 20.0f);
    EXPECT_EQ(cursor[3].button, nullptr);
}

TEST_F(Cursors, ColoursStayInTheirQuarterOfTheWheel) {
    // Cursor 0 red to yellow, 1 yellow-green to cyan-ish, and so on; never black.
    for (int t = 0; t < 360; t += 7) {
        zov_ticks = t;
        for (int c = 0; c < CURSOR_COUNT; ++c) {
            float rgb[3];
            cursor_colour(rgb, c);
            for (float v : rgb) {
                EXPECT_GE(v, 0.0f);
                EXPECT_LE(v, 1.0f);
            }
            EXPECT_GT(rgb[0] + rgb[1] + rgb[2], 0.5f);
            EXPECT_FLOAT_EQ(*std::max_element(rgb, rgb + 3), 1.0f) << t << " " << c;  // always at full brightness
        }
    }
}

// ---- drawn for real -----------------------------------------------------------


class CursorsDrawn : public Cursors {
protected:
    static void SetUpTestSuite() {
        // Once a process: SDL counts its subsystem starts in a byte.
        if (!wrapper_window()) wrapper_init();
        ASSERT_EQ(wrapper_set_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        draw_reset();
        atlas_exit();
        atlas_init();
        sprites_reset();
        ASSERT_EQ(load_gfx(), 0);
    }
    static void TearDownTestSuite() {
        atlas_exit();
        atlas_init();
        sprites_reset();
    }
    // The cursors alone, drawn on a cleared window.
    static void frame() {
        draw_reset();
        draw_clear(0, 0, 0.5f);
        turtle_reset();
        cursors_draw();
        sprite_batch_draw(atlas_get(0));
        glFinish();
    }
    // Pixels of a square around a point that differ from the cleared colour.
    static int lit(int cx, int cy, int r) {
        int n = 0;
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                uint8_t p[4];
                glReadPixels(x, kit::WIN_H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
                n += p[0] > 40 || p[1] > 40 || p[2] < 100 || p[2] > 160;
            }
        return n;
    }
};

TEST_F(CursorsDrawn, PointerAndCornerMarksWhereTheyBelong) {
    add(1, 240, 160, 60, 30);
    cursors_reset_nearest(240, 160);
    zov_ticks = 0;  // no pulse
    cursor_timeout = 60;
    mouse_state[0].x = 60;
    mouse_state[0].y = 250;
    frame();
    // Corners at the hit box's corners: 16-pixel cells at scale 2 around (240 +- 60, 160 +- 30).
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) EXPECT_GT(lit(240 + 60 * sx, 160 + 30 * sy, 4), 20) << sx << "," << sy;
    EXPECT_EQ(lit(240, 160, 10), 0);  // nothing in the middle of the button
    // The pointer hangs from its top-left corner, its shadow 8 pixels lower.
    EXPECT_GT(lit(60 + 16, 250 + 16, 4), 20);
    EXPECT_EQ(lit(60 - 12, 250 - 12, 4), 0);
    // A disabled cursor and a pointer that timed out draw nothing.
    cursors_disable(1);
    cursor_timeout = 0;
    draw_clear(0, 0, 0.5f);
    cursors_draw();
    sprite_batch_draw(atlas_get(0));
    glFinish();
    EXPECT_EQ(lit(180, 130, 6), 0);
    EXPECT_EQ(lit(76, 266, 6), 0);
}

}  // namespace

namespace {
// Lit pixels of the band over a button's middle, where only the player
// markers of the cursors on it (two unless told) are drawn; draw: the frame.
int cursor_marker_pixels(float y, void (*draw)(), int on = 2) {
    buttons_init();
    BUTTON *b = button_ex(0, 0, 1, "B", record_click);
    b->x = 240;
    b->y = y;
    b->x_offset = b->y_offset = 0;
    b->hit_hw = 60;
    b->hit_hh = 10;
    cursors_reset(240, y);
    for (int c = 0; c < on; ++c) cursor_to_button(c, b);
    for (int c = on; c < CURSOR_COUNT; ++c) cursor_set_hide_timeout(c, 300);  // hidden
    for (CURSOR &k : cursor) k.shown_x = k.x, k.shown_y = k.y, k.shown_hw = k.hw, k.shown_hh = k.hh;  // corners outside the band
    cursor_timeout = 0;
    draw();
    int n = 0;
    for (int py = 0; py < kit::WIN_H; ++py)
        for (int px = 240 - 30; px <= 240 + 30; ++px) {
            uint8_t p[4];
            glReadPixels(px, kit::WIN_H - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            n += p[0] > 40 || p[1] > 40 || p[2] < 100 || p[2] > 160;
        }
    return n;
}
}  // namespace

// Two players' markers over a button in the top row are drawn whole, as over one mid-screen.
TEST_F(CursorsDrawn, PlayerMarkersStayInsideTheWindow) {
    zov_ticks = 0;
    const int middle = cursor_marker_pixels(160, frame);
    EXPECT_GT(middle, 20);
    for (float top : {20.0f, 12.0f}) EXPECT_NEAR(cursor_marker_pixels(top, frame), middle, middle / 20) << top;
}

namespace {
// Two players' markers over one button stand side by side, centred on it.
TEST_F(CursorsDrawn, TwoMarkersStandCentredOnTheirButton) {
    zov_ticks = 0;
    ASSERT_GT(cursor_marker_pixels(160, frame), 20);
    double sum = 0;
    int n = 0;
    for (int py = 0; py < kit::WIN_H; ++py)
        for (int px = 240 - 40; px <= 240 + 40; ++px) {
            uint8_t p[4];
            glReadPixels(px, kit::WIN_H - 1 - py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
            if (p[0] > 40 || p[1] > 40 || p[2] < 100 || p[2] > 160) sum += px, ++n;
        }
    ASSERT_GT(n, 20);
    EXPECT_NEAR(sum / n, 240, 6);
}

// Of two buttons equally near in the direction, the one made first is taken.
TEST_F(Cursors, ATieGoesToTheButtonMadeFirst) {
    for (bool upper_first : {true, false}) {
        buttons_init();
        BUTTON *a = add(1, 200, upper_first ? 80 : 120, 20, 10);
        add(2, 200, upper_first ? 120 : 80, 20, 10);
        EXPECT_EQ(cursor_nearest_in_direction(100, 100, 1, 0), a) << upper_first;
    }
}

// With nothing under the point the cursor looks up first, then down, left and right.
TEST_F(Cursors, NothingUnderThePointLooksUpFirst) {
    add(1, 300, 100);  // right, nearest
    add(2, 100, 180);  // below
    add(3, 100, 20);   // above, farthest
    cursor_reset_nearest(0, 100, 100);
    EXPECT_EQ(cursor[0].y, 20.0f);
    buttons_init();
    cursors_invalidate_button();
    add(1, 300, 100);
    add(2, 100, 180);
    cursor_reset_nearest(0, 100, 100);
    EXPECT_EQ(cursor[0].y, 180.0f);  // down before right
}

// A place saved on the left edge (x 0) is restored like any other.
TEST_F(Cursors, APlaceSavedOnTheLeftEdgeIsRestored) {
    EXPECT_EQ(restored_x(0, 200), 0.0f);
}

}  // namespace

namespace {
// A lone cursor carries no player marker: the markers tell players apart.
TEST_F(CursorsDrawn, ALoneCursorHasNoPlayerMarker) {
    zov_ticks = 0;
    EXPECT_EQ(cursor_marker_pixels(160, frame, 1), 0);
    EXPECT_GT(cursor_marker_pixels(160, frame, 2), 20);
}

// From the button it stands on the search starts a pixel on: a box beginning
// less than a pixel past the cursor's point is passed over, right and down alike.
TEST_F(Cursors, TheSearchFromAButtonStartsAPixelOn) {
    struct Row { int dx, dy; float x, y; };
    for (const Row &r : {Row{1, 0, 140.5f, 50}, Row{0, 1, 100, 70.5f}}) {
        buttons_init();
        add(1, 100, 50);  // its box 60 to 140 by 30 to 70
        add(2, r.x, r.y);
        BUTTON *far = add(3, 100 + 300.0f * r.dx, 50 + 300.0f * r.dy);
        EXPECT_EQ(cursor_nearest_in_direction(100, 50, r.dx, r.dy), far) << r.dx;
    }
}

// A press toward nothing fits the cursor to the button under it as it is now.
TEST_F(Cursors, APressTowardNothingRefitsTheCursorToItsButton) {
    BUTTON *b = add(1, 100, 50);
    cursors_reset_nearest(100, 50);
    ASSERT_FLOAT_EQ(cursor[0].hw, 20.0f);
    b->hit_hw = 60;  // the button grew under the cursor
    b->hit_hh = 30;
    tick({K_RIGHT});
    EXPECT_EQ(cursor[0].x, 100.0f);
    EXPECT_FLOAT_EQ(cursor[0].hw, 30.0f);
    EXPECT_FLOAT_EQ(cursor[0].hh, 15.0f);
    EXPECT_EQ(sounds(), 0);  // it did not move
}
}  // namespace

// ---- drawn, seen through the plot recorder -------------------------------------

namespace {

// The cursors' plots over a fake sheet whose particle cells start at 100.
class CursorsPlotted : public Cursors {
protected:
    void SetUp() override {
        Cursors::SetUp();
        plots::fake_sheet();
        saved_particles = particles_base_id;
        particles_base_id = 100;
        plots::start();
    }
    void TearDown() override {
        plots::stop();
        plots::drop_sheet();
        particles_base_id = saved_particles;
        session.global_delay = 0;
        cursor_init();
        Cursors::TearDown();
    }
    int32_t saved_particles = 0;
};

// The pen as a plot found it, with its sprite.
struct PenAt {
    int id;
    double x, y, sx, sy;
    float r, g, b, a;
};
void expect_pen(const plots::Plot &p, const PenAt &want, const char *what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(p.id, want.id);
    EXPECT_NEAR(p.pen.x, want.x, 1e-3);
    EXPECT_NEAR(p.pen.y, want.y, 1e-3);
    EXPECT_NEAR(p.pen.scalex, want.sx, 1e-6);
    EXPECT_NEAR(p.pen.scaley, want.sy, 1e-6);
    EXPECT_NEAR(p.pen.r, want.r, 1e-5);
    EXPECT_NEAR(p.pen.g, want.g, 1e-5);
    EXPECT_NEAR(p.pen.b, want.b, 1e-5);
    EXPECT_NEAR(p.pen.a, want.a, 1e-5);
}

// Markers bob by half a sine around 16 pixels up, odd players in the opposite
// phase; the waves turn once every 90 ticks of the engine clock.
double marker_rise(int c, int32_t ticks) {
    const double s = sine_lookup(90.0 * c + 4.0 * (ticks % 360));
    return (c % 2 == 0 ? 1 : -1) * s * 0.5 + 0.5 + 16;
}

// All four players on one button: the pointer's shadow, each cursor from the
// last (corners clockwise from the top left, mirrored into place, then its
// marker in the row of four above the button), and the pointer on top.
TEST_F(CursorsPlotted, FourCursorsOnOneButtonPlotEveryPiece) {
    add(1, 240, 160, 60, 30);
    cursors_reset_nearest(240, 160);
    cursor_timeout = 60;
    mouse_state[0].x = 60;
    mouse_state[0].y = 250;
    for (int32_t ticks : {1000, 1017}) {
        SCOPED_TRACE(ticks);
        zov_ticks = ticks;
        plots::seen().clear();
        turtle_reset();
        cursors_draw();
        const std::vector<plots::Plot> &p = plots::seen();
        ASSERT_EQ(p.size(), 22u);
        expect_pen(p[0], {153, 76, 274, 2, 2, 0, 0, 0, 0.75f}, "shadow");
        const double pulse = sine_lookup(4.0 * (ticks % 360)), K = 2 * pulse * pulse;
        static constexpr int signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int c = 3; c >= 0; --c) {
            float rgb[3];
            cursor_colour(rgb, c);
            const size_t at = 1 + 5 * static_cast<size_t>(3 - c);
            for (int i = 0; i < 4; ++i) {
                const std::string what = "cursor " + std::to_string(c) + " corner " + std::to_string(i);
                expect_pen(p[at + i],
                           {211, 240 + signs[i][0] * (30 + K) * 2, 160 - signs[i][1] * (15 + K) * 2,
                            -2.0 * signs[i][0], 2.0 * signs[i][1], rgb[0], rgb[1], rgb[2], 1},
                           what.c_str());
            }
            const std::string what = "marker " + std::to_string(c);
            expect_pen(p[at + 4],
                       {260 + c, 240 + (14.0 * c - 21) * 2, 160 - marker_rise(c, ticks) * 2, 2, 2, rgb[0], rgb[1],
                        rgb[2], 1},
                       what.c_str());
        }
        expect_pen(p[21], {153, 76, 266, 2, 2, 1, 1, 1, 1}, "pointer");
    }
}

// Cursors that stand on no button still count as sharing a place: markers for
// four, side by side.
TEST_F(CursorsPlotted, CursorsOnNoButtonShareTheirMarkerRow) {
    cursors_reset(240, 160);
    zov_ticks = 0;
    cursors_draw();
    std::vector<double> xs;
    for (const plots::Plot &p : plots::seen())
        if (p.id >= 260 && p.id < 264) xs.push_back(p.pen.x);
    const std::vector<double> want = {240 + 21 * 2, 240 + 7 * 2, 240 - 7 * 2, 240 - 21 * 2};  // players 3 to 0
    ASSERT_EQ(xs.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(xs[i], want[i], 1e-3) << i;
}

// The pointer stays while its time-out is above 0, to its last tick; a
// player's own corner sprite replaces the default for that player only; and
// nothing at all is drawn while the game is held.
TEST_F(CursorsPlotted, PointerTimeoutOwnCornersAndTheHold) {
    add(1, 240, 160, 60, 30);
    cursors_reset_nearest(240, 160);
    for (int c = 1; c < CURSOR_COUNT; ++c) cursor_set_hide_timeout(c, 300);  // only player 0 shown
    const struct {
        int timeout, pointers;
    } rows[] = {{60, 2}, {1, 2}, {0, 0}};
    for (const auto &r : rows) {
        cursor_timeout = r.timeout;
        plots::seen().clear();
        cursors_draw();
        EXPECT_EQ(plots::count_of(153), r.pointers) << r.timeout;
        EXPECT_EQ(plots::count_of(211), 4) << r.timeout;
    }
    cursor_reset_hide_timeout(1);  // player 1 shown too, with a sprite of its own
    cursor_set_which_spriteid(1, 77);
    cursor_set_which_spriteid(CURSOR_COUNT, 78);
    cursor_set_which_spriteid(-1, 78);
    plots::seen().clear();
    cursors_draw();
    EXPECT_EQ(plots::count_of(77), 4);
    EXPECT_EQ(plots::count_of(211), 4);
    EXPECT_EQ(plots::count_of(78), 0);
    session.global_delay = 3;
    cursor_timeout = 60;
    plots::seen().clear();
    cursors_draw();
    EXPECT_TRUE(plots::seen().empty());
}

// The colour writes three floats and nothing past them; no buffer, no write.
TEST_F(Cursors, TheColourFillsThreeFloatsOnly) {
    float rgb[4] = {-1, -1, -1, 0.75f};
    zov_ticks = 1000;
    cursor_colour(rgb, 1);
    EXPECT_FLOAT_EQ(rgb[3], 0.75f);
    EXPECT_GE(rgb[0], 0.0f);
    cursor_colour(nullptr, 1);
}

// A key moves the cursor from the point a pixel past its own, in each of the
// four directions: a button whose box starts a pixel and a half away is the next.
TEST_F(Cursors, EachDirectionKeyMovesToTheNextButtonThatWay) {
    const struct {
        int key;
        float x, y;  // the near button; a far one stands 300 on in the same direction
        int dx, dy;
    } rows[] = {{K_RIGHT, 141.5f, 100, 1, 0},
                {K_LEFT, 58.5f, 100, -1, 0},
                {K_DOWN, 100, 121.5f, 0, 1},
                {K_UP, 100, 78.5f, 0, -1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.key);
        buttons_init();
        cursor_init();
        add(1, 100, 100);  // its box 60 to 140 by 80 to 120
        add(2, r.x, r.y);
        add(3, 100 + 300.0f * r.dx, 100 + 300.0f * r.dy);
        cursors_reset_nearest(100, 100);
        tick({});
        tick({r.key});
        EXPECT_EQ(cursor[0].x, r.x);
        EXPECT_EQ(cursor[0].y, r.y);
    }
}

// A cursor on no button (the list was rebuilt) takes the nearest one on its
// next tick, with no key pressed; one already on a button stays.
TEST_F(Cursors, ACursorOnNoButtonTakesTheNearestOnItsNextTick) {
    add(1, 100, 100);
    cursors_reset(300, 100);
    ASSERT_EQ(cursor[0].button, nullptr);
    tick({});
    EXPECT_EQ(cursor[0].x, 100.0f);
    EXPECT_NE(cursor[0].button, nullptr);
    EXPECT_EQ(sounds(), 0);
}

// Restoring with nothing saved leaves every cursor where it stands.
TEST_F(Cursors, RestoringWithNothingSavedMovesNoCursor) {
    add(1, 100, 50);
    add(2, 300, 50);
    cursors_reset_nearest(300, 50);
    cursor_restore();
    for (int c = 0; c < CURSOR_COUNT; ++c) EXPECT_EQ(cursor[c].x, 300.0f) << c;
}

// One cursor's flag, on and off; a bad index touches no cursor's flag nor record.
TEST_F(Cursors, OneCursorsFlagAndBadIndexesTouchNothing) {
    add(1, 100, 50);
    cursors_reset_nearest(100, 50);
    cursor_disable(2, 1);
    EXPECT_EQ(cursor_is_disabled(2), 1);
    cursor_disable(2, 7);
    EXPECT_EQ(cursor_is_disabled(2), 1);
    cursor_disable(2, 0);
    EXPECT_EQ(cursor_is_disabled(2), 0);
    cursor_disable(0, 1);
    cursor_save();
    CURSOR before[CURSOR_COUNT];
    std::memcpy(before, cursor, sizeof before);
    for (int bad : {CURSOR_COUNT, -1}) {
        cursor_reset_nearest(bad, 100, 50);
        cursor_set_hide_timeout(bad, 5);
        cursor_reset_hide_timeout(bad);
    }
    EXPECT_EQ(std::memcmp(before, cursor, sizeof before), 0);
    const int flags[CURSOR_COUNT] = {1, 0, 0, 0};
    for (int c = 0; c < CURSOR_COUNT; ++c) EXPECT_EQ(cursor_is_disabled(c), flags[c]) << c;
    EXPECT_EQ(cursor_set_spriteid(0), particles_base_id + 53);
}

// A button dropped from the end of the list is never found under a point,
// and the search reads the list within its count: no error is logged.
TEST_F(Cursors, AButtonDroppedFromTheListIsNotUnderThePoint) {
    add(1, 100, 50);
    add(2, 300, 50);
    buttons_reset_to(1);
    error_clear_log();
    EXPECT_EQ(cursor_button_under(300, 50), nullptr);
    EXPECT_EQ(cursor_button_under(100, 50)->id, 1);
    EXPECT_EQ(error_context_at(0)->code, 0);
}

}  // namespace
