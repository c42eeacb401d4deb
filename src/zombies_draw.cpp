// How a zombie looks and sounds and what it spills: its three body parts
// and reaching hands, the blood and gut particles (blood also for humans),
// the voice and the bite, and the voice's synthesizer patch.
#include <algorithm>
#include <cmath>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/lighting.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

// Used before its definition below.
static int32_t blood_bits_draw(PARTICLE *p);

namespace {

// Radians per degree. The sine calls in grabby_hands need it, while the angles handed to
// turtle_set_angle, turtle_turn and calc_angle_xy stay in degrees.
constexpr float DEG = 3.14159265358979f / 180.0f;

// Non-zero mutes zombie_sound only; the bite, the gut click and the squelch do not look at it.
int quiet = 0;
// Engine ticks of the last voice, bite, gut click and squelch.
int32_t voice_tick = -1000, bite_tick = -1000, click_tick = -1000, squelch_tick = -1000;

// A relaxed load is enough because the tick is just compared for equality, to let one sound of a
// kind through per tick; no other data is read on the strength of it.
int32_t now() { return zov_ticks.load(std::memory_order_relaxed); }
// Minus one in eight signed bits has the same bit pattern as an unsigned 255.
int8_t priority_255() { return static_cast<int8_t>(-1); }

// {sprite offset, uses left, weight}; the all-zero row ends the table.
struct GORE { int32_t offset, uses, weight; };
// The weights of a fresh table add up to 10, so offset 0 comes up three times in ten and each
// other offset once in ten.
constexpr GORE gore_table[9] = {{0, 10, 3}, {1, 1, 1}, {2, 1, 1}, {3, 2, 1}, {4, 1, 1},
                                {5, 2, 1}, {6, 2, 1}, {7, 2, 1}, {0, 0, 0}};

bool gore_end(const GORE &g) { return g.offset == 0 && g.uses == 0 && g.weight == 0; }

// One weighted pick from the copy; -1 when it has run dry.
int gore_pick(GORE *t) {
    int total = 0;
    for (int i = 0; !gore_end(t[i]); ++i) total += t[i].weight;
    // With no weight left, rnd would be handed the range 0 to -1; the -1 returned here ends the
    // caller's loop instead.
    if (total <= 0) return -1;
    int r = rnd(0, total - 1);
    // Walks the rows, taking each weight off r until r falls inside one. In a fresh table r = 4
    // passes row 0 (4 - 3 = 1) and row 1 (1 - 1 = 0), then 0 < 1 picks offset 2.
    for (int i = 0; !gore_end(t[i]); ++i) {
        if (r < t[i].weight) {
            int off = t[i].offset;
            if (--t[i].uses <= 0) {
                t[i].uses = 0;
                t[i].weight = 0;
            }
            return off;
        }
        r -= t[i].weight;
    }
    return -1;
}

// Common start of a gut or bone piece: thrown in a random direction at the given speed, plus a
// tenth of the thing's own motion. Callers tint the result by multiplying its colours, and the
// bones also replace vel_z.
PARTICLE *gore_particle(THING *z, int sprite, float speed) {
    PARTICLE *p = game_particle(z->pos.x, z->pos.y, 0);
    // Height is negative above the ground and guts_bits_update takes 0 or more as landed, so a
    // piece may not start below 0.
    p->pos_z = std::min(z->pos.z, 0.0f);
    p->spriteid = particles_base_id + sprite;
    p->global_colour = 1;
    p->ticks = 180;
    p->flipx = rnd5050();
    VEC2 v = calc_angle_xy(frnd(0, 360), speed);
    p->vel_x = v.x + z->vel.x * 0.1f;
    p->vel_y = v.y + z->vel.y * 0.1f;
    p->vel_z = -frnd(1, 2);
    p->angle = rnd(0, 3) * 90.0f;
    p->update = particle_fn_register(guts_bits_update);
    p->draw = particle_fn_register(blood_bits_draw);
    return p;
}

// Red is about 228, 28, 38 out of 255; the other colour is a near-black grey.
void set_blood_colour(PARTICLE *p, bool red) {
    if (red) {
        p->r = 0.894f;
        p->g = 0.109f;
        p->b = 0.149f;
    } else {
        p->r = p->g = p->b = 0.1f;
    }
    p->a = 1;
}

// The slot's own nodes (the table splits evenly between slots).
int patch_nodes(const SYNTH_EFFECT_STATE *fx, int need) {
    int slot = synth_effect_index(fx), slots = synth_effects_max();
    if (slot < 0 || slots <= 0 || slot >= slots) return -1;
    // With a tail slot of 320 and 40 slots, say, each slot owns 8 nodes, and the effect in slot 3
    // must start at node 24. Any other start would write into a neighbour's nodes, so it is
    // refused, as is a share smaller than the patch needs.
    int per = synth_effects_tail_slot() / slots;
    if (per < need || fx->first_node != slot * per || fx->first_node + per > SYN_NODES) return -1;
    return fx->first_node;
}

// A sprite that sprite_get does not find is skipped, so the other parts of the zombie still
// appear.
void plot(THING *z, int sprite, int row) {
    if (SPRITE *s = sprite_get(sprite)) thing_shaded_sprite_plot(z, s, row);
}

}  // namespace

