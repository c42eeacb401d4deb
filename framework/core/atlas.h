// Texture pages: images packed into 16 pages, uploaded to GL, with their quad batches.
#pragma once
#include <cstdint>

struct SPRITE;

// One corner of a queued quad; 32 bytes is the stride GL is given.
struct SPRITE_VERTEX {
    float x, y, z;        // window pixels
    int16_t u, v;         // texels; v counts from the texture's bottom row
    uint8_t r, g, b, a;
    uint8_t unused[12];
};
static_assert(sizeof(SPRITE_VERTEX) == 32, "vertex stride");

// Corners in the order top-left, bottom-left, top-right, bottom-right.
struct SPRITE_QUAD {
    SPRITE_VERTEX v[4];
};

// A batch slot; the quad array grows in steps of 64 and stays allocated between frames.
struct SPRITE_BATCH {
    SPRITE_QUAD *quads;
    int32_t count;       // quads queued
    int32_t capacity;    // quads the array holds
    int32_t limit;       // 10000
    int32_t reserved[2];
    SPRITE_QUAD *last_quad;  // the quad added last
};

enum { ATLAS_PAGES = 16, ATLAS_BATCH_SLOTS = 16, SPRITE_BATCH_LIMIT = 10000, SPRITE_BATCH_STEP = 64 };
enum { SPRITE_BATCH_NORMAL = 0, SPRITE_BATCH_ADDITIVE = 1 };

// A texture page. Zeroed by atlas_init, cleared by atlas_exit; the page owns its pixels and quads.
struct ATLAS {
    int32_t reserved0;
    int32_t width, height;   // powers of two
    uint32_t texture;        // GL texture id, 0 not uploaded
    int32_t reserved[3];
    uint8_t *pixels;         // width * height RGBA bytes; null once freed
    SPRITE_BATCH batches[ATLAS_BATCH_SLOTS];  // 0 normal, 1 additive; others never filled
};

// A decoded image, owned by the record (rgba_free).
struct RGBA_IMAGE {
    int32_t w, h;
    uint8_t *pixels;  // w * h RGBA bytes
};

// Input of atlas_add_sprite_sheet.
struct SPRITE_SHEET {
    int32_t count;   // cells wanted, 0 all; set to the cells taken when the image runs out
    int32_t cell_w, cell_h;
    RGBA_IMAGE *image;
};

// Packing flags; any of the low seven bits reserves a one-pixel ring per image.
enum {
    ATLAS_BORDER_CLEAR = 1,      // transparent ring
    ATLAS_BORDER_EXTEND = 2,     // ring repeats the edge pixels
    ATLAS_BORDER_WRAP = 4,       // ring repeats the opposite edge
    ATLAS_NO_SHRINKWRAP = 128,   // whole cells
};

enum { ATLAS_FORMAT_RGBA8 = 0, ATLAS_FORMAT_ALPHA = 1, ATLAS_FORMAT_RGBA4444 = 2, ATLAS_FORMAT_RGBA5551 = 3 };

extern ATLAS atlas_[ATLAS_PAGES];

// --- pages
void atlas_init();  // zeroes all pages (frees what an earlier run left)
void atlas_exit();  // frees pixels, textures and quads of every page
ATLAS *atlas_get(int index);  // index AND 15
ATLAS *atlas_get_full(int index);
int atlas_is_ok(const void *p);  // 1 when p points into one of the pages
uint8_t *atlas_create_texture(ATLAS *page, int width, int height);  // new pixels and packer; null on failure

// --- packing (each page has its own packer until it is uploaded)
SPRITE *atlas_add_rgba_image(ATLAS *page, const uint8_t *src, int w, int h, int stride, int flags);  // stride in pixels
int atlas_add_sprite_sheet(ATLAS *page, SPRITE_SHEET *sheet, int flags);  // wanted cells not packed
int atlas_add_spritesheet_from_rgba(ATLAS *page, int cell_w, int cell_h, int count, int flags, RGBA_IMAGE *image);
int atlas_load_spritesheet(ATLAS *page, SPRITE_SHEET *sheet, int cell_w, int cell_h, int count, int flags,
                           const char *path);
int atlas_add_glyphs(ATLAS *page, RGBA_IMAGE *image, int flags);  // glyph count, -1 when one failed
struct FONT;
int atlas_load_font(ATLAS *page, FONT *font, int first_char, const char *path);  // 0 or a negative code

// --- GL
int atlas_upload(ATLAS *page, int filtering, int format);  // 1, -1 null, -2 no pixels, -3 GL error
int atlas_update_texture(ATLAS *page);                     // re-sends the pixels as they are
int atlas_alpha_is_binary(const ATLAS *page);  // 1 when its texture samples only alpha 0 or 1 (RGBA5551, unfiltered)
// 1 when, on a binary page, the texels of the box [u0, u1) by [v0, v1) (texels, v from the
// bottom row; either order) and of the ring one texel round it were all sent with alpha 0:
// every texel a quad with those corners can sample. 0 when not, or when it is not known.
int atlas_texels_clear(const ATLAS *page, int u0, int u1, int v0, int v1);
void atlas_free_image_data(int index);
void atlas_delete_texture(int index);

// --- images
RGBA_IMAGE *rgba_load(const char *path);
void rgba_free(RGBA_IMAGE *image);
