// Start-up, shut-down and the recovery loop: the order of the start-up steps
// in this process, the recovery loop in forked children, and the real program
// run as a child over the generated data tree.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../framework/gl_pin.h"
#include "framework/core/error.h"
#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "src/screen_utils.h"
#include "src/app.h"
#include "src/console.h"
#include "src/error_state.h"
#include "framework/core/sprite.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "report_kit.h"
#include "sound_kit.h"
#include "src/charmake.h"
#include "src/thing.h"
#include "src/main_title.h"
#include "src/map.h"
#include "framework/extras/buttons.h"
#include "src/roomdef.h"
#include "src/tiledef.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/road.h"
#include "src/weapons.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <functional>
#include <thread>

#include "console_capture.h"
#include "framework/core/music.h"
#include "framework/core/wav_play.h"
#include "framework/core/wrapper_image.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/edit_building.h"
#include "world_kit.h"

namespace fs = std::filesystem;

namespace {

bool has_prefix(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

std::string make_temp_dir() {
    char tmpl[] = "/tmp/kv2t_startup_XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "";
}

std::vector<int32_t> read_words(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<int32_t> w(SETTINGS_WORDS, 0);
    in.read(reinterpret_cast<char *>(w.data()), SETTINGS_BYTES);
    return w;
}

// The console's rows, oldest first, one line each.
std::string scrollback_text() {
    std::string text;
    for (int back = console_rows(); back >= 0; --back) {
        text += console_row(back);
        if (back) text += '\n';
    }
    return text;
}

// Each flip after a clear notes the grey it shows and how much console text
// was written by then.
std::vector<size_t> console_at_clear;
std::vector<std::string> clears;  // "clear <grey>" at each flip
void flip_recorder() {
    unsigned char px[3] = {0, 0, 0};
    glReadPixels(0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    clears.push_back("clear " + std::to_string(px[0]));
    console_at_clear.push_back(scrollback_text().size());
    wrapper_flip_screen();
}

class Startup : public testing::Test {
protected:
    std::string appdata;
    std::string old_appdata;
    void SetUp() override {
        if (const char *a = std::getenv("APPDATA")) old_appdata = a;
        appdata = make_temp_dir();
        ASSERT_FALSE(appdata.empty());
        setenv("APPDATA", appdata.c_str(), 1);  // its own settings file: other tests run alongside
        wrapper_file_reset_paths();
        main_reset();
        report_kit_reset();
        charmake_reset();
        console_reset();
        error_state_reset();
        console_at_clear.clear();
        clears.clear();
        state_init();
        layout_reset();
        zov_init();
        zov_set_app_name("KV2T");
        ASSERT_EQ(zov_graphics(480, 320, 0, 0), 1);
        pin_gl_driver();
        zov_hooks.draw_flip = flip_recorder;
    }
    void TearDown() override {
        zov_exit();
        script_reset();
        std::free(mnames);  // a test that stops before shut-down
        std::free(fnames);
        mnames = fnames = nullptr;
        zov_hooks_reset();
        error_set_handler_state(nullptr);
        error_state_reset();
        settings_set_folder(nullptr);
        if (old_appdata.empty()) unsetenv("APPDATA");
        else setenv("APPDATA", old_appdata.c_str(), 1);
        wrapper_file_reset_paths();
        fs::remove_all(appdata);
    }
    // The steps this test follows, in order: the clears, then the main events
    // queued by the end (the title's first entry posts them after the last clear).
    static std::vector<std::string> steps() {
        std::vector<std::string> out = clears;
        for (int i = 0; i < session.main_event_count && i < MAIN_EVENT_QUEUE_SIZE; ++i)
            out.push_back("event " + std::to_string(session.main_events[i].event));
        return out;
    }
};

TEST_F(Startup, StepsRunInOrderWithTheirClears) {
    zov_set_postprocess_callback(feedback_effect);  // the sound reset takes the echo off
    legend_count = 0;  // so that the start-up's mapgen_init shows
    locationdef_add();
    main_buttons_reset();
    sound_log_start();
    app_state_init();

    const std::vector<std::string> expected = {
        "clear 64",                       // 1
        "clear 48",                       // 13, after the sprite sheets
        "clear 32",                       // 21, then the script boot
        "clear 16",                       // 23, then the settings (no file yet: a pop-up)
        "clear 0",                        // 28
        "event 11",                       // 29: the title's first entry, the character maker's loading
        "event 2",                        // and the title's own event
    };
    EXPECT_EQ(steps(), expected);
    EXPECT_EQ(charmake_dude()->charid, CHARMAKE_EDIT_ID);  // 29: the title's first entry rolled the maker's record
    EXPECT_EQ(game_coloured_text_on(), 1);
    EXPECT_EQ(zov_settings.postprocess_callback.load(), nullptr);
    EXPECT_STREQ(main_popup_text(), "Settings have been reset");

    // The console text between the clears: the banner before the third, the
    // script boot between the third and the fourth, the store line after it.
    const std::string console = scrollback_text();
    ASSERT_EQ(console_at_clear.size(), 5u);
    size_t banner = console.find("\n* VANTRELL\n* ");
    size_t boot = console.find("Booting ASHENFORTH...\n");
    size_t store = console.find(">>>> STEAM INIT: client not running\n");
    ASSERT_NE(banner, std::string::npos) << console;
    ASSERT_NE(boot, std::string::npos) << console;
    ASSERT_NE(store, std::string::npos) << console;
    EXPECT_GE(banner, console_at_clear[1]);
    EXPECT_LT(banner, console_at_clear[2]);
    EXPECT_GE(boot, console_at_clear[2]);
    EXPECT_LT(boot, console_at_clear[3]);
    EXPECT_GE(store, console_at_clear[3]);
    EXPECT_EQ(steam_connected, 0);
    // The silent push and pop laid the console out before the banner, without a tone.
    EXPECT_GT(console_window_lines(), 0);
    EXPECT_EQ(sounds_of(dtmf_effect), 0);
    sound_log_stop();

    // Defaults the scripts see, and what the steps left behind.
    EXPECT_EQ(std::string(session.room_file), "roomdefs.txt");
    const float bg[4] = {0.25f, 0.25f, 0.5f, 0.875f}, bg_hi[4] = {0.8f, 0.4f, 0.2f, 0.875f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(session.bg[i], bg[i]);
        EXPECT_EQ(session.bg_hi[i], bg_hi[i]);
    }
    EXPECT_EQ(tile_info_[TILE_DOOR].defined, 1);  // the tile kinds, through the level generator
    // The weapon table, filled after the sprite sheets: its length is the weapon sheet's height.
    EXPECT_STREQ(weapon_info(WEAPON_PUNCH)->name, "PUNCH");
    EXPECT_STREQ(weapon_info(WEAPON_COUNT - 1)->name, "UNDEFINED");
    EXPECT_EQ(weapon_info(WEAPON_PUNCH)->power, 0.125f);
    EXPECT_GT(weapon_info(7)->length, 0.0f);
    EXPECT_EQ(weapon_info(7)->length, static_cast<float>(sprite_get(weapons_base_id)->h));
    EXPECT_EQ(weapon_funcs[WEAPON_FUNC_SHOOT].anim, shoot_anim);
    EXPECT_EQ(session.grapple_strength, 1.0f);
    EXPECT_EQ(session.male_hattables, 4);
    EXPECT_EQ(session.female_hattables, 4);
    EXPECT_EQ(session.blurb_speed, 15);
    EXPECT_EQ(session.killed_countdown, 180);
    EXPECT_EQ(session.zombie_max_heads, zombie_head_count - 1);
    EXPECT_EQ(session.zombie_max_bodies, zombie_body_count - 1);
    EXPECT_GT(session.mappings_loaded, 0);
    ASSERT_NE(mnames, nullptr);
    ASSERT_NE(fnames, nullptr);
    EXPECT_GT(std::strlen(mnames), 0u);
    EXPECT_EQ(zov_logic_rate(), 60);
    EXPECT_EQ(error_handler_state(), &error_state);
    EXPECT_EQ(state_current(), &main_state_reenter);
    EXPECT_EQ(main_state_index(), 0);
    // The title laid out: the logo, the credit line, START, INFO, QUIT and SETTINGS; its events queued.
    EXPECT_EQ(button_count(), 6);
    EXPECT_STREQ(session.menu_info_text, "INFO");
    ASSERT_GE(session.main_event_count, 2);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_DO_LOAD_CUSTCHARS);
    EXPECT_EQ(session.main_events[1].event, MAIN_EVENT_DO_TITLE);
    EXPECT_EQ(main_state_stack_bottom(), &zov_state);  // the console's push and pop left the splash there
    EXPECT_EQ(global_scale, 2.0f);
    // mapgen_init: the legend after the sprite sheets; the boot script then defines the sample locations.
    EXPECT_EQ(legend_count, LEGEND_DEFAULTS);
    EXPECT_EQ(legends_[12].c, '5');
    EXPECT_EQ(legends_[12].layers[3].spriteid, inside_tiles_shelves_id);
    EXPECT_NE(inside_tiles_shelves_id, 0);
    EXPECT_EQ(locationdef_count(), 3);

    // Popping the empty stack goes to the title, not to the splash left at the bottom.
    main_state_pop();
    EXPECT_EQ(state_current(), &main_state_reenter);
}

// Saves cut short by a dead process leave temporaries; the next start removes
// those older than itself, in the per-user folder and beside the room file.
TEST_F(Startup, StrayTemporariesOfEarlierRunsAreRemoved) {
    const fs::path save = fs::path(appdata) / ".quelbrisk" / "KV2T";
    fs::create_directories(save / "doc");
    char own[8];  // six letters of this run's own, as tests may run side by side
    std::snprintf(own, sizeof own, "%06d", static_cast<int>(::getpid() % 1000000));
    const fs::path stray[] = {save / "settings_v4.data.tmp-a1B2c3", save / "doc" / "notes.txt.tmp-QQQQQQ",
                              fs::path("data") / (std::string("roomdefs.txt.tmp-") + own)};
    const fs::path kept[] = {save / "custchars.txt", save / "custchars.txt.tmp", save / "newer.txt.tmp-zzzzzz"};
    for (const fs::path &p : stray) std::ofstream(p) << "half";
    for (const fs::path &p : kept) std::ofstream(p) << "keep";
    const auto now = fs::file_time_type::clock::now();
    for (const fs::path &p : stray) fs::last_write_time(p, now - std::chrono::hours(1));
    fs::last_write_time(save / "newer.txt.tmp-zzzzzz", now + std::chrono::hours(1));  // another copy, still saving
    testing::internal::CaptureStdout();
    app_state_init();
    testing::internal::GetCapturedStdout();
    for (const fs::path &p : stray) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path &p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    for (const fs::path &p : stray) fs::remove(p);
}

TEST_F(Startup, ShutDownSavesTheLastWindowSizeAndFreesTheLists) {
    testing::internal::CaptureStdout();
    app_state_init();
    testing::internal::GetCapturedStdout();
    const int w = last_w, h = last_h;
    ASSERT_GT(w, 0);
    zov_exit();  // as the main loop leaves it: no window, no audio
    report_kit_reset();
    const int before = map_select(5);
    ASSERT_EQ(map_init(3, 3), 1);
    map_select(before);
    road_data = static_cast<ROAD_DATA *>(std::calloc(1, sizeof(ROAD_DATA)));
    app_state_exit();

    EXPECT_EQ(app_is_exiting(), 1);
    EXPECT_FALSE(map_exists(5));  // every map's tiles freed
    EXPECT_EQ(road_data, nullptr);  // the road's block freed
    EXPECT_EQ(mnames, nullptr);
    EXPECT_EQ(fnames, nullptr);
    fs::path file = fs::path(appdata) / ".quelbrisk" / "KV2T" / "settings_v4.data";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(SETTINGS_BYTES));
    std::vector<int32_t> words = read_words(file);
    EXPECT_EQ(words[SET_VERSION], SETTINGS_VERSION);
    EXPECT_EQ(words[SET_WINDOW_W], w);
    EXPECT_EQ(words[SET_WINDOW_H], h);

    // A leave hook that resets the sound at shut-down touches no audio.
    sound_log_start();
    main_reset_sound();
    EXPECT_EQ(sounds_logged(), 0);
    sound_log_stop();
}

// A settings file there that cannot be read is not taken for a missing one: the
// start-up says so, keeps the defaults, and the quit leaves the file alone.
TEST_F(Startup, ASettingsFileThatCannotBeReadIsSaidAndKept) {
    const fs::path save = fs::path(appdata) / ".quelbrisk" / "KV2T";
    fs::create_directories(save / "settings_v4.data");  // opens, and every read fails
    testing::internal::CaptureStdout();
    app_state_init();
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(main_popup_text(), "Settings could not be read");
    std::ifstream log(save / error_log_name());
    const std::string logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(logged.find("settings_v4.data' could not be read (Is a directory)"), std::string::npos) << logged;
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 75);
    zov_exit();
    app_state_exit();
    EXPECT_TRUE(fs::is_directory(save / "settings_v4.data"));
    fs::remove_all(save / "settings_v4.data");
}

