// The fixed-rate loop on an injected millisecond clock, screen states and engine switches.
#include <SDL.h>

#include <csignal>

#include "core_fixture.h"

using namespace core_test;

namespace {
int updates = 0, renders = 0, quit_after = 0;
std::string trace;

void count_update() {
    if (++updates == quit_after) zov_quit();
}
void count_render() { renders++; }
STATE counting = {nullptr, count_update, count_render, nullptr};

struct Loop : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        updates = renders = quit_after = 0;
        state_switch(&counting);
    }
};
}  // namespace

TEST_F(Loop, PassRunsAtMostFourTicksAndDropsTheBacklog) {
    int32_t start = zov_ticks;
    fake_ms = ms_of_tick(1010);
    EXPECT_EQ(zov_run(1), 1);
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(renders, 1);  // single-pass mode renders before ticking
    EXPECT_EQ(zov_ticks, start + 4);
    // The four ticks carried the count to 1014: nothing runs until the present passes it.
    for (int t = 1011; t <= 1014; ++t) {
        fake_ms = ms_of_tick(t);
        zov_run(1);
        EXPECT_EQ(updates, 4) << "present tick " << t;
    }
    fake_ms = ms_of_tick(1015);
    zov_run(1);
    EXPECT_EQ(updates, 5);
    EXPECT_EQ(zov_settings.tick_count, 5);
}

TEST_F(Loop, PassRunsEveryDueTickUpToFour) {
    struct Row { int due, ran; } rows[] = {{0, 0}, {1, 1}, {3, 3}, {4, 4}, {5, 4}, {-2, 0}};
    for (auto &r : rows) {
        zov_set_logic_rate(60);
        int32_t start = zov_ticks;
        updates = 0;
        fake_ms = ms_of_tick(start + r.due);
        zov_run(1);
        EXPECT_EQ(updates, r.ran) << "due " << r.due;
        EXPECT_EQ(zov_ticks, start + r.ran) << "due " << r.due;
    }
}

TEST_F(Loop, LoopRendersOnlyAfterPassesThatTicked) {
    fake_step = 1;  // the clock creeps: most passes find no tick due
    quit_after = 3;
    EXPECT_EQ(zov_run(0), 0);
    EXPECT_EQ(updates, 3);
    EXPECT_EQ(renders, 3);
    EXPECT_GT(fake_reads, 2 * 3 * 4);  // many passes ran without a tick
}

// A quit first asks the program, which may keep the window for something it
// must still say; the quit after that ends the loop.
int loop_quits_asked = 0;
int keep_once() { return ++loop_quits_asked == 1; }
void quit_twice() {
    if (++updates == 3 || updates == 7) zov_quit();
}
TEST_F(Loop, AQuitAskedFirstRunsOnUntilTheNextQuit) {
    fake_step = 1;
    loop_quits_asked = 0;
    zov_hooks.quit_asked = keep_once;
    STATE quitting = {nullptr, quit_twice, count_render, nullptr};
    state_switch(&quitting);
    EXPECT_EQ(zov_run(0), 0);
    EXPECT_EQ(loop_quits_asked, 2);
    EXPECT_EQ(updates, 7);  // the first quit was kept: the ticks ran on to the second
}

