// The party on screen: hearts, head buttons, the character and road panels,
// the loot lines, the team tab screens and their pages.
#include "src/humans.h"
#include "src/team.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/road.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/options.h"
#include "src/popup.h"
#include "src/regiondef.h"
#include "src/screen_utils.h"
#include "src/weapons.h"
#include "src/sounds.h"
#include "src/swapmeet.h"
#include "src/thing.h"

// Used before their definitions below.
static int32_t btn_radio_orders(BUTTON *b, int32_t msg);
static void do_driving_options_state();
static int32_t team_btn_char_background(BUTTON *b, int32_t msg);
static int32_t team_btn_char_stats(BUTTON *b, int32_t msg);
static int32_t team_btn_fuelgauge(BUTTON *b, int32_t msg);
static int32_t team_btn_speedometer(BUTTON *b, int32_t msg);
static int32_t team_btn_walkin(BUTTON *b, int32_t msg);
static void team_car_info_layout();
static void team_char_loot_layout();
static int32_t team_char_loot_panel(BUTTON *b, int32_t msg);
static int32_t team_loot_orders_panel(BUTTON *b, int32_t msg);

// Shown directly by team_btn_weapon_desc, which points its button at this buffer, so whatever is
// written here appears without a new layout.
char team_weapon_info_text[TEAM_TEXT_SIZE];
char team_chara_weapon_info_text[TEAM_TEXT_SIZE];

namespace {

// The info button last clicked. team_btn_char_info compares it with each button's own address to
// decide the highlight, so it must be cleared or replaced when the buttons are laid out afresh.
BUTTON *selected_button = nullptr;
int old_selected = -1;         // the character the Status page was built for
int last_tab = -1;             // the road team screens' last tab
int mission_trunk_tab = 2;     // the mission trunk screen's, so it first opens on Trunk
// The car's loot as one line, empty when the trunk holds none of the listed kinds.
// team_update_weapon_loot_string refills it, and the pages call that first before they read it.
char loot_summary[TEAM_TEXT_SIZE];
// Scratch text for the panel captions. It is filled and plotted at once, so one caption may use it
// twice in a row.
char loot_panel_text[1024];
THING scratch_thing;

// Button sizes are divided by this to get the unscaled units the turtle moves in. The fallback of
// 1 keeps a scale not yet set from causing a division by zero.
double gs() { return global_scale > 0 ? global_scale : 1.0; }

// Puts the whole turtle back, position and colour, so that several glyphs can be stacked on the
// same spot.
void plot_glyph(int code) {
    const TURTLE saved = turtle;
    glyphs_plot_char(&font6x8, static_cast<char>(code), 0);
    turtle = saved;
}

// "%c%d " per kind with an amount, kinds 0..6.
void loot_line(const int32_t *loot, char *out, int size) {
    // n is the length so far. snprintf returns the length it wanted, not what it wrote, so n is
    // held to size - 1; once the buffer is full, further kinds write only the terminator.
    int n = 0;
    out[0] = 0;
    for (int k = 0; k < LOOT_JUNK && n < size; ++k) {
        if (!loot[k]) continue;
        const int w = std::snprintf(out + n, static_cast<size_t>(size - n), "%c%d ",
                                    static_cast<char>(game_loot_stat_icon(k)), loot[k]);
        if (w < 0) break;
        n = std::min(size - 1, n + w);
    }
}

// The leader gets 148 whatever else holds. For the others the test groups as (party > 0 or no rest
// in the region), giving 150, and 149 only when neither is true.
int role_glyph(const CHARACTER *c) {
    if (chara_id(c) == game.leader_charid) return 148;
    return c->party > 0 || region_no_rest() ? 150 : 149;
}

// The heart of a head button or the card, blinking while the character is injured.
void injured_heart(const CHARACTER *c) {
    // The mask is zero for ticks 0 to 7 of every 32, so at health 1 the heart is gone for a
    // quarter of the time. Any other health is drawn steadily.
    if (c->health == 1 && !(zov_ticks.load() & 24)) return;
    team_plot_stat_heart(c->health, chara_effective_stat(c, STAT_VITALITY));
}

// The head button drawing; role: the role glyph in place of the smiley.
void draw_head_button(BUTTON *b, const CHARACTER *c, bool role) {
    const TURTLE saved = turtle;
    const double hw = b->hit_hw / gs(), w = b->w / gs() - 5;
    CHARACTER *cc = const_cast<CHARACTER *>(c);
    // The head is drawn twice: first in black as a shadow, then in the button's own colour one
    // unit to the left and up.
    turtle_trans(-2, 2);
    turtle.r = turtle.g = turtle.b = 0;
    human_char_draw_head(cc, 0, 0, 0);
    turtle = saved;
    turtle_trans(-3, 3);
    human_char_draw_head(cc, 0, 0, 0);
    turtle = saved;
    turtle_trans(hw - 10, 5);
    if (role) plot_glyph(role_glyph(c));
    else game_plot_stat_smiley(chara_effective_stat(c, STAT_MORALE));
    turtle = saved;
    turtle_trans(8 - hw, 5);
    turtle.r = turtle.g = turtle.b = 1;
    injured_heart(c);
    turtle = saved;
    // Only the first wrapped line of the name is shown. If that is shorter than the whole name,
    // whether by wrapping or by the 20 byte limit, a full stop marks the cut.
    turtle_move(-8);
    char name[sizeof c->name + 1];
    main_strncpy(name, c->name, sizeof name);
    const char *cursor = name;
    const char *line = wrap_text(&cursor, &font6x8, std::max(1, static_cast<int>(w)));
    char shown[24] = "";
    if (line) main_strncpy(shown, line, 20);
    if (std::strlen(shown) < std::strlen(name)) std::strncat(shown, ".", sizeof shown - std::strlen(shown) - 1);
    plot_text(shown, 1);
    turtle = saved;
}

// Shared by the three head handlers. Mode 0 draws the morale smiley and the others the role glyph;
// in mode 2 a click appoints the leader unless lite is set, and otherwise it changes the menu
// selection. Messages not answered here go on to main_btn_framed.
int32_t head_common(BUTTON *b, int32_t msg, int mode, bool lite) {
    CHARACTER *c = chara_get(b->id);
    if (msg == BUTTON_MSG_UPDATE) {
        // No return here: the update still has to reach main_btn_framed below. In mode 2 the
        // selection is not marked, as a click there is about the leader.
        b->highlighted = !b->no_click && !b->disabled && mode != 2 && b->id == get_selected_charid();
    } else if (msg == BUTTON_MSG_CLICK) {
        // The framed button handles the click before the character is checked, so its own response
        // comes even when the id leads to no one.
        main_btn_framed(b, msg);
        if (!c || !chara_id(c)) return 0;
        if (!lite && mode == 2) game.leader_charid = b->id;
        else game.menu_selected_charid = b->id;
        return 1;
    } else if (msg == BUTTON_MSG_CAPTION) {
        CHECK_OR_RETURN(c && chara_id(c), 1);
        draw_head_button(b, c, mode != 0);
        return 1;
    }
    return main_btn_framed(b, msg);
}

// The mode travels in b->icon, where team_btn_char_head_mode reads it back. The result is null
// when no button could be made, so callers must test it.
BUTTON *head_at(float x, float y, int id, BUTTON_FN fn, int mode, int no_click) {
    BUTTON *b = button_ex(x, y, id, "", fn);
    if (!b) return nullptr;
    b->icon = mode;
    b->no_click = no_click ? 1 : 0;
    return b;
}

// The exit function of both mission tab screens.
void quit_event() { main_do_quit_event(); }

}  // namespace

