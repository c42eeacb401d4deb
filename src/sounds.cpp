#include "src/sounds.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "framework/core/rnd.h"
#include "framework/core/synth.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"

namespace {

constexpr float kBeatMs = 16.666666f;  // one beat (logic tick) in milliseconds
constexpr int kEchoRing = 65536;

// --- game-thread state

int8_t next_pri_ = 0;     // pending priority, used once by the next starter
uint32_t claims_ = 0;     // advances per claim, so seeds differ within one tick
int shepard_slot_ = -1;   // the running shepard's slot index, -1 none
SYNTH_EFFECT_STATE *last_claimed_ = nullptr;  // what the last claim handed out
void (*claim_tap_)(SYNTH_EFFECT_FN) = nullptr;
int32_t claim_count_ = 0;
SYNTH_EFFECT_STATE shepard_dummy_;  // handed out when the shepard starter starts nothing

std::atomic<int32_t> mission_running_{0};

// --- the echo; heads and ring change under zov_settings.lock only
int16_t echo_ring_[kEchoRing];
uint16_t echo_read_ = 0, echo_write_ = 0;
float echo_decay_ = 0.5f;

// --- audio-thread bookkeeping of the patches that retune nodes on later beats
struct PatchNodes {
    int8_t env;     // envelope node, as an offset from the first node
    int8_t filter;  // the engine's low-pass
    int8_t second;  // 1 when the engine's second oscillator was built
};
PatchNodes work_[SYNTH_EFFECT_SLOTS];

void clear_record(SYNTH_EFFECT_STATE &r) { std::memset(static_cast<void *>(&r), 0, sizeof r); }

// A seed for the slot's own generator, drawn on the game thread without stepping the
// global one (the simulation's sequence stays as it was).
int32_t fresh_seed(int slot) {
    claims_ += 0x9E3779B9u;
    uint32_t h = mrand_seed ^ claims_ ^ (static_cast<uint32_t>(slot) * 0x85EBCA6Bu);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return static_cast<int32_t>(h ? h : 1u);
}

SYNTH_EFFECT_STATE *claim_at(SYNTH_EFFECT_FN fn, int priority) {
    if (claim_tap_) claim_tap_(fn);
    SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(fn, priority);
    int slot = synth_effect_index(fx);
    if (slot >= 0 && fx->seed == 0) fx->seed = fresh_seed(slot);
    last_claimed_ = fx;
    ++claim_count_;
    return fx;
}

// Claims at the pending priority and uses it up.
SYNTH_EFFECT_STATE *claim(SYNTH_EFFECT_FN fn) {
    int p = next_pri_;
    next_pri_ = 0;
    return claim_at(fn, p);
}

// --- patch helpers (audio thread)

// The slot's first node when the slot is a pool slot with at least need nodes of its own,
// else -1: a patch never builds outside its own run of nodes.
int own_nodes(const SYNTH_EFFECT_STATE *fx, int need) {
    int slot = synth_effect_index(fx);
    int slots = synth_effects_max();
    if (slot < 0 || slot >= slots || slots <= 0) return -1;
    int per = synth_effects_tail_slot() / slots;
    if (per < need || fx->first_node != slot * per || fx->first_node + per > SYN_NODES) return -1;
    return fx->first_node;
}

PatchNodes &work_of(const SYNTH_EFFECT_STATE *fx) { return work_[synth_effect_index(fx)]; }

// The slot's own generator, stepped in place through its seed.
float fx_frnd(SYNTH_EFFECT_STATE *fx, float a, float b) {
    uint32_t st = static_cast<uint32_t>(fx->seed);
    float v = frnd_ex(&st, a, b);
    fx->seed = static_cast<int32_t>(st);
    return v;
}
int fx_rnd(SYNTH_EFFECT_STATE *fx, int a, int b) {
    uint32_t st = static_cast<uint32_t>(fx->seed);
    int v = rnd_ex(&st, a, b);
    fx->seed = static_cast<int32_t>(st);
    return v;
}

int at_least_1(int v) { return v < 1 ? 1 : v; }
// A patch's step counter, old value first. Scripts may set it to anything,
// so it stops at the top instead of wrapping.
int32_t step_state(SYNTH_EFFECT_STATE *fx) {
    const int32_t old = fx->state;
    if (old < INT32_MAX) fx->state = old + 1;
    return old;
}

// Oscillator by kind: 1 pulse, 2 noise, anything else triangle.
void osc_by_kind(SYNTH *s, int node, int kind, float hz) {
    if (kind == 1)
        syn_osc_pulse(s, node, hz);
    else if (kind == 2)
        syn_osc_noise(s, node, hz);
    else
        syn_osc_triangle(s, node, hz);
}

// A chain of nodes built from the first one on: next is the next free node, last the
// end of the sound chain (what the filter stages and the envelope take in).
struct Chain {
    SYNTH *s;
    int next;
    int last;
};

void lowpass_stage(Chain &c, const SYNTH_EFFECT_STATE *fx) {
    if (fx->filt == 0) return;
    syn_filt_lowpass(c.s, c.next, fx->filt);
    syn_filt_q(c.s, c.next, fx->q);
    syn_filt_in(c.s, c.next, c.last);
    c.last = c.next++;
}

void highpass_stage(Chain &c, const SYNTH_EFFECT_STATE *fx) {
    if (fx->filt_high == 0) return;
    syn_filt_highpass(c.s, c.next, fx->filt_high);
    syn_filt_in(c.s, c.next, c.last);
    c.last = c.next++;
}

// An envelope on the last node, mixed and started; returns its node.
int envelope(Chain &c, float a, float d, float s, float r) {
    int e = c.next++;
    syn_adsr(c.s, e, a, d, s, r);
    syn_adsr_in(c.s, e, c.last);
    syn_mix(c.s, e, 1);
    syn_reset(c.s, e);
    c.last = e;
    return e;
}
int envelope_tail(Chain &c, const SYNTH_EFFECT_STATE *fx) { return envelope(c, fx->a, fx->d, fx->s, fx->r); }

// Builds the envelope again on its node and restarts it.
void restart_envelope(SYNTH *s, int node, int in, float a, float d, float sus, float r) {
    syn_adsr(s, node, a, d, sus, r);
    syn_adsr_in(s, node, in);
    syn_mix(s, node, 1);
    syn_reset(s, node);
}

}  // namespace

// ---------------------------------------------------------------- module state

void sounds_reset() {
    next_pri_ = 0;
    claims_ = 0;
    last_claimed_ = nullptr;
    claim_count_ = 0;
    shepard_slot_ = -1;
    clear_record(shepard_dummy_);
    mission_running_.store(0, std::memory_order_release);
    if (zov_settings.postprocess_callback.load(std::memory_order_acquire) == feedback_effect)
        zov_set_postprocess_callback(nullptr);
    spinlock_lock(&zov_settings.lock);
    std::memset(echo_ring_, 0, sizeof echo_ring_);
    echo_read_ = echo_write_ = 0;
    echo_decay_ = 0.5f;
    std::memset(work_, 0, sizeof work_);
    spinlock_unlock(&zov_settings.lock);
}

