#include "src/thing_move.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/extras/particles.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/main_services.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/map.h"
#include "src/thing.h"
#include "src/tiledef.h"

// Used before its definition below.
static int32_t thing_handle_overlap_rect(THING *other, void *self);

int32_t active_count = 0;
int32_t zombie_count = 0;

void thing_move_reset() {
    active_count = 0;
    zombie_count = 0;
    thing_walk_index_close();
}

namespace {

constexpr float TILE_PX = 16.0f;

// Links between things (carrier, carried) hold ids; only 1..599 name a slot.
THING *linked(uint16_t id) { return id >= 1 && id <= THING_ID_MAX ? &things[id] : nullptr; }

// .inside_id of 600 or more names no container.
bool is_inside(const THING *t) { return t->inside_id != 0 && t->inside_id < THING_SEARCH; }
bool in_air(const THING *t) { return t->pos.z <= -1.0f; }
bool is_car(const THING *t) { return t->typeid_ == THING_ITEM && t->subtypeid == ITEM_VEHICLE; }

float sign3(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

float clamp1(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

TILE *tile_at(float x, float y) {
    // map_coord_tile refuses NaN and infinities as off the map.
    return map_coord_tile(x, y);
}

// A thing that neither skips contact nor may be walked over is walked over by
// nothing: the common case in a crowd, told without the calls.
bool may_be_walked_over(const THING *t) { return t->nocollide || t->walkover; }

bool walkover_either(const THING *a, const THING *b) {
    return (may_be_walked_over(a) && is_walkoverable_by(a, b)) || (may_be_walked_over(b) && is_walkoverable_by(b, a));
}

// try_spread_fire for a contact: only a burning thing spreads, which few in a crowd are.
void spread_fire_on_contact(THING *self, THING *other) {
    if (self->burning > 0) try_spread_fire(self, other);
}

// The thrown margin applies when other has one and self flies after a throw, or is a projectile.
float thrown_margin_of(const THING *self, const THING *other) {
    if (other->thrown_margin == 0) return 0.0f;
    const bool thrown = self->throwerid != 0 && self->carrierid == 0 && in_air(self);
    return thrown || self->typeid_ == THING_PROJECTILE ? static_cast<float>(other->thrown_margin) : 0.0f;
}

// A mass share that stays a number when the masses sum to nothing.
float mass_share(float m, float total) {
    const float v = m / total;
    return std::isfinite(v) ? v : 0.0f;
}

float carried_mass(const THING *t) {
    const THING *c = linked(t->carrierid);
    return t->mass + (c ? c->mass : 0.0f);
}

// A contact's event to self. An event reaches only a handler of self's own
// or its character, so a thing with neither is told nothing: the common case
// in a crowd, which then skips the script system's checks.
void contact_event(THING *self, THING *other, int32_t event) {
    if (self->events == 0 && self->charid == 0) return;
    game_thing_script_event(self, other, event);
}

// The contact tests shared by the circle and the box paths, before any event.
bool contact_excluded(THING *self, THING *other) {
    if (other->typeid_ == THING_PROJECTILE || other == self) return true;
    if (is_inside(self) || is_inside(other)) return true;
    if (self->throwerid == other->id || other->throwerid == self->id) return true;
    if (self->throwerid != 0 && self->throwerid == other->throwerid) return true;
    if (self->mapid != other->mapid) return true;
    if (self->weapon_no_hit_human && other->typeid_ == THING_HUMAN) return true;
    return self->throwerid != 0 && thing_dont_hit_party_member(self, other) != 0;
}

// The tests before any event that both paths share, the heights' last.
bool contact_allowed(THING *self, THING *other) {
    if (contact_excluded(self, other)) return false;
    const float limit_z = self->rad.z != 0.0f ? self->rad.z + other->rad.z : self->rad.x + other->rad.x;
    return !(std::fabs(self->pos.z - other->pos.z) > limit_z);
}

int32_t circles_contact(THING *self, THING *other, float margin, float r, float vx, float vy, float v2);

}  // namespace

// ---------------------------------------------------------------- solid and tile tests

int tile_is_solid_for(TILE *tile, float x, float y, THING *t) {
    if (tile) {
        // A kind without an action of its own answers with its mask, as the default action does.
        const TILEDEF *d = tiledef_of(tile);
        if (!d->action) return d->collision_mask;
        return d->action(tile, TILE_ACTION_SOLID, std::trunc(x), std::trunc(y), thing_id(t));
    }
    if (!t) return 1;
    if (t->carrierid != 0) return 0;
    return is_car(t) ? 0 : 1;
}

namespace {
// is_pos_solid_for with the point's tile already looked up.
int solid_on(TILE *tile, float x, float y, THING *t) {
    // The common answer, a kind's mask, without the call.
    if (tile && !tiledef_of(tile)->action) return tiledef_of(tile)->collision_mask;
    return tile_is_solid_for(tile, x, y, t);
}
}  // namespace

int is_pos_solid_for(float x, float y, THING *t) { return solid_on(tile_at(x, y), x, y, t); }

int is_pos_solid(float x, float y) { return is_pos_solid_for(x, y, nullptr); }

namespace {
int is_solid_for(int tx, int ty) {
    TILE *tile = map_tile(tx, ty);
    if (!tile) return 1;
    return tile_action_ex(tile, TILE_ACTION_SOLID, static_cast<float>(tx), static_cast<float>(ty), 0) != 0;
}
}  // namespace

int is_solid(int tx, int ty) { return is_solid_for(tx, ty); }

int is_spawn_tile_ok(int tx, int ty) {
    TILE *tile = map_tile(tx, ty);
    if (!tile || tile->id == TILE_NONE) return 0;
    if (is_solid_for(tx, ty)) return 0;
    return tiledef_of(tile)->nospawn == 0;
}

int is_pos_wet(float x, float y) {
    const TILE *tile = tile_at(x, y);
    return tile ? tile->wet : 0;
}

int is_pos_snow(float x, float y) {
    const TILE *tile = tile_at(x, y);
    return tile && tile->layers[LAYER_FLOOR].spriteid == street_tiles_base_id + 151;
}

float tile_push(float coordinate, float direction, float size) {
    const float w = tile_wrap(coordinate, size);
    return direction < 0.0f ? w - size : w;
}

// ---------------------------------------------------------------- movement

VEC2 resolve_pos_dir(float x, float y) {
    float best = 1000000.0f;
    VEC2 v{0.0f, 0.0f};
    int dx = 0, dy = 0, sx = 0, sy = -1;
    for (int step = 0; step < 10000; ++step) {
        // Past ring 10 the spiral never comes back to an offset it may probe.
        if (std::max(std::abs(dx), std::abs(dy)) > 10) break;
        const float px = x + TILE_PX * static_cast<float>(dx), py = y + TILE_PX * static_cast<float>(dy);
        if (tile_at(px, py) && !is_pos_solid_for(px, py, nullptr)) {
            const float cx = std::trunc(px / TILE_PX) * TILE_PX + 8.0f, cy = std::trunc(py / TILE_PX) * TILE_PX + 8.0f;
            const float ddx = cx - x, ddy = cy - y;
            const float d2 = ddx * ddx + ddy * ddy;
            if (d2 < best) {
                best = d2;
                // To the free tile's near edge, then one pixel on into it. The
                // distance has the offset's sign, except exactly on the edge,
                // where the offset still says which way is out.
                const float ox = sign3(static_cast<float>(dx)), oy = sign3(static_cast<float>(dy));
                v.x = dx == 0 ? 0.0f : ddx - 8.0f * ox + ox;
                v.y = dy == 0 ? 0.0f : ddy - 8.0f * oy + oy;
            }
        }
        if (dx == dy || (dx < 0 && dx == -dy) || (dx > 0 && dx == 1 - dy)) {
            const int old_sx = sx;
            sx = -sy;
            sy = old_sx;
        }
        dx += sx;
        dy += sy;
        if (256.0f * static_cast<float>(dx * dx + dy * dy) > 4.0f * best) break;
    }
    return VEC2{v.x * 0.5f, v.y * 0.5f};
}

namespace {
// A tile's event to its kind's action, for the events the default action does
// nothing with (moved onto, on, enter, leave): most kinds have no action.
void tile_event(TILE *tile, int32_t code, float x, float y, const THING *t) {
    if (!tile) return;
    if (const TILE_ACTION_FN fn = tiledef_of(tile)->action) fn(tile, code, x, y, thing_id(t));
}

// A kind without an action answers from its table alone: asking it runs nothing.
bool runs_nothing(const TILE *tile) { return !tile || !tiledef_of(tile)->action; }

// Where a move left its thing: the tile under (x, y), looked up after the
// last tile action or script the move ran, when known is set.
struct Landing {
    TILE *tile;
    float x, y;
    bool known;
};

Landing move_on(THING *t) {
    const MapSelection on_its_map(t->mapid);
    const float sx = t->pos.x, sy = t->pos.y;
    float nx, ny;
    TILE *at = nullptr;
    bool known = false;  // at is the tile under (nx, ny), and nothing ran since
    if ((t->tileflags & TILEFLAG_NO_COLLIDE) || is_inside(t)) {
        if (t->bolted) t->vel = {0.0f, 0.0f, 0.0f};
        nx = sx + t->vel.x;
        ny = sy + t->vel.y;
    } else {
        if (t->bolted) t->vel = {0.0f, 0.0f, 0.0f};
        TILE *const from = tile_at(sx, sy);
        const int solid_from = solid_on(from, sx, sy, t);
        if (solid_from) {
            const VEC2 r = resolve_pos_dir(sx, sy);
            if (THING *carrier = linked(t->carrierid)) {
                carrier->pos.x += r.x * 0.5f;
                carrier->pos.y += r.y * 0.5f;
                thing_walk_touch(carrier);
            }
            if (THING *carried = linked(t->carryid)) {
                carried->pos.x += r.x;
                carried->pos.y += r.y;
                thing_walk_touch(carried);
            }
        }
        nx = sx + t->vel.x;
        ny = sy + t->vel.y;
        // A thing standing still on free ground would ask the same question
        // of the same point again, with nothing changed in between.
        const bool still = !solid_from && same_bits(nx, sx) && same_bits(ny, sy);
        at = still ? from : tile_at(nx, ny);
        known = runs_nothing(at);
        if (!still && solid_on(at, nx, ny, t)) {
            known = false;
            const VEC2 r = resolve_pos_dir(nx, ny);
            // A link or open door is followed when walked into, even when the
            // push puts the thing back short of it: from a standstill against
            // a door the step is never deep enough to outlast the push.
            if (TILE *bumped = tile_at(nx, ny); bumped && (bumped->id == TILE_LINK || bumped->id == TILE_LINK_DOOR) &&
                                                tile_at(nx + r.x * 0.5f, ny + r.y * 0.5f) != bumped) {
                const int before = t->mapid;
                tile_action_ex(bumped, TILE_ACTION_MOVED_ONTO, std::trunc(nx), std::trunc(ny), thing_id(t));
                if (t->id == 0 || t->mapid != before) return {nullptr, nx, ny, false};
            }
            if (r.x != 0.0f || r.y != 0.0f) {
                nx += r.x * 0.5f;
                ny += r.y * 0.5f;
                t->wall_hit = 1;
                if (r.y != 0.0f) t->vel.y *= -0.25f;
                if (r.x != 0.0f) t->vel.x *= -0.25f;
                game_thing_script_event(t, t, THING_EVENT_WALL);
            }
        }
    }
    t->pos.x = nx;
    t->pos.y = ny;
    thing_walk_touch(t);
    // A thing freed by its wall event steps on nothing.
    if (t->id == 0) return {nullptr, nx, ny, false};
    if (!known) at = tile_at(nx, ny);
    tile_event(at, TILE_ACTION_MOVED_ONTO, std::trunc(nx), std::trunc(ny), t);
    return {at, nx, ny, runs_nothing(at)};
}
}  // namespace

void thing_move(THING *t) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    move_on(t);
}

namespace {

// Box probes over the outer ring of a 12-pixel grid: each solid probe adds its
// escape, a tenth of the sum moves the thing (and its carrier).
void wallbox_probes(THING *t) {
    // A box bigger than any map probes nothing more than the map's size would.
    constexpr int32_t max_cells = 1024;
    const int32_t nx = std::min(sat_i32(t->wallbox.x / 6.0f), max_cells);
    const int32_t ny = std::min(sat_i32(t->wallbox.y / 6.0f), max_cells);
    const float ox = t->pos.x - t->wallbox.x, oy = t->pos.y - t->wallbox.y;
    VEC2 sum{0.0f, 0.0f};
    for (int32_t i = 0; i < nx; ++i) {
        const bool edge_column = i == 0 || i == nx - 1;
        for (int32_t j = 0; j < ny; j = (edge_column || j == ny - 1 || ny < 2) ? j + 1 : ny - 1) {
            const float px = ox + 12.0f * static_cast<float>(i) + 6.0f, py = oy + 12.0f * static_cast<float>(j) + 6.0f;
            if (is_pos_solid_for(px, py, t)) {
                const VEC2 r = resolve_pos_dir(px, py);
                sum.x += r.x;
                sum.y += r.y;
            }
        }
    }
    const float mx = 0.1f * sum.x, my = 0.1f * sum.y;
    t->pos.x += mx;
    t->pos.y += my;
    thing_walk_touch(t);
    if (THING *carrier = linked(t->carrierid)) {
        carrier->pos.x += mx;
        carrier->pos.y += my;
        thing_walk_touch(carrier);
    }
}

// One probe at the position and one at each side: only upward motion bounces
// in y, and side contacts push back by a quarter of the depth into the wall.
void single_probe(THING *t) {
    float ypush = 0.0f;
    if (is_pos_solid_for(t->pos.x, t->pos.y, t)) {
        ypush = resolve_pos_dir(t->pos.x, t->pos.y).y;
        if (t->vel.y < 0.0f) t->vel.y *= -0.25f;
    }
    const float py = t->pos.y + ypush;
    float xpush = 0.0f;
    const float right = t->pos.x + t->rad.x, left = t->pos.x - t->rad.x;
    if (is_pos_solid_for(right, py, t)) {
        xpush = -0.25f * tile_wrap(right, TILE_PX);
        if (t->vel.x > 0.0f) t->vel.x *= -0.25f;
        t->wall_hit = 1;
    }
    if (is_pos_solid_for(left, py, t)) {
        xpush = xpush - 0.25f * (tile_wrap(left, TILE_PX) - TILE_PX);
        if (t->vel.x < 0.0f) t->vel.x *= -0.25f;
        t->wall_hit = 1;
    }
    t->pos.x += xpush;
    thing_walk_touch(t);
    if (THING *carrier = linked(t->carrierid)) {
        carrier->pos.x += 0.5f * xpush;
        carrier->pos.y += 0.5f * ypush;
        thing_walk_touch(carrier);
    }
}

}  // namespace

void thing_update_map_position(THING *t) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    const MapSelection callers(map_selected());
    const THING_XYZ e = t->pos;
    const THING_XYZ o = t->oldpos;
    const int entry_map = t->mapid;
    const bool no_collide = (t->tileflags & TILEFLAG_NO_COLLIDE) != 0;
    const bool edge_limit = !(t->tileflags & TILEFLAG_NO_EDGE_LIMIT) && !is_inside(t);
    if (t->carrierid != 0)
        if (const THING *carrier = linked(t->carrierid)) t->vel = carrier->vel;

