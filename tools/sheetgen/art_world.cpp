// The world: ground and building tiles, furniture, the road scene's layers,
// the trees beside it, and the cars. The map is seen from above at a slant:
// ground tiles from straight above, building fronts and walls face the
// viewer under their roofs, so rows of a facade block read roof, walls, door.
#include "tools/sheetgen/art.h"
#include "src/graphics_sheets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// ---- ground

void speckle(Image &c, const Ramp &r, uint32_t seed, int dark, int light) {
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            int n = noise(x, y, seed, 100);
            if (n < dark) c.set(x, y, r[0]);
            else if (n < dark + light) c.set(x, y, r[2]);
        }
}

void asphalt(Image &c, uint32_t seed) {
    const Ramp a = ramp(pal::ASPHALT);
    rect(c, 0, 0, c.w - 1, c.h - 1, a[1]);
    // fine grit, with a few larger stones: calm enough to fill a street
    speckle(c, Ramp{{mix(a[0], a[1], 120), a[1], mix(a[2], a[1], 140), a[3]}}, seed, 10, 7);
    for (int k = 0; k < 2; k++) c.set(noise(k, 1, seed, c.w), noise(k, 2, seed, c.h), a[2]);
}

void grass(Image &c, uint32_t seed) {
    const Ramp g = ramp(pal::GRASS);
    rect(c, 0, 0, c.w - 1, c.h - 1, g[1]);
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) {
            int n = noise(x, y, seed, 100);
            if (n < 16) c.set(x, y, g[0]), c.set(x, y - 1, g[2]);  // a blade: dark root, lit tip
            else if (n < 19) c.set(x, y, g[3]);
        }
    if (seed % 5 == 1) c.set(int(seed % 12) + 2, int(seed % 9) + 3, pal::YELLOW);  // a flower
}

void gravel(Image &c, uint32_t seed) {
    const Ramp d = ramp(rgb(150, 138, 118));
    rect(c, 0, 0, c.w - 1, c.h - 1, d[1]);
    for (int y = 0; y < c.h; y += 2)
        for (int x = (y / 2) % 2; x < c.w; x += 2) {
            int n = noise(x, y, seed, 4);
            c.set(x, y, d[n == 0 ? 0 : n == 1 ? 2 : 1]);
            if (n == 3) c.set(x + 1, y + 1, d[0]);
        }
}

void dirt(Image &c, uint32_t seed) {
    const Ramp d = ramp(pal::DIRT);
    rect(c, 0, 0, c.w - 1, c.h - 1, d[1]);
    speckle(c, d, seed, 12, 8);
    if (seed % 3 == 0) ellipse(c, 5 + float(seed % 6), 9, 2, 1, ramp(pal::GRASS)[0]);  // a weed
}

// Concrete slabs with joints; kerbs on the sides the piece says.
void sidewalk(Image &c, int col, int row, uint32_t seed) {
    const Ramp s = ramp(pal::CONCRETE);
    rect(c, 0, 0, 15, 15, s[1]);
    speckle(c, s, seed, 6, 6);
    for (int k = 0; k < 16; k++) c.set(k, 7, s[0]), c.set(7, k, s[0]), c.set(k, 8, s[2]), c.set(8, k, s[2]);
    const Ramp k = ramp(rgb(190, 186, 176));
    if (row == 0) rect(c, 0, 0, 15, 1, k[2]), rect(c, 0, 2, 15, 2, k[0]);
    if (row == 2) rect(c, 0, 13, 15, 14, k[1]), rect(c, 0, 15, 15, 15, s[0]);
    if (col == 0) rect(c, 0, 0, 1, 15, k[2]), rect(c, 2, 0, 2, 15, k[0]);
    if (col == 2) rect(c, 13, 0, 14, 15, k[1]), rect(c, 15, 0, 15, 15, s[0]);
}

// An edge piece of a lot: the fill inside, a border where the piece is an edge.
void lot_edge(Image &c, int col, int row, void (*fill)(Image &, uint32_t), RGBA border, uint32_t seed) {
    fill(c, seed);
    const Ramp b = ramp(border);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            int d = 16;
            if (col == 0) d = std::min(d, x);
            if (col == 2) d = std::min(d, 15 - x);
            if (row == 0) d = std::min(d, y);
            if (row == 2) d = std::min(d, 15 - y);
            int wob = noise(x + y, 0, seed, 2);
            if (d + wob < 2) c.set(x, y, b[d == 0 ? 0 : 1]);
        }
}

// Decals on other tiles: litter, leaves, cracks, stains.
void decal(Image &c, int k) {
    switch (k % 8) {
    case 0: rect(c, 5, 6, 10, 9, pal::WHITE), line(c, 5, 6, 10, 9, rgb(180, 176, 160)); break;  // paper
    case 1: rect(c, 6, 7, 9, 8, pal::RED), c.set(10, 7, pal::METAL); break;                       // a can
    case 2: for (int i = 0; i < 4; i++) ellipse(c, 4 + i * 3 + float(k % 2), 5 + (i * 5) % 7, 1.5f, 1, rgb(170, 110, 40)); break;  // leaves
    case 3: line(c, 2, 4, 7, 8, rgb(50, 50, 54)), line(c, 7, 8, 13, 9, rgb(50, 50, 54)), line(c, 7, 8, 8, 13, rgb(50, 50, 54)); return;  // a crack
    case 4: ellipse(c, 8, 8, 5, 3, alpha(rgb(30, 30, 36), 150)); return;  // oil
    case 5: rect(c, 4, 8, 11, 9, rgb(120, 90, 60)), rect(c, 6, 6, 8, 7, rgb(150, 120, 80)); break;  // a plank
    case 6: ellipse(c, 8, 9, 3, 2, rgb(90, 70, 50)), c.set(7, 8, pal::BONE); break;  // rubbish
    default: for (int i = 0; i < 5; i++) c.set(4 + noise(i, k, 3, 8), 4 + noise(k, i, 5, 8), pal::METAL); return;  // glass
    }
    outline(c, alpha(pal::OUTLINE, 200));
}

// Asphalt variants: lane dashes, a centre line, a crossing, a drain.
void street_variant(Image &c, int k, uint32_t seed) {
    asphalt(c, seed);
    const RGBA paint = rgb(226, 222, 200), yellow = rgb(220, 180, 60);
    switch (k % 10) {
    case 0: rect(c, 2, 7, 11, 8, paint); break;                       // a lane dash
    case 1: rect(c, 7, 2, 8, 11, paint); break;
    case 2: rect(c, 0, 6, 15, 6, yellow), rect(c, 0, 9, 15, 9, yellow); break;  // the centre line
    case 3: for (int x = 1; x < 16; x += 5) rect(c, x, 0, x + 2, 15, paint); break;  // a crossing
    case 4: ellipse(c, 8, 8, 4, 4, rgb(60, 60, 64)), ellipse(c, 8, 8, 3, 3, rgb(90, 90, 96)); for (int x = 5; x <= 11; x += 2) line(c, x, 6, x, 10, rgb(50, 50, 54)); break;
    case 5: line(c, 0, 12, 15, 3, rgb(56, 56, 62)); break;             // a crack
    case 6: ellipse(c, 9, 7, 5, 3, rgb(64, 66, 72)); break;            // a patch
    default: break;
    }
}

void street(Image &c, int i) {
    uint32_t seed = uint32_t(i) * 31 + 7;
    int col = i % 16, row = i / 16;
    auto piece_of = [&](int base, int *pc, int *pr) {
        int d = i - base;
        if (d < 0 || d % 16 > 2 || d / 16 > 2) return false;
        *pc = d % 16, *pr = d / 16;
        return true;
    };
    int pc, pr;
    if (piece_of(0, &pc, &pr)) return sidewalk(c, pc, pr, seed);
    if (i == 5 || i == 6 || i == 3 || i == 4) return asphalt(c, seed);
    if (i >= 7 && i <= 11) return grass(c, seed);
    if (i >= 21 && i <= 25) return gravel(c, seed);
    if ((i >= 28 && i <= 31) || (i >= 48 && i <= 63)) return decal(c, i);
    if (i >= 64 && i <= 79) return street_variant(c, 4 + (i - 64) % 4, seed);  // scattered over the street: no markings
    if (piece_of(80, &pc, &pr)) return lot_edge(c, pc, pr, grass, rgb(120, 116, 100), seed);
    if (i == 151) {  // snow
        rect(c, 0, 0, 15, 15, rgb(230, 234, 240));
        speckle(c, ramp(rgb(220, 226, 236)), seed, 10, 10);
        return;
    }
    if (piece_of(250, &pc, &pr)) return lot_edge(c, pc, pr, gravel, rgb(110, 100, 90), seed);
    if (i >= 288 && i <= 295) {  // kicked junk bits
        rect(c, 6, 6, 8 + i % 3, 8, i % 2 ? pal::METAL : pal::WOOD);
        outline(c, pal::OUTLINE);
        return;
    }
    // the rest: grass, dirt and street variants in bands
    switch (row % 6) {
    case 0: return dirt(c, seed);
    case 1: return grass(c, seed);
    default: return street_variant(c, col, seed);
    }
}

// ---- facades

struct Theme {
    RGBA wall, roof, trim, door;
    bool brick, siding, flat_roof;
};

