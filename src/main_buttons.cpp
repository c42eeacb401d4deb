/*
 * Builds the shell's pages out of buttons, gives those buttons their look and behaviour, and draws
 * them with a queue of pop-ups and a film grain layer on top. A screen begins with
 * main_buttons_start, which sets the defaults the later buttons rely on. Handlers receive
 * messages, answer the ones they change and pass the rest down towards main_btn_framed and
 * main_btn_default. Drawing works through one shared turtle that carries position, scale and
 * colour, so code that moves it usually saves a copy and puts it back. Pop-ups and grain advance
 * in their own tick functions, apart from drawing.
 */
#include "src/main_buttons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/app.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/cyoa.h"
#include "src/cursor.h"
#include "src/sounds.h"
#include "src/main_text.h"
#include "src/popup.h"
#include "src/settings.h"

// Used before their definitions below.
static void main_draw_filmgrain_fx();

// Gate read by main_buttons_draw: zero hides the buttons, the pop-up and the cursors together.
int buttons_set_draw_ = 1;
// Seed of the grain layout. The drawing works on a copy, so the same layout comes back until
// main_grain_frame stores a new seed.
uint32_t grainseed = 0;

namespace {
// The grain is cosmetic: it draws from a generator of its own, so neither the
// tick's parity nor whether the sheet is loaded ever moves the game's.
constexpr uint32_t GRAIN_RAND_SEED = 0x67A1u;
uint32_t grain_rand = GRAIN_RAND_SEED;
}  // namespace

namespace {

// One waiting or shown pop-up. The text is the entry's own: the shared text pad is
// emptied by every script error report, and a pop-up outlives many of those.
struct Popup {
    // Stays fixed while timer counts down: their ratio places the box on its slide, and their
    // being equal marks the first tick, when the sound plays.
    int duration;
    int timer;
    // Offset from icons16_id, or a character id when chara is set. Zero picks the blinking pair
    // and the longer sound.
    int icon;
    int chara;  // non-zero: icon is a character id whose head is drawn
    char text[MAIN_POPUP_TEXT];
};
Popup popups[MAIN_POPUPS];
// Ring indexes: popup_out is the entry on show, popup_in the slot written next, popup_cur the slot
// written last. Equal in and out mean an empty queue, so at most MAIN_POPUPS - 1 entries can be
// queued.
int popup_in = 0, popup_out = 0, popup_cur = 0;

// One-shot: main_common_page_setup uses it in place of the page's own back state and clears it, so
// it affects a single page.
STATE *page_return_override = nullptr;
STATE *options_return_override = nullptr;

// The grain sheet's first cell as loaded, and what the last frame made of it: a cell
// that no longer holds what we wrote was loaded again and is taken afresh.
struct GrainWindow {
    bool saved = false;
    int32_t id = 0;
    int16_t x = 0, y = 0, w = 0, h = 0;       // as loaded
    int16_t wx = 0, wy = 0, ww = 0, wh = 0;   // as written last
};
GrainWindow grain;
// Tick of the last grain layer; -1 matches no ordinary tick count, so the first tick draws.
int32_t grain_drawn_tick = -1;

// The fallback to 1 matters because sizes are divided by this value throughout, and a zero scale
// would break them.
float gscale() { return global_scale > 0 ? global_scale : 1.0f; }

// Sprite n of the shell's table: the font sheet's glyph n.
SPRITE *shell_sprite(int32_t n) { return sprite_get(font6x8.first_id + n); }

// The number a toggle, radio, range or slider edits in place. The button holds just the pointer,
// so the cell has to outlive the button.
int32_t *cell_of(BUTTON *b) { return static_cast<int32_t *>(b->data); }

// Alpha is multiplied by the current fade, so a fill fades along with captions and frames that use
// the same factor.
void set_pen_colour(const BUTTON_RGBA &c) {
    turtle.r = c.r;
    turtle.g = c.g;
    turtle.b = c.b;
    turtle.a = c.a * buttons_fade();
}

// A caption the handler formatted itself, drawn centred like the default caption.
void plot_caption(const char *text, int alignment) {
    plot_text_set_shadow(0, 0, 0, 1);
    plot_text_ex(text, alignment, 1, &font6x8);
}

// Text of a button with a glyph added, in a stack buffer.
int32_t caption_with_glyph(BUTTON *b, bool glyph_first, int glyph) {
    // snprintf cuts a longer text to fit the buffer. With the glyph last, the glyph is what a cut
    // would lose.
    char text[WRAP_SIZE + 8];
    const char *t = b->text ? b->text : "";
    if (glyph_first)
        std::snprintf(text, sizeof text, "%c %s ", glyph, t);
    else
        std::snprintf(text, sizeof text, "%s %c", t, glyph);
    plot_caption(text, b->alignment);
    return 1;
}

// Slider geometry: the knob runs over cx +- L.
float slider_half(const BUTTON *b) { return b->hit_hw - 8 * gscale(); }
// Zero becomes 1 because the slider divides by the limit. A negative limit passes through, and
// callers then raise the upper bound to 0.
int32_t slider_limit(const BUTTON *b) { return b->limit != 0 ? b->limit : 1; }
// The knob runs below the centred caption, not through it, as far down as the frame leaves room.
float slider_knob_drop(const BUTTON *b) { return std::clamp(b->hit_hh - 3 * gscale(), 0.0f, 8 * gscale()); }

void popup_draw();

}  // namespace

// --- module state

void main_buttons_reset() {
    // Also restarts the grain generator from its fixed seed, so the grain runs through the same
    // sequence after each reset.
    std::memset(popups, 0, sizeof popups);
    popup_in = popup_out = popup_cur = 0;
    page_return_override = options_return_override = nullptr;
    grain = GrainWindow{};
    grain_drawn_tick = -1;
    grainseed = 0;
    grain_rand = GRAIN_RAND_SEED;
    buttons_set_draw_ = 1;
}

// --- building a screen

