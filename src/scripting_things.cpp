/*
 * Gives scripts their words for things: creating, moving, searching, fighting, reporting and
 * reading or writing fields. A typical word pops its THING with script_thing_pop, which swaps an
 * invalid one for the dummy thing with a warning, then pops its other operands from the top down
 * and calls the engine. Plain fields need no code of their own: script_things hands a table of
 * offsets to the accessor maker, and only .fx has a hand-written pair. The words share last_thing
 * and the map anchor, so the place where spawn puts an item depends on the anchor set before it.
 * forth_need comes ahead of the pops in words that take several values.
 */
#include "src/scripting_things.h"
#include "src/game_fx.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cmath>
#include <iterator>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/main.h"
#include "src/scripting_mapgen.h"
#include "src/main_services.h"
#include "src/thing_move.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/zombies.h"
#include "src/items.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/team.h"
#include "src/tiledef.h"
#include "framework/core/rnd.h"

namespace {

// word_anchor_set writes this size and its half as plain 16 and 8, so a change here has to be made
// there too.
constexpr float TILE_PIXELS = 16.0f;
constexpr int32_t USER_EFFECT = 3;  // SYNTH_EFFECT_STATE values

THING *pop(fs_system *sys) { return script_thing_pop(sys); }
float popf(fs_system *sys) { return static_cast<float>(fs_pop_float(sys)); }
void pushf(fs_system *sys, float x) { fs_push_float(sys, static_cast<double>(x)); }
void push_thing(fs_system *sys, THING *t) { fs_push_user(sys, t, FORTH_USERTYPE_THING); }
CHARACTER *chara_of(const THING *t) { return chara_get_safe(t->charid); }

// --- creation, identity and selection

// A new plain item at the anchor; with the table full nothing happens and
// last_thing keeps what it held.
void word_spawn(fs_system *) {
    THING *keep = last_thing;
    THING *t = item_new(0);
    if (!t) {
        last_thing = keep;  // a failed thing_new clears it
        return;
    }
    last_thing = t;
    last_thingid = t->id;
    // The item lands on the anchor and on the map selected at this moment; its z stays as item_new
    // left it.
    t->pos.x = map_anchor.x;
    t->pos.y = map_anchor.y;
    t->mapid = static_cast<uint8_t>(map_selected());
    t->spriteid = static_cast<int16_t>(particles_base_id + 4);
}
void word_bullet(fs_system *sys) {
    THING *t = weapon_new_bullet();
    // Without a slot a null THING still goes up, so the caller's values stay where they were.
    if (!t) script_warning("Cannot allocate bullet!");
    push_thing(sys, t);
}
void word_blast(fs_system *sys) {
    THING *t = weapon_new_bullet();
    if (t) {
        // A blast begins as an ordinary bullet and is then turned into one by its fields: no
        // sprite and a hit radius of 50. When no slot is free the null is still pushed, as in
        // word_bullet.
        t->anim.counter = 1;
        t->hitcheck.rad = 50.0f;
        t->spriteid = 0;
        t->vel.y = 0.0f;
    } else {
        script_warning("Cannot allocate blast!");
    }
    push_thing(sys, t);
}
void word_last_thing(fs_system *sys) { push_thing(sys, last_thing); }
// An invalid value arrives here as the dummy thing, because pop swaps it, so last_thing is then
// the dummy. Both last-thing! and select run this.
void word_last_thing_set(fs_system *sys) { last_thing = pop(sys); }
void word_nth_thing(fs_system *sys) { push_thing(sys, thing_get_valid(fs_pop_int(sys))); }
void word_nth_free_thing(fs_system *sys) {
    THING *t = thing_get_valid(fs_pop_int(sys));
    // An id of 0 marks a slot that is not in use. The script gets the slot only in that case, and
    // null when a thing lives there or the number is not valid.
    push_thing(sys, t && t->id == 0 ? t : nullptr);
}
void word_thing_id(fs_system *sys) { fs_push_int(sys, thing_id(pop(sys))); }
void word_player(fs_system *sys) { push_thing(sys, leader_get()); }
void word_buddy(fs_system *sys) { push_thing(sys, game.players[1]); }
void word_list(fs_system *sys) {
    int32_t n = 0;
    // Ids start at 1, since 0 stands for no thing throughout these words.
    for (int32_t id = 1; id <= THING_ID_MAX; ++id) {
        if (THING *t = thing_get_active(id)) {
            thing_print_to_console(sys, t);
            ++n;
        }
    }
    fs_host_printf(sys, "\n\n%d total things ", n);
}
void word_as_human(fs_system *sys) { human_init(pop(sys)); }
void word_as_pickup(fs_system *sys) {
    THING *t = pop(sys);
    t->subtypeid = ITEM_PICKUP;
    t->no_hit = 1;
    t->no_do_damage = 1;
    t->walkover = 1;
    t->mass = 0.1f;
    t->rad.z = 2.0f;
}
void word_as_weapon(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // The cast keeps sixteen bits and makes the number unsigned, so one upper bound is test
    // enough: -1 turns into 65535. Larger numbers wrap first, and 65539 is taken as 3.
    uint32_t id = static_cast<uint16_t>(fs_pop_int(sys));
    if (id >= static_cast<uint32_t>(WEAPON_COUNT)) {
        // No such record: reading it would leave the weapon table.
        defer_err_bleep();
        script_abort("bad weapon id #%u\n", id);
        return;
    }
    weapon_setup_new(t, static_cast<int>(id));
}
void word_container(fs_system *sys) {
    THING *t = pop(sys);
    // A thing that already has an amount is left as it is, so running the word twice has the
    // effect of running it once.
    if (t->amount != 0) return;
    t->loot = 1;
    t->amount = 1;
}

// --- position, movement and shape

void word_tile_size(fs_system *sys) { pushf(sys, TILE_PIXELS); }
void word_anchor_set(fs_system *sys) {
    forth_need(sys, 2);
    int32_t ty = fs_pop_int(sys), tx = fs_pop_int(sys);
    // The anchor is the centre of the tile: tile 3, 2 gives 56, 40. The sum is done in 64 bits
    // because a large tile number times 16 can overflow 32.
    map_anchor.x = static_cast<float>(static_cast<int64_t>(tx) * 16 + 8);
    map_anchor.y = static_cast<float>(static_cast<int64_t>(ty) * 16 + 8);
}
void word_anchor(fs_system *sys) {
    pushf(sys, map_anchor.x);
    pushf(sys, map_anchor.y);
}
// Pushes x first, so the last component ends on top. word_set_xyz pops in the opposite order, and
// a vector read by one can be written back by the other once a thing is put on top.
void push_xyz(fs_system *sys, const THING_XYZ &v, bool z) {
    pushf(sys, v.x);
    pushf(sys, v.y);
    if (z) pushf(sys, v.z);
}
void word_pos(fs_system *sys) { push_xyz(sys, pop(sys)->pos, false); }
void word_pos3(fs_system *sys) { push_xyz(sys, pop(sys)->pos, true); }
void word_vel(fs_system *sys) { push_xyz(sys, pop(sys)->vel, false); }
void word_vel3(fs_system *sys) { push_xyz(sys, pop(sys)->vel, true); }
template <THING_XYZ THING::*field, bool z> void word_set_xyz(fs_system *sys) {
    // The count includes the thing: ( x y thing -- ) needs three values and the form with z needs
    // four.
    forth_need(sys, z ? 4 : 3);
    THING *t = pop(sys);
    // Without z nothing is popped for it and the old z stays in the field; the 0 here is not
    // stored.
    float vz = z ? popf(sys) : 0.0f;
    float vy = popf(sys), vx = popf(sys);
    THING_XYZ &v = t->*field;
    v.x = vx;
    v.y = vy;
    if (z) v.z = vz;
}
void word_tpos(fs_system *sys) {
    THING *t = pop(sys);
    // Tile positions keep their fraction: x = 56 reads as 3.5, the middle of tile 3. The setters
    // multiply by the same 16, so storing 3 gives 48, the tile's left edge and not its centre.
    pushf(sys, t->pos.x / TILE_PIXELS);
    pushf(sys, t->pos.y / TILE_PIXELS);
}
void word_tpos_x(fs_system *sys) { pushf(sys, pop(sys)->pos.x / TILE_PIXELS); }
void word_tpos_y(fs_system *sys) { pushf(sys, pop(sys)->pos.y / TILE_PIXELS); }
void word_tpos_x_set(fs_system *sys) {
    forth_need(sys, 2);
    // Stack order is ( x thing -- ): the thing is on top and has to come off before the number.
    THING *t = pop(sys);
    t->pos.x = popf(sys) * TILE_PIXELS;
}
void word_tpos_y_set(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    t->pos.y = popf(sys) * TILE_PIXELS;
}
void word_jumpx(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // Adds to the position directly, with no test of what is there. The slide words pass their
    // distance to thing_slide instead.
    t->pos.x += popf(sys) * TILE_PIXELS;
}
void word_jumpy(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    t->pos.y += popf(sys) * TILE_PIXELS;
}
void word_jump(fs_system *sys) {
    forth_need(sys, 3);
    THING *t = pop(sys);
    // Written as ( dx dy thing -- ), so dy comes off before dx.
    float dy = popf(sys), dx = popf(sys);
    t->pos.y += dy * TILE_PIXELS;
    t->pos.x += dx * TILE_PIXELS;
}
void word_slidex(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    thing_slide(t, popf(sys) * TILE_PIXELS, 0.0f);
}
void word_slidey(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    thing_slide(t, 0.0f, popf(sys) * TILE_PIXELS);
}
void word_slide(fs_system *sys) {
    forth_need(sys, 3);
    THING *t = pop(sys);
    const float dy = popf(sys), dx = popf(sys);
    // The vertical distance loses its fraction towards zero and the horizontal one keeps it: 0.3
    // tiles both ways is 4.8 pixels across and 4 down.
    thing_slide(t, dx * TILE_PIXELS, std::trunc(dy * TILE_PIXELS));
}
void word_drift(fs_system *sys) { thing_drift(pop(sys)); }

// A random free spot: anywhere on the map for a negative range, else within
// range tiles of where the thing is; 50 tries, then it stays put.
void scatter(THING *t, float rx, float ry) {
    // A slot with id 0 holds no thing, so there is nothing to move.
    if (!t || t->id == 0) return;
    // Must live until the loop is done: the map size and tile lookups below take no map argument
    // and have to answer for the thing's own map, whichever one was selected before.
    MapSelection sel(t->mapid);
    std::vector<THING *> others;
    for (int32_t id = 1; id <= THING_ID_MAX; ++id) {
        THING *o = thing_get_active(id);
        // Gathered once, so the tries below compare against this list and do not walk the whole
        // table up to 50 times. The thing itself is left out because it would overlap itself.
        if (o && o != t && o->mapid == t->mapid) others.push_back(o);
    }
    // Kept for two uses: the centre of a ranged try, and the place to go back to when a try fails.
    const float x0 = t->pos.x, y0 = t->pos.y;
    const int w = map_pixels_w(), h = map_pixels_h();
    for (int tries = 0; tries < 50; ++tries) {
        // Each axis picks its own mode. A negative range draws from the whole width less 16 pixels
        // at both ends; a range of 2 draws within 32 pixels either side of the start.
        const float x = rx < 0 ? static_cast<float>(rnd(16, w - 16)) : x0 + frnd(-1.0f, 1.0f) * rx * TILE_PIXELS;
        const float y = ry < 0 ? static_cast<float>(rnd(16, h - 16)) : y0 + frnd(-1.0f, 1.0f) * ry * TILE_PIXELS;
        TILE *tile = map_coord_tile(x, y);
        // Only the tile under the new point is tested here, before the thing moves. A point with
        // no tile, an empty tile or a colliding one uses up a try.
        if (!tile || tile->id == TILE_NONE || tile_collides(tile)) continue;
        // The overlap test takes the two things and no position, so the thing has to stand at the
        // new spot before it is compared.
        t->pos.x = x;
        t->pos.y = y;
        bool clear = true;
        for (THING *o : others)
            if (thing_is_overlap(t, o)) {
                clear = false;
                break;
            }
        if (clear) return;
        // Put back after every failed try, so when the last one fails the thing is where it
        // started.
        t->pos.x = x0;
        t->pos.y = y0;
    }
}
void word_scatter(fs_system *sys) { scatter(pop(sys), -1.0f, -1.0f); }
void word_scatterxy(fs_system *sys) {
    forth_need(sys, 3);
    THING *t = pop(sys);
    // The range for y is on top of the one for x: ( rx ry thing -- ).
    const float ry = popf(sys), rx = popf(sys);
    scatter(t, rx, ry);
}

// Things within r of a point, in a new stack value. The walk reaches as many
// buckets as r spans, so a large r finds what it covers.
struct PointSearch {
    // r2 is the radius squared, which spares the visitor a square root for each thing.
    float x, y, r2;
    bool zombies_only;
    std::vector<THING *> found;
};
int32_t point_search_visit(THING *t, void *data) {
    auto *s = static_cast<PointSearch *>(data);
    const float dx = t->pos.x - s->x, dy = t->pos.y - s->y;
    // The edge counts as inside: with a radius of 5, a thing 3 across and 4 down gives 9 + 16 = 25
    // and is found.
    if (dx * dx + dy * dy <= s->r2 && (!s->zombies_only || t->typeid_ == THING_ZOMBIE)) s->found.push_back(t);
    return 0;
}
void point_search(fs_system *sys, bool zombies_only) {
    forth_need(sys, 3);
    // The script writes x, y and then the radius, so the radius comes off first.
    const float r = popf(sys), y = popf(sys), x = popf(sys);
    PointSearch s{x, y, r * r, zombies_only, {}};
    // Rounds up to whole buckets and uses at least one; a radius of two and a half buckets reaches
    // 3. The sign is dropped because the squared radius ignores it too. An infinite or NaN radius
    // falls back to one bucket, since it gives no usable count.
    const float reach = std::isfinite(r) ? std::max(1.0f, std::ceil(std::fabs(r) / BUCKET_SIZE)) : 1.0f;
    // A centre that is not finite belongs to no bucket. The walk is skipped and the script still
    // receives a stack value, an empty one.
    if (std::isfinite(x) && std::isfinite(y)) foreach_active_thing_around_pos(x, y, reach, point_search_visit, &s);
    // Doubles from 16 until the results fit: 16 things keep 16, 17 need 32.
    int32_t capacity = 16;
    while (capacity < static_cast<int32_t>(s.found.size())) capacity *= 2;
    if (!fs_create_stack(sys, capacity)) return;
    for (THING *t : s.found) {
        push_thing(sys, t);
        // With the thing on top, the result stack lies at -2. The pop that follows takes the thing
        // off, so the next round finds the stack at the same depth.
        fs_stack_push(sys, -2);
        fs_pop(sys);
    }
}
void word_things_in_xyrad(fs_system *sys) { point_search(sys, false); }
void word_zombs_in_xyrad(fs_system *sys) { point_search(sys, true); }
void word_jump2leader(fs_system *sys) { human_jump_to_leader_room(pop(sys)); }
void word_tomap(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255. word_tomapxy does the same.
    int32_t map = fs_pop_int(sys) & 255;
    thing_switch_to_map_pos(t, map, -1, -1);
}
void word_tomapxy(fs_system *sys) {
    forth_need(sys, 4);
    THING *t = pop(sys);
    // Order on the stack is ( map x y thing -- ), so y comes off before x. Both may be fractions
    // in the script and are turned into whole numbers by sat_i32.
    int32_t y = sat_i32(fs_pop_float(sys)), x = sat_i32(fs_pop_float(sys));
    int32_t map = fs_pop_int(sys) & 255;
    thing_switch_to_map_pos(t, map, x, y);
}
void word_jump_human_room(fs_system *sys) {
    forth_need(sys, 2);
    // The thing to be moved is on top, and the human whose room it goes to lies beneath.
    THING *t = pop(sys);
    THING *human = pop(sys);
    thing_jump_to_human_room(t, human);
}
SPRITE *sprite_of(const THING *t) { return sprite_get(t->spriteid); }
void word_bbox(fs_system *sys) {
    THING *t = pop(sys);
    SPRITE *s = sprite_of(t);
    float hw = s->w * 0.5f, hh = s->h * 0.5f;
    // Works from half sizes: a 16 by 16 sprite has hw = hh = 8, which gives rad.x 8 and rad.y 6. A
    // low sprite still gets a rad.y of 4.
    t->rad.x = hw;
    t->rad.y = 0.75f * hh < 4.0f ? 4.0f : 0.75f * hh;
    float p = hw * hh;
    // Mass grows with the area and levels off below 20: for p = 64 it is 1280 / 264, about 4.8.
    // The test keeps the division away from a zero divisor.
    t->mass = p + 200.0f != 0.0f ? 20.0f * p / (p + 200.0f) : 0.0f;
}
void word_bcircle(fs_system *sys) {
    THING *t = pop(sys);
    SPRITE *s = sprite_of(t);
    // A quarter of the two half sizes added together: 16 by 16 gives (8 + 8) / 4 = 4. The mass
    // then follows r squared and levels off below 20, here 320 / 116, about 2.8.
    float r = (s->w * 0.5f + s->h * 0.5f) / 4.0f;
    t->rad.x = r;
    // Clears the second radius, which word_bbox keeps at 4 or more, so a shape left by an earlier
    // .bbox does not linger.
    t->rad.y = 0.0f;
    t->mass = 20.0f * r * r / (r * r + 100.0f);
}
void word_bcircle_set(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // Sets the radii only; the mass stays, unlike in word_bcircle, which works it out anew.
    t->rad.x = popf(sys);
    t->rad.y = 0.0f;
}
void word_sprw(fs_system *sys) { fs_push_int(sys, sprite_of(pop(sys))->w); }
void word_sprh(fs_system *sys) { fs_push_int(sys, sprite_of(pop(sys))->h); }
void word_sprxoff(fs_system *sys) { fs_push_int(sys, sprite_of(pop(sys))->offset_x); }
void word_spryoff(fs_system *sys) { fs_push_int(sys, sprite_of(pop(sys))->offset_y); }
float shudder_sine(int32_t s) {
    // Each count is a step of 60 degrees, so six counts make a full turn. The product is formed in
    // double so it cannot overflow an int.
    int32_t index = static_cast<int32_t>(60.0 * s * static_cast<double>(SINE_TABLE_SIZE) / 360.0);
    // The mask wraps counts beyond one turn, and negative ones, back into the table. It depends on
    // the table size being a power of two.
    return 2.0f * _sine_table[index & (SINE_TABLE_SIZE - 1)];
}
void word_shudderxy(fs_system *sys) {
    THING *t = pop(sys);
    float dx = 0.0f, dy = 0.0f;
    // The sign picks the axis: a positive count shakes sideways and a negative one up and down.
    // The second happens only while shudderpuff is zero on both axes; otherwise 0 and 0 are
    // pushed.
    if (t->shudder > 0) dx = shudder_sine(t->shudder);
    else if (t->shudder < 0 && t->shudderpuff.x == 0.0f && t->shudderpuff.y == 0.0f) dy = shudder_sine(t->shudder);
    pushf(sys, dx);
    pushf(sys, dy);
}

// --- searches and relations

void push_id(fs_system *sys, int32_t id) { push_thing(sys, id ? thing_get_safe(id) : nullptr); }
void word_nearest(fs_system *sys) { push_id(sys, pop(sys)->nearest_interact_id); }
void word_overlap(fs_system *sys) { push_id(sys, pop(sys)->overlap_id); }
void word_inside_id(fs_system *sys) { fs_push_int(sys, pop(sys)->inside_id); }
void word_insideof(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    THING *container = pop(sys);
    // The thing is on top and the container beneath. Only the direct container counts: a thing in
    // a bag in a car is not inside the car here.
    fs_push_int(sys, t->inside_id == container->id ? 1 : 0);
}
void word_enter(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    THING *container = pop(sys);
    thing_get_in(t, container->id);
}
void word_leave(fs_system *sys) { thing_get_out(pop(sys)); }
void word_take(fs_system *sys) {
    forth_need(sys, 2);
    THING *human = pop(sys);
    THING *item = pop(sys);
    // Nothing changes hands in this word; it leaves the item's id in take_id. Here the human is on
    // top, with the item under it.
    human->take_id = item->id;
}
void word_pumpme(fs_system *sys) {
    forth_need(sys, 2);
    // The thing comes off first and the human second, the reverse of .take.
    THING *t = pop(sys);
    THING *human = pop(sys);
    human->anim.state = 8;  // ANIM_LOOTING
    human->targetid = t->id;
}
void word_drivein(fs_system *) { game_vehicle_drivein(); }
void word_driveout(fs_system *) { game_vehicle_driveout(); }
void word_carry(fs_system *sys) {
    forth_need(sys, 2);
    // The carrier is on top and the thing to be carried beneath it.
    THING *human = pop(sys);
    THING *t = pop(sys);
    human_carry_thing(human, t);
}
void word_buddy_q(fs_system *sys) { fs_push_int(sys, human_is_a_buddy(pop(sys))); }
void word_grappled_q(fs_system *sys) { fs_push_int(sys, human_is_grappled(pop(sys))); }
void word_absent_q(fs_system *sys) { fs_push_int(sys, game_is_human_absent(pop(sys), leader_get())); }
// The names of the party members away from the leader, joined with " and ".
void word_absentees(fs_system *sys) {
    std::string names;
    int n = 0;
    THING *leader = leader_get();
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot) {
        const CHARACTER *c = chara_get_safe(team_slot_char(slot));
        // A slot with no character, or whose character has no active thing, is passed over and
        // does not count as absent.
        THING *t = c && c->cur_thingid ? thing_get_active(c->cur_thingid) : nullptr;
        if (!t || !game_is_human_absent(t, leader)) continue;
        // The count is still 0 for the first name, so the joiner goes only between names: two give
        // "A and B".
        if (n++) names += " and ";
        names += c->name;
    }
    // Only the text is cut at 255 characters; the number pushed after it still counts every absent
    // member.
    if (names.size() > 255) names.resize(255);
    fs_push_string(sys, names.c_str());
    // The count ends on top of the names. With nobody absent the script gets an empty string and
    // 0, so the stack has the same shape either way.
    fs_push_int(sys, n);
}
void word_loudness(fs_system *sys) { pushf(sys, thing_vol(pop(sys))); }
void word_xyloudness(fs_system *sys) {
    forth_need(sys, 2);
    const float y = popf(sys), x = popf(sys);
    pushf(sys, pos_vol(x, y));
}
void word_alertlcxy(fs_system *sys) {
    forth_need(sys, 4);
    // Full order is ( level strength x y -- ), so the level, popped last, is the deepest of the
    // four. The alert goes to the map selected at the time, not to the map of a thing.
    const float y = popf(sys), x = popf(sys), strength = popf(sys);
    const int32_t level = sat_i32(popf(sys));
    game_alert_room_ex(map_selected(), x, y, strength, level);
}

