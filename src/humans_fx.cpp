// The small effects humans leave in the world: one-tick icons in a player's
// colour, the heart and death marks, the party's loot line, cries, the glimpse
// of zombies behind an open door, the weapon swoosh, bouncing bits, and floor
// debris kicked away or crunched underfoot. Main thread only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/game_fx.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/zombies.h"

// Used before their definitions below.
static int32_t zombie_particle_draw(PARTICLE *p);

namespace {

constexpr int DEBRIS_CRUNCH = 1, DEBRIS_KICK = 2;  // debris slots of a tile

// A short, quiet tick for debris. The volume falls with pos_vol at the spot, and the random pitch
// factor keeps repeated ticks from sounding alike. Callers set freq2 on the returned state to bend
// the tone.
SYNTH_EFFECT_STATE *tick_pip(int decay, float x, float y) {
    SYNTH_EFFECT_STATE *fx = sound_pip(1.0f, decay);
    fx->a = 2;
    fx->d = 2;
    fx->scale = 0.5f * pos_vol(x, y);
    fx->pitch *= frnd(0.25f, 1.0f);
    fx->priority = -1;  // the byte 255
    fx->i = 1;
    fx->duty = 0.25f;
    return fx;
}

}  // namespace

// ---------------------------------------------------------------- icons

PARTICLE *thing_show_icon(THING *t, int glyph) {
    // For a thing on another map the caller gets the dummy particle, so it can set fields on the
    // result without a check.
    if (!t || t->mapid != game.curmapview) return particle_dummy();
    PARTICLE *p = game_particle(t->pos.x, t->pos.y - 16.0f + t->pos.z, 0);
    p->spriteid = glyphs_base_id + glyph;
    // Lives for one tick, so it has to be requested again every tick to stay visible.
    p->ticks = 1;
    // Swaps between pale yellow and blue every 32 ticks.
    if (game_ticks & 32) p->r = 1, p->g = 1, p->b = 0.5f;
    else p->r = 0.25f, p->g = 0.5f, p->b = 1;
    return p;
}

// Meant to follow thing_show_icon: it replaces the blinking colour with that of the player's
// cursor and leaves alpha alone.
void icon_buddy_colour(const THING *t, PARTICLE *p) {
    if (!p) return;
    float rgb[3];
    cursor_colour(rgb, human_buddy_id(t));
    p->r = rgb[0], p->g = rgb[1], p->b = rgb[2];
}

// accel_x and accel_y serve here as an offset: the sprite at spriteid + 2 is plotted that far out
// and turned to point that way, then the main sprite at the particle's own place. The pen is saved
// after the fade is applied, so both fade together.
int32_t exit_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    TURTLE saved = turtle;
    turtle_trans(p->accel_x, p->accel_y);
    turtle_turn(calc_angle_to_point(p->accel_x, -p->accel_y));
    sprite_batch_plot(sprite_get(p->spriteid + 2), p->flipx, 0);
    turtle = saved;
    sprite_batch_plot(sprite_get(p->spriteid), p->flipx, 0);
    return 0;
}

// ---------------------------------------------------------------- texts

PARTICLE *human_float_angst(THING *t, const char *text) {
    if (!t) return particle_dummy();
    PARTICLE *p = game_float_text(text, t->pos.x, t->pos.y, 30);
    p->pos_y -= 8;
    p->vel_x += frnd(-0.5f, 0.5f);
    p->vel_y -= 0.5f;  // rises faster than a plain float text
    p->r = 1, p->g = 0.25f, p->b = 0.25f;
    const float floor = 0.25f;
    // Copies the bits of 0.25 unchanged; assigning it to an integer field would store 0.
    std::memcpy(&p->info, &floor, sizeof floor);  // the float text's light floor
    p->hook_f = 1;                                // and its whitening
    return p;
}

