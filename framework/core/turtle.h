// The drawing pen: every sprite, polygon and text is placed by moving and turning it.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/sine.h"

// The global pen and its saved copy. Live for the whole run; callers save and
// restore the whole record around drawing that moves or recolours it.
struct TURTLE {
    double x, y, z;          // window pixels, y down; z is carried into vertices
    double scalex, scaley;   // applied to offsets and sprite sizes
    double angle;            // heading in degrees, 0 up, clockwise
    double m0, m1, m2, m3;   // -sin, cos, cos, sin of the heading; valid once turned
    float r, g, b, a;        // colour, each 0..1
};
static_assert(sizeof(TURTLE) == 96, "the pen is 24 words; scripts copy it whole");

extern TURTLE turtle;
extern TURTLE home_turtle;

// --- position and scale
void turtle_set_pos(double x, double y);  // scaled by the pen's scale
void turtle_set_pos_unscaled(double x, double y);
void turtle_set_posx_unscaled(double x);
void turtle_set_posy_unscaled(double y);
void turtle_set_scale(double sx, double sy);
void turtle_set_scalex(double sx);
void turtle_set_scaley(double sy);

// --- heading and moves (distances in pen units, times the scale)
void turtle_turn(double degrees);
void turtle_set_angle(double degrees);
void turtle_trans(double dx, double dy);  // dx to the pen's right, dy forward along the heading
void turtle_move(double distance);        // forward
void turtle_point_at(double x, double y); // heads at a window point
double turtle_angle_to(double x, double y);  // signed turn to face a point, -180..180
double turtle_dx();                       // the heading's unit vector (sin, -cos)
double turtle_dy();

// --- colour
void turtle_set_rgba(float r, float g, float b, float a);  // each clamped to 0..1
void turtle_set_rgb(float r, float g, float b);            // alpha 1

// --- saving
void turtle_set_home();  // pen -> home_turtle
void turtle_home();      // home_turtle -> pen
void turtle_reset();     // zero pen, angle 0 terms, home copy taken, then opaque white

// --- helpers shared by the drawing modules
inline float turtle_clamp01(float v) {  // NaN gives 0
    if (!(v > 0)) return 0;
    return v < 1 ? v : 1;
}
// The pen moves on a copy: the drawing loops keep a pen in registers instead of the global.
inline void turtle_pen_trans(TURTLE &pen, double dx, double dy) {
    double a = dx * pen.scalex, b = dy * pen.scaley;
    pen.x += a * pen.m1 + b * pen.m3;
    pen.y -= b * pen.m2 + a * pen.m0;
}
inline void turtle_pen_turn(TURTLE &pen, double degrees) {
    pen.angle += degrees;
    pen.m3 = sine_lookup(pen.angle);
    pen.m1 = pen.m2 = sine_lookup(pen.angle + 90);
    pen.m0 = sine_lookup(pen.angle + 180);
}
inline bool turtle_is_black(const TURTLE &pen) { return pen.r == 0 && pen.g == 0 && pen.b == 0; }  // as a shadow's pen
inline uint8_t turtle_color_byte(float v) { return static_cast<uint8_t>(turtle_clamp01(v) * 255.0f); }  // clamp, then * 255 truncated
// turtle_color_byte of four channels at once, without a branch a channel: the bytes r, g,
// b, a in memory order as one word.
inline uint32_t turtle_color_word(float r, float g, float b, float a) {
#if defined(__SSE2__)
    // max and min answer their second operand for NaN, as the clamp does.
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_setr_ps(r, g, b, a), _mm_setzero_ps()), _mm_set1_ps(1));
    const __m128i n = _mm_cvttps_epi32(_mm_mul_ps(v, _mm_set1_ps(255.0f)));
    const __m128i w = _mm_packs_epi32(n, n);  // 0..255: no saturation on either pack
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
#else
    typedef float F4 __attribute__((vector_size(16)));
    typedef int32_t I4 __attribute__((vector_size(16)));
    const F4 zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    F4 v = {r, g, b, a};
    v = v > zero ? v : zero;  // NaN too
    v = v < one ? v : one;
    const I4 n = __builtin_convertvector(v * 255.0f, I4);
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(n[k]);
    uint32_t w;
    std::memcpy(&w, bytes, 4);
    return w;
#endif
}
inline void turtle_color_bytes(float r, float g, float b, float a, uint8_t out[4]) {
    const uint32_t w = turtle_color_word(r, g, b, a);
    std::memcpy(out, &w, 4);
}
