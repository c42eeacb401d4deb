#include "framework/core/synth.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/util.h"

SYNTH synraw;

namespace {

constexpr float kTiny = 1.17549435e-38f;  // smallest normal float: a step that never reaches 0
constexpr float kTwoPi = 6.28318530717958647692f;

bool node_ok(int n) { return n >= 0 && n < SYN_NODES; }
bool input_ok(int in) { return in == -1 || node_ok(in); }
// An input outside the table counts as none, so a field written behind our back reads nothing.
bool is_set(int32_t in) { return static_cast<uint32_t>(in) < SYN_NODES; }

SYNTH_NODE *node_at(SYNTH *s, int n) { return (s && node_ok(n)) ? &s->nodes[n] : nullptr; }

// The type and finished bytes are read by the game thread's claims while the audio thread renders.
int type_of(const SYNTH_NODE &n) {
    return std::atomic_ref<int8_t>(const_cast<int8_t &>(n.type)).load(std::memory_order_relaxed);
}
void set_type(SYNTH_NODE &n, int t) {
    std::atomic_ref<int8_t>(n.type).store(static_cast<int8_t>(t), std::memory_order_relaxed);
}
int finished_of(const SYNTH_NODE &n) {
    return std::atomic_ref<uint8_t>(const_cast<uint8_t &>(n.finished)).load(std::memory_order_relaxed);
}
void set_finished(SYNTH_NODE &n, int f) {
    std::atomic_ref<uint8_t>(n.finished).store(static_cast<uint8_t>(f), std::memory_order_relaxed);
}

float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0

// Per-sample step that covers delta in ms: 0 when there is nothing to cover (no 0/0),
// infinite when there is no time.
float step_over(const SYNTH *s, float delta, float ms) {
    if (delta == 0) return 0;
    float samples = (ms > 0 ? ms : 0) * s->frate / 1000.0f;
    return delta / samples;
}

float positive_hz(const SYNTH *s, float hz) { return hz > 0 ? hz : s->frate * kTiny; }

void clear_node(SYNTH_NODE &n) {
    std::memset(&n, 0, sizeof n);
    n.in1 = n.in2 = n.in3 = n.in4 = n.in5 = -1;
}

float lowpass_coef(const SYNTH *s, float cutoff) {
    return 1.0f / (s->frate / (kTwoPi * std::fabs(cutoff)) + 1.0f);
}
float highpass_coef(const SYNTH *s, float cutoff) { return 1.0f / (kTwoPi * cutoff / s->frate + 1.0f); }

// Sets one input field after the common index checks.
int set_input(SYNTH *s, int node, int32_t SYNTH_NODE::*field, int in) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    if (!input_ok(in)) return -2;
    n->*field = in;
    return 0;
}

int set_float(SYNTH *s, int node, float SYNTH_NODE::*field, float v) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->*field = v;
    return 0;
}

int make_osc(SYNTH *s, int node, int type, float hz, float step_scale) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    hz = positive_hz(s, hz);
    clear_node(*n);
    set_type(*n, type);
    n->level = hz;
    n->amp = 1.0f;
    n->step = hz / s->frate * step_scale;
    return 0;
}

int make_math(SYNTH *s, int node, int type, int a, int b) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    if (!input_ok(a)) return -2;
    if (!input_ok(b)) return -3;
    clear_node(*n);
    set_type(*n, type);
    n->in1 = a;
    n->in2 = b;
    return 0;
}

// Folds a phase that left (0, 1) back into it; true when it wrapped.
inline bool wrap_phase(float &phase) {
    if (phase >= 1.0f || phase <= 0.0f) {
        phase = std::fmod(phase, 1.0f);
        if (phase < 0.0f) phase += 1.0f;
        return true;
    }
    return false;
}

// Wrap, or restart on the sync source's wrap; sets the wrapped flag.
inline void wrap_or_sync(const SYNTH *s, SYNTH_NODE &n) {
    if (wrap_phase(n.phase)) {
        n.wrapped = 1;
    } else if (is_set(n.in3) && s->nodes[n.in3].wrapped == 1) {
        n.phase = 1.0f - n.duty / 2.0f;
        n.wrapped = 1;
    } else {
        n.wrapped = 0;
    }
}

