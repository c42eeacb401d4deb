// A sheet image through the loader load_gfx uses for each row: byte 0 picks
// the font, a palette or one row of the catalogue (its cell size and flags),
// the rest is the image file. A small page keeps each run quick.
#include "framework/core/atlas.h"
#include "framework/core/sprite.h"
#include "fuzz/fuzz_entries.h"
#include "src/graphics.h"

int fuzz_sheet(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const char *path = fuzz_write_scratch("sheet.png", data + 1, size - 1);
    if (!path) return 0;
    fuzz_use_save_folder();  // a sheet that fails is told in the log there
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    atlas_create_texture(page, 512, 512);
    int row = data[0] % (GFX_SHEET_COUNT + 2);
    if (row == GFX_SHEET_COUNT) {
        load_gfx_font(page, path);
    } else if (row == GFX_SHEET_COUNT + 1) {
        static uint32_t palette[GFX_PALETTE_WORDS];
        load_palette(path, palette);
    } else {
        load_gfx_sheet(page, row, path);
    }
    atlas_exit();
    sprites_reset();
    fuzz_clear_scratch();
    fuzz_clear_save_folder();
    return 0;
}
