// The animation step of humans: the weapon's own animation, the melee swing
// with its hit window and wall scan, throwing and smashing, aiming, flipping
// and facing, ranged accuracy and the reticle, ejected shells, and the
// walking hop with its footsteps. Main thread only.
#include "src/humans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/weapons.h"

// Used before their definitions below.
static void human_aiming(THING *h);
static void human_do_smash_anim(THING *h);
static void human_do_throw_anim(THING *h);

namespace {

int32_t last_footstep_tick = -1;  // zov_ticks of the last footstep: one a tick
// Kept apart from the tick number so that the first footstep after a reset passes whatever value
// zov_ticks holds.
bool footstep_sounded = false;

float sin_deg(double a) { return sine_lookup(a); }

// An id outside 0 to WEAPON_COUNT - 1 falls back to entry 0, so a bad id never reaches
// weapon_info.
const WEAPON_INFO *weapon_def(int32_t id) { return weapon_info(id >= 0 && id < WEAPON_COUNT ? id : 0); }
const WEAPON_INFO *wielded_def(THING *h) { return weapon_def(human_weapon(h)); }

CHARACTER *chara_of(const THING *h) { return chara_get_safe(h->charid); }
// A non-zero inside_id counts only below THING_SEARCH; at or above it the human is treated as
// being outside.
bool sits_inside(const THING *h) { return h->inside_id && h->inside_id < THING_SEARCH; }

bool is_player(const THING *h) {
    for (THING *p : game.players)
        if (p == h) return true;
    return false;
}

void step_toward_zero(int32_t &v) {
    if (v > 0) --v;
    else if (v < 0) ++v;
}

float angle_to_pos(const THING *h, float x, float y) { return calc_angle_to_point(x - h->pos.x, y - h->pos.y); }

// The thing the last do_throw sent flying, for the smash that slams it down.
THING *last_thrown = nullptr;

// Entry 0, bare hands, gets a fixed dull sound. Other weapons derive theirs from the cooldown: 20
// gives k = 2000 / 401, about 5, while 60 gives about 0.56, so slow weapons sound lower. The + 1
// keeps a zero cooldown from dividing by zero.
void swing_sound(THING *h) {
    SYNTH_EFFECT_STATE *fx = thing_sound_noise(h, 25.0f, 50);
    fx->freq2 = 200.0f;
    fx->a = 100.0f;
    fx->s = 0.25f;
    fx->r = 100.0f;
    if (human_weapon(h) == 0) {
        fx->pitch = 0.6f;
        fx->filt = fx->filt_high = 600.0f;
        fx->q = 0.8f;
    } else {
        const float t = h->cooldown;
        const float k = 2000.0f / (t * t + 1.0f);
        fx->pitch = k;
        fx->filt = fx->filt_high = 1000.0f * k;
        fx->q = std::clamp(1.0f / (k * k * k), 0.0f, 0.8f);
    }
}

// Runs once a melee check has returned an id. The pause makes human_do_anim return early, which
// freezes the swing at its current counter until the pause is over. The target pointer may be null
// here; that case still goes through melee_try_break.
void swing_hit(THING *h, const WEAPON_INFO *w, int32_t id) {
    game_alert_here(h->pos.x, h->pos.y, 0.25f, 0);
    if (h == leader_get()) game_rumble_camera(2.0f, 0.8f);
    h->pause = 5;
    h->vel.x = h->vel.y = 0.0f;
    THING *target = thing_get_active(id);
    human_script_anim(h, THING_EVENT_DID_HIT);
    game_thing_script_event(h, target, THING_EVENT_DID_HIT);
    if (!(target && target->typeid_ == THING_ZOMBIE && w->no_zombie_break)) melee_try_break(h);
}

void swoosh(THING *h, const WEAPON_INFO *w, int c, float t, float reach) {
    float s = static_cast<float>(flipx(h));
    // The arc is mirrored once for the facing and once more when the weapon swings from a larger
    // angle to a smaller one, so the trail runs the same way as the blade.
    if (!(w->melee_end_angle > w->melee_start_angle)) s = -s;
    // As c falls from 7 to 1 the offset goes from about -0.49 to +0.29 of swoosh_range, since
    // sin(84) is 0.99 and sin(12) is 0.21. The trail therefore sweeps across the aim direction.
    const float a = h->aim_angle + s * (0.5f * w->swoosh_range - sin_deg(180.0 * t) * w->swoosh_range);
    const VEC2 d = calc_angle_xy(a, 1.0f);
    // For thrusting weapons the factor 1 - 8t climbs from about -2.7 at c = 7 to about 0.47 at c =
    // 1, pushing the trail forward along its angle.
    const VEC2 p = calc_angle_xy(a, (1.0f - 8.0f * t) * w->thrust_range + w->swoosh_dist);
    const VEC2 v = calc_angle_xy(h->aim_angle, w->swoosh_vel);
    // Only the last visible frame, c = 1, uses the second sprite. An id of zero means this frame
    // has no trail, and no particle is made.
    const int32_t sprite = c == 1 ? w->swoosh2id : w->swoosh1id;
    if (!sprite) return;
    PARTICLE *q = game_particle(h->pos.x + p.x + d.x * reach * 0.25f + h->anim.off.x,
                                h->pos.y + p.y + d.y * reach * 0.25f - h->anim.off.y, 0);
    q->spriteid = sprite;
    q->ticks = 5;
    q->fade_out = 2.5f;
    if (c == 1 && w->thrust_range != 0.0f) {
        q->ticks = 10;
        q->fade_out = 5.0f;
    }
    q->angle = a;
    q->vel_x = v.x + h->vel.x;
    q->vel_y = v.y + h->vel.y;
    q->layer = 255;
    q->draw = particle_fn_register(swoosh_draw);
    q->flipx = s < 0.0f ? 1 : 0;
    q->hook_ref_w = h->glow;  // the batch swoosh_draw plots into
    q->pos_x += d.x * (w->thrust_range + 1.0f);
    q->pos_y += d.y * (w->thrust_range + 1.0f);
    // The skin colour is brightened by half and clamped to 1 before the human's own tint is
    // multiplied in below.
    if (w->skin_colour) {
        float rgba[4];
        human_char_skin_colour(rgba, chara_of(h));
        q->r = std::clamp(rgba[0] * 1.5f, 0.0f, 1.0f);
        q->g = std::clamp(rgba[1] * 1.5f, 0.0f, 1.0f);
        q->b = std::clamp(rgba[2] * 1.5f, 0.0f, 1.0f);
    }
    q->r *= h->clr.r;
    q->g *= h->clr.g;
    q->b *= h->clr.b;
    q->a *= h->clr.a;
}

// Plays one step sound chosen by the ground: wet, snow or plain. Callers pass the vertical speed
// as o, and a hop upwards is negative, so it is clamped to 0.25 and v becomes 1 / 1.05, about
// 0.95.
void footstep(THING *h, float o) {
    const int32_t now = zov_ticks.load(std::memory_order_relaxed);
    // The tick gate is shared by all humans, so a crowd makes at most one footstep a tick. The
    // volume test comes first in effect too: a human too quiet to hear returns without using up
    // the tick.
    if (thing_vol(h) < 0.05f || (footstep_sounded && last_footstep_tick == now)) return;
    footstep_sounded = true;
    last_footstep_tick = now;
    o = std::clamp(o, 0.25f, 1.0f);
    const float v = 1.0f / (o + 0.8f);
    if (is_pos_wet(h->pos.x, h->pos.y)) {
        SYNTH_EFFECT_STATE *fx = thing_sound_noise(h, 250.0f, sat_i32(static_cast<float>(rnd(50, 150)) * o));
        fx->a = 15.0f;
        fx->freq2 = 1000.0f;
        fx->scale *= 0.5f * o;
        fx->pitch *= frnd(1.0f, 3.0f);
        fx->q = 0.75f;
        fx->priority = static_cast<int8_t>(-2);  // 254
        fx->i = rnd(30, 50);
        thing_splash_effect(h, 5.0f);
    } else if (is_pos_snow(h->pos.x, h->pos.y)) {
        SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(h, 500.0f, 16.0f, 10);
        fx->a = 50.0f;
        fx->filt = 1000.0f;
        fx->priority = static_cast<int8_t>(-2);
        fx->scale *= o * o;
    } else {
        SYNTH_EFFECT_STATE *fx = thing_effect_ex(h, sound_noise_fx, -1);
        fx->freq = 500.0f;
        fx->i = 30;
        fx->a = 2.0f;
        fx->d = 125.0f * o;
        fx->s = 0.25f;
        fx->r = 100.0f * o;
        fx->q = 0.5f;
        fx->filt = frnd(50.0f, 200.0f) / v;
        fx->scale = o * fx->scale * fx->scale;
        fx->priority = static_cast<int8_t>(-1);  // 255
        fx->pitch = frnd(0.25f, 1.0f) * v;
    }
}

}  // namespace

