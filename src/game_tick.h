// The heartbeat of a mission: the three screen states of the mission view
// (starting, running, game over), the per-frame update at the logic rate,
// the pass over every thing (buckets, occupancy, counters, burning, the
// type's tick), the mission clock with its day-part events and the edge
// spawner, the 16 mission timers, fast-forward, and the reduced update of
// the world behind the title screens. Main thread only.
#pragma once
#include <cstdint>

#include "framework/core/state.h"
#include "framework/extras/calc.h"

struct MISSION_TIMER;

extern STATE game_start_mission_state;    // enter: lays out, switches to running, starts the mission
extern STATE game_running_mission_state;  // the mission; its leave stops every sound
extern STATE game_over_state;

// Module state, zeroed by game_tick_reset.
extern int32_t touch_cmd;          // command bits the touch buttons set this frame
extern int32_t title_reset;        // the next title update unpickles the title map's zombies
extern MISSION_TIMER *cur_timer_;  // the timer whose handler runs, or the one last started
extern uint32_t spawn_accumulator; // edge spawns: one is tried above 1199

void game_tick_reset();  // tests: every module value to 0

// --- the mission screen
void game_mission_layout();  // the mission's buttons (touch controls, pause)
void game_mission_update();  // the update hook of both mission states

// --- one simulated tick
void game_update_simulation();  // the mission frame's simulation: held by a resume pause
void game_update_things();
void game_update_state();    // clock, day-part events, edge spawning
void game_update_maps();
void game_clear_buckets();   // only maps that held things last tick
void game_simulate(int count);  // fast-forward: no lighting, particles, timers or camera

// --- the world behind the title screens
void game_title_update();
VEC2 game_title_camera_pos();

// --- mission timers
MISSION_TIMER *game_add_mission_timer(int ticks, uint32_t handler);  // null when full or without handler
void game_reset_mission_timer(MISSION_TIMER *t);
void game_clear_timers();
void game_update_mission_timers();

// --- requests from screens and scripts
void game_pop_the_trunk();
void game_set_resume_pause(int ticks);
int32_t game_resume_pause();
