#pragma once
// Humans: the party's members and the other survivors on a mission map.

#include <cstdint>

#include "src/thing.h"

// --- making, player slots, hits and damage, loot and use offers (humans.cpp)
// --- human effects, icons and floor debris (humans_fx.cpp)

// (end of making and effects)

// --- weapons in hand; use, carry, loot and doors (humans_use.cpp)
struct WEAPON_INFO;

// Use-word bits beyond the USE_FLAG_ ones of the character module.
constexpr uint32_t USE_DROP_CARRIED = 0x4000;   // put down the carried thing (SWAP while carrying)
constexpr uint32_t USE_OPEN_TRUNK = 0x8000;     // open the car trunk screen for this character
constexpr uint32_t USE_FORCED = 0x80000000u;    // the offer ignores the attack cooldown

void human_use_reset();  // the loot sound throttles; tests and mission start

// the weapon in hand (the current slot, else the character's default weapon)
int human_weapon(THING *h);                 // 0 for an empty stack that does not count charges
int human_wielded_weapon(THING *h);         // stored in the current slot, 0 when empty
int human_alt_wielded_weapon(THING *h);     // stored in the next slot, no wrap-around
WEAPON_INFO *human_weapon_info(THING *h);   // a zeroed record for an id outside the table
WEAPON_INFO *human_wielded_weapon_info(THING *h);
int human_set_weapon(THING *h, int weapon, int force);  // 1 done
int human_gun_ammo_type(THING *h);
int human_ammo_count(THING *h);             // shots left: ammunition loot, else the slot's charges
int human_fuel_type(THING *h);
int human_fuel_count(THING *h);
int human_is_using_fuelled(THING *h);
int human_use_an_ammo(THING *h);            // 1 when a shot was paid for
float human_raw_cooldown_time(THING *h);    // ticks before skill
float human_cooldown_time(THING *h);        // ticks
int human_is_using_ranged(THING *h);
void human_switch_to_weapon(THING *h, int slot);  // slot modulo the slot count
void human_next_weapon(THING *h);
void human_next_useful_weapon(THING *h);

// dropping, taking and breaking; a slot changes only once its item exists
THING *human_drop_single_weapon(THING *h, int force);
THING *human_unstack_weapon_(THING *h);
int human_drop_stacked_weapon(THING *h);    // 1 when something fell
void human_drop_all_weapons(THING *h);
int take_weapon(THING *h);                  // the weapon item .nearest_interact_id names; 1 taken
void human_break_weapon(THING *h);
void melee_try_break(THING *h);

// ammunition and fuel reports over the player humans
int human_report_ammo_ex(THING *h, int force);  // the count
int human_report_fuel_ex(THING *h, int force);
int human_report_ammo(THING *h);
int human_report_fuel(THING *h);

// uses: offered by the tick, chosen by the controller, performed here
int human_is_use_info(THING *h, int32_t bits);
int human_is_use_filtered(THING *h, int32_t bits);
void handle_use_commands(THING *h);         // the first use both offered and chosen
int check_for_use_tile(THING *h);           // 1 when a door or tile use was offered
int human_is_thing_pickupable(THING *h, THING *t);
int human_check_for_carry_item(THING *h);   // 1 when a carry use was offered
void handle_carry(THING *h);                // drop, pick up or pull loose
void human_do_grappled(THING *h);
void human_do_looting(THING *h);            // one tick of .anim.state ANIM_LOOTING
void human_jump_to_leader_room(THING *h);

// the scan of the things around a human
int human_find_targets(THING *h);           // 0 while looting
void human_targeting(THING *h);
int32_t find_stuff_callback(THING *other, void *human);  // a walk callback; always 0


// (end of weapons in hand and use)

// --- the AI, line of sight and destination searches, following and paths (humans_ai.cpp, ai_common.cpp)

// (end of the AI)

// --- the tick and player input; swings, throws, aim, animation; drawing (humans_tick.cpp, humans_anim.cpp, humans_draw.cpp)

// (end of the tick and drawing)
