/*
 * Runs a modal dialog: a title, a text typed out page by page beside an optional picture, and a
 * few choices. Callers begin with cyoa_start, which clears the one shared record cyoa_info, then
 * adjust it with the setters before the fade-in ends and the buttons are laid out from it. Each
 * tick then types the text, and a click on a choice starts a blink. When the blink ends, the state
 * is popped, the choice's handler runs and an event tells the scripts how it ended.
 */
#include "src/humans.h"
#include "src/cyoa.h"
#include "src/roadmsg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "src/character.h"
#include "src/console.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/thing.h"

// Used before their definitions below.
static int32_t cyoa_btn_image_wrap(BUTTON *b, int32_t msg);
static int32_t cyoa_push_popup_state_btn(BUTTON *b, int32_t msg);
static int32_t cyoa_draw_icon(BUTTON *b, int32_t msg);
static int32_t cyoa_draw_char_head(BUTTON *b, int32_t msg);
static int32_t cyoa_draw_event_card(BUTTON *b, int32_t msg);
static int32_t cyoa_draw_character(BUTTON *b, int32_t msg);

// A handler gets a pointer into this record, so it must read its choice and the hint before it
// starts another dialog, which clears them.
CYOA_INFO cyoa_info;

namespace {

CYOA_INFO &ci = cyoa_info;
BUTTON *textbox = nullptr;  // the text box of the current layout
// Holds the typed characters, one cursor glyph and the terminator, so at most 5004 - 2 = 5002
// characters of a page are copied in.
char typed_buf[5004];       // the typed part and its cursor glyph

// With no choice added yet this is slot 0, the default OK that cyoa_start prepared; with three
// added it is choices[2].
CYOA_CHOICE *current_choice() { return &ci.choices[ci.count > 0 ? ci.count - 1 : 0]; }

// Choice setters share this: nothing once a fifth choice was refused.
CYOA_CHOICE *settable() { return ci.overflow ? nullptr : current_choice(); }

// dst needs max + 1 bytes, since the terminator comes on top of max: "DELETE" with max 5 becomes
// "DELET". A null source gives an empty string.
void copy_cut(char *dst, const char *src, size_t max) {
    if (!src) src = "";
    const size_t n = std::min(std::strlen(src), max);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

bool typing() { return ci.typed < ci.length; }
int fast_text() { return settings[SET_FAST_TEXT] ? 1 : 0; }
int glitch() { return settings[SET_GLITCH] ? 1 : 0; }

void layout_more();

void finish_typing() { ci.typed = ci.length; }

// Shows one more character per tick, or ten with fast text (1 + 9). The pip takes its pitch from
// the character about to appear: 'A' is 65, so 16 * 65 = 1040.
void type_step() {
    if (ci.typed >= ci.length) return;
    if (SYNTH_EFFECT_STATE *fx = sound_pip(1, 2)) {
        fx->scale = 0.25f;
        fx->freq = 16.0f * static_cast<float>(static_cast<signed char>(ci.textp[ci.typed]));
    }
    ci.typed = std::min(ci.length, ci.typed + 1 + 9 * fast_text());
}

// The handler of the taken choice, then the event that tells the scripts
// whether another dialog came up.
void close_dialog() {
    // The dialog is popped before its handler runs. A handler that calls cyoa_start then pushes a
    // fresh dialog; popped afterwards, that new dialog would be the one to go.
    main_buttons_start();
    main_state_pop();
    if (ci.picked < 0 && ci.selected >= 0) ci.picked = ci.selected;
    if (ci.picked >= 0 && ci.picked < CYOA_CHOICES) {
        // Only one of the three runs: a script handle goes before the choice's own function, and
        // the dialog's callback serves choices that have neither.
        CYOA_CHOICE *c = &ci.choices[ci.picked];
        if (c->handle)
            script_do_handle(c->handle);
        else if (c->func)
            c->func(c);
        else if (ci.callback)
            ci.callback(c);
    }
    main_trigger_event(state_current() == &cyoa_state_resume ? MAIN_EVENT_CYOA_RESUME : MAIN_EVENT_CYOA_END);
}

// The switch runs cyoa_resume, which sets the fade to 1, so the full fade-in of 10 must be set
// after it.
void cyoa_enter() {
    main_state_switch(&cyoa_state_resume);
    ci.fade = 10;
}

// Also runs when a state above the dialog is popped. A fade of 1 makes the next update lay the
// buttons out again, and the cursors stay disabled until build enables them.
void cyoa_resume() {
    ci.fade = 1;
    cursors_disable(1);
    main_pause(1);
}

void cyoa_leave() { main_pause(0); }

void cyoa_update() {
    ci.stamp = zov_ticks.load();
    // Repeated on each tick of the blink, because a rebuild in build turns the cursors back on.
    if (ci.blink) cursors_disable(1);
    const int relayout = main_update_with_buttons(1);
    // A requested relayout is skipped during the fade-in, whose last tick lays out anyway. A tick
    // that relays out neither fades nor types.
    if (relayout) {
        if (ci.fade == 0) layout_more();
    } else if (ci.fade > 0) {
        if (--ci.fade == 0) layout_more();
    } else if (ci.fade < 0) {
        ++ci.fade;
    } else {
        type_step();
    }
    if (screen_touch > 0) finish_typing();
    // Must follow the button update: at blink 1 the selected button records the pick there, and
    // only then does the countdown reach 0 here. Closing comes last because it pops this state.
    if (ci.blink > 0 && --ci.blink == 0) close_dialog();
}

void cyoa_render() {
    // The brightness is the squared fade, never under one half: 1 at fade 10, 0.64 at 8, and 0.5
    // from 7 on, as 0.49 is raised. The scene beneath so stays at half brightness while the dialog
    // is open. A negative fade brightens towards 0: -1 gives 0.81.
    float f = static_cast<float>(ci.fade) / 10.0f;
    if (ci.fade < 0) f += 1.0f;
    f = std::clamp(f * f, 0.5f, 1.0f);
    const TURTLE saved = turtle;
    turtle.r *= f;
    turtle.g *= f;
    turtle.b *= f;
    turtle.scalex = turtle.scaley = global_scale;
    main_draw_clear(0, 0, 0);
    main_state_render_stack_bottom();
    main_buttons_draw();
    main_sprite_batches_draw();
    turtle = saved;
}

// One pass of the layout with r rows of choices; answers whether the text overflows.
void build(int rows, int shown, bool more_page) {
    // Eight scaled pixels as a fraction of the window height: at scale 3 and height 720 it is 24 /
    // 720, about 0.033. The lower bound of 1 avoids a division by zero.
    const float u = 8.0f * global_scale / static_cast<float>(std::max(1, layout_window_h()));
    cursors_disable(0);
    main_buttons_start();
    if (ci.title_popup_fn) {
        BUTTON *t = game_screen_title_ex(ci.title, ci.title_popup_fn, ci.title_popup_label);
        if (t) {
            t->callback = cyoa_push_popup_state_btn;
            main_set_default_start_button(t);
        }
    } else {
        game_screen_title(ci.title);
    }
    float full[4], lower[4];
    game_full_box(full);
    game_lower_box(lower);
    // The choice rows are stacked upwards from this edge, each 4 * u high, and the text box gets
    // what is left above them. More rows therefore mean less room for text.
    const float bottom = lower[1] + 3 * u;
    const float top = bottom - 4 * u * static_cast<float>(rows);

    button_set_box(full[0], full[1], full[2], top);
    button_set_layout(1, 1);
    textbox = button_ex(0, 0, 0, ci.textp, cyoa_btn_image_wrap);
    if (textbox) {
        textbox->no_click = 1;
        textbox->limit = 1;  // text from the top
        textbox->alignment = static_cast<uint8_t>(ci.textmode);
        // Set before button_init because the picture functions give their size on the INIT
        // message, and the wrapping below depends on it. The alignment is written again afterwards
        // so that the dialog's text mode stands whatever the init pass leaves.
        textbox->data = reinterpret_cast<void *>(ci.picture);
        textbox->image = ci.picture_param;
        button_init(textbox);
        textbox->alignment = static_cast<uint8_t>(ci.textmode);
        int lines = 0, fit = 0;
        main_calc_image_wrap_lines(textbox, &lines, &fit);
        ci.more = lines > 0 ? 1 : 0;
        ci.fit_length = fit;
    } else {
        // Without a button nothing can be measured, so the rest of the text counts as fitting on
        // one page.
        ci.more = 0;
        ci.fit_length = static_cast<int32_t>(std::strlen(ci.textp));
    }

    button_set_box(full[0], top, full[2], bottom);
    button_set_layout(2, static_cast<float>(rows));
    // Only the part that fits is typed on this page. The id -1 is no index into the choices: the
    // button gets the default icon, and it matches ci.selected while nothing is chosen, so it is
    // drawn in the selected look.
    if (more_page) {
        ci.length = ci.fit_length;
        BUTTON *b = button_ex(0.5f, 0, -1, "MORE...", cyoa_more_btn);
        if (b) {
            b->alignment = 0;
            b->press_guard = 1;
            b->data = reinterpret_cast<void *>(cyoa_draw_icon);
            button_init(b);
            b->alignment = 0;
            cursor_to_button(0, b);
        }
        return;
    }
    ci.length = static_cast<int32_t>(std::strlen(ci.textp));
    BUTTON *first = nullptr;
    // The button id is the index into ci.choices, not the id the caller gave the choice;
    // cyoa_chosen_id translates between them. A single choice is centred across the two columns by
    // the half step.
    for (int i = 0; i < shown; ++i) {
        CYOA_CHOICE *c = &ci.choices[i];
        const float x0 = shown == 1 ? 0.5f : 0.0f;
        BUTTON *b = button_ex(static_cast<float>(i % 2) + x0, static_cast<float>(i / 2), i, c->text, cyoa_btn_choice);
        if (!b) break;
        b->alignment = 0;
        b->press_guard = 1;
        b->data = reinterpret_cast<void *>(c->draw ? c->draw : cyoa_draw_icon);
        button_init(b);
        b->alignment = 0;
        if (c->esc_default) main_set_default_back_button(b);
        if (!first) first = b;
    }
    // All four cursors start on the first choice, so the order in which choices are added decides
    // the default answer.
    if (first)
        for (int p = 0; p < 4; ++p) cursor_to_button(p, first);
}

// The first pass measures the text above the real choices. If it overflows, a second pass replaces
// them with one MORE... row, which leaves the text at least as much height, and measures again.
// The choices appear only on the last page.
void layout_more() {
    const int rows = ci.count <= 2 ? 1 : 2;
    const int shown = ci.count > 0 ? ci.count : 1;
    build(rows, shown, false);
    if (ci.more) build(1, 1, true);
    // A rebuild during the choice's blink keeps the choice that is blinking.
    if (!ci.blink) ci.selected = -1;
}

// Glitch seeds change every 8 ticks.
uint32_t glitch_seed(const BUTTON *b) {
    // The index sets the buttons apart: at ticks 0 to 7 button 1 gets 124 >> 3 = 15 and button 2
    // gets 248 >> 3 = 31. Callers draw from a local copy, so a glitch holds still for those ticks.
    return ((static_cast<uint32_t>(b->index) * 124u) ^ static_cast<uint32_t>(zov_ticks.load())) >> 3;
}

// Answers 1 without drawing while the text is typed, and for the choices not taken during the
// blink, which leaves only the selected one visible.
int32_t choice_backing(BUTTON *b) {
    if (typing()) return 1;
    if (b->id == ci.selected) {
        b->backing = 129;
        b->hi_bg = BUTTON_RGBA{0, 0, 0, b->hi_bg.a};
        // Six ticks blue and six black in turn: blink 29 leaves 5 and is blue, blink 23 leaves 11
        // and is black.
        if (ci.blink % 12 <= 5) b->hi_bg = BUTTON_RGBA{0, 0.5f, 1, b->hi_bg.a};
        return main_btn_image_wrap(b, BUTTON_MSG_BACKING);
    }
    if (ci.blink) return 1;
    b->backing = 128;
    if (!glitch()) return main_btn_image_wrap(b, BUTTON_MSG_BACKING);
    uint32_t seed = glitch_seed(b);
    const int g1 = onein_ex(&seed, 120), g2 = onein_ex(&seed, 15), g3 = onein_ex(&seed, 30);
    const TURTLE saved = turtle;
    main_btn_image_wrap(b, BUTTON_MSG_BACKING);
    main_sprite_batch_plot(sprite_get(b->backing), 0, 0);
    turtle.scalex *= 0.125;
    turtle.scaley *= 0.125;
    turtle.r = turtle.g = turtle.b = 1;
    // Without a hit the grain's alpha is 0.2 squared, or 0.04. With all three at their top it is
    // 0.95 squared, about 0.9.
    const float a = 0.2f + g1 * frnd_ex(&seed, 0, 0.4f) + g2 * frnd_ex(&seed, 0, 0.15f) + g3 * frnd_ex(&seed, 0, 0.2f);
    turtle.a = a * a;
    main_sprite_batch_plot(sprite_get(filmgrain_id), 0, 0);
    turtle = saved;
    return 1;
}

int32_t choice_caption(BUTTON *b) {
    if (typing()) return 1;
    if (ci.blink && b->id != ci.selected) return 1;
    const TURTLE saved = turtle;
    if (glitch() && !ci.blink) {
        // The offset gives the caption other draws than its backing, so the two do not glitch in
        // step.
        uint32_t seed = glitch_seed(b) + 7;
        if (onein_ex(&seed, 120)) {
            turtle.scaley *= frnd_ex(&seed, 0.5f, 2);
            turtle.scalex *= frnd_ex(&seed, 0.5f, 1);
        }
        if (onein_ex(&seed, 15)) turtle_trans(0, frnd_ex(&seed, -2, 2));
        if (onein_ex(&seed, 30)) turtle_trans(0, frnd_ex(&seed, -1, 1));
    }
    const int32_t r = main_btn_image_wrap(b, BUTTON_MSG_CAPTION);
    turtle = saved;
    return r;
}

}  // namespace

// Only cyoa_state is ever pushed, and entering it switches to cyoa_state_resume. Code that asks
// whether a dialog is on top therefore compares with the second one.
STATE cyoa_state = {cyoa_enter, cyoa_update, cyoa_render, cyoa_leave};
STATE cyoa_state_resume = {cyoa_resume, cyoa_update, cyoa_render, cyoa_leave};

void cyoa_reset() {
    ci = CYOA_INFO{};
    // textp points into the record's own text, so it has to be aimed again after every clearing of
    // the record.
    ci.textp = ci.text;
    textbox = nullptr;
}

// --- building

void cyoa_start(CYOA_FUNC callback) {
    STATE *current = state_current();
    game_set_resume_pause(15);
    ci = CYOA_INFO{};
    ci.tint_r = ci.tint_g = ci.tint_b = 1;
    ci.fade = 10;
    // A dialog already on top is reused in place, without another push. Otherwise an open console,
    // and a dialog right beneath it, are popped first, so dialogs do not pile up.
    if (current == &cyoa_state_resume) {
        main_buttons_start();
    } else {
        while (state_current() == &cyoa_state_resume || state_current() == &console_state) {
            ci.fade = 1;
            if (main_state_index() <= 0) break;  // never pop past the bottom
            main_state_pop();
        }
        main_buttons_start();
        main_state_push(&cyoa_state);
    }
    ci.textmode = 0;
    ci.clickspeed = 30;
    copy_cut(ci.title, "Choose UR Fate", CYOA_TITLE_MAX);
    ci.callback = callback;
    copy_cut(ci.text, "Nothing going on here.", CYOA_TEXT_MAX);
    ci.textp = ci.text;
    ci.selected = -1;
    // Filled in without raising the count, so a dialog to which no choice is added still shows an
    // OK. The first cyoa_add_choice clears this slot again.
    copy_cut(ci.choices[0].text, "OK", CYOA_CHOICE_TEXT_MAX);
    ci.choices[0].iconid = icons16_id + 2;
}

void cyoa_set_title(const char *text) { copy_cut(ci.title, text, CYOA_TITLE_MAX); }

// A null layout function leaves the title plain, whatever the label.
void cyoa_set_title_popup_button(const char *label, CYOA_LAYOUT_FN layout) {
    copy_cut(ci.title_popup_label, label, CYOA_TITLE_MAX);
    ci.title_popup_fn = layout;
}

void cyoa_set_text(const char *text) {
    copy_cut(ci.text, text, CYOA_TEXT_MAX);
    ci.textp = ci.text;
}

void cyoa_append_text(const char *text) {
    if (!text) return;
    const size_t have = std::strlen(ci.text);
    // Only the room left is filled: with 10 characters free, a text of 25 loses its last 15.
    copy_cut(ci.text + have, text, CYOA_TEXT_MAX - have);
}

void cyoa_set_textmode(int32_t mode) { ci.textmode = mode; }
// Call it after cyoa_start, which sets 10. A value of 1 lays out at the next update; 0 leaves no
// countdown to bring up the buttons.
void cyoa_set_fade(int32_t ticks) { ci.fade = ticks; }
// Only the low byte is kept: 300 becomes 44, and 256 becomes 0, which the click handler raises to
// 1.
void cyoa_set_clickspeed(int32_t ticks) { ci.clickspeed = static_cast<uint8_t>(ticks & 0xff); }

CYOA_CHOICE *cyoa_add_choice() {
    if (ci.overflow) return nullptr;
    if (ci.count >= CYOA_CHOICES) {
        // Once set, the setters do nothing. Without it, those meant for the refused choice would
        // overwrite the last accepted one, which current_choice still answers.
        ci.overflow = 1;
        return nullptr;
    }
    CYOA_CHOICE *c = &ci.choices[ci.count];
    *c = CYOA_CHOICE{};
    c->index = ci.count++;
    copy_cut(c->text, "OK", CYOA_CHOICE_TEXT_MAX);
    c->iconid = icons16_id + 21;
    c->draw = cyoa_draw_icon;
    return c;
}

CYOA_CHOICE *cyoa_set_choice_text(const char *text) {
    CYOA_CHOICE *c = settable();
    if (c) copy_cut(c->text, text, CYOA_CHOICE_TEXT_MAX);
    return c;
}
CYOA_CHOICE *cyoa_set_choice_id(int32_t id) {
    CYOA_CHOICE *c = settable();
    if (c) c->id = id;
    return c;
}
CYOA_CHOICE *cyoa_set_choice_charid(int32_t charid) {
    CYOA_CHOICE *c = settable();
    if (c) {
        c->charid = charid;
        // The head and the icon share one draw slot, so whichever of the two setters is called
        // last decides the picture.
        c->draw = cyoa_draw_char_head;
    }
    return c;
}
CYOA_CHOICE *cyoa_set_choice_iconid(int32_t sprite_id) {
    CYOA_CHOICE *c = settable();
    if (c) {
        c->iconid = sprite_id;
        c->draw = cyoa_draw_icon;
    }
    return c;
}
CYOA_CHOICE *cyoa_set_choice_func(CYOA_FUNC fn) {
    CYOA_CHOICE *c = settable();
    if (c) c->func = fn;
    return c;
}
CYOA_CHOICE *cyoa_set_choice_handle(uint32_t handle) {
    CYOA_CHOICE *c = settable();
    if (c) c->handle = handle;
    return c;
}
CYOA_CHOICE *cyoa_set_choice_esc_default(int32_t flag) {
    CYOA_CHOICE *c = settable();
    if (c) c->esc_default = flag;
    return c;
}

void cyoa_set_image_icon(int32_t sprite_id) { cyoa_set_icon_handler(sprite_id, cyoa_draw_event_card); }
void cyoa_set_image_icon_rgb(float r, float g, float b) {
    ci.tint_r = r;
    ci.tint_g = g;
    ci.tint_b = b;
}
void cyoa_set_character_icon(int32_t charid) { cyoa_set_icon_handler(charid, cyoa_draw_character); }
// One parameter serves every kind of picture: a sprite id for the event card, a character id for
// the figure. It must be set together with the function that reads it.
void cyoa_set_icon_handler(int32_t param, BUTTON_FN draw) {
    ci.picture_param = param;
    ci.picture = draw;
}
void cyoa_set_icon_hint(int32_t value) { ci.icon_hint = value; }
void cyoa_set_hint(int32_t value) { ci.hint = value; }
int32_t cyoa_hint() { return ci.hint; }

void cyoa_just_ok(const char *text) {
    cyoa_start(nullptr);
    cyoa_set_text(text);
    cyoa_add_choice();
}

// The declining choice is added first, so the cursors start on it. fn runs for both answers and
// has to check the id: 1 for affirm, 0 for decline.
void cyoa_yesno(const char *text, const char *affirm, const char *decline, CYOA_FUNC fn) {
    cyoa_start(nullptr);
    cyoa_set_text(text);
    cyoa_add_choice();
    cyoa_set_choice_text(decline);
    cyoa_set_choice_id(0);
    cyoa_set_choice_iconid(icons16_id + 3);
    cyoa_set_choice_func(fn);
    cyoa_add_choice();
    cyoa_set_choice_text(affirm);
    cyoa_set_choice_id(1);
    cyoa_set_choice_iconid(icons16_id + 2);
    cyoa_set_choice_func(fn);
}

// --- results

int32_t cyoa_picked() { return ci.picked; }
// No pick also answers 0, the same as a decline in cyoa_yesno; cyoa_picked gives the index
// instead.
int32_t cyoa_chosen_id() { return ci.picked >= 0 && ci.picked < CYOA_CHOICES ? ci.choices[ci.picked].id : 0; }
int32_t cyoa_chosen_charid() {
    return ci.picked >= 0 && ci.picked < CYOA_CHOICES ? ci.choices[ci.picked].charid : 0;
}
// The pointer leads into the shared record, so the text is gone once another dialog starts.
const char *cyoa_chosen_text() {
    return ci.picked >= 0 && ci.picked < CYOA_CHOICES ? ci.choices[ci.picked].text : nullptr;
}
// cyoa_update stamps its tick, and that tick and the next still count as active, so a dialog that
// has just closed is reported a little longer.
int cyoa_is_active() {
    const int32_t now = zov_ticks.load();
    return now == ci.stamp || now == ci.stamp + 1 || state_current() == &cyoa_state_resume;
}
int cyoa_is_typing() { return cyoa_is_active() && typing(); }
int cyoa_show() { return 1; }

// --- buttons

int32_t cyoa_btn_choice(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // INIT passes even during the delay, since a button built then still needs its sizes. Drawing
    // and clicks are held back.
    if (session.global_delay && msg != BUTTON_MSG_INIT) return 0;
    switch (msg) {
    case BUTTON_MSG_CLICK:
        if (ci.blink) return 0;
        // The first click on a page still being typed only completes the text; it takes a second
        // one to choose.
        if (typing()) {
            finish_typing();
            return 0;
        }
        ci.selected = b->id;
        ci.picked = -1;  // until the blink ends: a pause meanwhile falls back on the choice clicked
        ci.blink = ci.clickspeed ? ci.clickspeed : 1;  // 0 would never end the blink
        return main_btn_image_wrap(b, msg);
    case BUTTON_MSG_UPDATE:
        b->highlighted = b->id == ci.selected;
        if (ci.blink) {
            b->no_click = 1;
            // The last tick of the blink, just before cyoa_update closes the dialog. The
            // comparison with ci.selected lets only the clicked button record itself.
            if (ci.blink == 1 && b->id == ci.selected && b->id >= 0) {
                ci.picked = b->id;
                ci.fade = -10;
            }
        }
        return main_btn_image_wrap(b, msg);
    case BUTTON_MSG_BACKING: return choice_backing(b);
    case BUTTON_MSG_CAPTION: return choice_caption(b);
    default: return main_btn_image_wrap(b, msg);
    }
}

int32_t cyoa_more_btn(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // Apart from the click, the button behaves and looks like a choice.
    if (msg != BUTTON_MSG_CLICK) return cyoa_btn_choice(b, msg);
    if (session.global_delay || ci.blink) return 0;
    if (typing()) {
        finish_typing();
        return 0;
    }
    // At least one character, so a page that fits nothing still moves on.
    const int32_t len = static_cast<int32_t>(std::strlen(ci.textp));
    ci.textp += std::clamp(ci.fit_length, 1, std::max(1, len));
    // At the end of the text len is 0 but the step is still 1, which would pass the terminator;
    // this brings the pointer back onto it.
    if (ci.textp > ci.text + std::strlen(ci.text)) ci.textp = ci.text + std::strlen(ci.text);
    while (*ci.textp == ' ' || *ci.textp == '\n' || *ci.textp == '\t' || *ci.textp == '\r') ++ci.textp;
    // typed counts from textp, so it restarts with each page, before the layout measures the new
    // page and sets its length.
    ci.typed = 0;
    layout_more();
    return 1;
}

static int32_t cyoa_btn_image_wrap(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_UPDATE) {
        if (typing()) {
            // The part typed so far is copied out because the cursor glyph and a terminator must
            // follow it, and ci.text has to stay whole.
            const int n = std::clamp(ci.typed, 0, static_cast<int32_t>(sizeof typed_buf) - 2);
            std::memcpy(typed_buf, ci.textp, static_cast<size_t>(n));
            // The two cursor glyphs alternate every two ticks.
            typed_buf[n] = static_cast<char>((zov_ticks.load() / 2) % 2 ? 232 : 231);
            typed_buf[n + 1] = 0;
            b->text = typed_buf;
        } else {
            b->text = ci.textp;
        }
    }
    if (msg == BUTTON_MSG_BACKING) b->backing = 128;
    return main_btn_image_wrap(b, msg);
}

