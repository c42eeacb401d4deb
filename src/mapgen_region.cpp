// The region map: its locations and their entry links, the street and its
// border, the junk scatter, the box walkers and the lot plotters.
#include <algorithm>
#include <cstring>

#include "framework/core/rnd.h"
#include "framework/core/zov.h"
#include "src/graphics.h"
#include "src/locationdef.h"
#include "src/game.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/scripting.h"
#include "src/scripting_mapgen.h"
#include "src/tiledef.h"

// Used before their definitions below.
static void mapgen_darken_edges_ex();
static void mapgen_do_box(int x0, int y0, int x1, int y1, int kind, int sprite_base, mapgen_box_fn fn);
static int plot_block_lot(MAPGEN_BOX *box);
static int plot_edged_lot(MAPGEN_BOX *box);
static int plot_lot(MAPGEN_BOX *box);
static int plot_sidewalk_lot(MAPGEN_BOX *box);
static int put_region_junk(MAPGEN_BOX *box);

namespace {
int default_layer = 0;  // the lot plotters' layers, reset after every box
int max_layer = 3;

// The next free location with its sign colours, or -1 when 50 are in use.
int take_location() {
    // A negative count is taken as an empty table, so the index below cannot be negative.
    if (game.mission.location_count < 0) game.mission.location_count = 0;
    if (game.mission.location_count >= LOCATION_MAX) return -1;
    const int index = game.mission.location_count++;
    LOCATION *l = mapgen_location(index);
    // The slot may hold data from an earlier location, so all of it is cleared. This relies on
    // LOCATION being plain data.
    std::memset(l, 0, sizeof *l);
    const float border[3] = {0.3f, 0.2f, 0.1f}, bg[3] = {0.8f, 0.7f, 0.6f};
    std::memcpy(l->sign_border, border, sizeof border);
    std::memcpy(l->sign_bg, bg, sizeof bg);
    return index;
}

// Copies the definition's choices and limits, then runs its script last so that the script can
// change them. An unknown definition still returns the index, with only the id and an empty sign
// text set.
int configure_with(int index, int def) {
    LOCATION *l = mapgen_location(index);
    l->definition = def;
    l->sign_text[0] = '\0';
    const LOCATIONDEF *d = locationdef_get(def);
    if (!d) return index;
    std::memcpy(l->choices, d->choices, sizeof l->choices);
    l->pool_count = d->pool_count;
    l->rooms_max = static_cast<uint8_t>(std::clamp(d->rooms_max, 0, 255));
    // The script is passed as an argument, so percent signs in it are not read as formats, and the
    // newline puts the closing brace on a line of its own. An error returns 0, but the slot stays
    // taken.
    if (d->script[0] && scriptf_do("locgen{ %s\n }", d->script) < 0) return 0;
    return index;
}

// The region's street: every cell set again through the tile writer.
bool make_street_map(int w, int h) {
    const int sprite = street_tiles_base_id + 5;
    TILE street = tile_info_[TILE_STREET].tile;
    const TILEDEF *kind = tiledef_of(&street);
    // With no hook and no group tiling on the street kind, the writer leaves every
    // cell the template with the street floor: made so in one pass over the array.
    const bool plain = !kind->action && !kind->group_id && !kind->group_flag;
    street.layers[0].spriteid = static_cast<int16_t>(sprite);
    // On failure the callers stop before they touch any tile.
    if ((plain ? map_init_to(w, h, &street) : map_init(w, h)) < 0) return false;
    map_set_tile_base(sprites, 16, 16);
    map_set_view(static_cast<int>(zov_w()), static_cast<int>(zov_h()));
    if (plain) {
        // No box is walked on this path, so the layers are put back to 0 and 3 here, as the box
        // walkers do when they finish.
        mapgen_box_layers_reset();
        return true;
    }
    map_clear_to(TILE_STREET);
    mapgen_put_box_ex(0, 0, map_tiles_w() - 1, map_tiles_h() - 1, 0, TILE_STREET, sprite);
    return true;
}

// Gives an empty string for an unknown location or definition, so the result can be passed on
// without a null test.
const char *entry_tags(int location) {
    const LOCATION *l = mapgen_location(location);
    const LOCATIONDEF *d = l ? locationdef_get(l->definition) : nullptr;
    return d ? d->entry_tags : "";
}

// Piece offset within the 3 x 3 block of a 16-column sheet.
int piece(const MAPGEN_BOX *b) {
    // The top left is 0, the centre 17 and the bottom right 34. In a box one cell wide the first
    // test wins, so the left piece is used.
    const int col = b->x == b->x0 ? 0 : b->x == b->x1 ? 2 : 1;
    const int row = b->y == b->y0 ? 0 : b->y == b->y1 ? 2 : 1;
    return row * 16 + col;
}

// A box under three cells wide or high has no middle, so all its cells count as border.
bool is_middle(const MAPGEN_BOX *b) { return b->x != b->x0 && b->x != b->x1 && b->y != b->y0 && b->y != b->y1; }

void set_lot_kind(TILE *t, const MAPGEN_BOX *b) {
    // Only tiles without a kind are changed, so a lot laid over a street keeps the street's kind.
    if (t->id == TILE_NONE) t->id = static_cast<int8_t>(is_middle(b) ? TILE_LOT : TILE_SIDEWALK);
}

void walk_cell(MAPGEN_BOX *box, int x, int y, mapgen_box_fn fn, bool *end_column) {
    box->x = x;
    box->y = y;
    // Counted before the call, so a callback sees 1 on the first visited cell. A nonzero result
    // ends this column only.
    ++box->count;
    if (fn(box)) *end_column = true;
}

// Fields not set here start at zero, among them shift and count, which the callbacks rely on.
MAPGEN_BOX make_box(int x0, int y0, int x1, int y1, int kind, int sprite_base, int lo, int hi) {
    MAPGEN_BOX b{};
    b.x0 = x0, b.y0 = y0, b.x1 = x1, b.y1 = y1;
    b.kind = static_cast<uint8_t>(kind);
    b.sprite_base = sprite_base;
    b.lo = lo, b.hi = hi;
    return b;
}
}  // namespace

