// The error screen and the log file. A fault that jumps back to the recovery
// point lands on error_state: its entry writes the context log to the per-user
// log file, returns to the title and opens a dialog naming the fault. The
// script host appends its error reports to the same file.
#pragma once

struct STATE;

extern STATE error_state;  // enter only: the entry itself moves on to the title

// --- life
void error_state_init();   // empties the context log, registers error_state, opens the fault writer's file
void error_state_reset();  // tests: counts, texts and the banner tick as at start-up; the writer closed

// --- the log file "kv2t_log_<build stamp>.txt" in the per-user folder, opened for appending
void error_append_logfile(const char *text);  // banner once per tick, then the text
const char *error_log_name();                 // the file name, without the folder
// A file that could not be read or written, said where a player sees it: the
// console, stderr and the log file, one line each.
void error_note_file(const char *format, ...) __attribute__((format(printf, 1, 2)));

// --- what the entry made
int error_state_faults();         // faults caught since start-up
const char *error_state_title();  // the dialog's title
const char *error_state_text();   // the dialog's body
const char *error_fault_name(int signal_number);  // "SYCAY CODE" for SIGSEGV, ...
