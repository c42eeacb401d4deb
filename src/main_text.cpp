// Shell text: shadowed plotting, wrapping, formatting and the text pad.
#include "src/main_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/turtle.h"
#include "src/graphics.h"
#include "src/layout.h"

int glypher_shadow = 0;

namespace {

struct SHADOW {
    float r, g, b, a;
};
SHADOW shadow = {0, 0, 0, 1};
int textglow_ = 0;

char stext_buffer[STEXTF_SIZE];     // main_stextf's result
char upper_buffer[UPPERCASE_SIZE];  // uppercase's result
char wrap_buffer[WRAP_SIZE];        // the line wrap_text_ex returned last
char wrap_source[WRAP_SIZE];        // the rest of that line when a caller wraps on from inside it
char textpad[TEXTPAD_SIZE];
char *textptr = textpad;

// Plain ASCII tests on unsigned bytes: the markup bytes 240 to 255 are never
// blanks or letters, whatever the locale.
bool is_blank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_break(unsigned char c) { return c == '\r' || c == '\n'; }

} // namespace

void main_text_reset() {
    shadow = {0, 0, 0, 1};
    textglow_ = 0;
    glypher_shadow = 0;
    stext_buffer[0] = 0;
    upper_buffer[0] = 0;
    wrap_buffer[0] = 0;
    main_textpad_reset();
}

// ---- plotting ----------------------------------------------------------------

int plot_text_ex(const char *text, int alignment, int shadow_flag, FONT *font) {
    CHECK_OR_RETURN(text, 0);
    if (shadow_flag) {
        TURTLE saved = turtle;
        glypher_shadow = 1;
        turtle_set_rgba(shadow.r, shadow.g, shadow.b, turtle.a * shadow.a);
        turtle_trans(1, -1);
        glyphs_batch_plot(font, text, alignment, textglow_);
        glypher_shadow = 0;
        turtle = saved;
    }
    return glyphs_batch_plot(font, text, alignment, textglow_);
}

int plot_text(const char *text, int alignment) { return plot_text_ex(text, alignment, 1, &font6x8); }

int plot_text_noshadow(const char *text, int alignment) { return plot_text_ex(text, alignment, 0, &font6x8); }

void plot_text_set_shadow(float r, float g, float b, float a) { shadow = {r, g, b, a}; }

void plot_text_set_glow(int glow) { textglow_ = glow; }

void plot_text_wrapped_ex(const char *text, int alignment, int shadow_flag, int width, int line_gap, FONT *font) {
    CHECK_OR_RETURN(text);
    int line_h = glyph_h(font, (unsigned char)text[0]);
    const char *cursor = text;
    while (const char *line = wrap_text_ex(&cursor, &font6x8, width, 0)) {
        plot_text_ex(line, alignment, shadow_flag, font);
        turtle_trans(0, -(line_h + line_gap));
    }
}

// ---- measuring ---------------------------------------------------------------

int text_w(const char *text) {
    if (!text) return 0;
    int w = 0;
    for (const unsigned char *p = (const unsigned char *)text; *p; p++) w += glyph_w(&font6x8, *p);
    return w;
}

int main_get_str_pixelw_limit(const char *text, int width) {
    if (!text) return 0;
    if (width < 0) width = 0;
    double scale = global_scale >= 1 ? global_scale : 1;
    int n = (int)strlen(text);
    // The same sum glyphs_w makes, kept per prefix so each cut costs nothing.
    double w = 0;
    for (int i = 0; i < n; i++) w += glyph_w(&font6x8, (unsigned char)text[i]) * turtle.scalex;
    if (w / scale <= width) return 0;
    while (n > 0 && w / scale > width) {
        n--;
        w -= glyph_w(&font6x8, (unsigned char)text[n]) * turtle.scalex;
    }
    return n;
}

int main_do_str_pixelw_limit(char *text, int width) {
    int n = main_get_str_pixelw_limit(text, width);
    if (n) text[n] = 0;
    return n;
}

// ---- wrapping ------------------------------------------------------------------