// ---------------------------------------------------------------- locations

int location_add() {
    const int index = take_location();
    if (index < 0) return 0;
    return location_configure(index);
}

int location_configure(int index) {
    LOCATION *l = mapgen_location(index);
    if (!l) return 0;
    // Made current before the definition's script runs in configure_with, so that the script finds
    // this location selected.
    mapgen_set_current_location(index);
    l->seed = game_mrand();
    return configure_with(index, region_pick_location());
}

int location_add_for_locdef_id(int def) {
    // Checked before a slot is taken, so a bad definition uses none up.
    if (def < 0 || def >= LOCATIONDEF_MAX) return 0;
    const int index = take_location();
    if (index < 0) return 0;
    return location_configure_for_locdef_id(index, def);
}

int location_configure_for_locdef_id(int index, int def) {
    LOCATION *l = mapgen_location(index);
    if (!l || def < 0 || def >= LOCATIONDEF_MAX) return 0;
    mapgen_set_current_location(index);
    l->seed = game_mrand();
    return configure_with(index, def);
}

// The slot is taken and cleared but gets no seed, definition or script, which is left to a later
// configure call. A full table gives 0.
int location_add_empty() {
    const int index = take_location();
    return index < 0 ? 0 : index;
}

void location_config_entry_link(TILE *tile, int door_index, int extra, int door_count, int location) {
    LOCATION *l = mapgen_location(location);
    if (!tile || location == -1 || !l) return;
    // The pick has to come before last_pool is read, since the tile stores the pool and the
    // template as a pair. The room is asked for its bottom edge because the door tile takes the
    // opposite one, the top.
    const int template_id = location_pick_room_for_locationid(location, entry_tags(location), EDGE_BOTTOM, 0);
    tile->id = TILE_LINK_DOOR;
    tile->edge = EDGE_TOP;
    tile->locationid = static_cast<uint8_t>(location);
    tile->chosen_pool = static_cast<int8_t>(l->last_pool);
    tile->chosen_template = static_cast<uint16_t>(template_id);
    tile->door_index = static_cast<int8_t>(door_index);
    // The location remembers just the latest door, so linking several cells leaves the last one's
    // values.
    l->door_index = static_cast<uint8_t>(door_index);
    l->door_extra = static_cast<uint8_t>(extra);
    l->entry_door_count = door_count;
}

