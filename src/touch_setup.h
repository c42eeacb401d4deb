// The on-screen touch controls' set-up screen, reached from the settings screen
// while touch controls are on: which side holds the stick, where SWAP and USE
// sit, the stick's zones, the controls' transparency, and a figure to try them.
#pragma once
#include <cstdint>

struct BUTTON;
struct STATE;

extern STATE touch_setup_state;

// --- module state (tests)
void touch_setup_reset();
BUTTON *touch_setup_button_area();
BUTTON *touch_setup_stick_area();

// --- handlers
int32_t btn_touch_config(BUTTON *b, int32_t msg);  // a touch button dragged inside the button area
int32_t btn_drag_slider(BUTTON *b, int32_t msg);
int32_t btn_reset_touch(BUTTON *b, int32_t msg);
