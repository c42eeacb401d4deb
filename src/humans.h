// Humans: the party's members and the other survivors on a mission map.
// Making, values, hits and loot (humans.cpp); effects, icons and floor debris
// (humans_fx.cpp); weapons in hand and uses (humans_use.cpp); the AI
// (humans_ai.cpp, ai_common.cpp); the tick and input (humans_tick.cpp); swings,
// throws and aim (humans_anim.cpp); drawing (humans_draw.cpp). Main thread only.
#pragma once

#include <cstdint>

#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"

struct CHARACTER;
struct PARTICLE;
struct SPRITE;
struct TILE;
struct VEC2;
struct WEAPON_INFO;

// ---- src/humans.cpp ----------------------------------------------------------

// Module state: the party's loot line, the loot-sound limits, the edge-leave
// delay and the death-sound limit. Zeroed at start-up and by human_global_init
// (game start and every map switch).
extern int32_t retrigger_delay;  // ticks before the player may leave by an edge again
extern uint32_t human_last_creepy_tick;  // zov_ticks of the last death sound
void human_global_init();
PARTICLE *human_loot_report();  // the live loot line, or null
void human_forget_loot_report();

// --- making and identity
THING *human_new();                          // null when the table is full
THING *human_init(THING *t);                 // the human defaults on an existing thing
int human_set_characterid(THING *t, int charid);  // 0 when the character does not exist
CHARACTER *human_char(const THING *t);       // the zeroed dummy for none or a bad id
void human_free(THING *t);
int human_is_a_player(const THING *t);
int human_buddy_id(const THING *t);          // 1..3 in a buddy slot, else 0
int human_is_a_buddy(const THING *t);        // 0 for the leader, else human_buddy_id
int human_get_player_num(const THING *t);    // slot + 1, 0 in none
THING *human_player_thing(int slot);         // null outside 0..3
int human_buddies_used();
void human_buddy_set(int slot, THING *t);    // out of every slot, then into this one (0..3)
int human_players_active();                  // 1 + the living things of slots 1..3
int human_is_follower_offmap(const THING *t);
int human_is_onscreen(const THING *t);

// --- values of the character and the command bits
int human_effective_stat(const THING *t, int stat);
int human_effective_strength(const THING *t);
int32_t human_health(const THING *t);
int human_is_dead(const THING *t);           // 1 for none
int human_is_bleeding(const THING *t);
int human_is_fatigued(const THING *t);
int human_is_grappled(const THING *t);
int human_is_looting(const THING *t);
int human_is_recruited(const THING *t);
int human_cmd_is_new(const THING *t, int32_t bits);       // pressed this tick, not the last
int human_cmd_is_released(const THING *t, int32_t bits);  // held last tick, not this one
int human_weapon_stack(const THING *t);
float human_weapon_cooldown_time(const THING *t, int32_t weapon, int32_t shots);  // ticks

// --- script events, friends and targets
void human_script_anim(THING *t, int32_t event);  // to the wielded weapon, the character's mods and scripts
void human_check_friends(THING *t);          // forgets a nearest friend on another map
int human_is_targeting(const THING *t, const THING *target);  // 0 while stunned, inside or dead
void human_swap_attack(THING *t);            // the next attack swaps weapons first

// --- the type's hooks and small animations
int test_burn(THING *t);                     // thing_try_burn at full strength
int32_t human_handle_overlap(THING *t, THING *other);
void update_cooldown_swing(THING *t);        // the swing angle along the weapon's arc as the cooldown runs
void human_do_open_anim(THING *t);           // the lean of opening something
void human_add_fatigue(THING *t, int n);

// --- health, death and the lead
int human_add_health(THING *t, int n);       // whether the health changed; no lower clamp
void human_report_health(THING *t);          // the heart above the head
void human_hit_ex(THING *t, int damage, int bleed);
void human_hit(THING *t, int damage);
void human_grapple(THING *t);                // noise and angst when newly gripped; .anim.extra 2 holds it
void human_leader_report();                  // the leader's marker and a blip
int human_buddy_join_logic();                // the player + 1 who pressed START, else 0

