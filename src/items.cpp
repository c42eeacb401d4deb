/*
 * Runs the behaviour of items through action codes. item_action picks a handler by subtype, and
 * what weapons and sparks do not treat specially falls through to item_default_action, which
 * draws, ticks or collides. item_update is the core of a tick: it steps the animation, breaks the
 * item when its hitpoints are gone, handles overlaps, and then floats, flies or lands it. Damage
 * only lowers hitpoints, so the breaking itself waits for the next tick. Script events can free a
 * thing in mid-function, so the code saves the id beforehand and checks it with still before
 * touching the thing again.
 */
#include "src/items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/vehicle.h"
#include "src/weapons.h"
#include "src/zombies.h"

// Used before its definition below.
static void item_update(THING *t);

namespace {

uint32_t draw_seed = 0x5eed1234u;  // cosmetic randomness of drawing: never the game's generator

bool is_item(const THING *t) { return t && t->typeid_ == THING_ITEM; }
bool is_weapon_item(const THING *t) { return is_item(t) && t->subtypeid == ITEM_WEAPON; }

// A thing sound or event can free the thing under us; the slot then reads free
// or holds another thing.
bool still(const THING *t, uint16_t id) { return t->id == id; }

// Only ever raises the counter: with 15 ticks left, a request for 5 changes nothing. The counter
// is one byte, so ticks must stay within 255.
void at_least_invincible(THING *t, int ticks) {
    if (t->invincible_counter < ticks) t->invincible_counter = static_cast<uint8_t>(ticks);
}

SPRITE *live_sprite(int32_t id) {
    SPRITE *s = sprite_get(id);
    return s && s->atlas ? s : nullptr;
}

// The share of a's momentum; none when scripts left the masses without weight.
bool mass_share(float a, float b, float *r) {
    const float sum = a + b;
    // Written as a negated test so that a NaN sum is refused too. On false, r is left untouched,
    // which is why callers start it at 0. Masses 1 and 3 give 0.25.
    if (!(sum > 0.0f)) return false;
    *r = a / sum;
    return true;
}

// The relative velocity of a against b does not point away along a - b.
bool approaching(const THING *a, const THING *b) {
    float vx = a->pos.x - b->pos.x, vy = a->pos.y - b->pos.y;
    // Two things on the same spot have no direction between them, so a is treated as lying to the
    // right of b.
    if (vx == 0.0f && vy == 0.0f) vx = 1.0f;
    const float rx = a->vel.x - b->vel.x, ry = a->vel.y - b->vel.y;
    // A negative dot product means the gap is closing: a at 0 moving right by 2 toward b at 10
    // gives 2 * -10 = -20. Equal velocities give 0 and do not count as approaching.
    return rx * vx + ry * vy < 0.0f;
}

void bounce_sound_and_effect(THING *t) {
    // Still the downward speed here, since on_ground reverses it afterwards. The form vz / (vz +
    // 1) keeps hard landings below a ceiling: 1 gives 0.5, 3 gives 0.75.
    const float vz = t->vel.z;
    switch (t->subtypeid) {
    case ITEM_SPARK: {
        SYNTH_EFFECT_STATE *fx = thing_sound_ruffle_ex(t, 550.0f / (t->mass + 0.1f), 5, 100, -20);
        fx->scale = 0.1f * fx->scale * fx->scale;
        t->vel.x *= t->bounce_friction;
        t->vel.y *= t->bounce_friction;
        break;
    }
    case ITEM_VEHICLE:
        thing_sound_ruffle(t, static_cast<float>(rnd(50, 75)), 3, sat_i32(vz / (vz + 1.0f) * 1000.0f));
        break;
    default: {
        t->vel.x *= t->bounce_friction;
        t->vel.y *= t->bounce_friction;
        SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(t, std::max(150.0f, 550.0f / (t->mass + 0.1f)), 5, 100);
        fx->scale *= vz / (vz + 1.0f) * 0.5f;
        game_dust_me(t);
        break;
    }
    }
}

// On the ground: friction, the snap of the angle, the bounce and the landing.
void on_ground(THING *t) {
    const uint16_t id = t->id;
    t->vel.x *= t->friction;
    t->vel.y *= t->friction;
    t->pos.z = 0.0f;
    // An item that no longer spins turns to the nearest quarter: 130 becomes 90, 140 becomes 180.
    if (t->rot == 0.0f) t->angle = std::round(t->angle / 90.0f) * 90.0f;
    if (t->vel.z > 0.45f && !t->carrierid) {
        if (t->spriteid) bounce_sound_and_effect(t);
        thing_splash_effect(t, t->rad.y);
        game_thing_script_event(t, t, THING_EVENT_BOUNCE);
        if (!still(t, id)) return;
    } else {
        t->rot = 0.0f;
    }
    // Positive z speed is downward, so this sends the item back up at half speed: 1.0 becomes
    // -0.5.
    t->vel.z *= -0.5f;
    if (t->subtypeid != ITEM_WEAPON) return;
    // True once the weapon came down slower than 0.2. The landed flag keeps the event to one per
    // landing; item_update clears it when the weapon rises to -1 or higher.
    if (t->vel.z > -0.1f) {
        if (!t->item.landed) {
            game_thing_script_event(t, t, THING_EVENT_LAND);
            if (!still(t, id)) return;
        }
        t->layer = 1;
        t->item.landed = 1;
    }
    if (is_pos_wet(t->pos.x, t->pos.y)) t->clr = THING_RGBA{0.25f, 0.5f, 1.0f, t->clr.a};
}

void item_break(THING *t) {
    if (t->subtypeid == ITEM_SPARK) {
        thing_free(t);
        return;
    }
    const uint16_t id = t->id;
    const float s = t->mass - 0.5f;
    // Grows with mass but stays below 1: a mass of 2.5 gives 2 / 4 = 0.5, and a mass of 0.5 or
    // less gives 0.
    const float f = s < 0.0f ? 0.0f : s / (s + 2.0f);
    // A weapon may carry sprite 0 and be drawn from the weapon table, so the sprite is filled in
    // here for the shatter effect to use.
    if (t->subtypeid == ITEM_WEAPON) t->spriteid = static_cast<int16_t>(weapon_info(t->itemtype)->spriteid);
    if (t->spriteid) {
        SYNTH_EFFECT_STATE *fx = thing_sound_shred(t, (1.0f - f) * 5.0f + 0.5f, sat_i32(f * 1000.0f + 50.0f));
        fx->a = 2.0f;
        fx->d = f * 50.0f + 5.0f;
        fx->s = 0.5f;
        game_shatter_thing(t, 1.0f);
    }
    game_thing_script_event(t, t, THING_EVENT_BREAK);
    if (still(t, id)) thing_free(t);
}

// The spark of a thing on fire: it flies, lies burning for 30 ticks after it
// comes down, and is used up when it sets something alight.
void spark_tick(THING *t) {
    const uint16_t id = t->id;
    t->clr = THING_RGBA{1.0f, frnd(0.0f, 1.0f) * 0.5f + 0.1f, 0.01f, t->clr.a};
    const float vz = t->vel.z;
    item_update(t);
    if (!still(t, id)) return;
    // Only the first bounce lights it: later hops do not stretch its 30 ticks.
    if (vz > 0.0f && t->vel.z < 0.0f && !t->invincible_counter && t->anim.counter == 0) {
        // Starts the 30 burning ticks. item_update counts them down; at 1 the hitpoints drop to 0,
        // and the next item_update breaks the spark.
        t->hitpoints = 5;
        t->anim.counter = 30;
        t->burning = 3;
    }
    if (t->anim.counter == 1) t->hitpoints = 0;
}

void spark_overlap(THING *t, THING *other) {
    if (!other || !t->anim.counter || !t->burning) return;
    if (thing_try_burn(other, 1.0f)) t->hitpoints = 0;
}

void hard_landing(THING *t) {
    if (t->nocollide) return;
    game_dust_me(t);
    t->pause = 3;
    t->shudder = 5;
    SYNTH_EFFECT_STATE *fx = thing_sound_thump(t, 100.0f);
    fx->i = 20;
    fx->freq = std::max(150.0f, 550.0f / (t->mass + 0.1f));
    fx->filt = 1000.0f;
    fx->d = 150.0f;
    fx->pitch *= 2.0f * frnd(0.5f, 2.0f);
    fx->q = 0.5f;
    game_hit_spark(t->pos.x, t->pos.y + t->pos.z, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f, 0.5f, 4, 1);
    game_alert_here(t->pos.x, t->pos.y, 0.02f, 1);
}

// The moving item i ran into t.
int32_t default_collision(THING *i, THING *t) {
    // Recorded before the early returns, so contacts that have no further effect are remembered as
    // well.
    i->nearest_interact_id = t->id;
    if (i->invincible_counter || i->layer != 0 || i->carrierid || t->carrierid || t->invincible_counter) return 0;
    // A lobbed item passes over everything except a zombie that is not low.
    if ((i->lob_mode || t->lob_mode) && (t->typeid_ != THING_ZOMBIE || t->low_profile)) return 0;
    if (t->typeid_ != THING_ZOMBIE && !approaching(i, t)) return 0;
    const uint16_t iid = i->id, tid = t->id;
    game_thing_script_event(i, t, THING_EVENT_BUMP);
    if (!still(i, iid) || !still(t, tid)) return 0;
    game_thing_script_event(t, i, THING_EVENT_BUMP);
    if (!still(i, iid) || !still(t, tid)) return 0;
    // Height is negative z, so only an item at least 1 above the ground goes on to push and hurt,
    // and humans are spared.
    if (!(i->pos.z <= -1.0f) || t->typeid_ == THING_HUMAN) return 0;
    float r = 0.0f;
    if (mass_share(i->mass, t->mass, &r)) {
        // The target gains three times i's share of the momentum. With masses 1 and 3, r is 0.25:
        // the target gains 0.75 of i's velocity, and against an item i loses 1.125 of its own, so
        // it bounces back slightly.
        t->vel.x += i->vel.x * r * 3.0f;
        t->vel.y += i->vel.y * r * 3.0f;
        if (t->typeid_ == THING_ITEM) {
            i->vel.x -= i->vel.x * (1.0f - r) * 1.5f;
            i->vel.y -= i->vel.y * (1.0f - r) * 1.5f;
        }
    }
    if ((i->subtypeid == ITEM_WEAPON && !i->throwerid) || is_weapon_item(t) || i->subtypeid == ITEM_PICKUP) return 0;
    i->pause = 3;
    t->pause = 3;
    // A nonzero answer means the target dealt with the hit itself, so the general damage below is
    // skipped.
    const int32_t handled = thing_action_ex(t, THING_ACTION_THROWN_HIT, iid);
    if (!still(i, iid) || !still(t, tid)) return 0;
    bool hurt_self = true;
    if (!handled && !i->no_do_damage) {
        item_damage(t, rnd(0, sat_i32(std::trunc(i->mass))));
        if (!still(i, iid) || !still(t, tid)) return 0;
        if (t->no_do_damage) hurt_self = false;
    } else if (t->no_do_damage) {
        return 0;
    }
    if (hurt_self) {
        // The item wears itself out on heavy targets, capped by its own mass. A roll of 8 asks for
        // 5, but an item of mass 4 takes at most 3.
        const float want = static_cast<float>(rnd(0, sat_i32(std::trunc(t->mass)))) * 0.5f + 1.0f;
        item_damage(i, sat_i32(std::trunc(std::clamp(want, 1.0f, std::max(1.0f, i->mass * 0.5f + 1.0f)))));
        if (!still(i, iid) || !still(t, tid)) return 0;
        // Stops a contact that lasts several ticks from hurting on each of them, as the guard at
        // the top returns while this counter runs.
        at_least_invincible(i, t->typeid_ == THING_ZOMBIE ? 5 : 15);
    }
    const float x = i->pos.x + (t->pos.x - i->pos.x) * r, y = i->pos.y + (t->pos.y - i->pos.y) * r;
    game_hit_spark(x, y + (i->pos.z + t->pos.z) * 0.5f, i->vel.x * 0.5f, i->vel.y * 0.5f, 1.0f, 0.1f, 0.01f, 0.5f, 4, 1);
    return 0;
}

// A weapon in flight (layer 0) hitting t.
int32_t thrown_weapon_collision(THING *w, THING *t) {
    w->nearest_interact_id = t->id;
    if (w->invincible_counter || w->no_do_damage || t->subtypeid == ITEM_WEAPON || w->lob_mode || t->lob_mode) return 0;
    // A weapon moving away is left to default_collision, which makes the same test and so goes
    // further only against zombies.
    if (!approaching(w, t)) return default_collision(w, t);
    float r = 0.0f;
    if (mass_share(w->mass, t->mass, &r)) {
        t->vel.x += w->vel.x * r * 3.0f;
        t->vel.y += w->vel.y * r * 3.0f;
        w->vel.x -= w->vel.x * (1.0f - r) * 1.5f;
        w->vel.y -= w->vel.y * (1.0f - r) * 1.5f;
    }
    game_hit_spark(w->pos.x, w->pos.y + w->pos.z, w->vel.x * 0.5f, w->vel.y * 0.5f, 1.0f, 0.1f, 0.01f, 0.5f, 4, 1);
    w->pause = 3;
    if (w == t) return 1;
    const WEAPON_INFO *info = weapon_info(w->itemtype);
    // Wear of 1 to 5 points: a roll of 7 becomes 8 and is cut to 5. The weapon is not broken here;
    // its own tick does that.
    if (!info->unbreakable) w->hitpoints -= std::min(5, rnd(0, sat_i32(std::trunc(t->mass))) + 1);
    t->pause = 3;
    w->just_hit_id = t->id;
    int damage = sat_i32(std::trunc(static_cast<float>(rnd(1, 5)) * info->power));
    // A power of 1 or more does at least 1, while 0.5 turns a roll of 1 into 0. A 0 still costs an
    // item one point in item_damage_ex.
    damage = std::clamp(damage, info->power >= 1.0f ? 1 : 0, 5);
    const uint16_t wid = w->id, tid = t->id;
    // A vehicle takes no damage here; it shakes, and the weapon is stunned instead.
    if (t->typeid_ == THING_ITEM && t->subtypeid == ITEM_VEHICLE) {
        t->shudder = 10;
        w->stun = 15;
        SYNTH_EFFECT_STATE *fx = thing_sound_thump(t, 250.0f);
        fx->max = 6;
        fx->i = 20;
        fx->j = 2;
        fx->d = 150.0f + frnd(0.5f, 2.0f) * r * 100.0f;
        fx->s = 0.125f;
        fx->r = 50.0f;
        fx->filt = frnd(2500.0f, 10000.0f);
        fx->q = frnd(0.5f, 0.8f);
        fx->pitch *= frnd(0.5f, 1.0f);
    } else if (t->typeid_ == THING_ITEM) {
        item_damage_ex(t, t->pos.x, t->pos.y, t->pos.z, damage, 0);
    } else if (t->typeid_ == THING_ZOMBIE) {
        zombie_hit(t, damage);
    }
    if (!still(w, wid) || !still(t, tid)) return 1;
    game_thing_script_event(w, t, THING_EVENT_BUMP);
    if (!still(w, wid) || !still(t, tid)) return 1;
    game_thing_script_event(t, w, THING_EVENT_BUMP);
    return 1;
}

void plot_wind(THING *t, SPRITE_QUAD *quad, const SPRITE *s) {
    const float wind = game_wind_force();
    if (!quad || t->wind == 0.0f || wind == 0.0f) return;
    const float h = static_cast<float>(s->h);
    // Taller sprites sway less: a height of 8 gives about 0.97, a height of 32 about 0.67. The
    // test below drops sways too small to matter.
    const float k = 1.0f - std::pow(h / (h + 8.0f), 5.0f);
    if (std::fabs(t->wind * wind) * k < 0.1f) return;
    const float rate = 2.0f + std::fabs(wind) * 4.0f + static_cast<float>(t->thingseed & 3);
    const float phase = static_cast<float>(static_cast<uint32_t>(game_ticks) % 3600u) * rate;
    const float wave = sine_lookup(t->pos.x * 3.0f + t->pos.y * 2.0f + phase) * 0.75f +
                       sine_lookup(t->pos.x + phase * 0.37f) * 0.25f;
    const float shift = wave * t->wind * wind * global_scale * k;
    // Moving only the two top corners shears the sprite, so its foot stays in place.
    quad->v[0].x += shift;  // top-left
    quad->v[2].x += shift;  // top-right
}

}  // namespace

