/*
 * Builds the tabbed team screen shown from a mission and runs the weapon swap grid on it, with one
 * column of slot buttons per member present. Each button carries its character in link and its
 * slot in id, and weapon_picker_btn handles its messages. A first click stores the button in
 * src_btn; a second one either toggles the preferred slot or swaps the two slots, moving some
 * ammunition along between characters. Laying out the grid drops a pending pick.
 */
#include "src/swapmeet.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/options.h"
#include "src/thing.h"
#include "src/weapons.h"

// Used before their definitions below.
static void swapmeet_tab_layout();
static void swapmeet_internal_layout_ex(int locked);
static void do_mission_options_state();
static void swapmeet_swap_weapon_slots_btn(BUTTON *first, BUTTON *second);

namespace {

// The first button of a pick, or null when none is pending.
BUTTON *src_btn = nullptr;
int last_tab = 0;
int32_t last_ = -1;  // tick of the last swapmeet_layout

CHARACTER *member(const BUTTON *b) { return b ? static_cast<CHARACTER *>(b->link) : nullptr; }
// Null when the character has no current thing id above 0; callers take that as having no body.
THING *member_thing(const CHARACTER *c) { return c && c->cur_thingid > 0 ? thing_get_active(c->cur_thingid) : nullptr; }

// Relies on CHARACTER keeping its slots as consecutive triples of int32_t from stackeda: slot 2
// starts 6 values on. The slot is not checked here, so callers check the range first.
int32_t *slot_triple(CHARACTER *c, int slot) { return &c->stackeda + 3 * slot; }

// A loot kind from a weapon byte: kinds beyond the loot table count as none.
int loot_kind(int kind) { return kind > 0 && kind < CHARA_LOOT_KINDS ? kind : 0; }

// A leader id outside 0 to 3 falls back to player 0, which keeps the index inside the four
// players.
THING *leader_thing() {
    const int p = game.leader_playerid >= 0 && game.leader_playerid < 4 ? game.leader_playerid : 0;
    return game.players[p];
}

void picker_click(BUTTON *b) {
    CHARACTER *c = member(b);
    if (!c) return;
    if (!src_btn) {
        src_btn = b;
        return;
    }
    // The same button twice is no swap: it clears the preference if this slot held it, and sets it
    // otherwise.
    if (src_btn == b) {
        if (!chara_clear_if_preferred_slot(c, b->id)) chara_set_preferred_slot(c, b->id);
        src_btn = nullptr;
        return;
    }
    // One no-drop slot is enough to refuse the pair, even within one character; the pick is
    // dropped, so the next click starts afresh.
    if (src_btn->tag || b->tag) {
        zov_beep(50);
        main_rumble_gui(5, 0.5f);
        src_btn = nullptr;
        return;
    }
    swapmeet_swap_weapon_slots_btn(src_btn, b);
    main_scroll_swap(src_btn, b);
    src_btn = nullptr;
}

// Bit 3 of the tick count gives 8 ticks off, then 8 on: ticks 0 to 7 are dark, 8 to 15 lit.
bool blinking(const BUTTON *b) { return b == src_btn && (zov_ticks.load() & 8); }

// dy is given before scaling: 4 at a global_scale of 2 moves the pen by 8. A scale of 0 or less
// counts as 1.
void plot_at_centre(const BUTTON *b, double dy) {
    const double gs = global_scale > 0 ? global_scale : 1;
    turtle_set_pos_unscaled(b->x + b->x_offset, b->y + b->y_offset + dy * gs);
}

// Draws with the shared turtle, so each path that moves or tints it puts the saved one back before
// leaving.
void picker_caption(BUTTON *b) {
    CHARACTER *c = member(b);
    if (!c) return;
    const TURTLE saved = turtle;
    const double gs = global_scale > 0 ? global_scale : 1;
    const int slot = b->id;
    // w is what the slot holds and u what would be used from it. With w 0 and u set, the
    // character's default weapon is shown instead.
    const int w = chara_slot_weapon(c, slot);
    const int u = chara_used_weapon(c, slot);
    const bool hover = b->highlighted && main_is_cursor_hover(b);
    // The preference is stored one up, so slot 0 is kept as 1. The preferred slot gets the mark at
    // full alpha and a hovered one at a quarter; a slot that can't be preferred gets it in dark
    // grey.
    if (c->ai.prefer_weapon_slot == slot + 1 || hover) {
        turtle_set_pos_unscaled(b->x + b->x_offset - b->hit_hw + 8 * gs, b->y + b->y_offset - b->hit_hh + 8 * gs);
        const float grey = chara_is_usable_as_preferred(c, slot) ? 1.0f : 0.25f;
        turtle_set_rgba(grey, grey, grey, c->ai.prefer_weapon_slot == slot + 1 ? 1.0f : 0.25f);
        plot_text("\265", 1);
        turtle = saved;
    }
    if (b->tag) turtle_set_rgb(0.5f, 0.5f, 1);
    if (u == 0) {
        plot_at_centre(b, 0);
        plot_text("NONE", 1);
        turtle = saved;
        return;
    }
    const WEAPON_INFO *wi = weapon_info(u);
    const bool default_shown = w == 0;
    if (!default_shown) {
        const int s = chara_weapon_stack(c, slot);
        // Ammunition wins over fuel; k stays 0 when the weapon takes neither, and then no loot
        // count is shown.
        const int k = loot_kind(wi->ammo_type) ? loot_kind(wi->ammo_type) : loot_kind(wi->fuel_type);
        const char *colour = s > 0 ? "\360" : "\363\367";
        const char *text = nullptr;
        // Charges show even at 0, as a number or as the word empty. Otherwise a stack of 2 or more
        // shows its size, and a smaller one the character's whole supply of that loot.
        if (wi->stack_as_charges) {
            text = wi->stack_no_show ? main_stextf("\275 %s%s", colour, s < 1 ? "empty" : "")
                                     : main_stextf("\275 %s%d", colour, s);
        } else if (s >= 2) {
            text = main_stextf("  %d", s);
        } else if (k) {
            text = main_stextf("%s %d", game_loot_name(k), chara_loot_amt(c, k));
        }
        if (text) {
            plot_at_centre(b, 4);
            plot_text(text, 1);
        }
    }
    // A default weapon with no sprite of its own, or just the base one, is drawn as its name
    // alone.
    const bool name_only = default_shown && (wi->spriteid == 0 || wi->spriteid == weapons_base_id);
    if (!name_only) {
        SPRITE *spr = sprite_get(wi->spriteid);
        plot_at_centre(b, 0);
        turtle_set_angle(90);
        // The sprite is plotted twice: in black as a shadow, then one scaled unit aside in the
        // colour kept in pen, which still holds the no-drop tint.
        const TURTLE pen = turtle;
        turtle_set_rgb(0, 0, 0);
        main_sprite_batch_plot(spr, 0, 0);
        turtle = pen;
        turtle_trans(-gs, gs);
        main_sprite_batch_plot(spr, 0, 0);
        turtle_set_angle(0);
    }
    if (default_shown) {
        plot_at_centre(b, name_only ? 0 : 4);
        turtle_set_rgb(1, 1, 0);
        plot_text(wi->name, 1);
    }
    turtle = saved;
}

}  // namespace