// ---------------------------------------------------------------- the region

void mapgen_region_gen(int w, int h) {
    // With an empty table this takes slot 0, the index that most building plotters read as no
    // location.
    location_add();
    region_configure();
    map_select(0);
    game.map_count = 1;
    const REGIONDEF *region = regiondef_here();
    // The region's size replaces the arguments only when both sides are positive. A region with no
    // outside then overrides either with 10 by 10.
    if (region->w > 0 && region->h > 0) w = region->w, h = region->h;
    if (region->no_outside) w = 10, h = 10;
    ROOM *room = mapgen_room(0);
    room->map = 0;
    room->built = 1;
    if (!make_street_map(w, h)) return;
    // Read back from the map rather than copied from w and h, so the room matches what was really
    // made.
    room->w = map_tiles_w();
    room->h = map_tiles_h();
    // In pixels, the centre of the map. Buildings plotted before the anchor is moved start from
    // there.
    script_set_map_anchor(map_pixels_w() / 2.0f, map_pixels_h() / 2.0f);
    if (region->no_outside) {
        // Taken and configured in two steps, since the -1 for a full table is lost in
        // location_add, where failure and slot 0 look alike.
        const int index = take_location();
        if (index >= 0) {
            location_configure(index);
            LOCATION *l = mapgen_location(index);
            const int template_id = location_pick_room_for_locationid(index, entry_tags(index), EDGE_BOTTOM, 0);
            // On the 10 by 10 map the door stands at column 5, in the second row.
            const int x = map_tiles_w() / 2;
            if (TILE *t = mapgen_set_tile(x, 1, TILE_LINK_DOOR)) {
                t->edge = EDGE_TOP;
                t->locationid = static_cast<uint8_t>(index);
                t->chosen_template = static_cast<uint16_t>(template_id);
                t->chosen_pool = static_cast<int8_t>(l->last_pool);
                l->door_x = static_cast<uint8_t>(x);
                l->door_y = 1;
                // Called last, once the tile holds its location, template and pool.
                mapgen_complete_door_link(t, x, 1);
            }
        }
    } else {
        // Only a region with an outside has its edges marked for leaving.
        for (ROOM_EDGE &e : room->edges) e.leave = 1;
    }
    mapgen_darken_edges_ex();
}

// Makes the street and its junk only: no location is added, no room is filled in and the edges are
// not darkened.
void mapgen_empty_region_gen(int w, int h) {
    map_select(0);
    game.map_count = 1;
    if (!make_street_map(w, h)) return;
    mapgen_scatter_junk();
}

void mapgen_scatter_junk() { mapgen_do_box(0, 0, map_tiles_w() - 1, map_tiles_h() - 1, 1, 89, put_region_junk); }

