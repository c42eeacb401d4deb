/*
 * Checks how images, sprite sheets and outlined glyph sheets are cut into cells, trimmed to their
 * visible pixels and packed into texture pages in memory. Tests paint a small picture, hand it
 * over directly or through a PNG file, then compare the sprite records and the page's own pixels
 * with expected values. Sprite records sit in one table shared by the pages, so loops that look at
 * sprite 0 must reset that table as well as recreate the page. Where a table of numbers would be
 * too weak, a slow plain scan of the picture supplies the expected boxes.
 */
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sprite.h"

namespace {
typedef uint32_t Px;  // R, G, B, A bytes in memory order
constexpr Px CLEAR = 0;
// Red goes into the lowest byte, which gives R, G, B, A in memory on a little-endian machine.
// Alpha is widened first because 255 << 24 does not fit a signed int.
Px rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return r | g << 8 | b << 16 | static_cast<Px>(a) << 24; }
// The colour a new page is filled with; finding it later proves that nothing was drawn at that
// place.
const Px MAGENTA = rgba(255, 0, 255);

// A picture in rows without padding, so pixel (x, y) is at y * w + x and the pitch equals w.
struct Image {
    int w, h;
    std::vector<Px> px;
    Image(int w_, int h_, Px fill = CLEAR) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
    void box(int x0, int y0, int x1, int y1, Px c) {  // inclusive
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[static_cast<size_t>(y) * w + x] = c;
    }
    // The view borrows the vector's memory: the Image must outlive it, and px must not be resized
    // meanwhile.
    RGBA_IMAGE view() { return RGBA_IMAGE{w, h, reinterpret_cast<uint8_t *>(px.data())}; }
    std::string save(const std::string &name) const {
        // The process id keeps test programs running side by side from overwriting each other's
        // pictures.
        std::string dir = ::testing::TempDir() + "kv2t_atlas_" + std::to_string(getpid());
        std::string mk = "mkdir -p '" + dir + "'";
        EXPECT_EQ(std::system(mk.c_str()), 0);
        std::string path = dir + "/" + name;
        EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0);
        return path;
    }
};

// Reads one pixel by memcpy, so the byte buffer need not be aligned for a 32-bit load. The caller
// must keep x and y inside the page and the pixels not yet freed.
Px page_px(ATLAS *page, int x, int y) {
    Px p;
    std::memcpy(&p, page->pixels + (static_cast<size_t>(y) * page->width + x) * 4, 4);
    return p;
}

// Gives each test an empty sprite table and a blank 256 x 256 page 0. Tests that need another size
// call atlas_create_texture again, which also starts the packing afresh.
class Atlas : public ::testing::Test {
protected:
    ATLAS *page = nullptr;
    void SetUp() override {
        atlas_init();
        sprites_reset();
        page = atlas_get(0);
        ASSERT_NE(atlas_create_texture(page, 256, 256), nullptr);
    }
    void TearDown() override {
        atlas_exit();
        sprites_reset();
    }
};
}  // namespace

TEST_F(Atlas, PageSizesArePowersOfTwo) {
    // Each side is rounded up to a power of two, 300 to 512 and 3 to 4. A zero on either side
    // makes both sides 512, while a negative side becomes 1.
    struct Row {
        int w, h, pw, ph;
    } rows[] = {{300, 100, 512, 128}, {0, 100, 512, 512}, {64, 0, 512, 512}, {1, 1, 1, 1}, {-5, 3, 1, 4}, {2048, 2048, 2048, 2048}};
    for (const Row &r : rows) {
        uint8_t *p = atlas_create_texture(atlas_get(3), r.w, r.h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(atlas_get(3)->width, r.pw) << r.w;
        EXPECT_EQ(atlas_get(3)->height, r.ph) << r.h;
        // The far corner lies in the part added by rounding, so the fill must cover the whole page
        // and not just the requested size.
        EXPECT_EQ(page_px(atlas_get(3), r.pw - 1, r.ph - 1), MAGENTA);
    }
    EXPECT_EQ(atlas_create_texture(atlas_get(3), 40000, 4), nullptr);
    EXPECT_EQ(atlas_create_texture(nullptr, 4, 4), nullptr);
}

// The packer covers the size asked for, not the page: 300 wide leaves 298 inside its margin.
TEST_F(Atlas, PackerCoversOnlyTheRequestedArea) {
    atlas_create_texture(page, 300, 100);
    std::vector<Px> row(299, rgba(1, 2, 3));
    // One column is kept free at each side: 300 - 2 = 298, so 299 is refused although the page
    // itself is 512 wide.
    EXPECT_EQ(atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(row.data()), 299, 1, 299, 0), nullptr);
    SPRITE *s = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(row.data()), 298, 1, 298, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->x, 1);
    EXPECT_EQ(s->y, 1);
    EXPECT_EQ(s->atlas, page);
}

