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
// --- the road and the mission drawing
extern STATE driving_state;
// --- actors: the type callbacks and what the thing module asks of them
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
// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- humans
// --- for issue 41 until the dialog lands
void cyoa_start(void (*fallback)());
void cyoa_set_title_popup_button(const char *label, void (*layout)());
void cyoa_set_text(const char *text);
void cyoa_append_text(const char *text);
void cyoa_set_textmode(int mode);
void cyoa_set_fade(int ticks);
void cyoa_set_clickspeed(int ticks);
void cyoa_set_choice_id(int id);
void cyoa_set_choice_charid(int charid);
void cyoa_set_choice_iconid(int iconid);
void cyoa_set_choice_handle(uint32_t handle);
void cyoa_set_choice_esc_default(int flag);
void cyoa_set_image_icon(int sprite);
void cyoa_set_image_icon_rgb(float r, float g, float b);
void cyoa_set_character_icon(int charid);
struct BUTTON;
void cyoa_set_icon_handler(int param, int32_t (*draw)(BUTTON *b, int32_t msg));
void cyoa_set_icon_hint(int hint);
int cyoa_picked();
int cyoa_chosen_id();
int cyoa_chosen_charid();
const char *cyoa_chosen_text();  // null when picked is outside 0..3
int cyoa_is_active();
struct STANDIN_CHOICE {
    int id = 0, charid = 0, iconid = 0, esc = 0;
    uint32_t handle = 0;
};
struct STANDIN_CYOA {
    int started = 0;                  // cyoa_start calls
    void (*popup_layout)() = nullptr;
    std::string popup_label;
    int textmode = -1, fade = 0, clickspeed = 30, icon_hint = 0;
    int picture = 0;                  // 0 none, 1 event card, 2 character, 3 handler
    int picture_param = -1;
    float rgb[3] = {1, 1, 1};
    std::vector<STANDIN_CHOICE> choices;  // beside STANDIN_DIALOG::choices
    int picked = 0, active = 0;
};
STANDIN_CYOA &standin_cyoa();
int standin_cyoa_take(int index);  // picks a choice and runs its handle: the result of the run
// --- for issue 41 until the road messages land
struct STANDIN_BLURB {
    int charid, icon, mode, tab, duration, flash;
    std::string text;
};
int team_queue_blurb(int charid, int icon, int mode, int tab, const char *text, int duration);  // 0 when dropped
void team_set_last_blurb_charid(int v);
void team_set_last_blurb_icon(int v);
void team_set_last_blurb_tab(int v);
void team_set_last_blurb_dur(int v);
void team_set_last_blurb_flash(int v);
void team_set_last_blurb_text(const char *text);
const char *team_get_last_blurb_text();
void team_clear_blurbs();
const char *team_blurb_say(CHARACTER *c, const char *text);
const char *team_blurb_emit(CHARACTER *c, const char *text);
const char *team_blurb_stat_change(CHARACTER *c, int stat, int change);
const char *team_blurb_stat_revealed(CHARACTER *c, int stat);
const char *team_blurb_loot_change(int kind, int change);
extern std::vector<STANDIN_BLURB> standin_blurbs;  // the queue, oldest first
extern int standin_blurb_drop;                     // while set, team_queue_blurb drops (a dialog is up)
// --- reports seen through the effects' report tap, which standin_reset installs
struct STANDIN_REPORT { int id; std::string text; int ticks, state; };
extern std::vector<STANDIN_REPORT> standin_reports;  // every thing_report_ex, in order
// --- for issue 40 until the road lands
extern int32_t road_special_charid;  // the road scene's special character
// --- for issue 40 until the game-start screen lands
uint32_t gamemode_applyword();  // word handle of the chosen mode's apply word, 0 none
// --- for issue 31 until game_fx lands
// --- for issue 28 until the weapon table lands
void game_wielded_weapon_script_event(THING *t, int32_t event);
// --- the game screens' pop-up layouts
void charselect_layout();
// --- for issue 37 and 27 until the road, the zombies and the character maker land
extern STATE driving_state_resume;
void charmake_load_chars();          // posts MAIN_EVENT_DO_LOAD_CUSTCHARS