// --- humans and weapons in hand

void word_wielded(fs_system *sys) { fs_push_int(sys, human_wielded_weapon(pop(sys))); }
void word_altwielded(fs_system *sys) { fs_push_int(sys, human_alt_wielded_weapon(pop(sys))); }
void word_wielded_spriteid(fs_system *sys) { fs_push_int(sys, weapon_info(human_weapon(pop(sys)))->spriteid); }
void word_wielded_stack(fs_system *sys) {
    THING *t = pop(sys);
    // The slot in use picks which of the character's weapon stacks is meant; the two words after
    // this one choose theirs in the same way.
    fs_push_int(sys, chara_weapon_stack(chara_of(t), t->weapon_slot_using));
}
void word_wielded_stack_avail(fs_system *sys) {
    THING *t = pop(sys);
    fs_push_int(sys, chara_weapon_stack_avail(chara_of(t), t->weapon_slot_using));
}
void word_wielded_stack_add(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    int32_t n = fs_pop_int(sys);
    chara_inc_weapon_stack(chara_of(t), t->weapon_slot_using, n);
}
void word_slotuse(fs_system *sys) { fs_push_int(sys, pop(sys)->weapon_slot_using); }
void word_slotuse_set(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // Only the lowest bit counts, so the slot is 0 or 1: 2 gives 0 and -1 gives 1.
    t->weapon_slot_using = static_cast<uint8_t>(fs_pop_int(sys) & 1);
    // Looked up after the slot has changed, so that it names the weapon now in use. The offset is
    // cleared as well, or the new weapon would start from the old one's displacement.
    t->anim.swung_weaponid = static_cast<decltype(t->anim.swung_weaponid)>(human_weapon(t));
    t->anim.off.x = t->anim.off.y = 0.0f;
}
void word_drop(fs_system *sys) { human_drop_stacked_weapon(pop(sys)); }
void word_altdrop(fs_system *sys) {
    THING *t = pop(sys);
    const uint8_t slot = t->weapon_slot_using;
    // The drop call takes no slot, so the field is moved on by one for its duration and then put
    // back. The hand in use is the same afterwards.
    t->weapon_slot_using = static_cast<uint8_t>(slot + 1);
    human_drop_stacked_weapon(t);
    t->weapon_slot_using = slot;
}
void word_drop_weapons(fs_system *sys) { human_drop_all_weapons(pop(sys)); }
void word_attack(fs_system *sys) {
    THING *t = pop(sys);
    // Does nothing while a cooldown is running. Otherwise it only raises a flag; the attack itself
    // is not made here.
    if (t->cooldown == 0) t->swap_attack = 1;
}
void word_swapattack(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // The value under the thing is required but not used. It is dropped so that the stack comes
    // out even.
    fs_pop(sys);
    human_swap_attack(t);
}
void word_forcethrow(fs_system *sys) { pop(sys)->force_throw = 1; }
void word_ammocount(fs_system *sys) { fs_push_int(sys, human_ammo_count(pop(sys))); }
void word_reportammo(fs_system *sys) { human_report_ammo(pop(sys)); }
void word_useanammo(fs_system *sys) {
    THING *t = pop(sys);
    human_use_an_ammo(t);
    // Reported after the use, so the report comes from the reduced state and not from the one
    // before.
    human_report_ammo(t);
}
void word_breath(fs_system *sys) { pushf(sys, human_breath(pop(sys))); }
void word_fatigued_q(fs_system *sys) { fs_push_int(sys, human_is_fatigued(pop(sys))); }
void word_fatigue_add(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    human_add_fatigue(t, fs_pop_int(sys));
}
void word_ugh(fs_system *sys) { chara_ugh(chara_of(pop(sys))); }
void word_hup(fs_system *sys) { chara_hup(chara_of(pop(sys))); }
void word_face_pos(fs_system *sys) {
    forth_need(sys, 3);
    THING *t = pop(sys);
    // The position lies under the thing with y above x: ( x y thing -- ).
    const float y = popf(sys), x = popf(sys);
    human_face_towards_pos(t, x, y);
}
void word_turn_toward(fs_system *sys) {
    forth_need(sys, 2);
    THING *human = pop(sys);
    // The one who turns is on top; the thing to look at is the value beneath.
    THING *target = pop(sys);
    human_face_towards_thing_ex(human, target, 1.0f);
}
void word_face_each_other(fs_system *sys) {
    forth_need(sys, 2);
    THING *b = pop(sys);
    THING *a = pop(sys);
    // Both are turned by separate calls, and the order of the two on the stack does not matter to
    // a script.
    human_face_towards_thing_ex(b, a, 1.0f);
    human_face_towards_thing_ex(a, b, 1.0f);
}
void word_using_ranged_q(fs_system *sys) { fs_push_int(sys, human_is_using_ranged(pop(sys))); }
void word_report_health(fs_system *sys) {
    THING *t = pop(sys);
    // Other kinds of thing are passed over in silence; the thing has been popped either way.
    if (t->typeid_ == THING_HUMAN) human_report_health(t);
}

