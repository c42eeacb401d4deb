// Effect slots driven by hand and by a private synthesizer's beat, never the device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"

namespace {

std::atomic<int> g_calls{0};  // patch calls since SetUp (the stress test's audio thread counts too)

// A mixed sine on the slot's first node, built on the first call; keeps running.
int32_t tone_patch(SYNTH_EFFECT_STATE *fx) {
    ++g_calls;
    SYNTH *s = synth_effects_synth();
    if (fx->counter++ == 0) {
        syn_osc_sine(s, fx->first_node, fx->freq > 0 ? fx->freq : 440.0f);
        syn_mix(s, fx->first_node, 1);
        syn_reset(s, fx->first_node);
    }
    return EFFECT_RESULT_CONTINUE;
}

// A held note under an envelope: finished at once, sounding on.
int32_t held_patch(SYNTH_EFFECT_STATE *fx) {
    ++g_calls;
    SYNTH *s = synth_effects_synth();
    int n = fx->first_node;
    syn_osc_sine(s, n, 220.0f);
    syn_adsr(s, n + 1, 1, 1, 1.0f, 10);
    syn_adsr_in(s, n + 1, n);
    syn_mix(s, n + 1, 1);
    syn_reset(s, n + 1);
    syn_adsr_hold(s, n + 1, 1);
    return EFFECT_RESULT_FINISHED;
}

// Sounds on its first call and asks to stop on its second.
int32_t stop_on_second_patch(SYNTH_EFFECT_STATE *fx) {
    tone_patch(fx);
    return fx->counter >= 2 ? EFFECT_RESULT_STOP : EFFECT_RESULT_CONTINUE;
}

struct SlotTest : ::testing::Test {
    std::unique_ptr<SYNTH> owner = std::make_unique<SYNTH>();
    SYNTH *s = owner.get();

    void SetUp() override {
        syn_init(s, 22050, 1.0f, 256);
        synth_effects_reset();
        synth_effects_set_synth(s);
        spinlock_init(&zov_settings.lock);
        zov_settings.synth_on = 1;
        zov_settings.effects_logic_sync = 0;
        zov_ticks = 1000;
        g_calls = 0;
    }
    void TearDown() override {
        synth_effects_reset();
        zov_settings.synth_on = 0;
    }