// -1000 matches no tick counted up from zero, so the first sound of each kind after a reset is not
// mistaken for a second one in the same tick.
void zombies_draw_reset() {
    quiet = 0;
    voice_tick = bite_tick = click_tick = squelch_tick = -1000;
}

void zombies_quiet(int flag) { quiet = flag; }

// ---------------------------------------------------------------- drawing

static void grabby_hands(THING *z, int row) {
    // Phase of the reach: 0 at counter 0, 0.5 at 30 and 1 at 60.
    float p = z->anim.weapon_counter / 60.0f;
    SPRITE *hand = sprite_get(particles_base_id + 7);
    // e is the side, -1 or 1; it mirrors the angles and picks the sprite's flip.
    for (int e = -1; e <= 1; e += 2) {
        // Saved for each hand, so the second starts from the body again and not from the first
        // hand, and the tint below is not multiplied in twice.
        TURTLE saved = turtle;
        turtle.r *= 0xB2 / 255.0f;
        turtle.g *= 0xA3 / 255.0f;
        turtle.b *= 0xAF / 255.0f;
        // Leaning shortens the reach on one side. At an angle of 7.5 the -1 hand gets 0.5 and the
        // other is held at 1; from 15 on the -1 hand no longer stretches at all.
        float l = std::clamp(z->angle / 15 * e + 1, 0.0f, 1.0f);
        if (z->anim.extra != 0) {
            // The hand's distance grows with the cube of the sine, so it starts slowly and ends
            // far out: with l at 1 it is 5 at p = 0, about 7.5 at p = 0.5 and 12 at p = 1. The
            // turn comes after the move, so it rotates the sprite without shifting the hand.
            turtle_set_angle(z->aim_angle + e * (20 * p + 5));
            float s = std::sin(90 * p * DEG);
            turtle_move(s * s * s * 7 * l + 5);
            turtle_turn(-45 * (1 - p) * e);
        } else {
            // Here the hand goes out and back, 5 to 12 to 5 over the phase. The turn comes before
            // the move, so the wave swings the hand's position too: at p = 0.75 it is 22.5
            // degrees, or 67.5 with the hint set.
            turtle_set_angle(z->aim_angle + e * (5 * p + 15));
            float wave = e * p * 30 * std::sin((360 * p + 180) * DEG);
            turtle_turn(z->anim.hint ? wave * 3 : wave);
            turtle_move(std::sin(180 * p * DEG) * 7 * l + 5);
        }
        sprite_batch_plot(hand, e > 0 ? 1 : 0, row);
        turtle = saved;
    }
}

