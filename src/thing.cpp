/*
 * Keeps the fixed table of things, hands out and takes back its slots, and carries events to
 * action functions and script handlers. game_things_init must run first, since it clears the table
 * and fills in the action for each type. thing_new then claims a slot, sets defaults and sends
 * NEW, while thing_free sends FREE before it lets the slot go. Script calls usually pass through
 * run_handle, which does nothing while a script is running and trims what a handler leaves on the
 * stack. The rest covers sparks, particle updates, floating reports, and things riding inside
 * items.
 */
#include "src/items.h"
#include "src/thing.h"

#include <cstdint>
#include <cstring>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/util.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/forth_global_fields.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/mapgen.h"
#include "src/humans.h"
#include "src/console.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/thing_move.h"
#include "src/scripting_things.h"
#include "src/weapons.h"
#include "src/zombies.h"

// Used before its definition below.
static void thing_particle_hooks_register();

// A thing's id is its index here. Slot 0 is never handed out, so 0 can mean no thing.
THING things[THING_SLOTS];
THING_INFO thing_info_[THING_TYPES];
// The newest thing and its id; both are cleared when thing_new finds no free slot.
THING *last_thing = nullptr;
int32_t last_thingid = 0;

namespace {

int32_t latest = 0;  // next search starts here; not reduced modulo 600
THING dummy;
constexpr uint32_t FX_SEED = 0x9E3779B9u;
uint32_t fx_seed = FX_SEED;  // cosmetic randomness of the particle hooks, kept off the game's generator

int leader_index() {
    // The cast turns a negative id into a large number, so one comparison catches both ends and -1
    // falls back to player 0.
    uint32_t n = static_cast<uint32_t>(game.leader_playerid);
    return n < 4 ? static_cast<int>(n) : 0;
}

// Runs a script handle with values pushed by push(sys), then cuts the data
// stack back to where it was, whatever the handler left or ate. Nothing runs
// inside a running script (the values would be cut before a nested word ran)
// or when the stack has no room for them. Answers 1 when a script was running.
template <class Push> int run_handle(uint32_t handle, int32_t values, Push push) {
    // values must be the number of cells that push leaves, since the room is checked before it
    // runs. The answer is 0 both when the handler ran and when it was missing or had no room.
    fs_system *sys = script_get_sys();
    if (fs_is_running(sys)) return 1;
    if (!handle || fs_space(sys) < values) return 0;
    int32_t depth = fs_depth(sys);
    push(sys);
    script_do_handle(handle);
    // Measured from before the push, so unused arguments are cut as well. From depth 5, with two
    // pushed and one cell left behind, the depth is 6 and one is removed. Nothing is added if the
    // handler took more.
    int32_t above = fs_depth(sys) - depth;
    if (above > 0) fs_remove(sys, above);
    return 0;
}

// Every THING value takes the one road onto the stack.
void push_thing(fs_system *, THING *t) { script_thing_push(t); }

// Projectiles have no default handler of their own and share the items'.
uint32_t default_events(const THING *t) {
    switch (t->typeid_) {
    case THING_HUMAN: return static_cast<uint32_t>(session.human_default_events);
    case THING_ZOMBIE: return static_cast<uint32_t>(session.zombie_default_events);
    default: return static_cast<uint32_t>(session.item_default_events);
    }
}

}  // namespace

// ---------------------------------------------------------------- table

void game_things_init() {
    std::memset(static_cast<void *>(things), 0, sizeof things);
    thing_walk_touch_all();
    last_thingid = 0;
    last_thing = nullptr;
    latest = 0;
    fx_seed = FX_SEED;
    // Type 0 has no action, and thing_action_ex answers 0 for it without looking here.
    thing_info_[0] = THING_INFO{};
    thing_info_[THING_HUMAN] = {"THING_HUMAN", human_action};
    thing_info_[THING_ZOMBIE] = {"THING_ZOMBIE", zombie_action};
    thing_info_[THING_ITEM] = {"THING_ITEM", item_action};
    thing_info_[THING_PROJECTILE] = {"THING_PROJECTILE", weapon_projectile_action};
    thing_particle_hooks_register();
}

void thing_type_set_action(int32_t type, THING_ACTION_FN fn) {
    CHECK_OR_RETURN(type >= THING_HUMAN && type <= THING_PROJECTILE);
    thing_info_[type].action = fn;
}

