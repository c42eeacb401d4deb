// Engine core: life, the fixed-rate loop, engine switches, timing.
#pragma once
#include <atomic>
#include <cstddef>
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

struct STATE;
struct SYNTH_EFFECT_STATE;

// Calls from the core into modules built on it (atlases, pen, GL state, sound).
// The drawing and sound ones start as those modules' own;
// zov_hooks_reset restores these defaults.
// Tests may also point them at recorders.
struct ZOV_HOOKS {
    void (*atlas_init)();
    void (*atlas_exit)();
    void (*turtle_home)();
    void (*draw_reset)();                    // GL state after a new window or a size change
    void (*draw_reset_last_texture_bind)();  // before each frame
    void (*draw_flip)();                     // presents the frame; default wrapper_flip_screen
    void (*synth_effects_init)(int slots, int nodes);
    int (*sound_init)(int rate, int buffer);  // opens the audio stream; default returns 0 (closed)
    void (*sound_exit)();
    SYNTH_EFFECT_STATE *(*growl)(float freq, float filt);  // the splash's growl; may return null
    SYNTH_EFFECT_STATE *(*beep)(float freq);               // the pulse beep of zov_beep; may return null
    void (*splash_shapes)(float b, double s, int m);       // the splash's triangles over its clear colour
    int (*quit_asked)();  // the loop is about to end on a quit: non-zero keeps it running, the quit dropped; null: it ends
};
extern ZOV_HOOKS zov_hooks;
void zov_hooks_reset();

// --- engine life and the loop
int zov_init();           // once; later calls do nothing; returns 1
int zov_run(int flag);    // 0: loop until quit, returns 0 after shutting down; else one pass, returns 1
int zov_exit();           // frees atlases and the platform layer; 0 when not initialised
void zov_quit();          // the loop ends after the current pass
int zov_is_quit();
void zov_clear_quit();     // a quit asked for earlier no longer counts (zov_init does the same)
int zov_set_quit_key(int key);            // K_ code 0..104 (0 none); returns it, -1 when refused
int zov_set_logic_rate(uint32_t rate);    // ticks a second; 1, or -1 when refused (0 is refused)
int zov_logic_rate();
int zov_disable_render(int flag);         // non-zero: the loop renders nothing; returns flag
void zov_force_render();                  // render and present at once

// --- timing and stored values
double zov_seconds();  // since zov_init
int zov_fps();         // frames rendered during the last whole second
intptr_t zov_pause(intptr_t value);  // stored only; the loop ignores it
intptr_t zov_is_paused();
intptr_t zov_set_errornum(intptr_t value);
intptr_t zov_errornum();
int zov_has_focus();
float zov_lerp(float t, float a, float b);

// --- application and window
const char *zov_set_app_name(const char *name);  // kept, not copied: window title and per-user folder
const char *zov_app_name();                      // "unnamed" until set
int zov_graphics(int w, int h, int ignored, int mode);  // 0 takes the desktop's; mode 0 window, 1 desktop fullscreen, 2 mode change; 1 or -1
float zov_w();
float zov_h();
int zov_enable_resize(int flag);
int zov_enable_vsync(int flag);  // takes effect at the next graphics set-up

// --- audio switches (read by the audio thread)
int zov_init_audio_stream(int rate, int buffer);  // opens the stream; returns and stores its result
int zov_enable_synth(int flag);   // 1, or the non-positive audio_open when the stream is closed
int zov_enable_wave(int flag);
int zov_enable_synth_effects_logic_sync(int flag);
ZOV_AUDIO_HOOK zov_set_glitch_callback(ZOV_AUDIO_HOOK hook);
ZOV_AUDIO_HOOK zov_set_postprocess_callback(ZOV_AUDIO_HOOK hook);
SYNTH_EFFECT_STATE *zov_beep(float freq);  // 0 means 87.308 Hz; the slot, or null without sound

// The engine's splash state, current from zov_init until the application switches.
extern STATE zov_state;
