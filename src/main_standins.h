// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here.
#pragma once

// --- for issue 43 until the game start lands
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- for issue 43 until character selection lands
void charselect_layout();
