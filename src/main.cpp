#include "src/main.h"
#include "src/team.h"

#include <cstring>
#include <string>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/app.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/gamestart.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_music.h"
#include "src/main_title.h"
#include "src/rgba_loader.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/tiledef.h"

SESSION session;
int32_t game_ticks = 0;
int screen_touch = 0;
float mouse[2] = {0, 0};
int mouse_click = 0, mouse_click_mid = 0, mouse_click_right = 0, mouse_down = 0, mouse_down_right = 0;

namespace {

STATE *state_stack[MAIN_STATE_STACK_SIZE];  // entries are never cleared; popping lowers the index
int32_t state_index = 0;
int32_t main_state_timestamp = 0;
int32_t render_stack_tick = -1, render_bottom_tick = -1;
// The state drawn beneath the top one right now, and the tick it was drawn in
// (a fault that jumps out of its render leaves it stale only for that tick).
STATE *beneath_ = nullptr;
int32_t beneath_tick_ = -1;

void render_beneath(STATE *s, int32_t now) {
    STATE *outer = beneath_;
    const int32_t outer_tick = beneath_tick_;  // a stale outer one stays stale
    beneath_ = s;
    beneath_tick_ = now;
    s->render();
    beneath_ = outer;
    beneath_tick_ = outer_tick;
}
STATE *title_state = nullptr;
STATE *console_state_ = nullptr;

// Requests acted on by the next frame.
int sys_reset_ = 0, gogo_ = 0, console_popup_ = 0;
void (*delayed_func)() = nullptr;
int defer_beep = 0;  // 1 warning bleep, 2 error bleep, 3 error buzz

int no_esc = 0;
int paused = 0;
BUTTON *main_edit_focus_button = nullptr;  // the edit field that has the keyboard
BUTTON *default_start_button = nullptr;
BUTTON *default_back_button = nullptr;
int mouse_down_frames = 0;  // frames with pointer 0 down, 0 to 15
// A pointer pressed and released within one tick: its press went out this
// tick, its click goes out the next, so buttons that answer only the pointer
// that pressed them see the press first.
struct PendingClick {
    bool due;
    int x, y;
};
PendingClick pending_click[INPUT_POINTERS] = {};

bool pressed(int key) { return keyevent[key] & 1; }

int queue_event(int32_t event, int32_t value) {
    if (session.main_event_count < 0 || session.main_event_count >= MAIN_EVENT_QUEUE_SIZE) return 0;
    session.main_events[session.main_event_count++] = {event, value};
    return 1;
}

}  // namespace

void main_session_reset() { std::memset(&session, 0, sizeof session); }

void main_reset() {
    main_session_reset();
    std::memset(state_stack, 0, sizeof state_stack);
    state_index = 0;
    main_state_timestamp = 0;
    render_stack_tick = render_bottom_tick = -1;
    beneath_ = nullptr;
    sys_reset_ = gogo_ = console_popup_ = 0;
    delayed_func = nullptr;
    defer_beep = 0;
    no_esc = paused = 0;
    main_edit_focus_button = default_start_button = default_back_button = nullptr;
    mouse_down_frames = 0;
    std::memset(pending_click, 0, sizeof pending_click);
    game_ticks = 0;
    screen_touch = 0;
}

// --- the event queue

int main_trigger_event(int32_t event) { return queue_event(event, 0); }
int main_trigger_event_ex(int32_t event, int32_t value) { return queue_event(event, value); }

// The slots' save is said where the player looks when it fails: a failed run
// of the scripts' save never wrote the file, which keeps what it held.
static void deliver(int32_t event) {
    const int r = script_do_event(event);
    if (event != MAIN_EVENT_DO_SAVE_CUSTCHARS) return;
    const char *why = r == 0 ? "" : script_last_abort();
    // A file word's abort names the file, then the reason: the reason alone.
    if (const char *file = std::strstr(why, "file '"))
        if (const char *reason = std::strstr(file, "', ")) why = reason + 3;
    std::string text = why;
    while (!text.empty() && (text.back() == '\n' || text.back() == '.')) text.pop_back();
    charmake_custchars_saved(r == 0, text.c_str());
}

