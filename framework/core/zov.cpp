/*
 * Runs the engine's life: start-up, the fixed-rate loop and shutdown, along with the switches the
 * audio thread reads. zov_run turns elapsed time into due logic ticks; run_tick pumps events,
 * updates the current state and clears the input, and render_frame draws before or after a batch
 * of ticks. Calls into the atlases, the drawing and the sound go through zov_hooks, so other
 * functions can take their place. A quit is only a flag, acted on between passes, and zov_init
 * clears it for a fresh start.
 */
#include "framework/core/zov.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov_sound.h"

ZOV_SETTINGS zov_settings;
std::atomic<int32_t> zov_ticks{0};

namespace {

// Filled by position, so the order must match the fields of ZOV_HOOKS. The last entry, quit_asked,
// is null, which is why zov_run tests it before calling.
constexpr ZOV_HOOKS default_hooks = {
    atlas_init, atlas_exit, turtle_home, draw_reset, draw_reset_last_texture_bind, draw_flip, synth_effects_init,
    wrapper_sound_init, wrapper_sound_exit, zov_splash_growl, zov_pulse_beep, draw_splash_shapes, nullptr,
};

// Loop and timing state; lives until exit (kept across fault recovery).
int32_t logic_rate = 60;
int32_t logic_ticks = 0;     // ticks run, on the scale of the present tick count
int32_t time_ticks = 0;      // the present tick count when the rate was last set
int32_t seen_rate = 0;       // the rate of the previous pass
int32_t last_second = 0;     // whole second of the last frame-rate update
int32_t frames = 0;          // frames since then
int32_t fps_ = 0;
int32_t quit_ = 0;
int32_t is_init_ = 0;
int32_t render_disabled_ = 0;
intptr_t paused_ = 0;
intptr_t lasterrornum = 0;
const char *appname_ = nullptr;
double start_seconds = 0;

// Splash statics.
double splash_entered = 0;
int splash_stage = 0;

// Atomics make the struct unassignable as a whole, so a new field needs its own line here or it
// keeps its old value when zov_init runs again after a shutdown.
void settings_clear() {
    zov_settings.sample_rate = 0;
    zov_settings.audio_open = 0;
    zov_settings.tick_count = 0;
    zov_settings.effects_logic_sync = 0;
    zov_settings.synth_on = 0;
    zov_settings.wave_on = 0;
    zov_settings.resize = 0;
    zov_settings.vsync = 0;
    zov_settings.quit_key = K_ESC;
    zov_settings.has_focus = 1;
    spinlock_init(&zov_settings.lock);
    zov_settings.glitch_callback = nullptr;
    zov_settings.postprocess_callback = nullptr;
}

void render_frame() {
    zov_hooks.draw_reset_last_texture_bind();
    state_render();
    zov_hooks.draw_flip();
    frames++;
}

// The order matters: events are pumped before the input is digested, and presses are cleared only
// after state_update, so the state sees them for exactly one tick. The fault streak is cleared
// last, so a tick that does not get to its end leaves it standing.
void run_tick() {
    zov_ticks.fetch_add(1, std::memory_order_release);
    // The unsigned addition wraps at the top of the range, where a signed one would be undefined.
    logic_ticks = static_cast<int32_t>(static_cast<uint32_t>(logic_ticks) + 1u);
    wrapper_handle_events();
    input_update_events();
    int qk = zov_settings.quit_key.load(std::memory_order_relaxed);
    if (qk > 0 && qk < K_COUNT && (keyevent[qk] & INPUT_EVENT_PRESS)) quit_ = 1;
    state_update();
    zov_settings.tick_count.fetch_add(1, std::memory_order_relaxed);
    input_clear_events();
    error_fault_streak_clear();
}

void shutdown() {
    if (!is_init_) return;
    // The atlases go first, while the platform layer they were loaded under is still up.
    zov_hooks.atlas_exit();
    wrapper_exit();
    is_init_ = 0;
}

// --- the splash state

void splash_enter() { splash_entered = zov_seconds(); }

// The stage makes each growl sound once, at 0.5 and 3 seconds. Only zov_init sets it back, so
// entering the splash again restarts the clock but does not replay a growl already played.
void splash_update() {
    double t = zov_seconds() - splash_entered;
    if (splash_stage == 0 && t >= 0.5) {
        zov_hooks.growl(32.704f, 98.112f);
        splash_stage = 1;
    } else if (splash_stage == 1 && t >= 3.0) {
        zov_hooks.growl(30.868f, 92.604f);
        splash_stage = 2;
    }
}

void splash_render() {
    double s = zov_seconds();
    // The angle grows by 180 degrees a second, so b swings between 0 and 1 every two seconds.
    // Green is 1 - b, brightest when b is 0.
    float b = 0.5f + 0.5f * sine_lookup(180.0 * s);
    glClearColor(0.0f, 1.0f - b, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int m = std::min(wrapper_display_w(), wrapper_display_h()) / 4;
    zov_hooks.splash_shapes(b, s, m);
}
}  // namespace

ZOV_HOOKS zov_hooks = default_hooks;
STATE zov_state = {splash_enter, splash_update, splash_render, nullptr};

void zov_hooks_reset() { zov_hooks = default_hooks; }

// --- engine life and the loop

int zov_init() {
    if (is_init_) return 1;
    settings_clear();
    mrand_seed = static_cast<uint32_t>(std::time(nullptr));
    input_init();
    wrapper_init();
    zov_hooks.synth_effects_init(0, 0);
    zov_hooks.atlas_init();
    init_sine_table();
    zov_hooks.turtle_home();
    zov_set_logic_rate(60);
    // Must precede state_set: the splash's enter function reads zov_seconds, which subtracts this
    // value.
    start_seconds = wrapper_get_seconds();
    splash_entered = 0;
    splash_stage = 0;
    // A fresh start after a shutdown must not end at once.
    quit_ = 0;
    frames = 0;
    state_set(&zov_state);
    is_init_ = 1;
    return 1;
}

// Opens a default window only when it also has to initialise; a caller that ran zov_init itself
// must set up the graphics too. With a non-zero flag the pass returns before the quit test at the
// bottom, so a quit raised in it is handled at the start of the next call.
int zov_run(int flag) {
    if (!is_init_) {
        zov_init();
        wrapper_set_graphics(0, 0, 0, 0);
    }
    // A quit found at the start (a single pass's last one set it) is asked about as the loop asks.
    if (quit_) {
        if (!zov_hooks.quit_asked || !zov_hooks.quit_asked()) {
            shutdown();
            return 0;
        }
        quit_ = 0;  // the window stays for something the program must still say
    }
    for (;;) {
        int32_t now = wrapper_get_ticks(static_cast<float>(logic_rate));
        // After a rate change the old count is on another scale, so counting restarts from the
        // ticks read when the new rate was set.
        if (logic_rate != seen_rate) {
            seen_rate = logic_rate;
            logic_ticks = time_ticks;
        }
        int32_t due = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(logic_ticks));
        // Drops a long backlog instead of replaying it. With now 110 and logic_ticks 100, due is
        // 10: logic_ticks jumps to 110 and four ticks run. A due of zero or less runs none.
        if (due > 4) {
            logic_ticks = now;
            due = 4;
        }
        // A single pass draws before its ticks, even when none is due. The endless loop draws
        // after them, and only if at least one ran, so it does not repeat an unchanged frame.
        if (flag && !render_disabled_) render_frame();
        int32_t second = static_cast<int32_t>(wrapper_get_seconds());
        int ran = 0;
        for (; ran < due; ++ran) run_tick();
        if (!flag && ran > 0 && !render_disabled_) render_frame();
        // The first pass in a new second publishes the frames counted since the last update,
        // forced ones included.
        if (second > last_second) {
            fps_ = frames;
            frames = 0;
            last_second = second;
        }
        if (flag) return 1;
        wrapper_yield();
        if (quit_) {
            if (!zov_hooks.quit_asked || !zov_hooks.quit_asked()) break;
            quit_ = 0;  // the window stays for something the program must still say
        }
    }
    shutdown();
    return 0;
}

