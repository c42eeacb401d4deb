// Dictionaries: words in a newest-first list, filed in a hash table by
// (name, vocabulary word); and the handle table for word handles.
#pragma once
#include "forth/fvalue.h"

struct mh_table;

// Pseudo-word numbers dispatched by the inner loop (also the index into code_table).
enum {
    FS_OP_EXIT_INNER = 0, FS_OP_DO_CON, FS_OP_DO_VAR, FS_OP_ENTER, FS_OP_EXIT,
    FS_OP_LIT_INT, FS_OP_LIT_FLOAT, FS_OP_LIT_STRING, FS_OP_LIT_WORD,
    FS_OP_BRANCH, FS_OP_BRANCH_NE, FS_OP_FOR, FS_OP_NEXT, FS_OP_BREAK,
    FS_OP_COMPILE, FS_OP_DOES, FS_OP_DO_DOES, FS_OP_DO_DEFER, FS_OP_INTERPRET, FS_OP_FATAL,
    FS_OP_COUNT,              // 20 pseudo-words
    FS_OP_NATIVE = FS_OP_COUNT,  // anything else: call exec
    // Natives whose plain-number cases the inner loop runs inline (forth/fprim.h);
    // every other case still calls exec.
    FS_OP_PRIM_EQ, FS_OP_PRIM_NE, FS_OP_PRIM_LT, FS_OP_PRIM_LE, FS_OP_PRIM_GT, FS_OP_PRIM_GE,
    FS_OP_PRIM_ADD, FS_OP_PRIM_SUB, FS_OP_PRIM_MUL, FS_OP_PRIM_INC, FS_OP_PRIM_DEC,
    FS_OP_PRIM_DUP, FS_OP_PRIM_OVER, FS_OP_PRIM_DROP, FS_OP_PRIM_SWAP,
    FS_OP_PRIM_FETCH, FS_OP_PRIM_STORE, FS_OP_PRIM_EXIT, FS_OP_PRIM_INDEX,
    FS_OP_END,                // one past the last
};

// A word. Lives from dict_add_word until its dictionary is released; a
// deleted word is unfiled, unlinked and made to raise "bad reference", but
// its record and code stay until then, since code may still run under ip.
struct fs_word {
    fs_native exec;     // handler, called with the system
    int32_t op;         // FS_OP_ number the inner loop switches on
    const void *run;    // the inner loop's handler for op (vm_op_handler), set with op
    uint32_t flags;     // FS_FLAG_ bits
    char *name;         // owned; empty for nameless words
    fs_dict *dict;      // owning dictionary
    fs_value value;     // constant's value, variable's data, defer's target, does> child's data
    fs_cell *code;      // colon word's cells; a does> child's one cell; else null
    fs_word *first;     // a colon word's first cell (code[0].w): a call dispatches on it without waiting for code
    fs_word *newer;     // next newer word, null for the newest
    fs_word *older;     // next older word, null for the oldest
    fs_word *voc;       // vocabulary word; null = global
    uint32_t cell;      // pool index of the word's ref cell, 0 none
    uint32_t item;      // hash item filed for this word, 0 none
    fs_handle handle;   // id in the handle table
    uint32_t deleted;   // 1 once deleted (kept only for code that may still run)
};

struct fs_dict {
    int32_t count;      // holders; 1 after creation
    int32_t attached;   // set once attached to another system
    fs_word *newest;    // head of the list
    mh_table *hash;
    fs_word *graveyard; // deleted words, freed with the dictionary (linked through older)
};

// --- life
fs_dict *dict_create(uint32_t hash_size);  // null when out of memory
fs_dict *dict_attach(fs_dict *d);          // count + 1, marked attached
int dict_release(fs_dict *d);              // count - 1; at 0 frees every word and the table
int32_t dict_refcount(const fs_dict *d);
int32_t dict_attached(const fs_dict *d);

// --- words
fs_word *dict_add_word(fs_dict *d, const char *name, fs_word *voc, uint32_t flags);  // null when out of memory
fs_word *dict_get(const fs_dict *d, const char *text, size_t length, const fs_word *voc);  // by hash
fs_word *dict_get1(const fs_dict *d, const char *text, size_t length, const fs_word *voc);  // linear, skips hidden
fs_word *dict_get_linear(const fs_dict *d, const char *text, size_t length, const fs_word *voc);
int dict_del(fs_dict *d, fs_word *w);     // 1; 0 for null
int dict_forget(fs_dict *d, fs_word *w);  // w and every newer word; 1, 0 on failure
int dict_destroy_word(fs_dict *d, fs_word *w);  // delete and free at once: only for words nothing can be running
void dict_set_exec(fs_word *w, fs_native exec, int32_t op);
void dict_set_code(fs_word *w, fs_cell *code);
void dict_set_flags(fs_word *w, uint32_t flags);
uint32_t dict_get_flags(const fs_word *w);
const char *dict_get_name(const fs_word *w);
void dict_set_name(fs_word *w, const char *name);  // re-files the word under the new name (null: none)
fs_dict *dict_get_word_dict(const fs_word *w);
fs_value *dict_value(fs_word *w);
fs_word *dict_get_next(const fs_word *w);  // next older
fs_word *dict_get_prev(const fs_word *w);  // next newer
fs_word *dict_get_last(const fs_dict *d);  // newest visible
fs_word *dict_get_first(const fs_dict *d); // oldest visible
bool dict_is_colon(const fs_word *w);      // has threaded code of its own (ENTER)

// --- dumps
void dict_dump_hash_stats(fs_dict *d);
void dict_dump_hash_table(fs_dict *d);
void dict_rehash_table(fs_dict *d);  // does nothing

// --- word handles for game records
fs_handle fs_word_to_handle(const fs_word *w);   // 0 for null
fs_word *fs_handle_to_word(fs_handle h);         // null when stale, 0, or a colon word still being compiled
uint32_t fs_handle_live();                       // slots in use, for leak checks
