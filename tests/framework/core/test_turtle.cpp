/*
 * Exercises the one global pen: moving, aiming, colour conversion, reset and home. Every test
 * drives that same pen, so the fixture puts it back to a known state before each. Angles are in
 * degrees with 0 up the screen and 90 to the right, while y grows downward.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "framework/core/sine.h"
#include "framework/core/turtle.h"

namespace {
class Pen : public ::testing::Test {
protected:
    // The order matters: turtle_reset leaves the scale at 0, so a scale set before it would be
    // lost and scaled moves would go nowhere.
    void SetUp() override {
        init_sine_table();
        turtle_reset();
        turtle_set_scale(1, 1);
    }
};
}  // namespace

TEST_F(Pen, NinetyDegreeHeadingMovesRightByScaleY) {
    turtle_set_scale(2, 3);
    turtle_set_pos_unscaled(5, 7);
    // Forward distance takes the y scale: 5 + 10 * 3 = 35. The sideways step below takes the x
    // scale: 7 + 1 * 2 = 9.
    turtle_set_angle(90);
    turtle_move(10);
    EXPECT_NEAR(turtle.x, 35, 1e-4);
    EXPECT_NEAR(turtle.y, 7, 1e-4);
    // dx runs along the pen's right-hand side: down the screen at 90.
    turtle_trans(1, 0);
    EXPECT_NEAR(turtle.x, 35, 1e-4);
    EXPECT_NEAR(turtle.y, 9, 1e-4);
    EXPECT_NEAR(turtle_dx(), 1, 1e-6);
    EXPECT_NEAR(turtle_dy(), 0, 1e-3);
}

TEST_F(Pen, ForwardAtZeroIsUpTheScreen) {
    turtle_set_angle(0);
    turtle_move(4);
    EXPECT_NEAR(turtle.x, 0, 1e-9);
    EXPECT_NEAR(turtle.y, -4, 1e-9);
    turtle_set_pos(3, 4);  // scaled
    turtle_set_scale(2, 2);
    // Positions are absolute, each coordinate times its scale, so the earlier call leaves no
    // trace: 3 * 2 = 6 and 4 * 2 = 8.
    turtle_set_pos(3, 4);
    EXPECT_EQ(turtle.x, 6);
    EXPECT_EQ(turtle.y, 8);
}

TEST_F(Pen, PointAtAndAngleTo) {
    struct Row {
        double x, y, angle;
    } rows[] = {{10, 0, 90}, {0, -10, 0}, {-10, 0, -90}, {0, 10, 180}};
    for (const Row &r : rows) {
        turtle_set_pos_unscaled(0, 0);
        turtle_point_at(r.x, r.y);
        // Headings a full turn apart are equal, so both sides are brought into 0 to 360 first; -90
        // compares as 270.
        double a = std::fmod(turtle.angle + 360, 360), want = std::fmod(r.angle + 360, 360);
        EXPECT_NEAR(a, want, 1e-9) << r.x << "," << r.y;
        EXPECT_NEAR(turtle_angle_to(r.x, r.y), 0, 1e-9);
    }
    turtle_set_angle(0);
    EXPECT_NEAR(turtle_angle_to(10, 0), 90, 1e-9);
    EXPECT_NEAR(turtle_angle_to(-10, 0), -90, 1e-9);
    turtle_set_angle(350);
    EXPECT_NEAR(turtle_angle_to(0, -10), 10, 1e-9);  // the short way round
}

TEST_F(Pen, ColourClampsAndBytes) {
    turtle_set_rgba(1.5f, -0.5f, 0.5f, 2.0f);
    EXPECT_EQ(turtle.r, 1.0f);
    EXPECT_EQ(turtle.g, 0.0f);
    EXPECT_EQ(turtle.b, 0.5f);
    EXPECT_EQ(turtle.a, 1.0f);
    turtle_set_rgb(NAN, 0.25f, 1);
    EXPECT_EQ(turtle.r, 0.0f);
    EXPECT_EQ(turtle.a, 1.0f);
    EXPECT_EQ(turtle_color_byte(NAN), 0);
    EXPECT_EQ(turtle_color_byte(7), 255);
    EXPECT_EQ(turtle_color_byte(-1), 0);
    // 0.5 * 255 is 127.5, and the fraction is dropped.
    EXPECT_EQ(turtle_color_byte(0.5f), 127);
    // Four at a time, the same bytes.
    const float values[] = {NAN, -NAN, -INFINITY, INFINITY, -1, -0.0f, 0, 1e-30f, 0.00392f, 0.5f, 0.99999994f, 1, 1.0000001f, 7};
    for (float v : values) {
        uint8_t four[4];
        turtle_color_bytes(v, 0.25f, v, 1 - v, four);
        EXPECT_EQ(four[0], turtle_color_byte(v)) << v;
        EXPECT_EQ(four[1], turtle_color_byte(0.25f));
        EXPECT_EQ(four[2], turtle_color_byte(v)) << v;
        EXPECT_EQ(four[3], turtle_color_byte(1 - v)) << v;
    }
}

TEST_F(Pen, ResetHomeAndFreshPen) {
    turtle_set_pos_unscaled(9, 9);
    turtle_set_rgb(0, 1, 0);
    turtle_reset();
    EXPECT_EQ(turtle.x, 0);
    EXPECT_EQ(turtle.scalex, 0);  // the shell sets the scale afterwards
    EXPECT_EQ(turtle.m1, 1);
    EXPECT_EQ(turtle.r, 1);
    EXPECT_EQ(home_turtle.r, 0);  // the home copy was taken before the colour
    turtle_set_pos_unscaled(4, 5);
    turtle_set_home();
    turtle_set_pos_unscaled(0, 0);
    turtle_home();
    EXPECT_EQ(turtle.x, 4);
    EXPECT_EQ(turtle.y, 5);
}
