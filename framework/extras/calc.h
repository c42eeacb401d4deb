// Small math library: angles through the sine table, vectors, overlap tests,
// the line walk, kinematics and colours. Angles are degrees, 0 up, clockwise,
// y grows downwards: the direction of angle a is (sin a, -cos a).
// Stored values are floats; intermediates are formed in long double.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "framework/core/sine.h"

struct VEC2 {
    float x, y;
};
struct VEC3 {
    float x, y, z;
};
static_assert(std::is_standard_layout_v<VEC2> && sizeof(VEC2) == 8);
static_assert(std::is_standard_layout_v<VEC3> && sizeof(VEC3) == 12);

// Called by calc_bresenham for each cell after the start; non-zero stops the walk.
typedef int (*CALC_CELL_FN)(int x, int y, void *user);

// --- angles and directions
void calc_xy(float angle, float length, float *x, float *y);  // (length sin a, -length cos a)
// Inline, as is normalize below: the movers ask for thousands a tick.
inline VEC2 calc_angle_xy(float angle, float length) {
    return {static_cast<float>(static_cast<long double>(length) * sine_lookup(angle)),
            static_cast<float>(-static_cast<long double>(length) * cosine_lookup(angle))};
}
float calc_fatan2(float y, float x);  // fast atan2 in radians
// Angle of a vector, -90..270.
inline float calc_angle_to_point(float x, float y) {
    return static_cast<float>(calc_fatan2(y, x) * 57.29577951308232L + 90);
}
float calc_angle_to(float from, float to);        // signed shortest turn, -180..180
int calc_angle_sector(float angle, int n);        // index of n equal sectors, sector 0 centred on 0
float calc_sector_angle(float angle, int n);      // angle snapped to the nearest sector centre, 0..360
float calc_rel_dir_x(float x0, float y0, float x1, float y1);  // dx over the larger of |dx|, |dy|
float calc_rel_dir_y(float x0, float y0, float x1, float y1);

// --- scalars and series
float sign(float v);  // -1 for negatives, else +1 (also for -0)
int sign_int(int v);
float calc_fsqrt(float x);  // fast approximate square root
int32_t calc_gcd(int32_t a, int32_t b);
int64_t calc_summation(int32_t n);  // n (n + 1) / 2
float calc_geometric_series_sum(float a, float r, int32_t n);
float calc_dist_sqr(float x1, float x2, float y1, float y2);  // the x pair first, then the y pair
float calc_dist(float x1, float x2, float y1, float y2);
int calc_is_circle_collide(float x1, float y1, float r1, float x2, float y2, float r2);  // touching counts
float calc_catmullrom_spline(float t, float p0, float p1, float p2, float p3);

// --- kinematics on one axis (per tick, per tick squared, ticks)
float calc_axis_pos_in_time(float velocity, float start, float acceleration, int32_t t);
float calc_axis_vel_for_time_and_pos(float start, float end, float acceleration, int32_t t);
int32_t calc_time_to_axis_intercept(float a, float b, float c, float d);  // 0 when b - d < 1
float calc_flight_time(float distance, float speed);
float calc_vel_for_flight_time(int32_t n, float x);

// --- 2-D vectors by value
// Inline: the movers' steering builds several of these per step.
inline VEC2 vecxy(float x, float y) { return {x, y}; }
inline VEC2 add(VEC2 a, VEC2 b) { return {a.x + b.x, a.y + b.y}; }
inline VEC2 sub(VEC2 a, VEC2 b) { return {a.x - b.x, a.y - b.y}; }
inline VEC2 mult(VEC2 a, float s) { return {a.x * s, a.y * s}; }
float dot(VEC2 a, VEC2 b);
float cross2d(VEC2 a, VEC2 b);
VEC2 normal2d(VEC2 a);  // (-y, x)
float magnitude_squared(VEC2 a);
float magnitude(VEC2 a);
namespace calc_detail {
// True when a double quotient of the unit vector's could round to another
// float than the long double one does. Each is within three units of its own
// last place of the true value, so they round alike unless the double lies
// within a few of its units of a float's rounding point (or below the least
// normal float, where the float's step is fixed).
inline bool near_float_rounding_point(double q) {
    if (!(std::fabs(q) >= 0x1p-125)) return true;
    const uint64_t low = std::bit_cast<uint64_t>(q) & ((uint64_t{1} << 29) - 1);
    constexpr uint64_t tie = uint64_t{1} << 28;
    return (low > tie ? low - tie : tie - low) <= 64;
}
}  // namespace calc_detail