void window(Image &c, int x0, int y0, int x1, int y1, RGBA trim, bool lit) {
    const Ramp g = ramp(lit ? rgb(220, 200, 120) : pal::GLASS);
    rect(c, x0 - 1, y0 - 1, x1 + 1, y1 + 1, trim);
    rect(c, x0, y0, x1, y1, g[1]);
    line(c, x0, y1, x1, y0, g[2]);
    rect(c, x0, y0, x1, y0, g[0]);
    if (x1 - x0 > 4) rect(c, (x0 + x1) / 2, y0, (x0 + x1) / 2, y1, trim);
    rect(c, x0 - 1, y1 + 1, x1 + 1, y1 + 1, scale(trim, 180));
}

void wall_face(Image &c, const Theme &t, uint32_t seed) {
    const Ramp w = ramp(t.wall);
    rect(c, 0, 0, 15, 15, w[1]);
    if (t.brick) {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                bool mortar = y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 7;
                if (mortar) c.set(x, y, w[2]);
                else if (noise(x / 3, y / 4, seed, 5) == 0) c.set(x, y, w[0]);
            }
    } else if (t.siding) {
        for (int y = 0; y < 16; y++) if (y % 3 == 2) rect(c, 0, y, 15, y, w[0]);
        for (int y = 0; y < 16; y++) if (y % 3 == 0) rect(c, 0, y, 15, y, w[2]);
    } else {
        speckle(c, w, seed, 6, 5);
    }
}

void roof_top(Image &c, const Theme &t, int c7, int rowpos, uint32_t seed) {
    const Ramp r = ramp(t.roof);
    rect(c, 0, 0, 15, 15, r[1]);
    if (t.flat_roof) {
        speckle(c, r, seed, 10, 8);
        if (rowpos == 0) rect(c, 0, 0, 15, 2, r[2]), rect(c, 0, 3, 15, 3, r[0]);  // the parapet
        if (seed % 7 == 3) bevel(c, 4, 5, 9, 9, ramp(pal::METAL));            // a vent
    } else {
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                if (y % 4 == 3) c.set(x, y, r[0]);
                else if ((x + (y / 4) * 3) % 6 == 0) c.set(x, y, r[0]);
                else if (y % 4 == 0) c.set(x, y, r[2]);
            }
        if (rowpos == 0) rect(c, 0, 0, 15, 1, r[3]);  // the ridge
    }
    if (c7 == 0) rect(c, 0, 0, 1, 15, r[2]);
    if (c7 == 6) rect(c, 14, 0, 15, 15, r[0]);
}

void door_leaf(Image &c, int x0, int x1, int y0, RGBA colour, bool open) {
    const Ramp d = ramp(colour);
    rect(c, x0 - 1, y0 - 1, x1 + 1, 15, scale(colour, 120));
    if (open) {
        rect(c, x0, y0, x1, 15, rgb(30, 26, 30));
        rect(c, x0, y0, x0 + 1, 15, d[2]);
        return;
    }
    rect(c, x0, y0, x1, 15, d[1]);
    rect(c, x0 + 1, y0 + 1, x1 - 1, y0 + 4, d[2]);
    rect(c, x0 + 1, y0 + 7, x1 - 1, 14, d[0]);
    c.set(x1 - 1, y0 + 6, pal::YELLOW);
}

// One cell of a facade block: rows of 14 cells in index order, two seven-wide
// variants side by side (edges at columns 0 and 6).
void facade(Image &c, const Theme &t, int i, int role, int rowpos, bool door_here) {
    int c7 = i % 14 % 7;
    uint32_t seed = uint32_t(i) * 13 + 5;
    if (role == 0) return roof_top(c, t, c7, rowpos, seed);
    wall_face(c, t, seed);
    const Ramp tr = ramp(t.trim);
    if (role == 1 && c7 > 0 && c7 < 6 && (c7 + i / 14) % 2 == 1) window(c, 4, 3, 11, 10, tr[1], seed % 9 == 0);
    if (role == 2) {  // the ground floor: a skirting, a door or a window
        rect(c, 0, 14, 15, 15, tr[0]);
        if (door_here) door_leaf(c, 4, 11, 3, t.door, false);
        else if (c7 > 0 && c7 < 6 && c7 % 2 == 0) window(c, 4, 4, 11, 10, tr[1], false);
    }
    if (c7 == 0) rect(c, 0, 0, 1, 15, tr[2]);
    if (c7 == 6) rect(c, 14, 0, 15, 15, tr[0]);
    if (role == 1 && rowpos == 0) rect(c, 0, 0, 15, 1, tr[0]);  // shade under the eaves
}

// A door two cells tall, the way into a facade read from a plan: its top
// (a glass pane in the leaf) in the upper cell, the leaf with its knob down
// to the ground in the lower one.
void tall_door(Image &c, const Theme &t, bool upper) {
    const Ramp d = ramp(t.door);
    const RGBA jamb = scale(t.door, 120);
    if (upper) {
        rect(c, 3, 5, 12, 15, jamb);
        rect(c, 4, 6, 11, 15, d[1]);
        const Ramp g = ramp(pal::GLASS);
        rect(c, 5, 8, 10, 15, g[1]);
        rect(c, 5, 8, 10, 8, g[0]);
        line(c, 5, 15, 10, 10, g[2]);
        return;
    }
    rect(c, 3, 0, 12, 15, jamb);
    rect(c, 4, 0, 11, 15, d[1]);
    rect(c, 5, 0, 10, 0, d[0]);
    rect(c, 5, 5, 10, 14, d[0]);
    rect(c, 5, 5, 10, 5, d[2]);
    c.set(10, 2, pal::YELLOW);
}

// One cell of a gable run: columns 1 to 3 of the rows marked 'G' in a plan,
// together a roof's end rising to a peak over the middle cell; k is the
// cell's place in the run, j the row among n gable rows.
void gable_cell(Image &c, const Theme &t, int k, int j, int n) {
    const Ramp r = ramp(t.roof);
    const float half = 24.0f, rise = 16.0f * static_cast<float>(n);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            const float X = static_cast<float>(16 * k + x) + 0.5f, Y = static_cast<float>(16 * j + y) + 0.5f;
            const float reach = half * Y / rise, off = X > half ? X - half : half - X;
            if (off > reach) continue;
            c.set(x, y, off > reach - 2.0f ? r[0] : (X < half ? r[2] : r[1]));
        }
}

// A facade block as a plan reads it: the roof's edge on top, the upper floors'
// windows, and the ground floor in the last two rows, its door in column 1 and
// shop windows beside it; the gable rows hold the gable in columns 1 to 3.
void plan_block(Image &c, const Theme &t, int i, int rr, int rows, unsigned gable_rows) {
    const int c7 = i % 14 % 7;
    const uint32_t seed = uint32_t(i) * 13 + 5;
    if (rr == 0) return roof_top(c, t, c7, 0, seed);
    wall_face(c, t, seed);
    const Ramp tr = ramp(t.trim);
    const bool ground_top = rr == rows - 2, ground = rr == rows - 1;
    if ((gable_rows >> rr & 1) && c7 >= 1 && c7 <= 3) {
        int j = 0, n = 0;
        for (int b = 0; b < rows; b++)
            if (gable_rows >> b & 1) j += b < rr, n++;
        gable_cell(c, t, c7 - 1, j, n);
    } else if (ground_top || ground) {
        if (ground) rect(c, 0, 14, 15, 15, tr[0]);  // the skirting
        if (c7 == 1) {
            tall_door(c, t, ground_top);
        } else if (c7 > 1 && c7 < 6) {
            // the shop window, across both rows of the ground floor
            const Ramp g = ramp(pal::GLASS);
            if (ground_top) {
                rect(c, 1, 5, 14, 15, tr[1]);
                rect(c, 2, 6, 13, 15, g[1]);
                rect(c, 2, 6, 13, 6, g[0]);
            } else {
                rect(c, 1, 0, 14, 11, tr[1]);
                rect(c, 2, 0, 13, 10, g[1]);
                rect(c, 1, 12, 14, 12, scale(tr[1], 180));
            }
            line(c, 2, ground_top ? 15 : 10, 13, ground_top ? 6 : 0, g[2]);
        }
    } else if (c7 > 0 && c7 < 6 && c7 % 2 == 1) {
        window(c, 4, 3, 11, 10, tr[1], seed % 9 == 0);
    }
    if (c7 == 0) rect(c, 0, 0, 1, 15, tr[2]);
    if (c7 == 6) rect(c, 14, 0, 15, 15, tr[0]);
    if (rr == 1) rect(c, 0, 0, 15, 1, tr[0]);  // shade under the eaves
}

