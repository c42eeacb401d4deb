/*
 * Makes the game's cosmetic particles and its positioned sounds. Particles on the map come from
 * game_particle_ex, which hands out a zeroed dummy when the map is not on view, the spot is off
 * screen or the ring is full; callers may write to that dummy and test it with particle_is_active.
 * Sounds tied to a thing pass through thing_sound, which starts a voice only when it can be heard
 * and otherwise returns a silent dummy. Behaviour is attached as registered hook indices, and the
 * main-thread draws share fx_seed, while fly_fx on the audio thread steps its slot's own seed.
 */
#include "src/ai_common.h"
#include "src/humans.h"
#include "src/game_fx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

// Used before their definitions below.
static int32_t flame_update(PARTICLE *p);
static int32_t fly_update(PARTICLE *p);
static int32_t rain_update(PARTICLE *p);
static int thing_sound_check(THING *t, SYNTH_EFFECT_STATE **out);

// The sound of the latest thing_ call, or the dummy if it was inaudible. An audible call without a
// thing leaves it as it was.
SYNTH_EFFECT_STATE *game_thing_last_fx = nullptr;

namespace {

// Start value restored by game_fx_reset, so the same calls after a reset give the same effects.
constexpr uint32_t FX_SEED = 0x2545F491u;
constexpr float CULL_MARGIN = 48.0f;

// A single shared record, cleared at each hand-out: what a caller writes is lost, and a pointer to
// it must not be kept.
PARTICLE dummy;                   // handed out when the factory declines
SYNTH_EFFECT_STATE dummy_sound;   // handed out when a sound is not audible
int32_t last_ = 0;                // engine tick of the last crackle
// Needed because last_ = 0 alone would look like a crackle at tick 0 and mute fires during the
// first 15 ticks.
bool crackled = false;            // a crackle has sounded since the reset
uint32_t fx_seed = FX_SEED;       // cosmetic draws never step the game's generator

// These short helpers step fx_seed at each call, so adding, removing or reordering draws changes
// the effects that follow.
float F(float a, float b) { return frnd_ex(&fx_seed, a, b); }
int R(int a, int b) { return rnd_ex(&fx_seed, a, b); }
float S() { return rndsign_ex(&fx_seed); }
int coin() { return rnd5050_ex(&fx_seed); }

// Hook indices, registered once: the function table lives until exit.
template <PARTICLE_FN Fn> int32_t hook() {
    static const int32_t index = particle_fn_register(Fn);
    return index;
}

int32_t spr(int offset) { return particles_base_id + offset; }

// Compares the map being worked on with the one on screen; effects of other maps are dropped
// through this.
bool on_view() { return map_selected() == game.curmapview; }

int32_t now_tick() { return zov_ticks.load(std::memory_order_relaxed); }

// Counts from scripts stay within what the ring can hold.
int clamp_count(int n) { return n < 0 ? 0 : (n > PARTICLE_MAX ? PARTICLE_MAX : n); }

// Sprite 0 means no sprite and gives size 0, so callers must cope with zero widths and heights.
int sprite_w(int32_t id) { return id ? sprite_get(id)->w : 0; }
int sprite_h(int32_t id) { return id ? sprite_get(id)->h : 0; }

// The sprite a thing breaks as: an opened item as its open image.
int32_t break_sprite(const THING *t) { return t->spriteid + t->openable * t->item.opened; }

uint8_t byte_of(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

void set_rgb(PARTICLE *p, float r, float g, float b) {
    p->r = r;
    p->g = g;
    p->b = b;
}

// The pieces of a broken sprite; share is the thing's velocity share (null for none).
void shatter_pieces(int32_t sprite, float x, float y, float z, float vx, float vy, float vz, int flip, float power,
                    const THING_RGBA &clr, const THING *share, bool charred, float fade_out) {
    const int w = sprite_w(sprite), h = sprite_h(sprite);
    // -1 for an unflipped sprite and 1 for a flipped one, so that the halves of a mirrored sprite
    // part the mirrored way.
    const float e = 2.0f * static_cast<float>(flip != 0) - 1.0f;
    const float d = S();
    const float L = static_cast<float>(std::max(w, h));
    for (int i = 0; i < 2; ++i) {
        PARTICLE *p = game_particle(x, y, 0);
        // With the ring nearly full one half may be missing; the other is still made.
        if (!particle_is_active(p)) continue;
        // Height is negative z, so a start below the ground is raised to 0.
        p->pos_z = z <= 0.0f ? z : 0.0f;
        p->global_colour = 1;
        p->draw = hook<shatter_particle_draw>();
        p->update = hook<game_shatter_particle_update>();
        p->ticks = 120;
        p->spriteid = sprite;
        // Where the piece begins along the longer side: a 32 by 16 sprite gives 0 and 16.
        p->hook_f = static_cast<float>(i) * L / 2.0f;
        p->flipx = flip != 0;
        p->r = clr.r, p->g = clr.g, p->b = clr.b, p->a = clr.a;
        // The halves spin in opposite directions, and the random sign d, drawn once for both,
        // decides which way round.
        p->rotate = F(0.5f, 1.0f) * (i == 0 ? -5.0f * e : 5.0f * e) * d;
        if (fade_out > 0) p->fade_out = fade_out;
        const float fi = static_cast<float>(i);
        if (w < h) {
            p->vel_x = F(-0.25f, 0.25f) * power;
            p->vel_y = (2.0f * fi - 1.0f) * 0.5f * power;
            // With height 32 and power 1 the halves start 8 pixels above and below the middle,
            // which is the centre of each half. A square sprite takes the other branch and splits
            // sideways.
            p->pos_y += p->vel_y * static_cast<float>(h) / 2.0f;
        } else {
            p->vel_x = (1.0f - 2.0f * fi) * 0.5f * e * power;
            p->pos_x += p->vel_x * static_cast<float>(w) / 2.0f;
            p->vel_y = F(-0.25f, 0.25f) * power;
            p->hook_ref_w = 1;
        }
        if (share) {
            // A thing passes on between 10 and 50 percent of its sideways speed, drawn per piece
            // and axis, but its whole vertical speed. Without a thing the given velocity is used
            // in full.
            p->vel_x += F(0.1f, 0.5f) * share->vel.x;
            p->vel_y += F(0.1f, 0.5f) * share->vel.y;
            p->vel_z += F(0.0f, 0.25f) * power + share->vel.z;
        } else {
            p->vel_x += vx;
            p->vel_y += vy;
            p->vel_z += F(0.0f, 0.25f) * power + vz;
        }
        // Both kinds of piece get this upward kick, as negative z is up.
        p->vel_z += F(-1.0f, -2.0f);
        if (charred) {
            // Blue is kept slightly higher than red and green, so charred pieces look cold grey
            // rather than brown.
            p->r *= 0.2f;
            p->g *= 0.2f;
            p->b *= 0.3f;
        }
    }
}

// The slot's first node when it owns at least need nodes, else -1.
int own_nodes(const SYNTH_EFFECT_STATE *fx, int need) {
    const int slot = synth_effect_index(fx), slots = synth_effects_max();
    if (slot < 0 || slots <= 0 || slot >= slots) return -1;
    // The nodes below the tail are divided evenly: 64 nodes over 16 slots give 4 each, so slot 3
    // must start at node 12. Any other start, or a share smaller than need, is refused, so that a
    // patch cannot write into another slot's nodes.
    const int per = synth_effects_tail_slot() / slots;
    if (per < need || fx->first_node != slot * per || fx->first_node + per > SYN_NODES) return -1;
    return fx->first_node;
}

// The slot's own generator (audio thread), stepped through its seed.
float slot_sign(SYNTH_EFFECT_STATE *fx) {
    // The main thread's fx_seed is not used here, as both threads would then step it. The casts
    // carry the bits through the signed field.
    uint32_t st = static_cast<uint32_t>(fx->seed);
    const float v = rndsign_ex(&st);
    fx->seed = static_cast<int32_t>(st);
    return v;
}

template <class Start> SYNTH_EFFECT_STATE *thing_sound(THING *t, Start start) {
    SYNTH_EFFECT_STATE *fx = nullptr;
    // The check has already put the dummy into fx; start does not run, so an inaudible sound takes
    // no voice.
    if (!thing_sound_check(t, &fx)) return fx;
    fx = start();
    if (t) {
        // Multiplied after start, so the patch's own loudness stays and the distance only lowers
        // it.
        fx->scale *= thing_vol(t);
        game_thing_last_fx = fx;
    }
    return fx;
}

struct LINE_WALK {
    float cell[2];
};

}  // namespace

// ---------------------------------------------------------------- module state

void game_fx_reset() {
    // The report tap and the registered hook indices survive a reset; only the dummies, the
    // crackle timing, the generator and the debug view return to their start.
    std::memset(&dummy, 0, sizeof dummy);
    std::memset(static_cast<void *>(&dummy_sound), 0, sizeof dummy_sound);
    game_thing_last_fx = nullptr;
    last_ = 0;
    crackled = false;
    fx_seed = FX_SEED;
    game_debug_ai_vis = 0;
}

// Gives the live seed, so writing through the pointer moves the generator for all the effects
// here.
uint32_t *game_fx_seed() { return &fx_seed; }

// ---------------------------------------------------------------- factory

static PARTICLE *game_fx_dummy() {
    std::memset(&dummy, 0, sizeof dummy);
    return &dummy;
}

PARTICLE *game_particle_ex(float x, float y, int additive, int cull) {
    if (!on_view()) return game_fx_dummy();
    // The limit is half the screen plus the margin: a 320 wide view accepts particles up to 208
    // pixels either side of the camera. Callers pass cull 0 when the spot must not be tested.
    if (cull && (std::fabs(x - camera.x) > static_cast<float>(scaled_w) / 2.0f + CULL_MARGIN ||
                 std::fabs(y - camera.y) > static_cast<float>(scaled_h) / 2.0f + CULL_MARGIN))
        return game_fx_dummy();
    PARTICLE *p = particle_effect_sprite(x, y, additive);
    if (!particle_is_active(p)) return game_fx_dummy();  // the ring is full
    p->global_colour = 1;
    p->spriteid = spr(FX_SPR_PLAIN);
    return p;
}

PARTICLE *game_particle(float x, float y, int additive) { return game_particle_ex(x, y, additive, 1); }

PARTICLE *game_particle_dot(float x, float y, float r, float g, float b, float a) {
    // An alpha of 0 or less selects additive drawing. The dot lasts one tick, so a lasting mark
    // has to be made again each tick.
    PARTICLE *p = game_particle_ex(x, y, a <= 0.0f, 0);
    p->ticks = 1;
    p->spriteid = spr(FX_SPR_DOT);
    p->r = r, p->g = g, p->b = b, p->a = a;
    return p;
}

static PARTICLE *game_particle_line(float x1, float y1, float x2, float y2, float r, float g, float b, float a) {
    // Only the first end is tested for culling, so a line that starts far off screen is dropped
    // even if it crosses the view.
    PARTICLE *p = game_particle_ex(x1, y1, a <= 0.0f, 1);
    p->ticks = 1;
    p->spriteid = spr(FX_SPR_LINE);
    p->angle = calc_angle_to_point(x2 - x1, y2 - y1);
    // The line sprite counts as 8 units long, so 40 pixels give a scale of 5. Note the argument
    // order of calc_dist: both x values, then both y values.
    p->scaley = calc_dist(x1, x2, y1, y2) / 8.0f;
    p->scalex *= 0.5f;
    p->r = r, p->g = g, p->b = b, p->a = a;
    return p;
}

static PARTICLE *game_particle_circle_ex(float x, float y, float radius, int segments, int additive) {
    PARTICLE *p = game_particle_ex(x, y, additive, 1);
    p->ticks = 1;
    p->draw = hook<particle_draw_circle>();
    // The circle hook has no arguments of its own: the radius travels in hook_f and the segment
    // count in state.
    p->hook_f = radius;
    p->state = segments;
    return p;
}

PARTICLE *game_particle_circle(float x, float y, float radius, int additive) {
    return game_particle_circle_ex(x, y, radius, 16, additive);
}

// ---------------------------------------------------------------- floating text

static PARTICLE *float_text_fill(PARTICLE *p, const char *text, int ticks, float scale) {
    p->ticks = ticks ? ticks : 90;
    p->spriteid = -1;
    const char *copy = game_textpad_add(text);
    // The text is kept as an offset into the text pad with its length beside it, so the particle
    // does not depend on the caller's buffer.
    p->hook_ref = game_textpad_offset(copy);
    p->hook_w = static_cast<int32_t>(std::strlen(copy));
    p->scale = scale;
    p->vel_y = -0.125f;
    // State 1 shows the text whole from the start; thing_message sets 0 afterwards to have it
    // typed out.
    p->state = 1;
    p->update = hook<game_update_type_text>();
    p->draw = hook<float_text_draw>();
    return p;
}

static PARTICLE *float_text_ex(const char *text, float x, float y, int ticks, float scale) {
    PARTICLE *p = game_particle_ex(x, y, 0, 0);
    if (!particle_is_active(p)) return p;
    return float_text_fill(p, text, ticks, scale);
}

PARTICLE *screen_float_text(const char *text, float x, float y, int ticks) {
    // Takes its particle straight from the ring, without the tests for map and camera, because x
    // and y are not world positions here.
    PARTICLE *p = particle_effect_sprite(x, y, 0);
    if (!particle_is_active(p)) return game_fx_dummy();  // the ring is full
    p->global_colour = 1;
    float_text_fill(p, text, ticks, 1.0f);
    // Set after the filling, which gives no layer of its own.
    p->layer = SCREEN_TEXT_LAYER;
    return p;
}

PARTICLE *game_float_text(const char *text, float x, float y, int ticks) { return float_text_ex(text, x, y, ticks, 1.0f); }
PARTICLE *float_text(const char *text, float x, float y, int ticks) { return float_text_ex(text, x, y, ticks, 1.0f); }

int32_t game_update_type_text(PARTICLE *p) {
    particle_default_update(p);
    const int32_t length = std::max(p->hook_w, 0);
    // framerate serves as the count of letters shown. In typing mode it grows on odd ticks only,
    // so ten letters take about twenty ticks, and the clamp keeps it within the text.
    if (p->state) p->framerate = length;
    else if (p->ticks & 1) p->framerate = std::clamp(p->framerate + 1, 0, length);
    return 0;
}

PARTICLE *thing_message(THING *t, const char *text, int n) {
    if (!t) return game_fx_dummy();
    char line[256];
    // A non-zero n is appended with its sign: "Ammo" and 5 give "Ammo +5". Text beyond 255
    // characters is cut.
    if (n) std::snprintf(line, sizeof line, "%s %+d", text ? text : "", n);
    else std::snprintf(line, sizeof line, "%s", text ? text : "");
    PARTICLE *p = float_text(line, t->pos.x, t->pos.y - 16.0f, 90);
    if (!particle_is_active(p)) return p;
    p->target_id = t->id;
    p->state = 0;
    thing_set_report_particle(t, p);
    return p;
}

namespace {
// Optional observer of reports; null means none.
game_fx_report_tap report_tap = nullptr;
}

void game_fx_set_report_tap(game_fx_report_tap tap) { report_tap = tap; }

PARTICLE *thing_report_ex(THING *t, const char *text, int ticks, int state) {
    if (!t) return game_fx_dummy();
    // Called before the particle is made, so the tap also receives reports that are not shown
    // because the map is off view or the ring is full.
    if (report_tap) report_tap(t, text ? text : "", ticks ? ticks : 30, state);
    PARTICLE *p = float_text(text, t->pos.x, t->pos.y - 20.0f, ticks ? ticks : 30);
    if (!particle_is_active(p)) return p;
    p->target_id = t->id;
    // The older report has to go before the new one is recorded; the other way round this call
    // would free the new particle.
    thing_cancel_report(t);
    thing_set_report_particle(t, p);
    p->update = hook<game_update_float_text>();
    p->state = state;
    // A thing that is no longer active gets no lasting report: its ticks run out at once.
    if (!thing_is_active(t)) p->ticks = 0;
    return p;
}

PARTICLE *thing_report(THING *t, const char *text, int ticks) { return thing_report_ex(t, text, ticks, 0); }

PARTICLE *thing_say(THING *t, const char *text) {
    if (!text) text = "";
    char line[512];
    const auto first = static_cast<unsigned char>(text[0]);
    // A first byte of 240 or more is also put ahead of the opening quote.
    if (first >= 240) std::snprintf(line, sizeof line, "%c\"%s\"", static_cast<char>(first), text);
    else std::snprintf(line, sizeof line, "\"%s\"", text);
    PARTICLE *p = thing_report_ex(t, line, 90, 0);
    if (t && t == player_get()) {
        p->r = 0.25f;
        p->g = 0.75f;
    } else {
        p->g = 0.25f;
    }
    return p;
}

void thing_cancel_report(THING *t) {
    // The link is cleared along with the particle, or a later cancel would free a ring slot that
    // may belong to something else.
    if (PARTICLE *p = thing_report_particle(t)) particle_free(p);
    thing_set_report_particle(t, nullptr);
}

PARTICLE *thing_dbg_report(THING *, const char *) { return game_fx_dummy(); }

// ---------------------------------------------------------------- fire

PARTICLE *flame_base(THING *t, float f) {
    if (!t) return game_fx_dummy();
    // A thing without a vertical radius is treated as round.
    float w = t->rad.x, h = t->rad.y != 0.0f ? t->rad.y : t->rad.x;
    // Above 64 live particles only some ticks of a thing make a flame, the more the fewer.
    const uint32_t key = static_cast<uint32_t>(t->id) * 123456u + static_cast<uint32_t>(t->tick_count);
    // The particle count gives a bit mask: below 64 it is 0 and each call passes, from 64 it is 1
    // and every second tick passes, from 192 it is 3 and one tick in four passes.
    if ((key & static_cast<uint32_t>(particles_active() / 64)) != 0) return game_fx_dummy();
    PARTICLE *p = game_particle_ex(t->pos.x, t->pos.y + t->pos.z - t->anim.off.y, 1, 1);
    if (!particle_is_active(p)) return p;
    // Flames spread over the larger of the collision radius and the sprite's share f, so a big
    // picture with a small radius still burns across its width.
    w = std::max(w, static_cast<float>(sprite_w(t->spriteid)) * f);
    h = std::max(h, static_cast<float>(sprite_h(t->spriteid)) * f);
    p->ticks = 15;
    p->flipx = coin();
    p->vel_x = t->vel.x * 0.5f;
    p->vel_y = t->vel.y * 0.5f - F(0.5f, 1.5f);
    p->spriteid = spr(FX_SPR_FLAME);
    // The wind is added before the angle is worked out, so the flame leans the way it drifts.
    p->vel_x += game_wind_force();
    set_rgb(p, 1.0f, F(0.0f, 1.0f) * 0.2f + 0.1f, 0.01f);
    p->angle = calc_angle_to_point(p->vel_x / 2.0f, p->vel_y);
    const float a = F(0.0f, 1.0f);
    // Squaring the draw crowds flames towards the middle column; the vertical spread below stays
    // even.
    p->pos_x += S() * a * a * w;
    p->pos_y += S() * F(0.0f, 1.0f) * h;
    p->scalex = F(0.75f, 1.125f);
    p->scaley = F(0.75f, 1.125f);
    p->fade_out = 10;
    p->fade_in = 4;
    p->update = hook<flame_update>();
    return p;
}

static int32_t flame_update(PARTICLE *p) {
    particle_default_update(p);
    // A random mirror on odd ticks makes the still image flicker.
    if (p->ticks & 1) p->flipx = coin();
    return 0;
}

PARTICLE *thing_ember_effect(THING *t, float f) {
    PARTICLE *p = flame_base(t, f);
    if (!particle_is_active(p)) return p;
    // Embers live up to 15 ticks longer than the flame they are built from.
    p->ticks += R(0, 15);
    p->spriteid = spr(FX_SPR_EMBER);
    p->vel_x += F(-1.0f, 1.0f) * 0.25f;
    return p;
}

PARTICLE *thing_flame_effect(THING *t, float f) {
    PARTICLE *p = flame_base(t, f);
    if (!particle_is_active(p)) return p;
    p->spriteid = spr(FX_SPR_TONGUE);
    p->info = 2;
    // Narrowing while stretching upwards draws the flame out into a tongue.
    p->growx = 0.98f;
    p->growy = 1.02f;
    return p;
}

PARTICLE *thing_lick_effect(THING *t, float f) {
    PARTICLE *p = flame_base(t, f);
    if (particle_is_active(p)) p->info = 1;
    return p;
}

void thing_burn_effect(THING *t) {
    if (!t) return;
    const float s = static_cast<float>(t->spreadability) / 100.0f;
    float k;
    int n;
    // k sets how bright the fire is and n how rare its crackle, one tick in n. The ranges meet
    // without a jump: 0.5 gives n = 45, 0.75 gives 37, and 1 or more gives 30.
    if (s < 0.5f) k = 0.5f, n = 45;
    else if (s < 1.0f) k = s, n = static_cast<int>(60.0f - 30.0f * s);
    else k = 1.0f, n = 30;
    if (onein_ex(&fx_seed, n)) burn_sound(t);
    PARTICLE *p;
    // Two ticks in four make embers; the other two toss a coin between the flame kinds.
    if (t->tick_count & 2) p = thing_ember_effect(t, 0.5f);
    else p = coin() ? thing_flame_effect(t, 0.5f) : thing_lick_effect(t, 0.5f);
    if (particle_is_active(p)) {
        // Less green and blue leaves a poorly burning thing with a darker red fire.
        p->g *= k;
        p->b *= k;
        map_add_dynamic_light(p->pos_x, p->pos_y, 1.0f, k * 0.1f * F(0.0f, 1.0f), 0.0f, F(30.0f, 40.0f));
    }
    float radius = 50.0f;
    if (t->spriteid) {
        const int side = std::max(sprite_w(t->spriteid), sprite_h(t->spriteid));
        // The steps join up: a side of 40 gives 50, the same as the default, and 64 gives 74.
        if (side >= 40) radius = static_cast<float>(side + 10);
    }
    // Added even when no flame was made this tick, so thinning out particles does not make the
    // light go out.
    map_add_dynamic_light(t->pos.x, t->pos.y, 1.0f, 0.1f * F(0.0f, 1.0f) * k, 0.0f, radius * F(0.75f, 1.0f));
}

void burn_sound(THING *t) {
    if (!t || t->mapid != game.curmapview) return;
    const int32_t now = now_tick();
    // The gap of 15 ticks is shared by all fires, so many burning things together do not crackle
    // more often than one alone may.
    if (crackled && now - last_ < 15) return;
    crackled = true;
    last_ = now;
    SYNTH_EFFECT_STATE *fx = thing_sound_shred(t, 1.0f, 1000);
    fx->priority = -4;
    fx->freq2 = 8;
    fx->a = 500;
    fx->filt = F(50.0f, 500.0f);
    // Two draws multiplied give a range from 0.25 to 4 with the middle values more likely than the
    // ends.
    fx->pitch *= F(0.5f, 2.0f);
    fx->pitch *= F(0.5f, 2.0f);
    if (t->burning) {
        fx->scale *= 0.5f;
        fx->d *= 0.25f;
    }
}

// ---------------------------------------------------------------- smoke, dust, water

PARTICLE *game_gas_smoke_xy(float x, float y) {
    PARTICLE *p = game_particle(x, y, 0);
    if (!particle_is_active(p)) return p;
    p->ticks = 90;
    p->spriteid = spr(FX_SPR_SMOKE);
    p->vel_z = F(0.5f, 1.0f) * -0.25f;
    p->angle = F(0.0f, 360.0f);
    p->rotate = F(-5.0f, 5.0f);
    p->fade_in = 15;
    // The fade is as long as the life, so the smoke thins from the start.
    p->fade_out = 90;
    p->a = 0.5f;
    p->scale = F(0.75f, 1.0f);
    p->grow = 1.005f;
    p->flipx = coin();
    p->r *= 0.75f;
    p->g *= 0.75f;
    p->draw = hook<game_particle_draw_3d>();
    p->update = hook<smoke_particle_update>();
    return p;
}

PARTICLE *game_gas_smoke_me(THING *t) {
    if (!t) return game_fx_dummy();
    PARTICLE *p = game_gas_smoke_xy(t->pos.x, t->pos.y);
    // No test for an active particle is needed: if none was made, these writes go to the dummy.
    p->vel_x += t->vel.x * 0.25f;
    p->vel_y += t->vel.y * 0.25f;
    return p;
}

PARTICLE *game_dust_me(THING *t) {
    if (!t || t->nodust) return game_fx_dummy();
    // Wet ground throws rings instead of dust, and the caller gets the dummy since several
    // particles were made.
    if (is_pos_wet(t->pos.x, t->pos.y)) {
        thing_splash_effect_ex(t, t->rad.y, 2, 30);
        return game_fx_dummy();
    }
    PARTICLE *p = game_particle(t->pos.x, t->pos.y, 0);
    if (!particle_is_active(p)) return p;
    p->pos_z = t->pos.z;
    p->ticks = 30;
    p->fade_out = 30;
    p->fade_in = 5;
    p->layer = 0;
    p->spriteid = spr(FX_SPR_SMOKE);
    p->vel_x = F(-0.1f, 0.1f);
    p->vel_y = F(-0.1f, 0.1f);
    p->vel_z = F(-0.1f, 0.1f) - 0.5f;
    p->grow = 1.0025f;
    p->a = 0.25f;
    p->rotate = S() * F(2.0f, 5.0f);
    p->pos_x += F(-1.0f, 1.0f) * t->rad.x;
    p->pos_y += F(-1.0f, 1.0f) * t->rad.y;
    p->scale = F(1.0f, 1.25f);
    p->draw = hook<game_sprite_particle_draw>();
    return p;
}

void thing_splash_effect_ex(THING *t, float dy, int rings, int ticks) {
    if (!t) return;
    const float x = t->pos.x, y = t->pos.y;
    // Rings appear only on water that the thing itself could stand in.
    if (!is_pos_wet(x, y) || is_pos_solid_for(x, y, t)) return;
    rings = clamp_count(rings);
    const GAME_RGB light = game_tile_lighting_for_pos_ex(x, y);
    for (int k = 0; k < rings; ++k) {
        PARTICLE *p = game_particle(x, y + dy, 0);
        if (!particle_is_active(p)) continue;
        p->scale = 0.5f;
        p->ticks = ticks;
        p->grow = 1.03f;
        p->fade_out = static_cast<float>(ticks);
        p->spriteid = spr(FX_SPR_RING);
        p->layer = 1;
        // Each ring waits 10 ticks longer than the one before, so they spread out one after
        // another.
        p->wait = 10 * k;
        p->fade_in = 5.0f * static_cast<float>(k);
        set_rgb(p, light.r * game.water.r, light.g * game.water.g, light.b * game.water.b);
    }
    // A vertical speed above 1 either way counts as a plunge and adds five droplets, lit by the
    // surroundings but not tinted with the water's colour.
    if (std::fabs(t->vel.z) <= 1.0f) return;
    const GAME_RGB lit = game_rgb_lighting_for_pos_ex(x, y, 0.0f, 0.0f);
    for (int i = 0; i < 5; ++i) {
        PARTICLE *p = game_particle(x + static_cast<float>(R(-4, 4)), y + dy, 0);
        if (!particle_is_active(p)) continue;
        p->ticks = 30;
        p->fade_out = 30;
        p->vel_x = F(-1.0f, 1.0f);
        p->vel_y = F(-1.0f, 1.0f);
        p->vel_z = F(-1.0f, -2.0f);
        p->spriteid = spr(FX_SPR_EMBER);
        p->update = hook<water_particle_update>();
        set_rgb(p, lit.r, lit.g, lit.b);
    }
}

void thing_splash_effect(THING *t, float dy) { thing_splash_effect_ex(t, dy, 2, 30); }

// ---------------------------------------------------------------- sparks

void game_hit_spark(float x, float y, float dx, float dy, float r, float g, float b, float power, int sprite,
                    int additive) {
    // Keeps strong hits within bounds: power 0 gives m = 0.5, power 1 gives 1, power 3 about 1.6,
    // and m stays below 2.5 however large power is.
    const float k = power / (power + 1.0f);
    const float m = 2.0f * k * k + 0.5f;
    float a = F(0.0f, 360.0f);
    for (int i = 0; i < 7; ++i) {
        PARTICLE *p = game_particle(x, y, additive);
        if (!particle_is_active(p)) continue;
        p->spriteid = spr(sprite);
        set_rgb(p, r, g, b);
        p->ticks = 10;
        // The angle steps on by 30 to 90 degrees each time, so the streaks fan out instead of
        // bunching as independent draws could.
        a += F(30.0f, 90.0f);
        p->angle = a;
        // The first two pieces are the flash at the point of impact, which shrinks in place; the
        // other five fly outwards as streaks.
        if (i < 2) {
            const float fi = static_cast<float>(i);
            p->scale = (1.5f - 0.5f * fi) * m;
            p->ticks = 60;
            p->angle = 0;
            p->grow = 0.8f - 0.25f * fi;
            p->fade_in = 3;
        } else {
            calc_xy(a, F(1.0f, 1.5f), &p->vel_x, &p->vel_y);
            p->growx = 0.725f;
            p->grow = 1.05f;
            p->scale = m / 2.0f;
            p->fade_out = 5;
        }
        p->vel_x += dx * 0.25f * m;
        p->vel_y += dy * 0.25f * m;
    }
}

void game_thing_hit_spark(THING *t, float r, float g, float b, float power, int additive) {
    if (!t) return;
    // Height is folded into y because the sparks are placed at ground level and would otherwise
    // appear at the thing's feet.
    game_hit_spark(t->pos.x, t->pos.y + t->pos.z, t->vel.x, t->vel.y, r, g, b, power, FX_SPR_SPARK, additive);
}

// ---------------------------------------------------------------- rain

PARTICLE *rain_particle() {
    // Culling is off because the drop is then moved above the top edge of the screen.
    PARTICLE *p = game_particle_ex(camera.x, camera.y, 0, 0);
    if (!particle_is_active(p)) return p;
    const float wind = game_wind_force();
    // Stronger wind widens the strip in which drops start, so slanting rain still covers the
    // windward side.
    p->pos_x += F(-1.0f, 1.0f) * (static_cast<float>(scaled_w) / 2.0f + 16.0f + std::fabs(game.mission.wind_force) * 16.0f);
    p->pos_y -= static_cast<float>(R(0, 32)) + static_cast<float>(scaled_h) / 2.0f + 16.0f;
    p->spriteid = spr(FX_SPR_RAIN);
    p->vel_x = F(1.0f, 2.0f) * 2.0f * wind;
    p->vel_y = 10.0f;
    p->angle = calc_angle_to_point(p->vel_x, p->vel_y);
    // The random life decides how far a drop falls. With a height of 240 it is up to 33 ticks of
    // 10 pixels, enough to pass the bottom edge from the highest start.
    p->ticks = static_cast<int32_t>(F(0.0f, 1.0f) * static_cast<float>((scaled_h + 96) / 10));
    p->layer = 0;
    p->a = 0.5f;
    p->update = hook<rain_update>();
    p->draw = hook<rain_draw>();
    return p;
}

static int32_t rain_update(PARTICLE *p) {
    particle_default_update(p);
    // Goes on only at the moment a falling drop runs out; state 1 marks a drop that has already
    // landed.
    if (p->state != 0 || p->ticks > 0) return 0;
    if (!is_pos_solid(p->pos_x, p->pos_y)) {
        // Giving it new ticks after the default update turns the dying drop into a short ripple,
        // without taking another particle. On solid ground it just ends.
        p->ticks = p->total_ticks = 5;
        p->scale = 0.25f;
        p->angle = 0;
        p->grow = 1.2f;
        p->fade_out = 5;
        p->state = 1;
        p->layer = 1;
        p->vel_x = p->vel_y = p->vel_z = 0;
        p->spriteid = spr(FX_SPR_RING);
    }
    const float v = pos_vol(p->pos_x, p->pos_y);
    const float w = std::clamp(game.weather, 0.0f, 3.0f);
    // Without rain the weather factor is 0 and nothing sounds; the negated test also stops a value
    // that is not a number.
    if (!(v * w >= 0.05f)) return 0;
    SYNTH_EFFECT_STATE *fx = sound_effect_ex(sound_noise_fx, -8);
    fx->priority = -9;
    // With weather 2 this gives an attack between 5 and 11.
    fx->a = static_cast<float>(R(0, sat_i32(game.weather * 3.0f)) + 5);
    fx->d = static_cast<float>(R(5, sat_i32(game.weather * 5.0f)) + 5);
    fx->s = 0.25f;
    fx->r = 250;
    fx->freq = F(0.5f, 2.0f) * 1000.0f;
    fx->scale = v * w * 0.1f;
    fx->filt_high = 500;
    return 0;
}

// ---------------------------------------------------------------- flies

PARTICLE *thing_spawn_fly_particle(THING *t) {
    if (!t) return game_fx_dummy();
    // On map 0 a strong wind keeps new flies away; rooms are not affected.
    if (map_selected() == 0 && std::fabs(game_wind_force()) > 0.75f) return game_fx_dummy();
    PARTICLE *p = game_particle(t->pos.x, t->pos.y, 0);
    if (!particle_is_active(p)) return p;
    p->update = hook<fly_update>();
    p->draw = hook<game_sprite_particle_draw>();
    p->spriteid = spr(FX_SPR_FLY);
    p->hook_f = F(0.0f, 360.0f);
    p->vel_z = F(0.0f, -0.5f);
    p->pos_x += F(-1.0f, 1.0f) * 2.0f * t->rad.x;
    p->pos_y += F(-1.0f, 1.0f) * std::trunc(std::max(t->rad.x, t->rad.y));
    p->ticks = 300;
    p->target_id = t->id;
    p->fade_in = p->fade_out = 30;
    return p;
}

static int32_t fly_update(PARTICLE *p) {
    particle_update_accel3(p);
    p->vel_x *= 0.9f;
    p->vel_y *= 0.9f;
    p->vel_z *= 0.9f;
    // hook_f is the heading: it turns by up to 45 degrees either way per update, which makes the
    // path wander.
    p->hook_f += F(-45.0f, 45.0f);
    VEC2 push = calc_angle_xy(p->hook_f, F(0.0f, 0.2f));
    float e = 50.0f;
    if (p->target_id != 0) {
        const THING *t = thing_get_active(p->target_id);
        if (!t || t->burning > 0) {
            // Once the thing is gone or on fire the fly drops its target for good and keeps only
            // its wandering.
            p->target_id = 0;  // it flies off on its own
        } else {
            const float dx = t->pos.x - p->pos_x, dy = t->pos.y - p->pos_y;
            const float d2 = dx * dx + dy * dy;
            const float r2 = t->rad.x * t->rad.x;
            // The fourth power leaves the fly almost free near the thing. With radius 8 the pull
            // is 0.005 at distance 8 and about 0.16 at 24, and it is capped at 0.2. The test
            // avoids dividing zero by zero.
            const float q = d2 + r2 > 0.0f ? d2 / (d2 + r2) : 0.0f;
            const float q4 = q * q * q * q;
            VEC2 pull{dx * q4 * 0.01f, dy * q4 * 0.01f};
            const float len = magnitude(pull);
            if (len > 0.2f) pull = mult(pull, 0.2f / len);
            push = add(push, pull);
            e = std::max(24.0f, 2.0f * std::max(t->rad.x, t->rad.y));
        }
    }
    if (map_selected() == 0) push.x += game_wind_force() * 0.2f;
    // Keeps the fly between the ground and height e: below 0 it is pushed up, above e down, and in
    // between it jitters.
    if (p->pos_z > 0.0f) p->vel_z -= 0.2f;
    else if (p->pos_z < -e) p->vel_z += 0.2f;
    else p->vel_z += F(-1.0f, 1.0f) * 0.1f;
    p->vel_x += push.x;
    p->vel_y += push.y;
    p->spriteid = spr(FX_SPR_FLY + ((p->ticks & 2) ? 1 : 0));
    const int32_t now = now_tick();
    if (p->state == 0 || (now >= p->hook_ref_w && onein_ex(&fx_seed, 30))) {
        // Set before the loudness test, so a fly too far away to be heard does not try again at
        // each update.
        p->state = 1;
        const float v = pos_vol(p->pos_x, p->pos_y);
        // The fourth power makes the buzz fade quickly: the limit of 0.025 is reached about 90
        // pixels from the camera.
        const float o = v * v * v * v * 0.15f;
        if (o < 0.025f) return 0;
        SYNTH_EFFECT_STATE *fx = sound_effect_ex(fly_fx, -10);
        fx->priority = -11;
        fx->duty = 0;
        fx->filt = 10000;
        fx->filt_high = 3000;
        const float tt = F(0.0f, 1.0f), w = F(0.0f, 1.0f) * 500.0f + 500.0f;
        // tt divides w between attack and decay, so the buzz peaks early or late while its length
        // stays w + 10 milliseconds.
        fx->a = tt * w + 5.0f;
        fx->d = (1.0f - tt) * w + 5.0f;
        fx->q = F(0.8f, 0.9f) / 2.0f;
        fx->freq2 = 15;
        fx->pitch = 1;
        fx->spread = 0.3f;   // wobble range
        fx->value = 0.025f;  // wobble step
        fx->freq = F(0.8f, 1.5f) * 232.82133f;
        fx->scale = o;
        // Milliseconds become ticks at 60 a second: 510 gives 30. Until then this fly starts no
        // second buzz.
        p->hook_ref_w = now + static_cast<int32_t>((fx->a + fx->d) / 1000.0f * 60.0f);
    }
    return 0;
}

int32_t fly_fx(SYNTH_EFFECT_STATE *fx) {
    // Four nodes cover the longest chain: oscillator, two filters and envelope.
    const int n = own_nodes(fx, 4);
    if (n < 0) return EFFECT_RESULT_STOP;
    SYNTH *s = synth_effects_synth();
    // The first call builds the chain. last is the node whose output comes next and next the free
    // one, so a filter that is left out does not leave a gap.
    if (fx->counter == 0) {
        syn_osc_triangle(s, n, fx->freq * fx->pitch);
        syn_osc_amp(s, n, fx->scale);
        syn_osc_duty(s, n, fx->duty);
        int last = n, next = n + 1;
        if (fx->filt != 0) {
            syn_filt_lowpass(s, next, fx->filt);
            syn_filt_q(s, next, fx->q);
            syn_filt_in(s, next, last);
            last = next++;
        }
        if (fx->filt_high != 0) {
            syn_filt_highpass(s, next, fx->filt_high);
            syn_filt_in(s, next, last);
            last = next++;
        }
        syn_adsr(s, next, fx->a, fx->d, fx->s, fx->r);
        syn_adsr_in(s, next, last);
        syn_mix(s, next, 1);
        syn_reset(s, next);
        // The envelope's length in ticks also counts as the mark that the chain exists, since it
        // is no longer 0.
        fx->counter = sat_i32((fx->a + fx->d + fx->r) / 1000.0f * 60.0f);
    }
    if (fx->counter > 0) --fx->counter;
    if (fx->counter <= 0) return EFFECT_RESULT_FINISHED;
    // Each tick moves the pitch one step up or down. With the values from fly_update that is 0.025
    // at a time, between 0.7 and 1.3.
    fx->pitch = std::clamp(fx->pitch + slot_sign(fx) * fx->value, 1.0f - fx->spread, 1.0f + fx->spread);
    syn_osc_freq(s, n, fx->pitch * fx->freq);
    return EFFECT_RESULT_CONTINUE;
}

// ---------------------------------------------------------------- pieces

void game_shatter_thing(THING *t, float power) {
    if (!t) return;
    // The zero velocity is not used, because passing the thing makes the pieces take their speed
    // from it. A thing with burning set breaks into charred pieces.
    shatter_pieces(break_sprite(t), t->pos.x, t->pos.y, t->pos.z, 0, 0, 0, t->flip, power, t->clr, t, t->burning != 0, 0);
}

void game_shatter_spriteid_3d(int32_t sprite, float x, float y, float z, float vx, float vy, float vz, int flip,
                              float power, float r, float g, float b) {
    // Squaring deepens the tint: 0.5 becomes 0.25, while 0 and 1 stay as they are.
    const THING_RGBA clr{r * r, g * g, b * b, 1.0f};
    shatter_pieces(sprite, x, y, z, vx, vy, vz, flip, power, clr, nullptr, false, 30.0f);
}

void game_shatter_spriteid(int32_t sprite, float x, float y, float vx, float vy, int flip, float power, float r,
                           float g, float b) {
    game_shatter_spriteid_3d(sprite, x, y, 0, vx, vy, 0, flip, power, r, g, b);
}

void game_bits_from_spriteid_3d(int32_t sprite, float x, float y, float z, float vx, float vy, float vz,
                                int count, float speed, float r, float g, float b, float a) {
    count = clamp_count(count);
    const int w = sprite_w(sprite), h = sprite_h(sprite);
    for (int i = 0; i < count; ++i) {
        PARTICLE *p = game_particle(x, y, 0);
        if (!particle_is_active(p)) continue;
        p->pos_z = z <= 0.0f ? z : 0.0f;
        p->global_colour = 1;
        p->ticks = 60;
        p->flipx = coin();
        p->fade_out = 15;
        p->r = r, p->g = g, p->b = b, p->a = a;
        p->spriteid = sprite;
        const uint32_t ox = byte_of(R(0, std::max(w - 1, 0))), oy = byte_of(R(0, std::max(h - 1, 0)));
        // The bit's cut-out is packed into one integer, a byte each for x, y, width and height: x
        // 5 and y 3 with the fixed size 2 by 2 give 0x02020305. Hence the clamp to 255, as a
        // larger value would spill into the next field.
        p->hook_ref_w = static_cast<int32_t>(ox | oy << 8 | 2u << 16 | 2u << 24);
        calc_xy(F(0.0f, 360.0f), speed, &p->vel_x, &p->vel_y);
        p->vel_x += vx;
        p->vel_y += vy;
        p->vel_z = vz - F(2.0f, 3.0f);
        p->draw = hook<bits_particle_draw>();
        p->update = hook<game_shatter_particle_update>();
    }
}

static void game_bits_from_spriteid_ex(int32_t sprite, float x, float y, float vx, float vy, int count, float speed,
                                float r, float g, float b, float a) {
    game_bits_from_spriteid_3d(sprite, x, y, 0, vx, vy, 0, count, speed, r, g, b, a);
}

void game_bits_from_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t count, float speed, float) {
    game_bits_from_spriteid_ex(sprite, x, y, vx, vy, count, speed, 1, 1, 1, 1);
}

