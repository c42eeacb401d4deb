// Drawing humans at the pen: legs and torso from the body sheets or a special
// strip, the head with hair, beard, glasses and hat in the character's
// colours, and the weapon in hand behind or in front of the body; the menu
// portraits share the head code. Main thread only.
#include "src/humans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/calc.h"
#include "src/character.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/items.h"
#include "src/pets.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/thing.h"
#include "src/weapons.h"

// Used before their definitions below.
static float *human_char_hair_colour(float *out, const CHARACTER *c);
static void human_draw_human_ex(THING *h, CHARACTER *c, int glow);

namespace {

constexpr int BODY_ROW = 20;  // frames per row of the body sheets

CHARACTER *chara_of(const THING *h) { return chara_get_safe(h->charid); }

// The second modulo lifts negative remainders: with n 4, v -1 gives 3 where a plain % gives -1. An
// n of 0 or less gives 0 and avoids dividing by zero.
int wrap(int v, int n) { return n > 0 ? ((v % n) + n) % n : 0; }

// Frame index of a sheet; null without the sheet.
SPRITE *sheet_frame(const SPRITE *sheet, int frame) {
    if (!sheet) return nullptr;
    const int base = sprite_get_id(sheet);
    if (base < 0 || frame < 0) return nullptr;
    return sprite_get(base + frame);
}

// A frame of a special strip: n is the strip's first frame; none without the sheet.
SPRITE *special_frame(const CHARACTER *c, int n, int k) {
    const int count = c->specialmode ? special_chars48_count : special_chars_count;
    if (count <= 0) return nullptr;
    const int base = c->specialmode ? special_chars48_base_id : special_chars_base_id;
    // The strip's start is wrapped and k is added afterwards, so the frames of one strip stay
    // together: legs from 0, torso at 3 and 4, head at 5 and 6.
    return sprite_get(base + k + wrap(n, count));
}

float half_height(const SPRITE *s) { return s ? s->h / 2.0f + s->offset_y : 0.0f; }

// Skips a null sprite, which is how sheet_frame and special_frame report a missing sheet, so their
// results can be passed straight in.
void plot(SPRITE *s, int flip, int glow) {
    if (s) main_sprite_batch_plot(s, flip, glow);
}

// Multiplies into the pen instead of replacing it, so the caller's own tint or black shadow pen
// carries through. Nothing is restored here; callers put back a saved turtle or its colour.
void colour_mult(float r, float g, float b, float a) {
    turtle.r *= r;
    turtle.g *= g;
    turtle.b *= b;
    turtle.a *= a;
}

// pal[0] holds the number of colours and the colours start at pal[1]. The count is capped at 256
// before the cast, so a huge value can't turn negative. With 16 colours, index 17 wraps to 1 and
// reads pal[2]. An empty palette gives white, which leaves a later tint unchanged.
float *palette_colour(float *out, const uint32_t *pal, int index) {
    const int count = static_cast<int>(pal[0] > 256 ? 256 : pal[0]);
    if (count <= 0) {
        out[0] = out[1] = out[2] = 1.0f;
    } else {
        calc_hex_to_rgb(out, static_cast<int32_t>(pal[1 + wrap(index, count)]));
    }
    out[3] = 1.0f;
    return out;
}

// For hair, hat, glasses and beard 0 means none, and style n sits at sheet index n - 1. hattables
// limits which hair can show under a hat.
struct Styles {
    int hair, hat, glasses, beard, hattables;
};

// The count + 1 in each wrap makes room for the value 0, none. With 10 hats, hattype 10 is the
// last hat and 11 wraps back to bareheaded. Females get no beard whatever facetype says.
Styles styles_of(const CHARACTER *c) {
    const int f = c->female ? 1 : 0;
    Styles s{};
    s.hair = wrap(c->hairtype, char_hair_count(f) + 1);
    s.hat = wrap(c->hattype, char_hat_count(f) + 1);
    s.glasses = wrap(c->glassestype, char_glasses_count(f) + 1);
    s.beard = f ? 0 : wrap(c->facetype, char_beard_count(f) + 1);
    s.hattables = f ? session.female_hattables : session.male_hattables;
    return s;
}

// Draws the head in up to two passes, so that the body can be plotted between them. The first pass
// (second = 0) plots head, hair, beard, glasses and hat; the second repeats hair that hangs low,
// and the hat, over the torso. A special head has its features in its own frame, so it stops after
// the head sprite. The turtle is put back on each way out.
void head_ex(THING *h, CHARACTER *c, int tf, int flip, int glow, int shift, int second) {
    const TURTLE q0 = turtle;
    double x0 = turtle.x, y0 = turtle.y;
    float rgba[4];
    human_skin_colour(rgba, h);
    colour_mult(rgba[0], rgba[1], rgba[2], rgba[3]);
    SPRITE *e = human_head_spr(h, c);
    if (shift && e) {
        // The portrait path asks for this shift to cancel the head sprite's own vertical offset.
        // The new y0 is kept so that hair, glasses and hat move along with the head.
        turtle_move(-e->offset_y);
        y0 = turtle.y;
    }
    const bool special = c->specialtype || c->specialhead;
    if (!second) {
        turtle.x = x0;
        turtle.y = y0;
        plot(e, flip, glow);
    }
    if (special) {
        turtle = q0;
        return;
    }
    const bool female = c->female != 0;
    const Styles st = styles_of(c);
    // q0 was taken before the skin colour was multiplied in, so going back to it drops the
    // previous part's tint, while x0 and y0 keep the shifted position.
    auto back_to_q0 = [&] {
        turtle = q0;
        turtle.x = x0;
        turtle.y = y0;
    };
    back_to_q0();
    if (c->specialtype) {
        colour_mult(c->tint.hair.r, c->tint.hair.g, c->tint.hair.b, c->tint.hair.a);
    } else {
        human_char_hair_colour(rgba, c);
        colour_mult(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    int hair = st.hair - 1;
    // Under a hat the hair index is folded into 0 to hattables: with hattables 3, hair 6 becomes
    // 2. No hair, -1, stays -1 because % keeps the sign.
    if (st.hat > 0 && st.hattables > 0) hair %= st.hattables + 1;  // a negative count cuts nothing
    if (hair != -1) {
        SPRITE *s = sheet_frame(female ? female_hair : male_hair, 2 * hair + tf);
        // Short hair does not hang over the body: the second pass has nothing to add.
        if (second && (!s || s->trim_y + s->h <= 20)) {
            // Leaves before the hat as well, so with short hair the hat from the first pass
            // stands. Without any hair this branch isn't reached and the second pass plots the hat
            // again.
            turtle = q0;
            return;
        }
        plot(s, flip, glow);
    }
    // Plotted before the pen is reset, so the beard takes the hair colour.
    if (!second && !female && st.beard > 0) plot(sheet_frame(male_beards, 2 * (st.beard - 1) + tf), flip, glow);
    if (!second) {
        back_to_q0();
        if (st.glasses > 0)
            plot(sheet_frame(female ? female_glasses : male_glasses, 2 * (st.glasses - 1) + tf), flip, glow);
    }
    back_to_q0();
    if (st.hat > 0) plot(sheet_frame(female ? female_hats : male_hats, 2 * (st.hat - 1) + tf), flip, glow);
    turtle = q0;
}

}  // namespace

// ---------------------------------------------------------------- colours

float *human_char_skin_colour(float *out, const CHARACTER *c) {
    // Special characters have no palette colour: their tint is the whole colour. For others the
    // tint multiplies the palette entry.
    if (c->specialtype || c->specialhead) {
        out[0] = c->tint.skin.r, out[1] = c->tint.skin.g, out[2] = c->tint.skin.b, out[3] = c->tint.skin.a;
        return out;
    }
    palette_colour(out, skin_pal, c->skincolour);
    const float tint[4] = {c->tint.skin.r, c->tint.skin.g, c->tint.skin.b, c->tint.skin.a};
    rgba_mult(out, out, tint);
    return out;
}

static float *human_char_hair_colour(float *out, const CHARACTER *c) {
    if (c->specialtype) {
        out[0] = c->tint.hair.r, out[1] = c->tint.hair.g, out[2] = c->tint.hair.b, out[3] = c->tint.hair.a;
        return out;
    }
    palette_colour(out, hair_pal, c->haircolour);
    const float tint[4] = {c->tint.hair.r, c->tint.hair.g, c->tint.hair.b, c->tint.hair.a};
    rgba_mult(out, out, tint);
    return out;
}

// Fatigue flushes the skin of a living character. f grows from 0 to 1 over fatigue 0 to 60 and
// pulls red towards 1, while green and blue pulse down with the game clock. At fatigue 30, f is
// 0.5, so red goes halfway to 1 and green and blue dip to 0.75 of their value at the peak of the
// pulse.
float *human_skin_colour(float *out, THING *h) {
    const CHARACTER *c = chara_of(h);
    human_char_skin_colour(out, c);
    const float f = std::clamp(h->fatigue / 60.0f, 0.0f, 1.0f);
    if (c->health > 0) {
        const float p = 0.5f * sine_lookup(5.0 * game_ticks) + 0.5f;
        const float k = 1.0f - 0.5f * f * p * p;
        out[0] = (1.0f - f) * out[0] + f;
        out[1] *= k;
        out[2] *= k;
    }
    return out;
}

// ---------------------------------------------------------------- frames

SPRITE *human_head_spr(THING *h, CHARACTER *c) {
    // Here specialhead wins over specialtype, so a special character can wear another head; for
    // the body, human_draw_human_ex lets specialtype win. Both count from 1: 3 starts at frame 14,
    // and its head is frame 19 or, turned, 20.
    if (!c) return nullptr;
    const int tf = h && h->turnframe ? 1 : 0;
    const int s = c->specialhead ? c->specialhead : c->specialtype;
    if (s) return special_frame(c, 7 * (s - 1), 5 + tf);
    const int f = c->female ? 1 : 0;
    // Unlike hair or hats, type 0 is a real head, so nothing is subtracted before the sheet index:
    // style 3 turned is frame 7.
    const int style = wrap(c->headtype, char_head_count(f) + 1);
    return sheet_frame(f ? female_heads : male_heads, 2 * style + tf);
}

// Gives the breathing offset, from -1 to 0. The phase advances by 5 per tick, or 10 once fatigue
// is above 59, and breathescale speeds it up or slows it; at -1 or below the phase stands still.
// thingseed shifts the phase so that a group doesn't breathe in step.
float human_breath(THING *h) {
    if (!h) return 0.0f;
    const CHARACTER *c = chara_of(h);
    const float k = std::max(0.0f, 1.0f + c->breathescale);
    const int m = h->fatigue > 59 ? 2 : 1;
    const double a = 5.0 * std::trunc(static_cast<double>(k) * game_ticks) * m + 123.0 * h->thingseed;
    return 0.5f * sine_lookup(a) - 0.5f;
}

// ---------------------------------------------------------------- drawing

static void human_draw_head_ex2(THING *h, int turnframe, int flip, int glow, int shift, int second_pass) {
    if (!h) return;
    head_ex(h, chara_of(h), turnframe, flip, glow, shift, second_pass);
}

void human_char_draw_head(CHARACTER *c, int turnframe, int flip, int glow) {
    if (!c) {
        error_log_context("src/humans", "human_char_draw_head", __LINE__, ERR_CODE_SURVIVED, "chara");
        return;
    }
    if (c->pet) {
        pet_char_draw_head(c, turnframe, flip);
        return;
    }
    THING scratch;
    std::memset(static_cast<void *>(&scratch), 0, sizeof scratch);
    // human_skin_colour finds the character through charid, so the zeroed record needs it. Its
    // fatigue of 0 keeps the flush out of portraits.
    scratch.charid = c->id;
    // The record itself, not a lookup by id: portraits show custom characters too.
    head_ex(&scratch, c, turnframe, flip, glow, 1, 0);
}

void human_draw(THING *h, int glow) {
    if (!h) {
        error_log_context("src/humans", "human_draw", __LINE__, ERR_CODE_SURVIVED, "self");
        return;
    }
    // Someone inside another thing isn't drawn at all.
    if (h->inside_id && h->inside_id < THING_SEARCH) return;
    // The drawing below leaves the pen wherever its last part was plotted, so it is saved here and
    // restored at the end.
    const TURTLE saved = turtle;
    turtle_trans(h->anim.off.x, h->anim.off.y);
    turtle_set_angle(h->angle);
    CHARACTER *c = chara_of(h);
    const int g = h->glow ? h->glow : glow;
    if (c->pet)
        pet_draw(h, g);
    else
        human_draw_human_ex(h, c, g);
    turtle = saved;
}

// Places everything from p1, the scaled and tinted pen at the body's origin. Turned (tf 1), the
// order is weapon, head, legs and torso, then the head's second pass, so long hair falls over the
// back; a weapon with weapontop comes last instead. Otherwise the body comes first, then the head,
// then the weapon. The caller restores the turtle.
static void human_draw_human_ex(THING *h, CHARACTER *c, int glow) {
    if (!h || !c) return;
    float breath = human_breath(h);
    const int tf = h->turnframe ? 1 : 0;
    const float fx = static_cast<float>(flipx(h));
    SPRITE *legs = nullptr, *torso = nullptr, *base = nullptr;
    float lift = 0.0f;
    if (c->specialtype || c->specialbody) {
        const int n = 7 * ((c->specialtype ? c->specialtype : c->specialbody) - 1);
        legs = special_frame(c, n, h->legframe);
        torso = special_frame(c, n, 3 + tf);
        base = special_frame(c, n, 0);
    } else {
        const SPRITE *sheet = c->female ? female_bodies : male_bodies;
        const int row_l = std::max<int>(0, c->legstype) * BODY_ROW, row_t = std::max<int>(0, c->torsotype) * BODY_ROW;
        const int body = std::max<int>(0, c->bodytype);
        legs = sheet_frame(sheet, row_l + body + h->legframe);
        torso = sheet_frame(sheet, row_t + body + 3 + tf);
        // The height is measured on a fixed frame, not the current leg frame, so the body doesn't
        // jump while the legs animate.
        base = sheet_frame(sheet, row_l);
        // Body type 2 is the neutral one; type 4 shifts the head by 2 and type 0 by -2.
        lift = static_cast<float>(c->bodytype - 2);
    }
    float head_breath;
    if (c->health < 1) {
        // Below 1 health the figure reddens: at 0 green and blue are untouched, at -9 they keep
        // 0.8, at -45 nothing. This happens before p1 is saved, so head, body and weapon all
        // inherit it.
        const float k = 1.0f - std::fabs(c->health / 45.0f);
        turtle.g *= k;
        turtle.b *= k;
        breath = 0.0f;
        head_breath = 0.0f;
    } else {
        // Cancels half of the breath when place_head applies it halved: with breath -1 the torso
        // moves by -1 and the head, at scale 1, by -0.5 in all.
        head_breath = -breath;
    }
    const int weapon = human_weapon(h);
    const WEAPON_INFO *w = weapon_info(weapon >= 0 && weapon < WEAPON_COUNT ? weapon : 0);
    const bool shows = weapon != 0 && !h->carryid && h->anim.state != 4 && h->anim.state != 6 && h->anim.state != 11;
    float aim_p = 0.0f, aim_n = 0.0f;
    if (w->melee_aiming && !human_is_using_ranged(h)) {
        aim_p = h->aim_angle;
        aim_n = w->melee_aiming_offset;
    }
    const float bh = half_height(base);
    if (h->carrierid || c->health <= 0) {
        // Blends from the standing shift of -5 to a shift by bh as the body tips over. At 45
        // degrees q is 0.5 and the move is -2.5 - 0.5 * bh; at 90 it is -bh. At angle 0 it equals
        // the other branch, so there is no jump.
        const float q = std::min(std::fabs(h->angle) / 90.0f, 1.0f);
        const float s = q < 1.0f ? -5.0f * (1.0f - q) : 0.0f;
        turtle_move(s - q * bh);
    } else {
        turtle_move(-5.0);
    }
    const double scale_x = turtle.scalex, scale_y = turtle.scaley;
    turtle.scalex *= c->scale.body.x;
    turtle.scaley *= c->scale.body.y;
    const TURTLE p1 = turtle;

    // Expects the pen at the torso, with bh and breath already applied. The scale is rebuilt from
    // the unscaled values, so head scale replaces body scale instead of stacking on it.
    auto place_head = [&] {
        SPRITE *e = human_head_spr(h, c);
        const float hx = c->scale.head.x, hy = c->scale.head.y, by = c->scale.body.y;
        // Resettles a head that is scaled smaller than the body. With hy 0.5 and by 1, wgt is 1/3
        // and a ninth of the head's offset is taken back. The test for 0 guards the division.
        if (by != 0.0f && hy / by < 1.0f) {
            const float wgt = hy / (hy + by);
            if (torso) turtle_move(torso->h / 2.0f - torso->offset_y);
            if (e) turtle_move(-e->offset_y * wgt * wgt);
        }
        turtle.scalex = scale_x * hx;
        turtle.scaley = scale_y * hy;
        turtle_move(head_breath / 2.0f + lift);
        turtle_trans(fx * c->headoff.x, c->headoff.y);
        if (h->chatter) turtle_move(sine_lookup(45.0 * h->chatter));
    };
    // With is_p1 the start is the body origin and bh and breath are added here; a start that
    // already includes them passes false, or they would count twice.
    auto draw_weapon = [&](const TURTLE &from, bool is_p1) {
        turtle = from;
        if (is_p1) {
            turtle_move(bh);
            turtle_move(breath);
        }
        turtle_trans(fx * w->melee_shift.x, w->melee_shift.y);
        const THING_WEAPON_STATE &ws = h->data.weapon_state;
        turtle_move(ws.off.y - 5.0f);
        // Set after the moves above: the hand follows the scaled body, but the weapon keeps its
        // normal size.
        turtle.scalex = scale_x;
        turtle.scaley = scale_y;
        turtle_set_angle(h->swing_angle + ws.angle_add + h->angle + aim_p);
        turtle_move(ws.reach + 3.0f + ws.off.x + aim_n);
        // The two turns add up to the weapon's own mirrored angle. aim_p already entered through
        // the angle set above, so it swings the hand around the body and tilts the weapon equally.
        turtle_turn(-aim_p);
        turtle_turn(fx * w->melee_weapon_angle + aim_p);
        // The shadow pass draws with a black pen; a glowing weapon stays black in it.
        if (w->glow && !(turtle.r == 0.0f && turtle.g == 0.0f && turtle.b == 0.0f)) turtle.r = turtle.g = turtle.b = 1.0f;
        if (const WEAPON_DRAW_FN draw = weapon_draw_func(w))
            draw(h, h->flip);
        else
            plot(sprite_get(w->spriteid + h->data.weapon_state.frame), h->flip, glow);
    };

    if (tf == 1) {
        if (shows && !h->anim.weapontop && !w->no_held_sprite) draw_weapon(p1, true);
        turtle = p1;
        turtle_move(bh);
        turtle_move(breath);
        place_head();
        const TURTLE p2 = turtle;
        human_draw_head_ex2(h, tf, h->flip, glow, 0, 0);
        turtle = p1;
        turtle_move(bh);
        colour_mult(c->tint.body.r, c->tint.body.g, c->tint.body.b, c->tint.body.a);
        plot(legs, h->flip, glow);
        turtle_move(breath);
        plot(torso, h->flip, glow);
        // Returns to the head's place and untinted colour, so the second pass lands exactly on the
        // first.
        turtle = p2;
        human_draw_head_ex2(h, tf, h->flip, glow, 0, 1);
        if (shows && h->anim.weapontop && !w->no_held_sprite) draw_weapon(p1, true);
    } else {
        turtle = p1;
        colour_mult(c->tint.body.r, c->tint.body.g, c->tint.body.b, c->tint.body.a);
        turtle_move(bh);
        plot(legs, h->flip, glow);
        turtle_move(breath);
        plot(torso, h->flip, glow);
        // Takes the body tint off again, alpha included, before the head and weapon are drawn.
        turtle.r = p1.r, turtle.g = p1.g, turtle.b = p1.b, turtle.a = p1.a;
        const TURTLE p3 = turtle;
        place_head();
        human_draw_head_ex2(h, 0, h->flip, glow, 0, 0);
        if (shows && !w->no_held_sprite) {
            if (h->anim.weapontop)
                draw_weapon(p1, true);
            else
                draw_weapon(p3, false);
        }
    }
}
