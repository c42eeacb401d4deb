// The human tick: carrying, the doors around, dying and the corpse, the uses
// on offer, the controller or the AI, attacks, cooldowns, rest and sweat,
// walking, the off-map follower event and floating; the type callback and
// the door use. Main thread only.
#include "src/zombies.h"
#include "src/humans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/items.h"
#include "src/pets.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/weapons.h"
#include "src/tiledef.h"

namespace {

// A press names no particular use. handle_use_commands keeps only the bits that are also in
// use_offered, so this wide mask means whatever is on offer at that moment.
constexpr uint32_t USE_CHOSEN_PRESS = 0x8000A1FEu;  // the forced bit, the trunk, 0x2000 and the use bits

// While this is null, human_input reads the controls through game_poll_all_cmds. A source set here
// takes their place for the humans that are not left to the AI.
HUMAN_CMD_SOURCE cmd_source = nullptr;

// Unit steps by EDGE_ value: top, right, bottom, left.
constexpr VEC2 DIRS4[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

CHARACTER *chara_of(const THING *h) { return chara_get_safe(h->charid); }

// The near-thing walk hands each thing found to the human's overlap handling.
int32_t overlap_walk(THING *other, void *self) { return human_handle_overlap(static_cast<THING *>(self), other); }

THING *inside_of(const THING *h) { return h->inside_id ? thing_get_active(h->inside_id) : nullptr; }
// Ids from THING_SEARCH up do not count as sitting inside, although inside_of still looks them up.
// The result says nothing about whether the container is active, so code that needs the thing
// itself must call inside_of and handle null.
bool sits_inside(const THING *h) { return h->inside_id && h->inside_id < THING_SEARCH; }

// Gives the index 0 to 3 in game.players, or -1 for a human that no player holds. goes_to_ai sends
// a negative slot to the AI; for the rest the number also picks the controls to poll.
int player_slot(const THING *h) {
    for (int i = 0; i < 4; ++i)
        if (game.players[i] == h) return i;
    return -1;
}

float sin_deg(double a) { return sine_lookup(a); }

// The bob of icons over things: 2 sin(4 game_ticks degrees).
float icon_bob() { return 2.0f * sin_deg(4.0 * game_ticks); }

// Clears every slot that holds the human, where first_dying_tick stops at the first match. It must
// run before thing_free, or game.players would keep a pointer to a freed thing.
void vacate_player_slots(THING *h) {
    for (THING *&p : game.players)
        if (p == h) p = nullptr;
}

// ---------------------------------------------------------------- carrying

void carry_step(THING *h) {
    // The load is looked up by id on each tick, so one that has gone simply ends the carrying.
    // Otherwise it takes the carrier's speed and facing, is drawn to a hold point, and on every
    // 32nd game tick is weighed against the carrier's strength.
    THING *c = thing_get_active(h->carryid);
    if (!c) {
        h->carryid = 0;
        return;
    }
    c->vel = h->vel;
    c->throwerid = h->id;
    c->flip = h->flip;
    const float fx = static_cast<float>(flipx(h));
    THING_XYZ o{};
    if (c->typeid_ == THING_HUMAN || c->typeid_ == THING_ZOMBIE) {
        o = {0.0f, 2.0f, -16.0f};
        c->angle = fx * 90.0f;
    } else {
        VEC2 d = calc_angle_xy(h->aim_angle, 1.0f);
        const SPRITE *s = sprite_get(c->spriteid);
        const float sh = static_cast<float>(s->h), m = static_cast<float>(s->w > s->h ? s->w : s->h);
        // A sprite with a side over 24 pixels is held close in and raised by half its height, so
        // one of 32 by 16 sits 8 up. A smaller one is pushed out along the aim by both radii, and
        // a 20 pixel high one is raised by 7.
        if (m > 24.0f)
            o = {2.0f * d.x, 0.5f * d.y + 2.0f, -sh / 2.0f};
        else
            o = {d.x * (c->rad.x + h->rad.x), 3.0f * d.y + 2.0f * sign(h->vel.y), -0.35f * sh};
        // The sign is dropped before the facing is applied. Multiplying the signed angle by a
        // negative facing on each tick would swing the load from side to side.
        c->angle = std::fabs(c->angle) * fx;
    }
    // Averaging with the hold point closes half the gap on each tick, so the load trails smoothly.
    // With the point 16 pixels away and standing still, the gap goes 8, 4, 2.
    c->pos.x = (c->pos.x + h->pos.x + o.x) * 0.5f;
    c->pos.y = (c->pos.y + h->pos.y + o.y) * 0.5f;
    c->pos.z = (c->pos.z + h->pos.z + o.z) * 0.5f;
    thing_walk_touch(c);

    if (game_ticks % 32 != 0) return;
    // The load beyond what strength carries for free. With mass 6 and strength 5 this is 6 - 2 =
    // 4, which adds 4 fatigue at each check to a human of subtype 0. At fatigue 60 the load is
    // dropped instead.
    const float e = c->mass - static_cast<float>(human_effective_stat(h, STAT_STRENGTH) - 3);
    if (h->fatigue > 59) {
        SYNTH_EFFECT_STATE *fx_ = thing_sound_pip(h, 0.5f, 125);
        fx_->freq2 = 1.0f;
        fx_->duty = 0.0f;
        drop_carried(h);
        h->shudder = -5;
    } else if (e >= 0.0f) {
        const int n = sat_i32(e);
        if (n > 0 && h->subtypeid == 0) human_add_fatigue(h, n);
    }
}

// ---------------------------------------------------------------- the doors around

void door_glimpse(THING *h, TILE *tile, int r, VEC2 p, VEC2 d) {
    // The selection is scoped because doors_around goes on reading tiles of its own map after this
    // returns. The check that follows covers a room that could not be selected.
    MapSelection sel(r);
    if (map_selected() != r) return;
    TILE *t2 = map_coord_tile(d.x, d.y);
    if (!t2 || !mapgen_door_is_open(t2)) return;
    HUMAN_GLIMPSE g{};
    g.dx = d.x;
    g.dy = d.y;
    // Snaps the probe to the middle of its 16 pixel tile: 37 lies in tile 2 and becomes 40.
    g.nx = std::floor(p.x / 16.0f) * 16.0f + 8.0f;
    g.ny = std::floor(p.y / 16.0f) * 16.0f + 8.0f;
    g.facex = DIRS4[t2->edge % 4].x;
    g.facey = DIRS4[t2->edge % 4].y;
    g.door = t2;
    const float dx = g.nx - h->pos.x, dy = g.ny - h->pos.y, d2 = dx * dx + dy * dy;
    if (d2 >= 32.0f * 32.0f) return;
    // The view through the door fades with the square of the distance: 1 on the door, 0.75 at 16
    // pixels, and nothing from 32 pixels on.
    g.v = 1.0f - d2 / 1024.0f;
    if (g.v == 0.0f) return;
    (void)tile;
    foreach_active_thing_around_pos(d.x, d.y, 1.0f, callback_show_zombies, &g);
}

// Probes a 7 by 7 grid, one tile apart and reaching 48 pixels each way, for link doors. Each door
// with a known room has that room alerted at the far end. The glimpse into it is only for the
// player_get human, on a map that is both selected and on view and is not map 0.
void doors_around(THING *h) {
    const bool leader = h == player_get();
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 7; ++i) {
            const VEC2 p{std::trunc(h->pos.x - 48.0f + 16.0f * i), std::trunc(h->pos.y - 48.0f + 16.0f * j)};
            TILE *t = map_coord_tile(p.x, p.y);
            if (!t || t->id != TILE_LINK_DOOR) continue;
            const int tx = sat_i32(std::floor(p.x / 16.0f)), ty = sat_i32(std::floor(p.y / 16.0f));
            if (mapgen_door_is_open(t) && h->mapid != 0) mapgen_complete_door_link(t, tx, ty);
            const int r = game_link_get_roomid(t);
            if (r == -1) continue;
            const VEC2 d{t->destx * 16.0f + 8.0f, t->desty * 16.0f + 8.0f};
            game_alert_room(r, d.x, d.y, 0.0f);
            if (leader && map_selected() != 0 && map_selected() == game.curmapview) door_glimpse(h, t, r, p, d);
        }
}

// ---------------------------------------------------------------- dying

void death_sound(THING *h) {
    // The tick of the last swell is shared by all humans, so several deaths at once sound only one
    // per 15 engine ticks. The unsigned difference stays right when the tick counter wraps.
    const uint32_t now = static_cast<uint32_t>(zov_ticks.load(std::memory_order_relaxed));
    if (now - human_last_creepy_tick < 15u) return;
    human_last_creepy_tick = now;
    SYNTH_EFFECT_STATE *fx = sound_creepy_swell(16.352f);
    fx->delay = 30;
    fx->pitch = frnd(1.0f, 1.5f);
    if (h->mapid != game.curmapview) fx->scale *= 0.5f;
}

// The first tick of dying: one more point, the DIED event, weapons dropped,
// the party told, the player slot given up.
void first_dying_tick(THING *h, CHARACTER *ch) {
    // State 9 marks the dying as begun and is set before the hit and the script event, so
    // death_path does not run this step again. The counter starts at 30 for dying_fall, which hops
    // the body when it reads 29, one tick later.
    h->anim.counter = 30;
    h->anim.state = 9;
    human_hit_ex(h, 1, 0);
    game_thing_script_event_ex(h, nullptr, THING_EVENT_DIED, 1);
    // The hit or the DIED script may have freed the human, so nothing of it may be touched until
    // this is known. death_path asks the same question again after the call.
    if (!thing_is_active(h)) return;
    human_drop_all_weapons(h);
    if (ch->party == 1) {
        game.flash_countdown = 15;
        game.killed_countdown = session.killed_countdown;
        if (h == leader_get()) game_rumble_camera(5.0f, 0.9f);
        game_alert_here(h->pos.x, h->pos.y, 0.5f, 1);
        death_sound(h);
    }
    h->anim.substate = 0;
    if ((h->thingseed + game_ticks) % 64 == 0) game_alert_here(h->pos.x, h->pos.y, 0.0f, 1);
    for (THING *&p : game.players)
        if (p == h) {
            p = nullptr;
            break;
        }
}

void make_corpse(THING *h, CHARACTER *ch) {
    // The human is freed at the end whether or not an item could be made; a failed item_new only
    // means that no body is left behind.
    THING *c = item_new(ITEM_BASIC);
    if (c) {
        c->mapid = h->mapid;
        c->pos.x = h->pos.x;
        c->pos.y = h->pos.y;
        int32_t sprite = ch->skeleton_spriteid;
        if (!sprite) sprite = skeletons_base_id + (ch->pet ? 8 : h->turnframe);
        c->spriteid = static_cast<int16_t>(sprite);
        // A body still less than a quarter turn over is laid flat at 90 degrees, so 45 becomes 90
        // while -120 stays as it is.
        c->angle = std::fabs(h->angle) < 90.0f ? 90.0f : h->angle;
        c->flip = static_cast<uint8_t>(sat_i32(c->angle) & 0xFF);
        c->unseen = 1;
        c->invincible_counter = 127;
        // A report still showing moves to the corpse and follows it from now on. The human's own
        // reference is cleared before the human is freed, so the particle never belongs to both.
        if (PARTICLE *p = thing_report_particle(h)) {
            thing_set_report_particle(c, p);
            p->target_id = c->id;
            thing_set_report_particle(h, nullptr);
        }
    }
    // Nothing may keep the freed slot: a zombie could be made in it next.
    vacate_player_slots(h);
    if (ch->cur_thingid == h->id) ch->cur_thingid = 0;
    thing_free(h);
}

void dying_fall(THING *h) {
    const float fx = static_cast<float>(flipx(h));
    // The counter runs down from 30. At 29 the body hops, since negative z is up, and from there
    // on it tips over while gravity and thing_update_map_position bring it back.
    if (h->anim.counter == 29) h->vel.z = -2.0f;
    if (h->anim.counter > 0) --h->anim.counter;
    // The tilt grows as the counter falls: none at 29, about 43 degrees at 15, about 87 at 1. At 0
    // it is left alone, so the resting angle set below holds.
    if (h->anim.counter != 0) h->angle = (1.0f - h->anim.counter / 29.0f) * 90.0f * fx;
    if (h->pos.z >= 4.0f) {
        // On the ground the angle is a quarter turn by facing plus the whole half turns already
        // made. With a facing of 1, a tilt of 87 settles at 90 and one of 200 at 270.
        h->angle = fx * 90.0f + static_cast<float>(sat_i32(std::round(h->angle)) / 180 * 180);
        h->pos.z = 4.0f;
        h->vel.x *= h->friction;
        h->vel.y *= h->friction;
        // A landing faster than 0.45 thumps and bounces back at half speed, so 0.8 leaves at 0.4
        // upwards. A slower one stops, which ends the bouncing.
        if (h->vel.z > 0.45f) {
            SYNTH_EFFECT_STATE *s = thing_sound_thump(h, 300.0f);
            s->filt = 250.0f;
            s->priority = static_cast<int8_t>(-1);  // the byte 255
            s->d = 50.0f * h->vel.z;
            s->pitch /= h->vel.z + 1.0f;
            s->q = 0.5f;
            s->scale *= 0.5f;
            game_dust_me(h);
            h->vel.z *= -0.5f;
            h->vel.x *= 0.5f * h->friction;
            h->vel.y *= 0.5f * h->friction;
        } else {
            h->vel.z = 0.0f;
        }
    }
}

void death_path(THING *h, CHARACTER *ch) {
    // Health from -45 down turns the body into a corpse item at once. Above that the dead human
    // stays a thing of its own, falling or lying here on each tick.
    if (ch->health <= -45) {
        // A body that fell straight from life to this still has its dying
        // tick first: DIED, dropped weapons, the player slot.
        if (h->anim.state != 9) first_dying_tick(h, ch);
        if (thing_is_active(h)) make_corpse(h, ch);
        return;
    }
    if (h->anim.state != 9) {
        first_dying_tick(h, ch);
        if (!thing_is_active(h)) return;
    }
    dying_fall(h);
    thing_update_map_position(h);
    foreach_active_thing_near_self(h, overlap_walk, h);
}

// ---------------------------------------------------------------- offers

PARTICLE *icon_over(THING *h, THING *t, int32_t sprite) {
    PARTICLE *p = thing_show_icon(t, 0);
    icon_buddy_colour(h, p);
    p->spriteid = sprite;
    return p;
}

// The exit marker near an open room exit and the edge-leave event; true when the event fired.
bool exit_marker(THING *h) {
    if (h != player_get()) return false;
    if (retrigger_delay > 0) --retrigger_delay;
    const ROOM *room = mapgen_room(map_selected());
    if (!room) return false;
    const float w = static_cast<float>(map_pixels_w()), hh = static_cast<float>(map_pixels_h());
    const float x = h->pos.x, y = h->pos.y;
    // The angle of each edge's direction is kept exact: the aim test is inclusive at 45 degrees.
    struct Edge { int edge; bool in; float ax, az, ay, angle; };
    // The order decides in a corner: the first edge that is near and has an exit wins, top and
    // bottom before left and right. Near means within about 24 pixels of the border.
    const Edge order[4] = {
        {EDGE_TOP, y < 24.0f, 0.0f, -1.0f, 1.0f, 0.0f},
        {EDGE_BOTTOM, y > hh - 25.0f, 0.0f, 1.0f, -1.0f, 180.0f},
        {EDGE_LEFT, x < 24.0f, -1.0f, 0.0f, 0.0f, 270.0f},
        {EDGE_RIGHT, x > w - 25.0f, 1.0f, 0.0f, 0.0f, 90.0f},
    };
    const Edge *e = nullptr;
    for (const Edge &o : order)
        if (o.in && room->edges[o.edge].leave) {
            e = &o;
            break;
        }
    if (!e) return false;
    PARTICLE *p = thing_show_icon(h, 0);
    p->spriteid = particles_base_id + 114 + static_cast<int32_t>((zov_ticks.load(std::memory_order_relaxed) / 16) % 2);
    p->r = p->g = p->b = p->a = 1.0f;
    // Runs from 0 to 8, so the marker slides outwards from the human and never back over it.
    const float bob = 4.0f * sin_deg(8.0 * game_ticks) + 4.0f;
    p->pos_x = h->pos.x + 16.0f * e->ax + e->ax * bob;
    p->pos_y = h->pos.y + 16.0f * e->az - 6.0f + e->az * bob;
    p->draw = particle_fn_register(exit_draw);
    p->accel_x = 6.0f * e->ax;
    p->accel_y = 4.0f * e->ay;
    if (retrigger_delay > 0) {
        --retrigger_delay;
        return false;
    }
    if (std::fabs(calc_angle_to(h->aim_angle, e->angle)) > 45.0f) return false;
    // The event needs the next step to leave the map: a tile still found in the direction of
    // movement means the human has not reached the border.
    if (map_coord_tile(h->pos.x + h->move_dir.x, h->pos.y + h->move_dir.y)) return false;
    if (map_selected() != 0) return false;
    retrigger_delay = 60;
    main_trigger_event(MAIN_EVENT_MISSION_EDGE_LEAVE);
    return true;
}

// The order of the tests is the priority of the uses, and most branches return once a use has been
// accepted. The scan must come first, because it rebuilds the nearest ids that everything below
// reads.
void offers(THING *h, CHARACTER *ch) {
    human_check_friends(h);
    human_find_targets(h);
    if (h->overlap_id) {
        THING *t = thing_get_active(h->overlap_id);
        // An overlapping thing may be reached from further off than others. A radius of 4 gives 16
        // pixels here against the usual 8; beyond that the overlap is forgotten.
        const int reach = sat_i32(2.0f * h->rad.x + 8.0f);
        if (t && human_is_interaction_dist_ex(h, t, reach, 0) != 0) {
            if (t->cyoa || t->action || human_is_thing_pickupable(h, t)) h->nearest_interact_id = t->id;
        } else {
            h->overlap_id = 0;
        }
    }
    if (!sits_inside(h) && exit_marker(h)) return;
    if (thing_get_active(h->carryid)) {
        human_check_for_carry_item(h);
        return;
    }
    const bool leader = h == player_get();
    if (leader) {
        THING *t = human_get_cyoa_item(h, 8);
        if (t && !t->stun && t->typeid_ != THING_HUMAN && human_add_use_flag_ex(h, USE_FLAG_CYOA, 0)) {
            PARTICLE *p = icon_over(h, t, t->action_icon ? t->action_icon : particles_base_id + 49);
            p->pos_y += icon_bob() - 0.5f * t->rad.y;
            // Loot still inside shifts the icon's tint: white (1, 1, 1) turns into (1, 1, 0),
            // yellow. The old red and green are read first because both are overwritten.
            if (t->loot && t->amount) {
                const float r = p->r, g = p->g;
                p->r = r * r;
                p->g = 1.0f;
                p->b = 1.0f - g * g * g;
            }
            return;
        }
    }
    if (h->nearest_interact_id) {
        const int reach = h->overlap_id == h->nearest_interact_id ? sat_i32(2.0f * h->rad.x) + 8 : 8;
        // From inside, the action is that of the container, whatever the scan found nearest.
        THING *t = inside_of(h);
        if (!t) t = thing_get_active(h->nearest_interact_id);
        if (t && t->action && human_is_interaction_dist_ex(h, t, reach, 0) != 0 &&
            human_add_use_flag_ex(h, USE_FLAG_ACTION, 0)) {
            if (player_slot(h) >= 0) {
                PARTICLE *p = icon_over(h, t, t->action_icon ? t->action_icon : particles_base_id + 49);
                p->pos_y += icon_bob() - 0.5f * t->rad.y;
            }
            return;
        }
    }
    if (human_check_for_carry_item(h)) return;
    if (leader) {
        THING *car = game_vehicle();
        // The trunk is offered only from the left: the human must stand at or beyond the car's
        // left side, and the icon is put on that side.
        if (car && h->nearest_interact_id == car->id && human_is_interaction_dist_ex(h, car, 8, 1) != 0 &&
            h->pos.x <= car->pos.x - car->rad.x && human_add_use_flag_ex(h, USE_OPEN_TRUNK, 0)) {
            PARTICLE *p = thing_show_icon(h, 0);
            p->spriteid = particles_base_id + 104;
            p->pos_x = car->pos.x - car->rad.x;
            p->pos_y += icon_bob();
            return;
        }
    }
    if (h->anim.state == 8) return;
    // With no enemy within 64 pixels (64 * 64 = 4096) and a slot free, picking up a weapon goes
    // before a door or tile. Otherwise the door comes first, so a way out is not hidden by a
    // weapon on the floor.
    if (h->nearest_enemy_dist2 > 4096 && chara_weapon_slots_free(ch)) {
        if (check_for_weapon(h) || check_for_use_tile(h)) return;
    } else {
        if (check_for_use_tile(h) || check_for_weapon(h)) return;
    }
    if (leader && h->nearest_human_id && h->nearest_human_dist2 <= 1024) {
        THING *t = thing_get_active(h->nearest_human_id);
        if (t && t->cyoa && t->typeid_ == THING_HUMAN && !human_is_dead(t) && !t->stun &&
            human_add_use_flag_ex(h, USE_FLAG_CYOA, 0)) {
            PARTICLE *p = icon_over(h, t, particles_base_id + 48);
            p->pos_y += -(4.0f - t->pos.z) - icon_bob();
            // handle_use_commands acts on nearest_interact_id, so the human on offer has to be put
            // there for the talk to reach it.
            h->nearest_interact_id = t->id;
            h->nearest_interact_dist2 = h->nearest_human_dist2;
        }
    }
}

// ---------------------------------------------------------------- attacks

void start_throw(THING *h, int8_t state) {
    h->anim.state = state;
    h->anim.counter = -30;
    h->cooldown = h->cooldown_set = 30;
}

// Runs before handle_use_commands in human_update, so use_chosen still holds this tick's press. A
// load in the hands is thrown first; after that come a forbidden weapon, which is dropped, a
// thrown weapon, and last the shot or swing.
void attack_decision(THING *h, CHARACTER *ch) {
    const int32_t cmd = h->actioncmd;
    if (!h->action_cooldown && !h->cooldown && (cmd & (CMD_FLAG_ATTACK | CMD_FLAG_SWAP))) chara_call_command_mods(ch);
    const bool attack = cmd & CMD_FLAG_ATTACK;
    const bool trigger = attack || h->swap_attack || h->force_throw || (h->use_chosen & USE_FLAG_CARRY);
    if (!trigger || h->cooldown > 0 || sits_inside(h)) return;
    if (thing_get_active(h->carryid)) {
        if (ch->use_filter & USE_FLAG_THROW) return;
        human_script_anim(h, THING_EVENT_THROW);
        // An attack throws with states 3 and 4, the other triggers with 5 and 6. A throw already
        // under way in the same pair is not started again.
        if (attack) {
            if (h->anim.state != 3 && h->anim.state != 4) start_throw(h, 3);
        } else if (h->anim.state != 5 && h->anim.state != 6) {
            start_throw(h, 5);
        }
        return;
    }
    if (!h->swap_attack && !attack) return;
    if ((ch->use_info & USE_INFO_NO_USE_WEAPON) && human_wielded_weapon(h)) {
        human_drop_stacked_weapon(h);
        return;
    }
    const int weapon = human_weapon(h);
    const WEAPON_INFO *w = weapon_info(weapon >= 0 && weapon < WEAPON_COUNT ? weapon : 0);
    if (w->melee_thrown || h->force_throw) {
        if (h->anim.state != 3 && h->anim.state != 4) start_throw(h, 3);
        return;
    }
    const bool ranged = human_is_using_ranged(h);
    const bool fuel = human_fuel_count(h) > 0;
    const bool refused = (!ranged && (ch->use_filter & USE_FLAG_ATTACK)) || h->stun || sits_inside(h);
    if (!refused) {
        const float cool = human_cooldown_time(h);
        h->anim.weapon_counter = 15;
        h->just_hit_id = 0;
        // The cooldown fields have 16 bits, so a long time from the weapon table is clamped rather
        // than wrapped to a negative value, which would count as ready.
        h->cooldown = h->cooldown_set = static_cast<int16_t>(std::clamp(sat_i32(cool), -32768, 32767));
        h->anim.swung_weaponid = weapon;
        if (ranged) {
            human_script_anim(h, THING_EVENT_SHOOT);
        } else if (fuel) {
            human_script_anim(h, THING_EVENT_SWING);
        } else {
            // A plain swing tires in proportion to its cooldown: 70 ticks at a scale of 0.5 cost 5
            // fatigue. Shots and fuelled swings cost nothing here.
            const int f = sat_i32(cool / 7.0f * w->melee_fatigue_scale);
            if (f > 0 && h->subtypeid == 0) human_add_fatigue(h, f);
            human_script_anim(h, THING_EVENT_SWING);
        }
    }
    // Cleared even when the attack was refused, so a swap attack gets one attempt and does not
    // wait for the stun to end.
    h->swap_attack = 0;
}

// ---------------------------------------------------------------- rest, sweat, walking, floating

void rest_and_sweat(THING *h) {
    if (h->tick_count % 16 == 0) {
        // Every 16 ticks fitness decides the recovery: 6 gives back 2 points, and a low or
        // negative value still gives 1. A cooldown after an unfuelled swing with empty arms stops
        // it, so steady swinging wears the human out.
        int r = sat_i32(0.2f * (human_effective_stat(h, STAT_FITNESS) - 1) + 1.0f);
        if (r < 1) r = 1;
        if (h->cooldown != 0 && !human_is_using_ranged(h) && !h->carryid && human_fuel_count(h) <= 0) r = 0;
        const int f = h->fatigue - r;
        h->fatigue = static_cast<int8_t>(f > 0 ? f : 0);
    }
    if (h->tick_count % 32 == 0 && h->fatigue > 59) {
        PARTICLE *p = game_blood_drop(h, 1);
        p->r = p->g = p->b = 1.0f;
        p->pos_z -= 4.0f;
        p->pos_x += 4.0f * static_cast<float>(flipx(h));
        p->spriteid = glyphs_base_id + 155;
        p->vel_z -= 0.5f;
        p->flipx = h->flip == 0 ? 1 : 0;
        p->state = -1;
    }
}

float walk_speed(const CHARACTER *c, int dex) {
    // Dexterity 5 without a bonus gives 1.5. The clamp keeps a large penalty from stopping the
    // human or turning it round.
    return std::clamp(1.0f + c->speed_bonus + 0.1f * static_cast<float>(dex), 0.1f, 4.0f);
}

void walk(THING *h, CHARACTER *ch, int dex) {
    const float s = walk_speed(ch, dex);
    float k = 0.1f;
    THING *leader = human_my_leader(h);
    if (leader && leader == leader_get() && player_slot(h) < 0 && h->ai.safety_time != 0 &&
        walk_speed(chara_of(leader), dex) >= s) {
        if (leader->mapid != h->mapid) {
            k = 0.116f;
        } else {
            const float dx = leader->pos.x - h->pos.x, dy = leader->pos.y - h->pos.y;
            const float l2 = ch->ai.follow_leash * ch->ai.follow_leash;
            // How far the follower is beyond its leash, relative to the leash. With a leash of 30
            // and the leader 35 away, q is 325 / 901, about 0.36, and k about 0.113. At q = 0.4
            // the curve meets the cap of 0.116, so there is no jump in speed.
            const float q = (dx * dx + dy * dy - l2) / (l2 + 1.0f);
            k = q < 0.0f ? 0.1f : q < 0.4f ? 0.1f * (1.0f + q * q) : 0.116f;
        }
    }
    // Friction also acts on the new push, so with friction f a steady walk settles at k * s * f /
    // (1 - f): 0.9 for k = 0.1, s = 1 and f = 0.9.
    h->vel.x = (h->vel.x + h->move_dir.x * k * s) * h->friction;
    h->vel.y = (h->vel.y + h->move_dir.y * k * s) * h->friction;
}

void offmap_event(THING *h) {
    THING *leader = leader_get();
    if (human_is_follower_offmap(h) && leader && leader->arrival_pos.x != 0.0f && leader->arrival_pos.y != 0.0f &&
        leader->mapid == game.curmapview) {
        // Tested before the counter moves, so the event comes on the first tick off the map and
        // then every 30th. Coming back resets the counter and the next absence reports at once.
        if (h->offscreen_counter % 30 == 0) game_thing_main_script_event(h, MAIN_EVENT_MISSION_BUDDY_OFFMAP);
        ++h->offscreen_counter;
        return;
    }
    h->offscreen_counter = 0;
}

void floating(THING *h, const CHARACTER *ch) {
    if (ch->floatval == 0.0f || ch->floatheight == 0.0f || ch->health <= 0) return;
    // A damped spring that settles where pos.z is -floatheight, above the ground because up is
    // negative. The sine added below keeps it bobbing around that height.
    h->vel.z = 0.75f * h->vel.z - 0.075f * (std::fabs(ch->floatheight) + h->pos.z);
    // The ticks one flap frame is held: floattoggle when set, else a faster float flaps faster, so
    // a floatval of 10 gives 15.
    int period = ch->floattoggle ? ch->floattoggle : sat_i32(150.0f / ch->floatval);
    if (period < 1) period = 1;  // a fast float flaps every tick rather than dividing by zero
    h->legframe = static_cast<uint8_t>((game_ticks / period) % 2 != 0 ? 2 : 1);
    h->vel.z += 0.25f * sin_deg(static_cast<double>(ch->floatval) * game_ticks);
}

// ---------------------------------------------------------------- input

void show_buddy_hint(THING *h, int buddy) {
    const char text[2] = {static_cast<char>(game_ticks & 8 ? 21 : 20), 0};
    PARTICLE *p = thing_report(h, text, 15);
    float rgb[3] = {1, 1, 1};
    cursor_colour(rgb, buddy);
    p->r = rgb[0] * rgb[0];
    p->g = rgb[1] * rgb[1];
    p->b = rgb[2] * rgb[2];
    p->hook_ref_w = 1;  // kept on screen
    // Each showing uses up one tick of safety_time. human_input sets it to 30 while the AI steers,
    // so the hint lingers for a while after the player has control again.
    --h->ai.safety_time;
}

// A player's human goes to the AI when it cannot keep up with the leader: on another map, off
// screen, sitting inside, or standing at the vehicle the leader is in. The leader itself stays
// with its player, as does everyone under touch controls with at most one controller.
bool goes_to_ai(THING *h, int slot) {
    if (slot < 0) return true;
    if (session.touch_controls && main_mfi_controllers_connected() <= 1) return false;
    THING *leader = leader_get();
    if (!leader || leader == h) return false;
    if (leader->mapid != h->mapid || !human_is_onscreen(h) || sits_inside(h)) return true;
    THING *car = inside_of(leader);
    return car && human_is_interaction_dist_ex(h, car, 8, 0) != 0;
}

bool has_slot_weapon(const CHARACTER *ch) {
    for (int i = 0; i < 3; ++i)
        if (chara_slot_weapon(ch, i)) return true;
    return false;
}

}  // namespace

