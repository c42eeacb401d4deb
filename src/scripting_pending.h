// Temporary: the parts of the standard word library the host calls that have
// not landed yet (field words, printing, the prelude). Goes when they do.
#pragma once
#include "forth/fsystem.h"

void forth_set_record_size(int32_t n, int32_t bytes);
void forth_show_stack(fs_system *sys);
void forth_show_return_stack(fs_system *sys);
void forth_word_typechk(fs_system *sys);
extern const char forth_prelude_text[];
