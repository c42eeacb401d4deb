// The pause overlay: freezes the game and draws the state beneath at half
// brightness. Nothing in the game enters it; a developer switch shows it.
#pragma once

struct STATE;

constexpr int PAUSE_RESUME_TICKS = 15;  // the mission stays frozen this long after the pause

extern STATE pause_state;
