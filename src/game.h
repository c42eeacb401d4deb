// The game record and the flow of a game: a new game, mission start and the
// party's placement, the segues between the road and a mission with their
// fades, map switching and door links, the party team and its leader,
// absentees and the way back to the road, room alerts and the zombies stored
// in tiles, the game's seeded generator, the floating-text pad and the world
// behind the title screens. Main thread only.
#pragma once
#include <cstdint>
#include <type_traits>

#include "src/lighting.h"
#include "src/character.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"

struct THING;
struct BUTTON;
struct STATE;
struct VEC2;

constexpr int GAME_ROOMS = 200;
constexpr int GAME_MISSION_TIMERS = 16;
constexpr int GAME_TEAM_SLOTS = 4;
constexpr int GAME_TRUNK_WEAPONS = 15;
constexpr int GAME_TEXTPAD_SIZE = 8192;
constexpr int GAME_ABSENT_TILES = 8;
enum { GAME_MODE_TITLE = -1, GAME_MODE_ROAD = 0, GAME_MODE_MISSION = 1 };
enum { MAP_EVENT_VIEW_ENTER = 4, MAP_EVENT_VIEW_LEAVE = 5 };

// One map of the mission: map 0 is the region, the rooms follow. Cleared with
// the per-mission block; the level generator fills the rest.
struct MISSION_TIMER {
    int32_t initial;    // ticks it started with; 0 a free slot
    int32_t remaining;
    int32_t hint;       // for the scripts
    uint32_t handler;   // word handle run when it expires
};

struct GAME_TRUNK_WEAPON { int32_t weapon, count; };

struct GAME_VEHICLE_MOTOR {
    float freq1, freq2, filt_low, filt_high, duty1, duty2, q;  // the car's engine sound
};

struct GAME_VEHICLE {
    int32_t which;      // 0: the party has no car
    int32_t variant;
    float speed_display, engine_display, chassis_display, armour_display;  // gauges, 0..1
    float max_gas;      // the tank
    GAME_VEHICLE_MOTOR motor;
};

// Zeroed at every mission start (by assignment), then given its defaults.
struct GAME_MISSION {
    int32_t zombie_aggro;
    int32_t zombie_basespawn;     // edge-spawn base rate
    int32_t zombie_nightspawn;    // edge-spawn darkness rate
    float zombie_alertscale;
    int32_t zombie_activity_time;
    int32_t location_count;
    int32_t no_time;              // the clock stands still while set
    int32_t edge_spawn[4];        // weights of the map edges by EDGE_
    float wind_force;
    REGION_MISSION region_pick;   // the location picks' copy of the region's choices
    LOCATION locations[LOCATION_MAX];  // the region's locations
    ROOM rooms[GAME_ROOMS];       // by map id
};

// The running game: cleared by game_init when a game starts (and by the title
// world's set-up), then lives until the next game_init.
struct GAME {
    uint32_t gameseed;            // the game's seeded generator
    GAME_RGB water;               // colour of water tiles
    int32_t curmapview;           // map on screen
    int32_t flash_countdown;
    int32_t killed_countdown;
    int32_t game_over_countdown;
    int32_t less_blurbage, road_theme;
    float weather;                // 0 clear, below 0 overcast, above 0 rain
    int32_t road_lighting, travel_days;
    // tint block
    float base_lighting;          // camera light radius (the script's in manual mode)
    float gloom_lighting;         // strength of the camera light
    float near_bright;            // extra brightness of the near thing colour
    int32_t lighting;             // radius in use; 0 all full bright
    int32_t light_mode;           // 0 automatic
    GAME_RGB clr_near_tile, clr_far_tile, clr_near_thing, clr_far_thing;          // current
    GAME_RGB clr_near_old, clr_far_old, clr_near_set, clr_far_set;                // tiles: start, target
    GAME_RGB clr_near_old_thing, clr_far_old_thing, clr_near_set_thing, clr_far_set_thing;  // things
    int32_t clr_ticks;            // frames left in the transition
    int32_t clr_start_ticks;      // its length
    int32_t orders_combat, orders_tactic;
    uint8_t pending_door_links;
    GAME_MISSION mission;
    int32_t map_count;            // maps in use
    CHARACTER_MOD mods[CHARACTER_MOD_COUNT];  // kept across games: the scripts fill it at boot
    int8_t mode;                  // GAME_MODE_
    THING *players[4];            // slot 0 the main player, 1..3 the buddies
    int32_t temps_used;
    int32_t clock;                // mission clock, game seconds
    int32_t globalecho;           // echo applied when the running state is entered
    float globalecho_delay, globalecho_decay;
    int32_t mission_loot[8];      // by LOOT_ kind
    int32_t mission_kills;
    MISSION_TIMER timers[GAME_MISSION_TIMERS];
    int32_t leader_charid;
    int32_t leader_playerid;      // 0..3; 4 or more reads as 0
    int32_t buddy_charid[4];      // per player slot, when the party left the last mission
    int32_t team_charid[GAME_TEAM_SLOTS];  // the party team, 0 an empty slot
    int32_t trunk_loot[8];        // by LOOT_ kind
    GAME_TRUNK_WEAPON trunk[GAME_TRUNK_WEAPONS];
    CHARACTER characters[256];    // the game pool
    GAME_VEHICLE vehicle;
    int32_t menu_selected_charid;
    int32_t locediting;           // a location layout is being edited
};
static_assert(std::is_standard_layout_v<GAME> && std::is_trivially_copyable_v<GAME>);

