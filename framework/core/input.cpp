/*
 * Turns queued input records into per-tick state. input_add_event puts a record in a ring;
 * input_update_events drains it, sending K_MOUSE records to the pointer slots and the others to
 * the key tables, while presses also enter a second ring that is read newest first.
 * input_clear_events must come after the tick's logic and before the next drain, or the edges of
 * one tick run into the next. Nothing here locks, so queueing and draining need one thread or a
 * lock outside.
 */
#include "framework/core/input.h"

#include <cstring>

#include "framework/core/error.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"

uint8_t keys[K_COUNT];
uint8_t keyevent[K_COUNT];
MOUSE_STATE mouse_state[INPUT_POINTERS];
JOY_STATE joy_state_[INPUT_PADS];

const char *const keynames_[K_COUNT + 1] = {
    "NONE", "MOUSE", "UP", "DOWN", "LEFT", "RIGHT", "HOME", "END",
    "ENTER", "SPACE", "TAB", "ESC", "BS", "DEL",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "&", "*", "/", "+", "-", "=", "^", "~", "'", ",", ".",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "KP 0", "KP 1", "KP 2", "KP 3", "KP 4", "KP 5", "KP 6", "KP 7", "KP 8", "KP 9",
    "KP .", "KP /", "KP *", "KP -", "KP +", "KP ENTER", "KP =",
    "RSHIFT", "LSHIFT", "RCTRL", "LCTRL", "RALT", "LALT",
    "PGUP", "PGDN", "(", ")", "\\", "]", "[", "_", "INSERT",
    "K_COUNT",
};
static_assert(sizeof(keynames_) / sizeof(keynames_[0]) == K_COUNT + 1);

namespace {
// The queue the pump fills; contents survive input_init, positions do not.
INPUT_EVENT events[INPUT_RING_SIZE];
// Equal positions mean an empty queue, so one slot stays free and at most 1023 records wait.
int write_pos = 0;
int read_pos = 0;
// Typed-key ring; inkey is the newest entry.
INPUT_EVENT keybuf[INPUT_RING_SIZE];
int inkey = 0;
int keyspressed = 0;
INPUT_CALLBACK input_callback_ = nullptr;

inline int ring_next(int p) { return (p + 1) % INPUT_RING_SIZE; }
inline int ring_prev(int p) { return p == 0 ? INPUT_RING_SIZE - 1 : p - 1; }

void clear_typed(INPUT_EVENT &e) {
    e.code = 0;
    e.index = 0;
    e.spare = 0;
}

void apply_pointer(const INPUT_EVENT &e) {
    if (e.index < 0 || e.index >= INPUT_POINTERS) return;
    MOUSE_STATE &m = mouse_state[e.index];
    m.x = sat_i32(e.x);
    m.y = sat_i32(e.y);
    if (e.kind & INPUT_EVENT_PRESS) {
        m.down = 1;
        m.state |= INPUT_EVENT_PRESS;
    } else if (e.kind & INPUT_EVENT_RELEASE) {
        m.down = 0;
        m.state |= INPUT_EVENT_RELEASE;
    } else if (e.kind & INPUT_EVENT_MOTION) {
        // Motion is noted only in an empty state, since the assignment would wipe a press or
        // release of this tick.
        if (m.state == 0) m.state = INPUT_EVENT_MOTION;
    }
}

void apply_key(const INPUT_EVENT &e) {
    // Both edges of a tick stay: a key tapped within one tick still reads as pressed.
    if (e.kind == INPUT_EVENT_RELEASE) {
        keys[e.code] = 0;
        // A held key (2) gives 4 on release; one pressed and released in the same tick goes to 3,
        // then (3 & 1) | 4 = 5.
        if (e.code) keyevent[e.code] = static_cast<uint8_t>((keyevent[e.code] & INPUT_EVENT_PRESS) | INPUT_EVENT_RELEASE);
    } else if (e.kind & INPUT_EVENT_PRESS) {
        if (e.code) {
            keys[e.code] = 1;
            keyspressed++;
            keyevent[e.code] = static_cast<uint8_t>(3 | (keyevent[e.code] & INPUT_EVENT_RELEASE));
        }
        // A press with neither a code nor a character (a key with no code)
        // has nothing to read; in the ring it would read as the end of the
        // keys typed so far.
        if (e.code || e.index) {
            inkey = ring_next(inkey);
            keybuf[inkey] = e;
        }
    } else if (e.code) {
        keyevent[e.code] = static_cast<uint8_t>(e.kind);
    }
}

// Pops typed entries newest first until `field` gives a non-zero value.
template <typename F>
int pop_typed(F field) {
    int v = 0;
    // The bound ends the search when nothing matches: after 1024 steps inkey is back where it
    // began. Entries passed over are cleared too, so asking for a key code discards newer typed
    // characters that have none.
    for (int n = 0; n < INPUT_RING_SIZE && v == 0; ++n) {
        INPUT_EVENT &e = keybuf[inkey];
        v = field(e);
        clear_typed(e);
        inkey = ring_prev(inkey);
    }
    return v;
}
}  // namespace

