/*
 * Plays a timed opening scene as a game state whose stages hang on one falling countdown.
 * intro_enter resets the countdown, the things and the particles and picks a sky colour. A normal
 * intro_update sets the horizon, moves the rocket and the gnome, fires bursts near the end, steps
 * the particles and lowers the countdown by one. The horizon has to be set first, because rocket
 * and gnome place themselves by it. intro_render changes none of this shared state and derives its
 * fade from the same countdown.
 */
#include "src/intro.h"

#include <algorithm>
#include <cmath>

#include "framework/core/input.h"
#include "framework/core/poly.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_title.h"
#include "src/main_text.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"

// Used before its definition below.
static void gnome_generic_explosion(int sound, float x, float y, float c);

namespace {

int countdown = 0;
int horizon = 0;
float sky_colour[3] = {0, 0, 0};
THING *zavrinoth = nullptr;  // the rocket's sprite holder
THING *gnomey = nullptr;

int32_t gnomebits_hook() {
    // The static initialiser runs on the first call alone, so the update function is registered
    // once and later bits reuse the index.
    static const int32_t index = particle_fn_register(gnomebits_update);
    return index;
}

float sine_deg(float a) { return std::sin(a * static_cast<float>(M_PI) / 180.0f); }
float sign() { return rnd5050() ? 1.0f : -1.0f; }

void intro_enter() {
    countdown = INTRO_TICKS;
    main_buttons_start();
    game_things_init();
    particles_init();
    zavrinoth = thing_new(THING_HUMAN);
    gnomey = thing_new(THING_HUMAN);
    static constexpr float skies[4][3] = {{1, 0.3f, 0.3f}, {0.5f, 0.3f, 1}, {0, 0.8f, 0.4f}, {0.3f, 0.75f, 1}};
    const int pick = rnd(0, 3);
    std::copy(skies[pick], skies[pick] + 3, sky_colour);
}

// The position moves by dx and dy, then 95% of the speed is kept. With a gain of 0.01 per tick the
// horizontal speed settles at 0.19, since (0.19 + 0.01) * 0.95 = 0.19; from countdown 120 on, the
// gain of 0.5 makes it climb toward 9.5.
void rocket_tick() {
    THING *r = zavrinoth;
    if (!r) return;
    r->spriteid = static_cast<int16_t>(intro_base_id);
    const float s = r->vel.x;
    if (countdown == INTRO_TICKS) {
        r->pos.x = -16;
        r->pos.y = horizon * 0.3f;
    }
    if (countdown == 270) {
        r->vel.x = 3;
        r->vel.y = 0.25f;
        SYNTH_EFFECT_STATE *fx = sound_noise(100, 500);
        fx->a = 500, fx->filt = 200, fx->q = 0.8f, fx->freq2 = fx->freq / 2, fx->scale = 0.25f;
    }
    if (countdown == 120) {
        SYNTH_EFFECT_STATE *fx = sound_noise(50, 2000);
        fx->filt = 200, fx->scale = 0.5f, fx->a = 50, fx->q = 0.8f, fx->freq2 = fx->freq * 10;
    }
    float dx, dy, vy, d;
    if (countdown > 120) {
        dx = r->vel.x + 0.01f;
        dy = 0.1f;
        vy = 0.095f;
        d = 0.19f;
    } else {
        dx = r->vel.x + 0.5f;
        dy = r->vel.y + 0.05f;
        vy = dy * 0.95f;
        d = 2 * vy;
    }
    r->pos.x += dx;
    r->pos.y += dy;
    thing_walk_touch(r);
    // The velocity is written after thing_walk_touch from values worked out before it, so a change
    // that call makes to the velocity does not last.
    r->vel.x = dx * 0.95f;
    r->vel.y = vy;

    PARTICLE *p = particle_effect_sprite(0, 0, 1);
    p->pos_x = r->pos.x - 12;
    p->pos_y = r->pos.y + 1;
    float ex, ey;
    calc_xy(-90, (d + s * s) * 0.075f, &ex, &ey);
    p->vel_x = r->vel.x + ex;
    p->vel_y = r->vel.y + ey;
    p->ticks = 15;
    p->fade_out = 5;
    p->spriteid = particles_base_id + 4;
    p->scale = frnd(0.2f, 0.5f) * (1 + 0.1f * std::hypot(r->vel.x, r->vel.y));
    p->grow = 0.9f;
    p->angle = -90;
    p->flipx = rnd5050();
    p->r = 1, p->g = frnd(0.2f, 0.5f), p->b = 0;
}

void gnome_tick() {
    THING *g = gnomey;
    if (!g) return;
    g->spriteid = static_cast<int16_t>(gnomes_base_id);
    g->pos.x = static_cast<float>(scaled_w) * 0.9f;
    g->pos.y = static_cast<float>(horizon);
    thing_walk_touch(g);
    if (countdown == 240) {
        g->anim.state = 1;
        SYNTH_EFFECT_STATE *fx = sound_pip(1, 100);
        fx->a = 10, fx->freq2 = 500;
    } else if (countdown == 225) {
        g->anim.state = 0;
    } else if (countdown <= 209 && countdown > INTRO_GNOME_GONE) {
        // Bit 3 of the countdown flips every 8 ticks: 207 to 200 give state 3, 199 to 192 give
        // state 2. The pip below comes at multiples of 16, from 208 down to 96.
        g->anim.state = (countdown & 8) ? 3 : 2;
        if (countdown % 16 == 0) {
            SYNTH_EFFECT_STATE *fx = sound_pip(1, 25);
            fx->a = 25, fx->freq = 750, fx->freq2 = 1000;
        }
    } else if (countdown == INTRO_GNOME_GONE) {
        // A set hint makes intro_render skip the thing, so the gnome disappears while its entry
        // stays in the table.
        g->anim.hint = 1;
        gnome_generic_explosion(1, g->pos.x, g->pos.y, 0);
        for (int n = 0; n < 3; ++n)
            for (int k = 0; k < 7; ++k) {
                PARTICLE *p = particle_effect_sprite(g->pos.x + static_cast<float>(rnd(-8, 8)),
                                                     g->pos.y + static_cast<float>(rnd(-8, 8)), 0);
                p->spriteid = skeletonbits_base_id + k;
                p->grow = 1.01f;
                p->ticks = 120;
                p->scale = 0.5f;
                calc_xy(frnd(0, 360), frnd(1, 5), &p->vel_x, &p->vel_y);
                // Negative y is up. gnomebits_update adds 0.35 per tick, so this kick alone is
                // used up after about 14 ticks and the bits then fall.
                p->vel_y -= 5;
                p->rotate = sign() * frnd(1, 10);
                p->flipx = rnd5050();
                p->update = gnomebits_hook();
            }
    }
}

// Every fourth tick has a burst with sound; the ticks between have a one in three chance of a
// silent one. The last argument grows from about 0.006 at countdown 89 to 0.5 at 0, so later
// bursts are larger.
void fireworks_tick() {
    if (countdown > 89 || countdown < 0) return;
    const bool beat = countdown % 4 == 0;
    if (beat || onein(3))
        gnome_generic_explosion(beat, static_cast<float>(rnd(0, scaled_w)), static_cast<float>(rnd(0, scaled_h)),
                                (1 - static_cast<float>(countdown) / 90) * 0.5f);
}

void intro_update() {
    const SPRITE *logo = sprite_get(quelbrisk_id);
    horizon = std::min(2 * static_cast<int>(logo->h), scaled_h - 40);
    if (main_update_with_buttons(1) || keyup(K_F5)) {
        main_state_switch(&intro_state);
        return;
    }
    rocket_tick();
    gnome_tick();
    fireworks_tick();
    // Tested before the decrement, so an undisturbed scene still ticks once at countdown 0 before
    // the title screen takes over.
    if (countdown <= 0 || screen_touch || main_check_anycmd()) {
        main_state_switch(&main_state);
        return;
    }
    particles_update();
    --countdown;
}

void intro_render() {
    // Fade factor: 0 at countdown 300, 0.5 at 270, 1 from 240 down to 60, 0.5 at 30 and 0 at the
    // end.
    const float k = std::min(static_cast<float>(countdown) / 60, 1.0f) *
                    (1 - std::clamp((static_cast<float>(countdown) - 240) / 60, 0.0f, 1.0f));
    const float S[3] = {sky_colour[0] * k, sky_colour[1] * k, sky_colour[2] * k};
    const double gs = global_scale > 0 ? global_scale : 1;
    const TURTLE saved = turtle;
    main_draw_clear(0, 0, 0);

    poly_draw_start();
    const double w = zov_w(), hy = horizon * gs;
    turtle_set_rgb(S[0] * 0.375f, S[1] * 0.375f, S[2] * 0.375f);
    turtle_set_pos_unscaled(0, 0);
    poly_point();
    turtle_set_pos_unscaled(w, 0);
    poly_point();
    turtle_set_rgb(S[0] * 0.75f, S[1] * 0.75f, S[2] * 0.75f);
    turtle_set_pos_unscaled(w, hy);
    poly_point();
    turtle_set_pos_unscaled(0, hy);
    poly_point();
    poly_plot();
    poly_draw_end();

    SPRITE *logo = sprite_get(quelbrisk_id);
    turtle_set_scale(2 * gs, 2 * gs);
    turtle_set_angle(0);
    turtle_set_rgb(S[0], S[1], S[2]);
    // At scale 2 the logo is 2 * h tall, so centring it h above the horizon rests its foot on that
    // line.
    turtle_set_pos_unscaled(w / 2, (horizon - logo->h) * gs);
    main_sprite_batch_plot(logo, 0, 0);

    turtle_set_scale(gs, gs);
    turtle_set_rgba(1, 1, 1, k);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &t = things[id];
        if (!t.id || t.anim.hint) continue;
        turtle_set_pos(t.pos.x, t.pos.y);
        turtle_set_angle(t.angle);
        main_sprite_batch_plot(sprite_get(t.spriteid + t.anim.state), t.flip, 0);
    }
    turtle_set_angle(0);

