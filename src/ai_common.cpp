#include "src/game_fx.h"
#include "src/ai_common.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "framework/core/util.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/map.h"
#include "src/thing.h"
#include "src/thing_move.h"

int32_t game_debug_ai_vis = 0;

void ai_common_reset() { game_debug_ai_vis = 0; }

static float ai_is_pos_clear_ex(THING *t, float x, float y, float radius, float mass, THING **occupant) {
    return human_solid_pos_check_clear(t, x, y, radius, mass, occupant);
}

// Radius 1, mass limit 10
static float ai_is_pos_clear(THING *t, float x, float y) { return ai_is_pos_clear_ex(t, x, y, 1.0f, 10.0f, nullptr); }

namespace {

// Steps along the longer axis, and the step vector along the line.
float scan_steps(float fx, float fy, float tx, float ty, float step, VEC2 *u) {
    const VEC2 d = vecxy(tx - fx, ty - fy);
    *u = mult(normalize(d), step);
    if (!(step > 0.0f)) return 0.0f;
    return std::fmax(std::fabs(d.x), std::fabs(d.y)) / step;
}

int scan_point_clear(THING *t, float fx, float fy, VEC2 u, int k) {
    return ai_is_pos_clear(t, fx + u.x * static_cast<float>(k), fy + u.y * static_cast<float>(k)) != 0.0f;
}

struct TileCrowd {
    const TILE *tile;
    int32_t mapid, count;
    float x, y;            // the point, on the tile
    float reach_x, reach_y;  // two tiles: no thing farther off either way can be on it
};

int32_t count_on_tile(THING *o, void *data) {
    auto *c = static_cast<TileCrowd *>(data);
    // Most of a crowded bucket is off the tile: refused before the lookup.
    if (std::fabs(o->pos.x - c->x) > c->reach_x || std::fabs(o->pos.y - c->y) > c->reach_y) return 0;
    if (o->mapid == c->mapid && map_coord_tile(o->pos.x, o->pos.y) == c->tile) ++c->count;
    return c->count > 2 ? 1 : 0;
}

// More than 2 things of any kind stand on the tile under the point (its bucket is walked).
bool tile_is_crowded(float x, float y) {
    TileCrowd c{map_coord_tile(x, y), map_selected(), 0, x, y, 2.0f * static_cast<float>(curmap->tile_w),
                2.0f * static_cast<float>(curmap->tile_h)};
    if (!c.tile) return false;
    foreach_active_thing_around_pos(x, y, 0.0f, count_on_tile, &c);
    return c.count > 2;
}

// The selected map's lookups of map_tile and map_coord_tile, its fields read
// once: nothing a scan's probes ask selects another map or resizes this one.
struct Grid {
    TILE *tiles;
    int w, h;
    float pixel_w, pixel_h, tile_w, tile_h;
    explicit Grid(const MAP *m)
        : tiles(m->tiles), w(m->tiles_w), h(m->tiles_h), pixel_w(static_cast<float>(m->pixel_w)),
          pixel_h(static_cast<float>(m->pixel_h)), tile_w(static_cast<float>(m->tile_w)), tile_h(static_cast<float>(m->tile_h)) {}
    TILE *tile(int tx, int ty) const {
        if (static_cast<unsigned>(tx) >= static_cast<unsigned>(w) || static_cast<unsigned>(ty) >= static_cast<unsigned>(h))
            return nullptr;
        return &tiles[static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)];
    }
    TILE *coord_tile(float x, float y) const {
        if (!(x >= 0.0f && y >= 0.0f && x < pixel_w && y < pixel_h)) return nullptr;
        return tile(static_cast<int>(x / tile_w), static_cast<int>(y / tile_h));
    }
};

// The crowd test of one scan, by tile: nothing moves while a scan looks, and
// its probes land on the same few tiles again and again. The answer depends
// on the tile and on the one bucket chain a walk of no radius reads (from the
// head of the point's bucket). Each chain is walked once a scan, counting the
// things of the selected map by (tile, head); a tile's answer is its count.
class CrowdMemo {
    struct Slot {
        const TILE *tile;
        int32_t head, count;
        uint32_t scan;  // the scan that filled it: a slot of an earlier scan is empty
    };
    static constexpr int SLOTS = 256, FILL = 192;  // a power of two; kept a quarter empty at least
    static constexpr int CHAINS = 16;
    const Grid &grid_;
    // Kept from scan to scan, so that a scan need not empty every slot first;
    // one memo lives at a time (a scan calls no other).
    static inline Slot slots_[SLOTS];
    static inline uint32_t scans_ = 0;
    uint32_t scan_;
    int used_ = 0;
    struct Chain {
        int32_t head;
        bool whole;  // every thing of the walk is counted
    };
    Chain chains_[CHAINS];
    int chains_used_ = 0;
    const Chain *last_ = nullptr;  // the chain of the last probe: the next is often in its bucket