// ---------------------------------------------------------------- claiming, hold and release

int sound_effect_next_priority(int p) {
    next_pri_ = static_cast<int8_t>(p);
    return p;
}

SYNTH_EFFECT_STATE *sound_last_claimed() { return last_claimed_; }
int32_t sound_claim_count() { return claim_count_; }
void sound_set_claim_tap(void (*tap)(SYNTH_EFFECT_FN patch)) { claim_tap_ = tap; }

SYNTH_EFFECT_STATE *sound_effect(SYNTH_EFFECT_FN patch) { return claim(patch); }

SYNTH_EFFECT_STATE *sound_effect_ex(SYNTH_EFFECT_FN patch, int priority) {
    sound_effect_next_priority(priority);
    return claim(patch);
}

SYNTH_EFFECT_STATE *sound_effect_ready(SYNTH_EFFECT_STATE *slot) {
    if (slot) slot->sync_wait.store(0, std::memory_order_release);
    return slot;
}

void sound_effects_post_all() {
    int n = synth_effects_max();
    for (int k = 0; k < n; ++k) synth_effect_get(k)->sync_wait.store(0, std::memory_order_release);
}

// ---------------------------------------------------------------- starters

SYNTH_EFFECT_STATE *sound_noise(float freq, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(sound_noise_fx);
    fx->a = 2;
    fx->freq = freq;
    fx->filt = 10000;
    fx->d = static_cast<float>(decay);
    return fx;
}

SYNTH_EFFECT_STATE *sound_thump_ex(float freq, int priority) {
    sound_effect_next_priority(priority);
    return sound_thump(freq);
}

