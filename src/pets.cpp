/*
 * Gives a hopping pet its face, movement and picture in separate passes over one thing. The logic
 * pass leaves a face number and a countdown in anim.substate, and the walk leaves a leg frame and
 * a vertical speed. Drawing then adds those frame numbers to the first sprite of the pet, found
 * from its character's pet value and body type. Whether the pet wields its weapon or carries it
 * crosswise is worked out afresh in each pass and picks the set of cells. Drawing moves and tints
 * the global turtle, so it is saved first and put back at the end.
 */
#include "src/pets.h"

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
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/weapons.h"

namespace {

int32_t hop_tick = -1;  // zov_ticks of the last hop sound: one a tick for all pets

// Sound kinds for a hop on dry ground: hop_sound multiplies them by 2000 for the thump, so the
// values matter, not just their order.
enum { HOP_LAND = 1, HOP_PUSH = 2, HOP_RISE = 3 };

// Also null for a sprite that exists but has no atlas, so callers need one test before plotting.
SPRITE *live_sprite(int32_t id) {
    SPRITE *s = sprite_get(id);
    return s && s->atlas ? s : nullptr;
}

// Values of 1 and below share the first bank, 2 has the second, and 3 and above share the third.
const PET_BANK &bank_of(int pet) {
    const int index = pet <= 1 ? 0 : pet == 2 ? 1 : 2;
    return session.pet_banks[index];
}

bool carries_crosswise(const CHARACTER *c) { return (c->use_info & USE_INFO_NO_USE_WEAPON) != 0; }

// False for a pet carrying crosswise even though it has a weapon, so it keeps the unarmed cells
// and faces.
bool wields(THING *t, const CHARACTER *c) { return human_wielded_weapon(t) != 0 && !carries_crosswise(c); }

void hop_sound(THING *t, int kind, float strength) {
    const float vol = thing_vol(t);
    // The volume test comes before the tick is claimed, so a pet too quiet to hear does not use up
    // the one sound of that tick.
    if (vol < 0.05f || hop_tick == zov_ticks.load()) return;
    hop_tick = zov_ticks.load();
    const float f = std::clamp(std::fabs(strength), 0.25f, 1.0f);
    if (is_pos_wet(t->pos.x, t->pos.y)) {
        SYNTH_EFFECT_STATE *fx = thing_sound_noise(t, 250.0f, sat_i32(static_cast<float>(rnd(25, 100)) * f));
        fx->a = 15;
        fx->freq2 = 1000;
        fx->scale *= f * 0.5f;
        fx->q = 0.75f;
        fx->pitch *= frnd(1.0f, 3.0f);
        fx->i = rnd(30, 50);
        thing_splash_effect_ex(t, 6.0f, 1, 30);
    } else if (is_pos_snow(t->pos.x, t->pos.y)) {
        SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(t, 500.0f, 16.0f, 10);
        fx->a = 50;
        fx->filt = 1000;
        fx->scale *= f * f;
    } else {
        SYNTH_EFFECT_STATE *fx = sound_thump_ex(static_cast<float>(kind) * 2000.0f, 255);
        fx->d = 10;
        fx->filt = 50;
        fx->q = 0.5f;
        fx->pitch *= 3.0f * frnd(0.75f, 1.5f);
        fx->scale = vol * vol;
    }
}

// The call of a pet of value 1: a ring-modulated cry whose voice comes from the seed.
void call_out(THING *t, const CHARACTER *c) {
    t->shudder = -5;
    const float h = frnd(1.0f, 1.25f);
    SYNTH_EFFECT_STATE *fx = thing_sound_ringmod(t, h, sat_i32(frnd(75.0f, 150.0f)));
    const uint32_t seed = static_cast<uint32_t>(c->seed);
    // The seed fixes e between 0.25 and just under 1, so a pet keeps its own pitch range from call
    // to call; seed 180 gives 0.5 * 0.75 + 0.25 = 0.625. Only h varies the pitch each time.
    const float e = static_cast<float>(seed % 360u) / 360.0f * 0.75f + 0.25f;
    const float g = static_cast<float>((seed * 9u + 12343u) % 360u) / 360.0f;
    fx->freq = 366;
    fx->duty2 = 0.95f;
    fx->k = 2;
    fx->freq2 = frnd(0.1f, 0.5f) * 366.0f;
    fx->pitch *= h * e * 3.5f;
    fx->a = 25;
    fx->r += static_cast<float>(rnd(0, 50));
    fx->s = frnd(0.1f, 0.5f);
    fx->q = 0.95f - 0.1f * e;
    fx->filt = 500;
    fx->i = sat_i32(std::trunc(g * g * 65.0f + 35.0f));
    fx->scale *= 1.5f;
    game_alert_room_ex(map_selected(), t->pos.x, t->pos.y, 0.5f, 1);
    // Starts the face countdown that pet_logic runs down; the mark in pet_draw shows while it is
    // above 9.
    t->anim.substate = 15;
}

// The later part of the countdown, 7 to 1, shows the second face of the pair. The numbers are
// offsets from the head cell: 2 and 3 reach cells 16 and 17, while 6 and 7 from the wielding head
// reach 19 and 20, the last of the pet's 21.
void face_from_timer(THING *t, bool wielding) {
    const int timer = t->anim.substate;
    if (timer == 0) return;
    if (timer <= 7) t->faceframe = wielding ? 7 : 3;
    else t->faceframe = wielding ? 6 : 2;
}

void plot_cell(THING *t, int32_t base, int cell, int row) {
    if (SPRITE *s = live_sprite(base + cell)) thing_shaded_sprite_plot(t, s, row);
}

float mirror(const THING *t) { return t->flip ? -1.0f : 1.0f; }

}  // namespace