// The heart is looked up through target_id on every draw, so it shows the current health against
// the effective vitality, not the values from when it appeared.
int32_t heart_particle_draw(PARTICLE *p) {
    if (!p) return 0;
    const CHARACTER *c = human_char(thing_get_safe(p->target_id));
    turtle.a = p->a * particle_pre_draw_and_fade(p);
    team_plot_stat_heart(c->health, chara_effective_stat(c, STAT_VITALITY));
    return 0;
}

// Keeps the loot line in step with the team screen. The text is compared first and copied to the
// pad only when it differs, so an unchanged line doesn't use up pad space every tick. The particle
// stores an offset and a length, which must be updated together.
int32_t loot_report_update(PARTICLE *p) {
    if (!p) return 0;
    // The line lives in the team screen's buffer; the pad holds what is shown.
    const char *shown = game_textpad_at(p->hook_ref);
    if (std::strcmp(shown, team_chara_weapon_info_text) != 0) {
        const char *copy = game_textpad_add(team_chara_weapon_info_text);
        p->hook_ref = game_textpad_offset(copy);
        p->hook_w = static_cast<int32_t>(std::strlen(copy));
    }
    game_update_type_text(p);
    // The comparison with p keeps an old line that runs out from dropping the reference to a newer
    // one.
    if (p->ticks <= 0 && human_loot_report() == p) human_forget_loot_report();
    return 0;
}

// ---------------------------------------------------------------- the door glimpse

int32_t callback_show_zombies(THING *z, void *data) {
    // Shows a zombie near one side of a door as a dim one-tick particle at the other side. Its
    // offset from (dx, dy) is replayed from (nx, ny), so it appears in the same relation to that
    // point.
    const HUMAN_GLIMPSE *g = static_cast<const HUMAN_GLIMPSE *>(data);
    if (!z || !g || z->typeid_ != THING_ZOMBIE) return 0;
    // A zombie's own fade counts in either direction: 0 is fully visible, 15 or -15 and beyond is
    // invisible.
    float q = std::fabs(static_cast<float>(z->fade)) / 15.0f;
    float fade = q < 1.0f ? 1.0f - q : 0.0f;
    float ux = z->pos.x - g->dx, uy = z->pos.y + z->pos.z - g->dy;
    // An open door doubles the range. At distance 32, w is 0.75 for an open door and 0 for a
    // closed one.
    float r = mapgen_door_is_open(g->door) ? 64.0f : 32.0f;
    float d2 = ux * ux + uy * uy;
    float w = d2 < r * r ? 1.0f - d2 / (r * r) : 0.0f;
    w *= g->v;
    if (w < 0.01f) return 0;
    if (uy * g->facey > 0.0f) return 0;  // only the inner side shows
    PARTICLE *p = particle_effect_sprite(g->nx + ux, g->ny + uy, 0);
    p->ticks = 1;
    // Holds the id and not the pointer: zombie_particle_draw looks it up again, so a zombie gone
    // by then is not drawn.
    p->hook_ref = z->id;
    p->draw = particle_fn_register(zombie_particle_draw);
    p->layer = g->facey > -1.0f ? 3 : 0;
    p->r = p->g = p->b = 0.25f;
    // The curve lifts the middle of the range: w 0.75 gives an alpha of about 0.94, w 0.5 gives
    // 0.75.
    p->a = (1.0f - (1.0f - w) * (1.0f - w)) * fade;
    return 0;
}

static int32_t zombie_particle_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    if (THING *z = thing_get_active(p->hook_ref)) zombie_draw(z, 0);
    return 0;
}

// ---------------------------------------------------------------- swoosh and 3-D bits

int32_t swoosh_draw(PARTICLE *p) {
    if (!p) return 0;
    float x = particle_pre_draw_and_fade(p) * turtle.a;
    SPRITE *s = sprite_get(p->spriteid);
    TURTLE saved = turtle;
    turtle_set_rgba(0, 0, 0, x * x * x);
    double heading = turtle.angle;
    // The angle is zeroed for the move so that the shadow falls to the same side whatever the
    // swoosh's heading, which is then put back.
    turtle_set_angle(0);
    turtle_move(-1);
    turtle_set_angle(heading);
    sprite_batch_plot(s, p->flipx, 0);
    turtle = saved;
    turtle.a = x;
    game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, 0.5f, 0);
    sprite_batch_plot(s, p->flipx, p->hook_ref_w);
    return 0;
}

