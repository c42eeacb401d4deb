// Least bodies, under their final names, for what start-up, shut-down and the
// recovery loop call in modules that are not written yet. Each module that
// arrives takes its group out of here. Stand-ins note their names in
// standin_probe() (src/main_standins.h), so tests can see the order.
#pragma once
#include <cstdint>

struct STATE;

// --- weapon table and the maps
void weapons_init();
void driving_state_exit();

// --- console
void console_quiet(int flag);  // start-up's silent push and pop
extern STATE console_state;

// --- error screen: a plain screen for a while, then the title
void error_state_init();  // empties the context log and registers error_state
extern STATE error_state;
int error_state_faults();  // faults that reached the error state since start-up

// --- title: clears the screen; Ctrl+Q quits (the per-frame update's rule for the title)
extern STATE main_state;          // first entry: goes on to main_state_reenter
extern STATE main_state_reenter;  // the title proper
