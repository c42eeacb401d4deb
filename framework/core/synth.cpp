#include "framework/core/synth.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/core/util.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        // One step past either end, as nearly every wrap is: fmod would give these exactly.
        if (phase < 2.0f && phase > -1.0f) {
            if (phase >= 1.0f) phase -= 1.0f;
            else if (phase < 0.0f) phase += 1.0f;
            return true;
        }
        phase = fmod_one(phase);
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

// sin(2 pi x phase) for a phase in 0..1 (NaN stays NaN). The folds to -1/4..1/4 of a turn are
// exact, and the odd polynomial's error there is below 1e-7, so the result is within about
// 1e-6 of sinf's (about -120 dB, a thirtieth of the 16-bit output's step); it has no
// branches, so a block of them vectorizes.
inline float sin_turn(float phase) {
    // To -1/2..1/2: adding and taking away 1.5 x 2^23 rounds to the nearest whole turn.
    constexpr float kRound = 12582912.0f;
    float t = phase - ((phase + kRound) - kRound);
    // Beyond a quarter turn, mirror about it. The choice is made on the bits, as a float
    // comparison would keep the loop from vectorizing.
    const float back = std::copysign(0.5f, t) - t;
    const int32_t tb = std::bit_cast<int32_t>(t), bb = std::bit_cast<int32_t>(back);
    const int32_t far = (tb & 0x7fffffff) > std::bit_cast<int32_t>(0.25f) ? -1 : 0;
    t = std::bit_cast<float>((bb & far) | (tb & ~far));
    // Taylor terms of sin(2 pi t) to t^11; the next is below 6e-8 at a quarter turn.
    constexpr double w = 6.28318530717958647692;
    constexpr float c1 = static_cast<float>(w), c3 = static_cast<float>(-w * w * w / 6),
                    c5 = static_cast<float>(w * w * w * w * w / 120),
                    c7 = static_cast<float>(-w * w * w * w * w * w * w / 5040),
                    c9 = static_cast<float>(w * w * w * w * w * w * w * w * w / 362880),
                    c11 = static_cast<float>(-w * w * w * w * w * w * w * w * w * w * w / 39916800);
    const float t2 = t * t;
    return t * (c1 + t2 * (c3 + t2 * (c5 + t2 * (c7 + t2 * (c9 + t2 * c11)))));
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
        f = sin_turn(n.phase) * amp + off;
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

// --- sample by sample: the order every render keeps

// One sample of every node in index order; returns the mixed sum. A node reads what its
// inputs hold: this sample's value from a lower index, the last sample's from itself or above.
float render_one_sample(SYNTH *s) {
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
    return sum;
}

int16_t to_pcm(const SYNTH *s, float sum) {
    // A non-finite sum is silence: NaN or infinity never reaches the integer conversion.
    if (!std::isfinite(sum)) sum = 0.0f;
    if (sum > 1.0f) sum = 1.0f;
    if (sum < -1.0f) sum = -1.0f;
    float v = sum * s->volume * 32767.0f;
    if (!(v > -32768.0f)) v = v < 0 ? -32768.0f : 0.0f;
    if (v > 32767.0f) v = 32767.0f;
    return static_cast<int16_t>(v);
}

// to_pcm over a block: the same steps, each a choice made on the bits, so the loop vectorizes.
inline float pick(bool m, float a, float b) {
    const int32_t mask = m ? -1 : 0;
    return std::bit_cast<float>((std::bit_cast<int32_t>(a) & mask) | (std::bit_cast<int32_t>(b) & ~mask));
}
void to_pcm_block(const SYNTH *s, const float *sum, int len, int16_t *out) {
    const float volume = s->volume;
    for (int i = 0; i < len; ++i) {
        float x = sum[i];
        x = pick((std::bit_cast<int32_t>(x) & 0x7f800000) != 0x7f800000, x, 0.0f);  // finite
        x = pick(x > 1.0f, 1.0f, x);
        x = pick(x < -1.0f, -1.0f, x);
        float v = x * volume * 32767.0f;
        v = pick(v > -32768.0f, v, pick(v < 0.0f, -32768.0f, 0.0f));
        v = pick(v > 32767.0f, 32767.0f, v);
        out[i] = static_cast<int16_t>(static_cast<int32_t>(v));
    }
}

void beat(SYNTH *s) {
    if (SYN_BEAT_FN cb = s->beat_callback) {
        if (--s->beat_countdown <= 0) {
            cb(s);
            s->beat_countdown = s->beat_period;
        }
    }
}

// --- a block at a time: each node over the whole block, in index order
//
// This gives the samples above whenever no running node reads a running node at or above
// its own index (such a read needs the last sample of a node not yet rendered) and the
// noise nodes' draws from the shared generator can be put in sample order first. Where
// either fails the block goes sample by sample.

constexpr int kBlock = 256;

// Where a node reads an input during a block: a run of samples, or one value (stride 0).
struct Src {
    const float *p;
    int stride;
    float at(int i) const { return p[i * stride]; }
};
struct FlagSrc {
    const uint8_t *p;
    int stride;
    uint8_t at(int i) const { return p[i * stride]; }
};

// Filters side by side: their inputs and outputs laid out by sample, eight lanes a row.
struct FilterLanes {
    alignas(16) float x[kBlock][8], cut[kBlock][8], res[kBlock][8], staged[kBlock][8];
};

// A rendered node's runs start with its value from before the block, so that a node that
// reads a later one reads the sample before: outputs and flags of the block from index 1.
struct BlockScratch {
    FilterLanes filters;
    float out[SYN_NODES][kBlock + 1];        // each rendered node's outputs; noise: its held values first
    uint8_t wrapped[SYN_NODES][kBlock + 1];  // oscillators' and noise nodes' wrapped flags
    float held[SYN_NODES][5];            // inputs that stay put during the block
    uint8_t held_flag[SYN_NODES];
    bool renders[SYN_NODES];             // running and of a type that renders
    float sum[kBlock];
    uint8_t noise_masks[SYN_NODES / 4][kBlock];  // noise nodes' wrapped flags, four to a byte a sample
};

// One per thread: the audio thread renders synraw while tests render their own.
BlockScratch &block_scratch() {
    thread_local std::unique_ptr<BlockScratch> b;
    if (!b) b = std::make_unique<BlockScratch>();
    return *b;
}

bool renders_type(int type) {
    switch (type) {
    case SYN_NODE_CONST: case SYN_NODE_MUL: case SYN_NODE_ADD: case SYN_NODE_ADSR: case SYN_NODE_CRUSH:
    case SYN_NODE_HIGHPASS: case SYN_NODE_LOWPASS: case SYN_NODE_NOISE: case SYN_NODE_SINE:
    case SYN_NODE_PULSE: case SYN_NODE_TRIANGLE: case SYN_NODE_RAMP:
        return true;
    default:
        return false;
    }
}

bool sets_wrapped(int type) {
    return type == SYN_NODE_NOISE || type == SYN_NODE_SINE || type == SYN_NODE_PULSE || type == SYN_NODE_TRIANGLE;
}

float *outputs(BlockScratch &b, int k) { return b.out[k] + 1; }
uint8_t *wraps(BlockScratch &b, int k) { return b.wrapped[k] + 1; }

// The inputs a node of this type reads, by role: in1..in5; and the nodes rendered in this
// block that it reads, which must render before it.
struct Wiring {
    Src in[5];
    FlagSrc sync;
    bool set[5];
    int deps[6];
    int ndeps;
};

// Input slot `role` (0..4) of node k; false when the block cannot serve it (a node that
// reads itself: its own last sample is inside its kernel's step).
bool resolve(const SYNTH *s, BlockScratch &b, int k, int role, int32_t in, Src &src, Wiring &w) {
    if (!is_set(in)) {
        src = {&b.held[k][role], 0};
        return true;
    }
    if (b.renders[in]) {
        if (in == k) return false;
        src = {in < k ? outputs(b, in) : b.out[in], 1};
        w.deps[w.ndeps++] = in;
        return true;
    }
    b.held[k][role] = s->nodes[in].output;
    src = {&b.held[k][role], 0};
    return true;
}

bool resolve_sync(const SYNTH *s, BlockScratch &b, int k, int32_t in, FlagSrc &src, Wiring &w) {
    if (!is_set(in)) return true;
    if (b.renders[in]) {
        if (in == k) return false;
        if (sets_wrapped(type_of(s->nodes[in]))) {
            src = {in < k ? wraps(b, in) : b.wrapped[in], 1};
            w.deps[w.ndeps++] = in;
            return true;
        }
    }
    b.held_flag[k] = s->nodes[in].wrapped;
    src = {&b.held_flag[k], 0};
    return true;
}

bool wire(const SYNTH *s, BlockScratch &b, int k, int type, Wiring &w) {
    const SYNTH_NODE &n = s->nodes[k];
    const int32_t ins[5] = {n.in1, n.in2, n.in3, n.in4, n.in5};
    bool reads[5] = {false, false, false, false, false};
    bool sync = false;
    w.ndeps = 0;
    switch (type) {
    case SYN_NODE_MUL: case SYN_NODE_ADD: case SYN_NODE_CRUSH: case SYN_NODE_HIGHPASS:
        reads[0] = reads[1] = true;
        break;
    case SYN_NODE_ADSR:
        reads[0] = true;
        break;
    case SYN_NODE_LOWPASS:
        reads[0] = reads[1] = reads[2] = true;
        break;
    case SYN_NODE_NOISE:
        reads[0] = reads[1] = reads[3] = true;
        break;
    case SYN_NODE_SINE:
        reads[0] = reads[1] = reads[3] = true;
        sync = true;
        break;
    case SYN_NODE_PULSE: case SYN_NODE_TRIANGLE:
        reads[0] = reads[1] = reads[3] = reads[4] = true;
        sync = true;
        break;
    default:
        break;
    }
    for (int r = 0; r < 5; ++r) {
        w.set[r] = is_set(ins[r]);
        w.in[r] = {&b.held[k][r], 0};
        if (reads[r] && !resolve(s, b, k, r, ins[r], w.in[r], w)) return false;
    }
    // Oscillators and noise read their own amplitude and offset where no input gives them,
    // and no sync source never restarts them.
    if (type == SYN_NODE_NOISE || type == SYN_NODE_SINE || type == SYN_NODE_PULSE || type == SYN_NODE_TRIANGLE) {
        if (!w.set[0]) b.held[k][0] = n.amp;
        if (!w.set[1]) b.held[k][1] = n.offset;
    }
    b.held_flag[k] = 0;
    w.sync = {&b.held_flag[k], 0};
    if (sync && !resolve_sync(s, b, k, ins[2], w.sync, w)) return false;
    return true;
}

// Each kernel renders node n over len samples into out (and wrapped for the oscillators)
// exactly as render_node would, and returns the samples it rendered: fewer when the node
// went idle, after which its output stays where it was. Kernels work on copies of the
// node's fields and the wiring: a store into the flag bytes could alias anything else.

int block_const(const SYNTH_NODE &n, int len, float *out) {
    const float v = n.value.f;
    for (int i = 0; i < len; ++i) out[i] = v;
    return len;
}

int block_math(int type, const Wiring w, int len, float *out) {
    const Src a = w.in[0], b = w.in[1];
    if (!(w.set[0] && w.set[1])) {
        for (int i = 0; i < len; ++i) out[i] = 0.0f;
    } else if (type == SYN_NODE_MUL) {
        for (int i = 0; i < len; ++i) out[i] = a.at(i) * b.at(i);
    } else {
        for (int i = 0; i < len; ++i) out[i] = a.at(i) + b.at(i);
    }
    return len;
}

int block_adsr(SYNTH_NODE &n, int type, const Wiring w, int len, float *out) {
    const float attack = n.param1, decay = n.param2, sustain = n.param3, release = n.param4;
    const bool hold = n.hold != 0;
    float level = n.level;
    char stage = n.value.stage;
    // The levels first, a stage at a time; a stage changes after the sample that reached
    // its end, as one sample at a time changes it.
    int i = 0;
    bool finish = false;
    while (i < len && !finish) {
        switch (stage) {
        case SYN_STAGE_ATTACK:
            while (i < len) {
                level += attack;
                if (level >= 1.0f) {
                    level = 1.0f;
                    stage = SYN_STAGE_DECAY;
                    out[i++] = level;
                    break;
                }
                out[i++] = level;
            }
            break;
        case SYN_STAGE_DECAY:
            while (i < len) {
                level -= decay;
                if (level <= sustain) {
                    level = sustain;
                    stage = SYN_STAGE_SUSTAIN;
                    out[i++] = level;
                    break;
                }
                out[i++] = level;
            }
            break;
        case SYN_STAGE_SUSTAIN:
            if (hold) {
                for (; i < len; ++i) out[i] = level;
            } else {
                stage = SYN_STAGE_RELEASE;
                out[i++] = level;
            }
            break;
        case SYN_STAGE_RELEASE:
            while (i < len) {
                level -= release;
                if (level <= 0.0f) {
                    stage = SYN_STAGE_FINISHED;
                    finish = true;
                    level = 0.0f;
                    out[i++] = level;
                    break;
                }
                out[i++] = level;
            }
            break;
        default:
            finish = true;
            level = 0.0f;
            out[i++] = level;
            break;
        }
    }
    // Then each level times the signal.
    if (w.set[0]) {
        const Src in = w.in[0];
        if (in.stride) {
            for (int j = 0; j < i; ++j) out[j] = out[j] * in.p[j];
        } else {
            const float x = *in.p;
            for (int j = 0; j < i; ++j) out[j] = out[j] * x;
        }
    }
    n.value.stage = stage;
    n.level = level;
    if (!finish) return len;
    set_finished(n, 1);
    set_type(n, -type);
    for (int j = i; j < len; ++j) out[j] = out[i - 1];
    return i;
}

int block_crush(const SYNTH_NODE &n, const Wiring w, int len, float *out) {
    if (!w.set[0]) {
        for (int i = 0; i < len; ++i) out[i] = 0.0f;
        return len;
    }
    const Src in = w.in[0], bits = w.in[1];
    const bool has_bits = w.set[1];
    const int fixed_depth = n.value.depth;
    // A fixed depth over a signal within +-2^16 needs no saturation: a mask a block.
    if (!has_bits && in.stride == 1) {
        int32_t widest = 0;
        for (int i = 0; i < len; ++i) widest = std::max(widest, std::bit_cast<int32_t>(in.p[i]) & 0x7fffffff);
        if (widest < std::bit_cast<int32_t>(65536.0f)) {
            const int shift = std::clamp(16 - fixed_depth, 0, 31);
            const uint32_t mask = ~0u << shift;
            for (int i = 0; i < len; ++i) {
                const int32_t x = static_cast<int32_t>(static_cast<double>(in.p[i]) * 32767.0);
                out[i] = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(x) & mask)) / 32767.0f;
            }
            return len;
        }
    }
    for (int i = 0; i < len; ++i) {
        int depth = has_bits ? sat_i32(static_cast<double>(bits.at(i)) * 16.0) : fixed_depth;
        int shift = 16 - depth;
        if (shift < 0) shift = 0;
        if (shift > 31) shift = 31;
        int32_t x = sat_i32(static_cast<double>(in.at(i)) * 32767.0);
        x = static_cast<int32_t>(static_cast<uint32_t>(x) & (~0u << shift));
        out[i] = static_cast<float>(x) / 32767.0f;
    }
    return len;
}