static void game_bits_from_thing_ex(THING *t, float x, float y, float z, int count, float speed, int size, int range) {
    if (!t) return;
    count = clamp_count(count);
    const int32_t sprite = break_sprite(t);
    const int w = sprite_w(sprite), h = sprite_h(sprite);
    size = std::clamp(size, 0, 255);
    // size plus range must fit a byte for the packing below, so range gives way when the sum would
    // pass 255.
    range = std::clamp(range, 0, 255 - size);
    for (int i = 0; i < count; ++i) {
        PARTICLE *p = game_particle(x, y, 0);
        if (!particle_is_active(p)) continue;
        p->pos_z = z;
        p->spriteid = sprite;
        p->ticks = 60;
        p->flipx = coin();
        // Width and height are drawn first, since the corner is then chosen so that the piece
        // stays inside the sprite when it fits.
        const int pw = R(size, size + range), ph = R(size, size + range);
        const uint32_t ox = byte_of(R(0, std::max(w - pw, 0))), oy = byte_of(R(0, std::max(h - ph, 0)));
        p->hook_ref_w = static_cast<int32_t>(ox | oy << 8 | uint32_t{byte_of(pw)} << 16 | uint32_t{byte_of(ph)} << 24);
        p->r = t->clr.r, p->g = t->clr.g, p->b = t->clr.b, p->a = t->clr.a;
        p->vel_z = t->vel.z - F(2.0f, 3.0f);
        calc_xy(F(0.0f, 360.0f), F(speed / 2.0f, speed), &p->vel_x, &p->vel_y);
        p->vel_x += t->vel.x * 0.5f;
        p->vel_y += t->vel.y * 0.5f;
        // Start delays of 0 to 3 ticks keep the burst from leaving as one ring.
        p->wait = R(0, 3);
        p->draw = hook<bits_particle_draw>();
        p->update = hook<game_shatter_particle_update>();
    }
}

