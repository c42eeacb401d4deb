// The sprite catalogue over the generated sample data: ids, counts, palettes,
// pet banks, a missing sheet, a reload, and real drawing under Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <sched.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "src/graphics.h"
#include "src/main_text.h"
#include "console_capture.h"
#include "framework/core/wrapper_file.h"
#include "screen_kit.h"
#include "src/error_state.h"

namespace fs = std::filesystem;

namespace {


// The first id of each sheet when every sheet loads: the font's 256 glyphs,
// then the sheets' cells in table order.
bool error_log_empty() { return error_context_at(0)->code == 0; }

int expected_base(int sheet) {
    int id = 256;
    for (int i = 0; i < sheet; i++) id += gfx_sheets[i].cells;
    return id;
}

// A copy of the data tree (links to its files) without some of them.
struct PartialTree {
    fs::path root;
    fs::path old_cwd = fs::current_path();
    explicit PartialTree(std::vector<std::string> left_out) {
        char name[] = "/tmp/kv2t_gfx_XXXXXX";
        root = mkdtemp(name);
        for (const auto &entry : fs::recursive_directory_iterator(old_cwd / "gfx")) {
            if (!entry.is_regular_file()) continue;
            fs::path rel = fs::relative(entry.path(), old_cwd);
            bool skip = false;
            for (const std::string &f : left_out) skip = skip || rel == f;
            if (skip) continue;
            fs::create_directories(root / rel.parent_path());
            fs::create_symlink(entry.path(), root / rel);
        }
        fs::current_path(root);
    }
    ~PartialTree() {
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
};

class CatalogueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        wrapper_init();
        ASSERT_EQ(wrapper_set_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        draw_reset();
    }
    void SetUp() override { reset_atlas(); }
    void TearDown() override { reset_atlas(); }
    static void reset_atlas() {
        atlas_exit();
        atlas_init();
        sprites_reset();
        error_clear_log();
    }
    void expect_the_pinned_sample_tree();
};

TEST_F(CatalogueTest, LoadsTheSampleTreeWithNoErrorEntry) {
    EXPECT_EQ(load_gfx(), 0);
    EXPECT_TRUE(error_log_empty());
    EXPECT_NE(atlas_get(0)->texture, 0u);

    EXPECT_EQ(font6x8.count, 256);
    EXPECT_EQ(sprites_base_id, 0);
    EXPECT_EQ(glyphs_base_id, sprites_base_id);
    EXPECT_EQ(glyphs, sprite_get(0));
    EXPECT_EQ(title, sprite_get(256));  // right after the font's last glyph
    EXPECT_EQ(glyph_w(&font6x8, 'A'), 6);
    EXPECT_EQ(glyph_w(&font6x8, 185), 7);  // a loot mark stands off its number
    for (int c = 240; c <= 255; c++) EXPECT_EQ(glyph_w(&font6x8, (unsigned char)c), 0) << c;

    // 52 body sprites make 10 bodies, 31 head sprites 10 heads
    EXPECT_EQ(zombie_body_parts, 52);
    EXPECT_EQ(zombie_body_count, 10);
    EXPECT_EQ(zombie_head_parts, 31);
    EXPECT_EQ(zombie_head_count, 10);
    // 45 pet sprites make 2 pets of 21, 3 left over
    EXPECT_EQ(session.pet_banks[1].first_id, expected_base(GFX_PETS24));
    EXPECT_EQ(session.pet_banks[1].count, 45);
    EXPECT_EQ(session.pet_banks[1].per_pet, 21);
    EXPECT_EQ(session.pet_banks[1].pets, 2);
    EXPECT_EQ(session.pet_banks[0].pets, 2);
    EXPECT_EQ(session.pet_banks[2].pets, 1);

    struct Row {
        int32_t value;
        int sheet;
    } rows[] = {
        {zombies_base_id, GFX_ZOMBIE_BODIES}, {skeletons_base_id, GFX_SKELETONS},
        {special_chars48_base_id, GFX_SPECIAL_CHARS48}, {weapons_base_id, GFX_WEAPONS},
        {houses_tiles_base_id, GFX_HOUSES}, {street_tiles_id, GFX_STREET},
        {inside_tiles_walltops_id, GFX_WALLS}, {inside_tiles_shelves_id, GFX_SHELVES},
        {particles_base_id, GFX_PARTICLES}, {icons16_id, GFX_ICONS16}, {filmgrain_id, GFX_GRAIN},
        {roadscene_base_id, GFX_ROAD_FLORIDA}, {car_wrecks_base_id, GFX_CAR_WRECKS}, {quelbrisk_id, GFX_QUELBRISK},
    };
    for (const Row &r : rows) EXPECT_EQ(r.value, expected_base(r.sheet)) << gfx_sheets[r.sheet].file;
    EXPECT_EQ(particles, sprite_get(particles_base_id));
    EXPECT_EQ(special_chars_count, 14);
    EXPECT_EQ(inside_tiles_walls_blank_id, inside_tiles_walltops_id + 16);
    EXPECT_EQ(inside_tiles_walls_id, inside_tiles_walltops_id + 48);
    EXPECT_EQ(building_tiles_count, expected_base(GFX_STREET) - expected_base(GFX_BUILDINGS));
    EXPECT_EQ(roadscene_count, 240);
    // The highest ids the screens name stay inside their own sheets: the road's
    // layers (offset 42 of theme 4's block), a tree of theme 4, the mode marks.
    EXPECT_LT(roadscene_base_id + 4 * 48 + 42, trees_base_id);
    EXPECT_LT(trees_base_id + 4 * 5 + 4, cars_base_id);
    EXPECT_LT(icons16_id + 45, filmgrain_id);
    EXPECT_EQ(total_sprites_count, expected_base(GFX_SHEET_COUNT));
    EXPECT_EQ(tiles_base_id, 0);
    EXPECT_EQ(cars_unique_base_id, 0);

    EXPECT_EQ(hair_pal[0], 16u);
    EXPECT_EQ(hair_pal[1], 0x14100Eu);
    EXPECT_EQ(hair_pal[17], 0u);
    EXPECT_EQ(skin_pal[0], 8u);
}

// What start-up leaves of the sample tree, byte for byte: the page's pixels,
// every sprite record and the texture as GL holds it (16-bit texels). Taken
// from the loader before its placement and upload were made quicker.
uint64_t catalogue_fnv(uint64_t h, const void *data, size_t n) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Both ways: sheets decoded on helper threads, and all on this one when the
// process may run on one CPU only.
TEST_F(CatalogueTest, TheSampleTreeKeepsItsPageRecordsAndTexture) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    for (bool one_cpu : {false, true}) {
        SCOPED_TRACE(one_cpu ? "one CPU" : "every CPU");
        if (one_cpu) {
            reset_atlas();
            cpu_set_t one;
            CPU_ZERO(&one);
            for (int c = 0; c < CPU_SETSIZE; c++)
                if (CPU_ISSET(c, &all)) {
                    CPU_SET(c, &one);
                    break;
                }
            ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        }
        const int loaded = load_gfx();
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_EQ(loaded, 0);
        expect_the_pinned_sample_tree();
    }
}