static int put_region_junk(MAPGEN_BOX *box) {
    TILE *t = map_tile(box->x, box->y);
    if (!t) return 0;
    // The callback uses sprite_base to widen the roll and not as a sprite: 89 + 10 gives 0 to 99,
    // so the limits below read as percentages.
    const int r = game_rnd(0, box->sprite_base + 10);
    int c = -1;
    switch (t->id) {
    // Ten rolls in a hundred leave junk on a sidewalk and five on a lot.
    case TILE_SIDEWALK: if (r <= 9) c = 14; break;
    case TILE_LOT: if (r <= 4) c = 14; break;
    case TILE_STREET:
        // Rolls 5 to 14 swap the street's floor sprite itself. Rolls 0 to 4 put junk on top, and
        // only a 0 can bring up the last two junk sprites, as the others stop at 12.
        if (r >= 5 && r <= 14) t->layers[0].spriteid = static_cast<int16_t>(street_tiles_base_id + 64 + game_rnd(0, 15));
        else if (r <= 4) c = r == 0 ? 14 : 12;
        break;
    default: break;
    }
    if (c >= 0) {
        TILE_LAYER &l = t->layers[2];
        l.spriteid = static_cast<int16_t>(street_tiles_base_id + 48 + game_rnd(0, c));
        // Moves the piece up to 8 either way, so the junk does not line up with the tile grid.
        l.offx = static_cast<int8_t>(rnd(-8, 8));
        l.offy = static_cast<int8_t>(rnd(-8, 8));
    }
    return 0;
}

static void mapgen_darken_edges_ex() {
    const int w = map_tiles_w(), h = map_tiles_h();
    // The tiles below are used without a null test, which holds only for a map with at least one
    // cell.
    if (w <= 0 || h <= 0) return;
    for (int layer = 0; layer < LAYER_COUNT; ++layer) {
        for (int y = 0; y < h; ++y) {
            // Each bit of quadlight is one corner: 1 top left, 2 bottom left, 4 top right, 8
            // bottom right. The left column clears 1 and 2, the top row 1 and 4, so the tile at 0,
            // 0 can keep only 8.
            map_tile(0, y)->layers[layer].quadlight &= static_cast<uint8_t>(~3u);
            map_tile(w - 1, y)->layers[layer].quadlight &= static_cast<uint8_t>(~12u);
        }
        for (int x = 0; x < w; ++x) {
            map_tile(x, 0)->layers[layer].quadlight &= static_cast<uint8_t>(~5u);
            map_tile(x, h - 1)->layers[layer].quadlight &= static_cast<uint8_t>(~10u);
        }
    }
    // The two pairs of opposite corners get different flips: 0 for top left and bottom right, 1
    // for the other two. Just the floor layer is changed.
    map_tile(0, 0)->layers[0].flipx = 0;
    map_tile(0, h - 1)->layers[0].flipx = 1;
    map_tile(w - 1, 0)->layers[0].flipx = 1;
    map_tile(w - 1, h - 1)->layers[0].flipx = 0;
}

void mapgen_darken_edges() { mapgen_darken_edges_ex(); }

// ---------------------------------------------------------------- box walkers

void mapgen_set_default_layer(int n) { default_layer = std::clamp(n, 0, 4); }
// Like the default layer, this holds for one box only, because the walkers reset both when they
// finish. Set them again before each box that needs them.
void mapgen_set_max_layer(int n) { max_layer = std::clamp(n, 0, 4); }
void mapgen_set_no_replace() {}
void mapgen_box_layers_reset() {
    default_layer = 0;
    max_layer = 3;
}

// Boxes may come from scripts with any corners: only cells of the map are
// visited, while the cursor keeps the box's own corners for the pieces.
void mapgen_do_box_ex(int x0, int y0, int x1, int y1, int kind, int sprite_base, int lo, int hi, mapgen_box_fn fn) {
    MAPGEN_BOX box = make_box(x0, y0, x1, y1, kind, sprite_base, lo, hi);
    const int lx = std::max(x0, 0), hx = std::min(x1, map_tiles_w() - 1);
    const int ly = std::max(y0, 0), hy = std::min(y1, map_tiles_h() - 1);
    // Walks column by column from the left, so callbacks that draw random numbers depend on this
    // order. A null callback or reversed corners visit nothing, but the layers are still reset.
    for (int x = lx; fn && x <= hx; ++x) {
        bool end = false;
        for (int y = ly; y <= hy && !end; ++y) walk_cell(&box, x, y, fn, &end);
    }
    mapgen_box_layers_reset();
}