SYNTH_EFFECT_STATE *sound_thump(float freq) {
    SYNTH_EFFECT_STATE *fx = claim(sound_thump_fx);
    fx->a = 2;
    fx->d = 250;
    fx->freq = freq;
    fx->filt = 1000;
    fx->scale *= 0.9f;
    fx->counter = 15;
    fx->max = 4;
    fx->j = 2;
    fx->duty = 0.5f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_shred(float pitch, int release) {
    SYNTH_EFFECT_STATE *fx = claim(shred_effect);
    fx->a = 2;
    fx->d = 5;
    fx->s = 0.5f;
    fx->r = release != 0 ? static_cast<float>(release) : 250.0f;
    fx->freq = 250;
    fx->freq2 = 4;
    fx->filt = 10000;
    fx->pitch = pitch != 0 ? pitch : 1.0f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_pip(float pitch, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(pip_effect);
    fx->pitch = pitch;
    fx->freq = 1046.528f;
    fx->a = 2;
    fx->d = decay != 0 ? static_cast<float>(decay) : 125.0f;
    fx->duty = 0.5f;
    fx->filt = 10000;
    fx->scale *= 0.9f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_fm(float freq, float freq2, float value) {
    SYNTH_EFFECT_STATE *fx = claim(fm_effect);
    fx->a = 10;
    fx->d = 500;
    fx->freq = freq;
    fx->duty = 0;
    fx->duty2 = 0.5f;
    fx->freq2 = freq2;
    fx->value = value;
    fx->scale *= 0.9f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_ringmod(float pitch, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(ringmod_effect);
    fx->a = 2;
    fx->i = 60;
    fx->pitch = pitch;
    fx->filt = 10000;
    fx->d = decay != 0 ? static_cast<float>(decay) : 15.0f;
    fx->duty = 0.5f;
    fx->duty2 = 0.5f;
    fx->freq = 1500;
    fx->freq2 = 1500;
    return fx;
}

SYNTH_EFFECT_STATE *sound_warble(SYNTH_EFFECT_FN hook) {
    SYNTH_EFFECT_STATE *fx = claim(warble_effect);
    fx->a = 2;
    fx->d = 2;
    fx->s = 0.99f;
    fx->r = 25;
    fx->user = hook ? synth_effect_register(hook) : 0;
    fx->duty = 0.5f;
    fx->duty2 = 0;
    return fx;
}

SYNTH_EFFECT_STATE *sound_dtmf(int column, int row, float length) {
    static constexpr float kColumns[4] = {1209, 1336, 1477, 1633};
    static constexpr float kRows[4] = {697, 770, 852, 941};
    SYNTH_EFFECT_STATE *fx = claim(dtmf_effect);
    fx->freq = kColumns[column & 3];
    fx->freq2 = kRows[row & 3];
    fx->scale = 0.25f;
    fx->a = 2;
    fx->d = length;
    fx->s = 0.99f;
    fx->r = 2;
    return fx;
}

SYNTH_EFFECT_STATE *sound_rumble(float seconds) {
    SYNTH_EFFECT_STATE *fx = claim(rumble_effect);
    fx->q = 0.95f;
    fx->scale = seconds;
    return fx;
}

SYNTH_EFFECT_STATE *sound_duty_pulse(float freq) {
    SYNTH_EFFECT_STATE *fx = claim(duty_pulse);
    fx->a = 5;
    fx->d = 500;
    fx->freq = freq != 0 ? freq : 65.408f;
    fx->duty = 1;
    fx->duty2 = 0.75f;
    fx->value = 3;
    return fx;
}

SYNTH_EFFECT_STATE *sound_ruffle_ex(float freq, float freq2, int decay, int priority) {
    sound_effect_next_priority(priority);
    return sound_ruffle(freq, freq2, decay);
}

SYNTH_EFFECT_STATE *sound_ruffle(float freq, float freq2, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(ruffle_effect);
    fx->freq = freq;
    fx->freq2 = freq2 != 0 ? freq2 : 10.0f;
    fx->a = 10;
    fx->d = static_cast<float>(decay);
    fx->s = 0;
    fx->r = 0;
    return fx;
}

SYNTH_EFFECT_STATE *sound_crunch() {
    SYNTH_EFFECT_STATE *fx = claim(crunch_effect);
    fx->scale *= 0.9f;
    fx->filt = 100;
    return fx;
}

SYNTH_EFFECT_STATE *sound_fm_growl(float freq) {
    SYNTH_EFFECT_STATE *fx = claim(growl_effect);
    fx->a = 2;
    fx->freq = freq;
    fx->r = 3000;
    fx->duty = 0.25f;
    fx->duty2 = 0.5f;
    fx->ramp_start = 2000;
    fx->filt = 3 * freq;
    fx->q = 0.9f;
    fx->d = 200;
    fx->s = 0.9f;
    fx->ramp_end = 200;
    return fx;
}

SYNTH_EFFECT_STATE *sound_creepy(float freq) {
    SYNTH_EFFECT_STATE *fx = claim(creepy_effect);
    fx->a = 2;
    fx->freq = freq;
    fx->d = 2000;
    fx->duty = 0.5f;
    fx->filt = 10000;
    fx->freq2 = 1;
    fx->scale = 1;
    return fx;
}

SYNTH_EFFECT_STATE *sound_creepy_swell(float freq) {
    SYNTH_EFFECT_STATE *fx = sound_creepy(freq);
    fx->a = 250.0f;
    fx->d = 3000.0f;
    fx->freq2 = 0.75f;
    fx->ramp_start = 87.308f;
    fx->ramp_end = 82.9426f;
    fx->q = 0.975f;
    fx->filt = 43.654f;
    fx->priority = 1;
    return fx;
}

SYNTH_EFFECT_STATE *sound_pulse_ex(float pitch, int decay, int priority) {
    sound_effect_next_priority(priority);
    return sound_pulse(pitch, decay);
}

SYNTH_EFFECT_STATE *sound_pulse(float pitch, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(sound_pulse_fx);
    fx->freq = 1046.528f;
    fx->a = 2;
    fx->pitch = pitch;
    fx->duty = 0.5f;
    fx->filt = 5000;
    fx->d = static_cast<float>(decay);
    fx->scale *= 0.9f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_organ(float pitch, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(organ_sound);
    fx->s = 0.9f;
    fx->a = 5;
    fx->scale = 1;
    fx->freq = 392;
    fx->freq2 = 4;
    fx->d = static_cast<float>(decay);
    fx->r = 5;
    fx->duty = 0.5f;
    fx->duty2 = 0.5f;
    fx->pitch = pitch;
    return fx;
}

namespace {
// The voice fields that singing and babbling share; the random ones from the global generator.
void voice(SYNTH_EFFECT_STATE *fx, uint32_t seed, float seconds, int shift) {
    fx->pitch = static_cast<float>(seed % 3600u) / 3600.0f + 0.25f + 0.25f * static_cast<float>(shift);
    fx->scale = 0.5f;
    fx->i = rnd(5, 22);
    fx->j = sat_i32(static_cast<double>(seconds) * 60.0);
    fx->k = 1;
    fx->duty = static_cast<float>(seed & 1023u) / 1023.0f * 0.45f + 0.5f;
    fx->a = 10;
    fx->s = 0.9f;
    fx->d = kBeatMs * static_cast<float>(fx->j) + 1.0f;
    fx->r = static_cast<float>(rnd(50, 250));
    fx->freq2 = 1;
    fx->freq = 500;
}
}  // namespace

SYNTH_EFFECT_STATE *sound_sing(uint32_t seed, float seconds, int shift) {
    SYNTH_EFFECT_STATE *fx = claim(sing_effect);
    voice(fx, seed, seconds, shift);
    fx->filt_high = 500;
    fx->q = static_cast<float>(seed % 123u) / 123.0f * 0.3f + 0.5f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_babble(uint32_t seed, float seconds, int shift) {
    SYNTH_EFFECT_STATE *fx = claim(babble_effect);
    voice(fx, seed, seconds, shift);
    fx->q = 0.9f;
    fx->filt_high = 1000;
    fx->filt = 10000;
    return fx;
}

SYNTH_EFFECT_STATE *sound_glass() {
    SYNTH_EFFECT_STATE *fx = claim(glass_fx);
    fx->duty = 0.5f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_catmew() {
    SYNTH_EFFECT_STATE *fx = claim(catmew_fx);
    float f = frnd(0.5f, 2.0f);
    fx->freq = f * frnd(1.0f, 1.5f);
    fx->phase = frnd(0.0f, 1.0f);
    fx->freq2 = 1000;
    fx->value = frnd(0.1f, 0.5f);
    fx->pitch = 1;
    fx->duty3 = 0.4f;
    fx->d = 350;
    fx->s = 0.2f;
    fx->q = 0.9f;
    fx->scale = 0.75f;
    fx->duty = 0.5f;
    fx->duty2 = 0;
    fx->freq3 = 0.5f;
    fx->a = 50;
    fx->r = 50;
    return fx;
}

SYNTH_EFFECT_STATE *sound_bzinkt() {
    SYNTH_EFFECT_STATE *fx = claim(bzinkt_fx);
    fx->freq = 50;
    fx->freq2 = 1500;
    fx->duty = 0.1f;
    fx->scale = 1;
    fx->a = 5;
    fx->d = 100;
    fx->value = 2.5f;
    fx->i = 3;
    return fx;
}

SYNTH_EFFECT_STATE *sound_fm_sweep(float from, float to, float value) {
    SYNTH_EFFECT_STATE *fx = claim(fm_sweep_effect);
    fx->freq = 10;
    fx->ramp_start = from != 0 ? from : 1000.0f;
    fx->ramp_end = to != 0 ? to : 500.0f;
    fx->value = value != 0 ? value : 0.5f;
    fx->a = 5;
    fx->d = 500;
    fx->scale = 1;
    fx->duty = 0.5f;
    fx->duty2 = 0.5f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_pwm(float freq, float freq2, int decay) {
    SYNTH_EFFECT_STATE *fx = claim(pwm_effect);
    fx->a = 2;
    fx->i = 1;
    fx->pitch = 1;
    fx->k = 0;
    fx->duty = 0.5f;
    fx->d = decay != 0 ? static_cast<float>(decay) : 15.0f;
    fx->freq2 = freq2 != 0 ? freq2 : 1.0f;
    fx->freq = freq != 0 ? freq : 329.632f;
    fx->filt = 10000;
    fx->value = 0.3f;
    fx->off = 0.3f;
    return fx;
}

SYNTH_EFFECT_STATE *sound_goat() {
    SYNTH_EFFECT_STATE *fx = claim_at(goat_effect, 0);
    fx->i = 9;
    fx->a = 2;
    fx->d = 400;
    fx->s = 0.25f;
    fx->duty2 = 1;
    fx->r = 50;
    fx->freq = 200;
    fx->freq2 = 150;
    fx->duty = 0;
    fx->filt = 1000;
    fx->q = 0.975f;
    fx->priority = 1;
    fx->scale = 0.8f;
    fx->pitch = frnd(1.0f, 1.25f);
    return fx;
}

SYNTH_EFFECT_STATE *sound_crushed_triangle() {
    SYNTH_EFFECT_STATE *fx = claim_at(crushed_triangle, 0);
    fx->freq = 110;
    fx->duty = 0.5f;
    fx->a = 2;
    fx->d = 500;
    fx->i = 2;
    return fx;
}

SYNTH_EFFECT_STATE *sound_shepard(int on) {
    if (shepard_slot_ >= 0) {
        const SYNTH_EFFECT_STATE *running = synth_effect_get(shepard_slot_);
        // Stolen or ended meanwhile: nothing runs any more.
        if (shepard_slot_ >= synth_effects_max() || running->done_tick != 0 ||
            synth_effect_patch(running->callback) != shepard_effect)
            shepard_slot_ = -1;
    }
    clear_record(shepard_dummy_);
    if (shepard_slot_ >= 0) {
        if (!on) {
            synth_effect_get(shepard_slot_)->state = -1;  // the patch fades out and ends
            shepard_slot_ = -1;
        }
        return &shepard_dummy_;
    }
    if (!on) return &shepard_dummy_;
    SYNTH_EFFECT_STATE *fx = claim(shepard_effect);
    fx->freq = 261.632f;
    fx->freq2 = 554.368f;
    fx->d = 1200;
    fx->scale = 1;
    fx->pitch = 1;
    fx->value = 1;
    fx->off = 1;
    fx->spread = 1;
    int slot = synth_effect_index(fx);
    fx->user = slot;
    if (slot >= 0) shepard_slot_ = slot;
    return fx;
}

// ---------------------------------------------------------------- the echo

void sound_set_global_echo(int on, float delay, float decay, float rate) {
    double r = rate >= 1 ? rate : 1.0;  // also for NaN
    double dl = delay, dc = decay;
    if (!(dl >= 0.00006103609)) dl = 0.00006103609;
    if (!(dc > 0)) dc = 0;
    if (dc > 1) dc = 1;
    // Held to the ring, in samples so that the longest delay is exactly the whole ring;
    // a delay under one sample would put the heads together, which also means the whole ring.
    double samples = dl * r;
    int32_t apart = samples >= kEchoRing ? kEchoRing : sat_i32(samples);
    if (apart < 1) apart = 1;

    if (!on) zov_set_postprocess_callback(nullptr);
    spinlock_lock(&zov_settings.lock);
    if (!on) std::memset(echo_ring_, 0, sizeof echo_ring_);
    echo_read_ = 0;
    echo_write_ = static_cast<uint16_t>(apart);
    echo_decay_ = static_cast<float>(dc);
    spinlock_unlock(&zov_settings.lock);
    if (on) zov_set_postprocess_callback(feedback_effect);
}

void feedback_effect(int16_t *buffer, int frames, int) {
    if (!buffer || frames <= 0) return;
    spinlock_lock(&zov_settings.lock);
    uint16_t rd = echo_read_, wr = echo_write_;
    float decay = echo_decay_;
    for (int i = 0; i < frames; ++i) {
        int32_t out = buffer[2 * i] + echo_ring_[rd++];
        if (out > 32767) out = 32767;
        if (out < -32768) out = -32768;
        buffer[2 * i] = buffer[2 * i + 1] = static_cast<int16_t>(out);
        echo_ring_[wr++] = static_cast<int16_t>(decay * static_cast<float>(out));
    }
    echo_read_ = rd;
    echo_write_ = wr;
    spinlock_unlock(&zov_settings.lock);
}

// ---------------------------------------------------------------- mission flag

void sound_set_mission_running(int flag) { mission_running_.store(flag != 0, std::memory_order_release); }
int sound_mission_running() { return mission_running_.load(std::memory_order_acquire); }

// ---------------------------------------------------------------- one-shot patches

int32_t sound_noise_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 6);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    if (fx->freq2 != 0) syn_ramp_freq(s, n, f, f2, fx->a + fx->d);
    syn_osc_noise(s, n + 1, f);
    syn_osc_amp(s, n + 1, fx->scale);
    if (fx->freq2 != 0) syn_osc_in_freq(s, n + 1, n);
    Chain c{s, n + 2, n + 1};
    if (fx->i != 0) {
        int o = c.next++;
        float hz = static_cast<float>(fx->i);
        if (fx->j == 0) {
            syn_osc_triangle(s, o, hz);
            syn_osc_duty(s, o, fx->duty);
        } else if (fx->j == 1) {
            syn_osc_pulse(s, o, hz);
            syn_osc_duty(s, o, fx->duty);
            syn_osc_off(s, o, 0.5f);
        } else {
            syn_osc_noise(s, o, hz);
        }
        syn_osc_in_amp(s, o, c.last);
        c.last = o;
    }
    highpass_stage(c, fx);
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t pip_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    if (fx->j != 0 || fx->k != 0)
        syn_osc_pulse(s, n, f);
    else
        syn_osc_triangle(s, n, f);
    syn_osc_amp(s, n, fx->scale);
    syn_osc_duty(s, n, fx->duty);
    Chain c{s, n + 1, n};
    if (fx->freq2 != 0) {
        // The sweep only drives the oscillator; it is never in the sound chain.
        syn_ramp_freq(s, c.next, f, f2, fx->a + fx->d + fx->r);
        syn_osc_in_freq(s, n, c.next++);
    }
    lowpass_stage(c, fx);
    highpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t growl_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    if (fx->freq == 0) fx->freq = 32.704f;
    if (fx->d == 0) fx->d = 3000;
    if (fx->ramp_start == 0) fx->ramp_start = 1800;
    if (fx->ramp_end == 0) fx->ramp_end = 200;
    float f = fx->freq * fx->pitch;
    syn_ramp_freq(s, n, fx->ramp_start * fx->pitch, fx->ramp_end * fx->pitch, fx->d + fx->a + fx->r);
    if (fx->i != 0)
        syn_osc_pulse(s, n + 1, f);
    else
        syn_osc_triangle(s, n + 1, f);
    syn_osc_duty(s, n + 1, fx->duty);
    syn_osc_in_amp(s, n + 1, n);
    if (fx->j != 0)
        syn_osc_pulse(s, n + 2, 0);
    else
        syn_osc_triangle(s, n + 2, 0);
    syn_osc_duty(s, n + 2, fx->duty2);
    syn_osc_amp(s, n + 2, fx->scale);
    syn_osc_in_freq(s, n + 2, n + 1);
    Chain c{s, n + 3, n + 2};
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t sound_pulse_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    syn_osc_pulse(s, n, f);
    syn_osc_amp(s, n, fx->scale);
    syn_osc_duty(s, n, fx->duty);
    Chain c{s, n + 1, n};
    if (fx->freq2 != 0) {
        syn_ramp_freq(s, c.next, f, f2, fx->a + fx->d);
        syn_osc_in_freq(s, n, c.next++);
    }
    lowpass_stage(c, fx);
    highpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t goat_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    syn_osc_triangle(s, n, static_cast<float>(fx->i));
    syn_osc_amp(s, n, fx->scale / 2);
    syn_osc_off(s, n, fx->scale / 2);
    syn_osc_duty(s, n, fx->duty);
    syn_ramp_freq(s, n + 1, f, f2, fx->a + fx->d);
    syn_osc_triangle(s, n + 2, 10);
    syn_osc_in_amp(s, n + 2, n);
    syn_osc_in_freq(s, n + 2, n + 1);
    syn_osc_duty(s, n + 2, fx->duty2);
    Chain c{s, n + 3, n + 2};
    if (fx->j != 0) {
        syn_osc_triangle(s, c.next, static_cast<float>(fx->j));
        syn_osc_in_amp(s, c.next, c.last);
        c.last = c.next++;
    }
    if (fx->filt_high != 0) {
        syn_filt_lowpass(s, c.next, fx->filt_high);
        syn_filt_in(s, c.next, c.last);
        c.last = c.next++;
    }
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t shred_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float half = syn_freqval(s, fx->freq) / 2;
    syn_osc_noise(s, n, fx->freq2 * fx->pitch);
    syn_osc_amp(s, n, half);
    syn_osc_off(s, n, half);
    syn_osc_noise(s, n + 1, fx->freq);
    syn_osc_in_freq(s, n + 1, n);
    syn_osc_amp(s, n + 1, fx->scale);
    syn_filt_lowpass(s, n + 2, fx->filt);
    syn_filt_q(s, n + 2, fx->q);
    syn_filt_in(s, n + 2, n + 1);
    Chain c{s, n + 3, n + 2};
    highpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t fm_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 6);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    int mod = n;
    if (fx->ramp_start != 0 || fx->ramp_end != 0) {
        syn_ramp_freq(s, n, fx->ramp_start, fx->ramp_end, fx->a + fx->d + fx->r);
        mod = n + 1;
        osc_by_kind(s, mod, fx->j, fx->freq);
        syn_osc_in_freq(s, mod, n);
    } else {
        osc_by_kind(s, mod, fx->j, fx->freq);
    }
    syn_osc_off(s, mod, syn_freqval(s, fx->freq2 * fx->pitch));
    syn_osc_amp(s, mod, syn_freqval(s, fx->value * fx->pitch));
    syn_osc_duty(s, mod, fx->duty);
    int carrier = mod + 1;
    osc_by_kind(s, carrier, fx->i, fx->freq2 * fx->pitch);
    syn_osc_in_freq(s, carrier, mod);
    syn_osc_amp(s, carrier, fx->scale);
    syn_osc_duty(s, carrier, fx->duty2);
    Chain c{s, carrier + 1, carrier};
    highpass_stage(c, fx);
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t ruffle_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    syn_osc_noise(s, n, fx->freq2);
    syn_osc_amp(s, n, syn_freqval(s, fx->freq) * fx->pitch);
    syn_osc_noise(s, n + 1, 10);
    syn_osc_in_freq(s, n + 1, n);
    syn_osc_amp(s, n + 1, fx->scale);
    Chain c{s, n + 2, n + 1};
    lowpass_stage(c, fx);
    highpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t dtmf_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    syn_osc_triangle(s, n, fx->freq * fx->pitch);
    syn_osc_amp(s, n, fx->scale);
    if (fx->duty != 0) syn_osc_duty(s, n, fx->duty);
    syn_osc_triangle(s, n + 1, fx->freq2 * fx->pitch);
    syn_osc_amp(s, n + 1, fx->scale);
    if (fx->duty2 != 0) syn_osc_duty(s, n + 1, fx->duty2);
    syn_math_add(s, n + 2, n, n + 1);
    Chain c{s, n + 3, n + 2};
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t ringmod_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    float ms = fx->a + fx->d;
    int carrier;
    if (fx->ramp_start != 0 || fx->ramp_end != 0) {
        syn_ramp(s, n, fx->ramp_start, fx->ramp_end, ms);
        syn_ramp_freq(s, n + 1, f, f2, ms);
        carrier = n + 2;
        syn_osc_triangle(s, carrier, f);
        syn_osc_in_freq(s, carrier, n + 1);
        syn_osc_amp(s, carrier, fx->scale);
        syn_osc_in_duty(s, carrier, n);
    } else {
        fx->ramp_start = fx->ramp_end = 0.5f;
        syn_ramp_freq(s, n, f, f2, ms);
        carrier = n + 1;
        syn_osc_triangle(s, carrier, f);
        syn_osc_in_freq(s, carrier, n);
        syn_osc_amp(s, carrier, fx->scale);
        syn_osc_duty(s, carrier, fx->duty);
    }
    Chain c{s, carrier + 1, carrier};
    int ring = c.next++;
    osc_by_kind(s, ring, fx->k, static_cast<float>(fx->i));
    syn_osc_in_amp(s, ring, carrier);
    syn_osc_duty(s, ring, fx->duty2);
    c.last = ring;
    if (fx->j > 0) {
        syn_osc_triangle(s, c.next, static_cast<float>(fx->j));
        syn_osc_in_amp(s, c.next, c.last);
        c.last = c.next++;
    }
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t creepy_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    Chain c{s, n, -1};
    int sweep = -1;
    if (fx->ramp_start != 0 || fx->ramp_end != 0) {
        sweep = c.next++;
        syn_ramp_freq(s, sweep, fx->ramp_start * fx->pitch, fx->ramp_end * fx->pitch, fx->a + fx->d);
    }
    int wobble = c.next++;
    syn_osc_triangle(s, wobble, fx->freq2);
    syn_osc_duty(s, wobble, fx->duty);
    int tone = c.next++;
    syn_osc_pulse(s, tone, fx->freq * fx->pitch);
    syn_osc_in_duty(s, tone, wobble);
    syn_osc_amp(s, tone, fx->scale);
    if (sweep >= 0) syn_osc_in_freq(s, tone, sweep);
    int lp = c.next++;
    syn_filt_lowpass(s, lp, fx->filt);
    syn_filt_q(s, lp, fx->q);
    syn_filt_in(s, lp, tone);
    c.last = lp;
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t pwm_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    osc_by_kind(s, n, fx->j, fx->freq2);
    syn_osc_amp(s, n, fx->value);
    syn_osc_off(s, n, fx->off);
    syn_osc_duty(s, n, fx->duty);
    syn_osc_pulse(s, n + 1, fx->freq * fx->pitch);
    syn_osc_in_duty(s, n + 1, n);
    syn_osc_amp(s, n + 1, fx->scale);
    Chain c{s, n + 2, n + 1};
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t catmew_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float base = syn_freqval(s, fx->freq2 * fx->pitch);
    syn_osc_triangle(s, n, fx->freq);
    syn_osc_duty(s, n, fx->duty);
    syn_osc_phase(s, n, fx->phase);
    syn_osc_amp(s, n, base * fx->value);
    syn_osc_off(s, n, base);
    syn_osc_triangle(s, n + 1, fx->freq3);
    syn_osc_duty(s, n + 1, fx->duty3);
    syn_osc_phase(s, n + 1, fx->work2);
    syn_osc_triangle(s, n + 2, fx->freq2 * fx->pitch);
    syn_osc_in_freq(s, n + 2, n);
    syn_osc_duty(s, n + 2, fx->duty2);
    syn_osc_amp(s, n + 2, fx->scale);
    syn_filt_lowpass(s, n + 3, 1000);
    syn_filt_q(s, n + 3, fx->q);
    syn_filt_in(s, n + 3, n + 2);
    syn_filt_in_cutoff(s, n + 3, n + 1);
    Chain c{s, n + 4, n + 3};
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t fm_sweep_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float from = fx->ramp_start * fx->pitch, to = fx->ramp_end * fx->pitch, ms = fx->a + fx->d;
    syn_ramp_freq(s, n, from, to, ms);
    syn_ramp_freq(s, n + 1, fx->value * from, fx->value * to, ms);
    osc_by_kind(s, n + 2, fx->i, fx->freq);
    syn_osc_in_off(s, n + 2, n);
    syn_osc_in_amp(s, n + 2, n + 1);
    syn_osc_duty(s, n + 2, fx->duty2);
    syn_osc_phase(s, n + 2, fx->phase);
    osc_by_kind(s, n + 3, fx->j, fx->freq);
    syn_osc_in_freq(s, n + 3, n + 2);
    syn_osc_duty(s, n + 3, fx->duty);
    syn_osc_amp(s, n + 3, fx->scale);
    Chain c{s, n + 4, n + 3};
    highpass_stage(c, fx);
    lowpass_stage(c, fx);
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

int32_t crushed_triangle(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    int tri = n;
    if (fx->freq2 != 0) {
        syn_ramp_freq(s, n, f, f2, fx->a + fx->d);
        tri = n + 1;
        syn_osc_triangle(s, tri, f);
        syn_osc_in_freq(s, tri, n);
    } else {
        syn_osc_triangle(s, tri, f);
    }
    syn_osc_duty(s, tri, fx->duty);
    syn_osc_amp(s, tri, fx->scale);
    syn_bitcrush(s, tri + 1, fx->i & 255);
    syn_bitcrush_in(s, tri + 1, tri);
    Chain c{s, tri + 2, tri + 1};
    envelope_tail(c, fx);
    return EFFECT_RESULT_FINISHED;
}

// ---------------------------------------------------------------- patches over several beats

int32_t sound_thump_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 5);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch;
    if (fx->state == 0) {
        syn_osc_noise(s, n, f / 4);
        if (fx->i != 0) {
            fx->k = 0;
            syn_osc_pulse(s, n + 4, static_cast<float>(fx->i));
            syn_osc_duty(s, n + 4, fx->duty);
            syn_osc_amp(s, n + 4, 0.4f * fx->scale);
            syn_osc_off(s, n + 4, 0.6f * fx->scale);
            syn_osc_in_amp(s, n, n + 4);
        } else {
            syn_osc_amp(s, n, fx->scale);
        }
        int last = n;
        if (fx->filt_high != 0) {
            syn_filt_highpass(s, n + 1, fx->filt_high);
            syn_filt_in(s, n + 1, n);
            last = n + 1;
        }
        syn_filt_lowpass(s, n + 2, fx->filt);
        syn_filt_q(s, n + 2, fx->q);
        syn_filt_in(s, n + 2, last);
        restart_envelope(s, n + 3, n + 2, fx->a, fx->d, fx->s, fx->r);
    }
    step_state(fx);
    if (fx->state == fx->max && fx->k >= 0) {
        syn_osc_freq(s, n, f * static_cast<float>(fx->j));
        if (fx->k == 0) return EFFECT_RESULT_FINISHED;
        fx->k = -fx->k;
    }
    if (fx->state == fx->counter && fx->k != 0) {
        fx->k++;
        if (fx->k == 0) return EFFECT_RESULT_FINISHED;
        fx->scale *= 0.3f;
        syn_osc_amp(s, n, fx->scale);
        restart_envelope(s, n + 3, n + 2, 15, fx->d, fx->s, fx->r);
        fx->state = 1;
    }
    return EFFECT_RESULT_CONTINUE;
}

int32_t bzinkt_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    PatchNodes &w = work_of(fx);
    if (step_state(fx) == 0) {
        syn_osc_pulse(s, n, fx->freq * fx->pitch);
        syn_osc_amp(s, n, fx->scale);
        syn_osc_duty(s, n, fx->duty);
        Chain c{s, n + 1, n};
        lowpass_stage(c, fx);
        highpass_stage(c, fx);
        w.env = static_cast<int8_t>(envelope_tail(c, fx) - n);
        return EFFECT_RESULT_CONTINUE;
    }
    if ((fx->state - 1) % at_least_1(fx->i) == 0) {
        fx->freq *= fx->value;
        syn_osc_freq(s, n, fx->freq * fx->pitch);
        int env = n + w.env;
        restart_envelope(s, env, env > n + 1 ? env - 1 : n, fx->a, fx->d, fx->s, fx->r);
    }
    if (fx->value == 1 || (fx->value < 1 && fx->freq2 >= fx->freq) || (fx->value > 1 && fx->freq >= fx->freq2))
        return EFFECT_RESULT_FINISHED;
    return EFFECT_RESULT_CONTINUE;
}

int32_t warble_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    PatchNodes &w = work_of(fx);
    if (fx->state == 0) {
        syn_osc_triangle(s, n, fx->freq);
        syn_osc_amp(s, n, fx->scale);
        syn_osc_duty(s, n, fx->duty);
        syn_osc_triangle(s, n + 1, 1.0f / 60.0f);
        syn_osc_duty(s, n + 1, fx->duty2);
        syn_osc_in_amp(s, n + 1, n);
        Chain c{s, n + 2, n + 1};
        lowpass_stage(c, fx);
        int env = envelope_tail(c, fx);
        syn_adsr_hold(s, env, 1);
        w.env = static_cast<int8_t>(env - n);
        if (fx->counter == 0) fx->counter = 30;
    }
    step_state(fx);
    SYNTH_EFFECT_FN hook = synth_effect_patch(fx->user);
    if (hook && hook != warble_effect)
        hook(fx);
    else
        fx->freq = static_cast<float>((static_cast<uint32_t>(fx->state) * 123456789u) & 4095u);
    syn_osc_amp(s, n, fx->scale);
    syn_osc_freq(s, n, fx->freq);
    if (fx->state >= fx->counter) {
        syn_adsr_hold(s, n + w.env, 0);
        return EFFECT_RESULT_FINISHED;
    }
    return EFFECT_RESULT_CONTINUE;
}

int32_t duty_pulse(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 6);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    if (fx->state == 0) {
        float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch, ms = fx->a + fx->d;
        bool swept = fx->freq2 != 0 || fx->ramp_start != 0 || fx->ramp_end != 0;
        if (swept)
            syn_ramp_freq(s, n, fx->ramp_start != 0 ? fx->ramp_start * fx->pitch : f,
                          fx->ramp_end != 0 ? fx->ramp_end * fx->pitch : f2, ms);
        syn_ramp(s, n + 1, fx->duty, fx->duty2, fx->value * ms);
        if (fx->i != 0)
            syn_osc_triangle(s, n + 2, f * fx->pitch);
        else
            syn_osc_pulse(s, n + 2, f * fx->pitch);
        syn_osc_in_duty(s, n + 2, n + 1);
        syn_osc_amp(s, n + 2, fx->scale);
        if (swept) syn_osc_in_freq(s, n + 2, n);
        Chain c{s, n + 3, n + 2};
        highpass_stage(c, fx);
        lowpass_stage(c, fx);
        fx->state = envelope_tail(c, fx) - n;
    }
    if (fx->hold > 0) {
        fx->hold--;
        // The flag is a byte: a count that is a multiple of 256 must still hold. The offset
        // is a script field, so it is checked to lie within the patch's nodes.
        if (fx->state > 0 && fx->state < 6) syn_adsr_hold(s, n + fx->state, fx->hold > 0);
    }
    return fx->hold > 0 ? EFFECT_RESULT_CONTINUE : EFFECT_RESULT_FINISHED;
}

int32_t organ_sound(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch;
    if (step_state(fx) == 0) {
        syn_osc_triangle(s, n, f + fx->freq2);
        syn_osc_duty(s, n, fx->duty);
        syn_osc_amp(s, n, fx->scale / 2);
        syn_osc_triangle(s, n + 1, f - fx->freq2);
        syn_osc_duty(s, n + 1, fx->duty2);
        syn_osc_amp(s, n + 1, fx->scale / 2);
        syn_math_add(s, n + 2, n, n + 1);
        restart_envelope(s, n + 3, n + 2, fx->a, fx->d, fx->s, fx->r);
        syn_adsr_hold(s, n + 3, fx->hold != 0);
    }
    syn_osc_freq(s, n, f + fx->freq2);
    syn_osc_freq(s, n + 1, f - fx->freq2);
    if (fx->hold != 0) return EFFECT_RESULT_CONTINUE;
    syn_adsr_hold(s, n + 3, 0);
    return EFFECT_RESULT_FINISHED;
}

int32_t rumble_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 6);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float L = fx->scale != 0 ? fx->scale : 1.0f;
    if (fx->state == 0) {
        syn_ramp_freq(s, n, fx_frnd(fx, 25, 500), 25, 1000 * L);
        syn_osc_noise(s, n + 1, 5);
        syn_osc_amp(s, n + 1, syn_freqval(s, 39));
        syn_osc_off(s, n + 1, syn_freqval(s, 40));
        syn_osc_noise(s, n + 2, 50);
        syn_osc_in_freq(s, n + 2, n + 1);
        syn_math_add(s, n + 3, n + 2, n + 2);
        syn_filt_lowpass(s, n + 4, 25);
        syn_filt_q(s, n + 4, fx->q);
        syn_filt_in(s, n + 4, n + 3);
        syn_filt_in_cutoff(s, n + 4, n);
        restart_envelope(s, n + 5, n + 4, 100 * L, 250 * L, 0.25f, 650 * L);
    }
    step_state(fx);
    return fx->state > sat_i32(60.0 * L) ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
}