void pets_reset() { hop_tick = -1; }

int pet_bank_type_count(int pet) { return bank_of(pet).pets; }

// The pet's cell 0; -1 when its bank has none
static int32_t pet_first_sprite(const CHARACTER *c) {
    if (!c) return -1;
    const PET_BANK &bank = bank_of(c->pet);
    if (bank.pets <= 0) return -1;
    // The second modulo keeps a negative body type in range: -1 with 3 pets gives (-1 + 3) % 3 =
    // 2.
    const int which = ((c->bodytype % bank.pets) + bank.pets) % bank.pets;
    return bank.first_id + which * GFX_SPRITES_PER_PET;
}

// ---------------------------------------------------------------- per tick

void pet_logic(THING *t) {
    if (!t) return;
    const CHARACTER *c = human_char(t);
    const bool wielding = wields(t, c);
    if (t->anim.counter > 0 || t->anim.weapon_counter != 0) t->faceframe = 0;
    // A running countdown or a wielded weapon clears the idle face here; face_from_timer below
    // then sets the countdown's face. The seed staggers the idle face between pets: with low seed
    // bits of 5 it may come at ticks 27, 59 and so on.
    if (t->anim.substate != 0 || wielding) {
        t->faceframe = 0;
    } else if ((static_cast<uint32_t>(static_cast<uint16_t>(t->thingseed)) + static_cast<uint32_t>(game_ticks)) % 32u == 0 &&
               rnd5050()) {
        t->faceframe = 1;
    }
    uint8_t &timer = t->anim.substate;
    // A countdown of 1, or one above 128, ends at once and restores the plain face.
    if (timer >= 2 && timer <= 128) {
        --timer;
    } else if (timer != 0) {
        timer = 0;
        t->faceframe = 0;
    }
    if (c->pet == 1) {
        // The countdown must be below 6 before another call, so calls are at least 10 ticks apart:
        // 15 falls to 5 in that time.
        if (human_cmd_is_new(t, CMD_FLAG_SWAP) && timer < 6) {
            call_out(t, c);
            if (wielding) {
                t->faceframe = 6;
                return;
            }
            if (carries_crosswise(c)) human_drop_all_weapons(t);
        }
        face_from_timer(t, wielding);
        return;
    }
    // Pets of other values react to their weapon counter instead of the swap command. The return
    // leaves the countdown at 20 for this tick, and it starts to fall on the next.
    if (t->anim.weapon_counter == 15) {
        timer = 20;
        t->faceframe = 2;
        return;
    }
    face_from_timer(t, false);
}

