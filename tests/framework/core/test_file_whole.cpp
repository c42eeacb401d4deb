// Files written whole: the new text or the old one, never part of either, and
// never through a name someone else placed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "framework/core/file_whole.h"

namespace {

namespace fs = std::filesystem;

class FileWhole : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        std::string tmpl = std::string(testing::TempDir()) + "kv2t_whole_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code e;
        fs::remove_all(dir, e);
    }
    std::string at(const std::string &name) const { return dir + "/" + name; }
    void put(const std::string &name, const std::string &text, mode_t mode = 0644) const {
        std::ofstream(at(name), std::ios::binary) << text;
        chmod(at(name).c_str(), mode);
    }
    std::string get(const std::string &name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    mode_t mode(const std::string &name) const {
        struct stat st {};
        lstat(at(name).c_str(), &st);
        return st.st_mode & 07777;
    }
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto &e : fs::directory_iterator(dir)) out.insert(e.path().filename());
        return out;
    }
    int save(const std::string &name, const std::string &text, int flags = FILE_WHOLE_FOLLOW_LINK) const {
        return file_whole_save(at(name).c_str(), text.data(), text.size(), flags);
    }
    int append(const std::string &name, const std::string &text) const {
        return file_whole_append(at(name).c_str(), text.data(), text.size());
    }
};

// Runs f with the file-size limit at n bytes, so writes past it fail as on a full disk.
template <typename F>
int with_size_limit(rlim_t n, F f) {
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = n;
    setrlimit(RLIMIT_FSIZE, &small);
    int r = f();
    int e = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    errno = e;
    return r;
}

TEST_F(FileWhole, SaveReplacesKeepingTheModeAndLeavesNoTemporary) {
    EXPECT_EQ(save("new.txt", "fresh"), 0);
    EXPECT_EQ(get("new.txt"), "fresh");
    EXPECT_EQ(mode("new.txt"), 0644u);
    put("f.txt", "old", 0640);
    EXPECT_EQ(save("f.txt", "new text"), 0);
    EXPECT_EQ(get("f.txt"), "new text");
    EXPECT_EQ(mode("f.txt"), 0640u);  // not the temporary's 0600
    put("g.txt", "old", 0604);
    EXPECT_EQ(save("g.txt", ""), 0);
    EXPECT_EQ(get("g.txt"), "");
    EXPECT_EQ(mode("g.txt"), 0604u);
    EXPECT_EQ(names(), (std::set<std::string>{"new.txt", "f.txt", "g.txt"}));
}

// Every way a save can fail leaves the old file as it was and no temporary.
TEST_F(FileWhole, AFailedSaveKeepsTheOldFile) {
    put("f.txt", "old");
    put("ro.txt", "read only", 0444);
    fs::create_directory(at("folder"));
    const std::string big(8192, 'b');
    struct Row {
        const char *what, *name;
        int err;
        std::string text;
        rlim_t limit;  // 0: none
    } rows[] = {
        {"a full disk", "f.txt", EFBIG, big, 4096},
        {"a read-only file, even to a privileged process", "ro.txt", EACCES, "x", 0},
        {"a folder under the name", "folder", EISDIR, "x", 0},
        {"a missing folder", "none/f.txt", ENOENT, "x", 0},
        {"a temporary's name too long", nullptr, ENAMETOOLONG, "x", 0},
    };
    const std::string long_name(252, 'n');  // fits, its temporary (11 more) does not
    put(long_name, "long");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string name = r.name ? r.name : long_name;
        errno = 0;
        int got = r.limit ? with_size_limit(r.limit, [&] { return save(name, r.text); }) : save(name, r.text);
        EXPECT_EQ(got, -1);
        EXPECT_EQ(errno, r.err);
    }
    EXPECT_EQ(get("f.txt"), "old");
    EXPECT_EQ(get("ro.txt"), "read only");
    EXPECT_EQ(mode("ro.txt"), 0444u);
    EXPECT_EQ(get(long_name), "long");
    EXPECT_EQ(names(), (std::set<std::string>{"f.txt", "ro.txt", "folder", long_name}));
}