    map_select(t->mapid);
    t->wall_hit = 0;
    const Landing landed = move_on(t);
    map_select(t->mapid);  // a tile action may have sent it to another map

    const bool probes = !no_collide && !(t->rad.y == 0.0f && t->wallbox.x == 0.0f && t->wallbox.y == 0.0f);
    if (probes) {
        if (t->wallbox.x != 0.0f && t->wallbox.y != 0.0f) wallbox_probes(t);
        else single_probe(t);
    }

    t->vel.z += t->gravity;
    t->pos.z += t->vel.z;

    map_select(entry_map);
    TILE *t0 = tile_at(o.x, o.y);
    map_select(t->mapid);
    const float x1 = t->pos.x, y1 = t->pos.y;
    // Unless a probe asked other tiles, the move's own lookup still holds.
    TILE *t1 = landed.known && !probes && t->mapid == entry_map && same_bits(landed.x, x1) && same_bits(landed.y, y1)
                   ? landed.tile
                   : tile_at(x1, y1);
    if (t0 != t1) {
        map_select(entry_map);
        tile_event(t0, TILE_ACTION_LEAVE, std::trunc(e.x / TILE_PX), std::trunc(e.y / TILE_PX), t);
        map_select(t->mapid);
        tile_event(t1, TILE_ACTION_ENTER, std::trunc(t->pos.x / TILE_PX), std::trunc(t->pos.y / TILE_PX), t);
        t->last_tile_pos.x = TILE_PX * std::trunc(e.x / TILE_PX) + 8.0f;
        t->last_tile_pos.y = TILE_PX * std::trunc(e.y / TILE_PX) + 8.0f;
        thing_action(t, THING_ACTION_LEAVE_TILE);
    }
    map_select(t->mapid);
    tile_event(t1, TILE_ACTION_ON, std::trunc(t->pos.x), std::trunc(t->pos.y), t);

    if (edge_limit) {
        const float w = static_cast<float>(map_pixels_w()), h = static_cast<float>(map_pixels_h());
        const float was_x = t->pos.x, was_y = t->pos.y;
        if (t->pos.y >= h) t->pos.y = h;
        else if (t->pos.y <= 0.0f) t->pos.y = 0.0f;
        if (t->pos.x >= w) t->pos.x = w;
        else if (t->pos.x <= 0.0f) t->pos.x = 0.0f;
        if (!same_bits(t->pos.x, was_x) || !same_bits(t->pos.y, was_y)) thing_walk_touch(t);
    }
    if (t->move_dir.x != 0.0f || t->move_dir.y != 0.0f) t->last_move_dir = t->move_dir;
    // Where no action ran since t1 was found (no tile change, no wall, a kind
    // without an action) and the thing stayed put, t1's mask is the answer.
    const bool quiet = t0 == t1 && !t->wall_hit && t1 && !tiledef_of(t1)->action && same_bits(t->pos.x, x1) &&
                       same_bits(t->pos.y, y1);
    if (t->wall_hit) thing_action(t, THING_ACTION_WALL);
    if (!(quiet ? tiledef_of(t1)->collision_mask : is_pos_solid_for(t->pos.x, t->pos.y, nullptr))) t->oldpos = e;
}

