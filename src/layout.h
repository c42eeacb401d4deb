// The whole-number screen scale and the logical screen size that every
// screen lays out on, taken from the window size.
#pragma once
#include <cstdint>

extern float global_scale;  // a whole number, at least 2; the pen's scale
extern float base_scale;    // global_scale as the last layout left it
extern int landscape;       // 1 when the window is wider than high
extern int scaled_w, scaled_h;  // the window size divided by global_scale, truncated
extern int last_w, last_h;      // the window size the layout was last computed for
extern int last_window_w, last_window_h;  // the last size asked of a window, 0 until one was

// --- the scale
void layout_reset();                       // every value above back to 0
void layout_compute(float width, float height);  // the scale for a window of that size
int layout_size_changed(float width, float height);  // 1 when it differs from last_w, last_h
int layout_window_w();                     // last_w: the window's width as last seen
int layout_window_h();

// --- window sizes
// The next size of the window-size cycle, from the desktop width and the
// present window width.
void layout_next_window_size(int desktop_w, float window_w, int *out_w, int *out_h);
