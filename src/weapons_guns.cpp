// Guns, bullets and blasts: the shoot function of guns, the bullets a shot
// makes, their flight with hits and wall hits, and the blasts scripts make.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/game_fx.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/weapons.h"

namespace {

constexpr int8_t PRIORITY_FIRST_TO_GO = -1;  // 255 as a signed byte
constexpr int32_t SOUND_GAP = 5;             // engine ticks between two wall sounds of a kind
// Held far outside the tick range and tested by name in sound_due, so the first sound after a
// reset is due whatever the tick. The stamps are 64 bits wide, so subtracting one from the tick
// count cannot overflow.
constexpr int64_t NEVER = INT32_MIN;

// zov_ticks of the last shred and ricochet sounds: however many bullets
// strike on one tick, each kind sounds once in five ticks.
int64_t last_shred = NEVER, last_ricochet = NEVER;

// Asking also claims: a true answer writes the stamp, so the caller must play the sound then. With
// a stamp of 100, ticks 100 to 104 are refused and 105 is due. A tick count that has run backwards
// below the stamp counts as due, or the sound would stay silent until the clock caught up.
bool sound_due(int64_t *stamp) {
    const int64_t now = zov_ticks.load(std::memory_order_relaxed);
    if (*stamp != NEVER && now - *stamp < SOUND_GAP && now >= *stamp) return false;
    *stamp = now;
    return true;
}

float flip_sign(const THING *t) { return t->flip ? 1.0f : -1.0f; }

// Each call adds 0.15 of the remaining turn, so a difference of 40 moves the gun by 6 and leaves
// 34. A live target wins over the lock angle; with neither, both angles stay as they are. When
// anything moves, swing_angle and aim_angle end equal, and fire() starts from swing_angle.
void aim_ease(THING *h, bool toward_lock) {
    THING *target = h->targetid ? thing_get_active(h->targetid) : nullptr;
    if (target) {
        const float to = calc_angle_to_point(target->pos.x - h->pos.x, target->pos.y - h->pos.y);
        h->swing_angle += 0.15f * calc_angle_to(h->swing_angle, to);
        h->aim_angle = h->swing_angle;
    } else if (toward_lock) {
        h->aim_angle += 0.15f * calc_angle_to(h->aim_angle, h->lock_angle);
        h->swing_angle = h->aim_angle;
    }
}

// Sets the common envelope and filter first, then lets the weapon's variant overwrite parts of it,
// so the order of the two halves matters. Values other than 0 and 2 share the last branch.
void cock_sound(THING *h, const WEAPON_INFO *w) {
    SYNTH_EFFECT_STATE *fx = thing_effect(h, cock_effect);
    fx->a = 5.0f;
    fx->d = 25.0f;
    fx->filt = 2000.0f;
    fx->filt_high = 2000.0f;
    fx->q = 0.75f;
    fx->priority = PRIORITY_FIRST_TO_GO;
    if (w->cock_sound == 0) {
        fx->freq = 1000.0f;
    } else if (w->cock_sound == 2) {
        fx->i = 10;
        fx->freq = 350.0f;
        fx->a = 30.0f;
        fx->d = 50.0f;
        fx->q = 0.65f;
    } else {
        fx->i = 3;
        fx->freq = 750.0f;
    }
}

// Needs b above zero, because the filter and the frequency are divided by it; fire() checks that.
// A b of 2 gives r 500, q 0.68, filt 2500, half the frequency and d 200, so a bigger boom is
// lower, duller and longer.
void bang(THING *h, float b) {
    SYNTH_EFFECT_STATE *fx = thing_sound_thump_ex(h, 250.0f, 1);
    fx->j = 4;
    fx->a = 2.0f;
    fx->s = 0.1f;
    fx->r = std::clamp(250.0f * b, 250.0f, 750.0f);
    // Climbs from 0.5 near b = 0 towards 0.95 without reaching it, so no script value can push q
    // past that.
    fx->q = 0.5f + 0.45f * (1.0f - 3.0f / (b + 3.0f));
    fx->priority = 0;
    fx->filt = 5000.0f / b;
    fx->freq /= b;
    fx->d = 100.0f + 50.0f * b;
}

// The muzzle flash point: from the muzzle base along the barrel, as the
// drawing pen turns it, at scale 1 whatever the pen held.
VEC2 flash_point(THING *h, const WEAPON_INFO *w, float aim) {
    SPRITE *spr = sprite_get(w->spriteid);
    const float len = 19.0f - static_cast<float>(spr->trim_y);
    const VEC2 u = calc_angle_xy(aim, 1.0f);
    const float mx = h->pos.x + u.x * len * w->gun_muzzle_scale, my = h->pos.y + u.y * len * w->gun_muzzle_scale;
    const float flip = flip_sign(h);
    // The turtle is a shared global. It is copied here and put back before returning, so working
    // out a point in mid-tick leaves no trace in whatever drawing uses the pen next.
    const TURTLE saved = turtle;
    turtle_set_scale(1.0, 1.0);
    // The sideways shift and the muzzle height below both take the flip sign, so the point mirrors
    // with the shooter. The vertical shift does not.
    turtle_set_pos_unscaled(mx + flip * w->melee_shift.x, my - w->melee_shift.y - h->data.weapon_state.off.y);
    turtle_set_angle(aim);
    turtle_trans(static_cast<double>(w->gun_muzzle_height) * flip, 0.0);
    const VEC2 f = {static_cast<float>(turtle.x), static_cast<float>(turtle.y)};
    turtle = saved;
    return f;
}

// The number of particles grows with the square of b: a b of 1 makes 4, two flashes and two
// sparks, and a b of 2 makes 16. A b of 0 makes none.
void muzzle_flash(THING *h, const WEAPON_INFO *w, VEC2 at, float aim, float b) {
    // The ring holds PARTICLE_MAX: a louder gun from a script gains nothing past it.
    const float wanted = 4.0f * b * b;
    // The comparison is false for a NaN as well, which therefore gives 0. sat_i32 comes before the
    // min so a huge product is brought into int range first.
    const int32_t count = wanted > 0.0f ? std::min(sat_i32(std::ceil(wanted)), static_cast<int32_t>(PARTICLE_MAX)) : 0;
    const int32_t spark_hook = particle_fn_register(gun_particle);
    float col[3];
    weapon_bullet_colour(col, w->laser_type, h->thingseed);
    for (int32_t i = 0; i < count; ++i) {
        const float r = frnd(0.0f, 1.0f);
        // The bracket runs from -1 to 1, so a particle leaves at most 5 * spread_factor degrees
        // off the aim. An r of 0.5 gives -2.5 degrees at a factor of 1.
        const VEC2 u = calc_angle_xy(aim + 5.0f * (2.0f * r * r - 1.0f) * w->spread_factor, 1.0f);
        PARTICLE *p = game_particle(at.x, at.y, 1);
        p->r = col[0], p->g = col[1], p->b = col[2];
        // The first two particles are the flash itself, short-lived and slow, with scales of b / 2
        // and (b + 1) / 2. The rest are sparks that gun_particle slows at random.
        if (i < 2) {
            p->spriteid = particles_base_id + 4;
            p->ticks = 4;
            p->fade_out = 4.0f;
            p->scale = (static_cast<float>(i) + b) / 2.0f;
            p->grow = 0.75f;
            p->vel_x = u.x / 2.0f;
            p->vel_y = u.y / 2.0f;
            p->angle = frnd(0.0f, 360.0f);
        } else {
            p->spriteid = particles_base_id + 1;
            const float speed = frnd(0.5f, 5.0f);
            p->vel_x = u.x * speed + frnd(-0.2f, 0.2f);
            p->vel_y = u.y * speed + frnd(-0.2f, 0.2f);
            p->update = spark_hook;
            p->grow = 0.925f;
            p->ticks = rnd(10, 30);
            p->fade_out = static_cast<float>(p->ticks) / 2.0f;
        }
        // The shooter's own velocity is added last, so the flash keeps up with someone who fires
        // while running.
        p->vel_x += h->vel.x;
        p->vel_y += h->vel.y;
    }
}

// One shot from start to end. The order matters: the aim error is settled first, then the ammo and
// flip are updated, and the flash point is taken after the flip because it depends on which way
// the shooter faces.
void fire(THING *h, const WEAPON_INFO *w, int32_t id) {
    // Aim error factor: 1 at a shooting stat of 0, 0.5 at 3, and 0 from 6 upwards, where the max
    // keeps it from turning negative.
    const float s = std::max(0.0f, 1.0f - static_cast<float>(human_effective_stat(h, STAT_SHOOTING)) / 6.0f);
    const float aim = h->swing_angle + frnd(-1.0f, 1.0f) * s * w->skill_angle_range;
    // The error is written back to all three angles, so the gun is seen pointing where the shot
    // went and the next shot starts from there until aim_ease pulls it back.
    h->swing_angle = h->aim_angle = h->lock_angle = aim;
    human_use_an_ammo(h);
    human_try_flip(h);
    h->shudder = -5;  // 251
    const float b = w->boom_factor;
    if (w->laser_type == 0 && b > 0.0f) bang(h, b);
    const VEC2 f = flash_point(h, w, aim);
    muzzle_flash(h, w, f, aim, b);
    const VEC2 u = calc_angle_xy(aim, 1.0f);
    // The bullets start on the barrel's line but moved back by the distance from shooter to flash,
    // about level with the body. Starting at the flash itself would skip whatever stands closer
    // than the muzzle.
    const float back = magnitude(vecxy(f.x - h->pos.x, f.y - h->pos.y));
    // A b of 0 still shakes by 0.5, a b of 1 by 1 and a b of 2 by 2.5, each scaled by the
    // shooter's volume.
    game_rumble_camera(thing_vol(h) * (0.5f * b * b + 0.5f), 0.8f);
    weapon_shoot(h, id, f.x - u.x * back, f.y - u.y * back, aim);
}

}  // namespace