void thing_slide(THING *t, float dx, float dy) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    const int64_t n = std::max<int64_t>(1, 8 * static_cast<int64_t>(sat_i32(std::max(std::fabs(dx), std::fabs(dy)) / 16.0f)));
    const float stepx = dx / static_cast<float>(n), stepy = dy / static_cast<float>(n);
    const int32_t id = thing_id(t);
    float x = t->pos.x, y = t->pos.y;
    // Every step moves at least about a pixel, so leaving the map ends even a huge slide.
    for (int64_t i = 0; i < n; ++i) {
        const float cx = x + stepx, cy = y + stepy;
        TILE *tile = tile_at(cx, cy);
        if (!tile || tile->id == TILE_NONE) break;
        if (tile_action_ex(tile, TILE_ACTION_SOLID, std::trunc(cx), std::trunc(cy), id)) break;
        x = cx;
        y = cy;
    }
    t->pos.x = x;
    t->pos.y = y;
    thing_walk_touch(t);
}

int thing_is_overlap(const THING *a, const THING *b) {
    if (!a || !b) return 0;
    const float dx = b->pos.x - a->pos.x, dy = b->pos.y - a->pos.y;
    const float sx = a->rad.x + b->rad.x;
    float sy = a->rad.y + b->rad.y;
    if (sy == 0.0f) sy = sx;
    return std::fabs(dx) <= sx && std::fabs(dy) <= sy;
}

void thing_drift(THING *t) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    const MapSelection on_its_map(t->mapid);
    uint16_t others[THING_SLOTS];
    int count = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (&things[id] != t && things[id].id != 0 && things[id].mapid == t->mapid) others[count++] = static_cast<uint16_t>(id);
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The draws in their written order: x sign, x size, y sign, y size.
        const float sx = rndsign();
        const float fx = frnd(0.25f, 0.75f);
        const float sy = rndsign();
        const float fy = frnd(0.25f, 0.75f);
        thing_slide(t, sx * 16.0f * fx, sy * 16.0f * fy);
        bool overlaps = false;
        for (int i = 0; i < count && !overlaps; ++i) overlaps = thing_is_overlap(t, &things[others[i]]) != 0;
        if (!overlaps) break;
    }
}

int thing_switch_to_map_pos(THING *t, int mapid, float x, float y) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return 0;
    }
    if (!map_exists(mapid)) return 0;
    thing_action(t, THING_ACTION_LEAVE_TILE);
    const int before = map_selected();
    map_select(mapid);
    if (t == player_get()) {
        if (ROOM *room = mapgen_room(mapid)) ++room->arrivals;
        if (ROOM *room = mapgen_room(before)) ++room->departures;
    }
    if (x < 0.0f) x = static_cast<float>(map_pixels_w() / 2);
    if (y < 0.0f) y = static_cast<float>(map_pixels_h() / 2);
    const THING_XYZ carrier_old = t->pos;
    t->fade = 5;
    t->lastmapid = t->mapid;
    t->mapid = static_cast<uint8_t>(mapid);
    t->pos.x = x;
    t->pos.y = y;
    thing_walk_touch(t);
    t->last_tile_pos = {x, y};
    t->arrival_pos = {x, y};
    thing_action(t, THING_ACTION_ARRIVED);
    if (THING *c = linked(t->carryid)) {
        c->pos.x = t->pos.x + (c->pos.x - carrier_old.x);
        c->pos.y = t->pos.y + (c->pos.y - carrier_old.y);
        c->pos.z = t->pos.z + (c->pos.z - carrier_old.z);
        thing_walk_touch(c);
        c->mapid = static_cast<uint8_t>(mapid);
        c->oldpos = c->pos;
        c->fade = 5;
        thing_action(c, THING_ACTION_ARRIVED);
    }
    t->oldpos = t->pos;
    map_select(before);
    return 1;
}

// ---------------------------------------------------------------- contact between things

int thing_dont_hit_party_member(THING *self, THING *other) {
    if (!self || !other || self->throwerid == 0 || other->typeid_ != THING_HUMAN) return 0;
    const int32_t party = chara_get_safe(other->charid)->party;
    return party != 0 && party == chara_get_safe(thing_get_safe(self->throwerid)->charid)->party;
}

int32_t thing_handle_overlap(THING *other, void *data) {
    THING *self = static_cast<THING *>(data);
    if (!other || !self) return 0;
    const bool boxes = self->rad.y != 0.0f || other->rad.y != 0.0f;
    // Each test below only refuses, so the one that refuses most things in a
    // crowd, the circles' distance, goes first.
    const float margin = boxes ? 0.0f : thrown_margin_of(self, other);
    const float r = self->rad.x + other->rad.x + margin;
    const float vx = other->pos.x - self->pos.x, vy = other->pos.y - self->pos.y;
    const float v2 = vx * vx + vy * vy;
    if (!boxes) return v2 > r * r ? 0 : circles_contact(self, other, margin, r, vx, vy, v2);
    if (!contact_allowed(self, other)) return 0;
    return thing_handle_overlap_rect(other, self);
}

namespace {
// The rest of a circles' contact whose distance test passed: r, vx, vy and
// v2 as thing_handle_overlap works them out.
int32_t circles_contact(THING *self, THING *other, float margin, float r, float vx, float vy, float v2) {
    if (!contact_allowed(self, other)) return 0;
    self->overlap_id = other->id;
    contact_event(self, other, THING_EVENT_OVERLAP);
    if (self->id == 0 || other->id == 0) return 0;
    if (walkover_either(self, other)) {
        thing_action_ex(self, THING_ACTION_WALKOVER, other->id);
        spread_fire_on_contact(self, other);
        return 0;
    }
    self->overlap_id = other->id;
    thing_action_ex(self, THING_ACTION_PUSHED, other->id);
    if (margin != 0.0f || self->nopush || other->nopush) return 0;
    thing_action_ex(other, THING_ACTION_PUSH, self->id);

    const float k = 1.0f - 128.0f / (r * r - v2 + 128.0f);
    const float p = k * k;
    if (!(p >= 0.01f)) return 0;
    VEC2 n;
    if (vx == 0.0f && vy == 0.0f) n = calc_angle_xy(frnd(0.0f, 360.0f), 1.0f);
    else n = normalize(VEC2{vx, vy});
    float l;
    if (self->bolted) {
        if (other->bolted) return 0;
        l = 0.0f;
    } else {
        l = mass_share(other->mass, carried_mass(self) + other->mass);
        if (l > 0.01f) {
            self->vel.x -= n.x * p * l;
            self->vel.y -= n.y * p * l;
        }
    }
    if (THING *carrier = linked(self->carrierid)) {
        carrier->vel.x -= n.x * p * l;
        carrier->vel.y -= n.y * p * l;
    }
    self->vel.x = clamp1(self->vel.x);
    self->vel.y = clamp1(self->vel.y);
    spread_fire_on_contact(self, other);
    contact_event(self, other, THING_EVENT_PUSH);
    return 0;
}
}  // namespace

// Box footprints; always 0
static int32_t thing_handle_overlap_rect(THING *other, void *data) {
    THING *self = static_cast<THING *>(data);
    if (!other || !self) return 0;
    if (self->typeid_ == THING_PROJECTILE || other->typeid_ == THING_PROJECTILE) return 0;
    const float margin = thrown_margin_of(self, other);
    const float sx = self->rad.x + other->rad.x + margin;
    const float sy = (self->rad.y != 0.0f ? self->rad.y : self->rad.x) +
                     (other->rad.y != 0.0f ? other->rad.y : other->rad.x) + margin;
    const float vx = other->pos.x - self->pos.x, vy = other->pos.y - self->pos.y;
    if (std::fabs(vx) > sx || std::fabs(vy) > sy) return 0;
    if (self->rad.y == 0.0f) {
        const VEC2 d = game_nearest_diff_to_thing_ex(self->pos.x, self->pos.y, other, 1.0f, 1.0f);
        if (d.x * d.x + d.y * d.y > self->rad.x * self->rad.x) return 0;
    }
    self->overlap_id = other->id;
    contact_event(self, other, THING_EVENT_OVERLAP);
    if (self->id == 0 || other->id == 0) return 0;
    if (walkover_either(self, other)) {
        spread_fire_on_contact(self, other);
        return 0;
    }
    const float px = sign(vx) * (sx - std::fabs(vx)), py = sign(vy) * (sy - std::fabs(vy));
    VEC2 n = normalize(VEC2{px, py});
    float w;
    if (py * py > px * px) {
        n.y = 0.0f;
        w = 2.0f * px * px / (1.0f + px * px);
    } else {
        n.x = 0.0f;
        w = 2.0f * py * py / (1.0f + py * py);
    }
    const float share = mass_share(other->mass, carried_mass(self) + other->mass);
    if (!(w * share >= 0.01f)) {
        spread_fire_on_contact(self, other);
        return 0;
    }
    self->overlap_id = other->id;
    thing_action_ex(self, THING_ACTION_PUSHED, other->id);
    thing_action_ex(other, THING_ACTION_PUSH, self->id);
    if (self->nopush || other->nopush || other->thrown_margin != 0) return 0;
    float b;
    if (self->bolted) {
        if (other->bolted) return 0;
        b = 0.0f;
    } else {
        b = other->bolted ? 1.0f : share;
    }
    THING *carrier = linked(self->carrierid);
    if (b == 1.0f || b > 0.01f) {
        self->vel.x -= n.x * w * b;
        self->vel.y -= n.y * w * b;
        if (carrier) {
            carrier->vel.x -= n.x * w * b;
            carrier->vel.y -= n.y * w * b;
        }
        self->vel.x = clamp1(self->vel.x);
        self->vel.y = clamp1(self->vel.y);
    }
    if (b < 0.99f) {
        other->vel.x = clamp1(other->vel.x + n.x * w * (1.0f - b));
        other->vel.y = clamp1(other->vel.y + n.y * w * (1.0f - b));
    }
    if (carrier) {
        carrier->vel.x -= n.x * w * b * 0.5f;
        carrier->vel.y -= n.y * w * b * 0.5f;
    }
    spread_fire_on_contact(self, other);
    contact_event(self, other, THING_EVENT_PUSH);
    return 0;
}

