/*
 * Runs the flow of a mission, from building the map and placing the team on it, through the
 * switches between map views, to carrying the survivors back into their character records for the
 * road. Control enters mainly through game_segue_to_ex, which moves characters off the map when a
 * mission ends and switches the main state, while game_start_mission rebuilds the world in a fixed
 * order: things, region, characters, view, scripts. The functions share the global game, the fade
 * fields of session and the party car pointer, and many of them act on whichever map is selected,
 * so they select one first and usually put the old one back. The title world, fades, team
 * bookkeeping, command polling, waking of stored zombies and a small text ring sit on the same
 * state.
 */
#include "src/road.h"
#include "src/console.h"
#include "src/team.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/humans.h"
#include "src/thing_move.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "framework/extras/stick.h"
#include "src/controls.h"
#include "src/game_draw.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "src/vehicle.h"
#include "src/zombies.h"

// Used before their definitions below.
static void game_transfer_all_chars_to_road();
static void game_transfer_chars_to_mission_things();
static void game_transfer_chars_to_road();
static void team_remove_dead();

GAME game;
// Nonzero stops game_alert_room_ex from bringing stored zombies back and game_pos_zombify from
// making new ones; game_room_zombify_chance does not look at it.
int game_debug_nozomb = 0;

namespace {

// Null means there is no car: the drive functions then do nothing and members start on foot.
THING *vehicle = nullptr;  // the party car of this mission
// A ring of texts: game_textpad_add writes at textptr and starts over at the front when the rest
// is too short, so a returned text lasts only until later ones overwrite it.
char textpad[GAME_TEXTPAD_SIZE];
char *textptr = textpad;

// Pixels along one side of a tile. Adding half of it gives a tile's centre: tile 3 has its centre
// at 3 * 16 + 8 = 56.
constexpr int TILE_PX = 16;

float clamp01(float v) { return turtle_clamp01(v); }

// Console lines of the flow also go to the shell's text pad while it echoes.
void say(const char *format, int a, int b) {
    // The finished line is cut to 127 characters, and goes out through "%s" so that a percent sign
    // in it is not read as a format again.
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    console_write("%s", line);
    if (session.textpad_echo) main_textpad_append(line);
}
void say_state(const STATE *s) {
    char line[64];
    std::snprintf(line, sizeof line, "NEWSTATE %p\n", static_cast<const void *>(s));
    console_write("%s", line);
    if (session.textpad_echo) main_textpad_append(line);
}

// Zero marks an empty slot, so asking for character 0 finds the first free one;
// game_chara_set_team_status relies on this.
int team_slot_of(int charid) {
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i)
        if (game.team_charid[i] == charid) return i;
    return -1;
}

// Null for a null thing and for things that are not human, so callers need no type check of their
// own.
CHARACTER *thing_chara(const THING *t) {
    if (!t || t->typeid_ != THING_HUMAN) return nullptr;
    return chara_get(t->charid);
}

void camera_on(const THING *t) {
    if (!t) return;
    camera.x = t->pos.x;
    camera.y = t->pos.y;
}

// The thing's reference is cleared along with the particle, or it would go on pointing at a freed
// one.
void free_report(THING *t) {
    if (PARTICLE *p = thing_report_particle(t)) particle_free(p);
    thing_set_report_particle(t, nullptr);
}

}  // namespace

// Clears everything, the modifier table included, unlike game_init, which carries that table over.
// No new seed is drawn here.
void game_reset() {
    std::memset(&game, 0, sizeof game);
    vehicle = nullptr;
    std::memset(textpad, 0, sizeof textpad);
    textptr = textpad;
    game_debug_nozomb = 0;
    session.fade_to = session.fade_count = session.wipe = 0;
    session.fade_clr_r = session.fade_clr_g = session.fade_clr_b = 0;
}

// --- game and mission

void game_init() {
    // The modifier table belongs to the scripts, which fill it once at boot;
    // a new game (or the title world) keeps it.
    static CHARACTER_MOD mods[CHARACTER_MOD_COUNT];
    // The table lies inside game, so it is copied out before the clear and back after it.
    std::memcpy(mods, game.mods, sizeof mods);
    std::memset(&game, 0, sizeof game);
    std::memcpy(game.mods, mods, sizeof mods);
    vehicle = nullptr;
    // The seed comes from the general generator; from here on the game_ versions of the random
    // functions advance it by themselves.
    game.gameseed = static_cast<uint32_t>(mrand());
    game.vehicle.max_gas = 100;
    game.mode = GAME_MODE_TITLE;
    game.clr_near_tile = {1, 1, 1};
    game.clr_far_tile = {0, 0, 0};
    game_ticks = 0;
    main_select_game_chars();
}

