// The human AI: one step a tick for every human no player drives. It acts
// only through what a player has: command bits, move direction, aim and use
// choices. Its tunables are the character's AI block; its state lives in the
// human's AI block. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/game_fx.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

namespace {

// An id outside the weapon table yields one shared zeroed record instead of null, so callers read
// fields without checking. Weapon 0 is what the code below passes around for "no weapon".
const WEAPON_INFO *wdef(int id) {
    static const WEAPON_INFO none{};
    return id >= 0 && id < WEAPON_COUNT ? weapon_info(id) : &none;
}

VEC2 pos_of(const THING *t) { return vecxy(t->pos.x, t->pos.y); }
VEC2 xy(THING_XY p) { return vecxy(p.x, p.y); }
void set_xy(THING_XY *p, VEC2 v) { *p = {v.x, v.y}; }
// Exact comparison, because (0, 0) is used as a marker for "no point" in destpos, followpos and
// wander_pos. A real target at the map's very corner would read as unset.
bool is_zero(THING_XY p) { return p.x == 0.0f && p.y == 0.0f; }
bool is_zero(VEC2 p) { return p.x == 0.0f && p.y == 0.0f; }
float dist2(VEC2 a, VEC2 b) { return magnitude_squared(sub(a, b)); }

// Sitting in a container: ids of 600 and up count as none.
bool is_inside(const THING *t) { return t->inside_id > 0 && t->inside_id < THING_SEARCH; }

// Squared distance moved since the last tick.
float moved2(const THING *t) {
    const float dx = t->pos.x - t->oldpos.x, dy = t->pos.y - t->oldpos.y;
    return dx * dx + dy * dy;
}

// For signed timers: a negative value is a cooldown that climbs back to 0, such as path_stuck
// after it is set to -60.
void toward_zero(int32_t *v) {
    if (*v > 0) --*v;
    else if (*v < 0) ++*v;
}

void count_down(int32_t *v) {
    if (*v > 0) --*v;
}

// True at the end of the countdown and again at half the minimum, so a react_min of 10 gives
// moments at 0 and 5. human_ai redraws a spent countdown before it tests, so there the halfway
// value is normally the one that fires. The equality test needs a counter that drops by one a
// tick.
bool react_moment(const THING *h, const CHARACTER *c) { return h->ai.react == 0 || h->ai.react == c->ai.react_min / 2; }
bool assess_moment(const THING *h, const CHARACTER *c) {
    return h->ai.assess == 0 || h->ai.assess == c->ai.assess_min / 2;
}

bool uses_ranged(THING *h) { return weapon_is_ranged(wdef(human_weapon(h))) != 0; }

THING *followed(THING *h) { return h->ai.followid ? thing_get_active(h->ai.followid) : nullptr; }

// Returns 0 for null, for things that are no weapon item and for types past the table, so the
// result can go straight to wdef.
int weapon_of_item(const THING *item) {
    if (!item || item->typeid_ != THING_ITEM || item->subtypeid != ITEM_WEAPON) return 0;
    return item->itemtype < WEAPON_COUNT ? item->itemtype : 0;
}

void vis_dot(VEC2 p, float r, float g, float b) {
    if (game_debug_ai_vis) game_particle_dot(p.x, p.y, r, g, b, 1.0f);
}

}  // namespace

// --- threat, leashes and the leader

THING *human_my_leader(THING *h) {
    return h && h->ai.followid >= 1 && h->ai.followid <= THING_ID_MAX ? thing_get_valid(h->ai.followid) : nullptr;
}

// A share between 0 and 1: threat weight over weight plus base plus a distance term. With 3
// threats, level 1 and base 4, standing at their centre gives 4 / 8 = 0.5. At 160 px from the
// centre with a spread of 16 the distance term is 10 * 0.5 = 5, and the score falls to 4 / 13,
// about 0.31. It reads threat_centre and threat_spread, which human_ai must refresh first.
float threat_score(float count_base, THING *h) {
    if (!h || h->threat_count <= 0) return 0.0f;
    // A tired human without a gun counts the same threats double.
    const float m = human_is_fatigued(h) && !uses_ranged(h) ? 2.0f : 1.0f;
    const float w = (static_cast<float>(h->threat_count) + h->threat_level) * m;
    const float r = h->ai.threat_spread;
    const float far = magnitude(sub(xy(h->ai.threat_centre), pos_of(h))) * 0.0625f * r / (r + 16.0f);
    if (game_debug_ai_vis) {
        PARTICLE *p = particle_effect_sprite(h->ai.threat_centre.x, h->ai.threat_centre.y, 0);
        p->spriteid = glyphs_base_id + 231;
    }
    // The script-set base can bring the sum to 0 or below: the score stays a chance.
    const float sum = far + count_base + w;
    if (!(sum > 0.0f)) return 1.0f;
    return std::fmin(1.0f, std::fmax(0.0f, w / sum));
}

// How far the human may stray from followpos before it must close up. 0 means no slack: nothing
// followed, no known position, or the followed thing sits in a container and has to be reached.
// The order of the tests matters: the safety leash wins while things are calm, then the ranged
// one, then the plain one. A leash of 0 in the first two means "not set" and falls through.
float follow_dist(THING *h) {
    if (!h || !h->ai.followid || h->ai.followpos.x == 0.0f || h->ai.followpos.y == 0.0f) return 0.0f;
    if (THING *f = thing_get_valid(h->ai.followid); f && is_inside(f)) return 0.0f;
    const CHARACTER_AI &cfg = human_char(h)->ai;
    const bool safe = threat_score(cfg.threat_count_base, h) < cfg.safety_threshold;
    if (h->ai.safety_time == 0 && cfg.safety_leash != 0.0f && safe) return cfg.safety_leash;
    if (cfg.ranged_leash != 0.0f && uses_ranged(h)) return cfg.ranged_leash;
    return cfg.follow_leash;
}

// Measures the target's distance from followpos, not from the human, so a chase can't drag a
// follower away from its leader. Without a followpos or a safety leash there is no limit.
int is_within_allowed_attack_area(THING *h, float x, float y) {
    if (!h) return 0;
    const float leash = human_char(h)->ai.safety_leash;
    if (h->ai.followpos.x == 0.0f || h->ai.followpos.y == 0.0f || leash == 0.0f) return 1;
    return dist2(xy(h->ai.followpos), vecxy(x, y)) < leash * leash;
}

// --- weapon values

static int guns_carried(const CHARACTER *c, int with_ammo) {
    int n = 0;
    for (int i = 0; i < chara_slot_max(c); ++i) {
        const int w = chara_used_weapon(c, i);
        if (wdef(w)->ammo_type && (!with_ammo || chara_ammo_for_weapon(c, w))) ++n;
    }
    return n;
}

