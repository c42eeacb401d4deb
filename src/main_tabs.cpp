/*
 * Builds a page frame with a row of tabs, edits one line of text inside a button and turns held
 * keys into repeats. A screen resets the frame, adds its tabs and hooks, then lays it out; a click
 * in btn_tab changes the selection and rebuilds the page through main_tabscreen_refresh. For text,
 * main_btn_edit_focus draws the field and takes or drops the focus, while
 * main_edit_field_update_editing applies the key events to the button's own buffer. All state is
 * file-wide, so one frame, one repeating key and one remembered event exist at a time.
 */
#include "src/main_tabs.h"

#include <algorithm>
#include <cstring>

#include "framework/core/input.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/cursor.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/screen_utils.h"
#include "src/sounds.h"

BUTTON *main_tabscreen_start_btn = nullptr;
BUTTON *main_tabscreen_exit_btn = nullptr;

namespace {

struct TAB {
    TAB_LAYOUT_FN layout;
    char name[TAB_NAME_SIZE];
};

// The tab frame; cleared by main_tabscreen_reset, lives until exit.
TAB tabs[TABS_MAX];
int tab_index = 0;     // tabs added
int tab_selected = 0;  // the tab shown
int tab_left_btn = 0;  // the frame has a left (exit) arrow
void (*tab_start_btnfunc)() = nullptr;
void (*tab_exit_btnfunc)() = nullptr;
int *tab_last = nullptr;  // receives the picked tab
int tab_was_switched = 0;

// Key repeat: the held key of keyrepeat_ex, and the remembered event of the event form.
int repeat_key = 0, repeat_countdown = 0;
// The event form keeps its own key and countdown, so it does not disturb keyrepeat_ex.
int event_code = 0, event_char = 0, event_countdown = 0;

constexpr int TAB_BACKING = 217;  // font-sheet cell behind a tab
constexpr int GLYPH_CURSOR_ON = 1, GLYPH_CURSOR_OFF = 2;

// Falls back to 1 so that divisions by the scale stay defined before a scale is set.
float scale() { return global_scale > 0 ? global_scale : 1.0f; }

void keyboard_close() { wrapper_call(); }

// The platform's keyboard answers with one code: a character, or a negative code for a backspace.
void keyboard_done(int code) {
    // A code of 65 goes on as the character 65, -3 as direction -1, and 0 as a pair of zeros,
    // which edit_field_callback ignores.
    if (code > 0) edit_field_callback(code, 0);
    else edit_field_callback(0, code < 0 ? -1 : 0);
}

void keyboard_open() {
    const char *args[] = {"open"};
    wrapper_call_ex("keyboard", 1, args, keyboard_done);
}

void edit_pip(float pitch) { sound_pip(pitch, 5); }

int text_length(const char *text) { return static_cast<int>(std::strlen(text)); }

}  // namespace

void main_tabs_init() {
    main_tabscreen_start();
    // These point at buttons of an earlier layout; left set, the next main_tabscreen_refresh would
    // copy from them.
    main_tabscreen_start_btn = main_tabscreen_exit_btn = nullptr;
    repeat_key = repeat_countdown = 0;
    event_code = event_char = event_countdown = 0;
}

// --- tab screens

void main_tabscreen_start() {
    // The reset alone keeps the selection and the arrow flag, so a screen can add its tabs anew
    // and stay on the same one; a fresh start clears both.
    main_tabscreen_reset();
    tab_selected = 0;
    tab_left_btn = 0;
}

void main_tabscreen_reset() {
    tab_index = 0;
    std::memset(tabs, 0, sizeof tabs);
    tab_last = nullptr;
    tab_start_btnfunc = tab_exit_btnfunc = nullptr;
    tab_was_switched = 0;
    // With no tab added, main_tabscreen_layout_ex still uses this name as the page title.
    std::strcpy(tabs[0].name, "empty");
}

void main_tabscreen_add_tab(const char *name, TAB_LAYOUT_FN layout) {
    if (tab_index >= TABS_MAX) return;
    TAB &t = tabs[tab_index++];
    main_strncpy(t.name, name ? name : "", TAB_NAME_SIZE);
    t.layout = layout;
}

