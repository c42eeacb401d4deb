/*
 * Runs a text console as a program state: a ring of wrapped rows for output, and one editable
 * input line echoed at the end of the newest row. Each update reads the typed keys, edits the
 * input buffer, rewrites its echo in the ring, and hands a finished line to the scripts; rendering
 * only reads the ring. Input buffer and echo must change together, since deletion, completion and
 * the blinking cursor work out positions in one from the other. Text is accepted only after the
 * first layout, which finds the wrap width and clears the buffers.
 */
#include "src/console.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "forth/fdict.h"
#include "forth/fstack.h"
#include "forth/fsystem.h"
#include "forth/fvalue.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/app.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/sounds.h"
#include "src/main_tabs.h"
#include "src/cursor.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/scripting.h"

// Used before their definitions below.
static void console_init();
static void console_add_text_ex(const char *text);
static void console_add_text(const char *text);

namespace {

// The scrollback and the history live for the whole run; console_reset is for tests.
char textlines[CONSOLE_ROWS][CONSOLE_ROW_SIZE];
// The rows form a ring from row_head to row_tail, both included; when the tail catches up with the
// head, the oldest row is given up.
int32_t row_head = 0;    // oldest row in use
int32_t row_tail = 0;    // newest row, the one being written
int32_t row_cursor = 0;  // length of the newest row
int32_t scrollback = 0;  // rows the view is scrolled back from the newest
int32_t window_lines = 0;
int32_t wrap_width = 0;  // font pixels
BUTTON *window = nullptr;

char input_buf[CONSOLE_INPUT_SIZE];
int32_t input_cursor = 0;
char input_backup_buf[CONSOLE_INPUT_SIZE];
char input_history[CONSOLE_HISTORY][CONSOLE_INPUT_SIZE];
int32_t input_index = 0;    // slot the next entered line goes to
// Not wrapped while browsing, so input_index - history_index is the number of steps back. From
// input_index 1, two steps up give -1, which slot() turns into 63.
int32_t history_index = 0;  // browsing position, a count taken modulo 64

// Completion in progress: none while last_found_count is 0. The word is kept
// as a handle, so a word forgotten between two Tabs is simply not found.
int32_t auto_cursor_pos = 0;
fs_handle last_found = 0;
int32_t last_found_count = 0;

// While this is 0, console_add_text_ex drops its text.
int init_ = 0;
int quiet_ = 0;
int32_t click_tick = 0, bip_tick = 0;
bool click_stamped = false, bip_stamped = false;

// Appending joins the newest row and the new text here; longer texts go to the heap.
char combine_buf[CONSOLE_TEXT_MAX + 1 + CONSOLE_ROW_SIZE];

constexpr int INPUT_MAX = CONSOLE_INPUT_SIZE - 1;

int32_t slot(int32_t n) { return ((n % CONSOLE_HISTORY) + CONSOLE_HISTORY) % CONSOLE_HISTORY; }
int32_t row_at(int32_t back) { return ((row_tail - back) % CONSOLE_ROWS + CONSOLE_ROWS) % CONSOLE_ROWS; }
int32_t rows_before_newest() {
    // The tail may have wrapped past the head: in a ring of 100 with head 11 and tail 10, the
    // difference of -1 becomes 99.
    int32_t r = row_tail - row_head;
    return r < 0 ? r + CONSOLE_ROWS : r;
}
bool blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// --- sounds, each at most once a tick

void char_bip() {
    int32_t now = zov_ticks.load();
    // The flag is needed besides the tick, because a first sound at tick 0 would otherwise match
    // the initial click_tick and be skipped.
    if (click_stamped && click_tick == now) return;
    click_stamped = true;
    click_tick = now;
    if (SYNTH_EFFECT_STATE *fx = sound_ringmod(2, 3)) fx->i = 300;
}

void bip() {
    int32_t now = zov_ticks.load();
    if (bip_stamped && bip_tick == now) return;
    bip_stamped = true;
    bip_tick = now;
    if (SYNTH_EFFECT_STATE *fx = sound_ringmod(0.5f, 3)) {
        fx->i = 8000;
        fx->s = 0.9f;
        fx->r = 0;
        fx->duty = 1;
    }
}

void clear_completion() {
    auto_cursor_pos = 0;
    last_found = 0;
    last_found_count = 0;
}

// --- the echo of the input line at the end of the newest row

void echo_delete(int n) {
    for (int i = 0; i < n; ++i) console_delete_char();
}

void echo_chars(const char *text) {
    char one[2] = {0, 0};
    for (const char *p = text; *p; ++p) {
        one[0] = *p;
        console_add_text(one);
    }
}

void empty_newest_row() {
    textlines[row_tail][0] = 0;
    row_cursor = 0;
}

int input_len() { return static_cast<int>(std::strlen(input_buf)); }

// --- completion (Tab); returns 1 when refused

int complete(int older) {
    if (input_cursor <= 0) {
        clear_completion();
        return 1;
    }
    // The position is fixed at the first Tab, so later Tabs still search for what was typed and
    // not for the word just filled in. With "1 du" it stays 4 and the fragment stays "du", even
    // after the input has become "1 dup".
    if (last_found_count == 0) auto_cursor_pos = input_cursor;
    const int p = std::min(auto_cursor_pos, input_len());
    if (p <= 0 || blank(input_buf[p - 1])) {
        clear_completion();
        return 1;
    }
    int start = p;
    while (start > 0 && !blank(input_buf[start - 1])) --start;
    char fragment[CONSOLE_INPUT_SIZE];
    std::memcpy(fragment, input_buf + start, static_cast<size_t>(p - start));
    fragment[p - start] = 0;
    fs_word *w = forth_next_word_like(fragment, fs_handle_to_word(last_found), older);
    // The search ran off the end of the dictionary, so it starts over from the other end; repeated
    // Tabs thus cycle through the matches.
    if (!w && last_found_count != 0) w = forth_next_word_like(fragment, nullptr, older);
    if (!w) {
        clear_completion();
        return 1;
    }
    ++last_found_count;
    last_found = fs_word_to_handle(w);
    // The input starts the newest row: cut both back to where the completion starts.
    const int cut = std::min<int>(p, static_cast<int>(std::strlen(textlines[row_tail])));
    textlines[row_tail][cut] = 0;
    row_cursor = cut;
    // The match begins with the fragment, so this offset lies within the name. For "du" and "dup"
    // the rest is "p". It replaces whatever stood after the completion point, including text to
    // the right of the cursor.
    const char *rest = w->name + (p - start);
    int room = INPUT_MAX - p;
    int n = std::min<int>(static_cast<int>(std::strlen(rest)), room);
    std::memcpy(input_buf + p, rest, static_cast<size_t>(n));
    input_buf[p + n] = 0;
    console_add_text(rest);
    input_cursor = input_len();
    return 0;
}

// --- the window

int32_t console_btn_wrap(BUTTON *b, int32_t msg);

void layout() {
    main_buttons_start();
    main_buttons_box();
    button_set_layout(1, 1);
    BUTTON *b = button_ex(0, 0, 0, nullptr, console_btn_wrap);
    window = b;
    if (b) {
        b->icon = 16;
        b->alignment = 0;
        b->no_click = 1;
        b->font_scale_x *= 0.5f;
        b->font_scale_y *= 0.5f;
        b->fg = {1, 1, 1, b->fg.a};
        b->bg = {0, 0, 0, 0.75f};
        b->hi_bg = {0.25f, 0.5f, 1, 0.5f};
        b->hi_fg = {0.25f, 0.75f, 1, 1};
        const int line = glyph_h(&font6x8, 'X') + 1;
        const double fsy = b->font_scale_y != 0 ? b->font_scale_y : 1, fsx = b->font_scale_x != 0 ? b->font_scale_x : 1;
        // At least one line, because draw_thumb divides by this count and the page keys step by
        // one less than it.
        window_lines = std::max(1, sat_i32(b->h / (line * fsy) - 3));
        wrap_width = sat_i32(b->w / fsx - 24);
    }
    // Done after the window is measured, so that the first accepted text already has a wrap width.
    if (!init_) console_init();
    input_clear_key_events();
}

// The text colour of row j of n, unless the window is highlighted.
void row_colour(int j, int n) {
    const int mode = session.console_clr_mode;
    const float r = session.console_clr_r, g = session.console_clr_g, b = session.console_clr_b;
    if (mode < 0) {
        turtle.r = turtle.g = turtle.b = 0.5f;
        return;
    }
    // Black counts as no colour chosen and falls through to the moving colours below.
    if (mode > 0 && (r != 0 || g != 0 || b != 0)) {
        turtle.r = r, turtle.g = g, turtle.b = b;
        return;
    }
    const int q = sat_i32(360.0 * time_scale() + 4.0 * j);
    // With a sine between -1 and 1, m runs from 0 to 0.6 and k from 1 to 1.216: a brightness wave
    // that travels along the rows as the ticks advance.
    const double m = (sine_lookup(zov_ticks.load() + 25.0 * (n - j)) + 1) * 0.3;
    const double k = m * m * m + 1;
    // The three channels read the same wave 120 degrees apart. The base value lies between 0.1 and
    // 1, so no channel goes fully dark, and the clamp takes off what k adds above 1.
    auto part = [&](int deg) { return std::clamp(static_cast<float>((0.45 * sine_lookup(deg) + 0.55) * k), 0.0f, 1.0f); };
    turtle.r = part(q);
    turtle.g = part(q + 120);
    turtle.b = part(q + 240);
}

void draw_thumb(BUTTON *b, int rows) {
    // The caller has checked that rows is greater than window_lines and that window_lines is above
    // 0, so neither division is by zero. With 100 rows, 20 lines and a scrollback of 40, f is 0.5
    // and the thumb sits in the middle; q is 5 and shrinks the thumb to match the visible share.
    const double f = static_cast<double>(scrollback) / (rows - window_lines);
    const double q = static_cast<double>(rows) / window_lines;
    const TURTLE saved = turtle;
    turtle.r = 1;
    const double y0 = turtle.scaley != 0 ? turtle.scaley : 1;
    const double gs = global_scale > 0 ? global_scale : 1;
    turtle_set_scale(gs, gs);
    turtle_set_scaley((b->w / y0) / q * 1.25 * gs);
    const double ys = turtle.scaley != 0 ? turtle.scaley : 1;
    const double e = b->hit_hh / ys - std::trunc(static_cast<double>(glyph_h(&font6x8, 1))) * 0.5;
    turtle_trans(b->hit_hw / gs - 4, e * (2 * f - 1));
    plot_text_noshadow("\1", 1);
    turtle = saved;
}

void draw_rows(BUTTON *b) {
    const int g = glyph_h(&font6x8, 'X'), line = g + 1;
    const double fsy = b->font_scale_y != 0 ? b->font_scale_y : 1;
    const int rows = rows_before_newest();
    const int v = sat_i32(b->h / (line * fsy) - 3);
    const int n = std::min(rows + 1, v);
    // The newest row is drawn first, n lines from the edge at +hit_hh, and the rows that follow
    // are older, one line nearer to that edge.
    turtle_trans(b->icon / 2.0, b->hit_hh / fsy - n * line - g / 2.0);
    char text[CONSOLE_ROW_SIZE + 2];
    for (int j = 0; j < n; ++j) {
        const int back = scrollback + j;
        if (back > rows) break;
        if (!b->highlighted) row_colour(j, n);
        const char *row = textlines[row_at(back)];
        if (back == 0) {
            // The cursor glyph blinks at the cursor's column of the input line.
            const int len = static_cast<int>(std::strlen(row));
            // A long input wraps, and the newest row then holds only its end, so the column is
            // counted back from the row's end. With 100 characters typed, the cursor at 90 and 20
            // of them in this row, the column is 20 - (100 - 90) = 10.
            int col = input_cursor < len ? input_cursor : len - (input_len() - input_cursor);
            col = std::clamp(col, 0, len);
            std::memcpy(text, row, static_cast<size_t>(col));
            text[col] = static_cast<char>((zov_ticks.load() & 8) ? 231 : 232);
            // The count includes the terminator. The inserted glyph makes the text one longer than
            // a row, which is why the buffer is larger than CONSOLE_ROW_SIZE.
            std::memcpy(text + col + 1, row + col, static_cast<size_t>(len - col) + 1);
            row = text;
        }
        plot_text_ex(row, b->alignment, 0, &font6x8);
        turtle_trans(0, line);
    }
}

int32_t console_btn_wrap(BUTTON *b, int32_t msg) {
    switch (msg) {
    case BUTTON_MSG_INIT:
    case BUTTON_MSG_UPDATE:
        b->squeeze_x = b->squeeze_y = 1;
        return main_btn_framed(b, msg);
    case BUTTON_MSG_BACKING: {
        const int rows = rows_before_newest();
        if (rows <= window_lines || window_lines <= 0) return main_btn_framed(b, msg);
        draw_thumb(b, rows);
        main_btn_frame_draw_ex(b, b->backing, 131, 1);
        return 1;
    }
    case BUTTON_MSG_CAPTION: draw_rows(b); return 1;
    default: return main_btn_framed(b, msg);
    }
}

// --- running a finished line

void run_line(const char *line) {
    // The line normally points into input_buf itself, so the script gets a copy that stays whole
    // if the console input changes while it runs.
    char copy[CONSOLE_INPUT_SIZE];
    main_strncpy(copy, line, sizeof copy);
    scrollback = 0;
    script_do_input(copy);
    input_buf[0] = 0;
    input_cursor = 0;
    clear_completion();
}

bool pressed(int key) { return keyevent[key] & INPUT_EVENT_PRESS; }

// Moves the view to s rows back and makes the sound for the key. A non-zero f means that the key
// had no effect and asks for bip instead of the click; going past either end does the same. With
// 100 rows before the newest and 20 lines, a request for 95 ends at 80 with a bip.
void scroll_step(int s, int f) {
    const int upper = std::max(0, rows_before_newest() - window_lines);
    if (s < 0) {
        s = 0;
        f = 1;
    }
    if (s > upper) {
        scrollback = upper;
        bip();
    } else {
        scrollback = s;
        if (f) bip();
        else char_bip();
    }
}

void paste() {
    if (!wrapper_is_clipboard_text() || !keyctrl() || !pressed(K_V)) return;
    char *text = wrapper_clipboard_text();
    if (!text) return;
    // Pasted characters take the same path as typed ones, so a line break runs what came before
    // it, and text after the last break stays in the input for further editing.
    for (const char *p = text; *p; ++p)
        if (const char *line = console_insert_char(static_cast<unsigned char>(*p))) run_line(line);
    SDL_free(text);
}

// One typed entry; returns 1 when it ran the line.
int key_step(const INPUT_EVENT &ev) {
    const int k = ev.code, c = ev.index;
    if (c != 0) scrollback = 0;
    int f = 0;
    const int len = input_len();
    switch (k) {
    // One less than the window, so that a row of the previous page stays in view.
    case K_PGUP: scroll_step(scrollback + window_lines - 1, 0); return 0;
    case K_PGDN: scroll_step(scrollback - (window_lines - 1), 0); return 0;
    default: break;
    }
    if (mouse_state[3].state & INPUT_EVENT_PRESS) {
        scroll_step(scrollback + 5, 0);
        return 0;
    }
    if (mouse_state[4].state & INPUT_EVENT_PRESS) {
        scroll_step(scrollback - 5, 0);
        return 0;
    }
    switch (k) {
    case K_HOME:
        // At the start already, so there is nothing to move and the key gets the bip.
        f = input_cursor == 0;
        input_cursor = 0;
        break;
    case K_END:
        f = input_cursor == len;
        input_cursor = len;
        break;
    case K_LEFT:
        if (input_cursor > 0) --input_cursor;
        else f = 1, input_cursor = 0;
        break;
    case K_RIGHT:
        if (input_cursor < len) ++input_cursor;
        else f = 1, input_cursor = len;
        break;
    case K_UP: f = change_history(-1) == 0; break;
    case K_DOWN: f = change_history(+1) == 0; break;
    case K_TAB: {
        const int shift = keys[K_LSHIFT] || keys[K_RSHIFT];
        // Returns before the clear_completion below, because the search must survive from one Tab
        // to the next. A refused completion answers 1, which becomes the bip.
        scroll_step(scrollback, complete(shift ? 0 : 1));
        return 0;
    }
    default:
        if (const char *line = console_insert_char(c)) {
            run_line(line);
            return 1;
        }
        return 0;
    }
    clear_completion();
    scroll_step(scrollback, f);
    return 0;
}

// Every entry typed since the last tick, in the order typed. Returns 1 when
// a line ran (the paste step is skipped).
int keys_step() {
    const INPUT_EVENT *evs = nullptr;
    const int n = get_key_events_ex(&evs, KEYREPEAT_DELAY);
    if (keyctrl() && pressed(K_C)) {
        wrapper_copy_data_to_clipboard(0, input_buf, input_len());
        input_buf[0] = 0;
        input_cursor = 0;
        // The abandoned text stays in the scrollback, and the next input starts on a fresh row.
        console_write("\n");
        char_bip();
        return 0;
    }
    int ran = 0;
    for (int i = 0; i < n; ++i) ran |= key_step(evs[i]);
    return ran;
}

void console_update() {
    cursors_disable(1);
    if (main_update_with_buttons(1)) layout();
    if (main_console_popup() == -1) {
        input_clear_buffer();
        main_state_pop();
        main_console_popup_clear();
        clear_completion();
        return;
    }
    if (pressed(K_TILDE)) {
        clear_completion();
        main_do_console_close();
        return;
    }
    if (keyctrl() && pressed(K_R)) {
        script_debug_reboot();
        return;
    }
    // The close and reboot keys return before this point, so the entries of such a tick are not
    // handled as input.
    if (!keys_step()) paste();
    // Highlighting also makes draw_rows skip its row colours, so the whole window shows that a
    // definition is still being compiled.
    if (window) window->highlighted = script_is_compiling() ? 1 : 0;
}

void console_render() {
    const TURTLE saved = turtle;
    main_draw_clear(0, 0, 0);
    main_state_render_stack();
    main_buttons_draw();
    main_sprite_batches_draw();
    turtle = saved;
}

void console_enter() {
    main_pause(1);
    if (!quiet_) sound_dtmf(3, 3, 100);
    zov_set_quit_key(0);
    layout();
}

void console_leave() {
    main_pause(0);
    input_clear_buffer();
    zov_set_quit_key(0);
    // At shut-down the audio stream is gone.
    if (!quiet_ && !app_is_exiting()) sound_dtmf(0, 0, 100);
}

}  // namespace