float noise_of_state(uint32_t state) {
    return (static_cast<float>(static_cast<int32_t>(state & 65535u)) - 32767.0f) / 32767.0f;
}

// Computes one node's value for this sample. Returns false for a type the render skips.
inline bool render_node(SYNTH *s, SYNTH_NODE &n, int type, float &f) {
    const SYNTH_NODE *nodes = s->nodes;
    auto in = [nodes](int32_t i) { return nodes[i].output; };
    switch (type) {
    case SYN_NODE_CONST:
        f = n.value.f;
        return true;
    case SYN_NODE_MUL:
        f = (is_set(n.in1) && is_set(n.in2)) ? in(n.in1) * in(n.in2) : 0.0f;
        return true;
    case SYN_NODE_ADD:
        f = (is_set(n.in1) && is_set(n.in2)) ? in(n.in1) + in(n.in2) : 0.0f;
        return true;
    case SYN_NODE_ADSR: {
        float level = n.level;
        bool finish = false;
        switch (n.value.stage) {
        case SYN_STAGE_ATTACK:
            level += n.param1;
            if (level >= 1.0f) {
                level = 1.0f;
                n.value.stage = SYN_STAGE_DECAY;
            }
            break;
        case SYN_STAGE_DECAY:
            level -= n.param2;
            if (level <= n.param3) {
                level = n.param3;
                n.value.stage = SYN_STAGE_SUSTAIN;
            }
            break;
        case SYN_STAGE_SUSTAIN:
            if (!n.hold) n.value.stage = SYN_STAGE_RELEASE;
            break;
        case SYN_STAGE_RELEASE:
            level -= n.param4;
            if (level <= 0.0f) {
                n.value.stage = SYN_STAGE_FINISHED;
                finish = true;
            }
            break;
        default:
            finish = true;
            break;
        }
        if (finish) {
            set_finished(n, 1);
            set_type(n, -type);
            level = 0.0f;
        }
        n.level = level;
        f = is_set(n.in1) ? level * in(n.in1) : level;
        return true;
    }
    case SYN_NODE_CRUSH: {
        if (!is_set(n.in1)) {
            f = 0.0f;
            return true;
        }
        int depth = is_set(n.in2) ? sat_i32(static_cast<double>(in(n.in2)) * 16.0) : n.value.depth;
        // Depth above 16 passes the signal through; the shift stays within the word.
        int shift = 16 - depth;
        if (shift < 0) shift = 0;
        if (shift > 31) shift = 31;
        int32_t x = sat_i32(static_cast<double>(in(n.in1)) * 32767.0);
        x = static_cast<int32_t>(static_cast<uint32_t>(x) & (~0u << shift));
        f = static_cast<float>(x) / 32767.0f;
        return true;
    }
    case SYN_NODE_HIGHPASS: {
        if (is_set(n.in2)) n.value.f = std::fabs(in(n.in2));
        if (!is_set(n.in1)) {
            f = 0.0f;
            return true;
        }
        float x = in(n.in1);
        f = (n.output + x - n.param2) * n.value.f;
        n.param2 = x;
        return true;
    }
    case SYN_NODE_LOWPASS: {
        if (is_set(n.in2)) n.value.f = std::fabs(in(n.in2));
        if (is_set(n.in3)) n.param1 = std::fabs(in(n.in3));
        if (!is_set(n.in1)) {
            f = 0.0f;
            return true;
        }
        float y1 = n.output, y2 = n.param3;
        f = y1 + n.value.f * (in(n.in1) - y1) + n.param1 * s->res_scale * (y1 - y2);
        n.param3 = y1;
        return true;
    }
    case SYN_NODE_NOISE: {
        float amp = is_set(n.in1) ? in(n.in1) : n.amp;
        float off = is_set(n.in2) ? in(n.in2) : n.offset;
        n.phase += n.step;
        if (is_set(n.in4)) n.step = 16.0f * in(n.in4);
        if (wrap_phase(n.phase)) {
            n.wrapped = 1;
            s->noise_state = s->noise_state * 1103515245u + 12345u;
            n.noise = noise_of_state(s->noise_state);
        } else {
            n.wrapped = 0;
        }
        f = n.noise * amp + off;
        return true;
    }
    case SYN_NODE_SINE: {
        float amp = is_set(n.in1) ? in(n.in1) : n.amp;
        float off = is_set(n.in2) ? in(n.in2) : n.offset;
        n.phase += n.step;
        if (is_set(n.in4)) n.step = in(n.in4);
        wrap_or_sync(s, n);
        f = std::sin(kTwoPi * n.phase) * amp + off;
        return true;
    }
    case SYN_NODE_PULSE:
    case SYN_NODE_TRIANGLE: {
        int os = s->oversample;
        if (os <= 0) {
            f = 0.0f;
            return true;
        }
        float amp = is_set(n.in1) ? in(n.in1) : n.amp;
        float off = is_set(n.in2) ? in(n.in2) : n.offset;
        bool tri = type == SYN_NODE_TRIANGLE;
        float sum = 0.0f;
        for (int k = 0; k < os; ++k) {
            n.phase += n.step;
            if (is_set(n.in5)) {
                n.duty = std::fabs(in(n.in5));
                if (tri) {
                    n.rise = 2.0f / n.duty;
                    n.fall = 2.0f / (1.0f - n.duty);
                }
            }
            if (is_set(n.in4)) n.step = in(n.in4) / static_cast<float>(os);
            wrap_or_sync(s, n);
            float v;
            if (tri)
                v = n.duty > n.phase ? 1.0f - n.phase * n.rise : 1.0f - (1.0f - n.phase) * n.fall;
            else
                v = n.duty > n.phase ? 1.0f : -1.0f;
            sum += v * amp + off;
        }
        f = sum / static_cast<float>(os);
        return true;
    }
    case SYN_NODE_RAMP: {
        f = n.output + n.param2;
        bool done = n.param2 > 0.0f ? f >= n.param1 : f <= n.param1;
        if (done) {
            f = n.param1;
            set_finished(n, 1);
        }
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

// --- set-up and rendering

int syn_init(SYNTH *s, int rate, float volume, int count) {
    if (!s) return 0;
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->rate = rate;
    s->frate = static_cast<float>(rate);
    s->oversample = 1;
    s->res_scale = 1.0f;
    s->volume = clamp01(volume);
    s->nodes_in_use = count < 0 ? 0 : (count > SYN_NODES ? SYN_NODES : count);
    return s->nodes_in_use;
}

int syn_set_beat_callback(SYNTH *s, SYN_BEAT_FN cb, float per_second) {
    if (!s) return 0;
    if (per_second > 0 && cb && s->rate > 0) {
        s->beat_period = sat_i32(static_cast<double>(s->frate) / per_second);
        s->beat_countdown = 1;
        s->beat_callback = cb;
    } else {
        s->beat_callback = nullptr;
        s->beat_period = 0;
        s->beat_countdown = 0;
    }
    return 1;
}

int syn_update(SYNTH *s, int16_t *out, int count) {
    if (!s || !out || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
        float sum = 0.0f;
        int in_use = s->nodes_in_use;  // the beat may trim it between samples
        if (in_use > SYN_NODES) in_use = SYN_NODES;
        for (int k = 0; k < in_use; ++k) {
            SYNTH_NODE &n = s->nodes[k];
            int type = type_of(n);
            if (type <= 0) continue;
            float f;
            if (!render_node(s, n, type, f)) continue;
            n.output = f;
            if (n.mix) sum += f;
        }
        // A non-finite sum is silence: NaN or infinity never reaches the integer conversion.
        if (!std::isfinite(sum)) sum = 0.0f;
        if (sum > 1.0f) sum = 1.0f;
        if (sum < -1.0f) sum = -1.0f;
        float v = sum * s->volume * 32767.0f;
        if (!(v > -32768.0f)) v = v < 0 ? -32768.0f : 0.0f;
        if (v > 32767.0f) v = 32767.0f;
        out[i] = static_cast<int16_t>(v);

        if (SYN_BEAT_FN cb = s->beat_callback) {
            if (--s->beat_countdown <= 0) {
                cb(s);
                s->beat_countdown = s->beat_period;
            }
        }
    }
    return count;
}

int syn_vol(SYNTH *s, float volume) {
    if (!s) return -1;
    s->volume = clamp01(volume);
    return 0;
}

float syn_freqval(SYNTH *s, float hz) { return s ? hz / s->frate : 0.0f; }

// --- node creation

int syn_math_val(SYNTH *s, int node, float value) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    clear_node(*n);
    set_type(*n, SYN_NODE_CONST);
    n->value.f = value;
    return 0;
}

int syn_math_mul(SYNTH *s, int node, int a, int b) { return make_math(s, node, SYN_NODE_MUL, a, b); }
int syn_math_add(SYNTH *s, int node, int a, int b) { return make_math(s, node, SYN_NODE_ADD, a, b); }

int syn_adsr(SYNTH *s, int node, float attack_ms, float decay_ms, float sustain, float release_ms) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    clear_node(*n);
    set_type(*n, SYN_NODE_ADSR);
    sustain = clamp01(sustain);
    auto step = [s](float delta, float ms) { return ms > 0 ? step_over(s, delta, ms) : 1.0f; };
    n->param1 = step(1.0f, attack_ms);
    n->param2 = step(1.0f - sustain, decay_ms);
    n->param3 = sustain;
    n->param4 = step(sustain, release_ms);
    n->level = 0.0f;
    n->value.stage = SYN_STAGE_FINISHED;  // silent until syn_reset
    return 0;
}

int syn_osc_sine(SYNTH *s, int node, float hz) { return make_osc(s, node, SYN_NODE_SINE, hz, 1.0f); }

int syn_osc_noise(SYNTH *s, int node, float hz) { return make_osc(s, node, SYN_NODE_NOISE, hz, 8.0f); }

int syn_osc_triangle(SYNTH *s, int node, float hz) {
    if (!node_at(s, node)) return -1;
    make_osc(s, node, SYN_NODE_TRIANGLE, hz, 1.0f);
    SYNTH_NODE &n = s->nodes[node];
    n.step = n.level / s->frate / static_cast<float>(s->oversample);
    n.duty = 0.5f;
    n.rise = n.fall = 4.0f;
    n.phase = 0.75f;
    return 0;
}

int syn_osc_pulse(SYNTH *s, int node, float hz) {
    if (syn_osc_triangle(s, node, hz) != 0) return -1;
    set_type(s->nodes[node], SYN_NODE_PULSE);
    s->nodes[node].phase = 0.0f;
    return 0;
}

int syn_ramp(SYNTH *s, int node, float from, float to, float ms) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    if (!(to > 0)) to = kTiny;
    set_type(*n, SYN_NODE_RAMP);
    n->value.f = from;
    n->output = from;
    n->param1 = to;
    n->param2 = step_over(s, to - from, ms);
    n->wrapped = 0;
    n->mix = 0;
    return 0;
}

