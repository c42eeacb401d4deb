// The pre-mission screen: the party's tabs over the road, the load-up, and
// the scripts' consent before the countdown into the mission.
#include "src/popup.h"

#include "framework/core/error.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/scripting.h"
#include "src/team.h"

// Used before its definition below.
static void premission_countdown();

namespace {

int countdown = 0;          // ticks left before the segue; 0 not started
int32_t checked_tick = -1;  // the tick the go check last ran

void after_layout() {
    if (BUTTON *b = main_tabscreen_start_btn) cursors_reset_nearest(b->x + b->x_offset, b->y + b->y_offset);
    main_set_default_back_button(nullptr);
}

void premission_layout() {
    main_tabscreen_start();
    main_tabscreen_add_tab("Equip", team_char_equip_layout);
    main_tabscreen_add_tab("Role", team_char_role_layout);
    main_tabscreen_add_tab("Status", team_char_stats_layout);
    main_tabscreen_set_startfunc(premission_countdown);
    main_tabscreen_layout();
    after_layout();
}

void fill_ammo() {
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot) {
        const int id = team_slot_char(slot);
        if (!id) continue;
        CHARACTER *chara = chara_get(id);
        if (!chara) {
            ERR_LOG(ERR_CODE_SURVIVED, "chara");
            continue;
        }
        if (chara->health > 0 && chara->party) chara_weapons_loadup(chara);
    }
}

void premission_enter() {
    countdown = 0;
    checked_tick = -1;
    premission_layout();
    fill_ammo();
}

void premission_update() {
    team_update_weapon_loot_string();
    if (countdown > 0) {
        if (--countdown == 0) game_segue_to_mission();
        else main_update_with_buttons(0);
        return;
    }
    if (main_update_with_buttons(1)) {
        main_tabscreen_layout();
        after_layout();
    }
    main_particles_update();
    if (main_is_paused()) return;
    if (main_check_start_button(0)) premission_countdown();
}

void premission_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    const TURTLE saved = turtle;
    main_state_render_stack();
    turtle = saved;
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

STATE premission_state = {premission_enter, premission_update, premission_render, nullptr};

void premission_reset() {
    countdown = 0;
    checked_tick = -1;
}

// The start command both clicks the start arrow and reaches the update's own
// check: one check a tick, none once the countdown runs.
static void premission_countdown() {
    const int32_t now = zov_ticks.load();
    if (countdown > 0 || checked_tick == now) return;
    checked_tick = now;
    session.premission_check = 0;
    script_do_event(MAIN_EVENT_PREMISSION_CHECK);
    if (!session.premission_check) return;
    countdown = PREMISSION_COUNTDOWN;
    game_wipe(PREMISSION_WIPE);
}

int premission_countdown_left() { return countdown; }
