/*
 * Builds a page of sliders, two large areas and two draggable buttons, and lets the player try the
 * result on a small figure steered by the real touch stick. Entering the state lays everything out
 * from the settings words, and each tick runs the buttons first, rebuilds the page if asked, then
 * updates the zones, the stick and the figure. The handlers write straight back into the settings,
 * so there is no separate save step here. The areas must exist before their labels and touch
 * buttons, which take their positions from them. A shared count of side swaps tells the dependants
 * when to mirror or recentre themselves.
 */
#include "src/touch_setup.h"

#include <algorithm>
#include <cmath>

#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/stick.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/options.h"
#include "src/settings.h"
#include "src/sounds.h"

// Used before their definitions below.
static void touch_setup_layout();
static int32_t btn_swap_side(BUTTON *b, int32_t msg);
static int32_t btn_stick(BUTTON *b, int32_t msg);

namespace {

// height is 0 on the ground and negative in the air, and hop is its change per tick. idle is held
// at 60 while the stick is in use, then counts down; at 0 the figure returns to its starting
// place.
struct TEST_DUDE {
    float x, y, vx, vy, hop, height;
    int32_t idle;
};
TEST_DUDE test_dude{};

BUTTON *stick_area = nullptr;
BUTTON *button_area = nullptr;
BUTTON *drag_slider = nullptr;
int32_t side_changes = 0;  // every touch button and the stick follow each change once
// The zone values as keep_zones_apart last left them, so it can tell which slider has moved since.
int32_t last_dead = 0, last_drag = 0;
bool relayout = false;
bool reset_pending = false;

constexpr float HALF = 0.5f;

// Falls back to 1 for a zero or negative scale, so sprites and label offsets don't collapse or
// flip.
double gs() { return global_scale > 0 ? global_scale : 1; }

void no_empty_click(BUTTON *b) {
    if (b) b->no_click_through = 1;
}

void touch_enter() { touch_setup_layout(); }

// The slider that moved wins and pushes the other. From 20 and 30, raising the dead zone to 40
// lifts the drag zone to 41; lowering the drag zone to 10 instead cuts the dead zone to 9.
void keep_zones_apart() {
    int dead = std::clamp(settings[SET_TOUCH_DEAD_ZONE], 0, 99);
    int drag = std::clamp(settings[SET_TOUCH_DRAG_ZONE], 0, 99);
    // The zero test covers a drag zone pulled down to 0: that call leaves both at 0, and the next
    // one lifts the drag zone back to 1.
    if (dead != last_dead || dead == 0) drag = std::max(drag, std::min(dead + 1, 99));
    if (drag != last_drag) dead = std::clamp(std::min(dead, drag - 1), 0, 99);
    settings[SET_TOUCH_DEAD_ZONE] = last_dead = dead;
    settings[SET_TOUCH_DRAG_ZONE] = last_drag = drag;
    // Copied on each call, because a rebuild of the page initialises the stick again.
    touch_stick.dead_zone = static_cast<float>(dead);
    touch_stick.radius = static_cast<float>(drag);
    touch_stick.mode = drag >= 99 ? STICK_MODE_FREE : STICK_MODE_FLOATING;
}

void dude_tick() {
    TEST_DUDE &d = test_dude;
    const float w = static_cast<float>(scaled_w), h = static_cast<float>(scaled_h);
    if (d.idle == 0) {
        // Covers a quarter of the remaining distance each tick, so the walk home starts fast and
        // eases in.
        d.x += (w / 2 - d.x) * 0.25f;
        d.y += (h / 4 - d.y) * 0.25f;
    }
    d.x = std::clamp(d.x + d.vx, 8.0f, std::max(8.0f, w - 8));
    d.y = std::clamp(d.y + d.vy, 8.0f, std::max(8.0f, h - 8));
    d.height += d.hop;
    d.hop += 0.15f;
    d.vx *= 0.9f;
    d.vy *= 0.9f;
    // Landing: the next hop is as strong as the current speed, so a moving figure bounces and a
    // still one stays down. At rest hop reaches just 0.15 per tick, below the 0.45 needed for the
    // thud.
    if (d.height >= 0) {
        d.height = 0;
        if (d.hop > 0.45f) sound_noise(250, 10)->scale = 0.5f;
        d.hop = -std::hypot(d.vx, d.vy);
    }
    if (touch_stick.active) {
        d.idle = 60;
        const VEC2 v = stick_vector(&touch_stick);
        // With the 0.9 damping above, a steady stick vector v settles at a velocity of v, since
        // 0.9 v + 0.1 v = v.
        d.vx += 0.1f * v.x;
        d.vy += 0.1f * v.y;
    } else if (d.idle > 0 && --d.idle == 0) {
        sound_pip(0.25f, 50);
    }
}

void touch_update() {
    if (main_update_with_buttons(4) || relayout || reset_pending) {
        // The defaults must be restored before the layout runs, as the layout reads side,
        // positions and zones from the settings.
        if (reset_pending) main_default_touch_settings();
        touch_setup_layout();  // the stick is initialised again, at its area's centre
    }
    keep_zones_apart();
    stick_update(&touch_stick, 16);
    dude_tick();
    game_title_update();
}

// The shadow is black at half the pen's opacity, one pixel right and down. Restoring the pen
// brings back the caller's colour for the sprite itself; the turtle is left at x, y.
void plot_shadowed(SPRITE *s, double x, double y, int flip) {
    const TURTLE pen = turtle;
    turtle_set_rgba(0, 0, 0, 0.5f * pen.a);
    turtle_set_pos(x + 1, y + 1);
    main_sprite_batch_plot(s, flip, 0);
    turtle = pen;
    turtle_set_pos(x, y);
    main_sprite_batch_plot(s, flip, 0);
}

void dude_render() {
    const TEST_DUDE &d = test_dude;
    if (d.idle > 0 && d.idle <= 14 && (zov_ticks.load() & 2)) return;  // blinks before it walks home
    const TURTLE saved = turtle;
    turtle_set_scale(gs(), gs());
    turtle_set_rgba(1, 1, 1, 1);
    plot_shadowed(sprite_get(particles_base_id + 112), d.x, d.y + d.height, d.vx < 0);
    // The direction marker sits 12 units along the stick vector from the figure's ground position,
    // so it doesn't hop with it.
    if (touch_stick.active && !touch_stick.centred && stick_scale(&touch_stick) > 0) {
        const VEC2 v = stick_vector(&touch_stick);
        turtle_set_angle(stick_angle(&touch_stick));
        turtle_set_scalex(gs());
        turtle_set_scaley(3 * gs());
        plot_shadowed(sprite_get(particles_base_id + 113), d.x + 12 * v.x, d.y + 12 * v.y, 0);
    }
    turtle = saved;
}

void touch_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_angle(0);
    turtle_set_scale(gs(), gs());
    game_title_render();
    main_buttons_draw();
    dude_render();
    main_sprite_batches_draw();
}