int syn_ramp_freq(SYNTH *s, int node, float from_hz, float to_hz, float ms) {
    if (!node_at(s, node)) return -1;
    float from = from_hz / s->frate;
    float to = to_hz / s->frate;
    if (from > 1.0f) from = 1.0f;
    if (to > 1.0f) to = 1.0f;
    return syn_ramp(s, node, from, to, ms);
}

int syn_filt_highpass(SYNTH *s, int node, float cutoff_hz) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    clear_node(*n);
    set_type(*n, SYN_NODE_HIGHPASS);
    n->value.f = highpass_coef(s, cutoff_hz > 1.0f ? cutoff_hz : 1.0f);
    return 0;
}

int syn_filt_lowpass(SYNTH *s, int node, float cutoff_hz) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    clear_node(*n);
    set_type(*n, SYN_NODE_LOWPASS);
    float c = std::fabs(cutoff_hz);
    n->value.f = lowpass_coef(s, c > 1.0f ? c : 1.0f);
    n->param1 = 0.0f;
    return 0;
}

int syn_bitcrush(SYNTH *s, int node, int depth) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    clear_node(*n);
    set_type(*n, SYN_NODE_CRUSH);
    n->value.depth = static_cast<uint8_t>(depth);
    return 0;
}

// --- parameters and wiring