// --- reports and effects

void word_has_report(fs_system *sys) { fs_push_int(sys, thing_report_particle(pop(sys)) ? 1 : 0); }
// Seconds from scripts as ticks; 0 keeps the report's own default.
int32_t report_ticks(float secs) { return sat_i32(std::trunc(secs * 60.0f)); }
void report(fs_system *sys, bool timed, int32_t state) {
    forth_need(sys, timed ? 3 : 2);
    THING *t = pop(sys);
    // The text is copied into a string of its own, so it no longer depends on the stack while the
    // duration below is popped.
    const std::string text = fs_pop_str(sys);
    // The duration lies deepest: ( secs text thing -- ). Seconds count as 60 ticks, so 2.5 becomes
    // 150, and the fixed 90 of the untimed form is a second and a half.
    const int32_t ticks = timed ? report_ticks(popf(sys)) : 90;
    thing_report_ex(t, text.c_str(), ticks, state);
}
void word_report(fs_system *sys) { report(sys, false, 0); }
void word_reportdur(fs_system *sys) { report(sys, true, 0); }
// The only one of the three that passes state 1 to thing_report_ex; the others pass 0.
void word_reportdurnow(fs_system *sys) { report(sys, true, 1); }
// Remembers which .reportdurex particle is the newest. It is compared with and not read through,
// so it may outlast the particle it names.
PARTICLE *reportx_particle = nullptr;
int32_t reportx_update(PARTICLE *p) {
    if (p == reportx_particle) return game_update_float_text(p);
    // Only the newest of these stays: an older one ends even while it is
    // still typing (the float-text update would keep it alive).
    p->ticks = 0;
    game_update_float_text(p);
    // Cleared a second time because the update just called may have set it again for a text still
    // being typed.
    p->ticks = 0;
    return 0;
}
void word_reportdurex(fs_system *sys) {
    forth_need(sys, 3);
    THING *t = pop(sys);
    const std::string text = fs_pop_str(sys);
    const int32_t ticks = report_ticks(popf(sys));
    PARTICLE *p = thing_report_ex(t, text.c_str(), ticks, 0);
    // When no particle could be made, the earlier one stays the newest and runs on.
    if (!particle_is_valid(p)) return;
    // From here on an older particle no longer matches, and it ends itself at its next update.
    // Nothing has to look for it.
    reportx_particle = p;
    // The field takes what particle_fn_register returns for the function, not the function's
    // address.
    p->update = particle_fn_register(reportx_update);
}
// A hit spark at the thing with half its velocity.
template <int kind> void word_smack(fs_system *sys) {
    // One row for each kind: 0 is .smack, 1 is .msmack and 2 is .zsmack. The last two columns are
    // whole numbers kept as floats so that they fit the table, and are cast back in the call.
    static constexpr float args[3][6] = {{1, 0.1f, 0.01f, 0.5f, 4, 1}, {0, 0.25f, 1, 0.5f, 4, 1}, {0.75f, 1, 0.01f, 1, 47, 0}};
    const float *a = args[kind];
    THING *t = pop(sys);
    // The spark has no height of its own, so the thing's z is added to its y.
    game_hit_spark(t->pos.x, t->pos.y + t->pos.z, t->vel.x * 0.5f, t->vel.y * 0.5f, a[0], a[1], a[2], a[3],
                   static_cast<int32_t>(a[4]), static_cast<int>(a[5]));
}
void word_say(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // The words to be said lie under the speaker: ( text thing -- ).
    const std::string text = fs_pop_str(sys);
    thing_say(t, text.c_str());
}
void word_shatter(fs_system *sys) { game_shatter_thing(pop(sys), 1.0f); }
template <void (*bits)(THING *, float, float, float, int, float)> void word_bits(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // The count lies under the thing. The function that makes the bits is fixed when the template
    // is built, so .smashybits and .smashychunks share this body.
    const int32_t n = fs_pop_int(sys);
    bits(t, t->pos.x, t->pos.y, t->pos.z, n, 1.0f);
}
void word_junkbits(fs_system *sys) { junk_bits(pop(sys), 0); }
void word_zguts(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    zombie_slosh_out_some_guts(t, fs_pop_int(sys));
}
void word_zbones(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    zombie_slosh_out_some_bones_ex(t, fs_pop_int(sys), 0);
}
void word_fire(fs_system *sys) { thing_burn_effect(pop(sys)); }
template <PARTICLE *(*effect)(THING *, float)> void word_flame(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    // The number under the thing goes to the effect as it is. The particle that comes back is
    // dropped, so the script gets no handle on the flame.
    effect(t, popf(sys));
}
void word_try2burn(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    thing_try_burn(t, popf(sys));
}
void word_spitspark(fs_system *sys) { thing_spit_spark(pop(sys)); }
void word_flyme(fs_system *sys) { thing_spawn_fly_particle(pop(sys)); }
void word_dust(fs_system *sys) { game_dust_me(pop(sys)); }
void word_gas_smoke(fs_system *sys) { game_gas_smoke_me(pop(sys)); }
void word_open_set(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = pop(sys);
    item_set_open(t, fs_pop_int(sys));
}