// Puts the file's shared state back to its starting values. last_thrown is a raw pointer to a
// thing, so it must not outlive the things it was taken from.
void human_anim_reset() {
    last_footstep_tick = -1;
    footstep_sounded = false;
    last_thrown = nullptr;
}

// ---------------------------------------------------------------- the animation step

// Non-zero: the weapon animated itself.
static int32_t human_anim_weapon(THING *h) {
    // Returning 0 here leaves human_do_anim free to run the ordinary swing for a human who is
    // inside something or carrying.
    if (!h || sits_inside(h) || h->carryid) return 0;
    const WEAPON_ANIM_FN fn = weapon_anim_func(wielded_def(h));
    return fn ? fn(h) : 0;
}

// One tick of animation. The state picks the handler, the handler decides whether the ordinary
// swing is suppressed, then the two counters move one step towards zero, and the swing and the
// aiming run last on the new values. While pause is set nothing here moves, counters included.
void human_do_anim(THING *h) {
    if (!h || h->pause) return;
    // Cleared before the handlers run, so a mode that human_aiming sees at the end was set during
    // this same step.
    h->aiming_mode = 0;
    bool suppress = false;
    switch (h->anim.state) {
    case 8: human_do_looting(h); break;
    case 7:
        human_do_open_anim(h);
        suppress = human_anim_weapon(h) != 0;
        break;
    case 3:
    case 4:
        human_do_throw_anim(h);
        h->data.weapon_state.hint = 0;
        suppress = true;
        break;
    case 5:
    case 6:
        human_do_smash_anim(h);
        h->data.weapon_state.hint = 0;
        suppress = true;
        break;
    default: suppress = human_anim_weapon(h) != 0; break;
    }
    // The handlers can run scripts and throw things, after which h may no longer be active;
    // nothing below may touch it then.
    if (!thing_is_active(h)) return;
    if (!sits_inside(h)) {
        const CHARACTER *ch = chara_of(h);
        // Weapons carried but not in use get their own pack callback, if they have one. Slot id 0
        // means empty.
        for (int slot = 0; slot < 3; ++slot) {
            if (slot == h->weapon_slot_using) continue;
            const int id = chara_slot_weapon(ch, slot);
            if (!id) continue;
            const WEAPON_INFO *w = weapon_def(id);
            if (const WEAPON_ANIM_FN pack = weapon_pack_func(w)) pack(h);
        }
    }
    // The throw and smash handlers above saw the counter before this step. If one of them has
    // already set it to 0, the step is skipped. Reaching 0 here ends the state, whichever it was.
    if (h->anim.counter != 0) {
        step_toward_zero(h->anim.counter);
        if (h->anim.counter == 0) h->anim.state = 0;
    }
    step_toward_zero(h->anim.weapon_counter);
    if (!suppress) human_do_swing_anim(h);
    human_aiming(h);
}