// Drops the pointer to a button and returns both remembered tabs to their starting values: none
// for the road, Trunk for the mission trunk. loot_panel_text needs no clearing, as it is filled
// before each use.
void team_reset() {
    selected_button = nullptr;
    old_selected = -1;
    last_tab = -1;
    mission_trunk_tab = 2;
    team_weapon_info_text[0] = team_chara_weapon_info_text[0] = 0;
    loot_summary[0] = 0;
}

// ---- selection -------------------------------------------------------------------

int get_selected_charid() {
    // Reading the selection can also change it. A character who is missing, dead or at a location
    // other than the current game mode is replaced by the first valid team member, and the new id
    // is stored. Callers still test the character they get from it.
    const CHARACTER *c = game.menu_selected_charid ? chara_get(game.menu_selected_charid) : nullptr;
    if (!c || chara_is_dead(c) || c->location != static_cast<uint8_t>(game.mode))
        game.menu_selected_charid = game_get_first_valid_team_member();
    return game.menu_selected_charid;
}

void team_set_selected_button(BUTTON *b) {
    selected_button = b;
    // The offsets are included so that the cursor goes to where the button is drawn. Passing null
    // clears the selection and leaves the cursor alone.
    if (b) cursors_reset_nearest(b->x + b->x_offset, b->y + b->y_offset);
}

BUTTON *team_get_selected_button() { return selected_button; }

// ---- loot lines and hearts -------------------------------------------------------

void team_update_char_loot_string(CHARACTER *chara) {
    CHECK_OR_RETURN(chara);
    char line[TEAM_TEXT_SIZE];
    loot_line(chara->loot, line, sizeof line);
    // With nothing to list, the old text stays. team_update_weapon_loot_string empties it
    // beforehand, so there a member with no loot ends up with an empty line.
    if (line[0]) main_strncpy(team_chara_weapon_info_text, line, sizeof team_chara_weapon_info_text);
}

// Rebuilds all three loot texts from the current state. It overwrites team_weapon_info_text, so a
// weapon description standing there is lost and has to be written after this call.
void team_update_weapon_loot_string() {
    loot_line(game.trunk_loot, loot_summary, sizeof loot_summary);
    main_strncpy(team_weapon_info_text, loot_summary, sizeof team_weapon_info_text);
    team_chara_weapon_info_text[0] = 0;
    if (get_selected_charid()) team_update_char_loot_string(chara_get(get_selected_charid()));
}