TEST_F(Atlas, BordersAroundAPackedImage) {
    Image img(2, 2);
    // The four reds differ, so a ring pixel tells which image pixel it was copied from.
    img.px = {rgba(10, 0, 0), rgba(20, 0, 0), rgba(30, 0, 0), rgba(40, 0, 0)};
    // Extend repeats the nearest pixel. Wrap takes the one from the opposite side, so the place
    // left of 10 gets 20 and the corner above it gets 40. With extend and clear both set, extend
    // wins.
    struct Row {
        int flags;
        Px left_top, right_top, above_left, below_right;  // ring at (x-1,y), (x+2,y), (x-1,y-1), (x+2,y+2)
    } rows[] = {
        {ATLAS_BORDER_CLEAR, CLEAR, CLEAR, CLEAR, CLEAR},
        {ATLAS_BORDER_EXTEND, rgba(10, 0, 0), rgba(20, 0, 0), rgba(10, 0, 0), rgba(40, 0, 0)},
        {ATLAS_BORDER_WRAP, rgba(20, 0, 0), rgba(10, 0, 0), rgba(40, 0, 0), rgba(10, 0, 0)},
        {ATLAS_BORDER_EXTEND | ATLAS_BORDER_CLEAR, rgba(10, 0, 0), rgba(20, 0, 0), rgba(10, 0, 0), rgba(40, 0, 0)},
    };
    for (const Row &r : rows) {
        atlas_create_texture(page, 64, 64);
        SPRITE *s = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.px.data()), 2, 2, 2, r.flags);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(page_px(page, s->x, s->y), rgba(10, 0, 0));
        EXPECT_EQ(page_px(page, s->x + 1, s->y + 1), rgba(40, 0, 0));
        EXPECT_EQ(page_px(page, s->x - 1, s->y), r.left_top) << r.flags;
        EXPECT_EQ(page_px(page, s->x + 2, s->y), r.right_top) << r.flags;
        EXPECT_EQ(page_px(page, s->x - 1, s->y - 1), r.above_left) << r.flags;
        EXPECT_EQ(page_px(page, s->x + 2, s->y + 2), r.below_right) << r.flags;
        // This must be read before the second image is packed, since that image's own pixels start
        // in this very column.
        EXPECT_EQ(page_px(page, s->x + 3, s->y), MAGENTA);  // nothing beyond the ring
        // The next image starts past the reserved column.
        SPRITE *t = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.px.data()), 2, 2, 2, r.flags);
        // Two columns of image plus one reserved. The left ring of the second image therefore
        // falls on the column that held the right ring of the first.
        EXPECT_EQ(t->x, s->x + 3);
    }
}

