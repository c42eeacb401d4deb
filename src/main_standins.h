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
// --- movement and world queries
// --- actors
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
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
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
// --- custom-character slots
void charmake_clear_chars();                     // zeroes the whole custom pool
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
// --- for issue 40 until the game-start screen lands
uint32_t gamemode_applyword();  // word handle of the chosen mode's apply word, 0 none
// --- for issue 31 until game_fx lands
// --- for issue 33 until zombies land
int zombie_hit(THING *t, int damage);
int zombie_is_fallen(const THING *t);
void zombies_quiet(int flag);
void zombie_set_target(THING *t, float x, float y);
// --- for issue 28 until the weapon table lands
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- the game screens' pop-up layouts
void charselect_layout();
// --- for issue 37 and 27 until the road, the zombies and the character maker land
extern STATE driving_state_resume;
SYNTH_EFFECT_STATE *zombie_sound(THING *t);  // a pip's slot, or the dummy slot
void charmake_load_chars();          // posts MAIN_EVENT_DO_LOAD_CUSTCHARS