// The character's preferred slot overrides the weapon's own ban on AI use.
static int no_ai_use_slot_weapon(const CHARACTER *c, int slot) {
    if (chara_is_preferred_slot(c, slot)) return 0;
    return wdef(chara_used_weapon(c, slot))->no_ai_use;
}

// Damage per cooldown, weighed by durability. The divisor is half the cooldown squared, so
// doubling the cooldown quarters the score; a cooldown of 0 is treated as 1 to avoid dividing by
// zero. With power 10, cooldown 1, no knockback or extra hits and both scales at 1, a breakable
// weapon gets 10 / 0.5 / 6 * 1000, about 3333, and an unbreakable one 20000. Banned weapons get
// -1, below the 0 a search for the best starts from.
float melee_weapon_score(THING *h, int weapon) {
    const WEAPON_INFO *w = wdef(weapon);
    if (w->no_ai_use) return -1.0f;
    const float t = human_weapon_cooldown_time(h, weapon, 0);
    const float c = t == 0.0f ? 0.5f : t * t / 2.0f;
    const float b = w->unbreakable ? 1.0f : 1.0f / (5.0f * w->melee_break_scale + 1.0f);
    const float hits = 2.0f * static_cast<float>(w->melee_extra_hits) * w->melee_extra_chance;
    return (w->power + w->knockback + hits) / c * b * 1000.0f * w->melee_score_scale;
}

static float my_melee_slot_score(const CHARACTER *c, THING *h, int slot) {
    const int w = chara_used_weapon(c, slot);
    // A gun that still has ammo isn't counted as a club, and neither is an empty stack. Once the
    // ammo is gone the gun competes on its melee values.
    if (chara_ammo_for_weapon(c, w) || chara_weapon_stack(c, slot) == 0) return 0.0f;
    return melee_weapon_score(h, w);
}

// Writes the slot counted from 1, with 0 for none found, so callers subtract 1 before indexing.
// Looking for the best, a weapon must score above 0. Looking for the worst, scores are negated and
// the start is far below them, so a slot worth 0 qualifies and a banned weapon (-1, turned into 1)
// is given up before it. On equal scores the lower slot stays.
int best_melee_weapon_carried_ex(const CHARACTER *c, THING *h, int worst, int *slot) {
    float best = worst ? -100000000.0f : 0.0f;
    int best_weapon = 0, best_slot = 0;
    const int n = chara_slot_max(c);
    for (int i = 1; i <= n; ++i) {
        float s = my_melee_slot_score(c, h, i - 1);
        const int w = chara_used_weapon(c, i - 1);
        if (worst) {
            const WEAPON_INFO *def = wdef(w);
            // Slots that must not be given up are no candidates: preferred or no-drop slots,
            // weapons marked no_discard, and guns. The two use_info bits belong to the character,
            // so either one rules out the whole inventory and leaves slot at 0.
            if (chara_is_preferred_slot(c, i - 1) || chara_is_nodrop_slot(c, i - 1) ||
                (c->use_info & (USE_INFO_NO_USE_WEAPON | USE_INFO_NO_DROP_WEAPON)) || def->no_discard ||
                weapon_is_ranged(def))
                continue;
            s = -s;
        }
        if (s > best) {
            best = s;
            best_weapon = w;
            best_slot = i;
        }
    }
    if (slot) *slot = best_slot;
    return best_weapon;
}

static float melee_weapon_pickup_score(const CHARACTER *c, THING *h, THING *item) {
    const int w = weapon_of_item(item);
    const WEAPON_INFO *def = wdef(w);
    // A weapon whose charges are its stack is worth nothing once they are spent.
    if (def->stack_as_charges && item && item->item.charges == 0) return 0.0f;
    float s = melee_weapon_score(h, w) * def->melee_pickup_scale;
    // A small bonus that makes a first gun win over an otherwise equal score.
    if (weapon_is_ranged(def) && guns_carried(c, 0) == 0) s += 5.0f;
    return s;
}

// True when the item would beat the best melee weapon carried. Another copy of that best weapon is
// refused here; stacking is handled in ai_pickup. With no usable melee weapon, the item has to
// score above 0.
static int check_against_best_melee(const CHARACTER *c, THING *h, THING *item) {
    int slot = 0;
    const int best = best_melee_weapon_carried_ex(c, h, 0, &slot);
    if (best == weapon_of_item(item)) return 0;
    const float held = slot ? my_melee_slot_score(c, h, slot - 1) : 0.0f;
    return melee_weapon_pickup_score(c, h, item) > held;
}

// At the reaction moment only.
static void request_swap(THING *h) {
    if (!h || !react_moment(h, human_char(h))) return;
    human_add_use_flag(h, USE_FLAG_SWAP);
    h->use_chosen = USE_FLAG_SWAP;
}

// Three results: 0 when the item doesn't beat the worst weapon that may be given up, 1 when that
// weapon is already in hand and the item can be taken in exchange, -1 when a swap was asked for
// first. After -1 the caller ends its moment and tries again at a later one.
static int try_swap_worst_melee(const CHARACTER *c, THING *h) {
    int slot = 0;
    const int worst = best_melee_weapon_carried_ex(c, h, 1, &slot);
    THING *item = thing_get_active(h->nearest_pickup_id);
    if (!item || !slot || !(melee_weapon_pickup_score(c, h, item) > my_melee_slot_score(c, h, slot - 1))) return 0;
    // Compares kinds of weapon, not slots, so a second copy of the worst weapon in hand is good
    // enough.
    if (worst == human_weapon(h) && !chara_is_preferred_slot(c, h->weapon_slot_using)) return 1;
    request_swap(h);
    return -1;
}

// --- keeping away

int need_space(float x0, float y0, float x1, float y1, float r) {
    const float d2 = dist2(vecxy(x0, y0), vecxy(x1, y1));
    const float side = static_cast<float>(std::min(map_pixels_w(), map_pixels_h()));
    return d2 <= r * r && d2 <= side * side;
}

// Bends the path to (px, py) around a circle of radius r at (ox, oy) and writes the detour to
// destpos. It returns 0 and leaves destpos alone when the obstacle is over 2r away or the path
// clears it. From (0, 0) toward (100, 10) with an obstacle at (20, 0) and r 16, the path passes
// about 2 px off the centre, so destpos becomes about (19.2, 16), on the circle's rim on the side
// the path already leaned to.
int avoid_point(THING *h, float px, float py, float ox, float oy, float r) {
    if (!h) return 0;
    const VEC2 pos = pos_of(h), o = vecxy(ox, oy);
    const VEC2 e = sub(o, pos);
    const float f = magnitude(e);
    if (f > 2.0f * r) return 0;
    // The path's point at the obstacle's distance, and how far it passes from it.
    const VEC2 z = mult(normalize(vecxy(px - pos.x, py - pos.y)), f);
    VEC2 side = sub(z, e);
    if (magnitude(side) > r) return 0;
    // Heading straight at its centre: pass it on the right rather than walk into it.
    if (is_zero(side)) side = normal2d(e);
    const VEC2 d = add(o, mult(normalize(side), r));
    set_xy(&h->destpos, d);
    vis_dot(o, 1.0f, 0.0f, 0.0f);
    vis_dot(d, 1.0f, 1.0f, 0.0f);
    return 1;
}