void weapons_guns_reset() { last_shred = last_ricochet = NEVER; }

// ---------------------------------------------------------------- guns

int32_t shoot_anim(THING *h) {
    // Drives a gun from the shooter's weapon_counter and cooldown, which decide what happens:
    // counter 15 fires, counter 14 sets the kick and reports ammo, a quarter of the cooldown drops
    // shells. The counter is read here and not changed. The result is 1 while the gun is being
    // handled and 0 when this call did nothing with it.
    if (!h) return 0;
    const int ranged = human_is_using_ranged(h);
    if (human_is_use_filtered(h, USE_FLAG_SHOOT)) return 0;
    const int32_t id = human_weapon(h);
    const WEAPON_INFO *w = weapon_info(id);
    const int32_t ct = sat_i32(human_cooldown_time(h));
    THING_WEAPON_STATE &ws = h->data.weapon_state;
    const int32_t wc = h->anim.weapon_counter, cd = h->cooldown;
    if (cd == 0 && h->anim.state == 1) h->anim.state = 0;
    // hint remembers that a gun was in use. When the ranged stance ends, a running cooldown or
    // counter is still played out; once both are zero the hint is cleared and one fresh cooldown
    // is started, after which calls return 0.
    if (ranged) {
        ws.hint = 1;
    } else if (cd || wc) {
        if (!ws.hint) return 0;
    } else {
        if (ws.hint) {
            ws.hint = 0;
            h->cooldown = h->cooldown_set = static_cast<int16_t>(std::clamp<int32_t>(ct, INT16_MIN, INT16_MAX));
        }
        return 0;
    }

    int32_t shells = 1;
    // A revolver keeps its cases until the cylinder is through: with 6 chambers, an ammo count of
    // 12, 6 or 0 drops six shells and a count of 7 drops none. A shell_count on the weapon
    // overrides this.
    if (w->revolver) shells = human_ammo_count(h) % w->revolver == 0 ? w->revolver : 0;
    if (w->shell_count) shells = w->shell_count;

    const float b = w->boom_factor;
    if (wc == 14) {
        // The kick pulls the gun back by 8b / (b + 1): 4 for a b of 1, 6 for 3, and less than 8
        // for any positive b. The test avoids dividing by zero at b = -1. Later ticks shrink it by
        // a fifth each.
        ws.reach = b + 1.0f != 0.0f ? -8.0f * b / (b + 1.0f) : 0.0f;
        human_report_ammo(h);
    } else {
        ws.reach *= 0.8f;
    }
    bool eject_now = false;
    // An auto-ejecting gun throws its shells in the same call as the shot. At other counter values
    // shells is zeroed, which also turns off the cocking motion and the quarter-cooldown drop
    // below.
    if (w->auto_eject) {
        if (wc == 15) eject_now = true;
        else shells = 0;
    }
    // The sine argument runs from 0 at a cooldown of 5 to 360 at 15, one full wave, so the gun
    // moves both ways and ends at rest. It overwrites what is left of the kick.
    if (shells && cd >= 5 && cd <= 15 && w->laser_type == 0) ws.reach = b * sine_lookup(36.0 * (cd - 5));
    // The division is whole: a cooldown time of 30 drops shells when the cooldown reads 7.
    if (h->anim.state != 1 && (cd == ct / 4 || eject_now)) {
        if (ct > 15 && !w->auto_eject && shells && w->laser_type == 0) cock_sound(h, w);
        for (int32_t i = 0; i < shells; ++i) human_drop_shell(h);
    }

    h->aiming_mode = -1;
    // Aim is eased in the last 20 ticks of the cooldown. While attack is held the lock angle is
    // ignored and just a target can pull the gun. Firing comes after this, so the shot uses the
    // eased angle.
    if (h->cooldown <= 20) {
        aim_ease(h, !(h->actioncmd & CMD_FLAG_ATTACK));
        if (wc == 0) human_try_flip(h);
    }
    if (wc == 15) fire(h, w, id);
    return 1;
}

