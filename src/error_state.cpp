/*
 * Turns a fault caught by the engine into a log record, a switch back to the title and a dialog.
 * Two writers append to one log file: ordinary stdio code, which runs once the program has
 * recovered, and a raw-descriptor writer for faults that end the process, which uses only what was
 * prepared beforehand. error_state_init must run first, since it empties the context log,
 * registers the state and opens that descriptor. On a fault error_enter saves the context log,
 * switches state, builds the dialog from the same log and only then empties it.
 */
#include "src/error_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "src/main.h"
#include "src/main_title.h"
#include "src/game.h"
#include "src/sounds.h"
#include "src/main_tabs.h"
#include "src/cursor.h"
#include "src/main_services.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/cyoa.h"
#include "src/console.h"

// Used before their definitions below.
static void error_save_log();
static void show_error();

namespace {

constexpr int ERROR_TITLE_SIZE = 96;
// A longer dialog body is cut to 2047 characters and a terminator.
constexpr int ERROR_STRING_SIZE = 2048;
constexpr int DIALOG_CONTEXT_LINES = 6;
constexpr int GLOBAL_DELAY_TICKS = 180;

// Counts and texts live for the whole run; error_state_reset is for tests.
int error_total_count = 0;
int error_count = 0;
char error_title[ERROR_TITLE_SIZE];
char error_string[ERROR_STRING_SIZE];
int32_t banner_tick = -1;  // zov_ticks of the last banner error_append_logfile wrote
// Makes the first append write a banner whatever the tick is; without it a tick equal to the start
// value of banner_tick would get none.
bool banner_written = false;

// What the signal-path writer needs, prepared outside any handler.
int fault_fd = -1;
// Copied by open_fault_file, so the handler never has to call main_build_stamp.
char fault_stamp[64];
long fault_gmtoff = 0;  // seconds east of UTC when the file was opened

// Returns a pointer into path and allocates nothing, so the signal-path writer can use it too.
// "src/game.cpp" gives "game.cpp", and a path without a slash comes back whole. The path must not
// be null; the callers test e->file first.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// "<%04X> %d, %s, %s%s%s\n" for one entry, with a prefix before it.
int format_entry(char *out, size_t size, const char *prefix, const ERROR_CONTEXT *e) {
    return std::snprintf(out, size, "%s<%04X> %d, %s, %s%s%s\n", prefix, static_cast<unsigned>(e->code), e->line,
                         base_name(e->file), e->function ? e->function : "", e->text ? ": " : "",
                         e->text ? e->text : "");
}

void write_text(FILE *f, const char *text) {
    if (text) file_write(f, text, static_cast<int64_t>(std::strlen(text)));
}

void write_banner(FILE *f) {
    char banner[160];
    std::snprintf(banner, sizeof banner, "\n** VANTRELL %s\n** %s\n", main_build_stamp(), current_ascii_time());
    write_text(f, banner);
}

// --- the writer for faults that end the process: async-signal-safe only

struct SafeOut {
    int fd;
    // Measures the string itself and goes on after a partial write. An error or a zero return ends
    // the loop, so a dead descriptor cannot hang the handler. Null writes nothing, which covers
    // entries without a function name.
    void put(const char *s) {
        if (!s) return;
        size_t n = 0;
        while (s[n]) ++n;
        while (n > 0) {
            ssize_t w = ::write(fd, s, n);
            if (w <= 0) return;
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    // Fills the buffer from its end, lowest digit first, and pads with zeros up to min_digits. 31
    // in base 16 with four digits stores F, 1, 0, 0 backwards and prints 001F. Zero still prints
    // one digit, because the loop body runs before the test.
    void put_uint(unsigned long v, unsigned base, int min_digits) {
        char buf[32];
        int i = sizeof buf - 1;
        buf[i] = 0;
        do {
            buf[--i] = "0123456789ABCDEF"[v % base];
            v /= base;
            --min_digits;
        } while ((v || min_digits > 0) && i > 0);
        put(buf + i);
    }
    void put_int(long v) {
        if (v < 0) {
            put("-");
            // Negating in unsigned arithmetic keeps the magnitude of the smallest long, which has
            // no positive long counterpart.
            put_uint(0ul - static_cast<unsigned long>(v), 10, 1);
        } else {
            put_uint(static_cast<unsigned long>(v), 10, 1);
        }
    }
    // For clock fields, 7 printing as 07; v must not be negative, since the cast would turn it
    // into a huge number.
    void put2(int v) { put_uint(static_cast<unsigned long>(v), 10, 2); }
};

// The asctime text of the local time, from the offset saved at opening:
// localtime is not safe inside a handler.
void put_local_time(SafeOut &out) {
    // Starts with Thursday because day 0, 1970-01-01, was one.
    static const char days[7][4] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) {
        out.put("?");
        return;
    }
    long long t = static_cast<long long>(ts.tv_sec) + fault_gmtoff;
    // Rounds down for times before 1970 as well, so secs stays within 0 to 86399. For t = -1 the
    // day is -1 and secs is 86399, the last second of the day before.
    long long day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long secs = t - day * 86400;
    // Civil date from days since 1970-01-01.
    long long z = day + 719468;
    // Years are counted from 1 March here, which puts the leap day last, in eras of 400 years or
    // 146097 days. Day 0 gives z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, which
    // comes out as 1 January 1970.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close a March-based year, so they belong to the next calendar year.
    long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The second remainder lifts negative results: day -1 becomes 6, Wednesday.
    int wday = static_cast<int>(((day % 7) + 7) % 7);
    out.put(days[wday]);
    out.put(" ");
    out.put(months[month - 1]);
    out.put(mday < 10 ? "  " : " ");
    out.put_int(mday);
    out.put(" ");
    out.put2(static_cast<int>(secs / 3600));
    out.put(":");
    out.put2(static_cast<int>(secs / 60 % 60));
    out.put(":");
    out.put2(static_cast<int>(secs % 60));
    out.put(" ");
    out.put_int(static_cast<long>(year));
    out.put("\n");
}

// Writes the same layout as error_save_log, piece by piece, since snprintf and stdio must not be
// used in a signal handler. Entry 0 is the newest, so the list runs from newest to oldest.
void fault_log_writer(int) {
    if (fault_fd < 0) return;
    SafeOut out{fault_fd};
    out.put("\n** VANTRELL ");
    out.put(fault_stamp);
    out.put("\n** ");
    put_local_time(out);
    for (uint32_t n = 0; n < ERROR_LOG_SIZE; ++n) {
        const ERROR_CONTEXT *e = error_context_at(n);
        if (!e || !e->file) continue;
        out.put("<");
        out.put_uint(static_cast<unsigned>(e->code), 16, 4);
        out.put("> ");
        out.put_int(e->line);
        out.put(", ");
        out.put(base_name(e->file));
        out.put(", ");
        out.put(e->function);
        if (e->text) {
            out.put(": ");
            out.put(e->text);
        }
        out.put("\n");
    }
}

// Unhooks the writer before closing, so a fault in between cannot write to a closed descriptor.
// Resetting to -1 makes a second call harmless.
void close_fault_file() {
    error_set_log_writer(nullptr);
    if (fault_fd >= 0) ::close(fault_fd);
    fault_fd = -1;
}

void open_fault_file() {
    close_fault_file();
    main_strncpy(fault_stamp, main_build_stamp(), sizeof fault_stamp);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // Falls back to UTC when the local time cannot be worked out.
    fault_gmtoff = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    const char *path = file_save_path(error_log_name());
    if (!path || !*path) return;
    // O_APPEND sends each write to the current end of the file, which the stdio writers also
    // extend; O_CLOEXEC keeps the descriptor from programs started with exec.
    fault_fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fault_fd >= 0) error_set_log_writer(fault_log_writer);
}

// --- the entry

void build_dialog() {
    std::snprintf(error_title, sizeof error_title, "\363DEATH ERROR x%d: %s", error_total_count,
                  error_fault_name(error_last_signal()));
    int used = std::snprintf(error_string, sizeof error_string, "\364BUILD: %s\n\n", main_build_stamp());
    // Whatever entries exist, at most six, oldest first and the newest in green.
    int n = 0;
    // Counts from the newest entry and stops at the first empty one, unlike the log writers, which
    // skip empty entries and go on.
    while (n < DIALOG_CONTEXT_LINES) {
        const ERROR_CONTEXT *e = error_context_at(static_cast<uint32_t>(n));
        if (!e || !e->file) break;
        ++n;
    }
    for (int back = n - 1; back >= 0; --back) {
        // used grows by the length wanted, not the length stored. With 2000 used, a 100-character
        // entry stores 47 characters and moves used to 2100, so the next round stops here before
        // the size left could wrap around.
        if (used < 0 || used >= ERROR_STRING_SIZE - 1) break;
        const ERROR_CONTEXT *e = error_context_at(static_cast<uint32_t>(back));
        int w = format_entry(error_string + used, sizeof error_string - static_cast<size_t>(used),
                             back == 0 ? "\362" : "\361", e);
        if (w < 0) break;
        used += w;
    }
    error_string[ERROR_STRING_SIZE - 1] = 0;
}

void error_enter() {
    session.global_delay = GLOBAL_DELAY_TICKS;
    ++error_total_count;
    ++error_count;
    if (SYNTH_EFFECT_STATE *fx = sound_ruffle(500, 10, 1500)) fx->scale = 0.5f;
    // Saving and build_dialog both read the context log, so both must come before error_init_log;
    // the counts are raised first so the title includes this fault.
    error_save_log();
    main_state_reset_stack();
    state_switch(&main_state);  // the engine's own switch: the title's first entry runs
    game_fade(0);
    game_fade(-1);
    build_dialog();
    show_error();
    // Emptied last, so a later fault reports only what was recorded after this one.
    error_init_log();
}

}  // namespace