void CatalogueTest::expect_the_pinned_sample_tree() {
    ATLAS *page = atlas_get(0);
    ASSERT_EQ(page->width, GFX_ATLAS_SIZE);
    ASSERT_EQ(page->height, GFX_ATLAS_SIZE);
    const uint64_t basis = 0xcbf29ce484222325ull;
    const uint64_t pixels = catalogue_fnv(basis, page->pixels, size_t{4} * page->width * page->height);
    uint64_t records = basis;
    for (int id = 0; id < total_sprites_count; id++) {
        const SPRITE *s = sprite_get(id);
        ASSERT_EQ(s->atlas, page) << id;
        const int16_t fields[] = {s->x, s->y, s->w, s->h, s->trim_x, s->trim_y, s->cell_w, s->cell_h,
                                  s->trim_w, s->trim_h, s->offset_x, s->offset_y};
        records = catalogue_fnv(records, fields, sizeof fields);
    }
    std::vector<uint16_t> texels(size_t{1} * page->width * page->height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(page->texture));
    draw_reset_last_texture_bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const uint64_t texture = catalogue_fnv(basis, texels.data(), texels.size() * 2);
    EXPECT_EQ(total_sprites_count, 3979);
    EXPECT_EQ(pixels, 0x412094a583d87663ull) << std::hex << pixels;
    EXPECT_EQ(records, 0x2f147f80517ee262ull) << std::hex << records;
    EXPECT_EQ(texture, 0x3adb331413b4717dull) << std::hex << texture;
}