// Entry to a mission. The order matters: old pointers and counters are cleared, the region is
// generated, the characters are placed on it, and only then is the leader's map shown and the
// scripts told.
void game_start_mission() {
    camera = CAMERA{};
    // These point at things of the last mission, so they are dropped before the things are set up
    // again.
    for (THING *&p : game.players) p = nullptr;
    game.temps_used = 0;
    game.clock = 0;
    game.globalecho = 0;
    game.globalecho_delay = game.globalecho_decay = 0;
    std::memset(game.mission_loot, 0, sizeof game.mission_loot);
    game.mission_kills = 0;
    std::memset(game.timers, 0, sizeof game.timers);
    main_set_global_echo(0, 0, 0);

    game_things_init();
    chars_recycle(0);
    particles_init();
    human_global_init();

    game.clock = 28800;
    game.game_over_countdown = 0;
    game.mode = GAME_MODE_MISSION;

    // The fresh struct zeroes the mission fields not named below, so a mission default set above
    // this line would be lost.
    game.mission = GAME_MISSION{};
    game.mission.zombie_nightspawn = 20;
    game.mission.zombie_basespawn = 3;
    for (int32_t &w : game.mission.edge_spawn) w = 1;
    game.mission.zombie_alertscale = 1.0f;
    game.water = {0.25f, 0.75f, 1.0f};
    game.light_mode = 0;

    tint_default();
    timelight_default();
    game_update_lighting();
    zombie_set_activity_time(300);

    // Must come before the transfer, which reads the map's size and the doors of its locations to
    // place people.
    mapgen_region_gen(40, 23);
    game_transfer_chars_to_mission_things();

    game_fade(0);
    game.curmapview = -1;  // the next switch runs its events
    THING *leader = player_get();
    if (!leader) {
        // Without a leader there is no map to show: the view stays at -1 and neither the region
        // script nor the mission start event runs.
        ERR_LOG(ERR_CODE_SURVIVED, "player_get()");
        return;
    }
    game_switch_to_map(leader->mapid);
    const REGIONDEF *region = regiondef_here();
    if (region && region->post_script[0]) {
        char name[sizeof region->post_script + 1];
        std::snprintf(name, sizeof name, "%s", region->post_script);
        scriptf_do("regiondef{ %s\n }", name);
    }
    script_do_event(MAIN_EVENT_MISSION_START);
    // Brings back the zombies stored in tiles around the camera, with an alert strength of 0.
    // Regions without an outside skip this; a missing region does not.
    if (!(region && region->no_outside)) game_alert_room_ex(map_selected(), camera.x, camera.y, 0, 0);
    // The fade was already turned round above, so this second call changes its direction only if a
    // script has since begun a covering fade. The wipe flag is set last because game_fade can
    // clear it.
    if (session.fade_to != 0) {
        game_fade(0);
        session.wipe = 1;
    }
}

// Turns the living team members into human things on the new map. A member starts in one of four
// ways: through a building's door, at the bottom middle, inside the car, or walking in from the
// left edge.
static void game_transfer_chars_to_mission_things() {
    vehicle = nullptr;
    // A region of zeroes stands in when there is none, so the tests below need no null check.
    const REGIONDEF *region = regiondef_here();
    REGIONDEF none{};
    if (!region) region = &none;
    int before = map_select(0);
    const float map_w = static_cast<float>(map_pixels_w()), map_h = static_cast<float>(map_pixels_h());

    // The first location with a door; a zero in either door coordinate counts as having none.
    LOCATION *start = nullptr;
    int count = game.mission.location_count;
    for (int i = 0; i < count && i < 50 && !start; ++i) {
        LOCATION *loc = mapgen_location(i);
        if (loc && loc->door_x != 0 && loc->door_y != 0) start = loc;
    }
    // The team starts indoors only if the region bars the outside and a door was found; without a
    // door it falls back to an outside start.
    bool outside = !start || !region->no_outside;

    if (game.vehicle.which != 0 && !region->on_foot && outside) {
        THING *v = vehicle_new();
        if (!v) {
            ERR_LOG(ERR_CODE_SURVIVED, "vehicle_new()");
        } else {
            v->flip = 0;
            v->vel.x = 2;
            v->cyoa = static_cast<uint32_t>(session.vehicle_default_cyoa);
            game_set_vehicle(v);
        }
    }

    // Done before the loop because removing a dead leader picks a new leader_charid, which the
    // loop compares against.
    team_remove_dead();
    THING *first = nullptr;
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot) {
        int charid = team_slot_char(slot);
        CHARACTER *c = charid ? chara_get(charid) : nullptr;
        if (!c || c->health <= 0) continue;
        // The leader is put in the party whatever its flag says. Others whose flag is 0 stay
        // behind, unless the region allows no rest.
        if (charid == game.leader_charid) c->party = 1;
        else if (c->party == 0 && !region->no_rest) continue;
        THING *h = human_new();
        if (!h) continue;
        if (!first) first = h;
        h->aim_angle = static_cast<float>(rnd(-45, 45));
        human_try_flip(h);
        human_set_characterid(h, charid);
        if (game.buddy_charid[slot] == charid) human_buddy_set(slot, h);
        // Marks the member as on the mission and in the party; char_thing_to_road_ex passes over
        // anyone lacking either mark.
        game_chara_recruit(charid, LOCATION_MISSION);
        // Has to precede the door step below: game_follow_link completes an unfinished link only
        // for the thing that player_get() returns.
        if (charid == game.leader_charid) leader_set_thing(h);

        if (!outside) {
            // Selected afresh for each member, since the previous one left its own room selected
            // and the door tile lies on map 0.
            map_select(0);
            h->mapid = 0;
            h->pos.x = static_cast<float>(start->door_x * TILE_PX + TILE_PX / 2);
            h->pos.y = static_cast<float>(start->door_y * TILE_PX + TILE_PX / 2);
            // game_follow_link turns away anyone but the leader unless leaveok is set, so it is
            // raised just for this call.
            h->leaveok = 1;
            game_follow_link(h, map_tile(start->door_x, start->door_y), start->door_x, start->door_y);
            h->leaveok = 0;
            h->stun = 15;
            // Moves the member one tile up from where it arrived and leaves it drifting the same
            // way, off the door tile.
            h->vel.y = -1;
            h->pos.y -= 16;
            map_select(h->mapid);
        } else if (region->start_mode) {
            h->pos.x = map_w / 2;
            h->pos.y = map_h - 48;
            h->inside_id = 0;
            h->stun = 30;
            h->vel = THING_XYZ{};
            // Pushes members apart so they do not all stand on one point: the id picks the
            // direction, so id 6 gives 6 % 4 = 2 and goes down, by rnd(4, 8) plus the member's own
            // x radius.
            static const float dir[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            float push = static_cast<float>(rnd(4, 8)) + h->rad.x;
            h->pos.x += dir[h->id % 4][0] * push;
            h->pos.y += dir[h->id % 4][1] * push;
        } else if (vehicle) {
            h->pos.x = vehicle->pos.x;
            h->pos.y = vehicle->pos.y - vehicle->rad.y;
            // Being inside the car is expressed by its thing id; 0 means inside nothing.
            h->inside_id = vehicle->id;
        } else {
            // On foot the member enters at the left edge, moving right.
            h->pos.x = 0;
            h->pos.y = map_h - 48;
            h->flip = 0;
            h->vel.x = 2;
            h->stun = 30;
        }
        thing_walk_touch(h);
        // In hand: the first slot that holds a weapon, so that one carried in
        // a later slot is not left there while the member starts bare-handed.
        const int slots = chara_slot_max(c);
        for (int s = 0; s < slots; ++s)
            if (chara_slot_weapon(c, s)) {
                h->weapon_slot_using = static_cast<uint8_t>(s);
                break;
            }
        // With no weapon in any slot, weapon_slot_using keeps the value it had.
        human_switch_to_weapon(h, h->weapon_slot_using);
        free_report(h);
    }

    if (!player_get()) {
        if (!first) {
            map_select(before);
            return;
        }
        // The leader got no thing, so the first member placed takes over; leader_set_thing also
        // changes leader_charid to match.
        leader_set_thing(first);
    }
    if (outside && vehicle) {
        if (!region->start_mode) {
            vehicle_drive_to(vehicle, map_w / 2, map_h - 48);
            // The camera starts near the bottom left, where the car comes in: with scaled_w at 400
            // it stands at x = 150.
            camera.x = static_cast<float>(scaled_w) * 0.375f;
            camera.y = map_h - static_cast<float>(scaled_h) * 0.375f;
        } else {
            // Here the car is already parked, 64 pixels left of the middle, so the speed it was
            // given when made is taken away again.
            vehicle->pos.x = map_w / 2 - 64;
            vehicle->pos.y = map_h - 32;
            thing_walk_touch(vehicle);
            vehicle->vel = THING_XYZ{};
            camera_on(player_get());
        }
    } else {
        camera_on(player_get());
    }
    // After an indoor start the selection stays on the room the last member was led into.
    if (outside) map_select(before);
}

