// Fault recovery, each case in a child process so the test binary keeps its own handlers.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/core/error.h"

namespace {
int report_fd = -1;

// Runs fn in a child; returns its wait status and what it wrote to report_fd.
int run_child(int (*fn)(), std::string *report) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        report_fd = fds[1];
        _exit(fn());
    }
    close(fds[1]);
    char buf[64];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) report->append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

void note(char c) {
    if (write(report_fd, &c, 1) != 1) _exit(90);
}

// A real access fault: writing into a read-only page.
void segfault() {
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int *>(page) = 1;
}

void fault(int k) {
    switch (k % 3) {
    case 0: segfault(); break;
    case 1: raise(SIGFPE); break;
    default: abort();
    }
}

void log_writer(int sig) { note(sig == SIGSEGV ? 'L' : 'l'); }

int faults_with_ticks_between() {
    static volatile int n = 0;
    if (sigsetjmp(error_jumpenv_buffer, 1)) note('r');
    error_setup_signals();
    if (n == 3) {
        if (error_last_signal() != SIGABRT) return 20;
        // The log stays as it was at the fault.
        uint32_t count = error_log_count();
        ERR_LOG(ERR_CODE_SURVIVED, "after the fault");
        return error_log_count() == count ? 0 : 21;
    }
    error_fault_streak_clear();  // a tick completed since the last fault
    int k = n;
    n = k + 1;
    fault(k);
    return 10;
}

int faults_in_a_row() {
    static volatile int n = 0;
    if (sigsetjmp(error_jumpenv_buffer, 1)) note('r');
    error_set_log_writer(log_writer);
    error_setup_signals();
    if (n >= 3) return 30;  // a third fault must not come back here
    int k = n;
    n = k + 1;
    fault(3 * k);  // three access faults
    return 10;
}

int fault_on_another_thread() {
    if (sigsetjmp(error_jumpenv_buffer, 1)) return 40;  // jumped onto the main stack: wrong
    error_set_log_writer(log_writer);
    error_setup_signals();
    std::thread t([] { raise(SIGSEGV); });
    t.join();
    return 41;
}
}  // namespace

TEST(Recovery, FaultsSeparatedByTicksAreAllRecovered) {
    std::string report;
    int status = run_child(faults_with_ticks_between, &report);
    ASSERT_TRUE(WIFEXITED(status)) << "child died by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report, "rrr");
}

TEST(Recovery, ThirdFaultInARowWritesTheLogAndEnds) {
    std::string report;
    int status = run_child(faults_in_a_row, &report);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(report, "rrL");  // two recoveries, then the log
}

TEST(Recovery, FaultOffTheMainThreadIsNotRecovered) {
    std::string report;
    int status = run_child(fault_on_another_thread, &report);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_EQ(report, "L");
}