// Draws the melee swing from weapon_counter alone: c counts down to 1, and 0 is the rest pose. The
// upper half, c of 8 or more, is the wind-up and the rest is the strike. The shape comes from the
// weapon that began the swing, while the range comes from the one held now.
void human_do_swing_anim(THING *h) {
    if (!h) return;
    const WEAPON_INFO *w = weapon_def(h->anim.swung_weaponid);
    const float f = static_cast<float>(flipx(h));
    const int c = h->anim.weapon_counter;
    const float t = c / 15.0f;
    THING_WEAPON_STATE &ws = h->data.weapon_state;
    // At rest the reach is scaled by melee_retract each tick instead of being set, so the weapon
    // is drawn back gradually after a strike.
    if (c == 0) {
        ws.reach *= w->melee_retract;
        update_cooldown_swing(h);
        h->anim.off = {0.0f, 0.0f};
        ws.off = {w->melee_off.x, w->melee_off.y};
        return;
    }
    h->anim.state = 0;
    if (t != 0.0f) {
        // The body leans back, then lunges: at c = 14 the sine of 336 degrees gives about -1.6
        // pixels, at c = 4 that of 96 degrees gives about +4, so the lunge peaks as the hit window
        // opens.
        const VEC2 o = calc_angle_xy(h->aim_angle, 4.0f * sin_deg(360.0 * t));
        h->anim.off = {o.x, -o.y};
    }
    h->vel.x *= h->friction;
    h->vel.y *= h->friction;
    const float u = 1.0f - t;
    h->rot = f * -30.0f * sin_deg(360.0 * (1.0 - u * u)) * w->leaning;
    // This works out to 3t² - 4t + 1. At c = 10 it is -1/3, the weapon pulled back furthest; at c
    // = 5 it crosses zero, and at c = 1 it is about 0.75 of melee_reach.
    ws.reach = w->melee_reach * (2.0f * u * u - (1.0f - t * t));
    ws.off = {w->melee_off.x, w->melee_off.y};
    const float fs = f * w->melee_start_angle, fw = f * w->melee_windup_angle, fe = f * w->melee_end_angle;
    // Two straight blends that meet at 7.5. At c = 8 the angle is 93% of the way from start to
    // wind-up; at c = 7 it is already 7% of the way from wind-up to end.
    if (c >= 8)
        h->swing_angle = fs + ((15.0f - c) / 7.5f) * (fw - fs);
    else
        h->swing_angle = fw + ((7.5f - c) / 7.5f) * (fe - fw);
    if (c == 14 && (w->swoosh1id || w->swoosh2id)) swing_sound(h);
    const int32_t reach = weapon_melee_range(human_weapon(h));
    // hits_allowed is left over from the last hit check on this human, so it has to be read before
    // the check below, which clears and refills the whole structure.
    const int extra = h->hitcheck.hits_allowed ? w->melee_extra_hits : 0;
    // The window opens at c = 4 and grows downwards by one tick for each extra hit: with two
    // extras it covers 4, 3 and 2. The check at 4 is certain; later ones roll against
    // melee_extra_chance, where 0 means no roll and a check every time.
    if (c <= 4 && c >= 4 - extra) {
        bool check = true;
        if (c == 4)
            h->shudder = static_cast<int8_t>(-8);  // the byte 248
        else
            check = w->melee_extra_chance == 0.0f || frnd(0.0f, 1.0f) <= w->melee_extra_chance;
        if (check) {
            const int32_t id = human_do_melee_hit_check(h, reach);
            if (id) swing_hit(h, w, id);
        }
    }
    if (c <= 7) swoosh(h, w, c, t, static_cast<float>(reach));
}

