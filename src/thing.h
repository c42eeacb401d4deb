// Things: the one record of every human, zombie, item and projectile on a
// mission map, the fixed table of 610 slots, the dispatch of engine actions
// to the type callbacks, thing events to the scripts, and getting in and out
// of containers. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct fs_system;
struct PARTICLE;

constexpr int32_t THING_SLOTS = 610, THING_ID_MAX = 599, THING_SEARCH = 600;
constexpr uint8_t THING_NOWHERE = 255;  // .mapid of the dummy thing, lastmapid before any switch

enum { THING_NONE = 0, THING_HUMAN = 1, THING_ZOMBIE = 2, THING_ITEM = 3, THING_PROJECTILE = 4, THING_TYPES = 5 };
enum { ITEM_BASIC = 0, ITEM_PICKUP = 1, ITEM_WEAPON = 2, ITEM_VEHICLE = 3, ITEM_SPARK = 4 };
enum { TILEFLAG_NO_COLLIDE = 1, TILEFLAG_NO_EDGE_LIMIT = 2 };

// Engine actions sent to the type callbacks; the argument is usually a thing id.
enum {
    THING_ACTION_DRAW = 1,
    THING_ACTION_FREE = 3,
    THING_ACTION_TICK = 4,
    THING_ACTION_PAUSED_TICK = 5,
    THING_ACTION_PUSHED = 7,       // another thing (argument) pushes into it
    THING_ACTION_PUSH = 8,         // it pushes into another thing
    THING_ACTION_WALL = 9,
    THING_ACTION_LEAVE_TILE = 10,  // onto another tile, or about to leave its map
    THING_ACTION_ARRIVED = 11,
    THING_ACTION_WALKOVER = 12,
    THING_ACTION_THROWN_HIT = 13,
    THING_ACTION_HARD_LANDING = 14,
    THING_ACTION_GOT_IN = 17,      // a thing (argument) got into it
    THING_ACTION_GOT_OUT = 18,
};

// Thing events delivered to the scripts.
enum {
    THING_EVENT_NEW = 1,
    THING_EVENT_PICKUP = 2,
    THING_EVENT_DROP = 3,
    THING_EVENT_ACTION = 4,
    THING_EVENT_NO_LOOT = 5,
    THING_EVENT_BREAK = 6,
    THING_EVENT_DIED = 7,
    THING_EVENT_DID_HIT = 8,
    THING_EVENT_WAS_HIT = 9,
    THING_EVENT_DO_INSIDE = 10,
    THING_EVENT_DID_BURN = 15,
    THING_EVENT_BUMP = 16,
    THING_EVENT_PUSH = 17,
    THING_EVENT_OVERLAP = 18,
    THING_EVENT_SWING = 19,
    THING_EVENT_SHOOT = 20,
    THING_EVENT_THROW = 21,
    THING_EVENT_GOT_FATIGUED = 22,
    THING_EVENT_WIELD = 23,
    THING_EVENT_PACK = 24,
    THING_EVENT_BOUNCE = 25,
    THING_EVENT_LAND = 26,
    THING_EVENT_WALL = 27,
    THING_EVENT_ANIMATE = 28,
    THING_EVENT_OUTTA_AMMO = 29,
    THING_EVENT_TIMER = 30,
    THING_EVENT_FREE = 31,
    THING_EVENT_WAS_BLASTED = 32,
    THING_EVENT_UNBOLTED = 33,
    THING_EVENT_AI_ASSESS = 34,
    THING_EVENT_CUSTOM = 35,
};

constexpr int32_t FORTH_USERTYPE_THING = 1;  // user index of THING values on the script stack

struct THING_XY { float x, y; };
struct THING_XYZ { float x, y, z; };
struct THING_RGBA { float r, g, b, a; };

// The wielded-weapon view of the data block (humans).
struct THING_WEAPON_STATE {
    uint8_t hint, info, frame;
    uint8_t spare_;
    float val;
    float scale;
    float user;       // for scripts
    float angle_add;
    float reach;
    THING_XY off;
};

