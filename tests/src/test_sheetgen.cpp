// The sample art generator (tools/sheetgen) over the data tree it wrote: the
// same bytes every run, a picture in every cell the game or the sample
// scripts use, greys in the sheets tinted at draw time, and the font as it was.
#include <gtest/gtest.h>

#include <spawn.h>
#include <unistd.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/graphics_sheets.h"
#include "src/screen_utils.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

// A sheet of the data tree (the working directory), decoded.
Pixels load(const char *file) {
    Pixels p;
    int n = 0;
    if (uint8_t *data = stbi_load(file, &p.w, &p.h, &n, 4)) {
        p.rgba.assign(data, data + size_t(p.w) * size_t(p.h) * 4);
        stbi_image_free(data);
    }
    return p;
}

bool cell_has_picture(const Pixels &p, const GFX_SHEET &s, int cell) {
    const int cw = s.cell_w ? s.cell_w : p.w, ch = s.cell_h ? s.cell_h : p.h;
    const int x0 = (cell % s.columns) * cw, y0 = (cell / s.columns) * ch;
    for (int y = y0; y < y0 + ch && y < p.h; y++)
        for (int x = x0; x < x0 + cw && x < p.w; x++)
            if (p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4 + 3] != 0) return true;
    return false;
}

std::vector<char> bytes(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run_sheetgen(const fs::path &out) {
    std::string gen = KV2T_SHEETGEN, dir = out.string(), font = std::string(KV2T_SOURCE_DIR) + "/tools/sheetgen/font6x8.txt";
    char *argv[] = {gen.data(), dir.data(), font.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, gen.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every cell some code or sample script draws: sheet, first and last cell.
struct Used {
    int sheet, first, last;
    const char *what;
};

const Used used[] = {
    {GFX_TITLE, 0, 0, "the title logo"},
    {GFX_QUELBRISK, 0, 0, "the studio logo"},
    {GFX_ZOMBIE_BODIES, 0, 49, "ten bodies of five: legs 0..2, torso front and back"},
    {GFX_ZOMBIE_HEADS, 0, 29, "ten heads of three: two faces and the back"},
    {GFX_SKELETONS, 0, 1, "corpses front and back"},
    {GFX_SKELETONS, 8, 8, "a pet's corpse"},
    {GFX_MALE_HEADS, 0, 15, "front/back pairs"},
    {GFX_MALE_HAIR, 0, 15, "front/back pairs"},
    {GFX_MALE_BEARDS, 0, 7, "front/back pairs"},
    {GFX_MALE_GLASSES, 0, 7, "front/back pairs"},
    {GFX_MALE_HATS, 0, 7, "front/back pairs"},
    {GFX_MALE_BODIES, 0, 79, "rows of 20: legs at size + leg frame, torso at size + 3 + turn"},
    {GFX_FEMALE_HEADS, 0, 15, "front/back pairs"},
    {GFX_FEMALE_HAIR, 0, 15, "front/back pairs"},
    {GFX_FEMALE_GLASSES, 0, 7, "front/back pairs"},
    {GFX_FEMALE_HATS, 0, 7, "front/back pairs"},
    {GFX_FEMALE_BODIES, 0, 79, "rows of 20"},
    {GFX_SPECIAL_CHARS, 0, 13, "strips of 7"},
    {GFX_SPECIAL_CHARS48, 0, 13, "strips of 7"},
    {GFX_SUPERPETS, 0, 41, "two pets of 21"},
    {GFX_PETS24, 0, 41, "two pets of 21"},
    {GFX_PETS48, 0, 20, "one pet of 21"},
    {GFX_WEAPONS, 0, 3, "every weapon's default sprite and the chainsaw's frames"},
    {GFX_WEAPONS, 14, 15, "the sample rifle and torch (ashenforth/weapons.af)"},
    {GFX_LOOT16, 1, 7, "loot piles at items_base_id + the loot kind (ashenforth/roomgen.af)"},
    {GFX_CITY_FURNITURE, 0, 6, "street pieces: bench, bin, hydrant, lamp post, mailbox, cone, barrel (ashenforth/region.af)"},
    {GFX_HOUSE_FURNITURE, 0, 19, "furniture from bed to plant (ashenforth/roomgen.af, data/roomdefs.txt)"},
    {GFX_STREET, 0, 2, "sidewalk edges"},
    {GFX_STREET, 5, 5, "the street"},
    {GFX_STREET, 7, 11, "grass lots"},
    {GFX_STREET, 16, 18, "sidewalk"},
    {GFX_STREET, 21, 25, "gravel lots"},
    {GFX_STREET, 28, 34, "road junk, sidewalk edges"},
    {GFX_STREET, 48, 82, "junk, street variants, grass edges"},
    {GFX_STREET, 96, 98, "grass edges"},
    {GFX_STREET, 112, 114, "grass edges"},
    {GFX_STREET, 151, 151, "snow"},
    {GFX_STREET, 250, 252, "gravel edges"},
    {GFX_STREET, 266, 268, "gravel edges"},
    {GFX_STREET, 282, 295, "gravel edges, kicked junk"},
    {GFX_BUILDINGS, 294, 299, "the empty lot"},
    {GFX_CITY_GENERIC, 350, 439, "the supermarket front, the gas bar"},
    {GFX_HOUSES, 0, 459, "houses, cabins and bunkers"},
    {GFX_WALLS, 0, 63, "wall tops, blank walls, walls"},
    {GFX_FLOORS, 0, 15, "two floor themes, stairs at 6"},
    {GFX_DOORS, 0, 15, "two door themes"},
    {GFX_SHELVES, 0, 15, "shelves by their joins"},
    {GFX_PARTICLES, 0, 56, "dots, blood, bones, gore, loot, smoke, flame, icons, pointer"},
    {GFX_PARTICLES, 78, 79, "ring, water"},
    {GFX_PARTICLES, 83, 84, "dot, fly"},
    {GFX_PARTICLES, 87, 88, "debris"},
    {GFX_PARTICLES, 91, 91, "the walking figure"},
    {GFX_PARTICLES, 102, 102, "swap"},
    {GFX_PARTICLES, 104, 104, "the car's boot"},
    {GFX_PARTICLES, 111, 117, "cursor corner, touch stick, exit arrows, the edge mark's arrows"},
    {GFX_PARTICLES, 118, 118, "line"},
    {GFX_PARTICLES, 152, 152, "the stick's wedge"},
    {GFX_PARTICLES, 160, 163, "the cursors' markers"},
    {GFX_PARTICLES32, 0, 0, "a card's backing"},
    {GFX_PARTICLES32, 3, 4, "puff, fireball"},
    {GFX_PARTICLES32, 7, 8, "empty slot, round button backing"},
    {GFX_PARTICLES32, 16, 22, "scrolling tiles, gauges and needles"},
    {GFX_PARTICLES32, 24, 25, "QUIT, the torch's light"},
    {GFX_PARTICLES32, 27, 28, "the stranger and his shadow"},
    {GFX_ICONS16, 0, 31, "settings at 0, yes, no, load, save, random, blurb icons, bin"},
    {GFX_ICONS16, 39, 39, "a game mode's lock"},
    {GFX_ICONS16, 45, 45, "the chosen game mode's tick"},
    {GFX_EVENTCARDS, 0, 15, "road events"},
    {GFX_ROAD_FLORIDA, 0, 42, "far, hills, fields, verge, road, foreground"},
    {GFX_ROAD_CAROLINA, 0, 42, "the same layers"},
    {GFX_ROAD_VIRGINIA, 0, 42, "the same layers"},
    {GFX_ROAD_ALL_LAYERS, 0, 42, "the same layers"},
    {GFX_ROAD_VELMAR, 0, 42, "the same layers"},
    {GFX_TREES, 0, 24, "five trees a road theme"},
    {GFX_CARS, 0, 11, "two models: four bodies, two wheel frames"},
    {GFX_CAR_WRECKS, 0, 3, "wrecks"},
    {GFX_INTRO, 0, 0, "the rocket"},
    {GFX_GNOMES, 0, 1, "the gnome"},
    {GFX_SKELETONBITS, 0, 6, "bones flying"},
};

// The font image's glyphs as rows of '#' and '.', found as the loader finds
// them: each cell starts where the marker colour rings its top-left corner.
std::vector<std::vector<std::string>> font_glyphs(const Pixels &p) {
    const auto at = [&](int x, int y) {
        const uint8_t *q = &p.rgba[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    };
    const uint32_t marker = at(0, 0);
    std::vector<std::vector<std::string>> glyphs;
    for (int y = 1; y < p.h; y++)
        for (int x = 1; x < p.w; x++) {
            if (at(x, y) == marker || at(x - 1, y) != marker || at(x - 1, y - 1) != marker || at(x, y - 1) != marker)
                continue;
            int w = 0, h = 0;
            while (x + w < p.w && at(x + w, y) != marker) w++;
            while (y + h < p.h && at(x, y + h) != marker) h++;
            std::vector<std::string> g;
            for (int r = 0; r < h; r++) {
                std::string row;
                for (int c = 0; c < w; c++) row += (at(x + c, y + r) >> 24) ? '#' : '.';
                g.push_back(row);
            }
            glyphs.push_back(g);
        }
    return glyphs;
}
bool font_lit(const std::vector<std::string> &g, int x, int y) {
    return y >= 0 && y < int(g.size()) && x >= 0 && x < int(g[size_t(y)].size()) && g[size_t(y)][size_t(x)] == '#';
}

// The font image's hash as the generator writes it (the dim edit cursor blank, the padlock at 158,
// the wider loot marks, a locked perk's dash, the bold clock, the saved-slot backing at 31 solid, the
// room editor's values as layout characters, and a drawing for each cell the screens draw).
constexpr uint64_t FONT_HASH = 0x5017ad54c730aa8eull;

}  // namespace

TEST(Sheetgen, SameBytesOnTwoRuns) {
    const fs::path base = fs::temp_directory_path() / ("kv2t_sheetgen_" + std::to_string(getpid()));
    fs::remove_all(base);
    ASSERT_EQ(run_sheetgen(base / "a" / "gfx"), 0);
    ASSERT_EQ(run_sheetgen(base / "b" / "gfx"), 0);
    int files = 0;
    for (const auto &e : fs::recursive_directory_iterator(base / "a")) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), base / "a");
        EXPECT_EQ(bytes(e.path()), bytes(base / "b" / rel)) << rel;
        files++;
    }
    EXPECT_EQ(files, GFX_SHEET_COUNT + 3);  // the sheets, the font and two palettes
    fs::remove_all(base);
}