void main_deliver_events() {
    // The count is read each round: events posted meanwhile arrive this frame too.
    for (int i = 0; i < session.main_event_count && i < MAIN_EVENT_QUEUE_SIZE; ++i) {
        int32_t event = session.main_events[i].event;
        if (event != 0) deliver(event);
        session.main_events[i].event = 0;
    }
    session.main_event_count = 0;
}

// A screen left at shut-down queues its save; the screens and the game that
// other events would open are gone by then.
void main_deliver_save_events() {
    for (int i = 0; i < session.main_event_count && i < MAIN_EVENT_QUEUE_SIZE; ++i) {
        int32_t event = session.main_events[i].event;
        session.main_events[i].event = 0;
        if (event == MAIN_EVENT_DO_SAVE || event == MAIN_EVENT_DO_SAVE_CUSTCHARS) deliver(event);
    }
    session.main_event_count = 0;
}

void main_post_textfill_event(int32_t tab) {
    // Only the main-event word, at once, with the tab under 42; what it leaves is dropped.
    fs_system *sys = script_get_sys();
    if (!sys || !sys->dict) return;  // no system built yet
    bool nested = fs_is_running(sys);
    int32_t depth = fs_depth(sys);
    fs_push_int(sys, tab);
    fs_push_int(sys, MAIN_EVENT_TEXTFILL);
    int r = script_do_handle(static_cast<fs_handle>(session.main_event_handle));
    // Nested, the word runs only after the calling native returns: it still needs its arguments.
    if (!nested || r != 0) {
        int32_t above = fs_depth(sys) - depth;
        if (above > 0) fs_remove(sys, above);
    }
}

int main_do_esc_event() {
    if (!no_esc) main_trigger_event(MAIN_EVENT_DO_ESC);
    return no_esc;
}

int main_do_quit_event() {
    if (!no_esc) main_trigger_event(MAIN_EVENT_DO_QUIT);
    return no_esc;
}

void main_register_event_handle(uint32_t handle) { session.main_event_handle = handle; }
void main_register_error_handle(uint32_t handle) { session.error_handle = handle; }
void main_register_stack_handle(uint32_t handle) { session.stack_handle = handle; }

void main_register_hotkey_script(int index, uint32_t handle) {
    if (index >= 0 && index < MAIN_HOTKEYS) session.hotkeys[index] = handle;
}

// --- screen states

void main_state_switch(STATE *s) {
    if (!s) {
        ERR_LOG(ERR_CODE_SURVIVED, nullptr);  // recorded and ignored: nothing changes
        return;
    }
    main_state_timestamp = zov_ticks.load();
    cursors_disable(0);
    team_set_selected_button(nullptr);
    main_edit_focus_button = nullptr;
    no_esc = 0;
    state_switch(s);
}

STATE *main_state_push(STATE *s) {
    STATE *current = state_current();
    if (s == current) return nullptr;
    // A script can ask for more screens than the stack holds: refused, the current one stays.
    if (state_index >= MAIN_STATE_STACK_SIZE) {
        ERR_LOG(ERR_CODE_SURVIVED, "state_index < MAIN_STATE_STACK_SIZE");
        return nullptr;
    }
    state_stack[state_index++] = current;
    main_state_switch(s);
    return current;
}

STATE *main_state_pop() {
    STATE *current = state_current();
    if (state_index > 0) {
        --state_index;
        main_state_switch(state_stack[state_index]);
    } else {
        // Nothing to go back to: the bottom entry may still be the engine's splash.
        ERR_LOG(ERR_CODE_SURVIVED, "state_index > 0");
        main_state_switch(title_state ? title_state : state_stack[0]);
    }
    return current;
}

