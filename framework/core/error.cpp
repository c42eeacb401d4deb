#include "framework/core/error.h"

#include <csignal>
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
    if (err_log.ring[err_log.index % ERROR_LOG_SIZE].code != 0) err_log.index++;
    ERROR_CONTEXT *e = &err_log.ring[err_log.index % ERROR_LOG_SIZE];
    e->file = file;
    e->function = function;
    e->line = line;
    e->code = code;
    e->text = text;
    return e;
}

ERROR_CONTEXT *error_context_at(uint32_t n) {
    if (n >= ERROR_LOG_SIZE) return nullptr;
    return &err_log.ring[(err_log.index - n) % ERROR_LOG_SIZE];
}

uint32_t error_log_count() { return err_log.index; }

uint32_t error_log_backup(uint32_t n) {
    err_log.index -= n;
    return err_log.index;
}

ERROR_CONTEXT *error_log_backup_if(int code) {
    ERROR_CONTEXT *e = &err_log.ring[err_log.index % ERROR_LOG_SIZE];
    if (e->code != code) return nullptr;
    err_log.index--;
    return e;
}

void error_init_log() {
    err_log.index = 0;
    for (auto &e : err_log.ring) e = ERROR_CONTEXT{};
    last_signal = 0;
}

void error_clear_log() { error_init_log(); }

void error_log_freeze(int signal_number) { last_signal = signal_number; }

int error_last_signal() { return last_signal; }
