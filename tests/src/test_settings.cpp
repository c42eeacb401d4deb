#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/file_fault.h"
#include "io_sweep_kit.h"
#include "src/controls.h"
#include "src/settings.h"

namespace {

class SettingsFile : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kv2t_settings_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        settings_set_folder(dir.c_str());
        path = settings_file_path();
    }
    void TearDown() override {
        std::error_code e;
        std::filesystem::remove_all(dir, e);
        settings_set_folder(nullptr);
    }
    void write_bytes(const std::vector<int32_t> &words, size_t bytes) {
        std::vector<char> raw(bytes, 0x5a);
        if (bytes) std::memcpy(raw.data(), words.data(), std::min(bytes, words.size() * 4));
        std::ofstream(path, std::ios::binary).write(raw.data(), static_cast<std::streamsize>(raw.size()));
    }
    std::vector<int32_t> defaults() {
        settings_defaults();
        return std::vector<int32_t>(settings, settings + SETTINGS_WORDS);
    }
    std::vector<int32_t> now() { return std::vector<int32_t>(settings, settings + SETTINGS_WORDS); }
    std::string dir, path;
};

TEST_F(SettingsFile, NameIsVersioned) {
    EXPECT_STREQ(settings_file_name(), "settings_v4.data");
    EXPECT_EQ(path, dir + "/settings_v4.data");
}

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_MISSING);
    EXPECT_EQ(settings[SET_VERSION], 4);
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 75);
    EXPECT_EQ(settings[SET_SOUND_VOLUME], 75);
    for (int w : {SET_GRAIN, SET_SCRATCH, SET_GLITCH, SET_TOUCH_SHOW_PAD}) EXPECT_EQ(settings[w], 1) << w;
    for (int w : {SET_FAST_TEXT, SET_VSYNC, SET_DISPLAY_MODE, SET_WINDOW_W, SET_WINDOW_H, SET_TOUCH_SWAP_SIDE})
        EXPECT_EQ(settings[w], 0) << w;
    EXPECT_EQ(settings_float(SET_TOUCH_USE_X), 0.2f);
    EXPECT_EQ(settings_float(SET_TOUCH_USE_Y), 1.0f);
    EXPECT_EQ(settings_float(SET_TOUCH_SWAP_X), 0.75f);
    EXPECT_EQ(settings_float(SET_TOUCH_SWAP_Y), 1.0f);
    EXPECT_EQ(settings[SET_TOUCH_ALPHA], 50);
    EXPECT_EQ(settings[SET_TOUCH_DEAD_ZONE], 25);
    EXPECT_EQ(settings[SET_TOUCH_DRAG_ZONE], 50);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_ATTACK, 0), 70);  // X
    EXPECT_EQ(controls_get_mapping_keyid(2, CMD_START, 1), 6);
}

// A first start, with no file yet: its read and its first save say no failure
// anywhere (stderr, where the open's failures go, included).
TEST_F(SettingsFile, AFirstStartSaysNoFailure) {
    testing::internal::CaptureStderr();
    const int read = settings_read_file(path.c_str());
    const int saved = settings_write_file(path.c_str(), 480, 320);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, SETTINGS_FILE_MISSING);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(said, "");
    EXPECT_EQ(settings_unread(), nullptr);
}

TEST_F(SettingsFile, RoundTripWordForWord) {
    settings_defaults();
    for (int w = SET_MAPPINGS; w < SET_VSYNC; w += 5) settings[w] = w % 7;  // kinds and codes within range
    settings[SET_MUSIC_VOLUME] = 12;
    settings[SET_DISPLAY_MODE] = 1;
    settings[SET_VSYNC] = 1;
    settings_set_float(SET_TOUCH_USE_X, -0.375f);
    settings_set_float(SET_TOUCH_SWAP_Y, 0.1f);
    ASSERT_EQ(settings_write_file(path.c_str(), 800, 600), 1);
    std::vector<int32_t> saved = now();
    EXPECT_EQ(saved[SET_WINDOW_W], 800);
    EXPECT_EQ(saved[SET_WINDOW_H], 600);

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, SETTINGS_BYTES);
    EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0);  // the temporary is gone

    settings_defaults();
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(now(), saved);
    EXPECT_EQ(settings_float(SET_TOUCH_USE_X), -0.375f);
    settings_check();
    EXPECT_EQ(now(), saved);
}

