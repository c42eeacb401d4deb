// Wave voices mixed into plain buffers, and the loader on WAV files the tests write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/wav_play.h"
#include "framework/core/wav_writer.h"

namespace {

// frames copies of one mono 16-bit sample
std::vector<uint8_t> constant_pcm(int frames, int16_t value) { return pcm16(std::vector<int16_t>(frames, value)); }

// Every test starts from a 22050 Hz, 16-bit mixer, so a file in that format plays at one source
// frame per output frame. Waves loaded through load() belong to the fixture and are freed in
// TearDown.
struct WaveTest : ::testing::Test {
    std::vector<WAVE *> loaded;
    void SetUp() override { wave_init(22050, 16); }
    void TearDown() override {
        for (WAVE *w : loaded) wave_free(w);
    }
    // Failed loads are returned but not recorded. A test that frees a wave itself must call
    // wave_load directly, or TearDown would free it a second time.
    WAVE *load(const std::string &path) {
        WAVE *w = wave_load(path.c_str());
        if (w) loaded.push_back(w);
        return w;
    }
    WAVE *tone(int frames, int16_t value) { return load(write_wav("tone.wav", 1, 22050, 16, constant_pcm(frames, value))); }
};

TEST_F(WaveTest, PanAndVolumeGains) {
    WAVE *w = tone(10, 1000);
    ASSERT_NE(w, nullptr);
    struct Row { float volume, pan; int left, right; };
    // Gains are in 256ths. Pan lowers only the side it moves away from: at 0.5 the left is 256 x
    // (1 - 0.5) = 128 and the right stays 256. In the last row volume 2 counts as 1, which leaves
    // 256 and 128.
    const Row rows[] = {
        {1.0f, 0.5f, 128, 256},
        {1.0f, -1.0f, 256, 0},
        {1.0f, 0.0f, 256, 256},
        {0.5f, 0.0f, 128, 128},
        {1.0f, 3.0f, 0, 256},  // clamped to 1
        {2.0f, -0.5f, 256, 128},
    };
    int v = wave_take_voice();
    for (const Row &r : rows) {
        wave_set_voice_vol(v, r.volume);
        wave_set_voice_pan(v, r.pan);
        EXPECT_EQ(wave_voice(v)->left_gain, r.left) << r.volume << " " << r.pan;
        EXPECT_EQ(wave_voice(v)->right_gain, r.right) << r.volume << " " << r.pan;
    }
    EXPECT_EQ(wave_voice(32), nullptr);
    wave_set_voice_vol(-1, 1.0f);  // ignored
}

TEST_F(WaveTest, TeamMadeWavPlaysAndAReleaseVoiceFreesItself) {
    WAVE *w = tone(100, 1000);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->rate, 22050);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->length, 100);
    // The arguments after the wave are volume, pitch, pan and loop; the result is the voice's
    // index, or a negative code.
    int v = wave_play(w, 1.0f, 1.0f, 0.5f, 0);
    ASSERT_EQ(v, 0);
    std::vector<int16_t> buf(2 * 60, 0);
    // The count is in frames, so the interleaved buffer needs two samples for each; the result is
    // the number of voices mixed.
    EXPECT_EQ(wave_output_stereo(buf.data(), 60), 1);
    EXPECT_EQ(buf[0], 500);  // left at pan 0.5: 1000 x 128 / 256
    EXPECT_EQ(buf[1], 1000);
    EXPECT_EQ(wave_voice(v)->position, 60);
    EXPECT_EQ(wave_is_wav_playing(w), 1);
    // Mixing adds to what the buffer holds, so the first pass has to be cleared before the second
    // can be checked.
    std::fill(buf.begin(), buf.end(), 0);
    wave_output_stereo(buf.data(), 60);
    // 60 of the 100 frames are used, so frame 39 is the last with sound and frame 40 stays silent.
    EXPECT_EQ(buf[2 * 39 + 1], 1000);  // the last 40 frames
    EXPECT_EQ(buf[2 * 40 + 1], 0);
    EXPECT_EQ(wave_voice(v)->flags, 0);  // freed: taken, playing and release cleared
    EXPECT_EQ(wave_count_playing(), 0);
    EXPECT_EQ(wave_play(w, 1.0f, 1.0f, 0.0f, 0), 0);  // the next play takes it again
}

TEST_F(WaveTest, StoppedVoiceKeepsItsPlaceAndResumes) {
    WAVE *w = tone(100, 1000);
    // Taking a voice reserves it without playing anything, so wave_play has to pass over it.
    int taken = wave_take_voice();
    int v = wave_play(w, 1.0f, 1.0f, 0.0f, 0);
    EXPECT_EQ(v, taken + 1);  // the first voice not taken
    std::vector<int16_t> buf(2 * 10, 0);
    wave_output_stereo(buf.data(), 10);
    // Stopping leaves the position at 10; the silent pass does not move it, and the pass after the
    // restart brings it to 20.
    wave_stop_voice(v);
    std::fill(buf.begin(), buf.end(), 0);
    EXPECT_EQ(wave_output_stereo(buf.data(), 10), 0);
    EXPECT_EQ(buf[0], 0);
    wave_start_voice(v);
    wave_output_stereo(buf.data(), 10);
    EXPECT_EQ(buf[0], 1000);
    EXPECT_EQ(wave_voice(v)->position, 20);
    wave_drop_voice(taken);
    EXPECT_EQ(wave_take_voice(), taken);
    wave_drop_all();
    EXPECT_EQ(wave_count_playing(), 0);
}