// The turtle must already stand at the zombie with its heading and colour set, since z->pos is not
// read here. All parts are placed relative to it, and it is put back at the end.
void zombie_draw(THING *z, int row) {
    if (!z) return;
    TURTLE saved = turtle;
    // 1 for an unflipped zombie and -1 for a flipped one, so the same lean angle is mirrored.
    const float s = 1 - 2.0f * z->flip;
    const double base = turtle.angle;
    // A sheet that did not load has no looks: that part is not drawn.
    const bool heads = zombie_head_count > 0, bodies = zombie_body_count > 0;
    // The low byte of zombietype picks the head, the next the upper body, the third the legs. The
    // modulo keeps any value inside the loaded sheets: 0x020105 with four heads and four bodies
    // gives head 1, upper body 1 and legs 2.
    const int h = heads ? (z->zombietype & 255) % zombie_head_count : 0;
    const int u = bodies ? ((z->zombietype >> 8) & 255) % zombie_body_count : 0;
    const int k = bodies ? ((z->zombietype >> 16) & 255) % zombie_body_count : 0;
    float head_turn = std::clamp(s * z->angle, -45.0f, 45.0f);
    const int state = z->anim.state;
    if (state == ZOMBIE_FALLEN || state == ZOMBIE_CARRIED) {
        turtle_set_angle(base + s * z->angle);
        if (state == ZOMBIE_CARRIED) {
            turtle_move(5);
            head_turn = 0;
        }
    } else if (state == ZOMBIE_GETTING_UP) {
        // g is 0 when lying at 90 degrees and 1 when upright. At 0 both moves vanish, as for a
        // fallen zombie, and at 1 they are the -5 and 10 of a standing one, so the pose joins both
        // ends without a jump.
        float g = 1 - std::fabs(z->angle) / 90;
        turtle_move(-5 * g * g);
        turtle_set_angle(base + s * z->angle);
        turtle_move(10 * g);
    } else {
        // Stepping back before turning makes the zombie lean about a point 5 behind the start, not
        // about its own middle.
        turtle_move(-5);
        turtle_set_angle(base + s * z->angle);
        turtle_move(10);
    }
    if (z->shudder > 0) {
        // Bit 2 of the countdown makes a flicker: the colour is black for values 1 to 3, normal
        // for 4 to 7, black again for 8 to 11.
        float f = static_cast<float>((z->shudder >> 2) & 1);
        turtle.r *= f;
        turtle.g *= f;
        turtle.b *= f;
    }
    // Bits 2 and 1 of flop each give a bob of 0 or -1; with flop at 4 only b1 is -1. Bit 0 picks
    // the head frame further down.
    const float b1 = -static_cast<float>((z->anim.flop >> 2) & 1), b2 = -static_cast<float>((z->anim.flop >> 1) & 1);
    const double body_angle = turtle.angle;
    const bool hands = z->anim.weapon_counter != 0 && state != ZOMBIE_FALLEN;
    // Each body has five sprites in a row: three leg frames, then the torso, then the torso for
    // turnframe. Legs 2 at legframe 4 use offset 2 * 5 + 1 = 11.
    const int legs = zombies_base_id + k * 5 + z->legframe % 3;
    // With turnframe set, the hands and head are plotted before the legs and torso; otherwise they
    // come after them.
    if (z->turnframe) {
        if (hands) grabby_hands(z, row);
        turtle_move(b1 + b2);
        turtle_set_angle(body_angle + head_turn);
        if (heads) plot(z, zombie_heads_base_id + h * 3 + 2, row);
        // The heading goes back to the body's before the next move, or the step would follow the
        // turned head.
        turtle_set_angle(body_angle);
        turtle_move(-b1);
        if (bodies) plot(z, legs, row);
        turtle_move(b2);
        if (bodies) plot(z, zombies_base_id + u * 5 + 4, row);
    } else {
        if (bodies) plot(z, legs, row);
        turtle_move(b2);
        if (bodies) plot(z, zombies_base_id + u * 5 + 3, row);
        if (hands) grabby_hands(z, row);
        turtle_move(b1);
        turtle_set_angle(body_angle + head_turn);
        if (heads) plot(z, zombie_heads_base_id + h * 3 + (z->anim.flop & 1), row);
    }
    turtle = saved;
}

// ---------------------------------------------------------------- gore and blood

