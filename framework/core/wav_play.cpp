/*
 * Loads RIFF WAVE files into memory and mixes the playing voices into 16-bit buffers. wave_init
 * comes first: loading, playing and mixing refuse to work before it, and it sets the width that
 * wave_load converts to. wave_play ties a WAVE to a free voice, the mixer steps that voice through
 * the samples in 8.8 fixed point, and end_voice then frees it or leaves it stopped. The game and
 * audio threads share the voice table, so changes to it are made under voice_lock_. Voices only
 * borrow a WAVE, and wave_free detaches them before deleting it.
 */
#include "framework/core/wav_play.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "framework/core/file_fault.h"
#include "framework/core/util.h"

namespace {

bool initialised_ = false;
int out_bits_ = 16;
float out_rate_ = 44100.0f;
WAVE_VOICE voices_[WAVE_VOICES];

// The game thread sets voices up while the audio thread mixes them; one short lock
// keeps a voice from being mixed half-set or after its wave was freed.
std::atomic<int32_t> voice_lock_{0};
struct VoiceLock {
    VoiceLock() { spinlock_lock(&voice_lock_); }
    ~VoiceLock() { spinlock_unlock(&voice_lock_); }
    VoiceLock(const VoiceLock &) = delete;
    VoiceLock &operator=(const VoiceLock &) = delete;
};

WAVE_VOICE *voice_at(int voice) { return (voice >= 0 && voice < WAVE_VOICES) ? &voices_[voice] : nullptr; }

// Callers hold voice_lock_. Only the side away from the pan is turned down: volume 0.5 with pan
// 0.5 gives right gain 128 and left gain 64, while a centred voice has volume x 256 on both.
void set_pan(WAVE_VOICE &v, float pan) {
    pan = pan > -1.0f ? (pan < 1.0f ? pan : 1.0f) : -1.0f;  // NaN gives -1
    v.pan = pan;
    v.right_gain = sat_i32(v.volume * (pan >= 0 ? 256.0f : (pan + 1.0f) * 256.0f));
    v.left_gain = sat_i32(v.volume * (pan <= 0 ? 256.0f : (1.0f - pan) * 256.0f));
}

// NaN fails the first test and gives silence. The gains have the volume multiplied in, so set_pan
// recomputes them from the pan already stored.
void set_vol(WAVE_VOICE &v, float volume) {
    v.volume = volume > 0 ? (volume < 1.0f ? volume : 1.0f) : 0.0f;
    set_pan(v, v.pan);
}

// Does nothing without a wave, as the step depends on the file's rate: 22050 Hz into 44100 Hz at
// pitch 1 gives 128, half a source frame per output frame. Pitch 0 or NaN gives step 0, which
// holds the voice on one frame.
void set_pitch(WAVE_VOICE &v, float pitch) {
    if (!v.wave) return;
    v.pitch = pitch > 0 ? pitch : 0.0f;
    int32_t step = sat_i32(256.0 * v.pitch * v.wave->rate / out_rate_);
    v.step = step > 0 ? step : 0;  // a rate from the file never runs a voice backwards
}

// The caller keeps the lock until it has set the taken bit, or two callers could get the same
// voice.
int first_free_voice() {
    for (int k = 0; k < WAVE_VOICES; ++k)
        if (!(voices_[k].flags & WAVE_TAKEN)) return k;
    return -1;
}

// Both widths come out on the 16-bit scale: unsigned 8-bit 128 gives 0 and 255 gives 32512. memcpy
// avoids a misaligned read from the byte array.
int32_t sample_at(const WAVE &w, int64_t frame) {
    if (w.bits == 8) return (static_cast<int32_t>(w.data[frame]) - 128) * 256;
    int16_t s;
    std::memcpy(&s, w.data + frame * 2, 2);
    return s;
}

int16_t sat16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v)); }

// The end of a sound: the voice stops, or with the release bit frees itself.
void end_voice(WAVE_VOICE &v) {
    if (v.flags & WAVE_RELEASE) {
        v.flags &= ~(WAVE_TAKEN | WAVE_PLAYING | WAVE_RELEASE);
        v.position = 0;
    } else {
        v.flags &= ~WAVE_PLAYING;
        v.position = v.wave->length;
    }
}