int32_t thing_latest() { return latest; }

THING *thing_new(int32_t type) {
    // Cleared before the search, so a failed call does not leave the previous thing looking like
    // the new one.
    last_thingid = 0;
    last_thing = nullptr;
    // The leader's slot is never handed out, even while it is free.
    const THING *leader = game.players[leader_index()];
    THING *t = nullptr;
    for (int32_t i = latest; i <= latest + THING_ID_MAX; ++i) {  // all 600 slots, the one before latest last
        uint32_t slot = static_cast<uint32_t>(i) % THING_SEARCH;
        // Slot 0 is skipped because id 0 means no thing.
        if (slot == 0 || &things[slot] == leader || things[slot].id != 0) continue;
        t = &things[slot];
        break;
    }
    if (!t) return nullptr;
    const uint16_t id = static_cast<uint16_t>(t - things);
    // Wipes everything the former holder left, including links, handlers and timers. Defaults must
    // therefore be set after it.
    std::memset(static_cast<void *>(t), 0, sizeof *t);
    t->id = id;
    t->typeid_ = static_cast<uint8_t>(type);
    t->rad.x = 6.0f;
    t->rad.z = 16.0f;
    t->mass = 1.0f;
    t->friction = 0.9f;
    t->bounce_friction = 0.225f;
    t->gravity = 0.15f;
    t->clr = {1.0f, 1.0f, 1.0f, 1.0f};
    t->scale = {1.0f, 1.0f};
    t->hitpoints = 1;
    t->flammability = 0;
    t->spreadability = 100;
    t->thingseed = static_cast<int16_t>(static_cast<uint16_t>(mrand()));
    // The thing belongs to whichever map is selected now, so a caller making it elsewhere must
    // select that map first.
    t->mapid = static_cast<uint8_t>(map_selected());
    t->lastmapid = THING_NOWHERE;
    last_thing = t;
    last_thingid = id;
    // Searching onward from here means a freed slot is not reused at once, which gives stale ids
    // longer before they name something else. After slot 599 this is 600, which wraps to slot 0,
    // is skipped, and the search goes on at 1.
    latest = id + 1;
    thing_walk_record_only(t);  // its maker places it after this
    // The handler field was just zeroed, so NEW goes to the type's default handler. It sees only
    // the defaults above: the maker has not yet set a subtype or position.
    game_thing_script_event_ex2(t, nullptr, THING_EVENT_NEW, 0, 1);
    return t;
}

void thing_free(THING *t) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "self");
        return;
    }
    // A free slot (or a record outside the table) is not freed again: its
    // FREE event and action would run a second time.
    if (!thing_is_active(t)) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing_is_active(self)");
        return;
    }
    // Kept because the tile test at the end needs the id after the record's own has been cleared.
    const uint16_t id = t->id;
    // Script first, then the type's action, both while the id is still set, so either can look the
    // thing up.
    game_thing_script_event_ex2(t, nullptr, THING_EVENT_FREE, 0, 1);
    thing_action_ex(t, THING_ACTION_FREE, 0);
    t->id = 0;
    thing_walk_touch(t);
    // Unties both ends of a carry, so neither partner keeps an id that may soon belong to another
    // thing. An id naming no thing gives the dummy, which absorbs the write.
    thing_get_safe(t->carrierid)->carryid = 0;
    thing_get_safe(t->carryid)->carrierid = 0;
    // Its occupancy of the tile under .oldpos, on its own map, and only its own.
    if (t->mapid <= 254) {
        // map_select answers the map that was selected, and it is put back afterwards so the
        // caller's selection holds.
        int before = map_select(t->mapid);
        TILE *tile = map_coord_tile(t->oldpos.x, t->oldpos.y);
        if (tile && tile->occupant == id) tile->occupant = 0;
        map_select(before);
    }
}

// ---------------------------------------------------------------- lookups

THING *thing_get_valid(int32_t id) { return thing_get(id); }

// One shared record, wiped on every call. Writes to it are lost, and two failed lookups give the
// same pointer, so do not keep it across another lookup.
THING *thing_dummy() {
    std::memset(static_cast<void *>(&dummy), 0, sizeof dummy);
    dummy.mapid = THING_NOWHERE;
    return &dummy;
}

THING *thing_get_safe(int32_t id) {
    THING *t = thing_get(id);
    return t ? t : thing_dummy();
}