// Bad arguments to the game's words, after the real start-up: each ends in
// the error given, or runs clean ("" for none), and the program goes on.
TEST_F(Startup, BadArgumentsToGameWordsEndCleanly) {
    struct Row {
        const char *text, *error;
    } rows[] = {
        {"20 state_index! to-new-char-maker", ""},
        {": t 25 for to-new-char-maker next ; t", ""},
        {"20 state_index! 1 car-dialog", ""},
        {"sfx{ sing -2147483648 j! }", ""},
        {"sfx{ 1 #character charsing -2147483648 j! }", ""},
        {"map{ prefab{ 2147483647 0 add-gasbar } }", "add-gasbar: tile 2147483647 0 is off the"},
        {"map{ prefab{ 0 -2147483648 add-gasbar } }", "add-gasbar: tile 0 -2147483648 is off the"},
        {"\"x\" 2147483647 peek-room drop", ""},
        {"map{ 1 2147483647 init }", "init: a map of 1 by 2147483647 tiles; each side must be 1 to 512"},
        {"map{ 3000 3000 init }", "init: a map of 3000 by 3000 tiles; each side must be 1 to 512"},
        {"map{ -1 5 init }", "init: a map of -1 by 5 tiles"},
        {"particle{ 2147483647 flurry }", ""},
        {"particle{ -2147483648 flurry }", ""},
    };
    static std::string said;
    testing::internal::CaptureStdout();
    app_state_init();
    testing::internal::GetCapturedStdout();
    script_set_console_tap([](const char *text, size_t length) { said.append(text, length); });
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        said.clear();
        script_do(row.text);
        if (*row.error) {
            EXPECT_NE(script_get_err_state(), 0);
            EXPECT_NE(said.find(row.error), std::string::npos) << said;
        } else {
            EXPECT_EQ(script_get_err_state(), 0) << said;
        }
        EXPECT_LE(main_state_index(), MAIN_STATE_STACK_SIZE);
        // The program goes on: a fresh line still runs.
        script_do("1 drop");
        EXPECT_EQ(script_get_err_state(), 0);
        main_state_set_index(0);
    }
    script_set_console_tap(nullptr);
}