void main_buttons_start() {
    const char *close[] = {"close"};
    wrapper_call_ex("keyboard", 1, close, nullptr);
    main_no_esc(0);
    turtle_set_scale(gscale(), gscale());
    cursors_disable(0);
    buttons_start();
    cursors_invalidate_button();
    // Drops the defaults of the previous screen; main_button_nav fills both in again if this
    // screen gets a nav button.
    main_set_default_start_button(nullptr);
    main_set_default_back_button(nullptr);

    buttons_set_font(&font6x8);
    buttons_set_sprites(font6x8.first);
    buttons_set_font_scalex(1);
    buttons_set_font_scaley(1);
    main_buttons_box();
    buttons_set_pulse(0.2f, 2);
    buttons_set_action(main_btn_framed);
    // Backings are numbers in the font sheet, resolved through shell_sprite, and not sprite ids of
    // their own.
    buttons_set_default_backing(MAIN_SPRITE_BACKING);
    buttons_set_default_shrink(0.5f);
    buttons_set_default_squeeze(1000, 1);
    buttons_set_click_defaults(0, 1, 0);
    buttons_fg(1, 1, 1, 1);
    buttons_bg(session.bg[0], session.bg[1], session.bg[2], session.bg[3]);
    buttons_hi_fg(1, 1, 1, 1);
    buttons_hi_bg(session.bg_hi[0], session.bg_hi[1], session.bg_hi[2], session.bg_hi[3]);
    buttons_dis_bg(0, 0, 0, 0.875f);
    buttons_dis_fg(0.5f, 0.5f, 1, 0.875f);
}

// Leaves a margin of 8 logical pixels, expressed as fractions of the screen. At a scaled width of
// 320, c is 312 / 320 = 0.975 and 1 - c is 0.025, which are also the fixed values used while no
// screen size is known. It resets the layout to 4 by 4 as well, so a caller that wants another
// grid must set it afterwards.
void main_buttons_box() {
    if (scaled_w <= 0 || scaled_h <= 0) {
        button_set_box(0.025f, 0.025f, 0.975f, 0.975f);
    } else {
        float c = (scaled_w - 8.0f) / scaled_w, d = (scaled_h - 8.0f) / scaled_h;
        button_set_box(1 - c, 1 - d, c, d);
    }
    button_set_layout(4, 4);
}

// The area under a page's title row.
static void main_bottom_box() {
    // With h = 320 the margin is 0.025 and the inner height 0.95, so the top edge is 0.025 + 0.95
    // / 12, about 0.104. That skips exactly one of the twelve rows main_set_screen_title uses.
    float w = scaled_w > 0 ? static_cast<float>(scaled_w) : 320.0f;
    float h = scaled_h > 0 ? static_cast<float>(scaled_h) : 320.0f;
    button_set_box(8 / w, 8 / h + (1 - 16 / h) / 12, 1 - 8 / w, 1 - 8 / h);
}

// Puts an arrow button in the first or last of eleven columns, in a row as high as the current
// layout's rows. With a target the button carries that state; with a null target its handler pops
// the current state instead.
BUTTON *main_button_nav(const char *text, int right, STATE *target) {
    float across = buttons_layout_w(), down = buttons_layout_h();
    button_set_layout(11, std::trunc(down));
    if (!text) text = right ? "\216" : "\213";
    BUTTON *b = button_ex(right ? 10 : 0, 0, 0, text, target ? nullptr : main_btn_pop_state);
    // Restored before the null check, so the caller's grid comes back even if no button was made.
    button_set_layout(std::trunc(across), down);
    if (!b) return nullptr;
    b->target = target;
    main_set_default_start_button(b);
    main_set_default_back_button(b);
    main_no_esc(1);
    return b;
}

// Makes the title in the full page box, then puts the caller's box back. The 1 by 12 layout is
// left in place, and main_common_page_setup depends on that: the nav button made next takes its
// row height from it.
BUTTON *main_set_screen_title(const char *text) {
    float box[4];
    std::memcpy(box, button_box(), sizeof box);
    main_buttons_box();
    button_set_layout(1, 12);
    BUTTON *b = button_ex(0, 0, 0, text, main_btn_default);
    if (b) {
        // Read as a signed byte, 255 is -1. It is non-zero, so hovering does not brighten the
        // title, but it is below 1, so main_btn_default does not turn its backing black as it does
        // for a label.
        b->no_click = 255;
        button_set_w(b, 1.5f * b->w);
        button_set_h(b, b->h + 2 * gscale());
        b->backing = MAIN_SPRITE_TITLE;
        b->bg = {0.25f, 0.25f, 0.25f, 1};
    }
    button_set_box(box[0], box[1], box[2], box[3]);
    return b;
}

// Makes a label in the first of seven rows with double-height text. The 1 by 7 layout stays in
// force for the buttons that follow.
BUTTON *main_button_title(const char *text) {
    button_set_layout(1, 7);
    BUTTON *b = button(0, 0, 0, text);
    if (!b) return nullptr;
    labelify(b);
    b->font_scale_y *= 2;
    return b;
}

BUTTON *main_button_label(float gx, float gy, const char *text) {
    BUTTON *b = button(gx, gy, 0, text);
    labelify(b);
    return b;
}

// no_click 1 makes main_btn_default blacken the pen for the backing, and backing 0 makes
// main_btn_frame_draw_ex leave out the fill sprite.
void labelify(BUTTON *b) {
    CHECK_OR_RETURN(b);
    b->no_click = 1;
    b->backing = 0;
}

// data now holds the picture's drawer, which main_btn_image_wrap calls. Such a button cannot also
// use data for a value cell or a callback.
void iconify(BUTTON *b) {
    CHECK_OR_RETURN(b);
    b->image_w = b->image_h = 16;
    b->data = reinterpret_cast<void *>(main_draw_icon);
}

// b->image must be set first, because the size is read from that sprite here; a later change of
// image does not update it.
void imagify(BUTTON *b) {
    CHECK_OR_RETURN(b);
    b->data = reinterpret_cast<void *>(main_draw_icon);
    const SPRITE *s = sprite_get(b->image);
    b->image_w = s->w;
    b->image_h = s->h;
}

// The order counts: the title leaves the twelve-row layout the nav button needs, and the box
// shrinks to the area below only after both are placed, or the nav button would land under the
// title row.
BUTTON *main_common_page_setup(const char *title, STATE *back) {
    main_set_screen_title(title);
    if (page_return_override) {
        back = page_return_override;
        page_return_override = nullptr;
    }
    BUTTON *nav = main_button_nav(nullptr, 0, back);
    main_bottom_box();
    return nav;
}

BUTTON *main_common_nav_bar(STATE *s) { return main_button_nav(nullptr, 0, s); }
void main_common_page_set_return_override(STATE *s) { page_return_override = s; }
void main_options_set_return_override(STATE *s) { options_return_override = s; }