int32_t thing_id(const THING *t) {
    // The pointer's place in the table, never its .id: screens draw scratch
    // records that carry ids outside the table.
    uintptr_t at = reinterpret_cast<uintptr_t>(t), base = reinterpret_cast<uintptr_t>(&things[0]);
    if (!t || at < base) return 0;
    // Worked out on integers, because ordering pointers into different objects has no specified
    // result. The offset must be a whole number of records: three records in gives id 3, while a
    // pointer into the middle of a record gives 0.
    uintptr_t bytes = at - base;
    if (bytes % sizeof(THING) != 0) return 0;
    uintptr_t slot = bytes / sizeof(THING);
    return slot >= 1 && slot <= THING_ID_MAX ? static_cast<int32_t>(slot) : 0;
}

// The place in the table is tested first, so a null or foreign pointer is never read.
int thing_is_active(const THING *t) { return thing_id(t) != 0 && t->id != 0; }
int thing_is_here(const THING *a, const THING *b) { return a && b && a->mapid == b->mapid; }

THING *player_get() { return game.players[leader_index()]; }
THING *leader_get() { return player_get(); }
void leader_set_playerid(int32_t n) { game.leader_playerid = n; }

// ---------------------------------------------------------------- dispatch

int32_t thing_action_ex(THING *t, int32_t code, int32_t arg) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, nullptr);
        return 0;
    }
    // A type number from outside the table would index past thing_info_, so it is treated as
    // having no action.
    if (t->typeid_ == THING_NONE || t->typeid_ >= THING_TYPES) return 0;
    THING_ACTION_FN fn = thing_info_[t->typeid_].action;
    return fn ? fn(t, code, arg) : 0;
}

int32_t thing_action(THING *t, int32_t code) { return thing_action_ex(t, code, 0); }

// ---------------------------------------------------------------- script hooks

int game_thing_script_event_ex2(THING *t, THING *other, int32_t event, int use_default, int chara_too) {
    if (!t) return 0;
    if (fs_is_running(script_get_sys())) return 1;  // never delivered into a running script; lost
    uint32_t handler = t->events;
    // The thing's own handler replaces the default rather than adding to it.
    if (!handler && use_default) handler = default_events(t);
    // Nobody to tell: the interaction ids below would only be put back.
    if (!handler && !(chara_too && t->charid != 0)) return 0;
    // Both interaction ids are set only for the duration of the handlers, so that a script can ask
    // who the other party is.
    const uint16_t own_saved = t->interact_id;
    uint16_t other_saved = 0;
    t->interact_id = 0;
    if (other) {
        other_saved = other->interact_id;
        t->interact_id = other->id;
        other->interact_id = t->id;
    }
    run_handle(handler, 2, [&](fs_system *sys) {
        push_thing(sys, t);
        fs_push_int(sys, event);
    });
    // Runs after the thing's handler, and also when there was none, with the interaction ids still
    // in place.
    if (chara_too && t->charid != 0) game_thing_chara_script_event(chara_get_safe(t->charid), event);
    // The order matters when other is t itself: other_saved was read after the id had been zeroed,
    // so t's own value must be written last to survive.
    if (other) other->interact_id = other_saved;
    t->interact_id = own_saved;
    return 0;
}

int game_thing_script_event_ex(THING *t, THING *other, int32_t event, int use_default) {
    return game_thing_script_event_ex2(t, other, event, use_default, 1);
}

int game_thing_script_event(THING *t, THING *other, int32_t event) {
    return game_thing_script_event_ex2(t, other, event, 0, 1);
}

void game_thing_chara_script_event(CHARACTER *c, int32_t event) {
    if (!c) return;
    fs_system *sys = script_get_sys();
    // More room is asked for than the one value pushed here, since chara_main_script_event runs on
    // top of it.
    if (fs_is_running(sys) || fs_space(sys) < 3) return;
    int32_t depth = fs_depth(sys);
    // Pushed first, so the event lies beneath whatever the character's call adds. The depth is
    // trimmed afterwards as in run_handle.
    fs_push_int(sys, event);
    chara_main_script_event(c, MAIN_EVENT_MISSION_CHARACTER_THING_EVENT);
    int32_t above = fs_depth(sys) - depth;
    if (above > 0) fs_remove(sys, above);
}