void main_tabscreen_add_tab_ex(const char *name, TAB_LAYOUT_FN layout) { main_tabscreen_add_tab(name, layout); }
void main_tabscreen_set_startfunc(void (*fn)()) { tab_start_btnfunc = fn; }
void main_tabscreen_set_exitfunc(void (*fn)()) { tab_exit_btnfunc = fn; }
// The pointer is kept, so the cell must outlive the frame or the next reset. Set it and the arrow
// functions after a reset, which clears them.
void main_tabscreen_store_last_tab(int *cell) { tab_last = cell; }
int main_tabscreen_is_tab_switch() { return tab_was_switched; }
int main_tabscreen_count() { return tab_index; }
int main_tabscreen_selected() { return tab_selected; }
// The check is against the array, not the tabs added: an unused slot gives its cleared name, and
// slot 0 gives "empty" after a reset.
const char *main_tabscreen_name(int tab) { return tab >= 0 && tab < TABS_MAX ? tabs[tab].name : ""; }

BUTTON *main_tabscreen_layout_ex(int left_arrow) {
    int saved_no_esc = main_is_no_esc();
    main_buttons_start();
    BUTTON *start = nullptr, *exit = nullptr;
    // Zero or one tab needs no tab row: the name becomes the page title, and left_arrow adds no
    // button here.
    if (tab_index < 2) {
        start = main_common_page_setup(tabs[0].name, nullptr);
        if (start) start->callback = main_btn_pop_state;
    } else {
        button_set_layout(11, 12);
        start = button_ex(10, 0, -1, "\216", main_btn_pop_state);
        if (left_arrow) {
            exit = main_button_nav("\213", 0, nullptr);
            if (exit && tab_exit_btnfunc) {
                exit->callback = main_btn_data_func;
                exit->data = reinterpret_cast<void *>(tab_exit_btnfunc);
            }
        }
        // One column more than there are tabs, with each tab shifted by half a column, centres the
        // row: three tabs make four columns and start at 0.5, 1.5 and 2.5.
        button_set_layout(static_cast<float>(tab_index + 1), 12);
        for (int i = 0; i < tab_index; ++i) {
            // A nameless tab gets no button but keeps its index and its column;
            // main_tabscreen_select_tab can still show it.
            if (!tabs[i].name[0]) continue;
            BUTTON *b = button_ex(i + 0.5f, 0, i, tabs[i].name, btn_tab);
            if (!b) continue;
            b->backing = TAB_BACKING;
            button_set_h(b, b->h + 8 * scale());
        }
    }
    // A screen's own function replaces the pop-state callback given above, in both branches.
    if (start && tab_start_btnfunc) {
        start->callback = main_btn_data_func;
        start->data = reinterpret_cast<void *>(tab_start_btnfunc);
    }
    main_set_default_start_button(start);
    main_set_default_back_button(exit);
    tab_left_btn = left_arrow;
    main_tabscreen_start_btn = start;
    main_tabscreen_exit_btn = exit;
    float box[4];
    game_upper_box(box);
    button_set_layout(1, 1);
    // The selection survives a reset and may lie beyond the tabs added now. The clamp keeps it
    // inside the array, and a slot without a layout falls to the blank page.
    int shown = std::clamp(tab_selected, 0, TABS_MAX - 1);
    if (tabs[shown].layout) tabs[shown].layout();
    else main_tabscreen_blank_tab_layout();
    main_no_esc(saved_no_esc);  // the arrow set it
    return start;
}

BUTTON *main_tabscreen_layout() { return main_tabscreen_layout_ex(tab_left_btn); }

int main_tabscreen_select_tab(int tab) {
    int old = tab_selected;
    // With three tabs a request for 7 selects tab 2, and a negative one tab 0. The cell of
    // main_tabscreen_store_last_tab is not written here, just on a click.
    tab_selected = tab_index < 2 ? 0 : std::clamp(tab, 0, tab_index - 1);
    if (tab != old) main_tabscreen_refresh();
    return old;
}