int block_highpass(SYNTH_NODE &n, const Wiring w, int len, float *out) {
    const Src in = w.in[0], cut = w.in[1];
    const bool has_in = w.set[0], has_cut = w.set[1];
    float coef = n.value.f, prev_in = n.param2, y = n.output;
    for (int i = 0; i < len; ++i) {
        if (has_cut) coef = std::fabs(cut.at(i));
        if (!has_in) {
            y = 0.0f;
        } else {
            float x = in.at(i);
            y = (y + x - prev_in) * coef;
            prev_in = x;
        }
        out[i] = y;
    }
    n.value.f = coef;
    n.param2 = prev_in;
    return len;
}

int block_lowpass(const SYNTH *s, SYNTH_NODE &n, const Wiring w, int len, float *out) {
    const Src in = w.in[0], cut = w.in[1], res = w.in[2];
    const bool has_in = w.set[0], has_cut = w.set[1], has_res = w.set[2];
    const float res_scale = s->res_scale;
    float coef = n.value.f, q = n.param1, y = n.output, y_prev = n.param3;
    for (int i = 0; i < len; ++i) {
        if (has_cut) coef = std::fabs(cut.at(i));
        if (has_res) q = std::fabs(res.at(i));
        if (!has_in) {
            y = 0.0f;
        } else {
            float y1 = y, y2 = y_prev;
            y = y1 + coef * (in.at(i) - y1) + q * res_scale * (y1 - y2);
            y_prev = y1;
        }
        out[i] = y;
    }
    n.value.f = coef;
    n.param1 = q;
    n.param3 = y_prev;
    return len;
}