TEST(LoadText, WholeFileZeroTerminatedOrNull) {
    char *t = load_text("data/mnames.txt");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::strlen(t), fs::file_size("data/mnames.txt"));
    std::free(t);
    EXPECT_EQ(load_text("data/no_such_list.txt"), nullptr);
    EXPECT_EQ(load_text("../outside.txt"), nullptr);  // the data folder's checked join
}

// --- the recovery loop, each case in a forked child

int report_fd = -1;
void note(char c) {
    if (write(report_fd, &c, 1) != 1) _exit(90);
}

int update_faults = 0;  // faults the current state's update still raises
int enter_faults = 0;   // faults the error state's enter still raises

// A quit does not cut the pass short: ticks still due after it note nothing.
void faulty_update() {
    if (zov_is_quit()) return;
    note('u');
    if (update_faults > 0) {
        --update_faults;
        raise(SIGSEGV);
    }
    zov_quit();
}
STATE faulty = {nullptr, faulty_update, nullptr, nullptr};

void error_enter() {
    note('e');
    if (enter_faults > 0) {
        --enter_faults;
        raise(SIGSEGV);
    }
}
void error_update() {
    if (zov_is_quit()) return;
    note('x');
    zov_quit();
}
STATE err_state = {error_enter, error_update, nullptr, nullptr};