TEST(Sheetgen, EveryUsedCellHoldsAPicture) {
    for (const Used &u : used) {
        const GFX_SHEET &s = gfx_sheets[u.sheet];
        const Pixels p = load(s.file);
        ASSERT_GT(p.w, 0) << s.file;
        ASSERT_LT(u.last, s.cells) << s.file;
        for (int c = u.first; c <= u.last; c++)
            EXPECT_TRUE(cell_has_picture(p, s, c)) << s.file << " cell " << c << ": " << u.what;
    }
}

TEST(Sheetgen, TintedSheetsHoldOnlyGreys) {
    static const int tinted[] = {GFX_MALE_HEADS,   GFX_MALE_HEADS_EXTRA,   GFX_MALE_HAIR,   GFX_MALE_HAIR_EXTRA,
                                 GFX_MALE_BEARDS,  GFX_MALE_BEARDS_EXTRA,  GFX_FEMALE_HEADS, GFX_FEMALE_HEADS_EXTRA,
                                 GFX_FEMALE_HAIR,  GFX_FEMALE_HAIR_EXTRA};
    for (int sheet : tinted) {
        const Pixels p = load(gfx_sheets[sheet].file);
        ASSERT_GT(p.w, 0) << gfx_sheets[sheet].file;
        int coloured = 0;
        for (size_t i = 0; i < p.rgba.size(); i += 4)
            if (p.rgba[i + 3] && (p.rgba[i] != p.rgba[i + 1] || p.rgba[i + 1] != p.rgba[i + 2])) coloured++;
        EXPECT_EQ(coloured, 0) << gfx_sheets[sheet].file;
    }
}

