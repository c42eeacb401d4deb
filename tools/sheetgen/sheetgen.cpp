// Writes the sample graphics of the data tree: every sheet of the sprite
// catalogue drawn as the pictures the game uses its cells for (tools/sheetgen
// art_*.cpp), the two palettes and the 6x8 font from its text bitmap. With
// --contact it also writes one labelled picture of every sheet at 2x.
//
// usage: sheetgen OUTPUT_GFX_DIR FONT_TEXT [--contact PNG]
#include "src/graphics_sheets.h"
#include "tools/sheetgen/art.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool write_png(const std::filesystem::path &path, const Image &img) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        std::fprintf(stderr, "sheetgen: cannot create %s: %s\n", path.parent_path().c_str(), ec.message().c_str());
        return false;
    }
    if (!stbi_write_png(path.c_str(), img.w, img.h, 4, img.px.data(), img.w * 4)) {
        std::fprintf(stderr, "sheetgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// ---- the font ---------------------------------------------------------------

constexpr int GLYPH_W = 6, GLYPH_W_WIDE = 7, GLYPH_H = 8, GLYPHS = 256;

struct Font {
    std::vector<std::string> rows[GLYPHS];
};

bool read_font(const char *path, Font &font) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "sheetgen: cannot read %s\n", path);
        return false;
    }
    std::string line;
    int code = -1, lineno = 0;
    while (std::getline(in, line)) {
        lineno++;
        if (line.empty() || (line[0] == '#' && line.find_first_not_of("#.") != std::string::npos))
            continue;
        if (line[0] == '@') {
            code = std::atoi(line.c_str() + 1);
            if (code < 0 || code >= GLYPHS || !font.rows[code].empty()) {
                std::fprintf(stderr, "%s:%d: bad or repeated glyph code\n", path, lineno);
                return false;
            }
            continue;
        }
        // Every row of a glyph is as wide as its first.
        const size_t w = code >= 0 && !font.rows[code].empty() ? font.rows[code][0].size() : line.size();
        if (code < 0 || (line.size() != GLYPH_W && line.size() != GLYPH_W_WIDE) || line.size() != w ||
            line.find_first_not_of("#.") != std::string::npos || font.rows[code].size() >= GLYPH_H) {
            std::fprintf(stderr, "%s:%d: expected a row of %d (or %d) '#' or '.'\n", path, lineno, GLYPH_W, GLYPH_W_WIDE);
            return false;
        }
        font.rows[code].push_back(line);
    }
    for (int c = 0; c < GLYPHS; c++) {
        if (font.rows[c].size() != GLYPH_H) {
            std::fprintf(stderr, "%s: glyph %d needs %d rows\n", path, c, GLYPH_H);
            return false;
        }
    }
    return true;
}

// Glyph cells on a marker grid: the loader finds each cell by the marker
// colour of the top-left pixel around it, in reading order, and takes its
// width as the glyph's advance.
Image font_sheet(const Font &font) {
    constexpr int cols = 16, rows = GLYPHS / cols;
    constexpr RGBA marker{255, 0, 255, 255};
    const auto glyph_w = [&](int c) { return static_cast<int>(font.rows[c][0].size()); };
    int width = 0;
    for (int r = 0; r < rows; r++) {
        int w = 1;
        for (int c = r * cols; c < (r + 1) * cols; c++) w += glyph_w(c) + 1;
        width = std::max(width, w);
    }
    Image img(width, rows * (GLYPH_H + 1) + 1);
    std::fill(img.px.begin(), img.px.end(), marker);
    int x0 = 1;
    for (int c = 0; c < GLYPHS; c++) {
        if (c % cols == 0) x0 = 1;
        const int y0 = 1 + (c / cols) * (GLYPH_H + 1);
        for (int y = 0; y < GLYPH_H; y++)
            for (int x = 0; x < glyph_w(c); x++)
                img.at(x0 + x, y0 + y) = font.rows[c][size_t(y)][size_t(x)] == '#' ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 0, 0};
        x0 += glyph_w(c) + 1;
    }
    return img;
}

// ---- the sheets --------------------------------------------------------------

// Grain: sparse see-through specks for the film-grain overlay.
void draw_grain_cell(Image &img, int cx, int cy, int cw, int ch, uint32_t seed) {
    for (int y = 0; y < ch; y++)
        for (int x = 0; x < cw; x++) {
            seed = seed * 1664525u + 1013904223u;
            if ((seed >> 24) < 24) {
                uint8_t v = uint8_t(seed >> 8);
                img.at(cx + x, cy + y) = RGBA{v, v, v, uint8_t(40 + (seed >> 16) % 40)};
            }
        }
}