// The supermarket's front, six rows of 14 columns read cell for cell: the roof's
// edge, two rows of wall, then the glass front in columns 3 to 10 with its
// doors in columns 4, 5, 8 and 9 of the bottom row.
void supermarket(Image &c, const Theme &t, int i, int rr) {
    const int col = i % 14;
    const uint32_t seed = uint32_t(i) * 13 + 5;
    if (rr == 0) return roof_top(c, t, col == 0 ? 0 : col == 13 ? 6 : 3, 0, seed);
    wall_face(c, t, seed);
    const Ramp tr = ramp(t.trim), g = ramp(pal::GLASS);
    if (rr == 5) rect(c, 0, 14, 15, 15, tr[0]);
    if (rr >= 3 && col >= 3 && col <= 10) {
        rect(c, 0, rr == 3 ? 4 : 0, 15, 15, tr[1]);
        rect(c, 1, rr == 3 ? 5 : 0, 14, rr == 5 ? 12 : 15, g[1]);
        if (rr == 3) rect(c, 1, 5, 14, 5, g[0]);
        line(c, 1, 15, 14, rr == 3 ? 5 : 0, g[2]);
        if (rr == 5 && (col == 4 || col == 5 || col == 8 || col == 9)) {
            const Ramp d = ramp(t.door);
            rect(c, 2, 0, 13, 15, d[0]);
            rect(c, 3, 0, 12, 15, g[1]);
            line(c, 3, 15, 12, 0, g[2]);
            rect(c, col % 2 ? 12 : 3, 6, col % 2 ? 12 : 3, 9, pal::YELLOW);  // the handles meet in the middle
        }
    }
    if (col == 0) rect(c, 0, 0, 1, 15, tr[2]);
    if (col == 13) rect(c, 14, 0, 15, 15, tr[0]);
    if (rr == 1) rect(c, 0, 0, 15, 1, tr[0]);
}

// Where the facade plans read their blocks: each sheet's rows from first_row
// to end_row hold blocks of the plan's height, two variants of seven columns
// side by side; gable_rows marks the rows (within a block) holding the gable.
struct FacadeBlocks {
    int sheet, first_row, end_row, rows;
    unsigned gable_rows;
};
constexpr FacadeBlocks facade_blocks[] = {
    {GFX_BUILDINGS, 0, 14, 7, 1u << 2},              // building: four variants
    {GFX_BUILDINGS, 14, 21, 7, 0},                   // building2
    {GFX_CITY_CAROLINA, 0, 32, 8, 1u << 2 | 1u << 3},  // cbuilding, cbuilding2
    {GFX_CITY_FLORIDA, 0, 24, 8, 1u << 2 | 1u << 3},   // fbuilding
    {GFX_CITY_FLORIDA, 24, 48, 8, 0},                // fbuilding2
    {GFX_CITY_GENERIC, 0, 15, 5, 0},                 // shop: six variants
    {GFX_CITY_GENERIC, 15, 25, 5, 1u << 2},          // shop2 and shop2nogable
};

const Theme themes[] = {
    {rgb(150, 140, 130), rgb(96, 96, 100), rgb(200, 196, 186), pal::BROWN, false, false, true},    // warehouse
    {rgb(168, 84, 64), rgb(84, 84, 90), rgb(210, 204, 190), rgb(60, 90, 70), true, false, true},   // city brick
    {rgb(232, 190, 170), rgb(196, 110, 70), rgb(240, 236, 220), pal::TEAL, false, false, false},   // pastel stucco
    {rgb(150, 60, 48), rgb(60, 96, 70), rgb(226, 220, 200), pal::NAVY, true, false, false},        // red brick
    {rgb(200, 190, 150), rgb(100, 64, 56), rgb(236, 232, 220), pal::RED, false, true, false},      // siding
    {rgb(140, 170, 190), rgb(70, 76, 96), rgb(236, 232, 220), pal::WOOD, false, true, false},
    {rgb(120, 90, 60), rgb(90, 70, 50), rgb(150, 120, 80), pal::BROWN, false, true, false},        // logs
};

void building_sheet(Image &c, int sheet, int i) {
    int row = i / 14, var = (i % 14) / 7;
    switch (sheet) {
    case GFX_HOUSES: {
        // house blocks: roof rows, then wall rows ending in the door row
        static const int8_t roles[40] = {0, 1, 1, 2, 0, 1, 1, 2, 0, 0, 0, 1, 1, 1, 2, 0, 0, 0, 1, 1,
                                         1, 2, 0, 1, 1, 1, 2, 0, 1, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2};
        int role = roles[std::min(row, 39)];
        const Theme &t = themes[row >= 32 ? 6 : 4 + (var + row / 8) % 2];
        bool door = role == 2 && (i % 14 % 7) == ((row == 14 || row == 21) ? 2 : 1);
        return facade(c, t, i, role, row > 0 && roles[std::min(row, 39) - 1] == 0 ? 0 : 1, door);
    }
    case GFX_BUILDINGS:
        if (row >= 21) {  // the empty lot: a fence in front, weeds and dirt behind
            if (row <= 22) {
                dirt(c, uint32_t(i));
                const Ramp w = ramp(pal::WOOD);
                for (int x = 1; x < 16; x += 4) rect(c, x, 2, x + 2, 15, w[1]), rect(c, x, 2, x, 15, w[2]);
                rect(c, 0, 5, 15, 5, w[0]), rect(c, 0, 11, 15, 11, w[0]);
            } else {
                (i % 3 ? dirt : grass)(c, uint32_t(i));
            }
            return;
        }
        [[fallthrough]];
    default: {
        int t = sheet == GFX_CITY_FLORIDA ? 2 : sheet == GFX_CITY_CAROLINA ? 3 : sheet == GFX_CITY_GENERIC ? 1 : 0;
        const Theme &th = themes[(t + (var && sheet != GFX_BUILDINGS_MISC ? 1 : 0)) % 4];
        if (sheet == GFX_CITY_GENERIC && row >= 25 && row < 31) return supermarket(c, themes[0], i, row - 25);
        for (const FacadeBlocks &b : facade_blocks)
            if (b.sheet == sheet && row >= b.first_row && row < b.end_row)
                return plan_block(c, th, i, (row - b.first_row) % b.rows, b.rows, b.gable_rows);
        int rowpos = row % 6;
        int role = rowpos == 0 ? 0 : rowpos == 5 ? 2 : 1;
        return facade(c, th, i, role, rowpos == 1 ? 0 : 1, role == 2 && (i % 14 % 7) == 3);
    }
    }
}

// ---- inside: wall tops, walls, floors, doors, shelves

void inside_walls(Image &c, int i) {
    if (i < 16) {  // wall tops: a dark cap, the same whichever way it joins
        const Ramp t = ramp(rgb(70, 62, 60));
        rect(c, 0, 0, 15, 15, t[1]);
        speckle(c, t, uint32_t(i), 8, 6);
        rect(c, 0, 0, 15, 0, t[2]);
        return;
    }
    int theme = ((i - 16) / 8) % 4;
    static const RGBA paint[4] = {rgb(196, 180, 150), rgb(150, 170, 160), rgb(190, 150, 140), rgb(170, 170, 190)};
    const Ramp w = ramp(paint[theme]);
    rect(c, 0, 0, 15, 15, w[1]);
    if (theme % 2) for (int x = 0; x < 16; x += 4) rect(c, x, 0, x, 12, w[2]);  // wallpaper stripes
    speckle(c, w, uint32_t(i), 4, 3);
    rect(c, 0, 0, 15, 1, w[0]);                                  // under the wall top
    rect(c, 0, 13, 15, 15, ramp(pal::WOOD)[0]), rect(c, 0, 13, 15, 13, ramp(pal::WOOD)[2]);  // skirting
    int k = i % 8;
    if (i >= 48 && k == 3) window(c, 4, 4, 11, 9, w[3], false);
    if (i >= 48 && k == 5) frame(c, 5, 4, 10, 9, pal::BROWN), rect(c, 6, 5, 9, 8, pal::TEAL);  // a picture
    if (i >= 48 && k == 7) line(c, 3, 3, 7, 10, w[0]);                                        // a crack
}

void floors(Image &c, int i) {
    int theme = i / 8, k = i % 8;
    uint32_t seed = uint32_t(i) * 7;
    if (k == 6) {  // stairs down
        const Ramp s = ramp(rgb(120, 110, 100));
        for (int y = 0; y < 16; y += 4) rect(c, 0, y, 15, y + 3, s[3 - y / 4]), rect(c, 0, y + 3, 15, y + 3, s[0]);
        return;
    }
    if (theme == 0 && k != 7) {  // wood planks
        const Ramp w = ramp(k == 4 ? rgb(120, 80, 50) : pal::WOOD);
        rect(c, 0, 0, 15, 15, w[1]);
        for (int y = 0; y < 16; y += 4) {
            rect(c, 0, y + 3, 15, y + 3, w[0]);
            int j = (y * 5 + k * 3) % 16;
            rect(c, j, y, j, y + 2, w[0]);
            rect(c, 0, y, 15, y, w[2]);
        }
        speckle(c, w, seed, 3, 2);
    } else if (theme == 1 && k != 7) {  // tiles
        const Ramp a = ramp(k == 4 ? rgb(170, 200, 210) : rgb(210, 206, 196)), b = ramp(rgb(120, 130, 140));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) c.set(x, y, ((x / 8 + y / 8) % 2) ? b[1] : a[1]);
        for (int k2 = 0; k2 < 16; k2++) c.set(k2, 0, a[0]), c.set(0, k2, a[0]), c.set(k2, 8, a[0]), c.set(8, k2, a[0]);
    } else {  // carpet
        const Ramp p = ramp(theme ? rgb(110, 60, 70) : rgb(80, 100, 120));
        rect(c, 0, 0, 15, 15, p[1]);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if ((x + y) % 4 == 0 && noise(x, y, seed, 3)) c.set(x, y, p[0]);
    }
}

