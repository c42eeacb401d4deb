// The error screen's entry, its dialog and the log file: in this process with
// the fault signal frozen by hand, and in forked children through the real
// signal handlers (a recovered fault, and one on another thread).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "src/cyoa.h"
#include "src/error_state.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_title.h"
#include "src/sounds.h"
#include "src/main_services.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole log as raw bytes. The path is looked up on each call, so it follows the folder
// the fixture has set; a log that can't be opened reads as an empty string.
std::string read_log() {
    std::ifstream in(file_save_path(error_log_name()), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Entries as a module records them: the source path without extension.
void record(int n) {
    static const char *const functions[] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
    // Even entries are survived checks with a condition text, odd ones are fatal with none.
    // record(2) therefore yields f0 at 100 with "p != 0" and f1 at 101 without text. Past ten
    // entries the function names repeat while the numbers go on.
    for (int i = 0; i < n; ++i)
        error_log_context("src/zone/where", functions[i % 10], 100 + i, i % 2 ? ERR_CODE_FATAL : ERR_CODE_SURVIVED,
                          i % 2 ? nullptr : "p != 0");
}

// Gives each test its own per-user folder and a fresh error state, so fault counts and log
// contents start from nothing.
class ErrorStateTest : public testing::Test {
protected:
    // An empty old_appdata stands for both an unset and an empty variable; TearDown unsets it in
    // either case.
    std::string folder, old_appdata;
    void SetUp() override {
        if (const char *a = std::getenv("APPDATA")) old_appdata = a;
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/kv2t_errstate_XXXXXX";
        folder = mkdtemp(tmpl);
        setenv("APPDATA", folder.c_str(), 1);
        // Has to follow the change of APPDATA, as it does again in TearDown and in the child.
        wrapper_file_reset_paths();
        main_reset();
        report_kit_reset();
        state_init();
        error_state_reset();
        error_init_log();
        zov_ticks = 50;
    }
    void TearDown() override {
        error_state_reset();
        error_init_log();
        error_set_handler_state(nullptr);
        if (old_appdata.empty()) unsetenv("APPDATA");
        else setenv("APPDATA", old_appdata.c_str(), 1);
        wrapper_file_reset_paths();
        fs::remove_all(folder);
    }
    // What the recovery loop does after a fault, without the fault.
    static void enter_after(int signal_number) {
        // The signal number must be frozen first: the switch runs the error state's entry at once,
        // and that entry builds its title from it.
        error_log_freeze(signal_number);
        state_switch(&error_state);
    }
};

TEST_F(ErrorStateTest, FaultNamesByLinuxSignal) {
    const struct { int sig; const char *name; } rows[] = {
        {SIGILL, "BAD CODE"}, {SIGFPE, "BAD AT MATH"}, {SIGSEGV, "SYCAY CODE"}, {SIGABRT, "CHECK FAILED"},
        {SIGTERM, "UNKNOWN"}, {0, "UNKNOWN"},           {-3, "UNKNOWN"},
    };
    for (const auto &r : rows) EXPECT_STREQ(error_fault_name(r.sig), r.name) << r.sig;
}

TEST_F(ErrorStateTest, EntryLogsGoesToTheTitleAndOpensTheDialog) {
    // Eight entries are more than the six the dialog shows, so the dialog must drop 100 and 101
    // while the log still holds them.
    record(8);
    enter_after(SIGSEGV);

    EXPECT_EQ(session.global_delay, 180);
    EXPECT_EQ(error_state_faults(), 1);
    EXPECT_EQ(sound_last_claimed()->scale, 0.5f);
    EXPECT_EQ(sound_last_claimed()->freq, 500.0f);
    // The dialog lies over the title.
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    EXPECT_EQ(main_state_index(), 1);
    EXPECT_EQ(main_state_stack_bottom(), &main_state_reenter);
    EXPECT_EQ(error_context_at(0)->file, nullptr);  // emptied at the end

    // The colour bytes are octal because an octal escape ends after three digits; a hex escape
    // would swallow the D, E and A that follow.
    EXPECT_STREQ(error_state_title(), "\363DEATH ERROR x1: SYCAY CODE");
    std::string body = "\364BUILD: " + std::string(main_build_stamp()) + "\n\n";
    // For example, i = 2 gives "<0BAD> 102, where, f2: p != 0" and i = 7 gives "<DEAD> 107, where,
    // f7" with the newest entry's colour byte. Only the last part of the recorded path is shown.
    for (int i = 2; i < 8; ++i) {  // the last six, oldest first, the newest in green
        char line[128];
        std::snprintf(line, sizeof line, "%s<%s> %d, where, f%d%s\n", i == 7 ? "\362" : "\361",
                      i % 2 ? "DEAD" : "0BAD", 100 + i, i, i % 2 ? "" : ": p != 0");
        body += line;
    }
    EXPECT_EQ(std::string(error_state_text()), body);
    const CYOA_INFO &d = cyoa_info;
    EXPECT_EQ(std::string(d.text), body);
    EXPECT_STREQ(d.title, error_state_title());
    ASSERT_EQ(d.count, 2);
    EXPECT_STREQ(d.choices[0].text, "OK");
    EXPECT_STREQ(d.choices[1].text, "Show again");
    EXPECT_EQ(d.choices[0].func, nullptr);
    // Stops the test here if the callback is missing, since it is called further down.
    ASSERT_NE(d.choices[1].func, nullptr);

    // The log: one banner and every entry, newest first.
    const std::string log = read_log();
    // rfind with position 0 can match only at the very start, which makes this a "begins with"
    // test.
    EXPECT_EQ(log.rfind(std::string("\n** VANTRELL ") + main_build_stamp() + "\n** ", 0), 0u) << log;
    EXPECT_EQ(count_of(log, "** VANTRELL "), 1u);
    std::string lines;
    for (int i = 7; i >= 0; --i) {
        char line[128];
        std::snprintf(line, sizeof line, "<%s> %d, where, f%d%s\n", i % 2 ? "DEAD" : "0BAD", 100 + i, i,
                      i % 2 ? "" : ": p != 0");
        lines += line;
    }
    // Guards the subtraction below: with a shorter log the unsigned result would wrap and substr
    // would throw.
    ASSERT_GE(log.size(), lines.size());
    EXPECT_EQ(log.substr(log.size() - lines.size()), lines) << log;

    // "Show again" opens the same dialog once more.
    cyoa_set_title("");
    cyoa_info.choices[1].func(&cyoa_info.choices[1]);
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    EXPECT_EQ(main_state_index(), 1);  // the same dialog, refilled
    EXPECT_EQ(std::string(cyoa_info.text), body);
    EXPECT_STREQ(cyoa_info.title, "\363DEATH ERROR x1: SYCAY CODE");
}

TEST_F(ErrorStateTest, ASecondFaultCountsOnAndShowsTheFewEntriesSinceTheFirst) {
    record(3);
    enter_after(SIGSEGV);
    record(2);
    enter_after(SIGFPE);
    EXPECT_STREQ(error_state_title(), "\363DEATH ERROR x2: BAD AT MATH");
    const std::string body = error_state_text();
    // Each entry line opens with one "<", so this counts entries. Two, not five, shows that the
    // first fault's three are gone.
    EXPECT_EQ(count_of(body, "<"), 2u) << body;
    EXPECT_NE(body.find("\361<0BAD> 100, where, f0: p != 0\n\362<DEAD> 101, where, f1\n"), std::string::npos) << body;
    // The test leaves zov_ticks alone between the faults, yet each fault gets a banner of its own,
    // unlike the script reports below.
    EXPECT_EQ(count_of(read_log(), "** VANTRELL "), 2u);

    enter_after(SIGTERM);  // nothing recorded since: the build line only
    EXPECT_STREQ(error_state_title(), "\363DEATH ERROR x3: UNKNOWN");
    EXPECT_EQ(std::string(error_state_text()), "\364BUILD: " + std::string(main_build_stamp()) + "\n\n");
}

TEST_F(ErrorStateTest, ScriptReportsShareOneBannerATick) {
    zov_ticks = 7;
    error_append_logfile("first\n");
    error_append_logfile("second\n");
    zov_ticks = 8;
    error_append_logfile("third\n");
    const std::string log = read_log();
    EXPECT_EQ(count_of(log, "** VANTRELL "), 2u);
    // The first banner stands at offset 1, after the leading newline, so a search from 2 finds the
    // next one.
    const size_t second_banner = log.find("** VANTRELL ", 2);
    EXPECT_NE(log.find("first\nsecond\n"), std::string::npos);
    EXPECT_LT(log.find("second\n"), second_banner);
    EXPECT_GT(log.find("third\n"), second_banner);
    EXPECT_EQ(log.substr(log.size() - 6), "third\n");
}

TEST_F(ErrorStateTest, UnwritableLogStillShowsTheDialog) {
    fs::path log_path = file_save_path(error_log_name());
    // A directory can't be opened for writing whatever the user's rights, so the failure also
    // happens when the tests run as root.
    fs::create_directories(log_path);  // a folder where the file would be
    record(1);
    enter_after(SIGSEGV);
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    EXPECT_EQ(std::string(cyoa_info.text), error_state_text());
    error_append_logfile("lost\n");
    EXPECT_TRUE(fs::is_directory(log_path));
}

// --- the real handlers, in children

struct Child {
    // If the pipe can't be made, this 0 reads as a normal exit, and only the empty report or log
    // shows that no child ran.
    int status = 0;
    std::string report;
};

// Runs body in a child with the per-user folder given; what it writes to
// the pipe comes back.
Child run_child(const std::string &folder, void (*body)(int fd)) {
    Child c;
    int fds[2];
    if (pipe(fds) != 0) return c;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("APPDATA", folder.c_str(), 1);
        wrapper_file_reset_paths();
        // body is a plain function pointer, so a lambda passed here can't capture anything;
        // results come back through the descriptor or the log.
        body(fds[1]);
        // _exit skips the exit handlers and buffered output inherited from the test runner, which
        // would otherwise run or print twice.
        _exit(0);
    }
    // The parent must drop its own write end, or the read loop would never see end of file.
    // Reading before waitpid also keeps a child with much output from blocking on a full pipe.
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) c.report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &c.status, 0);
    return c;
}

