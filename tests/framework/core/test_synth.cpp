// The synthesizer rendered offline into plain buffers with a private record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/synth.h"

namespace {

constexpr float kTiny = 1.17549435e-38f;

struct SynthTest : ::testing::Test {
    std::unique_ptr<SYNTH> owner = std::make_unique<SYNTH>();
    SYNTH *s = owner.get();
    void SetUp() override { syn_init(s, 22050, 1.0f, 256); }

    std::vector<int16_t> render(int count) {
        std::vector<int16_t> out(count);
        syn_update(s, out.data(), count);
        return out;
    }
    float out(int node) { return s->nodes[node].output; }
};

int zero_crossings(const std::vector<int16_t> &v) {
    int n = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if ((v[i - 1] < 0) != (v[i] < 0)) ++n;
    return n;
}

TEST_F(SynthTest, InitClampsAndClears) {
    EXPECT_EQ(syn_init(s, 44100, 3.0f, 999), 256);
    EXPECT_EQ(s->volume, 1.0f);
    EXPECT_EQ(s->oversample, 1);
    EXPECT_EQ(s->res_scale, 1.0f);
    EXPECT_EQ(s->frate, 44100.0f);
    EXPECT_EQ(syn_init(s, 22050, NAN, -5), 0);
    EXPECT_EQ(s->volume, 0.0f);
    EXPECT_EQ(s->nodes[7].type, 0);
}

TEST_F(SynthTest, BadNodeIndexRefusedByEveryCall) {
    const std::vector<std::function<int(int)>> calls = {
        [&](int n) { return syn_math_val(s, n, 1); },
        [&](int n) { return syn_math_mul(s, n, -1, -1); },
        [&](int n) { return syn_math_add(s, n, -1, -1); },
        [&](int n) { return syn_adsr(s, n, 1, 1, 1, 1); },
        [&](int n) { return syn_osc_sine(s, n, 440); },
        [&](int n) { return syn_osc_triangle(s, n, 440); },
        [&](int n) { return syn_osc_pulse(s, n, 440); },
        [&](int n) { return syn_osc_noise(s, n, 440); },
        [&](int n) { return syn_ramp(s, n, 0, 1, 10); },
        [&](int n) { return syn_ramp_freq(s, n, 100, 200, 10); },
        [&](int n) { return syn_filt_highpass(s, n, 100); },
        [&](int n) { return syn_filt_lowpass(s, n, 100); },
        [&](int n) { return syn_bitcrush(s, n, 8); },
        [&](int n) { return syn_adsr_attack(s, n, 1); },
        [&](int n) { return syn_adsr_decay(s, n, 1); },
        [&](int n) { return syn_adsr_sustain(s, n, 1); },
        [&](int n) { return syn_adsr_release(s, n, 1); },
        [&](int n) { return syn_adsr_in(s, n, -1); },
        [&](int n) { return syn_adsr_hold(s, n, 1); },
        [&](int n) { return syn_osc_freq(s, n, 440); },
        [&](int n) { return syn_osc_phase(s, n, 0.5f); },
        [&](int n) { return syn_osc_duty(s, n, 0.5f); },
        [&](int n) { return syn_osc_amp(s, n, 1); },
        [&](int n) { return syn_osc_off(s, n, 0); },
        [&](int n) { return syn_osc_in_amp(s, n, -1); },
        [&](int n) { return syn_osc_in_off(s, n, -1); },
        [&](int n) { return syn_osc_in_sync(s, n, -1); },
        [&](int n) { return syn_osc_in_freq(s, n, -1); },
        [&](int n) { return syn_osc_in_duty(s, n, -1); },
        [&](int n) { return syn_filt_cutoff(s, n, 100); },
        [&](int n) { return syn_filt_q(s, n, 0.5f); },
        [&](int n) { return syn_filt_in(s, n, -1); },
        [&](int n) { return syn_filt_in_cutoff(s, n, -1); },
        [&](int n) { return syn_filt_in_q(s, n, -1); },
        [&](int n) { return syn_bitcrush_in(s, n, -1); },
        [&](int n) { return syn_bitcrush_in_bits(s, n, -1); },
        [&](int n) { return syn_mix(s, n, 1); },
        [&](int n) { return syn_reset(s, n); },
        [&](int n) { return syn_enable(s, n, 1); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i](256), -1) << "call " << i;
        EXPECT_EQ(calls[i](-1), -1) << "call " << i;
    }
    EXPECT_EQ(syn_stage(s, 256), nullptr);
    EXPECT_EQ(syn_adsr_get_sustain(s, 256), -1.0f);
    EXPECT_EQ(syn_adsr_get_step(s, 256), 0);
    // Nothing was written.
    for (const SYNTH_NODE &n : s->nodes) EXPECT_EQ(n.type, 0);
}