STATE console_state = {console_enter, console_update, console_render, console_leave};

// --- life

// Clears the buffers once
static void console_init() {
    if (init_) return;
    std::memset(textlines, 0, sizeof textlines);
    std::memset(input_history, 0, sizeof input_history);
    row_head = row_tail = row_cursor = 0;
    init_ = 1;
}

void console_reset() {
    init_ = 0;
    console_init();
    // Cleared again after the buffers are emptied, so the console is back in its state before the
    // first layout and ignores text until then.
    init_ = 0;
    quiet_ = 0;
    scrollback = window_lines = wrap_width = 0;
    window = nullptr;
    input_backup_buf[0] = 0;
    input_index = history_index = 0;
    click_stamped = bip_stamped = false;
    console_clear_input();
}

void console_quiet(int flag) { quiet_ = flag; }

// --- the scrollback

namespace {
void (*write_tap_)(const char *, size_t) = nullptr;
}
void console_set_write_tap(void (*tap)(const char *text, size_t length)) { write_tap_ = tap; }

void console_write(const char *format, ...) {
    if (!format) return;
    char buf[CONSOLE_TEXT_MAX + 1];
    va_list ap;
    va_start(ap, format);
    // The first vsnprintf uses up ap, so a copy is kept for formatting a long text a second time.
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    // The tap gets the text before the rows do, even when the console is not yet initialised, and
    // at most CONSOLE_TEXT_MAX bytes of it.
    if (write_tap_ && n > 0) write_tap_(buf, n <= CONSOLE_TEXT_MAX ? static_cast<size_t>(n) : static_cast<size_t>(CONSOLE_TEXT_MAX));
    if (n >= 0 && n <= CONSOLE_TEXT_MAX) {
        console_add_text_ex(buf);
    } else if (n > CONSOLE_TEXT_MAX) {
        // Formatted again at its full length; without the memory, the text cut at 8,191.
        char *heap = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
        if (heap) {
            std::vsnprintf(heap, static_cast<size_t>(n) + 1, format, again);
            console_add_text_ex(heap);
            std::free(heap);
        } else {
            console_add_text_ex(buf);
        }
    }
    va_end(again);
}

