// Small shell services for the game screens: the tab screen frame (up to four
// tabs across the top of a page), the one-line text edit field and key repeat.
#pragma once
#include <cstdint>

struct BUTTON;
struct INPUT_EVENT;

constexpr int TABS_MAX = 4;
constexpr int TAB_NAME_SIZE = 40;     // 39 characters and the zero
constexpr int EDIT_FIELD_MAX = 40;    // characters an edit field takes
constexpr int EDIT_FIELD_PIXELS = 96; // logical width the text must fit
constexpr int KEYREPEAT_DELAY = 15;   // ticks before a held key repeats

typedef void (*TAB_LAYOUT_FN)();
typedef int (*EDIT_FILTER_FN)(int character);

// --- module state
void main_tabs_init();  // tabs, edit state and key repeat as at start-up

// --- tab screens
void main_tabscreen_start();  // reset, tab 0 shown, no left arrow
void main_tabscreen_reset();  // no tabs (tab 0 named "empty"), no arrows' actions
void main_tabscreen_add_tab(const char *name, TAB_LAYOUT_FN layout);  // a fifth is ignored
void main_tabscreen_add_tab_ex(const char *name, TAB_LAYOUT_FN layout);  // the same
void main_tabscreen_set_startfunc(void (*fn)());  // the right arrow's click
void main_tabscreen_set_exitfunc(void (*fn)());   // the left arrow's click
void main_tabscreen_store_last_tab(int *cell);     // receives each picked tab
BUTTON *main_tabscreen_layout_ex(int left_arrow);  // the frame and the shown tab; the start button
BUTTON *main_tabscreen_layout();
int main_tabscreen_select_tab(int tab);            // the tab shown before
void main_tabscreen_refresh();                     // rebuilds the page, the arrows keep their state
int main_tabscreen_is_tab_switch();                // 1 while a tab click rebuilds the page
void main_tabscreen_tabbox_shrink();               // the layout box 3 logical pixels in on each side
int32_t btn_tab(BUTTON *b, int32_t msg);           // id: the tab; a click shows it
int main_tabscreen_count();
int main_tabscreen_selected();
const char *main_tabscreen_name(int tab);          // "" for a bad index
extern BUTTON *main_tabscreen_start_btn;           // the right arrow of the current layout
extern BUTTON *main_tabscreen_exit_btn;            // the left arrow, or null

// --- the edit field: the button's text is the screen's buffer, its `limit` the
// buffer's size in bytes, its text_len the cursor position
int32_t main_btn_edit_focus(BUTTON *b, int32_t msg);
void main_edit_field_update_editing(EDIT_FILTER_FN filter);  // once a tick while a field has the focus
int main_edit_field(int character, char *text, int capacity, int32_t *cursor);  // 1 changed, -1 enter, 0 else
int main_edit_cursor(int key, const char *text, int32_t *cursor);  // 1 when the cursor moved
int main_edit_convert_char(int character);  // '"' becomes '\'', non-ASCII '?'
void edit_field_callback(int character, int direction);  // the on-screen keyboard

// --- key repeat
int keyrepeat_ex(int key, int delay);  // 1 when the key acts this tick
int keyrepeat(int key);
INPUT_EVENT *get_keyrepeat_event_ex(INPUT_EVENT *event, int delay);  // fills and returns event
INPUT_EVENT *get_key_event(INPUT_EVENT *event);  // at the default delay
int get_key();  // the character of get_key_event
// Every typed entry queued so far, oldest first (at least one event, as
// get_keyrepeat_event_ex gives when none is fresh); *events points at a
// buffer that lives until the next call. Returns the count.
int get_key_events_ex(const INPUT_EVENT **events, int delay);