// ---------------------------------------------------------------- making and naming

THING *item_new(int32_t subtype) {
    THING *t = thing_new(THING_ITEM);
    if (!t) return nullptr;
    t->subtypeid = static_cast<uint8_t>(subtype);
    return t;
}

const char *item_name(THING *t) {
    // Indexed by subtype, so the order has to follow the ITEM_ constants.
    static const char *const names[] = {"basic", "pickup", "weapon", "vehicle"};
    if (!t || t->subtypeid > ITEM_VEHICLE) return "unknown";
    return names[t->subtypeid];
}

int item_set_open(THING *t, int open) {
    if (!is_item(t)) return 0;
    const uint8_t v = static_cast<uint8_t>(open);
    // Compared after the cast to a byte, so the result reports a change in the stored value.
    if (t->item.opened == v) return 0;
    t->item.opened = v;
    return 1;
}

// ---------------------------------------------------------------- damage

void item_damage_ex(THING *t, float x, float y, float z, int damage, int forced) {
    if (!is_item(t)) return;
    // The sound comes before the guards, so even an invincible item is heard when hit. The factor
    // rises as the item weakens: 5 hitpoints give 1/6, none give 1.
    const float s = 1.0f / static_cast<float>(std::max(t->hitpoints, 0) + 1);
    SYNTH_EFFECT_STATE *fx = thing_sound_shred(t, s * 3.0f + 0.5f, 250);
    fx->a = 2.0f;
    fx->d = 5.0f;
    fx->s = 0.35f;
    fx->r = 250.0f;
    if (t->invincible_counter || t->hitpoints <= 0) return;
    if (t->subtypeid == ITEM_WEAPON && weapon_info(t->itemtype)->unbreakable) return;
    // With no_hit set the item keeps its hitpoints but still shakes and raises the event.
    if (!t->no_hit) {
        if (damage != 0 || forced) {
            // The sign is dropped, so -3 costs 3 as well. Going through double keeps the smallest
            // int from overflowing.
            const int loss = sat_i32(std::fabs(static_cast<double>(damage)));
            t->hitpoints = sat_i32(static_cast<double>(t->hitpoints) - loss);
            game_bits_from_thing(t, x, y, z, std::clamp(loss, 1, 5) + rnd(1, 3), 0.5f);
        } else {
            t->hitpoints -= 1;
            game_bits_from_thing(t, x, y, z, 1 + rnd(1, 3), 0.5f);
        }
    }
    t->shudder = 10;
    game_thing_script_event(t, nullptr, THING_EVENT_WAS_HIT);
}

