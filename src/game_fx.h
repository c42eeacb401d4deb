// World effects of a mission: the particle factory (culled against the view,
// only on the map on view), floating texts and reports over things, fire,
// smoke, dust, splashes, hit sparks, rain, flies, broken pieces and floor
// debris, sounds placed at things with distance volume, and a few
// thing-to-thing queries. Effects draw from a generator of their own, so they
// never move the game's. Main thread only, except fly_fx (audio thread).
#pragma once
#include <cstdint>

#include "framework/core/synth_effects.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"

struct THING;

// Sprite offsets in the particle sheet.
enum {
    FX_SPR_PLAIN = 0,
    FX_SPR_SPARK = 4,
    FX_SPR_RAIN = 8,
    FX_SPR_EMBER = 15,
    FX_SPR_SMOKE = 44,
    FX_SPR_FLAME = 46,
    FX_SPR_TONGUE = 47,
    FX_SPR_RING = 78,
    FX_SPR_DOT = 83,
    FX_SPR_FLY = 84,
    FX_SPR_LINE = 118,
};

extern SYNTH_EFFECT_STATE *game_thing_last_fx;  // last slot started by a thing sound, or the dummy

// --- module state
void game_fx_reset();  // dummies, last sound, crackle tick, the effects' generator (tests)
uint32_t *game_fx_seed();  // the effects' own generator

// --- factory: the dummy (writable, without effect) when declined
PARTICLE *game_particle_ex(float x, float y, int additive, int cull);
PARTICLE *game_particle(float x, float y, int additive);
PARTICLE *game_particle_dot(float x, float y, float r, float g, float b, float a);  // unculled, 1 tick
PARTICLE *game_particle_circle(float x, float y, float radius, int additive);

// --- floating texts: the text lives in the mission pad at .hook_ref, its
// length in .hook_w, its typed length in .framerate; the text scale is the
// particle's .scale (.hook_ref_w is a report's keep flag, src/thing.h)
PARTICLE *game_float_text(const char *text, float x, float y, int ticks);
PARTICLE *float_text(const char *text, float x, float y, int ticks);
// A text of a screen of its own (the title, the editors), not of the world: made
// whatever map is on view, on the layer that screen draws (SCREEN_TEXT_LAYER).
constexpr int SCREEN_TEXT_LAYER = 10;
PARTICLE *screen_float_text(const char *text, float x, float y, int ticks);
int32_t game_update_type_text(PARTICLE *p);
PARTICLE *thing_message(THING *t, const char *text, int n);    // "%s %+d" when n is not 0
// Tests: sees every report asked for, with its text, ticks and state.
typedef void (*game_fx_report_tap)(const THING *t, const char *text, int ticks, int state);
void game_fx_set_report_tap(game_fx_report_tap tap);
PARTICLE *thing_report_ex(THING *t, const char *text, int ticks, int state);  // frees the previous report
PARTICLE *thing_report(THING *t, const char *text, int ticks);
PARTICLE *thing_say(THING *t, const char *text);
void thing_cancel_report(THING *t);
PARTICLE *thing_dbg_report(THING *t, const char *text);       // the dummy

// --- fire (f: the size factor; the burning update uses 0.5)
PARTICLE *flame_base(THING *t, float f);  // null when throttled
PARTICLE *thing_ember_effect(THING *t, float f);
PARTICLE *thing_flame_effect(THING *t, float f);
PARTICLE *thing_lick_effect(THING *t, float f);
void thing_burn_effect(THING *t);
void burn_sound(THING *t);

// --- smoke, dust, water
PARTICLE *game_gas_smoke_xy(float x, float y);
PARTICLE *game_gas_smoke_me(THING *t);
PARTICLE *game_dust_me(THING *t);
void thing_splash_effect_ex(THING *t, float dy, int rings, int ticks);
void thing_splash_effect(THING *t, float dy);

// --- sparks
void game_hit_spark(float x, float y, float dx, float dy, float r, float g, float b, float power, int sprite,
                    int additive);
void game_thing_hit_spark(THING *t, float r, float g, float b, float power, int additive);

// --- rain and flies
PARTICLE *rain_particle();
PARTICLE *thing_spawn_fly_particle(THING *t);
int32_t fly_fx(SYNTH_EFFECT_STATE *fx);  // the buzz patch (audio thread)

// --- pieces, settling as floor debris
void game_shatter_thing(THING *t, float power);
void game_shatter_spriteid_3d(int32_t sprite, float x, float y, float z, float vx, float vy, float vz, int flip,
                              float power, float r, float g, float b);
void game_shatter_spriteid(int32_t sprite, float x, float y, float vx, float vy, int flip, float power, float r,
                           float g, float b);
void game_bits_from_spriteid_3d(int32_t sprite, float x, float y, float z, float vx, float vy, float vz,
                                int count, float speed, float r, float g, float b, float a);
// The callers pass a direction too; the bits take their own.
void game_bits_from_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t count, float speed,
                             float angle);
void game_bits_from_thing(THING *t, float x, float y, float z, int count, float speed);
void game_chunks_from_thing(THING *t, float x, float y, float z, int count, float speed);
PARTICLE *game_bits_sprite_ex(float x, float y, int32_t sprite, int count, float speed, int wait_step,
                              PARTICLE_FN update);  // the last made
PARTICLE *game_bits_sprite(float x, float y, int32_t sprite, int count, float speed, int wait_step);
int game_debris_try_drop(PARTICLE *p, int slot);  // 1 when the tile took it

// --- sounds at things and points
float thing_vol(THING *t);
float pos_vol(float x, float y);
SYNTH_EFFECT_STATE *sound_dummy();
SYNTH_EFFECT_STATE *thing_sound_ruffle(THING *t, float freq, float freq2, int decay);
SYNTH_EFFECT_STATE *thing_sound_ruffle_ex(THING *t, float freq, float freq2, int decay, int priority);
SYNTH_EFFECT_STATE *thing_sound_noise(THING *t, float freq, int decay);
SYNTH_EFFECT_STATE *thing_sound_pip(THING *t, float pitch, int decay);
SYNTH_EFFECT_STATE *thing_sound_pulse(THING *t, float pitch, int decay);
SYNTH_EFFECT_STATE *thing_sound_thump_ex(THING *t, float freq, int priority);
SYNTH_EFFECT_STATE *thing_sound_thump(THING *t, float freq);
SYNTH_EFFECT_STATE *thing_sound_shred(THING *t, float pitch, int release);
SYNTH_EFFECT_STATE *thing_sound_ringmod(THING *t, float pitch, int decay);
SYNTH_EFFECT_STATE *thing_sound_fm_sweep(THING *t, float from, float to, float value);
SYNTH_EFFECT_STATE *thing_sound_crunch(THING *t);
SYNTH_EFFECT_STATE *thing_effect(THING *t, SYNTH_EFFECT_FN patch);
SYNTH_EFFECT_STATE *thing_effect_ex(THING *t, SYNTH_EFFECT_FN patch, int priority);

// --- thing queries
int thing_is_line_clear_ex(THING *t, float x, float y, int kind, float *distance);  // 1 clear
VEC2 thing_diff_thing(const THING *a, const THING *b);
VEC2 thing_diff_thing_edges(const THING *a, const THING *b);
int is_walkoverable_by(const THING *a, const THING *b);  // a stood on, b the walker
int flipx(const THING *t);                               // 1 flipped, else -1
void thing_stun(THING *t, int n);

// --- alerts
void game_alert_here(float x, float y, float strength, int flag);  // flag: the rooms behind link doors too