void game_bits_from_thing(THING *t, float x, float y, float z, int count, float speed) {
    game_bits_from_thing_ex(t, x, y, z, count, speed, 2, 0);
}

void game_chunks_from_thing(THING *t, float x, float y, float z, int count, float speed) {
    // Chunks measure 2 to 4 pixels a side, with width and height drawn separately; bits are fixed
    // at 2 by 2.
    game_bits_from_thing_ex(t, x, y, z, count, speed, 2, 2);
}

PARTICLE *game_bits_sprite_ex(float x, float y, int32_t sprite, int count, float speed, int wait_step,
                              PARTICLE_FN update) {
    count = clamp_count(count);
    PARTICLE *last = game_fx_dummy();
    // Resolved once before the loop, so all pieces share one index.
    const int32_t update_index = update ? particle_fn_register(update) : hook<game_shatter_particle_update>();
    for (int i = 0; i < count; ++i) {
        PARTICLE *p = game_particle(x, y, 0);
        if (!particle_is_active(p)) continue;
        p->spriteid = sprite;
        p->global_colour = 1;
        p->fade_in = 5;
        p->ticks = 60;
        p->flipx = coin();
        // The first piece waits a full step as well: a step of 5 gives 5, 10, 15 and so on.
        p->wait = wait_step * (i + 1);
        p->draw = hook<game_sprite_particle_draw>();
        p->vel_z -= F(1.0f, 2.0f) * speed;
        p->angle = static_cast<float>(R(0, 3) * 90);
        calc_xy(F(0.0f, 360.0f), speed / 2.0f, &p->vel_x, &p->vel_y);
        p->update = update_index;
        last = p;
    }
    // The last piece made, or the dummy when count is 0 or none could be made.
    return last;
}

