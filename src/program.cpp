// Process entry: SDL's main shim calls this.
#include <SDL.h>

#include <cstdio>

#include "framework/core/zov.h"

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    zov_init();
    zov_set_app_name("KV2T");
    if (zov_graphics(480, 320, 0, 0) != 1) {
        std::fprintf(stderr, "kv2t: cannot open a window: %s\n", SDL_GetError());
        zov_exit();
        return 1;
    }
    zov_run(0);
    zov_exit();
    return 0;
}
