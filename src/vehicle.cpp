/*
 * Runs the mission car: its driving, engine sound, smoke, lights, crashes and the riders' way in
 * and out. item_vehicle_action receives the messages and hands them to the tick, draw, collision
 * and wall routines, which share anim.state: 0 is stopped, 1 idling, 2 or -2 driving to destpos,
 * and 3 parked with lights. The tick steers by setting velocity and friction and then passes on to
 * the default item tick. Damage and script events can remove a thing midway, so ids are saved
 * beforehand and compared before the records are used again.
 */
#include "src/vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/items.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/zombies.h"

// Used before their definitions below.
static void update_car_lights(THING *car);
static void car_door_sound(THING *car, int getting_in);
static PARTICLE *smoke_particle(float x, float y);

namespace {

int32_t door_tick = -1;  // zov_ticks of the last door sound: one a tick

// Saturates instead of wrapping: -200 becomes -128, where a plain cast would give 56 and flip the
// sign of the shudder.
int8_t sat_i8(double v) { return static_cast<int8_t>(std::clamp(sat_i32(v), -128, 127)); }

// Scripts set the model: any value keeps the sum in range.
int32_t model_base() { return cars_base_id + 6 * (std::clamp(game.vehicle.which, 1, 1000) - 1); }

// Treats a sprite without an atlas like a missing one, so callers have a single null test.
SPRITE *live_sprite(int32_t id) {
    SPRITE *s = sprite_get(id);
    return s && s->atlas ? s : nullptr;
}

// Width and height of the car's own sprite; 0 without one.
void own_size(const THING *car, float *w, float *h) {
    const SPRITE *s = live_sprite(car->spriteid);
    *w = s ? static_cast<float>(s->w) : 0.0f;
    *h = s ? static_cast<float>(s->h) : 0.0f;
}

// Cosmetic draws go through the effects seed rather than plain frnd.
float fx_frnd(float a, float b) { return frnd_ex(game_fx_seed(), a, b); }

// The engine slot while it still runs this car's engine; another sound may
// have taken the slot since, and then the car lets go of it untouched.
SYNTH_EFFECT_STATE *engine_slot(THING *car) {
    // car->fx is the slot number plus one, with 0 for none, so it is range-checked before it is
    // used as an index.
    if (car->fx < 1 || car->fx > SYNTH_EFFECT_SLOTS) {
        car->fx = 0;
        return nullptr;
    }
    SYNTH_EFFECT_STATE *fx = &synth_effects[car->fx - 1];
    const int32_t patch = synth_effect_register(engine_effect);
    // The slot must still run the engine patch and carry this car's id. Checking the patch alone
    // could pick up another car's engine.
    if (patch == 0 || fx->callback != patch || fx->user != car->id) {
        car->fx = 0;
        return nullptr;
    }
    return fx;
}

// Can be called repeatedly: once fx is 0 there is no slot to find and nothing more happens.
void engine_release(THING *car) {
    if (SYNTH_EFFECT_STATE *fx = engine_slot(car)) fx->state = -1;
    car->fx = 0;
}

// Frequencies, filters and duties are copied when the sound starts, while pitch, q and loudness
// follow on each call. An e of 0 gives a pitch of 0.5 and 0.5 gives 2.
void engine_run(THING *car, float e, float loudness) {
    SYNTH_EFFECT_STATE *fx = engine_slot(car);
    if (!fx) {
        fx = sound_effect(engine_effect);
        const GAME_VEHICLE_MOTOR &m = game.vehicle.motor;
        fx->freq = m.freq1;
        fx->freq2 = m.freq2;
        fx->filt = m.filt_low;
        fx->filt_high = m.filt_high;
        fx->duty = m.duty1;
        fx->duty2 = m.duty2;
        fx->user = car->id;
        // If the effect returned lies outside the slot array, fx stays 0 and the next call asks
        // for a slot again.
        const long slot = fx - synth_effects;
        car->fx = slot >= 0 && slot < SYNTH_EFFECT_SLOTS ? static_cast<int32_t>(slot) + 1 : 0;
    }
    fx->pitch = 3.0f * e + 0.5f;
    fx->q = game.vehicle.motor.q;
    fx->scale = loudness;
    if (fx->state != 0) fx->state = 1;
}

void puff(float x, float y, float vx_drop) {
    PARTICLE *p = smoke_particle(x, y);
    p->vel_x -= vx_drop;
    p->ticks = 30;
    // As long as the puff's whole life, so it fades from the start.
    p->fade_out = 30;
    p->a = 1;
    // Adds to the scatter from smoke_particle, for up to 12 pixels sideways and 16 up or down in
    // total.
    p->pos_x += fx_frnd(-8.0f, 8.0f);
    p->pos_y += fx_frnd(-8.0f, 8.0f);
}

void tyres_and_exhaust(THING *car, float loudness, float w, float h) {
    const float a = std::fabs(car->vel.x);
    // z is negative above the ground, so a car more than one pixel up makes no tyre noise.
    if (a > 0.1f && car->pos.z >= -1.0f) {
        // Applies to the next effect requested, so it has to come before sound_pip.
        sound_effect_next_priority(255);
        SYNTH_EFFECT_STATE *fx = sound_pip(0.5f, 5);
        const float k = a / (a + 1.0f);
        fx->filt = 500;
        fx->q = 0.5f + 0.35f * k;
        fx->duty = 0;
        fx->pitch *= 1.5f * frnd(0.95f, 1.1f) * (1.5f - k);
        fx->a = 15;
        fx->d = 1;
        // Squared to hush slow rolling: at a speed of 0.1, g is 0.5 and the volume a quarter.
        const float g = a / (a + 0.1f);
        fx->scale = loudness * g * g;
    }
    if (static_cast<uint32_t>(game_ticks) % 4u != 0) return;
    const int32_t load = car->anim.counter;
    if (load != 0) {
        // More load means steadier exhaust: a load of 50 skips about one puff in ten. The backward
        // push also grows with load, from 0.25 at 1 towards 0.5.
        if (!onein_ex(game_fx_seed(), load / 5))
            puff(car->pos.x - w / 4, car->pos.y + h / 4, 0.5f * (1.0f - 1.0f / (static_cast<float>(load) + 1.0f)));
    } else if (car->vel.x < 0.0f) {
        // Without load, a car rolling backwards puffs from its front half instead.
        puff(car->pos.x + w / 4, car->pos.y + h / 4, 0.0f);
    }
}

void damage_show(THING *car, float w) {
    // The damage levels belong to the game's one vehicle, so other cars show nothing; a stopped
    // car does so just when anim.extra is set.
    if (game_vehicle() != car || (car->anim.state == 0 && !car->anim.extra)) return;
    const uint32_t tick = static_cast<uint32_t>(game_ticks);
    if (tick % 4u == 0) {
        float r = fx_frnd(0.0f, 1.0f);
        // Squaring thins the smoke while idling. With engine_display at 0.25, a driving car smokes
        // on half of these ticks and an idling one on about 29 percent. From 0.5 upwards there is
        // no smoke.
        if (car->anim.state == 1) r *= r;
        if (r / 2 > game.vehicle.engine_display) smoke_particle(car->pos.x + 0.4f * w, car->pos.y);
    }
    if (tick % 8u == 0) {
        const float r = fx_frnd(0.0f, 1.0f);
        // The cube makes debris rare until the chassis is badly worn: a display of 0.75 or more
        // sheds none, and about 0.094 sheds on half the chances.
        if (r * r * r * 0.75f > game.vehicle.chassis_display && car->vel.x > 0.5f) {
            uint32_t *seed = game_fx_seed();
            PARTICLE *p = game_particle(car->pos.x, car->pos.y, 0);
            p->spriteid = particles_base_id + 87 + rnd_ex(seed, 0, 1);
            // Starts 6 to 14 pixels above the ground, which gives bounce_particle_update a fall to
            // work with.
            p->pos_z = -10.0f + static_cast<float>(rnd_ex(seed, -4, 4));
            p->pos_x += static_cast<float>(rnd_ex(seed, -16, 16));
            p->pos_y += static_cast<float>(rnd_ex(seed, 0, 20));
            p->vel_x = 0.5f * car->vel.x * fx_frnd(0.9f, 1.1f);
            p->ticks = 180;
            p->layer = 1;
            p->fade_in = 10;
            p->fade_out = 15;
            p->angle = fx_frnd(0.0f, 360.0f);
            p->rotate = fx_frnd(-5.0f, 5.0f);
            p->update = particle_fn_register(bounce_particle_update);
            p->draw = particle_fn_register(game_sprite_particle_draw);
        }
    }
}

// Each path ends in the default item tick, after this routine has set the state, velocity and
// friction.
int32_t vehicle_tick(THING *car) {
    const float vx = car->destpos.x - car->pos.x, vy = car->destpos.y - car->pos.y;
    const float d2 = vx * vx + vy * vy;
    // Closeness to the goal: 1 on it, 0.5 at 160 pixels (160 squared is 25600), approaching 0 far
    // away.
    const float near = 1.0f - d2 / (d2 + 25600.0f);
    const float s2 = car->vel.x * car->vel.x + car->vel.y * car->vel.y;
    // Engine effort is 0 at rest without load and 0.5 when the squared speed reaches 30. It feeds
    // the pitch in engine_run.
    float e = 1.0f - 30.0f / (s2 + 30.0f + static_cast<float>(car->anim.counter) / 2.0f);
    if (car->pos.x < 0.0f) e += 0.001f * -car->pos.x;
    const float loudness = thing_vol(car) * 0.5f;
    const int state = car->anim.state;
    const bool driving = state == 2 || state == -2;
    if (state == 3) {
        update_car_lights(car);
        return item_default_action(car, THING_ACTION_TICK, 0);
    }
    if (state == 0) {
        engine_release(car);
        car->friction = 0.9f;
    } else {
        engine_run(car, e, loudness);
    }
    float w = 0.0f, h = 0.0f;
    own_size(car, &w, &h);
    if (!driving) tyres_and_exhaust(car, loudness, w, h);
    damage_show(car, w);
    const float map_w = static_cast<float>(map_pixels_w());
    // A goal beyond the right map edge means leaving, and the pull then grows with closeness, from
    // 1.25 up to 5, so the car speeds away instead of settling.
    const float f = car->destpos.x > map_w ? 1.25f * (1.0f + 3.0f * near) : 1.25f;
    if (state == 0) {
        engine_release(car);
        return item_default_action(car, THING_ACTION_TICK, 0);
    }
    update_car_lights(car);
    // Arrived: near enough and slow enough to idle. State 1 still holds the car to its goal along
    // x but no longer steers in y.
    if (driving && d2 <= 8.0f && s2 < 0.5f) {
        // Past the right edge and within 8 pixels of the goal, or beyond it, the car has left the
        // map. The mission ends only if the player's thing is inside this car.
        car->anim.state = 1;
    } else if (car->pos.x > map_w && car->pos.x >= car->destpos.x - 8.0f) {
        car->anim.state = 0;
        car->vel.x = car->vel.y = 0.0f;
        const THING *leader = player_get();
        if (leader && leader->id && leader->inside_id == car->id) main_trigger_event(MAIN_EVENT_MISSION_END);
        engine_release(car);
    } else {
        // No drag far from the goal and 0.9 on top of it, so the car brakes as it closes in; at
        // 160 pixels the factor is 0.975.
        car->friction = 1.0f - 0.1f * near * near;
        // The clamp is reached one pixel from the goal, so the pull is nearly constant: 0.125 per
        // tick with f at 1.25.
        car->vel.x += 4.0f * f * std::clamp(0.025f * vx, -0.025f, 0.025f);
        if (driving) car->vel.y += std::clamp(0.04f * vy, -0.04f, 0.04f);
        // With f at 1.25 the limit is about 3.9 pixels per tick; at 5 it is 62.5.
        const float top = 2.5f * f * f;
        car->vel.x = std::clamp(car->vel.x, -top, top);
        car->vel.y = std::clamp(car->vel.y, -0.5f, 0.5f);
    }
    return item_default_action(car, THING_ACTION_TICK, 0);
}

int32_t vehicle_draw(THING *car, int row) {
    const float s2 = car->vel.x * car->vel.x + car->vel.y * car->vel.y;
    // 0 at rest and close to 1 at speed. It scales the shaking below, so a standing car is drawn
    // steady even with a shudder set.
    const float k = s2 / (s2 + 1.0f);
    // One jitter for every draw of a tick, whatever else draws.
    uint32_t seed = static_cast<uint32_t>(game_ticks) * 1235456u;
    const int32_t spin = sat_i32(std::trunc((5.0f * car->vel.x + static_cast<float>(car->anim.counter)) * 20.0f));
    const int wheel = spin % 20 <= 9 ? 1 : 0;
    const float r = frnd_ex(&seed, 0.0f, 1.0f);
    const TURTLE saved = turtle;
    turtle_move(8.0f + 3.0f * k * std::fabs(r * k - 0.5f));
    turtle_turn((r * k - 0.5f) * k * 3.0f * static_cast<float>(car->shudder) / 2.0f + car->angle);
    // A model has six consecutive sprites: four bodies chosen by the variant, then these two wheel
    // frames. The wheels go first so that the body covers them.
    if (SPRITE *s = live_sprite(model_base() + 4 + wheel)) thing_shaded_sprite_plot(car, s, row);
    // Shifts the body alone, which makes it rattle against the wheels.
    turtle_move(frnd_ex(&seed, -0.5f, 0.5f) * k);
    if (SPRITE *s = live_sprite(car->spriteid)) thing_shaded_sprite_plot(car, s, row);
    turtle = saved;
    item_draw_loot_sparkle(car);
    return 1;
}

// Works in two stages: a heavy item ahead stops and reverses a running car, then a general hit
// applies damage and shares out momentum. The first stage can remove the other thing, which the id
// test before the second catches.
int32_t vehicle_collision(THING *car, THING *o) {
    const bool engine_on = car->anim.state != 0 && car->anim.state != 3;  // 3: parked, lights only
    if (o->typeid_ == THING_ITEM && o->mass >= 10.0f && engine_on && car->vel.x != 0.0f &&
        sat_i32(std::trunc(o->pos.x - car->pos.x)) > 0) {
        car->anim.state = 0;
        car->vel.x = -car->vel.x;
        car->vel.y = -car->vel.y;
        // Crash damage waits until the last shudder has died away, or lasting contact would charge
        // it again on each push.
        if (car->shudder == 0) {
            SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(car, 3.0f * static_cast<float>(rnd(50, 75)), 3,
                                                        std::min(1000, sat_i32(std::trunc(200.0f * std::fabs(car->vel.x)))));
            fx->a = 2;
            const int damage = sat_i32(std::trunc(std::fabs(10.0f * car->vel.x)));
            // item_damage may remove either thing, so the ids show whether the records still hold
            // the same ones.
            const uint16_t cid = car->id, oid = o->id;
            item_damage(car, damage);
            if (car->id != cid) return 1;
            // The velocity has already been reversed, so hitting at 3 gives a shudder of 30.
            car->shudder = sat_i8(-10.0 * car->vel.x);
            car->stun = 60;
            if (o->id == oid) {
                item_damage(o, damage);
                o->shudder = static_cast<int8_t>(-15);  // 241 as a byte
            }
        }
    }
    if (!o->id || std::fabs(car->vel.x) < 1.0f || o->invincible_counter) return 1;
    const uint16_t cid = car->id, oid = o->id;
    if (o->typeid_ == THING_ZOMBIE) {
        zombie_hit(o, rnd(0, 5));
        item_damage(car, rnd(1, 5));
    } else if (o->typeid_ == THING_HUMAN || o->walkover || o->nocollide) {
        return 1;
    } else {
        const float speed = std::sqrt(car->vel.x * car->vel.x + car->vel.y * car->vel.y);
        // At a speed of 3 this deals 4 to 20 points.
        item_damage(o, sat_i32(std::trunc((speed + 1.0f) * static_cast<float>(rnd(1, 5)))));
    }
    if (car->id != cid || o->id != oid) return 1;
    car->shudder = static_cast<int8_t>(-rnd(1, 3));
    // Subtracting as double and saturating avoids integer overflow when hitpoints are extreme.
    car->hitpoints = sat_i32(static_cast<double>(car->hitpoints) - rnd(1, sat_i32(std::trunc(o->mass))));
    car->pause = 1;
    // Blocks further hits through the test above until the counter has run out.
    o->invincible_counter = 30;
    const float sum = car->mass + o->mass;
    // The car's share of the total mass. A car of 1000 against 100 gives m of about 0.91: the
    // other gains 0.91 of the car's velocity and the car keeps 0.82. With equal masses the car
    // stops. The other thing is pushed first, while the car's old velocity is still there.
    const float m = sum > 0.0f ? car->mass / sum : 0.0f;
    if (sum > 0.0f) {
        o->vel.x += m * car->vel.x;
        o->vel.y += m * car->vel.y;
        car->vel.x *= 2.0f * m - 1.0f;
        car->vel.y *= 2.0f * m - 1.0f;
    }
    game_thing_script_event(car, o, THING_EVENT_BUMP);
    // A script can remove either thing, so both are checked before the second event. After that
    // one the car is no longer used.
    if (car->id != cid || o->id != oid) return 1;
    game_thing_script_event(o, car, THING_EVENT_BUMP);
    if (o->id != oid) return 1;
    SYNTH_EFFECT_STATE *fx = thing_sound_thump(o, 250.0f);
    fx->d = static_cast<float>(rnd(25, 50)) + frnd(0.5f, 2.0f) * m * 100.0f;
    fx->filt = frnd(50.0f, 2500.0f);
    fx->q = frnd(0.25f, 0.95f);
    fx->pitch *= frnd(0.1f, 3.0f);
    return 1;
}

void vehicle_wall(THING *car) {
    // The negative shudder set at the end holds off further wall messages, which would otherwise
    // reverse the car back into the wall and damage it again.
    if (car->shudder < 0 || car->vel.x == 0.0f) return;
    car->vel.x = -car->vel.x;
    car->vel.y = -car->vel.y;
    // A speed of 0.1 is raised to the minimum of 250, 0.5 gives 500, and 1 or more gives 1000.
    const int decay = std::clamp(sat_i32(1000.0f * std::fabs(car->vel.x)), 250, 1000);
    SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(car, 3.0f * static_cast<float>(rnd(50, 75)), 3, decay);
    fx->a = 2;
    const uint16_t cid = car->id;
    item_damage(car, sat_i32(std::trunc(std::fabs(10.0f * car->vel.x))));
    if (car->id != cid) return;
    car->shudder = static_cast<int8_t>(-30);  // 226 as a byte
    car->anim.state = 0;
}

// Several riders boarding or leaving in one tick share a single door sound. car_door_sound records
// the tick.
void door_once(THING *car, int getting_in) {
    if (door_tick == zov_ticks.load()) return;
    car_door_sound(car, getting_in);
}

}  // namespace

