// Building facades from plans and the ready-made building prefabs, placed at
// the script's map anchor: the left column is the anchor's x and the bottom
// row the row above the anchor's y.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/graphics.h"
#include "src/game.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/scripting_mapgen.h"
#include "src/tiledef.h"

namespace {
// In tiles, the width and height of the latest front. It is recorded even when part of that front
// falls off the map.
VEC2 last_size{0.0f, 0.0f};
// The cabin and house plotters zero this before drawing, so after one of them it stays at zero
// unless a door cell landed on the map.
VEC2 last_door_xy{0.0f, 0.0f};

// Seven rows of 7. The G run sits in row 2, columns 1 to 3, and the D cells in column 1 of the
// last two rows, which is where mapgen_plot_building looks for the door's sprites.
constexpr const char *default_plan = "...............GGG..................D......D.....";
// Six rows of 14; the 's' columns of the top row repeat to stretch the front.
constexpr const char *yallmart_plan =
    ".s..........s."
    ".............."
    ".............."
    "...xxxxxxxx..."
    "...xxxxxxxx..."
    "...xDDxxDDx...";

// Positions from scripts are held this far out: beyond every map, yet near
// enough that a plan's offsets added to them cannot overflow.
constexpr int FAR_TILE = 1 << 24;
int near_tile(float v) { return std::clamp(sat_i32(v), -FAR_TILE, FAR_TILE); }
int near_tile(int v) { return std::clamp(v, -FAR_TILE, FAR_TILE); }

// The anchor may lie off the map. Plotters don't test for that here but leave it to the null tile
// checks cell by cell.
void anchor_tile(int *x, int *y) {
    const VEC2 a = script_map_anchor_tile();
    *x = near_tile(a.x);
    *y = near_tile(a.y);
}

// A facade cell: a block with the sprite in the layer, its offsets (and, but
// on doors, its flip) cleared.
TILE *put_block(int x, int y, int layer, int sprite, bool door = false) {
    TILE *t = map_tile(x, y);
    // A missing tile is skipped, so a plotter can walk a whole front that hangs over the map's
    // edge and still draw the part that fits.
    if (!t) return nullptr;
    t->id = TILE_BLOCK;
    TILE_LAYER &l = t->layers[layer];
    l.spriteid = static_cast<int16_t>(sprite);
    l.offx = l.offy = 0;
    // Only this one layer is touched, so a cell can be given pieces in several layers by calling
    // put_block once for each.
    if (!door) l.flipx = 0;
    return t;
}

// The door cell of a prefab, linked to the location's entry room.
void link_door(int x, int y, int layer, int sprite, int door_index, int extra, int width, int location,
               bool set_last = true) {
    // The block must come first: it sets the id to TILE_BLOCK, and the entry link then turns that
    // into TILE_LINK_DOOR. In the other order the link's id would be lost.
    TILE *t = put_block(x, y, layer, sprite, true);
    if (!t) return;
    location_config_entry_link(t, door_index, extra, width, location);
    if (LOCATION *l = mapgen_location(location)) {
        l->door_x = static_cast<uint8_t>(x);
        l->door_y = static_cast<uint8_t>(y);
    }
    game.pending_door_links = 1;
    // A front with several doors passes false, which leaves both last door positions as they were.
    // The location's own door_x and door_y are still overwritten by each door in turn.
    if (set_last) {
        last_door_xy = VEC2{static_cast<float>(x), static_cast<float>(y)};
        last_door = last_door_xy;
    }
}

// Widths and floors from scripts are limited to the map.
int limit_width(int w, int lo) { return std::clamp(w, lo, std::max(lo, map_tiles_w())); }

// Draws a front four rows high from a block 7 sprites wide in a sheet with 14 to a row: column 0
// is the left end, column 6 the right. The random numbers come from a local state seeded by the
// caller, so adding or moving a draw changes all later choices for the same seed.
void cabin_like(int seed, int width, int location, int sheet) {
    int ax, ay;
    anchor_tile(&ax, &ay);
    const int w = limit_width(width, 3), h = 4;
    uint32_t state = static_cast<uint32_t>(seed);
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    last_door_xy = VEC2{0.0f, 0.0f};
    // Location 0 means no door here, and so does an index without a location. mapgen_plot_house1
    // uses -1 for this instead.
    const bool door = location != 0 && mapgen_location(location);
    // The range 1 to w - 2 keeps off both ends. At the least width of 3 it leaves just column 1.
    const int special = rnd_ex(&state, 1, w - 2);
    const int door_col = door ? rnd_ex(&state, 1, w - 2) : -1;
    const int top = ay - h;
    for (int x = 0; x < w; ++x) {
        if (x == 0 || x == w - 1) {
            for (int row = 0; row < h; ++row)
                put_block(ax + x, top + row, LAYER_WALLSIDE, sheet + 14 * row + (x == 0 ? 0 : 6));
            continue;
        }
        put_block(ax + x, top, LAYER_WALLSIDE, sheet + (x == special ? 5 : rnd_ex(&state, 1, 4)));
        put_block(ax + x, top + 1, LAYER_WALLSIDE, sheet + 14 + rnd_ex(&state, 1, 5));
        // Drawn before the door test, so the door column uses up a number like its neighbours.
        // Both lower rows share m to match: m = 3 gives 31 and 45, the same sheet column one row
        // apart.
        const int m = rnd_ex(&state, 2, 5);
        if (x == door_col) {
            // Sprites 29 and 43 are column 1 of sheet rows 2 and 3. As m starts at 2, plain cells
            // cannot show the door's pieces.
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 29);
            link_door(ax + x, top + 3, LAYER_WALLSIDE, sheet + 43, x, 3, w, location);
        } else {
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 28 + m);
            put_block(ax + x, top + 3, LAYER_WALLSIDE, sheet + 42 + m);
        }
    }
}
}  // namespace