void zombie_slosh_out_some_guts(THING *z, int count) {
    if (!z) return;
    GORE table[9];
    // Picks use up the copy, so each call starts again with the full number of uses.
    std::copy(std::begin(gore_table), std::end(gore_table), table);
    for (int n = 0; n < count; ++n) {
        int off = gore_pick(table);
        if (off < 0) break;
        PARTICLE *p = gore_particle(z, 32 + off, frnd(0, 1));
        // Multiplying darkens whatever colour the particle already has, green the most.
        if (z->burning > 0) {
            p->r *= 0.3f;
            p->g *= 0.1f;
            p->b *= 0.5f;
        }
    }
}

void zombie_slosh_out_some_bones_ex(THING *z, int count, int shatter) {
    if (!z) return;
    const bool burnt = z->burning > 0;
    count = std::min(count, static_cast<int>(PARTICLE_MAX));  // a script's count: more would only make dummies
    for (int n = 0; n < count; ++n) {
        // The first piece is always sprite 24 and the rest are drawn from 25 to 31, so 24 appears
        // once per call.
        int sprite = 24 + (n == 0 ? 0 : rnd(1, 7));
        if (shatter && rnd5050()) {
            float r = burnt ? 0.5f : 0.75f, g = burnt ? 0.3f : 0.75f, b = burnt ? 0.1f : 0.75f;
            VEC2 v = calc_angle_xy(frnd(0, 360), 1);
            game_shatter_spriteid_3d(particles_base_id + sprite, z->pos.x, z->pos.y, z->pos.z, v.x, v.y, z->vel.z,
                                     rnd5050(), 1, r, g, b);
            VEC2 w = calc_angle_xy(frnd(0, 360), 1);
            game_bits_from_spriteid_3d(particles_base_id + sprite, z->pos.x, z->pos.y, z->pos.z, w.x, w.y, z->vel.z, 3,
                                       1, r, g, b, 1);
        } else {
            PARTICLE *p = gore_particle(z, sprite, frnd(0, 0.75f));
            // Replaces the upward speed from gore_particle, so that a tenth of the thing's
            // vertical speed is carried along.
            p->vel_z = z->vel.z * 0.1f - frnd(1, 2);
            if (burnt) {
                p->r *= 0.5f;
                p->g *= 0.3f;
                p->b *= 0.1f;
            } else {
                p->r *= 0.75f;
                p->g *= 0.75f;
                p->b *= 0.75f;
            }
        }
    }
}

void zombie_slosh_out_some_bones(THING *z, int count) { zombie_slosh_out_some_bones_ex(z, count, 1); }

// Returns the last drop made, so a change to the result touches that one only. A null thing or a
// count of 0 or less gives the dummy particle.
PARTICLE *game_blood_spray(THING *t, int count, int red) {
    PARTICLE *last = particle_dummy();
    if (!t) return last;
    count = std::min(count, static_cast<int>(PARTICLE_MAX));
    for (int n = 0; n < count; ++n) {
        PARTICLE *p = game_particle(t->pos.x, t->pos.y, 0);
        p->pos_z = t->pos.z;
        p->spriteid = particles_base_id + 1;
        p->ticks = 180;
        p->fade_out = 45;
        VEC2 v = calc_angle_xy(frnd(0, 360), frnd(0, 1));
        p->vel_x = v.x + t->vel.x * 0.25f;
        p->vel_y = v.y + t->vel.y * 0.25f;
        p->vel_z = -frnd(2, 3);
        p->grow = 0.99f;
        // The landing code reads this 2 to pick its group of splat sprites; game_blood_drop uses
        // 1.
        p->info = 2;
        set_blood_colour(p, red && n == 0);
        p->update = particle_fn_register(blood_bits_update);
        p->draw = particle_fn_register(blood_bits_draw);
        last = p;
    }
    return last;
}