TEST_F(SettingsFile, LengthsAndVersions) {
    std::vector<int32_t> base = defaults();
    std::vector<int32_t> file = base;
    for (int w = 1; w < SET_TOUCH_SWAP_SIDE; ++w) file[w] = 40 + w;
    file[SET_VSYNC] = 1;

    write_bytes(file, 2000);  // read by its first 1,316 bytes
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(now(), file);

    write_bytes(file, 100);  // 25 words; the rest keeps the defaults
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
    std::vector<int32_t> want = base;
    std::copy(file.begin(), file.begin() + 25, want.begin());
    EXPECT_EQ(now(), want);

    write_bytes(file, 0);
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_IGNORED);
    EXPECT_EQ(now(), base);

    write_bytes(file, 2);  // not even the version word
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_IGNORED);
    EXPECT_EQ(now(), base);

    file[SET_VERSION] = 3;
    write_bytes(file, SETTINGS_BYTES);
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_IGNORED);
    EXPECT_EQ(now(), base);
}

// A word out of range sends its group back to the defaults and leaves the rest alone.
TEST_F(SettingsFile, BadValuesResetTheirGroup) {
    enum Group { NONE, TOUCH, DISPLAY, BLOCK0, BLOCK3 };
    struct Row {
        const char *what;
        int word;
        int32_t value;
        float fvalue;  // used when value is 0 and the word is a float word
        Group reset;
    };
    const float nan = std::nanf("");
    const int b0 = SET_MAPPINGS, b3 = SET_MAPPINGS + 3 * SET_MAPPING_BLOCK;
    const Row rows[] = {
        {"dead zone 100", SET_TOUCH_DEAD_ZONE, 100, 0, TOUCH},
        {"drag zone -1", SET_TOUCH_DRAG_ZONE, -1, 0, TOUCH},
        {"drag zone 99", SET_TOUCH_DRAG_ZONE, 99, 0, NONE},
        {"use x 1.0", SET_TOUCH_USE_X, 0, 1.0f, NONE},
        {"use x -1.0", SET_TOUCH_USE_X, 0, -1.0f, NONE},
        {"use y NaN", SET_TOUCH_USE_Y, 0, nan, TOUCH},
        {"swap x -1.5", SET_TOUCH_SWAP_X, 0, -1.5f, TOUCH},
        {"swap y inf", SET_TOUCH_SWAP_Y, 0, INFINITY, TOUCH},
        {"display mode 2", SET_DISPLAY_MODE, 2, 0, NONE},
        {"display mode 3", SET_DISPLAY_MODE, 3, 0, DISPLAY},
        {"display mode -1", SET_DISPLAY_MODE, -1, 0, DISPLAY},
        {"window width -5", SET_WINDOW_W, -5, 0, DISPLAY},
        {"window height huge", SET_WINDOW_H, 1 << 30, 0, DISPLAY},
        {"key code -1", b0 + 8 * CMD_UP + 1, -1, 0, BLOCK0},
        {"key code 105", b0 + 8 * CMD_USE + 1, 105, 0, BLOCK0},
        {"key code 104", b0 + 8 * CMD_USE + 1, 104, 0, NONE},
        {"pad button 104", b3 + 8 * CMD_START + 3, 104, 0, BLOCK3},
        {"pad button 103", b3 + 8 * CMD_START + 3, 103, 0, NONE},
        {"pad button min", b3 + 8 * CMD_SWAP + 3, INT32_MIN, 0, BLOCK3},
    };
    const std::vector<int32_t> base = defaults();
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<int32_t> file = base;
        for (int w = 1; w <= 9; ++w) file[w] = w == SET_DISPLAY_MODE ? 1 : 30 + w;  // kept unless reset
        file[SET_TOUCH_ALPHA] = 77;
        file[b0 + CTRL_DEAD_ZONE] = 60;
        file[b3 + CTRL_DEAD_ZONE] = 61;
        if (r.value == 0)
            std::memcpy(&file[r.word], &r.fvalue, 4);
        else
            file[r.word] = r.value;
        write_bytes(file, SETTINGS_BYTES);
        ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
        settings_check();

        std::vector<int32_t> want = file;
        auto reset = [&](int from, int to) { std::copy(base.begin() + from, base.begin() + to + 1, want.begin() + from); };
        switch (r.reset) {
        case TOUCH: reset(SET_TOUCH_SWAP_SIDE, SET_TOUCH_DRAG_ZONE); reset(SET_TOUCH_SHOW_PAD, SET_TOUCH_SHOW_PAD); break;
        case DISPLAY: want[SET_DISPLAY_MODE] = want[SET_WINDOW_W] = want[SET_WINDOW_H] = 0; break;
        case BLOCK0: reset(b0, b0 + SET_MAPPING_BLOCK - 1); break;
        case BLOCK3: reset(b3, b3 + SET_MAPPING_BLOCK - 1); break;
        case NONE: break;
        }
        EXPECT_EQ(now(), want);
    }
}

