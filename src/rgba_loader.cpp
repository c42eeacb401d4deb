/*
 * Keeps one picture in an atlas page's pixel buffer and its GL texture. Init sizes the page, fills
 * it with grey noise and uploads it; a fetch then overwrites the buffer and sets changed, which
 * the upload clears after sending the pixels, so a new picture shows only once both have run. Init
 * must come first, since the other calls need the page it stores. It also notes its arguments, so
 * it can be repeated when the pages are reloaded.
 */
#include "src/rgba_loader.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"

namespace {

// Loaders to set up again after a reload of every page; the screens own them.
constexpr int NOTED_MAX = 4;
struct Noted {
    RGBA_LOADER *loader;
    int atlas_index, width, height;
};
Noted noted[NOTED_MAX];
int noted_count = 0;

uint32_t noise_seed = 0x9E3779B9u;  // cosmetic: the game's generator is left alone

// A loader already in the list has its entry overwritten, so the repeated inits of
// rgba_loader_restore_all don't use up the four places.
void note(RGBA_LOADER *loader, int atlas_index, int width, int height) {
    for (int i = 0; i < noted_count; ++i)
        if (noted[i].loader == loader) {
            noted[i] = {loader, atlas_index, width, height};
            return;
        }
    if (noted_count < NOTED_MAX) noted[noted_count++] = {loader, atlas_index, width, height};
}

}  // namespace

int rgba_loader_init(RGBA_LOADER *loader, int atlas_index, int width, int height) {
    CHECK_OR_RETURN(loader, 0);
    *loader = RGBA_LOADER{};
    loader->atlas_index = atlas_index & (ATLAS_PAGES - 1);
    loader->atlas = atlas_get(atlas_index);
    loader->changed = 1;
    // Noted before the texture is made, so a loader whose texture failed is still tried again by a
    // restore.
    note(loader, atlas_index, width, height);
    ATLAS *page = loader->atlas;
    if (!atlas_create_texture(page, width, height)) return 0;
    loader->width = page->width;
    loader->height = page->height;
    const size_t n = static_cast<size_t>(page->width) * page->height;
    for (size_t i = 0; i < n; ++i) {
        uint8_t grey = static_cast<uint8_t>(rnd_ex(&noise_seed, 0, 255));
        uint8_t *p = page->pixels + i * 4;
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
    }
    return atlas_upload(page, 1, ATLAS_FORMAT_RGBA8);
}

void rgba_loader_exit(RGBA_LOADER *loader) {
    CHECK_OR_RETURN(loader && loader->atlas);
    atlas_free_image_data(loader->atlas_index);
    atlas_delete_texture(loader->atlas_index);
}

void rgba_loader_restore_all() {
    for (int i = 0; i < noted_count; ++i)
        rgba_loader_init(noted[i].loader, noted[i].atlas_index, noted[i].width, noted[i].height);
}

void rgba_loader_forget_all() { noted_count = 0; }

int rgba_loader_fetch_image(RGBA_LOADER *loader, const char *name) {
    CHECK_OR_RETURN(loader && loader->atlas, 0);
    ATLAS *page = loader->atlas;
    if (!page->pixels || !name) return 0;
    const char *path = file_data_path(name);  // "" when the join refuses the name
    if (!path || !*path) return 0;
    RGBA_IMAGE *img = rgba_load(path);
    if (!img) return 0;
    // A 300 x 200 image on a 256 x 256 page is cut to 256 x 200: source rows are 1200 bytes apart,
    // the copied rows 1024, which is the packing the upload reads.
    const int w = std::min(img->w, page->width), h = std::min(img->h, page->height);
    // Rows packed at the start of the buffer, each cut to the page's width.
    for (int y = 0; y < h; ++y)
        std::memcpy(page->pixels + static_cast<size_t>(y) * w * 4, img->pixels + static_cast<size_t>(y) * img->w * 4,
                    static_cast<size_t>(w) * 4);
    loader->width = w;
    loader->height = h;
    loader->changed = 1;
    rgba_free(img);
    return 1;
}

int rgba_loader_upload_changed(RGBA_LOADER *loader) {
    CHECK_OR_RETURN(loader, 0);
    ATLAS *page = loader->atlas;
    // When the texture or pixels are absent, changed stays 1 and a later call can still upload.
    if (!loader->changed || !page || !page->pixels || !page->texture) return 0;
    draw_bind_texture(page);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, loader->width, loader->height, GL_RGBA, GL_UNSIGNED_BYTE, page->pixels);
    // Puts back GL's default, as this setting holds for every later upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    loader->changed = 0;
    return 1;
}

void rgba_loader_draw_current(RGBA_LOADER *loader) {
    CHECK_OR_RETURN(loader && loader->atlas);
    ATLAS *page = loader->atlas;
    if (loader->width <= 0 || loader->height <= 0) return;
    // The negated scale must not reach what is drawn next, so the whole pen is put back at the
    // end.
    TURTLE saved = turtle;
    turtle.scaley = -turtle.scaley;  // the uploaded rows run bottom to top
    SPRITE s{};
    s.x = 0;
    s.y = static_cast<int16_t>(page->height - loader->height);
    s.w = static_cast<int16_t>(loader->width);
    s.h = static_cast<int16_t>(loader->height);
    s.cell_w = s.trim_w = s.w;
    s.cell_h = s.trim_h = s.h;
    s.atlas = page;
    sprite_batch_plot(&s, 0, SPRITE_BATCH_NORMAL);
    sprite_batch_draw(page);
    turtle = saved;
}