int thing_try_burn(THING *t, float factor) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return 0;
    }
    const int roll = rnd(1, 100);
    if (!(static_cast<float>(roll) <= static_cast<float>(t->flammability) * factor)) {
        if (t->burning == 0) t->burning = -15;
        return 0;
    }
    t->burning = std::max(t->burning, 120);
    burn_sound(t);
    if (t->typeid_ <= THING_ZOMBIE) {
        t->clr.r *= 0.95f;
        t->clr.g *= 0.9f;
        t->clr.b *= 0.85f;
    }
    game_thing_script_event(t, nullptr, THING_EVENT_DID_BURN);
    return 1;
}

void try_spread_fire(THING *source, THING *target) {
    if (!source || !target || source->burning <= 0 || source->spreadability == 0) return;
    const int32_t s = source->spreadability;
    const int32_t period = std::clamp(100 - s, 1, 30);
    if (source->burning % period != 0) return;
    if (target->throwerid == source->id || source->nearest_friend_id == target->id || target->burning > 30) return;
    thing_try_burn(target, std::clamp(static_cast<float>(s) / 100.0f, 0.0f, 1.0f));
}

// ---------------------------------------------------------------- buckets and walks

namespace {
// Rounded down: a point left of or above the map is in no bucket, rather
// than in bucket 0 again, which a walk would then visit twice. Every such
// point, and one not finite or past any map, answers -1; at 0 or more the
// truncation is the floor.
int32_t bucket_of(float v) {
    const float q = v / BUCKET_SIZE;
    return q >= 0.0f && q < 2147483648.0f ? static_cast<int32_t>(q) : -1;
}

int32_t bucket_head_at(int32_t bx, int32_t by) {
    const TILE *tile = map_tile(bx, by);
    return tile ? tile->bucket_head : 0;
}
}  // namespace

int32_t game_pos_bucket_ex(float x, float y) {
    return bucket_head_at(bucket_of(x), bucket_of(y));
}

namespace {

// The walk index: per slot, what a contact walk reads of every thing it
// passes (the slot's id, its bucket link, position and radii), packed so that
// a walk over a crowd stays in a few cache lines instead of reading two or
// three lines of each large record. It is only read while the thing pass has
// it open, and an entry is trusted only while it is known to equal its
// record: every write to those fields marks the entry stale, and a stale
// entry is copied again from its record when the next walk starts. A thing
// made while the index is open is read from its record until the next pass.
struct WALK_ENTRY {
    float x, y;        // .pos.x, .pos.y
    float rx, ry;      // .rad.x, .rad.y
    uint16_t id;       // .id
    uint16_t next;     // .bucket_next
    uint8_t state;     // WALK_ state
};
enum : uint8_t { WALK_EXACT = 0, WALK_STALE = 1, WALK_RECORD = 2 };

WALK_ENTRY walk_index[THING_SLOTS];
uint16_t walk_stale[THING_SLOTS];  // slots marked WALK_STALE, to copy at the next walk
int32_t walk_stale_count = 0;
bool walk_open = false;            // a nested pass closes it for the rest of the outer one

// Each bucket's chain laid out flat, so that a walk reads its entries without
// waiting on one link to find the next. A chain holds while no entry's id or
// link has changed since it was laid out: walk_links counts those changes.
// A chain ends where the walk would stop, or before an entry that is not
// exact (the walk goes on from there link by link).
constexpr int32_t FLAT_POOL = 4096;
uint16_t flat_pool[FLAT_POOL];
int32_t flat_used = 0;
uint32_t walk_links = 1;
struct FLAT_CHAIN {
    // A box holding every laid-out entry's centre as the lanes have held it
    // since, as its left and top sides negated, then its right and bottom
    // (so that one maximum widens it), and the largest radius or half side.
    // The whole plane when an entry is read from its record, is too far out
    // for the box to tell, or the chain has no lanes: then no reach test passes it.
    alignas(16) float box[4];
    float rmax;
    uint32_t links;   // walk_links when laid out; 0 never
    int32_t at, n;    // in flat_pool
    uint16_t rest;    // the slot the walk goes on from link by link; 0 none
    uint16_t tail;    // the link of the last entry laid out
    bool lanes;       // flat_x.. hold its entries' circles
};
FLAT_CHAIN flat_chain[THING_SLOTS];  // by head slot
// A chain's box before its first entry: no side reaches anywhere.
constexpr float NO_SIDE = -std::numeric_limits<float>::infinity();
const FLAT_CHAIN flat_chain_empty{{NO_SIDE, NO_SIDE, NO_SIDE, NO_SIDE}, 0.0f, 0, 0, 0, 0, 0, false};
uint16_t flat_owner[THING_SLOTS];    // the head of the chain a slot was laid out in
uint32_t flat_links = 0;             // walk_links the pool was filled under
bool flat_walking = false;           // a flat walk runs: a nested one goes link by link

// The laid-out entries' circles again, lane by lane beside the pool, so that
// the walk over a crowd reads four of them with three loads. Each slot's copy
// is kept equal to its entry while the entry is exact (walk_copy writes both);
// a box, or a slot marked stale while a walk is under way, has its radius
// made NaN, which no test refuses, so the walk looks at its entry instead.
// A slot marked between walks is copied again before the next one reads it.
// Three lanes of slack past the pool: a run's last four may read past its chain.
alignas(16) float flat_x[FLAT_POOL + 3], flat_y[FLAT_POOL + 3], flat_rx[FLAT_POOL + 3];

// An entry's radius in the lanes: NaN unless the circle test may refuse it.
float lane_radius(const WALK_ENTRY &e) {
    return e.state == WALK_EXACT && e.ry == 0.0f ? e.rx : std::numeric_limits<float>::quiet_NaN();
}
// A slot's place in the pool, held while links is flat_links (the pool it
// was laid out in); side by side, as every test of the one reads the other.
struct FLAT_PLACE {
    int32_t at;
    uint32_t links;
};
FLAT_PLACE flat_place[THING_SLOTS];

void flat_box_wild(FLAT_CHAIN &c) { std::fill_n(c.box, 4, std::numeric_limits<float>::infinity()); }

// A chain's box while it is widened, in a register where there are lanes.
#if defined(__SSE2__)
typedef __m128 FLAT_BOX;
FLAT_BOX flat_box_load(const FLAT_CHAIN &c) { return _mm_load_ps(c.box); }
void flat_box_store(FLAT_CHAIN &c, FLAT_BOX b) { _mm_store_ps(c.box, b); }
#else
struct FLAT_BOX {
    float side[4];
};
FLAT_BOX flat_box_load(const FLAT_CHAIN &c) { return FLAT_BOX{{c.box[0], c.box[1], c.box[2], c.box[3]}}; }
void flat_box_store(FLAT_CHAIN &c, FLAT_BOX b) { std::copy_n(b.side, 4, c.box); }
#endif

// The box and the largest radius widened by an exact entry, read before
// any store; false when it lies too far out, or its radii are too wide, for
// the box to tell. A box's half sides bound how far its side test reaches as
// a radius bounds the circle test.
bool flat_box_widen(FLAT_BOX &b, float &rmax, const WALK_ENTRY &e) {
    constexpr float FAR = 1e9f, WIDE = 1e6f;  // squares well inside a float
#if defined(__SSE2__)
    const __m128 v = _mm_loadu_ps(&e.x);  // x, y, rx, ry
    const __m128 a = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    // NaN fails too.
    if (_mm_movemask_ps(_mm_cmplt_ps(a, _mm_setr_ps(FAR, FAR, WIDE, WIDE))) != 0xF) return false;
    b = _mm_max_ps(b, _mm_xor_ps(_mm_movelh_ps(v, v), _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f)));
    rmax = std::max(rmax, _mm_cvtss_f32(_mm_max_ss(_mm_movehl_ps(a, a), _mm_shuffle_ps(a, a, 3))));
#else
    const float x = e.x, y = e.y, rx = std::fabs(e.rx), ry = std::fabs(e.ry);
    if (!(std::fabs(x) < FAR) || !(std::fabs(y) < FAR) || !(rx < WIDE) || !(ry < WIDE)) return false;
    const float side[4] = {-x, -y, x, y};
    for (int32_t i = 0; i < 4; ++i) b.side[i] = std::max(b.side[i], side[i]);
    rmax = std::max(rmax, std::max(rx, ry));
#endif
    return true;
}

