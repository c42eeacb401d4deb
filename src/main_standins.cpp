#include "src/main_standins.h"

#include "src/main.h"

// --- for issue 43 until the game start lands
void gamestart_go() { main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS); }

// --- for issue 43 until character selection lands
void charselect_layout() {}