TEST_F(Atlas, ShrinkWrapKeepsCellParityAndPlace) {
    // The packed size is the visible size rounded up to the parity of the cell, here even, and the
    // offset is trim + size / 2 - 12. Pixels 5 to 15 are 11 wide, become 12, and give 5 + 6 - 12 =
    // -1. For 13 to 23, 13 + 12 would pass the cell's edge at 24, so the trim steps back to 12 and
    // the offset is 6. An empty cell counts as one visible pixel at 0, 0.
    struct Row {
        int x0, x1, y0, y1;  // visible pixels, inclusive; x0 < 0: none
        int trim_x, trim_y, w, h, trim_w, trim_h, offset_x, offset_y;
    } rows[] = {
        {5, 14, 3, 20, 5, 3, 10, 18, 10, 18, -2, 0},
        {5, 15, 3, 20, 5, 3, 12, 18, 11, 18, -1, 0},
        {13, 23, 3, 20, 12, 3, 12, 18, 11, 18, 6, 0},
        {-1, 0, 0, 0, 0, 0, 2, 2, 1, 1, -11, -11},
        {0, 23, 0, 23, 0, 0, 24, 24, 24, 24, 0, 0},
    };
    for (const Row &r : rows) {
        Image cell(24, 24);
        if (r.x0 >= 0) cell.box(r.x0, r.y0, r.x1, r.y1, rgba(9, 9, 9));
        RGBA_IMAGE v = cell.view();
        sprites_reset();
        atlas_create_texture(page, 256, 256);
        // A count of 0 asks for all cells of the sheet; the result is the number that found no
        // room.
        EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 24, 24, 0, ATLAS_BORDER_CLEAR, &v), 0);
        ASSERT_EQ(sprite_count(), 1);
        const SPRITE *s = sprite_get(0);
        EXPECT_EQ(s->trim_x, r.trim_x) << r.x0 << ".." << r.x1;
        EXPECT_EQ(s->trim_y, r.trim_y);
        EXPECT_EQ(s->w, r.w) << r.x0 << ".." << r.x1;
        EXPECT_EQ(s->h, r.h);
        EXPECT_EQ(s->trim_w, r.trim_w);
        EXPECT_EQ(s->trim_h, r.trim_h);
        EXPECT_EQ(s->offset_x, r.offset_x) << r.x0 << ".." << r.x1;
        EXPECT_EQ(s->offset_y, r.offset_y);
        EXPECT_EQ(s->cell_w, 24);
        EXPECT_EQ(s->cell_h, 24);
    }
}

TEST_F(Atlas, WholeCellsWithoutShrinkWrap) {
    Image cell(24, 24);
    cell.box(5, 5, 6, 6, rgba(9, 9, 9));
    RGBA_IMAGE v = cell.view();
    // A cell size of 0 by 0 takes the whole image as one cell.
    EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 0, 0, 0, ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP, &v), 0);
    const SPRITE *s = sprite_get(0);
    // Only 2 x 2 pixels are visible, so 24 shows that the blank surroundings were packed too.
    EXPECT_EQ(s->w, 24);
    EXPECT_EQ(s->h, 24);
    EXPECT_EQ(s->offset_x, 0);
    EXPECT_EQ(s->cell_w, 24);
    EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 0, 0, 0, 1, nullptr), -2);
}

// Eight cells, each a solid colour of its own, read back in row order.
TEST_F(Atlas, SheetFromFileInRowOrder) {
    Image sheet(96, 48);
    // Four cells to a row: k = 5 is column 1, row 1, and covers 24 to 47 both ways.
    for (int k = 0; k < 8; ++k) sheet.box(k % 4 * 24, k / 4 * 24, k % 4 * 24 + 23, k / 4 * 24 + 23, rgba(k * 30, 7, 9));
    std::string path = sheet.save("sheet.png");
    SPRITE_SHEET rec{};
    EXPECT_EQ(atlas_load_spritesheet(page, &rec, 24, 24, 0, ATLAS_BORDER_CLEAR, path.c_str()), 0);
    EXPECT_EQ(rec.count, 8);
    // The decoded picture does not stay in the caller's record after the load.
    EXPECT_EQ(rec.image, nullptr);
    ASSERT_EQ(sprite_count(), 8);
    for (int k = 0; k < 8; ++k) {
        const SPRITE *s = sprite_get(k);
        EXPECT_EQ(s->w, 24);
        // The sample comes from the middle of the cell, well away from the border ring. The cells
        // are opaque, so trimming leaves them 24 wide.
        EXPECT_EQ(page_px(page, s->x + 12, s->y + 12), rgba(k * 30, 7, 9)) << k;
    }
    // The record is optional, and a count of 3 adds three sprites to the eight already there.
    EXPECT_EQ(atlas_load_spritesheet(page, nullptr, 24, 24, 3, 1, path.c_str()), 0);
    EXPECT_EQ(sprite_count(), 11);
    EXPECT_EQ(atlas_load_spritesheet(page, &rec, 24, 24, 20, 1, path.c_str()), 0);  // ran out: count = taken
    EXPECT_EQ(rec.count, 8);
    EXPECT_EQ(atlas_load_spritesheet(page, nullptr, 0, 0, 0, 1, path.c_str()), 0);  // whole image
    // The table has grown with each load, so the new sprite is the last one.
    EXPECT_EQ(sprite_get(sprite_count() - 1)->w, 96);
    EXPECT_EQ(atlas_load_spritesheet(page, nullptr, 24, 24, 0, 1, (path + ".missing").c_str()), -2);
}