void doors(Image &c, int i) {
    int theme = i / 8, k = i % 8;
    rect(c, 0, 0, 15, 15, CLEAR);
    RGBA colour = theme ? pal::METAL : pal::WOOD;
    bool open = k % 2 == 1;
    const Ramp f = ramp(rgb(90, 80, 74));
    rect(c, 2, 0, 13, 15, f[0]);
    door_leaf(c, 3, 12, 1, k >= 4 ? scale(colour, 200) : colour, open);
}

void shelves(Image &c, int i) {
    const Ramp w = ramp(rgb(130, 110, 90));
    rect(c, 1, 1, 14, 14, w[1]);
    rect(c, 1, 1, 14, 1, w[2]);
    rect(c, 1, 14, 14, 14, w[0]);
    // the bits say which sides join a neighbour: joined sides run to the edge
    if (i & 1) rect(c, 1, 0, 14, 0, w[1]);
    if (i & 2) rect(c, 15, 1, 15, 14, w[1]);
    if (i & 4) rect(c, 1, 15, 14, 15, w[1]);
    if (i & 8) rect(c, 0, 1, 0, 14, w[1]);
    static const RGBA goods[6] = {pal::RED, pal::YELLOW, pal::BLUE, pal::GREEN, pal::ORANGE, pal::WHITE};
    for (int y = 3; y <= 11; y += 4)
        for (int x = 3; x <= 11; x += 3)
            if (noise(x, y, uint32_t(i), 4)) rect(c, x, y, x + 1, y + 2, goods[noise(y, x, uint32_t(i), 6)]);
}

// ---- furniture

// Cell n is what the town scripts place as street piece n: 0 bench, 1 bin,
// 2 hydrant, 3 lamp post, 4 mailbox, 5 cone, 6 barrel; the rest are more
// street clutter. The second 32 cells repeat the first, fallen over.
void street_object(Image &c, int i) {
    int kind = i % 32;
    bool alt = kind >= 17;  // knocked over
    if (alt) kind -= 17;
    switch (kind) {
    case 0:  // a bench: slats on two legs
        bevel(c, 1, 5, 14, 7, ramp(pal::WOOD)); bevel(c, 1, 8, 14, 10, ramp(pal::WOOD));
        rect(c, 2, 11, 3, 13, pal::INK); rect(c, 12, 11, 13, 13, pal::INK); break;
    case 1:  // a bin, its lid off when fallen
        bevel(c, 4, 5, 11, 14, ramp(pal::METAL)); for (int x = 6; x <= 10; x += 2) rect(c, x, 7, x, 13, ramp(pal::METAL)[0]);
        ellipse(c, 8, 5, 4.5f, 2, ramp(pal::METAL)[alt ? 0 : 2]); if (alt) ellipse(c, 8, 5, 3, 1.2f, pal::INK); break;
    case 2:  // a hydrant: a domed post with two side caps
        rect(c, 5, 13, 10, 14, ramp(pal::RED)[0]); bevel(c, 6, 5, 9, 13, ramp(pal::RED)); ball(c, 7.5f, 5, 3, 2.5f, ramp(pal::RED));
        rect(c, 4, 8, 11, 9, ramp(pal::RED)[1]); rect(c, 4, 8, 4, 9, ramp(pal::METAL)[1]); rect(c, 11, 8, 11, 9, ramp(pal::METAL)[1]); break;
    case 3:  // a lamp post: a pole, an arm and a lit lamp
        rect(c, 7, 4, 8, 14, ramp(pal::METAL)[1]); rect(c, 7, 4, 7, 14, ramp(pal::METAL)[2]);
        rect(c, 6, 14, 9, 15, ramp(pal::METAL)[0]); rect(c, 8, 2, 12, 3, ramp(pal::METAL)[1]);
        rect(c, 11, 4, 13, 5, pal::YELLOW); c.set(12, 4, rgb(255, 250, 200)); break;
    case 4: bevel(c, 4, 3, 11, 10, ramp(pal::BLUE)); rect(c, 6, 5, 9, 5, pal::INK); rect(c, 7, 11, 8, 14, pal::INK); break;  // a mailbox
    case 5: { float t[] = {8, 2, 12, 14, 4, 14}; poly(c, t, 3, pal::ORANGE); rect(c, 6, 9, 10, 10, pal::WHITE); rect(c, 3, 14, 13, 14, pal::ORANGE); break; }  // a cone
    case 6: {  // an oil drum: a cylinder with two hoops, its lid on top
        const Ramp b = ramp(rgb(60, 110, 150));
        bevel(c, 3, 4, 12, 14, b); rect(c, 3, 7, 12, 7, b[0]); rect(c, 3, 11, 12, 11, b[0]);
        ellipse(c, 8, 4, 5, 2, b[2]); ellipse(c, 10, 4, 1, 0.8f, pal::INK); break;
    }
    case 7: bevel(c, 4, 3, 11, 13, ramp(pal::RED)); rect(c, 5, 5, 10, 8, pal::WHITE); break;  // a paper box
    case 8: ellipse(c, 8, 8, 6, 5, pal::INK); ellipse(c, 8, 8, 3, 2, rgb(60, 60, 64)); break;  // a tyre
    case 9: bevel(c, 2, 3, 13, 13, ramp(pal::WOOD)); line(c, 2, 3, 13, 13, ramp(pal::WOOD)[0]); break;  // a crate
    case 10: rect(c, 7, 6, 8, 15, pal::METAL); ellipse(c, 8, 4, 4, 3, pal::RED); break;  // a sign
    case 11: rect(c, 7, 7, 8, 15, pal::INK); bevel(c, 5, 2, 10, 7, ramp(pal::METAL)); break;  // a meter
    case 12: ball(c, 8, 9, 6, 5, ramp(pal::GREEN)); break;  // a bush
    case 13: ball(c, 8, 10, 6, 4, ramp(rgb(130, 126, 120))); break;  // a rock
    case 14: rect(c, 6, 4, 9, 14, ramp(pal::YELLOW)[1]); rect(c, 6, 7, 9, 8, pal::INK); break;  // a bollard
    case 15: bevel(c, 1, 4, 14, 13, ramp(pal::GREEN)); rect(c, 1, 4, 14, 5, ramp(pal::GREEN)[0]); break;  // a dumpster
    default: bevel(c, 3, 5, 12, 12, ramp(pal::KHAKI)); rect(c, 3, 8, 12, 8, pal::BROWN); break;  // a box
    }
    if (alt && kind != 1) {  // fallen: drawn lying on its side
        Image up = c;
        c = Image(c.w, c.h);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                if (up.solid(x, y)) c.set(15 - y, x, up.at(x, y));
    }
    outline(c, pal::OUTLINE);
}

