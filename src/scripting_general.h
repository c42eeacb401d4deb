// The game's main registrar: the general words, every other vocabulary in
// its fixed order, then the general constants. Called once per boot by the
// script host.
#pragma once

struct fs_system;

// --- registration
void script_general(fs_system *sys);
void script_general_constants(fs_system *sys);  // the 170 general constants
void script_general_reset();                    // tests: the last beep, the newest typed message, calltest's word
struct PARTICLE;
PARTICLE *script_newest_typed_message();        // the particle of the last msgtickxy2, or null

// --- values the other vocabularies exchange with scripts
void script_push_xy(fs_system *sys, float x, float y);