// ---------------------------------------------------------------- hit checks

THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach_px, float power, int melee) {
    if (!h) return nullptr;
    const int32_t reach = sat_i32(reach_px);
    THING_HITCHECK &hc = h->hitcheck;
    std::memset(&hc, 0, sizeof hc);
    const WEAPON_INFO *w = wielded_def(h);
    // The reach is split into a circle's radius and the distance to its centre, with the odd pixel
    // going to the distance: 25 gives 12 and 13, so the far edge still lies at 25.
    hc.rad = static_cast<float>(reach / 2);
    hc.dist = reach - reach / 2;
    hc.hits_allowed = 1;
    hc.power_max = 5.0f;
    hc.power = w->power;
    hc.knockback = w->knockback * frnd(0.5f, 2.0f);
    // A power of 0 means the weapon's own. An override is set before the fatigue scaling, so a
    // tired human's override is reduced or raised as well.
    if (power != 0.0f) hc.power = power;
    if (melee && h->fatigue >= 60) {
        hc.power *= w->melee_fatigue_power_scale;
        hc.knockback *= w->melee_fatigue_knockback_scale;
    }
    const VEC2 dir = calc_angle_xy(h->aim_angle, 1.0f);
    hc.dir = {dir.x, dir.y};
    hc.pos = {h->pos.x + dir.x * hc.dist, h->pos.y + dir.y * hc.dist};
    // The wall scan: 8-pixel steps out to half again the reach.
    const VEC2 v{dir.x * hc.dist * 1.5f, dir.y * hc.dist * 1.5f};
    const float n = std::max(std::fabs(v.x), std::fabs(v.y)) / 8.0f;
    // The larger component sets the number of samples. With a reach of 40 aimed along an axis,
    // dist is 20, the vector 30 and n 3.75, giving four samples at 0, 8, 16 and 24 pixels. Below
    // one step there is no scan at all.
    if (n >= 1.0f) {
        const VEC2 u = normalize(v);
        const int steps = n < 4096.0f ? static_cast<int>(std::ceil(n)) : 4096;  // a script-sized reach stays bounded
        for (int k = 0; k < steps; ++k) {
            const float x = h->pos.x + u.x * 8.0f * k, y = h->pos.y + u.y * 8.0f * k;
            // The tile test comes first so that positions off the map are skipped. The loop does
            // not stop at a wall, so wall_pos ends up as the furthest solid sample.
            if (map_coord_tile(x, y) && is_pos_solid(x, y)) {
                ++hc.wall_hits;
                hc.wall_pos = {x, y};
            }
        }
    }
    // This has to come last: the callback is handed h, whose hitcheck must already hold the
    // circle, power and direction.
    foreach_active_thing_near_pos(hc.pos.x, hc.pos.y, melee ? human_hit_check_extra : human_hit_check, h);
    return &hc;
}

