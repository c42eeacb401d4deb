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
void human_try_flip(THING *t);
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
const char *item_name(THING *t);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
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
// --- trunk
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
// --- for issue 29 until the world effects land (issue 26)
typedef int32_t (*PARTICLE_FN)(PARTICLE *p);
PARTICLE *thing_report_ex(THING *t, const char *text, int32_t ticks, int32_t state);  // text in the game pad
PARTICLE *thing_report(THING *t, const char *text, int32_t ticks);
PARTICLE *game_particle(float x, float y, int additive);  // the dummy off the map on view
void game_hit_spark(float x, float y, float dx, float dy, float r, float g, float b, float power, int32_t sprite,
                    int additive);
PARTICLE *game_float_text(const char *text, float x, float y, int32_t ticks);
PARTICLE *game_bits_sprite_ex(float x, float y, int32_t sprite, int32_t count, float speed, int32_t wait_step,
                              PARTICLE_FN update);
int game_debris_try_drop(PARTICLE *p, int slot);
void game_bits_from_spriteid_3d(int32_t sprite, float x, float y, float z, float vx, float vy, float vz, int32_t count,
                                float speed, float r, float g, float b, float a);
SYNTH_EFFECT_STATE *thing_sound_thump(THING *t, float freq);
SYNTH_EFFECT_STATE *thing_sound_noise(THING *t, float freq, int decay);
SYNTH_EFFECT_STATE *thing_sound_crunch(THING *t);
void thing_stun(THING *t, int32_t ticks);
int thing_is_line_clear_ex(THING *t, float x, float y, int kind, float *dist);  // 1 here
int32_t game_update_type_text(PARTICLE *p);
int flipx(const THING *t);  // 1 when flipped, else -1
// --- for issue 29 until the items land (issue 34)
int item_set_open(THING *t, int value);
void item_damage_ex(THING *t, float x, float y, int a, int damage, int b);
// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- for issue 29 until the game screens land
int team_count_loc(int location);
int team_at_loc(int n, int location);
extern char team_chara_weapon_info_text[256];
void team_update_char_loot_string(CHARACTER *c);
void team_plot_stat_heart(int health, int vitality);
// --- humans
void human_grab_loot(THING *t, int kind, int amount);
// --- for issue 30 until humans_anim.cpp lands
void human_face_towards_thing_ex(THING *t, THING *other, float easing);
void human_face_towards_pos(THING *t, float x, float y);
// --- for issue 30 until game_fx.cpp and game_tick.cpp land
struct STANDIN_REPORT { int id; std::string text; int ticks, state; };
extern std::vector<STANDIN_REPORT> standin_reports;  // every thing_report_ex, in order
extern int standin_line_clear;                        // what thing_is_line_clear_ex answers (1)
SYNTH_EFFECT_STATE *thing_sound_pip(THING *t, float pitch, int decay);
PARTICLE *game_dust_me(THING *t);
void game_pop_the_trunk();                        // probe "game_pop_the_trunk"
// --- for issue 30: game screens
int game_loot_stat_icon(int kind);
const char *game_loot_name(int kind);
// --- for issue 31 until humans_anim lands
float human_target_ranged_accuracy(THING *t, int target_id);  // standin_ranged_accuracy (1)
extern float standin_ranged_accuracy;
// --- for issue 31 until game_fx lands
void game_particle_dot(float x, float y, float r, float g, float b, float a);
// --- for issue 28 until the swings land: the chainsaw's hit check; the shooter's spent shells
struct THING_HITCHECK;
// Aims the check at standin_hit_victim (0: none) and notes reach and power.
THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach, float power, int fatigue);
void human_drop_shell(THING *h);
extern int32_t standin_hit_victim;  // what human_do_hit_check_ex finds (0)
// --- for issue 28 until the world effects land: smoke and thing sounds
struct SYNTH_EFFECT_STATE;
PARTICLE *game_gas_smoke_me(THING *t);
SYNTH_EFFECT_STATE *thing_sound_pulse(THING *t, float pitch, int decay);
SYNTH_EFFECT_STATE *thing_sound_thump_ex(THING *t, float freq, int priority);
SYNTH_EFFECT_STATE *thing_effect(THING *t, int32_t (*patch)(SYNTH_EFFECT_STATE *));
// --- for issue 33 until game_fx lands
SYNTH_EFFECT_STATE *sound_dummy();
SYNTH_EFFECT_STATE *thing_effect_ex(THING *t, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority);
void thing_splash_effect(THING *t, float dy);
void game_shatter_spriteid_3d(int sprite, float x, float y, float z, float vx, float vy, float vz, int flip, float power,
                              float r, float g, float b);