TEST_F(SynthTest, BadInputIndexRefused) {
    syn_osc_sine(s, 0, 440);
    EXPECT_EQ(syn_osc_in_freq(s, 0, 256), -2);
    EXPECT_EQ(syn_osc_in_freq(s, 0, -2), -2);
    EXPECT_EQ(s->nodes[0].in4, -1);
    EXPECT_EQ(syn_math_mul(s, 1, 256, 0), -2);
    EXPECT_EQ(syn_math_add(s, 1, 0, 256), -3);
    EXPECT_EQ(s->nodes[1].type, 0);
}

TEST_F(SynthTest, EnvelopeNeverResetGivesZeroAndGoesIdle) {
    syn_adsr(s, 0, 10, 10, 0.5f, 10);
    syn_mix(s, 0, 1);
    auto v = render(1);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(out(0), 0.0f);
    EXPECT_EQ(s->nodes[0].type, -SYN_NODE_ADSR);
    EXPECT_EQ(s->nodes[0].finished, 1);
}

TEST_F(SynthTest, EnvelopeStagesFollowTheirSteps) {
    // Attack 10 ms at 22,050 Hz = 220.5 samples: level 1 on sample 221.
    syn_adsr(s, 0, 10, 10, 0.5f, 10);
    syn_reset(s, 0);
    syn_adsr_hold(s, 0, 1);
    render(220);
    EXPECT_LT(out(0), 1.0f);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_ATTACK);
    render(1);
    EXPECT_EQ(out(0), 1.0f);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_DECAY);
    render(221);
    EXPECT_EQ(out(0), 0.5f);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_SUSTAIN);
    render(1000);  // held
    EXPECT_EQ(out(0), 0.5f);
    syn_adsr_hold(s, 0, 0);
    render(1);  // sustain -> release, level unchanged on this sample
    EXPECT_EQ(out(0), 0.5f);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_RELEASE);
    render(221);
    EXPECT_EQ(out(0), 0.0f);
    EXPECT_EQ(s->nodes[0].finished, 1);
    EXPECT_LT(s->nodes[0].type, 0);
}

TEST_F(SynthTest, EnvelopeSustainExtremesNeedNoDivisionByZero) {
    // Sustain 1: decay step 0, the sustain stage on the first decay sample.
    syn_adsr(s, 0, 0, 100, 1.0f, 100);
    EXPECT_EQ(s->nodes[0].param2, 0.0f);
    syn_adsr_decay(s, 0, 0);  // 0 ms of nothing to cover: 0, not 0/0
    EXPECT_EQ(s->nodes[0].param2, 0.0f);
    syn_reset(s, 0);
    syn_adsr_hold(s, 0, 1);
    render(1);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_DECAY);
    render(1);
    EXPECT_EQ(syn_adsr_get_step(s, 0), SYN_STAGE_SUSTAIN);
    EXPECT_EQ(out(0), 1.0f);

    // Sustain 0: release step 0, finished on the first release sample.
    syn_adsr(s, 1, 0, 0, 0.0f, 100);
    EXPECT_EQ(s->nodes[1].param4, 0.0f);
    syn_adsr_release(s, 1, 0);
    EXPECT_EQ(s->nodes[1].param4, 0.0f);
    syn_reset(s, 1);
    render(3);  // attack, decay, sustain -> release
    EXPECT_EQ(s->nodes[1].finished, 0);
    render(1);
    EXPECT_EQ(s->nodes[1].finished, 1);
    EXPECT_TRUE(std::isfinite(out(0)) && std::isfinite(out(1)));

    // A zero attack completes on the first sample.
    syn_adsr_attack(s, 0, 0);
    EXPECT_TRUE(std::isinf(s->nodes[0].param1));
}

TEST_F(SynthTest, RampEndsAtItsEndValue) {
    syn_ramp(s, 0, 1.0f, 0.0f, 10);  // a "to" of 0 is raised to the smallest normal float
    EXPECT_EQ(s->nodes[0].param1, kTiny);
    render(300);
    EXPECT_EQ(out(0), kTiny);
    EXPECT_EQ(s->nodes[0].finished, 1);
    EXPECT_GT(s->nodes[0].type, 0);  // keeps running at its end value

    // Step 0 with end at or above start finishes at once.
    syn_ramp(s, 1, 0.5f, 0.5f, 100);
    render(1);
    EXPECT_EQ(out(1), 0.5f);
    EXPECT_EQ(s->nodes[1].finished, 1);

    // 0 ms: infinite steps, and equal ends give no NaN.
    syn_ramp(s, 2, 0.2f, 0.8f, 0);
    syn_ramp(s, 3, 0.8f, 0.8f, 0);
    render(1);
    EXPECT_EQ(out(2), 0.8f);
    EXPECT_EQ(out(3), 0.8f);

    // Frequency ramps work in cycles per sample, capped at 1.
    syn_ramp_freq(s, 4, 44100 * 2, 2205, 100);
    EXPECT_EQ(s->nodes[4].value.f, 1.0f);
    EXPECT_FLOAT_EQ(s->nodes[4].param1, 0.1f);
}