void main_state_reset_stack() { state_index = 0; }
STATE *main_state_stack_bottom() { return state_stack[0]; }
STATE *main_state_stack_at(int i) { return i >= 0 && i < state_index ? state_stack[i] : nullptr; }
int main_state_index() { return state_index; }

// One entry stays free, so the screen a script opens next can still push.
void main_state_set_index(int32_t index) {
    state_index = index < 0 ? 0 : index > MAIN_STATE_STACK_SIZE - 1 ? MAIN_STATE_STACK_SIZE - 1 : index;
}

int main_state_render_stack() {
    int32_t now = zov_ticks.load();
    if (render_stack_tick == now) return 0;
    render_stack_tick = now;
    if (state_index == 0) return 1;
    STATE *s = state_stack[state_index - 1];
    if (!s) return 0;
    buttons_set_draw_ = 0;
    if (s != state_current() && s->render) render_beneath(s, now);
    buttons_set_draw_ = 1;
    return 1;
}

int main_state_render_stack_bottom() {
    int32_t now = zov_ticks.load();
    STATE *s = state_stack[0];
    if (!s || render_bottom_tick == now) return 0;
    render_bottom_tick = now;
    if (s != state_current() && s->render) render_beneath(s, now);
    buttons_set_draw_ = 1;
    return 1;
}

int main_state_rendering_beneath() { return beneath_ && beneath_tick_ == zov_ticks.load(); }

// Ticks since the last switch.
static int32_t main_state_time() { return zov_ticks.load() - main_state_timestamp; }
void main_state_delayed_func(void (*fn)()) { delayed_func = fn; }
void main_set_title_state(STATE *s) { title_state = s; }
void main_set_console_state(STATE *s) { console_state_ = s; }

// --- requests

void main_do_start_new() {
    main_select_game_chars();
    gogo_ = 1;
    main_trigger_event(MAIN_EVENT_NEW);
}

void main_do_gamestart_layout() { gamestart_go(); }
void main_do_gogo() { gogo_ = 1; }
int main_road_start_pending() { return gogo_; }
void main_do_sys_reset() { sys_reset_ = 1; }
void main_do_console_open() { console_popup_ = 1; }
void main_do_console_close() { console_popup_ = -1; }
int main_console_popup() { return console_popup_; }
void main_console_popup_clear() { console_popup_ = 0; }
void defer_warn_bleep() { defer_beep = 1; }
void defer_err_bleep() { defer_beep = 2; }
void defer_err_buzz() { defer_beep = 3; }

void main_set_edit_focus(BUTTON *b) { main_edit_focus_button = b; }
BUTTON *main_edit_focus() { return main_edit_focus_button; }

int main_no_esc(int flag) { return no_esc = flag; }
int main_is_no_esc() { return no_esc; }
int main_pause(int flag) { return paused = flag; }
int main_is_paused() { return paused || session.global_delay; }

// --- clicks

int main_click_allowed() { return main_state_time() >= MAIN_CLICK_GUARD_TICKS; }

int main_do_click(int x, int y, int kind) {
    if (!main_click_allowed()) return 0;
    cursor_reset_nearest(0, static_cast<float>(x), static_cast<float>(y));
    button_do_click(x, y, kind);
    return 1;
}

// --- the default buttons and the command checks

void main_set_default_start_button(BUTTON *b) { default_start_button = b; }
void main_set_default_back_button(BUTTON *b) { default_back_button = b; }
BUTTON *main_default_back_button() { return default_back_button; }

void main_set_buttons_box_from_button(BUTTON *b) {
    if (!b) return;
    float w = zov_w(), h = zov_h();
    if (w <= 0 || h <= 0) return;
    button_set_box((b->x - b->hit_hw) / w, (b->y - b->hit_hh) / h, (b->x + b->hit_hw) / w, (b->y + b->hit_hh) / h);
}

int main_check_start_button(int player) { return controls_test_key(player, CMD_START, INPUT_EVENT_PRESS); }