void mapgen_buildings_reset() {
    last_size = VEC2{0.0f, 0.0f};
    last_door_xy = VEC2{0.0f, 0.0f};
}

VEC2 mapgen_last_build_size() { return last_size; }
VEC2 mapgen_last_build_door_xy() { return last_door_xy; }

// Fills in defaults that a caller can then change. The plan string is held by pointer, so a
// replacement must live until the building is plotted.
void mapgen_building_start(BUILDING_PLAN *plan) {
    if (!plan) return;
    *plan = BUILDING_PLAN{};
    // Copied at this moment, so the tile base has to be set before the plan is started.
    plan->sheet_base = building_tiles_base_id;
    plan->variants = 4;
    plan->columns = 7;
    plan->variants_per_row = 2;
    // Row 1 is the one repeated for extra floors.
    plan->repeat_row = 1;
    plan->unused[0] = 7, plan->unused[1] = 3, plan->unused[2] = 4;
    plan->plan = default_plan;
}

void mapgen_plot_building(const BUILDING_PLAN *plan, int variant, int width, int extra_floors, int location) {
    if (!plan || !plan->plan) return;
    // Drawn before the location check, so a call turned away there has still used one number.
    uint32_t state = static_cast<uint32_t>(mrand());
    LOCATION *loc = nullptr;
    // Location 0 draws a front without a door link, while any other index must have a location or
    // nothing is drawn.
    if (location != 0 && !(loc = mapgen_location(location))) return;
    const int cols = plan->columns;
    const int len = static_cast<int>(std::strlen(plan->plan));
    // An incomplete last row is dropped, and a plan shorter than one row ends the call. The
    // default gives 49 / 7 = 7 rows.
    const int rows = cols > 0 ? len / cols : 0;
    if (rows <= 0) return;
    const int variants = std::max<int>(plan->variants, 1), per_row = std::max<int>(plan->variants_per_row, 1);
    // The second modulo brings negative variants into range: with 4 variants, -1 becomes 3.
    const int v = ((variant % variants) + variants) % variants;
    const int stride = cols * per_row;
    // Variants lie side by side, per_row to a band. With the defaults, variant 3 is in the second
    // band and second place: 1 * 7 * 2 * 7 + 1 * 7 = 105 past the base.
    const int block = plan->sheet_base + (v / per_row) * cols * per_row * rows + (v % per_row) * cols;
    int ax, ay;
    anchor_tile(&ax, &ay);
    const int w = limit_width(width, 3);
    int extra = std::clamp(extra_floors, 0, std::max(0, map_tiles_h()));
    const int h = rows + extra;
    int d = rnd_ex(&state, 1, w - 2);
    // A front past the map's right edge keeps its door on the last column.
    const int limited = std::min(ax + d, map_tiles_w() - 1) - ax;
    // On a map 20 wide with ax 15 and w 10, a drawn d of 7 becomes 19 - 15 = 4. If not even column
    // 1 fits, d stays as drawn and the tile checks below drop the door.
    if (limited >= 1 && limited <= w - 1) d = limited;
    const bool has_door = std::strchr(plan->plan, 'D') != nullptr;
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    int door_plan_col = -1;
    bool gable = plan->gable != 0;
    int p = 0;
    std::vector<int> walls, gables;
    for (int row = 0; row < h; ++row) {
        const int ty = ay - h + row;
        // The row index is held to the last plan row, so the text pointer stays inside the string.
        const char *text = plan->plan + std::min(p, rows - 1) * cols;
        walls.clear();
        gables.clear();
        // These columns are the stock for random wall picks: 1 to 4 in a plan of 7. The first and
        // last are kept for the two ends.
        for (int c = 1; c <= cols - 3; ++c) {
            if (text[c] == '.') walls.push_back(c);
            else if (text[c] == 'G') gables.push_back(c);
        }
        int run = static_cast<int>(gables.size());
        // Centres the G run on the front: with w 7 and a run of 3 it starts at 3 - 1 = 2 and fills
        // cells 2 to 4.
        int start = (w - 1) / 2 - run / 2;
        // With gable set the run is centred on the door instead, but kept between the ends: d = 5
        // and w = 7 would start at 4 and is pulled back to 3.
        if (gable) start = std::clamp(d - run / 2, 1, std::max(1, w - 1 - run));
        // A run that leaves no room between the ends is dropped, and the gable placing is switched
        // off for the rows below too.
        if (run >= w - 1) {
            run = 0;
            gable = false;
        }
        for (int x = 0; x < w; ++x) {
            // Cells past the plan's width alternate between two of its columns: in a plan of 7, x
            // = 7 reads column 5 and x = 8 reads column 4.
            const int c = x < cols ? x : (x % 2) + cols - 3;
            // A very narrow plan can make c negative. It then counts as a space, which draws
            // nothing and avoids reading outside the row.
            const char ch = c >= 0 && c < cols ? text[c] : ' ';
            if (ch == 'D' && c != 0 && door_plan_col < 0) door_plan_col = c;
            int drawn = -1;
            if (c == 0) {
                if (ch != ' ') drawn = c;
            } else if (x == w - 1) {
                if (ch != ' ') drawn = cols - 1;
            } else if (ch == 'x') {
                drawn = c;
            } else if (ch == 'D' && walls.empty()) {
                drawn = c;
                // In a row without plain wall the D is drawn where the plan has it, so the door
                // moves there and the link below lands on the same column.
                d = c;
            } else {
                // With no plain wall column to draw from, the cell shows its own column.
                int pick = walls.empty() ? c : walls[static_cast<size_t>(rnd_ex(&state, 0, static_cast<int>(walls.size()) - 1))];
                // Cells in the run take the G columns in order. Elsewhere paired gives the pick
                // the parity of c: c = 2 turns a pick of 3 into 4, and c = 3 turns 2 into 3.
                if (run > 0 && c >= start && c < start + run && has_door) pick = gables[static_cast<size_t>(c - start)];
                else if (plan->paired) pick = (c % 2 == 0) ? pick + (pick & 1) : pick | 1;
                if (ch != ' ') drawn = pick;
            }
            if (drawn >= 0) put_block(ax + x, ty, LAYER_WALLTOP, drawn + block + std::min(p, rows - 1) * stride);
        }
        ++p;
        // With repeat_row 1 and two extra floors, the plan rows come out as 0, 1, 1, 1, 2, 3, 4,
        // 5, 6, nine in all and equal to h.
        if (extra > 0 && p > plan->repeat_row) {
            p = 1;
            --extra;
        }
    }
    // The front was drawn in LAYER_WALLTOP with plain wall over the door's column. The door is now
    // set in LAYER_WALLSIDE, and the wall piece in front of it is removed.
    if (has_door && loc) {
        const int dx = ax + d;
        const int col = door_plan_col < 0 ? 1 : door_plan_col;
        for (int k = 0; k < 2; ++k) {
            TILE *t = map_tile(dx, ay - 2 + k);
            if (!t) continue;
            t->id = TILE_BLOCK;
            TILE_LAYER &l3 = t->layers[LAYER_WALLTOP];
            l3.spriteid = 0, l3.offx = l3.offy = 0, l3.flipx = 0;
            TILE_LAYER &l2 = t->layers[LAYER_WALLSIDE];
            // The two door cells come from the last two plan rows: with 7 rows, stride 14 and col
            // 1 they are block + 71 and block + 85.
            l2.spriteid = static_cast<int16_t>(block + col + stride * (rows - 2 + k));
            l2.offx = l2.offy = 0, l2.flipx = 0;
        }
        if (TILE *t = map_tile(dx, ay - 1)) {
            // Linked after the loop, since the loop sets both cells to TILE_BLOCK. The extra value
            // -1 is stored in an unsigned byte as 255.
            location_config_entry_link(t, d, -1, w, location);
            loc->door_x = static_cast<uint8_t>(dx);
            loc->door_y = static_cast<uint8_t>(ay - 1);
            last_door_xy = VEC2{static_cast<float>(dx), static_cast<float>(ay - 1)};
            last_door = last_door_xy;
            game.pending_door_links = 1;
        }
    }
    if (loc && loc->sign_text[0]) {
        // Without a shift the sign hangs in the middle, in the row just above the two door cells.
        // Limiting the shifts keeps these sums well within an int.
        const int sx = ax + w / 2 + near_tile(loc->sign_shift_x), sy = ay - 3 + near_tile(loc->sign_shift_y);
        if (TILE *t = map_tile(sx, sy)) {
            t->id = TILE_SHOP_SIGN;
            t->layers[4].spriteid = static_cast<int16_t>(glyphs_base_id + 42);
            t->layers[4].spritebits = 0;
            t->sign_location = static_cast<uint8_t>(location);
            // Held to 127 to fit the signed byte.
            t->state = static_cast<int8_t>(std::min(w, 127));
            // The width is measured now and kept in the tile, so the sign's text has to be set
            // before the building is plotted.
            t->info = static_cast<int16_t>(std::clamp(text_w(loc->sign_text), 0, 32767));
        }
    }
}