// Adds to what the buffer already holds, so the caller supplies silence or earlier sound. p counts
// 1/256 frames: p >> 8 picks the sample and the low 8 bits carry the fraction, so a step of 128
// plays each frame twice.
int mix_voices(int16_t *buffer, int frames, int channels) {
    if (!initialised_ || !buffer || frames <= 0) return 0;
    VoiceLock lock;
    int played = 0;
    for (WAVE_VOICE &v : voices_) {
        if (!(v.flags & WAVE_PLAYING)) continue;
        const WAVE *w = v.wave;
        if (!w || !w->data) {
            v.flags &= ~WAVE_PLAYING;
            continue;
        }
        ++played;
        const int64_t end = static_cast<int64_t>(w->length) * 256;
        // An empty wave cannot loop, which also keeps p %= end from dividing by zero.
        const bool loop = (v.flags & WAVE_LOOP) && end > 0;
        int64_t p = v.position * 256;
        bool ended = false;
        for (int f = 0; f < frames; ++f) {
            if (p >= end) {
                if (!loop) {
                    ended = true;
                    break;
                }
                // The remainder keeps the overshoot: with end at 256000, a p of 256128 goes on at
                // 128, half a frame in.
                p %= end;
            }
            int32_t s = sample_at(*w, p >> 8);
            int16_t *out = buffer + static_cast<int64_t>(f) * channels;
            // A gain of 256 leaves the sample unchanged after the shift. Clipping is done on the
            // running sum, once per voice.
            out[0] = sat16(out[0] + ((s * v.left_gain) >> 8));
            if (channels == 2) out[1] = sat16(out[1] + ((s * v.right_gain) >> 8));
            p += v.step;
        }
        // The last step may reach the end just as the buffer is full. Settling that now keeps a
        // finished voice from counting as playing until the next mix.
        if (!ended && p >= end) {
            if (loop)
                p %= end;
            else
                ended = true;
        }
        if (ended)
            end_voice(v);
        else
            v.position = p >> 8;
    }
    return played;
}

uint32_t le16(const uint8_t *b) { return b[0] | (b[1] << 8); }
uint32_t le32(const uint8_t *b) {
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

struct FileCloser {
    FILE *f;
    ~FileCloser() {
        if (f) std::fclose(f);
    }
};

void conversion_problem(const char *path, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::printf("'%s':\n", path);
    std::printf("channels: %u\n", channels);
    std::printf("rate: %u\n", rate);
    std::printf("width: %u\n", bits);
    std::printf("Error: conversion problem");
}

}  // namespace

// --- set-up

void wave_init(int rate, int bits) {
    VoiceLock lock;
    initialised_ = true;
    out_bits_ = bits;
    out_rate_ = static_cast<float>(rate);
    for (WAVE_VOICE &v : voices_) v = WAVE_VOICE{};
}

WAVE *wave_load(const char *path) {
    if (!initialised_ || !path) return nullptr;
    FileCloser file{file_fault_fopen_read(path)};  // never waits on a pipe
    if (!file.f) {
        std::printf("Error: no file '%s'?\n", path);
        return nullptr;
    }
    // The fixed header: RIFF, WAVE, a 16-byte format chunk and then the data chunk.
    uint8_t head[44] = {};
    // The array starts as zeros, so fields beyond a short read come out as 0, and the checks below
    // refuse the file.
    size_t got = std::fread(head, 1, sizeof head, file.f);
    if (got < 4 || std::memcmp(head, "RIFF", 4) != 0) {
        std::printf("Error: not a RIFF file");
        return nullptr;
    }
    if (got < 12 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        std::printf("Error: RIFF file but not a wave file");
        return nullptr;
    }
    uint32_t channels = le16(head + 22), rate = le32(head + 24), bits = le16(head + 34);
    uint32_t declared = le32(head + 40);
    if (got < sizeof head || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) {
        conversion_problem(path, channels, rate, bits);
        return nullptr;
    }
    // Read what is there, never more than the file holds, whatever the header claims.
    long here = std::ftell(file.f);
    std::fseek(file.f, 0, SEEK_END);
    long size = std::ftell(file.f);
    std::fseek(file.f, here, SEEK_SET);
    int64_t avail = size > here ? size - here : 0;
    int64_t want = declared < avail ? declared : avail;
    uint8_t *data = new uint8_t[want > 0 ? want : 1];
    int64_t bytes = static_cast<int64_t>(std::fread(data, 1, static_cast<size_t>(want), file.f));

    // The division drops a trailing partial frame: 1001 bytes of 16-bit mono give 500 frames. The
    // cap keeps 2 * length within an int for the conversions below.
    int64_t frames = bytes * 8 / (static_cast<int64_t>(channels) * bits);
    if (frames > INT32_MAX / 2) frames = INT32_MAX / 2;
    WAVE *w = new WAVE{static_cast<int32_t>(channels), static_cast<int32_t>(rate), static_cast<int32_t>(bits),
                       static_cast<int32_t>(frames), data, bytes};
    if (w->bits == out_bits_) return w;
    int32_t length = w->length;
    if (w->bits == out_bits_ + 8) {
        std::printf("Converting 16 -> 8 bits (%d bytes -> %d bytes)\n", 2 * length, length);
        uint8_t *narrow = new uint8_t[length > 0 ? length : 1];
        // 8-bit data is unsigned: the high byte with its sign bit flipped.
        for (int32_t k = 0; k < length; ++k) narrow[k] = static_cast<uint8_t>(data[2 * k + 1] ^ 0x80);
        delete[] data;
        w->data = narrow;
        w->bytes = length;
        w->bits = 8;
        return w;
    }
    if (w->bits == out_bits_ - 8) {
        std::printf("Converting 8 -> 16 bits (%d bytes -> %d bytes)\n", length, 2 * length);
        uint8_t *wide = new uint8_t[2 * static_cast<int64_t>(length) + 1];
        for (int32_t k = 0; k < length; ++k) {
            // Moves the unsigned range to the signed one: 0 gives -32768, 128 gives 0 and 255
            // gives 32512.
            int16_t s = static_cast<int16_t>(data[k] * 256 - 32768);
            std::memcpy(wide + 2 * static_cast<int64_t>(k), &s, 2);
        }
        delete[] data;
        w->data = wide;
        w->bytes = 2 * static_cast<int64_t>(length);
        w->bits = 16;
        return w;
    }
    conversion_problem(path, channels, rate, bits);
    delete[] data;
    delete w;
    return nullptr;
}