// Hands the stored state over once; a second call gives null until a new one is set.
STATE *main_options_take_return_override() {
    STATE *s = options_return_override;
    options_return_override = nullptr;
    return s;
}

BUTTON *main_tabscreen_blank_tab_layout() {
    BUTTON *b = button(0, 0, 0, nullptr);
    if (b) b->no_click = 1;
    return b;
}

void main_buttons_enable_draw(int flag) { buttons_set_draw_ = flag; }

// --- drawing

void main_buttons_draw() {
    if (!buttons_set_draw_) return;
    turtle_set_scale(gscale(), gscale());
    // The pop-up is plotted after the buttons and the cursors last. Cursors are left out while
    // text is being typed and under touch control.
    buttons_draw();
    popup_draw();
    turtle_set_scale(gscale(), gscale());
    if (!cyoa_is_typing() && !session.touch_controls) cursors_draw();
}

namespace {
// Error entries name the shell's two plotters by a fixed place, which logs and tests match.
SPRITE_QUAD *plot_checked(SPRITE *s, int flip, int batch, bool centred) {
    // A sprite with a usable atlas goes straight to the batch. Otherwise the error is logged and a
    // tinted icon takes its place, so a missing sheet shows on screen and drawing goes on.
    if (s && atlas_is_ok(s->atlas))
        return centred ? sprite_batch_plot_centered(s, flip, batch) : sprite_batch_plot(s, flip, batch);
    if (centred)
        error_log_context("src/main", "main_sprite_batch_plot_centered", 7543, ERR_CODE_SURVIVED, "atlas_is_ok");
    else
        error_log_context("src/main", "main_sprite_batch_plot", 7525, ERR_CODE_SURVIVED, "atlas_is_ok");
    // The pen keeps this tint after the call, so a caller that needs its old colour has to restore
    // it.
    turtle.r = 0.25f;
    turtle.g = 1;
    turtle.b = 0.5f;
    SPRITE *fallback = sprite_get(icons16_id + 15);
    if (fallback == s) return nullptr;  // the placeholder itself is missing: nothing to show
    // Goes to the batch directly and not back through this function, so one bad sprite logs one
    // entry and cannot recurse.
    return centred ? sprite_batch_plot_centered(fallback, flip, batch) : sprite_batch_plot(fallback, flip, batch);
}
}  // namespace

SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch) { return plot_checked(s, flip, batch, false); }

SPRITE_QUAD *main_sprite_batch_plot_centered(SPRITE *s, int flip, int batch) {
    return plot_checked(s, flip, batch, true);
}

void main_sprite_plot_shadowed(SPRITE *s) {
    // The black copy, one unit right and down, goes first so that the sprite covers it. Putting
    // the whole turtle back between the two undoes the shift, the black and any placeholder tint.
    const TURTLE saved = turtle;
    turtle.r = turtle.g = turtle.b = 0;
    turtle_trans(1, -1);
    main_sprite_batch_plot(s, 0, 0);
    turtle = saved;
    main_sprite_batch_plot(s, 0, 0);
}

void main_sprite_batches_draw_ex(int final) {
    ATLAS *page = atlas_get(0);
    // Sprites queued so far were placed for the old screen size, so they are thrown away and
    // nothing is drawn this time.
    if (is_screen_size_changed()) {
        sprite_batches_reset(page);
        return;
    }
    if (final) {
        if (main_road_start_pending()) {
            draw_clear(0, 0, 0);
            // Drops the queued scene so that only the loading notice is drawn in its place.
            sprite_batches_reset(page);
            TURTLE saved = turtle;
            turtle_set_angle(0);
            turtle_set_pos_unscaled(zov_w() / 2, zov_h() / 2);
            turtle_set_scale(turtle.scalex * 3, turtle.scaley * 3);
            // The notice sits 8 units below the centre and the picture 8 above it, both counted in
            // the tripled scale.
            turtle_move(-8);
            glyphs_batch_plot(&font6x8, "LOADING", GLYPHS_CENTRE, 0);
            turtle_move(16);
            main_sprite_batch_plot_centered(sprite_get(skeletons_base_id), 0, 0);
            sprite_batch_draw(page);
            turtle = saved;
        } else {
            game_fade_draw();
        }
    }
    // Added after the scene and the fade, so the grain covers both. With final at zero the fade is
    // skipped but the grain still goes on.
    main_draw_filmgrain_fx();
    sprite_batch_draw(page);
}

void main_sprite_batches_draw() { main_sprite_batches_draw_ex(1); }

// The colour arguments are ignored: the screen is cleared to black whatever is passed.
void main_draw_clear(float, float, float) { draw_clear(0, 0, 0); }

static void main_draw_filmgrain_fx() {
    int32_t now = zov_ticks.load();
    // A second call within the same tick returns here, so the layer is not added twice when
    // several batches are drawn.
    if (grain_drawn_tick == now) return;
    if (session.effects_off || !settings[SET_GRAIN]) return;
    grain_drawn_tick = now;
    // Working on a copy leaves grainseed alone; two ticks with the same seed get the same layout.
    uint32_t seed = grainseed;
    const int ox = -rnd_ex(&seed, 0, 32), oy = -rnd_ex(&seed, 0, 32);
    const TURTLE saved = turtle;
    // Two spare tiles cover the shift of up to 32 up and left. A scaled height of 180 gives (2 +
    // 2) * 64 = 256, and 256 - 32 still reaches past 180.
    const int rows = (scaled_h / 64 + 2) * 64, cols = (scaled_w / 64 + 2) * 64;
    const float tint = fuzz_factor + 0.05f;
    for (int r = 0; r < rows; r += 64) {
        for (int c = 0; c < cols; c += 64) {
            turtle = saved;
            turtle.a = 0.05f;
            turtle_set_pos(c + ox + 32, r + oy + 32);
            // A random quarter turn and random mirroring on both axes give the few grain cells
            // many different looks.
            turtle_set_angle(rnd_ex(&seed, 0, 4) * 90.0);
            turtle.scalex *= rndsign_ex(&seed);
            turtle.scaley *= rndsign_ex(&seed);
            turtle.r *= tint;
            turtle.g *= tint;
            turtle.b *= tint;
            // The offset starts at 1, so the cell at filmgrain_id itself, whose window
            // main_grain_frame moves about, is not used here. Batch 1 is the one that additive
            // backings select too.
            main_sprite_batch_plot(sprite_get(filmgrain_id + rnd_ex(&seed, 1, 7)), 0, 1);
        }
    }
    turtle = saved;
}

