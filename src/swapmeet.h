// The swap meet: the middle tab of the mission's team pop-up. Every member at
// the mission has a column of weapon slots; a click on one slot and then on
// another exchanges them, a gun's ammunition travelling with it.
#pragma once
#include <cstdint>

struct BUTTON;

constexpr int SWAPMEET_RESUME_TICKS = 15;
constexpr int SWAPMEET_ABSENT_TILES = 4;   // farther from the leader than this counts as away
constexpr int SWAPMEET_BACKING = 158;
constexpr int SWAPMEET_BACKING_BLINK = 179;

// --- module state (tests)
void swapmeet_reset();  // no slot waiting, the first tab, no layout this tick
BUTTON *swapmeet_src_btn();
int swapmeet_last_tab();

// --- layouts
void swapmeet_layout();       // the team pop-up: "Team", "Swap Meet", "Status"
void swapmeet_tab_locked();   // the same grid, every slot disabled

// --- slots: id = the slot, link = the member's CHARACTER, tag = its no-drop flag
int32_t weapon_picker_btn(BUTTON *b, int32_t msg);
