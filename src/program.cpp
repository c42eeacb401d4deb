// Process entry. On this platform SDL has no main shim of its own, so main
// hands over to SDL_main at once.
#include <SDL.h>

#include <malloc.h>
#include <sys/mman.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/console.h"
#include "src/cyoa.h"
#include "src/edit_building.h"
#include "src/edit_room.h"
#include "src/error_state.h"
#include "src/intro.h"
#include "src/main.h"
#include "src/pause.h"
#include "src/main_title.h"
#include "src/scripting.h"

namespace {

// Test hooks, for the start-up tests that run this program as a child:
//   KV2T_TEST_QUIT_AFTER_TICKS=n  presses Ctrl+Q once n ticks have run
//   KV2T_TEST_SEGV_AFTER_TICKS=n  raises SIGSEGV on the main thread once, after n ticks
//   KV2T_TEST_SHOW=intro or pause  switches to the intro, or pushes the pause
//                                  overlay, at the first frame (nothing else leads there)
//   KV2T_TEST_SCRIPT=text          prints "kv2t-test: script" and runs the text at the first frame
//   KV2T_TEST_SCRIPT_MS=n          from the first frame, a script run is stopped after n ms
// Both count from the first frame and act just before a frame is drawn. The
// quit hook prints "kv2t-test: Ctrl+Q on the title" (or "on another state"),
// then "kv2t-test: console" and the console's rows, oldest first. A dialog
// still up at that moment (the error report) is closed first, as a player would.
int quit_after = -1, segv_after = -1;
STATE *show_first = nullptr;  // KV2T_TEST_SHOW
const char *first_script = nullptr;  // KV2T_TEST_SCRIPT
int script_ms = -1;                  // KV2T_TEST_SCRIPT_MS
bool show_push = false;
int32_t first_tick = 0;
bool counting = false;
void (*frame_start)() = nullptr;  // the hook the test hooks wrap

int env_ticks(const char *name) {
    const char *v = std::getenv(name);
    if (!v || !*v) return -1;
    char *end = nullptr;
    long n = std::strtol(v, &end, 10);
    return (*end || n < 0 || n > 1000000) ? -1 : static_cast<int>(n);
}

void push_key(Uint32 type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}

void test_hooks_frame() {
    int32_t now = zov_ticks.load();
    if (!counting) {
        counting = true;
        first_tick = now;
        if (show_first && show_push) main_state_push(show_first);
        else if (show_first) main_state_switch(show_first);
        if (script_ms > 0) fs_set_budget(script_get_sys(), 0, script_ms);
        if (first_script) {
            std::printf("kv2t-test: script\n");
            std::fflush(stdout);
            script_do(first_script);
        }
    }
    int32_t ran = now - first_tick;
    if (segv_after >= 0 && ran >= segv_after) {
        segv_after = -1;
        std::raise(SIGSEGV);
    }
    if (quit_after >= 0 && ran >= quit_after) {
        quit_after = -1;
        while (state_current() == &cyoa_state_resume) main_state_pop();
        std::printf("kv2t-test: Ctrl+Q on %s\n", state_current() == &main_state_reenter ? "the title" : "another state");
        std::printf("kv2t-test: console\n");
        for (int back = console_rows(); back >= 0; --back) std::printf("%s%s", console_row(back), back ? "\n" : "");
        std::fflush(stdout);
        push_key(SDL_KEYDOWN, SDLK_LCTRL);
        push_key(SDL_KEYDOWN, SDLK_q);
    }
    frame_start();
}

void install_test_hooks() {
    quit_after = env_ticks("KV2T_TEST_QUIT_AFTER_TICKS");
    segv_after = env_ticks("KV2T_TEST_SEGV_AFTER_TICKS");
    if (const char *show = std::getenv("KV2T_TEST_SHOW")) {
        if (std::strcmp(show, "intro") == 0) show_first = &intro_state;
        if (std::strcmp(show, "pause") == 0) show_first = &pause_state, show_push = true;
    }
    first_script = std::getenv("KV2T_TEST_SCRIPT");
    script_ms = env_ticks("KV2T_TEST_SCRIPT_MS");
    if (quit_after < 0 && segv_after < 0 && !show_first && !first_script && script_ms <= 0) return;
    frame_start = zov_hooks.draw_reset_last_texture_bind;
    zov_hooks.draw_reset_last_texture_bind = test_hooks_frame;
}

// The heap's first 16 MiB are backed by huge pages where the system allows it:
// start-up fills most of them at once (decoded sheets, the GL texture, the
// shader compiler), and a 2 MiB fault costs far less than 512 small ones.
void heap_prefer_huge_pages() {
    constexpr size_t HUGE_PAGE = size_t{2} << 20, SPAN = size_t{16} << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // so the span comes from the heap itself, kept when freed
    void *p = std::malloc(SPAN);
    if (p) {
        const uintptr_t lo = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + SPAN) & ~(HUGE_PAGE - 1);
        if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);  // only advice
        std::free(p);
    }
}

// SDL falls back on a video driver that shows nothing (offscreen, dummy) when
// no display answers: the game would run unseen until killed. Only a driver
// SDL_VIDEODRIVER names was asked for.
bool window_unseen() {
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) return false;
    const char *asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // the environment's SDL_VIDEODRIVER too
    const size_t n = std::strlen(driver);
    for (const char *p = asked; p && *p;) {
        const char *end = std::strchr(p, ',');
        const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len == n && SDL_strncasecmp(p, driver, n) == 0) return false;
        p = end ? end + 1 : p + len;
    }
    return true;
}

}  // namespace

int SDL_main(int argc, char **argv) {
    zov_init();
    zov_set_app_name("KV2T");
    if (zov_graphics(480, 320, 0, 0) != 1) {
        // Nothing can be drawn without a window: say so instead of running blind.
        std::fprintf(stderr, "kv2t: cannot open a window: %s\n", SDL_GetError());
        zov_exit();
        return 1;
    }
    if (window_unseen()) {
        error_note_file("kv2t: no display to open a window on (DISPLAY is not set, or no X server answers it): "
                        "start the game in a desktop session, or under a virtual display with xvfb-run -a make run");
        zov_exit();
        return 1;
    }
    install_test_hooks();
    app_state_init();
    // "--edit rooms" or "--edit buildings" opens that editor instead of the title.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--edit") == 0) {
            if (std::strcmp(argv[i + 1], "rooms") == 0) main_state_switch(&edit_map_state);
            else if (std::strcmp(argv[i + 1], "buildings") == 0) main_state_switch(&edit_building_state);
            else std::fprintf(stderr, "kv2t: no editor named '%s'\n", argv[i + 1]);
        }
    wrapper_set_process_ending(1);  // the loop's shut-down is this process's last
    app_run(0);
    app_state_exit();
    zov_exit();
    return 0;
}

int main(int argc, char **argv) {
    // Start-up makes and frees buffers of a few MiB (decoded sheets, the GL
    // texture): one heap that keeps freed memory lets each reuse pages already
    // mapped, where fresh ones cost a fault per page. Atlas pages stay apart.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_ARENA_MAX, 1);
    heap_prefer_huge_pages();  // before the threshold below, which its span would pass
    mallopt(M_MMAP_THRESHOLD, 12 << 20);
    return SDL_main(argc, argv);
}