// The car view of the same bytes: chassis, chassis_max and engine over hint,
// info and frame; armour to carspeed_max over val; repair over the first byte
// of scale; mpg over user.
struct THING_VEHICLE_STATE {
    uint8_t chassis, chassis_max, engine, engine_max;
    uint8_t armour, armour_max, carspeed, carspeed_max;
    uint8_t repair;
    uint8_t spare_[3];
    float mpg;
    uint8_t rest_[16];
};

union THING_DATA {
    uint8_t bytes[32];  // .databyte@ and .databyte!, index modulo 32
    int32_t ints[8];    // .dataint@ and .dataint!, index modulo 8
    THING_WEAPON_STATE weapon_state;
    THING_VEHICLE_STATE vehicle_state;
};

// The test that swings, bullets and blasts run against the things around.
struct THING_HITCHECK {
    float mode;           // non-zero: a bullet hits items with its full radius
    int32_t dist;
    int32_t hits_allowed;
    int32_t closest_dist;
    int32_t blast;        // non-zero makes a blast; positive blasts hurt humans
    uint16_t source_id;
    uint16_t lasthit_id;
    uint16_t closest_id;
    float rad;
    float power, power_max;
    float knockback;
    float shoot_thru;
    THING_XY dir;
    THING_XY pos;
    int32_t hit_count;     // things overlapped by the last check
    int32_t hurts_humans;  // set before a blast's check
    int32_t wall_hits;     // solid points found by a swing's wall scan
    THING_XY wall_pos;     // the last of them
};

struct THING_ANIM {
    int32_t counter;
    int32_t weapon_counter;
    int32_t swung_weaponid;
    int32_t hint;
    uint8_t weapontop;
    uint8_t flop;
    int8_t state;       // ANIM_ state of humans, body state of zombies, drive state of the car (+-2 driving)
    uint8_t substate;
    int8_t info;        // a bullet's trail style: 0, positive or negative
    int8_t extra;
    float floatheight;
    float floatval;
    THING_XY off;
};

struct THING_AI {
    int32_t state;        // its low byte is .zomb.state
    int32_t persist;
    uint32_t follow_flags;
    int32_t follow;
    int32_t move;
    int32_t action;
    int32_t assess;
    int32_t react;
    int32_t wait;
    int32_t engage;
    int32_t countup;
    int32_t counter;
    int32_t weapon_wanted;
    int32_t threat_mode;
    int32_t threat_time;
    int32_t safety_time;
    int32_t wander_mode;
    int32_t path_stuck;
    uint16_t followid;
    uint16_t moveid;
    uint16_t fleeid;
    uint16_t actionid;
    THING_XY followpos;
    THING_XY wander_pos;
    THING_XY steer;         // smoothed steering vector
    THING_XY threat_centre;
    float threat_spread;
};

struct THING_ZOMB {
    int8_t state;  // aggression 0..3: the low byte of ai.state
};

struct THING_ITEM_STATE {
    uint8_t opened;
    uint8_t locked;
    uint8_t status;
    uint8_t landed;   // a thrown weapon item came to rest; cleared while it flies
    int32_t hint;
    int32_t charges;
};