PARTICLE *game_bits_sprite(float x, float y, int32_t sprite, int count, float speed, int wait_step) {
    return game_bits_sprite_ex(x, y, sprite, count, speed, wait_step, nullptr);
}

int game_debris_try_drop(PARTICLE *p, int slot) {
    if (!p) return 0;
    TILE *tile = map_coord_tile(p->pos_x, p->pos_y);
    if (!tile || slot < 0 || slot >= TILE_DECALS) return 0;
    // Water refuses slot 0; in the other slots the debris takes on the water's tint.
    if (tile->wet && slot == 0) return 0;
    TILE_DECAL &d = tile->decals[slot];
    // An occupied slot is not overwritten. The tests come before any change to p, so on 0 the
    // particle goes on as it was.
    if (d.spriteid != 0) return 0;
    if (tile->wet) {
        p->r *= game.water.r;
        p->g *= game.water.g;
        p->b *= game.water.b;
    }
    const VEC2 c = pos_snap_to_center(p->pos_x, p->pos_y);
    d.spriteid = static_cast<int16_t>(p->spriteid);
    d.offx = static_cast<int8_t>(std::clamp(sat_i32(p->pos_x - c.x), -128, 127));
    // Stored upwards from the tile's centre, the reverse of world y, and kept within a signed byte
    // like the x offset.
    d.offy = static_cast<int8_t>(std::clamp(sat_i32(c.y - p->pos_y), -128, 127));
    d.frame = static_cast<uint8_t>(p->flipx != 0);
    // Quarter turns, wrapped by the mask: 270 degrees gives 3, and -90 gives -1, which also
    // becomes 3.
    d.rot = static_cast<uint8_t>(sat_i32(p->angle / 90.0f) & 3);
    d.r = p->r;
    d.g = p->g;
    d.b = p->b;
    // The particle ends here, since the tile now shows the debris.
    p->ticks = 0;
    return 1;
}