// Draws a heart in two layers, red for the first three points and blue for the next three, so 6
// and above look equally full. Zero or less leaves just the outline glyphs.
void team_plot_stat_heart(int v, int max) {
    const TURTLE saved = turtle;
    turtle_trans(1, -1);
    plot_glyph(212);
    turtle = saved;
    plot_glyph(208);
    if (v <= 0) {
        plot_glyph(208);
        turtle = saved;
        return;
    }
    // Each layer covers one unit of d, that is three points. With v = 4, d is 1.33: the red layer
    // is full (211) and the blue one gets 0.33, which picks the smallest piece (209).
    const float d = v > 5 ? 2.0f : static_cast<float>(v) / 3.0f;
    // The blink runs twice as fast at the last point.
    const double rate = v < 2 ? 10 : 5;
    const bool hidden = sine_lookup(static_cast<double>(zov_ticks.load()) * rate) < 0;
    auto layer = [&](float e, float r, float g, float b) {
        turtle.r = r, turtle.g = g, turtle.b = b;
        // Only the topmost layer blinks, and only below the maximum. With v = 4 the red layer has
        // e = 1.33 and stays steady while the blue one, at 0.33, comes and goes. Alpha is set to 0
        // rather than skipping the plot, and the turtle is restored after it.
        if (e <= 1 && v < max && hidden) turtle.a = 0;
        plot_glyph(2 * e < 1 ? 209 : 2 * e < 2 ? 210 : 211);
        turtle = saved;
    };
    layer(d, 1, 0.2f, 0.2f);
    if (d > 1) layer(d - 1, 0.2f, 0.9f, 1);
    plot_glyph(208);
    turtle = saved;
}

void team_draw_char_head(CHARACTER *chara) {
    const TURTLE saved = turtle;
    turtle.r = turtle.g = turtle.b = 0;  // the shadow, one unit right and up
    turtle_trans(1, 1);
    human_char_draw_head(chara, 0, 0, 0);
    turtle = saved;
    human_char_draw_head(chara, 0, 0, 0);
    turtle = saved;
}

// ---- head buttons ------------------------------------------------------------------

int32_t team_btn_char_head_lite(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    return head_common(b, msg, 0, true);
}

// Takes the mode that head_at left in b->icon; the only head handler through which a click can
// change the leader.
static int32_t team_btn_char_head_mode(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    return head_common(b, msg, b->icon, false);
}

// Shows the role glyph like the other modes above 0, but a click still only moves the menu
// selection.
int32_t team_btn_char_head(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    return head_common(b, msg, 1, true);
}

// ---- panels ---------------------------------------------------------------------------

BUTTON *team_layout_char_panel_ex(int key, int no_click, int mode) {
    // The heads are laid out in the lower box, so the caller's button box is kept here and put
    // back at the end. The grid set by button_set_layout is not restored.
    float kept[4];
    for (int i = 0; i < 4; ++i) kept[i] = button_box()[i];
    game_lower_box(nullptr);
    button_set_layout(4, 1);
    int ids[GAME_TEAM_SLOTS], n = 0;
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        // Only living recruits get a head. A negative key takes them from every location, any
        // other key only from that one.
        if (!c || c->team_status != TEAM_STATUS_RECRUITED || chara_is_dead(c)) continue;
        if (key >= 0 && c->location != key) continue;
        ids[n++] = id;
    }
    BUTTON *first = nullptr;
    // Falls back to the first player when the leader's player number is outside 0 to 3. The
    // pointer may still be null, in which case the absence test below is skipped.
    const THING *leader = game.leader_playerid >= 0 && game.leader_playerid < 4 ? game.players[game.leader_playerid]
                                                                                  : game.players[0];
    for (int i = 0; i < n; ++i) {
        // Centres n heads in four columns: three heads stand at 0.5, 1.5 and 2.5, a single one at
        // 1.5.
        BUTTON *b = head_at(i + 2 - n / 2.0f, 0, ids[i], team_btn_char_head_mode, mode, no_click);
        if (!b) continue;
        if (!first) first = b;
        if (key != LOCATION_MISSION || !leader) continue;
        const CHARACTER *c = chara_get(ids[i]);
        // On a mission, a member too far from the leader has a dead button and cannot stay
        // selected, so the selection falls back to the leader. A member who is present takes over
        // only when there is no living selection.
        if (game_is_human_absent(thing_get_active(c->cur_thingid), leader)) {
            b->disabled = 1;
            if (game.menu_selected_charid == ids[i]) game.menu_selected_charid = game.leader_charid;
        } else {
            const CHARACTER *sel = chara_get(game.menu_selected_charid);
            if (!game.menu_selected_charid || !sel || chara_is_dead(sel)) game.menu_selected_charid = ids[i];
        }
    }
    button_set_box(kept[0], kept[1], kept[2], kept[3]);
    return first;
}

BUTTON *team_layout_char_panel(int key, int no_click) { return team_layout_char_panel_ex(key, no_click, 0); }

// The driving view's version: it leaves the button box and the grid as it last set them, and does
// not filter out the dead. The grid changes three times, for the gauges with their labels, for the
// heads and for the loot line, so the order of these blocks matters.
void team_layout_char_panel_driving(int key, int no_click) {
    game_lower_box(nullptr);
    int ids[GAME_TEAM_SLOTS], n = 0;
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        if (!c || c->team_status != TEAM_STATUS_RECRUITED || (key >= 0 && c->location != key)) continue;
        ids[n++] = id;
    }
    button_set_layout(6, 2);
    auto gauge = [](float x, const char *label, BUTTON_FN fn) {
        if (BUTTON *g = button_ex(x, 0, 0, "", fn)) g->backing = 0;
        if (label) game_label(x, 1, label);
    };
    // With a vehicle the two dials are shown; on foot a walking figure takes the speedometer's
    // place.
    if (game.vehicle.which) {
        gauge(0, "fuel", team_btn_fuelgauge);
        gauge(5, "speed", team_btn_speedometer);
    } else {
        if (BUTTON *w = button_ex(5, 0, 0, "", team_btn_walkin)) {
            w->backing = 0;
            w->no_click = 1;
            w->no_click_through = 0;  // clicks pass to the buttons beneath
        }
        game_label(5, 1, "walkin'");
    }
    button_set_layout(6, 1);
    // Centres the row in six columns: four heads stand at 1 to 4, five at 0.5 to 4.5.
    for (int j = 0; j < n; ++j)
        if (BUTTON *b = head_at(j + 3 - n / 2.0f, 0, ids[j], team_btn_char_head_lite, 0, no_click)) b->backing = 0;
    if (n && !game.menu_selected_charid) game.menu_selected_charid = ids[0];
    button_set_layout(1, 1);
    // Has to come before the label below, which is made from loot_summary.
    team_update_weapon_loot_string();
    // Whole, not half faded: over the grass a faded line does not read.
    if (BUTTON *l = game_label(0, 0, loot_summary)) l->y_offset = -24 * static_cast<float>(gs());
}