void item_damage(THING *t, int damage) {
    if (!t) return;
    item_damage_ex(t, t->pos.x, t->pos.y - t->anim.off.y, t->pos.z, damage, 0);
}

// ---------------------------------------------------------------- tick

static void item_update(THING *t) {
    if (!t || !t->id) return;
    const uint16_t id = t->id;
    if (t->anim.counter != 0) {
        t->anim.counter += t->anim.counter > 0 ? -1 : 1;
        game_thing_script_event(t, t, THING_EVENT_ANIMATE);
        if (!still(t, id)) return;
    }
    t->overlap_id = 0;
    // On the first tick a hitpoint count of 1 is taken as not set and replaced by the mass: 7.9
    // gives 7.
    if (t->tick_count == 0 && t->hitpoints == 1 && t->mass >= 1.0f) t->hitpoints = sat_i32(std::trunc(t->mass));
    if (t->hitpoints <= 0) {
        item_break(t);
        return;
    }
    // Sampled before the move, so the 5 ticks granted after a wall hit keep the landing from
    // repeating at once.
    const bool was_invincible = t->invincible_counter != 0;
    thing_update_map_position(t);
    if (!still(t, id)) return;
    t->nopush = t->pos.z < -2.0f && !t->carrierid ? 1 : 0;
    foreach_active_thing_near_self(t, thing_handle_overlap, t);
    if (!still(t, id)) return;
    if (!was_invincible && !t->carrierid && t->throwerid && t->wall_hit) {
        thing_action_ex(t, THING_ACTION_HARD_LANDING, id);
        if (!still(t, id)) return;
        at_least_invincible(t, 5);
    }
    if (t->anim.floatval != 0.0f && t->anim.floatheight != 0.0f) {
        const uint32_t phase = static_cast<uint32_t>(t->thingseed & 255) + static_cast<uint32_t>(game_ticks);
        // A damped spring pulls the item toward -|floatheight|: at z = 0 and a height of 8 the
        // pull is -0.6, at z = -8 it is 0. The sine adds the bobbing, and the seed sets items out
        // of step.
        t->vel.z = t->vel.z * 0.75f - (std::fabs(t->anim.floatheight) + t->pos.z) * 0.075f +
                   0.25f * sine_lookup(static_cast<double>(phase % 360u) * t->anim.floatval);
        if (t->pos.z > 0.0f) t->pos.z = 0.0f;
    } else if (t->pos.z < 0.0f) {
        if (t->subtypeid == ITEM_WEAPON) {
            if (t->throwerid) t->vel.z -= weapon_info(t->itemtype)->thrown_lift * 0.15f;
            if (t->pos.z <= -1.0f) {
                // Layer 0 is what makes item_action treat the weapon as a missile, so it has to be
                // restored once the weapon leaves the ground.
                t->layer = 0;
                t->item.landed = 0;
            }
        }
    } else {
        on_ground(t);
    }
}