TEST_F(SynthTest, BitCrusherDepths) {
    syn_math_val(s, 0, 0.123456f);
    syn_bitcrush(s, 1, 16);
    syn_bitcrush_in(s, 1, 0);
    syn_bitcrush(s, 2, 8);
    syn_bitcrush_in(s, 2, 0);
    render(1);
    EXPECT_NEAR(out(1), 0.123456f, 1.0f / 32767);
    float steps = out(2) * 32767.0f / 256.0f;
    EXPECT_FLOAT_EQ(steps, std::round(steps));
    EXPECT_NE(out(2), 0.0f);

    // Depth from an input: above 16 passes through, far below keeps the shift inside the word.
    struct Row { float depth_in; float signal; float expect; };
    const Row rows[] = {
        {2.0f, 0.5f, 0.5f},        // depth 32
        {-4.0f, 0.5f, 0.0f},       // depth -64: shift capped at 31
        {-4.0f, -0.5f, -2147483648.0f / 32767.0f},  // only the sign bit is left
        {0.5f, 0.25f, 7936.0f / 32767.0f},         // depth 8: 8191 loses its low 8 bits
    };
    for (const Row &r : rows) {
        syn_init(s, 22050, 1.0f, 256);
        syn_math_val(s, 0, r.signal);
        syn_math_val(s, 1, r.depth_in);
        syn_bitcrush(s, 2, 0);
        syn_bitcrush_in(s, 2, 0);
        syn_bitcrush_in_bits(s, 2, 1);
        render(1);
        EXPECT_NEAR(out(2), r.expect, 1.0f / 32767) << r.depth_in << " " << r.signal;
    }
    syn_bitcrush(s, 3, 8);  // no signal: 0
    render(1);
    EXPECT_EQ(out(3), 0.0f);
}

TEST_F(SynthTest, MixedSumSaturatesAndNonFiniteIsSilence) {
    struct Row { float a, b; int16_t expect; };
    const Row rows[] = {
        {1.0f, 0.7f, 32767},
        {-1.0f, -0.2f, -32767},
        {0.25f, 0.25f, 16383},
        {INFINITY, 0.0f, 0},
        {INFINITY, -INFINITY, 0},
        {NAN, 0.5f, 0},
    };
    for (const Row &r : rows) {
        syn_init(s, 22050, 1.0f, 256);
        syn_math_val(s, 0, r.a);
        syn_math_val(s, 1, r.b);
        syn_mix(s, 0, 1);
        syn_mix(s, 1, 1);
        EXPECT_EQ(render(1)[0], r.expect) << r.a << " + " << r.b;
    }
    syn_init(s, 22050, 1.0f, 256);
    syn_math_val(s, 0, 1.7f);
    syn_mix(s, 0, 1);
    syn_vol(s, 0.5f);
    EXPECT_EQ(render(1)[0], 16383);
    // A volume written behind the setter's back: the product is still clamped, NaN is silence.
    struct VolumeRow { float sum, volume; int16_t expect; };
    const VolumeRow volume_rows[] = {
        {1.0f, 2.0f, 32767}, {-1.0f, 2.0f, -32768}, {0.5f, -1.0f, -16383}, {1.0f, NAN, 0}, {-0.0f, 1.0f, 0},
    };
    for (const VolumeRow &r : volume_rows) {
        syn_init(s, 22050, 1.0f, 256);
        syn_math_val(s, 0, r.sum);
        syn_mix(s, 0, 1);
        s->volume = r.volume;
        EXPECT_EQ(render(1)[0], r.expect) << r.sum << " at volume " << r.volume;
    }
}

TEST_F(SynthTest, ProductAndSumNeedBothInputs) {
    syn_math_val(s, 0, 0.5f);
    syn_math_val(s, 1, -0.25f);
    syn_math_mul(s, 2, 0, 1);
    syn_math_add(s, 3, 0, 1);
    syn_math_mul(s, 4, 0, -1);
    syn_math_add(s, 5, 0, 6);  // a higher index: last sample's value
    syn_math_val(s, 6, 1.0f);
    render(1);
    EXPECT_EQ(out(2), -0.125f);
    EXPECT_EQ(out(3), 0.25f);
    EXPECT_EQ(out(4), 0.0f);
    EXPECT_EQ(out(5), 0.5f);
    render(1);
    EXPECT_EQ(out(5), 1.5f);
}