// The shooter may be null: then nothing is alerted, the source id is 0 and the bullets keep the
// selected map from weapon_new_bullet. The result is 1 when the loop completes, otherwise the
// number of bullets made before the table filled.
int weapon_shoot(THING *shooter, int32_t id, float x, float y, float angle) {
    const WEAPON_INFO *w = weapon_info(id);
    if (shooter) {
        const float z = game.mission.zombie_alertscale, loud = z * w->boom_factor + 3.0f;
        // Loudness is 1 - 3 / (z * boom + 3): a product of 3 gives 0.5, a product of 0 gives
        // silence, and larger ones approach 1.
        game_alert_here(shooter->pos.x, shooter->pos.y, loud != 0.0f ? 1.0f - 3.0f / loud : 0.0f, sat_i32(z));
    }
    assert_msg_ = "bullet->typeid";
    for (int32_t i = 0; i < w->projectiles; ++i) {
        THING *b = weapon_new_bullet();
        if (!b) return i;  // the table ran full: the bullets made so far fly
        const float c = frnd(0.0f, 1.0f);
        // Cubing c crowds the shots around the aim: a c of 0.5 strays 0.625 degrees at a
        // spread_factor of 1, and the limit is 5.
        const float a = angle + rndsign() * c * c * c * w->spread_factor * 5.0f;
        b->angle = a;
        b->anim.counter = 30;
        b->layer = 1;
        b->pos.x = x;
        b->pos.y = y;
        b->shooterid = shooter ? shooter->id : 0;
        // bullet_handle_overlap skips the thing with this id, which keeps a bullet from striking
        // its own shooter.
        b->hitcheck.source_id = b->shooterid;
        if (shooter) b->mapid = shooter->mapid;
        b->thingseed = static_cast<int16_t>(mrand());
        // The bullet carries its laser_type here because trail() and wall_hit() need it for the
        // colour, long after the shooter may have changed weapons.
        b->anim.substate = static_cast<uint8_t>(w->laser_type);
        b->hitcheck.rad = w->bullet_radius;
        b->hitcheck.power = w->shot_power;
        b->hitcheck.power_max = 5.0f;
        b->hitcheck.knockback = w->shot_knockback;
        b->hitcheck.shoot_thru = w->shoot_thru;
        b->spriteid = static_cast<int16_t>(particles_base_id + 54);
        // Ricochet odds read by wall_hit: one wall strike in five bounces.
        b->anim.extra = 5;
        // Ten units a tick over the 30 ticks of anim.counter give a range of 300 units.
        const VEC2 v = calc_angle_xy(a, 10.0f);
        b->vel.x = v.x;
        b->vel.y = v.y;
    }
    return 1;
}

