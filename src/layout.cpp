/*
 * Turns the window size into an integer-like drawing scale and the scaled size the game lays
 * itself out in. All results are kept in globals.
 */
#include "src/layout.h"

#include <cmath>

#include "framework/core/util.h"

float global_scale = 0.0f;
float base_scale = 0.0f;
int landscape = 0;
int scaled_w = 0, scaled_h = 0;
int last_w = 0, last_h = 0;
int last_window_w = 0, last_window_h = 0;

namespace {

constexpr float kMinScale = 2.0f;

// A scale of 0 would divide by zero on a small window; every step keeps at least 1.
void scale_step(float delta, float width, float height) {
    global_scale = std::fmax(1.0f, global_scale + delta);
    scaled_w = sat_i32(width / global_scale);
    scaled_h = sat_i32(height / global_scale);
}

}  // namespace

void layout_reset() {
    global_scale = base_scale = 0.0f;
    landscape = scaled_w = scaled_h = last_w = last_h = last_window_w = last_window_h = 0;
}

// A first guess aims at about 400 units on the longer side, then single steps correct it. For 1920
// by 1080, 4.8 rounds to 5 and gives a width of 384; that is over 320, so the scale becomes 6 and
// the area 320 by 180.
void layout_compute(float width, float height) {
    last_w = sat_i32(width);
    last_h = sat_i32(height);
    if (last_w > last_h) {
        landscape = 1;
        global_scale = std::fmax(1.0f, roundf(static_cast<float>(last_w / 400.0)));
        if (height / global_scale < 160.0f) global_scale = std::fmax(1.0f, global_scale - 1.0f);
    } else {
        landscape = 0;
        global_scale = std::fmax(1.0f, roundf(static_cast<float>(last_h / 400.0)));
    }
    scale_step(0.0f, width, height);
    if (scaled_w > 320) scale_step(1.0f, width, height);
    if (scaled_w < 240) scale_step(-1.0f, width, height);
    if (scaled_h < 160) scale_step(-1.0f, width, height);
    if (global_scale < kMinScale) global_scale = kMinScale;
    scale_step(0.0f, width, height);
    base_scale = global_scale;
}

int layout_size_changed(float width, float height) {
    return width != static_cast<float>(last_w) || height != static_cast<float>(last_h);
}

int layout_window_w() { return last_w; }
int layout_window_h() { return last_h; }

// Grows the window by 22.5% of the desktop width and starts again small when it no longer fits. On
// 1920 the step is 432: 1000 becomes 1432, but 1864 would pass the desktop, so it wraps to 960 by
// 540.
void layout_next_window_size(int desktop_w, float window_w, int *out_w, int *out_h) {
    int step = sat_i32((desktop_w / 4) * 0.9);
    int next = sat_i32(window_w) + step;
    int w = desktop_w >= next ? next : step;
    int h;
    if (w < 960) {
        w = 960;
        h = 540;
    } else {
        h = sat_i32(w * 0.5625);
    }
    if (out_w) *out_w = w;
    if (out_h) *out_h = h;
}
