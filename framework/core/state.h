// Screen states: records of four hooks; switching leaves the old state and enters the new.
#pragma once

// A screen state. Static records owned by the modules that define them; any hook may be null.
struct STATE {
    void (*enter)();
    void (*update)();
    void (*render)();
    void (*leave)();
};

// --- switching
STATE *state_switch(STATE *s);  // leave current, enter s; null does nothing; returns the current state
void state_set(STATE *s);       // makes s current without calling any hook; null does nothing
STATE *state_current();
STATE *state_last();

// --- running the current state's hooks (when not null)
void state_update();
void state_render();

// Back to the built-in do-nothing state with no last state.
void state_init();