// ---------------------------------------------------------------- sounds

float thing_vol(THING *t) {
    if (!t || !on_view()) return 0.0f;
    const float d2 = calc_dist_sqr(t->pos.x, camera.x, t->pos.y, camera.y);
    // Full at the camera and one half at 100 pixels; it nears 0 with distance but does not turn
    // negative.
    return 1.0f - d2 / (d2 + 10000.0f);
}

float pos_vol(float x, float y) {
    if (!on_view()) return 0.0f;
    const float d2 = calc_dist_sqr(x, camera.x, y, camera.y);
    // Falls off more gently than thing_vol: one half is reached at 120 pixels.
    return 1.0f - d2 / (d2 + 14400.0f);
}

SYNTH_EFFECT_STATE *sound_dummy() {
    std::memset(static_cast<void *>(&dummy_sound), 0, sizeof dummy_sound);
    return &dummy_sound;
}

// 1 audible; else the dummy and 0.
static int thing_sound_check(THING *t, SYNTH_EFFECT_STATE **out) {
    // A volume of 0.05 is reached about 436 pixels from the camera. Without a thing only the
    // selected map counts.
    const bool audible = t ? t->mapid == game.curmapview && thing_vol(t) >= 0.05f : on_view();
    if (audible) return 1;
    SYNTH_EFFECT_STATE *d = sound_dummy();
    if (out) *out = d;
    game_thing_last_fx = d;
    return 0;
}

