// Weapons: the table of weapon definitions with its defaults and lookups,
// the weapon functions a definition selects (guns, chainsaw, flashlight,
// custom aiming), weapon items lying on the map, and the bullets and blasts
// guns and scripts make (weapons_guns.cpp). Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

struct THING;
struct SPRITE;
struct PARTICLE;
struct TILE;
struct VEC3;

constexpr int WEAPON_COUNT = 1026;
constexpr int WEAPON_PUNCH = 0, WEAPON_CUSTOM = 1;

enum {
    WEAPON_FUNC_NONE = 0,  // the plain melee swing
    WEAPON_FUNC_SHOOT = 1,
    WEAPON_FUNC_CHAINSAW = 2,
    WEAPON_FUNC_FLASHLIGHT = 3,
    WEAPON_FUNC_CUSTOM_AIMING = 4,
    WEAPON_FUNC_COUNT = 5,
};

// Run by the wielder's animation step with the human: the anim function each
// tick for the weapon in hand (non-zero: no plain swing), the pack function
// for the weapons in the other slots, the draw function in place of the plain
// drawing of the held weapon.
typedef int32_t (*WEAPON_ANIM_FN)(THING *human);
typedef void (*WEAPON_DRAW_FN)(THING *human, int flip);
struct WEAPON_FUNCS {
    WEAPON_ANIM_FN anim, pack;
    WEAPON_DRAW_FN draw;
};

struct WEAPON_XY { float x, y; };

// One weapon definition. Scripts write it by field name and by raw byte
// offset, so every offset below is fixed; gaps are alignment bytes, always 0.
// The function fields are row indexes of weapon_funcs (0..4), never addresses.
struct WEAPON_INFO {
    char name[41];                    // 0: shown; searched when tags is empty
    char chargename[9];               // 41: what its charges or rounds are called
    char tags[41];                    // 50: searched by weapon_find_id
    int32_t spriteid;                 // 92: sprite; some functions draw the ones after it too
    int32_t swoosh1id, swoosh2id;     // 96, 100: swing-trail sprites
    float swoosh_range, swoosh_dist, thrust_range, swoosh_vel;  // 104..116
    float leaning;                    // 120
    uint8_t default_only, no_held_sprite, skin_colour, no_zombie_break;  // 124..127
    uint8_t no_discard, unbreakable, glow;  // 128..130
    float cooldown;                   // 132: seconds between attacks
    float length;                     // 136
    uint8_t reserved140[4];
    float melee_start_angle, melee_windup_angle, melee_end_angle;  // 144..152, degrees
    float melee_start_reach, melee_windup_reach, melee_end_reach;  // 156..164
    float melee_reach, melee_retract; // 168, 172
    float melee_range;                // 176: pixels, feeds weapon_melee_range
    float melee_weapon_angle, melee_extra_chance, melee_thrown_speed, melee_thrown_lob;  // 180..192
    float melee_range_hint, melee_range_min_hint;  // 196, 200
    uint8_t melee_range_cooldown_hint;  // 204
    float melee_fatigue_scale, melee_fatigue_cooldown_scale;         // 208, 212
    float melee_fatigue_power_scale, melee_fatigue_knockback_scale;  // 216, 220
    float melee_score_scale, melee_pickup_scale;                     // 224, 228
    uint32_t melee_thrown_handler;    // 232: word handle, the events of its weapon items
    uint32_t wielder_handler;         // 236: word handle, events of the wielder
    uint8_t melee_extra_hits;         // 240
    WEAPON_XY melee_off;              // 244
    WEAPON_XY melee_shift;            // 252: also the muzzle flash offset of guns
    float gun_angle;                  // 260
    float bullet_radius;              // 264: hit radius of each bullet
    float shoot_thru;                 // 268: chance factor of passing a victim it killed
    float power, special_power;       // 272, 276: special: the chainsaw's hits
    float knockback, special_knockback, shot_knockback;  // 280..288
    uint8_t melee_skill, melee_thrown;  // 292, 293
    float melee_break_scale, melee_jam_scale, thrown_lift;  // 296..304
    uint8_t ammo_type;                // 308: LOOT_ kind of its rounds; non-zero reloads
    uint8_t fuel_type, melee_aiming, melee_aiming_offset;  // 309..311
    float burn_idle, burn_active;     // 312, 316: chainsaw ticks per unit of gas
    int32_t dropped_hp, ammo_max, fuel_max, stack_max;  // 320..332
    int32_t reserved336;              // 3, never read
    uint8_t stack_as_charges;         // 340: the stack counts charges; reloads
    uint8_t stack_no_show, no_ai_use, flammability, spreadability;  // 341..344
    uint8_t cock_sound;               // 345: kind of the cocking sound
    uint8_t gun_skill;                // 346
    uint8_t targeting;                // 347: custom aiming turns toward the target
    int8_t projectiles;               // 348: bullets per shot
    uint8_t revolver;                 // 349: cylinder size
    uint8_t shell_count;              // 350: shells per cycle when non-zero
    uint8_t auto_eject;               // 351: shells drop on the firing tick
    float lock_drift;                 // 352
    float shot_power;                 // 356: power of each bullet
    float reload;                     // 360: seconds of cooldown while reloading
    float gun_muzzle_scale;           // 364
    int32_t gun_muzzle_height;        // 368: pixels along the barrel to the flash
    uint8_t reserved372[8];
    int32_t laser_type;               // 380: bullet colours; non-zero: no bang, cocking or pump
    float burn_scale, range_guess, range_cone, range_aim_scale;  // 384..396
    uint8_t reserved400[4];
    float skill_angle_range;          // 404: degrees of aim error unskilled
    float skill_shoot_thru_scale;     // 408
    int32_t point_blank_dist;         // 412
    float boom_factor;                // 416: loudness and size of a shot
    float spread_factor;              // 420: scatter of bullets and flash
    float custom_retract;             // 424
    int32_t anim, pack, draw;         // 428, 432, 436: rows of weapon_funcs
};