// Draws the fill, then a frame from six consecutive cells: the horizontal edge, the vertical edge
// and four corners. The turtle must stand at the button's centre with the fill colour already in
// the pen. Edges lie one logical pixel inside the hit area: a hit_hw of 80 at scale 2 gives S =
// 39.
void main_btn_frame_draw_ex(BUTTON *b, int32_t backing, int32_t frame, float alpha) {
    CHECK_OR_RETURN(b);
    const TURTLE saved = turtle;
    const double gs = gscale();
    const double S = b->hit_hw / gs - 1, R = b->hit_hh / gs - 1;
    // Shrinks the frame while the button pulses: a pulse of 1 with an amount of 0.2 gives 0.8. It
    // goes into the turtle's scale, so sprites and the distances between them shrink together.
    const double k = 1 - b->pulse * b->pulse_amount;
    if (backing != 0) {
        SPRITE *s = shell_sprite(backing);
        // main_grain_frame halves this cell's width and height, so doubling the scale brings a
        // grain backing back to its full size.
        if (font6x8.first_id + backing == filmgrain_id) {
            turtle.scalex *= 2;
            turtle.scaley *= 2;
        }
        main_sprite_batch_plot(s, 0, b->bg_additive ? 1 : 0);
        turtle.scalex = saved.scalex;
        turtle.scaley = saved.scaley;
    }
    turtle.a = buttons_fade() * alpha;
    const float lit = main_is_cursor_hover(b) ? 1.0f : 0.5f;
    turtle.r = turtle.g = turtle.b = lit;
    // Each of the three passes below uses another scale, so each starts again from this unscaled
    // centre.
    const double cx = turtle.x, cy = turtle.y;
    SPRITE *across = shell_sprite(frame), *down = shell_sprite(frame + 1);

    // Stretches an 8 pixel edge cell over the whole width: a hit_hw of 80 makes the factor 20. The
    // second pass does the same with the height for the vertical edges.
    turtle_set_scale(k * (b->hit_hw * 2 / 8), k * gs);
    turtle_move(R);
    main_sprite_batch_plot(across, 0, 0);
    turtle_move(-2 * R);
    main_sprite_batch_plot(across, 0, 0);

    turtle_set_pos_unscaled(cx, cy);
    turtle_set_scale(k * gs, k * (b->hit_hh * 2 / 8));
    turtle_trans(-S, 0);
    main_sprite_batch_plot(down, 0, 0);
    turtle_trans(2 * S, 0);
    main_sprite_batch_plot(down, 0, 0);

    turtle_set_pos_unscaled(cx, cy);
    turtle_set_scale(k * gs, k * gs);
    turtle_trans(-S, R);
    main_sprite_batch_plot(shell_sprite(frame + 2), 0, 0);  // top left
    turtle_trans(2 * S, 0);
    main_sprite_batch_plot(shell_sprite(frame + 3), 0, 0);  // top right
    turtle_trans(0, -2 * R);
    main_sprite_batch_plot(shell_sprite(frame + 5), 0, 0);  // bottom right
    turtle_trans(-2 * S, 0);
    main_sprite_batch_plot(shell_sprite(frame + 4), 0, 0);  // bottom left
    turtle = saved;
}

// A pulsing button counts as hovered wherever the pointer is, but under touch control the answer
// is 0 even then. The mouse decides while cursor_timeout is running, otherwise cursor 0 does, and
// the edges of the hit area belong to it.
int main_is_cursor_hover(BUTTON *b) {
    if (!b || session.touch_controls) return 0;
    if (b->pulse > 0) return 1;
    float px, py;
    if (cursor_timeout > 0) {
        px = static_cast<float>(mouse_state[0].x);
        py = static_cast<float>(mouse_state[0].y);
    } else {
        VEC2 p = cursor_pos(0);
        px = p.x;
        py = p.y;
    }
    return std::fabs(px - b->x) <= b->hit_hw && std::fabs(py - b->y) <= b->hit_hh;
}

int32_t main_draw_icon(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        b->image_w = b->image_h = 16;
    } else if (msg == BUTTON_MSG_CAPTION) {
        const TURTLE saved = turtle;
        // Image 0 means none was chosen and shows the icon after icons16_id. The colour is put
        // back afterwards because the plot can leave the placeholder tint in the pen.
        main_sprite_plot_shadowed(sprite_get(b->image != 0 ? b->image : icons16_id + 1));
        turtle.r = saved.r, turtle.g = saved.g, turtle.b = saved.b, turtle.a = saved.a;
    }
    return 0;
}

// --- handlers

int32_t main_btn_default(BUTTON *b, int32_t msg) {
    // The end of the handler chain: it makes the sounds, shakes the button and sets colours. For a
    // backing it just prepares the pen and returns 0; main_btn_framed does the plotting.
    CHECK_OR_RETURN(b, 0);
    switch (msg) {
    case BUTTON_MSG_PRESS:
        if (SYNTH_EFFECT_STATE *fx = sound_pip(1, 1)) {
            fx->scale = 0.25f;
            fx->k = 1;
            fx->s = 0.9f;
            // The second frequency is three quarters of the first on a press and five quarters on
            // a click. The small random pitch keeps repeated presses from sounding identical.
            fx->freq2 = fx->freq * 0.75f;
            fx->pitch *= frnd(0.9f, 1.1f);
        }
        return 0;
    case BUTTON_MSG_CLICK:
        if (SYNTH_EFFECT_STATE *fx = sound_pip(0.75f, 1)) {
            fx->scale = 0.25f;
            fx->k = 1;
            fx->s = 0.9f;
            fx->freq2 = fx->freq * 1.25f;
            fx->pitch *= 2 * frnd(0.9f, 1.1f);
        }
        return 1;
    case BUTTON_MSG_UPDATE: {
        const float gs = gscale();
        if (gui_rumble != 0) {
            // A random step left or right is added and the sum then decays: from 0, with a rumble
            // of 4, scale 1 and a decay of 0.5, the offset becomes 2 or -2. When the rumble
            // returns to 0 the last offset stays until gui_rumble_reset clears it.
            b->x_offset = (b->x_offset + rndsign() * gui_rumble * gs) * gui_rumble_decay;
            b->y_offset = (b->y_offset + rndsign() * gui_rumble * gs) * gui_rumble_decay;
        }
        if (gui_rumble_reset) b->x_offset = b->y_offset = 0;
        return 0;
    }
    case BUTTON_MSG_BACKING: {
        // Signed bytes give three cases for the highlight: above zero takes hi_bg, below zero
        // takes bg, and zero keeps the colour already in the pen.
        const int8_t hl = static_cast<int8_t>(b->highlighted), nc = static_cast<int8_t>(b->no_click);
        if (hl > 0) set_pen_colour(b->hi_bg);
        else if (hl < 0) set_pen_colour(b->bg);
        if (hl == 0 && nc >= 1) {
            turtle.r = turtle.g = turtle.b = 0;  // a label's black backing
            return 0;
        }
        // Hovering doubles each channel within 0.25 to 1: 0.05 becomes 0.25, 0.4 becomes 0.8 and
        // 0.7 becomes 1. Pure black is left out, since the lower bound would turn it grey.
        if (nc == 0 && main_is_cursor_hover(b) && (turtle.r != 0 || turtle.g != 0 || turtle.b != 0)) {
            turtle.r = std::clamp(turtle.r * 2, 0.25f, 1.0f);
            turtle.g = std::clamp(turtle.g * 2, 0.25f, 1.0f);
            turtle.b = std::clamp(turtle.b * 2, 0.25f, 1.0f);
        }
        return 0;
    }
    case BUTTON_MSG_CAPTION:
        if (b->text) plot_caption(b->text, b->alignment);
        return 1;
    default:
        return 0;
    }
}