// SIGTERM and SIGINT (a logout, Ctrl+C) end the loop through a quit, told from a
// closed window; one that comes once the loop has closed the window (while the
// program makes its shut-down saves) is caught too, not the process's end.
TEST_F(Loop, AnEndSignalQuitsAtThePumpAndIsCaughtAfterTheLoop) {
    fake_step = 1;
    quit_after = -1;  // only the signal ends this loop
    EXPECT_EQ(wrapper_end_signal(), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(wrapper_end_signal(), SIGTERM);
    EXPECT_EQ(zov_run(0), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(wrapper_end_signal(), SIGINT);
    zov_init();  // a new run starts with none
    EXPECT_EQ(wrapper_end_signal(), 0);
}

TEST_F(Loop, RateChangeMovesTheClockAndDropsTheBacklog) {
    int32_t start = zov_ticks;
    fake_ms = ms_of_tick(1003);
    EXPECT_EQ(zov_set_logic_rate(30), 1);
    EXPECT_EQ(zov_logic_rate(), 30);
    EXPECT_EQ(zov_ticks, static_cast<int32_t>(fake_ms * 30 / 1000));
    EXPECT_LT(zov_ticks, start);  // a jump down
    zov_run(1);
    EXPECT_EQ(updates, 0);
    fake_ms += 1000 / 30 + 1;
    zov_run(1);
    EXPECT_EQ(updates, 1);

    // Zero would never tick again; the rate stays.
    EXPECT_EQ(zov_set_logic_rate(0), -1);
    EXPECT_EQ(zov_set_logic_rate(0x80000000u), -1);
    EXPECT_EQ(zov_logic_rate(), 30);
}

TEST_F(Loop, QuitKeyFinishesThePass) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
    fake_ms = ms_of_tick(zov_ticks + 3);
    EXPECT_EQ(zov_run(0), 0);
    EXPECT_EQ(updates, 3);  // the ticks after the press still ran
    EXPECT_EQ(renders, 1);  // and so did the render
    EXPECT_EQ(zov_exit(), 0);  // already shut down
}

TEST_F(Loop, SinglePassAfterQuitShutsDown) {
    zov_quit();
    EXPECT_EQ(zov_run(1), 0);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(zov_exit(), 0);
}

TEST_F(Loop, QuitKeyOutOfRangeIsRefused) {
    struct Row { int key, result; } rows[] = {{K_ESC, K_ESC}, {0, 0}, {K_INSERT, K_INSERT}, {K_COUNT, -1}, {-1, -1}};
    for (auto &r : rows) EXPECT_EQ(zov_set_quit_key(r.key), r.result) << r.key;
    EXPECT_EQ(zov_settings.quit_key, K_INSERT);
    // A bad value written straight into the record is not used as an index.
    zov_settings.quit_key = 100000;
    fake_ms = ms_of_tick(zov_ticks + 1);
    zov_run(1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(zov_is_quit(), 0);
}

TEST_F(Loop, DisabledRenderAndForcedRender) {
    zov_disable_render(1);
    fake_ms = ms_of_tick(zov_ticks + 2);
    zov_run(1);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(updates, 2);
    zov_force_render();
    EXPECT_EQ(renders, 1);
    zov_disable_render(0);
}

TEST_F(Loop, InitTwiceInitialisesOnce) {
    zov_init();
    EXPECT_EQ(state_current(), &counting);  // a second init would have set the splash again
}

TEST_F(Loop, DefaultsAndStoredValues) {
    EXPECT_EQ(zov_settings.quit_key, K_ESC);
    EXPECT_EQ(zov_settings.has_focus, 1);
    EXPECT_EQ(zov_logic_rate(), 60);
    zov_set_app_name(nullptr);
    EXPECT_STREQ(zov_app_name(), "unnamed");
    static const char name[] = "KV2T";
    EXPECT_EQ(zov_set_app_name(name), name);
    EXPECT_EQ(zov_app_name(), name);
    EXPECT_FLOAT_EQ(zov_lerp(0.25f, 4, 8), 5);
    EXPECT_EQ(zov_pause(7), 7);
    EXPECT_EQ(zov_is_paused(), 7);
    EXPECT_EQ(zov_set_errornum(3), 3);
    EXPECT_EQ(zov_errornum(), 3);
    fake_ms += 2500;
    EXPECT_DOUBLE_EQ(zov_seconds(), 2.5);
}

TEST_F(Loop, AudioSwitchesNeedAnOpenStream) {
    EXPECT_EQ(zov_enable_synth(1), 0);  // the stream hook is a no-op: closed
    EXPECT_EQ(zov_settings.synth_on, 0);
    zov_hooks.sound_init = [](int, int) { return 1; };
    EXPECT_EQ(zov_init_audio_stream(22050, 512), 1);
    EXPECT_EQ(zov_settings.sample_rate, 22050);
    EXPECT_EQ(zov_enable_synth(1), 1);
    EXPECT_EQ(zov_enable_wave(1), 1);
    EXPECT_EQ(zov_settings.synth_on, 1);
    EXPECT_EQ(zov_settings.wave_on, 1);
}

namespace {
std::vector<std::pair<float, float>> growls;
float beeped = -1;
}  // namespace

TEST_F(Loop, SplashGrowlsAndBeepDefaults) {
    growls.clear();
    zov_hooks.growl = [](float f, float filt) -> SYNTH_EFFECT_STATE * {
        growls.push_back({f, filt});
        return nullptr;
    };
    zov_hooks.beep = [](float f) -> SYNTH_EFFECT_STATE * {
        beeped = f;
        return nullptr;
    };
    zov_exit();
    zov_init();  // the splash's stage starts over
    state_switch(&zov_state);
    struct Row { uint64_t ms_after_enter; size_t growls; } rows[] = {{400, 0}, {500, 1}, {2900, 1}, {3000, 2}, {9000, 2}};
    uint64_t entered = fake_ms;
    for (auto &r : rows) {
        fake_ms = entered + r.ms_after_enter;
        state_update();
        EXPECT_EQ(growls.size(), r.growls) << r.ms_after_enter;
    }
    ASSERT_EQ(growls.size(), 2u);
    EXPECT_FLOAT_EQ(growls[0].first, 32.704f);
    EXPECT_FLOAT_EQ(growls[0].second, 98.112f);
    EXPECT_FLOAT_EQ(growls[1].first, 30.868f);
    EXPECT_FLOAT_EQ(growls[1].second, 92.604f);

    zov_beep(0);
    EXPECT_FLOAT_EQ(beeped, 87.308f);
    zov_beep(440);
    EXPECT_FLOAT_EQ(beeped, 440.0f);
}

// --- screen states

namespace {
void t_enter_a() { trace += "+a"; }
void t_leave_a() { trace += "-a"; }
void t_enter_b() { trace += "+b"; }
void t_leave_b() { trace += "-b"; }
STATE sa = {t_enter_a, nullptr, nullptr, t_leave_a};
STATE sb = {t_enter_b, nullptr, nullptr, t_leave_b};
STATE sc = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

TEST(State, SwitchLeavesBeforeEnteringAndKeepsLast) {
    state_init();
    trace.clear();
    EXPECT_EQ(state_switch(&sa), &sa);
    EXPECT_EQ(state_switch(&sb), &sb);
    EXPECT_EQ(trace, "+a-a+b");
    EXPECT_EQ(state_last(), &sa);

    trace.clear();
    EXPECT_EQ(state_switch(nullptr), &sb);  // null changes nothing
    EXPECT_EQ(trace, "");
    EXPECT_EQ(state_switch(&sb), &sb);  // the same state leaves and enters again
    EXPECT_EQ(trace, "-b+b");
    EXPECT_EQ(state_last(), &sa);

    trace.clear();
    state_set(&sc);  // no hooks run
    EXPECT_EQ(trace, "");
    state_switch(&sa);  // a state without hooks is left quietly
    EXPECT_EQ(trace, "+a");
    EXPECT_EQ(state_last(), &sc);
    state_update();
    state_render();
    state_init();
}