// --- the data block ( thing n -- v ) and ( thing v n -- )

void word_databyte(fs_system *sys) {
    forth_need(sys, 2);
    // The index is on top and the thing beneath it, the other way round from most words here.
    int32_t n = fs_pop_int(sys);
    // The mask keeps the index inside the 32 bytes by wrapping it: 32 reads byte 0 and -1 reads
    // byte 31.
    fs_push_int(sys, pop(sys)->data.bytes[n & 31]);
}
void word_databyte_set(fs_system *sys) {
    forth_need(sys, 3);
    int32_t n = fs_pop_int(sys);
    int32_t b = fs_pop_int(sys);
    // Only the low eight bits of the value are stored, so 256 is written as 0 and -1 as 255.
    pop(sys)->data.bytes[n & 31] = static_cast<uint8_t>(b);
}
void word_dataint(fs_system *sys) {
    forth_need(sys, 2);
    int32_t n = fs_pop_int(sys);
    // Eight ints, wrapped in the same way: index 8 reads the first and -1 the last.
    fs_push_int(sys, pop(sys)->data.ints[n & 7]);
}
void word_dataint_set(fs_system *sys) {
    forth_need(sys, 3);
    int32_t n = fs_pop_int(sys);
    int32_t v = fs_pop_int(sys);
    pop(sys)->data.ints[n & 7] = v;
}