TEST_F(SynthTest, OscillatorPitchByZeroCrossings) {
    // 441 Hz for one second: 882 sign changes for a waveform centred on 0.
    struct Row { const char *name; int (*make)(SYNTH *, int, float); int oversample; };
    const Row rows[] = {
        {"sine", syn_osc_sine, 1},
        {"pulse", syn_osc_pulse, 1},
        {"triangle", syn_osc_triangle, 1},
        {"pulse x4", syn_osc_pulse, 4},
        {"triangle x4", syn_osc_triangle, 4},
    };
    for (const Row &r : rows) {
        syn_init(s, 22050, 1.0f, 256);
        s->oversample = r.oversample;
        r.make(s, 0, 441.0f);
        syn_osc_amp(s, 0, 0.5f);
        syn_mix(s, 0, 1);
        syn_reset(s, 0);
        auto v = render(22050);
        EXPECT_NEAR(zero_crossings(v), 882, 2) << r.name;
        int16_t peak = 0;
        for (int16_t x : v) peak = std::max<int16_t>(peak, std::abs(x));
        EXPECT_NEAR(peak, 16383, 1000) << r.name;
    }
}

TEST_F(SynthTest, SineIsTheLibrarySineToWellBelowOneOutputStep) {
    // Every sample of a sweep of pitches against sinf of the phase the node reached: the
    // difference is float rounding, far below the 1/32767 step of the 16-bit output, and
    // no 16-bit sample moves by more than the truncation of that rounding.
    const float two_pi = 6.28318530717958647692f;
    double worst = 0;
    int pcm_moved = 0;
    for (float hz : {0.37f, 1.0f, 55.5f, 440.0f, 3001.7f, 11024.9f, 11025.0f}) {
        syn_init(s, 22050, 1.0f, 256);
        syn_osc_sine(s, 0, hz);
        syn_mix(s, 0, 1);
        syn_reset(s, 0);
        for (int i = 0; i < 40000; ++i) {
            int16_t pcm;
            syn_update(s, &pcm, 1);
            const float want = std::sin(two_pi * s->nodes[0].phase);
            worst = std::max(worst, std::fabs(static_cast<double>(out(0)) - want));
            pcm_moved += std::abs(pcm - static_cast<int16_t>(want * 32767.0f)) > 1;
        }
    }
    EXPECT_LT(worst, 1e-6) << "a thirtieth of an output step";
    EXPECT_EQ(pcm_moved, 0);
}

TEST_F(SynthTest, FrequencyInputDrivesTheOscillator) {
    // A ramp in cycles per sample feeding the frequency input.
    syn_ramp(s, 0, 441.0f / 22050, 441.0f / 22050, 1000);
    syn_osc_sine(s, 1, 10);
    syn_osc_in_freq(s, 1, 0);
    syn_mix(s, 1, 1);
    syn_reset(s, 0);
    syn_reset(s, 1);
    EXPECT_NEAR(zero_crossings(render(22050)), 882, 2);
}

TEST_F(SynthTest, NoiseHoldsEachValueForItsPeriod) {
    // 8 x 1,000 Hz: a new value every 22050 / 8000 = 2.76 samples.
    syn_osc_noise(s, 0, 1000);
    syn_mix(s, 0, 1);
    syn_reset(s, 0);
    auto v = render(22050);
    int changes = 0;
    for (size_t i = 1; i < v.size(); ++i) changes += v[i] != v[i - 1];
    EXPECT_NEAR(changes, 8000, 80);
    for (int16_t x : v) EXPECT_LE(std::abs(x), 32767);
}

TEST_F(SynthTest, HardSyncRestartsAtPhaseOne) {
    syn_osc_pulse(s, 0, 100);  // the sync source
    syn_osc_sine(s, 1, 300);
    syn_osc_in_sync(s, 1, 0);
    syn_reset(s, 0);
    syn_reset(s, 1);
    render(10);
    s->nodes[0].wrapped = 1;  // the source wraps: lower index, seen on this sample
    s->nodes[0].type = -SYN_NODE_PULSE;  // hold it so its flag stays set
    syn_osc_phase(s, 1, 0.3f);
    render(1);
    EXPECT_EQ(s->nodes[1].phase, 1.0f);
    EXPECT_NEAR(out(1), 0.0f, 1e-6f);
    EXPECT_EQ(s->nodes[1].wrapped, 1);
    s->nodes[0].wrapped = 0;
    render(1);
    EXPECT_EQ(s->nodes[1].wrapped, 1);  // wraps on its next sample
    EXPECT_LT(s->nodes[1].phase, 0.1f);
}

TEST_F(SynthTest, FiltersSettleOnSteadyInput) {
    syn_math_val(s, 0, 0.5f);
    syn_filt_lowpass(s, 1, 500);
    syn_filt_in(s, 1, 0);
    syn_filt_highpass(s, 2, 500);
    syn_filt_in(s, 2, 0);
    syn_filt_lowpass(s, 3, 500);  // no signal: silent
    render(2000);
    EXPECT_NEAR(out(1), 0.5f, 1e-4f);
    EXPECT_NEAR(out(2), 0.0f, 1e-4f);
    EXPECT_EQ(out(3), 0.0f);
    // Coefficients: high-pass with a 1 Hz floor, low-pass by its own formula.
    syn_filt_highpass(s, 4, 0);
    EXPECT_FLOAT_EQ(s->nodes[4].value.f, 1.0f / (6.2831853f / 22050 + 1));
    syn_filt_cutoff(s, 1, 0);
    EXPECT_EQ(s->nodes[1].value.f, 0.0f);
}