// A ragged sheet yields only its whole cells; nothing past the image is read.
TEST_F(Atlas, RaggedSheetTakesWholeCells) {
    Image sheet(100, 50, rgba(1, 1, 1));
    RGBA_IMAGE v = sheet.view();
    SPRITE_SHEET rec{0, 24, 24, &v};
    EXPECT_EQ(atlas_add_sprite_sheet(page, &rec, ATLAS_BORDER_CLEAR), 0);
    // 100 / 24 gives 4 columns and 50 / 24 gives 2 rows; the 4 columns and 2 rows of pixels left
    // over are ignored.
    EXPECT_EQ(rec.count, 8);
    Image small(20, 20, rgba(1, 1, 1));
    v = small.view();
    // The record is built anew because the first call stored 8 in its count, which would now read
    // as a request for eight cells.
    rec = SPRITE_SHEET{0, 24, 24, &v};
    EXPECT_EQ(atlas_add_sprite_sheet(page, &rec, ATLAS_BORDER_CLEAR), 0);
    // An image smaller than one cell yields no sprites, yet this is not an error.
    EXPECT_EQ(rec.count, 0);
}

// Cells that do not fit are reported, also when all cells were asked for.
TEST_F(Atlas, FullPageReportsCellsLeftOver) {
    atlas_create_texture(page, 64, 64);  // room for four 24 + 1 cells
    // An opaque sheet keeps trimming from shrinking the cells, which would let more of them fit.
    Image sheet(96, 48, rgba(1, 1, 1));
    RGBA_IMAGE v = sheet.view();
    SPRITE_SHEET all{0, 24, 24, &v};
    // Of 62 usable columns two cells take 50 and a third would need 75, so the page holds 2 x 2
    // and four of the eight remain.
    EXPECT_EQ(atlas_add_sprite_sheet(page, &all, ATLAS_BORDER_CLEAR), 4);
    atlas_create_texture(page, 64, 64);
    SPRITE_SHEET six{6, 24, 24, &v};
    EXPECT_EQ(atlas_add_sprite_sheet(page, &six, ATLAS_BORDER_CLEAR), 2);
}

// Each page packs into its own area: a later page does not take over the packer.
TEST_F(Atlas, EachPageKeepsItsOwnPacker) {
    ATLAS *other = atlas_get(1);
    atlas_create_texture(page, 32, 32);
    // The second page is set up after the first and before anything is packed, so a packer shared
    // by both would now describe the larger page.
    atlas_create_texture(other, 64, 64);
    Image img(20, 20, rgba(5, 5, 5));
    SPRITE *a = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.px.data()), 20, 20, 20, 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->atlas, page);
    // The 32 page has 30 usable columns and rows, and the first image took 20 of each. Success
    // here would mean the other page's area was used.
    EXPECT_EQ(atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.px.data()), 20, 20, 20, 1), nullptr);
    SPRITE *b = atlas_add_rgba_image(other, reinterpret_cast<uint8_t *>(img.px.data()), 20, 20, 20, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->x, 1);  // other's packer is fresh
    EXPECT_EQ(page_px(other, 30, 30), MAGENTA);
    // Page 2 never got a texture in this test, so there is nothing to pack into.
    EXPECT_EQ(atlas_add_rgba_image(atlas_get(2), reinterpret_cast<uint8_t *>(img.px.data()), 2, 2, 2, 0), nullptr);
}

TEST_F(Atlas, FreedPixelsStopPacking) {
    atlas_free_image_data(0);
    EXPECT_EQ(page->pixels, nullptr);
    Image img(2, 2, rgba(5, 5, 5));
    EXPECT_EQ(atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.px.data()), 2, 2, 2, 0), nullptr);
    // A page without pixels and a missing page give different codes.
    EXPECT_EQ(atlas_upload(page, 0, 0), -2);
    EXPECT_EQ(atlas_upload(nullptr, 0, 0), -1);
    EXPECT_EQ(atlas_update_texture(page), -1);
}

