/*
 * Runs the title screen and the 90-tick quit screen as three states that share one render. The
 * first entry sets up the title world and switches to the re-entry state, whose enter step lays
 * out the buttons. While the title runs, a nonzero result from the button update has the whole
 * layout built again. QUIT targets the quit state, which sets a countdown, a growing zombie head
 * and a fade going, and ends the program when the countdown reaches zero.
 */
#include "src/zombies.h"
#include "src/screen_utils.h"
#include "src/main_title.h"

#include <cstdio>
#include <cstring>

#include "bridge/vendlink.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/app.h"
#include "src/console.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/charmake.h"
#include "src/newsbox.h"
#include "src/options.h"
#include "src/main_text.h"
#include "src/sounds.h"

// Used before their definitions below.
static int32_t zombhead(PARTICLE *p);
static int32_t zombhead_draw(PARTICLE *p);

namespace {
int counter = 0;                    // the quit screen's countdown
uint32_t tremble_seed = 0x5eed1e57u;  // the head's trembling: cosmetic, never the global generator

const char START_TEXT[] = "\365\373\347\360\374  START  \365\373\347\374";
const char CREDIT_TEXT[] = "Quelbrisk & Zavrinoth Games";

float title_height() { return title ? static_cast<float>(title->h) : 0.0f; }

// A plain button of the title's column: one cell wide, film-grain backing.
BUTTON *column_button(float gx, float gy, const char *text, BUTTON_FN fn, void (*data)()) {
    BUTTON *b = button_ex(gx, gy, 0, text, fn);
    // A failed button is passed on as null; the callers that use the result test it first.
    if (!b) return nullptr;
    // START and the info button store their event function here for main_btn_data_func; QUIT
    // passes null and gets a target state instead.
    if (data) b->data = reinterpret_cast<void *>(data);
    button_set_w(b, b->w);  // refits the hit box and the text
    b->backing = filmgrain_id;
    return b;
}

BUTTON *icon_button(float gx, float gy, const char *text, STATE *target, int32_t icon) {
    BUTTON *b = button_ex(gx, gy, 0, text, main_btn_icon);
    if (!b) return nullptr;
    b->backing = 0;
    b->target = target;
    b->icon = icon;
    return b;
}

void first_entry() {
    adjust_layout();
    game_use_coloured_text(1);
    sound_set_global_echo(0, 0, 0, 22050);
    game_title_setup();
    charmake_load_chars();
    main_trigger_event(MAIN_EVENT_DO_TITLE);
    // The lines after this call still run, so the fade and the floating greeting belong to this
    // entry; reentry does not repeat them.
    main_state_switch(&main_state_reenter);
    game_fade(-30);
    const char *text = "\363\367Steam not running";
    if (steam_connected) {
        const char *name = steam_api_persona_name();
        if (!name) name = "";
        char line[160];
        // A long name is cut to fit the 160 bytes, and the closing newline is then lost with it.
        std::snprintf(line, sizeof line, ">>>> STEAM NAME: %s\n", name);
        // The line goes in as an argument, not as the format, so a percent sign in a name is
        // printed as it is.
        console_write("%s", line);
        if (session.textpad_echo) main_textpad_append(line);
        text = main_stextf("\224 %s \224", name);
    }
    // It stands still under the top edge.
    if (PARTICLE *p = float_text(text, scaled_w / 2.0f, 11, 90)) {
        p->state = 1;
        p->layer = SCREEN_TEXT_LAYER;
        p->vel_y = 0;
        p->wait = 30;
    }
}

void reentry() {
    main_options_set_return_override(nullptr);
    layout_for_news();
}

void update() {
    // The count stops at zero and never goes negative, so the equality test in quit_update cannot
    // be stepped past.
    if (counter > 0) --counter;
    game_title_update();
    if (main_update_with_buttons(1)) layout_for_news();
}

void render() {
    turtle_set_angle(0);
    main_draw_clear(0, 0, 0);
    if (!main_state_rendering_beneath()) turtle_set_rgb(1, 1, 1);  // beneath the pause it stays dimmed
    turtle_set_scale(global_scale, global_scale);
    turtle_set_pos_unscaled(zov_w() / 2.0, 0);
    game_title_render();
    // The world is drawn from the top centre of the window. The text layer needs the pen at the
    // screen centre, matching the centre passed to particles_draw_ex, and full alpha whatever was
    // left on the pen.
    turtle_set_pos(scaled_w / 2.0, scaled_h / 2.0);
    turtle.a = 1;
    particles_draw_ex(0, scaled_w / 2.0f, scaled_h / 2.0f, SCREEN_TEXT_LAYER);
    main_buttons_draw();
    main_sprite_batches_draw_ex(1);
}

void quit_enter() {
    counter = 90;
    main_buttons_start();
    // No head sheet: no head, but the farewell still ends in the quit.
    if (zombie_head_count > 0) {
        PARTICLE *p = particle_effect_sprite(scaled_w / 2.0f, scaled_h / 2.0f, 0);
        p->fade_in = 15;
        p->grow = 1.2f;
        p->layer = 253;
        p->screen = 1;  // the fade draws layer 253 (key -3) with the screen flag, over itself
        p->update = particle_fn_register(zombhead);
        p->draw = particle_fn_register(zombhead_draw);
        p->wait = 45;
        p->ticks = 90;
        // Heads are picked three sprite ids apart: with 10 heads and a roll of 47, 47 % 10 is 7
        // and the id is the base plus 21. The count must be above zero, as the remainder divides
        // by it.
        p->spriteid = zombie_heads_base_id + 3 * (rnd(0, 255) % zombie_head_count);
    }
    game_fade(90);
    cursors_disable(1);
}

void quit_update() {
    // The shared update takes its tick off the counter first, so 90 reaches 0 on the 90th update
    // and zov_quit is called in that same update.
    update();
    if (counter == 0) zov_quit();
}
}  // namespace

