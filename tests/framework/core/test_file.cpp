/*
 * Checks where the file layer puts a program's folders, which names it refuses, how values are
 * read and written, and how failures come back. A fixture points APPDATA at a new temporary folder
 * before each test and clears the remembered paths and the driver. Those paths are built once, so
 * a test that changes the environment calls wrapper_file_reset_paths before it asks for a folder
 * again. The driver and the fault plan are global state: a test may swap or set them, and must
 * leave no plan running over operations meant to succeed.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"

namespace {

// Asks the system through stat, not through the file layer, so the answer does not rest on the
// code under test. A missing path gives false.
bool is_dir(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True for a folder as well as a file. stat follows links, so a link whose target is gone counts
// as absent.
bool exists(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Keeps one environment variable as it was and puts it back afterwards.
struct SavedEnv {
    std::string name, value;
    // Tells an unset variable from one set to an empty string, since value is empty in both cases.
    bool had;
    explicit SavedEnv(const char *n) : name(n) {
        // The text getenv returns may change with a later setenv, so it is copied into value at
        // once.
        const char *v = getenv(n);
        had = v != nullptr;
        if (v) value = v;
    }
    ~SavedEnv() {
        if (had) setenv(name.c_str(), value.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Each test gets a fresh per-user folder of its own.
class Files : public testing::Test {
  protected:
    // Built with the fixture object, before SetUp changes APPDATA, and destroyed after TearDown,
    // so the tests' own changes are undone last.
    SavedEnv appdata{"APPDATA"}, xdg{"XDG_DATA_HOME"}, home{"HOME"};
    std::string root;

    void SetUp() override {
        std::string tmpl = std::string(testing::TempDir()) + "kv2t_files_XXXXXX";
        // mkdtemp writes the chosen name over the XXXXXX in place, so tmpl holds the real folder
        // only after this call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        setenv("APPDATA", root.c_str(), 1);
        zov_set_app_name("KV2T");
        wrapper_file_reset_paths();
        file_reset_driver();
        error_init_log();
    }
    void TearDown() override {
        wrapper_file_reset_paths();
        file_reset_driver();
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // The expected save folder, spelled out from root rather than asked of the code under test. It
    // ends in a slash, so names can be appended directly.
    std::string save() const { return root + "/.quelbrisk/KV2T/"; }
};

TEST_F(Files, FoldersAreMadeBelowAppdata) {
    EXPECT_EQ(std::string(wrapper_file_save_path()), save());
    EXPECT_EQ(std::string(wrapper_file_temp_path()), save() + "temp/");
    EXPECT_EQ(std::string(wrapper_file_doc_path()), save() + "doc/");
    EXPECT_STREQ(wrapper_file_data_path(), "./");
    for (const char *sub : {"", "temp/", "doc/"}) EXPECT_TRUE(is_dir(save() + sub)) << sub;

    // Built once: a changed environment is not seen until a reset.
    setenv("APPDATA", "/nonexistent", 1);
    // A rebuilt path would begin with /nonexistent, so equality with the old one shows that the
    // remembered path was returned.
    EXPECT_EQ(std::string(wrapper_file_save_path()), save());
}

// The order tried is APPDATA, XDG_DATA_HOME, HOME with .local/share, then the working directory.
// In the second row both APPDATA and XDG_DATA_HOME are set but empty, so the result lies below
// root/home/.local/share.
TEST_F(Files, FallbackBases) {
    std::string cwd(4096, 0);
    ASSERT_NE(getcwd(cwd.data(), cwd.size()), nullptr);
    struct Row { const char *appdata, *xdg, *home; std::string expect; } rows[] = {
        {nullptr, "xdg", "home", root + "/xdg/.quelbrisk/KV2T/"},
        {"", "", "home", root + "/home/.local/share/.quelbrisk/KV2T/"},  // empty counts as unset
        {nullptr, nullptr, nullptr, "./.quelbrisk/KV2T/"},
    };
    ASSERT_EQ(chdir(root.c_str()), 0);  // the last row builds below the working directory
    for (auto &r : rows) {
        // Gives three states: a null v unsets the variable, an empty v sets it to an empty string,
        // and other text sets it to a folder below root.
        auto put = [&](const char *n, const char *v, const char *sub) {
            if (!v) unsetenv(n);
            else setenv(n, *v ? (root + "/" + sub).c_str() : "", 1);
        };
        put("APPDATA", r.appdata, "appdata");
        put("XDG_DATA_HOME", r.xdg, "xdg");
        put("HOME", r.home, "home");
        if (r.home) mkdir((root + "/home").c_str(), 0755);
        wrapper_file_reset_paths();
        EXPECT_EQ(std::string(wrapper_file_save_path()), r.expect);
        EXPECT_TRUE(is_dir(r.expect + "temp/")) << r.expect;
    }
    // Must come before TearDown, which deletes root: the process would otherwise be left in a
    // removed working directory. c_str ends at the first zero, so the unused rest of the 4096
    // bytes does no harm.
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// Nothing would be saved if the folder's missing parents were not made too.
TEST_F(Files, AMissingPerUserBaseIsMadeWithItsParents) {
    const std::string base = root + "/not/yet/there";
    setenv("APPDATA", base.c_str(), 1);
    wrapper_file_reset_paths();
    EXPECT_EQ(std::string(wrapper_file_save_path()), base + "/.quelbrisk/KV2T/");
    EXPECT_TRUE(is_dir(base + "/.quelbrisk/KV2T/temp/"));
    EXPECT_TRUE(is_dir(base + "/.quelbrisk/KV2T/doc/"));
    FILE *f = file_open_save_write("a.txt");
    EXPECT_NE(f, nullptr);
    file_close(f);
}

TEST_F(Files, EmptyAppNameLeavesOutItsFolder) {
    zov_set_app_name("");
    EXPECT_EQ(std::string(wrapper_file_save_path()), root + "/.quelbrisk/");
    EXPECT_EQ(std::string(wrapper_file_temp_path()), root + "/.quelbrisk/temp/");
}

// A path cut to fit would name some other folder, so the expected answer is an empty string, and
// opening a save file then gives null.
TEST_F(Files, OverlongBaseRefusesInsteadOfCutting) {
    std::string longbase = root + "/" + std::string(600, 'x');
    setenv("APPDATA", longbase.c_str(), 1);
    wrapper_file_reset_paths();
    EXPECT_STREQ(wrapper_file_save_path(), "");
    EXPECT_STREQ(file_save_path("a.txt"), "");
    EXPECT_EQ(file_open_save_write("a.txt"), nullptr);
    EXPECT_FALSE(exists("a.txt"));  // nothing lands in the working directory
}

// Both calls return the same address, so the second overwrites the first: a reads as "two" as
// well. A caller that needs a path past the next call must copy it. A null name gives the folder
// alone.
TEST_F(Files, SharedPathBuffer) {
    const char *a = file_save_path("one");
    const char *b = file_save_path("two");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::string(a), save() + "two");
    EXPECT_STREQ(file_data_path(nullptr), "./");
    EXPECT_EQ(std::string(file_doc_path(nullptr)), save() + "doc/");
    EXPECT_EQ(std::string(file_temp_path("t.bin")), save() + "temp/t.bin");
}

// The file is 4 + 2 + 1 bytes from the first stream and 4 + 2 from the append, 13 in all: 78 56 34
// 12, FE FF, FF, FF FF FF FF, then "ab".
TEST_F(Files, WriteAppendReadBack) {
    FILE *f = file_open_save_write("vals.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_put32(f, 0x12345678), 4);
    EXPECT_EQ(file_putw(f, -2), 2);
    EXPECT_EQ(file_putc(f, 0x1FF), 1);  // the low byte only
    EXPECT_EQ(file_close(f), 0);
    f = file_open_save_append("vals.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_putl(f, -1), 4);
    EXPECT_EQ(file_write(f, "ab", 2), 2);
    file_close(f);

    f = file_open_save_read("vals.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(file_getl(f), 0x12345678);
    EXPECT_EQ(file_length(f), 13);
    EXPECT_EQ(file_getw(f), -2);  // length kept the read position
    EXPECT_EQ(file_getc(f), -1);  // the byte 0xFF
    EXPECT_EQ(file_get32(f), -1);  // four bytes of 255
    char two[3] = {};
    // Asks for 5 bytes with only 2 left, so the 3-byte array is not overrun, and its last zero
    // still ends the string for the next check.
    EXPECT_EQ(file_read(f, two, 5), 2);  // short count at the end
    EXPECT_STREQ(two, "ab");
    // At the end of the file the getters return -1, the same as for a stored -1 above. The value
    // alone cannot tell the two apart.
    EXPECT_EQ(file_get32(f), -1);
    EXPECT_EQ(file_getw(f), -1);
    EXPECT_EQ(file_getc(f), -1);
    file_close(f);

    // Raw bytes are little-endian.
    f = file_open_read((save() + "vals.bin").c_str());
    unsigned char raw[4];
    ASSERT_EQ(file_read(f, raw, 4), 4);
    EXPECT_EQ(raw[0], 0x78);
    EXPECT_EQ(raw[3], 0x12);
    file_close(f);
}

// Two bytes are on disk and four are asked for. The answer is -1, not 0x0102 made up from the half
// that was there.
TEST_F(Files, TruncatedValueIsNotAValue) {
    FILE *f = file_open_temp_write("short.bin");
    ASSERT_NE(f, nullptr);
    file_putw(f, 0x0102);
    file_close(f);
    f = file_open_temp_read("short.bin");
    EXPECT_EQ(file_get32(f), -1);
    file_close(f);
}

TEST_F(Files, RefusedNames) {
    std::string too_long(1100, 'n');
    const char *names[] = {"../escape.txt", "a/../../escape.txt", "/tmp/kv2t_abs.txt", "a\\b.txt", too_long.c_str(), "",
                           nullptr};
    for (const char *n : names) {
        SCOPED_TRACE(n ? std::string(n).substr(0, 40) : "(null)");
        // The count is taken anew for each name, so every refused name has to add at least one log
        // entry over the four calls.
        uint32_t before = error_log_count();
        EXPECT_EQ(file_open_save_write(n), nullptr);
        EXPECT_EQ(file_open_doc_write(n), nullptr);
        EXPECT_EQ(file_open_data_read(n), nullptr);
        EXPECT_EQ(file_delete_save(n), -1);
        EXPECT_GT(error_log_count(), before);
    }
    for (const char *n : {"../escape.txt", "/tmp/kv2t_abs.txt", too_long.c_str()}) EXPECT_STREQ(file_save_path(n), "");
    // From the KV2T folder, both "../escape.txt" and "a/../../escape.txt" would land here, one
    // level up.
    EXPECT_FALSE(exists(root + "/.quelbrisk/escape.txt"));
    EXPECT_FALSE(exists("/tmp/kv2t_abs.txt"));
    // A name in a subfolder is fine.
    mkdir((save() + "sub").c_str(), 0755);
    FILE *f = file_open_save_write("sub/ok.txt");
    EXPECT_NE(f, nullptr);
    file_close(f);
}

TEST_F(Files, DriverEdges) {
    std::string p = save();
    init_paths();
    EXPECT_EQ(filer_driver.open((p + "x").c_str(), 3), nullptr);  // unknown mode
    EXPECT_EQ(filer_driver.open((p + "x").c_str(), -1), nullptr);
    EXPECT_FALSE(exists(p + "x"));
    EXPECT_EQ(file_open_read(nullptr), nullptr);
    EXPECT_EQ(file_close(nullptr), 0);
    EXPECT_EQ(file_length(nullptr), -1);
    EXPECT_EQ(file_read(nullptr, nullptr, 4), 0);
    EXPECT_EQ(file_open_save_read("missing.txt"), nullptr);
    EXPECT_LT(file_delete_save("missing.txt"), 0);
    EXPECT_EQ(file_exist((p + "missing.txt").c_str()), 0);

    FILE *f = file_open_save_write("x");
    char buf[1] = {'z'};
    // Taken as an unsigned size, -5 would be a huge count read from a one-byte buffer.
    EXPECT_EQ(file_write(f, buf, -5), 0);  // negative lengths write nothing
    file_close(f);
    EXPECT_EQ(file_exist((p + "x").c_str()), 1);
    EXPECT_EQ(file_delete_save("x"), 0);
    EXPECT_FALSE(exists(p + "x"));
}

int fake_opens;
// Counts the call and opens nothing, so the test has no streams to close.
FILE *fake_open(const char *, int) {
    ++fake_opens;
    return nullptr;
}

TEST_F(Files, EveryOpenGoesThroughTheDriver) {
    fake_opens = 0;
    filer_driver.open = fake_open;
    file_open_data_read("a");
    file_open_save_read("a");
    file_open_save_write_wrap("a");
    file_open_temp_write("a");
    file_open_doc_read("a");
    file_open_append("a");
    // Six calls, covering data, save, temp, doc and plain paths, give six counts. A helper that
    // opened a file by itself would leave the count short.
    EXPECT_EQ(fake_opens, 6);
}

TEST_F(Files, RenameReplacesTheOldFile) {
    FILE *f = file_open_save_write("s.data");
    file_write(f, "old", 3);
    file_close(f);
    f = file_open_save_write("s.data.tmp");
    file_write(f, "new!", 4);
    // Closing flushes buffered bytes and may fail, so its result is checked before the new file
    // takes the old one's place.
    ASSERT_EQ(file_close(f), 0);
    EXPECT_EQ(file_rename((save() + "s.data.tmp").c_str(), (save() + "s.data").c_str()), 0);
    f = file_open_save_read("s.data");
    EXPECT_EQ(file_length(f), 4);
    file_close(f);
    EXPECT_FALSE(exists(save() + "s.data.tmp"));
    EXPECT_EQ(file_rename((save() + "gone").c_str(), (save() + "s.data").c_str()), -1);
    // A failed rename must leave the target there, or the last good copy would be lost.
    EXPECT_TRUE(exists(save() + "s.data"));
}

// Returns at most the first 256 bytes. A file that cannot be opened gives an empty string, just as
// an empty file does.
std::string contents(const std::string &path) {
    std::string out;
    if (FILE *f = file_open_read(path.c_str())) {
        char b[256];
        int64_t n = file_read(f, b, sizeof b);
        out.assign(b, n > 0 ? static_cast<size_t>(n) : 0);
        file_close(f);
    }
    return out;
}

// The fault seam counts only the kinds planned, fails the nth of them (or every
// one from it), makes a write short, and marks a stream whose read it failed.
TEST_F(Files, TheFaultSeamFailsTheNthOperationOfItsKinds) {
    // Asking for the save path also makes the folder, which the direct file_fault_open below
    // relies on.
    ASSERT_TRUE(is_dir(wrapper_file_save_path()));
    const std::string path = save() + "f.data";
    const struct {
        const char *what;
        unsigned ops;
        // Counts from 1; 0 fails nothing and only counts.
        int64_t nth;
        int flags;
        const char *expected;  // per write of one byte: 'w' written, 'x' failed, 'h' half
    } rows[] = {
        {"the second write", 1u << FILE_OP_WRITE, 2, 0, "wxww"},
        {"a disk that stays full", 1u << FILE_OP_WRITE, 2, FILE_FAULT_PERSIST, "wxxx"},
        {"other kinds not counted", 1u << FILE_OP_READ, 1, 0, "wwww"},
        {"only counting", FILE_OPS_ALL, 0, 0, "wwww"},
        {"a short write", 1u << FILE_OP_WRITE, 3, FILE_FAULT_SHORT, "wwhw"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        int fd = file_fault_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Planned after the open and switched off before the close, so the four writes are all the
        // plan can see. That is why the FILE_OPS_ALL row also counts 4.
        file_fault_plan(r.nth, EIO, r.ops, r.flags);
        std::string got;
        for (int i = 0; i < 4; ++i) {
            // Cleared so that an EIO left by an earlier write cannot pass for a new failure.
            errno = 0;
            ssize_t n = file_fault_write(fd, "ab", 2);
            got += n == 2 ? 'w' : n == 1 ? 'h' : errno == EIO ? 'x' : '?';
        }
        EXPECT_EQ(got, r.expected);
        EXPECT_EQ(file_fault_counted(), r.ops & (1u << FILE_OP_WRITE) ? 4 : 0);
        EXPECT_EQ(file_fault_hit(), std::string(r.expected).find_first_of("xh") != std::string::npos ? FILE_OP_WRITE : -1);
        file_fault_off();
        EXPECT_EQ(file_fault_close(fd), 0);
    }
    // through the driver: an open that fails tells its errno; a failed read marks the stream
    file_fault_plan(1, EACCES, 1u << FILE_OP_OPEN, 0);
    EXPECT_EQ(file_open_read(path.c_str()), nullptr);
    EXPECT_EQ(errno, EACCES);
    // Only reads are planned, so the open on the next line succeeds and the fault waits for
    // file_read.
    file_fault_plan(1, EIO, 1u << FILE_OP_READ, 0);
    FILE *f = file_open_read(path.c_str());
    ASSERT_NE(f, nullptr);
    char b[8];
    // A failed read returns 0, as the end of a file would. file_error is what tells them apart.
    EXPECT_EQ(file_read(f, b, sizeof b), 0);
    EXPECT_EQ(file_error(f), 1);
    file_fault_off();
    EXPECT_GT(file_read(f, b, sizeof b), 0);  // the bytes are still there
    EXPECT_EQ(file_close(f), 0);
}

// A backup is a second name for the old bytes, beside the file, under the
// first free name; a link's backup holds what the link led to.
TEST_F(Files, ABackupKeepsTheOldBytesUnderTheFirstFreeName) {
    ASSERT_TRUE(is_dir(wrapper_file_save_path()));
    const std::string path = save() + "room.txt";
    char kept[FILE_PATH_SIZE];
    EXPECT_EQ(file_keep_backup(path.c_str(), kept, sizeof kept), 0);  // no file: nothing to keep
    EXPECT_STREQ(kept, "");
    // Earlier backups stay in place, so each round finds one more name taken. The suffix is also
    // the content, which shows that no round overwrote another's backup.
    for (const char *suffix : {".bak", ".bak2", ".bak3"}) {
        FILE *f = file_open_write(path.c_str());
        file_write(f, suffix, static_cast<int64_t>(std::strlen(suffix)));
        file_close(f);
        ASSERT_EQ(file_keep_backup(path.c_str(), kept, sizeof kept), 0);
        EXPECT_EQ(std::string(kept), path + suffix);
        file_delete(path.c_str());  // as a save's rename leaves the backup alone
        EXPECT_EQ(contents(kept), suffix);
    }
    const std::string real = save() + "real.txt", link = save() + "link.txt";
    FILE *f = file_open_write(real.c_str());
    file_write(f, "real", 4);
    file_close(f);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ASSERT_EQ(file_keep_backup(link.c_str(), kept, sizeof kept), 0);
    // Had the backup been a second name for the link itself, it would now lead nowhere and read as
    // empty.
    file_delete(real.c_str());
    EXPECT_EQ(contents(kept), "real");
    file_fault_plan(1, EIO, 1u << FILE_OP_LINK, 0);  // no backup: the caller must not save
    // The loop deleted this file, and backing up a missing file returns 0, so it must exist again
    // for the link fault to be reached.
    FILE *g = file_open_write(path.c_str());
    file_close(g);
    EXPECT_EQ(file_keep_backup(path.c_str(), kept, sizeof kept), -1);
    EXPECT_EQ(errno, EIO);
    file_fault_off();
}

}  // namespace