int syn_adsr_attack(SYNTH *s, int node, float ms) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->param1 = step_over(s, 1.0f, ms);
    return 0;
}

int syn_adsr_decay(SYNTH *s, int node, float ms) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->param2 = step_over(s, 1.0f - n->param3, ms);
    return 0;
}

int syn_adsr_sustain(SYNTH *s, int node, float level) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->param3 = clamp01(level);
    return 0;
}

int syn_adsr_release(SYNTH *s, int node, float ms) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->param4 = step_over(s, n->param3, ms);
    return 0;
}

int syn_adsr_in(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in1, in); }

int syn_adsr_hold(SYNTH *s, int node, int flag) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->hold = static_cast<uint8_t>(flag);
    return 0;
}

int syn_osc_freq(SYNTH *s, int node, float hz) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n || !(hz > 0)) return -1;
    n->level = hz;
    n->step = hz / s->frate;
    if (type_of(*n) == SYN_NODE_NOISE) n->step *= 8.0f;
    return 0;
}

int syn_osc_phase(SYNTH *s, int node, float phase) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n || !(phase >= 0.0f && phase <= 1.0f)) return -1;
    n->phase = phase;
    return 0;
}

int syn_osc_duty(SYNTH *s, int node, float duty) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->duty = clamp01(duty);
    n->rise = 2.0f / n->duty;
    n->fall = 2.0f / (1.0f - n->duty);
    return 0;
}

