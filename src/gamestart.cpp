/*
 * Runs the set-up between the title and a new game. gamestart_go opens a tabbed pop-up whose
 * layout is rebuilt from the module state below and from the session. Button handlers change that
 * state, and those of the Game Mode tab then run the layout again to show the result. The choices
 * end up in session.solo_start, session.gamemode_start and the custom character records, and
 * CustomPool selects the custom pool while those records are rolled, loaded from a random slot or
 * drawn. Browsing a mode does not choose it: only the OK answer writes the session.
 */
#include "src/gamestart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/charmake.h"
#include "src/custom_chars.h"
#include "src/gamemodes.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/sounds.h"
#include "src/thing.h"

// Used before their definitions below.
static void buddy_layout();
static void char_layout(int id);
static void gamemode_layout();
static void gamestart_layout();
static void gamestart_refresh_layout();
static int gamestart_selected_mode();
static void leader_layout();
static void mode_layout();

namespace {

// These double as button ids on the character tabs, so a handler finds its record from b->id
// alone.
constexpr int LEADER_ID = CHARMAKE_LEADER, BUDDY_ID = CHARMAKE_BUDDY;
// The ids of the answer buttons under a mode's description; btn_picker decides by them.
enum { ANSWER_LATER = 0, ANSWER_GOTCHA = 1, ANSWER_OK = 2, ANSWER_NAH = 3 };
constexpr int ICON_RANDOM = 10, ICON_LOAD = 6, ICON_START = 16, ICON_LATER = 17, ICON_YES = 2, ICON_NO = 3;
constexpr int ICON_LOCK = 39, ICON_TICK = 45;
constexpr float MODE_BG_R = 0.375f, MODE_BG_G = 0.34375f, MODE_BG_B = 0.3125f;

// The set-up's state: lives until exit; gamestart_reset restores it.
int grid_mode = 1;             // 1 the grid, 0 one mode's description
// Moves in steps of GAMESTART_PAGE, so it stays a multiple of the page size.
int grid_start = 0;            // first mode on the grid page
// Only what is being looked at. It can differ from session.gamemode_start, the mode that will be
// played.
int last_mode_clicked = 0;     // the mode whose description is shown
// Stays set when the set-up is opened again, so a pair already rolled or loaded is not replaced.
int start_chars_created = 0;   // the leader and the buddy were rolled in this run
int keep_cursors = 0;          // the next grid layout leaves the cursors where they are
// Shared by both tabs, so whatever one drawing leaves in it shows up in the next.
THING dude{};                  // the preview figure of the Leader and Buddy tabs
char captions[GAMESTART_PAGE][64];  // the grid buttons' captions
char desc_caption[400];

// The custom pool for the span of one operation.
struct CustomPool {
    // The switch happens in this initialiser and the destructor puts the earlier pool back, on
    // early returns too. Copying is deleted because a copy would restore the pool a second time.
    CHARACTER *was = main_select_custom_chars();
    CustomPool() = default;
    CustomPool(const CustomPool &) = delete;
    CustomPool &operator=(const CustomPool &) = delete;
    ~CustomPool() { game_characters = was; }
};

bool locked_mode(int i) { return gamemode_count() > 0 && gamemode_info(i)->lock != 0; }
bool solo() { return session.solo_start != 0; }

// A null button passes through, so icon_button can hand over whatever button_ex returned and
// return it in turn.
void give_icon(BUTTON *b, int icon) {
    if (!b) return;
    iconify(b);
    b->image = icons16_id + icon;
    button_init(b);
    main_fit_image_caption(b);
}

BUTTON *icon_button(float x, float y, int id, const char *text, int icon, BUTTON_FN fn) {
    BUTTON *b = button_ex(x, y, id, text, fn);
    give_icon(b, icon);
    return b;
}

// Off, like the main button, while the chosen mode is locked.
void start_button(float x, float y, int id);

// A null button leaves the cursors alone; mode_grid relies on this when the last viewed mode is on
// another page.
void all_cursors_to(BUTTON *b) {
    if (!b) return;
    for (int c = 0; c < CURSOR_COUNT; ++c) cursor_to_button(c, b);
}

void pip_random() { sound_pip(frnd(0.25f, 2.0f), 1); }

// A drag is a pointer moving over the button while it is held.
bool drag_or_click(int32_t msg) { return msg == BUTTON_MSG_CLICK || (msg == BUTTON_MSG_MOTION && mouse_down); }

void back_to_start() {
    main_state_pop();
    main_trigger_event(MAIN_EVENT_DO_SELECT);
}

// The tabs' own Start buttons keep to the main button's rule: no start into a locked mode.
void start_new() {
    // Tested here as well as through the disabled flags, because the tab screen's main button also
    // starts the game through this function.
    if (gamemode_is_locked()) {
        defer_err_bleep();
        return;
    }
    main_do_start_new();
}

// ---- the Leader and Buddy tabs

int32_t btn_char(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    // Going solo keeps the buddy's record and only draws it at half brightness, so switching the
    // buddy back on shows the same character.
    const bool dim = b->id == BUDDY_ID && solo();
    if (msg == BUTTON_MSG_BACKING) {
        // The button's own colour is put back after drawing. Without that, each frame would halve
        // it again until it was black.
        const BUTTON_RGBA saved = b->bg;
        if (dim) b->bg = {b->bg.r * 0.5f, b->bg.g * 0.5f, b->bg.b * 0.5f, b->bg.a};
        const int32_t r = main_btn_framed(b, msg);
        b->bg = saved;
        return r;
    }
    if (msg != BUTTON_MSG_CAPTION) return main_btn_framed(b, msg);
    // Needed while human_draw runs, as the figure is named only by its charid.
    CustomPool pool;
    dude.typeid_ = THING_HUMAN;
    dude.hitpoints = 1;
    dude.anim.state = 11;
    dude.charid = b->id;
    dude.angle = 0;
    if (dim) dude.flip = dude.turnframe = 1;  // left behind: facing away
    // Two copies of the turtle are kept: this one for the caller, and the one below for the
    // figure's place and colour. The figure is drawn first in black, then in colour one unit
    // further on, which leaves a dark edge.
    const TURTLE saved = turtle;
    turtle_trans(0, -5);
    const TURTLE at = turtle;
    turtle.r = turtle.g = turtle.b = 0;
    human_draw(&dude, 0);
    turtle = at;
    if (dim) turtle.r *= 0.5f, turtle.g *= 0.5f, turtle.b *= 0.5f;
    turtle_trans(0, 1);
    human_draw(&dude, 0);
    turtle = saved;
    // The other fields are set again on each caption, but these two are set only for a dimmed
    // buddy and would otherwise turn the leader around as well.
    dude.flip = dude.turnframe = 0;
    return 1;
}

int32_t btn_buddy_toggle(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    // Text, image and highlight follow the session on each update, so the caption and icon given
    // in char_layout last only until the first one.
    if (msg == BUTTON_MSG_UPDATE) {
        b->text = solo() ? "No buddy" : "With buddy";
        b->image = icons16_id + (solo() ? ICON_NO : ICON_YES);
        b->highlighted = !solo();
    } else if (msg == BUTTON_MSG_CLICK) {
        toggle(&session.solo_start);
    }
    return main_btn_image_wrap(b, msg);
}

int32_t btn_roll_char(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    // Dragging rolls again on each motion message, so holding the button and moving runs through
    // many characters.
    if (drag_or_click(msg)) {
        pip_random();
        CustomPool pool;
        charmake_roll_a_char(b->id);
    }
    return main_btn_image_wrap(b, msg);
}

int32_t btn_random_pick_char(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (drag_or_click(msg)) {
        pip_random();
        CustomPool pool;
        // With no slot in use, or no record to load into, the click makes its sound and changes
        // nothing.
        const int used = charmake_count_custchars();
        CHARACTER *target = chara_get_custom(b->id);
        if (used > 0 && target) {
            int n = rnd(0, used - 1);
            for (int slot = 0; slot <= CUSTOM_SLOT_LAST - CUSTOM_SLOT_FIRST; ++slot) {
                // Counts down over used slots only: the test for an empty slot comes first and
                // skips the decrement. With slots 2, 5 and 9 used and n = 1, slot 2 lowers n to 0
                // and slot 5 is loaded.
                if (!charmake_is_slot_used(slot) || n-- > 0) continue;
                charmake_do_load_from_slot(target, slot);
                break;
            }
        }
    }
    return main_btn_image_wrap(b, msg);
}

int32_t btn_image_load_char(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK && b->target) {
        // The load screen has to know which record to fill before it is pushed.
        charmake_set_load_to_char(chara_get_custom(b->id));
        main_state_push(b->target);
        b->target = nullptr;  // until the next layout
        main_btn_image_wrap(b, msg);
        return 0;
    }
    return main_btn_image_wrap(b, msg);
}

