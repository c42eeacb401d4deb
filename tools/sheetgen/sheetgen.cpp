// Writes the sample graphics of the data tree: a placeholder sheet for every
// row of the sprite catalogue, the two palettes and the 6x8 font from its
// text bitmap. Every placeholder cell is a plain shape in its own colour with
// a dark outline and its cell number, so a screenshot shows what is where.
//
// usage: sheetgen OUTPUT_GFX_DIR FONT_TEXT
#include "src/graphics_sheets.h"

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

struct RGBA {
    uint8_t r, g, b, a;
};

struct Image {
    int w = 0, h = 0;
    std::vector<RGBA> px;
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), RGBA{0, 0, 0, 0}) {}
    RGBA &at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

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

RGBA hsv(double h, double s, double v) {
    h = (h - std::floor(h)) * 6.0;
    int i = int(h) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = 0, g = 0, b = 0;
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return RGBA{uint8_t(r * 255), uint8_t(g * 255), uint8_t(b * 255), 255};
}

RGBA darken(RGBA c) { return RGBA{uint8_t(c.r / 4), uint8_t(c.g / 4), uint8_t(c.b / 4), 255}; }

// ---- the font ---------------------------------------------------------------

constexpr int GLYPH_W = 6, GLYPH_H = 8, GLYPHS = 256;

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
        if (code < 0 || line.size() != GLYPH_W || line.find_first_not_of("#.") != std::string::npos ||
            font.rows[code].size() >= GLYPH_H) {
            std::fprintf(stderr, "%s:%d: expected a row of %d '#' or '.'\n", path, lineno, GLYPH_W);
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
// colour of the top-left pixel around it, in reading order.
Image font_sheet(const Font &font) {
    constexpr int cols = 16, rows = GLYPHS / cols;
    constexpr RGBA marker{255, 0, 255, 255};
    Image img(cols * (GLYPH_W + 1) + 1, rows * (GLYPH_H + 1) + 1);
    std::fill(img.px.begin(), img.px.end(), marker);
    for (int c = 0; c < GLYPHS; c++) {
        int x0 = 1 + (c % cols) * (GLYPH_W + 1), y0 = 1 + (c / cols) * (GLYPH_H + 1);
        for (int y = 0; y < GLYPH_H; y++)
            for (int x = 0; x < GLYPH_W; x++)
                img.at(x0 + x, y0 + y) = font.rows[c][size_t(y)][size_t(x)] == '#' ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 0, 0};
    }
    return img;
}

// Text in the font at a whole-number scale, for the title and the logo.
void draw_text(Image &img, const Font &font, const char *text, int scale, RGBA colour) {
    int n = int(std::strlen(text));
    int x0 = (img.w - n * GLYPH_W * scale) / 2, y0 = (img.h - GLYPH_H * scale) / 2;
    for (int i = 0; i < n; i++) {
        const auto &g = font.rows[uint8_t(text[i])];
        for (int y = 0; y < GLYPH_H * scale; y++)
            for (int x = 0; x < GLYPH_W * scale; x++) {
                int px = x0 + i * GLYPH_W * scale + x, py = y0 + y;
                if (px >= 0 && py >= 0 && px < img.w && py < img.h && g[size_t(y / scale)][size_t(x / scale)] == '#')
                    img.at(px, py) = colour;
            }
    }
}

// ---- placeholder cells -------------------------------------------------------

// 3x5 digits for cell numbers.
constexpr const char *DIGITS[10] = {
    "###" "#.#" "#.#" "#.#" "###", ".#." "##." ".#." ".#." "###", "###" "..#" "###" "#.." "###",
    "###" "..#" ".##" "..#" "###", "#.#" "#.#" "###" "..#" "..#", "###" "#.." "###" "..#" "###",
    "###" "#.." "###" "#.#" "###", "###" "..#" ".#." ".#." ".#.", "###" "#.#" "###" "#.#" "###",
    "###" "#.#" "###" "..#" "###",
};

void draw_number(Image &img, int x0, int y0, int w, int h, int n, RGBA colour) {
    if (n < 0) return;
    std::string s = std::to_string(n);
    int scale = std::max(1, std::min(w, h) / 20);
    int tw = (int(s.size()) * 4 - 1) * scale;
    if (tw > w - 2 || h < 9) return;
    int px0 = x0 + (w - tw) / 2, py0 = y0 + (h - 5 * scale) / 2;
    for (size_t i = 0; i < s.size(); i++)
        for (int y = 0; y < 5 * scale; y++)
            for (int x = 0; x < 3 * scale; x++)
                if (DIGITS[s[i] - '0'][(y / scale) * 3 + x / scale] == '#')
                    img.at(px0 + int(i) * 4 * scale + x, py0 + y) = colour;
}

