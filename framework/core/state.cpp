/*
 * Holds the current and previous screen state in file-level pointers and forwards each update and
 * render to the current one.
 */
#include "framework/core/state.h"

namespace {
STATE null_state = {nullptr, nullptr, nullptr, nullptr};
// Never null, since setters ignore null; callers test only the hook.
STATE *current = &null_state;
STATE *last = nullptr;
}  // namespace

void state_init() {
    current = &null_state;
    last = nullptr;
}

STATE *state_switch(STATE *s) {
    if (!s) return current;
    if (current->leave) current->leave();
    // The leave hook may itself have switched; compare with what is current now.
    if (current != s) last = current;
    // Assigned before enter runs, so a switch made inside enter stands and is what gets returned.
    current = s;
    if (s->enter) s->enter();
    return current;
}

void state_set(STATE *s) {
    if (s) current = s;
}

STATE *state_current() { return current; }
STATE *state_last() { return last; }

void state_update() {
    if (current->update) current->update();
}

void state_render() {
    if (current->render) current->render();
}