const char *wrap_text_ex(const char **cursor, FONT *font, int width, int keep_blanks) {
    if (!cursor || !*cursor || !**cursor) {
        wrap_buffer[0] = 0;
        return nullptr;
    }
    const char *p = *cursor;
    // A cursor inside the line returned last: that text moves to a buffer of
    // its own first, so the copy below never overlaps it and the cursor stays
    // valid for the calls after.
    if (p >= wrap_buffer && p < wrap_buffer + WRAP_SIZE) {
        size_t n = strnlen(p, (size_t)(wrap_buffer + WRAP_SIZE - 1 - p));
        memcpy(wrap_source, p, n);
        wrap_source[n] = 0;
        p = *cursor = wrap_source;
    }
    if (!keep_blanks) {
        while (*p && is_blank((unsigned char)*p) && !is_break((unsigned char)*p)) p++;
        *cursor = p;
    }
    strncpy(wrap_buffer, p, WRAP_SIZE - 1);
    wrap_buffer[WRAP_SIZE - 1] = 0;
    int copied = (int)strlen(wrap_buffer);
    if (copied == 0) return wrap_buffer;

    int len = copied, advance = copied;
    int last_blank = -1;
    int sum = 0;
    for (int i = 0; i < copied; i++) {
        unsigned char c = (unsigned char)wrap_buffer[i];
        sum = (int)(sum + glyph_w(font, c));
        if (sum >= width) {
            if (last_blank > 0) {
                len = advance = last_blank;  // the blank starts the next line
            } else {
                // One short of what fits, but never nothing: a narrow width
                // still moves the cursor.
                len = advance = i - 1 > 0 ? i - 1 : 1;
            }
            break;
        }
        if (is_break(c)) {
            len = i;
            advance = i + 1;
            break;
        }
        if (is_blank(c)) last_blank = i;
    }
    wrap_buffer[len] = 0;
    *cursor += advance;
    return wrap_buffer;
}

const char *wrap_text(const char **cursor, FONT *font, int width) { return wrap_text_ex(cursor, font, width, 0); }

int wrap_text_lines(const char *text, int width) {
    int lines = 0;
    const char *cursor = text;
    while (wrap_text_ex(&cursor, &font6x8, width, 0)) lines++;
    return lines;
}

// ---- formatting and case ---------------------------------------------------------

// Both build the text in a buffer of their own, then copy it: an argument may
// be the buffer itself (main_stextf("%s!", previous)).
char *main_textf(char *buffer, int size, const char *format, ...) {
    CHECK_OR_RETURN(buffer && format, buffer);
    if (size <= 0) return buffer;
    std::vector<char> built((size_t)size);
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(built.data(), built.size(), format, ap);
    va_end(ap);
    if (n < 0) built[0] = 0;
    memcpy(buffer, built.data(), strnlen(built.data(), built.size() - 1) + 1);
    return buffer;
}

char *main_stextf(const char *format, ...) {
    if (!format) stext_buffer[0] = 0;
    CHECK_OR_RETURN(format, stext_buffer);
    char built[STEXTF_SIZE];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(built, sizeof built, format, ap);
    va_end(ap);
    if (n < 0) built[0] = 0;
    memcpy(stext_buffer, built, strnlen(built, sizeof built - 1) + 1);
    return stext_buffer;
}

const char *uppercase(const char *text) {
    int i = 0;
    for (; text && text[i] && i < UPPERCASE_SIZE - 1; i++) {
        unsigned char c = (unsigned char)text[i];
        upper_buffer[i] = (char)(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    upper_buffer[i] = 0;
    return upper_buffer;
}

void lowercase(char *buffer) {
    for (unsigned char *p = (unsigned char *)buffer; p && *p; p++)
        if (*p >= 'A' && *p <= 'Z') *p = (unsigned char)(*p - 'A' + 'a');
}

char *main_strncpy(char *destination, const char *source, int n) {
    CHECK_OR_RETURN(destination, destination);
    if (n <= 0) return destination;
    strncpy(destination, source ? source : "", (size_t)n);
    destination[n - 1] = 0;
    return destination;
}

// ---- text pad ----------------------------------------------------------------------

void main_textpad_reset() {
    textpad[0] = 0;
    textptr = textpad;
}

char *main_textpad() { return textpad; }

char *main_textptr() { return textptr; }

char *main_textpad_alloc(int n) {
    if (n < 0) n = 0;
    if (n > TEXTPAD_SIZE) n = TEXTPAD_SIZE;
    if (textpad + TEXTPAD_SIZE - textptr < n) textptr = textpad;
    char *at = textptr;
    textptr += n;
    // A full pad leaves textptr at the start, never one past the end.
    if (textptr == textpad + TEXTPAD_SIZE) textptr = textpad;
    return at;
}

char *main_textpad_append(const char *text) {
    if (!text) text = "";
    size_t len = strlen(text);
    if (len > TEXTPAD_SIZE - 1) len = TEXTPAD_SIZE - 1;
    if ((size_t)(textpad + TEXTPAD_SIZE - textptr) < len + 1) textptr = textpad;
    char *at = textptr;
    memmove(at, text, len);  // the text may already lie in the pad
    at[len] = 0;
    textptr = at + len;
    return at;
}
