/*
 * Keeps the game paused while this state is active: main_pause(1) on entry is matched by
 * main_pause(0) on leaving, which also sets the resume delay.
 */
#include "src/pause.h"

#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "src/game_tick.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/team.h"

namespace {

void pause_enter() { main_pause(1); }

void pause_update() {
    main_update_with_buttons(1);
    team_update_weapon_loot_string();
}

void pause_render() {
    // Restoring the turtle before main_buttons_draw keeps the grey tint and scale off the buttons.
    const TURTLE saved = turtle;
    turtle_set_scale(global_scale, global_scale);
    turtle_set_rgb(0.5f, 0.5f, 0.5f);
    main_state_render_stack_bottom();
    turtle = saved;
    main_buttons_draw();
    main_sprite_batches_draw();
}

void pause_leave() {
    main_pause(0);
    game_set_resume_pause(PAUSE_RESUME_TICKS);
}

}  // namespace

STATE pause_state = {pause_enter, pause_update, pause_render, pause_leave};