// ---------------------------------------------------------------- drawing

void item_draw(THING *t, int row) {
    if (!t) return;
    const TURTLE saved = turtle;
    turtle_turn(t->angle);
    if (t->subtypeid == ITEM_WEAPON) {
        SPRITE *s = t->spriteid ? live_sprite(t->spriteid) : weapon_sprite(t->itemtype);
        if (s && !s->atlas) s = nullptr;
        if (!s) {
            turtle = saved;
            return;
        }
        // A turtle set to black must stay black, so a glowing weapon turns white only when some
        // colour is present.
        const bool lit = turtle.r > 0.0f || turtle.g > 0.0f || turtle.b > 0.0f;
        turtle.a *= t->clr.a;
        turtle_set_angle(t->angle - 90.0f * static_cast<float>(flipx(t)));
        turtle_trans(0, -s->offset_y);
        if (weapon_info(t->itemtype)->glow && lit) {
            turtle.r = turtle.g = turtle.b = 1.0f;
            main_sprite_batch_plot(s, t->flip, row);
        } else {
            thing_shaded_sprite_plot(t, s, row);
        }
    } else if (SPRITE *s = t->spriteid ? live_sprite(t->spriteid + t->item.opened * t->openable) : nullptr) {
        // The plot centres on the trimmed sprite; an uncentered item is placed by its cell.
        float ox = t->anim.off.x, oy = t->anim.off.y;
        if (t->uncentered) {
            ox -= static_cast<float>(s->offset_x);
            oy -= static_cast<float>(s->offset_y);
        }
        turtle_trans(static_cast<float>(flipx(t)) * -ox, -oy);
        plot_wind(t, thing_shaded_sprite_plot(t, s, row), s);
    }
    turtle = saved;
    // Called after the turtle is restored, because the sparkle starts from the caller's position
    // and colour.
    item_draw_loot_sparkle(t);
}