    struct LINE {
        const char *text;
        float scale;
    };
    static constexpr LINE lines[] = {{"A game by", 1.5f}, {"ZAVRINOTH GAMES", 2}, {"&", 1.5f}, {"QUELBRISK", 2}};
    double y = zov_h() / 2 - 24 * 2 * gs;
    turtle_set_rgba(1, 1, 1, k);
    for (const LINE &l : lines) {
        turtle_set_pos_unscaled(w / 2, y);
        turtle_set_scale(2 * gs * l.scale / 2, gs * l.scale / 2);
        plot_text(l.text, 1);
        y += 16 * 2 * gs;
    }

    turtle_set_scale(gs, gs);
    turtle_set_rgba(1, 1, 1, 1);
    particles_draw(0, 0, 0);
    main_sprite_batches_draw();
    turtle = saved;
}

}  // namespace

STATE intro_state = {intro_enter, intro_update, intro_render, nullptr};

int intro_countdown() { return countdown; }
THING *intro_rocket() { return zavrinoth; }
THING *intro_gnome() { return gnomey; }
const float *intro_sky_colour() { return sky_colour; }

int32_t gnomebits_update(PARTICLE *p) {
    const int32_t r = particle_default_update(p);
    p->vel_y += 0.35f;
    return r;
}