void main_tabscreen_refresh() {
    // Copies by value, because the layout starts the button list again and replaces both pointers.
    BUTTON start{}, exit{};
    bool had_start = main_tabscreen_start_btn, had_exit = main_tabscreen_exit_btn;
    if (had_start) start = *main_tabscreen_start_btn;
    if (had_exit) exit = *main_tabscreen_exit_btn;
    main_tabscreen_layout_ex(tab_left_btn);
    // The arrows keep their pulse, highlight and hit state over the rebuild.
    if (had_start && main_tabscreen_start_btn) {
        // The index belongs to the button's place in the new list, so it is kept while the old
        // copy overwrites the rest, callback and data included.
        int32_t index = main_tabscreen_start_btn->index;
        *main_tabscreen_start_btn = start;
        main_tabscreen_start_btn->index = index;
    }
    if (had_exit && main_tabscreen_exit_btn) {
        int32_t index = main_tabscreen_exit_btn->index;
        *main_tabscreen_exit_btn = exit;
        main_tabscreen_exit_btn->index = index;
    }
    tab_was_switched = 0;
}

void main_tabscreen_tabbox_shrink() {
    float w = zov_w(), h = zov_h();
    // Without a screen size the fractions below would divide by zero.
    if (w <= 0 || h <= 0) return;
    float *box = button_box();
    // The box is in fractions of the screen: at scale 2 and a width of 600, dx is 6 / 600 = 0.01.
    // The box changes in place, so a second call shrinks it again.
    float dx = 3 * scale() / w, dy = 3 * scale() / h;
    box[0] += dx;
    box[1] += dy;
    box[2] -= dx;
    box[3] -= dy;
}

int32_t btn_tab(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK) {
        // The framed handler must see the click before the refresh, which rebuilds the buttons, b
        // among them.
        int32_t answer = main_btn_framed(b, msg);
        tab_selected = std::clamp(b->id, 0, TABS_MAX - 1);
        if (tab_last) *tab_last = tab_selected;
        // The highlight dates from the last update message, so it still tells which tab was shown
        // before this click.
        if (b->highlighted) return answer;  // the shown tab
        // Raised just for the rebuild, so that a tab's layout function can tell a switch from a
        // first layout.
        tab_was_switched = 1;
        main_tabscreen_refresh();
        tab_was_switched = 0;
        return answer;
    }
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = tab_selected == b->id;
    return main_btn_framed(b, msg);
}

// --- the edit field

int32_t main_btn_edit_focus(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    bool focused = main_edit_focus() == b;
    if (msg == BUTTON_MSG_UPDATE) {
        // The highlight still holds the focus state of the previous update. This closes the
        // keyboard when the focus was lost elsewhere, as after Enter or Escape.
        bool had = b->highlighted;
        b->highlighted = focused;
        if (had && !focused) keyboard_close();
    } else if (msg == BUTTON_MSG_CAPTION) {
        // A display copy with the blinking cursor glyph, its head dropped while it is too wide.
        char shown[EDIT_FIELD_MAX + 2];
        const char *text = b->text ? b->text : "";
        // Forty characters, the cursor glyph and the zero fill the 42 bytes of the copy exactly.
        int n = std::min(text_length(text), EDIT_FIELD_MAX);
        int at = std::clamp(static_cast<int>(b->text_len), 0, n);
        int k = 0;
        for (int i = 0; i < n; ++i) {
            // Bit 4 of the tick count flips every 16 ticks, so a full blink takes 32.
            if (focused && i == at) shown[k++] = (zov_ticks.load() & 16) ? GLYPH_CURSOR_ON : GLYPH_CURSOR_OFF;
            shown[k++] = text[i];
        }
        // A cursor behind the last character is never met in the loop.
        if (focused && at == n) shown[k++] = (zov_ticks.load() & 16) ? GLYPH_CURSOR_ON : GLYPH_CURSOR_OFF;
        shown[k] = 0;
        const char *from = shown;
        // text_w measures unscaled font pixels, so the button's width is brought to the same unit:
        // 200 at scale 2 leaves 100 - 8 = 92.
        float room = b->w / scale() - 8;
        while (*from && text_w(from) > room) ++from;
        plot_text_ex(from, 1, 1, &font6x8);
        return 1;
    } else if (msg == BUTTON_MSG_CLICK) {
        if (focused) {
            keyboard_close();
            main_set_edit_focus(nullptr);
            cursors_disable(0);  // editing kept them off; nothing else turns them on again
        } else {
            main_set_edit_focus(b);
            // Keys pressed before the click must not end up in the field.
            input_clear_buffer();
            input_clear_key_events();
            keyboard_open();
            // Editing begins with the cursor behind the last character.
            b->text_len = b->text ? std::min(text_length(b->text), EDIT_FIELD_MAX) : 0;
        }
    }
    return main_btn_framed(b, msg);
}

