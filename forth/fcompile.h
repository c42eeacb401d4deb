// Colon compiler and control-flow words.
#pragma once
#include "forth/ftypes.h"

// Control-flow tags on the control stack.
enum { FS_CS_COLON = 0x434f4c00, FS_CS_ORIGIN, FS_CS_TARGET, FS_CS_FOR, FS_CS_BREAK };

// --- compile state
void compile_init(fs_system *sys);
void compile_abort(fs_system *sys);  // abandons an open definition, deleting its word
void compile_exit(fs_system *sys);

// --- appending cells (raise -95 when the buffer cannot grow)
void compile_word(fs_system *sys, fs_word *w);
void compile_int(fs_system *sys, int32_t n);
void compile_float(fs_system *sys, double x);
void compile_string(fs_system *sys, const char *text, size_t length);
int32_t compile_count(fs_system *sys);  // cells used so far

// --- definition words
void fs_compile_begin(fs_system *sys, const char *name);  // "" for a nameless word
void fs_compile_end(fs_system *sys);    // ;
void fs_compile_pause(fs_system *sys);  // [
void fs_compile_resume(fs_system *sys); // ]
void fs_postpone(fs_system *sys, int32_t offset);  // the word referenced at offset
void fs_recurse(fs_system *sys);
void fs_does(fs_system *sys);

// --- control flow (immediate words; -86 outside compilation)
void fs_if(fs_system *sys);
void fs_else(fs_system *sys);
void fs_begin(fs_system *sys);
void fs_until(fs_system *sys);
void fs_again(fs_system *sys);
void fs_while(fs_system *sys);
void fs_repeat(fs_system *sys);
void fs_for(fs_system *sys);
void fs_next(fs_system *sys);
void fs_break(fs_system *sys);
bool resolve_tag(fs_system *sys, int32_t tag);

// --- handlers for the core library's rows (natives taking the system only)
void fs_word_then(fs_system *sys);      // then: resolves one origin
void fs_word_literal(fs_system *sys);   // literal: compiles the top value and drops it
void fs_word_postpone_ref(fs_system *sys);  // 'postpone: postpones the referenced word, drops it