// Decides between a wall and the closest target, and returns the id that was hit or 0. With no
// wall, or with the target nearer, the hit is applied at once. A nearer wall takes the blow
// instead. With a wall but no target that can be hit, the wall reaction plays and the apply step
// still runs.
int32_t human_do_melee_hit_check(THING *h, int32_t reach) {
    if (!h) return 0;
    THING_HITCHECK &hc = *human_do_hit_check_ex(h, static_cast<float>(reach), 0.0f, 1);
    if (hc.wall_hits == 0) return human_hit_check_apply_ex(h, 0);
    bool wall_first = false;
    THING *t = thing_get_active(hc.closest_id);
    if (t && !t->no_hit) {
        const float wx = hc.wall_pos.x - h->pos.x, wy = hc.wall_pos.y - h->pos.y;
        const VEC2 d = game_nearest_diff_to_thing(h->pos.x, h->pos.y, t);
        // Squared distances are enough for comparing: a wall 16 pixels away (256) stops a blow at
        // a target 20 away (400). On a tie the target wins.
        wall_first = wx * wx + wy * wy < d.x * d.x + d.y * d.y;
        if (!wall_first) return human_hit_check_apply_ex(h, 0);
    }
    // The stun set below also serves as a gate, so further checks in the same swing do not repeat
    // the clang, the recoil or the break roll.
    if (!h->stun) {
        SYNTH_EFFECT_STATE *fx = thing_sound_thump(h, 100.0f);
        fx->i = 20;
        fx->filt = 10000.0f;
        fx->d = 150.0f;
        fx->q = 0.5f;
        fx->pitch *= 2.0f * frnd(0.5f, 2.0f);
        h->stun = 10;
        h->pause = 5;
        melee_try_break(h);
        h->shudder = static_cast<int8_t>(-15);  // the byte 241
        const VEC2 u = normalize(VEC2{hc.wall_pos.x - h->pos.x, hc.wall_pos.y - h->pos.y});
        h->vel.x -= u.x;
        h->vel.y -= u.y;
        game_hit_spark(hc.wall_pos.x, hc.wall_pos.y, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.5f, 4, 1);
        game_alert_here(h->pos.x, h->pos.y, 0.02f, 1);
    }
    return wall_first ? 0 : human_hit_check_apply_ex(h, 0);
}

// ---------------------------------------------------------------- throws and smashes

void do_throw(THING *h) {
    last_thrown = nullptr;
    if (!h) return;
    // A negative strength would put a zero or a sign change in the divisor.
    const float s = static_cast<float>(std::max(0, human_effective_stat(h, STAT_STRENGTH)));
    human_script_anim(h, THING_EVENT_THROW);
    THING *t = thing_get_active(h->carryid);
    float speed, lob;
    if (t) {
        // Speed lies between 1 and 2, and weight brings it down: strength 3 with mass 4 gives 3 /
        // 4 + 1 = 1.75. The test covers strength and mass both being zero, where the division has
        // no value.
        const float sum = s + 0.25f * t->mass;
        speed = sum > 0.0f ? s / sum + 1.0f : 1.0f;
        lob = 1.0f;
    } else {
        const WEAPON_INFO *w = wielded_def(h);
        // A weapon not meant for throwing leaves the hand only when force_throw is set. That flag
        // is cleared on the paths that follow, so it lasts for one throw.
        if (!w->melee_thrown && !h->force_throw) return;
        lob = w->melee_thrown_lob != 0.0f ? w->melee_thrown_lob : 1.0f;
        speed = w->melee_thrown_speed != 0.0f ? w->melee_thrown_speed : s / (s + 0.25f) + 1.0f;
        t = human_unstack_weapon_(h);
        if (!t) {
            h->force_throw = 0;
            return;
        }
        t->layer = 0;
        t->rad.x = 5.0f;
        thing_walk_touch(t);
        t->events = w->melee_thrown_handler;
        t->weapon_no_hit_human = 1;
        t->invincible_counter = 0;
        t->stun = 0;
        t->throwerid = h->id;
        // The cost in fatigue follows the weapon's cooldown: 35 at a scale of 1 gives 5. Only
        // subtype 0 pays it, and only from one whole point up.
        const int n = sat_i32(human_cooldown_time(h) / 7.0f * w->melee_fatigue_scale);
        if (h->subtypeid == 0 && n >= 1) human_add_fatigue(h, n);
    }
    h->force_throw = 0;
    // Aims afresh at the moment of release, because the target may have moved since the throw
    // began.
    if (THING *target = thing_get_active(h->targetid)) h->aim_angle = angle_to_pos(h, target->pos.x, target->pos.y);
    float dx = 0.0f, dy = 0.0f;
    calc_xy(h->aim_angle, speed, &dx, &dy);
    h->anim.state = 4;
    h->cooldown = h->cooldown_set = 30;
    // The id is saved before drop_carried lets go of the thing, and the velocity is written after
    // it so that the throw has the last word.
    h->thrown_carry_id = h->carryid;
    drop_carried(h);
    t->vel.x = h->vel.x + dx;
    t->vel.y = h->vel.y + dy;
    t->vel.z = -lob;
    // Negative z is up, so the thing starts at least 8 above the ground and does not land on the
    // spot.
    t->pos.z = std::min(t->pos.z, -8.0f);
    t->pos.x += dx;
    t->pos.y += 2.0f * dy;
    thing_walk_touch(t);
    chara_hup(chara_of(h));
    game_thing_script_event(t, h, THING_EVENT_THROW);
    // The throw event runs a script that may have removed the thing, so it is remembered only if
    // it is still active.
    if (thing_is_active(t)) {
        t->invincible_counter = 0;
        last_thrown = t;
    }
}