// Both ways out return 1. Only the mission and road targets switch the main state; any other
// target just sets the mode and turns the fade round. With all nonzero, members far from the
// leader come along to the road instead of going missing.
int game_segue_to_ex(int target, int all) {
    say("GAME SEGUE %d -> %d\n", game.mode, target);
    STATE *next = nullptr;
    if (target == GAME_MODE_MISSION) {
        // Scripts run while game.mode still holds the old mode.
        script_do_event(MAIN_EVENT_MISSION_SETUP);
        next = &game_start_mission_state;
    } else if (target == GAME_MODE_ROAD) {
        // Characters are collected from the map only when leaving a mission, and before the mode
        // changes; from any other mode they are left as they are.
        if (game.mode == GAME_MODE_MISSION) {
            if (all) game_transfer_all_chars_to_road();
            else game_transfer_chars_to_road();
        }
        next = &driving_state;
    } else {
        game.mode = static_cast<int8_t>(target);
        game_fade(0);
        return 1;
    }
    game.mode = static_cast<int8_t>(target);
    say_state(next);
    main_state_switch(next);
    game_fade(0);
    return 1;
}

int game_segue_to(int target) { return game_segue_to_ex(target, 0); }
int game_segue_to_mission() { return game_segue_to_ex(GAME_MODE_MISSION, 0); }
int game_segue_to_road() { return game_segue_to_ex(GAME_MODE_ROAD, 0); }

// Shows a map. The leave and enter events run only if the map differs from the one in view, but
// the selection, particles and lighting are renewed even for the same map.
void game_switch_to_map(int mapid) {
    if (mapid != game.curmapview) {
        if (mapid == 0) game.light_mode = 0;
        map_reset_dynamic_light();
        int old = game.curmapview;
        // A negative view means nothing was shown before, as at mission start, so there is nobody
        // to tell about leaving.
        if (old >= 0) {
            game_map_script_event(old, MAP_EVENT_VIEW_LEAVE);
            game_location_script_event(mapgen_room_locid(old), MAP_EVENT_VIEW_LEAVE);
        }
        // Set between the two groups of events, so leave handlers see the old map in view and
        // enter handlers the new one.
        game.curmapview = mapid;
        map_select(mapid);
        timelight_default();
        game_location_script_event(mapgen_room_locid(mapid), MAP_EVENT_VIEW_ENTER);
        game_map_script_event(mapid, MAP_EVENT_VIEW_ENTER);
        main_trigger_event(MAIN_EVENT_MISSION_CHANGE_MAP_VIEW);
    }
    // Set again because the handlers above may have changed the view or the selected map.
    game.curmapview = mapid;
    map_select(mapid);
    map_reset_dynamic_light();
    particles_init();
    human_global_init();
    game_update_lighting();
}