// The wrappers from here on differ only in the patch they start. Their result can be written to
// without a test, as it is either a voice or the dummy.
SYNTH_EFFECT_STATE *thing_sound_ruffle(THING *t, float freq, float freq2, int decay) {
    return thing_sound(t, [&] { return sound_ruffle(freq, freq2, decay); });
}
SYNTH_EFFECT_STATE *thing_sound_ruffle_ex(THING *t, float freq, float freq2, int decay, int priority) {
    return thing_sound(t, [&] { return sound_ruffle_ex(freq, freq2, decay, priority); });
}
SYNTH_EFFECT_STATE *thing_sound_noise(THING *t, float freq, int decay) {
    return thing_sound(t, [&] { return sound_noise(freq, decay); });
}
SYNTH_EFFECT_STATE *thing_sound_pip(THING *t, float pitch, int decay) {
    return thing_sound(t, [&] { return sound_pip(pitch, decay); });
}
SYNTH_EFFECT_STATE *thing_sound_pulse(THING *t, float pitch, int decay) {
    return thing_sound(t, [&] { return sound_pulse(pitch, decay); });
}
SYNTH_EFFECT_STATE *thing_sound_thump_ex(THING *t, float freq, int priority) {
    return thing_sound(t, [&] { return sound_thump_ex(freq, priority); });
}
SYNTH_EFFECT_STATE *thing_sound_thump(THING *t, float freq) { return thing_sound_thump_ex(t, freq, 0); }
SYNTH_EFFECT_STATE *thing_sound_shred(THING *t, float pitch, int release) {
    return thing_sound(t, [&] { return sound_shred(pitch, release); });
}
SYNTH_EFFECT_STATE *thing_sound_ringmod(THING *t, float pitch, int decay) {
    return thing_sound(t, [&] { return sound_ringmod(pitch, decay); });
}
SYNTH_EFFECT_STATE *thing_sound_fm_sweep(THING *t, float from, float to, float value) {
    return thing_sound(t, [&] { return sound_fm_sweep(from, to, value); });
}
SYNTH_EFFECT_STATE *thing_sound_crunch(THING *t) {
    return thing_sound(t, [&] { return sound_crunch(); });
}
SYNTH_EFFECT_STATE *thing_effect(THING *t, SYNTH_EFFECT_FN patch) {
    return thing_sound(t, [&] { return sound_effect(patch); });
}
SYNTH_EFFECT_STATE *thing_effect_ex(THING *t, SYNTH_EFFECT_FN patch, int priority) {
    return thing_sound(t, [&] { return sound_effect_ex(patch, priority); });
}