static int32_t cyoa_push_popup_state_btn(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // No popup may open over a dialog that is about to close.
    if (msg == BUTTON_MSG_CLICK && ci.blink) return 0;
    return main_btn_push_popup_state(b, msg);
}

// --- pictures

static int32_t cyoa_draw_icon(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = b->image_h = 16;
    } else if (msg == BUTTON_MSG_CAPTION) {
        // The MORE... button has id -1 and falls to the default icon.
        const int id = b->id >= 0 && b->id < CYOA_CHOICES ? ci.choices[b->id].iconid : icons16_id + 21;
        main_sprite_plot_shadowed(sprite_get(id));
    }
    return 0;
}

static int32_t cyoa_draw_char_head(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = b->image_h = 16;
    } else if (msg == BUTTON_MSG_CAPTION && b->id >= 0 && b->id < CYOA_CHOICES) {
        // A bad id from a script draws nothing.
        if (CHARACTER *c = chara_get(ci.choices[b->id].charid)) team_draw_char_head(c);
    }
    return 0;
}

static int32_t cyoa_draw_event_card(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    SPRITE *s = sprite_get(ci.picture_param);
    if (msg == BUTTON_MSG_INIT) {
        // A missing sprite still gets a size of 16 by 16, so the text has something to wrap
        // around.
        b->image_w = s ? static_cast<float>(s->w) : 16;
        b->image_h = s ? static_cast<float>(s->h) : 16;
    } else if (msg == BUTTON_MSG_CAPTION) {
        const TURTLE saved = turtle;
        turtle.r *= ci.tint_r;
        turtle.g *= ci.tint_g;
        turtle.b *= ci.tint_b;
        main_sprite_batch_plot(s, 0, 0);
        turtle = saved;
    }
    return 0;
}

