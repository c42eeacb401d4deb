// The settings screen and the four control-remapping screens. The settings
// file is saved whenever the settings screen is left.
#pragma once
#include <cstdint>

struct BUTTON;
struct STATE;

extern STATE options_state;
extern STATE remap_state1, remap_state2, remap_state3, remap_state4;

constexpr int OPTIONS_MUTE_VOLUME = 75;   // what a mute toggle restores
constexpr int REMAP_FLASH_TICKS = 96;     // "IN USE" flashing
constexpr int REMAP_QUIET_TICKS = 30;     // Esc and cursors stay off after listening starts or ends
constexpr int REMAP_LISTEN_DELAY = 6;     // ticks before a listening button takes input

// --- module state (tests)
void options_reset();

// --- reading (tests)
int remap_selected_player();
BUTTON *remap_listening();

// --- handlers
int32_t btn_keymap(BUTTON *b, int32_t msg);
