#pragma once
// Humans: the party's members and the other survivors on a mission map.

#include <cstdint>

#include "src/thing.h"

// --- making, player slots, hits and damage, loot and use offers (humans.cpp)
// --- human effects, icons and floor debris (humans_fx.cpp)

// (end of making and effects)

// --- weapons in hand; use, carry, loot and doors (humans_use.cpp)

// (end of weapons in hand and use)

// --- the AI, line of sight and destination searches, following and paths (humans_ai.cpp, ai_common.cpp)

// (end of the AI)

// --- the tick and player input; swings, throws, aim, animation; drawing (humans_tick.cpp, humans_anim.cpp, humans_draw.cpp)

// (end of the tick and drawing)