// ---------------------------------------------------------------- bullets and blasts

THING *weapon_new_bullet() {
    // Fills in a bullet that can fly as it stands, straight up at 10 units a tick. weapon_shoot
    // overwrites most of this; other callers need change just what differs. A full table gives
    // null.
    THING *t = thing_new(THING_PROJECTILE);
    if (!t) return nullptr;
    t->mapid = static_cast<uint8_t>(map_selected());
    t->layer = 1;
    t->anim.counter = 30;
    t->thingseed = static_cast<int16_t>(mrand());
    t->vel.y = -10.0f;
    t->angle = 0.0f;
    t->hitcheck.rad = 3.0f;
    t->hitcheck.power = 1.0f;
    t->hitcheck.power_max = 5.0f;
    t->hitcheck.knockback = 1.0f;
    t->hitcheck.shoot_thru = 0.0f;
    t->anim.extra = 5;
    t->noshadow = 1;
    t->spriteid = static_cast<int16_t>(particles_base_id + 2);
    t->clr = THING_RGBA{0.0f, 0.0f, 0.0f, 0.0f};
    return t;
}

// The tile when it stops bullets.
static TILE *bullet_pos_solid(float x, float y) {
    if (!is_pos_solid(x, y)) return nullptr;
    TILE *t = map_coord_tile(x, y);
    return t && t->id != TILE_BLOCK_FLOOR ? t : nullptr;
}