// A phase strictly inside (0, 1), as nearly every sample's is, is told by one unsigned test
// of its bits (NaN and both signs of zero fall outside); the rest goes the whole way.
inline bool block_wrap_phase(float &phase) {
    if (std::bit_cast<uint32_t>(phase) - 1u < 0x3f7fffffu) return false;
    return wrap_phase(phase);
}

// Wrap, or restart on the sync source's flag for this sample (0 when there is none).
inline uint8_t block_wrap(float &phase, float duty, uint8_t sync) {
    if (block_wrap_phase(phase)) return 1;
    if (sync == 1) {
        phase = 1.0f - duty / 2.0f;
        return 1;
    }
    return 0;
}

// out[i] = value(i) x amp + off, where each of amp and off runs or stays put; value may
// read out[i] first. PlusZero adds to +0 first, as a sum of sub-steps does: -0 becomes +0.
template <bool PlusZero, class Value>
void scale_offset(float *out, int len, const Src amp, const Src off, Value value) {
    auto run = [out, len, value](auto a, auto o) {
        for (int i = 0; i < len; ++i) {
            const float v = value(i) * a(i) + o(i);
            out[i] = PlusZero ? 0.0f + v : v;
        }
    };
    const float *ap = amp.p, *op = off.p;
    const float a0 = *ap, o0 = *op;
    auto a_run = [ap](int i) { return ap[i]; };
    auto a_held = [a0](int) { return a0; };
    auto o_run = [op](int i) { return op[i]; };
    auto o_held = [o0](int) { return o0; };
    if (amp.stride && off.stride) run(a_run, o_run);
    else if (amp.stride) run(a_run, o_held);
    else if (off.stride) run(a_held, o_run);
    else run(a_held, o_held);
}

template <bool PlusZero>
void scale_offset(float *out, int len, const Src amp, const Src off) {
    scale_offset<PlusZero>(out, len, amp, off, [out](int i) { return out[i]; });
}

// A noise node whose held values the draw pass put in out: scaled and offset in place.
int block_noise_drawn(const Wiring w, int len, float *out) {
    scale_offset<false>(out, len, w.in[0], w.in[1]);
    return len;
}

// The one noise node of a block, with its rate driven by an input.
int block_noise(SYNTH *s, SYNTH_NODE &n, const Wiring w, int len, float *out, uint8_t *wrapped) {
    const Src amp = w.in[0], off = w.in[1], rate = w.in[3];
    float phase = n.phase, step = n.step, noise = n.noise;
    uint32_t state = s->noise_state;
    for (int i = 0; i < len; ++i) {
        phase += step;
        step = 16.0f * rate.at(i);
        if (wrap_phase(phase)) {
            wrapped[i] = 1;
            state = state * 1103515245u + 12345u;
            noise = noise_of_state(state);
        } else {
            wrapped[i] = 0;
        }
        out[i] = noise * amp.at(i) + off.at(i);
    }
    s->noise_state = state;
    n.phase = phase, n.step = step, n.noise = noise, n.wrapped = wrapped[len - 1];
    return len;
}

// An oscillator's phases over the block, one after another, into out, with its wrapped
// flags: the one part of a one-step oscillator that depends on the sample before. Duty
// takes the duty from its input each sample (the sync restart reads it); Sync is false
// where no sample can be synced.
template <bool Freq, bool Duty, bool Sync>
void osc_phases(SYNTH_NODE &n, const Wiring &w, int len, float *out, uint8_t *wrapped) {
    const Src freq = w.in[3], duty_in = w.in[4];
    const FlagSrc sync = w.sync;
    // A sync flag that stays put is read once: the flag stores below could alias it.
    const bool sync_runs = sync.stride != 0;
    const uint8_t sync_held = *sync.p;
    float phase = n.phase, step = n.step, duty = n.duty;
    for (int i = 0; i < len; ++i) {
        phase += step;
        if (Duty) duty = std::fabs(duty_in.at(i));
        if (Freq) step = freq.at(i);
        if (Sync) wrapped[i] = block_wrap(phase, duty, sync_runs ? sync.at(i) : sync_held);
        else wrapped[i] = block_wrap_phase(phase);
        out[i] = phase;
    }
    n.phase = phase, n.step = step, n.wrapped = wrapped[len - 1];
}

template <bool Freq, bool Duty>
void osc_phases(SYNTH_NODE &n, const Wiring &w, int len, float *out, uint8_t *wrapped) {
    if (w.sync.stride != 0 || *w.sync.p == 1) osc_phases<Freq, Duty, true>(n, w, len, out, wrapped);
    else osc_phases<Freq, Duty, false>(n, w, len, out, wrapped);
}

// The phases of phase_lanes below a node at a time.
template <bool Freq>
void phase_runs(int lanes, float *phase, float *step, const Src *freq, int len, float *const *out,
                uint8_t *const *wrapped) {
    for (int l = 0; l < lanes; ++l) {
        float p = phase[l], st = step[l];
        for (int i = 0; i < len; ++i) {
            p += st;
            if (Freq) st = freq[l].at(i);
            wrapped[l][i] = block_wrap_phase(p);
            if (out) out[l][i] = p;
        }
        phase[l] = p, step[l] = st;
    }
}

#if defined(__SSE2__)
// Vectors of four lanes, one a sample, at staged + i x row (floats), back into each lane's
// run: four samples at a time turned about. Only the first `lanes` lanes are wanted.
void lanes_to_runs(const float *staged, int row, int lanes, int len, float *const *runs) {
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        __m128 r0 = _mm_load_ps(staged + i * row), r1 = _mm_load_ps(staged + (i + 1) * row),
               r2 = _mm_load_ps(staged + (i + 2) * row), r3 = _mm_load_ps(staged + (i + 3) * row);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        const __m128 by_lane[4] = {r0, r1, r2, r3};
        for (int l = 0; l < lanes; ++l) _mm_storeu_ps(runs[l] + i, by_lane[l]);
    }
    for (; i < len; ++i)
        for (int l = 0; l < lanes; ++l) runs[l][i] = staged[i * row + l];
}