// ---------------------------------------------------------------- thing queries

int thing_is_line_clear_ex(THING *t, float x, float y, int kind, float *distance) {
    if (!t) return 0;
    // The line is walked in cells of 4 pixels, so ends in the same cell count as the same point.
    const int x0 = sat_i32(t->pos.x / 4.0f), y0 = sat_i32(t->pos.y / 4.0f);
    const int x1 = sat_i32(x / 4.0f), y1 = sat_i32(y / 4.0f);
    // Taken as doubles because the difference of two saturated integers could overflow.
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    // Off the map counts as solid, so a far end point stops the walk at the edge anyway.
    const int steps = std::min(sat_i32(std::sqrt(dx * dx + dy * dy)), 1 << 16);
    // Starts at the far end, so a walk that leaves the cell alone reports the full distance.
    LINE_WALK walk{{static_cast<float>(x1), static_cast<float>(y1)}};
    const int stop = calc_bresenham(x0, y0, x1, y1, steps, check_for_clear, walk.cell);
    const float ex = walk.cell[0] - static_cast<float>(x0), ey = walk.cell[1] - static_cast<float>(y0);
    // Measured between cells, so it is a multiple-of-cells estimate: from (0, 0) to (40, 30) it
    // gives about 48.8 instead of 50. A null thing returns earlier and leaves distance unset.
    if (distance) *distance = std::sqrt(ex * ex + ey * ey) * 4.0f;
    if (game_debug_ai_vis == 1 || game_debug_ai_vis == 2) {
        float r = 0, g = 0, b = 0;
        // kind only picks the colour of the debug line; it has no influence on the answer.
        switch (kind) {
        case 1: r = g = b = 0.25f; break;
        case 2: r = 1; break;
        case 3: g = 1; break;
        case 4: b = 1; break;
        default: break;
        }
        PARTICLE *p = game_particle_line(t->pos.x, t->pos.y, walk.cell[0] * 4.0f, walk.cell[1] * 4.0f, r, g, b, 1.0f);
        p->layer = 1;
    }
    return stop == 0;
}

