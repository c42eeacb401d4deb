// The boot prelude: the second layer of the standard vocabulary, written in
// the script language and interpreted once right after forth_init.
#pragma once
#include "forth/fsystem.h"

extern const char forth_prelude_text[];  // the prelude's source text
// Interprets the prelude as console input; the run's result (0 when it loaded).
int forth_global_prelude_run(fs_system *sys);