void pet_walk(THING *t) {
    if (!t) return;
    const CHARACTER *c = human_char(t);
    const bool wielding = wields(t, c);
    const int dex = human_effective_stat(t, STAT_DEXTERITY);
    // An unarmed pet gets at least the push of dexterity 5: dexterity 3 counts as 0.5 unarmed but
    // 0.3 when wielding.
    const float a = !wielding && dex < 5 ? 0.5f : static_cast<float>(dex) * 0.1f;
    const float d = std::clamp(c->speed_bonus + 1.0f + a, 0.1f, 4.0f);
    t->vel.x = (t->vel.x + t->move_dir.x * 0.1f * d) * t->friction;
    t->vel.y = (t->vel.y + t->move_dir.y * 0.1f * d) * t->friction;
    // The move may change the thing's id; if it does, the rest of the hop is skipped rather than
    // applied to whatever the slot now holds.
    const uint16_t id = t->id;
    thing_update_map_position(t);
    if (t->id != id) return;
    const float b = c->bounceval + 1.0f;
    // Height is negative above the ground, so zero or more means landed. The old leg frame is kept
    // because it tells a pet that just came down from one standing still, which must stay silent.
    if (t->pos.z >= 0.0f) {
        t->pos.z = 0.0f;
        t->anim.flop = 1;
        const uint8_t leg = t->legframe;
        t->legframe = 0;
        const float speed2 = t->vel.x * t->vel.x + t->vel.y * t->vel.y;
        if (speed2 > 0.05f) {
            // Faster pets hop lower: with bounceval 0, a squared speed of 1 gives -0.9, and 0.1
            // gives -0.99.
            t->vel.z = (speed2 * 0.1f - 1.0f) * b;
            hop_sound(t, HOP_PUSH, t->vel.z);
        } else {
            t->vel.z = 0.0f;
            if (leg != 0) hop_sound(t, HOP_LAND, 0.0f);
        }
    } else {
        // Landing leaves flop at 1, so the rise sound comes on the first rising tick in the air,
        // then every third tick while the pet still rises unarmed.
        if (t->anim.flop > 0) --t->anim.flop;
        if (t->vel.z >= 0.0f) {
            t->legframe = 2;
        } else {
            // With b at 1, a rise faster than 0.5 shows frame 0, a slower one frame 1, and falling
            // frame 2.
            t->legframe = t->vel.z < -b / 2.0f ? 0 : 1;
            if (!wielding && t->anim.flop == 0) {
                t->anim.flop = 3;
                hop_sound(t, HOP_RISE, t->vel.z);
            }
        }
    }
    if (!(t->actioncmd & CMD_FLAG_MOVE) &&
        (static_cast<uint32_t>(static_cast<uint16_t>(t->thingseed)) + static_cast<uint32_t>(t->tick_count)) % 64u == 0)
        thing_splash_effect(t, 6.0f);
}

// ---------------------------------------------------------------- drawing

static void pet_weapon_draw(THING *t, int from_behind, int row) {
    if (!t) return;
    const int32_t w = human_weapon(t);
    if (!w) return;
    const CHARACTER *c = human_char(t);
    const WEAPON_INFO *info = weapon_info(w);
    const TURTLE saved = turtle;
    if (carries_crosswise(c) || t->anim.state == 11) {
        SPRITE *s = weapon_sprite(w);
        if (!s || !s->atlas || info->no_held_sprite) return;
        turtle_set_angle(t->angle);
        turtle_trans(mirror(t) * s->offset_x, -(s->offset_y - 2.0f));
        turtle_turn(from_behind ? 90.0f : 270.0f * static_cast<float>(flipx(t)));
        main_sprite_batch_plot_centered(s, t->flip ? 0 : 1, row);
    } else if (t->anim.state != 4) {
        turtle_trans(mirror(t) * info->melee_shift.x, -t->data.weapon_state.off.y);
        float angle = t->swing_angle + t->data.weapon_state.angle_add + t->angle;
        if (info->melee_aiming) angle += t->aim_angle;
        turtle_set_angle(angle);
        float reach = t->data.weapon_state.off.x + 3.0f + t->data.weapon_state.reach;
        if (info->melee_aiming) reach += info->melee_aiming_offset;
        turtle_move(reach);
        // Turned after the move, so the weapon's own angle tilts its picture without shifting
        // where it is held.
        turtle_turn(info->melee_weapon_angle * static_cast<float>(flipx(t)));
        if (WEAPON_DRAW_FN draw = weapon_draw_func(info)) {
            draw(t, t->flip);
        } else if (SPRITE *s = weapon_sprite(w); s && s->atlas) {
            main_sprite_batch_plot(s, t->flip, row);
        }
    }
    turtle = saved;
}