int zov_exit() {
    if (!is_init_) return 0;
    shutdown();
    return 1;
}

void zov_quit() { quit_ = 1; }
int zov_is_quit() { return quit_; }
void zov_clear_quit() { quit_ = 0; }

int zov_set_quit_key(int key) {
    CHECK_OR_RETURN(key >= 0 && key < K_COUNT, -1);
    // Key 0 is accepted and turns the quit key off, since run_tick tests only codes above 0.
    zov_settings.quit_key = key;
    return key;
}

int zov_set_logic_rate(uint32_t rate) {
    // A rate of 0 would never tick, and so never pump events again.
    CHECK_OR_RETURN(rate > 0 && rate <= INT32_MAX, -1);
    // The platform layer is asked first, so a refusal leaves the old rate and counters untouched.
    if (wrapper_set_logic_rate(rate) != 0) return -1;
    logic_rate = static_cast<int32_t>(rate);
    time_ticks = wrapper_get_ticks(static_cast<float>(logic_rate));
    logic_ticks = time_ticks;
    // The game clock jumps to the platform's tick count at the new rate, so differences taken
    // across a rate change mean nothing.
    zov_ticks = time_ticks;
    return 1;
}

int zov_logic_rate() { return logic_rate; }

int zov_disable_render(int flag) {
    render_disabled_ = flag;
    return flag;
}