int syn_osc_amp(SYNTH *s, int node, float amp) { return set_float(s, node, &SYNTH_NODE::amp, amp); }
int syn_osc_off(SYNTH *s, int node, float off) { return set_float(s, node, &SYNTH_NODE::offset, off); }

int syn_osc_in_amp(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in1, in); }
int syn_osc_in_off(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in2, in); }
int syn_osc_in_sync(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in3, in); }
int syn_osc_in_freq(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in4, in); }
int syn_osc_in_duty(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in5, in); }

int syn_filt_cutoff(SYNTH *s, int node, float cutoff_hz) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->value.f = type_of(*n) == SYN_NODE_LOWPASS ? lowpass_coef(s, cutoff_hz) : highpass_coef(s, cutoff_hz);
    return 0;
}

int syn_filt_q(SYNTH *s, int node, float q) { return set_float(s, node, &SYNTH_NODE::param1, q); }

int syn_filt_in(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in1, in); }
int syn_filt_in_cutoff(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in2, in); }
int syn_filt_in_q(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in3, in); }
int syn_bitcrush_in(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in1, in); }
int syn_bitcrush_in_bits(SYNTH *s, int node, int in) { return set_input(s, node, &SYNTH_NODE::in2, in); }

int syn_mix(SYNTH *s, int node, int flag) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    n->mix = flag != 0;
    return 0;
}

// --- control and queries

int syn_reset(SYNTH *s, int node) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    int type = std::abs(type_of(*n));
    if (type == 0) return 0;
    float os = static_cast<float>(s->oversample);
    switch (type) {
    case SYN_NODE_ADSR:
        n->value.stage = SYN_STAGE_ATTACK;
        n->level = 0.0f;
        n->output = 0.0f;
        break;
    case SYN_NODE_NOISE:
        n->phase = 0.0f;
        n->noise = n->output = noise_of_state(s->noise_state);
        n->step = 8.0f * n->level / s->frate;
        break;
    case SYN_NODE_PULSE:
        n->phase = 0.0f;
        n->output = 1.0f;
        n->step = n->level / s->frate / os;
        break;
    case SYN_NODE_RAMP:
        n->output = n->value.f;
        break;
    case SYN_NODE_SINE:
        n->phase = 0.0f;
        n->output = 0.0f;
        n->step = n->level / s->frate;
        break;
    case SYN_NODE_TRIANGLE:
        n->phase = 1.0f - n->duty / 2.0f;
        n->output = 0.0f;
        n->step = n->level / s->frate / os;
        break;
    default:
        break;
    }
    n->wrapped = 1;
    set_finished(*n, 0);
    n->hold = 0;
    set_type(*n, type);
    return 0;
}