// Sends a human or zombie through a door tile and returns 1 only if it really moved. A living
// leader may complete an unfinished link; anyone else needs a finished one, and followers also
// need leaveok.
int game_follow_link(THING *t, TILE *tile, int tx, int ty) {
    if (!t || !tile) return 0;
    if (t->typeid_ != THING_HUMAN && t->typeid_ != THING_ZOMBIE) return 0;
    // A carried or thrown thing is moved by another, so it does not take doors on its own.
    if (t->carrierid || t->throwerid) return 0;
    const REGIONDEF *region = regiondef_here();
    bool no_outside = region && region->no_outside;
    bool linked = tile->destx != 0 || tile->desty != 0;
    // An entrance not linked yet names its location: it leads into the building, not out.
    bool to_region = tile->roomid == 0 && (linked || tile->locationid == 0);
    THING *leader = player_get();
    if (t == leader) {
        CHARACTER *c = thing_chara(t);
        if (c && c->health > 0) {
            // A region without an outside cannot be walked out into: the leader stays put and
            // scripts get the leave event instead.
            if (to_region && no_outside) {
                main_trigger_event(MAIN_EVENT_MISSION_LOCATION_LEAVE);
                return 0;
            }
            // Completing the link may rewrite the tile, which is why to_region and linked are
            // worked out again below.
            if (!mapgen_complete_door_link(tile, tx, ty)) return 0;
            // Aimed at the door's centre while the leader is still on the old map, so it must come
            // before the move.
            human_calc_path_map_for(t, static_cast<float>(tx * TILE_PX + TILE_PX / 2),
                                    static_cast<float>(ty * TILE_PX + TILE_PX / 2));
            to_region = tile->roomid == 0;
            linked = tile->destx != 0 || tile->desty != 0;
        } else if (!linked) {
            // A leader who is dead or has no character does not get a link completed.
            return 0;
        }
    } else if (!t->leaveok || !linked || (to_region && no_outside)) {
        return 0;
    }
    int room = tile->roomid;
    // A link into a map that was never made leads nowhere: the thing and the view stay.
    if (!thing_switch_to_map_pos(t, room, tile->destx * TILE_PX + TILE_PX / 2, tile->desty * TILE_PX + TILE_PX / 2))
        return 0;
    if (t == leader) {
        // The view follows the leader alone; others change rooms without moving the camera.
        game_switch_to_map(room);
        camera.motion_x = camera.motion_y = 0;
        camera_on(t);
    }
    return 1;
}

// Null leaves leader_charid and the view as they were.
static void leader_thing_sync(THING *t) {
    if (!t) return;
    game.leader_charid = t->charid;
    if (t->mapid != game.curmapview) {
        game_switch_to_map(t->mapid);
        camera_on(t);
    }
}

// Puts the thing in the leader's player slot after taking it out of any other, so it never fills
// two. Null empties the leader's slot.
void leader_set_thing(THING *t) {
    for (THING *&p : game.players)
        if (p == t) p = nullptr;
    // The unsigned cast turns a negative id into a huge one, so -1 falls back to slot 0 just as 4
    // does.
    uint32_t slot = static_cast<uint32_t>(game.leader_playerid);
    game.players[slot < 4 ? slot : 0] = t;
    leader_thing_sync(t);
}

void game_title_setup() {
    leader_set_thing(nullptr);
    game_init();
    game.base_lighting = 4000;
    timelight_default();
    game_things_init();
    particles_init();
    game.curmapview = 0;
    // The calls below work on the selected map, game_room_zombify_chance among them, so map 0 has
    // to be chosen first.
    map_select(0);
    mapgen_empty_region_gen(40, 20);
    for (int i = 0; i < 6; ++i) mapgen_scatter_junk();
    VEC2 c = game_title_camera_pos();
    camera.x = c.x;
    camera.y = c.y;
    game_room_zombify_chance(0.5f);
    title_reset = 1;
    zombie_set_activity_time(60);
}

void game_title_render() {
    // Draws only while the mode is negative.
    if (game.mode >= 0) return;
    TURTLE saved = turtle;
    turtle_set_angle(0);
    base_render();
    turtle = saved;
}

// --- fades

void game_fade_clr(float r, float g, float b) {
    session.fade_clr_r = r;
    session.fade_clr_g = g;
    session.fade_clr_b = b;
}

