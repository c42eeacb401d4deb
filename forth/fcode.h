// The code table of pseudo-words, the engine's fixed cell sequences, and INTERPRET.
#pragma once
#include <cstdlib>

#include "forth/fdict.h"

extern FS_LOCAL fs_word code_table[FS_OP_COUNT];

// Every block of threaded code is preceded by a head cell naming one of these,
// so a token that starts a block is told from a return address (whose cell
// before is the word that called), and a token into the start of a forgotten
// word's code refuses to run.
extern FS_LOCAL fs_word code_head_live;
extern FS_LOCAL fs_word code_head_forgotten;
FS_INLINE bool code_is_head(const fs_word *w) { return w == &code_head_live || w == &code_head_forgotten; }
FS_INLINE void code_block_forget(fs_cell *code) { if (code) code[-1].w = &code_head_forgotten; }
FS_INLINE void code_block_free(fs_cell *code) { if (code) std::free(code - 1); }

void code_init_table();            // once per process; later calls do nothing
fs_cell *code_soft_exit_inner();   // the idle sequence {EXIT_INNER, FATAL}
fs_cell *code_soft_interpreter();  // the interpreter sequence {INTERPRET, EXIT, FATAL}

// --- pseudo-word handlers (each works on sys->ip and sys->current)
void code_docon(fs_system *sys);
void code_dovar(fs_system *sys);
void code_enter(fs_system *sys);
void code_exit(fs_system *sys);
void code_dodefer(fs_system *sys);
void code_fatal(fs_system *sys);
void code_forgotten(fs_system *sys);  // handler of a deleted word: raises "bad reference"
void code_input_drop(fs_system *sys);  // drops the top input entry, restoring the enclosing one

// Cells a LIT_STRING of length bytes occupies after its opcode (count + text).
FS_INLINE size_t code_string_cells(size_t length) { return length / 8 + 2; }
