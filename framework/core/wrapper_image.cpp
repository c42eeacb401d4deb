/*
 * Decodes an image file to RGBA pixels through stb_image, keeping the reason for a failed open or
 * decode in a per-thread buffer.
 */
#include "framework/core/wrapper_image.h"

#include <stb/stb_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/file_fault.h"

namespace {
thread_local char load_error[160];  // sheets decode on several threads at once
}

uint8_t *wrapper_load_rgba(const char *path, int *w, int *h) {
    CHECK_OR_RETURN(path && w && h, nullptr);
    *w = *h = 0;
    FILE *f = file_fault_fopen_read(path);  // never waits on a pipe
    if (!f) {
        // Saved at once, since later library calls may change errno.
        const int err = errno;
        char buf[128];
        std::snprintf(load_error, sizeof load_error, "%s",
                      err == FILE_ERR_NOT_REGULAR ? file_fault_error_text(err) : strerror_r(err, buf, sizeof buf));
        return nullptr;
    }
    int channels = 0;
    // The final 4 forces four bytes per pixel, so a 10x10 RGB file still gives 400 bytes; channels
    // gets the file's own count.
    uint8_t *p = stbi_load_from_file(f, w, h, &channels, 4);
    if (!p) {
        *w = *h = 0;
        const bool empty = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == 0;
        const char *why = stbi_failure_reason();
        std::snprintf(load_error, sizeof load_error, "%s%s", empty ? "the file is empty" : "not an image it can read: ",
                      empty ? "" : why ? why : "unknown");
    }
    std::fclose(f);
    return p;
}

// Success doesn't clear the text, so it means something only after a null result.
const char *wrapper_load_rgba_error() { return load_error; }

void wrapper_free_rgba(uint8_t *pixels) {
    if (pixels) stbi_image_free(pixels);
}