enum Shape { SHAPE_ELLIPSE, SHAPE_BOX, SHAPE_DIAMOND, SHAPE_TRIANGLE, SHAPE_CROSS, SHAPE_COUNT };

// Is (x, y) of a w by h box inside the shape? Coordinates are pixel centres.
bool inside(Shape shape, double x, double y, double w, double h) {
    double u = (x + 0.5) / w * 2 - 1, v = (y + 0.5) / h * 2 - 1; // -1..1
    switch (shape) {
    case SHAPE_ELLIPSE: return u * u + v * v <= 1.0;
    case SHAPE_BOX: return true;
    case SHAPE_DIAMOND: return std::fabs(u) + std::fabs(v) <= 1.0;
    case SHAPE_TRIANGLE: return std::fabs(u) <= (v + 1) / 2;
    default: return std::fabs(u) <= 0.4 || std::fabs(v) <= 0.4;
    }
}

// One cell: the shape inset from the cell's edges, filled, outlined, numbered.
void draw_cell(Image &img, int cx, int cy, int cw, int ch, Shape shape, bool fill_cell, RGBA colour, int number) {
    int mx = fill_cell ? 0 : std::max(1, cw / 8), my = fill_cell ? 0 : std::max(1, ch / 8);
    int w = cw - 2 * mx, h = ch - 2 * my;
    if (fill_cell) shape = SHAPE_BOX;
    auto in = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && inside(shape, x, y, w, h); };
    RGBA dark = darken(colour);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (!in(x, y)) continue;
            bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
            img.at(cx + mx + x, cy + my + y) = edge ? dark : colour;
        }
    draw_number(img, cx + mx, cy + my, w, h, number, dark);
}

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

Image sheet_image(int index, const GFX_SHEET &s, const Font &font) {
    if (s.cell_w == 0) { // the title: one framed picture with the name on it
        Image img(GFX_TITLE_W, GFX_TITLE_H);
        draw_cell(img, 0, 0, img.w, img.h, SHAPE_BOX, true, RGBA{60, 90, 70, 255}, -1);
        draw_text(img, font, "KV2T", 4, RGBA{240, 220, 120, 255});
        return img;
    }
    if (index == GFX_QUELBRISK) { // the studio logo, likewise
        Image img(s.cell_w, s.cell_h);
        draw_cell(img, 0, 0, img.w, img.h, SHAPE_BOX, true, RGBA{50, 50, 80, 255}, -1);
        draw_text(img, font, "QUELBRISK", 3, RGBA{255, 255, 255, 255});
        return img;
    }
    int rows = s.cells / s.columns;
    Image img(s.columns * s.cell_w, rows * s.cell_h);
    Shape shape = Shape(index % SHAPE_COUNT);
    for (int i = 0; i < s.cells; i++) {
        int cx = (i % s.columns) * s.cell_w, cy = (i / s.columns) * s.cell_h;
        if (s.kind == GFX_SHEET_GRAIN) {
            draw_grain_cell(img, cx, cy, s.cell_w, s.cell_h, uint32_t(i * 7919 + 17));
            continue;
        }
        RGBA colour = hsv(0.61803398875 * i + 0.137 * index, 0.6, 0.95);
        draw_cell(img, cx, cy, s.cell_w, s.cell_h, shape, s.kind == GFX_SHEET_TILES, colour, i);
    }
    return img;
}

Image palette_image(int w, int h, const RGBA *colours) {
    Image img(w, h);
    for (int i = 0; i < w * h; i++) img.px[size_t(i)] = colours[i];
    return img;
}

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

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sheetgen OUTPUT_GFX_DIR FONT_TEXT\n");
        return 2;
    }
    // File names in the table are relative to the data folder and start "gfx/".
    std::filesystem::path root = std::filesystem::path(argv[1]).parent_path();
    Font font;
    if (!read_font(argv[2], font)) return 1;
    bool ok = write_png(root / GFX_FONT_FILE, font_sheet(font));
    for (int i = 0; i < GFX_SHEET_COUNT; i++) ok = write_png(root / gfx_sheets[i].file, sheet_image(i, gfx_sheets[i], font)) && ok;
    ok = write_png(root / GFX_HAIR_PALETTE_FILE, palette_image(GFX_HAIR_PALETTE_W, GFX_HAIR_PALETTE_H, HAIR)) && ok;
    ok = write_png(root / GFX_SKIN_PALETTE_FILE, palette_image(GFX_SKIN_PALETTE_W, GFX_SKIN_PALETTE_H, SKIN)) && ok;
    return ok ? 0 : 1;
}