// The other way: four runs into vectors of four lanes a sample.
void runs_to_lanes(const float *const *runs, int len, float *staged, int row) {
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        __m128 r0 = _mm_loadu_ps(runs[0] + i), r1 = _mm_loadu_ps(runs[1] + i), r2 = _mm_loadu_ps(runs[2] + i),
               r3 = _mm_loadu_ps(runs[3] + i);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_store_ps(staged + i * row, r0), _mm_store_ps(staged + (i + 1) * row, r1);
        _mm_store_ps(staged + (i + 2) * row, r2), _mm_store_ps(staged + (i + 3) * row, r3);
    }
    for (; i < len; ++i)
        for (int l = 0; l < 4; ++l) staged[i * row + l] = runs[l][i];
}

// Phases of up to four nodes with no sync side by side, a lane of one vector each: each
// chain waits only on its own sums, which overlap. Each lane adds and wraps exactly as
// block_wrap_phase does: a lane in (0, 1) stays, one in [1, 2) takes away 1, and a sample
// where any lane is elsewhere goes lane by lane. Freq takes each step from the node's rate
// input after the add; out (when given) receives the phases, and masks (when given) each
// sample's wrapped flags as bits, lane l in bit l.
template <bool Freq>
void phase_lanes(int lanes, float *phase, float *step, const Src *freq, int len, float *const *out,
                 uint8_t *const *wrapped, uint8_t *masks = nullptr) {
    if (lanes == 1) {  // no lanes to fill
        phase_runs<Freq>(lanes, phase, step, freq, len, out, wrapped);
        if (masks) std::memcpy(masks, wrapped[0], static_cast<size_t>(len));
        return;
    }
    static const float kNoStep = 0.0f;
    alignas(16) float p4[4] = {0.5f, 0.5f, 0.5f, 0.5f}, s4[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Src f[4];
    for (int l = 0; l < 4; ++l) f[l] = {&kNoStep, 0};
    for (int l = 0; l < lanes; ++l) p4[l] = phase[l], s4[l] = step[l], f[l] = freq ? freq[l] : Src{&kNoStep, 0};
    __m128 p = _mm_load_ps(p4), st = _mm_load_ps(s4);
    const __m128i zero = _mm_setzero_si128(), one_bits = _mm_set1_epi32(0x3f800000), exp_one = _mm_set1_epi32(127);
    const __m128 one = _mm_set1_ps(1.0f);
    alignas(16) float staged[kBlock][4];
    uint8_t own_bits[kBlock];
    uint8_t *const wrap_bits = masks ? masks : own_bits;
    for (int i = 0; i < len; ++i) {
        p = _mm_add_ps(p, st);
        if (Freq) st = _mm_setr_ps(f[0].at(i), f[1].at(i), f[2].at(i), f[3].at(i));
        const __m128i bits = _mm_castps_si128(p);
        const __m128i inside = _mm_and_si128(_mm_cmpgt_epi32(bits, zero), _mm_cmpgt_epi32(one_bits, bits));
        const __m128i past_one = _mm_cmpeq_epi32(_mm_srai_epi32(bits, 23), exp_one);  // [1, 2)
        int wraps = _mm_movemask_ps(_mm_castsi128_ps(past_one));
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(inside, past_one))) != 0xf) {
            _mm_store_ps(p4, p);
            wraps = 0;
            for (int l = 0; l < 4; ++l) wraps |= block_wrap_phase(p4[l]) << l;
            p = _mm_load_ps(p4);
        } else if (wraps) {
            p = _mm_sub_ps(p, _mm_and_ps(_mm_castsi128_ps(past_one), one));
        }
        _mm_store_ps(staged[i], p);
        wrap_bits[i] = static_cast<uint8_t>(wraps);
    }
    _mm_store_ps(p4, p);
    _mm_store_ps(s4, st);
    if (out) lanes_to_runs(&staged[0][0], 4, lanes, len, out);
    for (int l = 0; l < lanes; ++l) {
        phase[l] = p4[l], step[l] = s4[l];
        uint8_t *w = wrapped[l];
        for (int i = 0; i < len; ++i) w[i] = (wrap_bits[i] >> l) & 1;
    }
}
#else
template <bool Freq>
void phase_lanes(int lanes, float *phase, float *step, const Src *freq, int len, float *const *out,
                 uint8_t *const *wrapped, uint8_t *masks = nullptr) {
    phase_runs<Freq>(lanes, phase, step, freq, len, out, wrapped);
    if (masks) {
        for (int i = 0; i < len; ++i) {
            int m = 0;
            for (int l = 0; l < lanes; ++l) m |= wrapped[l][i] << l;
            masks[i] = static_cast<uint8_t>(m);
        }
    }
}
#endif

// What follows a sine's phases: the sines, which do not depend on each other, with
// amplitude and offset.
void sine_from_phases(const Wiring &w, int len, float *out) {
    scale_offset<false>(out, len, w.in[0], w.in[1], [out](int i) { return sin_turn(out[i]); });
}

int block_sine(SYNTH_NODE &n, const Wiring w, int len, float *out, uint8_t *wrapped) {
    if (w.set[3]) osc_phases<true, false>(n, w, len, out, wrapped);
    else osc_phases<false, false>(n, w, len, out, wrapped);
    sine_from_phases(w, len, out);
    return len;
}

// A duty from an input; a triangle's two slopes follow it.
template <bool Tri>
inline void take_duty(float in, float &duty, float &rise, float &fall) {
    duty = std::fabs(in);
    if (Tri) {
        rise = 2.0f / duty;
        fall = 2.0f / (1.0f - duty);
    }
}

// A pulse or triangle's values from its phases in out, with the duty fixed or (Duty) run
// from its input, times amplitude plus offset; no sample depends on another.
template <bool Tri, bool Duty>
void osc_shape(SYNTH_NODE &n, const Wiring &w, int len, float *out) {
    const float *duty_in = w.in[4].p;
    const float duty = n.duty, rise = n.rise, fall = n.fall;
    scale_offset<true>(out, len, w.in[0], w.in[1], [=](int i) {
        float d = duty, r = rise, f = fall;
        if (Duty) take_duty<Tri>(duty_in[i], d, r, f);
        const float p = out[i];
        if (!Tri) return d > p ? 1.0f : -1.0f;
        // Both slopes, and the choice made on the bits: a branch would keep the loop from
        // vectorizing.
        const float up = 1.0f - p * r, down = 1.0f - (1.0f - p) * f;
        const int32_t m = d > p ? -1 : 0;
        return std::bit_cast<float>((std::bit_cast<int32_t>(up) & m) | (std::bit_cast<int32_t>(down) & ~m));
    });
    if (Duty) take_duty<Tri>(duty_in[len - 1], n.duty, n.rise, n.fall);
}

// A duty input that stays put gives every sample the same duty and slopes: taken once,
// before the phases (which read it only for a sync restart). True when it runs instead.
template <bool Tri>
bool duty_runs(SYNTH_NODE &n, const Wiring &w) {
    if (!w.set[4]) return false;
    if (w.in[4].stride != 0) return true;
    take_duty<Tri>(*w.in[4].p, n.duty, n.rise, n.fall);
    return false;
}

// What follows the phases of a one-step pulse or triangle: its shape, amplitude and offset.
template <bool Tri>
void pulse_from_phases(SYNTH_NODE &n, const Wiring &w, bool duty_runs, int len, float *out) {
    if (duty_runs) osc_shape<Tri, true>(n, w, len, out);
    else osc_shape<Tri, false>(n, w, len, out);
}

// One step a sample, as the game sets it.
template <bool Tri, bool Freq>
void block_pulse_one(SYNTH_NODE &n, const Wiring &w, int len, float *out, uint8_t *wrapped) {
    const bool runs = duty_runs<Tri>(n, w);
    if (runs) osc_phases<Freq, true>(n, w, len, out, wrapped);
    else osc_phases<Freq, false>(n, w, len, out, wrapped);
    pulse_from_phases<Tri>(n, w, runs, len, out);
}

