// The script system's data stack as text for table tests, bottom first:
// i:int f:float s:text; user values as the test's own formatter writes
// them (it answers "" for types it does not know), else ?type.
#pragma once
#include <string>

#include "forth/fsystem.h"
#include "src/scripting.h"

// The game's script system, as the table tests drive it.
inline fs_system *sys() { return script_get_sys(); }

// One line of a table test: the text, 0 if it ran or the abort it ends
// with, and the stack it leaves.
struct ScriptRow {
    const char *text;
    int result;
    const char *stack;
};

// The per-user log file the script host appends its error reports to, as it stands.
std::string script_log_text();

typedef std::string (*script_user_text_fn)(const fs_value *v);
std::string script_stack_text(fs_system *sys, script_user_text_fn user = nullptr);
