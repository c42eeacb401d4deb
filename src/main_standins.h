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
// --- music
void main_music_update();
// --- script console
void console_write(const char *format, ...) __attribute__((format(printf, 1, 2)));
void console_clear_input();
const std::string &standin_console_text();  // everything written since the last reset
// --- error screen and log file
void error_append_logfile(const char *text);
const std::string &standin_logfile_text();  // everything appended since the last reset
// --- title screen
extern STATE main_state;
struct GAME_VEHICLE_MOTOR {
    float freq1, freq2, filt_low, filt_high, duty1, duty2, q;  // the car's engine sound
};
// --- game record: the parts the character and thing modules read
struct GAME {
    uint32_t gameseed;                           // the game's seeded generator
    uint8_t pending_door_links;                  // the next mission tick completes the selected map's link doors
    int32_t map_count;                           // maps in use, the region included
    struct {
        int32_t location_count;                  // locations in use
    } mission;
    int8_t mode;                                 // 1 while a mission runs, 0 on the road, -1 the title world
    CHARACTER_MOD mods[CHARACTER_MOD_COUNT];     // zeroed at every script boot
    CHARACTER characters[CHARACTERS_MAX];        // the game pool
    int32_t trunk_loot[CHARA_LOOT_KINDS];        // the trunk's loot amounts
    struct {
        GAME_VEHICLE_MOTOR motor;
    } vehicle;
};
extern GAME game;
// --- game record
void game_init();
int game_mrand();  // the game's seeded generator
float game_frnd(float lo, float hi);
int game_rnd(int lo, int hi);
int game_onein(int n);
int game_rnd5050();
float game_rndsign();
void game_alert_here(float x, float y, float strength, int level);
void game_segue_to_road();
void game_fade(int ticks);
void game_fade_clr(float r, float g, float b);
void game_fade_draw();
extern int32_t leader_playerid;  // the player whose start command clicks the default start button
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
// --- music selection
int main_music_disable(int flag);
int main_music_load(const char *name);
int main_music_switch(const char *name);
const char *main_music_last_known();
void main_music_set_global_volume(float volume);
// --- maps and tiles: what the movement module answers, until it is in
struct THING;
struct SPRITE;
struct TILE;
int is_pos_solid_for(float x, float y, THING *t);  // the tile's solid action; off the map counts as solid
int thing_switch_to_map_pos(THING *t, int mapid, int x, int y);
// --- mission flow, world effects and doors that tile kinds call
int game_follow_link(THING *t, TILE *door, int tx, int ty);  // 0 here
void game_bits_from_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t count, float speed, float angle);
void game_shatter_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t flip, float power, float r, float g,
                           float b);
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 0 here
// --- sounds of the world: a thing's or the selected map's
struct SYNTH_EFFECT_STATE;
SYNTH_EFFECT_STATE *thing_sound_ruffle(THING *t, float freq, float a, int b);
SYNTH_EFFECT_STATE *thing_sound_ringmod(THING *t, float x, int a);
SYNTH_EFFECT_STATE *thing_sound_shred(THING *t, float x, int a);
float pos_vol(float x, float y);  // standin_map_view here
// --- game record: player slots and the map on view
extern THING *players[4];
extern int32_t curmapview;
// --- actors: the type callbacks and what the thing module asks of them
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t weapon_projectile_action(THING *t, int32_t code, int32_t arg);
const char *item_name(THING *t);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
// --- random first names
// --- map view, loudness and floating text
int game_is_current_map_view();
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