int32_t main_btn_framed(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_BACKING) return main_btn_default(b, msg);
    // Must run before the frame is drawn, because it sets the pen colour that the fill sprite is
    // plotted with.
    main_btn_default(b, msg);
    main_btn_frame_draw_ex(b, b->backing, MAIN_SPRITE_FRAME, 1);
    return 1;
}

int32_t main_btn_data_func(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    // The callback is read first and called last. The button is not touched after the call, so the
    // callback may change the screen the button belongs to.
    void (*fn)() = reinterpret_cast<void (*)()>(b->data);
    main_btn_framed(b, msg);
    if (fn) fn();
    return 1;
}

int32_t main_btn_icon(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CAPTION) return main_btn_framed(b, msg);
    // icon is a full sprite id here, not an offset from icons16_id as in a pop-up.
    main_sprite_batch_plot(sprite_get(b->icon), 0, b->fg_additive ? 1 : 0);
    return 1;
}

int32_t main_btn_icon_data_func(BUTTON *b, int32_t msg) {
    return msg == BUTTON_MSG_CLICK ? main_btn_data_func(b, msg) : main_btn_icon(b, msg);
}

int32_t main_btn_toggle(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    int32_t *cell = cell_of(b);
    if (!cell) return 0;
    if (msg == BUTTON_MSG_CLICK) *cell = *cell ? 0 : 1;
    else if (msg == BUTTON_MSG_UPDATE) b->highlighted = *cell != 0;
    return main_btn_framed(b, msg);
}

int32_t main_btn_checkmark(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    int32_t *cell = cell_of(b);
    if (!cell) return 0;
    if (msg == BUTTON_MSG_CAPTION) return caption_with_glyph(b, false, *cell ? 15 : 14);
    return main_btn_toggle(b, msg);
}

// Buttons that share one cell form a group: the cell holds the id of the chosen one, so ids within
// a group must differ. Glyph 12 marks an unchosen button, 13 the chosen one and 11 a chosen one
// that is disabled.
int32_t main_btn_radio(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    int32_t *cell = cell_of(b);
    if (!cell) return msg == BUTTON_MSG_CAPTION ? 1 : 0;  // nothing to show
    if (msg == BUTTON_MSG_CLICK) *cell = b->id;
    if (msg == BUTTON_MSG_CAPTION) return caption_with_glyph(b, true, *cell != b->id ? 12 : b->disabled ? 11 : 13);
    return main_btn_framed(b, msg);
}

int32_t main_btn_range(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    int32_t *cell = cell_of(b);
    if (!cell) return 0;
    if (msg == BUTTON_MSG_CLICK) {
        const int32_t step = b->icon != 0 ? b->icon : 1;
        // The right half of the button adds a step, the left half and the exact centre subtract
        // one. The sum is made in 64 bits so it cannot overflow before the clamp: 9 with step 2
        // and limit 10 gives 11, stored as 10.
        const int64_t v = static_cast<int64_t>(*cell) + (b->pointer_x > b->x ? step : -static_cast<int64_t>(step));
        *cell = static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(slider_limit(b), 0)));
    } else if (msg == BUTTON_MSG_CAPTION) {
        plot_caption(main_stextf("\213 %s:%2d \216", b->text ? b->text : "", *cell), GLYPHS_CENTRE);
        return 1;
    }
    return main_btn_framed(b, msg);
}