void game_thing_main_script_event(THING *t, int32_t event) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "thing");
        return;
    }
    run_handle(session.main_event_handle, 2, [&](fs_system *sys) {
        push_thing(sys, t);
        fs_push_int(sys, event);
    });
}

void game_wielded_weapon_script_event(THING *t, int32_t event) {
    if (!t) return;
    const WEAPON_INFO *w = human_weapon_info(t);
    if (!w || !w->wielder_handler) return;
    // The handler belongs to the weapon, but the thing it receives is the one wielding it.
    run_handle(w->wielder_handler, 2, [&](fs_system *sys) {
        push_thing(sys, t);
        fs_push_int(sys, event);
    });
}

void game_thing_cyoa(THING *t, THING *interactor) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "interactee");
        return;
    }
    if (!t->cyoa) return;
    // Unlike in the event calls, these ids are not put back. They stay after the script, and are
    // set even when run_handle declines because another script is running.
    t->interact_id = interactor ? interactor->id : 0;
    if (interactor) interactor->interact_id = t->id;
    run_handle(t->cyoa, 1, [&](fs_system *sys) { push_thing(sys, t); });
}

void game_thing_action(THING *t, THING *interactor) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "interactee");
        return;
    }
    if (!t->action) return;
    t->interact_id = interactor ? interactor->id : 0;
    if (interactor) interactor->interact_id = t->id;
    run_handle(t->action, 2, [&](fs_system *sys) {
        // The interactor lies beneath and the thing acted on is on top. A null interactor is
        // pushed too, so the handler finds two values either way.
        push_thing(sys, interactor);
        push_thing(sys, t);
    });
}

void game_tile_cyoa(int32_t tx, int32_t ty) {
    TILE *tile = map_tile(tx, ty);
    if (!tile) return;
    run_handle(tile->tile_cyoa, 2, [&](fs_system *sys) {
        fs_push_int(sys, tx);
        fs_push_int(sys, ty);
    });
}

void game_tile_event(int32_t tx, int32_t ty, THING *t, int32_t code) {
    TILE *tile = map_tile(tx, ty);
    if (!tile) return;
    run_handle(tile->tile_events, 4, [&](fs_system *sys) {
        push_thing(sys, t);
        fs_push_int(sys, code);
        fs_push_int(sys, tx);
        fs_push_int(sys, ty);
    });
}

void game_map_script_event(int32_t mapid, int32_t event) {
    // Tested before the map is selected, so a refused event leaves the selection alone.
    if (fs_is_running(script_get_sys()) || mapid < 0 || mapid > 254) return;
    ROOM *room = mapgen_room(mapid);
    if (!room || !room->events) return;
    // The room's map is selected while its handler runs, so map words in the script act on that
    // room; the caller's map returns afterwards.
    int before = map_select(mapid);
    run_handle(room->events, 1, [&](fs_system *sys) { fs_push_int(sys, event); });
    map_select(before);
}

void game_location_script_event(int32_t locationid, int32_t event) {
    if (fs_is_running(script_get_sys())) return;
    LOCATION *location = mapgen_location(locationid);
    if (!location || !location->events) return;
    run_handle(location->events, 1, [&](fs_system *sys) { fs_push_int(sys, event); });
}

// ---------------------------------------------------------------- small services

void thing_spit_spark(THING *s) {
    // A spark cannot spit sparks, which stops one from setting off an endless chain.
    if (!s || (s->typeid_ == THING_ITEM && s->subtypeid == ITEM_SPARK)) return;
    THING *t = thing_new(THING_ITEM);
    if (!t) return;
    t->subtypeid = ITEM_SPARK;
    t->pos = s->pos;
    // Draws in a fixed order, so a seeded mission replays.
    if (s->rad.y == 0.0f) {
        float angle = frnd(0.0f, 360.0f);
        float length = frnd(0.0f, s->rad.x);
        VEC2 v = calc_angle_xy(angle, length);
        t->pos.x += v.x;
        t->pos.y += v.y;
    } else {
        t->pos.x += frnd(-1.0f, 1.0f) * s->rad.x;
        t->pos.y += frnd(-1.0f, 1.0f) * s->rad.y;
    }
    t->no_hit = 1;
    t->nocollide = 1;
    t->nopush = 1;
    t->lob_mode = 1;
    t->hitpoints = 1;
    t->invincible_counter = 15;
    t->no_lighting = 1;
    t->noshadow = 1;
    t->spriteid = static_cast<int16_t>(particles_base_id + 15);
    // Negative z is upward, so each spark starts by rising.
    t->vel.z = frnd(-1.0f, -4.0f);
    float angle = frnd(0.0f, 360.0f);
    float speed = frnd(0.5f, 1.5f);
    VEC2 v = calc_angle_xy(angle, speed);
    t->vel.x = v.x;
    t->vel.y = v.y;
    t->clr.r = 1.0f;
    // Green ranges from 0.1 to 0.6 under full red, so sparks vary from red to orange.
    t->clr.g = frnd(0.0f, 1.0f) * 0.5f + 0.1f;
    t->clr.b = 0.01f;
    t->mass = 0.1f;
    t->rad.x = 4.0f;
}

