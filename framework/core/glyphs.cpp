/*
 * Draws and measures text by mapping each character code to a sprite, a font's sprites having
 * consecutive ids. Plotting a string works through the shared turtle pen: it shifts the pen for
 * the alignment, steps it from cell to cell, then puts back all but its colour. One hook with its
 * context, shared by all fonts, may act around each character of a string or skip it. Measuring
 * reads the same sprites and changes nothing.
 */
#include "framework/core/glyphs.h"

#include <cstring>

#include "framework/core/sprite.h"
#include "framework/core/turtle.h"

namespace {
GLYPHS_HOOK hook = nullptr;
void *hook_context = nullptr;

// Characters past the font (or below its first code) use its last glyph.
int plot_index(const FONT *font, unsigned char c) {
    // Unsigned subtraction wraps a code below first_char to a huge number, so one compare catches
    // both ends: with first_char 32 and count 96, 'A' gives 33, while 10 and 200 both give 95.
    unsigned idx = static_cast<unsigned>(c) - static_cast<unsigned>(font->first_char);
    return idx < static_cast<unsigned>(font->count) ? static_cast<int>(idx) : font->count - 1;
}

SPRITE *glyph(const FONT *font, int idx) { return sprite_get(font->first_id + idx); }

// The glyph inside the font, or null.
SPRITE *glyph_inside(const FONT *font, unsigned char c) {
    if (!font || font->count <= 0) return nullptr;
    unsigned idx = static_cast<unsigned>(c) - static_cast<unsigned>(font->first_char);
    return idx < static_cast<unsigned>(font->count) ? glyph(font, static_cast<int>(idx)) : nullptr;
}
}  // namespace

void glyphs_make_font(FONT *font, int first_id, int first_char, int count) {
    if (!font) return;
    font->first_id = first_id;
    font->first_char = first_char;
    font->count = count;
    font->first = sprite_get(first_id);
}

void glyphs_set_callback(GLYPHS_HOOK h, void *context) {
    hook = h;
    hook_context = context;
}

int glyphs_batch_plot_ex(const FONT *font, const char *text, int length, int alignment, int batch) {
    if (!font || font->count <= 0 || !text || length <= 0) return 0;
    length = static_cast<int>(strnlen(text, static_cast<size_t>(length)));  // never past the text's end
    if (!length) return 0;
    const auto *u = reinterpret_cast<const unsigned char *>(text);
    TURTLE saved = turtle;
    double total = 0;
    for (int i = 0; i < length; ++i) total += glyph(font, plot_index(font, u[i]))->cell_w;
    // The steps below treat the pen as a cell's middle, so the start lies half the first cell in.
    // For widths 10 and 20 the offset is 5 left-aligned, -25 right-aligned and -10 centred.
    double offset = glyph(font, plot_index(font, u[0]))->cell_w / 2.0;
    if (alignment == GLYPHS_RIGHT) offset -= total;
    else if (alignment == GLYPHS_CENTRE) offset -= total / 2;
    turtle_trans(offset, 0);
    for (int i = 0; i < length; ++i) {
        const int idx = plot_index(font, u[i]);
        if (!hook || !hook(static_cast<int8_t>(idx), 0, hook_context)) {
            SPRITE *s = glyph(font, idx);
            const double half = s->cell_w / 2.0;
            // The first half step is already in offset. A skipped character takes no step here at
            // all.
            if (i > 0) turtle_trans(half, 0);
            sprite_batch_plot(s, 0, batch);
            turtle_trans(half, 0);
        }
        // Tested again, as the phase 0 call may have removed the hook.
        if (hook) hook(static_cast<int8_t>(idx), 1, hook_context);
    }
    // Colour is carried over the restore, so a change made by the hook lasts past the text.
    const float r = turtle.r, g = turtle.g, b = turtle.b, a = turtle.a;
    turtle = saved;
    turtle.r = r, turtle.g = g, turtle.b = b, turtle.a = a;
    return length;
}

int glyphs_batch_plot(const FONT *font, const char *text, int alignment, int batch) {
    if (!text) return 0;
    return glyphs_batch_plot_ex(font, text, static_cast<int>(strnlen(text, 255)), alignment, batch);
}

int glyphs_plot_char(const FONT *font, char c, int batch) {
    if (!font) return 0;
    if (font->count <= 0) return -1;
    sprite_batch_plot(glyph(font, plot_index(font, static_cast<unsigned char>(c))), 0, batch);
    return 1;
}

int glyph_w(const FONT *font, unsigned char c) {
    // A character outside the font measures 0, though plotting draws the last glyph for it.
    SPRITE *s = glyph_inside(font, c);
    return s ? s->cell_w : 0;
}

int glyph_h(const FONT *font, unsigned char c) {
    SPRITE *s = glyph_inside(font, c);
    return s ? s->cell_h : 0;
}

double glyphs_w(const FONT *font, const char *text) {
    if (!font || !text) return 0;
    double sum = 0;
    for (const auto *u = reinterpret_cast<const unsigned char *>(text); *u; ++u) sum += glyph_w(font, *u);
    return sum * turtle.scalex;
}

double glyphs_h(const FONT *font, const char *text) {
    if (!font || !text) return 0;
    int tallest = 0;
    for (const auto *u = reinterpret_cast<const unsigned char *>(text); *u; ++u)
        if (glyph_h(font, *u) > tallest) tallest = glyph_h(font, *u);
    return tallest * turtle.scaley;
}