// Forgets the last door tick, so a tick count that starts over can't match it and swallow a sound.
void vehicle_reset() { door_tick = -1; }

// ---------------------------------------------------------------- making and driving

THING *vehicle_new() {
    THING *t = item_new(ITEM_VEHICLE);
    if (!t) return nullptr;
    t->spriteid = static_cast<int16_t>(model_base() + (game.vehicle.variant & 3));
    t->pos.x = -static_cast<float>(scaled_w) / 2.0f;
    t->pos.y = static_cast<float>(map_pixels_h()) - 16.0f;
    t->vel.x = 2.0f;
    // The car begins and ends its trip outside the map, so the edge must not hold it.
    t->tileflags = TILEFLAG_NO_EDGE_LIMIT;
    t->cyoa = static_cast<uint32_t>(session.vehicle_default_cyoa);
    const SPRITE *s = live_sprite(t->spriteid);
    t->rad.x = s ? static_cast<float>(s->w) / 2.0f : 0.0f;
    t->rad.y = 12.0f;
    t->flip = 1;
    t->mass = 1000.0f;
    t->hitpoints = 100;
    return t;
}

// A goal beyond the right map edge sends the car away for good and can end the mission on arrival.
void vehicle_drive_to(THING *car, float x, float y) {
    if (!car) return;
    car->anim.state = 2;
    car->destpos = THING_XY{x, y};
}