int32_t btn_start_new(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK) start_new();
    return main_btn_image_wrap(b, msg);
}

void start_button(float x, float y, int id) {
    // The flag is worked out at layout time from the session's mode, not from the mode whose
    // description is open.
    if (BUTTON *b = icon_button(x, y, id, "Start", ICON_START, btn_start_new)) b->disabled = gamemode_is_locked() != 0;
}

BUTTON *record_text(float x, float y, const char *text) {
    BUTTON *b = button_ex(x, y, 0, text, nullptr);
    if (!b) return nullptr;
    labelify(b);
    // Three times the width, so that a value starting in column 3 of the six-column layout reaches
    // the right side.
    button_set_w(b, b->w * 3);
    b->fg = {b->fg.r, 0.25f, 0.75f, b->fg.a};
    return b;
}

// ---- the Game Mode tab

// The lock, else the tick of the chosen mode, over the icon's top right corner.
void draw_mode_icon_flag(BUTTON *b, const TURTLE &at) {
    const int id = b->id;
    int icon = 0;
    // The lock is tested first, so a chosen mode that is locked shows the lock and no tick.
    if (locked_mode(id)) icon = ICON_LOCK;
    else if (id == gamestart_selected_mode()) icon = ICON_TICK;
    if (!icon) return;
    const TURTLE saved = turtle;
    turtle = at;
    // Measured from where the caption began: past the margin and the icon's width, then 6 units
    // back in, so the flag overlaps the corner.
    turtle_trans(b->margin_x + b->image_w - 6, b->image_h / 2 - 6);
    main_sprite_batch_plot(sprite_get(icons16_id + icon), 0, 0);
    turtle = saved;
}

