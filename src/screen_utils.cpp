// Screen utilities and coloured text.
#include "src/screen_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/glyphs.h"
#include "framework/core/sine.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/main_text.h"

// Used before their definitions below.
static int glypher(int8_t code, int after, void *context);

namespace {

// Both tables are indexed by the same clamped kind, so a new kind needs an entry at the same
// position in each.
constexpr const char *LOOT_NAMES[LOOT_KINDS] = {"none",        "food",       "gas",          "medical",
                                                "pistol ammo", "rifle ammo", "shotgun ammo", "junk"};
constexpr uint8_t LOOT_GLYPHS[LOOT_KINDS] = {'?', 186, 185, 187, 182, 183, 184, 188};

char loot_name_buf[2];
char smiley_ring[SMILEY_RING_SIZE];
int smiley_ptr = 0;
char title_buf[SCREEN_TITLE_MAX + 1];
int glyphs_set = 0;
TURTLE turtlecontext;  // the pen before a smiley; its y is a bounce's saved line

int clamp_kind(int kind) { return std::clamp(kind, 0, LOOT_KINDS - 1); }

float s01(double deg) { return 0.5f + 0.5f * sine_lookup(deg); }
float ticks() { return static_cast<float>(zov_ticks.load()); }

// Green moves to red, blue to green and red to blue; three calls bring the first colour back.
void rotate_channels() {
    const float r = turtle.r;
    turtle.r = turtle.g;
    turtle.g = turtle.b;
    turtle.b = r;
}

}  // namespace

void screen_utils_reset() {
    loot_name_buf[0] = loot_name_buf[1] = 0;
    std::memset(smiley_ring, 0, sizeof smiley_ring);
    smiley_ptr = 0;
    title_buf[0] = 0;
    // The flag must be tested before it is cleared: the glyph callback is removed only when this
    // module has set one.
    if (glyphs_set) glyphs_set_callback(nullptr, nullptr);
    glyphs_set = 0;
    turtlecontext = TURTLE{};
}

// ---- loot kinds ---------------------------------------------------------------

const char *game_loot_stat_name(int kind) { return LOOT_NAMES[clamp_kind(kind)]; }

int game_loot_stat_icon(int kind) {
    if (kind < 1) return '?';
    return static_cast<int8_t>(LOOT_GLYPHS[clamp_kind(kind)]);
}

const char *game_loot_name(int kind) {
    loot_name_buf[0] = static_cast<char>(LOOT_GLYPHS[clamp_kind(kind)]);
    loot_name_buf[1] = 0;
    return loot_name_buf;
}

// ---- layout boxes -------------------------------------------------------------

namespace {
// Eight scaled pixels as a fraction of the window height: at scale 2 and height 640 that is 16 /
// 640 = 0.025. A height of zero gives 0 instead of a division by zero.
float scaled_unit() {
    const int h = layout_window_h();
    return h > 0 ? 8.0f * global_scale / static_cast<float>(h) : 0.0f;
}
void copy_box(float *out) {
    if (!out) return;
    for (int i = 0; i < 4; ++i) out[i] = button_box()[i];
}
}  // namespace

// Edits the shared button box in place, so buttons laid out next use it even when out is null. The
// title row is taken as a twelfth of the bottom edge, which has to happen before that edge moves
// up by the bar.
void game_upper_box(float *out) {
    main_buttons_box();
    float *b = button_box();
    b[1] += b[3] / 12.0f;
    b[3] -= 4 * scaled_unit();
    copy_box(out);
}

void game_full_box(float *out) {
    main_buttons_box();
    float *b = button_box();
    b[1] += b[3] / 12.0f;
    copy_box(out);
}

void game_lower_box(float *out) {
    main_buttons_box();
    float *b = button_box();
    b[1] = b[3] - 4 * scaled_unit();
    copy_box(out);
}

void game_set_box(float *out, float left, float top, float right, float bottom) {
    button_set_box(left, top, right, bottom);
    copy_box(out);
}

// ---- titles and labels --------------------------------------------------------

BUTTON *game_screen_title_ex(const char *title, void (*layout)(), const char *caption) {
    // The caller's box is kept here and put back at the end, because the title is laid out in the
    // main box.
    float kept[4];
    copy_box(kept);
    main_buttons_box();
    button_set_layout(1, 12);
    main_strncpy(title_buf, title ? title : "", sizeof title_buf);
    BUTTON *last = main_set_screen_title(title_buf);
    if (layout) {
        button_set_layout(11, 12);
        // Column 10 of 11 is the rightmost, so this button ends the title row. If none is made,
        // the title button stays the result.
        BUTTON *b = button_ex(10, 0, 0, caption ? caption : "?", main_btn_push_popup_state);
        if (b) {
            b->data = reinterpret_cast<void *>(layout);
            last = b;
        }
    }
    button_set_box(kept[0], kept[1], kept[2], kept[3]);
    return last;
}

