// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here. The probe
// log lets tests see the order in which they ran.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/state.h"
#include "src/character.h"
#include "framework/extras/calc.h"

struct PARTICLE;

std::vector<std::string> &standin_probe();  // names of the stand-ins run, in order
void standin_reset();

// --- zombies
struct THING;
SYNTH_EFFECT_STATE *zombie_bite(THING *t);
// --- title screen
extern STATE main_state;
void game_alert_here(float x, float y, float strength, int level);
// --- game screens: the box under a page's title row and above its bottom bar
void game_upper_box(float *box);
// --- team screen and the game-start pop-up
void team_set_selected_button(void *button);
void team_draw_char_head(CHARACTER *c);
// --- dialogs, pop-up screen and character maker
int cyoa_is_typing();
void main_push_popup_state(void (*layout)());
extern STATE customize_state;
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- maps and tiles: what the movement module answers, until it is in
struct THING;
struct SPRITE;
struct TILE;
constexpr int STANDIN_MAPS = 8;
// --- world effects and doors that tile kinds call
void game_bits_from_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t count, float speed, float angle);
void game_shatter_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t flip, float power, float r, float g,
                           float b);
// --- movement and world queries
// --- actors
THING *human_new(float x, float y);
void human_set_characterid(THING *t, int charid);
void human_buddy_set(THING *t, int slot);
void human_switch_to_weapon(THING *t, int slot);
int human_is_grappled(const THING *t);
void human_global_init();
void human_calc_path_map_for(THING *t, float x, float y);
THING *vehicle_new(float x, float y);
void vehicle_drive_to(THING *t, float x, float y);
THING *zombie_new(float x, float y);
void zombie_set_state(THING *t, int state);
void zombie_set_activity_time(int ticks);
void zombie_tile_try_unpickle(int tx, int ty, int ticks);
struct ROOM;
void zombie_pos_alert_here(ROOM *room);
void zombie_picklespawn_at_tilepos(int tx, int ty);
extern int standin_zombie_room;         // zombie_new answers null once this many zombies exist (599)
// --- the party team's slots
int team_slot_char(int slot);           // the team's character in slot 0..3
// --- mission states, the road and the mission drawing
extern STATE game_start_mission_state;
extern STATE driving_state;
struct VEC2;
VEC2 game_title_camera_pos();
void base_render();
extern int32_t title_reset;
// --- the touch stick
struct STICK;
extern STICK touch_stick;  // the touch controls' stick
extern int32_t touch_cmd;  // command bits the touch buttons set this frame
// --- sounds of the world: a thing's or the selected map's
struct SYNTH_EFFECT_STATE;
SYNTH_EFFECT_STATE *thing_sound_ruffle(THING *t, float freq, float a, int b);
SYNTH_EFFECT_STATE *thing_sound_ringmod(THING *t, float x, int a);
SYNTH_EFFECT_STATE *thing_sound_shred(THING *t, float x, int a);
float pos_vol(float x, float y);  // standin_map_view here
// --- actors: the type callbacks and what the thing module asks of them
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t weapon_projectile_action(THING *t, int32_t code, int32_t arg);
const char *item_name(THING *t);
int32_t human_health(THING *t);                  // its character's health
// --- world effects: the crackle of a thing catching fire
void burn_sound(THING *t);
// --- shell services: the camera shake
// --- random first names
// --- map view, loudness and floating text
float thing_vol(THING *t);
PARTICLE *float_text(const char *text, float x, float y, int ticks);
extern int standin_map_view;     // what game_is_current_map_view answers (1)
extern float standin_thing_vol;  // what thing_vol answers for a thing (1)
struct STANDIN_FLOAT_TEXT { std::string text; float x, y; int ticks; };
extern std::vector<STANDIN_FLOAT_TEXT> standin_float_texts;
// --- weapon table and trunk
constexpr int WEAPON_COUNT = 1026;
struct WEAPON_INFO {
    int8_t ammo_type;            // LOOT_ kind of its ammunition, 1..7, else none
    int32_t stack_max;
    uint8_t stack_as_charges;    // the stack counts charges
    int32_t ranged;              // stand-in for the anim function test
    // --- for issue 32 until the weapon table lands
    int32_t spriteid, swoosh1id, swoosh2id;
    float swoosh_range, swoosh_dist, thrust_range, swoosh_vel, leaning;
    uint8_t no_held_sprite, skin_colour, no_zombie_break, glow;
    float melee_start_angle, melee_windup_angle, melee_end_angle, melee_reach, melee_retract, melee_weapon_angle;
    float melee_extra_chance, melee_thrown_speed, melee_thrown_lob, melee_fatigue_scale;
    float melee_fatigue_power_scale, melee_fatigue_knockback_scale;
    uint32_t melee_thrown_handler;
    uint8_t melee_extra_hits;
    struct { float x, y; } melee_off, melee_shift;
    float gun_angle, power, knockback;
    uint8_t melee_thrown, melee_aiming, melee_aiming_offset, targeting;
    int32_t point_blank_dist;
    float skill_angle_range;
    int32_t anim, pack, draw;    // weapon function rows, 0 none
};
WEAPON_INFO *weapon_info(int32_t id);  // no range check, as the table's
int weapon_is_ranged(const WEAPON_INFO *w);
int team_add_trunk_weapon(int32_t weapon, int32_t count);  // 1, or -1 when the trunk was full
extern int standin_trunk_answer;  // what team_add_trunk_weapon answers (1)
extern std::vector<std::pair<int32_t, int32_t>> standin_trunk_adds;
// --- the dialog
void cyoa_just_ok(const char *text);
void cyoa_add_choice();
void cyoa_set_choice_func(void (*fn)());
void cyoa_set_choice_text(const char *text);
void cyoa_set_title(const char *text);
struct STANDIN_DIALOG {
    std::string text, title;
    std::vector<std::string> choices;
    std::vector<void (*)()> funcs;  // one per choice, null when none
    int opened = 0;                 // cyoa_just_ok calls
};
STANDIN_DIALOG &standin_dialog();
// --- guns and weapon items
THING *weapon_new_bullet();                 // a projectile on the selected map; null when no slot is free
void weapon_setup_new(THING *t, int32_t id);  // a weapon item; id within the table
// --- team queries of the party model
int team_leader_charid();
int team_random();
int team_random_order(int seed, int i);
int team_count_loc_ex(int loc, int alive);
int team_count();
int team_count_temps();
int team_count_permanent_members();
// --- custom-character slots
void charmake_clear_chars();                     // zeroes the whole custom pool
// --- humans
void human_grab_loot(THING *t, int kind, int amount);
// --- for issue 32 until the weapon table lands
int32_t weapon_melee_range(int32_t id);
int32_t weapon_call_anim(const WEAPON_INFO *w, THING *h);  // 0 without an anim function
int32_t weapon_call_pack(const WEAPON_INFO *w, THING *h);  // 0 without a pack function
int weapon_has_pack(const WEAPON_INFO *w);
int weapon_call_draw(const WEAPON_INFO *w, THING *h, int flip);  // 0 without a draw function
// --- for issue 32 until humans.cpp lands
struct THING_HITCHECK;
int human_effective_stat(THING *h, int stat);
int human_is_dead(const THING *h);
void human_leader_report();
void human_hit_ex(THING *h, int damage, int bleed);
void human_add_fatigue(THING *h, int n);
THING *drop_carried(THING *h);
void human_script_anim(THING *h, int32_t event);
int human_cmd_is_new(const THING *h, int32_t bits);
void human_check_friends(THING *h);
int human_is_interaction_dist_ex(THING *h, THING *t, int reach, int vehicle);
THING *human_get_cyoa_item(THING *h, int reach);
int human_add_use_flag_ex(THING *h, uint32_t bits, int forced);
int check_for_weapon(THING *h);
int try_get_loot(THING *h, THING *item);
int human_is_a_buddy(const THING *h);
int human_is_follower_offmap(THING *h);
int human_is_onscreen(THING *h);
void update_cooldown_swing(THING *h);
void human_do_open_anim(THING *h);
int32_t human_hit_check(THING *candidate, void *attacker);
int32_t human_hit_check_extra(THING *candidate, void *attacker);
int32_t human_hit_check_apply_ex(THING *h, int allow_humans);
float human_target_aim_accuracy_ex(THING *h, int32_t target, float angle);
int32_t human_handle_overlap(THING *other, void *self);
// --- for issue 32 until humans_fx.cpp lands
PARTICLE *thing_show_icon(THING *t, int glyph);
void icon_buddy_colour(THING *h, PARTICLE *p);
int32_t exit_draw(PARTICLE *p);
int32_t callback_show_zombies(THING *t, void *context);
int32_t swoosh_draw(PARTICLE *p);
int32_t game_particle_draw_3d(PARTICLE *p);
int32_t game_particle_update_3d(PARTICLE *p);
int check_step_on_stuff(THING *h, int landing);
// --- for issue 32 until humans_use.cpp lands
int human_weapon(THING *h);
int human_wielded_weapon(THING *h);
int human_fuel_count(THING *h);
float human_cooldown_time(THING *h);
int human_is_using_ranged(THING *h);
THING *human_unstack_weapon_(THING *h);
int human_drop_stacked_weapon(THING *h);
void human_drop_all_weapons(THING *h);
int take_weapon(THING *h);
void melee_try_break(THING *h);
int human_find_targets(THING *h);
int check_for_use_tile(THING *h);
int human_is_thing_pickupable(THING *h, THING *t);
int human_check_for_carry_item(THING *h);
void human_do_grappled(THING *h);
void handle_use_commands(THING *h);
void human_do_looting_anim(THING *h);  // the looting step of the animation tick
// --- for issue 32 until humans_ai.cpp lands
void human_ai(THING *h);
THING *human_my_leader(THING *h);
// --- for issue 32 until game_fx and the gore land
int flipx(const THING *t);  // 1 when .flip is set, else -1
PARTICLE *game_particle(float x, float y, int additive);
PARTICLE *game_blood_drop(THING *t, int red);
SYNTH_EFFECT_STATE *thing_sound_pip(THING *t, float pitch, int decay);
SYNTH_EFFECT_STATE *thing_sound_thump(THING *t, float freq);
SYNTH_EFFECT_STATE *thing_sound_noise(THING *t, float freq, int decay);
SYNTH_EFFECT_STATE *thing_effect_ex(THING *t, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority);
PARTICLE *game_dust_me(THING *t);
PARTICLE *thing_splash_effect(THING *t, float dy);
void game_hit_spark(float x, float y, float dx, float dy, float r, float g, float b, float power, int sprite, int additive);
PARTICLE *thing_report(THING *t, const char *text, int ticks);
void thing_cancel_report(THING *t);
// --- for issue 32 until items and pets land
THING *item_new(int subtype);
void pet_logic(THING *h);
void pet_walk(THING *h);
void pet_draw(THING *h, int glow);
void pet_char_draw_head(CHARACTER *c, int turnframe, int flip);
