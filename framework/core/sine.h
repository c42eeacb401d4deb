// The sine table: 8192 steps over 360 degrees, the program's one source of sines.
// Angles are degrees; 0 points up, y grows downwards: a direction is (sin a, -cos a).
#pragma once
#include <cmath>
#include <cstdint>

#include "framework/core/util.h"

enum { SINE_TABLE_SIZE = 8192 };

// Filled once by init_sine_table (zov_init); never changes afterwards.
extern float _sine_table[SINE_TABLE_SIZE];

void init_sine_table();

// Table index of an angle: deg * 8192/360 (single-precision constant) in extended
// precision, truncated toward zero, wrapped by AND 8191. NaN and huge angles
// saturate instead of overflowing.
inline int sine_index_extended(double deg) {
    long double p = static_cast<long double>(deg) * static_cast<long double>(22.755556f);
    int64_t i = std::fabs(p) < 4.0e18L ? static_cast<int64_t>(p) : sat_i64(static_cast<double>(p));
    return static_cast<int>(i & (SINE_TABLE_SIZE - 1));
}
// The same index. Sprites turn at every vertex, and extended arithmetic is slow. The double
// product p and the extended one are both roundings of the exact product, and rounding
// never crosses a number either format holds: so where p is not a whole number, the exact
// product and both roundings lie between the same two whole numbers and truncate alike.
// Whole products (and angles turned round more than 2^52 steps) take the long way.
inline int sine_index(double deg) {
    const double p = deg * static_cast<double>(22.755556f);
    if (std::fabs(p) < 0x1p52) {
        const int64_t i = static_cast<int64_t>(p);
        if (p != static_cast<double>(i)) return static_cast<int>(i & (SINE_TABLE_SIZE - 1));
    }
    return sine_index_extended(deg);
}
inline float sine_lookup(double deg) { return _sine_table[sine_index(deg)]; }
inline float cosine_lookup(double deg) { return _sine_table[sine_index(deg + 90.0)]; }