TEST_F(WaveTest, LoopingVoiceWrapsWithAnyStep) {
    // Ten frames of a ramp; pitch 2.5 steps 640 per frame in 8.8, past the end several times.
    std::vector<int16_t> ramp;
    // Each sample is 100 times its index, so an output value names the source frame it came from.
    for (int k = 0; k < 10; ++k) ramp.push_back(static_cast<int16_t>(k * 100));
    WAVE *w = load(write_wav("ramp.wav", 1, 22050, 16, pcm16(ramp)));
    int v = wave_play(w, 1.0f, 2.5f, 0.0f, 1);
    EXPECT_EQ(wave_voice(v)->step, 640);
    std::vector<int16_t> buf(2 * 9, 0);
    wave_output_stereo(buf.data(), 9);
    // The positions run 0, 640, 1280, 1920, and 2560 wraps to 0. Dropping the 8 fraction bits
    // gives frames 0, 2, 5 and 7.
    const int16_t expect[] = {0, 200, 500, 700, 0, 200, 500, 700, 0};  // 8.8 positions modulo 2560
    for (int f = 0; f < 9; ++f) EXPECT_EQ(buf[2 * f], expect[f]) << f;
    EXPECT_EQ(wave_count_playing(), 1);
    // At 256 per unit of pitch this asks for 256000 a frame, a hundred times the 2560 the data
    // spans, so subtracting the length once would not bring the position back inside.
    wave_set_voice_pitch(v, 1000.0f);  // far past the end each frame: still inside the data
    std::vector<int16_t> big(2 * 4096, 0);
    wave_output_stereo(big.data(), 4096);
    EXPECT_LT(wave_voice(v)->position, 10);
    // Without the loop flag the same voice runs off the end and is released.
    wave_set_voice_loop(v, 0);
    wave_output_stereo(big.data(), 4096);
    EXPECT_EQ(wave_count_playing(), 0);
}

TEST_F(WaveTest, MonoOutputUsesTheLeftGainAndSaturates) {
    WAVE *w = tone(50, 30000);
    wave_play(w, 1.0f, 1.0f, -1.0f, 0);
    wave_play(w, 1.0f, 1.0f, 1.0f, 0);  // right only: silent in mono
    std::vector<int16_t> buf(10, 10000);
    // The right-only voice counts as mixed though its left gain is 0. The other gives 10000 +
    // 30000 = 40000, held at 32767.
    EXPECT_EQ(wave_output(buf.data(), 10), 2);
    EXPECT_EQ(buf[0], 32767);
    std::vector<int16_t> neg(10, -10000);
    WAVE *n = tone(50, -30000);
    // The two earlier voices still have frames left and would be added to the negative tone.
    // Alone, it gives -10000 - 30000 = -40000, held at -32768.
    wave_drop_all();
    wave_play(n, 1.0f, 1.0f, 0.0f, 0);
    wave_output(neg.data(), 10);
    EXPECT_EQ(neg[0], -32768);
}

TEST_F(WaveTest, PlayRefusals) {
    // A null wave answers -2, which callers can tell from -1 for no free voice.
    EXPECT_EQ(wave_play(nullptr, 1, 1, 0, 0), -2);
    WAVE *w = tone(10, 1);
    for (int k = 0; k < WAVE_VOICES; ++k) EXPECT_EQ(wave_play(w, 1, 1, 0, 1), k);
    EXPECT_EQ(wave_play(w, 1, 1, 0, 0), -1);
    EXPECT_EQ(wave_take_voice(), -1);
    // Stopping by wave also gives back the voices that wave_play took, so index 0 can be taken
    // again.
    wave_stop_wav(w);
    EXPECT_EQ(wave_is_wav_playing(w), 0);
    EXPECT_EQ(wave_take_voice(), 0);
}

TEST_F(WaveTest, FreeingAPlayingWaveStopsItsVoices) {
    // Loaded without the fixture's load(), because this test frees the wave itself.
    WAVE *w = wave_load(write_wav("free.wav", 1, 22050, 16, constant_pcm(100, 500)).c_str());
    int v = wave_play(w, 1, 1, 0, 1);
    wave_free(w);
    EXPECT_EQ(wave_voice(v)->flags & (WAVE_TAKEN | WAVE_PLAYING), 0);
    wave_start_voice(v);  // no wave left: stays stopped
    std::vector<int16_t> buf(64, 0);
    EXPECT_EQ(wave_output_stereo(buf.data(), 32), 0);
    wave_free(nullptr);
}

