// The script host: owns the game's one script system, boots it, evaluates
// text from the console, native code and files, runs the word handles that
// game records hold, delivers main events and reports script errors. Every
// native vocabulary registers through the system record made here and
// reports bad input through script_abort. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "forth/fsystem.h"

// Sizes of the game's system.
constexpr int32_t SCRIPT_DATA_STACK = 128;
constexpr int32_t SCRIPT_OTHER_STACKS = 128;  // return, control-flow and input stacks
constexpr int32_t SCRIPT_HASH_SLOTS = 4096;
constexpr int SCRIPT_TEXT_MAX = 8192;         // scriptf_do, script_abort
constexpr int SCRIPT_COMPILE_MAX = 264;       // script_compile_it
constexpr int SCRIPT_COMPILE_ONCE_MAX = 256;  // script_compile_it_once
constexpr int32_t SCRIPT_RUN_MS = 10000;      // a run (console line, handle, boot) longer than this is aborted: ample for a sanitizer build on a busy machine

// Results of a handle run that did not run.
constexpr int SCRIPT_NULL_HANDLE = -1000;
constexpr int SCRIPT_NOT_BOOTED = -1001;

// --- life
int script_init();   // boots or reboots; 0, or the code of a system that could not be built
void script_exit();  // frees the current system and every one a reboot retired
void script_reset(); // tests: as script_exit, and back to "never booted" with the prompt on
fs_system *script_get_sys();
int script_is_compiling();

// --- evaluation (0 when nothing ran, or when nested into a running script)
int script_do_input(const char *text);          // prompt flag unchanged
int script_do(const char *text);                // no prompt for this text
int scriptf_do(const char *format, ...) __attribute__((format(printf, 1, 2)));  // at most 8,191 bytes, else refused
int script_inner_eval(const char *text);        // while running: only queued as the next input
int script_compile_it(const char *name, const char *body);       // ": name body ; "
int script_compile_it_once(const char *name, const char *body);  // refused when the name exists on top of the search order

// --- word handles
fs_handle script_find_word_handle(const char *name);  // top of the search order only; 0 when missing
int script_do_handle(fs_handle handle);        // -1000 null, -1001 before boot, 0 nested, else the run's result
int script_do_handle_clean(fs_handle handle);  // the same, then the data stack emptied
int script_do_event(int32_t event);            // the main-event word, then every character's modifiers and word
void script_set_event_tap(void (*tap)(int32_t event));  // tests: called with each event first; null for none

// --- results and errors
void script_handle_result(fs_system *sys, int result);  // report, prompt, error handle, console, log
int script_abort(const char *format, ...) __attribute__((format(printf, 1, 2)));  // raises "user" while running, else 0
const char *script_last_abort();  // the last abort's message in the run last started; "" for none
int script_prompt_enable(int flag);
void script_clear_err_state();
int32_t script_get_err_state();  // code of the last reported error, 0 none

// --- constants into the current definitions vocabulary
void script_register_const(int32_t value, const char *name);
void script_register_const_float(float value, const char *name);
void script_register_const_string(const char *text, const char *name);

// --- field accessors: "name!" ( value record -- ) and "name@" ( record -- value )
void script_reg_accessor_ex(const char *name, int32_t offset, char width, int32_t user, int32_t lo, int32_t hi);
void script_reg_accessor(const char *name, int32_t offset, char width, int32_t user);
// A vocabulary's accessors as a table: one row a field.
struct SCRIPT_ACCESSOR {
    const char *name;
    size_t offset;
    char width;              // of the offset word the pair compiles over
    int32_t lo = 0, hi = 0;  // the range the setter clamps to; both 0: none
};
void script_reg_accessors(const SCRIPT_ACCESSOR *rows, size_t count, int32_t user);
// The bodies the generator compiles for one field.
void script_accessor_text(int32_t offset, char width, int32_t user, int32_t lo, int32_t hi, std::string *setter,
                          std::string *getter);

// --- developer
void script_debug_reboot();  // tones and noise around a reboot

// --- console output of the vocabularies (console only, never the text pad)
void script_console_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// --- tools: every console text of the host and the scripts also goes here
// (afrun prints it to standard output); null stops it.
void script_set_console_tap(void (*tap)(const char *text, size_t length));