static void console_add_text(const char *text) { console_add_text_ex(text); }

// Appends by wrapping the newest row and the new text together as one string, so a line built from
// several writes breaks where it would have if written at once. With "ab" in the row, adding
// "c\nd" wraps "abc\nd": "abc" completes the row, and "d" begins the next and stays open for more
// text.
static void console_add_text_ex(const char *text) {
    if (!init_ || !text || !*text) return;
    const size_t row_len = std::strlen(textlines[row_tail]);
    size_t text_len = std::strlen(text);
    char *combined = combine_buf;
    char *heap = nullptr;
    // A row and a text of CONSOLE_TEXT_MAX characters fit the fixed buffer with their terminator,
    // so only longer texts need the heap.
    if (row_len + text_len + 1 > sizeof combine_buf) {
        heap = static_cast<char *>(std::malloc(row_len + text_len + 1));
        if (heap) combined = heap;
        else text_len = sizeof combine_buf - 1 - row_len;  // the text cut to what fits
    }
    std::memcpy(combined, textlines[row_tail], row_len);
    std::memcpy(combined + row_len, text, text_len);
    combined[row_len + text_len] = 0;
    const bool ends_line = row_len + text_len > 0 && combined[row_len + text_len - 1] == '\n';

    const char *cursor = combined;
    char *row = textlines[row_tail];
    bool first = true;
    for (;;) {
        // Only whether more than one line remains matters, not how many.
        const char *probe = cursor;
        // The probe works on a copy of the cursor, so the call that follows takes the same line
        // again.
        if (!wrap_text_ex(&probe, &font6x8, wrap_width, 0)) break;
        const bool more = *probe != 0;
        const char *line = wrap_text_ex(&cursor, &font6x8, wrap_width, first ? 1 : 0);
        first = false;
        if (!line) break;
        main_strncpy(row, line, CONSOLE_ROW_SIZE);
        // The last piece stays in the newest row unless the text ended in a line break, so that
        // later text can join it.
        if (more || ends_line) {
            row_tail = (row_tail + 1) % CONSOLE_ROWS;
            // The ring is full: the head moves one ahead of the tail, and the oldest row is lost.
            if (row_tail == row_head) row_head = (row_tail + 1) % CONSOLE_ROWS;
            row = textlines[row_tail];
            // The row ahead is emptied now, so it is blank when the tail reaches it and nothing
            // old gets joined to new text.
            textlines[(row_tail + 1) % CONSOLE_ROWS][0] = 0;
        }
    }
    row_cursor = static_cast<int32_t>(std::strlen(textlines[row_tail]));
    std::free(heap);
}