void mapgen_plot_cabin(int seed, int width, int location) {
    cabin_like(seed, width, location, houses_tiles_base_id + 448);
}

void mapgen_plot_bunker(int seed, int width, int location) {
    // The second block of 7 columns in the same 14-column sheet rows that the cabin uses.
    cabin_like(seed, width, location, houses_tiles_base_id + 448 + 7);
}

void mapgen_plot_yallmart(int, int, int stretch, int location) {
    constexpr int plan_cols = 14, plan_rows = 6;
    // Output columns: each plan column once, the marked ones stretch more times.
    std::vector<int> columns;
    // A stretch of -1 drops the two marked columns. The width is 12 + 2 * (1 + extra), so -1 gives
    // 12, 0 gives 14 and 3 gives 20.
    const int extra = std::clamp(stretch, -1, std::max(0, map_tiles_w()));
    for (int c = 0; c < plan_cols; ++c) {
        const int times = yallmart_plan[c] == 's' ? 1 + extra : 1;
        for (int k = 0; k < times; ++k) columns.push_back(c);
    }
    // Plan row for each output row: row 1 is used six times, which turns 6 plan rows into 11.
    static constexpr int facade_rows[11] = {0, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5};
    static_assert(sizeof facade_rows / sizeof facade_rows[0] == 11 && plan_rows == 6);
    int ax, ay;
    anchor_tile(&ax, &ay);
    const int w = static_cast<int>(columns.size()), h = 11;
    const int sheet = city_generic_tiles_base_id + 350;
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    // An index without a location still draws the front, with its D cells as ordinary blocks.
    LOCATION *loc = location != 0 ? mapgen_location(location) : nullptr;
    if (loc) loc->allow_double_doors = 1;
    for (int row = 0; row < h; ++row) {
        const int prow = facade_rows[row];
        for (int x = 0; x < w; ++x) {
            const int c = columns[static_cast<size_t>(x)];
            const int sprite = sheet + prow * 14 + c;
            // The plan has four D cells, each linked in turn, so the location keeps the rightmost:
            // unstretched, column 9.
            if (yallmart_plan[prow * plan_cols + c] == 'D' && loc)
                link_door(ax + x, ay - h + row, LAYER_WALLSIDE, sprite, x, x, w, location, false);
            else
                put_block(ax + x, ay - h + row, LAYER_WALLSIDE, sprite);
        }
    }
}

