// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here.
#pragma once
#include <cstdint>

#include "framework/core/state.h"

// --- for issue 43 until the character maker lands
extern STATE customize_state;
void charmake_load_chars();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS
// --- for issue 43 until the game start lands
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- for issue 43 until character selection lands
void charselect_layout();
// --- for issue 43 until charmake lands
// Brings the looks of custom record id into range (FACE, TOP, BOTTOMS below their counts,
// HAIR, HAT, SHADES, EXTRA below count + 1, SIZE below 4, the colours below their palettes'
// counts; 0 where there are none) and stamps and answers its .seed.
int32_t validate_body(int id);