// This also drops the command source, so human_set_cmd_source has to be called after the reset,
// not before it.
void human_tick_reset() {
    retrigger_delay = 0;
    human_last_creepy_tick = 0;
    cmd_source = nullptr;
}

void human_set_cmd_source(HUMAN_CMD_SOURCE fn) { cmd_source = fn; }

int32_t human_input(THING *h) {
    if (!h) return 0;
    CHARACTER *ch = chara_of(h);
    const int buddy = human_is_a_buddy(h);
    // The old command is kept before the new one is read, because a press is told from a held
    // button by comparing the two.
    h->actioncmd_old = h->actioncmd;
    h->actioncmd = 0;
    h->last_move_dir = h->move_dir;
    h->leaveok = 0;
    const int slot = player_slot(h);
    const bool ai = goes_to_ai(h, slot);
    if (buddy) {
        if (ai) {
            if (sits_inside(h)) {
                if (h->ai.safety_time > 0) thing_cancel_report(h);
                h->ai.safety_time = 0;
            } else {
                h->ai.safety_time = 30;
                show_buddy_hint(h, buddy);
            }
        } else if (h->ai.safety_time > 0) {
            show_buddy_hint(h, buddy);
        }
    }
    if (ai) {
        human_ai(h);
    } else {
        VEC2 v{0, 0};
        h->actioncmd = cmd_source ? cmd_source(slot, 2, &v) : game_poll_all_cmds(slot, 2, &v);
        const int32_t now = zov_ticks.load(std::memory_order_relaxed);
        if (human_cmd_is_new(h, CMD_FLAG_USE)) {
            h->use_chosen = USE_CHOSEN_PRESS;
            h->use_press_tick = now;
        }
        const bool carrying = thing_get_active(h->carryid) != nullptr;
        if (has_slot_weapon(ch) || carrying) {
            // Holding use for exactly 30 engine ticks drops the weapon, once per press.
            // handle_use_commands zeroes use_press_tick when a use succeeds, so holding on after
            // opening a door does not go on to drop anything.
            if ((h->actioncmd & CMD_FLAG_USE) && now - h->use_press_tick == 30) {
                human_add_use_flag_ex(h, USE_FLAG_DROP_WEAPON, 1);
                h->use_chosen = USE_CHOSEN_PRESS;
            }
            if (!(h->actioncmd_old & CMD_FLAG_SWAP) && human_cmd_is_new(h, CMD_FLAG_SWAP)) {
                // With a load in the arms the swap button puts the load down instead of changing
                // the weapon.
                const uint32_t bit = carrying ? USE_DROP_CARRIED : static_cast<uint32_t>(USE_FLAG_SWAP);
                human_add_use_flag_ex(h, bit, 0);
                h->use_chosen = bit;
            }
        }
        // With no direction given, move_angle keeps its last value, so the human goes on facing
        // the way it last walked, and normalize never sees a zero vector.
        if (v.x != 0.0f || v.y != 0.0f) {
            v = normalize(v);
            h->move_angle = calc_angle_to_point(v.x, v.y);
        }
        h->move_dir = {v.x, v.y};
        if (slot == 0) {
            const bool moving = v.x != 0.0f || v.y != 0.0f;
            if (moving && h->ai.safety_time < 120) ++h->ai.safety_time;
            if (!moving && h->ai.safety_time > 0) --h->ai.safety_time;
        }
    }
    if (sits_inside(h)) {
        h->nearest_interact_id = h->inside_id;
        // Inside a container only talking gets through; another use offered or pressed is wiped
        // before handle_use_commands can see it.
        if (h->use_offered != static_cast<uint32_t>(USE_FLAG_CYOA)) h->use_chosen = h->use_offered = 0;
        return h->inside_id;
    }
    return 0;
}

