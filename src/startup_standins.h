// Least bodies, under their final names, for what start-up, shut-down and the
// recovery loop call in modules that are not written yet. Each module that
// arrives takes its group out of here. Stand-ins note their names in
// standin_probe() (src/main_standins.h), so tests can see the order.
#pragma once
#include <cstdint>

struct STATE;

// --- the road
void driving_state_exit();
