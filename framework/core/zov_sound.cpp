#include "framework/core/zov_sound.h"

#include <atomic>

#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"

namespace {

// Five modules from the slot's first node: a swept FM pair of triangles through a
// resonant low-pass, under a long envelope. Fills the splash's defaults for zero fields.
int32_t growl_effect(SYNTH_EFFECT_STATE *fx) {
    SYNTH *s = synth_effects_synth();
    int n = fx->first_node;
    if (fx->freq == 0) fx->freq = 32.704f;
    if (fx->d == 0) fx->d = 3000.0f;
    if (fx->ramp_start == 0) fx->ramp_start = 1800.0f;
    if (fx->ramp_end == 0) fx->ramp_end = 200.0f;
    syn_ramp_freq(s, n, fx->ramp_start, fx->ramp_end, fx->d);
    syn_osc_triangle(s, n + 1, fx->freq);
    syn_osc_duty(s, n + 1, 0.25f);
    syn_osc_in_amp(s, n + 1, n);
    syn_osc_triangle(s, n + 2, 0.0f);
    syn_osc_duty(s, n + 2, 0.5f);
    syn_osc_amp(s, n + 2, fx->scale);
    syn_osc_in_freq(s, n + 2, n + 1);
    syn_filt_lowpass(s, n + 3, fx->filt);
    syn_filt_in(s, n + 3, n + 2);
    syn_filt_q(s, n + 3, fx->q);
    syn_adsr(s, n + 4, 2.0f, 200.0f, 0.9f, fx->d);
    syn_adsr_in(s, n + 4, n + 3);
    syn_mix(s, n + 4, 1);
    syn_reset(s, n + 4);
    return EFFECT_RESULT_FINISHED;  // the modules play on
}

// A pulse with an optional sweep, low-pass and high-pass, under an envelope.
int32_t sound_pulse_fx(SYNTH_EFFECT_STATE *fx) {
    SYNTH *s = synth_effects_synth();
    int osc = fx->first_node;
    int k = osc;
    syn_osc_pulse(s, osc, fx->freq * fx->pitch);
    syn_osc_amp(s, osc, fx->scale);
    syn_osc_duty(s, osc, fx->duty);
    int last = osc;
    if (fx->freq2 != 0) {
        ++k;
        syn_ramp_freq(s, k, fx->pitch * fx->freq, fx->freq2 * fx->pitch, fx->a + fx->d);
        syn_osc_in_freq(s, osc, k);
    }
    if (fx->filt != 0) {
        ++k;
        syn_filt_lowpass(s, k, fx->filt);
        syn_filt_q(s, k, fx->q);
        syn_filt_in(s, k, last);
        last = k;
    }
    if (fx->filt_high != 0) {
        ++k;
        syn_filt_highpass(s, k, fx->filt_high);
        syn_filt_in(s, k, last);
        last = k;
    }
    ++k;
    syn_adsr(s, k, fx->a, fx->d, fx->s, fx->r);
    syn_adsr_in(s, k, last);
    syn_mix(s, k, 1);
    syn_reset(s, k);
    return EFFECT_RESULT_FINISHED;
}

// The slot is claimed held and let go once its fields are written, so the patch never
// reads a half-filled slot.
void release(SYNTH_EFFECT_STATE *fx) { fx->sync_wait.store(0, std::memory_order_release); }

}  // namespace

SYNTH_EFFECT_STATE *zov_splash_growl(float freq, float filt) {
    SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(growl_effect, 0);
    fx->freq = freq;
    fx->filt = filt;
    fx->q = 0.9f;
    fx->d = 3000.0f;
    fx->ramp_start = 2000.0f;
    fx->ramp_end = 200.0f;
    release(fx);
    return fx;
}

SYNTH_EFFECT_STATE *zov_pulse_beep(float freq) {
    SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(sound_pulse_fx, 0);
    fx->freq = freq == 0 ? 87.308f : freq;
    fx->a = 2.0f;
    fx->d = 50.0f;
    fx->s = 0.95f;
    fx->r = 1.0f;
    fx->duty = 0.5f;
    fx->filt = 10000.0f;
    fx->pitch = 1.0f;
    fx->scale *= 0.75f;
    release(fx);
    return fx;
}