template <bool Tri>
int block_pulse(const SYNTH *s, SYNTH_NODE &n, const Wiring w, int len, float *out, uint8_t *wrapped) {
    if (s->oversample == 1) {
        if (w.set[3]) block_pulse_one<Tri, true>(n, w, len, out, wrapped);
        else block_pulse_one<Tri, false>(n, w, len, out, wrapped);
        return len;
    }
    const int os = s->oversample;
    if (os <= 0) {
        const uint8_t wr = n.wrapped;
        for (int i = 0; i < len; ++i) out[i] = 0.0f, wrapped[i] = wr;
        return len;
    }
    const Src amp_in = w.in[0], off_in = w.in[1], freq = w.in[3], duty_in = w.in[4];
    const FlagSrc sync = w.sync;
    // A sync flag that stays put is read once: the flag stores below could alias it.
    const bool sync_runs = sync.stride != 0;
    const uint8_t sync_held = *sync.p;
    const bool has_freq = w.set[3], has_duty = w.set[4];
    // Dividing by a power of two is multiplying by its inverse, bit for bit, and far quicker.
    const float fos = static_cast<float>(os), inv_os = 1.0f / fos;
    const bool exact_inverse = (os & (os - 1)) == 0;
    auto per_step = [=](float x) { return exact_inverse ? x * inv_os : x / fos; };
    float phase = n.phase, step = n.step, duty = n.duty, rise = n.rise, fall = n.fall;
    uint8_t wr = n.wrapped;
    // One sub-step of sample i: phase, duty and rate from the inputs, wrap or sync.
    auto sub_step = [&](int i, uint8_t synced) {
        phase += step;
        if (has_duty) take_duty<Tri>(duty_in.at(i), duty, rise, fall);
        if (has_freq) step = per_step(freq.at(i));
        wr = block_wrap(phase, duty, synced);
        if (Tri) return duty > phase ? 1.0f - phase * rise : 1.0f - (1.0f - phase) * fall;
        return duty > phase ? 1.0f : -1.0f;
    };
    for (int i = 0; i < len; ++i) {
        const float amp = amp_in.at(i), off = off_in.at(i);
        const uint8_t synced = sync_runs ? sync.at(i) : sync_held;
        float sum = 0.0f;
        for (int k = 0; k < os; ++k) sum += sub_step(i, synced) * amp + off;
        wrapped[i] = wr;
        out[i] = per_step(sum);
    }
    n.phase = phase, n.step = step, n.duty = duty, n.rise = rise, n.fall = fall, n.wrapped = wr;
    return len;
}

int block_ramp(SYNTH_NODE &n, int len, float *out) {
    const float end = n.param1, step = n.param2;
    float y = n.output;
    bool done_any = false;
    for (int i = 0; i < len; ++i) {
        float f = y + step;
        bool done = step > 0.0f ? f >= end : f <= end;
        if (done) {
            f = end;
            done_any = true;
        }
        y = out[i] = f;
        // At its end, where a step past it counts as done too, it stays for good.
        if (done && (step > 0.0f ? end + step >= end : end + step <= end)) {
            for (int j = i + 1; j < len; ++j) out[j] = end;
            break;
        }
    }
    if (done_any) set_finished(n, 1);
    return len;
}

// The shared generator's state after j draws: mul[j] x state + add[j] (32-bit wrap-around).
constexpr int kJumps = 8 * kBlock;
struct JumpTable {
    uint32_t mul[kJumps + 1], add[kJumps + 1];
};
constexpr JumpTable make_jump_table() {
    JumpTable t{};
    t.mul[0] = 1, t.add[0] = 0;
    for (int j = 0; j < kJumps; ++j) {
        t.mul[j + 1] = t.mul[j] * 1103515245u;
        t.add[j + 1] = t.add[j] * 1103515245u + 12345u;
    }
    return t;
}
const JumpTable &jump_table() {
    static constexpr JumpTable t = make_jump_table();
    return t;
}

// Noise nodes whose rates follow other noise nodes (or inputs that stay put), drawn in
// sample order and node order, with each source's output as it stands when the driven
// node steps: this sample's from a lower index, the last one's from a higher.
void draw_noise_driven(SYNTH *s, BlockScratch &b, const Wiring *wiring, const int *noise, int count, int len) {
    float phase[SYN_NODES], step[SYN_NODES], held[SYN_NODES], amp[SYN_NODES], off[SYN_NODES], now[SYN_NODES];
    int rate_from[SYN_NODES];  // the driving noise node's place in the list; -1 held; -2 none
    uint8_t wrapped[SYN_NODES];
    int place[SYN_NODES];
    for (int c = 0; c < count; ++c) place[noise[c]] = c;
    for (int c = 0; c < count; ++c) {
        const SYNTH_NODE &n = s->nodes[noise[c]];
        const Wiring &w = wiring[noise[c]];
        phase[c] = n.phase, step[c] = n.step, held[c] = n.noise, wrapped[c] = n.wrapped, now[c] = n.output;
        amp[c] = w.in[0].p[0], off[c] = w.in[1].p[0];
        rate_from[c] = !w.set[3] ? -2 : w.in[3].stride == 0 ? -1 : place[s->nodes[noise[c]].in4];
    }
    uint32_t state = s->noise_state;
    for (int i = 0; i < len; ++i) {
        for (int c = 0; c < count; ++c) {
            phase[c] += step[c];
            if (rate_from[c] != -2)
                step[c] = 16.0f * (rate_from[c] >= 0 ? now[rate_from[c]] : wiring[noise[c]].in[3].p[0]);
            wrapped[c] = wrap_phase(phase[c]);
            if (wrapped[c]) {
                state = state * 1103515245u + 12345u;
                held[c] = noise_of_state(state);
            }
            now[c] = held[c] * amp[c] + off[c];
            outputs(b, noise[c])[i] = held[c];
            wraps(b, noise[c])[i] = wrapped[c];
        }
    }
    s->noise_state = state;
    for (int c = 0; c < count; ++c) {
        SYNTH_NODE &n = s->nodes[noise[c]];
        n.phase = phase[c], n.step = step[c], n.noise = held[c], n.wrapped = wrapped[c];
    }
}

// Whether the noise draws can be made before the block: true with no rate inputs, or
// where every rate follows a noise node of fixed amplitude and offset, or an input that
// stays put. A lone noise node with a rate input draws as it goes (lone_driven).
bool noise_drawable(const SYNTH *s, const BlockScratch &b, const Wiring *wiring, const int *noise, int count,
                    bool &lone_driven) {
    bool driven = false;
    for (int c = 0; c < count; ++c) driven |= is_set(s->nodes[noise[c]].in4);
    lone_driven = driven && count == 1;
    if (!driven || count == 1) return true;
    for (int c = 0; c < count; ++c) {
        const int32_t in = s->nodes[noise[c]].in4;
        if (!is_set(in) || wiring[noise[c]].in[3].stride == 0) continue;
        if (type_of(s->nodes[in]) != SYN_NODE_NOISE) return false;
        const Wiring &src = wiring[in];
        if (src.in[0].stride != 0 || src.in[1].stride != 0) return false;
    }
    return true;
}