// Zero passes unchanged, so a key without a character stays one that types nothing.
int main_edit_convert_char(int character) {
    if (character == '"') return '\'';
    if (character < 0 || character >= 128) return '?';  // signed bytes arrive negative
    return character;
}

int main_edit_field(int character, char *text, int capacity, int32_t *cursor) {
    if (!text || !character || !cursor) return 0;
    int len = text_length(text);
    int p = std::clamp(static_cast<int>(*cursor), 0, len);
    switch (character) {
    case 8:
        if (p - 1 < 0) {
            *cursor = 0;
            return 0;
        }
        // The count includes the zero: in "abcd" with the cursor at 2, three bytes move down,
        // giving "acd" and cursor 1.
        std::memmove(text + p - 1, text + p, static_cast<size_t>(len - p + 1));
        *cursor = p - 1;
        break;
    case 13:
    // Enter leaves text and cursor alone; the caller ends the editing on -1.
    case 10: return -1;
    case 127:
        if (p >= len) return 0;  // nothing after the cursor
        std::memmove(text + p, text + p + 1, static_cast<size_t>(len - p));
        *cursor = p;
        break;
    default:
        if (character < 32 || character > 126) return 0;
        if (p >= EDIT_FIELD_MAX) {
            *cursor = EDIT_FIELD_MAX;
            return 0;
        }
        // Room is needed for the new character and the zero: a capacity of 10 accepts a character
        // at length 8 but not at 9.
        if (len > EDIT_FIELD_MAX - 1 || len + 2 > capacity) return 0;
        std::memmove(text + p + 1, text + p, static_cast<size_t>(len - p + 1));
        text[p] = static_cast<char>(character);
        *cursor = p + 1;
        break;
    }
    edit_pip(2);
    return 1;
}

int main_edit_cursor(int key, const char *text, int32_t *cursor) {
    if (!cursor) return 0;
    int len = text ? text_length(text) : 0;
    // A cursor past the end is pulled in before it moves: 9 in a text of four characters becomes
    // 4, and K_LEFT then gives 3.
    int old = *cursor, p = std::clamp(old, 0, len);
    switch (key) {
    case K_LEFT: p = std::max(p - 1, 0); break;
    case K_RIGHT: p = std::min(p + 1, len); break;
    case K_HOME: p = 0; break;
    case K_END: p = len; break;
    default: return 0;
    }
    p = std::min(p, EDIT_FIELD_MAX);
    *cursor = p;
    if (p == old) return 0;
    edit_pip(1.5f);
    return 1;
}

void main_edit_field_update_editing(EDIT_FILTER_FN filter) {
    BUTTON *b = main_edit_focus();
    if (!b) return;
    if (!filter) filter = main_edit_convert_char;
    const INPUT_EVENT *evs = nullptr;
    const int n = get_key_events_ex(&evs, KEYREPEAT_DELAY);
    cursors_disable(1);
    // Typing hides the mouse pointer until it moves: it stands over the field it
    // clicked and would hide the text cursor.
    if (n > 0) cursor_timeout = 0;
    char *text = const_cast<char *>(b->text);  // the screen's own buffer
    int result = 0;
    // Enter ends the batch; events behind it have already left the queue and are dropped.
    for (int i = 0; i < n && result != -1; ++i) {
        const INPUT_EVENT &ev = evs[i];
        int32_t before = b->text_len;
        char saved[EDIT_FIELD_MAX + 1] = {0};
        // The copy is made just for a text that fits both the buffer and the pixel width, since
        // going back to a too wide text would not help.
        bool can_restore =
            text && text_length(text) <= EDIT_FIELD_MAX && !main_get_str_pixelw_limit(text, EDIT_FIELD_PIXELS);
        if (can_restore) std::strcpy(saved, text);
        // The filter sees the character, while main_edit_cursor below takes the key code of the
        // same event. A filter that returns 0 rejects the character.
        int c = filter(ev.index);
        if (c && text) result = main_edit_field(c, text, b->limit, &b->text_len);
        main_edit_cursor(ev.code, text, &b->text_len);
        if (text && main_get_str_pixelw_limit(text, EDIT_FIELD_PIXELS)) {
            // Too wide: the text as it was before this key (cut only when it never fitted).
            if (can_restore) std::strcpy(text, saved);
            else main_do_str_pixelw_limit(text, EDIT_FIELD_PIXELS);
            b->text_len = std::min(before, static_cast<int32_t>(text_length(text)));
        }
    }
    // Both ways out keep what was typed, because the edits went straight into the screen's buffer;
    // Escape does not bring the old text back.
    if (result == -1 || (keyevent[K_ESC] & INPUT_EVENT_PRESS)) {
        keyevent[K_ESC] = 0;  // no screen sees it
        main_set_edit_focus(nullptr);
        cursors_disable(0);
    }
}

