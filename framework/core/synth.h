// Modular software synthesizer: 256 nodes wired by index, mixed to mono 16-bit.
// Frequencies inside the synthesizer are cycles per sample (Hz / sample rate);
// times given to the set-up calls are milliseconds; full scale is 1.0.
#pragma once
#include <cstdint>

// Node type characters; an idle node holds the negated character, an empty one 0.
enum {
    SYN_NODE_CONST = '#',     // constant
    SYN_NODE_MUL = '*',       // product of inputs 1 and 2
    SYN_NODE_ADD = '+',       // sum of inputs 1 and 2
    SYN_NODE_ADSR = 'A',      // attack-decay-sustain-release envelope
    SYN_NODE_CRUSH = 'C',     // bit crusher
    SYN_NODE_HIGHPASS = 'H',  // one-pole high-pass filter
    SYN_NODE_LOWPASS = 'L',   // resonant low-pass filter
    SYN_NODE_NOISE = 'N',     // sample-and-hold noise
    SYN_NODE_PULSE = 'P',     // pulse oscillator
    SYN_NODE_RAMP = 'R',      // linear ramp
    SYN_NODE_SINE = 'S',      // sine oscillator
    SYN_NODE_TRIANGLE = 'T',  // triangle oscillator
};

// Envelope stage characters.
enum { SYN_STAGE_ATTACK = 'a', SYN_STAGE_DECAY = 'd', SYN_STAGE_SUSTAIN = 's', SYN_STAGE_RELEASE = 'r', SYN_STAGE_FINISHED = 'f' };

enum { SYN_NODES = 256 };

// One node. Several fields are read differently by different node types.
// Input roles: 1 signal / amplitude / first operand; 2 offset / second operand / cutoff / depth;
// 3 sync source / resonance; 4 frequency; 5 duty. -1 is none.
struct SYNTH_NODE {
    int8_t type;       // SYN_NODE_ character; negated while idle; 0 empty
    uint8_t wrapped;   // 1 on a sample where an oscillator's phase wrapped or was synced
    uint8_t hold;      // envelope gate: stays in sustain while non-zero
    uint8_t finished;  // envelope released, or ramp at its end
    uint8_t mix;       // output added to the synthesizer's sum
    int32_t in1, in2, in3, in4, in5;
    union {
        float f;        // constant; filter coefficient; ramp start value
        char stage;     // envelope stage character
        uint8_t depth;  // bit-crusher depth
    } value;
    float param1;  // envelope attack step; low-pass resonance; ramp end value
    float param2;  // envelope decay step; high-pass previous input; ramp step per sample
    float param3;  // envelope sustain level; low-pass output two samples ago
    float param4;  // envelope release step
    float level;   // envelope level 0..1; oscillator / noise frequency in Hz as last set
    float amp;     // oscillator and noise amplitude
    float offset;  // oscillator and noise offset
    float duty;    // pulse and triangle duty 0..1
    float step;    // phase increment per sample (per sub-step for pulse and triangle)
    float rise;    // triangle slope 2 / duty
    float fall;    // triangle slope 2 / (1 - duty)
    float noise;   // noise sample being held
    float phase;   // 0..1
    float output;  // value of the last rendered sample: what other nodes read
};

struct SYNTH;
typedef int (*SYN_BEAT_FN)(SYNTH *s);

// The synthesizer record. synraw is the one the audio stream renders; tests make private ones.
// Cleared by syn_init.
struct SYNTH {
    float volume;            // master gain 0..1
    uint32_t noise_state;    // generator shared by all noise nodes
    int32_t oversample;      // sub-steps per sample of pulse and triangle oscillators
    int32_t rate;            // sample rate, Hz
    float res_scale;         // multiplies the resonance term of low-pass nodes
    float frate;             // the sample rate as a float
    int32_t nodes_in_use;    // the render visits nodes 0 .. nodes_in_use - 1
    int32_t beat_period;     // samples between beat callbacks
    int32_t beat_countdown;
    SYN_BEAT_FN beat_callback;
    SYNTH_NODE nodes[SYN_NODES];
};

extern SYNTH synraw;

// Every call takes the synthesizer first. A node outside 0..255 gives -1 and changes nothing;
// an input that is neither -1 nor 0..255 gives -2 (-3 for the second operand of * and +).