static int back_off_from_thing(THING *h, THING *other, float r) {
    if (!h || !other) return 0;
    // A human standing still has no path to bend, so one straight ahead is assumed; otherwise it
    // would stay put beside the thing.
    if (is_zero(h->destpos)) set_xy(&h->destpos, add(pos_of(h), calc_angle_xy(h->aim_angle, r)));
    const VEC2 o = thing_get_nearest_edge_point(h->pos.x, h->pos.y, other);
    return avoid_point(h, h->destpos.x, h->destpos.y, o.x, o.y, r);
}

// --- paths, doors and following

int pathfind(THING *h, int stamp) {
    if (!h) return 0;
    const TILE *tile = map_coord_tile(h->pos.x, h->pos.y);
    // Goal maps tag their tiles with the low byte of the followed thing's id.
    const bool stamped = !tile || tile->goal.tag == static_cast<uint8_t>(stamp);
    VEC2 d;
    float step, still2;
    if (human_pathing_mode_here()) {
        if (!stamped) return 0;
        const VEC2 q = pos_to_quad(h->pos.x, h->pos.y);
        d = path_pick_lowest_dir_8way_quad(static_cast<int>(q.x), static_cast<int>(q.y));
        if (is_zero(d)) return 0;
        step = 8.0f;
        still2 = 0.1f;
    } else {
        if (!stamped || (tile && tile->goal.dist == 0)) return 0;
        const VEC2 tp = pos_to_tile(h->pos.x, h->pos.y);
        d = path_pick_lowest_dir_8way(static_cast<int>(tp.x), static_cast<int>(tp.y));
        step = 16.0f;
        still2 = 0.3f;
    }
    set_xy(&h->destpos, add(pos_of(h), mult(d, step)));
    // follow_leader takes 1 off a positive count a tick, so a walking follower hovers at 1 and a
    // blocked one gains 1 a tick. Blocked from the start, the count goes 2, 3, 4 and reaches 46
    // after 45 ticks. A positive value also tells follow_leader and ai_move that destpos is a goal
    // map step.
    h->ai.path_stuck += !is_zero(h->move_dir) && moved2(h) < still2 ? 2 : 1;
    // Stepping without getting anywhere: leave the goal map alone for a while.
    if (h->ai.path_stuck >= 46) h->ai.path_stuck = -60;
    return 1;
}

// Opens a door only while the followed thing is on another map, and only when the controls offer
// it. The door's room must already be built. It just records the choice in use_chosen.
int try_open_door(THING *h) {
    THING *f = h ? followed(h) : nullptr;
    if (!f || f->mapid == h->mapid) return 0;
    if (!assess_moment(h, human_char(h)) || !(h->use_offered & USE_FLAG_DOOR_OPEN_ACTION)) return 0;
    const TILE *door = mapgen_get_if_door(h->use_tile_pos.x, h->use_tile_pos.y);
    const ROOM *room = door ? mapgen_room(door->roomid) : nullptr;
    if (!room || !room->built) return 0;
    h->use_chosen = USE_FLAG_DOOR_OPEN_ACTION;
    return 1;
}

// A door near the point 80 px ahead, or (0, 0).
static VEC2 find_doors(float x, float y, float angle) {
    const VEC2 p = add(vecxy(x, y), calc_angle_xy(angle, 80.0f));
    return random_scan_for_door(p.x, p.y, 4.5f, 1);
}

namespace {

// The last row holding a door toward the map, and in it the first such tile;
// (0, 0) when none. Rows are read from the bottom, so the search stops there.
VEC2 scan_rows_for_link(int to_map, int from_map) {
    for (int ty = map_tiles_h() - 1; ty >= 0; --ty) {
        const TILE *row = map_tile(0, ty);
        if (!row) continue;
        const int w = map_tiles_w();
        for (int tx = 0; tx < w; ++tx) {
            const TILE *tile = row + tx;
            if (tile->id != TILE_LINK && tile->id != TILE_LINK_DOOR) continue;
            const int link = game_link_get_roomid(tile);
            if (link == to_map && link != from_map) return tile_to_pos(static_cast<float>(tx), static_cast<float>(ty));
        }
    }
    return vecxy(0.0f, 0.0f);
}

// Where to head for a followed thing on another map; (0, 0) when no route.
// Sets *give_up when a door found leads into a room not built yet.
VEC2 route_point(THING *h, const THING *f, bool *give_up) {
    *give_up = false;
    const int px = map_pixels_w(), py = map_pixels_h();
    // Indexed by edge, so the entries must keep the order top, right, bottom, left. Each point
    // lies 16 px outside the map, which makes the human walk over that edge while keeping its
    // other coordinate.
    const VEC2 beyond[4] = {vecxy(h->pos.x, -16.0f), vecxy(static_cast<float>(px) + 16.0f, h->pos.y),
                            vecxy(h->pos.x, static_cast<float>(py) + 16.0f), vecxy(-16.0f, h->pos.y)};
    for (int edge = EDGE_TOP; edge <= EDGE_LEFT; ++edge)
        if (mapgen_get_edge_map(h->mapid, edge) == f->mapid) return beyond[edge];
    // followpos still holds where the followed thing was last seen on this map, or the route point
    // chosen on an earlier tick. With neither, the search starts from the human's own heading or
    // from a door ahead.
    VEC2 r = xy(h->ai.followpos);
    const bool fresh = is_zero(r);
    if (fresh) {
        if (h->move_dir.x != 0.0f && h->move_dir.y != 0.0f)
            r = add(pos_of(h), mult(normalize(xy(h->move_dir)), 40.0f));
        else
            r = find_doors(h->pos.x, h->pos.y, h->aim_angle);
    }
    // A door that links to the right map is taken at once, before the wider search, which doesn't
    // check where its door leads.
    if (const TILE *door = mapgen_get_if_door(r.x, r.y); door && game_link_get_roomid(door) == f->mapid)
        return pos_snap_to_center(r.x, r.y);
    const VEC2 near = is_zero(r) ? r : scan_for_nearby_door(r.x, r.y);
    if (!is_zero(near)) {
        const TILE *door = map_coord_tile(near.x, near.y);
        const ROOM *room = door ? mapgen_room(door->roomid) : nullptr;
        if (!room || !room->built) {
            *give_up = true;
            return vecxy(0.0f, 0.0f);
        }
        // Bit 4 makes ai_move plan a local step around obstacles before its usual scan.
        if (fresh) h->ai.follow_flags |= 4;
        return near;
    }
    // Neither an old point with no door by it nor a fresh one with no link on the map is a route.
    if (!fresh) return vecxy(0.0f, 0.0f);
    return scan_rows_for_link(f->mapid, h->mapid);
}

// A stuck follower breaks a weak item in its way.
void attack_obstacle(THING *h) {
    // Only sturdy-looking obstacles that really block are worth a blow: things that can be walked
    // over or can't be hit are skipped, as is anything above 20 hitpoints.
    if (human_is_fatigued(h)) return;
    THING *o = thing_get_active(h->nearest_interact_id);
    if (!o || o->typeid_ != THING_ITEM || !human_is_interaction_dist(h, o, 8.0f) || o->hitpoints > 20) return;
    if (o->nocollide || o->walkover || o->no_hit) return;
    human_face_towards_thing_ex(h, o, 0.5f);
    h->actioncmd |= CMD_FLAG_ATTACK;
}

}  // namespace