// Hands N noise nodes (in node order) their drawn values over the block, from each
// sample's wrapped flags as bits (lane l in bit l). next[i] counts the draws before sample
// i and those of earlier nodes at it, and a node's draw there is the one after; draw j is
// pool[3 + j], and pool[l] is what lane l held before the block, which it keeps until its
// first wrap. The nodes' chains go side by side, and a wrap is taken by a mask, not a
// branch: wraps come at random.
template <int N>
void hand_out(const uint8_t *masks, float *const *out, const float *pool, int *next, int len, float *held) {
    int at[N];
    for (int l = 0; l < N; ++l) at[l] = l;
    for (int i = 0; i < len; ++i) {
        const int m = masks[i];
        int j = next[i];
        for (int l = 0; l < N; ++l) {
            const int w = (m >> l) & 1;
            j += w;
            const int take = -w;
            at[l] = ((j + 3) & take) | (at[l] & ~take);
        }
        next[i] = j;
        for (int l = 0; l < N; ++l) out[l][i] = pool[at[l]];
    }
    for (int l = 0; l < N; ++l) held[l] = pool[at[l]];
}

// The noise nodes' draws, in sample order and then node order as one sample at a time
// makes them.
void draw_noise(SYNTH *s, BlockScratch &b, const Wiring *wiring, const int *noise, int count, int len) {
    if (count == 0) return;
    for (int c = 0; c < count; ++c)
        if (is_set(s->nodes[noise[c]].in4)) {
            if (count > 1) draw_noise_driven(s, b, wiring, noise, count, len);
            return;  // else the one node draws as it goes
        }
    // Each node's phases over the block first, four nodes at a time: they do not touch the
    // generator. Then the draws in sample order, and node order within a sample.
    float held[SYN_NODES];
    uint8_t(&masks)[SYN_NODES / 4][kBlock] = b.noise_masks;
    for (int c0 = 0; c0 < count; c0 += 4) {
        const int lanes = std::min(4, count - c0);
        float phase[4], step[4];
        uint8_t *wrapped[4];
        for (int l = 0; l < lanes; ++l) {
            const SYNTH_NODE &n = s->nodes[noise[c0 + l]];
            phase[l] = n.phase, step[l] = n.step, wrapped[l] = wraps(b, noise[c0 + l]);
        }
        phase_lanes<false>(lanes, phase, step, nullptr, len, nullptr, wrapped, masks[c0 / 4]);
        for (int l = 0; l < lanes; ++l) {
            SYNTH_NODE &n = s->nodes[noise[c0 + l]];
            n.phase = phase[l], n.wrapped = wrapped[l][len - 1];
            held[c0 + l] = n.noise;
        }
    }
    uint32_t state = s->noise_state;
    if (count * len <= kJumps) {
        // The generator's state after j draws is a known affine map of the state before, so
        // the values can be made before they are handed out. next[i] counts the draws made
        // before sample i, then those of the nodes handed theirs so far at it.
        const JumpTable &jump = jump_table();
        int next[kBlock];
        for (int i = 0; i < len; ++i) next[i] = 0;
        for (int g = 0; 4 * g < count; ++g) {
            const uint8_t *m = masks[g];
            for (int i = 0; i < len; ++i) {
                const int two = m[i] - ((m[i] >> 1) & 5);  // bits set, in pairs
                next[i] += (two & 3) + (two >> 2);
            }
        }
        int draws = 0;
        for (int i = 0; i < len; ++i) {
            const int here = next[i];
            next[i] = draws;
            draws += here;
        }
        float pool[4 + kJumps];
        for (int j = 1; j <= draws; ++j) pool[3 + j] = noise_of_state(jump.mul[j] * state + jump.add[j]);
        for (int c = 0; c < count; c += 4) {
            const int lanes = std::min(4, count - c);
            const uint8_t *m = masks[c / 4];
            float *out[4];
            for (int l = 0; l < lanes; ++l) out[l] = outputs(b, noise[c + l]), pool[l] = held[c + l];
            switch (lanes) {
            case 1: hand_out<1>(m, out, pool, next, len, held + c); break;
            case 2: hand_out<2>(m, out, pool, next, len, held + c); break;
            case 3: hand_out<3>(m, out, pool, next, len, held + c); break;
            default: hand_out<4>(m, out, pool, next, len, held + c); break;
            }
        }
        state = jump.mul[draws] * state + jump.add[draws];
    } else {
        for (int i = 0; i < len; ++i) {
            for (int c = 0; c < count; ++c) {
                if (wraps(b, noise[c])[i]) {
                    state = state * 1103515245u + 12345u;
                    held[c] = noise_of_state(state);
                }
                outputs(b, noise[c])[i] = held[c];
            }
        }
    }
    s->noise_state = state;
    for (int c = 0; c < count; ++c) {
        SYNTH_NODE &n = s->nodes[noise[c]];
        n.noise = held[c];
    }
}

// Filters are one long chain of dependent steps a sample: several independent filters
// stepped side by side overlap their chains. Each lane computes what its own kernel would.
template <int N>
void block_lowpass_lanes(const SYNTH *s, SYNTH_NODE *const *ns, const Wiring *const *ws, int len, float *const *outs) {
    const float res_scale = s->res_scale;
    Src in[N], cut[N], res[N];
    bool has_cut[N], has_res[N];
    float coef[N], q[N], y[N], y_prev[N];
    float *out[N];
    for (int l = 0; l < N; ++l) {
        in[l] = ws[l]->in[0], cut[l] = ws[l]->in[1], res[l] = ws[l]->in[2];
        has_cut[l] = ws[l]->set[1], has_res[l] = ws[l]->set[2];
        coef[l] = ns[l]->value.f, q[l] = ns[l]->param1, y[l] = ns[l]->output, y_prev[l] = ns[l]->param3;
        out[l] = outs[l];
    }
    for (int i = 0; i < len; ++i) {
        for (int l = 0; l < N; ++l) {
            if (has_cut[l]) coef[l] = std::fabs(cut[l].at(i));
            if (has_res[l]) q[l] = std::fabs(res[l].at(i));
            const float y1 = y[l], y2 = y_prev[l];
            y[l] = y1 + coef[l] * (in[l].at(i) - y1) + q[l] * res_scale * (y1 - y2);
            y_prev[l] = y1;
            out[l][i] = y[l];
        }
    }
    for (int l = 0; l < N; ++l) ns[l]->value.f = coef[l], ns[l]->param1 = q[l], ns[l]->param3 = y_prev[l];
}

template <int N>
void block_highpass_lanes(SYNTH_NODE *const *ns, const Wiring *const *ws, int len, float *const *outs) {
    Src in[N], cut[N];
    bool has_cut[N];
    float coef[N], prev_in[N], y[N];
    float *out[N];
    for (int l = 0; l < N; ++l) {
        in[l] = ws[l]->in[0], cut[l] = ws[l]->in[1], has_cut[l] = ws[l]->set[1];
        coef[l] = ns[l]->value.f, prev_in[l] = ns[l]->param2, y[l] = ns[l]->output;
        out[l] = outs[l];
    }
    for (int i = 0; i < len; ++i) {
        for (int l = 0; l < N; ++l) {
            if (has_cut[l]) coef[l] = std::fabs(cut[l].at(i));
            const float x = in[l].at(i);
            y[l] = (y[l] + x - prev_in[l]) * coef[l];
            prev_in[l] = x;
            out[l][i] = y[l];
        }
    }
    for (int l = 0; l < N; ++l) ns[l]->value.f = coef[l], ns[l]->param2 = prev_in[l];
}