static_assert(offsetof(WEAPON_INFO, chargename) == 41 && offsetof(WEAPON_INFO, tags) == 50);
static_assert(offsetof(WEAPON_INFO, spriteid) == 92 && offsetof(WEAPON_INFO, swoosh2id) == 100);
static_assert(offsetof(WEAPON_INFO, swoosh_vel) == 116 && offsetof(WEAPON_INFO, leaning) == 120);
static_assert(offsetof(WEAPON_INFO, default_only) == 124 && offsetof(WEAPON_INFO, glow) == 130);
static_assert(offsetof(WEAPON_INFO, cooldown) == 132 && offsetof(WEAPON_INFO, length) == 136);
static_assert(offsetof(WEAPON_INFO, melee_start_angle) == 144 && offsetof(WEAPON_INFO, melee_reach) == 168);
static_assert(offsetof(WEAPON_INFO, melee_range) == 176 && offsetof(WEAPON_INFO, melee_range_min_hint) == 200);
static_assert(offsetof(WEAPON_INFO, melee_range_cooldown_hint) == 204);
static_assert(offsetof(WEAPON_INFO, melee_fatigue_scale) == 208 && offsetof(WEAPON_INFO, melee_pickup_scale) == 228);
static_assert(offsetof(WEAPON_INFO, melee_thrown_handler) == 232 && offsetof(WEAPON_INFO, wielder_handler) == 236);
static_assert(offsetof(WEAPON_INFO, melee_extra_hits) == 240 && offsetof(WEAPON_INFO, melee_off) == 244);
static_assert(offsetof(WEAPON_INFO, melee_shift) == 252 && offsetof(WEAPON_INFO, gun_angle) == 260);
static_assert(offsetof(WEAPON_INFO, bullet_radius) == 264 && offsetof(WEAPON_INFO, power) == 272);
static_assert(offsetof(WEAPON_INFO, shot_knockback) == 288 && offsetof(WEAPON_INFO, melee_skill) == 292);
static_assert(offsetof(WEAPON_INFO, melee_thrown) == 293 && offsetof(WEAPON_INFO, melee_break_scale) == 296);
static_assert(offsetof(WEAPON_INFO, thrown_lift) == 304 && offsetof(WEAPON_INFO, ammo_type) == 308);
static_assert(offsetof(WEAPON_INFO, melee_aiming_offset) == 311 && offsetof(WEAPON_INFO, burn_idle) == 312);
static_assert(offsetof(WEAPON_INFO, dropped_hp) == 320 && offsetof(WEAPON_INFO, stack_max) == 332);
static_assert(offsetof(WEAPON_INFO, reserved336) == 336 && offsetof(WEAPON_INFO, stack_as_charges) == 340);
static_assert(offsetof(WEAPON_INFO, cock_sound) == 345 && offsetof(WEAPON_INFO, targeting) == 347);
static_assert(offsetof(WEAPON_INFO, projectiles) == 348 && offsetof(WEAPON_INFO, auto_eject) == 351);
static_assert(offsetof(WEAPON_INFO, lock_drift) == 352 && offsetof(WEAPON_INFO, gun_muzzle_height) == 368);
static_assert(offsetof(WEAPON_INFO, laser_type) == 380 && offsetof(WEAPON_INFO, range_aim_scale) == 396);
static_assert(offsetof(WEAPON_INFO, skill_angle_range) == 404 && offsetof(WEAPON_INFO, point_blank_dist) == 412);
static_assert(offsetof(WEAPON_INFO, boom_factor) == 416 && offsetof(WEAPON_INFO, custom_retract) == 424);
static_assert(offsetof(WEAPON_INFO, anim) == 428 && offsetof(WEAPON_INFO, pack) == 432);
static_assert(offsetof(WEAPON_INFO, draw) == 436 && sizeof(WEAPON_INFO) == 440);