// Returns 1 when following has settled this tick's destination and 0 when the caller should wander
// instead. On the same map it refreshes followpos and checks the leash; on another map it heads
// for a route point with no slack.
int follow_leader(CHARACTER *c, THING *h) {
    if (!c || !h) return 0;
    // Read before followpos is refreshed below, so the leash rests on the previous tick's
    // position. On the first tick of following it is 0.
    float fd = follow_dist(h);
    toward_zero(&h->ai.path_stuck);
    THING *f = followed(h);
    if (!f) return 0;
    h->leaveok = 1;
    THING *leader = leader_get();
    if (f->mapid == h->mapid) {
        h->leaveok = 0;
        h->ai.followpos = {f->pos.x, f->pos.y};
        const float d2 = std::trunc(dist2(pos_of(h), pos_of(f)));
        // Beyond the leash, a clear line to the leader means walking straight; otherwise the goal
        // map is tried. A negative path_stuck, the pause set by pathfind, keeps the goal map out
        // of use for 60 ticks.
        if (d2 >= fd * fd && f == leader && h->ai.path_stuck >= 0) {
            if (thing_is_line_clear_ex(h, h->ai.followpos.x, h->ai.followpos.y, 1, nullptr))
                h->ai.follow_flags |= 2;
            else if (pathfind(h, f->id))
                h->ai.follow_flags |= 1;
        }
        // Alarm spreads from a moving leader. human_ai takes 1 off a tick and this adds 2, so the
        // follower's safety_time climbs by 1 a tick toward 30. While it isn't 0, the relaxed
        // safety leash is off.
        if (!is_zero(f->move_dir) && !human_buddy_id(h) && h->ai.safety_time < 30 && f->ai.safety_time >= 30)
            h->ai.safety_time += 2;
        const float leash = c->ai.safety_leash;
        const bool safe = threat_score(c->ai.threat_count_base, h) < c->ai.safety_threshold;
        // All calm and close enough: the follower is free to wander. Inside the leash the old
        // destination is dropped first, so it doesn't keep walking toward the leader.
        if (!is_inside(f) && safe && h->ai.safety_time == 0 && !human_is_looting(h) && d2 < leash * leash) {
            if (d2 < fd * fd) h->destpos = {0.0f, 0.0f};
            return 0;
        }
    } else {
        if (f == leader && pathfind(h, f->id)) {
            h->ai.follow_flags |= 1;
        } else {
            bool give_up = false;
            const VEC2 r = route_point(h, f, &give_up);
            if (give_up || is_zero(r)) {
                wander_actions(c, h);
                return 0;
            }
            set_xy(&h->destpos, r);
            set_xy(&h->ai.followpos, r);
        }
        try_open_door(h);
        // With no slack the distance test below can't succeed, so the human doesn't stop short of
        // the door or edge.
        fd = 0.0f;
    }
    // While this timer runs the destination is left as it is. It is set after catching up, and by
    // the loot search to protect a target from being replaced by followpos.
    if (h->ai.follow == 0) {
        // A positive path_stuck means pathfind has just put a step in destpos, which must not be
        // overwritten by the straight line.
        if (h->ai.path_stuck <= 0) h->destpos = h->ai.followpos;
        if (dist2(pos_of(h), xy(h->ai.followpos)) < fd * fd) {
            h->destpos = {0.0f, 0.0f};
            h->ai.follow = rnd(c->ai.react_min, c->ai.react_max);
        } else {
            // human_ai takes 1 off persist a tick, so a blocked follower gains 1 and reaches 30
            // after 29 ticks. At the next reaction moment it strikes at what is in the way and
            // returns 0, which lets the caller try a wander step.
            if (moved2(h) < 0.3f) h->ai.persist += 2;
            if ((h->ai.persist >= 30 || h->ai.countup > 120) && react_moment(h, c)) {
                h->ai.countup += 3;
                h->ai.persist = 0;
                attack_obstacle(h);
                return 0;
            }
        }
    }
    // Keeps the wander target equal to the current heading, so a later switch to wandering doesn't
    // jump back to an old point.
    h->ai.wander_pos = h->destpos;
    return 1;
}

// Matches the followed thing's container: climbs out when it isn't in the same one, climbs in when
// within reach of it. Both cases return early, so doors are left for ticks without a container to
// deal with.
void follower_actions(CHARACTER *c, THING *h) {
    if (!c || !h) return;
    THING *f = followed(h);
    if (f && f->mapid == h->mapid && h->inside_id != f->inside_id) {
        if (is_inside(h)) {
            THING *box = thing_get_active(h->inside_id);
            // Waits until the container has nearly stopped sideways, then leaves on the side
            // facing the followed thing; move_dir must be set before the call.
            if (assess_moment(h, c) && box && std::fabs(box->vel.x) < 0.5f) {
                h->move_dir.y = sign(f->pos.y - h->pos.y);
                thing_get_out(h);
            }
            return;
        }
        THING *box = is_inside(f) ? thing_get_active(f->inside_id) : nullptr;
        if (box && human_is_interaction_dist(h, box, 8.0f)) {
            if (react_moment(h, c)) thing_get_in(h, box->id);
            return;
        }
    }
    try_open_door(h);
}

