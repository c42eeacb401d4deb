// Process entry. On this platform SDL has no main shim of its own, so main
// hands over to SDL_main at once.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/console.h"
#include "src/startup_standins.h"
#include "src/main_title.h"

namespace {

// Test hooks, for the start-up tests that run this program as a child:
//   KV2T_TEST_QUIT_AFTER_TICKS=n  presses Ctrl+Q once n ticks have run
//   KV2T_TEST_SEGV_AFTER_TICKS=n  raises SIGSEGV on the main thread once, after n ticks
// Both count from the first frame and act just before a frame is drawn. The
// quit hook prints "kv2t-test: Ctrl+Q on the title" (or "on another state"),
// then "kv2t-test: console" and the console's rows, oldest first.
int quit_after = -1, segv_after = -1;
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
    }
    int32_t ran = now - first_tick;
    if (segv_after >= 0 && ran >= segv_after) {
        segv_after = -1;
        std::raise(SIGSEGV);
    }
    if (quit_after >= 0 && ran >= quit_after) {
        quit_after = -1;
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
    if (quit_after < 0 && segv_after < 0) return;
    frame_start = zov_hooks.draw_reset_last_texture_bind;
    zov_hooks.draw_reset_last_texture_bind = test_hooks_frame;
}

}  // namespace

int SDL_main(int, char **) {
    zov_init();
    zov_set_app_name("KV2T");
    if (zov_graphics(480, 320, 0, 0) != 1) {
        // Nothing can be drawn without a window: say so instead of running blind.
        std::fprintf(stderr, "kv2t: cannot open a window: %s\n", SDL_GetError());
        zov_exit();
        return 1;
    }
    install_test_hooks();
    app_state_init();
    app_run(0);
    app_state_exit();
    zov_exit();
    return 0;
}

int main(int argc, char **argv) { return SDL_main(argc, argv); }