namespace {
// The figure is drawn from a zeroed temporary THING, so none of the game's own things is touched.
void draw_figure(int charid, int turn, int mirrored) {
    THING t{};
    t.id = 601;
    t.typeid_ = THING_HUMAN;
    t.charid = charid;
    t.anim.state = 11;
    t.turnframe = static_cast<uint8_t>(turn);
    t.flip = static_cast<uint8_t>(mirrored);
    human_draw(&t, 0);
}
}  // namespace

static int32_t cyoa_draw_character(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = b->image_h = 24;
        return 0;
    }
    if (msg != BUTTON_MSG_CAPTION) return 0;
    const int charid = ci.picture_param;
    if (!chara_get(charid)) return 0;  // a bad id from a script shows nothing
    const TURTLE saved = turtle;
    THING *leader = game.players[0];
    THING *other = leader ? thing_get(leader->interact_id) : nullptr;
    CHARACTER *oc = other && other->typeid_ == THING_HUMAN ? chara_get(other->charid) : nullptr;
    // Two figures are shown only when the leader is interacting with another living human than the
    // one pictured. The first stands at (-9, -9) and the second, mirrored, at (9, -3).
    if (oc && other->charid != charid && oc->health > 0) {
        turtle_trans(-9, -5);
        turtle_trans(0, -4);
        draw_figure(charid, 1, 0);
        turtle_trans(18, 6);
        draw_figure(other->charid, 0, 1);
    } else {
        turtle_trans(0, -5);
        // The icon hint matters only here, as the turn of a figure shown alone.
        draw_figure(charid, ci.icon_hint, 0);
    }
    turtle = saved;
    return 0;
}
