// Engine core: life, the fixed-rate loop, engine switches, timing.
#pragma once
#include <atomic>
#include <cstdint>

// Hooks that the audio thread calls with each stereo buffer: samples, frames, sample rate.
typedef void (*ZOV_AUDIO_HOOK)(int16_t *buffer, int frames, int rate);

// Engine switches; the audio thread reads them, so every field is atomic.
// Cleared field by field by zov_init; lives until exit.
struct ZOV_SETTINGS {
    std::atomic<int32_t> sample_rate;                  // rate the audio stream opened with
    std::atomic<int8_t> audio_open;                    // > 0 while the stream is open
    std::atomic<uint8_t> tick_count;                   // +1 every logic tick, wraps at 256
    std::atomic<uint8_t> effects_logic_sync;           // effect callbacks only on passes where zov_ticks moved
    std::atomic<uint8_t> synth_on;                     // synthesizer mixed in
    std::atomic<uint8_t> wave_on;                      // wave voices mixed in
    std::atomic<uint8_t> resize;                       // window resizable
    std::atomic<uint8_t> vsync;                        // vsync at the next graphics set-up
    std::atomic<int32_t> quit_key;                     // K_ code that ends the loop; 0 none
    std::atomic<int8_t> has_focus;                     // 1 while the window has focus
    std::atomic<int32_t> lock;                         // spin lock shared by slot claims and the beat update
    std::atomic<ZOV_AUDIO_HOOK> glitch_callback;       // raw-audio hook before mixing
    std::atomic<ZOV_AUDIO_HOOK> postprocess_callback;  // post-mix hook
};

extern ZOV_SETTINGS zov_settings;
extern std::atomic<int32_t> zov_ticks;  // the logic tick counter: the game clock