int32_t sing_effect(SYNTH_EFFECT_STATE *fx) {
    static constexpr float kNotes[12] = {16.352f, 19.445f, 21.827f, 23.125f, 24.5f,  29.135f,
                                         32.704f, 38.89f,  43.654f, 46.25f,  49.0f, 58.27f};
    int n = own_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    if (fx->state == 0) {
        syn_ramp_freq(s, n, fx->freq, fx->freq2, 1);
        syn_ramp_freq(s, n + 1, fx->ramp_start, fx->ramp_end, 1);
        syn_osc_triangle(s, n + 2, 8);
        syn_osc_pulse(s, n + 3, 10);
        syn_osc_in_freq(s, n + 3, n);
        syn_osc_amp(s, n + 3, fx->scale);
        syn_osc_duty(s, n + 3, fx->duty);
        syn_filt_highpass(s, n + 4, 2 * fx->freq * fx->pitch);
        syn_filt_in(s, n + 4, n + 3);
        syn_filt_lowpass(s, n + 5, 1);
        syn_filt_q(s, n + 5, fx->q);
        syn_filt_in(s, n + 5, n + 4);
        syn_filt_in_cutoff(s, n + 5, n + 1);
        restart_envelope(s, n + 6, n + 5, fx->a, fx->d, fx->s, fx->r);
    }
    int i = at_least_1(fx->i);
    int c = fx->state % i;
    if (c == 0) {
        if (fx->state < static_cast<int64_t>(fx->j) - 1) {
            fx->freq = fx->freq2;
            fx->freq2 = kNotes[fx_rnd(fx, 0, 11)] * fx->pitch * 8;
        }
        syn_ramp_freq(s, n, fx->freq, fx->freq2, static_cast<float>(i) * kBeatMs * 0.5f);
        fx->ramp_start = fx->ramp_end;
        float e = fx_frnd(fx, 0.25f, 0.75f);
        fx->ramp_end = (1 - e) * 5000 + 50;
        syn_ramp_freq(s, n + 1, fx->ramp_start, fx->ramp_end, 1);
        fx->i = fx->state >= static_cast<int64_t>(fx->j) - 64 ? 64 : (fx_rnd(fx, 0, 1) ? 32 : 16);
    } else if (fx->k != 0 && i >= 32 && c == i / 2) {
        syn_osc_off(s, n + 2, syn_freqval(s, fx->freq2));
        syn_osc_amp(s, n + 2, syn_freqval(s, 0.1f * fx->freq2));
        syn_osc_in_freq(s, n + 3, n + 2);
    } else if (c < i / 2) {
        syn_osc_in_freq(s, n + 3, n);
    }
    step_state(fx);
    return fx->state >= fx->j ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
}

