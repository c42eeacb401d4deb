// The game's sounds: starters that claim an effect slot, hold it until the tick's sounds
// are released together, and the patches that play them on the audio thread; the echo
// laid over the whole mix.
//
// Starters run on the game thread. Each claims at the pending priority (then back to 0),
// holds the slot (sync_wait 1) and writes its fields; the caller may change any field
// before sound_effects_post_all lets the audio thread start them. A declined claim gives
// the synthesizer's dummy record, whose fields may be written without effect: never null.
#pragma once
#include <cstdint>

#include "framework/core/synth_effects.h"

// --- module state
void sounds_reset();  // pending priority, shepard, echo (off, silent, decay 0.5), mission flag
SYNTH_EFFECT_STATE *sound_last_claimed();  // the slot (or dummy) the last claim handed out; null after a reset
int32_t sound_claim_count();               // claims since the last reset
// Tells tap of every claim just before it is made, so the last claim's slot is still
// as its starter left it (tests log the sounds with it).
void sound_set_claim_tap(void (*tap)(SYNTH_EFFECT_FN patch));

// --- claiming, hold and release
int sound_effect_next_priority(int p);  // the next starter claims at p; returns p
SYNTH_EFFECT_STATE *sound_effect(SYNTH_EFFECT_FN patch);                 // at the pending priority
SYNTH_EFFECT_STATE *sound_effect_ex(SYNTH_EFFECT_FN patch, int priority);
SYNTH_EFFECT_STATE *sound_effect_ready(SYNTH_EFFECT_STATE *slot);  // releases one slot at once
void sound_effects_post_all();  // releases every slot: the tick's sounds start together

// --- starters (arguments as the sound kinds take them; 0 often means the kind's default)
SYNTH_EFFECT_STATE *sound_noise(float freq, int decay);
SYNTH_EFFECT_STATE *sound_thump(float freq);
SYNTH_EFFECT_STATE *sound_thump_ex(float freq, int priority);
SYNTH_EFFECT_STATE *sound_shred(float pitch, int release);
SYNTH_EFFECT_STATE *sound_pip(float pitch, int decay);
SYNTH_EFFECT_STATE *sound_fm(float freq, float freq2, float value);
SYNTH_EFFECT_STATE *sound_ringmod(float pitch, int decay);
SYNTH_EFFECT_STATE *sound_warble(SYNTH_EFFECT_FN hook);  // hook: called once a beat; null for none
SYNTH_EFFECT_STATE *sound_dtmf(int column, int row, float length);
SYNTH_EFFECT_STATE *sound_rumble(float seconds);
SYNTH_EFFECT_STATE *sound_duty_pulse(float freq);
SYNTH_EFFECT_STATE *sound_ruffle(float freq, float freq2, int decay);
SYNTH_EFFECT_STATE *sound_ruffle_ex(float freq, float freq2, int decay, int priority);
SYNTH_EFFECT_STATE *sound_crunch();
SYNTH_EFFECT_STATE *sound_fm_growl(float freq);
SYNTH_EFFECT_STATE *sound_creepy(float freq);
SYNTH_EFFECT_STATE *sound_creepy_swell(float freq);  // the slow low swell of a death and the script word; priority 1
SYNTH_EFFECT_STATE *sound_pulse(float pitch, int decay);
SYNTH_EFFECT_STATE *sound_pulse_ex(float pitch, int decay, int priority);
SYNTH_EFFECT_STATE *sound_organ(float pitch, int decay);
SYNTH_EFFECT_STATE *sound_sing(uint32_t seed, float seconds, int shift);    // seed: the voice
SYNTH_EFFECT_STATE *sound_babble(uint32_t seed, float seconds, int shift);  // shift 1: higher voice
SYNTH_EFFECT_STATE *sound_glass();
SYNTH_EFFECT_STATE *sound_catmew();
SYNTH_EFFECT_STATE *sound_bzinkt();
SYNTH_EFFECT_STATE *sound_fm_sweep(float from, float to, float value);
SYNTH_EFFECT_STATE *sound_pwm(float freq, float freq2, int decay);
SYNTH_EFFECT_STATE *sound_goat();              // priority 0, the pending one left alone
SYNTH_EFFECT_STATE *sound_crushed_triangle();  // priority 0, the pending one left alone
// on: starts the endless falling tone (the dummy while one runs); off: lets it fade out.
SYNTH_EFFECT_STATE *sound_shepard(int on);

// --- the global echo
// delay in seconds, decay 0..1, rate in samples a second; off empties the ring.
void sound_set_global_echo(int on, float delay, float decay, float rate);
void feedback_effect(int16_t *buffer, int frames, int rate);  // the post-mix hook (audio thread)

// --- the car's engine: it plays only while a mission runs
void sound_set_mission_running(int flag);  // set by the running-mission state
int sound_mission_running();

// --- patches (audio thread; each builds only its own slot's nodes)
int32_t sound_noise_fx(SYNTH_EFFECT_STATE *fx);
int32_t sound_thump_fx(SYNTH_EFFECT_STATE *fx);
int32_t shred_effect(SYNTH_EFFECT_STATE *fx);
int32_t pip_effect(SYNTH_EFFECT_STATE *fx);
int32_t fm_effect(SYNTH_EFFECT_STATE *fx);
int32_t ringmod_effect(SYNTH_EFFECT_STATE *fx);
int32_t warble_effect(SYNTH_EFFECT_STATE *fx);
int32_t dtmf_effect(SYNTH_EFFECT_STATE *fx);
int32_t rumble_effect(SYNTH_EFFECT_STATE *fx);
int32_t duty_pulse(SYNTH_EFFECT_STATE *fx);
int32_t ruffle_effect(SYNTH_EFFECT_STATE *fx);
int32_t crunch_effect(SYNTH_EFFECT_STATE *fx);
int32_t growl_effect(SYNTH_EFFECT_STATE *fx);
int32_t creepy_effect(SYNTH_EFFECT_STATE *fx);
int32_t sound_pulse_fx(SYNTH_EFFECT_STATE *fx);
int32_t organ_sound(SYNTH_EFFECT_STATE *fx);
int32_t sing_effect(SYNTH_EFFECT_STATE *fx);
int32_t babble_effect(SYNTH_EFFECT_STATE *fx);
int32_t glass_fx(SYNTH_EFFECT_STATE *fx);
int32_t catmew_fx(SYNTH_EFFECT_STATE *fx);
int32_t bzinkt_fx(SYNTH_EFFECT_STATE *fx);
int32_t fm_sweep_effect(SYNTH_EFFECT_STATE *fx);
int32_t pwm_effect(SYNTH_EFFECT_STATE *fx);
int32_t goat_effect(SYNTH_EFFECT_STATE *fx);
int32_t crushed_triangle(SYNTH_EFFECT_STATE *fx);
int32_t shepard_effect(SYNTH_EFFECT_STATE *fx);
int32_t cock_effect(SYNTH_EFFECT_STATE *fx);    // the gun's cocking: one or two clicks
int32_t engine_effect(SYNTH_EFFECT_STATE *fx);  // the car's engine; user = the car's thing id