// Here x and y are the top left corner, not the map anchor. Only layer 4 is written and tile ids
// stay, so whatever is below keeps its kind.
void mapgen_add_gasbar(int x, int y) {
    x = near_tile(x);
    y = near_tile(y);
    const int sheet = city_generic_tiles_base_id + 434;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (TILE *t = map_tile(x + col, y + row)) {
                TILE_LAYER &l = t->layers[4];
                l.spriteid = static_cast<int16_t>(sheet + 14 * row + col);
                l.offx = l.offy = 0;
                l.flipx = 0;
            }
    last_size = VEC2{4.0f, 4.0f};
}

void mapgen_plot_house1(int flags, int width, int location) {
    LOCATION *loc = nullptr;
    // -1 means no location here, so 0 is a real index. Any other index without a location draws
    // nothing.
    if (location != -1 && !(loc = mapgen_location(location))) return;
    int ax, ay;
    anchor_tile(&ax, &ay);
    const int w = limit_width(width, 3), h = 4;
    // Bit 1 picks the right half of the sheet and bit 2 the block four rows down: both together
    // add 7 + 56 = 63.
    const int sheet = houses_tiles_base_id + ((flags & 1) ? 7 : 0) + ((flags & 2) ? 56 : 0);
    // Seeded by the location, so plotting it again with the same arguments gives the same front.
    uint32_t state = static_cast<uint32_t>(loc ? loc->seed : 0);
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    last_door_xy = VEC2{0.0f, 0.0f};
    const int door_col = loc ? rnd_ex(&state, 1, w - 2) : -1;
    const int column = (flags & 4) ? rnd_ex(&state, 1, w - 2) : -1;
    const int top = ay - h;
    for (int x = 0; x < w; ++x) {
        if (x == 0 || x == w - 1) {
            const int side = x == 0 ? 0 : 6;
            put_block(ax + x, top, LAYER_FINAL, sheet + side);
            for (int row = 1; row < h; ++row) put_block(ax + x, top + row, LAYER_WALLTOP, sheet + 14 * row + side);
            continue;
        }
        put_block(ax + x, top, LAYER_FINAL, sheet + rnd_ex(&state, 2, 5));
        if (x == door_col) {
            // If the door and the column meet, the door wins and the cell above takes a fixed
            // piece without a draw.
            put_block(ax + x, top + 1, LAYER_WALLSIDE, x == column ? sheet + 15 : sheet + rnd_ex(&state, 15, 18));
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 29);
            link_door(ax + x, top + 3, LAYER_WALLSIDE, sheet + 43, x, 4, w, location);
        } else if (x == column) {
            // Sprites 19, 33 and 47: sheet column 5 on three rows, which the plain cells' picks do
            // not reach.
            for (int row = 1; row < h; ++row) put_block(ax + x, top + row, LAYER_WALLSIDE, sheet + 19 + 14 * (row - 1));
        } else {
            put_block(ax + x, top + 1, LAYER_WALLSIDE, sheet + rnd_ex(&state, 15, 18));
            // The door's neighbours are fixed at piece 2. Others draw from 2 to 4, one value for
            // both rows so that the halves match.
            const int v = (door_col >= 0 && (x == door_col - 1 || x == door_col + 1)) ? 2 : rnd_ex(&state, 2, 4);
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 28 + v);
            put_block(ax + x, top + 3, LAYER_WALLSIDE, sheet + 42 + v);
        }
    }
}