    // Claims and releases at once, as a starter followed by the frame's release would.
    SYNTH_EFFECT_STATE *start(SYNTH_EFFECT_FN fn, int priority = 0) {
        SYNTH_EFFECT_STATE *fx = synth_effect_ex(fn, priority);
        fx->sync_wait = 0;
        return fx;
    }
    int beat() {
        zov_ticks++;
        return synth_effects_update(s);
    }
    std::vector<int16_t> render(int n) {
        std::vector<int16_t> v(n);
        syn_update(s, v.data(), n);
        return v;
    }
};

TEST_F(SlotTest, InitClampsCounts) {
    struct Row { int slots, nodes, max, tail; };
    const Row rows[] = {
        {32, 10, 25, 250},  // 320 nodes do not fit: 256 / 10 slots
        {0, 0, 4, 32},      // the default layout
        {8, 10, 8, 80},     // the game's
        {-1, 16, 8, 128},   // a negative count keeps the current one
        {40, 300, 1, 256},
        {3, -7, 1, 256},    // 3 slots of 256 nodes do not fit
    };
    for (const Row &r : rows) {
        synth_effects_init(r.slots, r.nodes);
        EXPECT_EQ(synth_effects_max(), r.max) << r.slots << "," << r.nodes;
        EXPECT_EQ(synth_effects_tail_slot(), r.tail) << r.slots << "," << r.nodes;
    }
}

TEST_F(SlotTest, SameCountsLeaveRunningSlotsAlone) {
    synth_effects_init(8, 10);
    SYNTH_EFFECT_STATE *fx = start(tone_patch);
    ASSERT_GE(synth_effect_index(fx), 0);
    synth_effects_init(8, 10);
    EXPECT_NE(fx->callback, 0);
    synth_effects_init(8, 8);
    EXPECT_EQ(fx->callback, 0);
}

TEST_F(SlotTest, ClaimSetsDefaultsAndOwnNodes) {
    synth_effects_init(8, 10);
    SYNTH_EFFECT_STATE *fx = synth_effect_ex(tone_patch, 3);
    int k = synth_effect_index(fx);
    ASSERT_GE(k, 0);
    EXPECT_EQ(fx->first_node, k * 10);
    EXPECT_EQ(fx->priority, 3);
    EXPECT_EQ(fx->scale, 1.0f);
    EXPECT_EQ(fx->pitch, 1.0f);
    EXPECT_EQ(synth_effect_patch(fx->callback), &tone_patch);
    EXPECT_EQ(synth_effect_get(k), fx);
    // Successive claims spread over the pool.
    EXPECT_NE(synth_effect_index(synth_effect(tone_patch)), k);
}

TEST_F(SlotTest, DummiesWhenNothingCanBeHad) {
    synth_effects_init(4, 8);
    SYNTH_EFFECT_STATE *fx = synth_effect_ex(nullptr, 0);
    EXPECT_EQ(synth_effect_index(fx), -1);
    fx->freq = 5;  // writing into it is harmless
    zov_settings.synth_on = 0;
    SYNTH_EFFECT_STATE *off = synth_effect_ex(tone_patch, 9);
    EXPECT_EQ(synth_effect_index(off), -1);
    EXPECT_EQ(off->priority, 9);
    EXPECT_EQ(off->scale, 1.0f);
    EXPECT_EQ(beat(), 0);
    zov_settings.synth_on = 1;

    SYNTH_EFFECT_STATE *bad = synth_effect_get(4);
    EXPECT_EQ(synth_effect_index(bad), -1);
    bad->callback = 77;
    EXPECT_EQ(synth_effect_get(-1)->callback, 0);
    EXPECT_EQ(synth_effect_stop(nullptr), 0);
}

TEST_F(SlotTest, EqualPriorityOnAFullPoolGetsTheDummy) {
    synth_effects_init(4, 8);
    int taken[4];
    for (int &k : taken) k = synth_effect_index(start(tone_patch));
    EXPECT_EQ((std::vector<int>(taken, taken + 4)), (std::vector<int>{1, 2, 3, 0}));  // round robin
    beat();  // all four sound now
    EXPECT_EQ(synth_effects_active(), 4);
    EXPECT_EQ(synth_effect_index(synth_effect_ex(tone_patch, 0)), -1);
    // A higher priority takes the running slot probed first.
    EXPECT_EQ(synth_effect_index(synth_effect_ex(tone_patch, 1)), 1);
    EXPECT_LT(s->nodes[8].type, 0);  // the stolen effect's nodes fall silent
    // Priorities compare as signed bytes: 255 is -1 and gives way to 0.
    syn_init(s, 22050, 1.0f, 256);
    synth_effects_init(1, 8);
    start(tone_patch, 255);
    beat();
    EXPECT_EQ(synth_effect_index(synth_effect_ex(tone_patch, 0)), 0);
}

TEST_F(SlotTest, StealingPrefersALowerPriorityRunningEffect) {
    synth_effects_init(2, 8);
    zov_ticks = 10;
    SYNTH_EFFECT_STATE *old = start(held_patch, 1);  // finishes on its first beat, rings on
    beat();
    EXPECT_EQ(old->done_tick, 11);
    zov_ticks = 5000;
    SYNTH_EFFECT_STATE *running = start(tone_patch, 0);
    beat();
    ASSERT_EQ(synth_effects_active(), 2);
    SYNTH_EFFECT_STATE *fx = synth_effect_ex(tone_patch, 2);
    EXPECT_EQ(fx, running);
    // A finished slot that has gone silent is taken at once, even at priority 0.
    syn_adsr_hold(s, old->first_node + 1, 0);
    render(1000);
    EXPECT_EQ(synth_effect_ex(tone_patch, -5), old);
}

TEST_F(SlotTest, StopResultSilencesOnlyItsOwnNodes) {
    synth_effects_init(2, 8);
    SYNTH_EFFECT_STATE *a = start(stop_on_second_patch);
    SYNTH_EFFECT_STATE *b = start(tone_patch);
    beat();
    EXPECT_GT(s->nodes[a->first_node].type, 0);
    beat();
    EXPECT_LT(s->nodes[a->first_node].type, 0);
    EXPECT_GT(s->nodes[b->first_node].type, 0);
    EXPECT_EQ(a->callback, 0);
    EXPECT_EQ(a->done_tick, zov_ticks.load());
    EXPECT_NE(b->callback, 0);
    EXPECT_EQ(synth_effects_active(), 1);
}

TEST_F(SlotTest, DelayThreeRunsFirstOnTheFourthBeat) {
    synth_effects_init(4, 8);
    SYNTH_EFFECT_STATE *fx = synth_effect(tone_patch);
    fx->sync_wait = 1;
    fx->delay = 3;
    beat();
    beat();
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(fx->delay, 3);  // held: the delay does not run down
    fx->sync_wait = 0;
    for (int b = 1; b <= 3; ++b) {
        beat();
        EXPECT_EQ(g_calls, 0) << "beat " << b;
        EXPECT_EQ(fx->start_tick, 0);
    }
    beat();
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(fx->start_tick, zov_ticks.load());
}

TEST_F(SlotTest, StopWaitsForTheWaitFlag) {
    synth_effects_init(4, 8);
    SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(tone_patch, 0);
    EXPECT_EQ(fx->sync_wait, 1);
    EXPECT_EQ(synth_effect_stop(fx), 1);
    beat();
    beat();
    EXPECT_EQ(fx->stop, -1);
    EXPECT_EQ(fx->done_tick, 0);
    fx->sync_wait = 0;
    beat();
    EXPECT_EQ(g_calls, 0);  // stopped without a call
    EXPECT_EQ(fx->stop, 0);
    EXPECT_EQ(fx->callback, 0);
    EXPECT_EQ(fx->done_tick, zov_ticks.load());
}

TEST_F(SlotTest, StopAllByPatch) {
    synth_effects_init(4, 8);
    SYNTH_EFFECT_STATE *t = start(tone_patch);
    SYNTH_EFFECT_STATE *h = start(stop_on_second_patch);
    synth_effect_stop_all_func(tone_patch);
    EXPECT_EQ(t->stop, -1);
    EXPECT_EQ(h->stop, 0);
    synth_effect_stop_all_func(nullptr);
    EXPECT_EQ(h->stop, -1);
    EXPECT_EQ(synth_effects[3].stop, -1);  // every slot of the pool
}

TEST_F(SlotTest, LogicSyncRunsOnlyWhenTheTickMoved) {
    synth_effects_init(4, 8);
    zov_settings.effects_logic_sync = 1;
    EXPECT_EQ(beat(), 1);
    EXPECT_EQ(synth_effects_update(s), 0);
    zov_settings.effects_logic_sync = 0;
    EXPECT_EQ(synth_effects_update(s), 1);
}

TEST_F(SlotTest, BeatTrimsNodesInUseAndIgnoresForeignPatchIndices) {
    synth_effects_init(4, 8);
    synth_effect(tone_patch);  // slot 1: nodes 8..15
    beat();
    EXPECT_EQ(s->nodes_in_use, 9);
    synth_effects[2].callback = 999;  // written by a script: names no patch
    synth_effects[3].callback = -4;
    beat();
    EXPECT_EQ(synth_effects[2].callback, 0);
    EXPECT_EQ(synth_effects[3].callback, 0);
}

TEST_F(SlotTest, PrivateSynthesizerBeatRendersAPatch) {
    // 441 Hz through a slot, the beat installed on the private synthesizer.
    synth_effects_init(4, 8);
    syn_set_beat_callback(s, synth_effects_update, 60.0f);
    SYNTH_EFFECT_STATE *fx = start(tone_patch);
    fx->freq = 441.0f;
    auto v = render(22050 + 1);
    int crossings = 0;
    for (size_t i = 2; i < v.size(); ++i) crossings += (v[i - 1] < 0) != (v[i] < 0);
    EXPECT_NEAR(crossings, 882, 3);
    EXPECT_EQ(g_calls, 60 + 1);  // after sample 1, then every 367 samples
}

TEST_F(SlotTest, EngineBeepAndGrowlPlay) {
    synth_effects_init(0, 0);
    SYNTH_EFFECT_STATE *fx = zov_beep(0);
    ASSERT_GE(synth_effect_index(fx), 0);
    EXPECT_EQ(fx->sync_wait, 0);
    EXPECT_FLOAT_EQ(fx->freq, 87.308f);
    EXPECT_FLOAT_EQ(fx->scale, 0.75f);
    EXPECT_EQ(fx->filt, 10000.0f);
    beat();
    EXPECT_EQ(fx->callback, 0);  // built and finished; the nodes play on
    // About 53 ms of sound (2 attack, 50 decay, 1 release) at 87.3 Hz.
    auto v = render(4410);
    int last = 0, crossings = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if (v[i] != 0) last = static_cast<int>(i);
        crossings += (v[i - 1] < 0) != (v[i] < 0);
    }
    EXPECT_NEAR(last, 53 * 22050 / 1000, 60);
    EXPECT_NEAR(crossings, 9, 2);