// Plays over counters -30 to 0: a hop at -30, the release at -25, then a follow-through. The
// raised powers of q make the motion quick at first and slow towards the end.
static void human_do_throw_anim(THING *h) {
    if (!h) return;
    const float f = static_cast<float>(flipx(h));
    const float q = h->anim.counter / 30.0f, q3 = q * q * q, q5 = q3 * q * q;
    h->rot = f * 60.0f * sin_deg(360.0 * q5 - 15.0);
    if (h->anim.counter == -30) h->vel.z = -1.5f;
    if (THING *c = thing_get_active(h->carryid)) {
        c->pos.z -= 4.0f * sin_deg(360.0 * q3);
        c->angle += -f * 15.0f * sin_deg(360.0 * q5 - 15.0);
    }
    if (h->anim.counter == -25) do_throw(h);
    h->vel.x *= 0.5f;
    h->vel.y *= 0.5f;
    // Ends on landing once the release is past, or at -1 at the latest. Clearing the cooldown
    // undoes the 30 that do_throw set, so the human can act again at once.
    if ((h->anim.counter >= -24 && h->pos.z >= 0.0f) || h->anim.counter >= -1) {
        h->anim.state = 0;
        h->anim.counter = 0;
        h->cooldown = 0;
        h->anim.weapon_counter = 0;
    }
}

// Like the throw, but the thing is slammed down. The release comes at -23, after which the counter
// is set back to -25 and the last ticks play again in state 6.
static void human_do_smash_anim(THING *h) {
    if (!h) return;
    const float f = static_cast<float>(flipx(h));
    const float q = h->anim.counter / 30.0f, q3 = q * q * q, q5 = q3 * q * q;
    h->rot = f * 45.0f * sin_deg(360.0 * q5);
    if (h->anim.counter == -29) h->vel.z = -2.0f;
    if (THING *c = thing_get_active(h->carryid)) {
        c->pos.z -= 4.0f * sin_deg(360.0 * q3);
        c->angle += f * 25.0f * sin_deg(360.0 * q3 + 55.0);
    }
    // The first pass throws; the replay in state 6 only follows through.
    if (h->anim.counter == -23 && h->anim.state == 5) {
        // do_throw overwrites both the cooldown and the state, so the cooldown is saved around it
        // and state 6 is set only afterwards. Without state 6 the replay would release a second
        // time when it reached -23 again.
        const int16_t cooldown = h->cooldown;
        do_throw(h);
        THING *t = last_thrown;
        h->cooldown = cooldown;
        h->anim.state = 6;
        h->anim.counter = -25;
        if (t && thing_is_active(t)) {
            const VEC2 d = calc_angle_xy(h->aim_angle, 1.0f);
            // do_throw gives a carried thing a z speed of -1, so adding 5 turns the lob into a
            // drop at 4. The sideways speed is cut to one unit along the aim.
            t->vel.z += 5.0f;
            t->vel.x = d.x;
            t->vel.y = d.y;
        }
        h->targetid = 0;
    }
    h->vel.x *= 0.5f;
    h->vel.y *= 0.5f;
    if (h->anim.counter == -1) {
        h->anim.state = 0;
        h->anim.counter = 0;
        h->anim.weapon_counter = 0;
    }
}

// ---------------------------------------------------------------- aim, flip and facing