// Cell n is what the room scripts place as furniture n (ashenforth/roomgen.af):
// 0 bed, 1 table, 2 chair, 3 sofa, 4 fridge, 5 stove, 6 cupboard, 7 wardrobe,
// 8 desk, 9 filing cabinet, 10 bookcase, 11 crate, 12 toilet, 13 bathtub,
// 14 counter, 15 shop shelf, 16 medicine cabinet, 17 locker, 18 television,
// 19 plant; then more furniture and some of it opened, over again.
void house_object(Image &c, int i) {
    int kind = i % 28;
    const Ramp wood = ramp(pal::WOOD), white = ramp(rgb(220, 220, 214)), steel = ramp(rgb(130, 138, 146)),
               cloth = ramp(rgb(90 + (i % 16) * 8, 110, 150 - (i % 16) * 5));
    const RGBA dark_inside = rgb(40, 30, 26);
    switch (kind) {
    case 0: bevel(c, 4, 2, 27, 29, wood); rect(c, 6, 4, 25, 9, white[2]); rect(c, 6, 11, 25, 27, cloth[1]); rect(c, 6, 11, 25, 12, cloth[2]); break;  // a bed
    case 1: ellipse(c, 16, 16, 11, 9, wood[0]); ball(c, 16, 15, 11, 9, wood); bevel(c, 2, 12, 5, 19, wood); bevel(c, 26, 12, 29, 19, wood); break;  // a table
    case 2:  // a chair: the seat and its back, the legs peeping out
        rect(c, 9, 25, 10, 27, wood[0]); rect(c, 21, 25, 22, 27, wood[0]);
        bevel(c, 8, 14, 23, 25, wood); rect(c, 10, 16, 21, 23, wood[2]);
        bevel(c, 8, 5, 23, 12, ramp(scale(pal::WOOD, 200))); rect(c, 10, 7, 21, 8, wood[1]);
        rect(c, 9, 12, 10, 14, wood[0]); rect(c, 21, 12, 22, 14, wood[0]); break;
    case 3: bevel(c, 1, 8, 30, 26, cloth); rect(c, 4, 12, 27, 22, cloth[2]); rect(c, 15, 12, 16, 22, cloth[0]); break;  // a sofa
    case 4: bevel(c, 7, 1, 24, 30, white); rect(c, 7, 12, 24, 12, white[0]); rect(c, 21, 5, 22, 9, pal::METAL); rect(c, 21, 15, 22, 21, pal::METAL); break;  // a fridge
    case 5: bevel(c, 4, 4, 27, 27, white); for (int k = 0; k < 4; k++) ellipse(c, 10 + (k % 2) * 12, 10 + (k / 2) * 10, 3.5f, 3, rgb(50, 50, 56));
            rect(c, 6, 24, 25, 25, white[0]); for (int k = 0; k < 4; k++) c.set(8 + k * 5, 24, pal::INK); break;  // a stove
    case 6:  // a cupboard: two doors with knobs under a darker top
        bevel(c, 3, 6, 28, 27, wood); rect(c, 3, 6, 28, 9, wood[2]); rect(c, 3, 10, 28, 10, wood[0]);
        rect(c, 15, 11, 16, 27, wood[0]); frame(c, 5, 12, 13, 25, wood[0]); frame(c, 18, 12, 26, 25, wood[0]);
        rect(c, 13, 17, 14, 19, pal::YELLOW); rect(c, 17, 17, 18, 19, pal::YELLOW); break;
    case 7: bevel(c, 3, 1, 28, 30, wood); rect(c, 15, 1, 16, 30, wood[0]); rect(c, 13, 13, 13, 17, pal::YELLOW); rect(c, 18, 13, 18, 17, pal::YELLOW); break;  // a wardrobe
    case 8: bevel(c, 2, 6, 29, 25, wood); bevel(c, 6, 9, 15, 16, ramp(rgb(230, 230, 220))); rect(c, 19, 10, 26, 14, pal::INK); rect(c, 20, 11, 25, 13, pal::SKY); break;  // a desk
    case 9:  // a filing cabinet: four drawers with handles and labels
        bevel(c, 8, 1, 23, 30, steel); rect(c, 8, 1, 23, 2, steel[2]);
        for (int k = 0; k < 4; k++) {
            const int y = 3 + k * 7;
            rect(c, 9, y + 6, 22, y + 6, steel[0]);
            rect(c, 12, y + 1, 15, y + 2, pal::WHITE);
            rect(c, 17, y + 3, 20, y + 3, pal::INK);
        }
        break;
    case 10: bevel(c, 2, 2, 29, 29, wood); for (int y = 5; y < 28; y += 8) { rect(c, 3, y + 6, 28, y + 7, wood[0]); for (int x = 4; x < 28; x += 3) rect(c, x, y, x + 1, y + 5, (x * 7 + y) % 3 ? pal::RED : (x % 2 ? pal::NAVY : pal::GREEN)); } break;  // a bookcase
    case 11: {  // a crate: planks in a frame, a brace across
        const Ramp w = ramp(rgb(176, 132, 80));
        bevel(c, 4, 4, 27, 27, w);
        for (int y = 10; y < 24; y += 5) rect(c, 7, y, 24, y, w[0]);
        thick_line(c, 7, 24, 24, 7, 2.5f, w[2]);
        frame(c, 4, 4, 27, 27, w[0]); frame(c, 5, 5, 26, 26, w[2]); frame(c, 6, 6, 25, 25, w[0]);
        break;
    }
    case 12: ball(c, 16, 18, 7, 8, white); ellipse(c, 16, 19, 4, 5, rgb(170, 200, 210)); bevel(c, 10, 4, 21, 9, white); break;  // a toilet
    case 13: bevel(c, 3, 6, 28, 25, white); ellipse(c, 16, 16, 11, 7, white[2]); ellipse(c, 16, 16, 10, 6, pal::GLASS); rect(c, 25, 14, 26, 17, pal::METAL); break;  // a bathtub
    case 14: {  // a counter: a pale worktop over a wooden front, a till on it
        bevel(c, 1, 10, 30, 26, wood); rect(c, 1, 10, 30, 17, ramp(pal::CREAM)[2]); rect(c, 1, 17, 30, 17, ramp(pal::CREAM)[0]);
        for (int x = 8; x < 30; x += 7) rect(c, x, 19, x, 26, wood[0]);
        bevel(c, 19, 4, 27, 13, ramp(pal::INK)); rect(c, 20, 5, 26, 7, pal::GREEN); rect(c, 21, 9, 25, 11, grey(120)); break;
    }
    case 15: {  // a shop shelf: metal shelves stocked with goods
        bevel(c, 1, 3, 30, 28, steel);
        static const RGBA goods[6] = {pal::RED, pal::YELLOW, pal::BLUE, pal::GREEN, pal::ORANGE, pal::WHITE};
        for (int row = 0; row < 3; row++) {
            const int y = 5 + row * 8;
            rect(c, 2, y + 6, 29, y + 7, steel[0]);
            for (int x = 3; x < 28; x += 4)
                if (noise(x, y, uint32_t(i), 5)) rect(c, x, y + 1, x + 2, y + 5, goods[noise(y, x, uint32_t(i), 6)]);
        }
        break;
    }
    case 16:  // a medicine cabinet: a white box with a red cross
        bevel(c, 7, 5, 24, 26, white); rect(c, 7, 5, 24, 7, white[2]); frame(c, 9, 9, 22, 24, white[0]);
        rect(c, 14, 11, 17, 22, pal::RED); rect(c, 10, 15, 21, 18, pal::RED); break;
    case 17: {  // a locker: two tall metal doors with vents and handles
        const Ramp g = ramp(rgb(90, 120, 110));
        bevel(c, 5, 1, 26, 30, g); rect(c, 15, 1, 16, 30, g[0]);
        for (int d = 0; d < 2; d++) {
            const int x = 7 + d * 11;
            for (int y = 4; y <= 10; y += 2) rect(c, x, y, x + 5, y, g[0]);
            rect(c, x + 5, 15, x + 6, 19, pal::METAL);
        }
        break;
    }
    case 18: bevel(c, 3, 8, 28, 24, ramp(pal::INK)); rect(c, 5, 10, 26, 21, rgb(40, 50, 60)); rect(c, 6, 11, 10, 12, rgb(70, 90, 110)); rect(c, 12, 25, 19, 27, pal::INK); break;  // a television
    case 19: ellipse(c, 16, 24, 6, 4, pal::BRICK); ball(c, 16, 13, 9, 9, ramp(pal::GREEN)); break;  // a plant
    case 20: bevel(c, 6, 6, 25, 25, cloth); rect(c, 9, 10, 22, 22, cloth[2]); break;  // an armchair
    case 21: bevel(c, 4, 8, 27, 23, white); ellipse(c, 16, 15, 7, 5, pal::METAL); break;  // a sink
    case 22: bevel(c, 2, 4, 29, 27, ramp(rgb(150, 60, 60))); frame(c, 5, 7, 26, 24, pal::YELLOW); break;  // a rug
    case 23: bevel(c, 4, 6, 27, 25, wood); rect(c, 4, 12, 27, 12, wood[0]); rect(c, 14, 11, 17, 14, pal::YELLOW); break;  // a chest
    case 24: bevel(c, 7, 1, 24, 30, white); rect(c, 8, 2, 23, 11, rgb(180, 220, 230)); rect(c, 10, 5, 13, 8, pal::RED); rect(c, 7, 12, 24, 12, white[0]); break;  // a fridge, open
    case 25: bevel(c, 3, 1, 28, 30, wood); rect(c, 4, 2, 14, 29, dark_inside); rect(c, 6, 6, 12, 14, pal::BLUE); rect(c, 15, 1, 16, 30, wood[0]); break;  // a wardrobe, open
    case 26: bevel(c, 3, 6, 28, 27, wood); rect(c, 5, 11, 26, 26, dark_inside); rect(c, 7, 18, 10, 24, pal::RED); rect(c, 12, 20, 15, 24, pal::YELLOW); break;  // a cupboard, open
    default: bevel(c, 4, 6, 27, 25, wood); rect(c, 7, 9, 24, 22, dark_inside); rect(c, 9, 12, 14, 16, pal::YELLOW); break;  // a chest, open
    }
    outline(c, pal::OUTLINE);
}

// ---- the road scene, side on

struct RoadTheme {
    RGBA sky_top, sky_low, hill, field, verge, tree;
};

const RoadTheme road_themes[5] = {
    {rgb(70, 140, 210), rgb(190, 220, 230), rgb(120, 170, 140), rgb(200, 190, 120), rgb(170, 170, 110), rgb(60, 130, 60)},   // coast
    {rgb(90, 130, 190), rgb(200, 210, 210), rgb(80, 120, 90), rgb(150, 150, 80), rgb(120, 140, 70), rgb(40, 90, 50)},       // pines
    {rgb(100, 140, 200), rgb(210, 220, 220), rgb(90, 140, 90), rgb(110, 160, 70), rgb(90, 140, 60), rgb(60, 120, 50)},      // hills
    {rgb(90, 120, 170), rgb(200, 200, 200), rgb(110, 130, 110), rgb(140, 150, 90), rgb(120, 130, 80), rgb(70, 110, 60)},    // mixed
    {rgb(60, 60, 90), rgb(200, 140, 110), rgb(70, 70, 80), rgb(110, 100, 80), rgb(100, 100, 80), rgb(60, 60, 50)},          // dusk
};

void hills(Image &c, int base, float amp, float period, RGBA colour, uint32_t seed) {
    const Ramp h = ramp(colour);
    for (int x = 0; x < 64; x++) {
        // a whole number of waves per cell, so neighbouring cells join
        float t = float(x) / 64.0f * 6.2831853f * period + float(seed % 7);
        int top = base - int(amp * (0.5f + 0.5f * std::sin(t)) + amp * 0.3f * std::sin(t * 2.0f + 1.0f));
        for (int y = std::max(0, top); y < 64; y++) c.set(x, y, y == top ? h[2] : (noise(x, y, seed, 9) == 0 ? h[0] : h[1]));
    }
}