TEST_F(SettingsFile, FailedSaveKeepsTheOldFile) {
    settings_defaults();
    settings[SET_MUSIC_VOLUME] = 33;
    ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);

    // The write itself fails part-way: the file size limit cuts it short.
    settings[SET_MUSIC_VOLUME] = 99;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int saved = settings_write_file(path.c_str(), 1024, 768);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(saved, 0);

    // No temporary can be made where the folder is missing.
    EXPECT_EQ(settings_write_file(nullptr, 1024, 768), 0);
    EXPECT_EQ(settings_write_file((dir + "/no/such/folder/x.data").c_str(), 1, 1), 0);

    EXPECT_EQ(settings[SET_WINDOW_W], 640);  // a failed save does not claim the new size
    ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 33);
    EXPECT_EQ(settings[SET_WINDOW_W], 640);
    EXPECT_EQ(settings[SET_WINDOW_H], 480);
}

std::string file_text(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only a missing file is missing: one there that would not open or read keeps
// the defaults, is said, and is not written over by the quit's save; the
// player's own save (the options screen's) keeps it beside as ".bak" first.
TEST_F(SettingsFile, AFileThereButNotReadIsKeptUntilThePlayerSaves) {
    const struct {
        const char *what;
        unsigned ops;  // the first operation of these kinds fails
        int err;
    } rows[] = {
        {"an open failing", 1u << FILE_OP_OPEN, EIO},
        {"an open refused", 1u << FILE_OP_OPEN, EACCES},
        {"no file handles left", 1u << FILE_OP_OPEN, EMFILE},
        {"no memory", 1u << FILE_OP_OPEN, ENOMEM},
        {"a read failing", 1u << FILE_OP_READ, EIO},
    };
    int n = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove(path);
        settings_defaults();
        settings[SET_MUSIC_VOLUME] = 33;
        ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
        const std::string before = file_text(path);
        file_fault_plan(1, r.err, r.ops, 0);
        EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_UNREAD);
        file_fault_off();
        ASSERT_NE(settings_unread(), nullptr);
        EXPECT_STREQ(settings_unread(), std::strerror(r.err));
        EXPECT_EQ(settings[SET_MUSIC_VOLUME], 75);
        EXPECT_EQ(settings_write_file(path.c_str(), 1024, 768), 0);  // the quit's save
        EXPECT_EQ(file_text(path), before);
        EXPECT_EQ(settings_write_file_over(path.c_str(), 1024, 768), 1);  // the player's
        const std::string backup = path + (++n == 1 ? ".bak" : ".bak" + std::to_string(n));
        EXPECT_EQ(file_text(backup), before);
        EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
        EXPECT_EQ(settings[SET_MUSIC_VOLUME], 75);
        EXPECT_EQ(settings_unread(), nullptr);
    }
    // a folder under the name opens, and its read fails
    std::filesystem::remove(path);
    ASSERT_TRUE(std::filesystem::create_directory(path));
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_UNREAD);
    EXPECT_EQ(settings_write_file(path.c_str(), 1024, 768), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // a missing one is missing, and saved at once
    std::filesystem::remove(path);
    EXPECT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_MISSING);
    EXPECT_EQ(settings_unread(), nullptr);
    EXPECT_EQ(settings_write_file(path.c_str(), 1024, 768), 1);
}

