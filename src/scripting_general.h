// The game's main registrar: the general words, every other vocabulary in
// its fixed order, then the general constants. Called once per boot by the
// script host.
#pragma once

struct fs_system;

// --- registration
void script_general(fs_system *sys);
