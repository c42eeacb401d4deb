// Image decoding for the platform layer.
#pragma once
#include <cstdint>

// Decodes a file to 8-bit RGBA; null when it cannot be read. Free with wrapper_free_rgba.
uint8_t *wrapper_load_rgba(const char *path, int *w, int *h);
const char *wrapper_load_rgba_error();  // why this thread's last wrapper_load_rgba gave null, for a person
void wrapper_free_rgba(uint8_t *pixels);