// Setting last_ back to -1 also lets the next layout run within a tick that already had one.
void swapmeet_reset() {
    src_btn = nullptr;
    last_tab = 0;
    last_ = -1;
}

BUTTON *swapmeet_src_btn() { return src_btn; }
int swapmeet_last_tab() { return last_tab; }

void swapmeet_layout() {
    // A second call in the same tick returns at once, so the tabs are not built twice.
    if (zov_ticks.load() == last_) return;
    last_ = zov_ticks.load();
    game_set_resume_pause(SWAPMEET_RESUME_TICKS);
    main_pause_dingle();
    // Copied before the tab screen is given the address of last_tab, so the choice survives
    // anything written there while the tabs are rebuilt.
    const int keep = last_tab;
    main_tabscreen_start();
    main_tabscreen_add_tab("Team", team_char_team_layout);
    main_tabscreen_add_tab("Swap Meet", swapmeet_tab_layout);
    main_tabscreen_add_tab("Status", team_char_stats_layout);
    main_tabscreen_set_exitfunc(do_mission_options_state);
    main_tabscreen_store_last_tab(&last_tab);
    main_tabscreen_layout_ex(1);
    if (main_tabscreen_exit_btn) main_tabscreen_exit_btn->text = "\215";
    main_tabscreen_select_tab(keep);
    // Read back rather than copied from keep, so last_tab matches the tab really selected.
    last_tab = main_tabscreen_selected();
    main_set_default_back_button(main_tabscreen_start_btn);
}

