/*
 * Paints one frame of the mission through a shared pen, turtle: steps tint, move and scale it, and
 * code that needs the old pen back keeps a copy. render calls base_render for the world, then adds
 * the clock and buttons and draws the batches. base_render selects the map on view and lays map
 * and particle layers below and above game_draw_things, which refills sprite_list and scount
 * through game_sort_things and walks the list twice, shadows before things. base_render leaves the
 * pen altered; render restores it.
 */
#include "src/zombies.h"
#include "src/humans.h"
#include "src/game_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/settings.h"
#include "src/thing_move.h"

uint16_t sprite_list[THING_ID_MAX];
int32_t scount = 0;
STICK touch_stick;

namespace {
// World pixels added beyond each screen edge, so that a thing centred just outside still shows the
// part that reaches in.
constexpr float CULL_MARGIN = 64.0f;

// Opacity falls as the setting rises: 0 gives 1, 55 gives 0.5, and 100 still leaves about 0.09.
float touch_alpha() { return 1.0f - static_cast<float>(settings[SET_TOUCH_ALPHA]) / 110.0f; }

// The shared factor of the death flash: 1 - k squared, k = the flash's part left.
float flash_fade() {
    // The countdown is measured against 15 ticks: 15 gives 0, 5 gives about 0.44 and 0 gives 1, so
    // the picture returns slowly at first and faster towards the end.
    const float k = static_cast<float>(game.flash_countdown) / 15.0f;
    return (1.0f - k) * (1.0f - k);
}

// Red is set to full rather than multiplied, so it overrides an earlier darkening of red; green
// and blue keep what they had, times the factor.
void death_flash() {
    if (!game.flash_countdown) return;
    const float f = flash_fade();
    turtle.r = 1.0f;
    turtle.g *= f;
    turtle.b *= f;
}

bool is_spriteless_item(const THING *t) { return t->typeid_ == THING_ITEM && t->spriteid == 0; }

// The soft ellipse under an airborne thing, on the ground below it.
void ground_shadow(const THING *t) {
    const TURTLE saved = turtle;
    // Height is negative z. At z = -1, a is about 0.83 and the alpha factor about 0.08; from z =
    // -3 upwards a stays at 0.5 and the factor at about 0.19, so a higher thing has a smaller,
    // stronger shadow up to that limit.
    const float a = std::max(0.5f, 1.0f + t->pos.z / 6.0f);
    turtle.a *= 0.25f * (1.0f - a * a);
    const float sx = std::min(a, 0.75f);
    float across = sx;
    if (t->typeid_ == THING_HUMAN && chara_get_safe(t->charid)->pet == 3) across *= 3.5f;
    // The pen was lifted by the thing's height, so moving by the negative z takes it back to the
    // ground, and 5 further down.
    turtle_move(t->pos.z - 5.0);
    turtle_set_scale(turtle.scalex * across, turtle.scaley * sx / 2.0);
    main_sprite_batch_plot(sprite_get(particles_base_id + 4), 0, 0);
    turtle = saved;
}

void draw_by_type(THING *t) {
    // A shadow's black pen stays black under any light.
    const bool lit = !t->no_lighting && !turtle_is_black(turtle);
    switch (t->typeid_) {
    case THING_HUMAN:
        if (lit) game_set_turtle_lighting_for_pos_ex(t->pos.x, t->pos.y, 0, 0);
        human_draw(t, t->glow);
        break;
    case THING_ZOMBIE:
        if (lit) game_set_turtle_lighting_for_pos_ex(t->pos.x, t->pos.y, 0, 0);
        zombie_draw(t, t->glow);
        break;
    default:
        if (t->spriteid != 0) thing_action_ex(t, THING_ACTION_DRAW, t->glow);
        break;
    }
}

// One thing in one pass, from the pen the pass started with.
void draw_thing(THING *t, bool shadow) {
    // World y grows downwards and the pen's y upwards, hence the minus signs; a negative z
    // therefore lifts the picture.
    turtle_trans(t->pos.x - camera.x, -(t->pos.y - camera.y) - t->pos.z);
    const int s = t->shudder;
    if (s > 0) {
        turtle_trans(2.0 * sine_lookup(60.0 * s), 0);  // a hit shake
    } else if (s < 0) {
        // A negative shudder bobs the thing, or swells it when a puff is set: with w between -1
        // and 1 the factor runs from 1 to 1 + 2 * px, so a positive puff does not shrink it below
        // its own size.
        const double w = sine_lookup(60.0 * s);
        const float px = t->shudderpuff.x, py = t->shudderpuff.y;
        if (px == 0 && py == 0) turtle_move(2.0 * w);
        else turtle_set_scale(turtle.scalex * (1.0 + px * (1.0 + w)), turtle.scaley * (1.0 + py * (1.0 + w)));
    }
    turtle_set_scale(turtle.scalex * t->scale.x, turtle.scaley * t->scale.y);
    turtle.r *= t->clr.r;
    turtle.g *= t->clr.g;
    turtle.b *= t->clr.b;
    turtle.a *= t->clr.a;
    // Applies to positive values and to the last steps -5 to -1. Red is overwritten and switches
    // between 0 and 1 every two game ticks, which is why this follows the thing's own colour.
    if (t->burning != 0 && t->burning >= -5) {
        turtle.r = static_cast<float>((game_ticks / 2) % 2 != 0);
        turtle.g /= 2;
        turtle.b /= 2;
    }
    if (t->fade != 0) {
        // The sign of fade does not matter here: 5 leaves about 0.44 of colour and alpha, 15 or
        // more leaves nothing.
        const float f = static_cast<float>(std::abs(t->fade)) / 15.0f;
        const float k = f < 1.0f ? (1.0f - f) * (1.0f - f) : 0.0f;
        turtle.r *= k;
        turtle.g *= k;
        turtle.b *= k;
        turtle.a *= k;
    }
    // Black goes on after the tints above, since the burning flicker would put red back. Alpha is
    // only scaled, so a faded thing keeps an equally faded shadow.
    if (shadow) {
        // The silhouette one pixel lower is the shadow.
        turtle.r = turtle.g = turtle.b = 0;
        turtle.a *= 0.75f;
        turtle_move(-0.99);
        if (t->pos.z < 0 && t->carrierid == 0 && !is_spriteless_item(t)) ground_shadow(t);
    }
    draw_by_type(t);
}
}  // namespace

