// The generic pop-up: a layout function's buttons over the frozen, dimmed
// bottom state of the stack.
#include "src/popup.h"

#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"

namespace {

void (*layout_func)() = nullptr;  // the layout of the pop-up on top

void layout() {
    main_buttons_start();
    if (layout_func) layout_func();
}

void popup_enter() { layout(); }

// The states beneath stand still: only the shell's frame work runs.
void popup_update() {
    if (main_update_with_buttons(1)) layout();
}

void popup_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    const TURTLE saved = turtle;
    turtle.r *= 0.5f, turtle.g *= 0.5f, turtle.b *= 0.5f;
    main_state_render_stack_bottom();
    turtle = saved;
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

STATE popup_state = {popup_enter, popup_update, popup_render, nullptr};

void popup_reset() { layout_func = nullptr; }

void main_push_popup_state(void (*fn)()) {
    layout_func = fn;
    main_state_push(&popup_state);
}

void (*popup_layout_func())() { return layout_func; }