// Labels that ride on their area: link = the area, limit = scaled pixels from its top
// (negative: from its bottom).
int32_t btn_sticky_label(BUTTON *b, int32_t msg) {
    if (b && msg == BUTTON_MSG_UPDATE)
        if (const BUTTON *area = static_cast<const BUTTON *>(b->link)) {
            b->x = area->x + area->x_offset;
            // With an area centred at y 300, a half height of 100 and a scale of 2, a limit of 16
            // gives 232 and -16 gives 368.
            b->y = b->limit >= 0 ? area->y - area->hit_hh + b->limit * gs() : area->y + area->hit_hh + b->limit * gs();
        }
    return main_btn_default(b, msg);
}

BUTTON *sticky_label(BUTTON *area, const char *text, int from_edge) {
    BUTTON *b = button_ex(0, 0, 0, text, btn_sticky_label);
    if (!b) return nullptr;
    labelify(b);
    b->link = area;
    b->limit = from_edge;
    // Places the label at once instead of leaving it at the grid position until the first update.
    // Without an area the handler leaves the position alone.
    btn_sticky_label(b, BUTTON_MSG_UPDATE);
    return b;
}

// word_x names the first of two consecutive settings words, x then y, each holding a fraction of
// the area's half size. A stored 0.5 in an area with a half width of 200 becomes an offset of 100.
BUTTON *touch_button(float gx, float gy, int id, const char *text, int word_x, int image) {
    BUTTON *b = button_ex(gx, gy, id, text, btn_touch_config);
    if (!b) return nullptr;
    b->link = button_area;
    b->tag = word_x;
    // Starts level with the count; a stale value would mirror the button on its first update.
    b->tag2 = side_changes;
    b->image = image;
    if (button_area) {
        b->x_offset = settings_float(word_x) * button_area->hit_hw;
        b->y_offset = settings_float(word_x + 1) * button_area->hit_hh;
    }
    btn_touch_config(b, BUTTON_MSG_UPDATE);
    return b;
}

}  // namespace