int main_check_anycmd() {
    for (int cmd : {CMD_ATTACK, CMD_SWAP, CMD_USE, CMD_START})
        if (controls_test_key(0, cmd, INPUT_EVENT_PRESS)) return 1;
    return pressed(K_ENTER) || pressed(K_SPACE);
}

// ESC's pressed bit.
static int main_check_back_button() { return keyevent[K_ESC] & INPUT_EVENT_PRESS; }

// --- the per-frame update

namespace {

void frame_requests() {
    if (sys_reset_) {
        sys_reset_ = 0;
        game_init();
        script_init();
        state_switch(&main_state);  // the title's first entry runs again
    } else if (gogo_) {
        game_init();
        script_init();
        game_segue_to_road();
        gogo_ = 0;
    } else if (console_popup_ == 1) {
        input_clear_buffer();
        if (console_state_) main_state_push(console_state_);
        console_popup_ = 0;
    }
}

// The developer keys' click: a short pulse filtered at its own pitch; d 0 keeps the pulse's decay.
void developer_pulse(float pitch, float d) {
    SYNTH_EFFECT_STATE *fx = sound_pulse(pitch, 250);
    if (!fx) return;
    if (d != 0) fx->d = d;
    fx->filt = fx->freq * fx->pitch;
}

// Returns 1 when the rest of the debug and window keys are skipped.
bool frame_debug_keys(int *result) {
    if (state_current() == console_state_ || !session.console) return false;
    if (keyctrl()) {
        bool ran = false;
        for (int j = 0; j < MAIN_HOTKEYS; ++j)
            if (pressed(K_0 + j) && session.hotkeys[j]) {
                script_do_handle(session.hotkeys[j]);
                ran = true;
            }
        if (ran) developer_pulse(0.5f, 10.0f);
    }
    if (pressed(K_F5)) {
        main_state_switch(state_current());
    } else if (pressed(K_TILDE)) {
        console_popup_ = 1;
        *result = 0;
        return true;
    } else if (keyctrl() && pressed(K_R)) {
        script_debug_reboot();
        *result = 0;
        return true;
    }
    return false;
}

void frame_window_keys() {
    if (keyevent[K_F1] & INPUT_EVENT_RELEASE) {
        if (keyctrl()) {
            atlas_delete_texture(0);
            atlas_upload(atlas_get(0), 0, ATLAS_FORMAT_RGBA5551);
            developer_pulse(0.75f, 0);
            game_fade(-30);
            game_fade_clr(0, 0, 1);
        } else {
            main_next_window_size();
        }
    }
    if (keyctrl() && pressed(K_F2)) {
        game_fade(-15);
        game_fade_clr(0, 1, 0);
        atlas_exit();
        sprites_reset();
        load_gfx();
        gfx_say_failures();
        tiledef_init();
        rgba_loader_restore_all();  // their pages went with the rest
    }
    if (pressed(K_F11)) {
        if (wrapper_fullscreen())
            main_set_fullscreen(0);
        else
            main_set_fullscreen(keys[K_LCTRL] || keys[K_RCTRL] ? 2 : 1);
    }
}

void frame_deferred_beep() {
    switch (defer_beep) {
    case 1: warn_bleep(); break;
    case 2: err_bleep(); break;
    case 3: err_buzz(); break;
    default: break;
    }
    defer_beep = 0;
}

// A script that stopped with a step, pause, reset or bye result runs on once a frame.
void frame_resume_script() {
    fs_system *sys = script_get_sys();
    if (!sys || fs_is_running(sys) || sys->last_result <= FS_RESULT_EXIT_INNER) return;
    script_handle_result(sys, fs_run(sys));
}

// Returns 1 when the program is quitting.
bool frame_events_and_keys(int *result) {
    main_deliver_events();
    if (delayed_func) {
        void (*fn)() = delayed_func;
        delayed_func = nullptr;
        fn();
    }
    if (keyctrl() && pressed(K_Q)) {
        if (state_current() == title_state) {
            zov_quit();
            *result = 1;
            return true;
        }
        if (!no_esc) {
            main_trigger_event(MAIN_EVENT_DO_QUIT);
            if (pressed(K_ESC)) main_trigger_event(MAIN_EVENT_DO_ESC);
        }
    } else if (pressed(K_ESC) && !no_esc) {
        main_trigger_event(MAIN_EVENT_DO_ESC);
    }
    if (!paused && !session.global_delay) ++game_ticks;
    *result = adjust_layout();
    return false;
}

// The start command and ESC click the screen's default buttons at their centres.
void frame_default_buttons() {
    if (main_edit_focus_button) return;
    BUTTON *b = nullptr;
    if (main_check_start_button(game.leader_playerid)) b = default_start_button;
    else if (main_check_back_button()) b = default_back_button;
    if (b) main_do_click(sat_i32(b->x + b->x_offset), sat_i32(b->y + b->y_offset), 4);
}

void frame_pointers(int n) {
    for (int i = 0; i < n && i < INPUT_POINTERS; ++i) {
        const MOUSE_STATE &m = mouse_state[i];
        int flags = m.state & (INPUT_EVENT_PRESS | INPUT_EVENT_RELEASE);
        bool moved = m.state & INPUT_EVENT_MOTION;
        if (moved) cursor_timeout = 60;
        if (i == 0) {
            if (!flags) {
                if (mouse_down_frames > 0) --mouse_down_frames;
                if (moved) main_do_click(m.x, m.y, 2);
            } else if (++mouse_down_frames > 14) {
                mouse_down_frames = 15;
                cursor_timeout = 60;
            }
        }
        PendingClick &p = pending_click[i];
        if (p.due) {
            p.due = false;
            main_do_click(p.x, p.y, 3);
        }
        if (!flags) continue;
        if (flags == (INPUT_EVENT_PRESS | INPUT_EVENT_RELEASE)) {
            ++screen_touch;
            main_do_click(m.x, m.y, 1);
            p = {true, m.x, m.y};
        } else if (m.state & INPUT_EVENT_RELEASE) {
            ++screen_touch;
            main_do_click(m.x, m.y, 3);
        } else if (m.state & INPUT_EVENT_PRESS) {
            main_do_click(m.x, m.y, 1);
        } else if (moved) {
            main_do_click(m.x, m.y, 2);
        }
    }
}

}  // namespace

