// Game modes: a script-defined table of named modes, each with a
// description, an icon, a lock and the script word that applies it. The
// scripts fill it at boot through the gamedef{ words; the game-start set-up
// picks one into the session.
#pragma once
#include <cstdint>

#include "src/perks.h"

struct fs_system;

constexpr int GAME_MODES_MAX = 36;

// Zeroed by gamemodes_init: when the script system registers the gamedef{
// words at boot, and by their word init. The scripts fill it; the game-start
// set-up reads it. Lives until exit.
struct GAME_MODES {
    PERKDEF mode[GAME_MODES_MAX];  // lvl plays no part; lock is the mode's locked value
    int32_t count;
    PERKDEF *current;              // the record of the last $mode, null before it or after an overflow
};
extern GAME_MODES game_mode;

// --- life
void gamemodes_init();

// --- queries
int32_t gamemode_count();
int32_t gamemode_clamp(int32_t i);        // into 0 .. count - 1; 0 with fewer than two modes
const PERKDEF *gamemode_info(int32_t i);  // the clamped record
fs_handle gamemode_applyword(int32_t i);  // apply word of the clamped mode, 0 none
int32_t gamemode_is_locked();             // the selected mode's locked value (clamped)

// --- registration
void script_gamemode_config(fs_system *sys);