// Records and deals no damage: it keeps the nearest thing in closest_id and counts hits, and
// do_bullet_check applies the hit after the walk. Striking here would depend on the order in which
// things are visited.
static int32_t bullet_handle_overlap(THING *other, void *data) {
    THING *b = static_cast<THING *>(data);
    assert_msg_ = "other->id";
    if (!other || !b || other == b) return 0;
    THING_HITCHECK &hc = b->hitcheck;
    if (other->typeid_ == THING_PROJECTILE || other->id == hc.source_id || other->carrierid) return 0;
    if (other->no_hit || other->low_profile || other->layer || other->typeid_ > THING_ITEM) return 0;
    if (other->typeid_ == THING_ITEM && other->subtypeid == ITEM_PICKUP) return 0;
    // Humans are passed over whatever the bullet's source, and so is anything without hitpoints
    // left.
    if (other->typeid_ == THING_HUMAN || other->hitpoints <= 0) return 0;
    float r = b->rad.x;
    if (other->typeid_ == THING_ZOMBIE) r *= 2.0f;
    else if (other->typeid_ == THING_ITEM && hc.mode == 0.0f) r = 0.0f;
    if (!is_pos_overlap_item(hc.pos.x, hc.pos.y, r, other)) return 0;
    hc.lasthit_id = other->id;
    const float dx = other->pos.x - hc.pos.x, dy = other->pos.y - hc.pos.y, d2 = dx * dx + dy * dy;
    if (d2 < static_cast<float>(hc.closest_dist)) {
        // The squared distance is stored whole, so 10.7 is kept as 10 and a later thing at 10.2
        // does not replace it.
        hc.closest_dist = sat_i32(d2);
        hc.closest_id = other->id;
    }
    ++hc.hit_count;
    return 0;
}

