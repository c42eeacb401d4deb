// Zombie decisions: hunting a human, following it through doors, seeking
// doors into rooms with space, wandering, walking in bursts, lunges,
// shoves, attacks on items in the way, calming down and moaning; and how an
// alert reaches the zombies around it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/ai_common.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

namespace {

// Starts far in the past so the first moan is not held back: at tick 0 the gap is already 1000.
int32_t moan_tick = -1000;  // engine tick of the last moan of any zombie

// Lengthens a stun but never shortens it: a request at or below the running one leaves both the
// timer and move_dir alone. The cap at 32767 keeps the value within the int16_t field.
void stun_at_least(THING *t, int ticks) {
    if (t->stun < ticks) {
        t->stun = static_cast<int16_t>(std::min(ticks, 32767));
        t->move_dir = {0, 0};
    }
}

// Either coordinate other than +0 or -0 (NaN too), as p.x != 0 || p.y != 0
// asks: the two words without their sign bits. Asked several times a zombie.
bool has_pos(THING_XY p) { return ((std::bit_cast<uint32_t>(p.x) | std::bit_cast<uint32_t>(p.y)) & 0x7FFFFFFFu) != 0; }

// Squared, so callers compare against squared ranges without a root: the 1024 used below is a
// distance of 32.
float dist2(float ax, float ay, float bx, float by) {
    float dx = ax - bx, dy = ay - by;
    return dx * dx + dy * dy;
}

bool is_inside(const THING *t) { return t->inside_id != 0 && t->inside_id < THING_SEARCH; }

// A room counts as full once the things counted on its map reach its capacity.
bool room_is_full(int mapid) {
    // An id without a room counts as not full, so a missing room never rules a door out.
    ROOM *room = mapgen_room(mapid);
    return room && room->thing_count >= zombie_max_for_room(mapid);
}

// Strictly above capacity, unlike room_is_full. A room exactly at capacity attracts no new
// zombies, yet those already heading for its door keep going until the count passes the limit.
bool room_is_over(int mapid) {
    ROOM *room = mapgen_room(mapid);
    return room && room->thing_count > zombie_max_for_room(mapid);
}

float clamp_coord(float v, float hi) {
    // NaN has to be caught first, since std::clamp would hand it back unchanged. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    if (!(v == v)) return 0;  // NaN
    return std::clamp(v, 0.0f, std::max(hi, 0.0f));
}

// Asked only on the zombie's moan beat ((c & 63) == 0).
void zombie_moan(THING *z) {
    if (!onein(60)) return;
    int32_t now = zov_ticks.load(std::memory_order_relaxed);
    // One guard is shared by all zombies, so a crowd does not moan within the same 5 ticks. The
    // second test lets a moan through when the engine tick stands before the stored one.
    if (now - moan_tick < 5 && now >= moan_tick) return;
    moan_tick = now;
    SYNTH_EFFECT_STATE *fx = zombie_sound(z);
    fx->a = frnd(20, 100);
    fx->filt = frnd(50, 500);
    fx->freq2 = frnd(0.5f, 1.25f) * fx->freq;
    fx->scale *= 0.5f;
    if (onein(5)) {
        fx->k = 2;
        float r = frnd(0, 1);
        // Cubing favours small additions: r = 0.5 adds only 125 of the possible 1000.
        fx->filt += r * r * r * 1000;
    }
}

// Whether this tick's cadence lets a zombie of the state push forward.
bool walk_burst(int state, int32_t c) {
    // The cadence test comes first, so the random draw is taken only on matching ticks. Together
    // they give about 1 tick in 4 at state 3, 1 in 8 at state 2, 1 in 20 at state 1 and 1 in 48 at
    // state 0.
    switch (state) {
    case 3: return (c & 1) && onein(2);
    case 2: return !(c & 1) && onein(4);
    case 1: return (c & 3) == 0 && onein(5);
    default: return (c & 7) == 0 && onein(6);
    }
}

}  // namespace

void zombies_ai_reset() { moan_tick = -1000; }