Image sheet_image(int index, const GFX_SHEET &s) {
    if (s.cell_w == 0) {
        Image img(GFX_TITLE_W, GFX_TITLE_H);
        art_things_whole(index, img);
        return img;
    }
    int rows = s.cells / s.columns;
    Image img(s.columns * s.cell_w, rows * s.cell_h);
    if (s.cells == 1 && art_things_whole(index, img)) return img;
    for (int i = 0; i < s.cells; i++) {
        int cx = (i % s.columns) * s.cell_w, cy = (i / s.columns) * s.cell_h;
        if (s.kind == GFX_SHEET_GRAIN) {
            draw_grain_cell(img, cx, cy, s.cell_w, s.cell_h, uint32_t(i * 7919 + 17));
            continue;
        }
        Image cell(s.cell_w, s.cell_h);
        if (!art_people_cell(index, i, cell) && !art_world_cell(index, i, cell)) art_things_cell(index, i, cell);
        blit(img, cell, cx, cy);
    }
    return img;
}

// ---- figures: the paper-doll parts stacked as the game stacks them ----------

constexpr RGBA HAIR[GFX_HAIR_PALETTE_W * GFX_HAIR_PALETTE_H] = {
    {20, 16, 14, 255},   {58, 36, 22, 255},   {96, 62, 34, 255},   {140, 94, 52, 255},
    {186, 140, 82, 255}, {222, 196, 132, 255}, {150, 54, 28, 255}, {200, 90, 40, 255},
    {120, 120, 118, 255}, {196, 196, 190, 255}, {236, 236, 230, 255}, {70, 40, 60, 255},
    {40, 60, 150, 255},  {40, 140, 70, 255},  {200, 60, 140, 255}, {110, 30, 30, 255},
};
constexpr RGBA SKIN[GFX_SKIN_PALETTE_W * GFX_SKIN_PALETTE_H] = {
    {255, 224, 196, 255}, {240, 200, 164, 255}, {224, 172, 130, 255}, {198, 140, 100, 255},
    {166, 112, 74, 255},  {132, 86, 56, 255},   {98, 62, 40, 255},    {70, 44, 30, 255},
};

Image cell_of(const std::vector<Image> &sheets, int sheet, int i) {
    const GFX_SHEET &s = gfx_sheets[sheet];
    return crop(sheets[size_t(sheet)], (i % s.columns) * s.cell_w, (i / s.columns) * s.cell_h, s.cell_w, s.cell_h);
}

void put_tinted(Image &dst, const Image &src, RGBA tint) {
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++) {
            RGBA c = src.px[size_t(y) * size_t(src.w) + size_t(x)];
            if (c.a) dst.set(x, y, rgb(c.r * tint.r / 255, c.g * tint.g / 255, c.b * tint.b / 255));
        }
}

// A row of people (front and back) and the dead, for judging the parts together.
Image figures(const std::vector<Image> &sheets) {
    constexpr int N = 24;
    Image out(N * 26, 26);
    const RGBA white{255, 255, 255, 255};
    for (int n = 0; n < N; n++) {
        Image f(24, 24);
        bool back = n % 2 == 1;
        int k = n / 2;
        if (k < 8) {  // people: male and female by turns
            bool female = k % 2 == 1;
            int tf = back ? 1 : 0, body = k % 4, row = k % 4;
            int base = female ? GFX_FEMALE_HEADS : GFX_MALE_HEADS;
            int bodies = female ? GFX_FEMALE_BODIES : GFX_MALE_BODIES;
            RGBA skin = SKIN[(k * 3) % 8], hair = HAIR[(k * 5) % 16];
            auto head = [&] {
                put_tinted(f, cell_of(sheets, base, 2 * (k % 8) + tf), skin);
                put_tinted(f, cell_of(sheets, female ? GFX_FEMALE_HAIR : GFX_MALE_HAIR, 2 * (k % 8) + tf), hair);
                if (!female && k % 3 == 0) put_tinted(f, cell_of(sheets, GFX_MALE_BEARDS, 2 * (k % 8) + tf), hair);
                if (k % 4 == 1) put_tinted(f, cell_of(sheets, female ? GFX_FEMALE_GLASSES : GFX_MALE_GLASSES, 2 * (k % 8) + tf), white);
                if (k % 4 == 2) put_tinted(f, cell_of(sheets, female ? GFX_FEMALE_HATS : GFX_MALE_HATS, 2 * (k % 8) + tf), white);
            };
            if (back) head();
            put_tinted(f, cell_of(sheets, bodies, row * 20 + body + 1), white);
            put_tinted(f, cell_of(sheets, bodies, row * 20 + body + 3 + tf), white);
            if (!back) head();
        } else {  // the dead
            int z = k - 8;
            put_tinted(f, cell_of(sheets, GFX_ZOMBIE_BODIES, z * 5 + 1), white);
            put_tinted(f, cell_of(sheets, GFX_ZOMBIE_BODIES, z * 5 + (back ? 4 : 3)), white);
            put_tinted(f, cell_of(sheets, GFX_ZOMBIE_HEADS, z * 3 + (back ? 2 : z % 2)), white);
        }
        blit(out, f, n * 26 + 1, 1);
    }
    return out;
}