// The voices let go of the wave under the lock, and the memory is deleted after that. By then no
// voice points at it, so the mixer cannot be reading it and the delete needs no lock.
void wave_free(WAVE *w) {
    if (!w) return;
    {
        VoiceLock lock;
        for (WAVE_VOICE &v : voices_)
            if (v.wave == w) {
                v.flags &= ~(WAVE_TAKEN | WAVE_PLAYING);
                v.wave = nullptr;  // never mixed or restarted after the free
            }
    }
    delete[] w->data;
    delete w;
}

// --- playing

int wave_play(WAVE *w, float volume, float pitch, float pan, int loop) {
    if (!initialised_) return -1;
    if (!w) return -2;
    VoiceLock lock;
    int k = first_free_voice();
    if (k < 0) return -1;
    WAVE_VOICE &v = voices_[k];
    // Set before set_pitch, which reads the wave's rate and does nothing without one.
    v.wave = w;
    v.position = 0;
    // Plain assignment clears bits left by the voice's last user. The release bit lets a one-shot
    // sound give its voice back, while a looping one holds it until it is stopped or its loop flag
    // is cleared.
    v.flags = WAVE_TAKEN | WAVE_PLAYING | WAVE_RELEASE | (loop ? WAVE_LOOP : 0);
    set_vol(v, volume);
    set_pitch(v, pitch);
    set_pan(v, pan);
    return k;
}

int wave_just_play(WAVE *w) { return wave_play(w, 1.0f, 1.0f, 0.0f, 0); }

// Sets only the taken bit: the wave and the other flags stay as the voice's last user left them.
int wave_take_voice() {
    VoiceLock lock;
    int k = first_free_voice();
    if (k >= 0) voices_[k].flags |= WAVE_TAKEN;
    return k;
}

void wave_drop_voice(int voice) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) v->flags &= ~WAVE_TAKEN;
}

void wave_start_voice(int voice) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice); v && v->wave) v->flags |= WAVE_PLAYING;
}

void wave_stop_voice(int voice) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) v->flags &= ~WAVE_PLAYING;
}

void wave_set_voice_vol(int voice, float volume) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) set_vol(*v, volume);
}

void wave_set_voice_pan(int voice, float pan) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) set_pan(*v, pan);
}

void wave_set_voice_pitch(int voice, float pitch) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) set_pitch(*v, pitch);
}

void wave_set_voice_loop(int voice, int flag) {
    VoiceLock lock;
    if (WAVE_VOICE *v = voice_at(voice)) {
        if (flag)
            v->flags |= WAVE_LOOP;
        else
            v->flags &= ~WAVE_LOOP;
    }
}

void wave_drop_all() {
    VoiceLock lock;
    for (WAVE_VOICE &v : voices_) v.flags &= ~(WAVE_TAKEN | WAVE_PLAYING);
}

// The null test matters, as unused voices have a null wave and would match. Unlike wave_free, this
// leaves the voices pointing at w.
void wave_stop_wav(WAVE *w) {
    VoiceLock lock;
    for (WAVE_VOICE &v : voices_)
        if (w && v.wave == w) v.flags &= ~(WAVE_TAKEN | WAVE_PLAYING);
}

int wave_is_wav_playing(WAVE *w) {
    VoiceLock lock;
    for (const WAVE_VOICE &v : voices_)
        if (w && v.wave == w && (v.flags & WAVE_PLAYING)) return 1;
    return 0;
}

int wave_count_playing() {
    if (!initialised_) return 0;
    VoiceLock lock;
    int n = 0;
    for (const WAVE_VOICE &v : voices_) n += (v.flags & WAVE_PLAYING) != 0;
    return n;
}

const WAVE_VOICE *wave_voice(int voice) { return voice_at(voice); }

// --- mixing

int wave_output_stereo(int16_t *buffer, int frames) { return mix_voices(buffer, frames, 2); }
int wave_output(int16_t *buffer, int samples) { return mix_voices(buffer, samples, 1); }