int syn_enable(SYNTH *s, int node, int flag) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1;
    int type = std::abs(type_of(*n));
    if (type != 0) set_type(*n, flag ? type : -type);
    return 0;
}

int syn_enable_range(SYNTH *s, int first, int last, int flag) {
    if (!s) return -1;
    if (first < 0) first = 0;
    if (last > SYN_NODES - 1) last = SYN_NODES - 1;
    for (int i = first; i <= last; ++i) syn_enable(s, i, flag);
    return 0;
}

int syn_check_active(SYNTH *s, int first, int count) {
    if (!s || first < 0 || count <= 0 || first + count > SYN_NODES) return 0;
    for (int i = first; i < first + count; ++i) {
        const SYNTH_NODE &n = s->nodes[i];
        if (type_of(n) > 0 && !finished_of(n) && n.mix) return -1;
    }
    return 0;
}

int syn_disable_inactive(SYNTH *s, int first, int count) {
    if (!s || first < 0 || count < 0 || first + count > SYN_NODES) return 0;
    if (count == 0) return -1;
    bool any_running = false;
    for (int i = first; i < first + count; ++i) {
        const SYNTH_NODE &n = s->nodes[i];
        int type = type_of(n);
        if (n.mix && (type > 0 || !finished_of(n))) return 0;
        if (type > 0) any_running = true;
    }
    for (int i = first; i < first + count; ++i) syn_enable(s, i, 0);
    return any_running ? -2 : -1;
}

int syn_find_last_used(SYNTH *s) {
    if (!s) return -1;
    for (int i = SYN_NODES - 1; i >= 0; --i)
        if (type_of(s->nodes[i]) > 0) return i;
    return -1;
}

SYNTH_NODE *syn_stage(SYNTH *s, int node) { return node_at(s, node); }

int syn_adsr_get_step(SYNTH *s, int node) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n || type_of(*n) != SYN_NODE_ADSR) return 0;
    char stage = n->value.stage;
    if ((stage == SYN_STAGE_SUSTAIN || stage == SYN_STAGE_RELEASE) && !(n->param3 > 0)) return 0;
    return stage;
}

float syn_adsr_get_sustain(SYNTH *s, int node) {
    SYNTH_NODE *n = node_at(s, node);
    if (!n) return -1.0f;
    return type_of(*n) == SYN_NODE_ADSR ? n->param3 : 0.0f;
}

int syn_copy(SYNTH *src, int src_first, SYNTH *dst, int dst_first, int count) {
    if (!src || !dst) return -3;
    if (src_first < 0 || count < 0 || src_first + count > SYN_NODES) return -1;
    if (dst_first < 0 || dst_first + count > SYN_NODES) return -2;
    // memmove: the two ranges may overlap inside one synthesizer.
    std::memmove(&dst->nodes[dst_first], &src->nodes[src_first], sizeof(SYNTH_NODE) * count);
    for (int i = dst_first; i < dst_first + count; ++i) {
        SYNTH_NODE &n = dst->nodes[i];
        for (int32_t *in : {&n.in1, &n.in2, &n.in3, &n.in4, &n.in5}) {
            if (*in < 0) continue;
            // An input moved past the table is cut, never left pointing beyond it.
            int64_t moved = static_cast<int64_t>(*in) + dst_first;
            *in = moved < SYN_NODES ? static_cast<int32_t>(moved) : -1;
        }
    }
    return 0;
}