void game_draw_reset() {
    scount = 0;
    std::memset(sprite_list, 0, sizeof sprite_list);
    stick_init(&touch_stick);
}

// --- things

SPRITE *thing_sprite(THING *t) { return t ? sprite_get(t->spriteid) : nullptr; }

namespace {
// What thing_y_compare reads of a thing, gathered once per frame.
struct SortKey {
    int8_t layer;
    bool carried;
    float y;
    uint16_t id;
};

// thing_y_compare on the gathered keys: the same answers without a lookup per comparison.
int key_compare(const SortKey &a, const SortKey &b) {
    // A higher layer is drawn earlier, but a carried a skips that rule and falls through to y,
    // while the next line still holds. With a carried on layer 2 and b on layer 1, a lower on the
    // screen, both orders of asking answer 1.
    if (!a.carried && a.layer > b.layer) return -1;
    if (a.layer < b.layer) return 1;
    if (a.y < b.y) return -1;
    if (a.y > b.y) return 1;
    return 0;
}
}  // namespace

void game_sort_things() {
    SortKey keys[THING_ID_MAX];
    scount = 0;
    const float hw = scaled_w / 2.0f + CULL_MARGIN, hh = scaled_h / 2.0f + CULL_MARGIN;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &t = things[id];
        if (!t.typeid_ || !t.id || t.mapid != game.curmapview) continue;
        if (t.inside_id != 0 && t.inside_id < THING_SEARCH) continue;  // in a container
        // Written as a negated "within" test so that a position that is not a number is dropped
        // too.
        if (!(std::fabs(t.pos.x - camera.x) <= hw && std::fabs(t.pos.y - camera.y) <= hh)) continue;
        keys[scount++] = {static_cast<int8_t>(t.layer), t.carrierid != 0, t.pos.y, static_cast<uint16_t>(id)};
    }
    // The comparator is no strict weak ordering: an insertion sort stays within the list whatever it answers.
    for (int i = 1; i < scount; ++i) {
        const SortKey key = keys[i];
        int j = i - 1;
        // Only a strictly smaller key moves forward, so things that compare equal stay in id order
        // and do not swap places from frame to frame.
        while (j >= 0 && key_compare(key, keys[j]) < 0) {
            keys[j + 1] = keys[j];
            --j;
        }
        keys[j + 1] = key;
    }
    for (int i = 0; i < scount; ++i) sprite_list[i] = keys[i].id;
}

void game_draw_things() {
    game_sort_things();
    const TURTLE p0 = turtle;
    // Shadows of the whole list come first, so that no shadow falls across a thing already drawn.
    for (int pass = 0; pass < 2; ++pass) {
        const bool shadow = pass == 0;
        for (int i = 0; i < scount; ++i) {
            const int id = sprite_list[i];
            if (id < 1 || id > THING_ID_MAX) {
                ERR_LOG(ERR_CODE_SURVIVED, "id >= 1 && id <= THING_ID_MAX");
                continue;
            }
            THING *t = &things[id];
            if (!t->id) continue;
            if (shadow && (t->noshadow || t->glow)) continue;  // glowing things cast no shadow
            draw_thing(t, shadow);
            // draw_thing leaves its position, scale and tint in the pen; without this the next
            // thing would inherit them.
            turtle = p0;
        }
    }
}

