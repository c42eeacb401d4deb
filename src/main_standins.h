// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here. The probe
// log lets tests see the order in which they ran.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/state.h"

std::vector<std::string> &standin_probe();  // names of the stand-ins run, in order
void standin_reset();

// --- shell pop-ups
void main_popups_tick();
void main_do_popup(int icon, const char *text, int ticks);
void main_set_last_popup_mode(int mode);
const char *standin_last_popup();
// --- film grain
void main_grain_frame();
// --- shell services
int keyctrl();
void err_bleep();
void err_buzz();
void warn_bleep();
void main_rumble_gui_tick();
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
// --- characters: the fields the script host reads, until the character module is in
struct CHARACTER {
    int8_t events_off;        // non-zero keeps the character out of main events
    uint32_t main_events;     // word handle run with the character and each main event
    char name[40];
    int32_t party;            // non-zero while it travels with the party
    int32_t health;           // above 0 alive
};
CHARACTER *chara_get(int id);  // the active pool, ids 0..255; null otherwise
CHARACTER *chara_get_safe(int id);  // a zeroed dummy for ids outside 0..255
void chara_call_main_event_mod(CHARACTER *c, int32_t event);
void chara_main_script_event(CHARACTER *c, int32_t event);
// --- character modifiers in the game record
constexpr int CHARACTER_MOD_COUNT = 64;
struct CHARACTER_MOD {
    char desc[40];
    int8_t icon;
    char tags[40];
    int8_t stats[13];       // added to the modifier sums of every character that has it
    uint8_t pad_[2];
    uint32_t handler;       // word handles
    uint32_t animate;
    uint32_t command;
    uint32_t main_events;
};
static_assert(sizeof(CHARACTER_MOD) == 112);
struct GAME_VEHICLE_MOTOR {
    float freq1, freq2, filt_low, filt_high, duty1, duty2, q;  // the car's engine sound
};
struct GAME {
    int8_t mode;            // 1 in a mission, 0 on the road, -1 the title world
    CHARACTER_MOD mods[CHARACTER_MOD_COUNT];  // zeroed at every script boot
    struct {
        GAME_VEHICLE_MOTOR motor;
    } vehicle;
};
extern GAME game;
// --- game record
void game_init();
void game_segue_to_road();
void game_fade(int ticks);
void game_fade_clr(float r, float g, float b);
extern int32_t leader_playerid;  // the player whose start command clicks the default start button
// --- cursors
void cursors_disable(int flag);
void cursor_set_hide_timeout(int cursor, int ticks);
void cursors_navigate_buttons();
void cursor_reset_nearest(int player, float x, float y);
extern int cursor_timeout;
// --- team screen and the game-start pop-up
void team_set_selected_button(void *button);
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- character pools
void main_select_game_chars();
// --- shell buttons
extern int buttons_set_draw_;  // while 0 the shell's buttons draw nothing
// --- music selection
int main_music_disable(int flag);
int main_music_load(const char *name);
int main_music_switch(const char *name);
const char *main_music_last_known();
void main_music_set_global_volume(float volume);
struct THING;
struct SPRITE;
struct TILE;
constexpr int STANDIN_MAPS = 8;
// --- mission flow, world effects and doors that tile kinds call
int game_follow_link(THING *t, TILE *door, int tx, int ty);  // 0 here
void game_bits_from_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t count, float speed, float angle);
void game_shatter_spriteid(int32_t sprite, float x, float y, float vx, float vy, int32_t flip, float power, float r, float g,
                           float b);
int human_use_door(THING *h, TILE *door, int tx, int ty);  // 0 here
// --- rooms and locations of the level generator
struct ROOM {
    uint32_t events;       // word handle run with each MAP_EVENT_
    int32_t leader_arrivals;    // the leader's thing entered the map
    int32_t leader_departures;  // and left it
};
ROOM *mapgen_room(int mapid);          // maps 0..7 here
// --- game record: player slots and the map on view
extern THING *players[4];
extern int32_t curmapview;
struct CAMERA {
    float x, y;            // the view centre
};
extern CAMERA camera;
// --- actors: the type callbacks and what the thing module asks of them
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t weapon_projectile_action(THING *t, int32_t code, int32_t arg);
const char *item_name(THING *t);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
int32_t human_health(THING *t);                  // its character's health
// --- world effects: the crackle of a thing catching fire
void burn_sound(THING *t);
// --- shell services: the camera shake
void main_rumble_camera(float amount, float decay);
// --- the selected map's room
struct LOCATION;
LOCATION *mapgen_location_here();       // the location of that room, or null
void standin_set_location_here(int id); // tests: the location index "here" answers, -1 none
