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
// --- game-start pop-up
// --- dialogs, pop-up screen and character maker
int cyoa_is_typing();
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
// --- the road and the mission drawing
extern STATE driving_state;
// --- actors: the type callbacks and what the thing module asks of them
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
// --- shell services: the camera shake
// --- random first names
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
// --- for issue 29 until the world effects land (issue 26)
typedef int32_t (*PARTICLE_FN)(PARTICLE *p);
// --- for issue 29 until the zombies land (issue 33)
int zombie_hit(THING *t, int damage);
void zombie_draw(THING *t, int glow);
PARTICLE *game_blood_spray(THING *t, int count, int red);
PARTICLE *game_blood_drop(THING *t, int red);
// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- humans
// --- for issue 30 until humans_anim.cpp lands
void human_face_towards_thing_ex(THING *t, THING *other, float easing);
void human_face_towards_pos(THING *t, float x, float y);
// --- reports seen through the effects' report tap, which standin_reset installs
struct STANDIN_REPORT { int id; std::string text; int ticks, state; };
extern std::vector<STANDIN_REPORT> standin_reports;  // every thing_report_ex, in order
// --- for issue 30 until zombies.cpp and the items land
int zombie_is_fallen(const THING *t);             // .anim.state 1
// --- for issue 40 until the zombies land (issue 33)
int32_t zombie_activity_time();  // ticks
extern int32_t zombie_no_zomb;   // no zombies are created while set
// --- for issue 40 until the road lands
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
// --- for issue 33 until zombies land
int zombie_hit(THING *t, int damage);
int zombie_is_fallen(const THING *t);
void zombies_quiet(int flag);
void zombie_set_target(THING *t, float x, float y);
// --- for issue 28 until the weapon table lands
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- the game screens' pop-up layouts
void swapmeet_layout();
void charselect_layout();
// --- for issue 37 until the humans' drawing lands
void human_char_draw_head(CHARACTER *c, int a, int b, int d);  // probes "human_char_draw_head"
void human_draw(THING *t, int glow);   // probes "human_draw"; the thing's sprite, when it has one
// --- for issue 37 and 27 until the road, the settings screens, the zombies and the news box land
extern STATE driving_state_resume;
extern STATE options_state;          // a page with a back arrow to the title
void swapmeet_tab_locked();  // probes "swapmeet_tab_locked"
SYNTH_EFFECT_STATE *zombie_sound(THING *t);  // a pip's slot, or the dummy slot
void charmake_load_chars();          // posts MAIN_EVENT_DO_LOAD_CUSTCHARS
void newsbox_layout();
