// What the script system needs from its host: console output, the text-pad
// echo, bleeps, clocks and abort reports. The game fills one in; tests use a
// capturing one. Every hook may be null (a plain default is used).
#pragma once
#include <cstdarg>
#include "forth/ftypes.h"

enum { FS_BLEEP_WARN = 0, FS_BLEEP_ERROR = 1, FS_BLEEP_BUZZ = 2 };

struct ForthHost {
    void *user;                                                   // passed to every hook
    void (*console_write)(void *user, const char *text, size_t length);  // default: stdout
    void (*textpad_write)(void *user, const char *text, size_t length);  // only while echo is on
    int (*textpad_echo)(void *user);                              // non-zero while printing also goes to the pad
    void (*bleep)(void *user, int kind);                          // FS_BLEEP_ request for the next frame
    int32_t (*zov_ticks)(void *user);                             // engine tick counter
    int32_t (*game_ticks)(void *user);                            // mission tick counter
    double (*seconds)(void *user);                                // seconds since engine start
    int (*moon_phase)(void *user, int year, int year_day);        // 0..7; null: the library computes it
    void (*open_url)(void *user, const char *url);
    // Reports a script abort (message already formatted). Default: console
    // "\363ERROR: " and the message.
    void (*abort_report)(void *user, fs_system *sys, const char *message);
    // Non-zero when the program is asked to end: the running script is
    // aborted ("script interrupted"). Asked every 50 ms while a script runs.
    int (*interrupted)(void *user);
};

void fs_set_host(fs_system *sys, const ForthHost *host);  // null: defaults; the host must outlive the system
const ForthHost *fs_get_host(const fs_system *sys);

// --- printing (console, and the text pad while the echo is on). Script text
// goes in as data, never as a format.
void fs_host_write(fs_system *sys, const char *text, size_t length);
void fs_host_puts(fs_system *sys, const char *text);
void fs_host_printf(fs_system *sys, const char *format, ...) __attribute__((format(printf, 2, 3)));
void fs_host_bleep(fs_system *sys, int kind);
int32_t fs_host_zov_ticks(fs_system *sys);
int32_t fs_host_game_ticks(fs_system *sys);
double fs_host_seconds(fs_system *sys);

// Aborts the running script: requests the error bleep, formats the message
// (up to about 8 KB), hands it to the host's report and, while running,
// raises "user" (-100). Outside a run it returns 0.
int fs_host_abort(fs_system *sys, const char *format, ...) __attribute__((format(printf, 2, 3)));
int fs_host_vabort(fs_system *sys, const char *format, va_list args);
