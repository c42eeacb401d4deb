// Player cursors: each of the four players has one that sits on a button of the
// current list, jumps to the nearest button in the direction pressed and clicks
// the button it is on. The mouse pointer is drawn by the same routine.
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

struct BUTTON;

constexpr int CURSOR_COUNT = 4;
constexpr int CURSOR_POINTER_TIMEOUT = 60;  // ticks the mouse pointer stays drawn after it moved

// One player's cursor; cleared by cursors_reset, lives until exit.
struct CURSOR {
    float x, y;            // target: the centre of the button it is on (window pixels)
    float shown_x, shown_y;  // drawn position, eased toward the target
    float hw, hh;          // target half sizes: the button's hit half sizes / global_scale
    float shown_hw, shown_hh;
    int32_t last_cmd;      // the player's command word of the previous tick
    float unused;
    int32_t hide_timeout;  // ticks without input before it hides; 0 never hides
    int32_t hide_counter;  // reset to the time-out by any input, counted down each tick
    int32_t sprite_id;     // corner sprite; 0 the default corner
    BUTTON *button;        // the button it is on, or null
};

extern CURSOR cursor[CURSOR_COUNT];
extern int cursor_timeout;  // the mouse pointer is drawn while above 0

// --- module state
void cursor_init();  // every record, flag, sprite and the saved position as at start-up

// --- per tick and drawing
void cursors_navigate_buttons();                 // moves all four cursors
BUTTON *cursor_navigate(int c, int32_t cmd);     // one cursor's tick; the button it moved to
void cursors_draw();                             // pointer shadow, shown cursors, pointer
void cursor_colour(float *rgb, int c);           // three floats

// --- placing
void cursor_to_button(int c, BUTTON *b);
void cursor_reset_nearest(int c, float x, float y);  // onto the button at or nearest (x, y), then no easing
void cursors_reset_nearest(float x, float y);
void cursor_save();     // remembers cursor 0's target
void cursor_restore();  // all four back to the remembered point, once
void cursors_reset(float x, float y);  // zeroed at (x, y), on no button, none disabled
void cursors_invalidate_button();  // the list was rebuilt: no cursor is on a button

// --- flags and settings
void cursors_disable(int flag);  // all four
void cursor_disable(int c, int flag);
int cursor_is_disabled(int c);   // 1 for a bad index
int cursor_set_spriteid(int sprite_id);  // the pointer's sprite; 0 the default
void cursor_set_which_spriteid(int c, int sprite_id);  // one cursor's corner sprite; 0 the default
void cursor_set_hide_timeout(int c, int ticks);
void cursor_reset_hide_timeout(int c);  // as if input had just come

// --- reading
int cursors_active();                 // cursors shown now
BUTTON *cursor_current_button(int c);  // the button under the target
VEC2 cursor_pos(int c);               // the target; (0, 0) for a bad index

// --- the searches, for the screens that place cursors themselves
BUTTON *cursor_button_under(float x, float y);  // the first usable button whose hit box holds the point
BUTTON *cursor_nearest_in_direction(float x, float y, int dx, int dy);  // the closest along (dx, dy), or null