// One thing. Scripts reach its fields through accessors and raw offsets, so
// it is standard-layout, of fixed-width fields only, with no pointer inside:
// ids are 16-bit slot numbers (0 none), word handles 32-bit handles of the
// script system, the effect and particle it keeps are slot numbers.
// The table is zeroed at start-up and by game_things_init; a slot is in use
// while .id is non-zero.
struct THING {
    uint16_t id;          // own slot; 0 while free
    uint8_t typeid_;      // .typeid: THING_ type
    uint8_t subtypeid;    // per type; ITEM_ kind for items
    uint8_t mapid;        // map it is on; 255 nowhere
    uint8_t lastmapid;    // map before its last switch; 255 none
    uint16_t bucket_next; // next thing in the same spatial bucket
    uint8_t flip;
    uint8_t walkover;
    uint8_t low_profile;
    uint8_t layer;        // things draw by layer, then by y
    uint8_t tileflags;    // TILEFLAG_ bits
    uint8_t nocollide;
    uint8_t bolted;
    uint8_t boltstr;
    uint8_t nopush;
    uint8_t unseen;
    uint8_t noshadow;
    int8_t thrown_margin; // extra overlap margin against thrown things (zombies 4)
    uint8_t nodust;
    uint8_t flies;        // fly-particle rate
    float wind;
    THING_XYZ oldpos;     // last position not inside a wall
    THING_XYZ pos;        // map pixels; z is the height, negative above the ground
    THING_XYZ vel;        // pixels per tick
    float angle;
    float rot;
    float gravity;
    uint16_t overlap_id;
    uint16_t interact_id;
    uint16_t inside_id;   // container it sits in; 600 or more counts as none
    uint16_t just_hit_id;
    float mass;
    float friction;
    float bounce_friction;
    int8_t fade;
    uint8_t wall_hit;     // the last move ran into a wall
    uint8_t flammability;
    uint8_t spreadability;
    int32_t burning;      // ticks of burning left; negative: fire-proof, counting up
    uint8_t reburn;
    uint8_t no_lighting;
    uint8_t glow;
    uint8_t leaveok;
    int32_t tick_count;   // ticks its tick action has run
    int32_t activity_timer;
    int16_t thingseed;    // staggers periodic work
    int16_t timer;        // THING_EVENT_TIMER at 0
    int16_t timer_hint;
    int16_t timer_base;
    float timer_float;
    int32_t report_particle;  // particle slot + 1 of its report text; 0 none
    int32_t report_tick;      // that particle's start tick, so a reused slot is not taken for it
    int32_t fx;               // effect slot + 1 of the sound it keeps running; 0 none
    uint32_t cyoa;            // word handles
    uint32_t events;
    uint32_t action;
    uint32_t user_word;
    int32_t action_icon;
    int32_t inaction_icon;
    THING_XYZ rad;        // circle of rad.x when rad.y is 0, else a box; rad.z half height
    THING_XY wallbox;     // wall-probe box; 0, 0 a single point
    THING_RGBA clr;
    THING_XY scale;
    int16_t spriteid;
    uint8_t uncentered;
    uint8_t loot;         // LOOT_ kind
    uint16_t itemtype;    // item kind; the weapon id of a weapon item
    uint8_t openable;     // the byte after itemtype
    uint8_t spare0_;
    THING_ITEM_STATE item;
    int32_t amount;       // loot amount
    THING_HITCHECK hitcheck;
    int32_t charid;       // CHARACTER of a human
    int32_t zombietype;   // head | body << 8 | legs << 16
    uint16_t shooterid;
    uint8_t legframe;
    uint8_t turnframe;
    uint8_t faceframe;
    int8_t aiming_mode;   // 0 free, above 0 follows the target, below 0 frozen
    uint16_t take_id;     // taken at its next tick, then cleared
    float move_angle;
    float swing_angle;
    float face_angle;     // facing that follows movement while a cooldown locks the aim
    float aim_angle;
    float lock_angle;
    THING_XY move_dir;
    THING_XY last_move_dir;
    THING_XY last_tile_pos;  // centre of the tile it last moved onto, or its arrival point
    THING_XY arrival_pos;    // where it arrived on its current map
    int32_t offscreen_counter;
    THING_XY shudderpuff;
    int8_t shudder;
    uint8_t taking;       // the tick takes take_id: no weapon-switch report
    uint8_t weapon_switch;
    uint8_t weapon_slot_using;
    uint8_t weapon_swap_select;
    uint8_t swap_attack;  // attack without the ATTACK command
    uint8_t force_throw;  // the next attack throws the wielded weapon
    uint8_t weapon_no_hit_human;
    uint16_t nearest_enemy_id;
    uint16_t nearest_fire_id;
    int32_t nearest_enemy_dist2;
    int32_t nearest_fire_dist2;
    int32_t target_best_dist2;
    float target_best_score;
    uint16_t nearest_human_id;
    uint16_t nearest_friend_id;
    int32_t nearest_human_dist2;
    int32_t nearest_friend_dist2;
    uint16_t nearest_interact_id;
    uint16_t nearest_pickup_id;
    int32_t nearest_interact_dist2;
    float threat_level;
    float threat_dist2;
    int32_t threat_count;
    THING_XY threat_pos;
    THING_XY targetpos;
    THING_XY destpos;
    uint16_t targetid;
    uint16_t carryid;
    uint16_t carrierid;
    uint16_t throwerid;
    uint16_t thrown_carry_id;  // carried thing remembered at a throw
    uint16_t spare1_;
    THING_DATA data;           // 32 script bytes, the weapon view or the car view
    THING_ANIM anim;
    int32_t hitpoints;
    int16_t cooldown;
    int16_t cooldown_set;
    int16_t action_cooldown;
    int16_t stun;
    int32_t actioncmd;         // CMD_FLAG_ bits of this tick
    int32_t actioncmd_old;
    uint32_t use_done;         // uses performed last tick
    uint32_t use_offered;      // USE_FLAG_ bits offered this tick
    uint32_t use_chosen;
    int32_t use_press_tick;
    int8_t fatigue;            // 60 or more is fatigued
    uint8_t invincible_counter;
    uint8_t no_hit;
    uint8_t no_do_damage;
    uint8_t lob_mode;
    uint8_t no_shoot;
    int8_t pause;              // hit-stop ticks; selects the paused tick
    uint8_t chatter;
    THING_XY use_tile_pos;     // tile centre picked for a door or tile use
    union {
        THING_AI ai;
        THING_ZOMB zomb;
    };
};

