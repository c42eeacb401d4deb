// Zombies: making them, their aggression and body states, the per-tick
// update with the lunge, grab, bite, smash and door bang, hits and death,
// and the type's action callback.
#include "src/zombies.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/ai_common.h"
#include "src/humans.h"
#include "src/items.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

// Used before their definitions below.
static int32_t particle_shake_door(PARTICLE *p);
static void zombie_generic_hit(THING *z, int thump, float strength);

namespace {

constexpr float DEG = 3.14159265358979f / 180.0f;

// Engine ticks of the last landing splash, landing thump and hit sound.
int32_t splash_tick = -1000, thump_tick = -1000, hit_tick = -1000;

int32_t now() { return zov_ticks.load(std::memory_order_relaxed); }

// Lengthens a stun and does not shorten one: asking for 15 during a stun of 40 changes nothing,
// not even move_dir. The cap keeps the value within the 16-bit field.
void stun_at_least(THING *t, int ticks) {
    if (t->stun < ticks) {
        t->stun = static_cast<int16_t>(std::min(ticks, 32767));
        t->move_dir = {0, 0};
    }
}

float flip_sign(const THING *t) { return t->flip ? 1.0f : -1.0f; }

float hvel2(const THING *t) { return t->vel.x * t->vel.x + t->vel.y * t->vel.y; }

int8_t priority_255() { return static_cast<int8_t>(-1); }  // 255 as the slot's signed byte

// A thing sits inside something only when its container id is a real slot.
bool is_inside(const THING *t) { return t->inside_id != 0 && t->inside_id < THING_SEARCH; }

// Shares hit_tick with zombie_generic_hit, so however many zombies are struck on one tick, a
// single hit sound plays.
void zombie_hit_thump(THING *z) {
    if (hit_tick == now()) return;
    hit_tick = now();
    SYNTH_EFFECT_STATE *fx = thing_sound_thump(z, 200);
    fx->max = 6;
    fx->r = 50;
    fx->d = 200;
    fx->j = 5;
    fx->s = 0.5f;
    fx->q = frnd(0.5f, 0.8f);
    fx->filt = frnd(2500, 5000) * 0.25f;
    fx->pitch *= frnd(0.25f, 1);
}

// Nine blood flecks from a bitten human: two splats, seven that fly out.
void bite_blood(THING *t) {
    // The light at the bitten human is sampled once and tints all the flecks, so blood in a dark
    // room does not shine.
    float light = game_lighting_for_pos(t->pos.x, t->pos.y);
    float a = frnd(0, 360);
    for (int n = 0; n < 9; ++n) {
        PARTICLE *p = game_particle(t->pos.x, t->pos.y, 0);
        p->pos_z = t->pos.z - 0.375f;
        p->spriteid = particles_base_id + 22;
        p->angle = a;
        p->r = light;
        p->g = light * 0.109f;
        p->b = light * 0.149f;
        p->update = particle_fn_register(particle_default_update);
        p->draw = particle_fn_register(particle_default_alpha_draw);
        if (n < 2) {
            p->scale = n == 0 ? 1.5f : 1.125f;
            p->grow = n == 0 ? 0.8f : 0.55f;
            p->ticks = 20;
        } else {
            calc_xy(a, frnd(1, 1.5f), &p->vel_x, &p->vel_y);
            p->scale = 0.375f;
            p->growx = 0.9f;
            p->growy = 1.02f;
            p->ticks = 15;
            p->fade_out = 7.5f;
        }
        // Turning by 30 to 90 degrees per fleck spreads them round the body without two neighbours
        // sharing a direction.
        a += frnd(30, 90);
    }
}

// The lunge of an upright zombie that has a human to reach.
void zombie_grab(THING *z) {
    // anim.extra tells how the lunge stands: 0 not yet gripping, 1 gripping, -1 broken off. A
    // target on another map or inside something ends the call before the zombie turns.
    THING *tg = z->targetid ? thing_get_active(z->targetid) : nullptr;
    if (!tg || tg->mapid != z->mapid || is_inside(tg)) return;
    float want = calc_angle_to_point(tg->pos.x - z->pos.x, tg->pos.y - z->pos.y);
    // Turns 5% of the way to the target each tick, so a fast human can slip round a zombie.
    z->aim_angle += 0.05f * calc_angle_to(z->aim_angle, want);
    z->move_angle = z->aim_angle;
    float r = z->rad.x + tg->rad.x;
    float dx = tg->pos.x - z->pos.x, dy = tg->pos.y - z->pos.y;
    // Reach is both radii plus 4: radii of 5 and 5 reach 14 units, compared as 196 to save the
    // square root.
    float d2 = dx * dx + dy * dy, reach2 = (r + 4) * (r + 4);
    // Losing reach, or a cooldown, breaks a lunge that had begun. A counter of 40 becomes a
    // cooldown of at least 40 and is halved to 20, then halved again on later ticks.
    if (d2 > reach2 || z->cooldown != 0) {
        if (z->anim.extra != 0) {
            z->anim.extra = -1;
            // The rest of the lunge is its recovery; a bite's longer one stands.
            z->cooldown = static_cast<int16_t>(std::clamp(std::max<int32_t>(z->anim.weapon_counter, z->cooldown), -32768, 32767));
            z->anim.weapon_counter /= 2;
            // A counter of 1 is the bite tick, so a broken lunge must not come to rest there.
            if (z->anim.weapon_counter == 1) z->anim.weapon_counter = 0;
        }
        return;
    }
    VEC2 dir = calc_angle_xy(z->aim_angle, 1);
    // Being in reach at counter 30 turns the swing into a grip of 60 ticks. zombie_update checks
    // for a counter of 30 right after this call, so a grip also cancels the smash at items.
    if (z->anim.extra == 0 && z->anim.weapon_counter == 30) {
        z->anim.extra = 1;
        z->anim.weapon_counter = 60;
    }
    if (z->anim.extra <= 0) return;
    // Light targets are held: in contact they lose a tenth of their speed each tick, and a little
    // farther off they are drawn in, since dir points from zombie to target and is subtracted. A
    // mass of 10 or more is not moved.
    if (tg->mass < 10) {
        if (d2 <= r * r) {
            tg->vel.x *= 0.9f;
            tg->vel.y *= 0.9f;
        } else {
            tg->vel.x -= dir.x * session.grapple_strength * 0.05f;
            tg->vel.y -= dir.y * session.grapple_strength * 0.05f;
        }
    }
    human_grapple(tg);
    // The bite falls on the last tick of the grip, so the human has the whole countdown to break
    // free.
    if (z->anim.weapon_counter != 1 || d2 > reach2) return;
    if (tg->invincible_counter) {
        // An invincible target costs a wait that shrinks with aggression: 60 ticks at state 0,
        // none at state 3.
        z->cooldown = static_cast<int16_t>(std::trunc((1 - zombie_state(z) / 3.0f) * 60));
        return;
    }
    zombie_bite(z);
    // With no_hit set the bite is still played and still costs the cooldown, but does no damage.
    // Subtype 0 bleeds; other humans give a white spark.
    if (!tg->no_hit) {
        if (tg->subtypeid == 0) {
            bite_blood(tg);
            human_hit(tg, 1);
        } else {
            game_hit_spark(tg->pos.x, tg->pos.y + tg->pos.z, tg->vel.x, tg->vel.y, 1, 1, 1, 1, 4, 0);
            human_hit_ex(tg, 1, 0);
        }
    }
    z->cooldown = 60;
}

// The rattle of a banged door: keeps the tile's shake at its remaining life.
void door_shake_tile(PARTICLE *p, TILE **out) {
    *out = nullptr;
    MapSelection sel(p->hook_ref_w);
    // If the map could not be selected, the tile stays null and the caller skips it, rather than
    // reading the same coordinates on another map.
    if (map_selected() != p->hook_ref_w) return;
    *out = map_tile(p->info, p->hook_ref);
}

// Runs for either side of a linked door. The alert and the sound are made on both maps, the rattle
// just where the map is in view.
void thump_door_tile(TILE *t, int mapid, int tx, int ty) {
    if (!t) {
        error_log_context("src/zombies", "thump_door_tile", 924, 2989, "t");
        return;
    }
    MapSelection sel(mapid);
    float x = tx * 16 + 8.0f, y = ty * 16 + 8.0f;
    game_alert_here(x, y, 0.1f, 1);
    if (game_is_current_map_view()) {
        // shake_particle holds the particle id plus 1, so 0 can mean none.
        PARTICLE *p = t->shake_particle > 0 ? particle_get(t->shake_particle - 1) : nullptr;
        int32_t hook = particle_fn_register(particle_shake_door);
        // Particle slots are reused, so the stored id alone proves nothing. Hook, tile and map
        // must all match before the running rattle is restarted; otherwise a new particle is
        // taken.
        if (!p || p->update != hook || p->info != tx || p->hook_ref != ty || p->hook_ref_w != mapid) {
            p = game_particle(x, y, 0);
        }
        // When no particle is free, game_particle can hand back a dummy. Linking the tile to that
        // would leave a shake that no update ends.
        if (particle_is_active(p)) {
            p->ticks = 5;
            p->fade_out = 5;
            p->angle = frnd(0, 360);
            p->flipx = rnd5050();
            p->scale = 1;
            p->grow = 1.1f;
            p->spriteid = particles_base_id + 56;
            p->pos_x = x + frnd(-1, 1);
            p->pos_y = y + frnd(-1, 1);
            p->update = hook;
            p->draw = particle_fn_register(particle_default_alpha_draw);
            p->info = tx;
            p->hook_ref = ty;
            p->hook_ref_w = mapid;
            t->shake_particle = static_cast<int16_t>(p->id + 1);
            t->door_shake = 5;
        }
    }
    SYNTH_EFFECT_STATE *fx = thing_sound_thump(nullptr, 100);
    fx->freq = frnd(100, 150);
    fx->filt = frnd(0.5f, 5) * fx->freq;
    fx->q = frnd(0.5f, 0.9f);
    fx->priority = priority_255();
    fx->scale *= pos_vol(x, y);
}

// What the walk in zombie_bang_door carries along. best_d2 must start huge so the first thing in
// range is accepted.
struct FURNITURE {
    float x, y;        // the linked tile's centre
    THING *best;
    float best_d2;
};

int32_t door_furniture_check(THING *t, void *data) {
    FURNITURE *f = static_cast<FURNITURE *>(data);
    if (t->walkover || t->nocollide || t->typeid_ == THING_ZOMBIE || t->typeid_ == THING_PROJECTILE) return 0;
    float dx = t->pos.x - f->x, dy = t->pos.y - f->y, d2 = dx * dx + dy * dy;
    // Within 12 units of the tile centre, and the nearest wins.
    if (d2 <= 144 && d2 < f->best_d2) {
        f->best = t;
        f->best_d2 = d2;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- module state

int32_t zombie_no_zomb = 0;

void zombies_reset() {
    // Far enough in the past that the first sounds are not held back: at tick 0 the gap already
    // reads 1000.
    splash_tick = thump_tick = hit_tick = -1000;
    zombies_draw_reset();
    zombies_ai_reset();
}

// ---------------------------------------------------------------- making, looks and states

void zombie_set_activity_time(int32_t ticks) { game.mission.zombie_activity_time = ticks; }

int32_t zombie_randtype() {
    int32_t head = rnd(session.zombie_min_heads, session.zombie_max_heads);
    int32_t upper = rnd(session.zombie_min_bodies, session.zombie_max_bodies);
    int32_t legs = rnd(session.zombie_min_bodies, session.zombie_max_bodies);
    // One byte for each body part: head 2, upper 3 and legs 1 pack to 2 + 768 + 65536 = 66306. The
    // masks keep an out-of-range setting from spilling into the next part.
    return (head & 255) | (upper & 255) << 8 | (legs & 255) << 16;
}

int zombie_calc_state(int state) { return std::max(state, game.mission.zombie_aggro); }

// The mission's aggression is added on every call, then the sum is held to 0 to 3. With an
// aggression of 1, asking for 1 stores 2, so a caller passing the current state plus one raises it
// by two.
int zombie_set_state(THING *z, int state) {
    if (!z) return 0;
    int old = zombie_state(z);
    long want = static_cast<long>(state) + game.mission.zombie_aggro;
    int n = static_cast<int>(std::clamp<long>(want, 0, 3));
    z->zomb.state = static_cast<int8_t>(n);
    // A zombie already roused staggers when it gets angrier. One rising from 0 does not, so waking
    // up costs it no time.
    if (n > old && old != 0) {
        stun_at_least(z, rnd(15, 60));
        z->shudder = static_cast<int8_t>(-rnd(3, 6));
    }
    return n;
}

THING *zombie_new(float x, float y) {
    // The results differ on purpose: with zombies switched off the caller gets slot 0 from
    // thing_get_safe, while a reached limit or a full table gives null.
    if (zombie_no_zomb || game_debug_nozomb) return thing_get_safe(0);
    if (game_zombie_count() >= ZOMBIE_MAX) return nullptr;
    THING *z = thing_new(THING_ZOMBIE);
    if (!z) return nullptr;
    // Counted after the thing exists, so a failed attempt does not use up the limit.
    game_zombies_inc(1);
    z->pos.x = x;
    z->pos.y = y;
    z->zombietype = zombie_randtype();
    z->flip = static_cast<uint8_t>(rnd5050());
    z->turnframe = static_cast<uint8_t>(rnd5050());
    z->hitpoints = 5;
    z->mass = 3;
    z->thrown_margin = 4;
    z->flammability = 99;
    z->spreadability = 25;
    z->move_angle = frnd(0, 360);
    z->move_dir = {0, 0};
    calc_xy(z->move_angle, 1, &z->move_dir.x, &z->move_dir.y);
    // The first goal lies one unit ahead in the random direction; on arrival, THING_ACTION_ARRIVED
    // moves it on by a tile.
    z->destpos = {x + z->move_dir.x, y + z->move_dir.y};
    zombie_set_state(z, rnd(0, 1));
    z->activity_timer = zombie_activity_time();
    // While fade is nonzero, zombie_update does not let speed knock the zombie over.
    if (!game_is_current_map_view()) z->fade = 30;
    return z;
}

static void zombie_fall_down(THING *z) {
    // A zombie already down or carried is left alone, or repeated knocks would restart the fall
    // and its timer.
    if (!z || z->anim.state == ZOMBIE_FALLEN || z->anim.state == ZOMBIE_CARRIED) return;
    z->anim.state = ZOMBIE_FALLEN;
    z->anim.counter = 30;
    // Lies for 120 to 420 ticks in steps of 60. The counter of 30 above times the tilt and the hop
    // in zombie_update.
    z->cooldown = static_cast<int16_t>(rnd(0, 5) * 60 + 120);
}

static int is_on_stairs(THING *t) {
    if (!t) return 0;
    TILE *tile = map_coord_tile(t->pos.x, t->pos.y);
    return tile && tile->id == TILE_STAIRS;
}

void zombie_free(THING *z) { thing_free(z); }

PARTICLE *pos_particle(float x, float y) {
    PARTICLE *p = game_particle(x, y, 0);
    p->spriteid = particles_base_id + 1;
    p->ticks = 1;
    p->r = 1;
    p->g = p->b = 0;
    p->draw = particle_fn_register(particle_default_alpha_draw);
    return p;
}

// A quarter of the room's area plus 3: a room of 10 by 8 takes 23.
int zombie_max_for_room(int mapid) { return mapgen_room_w(mapid) * mapgen_room_h(mapid) / 4 + 3; }

// ---------------------------------------------------------------- the tick

// A walk callback
static int32_t zombie_smash_overlap(THING *other, void *data) {
    // Tests one item against the zombie's swing and gives 1 just when it struck. An item still
    // shuddering from an earlier blow is skipped, so it cannot be broken by every zombie in one
    // moment.
    THING *z = static_cast<THING *>(data);
    if (other == z || other->typeid_ != THING_ITEM || other->subtypeid == ITEM_WEAPON) return 0;
    if (other->no_hit || other->nocollide || other->unseen || other->invincible_counter || other->low_profile ||
        other->layer || other->shudder)
        return 0;
    // The blow lands 12 units ahead along the aim, not at the zombie's own position.
    VEC2 at = calc_angle_xy(z->aim_angle, 12);
    float hx = z->pos.x + at.x, hy = z->pos.y + at.y;
    float dx = std::fabs(other->pos.x - hx), dy = std::fabs(other->pos.y - hy);
    float ax = other->rad.x + 8, ay = other->rad.y + 8;
    // Items with a rad.y are tested as boxes widened by 8 on each side. With rad.y at 0 the
    // distance decides alone: a rad.x of 6 gives 14 * 14 + 8 * 8 = 260, or about 16 units.
    if (other->rad.y != 0 && (dx > ax || dy > ay)) return 0;
    if (dx * dx + dy * dy > ax * ax + ay * ay) return 0;
    game_hit_spark(other->pos.x, other->pos.y + other->pos.z, other->vel.x, other->vel.y, 1, 1, 1, 1, 4, 0);
    item_damage_ex(other, other->pos.x, other->pos.y, other->pos.z, 0, 0);
    other->shudder = 10;
    // The blow stuns the zombie too, which spaces out its attacks on furniture.
    stun_at_least(z, rnd(10, 60));
    z->shudder = -10;
    z->angle -= 5;
    return 1;
}

void zombie_bang_door(THING *z) {
    if (!z || zombie_state(z) < 1 || z->stun || z->cooldown) return;
    // Looks 8 units ahead, half a tile, in the direction of travel.
    float px = z->pos.x + z->move_dir.x * 8, py = z->pos.y + z->move_dir.y * 8;
    float s = zombie_state(z) / 3.0f;
    TILE *door = mapgen_get_if_closed_door(px, py);
    if (!door) return;
    // Most tries fail and cost 30 ticks. A zombie in state 1 gets through one time in six, one in
    // state 3 every second time.
    if (frnd(0, 2) > s) {
        z->cooldown = 30;
        stun_at_least(z, 15);
        return;
    }
    if (door->tile_cyoa || !mapgen_door_is_linked(door)) return;
    int tx = sat_i32(std::trunc(px / 16)), ty = sat_i32(std::trunc(py / 16));
    // The link is read before another map is selected, and the tile coordinates belong to this
    // map. Keep the two pairs apart below.
    int here = map_selected(), far_map = door->roomid, fx = door->destx, fy = door->desty;
    thump_door_tile(door, here, tx, ty);
    TILE *far_tile = nullptr;
    {
        // The selection lasts for this block. The braces matter, because the code after them needs
        // the zombie's own map selected again.
        MapSelection sel(far_map);
        if (map_selected() == far_map) far_tile = map_tile(fx, fy);
    }
    thump_door_tile(far_tile, far_map, fx, fy);
    // The pause after a bang is 15 to 75 ticks in state 3 and up to 115 in state 1, so angrier
    // zombies hammer faster.
    stun_at_least(z, sat_i32(std::trunc(frnd(0, 1) * (2 - s) * 60 + 15)));
    float r = frnd(0, 1);
    // An unblocked door holds through 2 counted bangs; furniture behind it raises this below.
    int hold = 2;
    {
        MapSelection sel(far_map);
        FURNITURE f{fx * 16 + 8.0f, fy * 16 + 8.0f, nullptr, 1e30f};
        if (map_selected() == far_map) foreach_active_thing_near_pos(f.x, f.y, door_furniture_check, &f);
        if (THING *t = f.best) {
            t->shudder = static_cast<int8_t>(rndsign() * 15);
            // The factor comes to 0.25 / (m + 1), so a mass of 4 gives a push of 0.05 and heavy
            // furniture hardly moves.
            float m = t->mass, k = (1 - m / (m + 1)) * 0.25f;
            float dx = px - t->pos.x, dy = py - t->pos.y, len = std::sqrt(dx * dx + dy * dy);
            if (len > 0) {
                t->vel.x += dx / len * k;
                t->vel.y += dy / len * k;
            }
            // The bracing thing adds its hitpoints and mass: 5 hitpoints and a mass of 3 give 10.
            // The cap of 20 means every door gives way in time.
            hold = std::min(20, sat_i32(std::trunc(static_cast<double>(t->hitpoints) + 2 + m)));
        }
    }
    // About one bang in five wears the door down. With a hold of 2, the third counted one exceeds
    // it and goes to mapgen_close_door with -1. The first half of the test keeps the count from
    // growing further.
    if (r < 0.2f) {
        if (door->hits > hold || ++door->hits > hold) {
            stun_at_least(z, 60);
            mapgen_close_door(tx, ty, -1);
        }
    }
}

// The door rattle's update
static int32_t particle_shake_door(PARTICLE *p) {
    TILE *t = nullptr;
    door_shake_tile(p, &t);
    if (t) {
        // Once the tile's state is no longer positive there is nothing to rattle, so the shake,
        // the link and the particle end together.
        if (t->state <= 0) {
            t->door_shake = 0;
            t->shake_particle = 0;
            p->ticks = 0;
        } else {
            // The tile's shake follows the particle's remaining life. On its last tick the link is
            // cleared, before the slot can pass to another particle.
            t->door_shake = static_cast<uint8_t>(std::clamp(p->ticks, 0, 255));
            if (p->ticks <= 1) t->shake_particle = 0;
        }
    }
    return particle_default_update(p);
}

namespace {

// Where a falling or thrown zombie meets the ground.
void ground_handling(THING *z) {
    // Height grows downwards: a positive vel.z is falling, and 2 is where a lying body touches the
    // ground. Anything higher up returns at once.
    if (z->pos.z < 2) return;
    z->pos.z = 2;
    if (z->vel.z > 0) {
        if (z->vel.z > 0.15f && onein(3)) {
            SYNTH_EFFECT_STATE *fx = zombie_sound(z);
            fx->priority = priority_255();
            fx->d *= 0.25f;
            fx->freq *= 2;
            fx->freq2 = fx->freq * 0.25f;
        }
        // A thrown zombie takes the blow and turns into a fallen one. Setting the counter to 0
        // skips the slow tilt and the hop of an ordinary fall, and extra takes the side from the
        // direction of flight.
        if (z->anim.state == ZOMBIE_CARRIED) {
            zombie_generic_hit(z, 0, 1.0f);
            z->anim.state = ZOMBIE_FALLEN;
            z->anim.counter = 0;
            z->anim.extra = static_cast<int8_t>(z->vel.x > 0 ? 1 : (z->vel.x < 0 ? -1 : 0));
            z->throwerid = 0;  // it has landed: the next tick must not throw it again
        } else {
            float vz = z->vel.z;
            if (is_pos_wet(z->pos.x, z->pos.y)) {
                // The splash and thump ticks are shared by all zombies, so a heap landing together
                // sounds once in five ticks. The second test copes with a tick count that has
                // started over.
                if (now() - splash_tick >= 5 || now() < splash_tick) {
                    splash_tick = now();
                    SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(z, 1000, 5, 300);
                    fx->q = 0.9f;
                    fx->a = 10;
                    fx->filt_high = 2000;
                    fx->priority = priority_255();
                    fx->scale *= 0.5f;
                    fx->d = vz * 50;
                }
                if (vz > 1) thing_splash_effect(z, 4);
            }
            if (now() - thump_tick >= 5 || now() < thump_tick) {
                thump_tick = now();
                SYNTH_EFFECT_STATE *fx = thing_sound_thump(z, 300);
                fx->filt = 250;
                fx->priority = priority_255();
                // Length follows the impact: falling at 2 gives a d of 100 and a third of the
                // pitch.
                fx->d = vz * 50;
                fx->pitch /= vz + 1;
                fx->q = 0.5f;
                fx->scale *= 0.5f;
            }
        }
    }
    // On stairs the body keeps nine tenths of its bounce and at least 0.5 of downward speed before
    // friction, so it tumbles on. Elsewhere it loses half of each bounce and comes to rest.
    if (is_on_stairs(z) && z->vel.y > 0) {
        z->vel.z *= -0.9f;
        z->vel.y = std::max(z->vel.y, 0.5f);
        z->vel.x *= z->friction * 0.99f;
        z->vel.y *= z->friction * 0.99f;
    } else {
        z->vel.z *= -0.5f;
        z->vel.x *= z->friction * 0.5f;
        z->vel.y *= z->friction * 0.5f;
    }
}

void zombie_die(THING *z) {
    SYNTH_EFFECT_STATE *fx = zombie_sound(z);
    fx->freq *= 2;
    fx->freq2 *= 0.5f;
    game_blood_spray(z, 5, 0);
    // Bones and guts add up to 6 whichever way the roll falls.
    int b = rnd(0, 3);
    zombie_slosh_out_some_bones_ex(z, b, 1);
    zombie_slosh_out_some_guts(z, 6 - b);
    // Counted before the event, so a script run by the death already sees this kill.
    ++game.mission_kills;
    game_thing_script_event_ex(z, nullptr, THING_EVENT_DIED, 1);
    if (z->id) thing_free(z);  // the event word may have freed it already
}

}  // namespace

void zombie_update(THING *z) {
    // A pause stops everything that follows, timers and death included. Otherwise one tick runs in
    // order: knock-down, timers, AI, body state, overlaps, wall damage, death.
    if (zombie_try_pickle(z)) return;
    if (z->pause) return;
    const float v2 = hvel2(z);
    // Liveliness from 0 to 1: movement counts fully from a speed of 0.1, then scales with
    // aggression, so a moving zombie in state 1 reaches a third. It drives the sway and the extra
    // splashes.
    const float f = std::clamp(v2 / 0.01f, 0.0f, 1.0f) * zombie_state(z) / 3.0f;
    // Taken before zombie_ai runs, so a zombie stunned when the tick began does not push off on
    // the tick its stun changes.
    const bool stunned_at_start = z->stun != 0;
    const float tilt = z->angle;
    z->rad.z = z->anim.state == ZOMBIE_FALLEN ? 12.0f : 16.0f;
    if (z->throwerid || z->anim.state == ZOMBIE_CARRIED) {
        z->anim.state = ZOMBIE_CARRIED;
    } else if (z->anim.state != ZOMBIE_FALLEN) {
        // The limit is on squared speed and rolled anew each tick: above a speed of 2 a zombie is
        // sure to fall, below about 0.7 it keeps its feet.
        if (v2 > frnd(0.5f, 4) && z->fade == 0) {
            zombie_fall_down(z);
            z->vel.x *= 0.25f;
            z->vel.y *= 0.25f;
        }
    }
    // Bleeding is checked every 16 ticks and gets likelier with damage: one in 7 at 4 hitpoints,
    // one in 4 at 1.
    if (z->hitpoints < 5 && (z->tick_count & 15) == 0 && onein(std::max(z->hitpoints, -1000) + 3)) game_blood_drop(z, 0);
    if (z->cooldown > 0) --z->cooldown;
    zombie_ai(z);
    VEC2 a{0, 0};
    if ((z->actioncmd & CMD_FLAG_MOVE) && !stunned_at_start) a = {z->move_dir.x * 0.1f, z->move_dir.y * 0.1f};
    if (z->anim.counter > 0) --z->anim.counter;
    if (z->anim.weapon_counter > 0) --z->anim.weapon_counter;
    // Adding the seed spreads the splashes of a crowd over different ticks. The sum is made
    // unsigned because it may wrap.
    int32_t s = static_cast<int32_t>(static_cast<uint32_t>(z->thingseed) + static_cast<uint32_t>(z->tick_count));
    // One splash every 64 ticks, plus one halfway between that depends on f: none at 0, since
    // onein(1) is certain, and three in four at 1.
    if ((s & 63) == 0 || (((s + 32) & 63) == 0 && !onein(sat_i32(std::trunc(f * 3 + 1)))))
        thing_splash_effect(z, 6);

    switch (z->anim.state) {
    case ZOMBIE_UPRIGHT: {
        if (!z->stun) {
            float w = std::sin(static_cast<float>(sat_i32(std::trunc(z->thingseed + 8.0f * z->tick_count * f)) % 360) * DEG);
            z->angle = 0.95f * (z->angle + frnd(0, 3 * f) * w);
            if (z->anim.weapon_counter == 5) {
                z->shudder = -5;
                if (rnd5050()) z->anim.flop = static_cast<uint8_t>(mrand());
            } else if (z->anim.weapon_counter & 1) {
                if (rnd5050()) z->anim.flop = static_cast<uint8_t>(mrand());
            }
            zombie_grab(z);
            // Must follow zombie_grab, which sets the counter to 60 when it gets hold of a human.
            // Items are struck when that did not happen.
            if (z->anim.weapon_counter == 30 && z->anim.extra == 0)
                foreach_active_thing_near_self(z, zombie_smash_overlap, z);
            if ((z->tick_count & 3) == 0 && onein(15)) z->anim.flop = static_cast<uint8_t>(rnd(0, 7));
            if ((z->actioncmd & CMD_FLAG_MOVE) && (z->move_dir.x != 0 || z->move_dir.y != 0)) {
                // Directions within 0.1 of zero keep the old facing, so a zombie walking nearly
                // straight does not flicker between frames.
                if (z->move_dir.y < -0.1f) z->turnframe = 1;
                else if (z->move_dir.y > 0.1f) z->turnframe = 0;
                if (z->move_dir.x < -0.1f) z->flip = 1;
                else if (z->move_dir.x > 0.1f) z->flip = 0;
                if (rnd5050()) z->legframe = static_cast<uint8_t>((z->legframe + 1) % 3);
            }
        } else {
            if (z->anim.weapon_counter != 0) {
                z->anim.extra = -1;
                // A stun breaks the lunge. Dropping the counter to 20 takes it below 30, where a
                // grip or a smash would begin.
                if (z->anim.weapon_counter >= 30) z->anim.weapon_counter = 20;
            }
            z->angle *= 0.99f;
        }
        zombie_bang_door(z);
        z->vel.x += a.x;
        z->vel.y += a.y;
        // Without ground underfoot an upright zombie falls. Otherwise it is kept at 0, and
        // friction applies just there, so bodies in the air keep their speed.
        if (z->pos.z < 0) {
            zombie_fall_down(z);
        } else {
            z->pos.z = 0;
            if (z->vel.z > 0) z->vel.z *= -0.5f;
            z->vel.x *= z->friction;
            z->vel.y *= z->friction;
        }
        break;
    }
    case ZOMBIE_GETTING_UP: {
        if (z->cooldown == 0) {
            // Rising is a shrinking tilt: 2.5% less each tick, with a lurch of up to 15 degrees
            // one time in five. Below 5 degrees it stands.
            if (onein(5)) z->angle = 0.975f * (z->angle + frnd(-1, 1) * 15);
            else z->angle *= 0.975f;
        }
        z->angle = std::clamp(z->angle, -90.0f, 90.0f);
        if (onein(10)) z->anim.flop = static_cast<uint8_t>(rnd(0, 255));
        if (onein(10)) z->legframe = static_cast<uint8_t>((z->legframe + rnd(1, 255)) % 3);
        // The tilt leans either way: both sides count.
        if (std::fabs(tilt) < 5) z->anim.state = ZOMBIE_UPRIGHT;
        // The resting height follows the tilt: 2 when lying at 90 degrees, 1 at 45, 0 upright.
        // This joins the ground level of ground_handling to that of a standing zombie.
        float h = 2 * std::fabs(tilt) / 90;
        if (z->pos.z >= h) {
            z->pos.z = h;
            if (z->vel.z > 0) z->vel.z *= -0.5f;
            z->vel.x *= z->friction;
            z->vel.y *= z->friction;
        }
        break;
    }
    case ZOMBIE_CARRIED: {
        THING *carrier = z->carrierid ? thing_get_active(z->carrierid) : nullptr;
        // Without a carrier it has been thrown and turns 3 degrees a tick up to 180; in someone's
        // arms it is held at 90.
        if (!carrier) {
            z->angle = std::clamp(z->angle + 3, 90.0f, 180.0f);
            z->turnframe = std::fabs(z->vel.x) < z->vel.y ? 1 : 0;
        } else {
            z->angle = 90;
            z->anim.extra = 0;
            z->flip = carrier->flip;
        }
        z->anim.weapon_counter = 0;
        // Refreshed on every tick in the air, so the count of 120 on the ground starts at the
        // landing.
        z->cooldown = 120;
        ground_handling(z);
        break;
    }
    case ZOMBIE_FALLEN:
    default: {
        if (onein(20)) z->anim.flop = static_cast<uint8_t>(rnd(0, 255));
        // Passed once in each fall begun by zombie_fall_down. It picks the side to fall to and
        // gives a small hop, unless the body is already dropping.
        if (z->anim.counter == 29) {
            z->anim.extra = static_cast<int8_t>(rndsign());
            if (z->vel.z <= 0.15f) z->vel.z = -2;
        }
        if (z->cooldown == 0) z->anim.state = ZOMBIE_GETTING_UP;
        else z->angle = z->anim.extra * flip_sign(z) * (1 - z->anim.counter / 30.0f) * 90;
        ground_handling(z);
        break;
    }
    }

    thing_update_map_position(z);
    // Cleared before the walk below, which finds the values for this tick; old ones would point at
    // enemies that have left.
    z->nearest_enemy_dist2 = 1000000000;
    z->overlap_id = 0;
    z->nearest_enemy_id = 0;
    foreach_active_thing_near_self(z, thing_handle_overlap, z);
    // Overlap handling can free this zombie, so nothing after it may touch the thing without this
    // test.
    if (!z->id) return;
    // A thrown zombie striking a wall. The strength of 0.25 truncates to a damage of 0, which
    // still costs a zombie that is not upright 1 hitpoint. The 15 ticks of invincibility keep one
    // wall from counting again and again.
    if (z->wall_hit && z->throwerid && !z->carrierid && !z->invincible_counter) {
        zombie_generic_hit(z, 1, 0.25f);
        z->invincible_counter = 15;
        z->vel.x *= 0.25f;
        z->vel.y *= 0.25f;
    }
    // zombie_generic_hit sets a pause, so a fatal blow freezes the zombie for a moment before it
    // dies.
    if (!z->pause && z->hitpoints < 1) zombie_die(z);
}

// ---------------------------------------------------------------- hits

int zombie_hit(THING *z, int damage) {
    int count = std::clamp(sat_i32(std::trunc(damage * 1.5)), 0, 8);
    if (!z || z->typeid_ != THING_ZOMBIE || z->invincible_counter) return 0;
    game_blood_spray(z, count, 0);
    int hp = z->hitpoints;
    // Limits damage to what is left: at 5 hitpoints, 9 becomes 5 and -2 becomes 0, so negative
    // damage does not heal a living zombie.
    int v = std::min(std::max(std::min(hp, 0), damage), std::max(hp, 0));
    int n = std::min(rnd(1, v), static_cast<int>(PARTICLE_MAX));  // more would only make dummies
    if (rnd(0, 10) < v) {
        for (int i = 0; i < n; ++i) {
            PARTICLE *p = game_particle(z->pos.x, z->pos.y + 8, 0);
            p->pos_z = z->pos.z - 8;
            p->spriteid = particles_base_id + 45;
            p->global_colour = 1;
            p->ticks = 90;
            p->vel_x = z->vel.x * 0.5f + frnd(-1, 1) * 0.5f;
            p->vel_y = z->vel.y * 0.5f + frnd(-1, 1) * 0.5f;
            p->vel_z = -frnd(0, 3);
            p->rotate = frnd(-10, 10);
            p->flipx = rnd5050();
            p->state = 2;
            p->draw = particle_fn_register(game_particle_draw_3d);
            p->update = particle_fn_register(guts_bits_update);
        }
    }
    // Hitpoints and damage come from scripts: work wide and saturate.
    int64_t taken = v;
    if (z->anim.state == ZOMBIE_UPRIGHT) {
        // The jolt is -30 degrees for 1 damage and stops at -45 from 2 upwards.
        z->angle = v < 0 ? 0.0f : std::max(-45.0f, -15.0f * (static_cast<float>(v) + 1));
    } else {
        // A zombie that is down, carried or rising suffers more: 2 damage takes 5 hitpoints, and
        // even 0 takes 1.
        taken = 2 * taken + 1;
    }
    z->hitpoints = static_cast<int32_t>(std::clamp<int64_t>(hp - taken, INT32_MIN, INT32_MAX));
    zombie_set_state(z, zombie_state(z) + 1);
    z->activity_timer = zombie_activity_time();
    z->shudder = 10;
    // Written directly, so it replaces any stun zombie_set_state has just given. It lies between 5
    // and 30 whatever the damage.
    z->stun = static_cast<int16_t>(std::clamp(rnd(0, static_cast<int>(std::clamp<int64_t>(10 * taken, -1000, 1000))), 5, 30));
    return 1;
}

static void zombie_generic_hit(THING *z, int thump, float strength) {
    if (!z) return;
    // The strength is cut to a whole number for damage but used in full for the spark. The pause,
    // shudder and effects follow even if an invincible zombie refused the hit.
    zombie_hit(z, sat_i32(std::trunc(strength)));
    z->pause = 5;
    z->shudder = -10;
    game_hit_spark(z->pos.x, z->pos.y + z->pos.z, z->vel.x * 0.5f, z->vel.y * 0.5f, 1, 0.1f, 0.01f, strength, 4, 0);
    if (thump) {
        zombie_hit_thump(z);
    } else if (hit_tick != now()) {
        hit_tick = now();
        SYNTH_EFFECT_STATE *fx = thing_sound_shred(z, 2, 500);
        fx->freq *= 0.5f;
    }
}

// ---------------------------------------------------------------- actions

int32_t zombie_action(THING *z, int32_t code, int32_t arg) {
    switch (code) {
    case THING_ACTION_TICK:
        if (!z) {
            error_log_context("src/zombies", "zombie_action", 2484, 2989, "self");
            return 1;
        }
        zombie_update(z);
        return 1;
    case THING_ACTION_PUSHED: {
        THING *o = thing_get_active(arg);
        // For a thrown zombie that runs into something. Both must be open to harm, or one flight
        // would strike the same pair on several ticks.
        if (!z || !o || !z->throwerid || z->carrierid || z->invincible_counter || o->invincible_counter) return 0;
        // The heavier the zombie, the more it passes on: a mass of 3 against 1 gives the other
        // 0.75 of its velocity and keeps 0.75. Two things without mass use a half.
        float sum = z->mass + o->mass, f = sum > 0 ? z->mass / sum : 0.5f;
        o->vel.x += z->vel.x * f;
        o->vel.y += z->vel.y * f;
        z->vel.x -= z->vel.x * (1 - f);
        z->vel.y -= z->vel.y * (1 - f);
        zombie_hit(z, 0);
        z->pause = 5;
        z->shudder = -10;
        game_hit_spark((z->pos.x + o->pos.x) * 0.5f, (z->pos.y + o->pos.y) * 0.5f, z->vel.x, z->vel.y, 1, 1, 1, 1, 4, 0);
        zombie_hit_thump(z);
        z->invincible_counter = 15;
        // Sent last, after this zombie has taken its own harm and become invincible, so the
        // other's reaction cannot hurt it again.
        thing_action_ex(o, THING_ACTION_THROWN_HIT, z->id);
        return 1;
    }
    case THING_ACTION_PUSH: {
        THING *o = thing_get_active(arg);
        if (!z || !o) return 0;
        int st = zombie_state(z);
        bool may_rise = false;
        if (o->typeid_ == THING_ZOMBIE) {
            // Rage spreads by touch: a zombie in state 3 can rouse a calmer one, and a human can
            // rouse one in state 0 or 1. Items are left to the AI.
            may_rise = zombie_state(o) == 3 && st <= 2;
        } else if (o->typeid_ == THING_ITEM) {
            zombie_ai_item_bump(z, o);
            return 0;
        } else if (o->typeid_ == THING_HUMAN) {
            may_rise = st <= 1;
        }
        if (!may_rise) return 0;
        // Daylight damps this: a scale of 0 makes the rise certain, 1 makes it one in 11. The
        // result is 1 even when the roll fails.
        if (game.mission.zombie_alertscale != 0 && onein(sat_i32(std::trunc(game_daylight_scale() * 10 + 1))))
            zombie_set_state(z, st + 1);
        return 1;
    }
    case THING_ACTION_ARRIVED:
        if (!z) return 0;
        z->targetpos = {0, 0};
        // A goal of (0, 0) means none, so a random tile is chosen, kept one tile off the map's
        // edge. Otherwise the zombie walks on a tile the same way.
        if (z->destpos.x == 0 && z->destpos.y == 0) {
            z->destpos = {frnd(1, static_cast<float>(map_tiles_w() - 2)) * 16, frnd(1, static_cast<float>(map_tiles_h() - 2)) * 16};
        } else {
            z->destpos.x += z->move_dir.x * 16;
            z->destpos.y += z->move_dir.y * 16;
        }
        zombie_sound(z);
        return 0;
    case THING_ACTION_THROWN_HIT: {
        THING *o = thing_get_active(arg);
        if (!z || z->invincible_counter) return 0;
        float m = o ? o->mass : 0;
        // The roll of 1 to 5 is scaled by half the thrown mass, held between 0.25 and 1: a 5 from
        // a mass of 1 gives 2. If the thrown thing is gone its mass counts as 0, and a 5 gives 1.
        int dmg = std::clamp(sat_i32(std::trunc(rnd(1, 5) * std::clamp(m * 0.5f, 0.25f, 1.0f))), 0, 5);
        if (!zombie_hit(z, dmg)) return 0;
        zombie_fall_down(z);
        // Set after the hit, since zombie_hit refuses an invincible zombie. It covers the 30 ticks
        // of the fall.
        z->invincible_counter = 30;
        z->vel.x *= 0.25f;
        z->vel.y *= 0.25f;
        return 1;
    }
    case 15: return 1;
    default: return 0;
    }
}