// ---- gauges ---------------------------------------------------------------------------

static int32_t team_btn_fuelgauge(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // Answering the backing message without drawing suppresses the button's background; the other
    // two gauges do the same.
    if (msg == BUTTON_MSG_BACKING) return 1;
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    const float max = game.vehicle.max_gas;
    // A vehicle with no tank size reads as empty instead of dividing by zero, and gas above the
    // maximum stops at full.
    const float r = max > 0 ? std::clamp(game.trunk_loot[LOOT_GAS] / max, 0.0f, 1.0f) : 0.0f;
    const TURTLE saved = turtle;
    turtle_move(1);
    main_sprite_batch_plot(sprite_get(particles32_base_id + 21), 0, 0);
    turtle_trans(0.5, -0.5);
    // The needle swings from -100 when empty to +100 when full; half a tank turns it back to 0,
    // straight up from the dial's own direction.
    turtle_turn(-100);
    turtle_turn(r * 200);
    turtle_trans(0.5, -0.5);
    main_sprite_batch_plot(sprite_get(particles32_base_id + 22), 0, 0);
    turtle = saved;
    return 1;
}

static int32_t team_btn_speedometer(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_BACKING) return 1;
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    const double t = zov_ticks.load();
    const TURTLE saved = turtle;
    turtle_move(1);
    main_sprite_batch_plot(sprite_get(particles32_base_id + 19), 0, 0);
    turtle_trans(0.5, -0.5);
    turtle_turn(-120);
    // At rest the needle stays still at -120. Once moving, 240 times the speed is added, so a
    // speed_display of 1 ends at +120, and two sine waves, a fast small one and a slower larger
    // one, make it tremble by up to 11.
    if (game.vehicle.speed_display)
        turtle_turn(3 * sine_lookup(45 * t) + 240.0 * game.vehicle.speed_display + 8 * sine_lookup(5 * t));
    turtle_trans(0.5, -0.5);
    main_sprite_batch_plot(sprite_get(particles32_base_id + 20), 0, 0);
    turtle = saved;
    return 1;
}

static int32_t team_btn_walkin(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_BACKING) return 1;
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    // The figure is flipped for 17 ticks of every 34, which gives the stride. While global_delay
    // is not 0 it stands unflipped.
    const bool mirror = (zov_ticks.load() % 34) <= 16 && session.global_delay == 0;
    main_sprite_batch_plot(sprite_get(particles_base_id + 91), mirror ? 1 : 0, 0);
    return 1;
}

int32_t team_btn_loot(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    // The button's id is the loot kind. It is clamped because it indexes trunk_loot directly.
    const int k = std::clamp(b->id, 0, LOOT_KINDS - 1);
    plot_text(main_stextf("%c%d", static_cast<char>(game_loot_stat_icon(k)), game.trunk_loot[k]), 1);
    return 1;
}

int32_t team_btn_fuel(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    if (!game.vehicle.which) return 1;
    char gauge[16] = "E.........F";
    // The scale here is a fixed 100 units of gas. With 50, 0.5 * 9 is cut to 4, so the mark
    // replaces gauge[5], the middle dot.
    const int at = static_cast<int>(std::clamp(game.trunk_loot[LOOT_GAS] / 100.0f, 0.0f, 1.0f) * 9);
    gauge[1 + at] = '|';
    plot_text(main_stextf("%c %s", static_cast<char>(game_loot_stat_icon(LOOT_GAS)), gauge), 1);
    return 1;
}

// ---- tab screens ----------------------------------------------------------------------

namespace {
// A road page: Esc takes the back arrow, so it closes what it opened, both where
// the exit mark leads on to the settings and where there is no exit mark (the
// dialog's "?"; its Esc event stays blocked, so the dialog beneath sees none).
// Each page sets it, as every tab switch lays the frame out again.
template <void (*page)()> void road_page() {
    page();
    // Only a back button that is still the exit mark is replaced; a page that chose another one
    // keeps it. The page must therefore run first.
    if (main_default_back_button() == main_tabscreen_exit_btn)
        main_set_default_back_button(main_tabscreen_start_btn);
}
void road_tabs() {
    main_tabscreen_start();
    main_tabscreen_add_tab("Vehicle", road_page<team_car_info_layout>);
    main_tabscreen_add_tab("Status", road_page<team_char_stats_layout>);
    main_tabscreen_add_tab("Equip", road_page<team_char_equip_layout>);
    // The tab screen is given the address, so the variable has to outlive the screen. Both road
    // screens share it and so open on the same tab.
    main_tabscreen_store_last_tab(&last_tab);
}
void open_on(int tab) {
    // Both 0 and the reset value -1 leave the tab that the layout opened.
    if (tab > 0) main_tabscreen_select_tab(tab);
}
}  // namespace