    SYNTH_EFFECT_STATE *g = zov_hooks.growl(32.704f, 98.112f);
    ASSERT_GE(synth_effect_index(g), 0);
    EXPECT_FLOAT_EQ(g->q, 0.9f);
    beat();
    const char types[] = {SYN_NODE_RAMP, SYN_NODE_TRIANGLE, SYN_NODE_TRIANGLE, SYN_NODE_LOWPASS, SYN_NODE_ADSR};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s->nodes[g->first_node + k].type, types[k]) << k;
    EXPECT_TRUE(s->nodes[g->first_node + 4].mix);
    int loud = 0;
    for (int16_t x : render(22050)) loud += x != 0;
    EXPECT_GT(loud, 20000);
}

// The game thread claims, steals and stops while another thread renders with the beat.
TEST_F(SlotTest, ClaimsAndStealsWhileTheAudioThreadRenders) {
    synth_effects_init(8, 10);
    syn_set_beat_callback(s, synth_effects_update, 2205.0f);  // a beat every 10 samples
    std::atomic<bool> done{false};
    std::atomic<long> rendered{0};
    std::thread audio([&] {
        int16_t buf[256];
        while (!done.load()) {
            syn_update(s, buf, 256);
            rendered += 256;
        }
    });
    // The claims must overlap real rendering, so start once the audio side runs.
    auto wait_until = [](auto pred) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return pred();
    };
    ASSERT_TRUE(wait_until([&] { return rendered.load() > 0; }));
    const SYNTH_EFFECT_FN patches[] = {tone_patch, held_patch, stop_on_second_patch};
    uint32_t seed = 12345;
    int claimed = 0, wrong_patch = 0, wrong_nodes = 0;
    for (int n = 0; n < 20000; ++n) {
        seed = seed * 1103515245u + 12345u;
        SYNTH_EFFECT_FN fn = patches[seed % 3];
        SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(fn, static_cast<int>((seed >> 8) % 5));
        ASSERT_NE(fx, nullptr);
        // while held, the slot is the caller's alone: its patch and its own nodes
        int k = synth_effect_index(fx);
        if (k >= 0) {
            claimed++;
            wrong_patch += synth_effect_patch(fx->callback) != fn;
            wrong_nodes += fx->first_node != k * 10;
        }
        fx->freq = 200.0f + static_cast<float>(seed % 800);
        fx->sync_wait = 0;
        if (seed % 7 == 0) synth_effect_stop(fx);
        if (seed % 11 == 0) synth_effects_active();
        if (seed % 101 == 0) synth_effect_stop_all_func(nullptr);
        zov_ticks++;
    }
    // after the storm the pool still works: a claim left running gets its patch run
    int before = g_calls.load();
    SYNTH_EFFECT_STATE *last = synth_effect_hold_ex(tone_patch, 127);
    EXPECT_GE(synth_effect_index(last), 0);
    last->sync_wait = 0;
    bool patched = wait_until([&] { return g_calls.load() > before; });
    done = true;
    audio.join();
    EXPECT_TRUE(patched);
    EXPECT_GT(claimed, 0);
    EXPECT_EQ(wrong_patch, 0);
    EXPECT_EQ(wrong_nodes, 0);
    for (int k = 0; k < synth_effects_max(); ++k) {
        const SYNTH_EFFECT_STATE &r = synth_effects[k];
        if (r.callback) {
            EXPECT_EQ(r.first_node, k * 10);
        }
    }
}

}  // namespace