int32_t babble_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    if (fx->state == 0) {
        float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
        syn_ramp_freq(s, n, f, f2, static_cast<float>(fx->i) * kBeatMs);
        syn_ramp_freq(s, n + 1, fx->ramp_start, fx->ramp_end, 1);
        if (fx->k == 0) {
            syn_osc_triangle(s, n + 2, 10);
            syn_osc_duty(s, n + 2, fx->duty);
        } else if (fx->k == 1) {
            syn_osc_pulse(s, n + 2, 10);
            syn_osc_duty(s, n + 2, fx->duty);
        } else {
            syn_osc_noise(s, n + 2, 10);
        }
        syn_osc_in_freq(s, n + 2, n);
        syn_osc_amp(s, n + 2, fx->scale);
        syn_filt_highpass(s, n + 3, fx->filt_high);
        syn_filt_in(s, n + 3, n + 2);
        syn_filt_lowpass(s, n + 4, 1);
        syn_filt_in(s, n + 4, n + 3);
        syn_filt_in_cutoff(s, n + 4, n + 1);
        syn_filt_q(s, n + 4, fx->q);
        syn_filt_lowpass(s, n + 5, fx->filt);
        syn_filt_in(s, n + 5, n + 4);
        restart_envelope(s, n + 6, n + 5, fx->a, fx->d, fx->s, fx->r);
    }
    int i = at_least_1(fx->i);
    if (fx->j != 0 && fx->state % i == 0) {
        float b = fx_frnd(fx, 0, 1), c = fx_frnd(fx, 0, 1);
        fx->freq = fx_frnd(fx, 50, 500) * fx->pitch;
        fx->freq2 = fx_frnd(fx, 50, 500) * fx->pitch;
        syn_ramp_freq(s, n, fx->freq, fx->freq2, static_cast<float>(i) * kBeatMs);
        fx->ramp_start = 5000 * b + 50;
        fx->ramp_end = 5000 * (1 - b) + 50;
        float ms = static_cast<float>(fx_rnd(fx, 1, i - 1)) * kBeatMs * c * c + 1;
        syn_ramp_freq(s, n + 1, fx->ramp_start, fx->ramp_end, ms);
        fx->i = fx_rnd(fx, 5, 25);
    }
    step_state(fx);
    return fx->state >= fx->j ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
}