// A slot's lanes from its entry. An exact entry widens its chain's box; a
// stale entry is copied again, and so widens it, before the walk that could
// pass it.
void flat_lane_write(int32_t slot, const WALK_ENTRY &e) {
    if (flat_place[slot].links != flat_links) return;
    const int32_t at = flat_place[slot].at;
    FLAT_CHAIN &c = flat_chain[flat_owner[slot]];
    FLAT_BOX b = flat_box_load(c);
    float rmax = c.rmax;
    // Read before the stores below, which may not alias the entry.
    const uint8_t state = e.state;
    const float x = e.x, y = e.y, rx = e.rx, ry = e.ry;
    const bool wide = state == WALK_EXACT && flat_box_widen(b, rmax, e);
    flat_x[at] = x;
    flat_y[at] = y;
    flat_rx[at] = state == WALK_EXACT && ry == 0.0f ? rx : std::numeric_limits<float>::quiet_NaN();
    if (state == WALK_STALE) return;
    if (!wide) {
        flat_box_wild(c);
        return;
    }
    flat_box_store(c, b);
    c.rmax = rmax;
}

// An entry's centre and radii as bits, two floats at a time, and its id
// with its link as one number.
uint64_t float_pair_bits(const void *pair) {
    uint64_t bits;
    std::memcpy(&bits, pair, sizeof bits);
    return bits;
}
static_assert(offsetof(WALK_ENTRY, y) == offsetof(WALK_ENTRY, x) + sizeof(float) &&
              offsetof(WALK_ENTRY, ry) == offsetof(WALK_ENTRY, rx) + sizeof(float));
uint32_t link_bits(uint16_t id, uint16_t next) { return static_cast<uint32_t>(id) | static_cast<uint32_t>(next) << 16; }

void walk_copy(int32_t slot) {
    const THING &t = things[slot];
    WALK_ENTRY &e = walk_index[slot];
    const uint64_t centre = float_pair_bits(&t.pos), radii = float_pair_bits(&t.rad);
    const uint32_t link = link_bits(t.id, t.bucket_next);
    const bool same_link = link_bits(e.id, e.next) == link;
    // Marked but not changed: its lanes and its chain's box still hold it but for the radius.
    if (e.state == WALK_STALE && same_link && ((float_pair_bits(&e.x) ^ centre) | (float_pair_bits(&e.rx) ^ radii)) == 0) {
        e.state = WALK_EXACT;
        if (flat_place[slot].links == flat_links) flat_rx[flat_place[slot].at] = lane_radius(e);
        return;
    }
    if (!same_link || e.state == WALK_RECORD) ++walk_links;
    std::memcpy(&e.x, &centre, sizeof centre);
    std::memcpy(&e.rx, &radii, sizeof radii);
    e.id = t.id;
    e.next = t.bucket_next;
    e.state = WALK_EXACT;
    flat_lane_write(slot, e);
}

void walk_copy_all() {
    // The pool is laid out again after this: no slot's lanes are written
    // now, and every chain is laid out again, so each entry is simply copied.
    flat_links = ++walk_links;
    flat_used = 0;
    for (int32_t slot = 0; slot < THING_SLOTS; ++slot) {
        const THING &t = things[slot];
        WALK_ENTRY &e = walk_index[slot];
        e.x = t.pos.x;
        e.y = t.pos.y;
        e.rx = t.rad.x;
        e.ry = t.rad.y;
        e.id = t.id;
        e.next = t.bucket_next;
        e.state = WALK_EXACT;
    }
    walk_stale_count = 0;
    ++walk_links;
}

void walk_refresh() {
    for (int32_t i = 0; i < walk_stale_count; ++i) {
        const int32_t slot = walk_stale[i];
        if (walk_index[slot].state == WALK_STALE) walk_copy(slot);
    }
    walk_stale_count = 0;
}

int32_t walk_slot_of(const void *p) {
    // One unsigned test: an address below the table (null too) wraps past its end.
    const uintptr_t off = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(&things[0]);
    return off < sizeof things ? static_cast<int32_t>(off / sizeof(THING)) : -1;
}

#ifndef NDEBUG
// Checking builds compare each trusted entry with its record: a write that
// was not marked shows up here instead of as a changed world.
void walk_check(int32_t slot) {
    const THING &t = things[slot];
    const WALK_ENTRY &e = walk_index[slot];
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (same(e.x, t.pos.x) && same(e.y, t.pos.y) && same(e.rx, t.rad.x) && same(e.ry, t.rad.y) && e.id == t.id &&
        e.next == t.bucket_next)
        return;
    std::fprintf(stderr, "walk index of slot %d differs from its record\n", slot);
    std::abort();
}
// And a refused run's lanes with the entries they copy.
void flat_lane_check(int32_t at, int32_t slot) {
    const WALK_ENTRY &e = walk_index[slot];
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (e.state == WALK_EXACT && same(flat_x[at], e.x) && same(flat_y[at], e.y) && same(flat_rx[at], lane_radius(e)))
        return;
    std::fprintf(stderr, "walk lanes at %d differ from the entry of slot %d\n", at, slot);
    std::abort();
}
#else
void walk_check(int32_t) {}
void flat_lane_check(int32_t, int32_t) {}
#endif

// The chain of a head as the walk over exact entries would pass it, up to
// the walk budget; null when the pool is full. Not inlined: a chain is laid
// out about once a tick, and inside the walk its loop costs the walk's own
// loops their registers.
[[gnu::noinline]] const FLAT_CHAIN *flat_chain_of(int32_t head) {
    if (flat_links != walk_links) {
        flat_used = 0;
        flat_links = walk_links;
    }
    FLAT_CHAIN &c = flat_chain[head];
    if (c.links == walk_links) return &c;
    if (flat_used + WALK_BUDGET > FLAT_POOL) return nullptr;
    c.at = flat_used;
    c.n = 0;
    c.rest = 0;
    c.tail = 0;
    // Built in locals, as flat_lane_write would leave it entry by entry.
    FLAT_BOX box = flat_box_load(flat_chain_empty);
    float rmax = 0.0f;
    bool lanes = true, wide = true;
    int32_t n = 0;
    for (int32_t id = head; n < WALK_BUDGET;) {
        if (id < 1 || id > THING_ID_MAX) break;
        const WALK_ENTRY &e = walk_index[id];
        if (e.state != WALK_EXACT) {
            c.rest = static_cast<uint16_t>(id);
            break;
        }
        if (e.id == 0) break;
        const int32_t at = c.at + n++;
        flat_pool[at] = static_cast<uint16_t>(id);
        // A slot already laid out (links a script bent into two chains) keeps
        // its first place, and this chain is read through its entries only.
        if (flat_place[id].links == flat_links) {
            lanes = false;
        } else {
            flat_place[id] = FLAT_PLACE{at, flat_links};
            flat_owner[id] = static_cast<uint16_t>(head);
            flat_x[at] = e.x;
            flat_y[at] = e.y;
            flat_rx[at] = e.ry == 0.0f ? e.rx : std::numeric_limits<float>::quiet_NaN();
            wide = wide && flat_box_widen(box, rmax, e);
        }
        c.tail = e.next;
        if (e.next == head) break;  // a cycle
        id = e.next;
    }
    c.n = n;
    c.lanes = lanes;
    c.rmax = rmax;
    if (lanes && wide) flat_box_store(c, box);
    else flat_box_wild(c);
    flat_used += n;
    c.links = walk_links;
    return &c;
}

uint32_t walk_handled = 0;  // handlers the indexed walks have called
// Indexed walks under way: only they read the lanes, and each copies the
// stale entries again before it starts. Never reset: a handler may close and
// open the index under a walk. A fault that leaves a walk unfinished leaves
// it above 0, and touches then mark lanes as under a walk, only slower.
int32_t walk_depth = 0;

// Self may get a thrown margin: the index cannot tell, so the walk calls
// the handler for every thing it passes.
bool walk_self_marginless(const THING *self) {
    if (self->typeid_ == THING_PROJECTILE) return false;
    return !(self->throwerid != 0 && self->carrierid == 0 && in_air(self));
}

// What the walk keeps of self between handler calls, read again after each.
// plain: a circle without a margin; box: a box without one. own: how far
// its circle or sides reach for the chain boxes' test, infinite when neither
// (no chain is passed whole then).
struct WALK_SELF {
    THING *t;
    bool plain, box;
    float x, y, rx, ry, own;
    alignas(16) float side[4];  // x, y, -x, -y: the chain boxes' sides are measured from these
    void read() {
        const bool marginless = walk_self_marginless(t);
        x = t->pos.x;
        y = t->pos.y;
        side[0] = x;
        side[1] = y;
        side[2] = -x;
        side[3] = -y;
        rx = t->rad.x;
        ry = t->rad.y;
        plain = marginless && ry == 0.0f;
        box = marginless && ry != 0.0f;
        own = plain ? std::fabs(rx)
              : box ? std::max(std::fabs(rx), std::fabs(ry))
                    : std::numeric_limits<float>::infinity();
    }
    // After a handler: its events may have moved or changed self, or
    // anything else (walk_handled counts them).
    void handled() {
        ++walk_handled;
        read();
    }
    // The circle test, or where either is a box the side test, with the same
    // operations on the same values as thing_handle_overlap's own: both
    // come before anything the handler does.
    bool refuses(const WALK_ENTRY &e) const {
        if (!plain && !box) return false;
        const float margin = 0.0f;
        const float vx = e.x - x, vy = e.y - y;
        if (plain && e.ry == 0.0f) {
            const float r = rx + e.rx + margin;
            const float v2 = vx * vx + vy * vy;
            return v2 > r * r;
        }
        const float sx = rx + e.rx + margin;
        const float sy = (ry != 0.0f ? ry : rx) + (e.ry != 0.0f ? e.ry : e.rx) + margin;
        return std::fabs(vx) > sx || std::fabs(vy) > sy;
    }
};