int input_init() {
    std::memset(keys, 0, sizeof keys);
    std::memset(keyevent, 0, sizeof keyevent);
    write_pos = read_pos = 0;
    std::memset(mouse_state, 0, sizeof mouse_state);
    std::memset(joy_state_, 0, sizeof joy_state_);
    return 0;
}

int input_add_event(const INPUT_EVENT *e) {
    CHECK_OR_RETURN(e, -1);
    int next = ring_next(write_pos);
    // A full queue keeps what it holds and drops the newcomer.
    CHECK_OR_RETURN(next != read_pos, -1);
    events[write_pos] = *e;
    events[write_pos].tick = zov_ticks.load(std::memory_order_relaxed);
    write_pos = next;
    // The position wraps, so 0 is a success too; only -1 means the record was not queued.
    return write_pos;
}

void input_add_key_ascii(int character) {
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_PRESS;
    e.index = static_cast<int8_t>(character);
    input_add_event(&e);
    e.kind = INPUT_EVENT_RELEASE;
    input_add_event(&e);
}

int input_update_events() {
    int n = 0;
    while (read_pos != write_pos) {
        INPUT_EVENT e = events[read_pos];
        // Advanced before the callback runs, which may therefore queue more; those records are
        // drained in this same call.
        read_pos = ring_next(read_pos);
        // Codes index the key tables, so one out of range is dropped here, uncounted and unseen by
        // the callback.
        if (e.code < 0 || e.code >= K_COUNT) continue;
        n++;
        if (e.code == K_MOUSE) apply_pointer(e);
        else apply_key(e);
        if (input_callback_) input_callback_(&e);
    }
    return n;
}

void input_clear_events() {
    // A key still down goes from 3 to 2; one tapped within the tick has keys at 0 and goes to 0.
    for (int k = 0; k < K_COUNT; ++k) keyevent[k] = keys[k] == 1 ? 2 : 0;
    for (auto &m : mouse_state) m.state = 0;
    keyspressed = 0;
}

void input_reset() {
    input_clear_events();
    input_init();
}

int input_keyspressed() { return keyspressed; }

void input_set_callback(INPUT_CALLBACK cb) { input_callback_ = cb; }

int input_get_key() {
    return pop_typed([](const INPUT_EVENT &e) { return e.code; });
}

int input_get_key_ascii() {
    return pop_typed([](const INPUT_EVENT &e) { return e.index; });
}

// With the ring empty, out has code and character 0 but may still show the kind of an entry read
// earlier.
INPUT_EVENT *input_get_key_event(INPUT_EVENT *out) {
    CHECK_OR_RETURN(out, nullptr);
    *out = keybuf[inkey];
    input_drop_key();
    return out;
}

// Points into the ring itself, so popping or dropping the entry clears the code and character the
// caller sees.
INPUT_EVENT *input_peek_key_event() { return &keybuf[inkey]; }

void input_drop_key() {
    clear_typed(keybuf[inkey]);
    inkey = ring_prev(inkey);
}

void input_clear_key_events() { std::memset(keybuf, 0, sizeof keybuf); }

void input_clear_buffer() {
    inkey = 0;
    input_clear_key_events();
}

void input_clear_joy_events(int pad) {
    if (pad < 0 || pad >= INPUT_PADS) return;
    // Later buttons, the axes and the hats keep their values.
    std::memset(joy_state_[pad].buttons, 0, 20);
}

const char *input_name(int code) {
    if (code < 0 || code >= K_COUNT) return "INVALID";
    return keynames_[code];
}