// Ends each text with "|" so that the parent can tell them apart. The exit codes 90, 91 and 92
// mark a failed write, a raise that returned and a thread fault that was survived.
void say(int fd, const std::string &text) {
    std::string t = text + "|";
    if (write(fd, t.data(), t.size()) != static_cast<ssize_t>(t.size())) _exit(90);
}

TEST_F(ErrorStateTest, RecoveredFaultsInAChildReachTheScreenAndTheLog) {
    Child c = run_child(folder, [](int fd) {
        error_state_init();
        error_setup_signals();
        for (int round = 0; round < 2; ++round) {
            record(round + 1);
            // The 1 saves the signal mask. A signal is normally blocked while its handler runs, so
            // a jump out without restoring the mask could keep the second round's SIGSEGV from
            // being delivered. After the jump the result is nonzero and the branch is skipped.
            if (sigsetjmp(error_jumpenv_buffer, 1) == 0) {
                raise(SIGSEGV);
                _exit(91);
            }
            state_switch(error_handler_state());  // as the recovery loop does
            error_fault_streak_clear();
            say(fd, error_state_title());
        }
    });
    ASSERT_TRUE(WIFEXITED(c.status)) << c.status;
    EXPECT_EQ(WEXITSTATUS(c.status), 0);
    EXPECT_EQ(c.report, "\363DEATH ERROR x1: SYCAY CODE|\363DEATH ERROR x2: SYCAY CODE|");
    const std::string log = read_log();
    EXPECT_EQ(count_of(log, "** VANTRELL "), 2u);
    // Round one records entry 100 and round two records 100 and 101. Entries left over from the
    // first fault would raise the first count to three.
    EXPECT_EQ(count_of(log, "<0BAD> 100, where, f0: p != 0\n"), 2u) << log;
    EXPECT_EQ(count_of(log, "<DEAD> 101, where, f1\n"), 1u) << log;
}

