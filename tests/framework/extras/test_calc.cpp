/*
 * Checks the maths helpers: angles, number and motion formulas, vectors, shape tests, grid lines
 * and colours. Many tests walk a table of inputs and expected results, comparing exactly where the
 * result must be exact and with a tolerance where it is approximate. The fixture fills the sine
 * table first, which the direction tests rely on. Angles are in degrees, with 0 pointing up
 * (negative y) and 90 to the right, so they turn clockwise on a screen whose y grows downward.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "framework/core/sine.h"
#include "framework/extras/calc.h"

namespace {

class Calc : public testing::Test {
  protected:
    void SetUp() override { init_sine_table(); }
};

TEST_F(Calc, AngleToPoint) {
    // A tolerance of 0 demands the exact float. Straight up gives a tiny positive angle instead of
    // 0, the zero vector gives 90, and up-left comes out as -45, not 315, so callers cannot assume
    // a range of 0 to 360.
    struct Row { float x, y, angle, tol; } rows[] = {
        {1, 0, 90, 0},  {0, 1, 180, 0},   {-1, 0, 270, 0}, {0, -1, 4.325711e-06f, 1e-12f},
        {0, 0, 90, 0},  {-1, -1, -45, 0.5f}, {1, -1, 45, 0.5f}, {1, 1, 135, 0.5f},
    };
    for (auto &r : rows) EXPECT_NEAR(calc_angle_to_point(r.x, r.y), r.angle, r.tol) << r.x << "," << r.y;
}

TEST_F(Calc, AngleToIsTheShortestSignedTurn) {
    // A half turn has two shortest answers, and the sign depends on the direction: 0 to 180 is
    // -180, 180 to 0 is +180. Whole turns drop out, so 0 to 540 is the same as 0 to 180.
    struct Row { float from, to, d; } rows[] = {
        {350, 10, 20}, {10, 350, -20}, {0, 180, -180}, {180, 0, 180},
        {0, 540, -180}, {720, 0, 0},   {-170, 170, -20}, {90, 45, -45},
    };
    for (auto &r : rows) EXPECT_EQ(calc_angle_to(r.from, r.to), r.d) << r.from << " -> " << r.to;
}

TEST_F(Calc, Sectors) {
    // Sectors are 360 / n wide and centred on multiples of that width. For 100 and n = 3, (100 +
    // 60) / 120 rounds down to sector 1, centre 120. An angle on a border goes up: 135 with n = 4
    // is sector 2. With n of 0 or less the sector is 0 and the angle comes back unchanged.
    struct Row { float angle; int n, sector; float snapped; } rows[] = {
        {350, 4, 0, 0},  {44, 4, 0, 0},    {46, 4, 1, 90},   {135, 4, 2, 180}, {100, 3, 1, 120},
        {-100, 4, 3, 270},
        // Negative angles snap to the nearest centre, not toward 0.
        {-50, 4, 3, 270}, {-80, 4, 3, 270}, {-10, 4, 0, 0}, {-500, 4, 2, 180},
        {0, 0, 0, 0}, {33, -2, 0, 33},
    };
    for (auto &r : rows) {
        EXPECT_EQ(calc_angle_sector(r.angle, r.n), r.sector) << r.angle << "/" << r.n;
        EXPECT_EQ(calc_sector_angle(r.angle, r.n), r.snapped) << r.angle << "/" << r.n;
    }
    // Outside values still give an index in range.
    for (float a : {1e30f, -1e30f, NAN, INFINITY}) {
        int s = calc_angle_sector(a, 8);
        EXPECT_TRUE(s >= 0 && s < 8) << a;
    }
}

TEST_F(Calc, DirectionsFromTheSineTable) {
    struct Row { float angle, x, y; } rows[] = {{0, 0, -2}, {90, 2, 0}, {180, 0, 2}, {270, -2, 0}, {-90, -2, 0}};
    for (auto &r : rows) {
        VEC2 v = calc_angle_xy(r.angle, 2);
        EXPECT_NEAR(v.x, r.x, 1e-5) << r.angle;
        EXPECT_NEAR(v.y, r.y, 1e-5) << r.angle;
        // Starting values that match no expected result show that both outputs are really written.
        float x = 9, y = 9;
        calc_xy(r.angle, 2, &x, &y);
        EXPECT_EQ(x, v.x);
        EXPECT_EQ(y, v.y);
    }
    // The offset is divided by its larger component: (4, -2) becomes (1, -0.5). For two equal
    // points the result is 0, not a division by zero.
    EXPECT_EQ(calc_rel_dir_x(0, 0, 4, -2), 1.0f);
    EXPECT_EQ(calc_rel_dir_y(0, 0, 4, -2), -0.5f);
    EXPECT_EQ(calc_rel_dir_x(3, 3, 3, 3), 0.0f);
}

TEST_F(Calc, Scalars) {
    // The sign follows Euclid's remainders, so a result can be negative. INT32_MIN with -1 needs
    // care, because that remainder overflows in C++.
    struct Gcd { int32_t a, b, g; } gcds[] = {
        {12, 18, 6}, {7, 0, 7}, {0, 7, 7}, {-4, 6, 2}, {INT32_MIN, -1, -1}, {INT32_MIN, 0, INT32_MIN}, {-1, INT32_MIN, -1},
    };
    for (auto &r : gcds) EXPECT_EQ(calc_gcd(r.a, r.b), r.g) << r.a << "," << r.b;
    // Zero counts as positive, negative zero included.
    EXPECT_EQ(sign(-0.0f), 1.0f);
    EXPECT_EQ(sign(-2.0f), -1.0f);
    EXPECT_EQ(sign_int(0), 1);
    EXPECT_EQ(calc_summation(100), 5050);
    // n * (n + 1) / 2 for the largest int32 needs 64 bits throughout.
    EXPECT_EQ(calc_summation(INT32_MAX), 2305843008139952128LL);
    EXPECT_FLOAT_EQ(calc_geometric_series_sum(1, 0.5f, 3), 1.75f);
    EXPECT_FLOAT_EQ(calc_geometric_series_sum(3, 1, 4), 12.0f);  // r = 1 is the plain sum
    EXPECT_NEAR(calc_fsqrt(4), 2, 0.01);
    EXPECT_NEAR(calc_fsqrt(100), 10, 0.05);
    // The arguments are x1, x2, y1, y2, not point by point: 3 * 3 + 4 * 4 = 25. Read as two points
    // they would give 5.
    EXPECT_EQ(calc_dist_sqr(1, 4, 2, 6), 25.0f);
    EXPECT_EQ(calc_dist(1, 4, 2, 6), 5.0f);
    // The curve runs between the two middle values: t = 0 gives 2 and t = 1 gives 5.
    EXPECT_EQ(calc_catmullrom_spline(0, 1, 2, 5, 9), 2.0f);
    EXPECT_EQ(calc_catmullrom_spline(1, 1, 2, 5, 9), 5.0f);
}

TEST_F(Calc, Kinematics) {
    // Velocity comes first, then position, acceleration and time: 10 + 2 * 4 + 1 * 4 * 4 / 2 = 26.
    EXPECT_EQ(calc_axis_pos_in_time(2, 10, 1, 4), 26.0f);
    EXPECT_EQ(calc_axis_vel_for_time_and_pos(10, 26, 1, 4), 2.0f);  // the velocity that gets there
    // The gap of 10 closes at 3 - 1 = 2 per step, which takes 5 steps.
    EXPECT_EQ(calc_time_to_axis_intercept(0, 3, 10, 1), 5);
    EXPECT_EQ(calc_time_to_axis_intercept(0, 1.5f, 10, 1), 0);  // closing slower than 1
    // A time too large for an int32 is held at the maximum, since converting such a float to an
    // integer is undefined.
    EXPECT_EQ(calc_time_to_axis_intercept(0, 2, 1e30f, 1), INT32_MAX);
    EXPECT_EQ(calc_flight_time(10, 4), 2.5f);
    EXPECT_EQ(calc_vel_for_flight_time(3, 1.5f), 4.5f);
}

TEST_F(Calc, Vectors) {
    // The zero vector stays zero; dividing by its length would give NaN.
    VEC2 n = normalize({0, 0});
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    n = normalize({3, -4});
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, -0.8f);
    EXPECT_EQ(magnitude({3, 4}), 5.0f);
    EXPECT_EQ(cross2d({1, 0}, {0, 1}), 1.0f);
    VEC2 p = normal2d({2, 3});
    EXPECT_EQ(p.x, -3.0f);
    EXPECT_EQ(p.y, 2.0f);
    VEC2 s = mult(sub(add({1, 2}, {3, 4}), {1, 1}), 2);
    EXPECT_EQ(s.x, 6.0f);
    EXPECT_EQ(s.y, 10.0f);
    EXPECT_EQ(dot({1, 2}, {3, 4}), 11.0f);

    VEC3 a, b, c;
    vecxyz(&a, 1, 0, 0);
    vecxyz(&b, 0, 1, 0);
    cross3d(&c, &a, &b);
    EXPECT_EQ(c.z, 1.0f);
    // Writing x straight into a would set it to 0 before z = a.x * b.y - a.y * b.x is formed, and
    // z would come out 0 instead of 1.
    cross3d(&a, &a, &b);  // out may alias an input
    EXPECT_EQ(a.z, 1.0f);
    EXPECT_EQ(a.x, 0.0f);
    vecxyz(&a, 0, 0, 0);
    norm3(&c, &a);
    EXPECT_EQ(mag3_squared(&c), 0.0f);
    vecxyz(&a, 2, 3, 6);
    EXPECT_EQ(mag3(&a), 7.0f);
    // The steps give (4, 6, 12), then (2, 3, 6), then (4, 6, 12) again, and the dot product with b
    // picks out y = 6. Output and input are the same vector here too.
    mult3(&c, &a, 2);
    sub3(&c, &c, &a);
    add3(&c, &c, &a);
    EXPECT_EQ(dot3(&c, &b), 6.0f);
}

// The unit vector is the long double quotient rounded to float, bit for bit,
// also where the quotient lies next to a float's rounding point: (1, 2^-12)
// has its x within a hair of the point halfway below 1, and the sweep round
// it crosses that point, each at scales from tiny to huge; for one row the
// quotient taken in double alone would give the next float.
TEST_F(Calc, NormalizeGivesTheLongDoubleQuotientToTheBit) {
    const auto reference = [](float x, float y) {
        // Widening before the multiplication keeps the squares of huge and tiny floats from
        // overflowing or vanishing.
        long double m = static_cast<long double>(x) * x + static_cast<long double>(y) * y;
        // Written as a negated comparison so that NaN, like zero, gives the zero vector.
        if (!(m > 0)) return VEC2{0, 0};
        m = std::sqrt(m);
        return VEC2{static_cast<float>(x / m), static_cast<float>(y / m)};
    };
    std::vector<std::pair<float, float>> cases = {
        {0, 0}, {-0.0f, 0}, {0, -0.0f}, {-0.0f, 3}, {5, 0}, {FLT_MAX, FLT_MAX}, {-FLT_MAX, 1},
        {FLT_TRUE_MIN, 0}, {FLT_TRUE_MIN, FLT_TRUE_MIN}, {1, FLT_TRUE_MIN}, {INFINITY, 1}, {1, -INFINITY},
        {NAN, 1}, {1, NAN}, {3, -4}, {1e-30f, 1e-30f}, {1e30f, -1e-30f},
        {-0x1.8de48p+6f, 0x1.be9cp+2f}, {0x1.be9cp+2f, -0x1.8de48p+6f},  // a double quotient rounds the other way
    };
    // At the centre of the sweep 1 / sqrt(1 + 2^-24) is about 1 - 2^-25, midway between 1 and the
    // next float below, 1 - 2^-24. Scaling both parts by a power of two leaves that quotient as it
    // is.
    for (int j = -200; j <= 200; ++j)
        for (int e = -100; e <= 100; e += 25) {
            const float s = std::ldexp(1.0f, e), y = std::ldexp(1.0f, -12) + std::ldexp(static_cast<float>(j), -44);
            cases.push_back({s, y * s});
            // The same vector turned by 90 degrees, so that y also gets the quotient near the
            // rounding point.
            cases.push_back({-y * s, s});
        }
    // A fixed seed and unsigned wrap-around repeat the same cases on each run. Braced lists
    // evaluate left to right, so x is drawn before y.
    uint32_t r = 12345;  // crowd-sized differences and wide exponents
    const auto next = [&r] { return r = r * 1664525u + 1013904223u; };
    for (int i = 0; i < 200000; ++i) {
        cases.push_back({static_cast<float>(static_cast<int32_t>(next())) * 1e-8f, static_cast<float>(static_cast<int32_t>(next())) * 1e-8f});
        cases.push_back({std::bit_cast<float>(next()), std::bit_cast<float>(next())});
    }
    for (const auto &[x, y] : cases) {
        const VEC2 got = normalize({x, y}), want = reference(x, y);
        // Comparing bits tells -0 from 0 and lets a NaN match itself, which a float comparison
        // would not.
        ASSERT_EQ(std::bit_cast<uint32_t>(got.x), std::bit_cast<uint32_t>(want.x)) << x << ", " << y;
        ASSERT_EQ(std::bit_cast<uint32_t>(got.y), std::bit_cast<uint32_t>(want.y)) << x << ", " << y;
    }
}

TEST_F(Calc, CircleTests) {
    EXPECT_EQ(calc_is_circle_collide(0, 0, 1, 2, 0, 1), 1);  // touching counts
    EXPECT_EQ(calc_is_circle_collide(0, 0, 1, 2.001f, 0, 1), 0);
    EXPECT_EQ(test_circle_vs_point(0, 0, 1, 1, 0), 0);  // on the edge is outside
    EXPECT_EQ(test_circle_vs_point(0, 0, 1, 0.6f, 0.6f), 1);
    // The nearest point of the box is (1, 0), at distance 1. Radius 2 reaches it; radius 1 merely
    // touches, which does not count here, unlike for two circles.
    EXPECT_EQ(test_circle_vs_aabb(0, 0, 2, 1, -1, 5, 1), 1);
    EXPECT_EQ(test_circle_vs_aabb(0, 0, 1, 1, -1, 5, 1), 0);

    // The result is the move that brings the point to the circle's edge: 10 - 4 = 6 along x.
    VEC2 d = calc_diff_to_circle(0, 0, 10, 0, 4);
    EXPECT_EQ(d.x, 6.0f);
    EXPECT_EQ(d.y, 0.0f);
    d = calc_diff_to_circle(9, 0, 10, 0, 4);  // inside: stay
    EXPECT_EQ(d.x, 0.0f);
    d = calc_nearest_point_on_circle_edge(9, 0, 10, 0, 4);
    EXPECT_EQ(d.x, 6.0f);
    d = calc_nearest_point_in_circle(0, 3, 0, 10, 4);
    EXPECT_EQ(d.y, 6.0f);
    // The centres are 1.5 apart and the radii add up to 2, so the first circle must move 0.5 away
    // from the second.
    d = calc_diff_circle_vs_circle(0, 0, 1, 1.5f, 0, 1);
    EXPECT_EQ(d.x, -0.5f);
    EXPECT_EQ(d.y, 0.0f);
    VEC3 c1 = {0, 0, 0}, c2 = {0, 0, 3}, out;
    calc_diff3_circle_vs_circle(&out, &c1, 1, &c2, 1);
    EXPECT_EQ(out.z, 1.0f);  // apart: the push is negative along c1 - c2
}

TEST_F(Calc, BoxEdge) {
    // A point inside goes to the closest side, a point outside is clamped to the box, and the
    // corners may come in either order.
    struct Row { float px, py, x1, y1, x2, y2, ex, ey; } rows[] = {
        {5, 5, 0, 0, 10, 10, 5, 0},    // all four equal: the first corner's y edge
        {5, 8, 0, 0, 10, 10, 5, 10},  {1, 5, 0, 0, 10, 10, 0, 5}, {9, 5, 0, 0, 10, 10, 10, 5},
        {15, 5, 0, 0, 10, 10, 10, 5}, {-3, -4, 0, 0, 10, 10, 0, 0},
        {5, 1, 10, 10, 0, 0, 5, 0},   // corners in the other order
    };
    for (auto &r : rows) {
        VEC2 q = calc_nearest_point_on_box_edge(r.px, r.py, r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(q.x, r.ex) << r.px << "," << r.py;
        EXPECT_EQ(q.y, r.ey) << r.px << "," << r.py;
    }
    VEC2 q = calc_nearest_point_in_box(-1, 20, 10, 0, 0, 10);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 10.0f);
}

TEST_F(Calc, Segments) {
    // The projection is clamped to the ends: (14, -2) lies at 1.4 of the length and gives (10, 0).
    // A segment of zero length gives its own point.
    struct Row { float px, py, ax, ay, bx, by, ex, ey; } rows[] = {
        {5, 5, 0, 0, 10, 0, 5, 0}, {-3, 1, 0, 0, 10, 0, 0, 0}, {14, -2, 0, 0, 10, 0, 10, 0}, {7, 7, 2, 3, 2, 3, 2, 3},
    };
    for (auto &r : rows) {
        VEC2 q = calc_nearest_point_on_line_segment(r.px, r.py, r.ax, r.ay, r.bx, r.by);
        EXPECT_EQ(q.x, r.ex);
        EXPECT_EQ(q.y, r.ey);
    }
    VEC2 d = {9, 9};
    EXPECT_EQ(test_circle_vs_line_segment(5, 2, 1, 0, 0, 10, 0, &d), 0);
    EXPECT_EQ(d.x, 9.0f);  // untouched when apart
    // Distance 2 equals the radius, and touching counts. The output is the vector from the
    // circle's centre to the nearest point.
    EXPECT_EQ(test_circle_vs_line_segment(5, 2, 2, 0, 0, 10, 0, &d), 1);
    EXPECT_EQ(d.x, 0.0f);
    EXPECT_EQ(d.y, -2.0f);
    // The capsule's radius adds to the circle's, 1 + 1 = 2, just enough to touch. The output
    // pointer may be null.
    EXPECT_EQ(test_circle_vs_capsule(5, 2, 1, 0, 0, 10, 0, 1, nullptr), 1);
}

struct Walk {
    std::vector<std::pair<int, int>> cells;
    int stop_at = 0;  // stop on this cell number (1-based), 0 never
};

int record_cell(int x, int y, void *user) {
    Walk *w = static_cast<Walk *>(user);
    w->cells.push_back({x, y});
    // Answers 1 on the cell where the walk should stop and 0 otherwise. The cell is recorded
    // first, so the stopping cell is in the list too.
    return w->stop_at && static_cast<int>(w->cells.size()) == w->stop_at;
}

TEST_F(Calc, Bresenham) {
    using Cells = std::vector<std::pair<int, int>>;
    // The start cell is not reported, but the end cell is. When stopped, the result is the number
    // of the stopping cell, 3 in the third row, not the callback's own 1; a walk that was not
    // stopped gives 0.
    struct Row { int x0, y0, x1, y1, count, stop_at, result; Cells cells; } rows[] = {
        {0, 0, 4, 2, 10, 0, 0, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {0, 0, 4, 2, 2, 0, 0, {{1, 0}, {2, 1}}},                  // at most count cells
        {0, 0, 4, 2, 10, 3, 3, {{1, 0}, {2, 1}, {3, 1}}},          // the callback stops it
        {0, 0, -2, -4, 10, 0, 0, {{0, -1}, {-1, -2}, {-1, -3}, {-2, -4}}},
        {3, 3, 3, 3, 5, 0, 0, {}},                                 // start on the end: nothing
        {0, 0, 4, 2, 0, 0, 0, {}},
        {0, 0, 4, 2, -3, 0, 0, {}},
    };
    for (auto &r : rows) {
        Walk w;
        w.stop_at = r.stop_at;
        EXPECT_EQ(calc_bresenham(r.x0, r.y0, r.x1, r.y1, r.count, record_cell, &w), r.result);
        EXPECT_EQ(w.cells, r.cells) << r.x0 << "," << r.y0 << " -> " << r.x1 << "," << r.y1 << " count " << r.count;
    }
    Walk w;
    // The x distance is 2^32 - 1, which does not fit an int. The count of 2 keeps the walk short.
    calc_bresenham(INT_MIN, 0, INT_MAX, 0, 2, record_cell, &w);  // no overflow on extreme ends
    EXPECT_EQ(w.cells.size(), 2u);
}

TEST_F(Calc, HexColours) {
    float c[3];
    calc_hex_to_rgb(c, 0xFF8000);
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.50196, 1e-5);
    EXPECT_EQ(c[2], 0.0f);
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 and 0.50196 * 255 = 127.9998 both
    // become 7F, while the exact 128 / 255 from above returns to 80. NaN becomes 0.
    struct Row { float r, g, b; int32_t hex; } rows[] = {
        {1, c[1], 0, 0xFF8000}, {1, 0.5f, 0, 0xFF7F00}, {1, 0.50196f, 0, 0xFF7F00}, {0, 0, 0, 0},
        // Out-of-range channels clamp instead of spilling into their neighbours.
        {1.5f, 0, 0, 0xFF0000}, {-0.5f, 1, 0, 0x00FF00}, {0, 0, 2, 0x0000FF}, {NAN, 0, 1, 0x0000FF},
    };
    for (auto &r : rows) EXPECT_EQ(calc_rgb_to_hex(r.r, r.g, r.b), r.hex) << r.r << "," << r.g << "," << r.b;
}

TEST_F(Calc, HsvToRgb) {
    // Hue wraps at 360 in both directions: -500 is 220, where blue is full and green is (240 -
    // 220) / 60 = 1/3. The lowest channel is v * (1 - s), so s = 0 gives grey.
    struct Row { float h, s, v, r, g, b; } rows[] = {
        {0, 1, 1, 1, 0, 0},     {60, 1, 1, 1, 1, 0},       {120, 1, 1, 0, 1, 0},   {240, 1, 1, 0, 0, 1},
        {360, 1, 1, 1, 0, 0},   {300, 0.5f, 0.8f, 0.8f, 0.4f, 0.8f}, {30, 0, 0.3f, 0.3f, 0.3f, 0.3f},
        {-120, 1, 1, 0, 0, 1},  {-360, 1, 1, 1, 0, 0},
        {-480, 1, 1, 0, 0, 1},  {-500, 1, 1, 0, 1.0f / 3, 1},  // below -360 turns as far as above
    };
    for (auto &r : rows) {
        float c[3];
        calc_hsv_to_rgb(c, r.h, r.s, r.v);
        EXPECT_NEAR(c[0], r.r, 1e-5) << r.h;
        EXPECT_NEAR(c[1], r.g, 1e-5) << r.h;
        EXPECT_NEAR(c[2], r.b, 1e-5) << r.h;
    }
}

TEST_F(Calc, MixingAndAngleColour) {
    float a[4] = {0.5f, 1, 0.25f, 1}, b[4] = {0.5f, 0.5f, 2, 0.5f}, c[4];
    rgba_mult(c, a, b);
    EXPECT_EQ(c[0], 0.25f);
    EXPECT_EQ(c[3], 0.5f);
    rgb_add(c, a, b);
    EXPECT_EQ(c[2], 2.25f);  // no clamping
    rgba_add(c, a, b);
    EXPECT_EQ(c[3], 1.5f);
    rgb_mult(c, a, b);
    EXPECT_EQ(c[2], 0.5f);

    // The channels follow sines 120 degrees apart: 0.5 + 0.866 / 2 = 0.933 for green and 0.5 -
    // 0.866 / 2 = 0.067 for blue.
    angle_colour(c, 0, 2, 1);  // saturation clamps to 1
    EXPECT_NEAR(c[0], 0.5, 1e-3);
    EXPECT_NEAR(c[1], 0.933, 1e-3);
    EXPECT_NEAR(c[2], 0.067, 1e-3);
    angle_colour(c, 77, 0, 0.5f);  // no saturation: grey at the brightness
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i], 0.5f);
}

}  // namespace
