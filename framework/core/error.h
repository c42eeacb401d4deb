// Error context log and crash recovery.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>

struct STATE;

// One entry of the 4096-entry ring. The strings are the caller's static strings.
struct ERROR_CONTEXT {
    const char *file;      // recording source path, without extension
    const char *function;  // function name
    int32_t line;
    int32_t code;          // ERR_CODE_SURVIVED or ERR_CODE_FATAL
    const char *text;      // failed condition, may be null
};

enum { ERR_CODE_SURVIVED = 2989, ERR_CODE_FATAL = 57005 };
enum { ERROR_LOG_SIZE = 4096 };

// --- context log
ERROR_CONTEXT *error_log_context(const char *file, const char *function, int line, int code, const char *text);
ERROR_CONTEXT *error_context_at(uint32_t n);       // n steps back from the newest; null past 4095
uint32_t error_log_count();                         // the running index
uint32_t error_log_backup(uint32_t n);
ERROR_CONTEXT *error_log_backup_if(int code);
void error_init_log();
void error_clear_log();
void error_log_freeze(int signal_number);           // a caught fault freezes the log

// --- crash recovery (main thread only jumps; see error.cpp)
extern sigjmp_buf error_jumpenv_buffer;
void error_setup_signals();
void error_set_handler_state(STATE *s);
STATE *error_handler_state();
int error_last_signal();
void error_return_to_recovery_point();
// The main loop calls this after every completed tick: the three-faults-in-a-row count starts again.
void error_fault_streak_clear();
// Writes the log when a fault is not recovered (another thread, or three in a row), just before
// the process dies with the signal. Runs inside the signal handler. Null restores the default,
// which writes the context entries to stderr.
typedef void (*ERROR_LOG_WRITER)(int signal_number);
void error_set_log_writer(ERROR_LOG_WRITER writer);
void error_write_log_fd(int fd, int signal_number);  // async-signal-safe dump of the entries

namespace err_detail {
// Strips the extension from a repository-relative source path at compile time.
template <size_t N>
struct SrcName {
    char s[N]{};
    constexpr SrcName(const char (&f)[N]) {
        size_t end = N - 1;
        for (size_t i = 0; i + 1 < N; ++i)
            if (f[i] == '.') end = i;
            else if (f[i] == '/') end = N - 1;
        for (size_t i = 0; i < end; ++i) s[i] = f[i];
    }
};
}  // namespace err_detail

#define ERR_SRC_NAME                                                              \
    ([]() -> const char * {                                                       \
        static constexpr ::err_detail::SrcName<sizeof(__FILE__)> n_(__FILE__);    \
        return n_.s;                                                              \
    }())

// Records an entry for the calling function.
#define ERR_LOG(code, text) error_log_context(ERR_SRC_NAME, __func__, __LINE__, (code), (text))

// A failed check the caller survives: record it and return the neutral value given.
#define CHECK_OR_RETURN(cond, ...)                        \
    do {                                                  \
        if (!(cond)) {                                    \
            ERR_LOG(ERR_CODE_SURVIVED, #cond);            \
            return __VA_ARGS__;                           \
        }                                                 \
    } while (0)

// A fatal check: record it, then abort (the recovery loop catches SIGABRT).
#define CHECK_FATAL(cond)                                 \
    do {                                                  \
        if (!(cond)) {                                    \
            ERR_LOG(ERR_CODE_FATAL, #cond);               \
            ::abort();                                    \
        }                                                 \
    } while (0)