void farmhouse(Image &c, int x0, int y1, RGBA wall, RGBA roof) {
    bevel(c, x0, y1 - 9, x0 + 13, y1, ramp(wall));
    float r[] = {float(x0 - 2), float(y1 - 9), float(x0 + 6.5f), float(y1 - 16), float(x0 + 15), float(y1 - 9)};
    poly(c, r, 3, roof);
    rect(c, x0 + 3, y1 - 6, x0 + 5, y1 - 4, rgb(250, 230, 150));
    rect(c, x0 + 9, y1 - 6, x0 + 11, y1, rgb(60, 40, 30));
}

void road_cell(Image &c, int theme, int i) {
    const RoadTheme &t = road_themes[theme];
    uint32_t seed = uint32_t(theme * 100 + i);
    if (i < 8) {  // the far layer: sky and distant hills, opaque
        for (int y = 0; y < 64; y++) rect(c, 0, y, 63, y, mix(t.sky_top, t.sky_low, y * 256 / 64));
        if (i % 3 == 1) ellipse(c, 20 + float(i * 7 % 30), 14, 8, 3, alpha(pal::WHITE, 200)), ellipse(c, 28 + float(i * 7 % 30), 12, 6, 3, pal::WHITE);
        hills(c, 50, 8, 1, mix(t.hill, t.sky_low, 110), seed);
        return;
    }
    if (i < 16) {  // distant hills and woods
        hills(c, 52, 10, 1, t.hill, seed);
        for (int x = 2; x < 64; x += 5) if (noise(x, 0, seed, 3) == 0) ball(c, float(x), 50 - float(noise(x, 1, seed, 6)), 3, 4, ramp(t.tree));
        return;
    }
    if (i < 24) {  // fields running to the verge, with farms on them
        const Ramp f = ramp(t.field);
        for (int y = 28; y < 64; y++) {
            // furrows closer together towards the horizon
            int gap = 2 + (y - 28) / 9;
            rect(c, 0, y, 63, y, (y - 28) % gap == 0 ? f[0] : mix(f[2], f[1], (y - 28) * 7));
        }
        rect(c, 0, 28, 63, 28, f[2]);
        for (int x = 0; x < 64; x += 16) ball(c, float(x + 8), 28, 5, 3, ramp(t.tree));  // a hedge on the far side
        if (i % 3 == 0) farmhouse(c, 20, 40, theme == 0 ? rgb(230, 220, 200) : rgb(190, 60, 50), theme == 1 ? rgb(60, 80, 70) : rgb(90, 60, 50));
        if (i % 3 == 1) {  // a silo and a barn
            bevel(c, 40, 20, 47, 40, ramp(pal::METAL));
            ball(c, 43.5f, 20, 4, 3, ramp(pal::METAL));
            farmhouse(c, 10, 40, rgb(170, 50, 40), rgb(80, 60, 50));
        }
        return;
    }
    if (i < 32) {  // the near verge: a fence along it, and poles, signs and bushes on the road's top
        int kind = i % 4;
        const int ground = 47;
        const Ramp w = ramp(pal::WOOD), v = ramp(t.verge);
        for (int x = 0; x < 64; x++) {  // tall grass behind the fence
            int top = 36 + noise(x / 2, 0, seed, 4);
            for (int y = top; y <= ground; y++) c.set(x, y, y == top ? v[2] : v[1]);
        }
        for (int x = 2; x < 64; x += 12) rect(c, x, 28, x + 1, ground, w[1]), c.set(x, 28, w[3]);
        rect(c, 0, 31, 63, 32, w[2]);
        rect(c, 0, 38, 63, 39, w[0]);
        if (kind == 0) {  // a telephone pole with wires
            rect(c, 30, 2, 32, ground, w[1]);
            rect(c, 22, 6, 40, 7, w[0]);
            for (int x = 0; x < 64; x++) c.set(x, 7 + int(3 * std::sin(3.14159f * x / 64.0f)), pal::INK);
        } else if (kind == 1) {  // a road sign
            rect(c, 31, 20, 32, ground, pal::METAL);
            bevel(c, 22, 8, 41, 20, ramp(theme == 4 ? pal::ORANGE : rgb(40, 130, 70)));
            frame(c, 23, 9, 40, 19, pal::WHITE);
            rect(c, 26, 13, 37, 14, pal::WHITE);
        } else if (kind == 2) {  // a mailbox on a post
            rect(c, 40, 30, 41, ground, w[0]);
            bevel(c, 36, 24, 46, 30, ramp(pal::METAL));
        } else {  // bushes
            for (int k = 0; k < 3; k++) ball(c, 14 + k * 16.0f, ground - 8.0f, 8, 7, ramp(t.tree));
        }
        outline(c, pal::OUTLINE);
        return;
    }
    if (i < 40) {  // the road: verge, kerb, asphalt with a dashed centre line
        const Ramp a = ramp(theme == 4 ? rgb(90, 86, 80) : pal::ASPHALT), v = ramp(t.verge);
        rect(c, 0, 0, 63, 5, v[1]);
        speckle(c, v, seed, 20, 10);
        rect(c, 0, 6, 63, 63, a[1]);
        for (int y = 6; y < 64; y++)
            for (int x = 0; x < 64; x++) {
                int n = noise(x, y, seed, 100);
                if (n < 10) c.set(x, y, a[0]);
                else if (n < 16) c.set(x, y, a[2]);
            }
        rect(c, 0, 6, 63, 7, rgb(200, 196, 180));   // the edge line
        rect(c, 8, 34, 39, 36, theme == 4 ? pal::WHITE : rgb(230, 200, 70));  // the dash
        rect(c, 0, 61, 63, 62, rgb(200, 196, 180));
        if (i != 32) {  // rough road: potholes and cracks
            ellipse(c, 14 + float(i * 9 % 30), 22 + float(i * 5 % 10), 6, 2.5f, a[0]);
            ellipse(c, 14 + float(i * 9 % 30), 21 + float(i * 5 % 10), 5, 1.5f, rgb(40, 40, 44));
            line(c, 40, 44, 56, 52, a[0]);
            line(c, 2, 50, 12, 46, a[0]);
        }
        return;
    }
    // the foreground: tall grass and stones along the bottom, in front of the car
    const Ramp v = ramp(scale(t.verge, 200));
    for (int x = 0; x < 64; x++) {
        int top = 40 + noise(x / 3, 0, seed, 5);
        for (int y = top; y < 64; y++) c.set(x, y, y == top ? v[2] : (noise(x, y, seed, 7) == 0 ? v[0] : v[1]));
        if (noise(x, 1, seed, 4) == 0) line(c, x, top, x + 1, top - 6 - noise(x, 2, seed, 5), v[noise(x, 3, seed, 2) + 1]);
    }
    if (i % 2) ball(c, 20 + float(i % 7 * 5), 50, 5, 3.5f, ramp(rgb(140, 136, 130)));
}

// ---- trees: five a road theme, standing on row 86 of the cell

void tree(Image &c, int i) {
    int theme = i / 5, k = i % 5;
    const RoadTheme &t = road_themes[std::min(theme, 4)];
    const Ramp bark = ramp(rgb(100, 74, 52)), leaf = ramp(mix(t.tree, rgb(60, 140, 60), k * 30));
    const int ground = 86;
    if (theme == 0 && k < 3) {  // palms
        thick_line(c, 48, ground, 44 + k * 2.0f, 26, 4, bark[1]);
        for (int f = 0; f < 6; f++) {
            float a = f * 1.047f + 0.3f;
            thick_line(c, 44 + k * 2.0f, 26, 44 + k * 2.0f + 22 * std::cos(a), 30 + 10 * std::sin(a) + 6, 3, leaf[f % 3 + 1]);
        }
    } else if (theme == 1 || (theme == 3 && k % 2)) {  // pines
        rect(c, 46, 70, 49, ground, bark[1]);
        for (int l = 0; l < 4; l++) {
            float y = 18 + l * 14.0f, w = 10 + l * 6.0f;
            float tri[] = {47.5f, y - 6, 47.5f + w, y + 16, 47.5f - w, y + 16};
            poly(c, tri, 3, leaf[1]);
            float lit[] = {47.5f, y - 6, 47.5f, y + 16, 47.5f - w, y + 16};
            poly(c, lit, 3, leaf[2]);
        }
    } else if (theme == 4) {  // bare dead trees
        thick_line(c, 48, ground, 48, 30, 4, bark[0]);
        thick_line(c, 48, 50, 30, 30, 2.5f, bark[0]);
        thick_line(c, 48, 42, 64, 22, 2.5f, bark[0]);
        thick_line(c, 36, 38, 30, 20, 1.5f, bark[0]);
    } else {  // round-topped broadleaf trees
        rect(c, 45, 50, 50, ground, bark[1]);
        rect(c, 45, 50, 46, ground, bark[2]);
        ball(c, 48, 40, 22 - k * 2.0f, 20 - k * 1.5f, leaf);
        for (int n = 0; n < 30; n++) {
            int x = 28 + noise(n, 0, uint32_t(i), 40), y = 22 + noise(n, 1, uint32_t(i), 36);
            if (c.solid(x, y)) c.set(x, y, leaf[0]), c.set(x + 1, y - 1, leaf[2]);
        }
    }
    outline(c, pal::OUTLINE);
}

