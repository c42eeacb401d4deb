// Input queues: the platform pump queues records, each logic tick turns them into
// key, pointer and typed-key state. Press and release bits last exactly one tick.
#pragma once
#include <cstdint>

enum {
    INPUT_EVENT_PRESS = 1,
    INPUT_EVENT_MOTION = 2,
    INPUT_EVENT_RELEASE = 4,
};

// Key codes. Names in keynames_ / input_name.
enum {
    K_NONE = 0, K_MOUSE, K_UP, K_DOWN, K_LEFT, K_RIGHT, K_HOME, K_END,
    K_ENTER, K_SPACE, K_TAB, K_ESC, K_BS, K_DEL,
    K_0, K_1, K_2, K_3, K_4, K_5, K_6, K_7, K_8, K_9,
    K_AMPERSAND, K_ASTERISK, K_SLASH, K_PLUS, K_MINUS, K_EQUALS, K_CARET, K_TILDE,
    K_QUOTE, K_COMMA, K_PERIOD,
    K_F1, K_F2, K_F3, K_F4, K_F5, K_F6, K_F7, K_F8, K_F9, K_F10, K_F11, K_F12,
    K_A, K_B, K_C, K_D, K_E, K_F, K_G, K_H, K_I, K_J, K_K, K_L, K_M,
    K_N, K_O, K_P, K_Q, K_R, K_S, K_T, K_U, K_V, K_W, K_X, K_Y, K_Z,
    K_KP_0, K_KP_1, K_KP_2, K_KP_3, K_KP_4, K_KP_5, K_KP_6, K_KP_7, K_KP_8, K_KP_9,
    K_KP_PERIOD, K_KP_SLASH, K_KP_ASTERISK, K_KP_MINUS, K_KP_PLUS, K_KP_ENTER, K_KP_EQUALS,
    K_RSHIFT, K_LSHIFT, K_RCTRL, K_LCTRL, K_RALT, K_LALT,
    K_PGUP, K_PGDN, K_LPAREN, K_RPAREN, K_BACKSLASH, K_RBRACKET, K_LBRACKET, K_UNDERSCORE,
    K_INSERT,
    K_COUNT
};
static_assert(K_A == 47 && K_Z == 72 && K_KP_0 == 73 && K_RSHIFT == 90 && K_INSERT == 104 && K_COUNT == 105);

enum {
    INPUT_RING_SIZE = 1024,
    INPUT_POINTERS = 20,
    INPUT_PADS = 8,
    JOY_AXES = 16,
    JOY_BUTTONS = 104,
    JOY_HATS = 9,
};

// One input record, as queued by the pump and kept in the typed-key ring.
struct INPUT_EVENT {
    int32_t kind;   // INPUT_EVENT_ bits
    int32_t code;   // K_ code; K_MOUSE for pointers; 0 for a typed character
    int32_t index;  // pointer slot, or the character of a key or text record
    int32_t spare;  // always 0
    float x, y;     // pointer position in window pixels
    int32_t tick;   // zov_ticks when queued
};
static_assert(sizeof(INPUT_EVENT) == 28);

// One pointer slot: 0 left, 1 middle, 2 right, 3 and 4 extra buttons or the wheel.
struct MOUSE_STATE {
    int32_t x, y;
    int32_t state;  // INPUT_EVENT_ bits seen this tick
    int32_t down;   // 1 from a press to its release
};

// One pad record, fed by pad slot k of the platform layer.
struct JOY_STATE {
    float axis[JOY_AXES];          // -1..1: left x, left y, right x, right y, left trigger, right trigger...
    uint8_t button_count;          // nothing sets it
    uint8_t buttons[JOY_BUTTONS];  // bit 0 pressed this tick, bit 1 held, bit 2 released this tick
    int8_t hat[JOY_HATS][2];       // x, y each -1, 0 or 1; a controller's d-pad is hat 0
};
static_assert(sizeof(JOY_STATE) == 188);

// Per-tick tables; zeroed by input_init.
extern uint8_t keys[K_COUNT];       // 1 while down
extern uint8_t keyevent[K_COUNT];   // bit 0 pressed this tick, bit 1 held, bit 2 released this tick
extern MOUSE_STATE mouse_state[INPUT_POINTERS];
extern JOY_STATE joy_state_[INPUT_PADS];
extern const char *const keynames_[K_COUNT + 1];

typedef void (*INPUT_CALLBACK)(INPUT_EVENT *e);

// --- life and the tick
int input_init();            // zeroes the tables and the queue positions (not the typed-key ring)
int input_update_events();   // drains the queue into the tables; returns records processed
void input_clear_events();   // end of tick: presses become holds, edges and pointer states drop
void input_reset();          // input_clear_events then input_init

// --- queueing (the platform pump)
int input_add_event(const INPUT_EVENT *e);  // new write position; -1 when the queue is full (record dropped)
void input_add_key_ascii(int character);     // a press and a release of a typed character
void input_set_callback(INPUT_CALLBACK cb);  // called with each processed record
int input_keyspressed();                     // keys pressed during this tick

// --- typed-key ring, read newest first
int input_get_key();          // pops entries until one has a code; 0 when none
int input_get_key_ascii();    // the same on the character
INPUT_EVENT *input_get_key_event(INPUT_EVENT *out);  // pops the newest entry into out
INPUT_EVENT *input_peek_key_event();
void input_drop_key();
void input_clear_key_events();  // zeroes every entry, position kept
void input_clear_buffer();      // zeroes every entry and the position

// --- pads and names
void input_clear_joy_events(int pad);  // zeroes button bytes 0..19 of pad 0..7
const char *input_name(int code);      // "INVALID" outside 0..104