// The order matters: the load and the doors first, then death, which ends the tick, then a pause,
// which skips the rest. After that come offers, input, attack and uses, each reading what the one
// before it set, and last animation, movement and overlaps.
void human_update(THING *h) {
    if (!h) return;
    CHARACTER *ch = chara_of(h);
    if (!ch->cur_thingid) return;
    const int dex = human_effective_stat(h, STAT_DEXTERITY);
    if (h == leader_get() && !human_is_dead(h) && game.leader_charid && game.leader_charid != h->charid) {
        // A leader character without a human on the map leaves the slot as it is.
        if (THING *t = chara_thing(chara_get(game.leader_charid))) {
            leader_set_thing(t);
            human_leader_report();
        }
    }
    if (h->carryid) carry_step(h);
    if (h == player_get() || ch->health > 0) doors_around(h);
    if (human_is_dead(h)) {
        death_path(h, ch);
        return;
    }
    // State 9 on a living human means it was brought back, so the dying animation is taken off it.
    if (h->anim.state == 9) h->anim.state = 0;
    game_alert_here(h->pos.x, h->pos.y, 0.0f, 0);
    if (h->pause) return;
    if (h->anim.state != 10 && !h->carrierid && !h->stun) {
        // Halves the tilt on each tick and snaps the rest to zero: from 90 degrees the human
        // stands upright after ten ticks.
        h->angle *= 0.5f;
        if (std::fabs(h->angle) < 0.1f) h->angle = 0.0f;
    }
    if (h->shudder > 0) {
        const float s = h->shudder;
        h->angle = s / (s + 30.0f) * 90.0f * static_cast<float>(flipx(h));
    }
    human_do_grappled(h);
    const bool grabbed = h->pause != 0;
    if (h->anim.state != 8) h->targetid = 0;
    // Between 0 and -9 hit points the human bleeds one point every 64 ticks. thingseed shifts the
    // moment, so a group does not bleed in step.
    if (h->subtypeid == 0 && h->hitpoints >= -9 && h->hitpoints <= 0 && (h->thingseed + game_ticks) % 64 == 0) {
        game_alert_here(h->pos.x, h->pos.y, 0.1f, 1);
        game_blood_drop(h, 1);
        --h->hitpoints;
    }
    if (!grabbed) {
        if (h->take_id) {
            h->taking = 1;
            // take_weapon reads its item from nearest_interact_id, so the requested one is put
            // there for the call and the old value restored. The taking flag silences the weapon
            // report meanwhile.
            const uint16_t keep = h->nearest_interact_id;
            h->nearest_interact_id = h->take_id;
            take_weapon(h);
            h->nearest_interact_id = keep;
            h->taking = 0;
            h->take_id = 0;
        }
        if (!h->stun) {
            offers(h, ch);
            human_input(h);
        }
        attack_decision(h, ch);
        if (!thing_is_active(h)) return;  // a script freed it
        if (h->action_cooldown > 0) --h->action_cooldown;
        else if (h->action_cooldown < 0) ++h->action_cooldown;
        if (h->cooldown > 0) {
            --h->cooldown;
            // During a cooldown only a forced use gets through. Clearing both masks afterwards
            // means that a press made too early is lost and not saved up.
            handle_use_commands(h);
            h->use_chosen = h->use_offered = 0;
        } else {
            if (h->weapon_switch) {
                h->weapon_switch = 0;
                // The switch sets a new cooldown of 10, so an unforced use pressed in this same
                // tick is refused by the call below.
                human_switch_to_weapon(h, h->weapon_swap_select);
            }
            handle_use_commands(h);
        }
        rest_and_sweat(h);
    }
    if (ch->pet) pet_logic(h);
    if (!h->pause) human_do_anim(h);
    if (!thing_is_active(h)) return;
    human_show_reticle(h);
    if (h->stun) h->move_dir = {0.0f, 0.0f};
    if (ch->pet) {
        pet_walk(h);
    } else {
        walk(h, ch, dex);
        thing_update_map_position(h);
        human_anim_walk(h);
    }
    offmap_event(h);
    floating(h, ch);
    // The overlaps are looked for after the move, at the place where the human now stands.
    foreach_active_thing_near_self(h, overlap_walk, h);
}