// --- hits: the scan callbacks (data: the attacker) and applying the hit
int32_t human_hit_check(THING *candidate, void *attacker);
int32_t human_hit_check_extra(THING *candidate, void *attacker);  // the one just hit stays invincible a while
int32_t human_hit_check_apply_ex(THING *attacker, int allow_humans);  // id hit, or 0
int32_t human_hit_check_apply(THING *attacker);

// --- loot
int human_loot_count(const THING *t, int kind);        // 0 outside kinds 1..7
int human_use_loot_amount(THING *t, int kind, int n);  // what was taken
int human_use_a_loot(THING *t, int kind);
int human_add_loot_ex(THING *t, int kind, int amount, int quiet);
int human_add_loot(THING *t, int kind, int amount);
void human_grab_loot(THING *t, int kind, int amount);  // added, with the stun and shudder of grabbing
int try_get_loot(THING *t, THING *item);     // opens the item and takes all of its loot

// --- uses and weapon slots
int human_add_use_flag_ex(THING *t, uint32_t bits, int forced);
int human_add_use_flag(THING *t, uint32_t bits);
int check_for_weapon(THING *t);              // offers the weapon item .nearest_interact_id names
int human_has_weapon_ex(THING *t, int32_t weapon, int need_stack, int *slot_out);
int human_has_weapon(THING *t, int32_t weapon);
int human_get_empty_slot(THING *t);          // 0 when one was found
THING *human_nearest_pickupid(THING *t);     // the nearest pick-up on the human's map, or null
THING *human_get_cyoa_item(THING *t, float reach);  // the dialog thing within reach, or null
void human_carry_thing(THING *t, THING *other);
THING *drop_carried(THING *t);               // what was carried, or null

// --- reach and aim
int human_is_interaction_dist_ex(THING *t, THING *other, float reach, int vehicle);  // -1, 0 or 1
int human_is_interaction_dist(THING *t, THING *other, float reach);
float human_target_aim_accuracy_ex(const THING *t, int32_t target_id, float angle);  // 0..1
float human_target_melee_accuracy(const THING *t, int32_t target_id);
int human_is_shot_clear(THING *t, float x, float y);

// --- path planning: the goal-map cost functions return 0 for blocked, 1 for free
// The tile's occupant id; 0 when free or off the map. Inline: every zombie
// that picks a target asks it.
inline int32_t pos_occupant(float x, float y) {
    const TILE *tile = map_coord_tile(x, y);
    return tile ? tile->occupant : 0;
}
int human_pathing_mode_here();               // 1: quads (maps of at most 624 tiles)
void human_calc_path_map_for(THING *t, float x, float y);
// The same, given the tile under the point (null outside the map), for a caller that looked it up.
// Inline, with the one below: the humans' steering scans ask them of every probe.
inline float human_solid_tile_check_clear(THING *t, TILE *tile, float x, float y, float r, float strength, THING **out) {
    if (out) *out = nullptr;
    if (t && tile && tile->id == TILE_LINK_DOOR && mapgen_door_is_linked(tile)) return 1.0f;
    // A kind without an action answers with its mask, without the call.
    if (tile && !tiledef_of(tile)->action ? tiledef_of(tile)->collision_mask != 0 : tile_is_solid_for(tile, x, y, nullptr) != 0)
        return 0.0f;
    THING *o = thing_get_active(tile ? tile->occupant : 0);
    if (!o || o == t) return 1.0f;
    if (!is_pos_overlap_item(x, y, r, o)) {
        if (!t) return 1.0f;
        THING *near = t->nearest_interact_id ? thing_get_active(t->nearest_interact_id) : nullptr;
        if (!near || !is_pos_overlap_item(x, y, r, near)) return 1.0f;
        o = near;
    }
    if (out) *out = o;
    if (strength >= o->mass || o->typeid_ == THING_HUMAN || o->nocollide || o->walkover) return 1.0f;
    return 0.0f;
}
inline float human_solid_pos_check_clear(THING *t, float x, float y, float r, float strength, THING **occupant) {
    // The door, solid and occupant tests all ask about the tile under the point.
    return human_solid_tile_check_clear(t, map_coord_tile(x, y), x, y, r, strength, occupant);
}
float human_solid_pos_check_clear_func(float x, float y);  // the tile cost
float quad_check_func(float x, float y);     // the quad cost

// ---- src/humans_fx.cpp -------------------------------------------------------

