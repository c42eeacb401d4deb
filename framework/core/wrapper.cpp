/*
 * Stands between SDL and the engine: it owns the one window with its GL context, turns SDL events
 * into input events and pad states, and supplies the clock, clipboard and other platform calls.
 * wrapper_init comes before wrapper_handle_events, which does nothing until then. Each pump first
 * updates the pad slots and clears the last tick's button edges, then passes the queued events
 * through handle_event. Pad data ends up in joy_state_, keys and mouse go to input_add_event, and
 * a size change updates the display size and resets drawing.
 */
#include "framework/core/wrapper.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/input.h"
#include "framework/core/plat_msg.h"
#include "framework/core/util.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"

namespace {
// A pad slot; slot k feeds joy_state_[k]. Free while joystick is null.
struct PAD_SLOT {
    int32_t reserved;
    int32_t device_index;
    SDL_GameController *gamepad;  // null for a plain joystick
    // SDL's pad events name the device by this id and not by its index, which can change as pads
    // come and go.
    SDL_JoystickID instance;
    // With a gamepad this is the controller's own joystick, borrowed and not opened, so close_slot
    // must not close it separately.
    SDL_Joystick *joystick;
};

int init_ = 0;
int process_ending_ = 0;  // the next exit is the process's last
SDL_Window *displayWindow = nullptr;
SDL_GLContext glContext = nullptr;
int display_w = 640, display_h = 480;
int desktop_w = 0, desktop_h = 0;
// 0 is windowed, 1 fullscreen at the desktop's mode, 2 exclusive fullscreen.
int fullscreen_ = 0;
PAD_SLOT controller[WRAPPER_PAD_SLOTS];
// Devices SDL reported at the last check, not slots in use, so it may exceed WRAPPER_PAD_SLOTS.
int numcontrollers = 0;
WRAPPER_CALL_FUNC wrapper_call_ex_func = nullptr;
WRAPPER_MS_CLOCK ms_clock = nullptr;
char button_name[40];

// SIGTERM or SIGINT (a logout, a service stop, Ctrl+C): which one asked the
// program to end; the next pump turns it into a quit. Ours, not SDL's, so the
// program can tell it from a closed window, and a second one during the
// shut-down's saves does not cut them short.
volatile sig_atomic_t end_signal_ = 0;
// Runs in signal context, so it only stores the number; the pump calls zov_quit later.
void on_end_signal(int sig) { end_signal_ = sig; }

void take_end_signals() {
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        if (old.sa_handler != SIG_DFL && old.sa_handler != on_end_signal) continue;  // ignored, or someone else's
        struct sigaction sa {};
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

// Plain joysticks: raw axis a < 6 goes to pad axis r(a).
constexpr int joy_axis_slot[6] = {0, 1, 4, 2, 3, 5};

struct KeyRow {
    SDL_Keycode sym;
    int code;
};

// Built at compile time. The array has exactly as many places as there are add calls, and n is
// checked at the end: a throw reached during constant evaluation is a compile error, so adding or
// removing a key means changing the 100 too. The loops rely on the SDL codes and the K_ codes both
// being consecutive over each run.
constexpr auto key_rows = [] {
    std::array<KeyRow, 100> t{};
    size_t n = 0;
    auto add = [&](SDL_Keycode s, int k) { t[n++] = {s, k}; };
    add(SDLK_BACKSPACE, K_BS);
    add(SDLK_TAB, K_TAB);
    add(SDLK_RETURN, K_ENTER);
    add(SDLK_ESCAPE, K_ESC);
    add(SDLK_SPACE, K_SPACE);
    add(SDLK_DELETE, K_DEL);
    for (int i = 0; i < 10; ++i) add(SDLK_0 + i, K_0 + i);
    for (int i = 0; i < 26; ++i) add(SDLK_a + i, K_A + i);
    add(SDLK_QUOTE, K_QUOTE);
    add(SDLK_COLON, K_QUOTE);
    add(SDLK_LEFTPAREN, K_LPAREN);
    add(SDLK_RIGHTPAREN, K_RPAREN);
    add(SDLK_PLUS, K_PLUS);
    add(SDLK_COMMA, K_COMMA);
    add(SDLK_MINUS, K_MINUS);
    add(SDLK_PERIOD, K_PERIOD);
    add(SDLK_EQUALS, K_EQUALS);
    add(SDLK_LEFTBRACKET, K_LBRACKET);
    add(SDLK_BACKSLASH, K_BACKSLASH);
    add(SDLK_RIGHTBRACKET, K_RBRACKET);
    add(SDLK_UNDERSCORE, K_UNDERSCORE);
    add(SDLK_BACKQUOTE, K_TILDE);
    for (int i = 0; i < 12; ++i) add(SDLK_F1 + i, K_F1 + i);
    add(SDLK_UP, K_UP);
    add(SDLK_DOWN, K_DOWN);
    add(SDLK_LEFT, K_LEFT);
    add(SDLK_RIGHT, K_RIGHT);
    add(SDLK_HOME, K_HOME);
    add(SDLK_END, K_END);
    add(SDLK_PAGEUP, K_PGUP);
    add(SDLK_PAGEDOWN, K_PGDN);
    add(SDLK_INSERT, K_INSERT);
    // SDL numbers the keypad 1 to 9 and then 0, so 0 cannot join the loop below.
    add(SDLK_KP_0, K_KP_0);
    for (int i = 0; i < 9; ++i) add(SDLK_KP_1 + i, K_KP_1 + i);
    add(SDLK_KP_PERIOD, K_KP_PERIOD);
    add(SDLK_KP_DIVIDE, K_KP_SLASH);
    add(SDLK_KP_MULTIPLY, K_KP_ASTERISK);
    add(SDLK_KP_MINUS, K_KP_MINUS);
    add(SDLK_KP_PLUS, K_KP_PLUS);
    add(SDLK_KP_ENTER, K_KP_ENTER);
    add(SDLK_KP_EQUALS, K_KP_EQUALS);
    add(SDLK_RSHIFT, K_RSHIFT);
    add(SDLK_LSHIFT, K_LSHIFT);
    add(SDLK_RCTRL, K_RCTRL);
    add(SDLK_LCTRL, K_LCTRL);
    add(SDLK_RALT, K_RALT);
    add(SDLK_LALT, K_LALT);
    if (n != t.size()) throw "key table size";
    return t;
}();

uint64_t now_ms() { return ms_clock ? ms_clock() : SDL_GetTicks64(); }

// SDL's range is lopsided: 32767 gives 1, while -32768 gives slightly less than -1 and is clamped.
float axis_value(int v) { return std::clamp(static_cast<float>(v) / 32767.0f, -1.0f, 1.0f); }

int replier_refuses(PLAT_MSG *) { return -1000; }

// On a free slot this only clears state, so wrapper_exit can call it for every slot. Closing a
// controller also releases its joystick, hence the else.
void close_slot(int k) {
    PAD_SLOT &s = controller[k];
    if (s.gamepad) SDL_GameControllerClose(s.gamepad);
    else if (s.joystick) SDL_JoystickClose(s.joystick);
    s = PAD_SLOT{};
    // A pad that goes away keeps no held buttons or deflected axes.
    std::memset(&joy_state_[k], 0, sizeof joy_state_[k]);
}

int free_slot() {
    for (int k = 0; k < WRAPPER_PAD_SLOTS; ++k)
        if (!controller[k].gamepad && !controller[k].joystick) return k;
    return -1;
}

bool slot_has_gamepad(SDL_GameController *g) {
    for (auto &s : controller)
        if (s.gamepad == g) return true;
    return false;
}

bool slot_has_joystick(SDL_Joystick *j) {
    for (auto &s : controller)
        if (s.joystick == j) return true;
    return false;
}

// Opens device i into the first free slot unless a slot holds it already.
// Extra opens of a device already held only add a reference, so they are closed again.
void track_device(int i) {
    // A controller that fails to open falls through to the plain joystick path. So does one that
    // finds no free slot; there the search fails again and the joystick is closed.
    if (SDL_IsGameController(i)) {
        if (SDL_GameController *g = SDL_GameControllerOpen(i)) {
            // SDL returns the same pointer for a device that is already open, which is how a held
            // one is recognised.
            if (slot_has_gamepad(g)) {
                SDL_GameControllerClose(g);
                return;
            }
            int k = free_slot();
            if (k >= 0) {
                SDL_Joystick *j = SDL_GameControllerGetJoystick(g);
                controller[k] = PAD_SLOT{0, i, g, SDL_JoystickInstanceID(j), j};
                return;
            }
            SDL_GameControllerClose(g);
        }
    }
    SDL_Joystick *j = SDL_JoystickOpen(i);
    if (!j) return;
    int k = slot_has_joystick(j) ? -1 : free_slot();
    if (k < 0) {
        SDL_JoystickClose(j);
        return;
    }
    controller[k] = PAD_SLOT{0, i, nullptr, SDL_JoystickInstanceID(j), j};
}

bool slot_detached(const PAD_SLOT &s) {
    if (s.gamepad) return !SDL_GameControllerGetAttached(s.gamepad);
    if (s.joystick) return !SDL_JoystickGetAttached(s.joystick);
    return true;
}

void update_pad_slots() {
    int n = SDL_NumJoysticks();
    if (n < 0) n = 0;
    if (n > numcontrollers) {
        numcontrollers = n;
        // Goes over all devices, not just the new ones, as a new device's index is not known here;
        // track_device drops those already held.
        for (int i = 0; i < n; ++i) track_device(i);
    } else if (n < numcontrollers) {
        int upto = std::min(numcontrollers, static_cast<int>(WRAPPER_PAD_SLOTS));
        for (int k = 0; k < upto; ++k)
            if (slot_detached(controller[k])) close_slot(k);
        numcontrollers = n;
    }
    // Edges last one tick: drop every pressed and released bit the pump may have set.
    for (auto &pad : joy_state_)
        for (auto &b : pad.buttons) b &= static_cast<uint8_t>(~(INPUT_EVENT_PRESS | INPUT_EVENT_RELEASE));
    // Axes are read directly on each tick as well as through motion events, so a pad opened just
    // now shows its positions before it has sent an event.
    for (int k = 0; k < WRAPPER_PAD_SLOTS; ++k) {
        PAD_SLOT &s = controller[k];
        JOY_STATE &pad = joy_state_[k];
        if (s.gamepad) {
            for (int a = 0; a < 6; ++a)
                pad.axis[a] = axis_value(SDL_GameControllerGetAxis(s.gamepad, static_cast<SDL_GameControllerAxis>(a)));
        } else if (s.joystick) {
            // Axes beyond JOY_AXES are ignored. Raw axes 3 and 4 land on 2 and 3, and raw axis 2
            // on 4, which matches SDL's controller order; from 6 up the number is kept.
            int axes = std::min(SDL_JoystickNumAxes(s.joystick), static_cast<int>(JOY_AXES));
            for (int a = 0; a < axes; ++a)
                pad.axis[a < 6 ? joy_axis_slot[a] : a] = axis_value(SDL_JoystickGetAxis(s.joystick, a));
        }
    }
    // While text input is off SDL sends no SDL_TEXTINPUT, and typed characters would be lost.
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

// A device opened as a controller sends raw joystick events as well as controller events, under
// the same id. Asking for the kind gives null for the raw ones, so one press is not applied twice
// under two numberings. A device without a slot gives null too, so callers must check.
JOY_STATE *pad_of(SDL_JoystickID id, bool gamepad) {
    for (int k = 0; k < WRAPPER_PAD_SLOTS; ++k) {
        const PAD_SLOT &s = controller[k];
        if (!s.joystick || s.instance != id) continue;
        if ((s.gamepad != nullptr) != gamepad) return nullptr;
        return &joy_state_[k];
    }
    return nullptr;
}

void gamepad_button(const SDL_ControllerButtonEvent &e, bool down) {
    JOY_STATE *pad = pad_of(e.which, true);
    if (!pad || e.button >= JOY_BUTTONS) return;
    // As the keys: a button tapped within one tick keeps its press edge.
    uint8_t &b = pad->buttons[e.button];
    // Bit 2 is the held state, bits 1 and 4 are the edges. From 0 a press gives 3, and a release
    // in the same tick gives 5: the held bit is gone, the press edge is still there.
    b = down ? static_cast<uint8_t>(b | 3) : static_cast<uint8_t>((b & ~2) | 4);
    // The D-pad is mirrored into hat 0, so code that reads hats sees controllers and plain
    // joysticks alike.
    int8_t *hat = pad->hat[0];
    switch (e.button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: hat[1] = down ? -1 : 0; break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: hat[1] = down ? 1 : 0; break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: hat[0] = down ? -1 : 0; break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: hat[0] = down ? 1 : 0; break;
    default: break;
    }
}

void joystick_hat(const SDL_JoyHatEvent &e) {
    JOY_STATE *pad = pad_of(e.which, false);
    if (!pad || e.hat >= JOY_HATS) return;
    int8_t *hat = pad->hat[e.hat];
    hat[0] = 0;
    if (e.value == SDL_HAT_CENTERED) {
        hat[1] = 0;
        return;
    }
    // The value is a bit mask, so diagonals set both entries: up and left together are 9 and give
    // -1 in each.
    hat[1] = (e.value & SDL_HAT_UP) ? -1 : (e.value & SDL_HAT_DOWN) ? 1 : 0;
    hat[0] = (e.value & SDL_HAT_LEFT) ? -1 : (e.value & SDL_HAT_RIGHT) ? 1 : 0;
}

void window_event(const SDL_WindowEvent &e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        zov_settings.has_focus = 1;
        SDL_DisableScreenSaver();
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        zov_settings.has_focus = 0;
        SDL_EnableScreenSaver();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Stored before the calls below, because wrapper_reset_opengl_matrix(0, 0) takes its size
        // from here.
        display_w = e.data1;
        display_h = e.data2;
        zov_hooks.draw_reset();
        wrapper_reset_opengl_matrix(0, 0);
        if (fullscreen_ == 0 && displayWindow)
            SDL_SetWindowPosition(displayWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        break;
    default: break;
    }
}

// These keys produce no SDL_TEXTINPUT, so the key press itself carries the character. Other keys
// give 0 and leave their character to the text event; otherwise it would be typed twice.
int typed_char_of(int code) {
    switch (code) {
    case K_ENTER: return 13;
    case K_BS: return 8;
    case K_DEL: return 127;
    default: return 0;
    }
}

void pointer(int kind, int index, float x, float y) {
    INPUT_EVENT ie{};
    ie.kind = kind;
    ie.code = K_MOUSE;
    ie.index = index;
    ie.x = x;
    ie.y = y;
    input_add_event(&ie);
}

void handle_event(const SDL_Event &ev) {
    INPUT_EVENT ie{};
    switch (ev.type) {
    case SDL_QUIT: zov_quit(); break;
    case SDL_WINDOWEVENT: window_event(ev.window); break;
    case SDL_KEYDOWN:
        // Auto-repeat is dropped, as it would look like new presses of a key that is still down.
        if (ev.key.repeat) break;
        ie.kind = INPUT_EVENT_PRESS;
        ie.code = wrapper_key_code(ev.key.keysym.sym);
        ie.index = typed_char_of(ie.code);
        input_add_event(&ie);
        break;
    case SDL_KEYUP:
        ie.kind = INPUT_EVENT_RELEASE;
        ie.code = wrapper_key_code(ev.key.keysym.sym);
        input_add_event(&ie);
        break;
    case SDL_TEXTINPUT:
        // Takes single-byte text only, which means ASCII: an accented letter is two bytes or more
        // in UTF-8 and is dropped. The event's code stays 0 and index holds the character.
        if (ev.text.text[0] == 0 || ev.text.text[1] != 0) break;
        ie.kind = INPUT_EVENT_PRESS;
        ie.index = static_cast<unsigned char>(ev.text.text[0]);
        input_add_event(&ie);
        break;
    case SDL_MOUSEMOTION:
        pointer(INPUT_EVENT_MOTION, 0, static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // SDL counts buttons from 1, the input events from 0: left is 0, middle 1, right 2.
        pointer(ev.type == SDL_MOUSEBUTTONDOWN ? INPUT_EVENT_PRESS : INPUT_EVENT_RELEASE, ev.button.button - 1,
                static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
        break;
    case SDL_MOUSEWHEEL: pointer(INPUT_EVENT_PRESS, ev.wheel.y > 0 ? 3 : 4, 0, 0); break;
    case SDL_CONTROLLERAXISMOTION:
        if (JOY_STATE *pad = pad_of(ev.caxis.which, true); pad && ev.caxis.axis < JOY_AXES)
            pad->axis[ev.caxis.axis] = axis_value(ev.caxis.value);
        break;
    case SDL_CONTROLLERBUTTONDOWN: gamepad_button(ev.cbutton, true); break;
    case SDL_CONTROLLERBUTTONUP: gamepad_button(ev.cbutton, false); break;
    case SDL_JOYAXISMOTION:
        if (JOY_STATE *pad = pad_of(ev.jaxis.which, false); pad && ev.jaxis.axis < JOY_AXES)
            pad->axis[ev.jaxis.axis < 6 ? joy_axis_slot[ev.jaxis.axis] : ev.jaxis.axis] = axis_value(ev.jaxis.value);
        break;
    case SDL_JOYHATMOTION: joystick_hat(ev.jhat); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        if (JOY_STATE *pad = pad_of(ev.jbutton.which, false); pad && ev.jbutton.button < JOY_BUTTONS) {
            uint8_t &b = pad->buttons[ev.jbutton.button];
            if (ev.type == SDL_JOYBUTTONDOWN) b |= 3;
            else b = static_cast<uint8_t>((b & ~2) | 4);
        }
        break;
    default: break;
    }
}
}  // namespace

// --- life

int wrapper_init() {
    // With the slots empty and the count at 0, the first pump sees connected pads as new and opens
    // them.
    for (auto &s : controller) s = PAD_SLOT{};
    numcontrollers = 0;
    // Subsystems one at a time: a missing one (no display, no audio) must not stop the others.
    // Video first, while the process has one thread: the timer starts one, and X's
    // input-method set-up reads its compose table a character at a time through
    // stdio, which locks each read once there are two.
    static constexpr Uint32 systems[] = {SDL_INIT_VIDEO, SDL_INIT_TIMER, SDL_INIT_AUDIO, SDL_INIT_JOYSTICK,
                                         SDL_INIT_HAPTIC, SDL_INIT_GAMECONTROLLER, SDL_INIT_EVENTS};
    end_signal_ = 0;
    take_end_signals();
    // Has to come before the subsystems start, as SDL's event part may otherwise install its own
    // handlers for these signals and report them as SDL_QUIT.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (Uint32 s : systems)
        if (SDL_InitSubSystem(s) != 0) ERR_LOG(ERR_CODE_SURVIVED, "SDL_InitSubSystem");
    SDL_GameControllerEventState(SDL_ENABLE);
    plat_msg_init();
    plat_msg_set_replier(replier_refuses);
    init_ = 1;
    return 1;
}

void wrapper_exit() {
    // At the process's end the audio device is only silenced: SDL closes one, by
    // itself or in SDL_Quit, by waiting out two buffers of drain.
    const bool keep_audio = process_ending_ && wrapper_sound_leave_open();
    if (!keep_audio) zov_hooks.sound_exit();
    for (int k = 0; k < WRAPPER_PAD_SLOTS; ++k) close_slot(k);
    numcontrollers = 0;
    // The context goes before the window it was made for. Both are set to null, so a later
    // wrapper_set_graphics builds new ones.
    if (glContext) SDL_GL_DeleteContext(glContext);
    glContext = nullptr;
    if (displayWindow) SDL_DestroyWindow(displayWindow);
    displayWindow = nullptr;
    static constexpr Uint32 systems[] = {SDL_INIT_AUDIO, SDL_INIT_GAMECONTROLLER, SDL_INIT_JOYSTICK,
                                         SDL_INIT_VIDEO, SDL_INIT_EVENTS, SDL_INIT_TIMER};
    for (Uint32 s : systems)
        if (!keep_audio || s != SDL_INIT_AUDIO) SDL_QuitSubSystem(s);
    if (keep_audio) SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~SDL_INIT_AUDIO);  // what SDL_Quit would
    else SDL_Quit();
    init_ = 0;
}

void wrapper_set_process_ending(int flag) { process_ending_ = flag != 0; }

// --- window and GL context

int wrapper_set_graphics(int w, int h, int ignored, int mode) {
    (void)ignored;
    CHECK_OR_RETURN(w >= 0 && h >= 0, -1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
    if (mode >= 2) flags |= SDL_WINDOW_FULLSCREEN;
    else if (mode == 1) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (zov_settings.resize) flags |= SDL_WINDOW_RESIZABLE;

    SDL_Rect bounds;
    // If this fails, the last known desktop size stays, which is 0 at first; the check before
    // window creation then refuses a size taken from it.
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
        desktop_w = bounds.w;
        desktop_h = bounds.h;
    }
    display_w = w ? w : desktop_w;
    display_h = h ? h : desktop_h;
    // A window asked for without a size gets half the desktop: 0 by 0 on a 1920 by 1080 desktop
    // gives 960 by 540.
    if (mode <= 0 && (w == 0 || h == 0)) {
        display_w /= 2;
        display_h /= 2;
    }
    int new_mode = std::clamp(mode, 0, 2);

    // An existing window and its GL context are reused, and only size and mode change. Going from
    // fullscreen to windowed, the mode changes before the size; going the other way, after it.
    // Either way the size is set on a windowed window.
    if (displayWindow) {
        if (new_mode == 0) {
            SDL_SetWindowFullscreen(displayWindow, 0);
            SDL_SetWindowSize(displayWindow, display_w, display_h);
        } else {
            SDL_SetWindowSize(displayWindow, display_w, display_h);
            SDL_SetWindowFullscreen(displayWindow, new_mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
        }
    } else {
        CHECK_OR_RETURN(display_w > 0 && display_h > 0, -1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        // The GL attributes shape the window and context, so they are set before either is
        // created. Version 1.1 is enough for the fixed-function matrix calls used here.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
        displayWindow = SDL_CreateWindow(zov_app_name(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, display_w,
                                         display_h, flags);
        CHECK_OR_RETURN(displayWindow, -1);
        if (!glContext) glContext = SDL_GL_CreateContext(displayWindow);
        if (!glContext) {
            ERR_LOG(ERR_CODE_SURVIVED, "SDL_GL_CreateContext");
            // The window is dropped along with the failed context, because the branch above takes
            // an existing window to have one.
            SDL_DestroyWindow(displayWindow);
            displayWindow = nullptr;
            return -1;
        }
        SDL_SetWindowSize(displayWindow, display_w, display_h);
    }
    if (zov_settings.vsync) {
        // -1 asks for adaptive sync, which not every driver supports; ordinary sync is the
        // fallback.
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    CHECK_OR_RETURN(SDL_GL_MakeCurrent(displayWindow, glContext) == 0, -1);
    fullscreen_ = new_mode;
    // Creating or resizing a window sends no size event we could count on.
    zov_hooks.draw_reset();
    return 1;
}

int wrapper_set_fullscreen(int mode) {
    if ((fullscreen_ == 0) == (mode == 0)) return 1;
    return wrapper_set_graphics(display_w, display_h, 0, mode);
}

int wrapper_fullscreen() { return fullscreen_; }
int wrapper_display_w() { return display_w; }
int wrapper_display_h() { return display_h; }
int wrapper_desktop_w() { return desktop_w; }
int wrapper_desktop_h() { return desktop_h; }

void wrapper_set_display_size(int w, int h) {
    display_w = w;
    display_h = h;
}

SDL_Window *wrapper_window() { return displayWindow; }

void wrapper_flip_screen() {
    if (displayWindow) SDL_GL_SwapWindow(displayWindow);
}

// Lets callers draw in a w by h space stretched over the display: 640 by 360 on a 1280 by 720
// display scales by 2. Zero stands for the display size, so the scale is 1. The identity is loaded
// first, or the scales of successive calls would multiply.
void wrapper_reset_opengl_matrix(float w, float h) {
    if (!glContext) return;
    if (w == 0) w = static_cast<float>(display_w);
    if (h == 0) h = static_cast<float>(display_h);
    glLoadIdentity();
    glScalef(static_cast<float>(display_w) / w, static_cast<float>(display_h) / h, 1.0f);
}

void wrapper_set_window_title(const char *text) {
    if (displayWindow && text) SDL_SetWindowTitle(displayWindow, text);
}

void wrapper_show_cursor(int flag) { SDL_ShowCursor(flag ? SDL_ENABLE : SDL_DISABLE); }

// --- events and pads

void wrapper_handle_events() {
    if (!init_) return;
    // Runs before polling, so it clears the last tick's edges while those set by the loop below
    // last until the next pump.
    update_pad_slots();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) handle_event(ev);
    // Only wrapper_init clears the flag, so after a signal each pump asks to quit again.
    if (end_signal_) zov_quit();
}

int wrapper_end_signal() { return end_signal_; }

int wrapper_key_code(int32_t sym) {
    for (const KeyRow &r : key_rows)
        if (r.sym == sym) return r.code;
    return K_NONE;
}

int wrapper_joy_count() { return numcontrollers; }

JOY_STATE *wrapper_check_joy(int pad) {
    if (pad < 0 || pad >= WRAPPER_PAD_SLOTS) return nullptr;
    return &joy_state_[pad];
}

const char *wrapper_joy_name(int pad) {
    if (pad < 0 || pad >= WRAPPER_PAD_SLOTS || !controller[pad].joystick) return "???";
    const char *name = SDL_JoystickName(controller[pad].joystick);
    return name ? name : "???";
}

// Plain joysticks, buttons out of range and buttons SDL has no name for come out as "btn" and the
// number. The result sits in one shared buffer and is valid until the next call.
const char *wrapper_joy_button_name(int pad, int button) {
    const char *name = nullptr;
    if (pad >= 0 && pad < WRAPPER_PAD_SLOTS && controller[pad].gamepad && button >= 0 &&
        button < SDL_CONTROLLER_BUTTON_MAX)
        name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
    if (name) std::snprintf(button_name, sizeof button_name, "%.20s", name);
    else std::snprintf(button_name, sizeof button_name, "btn%d", button);
    return button_name;
}

int wrapper_load_joystick_mappings(const char *path) {
    CHECK_OR_RETURN(path, -1);
    FILE *f = file_open_read(path);  // the file layer's open never waits on a pipe
    // SDL_TRUE hands f over to rw, and the 1 in the last call makes SDL close rw. So f is closed
    // here only when no rw was made.
    SDL_RWops *rw = f ? SDL_RWFromFP(f, SDL_TRUE) : nullptr;
    if (!rw) {
        file_close(f);
        return -1;
    }
    return SDL_GameControllerAddMappingsFromRW(rw, 1);
}

// --- clock

double wrapper_get_seconds() { return static_cast<double>(static_cast<long double>(now_ms()) / 1000.0L); }

// Ticks since the clock's zero: 2500 ms at rate 60 gives 150. The unsigned casts make large counts
// wrap instead of sticking at the maximum, so 3000000000 becomes -1294967296 and differences taken
// modulo 2^32 stay right.
int32_t wrapper_get_ticks(float rate) {
    long double t = static_cast<long double>(now_ms()) * rate / 1000.0L;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sat_i64(static_cast<double>(t)))));
}

int wrapper_set_logic_rate(uint32_t rate) {
    (void)rate;
    return 0;
}

void wrapper_yield() { SDL_Delay(1); }

void wrapper_delay(double seconds) {
    // Negative and NaN input wait 0 ms, and fractions are cut, so 0.0155 s waits 15 ms.
    int64_t ms = sat_i64(seconds * 1000.0);
    SDL_Delay(static_cast<Uint32>(std::clamp<int64_t>(ms, 0, UINT32_MAX)));
}

// A null clock brings back SDL's own counter. Seconds and ticks both read through now_ms and
// switch together, while wrapper_delay and wrapper_yield still wait in real time.
void wrapper_set_ms_clock(WRAPPER_MS_CLOCK clock) { ms_clock = clock; }

// --- clipboard and the outside world

void wrapper_set_clipboard_text(const char *text) {
    if (text) SDL_SetClipboardText(text);
}

void wrapper_copy_data_to_clipboard(int kind, const char *text, int length) {
    (void)kind;
    (void)length;
    wrapper_set_clipboard_text(text);
}

// SDL allocates the text, and the caller releases it with SDL_free.
char *wrapper_clipboard_text() { return SDL_GetClipboardText(); }
int wrapper_is_clipboard_text() { return SDL_HasClipboardText() ? 1 : 0; }
int wrapper_copy_file_to_clipboard() { return -1; }

int wrapper_open_url(int ignored, const char *url) {
    (void)ignored;
    // The launcher takes the URL as its one argument; a leading '-' would read as an option.
    CHECK_OR_RETURN(url && url[0] && url[0] != '-', -1);
    return SDL_OpenURL(url);
}

// The caller owns the handle and has to wait on it or detach it; null means the thread could not
// be created.
SDL_Thread *wrapper_run_thread(int (*fn)(void *), void *data) { return SDL_CreateThread(fn, "zovthread", data); }

// --- optional platform calls

void wrapper_call_set_func(WRAPPER_CALL_FUNC fn) { wrapper_call_ex_func = fn; }

// Until a function is set this returns 0, and done is not called.
int wrapper_call_ex(const char *command, int count, const char **args, WRAPPER_CALL_DONE done) {
    return wrapper_call_ex_func ? wrapper_call_ex_func(command, count, args, done) : 0;
}

int wrapper_call() { return 0; }
int wrapper_tweet_start() { return -1; }
int wrapper_tweet_add_text(const char *) { return -1; }
int wrapper_tweet_add_url(const char *) { return -1; }
int wrapper_tweet_finish() { return -1; }
void wrapper_start_audio_stream() {}
void wrapper_stop_audio_stream() {}
