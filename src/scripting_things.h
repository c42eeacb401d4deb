// Thing words: how a THING travels between native code and the script stack,
// the words that place, move, search, arm and report things, the thing
// constants and the field accessors of the THING record.
// The registrar runs once per boot, from script_general.
#pragma once

struct fs_system;
struct THING;

// --- registration
void script_things(fs_system *sys);

// --- THING values on the game's script stack (user index 1)
void script_thing_push(THING *t);          // null allowed
THING *script_thing_pop(fs_system *sys);   // a table slot, else a warning and the zeroed dummy

// --- script warnings: the warning bleep, "WARNING: " and the text (console, and the text pad while it echoes)
void script_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