#ifndef NDEBUG
// And an entry a refused run ended at as kept with the circle test itself.
// A box the lanes cannot tell (its radius there is NaN).
void walk_kept_check(const WALK_SELF &self, int32_t slot, bool kept) {
    if (!kept || walk_index[slot].ry != 0.0f || !self.refuses(walk_index[slot])) return;
    std::fprintf(stderr, "the walk's lanes kept slot %d, which the circle test refuses\n", slot);
    std::abort();
}
#else
void walk_kept_check(const WALK_SELF &, int32_t, bool) {}
#endif

#if defined(__SSE2__)
// WALK_SELF::refuses for four entries at once, lane by lane the same
// operations on the same values; false unless all four are exact and refused.
// sx, sy, srx: self's x, y and rx in every lane.
bool walk_four_refused(const uint16_t *ids, __m128 sx, __m128 sy, __m128 srx) {
    const WALK_ENTRY &a = walk_index[ids[0]], &b = walk_index[ids[1]], &c = walk_index[ids[2]], &d = walk_index[ids[3]];
    if ((a.state | b.state | c.state | d.state) != WALK_EXACT) return false;
    __m128 x = _mm_loadu_ps(&a.x), y = _mm_loadu_ps(&b.x), rx = _mm_loadu_ps(&c.x), ry = _mm_loadu_ps(&d.x);
    _MM_TRANSPOSE4_PS(x, y, rx, ry);  // lanes: the four entries
    const __m128 r = _mm_add_ps(_mm_add_ps(srx, rx), _mm_setzero_ps());
    const __m128 vx = _mm_sub_ps(x, sx), vy = _mm_sub_ps(y, sy);
    const __m128 v2 = _mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy));
    const __m128 refused = _mm_and_ps(_mm_cmpgt_ps(v2, _mm_mul_ps(r, r)), _mm_cmpeq_ps(ry, _mm_setzero_ps()));
    return _mm_movemask_ps(refused) == 0xF;
}

// The same test on four entries' lanes from pool place at on, a bit a lane
// (the first entry's lowest): a NaN radius fails it. The margin of 0 is left
// out: adding it changes at most the sign of a zero, which the square drops.
uint32_t lanes_four_refused(int32_t at, __m128 sx, __m128 sy, __m128 srx) {
    const __m128 x = _mm_loadu_ps(flat_x + at), y = _mm_loadu_ps(flat_y + at);
    const __m128 r = _mm_add_ps(srx, _mm_loadu_ps(flat_rx + at));
    const __m128 vx = _mm_sub_ps(x, sx), vy = _mm_sub_ps(y, sy);
    const __m128 v2 = _mm_add_ps(_mm_mul_ps(vx, vx), _mm_mul_ps(vy, vy));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(v2, _mm_mul_ps(r, r))));
}

// How many of the n ids from the start (pool place at; -1 when the chain
// has no lanes) are passed as exact and refused, within the budget: whole
// fours, and on the lanes the refused ones that lead the four that ends it
// (the last four may be short).
// kept: the run ended at an entry the lanes' test kept, which the circle test keeps too.
// Self met on the lanes is passed within the run, as the flat walk passes it.
int32_t walk_refused_run(const uint16_t *ids, int32_t at, int32_t n, int32_t budget, const WALK_SELF &self, bool *kept) {
    const __m128 sx = _mm_set1_ps(self.x), sy = _mm_set1_ps(self.y), srx = _mm_set1_ps(self.rx);
    const int32_t limit = n < budget ? n : budget;
    int32_t k = 0;
    if (at >= 0) {
        for (;;) {
            // The step stays 4 inside the loop so that the next loads need not wait for this test.
            uint32_t refused = 0;
            while (k + 4 <= limit && (refused = lanes_four_refused(at + k, sx, sy, srx)) == 0xFu) k += 4;
            if (k + 4 > limit && k < limit) {
                // The last one to three: the lanes past them count as refused.
                refused = (lanes_four_refused(at + k, sx, sy, srx) | 0xFu << (limit - k)) & 0xFu;
                if (refused == 0xFu) return limit;
            }
            if (k >= limit) break;
            k += std::countr_one(refused);
            if (&things[ids[k]] == self.t && !std::isnan(flat_rx[at + k])) {
                ++k;
                continue;
            }
            *kept = true;
            break;
        }
    } else {
        while (k + 4 <= limit && walk_four_refused(ids + k, sx, sy, srx)) k += 4;
    }
    return k;
}
#endif

// The walk of foreach_active_thing_near_pos over one bucket from id on, link
// by link, with thing_handle_overlap: exact entries are tested on the index,
// the others read from their records.
int32_t walk_overlap_links(int32_t head, int32_t id, WALK_SELF *self, int32_t *budget) {
    int32_t result = 0;
    while (*budget > 0) {
        if (id < 1 || id > THING_ID_MAX) break;
        const WALK_ENTRY &e = walk_index[id];
        int32_t next;
        if (e.state == WALK_EXACT) {
            walk_check(id);
            if (e.id == 0) break;
            next = e.next;
            --*budget;
            if (self->refuses(e)) {
                if (next == head) break;
                id = next;
                continue;
            }
        } else {
            if (things[id].id == 0) break;
            next = things[id].bucket_next;
            --*budget;
        }
        result = thing_handle_overlap(&things[id], self->t);
        self->handled();
        if (result != 0 || next == head) break;
        id = next;
    }
    return result;
}

// A chain whose box lies further from a marginless self than any of its
// circles or sides reaches, with room for the rounding of the circle test
// (1 % and a pixel), and no entry stale: the walk would pass all of it
// refused. A chain with a wild box never is.
bool flat_out_of_reach(const FLAT_CHAIN &c, const WALK_SELF &self) {
    if (walk_stale_count != 0) return false;
    // In float: each step rounds by a part in 2^24 of its result, far inside
    // the slack, and a reach that is NaN or infinite passes nothing.
    // A side's lane is minus how far the box lies beyond self on that side.
    const float reach = (self.own + c.rmax) * 1.01f + 1.0f;
#if defined(__SSE2__)
    const __m128 gap = _mm_add_ps(_mm_load_ps(c.box), _mm_load_ps(self.side));
    return _mm_movemask_ps(_mm_cmplt_ps(gap, _mm_set1_ps(-reach))) != 0;
#else
    for (int32_t i = 0; i < 4; ++i)
        if (c.box[i] + self.side[i] < -reach) return true;
    return false;
#endif
}

#ifndef NDEBUG
// And every entry of such a chain as refused by the circle or side test itself.
void flat_out_of_reach_check(const FLAT_CHAIN &c, const WALK_SELF &self, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t slot = flat_pool[c.at + i];
        walk_check(slot);
        flat_lane_check(c.at + i, slot);
        if (self.refuses(walk_index[slot])) continue;
        std::fprintf(stderr, "the walk passed slot %d out of reach, which its test keeps\n", slot);
        std::abort();
    }
}
#else
void flat_out_of_reach_check(const FLAT_CHAIN &, const WALK_SELF &, int32_t) {}
#endif

// A chain flat_out_of_reach passes: its entries spent from the budget, on
// from where it went on link by link.
int32_t walk_pass_whole(int32_t head, const FLAT_CHAIN &c, WALK_SELF *self, int32_t *budget) {
    const int32_t k = std::min(c.n, *budget);
    flat_out_of_reach_check(c, *self, k);
    *budget -= k;
    if (*budget <= 0) return 0;
    return c.rest != 0 ? walk_overlap_links(head, c.rest, self, budget) : 0;
}

// The same walk over the bucket's flat chain while it holds; reach_tried:
// flat_out_of_reach already refused it.
int32_t walk_overlap_flat(int32_t head, const FLAT_CHAIN *c, WALK_SELF *self, int32_t *budget, bool reach_tried) {
    const uint16_t *ids = flat_pool + c->at;
    const uint32_t links = c->links;
    if (!reach_tried && links == walk_links && flat_out_of_reach(*c, *self)) return walk_pass_whole(head, *c, self, budget);
    for (int32_t i = 0; i < c->n; ++i) {
        bool kept = false;
#if defined(__SSE2__)
        // Four at a time while all four are exact and refused: the common case in a crowd.
        if (self->plain && links == walk_links) {
            const int32_t k = walk_refused_run(ids + i, c->lanes ? c->at + i : -1, c->n - i, *budget, *self, &kept);
            for (int32_t j = 0; j < k; ++j) {
                walk_check(ids[i + j]);
                if (c->lanes) flat_lane_check(c->at + i + j, ids[i + j]);
            }
            *budget -= k;
            i += k;
            if (i >= c->n) break;
        }
#endif
        if (*budget <= 0) return 0;
        const int32_t id = ids[i];
        const WALK_ENTRY &e = walk_index[id];
        // A handler's events changed a link or an entry: on link by link.
        if (e.state != WALK_EXACT || links != walk_links) return walk_overlap_links(head, id, self, budget);
        walk_check(id);
        // An entry the lanes kept with a radius there is a circle whose
        // distance test passed, and a plain self has no thrown margin: the
        // contact goes on from there on the lanes' values.
        const bool exact_lane = kept && !std::isnan(flat_rx[c->at + i]);
        if (exact_lane) flat_lane_check(c->at + i, id);
        --*budget;
        walk_kept_check(*self, id, kept);
        // Self meets itself in its own bucket: the handler refuses that before it does anything.
        if ((!exact_lane && self->refuses(e)) || &things[id] == self->t) continue;
        int32_t result;
        if (exact_lane) {
            const int32_t at = c->at + i;
            const float r = self->rx + flat_rx[at] + 0.0f, vx = flat_x[at] - self->x, vy = flat_y[at] - self->y;
            result = circles_contact(self->t, &things[id], 0.0f, r, vx, vy, vx * vx + vy * vy);
        } else {
            result = thing_handle_overlap(&things[id], self->t);
        }
        self->handled();
        if (result != 0) return result;
    }
    if (*budget <= 0) return 0;
    if (c->rest != 0) return walk_overlap_links(head, c->rest, self, budget);
    // The chain ended where the walk stopped when it was laid out; a handler
    // may since have put a thing where it stopped.
    if (links != walk_links && c->n > 0 && c->tail != head) return walk_overlap_links(head, c->tail, self, budget);
    return 0;
}