// --- .fx holds an effect slot + 1, so its pair trades effect values, not word handles

THING *accessor_thing(fs_system *sys) {
    // Stricter than script_thing_pop, which swaps a bad value for the dummy: here a value of
    // another type fails the check and a null is an error. The index is pushed because the check
    // pops it and tests what lies below.
    fs_push_int(sys, FORTH_USERTYPE_THING);
    forth_word_typechk(sys);  // aborts unless a THING is under the field
    THING *t = static_cast<THING *>(fs_pop_user(sys));
    thing_walk_touch(t);
    if (!t) {
        defer_err_bleep();
        script_abort("NULL pointer");
    }
    return t;
}
void word_fx_get(fs_system *sys) {
    THING *t = accessor_thing(sys);
    // The stored number is the slot plus one, which leaves 0 free to mean no effect: 3 stands for
    // synth_effects[2]. Anything outside the table is pushed as a plain 0.
    if (t->fx >= 1 && t->fx <= SYNTH_EFFECT_SLOTS) fs_push_user(sys, &synth_effects[t->fx - 1], USER_EFFECT);
    else fs_push_int(sys, 0);
}
void word_fx_set(fs_system *sys) {
    forth_need(sys, 2);
    THING *t = accessor_thing(sys);
    // An empty value that is not an effect, such as the 0 that .fx@ pushes, clears the field. This
    // test has to come before the type check, which would reject it.
    if (fs_get_type(sys, -1) != fs_user_type(USER_EFFECT) && value_payload_empty(fs_get_value(sys, -1))) {
        fs_pop(sys);
        t->fx = 0;
        return;
    }
    fs_push_int(sys, USER_EFFECT);
    forth_word_typechk(sys);
    // Stores slot plus one, the form word_fx_get expects. An effect without a slot of its own has
    // a negative index and is stored as 0.
    int slot = synth_effect_index(static_cast<SYNTH_EFFECT_STATE *>(fs_pop_user(sys)));
    t->fx = slot >= 0 ? slot + 1 : 0;
}