int32_t mode_caption(BUTTON *b, int32_t msg) {
    // Taken before the button draws itself, since that drawing may move the turtle and the flag is
    // placed from the starting point.
    const TURTLE at = turtle;
    const int32_t r = main_btn_image_wrap(b, msg);
    draw_mode_icon_flag(b, at);
    return r;
}

int32_t btn_gamemode_brief(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    switch (msg) {
    case BUTTON_MSG_CLICK:
        // A click only opens the description; the session's mode stays as it was until OK is
        // pressed there.
        grid_mode = 0;
        last_mode_clicked = b->id;
        gamestart_refresh_layout();
        return 0;
    case BUTTON_MSG_UPDATE:
        b->highlighted = b->id == gamestart_selected_mode();
        return main_btn_image_wrap(b, msg);
    case BUTTON_MSG_CAPTION:
        return mode_caption(b, msg);
    default:
        return main_btn_image_wrap(b, msg);
    }
}

int32_t btn_gamemode_desc(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK) {
        // Clicking the description itself goes back to the grid without answering, so the choice
        // is unchanged.
        grid_mode = 1;
        gamestart_refresh_layout();
        return 0;
    }
    if (msg == BUTTON_MSG_CAPTION) return mode_caption(b, msg);
    return main_btn_image_wrap(b, msg);
}

void answer_sound(bool lower) {
    // The effect can be null, in which case the answer stays silent. OK keeps the first settings,
    // while the two declining answers override the pitch and frequency.
    SYNTH_EFFECT_STATE *fx = sound_fm(15, 500, 125);
    if (!fx) return;
    fx->pitch = 2;
    fx->d = 250;
    fx->scale = 0.5f;
    fx->duty = 0;
    if (lower) {
        fx->freq = 7;
        fx->pitch = 0.125f;
        fx->duty2 = 0;
    }
}

int32_t btn_picker(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg != BUTTON_MSG_CLICK) return main_btn_image_wrap(b, msg);
    // The answers appear only under a description, so the flip leads back to the grid.
    grid_mode = !grid_mode;
    // Gotcha confirms a mode that is already chosen, so it makes no sound here and writes nothing.
    if (b->id != ANSWER_GOTCHA) {
        answer_sound(b->id != ANSWER_OK);
        if (b->id == ANSWER_OK) session.gamemode_start = gamemode_clamp(last_mode_clicked);
    }
    gamestart_refresh_layout();
    return 0;
}