// zombie_set_target, answering the id of the human it took as target there (0 none).
static uint16_t set_target(THING *z, float x, float y) {
    x = clamp_coord(x, static_cast<float>(map_pixels_w()));
    y = clamp_coord(y, static_cast<float>(map_pixels_h()));
    z->targetpos = {x, y};
    // The point (0, 0) means no target. Passing it clears targetpos and leaves targetid, the
    // activity timer and persistence as they were.
    if (x == 0 && y == 0) return 0;
    z->activity_timer = zombie_activity_time();
    // Persistence is drawn only when none is running, 600 to 1800 ticks. Renewing the target each
    // tick therefore does not prolong the hunt.
    if (z->ai.persist == 0) z->ai.persist = rnd(10, 30) * 60;
    THING *o = thing_get_active(pos_occupant(x, y));
    if (!o || o->typeid_ != THING_HUMAN || o->unseen) return 0;
    z->targetid = o->id;
    return o->id;
}

void zombie_set_target(THING *z, float x, float y) {
    if (z) set_target(z, x, y);
}

int32_t zombie_target_enemy(THING *t, void *data) {
    THING *z = static_cast<THING *>(data);
    if (!t || t->typeid_ != THING_HUMAN) return 0;
    // Health of -45 or less marks a human as finished here, in zombie_try_attack and in zombie_ai,
    // so the three cutoffs must agree.
    int32_t health = human_health(t);
    if (health > -45) {
        // The halving below is applied only if this human is the nearest after this call. It
        // shrinks the stored squared distance, for example 1600 to 801, which raises the bar for
        // humans compared later in the scan.
        game_thing_check_for_nearest(t, z);
        // Downed humans win over standing ones at up to twice the squared distance.
        if (health <= 0 && z->nearest_enemy_id == t->id)
            z->nearest_enemy_dist2 = sat_i32(std::trunc(z->nearest_enemy_dist2 * 0.5 + 1));
    } else if (z->nearest_enemy_id == t->id) {
        // Without this the zombie would keep choosing a finished human remembered from an earlier
        // scan.
        z->nearest_enemy_id = 0;
    }
    return 0;
}

// Starts an attack by setting the aim, facing and timers. A running attack, shudder, cooldown or
// stun refuses it. The forced flag skips only the distance test; the map, and for humans the
// state, health and line tests, still apply.
void zombie_try_attack(THING *z, int32_t id, int forced) {
    if (!z || z->anim.weapon_counter || z->shudder || z->cooldown || z->stun || id == 0) return;
    THING *t = thing_get_active(id);
    if (!t || t->mapid != z->mapid) return;
    if (!forced && dist2(t->pos.x, t->pos.y, z->pos.x, z->pos.y) > 1024) return;
    if (t->typeid_ == THING_HUMAN) {
        if (t->unseen || zombie_state(z) < 2 || human_health(t) <= -45) return;
        // A human inside something skips the line test.
        if (!is_inside(t) && !thing_is_line_clear_ex(z, t->pos.x, t->pos.y, 0, nullptr)) return;
        z->targetid = static_cast<uint16_t>(id);
    }
    // The aim strays by up to 15 degrees to either side, and move_dir is set to a unit vector
    // along it.
    z->aim_angle = calc_angle_to_point(t->pos.x - z->pos.x, t->pos.y - z->pos.y) + frnd(-15, 15);
    calc_xy(z->aim_angle, 1, &z->move_dir.x, &z->move_dir.y);
    // Components within 0.1 of zero leave turnframe and flip as they are, so a nearly straight aim
    // does not make the sprite flicker between facings.
    if (z->move_dir.y < -0.1f) z->turnframe = 1;
    else if (z->move_dir.y > 0.1f) z->turnframe = 0;
    if (z->move_dir.x < -0.1f) z->flip = 1;
    else if (z->move_dir.x > 0.1f) z->flip = 0;
    z->shudder = -5;
    z->anim.extra = 0;
    if (rnd(1, 3) <= 2) {
        SYNTH_EFFECT_STATE *fx = zombie_sound(z);
        if (rnd5050()) fx->freq2 *= frnd(0.75f, 1.5f);
    }
    // While this counter is nonzero zombie_ai holds move_dir on aim_angle, keeps the current
    // target over a nearer one and does no shoving.
    z->anim.weapon_counter = 60;
    z->activity_timer = zombie_activity_time();
}