PARTICLE *game_blood_drop(THING *t, int red) {
    if (!t || (t->inside_id != 0 && t->inside_id < THING_SEARCH)) return particle_dummy();
    PARTICLE *p = game_particle(t->pos.x, t->pos.y + 8, 0);
    // Starts 8 above the ground. With the rise of 0.3 below and 0.15 of gravity per update, it
    // reaches the ground on the 12th update unless it meets a colliding tile first.
    p->pos_z = -8;
    p->spriteid = particles_base_id + 1;
    p->ticks = 180;
    p->fade_out = 45;
    p->grow = 1.1f;
    p->scale = 0.5f;
    VEC2 v = calc_angle_xy(frnd(0, 360), frnd(0, 0.25f));
    p->vel_x = v.x + t->vel.x * 0.5f;
    p->vel_y = v.y + t->vel.y * 0.5f;
    p->vel_z = -0.3f;
    p->info = 1;
    set_blood_colour(p, red != 0);
    p->update = particle_fn_register(blood_bits_update);
    p->draw = particle_fn_register(blood_bits_draw);
    return p;
}

int32_t blood_bits_update(PARTICLE *p) {
    // info is the stage. 1 and 2 fly and become a splat, stage 0; a negative value other than -2
    // flies and becomes -2. Stages 0 and -2 lie on the ground.
    const int phase = p->info;
    const bool flying = phase != 0 && phase != -2;
    if (flying) {
        p->vel_z += 0.15f;
        p->pos_z += p->vel_z;
    }
    particle_default_update(p);
    // A splat has grown to full size. Scale and growth are both pinned to 1, so this block does
    // not run again and the drop into the debris is tried once.
    if (!flying && p->scale > 1) {
        p->scale = 1;
        p->grow = 1;
        if (phase == 0 && game_debris_try_drop(p, 0)) return 0;
    }
    TILE *tile = map_coord_tile(p->pos_x, p->pos_y);
    if (!tile) {
        p->ticks = 0;
        return 0;
    }
    // Blood lands on reaching the ground or, at any height, on entering a colliding tile.
    if (!flying || !(p->pos_z >= 0 || tile_collides(tile))) return 0;
    p->pos_z = 0;
    p->vel_x = p->vel_y = p->vel_z = 0;
    p->flipx = rnd5050();
    const bool wet = tile->wet != 0;
    p->ticks = wet ? 30 : 300;
    p->fade_out = wet ? 30 : 180;
    if (phase == 1 || phase == 2) {
        // Stage 1 gives sprite offsets 16 to 19 and stage 2 gives 20 to 23.
        p->spriteid = particles_base_id + 16 + 4 * (phase - 1) + rnd(0, 3);
        p->scale = 0.5f;
        p->grow = 1.1f;
        p->layer = 3;
        p->info = 0;
    } else if (phase < 0) {
        p->ticks = 30;
        p->global_colour = 0;
        p->g = p->b = 1;
        p->info = -2;
    }
    return 0;
}