TEST_F(SynthTest, BeatRunsAfterSamples1And368And735) {
    static std::vector<int> calls;
    static int rendered;
    calls.clear();
    rendered = 0;
    syn_init(s, 367 * 60, 1.0f, 256);
    syn_set_beat_callback(s, [](SYNTH *) { calls.push_back(rendered); return 1; }, 60.0f);
    EXPECT_EQ(s->beat_period, 367);
    int16_t one;
    for (rendered = 1; rendered <= 800; ++rendered) syn_update(s, &one, 1);
    EXPECT_EQ(calls, (std::vector<int>{1, 368, 735}));
    // A rate of 0 or no callback removes it.
    syn_set_beat_callback(s, nullptr, 60.0f);
    EXPECT_EQ(s->beat_callback, nullptr);
    EXPECT_EQ(s->beat_period, 0);
}

TEST_F(SynthTest, EnableChecksAndTrimQueries) {
    syn_osc_sine(s, 3, 100);
    syn_mix(s, 3, 1);
    syn_osc_sine(s, 5, 100);
    EXPECT_EQ(syn_find_last_used(s), 5);
    EXPECT_EQ(syn_check_active(s, 0, 4), -1);
    EXPECT_EQ(syn_check_active(s, 4, 2), 0);  // 5 is not mixed
    EXPECT_EQ(syn_check_active(s, 250, 7), 0);
    EXPECT_EQ(syn_check_active(s, 0, 0), 0);
    EXPECT_EQ(syn_disable_inactive(s, 0, 4), 0);  // 3 sounds
    EXPECT_EQ(syn_disable_inactive(s, 4, 2), -2);
    EXPECT_LT(s->nodes[5].type, 0);
    EXPECT_EQ(syn_disable_inactive(s, 4, 2), -1);
    EXPECT_EQ(syn_disable_inactive(s, 4, 0), -1);
    EXPECT_EQ(syn_disable_inactive(s, 250, 7), 0);
    syn_enable_range(s, 0, 300, 0);
    EXPECT_EQ(syn_find_last_used(s), -1);
    EXPECT_EQ(s->nodes[0].type, 0);  // empty stays empty
    syn_enable(s, 3, 1);
    EXPECT_EQ(s->nodes[3].type, SYN_NODE_SINE);
}

TEST_F(SynthTest, CopyOffsetsInputsAndCutsThoseBeyondTheTable) {
    auto src = std::make_unique<SYNTH>();
    syn_init(src.get(), 22050, 1.0f, 256);
    syn_math_val(src.get(), 0, 0.5f);
    syn_math_mul(src.get(), 1, 0, 2);
    syn_math_val(src.get(), 2, 0.5f);
    src->nodes[1].in3 = 200;  // too far once moved
    EXPECT_EQ(syn_copy(src.get(), 0, s, 100, 3), 0);
    EXPECT_EQ(s->nodes[101].in1, 100);
    EXPECT_EQ(s->nodes[101].in2, 102);
    EXPECT_EQ(s->nodes[101].in3, -1);
    EXPECT_EQ(s->nodes[101].in4, -1);
    render(2);  // 102 sits above 101: its value arrives a sample late
    EXPECT_EQ(out(101), 0.25f);
    EXPECT_EQ(syn_copy(src.get(), 250, s, 0, 7), -1);
    EXPECT_EQ(syn_copy(src.get(), 0, s, 250, 7), -2);
    EXPECT_EQ(syn_copy(nullptr, 0, s, 0, 1), -3);
    EXPECT_EQ(syn_copy(src.get(), -1, s, 0, 1), -1);
}

TEST_F(SynthTest, CreationAndSettersFollowTheirFormulas) {
    syn_osc_triangle(s, 0, 0);  // 0 Hz: the smallest normal step
    EXPECT_FLOAT_EQ(s->nodes[0].step, kTiny);
    EXPECT_EQ(s->nodes[0].phase, 0.75f);
    EXPECT_EQ(syn_osc_freq(s, 0, 0), -1);
    EXPECT_EQ(syn_osc_phase(s, 0, 1.5f), -1);
    syn_osc_duty(s, 0, 0.25f);
    EXPECT_EQ(s->nodes[0].rise, 8.0f);
    EXPECT_FLOAT_EQ(s->nodes[0].fall, 2.0f / 0.75f);
    syn_osc_noise(s, 1, 1000);
    EXPECT_FLOAT_EQ(s->nodes[1].step, 8000.0f / 22050);
    syn_osc_freq(s, 1, 2000);
    EXPECT_FLOAT_EQ(s->nodes[1].step, 16000.0f / 22050);
    syn_enable(s, 1, 0);
    syn_osc_freq(s, 1, 2000);  // an idle noise node takes the plain step
    EXPECT_FLOAT_EQ(s->nodes[1].step, 2000.0f / 22050);
    syn_adsr(s, 2, -5, 0, 2.0f, 0);
    EXPECT_EQ(s->nodes[2].param1, 1.0f);
    EXPECT_EQ(s->nodes[2].param3, 1.0f);
    EXPECT_EQ(syn_adsr_get_step(s, 2), SYN_STAGE_FINISHED);
    EXPECT_EQ(syn_adsr_get_sustain(s, 2), 1.0f);
    syn_bitcrush(s, 3, 264);
    EXPECT_EQ(s->nodes[3].value.depth, 8);
}

