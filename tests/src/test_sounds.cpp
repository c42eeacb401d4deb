// The game's sounds: starters on the real slot pool, patches rendered offline through a
// private synthesizer, and the echo on plain buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/rnd.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/sounds.h"

namespace {

// The echo tests also pass this rate to the echo, so their delays can be written as a sample count
// over kRate.
constexpr int kRate = 22050;
// Integer division gives 367, not 367.5, so sixty beats render 22,020 samples, 30 short of a
// second. Tests that turn a beat into a sample position must multiply by this constant.
constexpr int kBeatSamples = kRate / 60;  // one beat of audio, near enough

// Fixture shared by all the tests: it owns one synthesizer and points the global effect pool at
// it. Nothing plays by itself. A starter claims a held slot, the test may change its fields,
// sound_effects_post_all releases it, and each beat() then runs the patches while render()
// produces the audio.
struct Sounds : testing::Test {
    std::unique_ptr<SYNTH> owner = std::make_unique<SYNTH>();
    // Must stay declared after owner: members initialise in declaration order, so in the other
    // order get() would read a pointer not yet constructed.
    SYNTH *s = owner.get();

    void SetUp() override { fresh(); }
    // The settings and the pool are globals that outlive the fixture, and the synthesizer is freed
    // only after this returns, so the resets run while it still exists.
    void TearDown() override {
        zov_settings.synth_on = 0;
        synth_effects_reset();
        sounds_reset();
    }
    // A silent synthesizer and the game's pool of 8 slots of 10 nodes.
    void fresh() {
        // The synthesizer is set up before the pool is pointed at it. Tests call fresh() again in
        // mid-test to get an empty pool and the same starting tick for each row.
        syn_init(s, kRate, 1.0f, SYN_NODES);
        spinlock_init(&zov_settings.lock);
        synth_effects_reset();
        synth_effects_set_synth(s);
        synth_effects_init(8, 10);
        sounds_reset();
        zov_settings.synth_on = 1;
        zov_settings.effects_logic_sync = 0;
        // Starts well above zero because a start_tick or done_tick of 0 means "not yet" in these
        // tests; a sound starting on tick 0 could not be told from one still waiting.
        zov_ticks = 1000;
    }
    // The tick moves before the update, so the first beat after fresh() runs at 1001, and a patch
    // that ends in a beat has done_tick equal to the zov_ticks read afterwards.
    void beat() {
        zov_ticks++;
        synth_effects_update(s);
    }
    // Mono: n samples fill n values, unlike the interleaved stereo buffers of the echo tests.
    std::vector<int16_t> render(int n) {
        std::vector<int16_t> v(n);
        syn_update(s, v.data(), n);
        return v;
    }
    // One beat, then its audio.
    std::vector<int16_t> beat_and_render() {
        // Control first, then sound: what a patch sets on this beat is heard in the samples
        // rendered here, not a beat later.
        beat();
        return render(kBeatSamples);
    }
    // A slot still held counts as running too, since it has a callback and no done_tick. That lets
    // a loop on running() enter before the first beat.
    bool running(const SYNTH_EFFECT_STATE *fx) { return fx->callback != 0 && fx->done_tick == 0; }
};

// Tells a claimed slot from the dummy that starters hand back when they start nothing: the dummy
// lies outside the pool and has a negative index.
bool is_slot(const SYNTH_EFFECT_STATE *fx) { return synth_effect_index(fx) >= 0; }

// ---------------------------------------------------------------- starters

struct F { float SYNTH_EFFECT_STATE::*field; float want; };
struct I { int32_t SYNTH_EFFECT_STATE::*field; int32_t want; };
// One starter call and what it should leave in its slot. Floats and integers are in two lists
// because a pointer to member is tied to the member's type. A row may name just some fields;
// "shred 2 500" checks only the two that its arguments change.
struct StarterRow {
    const char *name;
    // Kept as a function, not a result, so that the claim happens when a test calls it, after its
    // own fresh() or with the synthesizer switched off.
    std::function<SYNTH_EFFECT_STATE *()> start;
    SYNTH_EFFECT_FN patch;
    std::vector<F> floats;
    std::vector<I> ints;
};

using S = SYNTH_EFFECT_STATE;
// Built once and shared by two tests. The dtmf rows fit indexes taken modulo 4: 5 gives column 1
// (1336 Hz) and 6 gives row 2 (852 Hz), while -1 gives column 3 (1633 Hz) and -4 gives row 0 (697
// Hz).
const std::vector<StarterRow> &starter_rows() {
    static const std::vector<StarterRow> rows = {
        {"noise", [] { return sound_noise(300, 40); }, sound_noise_fx,
         {{&S::a, 2}, {&S::freq, 300}, {&S::filt, 10000}, {&S::d, 40}, {&S::scale, 1}, {&S::pitch, 1}}, {}},
        {"thump", [] { return sound_thump(150); }, sound_thump_fx,
         {{&S::a, 2}, {&S::d, 250}, {&S::freq, 150}, {&S::filt, 1000}, {&S::scale, 0.9f}, {&S::duty, 0.5f}},
         {{&S::counter, 15}, {&S::max, 4}, {&S::j, 2}, {&S::k, 0}}},
        {"shred 0 0", [] { return sound_shred(0, 0); }, shred_effect,
         {{&S::a, 2}, {&S::d, 5}, {&S::s, 0.5f}, {&S::r, 250}, {&S::freq, 250}, {&S::freq2, 4}, {&S::filt, 10000},
          {&S::pitch, 1}},
         {}},
        {"shred 2 500", [] { return sound_shred(2, 500); }, shred_effect, {{&S::r, 500}, {&S::pitch, 2}}, {}},
        {"pip 2 0", [] { return sound_pip(2, 0); }, pip_effect,
         {{&S::pitch, 2}, {&S::freq, 1046.528f}, {&S::a, 2}, {&S::d, 125}, {&S::duty, 0.5f}, {&S::filt, 10000},
          {&S::scale, 0.9f}},
         {}},
        {"fm", [] { return sound_fm(5, 500, 125); }, fm_effect,
         {{&S::a, 10}, {&S::d, 500}, {&S::freq, 5}, {&S::duty, 0}, {&S::duty2, 0.5f}, {&S::freq2, 500},
          {&S::value, 125}, {&S::scale, 0.9f}},
         {}},
        {"ringmod 1.5 0", [] { return sound_ringmod(1.5f, 0); }, ringmod_effect,
         {{&S::a, 2}, {&S::pitch, 1.5f}, {&S::filt, 10000}, {&S::d, 15}, {&S::duty, 0.5f}, {&S::duty2, 0.5f},
          {&S::freq, 1500}, {&S::freq2, 1500}},
         {{&S::i, 60}}},
        {"warble", [] { return sound_warble(nullptr); }, warble_effect,
         {{&S::a, 2}, {&S::d, 2}, {&S::s, 0.99f}, {&S::r, 25}, {&S::duty, 0.5f}, {&S::duty2, 0}}, {{&S::user, 0}}},
        {"dtmf 5 6 100", [] { return sound_dtmf(5, 6, 100); }, dtmf_effect,
         {{&S::freq, 1336}, {&S::freq2, 852}, {&S::scale, 0.25f}, {&S::a, 2}, {&S::d, 100}, {&S::s, 0.99f}, {&S::r, 2}},
         {}},
        {"dtmf -1 -4", [] { return sound_dtmf(-1, -4, 50); }, dtmf_effect, {{&S::freq, 1633}, {&S::freq2, 697}}, {}},
        {"rumble", [] { return sound_rumble(2); }, rumble_effect, {{&S::q, 0.95f}, {&S::scale, 2}}, {}},
        {"duty pulse 0", [] { return sound_duty_pulse(0); }, duty_pulse,
         {{&S::a, 5}, {&S::d, 500}, {&S::freq, 65.408f}, {&S::duty, 1}, {&S::duty2, 0.75f}, {&S::value, 3}}, {}},
        {"ruffle", [] { return sound_ruffle(500, 0, 100); }, ruffle_effect,
         {{&S::freq, 500}, {&S::freq2, 10}, {&S::a, 10}, {&S::d, 100}, {&S::s, 0}, {&S::r, 0}}, {}},
        {"crunch", [] { return sound_crunch(); }, crunch_effect, {{&S::scale, 0.9f}, {&S::filt, 100}}, {}},
        {"fm growl", [] { return sound_fm_growl(40); }, growl_effect,
         {{&S::a, 2}, {&S::freq, 40}, {&S::r, 3000}, {&S::duty, 0.25f}, {&S::duty2, 0.5f}, {&S::ramp_start, 2000},
          {&S::filt, 120}, {&S::q, 0.9f}, {&S::d, 200}, {&S::s, 0.9f}, {&S::ramp_end, 200}},
         {}},
        {"creepy", [] { return sound_creepy(80); }, creepy_effect,
         {{&S::a, 2}, {&S::freq, 80}, {&S::d, 2000}, {&S::duty, 0.5f}, {&S::filt, 10000}, {&S::freq2, 1},
          {&S::scale, 1}},
         {}},
        {"pulse", [] { return sound_pulse(1.5f, 50); }, sound_pulse_fx,
         {{&S::freq, 1046.528f}, {&S::a, 2}, {&S::pitch, 1.5f}, {&S::duty, 0.5f}, {&S::filt, 5000}, {&S::d, 50},
          {&S::scale, 0.9f}},
         {}},
        {"organ", [] { return sound_organ(2, 300); }, organ_sound,
         {{&S::s, 0.9f}, {&S::a, 5}, {&S::scale, 1}, {&S::freq, 392}, {&S::freq2, 4}, {&S::d, 300}, {&S::r, 5},
          {&S::duty, 0.5f}, {&S::duty2, 0.5f}, {&S::pitch, 2}},
         {}},
        // 3601 mod 3600 = 1, 3601 & 1023 = 529, 3601 mod 123 = 34
        {"sing", [] { return sound_sing(3601, 2, 1); }, sing_effect,
         {{&S::pitch, 1 / 3600.0f + 0.5f}, {&S::scale, 0.5f}, {&S::duty, 529 / 1023.0f * 0.45f + 0.5f}, {&S::a, 10},
          {&S::s, 0.9f}, {&S::d, 16.666666f * 120 + 1}, {&S::freq2, 1}, {&S::freq, 500}, {&S::filt_high, 500},
          {&S::q, 34 / 123.0f * 0.3f + 0.5f}},
         {{&S::j, 120}, {&S::k, 1}}},
        {"babble", [] { return sound_babble(3601, 0.5f, 0); }, babble_effect,
         {{&S::pitch, 1 / 3600.0f + 0.25f}, {&S::q, 0.9f}, {&S::filt_high, 1000}, {&S::filt, 10000},
          {&S::d, 16.666666f * 30 + 1}},
         {{&S::j, 30}, {&S::k, 1}}},
        {"glass", [] { return sound_glass(); }, glass_fx, {{&S::duty, 0.5f}}, {}},
        {"catmew", [] { return sound_catmew(); }, catmew_fx,
         {{&S::freq2, 1000}, {&S::pitch, 1}, {&S::duty3, 0.4f}, {&S::d, 350}, {&S::s, 0.2f}, {&S::q, 0.9f},
          {&S::scale, 0.75f}, {&S::duty, 0.5f}, {&S::duty2, 0}, {&S::freq3, 0.5f}, {&S::a, 50}, {&S::r, 50}},
         {}},
        {"bzinkt", [] { return sound_bzinkt(); }, bzinkt_fx,
         {{&S::freq, 50}, {&S::freq2, 1500}, {&S::duty, 0.1f}, {&S::scale, 1}, {&S::a, 5}, {&S::d, 100},
          {&S::value, 2.5f}},
         {{&S::i, 3}}},
        {"fm sweep 0 0 0", [] { return sound_fm_sweep(0, 0, 0); }, fm_sweep_effect,
         {{&S::freq, 10}, {&S::ramp_start, 1000}, {&S::ramp_end, 500}, {&S::value, 0.5f}, {&S::a, 5}, {&S::d, 500},
          {&S::scale, 1}, {&S::duty, 0.5f}, {&S::duty2, 0.5f}},
         {}},
        {"pwm 0 0 0", [] { return sound_pwm(0, 0, 0); }, pwm_effect,
         {{&S::a, 2}, {&S::pitch, 1}, {&S::duty, 0.5f}, {&S::d, 15}, {&S::freq2, 1}, {&S::freq, 329.632f},
          {&S::filt, 10000}, {&S::value, 0.3f}, {&S::off, 0.3f}},
         {{&S::i, 1}, {&S::k, 0}}},
        {"goat", [] { return sound_goat(); }, goat_effect,
         {{&S::a, 2}, {&S::d, 400}, {&S::s, 0.25f}, {&S::duty2, 1}, {&S::r, 50}, {&S::freq, 200}, {&S::freq2, 150},
          {&S::duty, 0}, {&S::filt, 1000}, {&S::q, 0.975f}, {&S::scale, 0.8f}},
         {{&S::i, 9}}},
        {"crushed triangle", [] { return sound_crushed_triangle(); }, crushed_triangle,
         {{&S::freq, 110}, {&S::duty, 0.5f}, {&S::a, 2}, {&S::d, 500}}, {{&S::i, 2}}},
        {"shepard", [] { return sound_shepard(1); }, shepard_effect,
         {{&S::freq, 261.632f}, {&S::freq2, 554.368f}, {&S::d, 1200}, {&S::scale, 1}, {&S::pitch, 1}, {&S::value, 1},
          {&S::off, 1}, {&S::spread, 1}},
         {}},
    };
    return rows;
}

TEST_F(Sounds, EveryStarterClaimsHeldWithItsFields) {
    for (const StarterRow &r : starter_rows()) {
        // The table has more rows than the pool has slots, and a claim here is never released, so
        // each row needs an empty pool.
        fresh();
        SYNTH_EFFECT_STATE *fx = r.start();
        ASSERT_TRUE(is_slot(fx)) << r.name;
        // The slot stores what registration returned, not the function itself. Registering the
        // same patch again must give the same value for this to match.
        EXPECT_EQ(fx->callback, synth_effect_register(r.patch)) << r.name;
        // The starter leaves its sound held, which gives the caller time to change fields before
        // the patch first runs.
        EXPECT_EQ(fx->sync_wait, 1) << r.name;
        EXPECT_NE(fx->seed, 0) << r.name;  // the slot's own generator
        // Compared to within a few units in the last place, because some wanted values are
        // themselves float sums, such as 16.666666f * 120 + 1 for a sing of two seconds.
        for (const F &f : r.floats) EXPECT_FLOAT_EQ(fx->*f.field, f.want) << r.name;
        for (const I &i : r.ints) EXPECT_EQ(fx->*i.field, i.want) << r.name;
    }
}

TEST_F(Sounds, RandomStarterFieldsStayInTheirRanges) {
    for (int trial = 0; trial < 50; ++trial) {
        SYNTH_EFFECT_STATE *sing = sound_sing(77, 1, 0);
        EXPECT_GE(sing->i, 5);
        EXPECT_LE(sing->i, 22);
        EXPECT_GE(sing->r, 50);
        EXPECT_LE(sing->r, 250);
        // The field is a float but the draw is a whole number.
        EXPECT_EQ(sing->r, std::floor(sing->r));
        SYNTH_EFFECT_STATE *cat = sound_catmew();
        EXPECT_GE(cat->freq, 0.5f);
        EXPECT_LE(cat->freq, 3.0f);
        EXPECT_GE(cat->phase, 0.0f);
        EXPECT_LE(cat->phase, 1.0f);
        EXPECT_GE(cat->value, 0.1f);
        EXPECT_LE(cat->value, 0.5f);
        SYNTH_EFFECT_STATE *goat = sound_goat();
        EXPECT_GE(goat->pitch, 1.0f);
        EXPECT_LE(goat->pitch, 1.25f);
        EXPECT_EQ(goat->priority, 1);
        // Three claims in each of 50 trials make 150 on a pool of 8, so the holds are dropped
        // every round. No beat runs, so the fields read above are as the starters left them.
        sound_effects_post_all();
    }
}

// The pending priority is one global value: setting it affects the next claim that reads it, which
// also puts it back to 0. The _ex starters give their own claim a priority and must leave nothing
// behind for the one after.
TEST_F(Sounds, PendingPriorityIsUsedOnce) {
    EXPECT_EQ(sound_effect_next_priority(5), 5);
    EXPECT_EQ(sound_pip(1, 0)->priority, 5);
    EXPECT_EQ(sound_pip(1, 0)->priority, 0);

    struct Row { const char *name; std::function<SYNTH_EFFECT_STATE *()> start; int priority; };
    const Row rows[] = {
        {"thump_ex", [] { return sound_thump_ex(100, 3); }, 3},
        {"pulse_ex", [] { return sound_pulse_ex(1, 50, 4); }, 4},
        {"ruffle_ex", [] { return sound_ruffle_ex(100, 5, 50, 6); }, 6},
        {"sound_effect_ex", [] { return sound_effect_ex(pip_effect, 7); }, 7},
        {"255 ranks as -1", [] { return sound_thump_ex(100, 255); }, -1},
    };
    for (const Row &r : rows) {
        // The last row passes 255 and wants -1, the value of that byte read as signed: 255 - 256 =
        // -1.
        EXPECT_EQ(r.start()->priority, r.priority) << r.name;
        EXPECT_EQ(sound_noise(100, 10)->priority, 0) << r.name;  // used up
    }

    // The goat and the crushed triangle claim at 0 and leave the pending one for the next.
    sound_effect_next_priority(9);
    EXPECT_EQ(sound_crushed_triangle()->priority, 0);
    // The 1 is the goat's own priority, which it also has with nothing pending. The 9 must still
    // be waiting for the next line.
    EXPECT_EQ(sound_goat()->priority, 1);
    EXPECT_EQ(sound_effect(pip_effect)->priority, 9);
    EXPECT_EQ(sound_effect(pip_effect)->priority, 0);
}

// With the synthesizer off a starter still returns an object that can be written to, so callers
// may set fields without testing for null. What must not happen is a slot being taken.
TEST_F(Sounds, SynthOffGivesTheDummyAndPlaysNothing) {
    zov_settings.synth_on = 0;
    for (const StarterRow &r : starter_rows()) {
        SYNTH_EFFECT_STATE *fx = r.start();
        ASSERT_NE(fx, nullptr) << r.name;
        EXPECT_FALSE(is_slot(fx)) << r.name;
        fx->freq = 123;  // harmless
    }
    // Two calls give the same address: the dummy is one shared object, so nothing written to it
    // can be relied on later.
    EXPECT_EQ(sound_shepard(0), sound_shepard(0));
    for (int k = 0; k < synth_effects_max(); ++k) EXPECT_EQ(synth_effect_get(k)->callback, 0);
    sound_effects_post_all();
    // Switched on again before the beats so that a sound queued by mistake would get its chance to
    // play. The -1 below means no node was ever used.
    zov_settings.synth_on = 1;
    for (int b = 0; b < 5; ++b) beat();
    EXPECT_EQ(syn_find_last_used(s), -1);
}

// Two sounds are claimed so that the two ways of release can be told apart: sound_effect_ready
// lets one slot go, sound_effects_post_all lets go all that are still held.
TEST_F(Sounds, HeldSlotsWaitForTheTicksRelease) {
    SYNTH_EFFECT_STATE *pip = sound_pip(1, 0);
    SYNTH_EFFECT_STATE *noise = sound_noise(500, 100);
    for (int b = 0; b < 3; ++b) {
        std::vector<int16_t> v = beat_and_render();
        for (int16_t x : v) ASSERT_EQ(x, 0);
    }
    EXPECT_EQ(pip->start_tick, 0);
    EXPECT_EQ(syn_check_active(s, 0, SYN_NODES), 0);

    sound_effect_ready(noise);  // one slot at once
    beat();
    EXPECT_NE(noise->start_tick, 0);
    EXPECT_EQ(pip->start_tick, 0);

    sound_effects_post_all();
    beat();
    EXPECT_NE(pip->start_tick, 0);
    EXPECT_EQ(pip->done_tick, zov_ticks.load());  // one-shot: built and finished
    // done_tick marks the end of the patch's work, not of the sound. A one-shot builds its nodes
    // and finishes in the same beat, and the nodes then play out on their own.
    EXPECT_NE(syn_check_active(s, pip->first_node, 10), 0);
    EXPECT_EQ(sound_effect_ready(nullptr), nullptr);
}

// ---------------------------------------------------------------- patches rendered offline

TEST_F(Sounds, ThumpRepeatsQuieterEveryFourteenBeats) {
    SYNTH_EFFECT_STATE *fx = sound_thump(2000);
    // k is the number of times the thump plays; the starter's own value is 0, which plays it once.
    fx->k = 3;
    const int n = fx->first_node;
    sound_effects_post_all();
    std::vector<int> onsets;
    std::vector<float> amps;
    std::vector<int16_t> audio;
    for (int b = 1; b <= 60 && running(fx); ++b) {
        beat();
        // The thump keeps its oscillator in the slot's first node and its envelope in the fourth.
        const SYNTH_NODE &env = s->nodes[n + 3];
        // An envelope in attack at level 0 has been triggered on this beat and has not rendered a
        // sample yet. The check therefore has to sit between beat() and render(); after rendering,
        // the level has moved and the onset is missed.
        if (env.value.stage == SYN_STAGE_ATTACK && env.level == 0) {
            onsets.push_back(b);
            amps.push_back(s->nodes[n].amp);
        }
        std::vector<int16_t> v = render(kBeatSamples);
        audio.insert(audio.end(), v.begin(), v.end());
    }
    EXPECT_FALSE(running(fx));
    ASSERT_EQ(onsets, (std::vector<int>{1, 15, 29}));
    // Each repeat has 0.3 of the amplitude before it, so the third has 0.3 * 0.3 = 0.09 of the
    // first.
    EXPECT_NEAR(amps[1] / amps[0], 0.3f, 1e-5);
    EXPECT_NEAR(amps[2] / amps[0], 0.09f, 1e-5);
    // Loudest sample in the 14 beats from an onset. Beats count from 1, so onset 15 covers samples
    // 14 * 367 = 5138 up to 28 * 367 = 10276. The size check matters for the last window, as the
    // audio stops when the patch ends.
    auto peak = [&](int onset) {
        int p = 0;
        for (int k = (onset - 1) * kBeatSamples; k < (onset + 13) * kBeatSamples && k < static_cast<int>(audio.size()); ++k)
            p = std::max(p, std::abs(static_cast<int>(audio[k])));
        return static_cast<float>(p);
    };
    float p1 = peak(1), p2 = peak(15), p3 = peak(29);
    ASSERT_GT(p1, 0);
    // Wide bands around the 0.3 and 0.09 above, because these peaks come from rendered samples and
    // not from the amplitude the patch set.
    EXPECT_GT(p2 / p1, 0.15f);
    EXPECT_LT(p2 / p1, 0.5f);
    EXPECT_GT(p3 / p1, 0.03f);
    EXPECT_LT(p3 / p1, 0.15f);
}

TEST_F(Sounds, ThumpWithKZeroOrOnePlaysOnce) {
    for (int k : {0, 1}) {
        fresh();
        SYNTH_EFFECT_STATE *fx = sound_thump(2000);
        fx->k = k;
        sound_effects_post_all();
        int onsets = 0, beats = 0;
        while (running(fx) && beats < 60) {
            beat();
            ++beats;
            const SYNTH_NODE &env = s->nodes[fx->first_node + 3];
            onsets += env.value.stage == SYN_STAGE_ATTACK && env.level == 0;
            render(kBeatSamples);
        }
        EXPECT_EQ(onsets, 1) << k;
        // Both values give a single onset but end at different times. With 0 the patch is over on
        // beat 4, once the rate has doubled; with 1 it waits out the 14 beats and ends on beat 15,
        // where a repeat would have begun.
        EXPECT_EQ(beats, k == 0 ? 4 : 15) << k;
        EXPECT_FLOAT_EQ(s->nodes[fx->first_node].level, 2000.0f * 2) << k;  // rate doubled on beat 4
    }
}

TEST_F(Sounds, BzinktStepsUpAndEndsOnTheFifthStep) {
    SYNTH_EFFECT_STATE *fx = sound_bzinkt();
    const int n = fx->first_node;
    sound_effects_post_all();
    std::vector<float> steps;
    int beats = 0;
    while (running(fx) && beats < 100) {
        beat_and_render();
        ++beats;
        float hz = s->nodes[n].level;
        // Keeps a pitch only when it changes, so the three beats spent on each step give one
        // entry. Exact comparison works because 50 times powers of 2.5 up to 1953.125 are exact in
        // a float.
        if (steps.empty() || steps.back() != hz) steps.push_back(hz);
    }
    EXPECT_EQ(steps, (std::vector<float>{50, 125, 312.5f, 781.25f, 1953.125f}));
    // The steps fall on beats 1, 4, 7, 10 and 13, and the patch ends on the beat of the last one.
    EXPECT_EQ(beats, 13);  // every third beat after the first
}

// Counts of zero or less reach patches that step every i beats, where a plain division or
// remainder would fail. The bzinkt shows the rule by its length: five steps with i taken as 1 need
// five beats instead of 13.
TEST_F(Sounds, ZeroStepCountsAreTakenAsOne) {
    SYNTH_EFFECT_STATE *fx = sound_bzinkt();
    fx->i = 0;
    SYNTH_EFFECT_STATE *shep = sound_shepard(1);
    shep->d = 0.5f;  // a cycle under one beat
    SYNTH_EFFECT_STATE *sing = sound_sing(5, 1, 0);
    sing->i = 0;
    SYNTH_EFFECT_STATE *babble = sound_babble(5, 1, 0);
    babble->i = -3;
    sound_effects_post_all();
    int beats = 0;
    while (running(fx) && beats < 100) {
        beat_and_render();
        ++beats;
    }
    EXPECT_EQ(beats, 5);  // a step on every beat after the first
    // With the five above this makes 75 beats, past the 60 that a sing or babble of one second
    // lasts. The Shepard tone has no end of its own and must still run.
    for (int b = 0; b < 70; ++b) beat_and_render();
    EXPECT_TRUE(running(shep));
    EXPECT_FALSE(running(sing));
    EXPECT_FALSE(running(babble));
    for (int k = 0; k < SYN_NODES; ++k) ASSERT_TRUE(std::isfinite(s->nodes[k].output)) << k;
}

// Scripts may set any counter to the ends of its range: the patches run on
// without wrapping (the sanitizer build checks the arithmetic).
TEST_F(Sounds, CountersAtTheEndsOfTheirRangeRunOn) {
    SYNTH_EFFECT_STATE *low = sound_sing(5, 1, 0);
    // Going one below INT32_MIN or one above INT32_MAX is undefined for a signed integer in C++,
    // so the two ends are tried on counters of both kinds, over more beats than the sings normally
    // last.
    low->j = INT32_MIN;
    SYNTH_EFFECT_STATE *high = sound_sing(6, 1, 0);
    high->state = INT32_MAX;
    SYNTH_EFFECT_STATE *thump = sound_thump(2000);
    thump->state = INT32_MAX;
    sound_effects_post_all();
    for (int b = 0; b < 80; ++b) beat_and_render();
    for (int k = 0; k < SYN_NODES; ++k) ASSERT_TRUE(std::isfinite(s->nodes[k].output)) << k;
}

TEST_F(Sounds, RumbleLastsSixtyBeatsASecond) {
    SYNTH_EFFECT_STATE *fx = sound_rumble(2);
    sound_effects_post_all();
    int beats = 0;
    while (running(fx) && beats < 500) {
        beat_and_render();
        ++beats;
    }
    // Two seconds are 2 * 60 beats and one more on which the patch finds its time is up. A length
    // of 0 is taken as 1, hence 61 below.
    EXPECT_EQ(beats, 121);
    fresh();
    fx = sound_rumble(0);  // length 1
    sound_effects_post_all();
    beats = 0;
    while (running(fx) && beats < 500) {
        // No audio is rendered this time: the length depends on beats alone.
        beat();
        ++beats;
    }
    EXPECT_EQ(beats, 61);
}

// Renders a babble started with the given seed, beats included.
std::vector<int16_t> babble_audio(Sounds &t, int32_t seed) {
    // For two runs to match, everything random must be fixed: fresh() restores the tick and the
    // pool, mrand_seed fixes what the starter draws, and fx->seed fixes what the patch draws as it
    // plays. Only the last differs between calls.
    t.fresh();
    mrand_seed = 777;  // the starter's own draws
    SYNTH_EFFECT_STATE *fx = sound_babble(1234, 1.5f, 0);
    fx->seed = seed;
    fx->i = 10;
    sound_effects_post_all();
    std::vector<int16_t> all;
    // A length of 1.5 seconds is 90 beats, so 100 take in the whole babble and its end.
    for (int b = 0; b < 100; ++b) {
        std::vector<int16_t> v = t.beat_and_render();
        all.insert(all.end(), v.begin(), v.end());
    }
    return all;
}

TEST_F(Sounds, BabbleWithASeedSaysTheSameSyllables) {
    std::vector<int16_t> a = babble_audio(*this, 42), b = babble_audio(*this, 42), c = babble_audio(*this, 43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Two silent buffers would also be equal, so the babble has to be audible as well.
    int loud = 0;
    for (int16_t x : a) loud = std::max(loud, std::abs(static_cast<int>(x)));
    EXPECT_GT(loud, 100);

    // Left to the starter, two babbles of one tick differ.
    fresh();
    EXPECT_NE(sound_babble(1, 1, 0)->seed, sound_babble(1, 1, 0)->seed);
}

TEST_F(Sounds, SingAndBabbleEndAfterTheirBeats) {
    SYNTH_EFFECT_STATE *sing = sound_sing(99, 1, 0);
    SYNTH_EFFECT_STATE *babble = sound_babble(99, 0.5f, 1);
    sound_effects_post_all();
    int beats = 0, sing_beats = 0, babble_beats = 0;
    while ((running(sing) || running(babble)) && beats < 200) {
        beat_and_render();
        ++beats;
        // Counted after the beat, so the beat on which a sound ends is left out: 59 for one
        // second, 29 for half a second.
        sing_beats += running(sing);
        babble_beats += running(babble);
    }
    EXPECT_EQ(sing_beats, 59);  // it ends on its 60th
    EXPECT_EQ(babble_beats, 29);
}

TEST_F(Sounds, EngineFadesWhenTheCarLetsGo) {
    // Needed before the first beat: the engine patch ends itself when no mission is running.
    sound_set_mission_running(1);
    SYNTH_EFFECT_STATE *fx = sound_effect(engine_effect);
    fx->freq = 80;
    fx->freq2 = 40;
    fx->filt = 800;
    fx->user = 7;  // the car's id
    sound_effects_post_all();
    for (int b = 0; b < 5; ++b) beat_and_render();
    EXPECT_TRUE(running(fx));
    EXPECT_FLOAT_EQ(fx->pitch, 1);
    fx->state = -1;  // the car lets go
    std::vector<float> pitches;
    while (running(fx) && pitches.size() < 100) {
        float before = fx->pitch;
        beat_and_render();
        // The beat plays at the pitch from before it and only then multiplies the pitch by 0.9, so
        // the first beat after letting go still sounds at the full 80 Hz.
        EXPECT_FLOAT_EQ(s->nodes[fx->first_node].level, 80 * before);
        pitches.push_back(fx->pitch);
    }
    // 0.9^21 is about 0.109 and 0.9^22 about 0.098. The patch ends on the beat that takes the
    // pitch under 0.1.
    ASSERT_EQ(pitches.size(), 22u);  // 0.9^22 is the first below 0.1
    for (size_t k = 1; k < pitches.size(); ++k) EXPECT_NEAR(pitches[k] / pitches[k - 1], 0.9f, 1e-5);
    EXPECT_LT(pitches.back(), 0.1f);
    EXPECT_GE(pitches[pitches.size() - 2], 0.1f);
}

// Two ways to end in one beat, told apart by the pitch left behind. Leaving the mission cuts it to
// 0, while a user of 0 takes one step of the usual fade, from 1 to 0.9, and ends there.
TEST_F(Sounds, EngineEndsOffTheMissionOrWithoutItsCar) {
    struct Row { const char *name; int mission; int32_t user; float pitch; };
    const Row rows[] = {
        {"left the mission screen", 0, 7, 0},
        {"car freed", 1, 0, 0.9f},
    };
    for (const Row &r : rows) {
        fresh();
        sound_set_mission_running(1);
        SYNTH_EFFECT_STATE *fx = sound_effect(engine_effect);
        fx->freq = 80;
        fx->freq2 = 40;
        fx->user = 7;
        sound_effects_post_all();
        beat_and_render();
        ASSERT_TRUE(running(fx)) << r.name;
        sound_set_mission_running(r.mission);
        fx->user = r.user;
        beat();
        EXPECT_FALSE(running(fx)) << r.name;
        EXPECT_FLOAT_EQ(fx->pitch, r.pitch) << r.name;
        EXPECT_EQ(s->nodes[fx->first_node + 3].hold, 0) << r.name;  // the envelope let go
    }
    sound_set_mission_running(0);
}

// Power of one frequency in a buffer (Goertzel).
double goertzel(const std::vector<int16_t> &v, double hz) {
    // w is the angle the tone turns through per sample, about 0.381 radians for 1336 Hz. The loop
    // needs just the last two states, and the result is not scaled by length, so only powers from
    // the same buffer may be compared.
    double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (int16_t x : v) {
        double s0 = x + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST_F(Sounds, DtmfPlaysItsTwoTones) {
    sound_dtmf(5, 6, 100);
    sound_effects_post_all();
    beat();
    // 2000 samples last about 91 ms, inside the 100 ms decay, and resolve about 11 Hz. The nearest
    // other tone is 82 Hz away (770 against 852), so the tones do not run into each other.
    std::vector<int16_t> v = render(2000);
    double on1 = goertzel(v, 1336), on2 = goertzel(v, 852);
    // The other six tones of the DTMF grid.
    for (double off : {697.0, 770.0, 941.0, 1209.0, 1477.0, 1633.0}) {
        EXPECT_GT(on1, 20 * goertzel(v, off)) << off;
        EXPECT_GT(on2, 20 * goertzel(v, off)) << off;
    }
}

TEST_F(Sounds, ShepardStartsOnceAndFadesOut) {
    SYNTH_EFFECT_STATE *fx = sound_shepard(1);
    ASSERT_TRUE(is_slot(fx));
    // The Shepard slot keeps its own index in user.
    EXPECT_EQ(fx->user, synth_effect_index(fx));
    // The length of the fade in beats: i climbs to it as the sound comes in, and j counts down
    // from below it on the way out.
    fx->k = 4;
    // Only one may run at a time, so a second start claims nothing and returns the dummy.
    SYNTH_EFFECT_STATE *again = sound_shepard(1);
    EXPECT_FALSE(is_slot(again));
    EXPECT_EQ(again->callback, 0);
    sound_effects_post_all();
    for (int b = 0; b < 30; ++b) beat_and_render();
    EXPECT_TRUE(running(fx));
    EXPECT_EQ(fx->i, 4);  // faded in

    // Zero asks the running one to stop. The call only marks the slot with state -1; the patch
    // does the fade over the following beats, so it has to be kept updated until it ends.
    SYNTH_EFFECT_STATE *off = sound_shepard(0);
    ASSERT_NE(off, nullptr);  // the dummy, as from every starter
    EXPECT_FALSE(is_slot(off));
    EXPECT_EQ(fx->state, -1);
    int beats = 0;
    while (running(fx) && beats < 50) {
        beat_and_render();
        ++beats;
    }
    EXPECT_EQ(beats, 5);  // j runs 3, 2, 1, 0, then below
    EXPECT_EQ(syn_check_active(s, fx->first_node, 10), 0);  // silenced
    EXPECT_FALSE(is_slot(sound_shepard(0)));
    EXPECT_TRUE(is_slot(sound_shepard(1)));  // none runs: a new one
}

TEST_F(Sounds, CockClicksTwice) {
    // Claimed directly with its patch, so the test fills in the fields itself while the slot is
    // held.
    SYNTH_EFFECT_STATE *fx = sound_effect(cock_effect);
    fx->freq = 500;
    fx->a = 2;
    fx->d = 20;
    fx->i = 6;
    sound_effects_post_all();
    int beats = 0;
    while (running(fx) && beats < 50) {
        beat_and_render();
        ++beats;
    }
    // The second click comes i = 6 beats after the first, on beat 7, and the patch ends with it.
    EXPECT_EQ(beats, 7);
    EXPECT_FLOAT_EQ(s->nodes[fx->first_node].level, 4000);
}

TEST_F(Sounds, HeldNotesSustainUntilLetGo) {
    // The duty pulse counts its hold down a beat at a time; 256 is no byte-sized zero.
    for (int hold : {0, 3, 256}) {
        fresh();
        SYNTH_EFFECT_STATE *fx = sound_duty_pulse(0);
        fx->hold = hold;
        sound_effects_post_all();
        int beats = 0;
        // A do loop, because a hold of 0 still plays for one beat.
        do {
            beat_and_render();
            ++beats;
            if (running(fx)) {
                // This patch keeps in state the offset of its envelope node within the slot, so
                // the flag is found through it and not at a fixed place.
                ASSERT_EQ(s->nodes[fx->first_node + fx->state].hold, 1) << hold << " beat " << beats;
            }
        } while (running(fx) && beats < 1000);
        EXPECT_EQ(beats, hold > 0 ? hold : 1) << hold;
        EXPECT_EQ(s->nodes[fx->first_node + fx->state].hold, 0) << hold;
    }
    // The organ plays its beating pair while the caller keeps hold set.
    fresh();
    SYNTH_EFFECT_STATE *organ = sound_organ(1, 100);
    organ->hold = 1;
    sound_effects_post_all();
    for (int b = 0; b < 20; ++b) beat_and_render();
    EXPECT_TRUE(running(organ));
    // The pair lies freq2 = 4 Hz to either side of 392: 396 and 388.
    EXPECT_FLOAT_EQ(s->nodes[organ->first_node].level, 396);
    EXPECT_FLOAT_EQ(s->nodes[organ->first_node + 1].level, 388);
    // Unlike the duty pulse, the organ does not count hold down. It goes on until the caller
    // clears it and then lets go on the next beat.
    organ->hold = 0;
    beat();
    EXPECT_FALSE(running(organ));
    EXPECT_EQ(s->nodes[organ->first_node + 3].hold, 0);
}

// Every patch with random parameters: finite output and no node outside its slot.
TEST_F(Sounds, EveryPatchStaysFiniteInItsOwnNodes) {
    const SYNTH_EFFECT_FN patches[] = {
        sound_noise_fx, sound_thump_fx, shred_effect, pip_effect,      fm_effect,       ringmod_effect,
        warble_effect,  dtmf_effect,    rumble_effect, duty_pulse,     ruffle_effect,   crunch_effect,
        growl_effect,   creepy_effect,  sound_pulse_fx, organ_sound,   sing_effect,     babble_effect,
        glass_fx,       catmew_fx,      bzinkt_fx,      fm_sweep_effect, pwm_effect,    goat_effect,
        crushed_triangle, shepard_effect, cock_effect,  engine_effect,
    };
    // A generator of the test's own with a fixed seed, so the parameters are the same every run.
    // Adding a draw or changing their order changes all the values after it.
    uint32_t rng = 12345;
    auto fr = [&](float a, float b) { return frnd_ex(&rng, a, b); };
    auto ir = [&](int a, int b) { return rnd_ex(&rng, a, b); };
    // Gives exactly 0 about half the time, which random floats would hardly ever do. Zero
    // frequencies and cutoffs are where a division would turn the output infinite or NaN.
    auto maybe = [&](float v) { return rnd5050_ex(&rng) ? v : 0.0f; };
    int index = 0;
    for (SYNTH_EFFECT_FN patch : patches) {
        for (int trial = 0; trial < 12; ++trial) {
            fresh();
            sound_set_mission_running(1);
            // Slots taken by sounds that never start, so the patch lands in another run of nodes.
            for (int k = 0; k < trial % 5; ++k) sound_effect(pip_effect)->delay = 1000000;
            SYNTH_EFFECT_STATE *fx = sound_effect(patch);
            ASSERT_TRUE(is_slot(fx));
            fx->scale = fr(0, 1);
            fx->pitch = fr(0.1f, 3);
            fx->freq = maybe(fr(1, 3000));
            fx->freq2 = maybe(fr(1, 3000));
            fx->freq3 = maybe(fr(0.1f, 50));
            fx->off = fr(0, 1);
            fx->phase = fr(0, 1);
            fx->work2 = fr(0, 1);
            fx->filt = maybe(fr(20, 12000));
            fx->filt_high = maybe(fr(20, 5000));
            fx->q = fr(0, 0.95f);
            fx->duty = fr(0, 1);
            fx->duty2 = fr(0, 1);
            fx->duty3 = fr(0, 1);
            fx->ramp_start = maybe(fr(1, 3000));
            fx->ramp_end = maybe(fr(1, 3000));
            fx->a = fr(0, 300);
            fx->d = fr(0, 600);
            fx->s = fr(0, 1);
            fx->r = fr(0, 300);
            fx->value = fr(0, 3);
            fx->i = ir(-2, 40);
            fx->j = ir(-2, 40);
            fx->k = ir(-2, 4);
            fx->hold = ir(0, 10);
            fx->max = ir(0, 20);
            fx->counter = ir(0, 40);
            // The warble gets 0, as its starter stores when given null; the others get 0 to 3,
            // which for the engine includes the case of a car that is gone.
            fx->user = patch == warble_effect ? 0 : ir(0, 3);
            const int first = fx->first_node;
            sound_effects_post_all();
            for (int b = 0; b < 90; ++b) {
                beat_and_render();
                for (int k = first; k < first + 10; ++k)
                    ASSERT_TRUE(std::isfinite(s->nodes[k].output)) << index << " node " << k - first << " beat " << b;
            }
            for (int k = 0; k < SYN_NODES; ++k) {
                // The sounds claimed before this one never start, so their nodes stay untyped. Any
                // type found outside the ten nodes was therefore written by the patch under test.
                if (k < first || k >= first + 10) {
                    ASSERT_EQ(s->nodes[k].type, 0) << index << " node " << k;
                }
            }
        }
        // Position in the patches array, the only thing in the failure messages that tells which
        // patch it was.
        ++index;
    }
    sound_set_mission_running(0);
}

TEST_F(Sounds, PatchOnAForeignRunOfNodesBuildsNothing) {
    SYNTH_EFFECT_STATE *fx = sound_pip(1, 0);
    // The pool spans 8 * 10 = 80 nodes, so 250 lies beyond every slot. The patch must end without
    // touching a node.
    fx->first_node = 250;  // written from outside: not the slot's own run
    sound_effects_post_all();
    beat();
    EXPECT_FALSE(running(fx));
    EXPECT_EQ(syn_find_last_used(s), -1);
}

// ---------------------------------------------------------------- the echo

std::vector<int16_t> stereo(std::initializer_list<std::pair<int, int16_t>> left, int frames) {
    // Interleaved: frame n has its left sample at 2n and its right at 2n + 1. Each position in the
    // list must be below frames.
    std::vector<int16_t> v(2 * frames, 0);
    for (auto [at, x] : left) v[2 * at] = x;
    return v;
}

TEST_F(Sounds, EchoRepeatsTheLeftChannelAfterItsDelay) {
    // The extra half sample keeps the delay at 10 after rounding down; with exactly 10 / kRate,
    // float error could give 9. The other delays here are written the same way.
    sound_set_global_echo(1, 10.5f / kRate, 0.5f, kRate);
    EXPECT_EQ(zov_settings.postprocess_callback.load(), feedback_effect);
    std::vector<int16_t> v = stereo({{0, 10000}}, 64);
    v[1] = -5000;  // the right channel is replaced
    feedback_effect(v.data(), 64, kRate);
    for (int f = 0; f < 64; ++f) {
        // Each pass halves the sample and drops the fraction: 625 becomes 312, then 156.
        int16_t want = f == 0 ? 10000 : f == 10 ? 5000 : f == 20 ? 2500 : f == 30 ? 1250 : f == 40 ? 625 : f == 50 ? 312 : f == 60 ? 156 : 0;
        ASSERT_EQ(v[2 * f], want) << f;
        ASSERT_EQ(v[2 * f + 1], want) << f;
    }
    // The heads carry on across buffers.
    std::vector<int16_t> w = stereo({}, 16);
    feedback_effect(w.data(), 16, kRate);
    // Frame 6 of this buffer is frame 70 of the stream, and half of 156 is 78.
    EXPECT_EQ(w[2 * 6], 78);
}

TEST_F(Sounds, EchoSaturatesAndClampsItsSettings) {
    sound_set_global_echo(1, 10.5f / kRate, 2.0f, kRate);  // decay held to 1
    // Each pair is 10 frames apart, so the echo lands on an equal sample: 30000 + 30000 is held to
    // 32767, and the negative pair to -32768.
    std::vector<int16_t> v = stereo({{0, 30000}, {10, 30000}, {3, -30000}, {13, -30000}}, 24);
    feedback_effect(v.data(), 24, kRate);
    EXPECT_EQ(v[2 * 10], 32767);
    EXPECT_EQ(v[2 * 13], -32768);
    EXPECT_EQ(v[2 * 20], 32767);  // the saturated sum is what echoes

    // apart is the delay in samples after rounding down and clamping. 2.5 / 22050 s gives 2; 10 s
    // would be 220,500 and is held to the ring's 65,536; half a second at a rate counted as 1 is
    // half a sample, raised to 1.
    struct Row { float delay, rate; int apart; };
    const Row rows[] = {
        {0, 22050, 1},          // the shortest delay: one sample
        {-3, 22050, 1},
        {NAN, 22050, 1},
        {2.5f / 22050, 22050, 2},
        {10, 22050, 65536},     // held to the ring: the full 65,536 samples
        {0.5f, 0, 1},           // a rate below 1 counts as 1
        {0, 8000, 1},           // under a sample at a low rate: still one
    };
    for (const Row &r : rows) {
        // Switching the echo on does not clear the ring, so without this a row could hear the
        // impulse of the row before.
        sounds_reset();
        sound_set_global_echo(1, r.delay, 0.5f, r.rate);
        std::vector<int16_t> buf = stereo({{0, 1000}}, 8);
        feedback_effect(buf.data(), 8, kRate);
        int remaining = r.apart;
        std::vector<int16_t> out;
        if (remaining < 8) {
            EXPECT_EQ(buf[2 * remaining], 500) << r.delay << " " << r.rate;
            continue;
        }
        // Eight frames have already gone through. For 65,536 that leaves 65,528, and the buffer is
        // one frame longer so that its last frame is the echo.
        remaining -= 8;
        std::vector<int16_t> big(2 * (remaining + 1), 0);
        feedback_effect(big.data(), remaining + 1, kRate);
        EXPECT_EQ(big[2 * remaining], 500) << r.delay;
        for (int f = 0; f < remaining; ++f) ASSERT_EQ(big[2 * f], 0) << f;
    }
}

TEST_F(Sounds, EchoOffEmptiesTheRing) {
    sound_set_global_echo(1, 100.5f / kRate, 1, kRate);
    // Only 50 of the 100 samples of delay are played, so both values are still waiting in the ring
    // when the echo goes off. The 300 silent frames afterwards read past both places.
    std::vector<int16_t> v = stereo({{0, 8000}, {5, 8000}}, 50);
    feedback_effect(v.data(), 50, kRate);
    sound_set_global_echo(0, 0, 0, kRate);
    EXPECT_EQ(zov_settings.postprocess_callback.load(), nullptr);
    sound_set_global_echo(1, 100.5f / kRate, 1, kRate);
    std::vector<int16_t> z = stereo({}, 300);
    feedback_effect(z.data(), 300, kRate);
    for (int16_t x : z) ASSERT_EQ(x, 0);
}

TEST_F(Sounds, EchoOnKeepsWhatTheRingHeld) {
    sound_set_global_echo(1, 4.5f / kRate, 1, kRate);
    std::vector<int16_t> v = stereo({{0, 1000}}, 2);
    feedback_effect(v.data(), 2, kRate);  // 1000 waits at ring[4]
    sound_set_global_echo(1, 5.5f / kRate, 1, kRate);  // heads back to 0 and 5
    std::vector<int16_t> w = stereo({}, 8);
    feedback_effect(w.data(), 8, kRate);
    // The read head starts again at 0 and reaches ring[4] on frame 4. Had it gone on from where
    // the first buffer left it, the 1000 would come out on frame 2.
    EXPECT_EQ(w[2 * 4], 1000);
}

}  // namespace