// Two pairs share a function: last-thing! with select, and tilew with tileh, since tiles are
// square.
const fs_func_row words[] = {
    {"spawn", word_spawn, 0},
    {"bullet", word_bullet, 0},
    {"blast", word_blast, 0},
    {"last-thing", word_last_thing, 0},
    {"last-thing!", word_last_thing_set, 0},
    {"select", word_last_thing_set, 0},
    {"#thing", word_nth_thing, 0},
    {"#thinga", word_nth_free_thing, 0},
    {"thing#", word_thing_id, 0},
    {"player", word_player, 0},
    {"buddy", word_buddy, 0},
    {"list", word_list, 0},
    {".as-human", word_as_human, 0},
    {".as-pickup", word_as_pickup, 0},
    {".as-weapon#", word_as_weapon, 0},
    {".container", word_container, 0},
    {"tilew", word_tile_size, 0},
    {"tileh", word_tile_size, 0},
    {"anchor!", word_anchor_set, 0},
    {"anchor", word_anchor, 0},
    {".pos", word_pos, 0},
    {".pos3", word_pos3, 0},
    {".vel", word_vel, 0},
    {".vel3", word_vel3, 0},
    {".pos!", word_set_xyz<&THING::pos, false>, 0},
    {".pos3!", word_set_xyz<&THING::pos, true>, 0},
    {".vel!", word_set_xyz<&THING::vel, false>, 0},
    {".vel3!", word_set_xyz<&THING::vel, true>, 0},
    {".tpos", word_tpos, 0},
    {".tpos.x@", word_tpos_x, 0},
    {".tpos.y@", word_tpos_y, 0},
    {".tpos.x!", word_tpos_x_set, 0},
    {".tpos.y!", word_tpos_y_set, 0},
    {".jumpx", word_jumpx, 0},
    {".jumpy", word_jumpy, 0},
    {".jump", word_jump, 0},
    {".slidex", word_slidex, 0},
    {".slidey", word_slidey, 0},
    {".slide", word_slide, 0},
    {".drift", word_drift, 0},
    {".scatter", word_scatter, 0},
    {".scatterxy", word_scatterxy, 0},
    {".tomap", word_tomap, 0},
    {".tomapxy", word_tomapxy, 0},
    {".jump2leader", word_jump2leader, 0},
    {".jump-human-room", word_jump_human_room, 0},
    {".bbox", word_bbox, 0},
    {".bcircle", word_bcircle, 0},
    {".bcircle!", word_bcircle_set, 0},
    {".sprw", word_sprw, 0},
    {".sprh", word_sprh, 0},
    {".sprxoff", word_sprxoff, 0},
    {".spryoff", word_spryoff, 0},
    {".shudderxy@", word_shudderxy, 0},
    {"things-in-xyrad", word_things_in_xyrad, 0},
    {"zombs-in-xyrad", word_zombs_in_xyrad, 0},
    {".nearest", word_nearest, 0},
    {".overlap", word_overlap, 0},
    {".inside_id", word_inside_id, 0},
    {".insideof?", word_insideof, 0},
    {".enter", word_enter, 0},
    {".leave", word_leave, 0},
    {"drivein", word_drivein, 0},
    {"driveout", word_driveout, 0},
    {".carry", word_carry, 0},
    {".take", word_take, 0},
    {".pumpme", word_pumpme, 0},
    {".buddy?", word_buddy_q, 0},
    {".grappled?", word_grappled_q, 0},
    {".absent?", word_absent_q, 0},
    {"absentees", word_absentees, 0},
    {".loudness", word_loudness, 0},
    {"xyloudness", word_xyloudness, 0},
    {"alertlcxy", word_alertlcxy, 0},
    {".wielded", word_wielded, 0},
    {".altwielded", word_altwielded, 0},
    {".wielded_spriteid", word_wielded_spriteid, 0},
    {".wielded-stack", word_wielded_stack, 0},
    {".wielded-stack-avail", word_wielded_stack_avail, 0},
    {".wielded-stack+", word_wielded_stack_add, 0},
    {".slotuse@", word_slotuse, 0},
    {".slotuse!", word_slotuse_set, 0},
    {".drop", word_drop, 0},
    {".altdrop", word_altdrop, 0},
    {".drop-weapons", word_drop_weapons, 0},
    {".attack", word_attack, 0},
    {".swapattack", word_swapattack, 0},
    {".forcethrow", word_forcethrow, 0},
    {".ammocount", word_ammocount, 0},
    {".reportammo", word_reportammo, 0},
    {".useanammo", word_useanammo, 0},
    {".fatigued?", word_fatigued_q, 0},
    {".fatigue+", word_fatigue_add, 0},
    {".breath", word_breath, 0},
    {".ugh", word_ugh, 0},
    {".hup", word_hup, 0},
    {".face-pos", word_face_pos, 0},
    {".turn-toward", word_turn_toward, 0},
    {"face-each-other", word_face_each_other, 0},
    {".using-ranged?", word_using_ranged_q, 0},
    {".report-health", word_report_health, 0},
    {".report", word_report, 0},
    {".reportdur", word_reportdur, 0},
    {".reportdurnow", word_reportdurnow, 0},
    {".reportdurex", word_reportdurex, 0},
    {".report?", word_has_report, 0},
    {".say", word_say, 0},
    {".smack", word_smack<0>, 0},
    {".msmack", word_smack<1>, 0},
    {".zsmack", word_smack<2>, 0},
    {".shatter", word_shatter, 0},
    {".smashybits", word_bits<game_bits_from_thing>, 0},
    {".smashychunks", word_bits<game_chunks_from_thing>, 0},
    {".junkbits", word_junkbits, 0},
    {".zguts", word_zguts, 0},
    {".zbones", word_zbones, 0},
    {".fire", word_fire, 0},
    {".flames", word_flame<thing_flame_effect>, 0},
    {".embers", word_flame<thing_ember_effect>, 0},
    {".licks", word_flame<thing_lick_effect>, 0},
    {".try2burn", word_try2burn, 0},
    {".spitspark", word_spitspark, 0},
    {".flyme", word_flyme, 0},
    {".dust", word_dust, 0},
    {".gas-smoke", word_gas_smoke, 0},
    {".open!", word_open_set, 0},
    {".databyte@", word_databyte, 0},
    {".databyte!", word_databyte_set, 0},
    {".dataint@", word_dataint, 0},
    {".dataint!", word_dataint_set, 0},
};

// The CMD_FLAG values are single bits and can be added: attack and move together make 17.
// ANIM_LOOTING is the same 8 that word_pumpme writes, so the two have to change together.
const fs_int_row constants[] = {
    {"ANIM_ANGLE", 10},
    {"ANIM_LOOTING", 8},
    {"TILEFLAG_NO_COLLIDE", TILEFLAG_NO_COLLIDE},
    {"TILEFLAG_NO_EDGE_LIMIT", TILEFLAG_NO_EDGE_LIMIT},
    {"THING_HUMAN", THING_HUMAN},
    {"THING_ZOMBIE", THING_ZOMBIE},
    {"THING_ITEM", THING_ITEM},
    {"THING_PROJECTILE", THING_PROJECTILE},
    {"CMD_FLAG_ATTACK", 1},
    {"CMD_FLAG_SWAP", 2},
    {"CMD_FLAG_USE", 4},
    {"CMD_FLAG_START", 8},
    {"CMD_FLAG_MOVE", 16},
    {"CMD_FLAG_UP", 32},
    {"CMD_FLAG_LEFT", 64},
    {"CMD_FLAG_DOWN", 128},
    {"CMD_FLAG_RIGHT", 256},
    {"THING_EVENT_NEW", THING_EVENT_NEW},
    {"THING_EVENT_PICKUP", THING_EVENT_PICKUP},
    {"THING_EVENT_BREAK", THING_EVENT_BREAK},
    {"THING_EVENT_DIED", THING_EVENT_DIED},
    {"THING_EVENT_BUMP", THING_EVENT_BUMP},
    {"THING_EVENT_OVERLAP", THING_EVENT_OVERLAP},
    {"THING_EVENT_PUSH", THING_EVENT_PUSH},
    {"THING_EVENT_TIMER", THING_EVENT_TIMER},
    {"THING_EVENT_BOUNCE", THING_EVENT_BOUNCE},
    {"THING_EVENT_LAND", THING_EVENT_LAND},
    {"THING_EVENT_WALL", THING_EVENT_WALL},
    {"THING_EVENT_SWING", THING_EVENT_SWING},
    {"THING_EVENT_SHOOT", THING_EVENT_SHOOT},
    {"THING_EVENT_THROW", THING_EVENT_THROW},
    {"THING_EVENT_ANIMATE", THING_EVENT_ANIMATE},
    {"THING_EVENT_DID_HIT", THING_EVENT_DID_HIT},
    {"THING_EVENT_WAS_HIT", THING_EVENT_WAS_HIT},
    {"THING_EVENT_DO_INSIDE", THING_EVENT_DO_INSIDE},
    {"THING_EVENT_DID_BURN", THING_EVENT_DID_BURN},
    {"THING_EVENT_WIELD", THING_EVENT_WIELD},
    {"THING_EVENT_PACK", THING_EVENT_PACK},
    {"THING_EVENT_OUTTA_AMMO", THING_EVENT_OUTTA_AMMO},
    {"THING_EVENT_DROP", THING_EVENT_DROP},
    {"THING_EVENT_GOT_FATIGUED", THING_EVENT_GOT_FATIGUED},
    {"THING_EVENT_ACTION", THING_EVENT_ACTION},
    {"THING_EVENT_NO_LOOT", THING_EVENT_NO_LOOT},
    {"THING_EVENT_FREE", THING_EVENT_FREE},
    {"THING_EVENT_WAS_BLASTED", THING_EVENT_WAS_BLASTED},
    {"THING_EVENT_UNBOLTED", THING_EVENT_UNBOLTED},
    {"THING_EVENT_AI_ASSESS", THING_EVENT_AI_ASSESS},
    {"THING_EVENT_CUSTOM", THING_EVENT_CUSTOM},
};
static_assert(std::size(constants) == 48);

