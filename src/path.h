// Goal maps: distance fields over the selected map, per 16-pixel tile and per
// 8-pixel quad, kept in the tiles' goal bytes (0 a goal, 255 unreached),
// relaxed by sweeps with a caller-supplied cost, and walked downhill by the
// steepest-descent pickers. Main thread only.
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

// The cost of stepping onto the cell whose centre is at the pixel point;
// 0, below 0 or not a number: the cell cannot be entered. A relaxation asks
// it once a cell, row by row, before its sweeps: the map holds still meanwhile.
typedef float (*PATH_COST_FN)(float x, float y);

constexpr uint8_t PATH_UNREACHED = 255;

void path_reset();  // no cost callbacks, sweep orders 0 (tests)

// --- cost callbacks (none: every cell costs 1)
void path_set_check_func(PATH_COST_FN fn);
void path_set_quad_check_func(PATH_COST_FN fn);

// --- goals and values (values clamped to 0..255)
void path_reset_goal_map(int tag);   // every tile and quad unreached, every tile tagged
void path_set_goal_tiles(int kind, int value);
void path_set_goal_pos(int tx, int ty, int value);
void path_set_weight_quad(int qx, int qy, int value);
int path_get_weight_quad(int qx, int qy);  // 255 outside the map

// --- relaxing: each answers the number of sweeps until nothing changed
int minify_surround4(int tx, int ty);       // one tile; answers its changes
int minify_surround4_quad(int qx, int qy);  // one quad
int path_calc_goal_map();
int path_calc_goal_map_quad();

// --- steps downhill: each component -1, 0 or 1
VEC2 path_pick_lowest_dir_8way(int tx, int ty);       // 0, 0 unless a neighbour is lower than the cell
VEC2 path_pick_lowest_dir_8way_quad(int qx, int qy);
VEC2 path_pick_lowest_dir_8way2(int tx, int ty);      // lowest of the four, whatever the cell holds
VEC2 path_pick_lowest_dir_4way(int tx, int ty);