// The player's save over a file not read, failing after the old file was kept
// aside: the old file stays under its name, still kept from the quit's save, and
// no backup is left; the next save that goes keeps it beside.
TEST_F(SettingsFile, AFailedSaveOverAFileNotReadLeavesItWhereItWas) {
    for (const auto &r : io_sweep::KEPT_SAVE_FAULTS) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".bak");
        settings_defaults();
        ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
        const std::string before = file_text(path);
        file_fault_plan(1, EIO, 1u << FILE_OP_READ, 0);
        ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_UNREAD);
        io_sweep::plan_kept_fault(r);
        EXPECT_EQ(settings_write_file_over(path.c_str(), 1024, 768), 0);
        file_fault_off();
        EXPECT_EQ(file_text(path), before);
        EXPECT_EQ(io_sweep::backups_of(path), "");
        EXPECT_NE(settings_unread(), nullptr);
        EXPECT_EQ(settings_write_file(path.c_str(), 1024, 768), 0);
        EXPECT_EQ(settings_write_file_over(path.c_str(), 1024, 768), 1);
        EXPECT_EQ(file_text(path + ".bak"), before);
    }
}

std::string file_bytes(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put_bytes(const std::string &p, const std::string &bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }

// Each file operation of the quit's save failing in turn, and of a load followed
// by the quit's save: the file is the old one or the new one, whole.
TEST_F(SettingsFile, EveryFileOperationFailingInTurn) {
    settings_defaults();
    settings[SET_MUSIC_VOLUME] = 33;
    ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
    const std::string old = file_bytes(path);
    io_sweep::sweep_table({"settings at quit", dir,
                           [&] {
                               put_bytes(path, old);
                               ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
                               settings[SET_MUSIC_VOLUME] = 99;
                           },
                           [&] { return settings_write_file(path.c_str(), 640, 480) == 1; },
                           [&] { return file_bytes(path); }, old, ""},
                          io_sweep::SAVE_FAULTS, false);
    io_sweep::sweep_table({"settings load, then the quit's save", dir, [&] { put_bytes(path, old); },
                           [&] {
                               settings_read_file(path.c_str());
                               return settings_write_file(path.c_str(), 640, 480) == 1;
                           },
                           [&] { return file_bytes(path); }, old, ""},
                          io_sweep::LOAD_FAULTS, true);
}

// The options screen's save over a file that could not be read keeps the old
// file aside first: each file operation failing in turn leaves the old file
// under its name, or the new one whole.
TEST_F(SettingsFile, EveryFileOperationOfTheSaveOverAnUnreadFileFailingInTurn) {
    settings_defaults();
    settings[SET_MUSIC_VOLUME] = 33;
    ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
    const std::string old = file_bytes(path);
    io_sweep::sweep_table({"the options screen's save over an unread file", dir,
                           [&] {
                               for (const char *b : {".bak", ".bak2", ".bak3"}) std::filesystem::remove(path + b);
                               put_bytes(path, old);
                               file_fault_plan(1, EIO, 1u << FILE_OP_READ, 0);
                               ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_UNREAD);
                               file_fault_off();
                               settings[SET_MUSIC_VOLUME] = 99;
                           },
                           [&] { return settings_write_file_over(path.c_str(), 640, 480) == 1; },
                           [&] { return file_bytes(path); }, old, ""},
                          io_sweep::SAVE_FAULTS, false);
}

