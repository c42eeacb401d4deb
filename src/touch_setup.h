// The on-screen touch controls' set-up screen, reached from the settings screen
// while touch controls are on.
#pragma once

struct STATE;

extern STATE touch_setup_state;

void touch_setup_reset();  // tests
void touch_setup_layout();