// Of the six particles, the first two reverse and halve their starting velocity, while the other
// four get up to 6 extra on each axis and scatter. c enlarges them all: 0 leaves the sizes alone,
// 0.5 makes them half as large again.
static void gnome_generic_explosion(int sound, float x, float y, float c) {
    if (sound) {
        SYNTH_EFFECT_STATE *fx = sound_thump(150);
        fx->j = 3, fx->k = 3, fx->pitch = frnd(0.1f, 1), fx->a = 5, fx->d = 50, fx->s = 0.5f, fx->r = 250;
        fx->filt = frnd(500, 1000), fx->q = frnd(0.25f, 0.8f);
        fx->priority = -5;  // the byte 251
    }
    for (int n = 0; n < 6; ++n) {
        PARTICLE *p = particle_effect_sprite(x + frnd(-16, 16), y + frnd(-16, 16), 1);
        const float h = frnd(0, 360);
        // Three sines 120 degrees apart turn one random angle into a hue whose channels add up to
        // 1.5: h = 90 gives 1, 0.25, 0.25.
        p->r = 0.5f + 0.5f * sine_deg(h);
        p->g = 0.5f + 0.5f * sine_deg(h + 120);
        p->b = 0.5f + 0.5f * sine_deg(h + 240);
        p->rotate = sign() * frnd(10, 15);
        p->scalex = frnd(0.5f, 1);
        p->scaley = frnd(0.5f, 1);
        p->flipx = rnd5050();
        if (n == 0) {
            p->scale = frnd(4, 5) * (c + 1);
            p->grow = 0.9f;
            p->ticks = 30;
            p->spriteid = particles32_base_id + 3;
            p->vel_x *= -0.5f, p->vel_y *= -0.5f;
            p->fade_out = 30;
        } else if (n == 1) {
            p->scale = c + 1;
            p->grow = 1.15f;
            p->ticks = 20;
            p->spriteid = particles32_base_id + 4;
            p->vel_x *= -0.5f, p->vel_y *= -0.5f;
            p->rotate = sign() * frnd(15, 30);
            p->fade_out = 20;
        } else {
            p->scale = frnd(2, 3) * 0.75f * (c + 1);
            p->grow = 0.85f;
            p->ticks = 30;
            p->spriteid = particles32_base_id + 3;
            p->vel_x += frnd(-6, 6), p->vel_y += frnd(-6, 6);
            p->rotate = sign() * frnd(15, 30);
            p->fade_out = 30;
        }
    }
}