// The quit saves every time: a file that already holds the record is not
// replaced (no new file, no flushes); any difference, even past the record's
// end, is written as before.
TEST_F(SettingsFile, ASaveOfWhatTheFileHoldsLeavesItAlone) {
    auto inode = [&] {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    settings_defaults();
    ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
    const std::string saved = file_bytes(path);
    const ino_t first = inode();
    EXPECT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(file_bytes(path), saved);

    const struct {
        const char *what;
        std::string bytes;  // the file before the save
    } rows[] = {
        {"a word differs", saved.substr(0, 8) + char(saved[8] ^ 1) + saved.substr(9)},
        {"longer", saved + "x"},
        {"shorter", saved.substr(0, saved.size() - 1)},
        {"empty", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        put_bytes(path, r.bytes);
        const ino_t before = inode();
        EXPECT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
        EXPECT_NE(inode(), before);
        EXPECT_EQ(file_bytes(path), saved);
    }
}

// A link where a fixed temporary name would be is left alone; a linked
// settings file is written where it lives; a read-only one is not replaced.
TEST_F(SettingsFile, LinksAndReadOnlyFiles) {
    const std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    std::ofstream(elsewhere + "/t2") << "not settings";
    ASSERT_EQ(symlink((elsewhere + "/t2").c_str(), (path + ".tmp").c_str()), 0);
    settings_defaults();
    ASSERT_EQ(settings_write_file(path.c_str(), 640, 480), 1);
    EXPECT_EQ(file_text(elsewhere + "/t2"), "not settings");

    std::filesystem::rename(path, elsewhere + "/real.data");
    ASSERT_EQ(symlink((elsewhere + "/real.data").c_str(), path.c_str()), 0);
    ASSERT_EQ(settings_write_file(path.c_str(), 800, 600), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    ASSERT_EQ(settings_read_file((elsewhere + "/real.data").c_str()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(settings[SET_WINDOW_W], 800);

    // refused by the mode even where the process could write it (as root)
    ASSERT_EQ(chmod((elsewhere + "/real.data").c_str(), 0444), 0);
    const std::string before = file_text(path);
    EXPECT_EQ(settings_write_file(path.c_str(), 1024, 768), 0);
    EXPECT_EQ(file_text(path), before);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(settings[SET_WINDOW_W], 800);
}

TEST(Controls, PadRotation) {
    settings_defaults();
    struct Row { int32_t rotation; int pads[4]; };
    const Row rows[] = {{0, {0, 1, 2, 3}}, {1, {3, 0, 1, 2}}, {-1, {1, 2, 3, 0}}, {6, {2, 3, 0, 1}}, {INT32_MIN, {0, 1, 2, 3}}};
    for (const Row &r : rows) {
        settings[SET_PAD_ROTATION] = r.rotation;
        main_update_joy_base();
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(settings[SET_MAPPINGS + SET_MAPPING_BLOCK * p + CTRL_PAD], r.pads[p]) << r.rotation << " " << p;
    }
}

TEST(Controls, ValidationKeepsTheFirstBindingOfAKey) {
    settings_defaults();
    controls_set_mapping(0, CMD_SWAP, 1, 0, 70);  // X again, after attack's binding 0
    controls_set_mapping(1, CMD_UP, 0, 0, 70);    // and on player 1's keyboard
    controls_set_mapping(1, CMD_USE, 1, 1, 70);   // a pad button 70 is another thing
    settings[SET_MAPPINGS + CTRL_DEAD_ZONE] = 2;
    settings[SET_MAPPINGS + SET_MAPPING_BLOCK + CTRL_DEAD_ZONE] = 150;
    controls_validate_mappings();
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_ATTACK, 0), 70);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_SWAP, 1), 0);
    EXPECT_EQ(controls_get_mapping_keyid(1, CMD_UP, 0), 0);
    EXPECT_EQ(controls_get_mapping_keyid(1, CMD_USE, 1), 70);
    EXPECT_EQ(settings[SET_MAPPINGS + CTRL_DEAD_ZONE], 5);
    EXPECT_EQ(settings[SET_MAPPINGS + SET_MAPPING_BLOCK + CTRL_DEAD_ZONE], 99);
}

}  // namespace