int32_t guts_bits_update(PARTICLE *p) {
    p->vel_z += 0.15f;
    p->pos_z += p->vel_z;
    particle_default_update(p);
    // A wall reverses the sideways motion only; the fall goes on.
    if (is_pos_solid(p->pos_x, p->pos_y)) {
        p->vel_x = -p->vel_x;
        p->vel_y = -p->vel_y;
    }
    if (p->pos_z < 0) return 0;
    p->pos_z = 0;
    TILE *tile = map_coord_tile(p->pos_x, p->pos_y);
    // A piece moving towards larger y on stairs keeps its full bounce and nearly all its speed, so
    // it goes on hopping down. A landing speed of 3 becomes -3 here and -1.5 elsewhere.
    const bool stairs = tile && tile->id == TILE_STAIRS && p->vel_y > 0;
    p->vel_z *= stairs ? -1.0f : -0.5f;
    p->vel_x *= 0.8f;
    p->vel_y *= stairs ? 0.99f : 0.8f;
    p->rotate *= 0.5f;
    const bool wet = tile && tile->wet;
    // vel_z has already been reversed, so off the stairs this asks for a landing speed above 1.
    // Pieces with a non-zero state click, at most one per tick among them all; those with state 0
    // squelch on their first landing instead.
    if (p->state != 0 && -p->vel_z > 0.5f && !wet && click_tick != now()) {
        click_tick = now();
        SYNTH_EFFECT_STATE *fx = sound_noise(0, 0);
        fx->a = 2;
        fx->pitch *= frnd(1, 2);
        fx->filt = 5000;
        fx->q = 0.9f;
        fx->freq2 = 3 * fx->freq;
        fx->scale = std::clamp(-pos_vol(p->pos_x, p->pos_y) * p->vel_z * fx->scale, 0.0f, 0.5f);
    }
    // From the second landing on, each one offers the piece to the debris: slot 2 for the bone
    // sprites 24 to 31 and for 45, slot 1 for the rest.
    if (p->info != 0) {
        int sprite = p->spriteid - particles_base_id;
        int slot = (sprite >= 24 && sprite <= 31) || sprite == 45 ? 2 : 1;
        game_debris_try_drop(p, slot);
        return 0;
    }
    p->info = 1;  // landed once
    p->layer = 1;
    p->ticks = 300;
    p->fade_out = 180;
    if (p->state == 0 && squelch_tick != now()) {
        squelch_tick = now();
        // Attack and decay share 50 between them, so only the shape of the squelch varies.
        int a = rnd(5, 25);
        SYNTH_EFFECT_STATE *fx = sound_noise(static_cast<float>(rnd(20, 1000)), 50 - a);
        fx->a = static_cast<float>(a);
        fx->d = static_cast<float>(50 - a);
        fx->freq2 = 2.0f * rnd(20, 1000);
        fx->filt = frnd(50, 1000);
        fx->q = 0.75f + frnd(0, 0.2f);
        fx->scale *= 0.5f * pos_vol(p->pos_x, p->pos_y);
        fx->priority = priority_255();
    }
    return 0;
}

// Draws guts and bones as well as blood. The turtle is restored so that this spot's light does not
// tint what is drawn next.
static int32_t blood_bits_draw(PARTICLE *p) {
    TURTLE saved = turtle;
    game_set_turtle_lighting_for_pos(p->pos_x, p->pos_y);  // the ring has already applied the colour
    particle_default_alpha_draw(p);
    turtle = saved;
    return 0;
}

// ---------------------------------------------------------------- voice

ZOMBIE_VOICE zombie_voice(const THING *z) {
    // The same values that head byte 3 with id 0 would give.
    if (!z) return ZOMBIE_VOICE{3, 0, 0.25f, 0, 303, 27};
    int head = z->zombietype & 255, id = z->id;
    ZOMBIE_VOICE v;
    // The voice depends only on head and id, so a zombie keeps it for as long as both stay. Head
    // 12 with id 5 gives c = 17 % 7 = 3, q = 15/19, e = 1/3, d = 7/15, i = 312 and j = 28.
    v.c = (head + id) % 7;
    v.q = static_cast<float>((id * 367) % 20) / 19;
    v.e = 1.0f / static_cast<float>(head % 10 + 1);
    v.d = static_cast<float>((id * 235) & 15) / 15;
    v.i = head + 300;
    v.j = static_cast<int>(std::trunc(v.e * 10 + 25));
    return v;
}

// One voice per tick for all zombies together. A refused call gets the dummy effect, which callers
// can adjust like a real one.
SYNTH_EFFECT_STATE *zombie_sound(THING *z) {
    if (quiet || voice_tick == now()) return sound_dummy();
    voice_tick = now();
    ZOMBIE_VOICE v = zombie_voice(z);
    SYNTH_EFFECT_STATE *fx = thing_effect_ex(z, zombie_effect, -1);
    // c runs from 0 to 6, which makes the second factor 0.25 to 1.5.
    fx->pitch = frnd(0.1f, 0.2f) * (v.c / 6.0f * 1.25f + 0.25f);
    fx->a = 20;
    fx->d = frnd(350, 750);
    fx->filt = 10000;
    fx->duty2 = 0.5f;
    fx->freq = (v.e + 0.5f) * 1500;
    fx->i = v.i;
    fx->j = v.j;
    fx->duty = v.d * 0.525f + 0.4f;
    fx->q = v.q * 0.1f + 0.8f;
    // One time in three the tone glides upwards, otherwise down to between an eighth and three
    // quarters of its start.
    fx->freq2 = onein(3) ? frnd(1, 1.5f) * fx->freq : frnd(0.125f, 0.75f) * fx->freq;
    fx->priority = priority_255();
    return fx;
}