int32_t human_action(THING *h, int32_t code, int32_t arg) {
    if (!h) return 0;
    switch (code) {
    case THING_ACTION_TICK:
        human_update(h);
        return 1;
    case THING_ACTION_PUSHED: {
        // The BUMP script finds the other thing through nearest_interact_id. It is lent for the
        // call only, so the push does not change what the human may use next.
        const uint16_t keep = h->nearest_interact_id;
        THING *other = thing_get_active(arg);
        h->nearest_interact_id = static_cast<uint16_t>(other ? arg : 0);
        game_thing_script_event(h, other, THING_EVENT_BUMP);
        h->nearest_interact_id = keep;
        return 0;
    }
    case THING_ACTION_LEAVE_TILE:
        if (h == player_get()) {
            const THING *p = inside_of(h);
            if (!p) p = h;
            human_calc_path_map_for(h, p->pos.x, p->pos.y);
        }
        return 1;
    case THING_ACTION_ARRIVED: {
        const CHARACTER *ch = chara_of(h);
        h->ai.followpos = {0.0f, 0.0f};
        h->targetpos = h->destpos = {map_pixels_w() / 2.0f, map_pixels_h() / 2.0f};
        h->ai.assess = 2 * rnd(ch->ai.assess_min, ch->ai.assess_max);
        return 0;
    }
    case THING_ACTION_WALKOVER: {
        const CHARACTER *ch = chara_of(h);
        THING *t = arg ? thing_get_active(arg) : nullptr;
        if (ch->health <= 0 || !t) return 0;
        h->nearest_interact_id = t->id;
        if (t->typeid_ != THING_ITEM || t->stun || h->carryid) return 0;
        // A pickup is collected only once it has landed and nearly stopped bouncing. Its loot is
        // given before the script runs, and the script may free the item itself, hence the check
        // before thing_free.
        if (t->subtypeid == ITEM_PICKUP && t->pos.z >= 0.0f && std::fabs(t->vel.z) <= 0.15f &&
            !(ch->use_info & USE_INFO_NO_PICKUP)) {
            if (t->amount) try_get_loot(h, t);
            game_thing_script_event(t, h, THING_EVENT_PICKUP);
            if (thing_is_active(t)) thing_free(t);
        }
        return 1;
    }
    case 15:
        return 1;
    default:
        return 0;
    }
}

