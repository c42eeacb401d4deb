// Map-generation words: location and room definitions, and the map anchor
// from which the building and room plotters place things.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

#include "framework/extras/calc.h"

#include <cstddef>

#include "forth/fsystem.h"

// --- registration
void script_locations(fs_system *sys);
void script_room_defs(fs_system *sys);
// Rows the general registrar adds: the clock and the current location's door settings.
extern const fs_func_row script_mapgen_general_words[];
extern const size_t script_mapgen_general_word_count;

// --- the map anchor (pixels) and the door last placed or addressed (tiles)
extern VEC2 map_anchor;
extern VEC2 last_door;
void script_set_map_anchor(float x, float y);
VEC2 script_map_anchor_tile();  // the anchor's tile, truncated, as floats
void script_mapgen_reset();     // tests: anchor and last door (0, 0)
