// Logs the sounds started through the sound module's claim tap, each read back
// once its starter and caller have filled it in, for tests of the modules that
// make sounds.
#pragma once
#include "framework/core/synth_effects.h"

void sound_log_start();  // empties the log and taps every claim from now on
void sound_log_stop();   // removes the tap
int sounds_logged();                                // claims of any patch since the start
int sounds_of(SYNTH_EFFECT_FN patch);               // claims of the patch since the start
int sounds_of(SYNTH_EFFECT_FN patch, float pitch);  // those of them left at that pitch

// What the starter and its caller wrote into a sound, as it was when it settled.
struct SoundFields {
    int32_t i, j, max;
    int8_t priority;
    float scale, pitch, freq, freq2, filt, filt_high, q, duty, a, d, s, r;
    int32_t delay;
};
// The last sound of the patch since the start; false when there was none.
bool sound_last_of(SYNTH_EFFECT_FN patch, SoundFields *out);

namespace kit {

// The real sound pool with the synthesizer on: counts what the code under test starts.
struct SoundPool {
    SoundPool();
    ~SoundPool();
    static void reset();
    // Sounds of this patch started since the last count; the pool is empty again after.
    static int take(SYNTH_EFFECT_FN patch);
};

}  // namespace kit