void edit_field_callback(int character, int direction) {
    // The character goes to the input module, not into the text, so this needs no knowledge of the
    // focused field.
    if (character) input_add_key_ascii(character);
    else if (direction < 0) input_add_key_ascii(8);
}

// --- key repeat

int keyrepeat_ex(int key, int delay) {
    // Key 0 forgets the held key, so a key still down counts as newly pressed at the next call.
    if (key == 0) {
        repeat_key = 0;
        return 0;
    }
    if (key < 0 || key >= K_COUNT) return 0;
    if (keys[key]) {
        if (!repeat_key) {
            repeat_key = key;
            repeat_countdown = delay;
            return 1;
        }
        // A delay of 0 or less gives the first press and no repeats.
        if (repeat_countdown <= 0) return 0;
        // With a delay of 15 the press returns 1, the next 14 calls return 0, and from then on
        // each call returns 1 while the key is held.
        if (repeat_countdown > 1) {
            --repeat_countdown;
            return 0;
        }
        return 1;  // stays 1: the key acts every tick
    }
    // The release is noticed in a call for that same key, so a caller has to keep asking after the
    // key goes up.
    if (key == repeat_key) repeat_key = 0;
    return 0;
}

int keyrepeat(int key) { return keyrepeat_ex(key, KEYREPEAT_DELAY); }

INPUT_EVENT *get_keyrepeat_event_ex(INPUT_EVENT *event, int delay) {
    if (!event) return nullptr;
    input_get_key_event(event);
    bool fresh = event->code || event->index;
    if (fresh) {
        event_code = event->code;
        event_char = event->index;
        event_countdown = delay;
    }
    // The tick of the press counts too: a delay of 15 is 14 after this call, and the first repeat
    // comes 14 calls later.
    if (event_countdown > 0) --event_countdown;
    if (event_code || event_char) {
        // An event with a character but no key code cannot be checked as held, so it is delivered
        // once and forgotten.
        bool down = event_code > 0 && event_code < K_COUNT && keys[event_code];
        if (!down) {
            event_code = event_char = event_countdown = 0;
        } else if (!fresh && event_countdown == 0) {
            event->kind = INPUT_EVENT_PRESS;
            event->code = event_code;
            event->index = event_char;
            // The next call lowers this to 0 again, which makes the key repeat at each call.
            event_countdown = 1;
        }
    }
    return event;
}

INPUT_EVENT *get_key_event(INPUT_EVENT *event) { return get_keyrepeat_event_ex(event, KEYREPEAT_DELAY); }

int get_key_events_ex(const INPUT_EVENT **events, int delay) {
    static INPUT_EVENT batch[INPUT_RING_SIZE];
    *events = batch;
    // The ring hands out the newest first; text must come out as typed.
    int n = 0;
    for (const INPUT_EVENT *top = input_peek_key_event(); n < INPUT_RING_SIZE && (top->code || top->index);
         top = input_peek_key_event())
        input_get_key_event(&batch[n++]);
    // The single event may be empty, with code and index both 0; callers must accept that.
    if (n == 0) {
        get_keyrepeat_event_ex(&batch[0], delay);
        return 1;
    }
    std::reverse(batch, batch + n);
    // The newest key is the one that repeats while held.
    event_code = batch[n - 1].code;
    event_char = batch[n - 1].index;
    // One less, because get_keyrepeat_event_ex also counts the tick of the press; both ways then
    // repeat at the same moment.
    event_countdown = delay > 0 ? delay - 1 : 0;
    if (!(event_code > 0 && event_code < K_COUNT && keys[event_code])) event_code = event_char = event_countdown = 0;
    return n;
}

// Takes the event out of the queue, so a second call in the same tick does not see it again. 0
// means no event or a key without a character.
int get_key() {
    INPUT_EVENT ev{};
    get_key_event(&ev);
    return ev.index;
}