// The 6x8 font, the clock's glyphs (193..214) among them, pixel for pixel as
// drawn: a hash of the decoded image.
TEST(Sheetgen, FontUnchanged) {
    const Pixels p = load(GFX_FONT_FILE);
    ASSERT_EQ(p.w, 16 * 7 + 1 + 12);  // the widest line: twelve glyphs of the clock one pixel wider
    ASSERT_EQ(p.h, 16 * 9 + 1);
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : p.rgba) h = (h ^ b) * 1099511628211ull;
    EXPECT_EQ(h, FONT_HASH);
}

// The font's marks read as what they are. The loot marks are cells one pixel
// wider, their last two columns clear, so that a mark stands off the number
// after it; the gas and medical marks are solid shapes unlike any letter,
// digit or sign (not a ring, not a plus); a locked perk's pips are dashes,
// no empty level pips; the clock's glyphs have strokes two pixels wide.
TEST(Sheetgen, TheMarksReadAsWhatTheyAre) {
    const std::vector<std::vector<std::string>> g = font_glyphs(load(GFX_FONT_FILE));
    ASSERT_EQ(g.size(), 256u);
    const auto interior = [&](int c) {
        int n = 0;
        for (int y = 0; y < int(g[size_t(c)].size()); y++)
            for (int x = 0; x < int(g[size_t(c)][0].size()); x++)
                n += font_lit(g[size_t(c)], x, y) && font_lit(g[size_t(c)], x - 1, y) && font_lit(g[size_t(c)], x + 1, y) &&
                     font_lit(g[size_t(c)], x, y - 1) && font_lit(g[size_t(c)], x, y + 1);
        return n;
    };
    const auto differing = [&](int a, int b) {
        int n = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 7; x++) n += font_lit(g[size_t(a)], x, y) != font_lit(g[size_t(b)], x, y);
        return n;
    };
    for (int c = 182; c <= 188; c++) {
        ASSERT_EQ(g[size_t(c)][0].size(), 7u) << c;
        for (int y = 0; y < 8; y++)
            for (int x : {5, 6}) EXPECT_FALSE(font_lit(g[size_t(c)], x, y)) << c << " at " << x << "," << y;
    }
    const struct {
        int glyph;
        const char *what;
    } solid[] = {{185, "gas"}, {187, "medical"}};
    for (const auto &r : solid) {
        EXPECT_GE(interior(r.glyph), 2) << r.what;
        for (int c = 33; c <= 126; c++) EXPECT_GE(differing(r.glyph, c), 6) << r.what << " against " << char(c);
    }
    int rows_lit = 0;
    for (int y = 0; y < 8; y++) rows_lit += g[157][size_t(y)].find('#') != std::string::npos;
    EXPECT_EQ(rows_lit, 1) << "the locked perk's pip";
    for (int c : {195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 206, 207, 214})
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < int(g[size_t(c)][0].size()); x++)
                if (font_lit(g[size_t(c)], x, y)) {
                    EXPECT_TRUE(font_lit(g[size_t(c)], x - 1, y) || font_lit(g[size_t(c)], x + 1, y)) << c << " at " << x << "," << y;
                }
}

