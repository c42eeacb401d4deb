/*
 * Moves a set of button-selecting cursors with the players' controls and draws them along with the
 * mouse pointer. Once per tick cursors_navigate_buttons polls each player and passes the word to
 * cursor_navigate, which eases the drawn box towards its target, then clicks or jumps to the
 * nearest button in the pressed direction. cursors_draw only reads that state. Each cursor keeps a
 * target (x, y, hw, hh), the shown values that trail it, and a raw pointer to its button;
 * cursors_invalidate_button drops those pointers, and the next cursor_navigate searches again from
 * the kept position.
 */
#include "src/cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/controls.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/sounds.h"

CURSOR cursor[CURSOR_COUNT];
// The mouse pointer is drawn while this is above 0; a command from any enabled cursor sets it to
// 0.
int cursor_timeout = CURSOR_POINTER_TIMEOUT;

namespace {

// Kept apart from `cursor`: a disabled cursor is neither moved nor drawn, but its state stays.
int32_t disabled[CURSOR_COUNT];
int32_t cursor_spriteid = 0;  // the pointer's sprite; 0 the default
VEC2 cursorpos = {0, 0};      // saved by cursor_save; (0, 0) when nothing is saved

constexpr int POINTER_SPRITE = 53, CORNER_SPRITE = 111, MARKER_SPRITE = 160;  // cells of the particles sheet

bool valid(int c) { return c >= 0 && c < CURSOR_COUNT; }
// A hide_timeout of 0 means the cursor never hides; otherwise it shows while its counter runs.
bool shown(const CURSOR &k) { return k.hide_timeout == 0 || k.hide_counter != 0; }
// Falls back to 1 because cursor_to_button divides by it.
float scale() { return global_scale > 0 ? global_scale : 1.0f; }
bool usable(const BUTTON &b) { return !b.disabled && !b.no_click; }

// Pulse and colour waves run on the engine clock, one turn every 90 ticks.
double wave_ticks() { return static_cast<double>(zov_ticks.load() % 360); }
float wave(int c) {
    // Runs between 0 and 1, with cursors 0..3 a quarter turn apart: at tick 0 they stand at 0.5,
    // 0, 0.5 and 1. The clock's wrap at 360 ticks is exactly four turns, so it does not show.
    return static_cast<float>(c % 2 == 0 ? 1 : -1) * sine_lookup(90.0 * c + 4 * wave_ticks()) * 0.5f + 0.5f;
}

// Closes a fifth of the gap per call: from 0 towards 100 it gives 20, 36, 48.8.
void ease(float *shown_value, float target) { *shown_value += (target - *shown_value) * 0.2f; }

void snap(CURSOR &k) {
    k.shown_x = k.x;
    k.shown_y = k.y;
    k.shown_hw = k.hw;
    k.shown_hh = k.hh;
}

void click_at(int c, int32_t cmd) {
    CURSOR &k = cursor[c];
    // A cursor's click waits out the same guard after a switch as a pointer's.
    if (!main_click_allowed()) return;
    int32_t x, y;
    // Over a button the click goes to the button's own position, not the cursor's; over none it
    // still goes out, at the cursor.
    if (BUTTON *b = cursor_button_under(k.x, k.y)) {
        x = sat_i32(b->x + 1);
        y = sat_i32(b->y);
    } else {
        x = sat_i32(k.x);
        y = sat_i32(k.y);
    }
    button_do_click_ex(x, y, c + 16, cmd, BUTTON_EVENT_RELEASE);
}

void navigation_sound() {
    SYNTH_EFFECT_STATE *fx = sound_noise(50, 1);
    // With no sound state to fill in, the move stays silent.
    if (!fx) return;
    fx->freq = 10;
    fx->freq2 = 750;
    fx->scale = 0.25f;
    fx->a = 100;
    fx->s = 0.25f;
    fx->r = 100;
    fx->pitch = frnd(0.5f, 1.0f);
    fx->filt_high = 5500;
    fx->q = 0.5f;
}

int pointer_sprite() { return cursor_spriteid ? cursor_spriteid : particles_base_id + POINTER_SPRITE; }

void plot(int sprite_id) { main_sprite_batch_plot(sprite_get(sprite_id), 0, 0); }

void draw_pointer(float x, float y, int shadow) {
    if (cursor_timeout <= 0) return;
    SPRITE *s = sprite_get(pointer_sprite());
    turtle_set_pos_unscaled(x, y);
    // The cell's top-left corner is the hot spot.
    float w = s->cell_w ? s->cell_w : s->w, h = s->cell_h ? s->cell_h : s->h;
    // Sprites are plotted by their centre, so half a cell right and down puts the top-left corner
    // on (x, y).
    turtle_trans(w / 2, -h / 2);
    if (shadow) {
        turtle.y += 8 * (turtle.scaley < 0 ? -1 : 1);
        turtle_set_rgba(0, 0, 0, 0.75f);
    } else {
        turtle_set_rgb(1, 1, 1);
    }
    main_sprite_batch_plot(s, 0, 0);
}

void draw_corners(int c, float x, float y) {
    const CURSOR &k = cursor[c];
    double t = wave_ticks();
    float pulse = sine_lookup(4 * t);
    // The square swings between 0 and 2 twice per sine turn, so the corners breathe outwards every
    // 45 ticks and never inside the box.
    float K = 2 * pulse * pulse;
    float hw = k.shown_hw + K, hh = k.shown_hh + K;
    int id = k.sprite_id ? k.sprite_id : particles_base_id + CORNER_SPRITE;
    // Corners 0..3: top left, top right, bottom right, bottom left.
    static constexpr int signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    TURTLE base = turtle;
    for (int i = 0; i < 4; ++i) {
        // Start afresh for each corner, or the mirroring of one would carry over to the next.
        turtle = base;
        turtle_set_pos_unscaled(x, y);
        turtle_trans(signs[i][0] * hw, signs[i][1] * hh);
        // One top-left picture serves all four corners: the right ones are mirrored in x, the
        // bottom ones in y.
        if (i == 1 || i == 2) turtle.scalex = -turtle.scalex;
        if (i == 2 || i == 3) turtle.scaley = -turtle.scaley;
        plot(id);
    }
    turtle = base;
}

void draw_marker(int c, float x, float y) {
    if (cursors_active() < 2) return;
    // e counts the shown cursors on the same button and r is this one's place among them, which
    // sets the markers side by side.
    int e = 0, r = 0;
    for (int j = 0; j < CURSOR_COUNT; ++j) {
        if (!shown(cursor[j]) || cursor[j].button != cursor[c].button) continue;
        ++e;
        if (j < c) ++r;
    }
    // Above the button; below it where above would leave the window's top edge.
    const int id = particles_base_id + MARKER_SPRITE + c;
    const SPRITE *m = sprite_get(id);
    const float half = m ? static_cast<float>(m->cell_h ? m->cell_h : m->h) / 2.0f : 0.0f;
    float up = wave(c) + 16;
    // With scale 1, half 8 and up 16, a cursor at y = 20 would reach 20 - 24 = -4, so its marker
    // goes below.
    if (y - (up + half) * scale() < 0) up = -up;
    turtle_set_pos_unscaled(x, y);
    // Markers sit 14 apart and centred: one is at 0, two at -7 and 7, three at -14, 0 and 14.
    turtle_trans(-7.0f * e + 14.0f * (r + 0.5f), up);
    plot(id);
}

}  // namespace