int32_t btn_page(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    const int n = gamemode_count();
    // The id is the direction, -1 or 1. With 14 modes, going back from 0 gives -6, which becomes
    // 13 / 6 * 6 = 12, the last page. Going forward from 12 gives 18, which wraps to 0.
    grid_start += GAMESTART_PAGE * b->id;
    if (grid_start < 0) grid_start = n > 0 ? (n - 1) / GAMESTART_PAGE * GAMESTART_PAGE : 0;
    else if (grid_start >= n) grid_start = 0;
    // A new grid would send all the cursors to the last viewed mode. The flag stops that, and save
    // and restore carry them over the rebuilt buttons, so a player can keep pressing the same
    // arrow.
    cursor_save();
    keep_cursors = 1;
    gamestart_refresh_layout();
    keep_cursors = 0;
    cursor_restore();
    return 0;
}

void mode_grid() {
    main_tabscreen_blank_tab_layout();
    button_set_layout(2, 3);
    main_tabscreen_tabbox_shrink();
    // This is the lock of the session's mode, not of each cell, so it changes the highlight colour
    // of the whole grid.
    const bool locked = gamemode_is_locked() != 0;
    BUTTON *clicked = nullptr;
    for (int i = 0; i < GAMESTART_PAGE; ++i) {
        const int m = grid_start + i;
        if (m >= gamemode_count()) break;
        const PERKDEF *info = gamemode_info(m);
        std::snprintf(captions[i], sizeof captions[i], "%s\361", info->name);
        // Fills two columns row by row: i = 3 lands in column 1, row 1. The id is the mode's place
        // in the table, not on the page.
        BUTTON *b = button_ex(static_cast<float>(i % 2), static_cast<float>(i / 2), m, captions[i],
                              btn_gamemode_brief);
        if (!b) break;
        b->data = reinterpret_cast<void *>(main_draw_icon);
        b->image = info->icon;
        button_init(b);
        b->bg = {MODE_BG_R, MODE_BG_G, MODE_BG_B, b->bg.a};
        b->backing = filmgrain_id;
        if (locked) {
            std::swap(b->hi_bg.g, b->hi_bg.b);
        } else {
            // Each mode has its own highlight hue, 30 further on than the one before: mode 0 uses
            // 160 and mode 3 uses 250.
            float rgb[3];
            angle_colour(rgb, 30.0f * static_cast<float>(m) + 160, 0.85f, 1);
            b->hi_bg = {rgb[0], rgb[1], rgb[2], b->hi_bg.a};
        }
        if (m == last_mode_clicked) clicked = b;
    }
    // Returning from a description puts the cursors on the mode just read. A tab switch or a page
    // turn leaves them where they are.
    if (!main_tabscreen_is_tab_switch() && !keep_cursors) all_cursors_to(clicked);
    game_lower_box(nullptr);
    button_set_layout(7, 1);
    button_ex(0, 0, -1, "\213\213", btn_page);
    button_ex(6, 0, 1, "\216\216", btn_page);
    button_set_layout(3, 1);
    start_button(1, 0, 0);
}

void mode_description() {
    const int m = gamemode_clamp(last_mode_clicked);
    const PERKDEF *info = gamemode_info(m);
    const bool locked = locked_mode(m);
    button_set_layout(1, 1);
    main_tabscreen_tabbox_shrink();
    // Text too long for the buffer is cut, not overrun.
    std::snprintf(desc_caption, sizeof desc_caption, "%s%s\n\n\361%s", info->name,
                  locked ? " \265 \363LOCKED\360" : "", info->desc);
    if (BUTTON *b = button_ex(0, 0, m, desc_caption, btn_gamemode_desc)) {
        b->data = reinterpret_cast<void *>(main_draw_icon);
        b->image = info->icon;
        button_init(b);
        b->no_click = 1;
    }
    game_lower_box(nullptr);
    button_set_layout(3, 1);
    BUTTON *last = nullptr;
    // The lock comes first, so a locked mode offers no OK even when it is the session's mode. This
    // keeps btn_picker from choosing a locked mode.
    if (locked) {
        last = icon_button(1, 0, ANSWER_LATER, "Maybe later", ICON_LATER, btn_picker);
    } else if (m == gamestart_selected_mode()) {
        last = icon_button(1, 0, ANSWER_GOTCHA, "Gotcha", ICON_YES, btn_picker);
    } else {
        // Half-column offsets centre the two buttons in three columns, from 0.5 to 2.5. The
        // cursors go to NAH, so a hasty press does not change the mode.
        icon_button(1.5f, 0, ANSWER_OK, "OK", ICON_YES, btn_picker);
        last = icon_button(0.5f, 0, ANSWER_NAH, "NAH", ICON_NO, btn_picker);
    }
    all_cursors_to(last);
}

}  // namespace