void team_char_road_tabscreen() {
    road_tabs();
    // On the road the exit mark leads to the options, so its label is replaced once the layout has
    // made the button.
    main_tabscreen_set_exitfunc(do_driving_options_state);
    main_tabscreen_layout_ex(1);
    open_on(last_tab);
    if (main_tabscreen_exit_btn) button_set_text(main_tabscreen_exit_btn, "\215");
}

void team_char_road_tabscreen_no_esc() {
    road_tabs();
    // Esc is blocked before the layout and again after the tab is chosen, since choosing a tab
    // lays the frame out anew.
    main_no_esc(1);
    main_tabscreen_layout_ex(0);
    open_on(last_tab);
    main_no_esc(1);
}

void team_char_mission_trunk_tabscreen() {
    main_tabscreen_start();
    main_no_esc(1);
    game_set_resume_pause(15);
    main_tabscreen_add_tab("Vehicle", team_car_info_layout);
    main_tabscreen_add_tab("Status", team_char_stats_layout);
    main_tabscreen_add_tab("Trunk", team_char_equip_layout);
    main_tabscreen_store_last_tab(&mission_trunk_tab);
    main_tabscreen_set_exitfunc(quit_event);
    main_tabscreen_layout_ex(0);
    open_on(mission_trunk_tab);
    main_no_esc(1);
    if (SYNTH_EFFECT_STATE *r = sound_ruffle(500, 10, 100)) r->scale = 0.5f;
    // Either sound may fail to start and give null, hence the tests. The bleep waits 15, glides
    // down to 0.9 of its frequency and has its pitch varied a little, from 2.5% below to 12.5%
    // above, so that it does not sound the same each time.
    if (SYNTH_EFFECT_STATE *e = bleep(1)) {
        e->delay = 15;
        e->freq2 = 0.9f * e->freq;
        e->pitch *= frnd(0.975f, 1.125f);
        e->scale = 0.5f;
    }
    main_set_default_back_button(main_tabscreen_start_btn);
}

// Remembers no tab. Gear uses the swap meet's grid with every slot disabled, so weapons can be
// looked at here but not exchanged.
void team_char_mission_tabscreen() {
    main_tabscreen_start();
    main_no_esc(1);
    main_tabscreen_add_tab("Loot", team_char_loot_layout);
    main_tabscreen_add_tab("Status", team_char_stats_layout);
    main_tabscreen_add_tab("Gear", swapmeet_tab_locked);
    main_tabscreen_set_exitfunc(quit_event);
    main_tabscreen_layout();
    main_no_esc(1);
    main_set_default_back_button(main_tabscreen_start_btn);
}

static void do_driving_options_state() {
    // The return state must be set before the switch, so that leaving the options leads back to
    // the drive.
    main_options_set_return_override(&driving_state_resume);
    main_state_switch(&options_state);
}

// ---- pages ------------------------------------------------------------------------------

namespace {
// A single button filling the page, used as a left-aligned text area. Its handler decides what is
// drawn; the text given here may be only a starting caption. Null when no button could be made.
BUTTON *text_page(const char *text, BUTTON_FN fn) {
    BUTTON *b = button_ex(0, 0, 0, text, fn);
    if (!b) return nullptr;
    b->alignment = 0;
    b->limit = 1;
    b->no_click = 1;
    b->no_click_through = 0;  // clicks pass to the buttons beneath
    return b;
}
}  // namespace

static void team_car_info_layout() {
    // loot_summary must be fresh before it goes into the pad. The pad is then filled in order, the
    // loot first and the event's text after it, before the button is made from it.
    team_update_weapon_loot_string();
    main_textpad_reset();
    main_textpad_append(main_stextf("%s\n\n", loot_summary));
    main_post_textfill_event(TEXTFILL_VEHICLE_TAB);
    text_page(main_textpad(), main_btn_wrap);
    // The heads are only for show on this tab, as nothing on it depends on the selected character.
    team_layout_char_panel_ex(game.mode, 1, 0);
}

// Joins the descriptions of the character's set modifiers with commas, each led by its icon if it
// has one. Returns the length after any cut, and 0 with an empty string for no character.
int char_get_statmod_descs(const CHARACTER *chara, char *out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    CHECK_OR_RETURN(chara, 0);
    std::string s;
    for (int i = 0; i < CHARACTER_MOD_COUNT; ++i) {
        // The flags span two words: modifier 35 is bit 3 of mod_flags2. The cast to unsigned keeps
        // the shift free of the sign bit. A set modifier without a description is passed over.
        const bool set = i < 32 ? (static_cast<uint32_t>(chara->mod_flags) >> i) & 1
                                : (static_cast<uint32_t>(chara->mod_flags2) >> (i - 32)) & 1;
        const CHARACTER_MOD &m = game.mods[i];
        if (!set || !m.desc[0]) continue;
        // strnlen stops at the array's end, so a description that fills it with no terminator is
        // still read correctly.
        const std::string name(m.desc, strnlen(m.desc, sizeof m.desc));
        if (s.empty()) {
            if (m.icon) s += std::string(1, static_cast<char>(m.icon)) + " ";
        } else {
            s += ", ";
            if (m.icon) s += std::string(" ") + static_cast<char>(m.icon) + " ";
        }
        s += name;
    }
    main_strncpy(out, s.c_str(), size);  // cut to what the caller's buffer holds
    return static_cast<int>(std::strlen(out));
}