// Glyph cells are outlined by the top-left pixel's colour; they number in reading order.
TEST_F(Atlas, FontFromOutlinedGlyphSheet) {
    const Px M = rgba(255, 0, 0);
    // Three cells of 6 and two of 8, each followed by a one pixel line, plus the opening line: 22
    // x 19 pixels.
    Image sheet(1 + 3 * 7, 1 + 2 * 9, M);
    const Px ink = rgba(255, 255, 255);
    for (int k = 0; k < 6; ++k) {
        int x = 1 + k % 3 * 7, y = 1 + k / 3 * 9;
        sheet.box(x, y, x + 5, y + 7, CLEAR);        // a 6 x 8 cell
        sheet.box(x + 1, y + 1, x + 1 + k % 3, y + 6, ink);  // a stroke 1 to 3 wide
    }
    // Painting the sixth cell in the marker colour leaves no corner there, so five glyphs are
    // found.
    sheet.box(1 + 2 * 7, 1 + 9, 1 + 2 * 7 + 5, 1 + 9 + 7, M);  // the last cell is missing
    std::string path = sheet.save("font.png");
    sprites_reset();
    // Without this the font would start at 0, and a first_id that was never set would look right.
    SPRITE *first = sprite_alloc();  // a record ahead of the font
    (void)first;
    FONT font{};
    // The extra 256 must not survive: first_char comes back as plain 'a'.
    ASSERT_EQ(atlas_load_font(page, &font, 'a' + 256, path.c_str()), 0);
    EXPECT_EQ(font.count, 5);
    EXPECT_EQ(font.first_char, 'a');
    EXPECT_EQ(font.first_id, 1);
    EXPECT_EQ(font.first, sprite_get(1));
    for (int k = 0; k < 5; ++k) {
        // Glyph sizes are those of the outlined cell, 6 x 8, while the trim follows the stroke, 1
        // to 3 wide.
        EXPECT_EQ(glyph_w(&font, 'a' + k), 6) << k;
        EXPECT_EQ(glyph_h(&font, 'a' + k), 8) << k;
        EXPECT_EQ(sprite_get(1 + k)->trim_w, 1 + k % 3) << k;
    }
    EXPECT_EQ(atlas_load_font(page, &font, 0, (path + ".missing").c_str()), -4);
    // A failed load also clears the count left by the good one.
    EXPECT_EQ(font.count, 0);
    EXPECT_EQ(atlas_load_font(nullptr, &font, 0, path.c_str()), -1);
    // Comes last because the page cannot take images once its pixels are gone.
    atlas_free_image_data(0);
    EXPECT_EQ(atlas_load_font(page, &font, 0, path.c_str()), -2);
}

TEST_F(Atlas, RgbaLoadDecodesToFourChannels) {
    Image img(3, 2, rgba(1, 2, 3, 4));
    std::string path = img.save("tiny.png");
    RGBA_IMAGE *r = rgba_load(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->w, 3);
    EXPECT_EQ(r->h, 2);
    // 3 x 2 pixels of 4 bytes make 24. The low alpha of 4 shows that colours are not scaled by
    // alpha on the way.
    EXPECT_EQ(std::memcmp(r->pixels, img.px.data(), 24), 0);
    rgba_free(r);
    rgba_free(nullptr);
    EXPECT_EQ(rgba_load((path + ".missing").c_str()), nullptr);
    EXPECT_EQ(rgba_load(nullptr), nullptr);
}