// Removes the last character on screen, going back over row ends so that the echo of a wrapped
// input can be taken away. When the newest row is empty, the row before it becomes the newest and
// loses its own last character: "abc" becomes "ab" with row_cursor 2.
void console_delete_char() {
    if (!init_) return;
    --row_cursor;
    if (row_cursor >= 0) {
        textlines[row_tail][std::min(row_cursor, CONSOLE_ROW_SIZE - 1)] = 0;
        return;
    }
    const bool only_row = row_tail == row_head;
    row_tail = (row_tail + CONSOLE_ROWS - 1) % CONSOLE_ROWS;
    // The head must follow, or the tail would stand behind it and the ring would count as full.
    if (only_row) row_head = row_tail;
    row_cursor = static_cast<int32_t>(std::strlen(textlines[row_tail])) - 1;
    if (row_cursor >= 0) textlines[row_tail][row_cursor] = 0;
}

// --- the input line

const char *console_insert_char(int c) {
    if (c == 0) return nullptr;
    const int len = input_len();
    if (c == '\n' || c == '\r') {
        console_add_text("\n");
        input_cursor = 0;
        char_bip();
        history_index = input_index;
        // Empty lines and a repeat of the last entry are not stored. The input is returned
        // uncleared; run_line empties it after use.
        if (len > 0 && std::strcmp(input_buf, input_history[slot(input_index - 1)]) != 0) {
            main_strncpy(input_history[slot(input_index)], input_buf, CONSOLE_INPUT_SIZE);
            input_index = slot(input_index + 1);
            history_index = input_index;
        }
        return input_buf;
    }
    clear_completion();
    input_cursor = std::clamp(input_cursor, 0, len);
    if (c == 8 || c == 127) {
        const bool backspace = c == 8;
        if (backspace ? input_cursor == 0 : input_cursor == len) {
            bip();
            return nullptr;
        }
        const int at = backspace ? input_cursor - 1 : input_cursor;
        // From the character after the gap up to and including the terminator, which is len - at
        // bytes.
        std::memmove(input_buf + at, input_buf + at + 1, static_cast<size_t>(len - at));
        if (backspace) --input_cursor;
        // The echo can only be cut from its end, so a change in the middle rewrites it all. For
        // "abcd", three deletions leave "a", the row is emptied, and the shortened input is
        // written again.
        echo_delete(len - 1);
        empty_newest_row();
        console_add_text(input_buf);
        char_bip();
        return nullptr;
    }
    if (c >= 32 && c <= 126) {
        if (len >= INPUT_MAX) {
            bip();
            return nullptr;
        }
        std::memmove(input_buf + input_cursor + 1, input_buf + input_cursor, static_cast<size_t>(len - input_cursor) + 1);
        input_buf[input_cursor++] = static_cast<char>(c);
        // len is the length before the insertion, which is what the echo still shows.
        echo_delete(len);
        console_add_text(input_buf);
        char_bip();
        return nullptr;
    }
    bip();
    return nullptr;
}

