// The post-mix effect on plain buffers, and the real stream on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/music.h"
#include "framework/core/state.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/wav_play.h"
#include "framework/core/wav_writer.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_music.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"

namespace {

std::atomic<int> g_patch_calls{0};
int32_t counting_patch(SYNTH_EFFECT_STATE *) {
    g_patch_calls++;
    return EFFECT_RESULT_CONTINUE;
}

// What the hooks saw: frames, rate and the first value.
std::atomic<int> g_glitch_frames{0}, g_post_frames{0}, g_hook_rate{0};
std::atomic<int> g_glitch_first{0}, g_post_first{0};
void glitch_hook(int16_t *buf, int frames, int rate) {
    g_glitch_frames = frames;
    g_hook_rate = rate;
    g_glitch_first = buf[0];
    buf[0] = 100;  // seen by everything after it
}
void post_hook(int16_t *buf, int frames, int) {
    g_post_frames = frames;
    g_post_first = buf[0];
}

// Waits for a condition another thread makes true, with a generous deadline.
template <class Pred>
bool wait_for(Pred pred, double seconds = 20.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

void reset_audio_state() {
    wrapper_sound_reset();
    synth_effects_reset();
    spinlock_init(&zov_settings.lock);
    zov_settings.synth_on = 0;
    zov_settings.wave_on = 0;
    zov_settings.glitch_callback = nullptr;
    zov_settings.postprocess_callback = nullptr;
    g_patch_calls = 0;
}

// A constant mixed node on synraw gives every synthesizer sample the same value.
void synth_constant(int16_t value) {
    syn_init(&synraw, 22050, 1.0f, 256);
    syn_math_val(&synraw, 0, (value + (value < 0 ? -0.5f : 0.5f)) / 32767.0f);
    syn_mix(&synraw, 0, 1);
}

struct MixTest : ::testing::Test {
    void SetUp() override { reset_audio_state(); }
    void TearDown() override { reset_audio_state(); }
    void mix(std::vector<int16_t> &buf) { mixaudio(-2, buf.data(), static_cast<int>(buf.size() * 2), nullptr); }
};

TEST_F(MixTest, SynthesizerIsAddedWithSaturation) {
    struct Row { int16_t buffer, synth, expect; };
    const Row rows[] = {
        {30000, 5000, 32767},
        {-30000, -5000, -32768},
        {-30000, 5000, -25000},
        {100, -5000, -4900},
    };
    for (const Row &r : rows) {
        synth_constant(r.synth);
        zov_settings.synth_on = 1;
        std::vector<int16_t> buf(2 * 64, r.buffer);
        mix(buf);
        EXPECT_EQ(buf[0], r.expect) << r.buffer << " + " << r.synth;
        EXPECT_EQ(buf[127], r.expect) << r.buffer << " + " << r.synth;
    }
}

TEST_F(MixTest, HooksWavesAndSynthInOrder) {
    synth_constant(1000);
    wave_init(22050, 16);
    zov_settings.glitch_callback = glitch_hook;
    zov_settings.postprocess_callback = post_hook;
    std::vector<int16_t> buf(2 * 32, 7);
    mix(buf);  // nothing switched on: only the hooks
    EXPECT_EQ(g_glitch_frames, 32);
    EXPECT_EQ(g_glitch_first, 7);
    EXPECT_EQ(g_post_first, 100);
    EXPECT_EQ(buf[1], 7);
    zov_settings.synth_on = 1;
    mix(buf);
    EXPECT_EQ(g_post_first, 1100);  // the hook's 100 plus the synthesizer
    EXPECT_EQ(buf[1], 1007);
    zov_settings.synth_on = 0;
    std::vector<int16_t> quiet(2 * 32, 0);
    mix(quiet);
    EXPECT_EQ(quiet[1], 0);
}

TEST_F(MixTest, BufferLongerThanTheSynthBufferIsRenderedInPieces) {
    synth_constant(-1234);
    zov_settings.synth_on = 1;
    const int frames = WRAPPER_SYNTH_BUFFER + 4000;
    std::vector<int16_t> buf(2 * frames, 0);
    mix(buf);
    EXPECT_EQ(buf[0], -1234);
    EXPECT_EQ(buf[2 * WRAPPER_SYNTH_BUFFER + 1], -1234);
    EXPECT_EQ(buf.back(), -1234);
}

TEST_F(MixTest, BeatIsInstalledAtTheLogicRate) {
    syn_init(&synraw, 22050, 1.0f, 256);
    synth_effects_init(4, 8);
    zov_settings.synth_on = 1;
    synth_effect(counting_patch);
    std::vector<int16_t> buf(2 * 735, 0);
    mix(buf);
    EXPECT_EQ(synraw.beat_period, 22050 / zov_logic_rate());
    EXPECT_EQ(g_patch_calls, 1 + (735 - 1) / synraw.beat_period);
}

// The main thread claims and stops while a second thread runs the post-mix effect.
TEST_F(MixTest, ClaimsWhileTheMixerRuns) {
    syn_init(&synraw, 22050, 1.0f, 256);
    synth_effects_init(8, 10);
    zov_settings.synth_on = 1;
    std::atomic<bool> done{false};
    std::atomic<int> renders{0};
    std::thread audio([&] {
        std::vector<int16_t> buf(2 * 512);
        while (!done) {
            mixaudio(-2, buf.data(), static_cast<int>(buf.size() * 2), nullptr);
            renders++;
        }
    });
    // the claims start only once the mixer is rendering
    bool rendering = wait_for([&] { return renders > 0; });
    for (int n = 0; rendering && n < 20000; ++n) {
        SYNTH_EFFECT_STATE *fx = synth_effect_hold_ex(counting_patch, n % 3);
        fx->freq = static_cast<float>(n);
        fx->sync_wait = 0;
        if (n % 5 == 0) synth_effect_stop(fx);
        zov_ticks++;
    }
    // the last claims are still running: the mixer reaches their patches
    bool patched = rendering && wait_for([] { return g_patch_calls > 0; });
    done = true;
    audio.join();
    EXPECT_TRUE(rendering);
    EXPECT_TRUE(patched);
}

// --- the real stream

std::string write_tone_wav(const std::string &name, int frames) {
    std::vector<int16_t> saw;
    for (int k = 0; k < frames; ++k) saw.push_back(static_cast<int16_t>((k % 50) * 400));
    return write_wav(name, 1, 22050, 16, pcm16(saw));
}

struct StreamTest : ::testing::Test {
    void SetUp() override {
        ASSERT_STREQ(std::getenv("SDL_AUDIODRIVER"), "dummy");
        reset_audio_state();
    }
    void TearDown() override { reset_audio_state(); }
};

TEST_F(StreamTest, AudioThreadRunsTheBeat) {
    zov_set_logic_rate(60);  // the beat follows the loop's rate, whatever an earlier test set
    zov_settings.postprocess_callback = post_hook;
    EXPECT_EQ(zov_init_audio_stream(0, 0), 1);
    EXPECT_EQ(wrapper_sound_init(0, 0), 2);  // already open: nothing changes
    EXPECT_EQ(zov_enable_synth(1), 1);
    synth_effects_init(4, 8);
    synth_effect(counting_patch);
    EXPECT_TRUE(wait_for([] { return g_patch_calls > 2; }));
    EXPECT_EQ(g_post_frames, 512);
    EXPECT_EQ(synraw.beat_period, 22050 / 60);

    // Another rate re-initialises the synthesizer; the beat is given to it again.
    EXPECT_EQ(wrapper_sound_init(44100, 0), 1);
    EXPECT_TRUE(wait_for([] { return g_post_frames == 1024; }));
    g_patch_calls = 0;
    synth_effect(counting_patch);
    EXPECT_TRUE(wait_for([] { return g_patch_calls > 2; }));
    EXPECT_EQ(synraw.beat_period, 44100 / 60);
    wrapper_sound_exit();
}

TEST_F(StreamTest, RefusedDeviceIsReportedAndKeepsTheSwitchesOff) {
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EQ(zov_init_audio_stream(22050, 512), -1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_LE(zov_settings.audio_open, 0);
    EXPECT_LE(zov_enable_synth(1), 0);
    EXPECT_EQ(zov_settings.synth_on, 0);
    EXPECT_EQ(wrapper_sound_init(-5, 512), -1);
}

TEST_F(StreamTest, FailedReopenIsNotAlreadyOpen) {
    ASSERT_EQ(zov_init_audio_stream(22050, 512), 1);
    wrapper_sound_exit();
    while (SDL_WasInit(SDL_INIT_AUDIO)) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    EXPECT_EQ(zov_init_audio_stream(44100, 0), -1);
    EXPECT_EQ(zov_init_audio_stream(0, 0), -1);  // it tries again instead of answering 2
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_LE(zov_settings.audio_open, 0);
    EXPECT_LE(zov_enable_synth(1), 0);
    EXPECT_EQ(zov_init_audio_stream(0, 0), 1);
    EXPECT_EQ(zov_init_audio_stream(0, 0), 2);
    wrapper_sound_exit();
}

TEST_F(StreamTest, MusicLoadsPlaysPausesAndReportsAFailedLoad) {
    ASSERT_EQ(wrapper_sound_init(22050, 512), 1);
    std::string path = write_tone_wav("music.wav", 22050 * 2);
    EXPECT_EQ(music_load(path.c_str()), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    music_pause(1);
    EXPECT_EQ(Mix_PausedMusic(), 1);
    music_pause(0);
    EXPECT_EQ(Mix_PausedMusic(), 0);
    music_volume(0.5f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    EXPECT_EQ(wrapper_set_music_position(1.0), 1);
    EXPECT_EQ(music_load_ex(path.c_str(), -7), 1);
    // A file that cannot be loaded plays nothing, frees the old music and says so.
    EXPECT_EQ(music_load(wav_temp_path("missing.ogg").c_str()), -1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_EQ(music_load(path.c_str()), 1);
    EXPECT_EQ(music_load(nullptr), 0);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    wrapper_sound_exit();
}

// At the process's end the device is left open (SDL's close waits out its drain):
// the audio thread goes on, mixing only silence and reaching nothing of ours.
std::atomic<int> g_mixer_buffers{0};
void count_mixer_buffer(void *, Uint8 *, int) { g_mixer_buffers++; }

TEST_F(StreamTest, ADeviceLeftOpenForTheEndMixesNothingOfOurs) {
    zov_settings.postprocess_callback = post_hook;
    g_post_frames = 0;
    ASSERT_EQ(wrapper_sound_init(22050, 512), 1);
    std::string path = write_tone_wav("end.wav", 22050 * 2);
    ASSERT_EQ(music_load(path.c_str()), 1);
    Mix_SetPostMix(count_mixer_buffer, nullptr);
    ASSERT_TRUE(wait_for([] { return g_post_frames > 0; }));

    EXPECT_EQ(wrapper_sound_leave_open(), 1);
    EXPECT_EQ(wrapper_sound_left_open(), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    g_post_frames = 0;  // a buffer in our mix was finished before it returned
    const int seen = g_mixer_buffers;
    EXPECT_TRUE(wait_for([&] { return g_mixer_buffers >= seen + 3; }));  // the device still runs
    EXPECT_EQ(g_post_frames, 0);
    Mix_SetPostMix(nullptr, nullptr);

    // Opening again closes it first; the new stream is mixed as before.
    EXPECT_EQ(wrapper_sound_init(0, 0), 1);
    EXPECT_EQ(wrapper_sound_left_open(), 0);
    EXPECT_TRUE(wait_for([] { return g_post_frames > 0; }));
    wrapper_sound_exit();
    EXPECT_EQ(wrapper_sound_leave_open(), 0);  // nothing open
}

TEST_F(StreamTest, OnlyTheProcesssLastExitLeavesTheAudioToTheSystem) {
    constexpr Uint32 others = SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                              SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
    for (int ending : {0, 1}) {
        SCOPED_TRACE(ending);
        zov_init();
        EXPECT_EQ(SDL_WasInit(others | SDL_INIT_AUDIO), others | SDL_INIT_AUDIO);
        ASSERT_EQ(zov_init_audio_stream(0, 0), 1);
        wrapper_set_process_ending(ending);
        zov_exit();
        EXPECT_EQ(SDL_WasInit(others), 0u);
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, ending == 1);
        EXPECT_EQ(wrapper_sound_left_open(), ending);
        wrapper_set_process_ending(0);
        wrapper_sound_exit();
        SDL_Quit();
    }
}

// The engine's splash, as a program that does not switch away from it would run it.
std::atomic<uint64_t> g_ms{0};
uint64_t fake_ms() { return g_ms.load(); }

TEST_F(StreamTest, SplashGrowlsRunOnTheAudioThread) {
    wrapper_set_ms_clock(fake_ms);
    g_ms = 1000;
    zov_init();
    ASSERT_EQ(zov_init_audio_stream(0, 0), 1);
    ASSERT_EQ(zov_enable_synth(1), 1);
    state_switch(&zov_state);
    g_ms = 1600;
    zov_state.update();
    g_ms = 4100;
    zov_state.update();
    // Both growls were claimed; the audio thread ran their patches (finished, still sounding).
    EXPECT_TRUE(wait_for([] {
        int ran = 0;
        spinlock_lock(&zov_settings.lock);  // the beat writes the slots under it
        for (int k = 0; k < synth_effects_max(); ++k) ran += synth_effects[k].done_tick != 0;
        spinlock_unlock(&zov_settings.lock);
        return ran == 2;
    }));
    EXPECT_GE(synth_effects_active(), 1);
    zov_exit();
    wrapper_set_ms_clock(nullptr);
}

}  // namespace