#if defined(__SSE2__)
// Up to eight filters of one type side by side, in G vectors of four lanes, each lane
// computing what its own kernel would; two chains overlap. Inputs are laid out by
// sample first, and the outputs put back in each node's run after.
template <bool Low, int G>
void filter_vectors(const SYNTH *s, FilterLanes &lanes, int count, SYNTH_NODE *const *ns, const Wiring *const *ws,
                    int len, float *const *outs) {
    static const float kNone = 0.0f;
    float(&x)[kBlock][8] = lanes.x;
    float(&cut)[kBlock][8] = lanes.cut;
    float(&res)[kBlock][8] = lanes.res;
    float(&staged)[kBlock][8] = lanes.staged;
    alignas(16) float coef[8] = {}, q[8] = {}, y[8] = {}, yp[8] = {};
    alignas(16) int32_t cut_m[8] = {}, res_m[8] = {};
    bool any_cut = false, any_res = false;
    for (int l = 0; l < count; ++l) {
        const SYNTH_NODE &n = *ns[l];
        const Wiring &w = *ws[l];
        coef[l] = n.value.f, y[l] = n.output;
        if (Low) q[l] = n.param1, yp[l] = n.param3;
        else yp[l] = n.param2;  // the previous input
        cut_m[l] = w.set[1] ? -1 : 0, any_cut |= w.set[1];
        if (Low) res_m[l] = w.set[2] ? -1 : 0, any_res |= w.set[2];
    }
    auto lay_out = [&](float (*dst)[8], int role) {
        for (int g = 0; g < 4 * G; g += 4) {
            const float *runs[4];
            bool all_run = g + 4 <= count;
            for (int l = 0; l < 4 && all_run; ++l) runs[l] = ws[g + l]->in[role].p, all_run = ws[g + l]->in[role].stride != 0;
            if (all_run) {
                runs_to_lanes(runs, len, &dst[0][g], 8);
                continue;
            }
            for (int l = g; l < g + 4; ++l) {
                const Src src = l < count ? ws[l]->in[role] : Src{&kNone, 0};
                if (src.stride) {
                    for (int i = 0; i < len; ++i) dst[i][l] = src.p[i];
                } else {
                    const float v = *src.p;
                    for (int i = 0; i < len; ++i) dst[i][l] = v;
                }
            }
        }
    };
    lay_out(x, 0);
    if (any_cut) lay_out(cut, 1);
    if (Low && any_res) lay_out(res, 2);
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), rs = _mm_set1_ps(s->res_scale);
    __m128 c[2], qv[2], yv[2], pv[2], cm[2], rm[2];
    for (int g = 0; g < G; ++g) {
        c[g] = _mm_load_ps(coef + 4 * g), qv[g] = _mm_load_ps(q + 4 * g);
        yv[g] = _mm_load_ps(y + 4 * g), pv[g] = _mm_load_ps(yp + 4 * g);
        cm[g] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(cut_m + 4 * g)));
        rm[g] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i *>(res_m + 4 * g)));
    }
    // A lane without the input keeps its value: the choice made by the lane's mask.
    auto take = [sign](__m128 old, __m128 in, __m128 mask) {
        return _mm_or_ps(_mm_and_ps(mask, _mm_and_ps(in, sign)), _mm_andnot_ps(mask, old));
    };
    for (int i = 0; i < len; ++i) {
        for (int g = 0; g < G; ++g) {
            if (any_cut) c[g] = take(c[g], _mm_load_ps(cut[i] + 4 * g), cm[g]);
            const __m128 xi = _mm_load_ps(x[i] + 4 * g);
            if (Low) {
                if (any_res) qv[g] = take(qv[g], _mm_load_ps(res[i] + 4 * g), rm[g]);
                const __m128 y1 = yv[g], y2 = pv[g];
                yv[g] = _mm_add_ps(_mm_add_ps(y1, _mm_mul_ps(c[g], _mm_sub_ps(xi, y1))),
                                   _mm_mul_ps(_mm_mul_ps(qv[g], rs), _mm_sub_ps(y1, y2)));
                pv[g] = y1;
            } else {
                yv[g] = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(yv[g], xi), pv[g]), c[g]);
                pv[g] = xi;
            }
            _mm_store_ps(staged[i] + 4 * g, yv[g]);
        }
    }
    for (int g = 0; g < G; ++g) {
        _mm_store_ps(coef + 4 * g, c[g]), _mm_store_ps(q + 4 * g, qv[g]), _mm_store_ps(yp + 4 * g, pv[g]);
    }
    lanes_to_runs(&staged[0][0], 8, std::min(count, 4), len, outs);
    if (count > 4) lanes_to_runs(&staged[0][4], 8, count - 4, len, outs + 4);
    for (int l = 0; l < count; ++l) {
        SYNTH_NODE &n = *ns[l];
        n.value.f = coef[l];
        if (Low) n.param1 = q[l], n.param3 = yp[l];
        else n.param2 = yp[l];
    }
}

// Filters of one step in the order below, with their signal input set: up to eight at once.
constexpr int kLanes = 8;
void block_filter_lanes(const SYNTH *s, BlockScratch &b, int type, int count, SYNTH_NODE *const *ns,
                        const Wiring *const *ws, int len, float *const *outs) {
    // One vector for up to four, so that a few filters do not pay for eight.
    if (type == SYN_NODE_LOWPASS) {
        if (count <= 4) filter_vectors<true, 1>(s, b.filters, count, ns, ws, len, outs);
        else filter_vectors<true, 2>(s, b.filters, count, ns, ws, len, outs);
    } else {
        if (count <= 4) filter_vectors<false, 1>(s, b.filters, count, ns, ws, len, outs);
        else filter_vectors<false, 2>(s, b.filters, count, ns, ws, len, outs);
    }
}
#else
// Filters of one step in the order below, with their signal input set: up to four at once.
constexpr int kLanes = 4;
void block_filter_lanes(const SYNTH *s, BlockScratch &, int type, int count, SYNTH_NODE *const *ns,
                        const Wiring *const *ws, int len, float *const *outs) {
    if (type == SYN_NODE_LOWPASS) {
        switch (count) {
        case 2: block_lowpass_lanes<2>(s, ns, ws, len, outs); break;
        case 3: block_lowpass_lanes<3>(s, ns, ws, len, outs); break;
        default: block_lowpass_lanes<4>(s, ns, ws, len, outs); break;
        }
    } else {
        switch (count) {
        case 2: block_highpass_lanes<2>(ns, ws, len, outs); break;
        case 3: block_highpass_lanes<3>(ns, ws, len, outs); break;
        default: block_highpass_lanes<4>(ns, ws, len, outs); break;
        }
    }
}
#endif

// Whether an oscillator's phases can go beside others': one step a sample and no sync.
bool phases_side_by_side(const SYNTH *s, int type, const Wiring &w) {
    if (w.sync.stride != 0 || *w.sync.p == 1) return false;
    return type == SYN_NODE_SINE || ((type == SYN_NODE_PULSE || type == SYN_NODE_TRIANGLE) && s->oversample == 1);
}