// ---- cars: four bodies, then two wheel frames; wrecks

// One car serves the mission, where the map is seen from above at a slant,
// and the road, which shows it from the side: it is drawn from above at the
// map's slant, facing right (the way it drives at angle 0). The top (bonnet,
// roof, boot) shows whole, the near side below it with its two wheels, whose
// frames sit under the body and turn through the arches.
constexpr float CAR_GROUND = 78;               // where the near wheels touch the road
constexpr float CAR_DEPTH = 26, CAR_SIDE = 13;  // the top's depth, the near side's height
constexpr float CAR_TOP = CAR_GROUND - CAR_SIDE - CAR_DEPTH, CAR_SHOULDER = CAR_GROUND - CAR_SIDE;
constexpr float CAR_WHEEL_R = 7;

struct CarPlan {
    float x0, x1;          // rear and front ends
    float base0, base1;    // the cabin's foot on the body: rear and front
    float roof0, roof1;    // the roof's rear and front edges
    float cabin;           // the cabin's height over the body
    float wheel0, wheel1;  // the near wheels' centres
};

CarPlan car_plan(bool van, float ox) {
    if (van) return {ox + 14, ox + 96, ox + 16, ox + 84, ox + 18, ox + 77, 13, ox + 30, ox + 80};
    return {ox + 14, ox + 96, ox + 27, ox + 78, ox + 37, ox + 67, 10, ox + 31, ox + 80};
}

void quad(Image &c, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, RGBA col) {
    const float xy[] = {ax, ay, bx, by, cx, cy, dx, dy};
    poly(c, xy, 4, col);
}

enum CarDamage { CAR_WHOLE, CAR_CRASHED, CAR_BURNT, CAR_ROOF_DOWN };

// The body of a car, with its glass, lights and trim; wheels come apart.
void car_shell(Image &c, const CarPlan &P, const Ramp &p, const Ramp &g, CarDamage damage, uint32_t seed) {
    const Ramp m = ramp(pal::METAL), dark = ramp(rgb(40, 38, 44));
    const float top = CAR_TOP, sh = CAR_SHOULDER, gr = CAR_GROUND;
    const float front = damage == CAR_CRASHED ? P.x1 - 7 : P.x1;
    // the near side: doors, a darker sill, the arches cut for the wheels
    quad(c, P.x0 + 1, sh, front - 1, sh, front, gr - 3, P.x0, gr - 3, p[1]);
    quad(c, P.x0, gr - 3, front, gr - 3, front - 2, gr, P.x0 + 2, gr, p[0]);
    rect(c, int(P.x0 + 1), int(sh + 2), int(front - 1), int(sh + 2), p[2]);  // the crease catches the light
    // the top: boot, the cabin's foot and the bonnet, lit from above
    quad(c, P.x0 + 3, top, front - 3, top, front, top + 3, P.x0, top + 3, p[2]);
    rect(c, int(P.x0), int(top + 3), int(front), int(sh - 1), p[2]);
    rect(c, int(P.x0 + 3), int(top), int(front - 3), int(top), p[3]);   // the far edge
    rect(c, int(P.x0), int(sh - 1), int(front), int(sh - 1), p[3]);     // the near shoulder
    if (damage == CAR_CRASHED)  // the bonnet folded back in a zigzag
        for (int y = int(top); y <= int(gr); y++) {
            const int bite = 1 + noise(0, y / 3, seed, 4);
            for (int x = int(front) - bite; x <= int(front); x++) c.set(x, y, CLEAR);
            c.set(int(front) - bite - 1, y, p[0]);
        }
    // bonnet and boot lines
    line(c, int(P.base1 + 4), int(top + 6), int(front - 4), int(top + 6), p[1]);
    line(c, int(P.base1 + 4), int(sh - 6), int(front - 4), int(sh - 6), p[1]);
    if (P.base0 - P.x0 > 8) line(c, int(P.x0 + 3), int(top + 5), int(P.x0 + 3), int(sh - 5), p[1]);

    // the cabin: side glass, windscreen, rear window and the roof over them
    const float inset = 3, ftop = top + inset, fnear = sh - inset;  // the cabin's foot, far and near
    const float rtop = ftop - P.cabin, rnear = fnear - P.cabin;     // the roof's far and near edges
    const bool glass_gone = damage == CAR_BURNT;
    const RGBA pane = glass_gone ? rgb(30, 26, 28) : g[1], screen = glass_gone ? rgb(38, 32, 34) : g[2];
    quad(c, P.base0, fnear, P.roof0, rnear, P.roof1, rnear, P.base1, fnear, pane);  // side windows
    quad(c, P.roof1, rtop, P.base1, ftop, P.base1, fnear, P.roof1, rnear, screen);  // windscreen
    quad(c, P.roof0, rtop, P.base0, ftop, P.base0, fnear, P.roof0, rnear, pane);    // rear window
    rect(c, int(P.roof0), int(rtop), int(P.roof1), int(rnear), mix(p[2], p[3], 110));  // the roof, highest and lightest
    rect(c, int(P.roof0), int(rtop), int(P.roof1), int(rtop), p[3]);
    rect(c, int(P.roof0), int(rtop), int(P.roof0), int(rnear), p[3]);
    rect(c, int(P.roof0), int(rnear), int(P.roof1), int(rnear), p[1]);
    // pillars: along the windscreen's and rear window's edges, and between the doors
    line(c, int(P.roof1), int(rnear), int(P.base1), int(fnear), p[1]);
    line(c, int(P.roof0), int(rnear), int(P.base0), int(fnear), p[1]);
    const float mid = (P.roof0 + P.roof1) / 2;
    rect(c, int(mid), int(rnear), int(mid + 1), int(fnear), p[1]);
    if (P.roof1 - P.roof0 > 50) rect(c, int(P.roof0 + 14), int(rnear), int(P.roof0 + 15), int(fnear), p[1]);
    if (glass_gone) {  // burnt out: the seats show through the holes
        rect(c, int(mid - 9), int(fnear - 5), int(mid - 4), int(fnear - 1), rgb(70, 56, 50));
        rect(c, int(mid + 5), int(fnear - 5), int(mid + 10), int(fnear - 1), rgb(70, 56, 50));
    } else {  // the sky in the glass
        const float slope = (ftop - rtop) / std::max(1.0f, P.base1 - P.roof1);
        for (int k = 0; k < 2; k++) {
            const float x = P.roof1 + 2 + k * 3;
            if (x + 2 < P.base1) line(c, int(x), int(rtop + (x - P.roof1) * slope + 3), int(x + 1), int(rtop + (x - P.roof1) * slope + 9), g[3]);
        }
        line(c, int(P.roof0 + 3), int(rnear + 2), int(P.roof0 + 7), int(rnear + 2), g[3]);
    }
    if (damage == CAR_CRASHED) {  // the windscreen smashed
        const float cx = (P.roof1 + P.base1) / 2, cy = (rtop + fnear) / 2 + 2;
        for (int k = 0; k < 6; k++) {
            const float a = float(k) * 1.05f + float(noise(k, 0, seed, 60)) / 100.0f;
            line(c, int(cx), int(cy), int(cx + 7 * std::cos(a)), int(cy + 9 * std::sin(a)), pal::WHITE);
        }
    }
    // doors and handles on the near side
    rect(c, int(mid), int(sh + 1), int(mid), int(gr - 2), p[0]);
    rect(c, int(mid - 7), int(sh + 4), int(mid - 4), int(sh + 4), m[2]);
    rect(c, int(mid + 5), int(sh + 4), int(mid + 8), int(sh + 4), m[2]);
    rect(c, int(P.roof1 + 3), int(rnear + 3), int(P.roof1 + 5), int(rnear + 5), p[1]);  // the mirror
    // lights: two lamps at the front corners, two red ones at the back
    const RGBA lamp = damage == CAR_WHOLE ? rgb(250, 236, 160) : rgb(90, 84, 70);
    if (damage != CAR_CRASHED) {
        rect(c, int(front - 2), int(top + 2), int(front - 1), int(top + 5), lamp);
        rect(c, int(front - 2), int(sh - 5), int(front - 1), int(sh - 2), lamp);
        rect(c, int(front - 2), int(sh + 1), int(front), int(sh + 3), damage == CAR_WHOLE ? pal::ORANGE : p[0]);
    }
    rect(c, int(P.x0 + 1), int(top + 2), int(P.x0 + 2), int(top + 5), rgb(200, 40, 40));
    rect(c, int(P.x0 + 1), int(sh - 5), int(P.x0 + 2), int(sh - 2), rgb(200, 40, 40));
    // bumpers
    rect(c, int(front - 1), int(gr - 7), int(front + 1), int(gr - 3), m[1]);
    rect(c, int(P.x0 - 1), int(gr - 7), int(P.x0 + 1), int(gr - 3), m[1]);
    // the arches: dark wells, open at the bottom where the wheels show
    for (float wx : {P.wheel0, P.wheel1}) {
        ellipse(c, wx, gr - CAR_WHEEL_R + 1, CAR_WHEEL_R + 2, CAR_WHEEL_R + 2, dark[0]);
        ellipse(c, wx, gr - CAR_WHEEL_R + 1, CAR_WHEEL_R + 0.5f, CAR_WHEEL_R + 0.5f, CLEAR);
        rect(c, int(wx - CAR_WHEEL_R - 2), int(gr - 2), int(wx + CAR_WHEEL_R + 2), int(gr + 2), CLEAR);
    }
}