namespace {

bool wander_item_worth(const CHARACTER *c, THING *h, THING *o, const THING *lead) {
    // What the leader stands next to is left to the leader.
    if (o->typeid_ != THING_ITEM || (lead && o->id == lead->nearest_interact_id)) return false;
    if (o->subtypeid == ITEM_PICKUP) return true;
    if (o->loot && o->amount && o->action) return true;
    return o->subtypeid == ITEM_WEAPON && check_against_best_melee(c, h, o);
}

// Hidden loot with a handler to run on the tile at the point.
bool loot_tile_at(VEC2 p) {
    const TILE *tile = map_coord_tile(p.x, p.y);
    return tile && tile->item.lootid && tile->item.lootamount && tile->tile_events;
}

// Up to five random points within reach; true when one gave a target.
bool wander_loot_search(CHARACTER *c, THING *h, THING *lead) {
    const CHARACTER_AI &cfg = c->ai;
    for (int i = 0; i < 5; ++i) {
        const float angle = frnd(0.0f, 360.0f);
        const float reach = frnd(h->rad.x, cfg.loot_dist);
        const VEC2 p = add(pos_of(h), calc_angle_xy(angle, reach));
        if (h->ai.followpos.x != 0.0f && h->ai.followpos.y != 0.0f &&
            dist2(p, xy(h->ai.followpos)) > cfg.safety_leash * cfg.safety_leash)
            continue;
        THING *o = thing_get_active(pos_occupant(p.x, p.y));
        if (o && wander_item_worth(c, h, o, lead)) {
            h->destpos = {o->pos.x, o->pos.y};
            return true;
        }
        // Another item on the spot doesn't hide the tile's own loot, but any other occupant does.
        if ((!o || o->typeid_ == THING_ITEM) && loot_tile_at(p)) {
            set_xy(&h->destpos, p);
            // Holds follow_leader's timer, so the follower isn't pulled back to followpos before
            // it gets there.
            h->ai.follow = 2 * rnd(cfg.assess_min, cfg.assess_max);
            return true;
        }
    }
    return false;
}

// Picks a point ahead, within 45 degrees of the aim, and stores it in wander_pos with a time to
// reach it. A wander_chance of 1 gives 16 to 80 px, 0.5 gives 16 to 48 px.
void wander_stroll(CHARACTER *c, THING *h, THING *lead, bool near) {
    const float wc = c->ai.wander_chance;
    const VEC2 pos = pos_of(h);
    const VEC2 u = calc_angle_xy(h->aim_angle + frnd(-45.0f, 45.0f), 1.0f);
    VEC2 t = add(pos, mult(u, frnd(0.0f, 4.0f) * wc * 16.0f + 16.0f));
    if (near) {
        const float fd = follow_dist(h);
        const VEC2 l = pos_of(lead);
        // Outside the leash the point is moved onto the leash circle, then to two thirds of the
        // way out. With the leader at (100, 100), a leash of 60 and a point at (220, 100), it
        // becomes (160, 100) and then (140, 100).
        if (dist2(t, l) > fd * fd) {
            t = add(l, mult(normalize(sub(t, l)), fd));
            t = mult(add(l, mult(t, 2.0f)), 1.0f / 3.0f);
        }
    }
    float clear = 0.0f;
    // An obstructed line is cut short by the human's radius plus 1, so a body of radius 4 with 40
    // px free walks 35. With under 16 px free that would hardly be a step, so a wider random turn
    // is taken instead.
    if (!thing_is_line_clear_ex(h, t.x, t.y, 2, &clear)) {
        if (clear < 16.0f)
            t = add(pos, calc_angle_xy(h->aim_angle + frnd(-120.0f, 120.0f), 16.0f));
        else
            t = add(pos, mult(u, clear - (h->rad.x + 1.0f)));
    }
    if (human_solid_pos_check_clear(h, t.x, t.y, h->rad.x, 10.0f, nullptr) == 0.0f) {
        // The point is solid, so turn back, with a short counter. This new point isn't tested
        // here; wander_actions drops it if it is blocked too.
        t = add(pos, calc_angle_xy(h->aim_angle + 180.0f + frnd(-90.0f, 90.0f), 16.0f));
        h->ai.counter = 15;
    } else {
        h->ai.counter = rnd(30, 120);
    }
    set_xy(&h->ai.wander_pos, t);
}

}  // namespace

// Chooses a target when counter is 0 and otherwise keeps heading for the stored one. wander_pos is
// the lasting target; destpos is rewritten from it on every call because other steps of the tick
// change destpos.
void wander_actions(CHARACTER *c, THING *h) {
    if (!c || !h) return;
    const CHARACTER_AI &cfg = c->ai;
    if (cfg.wander_chance == 0.0f || human_is_looting(h)) return;
    THING *lead = followed(h);
    const bool near = lead && lead->mapid == h->mapid;
    if (h->ai.counter == 0) {
        bool chosen = false;
        if (cfg.loot_dist != 0.0f && (!lead || near) && frnd(0.0f, 1.0f) < cfg.loot_chance &&
            wander_loot_search(c, h, lead)) {
            h->ai.counter = rnd(60, 180);
            chosen = true;
            // The target stands until the counter runs out.
            h->ai.wander_pos = h->destpos;
        }
        if (!chosen) {
            // A wander_chance of 1 or more skips both the roll and the wait for a reaction moment.
            if (cfg.wander_chance < 1.0f && (frnd(0.0f, 1.0f) >= cfg.wander_chance || !react_moment(h, c)))
                h->ai.counter = rnd(15, 45);
            else
                wander_stroll(c, h, lead, near);
        }
    }
    h->destpos = h->ai.wander_pos;
    // A target this close to the leader would crowd it, so it is dropped, which also ends the
    // stroll below.
    if (near && dist2(xy(h->destpos), xy(h->ai.followpos)) < cfg.flock_dist * cfg.flock_dist) h->destpos = {0.0f, 0.0f};
    bool end = false;
    // Within 8 px counts as arrived. Clearing counter and wander_pos together makes the next call
    // choose afresh.
    if (is_zero(h->destpos) || dist2(pos_of(h), xy(h->destpos)) < 64.0f) {
        end = true;
    } else if (human_solid_pos_check_clear(h, h->destpos.x, h->destpos.y, 1.0f, 10.0f, nullptr) == 0.0f) {
        // Blocked targets feed the same counter that makes ai_move turn away at 180.
        h->ai.countup += 2;
        end = true;
    }
    if (end) {
        h->ai.counter = 0;
        h->move_dir = {0.0f, 0.0f};
        h->destpos = {0.0f, 0.0f};
        h->ai.wander_pos = {0.0f, 0.0f};
    }
}

// --- one tick