// A row records where the field lies and a letter for how it is stored. The accessors work from
// those two alone, so when a field changes its type in THING its letter here has to follow.
#define F(name, field, width) {name, offsetof(THING, field), width}
// After .fx, which the native pair above stands for.
const SCRIPT_ACCESSOR accessors[] = {
    F(".spriteid", spriteid, '2'),
    F(".uncentered", uncentered, 'c'),
    F(".flip", flip, 'c'),
    F(".aiming_mode", aiming_mode, 'c'),
    F(".angle", angle, 'f'),
    F(".rot", rot, 'f'),
    F(".move_angle", move_angle, 'f'),
    F(".swing_angle", swing_angle, 'f'),
    F(".aim_angle", aim_angle, 'f'),
    F(".lock_angle", lock_angle, 'f'),
    F(".shudder", shudder, 'c'),
    F(".shudderpuff.x", shudderpuff.x, 'f'),
    F(".shudderpuff.y", shudderpuff.y, 'f'),
    F(".layer", layer, 'c'),
    F(".walkover", walkover, 'c'),
    F(".low_profile", low_profile, 'c'),
    F(".mass", mass, 'f'),
    F(".rad.x", rad.x, 'f'),
    F(".rad.y", rad.y, 'f'),
    F(".rad.z", rad.z, 'f'),
    F(".wallbox.x", wallbox.x, 'f'),
    F(".wallbox.y", wallbox.y, 'f'),
    F(".gravity", gravity, 'f'),
    F(".mapid", mapid, 'c'),
    F(".hitpoints", hitpoints, 'i'),
    F(".fatigue", fatigue, 'c'),
    F(".stun", stun, '2'),
    F(".chatter", chatter, 'c'),
    F(".wind", wind, 'f'),
    F(".pause", pause, 'c'),
    F(".cooldown", cooldown, '2'),
    F(".cooldown_set", cooldown_set, '2'),
    F(".action_cooldown", action_cooldown, '2'),
    F(".actioncmd", actioncmd, 'i'),
    F(".actioncmd_old", actioncmd_old, 'i'),
    F(".activity_timer", activity_timer, 'i'),
    F(".weapon_switch", weapon_switch, 'c'),
    F(".weapon_swap_select", weapon_swap_select, 'c'),
    F(".nocollide", nocollide, 'c'),
    F(".nopush", nopush, 'c'),
    F(".bolted", bolted, 'c'),
    F(".boltstr", boltstr, 'c'),
    F(".unseen", unseen, 'c'),
    F(".noshadow", noshadow, 'c'),
    F(".nodust", nodust, 'c'),
    F(".flies", flies, 'c'),
    F(".charid", charid, 'i'),
    F(".typeid", typeid_, 'c'),
    F(".overlap_id", overlap_id, '2'),
    F(".interact_id", interact_id, '2'),
    F(".carryid", carryid, '2'),
    F(".carrierid", carrierid, '2'),
    F(".throwerid", throwerid, '2'),
    F(".nearest_interact_id", nearest_interact_id, '2'),
    F(".nearest_pickup_id", nearest_pickup_id, '2'),
    F(".nearest_interact_dist2", nearest_interact_dist2, 'i'),
    F(".nearest_enemy_id", nearest_enemy_id, '2'),
    F(".nearest_enemy_dist2", nearest_enemy_dist2, 'i'),
    F(".weapon_slot_using", weapon_slot_using, 'c'),
    F(".weapon_no_hit_human", weapon_no_hit_human, 'c'),
    F(".flammability", flammability, 'c'),
    F(".spreadability", spreadability, 'c'),
    F(".reburn", reburn, 'c'),
    F(".no_lighting", no_lighting, 'c'),
    F(".glow", glow, 'c'),
    F(".burning", burning, 'i'),
    F(".fade", fade, 'c'),
    F(".tileflags", tileflags, 'c'),
    F(".invincible_counter", invincible_counter, 'c'),
    F(".no_hit", no_hit, 'c'),
    F(".no_do_damage", no_do_damage, 'c'),
    F(".lob_mode", lob_mode, 'c'),
    F(".no_shoot", no_shoot, 'c'),
    F(".friction", friction, 'f'),
    F(".bounce_friction", bounce_friction, 'f'),
    F(".id", id, '2'),
    F(".zombietype", zombietype, 'i'),
    F(".shooterid", shooterid, '2'),
    F(".item.opened", item.opened, 'c'),
    F(".item.locked", item.locked, 'c'),
    F(".item.status", item.status, 'c'),
    F(".item.hint", item.hint, 'i'),
    F(".item.charges", item.charges, 'i'),
    F(".legframe", legframe, 'c'),
    F(".turnframe", turnframe, 'c'),
    F(".faceframe", faceframe, 'c'),
    F(".hitcheck.dist", hitcheck.dist, 'i'),
    F(".hitcheck.hits_allowed", hitcheck.hits_allowed, 'i'),
    F(".hitcheck.closest_dist", hitcheck.closest_dist, 'i'),
    F(".hitcheck.blast", hitcheck.blast, 'i'),
    F(".hitcheck.source_id", hitcheck.source_id, '2'),
    F(".hitcheck.lasthit_id", hitcheck.lasthit_id, '2'),
    F(".hitcheck.closest_id", hitcheck.closest_id, '2'),
    F(".hitcheck.rad", hitcheck.rad, 'f'),
    F(".hitcheck.mode", hitcheck.mode, 'f'),
    F(".hitcheck.power", hitcheck.power, 'f'),
    F(".hitcheck.power_max", hitcheck.power_max, 'f'),
    F(".hitcheck.knockback", hitcheck.knockback, 'f'),
    F(".hitcheck.shoot_thru", hitcheck.shoot_thru, 'f'),
    F(".hitcheck.dir.x", hitcheck.dir.x, 'f'),
    F(".hitcheck.dir.y", hitcheck.dir.y, 'f'),
    F(".hitcheck.pos.x", hitcheck.pos.x, 'f'),
    F(".hitcheck.pos.y", hitcheck.pos.y, 'f'),
    F(".anim.weapon_counter", anim.weapon_counter, 'i'),
    F(".anim.swung_weaponid", anim.swung_weaponid, 'i'),
    F(".anim.counter", anim.counter, 'i'),
    F(".anim.flop", anim.flop, 'c'),
    F(".anim.substate", anim.substate, 'c'),
    F(".anim.hint", anim.hint, 'i'),
    F(".anim.state", anim.state, 'c'),
    F(".anim.info", anim.info, 'c'),
    F(".anim.extra", anim.extra, 'c'),
    F(".anim.off.x", anim.off.x, 'f'),
    F(".anim.off.y", anim.off.y, 'f'),
    F(".anim.floatval", anim.floatval, 'f'),
    F(".anim.floatheight", anim.floatheight, 'f'),
    F(".anim.weapontop", anim.weapontop, 'c'),
    F(".weapon_state.off.x", data.weapon_state.off.x, 'f'),
    F(".weapon_state.off.y", data.weapon_state.off.y, 'f'),
    F(".weapon_state.val", data.weapon_state.val, 'f'),
    F(".weapon_state.scale", data.weapon_state.scale, 'f'),
    F(".weapon_state.user", data.weapon_state.user, 'f'),
    F(".weapon_state.angle_add", data.weapon_state.angle_add, 'f'),
    F(".weapon_state.reach", data.weapon_state.reach, 'f'),
    F(".weapon_state.hint", data.weapon_state.hint, 'c'),
    F(".weapon_state.info", data.weapon_state.info, 'c'),
    F(".weapon_state.frame", data.weapon_state.frame, 'c'),
    F(".threat_level", threat_level, 'f'),
    F(".threat_dist2", threat_dist2, 'f'),
    F(".threat_count", threat_count, 'i'),
    F(".threat_pos.x", threat_pos.x, 'f'),
    F(".threat_pos.y", threat_pos.y, 'f'),
    F(".ai.state", ai.state, 'i'),
    F(".ai.persist", ai.persist, 'i'),
    F(".ai.follow_flags", ai.follow_flags, 'i'),
    F(".ai.follow", ai.follow, 'i'),
    F(".ai.move", ai.move, 'i'),
    F(".ai.action", ai.action, 'i'),
    F(".ai.assess", ai.assess, 'i'),
    F(".ai.wait", ai.wait, 'i'),
    F(".ai.counter", ai.counter, 'i'),
    F(".ai.countup", ai.countup, 'i'),
    F(".ai.weapon_wanted", ai.weapon_wanted, 'i'),
    F(".ai.threat_mode", ai.threat_mode, 'i'),
    F(".ai.threat_time", ai.threat_time, 'i'),
    F(".ai.safety_time", ai.safety_time, 'i'),
    F(".ai.wander_mode", ai.wander_mode, 'i'),
    F(".ai.followid", ai.followid, '2'),
    F(".ai.moveid", ai.moveid, '2'),
    F(".ai.fleeid", ai.fleeid, '2'),
    F(".ai.actionid", ai.actionid, '2'),
    F(".ai.followpos.x", ai.followpos.x, 'f'),
    F(".ai.followpos.y", ai.followpos.y, 'f'),
    F(".loot", loot, 'c'),
    F(".amount", amount, 'i'),
    F(".itemtype", itemtype, 'c'),
    F(".openable", openable, 'c'),
    F(".zomb.state", zomb.state, 'c'),
    F(".leaveok", leaveok, 'c'),
    F(".subtypeid", subtypeid, 'c'),
    F(".pos.x", pos.x, 'f'),
    F(".pos.y", pos.y, 'f'),
    F(".pos.z", pos.z, 'f'),
    F(".oldpos.x", oldpos.x, 'f'),
    F(".oldpos.y", oldpos.y, 'f'),
    F(".vel.x", vel.x, 'f'),
    F(".vel.y", vel.y, 'f'),
    F(".vel.z", vel.z, 'f'),
    F(".clr.r", clr.r, 'f'),
    F(".clr.g", clr.g, 'f'),
    F(".clr.b", clr.b, 'f'),
    F(".clr.a", clr.a, 'f'),
    F(".scale.x", scale.x, 'f'),
    F(".scale.y", scale.y, 'f'),
    F(".destpos.x", destpos.x, 'f'),
    F(".destpos.y", destpos.y, 'f'),
    F(".targetpos.x", targetpos.x, 'f'),
    F(".targetpos.y", targetpos.y, 'f'),
    F(".move_dir.x", move_dir.x, 'f'),
    F(".move_dir.y", move_dir.y, 'f'),
    F(".inside_id", inside_id, '2'),
    F(".targetid", targetid, '2'),
    F(".just_hit_id", just_hit_id, '2'),
    F(".thingseed", thingseed, '2'),
    F(".timer", timer, '2'),
    F(".timer_hint", timer_hint, '2'),
    F(".timer_base", timer_base, '2'),
    F(".timer_float", timer_float, 'f'),
    F(".offscreen_counter", offscreen_counter, 'i'),
    F(".chassis", data.vehicle_state.chassis, 'c'),
    F(".chassis_max", data.vehicle_state.chassis_max, 'c'),
    F(".engine", data.vehicle_state.engine, 'c'),
    F(".engine_max", data.vehicle_state.engine_max, 'c'),
    F(".armour", data.vehicle_state.armour, 'c'),
    F(".armour_max", data.vehicle_state.armour_max, 'c'),
    F(".carspeed", data.vehicle_state.carspeed, 'c'),
    F(".carspeed_max", data.vehicle_state.carspeed_max, 'c'),
    F(".mpg", data.vehicle_state.mpg, 'f'),
    F(".repair", data.vehicle_state.repair, 'c'),
    F(".action", action, 'h'),
    F(".events", events, 'h'),
    F(".cyoa", cyoa, 'h'),
    F(".user_word", user_word, 'h'),
    F(".action_icon", action_icon, 'i'),
    F(".inaction_icon", inaction_icon, 'i'),
};
#undef F
// The table has 205 rows; the one added stands for the native .fx pair.
static_assert(std::size(accessors) + 1 == 206, "206 pairs with .fx");

