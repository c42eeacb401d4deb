// The screen test kit: a real window under Xvfb with the sample sprite sheets,
// ticks stepped the way the main loop steps them, SDL pointer events pushed at
// a button's centre, the state stack and the main-event log read back, and
// pixels read from the frame.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BUTTON;
struct STATE;

namespace kit {

constexpr int WIN_W = 480, WIN_H = 320;

struct Pixel {
    uint8_t r, g, b, a;
};

// --- set-up
bool open_window();   // once a process: the window, GL state, sine table and layout (gs 2 at 480 by 320)
bool load_sheets();   // the sample sheets into a fresh atlas 0; true when all loaded
void reset_shell();   // shell, buttons, pop-ups, services, report tap, input, states, error log
void close_sheets();  // frees the atlas and the sprite table; the numbers taken from the sheets back to 0
void use_layout();    // the layout for the window size without a window (gs 2, 240 by 160)
bool resize(int w, int h);  // the window at another size and its layout; open_window and use_layout go back
bool open_screen();  // a screen test's start: open_window, load_sheets, reset_shell, no grain, the layout computed

// --- main events: a script system whose main-event word records each event
void record_events();         // boots the scripts; call stop_events at the end
const std::vector<int32_t> &events();
void stop_events();
void on_event(void (*hook)(int32_t event));  // called after each event is logged; null for none

// --- running
void tick(int n = 1);    // n logic ticks: counter, events pumped, input, state update, input tick ended
void render();           // the current state's render, then glFinish
void switch_to(STATE *s);  // main_state_switch, then enough ticks for clicks to count
void mouse_move(int x, int y);
void mouse_down(int x, int y);
void mouse_up(int x, int y);
void mouse_right(int x, int y, bool down);  // the right button
void mouse_middle(int x, int y, bool down);  // the middle button
void mouse_wheel(int dy);                  // one wheel step: above 0 up, else down
void click(const BUTTON *b);  // press and release at the button's centre, one tick each
void key(int sdl_keycode);  // pressed for one tick, then released for one
void type(char c);          // one typed character (a text-input event), then one tick
BUTTON *find(const char *caption);  // the first button with that caption, or null
bool click(const char *caption);    // false when no button has it

// --- reading back
Pixel pixel(int x, int y);  // window pixels, y down, at the window's present size
bool any_lit(int x0, int y0, int x1, int y1, int threshold = 40);  // a pixel brighter than the threshold
bool save_png(const std::string &path);  // the frame, for a person to look at
// Where the yellow of the frame lies within r pixels of a window point (y
// down): how far it reaches each way from the point (-1: none), and how many
// yellow pixels each row holds, from cy - r down to cy + r.
struct YellowSpread {
    int left = -1, right = -1, up = -1, down = -1;
    std::vector<int> row_width;
};
YellowSpread yellow_around(int cx, int cy, int r);
// +1 for an upright arrow whose tip (a row of one or two pixels) lies below
// its widest row, -1 for one whose tip lies above it, 0 for anything else.
int arrow_points(const std::vector<int> &row_width);
// The text a render of the current state plots with the font: its printable
// glyphs drawn in colour (spaces plot nothing, shadows are black), in order.
std::string drawn_text();
std::vector<STATE *> state_stack();      // bottom first, then the current state
// The frame drawn again with slot 0 blended quad by quad and then in its solid runs (film
// grain off for both; the particles left to draw are left so): the pixels where the two
// differ, or -1 when the frame does not repeat.
int solid_runs_changed_pixels();

}  // namespace kit
