/*
 * Keeps the table of tile kinds and answers the action codes sent to a tile, such as draw, solid,
 * moved onto, use and door state. A request enters through tile_action_ex, goes to the kind's
 * handler if the table has one, and ends in tile_action_default for whatever the handler leaves
 * alone. The unit of x and y depends on the code: the solid test of a door takes pixels, a door
 * state change takes tiles. Handlers that plot a layer themselves return 1, while the default draw
 * only transforms the shared turtle pen and returns 0. tiledef_init must fill the table before the
 * first dispatch; tiledef_update then moves the scrolling sprites by the game tick.
 */
#include "src/tiledef.h"
#include "src/game_fx.h"

#include <cmath>
#include <cstring>

#include "framework/core/glyphs.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/humans.h"
#include "src/console.h"
#include "src/lighting.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/mapgen.h"
#include "src/thing.h"

// Used before their definitions below.
static VEC2 tile_edge_dir(const TILE *tile);

// Indexed by tile kind. An entry without an action is served by tile_action_default, and kinds
// with no row stay zeroed with .defined at 0.
TILEDEF tile_info_[TILE_COUNT];

namespace {
constexpr int SCROLL_SLOTS = 8;
// One slot belongs to one scrolled sprite: the backup is taken on first use and kept until
// tiledef_init, so two sprites must not share a slot.
struct ScrollSlot {
    bool used;
    SPRITE backup;  // the sprite as loaded, before any scrolling
};
ScrollSlot scroll_slots[SCROLL_SLOTS];

// Edge vectors by EDGE_ value.
constexpr float edge_dirs[4][2] = {{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}};

// Guards each index into .layers that comes from an argument or from a tile's .info.
int layer_ok(int n) { return n >= 0 && n < LAYER_COUNT; }
// Converts only, with no division by 16, so it is for codes whose x and y are already in tiles.
// Pixel positions are divided first, as link_moved_onto does.
int tile_x(float x) { return sat_i32(x); }

int32_t action_door(TILE *tile, int32_t code, float x, float y, int32_t arg);
int32_t action_link(TILE *tile, int32_t code, float x, float y, int32_t arg);

// --- drawing

// Cosmetic draws take their numbers from here, never from the global
// generator: whether a frame is drawn must not change the game.
uint32_t draw_seed = 0x2545f491u;

SPRITE *shell_sprite(int32_t id) { return sprite_get(sprites_base_id + id); }

// The layer's sprite at the pen, lit as that layer.
void plot_layer(TILE *tile, float x, float y, int layer, int32_t extra) {
    // .spritebits selects a variant next to the layer's base sprite, as door_set_state does, and
    // extra steps further from there. No offset, mirror or turn is applied here.
    const TILE_LAYER &l = tile->layers[layer];
    SPRITE_QUAD *quad = main_sprite_batch_plot(shell_sprite(l.spriteid + l.spritebits + extra), 0, 0);
    map_do_tile_lighting(tile, x, y, layer, quad);
}

int32_t action_stairs(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code != TILE_ACTION_DRAW || !layer_ok(arg)) return tile_action_default(tile, code, x, y, arg);
    plot_layer(tile, x, y, arg, 0);
    return 1;
}

int32_t action_shelf(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code != TILE_ACTION_DRAW || !layer_ok(arg)) return tile_action_default(tile, code, x, y, arg);
    plot_layer(tile, x, y, arg, 0);
    // The loot on the shelf is the sprite 16 further on.
    if (arg == LAYER_WALLTOP && tile->item.lootid != 0) plot_layer(tile, x, y, LAYER_WALLTOP, 16);
    return 1;
}

// One part of a sign: a solid block stretched to the sign's width in pixels,
// whatever the block's own width in the font, in a colour.
void sign_block(TILE *tile, float x, float y, float width, float height, const float *clr, int glow) {
    const TURTLE saved = turtle;
    SPRITE *block = sprite_get(glyphs_base_id + 16);
    // The fallback of 8 keeps the division below from meeting a zero width. With a block 8 wide, a
    // width of 46 gives a scale of 5.75.
    const double block_w = block->w > 0 ? block->w : 8.0;
    turtle_set_scale(turtle.scalex * width / block_w, turtle.scaley * height);
    turtle.r *= clr[0];
    turtle.g *= clr[1];
    turtle.b *= clr[2];
    SPRITE_QUAD *quad = main_sprite_batch_plot(block, 0, 0);
    // A glowing sign skips the tile lighting and keeps its full colour in the dark.
    if (!glow) map_do_tile_lighting_ex(tile, x, y, LAYER_FINAL, quad, 16.0f, 16.0f);
    turtle = saved;
}

