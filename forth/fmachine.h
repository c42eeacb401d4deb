// Inner interpreter, return-stack and control-flow-stack operations.
#pragma once
#include "forth/ftypes.h"

int vm_inner_loop(fs_system *sys);  // runs from sys->ip; returns 1 at EXIT_INNER, else leaves by a raise
int vm_inner_step(fs_system *sys);
// The inner loop's handler for an op number (FS_OP_END or more: the native call).
const void *vm_op_handler(int32_t op);  // one cell, then returns 2
void vm_reset(fs_system *sys);      // no current word, ip on the idle sequence
void vm_abort(fs_system *sys);      // also empties return and control stacks, abandons a definition
void vm_push_ip(fs_system *sys, fs_cell *cells);  // saves ip as a token, ip = cells
void vm_load_word(fs_system *sys, fs_word *w);   // run first by the next run
void vm_push_int(fs_system *sys, int32_t n);      // onto the return stack
int32_t vm_get_int(fs_system *sys, int32_t offset);  // return-stack int, 0 when not an int
int32_t vm_get_type(fs_system *sys, int32_t offset);
// Raises code from the inner loop or a pseudo-word: only while a run is active.
[[noreturn]] void fs_raise(fs_system *sys, int code);

// A token's caller: the word in the cell before the token (null when empty or
// when the token starts a block of code).
fs_word *vm_token_caller(const fs_cell *token);

// --- control-flow stack (compiler)
void vm_push_marker(fs_system *sys, int32_t n);
int32_t vm_get_marker(fs_system *sys, int32_t offset);  // 0 when not an int
void vm_cs_roll(fs_system *sys, int32_t n);             // lifts the pair n pairs below the top pair