// Random patches of every node kind, wired forwards, backwards, to themselves and to idle
// nodes, with a beat that retunes and restarts nodes: rendering in blocks of any length
// gives the samples and the node state of rendering one sample at a time.
uint32_t patch_rand(uint32_t &r, uint32_t range) {
    r = r * 1103515245u + 12345u;
    return (r >> 8) % range;
}

int retune_on_beat(SYNTH *s) {
    uint32_t r = s->noise_state ^ static_cast<uint32_t>(s->beat_countdown);
    int k = static_cast<int>(patch_rand(r, 24));
    syn_osc_freq(s, k, 50.0f + static_cast<float>(patch_rand(r, 2000)));
    if (patch_rand(r, 3) == 0) syn_reset(s, k);
    if (patch_rand(r, 5) == 0) syn_adsr_hold(s, k, 0);
    return 1;
}

void build_random_patch(SYNTH *s, uint32_t seed, int nodes) {
    uint32_t r = seed;
    auto input = [&](int k) {
        switch (patch_rand(r, 8)) {
        case 0: return -1;
        case 1: return static_cast<int>(patch_rand(r, static_cast<uint32_t>(nodes)));  // anywhere, itself too
        default: return k > 0 ? static_cast<int>(patch_rand(r, static_cast<uint32_t>(k))) : -1;  // an earlier node
        }
    };
    const bool one_noise = seed % 3 == 0;  // one noise node, else many; some rate-driven
    for (int k = 0; k < nodes; ++k) {
        float hz = 20.0f + static_cast<float>(patch_rand(r, 3000));
        switch (patch_rand(r, 12)) {
        case 0: syn_math_val(s, k, static_cast<float>(patch_rand(r, 200)) / 100.0f - 1.0f); break;
        case 1: syn_math_mul(s, k, input(k), input(k)); break;
        case 2: syn_math_add(s, k, input(k), input(k)); break;
        case 3:
            syn_adsr(s, k, static_cast<float>(patch_rand(r, 5)), static_cast<float>(patch_rand(r, 5)), 0.5f,
                     static_cast<float>(patch_rand(r, 4)));
            syn_adsr_in(s, k, input(k));
            syn_reset(s, k);
            syn_adsr_hold(s, k, static_cast<int>(patch_rand(r, 2)));
            break;
        case 4:
            syn_bitcrush(s, k, static_cast<int>(patch_rand(r, 20)));
            syn_bitcrush_in(s, k, input(k));
            if (patch_rand(r, 2)) syn_bitcrush_in_bits(s, k, input(k));
            break;
        case 5:
            syn_filt_highpass(s, k, hz);
            syn_filt_in(s, k, input(k));
            if (patch_rand(r, 2)) syn_filt_in_cutoff(s, k, input(k));
            break;
        case 6:
            syn_filt_lowpass(s, k, hz);
            syn_filt_in(s, k, input(k));
            syn_filt_q(s, k, 0.3f);
            if (patch_rand(r, 2)) syn_filt_in_cutoff(s, k, input(k));
            if (patch_rand(r, 2)) syn_filt_in_q(s, k, input(k));
            break;
        case 7:
            if (one_noise && k != nodes / 2) {
                syn_osc_sine(s, k, hz);
                break;
            }
            syn_osc_noise(s, k, hz);
            syn_osc_in_amp(s, k, input(k));
            if ((one_noise || seed % 7 == 0) && patch_rand(r, 2)) syn_osc_in_freq(s, k, input(k));
            break;
        case 8: case 9: case 10: {
            static const int kinds[] = {0, 1, 2};
            int kind = kinds[patch_rand(r, 3)];
            if (kind == 0) syn_osc_sine(s, k, hz);
            else if (kind == 1) syn_osc_pulse(s, k, hz);
            else syn_osc_triangle(s, k, hz);
            syn_osc_in_amp(s, k, input(k));
            syn_osc_in_off(s, k, input(k));
            if (patch_rand(r, 3) == 0) syn_osc_in_sync(s, k, input(k));
            if (patch_rand(r, 4) == 0) syn_osc_in_freq(s, k, input(k));
            if (kind != 0 && patch_rand(r, 4) == 0) syn_osc_in_duty(s, k, input(k));
            syn_reset(s, k);
            break;
        }
        default:
            syn_ramp_freq(s, k, static_cast<float>(patch_rand(r, 4000)), static_cast<float>(patch_rand(r, 4000)),
                          static_cast<float>(patch_rand(r, 30)));
            break;
        }
        syn_mix(s, k, patch_rand(r, 3) == 0);
        if (patch_rand(r, 10) == 0) syn_enable(s, k, 0);  // an idle node others may read
    }
    // The noise nodes start where the generator is: set after the patch is built.
    s->noise_state = seed * 2654435761u;
}