// A link placed where a temporary of a fixed name would go is never written
// through; a linked target is replaced where it really lives and the link stays.
TEST_F(FileWhole, LinksAreFollowedToTheRealFileOrRefused) {
    fs::create_directory(at("elsewhere"));
    put("elsewhere/real.txt", "old", 0640);
    put("elsewhere/victim", "victim");
    fs::create_symlink(at("elsewhere/real.txt"), at("link.txt"));
    fs::create_symlink(at("elsewhere/victim"), at("link.txt.tmp"));
    EXPECT_EQ(save("link.txt", "new"), 0);
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_EQ(get("elsewhere/real.txt"), "new");
    EXPECT_EQ(mode("elsewhere/real.txt"), 0640u);
    EXPECT_EQ(get("elsewhere/victim"), "victim");
    EXPECT_EQ(names(), (std::set<std::string>{"elsewhere", "link.txt", "link.txt.tmp"}));

    errno = 0;
    EXPECT_EQ(save("link.txt", "again", FILE_WHOLE_REFUSE_LINK), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(get("elsewhere/real.txt"), "new");
    fs::create_symlink(at("elsewhere/gone"), at("dangling"));
    EXPECT_EQ(save("dangling", "x"), -1);
    EXPECT_FALSE(fs::exists(at("elsewhere/gone")));
}

TEST_F(FileWhole, AppendIsAllOrNothing) {
    put("f.txt", "abc");
    EXPECT_EQ(append("f.txt", "def"), 0);
    EXPECT_EQ(append("new.txt", "x"), 0);
    EXPECT_EQ(get("f.txt"), "abcdef");
    EXPECT_EQ(get("new.txt"), "x");

    const std::string big(8192, 'b');
    errno = 0;
    EXPECT_EQ(with_size_limit(4096, [&] { return append("f.txt", big); }), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(get("f.txt"), "abcdef");  // what did go in is cut off again
    EXPECT_EQ(with_size_limit(4096, [&] { return append("made.txt", big); }), -1);
    EXPECT_FALSE(fs::exists(at("made.txt")));  // a file the failed append made is gone too

    put("ro.txt", "ro", 0444);
    errno = 0;
    EXPECT_EQ(append("ro.txt", "more"), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(get("ro.txt"), "ro");
    fs::create_symlink(at("f.txt"), at("link.txt"));
    errno = 0;
    EXPECT_EQ(append("link.txt", "more"), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(get("f.txt"), "abcdef");
    ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
    EXPECT_EQ(append("fifo", "x"), -1);  // refused, and without waiting for a reader
}

// Writers of one file at once, each its own process: every append that
// answered 0 is in the file, once, and each writer's lines in its own order.
TEST_F(FileWhole, AppendsFromManyProcessesAtOnceAreAllKept) {
    constexpr int WRITERS = 8;
    const char *count = std::getenv("KV2T_TEST_APPENDS");  // fewer, for a run repeated under load
    const int appends = count ? std::atoi(count) : 200;
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t pids[WRITERS];
    for (int w = 0; w < WRITERS; ++w) {
        pids[w] = fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
            }  // all start once the gate closes
            int failed = 0;
            for (int j = 0; j < appends; ++j)
                failed += append("shared.txt", std::to_string(w) + " " + std::to_string(j) + "\n") != 0;
            _exit(failed ? 1 : 0);
        }
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : pids) {
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    std::istringstream lines(get("shared.txt"));
    int next[WRITERS] = {}, total = 0;
    for (int w, j; lines >> w >> j; ++total) {
        ASSERT_TRUE(w >= 0 && w < WRITERS) << w;
        EXPECT_EQ(j, next[w]) << "writer " << w;
        next[w] = j + 1;
    }
    EXPECT_EQ(total, WRITERS * appends);
    EXPECT_EQ(names(), std::set<std::string>{"shared.txt"});
}

// A writer killed in the middle (here by the file-size signal, part of the text
// written) leaves the old file, or no file, and never part of its text.
TEST_F(FileWhole, AKillDuringAWriteLeavesTheOldFileWhole) {
    const std::string big(8192, 'b');
    const struct {
        const char *what, *name;
        bool append;
    } rows[] = {
        {"append", "f.txt", true},
        {"append to a new file", "made.txt", true},
        {"save", "f.txt", false},
        {"save of a new file", "made.txt", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        put("f.txt", "abc");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_DFL);
            struct rlimit small {};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            if (r.append) append(r.name, big);
            else save(r.name, big);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(get("f.txt"), "abc");
        EXPECT_FALSE(fs::exists(at("made.txt")));
        for (const std::string &n : names()) {  // the old file, and the killed writer's temporary
            if (n == "f.txt") continue;
            EXPECT_EQ(n.rfind(std::string(r.name) + ".tmp-", 0), 0u) << n;
            fs::remove(at(n));
        }
    }
}

// A new file gets 0666 less the umask, whichever writer makes it; an old file
// keeps its own mode.
TEST_F(FileWhole, NewFilesFollowTheUmaskOldOnesKeepTheirMode) {
    for (mode_t mask : {022, 077, 002, 0277}) {
        SCOPED_TRACE(mask);
        const mode_t was = umask(mask);
        EXPECT_EQ(save("saved.txt", "s"), 0);
        EXPECT_EQ(append("appended.txt", "a"), 0);
        put("old.txt", "o", 0640);
        put("old2.txt", "o", 0604);
        EXPECT_EQ(save("old.txt", "new"), 0);
        EXPECT_EQ(append("old2.txt", "more"), 0);
        umask(was);
        EXPECT_EQ(mode("saved.txt"), 0666u & ~mask);
        EXPECT_EQ(mode("appended.txt"), 0666u & ~mask);
        EXPECT_EQ(mode("old.txt"), 0640u);
        EXPECT_EQ(mode("old2.txt"), 0604u);
        EXPECT_EQ(get("old2.txt"), "omore");
        for (const char *n : {"saved.txt", "appended.txt", "old.txt", "old2.txt"}) fs::remove(at(n));
    }
}

// The system alone refuses an unprivileged writer: the same answer either way.
TEST_F(FileWhole, AnUnprivilegedProcessIsRefusedAReadOnlyFileToo) {
    const passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root to become nobody";
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    put("ro.txt", "read only", 0444);
    ASSERT_EQ(chown(at("ro.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(2);
        errno = 0;
        bool refused = save("ro.txt", "new") == -1 && errno == EACCES;
        errno = 0;
        refused = refused && append("ro.txt", "new") == -1 && errno == EACCES;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(get("ro.txt"), "read only");
    EXPECT_EQ(names(), (std::set<std::string>{"ro.txt"}));
}

TEST_F(FileWhole, StrayTemporariesOlderThanTheProcessGo) {
    fs::create_directories(at("sub/deeper"));
    const char *stray[] = {"f.txt.tmp-Ab12Cd", "sub/g.tmp-zzzzzz", "sub/deeper/h.tmp-000000"};
    const char *kept[] = {"f.txt", "f.txt.tmp", "f.txt.tmp-abc", "f.txt.tmp-abcdefg", "x.tmp-ab_cde", "mine.tmp-ABCDEF/"};
    for (const char *n : stray) put(n, "half");
    for (const char *n : kept) {
        if (std::string(n).back() == '/') fs::create_directory(at(n));
        else put(n, "keep");
    }
    fs::create_symlink(at("f.txt"), at("link.tmp-abcdef"));  // a link is not a temporary of ours
    put("new.txt.tmp-Zz9Zz9", "being written");  // another running copy's save
    // the times are set, as a file system's clock may run coarser than the process's
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    auto stamp = [&](const std::string &name, long shift) {
        timespec t[2] = {before, before};
        t[0].tv_sec += shift;
        t[1].tv_sec += shift;
        ASSERT_EQ(utimensat(AT_FDCWD, at(name).c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << name;
    };
    for (const char *n : stray) stamp(n, -100);
    for (const char *n : kept) stamp(n, -100);
    stamp("new.txt.tmp-Zz9Zz9", 0);  // not older than the start
    EXPECT_EQ(file_whole_remove_strays(dir.c_str(), nullptr, &before, 0), 1);  // this folder only
    EXPECT_FALSE(fs::exists(at("f.txt.tmp-Ab12Cd")));
    EXPECT_TRUE(fs::exists(at("sub/g.tmp-zzzzzz")));
    EXPECT_EQ(file_whole_remove_strays(dir.c_str(), "other", &before, 4), 0);  // only that name's own
    EXPECT_EQ(file_whole_remove_strays(dir.c_str(), nullptr, &before, 4), 2);
    for (const char *n : stray) EXPECT_FALSE(fs::exists(at(n))) << n;
    for (const char *n : kept) EXPECT_TRUE(fs::exists(at(n))) << n;
    EXPECT_TRUE(fs::is_symlink(at("link.tmp-abcdef")));
    EXPECT_EQ(get("new.txt.tmp-Zz9Zz9"), "being written");
    const timespec *start = file_whole_process_start();
    EXPECT_TRUE(start->tv_sec < before.tv_sec || (start->tv_sec == before.tv_sec && start->tv_nsec <= before.tv_nsec));
}

}  // namespace