// A spent case is drawn from the particles sheet, cells 40 to 42 for pistol,
// rifle and shotgun ammunition: a picture of its own, none of the loot piles
// (no fired pistol leaves what looks like a first-aid kit or a box of rounds).
TEST(Sheetgen, SpentCasesLookLikeNoLoot) {
    const GFX_SHEET &ps = gfx_sheets[GFX_PARTICLES], &ls = gfx_sheets[GFX_LOOT16];
    const Pixels p = load(ps.file), l = load(ls.file);
    ASSERT_GT(p.w, 0);
    ASSERT_GT(l.w, 0);
    ASSERT_EQ(ps.cell_w, ls.cell_w);
    ASSERT_EQ(ps.cell_h, ls.cell_h);
    const auto cell = [](const Pixels &x, const GFX_SHEET &s, int c) {
        std::vector<uint8_t> out;
        const int x0 = (c % s.columns) * s.cell_w, y0 = (c / s.columns) * s.cell_h;
        for (int y = y0; y < y0 + s.cell_h; y++)
            for (int i = x0 * 4; i < (x0 + s.cell_w) * 4; i++) out.push_back(x.rgba[size_t(y) * size_t(x.w) * 4 + size_t(i)]);
        return out;
    };
    for (int c = 40; c <= 42; c++) {
        EXPECT_TRUE(cell_has_picture(p, ps, c)) << c;
        for (int kind = LOOT_FOOD; kind <= LOOT_JUNK; kind++)
            EXPECT_FALSE(cell(p, ps, c) == cell(l, ls, kind)) << "cell " << c << " is the loot of kind " << kind;
    }
}
