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
// --- doors that tile kinds call
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 0 here
// --- movement and world queries
// --- actors
void human_try_flip(THING *t);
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
// --- the road and the mission drawing
extern STATE driving_state;
void base_render();
// --- the touch stick
struct STICK;
extern STICK touch_stick;  // the touch controls' stick
// --- actors: the type callbacks and what the thing module asks of them
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
// --- shell services: the camera shake
// --- random first names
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
// --- for issue 29 until the world effects land (issue 26)
typedef int32_t (*PARTICLE_FN)(PARTICLE *p);
// --- for issue 29 until the zombies land (issue 33)
int zombie_hit(THING *t, int damage);
void zombie_draw(THING *t, int glow);
PARTICLE *game_blood_spray(THING *t, int count, int red);
PARTICLE *game_blood_drop(THING *t, int red);
// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- for issue 29 until the game screens land
int team_count_loc(int location);
int team_at_loc(int n, int location);
extern char team_chara_weapon_info_text[256];
void team_update_char_loot_string(CHARACTER *c);
void team_plot_stat_heart(int health, int vitality);
// --- humans
// --- for issue 30 until humans_anim.cpp lands
void human_face_towards_thing_ex(THING *t, THING *other, float easing);
void human_face_towards_pos(THING *t, float x, float y);
// --- reports seen through the effects' report tap, which standin_reset installs
struct STANDIN_REPORT { int id; std::string text; int ticks, state; };
extern std::vector<STANDIN_REPORT> standin_reports;  // every thing_report_ex, in order
// --- for issue 30 until zombies.cpp and the items land
int zombie_is_fallen(const THING *t);             // .anim.state 1
// --- for issue 30: game screens
int game_loot_stat_icon(int kind);
const char *game_loot_name(int kind);
// --- for issue 40 until the zombies land (issue 33)
int32_t zombie_activity_time();  // ticks
extern int32_t zombie_no_zomb;   // no zombies are created while set
// --- for issue 40 until the party model, the trunk and the screens land (issue 37)
int team_count_trunk_weapon(int32_t weapon);  // summed count; -1 every weapon
void team_clear_trunk_weapon(int32_t weapon); // every stack of it; -1 every slot
const char *game_stat_smiley_str(int value);
extern STATE premission_state;
extern int32_t road_special_charid;  // the road scene's special character
// --- for issue 31 until humans_anim lands
float human_target_ranged_accuracy(THING *t, int target_id);  // standin_ranged_accuracy (1)
extern float standin_ranged_accuracy;
// --- for issue 31 until game_fx lands
// --- for issue 28 until the swings land: the chainsaw's hit check; the shooter's spent shells
struct THING_HITCHECK;
// Aims the check at standin_hit_victim (0: none) and notes reach and power.
THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach, float power, int fatigue);
void human_drop_shell(THING *h);
extern int32_t standin_hit_victim;  // what human_do_hit_check_ex finds (0)
// --- for issue 27 until game_draw lands
struct BUTTON;
void render();  // the mission screens' render hook
int32_t btn_touch(BUTTON *b, int32_t msg);    // the touch buttons: attack, swap, use
// --- for issue 33 until zombies land
int zombie_hit(THING *t, int damage);
int zombie_is_fallen(const THING *t);
void zombies_quiet(int flag);
void zombie_set_target(THING *t, float x, float y);
// --- for issue 28 until the weapon table lands
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- the game screens' pop-up layouts
void swapmeet_layout();
void team_char_mission_trunk_tabscreen();
void charselect_layout();