static VEC2 thing_diff_thing_ex(const THING *a, const THING *b, float scale) {
    if (!a || !b) return VEC2{0, 0};
    // Takes the point of b nearest to a's position, then the point of a nearest to that. The
    // result leads from b to a, so swapping the arguments turns it round.
    const VEC2 p = thing_get_nearest_point_ex(a->pos.x, a->pos.y, b, scale);
    const VEC2 q = thing_get_nearest_point_ex(p.x, p.y, a, scale);
    return sub(q, p);
}
VEC2 thing_diff_thing(const THING *a, const THING *b) { return thing_diff_thing_ex(a, b, 0); }

static VEC2 thing_diff_thing_edges_ex(const THING *a, const THING *b, float scale) {
    if (!a || !b) return VEC2{0, 0};
    const VEC2 p = thing_get_nearest_edge_point_ex(a->pos.x, a->pos.y, b, scale);
    const VEC2 q = thing_get_nearest_edge_point_ex(p.x, p.y, a, scale);
    return sub(q, p);
}
VEC2 thing_diff_thing_edges(const THING *a, const THING *b) { return thing_diff_thing_edges_ex(a, b, 0); }

int is_walkoverable_by(const THING *a, const THING *b) {
    if (!a || !b) return 0;
    if (a->nocollide) return 1;
    if (!a->walkover) return 0;
    const bool a_low = a->pos.z > -1.0f;
    // a is the thing on the ground and b the one passing. A human passes at any height of a, a
    // zombie only while a is less than 1 above the ground, a carried b at any time, and another b
    // only when it is at least 1 up and a is low.
    return b->typeid_ == THING_HUMAN || (b->typeid_ == THING_ZOMBIE && a_low) || b->carrierid != 0 ||
           (a_low && b->pos.z <= -1.0f);
}

// A factor for directions: 1 when flipped, -1 when not and also for null.
int flipx(const THING *t) { return t && t->flip ? 1 : -1; }

void thing_stun(THING *t, int n) {
    // A stun only lengthens: an equal or shorter one changes nothing, not even the movement.
    if (!t || t->stun >= n) return;
    t->stun = static_cast<int16_t>(std::clamp(n, -32768, 32767));
    // Clears the direction already chosen, so the thing does not keep walking into the stun.
    t->move_dir = THING_XY{0, 0};
}

// ---------------------------------------------------------------- alerts

void game_alert_here(float x, float y, float strength, int flag) {
    game_alert_room_ex(map_selected(), x, y, strength, flag);
    if (!flag) return;
    // Looks at the 7 by 7 tiles around the spot, up to 48 pixels each way, for linked doors. A
    // destination of (0, 0) means no link.
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            const TILE *tile = map_coord_tile(x - 48.0f + 16.0f * i, y - 48.0f + 16.0f * j);
            if (!tile || tile->id != TILE_LINK_DOOR || (tile->destx == 0 && tile->desty == 0)) continue;
            // The alert arrives at the middle of the destination tile, so destx 5 gives x = 88,
            // and with undiminished strength. Two door tiles into one room alert it twice.
            game_alert_room_ex(tile->roomid, tile->destx * 16.0f + 8.0f, tile->desty * 16.0f + 8.0f, strength, flag);
        }
}