static void zombie_try_shove(THING *z, int32_t id) {
    THING *o = thing_get_active(id);
    if (!z || !o || o == z || o->typeid_ != THING_ZOMBIE || o->mapid != z->mapid) return;
    int st = zombie_state(z);
    // The odds rise with state and with having a target. State 0 without one gives 1 in 40; state
    // 3 with one has q = 0.5, so 20 * 0.25 * 1 gives 1 in 5.
    float k = has_pos(z->targetpos) ? 1.0f : 2.0f, q = 3.0f / (st + 3);
    if (!onein(sat_i32(std::trunc(20 * q * q * k)))) return;
    bool to_door = has_pos(z->targetpos) && mapgen_pos_is_door(z->targetpos.x, z->targetpos.y);
    // A calmer zombie does not push a more aroused one, unless it is trying to reach a door.
    if (!to_door && zombie_state(o) > st) return;
    float dx = o->pos.x - z->pos.x, dy = o->pos.y - z->pos.y, len = std::sqrt(dx * dx + dy * dy);
    if (len > 0) {
        dx /= len;
        dy /= len;
    } else {
        // Two zombies on the same spot have no direction between them: no push results, but the
        // target may still be passed on.
        dx = dy = 0;
    }
    // The shover recoils at half the speed it gives the other.
    z->vel.x -= 0.25f * dx;
    z->vel.y -= 0.25f * dy;
    o->vel.x += 0.5f * dx;
    o->vel.y += 0.5f * dy;
    // A hunting zombie hands its target to the one it shoves, which spreads a chase through a
    // crowd. Without a target, the destination alone is copied, 1 time in 10.
    if (has_pos(z->targetpos)) {
        o->targetpos = z->targetpos;
    } else if (!onein(10)) {
        return;
    }
    o->destpos = z->destpos;
    // Dividing the odds by the number of zombies keeps shove sounds from growing with the crowd.
    if (onein(game_zombie_count())) {
        SYNTH_EFFECT_STATE *fx = zombie_sound(z);
        fx->d *= 0.5f;
        if (rnd5050()) {
            fx->freq *= 0.5f;
            fx->freq2 = frnd(1, 2) * fx->freq;
        }
    }
}

void zombie_ai_item_bump(THING *z, THING *item) {
    if (!z || !item) return;
    int st = zombie_state(z);
    if ((!has_pos(z->targetpos) && !z->targetid) || st < 2) return;
    // The counter runs down once per bump that gets here, not once per tick.
    if (z->ai.counter > 0) {
        --z->ai.counter;
        return;
    }
    // Heavy items are spared only if also sturdy: mass 20 with 50 hit points is still attacked.
    if (item->low_profile || item->no_hit || (item->mass >= 20 && item->hitpoints > 50)) return;
    zombie_try_attack(z, item->id, 1);
    // The wait is set even when the attack was refused. State 2 waits 50 to 150 bumps, state 3
    // waits 33 to 100; the earlier st < 2 test also rules out dividing by zero.
    z->ai.counter = rnd(100, 300) / st;
}

void zombie_ai_bro_bump(THING *, THING *) {}

static int is_zombie_pos_clear(THING *z, float x, float y) {
    // The point's tile is looked up once for its door, solid and occupant tests.
    TILE *tile = map_coord_tile(x, y);
    const bool door = tile && tile->id == TILE_LINK_DOOR && mapgen_door_is_linked(tile);
    // This must precede the solid test, so that a zombie bound for a door can step onto a linked
    // door tile whatever its collision.
    if (z && door && mapgen_pos_is_door(z->targetpos.x, z->targetpos.y)) return 1;
    // A kind without an action answers with its mask, without the call.
    if (tile && !tiledef_of(tile)->action ? tiledef_of(tile)->collision_mask != 0 : tile_is_solid_for(tile, x, y, nullptr) != 0)
        return 0;
    THING *o = thing_get_active(tile ? tile->occupant : 0);
    // Only items on layer 0 block the point; humans and other zombies do not.
    if (!o || o->typeid_ != THING_ITEM || o->layer) return 1;
    return !(std::fabs(x - o->pos.x) <= o->rad.x + 4 && std::fabs(y - o->pos.y) <= o->rad.y + 4);
}

