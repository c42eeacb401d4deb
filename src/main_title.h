// The title screen (the title world behind the logo, START, the info button,
// SETTINGS and QUIT, the news box and the floating store line) and the quit
// screen, the title's 90-tick farewell. Main thread only.
#pragma once
#include <cstdint>

#include "framework/core/state.h"

struct PARTICLE;

// The three states share one update and one render.
extern STATE main_state;          // first entry: sets up the title world, then goes on to main_state_reenter
extern STATE main_state_reenter;  // the title proper; other screens return here
extern STATE quit_state;          // the program quits 90 ticks after it is entered

// --- module state (tests)
void main_title_reset();   // countdown 0, the head's generator reseeded
int main_title_counter();  // ticks left before the quit

// --- layout
void layout_for_news();    // the title's buttons; empties the state stack

// --- the START and info buttons' functions
void do_select_event();  // posts MAIN_EVENT_DO_SELECT
void do_info_event();    // posts MAIN_EVENT_DO_INFO