int32_t walk_overlap_bucket(int32_t head, WALK_SELF *self, int32_t *budget) {
    // A walk inside a handler's events never lays out a chain over the pool
    // the walk around it is reading.
    if (flat_walking) return walk_overlap_links(head, head, self, budget);
    // Most buckets round a crowd's walk are out of its reach: a chain that
    // holds is tried before anything else of it is read.
    const FLAT_CHAIN &held = flat_chain[head];
    const bool holds = held.links == walk_links;
    const FLAT_CHAIN *c = holds ? &held : flat_chain_of(head);
    if (!c) return walk_overlap_links(head, head, self, budget);
    flat_walking = true;
    const int32_t result = holds && flat_out_of_reach(held, *self) ? walk_pass_whole(head, held, self, budget)
                                                                   : walk_overlap_flat(head, c, self, budget, holds);
    flat_walking = false;
    return result;
}

// foreach_active_thing_near_pos's walk with thing_handle_overlap over the
// index. The four heads are read once up front; a handler's events may
// change tiles or the selected map, so after one the rest are read again.
int32_t walk_near_heads(const int32_t cols[2], const int32_t rows[2], WALK_SELF *self) {
    const MAP *m = curmap;
    const TILE *tiles = m->tiles;
    const uint32_t w = static_cast<uint32_t>(m->tiles_w), h = static_cast<uint32_t>(m->tiles_h);
    const bool in_col[2] = {static_cast<uint32_t>(cols[0]) < w, static_cast<uint32_t>(cols[1]) < w};
    int32_t heads[4];
    for (int32_t r = 0; r < 2; ++r) {
        const bool in_row = static_cast<uint32_t>(rows[r]) < h && tiles != nullptr;
        const TILE *row = in_row ? tiles + static_cast<size_t>(rows[r]) * w : nullptr;
        for (int32_t c = 0; c < 2; ++c) heads[2 * r + c] = row && in_col[c] ? row[cols[c]].bucket_head : 0;
    }
    const uint32_t handled = walk_handled;
    int32_t budget = WALK_BUDGET, result = 0, last_head = 0;
    for (int32_t probe = 0; probe < 4; ++probe) {
        const int32_t head = walk_handled == handled ? heads[probe] : bucket_head_at(cols[probe & 1], rows[probe >> 1]);
        if (head == 0 || head == last_head) continue;
        last_head = head;
        result = walk_overlap_bucket(head, self, &budget);
        if (budget <= 0) break;
    }
    return result;
}

// The walk with thing_handle_overlap while the index is open; the packed
// copy is refreshed and self read even when the point is not finite.
int32_t walk_near_indexed(float x, float y, THING *t) {
    walk_refresh();
    WALK_SELF self;
    self.t = t;
    self.read();
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    const int32_t cols[2] = {bucket_of(x - 48.0f), bucket_of(x + 48.0f)};
    const int32_t rows[2] = {bucket_of(y - 48.0f), bucket_of(y + 48.0f)};
    ++walk_depth;
    const int32_t result = walk_near_heads(cols, rows, &self);
    --walk_depth;
    return result;
}

}  // namespace

void thing_walk_index_open() {
    walk_copy_all();
    walk_open = true;
    flat_walking = false;  // a fault may have left a walk unfinished
}

void thing_walk_index_close() { walk_open = false; }

namespace {
// Shared by the touches; its own body so that each inlines it instead of
// calling out again for every thing a tick moves.
inline void walk_touch(int32_t slot) {
    if (!walk_open || static_cast<uint32_t>(slot) >= static_cast<uint32_t>(THING_SLOTS)) return;
    WALK_ENTRY &e = walk_index[slot];
    if (e.state != WALK_EXACT) return;
    e.state = WALK_STALE;
    // Of its lanes only the radius changes, and only under a walk: NaN, which no test refuses.
    if (walk_depth != 0 && flat_place[slot].links == flat_links)
        flat_rx[flat_place[slot].at] = std::numeric_limits<float>::quiet_NaN();
    walk_stale[walk_stale_count++] = static_cast<uint16_t>(slot);
}
}  // namespace

void thing_walk_touch_slot(int32_t slot) { walk_touch(slot); }

void thing_walk_touch(const THING *t) { walk_touch(walk_slot_of(t)); }

void thing_walk_touch_field(const void *field) { walk_touch(walk_slot_of(field)); }

void thing_walk_touch_all() {
    if (walk_open) walk_copy_all();
}

void thing_walk_record_only(const THING *t) {
    const int32_t slot = walk_slot_of(t);
    if (!walk_open || slot < 0) return;
    walk_index[slot].state = WALK_RECORD;
    flat_lane_write(slot, walk_index[slot]);
    ++walk_links;
}

int32_t foreach_active_thing_near_pos(float x, float y, THING_WALK_FN fn, void *data) {
    CHECK_OR_RETURN(fn != nullptr, 0);
    if (walk_open && fn == thing_handle_overlap && data != nullptr) return walk_near_indexed(x, y, static_cast<THING *>(data));
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    // The probes 48 pixels off each way, left then right, above then below:
    // two bucket columns and two rows, each worked out once.
    const int32_t cols[2] = {bucket_of(x - 48.0f), bucket_of(x + 48.0f)};
    const int32_t rows[2] = {bucket_of(y - 48.0f), bucket_of(y + 48.0f)};
    int32_t budget = WALK_BUDGET, result = 0, last_head = 0;
    for (int32_t probe = 0; probe < 4; ++probe) {
        const int32_t head = bucket_head_at(cols[probe & 1], rows[probe >> 1]);
        if (head == 0 || head == last_head) continue;
        last_head = head;
        for (int32_t id = head; budget > 0;) {
            if (id < 1 || id > THING_ID_MAX || things[id].id == 0) break;
            THING *t = &things[id];
            const int32_t next = t->bucket_next;
            --budget;
            result = fn(t, data);
            if (result != 0 || next == head) break;  // a link back to the head is a cycle
            id = next;
        }
        if (budget <= 0) break;
    }
    return result;
}

int32_t foreach_active_thing_near_self(THING *t, THING_WALK_FN fn, void *data) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return 0;
    }
    const MapSelection on_its_map(t->mapid);
    return foreach_active_thing_near_pos(t->pos.x, t->pos.y, fn, data);
}

int32_t foreach_active_thing_around_pos(float x, float y, float radius, THING_WALK_FN fn, void *data) {
    CHECK_OR_RETURN(fn != nullptr, 0);
    const int32_t k0 = sat_i32(-radius);
    if (!(radius >= static_cast<float>(k0))) return 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return 0;
    // Probes that land off the map find no head, so the square is cut to the
    // offsets that can land on it (with a bucket of slack for the rounding).
    const auto span = [&](float at, int32_t buckets, int32_t &lo, int32_t &hi) {
        const double b = BUCKET_SIZE;
        lo = std::max(k0, sat_i32(std::floor(-at / b) - 1.0));
        hi = std::min(sat_i32(radius), sat_i32(std::ceil((b * buckets - at) / b) + 1.0));
    };
    int32_t x0, x1, y0, y1;
    span(x, map_tiles_w(), x0, x1);
    span(y, map_tiles_h(), y0, y1);
    // Each probe's column and row worked out once, as game_pos_bucket_ex would.
    constexpr int32_t COLS = 16;
    const auto bucket_at = [](float at, int32_t k) { return bucket_of(at + BUCKET_SIZE * static_cast<float>(k)); };
    int32_t cols[COLS];
    const bool kept_cols = static_cast<int64_t>(x1) - x0 < COLS;
    if (kept_cols)
        for (int32_t bx = x0; bx <= x1; ++bx) cols[bx - x0] = bucket_at(x, bx);
    int32_t count = 0, budget = WALK_BUDGET, last_head = 0;
    for (int32_t by = y0; by <= y1; ++by) {
        const int32_t row = bucket_at(y, by);
        if (row < 0) continue;
        for (int32_t bx = x0; bx <= x1; ++bx) {
            const int32_t head = bucket_head_at(kept_cols ? cols[bx - x0] : bucket_at(x, bx), row);
            if (head == 0 || head == last_head) continue;
            last_head = head;
            for (int32_t id = head; budget > 0;) {
                // One unsigned test for 1 to THING_ID_MAX; a link to 0 ends the bucket quietly.
                if (static_cast<uint32_t>(id - 1) >= static_cast<uint32_t>(THING_ID_MAX)) {
                    if (id != 0)
                        error_log_context("src/game", "foreach_active_thing_around_pos", __LINE__, ERR_CODE_SURVIVED, "thing");
                    break;
                }
                THING *t = &things[id];
                const int32_t next = t->bucket_next;
                --budget;
                if (t->id != 0) {
                    ++count;
                    if (fn(t, data) != 0) break;
                }
                if (next == head) break;  // a cycle
                id = next;
            }
            if (budget <= 0) return count;
        }
    }
    return count;
}