// ---- the contact sheet ------------------------------------------------------

// Every sheet at twice its size under its file name, packed in rows on a
// dark checkerboard (so see-through cells show), with a grid of its cells.
Image contact_sheet(const std::vector<Image> &sheets) {
    constexpr int K = 2, PAD = 8, LABEL = 20, MAX_W = 2400;
    struct Place { int x, y; };
    std::vector<Place> at(sheets.size());
    const Image people = scaled(figures(sheets), 4);
    int x = PAD, y = PAD + people.h + LABEL + PAD, row_h = 0, width = people.w + 2 * PAD;
    for (size_t i = 0; i < sheets.size(); i++) {
        int w = std::max(sheets[i].w * K, art_text_width(gfx_sheets[i].file, 2)), h = sheets[i].h * K + LABEL;
        if (x > PAD && x + w > MAX_W) x = PAD, y += row_h + PAD, row_h = 0;
        at[i] = {x, y};
        x += w + PAD;
        row_h = std::max(row_h, h);
        width = std::max(width, x);
    }
    Image out(width, y + row_h + PAD);
    for (int py = 0; py < out.h; py++)
        for (int px = 0; px < out.w; px++) out.at(px, py) = ((px / 8 + py / 8) % 2) ? rgb(54, 56, 62) : rgb(44, 46, 52);
    art_text(out, PAD, PAD, "people and the dead as the game stacks their parts (4x)", 2, rgb(240, 230, 160));
    blit(out, people, PAD, PAD + LABEL);
    for (size_t i = 0; i < sheets.size(); i++) {
        const GFX_SHEET &s = gfx_sheets[i];
        art_text(out, at[i].x, at[i].y + 2, s.file, 2, rgb(240, 230, 160));
        int y0 = at[i].y + LABEL;
        Image big = scaled(sheets[i], K);
        for (int py = 0; py < big.h; py++)
            for (int px = 0; px < big.w; px++) {
                RGBA c = big.at(px, py);
                RGBA &d = out.at(at[i].x + px, y0 + py);
                int a = c.a;
                d = rgb((c.r * a + d.r * (255 - a)) / 255, (c.g * a + d.g * (255 - a)) / 255, (c.b * a + d.b * (255 - a)) / 255);
            }
        if (s.cell_w > 0 && s.kind != GFX_SHEET_TILES)
            for (int c = 0; c < s.cells; c++) {
                int cx = at[i].x + (c % s.columns) * s.cell_w * K, cy = y0 + (c / s.columns) * s.cell_h * K;
                for (int k = 0; k < 3; k++) out.set(cx + k, cy, rgb(90, 96, 110)), out.set(cx, cy + k, rgb(90, 96, 110));
            }
    }
    return out;
}

Image palette_image(int w, int h, const RGBA *colours) {
    Image img(w, h);
    for (int i = 0; i < w * h; i++) img.px[size_t(i)] = colours[i];
    return img;
}

} // namespace

int main(int argc, char **argv) {
    // The game decodes every sheet at start-up: rows without a filter and
    // tighter deflate decode in about half the time of stb's own choice of
    // filter per row, and the files come out smaller too.
    stbi_write_force_png_filter = 0;
    stbi_write_png_compression_level = 16;
    const char *contact = nullptr;
    if (argc == 5 && std::strcmp(argv[3], "--contact") == 0) contact = argv[4];
    else if (argc != 3) {
        std::fprintf(stderr, "usage: sheetgen OUTPUT_GFX_DIR FONT_TEXT [--contact PNG]\n");
        return 2;
    }
    // File names in the table are relative to the data folder and start "gfx/".
    std::filesystem::path root = std::filesystem::path(argv[1]).parent_path();
    Font font;
    if (!read_font(argv[2], font)) return 1;
    art_set_font(font.rows);
    bool ok = write_png(root / GFX_FONT_FILE, font_sheet(font));
    std::vector<Image> sheets;
    for (int i = 0; i < GFX_SHEET_COUNT; i++) {
        sheets.push_back(sheet_image(i, gfx_sheets[i]));
        ok = write_png(root / gfx_sheets[i].file, sheets.back()) && ok;
    }
    if (contact) ok = write_png(contact, contact_sheet(sheets)) && ok;
    ok = write_png(root / GFX_HAIR_PALETTE_FILE, palette_image(GFX_HAIR_PALETTE_W, GFX_HAIR_PALETTE_H, HAIR)) && ok;
    ok = write_png(root / GFX_SKIN_PALETTE_FILE, palette_image(GFX_SKIN_PALETTE_W, GFX_SKIN_PALETTE_H, SKIN)) && ok;
    return ok ? 0 : 1;
}