int32_t action_shop_sign(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code != TILE_ACTION_DRAW || arg != LAYER_FINAL) return tile_action_default(tile, code, x, y, arg);
    const LOCATION *loc = mapgen_location(tile->sign_location);
    if (!loc) return tile_action_default(tile, code, x, y, arg);
    const TURTLE saved = turtle;
    turtle_trans((loc->sign_flags & 1) ? 0.0 : -8.0, -7.0);
    // The border goes first and the background over it, 2 pixels narrower and a little lower, so
    // that a rim stays visible. With .info at 40 the two are 48 and 46 wide.
    sign_block(tile, x, y, tile->info + 8.0f, 1.625f, loc->sign_border, loc->sign_glow);
    sign_block(tile, x, y, tile->info + 6.0f, 1.375f, loc->sign_bg, loc->sign_glow);
    // A script may have filled the whole text field.
    char text[LOCATION_SIGN_TEXT + 1];
    std::memcpy(text, loc->sign_text, LOCATION_SIGN_TEXT);
    text[LOCATION_SIGN_TEXT] = 0;
    const TURTLE before_text = turtle;
    turtle.r *= loc->sign_fg[0];
    turtle.g *= loc->sign_fg[1];
    turtle.b *= loc->sign_fg[2];
    plot_text_noshadow(text, GLYPHS_CENTRE);  // on the board's middle, as the board is
    turtle = before_text;
    turtle = saved;
    return 1;
}

// Wreckage layers are drawn with twice their offset and unmirrored: the pen
// takes the offset and the mirror once here, and the default applies both again.
int32_t action_wreckage(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (code == TILE_ACTION_DRAW && layer_ok(arg)) {
        const TILE_LAYER &l = tile->layers[arg];
        turtle_trans(l.offx, -l.offy);
        turtle_set_scalex(turtle.scalex * (l.flipx ? -1.0 : 1.0));
    }
    return tile_action_default(tile, code, x, y, arg);
}

// --- doors

int32_t door_set_state(TILE *tile, float x, float y, int32_t state) {
    // x and y are tiles here. Without a tile above, the door is left untouched and 0 is returned.
    TILE *above = map_tile(tile_x(x), tile_x(y) - 1);
    if (!above) return 0;
    // .info names the layer holding the door sprite; a value that is no layer changes no sprite.
    const int n = tile->info;
    if (layer_ok(n)) {
        // A door two tiles high keeps its sprites in step: the upper half gets variant 2 and this
        // one variant 0, both in the layer this tile's .info names. A single door tile gets
        // variant 3.
        if (above->id == TILE_DOOR) {
            above->layers[n].spritebits = 2;
            tile->layers[n].spritebits = 0;
        } else {
            tile->layers[n].spritebits = 3;
        }
    }
    tile->state = static_cast<int8_t>(state);
    // A new state ends any shaking still under way in link_door_draw.
    tile->door_shake = 0;
    return 1;
}

int32_t action_door(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    switch (code) {
    // x and y are pixels here, so 16 less is one tile up: y 40 in row 2 looks at y 24 in row 1.
    case TILE_ACTION_SOLID: {
        // Passable only below another tile.
        const TILE *above = map_coord_tile(x, y - 16.0f);
        if (!above || above->id == TILE_NONE) return 1;
        return tile_action_default(tile, code, x, y, arg);
    }
    case TILE_ACTION_DOOR_STATE: return door_set_state(tile, x, y, arg);
    default: return tile_action_default(tile, code, x, y, arg);
    }
}

// --- links

int32_t link_moved_onto(TILE *tile, float x, float y, int32_t arg) {
    THING *t = arg ? thing_get_valid(arg) : nullptr;
    if (t) {
        // The edge vector has one non-zero axis, so only movement along that axis counts. For the
        // top edge, 0 and -1, a .move_dir.y of -0.5 gives 0.5 and passes; moving down gives a
        // negative product and does not.
        const VEC2 d = tile_edge_dir(tile);
        // Toward the edge, and not just arrived through the far side.
        if ((d.x * t->move_dir.x > 0.001f || d.y * t->move_dir.y > 0.001f) && t->fade == 0)
            return game_follow_link(t, tile, sat_i32(x / 16.0f), sat_i32(y / 16.0f));
    }
    return tile_action_default(tile, TILE_ACTION_MOVED_ONTO, x, y, arg);
}