int32_t game_particle_draw_3d(PARTICLE *p) {
    if (!p) return 0;
    game_set_turtle_lighting_for_pos(p->pos_x, p->pos_y);
    return particle_default_alpha_draw(p);
}

// Negative pos_z is up and 0 is the floor, so gravity adds to vel_z. A wall reverses both
// horizontal speeds.
int32_t game_particle_update_3d(PARTICLE *p) {
    if (!p) return 0;
    p->vel_z += 0.15f;
    p->pos_z += p->vel_z;
    particle_default_update(p);
    if (is_pos_solid(p->pos_x, p->pos_y)) {
        p->vel_x = -p->vel_x;
        p->vel_y = -p->vel_y;
    }
    if (p->pos_z >= 0.0f && p->vel_z > 0.0f) {
        p->vel_z *= -0.5f;
        p->pos_z = 0;
        // Landing at speed 1 rebounds at -0.5 and counts as a real bounce, which renews the
        // lifetime and changes the spin. Landing at 0.2 rebounds at -0.1 and the spin stops.
        // Gravity overcomes such a weak rebound on the next tick, so the bit lands again and again
        // and the 0.9 friction brings it to rest.
        if (p->vel_z < -0.15f) {
            p->rotate *= frnd(-2, 2);
            p->ticks = 300;
            p->fade_out = 30;
        } else {
            p->rotate = 0;
        }
        p->layer = 2;
        p->vel_x *= 0.9f;
        p->vel_y *= 0.9f;
    }
    return 0;
}

// ---------------------------------------------------------------- junk and floor debris

PARTICLE *junk_bit(float x, float y) {
    // With kicked_update the bit clicks as it bounces and, once slow, is offered as floor debris
    // that can be kicked again.
    return game_bits_sprite_ex(x, y, street_tiles_base_id + 288 + rnd(0, 7), 1, 1.5f, 0, kicked_update);
}

// Waits are 0, wait_step and twice that. Only the last of the three bits is returned, so changes
// by the caller don't reach the other two.
PARTICLE *junk_bits(THING *t, int wait_step) {
    if (!t) return particle_dummy();
    PARTICLE *p = particle_dummy();
    for (int i = 0; i < 3; ++i) {
        p = junk_bit(t->pos.x, t->pos.y);
        p->pos_z = t->pos.z;
        p->wait = wait_step * i;  // they pop out one after another
    }
    return p;
}

// The speed from before the update is compared with the one after it: falling before and rising
// faster than 0.3 after means a hard bounce, which ticks. Softer bounces are silent.
int32_t kicked_update(PARTICLE *p) {
    if (!p) return 0;
    float a = p->vel_z;
    game_shatter_particle_update(p);
    if (a > 0.0f && p->vel_z < -0.3f) {
        SYNTH_EFFECT_STATE *fx = tick_pip(1, p->pos_x, p->pos_y);
        fx->freq2 = frnd(0.5f, 2.0f) * fx->freq;
    }
    if (p->pos_z >= 0.0f) {
        p->fade_out = 15;
        // Raised before the rest test, so a rebound must be 0.1 or less beforehand to pass the
        // 0.15 limit.
        p->vel_z *= 1.5f;
        if (std::fabs(p->vel_z) <= 0.15f && p->vel_x * p->vel_x + p->vel_y * p->vel_y < 0.001f)
            game_debris_try_drop(p, DEBRIS_KICK);
    } else if (sign(p->vel_z) != sign(a)) {
        p->angle += sign(p->vel_x) * 90.0f;  // it tumbles
    }
    return 0;
}