// --- set-up and rendering
int syn_init(SYNTH *s, int rate, float volume, int count);          // returns the nodes in use
int syn_set_beat_callback(SYNTH *s, SYN_BEAT_FN cb, float per_second);
int syn_update(SYNTH *s, int16_t *out, int count);                 // renders count mono samples
int syn_update_each_sample(SYNTH *s, int16_t *out, int count);     // the same, one sample at a time
int syn_vol(SYNTH *s, float volume);
float syn_freqval(SYNTH *s, float hz);                             // Hz to cycles per sample

// --- node creation (clears the node first, except the ramps)
int syn_math_val(SYNTH *s, int node, float value);
int syn_math_mul(SYNTH *s, int node, int a, int b);
int syn_math_add(SYNTH *s, int node, int a, int b);
int syn_adsr(SYNTH *s, int node, float attack_ms, float decay_ms, float sustain, float release_ms);
int syn_osc_sine(SYNTH *s, int node, float hz);
int syn_osc_triangle(SYNTH *s, int node, float hz);
int syn_osc_pulse(SYNTH *s, int node, float hz);
int syn_osc_noise(SYNTH *s, int node, float hz);
int syn_ramp(SYNTH *s, int node, float from, float to, float ms);
int syn_ramp_freq(SYNTH *s, int node, float from_hz, float to_hz, float ms);
int syn_filt_highpass(SYNTH *s, int node, float cutoff_hz);
int syn_filt_lowpass(SYNTH *s, int node, float cutoff_hz);
int syn_bitcrush(SYNTH *s, int node, int depth);

// --- parameters and wiring of an existing node
int syn_adsr_attack(SYNTH *s, int node, float ms);
int syn_adsr_decay(SYNTH *s, int node, float ms);
int syn_adsr_sustain(SYNTH *s, int node, float level);
int syn_adsr_release(SYNTH *s, int node, float ms);
int syn_adsr_in(SYNTH *s, int node, int in);
int syn_adsr_hold(SYNTH *s, int node, int flag);
int syn_osc_freq(SYNTH *s, int node, float hz);  // -1 for 0 Hz or below
int syn_osc_phase(SYNTH *s, int node, float phase);  // -1 outside 0..1
int syn_osc_duty(SYNTH *s, int node, float duty);
int syn_osc_amp(SYNTH *s, int node, float amp);
int syn_osc_off(SYNTH *s, int node, float off);
int syn_osc_in_amp(SYNTH *s, int node, int in);
int syn_osc_in_off(SYNTH *s, int node, int in);
int syn_osc_in_sync(SYNTH *s, int node, int in);
int syn_osc_in_freq(SYNTH *s, int node, int in);
int syn_osc_in_duty(SYNTH *s, int node, int in);
int syn_filt_cutoff(SYNTH *s, int node, float cutoff_hz);
int syn_filt_q(SYNTH *s, int node, float q);
int syn_filt_in(SYNTH *s, int node, int in);
int syn_filt_in_cutoff(SYNTH *s, int node, int in);
int syn_filt_in_q(SYNTH *s, int node, int in);
int syn_bitcrush_in(SYNTH *s, int node, int in);
int syn_bitcrush_in_bits(SYNTH *s, int node, int in);
int syn_mix(SYNTH *s, int node, int flag);

// --- control and queries
int syn_reset(SYNTH *s, int node);  // restarts the node
int syn_enable(SYNTH *s, int node, int flag);
int syn_enable_range(SYNTH *s, int first, int last, int flag);  // inclusive; out-of-table skipped
int syn_check_active(SYNTH *s, int first, int count);     // -1 when a node is running, unfinished and mixed
int syn_disable_inactive(SYNTH *s, int first, int count);  // idles a silent range (-2 / -1), 0 when not
int syn_find_last_used(SYNTH *s);                          // highest running index or -1
SYNTH_NODE *syn_stage(SYNTH *s, int node);                 // null outside the table
int syn_adsr_get_step(SYNTH *s, int node);
float syn_adsr_get_sustain(SYNTH *s, int node);            // -1 for a bad index
int syn_copy(SYNTH *src, int src_first, SYNTH *dst, int dst_first, int count);