// A near wheel seen from the side: tyre, hub and its bolts, turned by frame.
void car_wheel(Image &c, float wx, int frame, bool flat) {
    const Ramp t = ramp(rgb(50, 48, 52)), hub = ramp(pal::METAL);
    const float cy = CAR_GROUND - CAR_WHEEL_R + 1, r = CAR_WHEEL_R;
    if (flat) {
        ellipse(c, wx, cy + 2, r + 1, r - 2, t[0]);
        ellipse(c, wx, cy + 1, r / 2, r / 2 - 1, hub[0]);
        return;
    }
    ellipse(c, wx, cy, r, r, t[1]);
    ellipse(c, wx - 1, cy - 1, r - 2, r - 2, t[2]);
    ellipse(c, wx, cy, r - 2, r - 2, t[1]);
    ellipse(c, wx, cy, r / 2, r / 2, hub[1]);
    ellipse(c, wx - 1, cy - 1, 1.5f, 1.5f, hub[3]);
    for (int s = 0; s < 4; s++) {
        const float a = s * 1.5708f + frame * 0.785f;
        c.set(int(wx + r * 0.35f * std::cos(a)), int(cy + r * 0.35f * std::sin(a)), hub[0]);
        c.set(int(wx + (r - 1) * std::cos(a + 0.4f)), int(cy + (r - 1) * std::sin(a + 0.4f)), t[3]);
    }
}

void car_body(Image &c, int model, int variant) {
    static const RGBA paints[2][4] = {{rgb(60, 110, 180), rgb(190, 50, 40), rgb(220, 210, 190), rgb(70, 120, 70)},
                                      {rgb(200, 170, 60), rgb(120, 120, 130), rgb(150, 70, 40), rgb(60, 60, 70)}};
    const bool van = model % 2 == 1;
    const CarPlan P = car_plan(van, 0);
    const Ramp p = ramp(paints[model % 2][variant % 4]);
    // tinted glass, darker than any paint, so the cabin stands out from the roof
    const Ramp glass{{rgb(34, 44, 60), rgb(64, 88, 116), rgb(104, 136, 166), rgb(196, 220, 236)}};
    car_shell(c, P, p, glass, CAR_WHOLE, uint32_t(model * 4 + variant));
    if (variant == 3)  // the beaten-up one: dents and rust
        for (int k = 0; k < 40; k++) {
            const int x = int(P.x0) + 4 + noise(k, 0, 5, int(P.x1 - P.x0) - 8), y = int(CAR_TOP) + 2 + noise(k, 1, 5, int(CAR_GROUND - CAR_TOP) - 4);
            if (c.solid(x, y)) c.set(x, y, k % 3 ? p[0] : rgb(130, 80, 40));
        }
    outline(c, pal::OUTLINE);
}

void car_wheels(Image &c, int model, int frame) {
    const CarPlan P = car_plan(model % 2 == 1, 0);
    car_wheel(c, P.wheel0, frame, false);
    car_wheel(c, P.wheel1, frame, false);
    outline(c, pal::OUTLINE);
}

// Blotches of rust or soot over a wreck's opaque pixels, a few pixels across.
void blotches(Image &c, const Ramp &r, uint32_t seed, int percent) {
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            if (c.solid(x, y) && noise(x / 4, y / 3, seed, 100) < percent) c.at(x, y) = r[1 + noise(x / 4, y / 3, seed + 1, 2)];
}

// A wreck on its roof: the underside up with the wheels in the air, the near
// side upside down, the roof crushed flat under it.
void car_upturned(Image &c, const CarPlan &P, const Ramp &p) {
    const Ramp under = ramp(rgb(104, 94, 84)), t = ramp(rgb(44, 42, 46)), m = ramp(pal::METAL);
    const float gr = CAR_GROUND, roof = gr - 5, sh = roof - CAR_SIDE, top = sh - CAR_DEPTH;
    quad(c, P.roof0 - 4, roof, P.roof1 + 4, roof, P.roof1 + 8, gr, P.roof0 - 8, gr, rgb(44, 40, 46));  // the crushed roof
    for (int x = int(P.roof0); x < int(P.roof1); x += 6) line(c, x, int(roof + 1), x + 2, int(gr - 1), rgb(120, 140, 150));
    rect(c, int(P.x0), int(sh), int(P.x1), int(roof - 1), p[1]);  // the near side, upside down
    rect(c, int(P.x0), int(sh), int(P.x1), int(sh + 2), p[0]);    // its sill, now on top
    rect(c, int(P.x0 + 1), int(roof - 3), int(P.x1 - 1), int(roof - 3), p[2]);
    rect(c, int((P.x0 + P.x1) / 2), int(sh + 3), int((P.x0 + P.x1) / 2), int(roof - 1), p[0]);
    rect(c, int(P.x0 + 2), int(top), int(P.x1 - 2), int(sh - 1), under[1]);  // the underside
    rect(c, int(P.x0 + 2), int(top), int(P.x1 - 2), int(top), under[2]);
    rect(c, int(P.x0 + 2), int(sh - 1), int(P.x1 - 2), int(sh - 1), under[0]);
    line(c, int(P.x0 + 4), int(top + 17), int(P.x1 - 14), int(top + 17), under[0]);  // the exhaust
    rect(c, int(P.x0 + 20), int(top + 15), int(P.x0 + 30), int(top + 19), under[0]);
    for (float wx : {P.wheel0, P.wheel1}) {
        line(c, int(wx), int(top + 4), int(wx), int(sh - 4), under[3]);  // an axle
        for (float wy : {top + 3, sh - 4}) {  // tyres in the air, seen from above
            rect(c, int(wx - 6), int(wy - 2), int(wx + 6), int(wy + 2), t[1]);
            rect(c, int(wx - 6), int(wy - 2), int(wx + 6), int(wy - 2), t[2]);
            rect(c, int(wx - 2), int(wy - 1), int(wx + 2), int(wy + 1), m[1]);
        }
    }
}

void car_wreck(Image &c, int i) {
    const float ox = (c.w - 110) / 2.0f;
    const uint32_t seed = 77 + uint32_t(i);
    const Ramp burnt = ramp(rgb(62, 56, 54)), faded = ramp(rgb(120, 130, 140)), rusty = ramp(rgb(136, 84, 52));
    switch (i % 4) {
    case 0: {  // crashed nose first, paint faded, tyres flat
        const CarPlan P = car_plan(false, ox);
        car_shell(c, P, faded, ramp(rgb(70, 90, 100)), CAR_CRASHED, seed);
        car_wheel(c, P.wheel0, 0, true);
        car_wheel(c, P.wheel1, 0, true);
        blotches(c, rusty, seed, 12);
        break;
    }
    case 1: {  // burnt out: soot and rust, no glass, bare rims
        const CarPlan P = car_plan(false, ox);
        car_shell(c, P, burnt, burnt, CAR_BURNT, seed);
        for (float wx : {P.wheel0, P.wheel1}) ellipse(c, wx, CAR_GROUND - CAR_WHEEL_R + 2, CAR_WHEEL_R - 2, CAR_WHEEL_R - 3, ramp(pal::METAL)[0]);
        blotches(c, rusty, seed, 24);
        break;
    }
    case 2: car_upturned(c, car_plan(false, ox), ramp(rgb(190, 50, 40))), blotches(c, rusty, seed, 10); break;  // on its roof
    default: {  // an old van left to rust, its windows broken
        const CarPlan P = car_plan(true, ox);
        car_shell(c, P, rusty, ramp(rgb(60, 70, 76)), CAR_CRASHED, seed);
        car_wheel(c, P.wheel0, 1, true);
        car_wheel(c, P.wheel1, 1, true);
        blotches(c, burnt, seed, 18);
        break;
    }
    }
    outline(c, pal::OUTLINE);
}

}  // namespace

bool art_world_cell(int sheet, int i, Image &c) {
    switch (sheet) {
    case GFX_STREET: street(c, i); return true;
    case GFX_BUILDINGS:
    case GFX_CITY_GENERIC:
    case GFX_CITY_FLORIDA:
    case GFX_CITY_CAROLINA:
    case GFX_HOUSES:
    case GFX_BUILDINGS_MISC: building_sheet(c, sheet, i); return true;
    case GFX_WALLS: inside_walls(c, i); return true;
    case GFX_FLOORS: floors(c, i); return true;
    case GFX_DOORS: doors(c, i); return true;
    case GFX_SHELVES: shelves(c, i); return true;
    case GFX_CITY_FURNITURE: street_object(c, i); return true;
    case GFX_HOUSE_FURNITURE: house_object(c, i); return true;
    case GFX_ROAD_FLORIDA:
    case GFX_ROAD_CAROLINA:
    case GFX_ROAD_VIRGINIA:
    case GFX_ROAD_ALL_LAYERS:
    case GFX_ROAD_VELMAR: road_cell(c, sheet - GFX_ROAD_FLORIDA, i); return true;
    case GFX_TREES: tree(c, i); return true;
    case GFX_CARS:
        if (i % 6 < 4) car_body(c, i / 6, i % 6);
        else car_wheels(c, i / 6, i % 6 - 4);
        return true;
    case GFX_CAR_WRECKS: car_wreck(c, i); return true;
    default: return false;
    }
}
