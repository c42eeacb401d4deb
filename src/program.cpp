// Process entry: SDL's main shim calls this.
#include <SDL.h>

int main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    return 0;
}