namespace {

// The visible box of a cell as a plain scan finds it.
struct Box {
    int minx, maxx, miny, maxy;
};
// Works in coordinates relative to the cell, with inclusive ends; any alpha above 0 counts as
// visible. The start values lie outside the cell, so a maxx still at -1 means nothing was seen.
// The box then becomes a single pixel at 0, 0, matching the 1 x 1 trim recorded for blank cells.
// The cell must lie inside the image.
Box visible_box(const Image &img, int x0, int y0, int cw, int ch) {
    Box b{cw, -1, ch, -1};
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (img.px[static_cast<size_t>(y0 + y) * img.w + x0 + x] >> 24) {
                b.minx = std::min(b.minx, x), b.maxx = std::max(b.maxx, x);
                b.miny = std::min(b.miny, y), b.maxy = std::max(b.maxy, y);
            }
    if (b.maxx < 0) b = Box{0, 0, 0, 0};
    return b;
}

// Every glyph's cell and trim against the plain scan of the cell its corner opens.
void expect_glyphs_match_scan(const Image &img, int first_id, int count) {
    const Px marker = img.px[0];
    auto at = [&](int x, int y) { return img.px[static_cast<size_t>(y) * img.w + x]; };
    int id = first_id;
    // Both loops start at 1 because the corner test looks one pixel left and up. Reading order
    // must match the order in which the sprites were added, since id simply counts along.
    for (int y = 1; y < img.h; ++y)
        for (int x = 1; x < img.w; ++x) {
            // A cell opens at a pixel that is not marker while its left, upper and upper-left
            // neighbours all are.
            if (at(x, y) == marker || at(x - 1, y) != marker || at(x - 1, y - 1) != marker || at(x, y - 1) != marker)
                continue;
            // Width is measured along the first row and height down the first column only, up to a
            // marker or the image edge.
            int cw = 0, ch = 0;
            while (x + cw < img.w && at(x + cw, y) != marker) ++cw;
            while (y + ch < img.h && at(x, y + ch) != marker) ++ch;
            Box b = visible_box(img, x, y, cw, ch);
            // Stops before sprite_get is asked for a record beyond those the call reported.
            ASSERT_LT(id, first_id + count);
            const SPRITE *s = sprite_get(id++);
            SCOPED_TRACE(::testing::Message() << "corner " << x << "," << y);
            EXPECT_EQ(s->cell_w, cw);
            EXPECT_EQ(s->cell_h, ch);
            EXPECT_EQ(s->trim_w, b.maxx + 1 - b.minx);
            EXPECT_EQ(s->trim_h, b.maxy + 1 - b.miny);
            EXPECT_LE(s->trim_x, b.minx);
            // The trim may start one pixel early, when rounding to the cell's parity would
            // otherwise pass the cell's edge.
            EXPECT_GE(s->trim_x, b.minx - 1);
            EXPECT_LE(s->trim_y, b.miny);
            EXPECT_GE(s->trim_y, b.miny - 1);
        }
    EXPECT_EQ(id, first_id + count);
}

}  // namespace

TEST_F(Atlas, GlyphCellsAreMeasuredOnceWhateverTheMarkerShape) {
    const Px M = rgba(255, 0, 0), ink = rgba(9, 9, 9);
    // a well-formed grid with strokes at every place in the cells
    Image grid(1 + 8 * 9, 1 + 4 * 11, M);
    for (int k = 0; k < 32; ++k) {
        int x = 1 + k % 8 * 9, y = 1 + k / 8 * 11;
        grid.box(x, y, x + 7, y + 9, CLEAR);
        // Every fifth cell stays blank; the others get strokes that vary in place, width and
        // height but stay inside the 8 x 10 cell.
        if (k % 5) grid.box(x + k % 4, y + k % 7, x + k % 4 + k % 3, y + 9 - k % 3, ink);
    }
    RGBA_IMAGE v = grid.view();
    ASSERT_EQ(atlas_add_glyphs(page, &v, ATLAS_BORDER_CLEAR), 32);
    expect_glyphs_match_scan(grid, 0, 32);

    // marker in a staircase: every step opens a cell reaching to the far edges, all overlapping
    atlas_exit();
    sprites_reset();
    ASSERT_NE(atlas_create_texture(page, 1024, 1024), nullptr);
    Image stairs(48, 48, CLEAR);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48 - y; ++x) stairs.px[static_cast<size_t>(y) * 48 + x] = M;
    stairs.box(40, 40, 41, 45, ink);
    stairs.box(20, 44, 21, 44, ink);
    v = stairs.view();
    int n = atlas_add_glyphs(page, &v, ATLAS_BORDER_CLEAR);
    // Row y has marker up to x = 47 - y, so each of rows 1 to 47 opens one cell at x = 48 - y. Row
    // 24, for instance, opens a 24 x 24 cell at (24, 24). The ink blocks below lie in many of
    // these cells at once.
    ASSERT_EQ(n, 47);
    expect_glyphs_match_scan(stairs, 0, n);
}