// The slot grid
static void swapmeet_tab_layout() { swapmeet_internal_layout_ex(0); }
// The same grid with every button disabled, so weapon_picker_btn ignores clicks for picking.
void swapmeet_tab_locked() { swapmeet_internal_layout_ex(1); }

// Pops this screen before switching to the options, and has them return to the running mission
// instead.
static void do_mission_options_state() {
    main_state_pop();
    main_options_set_return_override(&game_running_mission_state);
    main_state_switch(&options_state);
}

static void swapmeet_internal_layout_ex(int locked) {
    const int n = team_count_loc_ex(LOCATION_MISSION, 1);
    // The buttons are about to be rebuilt, and a pick kept from before would point at an old one.
    src_btn = nullptr;
    main_tabscreen_blank_tab_layout();
    button_set_layout(4, 3);
    main_tabscreen_tabbox_shrink();
    THING *leader = leader_thing();
    for (int i = 0; i < n; ++i) {
        CHARACTER *c = chara_get(team_at_loc(i, LOCATION_MISSION));
        if (!c) continue;
        THING *t = member_thing(c);
        // A member without a body on the map lists from slot 0, and cannot swap.
        const int m = chara_slot_max(c);
        const int u = t ? t->weapon_slot_using : 0;
        const bool away = !t || game_is_human_absent_ex(t, leader, SWAPMEET_ABSENT_TILES);
        float rgb[3];
        // Hues lie 90 degrees apart: members 0 to 3 get 0, 90, 180 and 270.
        calc_hsv_to_rgb(rgb, 90.0f * static_cast<float>(i), 0.5f, 0.5f);
        for (int j = 0; j < m; ++j) {
            // The slot in hand comes first and the rest wrap round: with slot 2 of 4 in use the
            // rows are 2, 3, 0, 1.
            const int slot = (u + j) % m;
            // Centres the columns on 1.5: two members stand at 1 and 2, four at 0 to 3.
            BUTTON *b = button_ex(static_cast<float>(i) + 2 - static_cast<float>(n) / 2, static_cast<float>(j), slot,
                                  nullptr, weapon_picker_btn);
            if (!b) continue;
            b->link = c;
            b->tag = chara_is_nodrop_slot(c, slot);
            b->backing = SWAPMEET_BACKING;
            b->bg = {rgb[0], rgb[1], rgb[2], b->bg.a};
            // Members who are dead, without a body or too far from the leader can be looked at but
            // not picked.
            b->disabled = locked || away || c->health <= 0;
        }
    }
    team_layout_char_panel_ex(1, 0, 2);
}