void pet_draw(THING *t, int row) {
    if (!t) return;
    const CHARACTER *c = human_char(t);
    const int32_t base = pet_first_sprite(c);
    if (base < 0) return;
    const bool wielding = wields(t, c);
    // With breathescale 0 the breath advances 25 degrees a tick, a full cycle in 14.4 ticks; the
    // seed sets the starting phase. fmod keeps the sign, hence the correction for negatives below.
    const double deg = std::fmod(static_cast<double>(t->thingseed) +
                                     (c->breathescale + 1.0) * static_cast<double>(game_ticks) * 25.0,
                                 360.0);
    const float s = sine_lookup(deg < 0 ? deg + 360.0 : deg);
    const int32_t health = human_health(t);
    const TURTLE saved = turtle;
    float bob;
    if (health < 1) {
        // Green and blue fade as health drops below zero, leaving red: -9 keeps 0.8 of them, -45
        // none.
        const float k = 1.0f - std::fabs(static_cast<float>(health) / 45.0f);
        turtle.g *= k;
        turtle.b *= k;
        bob = 0.0f;
    } else {
        bob = s * 0.5f + 0.5f;
        if (t->pos.z < 0.0f) bob = std::clamp(-2.0f * t->vel.z, -1.0f, 1.0f);
    }
    turtle_trans(mirror(t) * c->footoff.x, -c->footoff.y);
    turtle.r *= c->tint.body.r;
    turtle.g *= c->tint.body.g;
    turtle.b *= c->tint.body.b;
    turtle.a *= c->tint.body.a;
    const float lift = bob + (t->chatter ? sine_lookup(static_cast<double>(t->chatter) * 45.0) : 0.0f);
    // From the front the body is plotted before the lift, so only the head and weapon bob, drawn
    // over it.
    if (t->turnframe == 0) {
        plot_cell(t, base, t->legframe + (wielding ? PET_CELL_FRONT_WIELD : PET_CELL_FRONT_WALK), row);
        turtle_trans(0, lift);
        plot_cell(t, base, t->faceframe + (wielding ? PET_CELL_FRONT_HEAD_WIELD : PET_CELL_FRONT_HEAD), row);
        pet_weapon_draw(t, 0, row);
    } else {
        // From behind the weapon goes first, beneath the pet; a wielded one is drawn before the
        // lift and so does not bob.
        if (wielding) pet_weapon_draw(t, 1, row);
        turtle_trans(0, lift);
        if (!wielding) pet_weapon_draw(t, 1, row);
        plot_cell(t, base, wielding ? PET_CELL_BACK_HEAD_WIELD : PET_CELL_BACK_HEAD, row);
        plot_cell(t, base, t->legframe + (wielding ? PET_CELL_BACK_WIELD : PET_CELL_BACK_WALK), row);
    }
    // The call mark over a pet of value 1 that holds a weapon in its mouth.
    if (c->pet == 1 && human_weapon(t) && !carries_crosswise(c) && t->anim.state != 11 && t->anim.substate > 9) {
        const int head = t->faceframe + (wielding ? PET_CELL_FRONT_HEAD_WIELD : PET_CELL_FRONT_HEAD);
        const SPRITE *hs = live_sprite(base + head);
        SPRITE *mark = live_sprite(particles_base_id + 56);
        if (mark) {
            const TURTLE at_head = turtle;
            if (hs) turtle_trans(mirror(t) * hs->offset_x, -hs->offset_y);
            const uint32_t spin = (static_cast<uint32_t>(static_cast<uint16_t>(t->thingseed)) +
                                   static_cast<uint32_t>(game_ticks / 2) * 12343u) % 360u;
            turtle_set_angle(spin);
            // The mark grows as the countdown falls: scale 1 at 15, 2 at 10, its last tick.
            const double k = 2.0 - (t->anim.substate - 10) / 5.0;
            turtle.scalex *= k;
            turtle.scaley *= k;
            main_sprite_batch_plot_centered(mark, 0, row);
            turtle = at_head;
        }
    }
    turtle = saved;
}

// A null character or an empty bank draws nothing, since pet_first_sprite answers -1 for both.
void pet_char_draw_head(CHARACTER *c, int big, int flip) {
    const int32_t base = pet_first_sprite(c);
    if (base < 0) return;
    if (SPRITE *s = live_sprite(base + (big ? PET_CELL_BACK_HEAD : PET_CELL_PORTRAIT_SMALL)))
        main_sprite_batch_plot_centered(s, flip, 0);
}