static int team_char_get_statmod_icons(const CHARACTER *chara, char *out, int size) {
    if (!out || size <= 0) return 0;
    out[0] = 0;
    CHECK_OR_RETURN(chara, 0);
    int n = 0;
    // Each icon takes two bytes, a space and the glyph, and the condition keeps one more for the
    // terminator.
    for (int i = 0; i < CHARACTER_MOD_COUNT && n + 2 < size; ++i) {
        const bool set = i < 32 ? (static_cast<uint32_t>(chara->mod_flags) >> i) & 1
                                : (static_cast<uint32_t>(chara->mod_flags2) >> (i - 32)) & 1;
        if (!set || !game.mods[i].icon) continue;
        out[n++] = ' ';
        out[n++] = static_cast<char>(game.mods[i].icon);
    }
    out[n] = 0;
    return n;
}

void team_char_stats_layout() {
    const CHARACTER *c = chara_get(get_selected_charid());
    // Noted here so that the button's first update does not see a change and ask for another
    // refresh.
    old_selected = get_selected_charid();
    // The pad holds 1,023 characters: ten new lines, the list and two more.
    char list[TEXTPAD_SIZE - 13];
    list[0] = 0;
    if (c && chara_id(c)) char_get_statmod_descs(c, list, sizeof list);
    main_textpad_reset();
    // The ten blank lines keep the top of the page free for the grid of stats, which
    // team_btn_char_stats draws over the same button.
    main_textpad_append(main_stextf("\n\n\n\n\n\n\n\n\n\n%s\n\n", list));
    main_post_textfill_event(TEXTFILL_STATS_TAB);
    text_page(main_textpad(), team_btn_char_stats);
    team_layout_char_panel_ex(game.mode, 0, 0);
}

static int32_t team_btn_char_stats(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_UPDATE && get_selected_charid() != old_selected) {
        // Stored before the refresh is queued, so that one change of selection asks for it only
        // once.
        old_selected = get_selected_charid();
        main_state_delayed_func(main_tabscreen_refresh);  // not while the list is being ticked
        return 0;
    }
    if (msg == BUTTON_MSG_CAPTION) {
        const CHARACTER *c = chara_get(get_selected_charid());
        if (c && chara_id(c)) {
            static constexpr int order[10] = {STAT_STRENGTH,  STAT_WITS,    STAT_MORALE,     STAT_FITNESS,
                                              STAT_ATTITUDE,  STAT_MEDICAL, STAT_SHOOTING,   STAT_COMPOSURE,
                                              STAT_MECHANICAL, STAT_LOYALTY};
            const TURTLE saved = turtle;
            // Three columns share the width less a margin of 6 on each side; a row is one glyph
            // high plus a unit.
            const double cw = (b->w / gs() - 12) / 3, rh = glyph_h(&font6x8, 'X') + 1;
            for (int i = 0; i < 10; ++i) {
                // Nine stats fill three rows of three, from left to right; the tenth stands alone
                // in the middle of the fourth row. So i = 4 is column 1, row 1, and i = 9 is
                // column 1, row 3.
                const int col = i == 9 ? 1 : i % 3, row = i / 3;
                turtle = saved;
                turtle_trans(6 + col * cw, b->hit_hh / gs() - 12 - row * rh);  // the pen is at the left edge
                char name[48];
                main_strncpy(name, chara_stat_name(order[i]), sizeof name);
                // 24 units of the column are kept back, because the smiley or the question mark is
                // drawn 16 before its end. A name that had to be shortened gets a full stop.
                if (main_do_str_pixelw_limit(name, std::max(1, static_cast<int>(cw - 24))))
                    std::strncat(name, ".", sizeof name - std::strlen(name) - 1);
                const bool known = chara_stat_known(c, order[i]);
                const TURTLE row_pen = turtle;
                // A stat not yet known has a dimmed name and a question mark, so its value is not
                // given away. Restoring row_pen ends the dimming before the mark is drawn.
                if (!known) turtle.r *= 0.25f, turtle.g *= 0.25f, turtle.b *= 0.5f;
                plot_text(name, 0);
                turtle = row_pen;
                turtle_trans(cw - 16, 0);
                if (known) game_plot_stat_smiley(chara_effective_stat(c, order[i]));
                else plot_text("?", 0);
            }
            turtle = saved;
        }
    }
    // The caption also comes through here: after the grid, main_btn_wrap draws the list of
    // modifiers, which is why the turtle was put back first.
    return main_btn_wrap(b, msg);
}

static void team_char_loot_layout() {
    text_page("CARRYING:", team_char_loot_panel);
    team_layout_char_panel_ex(game.mode, 0, 0);
}

namespace {
// Leaves the turtle 11 back from where it was, so a caller that draws twice on the same spot must
// restore it in between.
void plot_panel_text(BUTTON *b, const char *text) {
    const TURTLE saved = turtle;
    turtle_trans(6, b->hit_hh / gs() - 12);  // a left-aligned caption's pen is at the left edge
    plot_text_wrapped_ex(text, 0, 1, std::max(1, static_cast<int>(b->w / gs() - 12)), 0, &font6x8);
    turtle = saved;
    turtle_move(-11);
}
}  // namespace