STATE main_state = {first_entry, update, render, nullptr};
STATE main_state_reenter = {reentry, update, render, nullptr};
STATE quit_state = {quit_enter, quit_update, render, nullptr};

void main_title_reset() {
    counter = 0;
    // Must match the seed's starting value above, so that a reset replays the same trembling.
    tremble_seed = 0x5eed1e57u;
}

int main_title_counter() { return counter; }

// --- layout

// The logo and the credit line in the current layout box
static void title_logo_layout() {
    button_set_layout(1, 4);
    const float gs = global_scale, h = title_height();
    if (title) {
        BUTTON *logo = button_ex(0, 0, 0, nullptr, main_btn_icon);
        if (logo) {
            logo->backing = 0;
            logo->y = h * gs;
            logo->icon = sprite_get_id(title);
            logo->no_click = 1;
        }
    }
    if (BUTTON *credit = button_ex(0, 0, 0, CREDIT_TEXT, nullptr)) {
        // With a logo 40 high and a scale of 2, the logo's y is 80 and the credit's is (60 + 10) *
        // 2 = 140. Without a logo the height is 0 and the credit's y is 20.
        credit->y = (h * 1.5f + 10) * gs;
        credit->fg.a = 0.25f;
        credit->backing = 0;
        credit->no_click = 1;
    }
}

void layout_for_news() {
    main_buttons_start();
    main_state_reset_stack();

    // The narrowing below changes the shared box in place, so all four values are kept and copied
    // back: a third value of 480 is 320 for the logo and credit, and 480 again for the START
    // column.
    float saved[4];
    std::memcpy(saved, button_box(), sizeof saved);
    if (session.news_enable && !session.newsbox_disable) button_box()[2] *= 2.0f / 3.0f;  // the logo stands left of the news
    title_logo_layout();
    std::memcpy(button_box(), saved, sizeof saved);

    // With QUIT as an icon the column fills rows 6 and 7; otherwise it holds three buttons in rows
    // 5 to 7, so it ends on the same row.
    const float r = session.quit_button_mode ? 6 : 5;
    button_set_layout(3, 8);
    if (BUTTON *start = column_button(0, r, START_TEXT, main_btn_data_func, do_select_event)) {
        main_set_default_start_button(start);
        cursors_reset_nearest(start->x, start->y);
    }
    // The fallback is written into the session, so later layouts find it there; a text already set
    // is kept.
    if (!session.menu_info_text[0]) main_strncpy(session.menu_info_text, "INFO", sizeof session.menu_info_text);
    column_button(0, r + 1, session.menu_info_text, main_btn_data_func, do_info_event);
    if (session.quit_button_mode) {
        button_set_layout(6, 9);
        icon_button(3, 7, "SETTINGS", &options_state, icons16_id);
        icon_button(2, 7.25f, "QUIT", &quit_state, particles32_base_id + 24);
    } else {
        if (BUTTON *quit = column_button(0, r + 2, "QUIT", nullptr, nullptr)) quit->target = &quit_state;
        button_set_layout(6, 9);
        icon_button(3, 7, "SETTINGS", &options_state, icons16_id);
    }
    if (session.news_enable) newsbox_layout();
}

void do_select_event() { main_trigger_event(MAIN_EVENT_DO_SELECT); }
void do_info_event() { main_trigger_event(MAIN_EVENT_DO_INFO); }

// --- the zombie head

static int32_t zombhead(PARTICLE *p) {
    if (!p) return 0;
    particle_default_update(p);
    // Tested after the default update, one below the 90 ticks set in quit_enter, which ties the
    // sound to the start of the particle's countdown.
    if (p->ticks == 89) {
        zombies_quiet(0);
        if (SYNTH_EFFECT_STATE *fx = zombie_sound(nullptr)) {
            fx->scale = 4.0f;
            fx->freq = 150;
            fx->freq2 = 1000;
            fx->s = 0.9f;
            fx->r = 100;
            fx->filt = 5000;
            fx->q = 0.95f;
            fx->priority = 1;
            // The low six bits of the sprite id keep this between 300 and 363 and vary it with the
            // head: id 130 gives 2 + 300 = 302.
            fx->i = (p->spriteid & 63) + 300;
            fx->d *= 2;
        }
    }
    if (p->scale >= 8) {
        // Full size: the head trembles.
        p->scale = 8;
        // Two separate draws from the private seed stretch the axes independently, so the head's
        // shape changes and not just its size.
        p->scalex = frnd_ex(&tremble_seed, 0.95f, 1.1f);
        p->scaley = frnd_ex(&tremble_seed, 0.95f, 1.1f);
    }
    return 0;
}

static int32_t zombhead_draw(PARTICLE *p) {
    if (!p) return 0;
    // Multiplies the pen's alpha instead of replacing it, so the particle's fade combines with any
    // already set.
    turtle.a *= particle_pre_draw_and_fade(p);
    main_sprite_batch_plot_centered(sprite_get(p->spriteid), 0, 0);
    return 0;
}
