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
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 0 here
// --- movement and world queries
// --- actors
THING *human_new(float x, float y);
void human_set_characterid(THING *t, int charid);
void human_buddy_set(THING *t, int slot);
void human_try_flip(THING *t);
void human_switch_to_weapon(THING *t, int slot);
int human_is_grappled(const THING *t);
void human_global_init();
void human_calc_path_map_for(THING *t, float x, float y);
THING *vehicle_new(float x, float y);
void vehicle_drive_to(THING *t, float x, float y);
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
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t weapon_projectile_action(THING *t, int32_t code, int32_t arg);
const char *item_name(THING *t);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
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
// --- for issue 33 until game_fx lands
SYNTH_EFFECT_STATE *sound_dummy();
SYNTH_EFFECT_STATE *thing_sound_thump(THING *t, float freq);
SYNTH_EFFECT_STATE *thing_sound_noise(THING *t, float freq, int b);
SYNTH_EFFECT_STATE *thing_effect_ex(THING *t, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority);
void game_hit_spark(float x, float y, float dx, float dy, float r, float g, float b, float power, int sprite, int additive);
void thing_splash_effect(THING *t, float dy);
int thing_is_line_clear_ex(THING *t, float x, float y, int kind, float *out);
int game_debris_try_drop(PARTICLE *p, int slot);
void game_shatter_spriteid_3d(int sprite, float x, float y, float z, float vx, float vy, float vz, int flip, float power,
                              float r, float g, float b);
void game_bits_from_spriteid_3d(int sprite, float x, float y, float z, float vx, float vy, float vz, int count,
                                float speed, float r, float g, float b, float a);
PARTICLE *game_particle(float x, float y, int additive);  // particle_new here
// --- for issue 33 until humans lands
void human_grapple(THING *t);
void human_hit(THING *t, int damage);
void human_hit_ex(THING *t, int damage, int bleed);
int32_t pos_occupant(float x, float y);  // the tile's occupant here
int32_t game_particle_draw_3d(PARTICLE *p);
// --- for issue 33 until ai_common lands
VEC2 ai_get_good_destpos(THING *t, float x, float y, float side, int sight, float step, float extra);  // the target here
// --- for issue 33 until items lands
int item_damage_ex(THING *t, float x, float y, float z, int damage, int forced);  // one hitpoint here