int32_t crunch_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 3);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float t = fx->a != 0 ? static_cast<float>(sat_i32(fx->a)) : static_cast<float>(fx_rnd(fx, 5, 20));
    if (fx->d == 0) fx->d = 25;
    if (fx->state == 0 || fx->value == 0) {
        syn_osc_noise(s, n, 10);
        syn_osc_amp(s, n, fx->scale);
        syn_filt_lowpass(s, n + 1, fx->filt);
        syn_filt_in(s, n + 1, n);
        restart_envelope(s, n + 2, n + 1, t, fx->d, 0, 0);
        fx->value = 1;
    }
    step_state(fx);
    if (fx->state == 1 || fx_rnd(fx, 0, 1) == 0) {
        float g = fx_frnd(fx, 50, 400), m = static_cast<float>(fx->state);
        syn_osc_freq(s, n, (g * m + 20) * 0.125f * fx->pitch);
        syn_filt_cutoff(s, n + 1, m * (g * m + 20) * 0.01f + fx->filt);
        syn_filt_q(s, n + 1, 0.02f / m + 0.75f);
        syn_adsr_attack(s, n + 2, t);
        syn_reset(s, n + 2);
    }
    return fx->state > 20 ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
}

int32_t glass_fx(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 2);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    if (fx->state == 0) fx->state = 20;
    if (zov_ticks.load(std::memory_order_acquire) & 1) return EFFECT_RESULT_CONTINUE;
    syn_osc_triangle(s, n, fx_frnd(fx, 1000, 8000) * fx->pitch * 2);
    syn_osc_amp(s, n, fx->scale * 0.3f * (static_cast<float>(fx->state) / 15.0f));
    syn_osc_duty(s, n, fx->duty);
    restart_envelope(s, n + 1, n, 2, 40, 0.25f, 100);
    fx->state--;
    return fx->state <= 0 ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
}

