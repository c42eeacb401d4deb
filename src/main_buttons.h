// The shell's buttons on top of the engine's: the defaults every screen starts
// from, the page frame (title, arrows, bottom box), the framed look, the
// ready-made handlers, hover, the pop-up ring, sprite plotting with a
// placeholder for missing sprites, the frame's last flush and the film grain.
#pragma once
#include <cstdint>

struct BUTTON;
struct SPRITE;
struct SPRITE_QUAD;
struct STATE;

// Font-sheet cells used as button parts, counted from the first glyph of font6x8.
enum {
    MAIN_SPRITE_BACKING = 128,  // solid cell: the default backing
    MAIN_SPRITE_FRAME = 131,    // edges 131 (across) and 132 (down), corners 133..136
    MAIN_SPRITE_KNOB = 215,     // slider knob
    MAIN_SPRITE_TITLE = 216,    // screen-title backing
    MAIN_SPRITE_TAB = 217,      // tab backing
};
enum { MAIN_POPUPS = 8, MAIN_POPUP_TEXT = 256, MAIN_POPUP_TICKS = 120 };

// While 0 the shell's buttons draw nothing (a covered state's render); 1 at start-up.
extern int buttons_set_draw_;

// --- module state (tests)
void main_buttons_reset();  // pop-ups, overrides, the grain window and the draw flag as at start-up

// --- building a screen
void main_buttons_start();  // an empty list with the shell's defaults; cursors on, default buttons cleared
void main_buttons_box();    // 8-pixel margins, grid 4 by 4
BUTTON *main_button_nav(const char *text, int right, STATE *target);  // arrow at the top corner; start and back
BUTTON *main_set_screen_title(const char *text);
BUTTON *main_button_title(const char *text);
BUTTON *main_button_label(float gx, float gy, const char *text);
void labelify(BUTTON *b);  // not clickable, no backing
void iconify(BUTTON *b);   // 16 by 16 image drawn by main_draw_icon
void imagify(BUTTON *b);   // main_draw_icon at the image sprite's own size
BUTTON *main_common_page_setup(const char *title, STATE *back);  // title, back arrow, bottom box; the arrow
BUTTON *main_common_nav_bar(STATE *s);  // the back arrow to s, without text
void main_common_page_set_return_override(STATE *s);  // the next common page goes back there instead
void main_options_set_return_override(STATE *s);      // the options screen goes back there instead
STATE *main_options_take_return_override();           // the override, which is then cleared
BUTTON *main_tabscreen_blank_tab_layout();  // an empty tab page: one button that takes no clicks
void main_buttons_enable_draw(int flag);

// --- drawing
void main_buttons_draw();  // the list, the current pop-up, then the cursors
// A sprite without a page records an entry and plots a green placeholder icon instead.
SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch);
SPRITE_QUAD *main_sprite_batch_plot_centered(SPRITE *s, int flip, int batch);
// A black copy at (1, -1) from the pen, then the sprite; the pen as it was,
// bar the colour a placeholder sets.
void main_sprite_plot_shadowed(SPRITE *s);
void main_sprite_batches_draw_ex(int final);  // the frame's last drawing step
void main_sprite_batches_draw();
void main_draw_clear(float r, float g, float b);  // black whatever the arguments
void main_btn_frame_draw_ex(BUTTON *b, int32_t backing, int32_t frame, float alpha);
int main_is_cursor_hover(BUTTON *b);
int32_t main_draw_icon(BUTTON *b, int32_t msg);  // image drawer of icon and image buttons

// --- handlers (BUTTON_FN); each passes what it leaves to main_btn_framed
int32_t main_btn_default(BUTTON *b, int32_t msg);    // press and click pips, the shake, the plain backing
int32_t main_btn_framed(BUTTON *b, int32_t msg);     // main_btn_default with the frame
int32_t main_btn_data_func(BUTTON *b, int32_t msg);  // a click calls data as void (*)()
int32_t main_btn_icon(BUTTON *b, int32_t msg);       // icon: the sprite id drawn as the caption
int32_t main_btn_icon_data_func(BUTTON *b, int32_t msg);  // main_btn_icon whose click is main_btn_data_func's
int32_t main_btn_toggle(BUTTON *b, int32_t msg);     // data: int32_t cell, 0 or 1
int32_t main_btn_checkmark(BUTTON *b, int32_t msg);  // main_btn_toggle with a tick glyph
int32_t main_btn_radio(BUTTON *b, int32_t msg);      // data: int32_t cell, takes the button's id
int32_t main_btn_range(BUTTON *b, int32_t msg);      // data: int32_t cell, 0..limit by icon
int32_t main_btn_slider(BUTTON *b, int32_t msg);     // data: int32_t cell, 0..limit
int32_t main_btn_push_state(BUTTON *b, int32_t msg); // data: STATE
int32_t main_btn_pop_state(BUTTON *b, int32_t msg);
int32_t main_btn_push_popup_state(BUTTON *b, int32_t msg);  // data: layout function
int32_t main_do_esc_event_btn(BUTTON *b, int32_t msg);   // a click acts as ESC
int32_t main_do_quit_event_btn(BUTTON *b, int32_t msg);
int32_t main_btn_wrap(BUTTON *b, int32_t msg);       // the text wrapped inside the button
int32_t main_btn_image_wrap(BUTTON *b, int32_t msg);  // data: image drawer (BUTTON_FN)
int32_t main_btn_image_wrap_noframe(BUTTON *b, int32_t msg);  // the same on the plain backing
int32_t main_btn_image_pop_state(BUTTON *b, int32_t msg);
int32_t main_btn_image_push_state(BUTTON *b, int32_t msg);
// Lines of the caption beside the image; *count the lines that fit when it does not (0 when
// it fits), *length the characters that fit.
int main_calc_image_wrap_lines(BUTTON *b, int *count, int *length);
void main_fit_image_caption(BUTTON *b);  // after button_init: its widest word fits beside the image

// --- pop-ups
void main_do_popup(int icon, const char *text, int ticks);  // 0 ticks: 120
const char *main_popup_last_text();  // the text of the pop-up written last
void main_set_last_popup_mode(int flag);  // non-zero: the icon value is a character id
void main_popups_tick();                  // once a frame: first-frame sound, timer, retire
int main_popups_waiting();                // entries queued, the one shown included
const char *main_popup_text();            // the shown entry's text; null when none

// --- film grain
void main_grain_frame();  // this frame's grain window and, on odd ticks, a new grain seed
extern uint32_t grainseed;