void item_draw_loot_sparkle(THING *t) {
    if (!t || !t->loot || !t->amount) return;
    if (!(turtle.r > 0.0f || turtle.g > 0.0f || turtle.b > 0.0f)) return;
    // Three degrees a tick bring the sparkle round every 120 ticks, shifted by the seed so items
    // do not flash together.
    const uint32_t deg = (static_cast<uint32_t>(static_cast<uint16_t>(t->thingseed)) +
                          3u * static_cast<uint32_t>(zov_ticks)) % 360u;
    const float b = 0.5f + 0.5f * sine_lookup(deg);
    // Together this is b to the power 102, which leaves a short flash: 0.99 gives about 0.36, 0.9
    // almost nothing.
    const float b2 = std::pow(b, 51.0f), bright = b2 * b2;
    const TURTLE saved = turtle;
    game_set_turtle_lighting_for_pos_ex(t->pos.x, t->pos.y, 0.0f, 0.5f);
    turtle.r *= bright;
    turtle.g *= 0.8f * bright;
    turtle.b *= 0.4f * bright;
    if (const SPRITE *own = live_sprite(t->spriteid)) turtle_trans(-own->w / 4.0, -own->h / 4.0);
    turtle.scalex *= rndsign_ex(&draw_seed);
    turtle.scaley *= rndsign_ex(&draw_seed);
    if (SPRITE *s = live_sprite(particles_base_id + 55)) main_sprite_batch_plot_centered(s, 0, 1);
    turtle = saved;
}