int32_t link_shatter(TILE *tile, float x, float y) {
    if (!layer_ok(tile->info)) return 1;
    // The sprite after the layer's own, the same step link_door_draw takes for a closed leaf.
    const int32_t sprite = tile->layers[tile->info].spriteid + 1;
    const VEC2 d = tile_edge_dir(tile);
    // The centre of the neighbouring tile on the side away from the edge. For tile x 5 with a
    // right edge: 5 * 16 + 8 - 16 = 72, the middle of tile 4.
    const float px = tile_x(x) * 16.0f + 8.0f - 16.0f * d.x;
    const float py = tile_x(y) * 16.0f + 8.0f - 16.0f * d.y;
    // Pieces fly away from the edge. Both axes take a random number although one is multiplied by
    // 0, so the count drawn is the same for every edge.
    const float vx = -frnd(0.5f, 1.0f) * d.x;
    const float vy = -frnd(0.5f, 1.0f) * d.y;
    const float angle = frnd(0.0f, 360.0f);
    game_bits_from_spriteid(sprite, px, py, vx, vy, 8, 0.5f, angle);
    game_shatter_spriteid(sprite, px, py, vx, vy, 0, 1.0f, 1.0f, 1.0f, 1.0f);
    return 1;
}

int32_t action_link(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    switch (code) {
    // Solid for everything, whatever the kind's mask says; crossing is left to the moved-onto
    // action.
    case TILE_ACTION_SOLID: return 1;
    case TILE_ACTION_MOVED_ONTO: return link_moved_onto(tile, x, y, arg);
    case TILE_ACTION_SHATTER: return link_shatter(tile, x, y);
    default: return tile_action_default(tile, code, x, y, arg);
    }
}

// A closed door draws its leaf (shaking after a bang), then its marker: an
// exit arrow, nothing for a room already entered, else a slow pulse.
int32_t link_door_draw(TILE *tile, float x, float y, int32_t layer) {
    if (layer == LAYER_FLOOR || !layer_ok(layer)) return tile_action_default(tile, TILE_ACTION_DRAW, x, y, layer);
    plot_layer(tile, x, y, layer, 0);
    const VEC2 d = tile_edge_dir(tile);
    if (tile->state > 0) {
        if (tile->door_shake) {
            // The sine takes degrees, so six counts of .door_shake make one swing of 2 pixels
            // either way along the edge's axis. Count 1 gives sin 60, about 1.7 pixels. The shift
            // stays on the pen, so a marker drawn afterwards moves with the leaf.
            const double k = sine_lookup(tile->door_shake * 60.0);
            turtle_trans(-2.0 * d.x * k, 2.0 * d.y * k);
        }
        plot_layer(tile, x, y, layer, 1);
    }
    // Destination 0, 0 stands for none, so a link cannot lead to that tile.
    const bool has_dest = tile->destx != 0 || tile->desty != 0;
    if (has_dest && tile->roomid == 0 && tile->edge != 0) {
        turtle_move(16);
        game_set_turtle_lighting_for_pos_ex(x, y, 0, 0);
        main_sprite_batch_plot(sprite_get(particles_base_id + 114), 0, 0);
        return 1;
    }
    if (has_dest && tile->roomid != 0) {
        const ROOM *room = mapgen_room(tile->roomid);
        if (room && room->arrivals > 0) return 1;
    }
    // Three degrees a tick make a pulse last 120 ticks. Each tile further along x or y runs 15
    // degrees, or 5 ticks, ahead, so neighbouring doors do not flash together.
    const double angle = std::fmod((static_cast<double>(x) + y) * 15.0 + 3.0 * static_cast<double>(zov_ticks), 360.0);
    const double v = 0.5 + 0.5 * sine_lookup(angle);
    // Squared below, this is v to the power 102, which leaves a short flash: v 0.99 still gives
    // about 0.36, v 0.9 almost nothing.
    const double p = std::pow(v, 51.0);
    const float a = static_cast<float>(p * p);
    const TURTLE saved = turtle;
    game_set_turtle_lighting_for_pos_ex(x, y, 0, 0.5f);
    turtle.g *= a;
    turtle.b *= 0.8f * a;
    turtle.r *= 0.4f * a;
    turtle_set_scale(turtle.scalex * rndsign_ex(&draw_seed), turtle.scaley * rndsign_ex(&draw_seed));
    main_sprite_batch_plot(sprite_get(particles_base_id + 55), 0, 1);
    turtle = saved;
    return 1;
}