// ---------------------------------------------------------------- the handler

int32_t item_vehicle_action(THING *car, int32_t code, int32_t other) {
    if (!car) return 0;
    switch (code) {
    case THING_ACTION_DRAW: return vehicle_draw(car, other);
    case THING_ACTION_TICK: return vehicle_tick(car);
    case THING_ACTION_PAUSED_TICK:
        update_car_lights(car);
        return item_default_action(car, code, other);
    case THING_ACTION_PUSHED:
    case THING_ACTION_PUSH: {
        THING *o = thing_get_active(other);
        return o ? vehicle_collision(car, o) : 0;
    }
    case THING_ACTION_WALL:
        vehicle_wall(car);
        // The impact may have destroyed the car, in which case its id is 0 and the default action
        // is skipped.
        return car->id ? item_default_action(car, code, other) : 0;
    case 16: thing_get_active(other); return 1;
    case THING_ACTION_GOT_IN:
        if (THING *rider = thing_get_active(other)) {
            rider->stun = 60;
            door_once(car, 1);
        }
        return 1;
    case THING_ACTION_GOT_OUT:
        if (THING *rider = thing_get_active(other)) {
            rider->pos = car->pos;
            // Riders step out on the side of lower y unless they were moving right. The position
            // comes from the car's centre plus its y radius, 12 for a car from vehicle_new.
            if (rider->move_dir.x <= 0.0f) {
                rider->pos.y -= car->rad.y;
                thing_walk_touch(rider);
                rider->vel.y = -2.0f;
                rider->aim_angle = 1.0f;
            } else {
                rider->pos.y += car->rad.y;
                thing_walk_touch(rider);
                rider->vel.y = 2.0f;
                rider->aim_angle = 179.0f;
            }
            door_once(car, 0);
            rider->stun = 25;
        }
        return 1;
    default: return item_default_action(car, code, other);
    }
}