static void mapgen_do_box(int x0, int y0, int x1, int y1, int kind, int sprite_base, mapgen_box_fn fn) {
    mapgen_do_box_ex(x0, y0, x1, y1, kind, sprite_base, 0, 0, fn);
}

// Visits the border alone: a box of 5 by 4 calls fn for 14 cells, not 20.
static void mapgen_do_empty_box(int x0, int y0, int x1, int y1, int kind, int sprite_base, mapgen_box_fn fn) {
    MAPGEN_BOX box = make_box(x0, y0, x1, y1, kind, sprite_base, 0, 0);
    const int lx = std::max(x0, 0), hx = std::min(x1, map_tiles_w() - 1);
    const int ly = std::max(y0, 0), hy = std::min(y1, map_tiles_h() - 1);
    for (int x = lx; fn && x <= hx; ++x) {
        bool end = false;
        if (x == x0 || x == x1) {
            for (int y = ly; y <= hy && !end; ++y) walk_cell(&box, x, y, fn, &end);
        } else {
            // A top or bottom row that lies off the map is skipped, not moved to the map's edge.
            if (y0 >= ly && y0 <= hy) walk_cell(&box, x, y0, fn, &end);
            // The test against y0 keeps a box one row high from visiting the same cell twice.
            if (!end && y1 != y0 && y1 >= ly && y1 <= hy) walk_cell(&box, x, y1, fn, &end);
        }
    }
    mapgen_box_layers_reset();
}

void mapgen_place_edged_box(int x0, int y0, int x1, int y1, int sprite_base, int lo, int hi) {
    mapgen_do_box_ex(x0, y0, x1, y1, 0, sprite_base, lo, hi, plot_edged_lot);
}

void mapgen_place_base_lot(int x0, int y0, int x1, int y1) {
    mapgen_do_box(x0, y0, x1, y1, 0, street_tiles_base_id, plot_block_lot);
}

void mapgen_place_base_lot_sidewalk(int x0, int y0, int x1, int y1) {
    mapgen_do_empty_box(x0, y0, x1, y1, 0, street_tiles_base_id, plot_sidewalk_lot);
}

void mapgen_place_hollow_lot(int x0, int y0, int x1, int y1) {
    // Unlike the sidewalk lot above, this walks the whole box, so the middle gets the centre piece
    // in layer 1 too.
    mapgen_do_box(x0, y0, x1, y1, 0, street_tiles_base_id, plot_sidewalk_lot);
}

void mapgen_place_empty_lot(int x0, int y0, int x1, int y1) {
    mapgen_do_box(x0, y0, x1, y1, 0, building_tiles_base_id + 294, plot_lot);
}

// ---------------------------------------------------------------- lot callbacks

static int plot_block_lot(MAPGEN_BOX *b) {
    TILE *t = map_tile(b->x, b->y);
    if (!t) return 0;
    set_lot_kind(t, b);
    // Here shift is the layer to draw in: 0 for a base lot, 1 when called through
    // plot_sidewalk_lot. In plot_edged_lot the same field is an offset.
    TILE_LAYER &l = t->layers[std::clamp(b->shift, 0, LAYER_COUNT - 1)];
    l.spriteid = static_cast<int16_t>(b->sprite_base + piece(b));
    l.offx = l.offy = 0;
    return 0;
}

static int plot_sidewalk_lot(MAPGEN_BOX *b) {
    b->shift = 1;
    return plot_block_lot(b);
}