STATE touch_setup_state = {touch_enter, touch_update, touch_render, nullptr};

// Forgets the buttons without freeing them and leaves the settings words untouched.
void touch_setup_reset() {
    stick_init(&touch_stick);
    test_dude = TEST_DUDE{};
    stick_area = button_area = drag_slider = nullptr;
    side_changes = 0;
    last_dead = last_drag = 0;
    relayout = reset_pending = false;
}

static void touch_setup_layout() {
    relayout = reset_pending = false;
    main_buttons_start();
    stick_init(&touch_stick);
    test_dude = TEST_DUDE{};
    test_dude.x = static_cast<float>(scaled_w) / 2;
    test_dude.y = static_cast<float>(scaled_h) / 4;
    // Taking the stored values as the baseline keeps the first tick from treating them as slider
    // movements.
    last_dead = settings[SET_TOUCH_DEAD_ZONE];
    last_drag = settings[SET_TOUCH_DRAG_ZONE];
    // With the options screen directly beneath on the state stack, the page gets null in place of
    // a state to go to.
    const bool over_options = main_state_index() > 0 && main_state_stack_at(main_state_index() - 1) == &options_state;
    BUTTON *nav = main_common_page_setup("TOUCH CONTROLS", over_options ? nullptr : &options_state);
    no_empty_click(nav);
    if (nav) cursors_reset_nearest(nav->x, nav->y);

    button_set_layout(2, 6);
    if (BUTTON *b = button_ex(0, 0, 0, "Dead zone", main_btn_slider)) b->data = &settings[SET_TOUCH_DEAD_ZONE], no_empty_click(b);
    if ((drag_slider = button_ex(0, 1, 0, "Drag zone", btn_drag_slider)))
        drag_slider->data = &settings[SET_TOUCH_DRAG_ZONE], no_empty_click(drag_slider);
    if (BUTTON *b = button_ex(1, 1, 0, "Transparency", main_btn_slider)) b->data = &settings[SET_TOUCH_ALPHA], no_empty_click(b);
    button_set_layout(4, 6);
    if (BUTTON *b = button_ex(2, 0, 0, "Show pad", main_btn_checkmark)) {
        b->data = &settings[SET_TOUCH_SHOW_PAD];
        game_colour_swap(b);
        no_empty_click(b);
    }
    if (BUTTON *b = button_ex(3, 0, 0, "RESET", btn_reset_touch)) game_colour_swap(b), no_empty_click(b);

    button_set_box(0, 0, 1, 1);
    buttons_set_default_shrink(1);
    buttons_set_pulse(0, 0);
    button_set_layout(2, 1.6666667f);
    // The stick takes column s and the buttons the other one, so a set swap flag puts the stick on
    // the right.
    const int s = settings[SET_TOUCH_SWAP_SIDE] ? 1 : 0;
    stick_area = button_ex(static_cast<float>(s), 0.6666667f, 0, nullptr, btn_stick);
    button_area = button_ex(static_cast<float>(1 - s), 0.6666667f, 0, nullptr, btn_swap_side);
    for (BUTTON *b : {stick_area, button_area}) {
        if (!b) continue;
        b->backing = 31;
        b->bg.a = HALF;
        b->tag2 = side_changes;
        no_empty_click(b);
    }
    // Attached after tag2 is set. Until then btn_stick finds null data and skips its recentring.
    if (stick_area) stick_area->data = &touch_stick;
    button_set_layout(8, 12);
    sticky_label(stick_area, "Movement", 16);
    sticky_label(button_area, "Buttons", 16);
    sticky_label(button_area, "\361Entire box is ATTACK", 27);
    sticky_label(button_area, "\362TAP to swap sides", -16);
    button_set_layout(8, 5);
    no_empty_click(touch_button(7, 2.5f, 2, "SWAP", SET_TOUCH_SWAP_X, particles_base_id + 102));
    no_empty_click(touch_button(6, 2.75f, 4, "USE", SET_TOUCH_USE_X, particles_base_id + 50));
}

BUTTON *touch_setup_button_area() { return button_area; }
BUTTON *touch_setup_stick_area() { return stick_area; }