TEST_F(CatalogueTest, ReloadGivesTheSameIds) {
    ASSERT_EQ(load_gfx(), 0);
    const int32_t before[] = {zombies_base_id, inside_tiles_walls_id, roadscene_count, quelbrisk_id, total_sprites_count,
                              session.pet_banks[2].first_id};
    atlas_exit();
    sprites_reset();
    ASSERT_EQ(load_gfx(), 0);
    const int32_t after[] = {zombies_base_id, inside_tiles_walls_id, roadscene_count, quelbrisk_id, total_sprites_count,
                             session.pet_banks[2].first_id};
    for (size_t i = 0; i < std::size(before); i++) EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(CatalogueTest, MissingSheetShiftsTheLaterIds) {
    int result;
    {
        PartialTree tree({gfx_sheets[GFX_ZOMBIE_HEADS].file});
        result = load_gfx();
    }
    EXPECT_LT(result, 0);
    EXPECT_EQ(zombie_head_parts, 0);
    EXPECT_EQ(zombie_head_count, 0);
    EXPECT_EQ(zombies_base_id, expected_base(GFX_ZOMBIE_BODIES));
    EXPECT_EQ(zombie_heads_base_id, expected_base(GFX_ZOMBIE_HEADS));
    EXPECT_EQ(skeletons_base_id, expected_base(GFX_SKELETONS) - 31);
    EXPECT_EQ(quelbrisk_id, expected_base(GFX_QUELBRISK) - 31);
}

TEST_F(CatalogueTest, MissingFontAndPaletteLeaveSafeValues) {
    {
        PartialTree tree({GFX_FONT_FILE, GFX_HAIR_PALETTE_FILE});
        EXPECT_LT(load_gfx(), 0);
    }
    EXPECT_EQ(font6x8.count, 0);
    EXPECT_EQ(title, sprite_get(0));  // the first sheet takes the font's place
    // codes 240 to 255 are not glyphs now: those records are male body cells and keep their width
    for (int id = 240; id <= 255; id++) EXPECT_EQ(sprite_get(id)->cell_w, 24) << id;
    // one grey colour, so callers never divide by zero, and an entry says why
    EXPECT_EQ(hair_pal[0], 1u);
    EXPECT_EQ(hair_pal[1], 0x808080u);
    EXPECT_FALSE(error_log_empty());
    EXPECT_EQ(skin_pal[0], 8u);
}

// A damaged sheet or font adds no sprites, as a missing one, and is named in
// one line with why, in the log at once and in the console when it is said.
TEST_F(CatalogueTest, ADamagedSheetIsNamedInTheLogAndTheConsole) {
    const fs::path data = fs::current_path();
    std::string whole_png;
    {
        std::ifstream in(data / gfx_sheets[GFX_ZOMBIE_HEADS].file, std::ios::binary);
        whole_png.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole_png.size(), 100u);
    std::string one_pixel;
    const uint8_t px[4] = {255, 0, 0, 255};
    stbi_write_png_to_func([](void *out, void *bytes, int n) { static_cast<std::string *>(out)->append(static_cast<char *>(bytes), n); },
                           &one_pixel, 1, 1, 4, px, 4);
    std::string huge = one_pixel.substr(0, 33);  // the signature and the header alone
    for (int at : {16, 20}) huge.replace(at, 4, std::string("\0\0\x4e\x20", 4));  // 20000 wide and high
    std::string junk(4096, '\0');
    uint32_t seed = 12345;
    for (char &c : junk) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const GFX_SHEET &heads = gfx_sheets[GFX_ZOMBIE_HEADS];
    const std::string cell = std::to_string(heads.cell_w) + "x" + std::to_string(heads.cell_h);
    const struct {
        const char *what;
        bool font;
        std::string bytes;
        std::string why;  // the line's reason, or its start when it ends in ": "
    } rows[] = {
        {"cut", false, whole_png.substr(0, whole_png.size() / 2), "not an image it can read: "},
        {"empty", false, "", "the file is empty"},
        {"random bytes", false, junk, "not an image it can read: "},
        {"1x1", false, one_pixel, "its 1x1 image holds no " + cell + " cell"},
        {"a 20000x20000 header", false, huge, "not an image it can read: "},
        {"an empty font", true, "", "the file is empty"},
        {"a 1x1 font", true, one_pixel, "it holds no glyphs"},
    };
    const fs::path log = fs::path(wrapper_file_save_path()) / error_log_name();
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        reset_atlas();
        fs::remove(log);
        const char *file = r.font ? GFX_FONT_FILE : heads.file;
        int result;
        std::string said;
        {
            PartialTree tree({file});
            fs::create_directories(fs::path(file).parent_path());
            std::ofstream(file, std::ios::binary) << r.bytes;
            const size_t before = console_captured().size();
            result = load_gfx();
            gfx_say_failures();
            said = console_captured().substr(before);
        }
        EXPECT_LT(result, 0);
        if (r.font) EXPECT_EQ(font6x8.count, 0);
        else EXPECT_EQ(zombie_head_parts, 0);
        EXPECT_EQ(total_sprites_count, expected_base(GFX_SHEET_COUNT) - (r.font ? 256 : heads.cells));
        const std::string head = std::string("Sprite sheet ") + file + " not loaded: ";
        ASSERT_EQ(said.rfind(head + r.why, 0), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;  // one line, this sheet's
        std::ifstream in(log);
        const std::string logged((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(logged.find(said), std::string::npos) << logged;
    }
}

TEST_F(CatalogueTest, AFullSpriteTableGivesLaterSheetsNoSprites) {
    // records taken ahead of the catalogue, so that the table fills before or inside a sheet
    struct Row {
        int full_at;  // the sheet the table fills at
        int short_by; // cells of that sheet that still fit
    } rows[] = {{GFX_SUPERPETS, 0}, {GFX_CARS, 1}, {GFX_WALLS, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(gfx_sheets[r.full_at].file);
        reset_atlas();
        const int ahead = SPRITE_MAX - expected_base(r.full_at) - r.short_by;
        ASSERT_GT(ahead, 0);
        for (int k = 0; k < ahead; k++) ASSERT_NE(sprite_alloc(), nullptr);
        EXPECT_EQ(load_gfx(), -(GFX_SHEET_COUNT - r.full_at));
        EXPECT_FALSE(error_log_empty());
        EXPECT_EQ(sprite_count(), SPRITE_MAX);
        EXPECT_EQ(zombies_base_id, ahead + expected_base(GFX_ZOMBIE_BODIES));
        // nothing after the full point names a record of the font
        EXPECT_EQ(quelbrisk_id, GFX_NO_SPRITE);
        EXPECT_EQ(cars, r.full_at <= GFX_CARS && r.short_by == 0 ? nullptr : sprite_get(ahead + expected_base(GFX_CARS)));
        EXPECT_EQ(cars_base_id, r.short_by ? ahead + expected_base(GFX_CARS) : GFX_NO_SPRITE);
        EXPECT_EQ(total_sprites_count, SPRITE_MAX);
    }
    // the pet banks and the derived ids of a sheet with no room
    reset_atlas();
    for (int k = 0, n = SPRITE_MAX - expected_base(GFX_SUPERPETS); k < n; k++) sprite_alloc();
    load_gfx();
    for (const PET_BANK &b : session.pet_banks) {
        EXPECT_EQ(b.first_id, GFX_NO_SPRITE);
        EXPECT_EQ(b.count, 0);
        EXPECT_EQ(b.pets, 0);
    }
    EXPECT_EQ(inside_tiles_walls_id, GFX_NO_SPRITE);
    EXPECT_EQ(roadscene_count, 0);
    EXPECT_EQ(building_tiles_count, 0);
}

TEST_F(CatalogueTest, PaletteTakesAtMost256Pixels) {
    fs::path dir = fs::temp_directory_path() / ("kv2t_pal_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> big(20 * 20 * 4);
    for (size_t i = 0; i < big.size() / 4; i++) big[i * 4] = uint8_t(i), big[i * 4 + 1] = 2, big[i * 4 + 3] = 255;
    const uint8_t one[4] = {0xAB, 0xCD, 0xEF, 0xFF};
    ASSERT_TRUE(stbi_write_png((dir / "big.png").c_str(), 20, 20, 4, big.data(), 20 * 4));
    ASSERT_TRUE(stbi_write_png((dir / "one.png").c_str(), 1, 1, 4, one, 4));

    uint32_t pal[GFX_PALETTE_WORDS];
    EXPECT_EQ(load_palette((dir / "big.png").c_str(), pal), 256);
    EXPECT_EQ(pal[0], 256u);
    EXPECT_EQ(pal[1], 0x000200u);
    EXPECT_EQ(pal[256], 0xFF0200u);  // pixel 255, row by row
    EXPECT_EQ(load_palette((dir / "one.png").c_str(), pal), 1);
    EXPECT_EQ(pal[0], 1u);
    EXPECT_EQ(pal[1], 0xABCDEFu);
    EXPECT_EQ(pal[2], 0u);
    fs::remove_all(dir);
}

// ---- drawing for real ------------------------------------------------------------

struct Pixel {
    uint8_t r, g, b, a;
};

Pixel read_pixel(int x, int y) {  // window pixels, y down
    Pixel p;
    glReadPixels(x, kit::WIN_H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
    return p;
}

void start_frame() {
    draw_reset();
    draw_clear(0, 0, 0.5f);
    init_sine_table();
    turtle_reset();
    turtle_set_scale(1, 1);
}

void end_frame() {
    sprite_batch_draw(atlas_get(0));
    glFinish();
}

TEST_F(CatalogueTest, GlyphLineDrawsWithItsShadow) {
    ASSERT_EQ(load_gfx(), 0);
    start_frame();
    turtle_set_scale(4, 4);
    turtle_set_pos_unscaled(100, 100);
    plot_text("H", 0);
    end_frame();
    // 'H': column 0 lit on row 1, columns 1 and 2 clear; each font pixel is 4 by 4,
    // the cell centred on the pen, the shadow 4 pixels right and down.
    const int left = 100, top = 100 - 16;
    Pixel lit = read_pixel(left + 2, top + 4 + 2);
    Pixel shade = read_pixel(left + 4 + 2, top + 4 + 2);
    Pixel clear = read_pixel(left + 8 + 2, top + 4 + 2);
    EXPECT_GT(lit.r, 200);
    EXPECT_GT(lit.b, 200);
    EXPECT_LT(shade.b, 30);
    EXPECT_LT(shade.r, 30);
    EXPECT_GT(clear.b, 100);
    EXPECT_LT(clear.r, 30);
}

TEST_F(CatalogueTest, FirstSpriteOfEverySheetDrawsAtThePen) {
    ASSERT_EQ(load_gfx(), 0);
    for (int i = 0; i < GFX_SHEET_COUNT; i++) {
        if (gfx_sheets[i].kind == GFX_SHEET_GRAIN) continue;  // see-through noise by design
        SCOPED_TRACE(gfx_sheets[i].file);
        start_frame();
        turtle_set_pos_unscaled(kit::WIN_W / 2, kit::WIN_H / 2);
        sprite_batch_plot(sprite_get(expected_base(i)), 0, 0);
        end_frame();
        // A part of a figure fills only its share of the cell (legs low, hair high):
        // something shows within the cell around the pen.
        const int cw = gfx_sheets[i].cell_w ? gfx_sheets[i].cell_w : GFX_TITLE_W;
        const int ch = gfx_sheets[i].cell_h ? gfx_sheets[i].cell_h : GFX_TITLE_H;
        std::vector<Pixel> box(static_cast<size_t>(cw) * static_cast<size_t>(ch));
        glReadPixels(kit::WIN_W / 2 - cw / 2, kit::WIN_H - (kit::WIN_H / 2 + ch / 2), cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, box.data());
        Pixel corner = read_pixel(4, 4);
        int shown = 0;
        for (const Pixel &p : box) shown += p.r > 16 || p.g > 16 || p.b != corner.b;
        EXPECT_GT(shown, 0);
        EXPECT_EQ(corner.r, 0);
        EXPECT_GT(corner.b, 100);
    }
}

}  // namespace
