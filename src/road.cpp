/*
 * Runs the driving screen: a side view built from a ring of 16 tiles per layer, all placed from
 * the one number trip_position. Entering sets up road_data and passes on to the resume state. A
 * running update lowers trip_position by the road speed, refills ring slots at tile boundaries,
 * spawns rain, exhaust and debris, and counts down script events; rendering then draws from this
 * state, far layers first. road_data is null before driving_state_init and after
 * driving_state_exit, so users of it need a null test.
 */
#include "src/humans.h"
#include "src/road.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/app.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/team.h"
#include "src/map.h"
#include "src/roadmsg.h"
#include "src/thing.h"

// Used before their definitions below.
static int road_is_rough();
static void road_layout();

ROAD_DATA *road_data = nullptr;
ROAD_DATA *parallax = nullptr;
float trip_position = 0;

namespace {

float rand1 = 0, rand2 = 0;  // the car's bounce, drawn each road tick
int32_t specialchar = 0;
int refresh = 0;
int done_layout = 0;
float speed_now = 0;  // this tick's road speed, for the particle hooks

struct LAYER_DEF {
    float speed;
    int base;  // 0 roadscene, 1 trees, 2 sprites, 3 none
    int stride;
    int pen_y;  // added to y0
};
// The array index is the layer number, but road_render sets the drawing order. The last two
// entries have speed 0 and are neither renewed nor drawn.
constexpr LAYER_DEF layer_defs[ROAD_LAYERS] = {
    {3.0f, 0, 48, 69}, {2.5f, 0, 48, 22}, {4.0f, 0, 48, 80}, {0.125f, 0, 48, -6}, {0.25f, 0, 48, -6},
    {0.5f, 0, 48, 5},  {1.0f, 1, 5, -1},  {3.0f, 2, 0, 69},  {0, 3, 0, 0},        {0, 3, 0, 0},
};

int32_t base_of(int which) {
    switch (which) {
    case 0: return roadscene_base_id;
    case 1: return trees_base_id;
    case 2: return sprites_base_id;
    default: return 0;
    }
}

void clear_slot(ROAD_SLOT &s) { s = ROAD_SLOT{-1, 0, 0, 0, 0}; }

// A slot's new content by its layer's rule.
void renew_slot(int layer, ROAD_SLOT &s) {
    // Expects a cleared slot: a case that breaks early, as half of the draws for layer 6 do,
    // leaves it empty, and the others set just the fields they need.
    switch (layer) {
    case 0:
        s.flip = rnd5050();
        // 32 is a smooth tile; 33 and up are rough, because road_is_rough tests the low three
        // bits.
        s.offset = rnd5050() ? 32 : 32 + rnd(0, 4);
        break;
    case 1: s.offset = 24 + rnd(0, 2); break;
    case 2: s.offset = 40 + rnd(0, 2); break;
    case 3: s.offset = rnd(0, 4); break;
    case 4: s.offset = 8 + rnd(0, 5); break;
    case 5: s.offset = 16 + rnd(0, 5); break;
    case 6:
        if (rnd5050()) break;
        s.x = static_cast<float>(rnd(-40, 40));
        s.offset = rnd(0, 4);
        break;
    case 7:
        if (game.road_theme > 3) break;
        s.offset = onein(3) ? street_tiles_id + 28 + rnd(0, 3) : street_tiles_id + 52 + rnd(0, 8);
        s.flip = rnd5050();
        s.x = static_cast<float>(rnd(-40, 40));
        s.y = static_cast<float>(rnd(-32, 16));
        break;
    default: break;
    }
}

// Each vehicle has six sprites: four body variants, then two wheel frames. Vehicle 3 with variant
// 2 is 6 * 2 + 2 = 14 past cars_base_id. Vehicles count from 1, so which must not be 0 here;
// road_update checks that before car_effects.
SPRITE *car_body() {
    const int v = game.vehicle.which;
    return sprite_get(cars_base_id + 6 * (v - 1) + (game.vehicle.variant & 3));
}

int32_t exhaust_update(PARTICLE *p) {
    const int32_t r = particle_default_update(p);
    p->vel_x = -speed_now * 3 * 1.5f;
    return r;
}

// Negative pos_z is above the ground, and vel_z grows by 0.15 a tick to pull the piece down. On
// landing it bounces with 0.75 to 1.25 of its speed and is dragged back; at road speed 0 both
// vel_x and the spin become 0.
int32_t debris_update(PARTICLE *p) {
    const int32_t r = particle_default_update(p);
    const float s = speed_now;
    p->vel_z += 0.15f;
    p->pos_z += p->vel_z;
    if (p->pos_z >= 0) {
        p->pos_z = 0;
        p->vel_z *= -std::clamp(frnd(0.5f, 2) * s, 0.75f, 1.25f);
        p->vel_x = std::clamp(p->vel_x - 0.75f * s, -9 * s, s);
        p->rotate *= static_cast<float>(rndsign()) * 3 * s * p->vel_z;
    }
    return r;
}

int32_t rain_update(PARTICLE *p) {
    const int32_t r = particle_default_update(p);
    // The drop's last tick turns it into a splash that gets 5 ticks of its own. The state flag
    // stops the splash from starting over when those run out.
    if (p->ticks <= 1 && !p->state) {
        p->state = 1;  // splashed
        p->fade_out = 5;
        p->ticks = p->total_ticks = 5;
        p->angle = 0;
        p->scale = 0.25f;
        p->grow = 1.2f;
        p->spriteid = particles_base_id + 78;
        p->vel_x = -speed_now * 3 * 3;
        p->vel_y = 0;
        p->layer = 3;
    }
    return r;
}

void spawn_rain_drop() {
    PARTICLE *p = particle_effect_sprite(frnd(0, static_cast<float>(scaled_w + 128)), -16 - frnd(0, 32), 0);
    if (!particle_is_active(p)) return;
    p->spriteid = particles_base_id + 8;
    const VEC2 v = calc_angle_xy(210, frnd(0.75f, 1) * 15);
    p->vel_x = v.x;
    p->vel_y = v.y;
    p->angle = 210;
    // The lifetime is the fall time, so rain_update splashes the drop near the ground: with
    // scaled_h 400 and a fall of 10 per tick, 232 / 10 gives 23 ticks.
    p->ticks = v.y != 0 ? sat_i32(std::trunc((scaled_h / 2.0 + 32) / std::fabs(v.y))) : 1;
    p->layer = 4;
    p->a = frnd(0.25f, 0.5f);
    p->update = particle_fn_register(rain_update);
}

void car_effects(float s) {
    SPRITE *body = car_body();
    const float bw = body ? body->w : 0, bh = body ? body->h : 0;
    ROAD_DATA &rd = *road_data;
    const int32_t ticks = zov_ticks.load();
    // Smoke is tried on every fourth tick and is likelier the lower engine_display is: at 0.25
    // half of the tries pass, at 0.5 or more none do.
    if (ticks % 4 == 0 && frnd(0, 1) * 0.5f > game.vehicle.engine_display) {
        PARTICLE *p = particle_effect_sprite(rd.car_x + 0.4f * bw, -rd.car_y, 0);
        if (particle_is_active(p)) {
            p->spriteid = particles_base_id + 44;
            p->ticks = 180;
            p->layer = 1;
            p->vel_x += frnd(-0.1f, 0.1f);
            p->vel_y = frnd(-0.1f, 0.1f) - 0.5f;
            p->rotate = frnd(2, 5) * static_cast<float>(rndsign());
            p->grow = 1.0025f;
            p->fade_in = 5;
            p->fade_out = 60;
            p->pos_x += frnd(-4, 4);
            p->pos_y += frnd(-8, 8);
            p->scale = frnd(1, 1.25f);
            p->update = particle_fn_register(exhaust_update);
        }
    }
    // Tried on every eighth tick, but on a smooth tile only one time in 20. A chassis_display of
    // 0.375 lets half of the tries through, 0.75 or more none.
    if ((road_is_rough() || onein(20)) && ticks % 8 == 0 && frnd(0, 1) * 0.75f > game.vehicle.chassis_display) {
        PARTICLE *p = particle_effect_sprite(rd.car_x, -rd.car_y, 0);
        if (particle_is_active(p)) {
            p->spriteid = particles_base_id + 87 + rnd(0, 1);
            p->pos_z = -(10 + frnd(-4, 4));
            p->pos_y += frnd(10, 30);
            p->pos_x += frnd(-16, 16);
            p->ticks = 120;
            p->layer = 2;
            p->fade_in = 10;
            p->angle = frnd(0, 360);
            p->rotate = frnd(-5, 5);
            // Pieces starting below half the body's height go to layer 1, which draw_car draws
            // after the car; layer 2 is drawn before it and passes behind.
            if (p->pos_y > bh / 2 - rd.car_y) {
                p->layer = 1;
                p->fade_in = 15;
            }
            p->update = particle_fn_register(debris_update);
        }
    }
}

void road_enter() {
    main_reset_sound();
    main_buttons_start();
    driving_state_init();
    team_clear_blurbs();
    game.mode = 0;
    main_state_switch(&driving_state_resume);
    main_trigger_event(MAIN_EVENT_DRIVING_START);
}

void road_resume_enter() {
    refresh = 1;
    main_trigger_event(MAIN_EVENT_DRIVING_RESUME);
}

void road_update() {
    if (main_update_with_buttons(1) || refresh) {
        refresh = 0;
        road_layout();
    }
    main_set_fuzz_factor(0.025f);
    // Ctrl+Q: the shell's per-frame work above already queues the quit event.
    if (main_is_paused()) return;
    team_update_weapon_loot_string();
    team_update_blurbs();
    main_particles_update();
    const float s = road_speed();
    speed_now = s;
    if (session.main_event_pause == 0 && road_data) {
        game_update_lighting();
        if (game.road_theme == 4) game.weather = 0;
        const int drops = game.road_theme == 4 ? 0 : road_rain_count(game.weather);
        for (int i = 0; i < drops; ++i) spawn_rain_drop();
        rand1 = frnd(0, 1);
        rand2 = frnd(-0.5f, 0.5f);
        ROAD_DATA &rd = *road_data;
        if (team_count() > 0) {
            // A vehicle at speed_display 1 gives s = 1 and a step of 3; walkers give 0.375 and
            // 1.125. The position falls, which moves the tiles left.
            trip_position -= 3 * s;
            if (s != 0) {
                rd.car_x += (rd.target_x - rd.car_x) / 100;
                rd.car_y += (rd.target_y - rd.car_y) / 100;
            }
            if (onein(60)) {
                rd.target_x = frnd(-8, 32);
                rd.target_y = frnd(-8, 8);
            }
            road_renew_layers();
        }
        if (game.vehicle.which != 0) car_effects(s);
    }
    game_update_mission_timers();
    // The layout waits for the pause to end: the update that counts it down to 0 still clears
    // done_layout, and the next one builds the buttons, since road_layout does nothing during a
    // pause.
    if (session.main_event_pause != 0) {
        session.main_event_pause = std::max(0, session.main_event_pause - 1);
        done_layout = 0;
    } else if (!done_layout) {
        road_layout();
        done_layout = 1;
    }
    if (session.main_event_period != 0) {
        if (--session.main_event_countdown <= 0) {
            session.main_event_pause = 0;
            main_trigger_event(MAIN_EVENT_DRIVING_PERIODIC);
            // The period is read again after the event, so a handler that changes it sets the next
            // wait. A period of 0 turns the event off.
            session.main_event_countdown = session.main_event_period;
        }
    }
    if (main_check_start_button(0) || (keyevent[K_ESC] & 1) || !zov_has_focus())
        main_push_popup_state(team_char_road_tabscreen);
}

// --- drawing

// The pen's colour when the render began: a dialog or pop-up dims the road
// under it by starting with the pen at half, so the colours the scene sets
// are taken relative to it.
float base_r = 1, base_g = 1, base_b = 1;
void set_rgb(const GAME_RGB &c) { turtle.r = c.r * base_r, turtle.g = c.g * base_g, turtle.b = c.b * base_b; }

void pen_to(double x, double y) { turtle_set_pos(x, y); }

void draw_particles(int key, double x, double y) {
    particles_draw_ex(0, static_cast<float>(-x), static_cast<float>(-y), key);
}

// With T = 100 and speed 3 the layer stands at 300: 300 / 64 gives 4, so slot 11 comes first, and
// the remainder 44 puts it at -96 + 44 = -52. At T = 85 it stands at 255: slot 12 is first, at
// -33, having moved 45 to the left. Slot and remainder must come from the same product, or tiles
// would jump at a boundary.
void draw_layer(int l, double y) {
    if (!road_data) return;
    const ROAD_LAYER &L = road_data->layers[l];
    const double gs = global_scale;
    const double T = trip_position;
    pen_to(-96, y + 32);
    turtle.x += std::fmod(T * L.speed, 64.0) * turtle.scalex;
    int i = 15 - (static_cast<int>(static_cast<int64_t>(std::trunc(T * L.speed / 64)) & 15));
    int guard = 0;
    while (turtle.x / gs < scaled_w + 64 && guard++ < 64) {
        turtle.x = std::trunc(turtle.x);
        const ROAD_SLOT &s = L.slots[i & 15];
        if (s.offset >= 0) {
            const TURTLE saved = turtle;
            turtle.x += s.x * turtle.scalex;
            turtle.y += s.y * turtle.scaley;
            turtle_turn(s.angle);
            // Offset 32 in theme 2 with stride 48 is sprite 32 + 96 = 128 past the layer's base.
            main_sprite_batch_plot(sprite_get(s.offset + L.base + game.road_theme * L.stride), s.flip, 0);
            turtle = saved;
        }
        turtle.x += 64 * turtle.scalex;
        ++i;
    }
}

// The steps follow the trip position and not the clock, so the legs stop when the road stops. The
// 45 degrees per charid put walkers out of step, and the squared sine keeps the rise between 0 and
// 2. A local THING carries the pose to human_draw.
void draw_walker(int charid, int shadow) {
    CHARACTER *c = chara_get(charid);
    if (!c) return;  // a bad id shows nothing
    const double T = trip_position;
    const int p = sat_i32(std::trunc(2 * 3.0 * T));
    double up;
    int leg;
    if (c->pet) {
        const double sa = sine_lookup(45.0 * charid + 2.5 * p);
        up = 2 * sa * sa;
        leg = sine_lookup(45.0 * charid + 5.0 * p) > 0 ? 1 : 2;
    } else {
        const double sa = sine_lookup(45.0 * charid + 3.0 * p);
        up = 2 * sa * sa;
        leg = sa > 0 ? 1 : 2;
    }
    THING t{};
    t.id = 601;
    t.typeid_ = THING_HUMAN;
    t.charid = charid;
    t.anim.state = 11;
    t.legframe = static_cast<uint8_t>(leg);
    const TURTLE saved = turtle;
    turtle_trans(0, up);
    if (shadow) {
        const TURTLE pen = turtle;
        turtle.r = turtle.g = turtle.b = 0;
        turtle_trans(0, -1);
        human_draw(&t, 0);
        turtle = pen;
    }
    human_draw(&t, 0);
    turtle = saved;
}

void draw_car(int y0) {
    const int v = game.vehicle.which;
    const double T = trip_position;
    const bool rough = road_is_rough();
    // The shake ranges from 0.25 to 1.25 on rough tiles and is 0.25 on smooth ones, where b = 0
    // also removes the tilt.
    const double a = rough ? 0.5 * sine_lookup(60.0 * std::fmod(T, 360.0)) + 0.75 : 0.25;
    const double b = rough ? 2 : 0;
    draw_particles(2, 64, y0 + 64);
    const double bob = game.vehicle.speed_display != 0 ? rand1 * a : 0;
    pen_to(64, y0 + 64 + bob);
    turtle.x += road_data->car_x * turtle.scalex;
    turtle.y += road_data->car_y * turtle.scaley;
    turtle_move(std::fabs(bob - 0.5) * a * 3);
    const TURTLE base_pen = turtle;
    const int block = cars_base_id + 6 * (v - 1);
    for (int pass = 0; pass < 2; ++pass) {
        turtle = base_pen;
        if (pass == 0) {
            turtle.r = turtle.g = turtle.b = 0;
            turtle_move(-1);
        }
        turtle_turn((bob - 0.5) * a * 3 * b);
        // Adding 10 keeps the remainder from going negative: -3 becomes 7 and picks frame 4, while
        // remainders 0 to 4 pick frame 5.
        const int wheel = (sat_i32(std::trunc(T)) % 10 + 10) % 10 <= 4 ? 5 : 4;
        main_sprite_batch_plot(sprite_get(block + wheel), 0, 0);
        turtle_move(a * rand2);
        main_sprite_batch_plot(sprite_get(block + (game.vehicle.variant & 3)), 0, 0);
    }
    turtle = base_pen;
    draw_particles(1, 64, y0 + 64);
}

void draw_party(int y0) {
    draw_particles(2, 64, y0 + 72);
    int members = 0;
    // Counted first so the ring is even: four members stand at 15, 105, 195 and 285 degrees,
    // whichever team places they fill.
    for (int32_t id : game.team_charid) members += id != 0;
    double A = 15;
    for (int32_t id : game.team_charid) {
        if (!id) continue;
        pen_to(64, y0 + 72);
        turtle.x += 24 * sine_lookup(A) * turtle.scalex;
        turtle.y += 12 * cosine_lookup(A) * turtle.scaley;
        draw_walker(id, 1);
        A += 360.0 / std::max(1, members);
    }
    double px = 64;
    if (specialchar) {
        pen_to(112, y0 + 72);
        draw_walker(specialchar, 0);
        px = 112;
    }
    draw_particles(1, px, y0 + 72);
}

void road_render() {
    main_draw_clear(0, 0, 0);
    turtle.scalex = turtle.scaley = global_scale;
    turtle_set_angle(0);
    const TURTLE saved = turtle;
    base_r = saved.r, base_g = saved.g, base_b = saved.b;
    const int y0 = road_y0(scaled_h);
    if (game.road_lighting) set_rgb(game.clr_near_tile);
    const float w = game.weather;
    // This tint reaches the farthest layer alone, because set_rgb replaces it before the next one.
    // It runs from 0.5625, 0.625, 0.75 just above weather 0 down to 0.125, 0.25, 0.5 at 1; weather
    // 0.5 gives 0.34375, 0.4375, 0.625. Negative weather keeps the light end.
    if (w != 0) {
        float f[3];
        if (w < 0) {
            f[0] = 0.5625f, f[1] = 0.625f, f[2] = 0.75f;
        } else if (w < 1) {
            f[0] = 0.125f + 0.4375f * (1 - w), f[1] = 0.25f + 0.375f * (1 - w), f[2] = 0.5f + 0.25f * (1 - w);
        } else {
            f[0] = 0.125f, f[1] = 0.25f, f[2] = 0.5f;
        }
        turtle.r *= f[0], turtle.g *= f[1], turtle.b *= f[2];
    }
    if (road_data) {
        draw_layer(3, y0 + layer_defs[3].pen_y);
        if (game.road_lighting) {
            set_rgb(game.clr_near_tile);
        } else {
            set_rgb(GAME_RGB{1, 1, 1});
        }
        // Later layers cover earlier ones. Layer 2 is left out here and drawn after the car or
        // party, so it passes in front of them.
        for (int l : {4, 5, 0, 6, 1, 7}) draw_layer(l, y0 + layer_defs[l].pen_y);
        draw_particles(0, -96, y0 + 64);
        draw_particles(3, 0, 0);
        if (game.road_lighting) set_rgb(game.clr_near_thing);
        if (game.vehicle.which != 0)
            draw_car(y0);
        else
            draw_party(y0);
        draw_particles(-1, -96, y0 + 64);
        if (game.road_lighting) set_rgb(game.clr_near_tile);
        draw_particles(4, 0, 0);
        draw_layer(2, y0 + layer_defs[2].pen_y);
    }
    turtle = saved;
    draw_particles(-2, -scaled_w / 2.0, -scaled_h / 2.0);
    turtle = saved;
    main_buttons_draw();
    main_sprite_batches_draw();
}

}  // namespace