TEST_F(SynthTest, NoiseDrivenByNoiseAndReadsOfLaterNodesRenderAsSingleSamples) {
    // The game's rumble and sweeps: a noise node of fixed level drives another's rate, from
    // below or above it, beside a free noise node; an oscillator follows a later ramp.
    struct Row { int driver, driven, free_noise, osc, ramp; };
    const Row rows[] = {{1, 2, 4, 0, 3}, {2, 1, 0, 4, 5}, {3, 0, 1, 2, 4}};
    auto reference = std::make_unique<SYNTH>();
    for (const Row &r : rows) {
        syn_init(s, 22050, 1.0f, 8);
        syn_osc_noise(s, r.driver, 5);
        syn_osc_amp(s, r.driver, syn_freqval(s, 39));
        syn_osc_off(s, r.driver, syn_freqval(s, 40));
        syn_osc_noise(s, r.driven, 50);
        syn_osc_in_freq(s, r.driven, r.driver);
        syn_osc_noise(s, r.free_noise, 3000);
        syn_osc_amp(s, r.free_noise, 0.2f);
        syn_osc_pulse(s, r.osc, 300);
        syn_ramp_freq(s, r.ramp, 300, 2000, 50);
        syn_osc_in_freq(s, r.osc, r.ramp);
        syn_osc_in_amp(s, r.osc, r.driven);
        for (int k : {r.driver, r.driven, r.free_noise, r.osc, r.ramp}) syn_reset(s, k);
        for (int k : {r.driver, r.driven, r.free_noise, r.osc}) syn_mix(s, k, 1);
        s->noise_state = 12345;
        std::memcpy(static_cast<void *>(reference.get()), s, sizeof(SYNTH));
        std::vector<int16_t> fast(2000), slow(2000);
        syn_update(s, fast.data(), 2000);
        syn_update_each_sample(reference.get(), slow.data(), 2000);
        EXPECT_EQ(fast, slow) << "driver " << r.driver;
        EXPECT_EQ(std::memcmp(s->nodes, reference->nodes, sizeof s->nodes), 0) << "driver " << r.driver;
        EXPECT_EQ(s->noise_state, reference->noise_state);
    }
}

TEST_F(SynthTest, BlocksRenderWhatSingleSamplesDo) {
    auto reference = std::make_unique<SYNTH>();
    int blocks_differ = 0;
    for (uint32_t seed = 1; seed <= 160; ++seed) {
        syn_init(s, 22050, 0.4f, 48);
        s->oversample = static_cast<int>(seed % 4);  // 0 (silent pulses) to 3
        if (seed % 5 == 0) s->oversample = 4;
        build_random_patch(s, seed, 40);
        if (seed % 2) syn_set_beat_callback(s, retune_on_beat, 22050.0f / static_cast<float>(7 + seed % 90));
        std::memcpy(static_cast<void *>(reference.get()), s, sizeof(SYNTH));
        std::vector<int16_t> fast(3000), slow(3000);
        uint32_t r = seed;
        for (int done = 0; done < 3000;) {
            int n = std::min(3000 - done, 1 + static_cast<int>(patch_rand(r, 300)));
            syn_update(s, fast.data() + done, n);
            done += n;
        }
        syn_update_each_sample(reference.get(), slow.data(), 3000);
        ASSERT_EQ(fast, slow) << "patch " << seed;
        for (int k = 0; k < SYN_NODES; ++k) {
            ASSERT_EQ(std::memcmp(&s->nodes[k], &reference->nodes[k], sizeof(SYNTH_NODE)), 0) << "patch " << seed << " node " << k;
        }
        ASSERT_EQ(s->noise_state, reference->noise_state) << "patch " << seed;
        ASSERT_EQ(s->beat_countdown, reference->beat_countdown) << "patch " << seed;
        blocks_differ += std::count(slow.begin(), slow.end(), 0) < 2900;
    }
    EXPECT_GT(blocks_differ, 100);  // most patches make sound
}

}  // namespace