// The sign of the length is the direction: positive covers the screen, negative uncovers it, and 0
// means no fade. The counter holds the steps left. Passing 0 turns a covering fade into an
// uncovering one that starts fully covered, and leaves an uncovering one alone. The colour goes
// back to black on each call, so another colour has to be set afterwards.
void game_fade(int n) {
    game_fade_clr(0, 0, 0);
    int32_t &length = session.fade_to, &counter = session.fade_count;
    if (n > 0) {
        if (length > 0) {
            // Already covering: the counter is rescaled so the screen does not jump. With length
            // 20 and counter 10, a new length of 40 gives counter 20, still half covered.
            int32_t old = length;
            length = n;
            if (counter > 0)
                counter = sat_i32(clamp01(static_cast<float>(counter) / static_cast<float>(old)) * static_cast<float>(n));
        } else {
            length = counter = n;
            session.wipe = 0;
        }
    } else if (n < 0) {
        length = n;
        // INT32_MIN has no positive counterpart, so its counter is held at INT32_MAX.
        counter = n == INT32_MIN ? INT32_MAX : -n;
        session.wipe = 0;
    } else if (length >= 0) {
        counter = length;
        length = -length;
        session.wipe = 0;
    }
}

// The flag goes on after game_fade, which can clear it.
void game_wipe(int n) {
    game_fade(n);
    session.wipe = 1;
}

void game_fade_off() { session.fade_to = session.fade_count = session.wipe = 0; }

// From 0 for clear to 1 for fully covered. With counter 5, length 20 gives 1 - 0.25 = 0.75, while
// length -20 gives 0.25.
float game_fade_coverage() {
    int32_t length = session.fade_to;
    if (length == 0) return 0;
    float f = std::fabs(static_cast<float>(session.fade_count) / static_cast<float>(length));
    return length > 0 ? 1 - f : f;
}

void game_fade_draw() {
    int32_t length = session.fade_to;
    if (length == 0) return;
    float f = game_fade_coverage();
    if (f != 0) {
        TURTLE saved = turtle;
        // The font's solid block, stretched over the screen by its own size (6 by 8 in the sample font).
        SPRITE *block = sprite_get(glyphs_base_id + 16);
        // The fallback of 8 keeps the divisions below from dividing by zero when the sprite is
        // missing or has no size.
        const double block_w = block && block->w > 0 ? block->w : 8.0, block_h = block && block->h > 0 ? block->h : 8.0;
        turtle_set_pos(scaled_w * 0.5, scaled_h * 0.5);
        turtle_set_rgb(session.fade_clr_r, session.fade_clr_g, session.fade_clr_b);
        // For a block 6 wide and scaled_w of 480 the factor is 80, multiplied by the scale already
        // in force.
        turtle_set_scale(scaled_w / block_w * saved.scalex, scaled_h / block_h * saved.scaley);
        if (session.wipe) {
            // The sign makes a covering wipe come in from the negative x side and an uncovering
            // one leave towards the positive: at f = 0.5 the shift is half a block either way.
            turtle_trans((length > 0 ? 1 : -1) * (f - 1) * block_w, 0);  // a screen's width off at f = 0
            turtle.scalex *= f;
        } else {
            turtle.a = f;
        }
        main_sprite_batch_plot(block, 0, 0);
        turtle = saved;
    }
    // Drawn after the cover, and also at coverage 0 as long as a fade is set.
    particles_draw_ex(1, scaled_w * 0.5f, scaled_h * 0.5f, -3);
}

// --- party and leader

int game_get_team_member(int n) {
    // n counts down only on filled slots, so gaps are skipped: with slots 0, 12, 0, 5, asking for
    // member 1 gives 5. The answer is 0 when there are too few.
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i)
        if (game.team_charid[i] && n-- == 0) return game.team_charid[i];
    return 0;
}

int game_get_first_valid_team_member() { return game_get_team_member(0); }

// Uses the character's own slot or else a free one, and empties it for any status but recruited.
// Returns 0 and changes nothing when there is no such slot, even for a status that would only
// remove.
int game_chara_set_team_status(int charid, int status) {
    CHARACTER *chara = chara_get(charid);
    CHECK_OR_RETURN(chara = chara_get(charid), 0);
    int slot = team_slot_of(charid);
    if (slot < 0) slot = team_slot_of(0);
    if (slot < 0 || status < 0 || status > TEAM_STATUS_DIED) return 0;
    game.team_charid[slot] = status == TEAM_STATUS_RECRUITED ? charid : 0;
    chara->team_status = static_cast<uint8_t>(status);
    return 1;
}

int game_chara_to_party(int charid, int value) {
    CHARACTER *chara = chara_get(charid);
    CHECK_OR_RETURN(chara = chara_get(charid), 0);
    chara->party = value;
    return 1;
}

// Returns -1 for an unknown character, 0 for one outside the team and 1 when set. Character 0 is
// refused by name because team_slot_of(0) would match an empty slot.
int game_set_group_chara_location(int charid, int location) {
    CHARACTER *chara = chara_get(charid);
    CHECK_OR_RETURN(chara, -1);
    if (team_slot_of(charid) < 0 || charid == 0) return 0;
    chara->location = static_cast<uint8_t>(location);
    return 1;
}

// Returns the leader's id from before the call, whether or not the recruiting worked, so the
// result does not report success. The first recruit of a leaderless team becomes its leader.
int game_chara_recruit(int charid, int location) {
    int before = game.leader_charid;
    CHARACTER *chara = chara_get(charid);
    CHECK_OR_RETURN(chara, before);
    if (!game_chara_set_team_status(charid, TEAM_STATUS_RECRUITED)) return before;
    chara->location = static_cast<uint8_t>(location);
    chara->party = 1;
    if (game.leader_charid == 0) game.leader_charid = charid;
    return before;
}

