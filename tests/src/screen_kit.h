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
void hold(int sdl_keycode, int ticks);  // pressed for that many ticks, then released for one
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
// A box of window pixels, y down, corners included; empty when x1 < x0.
struct Box {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    int w() const { return empty() ? 0 : x1 - x0 + 1; }
    int h() const { return empty() ? 0 : y1 - y0 + 1; }
};
std::vector<uint8_t> frame();  // the whole frame, RGBA rows, bottom row first
// Where two frames differ in some channel by more than the threshold, within a box.
Box changed_box(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, Box within = {0, 0, 1 << 20, 1 << 20},
                int threshold = 100);
// Where the frame is brighter than the threshold in some channel, within a box.
Box lit_box(const std::vector<uint8_t> &f, Box within, int threshold = 100);
// The channels summed over a box, for comparing one frame's brightness with another's.
double brightness(const std::vector<uint8_t> &f, Box within);
// Floating texts by their pixels: the current state's frame with them and the
// same frame without (a particle is drawn once a tick, so the tick's second frame
// lacks them). Where the two differ within a box is what the texts drew there.
struct TextFrames {
    std::vector<uint8_t> with, without;
    Box in(Box within) const { return changed_box(with, without, within); }
};
TextFrames text_frames();
// The box a floating text's lines should take: the user-interface font at the pen
// scale global_scale, wrapped at `wrap` units (0: one line), each line centred on
// x (or from x on, when left), the first line's middle at y; all in scaled units.
Box text_box(const char *text, float x, float y, bool left = false, int wrap = 0);
// Whether the texts drew `text` within the box, each line centred on x and the
// first line's middle somewhere from y up to y - rise (a floating text rises as it
// lives), to two font pixels; `seen` gets what they drew there.
bool drew_text(const TextFrames &f, Box within, const char *text, float x, float y, float rise, int wrap,
               std::string *seen);
// Every edge within the tolerance (window pixels) of the other box's.
bool near(const Box &a, const Box &b, int tolerance);
std::string str(const Box &b);
std::vector<STATE *> state_stack();      // bottom first, then the current state
// The frame drawn again with slot 0 blended quad by quad and then in its solid runs (film
// grain off for both; the particles left to draw are left so): the pixels where the two
// differ, or -1 when the frame does not repeat.
int solid_runs_changed_pixels();

}  // namespace kit
