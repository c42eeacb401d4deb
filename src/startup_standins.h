// Least bodies, under their final names, for what start-up, shut-down and the
// recovery loop call in modules that are not written yet. Each module that
// arrives takes its group out of here. Stand-ins note their names in
// standin_probe() (src/main_standins.h), so tests can see the order.
#pragma once
#include <cstdint>

struct STATE;

// --- title: clears the screen; Ctrl+Q quits (the per-frame update's rule for the title)
extern STATE main_state;          // first entry: goes on to main_state_reenter
extern STATE main_state_reenter;  // the title proper