// The zero vector stays zero.
inline VEC2 normalize(VEC2 a) {
    // The square is exact in double too; only the rare quotient next to a
    // float's rounding point needs the long double.
    const double md = static_cast<double>(a.x) * a.x + static_cast<double>(a.y) * a.y;
    if (md > 0.0 && md < HUGE_VAL) {
        const double sd = std::sqrt(md), qx = a.x / sd, qy = a.y / sd;
        if (!calc_detail::near_float_rounding_point(qx) && !calc_detail::near_float_rounding_point(qy))
            return {static_cast<float>(qx), static_cast<float>(qy)};
    }
    long double m = static_cast<long double>(a.x) * a.x + static_cast<long double>(a.y) * a.y;
    if (!(m > 0)) return {0, 0};
    m = std::sqrt(m);
    return {static_cast<float>(a.x / m), static_cast<float>(a.y / m)};
}

// --- 3-D vectors into an output record
void vecxyz(VEC3 *out, float x, float y, float z);
void add3(VEC3 *out, const VEC3 *a, const VEC3 *b);
void sub3(VEC3 *out, const VEC3 *a, const VEC3 *b);
void mult3(VEC3 *out, const VEC3 *a, float s);
float dot3(const VEC3 *a, const VEC3 *b);
void cross3d(VEC3 *out, const VEC3 *a, const VEC3 *b);
float mag3_squared(const VEC3 *a);
float mag3(const VEC3 *a);
void norm3(VEC3 *out, const VEC3 *a);

// --- circles, boxes, segments, capsules (a box is two corners in any order)
VEC2 calc_diff_to_circle(float px, float py, float cx, float cy, float r);  // step to the edge, 0 inside
VEC2 calc_nearest_point_in_circle(float px, float py, float cx, float cy, float r);
VEC2 calc_diff_to_circle_edge(float px, float py, float cx, float cy, float r);  // also from inside
VEC2 calc_nearest_point_on_circle_edge(float px, float py, float cx, float cy, float r);
VEC2 calc_nearest_point_in_box(float px, float py, float x1, float y1, float x2, float y2);
VEC2 calc_nearest_point_on_box_edge(float px, float py, float x1, float y1, float x2, float y2);
VEC2 calc_diff_circle_vs_box(float cx, float cy, float r, float x1, float y1, float x2, float y2);  // always 0
int test_circle_vs_point(float cx, float cy, float r, float px, float py);  // strictly inside
int test_circle_vs_aabb(float cx, float cy, float r, float x1, float y1, float x2, float y2);
VEC2 calc_nearest_point_on_line_segment(float px, float py, float ax, float ay, float bx, float by);
// On overlap writes nearest segment point minus centre to out (when given) and returns 1.
int test_circle_vs_line_segment(float cx, float cy, float r, float ax, float ay, float bx, float by, VEC2 *out);
int test_circle_vs_capsule(float cx, float cy, float r, float ax, float ay, float bx, float by, float cr,
                           VEC2 *out);
// The push that separates circle 1 from circle 2 (negative when apart).
VEC2 calc_diff_circle_vs_circle(float x1, float y1, float r1, float x2, float y2, float r2);
void calc_diff3_circle_vs_circle(VEC3 *out, const VEC3 *c1, float r1, const VEC3 *c2, float r2);

// --- line walk: reports each cell after the start, at most count cells.
// Returns the step at which the callback said stop, else 0.
int calc_bresenham(int x0, int y0, int x1, int y1, int count, CALC_CELL_FN fn, void *user);

// --- colours (channels 0..1; RGB out holds 3 floats, RGBA out 4)
void calc_hex_to_rgb(float *out, int32_t hex);          // 0xRRGGBB
int32_t calc_rgb_to_hex(float r, float g, float b);      // each channel clamped to 0..255
void calc_hsv_to_rgb(float *out, float h, float s, float v);  // hue in degrees
void rgb_mult(float *out, const float *a, const float *b);
void rgba_mult(float *out, const float *a, const float *b);
void rgb_add(float *out, const float *a, const float *b);
void rgba_add(float *out, const float *a, const float *b);
void angle_colour(float *out, float angle, float saturation, float brightness);  // a hue wheel by angle