void cursor_init() {
    // Zeroed cursors have no button, no held command and no hide timeout, so they are all shown.
    std::memset(cursor, 0, sizeof cursor);
    std::memset(disabled, 0, sizeof disabled);
    cursor_spriteid = 0;
    cursorpos = {0, 0};
    cursor_timeout = CURSOR_POINTER_TIMEOUT;
}

// --- the searches

BUTTON *cursor_button_under(float x, float y) {
    int32_t n = buttons_count();
    for (int32_t i = 0; i < n; ++i) {
        BUTTON *b = button_get(i);
        // The first match in list order wins where boxes overlap. The edges themselves are
        // outside, so a box of zero size is never hit.
        if (usable(*b) && std::fabs(x - b->x) < b->hit_hw && std::fabs(y - b->y) < b->hit_hh) return b;
    }
    return nullptr;
}

// Finds the usable button that lies towards (dx, dy) with the lowest score, or null. Distance
// along the direction counts squared and distance across it to the fourth power, so aligned
// buttons are preferred. Going right, a box 100 ahead and level scores 10,000 and beats one 20
// ahead but 10 off, at 400 + 10,000 = 10,400.
BUTTON *cursor_nearest_in_direction(float x, float y, int dx, int dy) {
    BUTTON *start = cursor_button_under(x, y);
    if (start) {
        x += static_cast<float>(dx);
        y += static_cast<float>(dy);
    }
    BUTTON *best = nullptr;
    double best_score = 0;
    int32_t n = buttons_count();
    for (int32_t i = 0; i < n; ++i) {
        BUTTON *b = button_get(i);
        // The button being left is skipped, so a move cannot end where it began.
        if (b == start || !usable(*b)) continue;
        // The point of its hit box nearest to (x, y).
        double vx = std::clamp(static_cast<double>(x), static_cast<double>(b->x) - b->hit_hw,
                               static_cast<double>(b->x) + b->hit_hw) - x;
        double vy = std::clamp(static_cast<double>(y), static_cast<double>(b->y) - b->hit_hh,
                               static_cast<double>(b->y) + b->hit_hh) - y;
        double score;
        // An offset of 0 along the direction does not qualify: a box straight above the point is
        // no candidate for a move right.
        if (dx != 0 && vx != 0 && (vx > 0) == (dx > 0)) score = vx * vx + vy * vy * vy * vy;
        else if (dy != 0 && vy != 0 && (vy > 0) == (dy > 0)) score = vy * vy + vx * vx * vx * vx;
        else continue;
        // On equal scores the earlier button in the list stays.
        if (!best || score < best_score) {
            best = b;
            best_score = score;
        }
    }
    return best;
}

