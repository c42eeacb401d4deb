// Raw field words over game records, printing of values and stacks, the call
// trace and the user-type check of the standard word library.
#pragma once
#include "forth/fsystem.h"

// User indexes (type 10 + n) that may carry a record size and a printer.
enum { FORTH_USER_TYPES = 64 };

// --- what the host tells the field words about its records (lives until exit)
void forth_fields_reset();                              // forgets every size and printer
void forth_set_record_size(int32_t n, int32_t bytes);  // 0: unknown, field words refuse the type
int32_t forth_get_record_size(int32_t n);
// A record of type n the field words may still reach (a stale tile is refused
// with "NULL TILE"); none set: every non-null record passes.
typedef int (*forth_record_check)(const void *record);
void forth_set_record_check(int32_t n, forth_record_check fn);
// Told the address of each field a store word wrote into a record of type n.
typedef void (*forth_record_stored)(const void *field);
void forth_set_record_stored(int32_t n, forth_record_stored fn);
// Prints a user value whose record is set (the game's thing and character forms).
typedef void (*forth_user_printer)(fs_system *sys, int32_t type, void *record);
void forth_set_user_printer(int32_t n, forth_user_printer fn);

// --- names and printing (console, and the text pad while it echoes)
const char *forth_usertype_name(fs_system *sys, int32_t type);  // "thing" ... or the core type name
void forth_show_stack(fs_system *sys);                          // .s
void forth_show_return_stack(fs_system *sys);                   // the same trace for the host
// Both for an error report: a text past FORTH_REPORT_TEXT_MAX bytes shows only its
// beginning and its length, so a huge value cannot bury the report's reason.
constexpr size_t FORTH_REPORT_TEXT_MAX = 300;
void forth_report_stacks(fs_system *sys);

// --- words
void forth_word_typechk(fs_system *sys);  // typechk ( a n -- a ), registered by the host
// (the word table itself: forth_global_fields_words in src/forth_global.h)
