// The engine's own sounds: the splash's growls and the pulse beep of zov_beep.
// Their patches run on the audio thread; the starters claim a slot on the game thread.
#pragma once

struct SYNTH_EFFECT_STATE;

// Starts a growl with the splash's settings; the slot, or the allocation dummy.
SYNTH_EFFECT_STATE *zov_splash_growl(float freq, float filt);
// Starts the pulse beep (0 Hz means 87.308); the slot, so that the caller can adjust it.
SYNTH_EFFECT_STATE *zov_pulse_beep(float freq);
