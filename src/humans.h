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

// (end of the AI)

// --- the tick and player input; swings, throws, aim, animation; drawing (humans_tick.cpp, humans_anim.cpp, humans_draw.cpp)
struct CHARACTER;
struct SPRITE;
struct TILE;
struct VEC2;

// The tick (humans_tick.cpp)
int32_t human_action(THING *h, int32_t code, int32_t arg);  // the type callback of humans
void human_update(THING *h);                       // one tick of a human
int32_t human_input(THING *h);                     // controller or AI; answers .inside_id
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 1 when it acted on the door
void human_tick_reset();                           // the edge-leave delay and the death-sound tick
// Where player humans read their command words; null restores game_poll_all_cmds (tests).
typedef int32_t (*HUMAN_CMD_SOURCE)(int player, int arg, VEC2 *out);
void human_set_cmd_source(HUMAN_CMD_SOURCE fn);

// Swings, throws, aim and the animation step (humans_anim.cpp)
void human_do_anim(THING *h);
int32_t human_anim_weapon(THING *h);               // non-zero: the weapon animated itself
void human_do_swing_anim(THING *h);
int32_t human_do_melee_hit_check(THING *h, int32_t reach);  // id of the thing hit, 0 none
THING_HITCHECK *human_do_hit_check_ex(THING *h, int32_t reach, float power, int melee);
void do_throw(THING *h);
void human_do_throw_anim(THING *h);
void human_do_smash_anim(THING *h);
void human_try_flip(THING *h);
void human_aiming(THING *h);
void human_face_towards_thing_ex(THING *h, THING *t, float easing);  // easing 0 keeps the aim
void human_face_towards_thing(THING *h, THING *t);
void human_face_towards_pos(THING *h, float x, float y);
float human_target_ranged_accuracy(THING *h, int32_t target);  // 0..1
float human_target_accuracy_radius(THING *h, int32_t target);  // reticle radius, pixels
void human_show_reticle(THING *h);
void human_drop_shell(THING *h);
void human_anim_walk(THING *h);
void human_anim_reset();                           // the footstep-per-tick guard

// Drawing at the pen (humans_draw.cpp); glow is the sprite batch, 0 normal, 1 additive
void human_draw(THING *h, int glow);
void human_draw_human_ex(THING *h, CHARACTER *c, int glow);
void human_draw_head_ex2(THING *h, int turnframe, int flip, int glow, int shift, int second_pass);
void human_char_draw_head(CHARACTER *c, int turnframe, int flip, int glow);  // menu portraits
SPRITE *human_head_spr(THING *h, CHARACTER *c);
float human_breath(THING *h);                      // -1..0
float *human_char_skin_colour(float *out, const CHARACTER *c);  // rgba
float *human_char_hair_colour(float *out, const CHARACTER *c);
float *human_skin_colour(float *out, THING *h);    // with the fatigue flush

// (end of the tick and drawing)