TEST_F(Atlas, CellsWiderThanTheRecordsHoldAreRefused) {
    const Px ink = rgba(1, 2, 3);
    // a whole-image sheet: one visible pixel would trim to fit, but the cell width cannot be kept
    Image wide(32768, 1, CLEAR);
    wide.px[5] = ink;
    RGBA_IMAGE v = wide.view();
    // Emptied so that entry 0 is the one written by the failure below.
    error_clear_log();
    EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 0, 0, 0, ATLAS_BORDER_CLEAR, &v), -2);
    EXPECT_EQ(sprite_count(), 0);
    EXPECT_STREQ(error_context_at(0)->function, "atlas_add_sprite_sheet");
    Image tall(1, 32768, CLEAR);
    tall.px[7] = ink;
    v = tall.view();
    EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 0, 0, 0, ATLAS_BORDER_CLEAR, &v), -2);
    EXPECT_EQ(sprite_count(), 0);
    // the widest that fits the fields still loads
    Image widest(32767, 1, CLEAR);
    widest.px[5] = ink;
    v = widest.view();
    EXPECT_EQ(atlas_add_spritesheet_from_rgba(page, 0, 0, 0, ATLAS_BORDER_CLEAR, &v), 0);
    ASSERT_EQ(sprite_count(), 1);
    EXPECT_EQ(sprite_get(0)->cell_w, 32767);
    // Only the trimmed pixel is packed, which is why so wide a cell fits on a 256 page.
    EXPECT_EQ(sprite_get(0)->trim_x, 5);
    // a glyph cell as wide fails the font
    const Px M = rgba(255, 0, 0);
    Image font(32770, 3, M);
    // Columns 1 to 32768 inclusive are one more than the widest cell accepted above.
    font.box(1, 1, 32768, 1, CLEAR);
    v = font.view();
    EXPECT_EQ(atlas_add_glyphs(page, &v, ATLAS_BORDER_CLEAR), -1);
    // The one sprite is still that of the widest sheet; the refused font added none.
    EXPECT_EQ(sprite_count(), 1);
}

// A sheet cell's trim is the box of its outermost visible pixels, however
// they scatter: alone at an edge, apart on rows with blank rows between,
// visible by alpha alone.
TEST_F(Atlas, SheetCellsTrimToTheirOutermostVisiblePixels) {
    struct Dot {
        int x, y;
    };
    // In the third case the left edge comes from the second dot, the top from the first, and the
    // right and bottom from the last, giving a box of 14 x 22.
    const std::vector<std::vector<Dot>> rows = {
        {{23, 0}}, {{0, 23}}, {{23, 23}}, {{0, 0}},
        {{3, 5}, {20, 2}},
        {{10, 1}, {2, 9}, {15, 22}},
        {{12, 3}, {12, 19}},             // blank rows between
        {{1, 7}, {22, 7}, {5, 8}},       // one row spans most
    };
    for (const auto &dots : rows) {
        Image cell(24, 24);
        // Black with alpha 1 equals a blank pixel in its colour bytes, so only an alpha test finds
        // it.
        for (const Dot &d : dots) cell.px[static_cast<size_t>(d.y) * 24 + d.x] = rgba(0, 0, 0, 1);
        RGBA_IMAGE v = cell.view();
        sprites_reset();
        atlas_create_texture(page, 256, 256);
        ASSERT_EQ(atlas_add_spritesheet_from_rgba(page, 24, 24, 0, ATLAS_BORDER_CLEAR, &v), 0);
        const Box b = visible_box(cell, 0, 0, 24, 24);
        const SPRITE *s = sprite_get(0);
        SCOPED_TRACE(::testing::Message() << "first dot " << dots[0].x << "," << dots[0].y);
        EXPECT_EQ(s->trim_w, b.maxx + 1 - b.minx);
        EXPECT_EQ(s->trim_h, b.maxy + 1 - b.miny);
        // The start moves back by one only if rounding widened the box and it would then cross the
        // edge. A lone dot at x = 23 becomes 2 wide, and 23 + 2 > 24, so the trim starts at 22; a
        // dot at 0 stays at 0.
        EXPECT_EQ(s->trim_x, b.minx - (s->w > s->trim_w && b.minx + s->w > 24 ? 1 : 0));
        EXPECT_EQ(s->trim_y, b.miny - (s->h > s->trim_h && b.miny + s->h > 24 ? 1 : 0));
    }
}