// Draws even while zov_disable_render is in force.
void zov_force_render() { render_frame(); }

// --- timing and stored values

double zov_seconds() { return wrapper_get_seconds() - start_seconds; }
int zov_fps() { return fps_; }

intptr_t zov_pause(intptr_t value) {
    paused_ = value;
    return value;
}
intptr_t zov_is_paused() { return paused_; }

intptr_t zov_set_errornum(intptr_t value) {
    lasterrornum = value;
    return value;
}
intptr_t zov_errornum() { return lasterrornum; }

int zov_has_focus() { return zov_settings.has_focus; }
// t is not limited to 0..1: zov_lerp(1.5, 10, 20) gives -5 + 30 = 25.
float zov_lerp(float t, float a, float b) { return (1 - t) * a + t * b; }

// --- application and window

const char *zov_set_app_name(const char *name) {
    appname_ = name;
    return name;
}

const char *zov_app_name() { return appname_ ? appname_ : "unnamed"; }

int zov_graphics(int w, int h, int ignored, int mode) { return wrapper_set_graphics(w, h, ignored, mode) == 1 ? 1 : -1; }

float zov_w() { return static_cast<float>(wrapper_display_w()); }
float zov_h() { return static_cast<float>(wrapper_display_h()); }

int zov_enable_resize(int flag) {
    zov_settings.resize = static_cast<uint8_t>(flag != 0);
    return flag;
}

int zov_enable_vsync(int flag) {
    zov_settings.vsync = static_cast<uint8_t>(flag != 0);
    return flag;
}

// --- audio switches

int zov_init_audio_stream(int rate, int buffer) {
    int r = zov_hooks.sound_init(rate, buffer);
    zov_settings.sample_rate = rate;
    zov_settings.audio_open = static_cast<int8_t>(r);
    return r;
}

// Has no effect until zov_init_audio_stream has succeeded, so open the stream first.
int zov_enable_synth(int flag) {
    int open = zov_settings.audio_open;
    if (open <= 0) return open;
    zov_settings.synth_on.store(static_cast<uint8_t>(flag != 0), std::memory_order_release);
    return 1;
}

int zov_enable_wave(int flag) {
    int open = zov_settings.audio_open;
    if (open <= 0) return open;
    zov_settings.wave_on.store(static_cast<uint8_t>(flag != 0), std::memory_order_release);
    return 1;
}

int zov_enable_synth_effects_logic_sync(int flag) {
    zov_settings.effects_logic_sync = static_cast<uint8_t>(flag != 0);
    return flag;
}

// The hook runs on the audio thread. The release store lets a thread that acquires the pointer
// also see what was written before this call.
ZOV_AUDIO_HOOK zov_set_glitch_callback(ZOV_AUDIO_HOOK hook) {
    zov_settings.glitch_callback.store(hook, std::memory_order_release);
    return hook;
}

ZOV_AUDIO_HOOK zov_set_postprocess_callback(ZOV_AUDIO_HOOK hook) {
    zov_settings.postprocess_callback.store(hook, std::memory_order_release);
    return hook;
}

// The default pitch is filled in here as well, so a replaced beep hook does not receive 0.
SYNTH_EFFECT_STATE *zov_beep(float freq) { return zov_hooks.beep(freq == 0 ? 87.308f : freq); }