static_assert(std::is_standard_layout_v<THING> && std::is_trivially_copyable_v<THING>);
static_assert(sizeof(THING_DATA) == 32 && sizeof(THING_WEAPON_STATE) == 32 && sizeof(THING_VEHICLE_STATE) == 32);
// The shared storage the accessors rely on.
static_assert(offsetof(THING, zomb.state) == offsetof(THING, ai.state));
static_assert(offsetof(THING, data.vehicle_state.chassis) == offsetof(THING, data.weapon_state.hint));
static_assert(offsetof(THING, data.vehicle_state.chassis_max) == offsetof(THING, data.weapon_state.info));
static_assert(offsetof(THING, data.vehicle_state.engine) == offsetof(THING, data.weapon_state.frame));
static_assert(offsetof(THING, data.vehicle_state.engine_max) == offsetof(THING, data.weapon_state.frame) + 1);
static_assert(offsetof(THING, data.vehicle_state.armour) == offsetof(THING, data.weapon_state.val));
static_assert(offsetof(THING, data.vehicle_state.carspeed_max) == offsetof(THING, data.weapon_state.val) + 3);
static_assert(offsetof(THING, data.vehicle_state.repair) == offsetof(THING, data.weapon_state.scale));
static_assert(offsetof(THING, data.vehicle_state.mpg) == offsetof(THING, data.weapon_state.user));
static_assert(offsetof(THING, openable) == offsetof(THING, itemtype) + 2);
static_assert(offsetof(THING, data) % 4 == 0 && offsetof(THING, ai) % 4 == 0);
static_assert(sizeof(THING) == 732);

// Report texts (made by thing_report_ex) keep in their particle: the typed
// length in .framerate, the text length in .hook_w, the hold (ticks left
// while typing) in .total_ticks, and the keep-on-screen flag in .hook_ref_w.

