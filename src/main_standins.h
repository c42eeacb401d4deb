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
    int32_t id;
    int16_t cur_thingid;      // its human on this mission, 0 none
    int8_t events_off;        // non-zero keeps the character out of main events
    uint8_t team_status;      // TEAM_STATUS_
    uint8_t location;         // LOCATION_
    int32_t party;            // travels with the party
    int32_t temp;             // temporary member
    int32_t health;           // 0 or less dead
    int32_t loot[8];
    uint32_t main_events;     // word handle run with the character and each main event
    char name[40];
};
enum {
    TEAM_STATUS_NONE = 0, TEAM_STATUS_FAMILIAR = 1, TEAM_STATUS_RECRUITED = 2, TEAM_STATUS_GOOD_LEFT = 3,
    TEAM_STATUS_MISSING = 4, TEAM_STATUS_BAD_LEFT = 5, TEAM_STATUS_DIED = 6,
};
enum { LOCATION_ROAD = 0, LOCATION_MISSION = 1 };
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
// --- map view and tiles
void map_set_view(int w, int h);
void tiledef_init();
// --- maps and tiles: the selected map's cells, until the map module is in.
// Maps 0..7, 32 by 32 tiles of 16 pixels unless map_init sizes them.
struct THING;
struct SPRITE;
constexpr int STANDIN_MAPS = 8, STANDIN_MAP_TILES = 32;
struct TILE_LAYER {
    int16_t spriteid;
    uint8_t spritebits;
    uint8_t quadlight;     // bits 0..3 light corners 0..3
    uint8_t spare0;
    int8_t offx, offy;
    uint8_t flipx, rot, spare1;
};
struct TILE {
    int8_t id;             // TILE_ kind
    TILE_LAYER layers[5];
    uint16_t occupant;     // thing id
    uint8_t wet;
    uint8_t edge;          // low two bits an EDGE_ value
    uint8_t roomid, destx, desty;
    uint32_t tile_cyoa;    // word handles
    uint32_t tile_events;
    float static_light[4][3];   // corners 0 left-top, 1 left-bottom, 2 right-top, 3 right-bottom
    float dynamic_light[4][3];
    int32_t pickle;        // stored zombie: looks, hit points and state
    uint8_t standin_solid; // is_pos_solid_for answers it
};
int map_select(int id);    // returns the id selected before; above 254 changes nothing and returns 0
int map_selected();
int map_init(int w, int h);  // the selected map, 16-pixel tiles; 1, or -1 outside maps 0..7
int map_exists(int id);
int map_tiles_w();
int map_tiles_h();
int map_pixels_w();
int map_pixels_h();
TILE *map_tile(int tx, int ty);
TILE *map_coord_tile(float x, float y);
int is_pos_solid_for(float x, float y, THING *t);  // off the map counts as solid
int thing_switch_to_map_pos(THING *t, int mapid, int x, int y);
void tile_clear_pickle(TILE *tile);
// --- level generation: rooms, locations and the region definition
struct ROOM;
ROOM *mapgen_room(int mapid);          // below the map count (at least 1)
int mapgen_room_locid(int mapid);
void mapgen_region_gen(int w, int h);        // map 0 of w by h tiles, map count 1
void mapgen_empty_region_gen(int w, int h);
void mapgen_scatter_junk();
int mapgen_complete_door_link(TILE *tile, int tx, int ty);
extern int standin_door_link_answer;   // what mapgen_complete_door_link answers (1)
// --- movement and world queries
int foreach_active_thing(int (*fn)(THING *t, void *user), void *user);
int is_spawn_tile_ok(int tx, int ty);
extern int standin_spawn_ok;            // what is_spawn_tile_ok answers (1)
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
THING *zombie_new(float x, float y);
void zombie_set_state(THING *t, int state);
void zombie_set_activity_time(int ticks);
void zombie_tile_try_unpickle(int tx, int ty, int ticks);
void zombie_pos_alert_here(ROOM *room);
void zombie_picklespawn_at_tilepos(int tx, int ty);
extern int standin_zombie_room;         // zombie_new answers null once this many were made (599)
// --- characters the game record reaches, until the character module is in
void chars_recycle(int keep_party);
void chara_move_loot_to_trunk(CHARACTER *c);
int team_slot_char(int slot);           // the party team's character in slot 0..3
// --- mission states, the road and the mission drawing
extern STATE game_start_mission_state;
extern STATE driving_state;
struct VEC2;
VEC2 game_title_camera_pos();
void base_render();
extern int32_t title_reset;
// --- shell services and sprite batches
struct SPRITE_QUAD;
SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch);
SPRITE_QUAD *main_sprite_batch_plot_centered(SPRITE *s, int flip, int batch);
void main_set_global_echo(int mode, float delay, float decay);
int main_mfi_controllers_connected();
int controls_poll_all_cmds(int player, int bits, VEC2 *dir);
int controls_dir_to_cmd(float x, float y);
struct STICK;
extern STICK touch_stick;  // the touch controls' stick
extern int32_t touch_cmd;  // command bits the touch buttons set this frame
struct CAMERA {
    float x, y;            // the view centre
    float motion_x, motion_y;
    float shake, shake_decay;
    float spare[3];
};
extern CAMERA camera;
// --- actors: the type callbacks and what the thing module asks of them
int32_t human_action(THING *t, int32_t code, int32_t arg);
int32_t zombie_action(THING *t, int32_t code, int32_t arg);
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t weapon_projectile_action(THING *t, int32_t code, int32_t arg);
const char *item_name(THING *t);
SPRITE *human_head_spr(THING *t, CHARACTER *c);  // null here
// --- the selected map's room
struct LOCATION;
LOCATION *mapgen_location_here();       // the location of that room, or null
void standin_set_location_here(int id); // tests: the location index "here" answers, -1 none
