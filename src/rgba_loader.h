// The replaceable image: one picture on an atlas page of its own, replaced at
// run time from the data folder, uploaded when it changed and drawn at the pen.
#pragma once
#include <cstdint>

struct ATLAS;

struct RGBA_LOADER {
    int32_t changed;       // 1 when the pixels must be uploaded
    int32_t width, height; // the current image, in pixels
    int32_t atlas_index;
    ATLAS *atlas;
};

// --- life
int rgba_loader_init(RGBA_LOADER *loader, int atlas_index, int width, int height);  // upload result, 0 no texture
void rgba_loader_exit(RGBA_LOADER *loader);  // frees the page's pixels and texture
// Every loader initialised so far is initialised again (grey noise), for a
// reload that freed all atlas pages under them.
void rgba_loader_restore_all();
void rgba_loader_forget_all();  // tests: the loaders noted for restoring are dropped

// --- the image
int rgba_loader_fetch_image(RGBA_LOADER *loader, const char *name);  // name in the data folder; 1 read, 0 not
int rgba_loader_upload_changed(RGBA_LOADER *loader);  // 1 when it uploaded
void rgba_loader_draw_current(RGBA_LOADER *loader);   // at the pen