struct RecoveryCase {
    const char *name;  // also the test's name
    bool with_error_state;
    int enter_faults;     // faults inside the error state's enter
    const char *report;   // what the hooks noted
    bool survives;
};
// ctest lists a case by its name rather than its bytes.
static void PrintTo(const RecoveryCase &c, std::ostream *os) { *os << c.name; }

const RecoveryCase recovery_cases[] = {
    {"FaultLandsOnTheErrorState", true, 0, "uex", true},
    {"FaultWhileEnteringTheErrorState", true, 1, "ueex", true},
    {"ThirdFaultInARowEndsTheRun", true, 2, "uee", false},
    {"NoErrorStateTheLoopRunsOn", false, 0, "uu", true},
};

class RecoveryLoop : public testing::TestWithParam<RecoveryCase> {};

// The child starts afresh: a forked copy of this process would carry the
// engine, the window and the clock that earlier tests left behind. It runs
// this same test, which finds the pipe's end in KV2T_RECOVERY_FD.
TEST_P(RecoveryLoop, CatchesFaultsOnTheMainThread) {
    const RecoveryCase &c = GetParam();
    if (const char *fd = std::getenv("KV2T_RECOVERY_FD")) {
        report_fd = std::atoi(fd);
        error_set_log_writer([](int) {});
        zov_init();
        zov_disable_render(1);
        state_switch(&faulty);
        error_set_handler_state(c.with_error_state ? &err_state : nullptr);
        update_faults = 1;
        enter_faults = c.enter_faults;
        app_run(0);
        _exit(0);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const testing::TestInfo *me = testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + me->test_suite_name() + "." + me->name();
    setenv("KV2T_RECOVERY_FD", std::to_string(fds[1]).c_str(), 1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, 1);  // the child's own test report
        // A sharded parent's shard would leave the child's one test out.
        unsetenv("GTEST_TOTAL_SHARDS");
        unsetenv("GTEST_SHARD_INDEX");
        execl("/proc/self/exe", "test_src", filter.c_str(), static_cast<char *>(nullptr));
        _exit(91);
    }
    unsetenv("KV2T_RECOVERY_FD");
    close(fds[1]);
    std::string report;
    char buf[64];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(report, c.report) << c.name;
    if (c.survives) {
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecoveryLoop, testing::ValuesIn(recovery_cases),
                         [](const testing::TestParamInfo<RecoveryCase> &i) { return std::string(i.param.name); });

// --- the real program as a child

struct ProgramRun {
    int status = -1;
    bool timed_out = false;
    std::string out, err;
};

// Runs the program from the data tree (the working directory) with a
// per-user folder of its own and the test hooks given (a bare name unsets
// that variable). With a cue, the
// signal goes to the program once its output shows the cue.
ProgramRun run_program(const std::string &appdata, const std::vector<std::string> &hooks, const char *cue = nullptr,
                       int signal_at_cue = 0, const std::function<void()> &before_signal = nullptr) {
    ProgramRun r;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        setenv("APPDATA", appdata.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Under the sanitizers the GL driver, unloaded at exit, leaks blocks the
        // leak checker cannot name; start-up and shut-down are leak-checked in
        // this process by the Startup tests instead.
        const char *asan = std::getenv("ASAN_OPTIONS");
        const std::string asan_options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        for (const std::string &h : hooks) {
            if (h.find('=') == std::string::npos) unsetenv(h.c_str());
            else putenv(const_cast<char *>(h.c_str()));
        }
        const std::string program = std::string(KV2T_BINARY_DIR) + "/src/kv2t";
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    pollfd p[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_pipes = 2;
    int waited_ms = 0;
    while (open_pipes > 0 && waited_ms < 60000) {
        int ready = poll(p, 2, 100);
        if (ready == 0) waited_ms += 100;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n > 0) {
                sink[i]->append(buf, static_cast<size_t>(n));
                if (cue && r.out.find(cue) != std::string::npos) {
                    if (before_signal) before_signal();
                    kill(pid, signal_at_cue);
                    cue = nullptr;
                }
            } else {
                close(p[i].fd);
                p[i].fd = -1;
                --open_pipes;
            }
        }
    }
    if (open_pipes > 0) {
        r.timed_out = true;
        kill(pid, SIGKILL);
        for (pollfd &q : p)
            if (q.fd >= 0) close(q.fd);
    }
    waitpid(pid, &r.status, 0);
    return r;
}

class Program : public testing::Test {
protected:
    std::string appdata;
    void SetUp() override {
        appdata = make_temp_dir();
        ASSERT_FALSE(appdata.empty());
    }
    void TearDown() override { fs::remove_all(appdata); }
    fs::path settings_file() const { return fs::path(appdata) / ".quelbrisk" / "KV2T" / "settings_v4.data"; }
    void expect_clean_quit_with_settings(const ProgramRun &r) {
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        ASSERT_TRUE(WIFEXITED(r.status)) << "died by signal " << WTERMSIG(r.status) << "\n" << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        EXPECT_NE(r.out.find("kv2t-test: Ctrl+Q on the title\n"), std::string::npos) << r.out;
        ASSERT_TRUE(fs::exists(settings_file()));
        EXPECT_EQ(fs::file_size(settings_file()), static_cast<uintmax_t>(SETTINGS_BYTES));
        EXPECT_EQ(read_words(settings_file())[SET_VERSION], SETTINGS_VERSION);
    }
};

TEST_F(Program, StartsPrintsTheBannerReachesTheTitleAndQuits) {
    ProgramRun r = run_program(appdata, {"KV2T_TEST_QUIT_AFTER_TICKS=30"});
    expect_clean_quit_with_settings(r);
    size_t banner = r.out.find("\n* VANTRELL\n* ");
    size_t boot = r.out.find("Booting ASHENFORTH...\n");
    size_t store = r.out.find(">>>> STEAM INIT: client not running\n");
    ASSERT_NE(banner, std::string::npos) << r.out;
    ASSERT_NE(boot, std::string::npos) << r.out;
    ASSERT_NE(store, std::string::npos) << r.out;
    EXPECT_LT(banner, boot);
    EXPECT_LT(boot, store);
    EXPECT_NE(r.out.find("SCRIPT LOAD ashenforth/boot.af\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("** fault"), std::string::npos) << r.err;
}

TEST_F(Program, SegmentationFaultOnTheMainThreadIsCaughtAndTheRunGoesOn) {
    // The fault lands on the error screen, which writes the log and hands back to the title.
    ProgramRun r = run_program(appdata, {"KV2T_TEST_SEGV_AFTER_TICKS=10", "KV2T_TEST_QUIT_AFTER_TICKS=200"});
    expect_clean_quit_with_settings(r);
    EXPECT_EQ(r.err.find("** fault"), std::string::npos) << r.err;
    fs::path folder = fs::path(appdata) / ".quelbrisk" / "KV2T";
    std::string log;
    for (const auto &entry : fs::directory_iterator(folder))
        if (has_prefix(entry.path().filename().string(), "kv2t_log_")) {
            std::ifstream in(entry.path());
            log.assign(std::istreambuf_iterator<char>(in), {});
        }
    EXPECT_EQ(log.rfind("\n** VANTRELL ", 0), 0u) << log;
    EXPECT_EQ(log.find("** VANTRELL ", 2), std::string::npos) << log;  // one banner
}

// The error log the program wrote to its per-user folder, "" for none.
std::string program_log(const std::string &appdata) {
    std::string log;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(fs::path(appdata) / ".quelbrisk" / "KV2T", ec))
        if (has_prefix(entry.path().filename().string(), "kv2t_log_")) {
            std::ifstream in(entry.path());
            log.append(std::istreambuf_iterator<char>(in), {});
        }
    return log;
}

TEST_F(Program, ScriptThatRunsTooLongIsAbortedAndTheFramesGoOn) {
    // The first event the handler sees sends it into an endless loop; later ones pass.
    ProgramRun r = run_program(appdata, {"KV2T_TEST_SCRIPT=variable armed 1 armed ! "
                                         ": spin drop armed @ if 0 armed ! begin again then ; "
                                         "' spin main-event-handler! 99 main-post-event",
                                         "KV2T_TEST_SCRIPT_MS=300", "KV2T_TEST_QUIT_AFTER_TICKS=30"});
    expect_clean_quit_with_settings(r);
    EXPECT_NE(program_log(appdata).find("ERROR: script ran too long"), std::string::npos) << program_log(appdata);
    // The quit comes from a later frame's hook; the console it prints holds the abort.
    size_t console = r.out.find("kv2t-test: console\n");
    ASSERT_NE(console, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ERROR: script ran too long", console), std::string::npos) << r.out;
}

TEST_F(Program, SigtermEndsTheProgramWhileAScriptRuns) {
    // a bare loop, and a loop of slow words (each replace goes over 32 MB; the
    // report of the latter may hold a 32 MB text, which can push its first
    // line out of the log)
    static const struct { const char *script; bool logged; } rows[] = {
        {"KV2T_TEST_SCRIPT=: forever begin again ; forever", true},
        {"KV2T_TEST_SCRIPT=: big \"xxxxxxxxxxxxxxxx\" 21 for dup $cat next ; "
         ": t big begin dup \"x\" \"y\" $strrep drop again ; t",
         false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.script);
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        ProgramRun r = run_program(appdata, {row.script}, "kv2t-test: script\n", SIGTERM);
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        ASSERT_TRUE(WIFEXITED(r.status)) << "died by signal " << WTERMSIG(r.status) << "\n" << r.err;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
        if (row.logged)
            EXPECT_NE(program_log(appdata).find("ERROR: script interrupted"), std::string::npos) << program_log(appdata);
        else
            EXPECT_NE(program_log(appdata).find("CALL TRACE"), std::string::npos);
    }
}

// SIGTERM (a logout, a service stop) waits on no dialog: a settings save that
// fails at it is said on stderr and in the log, and the run ends by its own
// return, its shut-down saves made.
TEST_F(Program, SigtermWithASettingsSaveThatFailsEndsTheRunAndSaysSo) {
    ProgramRun r = run_program(appdata, {"KV2T_TEST_SCRIPT=0 drop"}, "kv2t-test: script\n", SIGTERM, [&] {
        // A folder in the file's place: the save's rename fails, for root too.
        fs::remove(settings_file());
        fs::create_directory(settings_file());
    });
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_TRUE(WIFEXITED(r.status)) << "died by signal " << WTERMSIG(r.status) << "\n" << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    const std::string line = "Settings were not saved (Is a directory): " + settings_file().string() +
                             " keeps what it held before.\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    EXPECT_NE(program_log(appdata).find(line), std::string::npos) << program_log(appdata);
    EXPECT_TRUE(fs::is_directory(settings_file()));
}

// With no display SDL falls back on a driver that shows nothing: the program
// says so and ends instead of running unseen. One asked for runs as before.
TEST_F(Program, WithNoDisplayItSaysSoAndEnds) {
    static const struct { std::vector<std::string> env; bool runs; } rows[] = {
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, false},            // DISPLAY unset, as over ssh
        {{"DISPLAY=:4095", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, false},      // no X server there
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=offscreen"}, true},   // asked for
        {{"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11,offscreen"}, true},
    };
    const std::string line = "kv2t: no display to open a window on (DISPLAY is not set, or no X server answers it): "
                             "start the game in a desktop session, or under a virtual display with xvfb-run -a make run\n";
    for (const auto &row : rows) {
        SCOPED_TRACE(row.env[0] + " " + row.env[2]);
        fs::remove_all(appdata);
        fs::create_directories(appdata);
        std::vector<std::string> env = row.env;
        env.push_back("KV2T_TEST_QUIT_AFTER_TICKS=30");
        ProgramRun r = run_program(appdata, env);
        ASSERT_FALSE(r.timed_out) << r.out << r.err;
        ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
        if (row.runs) {
            EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
            EXPECT_NE(r.out.find("kv2t-test: Ctrl+Q on the title\n"), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("no display"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_NE(WEXITSTATUS(r.status), 0);
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
        EXPECT_NE(program_log(appdata).find(line), std::string::npos) << program_log(appdata);
        EXPECT_EQ(r.out.find("kv2t-test:"), std::string::npos) << r.out;  // no title, no frame
    }
}

// A settings file that is a pipe does not hold the start: the title comes,
// the file is said, and the quit leaves the pipe as it was.
TEST_F(Program, ASettingsFileThatIsAPipeDoesNotHoldTheStart) {
    fs::create_directories(settings_file().parent_path());
    ASSERT_EQ(mkfifo(settings_file().c_str(), 0644), 0);
    ProgramRun r = run_program(appdata, {"KV2T_TEST_QUIT_AFTER_TICKS=30"});
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.err;
    EXPECT_NE(r.out.find("kv2t-test: Ctrl+Q on the title\n"), std::string::npos) << r.out;
    EXPECT_NE(program_log(appdata).find("settings_v4.data' could not be read (not a regular file)"), std::string::npos)
        << program_log(appdata);
    EXPECT_TRUE(fs::is_fifo(settings_file()));
}

// Holds the pipe's writing end open for any reader that opens it while the
// reader under test runs: such a reader is let through at once (to an empty
// pipe) instead of hanging the test, and told by that. Once the reader is done,
// the watch opens the reading end itself, which lets its own waiting open go.
class ReadersPipeWatch {
public:
    explicit ReadersPipeWatch(std::string path) : path_(std::move(path)), writer_([this] { watch(); }) {}
    ~ReadersPipeWatch() { end(); }
    // True when a reader opened the pipe since the watch began.
    bool end() {
        if (writer_.joinable()) {
            done_ = true;
            const int hold = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (hold >= 0) ::close(hold);
        }
        return opened_ > 0;
    }

private:
    void watch() {
        for (;;) {
            const int fd = ::open(path_.c_str(), O_WRONLY);  // waits for a reader
            if (fd < 0) return;
            if (!done_) ++opened_;
            ::close(fd);
            if (done_) return;
        }
    }
    std::string path_;
    std::atomic<bool> done_{false};
    std::atomic<int> opened_{0};
    std::thread writer_;
};

enum ReadersKind { READERS_PIPE, READERS_FOLDER, READERS_DEVICE };
const char *const readers_kind_names[] = {"a pipe", "a folder", "a device"};

bool readers_device_is_link = false;  // no device could be made: a link to one stands in

// Puts a pipe, a folder or a device (one like /dev/zero, which never ends) at path.
bool readers_make(ReadersKind kind, const std::string &path) {
    if (kind == READERS_PIPE) return ::mkfifo(path.c_str(), 0644) == 0;
    if (kind == READERS_FOLDER) return ::mkdir(path.c_str(), 0755) == 0;
    readers_device_is_link = ::mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0;
    return !readers_device_is_link || ::symlink("/dev/zero", path.c_str()) == 0;
}

// The line the text has after the marker, up to its end; "" when it has none.
std::string readers_after(const std::string &text, const std::string &marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) return "";
    const size_t from = at + marker.size();
    return text.substr(from, text.find('\n', from) - from);
}

// What the file layer says on standard error about a failed open of path.
std::string readers_open_error(const std::function<bool()> &refused, const std::string &path) {
    testing::internal::CaptureStderr();
    const bool r = refused();
    const std::string said = testing::internal::GetCapturedStderr();
    return r ? readers_after(said, "file open failed: " + path + ": ") : "taken";
}

// The reason of the script's file-error abort about name.
std::string readers_script_error(const std::string &text, const std::string &name) {
    const size_t at = console_captured().size();
    script_do(text.c_str());
    const std::string why = readers_after(console_captured().substr(at), "file '" + name + "', ");
    return why.substr(0, why.find("  at "));  // where the script stood follows
}

// The answer a script text leaves on top of the stack, as text.
std::string readers_script_answer(const std::string &text) {
    fs_system *s = script_get_sys();
    const int32_t depth = fs_depth(s);
    if (script_do(text.c_str()) != 0 || fs_depth(s) <= depth) return "no answer";
    const std::string answer = std::to_string(fs_get_int(s, -1));
    fs_remove(s, fs_depth(s) - depth);
    return answer;
}

STATE readers_elsewhere = {nullptr, nullptr, nullptr, nullptr};

class FileReaders : public testing::Test {
protected:
    void SetUp() override {
        if (const char *a = std::getenv("APPDATA")) old_appdata_ = a, had_appdata_ = true;
        char tmpl[] = "/tmp/kv2t_readers_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        appdata_ = tmpl;
        setenv("APPDATA", appdata_.c_str(), 1);
        wrapper_file_reset_paths();
        sub_ = "readers_test_" + std::to_string(::getpid());
        data_ = "data/" + sub_ + "/";
        fs::create_directories(data_);
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        layout_compute(zov_w(), zov_h());
        particles_init();
        map_reset();
        tiledef_init();
        roomdef_init();
        edit_building_reset();
        ASSERT_TRUE(kit::boot_scripts());
        save_ = wrapper_file_save_path();
        wave_init(22050, 16);
    }
    void TearDown() override {
        script_reset();
        kit::reset_shell();
        kit::close_sheets();
        map_reset();
        roomdef_init();
        edit_building_reset();
        settings_defaults();
        std::error_code e;
        fs::remove_all(data_, e);
        fs::remove_all(appdata_, e);
        if (had_appdata_) setenv("APPDATA", old_appdata_.c_str(), 1);
        else unsetenv("APPDATA");
        wrapper_file_reset_paths();
    }
    std::string appdata_, old_appdata_, sub_, data_, save_;
    bool had_appdata_ = false;
};

TEST_F(FileReaders, APipeAFolderOrADeviceIsRefusedWithoutWaiting) {
    const char *const not_regular = "not a regular file", *folder = "Is a directory";
    struct Row {
        const char *reader;
        std::string path;  // where the reader looks for its file
        std::function<std::string()> run;  // the reader's refusal as it says it, or what it did instead
        const char *folder_said, *other_said;  // for a folder; for a pipe or a device
        bool refuses_links;  // refuses any link first, so a link to a device tells nothing
    };
    const std::string settings = save_ + "settings_v4.data", sheet = data_ + "sheet.png",
                      music = data_ + "track.wav", sound = data_ + "sound.wav", pads = data_ + "pads.txt",
                      names = data_ + "names.txt", state = data_ + "btestate.data",
                      no_sound = "Error: no file '" + sound + "'?\n";
    const Row rows[] = {
        {"the settings file", settings,
         [&] {
             return settings_read_file(settings.c_str()) == SETTINGS_FILE_UNREAD ? settings_unread() : "taken";
         },
         folder, not_regular, false},
        {"the custom characters", save_ + "custchars.txt",
         [&] {
             const std::string why = readers_script_error("custchars-load", "custchars.txt");
             return readers_script_answer("custchars-unread @") == "1" ? why : "taken";
         },
         folder, not_regular, true},
        {"the room file", data_ + "rooms.txt",
         [&] {
             const int loaded = roomdef_load_all((sub_ + "/rooms.txt").c_str());
             return !loaded && roomdef_load_shortfall() ? roomdef_load_shortfall() : "taken";
         },
         not_regular, not_regular, false},
        {"the building editor's state", state,
         [&] {
             edit_building_set_state_file(state.c_str());
             kit::switch_to(&edit_building_state);
             const std::string why = edit_building_unread() ? edit_building_unread() : "taken";
             main_state_switch(&readers_elsewhere);
             return why;
         },
         folder, not_regular, false},
        {"a sprite sheet", sheet,
         [&] {
             int w = 0, h = 0;
             uint8_t *p = wrapper_load_rgba(sheet.c_str(), &w, &h);
             wrapper_free_rgba(p);
             return p ? "taken" : wrapper_load_rgba_error();
         },
         folder, not_regular, false},
        {"music", music, [&] { return readers_open_error([&] { return music_load(music.c_str()) == -1; }, music); },
         folder, not_regular, false},
        {"the controller mappings", pads,
         [&] { return readers_open_error([&] { return wrapper_load_joystick_mappings(pads.c_str()) == -1; }, pads); },
         folder, not_regular, false},
        {"a name list", names,
         [&] {
             return readers_open_error(
                 [&] {
                     char *text = load_text(names.c_str());
                     std::free(text);
                     return text == nullptr;
                 },
                 "./" + names);
         },
         folder, not_regular, false},
        {"a sound", sound,
         [&] {
             testing::internal::CaptureStdout();
             WAVE *w = wave_load(sound.c_str());
             const std::string said = testing::internal::GetCapturedStdout();
             wave_free(w);
             return w ? "taken" : said;
         },
         no_sound.c_str(), no_sound.c_str(), false},
        {"$readfile", data_ + "text.txt",
         [&] { return readers_script_error("\"" + data_ + "text.txt\" $readfile", data_ + "text.txt"); }, folder,
         not_regular, false},
        {"$load", data_ + "script.af",
         [&] { return readers_script_error("\"" + data_ + "script.af\" $load", "/" + data_ + "script.af"); }, folder,
         not_regular, false},
        {"$sread", save_ + "text.txt", [&] { return readers_script_error("\"text.txt\" $sread", "text.txt"); },
         folder, not_regular, true},
        {"$sread-max", save_ + "text.txt",
         [&] { return readers_script_error("\"text.txt\" 10 $sread-max", "text.txt"); }, folder, not_regular, true},
        {"$sexist", save_ + "text.txt", [&] { return readers_script_answer("\"text.txt\" $sexist"); }, "0", "0",
         true},
        {"$filesize", data_ + "text.txt",
         [&] { return readers_script_answer("\"" + data_ + "text.txt\" $filesize"); }, "0", "0", false},
    };
    for (const Row &r : rows) {
        for (ReadersKind kind : {READERS_PIPE, READERS_FOLDER, READERS_DEVICE}) {
            SCOPED_TRACE(std::string(r.reader) + ", " + readers_kind_names[kind]);
            ASSERT_TRUE(readers_make(kind, r.path)) << r.path << ": " << std::strerror(errno);
            if (kind == READERS_DEVICE && readers_device_is_link && r.refuses_links) {
                fs::remove(r.path);
                continue;
            }
            std::string said;
            if (kind == READERS_PIPE) {
                ReadersPipeWatch watch(r.path);
                said = r.run();
                EXPECT_FALSE(watch.end()) << "the pipe was opened";
            } else {
                said = r.run();
            }
            EXPECT_EQ(said, kind == READERS_FOLDER ? r.folder_said : r.other_said);
            std::error_code e;
            fs::remove_all(r.path, e);
        }
    }
}

}  // namespace
