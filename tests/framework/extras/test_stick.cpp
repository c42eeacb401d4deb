#include <gtest/gtest.h>

#include "framework/core/error.h"
#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "extras_fixture.h"
#include "framework/extras/buttons.h"
#include "framework/extras/stick.h"

namespace {

constexpr float kTol = 1e-4f;

class Stick : public ::testing::Test {
protected:
    void SetUp() override {
        extras_test::reset_gui(1);
        stick_init(&stick);
        // One button over the whole window drives the stick.
        button_set_box(0, 0, 1, 1);
        button_set_layout(1, 1);
        BUTTON *b = button_ex(0, 0, 16, nullptr, stick_btn);
        b->data = &stick;
    }

    // Press at (x0, y0), drag to (x1, y1) within one tick, then update the stick.
    void drag(int x0, int y0, int x1, int y1, int sectors = 0) {
        button_do_click(x0, y0, BUTTON_EVENT_PRESS);
        button_do_click(x1, y1, BUTTON_EVENT_MOTION);
        stick_update(&stick, sectors);
    }

    STICK stick;
};

TEST_F(Stick, InitDefaults) {
    EXPECT_FLOAT_EQ(stick.radius, 34);
    EXPECT_FLOAT_EQ(stick.dead_zone, 5);
    EXPECT_EQ(stick.mode, STICK_MODE_FLOATING);
    EXPECT_FLOAT_EQ(stick.colour1[2], 1);
    EXPECT_FLOAT_EQ(stick.outline1[1], 1);
    EXPECT_FLOAT_EQ(stick.colour2[0], 1);
    EXPECT_FLOAT_EQ(stick.angle, 0);
}

TEST_F(Stick, FloatingBaseFollowsTheFinger) {
    drag(100, 100, 200, 100);
    EXPECT_EQ(stick.active, 1);
    EXPECT_NEAR(stick.base_x, 166, kTol);
    EXPECT_NEAR(stick.base_y, 100, kTol);
    EXPECT_NEAR(stick.distance, 34, kTol);
    EXPECT_NEAR(stick.angle, 90, kTol);
    EXPECT_FALSE(stick.centred);
}

TEST_F(Stick, FreeModeKeepsTheBase) {
    stick.mode = STICK_MODE_FREE;
    drag(100, 100, 200, 100);
    EXPECT_NEAR(stick.distance, 100, kTol);
    EXPECT_NEAR(stick.base_x, 100, kTol);
    EXPECT_NEAR(stick.base_y, 100, kTol);
}

TEST_F(Stick, Directions) {
    struct Row {
        int dx, dy;
        float angle;
    } rows[] = {{0, -50, 0}, {50, 0, 90}, {0, 50, 180}, {-50, 0, 270}, {50, -50, 45}, {-50, -50, 315}};
    for (const Row &r : rows) {
        stick_init(&stick);
        stick.mode = STICK_MODE_FREE;
        drag(200, 160, 200 + r.dx, 160 + r.dy);
        EXPECT_NEAR(stick.angle, r.angle, kTol) << r.dx << "," << r.dy;
        EXPECT_NEAR(stick_angle(&stick), r.angle, kTol);
        VEC2 v = stick_vector(&stick);
        EXPECT_NEAR(v.x, sine_lookup(r.angle), kTol);
        EXPECT_NEAR(v.y, -cosine_lookup(r.angle), kTol);
    }
}

TEST_F(Stick, DeadZoneCentres) {
    drag(100, 100, 104, 100);
    EXPECT_TRUE(stick.centred);
    EXPECT_FLOAT_EQ(stick.distance, 0);
    VEC2 v = stick_vector(&stick);
    EXPECT_FLOAT_EQ(v.x, 0);
    EXPECT_FLOAT_EQ(v.y, 0);
    VEC2 s = stick_scaled_vector(&stick);
    EXPECT_FLOAT_EQ(s.x, 0);
    EXPECT_FLOAT_EQ(s.y, 0);
    EXPECT_NEAR(stick_angle(&stick), 90, kTol) << "the angle does not look at the dead zone";
}

TEST_F(Stick, SectorsSnapTheDirection) {
    stick.mode = STICK_MODE_FREE;
    // 100 degrees: 20 pixels along a ray at 100 degrees from (200, 160).
    drag(200, 160, 200 + 98, 160 + 17, 8);
    ASSERT_NEAR(stick.angle, 99.84, 0.1);
    EXPECT_EQ(stick.sector, 2);
    EXPECT_FLOAT_EQ(stick.sector_width, 45);
    EXPECT_EQ(stick.sectors, 8);
    VEC2 v = stick_vector(&stick);
    EXPECT_NEAR(v.x, 1, kTol);
    EXPECT_NEAR(v.y, 0, kTol);
    EXPECT_FLOAT_EQ(stick_angle(&stick), 90);

    stick.sector_offset = 30;  // 130 degrees is sector 3
    stick_update(&stick, 8);
    EXPECT_EQ(stick.sector, 3);
    stick_update(&stick, 0);
    EXPECT_FLOAT_EQ(stick.sector_width, 0);
    EXPECT_EQ(stick.sector, 0);
}

TEST_F(Stick, ScaledVector) {
    stick.mode = STICK_MODE_FREE;
    struct Row {
        float d, scale;
    } rows[] = {{19.5f, 0.5f}, {34, 1}, {100, 1}, {5.5f, 0.5f / 29}};
    for (const Row &r : rows) {
        stick.base_x = 100, stick.base_y = 100;
        stick.knob_x = 100 + r.d, stick.knob_y = 100;
        stick.active = 1;
        stick_update(&stick, 0);
        EXPECT_NEAR(stick_scale(&stick), r.scale, kTol) << r.d;
        VEC2 v = stick_scaled_vector(&stick);
        EXPECT_NEAR(v.x, r.scale, kTol);
        EXPECT_NEAR(v.y, 0, kTol);
    }
    // A radius at or inside the dead zone divides by 1, not by zero or less.
    stick.radius = 5;
    stick.knob_x = 107;
    stick_update(&stick, 0);
    EXPECT_NEAR(stick_scale(&stick), 1, kTol);
}

TEST_F(Stick, FixedModePutsTheKnobOnTheRim) {
    stick.mode = STICK_MODE_FIXED;
    stick.centre_x = 240, stick.centre_y = 160;
    drag(10, 10, 240, 100);
    EXPECT_NEAR(stick.base_x, 240, kTol);
    EXPECT_NEAR(stick.base_y, 160, kTol);
    EXPECT_NEAR(stick.knob_x, 240, kTol);
    EXPECT_NEAR(stick.knob_y, 126, kTol);
    EXPECT_NEAR(stick.distance, 34, kTol);
    EXPECT_NEAR(stick.angle, 0, kTol);
    EXPECT_FALSE(stick.centred);

    // The dead zone looks at the real drag, not the rim.
    button_do_click(243, 160, BUTTON_EVENT_MOTION);
    stick_update(&stick, 4);
    EXPECT_TRUE(stick.centred);
    EXPECT_FLOAT_EQ(stick.distance, 0);
}

TEST_F(Stick, ReleaseOrQuietTickLetsGo) {
    drag(100, 100, 150, 100);
    buttons_update();  // the drag hit the button this tick
    EXPECT_EQ(stick.active, 1);
    buttons_update();  // a tick without events
    EXPECT_EQ(stick.active, 0);
    EXPECT_FLOAT_EQ(stick_angle(&stick), -1);
    VEC2 v = stick_vector(&stick);
    EXPECT_FLOAT_EQ(v.x, 0);

    drag(100, 100, 150, 100);
    button_do_click(150, 100, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(stick.active, 0);
}

TEST_F(Stick, DrawingAddsDiscs) {
    stick.mode = STICK_MODE_FLOATING;
    drag(100, 100, 150, 100);
    poly_draw_start();
    stick_draw(&stick);
    EXPECT_EQ(poly_vertex_count(), 10 + 5);  // the base disc and the knob's triangle
    EXPECT_DOUBLE_EQ(turtle.x, 0) << "the pen is restored";

    stick.mode = STICK_MODE_FIXED;
    stick_update(&stick, 4);
    poly_draw_start();
    stick_draw_ex(&stick, 2);
    EXPECT_EQ(poly_vertex_count(), 10 + 4 * 5 + 8 * 5);

    stick.active = 0;
    stick.mode = STICK_MODE_FLOATING;
    poly_draw_start();
    stick_draw(&stick);
    EXPECT_EQ(poly_vertex_count(), 0);
}

// The knob and rim markers sit where the pen's scaled move puts them, on the rim of the discs drawn.
TEST_F(Stick, DrawnMarkersFollowThePenScale) {
    drag(100, 100, 150, 100);  // base (116, 100), distance 34, heading 90
    poly_draw_start();
    stick_draw_ex(&stick, 2);
    const float *knob = poly_vertex(10);  // centre of the fan after the base disc's 10 points
    ASSERT_NE(knob, nullptr);
    EXPECT_NEAR(knob[0], 116 + 2 * 34, 1e-3);
    EXPECT_NEAR(knob[1], 100, 1e-3);
    EXPECT_NEAR(poly_vertex(1)[1], 100 - 2 * 34, 1e-3) << "the base disc's rim, straight up";

    stick.mode = STICK_MODE_FIXED;
    stick.centre_x = 200, stick.centre_y = 150;
    stick_update(&stick, 0);
    turtle_set_scale(1.5, 1.5);
    poly_draw_start();
    stick_draw_ex(&stick, 1);
    const float *up = poly_vertex(10);  // the marker at 0 degrees, straight up
    ASSERT_NE(up, nullptr);
    EXPECT_NEAR(up[0], 200, 1e-3);
    EXPECT_NEAR(up[1], 150 - 1.5 * 34, 1e-3);
    EXPECT_EQ(poly_vertex(10 + 8 * 5), nullptr);
}

TEST_F(Stick, NoStickOnTheButtonIsHarmless) {
    buttons_start();
    button_set_box(0, 0, 1, 1);
    button_set_layout(1, 1);
    BUTTON *b = button_ex(0, 0, 1, nullptr, stick_btn);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->data, nullptr);
    error_clear_log();
    button_do_click(10, 10, BUTTON_EVENT_PRESS);
    buttons_update();
    EXPECT_EQ(error_context_at(0)->code, 0);  // a button without a stick is no fault
    EXPECT_EQ(stick.active, 0);
    // the same press reaches a stick once the button has one
    b->data = &stick;
    button_do_click(10, 10, BUTTON_EVENT_PRESS);
    buttons_update();
    EXPECT_EQ(stick.active, 1);
    // no button at all is a recorded fault the caller survives
    EXPECT_EQ(stick_btn(nullptr, BUTTON_MSG_PRESS), 1);
    EXPECT_STREQ(error_context_at(0)->function, "stick_btn");
}

}  // namespace