STATE driving_state = {road_enter, road_update, road_render, nullptr};
STATE driving_state_resume = {road_resume_enter, road_update, road_render, nullptr};

// --- life

void driving_state_init() {
    game_clear_timers();
    specialchar = 0;
    map_select(0);
    turtle.r = turtle.g = turtle.b = turtle.a = 1;
    // The block is kept and cleared on a later start; driving_state_exit frees it. If the
    // allocation fails, road_data stays null and update and render go on without a road.
    if (!road_data) road_data = static_cast<ROAD_DATA *>(std::calloc(1, sizeof(ROAD_DATA)));
    if (!road_data) return;
    *road_data = ROAD_DATA{};
    parallax = road_data;
    chars_recycle(1);
    road_layout();
    particles_init();
    trip_position = ROAD_TRIP_START;
    for (int l = 0; l < ROAD_LAYERS; ++l) {
        ROAD_LAYER &L = road_data->layers[l];
        L.base = base_of(layer_defs[l].base);
        L.stride = layer_defs[l].stride;
        L.speed = layer_defs[l].speed;
        for (ROAD_SLOT &s : L.slots) {
            clear_slot(s);
            if (l == 0) s.offset = 32;
            else if (l >= 1 && l <= 6) renew_slot(l, s);
        }
    }
}