TEST_F(WaveTest, WidthConversions) {
    std::vector<uint8_t> u8(100, 200);
    ::testing::internal::CaptureStdout();
    WAVE *w = load(write_wav("u8.wav", 1, 11025, 8, u8));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Converting 8 -> 16 bits (100 bytes -> 200 bytes)\n");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->length, 100);
    int v = wave_play(w, 1, 1, 0, 0);
    // A step of 256 is one source frame per output frame; half the rate gives 256 x 11025 / 22050
    // = 128.
    EXPECT_EQ(wave_voice(v)->step, 128);  // an 11,025 Hz file at 22,050 Hz
    std::vector<int16_t> buf(8, 0);
    wave_output_stereo(buf.data(), 4);
    // Unsigned 8-bit silence is 128, so 200 becomes (200 - 128) x 256 = 18432.
    EXPECT_EQ(buf[0], 200 * 256 - 32768);

    // The loader converts to the width given here, so the same kind of 16-bit file is now
    // narrowed.
    wave_init(22050, 8);
    ::testing::internal::CaptureStdout();
    WAVE *n = load(write_wav("s16.wav", 1, 22050, 16, constant_pcm(100, 1000)));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Converting 16 -> 8 bits (200 bytes -> 100 bytes)\n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->bits, 8);
    wave_play(n, 1, 1, 0, 0);
    std::fill(buf.begin(), buf.end(), 0);
    wave_output_stereo(buf.data(), 4);
    // The low byte is lost for good: 1000 comes back as 768.
    EXPECT_EQ(buf[0], 3 * 256);  // 1000 keeps its high byte, 3
}

// The loader's lines for a width it cannot convert.
std::string conversion_message(const std::string &path, int channels, int bits) {
    char text[512];
    std::snprintf(text, sizeof text, "'%s':\nchannels: %d\nrate: 22050\nwidth: %d\nError: conversion problem",
                  path.c_str(), channels, bits);
    return text;
}

TEST_F(WaveTest, MalformedFilesAreRefusedWithTheLoadersMessage) {
    char missing[512];
    std::snprintf(missing, sizeof missing, "Error: no file '%s'?\n", wav_temp_path("missing.wav").c_str());
    struct Row { std::string path; std::string message; };
    // The files are written while the table is built, before any capture starts, so the captured
    // text is the loader's alone.
    const Row rows[] = {
        {write_wav("notriff.wav", 1, 22050, 16, constant_pcm(4, 1), -1, "RIFX"), "Error: not a RIFF file"},
        {write_wav("notwave.wav", 1, 22050, 16, constant_pcm(4, 1), -1, "RIFF", "AVI "), "Error: RIFF file but not a wave file"},
        {write_wav("three.wav", 3, 22050, 16, constant_pcm(6, 1)), conversion_message(wav_temp_path("three.wav"), 3, 16)},
        {write_wav("w24.wav", 1, 22050, 24, constant_pcm(6, 1)), conversion_message(wav_temp_path("w24.wav"), 1, 24)},
        {write_wav("zero.wav", 0, 22050, 16, constant_pcm(6, 1)), conversion_message(wav_temp_path("zero.wav"), 0, 16)},
        {wav_temp_path("missing.wav"), missing},
    };
    for (const Row &r : rows) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(wave_load(r.path.c_str()), nullptr) << r.path;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.message) << r.path;
    }
    // A header cut short.
    std::string cut = wav_temp_path("cut.wav");
    FILE *f = std::fopen(cut.c_str(), "wb");
    // The explicit length is needed because the zero size bytes would end a C string. The file
    // stops right after the "fmt " tag, with no chunk size or format fields.
    std::fwrite("RIFF\0\0\0\0WAVEfmt ", 1, 16, f);
    std::fclose(f);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(wave_load(cut.c_str()), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error: conversion problem"), std::string::npos);
}

TEST_F(WaveTest, DataSizeIsWhatTheFileHolds) {
    // The header claims a gigabyte; ten bytes follow.
    WAVE *w = load(write_wav("liar.wav", 1, 22050, 16, constant_pcm(5, 7), 1 << 30));
    ASSERT_NE(w, nullptr);
    // Five 16-bit samples are 10 bytes; the length follows these, not the claimed size.
    EXPECT_EQ(w->length, 5);
    EXPECT_EQ(w->bytes, 10);
    // Stereo 16-bit plays as mono frames within the data.
    WAVE *st = load(write_wav("stereo.wav", 2, 22050, 16, constant_pcm(8, 9)));
    ASSERT_NE(st, nullptr);
    // Eight samples make 16 bytes; at 4 bytes per stereo frame that is 4 frames.
    EXPECT_EQ(st->length, 4);
    WAVE *empty = load(write_wav("empty.wav", 1, 22050, 16, {}));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    // Looping over no data is the hard case: wrapping by a length of 0 must neither hang nor read
    // a sample.
    wave_play(empty, 1, 1, 0, 1);
    std::vector<int16_t> buf(64, 0);
    wave_output_stereo(buf.data(), 32);
    EXPECT_EQ(buf[0], 0);
}

}  // namespace