// --- the pictures

void flash_colour() {
    if (!game.flash_countdown) return;
    const float f = flash_fade();
    turtle.r *= f;
    turtle.g *= f;
    turtle.b *= f;
}

void base_render() {
    map_select(game.curmapview);
    turtle_set_angle(0);
    turtle_set_scale(global_scale, global_scale);
    // Beneath a pause or a pop-up the world keeps the pen it is given, which dims it.
    if (!main_state_rendering_beneath()) turtle.r = turtle.g = turtle.b = 1.0f;
    main_draw_clear(0, 0, 0);
    if (game.game_over_countdown) {
        // The world sinks into dark red as the countdown runs out.
        const float t = static_cast<float>(game.game_over_countdown) / 300.0f;
        turtle.r *= 0.5f + 0.5f * t;
        turtle.g *= t;
        turtle.b *= t;
    }
    // The flash calls in this function multiply what the pen already holds, so their factors build
    // up on green and blue from one call to the next.
    death_flash();
    turtle_set_pos_unscaled(zov_w() / 2.0, zov_h() / 2.0);

    const float cx = camera.x, cy = camera.y;
    map_draw(cx, cy, 0);
    particles_draw_ex(0, cx, cy, 3);
    particles_draw_ex(0, cx, cy, 2);
    for (int layer : {1, -1, 2, -2, -3, 3}) map_draw(cx, cy, layer);
    flash_colour();
    particles_draw_ex(0, cx, cy, 1);
    ATLAS *page = atlas_get(0);
    sprite_batch_draw(page);

    game_draw_things();
    death_flash();
    map_draw(cx, cy, 4);
    flash_colour();

    const float sw = scaled_w / 2.0f, sh = scaled_h / 2.0f;
    particles_draw_ex(0, cx, cy, 0);
    // Layer -1 follows the camera while the mission runs. In other states it is drawn around the
    // middle of the screen, as layer -2 is, so its positions then read as screen coordinates.
    if (state_current() == &game_running_mission_state) particles_draw_ex(0, cx, cy, -1);
    else particles_draw_ex(0, sw, sh, -1);
    particles_draw_ex(0, sw, sh, -2);
    if (touch_stick.active && settings[SET_TOUCH_SHOW_PAD]) {
        turtle.a = std::min(1.0f, touch_alpha());
        game_draw_touch_stick(&touch_stick);
    }
    sprite_batch_draw(page);
}

namespace {
char clock_text[32];

// The clock font: blank 193, digits from 195, colon 205, A 206, P 207, L 214.
void clock_glyphs(char *text) {
    for (char *p = text; *p; ++p) {
        switch (*p) {
        case ' ': *p = static_cast<char>(193); break;
        case 'A': *p = static_cast<char>(206); break;
        case 'P': *p = static_cast<char>(207); break;
        case 'L': *p = static_cast<char>(214); break;
        case ':': *p = static_cast<char>((game_ticks & 64) ? 205 : 193); break;  // the colon blinks
        // A digit's code minus 109 wraps round in a byte: '0' is 48, and 48 - 109 + 256 = 195.
        default: *p = static_cast<char>(static_cast<unsigned char>(*p) - 109); break;
        }
    }
}

void draw_clock() {
    char text[sizeof clock_text];
    // Works on a copy because the glyph change overwrites its text, and the shared buffer must
    // stay readable for other users of game_clock_text.
    std::memcpy(text, game_clock_text(), sizeof text);
    clock_glyphs(text);
    const TURTLE saved = turtle;
    // Half the text's width plus 8 keeps the left margin constant as the text grows or shrinks.
    turtle_set_pos(glyphs_w(&font6x8, text) / global_scale / 2.0 + 8.0, 11.0);
    turtle_set_rgb(0.6f, 0.2f, 0.2f);
    plot_text(text, 1);
    const float k = static_cast<float>(0.25 + 0.1 * (0.5 + 0.5 * sine_lookup(60.0 * static_cast<double>(zov_ticks))));
    turtle.r *= k;
    turtle.g *= k;
    turtle.b *= k;
    turtle_set_scale(turtle.scalex * 0.9, turtle.scaley * 0.9);
    plot_text_set_glow(1);
    plot_text(text, 1);
    // 0.9 / 0.8571428 is 1.05, so the two glow passes lie just inside and just outside the plain
    // text.
    turtle_set_scale(turtle.scalex / 0.8571428, turtle.scaley / 0.8571428);
    plot_text(text, 1);
    plot_text_set_glow(0);
    turtle = saved;
}
}  // namespace

