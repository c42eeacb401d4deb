/*
 * Keeps a ring of recent error contexts and turns fatal signals into either a jump back to a
 * recovery point or a logged death. A fault first freezes the ring through last_signal, so the
 * entries leading up to it survive until error_init_log clears both. The crash path writes with
 * plain write calls, because it runs inside a signal handler.
 */
#include "framework/core/error.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
// Zeroed at start-up and by error_init_log; lives until exit.
struct ErrLog {
    uint32_t index;
    ERROR_CONTEXT ring[ERROR_LOG_SIZE];
};
ErrLog err_log;
volatile sig_atomic_t last_signal = 0;
}  // namespace

ERROR_CONTEXT *error_log_context(const char *file, const char *function, int line, int code, const char *text) {
    // After a fault the log keeps what it held at the fault.
    if (last_signal) return &err_log.ring[err_log.index % ERROR_LOG_SIZE];
    // A slot with code 0 counts as free and is reused. Logging codes 5, 0, 7 into an empty ring
    // puts 5 in slot 0 and 0 in slot 1, which 7 then overwrites.
    if (err_log.ring[err_log.index % ERROR_LOG_SIZE].code != 0) err_log.index++;
    ERROR_CONTEXT *e = &err_log.ring[err_log.index % ERROR_LOG_SIZE];
    // Only the pointers are kept, so the strings must outlive the entry; literals do.
    e->file = file;
    e->function = function;
    e->line = line;
    e->code = code;
    e->text = text;
    return e;
}

// Counts back from the newest entry, n 0: with index 5, n 2 reads entry 3, taken modulo the ring
// size.
ERROR_CONTEXT *error_context_at(uint32_t n) {
    if (n >= ERROR_LOG_SIZE) return nullptr;
    return &err_log.ring[(err_log.index - n) % ERROR_LOG_SIZE];
}

uint32_t error_log_count() { return err_log.index; }

uint32_t error_log_backup(uint32_t n) {
    // Moves the index only; the entries stepped over keep their contents until they are
    // overwritten.
    err_log.index -= n;
    return err_log.index;
}

// Drops the newest entry only when it carries this code. The returned entry stays readable until
// later logging reuses its slot.
ERROR_CONTEXT *error_log_backup_if(int code) {
    ERROR_CONTEXT *e = &err_log.ring[err_log.index % ERROR_LOG_SIZE];
    if (e->code != code) return nullptr;
    err_log.index--;
    return e;
}

void error_init_log() {
    err_log.index = 0;
    for (auto &e : err_log.ring) e = ERROR_CONTEXT{};
    // Also lifts the freeze, so logging works again after a recovery.
    last_signal = 0;
}

void error_clear_log() { error_init_log(); }

void error_log_freeze(int signal_number) { last_signal = signal_number; }

int error_last_signal() { return last_signal; }

// --- crash recovery
//
// Only the main thread's faults jump back: the recovery point lies on its stack.
// A fault anywhere else, or a third one with no completed tick since the first,
// writes the log and lets the signal's default action end the process.

sigjmp_buf error_jumpenv_buffer;

namespace {
constexpr int fault_signals[] = {SIGSEGV, SIGFPE, SIGABRT, SIGILL};
constexpr int FAULTS_IN_A_ROW = 3;

STATE *handler_state = nullptr;
volatile sig_atomic_t fault_streak = 0;
volatile sig_atomic_t recovery_armed = 0;
volatile pid_t main_tid = 0;
ERROR_LOG_WRITER log_writer = nullptr;
bool alt_stack_set = false;
alignas(16) char alt_stack[64 * 1024];  // room for the handler when the fault is a stack overflow

const char *signal_name(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGILL: return "SIGILL";
    default: return "signal";
    }
}

// Async-signal-safe output helpers.
void put(int fd, const char *s) {
    if (!s) s = "";
    size_t n = 0;
    while (s[n]) ++n;
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        // An error or a zero-length write gives up rather than looping forever in the handler.
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void put_int(int fd, long v) {
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = 0;
    bool neg = v < 0;
    // Negating as unsigned keeps the lowest long from overflowing.
    unsigned long u = neg ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        // The do loop prints 0 as one digit, and the i > 1 bound keeps a cell for the sign.
        u /= 10;
    } while (u && i > 1);
    if (neg) buf[--i] = '-';
    put(fd, buf + i);
}

[[noreturn]] void die_with(int sig) {
    if (log_writer) log_writer(sig);
    else error_write_log_fd(STDERR_FILENO, sig);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    // The default action must be back before raise, or the signal would enter crash_handler again.
    // Dying by the signal itself lets the parent process see the true cause.
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Reached only if raise did not end the process; SIGSEGV, 11 on Linux, would give status 139.
    _exit(128 + sig);
}

void crash_handler(int sig) {
    last_signal = sig;  // freezes the context log as it was at the fault
    if (!recovery_armed || gettid() != main_tid) die_with(sig);
    fault_streak = fault_streak + 1;
    // The first two faults in a row jump back and the third ends the process, so a fault that
    // keeps recurring cannot loop endlessly.
    if (fault_streak >= FAULTS_IN_A_ROW) die_with(sig);
    siglongjmp(error_jumpenv_buffer, 1);
}
}  // namespace

// Run this on the main thread with error_jumpenv_buffer already filled by sigsetjmp, since faults
// jump there once recovery is armed. The alternate stack also belongs to the calling thread alone.
void error_setup_signals() {
    main_tid = gettid();
    if (!alt_stack_set) {
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_sp = alt_stack;
        ss.ss_size = sizeof alt_stack;
        alt_stack_set = sigaltstack(&ss, nullptr) == 0;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = crash_handler;
    sigemptyset(&sa.sa_mask);
    // The handler may leave by a jump instead of returning; SA_NODEFER keeps its signal unblocked,
    // so the next fault still reaches it.
    sa.sa_flags = SA_NODEFER | SA_ONSTACK;
    for (int sig : fault_signals) sigaction(sig, &sa, nullptr);
    recovery_armed = 1;
}

void error_set_handler_state(STATE *s) { handler_state = s; }
STATE *error_handler_state() { return handler_state; }

// Takes the same jump as a fault but neither freezes the log nor adds to the streak.
void error_return_to_recovery_point() {
    CHECK_OR_RETURN(recovery_armed);
    siglongjmp(error_jumpenv_buffer, 1);
}

void error_fault_streak_clear() { fault_streak = 0; }

// The writer runs inside the signal handler, so it may use only async-signal-safe calls. Null
// selects the stderr output.
void error_set_log_writer(ERROR_LOG_WRITER writer) { log_writer = writer; }

void error_write_log_fd(int fd, int signal_number) {
    put(fd, "\n** fault: ");
    put(fd, signal_name(signal_number));
    put(fd, " (");
    put_int(fd, signal_number);
    put(fd, ")\n");
    for (uint32_t n = 0; n < ERROR_LOG_SIZE; ++n) {
        const ERROR_CONTEXT *e = error_context_at(n);
        // Slots never filled have no file and are skipped; the rest come out newest first.
        if (!e || !e->file) continue;
        put(fd, "  ");
        put(fd, e->file);
        put(fd, ":");
        put_int(fd, e->line);
        put(fd, " ");
        put(fd, e->function);
        put(fd, " code ");
        put_int(fd, e->code);
        if (e->text) {
            put(fd, ": ");
            put(fd, e->text);
        }
        put(fd, "\n");
    }
}