int32_t foreach_active_thing_around_self(THING *t, float radius, THING_WALK_FN fn, void *data) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return 0;
    }
    const MapSelection on_its_map(t->mapid);
    return foreach_active_thing_around_pos(t->pos.x, t->pos.y, radius, fn, data);
}

int32_t foreach_active_thing(THING_WALK_FN fn, void *data) {
    CHECK_OR_RETURN(fn != nullptr, 0);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        if (things[id].id == 0) continue;
        if (const int32_t r = fn(&things[id], data)) return r;
    }
    return 0;
}

int32_t game_thing_check_for_nearest(THING *other, void *data) {
    THING *self = static_cast<THING *>(data);
    if (!other || !self || other == self || other->mapid != self->mapid || other->id == 0 || other->carrierid != 0)
        return 0;
    const float dx = other->pos.x - self->pos.x, dy = other->pos.y - self->pos.y;
    const int32_t d = sat_i32(dx * dx + dy * dy);
    int32_t answer = 0;
    if (d < self->nearest_interact_dist2 && !is_inside(other)) {
        self->nearest_interact_dist2 = d;
        self->nearest_interact_id = other->id;
        answer = 3;
        if (other->subtypeid == ITEM_PICKUP || other->subtypeid == ITEM_WEAPON) self->nearest_pickup_id = other->id;
    }
    if (other->typeid_ > THING_ITEM) return answer;
    if (other->typeid_ == self->typeid_ || other->unseen) {
        if (d <= self->nearest_friend_dist2 && human_health(other) > 0) {
            self->nearest_friend_dist2 = d;
            self->nearest_friend_id = other->id;
            answer = 2;
        }
    } else if (d <= self->nearest_enemy_dist2) {
        self->nearest_enemy_dist2 = d;
        self->nearest_enemy_id = other->id;
        answer = 1;
    }
    return answer;
}

// ---------------------------------------------------------------- footprint geometry

VEC2 game_nearest_diff_to_thing_ex(float x, float y, const THING *t, float sx, float sy) {
    if (!t) return VEC2{0.0f, 0.0f};
    VEC2 p;
    if (t->rad.y == 0.0f) {
        p = calc_nearest_point_in_circle(x, y, t->pos.x, t->pos.y, sx * t->rad.x);
    } else {
        const float hx = sx * t->rad.x, hy = sy * t->rad.y;
        p = calc_nearest_point_in_box(x, y, t->pos.x - hx, t->pos.y - hy, t->pos.x + hx, t->pos.y + hy);
    }
    return VEC2{p.x - x, p.y - y};
}

VEC2 game_nearest_diff_to_thing(float x, float y, const THING *t) { return game_nearest_diff_to_thing_ex(x, y, t, 1.0f, 1.0f); }

static VEC2 game_nearest_point_on_thing_ex(float x, float y, const THING *t, float sx, float sy) {
    const VEC2 d = game_nearest_diff_to_thing_ex(x, y, t, sx, sy);
    return VEC2{x + d.x, y + d.y};
}

VEC2 game_nearest_point_on_thing(float x, float y, const THING *t) { return game_nearest_point_on_thing_ex(x, y, t, 1.0f, 1.0f); }

float dist2_to_thing(float x, float y, const THING *t) { return magnitude_squared(game_nearest_diff_to_thing(x, y, t)); }

VEC2 thing_get_nearest_point_ex(float x, float y, const THING *t, float pad) {
    if (!t) return VEC2{x, y};
    if (t->rad.y == 0.0f) return calc_nearest_point_in_circle(x, y, t->pos.x, t->pos.y, t->rad.x + pad);
    const float hx = t->rad.x + pad, hy = t->rad.y + pad;
    return calc_nearest_point_in_box(x, y, t->pos.x - hx, t->pos.y - hy, t->pos.x + hx, t->pos.y + hy);
}

VEC2 thing_get_nearest_point(float x, float y, const THING *t) { return thing_get_nearest_point_ex(x, y, t, 0.0f); }

VEC2 thing_get_nearest_edge_point_ex(float x, float y, const THING *t, float pad) {
    if (!t) return VEC2{x, y};
    if (t->rad.y == 0.0f) return calc_nearest_point_on_circle_edge(x, y, t->pos.x, t->pos.y, t->rad.x + pad);
    const float hx = t->rad.x + pad, hy = t->rad.y + pad;
    return calc_nearest_point_on_box_edge(x, y, t->pos.x - hx, t->pos.y - hy, t->pos.x + hx, t->pos.y + hy);
}

VEC2 thing_get_nearest_edge_point(float x, float y, const THING *t) { return thing_get_nearest_edge_point_ex(x, y, t, 0.0f); }

THING *game_pos_tile_occupant(float x, float y, float pad) {
    const TILE *tile = tile_at(x, y);
    if (!tile) return nullptr;
    THING *occupant = thing_get_active(tile->occupant);
    return occupant && is_pos_overlap_item(x, y, pad, occupant) ? occupant : nullptr;
}

int check_for_clear(int gx, int gy, void *out) {
    const float x = 4.0f * static_cast<float>(gx), y = 4.0f * static_cast<float>(gy);
    int answer = 0;
    if (is_pos_solid_for(x, y, nullptr)) {
        answer = -1;
    } else if (const TILE *tile = tile_at(x, y)) {
        const THING *o = thing_get_active(tile->occupant);
        if (o && o->hitpoints > 10 && is_pos_overlap_item(x, y, 2.0f, o) && o->nocollide == 0 && o->no_hit == 0)
            answer = -2;
    }
    if (answer != 0 && out) {
        float *cell = static_cast<float *>(out);
        cell[0] = static_cast<float>(gx);
        cell[1] = static_cast<float>(gy);
    }
    return answer;
}

int thing_is_line_clear() { return 1; }

// ---------------------------------------------------------------- conversions and snapping

VEC2 tile_to_pos(float tx, float ty) { return VEC2{16.0f * tx + 8.0f, 16.0f * ty + 8.0f}; }
VEC2 quad_to_pos(float qx, float qy) { return VEC2{8.0f * qx + 4.0f, 8.0f * qy + 4.0f}; }
VEC2 pos_to_quad(float x, float y) { return VEC2{std::trunc(x / 8.0f), std::trunc(y / 8.0f)}; }

VEC2 pos_snap_to_center(float x, float y) {
    return VEC2{16.0f * std::trunc(x / 16.0f) + 8.0f, 16.0f * std::trunc(y / 16.0f) + 8.0f};
}

VEC2 pos_snap_nearest_tile_edge(float x, float y) {
    const VEC2 edge = map_coord_tile_snap(sat_i32(x), sat_i32(y));
    const float half_w = static_cast<float>(curmap->tile_w) / 2.0f, half_h = static_cast<float>(curmap->tile_h) / 2.0f;
    return VEC2{x - edge.x < half_w ? edge.x : edge.x + 15.9999f, y - edge.y < half_h ? edge.y : edge.y + 15.9999f};
}

void thing_set_activity_(THING *t, int32_t ticks) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    t->activity_timer = ticks;
}

int32_t game_active_count() { return active_count; }
int32_t game_zombie_count() { return zombie_count; }
void game_zombies_inc(int32_t n) { zombie_count += n; }

// ---------------------------------------------------------------- view helpers

int game_is_current_map_view() { return game.mode != 1 || map_selected() == game.curmapview; }

void game_rumble_camera(float amount, float decay) {
    if (map_selected() == game.curmapview) main_rumble_camera(amount, decay);
}

// ---------------------------------------------------------------- outline drawing

static void game_draw_box_ex(float w, float h, int row) {
    SPRITE *s = sprite_get(particles_base_id + 15);
    for (int k = 0; k < 4; ++k) {
        const TURTLE saved = turtle;
        const bool across = (k & 1) == 0;  // top and bottom sides run across
        turtle_turn(90.0 * k);
        turtle_move((across ? h : w) / 2.0 - 0.5);
        turtle_set_scale(turtle.scalex * (across ? w : h), turtle.scaley * 0.5);
        sprite_batch_plot(s, 0, row);
        turtle = saved;
    }
}

void game_draw_box(float w, float h) { game_draw_box_ex(w, h, 1); }

void game_draw_circle_ex(float r, int n, int row) {
    if (n < 1) return;
    SPRITE *s = sprite_get(particles_base_id + 15);
    const double step = 360.0 / n;
    const double half_chord = r * sine_lookup(180.0 / n);
    for (int i = 0; i < n; ++i) {
        const TURTLE saved = turtle;
        turtle_turn(i * step);
        turtle_move(r - 0.5);
        turtle_turn(step / 2.0);
        turtle_trans(half_chord, 0.0);
        turtle_set_scale(turtle.scalex * half_chord, turtle.scaley * 0.5);
        sprite_batch_plot(s, 0, row);
        turtle = saved;
    }
}

void game_draw_circle(float r) { game_draw_circle_ex(r, 16, 1); }

int32_t particle_draw_circle(PARTICLE *p) {
    if (!p) return 0;
    const float fade = particle_pre_draw_and_fade(p);
    turtle.a *= fade;
    game_draw_circle_ex(p->hook_f, p->state, 1);
    return 0;
}