// ---------------------------------------------------------------- actions

int32_t item_default_action(THING *t, int32_t code, int32_t arg) {
    if (!t) return 0;
    switch (code) {
    case THING_ACTION_DRAW: item_draw(t, arg); return 1;
    case THING_ACTION_TICK: item_update(t); return 1;
    case THING_ACTION_PUSHED:
        if (THING *o = thing_get_active(arg)) default_collision(t, o);
        return 0;
    case THING_ACTION_WALKOVER: t->overlap_id = static_cast<uint16_t>(thing_get_active(arg) ? arg : 0); return 0;
    case THING_ACTION_HARD_LANDING: hard_landing(t); return 0;
    case 15:
    case 19: return 1;
    default: return 0;
    }
}

int32_t item_action(THING *t, int32_t code, int32_t arg) {
    if (!t) return 0;
    switch (t->subtypeid) {
    case ITEM_WEAPON:
        // A weapon on another layer falls through to default_collision, which notes the contact
        // and returns.
        if (code == THING_ACTION_PUSHED && t->layer == 0) {
            THING *o = thing_get_active(arg);
            return o ? thrown_weapon_collision(t, o) : 0;
        }
        break;
    case ITEM_VEHICLE: return item_vehicle_action(t, code, arg);
    case ITEM_SPARK:
        if (code == THING_ACTION_TICK) {
            spark_tick(t);
            return 1;
        }
        if (code == THING_ACTION_WALKOVER) {
            spark_overlap(t, thing_get_active(arg));
            return 1;
        }
        break;
    default: break;
    }
    return item_default_action(t, code, arg);
}
