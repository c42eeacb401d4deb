#include "framework/core/wrapper_image.h"

#include <stb/stb_image.h>

#include "framework/core/error.h"

uint8_t *wrapper_load_rgba(const char *path, int *w, int *h) {
    CHECK_OR_RETURN(path && w && h, nullptr);
    int channels = 0;
    uint8_t *p = stbi_load(path, w, h, &channels, 4);
    if (!p) *w = *h = 0;
    return p;
}

void wrapper_free_rgba(uint8_t *pixels) {
    if (pixels) stbi_image_free(pixels);
}