// --- icons and reports over a human
PARTICLE *thing_show_icon(THING *t, int glyph);  // a one-tick icon; the dummy off the map on view
void icon_buddy_colour(const THING *t, PARTICLE *p);  // the buddy's cursor colour
int32_t exit_draw(PARTICLE *p);              // the arrow to a map exit
PARTICLE *human_float_angst(THING *t, const char *text);
int32_t heart_particle_draw(PARTICLE *p);    // the target's hearts
int32_t loot_report_update(PARTICLE *p);     // follows the team screen's loot line

// --- the door glimpse, built by the human tick for the far side of an open door
struct HUMAN_GLIMPSE {
    float dx, dy;          // the far door's arrival point
    float nx, ny;          // the near door's centre
    float facex, facey;    // the far door's facing
    const TILE *door;      // the far door tile
    float v;               // visibility 0..1
};
int32_t callback_show_zombies(THING *z, void *glimpse);  // a walk callback: the zombies seen through the door

// --- swooshes, 3-D bits and floor debris
int32_t swoosh_draw(PARTICLE *p);
int32_t game_particle_draw_3d(PARTICLE *p);
int32_t game_particle_update_3d(PARTICLE *p);
PARTICLE *junk_bit(float x, float y);        // one kicked piece of street junk
PARTICLE *junk_bits(THING *t, int wait_step);
int32_t kicked_update(PARTICLE *p);          // a kicked piece: it pips as it bounces
int check_step_on_stuff(THING *t, int landing);  // pieces crunched

// ---- src/humans_use.cpp ------------------------------------------------------

// Use-word bits beyond the USE_FLAG_ ones of the character module.
constexpr uint32_t USE_DROP_CARRIED = 0x4000;   // put down the carried thing (SWAP while carrying)
constexpr uint32_t USE_OPEN_TRUNK = 0x8000;     // open the car trunk screen for this character
constexpr uint32_t USE_FORCED = 0x80000000u;    // the offer ignores the attack cooldown

void human_use_reset();  // the loot sound throttles; tests and mission start

// --- the weapon in hand (the current slot, else the character's default weapon)
int human_weapon(THING *h);                 // 0 for an empty stack that does not count charges
int human_wielded_weapon(THING *h);         // stored in the current slot, 0 when empty
int human_alt_wielded_weapon(THING *h);     // stored in the next slot, no wrap-around
WEAPON_INFO *human_weapon_info(THING *h);   // a zeroed record for an id outside the table
WEAPON_INFO *human_wielded_weapon_info(THING *h);
int human_gun_ammo_type(THING *h);
int human_ammo_count(THING *h);             // shots left: ammunition loot, else the slot's charges
int human_fuel_count(THING *h);
int human_is_using_fuelled(THING *h);
int human_use_an_ammo(THING *h);            // 1 when a shot was paid for
float human_cooldown_time(THING *h);        // ticks
int human_is_using_ranged(THING *h);
void human_switch_to_weapon(THING *h, int slot);  // slot modulo the slot count
void human_next_useful_weapon(THING *h);

// --- dropping, taking and breaking; a slot changes only once its item exists
THING *human_drop_single_weapon(THING *h, int force);
THING *human_unstack_weapon_(THING *h);     // one weapon of the stack as an item; the last drops the slot
int human_drop_stacked_weapon(THING *h);    // 1 when something fell
void human_drop_all_weapons(THING *h);
int take_weapon(THING *h);                  // the weapon item .nearest_interact_id names; 1 taken
void melee_try_break(THING *h);

// --- ammunition and fuel reports over the player humans
int human_report_ammo_ex(THING *h, int force);  // the count
int human_report_ammo(THING *h);
int human_report_fuel(THING *h);

// --- uses: offered by the tick, chosen by the controller, performed here
int human_is_use_info(THING *h, int32_t bits);      // any of the bits in the character's .use_info
int human_is_use_filtered(THING *h, int32_t bits);  // any of the bits in its .use_filter
void handle_use_commands(THING *h);         // the first use both offered and chosen
int check_for_use_tile(THING *h);           // 1 when a door or tile use was offered
int human_is_thing_pickupable(THING *h, THING *t);
int human_check_for_carry_item(THING *h);   // 1 when a carry use was offered
void handle_carry(THING *h);                // drop, pick up or pull loose
void human_do_grappled(THING *h);           // one tick held: slower recovery, the struggle
void human_do_looting(THING *h);            // one tick of .anim.state ANIM_LOOTING
void human_jump_to_leader_room(THING *h);   // to the player's arrival point on its map