int32_t main_btn_slider(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        // Here icon is the factor the caption multiplies the value by. Both fields are overwritten
        // on this message, so a button's own factor and limit have to be set after it.
        b->icon = 1;
        b->limit = 100;
    }
    int32_t *cell = cell_of(b);
    if (!cell) return main_btn_framed(b, msg);
    const int32_t limit = slider_limit(b), hi = std::max(limit, 0);
    switch (msg) {
    case BUTTON_MSG_PRESS:
    case BUTTON_MSG_MOTION:
    case BUTTON_MSG_CLICK: {
        int64_t v = *cell;
        // Bit 0 of click_value moves up a tenth of the limit, bits 1 and 2 move down a tenth, and
        // anything else places the knob at the pointer.
        if (b->click_value & 1) {
            v += limit / 10;
        } else if (b->click_value & 6) {
            v -= limit / 10;
        } else {
            double L = slider_half(b);
            if (L <= 0) L = 1;  // a button too narrow for a knob run
            const double px = std::clamp<double>(b->pointer_x, b->x - (L + 1), b->x + (L + 1));
            // With the button at x = 100, L = 50 and limit 100, a pointer at 125 gives u = 0.75
            // and the value 75. The 1 / limit term lifts a result such as 28.9999 to 29.0099
            // before it becomes an integer.
            const double u = std::clamp((px - (b->x - L)) / (2 * L), 0.0, 1.0);
            v = sat_i32(1.0 / limit + limit * u);
        }
        *cell = static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi));
        return main_btn_framed(b, msg);
    }
    case BUTTON_MSG_UPDATE: {
        b->pulse = 0;
        const double L = std::trunc(slider_half(b));
        // Outside a drag the pointer fields store the knob's place, which the backing message
        // reads. The value 75 in the example above gives 100 - 50 + 75 = 125 again.
        b->pointer_x = static_cast<float>(b->x - L + 2 * L * *cell / limit);
        b->pointer_y = b->y;
        return main_btn_framed(b, msg);
    }
    case BUTTON_MSG_BACKING: {
        main_btn_default(b, msg);
        // Fill, knob and frame are plotted in that order, so the fill is drawn here and 0 is
        // passed to the frame call to keep it from covering the knob.
        main_sprite_batch_plot(shell_sprite(b->backing), 0, b->bg_additive ? 1 : 0);
        const TURTLE saved = turtle;
        turtle_set_pos_unscaled(b->pointer_x, b->pointer_y + slider_knob_drop(b));
        turtle_set_scale(gscale(), gscale());
        turtle.r = turtle.g = turtle.b = 1;
        turtle.a = buttons_fade();
        main_sprite_batch_plot(shell_sprite(MAIN_SPRITE_KNOB), 0, 0);
        turtle = saved;
        main_btn_frame_draw_ex(b, 0, MAIN_SPRITE_FRAME, 1);
        return 1;
    }
    case BUTTON_MSG_CAPTION:
        // The product is made in double and saturated, so a large value or factor cannot overflow:
        // 40 with a factor of 5 shows 200.
        plot_caption(main_stextf(" %s %-3d", b->text ? b->text : "", sat_i32(double(*cell) * b->icon)), GLYPHS_CENTRE);
        return 1;
    default:
        return main_btn_framed(b, msg);
    }
}

int32_t main_btn_push_state(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    STATE *s = static_cast<STATE *>(b->data);
    if (s) main_state_push(s);
    main_btn_framed(b, msg);
    return 1;
}

int32_t main_btn_pop_state(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    // The click is not passed down, so there is no click sound, and the button is not touched once
    // its state has been popped.
    main_state_pop();
    return 1;
}

int32_t main_btn_push_popup_state(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    main_push_popup_state(reinterpret_cast<void (*)()>(b->data));
    main_btn_framed(b, msg);
    return 1;
}

int32_t main_do_esc_event_btn(BUTTON *b, int32_t msg) {
    // The click is passed on as well, so the button still sounds like any other.
    if (msg == BUTTON_MSG_CLICK) main_do_esc_event();
    return main_btn_framed(b, msg);
}

int32_t main_do_quit_event_btn(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) main_trigger_event(MAIN_EVENT_DO_QUIT);
    return main_btn_framed(b, msg);
}

int32_t main_btn_wrap(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    // Here icon is the text inset in logical pixels; a different one must be set after this
    // message.
    if (msg == BUTTON_MSG_INIT) b->icon = 12;
    if (msg == BUTTON_MSG_INIT || msg == BUTTON_MSG_UPDATE) b->squeeze_x = b->squeeze_y = 1;
    if (msg != BUTTON_MSG_CAPTION) return main_btn_framed(b, msg);
    if (!b->text) return 1;
    const double gs = gscale();
    const int inset = b->icon;
    // A width of 200 at scale 2 with inset 12 leaves 88 logical pixels per line. The count and the
    // drawing both wrap at this width, or the block would not be centred on the lines shown.
    const int width = sat_i32(b->w / gs - inset);
    const int lh = glyph_h(&font6x8, static_cast<unsigned char>(b->text[0])) + 1;
    const int lines = wrap_text_lines(b->text, width);
    const TURTLE saved = turtle;
    // With a limit the first line sits 12 units below the top edge. Otherwise the block is
    // centred: three lines of height 9 start 9 above the middle and fall at 9, 0 and -9.
    if (b->limit)
        turtle_move(std::trunc(b->hit_hh / gs - 12));
    else
        turtle_move((lines - 1) * lh / 2.0);
    if (b->alignment == 0) turtle_trans(inset / 2.0, 0);
    else if (b->alignment == 2) turtle_trans(-inset / 2.0, 0);
    plot_text_set_shadow(0, 0, 0, 1);
    const char *cursor = b->text;
    for (int n = 0; n < lines; ++n) {
        const char *line = wrap_text(&cursor, &font6x8, width);
        if (!line) break;
        plot_text_ex(line, b->alignment, 1, &font6x8);
        turtle_move(-lh);
    }
    turtle = saved;
    return 1;
}

namespace {

// Measurements shared by counting and drawing, so both break the caption at the same places.
struct ImageText {
    int lh, q, tw;    // line height, inner half-height, full text width (logical pixels)
    bool image;       // an image drawer is set
    int narrow;       // text width beside the image
};

// Measured in the caption's own units: a squeeze set after initialisation
// draws the caption smaller, so more of the text fits on each line.
ImageText image_text_of(const BUTTON *b) {
    // A squeeze outside 0 to 1 is treated as 1, which also keeps the divisions below away from
    // zero.
    const double sx = b->squeeze_x > 0 && b->squeeze_x < 1 ? b->squeeze_x : 1.0;
    const double sy = b->squeeze_y > 0 && b->squeeze_y < 1 ? b->squeeze_y : 1.0;
    const double gs = gscale();
    ImageText t;
    t.lh = glyph_h(&font6x8, 'X') + 1;
    t.q = sat_i32(b->hit_hh / (gs * sy) - b->margin_y);
    // A width of 200 at scale 2 with margins of 6 gives 88, and with a squeeze of 0.5 it gives
    // 188. A 16 pixel image then leaves 188 - 16 - 3 = 169 beside it.
    t.tw = sat_i32(b->w / (gs * sx) - 2 * b->margin_x);
    t.image = b->data != nullptr;
    t.narrow = t.image ? sat_i32(t.tw - b->image_w - b->margin_x / 2) : t.tw;
    return t;
}

// The line walk that both the count and the drawing make. fn(line, x offset, advance)
// sees each line; it returns the lines walked and the height they take.
template <typename Fn>
int image_text_walk(const BUTTON *b, const ImageText &t, int max_lines, int *height, Fn fn) {
    const char *cursor = b->text;
    bool beside = t.image;
    int used = 0, lines = 0;
    while (max_lines < 0 || lines < max_lines) {
        const char *start = cursor;
        const char *line = wrap_text(&cursor, &font6x8, beside ? t.narrow : t.tw);
        if (!line) break;
        // An empty line takes half the height, so blank lines separate paragraphs without using up
        // a full row.
        const int advance = line[0] ? t.lh : t.lh / 2;
        // fn also receives the line's offset in the text and the height used before it. If it
        // returns false the walk stops without counting that line.
        if (!fn(line, beside, advance, static_cast<int>(start - b->text), used)) break;
        used += advance;
        ++lines;
        // With a limit the text runs on under the image: beside a 16 pixel image, two lines of 9
        // use 18, so the third gets the full width. Without a limit the lines stay beside the
        // image.
        if (b->limit && beside && used >= b->image_h) beside = false;
    }
    if (height) *height = used;
    return lines;
}

}  // namespace