STATE error_state = {error_enter, nullptr, nullptr, nullptr};

void error_state_init() {
    error_init_log();
    error_set_handler_state(&error_state);
    open_fault_file();
}

// Leaves the context log and the registered state alone; error_state_init sets those up again and
// reopens the descriptor.
void error_state_reset() {
    close_fault_file();
    error_total_count = error_count = 0;
    error_title[0] = error_string[0] = 0;
    banner_tick = -1;
    banner_written = false;
}

// Returns one static buffer, rewritten on each call, so the pointer must not be freed.
const char *error_log_name() {
    static char name[96];
    std::snprintf(name, sizeof name, "kv2t_log_%s.txt", main_build_stamp());
    return name;
}

// Banner and one line per context entry
static void error_save_log() {
    // Writes its banner without touching banner_tick, so text appended later in the same tick may
    // still get a banner of its own. If the file cannot be opened, the dialog appears all the
    // same.
    FILE *f = file_open_save_append(error_log_name());
    if (!f) return;
    write_banner(f);
    char line[1024];
    for (uint32_t n = 0; n < ERROR_LOG_SIZE; ++n) {
        const ERROR_CONTEXT *e = error_context_at(n);
        if (!e || !e->file) continue;
        format_entry(line, sizeof line, "", e);
        write_text(f, line);
    }
    file_close(f);
}