// --- the scan of the things around a human
int human_find_targets(THING *h);           // 0 while looting
void human_targeting(THING *h);             // friends checked, then targets found
int32_t find_stuff_callback(THING *other, void *human);  // a walk callback; always 0

// ---- src/humans_ai.cpp, src/ai_common.cpp ------------------------------------

// Humans no player drives: one AI step a tick, acting through the same
// command bits, move direction, aim and use choices as a player.
void human_ai(THING *h);
float threat_score(float count_base, THING *h);  // 0..1; 0 without threat
float follow_dist(THING *h);                     // 0 when it follows nothing
int is_within_allowed_attack_area(THING *h, float x, float y);  // within the safety leash of .ai.followpos
THING *human_my_leader(THING *h);                // the followed thing, ids 1..599 only

// --- weapon values the AI picks and swaps by
float melee_weapon_score(THING *h, int weapon);  // -1 for a weapon the AI leaves alone
int best_melee_weapon_carried_ex(const CHARACTER *c, THING *h, int worst, int *slot);  // slot 1-based, 0 none

// --- keeping away
int avoid_point(THING *h, float px, float py, float ox, float oy, float r);  // 1 when .destpos moved
int need_space(float x0, float y0, float x1, float y1, float r);  // within r, and r within the map

// --- following, wandering and paths
int follow_leader(CHARACTER *c, THING *h);       // 1 while following this tick
void follower_actions(CHARACTER *c, THING *h);   // in and out of containers, doors
void wander_actions(CHARACTER *c, THING *h);
int pathfind(THING *h, int stamp);               // 1 when a goal-map step was taken
int try_open_door(THING *h);

// ---- src/humans_tick.cpp -----------------------------------------------------

int32_t human_action(THING *h, int32_t code, int32_t arg);  // the type callback of humans
void human_update(THING *h);                       // one tick of a human
int32_t human_input(THING *h);                     // controller or AI; answers .inside_id
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 1 when the door took the use, even if the map kept it still
void human_tick_reset();                           // the edge-leave delay and the death-sound tick
// Where player humans read their command words; null restores game_poll_all_cmds (tests).
typedef int32_t (*HUMAN_CMD_SOURCE)(int player, int arg, VEC2 *out);
void human_set_cmd_source(HUMAN_CMD_SOURCE fn);

// ---- src/humans_anim.cpp -----------------------------------------------------

// --- swings, throws and the animation step
void human_do_anim(THING *h);
void human_do_swing_anim(THING *h);
int32_t human_do_melee_hit_check(THING *h, int32_t reach);  // id of the thing hit, 0 none
THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach, float power, int melee);  // reach in whole pixels
void do_throw(THING *h);
void human_try_flip(THING *h);                     // flip and turn frame from the aim angle
void human_anim_walk(THING *h);                    // the bounce and footsteps
void human_anim_reset();                           // the footstep-per-tick guard

// --- aim
void human_face_towards_thing_ex(THING *h, THING *t, float easing);  // easing 0 keeps the aim
void human_face_towards_thing(THING *h, THING *t);
void human_face_towards_pos(THING *h, float x, float y);
float human_target_ranged_accuracy(THING *h, int32_t target);  // 0..1
float human_target_accuracy_radius(THING *h, int32_t target);  // reticle radius, pixels
void human_show_reticle(THING *h);                 // a player's, on a ranged weapon's target
void human_drop_shell(THING *h);                   // a spent case for bullet and shell guns

// ---- src/humans_draw.cpp -----------------------------------------------------

// Drawing at the pen; glow is the sprite batch, 0 normal, 1 additive.
void human_draw(THING *h, int glow);
void human_char_draw_head(CHARACTER *c, int turnframe, int flip, int glow);  // menu portraits
SPRITE *human_head_spr(THING *h, CHARACTER *c);
float human_breath(THING *h);                      // -1..0
float *human_char_skin_colour(float *out, const CHARACTER *c);  // rgba
float *human_skin_colour(float *out, THING *h);    // with the fatigue flush