int change_history(int direction) {
    const int32_t stepped = input_index - history_index;
    if (direction == -1) {
        // At most 63 steps back: the slot one further is input_index itself, where the next line
        // will go. An empty slot means that no older line exists.
        if (stepped > 62 || !input_history[slot(history_index - 1)][0]) return 0;
        // The unfinished line is saved on the first step up, and stepping down past the newest
        // entry brings it back.
        if (history_index == input_index) main_strncpy(input_backup_buf, input_buf, CONSOLE_INPUT_SIZE);
    } else if (direction == 1) {
        if (stepped > 63 || history_index == input_index) return 0;
    } else {
        return 0;
    }
    echo_delete(input_len());
    history_index += direction;
    if (direction == 1 && history_index == input_index)
        main_strncpy(input_buf, input_backup_buf, CONSOLE_INPUT_SIZE);
    else
        main_strncpy(input_buf, input_history[slot(history_index)], CONSOLE_INPUT_SIZE);
    input_cursor = input_len();
    echo_chars(input_buf);
    return 1;
}

void console_clear_input() {
    input_cursor = 0;
    input_buf[0] = 0;
    clear_completion();
}

// Finds the next word after start, towards older or newer ones, that begins with the prefix and
// belongs to the vocabulary on top of the search stack. Answers null at the end of the list and
// leaves starting over to the caller. An empty prefix accepts any word that has a non-empty name.
fs_word *forth_next_word_like(const char *prefix, const fs_word *start, int older) {
    fs_system *sys = script_get_sys();
    if (!sys || !sys->dict || !sys->dict->newest) return nullptr;
    const fs_word *owner = nullptr;
    if (sys->search && stack_depth(sys->search) > 0) {
        const fs_value &top = sys->search->values[sys->search->top];
        if (top.type == FORTH_WORDREF && top.ref && top.ref->is_word) owner = static_cast<const fs_word *>(top.ref->target);
    }
    const size_t plen = prefix ? std::strlen(prefix) : 0;
    auto candidate = [&](const fs_word *w) {
        if (w->voc != owner || !w->name) return false;
        return plen ? std::strncmp(w->name, prefix, plen) == 0 : w->name[0] != 0;
    };
    const fs_word *w = nullptr;
    // A start word from another dictionary is treated as none, since its links do not lead through
    // the current one.
    if (start && start->dict == sys->dict) {
        w = older ? start->older : start->newer;
    } else if (older) {
        w = sys->dict->newest;
    } else {
        // The dictionary is entered at its newest word, so a search towards newer words first
        // walks to the oldest.
        w = sys->dict->newest;
        while (w->older) w = w->older;
    }
    for (; w; w = older ? w->older : w->newer)
        if (candidate(w)) return const_cast<fs_word *>(w);
    return nullptr;
}

// --- reading it back

const char *console_row(int back) {
    // 0 is the newest row and rows_before_newest() the oldest, so a console with a single row
    // accepts only 0.
    if (back < 0 || back > rows_before_newest()) return "";
    return textlines[row_at(back)];
}
int console_rows() { return rows_before_newest(); }
int console_row_cursor() { return row_cursor; }
int console_scrollback() { return scrollback; }
int console_window_lines() { return window_lines; }
const char *console_input() { return input_buf; }
int console_input_cursor() { return input_cursor; }
BUTTON *console_window() { return window; }