// ---------------------------------------------------------------- pieces

static void update_car_lights(THING *car) {
    if (!car) return;
    float w = 0.0f, h = 0.0f;
    own_size(car, &w, &h);
    // Parked lights are dimmed by stun: 20 gives a fifth of full brightness and 0 gives all of it.
    // Clamping negative values keeps the divisor at 5 or more.
    const float b = car->anim.state == 3 ? 5.0f / (static_cast<float>(std::max<int16_t>(car->stun, 0)) + 5.0f) : 1.0f;
    const float front = car->pos.x + std::trunc(w / 2.0f) + 16.0f;
    map_add_dynamic_light(front, car->pos.y - 12.0f, 0.5f * b, 0.35f * b, 0.2f * b, 100.0f);
    map_add_dynamic_light(front, car->pos.y + 12.0f, 0.5f * b, 0.35f * b, 0.2f * b, 100.0f);
    // Rear light at the tail: for a 64 pixel sprite front is 48 ahead of the centre, and 48 - 80
    // puts this one 32 behind it.
    map_add_dynamic_light(front - (w + 16.0f), car->pos.y, 0.5f * b, 0.0f, 0.0f, 50.0f);
}

static void car_door_sound(THING *car, int getting_in) {
    if (!car) return;
    door_tick = zov_ticks.load();
    SYNTH_EFFECT_STATE *fx = thing_sound_noise(car, 100.0f, 100);
    fx->delay = 0;
    fx->freq2 = 2.0f * fx->freq;
    fx->scale *= 0.5f;
    // While this lasts, vehicle_wall ignores walls and vehicle_collision deals no crash damage.
    car->shudder = static_cast<int8_t>(-10);  // 246 as a byte
    fx = thing_sound_pulse(car, 1.0f, 125);
    fx->delay = 10;
    // The pitch rises for getting in and falls for getting out, between the noises at delays 0 and
    // 30.
    fx->freq = getting_in ? 75.0f : 375.0f;
    fx->freq2 = getting_in ? 375.0f : 75.0f;
    fx->scale *= 0.5f;
    fx = thing_sound_noise(car, 200.0f, 125);
    fx->delay = 30;
    fx->freq2 = fx->freq / 4.0f;
    fx->scale *= 0.5f;
}