void zombie_ai(THING *z) {
    // CMD_FLAG_MOVE is set again only in the walking step, so each early return below leaves the
    // zombie without a move command this tick.
    z->actioncmd = 0;
    // The seed shifts each zombie's beat, so the costly scans on (c & 63) and the like are spread
    // over ticks. Adding as unsigned avoids signed overflow.
    const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(z->thingseed) + static_cast<uint32_t>(game_ticks));
    THING *kept = nullptr;  // the target thing followed on this map
    uint16_t seen = 0;      // the human standing at its point, when the point was set

    // 2. The target.
    if (!z->stun) {
        if ((c & 63) == 0) {
            foreach_active_thing_around_self(z, 1, zombie_target_enemy, z);
            if (!z->targetid) z->targetid = z->nearest_enemy_id;
            THING *t = z->targetid ? thing_get_active(z->targetid) : nullptr;
            if (!t) {
                z->targetid = 0;
            } else if (human_health(t) <= -45) {
                z->targetid = 0;
                z->nearest_enemy_id = 0;
                // After its victim is finished the zombie stays aroused rather than calming at
                // once.
                zombie_set_state(z, rnd(2, 3));
            } else if (z->nearest_enemy_id && z->anim.weapon_counter == 0) {
                z->targetid = z->nearest_enemy_id;
            }
        } else if (z->targetid) {
            THING *t = thing_get_active(z->targetid);
            if (!t || t->unseen) z->targetid = 0;
        }
        if (THING *t = z->targetid ? thing_get_active(z->targetid) : nullptr) {
            if (t->mapid == z->mapid) {
                // Repeated every tick, so targetpos follows the human and the activity timer stays
                // full.
                seen = set_target(z, t->pos.x, t->pos.y);
                if (z->anim.state == ZOMBIE_UPRIGHT) zombie_try_attack(z, t->id, 0);
                kept = t;
            } else {
                // The human has left this map. targetpos still holds the last point set, so a door
                // near it is taken as the way out; dropping the id afterwards lets the zombie walk
                // to that door.
                VEC2 d = scan_for_nearby_door(z->targetpos.x, z->targetpos.y);
                if (d.x != 0 || d.y != 0) {
                    VEC2 ctr = pos_snap_to_center(d.x, d.y);
                    z->targetpos = {ctr.x, ctr.y};
                }
                z->targetid = 0;
            }
        }
        if (z->anim.weapon_counter) {
            float len = std::sqrt(z->move_dir.x * z->move_dir.x + z->move_dir.y * z->move_dir.y);
            calc_xy(z->aim_angle, len, &z->move_dir.x, &z->move_dir.y);
            z->move_angle = z->aim_angle;
        }
    }

    // 3. Persistence.
    if (z->ai.persist > 0 && --z->ai.persist == 0) {
        // The zombie gives up and rests. With persist at 0, the next target draws a fresh span; a
        // targetid still held can start that once the stun ends.
        z->targetpos = {0, 0};
        stun_at_least(z, rnd(10, 60));
        return;
    }
    z->leaveok = 1;
    // Setting the same point again would change only the target id, which an
    // attack may have turned from the human standing there: nothing since
    // moved the point, its occupant or the timers, and persistence is running.
    if (kept && kept->id && seen) z->targetid = seen;

    // 4. Doors and the target position.
    int st = zombie_state(z);
    if (!has_pos(z->targetpos) && st >= 1 && (c & 7) == 0) {
        float px = z->pos.x + z->move_dir.x * 24, py = z->pos.y + z->move_dir.y * 24;
        VEC2 d = random_scan_for_door(px, py, static_cast<float>(rnd(1, 3)), st == 3);
        if (d.x != 0 || d.y != 0) {
            TILE *door = map_coord_tile(d.x, d.y);
            // The door the zombie already stands on is excluded, or it could pick it again
            // straight after arriving.
            if (door && door != map_coord_tile(z->pos.x, z->pos.y) && !room_is_full(door->roomid)) {
                zombie_set_target(z, d.x, d.y);
                if (z->zomb.state < 2) z->zomb.state = 2;
                // set_target may have taken a human standing in the doorway; clearing the id keeps
                // the door itself as the goal.
                z->targetid = 0;
            }
        }
    }
    if (has_pos(z->targetpos)) {
        if ((c & 15) == 0) {
            bool is_door = mapgen_pos_is_door(z->targetpos.x, z->targetpos.y);
            if (!z->targetid && !is_door) {
                // A plain point counts as reached within 32. A door target is not dropped for
                // being near, since the zombie has to go through it.
                if (dist2(z->targetpos.x, z->targetpos.y, z->pos.x, z->pos.y) < 1024) {
                    z->targetpos = {0, 0};
                    stun_at_least(z, rnd(10, 60));
                }
            } else if (is_door) {
                TILE *door = map_coord_tile(z->targetpos.x, z->targetpos.y);
                if (door && room_is_over(door->roomid)) zombie_set_target(z, 0, 0);
            }
        }
        z->ai.followpos = z->targetpos;
        if (has_pos(z->targetpos)) {
            // countup returns to 60 on success and grows by 3 per failure up to 180, so after 40
            // failures in a row the random value passed here can be three times as large.
            VEC2 dp = ai_get_good_destpos(z, z->targetpos.x, z->targetpos.y, frnd(0, 1) * z->ai.countup, 0, 12, 0);
            if (dp.x != 0 || dp.y != 0) {
                z->destpos = {dp.x, dp.y};
                z->ai.countup = 60;
            } else if (z->ai.countup >= 177) {
                z->ai.countup = 180;
            } else if (z->ai.countup <= -4) {
                z->ai.countup = 0;
            } else {
                z->ai.countup += 3;
            }
        }
    }

    // 5. Wander.
    if (!has_pos(z->targetpos)) {
        // If the way 16 ahead is blocked, any direction is tried; otherwise the heading drifts by
        // up to 45 degrees. A blocked probe leaves destpos unchanged until a later tick.
        if (!is_zombie_pos_clear(z, z->pos.x + z->move_dir.x * 16, z->pos.y + z->move_dir.y * 16)) {
            float a = z->move_angle + frnd(0, 360);
            VEC2 nd = calc_angle_xy(a, 1);
            if (is_zombie_pos_clear(z, z->pos.x + nd.x * 16, z->pos.y + nd.y * 16))
                z->destpos = {z->pos.x + nd.x * 16, z->pos.y + nd.y * 16};
        } else {
            float a;
            if (z->mapid == 0 && onein(20)) {
                // On map 0, 1 wander in 20 heads for a point in the middle half of the map, which
                // draws zombies away from the edges.
                float tx = frnd(0.25f, 0.75f) * map_pixels_w(), ty = frnd(0.25f, 0.75f) * map_pixels_h();
                a = calc_angle_to_point(tx - z->pos.x, ty - z->pos.y);
            } else {
                a = z->move_angle + frnd(-45, 45);
            }
            VEC2 nd = calc_angle_xy(a, 1);
            if (is_zombie_pos_clear(z, z->pos.x + nd.x * 16, z->pos.y + nd.y * 16))
                z->destpos = {z->pos.x + nd.x * 16, z->pos.y + nd.y * 16};
        }
        // Calming takes about 3200 ticks a step on average: 1 chance in 200 on every 16th tick,
        // and only without a target position.
        if (st >= 2 && (c & 15) == 0 && onein(200)) zombie_set_state(z, st - 1);
    }

    // 6.
    if (z->stun) return;

    // 7. Walking.
    THING *tt = z->targetid ? thing_get_active(z->targetid) : nullptr;
    if (tt && zombie_state(z) != 3 && onein(100)) {
        if (human_health(tt) <= 0) {
            z->zomb.state = 3;
        } else if (chara_is_injured(chara_get_safe(tt->charid))) {
            // The result is 2 or 3, and it only ever raises the state.
            int floor = std::clamp(std::max(game.mission.zombie_aggro, 2), 0, 3);
            if (z->zomb.state < floor) z->zomb.state = static_cast<int8_t>(floor);
        }
    }
    bool go = walk_burst(zombie_state(z), c) || z->destpos.x == 0 || z->destpos.y == 0;
    if (!go) {
        if (!has_pos(z->targetpos) && onein(200)) stun_at_least(z, rnd(10, 60));
        if ((c & 63) == 0) zombie_moan(z);
        return;
    }
    if (!has_pos(z->destpos)) {
        float r = (rnd5050() && has_pos({z->pos.x, z->pos.y})) ? 16.0f : 48.0f;
        // This tick only picks a destination; no move command is given until a later pass finds
        // destpos set.
        z->destpos = {z->pos.x + frnd(-r, r), z->pos.y + frnd(-r, r)};
    } else {
        float dx = z->destpos.x - z->pos.x, dy = z->destpos.y - z->pos.y, len = std::sqrt(dx * dx + dy * dy);
        if (len > 0) {
            dx /= len;
            dy /= len;
        } else {
            // Already on the destination: a random heading avoids dividing by zero.
            calc_xy(frnd(0, 360), 1, &dx, &dy);
        }
        // Turning is gradual. Heading (1, 0) with the goal at (0, 1) gives (1, 0.25), about 14
        // degrees of turn per pass; from a standstill the goal's direction is taken whole.
        float mx = z->move_dir.x + 0.25f * dx, my = z->move_dir.y + 0.25f * dy, ml = std::sqrt(mx * mx + my * my);
        if (ml > 0) z->move_dir = {mx / ml, my / ml};
        z->actioncmd |= CMD_FLAG_MOVE;
    }
    if (z->move_dir.x != 0 || z->move_dir.y != 0) z->move_angle = calc_angle_to_point(z->move_dir.x, z->move_dir.y);
    if (z->overlap_id && !z->anim.weapon_counter && z->anim.state == ZOMBIE_UPRIGHT) zombie_try_shove(z, z->overlap_id);
    if ((c & 63) == 0) zombie_moan(z);
}