// Returns the number of lines in the whole caption. count gets the lines that fit the inner height
// when some are cut and 0 when nothing is; length gets the offset of the first character left out,
// or the full length. Either pointer may be null, and a missing button or text gives zeros.
int main_calc_image_wrap_lines(BUTTON *b, int *count, int *length) {
    int fit_count = 0, fit_length = 0;
    int lines = 0;
    if (b && b->text) {
        const ImageText t = image_text_of(b);
        fit_length = static_cast<int>(std::strlen(b->text));
        bool cut = false;
        lines = image_text_walk(b, t, -1, nullptr, [&](const char *, bool, int advance, int offset, int used) {
            // With q = 13 there is room for 26: lines of 9 end at 9, 18 and 27, so the third is
            // cut and count is 2. The walk goes on after the cut to find the total.
            if (!cut && used + advance > 2 * t.q) {
                cut = true;
                fit_length = offset;
            }
            if (!cut) ++fit_count;
            return true;
        });
        if (!cut) fit_count = 0;
    }
    if (count) *count = fit_count;
    if (length) *length = fit_length;
    return lines;
}

int32_t main_btn_image_wrap(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    BUTTON_FN drawer = reinterpret_cast<BUTTON_FN>(b->data);
    if (msg == BUTTON_MSG_INIT) {
        b->alignment = 0;
        b->margin_x = b->margin_y = 6;
        b->squeeze_x = b->squeeze_y = 1;
        // The drawer may set the picture size now, as main_draw_icon does with 16 by 16, so a size
        // from imagify has to be applied after this message.
        if (drawer) drawer(b, BUTTON_MSG_INIT);
    }
    if (msg != BUTTON_MSG_CAPTION) return main_btn_framed(b, msg);

    const ImageText t = image_text_of(b);
    const TURTLE saved = turtle;  // at the left edge, centre height
    if (drawer) {
        // Moves to the picture's centre: half its width in from the left margin, and with a limit
        // aligned to the top, otherwise at centre height.
        turtle_trans(b->margin_x + b->image_w / 2, b->limit ? t.q - b->image_h / 2 : 0);
        drawer(b, BUTTON_MSG_CAPTION);
        turtle = saved;
    }
    if (!b->text) return 1;
    int count = 0;
    main_calc_image_wrap_lines(b, &count, nullptr);
    const int max_lines = count > 0 ? count : -1;
    int height = 0;
    // A first walk that draws nothing measures the height, which the centring needs before the
    // first line can be placed.
    image_text_walk(b, t, max_lines, &height, [](const char *, bool, int, int, int) { return true; });

    // This is the centre of the first line. Three lines of 9 give (27 - 9) / 2 = 9, so they fall
    // at 9, 0 and -9.
    const double top = b->limit ? t.q - t.lh / 2.0 : (height - t.lh) / 2.0;
    plot_text_set_shadow(0, 0, 0, 1);
    image_text_walk(b, t, max_lines, nullptr, [&](const char *line, bool beside, int advance, int, int used) {
        turtle = saved;
        const double x = beside ? b->image_w + b->margin_x : b->margin_x;
        turtle_trans(x, top - used);
        if (line[0]) plot_text_ex(line, 0, 1, &font6x8);
        (void)advance;
        return true;
    });
    turtle = saved;
    return 1;
}

// A squeeze that lets the widest word of an image button's caption fit beside
// the image, so the caption breaks between words, never inside one. Call it
// after button_init, which sets the squeeze back to 1.
void main_fit_image_caption(BUTTON *b) {
    if (!b || !b->text) return;
    int widest = 0, word = 0;
    // Unsigned characters keep glyph codes above 127 positive. The end of the text is handled
    // inside the loop so that the last word is measured too.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(b->text);; ++p) {
        if (*p == 0 || *p == ' ' || *p == '\n') {
            widest = std::max(widest, word);
            word = 0;
            if (*p == 0) break;
        } else {
            word += glyph_w(&font6x8, *p);
        }
    }
    // Beside the image: width - 2 margins - image - half a margin; a word
    // fits while it stays short of that (one more pixel against rounding).
    const double need = widest + 2 + 2.5 * b->margin_x + b->image_w;
    const double room = b->w / gscale();
    // A widest word of 60 with margin 6 and a 16 pixel image needs 60 + 2 + 15 + 16 = 93; with
    // room for 80 the squeeze is about 0.86. image_text_of divides by it, which widens the lines
    // in the caption's own units.
    if (need > 0 && room < need) b->squeeze_x = b->squeeze_y = static_cast<float>(room / need);
}

int32_t main_btn_image_wrap_noframe(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        main_btn_image_wrap(b, msg);
        return 1;
    }
    // Skips main_btn_framed, so the pen colour is set but no frame is plotted.
    if (msg == BUTTON_MSG_BACKING) return main_btn_default(b, msg);
    return main_btn_image_wrap(b, msg);
}

int32_t main_btn_image_pop_state(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) {
        main_state_pop();
        return 1;
    }
    return main_btn_image_wrap(b, msg);
}

int32_t main_btn_image_push_state(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg != BUTTON_MSG_CLICK) return main_btn_image_wrap(b, msg);
    STATE *s = b->target;
    b->target = nullptr;  // the engine would switch to it as well
    if (s) main_state_push(s);
    main_btn_framed(b, msg);
    return 1;
}

// --- pop-ups