void thing_print_to_console(fs_system *sys, THING *t) {
    const char *n = forth_usertype_name(sys, FORTH_USERTYPE + FORTH_USERTYPE_THING);
    if (!t) {
        fs_host_printf(sys, "<%sNULL> ", n);
        return;
    }
    int32_t id = thing_id(t);
    switch (t->typeid_) {
    case THING_ITEM: fs_host_printf(sys, "<%s#%d.item:%s> ", n, id, item_name(t)); break;
    case THING_HUMAN: {
        const CHARACTER *c = chara_get_safe(t->charid);
        // The name may fill its field without a terminator, so the length is measured within the
        // field and passed as the precision.
        fs_host_printf(sys, "<%s#%d.human:'%.*s'> ", n, id, static_cast<int>(strnlen(c->name, sizeof c->name)),
                       c->name);
        break;
    }
    case THING_ZOMBIE: fs_host_printf(sys, "<%s#%d.zombie> ", n, id); break;
    case THING_PROJECTILE: fs_host_printf(sys, "<%s#%d.projectile> ", n, id); break;
    default: fs_host_printf(sys, "<%s#%d.unknown[%x]> ", n, id, static_cast<unsigned>(t->typeid_)); break;
    }
}

void thing_print_user(fs_system *sys, int32_t, void *record) {
    thing_print_to_console(sys, static_cast<THING *>(record));
}

void thing_jump_to_human_room(THING *t, THING *human) {
    if (!t || !human || t->mapid == human->mapid) return;
    // An arrival position of 0, 0 counts as not recorded, and the thing stays where it is.
    if (human->arrival_pos.x == 0.0f && human->arrival_pos.y == 0.0f) return;
    thing_switch_to_map_pos(t, human->mapid, sat_i32(human->arrival_pos.x), sat_i32(human->arrival_pos.y));
    // The switch may leave the thing on no map, and then there is no tile to read.
    if (t->mapid > 254) return;
    int before = map_select(t->mapid);
    // Face away from the door tile's edge, into the room.
    static constexpr float dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    if (TILE *tile = map_coord_tile(t->pos.x, t->pos.y)) {
        // The mask keeps the edge within the four directions. Edge 1 points to +x, so the thing is
        // turned toward (-10, 0).
        const float *d = dirs[tile->edge & 3];
        t->move_angle = calc_angle_to_point(-10.0f * d[0], -10.0f * d[1]);
    }
    map_select(before);
}

void game_vehicle_setup_default_motor() {
    GAME_VEHICLE_MOTOR &m = game.vehicle.motor;
    m.freq1 = 115.0f;
    m.freq2 = 230.0f / 3.0f;
    m.filt_low = 150.0f;
    m.filt_high = 250.0f;
    m.duty1 = 0.0f;
    m.duty2 = 0.95f;
    m.q = 0.9f;
}

PARTICLE *thing_report_particle(THING *t) {
    if (!t || t->report_particle <= 0 || t->report_particle > PARTICLE_MAX) return nullptr;
    PARTICLE *p = particle_get(t->report_particle - 1);
    // A slot freed and taken by another particle is not this thing's report.
    if (!particle_is_active(p) || p->start_tick != t->report_tick) return nullptr;
    return p;
}

void thing_set_report_particle(THING *t, PARTICLE *p) {
    if (!t) return;
    int32_t slot = particle_is_active(p) ? particle_id(p) : -1;
    // Stored as slot + 1 so that 0, the value in a cleared thing, means no report: particle slot 0
    // is kept as 1. The start tick is kept with it so thing_report_particle can recognise a reused
    // slot.
    t->report_particle = slot >= 0 ? slot + 1 : 0;
    t->report_tick = slot >= 0 ? p->start_tick : 0;
}

