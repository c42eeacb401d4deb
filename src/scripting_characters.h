// Character and modifier words: CHARACTER values on the script stack, the
// pools, stats, loot, weapon slots, the party, and the 64 character modifiers
// (in the vocabulary statmod).
// The registrars run once per boot, from script_general.
#pragma once

struct fs_system;
struct CHARACTER;

// --- registration
void script_characters(fs_system *sys);
void script_modifiers(fs_system *sys);

// --- CHARACTER values (user index 2): anything but a record of either pool aborts the script
CHARACTER *script_char_pop(fs_system *sys);
CHARACTER *script_char_pop_from_valid_id(fs_system *sys);  // an id 1..255 of the active pool