// Zeroed and filled with defaults by weapons_init (start-up and the scripts'
// reset), then written by the weapon-definition words; lives until exit.
extern WEAPON_INFO weapon_info_[WEAPON_COUNT];
extern WEAPON_FUNCS weapon_funcs[WEAPON_FUNC_COUNT];

// --- the table
void weapons_init();                           // every entry back to its defaults
void weapondef_(int32_t id, const char *name);  // defaults and name into one entry; logs a bad id
// An entry; any id outside 0..1025 gets a zeroed scratch record, zeroed again
// on every call, so what a caller writes there is gone the next time.
WEAPON_INFO *weapon_info(int32_t id);
WEAPON_INFO *weapon_info_writeable(int32_t id);

// --- lookups
SPRITE *weapon_sprite(int32_t id);             // null for an id outside the table
int32_t weapon_melee_range(int32_t id);        // pixels, at least 20; 16 for the fist and bad ids
float weapon_cooldown_time(int32_t id, int32_t reloading);  // seconds; 0.5 for bad ids
void weapon_bullet_colour(float *out, int32_t type, int32_t seed);  // RGB, flickering with game_ticks
VEC3 weapon_bullet_colour(int32_t type, int32_t seed);              // the same colour as a value
int weapon_is_ranged(const WEAPON_INFO *w);    // shoots or aims like a gun
int weapon_is_custom_aiming(const WEAPON_INFO *w);
int32_t weapon_find_id(const char *text);      // first entry whose tags (else name) hold it; 0 none

// The functions an entry selects; null when none or when its row is not 0..4.
WEAPON_ANIM_FN weapon_anim_func(const WEAPON_INFO *w);
WEAPON_ANIM_FN weapon_pack_func(const WEAPON_INFO *w);
WEAPON_DRAW_FN weapon_draw_func(const WEAPON_INFO *w);

// --- weapon items
void weapon_setup_new(THING *t, int32_t id);   // turns a thing into a weapon item
THING *weapon_new(int32_t id);                 // a new weapon item; null when the table is full

// --- weapon functions
int32_t custom_aiming_anim(THING *h);
int32_t chainsaw_anim(THING *h);
void chainsaw_draw(THING *h, int flip);
int32_t flashlight_anim(THING *h);
int32_t flashlight_anim_pack(THING *h);
void flashlight_draw(THING *h, int flip);

// --- guns, bullets and blasts (weapons_guns.cpp)
void weapons_guns_reset();                     // the sound stamps
int32_t shoot_anim(THING *h);
int weapon_shoot(THING *shooter, int32_t id, float x, float y, float angle);  // 1 when every bullet was made, else how many
THING *weapon_new_bullet();                    // a bullet on the selected map; null when no slot is free
int32_t weapon_projectile_action(THING *p, int32_t code, int32_t arg);
int do_bullet_check(THING *p);                 // 1 while the bullet flies on
int32_t blast_handle_overlap(THING *other, void *blast);
int32_t gun_particle(PARTICLE *p);
int32_t bullet_particle(PARTICLE *p);
int32_t bullet_particle_update(PARTICLE *p);