void driving_state_exit() {
    std::free(road_data);
    road_data = parallax = nullptr;
}

void road_reset() {
    driving_state_exit();
    trip_position = 0;
    rand1 = rand2 = 0;
    specialchar = 0;
    refresh = done_layout = 0;
    speed_now = 0;
}

void game_road_set_special_charid(int32_t charid) { specialchar = charid; }
int32_t game_road_special_charid() { return specialchar; }

// --- the rules

float road_speed() {
    if (game.vehicle.which == 0) return 0.375f;
    if (game.vehicle.speed_display == 0) return 0;
    return 0.25f + 0.75f * game.vehicle.speed_display;
}

int road_y0(int scaled_height) {
    // A height of 200 gives 20; 160 or less gives 0, and 224 or more gives 32.
    return std::clamp(static_cast<int>(std::trunc(scaled_height / 2.0 - 80)), 0, 32);
}

int road_rain_count(float w) {
    if (w == 0) return 0;
    if (w >= 1) return 15;
    if (w >= 1.0f / 15.0f) return std::max(1, static_cast<int>(std::ceil(15.0f * w)));
    // Below 1/15, negative weather included, at most one drop falls: 0.05 gives one chance in 9,
    // -1 one in 15.
    return onein(static_cast<int>(std::trunc((2 - w) * 5))) ? 1 : 0;
}

