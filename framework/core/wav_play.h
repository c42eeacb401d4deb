// Wave voices: 32 players of loaded sample data with volume, pan, pitch and looping,
// mixed into the stream on the audio thread; and the RIFF WAVE loader.
#pragma once
#include <cstdint>

// One loaded sound. Made by wave_load, owned by the caller until wave_free.
struct WAVE {
    int32_t channels;  // from the file: 1 or 2
    int32_t rate;      // Hz, from the file
    int32_t bits;      // 8 or 16 after conversion
    int32_t length;    // frames: data bytes x 8 / (channels x bits)
    uint8_t *data;     // samples, owned
    int64_t bytes;     // size of data
};

enum { WAVE_VOICES = 32 };
enum { WAVE_TAKEN = 1, WAVE_PLAYING = 2, WAVE_LOOP = 4, WAVE_RELEASE = 8 };  // voice flags

// One voice. Cleared by wave_init; the table lives until exit.
struct WAVE_VOICE {
    uint8_t flags;      // WAVE_ bits
    float pan;          // -1 left .. +1 right
    int32_t left_gain;  // 8.8 fixed point, 256 unity
    int32_t right_gain;
    float volume;       // 0..1
    float pitch;        // playback-rate factor, 0 or above
    int32_t step;       // 8.8 fixed point source frames per output frame
    int64_t position;   // current source frame
    WAVE *wave;         // being played, or none
};

// --- set-up
void wave_init(int rate, int bits);  // output rate and width; clears every voice
WAVE *wave_load(const char *path);   // none on failure, with the loader's message on stdout
void wave_free(WAVE *w);              // stops its voices first; none is ignored

// --- playing (voice indices 0..31; others do nothing)
int wave_play(WAVE *w, float volume, float pitch, float pan, int loop);  // voice, -1 none free / not init, -2 no wave
int wave_just_play(WAVE *w);
int wave_take_voice();
void wave_drop_voice(int voice);
void wave_start_voice(int voice);
void wave_stop_voice(int voice);
void wave_set_voice_vol(int voice, float volume);
void wave_set_voice_pan(int voice, float pan);
void wave_set_voice_pitch(int voice, float pitch);
void wave_set_voice_loop(int voice, int flag);
void wave_drop_all();
void wave_stop_wav(WAVE *w);
int wave_is_wav_playing(WAVE *w);
int wave_count_playing();
const WAVE_VOICE *wave_voice(int voice);  // read-only view for tests and tools; null outside 0..31

// --- mixing (audio thread); each returns how many voices played
int wave_output_stereo(int16_t *buffer, int frames);  // interleaved stereo
int wave_output(int16_t *buffer, int samples);        // mono, left gains only
