#pragma once
// Humans: the party's members and the other survivors on a mission map.

#include <cstdint>

#include "src/thing.h"

// --- making, player slots, hits and damage, loot and use offers (humans.cpp)
// --- human effects, icons and floor debris (humans_fx.cpp)

// (end of making and effects)

// --- weapons in hand; use, carry, loot and doors (humans_use.cpp)

// (end of weapons in hand and use)

// --- the AI, line of sight and destination searches, following and paths (humans_ai.cpp, ai_common.cpp)
// Humans no player drives: one AI step a tick, acting through the same
// command bits, move direction, aim and use choices as a player.
struct CHARACTER;
struct VEC2;
void human_ai(THING *h);
float threat_score(float count_base, THING *h);  // 0..1; 0 without threat
float follow_dist(THING *h);                     // 0 when it follows nothing
int is_within_allowed_attack_area(THING *h, float x, float y);
THING *human_my_leader(THING *h);                // the followed thing, ids 1..599 only

// --- weapon values the AI picks and swaps by
int guns_carried(const CHARACTER *c, int with_ammo);
int no_ai_use_slot_weapon(const CHARACTER *c, int slot);
float melee_weapon_score(THING *h, int weapon);  // -1 for a weapon the AI leaves alone
float my_melee_slot_score(const CHARACTER *c, THING *h, int slot);
int best_melee_weapon_carried_ex(const CHARACTER *c, THING *h, int worst, int *slot);  // slot 1-based, 0 none
float melee_weapon_pickup_score(const CHARACTER *c, THING *h, THING *item);
int check_against_best_melee(const CHARACTER *c, THING *h, THING *item);
void request_swap(THING *h);                     // at the reaction moment only
int try_swap_worst_melee(const CHARACTER *c, THING *h);

// --- keeping away
int avoid_point(THING *h, float px, float py, float ox, float oy, float r);  // 1 when .destpos moved
int back_off_from_thing(THING *h, THING *other, float r);
int need_space(float x0, float y0, float x1, float y1, float r);

// --- following, wandering and paths
int follow_leader(CHARACTER *c, THING *h);       // 1 while following this tick
void follower_actions(CHARACTER *c, THING *h);   // in and out of containers, doors
void wander_actions(CHARACTER *c, THING *h);
int pathfind(THING *h, int stamp);               // 1 when a goal-map step was taken
int try_open_door(THING *h);
VEC2 find_doors(float x, float y, float angle);  // a door near the point 80 px ahead, or (0, 0)

// (end of the AI)

// --- the tick and player input; swings, throws, aim, animation; drawing (humans_tick.cpp, humans_anim.cpp, humans_draw.cpp)

// (end of the tick and drawing)
