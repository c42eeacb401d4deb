// The generic pop-up over the screen-state stack, and the pre-mission screen:
// the party's Equip, Role and Status tabs, the load-up at entry, the scripts'
// go check and the countdown into the mission (src/premission.cpp).
#pragma once
#include <cstdint>

struct STATE;

constexpr int PREMISSION_COUNTDOWN = 30;  // ticks from consent to the mission
constexpr int PREMISSION_WIPE = 15;

extern STATE popup_state;
extern STATE premission_state;

// --- the pop-up (src/popup.cpp)
void popup_reset();  // tests: no layout
void main_push_popup_state(void (*layout)());
void (*popup_layout_func())();

// --- the pre-mission screen (src/premission.cpp)
void premission_reset();  // tests: no countdown
int premission_countdown_left();
