// The script system's data stack as text for table tests, bottom first:
// i:int f:float s:text; user values as the test's own formatter writes
// them (it answers "" for types it does not know), else ?type.
#pragma once
#include <string>

#include "forth/fsystem.h"

typedef std::string (*script_user_text_fn)(const fs_value *v);
std::string script_stack_text(fs_system *sys, script_user_text_fn user = nullptr);