const char *game_clock_text() {
    int n = 0;
    if (!game.mission.no_time) {
        // The second modulo brings a negative clock into the day: -60 becomes 86340, which reads
        // 11:55P because minutes are rounded down to fives.
        const int64_t secs = ((static_cast<int64_t>(game.clock) % 86400) + 86400) % 86400;
        const int hour = static_cast<int>(secs / 3600);
        const int minutes = static_cast<int>(secs / 60 % 60) / 5 * 5;
        const int dial = hour % 12 == 0 ? 12 : hour % 12;
        n = std::snprintf(clock_text, sizeof clock_text, "%d:%02d%s", dial, minutes, hour >= 12 ? "P" : "A");
    } else {
        clock_text[0] = 0;
    }
    if (game.travel_days) std::snprintf(clock_text + n, sizeof clock_text - n, " L%d", game.travel_days);
    else if (zov_ticks & 32) std::snprintf(clock_text + n, sizeof clock_text - n, " L");  // it blinks
    return clock_text;
}

void render() {
    const TURTLE saved = turtle;
    base_render();
    if (state_current() == &game_running_mission_state && game.clock != 0 && !session.hud_off) draw_clock();
    main_buttons_draw();
    main_sprite_batches_draw();
    turtle = saved;
}

// --- touch controls

int32_t btn_touch(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b, 0);
    if (msg == BUTTON_MSG_INIT) {
        const float a = touch_alpha();
        // Only the foreground is capped at 1; the background takes the value as it comes.
        b->fg.a = std::min(1.0f, a);
        b->bg.a = a;
        return main_btn_default(b, msg);
    }
    if (main_mfi_controllers_connected()) return 1;  // a controller drives: the buttons are inert
    switch (msg) {
    case BUTTON_MSG_PRESS:
    case BUTTON_MSG_MOTION:
    // The id is or-ed in as a bit, so several buttons held together all reach touch_cmd.
    case BUTTON_MSG_CLICK: touch_cmd |= b->id; return 1;
    case BUTTON_MSG_BACKING: return 1;
    case BUTTON_MSG_CAPTION: {
        if (!b->icon) return 1;
        const TURTLE saved = turtle;
        turtle_set_rgba(b->bg.r, b->bg.g, b->bg.b, b->bg.a);
        if (b->pulse != 0) {
            // The highlight's channels are rotated: a hi_bg of (1, 0, 0) is drawn as (0, 1, 0).
            turtle.r = b->hi_bg.b;
            turtle.g = b->hi_bg.r;
            turtle.b = b->hi_bg.g;
        }
        main_sprite_batch_plot(sprite_get(particles32_base_id + 8), 0, 0);
        turtle_set_rgba(b->fg.r, b->fg.g, b->fg.b, b->fg.a);
        main_sprite_batch_plot(sprite_get(b->icon), 0, 0);
        turtle = saved;
        return 1;
    }
    default: return main_btn_default(b, msg);
    }
}

void game_draw_touch_stick(STICK *s) {
    if (!s || !settings[SET_TOUCH_SHOW_PAD]) return;
    const TURTLE saved = turtle;
    // The stick works in real pixels and the pen in scaled ones, so lengths and positions are
    // divided by the scale.
    const double gs = global_scale;
    const double bx = s->base_x / gs, by = s->base_y / gs;
    turtle.r = turtle.g = turtle.b = 1.0f;
    turtle_set_pos(bx, by);
    main_sprite_batch_plot(sprite_get(particles_base_id + 1), 0, 0);
    turtle_set_angle(s->angle);
    game_draw_circle_ex(static_cast<float>(s->dead_zone / gs), 8, 0);
    if (!s->centred) {
        const TURTLE base = turtle;
        const double half = s->distance / gs / 2.0;
        turtle_move(half);  // a wedge stretched from the base to the knob
        turtle_set_scaley(turtle.scaley * half);
        main_sprite_batch_plot(sprite_get(particles_base_id + 15), 0, 0);
        turtle = base;
        if (s->mode == STICK_MODE_FLOATING) game_draw_circle_ex(static_cast<float>(s->radius / gs), 8, 0);
        turtle_set_pos(s->knob_x / gs, s->knob_y / gs);
        turtle_set_angle(s->angle);
        turtle_move(3.5);
        turtle_set_scaley(turtle.scaley * 2);
        main_sprite_batch_plot(sprite_get(particles_base_id + 152), 0, 0);
    }
    turtle = saved;
}