int32_t action_link_door(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    switch (code) {
    case TILE_ACTION_DRAW: return link_door_draw(tile, x, y, arg);
    case TILE_ACTION_SOLID: {
        // Things cross link doors by following the link, not by walking through;
        // only a carried item passes, and only while the door is open.
        if (arg == 0) return 1;
        const THING *t = thing_get_valid(arg);
        // An id that no longer names a valid thing is not blocked, unlike the argument 0 above,
        // which asks for nobody in particular.
        if (!t) return 0;
        if (t->typeid_ != THING_ITEM || t->carrierid == 0) return 1;
        // A state above 0 is closed, so this answers solid for a closed door and passable
        // otherwise.
        return tile->state > 0;
    }
    case TILE_ACTION_MOVED_ONTO:
        if (tile->state == 1) return 0;  // a closed door is not followed
        return link_moved_onto(tile, x, y, arg);
    case TILE_ACTION_CAN_USE:
        if (tile->tile_cyoa) return 1;
        // The order matters: a dialog tile is usable on any map and in any state, and on map 0 the
        // default decides before the door's own state and destination are looked at.
        if (map_selected() == 0) return tile_action_default(tile, code, x, y, arg);
        if (tile->state < 0) return 0;
        if (tile->destx == 0 && tile->desty == 0) return 1;
        return tile->roomid != 0;  // a door out of the building is walked through, not used
    case TILE_ACTION_USE:
        if (tile->tile_cyoa) return tile_action_default(tile, code, x, y, arg);
        return human_use_door(thing_get_active(arg), tile, tile_x(x), tile_x(y));
    case TILE_ACTION_DOOR_STATE: return door_set_state(tile, x, y, arg);
    // Falls back to the plain link, not straight to the default, so that shattering works for
    // doors too.
    default: return action_link(tile, code, x, y, arg);
    }
}

// A mask of 0 does not make a kind passable by itself: it is only the default's answer to the
// solid test, and an action may override it, as the links do.
struct KindRow {
    int kind;
    const char *name;
    int32_t mask;
    uint8_t nospawn;
    int32_t group_flag;
    TILE_ACTION_FN action;
};
// Kind 7 is never set up.
constexpr KindRow kind_rows[] = {
    {TILE_NONE, "TILE_NONE", 7, 1, 0, nullptr},
    {TILE_FLOOR, "TILE_FLOOR", 0, 0, 0, nullptr},
    {TILE_STREET, "TILE_STREET", 0, 0, 0, nullptr},
    {TILE_SIDEWALK, "TILE_SIDEWALK", 0, 0, 0, nullptr},
    {TILE_LOT, "TILE_LOT", 0, 0, 0, nullptr},
    {TILE_DEEP_WATER, "TILE_DEEP_WATER", 0, 1, 0, nullptr},
    {TILE_DOOR, "TILE_DOOR", 0, 1, 0, action_door},
    {TILE_STAIRS, "TILE_STAIRS", 0, 0, 0, action_stairs},
    {TILE_WALLTOP, "TILE_WALLTOP", 1, 1, 1, nullptr},
    {TILE_BLOCK, "TILE_BLOCK", 7, 1, 0, nullptr},
    {TILE_BLOCK_FLOOR, "TILE_BLOCK_FLOOR", 1, 1, 0, nullptr},
    {TILE_WRECKAGE, "TILE_WRECKAGE", 7, 1, 0, action_wreckage},
    {TILE_SHELF, "TILE_SHELF", 7, 1, 1, action_shelf},
    {TILE_SHOP_SIGN, "TILE_SHOP_SIGN", 7, 1, 0, action_shop_sign},
    {TILE_LINK, "TILE_LINK", 0, 1, 0, action_link},
    {TILE_LINK_DOOR, "TILE_LINK_DOOR", 0, 1, 0, action_link_door},
};
}  // namespace

// --- table

void tiledef_init() {
    std::memset(static_cast<void *>(tile_info_), 0, sizeof tile_info_);
    // The next scroll call takes a new backup from the sprite as it stands then, so the sprites
    // must be back in their loaded state by that time.
    for (ScrollSlot &s : scroll_slots) s.used = false;
    draw_seed = 0x2545f491u;
    for (const KindRow &r : kind_rows) {
        TILEDEF &d = tile_info_[r.kind];
        d.tile.id = static_cast<int8_t>(r.kind);
        // The default draw turns a layer by .rot only while .quadlight is 15.
        for (TILE_LAYER &l : d.tile.layers) l.quadlight = 15;
        d.name = r.name;
        d.collision_mask = r.mask;
        d.group_id = 0;
        d.group_flag = r.group_flag;
        d.nospawn = r.nospawn;
        d.r = d.g = d.b = 1.0f;
        d.action = r.action;
        d.defined = 1;
    }
}

// --- actions

int32_t tile_action_ex(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (!tile) return 0;
    // Handlers pass unhandled codes to tile_action_default directly; calling back in here would
    // find the same handler again and never end.
    TILE_ACTION_FN fn = tiledef_of(tile)->action;
    return fn ? fn(tile, code, x, y, arg) : tile_action_default(tile, code, x, y, arg);
}

