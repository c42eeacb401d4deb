/*
 * Lets scripts build and change maps: select and create them, read and write tiles and their
 * layers, add locations with signs, lay out lots and plot whole buildings. Words pop their
 * arguments in reverse of the written order and call the map and mapgen functions, which work on
 * the map in use. Tiles travel over the script stack as raw pointers and are checked again each
 * time a word takes one. The sign words act on the newest location, so they belong after the
 * addloc they decorate. script_map adds the lot, with the building words in a vocabulary nested
 * inside map.
 */
#include "src/scripting_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/sprite.h"
#include "framework/core/util.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/scripting.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

namespace {

// The pointer is pushed as it is, without a test. The check happens in pop_tile, at the time the
// value is used, because the map may have changed in between.
void push_tile(fs_system *sys, TILE *t) { fs_push_user(sys, t, FORTH_USERTYPE_TILE); }

// A tile value from the stack that still lies in a map, else null after the
// error bleep and "NULL TILE".
TILE *pop_tile(fs_system *sys) {
    // Type and pointer are read before fs_pop, while the value is still in place. A value of
    // another type becomes null and takes the same error path as a tile that no longer lies in a
    // map, so a wrong type is never treated as a TILE.
    const int32_t type = fs_get_type(sys, -1);
    void *rec = type == fs_user_type(FORTH_USERTYPE_TILE) ? fs_get_value(sys, -1)->user : nullptr;
    fs_pop(sys);
    auto *t = static_cast<TILE *>(rec);
    if (map_tile_live(t)) return t;
    defer_err_bleep();
    script_abort("NULL TILE\n");
    return nullptr;
}

// Keeps the index into a tile's layers in range without an error: 7 and -1 both give LAYER_FINAL.
int layer_of(int32_t n) { return n >= 0 && n < LAYER_COUNT ? n : LAYER_FINAL; }

// ( tile layer -- ) then the layer, or null after the abort.
TILE_LAYER *pop_layer(fs_system *sys) {
    forth_need(sys, 2);
    const int layer = layer_of(fs_pop_int(sys));
    TILE *t = pop_tile(sys);
    // The result points into the tile itself, so what callers write through it changes the map at
    // once. It must not be kept once the map can change.
    return t ? &t->layers[layer] : nullptr;
}

// --- map and tile words

void word_selected(fs_system *sys) { fs_push_int(sys, map_selected()); }
void word_select(fs_system *sys) { map_select(fs_pop_int(sys)); }
void word_exists(fs_system *sys) { fs_push_int(sys, map_exists(fs_pop_int(sys))); }
void word_init(fs_system *sys) {
    forth_need(sys, 2);
    // The height is on top: the script writes width, then height.
    const int h = fs_pop_int(sys), w = fs_pop_int(sys);
    // Refused before map_init, so a bad size leaves the map as it was.
    if (w < 1 || h < 1 || w > MAP_SIDE_MAX || h > MAP_SIDE_MAX) {
        script_abort("init: a map of %d by %d tiles; each side must be 1 to %d\n", w, h, MAP_SIDE_MAX);
        return;
    }
    // A negative result from map_init is its failure sign and is reported as lack of memory.
    if (map_init(w, h) < 0) script_abort("init: no memory for a map of %d by %d tiles\n", w, h);
}
void word_w(fs_system *sys) { fs_push_int(sys, map_tiles_w()); }
void word_h(fs_system *sys) { fs_push_int(sys, map_tiles_h()); }
void word_pixelw(fs_system *sys) { fs_push_int(sys, map_pixels_w()); }
void word_pixelh(fs_system *sys) { fs_push_int(sys, map_pixels_h()); }
void word_tile_at(fs_system *sys) {
    forth_need(sys, 2);
    // The script writes x, then y. Like the other words here, it pops in separate declarations so
    // that the order of the pops is fixed.
    const int y = fs_pop_int(sys), x = fs_pop_int(sys);
    push_tile(sys, map_tile(x, y));
}
void word_maptile_set(fs_system *sys) {
    forth_need(sys, 3);
    // The tile kind is on top, above y and x.
    const int kind = fs_pop_int(sys), y = fs_pop_int(sys), x = fs_pop_int(sys);
    mapgen_set_tile(x, y, kind);
}
void word_xysolid(fs_system *sys) {
    forth_need(sys, 2);
    const int y = fs_pop_int(sys), x = fs_pop_int(sys);
    fs_push_int(sys, is_pos_solid(static_cast<float>(x), static_cast<float>(y)));
}
// When the tile is refused nothing is pushed, so the script gets no false answer.
void word_solid(fs_system *sys) {
    if (TILE *t = pop_tile(sys)) fs_push_int(sys, tile_action(t, TILE_ACTION_SOLID));
}
void word_darken(fs_system *) { mapgen_darken_edges(); }
void word_process_map(fs_system *) {}
void word_min_layer(fs_system *sys) { mapgen_set_default_layer(fs_pop_int(sys)); }
void word_max_layer(fs_system *sys) { mapgen_set_max_layer(fs_pop_int(sys)); }
// Pushes the width first, so the height ends on top; the door word below pushes x and y in the
// same order.
void word_last_build_size(fs_system *sys) {
    const VEC2 s = mapgen_last_build_size();
    fs_push_int(sys, sat_i32(s.x));
    fs_push_int(sys, sat_i32(s.y));
}
void word_last_build_doorxy(fs_system *sys) {
    const VEC2 d = mapgen_last_build_door_xy();
    fs_push_int(sys, sat_i32(d.x));
    fs_push_int(sys, sat_i32(d.y));
}
void word_addloc(fs_system *sys) {
    const int32_t def = fs_pop_int(sys);
    // The id is tested before the location is added, so a bad one leaves the list of locations
    // alone and pushes nothing.
    if (def < 0 || def >= LOCATIONDEF_MAX) {
        script_abort("bad locdef id #%d\n", def);
        return;
    }
    fs_push_int(sys, location_add_for_locdef_id(def));
}
// The definition picked by tags is turned into its id, which is the kind of number addloc takes.
void word_picklocid(fs_system *sys) {
    const std::string tags = fs_pop_str(sys);
    fs_push_int(sys, locationdef_id(locationdef_random_pick_with_tags(tags.c_str())));
}
void word_auto_picklocid(fs_system *sys) { fs_push_int(sys, region_pick_location()); }

// --- the shop sign of the last location made

LOCATION *last_location() {
    // With three locations the last one has index 2. The test for a count above 0 keeps an empty
    // map from asking for index -1.
    LOCATION *l = game.mission.location_count > 0 ? mapgen_location(game.mission.location_count - 1) : nullptr;
    if (!l) script_abort("NO LAST LOCATION EXISTS\n");
    return l;
}
void pop_rgb(fs_system *sys, float *rgb) {
    forth_need(sys, 3);
    // Fills the array from the end because blue is on top. After a script writes 1.0 0.5 0.0,
    // rgb[2] gets 0.0, rgb[1] gets 0.5 and rgb[0] gets 1.0.
    for (int i = 2; i >= 0; --i) rgb[i] = static_cast<float>(fs_pop_float(sys));
}
void word_sign_text(fs_system *sys) {
    // The text is popped before the location is looked up, so the stack is the same when there is
    // none. The other sign words do likewise.
    const std::string text = fs_pop_str(sys);
    // Text too long for the sign is cut to fit. Going through "%s" means a percent sign in the
    // script's text is copied and not read as a format.
    if (LOCATION *l = last_location()) std::snprintf(l->sign_text, sizeof l->sign_text, "%s", text.c_str());
}
void word_sign_shift(fs_system *sys) {
    forth_need(sys, 2);
    const float y = static_cast<float>(fs_pop_float(sys)), x = static_cast<float>(fs_pop_float(sys));
    if (LOCATION *l = last_location()) l->sign_shift_x = x, l->sign_shift_y = y;
}
// The member pointer picks which of the three colours is written, so border, background and
// foreground share this body.
template <float (LOCATION::*field)[3]> void word_sign_colour(fs_system *sys) {
    float rgb[3];
    pop_rgb(sys, rgb);
    if (LOCATION *l = last_location()) std::copy(std::begin(rgb), std::end(rgb), l->*field);
}
void word_sign_glow(fs_system *sys) {
    const int32_t n = fs_pop_int(sys);
    // Only the low byte is kept: 255 stays 255, but 256 becomes 0.
    if (LOCATION *l = last_location()) l->sign_glow = static_cast<uint8_t>(n);
}

// --- lots: boxes of inclusive tiles on the street sheet

struct Box {
    int x0, y0, x1, y1;
};
// The script writes x0 y0 x1 y1. Both corners belong to the box, so 2 3 10 8 covers 9 by 6 tiles.
Box pop_box(fs_system *sys) {
    forth_need(sys, 4);
    Box b;
    b.y1 = fs_pop_int(sys);
    b.x1 = fs_pop_int(sys);
    b.y0 = fs_pop_int(sys);
    b.x0 = fs_pop_int(sys);
    return b;
}
void word_spritelot(fs_system *sys) {
    // Asks for all five values before the first pop. pop_box asks again for its four, but by then
    // the sprite would already be gone from a short stack.
    forth_need(sys, 5);
    const int sprite = fs_pop_int(sys);
    const Box b = pop_box(sys);
    // The script's number is an offset into the street sheet, not a full sprite id. The base is
    // added at call time because the sheet's place is known only when the program runs.
    mapgen_place_edged_box(b.x0, b.y0, b.x1, b.y1, street_tiles_base_id + sprite, 0, 0);
}
// The template number is the offset on the street sheet: pavedlot uses 83, conclot 86 and pitlot
// 141.
template <int base> void word_edged_lot(fs_system *sys) {
    const Box b = pop_box(sys);
    mapgen_place_edged_box(b.x0, b.y0, b.x1, b.y1, street_tiles_base_id + base, 0, 0);
}
void word_gravellot(fs_system *sys) {
    const Box b = pop_box(sys);
    // Gravel passes two more sprite ids where the other edged lots pass 0, and all three are
    // offsets from the street sheet's base.
    mapgen_place_edged_box(b.x0, b.y0, b.x1, b.y1, street_tiles_base_id + 250, street_tiles_base_id + 21,
                           street_tiles_base_id + 25);
}
void word_grasslot(fs_system *sys) {
    const Box b = pop_box(sys);
    // Grass goes through the general box routine because it supplies its own plotting function,
    // plot_edged_grasslot.
    mapgen_do_box_ex(b.x0, b.y0, b.x1, b.y1, 0, street_tiles_base_id + 80, street_tiles_base_id + 7,
                     street_tiles_base_id + 11, plot_edged_grasslot);
}
// Serves the lots that choose their own tiles and need only the box. A new one has to take the
// corners in the order x0, y0, x1, y1.
template <void (*plot)(int, int, int, int)> void word_lot(fs_system *sys) {
    const Box b = pop_box(sys);
    plot(b.x0, b.y0, b.x1, b.y1);
}

// --- tile layers (a layer outside 0..4 is the final one)

void word_lspriteid(fs_system *sys) {
    if (TILE_LAYER *l = pop_layer(sys)) fs_push_int(sys, l->spriteid);
}
void word_lspriteid_set(fs_system *sys) {
    forth_need(sys, 3);
    // The new id is on top, above the layer and the tile.
    const int32_t id = fs_pop_int(sys);
    TILE_LAYER *l = pop_layer(sys);
    if (!l) return;
    // Tested after the tile and layer have been popped, so a bad id leaves nothing behind on the
    // stack. Valid ids run from 0 to sprite_count() - 1, and the layer keeps its old sprite when
    // the id is refused.
    if (id < 0 || id >= sprite_count()) {
        defer_err_bleep();
        script_abort("spriteid %u OUT OF RANGE\n", static_cast<unsigned>(id));
        return;
    }
    l->spriteid = static_cast<int16_t>(id);
}
template <class T, T TILE_LAYER::*field> void word_layer_get(fs_system *sys) {
    if (TILE_LAYER *l = pop_layer(sys)) fs_push_int(sys, static_cast<int32_t>(l->*field));
}
template <class T, T TILE_LAYER::*field> void word_layer_set(fs_system *sys) {
    forth_need(sys, 3);
    const int32_t v = fs_pop_int(sys);
    // The cast keeps only what the field can hold. For a byte field 256 is stored as 0, and -1 is
    // stored as 255.
    if (TILE_LAYER *l = pop_layer(sys)) l->*field = static_cast<T>(v);
}
void word_layer_off(fs_system *sys) {
    if (TILE_LAYER *l = pop_layer(sys)) {
        // x is pushed before y, which is the order the setter below expects them in.
        fs_push_int(sys, l->offx);
        fs_push_int(sys, l->offy);
    }
}
void word_layer_off_set(fs_system *sys) {
    forth_need(sys, 4);
    const int32_t y = fs_pop_int(sys), x = fs_pop_int(sys);
    if (TILE_LAYER *l = pop_layer(sys)) {
        // Offsets are signed bytes, so they can hold -128 to 127; a larger number does not keep
        // its value.
        l->offx = static_cast<int8_t>(x);
        l->offy = static_cast<int8_t>(y);
    }
}

// Quad light, flip and rotation are signed bytes to scripts.
template <uint8_t TILE_LAYER::*field> void word_layer_get_signed(fs_system *sys) {
    // A stored 255 comes back as -1, so a negative number written by the unsigned setter reads
    // back as it was written.
    if (TILE_LAYER *l = pop_layer(sys)) fs_push_int(sys, static_cast<int8_t>(l->*field));
}

// These rows take their values from the native enums, so renumbering an enum carries over to
// scripts without a change here. A new tile kind still needs its own row.
const fs_int_row constants[] = {
    {"TILE_NONE", TILE_NONE},           {"TILE_FLOOR", TILE_FLOOR},
    {"TILE_STREET", TILE_STREET},       {"TILE_SIDEWALK", TILE_SIDEWALK},
    {"TILE_LOT", TILE_LOT},             {"TILE_DEEP_WATER", TILE_DEEP_WATER},
    {"TILE_DOOR", TILE_DOOR},           {"TILE_STAIRS", TILE_STAIRS},
    {"TILE_WALLTOP", TILE_WALLTOP},     {"TILE_BLOCK", TILE_BLOCK},
    {"TILE_BLOCK_FLOOR", TILE_BLOCK_FLOOR}, {"TILE_WRECKAGE", TILE_WRECKAGE},
    {"TILE_SHELF", TILE_SHELF},         {"TILE_LINK", TILE_LINK},
    {"TILE_LINK_DOOR", TILE_LINK_DOOR}, {"TILE_COUNT", TILE_COUNT},
    {"LAYER_FLOOR", LAYER_FLOOR},       {"LAYER_FLOORTOP", LAYER_FLOORTOP},
    {"LAYER_WALLSIDE", LAYER_WALLSIDE}, {"LAYER_WALLTOP", LAYER_WALLTOP},
    {"LAYER_FINAL", LAYER_FINAL},
};
static_assert(std::size(constants) == 21);

const fs_func_row words[] = {
    {"selected", word_selected, 0},
    {"select", word_select, 0},
    {"exists?", word_exists, 0},
    {"init", word_init, 0},
    {"w", word_w, 0},
    {"h", word_h, 0},
    {"pixelw", word_pixelw, 0},
    {"pixelh", word_pixelh, 0},
    {"tile@", word_tile_at, 0},
    {"maptile!", word_maptile_set, 0},
    {"xysolid?", word_xysolid, 0},
    {".solid?", word_solid, 0},
    {"darken", word_darken, 0},
    {"process-map", word_process_map, 0},
    {"min-layer!", word_min_layer, 0},
    {"max-layer!", word_max_layer, 0},
    {"last-build-size", word_last_build_size, 0},
    {"last-build-doorxy", word_last_build_doorxy, 0},
    {"addloc", word_addloc, 0},
    {"$picklocid", word_picklocid, 0},
    {"auto-picklocid", word_auto_picklocid, 0},
    {"sign-text!", word_sign_text, 0},
    {"sign-shift!", word_sign_shift, 0},
    {"sign-border!", word_sign_colour<&LOCATION::sign_border>, 0},
    {"sign-bg!", word_sign_colour<&LOCATION::sign_bg>, 0},
    {"sign-fg!", word_sign_colour<&LOCATION::sign_fg>, 0},
    {"sign-glow!", word_sign_glow, 0},
    {"spritelot", word_spritelot, 0},
    {"pavedlot", word_edged_lot<83>, 0},
    {"conclot", word_edged_lot<86>, 0},
    {"gravellot", word_gravellot, 0},
    {"pitlot", word_edged_lot<141>, 0},
    {"grasslot", word_grasslot, 0},
    {"baselot", word_lot<mapgen_place_base_lot>, 0},
    {"baselot-empty", word_lot<mapgen_place_base_lot_sidewalk>, 0},
    {"emptylot", word_lot<mapgen_place_empty_lot>, 0},
    {".lspriteid@", word_lspriteid, 0},
    {".lspriteid!", word_lspriteid_set, 0},
    {".lspritebits@", word_layer_get<uint8_t, &TILE_LAYER::spritebits>, 0},
    {".lspritebits!", word_layer_set<uint8_t, &TILE_LAYER::spritebits>, 0},
    {".lquadlight@", word_layer_get_signed<&TILE_LAYER::quadlight>, 0},
    {".lquadlight!", word_layer_set<uint8_t, &TILE_LAYER::quadlight>, 0},
    {".tile_layer.off@", word_layer_off, 0},
    {".tile_layer.off!", word_layer_off_set, 0},
    {".tile_layer.flipx@", word_layer_get_signed<&TILE_LAYER::flipx>, 0},
    {".tile_layer.flipx!", word_layer_set<uint8_t, &TILE_LAYER::flipx>, 0},
    {".tile_layer.rot@", word_layer_get_signed<&TILE_LAYER::rot>, 0},
    {".tile_layer.rot!", word_layer_set<uint8_t, &TILE_LAYER::rot>, 0},
};
static_assert(std::size(words) == 48);

// Handles are 32-bit words; the byte fields read signed as scripts expect,
// but the map ids and destinations of links read unsigned (maps 128..199).
const SCRIPT_ACCESSOR accessors[] = {
    {".tile_cyoa", offsetof(TILE, tile_cyoa), 'i', 0, 0},
    {".tile_events", offsetof(TILE, tile_events), 'i', 0, 0},
    {".id", offsetof(TILE, id), 'c', 0, TILE_COUNT - 1},
    {".info", offsetof(TILE, info), '2', 0, 0},
    {".state", offsetof(TILE, state), 'c', 0, 0},
    {".locationid", offsetof(TILE, locationid), 'c', 0, 0},
    {".roomid", offsetof(TILE, roomid), 'c', 0, 0},
    {".destx", offsetof(TILE, destx), 'c', 0, 0},
    {".desty", offsetof(TILE, desty), 'c', 0, 0},
    {".hits", offsetof(TILE, hits), 'c', 0, 0},
    {".item.lootid", offsetof(TILE, item.lootid), 'c', 0, 0},
    {".item.lootamount", offsetof(TILE, item.lootamount), 'c', 0, 0},
    {".wet", offsetof(TILE, wet), 'c', 0, 0},
};
static_assert(std::size(accessors) == 13);

// Pushes the byte without a sign: a roomid of 130 comes back as 130, where a signed read would
// give -126.
template <uint8_t TILE::*field> void word_unsigned_get(fs_system *sys) {
    if (TILE *t = pop_tile(sys)) fs_push_int(sys, t->*field);
}
const fs_func_row unsigned_getters[] = {
    {".roomid@", word_unsigned_get<&TILE::roomid>, 0},
    {".destx@", word_unsigned_get<&TILE::destx>, 0},
    {".desty@", word_unsigned_get<&TILE::desty>, 0},
};

// --- prefabs

int pop_location(fs_system *sys) { return fs_pop_int(sys); }

// The script writes the location, then the width. A fresh random number is drawn on each call, so
// the same two arguments can give a different cabin.
void word_cabin(fs_system *sys) {
    forth_need(sys, 2);
    const int width = fs_pop_int(sys), location = pop_location(sys);
    mapgen_plot_cabin(mrand(), width, location);
}
void word_bunker(fs_system *sys) {
    forth_need(sys, 2);
    const int width = fs_pop_int(sys), location = pop_location(sys);
    mapgen_plot_bunker(mrand(), width, location);
}
// The script writes location, flags, width. Unlike house2 and house3, this one passes no random
// number to its plotting function.
void word_house1(fs_system *sys) {
    forth_need(sys, 3);
    const int width = fs_pop_int(sys), flags = fs_pop_int(sys), location = pop_location(sys);
    mapgen_plot_house1(flags, width, location);
}
// house2 and house3 share this body, since their plotting functions take the same arguments in the
// same order.
template <void (*plot)(int, int, int, int)> void word_house(fs_system *sys) {
    forth_need(sys, 3);
    const int width = fs_pop_int(sys), flags = fs_pop_int(sys), location = pop_location(sys);
    plot(mrand(), flags, width, location);
}
void word_yallmart(fs_system *sys) {
    forth_need(sys, 3);
    // The script writes location, stretch, n.
    const int n = fs_pop_int(sys), stretch = fs_pop_int(sys), location = pop_location(sys);
    mapgen_plot_yallmart(mrand(), n, stretch, location);
}
void word_add_gasbar(fs_system *sys) {
    forth_need(sys, 2);
    // At x = -3 the columns run from -3 to 0, so one of them still lies on the map; at -4 they
    // would end at -1.
    const int y = fs_pop_int(sys), x = fs_pop_int(sys);
    // Its 4 by 4 tiles run right and down from (x, y): at least one must be on the map.
    if (x < -3 || y < -3 || x >= map_tiles_w() || y >= map_tiles_h()) {
        script_abort("add-gasbar: tile %d %d is off the %d by %d map\n", x, y, map_tiles_w(), map_tiles_h());
        return;
    }
    mapgen_add_gasbar(x, y);
}

// Names a sheet without giving its sprite id. The plans table is fixed at compile time while the
// sheet bases are variables, so make_plan turns the name into an id when a building is plotted.
enum Base { DEFAULT_BASE, BUILDING, CAROLINA, FLORIDA, GENERIC, MISC };
// One row describes how a building differs from the defaults that mapgen_building_start sets up.
struct Plan {
    Base base;
    int offset, variants, paired, gable;
    const char *plan;  // null: the default plan
    bool shop;         // the second and third spare bytes are 0
};
constexpr const char *city_plan = "...............GGG....GGG..................D......D.....";
// The position of a row is its identity: word_facade<0> to word_facade<8> and the two farm
// constants below index this table. A row put in the middle shifts every later building, so new
// rows go at the end or the numbers in prefab_words and PLAN_BARN and PLAN_FARMHOUSE must change
// with it.
constexpr Plan plans[] = {
    /* building     */ {DEFAULT_BASE, 0, 4, 0, 1, nullptr, false},
    /* building2    */ {BUILDING, 7 * 2 * 14, 2, 1, 0, "....................................D......D.....", false},
    /* cbuilding    */ {CAROLINA, 0, 4, 1, 0, city_plan, false},
    /* cbuilding2   */ {CAROLINA, 224, 2, 1, 0, city_plan, false},
    /* fbuilding    */ {FLORIDA, 0, 6, 1, 1, city_plan, false},
    /* fbuilding2   */ {FLORIDA, 336, 6, 1, 0, "...........................................D......D.....", false},
    /* shop         */ {GENERIC, 0, 6, 1, 0, "......................D......D.....", true},
    /* shop2        */ {GENERIC, 210, 4, 1, 1, "...............GGG....D......D.....", true},
    /* shop2nogable */ {GENERIC, 210, 4, 1, 0, "...............XXX....D......D.....", true},
    /* barn         */ {MISC, 0, 1, 0, 0, "  xxx  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxDxxxxxxDxxx", true},
    /* farmhouse    */ {MISC, 7, 1, 0, 0, "  xxx  xxxxxxxxxxxxxxxxxxxxxxxxxxxxxDx.x.xxDx.x.x", true},
};
enum { PLAN_BARN = 9, PLAN_FARMHOUSE = 10 };

// Starts from the default plan and then overrides it from the row. For building2, row 1, the sheet
// base becomes building_tiles_base_id + 196, since 7 * 2 * 14 is 196, with 2 variants, paired set
// and no gable. The defaults have to be filled in first, because the steps after it read or keep
// some of them.
BUILDING_PLAN make_plan(int which) {
    BUILDING_PLAN p;
    mapgen_building_start(&p);
    const Plan &d = plans[which];
    // Begins with the default base, so a DEFAULT_BASE row keeps it and only adds its offset.
    int base = p.sheet_base;
    switch (d.base) {
    case DEFAULT_BASE: break;
    case BUILDING: base = building_tiles_base_id; break;
    case CAROLINA: base = city_carolina_tiles_base_id; break;
    case FLORIDA: base = city_florida_tiles_base_id; break;
    case GENERIC: base = city_generic_tiles_base_id; break;
    case MISC: base = building_misc_tiles_base_id; break;
    }
    p.sheet_base = base + d.offset;
    p.variants = d.variants;
    p.paired = d.paired;
    p.gable = d.gable;
    if (d.plan) p.plan = d.plan;
    if (d.shop) p.unused[1] = p.unused[2] = 0;
    return p;
}
template <int which> void word_facade(fs_system *sys) {
    forth_need(sys, 4);
    // The script writes location, variant, width, floors, so the floors come off first.
    const int floors = fs_pop_int(sys), width = fs_pop_int(sys), variant = fs_pop_int(sys);
    const int location = pop_location(sys);
    const BUILDING_PLAN p = make_plan(which);
    mapgen_plot_building(&p, variant, width, floors, location);
}
// The farm buildings take nothing but a location. Their variant is 0, the only one since both rows
// list a single variant, their width is 7 and their floor count is 0.
template <int which> void word_farm(fs_system *sys) {
    const int location = pop_location(sys);
    const BUILDING_PLAN p = make_plan(which);
    mapgen_plot_building(&p, 0, 7, 0, location);
}

const fs_func_row prefab_words[] = {
    {"cabin", word_cabin, 0},
    {"bunker", word_bunker, 0},
    {"house1", word_house1, 0},
    {"house2", word_house<mapgen_plot_house2>, 0},
    {"house3", word_house<mapgen_plot_house3>, 0},
    {"yallmart", word_yallmart, 0},
    {"add-gasbar", word_add_gasbar, 0},
    {"barn", word_farm<PLAN_BARN>, 0},
    {"farmhouse", word_farm<PLAN_FARMHOUSE>, 0},
    {"building", word_facade<0>, 0},
    {"building2", word_facade<1>, 0},
    {"cbuilding", word_facade<2>, 0},
    {"cbuilding2", word_facade<3>, 0},
    {"fbuilding", word_facade<4>, 0},
    {"fbuilding2", word_facade<5>, 0},
    {"shop", word_facade<6>, 0},
    {"shop2", word_facade<7>, 0},
    {"shop2nogable", word_facade<8>, 0},
};
static_assert(std::size(prefab_words) == 18);

}  // namespace

void script_map(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_map");
    // Opens the map vocabulary, which keeps short names such as w, h, init and select from hiding
    // general words. It stays open until the last brace below.
    script_do("voc{ map");
    fs_register_ints(sys, constants);
    fs_register_funcs(sys, words);
    script_reg_accessors(accessors, std::size(accessors), FORTH_USERTYPE_TILE);
    // Map ids and link destinations read back unsigned (the later words hide
    // the accessors'); writes keep the low byte.
    fs_register_funcs(sys, unsigned_getters);
    // Opened while map is still open, so prefab sits inside it. The two closing braces end prefab
    // first and then map; with one missing, the registrars that run after this would add their
    // words in the wrong vocabulary.
    script_do("voc{ prefab");
    fs_register_funcs(sys, prefab_words);
    script_do("}");
    script_do("}");
}
