// The AI's shared searches for moving actors: is a point walkable, how far a
// straight line stays walkable, and where to step next to get around what is
// in the way. Walkability is the humans' planning test. Main thread only.
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

struct THING;

// Non-zero: the AI leaves marker particles (set by a script word; 0 normally).
extern int32_t game_debug_ai_vis;

void ai_common_reset();  // the debug switch off (tests)

// --- line scans from one point toward another; the longer axis sets the step count
float ai_scan_los(THING *t, float fx, float fy, float tx, float ty, float step, int count);  // walkable fraction
int ai_scan_los_steps_ex(THING *t, float fx, float fy, float tx, float ty, float step, int count, int *reached);
int ai_scan_los_steps(THING *t, float fx, float fy, float tx, float ty, float step, int count);

// --- where to head: a point, or (0, 0) when none
VEC2 ai_get_good_destpos_ex(THING *t, float tx, float ty, float side_angle, int line, float dist, float extra);
VEC2 ai_get_good_destpos(THING *t, float tx, float ty, float side_angle, int line, float dist, float extra);
// The steering fan: its step length cycles from 8 down to 4 pixels over 8
// ticks of the game clock; a wider fan or a shorter step gives more rays.
float ai_fan_step();
int ai_fan_rays(float fan, float step);
// The steering fan: the mover's position plus its smoothed steering vector.
VEC2 ai_get_good_destpos_scan_ex(THING *t, float tx, float ty, float fan, float mass, int steps);
VEC2 ai_get_good_destpos_scan(THING *t, float tx, float ty, float fan);  // mass limit 10, 8 steps a ray