// Zeroed by game_init (the title world, a new game, a reboot), which keeps
// the modifier table: script_init zeroes that at each boot and the boot
// scripts fill it. A mission start clears only the mission's fields. Lives
// until exit; game.characters is the game pool.
extern GAME game;
extern int game_debug_nozomb;  // no zombies from stored spawns or alerts while set

// --- game and mission
void game_reset();  // tests: the record, the fade, the text pad and the vehicle
void game_init();
void game_start_mission();
int game_segue_to_ex(int target, int all);
int game_segue_to(int target);
int game_segue_to_mission();
int game_segue_to_road();
void game_switch_to_map(int mapid);
int game_follow_link(THING *t, TILE *tile, int tx, int ty);  // 1 when it went through
void leader_set_thing(THING *t);
void game_title_setup();
void game_title_render();

// --- fades (the state is the session's)
void game_fade_clr(float r, float g, float b);
void game_fade(int ticks);  // >0 toward the colour, <0 back from it, 0 reverses
void game_wipe(int ticks);
void game_fade_off();  // no fade at once, nor the screen particles drawn with it
void game_fade_draw();
float game_fade_coverage();  // 0 clear .. 1 covered

// --- party and leader
int game_get_team_member(int n);
int game_get_first_valid_team_member();
int game_chara_set_team_status(int charid, int status);  // 1, or 0 when refused
int game_chara_to_party(int charid, int value);
int game_set_group_chara_location(int charid, int location);
int game_chara_recruit(int charid, int location);  // the leader before
int game_chara_decruit(int charid, int status);
int game_is_human_absent_ex(const THING *t, const THING *leader, int tiles);
int game_is_human_absent(const THING *t, const THING *leader);
int game_leader_count_party_absentees(const THING *leader, THING **last);
void game_set_vehicle(THING *t);
THING *game_vehicle();
void game_vehicle_drivein();
void game_vehicle_driveout();

// --- commands
int32_t game_poll_touchscreen_cmds(VEC2 *out);
int32_t game_poll_all_cmds(int player, int arg, VEC2 *out);

// --- zombies in rooms
void game_alert_room_ex(int mapid, float x, float y, float strength, int flag);
void game_alert_room(int mapid, float x, float y, float strength);
int game_link_get_roomid(const TILE *tile);
void game_clear_all_pickles();
int game_pos_zombify(float x, float y, int count, int radius);  // zombies made
void game_room_zombify_chance(float chance);

// --- the seeded generator
int game_mrand();
float game_frnd(float lo, float hi);
int game_rnd(int lo, int hi);
int game_onein(int n);
int game_rnd5050();
float game_rndsign();

// --- small operations
const char *game_textpad_add(const char *text);
int32_t game_textpad_offset(const char *text);  // where a copy sits in the pad; -1 outside it
const char *game_textpad_at(int32_t offset);     // "" outside the pad
void game_colour_swap(BUTTON *b);
void game_set_global_echo(int enabled, float delay, float decay);