int main_update_with_buttons(int pointers) {
    int result = 0;
    screen_touch = 0;
    sound_effects_post_all();
    if (session.global_delay > 0) --session.global_delay;
    else if (session.global_delay < 0) ++session.global_delay;
    main_popups_tick();
    float scale = global_scale > 0 ? global_scale : 1.0f;
    mouse[0] = static_cast<float>(mouse_state[0].x) / scale;
    mouse[1] = static_cast<float>(mouse_state[0].y) / scale;
    mouse_click = mouse_state[0].state & INPUT_EVENT_PRESS ? 1 : 0;
    mouse_click_mid = mouse_state[1].state & INPUT_EVENT_PRESS ? 1 : 0;
    mouse_click_right = mouse_state[2].state & INPUT_EVENT_PRESS ? 1 : 0;
    mouse_down = mouse_state[0].down;
    mouse_down_right = mouse_state[2].down;
    frame_requests();
    if (session.fade_count != 0) --session.fade_count;
    main_grain_frame();

    if (!frame_debug_keys(&result)) {
        frame_window_keys();
        frame_deferred_beep();
        main_music_update();
        frame_resume_script();
        frame_events_and_keys(&result);
    }

    main_rumble_gui_tick();
    turtle_set_scale(global_scale, global_scale);
    for (int c = 1; c <= 3; ++c) cursor_set_hide_timeout(c, 300);
    cursors_navigate_buttons();
    frame_default_buttons();
    frame_pointers(pointers);
    buttons_update();
    return result;
}