int game_chara_decruit(int charid, int status) {
    if (!game_chara_set_team_status(charid, status)) return 0;
    chara_get(charid)->party = 0;
    // The slot is already empty by now, so the search cannot pick the one leaving; with nobody
    // left the leader becomes 0.
    if (game.leader_charid == charid) game.leader_charid = game_get_first_valid_team_member();
    if (game.menu_selected_charid == charid) game.menu_selected_charid = game_get_first_valid_team_member();
    return 1;
}

// Removing a member empties its slot without shifting the others, so the walk can go on safely
// past it.
static void team_remove_dead() {
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot) {
        int charid = team_slot_char(slot);
        CHARACTER *c = charid ? chara_get(charid) : nullptr;
        if (c && c->health <= 0) game_chara_decruit(charid, TEAM_STATUS_DIED);
    }
}

static int game_is_human_in_team(const THING *t) {
    if (!thing_is_active(t)) return 0;
    const CHARACTER *c = thing_chara(t);
    return c && c->team_status == TEAM_STATUS_RECRUITED;
}

// Tells whether a living party member is too far from the leader to come along. A different map, a
// different vehicle or being grappled counts as absent at any distance. The leader, outsiders, the
// dead and those not in the party are never absent, nor is anyone when there is no leader.
int game_is_human_absent_ex(const THING *t, const THING *leader, int tiles) {
    if (!leader || t == leader || !game_is_human_in_team(t)) return 0;
    const CHARACTER *c = thing_chara(t);
    if (c->health <= 0 || c->party == 0) return 0;
    if (t->inside_id != leader->inside_id || t->mapid != leader->mapid || human_is_grappled(t)) return 1;
    float dx = t->pos.x - leader->pos.x, dy = t->pos.y - leader->pos.y;
    float reach = static_cast<float>(tiles) * TILE_PX;
    // Compared as squares to spare the root. For 5 tiles the reach is 80 pixels: dx 48 and dy 64
    // give 6400, which is not greater, so exactly at the limit still counts as present.
    return dx * dx + dy * dy > reach * reach;
}

int game_is_human_absent(const THING *t, const THING *leader) {
    return game_is_human_absent_ex(t, leader, GAME_ABSENT_TILES);
}

// When given, last receives the absentee with the highest id, and is not touched if there is none.
int game_leader_count_party_absentees(const THING *leader, THING **last) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || !game_is_human_absent(t, leader)) continue;
        ++n;
        if (last) *last = t;
    }
    return n;
}

// Decides what becomes of one member when the mission ends. The first match wins: temporary
// members leave as familiar even if dead, then the dead are removed, then the absent go missing
// unless all is set, and the rest travel on.
static void char_thing_to_road_ex(THING *t, THING *leader, int all) {
    CHARACTER *c = thing_chara(t);
    if (!c || c->team_status != TEAM_STATUS_RECRUITED || c->location != LOCATION_MISSION || !c->party) return;
    if (c->temp) {
        game_chara_decruit(t->charid, TEAM_STATUS_FAMILIAR);
        return;
    }
    if (c->health <= 0) {
        game_chara_decruit(t->charid, TEAM_STATUS_DIED);
        return;
    }
    // The map's things do not go along, so the character lets go of its thing even if it turns out
    // to be missing.
    c->cur_thingid = 0;
    if (!all && game_is_human_absent_ex(t, leader, GAME_ABSENT_TILES)) {
        // Only the status is set, which empties the team slot; the party flag stays, unlike after
        // game_chara_decruit.
        game_chara_set_team_status(t->charid, TEAM_STATUS_MISSING);
        return;
    }
    chara_move_loot_to_trunk(c);
    c->location = LOCATION_ROAD;
    // Remembers by player slot who was being played; transfer cleared this table just before.
    for (int slot = 0; slot < 4; ++slot)
        if (game.players[slot] == t) game.buddy_charid[slot] = t->charid;
}

static void char_thing_to_road(THING *t, THING *leader) { char_thing_to_road_ex(t, leader, 0); }
static void char_all_thing_to_road(THING *t, THING *leader) { char_thing_to_road_ex(t, leader, 1); }

namespace {
int to_road(THING *t, void *leader) {
    char_thing_to_road(t, static_cast<THING *>(leader));
    return 0;
}
int all_to_road(THING *t, void *leader) {
    char_all_thing_to_road(t, static_cast<THING *>(leader));
    return 0;
}
void transfer(int (*fn)(THING *, void *)) {
    std::memset(game.buddy_charid, 0, sizeof game.buddy_charid);
    foreach_active_thing(fn, player_get());
    // Catches dead members that the walk over active things did not reach.
    team_remove_dead();
}
}  // namespace

static void game_transfer_chars_to_road() { transfer(to_road); }
static void game_transfer_all_chars_to_road() { transfer(all_to_road); }

void game_set_vehicle(THING *t) {
    vehicle = t;
    // Assigned rather than added, so any other tile flags the thing had are dropped.
    if (t) t->tileflags = TILEFLAG_NO_EDGE_LIMIT;
}

THING *game_vehicle() { return vehicle; }

void game_vehicle_drivein() {
    if (!vehicle) return;
    // The target lies a whole screen width beyond the right edge: a map 640 wide with scaled_w at
    // 400 gives x = 1040.
    vehicle_drive_to(vehicle, static_cast<float>(map_pixels_w() + scaled_w), static_cast<float>(map_pixels_h() - 48));
}

