// On-screen touch stick: a base and a knob dragged through the button that covers it.
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

struct BUTTON;

enum { STICK_MODE_FLOATING = 0, STICK_MODE_FREE = 1, STICK_MODE_FIXED = 2 };

// Owned by the screen that lays it out; stick_init clears it.
struct STICK {
    int32_t mode;             // STICK_MODE_
    int32_t active;           // 1 while a pointer holds it
    float centre_x, centre_y; // base in the fixed mode
    float base_x, base_y;
    float knob_x, knob_y;
    float distance;           // base to knob, after the update
    float angle;              // degrees 0..360, base to knob, 0 up
    float sector_offset;      // degrees added before the sector is found
    float sector_width;       // 360 / sectors; 0 without sectors
    float dead_zone;
    float radius;
    int32_t sector;
    int32_t sectors;          // count given to the last update
    int32_t read;             // cleared by stick_vector and stick_angle
    int32_t centred;          // within the dead zone
    int32_t spare;
    float colour1[4], outline1[4], colour2[4], outline2[4];  // for stick_draw_ex
};

// --- set-up and input
void stick_init(STICK *s);
int32_t stick_btn(BUTTON *b, int32_t msg);  // button callback; the stick is the button's data

// --- per tick and reading
void stick_update(STICK *s, int32_t sectors);
VEC2 stick_vector(STICK *s);         // unit direction, (0, 0) when centred or idle
VEC2 stick_scaled_vector(STICK *s);  // stick_vector times stick_scale
float stick_scale(STICK *s);         // 0..1 past the dead zone up to the radius
float stick_angle(STICK *s);         // -1 when idle

// --- drawing
void stick_draw_ex(STICK *s, float scale);
void stick_draw(STICK *s);