void human_try_flip(THING *h) {
    if (!h) return;
    const float a = calc_angle_to(0.0f, h->aim_angle);
    if (a > -175.0f && a < -5.0f) h->flip = 1;
    else if (a > 5.0f && a < 175.0f) h->flip = 0;
    h->turnframe = std::fabs(a) < 60.0f ? 1 : 0;
    const bool ranged = human_is_using_ranged(h);
    if (h->aiming_mode == 0) {
        if (ranged)
            h->swing_angle = static_cast<float>(flipx(h)) * wielded_def(h)->gun_angle;
        else
            update_cooldown_swing(h);
    } else if (ranged) {
        h->swing_angle = h->aim_angle;
    }
}

// Turns by 15% of the remaining angle each tick: 40 degrees off moves 6, then 5.1, and so on. With
// a positive aiming mode the weapon leads and the aim follows it.
static void human_aiming(THING *h) {
    if (!h) return;
    if (h->aiming_mode > 0) {
        const float a = angle_to_pos(h, h->targetpos.x, h->targetpos.y);
        h->swing_angle += 0.15f * calc_angle_to(h->swing_angle, a);
        h->aim_angle = h->swing_angle;
        return;
    }
    if (h->aiming_mode < 0 || !(h->actioncmd & CMD_FLAG_MOVE)) return;
    // During a cooldown only the face turns towards the walking direction; the aim stays put, so a
    // swing or throw in progress keeps its direction.
    if (h->cooldown) {
        h->face_angle += 0.15f * calc_angle_to(h->face_angle, h->move_angle);
    } else {
        h->aim_angle += 0.15f * calc_angle_to(h->aim_angle, h->move_angle);
        h->face_angle = h->aim_angle;
        human_try_flip(h);
    }
}

void human_face_towards_thing_ex(THING *h, THING *t, float easing) {
    if (!h || !t) return;
    const float a = angle_to_pos(h, t->pos.x, t->pos.y);
    // An easing of 1 turns the whole way at once. With 0 the aim and lock angles stay as they are
    // and only move_angle is set, so the flip below still follows the old aim.
    if (easing != 0.0f) {
        h->aim_angle += easing * calc_angle_to(h->aim_angle, a);
        h->lock_angle = h->aim_angle;
    }
    h->move_angle = a;
    human_try_flip(h);
}

void human_face_towards_thing(THING *h, THING *t) { human_face_towards_thing_ex(h, t, 1.0f); }

void human_face_towards_pos(THING *h, float x, float y) {
    if (!h) return;
    h->aim_angle = h->move_angle = angle_to_pos(h, x, y);
    human_try_flip(h);
}

// ---------------------------------------------------------------- accuracy and the reticle

float human_target_ranged_accuracy(THING *h, int32_t target) {
    THING *t = h ? thing_get_active(target) : nullptr;
    if (!t) return 0.0f;
    float acc = human_target_aim_accuracy_ex(h, target, h->swing_angle);
    const float dx = t->pos.x - h->pos.x, dy = t->pos.y - h->pos.y;
    const float pb = static_cast<float>(wielded_def(h)->point_blank_dist);
    // Within point blank distance accuracy is multiplied by 8 before the clamp: 0.1 becomes 0.8,
    // and anything from 0.125 up becomes certain.
    if (dx * dx + dy * dy <= pb * pb) acc *= 8.0f;
    return std::clamp(acc, 0.0f, 1.0f);
}

// The sum of a skill part, a fixed 4 and up to 24 for poor accuracy. With shooting 3, a skill
// range of 30 and accuracy 0.75 it is 15 + 4 + 6 = 25. Shooting of 6 or more removes the skill
// part.
float human_target_accuracy_radius(THING *h, int32_t target) {
    if (!h) return 0.0f;
    const float b = 1.0f - human_target_ranged_accuracy(h, target);
    const float shooting = static_cast<float>(human_effective_stat(h, STAT_SHOOTING));
    const float d = std::max(0.0f, 1.0f - shooting / 6.0f);
    const float f = d * wielded_def(h)->skill_angle_range;
    return std::min(f, 24.0f) + 4.0f + 24.0f * b;
}