// Opens and closes the file on every call, so nothing waits in a buffer between calls. Three
// reports in tick 500 share one banner, and one in tick 501 starts another.
void error_append_logfile(const char *text) {
    FILE *f = file_open_save_append(error_log_name());
    if (!f) return;
    int32_t now = zov_ticks.load();
    if (!banner_written || banner_tick != now) {
        write_banner(f);
        banner_tick = now;
        banner_written = true;
    }
    write_text(f, text);
    file_close(f);
}

void error_note_file(const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    console_write("%s\n", line);
    std::fprintf(stderr, "%s\n", line);
    // The bound is the room left beside the terminator: a 10-character line leaves 501, a full
    // 511-character line leaves 0 and stays as it is.
    std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
    error_append_logfile(line);
}

namespace {
// Works from error_title and error_string, which keep the last fault's text until the next one or
// a reset.
void show_again(CYOA_CHOICE *) { show_error(); }
}  // namespace

// Reopens the last error dialog (also its "Show again" choice)
static void show_error() {
    cyoa_just_ok(error_string);
    cyoa_add_choice();
    // This call and the next take no choice as argument, so they stay right behind the
    // cyoa_add_choice they belong to.
    cyoa_set_choice_text("Show again");
    cyoa_set_choice_func(show_again);
    cyoa_set_title(error_title);
}

int error_state_faults() { return error_total_count; }
const char *error_state_title() { return error_title; }
const char *error_state_text() { return error_string; }

const char *error_fault_name(int signal_number) {
    switch (signal_number) {
    case SIGILL: return "BAD CODE";
    case SIGFPE: return "BAD AT MATH";
    case SIGSEGV: return "SYCAY CODE";
    case SIGABRT: return "CHECK FAILED";
    default: return "UNKNOWN";
    }
}