int32_t weapon_picker_btn(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    CHARACTER *c = member(b);
    switch (msg) {
    case BUTTON_MSG_UPDATE:
        // Refreshed on each update, because a swap changes what the slot holds while the button
        // stays.
        if (c) b->tag = chara_is_nodrop_slot(c, b->id);
        // Any offset shrinks by a quarter per update, 16 to 12 to 9, so a displaced button glides
        // home; a running rumble holds this off.
        if (gui_rumble == 0) b->x_offset *= 0.75f, b->y_offset *= 0.75f;
        b->backing = blinking(b) ? SWAPMEET_BACKING_BLINK : SWAPMEET_BACKING;
        if (b == src_btn) b->highlighted = blinking(b);
        return main_btn_framed(b, msg);
    case BUTTON_MSG_CLICK:
        if (!b->disabled) picker_click(b);
        return main_btn_framed(b, msg);
    case BUTTON_MSG_BACKING: {
        // The tints last for this one drawing, and the member's colour is put back after. Later
        // ones win: gold for a default weapon, black for no-drop, yellow for the blinking pick.
        const BUTTON_RGBA saved = b->bg, saved_hi = b->hi_bg;
        if (c && chara_slot_weapon(c, b->id) == 0 && chara_used_weapon(c, b->id) != 0) b->bg = {0.6f, 0.5f, 0.1f, b->bg.a};
        if (b->tag && !b->highlighted) b->bg = {0, 0, 0, b->bg.a};
        if (blinking(b)) b->bg = b->hi_bg = {1, 1, 0, b->bg.a};
        // The list set the pen from the plain colour before this message: a tint must go on the pen.
        if (!b->disabled && !b->highlighted) turtle.r = b->bg.r, turtle.g = b->bg.g, turtle.b = b->bg.b;
        const int32_t r = main_btn_framed(b, msg);
        b->bg = saved;
        b->hi_bg = saved_hi;
        return r;
    }
    case BUTTON_MSG_CAPTION:
        picker_caption(b);
        return 1;
    default:
        return main_btn_framed(b, msg);
    }
}

static void swapmeet_swap_weapon_slots_btn(BUTTON *first, BUTTON *second) {
    CHARACTER *A = member(first), *B = member(second);
    if (!A || !B) return;
    const int a = first->id, b = second->id;
    if (a < 0 || a >= chara_slot_max(A) || b < 0 || b >= chara_slot_max(B)) return;
    // No-drop slots may not pass between characters; within one character this check lets them
    // move.
    if (A != B && (chara_is_nodrop_slot(A, a) || chara_is_nodrop_slot(B, b))) return;
    // Works out the rounds that go with the first weapon, at most one full load: with ammo_max 30,
    // a supply of 100 gives 30 and one of 12 gives 12. It must come before the exchange, while
    // slot a still holds that weapon.
    int kind = 0, carried = 0;
    if (const int W = chara_slot_weapon(A, a)) {
        const WEAPON_INFO *wi = weapon_info(W);
        if (loot_kind(wi->ammo_type)) {
            kind = loot_kind(wi->ammo_type);
            carried = std::min(wi->ammo_max, chara_loot_amt(A, kind));
        } else if (loot_kind(wi->fuel_type)) {
            kind = loot_kind(wi->fuel_type);
            carried = std::min(wi->fuel_max, chara_loot_amt(A, kind));
        }
    }
    // A negative amount would turn the transfer round.
    carried = std::max(carried, 0);
    int32_t *x = slot_triple(A, a), *y = slot_triple(B, b);
    for (int k = 0; k < 3; ++k) std::swap(x[k], y[k]);
    // Character to character: the rounds are neither found loot nor lost on a receiver without a body.
    if (carried && A != B) {
        chara_add_loot(A->id, kind, -carried);
        chara_add_loot(B->id, kind, carried);
    }
    // The slot number in use is unchanged but may now hold another weapon, so the switch to it is
    // made again. For a swap within one character this runs twice on the same body.
    for (CHARACTER *c : {A, B})
        if (THING *t = member_thing(c)) {
            t->cooldown = 10;
            human_switch_to_weapon(t, t->weapon_slot_using);
        }
}
