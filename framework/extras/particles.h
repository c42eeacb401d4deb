// Particles: a fixed ring of short-lived visual effects with move and draw hooks,
// updated and depth-sorted once a tick, drawn by layer key.
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/extras/calc.h"

enum { PARTICLE_MAX = 1024, PARTICLE_FN_MAX = 128 };

// A move or draw hook. Draw hooks answer a value that particles_draw_ex passes on;
// the answer of a move hook is ignored.
struct PARTICLE;
typedef int32_t (*PARTICLE_FN)(PARTICLE *p);

// Camera callback: the drawing offset of a particle at (px, py) seen from (cx, cy).
typedef VEC2 (*PARTICLE_CAMERA_FN)(float px, float py, float cx, float cy);

// Indices of the built-in hooks in the particle function table; 0 is "none".
enum {
    PARTICLE_FN_NONE = 0,
    PARTICLE_FN_DEFAULT_UPDATE = 1,   // particle_default_update
    PARTICLE_FN_UPDATE_ACCEL3 = 2,    // particle_update_accel3
    PARTICLE_FN_DEFAULT_DRAW = 3,     // yellow 4-segment circle
    PARTICLE_FN_ALPHA_DRAW = 4,       // particle_default_alpha_draw
    PARTICLE_FN_ADDITIVE_DRAW = 5,    // particle_default_additive_draw
    PARTICLE_FN_FLASH_DRAW = 6,       // two coloured bars
    PARTICLE_FN_BUILTIN_COUNT = 7,
};

// One particle. Scripts read and write it through accessors and raw offsets, so it is
// standard-layout with fixed-width fields only; hooks are indices into the particle
// function table. A slot is in use while its update hook is non-zero.
// The ring is cleared by particles_init (title set-up, mission start, map switch).
struct PARTICLE {
    int32_t id;             // slot index
    int32_t start_tick;     // zov_ticks at creation
    int32_t drawn_tick;     // tick of the last drawing: once per tick
    int32_t spare0;
    int32_t target_id;      // thing followed by some hooks
    float pos_x, pos_y, pos_z;
    float vel_x, vel_y, vel_z;        // per tick
    float accel_x, accel_y, accel_z;  // per tick
    float angle;            // degrees
    float rotate;           // degrees per tick
    float scale, scalex, scaley;
    float grow, growx, growy;         // factors on the three scales every tick
    float hook_f;           // for the hooks
    int32_t flipx;          // flip argument of the sprite plot
    int32_t order;          // depth key
    int32_t info;           // for the hooks
    int32_t state;          // for the hooks
    int32_t hook_w;         // for the hooks
    int32_t frames, framerate;        // for animating hooks
    int32_t spriteid;       // engine sprite id
    int32_t spare1;
    int32_t global_colour;  // set: colour multiplies the pen colour, else replaces it
    float r, g, b, a;
    int32_t spare2[4];
    float end_r, end_g, end_b, end_a;
    int32_t colour_fade;    // set: colour moves to the end colour over the life
    int32_t wait;           // ticks before the particle starts
    int32_t ticks;          // remaining life
    int32_t spare3;
    int32_t total_ticks;    // life at the first update
    float fade_in, fade_out;          // lengths in ticks; 0 for none
    int32_t screen;         // drawn only by draw calls with the same screen flag
    int32_t update;         // move hook index; 0 marks a free slot
    int32_t draw;           // draw hook index
    int32_t hook_ref;       // for the hooks (a handle or an offset, never a pointer)
    int32_t hook_ref_w;     // for the hooks
    uint8_t layer;          // selects the draw call that draws it
};

static_assert(offsetof(PARTICLE, id) == 0);
static_assert(offsetof(PARTICLE, target_id) == 16);
static_assert(offsetof(PARTICLE, pos_x) == 20);
static_assert(offsetof(PARTICLE, vel_x) == 32);
static_assert(offsetof(PARTICLE, accel_x) == 44);
static_assert(offsetof(PARTICLE, angle) == 56);
static_assert(offsetof(PARTICLE, scale) == 64);
static_assert(offsetof(PARTICLE, grow) == 76);
static_assert(offsetof(PARTICLE, hook_f) == 88);
static_assert(offsetof(PARTICLE, flipx) == 92);
static_assert(offsetof(PARTICLE, order) == 96);
static_assert(offsetof(PARTICLE, info) == 100);
static_assert(offsetof(PARTICLE, hook_w) == 108);
static_assert(offsetof(PARTICLE, frames) == 112);
static_assert(offsetof(PARTICLE, spriteid) == 120);
static_assert(offsetof(PARTICLE, global_colour) == 128);
static_assert(offsetof(PARTICLE, r) == 132);
static_assert(offsetof(PARTICLE, end_r) == 164);
static_assert(offsetof(PARTICLE, colour_fade) == 180);
static_assert(offsetof(PARTICLE, wait) == 184);
static_assert(offsetof(PARTICLE, ticks) == 188);
static_assert(offsetof(PARTICLE, total_ticks) == 196);
static_assert(offsetof(PARTICLE, fade_in) == 200);
static_assert(offsetof(PARTICLE, screen) == 208);
static_assert(offsetof(PARTICLE, update) == 212);
static_assert(offsetof(PARTICLE, draw) == 216);
static_assert(offsetof(PARTICLE, hook_ref) == 220);
static_assert(offsetof(PARTICLE, layer) == 228);
static_assert(sizeof(PARTICLE) == 232);

extern int32_t max_particles;  // slots in use, 0..1024

// --- ring
void particles_init();                    // clears every slot and the cursor
void particles_set_max(int32_t count);    // clamped to 0..1024
PARTICLE *particle_new();                 // a fresh particle, or the zeroed dummy when full
void particle_free(PARTICLE *p);          // the slot is free at once
PARTICLE *particle_dummy();               // zeroes and returns the dummy
PARTICLE *particle_get(int32_t index);    // slot 0..1023; the zeroed dummy for a bad index
int32_t particle_id(const PARTICLE *p);   // slot index; -1 for a pointer outside the ring
int particle_is_valid(const void *p);     // points at a slot of the ring
int particle_is_active(const void *p);    // valid and in use
int32_t particles_active();               // live count

// --- function table (hooks are stored as indices)
int32_t particle_fn_register(PARTICLE_FN fn);  // index of fn, adding it when new; 0 when full
PARTICLE_FN particle_fn_get(int32_t index);    // null for 0 or a bad index

// --- per tick and drawing
void particles_update();
int32_t particles_draw_ex(int32_t screen, float cam_x, float cam_y, int32_t layer_key);
int32_t particles_draw(int32_t screen, float cam_x, float cam_y);
void particles_set_camera_offset_callback(PARTICLE_CAMERA_FN fn);
int32_t particles_order_count();          // entries of the drawing order built by the last update
int32_t particles_order_at(int32_t n);    // slot index of the n-th particle drawn; -1 past the end

// --- built-in hooks
int32_t particle_default_update(PARTICLE *p);
int32_t particle_update_accel3(PARTICLE *p);
float particle_pre_draw_and_fade(PARTICLE *p);  // sets the pen scales, returns the fade factor
int32_t particle_default_alpha_draw(PARTICLE *p);
int32_t particle_default_additive_draw(PARTICLE *p);

// --- ready-made effects
PARTICLE *particle_effect_sprite(float x, float y, int additive);  // caller sets the sprite id
void particle_effect_flash(float x, float y, float vx, float vy, float size, int kind);
