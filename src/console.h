// The script console: a translucent full-window text panel pushed over the
// screen it was opened from, a scrollback of the last 1000 rows that anything
// in the program writes with console_write, and an input line with history,
// completion over the script dictionary, copy and paste. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct STATE;
struct BUTTON;
struct fs_word;

enum {
    CONSOLE_ROWS = 1000,
    CONSOLE_ROW_SIZE = 513,
    CONSOLE_INPUT_SIZE = 128,
    CONSOLE_HISTORY = 64,
    CONSOLE_TEXT_MAX = 8191,  // longer texts are formatted on the heap
};

extern STATE console_state;

// --- life
void console_reset();  // tests: every buffer, flag and stamp as before start-up
void console_quiet(int flag);  // while set, opening and closing make no sound

// --- the scrollback
void console_write(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Also hands each written text (cut at 8,191) to tap, even before the console is set up: tests read it.
void console_set_write_tap(void (*tap)(const char *text, size_t length));
void console_delete_char();  // the last character of the scrollback

// --- the input line
const char *console_insert_char(int c);  // the line when c ends it, else null
int change_history(int direction);       // -1 older, +1 newer; 1 when the line changed
void console_clear_input();              // line, cursor and completion emptied
// The next word after start (null: from the newest when older is set, else the
// oldest) on top of the search order whose name begins with prefix.
fs_word *forth_next_word_like(const char *prefix, const fs_word *start, int older);

// --- reading it back (drawing and tests)
const char *console_row(int back);  // the row that many before the newest; "" past the oldest
int console_rows();                 // rows before the newest one (R)
int console_row_cursor();           // length of the newest row
int console_scrollback();
int console_window_lines();
const char *console_input();
int console_input_cursor();
BUTTON *console_window();