void game_vehicle_driveout() {
    if (!vehicle) return;
    // A height target within 16 pixels is kept; otherwise the car leaves at 8 pixels above where
    // it is, rather than veering off to an old target.
    if (std::fabs(vehicle->destpos.y - vehicle->pos.y) > 16) vehicle->destpos.y = vehicle->pos.y - 8;
    int lane = scaled_w > 400 ? scaled_w : 400;
    vehicle_drive_to(vehicle, static_cast<float>(map_pixels_w() + lane), vehicle->destpos.y);
}

// --- commands

int32_t game_poll_touchscreen_cmds(VEC2 *out) {
    // Touch counts only while it is switched on and no controller is connected; out is then left
    // untouched.
    if (!session.touch_controls || main_mfi_controllers_connected()) return 0;
    STICK *s = &touch_stick;
    // Read from the settings on each poll, so a change takes effect at once.
    s->dead_zone = static_cast<float>(settings[16]);
    s->radius = static_cast<float>(settings[17]);
    s->mode = settings[17] >= 99 ? STICK_MODE_FREE : STICK_MODE_FLOATING;
    stick_update(s, 16);
    VEC2 v = stick_scaled_vector(s);
    if (out) *out = v;
    return controls_dir_to_cmd(v.x, v.y) | touch_cmd;
}

int32_t game_poll_all_cmds(int player, int arg, VEC2 *out) {
    int32_t cmds = controls_poll_all_cmds(player, arg, out);
    if (player == 0) {
        VEC2 touch{0, 0};
        cmds |= game_poll_touchscreen_cmds(&touch);
        // An idle touch stick does not overwrite the direction that the other controls gave.
        if ((touch.x != 0 || touch.y != 0) && out) *out = touch;
    }
    return cmds;
}

// --- zombies in rooms

void game_alert_room_ex(int mapid, float x, float y, float strength, int flag) {
    // map_select refuses such an id and answers 0, which is no "before" to go back to.
    if (mapid < 0 || mapid >= MAP_COUNT) return;
    // Zombies are brought back on the selected map, so the room's map is chosen here and the old
    // one restored on both ways out.
    int before = map_select(mapid);
    ROOM *room = mapgen_room(mapid);
    if (!room) {
        map_select(before);
        return;
    }
    room->alert_x = x;
    room->alert_y = y;
    room->alert_strength = strength;
    room->alert_flag = static_cast<uint8_t>(flag);
    if (!game_debug_nozomb) {
        // A little more than the screen, in tiles: scaled_w 400 gives 416 / 16 + 1 = 27 columns,
        // which with bx at 20 run from 7 to 33.
        int cols = (scaled_w + 16) / 16 + 1, rows = (scaled_h + 16) / 16 + 1;
        int bx = sat_i32(x / 16), by = sat_i32(y / 16);
        const double left = bx - cols / 2.0 + 0.5;
        // The columns are the same for every row: worked out once (a wider view works out the rest per tile).
        constexpr int KEPT = 256;
        int32_t col_tx[KEPT];
        const int kept = std::min(cols, KEPT);
        for (int c = 0; c < kept; ++c) col_tx[c] = sat_i32(left + c);
        // The columns rise with c: those on the map are one stretch. Where they are
        // whole tiles one after another (a view not cut at the left edge), a row is
        // read as a run of tiles.
        const auto run_w = static_cast<unsigned>(curmap->tiles_w);
        // As unsigned, a negative column becomes a huge number, so one comparison rejects both
        // sides of the map.
        int c0 = 0;
        while (c0 < kept && static_cast<unsigned>(col_tx[c0]) >= run_w) ++c0;
        int c1 = c0;
        while (c1 < kept && static_cast<unsigned>(col_tx[c1]) < run_w && (c1 == c0 || col_tx[c1] == col_tx[c1 - 1] + 1)) ++c1;
        // If the stretch stops at a repeated column while still on the map, or the view is wider
        // than the table, this is false and the tiles are taken one by one.
        const bool run = kept == cols && (c1 == kept || static_cast<unsigned>(col_tx[c1]) >= run_w);
        for (int r = 0; r < rows; ++r) {
            const int ty = sat_i32(by - rows / 2.0 + r + 0.5);
            // Read again for each row; the fast path below is used only while the width is the one
            // the columns were checked against.
            const MAP *m = curmap;
            if (static_cast<unsigned>(ty) >= static_cast<unsigned>(m->tiles_h)) continue;
            const auto w = static_cast<unsigned>(m->tiles_w);
            const TILE *row = m->tiles + static_cast<size_t>(ty) * w;  // a new zombie never moves the tiles
            if (run && w == run_w) {
                for (int tx = c0 < c1 ? col_tx[c0] : 0, end = c0 < c1 ? col_tx[c1 - 1] + 1 : 0; tx < end; ++tx)
                    if (row[tx].pickle.hitpoints != 0) zombie_tile_try_unpickle(tx, ty, game.mission.zombie_activity_time);
                continue;
            }
            for (int c = 0; c < cols; ++c) {
                const int tx = c < kept ? col_tx[c] : sat_i32(left + c);
                // Only a tile holding a zombie with hitpoints can give one back.
                if (static_cast<unsigned>(tx) < w && row[tx].pickle.hitpoints != 0)
                    zombie_tile_try_unpickle(tx, ty, game.mission.zombie_activity_time);
            }
        }
    }
    // The room is marked active and its zombies alerted even when game_debug_nozomb kept stored
    // ones from coming back.
    room->active = 1;
    zombie_pos_alert_here(room);
    map_select(before);
}