int32_t shepard_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 9);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    if (fx->state == 0) {
        syn_osc_triangle(s, n, f);
        syn_osc_duty(s, n, fx->duty);
        syn_osc_triangle(s, n + 1, f2);
        syn_osc_duty(s, n + 1, fx->duty2);
        syn_osc_triangle(s, n + 3, f);
        syn_osc_duty(s, n + 3, fx->duty);
        syn_osc_triangle(s, n + 5, f2);
        syn_osc_duty(s, n + 5, fx->duty2);
        syn_math_add(s, n + 2, n, n + 1);
        syn_math_add(s, n + 4, n + 3, n + 2);
        syn_math_add(s, n + 6, n + 5, n + 4);
        Chain c{s, n + 7, n + 6};
        if (fx->freq3 != 0) {
            syn_osc_triangle(s, c.next, fx->freq3);
            syn_osc_in_amp(s, c.next, c.last);
            c.last = c.next++;
        }
        lowpass_stage(c, fx);
        syn_mix(s, c.last, 1);
        syn_reset(s, c.last);
        fx->state = 1;
        fx->i = 0;
        fx->j = fx->k;
    }
    fx->counter++;
    if (fx->i < fx->k) fx->i++;
    float h = fx->scale;
    if (fx->k != 0) h *= fx->i < fx->k ? static_cast<float>(fx->i) / static_cast<float>(fx->k) : 1.0f;
    if (fx->state < 0) {
        fx->j--;
        if (fx->k == 0) return EFFECT_RESULT_STOP;
        float left = static_cast<float>(fx->j) / static_cast<float>(fx->k);
        if (left < 0) return EFFECT_RESULT_STOP;
        h *= left;
    }
    int P = at_least_1(sat_i32(fx->d));
    int Q = P / 4;
    int o = sat_i32(static_cast<double>(Q) * fx->value);
    static constexpr int kVoice[4] = {0, 1, 3, 5};
    for (int v = 0; v < 4; ++v) {
        int64_t at = (static_cast<int64_t>(fx->counter) + o + static_cast<int64_t>(v) * Q) % P;
        if (at < 0) at += P;
        float x = static_cast<float>(at) / static_cast<float>(P) * fx->off;
        float base = (v & 1) ? f2 : f;
        float amp = h * static_cast<float>(std::sin(3.14159265358979 * x));
        if (v & 1) amp *= fx->spread;
        syn_osc_freq(s, n + kVoice[v], base * (1 - x / 2));
        syn_osc_amp(s, n + kVoice[v], amp);
    }
    return EFFECT_RESULT_CONTINUE;
}