namespace {

// Weapon pickups at the reaction moment; true when the rest of the moment is skipped.
bool ai_pickup(CHARACTER *c, THING *h, THING *leader) {
    THING *item = human_nearest_pickupid(h);
    if (!(h->use_offered & USE_FLAG_TAKE) || !item) return false;
    // An item the leader is being offered at this moment is left for the leader.
    if (leader && leader != h && (leader->use_offered & USE_FLAG_TAKE) && leader->nearest_pickup_id == item->id)
        return false;
    const int n = chara_slot_max(c);
    int carried = chara_weapons_carried(c);
    // A character with a preferred slot keeps one place back: with 3 slots and 2 weapons it
    // already counts as full and has to trade.
    if (c->ai.prefer_weapon_slot && carried < n) ++carried;
    const int w = weapon_of_item(item);
    const WEAPON_INFO *def = wdef(w);
    bool take = false;
    if (!weapon_is_ranged(def)) {
        if (w == human_weapon(h) && chara_weapon_stack_avail(c, h->weapon_slot_using) > 0) {
            take = true;
        } else if (check_against_best_melee(c, h, item)) {
            if (carried < n) {
                take = true;
            } else {
                const int r = try_swap_worst_melee(c, h);
                if (r == -1) return true;
                take = r == 1 && !chara_is_preferred_slot(c, h->weapon_slot_using);
            }
        }
    } else if (guns_carried(c, 0) < static_cast<int8_t>(c->ai.pickup_gun_max)) {
        if (carried < n) {
            take = true;
        } else {
            const int r = try_swap_worst_melee(c, h);
            if (r == -1) return true;
            take = r == 1;
        }
    }
    if (!take) return false;
    h->ai.weapon_wanted = 0;
    h->use_chosen = USE_FLAG_TAKE;
    // The wait keeps the human standing in ai_move and keeps ai_weapon_choice from asking for a
    // swap while the item is being taken.
    h->ai.wait = rnd(c->ai.assess_min, c->ai.assess_max);
    return true;
}

// The weapon the AI wants in hand; true when the rest of the moment is skipped.
bool ai_weapon_choice(CHARACTER *c, THING *h) {
    if (h->ai.wait != 0 || chara_weapons_carried(c) == 0) return false;
    const int n = chara_slot_max(c);
    const int pref = c->ai.prefer_weapon_slot;
    // Three policies in order: the preferred slot if usable, the first gun with ammo in threat
    // mode, else the best melee weapon. prefer_weapon_slot counts from 1, with 0 for none, and -1
    // here means no particular slot. In threat mode without a loaded gun nothing is wanted and the
    // weapon in hand stays.
    int wanted_slot = -1;
    if (pref && chara_is_usable_as_preferred(c, pref - 1)) {
        wanted_slot = pref - 1;
    } else if (h->ai.threat_mode) {
        h->ai.weapon_wanted = 0;
        for (int i = 0; i < n; ++i) {
            const int w = chara_used_weapon(c, i);
            if (chara_ammo_for_weapon(c, w)) {
                h->ai.weapon_wanted = w;
                break;
            }
        }
    } else {
        int slot = 0;
        h->ai.weapon_wanted = best_melee_weapon_carried_ex(c, h, 0, &slot);
        wanted_slot = slot - 1;
    }
    // A swap request names no slot. The test is repeated at later reaction moments until the
    // wanted weapon is in hand.
    if (wanted_slot >= 0 && wanted_slot != h->weapon_slot_using) request_swap(h);
    if (h->ai.weapon_wanted && human_has_weapon(h, h->ai.weapon_wanted) &&
        h->ai.weapon_wanted != human_weapon(h)) {
        request_swap(h);
        h->ai.weapon_wanted = 0;
        return true;
    }
    // The weapon in hand is one the AI mustn't use: move on, but only if some slot holds something
    // better, or it would swap without end.
    if (no_ai_use_slot_weapon(c, h->weapon_slot_using)) {
        for (int i = 0; i < n; ++i)
            if (!no_ai_use_slot_weapon(c, i)) {
                request_swap(h);
                break;
            }
    }
    h->ai.weapon_wanted = 0;
    return false;
}

void shoot_check(THING *h, THING *z, bool melee) {
    // A blocked line ends it before any turning. Melee turns fully here; for guns ai_engage has
    // already handled the aim.
    if (!human_is_shot_clear(h, z->pos.x, z->pos.y)) return;
    if (melee) human_face_towards_thing_ex(h, z, 1.0f);
    h->actioncmd |= CMD_FLAG_ATTACK;
}

// Picks a zombie, decides whether to rush it, and presses attack when in range. The target is
// chosen at assessment moments and remembered in actionid between them, so the AI doesn't flip
// between enemies each tick. Runs after following and wandering, whose destpos it may replace.
void ai_engage(CHARACTER *c, THING *h, bool assess_now) {
    const CHARACTER_AI &cfg = c->ai;
    if (no_ai_use_slot_weapon(c, h->weapon_slot_using)) return;
    int zid;
    bool fresh = false;
    if (assess_now) {
        if (THING *old = thing_get_active(h->ai.actionid); old && old->typeid_ == THING_ZOMBIE) h->ai.actionid = 0;
        zid = h->targetid ? h->targetid : h->nearest_enemy_id;
        human_check_for_carry_item(h);
        fresh = true;
    } else {
        zid = h->ai.actionid;
    }
    const bool grappled = human_is_grappled(h) != 0;
    // A grapple overrides the remembered target with the nearest enemy and cancels the rush.
    if (grappled) {
        zid = h->nearest_enemy_id;
        h->ai.engage = 0;
    }
    THING *z = thing_get_active(zid);
    if (!z || z->typeid_ != THING_ZOMBIE) {
        h->ai.engage = 0;
        return;
    }
    const bool ranged = uses_ranged(h), fatigued = human_is_fatigued(h) != 0;
    THING *f = followed(h);
    if (f && (f->mapid != h->mapid || is_inside(f)))
        h->ai.engage = 0;
    else if ((ranged || !fatigued) && h->ai.engage == 0)
        h->ai.engage = frnd(0.0f, 1.0f) < cfg.rush_chance ? 1 : 0;
    h->ai.actionid = z->id;

    const int level = static_cast<int8_t>(cfg.attack_level);
    // The zombie's state must reach the character's attack level. A grapple lifts that for levels
    // up to 3, and below it also permits bare or tired hands.
    const bool aggressive = z->zomb.state >= level || (grappled && level <= 3);
    const bool armed = ranged || (chara_used_weapon(c, h->weapon_slot_using) != 0 && !fatigued) || grappled;
    if (!(ranged || h->cooldown == 0) || !aggressive || !armed) return;

    const int w = human_weapon(h);
    const WEAPON_INFO *def = wdef(w);
    const float d2 = dist2(pos_of(h), pos_of(z));
    const float pb = static_cast<float>(def->point_blank_dist);
    if (h->ai.engage) {
        if (ranged) {
            if (is_within_allowed_attack_area(h, z->pos.x, z->pos.y) && d2 < cfg.shoot_dist * cfg.shoot_dist) {
                // A gunner closes in until point-blank distance, then stops and ends the rush.
                if (d2 > pb * pb) {
                    h->destpos = {z->pos.x, z->pos.y};
                } else {
                    h->ai.engage = 0;
                    h->destpos = {0.0f, 0.0f};
                }
            }
        } else if (!fatigued && d2 >= h->rad.x * h->rad.x + z->rad.x * z->rad.x + 144.0f &&
                   is_within_allowed_attack_area(h, z->pos.x, z->pos.y) && d2 <= cfg.attack_dist * cfg.attack_dist) {
            h->destpos = {z->pos.x, z->pos.y};
        }
    }
    if (z->mapid != h->mapid) return;
    bool in_range;
    const float reach = static_cast<float>(weapon_melee_range(w)) + 5.0f;
    if (ranged) {
        // The point-blank test stands beside the range guess so that a target right in front
        // counts even if the guess is shorter.
        in_range = d2 < def->range_guess * def->range_guess || d2 <= pb * pb;
    } else if (def->melee_range_cooldown_hint == 0 || h->action_cooldown == 0) {
        const float v = def->melee_range_hint != 0.0f ? def->melee_range_hint : reach;
        in_range = d2 >= def->melee_range_min_hint * def->melee_range_min_hint && d2 <= v * v;
    } else {
        in_range = d2 <= reach * reach;
    }
    if (!in_range) return;
    if (ranged) {
        const float a = human_target_ranged_accuracy(h, z->id);
        const bool g = grappled && fresh;
        // Poor accuracy means turning toward the target a little this tick instead of firing. A
        // grappled gunner at an assessment moment turns and fires whatever the accuracy.
        if (a <= 0.25f || g) human_face_towards_thing_ex(h, z, 0.15f);
        if (g || (a > 0.25f && frnd(0.0f, 1.0f) < cfg.attack_chance)) shoot_check(h, z, false);
    } else {
        shoot_check(h, z, true);
    }
}

// Runs after ai_engage so that keeping clear has the last word on destpos. Fire comes first, then
// enemies, then other humans; one case at most is acted on.
void ai_keep_distance(CHARACTER *c, THING *h) {
    const CHARACTER_AI &cfg = c->ai;
    const VEC2 pos = pos_of(h);
    const int r1 = sat_i32(h->rad.x + cfg.flock_dist);
    const float rf = h->rad.x + cfg.flee_dist;
    int avoid = static_cast<int64_t>(r1) * r1 >= h->nearest_human_dist2 ? h->nearest_human_id : 0;
    const int flee = rf * rf >= static_cast<float>(h->nearest_enemy_dist2) ? h->nearest_enemy_id : 0;
    THING *fire = thing_get_active(h->nearest_fire_id);
    // Fire takes the place of a nearby human, but only when no enemy is active or the fire is
    // nearer than the enemy.
    if (fire && (!thing_get_active(h->nearest_enemy_id) ||
                 dist2_to_thing(pos.x, pos.y, fire) < static_cast<float>(h->nearest_enemy_dist2)))
        avoid = fire->id;
    // The choice is held for a reaction time, which keeps the human from switching between things
    // to avoid. Fleeing also needs an enemy in range on the current tick.
    if (h->ai.move == 0) {
        h->ai.moveid = static_cast<uint16_t>(avoid);
        h->ai.fleeid = static_cast<uint16_t>(flee);
        h->ai.move = rnd(cfg.react_min, cfg.react_max);
    }
    if (fire && h->ai.moveid == fire->id) {
        if (need_space(pos.x, pos.y, fire->pos.x, fire->pos.y, rf + fire->rad.x)) back_off_from_thing(h, fire, rf);
        return;
    }
    if (flee && h->ai.fleeid) {
        THING *z = thing_get_active(h->ai.fleeid);
        if (!z) return;
        float k = 0.5f;
        if (z->typeid_ == THING_ZOMBIE) {
            const bool fatigued = human_is_fatigued(h) != 0;
            if (zombie_is_fallen(z)) {
                k = 0.0f;
            } else if (h->ai.engage || z->zomb.state == 4) {
                k = fatigued ? 0.8f : 0.5f;
            } else {
                // Turns the zombie's state into a share of the flee distance, with fatigue
                // counting as one state more. State 1 gives q = 1/3 and k = 0.5, state 2 gives
                // 0.8, state 3 gives 1. With rf at 40 that means keeping 20, 32 or 40 px away.
                // State 0 gives 0 when rested.
                const float q = (static_cast<float>(z->zomb.state) + (fatigued ? 1.0f : 0.0f)) / 3.0f;
                k = q < 0.0f ? 0.0f : q < 1.0f ? 2.0f * q / (q + 1.0f) : 1.0f;
            }
        }
        const float t = rf * k;
        if (need_space(pos.x, pos.y, z->pos.x, z->pos.y, t)) back_off_from_thing(h, z, t);
        return;
    }
    THING *other = thing_get_active(h->ai.moveid);
    const float space = static_cast<float>(r1);
    if (h->ai.moveid && avoid && other && need_space(pos.x, pos.y, other->pos.x, other->pos.y, space)) {
        if (is_zero(h->destpos)) set_xy(&h->destpos, add(pos, calc_angle_xy(h->aim_angle, 2.0f * h->rad.x)));
        avoid_point(h, h->destpos.x, h->destpos.y, other->pos.x, other->pos.y, static_cast<float>(r1));
    }
}

// Adds step but pins the counter at 180, the value where ai_move turns away, and lifts clearly
// negative values to 0. At 3 a tick from 0 it takes 60 ticks to get there.
void bump_countup(THING *h, int step, int top) {
    int32_t &n = h->ai.countup;
    n = n > top ? 180 : n < -step ? 0 : n + step;
}

// Turns destpos into move_dir, move_angle and the move command. Early exits stand still: a wait
// keeps the destination for later, while a wander_chance of 0 marks a character that doesn't walk
// and drops it.
void ai_move(CHARACTER *c, THING *h) {
    h->ai.steer.x *= 0.85f;
    h->ai.steer.y *= 0.85f;
    if (h->ai.wait != 0) {
        h->move_dir = {0.0f, 0.0f};
        return;
    }
    if (c->ai.wander_chance == 0.0f) {
        h->move_dir = {0.0f, 0.0f};
        h->destpos = {0.0f, 0.0f};
        return;
    }
    if (is_inside(h)) {
        h->move_dir = {0.0f, 0.0f};
        return;
    }
    if (is_zero(h->destpos)) {
        h->ai.countup = static_cast<int32_t>(0.9f * static_cast<float>(h->ai.countup));
        h->move_dir = {0.0f, 0.0f};
        return;
    }
    if (moved2(h) < 0.3f)
        bump_countup(h, 3, 176);
    else
        h->ai.countup = static_cast<int32_t>(0.9f * static_cast<float>(h->ai.countup));
    // The longer the human has been blocked, the wider the scans below search.
    const float m = static_cast<float>(std::clamp(h->ai.countup, 0, 180));
    const VEC2 pos = pos_of(h);
    // Following a goal map step: the scan point is pushed on along the current direction to smooth
    // the short steps, and destpos is kept as it was.
    if (h->ai.path_stuck > 0) {
        const VEC2 raw = add(xy(h->destpos), mult(xy(h->move_dir), 2.0f * h->rad.x + 0.25f * m));
        set_xy(&h->move_dir, sub(ai_get_good_destpos_scan_ex(h, raw.x, raw.y, 0.5f * m + 90.0f, 10.0f, 7), pos));
    } else {
        float fan = m;
        VEC2 d = xy(h->destpos);
        // For routes from the goal map or a found door, a nearby way around obstacles is worked
        // out first and replaces the far target in the scan.
        if (h->ai.follow_flags & (1 | 4)) {
            fan = std::fmax(m, 60.0f);
            const VEC2 step = ai_get_good_destpos(h, d.x, d.y, fan, 1, 4.0f, 2.0f);
            if (!is_zero(step)) d = step;
        }
        // Leans the target toward where the human is facing by a tenth of the distance, which
        // damps sudden turns.
        const VEC2 raw = add(d, calc_angle_xy(h->aim_angle, 0.1f * magnitude(sub(d, pos))));
        const VEC2 r = ai_get_good_destpos_scan_ex(h, raw.x, raw.y, fan + 180.0f, 10.0f, 8);
        if (!is_zero(r)) {
            set_xy(&h->destpos, r);
            VEC2 md = sub(r, pos);
            if (is_zero(md)) {
                // Drawn in separate statements because the order in which function arguments are
                // evaluated isn't fixed, and the random sequence should be.
                const float rx = frnd(-1.0f, 1.0f);
                md = vecxy(rx, frnd(-1.0f, 1.0f));
            }
            set_xy(&h->move_dir, normalize(md));
        } else {
            bump_countup(h, 2, 177);
        }
        if (h->ai.countup >= 180) {
            // Blocked too long: turn away from the heading.
            const float a = calc_angle_to_point(h->move_dir.x, h->move_dir.y);
            const float turn = sign(calc_angle_to(a, h->aim_angle)) * frnd(90.0f, 180.0f);
            set_xy(&h->move_dir, calc_angle_xy(a + turn, 1.0f));
            h->ai.countup = 0;
            // Forgets the wander target too, or the next tick would head straight back to the
            // blocked point.
            h->ai.wander_pos = {0.0f, 0.0f};
        }
    }
    if (is_zero(h->move_dir)) return;
    // The goal map branch leaves a plain offset in move_dir, so the length is brought to 1 here.
    set_xy(&h->move_dir, normalize(xy(h->move_dir)));
    h->actioncmd |= CMD_FLAG_MOVE;
    h->move_angle = calc_angle_to_point(h->move_dir.x, h->move_dir.y);
}

}  // namespace