    bool empty(const Slot &s) const { return s.scan != scan_; }
    Slot *find(const TILE *tile, int32_t head) {
        const auto key = static_cast<uint32_t>(tile - grid_.tiles) * 2654435761u ^ static_cast<uint32_t>(head);
        for (uint32_t i = key >> 24;; i = (i + 1) & (SLOTS - 1)) {
            Slot &s = slots_[i];
            if (empty(s) || (s.tile == tile && s.head == head)) return &s;
        }
    }
    struct Gather {
        CrowdMemo *m;
        Chain *c;
        int32_t mapid;
    };
    static int32_t gather(THING *o, void *data) {
        auto *g = static_cast<Gather *>(data);
        if (o->mapid != g->mapid) return 0;
        const TILE *tile = g->m->grid_.coord_tile(o->pos.x, o->pos.y);
        if (!tile) return 0;
        Slot *s = g->m->find(tile, g->c->head);
        if (g->m->empty(*s)) {
            if (g->m->used_ >= FILL) {
                g->c->whole = false;
                return 1;
            }
            *s = {tile, g->c->head, 0, g->m->scan_};
            ++g->m->used_;
        }
        ++s->count;
        return 0;
    }
    const Chain *chain(float x, float y, int32_t head) {
        if (last_ && last_->head == head) return last_;
        for (int i = 0; i < chains_used_; ++i)
            if (chains_[i].head == head) return last_ = &chains_[i];
        if (chains_used_ >= CHAINS) return nullptr;
        Chain *c = &chains_[chains_used_++];
        *c = {head, true};
        Gather g{this, c, map_selected()};
        foreach_active_thing_around_pos(x, y, 0.0f, gather, &g);
        return last_ = c;
    }

public:
    explicit CrowdMemo(const Grid &grid) : grid_(grid) {
        if (++scans_ == 0) {  // the count came round: no slot may claim this scan
            for (Slot &s : slots_) s.scan = 0;
            scans_ = 1;
        }
        scan_ = scans_;
    }
    // More than 2 things of the chain stand on the tile under the point (null off the map).
    bool crowded(const TILE *tile, float x, float y) {
        if (!tile) return false;
        // On the map the point is finite and not negative: its bucket's head is
        // in the tile at the bucket's coordinates, found without the general call.
        const TILE *at = grid_.tile(static_cast<int>(x / BUCKET_SIZE), static_cast<int>(y / BUCKET_SIZE));
        const int32_t head = at ? at->bucket_head : 0;
        assert(head == game_pos_bucket_ex(x, y));
        if (head == 0) return false;  // an empty bucket: nothing to walk
        const Chain *c = chain(x, y, head);
        if (!c || !c->whole) return tile_is_crowded(x, y);
        const Slot *s = find(tile, head);
        const bool answer = !empty(*s) && s->count > 2;
        assert(answer == tile_is_crowded(x, y));
        return answer;
    }
};

}  // namespace

float ai_scan_los(THING *t, float fx, float fy, float tx, float ty, float step, int count) {
    VEC2 u;
    const float n = scan_steps(fx, fy, tx, ty, step, &u);
    if (!(n >= 1.0f)) return 1.0f;
    if (count == 0) count = sat_i32(n);
    for (int k = 0; static_cast<float>(k) < n; ++k) {
        if (!scan_point_clear(t, fx, fy, u, k)) return static_cast<float>(k) / n;
        if (k >= count) break;
    }
    return 1.0f;
}

int ai_scan_los_steps_ex(THING *t, float fx, float fy, float tx, float ty, float step, int count, int *reached) {
    VEC2 u;
    const int n = sat_i32(scan_steps(fx, fy, tx, ty, step, &u));
    if (reached) *reached = 0;
    if (n <= 0) return 1;
    if (count == 0) count = n;
    for (int k = 0;; ++k) {
        if (!scan_point_clear(t, fx, fy, u, k)) return k;
        if (k >= count || k + 1 >= n) {
            if (reached) *reached = 1;
            return k + 1;
        }
    }
}

int ai_scan_los_steps(THING *t, float fx, float fy, float tx, float ty, float step, int count) {
    return ai_scan_los_steps_ex(t, fx, fy, tx, ty, step, count, nullptr);
}