void human_show_reticle(THING *h) {
    if (!h || !is_player(h)) return;
    const CHARACTER *ch = chara_of(h);
    if ((ch->use_filter & USE_FLAG_SHOOT) || (ch->use_info & USE_INFO_NO_USE_WEAPON)) return;
    THING *t = thing_get_active(h->targetid);
    if (!t || sits_inside(h) || h->carryid || !human_is_using_ranged(h) || !wielded_def(h)->targeting) return;
    const float r = human_target_accuracy_radius(h, h->targetid);
    const GAME_RGB light = game_rgb_lighting_for_pos_ex(t->pos.x, t->pos.y, 0.0f, 0.0f);
    for (int k = 0; k < 4; ++k) {
        float dx = 0.0f, dy = 0.0f;
        calc_xy(k * 90.0f, r, &dx, &dy);
        PARTICLE *p = game_particle(t->pos.x + dx, t->pos.y + dy, 0);
        p->spriteid = particles_base_id + 15;
        // Each mark lives for one tick, so the reticle has to be asked for every tick and vanishes
        // by itself once the target is lost.
        p->ticks = 1;
        p->scalex = 2.0f;
        p->angle = k * 90.0f;
        // Squaring darkens the marks faster than the light falls: a red light of 0.5 gives 0.25.
        p->r = light.r * light.r;
        p->g = p->b = 0.0f;
    }
}

void human_drop_shell(THING *h) {
    if (!h) return;
    const int kind = wielded_def(h)->ammo_type;
    constexpr int LOOT_BULLET = 4, LOOT_SHOTGUN_SHELL = 6;
    // Ammunition outside 4 to 6 leaves no shell. Inside it, the kind picks one of three sprites in
    // a row, from 40 to 42.
    if (kind < LOOT_BULLET || kind > LOOT_SHOTGUN_SHELL) return;
    PARTICLE *p = game_particle(h->pos.x, h->pos.y + 8.0f, 0);
    p->spriteid = particles_base_id + 40 + (kind - LOOT_BULLET);
    p->global_colour = 1;
    p->ticks = 90;
    p->pos_z = h->pos.z - 8.0f;
    p->vel_x = h->vel.x * 0.5f + frnd(-1.0f, 1.0f) * 0.25f;
    p->vel_y = h->vel.y * 0.5f + frnd(-1.0f, 1.0f) * 0.25f;
    p->vel_z = h->vel.z * 0.5f - frnd(1.0f, 3.0f);
    p->rotate = frnd(-10.0f, 10.0f);
    p->draw = particle_fn_register(game_particle_draw_3d);
    p->update = particle_fn_register(game_particle_update_3d);
    p->flipx = h->flip;
}

// ---------------------------------------------------------------- walking

void human_anim_walk(THING *h) {
    if (!h || sits_inside(h)) return;
    const bool pushed = h->last_move_dir.x != 0.0f || h->last_move_dir.y != 0.0f;
    const bool moving = h->move_dir.x != 0.0f || h->move_dir.y != 0.0f;
    if (moving && h->anim.state == 10) h->anim.state = 0;
    const float b = chara_of(h)->bounceval;
    if (h->pos.z >= 0.0f) {
        h->pos.z = 0.0f;
        // The landing test needs the falling speed, so it must come before vel.z is cleared.
        if (h->vel.z > 0.0f) check_step_on_stuff(h, 1);
        h->vel.z = 0.0f;
        const float v2 = h->vel.x * h->vel.x + h->vel.y * h->vel.y;
        if (std::fabs(h->rot) > 15.0f) {
            h->legframe = 0;
        } else if (v2 > 0.05f) {
            h->anim.flop ^= 1;
            // At v2 = 1 and b = 0 this gives -0.8, a hop upwards. A larger b raises the hop, while
            // more speed flattens it.
            h->vel.z = 0.2f * v2 - 1.0f - b;
            const uint8_t was = h->legframe;
            h->legframe = static_cast<uint8_t>(h->anim.flop + 1);
            if (h->vel.z < 0.0f) check_step_on_stuff(h, 0);
            // The first stride from a standstill is silent, because legframe was still 0.
            if (was != 0) footstep(h, h->vel.z);
        } else if (moving) {
            // Covers a human who wants to move but has hardly any speed. A fresh push steps at
            // once; a continued one steps on one tick in 32, with the id spreading humans over
            // different ticks.
            if (!pushed || ((h->id * 213 + game_ticks) & 31) == 0) {
                h->anim.flop ^= 1;
                h->legframe = static_cast<uint8_t>(h->anim.flop + 1);
                h->vel.z = -(b + 0.75f);
                if (b < -0.75f) check_step_on_stuff(h, 0);
                footstep(h, h->vel.z);
            }
        } else {
            const uint8_t was = h->legframe;
            h->legframe = 0;
            // Coming to a stop sounds one last footstep as the feet are put together; after that
            // legframe is 0 and standing is silent.
            if (was != 0) footstep(h, h->vel.z);
        }
    }
    // A human not told to move asks for a splash once every 64 ticks, with thingseed keeping
    // humans out of step with each other.
    if (!(h->actioncmd & CMD_FLAG_MOVE) && ((h->thingseed + h->tick_count) & 63) == 0) thing_splash_effect(h, 5.0f);
}