// ---------------------------------------------------------------- particle hooks

int32_t smoke_particle_update(PARTICLE *p) {
    p->pos_z += p->vel_z;
    particle_default_update(p);
    // With a target, the particle's own motion is overwritten and it sits on the thing.
    if (p->target_id != 0) {
        const THING *t = thing_get_safe(p->target_id);
        p->pos_x = t->pos.x;
        p->pos_y = t->pos.y;
        p->pos_z = t->pos.z;
    }
    return 0;
}

int32_t water_particle_update(PARTICLE *p) {
    // The next step is tested along x and y separately, and running into something solid on either
    // axis ends the drop.
    if (is_pos_solid_for(p->pos_x + p->vel_x, p->pos_y, nullptr) ||
        is_pos_solid_for(p->pos_x, p->pos_y + p->vel_y, nullptr))
        p->ticks = 0;
    particle_default_update(p);
    // Gravity: z grows downward and the ground is 0, so a drop in the air has a negative z and
    // ends on reaching 0.
    p->vel_z += 0.15f;
    p->pos_z += p->vel_z;
    if (p->pos_z >= 0.0f) p->ticks = 0;
    return 0;
}

int32_t game_shatter_particle_update(PARTICLE *p) {
    if (is_pos_solid_for(p->pos_x, p->pos_y, nullptr)) {
        // A piece already inside something solid keeps its speed. Bounce tests here would turn it
        // back and slow it on every tick that its next step stayed solid. Layer 2 also keeps it
        // from getting the fresh lifetime of a first landing.
        p->layer = 2;
    } else {
        if (is_pos_solid_for(p->pos_x + p->vel_x, p->pos_y, nullptr)) p->vel_x *= -0.25f;
        if (is_pos_solid_for(p->pos_x, p->pos_y + p->vel_y, nullptr)) p->vel_y *= -0.25f;
    }
    particle_default_update(p);
    p->vel_z += 0.15f;
    // Still in the air after this step, so none of the landing work below applies.
    if (p->pos_z + p->vel_z < 0.0f) {
        p->pos_z += p->vel_z;
        return 0;
    }
    // Landing puts the piece exactly on the ground and sends it up at half speed: falling at 2
    // becomes rising at 1. Sideways speed drops to 45 percent.
    p->pos_z = 0.0f;
    p->vel_z *= -0.5f;
    p->vel_x *= 0.45f;
    p->vel_y *= 0.45f;
    p->rotate *= 0.5f * rndsign_ex(&fx_seed);
    // Only the first landing starts the 120 ticks on the ground; later bounces find layer 1 and do
    // not extend them.
    if (p->layer == 0) {
        p->layer = 1;
        p->ticks = 120;
        p->fade_in = 0.0f;
    }
    TILE *tile = map_coord_tile(p->pos_x, p->pos_y);
    // The speed was halved and reversed above, so below -1 means the piece hit at more than 2.
    // Gentler landings on a wet tile keep their colour.
    if (tile && tile->wet && p->vel_z < -1.0f) {
        p->r = 0.25f;
        p->g = 0.5f;
    }
    return 0;
}