// The storage the accessor table shares is pinned beside THING in thing.h.

const fs_func_row fx_words[] = {
    {".fx!", word_fx_set, 0},
    {".fx@", word_fx_get, 0},
};

}  // namespace

// For C++ callers that have no fs_system at hand: the value goes on the game's own script stack.
void script_thing_push(THING *t) { push_thing(script_get_sys(), t); }

// Every word that takes a thing through pop relies on this to get one it can use. The caller sees
// no difference between a valid thing and the dummy, apart from the warning, so a word given a bad
// value carries on with the dummy.
THING *script_thing_pop(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_pop_user(sys));
    // The word it is popped for may move it or change its radii.
    thing_walk_touch(t);
    // An id of 0 means the slot is no longer in use, as when a script has held on to a thing that
    // has since gone.
    if (thing_id(t) != 0) return t;
    script_warning("invalid THING %p\n", static_cast<void *>(t));
    return thing_get_safe(CHARA_DUMMY_THING_ID);
}

void script_warning(const char *format, ...) {
    char text[1024];
    va_list ap;
    va_start(ap, format);
    // Formatted once into a fixed buffer, since the text may be needed twice below. A message over
    // 1023 characters is cut.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    defer_warn_bleep();
    script_console_printf("\362\375WARNING: %s", text);
    // The console gets the warning in any case; the text pad gets a copy only when the session
    // asks for it.
    if (session.textpad_echo) {
        main_textpad_append("\362\375WARNING: ");
        main_textpad_append(text);
    }
}

void script_things(fs_system *sys) {
    // Forgets the newest report of an earlier registration, so the first .reportdurex after this
    // starts afresh.
    reportx_particle = nullptr;
    fs_register_funcs(sys, words);
    fs_register_ints(sys, constants);
    fs_register_funcs(sys, fx_words);
    // The accessors are made with the THING type index, so they apply to THING values; the table
    // carries no .fx row, and the pair registered just above fills that gap.
    script_reg_accessors(accessors, std::size(accessors), FORTH_USERTYPE_THING);
}