static int plot_edged_lot(MAPGEN_BOX *b) {
    TILE *t = map_tile(b->x, b->y);
    if (!t) return 0;
    set_lot_kind(t, b);
    if (is_middle(b)) {
        TILE_LAYER &l = t->layers[default_layer];
        // The range lo to hi holds full sprite ids and not offsets from sprite_base. With both
        // zero the centre piece of the sheet, 17, is used.
        l.spriteid = static_cast<int16_t>(b->lo || b->hi ? rnd(b->lo, b->hi) : b->sprite_base + 17);
        l.offx = l.offy = 0;
        return 0;
    }
    int layer = std::max(default_layer, 1);
    // Border pieces look for a free layer so as not to wipe out earlier ones. With the default
    // limits, used layers 1 and 2 lead to 3. If 3 is used as well, max_layer brings the result
    // back to 3 and that piece is replaced.
    for (int i = 0; i < 3 && layer < LAYER_COUNT - 1 && t->layers[layer].spriteid; ++i) ++layer;
    layer = std::min(layer, max_layer);
    TILE_LAYER &l = t->layers[layer];
    l.spriteid = static_cast<int16_t>(b->sprite_base + piece(b));
    l.flipx = 0;
    const int s = b->shift;
    // A positive shift moves border pieces inward: with 2, the left side gets +2 and the right
    // side -2. Corners move on both axes.
    l.offx = static_cast<int8_t>(b->x == b->x0 ? s : b->x == b->x1 ? -s : 0);
    l.offy = static_cast<int8_t>(b->y == b->y0 ? s : b->y == b->y1 ? -s : 0);
    return 0;
}

int plot_edged_grasslot(MAPGEN_BOX *b) {
    // Drawn anew for each cell, so the border comes out uneven by up to 2.
    b->shift = rnd(0, 2);
    plot_edged_lot(b);
    TILE *t = map_tile(b->x, b->y);
    // The middle sprites are mirrored at random to break up the pattern. default_layer still holds
    // the value just drawn with, as it is reset only after the whole box.
    if (t && is_middle(b)) t->layers[default_layer].flipx = static_cast<uint8_t>(rnd5050());
    return 0;
}

static int plot_lot(MAPGEN_BOX *b) {
    if (b->count == 1) b->seed = game_mrand();
    TILE *t = map_tile(b->x, b->y);
    if (!t) return 0;
    const int col = b->x == b->x0 ? 0 : b->x == b->x1 ? 6 : game_rnd(1, 5);
    int r = b->y - b->y0;
    int sprite = b->sprite_base + col;
    // The first three rows follow the sheet in order. The fourth takes sheet row 3 at + 42, or one
    // time in three row 4 at + 56, and deeper rows pick from rows 4 to 6.
    if (r <= 2) sprite += 14 * r;
    else if (r == 3) sprite += game_onein(3) ? (r = 4, 56) : 42;
    else sprite += game_rnd(4, 6) * 14;
    // Noted before the id can change below, where an empty tile becomes a lot.
    const bool had_kind = t->id != TILE_NONE;
    // In the fourth row a tile that already has a kind keeps it, and only its two lowest layers
    // are changed.
    if (b->y - b->y0 == 3 && had_kind) {
        t->layers[0].spriteid = static_cast<int16_t>(sprite);
        t->layers[1].spriteid = 0;
        t->layers[0].offx = t->layers[0].offy = 0;
        return 0;
    }
    if (!had_kind) t->id = TILE_LOT;
    // The two top rows become blocks with their sprite in LAYER_WALLSIDE, whatever the tile was
    // before. Rows further down are ground and go in layer 0.
    if (r <= 1) {
        t->id = TILE_BLOCK;
        t->layers[LAYER_WALLSIDE].spriteid = static_cast<int16_t>(sprite);
    } else {
        t->layers[0].spriteid = static_cast<int16_t>(sprite);
    }
    // Clears the layer that plot_sidewalk_lot draws in, so an earlier sidewalk does not stay on
    // top of the lot.
    t->layers[1].spriteid = 0;
    t->layers[LAYER_WALLSIDE].offx = t->layers[LAYER_WALLSIDE].offy = 0;
    return 0;
}