int check_step_on_stuff(THING *h, int landing) {
    if (!h) return 0;
    float speed2 = h->vel.x * h->vel.x + h->vel.y * h->vel.y;
    if (speed2 < 0.05f) return 0;
    const float fx = h->pos.x, fy = h->pos.y + 5.0f;  // the feet
    int crunched = 0;
    // Covers the human's tile and its eight neighbours, since a decal's offset and radius can
    // reach past its own tile. k 5 is the tile to the right.
    for (int k = 0; k < 9; ++k) {
        float x = h->pos.x + 16.0f * static_cast<float>(k % 3 - 1);
        float y = h->pos.y + 16.0f * static_cast<float>(k / 3 - 1);
        TILE *tile = map_coord_tile(x, y);
        if (!tile) continue;
        VEC2 c = pos_snap_to_center(x, y);
        auto reach = [&](const TILE_DECAL &d, VEC2 &at) {
            const SPRITE *s = sprite_get(d.spriteid);
            // The reach is half the longer side, held between 4 and 8: a 10 by 7 sprite gives 5, a
            // 24 wide one 8.
            float r = std::clamp(std::trunc(static_cast<float>(std::max(s->w, s->h)) / 2.0f), 4.0f, 8.0f);
            at = VEC2{c.x + d.offx, c.y - d.offy};
            float dx = fx - at.x, dy = fy - at.y;
            return dx * dx + dy * dy <= r * r;
        };
        TILE_DECAL &kick = tile->decals[DEBRIS_KICK];
        VEC2 at{};
        if (kick.spriteid != 0 && speed2 > 0.01f && reach(kick, at)) {
            PARTICLE *p = game_particle(at.x, at.y, 0);
            p->spriteid = kick.spriteid;
            p->angle = static_cast<float>(kick.rot) * 90.0f;
            p->flipx = kick.frame;
            p->r = kick.r, p->g = kick.g, p->b = kick.b;
            // The bit leaves at 1.5 times the walker's speed, but at least 0.5: speed 1 gives 1.5,
            // speed 0.3 gives 0.5. The random part below changes the direction alone, because the
            // vector is normalised before s is applied.
            float s = std::max(1.5f * std::sqrt(speed2), 0.5f);
            VEC2 v = normalize(vecxy(h->vel.x * 1.25f + frnd(-1, 1), h->vel.y * 1.25f + frnd(-1, 1)));
            p->vel_x = v.x * s;
            p->vel_y = v.y * s;
            p->vel_z = -frnd(0.5f, 1.5f) * s;
            p->draw = particle_fn_register(game_particle_draw_3d);
            p->update = particle_fn_register(kicked_update);
            p->angle += 90.0f + sign(p->vel_x);
            // Empties the slot once its sprite and colour are on the particle, so the same bit
            // can't be kicked twice.
            kick = TILE_DECAL{};
            SYNTH_EFFECT_STATE *pip = tick_pip(5, at.x, at.y);
            pip->freq2 = 3.0f * pip->freq;
        }
        TILE_DECAL &glass = tile->decals[DEBRIS_CRUNCH];
        if (landing && glass.spriteid != 0 && reach(glass, at)) {
            const SPRITE *s = sprite_get(glass.spriteid);
            game_bits_from_spriteid_3d(glass.spriteid, at.x, at.y, 0, 0, 0, 1.5f,
                                       static_cast<int32_t>((s->w + s->h) / 2), 0.5f, glass.r, glass.g, glass.b, 1);
            // Has to come before the crunch, as it applies to the next sound started.
            sound_effect_next_priority(-1);
            SYNTH_EFFECT_STATE *fx = thing_sound_crunch(h);
            fx->state = 10;
            fx->filt = 75;
            fx->pitch *= 0.5f;
            fx->scale *= 0.5f;
            glass = TILE_DECAL{};
            // The drop is created at the human, so it is moved to the glass and stopped there, and
            // grows twice as fast.
            PARTICLE *stain = game_blood_drop(h, 0);
            stain->pos_x = at.x;
            stain->pos_y = at.y;
            stain->state = 2;
            stain->pos_z = 0;
            stain->vel_x = stain->vel_y = 0;
            stain->grow *= 2.0f;
            ++crunched;
        }
    }
    return crunched;
}
