// Shell text: shadowed plotting, measuring and cutting, word wrapping, the
// shared formatting buffers and the text pad in which screens, pop-ups and
// the script host build the texts that buttons show.
#pragma once

#include <cstdint>

struct FONT;

// Markup bytes inside displayed text; each takes no room in a line.
enum : uint8_t {
    TEXT_WHITE = 240, TEXT_BLUE, TEXT_GREEN, TEXT_RED, TEXT_PURPLE, TEXT_SKULL, TEXT_FLICKER, TEXT_TOGGLE,
    TEXT_RAINBOW, TEXT_FLASHY, TEXT_BLINKY, TEXT_BOUNCY, TEXT_BOUNCY_OFF, TEXT_ROLLCLR, TEXT_BRIGHTER, TEXT_GLOW,
};

enum { TEXTPAD_SIZE = 1024, STEXTF_SIZE = 1024, UPPERCASE_SIZE = 256, WRAP_SIZE = 256 };

// Set while a shadow pass plots, so the coloured-text glyph hook leaves the
// shadow colour alone.
extern int glypher_shadow;

// --- module state
void main_text_reset();  // shadow colour, glow, pad and buffers as at start-up

// --- plotting at the pen (alignment: 0 left, 1 centre, 2 right)
int plot_text_ex(const char *text, int alignment, int shadow, FONT *font);  // glyph plotter's result
int plot_text(const char *text, int alignment);                              // font6x8 with shadow
int plot_text_noshadow(const char *text, int alignment);
void plot_text_set_shadow(float r, float g, float b, float a);
void plot_text_set_glow(int glow);  // sprite batch the glyphs go to (1 additive)
void plot_text_wrapped_ex(const char *text, int alignment, int shadow, int width, int line_gap, FONT *font);

// --- measuring (font6x8)
int text_w(const char *text);  // font pixels, the pen's scale not applied
int main_get_str_pixelw_limit(const char *text, int width);  // 0 when it fits, else the characters that fit
int main_do_str_pixelw_limit(char *text, int width);         // cuts in place; the limit's result

// --- wrapping; each line lives in a 256-byte buffer until the next call
const char *wrap_text_ex(const char **cursor, FONT *font, int width, int keep_blanks);  // null when done
const char *wrap_text(const char **cursor, FONT *font, int width);
int wrap_text_lines(const char *text, int width);

// --- formatting and case
char *main_textf(char *buffer, int size, const char *format, ...) __attribute__((format(printf, 3, 4)));
char *main_stextf(const char *format, ...) __attribute__((format(printf, 1, 2)));  // shared; the next call overwrites
const char *uppercase(const char *text);  // ASCII letters; at most 255 characters, shared buffer
void lowercase(char *buffer);             // ASCII letters, in place
char *main_strncpy(char *destination, const char *source, int n);  // at most n - 1 characters, terminated

// --- text pad: a 1,024-byte ring
void main_textpad_reset();
char *main_textpad();  // the pad's start
char *main_textptr();  // the write position
char *main_textpad_alloc(int n);            // n bytes (at most the pad) at textptr, or at the start when short
char *main_textpad_append(const char *text);  // at most 1,023 characters; textptr stays on the zero