int32_t btn_touch_config(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    BUTTON *area = static_cast<BUTTON *>(b->link);
    switch (msg) {
    case BUTTON_MSG_PRESS:
    case BUTTON_MSG_MOTION:
    case BUTTON_MSG_CLICK:
        // b->x and b->y stay at the area's centre and the offsets carry the drag, so the button
        // follows its area when that moves.
        b->x_offset = b->pointer_x - b->x;
        b->y_offset = b->pointer_y - b->y;
        return 1;
    case BUTTON_MSG_UPDATE: {
        if (!area) return 0;
        b->x = area->x;
        b->y = area->y;
        // A side swap mirrors the button about the area's centre, once per change seen; y is kept.
        if (b->tag2 != side_changes) {
            b->tag2 = side_changes;
            b->x_offset = -b->x_offset;
        }
        // Keeps the whole button inside: half widths of 200 and 30 allow offsets up to 170, stored
        // as 0.85. An area smaller than the button pins it to the centre.
        const float lx = std::max(area->hit_hw - b->hit_hw, 0.0f), ly = std::max(area->hit_hh - b->hit_hh, 0.0f);
        b->x_offset = std::clamp(b->x_offset, -lx, lx);
        b->y_offset = std::clamp(b->y_offset, -ly, ly);
        if (area->hit_hw > 0) settings_set_float(b->tag, std::clamp(b->x_offset / area->hit_hw, -1.0f, 1.0f));
        if (area->hit_hh > 0) settings_set_float(b->tag + 1, std::clamp(b->y_offset / area->hit_hh, -1.0f, 1.0f));
        // A transparency of 55 gives an opacity of 0.5, and 100 still leaves about 0.09, so the
        // controls remain faintly visible.
        const float o = 1 - static_cast<float>(settings[SET_TOUCH_ALPHA]) / 110;
        b->bg.a = o;
        b->fg.a = std::min(o, 1.0f);
        return 0;
    }
    case BUTTON_MSG_BACKING: {
        const TURTLE saved = turtle;
        turtle_set_pos_unscaled(b->x + b->x_offset, b->y + b->y_offset);
        turtle_set_scale(gs(), gs());
        turtle_set_rgba(b->bg.r, b->bg.g, b->bg.b, b->bg.a * buttons_fade());
        main_sprite_batch_plot(sprite_get(particles32_base_id + 8), 0, 0);
        turtle_set_rgba(b->fg.r, b->fg.g, b->fg.b, b->fg.a * buttons_fade());
        main_sprite_batch_plot(sprite_get(b->image), 0, 0);
        turtle = saved;
        return 1;
    }
    case BUTTON_MSG_CAPTION:
        return 1;
    default:
        return main_btn_default(b, msg);
    }
}

static int32_t btn_swap_side(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK) {
        // Swapping the centres is enough: labels and touch buttons read their area's position
        // again on their next update.
        if (stick_area) std::swap(b->x, stick_area->x);
        ++side_changes;
        settings[SET_TOUCH_SWAP_SIDE] = settings[SET_TOUCH_SWAP_SIDE] ? 0 : 1;
    }
    return main_btn_default(b, msg);
}

static int32_t btn_stick(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    STICK *s = static_cast<STICK *>(b->data);
    // The first message after a side swap, whatever its kind, moves the stick's resting point,
    // base and knob to the area's new centre. Otherwise the stick would stay on the old side.
    if (s && b->tag2 != side_changes) {
        b->tag2 = side_changes;
        s->centre_x = s->base_x = s->knob_x = b->x;
        s->centre_y = s->base_y = s->knob_y = b->y;
    }
    if (msg == BUTTON_MSG_BACKING) return main_btn_default(b, msg);
    if (msg == BUTTON_MSG_CAPTION) {
        if (s) game_draw_touch_stick(s);
        return 1;
    }
    return stick_btn(b, msg);
}

int32_t btn_drag_slider(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    // The same limit of 99 at which keep_zones_apart switches the stick to its free mode.
    const bool locked = settings[SET_TOUCH_DRAG_ZONE] >= 99;
    if (msg == BUTTON_MSG_UPDATE || msg == BUTTON_MSG_INIT) b->text = locked ? "\362\367DRAG LOCKED" : "Drag zone";
    // While locked the caption bypasses the slider's own drawing, so the notice is handled as
    // ordinary button text.
    if (msg == BUTTON_MSG_CAPTION && locked) return main_btn_default(b, msg);
    return main_btn_slider(b, msg);
}

int32_t btn_reset_touch(BUTTON *b, int32_t msg) {
    // Done at the end of the tick: the touch buttons store their places while the list ticks.
    if (msg == BUTTON_MSG_CLICK) reset_pending = true;
    return main_btn_framed(b, msg);
}