BUTTON *game_screen_title(const char *title) { return game_screen_title_ex(title, nullptr, nullptr); }

const char *game_screen_title_text() { return title_buf; }

BUTTON *game_label(float x, float y, const char *text) {
    BUTTON *b = button_ex(x, y, 0, text, main_btn_default);
    if (!b) return nullptr;
    b->backing = 0;
    b->no_click = 1;
    b->no_click_through = 0;
    return b;
}

// ---- stat smileys -------------------------------------------------------------

int game_stat_smiley_chr(int v) {
    if (v < 0) return static_cast<int8_t>(235);
    if (v > 6) return 22;
    return static_cast<int8_t>(224 + v);
}

const char *game_stat_smiley_str(int v) {
    // Slots are two bytes, glyph and terminator. Offset 254 is the last that fits; at 256 the ring
    // starts over, so a string lasts until the 128th call after its own.
    if (smiley_ptr > SMILEY_RING_SIZE - 2) smiley_ptr = 0;
    char *s = smiley_ring + smiley_ptr;
    s[0] = static_cast<char>(game_stat_smiley_chr(v));
    s[1] = 0;
    smiley_ptr += 2;
    return s;
}

void game_stat_smiley_colour(float *out, int v) {
    if (!out) return;
    if (v >= 0 && v <= 6) {
        // The hue runs evenly from 90 at 0 to 335 at 6; a value of 3 gives 212.5.
        angle_colour(out, 90.0f + 245.0f * static_cast<float>(v) / 6.0f, 0.7f, 1.0f);
        return;
    }
    const bool over = v > 6;
    const float hue = over ? 335.0f : 90.0f;
    // Distance outside 0..6, limited to six steps: 7 gives 1, 12 and above give 6, and values
    // below zero stay negative down to -6.
    const float f = over ? static_cast<float>(std::min(v, 12) - 6) : static_cast<float>(std::max(v, -6));
    // The distance sets both speed and strength. For v = 8, f is 2, so b = 7, d = 17 and c = 1,
    // and m swings between 0 and 1. Below zero c is negative, so m darkens instead.
    const float b = f * f + 3, d = b + 10, c = f / 2;
    const float t = ticks();
    const float h = sine_lookup(static_cast<double>(b) * t), l = sine_lookup(static_cast<double>(d) * t);
    const float m = c * (0.5f * h + 0.5f);
    angle_colour(out, hue + 45.0f * l, 0.7f, 1.0f);
    for (int k = 0; k < 3; ++k) {
        float x = out[k] + m;
        // Raises contrast: below 0.5 becomes a flat 0.25, which meets the square of 0.5 without a
        // jump. High values are squared again, so their low channels drop to 0.0625.
        x = x < 0.5f ? 0.25f : x < 1.0f ? x * x : 1.0f;
        if (over) x *= x;
        out[k] = x;
    }
}

void game_plot_stat_smiley(int v) {
    const float r = turtle.r, g = turtle.g, b = turtle.b;
    float clr[3];
    game_stat_smiley_colour(clr, v);
    // With the hook off, the smiley byte is drawn in the colour set here and not coloured again by
    // glypher.
    game_use_coloured_text(0);
    turtle.r = clr[0], turtle.g = clr[1], turtle.b = clr[2];
    glyphs_plot_char(&font6x8, static_cast<char>(game_stat_smiley_chr(v)), 0);
    // The colour goes back before the hook is turned on, since that call copies the pen into
    // turtlecontext.
    turtle.r = r, turtle.g = g, turtle.b = b;
    game_use_coloured_text(1);
}

// ---- coloured text ------------------------------------------------------------

void game_use_coloured_text(int on) {
    glyphs_set = on ? 1 : 0;
    if (!on) {
        glyphs_set_callback(nullptr, nullptr);
        return;
    }
    // The copy gives the hook a valid line to return to, even if the text ends a bounce it never
    // began.
    turtlecontext = turtle;
    glyphs_set_callback(glypher, &turtlecontext);
}

int game_coloured_text_on() { return glyphs_set; }