static int32_t team_char_loot_panel(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    // The text is rebuilt at each drawing, so a new selection or a change in loot shows without
    // laying the page out again.
    team_update_weapon_loot_string();
    std::string s = loot_summary[0] ? loot_summary : "no loot ";
    s += "in the car\n\nCARRYING:\360\n";
    const CHARACTER *c = chara_get(get_selected_charid());
    bool any = false;
    // Goes through all LOOT_KINDS, whereas the summary line stops before LOOT_JUNK. With no valid
    // character the loop does not start and the list reads as nothing.
    for (int k = 0; c && chara_id(c) && k < LOOT_KINDS; ++k) {
        if (c->loot[k] <= 0) continue;
        any = true;
        s += main_stextf("\002\002%c %-3d %s\n", static_cast<char>(game_loot_stat_icon(k)), c->loot[k],
                         game_loot_stat_name(k));
    }
    if (!any) s += "\002\002\361Nothing.";
    main_strncpy(loot_panel_text, s.c_str(), sizeof loot_panel_text);
    plot_panel_text(b, loot_panel_text);
    return 1;
}

void team_char_team_layout() {
    BUTTON *p = text_page("", team_loot_orders_panel);
    // The grid for the orders is set inside the text button's box, with labels in column 0 and the
    // three choices in columns 1 to 3, below the loot text.
    if (p) main_set_buttons_box_from_button(p);
    main_tabscreen_tabbox_shrink();
    button_set_layout(4, 6);
    // The array is gone when this function returns, but the buttons keep only what outlives it:
    // string literals and pointers to the orders in game.
    struct ROW {
        float y;
        const char *label;
        int32_t *cell;
        const char *names[3];
    } rows[] = {{3.75f, "\361COMBAT >>> ", &game.orders_combat, {"SMASHIN!", "EITHER", "SHOOTIN!"}},
                {4.75f, "\361TACTIC >>> ", &game.orders_tactic, {"RUNNIN!", "DEFEND", "FIGHTIN!"}}};
    // The stored values do not follow the order on screen: the left choice is 1, the middle one 0
    // and the right one 2.
    static constexpr int values[3] = {1, 0, 2};
    for (ROW &r : rows) {
        game_label(0, r.y, r.label);
        for (int i = 0; i < 3; ++i)
            if (BUTTON *b = button_ex(i + 1.0f, r.y, values[i], r.names[i], btn_radio_orders)) {
                b->data = r.cell;
                b->backing = 0;
            }
    }
    // Mode 2: a click on a head here makes that member the leader.
    team_layout_char_panel_ex(1, 0, 2);
}

static int32_t btn_radio_orders(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_CLICK) {
        const int32_t *cell = static_cast<const int32_t *>(b->data);
        // Compared before main_btn_radio handles the click, as the old value is needed. With 0
        // stored, a click on the choice with id 2 triggers the event; a click on the choice
        // already set does not.
        const bool changed = cell && *cell != b->id;
        const int32_t answer = main_btn_radio(b, msg);
        if (changed) main_trigger_event(MAIN_EVENT_MISSION_ORDERS);
        return answer;
    }
    return main_btn_radio(b, msg);
}

// Draws two texts over each other from the same pen, names in one and loot in the other, so that
// the loot lines up in a column however wide the names are.
static int32_t team_loot_orders_panel(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return main_btn_default(b, msg);
    team_update_weapon_loot_string();
    std::string names = std::string("LOOT in the car: ") + (loot_summary[0] ? loot_summary : "nothing") + "\n\n";
    // Matches the loot line and the blank line that open the names, so both texts keep the same
    // member on the same row. Each member must add exactly one new line to both.
    std::string lines = "\n\n";
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i) {
        CHARACTER *c = chara_get(team_at_loc(i, LOCATION_MISSION));
        if (!c || !chara_id(c)) continue;
        char name[48];
        main_strncpy(name, c->name, sizeof c->name);
        if (main_do_str_pixelw_limit(name, 64)) std::strncat(name, ".", sizeof name - std::strlen(name) - 1);
        names += main_stextf("\364%s\360 : \n", name);
        char line[TEAM_TEXT_SIZE];
        loot_line(c->loot, line, sizeof line);
        lines += std::string(13, '\002') + (line[0] ? line : "nothing") + "\n";
    }
    const TURTLE saved = turtle;
    main_strncpy(loot_panel_text, names.c_str(), sizeof loot_panel_text);
    plot_panel_text(b, loot_panel_text);
    // plot_panel_text moved the pen, and the second text has to start where the first did.
    turtle = saved;
    main_strncpy(loot_panel_text, lines.c_str(), sizeof loot_panel_text);
    plot_panel_text(b, loot_panel_text);
    return 1;
}

void team_char_info_layout() {
    text_page("INFO:", team_btn_char_background);
    team_layout_char_panel_ex(game.mode, 0, 0);
}

static int32_t team_btn_char_background(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_INIT) {
        // Static because the button keeps the pointer after this call returns. The list is 200
        // short of the pad size, which leaves room for up to 159 bytes of icons and the fixed
        // text.
        static char caption[TEXTPAD_SIZE];
        char icons[160], list[TEXTPAD_SIZE - 200];
        const CHARACTER *c = chara_get(get_selected_charid());
        icons[0] = list[0] = 0;
        if (c && chara_id(c)) {
            team_char_get_statmod_icons(c, icons, sizeof icons);
            char_get_statmod_descs(c, list, sizeof list);
        }
        std::snprintf(caption, sizeof caption, "INFO:%s\n\n%s", icons, list);
        b->text = caption;
    }
    return main_btn_wrap(b, msg);
}

