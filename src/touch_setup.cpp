#include "src/touch_setup.h"

#include "framework/core/state.h"
#include "framework/extras/buttons.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/options.h"

namespace {

void touch_enter() { touch_setup_layout(); }

void touch_update() {
    if (main_update_with_buttons(4)) touch_setup_layout();
}

void touch_render() {
    main_draw_clear(0, 0, 0);
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

STATE touch_setup_state = {touch_enter, touch_update, touch_render, nullptr};

void touch_setup_reset() {}

void touch_setup_layout() {
    main_buttons_start();
    const bool over_options = main_state_index() > 0 && main_state_stack_at(main_state_index() - 1) == &options_state;
    BUTTON *nav = main_common_page_setup("TOUCH CONTROLS", over_options ? nullptr : &options_state);
    if (nav) cursors_reset_nearest(nav->x, nav->y);
}