// The remainder is taken non-negative, so a trip past 0 still indexes the ring.
int road_renewal_slot(int32_t a) { return 15 - (a & 15); }

// The tile under the car is rough
static int road_is_rough() {
    if (!road_data) return 0;
    // Two tiles to the right of the first one drawn, where the car stands at about x = 64. At T =
    // 100 the value is 2.69, so slot 13, while draw_layer starts with slot 11.
    const int64_t a = static_cast<int64_t>(std::trunc(3.0 * trip_position / 64 - 2));
    const ROAD_SLOT &s = road_data->layers[0].slots[15 - (a & 15)];
    return s.offset >= 0 && (s.offset & 7) != 0;
}

void road_renew_layers() {
    if (!road_data) return;
    const double T = trip_position;
    for (int l = 0; l < ROAD_LAYERS; ++l) {
        ROAD_LAYER &L = road_data->layers[l];
        // A slot is renewed when the tile number differs between T + 1 and T. At speed 3 and T =
        // 63 these are 3 and 2, so slot 12 is refilled; draw_layer now starts with slot 13, so
        // slot 12 has just passed the left end and comes round again after the other 15.
        const int64_t a = static_cast<int64_t>(std::trunc((T + 1) * L.speed / 64));
        const int64_t b = static_cast<int64_t>(std::trunc(T * L.speed / 64));
        if (a == b) continue;
        ROAD_SLOT &s = L.slots[road_renewal_slot(static_cast<int32_t>(a))];
        clear_slot(s);
        renew_slot(l, s);
    }
}

// The road's button screen
static void road_layout() {
    if (session.main_event_pause != 0) return;
    main_state_reset_stack();
    main_buttons_start();
    cursors_disable(1);
    if (game.road_theme == 4) {
        team_layout_blurbs(1);
    } else {
        team_layout_blurbs(0);
        button_set_layout(8, 12);
        team_layout_char_panel_driving(0, 1);
        cursors_reset_nearest(static_cast<float>(layout_window_w()) / 2, static_cast<float>(layout_window_h()));
    }
    if (session.touch_controls) {
        button_set_layout(11, 12);
        static const char glyph[2] = {static_cast<char>(143), 0};
        BUTTON *b = button_ex(10, 0, 0, glyph, main_btn_push_popup_state);
        if (b) {
            b->alignment = 1;
            // The state to push travels in the button's data. It is the same screen that
            // road_update opens on Esc, so touch players can reach it too.
            b->data = reinterpret_cast<void *>(team_char_road_tabscreen);
            b->backing = 0;
        }
    }
}