// Unlike a bullet, a blast hits each thing as it is met, humans included, so one blast can strike
// many. The event scripts run before the damage.
int32_t blast_handle_overlap(THING *other, void *data) {
    THING *b = static_cast<THING *>(data);
    if (!other) {
        error_log_context("src/weapons", "blast_handle_overlap", __LINE__, ERR_CODE_SURVIVED, "other");
        return 0;
    }
    if (!b || other == b) return 0;
    THING_HITCHECK &hc = b->hitcheck;
    if (other->typeid_ == THING_PROJECTILE || other->id == hc.source_id || other->layer || other->typeid_ > THING_ITEM)
        return 0;
    if (other->typeid_ == THING_ITEM && other->subtypeid == ITEM_WEAPON) return 0;
    if (other->typeid_ != THING_HUMAN && other->hitpoints <= 0) return 0;
    float r = hc.rad;
    if (other->typeid_ == THING_ITEM && hc.blast > 0) r *= 0.5f;
    if (!is_pos_overlap_item(hc.pos.x, hc.pos.y, r, other)) return 0;
    b->overlap_id = other->id;
    game_thing_script_event(b, other, THING_EVENT_OVERLAP);
    game_thing_script_event(other, b, THING_EVENT_WAS_BLASTED);
    // The scripts may have freed either of them.
    if (!b->id || !other->id || other->no_hit) return 0;
    hc.lasthit_id = hc.closest_id = other->id;
    human_hit_check_apply_ex(b, hc.hurts_humans);
    ++hc.hit_count;
    return 0;
}

// A 1 means the bullet flies on and may be drawn. A 0 means stop here: the bullet has been freed,
// or it is a blast, which stays until its counter runs out.
int do_bullet_check(THING *p) {
    if (!p) return 0;
    THING_HITCHECK &hc = p->hitcheck;
    hc.closest_id = 0;
    hc.closest_dist = 1000000000;
    // A position of exactly (0, 0) counts as unset and leaves the hit position given earlier in
    // place.
    if (p->pos.x != 0.0f || p->pos.y != 0.0f) hc.pos = THING_XY{p->pos.x, p->pos.y};
    const VEC2 dir = normalize(vecxy(p->vel.x, p->vel.y));
    hc.dir = THING_XY{dir.x, dir.y};
    hc.hit_count = 0;
    if (hc.blast) {
        hc.hurts_humans = hc.blast > 0 ? 1 : 0;
        foreach_active_thing_around_pos(hc.pos.x, hc.pos.y, 1.0f, blast_handle_overlap, p);
        return 0;
    }
    foreach_active_thing_near_pos(hc.pos.x, hc.pos.y, bullet_handle_overlap, p);
    if (hc.hit_count == 0) return 1;
    if (!hc.closest_id) hc.closest_id = hc.lasthit_id;
    assert_msg_ = "check->closest_id";
    THING *victim = thing_get_active(hc.closest_id);
    human_hit_check_apply(p);
    // Just a kill lets a bullet go on. With a shoot_thru of 0.4, a shooting stat of 3 and a scale
    // of 1, the factor is 1.5 and the chance 0.6. Any other hit ends the bullet below.
    if (victim && victim->hitpoints <= 0) {
        float f = 1.0f;
        THING *shooter = thing_get_active(hc.source_id);
        if (shooter && shooter->typeid_ == THING_HUMAN)
            f = 1.0f + static_cast<float>(human_effective_stat(shooter, STAT_SHOOTING)) / 6.0f *
                           weapon_info(human_weapon(shooter))->skill_shoot_thru_scale;
        if (frnd(0.0f, 1.0f) < f * hc.shoot_thru) return 1;
    }
    // Applying the hit can already have freed the bullet, which leaves its id at 0; the test
    // prevents a second free.
    if (p->id) thing_free(p);
    return 0;
}