void game_alert_room(int mapid, float x, float y, float strength) { game_alert_room_ex(mapid, x, y, strength, 0); }

// The room a link tile leads to, or -1 if it is no link or its destx is 0.
int game_link_get_roomid(const TILE *tile) {
    if (!tile || (tile->id != TILE_LINK && tile->id != TILE_LINK_DOOR) || tile->destx == 0) return -1;
    return tile->roomid;
}

// Walks each existing map by selecting it in turn, then goes back to the one selected before.
void game_clear_all_pickles() {
    int before = map_selected();
    for (int id = 0; id < game.map_count && id < 255; ++id) {
        if (!map_exists(id)) continue;
        map_select(id);
        int w = map_tiles_w(), h = map_tiles_h();
        for (int ty = 0; ty < h; ++ty)
            for (int tx = 0; tx < w; ++tx) tile_clear_pickle(map_tile(tx, ty));
    }
    map_select(before);
}

// Makes up to count zombies at random spots around a point and returns how many it made. That can
// be fewer: it gives up after 1000 tries or when no zombie can be created.
int game_pos_zombify(float x, float y, int count, int radius) {
    if (game_debug_nozomb) return 0;
    float r = static_cast<float>(radius) * 16;
    // On a map too small for the margin the spread stays at 1 rather than turning the clamp around.
    auto spread = [r](int pixels) {
        // The spread stops one tile short of half the map: 640 pixels allow 304 at most, so a
        // radius of 5 keeps its 80 and a radius of 30 is cut to 304.
        float hi = static_cast<float>(pixels / 2 - 16);
        if (hi < 1) hi = 1;
        return r < 1 ? 1.0f : (r > hi ? hi : r);
    };
    float sx = spread(map_pixels_w()), sy = spread(map_pixels_h());
    int made = 0;
    for (int attempt = 0; attempt < 1000 && count > 0; ++attempt) {
        float px = x + frnd(-1, 1) * sx, py = y + frnd(-1, 1) * sy;
        if (!is_spawn_tile_ok(sat_i32(px / 16), sat_i32(py / 16))) continue;
        THING *z = zombie_new(px, py);
        if (!z) break;
        zombie_set_state(z, rnd(1, 3));
        z->fade = 15;
        --count;
        ++made;
    }
    return made;
}

// Each tile of the selected map gets its own draw, so 0.5 tries about half of them.
void game_room_zombify_chance(float chance) {
    int w = map_tiles_w(), h = map_tiles_h();
    for (int ty = 0; ty < h; ++ty)
        for (int tx = 0; tx < w; ++tx)
            if (chance > frnd(0, 1)) zombie_picklespawn_at_tilepos(tx, ty);
}

// --- the seeded generator

int game_mrand() { return mrand_ex(&game.gameseed); }
// Like game_mrand, these advance game.gameseed, so draws from the general generator elsewhere do
// not disturb their sequence.
float game_frnd(float lo, float hi) { return frnd_ex(&game.gameseed, lo, hi); }
int game_rnd(int lo, int hi) { return rnd_ex(&game.gameseed, lo, hi); }
int game_onein(int n) { return onein_ex(&game.gameseed, n); }
int game_rnd5050() { return rnd5050_ex(&game.gameseed); }
float game_rndsign() { return rndsign_ex(&game.gameseed); }

// --- small operations

const char *game_textpad_add(const char *text) {
    if (!text) text = "";
    size_t need = std::strlen(text) + 1;
    // A text longer than the pad is cut to fit it.
    if (need > sizeof textpad) need = sizeof textpad;
    // A text is kept in one piece: with 10 bytes left, one of 12 letters needs 13 and goes to the
    // front instead.
    size_t left = static_cast<size_t>(textpad + sizeof textpad - textptr);
    if (left < need) textptr = textpad;
    char *copy = textptr;
    std::memcpy(copy, text, need - 1);
    // Written separately because a cut text has no terminator of its own within the copied bytes.
    copy[need - 1] = 0;
    textptr = copy + need;
    if (textptr >= textpad + sizeof textpad) textptr = textpad;
    return copy;
}

// The counterpart of game_textpad_at, which turns the offset back into the text; -1 stands for
// null or a text outside the pad, and reads back as an empty one.
int32_t game_textpad_offset(const char *text) {
    if (!text || text < textpad || text >= textpad + sizeof textpad) return -1;
    return static_cast<int32_t>(text - textpad);
}

const char *game_textpad_at(int32_t offset) {
    if (offset < 0 || offset >= GAME_TEXTPAD_SIZE) return "";
    // The pad's last byte is always a terminator, so a text read here ends inside it.
    return textpad + offset;
}

void game_colour_swap(BUTTON *b) {
    if (!b) return;
    // The copy keeps the old values while they are overwritten. The channels move round by one:
    // 10, 20, 30 becomes 30, 10, 20, and three calls bring the first colour back.
    BUTTON_RGBA c = b->bg;
    b->bg.r = c.b;
    b->bg.b = c.g;
    b->bg.g = c.r;
}

void game_set_global_echo(int enabled, float delay, float decay) { main_set_global_echo(enabled, delay, decay); }