void mapgen_plot_house2(int seed, int flags, int width, int location) {
    LOCATION *loc = location != 0 ? mapgen_location(location) : nullptr;
    int ax, ay;
    anchor_tile(&ax, &ay);
    // Five is the least that holds two ends and a porch of three. At that width the porch can only
    // start at column 1.
    const int w = limit_width(width, 5), h = 5;
    const int first = houses_tiles_base_id + ((flags & 2) ? 217 : 112);
    const int second = houses_tiles_base_id + 112 + ((flags & 1) ? 7 : 0) + ((flags & 2) ? 98 : 0);
    uint32_t state = static_cast<uint32_t>(seed);
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    last_door_xy = VEC2{0.0f, 0.0f};
    const int porch = rnd_ex(&state, 1, w - 4);
    const int top = ay - h;
    for (int x = 0; x < w; ++x) {
        if (x == 0 || x == w - 1) {
            const int side = x == 0 ? 0 : 6;
            for (int row = 0; row < h; ++row) put_block(ax + x, top + row, LAYER_FINAL, first + 14 * row + side);
            // The ends carry pieces from both blocks in the two lower rows, in different layers,
            // so the second call does not erase the first.
            put_block(ax + x, top + 3, LAYER_WALLSIDE, second + 70 + side);
            put_block(ax + x, top + 4, LAYER_WALLSIDE, second + 84 + side);
            continue;
        }
        put_block(ax + x, top, LAYER_FINAL, first + rnd_ex(&state, 2, 5));
        const int k = x - porch;
        if (k >= 0 && k < 3) {
            for (int row = 1; row <= 3; ++row) put_block(ax + x, top + row, LAYER_WALLTOP, first + 15 + 14 * (row - 1) + k);
            if (loc) {
                for (int row = 2; row <= 4; ++row) {
                    // The middle cell of the bottom row is left to link_door, which draws it and
                    // makes it the entry. Without a location the porch falls through to the plain
                    // wall below.
                    if (row == 4 && k == 1) continue;
                    put_block(ax + x, top + row, LAYER_WALLSIDE, second + 57 + 14 * (row - 2) + k);
                }
                if (k == 1) link_door(ax + x, top + 4, LAYER_WALLSIDE, second + 86, x, 5, w, location);
                continue;
            }
        } else {
            put_block(ax + x, top + 1, LAYER_WALLTOP, first + 15);
            put_block(ax + x, top + 2, LAYER_WALLTOP, first + 32);
            // The cells beside the two ends take sheet columns 0 and 6 of this row, the rest
            // column 5.
            put_block(ax + x, top + 3, LAYER_WALLTOP, first + (x == 1 ? 42 : x == w - 2 ? 48 : 47));
        }
        // The porch and two columns on each side: a porch at 3 covers 1 to 7. These use piece 4
        // without a draw.
        const bool near_porch = x >= porch - 2 && x <= porch + 4;
        const int p = near_porch ? 4 : rnd_ex(&state, 4, 5);
        put_block(ax + x, top + 3, LAYER_WALLSIDE, second + 70 + p);
        put_block(ax + x, top + 4, LAYER_WALLSIDE, second + 84 + p);
    }
}