int32_t game_update_float_text(PARTICLE *p) {
    particle_default_update(p);
    if (p->target_id == 0) return 0;
    THING *t = thing_get_safe(p->target_id);
    if (t->mapid != game.curmapview) {
        t->report_particle = 0;  // it stays where it is, no longer the thing's
        return 0;
    }
    PARTICLE *current = thing_report_particle(t);
    if (current != p) {
        // A report left behind never touches the thing's newer one; superseded, it goes.
        if (current) particle_free(p);
        return 0;
    }
    p->pos_x = t->pos.x;
    p->pos_y = t->pos.y - 20.0f;
    const float n = static_cast<float>(p->ticks > 0 ? p->ticks : 0);
    // k is 10 / (n + 10), cubed into f, so the text hangs still and lifts only near its end. With
    // 90 ticks left f is 0.001, with 10 it is 0.125, and at 0 it is 1. The rise of 16 * f is thus
    // 2 units at 10 ticks and 16 at the last.
    const float k = 1.0f - n / (n + 10.0f);
    const float f = k * k * k;
    const int32_t length = p->hook_w > 0 ? p->hook_w : 0;
    // framerate holds the number of characters shown, out of the length in hook_w. A non-zero
    // state shows them all at once.
    if (p->state != 0) {
        p->framerate = length;
    } else if ((p->ticks & 1) != 0 || length <= 1) {
        int32_t shown = p->framerate + 1;
        p->framerate = shown < 0 ? 0 : shown > length ? length : shown;
    }
    if (p->framerate < length) p->ticks = p->total_ticks;  // typing keeps it alive
    if (t->typeid_ == THING_HUMAN) {
        p->pos_x = t->pos.x;
        // A human's text sits above the head sprite's height; without a head sprite the general 20
        // units remain.
        if (const SPRITE *head = human_head_spr(t, chara_get_safe(t->charid))) p->pos_y = t->pos.y - head->h;
    }
    p->pos_y -= 16.0f * f;
    // Keeps the text's position 8 units inside each edge of the view. With a scaled width of 320,
    // hw is 152 on either side of the camera.
    if (p->hook_ref_w != 0) {
        const float hw = static_cast<float>(scaled_w) / 2.0f - 8.0f, hh = static_cast<float>(scaled_h) / 2.0f - 8.0f;
        if (p->pos_x < camera.x - hw) p->pos_x = camera.x - hw;
        if (p->pos_x > camera.x + hw) p->pos_x = camera.x + hw;
        if (p->pos_y < camera.y - hh) p->pos_y = camera.y - hh;
        if (p->pos_y > camera.y + hh) p->pos_y = camera.y + hh;
    }
    if (p->ticks == 0) {
        // The thing's link is cleared together with the particle, so it does not go on holding the
        // number of a freed slot.
        if (PARTICLE *mine = thing_report_particle(t)) {
            particle_free(mine);
            thing_set_report_particle(t, nullptr);
        }
    }
    return 0;
}

// Run once the particle table is cleared.
static void thing_particle_hooks_register() {
    particle_fn_register(smoke_particle_update);
    particle_fn_register(water_particle_update);
    particle_fn_register(game_shatter_particle_update);
    particle_fn_register(game_update_float_text);
}

// ---------------------------------------------------------------- getting in and out

int thing_get_in(THING *t, int32_t container_id) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "self");
        return 0;
    }
    // Only an item in use holds passengers.
    THING *c = thing_get_active(container_id);
    if (!c || c->typeid_ != THING_ITEM) {
        ERR_LOG(ERR_CODE_SURVIVED, nullptr);
        return 0;
    }
    if (c == t) {
        ERR_LOG(ERR_CODE_SURVIVED, nullptr);
        return 0;
    }
    if (t->inside_id != 0 && t->inside_id != container_id) thing_get_out(t);  // the old container is told
    // The container is told before inside_id changes, so its action still sees the thing outside.
    // Its answer is not used and cannot refuse the entry. Entering the same container again sends
    // this message again without a GOT_OUT.
    thing_action_ex(c, THING_ACTION_GOT_IN, thing_id(t));
    t->inside_id = static_cast<uint16_t>(container_id);
    return 1;
}

int thing_get_out(THING *t) {
    if (!t || t->inside_id == 0) return 0;
    // Told while inside_id is still set. A container no longer in use is not told, but the thing
    // is released all the same.
    if (THING *c = thing_get_active(t->inside_id)) thing_action_ex(c, THING_ACTION_GOT_OUT, thing_id(t));
    t->actioncmd = 0;
    t->inside_id = 0;
    // The answer is 0 whether or not the thing was inside, so it says nothing about success.
    return 0;
}

void thing_inside_update(THING *t) {
    if (!t || t->inside_id == 0) return;
    // An id beyond the table (written by a script) counts as no container.
    const THING *c = t->inside_id <= THING_ID_MAX ? &things[t->inside_id] : nullptr;
    // If the container's slot is free, the thing is let go where it stands and no GOT_OUT is sent.
    if (!c || c->id == 0) {
        t->inside_id = 0;
        return;
    }
    t->pos.x = c->pos.x;
    t->pos.y = c->pos.y - 1.0f;
    t->pos.z = c->pos.z;
    thing_walk_touch(t);
    // The position comes from the container on each update, so the thing's own speed is cleared
    // and cannot pull it away.
    t->vel = {0.0f, 0.0f, 0.0f};
}
