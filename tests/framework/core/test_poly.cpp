/*
 * Checks how turtle positions gathered by poly_point become triangle fans in a shared batch of
 * vertices and indices. The point list holds at most 64; poly_plot turns three or more points into
 * that many vertices and empties the list, and the shape helpers gather and plot in one call.
 * List, batch and turtle are global, so the fixture resets them before each test, and
 * poly_draw_start is called again wherever a test needs an empty batch.
 */
#include <gtest/gtest.h>

#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/turtle.h"

namespace {
class Polygons : public ::testing::Test {
protected:
    void SetUp() override {
        init_sine_table();
        turtle_reset();
        turtle_set_scale(1, 1);
        poly_draw_start();
    }
};

void points(int n) {
    for (int i = 0; i < n; ++i) {
        turtle_set_pos_unscaled(i, i * i);
        poly_point();
    }
}
}  // namespace

TEST_F(Polygons, FansNeedThreePoints) {
    points(2);
    poly_plot();
    EXPECT_EQ(poly_point_count(), 2);  // kept
    EXPECT_EQ(poly_index_count(), 0);
    // The two kept points join these two, so the fan has four vertices. The positions repeat the
    // first pair, and repeats are not merged.
    points(2);
    poly_plot();
    EXPECT_EQ(poly_point_count(), 0);
    EXPECT_EQ(poly_vertex_count(), 4);
    EXPECT_EQ(poly_index_count(), 6);  // two triangles
}

TEST_F(Polygons, PointListHoldsSixtyFour) {
    points(70);
    EXPECT_EQ(poly_point_count(), 64);
    // A full list ignores the new point and returns the unchanged count.
    EXPECT_EQ(poly_point(), 64);
}

TEST_F(Polygons, ShapesAddTheirPoints) {
    // A circle of n segments takes n + 2 points, so 62 segments are the most that fit in 64. A fan
    // of v vertices has v - 2 triangles.
    struct Row {
        const char *name;
        void (*draw)();
        int vertices, triangles;
    } rows[] = {
        {"circle 8", [] { poly_circle(5, 8); }, 10, 8},
        {"circle 62", [] { poly_circle(5, 62); }, 64, 62},
        {"circle 100 loses its last points", [] { poly_circle(5, 100); }, 64, 62},
        {"circle 0", [] { poly_circle(5, 0); }, 0, 0},
        {"rectangle bar", [] { poly_bar(4, 10, 4); }, 4, 2},
        {"triangle bar", [] { poly_bar(4, 10, 0); }, 3, 1},
        {"centred bar", [] { poly_center_bar(4, 10, 2); }, 4, 2},
    };
    for (const Row &r : rows) {
        poly_draw_start();
        r.draw();
        EXPECT_EQ(poly_vertex_count(), r.vertices) << r.name;
        EXPECT_EQ(poly_index_count(), r.triangles * 3) << r.name;
        EXPECT_EQ(poly_point_count(), 0) << r.name;
    }
}

TEST_F(Polygons, ShapesLeaveThePenAsItWas) {
    turtle_set_pos_unscaled(10, 20);
    turtle_set_angle(33);
    turtle_set_rgba(0.1f, 0.2f, 0.3f, 0.4f);
    const TURTLE before = turtle;
    poly_circle_ex(7, 12, 1, 1, 1, 1);
    poly_bar(3, 4, 1);
    poly_center_bar(3, 4, -1);
    EXPECT_EQ(turtle.x, before.x);
    EXPECT_EQ(turtle.y, before.y);
    EXPECT_EQ(turtle.angle, before.angle);
    EXPECT_EQ(turtle.r, before.r);
}

// A fan that would not fit draws and empties the batch first instead of writing past it.
TEST_F(Polygons, OverflowFlushes) {
    // Each 62-segment disc is 64 vertices and 186 indices: 80 of them fit the 15,008 indices.
    for (int i = 0; i < 80; ++i) poly_circle(3, 62);
    EXPECT_EQ(poly_index_count(), 80 * 186);
    // The batch holds 14,880 indices, and 186 more would make 15,066, so only this last disc is
    // left after the flush.
    poly_circle(3, 62);
    EXPECT_EQ(poly_vertex_count(), 64);
    EXPECT_EQ(poly_index_count(), 186);
    // Quads run out of vertices first: 2,500 of them fill the 10,000 exactly.
    poly_draw_start();
    for (int i = 0; i < 2500; ++i) {
        points(4);
        poly_plot();
    }
    // The 15,000 indices are still under their limit, so it is the vertices that force the next
    // flush.
    EXPECT_EQ(poly_vertex_count(), 10000);
    EXPECT_EQ(poly_index_count(), 15000);
    points(4);
    poly_plot();
    EXPECT_EQ(poly_vertex_count(), 4);
    EXPECT_EQ(poly_index_count(), 6);
}