VEC2 ai_get_good_destpos_ex(THING *t, float tx, float ty, float side_angle, int line, float dist, float extra) {
    if (!t) return vecxy(0.0f, 0.0f);
    const VEC2 pos = vecxy(t->pos.x, t->pos.y);
    const VEC2 u = normalize(vecxy(tx - pos.x, ty - pos.y));
    if (!line) {
        const VEC2 p = add(pos, mult(u, dist));
        if (ai_is_pos_clear_ex(t, p.x, p.y, 2.0f * t->rad.x, 1.0f, nullptr) != 0.0f &&
            !is_same_pos_tile(p.x, p.y, t->last_tile_pos.x, t->last_tile_pos.y))
            return vecxy(tx, ty);
    }
    // The current heading bent a quarter toward the target.
    const float reach = dist + extra;
    const VEC2 v = normalize(add(vecxy(t->move_dir.x, t->move_dir.y), mult(u, 0.25f)));
    const VEC2 p = add(pos, mult(v, reach));
    if (ai_is_pos_clear_ex(t, p.x, p.y, t->rad.x, 1.0f, nullptr) != 0.0f) return p;
    // Sidesteps, the first side alternating with the mover's age.
    const float b = calc_angle_to_point(v.x, v.y);
    const float first = (t->tick_count & 1) ? side_angle : -side_angle;
    for (const float a : {first, -first}) {
        const VEC2 s = add(pos, calc_angle_xy(b + a, reach));
        if (ai_is_pos_clear_ex(t, s.x, s.y, 6.0f, 5.0f, nullptr) != 0.0f) return s;
    }
    return vecxy(0.0f, 0.0f);
}

VEC2 ai_get_good_destpos(THING *t, float tx, float ty, float side_angle, int line, float dist, float extra) {
    return ai_get_good_destpos_ex(t, tx, ty, side_angle, line, dist, extra);
}

float ai_fan_step() { return 4.0f + 4.0f * (1.0f - static_cast<float>(game_ticks & 7) / 7.0f); }

int ai_fan_rays(float fan, float step) { return step > 0.0f ? std::max(0, sat_i32(fan / (2.0f * step))) : 0; }

VEC2 ai_get_good_destpos_scan_ex(THING *t, float tx, float ty, float fan, float mass, int steps) {
    if (!t) return vecxy(0.0f, 0.0f);
    const VEC2 pos = vecxy(t->pos.x, t->pos.y);
    const float a0 = calc_angle_to_point(tx - pos.x, ty - pos.y);
    const float g = ai_fan_step();
    if (steps == 0) steps = 8;
    // The followed thing, or what it rides in, does not block its own follower.
    THING *lead = human_my_leader(t);
    THING *ride = lead && lead->inside_id ? thing_get_active(lead->inside_id) : nullptr;
    VEC2 sum = vecxy(0.0f, 0.0f);
    int visited = 0;
    const Grid grid(curmap);
    CrowdMemo crowd(grid);
    const int rays = ai_fan_rays(fan, g);
    const float spacing = rays >= 1 ? fan / static_cast<float>(rays) : 0.0f;
    for (int j = 0; j < rays; ++j) {
        const float angle = a0 - static_cast<float>(rays - 1) * spacing * 0.5f + static_cast<float>(j) * spacing;
        const VEC2 r = calc_angle_xy(angle, 1.0f);
        float h = 1.0f;
        for (int k = 0; k < steps; ++k) {
            const float fk = static_cast<float>(k);
            // The vector helpers' arithmetic, written out (the squared length in long double, as theirs).
            const float out = t->rad.x + fk + g * (fk * fk + 1.0f) / 4.0f;
            const VEC2 o{r.x * out, r.y * out};
            const VEC2 p{pos.x + o.x, pos.y + o.y};
            const float dx = tx - p.x, dy = ty - p.y;
            const float d2 = static_cast<float>(static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy);
            const float closeness = 10000.0f / (d2 * d2 + 10000.0f);
            THING *occupant = nullptr;
            TILE *tile = grid.coord_tile(p.x, p.y);  // the clear and crowd tests share it
            // The leader only matters where the point is blocked.
            if (human_solid_tile_check_clear(t, tile, p.x, p.y, 3.0f, mass, &occupant) == 0.0f &&
                !(lead && is_pos_overlap_item(p.x, p.y, 4.0f, lead)) && !(ride && is_pos_overlap_item(p.x, p.y, 4.0f, ride)))
                break;
            float q = 0.0f;
            if (crowd.crowded(tile, p.x, p.y)) q = 1.0f;
            if (occupant && !occupant->walkover && !occupant->nocollide) q += occupant->mass;
            const float fade = q + mass > 0.0f ? mass / (q + mass) : 1.0f;
            h = (fade * h) * (fade * h);
            const float pull = closeness * h;
            sum = VEC2{sum.x + o.x * pull, sum.y + o.y * pull};
            ++visited;
        }
    }
    const VEC2 mean = visited ? mult(sum, 4.0f / static_cast<float>(visited)) : vecxy(0.0f, 0.0f);
    t->ai.steer.x = 0.875f * t->ai.steer.x + 0.1f * mean.x;
    t->ai.steer.y = 0.875f * t->ai.steer.y + 0.1f * mean.y;
    const VEC2 result = vecxy(pos.x + t->ai.steer.x, pos.y + t->ai.steer.y);
    if (game_debug_ai_vis) game_particle_dot(result.x, result.y, 0.0f, 1.0f, 0.0f, 1.0f);
    return result;
}

VEC2 ai_get_good_destpos_scan(THING *t, float tx, float ty, float fan) {
    return ai_get_good_destpos_scan_ex(t, tx, ty, fan, 10.0f, 8);
}