int32_t tile_action(TILE *tile, int32_t code) { return tile_action_ex(tile, code, 0.0f, 0.0f, 0); }

// Asks for no particular thing, so a link door answers solid even when it is open.
int32_t tile_collides(TILE *tile) { return tile_action(tile, TILE_ACTION_SOLID); }

int32_t tile_action_default(TILE *tile, int32_t code, float x, float y, int32_t arg) {
    if (!tile) return 0;
    switch (code) {
    case TILE_ACTION_DRAW: {
        if (!layer_ok(arg)) return 0;
        const TILE_LAYER &l = tile->layers[arg];
        turtle_trans(l.offx, -l.offy);
        if (l.flipx) turtle_set_scalex(-turtle.scalex);
        // .rot counts quarter turns: 3 turns the pen by 270 degrees.
        if (l.quadlight == 15 && l.rot != 0) turtle_turn(l.rot * 90.0);
        return 0;
    }
    case TILE_ACTION_SOLID: return tiledef_of(tile)->collision_mask;
    case TILE_ACTION_CAN_USE: {
        // For the use codes arg is the user's id; without an active user the tile cannot be used.
        const THING *user = thing_get_active(arg);
        if (!user) return 0;
        if (tile->tile_events) return 1;
        if (tile->tile_cyoa) return user == player_get();
        return 0;
    }
    case TILE_ACTION_USE: {
        THING *user = thing_get_active(arg);
        if (tile->tile_cyoa) {
            // Only the leader may run the tile's dialog.
            if (!user || user != player_get()) return 0;
            game_tile_cyoa(tile_x(x), tile_x(y));
            return 1;
        }
        if (tile->tile_events) {
            game_tile_event(tile_x(x), tile_x(y), user, 4);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// --- water and helpers

void tile_scroll_ex(int slot, int spriteid, float dx, float dy) {
    slot = slot < 0 ? 0 : slot >= SCROLL_SLOTS ? SCROLL_SLOTS - 1 : slot;
    SPRITE *s = sprite_get(spriteid);
    ScrollSlot &b = scroll_slots[slot];
    if (!b.used) {
        b.backup = *s;
        b.used = true;
    }
    // The visible window is half the image each way, so a 32-pixel image shows 16 pixels and
    // leaves 16 to scroll through.
    const int w = b.backup.w / 2, h = b.backup.h / 2;
    s->w = static_cast<int16_t>(w);
    s->h = static_cast<int16_t>(h);
    // The half-size window wraps around inside the full image.
    auto shift = [](float d, int size) {
        if (size <= 0) return 0;
        // Subtracting the floor wraps negative shifts as well: -3 in a size of 16 gives -0.1875 +
        // 1 = 0.8125, which is 13. The result stays below the size, so the window never leaves the
        // image.
        const double q = static_cast<double>(d) / size;
        return sat_i32(size * (q - std::floor(q)));
    };
    // Counted from the backup, not from the sprite's present position, so repeated calls do not
    // add up.
    s->x = static_cast<int16_t>(b.backup.x + shift(dx, w));
    s->y = static_cast<int16_t>(b.backup.y + shift(dy, h));
}

void tiledef_update() {
    const int64_t t = game_ticks;
    const int base = particles32_base_id + 16;
    // Slides 3 pixels every 10 ticks and sways up to 6.5 pixels over 360 ticks. At tick 10 the x
    // shift is -3, which wraps to 13.
    tile_scroll_ex(0, base, static_cast<float>(-((3 * t / 10) % 16)), 6.5f * sine_lookup(static_cast<double>(t)));
    tile_scroll_ex(1, base + 1, static_cast<float>(-((t / 2) % 16)), static_cast<float>(6 * (t / 8)));
    // The vertical shift jumps 5 pixels every 8 ticks; tile_scroll_ex wraps the growing values.
    tile_scroll_ex(2, base + 2, static_cast<float>(-(t / 4)), static_cast<float>(5 * (t / 8)));
}

float tile_wrap(float coordinate, float size) {
    // Truncates toward zero, so the result keeps the coordinate's sign: with size 16, 37.5 gives
    // 5.5 and -20.5 gives -4.5, not 11.5.
    return coordinate - size * std::trunc(std::trunc(coordinate) / size);
}

// Unit vector of the tile's edge.
static VEC2 tile_edge_dir(const TILE *tile) {
    // The mask keeps the index within the four vectors whatever .edge holds.
    const float *d = edge_dirs[tile->edge & 3];
    return VEC2{d[0], d[1]};
}
