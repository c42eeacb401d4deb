// Ten seconds of audio through the post-mix effect, in 512-frame buffers as the device asks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"
#include "src/sounds.h"

namespace {

// Each benchmark calls setup, sizes the effect slots, starts its sounds and then calls mixaudio
// directly, one buffer at a time. The synth, the settings and the tick counter are globals shared
// by the benchmarks, so setup has to run before slots are made, and the synth is switched off
// again at the end. Patches build their nodes in the shared synth, starting at the first node of
// their slot.
constexpr int kRate = 22050, kFrames = 512, kSeconds = 10;

// Ten nodes of every kind, retuned on each beat as the game's patches do.
int32_t busy_patch(SYNTH_EFFECT_STATE *fx) {
    SYNTH *s = synth_effects_synth();
    int n = fx->first_node;
    // The nodes are wired only while counter is still 0; later calls skip to the retuning. The
    // audible path is pulse times triangle, then lowpass, highpass, bitcrush and envelope, and
    // only that last node is mixed.
    if (fx->counter++ == 0) {
        syn_ramp_freq(s, n, 400, 100, 5000);
        syn_osc_pulse(s, n + 1, 220);
        syn_osc_in_freq(s, n + 1, n);
        syn_osc_triangle(s, n + 2, 110);
        syn_osc_noise(s, n + 3, 1000);
        syn_osc_sine(s, n + 4, 55);
        syn_osc_in_amp(s, n + 4, n + 3);
        syn_math_mul(s, n + 5, n + 1, n + 2);
        syn_filt_lowpass(s, n + 6, 2000);
        syn_filt_in(s, n + 6, n + 5);
        syn_filt_q(s, n + 6, 0.5f);
        syn_filt_highpass(s, n + 7, 50);
        syn_filt_in(s, n + 7, n + 6);
        syn_bitcrush(s, n + 8, 8);
        syn_bitcrush_in(s, n + 8, n + 7);
        syn_adsr(s, n + 9, 5, 100, 0.5f, 100);
        syn_adsr_in(s, n + 9, n + 8);
        syn_mix(s, n + 9, 1);
        for (int k = 0; k < 10; ++k) syn_reset(s, n + k);
        syn_adsr_hold(s, n + 9, 1);
    }
    // The counter has already gone up: counting from 0, the first call gives 111, the 49th 159 and
    // the 50th 110 again.
    syn_osc_freq(s, n + 2, 110.0f + static_cast<float>(fx->counter % 50));
    return EFFECT_RESULT_CONTINUE;
}

void setup(int oversample) {
    wrapper_sound_reset();
    synth_effects_reset();
    spinlock_init(&zov_settings.lock);
    syn_init(&synraw, kRate, 1.0f, SYN_NODES);
    synraw.oversample = oversample;
    zov_settings.synth_on = 1;
    zov_ticks = 1000;
}

// Renders ten seconds; reports the slowest single callback. between, when given, runs
// after each callback, as the game thread would.
void render_ten_seconds(benchmark::State &state, void (*between)() = nullptr) {
    // Two channels of 512 frames make 1,024 samples.
    std::vector<int16_t> buf(2 * kFrames);
    double worst = 0;
    for (auto _ : state) {
        // 220,500 frames are no multiple of 512, so the loop makes 431 calls and renders 220,672.
        for (int done = 0; done < kRate * kSeconds; done += kFrames) {
            // The buffer is reused, so it is silenced to keep the last output from becoming the
            // next input.
            std::fill(buf.begin(), buf.end(), 0);
            auto t0 = std::chrono::steady_clock::now();
            // The length is in bytes: 2,048 for 1,024 samples.
            mixaudio(-2, buf.data(), static_cast<int>(buf.size() * 2), nullptr);
            // Only the callback lies between the two clock reads; the benchmark's own time also
            // includes the fill and between.
            worst = std::max(worst, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            zov_ticks++;
            if (between) between();
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.counters["worst_callback_us"] = worst;
    // The time one buffer lasts, about 23,220 microseconds; a slower callback would miss its
    // deadline.
    state.counters["budget_us"] = 1e6 * kFrames / kRate;
}

// All 8 slots of 10 nodes busy, as in the game.
void BM_EightBusySlots(benchmark::State &state) {
    setup(static_cast<int>(state.range(0)));
    synth_effects_init(8, 10);
    for (int k = 0; k < 8; ++k) synth_effect(busy_patch);
    render_ten_seconds(state);
    zov_settings.synth_on = 0;
}
BENCHMARK(BM_EightBusySlots)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// The game's heaviest patches on all 8 slots; a sound that ends is started again at once.
struct HeavyKind {
    SYNTH_EFFECT_STATE *(*start)();
    // Has to be the patch that start sets going, or the slot would look lost and be restarted at
    // every check.
    SYNTH_EFFECT_FN patch;
};
const HeavyKind heavy_kinds[8] = {
    {[] { return sound_sing(12345, 10, 0); }, sing_effect},   {[] { return sound_babble(54321, 10, 1); }, babble_effect},
    {[] { return sound_rumble(10); }, rumble_effect},         {[] { return sound_shepard(1); }, shepard_effect},
    {[] { return sound_crunch(); }, crunch_effect},           {[] { return sound_sing(777, 10, 1); }, sing_effect},
    {[] { return sound_babble(999, 10, 0); }, babble_effect}, {[] { return sound_rumble(10); }, rumble_effect},
};
SYNTH_EFFECT_STATE *heavy_slots[8];
int64_t heavy_checks = 0, heavy_sounding = 0;  // slots found sounding, summed over the checks

void keep_heavy_slots_busy() {
    for (int k = 0; k < 8; ++k) {
        SYNTH_EFFECT_STATE *fx = heavy_slots[k];
        // A kept pointer can outlast its sound, so the slot must still be valid, not finished, and
        // running the expected patch rather than one that took its place.
        bool playing = fx && synth_effect_index(fx) >= 0 && fx->done_tick == 0 &&
                       fx->callback == synth_effect_register(heavy_kinds[k].patch);
        // A start that returns null is simply tried again after the next buffer.
        if (!playing) heavy_slots[k] = heavy_kinds[k].start();
    }
    sound_effects_post_all();
    heavy_checks++;
    heavy_sounding += synth_effects_active();
}

void BM_EightHeavyPatches(benchmark::State &state) {
    setup(static_cast<int>(state.range(0)));
    synth_effects_init(8, 10);
    sounds_reset();
    // The function can be run several times, and setup has reset the effects the old pointers
    // referred to.
    for (SYNTH_EFFECT_STATE *&fx : heavy_slots) fx = nullptr;
    heavy_checks = heavy_sounding = 0;
    // Fills all slots before timing starts, and makes heavy_checks at least 1 for the division
    // below.
    keep_heavy_slots_busy();
    render_ten_seconds(state, keep_heavy_slots_busy);
    state.counters["slots_sounding"] = static_cast<double>(heavy_sounding) / static_cast<double>(heavy_checks);
    zov_settings.synth_on = 0;
    sounds_reset();
}
BENCHMARK(BM_EightHeavyPatches)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Every one of the 256 nodes running: 25 busy slots plus six sines.
void BM_AllNodesActive(benchmark::State &state) {
    setup(1);
    synth_effects_init(25, 10);
    for (int k = 0; k < 25; ++k) synth_effect(busy_patch);
    // 25 slots of 10 take 250 nodes; the sines use 250 to 255 directly, outside any effect.
    for (int k = 250; k < SYN_NODES; ++k) {
        syn_osc_sine(&synraw, k, 100.0f * k);
        syn_osc_amp(&synraw, k, 0.01f);
        syn_mix(&synraw, k, 1);
    }
    render_ten_seconds(state);
    zov_settings.synth_on = 0;
}
BENCHMARK(BM_AllNodesActive)->Unit(benchmark::kMillisecond);

}  // namespace
