#include "framework/core/wrapper_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/wav_play.h"
#include "framework/core/wrapper_music.h"
#include "framework/core/zov.h"

namespace {

constexpr int kDefaultRate = 22050;
constexpr int kDefaultFrames = 512;

// Stream state. The audio thread reads sample_rate_ and owns the rest while the device is open.
int32_t sample_rate_ = 0;   // rate of the open stream; decides whether the synthesizer is re-initialised
bool opened_ = false;       // a stream opened once; never cleared but by wrapper_sound_reset
bool device_open_ = false;  // the device is open now
bool left_open_ = false;    // silenced and left open for the process's end
int16_t synthbuf[WRAPPER_SYNTH_BUFFER];
bool last_synth_state = false;  // synthbuf holds a rendered buffer
int32_t logic_rate_ = 0;        // beat rate last given to the synthesizer

int synfx_update(SYNTH *s) { return synth_effects_update(s); }

int16_t add_sat(int16_t a, int16_t b) {
    int32_t v = static_cast<int32_t>(a) + b;
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

int wrapper_sound_init(int rate, int buffer) {
    if (rate == 0 && buffer == 0) {
        // Only a stream that is open now counts: a failed re-open must not read as open.
        if (opened_ && device_open_ && !left_open_) return 2;
        rate = kDefaultRate;
        buffer = kDefaultFrames;
    } else if (rate == 0) {
        rate = kDefaultRate;
    } else if (buffer == 0) {
        buffer = static_cast<int>(rate / static_cast<double>(kDefaultRate) * kDefaultFrames);
    }
    CHECK_OR_RETURN(rate > 0 && buffer > 0, -1);
    stream_exit();  // a device left open is closed here too
    // The device may not change rate or channels under us: SDL converts instead.
    if (Mix_OpenAudioDevice(rate, AUDIO_S16SYS, 2, buffer, nullptr, 0) != 0) {
        std::fprintf(stderr, "Audio: cannot open the device: %s\n", Mix_GetError());
        ERR_LOG(ERR_CODE_SURVIVED, "Mix_OpenAudioDevice");
        return -1;
    }
    device_open_ = true;
    if (rate != sample_rate_) {
        wave_init(rate, 16);
        syn_init(&synraw, rate, 1.0f, SYN_NODES);
        logic_rate_ = 0;  // the new synthesizer has no beat: give it one on the next buffer
    }
    sample_rate_ = rate;
    Mix_RegisterEffect(MIX_CHANNEL_POST, mixaudio, nullptr, nullptr);
    Mix_Resume(-1);
    opened_ = true;
    return 1;
}

void stream_exit() {
    if (!device_open_) return;
    Mix_Pause(-1);
    wrapper_play_music_ex(nullptr, 0);
    Mix_CloseAudio();
    device_open_ = false;
    left_open_ = false;
}

void wrapper_sound_exit() { stream_exit(); }

int wrapper_sound_leave_open() {
    if (!device_open_) return 0;
    if (left_open_) return 1;
    Mix_Pause(-1);
    wrapper_play_music_ex(nullptr, 0);  // halted: nothing reads its file any more
    // Taken off under the device's lock: a buffer in our mix is finished first,
    // and later ones are only the mixer's silence.
    Mix_UnregisterEffect(MIX_CHANNEL_POST, mixaudio);
    left_open_ = true;
    return 1;
}

int wrapper_sound_left_open() { return left_open_ ? 1 : 0; }

void wrapper_sound_reset() {
    stream_exit();
    sample_rate_ = 0;
    opened_ = false;
    logic_rate_ = 0;
    last_synth_state = false;
    std::memset(synthbuf, 0, sizeof synthbuf);
}

void wrapper_set_audio_for_background() {}
void wrapper_set_audio_for_ambient() {}
int wrapper_is_other_music_playing() { return 0; }

void mixaudio(int, void *stream, int len, void *) {
    if (!stream || len <= 0) return;
    int16_t *buffer = static_cast<int16_t *>(stream);
    int frames = len / 4;

    if (ZOV_AUDIO_HOOK hook = zov_settings.glitch_callback.load(std::memory_order_acquire))
        hook(buffer, frames, sample_rate_);

    if (zov_settings.wave_on.load(std::memory_order_acquire)) wave_output_stereo(buffer, frames);

    if (zov_settings.synth_on.load(std::memory_order_acquire)) {
        int rate = zov_logic_rate();
        if (rate != logic_rate_) {
            logic_rate_ = rate;
            syn_set_beat_callback(&synraw, synfx_update, static_cast<float>(rate));
        }
        last_synth_state = true;
        // A buffer longer than synthbuf is rendered a piece at a time.
        for (int done = 0; done < frames;) {
            int n = frames - done < WRAPPER_SYNTH_BUFFER ? frames - done : WRAPPER_SYNTH_BUFFER;
            syn_update(&synraw, synthbuf, n);
            int16_t *out = buffer + static_cast<int64_t>(done) * 2;
            for (int k = 0; k < n; ++k) {
                out[2 * k] = add_sat(out[2 * k], synthbuf[k]);
                out[2 * k + 1] = add_sat(out[2 * k + 1], synthbuf[k]);
            }
            done += n;
        }
    } else if (last_synth_state) {
        std::memset(synthbuf, 0, sizeof synthbuf);
        last_synth_state = false;
    }

    if (ZOV_AUDIO_HOOK hook = zov_settings.postprocess_callback.load(std::memory_order_acquire))
        hook(buffer, frames, sample_rate_);
}