// Renders len samples into b.sum; false (having changed nothing) when the block must go
// sample by sample.
bool render_block(SYNTH *s, BlockScratch &b, int len) {
    int in_use = s->nodes_in_use;
    if (in_use > SYN_NODES) in_use = SYN_NODES;
    if (in_use < 0) in_use = 0;
    static thread_local Wiring wiring[SYN_NODES];
    int types[SYN_NODES];
    for (int k = 0; k < in_use; ++k) {
        types[k] = type_of(s->nodes[k]);
        b.renders[k] = types[k] > 0 && renders_type(types[k]);
    }
    for (int k = in_use; k < SYN_NODES; ++k) b.renders[k] = false;
    for (int k = 0; k < in_use; ++k) {
        if (!b.renders[k]) continue;
        if (!wire(s, b, k, types[k], wiring[k])) return false;
        b.out[k][0] = s->nodes[k].output;
        b.wrapped[k][0] = s->nodes[k].wrapped;
    }
    // Any order that renders a node after the nodes it reads gives the same outputs: render
    // by steps from the block's sources, so that filters of one step can go side by side.
    // A loop of reads (through a later node) goes sample by sample.
    int step_of[SYN_NODES], order[SYN_NODES], count = 0;
    for (int k = 0; k < in_use; ++k)
        if (b.renders[k]) step_of[k] = 0, order[count++] = k;
    for (int pass = 0;; ++pass) {
        bool moved = false;
        for (int c = 0; c < count; ++c) {
            const int k = order[c];
            const Wiring &w = wiring[k];
            for (int d = 0; d < w.ndeps; ++d)
                if (step_of[w.deps[d]] >= step_of[k]) step_of[k] = step_of[w.deps[d]] + 1, moved = true;
        }
        if (!moved) break;
        if (pass > count) return false;
    }
    int noise[SYN_NODES], noise_nodes = 0;
    for (int k = 0; k < in_use; ++k)
        if (b.renders[k] && types[k] == SYN_NODE_NOISE) noise[noise_nodes++] = k;
    bool noise_driven = false;
    if (!noise_drawable(s, b, wiring, noise, noise_nodes, noise_driven)) return false;
    draw_noise(s, b, wiring, noise, noise_nodes, len);

    // By step, then type, then index: a counting sort by type, then a stable one by step.
    {
        int by_type[SYN_NODES], starts[SYN_NODES + 1];
        int first[128] = {};
        for (int c = 0; c < count; ++c) ++first[types[order[c]]];
        for (int t = 0, at = 0; t < 128; ++t) {
            const int n = first[t];
            first[t] = at;
            at += n;
        }
        for (int c = 0; c < count; ++c) by_type[first[types[order[c]]]++] = order[c];
        int steps = 0;
        for (int c = 0; c < count; ++c) steps = std::max(steps, step_of[order[c]] + 1);
        std::fill(starts, starts + steps + 1, 0);
        for (int c = 0; c < count; ++c) ++starts[step_of[by_type[c]] + 1];
        for (int t = 0; t < steps; ++t) starts[t + 1] += starts[t];
        for (int c = 0; c < count; ++c) order[starts[step_of[by_type[c]]]++] = by_type[c];
    }
    int rendered_of[SYN_NODES];
    for (int at = 0; at < count;) {
        const int k = order[at];
        SYNTH_NODE &n = s->nodes[k];
        const Wiring &w = wiring[k];
        float *out = outputs(b, k);
        uint8_t *wrapped = wraps(b, k);
        const int type = types[k];
        if (phases_side_by_side(s, type, w)) {
            // Oscillators of one step, type and rate wiring: their phases side by side,
            // then each one's values.
            int lanes = 0, ks[4];
            float phase[4], step[4];
            Src freq[4];
            float *outs[4];
            uint8_t *wrs[4];
            bool runs[4];
            for (; lanes < 4 && at + lanes < count; ++lanes) {
                const int j = order[at + lanes];
                const Wiring &wj = wiring[j];
                if (types[j] != type || step_of[j] != step_of[k] || wj.set[3] != w.set[3] ||
                    !phases_side_by_side(s, type, wj))
                    break;
                SYNTH_NODE &nj = s->nodes[j];
                ks[lanes] = j;
                runs[lanes] = type == SYN_NODE_TRIANGLE ? duty_runs<true>(nj, wj)
                              : type == SYN_NODE_PULSE  ? duty_runs<false>(nj, wj)
                                                        : false;
                phase[lanes] = nj.phase, step[lanes] = nj.step, freq[lanes] = wj.in[3];
                outs[lanes] = outputs(b, j), wrs[lanes] = wraps(b, j);
            }
            if (w.set[3]) phase_lanes<true>(lanes, phase, step, freq, len, outs, wrs);
            else phase_lanes<false>(lanes, phase, step, freq, len, outs, wrs);
            for (int l = 0; l < lanes; ++l) {
                const int j = ks[l];
                SYNTH_NODE &nj = s->nodes[j];
                nj.phase = phase[l], nj.step = step[l], nj.wrapped = wrs[l][len - 1];
                if (type == SYN_NODE_SINE) sine_from_phases(wiring[j], len, outs[l]);
                else if (type == SYN_NODE_TRIANGLE) pulse_from_phases<true>(nj, wiring[j], runs[l], len, outs[l]);
                else pulse_from_phases<false>(nj, wiring[j], runs[l], len, outs[l]);
                nj.output = outs[l][len - 1];
                rendered_of[j] = len;
            }
            at += lanes;
            continue;
        }
        if ((type == SYN_NODE_LOWPASS || type == SYN_NODE_HIGHPASS) && w.set[0]) {
            SYNTH_NODE *ns[kLanes];
            const Wiring *ws[kLanes];
            float *outs[kLanes];
            int lanes = 0;
            for (; lanes < kLanes && at + lanes < count; ++lanes) {
                const int j = order[at + lanes];
                if (types[j] != type || step_of[j] != step_of[k] || !wiring[j].set[0]) break;
                ns[lanes] = &s->nodes[j], ws[lanes] = &wiring[j], outs[lanes] = outputs(b, j);
            }
            if (lanes > 1) {
                block_filter_lanes(s, b, type, lanes, ns, ws, len, outs);
                for (int l = 0; l < lanes; ++l) {
                    const int j = order[at + l];
                    s->nodes[j].output = outputs(b, j)[len - 1];
                    rendered_of[j] = len;
                }
                at += lanes;
                continue;
            }
        }
        ++at;
        int rendered = len;
        switch (type) {
        case SYN_NODE_CONST: rendered = block_const(n, len, out); break;
        case SYN_NODE_MUL: case SYN_NODE_ADD: rendered = block_math(type, w, len, out); break;
        case SYN_NODE_ADSR: rendered = block_adsr(n, type, w, len, out); break;
        case SYN_NODE_CRUSH: rendered = block_crush(n, w, len, out); break;
        case SYN_NODE_HIGHPASS: rendered = block_highpass(n, w, len, out); break;
        case SYN_NODE_LOWPASS: rendered = block_lowpass(s, n, w, len, out); break;
        case SYN_NODE_NOISE:
            rendered = noise_driven ? block_noise(s, n, w, len, out, wrapped) : block_noise_drawn(w, len, out);
            break;
        case SYN_NODE_SINE: rendered = block_sine(n, w, len, out, wrapped); break;
        case SYN_NODE_PULSE: rendered = block_pulse<false>(s, n, w, len, out, wrapped); break;
        case SYN_NODE_TRIANGLE: rendered = block_pulse<true>(s, n, w, len, out, wrapped); break;
        case SYN_NODE_RAMP: rendered = block_ramp(n, len, out); break;
        default: break;
        }
        n.output = out[rendered - 1];
        rendered_of[k] = rendered;
    }
    // The mix in index order, as one sample at a time adds it.
    for (int i = 0; i < len; ++i) b.sum[i] = 0.0f;
    for (int k = 0; k < in_use; ++k) {
        if (!b.renders[k] || !s->nodes[k].mix) continue;
        const float *out = outputs(b, k);
        for (int i = 0; i < rendered_of[k]; ++i) b.sum[i] += out[i];
    }
    return true;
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

int syn_update_each_sample(SYNTH *s, int16_t *out, int count) {
    if (!s || !out || count <= 0) return 0;
    for (int i = 0; i < count; ++i) {
        out[i] = to_pcm(s, render_one_sample(s));
        beat(s);
    }
    return count;
}

int syn_update(SYNTH *s, int16_t *out, int count) {
    if (!s || !out || count <= 0) return 0;
    BlockScratch &b = block_scratch();
    for (int done = 0; done < count;) {
        // A block ends where the beat runs, so the beat sees every sample before it rendered.
        int len = count - done < kBlock ? count - done : kBlock;
        if (s->beat_callback && s->beat_countdown < len) len = s->beat_countdown > 1 ? s->beat_countdown : 1;
        if (!render_block(s, b, len)) {
            for (int i = 0; i < len; ++i) b.sum[i] = render_one_sample(s);
        }
        to_pcm_block(s, b.sum, len, out + done);
        done += len;
        if (s->beat_callback) {
            s->beat_countdown -= len - 1;
            beat(s);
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
