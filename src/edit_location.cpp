/*
 * Runs the plane of boxes as a full-screen state. Entering pauses the game, sets up the node
 * editor and puts the camera on its view target; each update handles the wheel and moves the
 * camera towards that target before the node editor runs; leaving lifts the pause.
 */
#include "src/edit_location.h"

#include <algorithm>

#include "framework/core/draw.h"
#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/node_editor.h"
#include "src/sounds.h"

namespace {

void enter() {
    main_pause(1);
    node_editor_init();
    node_editor_layout();
    camera.x = node_editor.view_target.x;
    camera.y = node_editor.view_target.y;
}

void zoom(float by, float pitch) {
    // At 0.25 a notch, four notches cross the whole range; at either end the zoom stays put and
    // only the sound plays.
    node_editor.zoom_level = std::clamp(node_editor.zoom_level + by, 0.0f, 1.0f);
    sound_pip(pitch, 5);
}

void update() {
    if (keydown(K_E)) {
        main_state_switch(state_last());
        return;
    }
    // The wheel arrives as presses of pointer slots 3 (up) and 4 (down).
    if (mouse_state[3].state & INPUT_EVENT_PRESS) zoom(0.25f, 2.0f);
    if (mouse_state[4].state & INPUT_EVENT_PRESS) zoom(-0.25f, 1.0f);
    if (main_update_with_buttons(1)) node_editor_layout();
    main_update_camera(node_editor.view_target.x, node_editor.view_target.y, 0.75f, 0.75f, 0);
    node_editor_update();
}

void render() {
    draw_clear(0.125f, 0.125f, 0.125f);
    turtle_set_angle(0);
    turtle_set_scale(global_scale, global_scale);
    node_editor_render();
    main_sprite_batches_draw_ex(1);
}

void leave() { main_pause(0); }

}  // namespace

STATE edit_state = {enter, update, render, leave};