// --- placing

void cursor_to_button(int c, BUTTON *b) {
    if (!valid(c) || !b) return;
    CURSOR &k = cursor[c];
    // The drawn box jumps to the old target and glides from there: sent on to C while still moving
    // from A to B, it starts at B.
    k.shown_x = k.x;
    k.shown_y = k.y;
    k.shown_hw = k.hw;
    k.shown_hh = k.hh;
    k.x = b->x;
    k.y = b->y;
    // Hit boxes are in screen units, while draw_corners offsets through a scaled turtle: 60 at
    // scale 2 is stored as 30 and drawn as 60.
    k.hw = b->hit_hw / scale();
    k.hh = b->hit_hh / scale();
    k.button = b;
}

static void cursor_to_nearest(int c, float x, float y) {
    if (!valid(c)) return;
    BUTTON *b = cursor_button_under(x, y);
    static constexpr int dirs[][2] = {{0, 0}, {0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    // The button under the point comes first, then the directions in this order, and the first hit
    // ends the search, so one above wins over a closer one to the right.
    for (const auto &d : dirs) {
        if (b) break;
        b = cursor_nearest_in_direction(x, y, d[0], d[1]);
    }
    // Keeping the same button leaves the easing alone. With no button found, cursor_to_button
    // ignores the null and the cursor stays where it was.
    if (b != cursor[c].button) cursor_to_button(c, b);
}

void cursor_reset_nearest(int c, float x, float y) {
    if (!valid(c)) return;
    cursor_to_nearest(c, x, y);
    // Ends the glide at once, so the cursor appears in place.
    snap(cursor[c]);
}

void cursors_reset_nearest(float x, float y) {
    cursor_spriteid = 0;
    for (int c = 0; c < CURSOR_COUNT; ++c) cursor_reset_nearest(c, x, y);
}

void cursor_save() { cursorpos = VEC2{cursor[0].x, cursor[0].y}; }

void cursor_restore() {
    // Position (0, 0) doubles as the empty mark, so a cursor saved exactly there is not restored.
    if (cursorpos.x == 0 && cursorpos.y == 0) return;
    cursor_spriteid = 0;
    for (int c = 0; c < CURSOR_COUNT; ++c) cursor_reset_nearest(c, cursorpos.x, cursorpos.y);
    // A saved position serves once; a second restore does nothing until the next save.
    cursorpos = {0, 0};
}

void cursors_reset(float x, float y) {
    // Unlike cursor_init, this keeps the saved position and the pointer timeout.
    std::memset(cursor, 0, sizeof cursor);
    std::memset(disabled, 0, sizeof disabled);
    cursor_spriteid = 0;
    for (CURSOR &k : cursor) {
        k.x = k.shown_x = x;
        k.y = k.shown_y = y;
    }
}

void cursors_invalidate_button() {
    for (CURSOR &k : cursor) k.button = nullptr;
}

// --- per tick

BUTTON *cursor_navigate(int c, int32_t cmd) {
    if (!valid(c) || disabled[c]) return nullptr;
    CURSOR &k = cursor[c];
    if (!k.button) cursor_to_nearest(c, k.x, k.y);
    ease(&k.shown_x, k.x);
    ease(&k.shown_y, k.y);
    ease(&k.shown_hw, k.hw);
    ease(&k.shown_hh, k.hh);
    if (k.hide_counter > 0) --k.hide_counter;
    // A command acts only on the tick it is first seen, and nothing acts while an earlier one is held.
    if (cmd & k.last_cmd) return nullptr;
    k.last_cmd = cmd;
    if (cmd) {
        k.hide_counter = k.hide_timeout;
        // Using the controls hides the mouse pointer.
        cursor_timeout = 0;
    }
    // A click wins over a direction in the same word.
    if (cmd & (CMD_FLAG_ATTACK | CMD_FLAG_USE)) {
        click_at(c, cmd);
        return nullptr;
    }
    int dx = 0, dy = 0;
    // Only one axis is followed, so right and up together move right.
    if (cmd & CMD_FLAG_RIGHT) dx = 1;
    else if (cmd & CMD_FLAG_LEFT) dx = -1;
    else if (cmd & CMD_FLAG_DOWN) dy = 1;
    else if (cmd & CMD_FLAG_UP) dy = -1;
    else return nullptr;
    BUTTON *found = cursor_nearest_in_direction(k.x, k.y, dx, dy);
    // With nothing that way the cursor settles on the button beneath it, if any. The null returned
    // then keeps the move from making a sound.
    cursor_to_button(c, found ? found : cursor_button_under(k.x, k.y));
    return found;
}

void cursors_navigate_buttons() {
    if (session.global_delay != 0) return;
    bool moved = false;
    for (int c = 0; c < CURSOR_COUNT; ++c) {
        int32_t cmd = controls_poll_all_cmds(c, INPUT_EVENT_PRESS | INPUT_EVENT_MOTION, nullptr);
        if (!disabled[c] && cursor_navigate(c, cmd)) moved = true;
        // Written after cursor_navigate, which compares against the previous tick's word. Disabled
        // cursors record it too, so a stick already held when one is enabled does not count as
        // new.
        cursor[c].last_cmd = cmd;
    }
    // One sound per tick, however many cursors moved.
    if (moved) navigation_sound();
}

// --- drawing

void cursor_colour(float *rgb, int c) {
    if (!rgb) return;
    float s = wave(c);
    // The wave sweeps 45 degrees and cursors start 90 apart, so cursor 0 stays within 45..90 and
    // cursor 1 within 135..180.
    angle_colour(rgb, 45 * s + 90.0f * c + 45, 1, 1);
    for (int i = 0; i < 3; ++i) rgb[i] = std::clamp(rgb[i] * 1.5f, 0.0f, 1.0f);
}

// kind 0 pointer, 1 corners, 2 marker.
static void cursor_draw(int c, float x, float y, float, int shadow, int kind) {
    if (!valid(c) || session.global_delay != 0) return;
    // The turtle is shared drawing state, so the caller gets it back unchanged.
    TURTLE saved = turtle;
    turtle_set_scale(scale(), scale());
    turtle_set_angle(0);
    if (kind == 0) {
        draw_pointer(x, y, shadow);
    } else {
        float rgb[3];
        cursor_colour(rgb, c);
        turtle_set_rgb(rgb[0], rgb[1], rgb[2]);
        if (kind == 1) draw_corners(c, x, y);
        else if (kind == 2) draw_marker(c, x, y);
    }
    turtle = saved;
}

void cursors_draw() {
    float px = static_cast<float>(mouse_state[0].x), py = static_cast<float>(mouse_state[0].y);
    // The pointer's shadow goes beneath the cursors and the pointer itself, drawn last, above
    // them.
    cursor_draw(0, px, py, 0, 1, 0);
    if (main_should_show_cursor()) {
        // Counting down draws cursor 0 last, on top where they overlap.
        for (int c = CURSOR_COUNT - 1; c >= 0; --c) {
            const CURSOR &k = cursor[c];
            if (disabled[c] || !shown(k)) continue;
            cursor_draw(c, k.shown_x, k.shown_y, 0, 0, 1);
            cursor_draw(c, k.shown_x, k.shown_y, 0, 0, 2);
        }
    }
    cursor_draw(0, px, py, 0, 0, 0);
}

// --- flags and settings

void cursors_disable(int flag) {
    for (int32_t &d : disabled) d = flag != 0;
}

void cursor_disable(int c, int flag) {
    if (valid(c)) disabled[c] = flag != 0;
}

// A number out of range reads as disabled.
int cursor_is_disabled(int c) { return valid(c) ? disabled[c] : 1; }

int cursor_set_spriteid(int sprite_id) {
    cursor_spriteid = sprite_id;
    // Returns the sprite now in effect, so setting 0 yields the default's id.
    return pointer_sprite();
}

void cursor_set_which_spriteid(int c, int sprite_id) {
    if (valid(c)) cursor[c].sprite_id = sprite_id;
}

void cursor_set_hide_timeout(int c, int ticks) {
    // The counter is left alone: if it stands at 0, a non-zero timeout hides the cursor until a
    // command or cursor_reset_hide_timeout refills it.
    if (valid(c)) cursor[c].hide_timeout = ticks;
}

void cursor_reset_hide_timeout(int c) {
    if (valid(c)) cursor[c].hide_counter = cursor[c].hide_timeout;
}

// --- reading

int cursors_active() {
    int n = 0;
    for (const CURSOR &k : cursor) n += shown(k);
    return n;
}

// Searches by position instead of using the stored pointer, so it also works after
// cursors_invalidate_button.
BUTTON *cursor_current_button(int c) { return valid(c) ? cursor_button_under(cursor[c].x, cursor[c].y) : nullptr; }

VEC2 cursor_pos(int c) { return valid(c) ? VEC2{cursor[c].x, cursor[c].y} : VEC2{0, 0}; }