typedef int32_t (*THING_ACTION_FN)(THING *t, int32_t code, int32_t arg);
struct THING_INFO {
    const char *name;
    THING_ACTION_FN action;
};

// Zeroed by game_things_init when a mission starts, when the title world is
// set up and when the intro starts; the thing module owns the slots, which
// thing_new hands out and thing_free gives back. The type actions are set
// again by the same call.
extern THING things[THING_SLOTS];
extern THING_INFO thing_info_[THING_TYPES];
extern THING *last_thing;     // made by the last thing_new, or null
extern int32_t last_thingid;

// --- table
void game_things_init();      // every slot free, no events; the type callbacks
void thing_type_set_action(int32_t type, THING_ACTION_FN fn);  // types 1..4
THING *thing_new(int32_t type);  // null when no slot is free
void thing_free(THING *t);
int32_t thing_latest();       // where the next search for a free slot starts

// --- lookups (an index and a range check)
// Inline: every tick asks these of each thing many times over.
inline THING *thing_get(int32_t id) { return id >= 1 && id <= THING_ID_MAX ? &things[id] : nullptr; }  // slot 1..599 in use or not, else null
THING *thing_get_valid(int32_t id);   // the same
inline THING *thing_get_active(int32_t id) {  // slot 1..599 in use, else null
    THING *t = thing_get(id);
    return t && t->id ? t : nullptr;
}
THING *thing_get_safe(int32_t id);    // slot 1..599, else the freshly zeroed dummy
THING *thing_dummy();
int32_t thing_id(const THING *t);     // slot of a pointer into slots 1..599, else 0
int thing_is_active(const THING *t);
int thing_is_here(const THING *a, const THING *b);  // both given, on one map
THING *player_get();                  // the leader player's thing
THING *leader_get();
void leader_set_playerid(int32_t n);  // unchecked; readers take 4 or more as player 0

// --- dispatch to the type callbacks
int32_t thing_action_ex(THING *t, int32_t code, int32_t arg);
int32_t thing_action(THING *t, int32_t code);

// --- script hooks
int game_thing_script_event_ex2(THING *t, THING *other, int32_t event, int use_default, int chara_too);
int game_thing_script_event_ex(THING *t, THING *other, int32_t event, int use_default);
int game_thing_script_event(THING *t, THING *other, int32_t event);
struct CHARACTER;
void game_thing_chara_script_event(CHARACTER *c, int32_t event);
void game_thing_main_script_event(THING *t, int32_t event);
void game_wielded_weapon_script_event(THING *t, int32_t event);  // the wielded weapon's wielder handler
void game_thing_cyoa(THING *t, THING *interactor);
void game_thing_action(THING *t, THING *interactor);
void game_tile_cyoa(int32_t tx, int32_t ty);
void game_tile_event(int32_t tx, int32_t ty, THING *t, int32_t code);
void game_map_script_event(int32_t mapid, int32_t event);
void game_location_script_event(int32_t locationid, int32_t event);

// --- small services
void thing_spit_spark(THING *source);
void thing_print_to_console(fs_system *sys, THING *t);
void thing_print_user(fs_system *sys, int32_t type, void *record);  // the printer of THING values
void thing_jump_to_human_room(THING *t, THING *human);
void game_vehicle_setup_default_motor();  // the party car's engine sound
PARTICLE *thing_report_particle(THING *t);  // its live report text, else null
void thing_set_report_particle(THING *t, PARTICLE *p);  // null clears

// --- particle hooks that follow a thing (.target_id)
int32_t smoke_particle_update(PARTICLE *p);
int32_t water_particle_update(PARTICLE *p);
int32_t game_shatter_particle_update(PARTICLE *p);
int32_t game_update_float_text(PARTICLE *p);

// --- getting in and out
int thing_get_in(THING *t, int32_t container_id);  // 1 when in
int thing_get_out(THING *t);                        // 0
void thing_inside_update(THING *t);