// The glyph hook; always 0.
static int glypher(int8_t code, int after, void *context) {
    TURTLE *ctx = static_cast<TURTLE *>(context);
    if (!ctx) return 0;
    const int c = static_cast<uint8_t>(code);
    // -2 means no smiley, because -1 already stands for the below-zero face.
    int smiley = -2;
    // Reverses game_stat_smiley_chr. The byte holds no distance, so out-of-range faces in text
    // animate as 7 or -1.
    if (c >= 224 && c <= 230) smiley = c - 224;
    else if (c == 22) smiley = 7;
    else if (c == 235) smiley = -1;
    if (smiley != -2) {
        if (!after) {
            const double bounce_y = ctx->y;  // a smiley inside bouncing text keeps the line to return to
            *ctx = turtle;
            ctx->y = bounce_y;
            if (!glypher_shadow) {
                float clr[3];
                game_stat_smiley_colour(clr, smiley);
                turtle.r = clr[0], turtle.g = clr[1], turtle.b = clr[2];
            }
        } else {
            // Only colour and alpha return; restoring the whole pen would undo the advance past
            // the glyph.
            turtle.r = ctx->r, turtle.g = ctx->g, turtle.b = ctx->b, turtle.a = ctx->a;
        }
        return 0;
    }
    // Bytes 240..255 are markup 0..15, so 243 is code 3, red. They act once, on the call before
    // the glyph.
    if (c < 240 || after) return 0;
    const int markup = c - 240;
    // Bounce start and end also run in the shadow pass, so the shadow follows its text; colour
    // codes are skipped there.
    if (markup == 11) ctx->y = turtle.y;
    else if (markup == 12) turtle.y = ctx->y;
    else if (glypher_shadow) return 0;
    game_icon_clr_turtle(markup);
    return 0;
}

void game_icon_clr_turtle(int code) {
    const float t = ticks();
    const int it = zov_ticks.load();
    switch (code) {
    case 0: turtle.r = turtle.g = turtle.b = 1; break;
    case 2: turtle.r = 0.25f, turtle.g = 1, turtle.b = 0.5f; break;
    case 3: turtle.r = 1, turtle.g = 0.25f, turtle.b = 0.35f; break;
    case 4: turtle.r = 0.75f, turtle.g = 0.25f, turtle.b = 1; break;
    case 5: turtle.r = 1, turtle.g = s01(40.0 * t + 240), turtle.b = s01(40.0 * t + 120); break;
    case 6:
        // Bit 3 changes every 8 ticks, so text is white for 8 and keeps its own colour for 8.
        if (it & 8) turtle.r = turtle.g = turtle.b = 1;
        break;
    case 7:
        if (it & 16) rotate_channels();
        break;
    // Channels sit 120 degrees apart, giving a rainbow that repeats every 36 ticks; code 9 repeats
    // every 8.
    case 8: turtle.r = s01(10.0 * t), turtle.g = s01(10.0 * t + 120), turtle.b = s01(10.0 * t + 240); break;
    case 9: turtle.r = s01(45.0 * t), turtle.g = s01(45.0 * t + 120), turtle.b = s01(45.0 * t + 240); break;
    case 10:
        if (it & 8) turtle.r = turtle.g = turtle.b = 0;
        break;
    case 11: {
        const double gs = global_scale > 0 ? global_scale : 1;
        // The move ranges from -1 to 5. The pen's x shifts the phase, so neighbouring glyphs form
        // a wave, and dividing by the scale keeps its shape at any zoom.
        turtle_move(6.0 * std::fabs(sine_lookup(5.0 * turtle.x / gs + 7.5 * t)) - 1.0);
        break;
    }
    // Nothing to do here: glypher ends the bounce, as it holds the saved line.
    case 12: break;
    case 13: rotate_channels(); break;
    case 14:
        turtle.r = std::clamp(turtle.r * 2, 0.0f, 1.0f);
        turtle.g = std::clamp(turtle.g * 2, 0.0f, 1.0f);
        turtle.b = std::clamp(turtle.b * 2, 0.0f, 1.0f);
        break;
    case 15: {
        const float g = 0.5f * sine_lookup(10.0 * t + 180) + 0.5f;
        // Squaring shortens the bright part of the pulse: halfway up, 0.5 adds only 0.25.
        const float add = g * g;
        turtle.r = std::clamp(turtle.r + add, 0.0f, 1.0f);
        turtle.g = std::clamp(turtle.g + add, 0.0f, 1.0f);
        turtle.b = std::clamp(turtle.b + add, 0.0f, 1.0f);
        break;
    }
    // Code 1 lands here, as does any code outside 0..15.
    default: turtle.r = 0.25f, turtle.g = 0.75f, turtle.b = 1; break;
    }
}