void main_do_popup(int icon, const char *text, int ticks) {
    if (!text) text = "";
    if (ticks == 0) ticks = MAIN_POPUP_TICKS;
    int n = main_get_str_pixelw_limit(text, 240);
    // A result of 0 is read as no cut, so the whole text is taken. The cap after it leaves a byte
    // for the terminator.
    if (n == 0) n = static_cast<int>(std::strlen(text));
    n = std::min(n, MAIN_POPUP_TEXT - 1);
    Popup &p = popups[popup_in];
    p.duration = p.timer = ticks;
    p.icon = icon;
    p.chara = 0;
    std::memcpy(p.text, text, static_cast<size_t>(n));
    p.text[n] = 0;
    // Noted before popup_in moves on, so the two functions below still reach this entry.
    popup_cur = popup_in;
    const int next = (popup_in + 1) % MAIN_POPUPS;
    if (next != popup_out) popup_in = next;  // full: the next one overwrites this entry
}

// Must follow main_do_popup, which clears the flag for each new entry.
void main_set_last_popup_mode(int flag) { popups[popup_cur].chara = flag; }
const char *main_popup_last_text() { return popups[popup_cur].text; }

void main_popups_tick() {
    if (popup_out == popup_in) return;
    Popup &p = popups[popup_out];
    // True on an entry's first tick alone, since the timer drops below, so the sound plays once,
    // when the entry reaches the front and not when it was queued.
    if (p.timer == p.duration) {
        if (p.icon == 0) {
            if (SYNTH_EFFECT_STATE *fx = sound_fm_sweep(110, 25, 0.5f)) {
                fx->a = 15;
                fx->d = 1200;
                fx->s = 0.5f;
                fx->r = 50;
                fx->duty2 = 0.25f;
                fx->freq = 6;
                fx->scale = 0.8f;
                fx->duty = 0.1f;
                fx->pitch = 2 + frnd(0.1f, -0.1f);
                fx->q = 0.95f;
                fx->filt = fx->filt_high = 550;
            }
        } else if (SYNTH_EFFECT_STATE *fx = sound_fm_sweep(1500, 1700, 0.125f)) {
            fx->freq = 30;
        }
    }
    if (--p.timer <= 0) popup_out = (popup_out + 1) % MAIN_POPUPS;
}

// Adding the ring size keeps the difference from going negative after a wrap: in a ring of 8, in =
// 1 and out = 6 give 3. The entry on show is counted too.
int main_popups_waiting() { return (popup_in - popup_out + MAIN_POPUPS) % MAIN_POPUPS; }
const char *main_popup_text() { return popup_out == popup_in ? nullptr : popups[popup_out].text; }

namespace {

void popup_draw() {
    if (popup_out == popup_in) return;
    const Popup &p = popups[popup_out];
    // The box is a temporary button: it is made, drawn alone and removed within this call, so it
    // does not stay among the page's buttons. The page's box and layout are put back before the
    // null check for the same reason.
    const int32_t before = buttons_count();
    float box[4];
    std::memcpy(box, button_box(), sizeof box);
    const float across = buttons_layout_w(), down = buttons_layout_h();
    button_set_box(0, 0, 1, 1);
    button_set_layout(1, 1);
    BUTTON *b = button_ex(0, 0, 0, p.text, main_btn_image_wrap);
    button_set_box(box[0], box[1], box[2], box[3]);
    button_set_layout(across, down);
    if (!b) return;
    const float gs = gscale();
    b->data = reinterpret_cast<void *>(main_draw_icon);
    b->image_w = b->image_h = 16;
    // Icon 0 switches between two pictures every four ticks: timer 12 shows offset 31 and timer 8
    // shows offset 30.
    b->image = p.icon == 0 ? icons16_id + 30 + ((p.timer / 4) & 1) : icons16_id + p.icon;
    // A flagged entry shows a character's head; id 0 is never a character (start-up's
    // "Settings have been reset" carries the flag), so it keeps its icon.
    const int id = std::clamp(p.icon, 0, 255);
    if (p.chara && id != 0) {
        b->data = reinterpret_cast<void *>(draw_character_head);
        b->image = id;
    }
    b->no_click = 1;
    button_set_w(b, 160 * gs);
    button_set_h(b, 32 * gs);
    b->x = zov_w() / 2;
    const float d = p.duration != 0 ? static_cast<float>(p.duration) : 1.0f;
    // The factor is 0 at both ends of the timer and is held at 1 in between, so the box slides in,
    // rests and slides out. With a duration of 200 the middle gives 4, held at 1; a duration of 25
    // peaks at 0.5, so the box comes only halfway.
    const float m = std::clamp(d / 50 * sine_lookup(180.0 * p.timer / d), -1.0f, 1.0f);
    b->y = m * b->h - b->hit_hh - 3 * gs;
    // A pulse above zero makes the hover test succeed outside touch control, which draws the frame
    // bright; the zero amount keeps it from shrinking.
    b->pulse = 1;
    b->pulse_amount = 0;
    buttons_draw_ex(0, b->index);
    buttons_reset_to(before);
}

}  // namespace

// --- film grain

void main_grain_frame() {
    SPRITE *s = sprite_get(filmgrain_id);
    // A difference from the values written last means the sheet was loaded again, so the full cell
    // is recorded afresh. Without this check the halved window would be halved again on each call.
    const bool rewritten = !grain.saved || grain.id != filmgrain_id || s->x != grain.wx || s->y != grain.wy ||
                           s->w != grain.ww || s->h != grain.wh;
    if (rewritten && s->atlas) {
        grain.saved = true;
        grain.id = filmgrain_id;
        grain.x = s->x, grain.y = s->y, grain.w = s->w, grain.h = s->h;
    }
    if (grain.saved && s->atlas) {
        // The window is half the loaded cell each way and its offset stays below that half, so it
        // cannot leave the cell: for a width of 128 the offset is at most 63, and 63 + 64 is below
        // 128.
        const int w2 = grain.w / 2, h2 = grain.h / 2;
        if (w2 > 0 && h2 > 0) {
            const int rx = rnd_ex(&grain_rand, 0, 3 * grain.w), ry = rnd_ex(&grain_rand, 0, 3 * grain.h);
            s->w = static_cast<int16_t>(w2);
            s->h = static_cast<int16_t>(h2);
            s->x = static_cast<int16_t>(grain.x + rx % w2);
            s->y = static_cast<int16_t>(grain.y + ry % h2);
            grain.wx = s->x, grain.wy = s->y, grain.ww = s->w, grain.wh = s->h;
        }
    }
    // Changes on odd ticks alone, so a layout is kept for two ticks when this runs on each one.
    if (zov_ticks.load() & 1) grainseed = static_cast<uint32_t>(mrand_ex(&grain_rand));
}
