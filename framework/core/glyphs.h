// Bitmap-font text plotted at the pen as sprites.
#pragma once
#include <cstdint>

struct SPRITE;

// A font: consecutive sprites for consecutive character codes. Filled by
// atlas_load_font or glyphs_make_font; owned by the caller.
struct FONT {
    int32_t first_id;    // sprite id of glyph 0
    int32_t first_char;  // character code of glyph 0
    int32_t count;       // glyphs
    SPRITE *first;       // glyph 0's record
};

// Called before (phase 0) and after (phase 1) each character; non-zero in phase 0 skips it.
typedef int (*GLYPHS_HOOK)(int8_t glyph, int phase, void *context);

enum { GLYPHS_LEFT = 0, GLYPHS_CENTRE = 1, GLYPHS_RIGHT = 2 };

// --- fonts
void glyphs_make_font(FONT *font, int first_id, int first_char, int count);
void glyphs_set_callback(GLYPHS_HOOK hook, void *context);  // null removes it

// --- plotting (batch: 0 normal, 1 additive); the pen is restored except its colour
int glyphs_batch_plot_ex(const FONT *font, const char *text, int length, int alignment, int batch);  // length, or 0
int glyphs_batch_plot(const FONT *font, const char *text, int alignment, int batch);  // at most 255 characters
int glyphs_plot_char(const FONT *font, char c, int batch);  // at the pen; 1, 0 no font, -1 no glyphs

// --- measuring
int glyph_w(const FONT *font, unsigned char c);  // cell width unscaled; 0 outside the font
int glyph_h(const FONT *font, unsigned char c);
double glyphs_w(const FONT *font, const char *text);  // times the pen's scalex
double glyphs_h(const FONT *font, const char *text);  // tallest cell times scaley