namespace {
// A human standing in the door's cell, or in the cell above that holds a
// bottom door's upper half, on the selected map.
bool human_in_doorway(int tx, int ty) {
    // Compares map cells, so a human at y = 70 is in row 4 and blocks a door in row 5 only when
    // the cell above that is a door too. Humans sitting inside something do not block.
    const TILE *above = map_tile(tx, ty - 1);
    const bool tall = above && above->id == TILE_DOOR;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING *t = thing_get_active(id);
        if (!t || t->typeid_ != THING_HUMAN || t->mapid != map_selected() || sits_inside(t)) continue;
        const int x = static_cast<int>(std::floor(t->pos.x / 16.0f)), y = static_cast<int>(std::floor(t->pos.y / 16.0f));
        if (x == tx && (y == ty || (tall && y == ty - 1))) return true;
    }
    return false;
}

// The door's far side when it has one: a human there blocks the shutting too.
bool human_in_far_doorway(const TILE *door) {
    if (door->locationid == 0 || (door->destx == 0 && door->desty == 0)) return false;
    if (!mapgen_room(door->roomid)) return false;
    // human_in_doorway counts only humans on the selected map, so the far room has to be selected
    // while it runs.
    const MapSelection far_side(door->roomid);
    return human_in_doorway(door->destx, door->desty);
}
}  // namespace

int human_use_door(THING *h, TILE *door, int tx, int ty) {
    if (!h || !door) return 0;
    const int8_t s = door->state;
    if (s > 1) return 0;
    // State 0 is a door standing open and 1 one that is shut; higher states refuse the use and
    // return 0, which tells the caller that nothing was spent.
    const bool closing = s == 0;
    // A door is never shut on someone standing in it: the use is spent, nothing moves.
    if (closing && (human_in_doorway(tx, ty) || human_in_far_doorway(door))) return 1;
    // The map may refuse (no link, a locked kind): the use is spent, the human stays still.
    if (!mapgen_close_door(tx, ty, closing ? 1 : 0)) return 1;
    // The human is nudged as if pushing or pulling the door. At a top edge, (0, -1), opening adds
    // 0.25 to vel.y, away from the door, and closing takes 0.25 off. The sign of the counter tells
    // the two animations apart.
    VEC2 d = DIRS4[door->edge % 4];
    if (closing) {
        h->anim.counter = -20;
        d = {-d.x, -d.y};
    } else {
        h->anim.counter = 20;
    }
    h->anim.state = 7;
    h->vel.x -= 0.25f * d.x;
    h->vel.y -= 0.25f * d.y;
    return 1;
}
