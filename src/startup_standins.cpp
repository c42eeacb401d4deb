#include "src/startup_standins.h"

#include <unistd.h>

#include <cstdio>

#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/main.h"
#include "src/main_standins.h"
#include "src/sounds.h"

namespace {
void mark(const char *name) { standin_probe().emplace_back(name); }
}  // namespace

// --- weapon table and the maps

void weapons_init() { mark("weapons_init"); }
void driving_state_exit() { mark("driving_state_exit"); }

// --- console

namespace {
int console_quiet_ = 0;

void console_enter() {
    mark(console_quiet_ ? "console enter quiet" : "console enter");
    main_pause(1);
    zov_set_quit_key(0);
}

void console_update() {
    // Opened by the tilde key or the scripts; the same keys close it.
    if ((keyevent[K_TILDE] | keyevent[K_ESC]) & INPUT_EVENT_PRESS) main_state_pop();
}

void console_render() { main_state_render_stack(); }

void console_leave() {
    mark(console_quiet_ ? "console leave quiet" : "console leave");
    main_pause(0);
    input_clear_buffer();
    zov_set_quit_key(0);
}
}  // namespace

STATE console_state = {console_enter, console_update, console_render, console_leave};

void console_quiet(int flag) { console_quiet_ = flag; }

// --- error screen

namespace {
constexpr int ERROR_SCREEN_TICKS = 120;
int error_faults = 0;
int error_countdown = 0;

void error_enter() {
    ++error_faults;
    // Until the log file is written, the fault report goes to the standard error.
    error_write_log_fd(STDERR_FILENO, error_last_signal());
    main_state_reset_stack();
    error_countdown = ERROR_SCREEN_TICKS;
    // Emptied last, so a later fault reports only what was recorded after this one.
    error_init_log();
}

void error_update() {
    if (--error_countdown <= 0) state_switch(&main_state);  // the engine's switch: no click guard to stamp
}

void error_render() { draw_clear(0.375f, 0.0f, 0.0f); }
}  // namespace

STATE error_state = {error_enter, error_update, error_render, nullptr};

void error_state_init() {
    error_init_log();
    error_set_handler_state(&error_state);
}

int error_state_faults() { return error_faults; }

// --- title

namespace {
void title_first_entry() {
    mark("main_state enter");
    adjust_layout();
    sound_set_global_echo(0, 0, 0, 22050);
    main_state_switch(&main_state_reenter);
}

void title_reentry() {
    mark("main_state_reenter enter");
    main_state_reset_stack();
}

void title_update() { main_update_with_buttons(1); }

void title_render() { draw_clear(0, 0, 0); }
}  // namespace

STATE main_state = {title_first_entry, title_update, title_render, nullptr};
STATE main_state_reenter = {title_reentry, title_update, title_render, nullptr};
