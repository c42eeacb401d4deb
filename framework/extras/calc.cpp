/*
 * Computes angles, distances, overlaps, one-axis motion, a walk over grid cells and colour
 * conversions. No function here keeps state between calls, so no call has to come before another.
 * Overlap tests build on one another: a capsule test becomes a segment test with a larger radius,
 * which asks for the nearest point and compares squared lengths. The circle-edge functions
 * likewise share one step that shortens a vector by the radius, and the nearest-point versions add
 * that step to the starting point. Whether mere touching counts as a hit differs from test to
 * test, so check the comparison before swapping one for another.
 */
#include "framework/extras/calc.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/util.h"

namespace {

using ld = long double;

constexpr float PI_F = 3.1415927f;
constexpr float HALF_PI_F = 1.5707963f;

// Remainder with the sign of the divisor, so negative angles land in 0..m.
int64_t floor_mod(int64_t v, int64_t m) {
    // C++ gives the remainder the sign of v, so -30 % 360 is -30 and needs m added to become 330.
    // m must be positive.
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// --- angles and directions

void calc_xy(float angle, float length, float *x, float *y) {
    VEC2 v = calc_angle_xy(angle, length);
    if (x) *x = v.x;
    if (y) *y = v.y;
}

// fmod leaves a difference between -360 and 360, and one correction of 360 brings it to the short
// way round. From 350 to 10 the difference is -340, which becomes 20. A half turn flips its sign:
// from 0 to 180 gives -180, from 180 to 0 gives 180.
float calc_angle_to(float from, float to) {
    ld d = std::fmod(static_cast<ld>(to) - from, 360.0L);
    if (d >= 180) return static_cast<float>(d - 360);
    if (d <= -180) return static_cast<float>(d + 360);
    return static_cast<float>(d);
}

// Adding half a sector moves the boundaries so that sector 0 spans both sides of angle 0; the sum
// is then cut to whole degrees and wrapped. With n = 8 the width is 45: angle 350 gives 732, wraps
// to 12 and lands in sector 0, while angle 30 gives 412, wraps to 52 and lands in sector 1.
int calc_angle_sector(float angle, int n) {
    if (n <= 0) return 0;
    float w = 360.0f / static_cast<float>(n);
    int64_t deg = floor_mod(sat_i64(static_cast<double>(std::floor(angle + 360 + static_cast<ld>(w) / 2))), 360);
    int s = static_cast<int>(deg / static_cast<ld>(w));
    return s < n ? s : n - 1;
}

// Uses the same half-sector shift as calc_angle_sector, then multiplies the sector number back
// into degrees. With n = 8, angle 50 gives 72, sector 1, so 45; angle 340 gives 362, wraps to 2
// and returns 0. Without any sectors the angle comes back unchanged.
float calc_sector_angle(float angle, int n) {
    if (n <= 0) return angle;
    float w = 360.0f / static_cast<float>(n);
    int64_t deg = floor_mod(sat_i64(static_cast<double>(std::floor(angle + static_cast<ld>(w) / 2))), 360);
    return static_cast<float>(w * std::trunc(deg / static_cast<ld>(w)));
}

float calc_fatan2(float y, float x) {
    // An x this close to zero would make y / x overflow or divide by zero, so the vertical
    // directions are answered directly, and the zero vector gives 0.
    if (std::fabs(x) <= 1e-37f) {
        if (y > 0) return HALF_PI_F;
        if (y == 0) return 0;
        return -HALF_PI_F;
    }
    ld z = static_cast<ld>(y) / x;
    ld a;
    // Two rational approximations share the work, each used where its ratio stays small. The first
    // covers slopes below 1 and adds or subtracts half a turn when x is negative; the second
    // covers steep slopes and corrects by the sign of y. For y = 1, x = 1 the second gives 1.5708
    // - 1 / 1.28, about 0.7896, against the exact 0.7854.
    if (std::fabs(z) < 1) {
        a = z / (1 + 0.28L * z * z);
        if (x < 0) a += y >= 0 ? PI_F : -PI_F;
    } else {
        a = HALF_PI_F - z / (z * z + 0.28L);
        if (y < 0) a -= PI_F;
    }
    return static_cast<float>(a);
}

namespace {
// Dividing by the larger difference makes the dominant axis exactly 1 or -1 and keeps the other
// within that range: from (0, 0) to (4, -2) the pair is 1 and -0.5. Equal points give a scale of
// 0, which both callers must test before dividing.
ld rel_dir_scale(float x0, float y0, float x1, float y1) {
    ld dx = std::fabs(static_cast<ld>(x1) - x0), dy = std::fabs(static_cast<ld>(y1) - y0);
    return dx > dy ? dx : dy;
}
}  // namespace

float calc_rel_dir_x(float x0, float y0, float x1, float y1) {
    ld m = rel_dir_scale(x0, y0, x1, y1);
    return m == 0 ? 0.0f : static_cast<float>((static_cast<ld>(x1) - x0) / m);
}

float calc_rel_dir_y(float x0, float y0, float x1, float y1) {
    ld m = rel_dir_scale(x0, y0, x1, y1);
    return m == 0 ? 0.0f : static_cast<float>((static_cast<ld>(y1) - y0) / m);
}

// --- scalars and series

float sign(float v) { return v < 0 ? -1.0f : 1.0f; }

int sign_int(int v) { return v < 0 ? -1 : 1; }

float calc_fsqrt(float x) {
    // Shifting the bits right halves the exponent, and subtracting from the constant negates it,
    // which gives a rough 1 / sqrt(x). The next line refines that with one Newton step and inverts
    // it. An x of 0 therefore yields a tiny positive number, about 5e-20, and not exactly 0.
    float y = std::bit_cast<float>(0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1));
    return static_cast<float>(1 / (y * (1.5L - 0.5L * x * y * y)));
}

// Euclid's remainder loop: 12 and 18 pass through (18, 12) and (12, 6) to 6. The sign is not
// normalized, so 4 and -6 give -2, and a zero b returns a as it is.
int32_t calc_gcd(int32_t a, int32_t b) {
    while (b != 0) {
        int32_t t = b == -1 ? 0 : a % b;  // INT32_MIN % -1 traps; the remainder is 0 anyway
        a = b;
        b = t;
    }
    return a;
}

// Widening before the multiplication keeps the product within 64 bits for any n. One of two
// neighbouring integers is even, so the halving is exact.
int64_t calc_summation(int32_t n) { return static_cast<int64_t>(n) * (static_cast<int64_t>(n) + 1) / 2; }

float calc_geometric_series_sum(float a, float r, int32_t n) {
    if (r == 1) return static_cast<float>(static_cast<ld>(a) * n);  // the limit; the formula is 0 / 0
    // Closed form of a + a r + a r^2 and so on over n terms: a = 3, r = 2, n = 4 gives 3 * (1 -
    // 16) / (1 - 2) = 45, the same as 3 + 6 + 12 + 24.
    return static_cast<float>(a * (1 - std::pow(static_cast<ld>(r), n)) / (1 - static_cast<ld>(r)));
}

namespace {
ld dist_sqr(float x1, float x2, float y1, float y2) {
    ld dx = static_cast<ld>(x1) - x2, dy = static_cast<ld>(y1) - y2;
    return dx * dx + dy * dy;
}
}  // namespace

float calc_dist_sqr(float x1, float x2, float y1, float y2) { return static_cast<float>(dist_sqr(x1, x2, y1, y2)); }

float calc_dist(float x1, float x2, float y1, float y2) { return static_cast<float>(std::sqrt(dist_sqr(x1, x2, y1, y2))); }

int calc_is_circle_collide(float x1, float y1, float r1, float x2, float y2, float r2) {
    ld r = static_cast<ld>(r1) + r2;
    return r * r >= dist_sqr(x1, x2, y1, y2) ? 1 : 0;
}

// The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the slopes there, which is
// (p2 - p0) / 2 at the start. t is not clamped, so values outside 0..1 extrapolate.
float calc_catmullrom_spline(float t, float p0, float p1, float p2, float p3) {
    ld tt = t;
    return static_cast<float>(p1 + tt * (static_cast<ld>(p2) - p0) / 2 +
                              tt * tt * (p0 - 2.5L * p1 + 2.0L * p2 - 0.5L * p3) +
                              tt * tt * tt * (1.5L * (static_cast<ld>(p1) - p2) + 0.5L * (static_cast<ld>(p3) - p0)));
}

// --- kinematics

float calc_axis_pos_in_time(float velocity, float start, float acceleration, int32_t t) {
    ld tt = t;
    return static_cast<float>(start + velocity * tt + acceleration * tt * tt / 2);
}

// Solves calc_axis_pos_in_time for the velocity. Start 10, end 26, acceleration 1 and t = 4 give
// 16 / 4 - 2 = 2, and velocity 2 does reach 10 + 8 + 8 = 26. t divides, so it must not be 0.
float calc_axis_vel_for_time_and_pos(float start, float end, float acceleration, int32_t t) {
    ld tt = t;
    return static_cast<float>((static_cast<ld>(end) - start) / tt - acceleration * tt / 2);
}

int32_t calc_time_to_axis_intercept(float a, float b, float c, float d) {
    ld speed = static_cast<ld>(b) - d;
    // Written as a negated test so that a NaN speed also returns 0.
    if (!(speed >= 1)) return 0;
    ld t = (static_cast<ld>(c) - a) / speed;
    if (!(t == t)) return 0;
    // Converting an out-of-range floating value to int is undefined, so the time is limited first.
    // The final cast drops the fraction, and a target already passed gives a negative time.
    if (t >= INT32_MAX) return INT32_MAX;
    if (t <= INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(t);
}

float calc_flight_time(float distance, float speed) { return distance / speed; }

float calc_vel_for_flight_time(int32_t n, float x) { return static_cast<float>(static_cast<ld>(n) * x); }

// --- 2-D vectors

float dot(VEC2 a, VEC2 b) { return static_cast<float>(static_cast<ld>(a.x) * b.x + static_cast<ld>(a.y) * b.y); }

// With y growing downwards, a positive result means b lies clockwise from a on screen.
float cross2d(VEC2 a, VEC2 b) { return static_cast<float>(static_cast<ld>(a.x) * b.y - static_cast<ld>(a.y) * b.x); }

VEC2 normal2d(VEC2 a) { return {-a.y, a.x}; }

namespace {
ld mag_sqr(VEC2 a) { return static_cast<ld>(a.x) * a.x + static_cast<ld>(a.y) * a.y; }
ld mag3_sqr(const VEC3 *a) {
    return static_cast<ld>(a->x) * a->x + static_cast<ld>(a->y) * a->y + static_cast<ld>(a->z) * a->z;
}
}  // namespace

float magnitude_squared(VEC2 a) { return static_cast<float>(mag_sqr(a)); }

float magnitude(VEC2 a) { return static_cast<float>(std::sqrt(mag_sqr(a))); }

// --- 3-D vectors

void vecxyz(VEC3 *out, float x, float y, float z) {
    CHECK_OR_RETURN(out);
    *out = {x, y, z};
}

// The braced values are complete before out is written, so out may be a or b; the other 3-D
// operations here allow the same.
void add3(VEC3 *out, const VEC3 *a, const VEC3 *b) {
    CHECK_OR_RETURN(out && a && b);
    *out = {a->x + b->x, a->y + b->y, a->z + b->z};
}

void sub3(VEC3 *out, const VEC3 *a, const VEC3 *b) {
    CHECK_OR_RETURN(out && a && b);
    *out = {a->x - b->x, a->y - b->y, a->z - b->z};
}

void mult3(VEC3 *out, const VEC3 *a, float s) {
    CHECK_OR_RETURN(out && a);
    *out = {a->x * s, a->y * s, a->z * s};
}

float dot3(const VEC3 *a, const VEC3 *b) {
    CHECK_OR_RETURN(a && b, 0.0f);
    return static_cast<float>(static_cast<ld>(a->x) * b->x + static_cast<ld>(a->y) * b->y +
                              static_cast<ld>(a->z) * b->z);
}

void cross3d(VEC3 *out, const VEC3 *a, const VEC3 *b) {
    CHECK_OR_RETURN(out && a && b);
    VEC3 r = {static_cast<float>(static_cast<ld>(a->y) * b->z - static_cast<ld>(a->z) * b->y),
              static_cast<float>(static_cast<ld>(a->z) * b->x - static_cast<ld>(a->x) * b->z),
              static_cast<float>(static_cast<ld>(a->x) * b->y - static_cast<ld>(a->y) * b->x)};
    *out = r;  // out may be a or b
}

float mag3_squared(const VEC3 *a) {
    CHECK_OR_RETURN(a, 0.0f);
    return static_cast<float>(mag3_sqr(a));
}

float mag3(const VEC3 *a) {
    CHECK_OR_RETURN(a, 0.0f);
    return static_cast<float>(std::sqrt(mag3_sqr(a)));
}

void norm3(VEC3 *out, const VEC3 *a) {
    CHECK_OR_RETURN(out && a);
    ld m = mag3_sqr(a);
    // The negated test catches NaN as well as the zero vector, and both become zero instead of
    // being divided.
    if (!(m > 0)) {
        *out = {0, 0, 0};
        return;
    }
    m = std::sqrt(m);
    *out = {static_cast<float>(a->x / m), static_cast<float>(a->y / m), static_cast<float>(a->z / m)};
}

// --- circles, boxes, segments

namespace {
// d - r * normalize(d)
VEC2 shorten(VEC2 d, float r) {
    VEC2 n = normalize(d);
    return {static_cast<float>(d.x - static_cast<ld>(r) * n.x), static_cast<float>(d.y - static_cast<ld>(r) * n.y)};
}
}  // namespace

VEC2 calc_diff_to_circle(float px, float py, float cx, float cy, float r) {
    VEC2 d = {cx - px, cy - py};
    if (static_cast<ld>(r) * r > mag_sqr(d)) return {0, 0};
    return shorten(d, r);
}

VEC2 calc_nearest_point_in_circle(float px, float py, float cx, float cy, float r) {
    return add({px, py}, calc_diff_to_circle(px, py, cx, cy, r));
}

VEC2 calc_diff_to_circle_edge(float px, float py, float cx, float cy, float r) {
    return shorten({cx - px, cy - py}, r);
}

VEC2 calc_nearest_point_on_circle_edge(float px, float py, float cx, float cy, float r) {
    return add({px, py}, calc_diff_to_circle_edge(px, py, cx, cy, r));
}

namespace {
float clampf(float v, float a, float b) {
    float lo = a < b ? a : b, hi = a < b ? b : a;
    return v < lo ? lo : (v > hi ? hi : v);
}
}  // namespace

VEC2 calc_nearest_point_in_box(float px, float py, float x1, float y1, float x2, float y2) {
    return {clampf(px, x1, x2), clampf(py, y1, y2)};
}

VEC2 calc_nearest_point_on_box_edge(float px, float py, float x1, float y1, float x2, float y2) {
    VEC2 q = calc_nearest_point_in_box(px, py, x1, y1, x2, y2);
    // Clamping moved the point, so it was outside and the clamped point already lies on the edge.
    // Otherwise it must be pushed to the closest side.
    if (q.x != px || q.y != py) return q;
    float dl = std::fabs(px - x1), dr = std::fabs(px - x2);
    float dt = std::fabs(py - y1), db = std::fabs(py - y2);
    float m = dl < dr ? dl : dr;
    // Ties go to y1 first, then y2, then x1. In a box from (0, 0) to (10, 10), point (3, 2) is 2
    // from y1 and 3 from x1, so it goes to (3, 0); the centre goes to (5, 0).
    if (dt <= m) return db < dt ? VEC2{px, y2} : VEC2{px, y1};
    if (db <= m) return {px, y2};
    return dl <= dr ? VEC2{x1, py} : VEC2{x2, py};
}

VEC2 calc_diff_circle_vs_box(float, float, float, float, float, float, float) { return {0, 0}; }

int test_circle_vs_point(float cx, float cy, float r, float px, float py) {
    return dist_sqr(cx, px, cy, py) < static_cast<ld>(r) * r ? 1 : 0;
}

// A centre inside the box is its own nearest point at distance 0, so any non-zero radius hits.
// Merely touching the box does not count.
int test_circle_vs_aabb(float cx, float cy, float r, float x1, float y1, float x2, float y2) {
    VEC2 q = calc_nearest_point_in_box(cx, cy, x1, y1, x2, y2);
    return dist_sqr(cx, q.x, cy, q.y) < static_cast<ld>(r) * r ? 1 : 0;
}

VEC2 calc_nearest_point_on_line_segment(float px, float py, float ax, float ay, float bx, float by) {
    VEC2 ab = {bx - ax, by - ay};
    ld len = mag_sqr(ab);
    // A segment of zero length skips the projection; both ends are the same point, so this value
    // returns it without dividing by 0.
    ld t = 1;
    if (len > 0) {
        t = ((static_cast<ld>(px) - ax) * ab.x + (static_cast<ld>(py) - ay) * ab.y) / len;
        // Limits the projection to the segment's ends. From (0, 0) to (10, 0), point (3, 4) gives
        // t = 0.3 and (3, 0), while (-5, 2) gives -0.5, which becomes 0 and returns the first end.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
    }
    return {static_cast<float>(ax + t * ab.x), static_cast<float>(ay + t * ab.y)};
}

int test_circle_vs_line_segment(float cx, float cy, float r, float ax, float ay, float bx, float by, VEC2 *out) {
    VEC2 q = calc_nearest_point_on_line_segment(cx, cy, ax, ay, bx, by);
    VEC2 d = {q.x - cx, q.y - cy};
    // Touching counts as a hit here, and out is left untouched on a miss.
    if (static_cast<ld>(r) * r < mag_sqr(d)) return 0;
    if (out) *out = d;
    return 1;
}

int test_circle_vs_capsule(float cx, float cy, float r, float ax, float ay, float bx, float by, float cr,
                           VEC2 *out) {
    // A capsule is its middle segment thickened by cr, so the circle grows by that amount instead.
    // out still leads to the middle segment, not to the capsule's surface.
    return test_circle_vs_line_segment(cx, cy, r + cr, ax, ay, bx, by, out);
}

VEC2 calc_diff_circle_vs_circle(float x1, float y1, float r1, float x2, float y2, float r2) {
    VEC2 d = {x1 - x2, y1 - y2};
    // The overlap depth along the line between the centres: radii 2 and 2 at distance 3 push
    // circle 1 away by 1. Identical centres have no direction, so the result is zero despite the
    // overlap.
    ld push = static_cast<ld>(r1) + r2 - std::sqrt(mag_sqr(d));
    VEC2 n = normalize(d);
    return {static_cast<float>(n.x * push), static_cast<float>(n.y * push)};
}

void calc_diff3_circle_vs_circle(VEC3 *out, const VEC3 *c1, float r1, const VEC3 *c2, float r2) {
    CHECK_OR_RETURN(out && c1 && c2);
    VEC3 d, n;
    sub3(&d, c1, c2);
    ld push = static_cast<ld>(r1) + r2 - std::sqrt(mag3_sqr(&d));
    norm3(&n, &d);
    *out = {static_cast<float>(n.x * push), static_cast<float>(n.y * push), static_cast<float>(n.z * push)};
}

// --- line walk

int calc_bresenham(int x0, int y0, int x1, int y1, int count, CALC_CELL_FN fn, void *user) {
    // 64-bit so that extreme end points cannot overflow the differences.
    int64_t ddx = static_cast<int64_t>(x1) - x0, ddy = static_cast<int64_t>(y1) - y0;
    int sx = ddx > 0 ? 1 : (ddx < 0 ? -1 : 0), sy = ddy > 0 ? 1 : (ddy < 0 ? -1 : 0);
    int64_t dx = ddx < 0 ? -ddx : ddx, dy = ddy < 0 ? -ddy : ddy;
    // ex and ey collect each axis's share of a step, and an axis moves once its total exceeds m.
    // The first pass only fills them, since neither can exceed m yet; from then on the longer axis
    // moves every pass. From (0, 0) to (4, 2) the cells are (1, 0), (2, 1), (3, 1) and (4, 2).
    int64_t m = dx > dy ? dx : dy, ex = 0, ey = 0;
    int x = x0, y = y0;
    // The 64-bit counter can pass the largest int count, so the loop still ends there.
    for (int64_t i = 0; i <= count; ++i) {
        // The end test comes first, so a walk that starts on its end reports nothing.
        if (x == x1 && y == y1) return 0;
        ex += dx;
        ey += dy;
        if (ex > m) {
            x += sx;
            ex -= m;
        }
        if (ey > m) {
            y += sy;
            ey -= m;
        }
        if (i >= 1 && fn && fn(x, y, user)) return static_cast<int>(i);
    }
    return 0;
}

// --- colours

void calc_hex_to_rgb(float *out, int32_t hex) {
    CHECK_OR_RETURN(out);
    uint32_t h = static_cast<uint32_t>(hex);
    out[0] = static_cast<float>(((h >> 16) & 255) / 255.0L);
    out[1] = static_cast<float>(((h >> 8) & 255) / 255.0L);
    out[2] = static_cast<float>((h & 255) / 255.0L);
}

namespace {
// One channel as a byte, kept in 0..255 so it cannot spill into its neighbour.
int32_t channel_byte(float c) {
    ld v = std::trunc(static_cast<ld>(c) * 255);
    // Catches NaN along with zero and negatives, before the cast to an integer. Fractions are
    // dropped, so 0.5 becomes 127.
    if (!(v > 0)) return 0;
    return v > 255 ? 255 : static_cast<int32_t>(v);
}
}  // namespace

int32_t calc_rgb_to_hex(float r, float g, float b) {
    return (channel_byte(r) << 16) | (channel_byte(g) << 8) | channel_byte(b);
}

void calc_hsv_to_rgb(float *out, float h, float s, float v) {
    CHECK_OR_RETURN(out);
    if (s == 0) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    // An infinite or NaN hue counts as 0, because fmod could not bring it into range for the
    // switch below.
    ld hh = std::isfinite(h) ? std::fmod(static_cast<ld>(h), 360.0L) : 0;
    if (hh < 0) hh += 360;  // any negative hue, also below -360, turns into 0..360
    hh /= 60;
    ld i = std::floor(hh);
    ld f = hh - i;
    // Within a sixth of the wheel one channel holds v, one holds the low value p, and the third
    // falls as q or rises as t. Hue -30 at full saturation and value becomes 330, then 5.5, so f
    // is 0.5 and the colour is (1, 0, 0.5).
    float p = static_cast<float>((1 - static_cast<ld>(s)) * v);
    float q = static_cast<float>((1 - s * f) * v);
    float t = static_cast<float>((1 - (1 - f) * s) * v);
    float rgb[3];
    switch (static_cast<int>(i)) {
        case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
        case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
        case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
        case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
        case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
        default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
    }
    out[0] = rgb[0], out[1] = rgb[1], out[2] = rgb[2];
}

void rgb_mult(float *out, const float *a, const float *b) {
    CHECK_OR_RETURN(out && a && b);
    for (int i = 0; i < 3; ++i) out[i] = a[i] * b[i];
}

void rgba_mult(float *out, const float *a, const float *b) {
    CHECK_OR_RETURN(out && a && b);
    for (int i = 0; i < 4; ++i) out[i] = a[i] * b[i];
}

// Sums are not clamped and may exceed 1. Each channel depends only on its own inputs, so out may
// be a or b.
void rgb_add(float *out, const float *a, const float *b) {
    CHECK_OR_RETURN(out && a && b);
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void rgba_add(float *out, const float *a, const float *b) {
    CHECK_OR_RETURN(out && a && b);
    for (int i = 0; i < 4; ++i) out[i] = a[i] + b[i];
}

void angle_colour(float *out, float angle, float saturation, float brightness) {
    CHECK_OR_RETURN(out);
    // Three sine waves 120 degrees apart, scaled to 0..1, drive the channels: red peaks at 90,
    // blue at 210 and green at 330. Lower saturation blends the wave toward white through base,
    // and brightness scales the result, so saturation 0 gives an even grey.
    ld s = clamp01(saturation), b = clamp01(brightness), base = 1 - s;
    for (int k = 0; k < 3; ++k)
        out[k] = static_cast<float>(((sine_lookup(static_cast<double>(angle) + 120 * k) * 0.5L + 0.5L) * s + base) * b);
}