int32_t cock_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    PatchNodes &w = work_of(fx);
    float f = fx->freq * fx->pitch;
    if (step_state(fx) == 0) {
        syn_osc_noise(s, n, f);
        syn_osc_amp(s, n, fx->scale);
        Chain c{s, n + 1, n};
        highpass_stage(c, fx);
        lowpass_stage(c, fx);
        w.env = static_cast<int8_t>(envelope_tail(c, fx) - n);
        return fx->i == 0 ? EFFECT_RESULT_FINISHED : EFFECT_RESULT_CONTINUE;
    }
    if (fx->state - 1 < fx->i) return EFFECT_RESULT_CONTINUE;
    syn_osc_freq(s, n, 8 * f);
    syn_adsr_attack(s, n + w.env, fx->a / 2 + 1);
    syn_reset(s, n + w.env);
    return EFFECT_RESULT_FINISHED;
}

int32_t engine_effect(SYNTH_EFFECT_STATE *fx) {
    int n = own_nodes(fx, 6);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    PatchNodes &w = work_of(fx);
    float f = fx->freq * fx->pitch, f2 = fx->freq2 * fx->pitch;
    if (fx->state == 0) {
        syn_osc_triangle(s, n, f);
        syn_osc_amp(s, n, fx->scale);
        syn_osc_duty(s, n, fx->duty);
        Chain c{s, n + 1, n};
        w.second = f2 != 0;
        if (w.second) {
            syn_osc_triangle(s, c.next, f2);
            syn_osc_duty(s, c.next, fx->duty2);
            syn_osc_in_amp(s, c.next, c.last);
            c.last = c.next++;
        }
        if (fx->j != 0) {
            syn_osc_triangle(s, c.next, static_cast<float>(fx->j) * fx->pitch);
            syn_osc_duty(s, c.next, fx->duty2);
            syn_osc_in_amp(s, c.next, c.last);
            c.last = c.next++;
        }
        w.filter = static_cast<int8_t>(c.next - n);
        syn_filt_lowpass(s, c.next, fx->filt);
        syn_filt_q(s, c.next, fx->q);
        syn_filt_in(s, c.next, c.last);
        c.last = c.next++;
        highpass_stage(c, fx);
        int env = envelope(c, 5, 5, 0.99f, 5);
        syn_adsr_hold(s, env, 1);
        w.env = static_cast<int8_t>(env - n);
        fx->state = 1;
    }
    syn_osc_freq(s, n, f);
    syn_osc_amp(s, n, fx->scale);
    if (w.second && f2 != 0) syn_osc_freq(s, n + 1, f2);
    syn_filt_q(s, n + w.filter, fx->q);
    syn_filt_cutoff(s, n + w.filter, fx->filt);
    if (!sound_mission_running()) {
        fx->state = -1;
        fx->pitch = 0;
        syn_adsr_hold(s, n + w.env, 0);
        return EFFECT_RESULT_FINISHED;
    }
    // user is the car's id, which the game thread sets to 0 when the car is freed.
    if (fx->user == 0 || fx->state < 0) {
        fx->pitch *= 0.9f;
        if (fx->pitch < 0.1f || fx->user == 0) {
            syn_adsr_hold(s, n + w.env, 0);
            return EFFECT_RESULT_FINISHED;
        }
        return EFFECT_RESULT_CONTINUE;
    }
    step_state(fx);
    return EFFECT_RESULT_CONTINUE;
}