// Two layers, noise and thump, but only the thump is returned, so a caller's changes do not reach
// the noise.
SYNTH_EFFECT_STATE *zombie_bite(THING *z) {
    if (bite_tick == now()) return sound_dummy();
    bite_tick = now();
    SYNTH_EFFECT_STATE *noise = thing_sound_noise(z, 1000, 100);
    noise->a = 25;
    noise->freq2 = 10;
    noise->q = 0.5f;
    noise->filt = 5 * noise->freq;
    noise->pitch = frnd(0.5f, 1.5f);
    noise->priority = priority_255();
    noise->scale *= 0.5f;
    SYNTH_EFFECT_STATE *thump = thing_sound_thump(z, 1000);
    thump->q = 0.95f;
    thump->i = 20;
    thump->freq = frnd(250, 1000);
    thump->a = 3;
    thump->d = 150;
    thump->s = 0.9f;
    thump->r = 0;
    thump->filt = 2 * thump->freq;
    thump->pitch = frnd(0.25f, 1);
    thump->scale *= 0.5f;
    return thump;
}

int32_t zombie_effect(SYNTH_EFFECT_STATE *fx) {
    // Seven is the longest chain: duty ramp, glide, voice, second oscillator, modulator, low-pass
    // and envelope.
    int n = patch_nodes(fx, 7);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    // pitch scales both ends of the glide, so the interval between them stays the same.
    const float f = fx->pitch * fx->freq, f2 = fx->pitch * fx->freq2;
    int node = n, voice;
    // With both ramp ends at zero the voice takes the fixed fx->duty and needs one node fewer. The
    // duty ramp lasts through the release, the glide only through attack and decay.
    if (fx->ramp_start != 0 || fx->ramp_end != 0) {
        int duty = node++;
        syn_ramp(s, duty, fx->ramp_start, fx->ramp_end, fx->a + fx->d + fx->r);
        int glide = node++;
        syn_ramp_freq(s, glide, f, f2, fx->a + fx->d);
        voice = node++;
        syn_osc_triangle(s, voice, f);
        syn_osc_amp(s, voice, fx->scale);
        syn_osc_in_freq(s, voice, glide);
        syn_osc_in_duty(s, voice, duty);
    } else {
        fx->ramp_start = fx->ramp_end = 0.5f;
        int glide = node++;
        syn_ramp_freq(s, glide, f, f2, fx->a + fx->d);
        voice = node++;
        syn_osc_triangle(s, voice, f);
        syn_osc_amp(s, voice, fx->scale);
        syn_osc_duty(s, voice, fx->duty);
        syn_osc_in_freq(s, voice, glide);
    }
    int second = node++;
    const float hz = static_cast<float>(fx->i);
    if (fx->k == 2) syn_osc_noise(s, second, hz);
    else if (fx->k != 0) syn_osc_pulse(s, second, hz);
    else syn_osc_triangle(s, second, hz);
    syn_osc_duty(s, second, fx->duty2);
    // The voice drives the loudness of the second oscillator and is not mixed in by itself.
    syn_osc_in_amp(s, second, voice);
    int last = second;
    // Each optional stage takes the previous one as input and becomes last, so the envelope
    // connects correctly whichever stages are left out.
    if (fx->j > 0) {
        int mod = node++;
        syn_osc_triangle(s, mod, static_cast<float>(fx->j));
        syn_osc_duty(s, mod, 0.5f);
        syn_osc_in_amp(s, mod, last);
        last = mod;
    }
    if (fx->filt != 0) {
        int lp = node++;
        syn_filt_lowpass(s, lp, fx->filt);
        syn_filt_q(s, lp, fx->q);
        syn_filt_in(s, lp, last);
        last = lp;
    }
    int env = node++;
    syn_adsr(s, env, fx->a, fx->d, fx->s, fx->r);
    syn_adsr_in(s, env, last);
    syn_mix(s, env, 1);
    syn_reset(s, env);
    return EFFECT_RESULT_FINISHED;
}