// Leaves the session alone, so the chosen mode and the solo setting survive it. The caption
// buffers are also left, as the layouts rewrite them before use.
void gamestart_reset() {
    grid_mode = 1;
    grid_start = 0;
    last_mode_clicked = 0;
    start_chars_created = 0;
    keep_cursors = 0;
    dude = THING{};
}

int gamestart_grid_mode() { return grid_mode; }
int gamestart_grid_start() { return grid_start; }
// The session's mode, clamped into the table.
static int gamestart_selected_mode() { return gamemode_clamp(session.gamemode_start); }

void gamestart_go() {
    // The saved characters are requested before the pop-up opens, because Load Random picks among
    // them.
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_tabscreen_start();
    main_push_popup_state(gamestart_layout);
}

// The layout again, after a mode button's action.
static void gamestart_refresh_layout() { gamestart_layout(); }

static void gamestart_layout() {
    // Done before the tabs are laid out, so the first tab already has a leader to show.
    if (!start_chars_created) {
        CustomPool pool;
        charmake_roll_a_char(LEADER_ID);
        charmake_roll_a_char(BUDDY_ID);
        start_chars_created = 1;
    }
    main_tabscreen_reset();
    main_no_esc(1);
    main_tabscreen_set_startfunc(start_new);
    main_tabscreen_set_exitfunc(back_to_start);
    main_tabscreen_add_tab("Leader", leader_layout);
    main_tabscreen_add_tab("Buddy", buddy_layout);
    main_tabscreen_add_tab("Game Mode", mode_layout);
    // The main button may be null. While the chosen mode is locked it is disabled and also loses
    // its text and backing, so it does not look like something to press.
    BUTTON *start = main_tabscreen_layout_ex(1);
    if (start && gamemode_is_locked()) {
        start->disabled = 1;
        start->text = nullptr;
        start->backing = 0;
    }
}

static void leader_layout() { char_layout(LEADER_ID); }
static void buddy_layout() { char_layout(BUDDY_ID); }
static void mode_layout() { gamemode_layout(); }

// 255 the leader, 254 the buddy.
static void char_layout(int id) {
    // Clears whatever the other tab's figure left behind, such as animation state.
    dude = THING{};
    main_tabscreen_blank_tab_layout();
    main_tabscreen_tabbox_shrink();
    button_set_layout(6, 7);
    if (BUTTON *b = button_ex(0, 1, id, "", btn_char)) {
        // Three rows high, so the figure stands beside the name, perk and trait lines.
        button_set_h(b, b->h * 3);
        b->bg = {1, 1, 1, b->bg.a};
        b->backing = particles32_base_id;
        b->no_click = 1;
    }
    main_button_label(1, 0, "NAME");
    main_button_label(1, 1, "PERK");
    main_button_label(1, 2, "TRAIT");
    // Without a record the tab still appears, with the labels but no values.
    if (CHARACTER *c = chara_get_custom(id)) {
        record_text(3, 0, c->name);
        record_text(3, 1, c->perk);
        record_text(3, 2, c->trait);
    }
    if (id == BUDDY_ID) {
        // Wider columns for the toggle, which only the buddy's tab has because the leader cannot
        // be left out.
        button_set_layout(3, 7);
        if (BUTTON *b = button_ex(0, 3.5f, 0, "No Buddy", btn_buddy_toggle)) {
            b->data = reinterpret_cast<void *>(main_draw_icon);
            b->image = icons16_id + ICON_NO;
            button_init(b);
            button_set_h(b, b->h * 2);
        }
    }
    game_lower_box(nullptr);
    button_set_layout(4, 1);
    icon_button(0, 0, id, "Random", ICON_RANDOM, btn_roll_char);
    // The handler clears the target when it opens the load screen, so each layout has to set it
    // again or Load would work only once.
    if (BUTTON *b = icon_button(1, 0, id, "Load", ICON_LOAD, btn_image_load_char)) b->target = &charload_state;
    icon_button(2, 0, id, "Load Random", ICON_RANDOM, btn_random_pick_char);
    start_button(3, 0, id);
}

static void gamemode_layout() {
    // Both views share one tab, so changing grid_mode shows nothing until the layout runs again.
    if (grid_mode) mode_grid();
    else mode_description();
}