// Runs timers and threat, then who to follow, then item and weapon choices at the reaction moment,
// and last movement and attack. The later steps pass their result through destpos, so their order
// is their priority.
void human_ai(THING *h) {
    if (!h || !h->id) return;
    CHARACTER *c = human_char(h);
    THING_AI &ai = h->ai;
    for (int32_t *v : {&ai.persist, &ai.move, &ai.follow, &ai.action, &ai.assess, &ai.react}) count_down(v);
    for (int32_t *v : {&ai.counter, &ai.wait, &ai.threat_time, &ai.safety_time}) toward_zero(v);
    ai.follow_flags = 0;
    // threat_pos and threat_dist2 are sums over the threats, so dividing gives their centre and a
    // root mean square spread. With no threats the old values stay, and threat_score returns 0
    // before reading them.
    if (h->threat_count > 0) {
        const float n = static_cast<float>(h->threat_count);
        ai.threat_centre = {h->threat_pos.x / n, h->threat_pos.y / n};
        ai.threat_spread = std::sqrt(std::fmax(0.0f, h->threat_dist2 / n));
    }
    THING *leader = leader_get();
    THING *f = followed(h);
    if (!f || (f->typeid_ == THING_HUMAN && human_is_dead(f))) {
        ai.followid = 0;
        f = nullptr;
    }
    // Something followed that isn't human is kept; otherwise a human of the leader's party falls
    // in behind the leader.
    if (!(f && f->typeid_ != THING_HUMAN) && leader && leader != h && thing_is_active(leader) &&
        c->party == human_char(leader)->party)
        ai.followid = leader->id;

    // A buddy follows and moves but doesn't fight, loot or change weapons. Its react and assess
    // countdowns aren't redrawn here, so once they reach 0 its reaction and assessment moments
    // hold on each tick.
    if (human_buddy_id(h)) {
        follow_leader(c, h);
        follower_actions(c, h);
        ai_move(c, h);
        return;
    }

    if (ai.react == 0) ai.react = rnd(c->ai.react_min, c->ai.react_max);
    if (ai.assess == 0) {
        ai.assess = rnd(c->ai.assess_min, c->ai.assess_max);
        game_thing_script_event(h, nullptr, THING_EVENT_AI_ASSESS);
        if (!h->id) return;  // a script freed it
    }
    // Taken after the redraws and the script event, so the whole tick works from the same moments.
    const bool react_now = react_moment(h, c), assess_now = assess_moment(h, c);

    const float s = threat_score(c->ai.threat_count_base, h);
    if (s >= c->ai.threat_threshold) ai.threat_time = 300;
    // This comes after the line above and so replaces its 300 with the shorter random time, which
    // both timers share.
    if (s >= c->ai.safety_threshold && ai.safety_time == 0) ai.threat_time = ai.safety_time = rnd(60, 180);
    if (!ai.threat_mode) {
        // Fatigue raises the chance of answering a threat. Threat mode makes ai_weapon_choice
        // reach for guns, and it can end only after threat_time has run out.
        const float readiness = (1.0f + static_cast<float>(human_is_fatigued(h))) * c->ai.threat_respond_chance;
        if (s >= c->ai.threat_threshold && frnd(0.0f, 1.0f) < readiness) ai.threat_mode = 1;
    } else if (ai.threat_time == 0) {
        if (frnd(0.0f, 1.0f) < c->ai.threat_relax_chance)
            ai.threat_mode = 0;
        else if (s >= c->ai.threat_threshold)
            ai.threat_time = rnd(60, 180);
    }

    // The short circuit sets the order: a pickup or a weapon swap uses up the moment, and looting
    // gets its turn when neither happened.
    if (react_now && !ai_pickup(c, h, leader) && !ai_weapon_choice(c, h)) {
        const float fd = follow_dist(h);
        // A human outside its leash doesn't stop to loot; it has to catch up first.
        const bool leashed = ai.followid && !is_zero(ai.followpos) && dist2(pos_of(h), xy(ai.followpos)) >= fd * fd;
        if (!leashed && c->ai.loot_chance != 0.0f && (h->use_offered & (USE_FLAG_ACTION | USE_FLAG_TILE_ACTION))) {
            h->use_chosen = h->use_offered;
            h->destpos = {0.0f, 0.0f};
            ai.wait = rnd(c->ai.assess_min, c->ai.assess_max);
        }
    }

    // Following or wandering proposes destpos, engaging may replace it with a target, keeping
    // distance may bend it away, and ai_move then walks. Moving ai_move earlier would act on a
    // destination that the later steps still change.
    if (follow_leader(c, h))
        follower_actions(c, h);
    else
        wander_actions(c, h);
    ai_engage(c, h, assess_now);
    ai_keep_distance(c, h);
    ai_move(c, h);
}