// A grey puff, the dummy off the view
static PARTICLE *smoke_particle(float x, float y) {
    PARTICLE *p = game_particle(x, y, 0);
    p->ticks = 180;
    p->layer = 0;
    p->spriteid = particles_base_id + 44;
    p->vel_x += fx_frnd(-0.1f, 0.1f);
    // Drifts upwards at about half a pixel per tick, as y grows downwards.
    p->vel_y = fx_frnd(-0.1f, 0.1f) - 0.5f;
    p->grow = 1.0025f;
    p->fade_in = 5;
    p->fade_out = 60;
    p->rotate = rndsign_ex(game_fx_seed()) * fx_frnd(2.0f, 5.0f);
    p->pos_x += fx_frnd(-4.0f, 4.0f);
    p->pos_y += fx_frnd(-8.0f, 8.0f);
    p->scale = fx_frnd(1.0f, 1.25f);
    p->draw = particle_fn_register(game_sprite_particle_draw);
    return p;
}

// Adds gravity and a bounce to the default update and passes on its result. Height is negative
// above the ground, so reaching 0 or more counts as landing.
int32_t bounce_particle_update(PARTICLE *p) {
    if (!p) return 0;
    const int32_t result = particle_default_update(p);
    p->vel_z += 0.15f;
    p->pos_z += p->vel_z;
    if (p->pos_z >= 0.0f) {
        uint32_t *seed = game_fx_seed();
        p->pos_z = 0.0f;
        // Turns the fall into a rise. Slow pieces keep 0.75 of their speed, while fast ones can
        // reach 1.25 and bounce higher than before.
        p->vel_z *= -std::clamp(fx_frnd(0.5f, 1.0f) * p->vel_x, 0.75f, 1.25f);
        // Spin nudges the piece along by at most 0.25: with vel_x at 2 and rotate at 10, the new
        // vel_x is 1.75.
        const float g = std::clamp(0.1f * p->rotate, -1.0f, 1.0f) * 0.25f;
        p->vel_x = 0.75f * p->vel_x + g;
        // Uses both velocities as just changed, so it has to stay last; a piece that has lost its
        // forward speed also stops spinning.
        p->rotate = rndsign_ex(seed) * p->vel_x * p->vel_z * p->rotate;
    }
    return result;
}