void mapgen_plot_house3(int seed, int flags, int width, int location) {
    LOCATION *loc = location != 0 ? mapgen_location(location) : nullptr;
    int ax, ay;
    anchor_tile(&ax, &ay);
    const int w = limit_width(width, 3), h = 5;
    const int sheet = houses_tiles_base_id + 308 + ((flags & 2) ? 70 : 0) + ((flags & 1) ? 7 : 0);
    uint32_t state = static_cast<uint32_t>(seed);
    last_size = VEC2{static_cast<float>(w), static_cast<float>(h)};
    last_door_xy = VEC2{0.0f, 0.0f};
    // Drawn before the door, so for one seed and width the column stays put whether or not there
    // is a location.
    const int column = rnd_ex(&state, 1, w - 2);
    const int door_col = loc ? rnd_ex(&state, 1, w - 2) : -1;
    const int top = ay - h;
    for (int x = 0; x < w; ++x) {
        if (x == 0 || x == w - 1) {
            const int side = x == 0 ? 0 : 6;
            for (int row = 0; row < h; ++row)
                put_block(ax + x, top + row, row < 3 ? LAYER_FINAL : LAYER_WALLSIDE, sheet + 14 * row + side);
            continue;
        }
        put_block(ax + x, top, LAYER_FINAL, sheet + rnd_ex(&state, 2, 5));
        if (x == door_col) {
            // The door takes the place of the column when they meet.
            const int upper = x == column ? 0 : rnd_ex(&state, 0, 3);
            put_block(ax + x, top + 1, LAYER_WALLSIDE, sheet + 15 + upper);
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 29 + upper);
            put_block(ax + x, top + 3, LAYER_WALLSIDE, sheet + 43);
            link_door(ax + x, top + 4, LAYER_WALLSIDE, sheet + 57, x, ax + x, w, location);
        } else if (x == column) {
            for (int row = 1; row < h; ++row) put_block(ax + x, top + row, LAYER_WALLSIDE, sheet + 19 + 14 * (row - 1));
        } else {
            // One value serves the two upper rows and another the two lower ones. The lower picks
            // start at 44 and 58, just past the door's 43 and 57.
            const int upper = rnd_ex(&state, 0, 3), lower = rnd_ex(&state, 0, 2);
            put_block(ax + x, top + 1, LAYER_WALLSIDE, sheet + 15 + upper);
            put_block(ax + x, top + 2, LAYER_WALLSIDE, sheet + 29 + upper);
            put_block(ax + x, top + 3, LAYER_WALLSIDE, sheet + 44 + lower);
            put_block(ax + x, top + 4, LAYER_WALLSIDE, sheet + 58 + lower);
        }
    }
}