namespace {

// anim.info picks the look: 0 leaves a streak fading over 5 ticks, other values show the sprite
// for one tick, and negative ones also cast no light.
void trail(THING *p) {
    float col[3];
    weapon_bullet_colour(col, p->anim.substate, p->thingseed);
    const int32_t hook = particle_fn_register(bullet_particle);
    const float x = p->pos.x, y = p->pos.y + p->pos.z;
    if (p->anim.info == 0) {
        PARTICLE *q = game_particle(x, y, 1);
        q->vel_x = p->vel.x / 2.0f;
        q->vel_y = p->vel.y / 2.0f;
        q->ticks = 5;
        q->fade_out = 5.0f;
        q->fade_in = 3.0f;
        q->spriteid = p->spriteid;
        q->r = col[0], q->g = col[1], q->b = col[2];
        q->growx = 0.75f;
        q->angle = p->angle;
        q->scale = 1.0f + p->data.weapon_state.scale;
        q->flipx = p->flip;
        q->target_id = p->id;
        q->update = hook;
    } else {
        PARTICLE *q = game_particle(x, y, 0);
        q->ticks = 1;
        q->spriteid = p->spriteid;
        q->angle = p->angle;
        q->flipx = p->flip;
        q->target_id = p->id;
        q->update = hook;
        if (p->anim.info < 0) return;
    }
    map_add_dynamic_light(p->pos.x, p->pos.y, col[0], col[1], col[2], 50.0f);
}

// The engine sprite of the topmost layer of the tile that shows one.
int32_t wall_sprite(const TILE *t) {
    // Sprite numbers in tile layers are offsets from the map's tile set, so its base is added. The
    // search goes from the top layer down and gives 0 when no layer shows a sprite.
    const int32_t base = curmap && curmap->tile_base ? sprite_get_id(curmap->tile_base) : 0;
    for (int l = LAYER_COUNT - 1; l >= 0; --l)
        if (t->layers[l].spriteid) return base + t->layers[l].spriteid + t->layers[l].spritebits;
    return 0;
}

// Afterwards the bullet has either bounced or been freed, so the caller must not touch it again.
// Debris starts at the old position, in front of the wall, and the spark at the new one, inside
// it.
void wall_hit(THING *p, const TILE *wall) {
    float col[3];
    weapon_bullet_colour(col, p->anim.substate, p->thingseed);
    const VEC2 d = mult(normalize(vecxy(p->vel.x, p->vel.y)), 0.5f);
    game_bits_from_spriteid(wall_sprite(wall), p->oldpos.x, p->oldpos.y, d.x, d.y, rnd(1, 3), 1.0f, frnd(0.0f, 360.0f));
    game_hit_spark(p->pos.x, p->pos.y, p->vel.x * 0.25f, p->vel.y * 0.25f, col[0], col[1], col[2], frnd(0.1f, 0.2f), 4, 1);
    PARTICLE *chip = game_particle(p->pos.x, p->pos.y, 0);
    chip->spriteid = particles_base_id + 44;
    chip->update = particle_fn_register(bullet_particle_update);
    chip->draw = particle_fn_register(game_particle_draw_3d);
    chip->angle = frnd(0.0f, 360.0f);
    chip->rotate = frnd(-5.0f, 5.0f);
    chip->vel_z = -frnd(0.25f, 0.5f);
    chip->ticks += rnd(-5, 5);
    chip->fade_out = static_cast<float>(chip->ticks);
    const float x = p->pos.x, y = p->pos.y;
    // The glow needs solid ground a tile away to the left, right and above, so it is left out at
    // exposed edges.
    if (is_pos_solid(x - 16.0f, y) && is_pos_solid(x + 16.0f, y) && is_pos_solid(x, y - 16.0f)) {
        PARTICLE *glow = game_particle(x, y, 1);
        glow->ticks = 45;
        glow->fade_out = 45.0f;
        glow->r = col[0], glow->g = col[1], glow->b = col[2];
        glow->spriteid = particles_base_id + 15;
    }
    const int32_t odds = p->anim.extra;
    // Negative odds bounce at every strike, 0 at none. The sound gap limits just the noise, not
    // the bounce.
    if (odds < 0 || (odds != 0 && onein(odds))) {
        if (sound_due(&last_ricochet)) {
            SYNTH_EFFECT_STATE *fx = thing_sound_ringmod(p, 2.0f, rnd(50, 100));
            fx->i = 380;
            fx->duty = 0.1f;
            fx->freq2 = fx->freq * 0.1f;
            fx->pitch *= frnd(0.5f, 1.0f);
        }
        // Each axis is tried alone from the old position. Moving by (7, 7) into a wall on the
        // right turns the velocity to (-7, 7). The position stays inside the wall until the next
        // tick, when the reversed part carries it back out.
        bool flip_x = is_pos_solid(p->oldpos.x + p->vel.x, p->oldpos.y) != 0;
        bool flip_y = is_pos_solid(p->oldpos.x, p->oldpos.y + p->vel.y) != 0;
        // A corner where neither axis alone is solid: back the way it came.
        if (!flip_x && !flip_y) flip_x = flip_y = true;
        if (flip_x) p->vel.x = -p->vel.x;
        if (flip_y) p->vel.y = -p->vel.y;
        p->angle = calc_angle_to_point(p->vel.x, p->vel.y);
        return;
    }
    if (sound_due(&last_shred)) thing_sound_shred(p, 3.0f, 150);
    thing_free(p);
}

}  // namespace