TEST_F(ErrorStateTest, FaultOnAnotherThreadIsWrittenBeforeTheProcessDies) {
    Child c = run_child(folder, [](int) {
        error_state_init();
        error_setup_signals();
        record(2);
        // raise signals the calling thread, so the handler runs off the main thread, where no jump
        // buffer has been set. The join only holds the main thread until the process dies.
        std::thread([] { raise(SIGSEGV); }).join();
        _exit(92);
    });
    // The child must end by the signal itself and not by an exit code, so the handler may not
    // swallow the fault after writing the log.
    ASSERT_TRUE(WIFSIGNALED(c.status)) << c.status;
    EXPECT_EQ(WTERMSIG(c.status), SIGSEGV);
    const std::string log = read_log();
    EXPECT_EQ(log.rfind(std::string("\n** VANTRELL ") + main_build_stamp() + "\n** ", 0), 0u) << log;
    // The date line as asctime writes it: "Www Mmm dd hh:mm:ss yyyy".
    const size_t date = log.find("\n** ", 2) + 4;
    const std::string line = log.substr(date, log.find('\n', date) - date);
    EXPECT_EQ(line.size(), 24u) << line;
    // Compares only the weekday, month and day, ten characters, because the clock has moved on
    // since the child wrote the line.
    EXPECT_EQ(line.substr(0, 10), std::string(current_ascii_time()).substr(0, 10)) << line;
    EXPECT_NE(log.find("<DEAD> 101, where, f1\n<0BAD> 100, where, f0: p != 0\n"), std::string::npos) << log;
}

}  // namespace