// ---- the card, info buttons, weapon slots and the description -------------------------

static int32_t team_btn_char_info(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_CLICK) {
        main_btn_framed(b, msg);
        // The button is marked as selected before its callback runs, so the callback can already
        // find it through team_get_selected_button.
        team_set_selected_button(b);
        // b->data must be null or a function taking an int; it is called with the button's id.
        if (b->data) reinterpret_cast<void (*)(int)>(b->data)(b->id);
        return 1;
    }
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = selected_button == b;
    return main_btn_framed(b, msg);
}

int32_t team_btn_char_info_chara(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return team_btn_char_info(b, msg);
    CHARACTER *c = chara_get(get_selected_charid());
    if (!c || !chara_id(c)) return 1;
    const THING *own = thing_get_active(c->cur_thingid);
    // A copy is posed and drawn, so the live figure in the world keeps its own angle, frame and
    // animation.
    THING t{};
    if (own) {
        t = *own;
        t.flip = 0;
        t.turnframe = 0;
    } else {
        // With no active figure, a blank one carrying just the character's id is drawn instead.
        t = scratch_thing = THING{};
        t.charid = chara_id(c);
    }
    t.hitpoints = 1;
    // The facing is kept only if the live figure is in animation state 9; this reads the original,
    // as the copy's state is replaced next.
    if (!own || own->anim.state != 9) t.angle = 0;
    t.anim.state = 11;
    const TURTLE saved = turtle;
    turtle_move(-4);
    const TURTLE at = turtle;
    // The black shadow is drawn first, one unit to the right of and below the figure that follows.
    turtle_trans(4, 0);
    turtle.r = turtle.g = turtle.b = 0;
    human_draw(&t, 0);
    turtle = at;
    turtle.r = turtle.g = turtle.b = 1;
    turtle_trans(3, 1);
    human_draw(&t, 0);
    turtle = saved;
    turtle_trans(-8, 8);
    injured_heart(c);
    turtle = saved;
    return 1;
}

// b->id is the slot's position on the page; chara_wrap_slot_used turns it into the character's
// slot wherever weapons or flags are looked up. The slot count is checked against the position
// itself.
int32_t team_btn_char_weapon(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    CHARACTER *c = chara_get(get_selected_charid());
    if (msg == BUTTON_MSG_UPDATE) {
        if (!c || !chara_id(c)) return main_btn_framed(b, msg);
        b->disabled = b->id >= chara_slot_max(c) || b->no_click;
        // Kept from the update for the backing message, where a slot that cannot be dropped gets a
        // black background unless it is highlighted.
        b->tag2 = chara_is_nodrop_slot(c, chara_wrap_slot_used(c, b->id));
    }
    if (msg == BUTTON_MSG_BACKING && c && chara_id(c) && b->id >= chara_slot_max(c)) return 1;  // not drawn
    if (msg == BUTTON_MSG_BACKING && b->tag2 && !b->highlighted) b->bg = {0, 0, 0, b->bg.a};
    if (msg != BUTTON_MSG_CAPTION) return main_btn_framed(b, msg);
    if (!c || !chara_id(c) || b->id >= chara_slot_max(c)) return 1;
    const int s = chara_wrap_slot_used(c, b->id);
    const double hw = b->hit_hw / gs(), hh = b->hit_hh / gs();
    const TURTLE saved = turtle;
    // prefer_weapon_slot counts from 1, so 1 means the button with id 0, and 0 marks none of them.
    // The mark is dimmed when the weapon cannot be used as the preferred one.
    if (c->ai.prefer_weapon_slot == b->id + 1) {
        turtle_trans(8 - hw, hh - 8);
        if (!chara_is_usable_as_preferred(c, s)) turtle.r *= 0.25f, turtle.g *= 0.25f, turtle.b *= 0.25f;
        plot_glyph(181);
        turtle = saved;
    }
    const int w = chara_slot_weapon(c, s);
    if (!w) {
        plot_text(b->id == 0 ? "Wield" : "Carry", 1);
        return 1;
    }
    // A weapon number outside the table takes the entry of weapon 0, so the lookup stays in range.
    const WEAPON_INFO *def = weapon_info(w >= 0 && w < WEAPON_COUNT ? w : 0);
    const int stack = chara_weapon_stack(c, s);
    if (def->stack_as_charges || stack > 1) {
        team_draw_charge_text(w, stack, 4);
    } else {
        // Ammunition goes before fuel, and 0 stands for neither. The count shown is what the
        // character carries of that loot kind, not what is in the car.
        const int kind = def->ammo_type >= 1 && def->ammo_type < LOOT_KINDS   ? def->ammo_type
                         : def->fuel_type >= 1 && def->fuel_type < LOOT_KINDS ? def->fuel_type
                                                                              : 0;
        if (kind) {
            // The text goes 4 to one side of the centre and the move of 8 puts the sprite 4 to the
            // other.
            turtle_move(-4);
            plot_text(main_stextf("%s %d", game_loot_name(kind), c->loot[kind]), 1);
            turtle_move(8);
        }
    }
    team_draw_weapon_sprite(w);
    turtle = saved;
    return 1;
}

int32_t team_btn_weapon_desc(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // Set at each update as well as at the start, so the button keeps pointing at the shared text.
    if (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_INIT) b->text = team_weapon_info_text;
    return main_btn_wrap(b, msg);
}