int32_t weapon_projectile_action(THING *p, int32_t code, int32_t) {
    if (code != THING_ACTION_TICK || !p) return 0;
    // A counter of 30 allows 30 moves; the call after the last one frees the bullet.
    if (p->anim.counter <= 0) {
        thing_free(p);
        return 1;
    }
    --p->anim.counter;
    // Saved before the move because wall_hit tests the bounce and places debris from here.
    p->oldpos = p->pos;
    p->pos.x += p->vel.x;
    p->pos.y += p->vel.y;
    p->pos.z += p->vel.z;
    thing_walk_touch(p);
    TILE *wall = bullet_pos_solid(p->pos.x, p->pos.y);
    // The wall test comes before the hit test, so a bullet that has entered a wall strikes nothing
    // there. Blasts ignore walls.
    if (!wall || p->hitcheck.blast) {
        if (!do_bullet_check(p)) return 1;
        if (p->spriteid == 0) return 1;
        trail(p);
        return 1;
    }
    wall_hit(p, wall);
    return 1;
}

// ---------------------------------------------------------------- particle hooks

int32_t gun_particle(PARTICLE *p) {
    // The two axes are slowed by separate random factors, so sparks from one shot drift apart and
    // bend.
    particle_default_update(p);
    p->vel_x *= frnd(0.9f, 0.99f);
    p->vel_y *= frnd(0.9f, 0.99f);
    return 0;
}

int32_t bullet_particle(PARTICLE *p) {
    const THING *t = thing_get(p->target_id);
    // An id of 0 in the slot means the bullet has been freed. Its streak then drops to a tenth of
    // its speed each tick, so it does not sail on past the point of impact.
    if (t && t->id == 0) {
        p->vel_x *= 0.1f;
        p->vel_y *= 0.1f;
    }
    return particle_default_update(p);
}

int32_t bullet_particle_update(PARTICLE *p) {
    p->pos_z += p->vel_z;
    return particle_default_update(p);
}