// ---------------------------------------------------------------- alerts

int32_t func_alert_zombie(THING *t, void *data) {
    const ROOM *alert = static_cast<const ROOM *>(data);
    if (!t || t->typeid_ != THING_ZOMBIE) return 0;
    // Set before any chance is drawn, so even a zombie that ignores the alert has its activity
    // timer renewed.
    t->activity_timer = game.mission.zombie_activity_time;  // zombie_activity_time(), read in place
    int level = static_cast<int8_t>(alert->alert_flag);
    if (level <= 0) {
        mrand();  // the draw a chance would take: nothing follows from it at this level
        return 0;
    }
    float L = std::max(level, 1) * 65536.0f;
    // The chance falls with distance and a higher level reaches farther. At distance 256, level 1
    // gives c = 0.5 and a quarter of alert_strength; level 3 gives c = 0.75 and about 0.56 of it.
    float c = L / (dist2(t->pos.x, t->pos.y, alert->alert_x, alert->alert_y) + L);
    if (frnd(0, 1) > alert->alert_strength * c * c) return 0;
    if (level > 0) {
        // The level is added to the current state, so repeated alerts build up until
        // zombie_set_state clamps them.
        zombie_set_state(t, zombie_state(t) + level);
        zombie_set_target(t, alert->alert_x, alert->alert_y);
    }
    return 0;
}

int32_t zombie_pos_alert_here(ROOM *alert) {
    if (!alert) return 0;
    return foreach_active_thing_around_pos(alert->alert_x, alert->alert_y, 2, func_alert_zombie, alert);
}