namespace {

// One slot of the game's busy patch at node n, varied by slot: rate, duty, cutoff and
// resonance inputs that run or stay put (a node past those in use is never rendered),
// rates that go below zero or past a whole cycle a sample, phases starting on and beyond
// the ends, and one rate that is not a number.
void build_slot(SYNTH *s, int n, int slot) {
    const float top = slot % 4 == 1 ? -300.0f : slot % 4 == 2 ? 50000.0f : 100.0f;
    syn_ramp_freq(s, n, 400, top, slot % 2 ? 20.0f : 5000.0f);
    if (slot == 6) syn_ramp(s, n, NAN, 1.0f, 10);
    syn_osc_pulse(s, n + 1, 220);
    syn_osc_in_freq(s, n + 1, n);
    if (slot % 3 == 2) syn_osc_in_duty(s, n + 1, n + 10);
    syn_osc_triangle(s, n + 2, 110.0f + 7.0f * static_cast<float>(slot));
    if (slot % 3 == 1) syn_osc_in_duty(s, n + 2, n + 10);
    if (slot % 3 == 0) syn_osc_in_duty(s, n + 2, SYN_NODES - 1);  // a node not rendered: held
    if (slot % 5 == 3) syn_osc_in_duty(s, n + 2, n + 4);
    syn_osc_noise(s, n + 3, 1000.0f + 300.0f * static_cast<float>(slot));
    syn_osc_sine(s, n + 4, 55.0f * static_cast<float>(slot + 1));
    syn_osc_in_amp(s, n + 4, n + 3);
    if (slot % 2) syn_osc_in_freq(s, n + 4, n);
    syn_math_mul(s, n + 5, n + 1, n + 2);
    syn_filt_lowpass(s, n + 6, 2000);
    syn_filt_in(s, n + 6, n + 5);
    syn_filt_q(s, n + 6, 0.5f);
    if (slot % 2) syn_filt_in_cutoff(s, n + 6, n + 4);
    if (slot % 3 == 0) syn_filt_in_q(s, n + 6, slot % 2 ? n + 2 : n + 10);
    syn_filt_highpass(s, n + 7, 50);
    syn_filt_in(s, n + 7, n + 6);
    if (slot % 4 == 3) syn_filt_in_cutoff(s, n + 7, n + 2);
    syn_bitcrush(s, n + 8, 8);
    syn_bitcrush_in(s, n + 8, n + 7);
    syn_adsr(s, n + 9, static_cast<float>(slot), 20, 0.5f, 10);
    syn_adsr_in(s, n + 9, n + 8);
    syn_mix(s, n + 9, 1);
    syn_math_val(s, n + 10, -0.3f + 0.1f * static_cast<float>(slot));  // a duty or resonance that stays put
    for (int k = 0; k <= 10; ++k) syn_reset(s, k + n);
    syn_adsr_hold(s, n + 9, slot % 3 != 2);  // every third lets go at once
    const float start[] = {0.0f, 1.0f, -0.25f, 3.5f, 0.5f};
    s->nodes[n + 2].phase = start[slot % 5];
}

int slot_beats = 0;  // counted from 0 for each render

int release_a_slot(SYNTH *s) {
    const int beats = ++slot_beats;
    const int slot = beats % 13;
    syn_osc_freq(s, slot * 11 + 2, 110.0f + static_cast<float>(beats % 50));
    if (beats % 7 == 0) syn_adsr_hold(s, slot * 11 + 9, 0);
    return 1;
}

}  // namespace

TEST_F(SynthTest, ManySlotsOfOnePatchRenderWhatSingleSamplesDo) {
    // Slots of the same patch put their oscillators, noise and filters side by side: fewer
    // than a full group, a full group, and more than one.
    auto reference = std::make_unique<SYNTH>();
    for (int slots : {1, 3, 5, 8, 13}) {
        for (int oversample : {1, 2}) {
            syn_init(s, 22050, 0.5f, slots * 11);
            s->oversample = oversample;
            for (int k = 0; k < slots; ++k) build_slot(s, k * 11, k);
            s->nodes[SYN_NODES - 1].output = 0.3f;
            syn_set_beat_callback(s, release_a_slot, 60.0f);
            s->noise_state = 777;
            std::memcpy(static_cast<void *>(reference.get()), s, sizeof(SYNTH));
            std::vector<int16_t> fast(6000), slow(6000);
            slot_beats = 0;
            for (int done = 0; done < 6000;) {
                const int n = std::min(6000 - done, 512);
                syn_update(s, fast.data() + done, n);
                done += n;
            }
            slot_beats = 0;
            syn_update_each_sample(reference.get(), slow.data(), 6000);
            ASSERT_EQ(fast, slow) << slots << " slots, oversample " << oversample;
            for (int k = 0; k < SYN_NODES; ++k)
                ASSERT_EQ(std::memcmp(&s->nodes[k], &reference->nodes[k], sizeof(SYNTH_NODE)), 0)
                    << slots << " slots, oversample " << oversample << ", node " << k;
            ASSERT_EQ(s->noise_state, reference->noise_state);
            EXPECT_LT(std::count(fast.begin(), fast.end(), 0), 3000) << slots << " slots";
        }
    }
}
