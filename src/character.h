// Characters: the people of the game apart from any map. The two pools of
// 256 records and the switch between them, making, recycling and freeing,
// random generation and looks, modifiers and their script calls, weapon
// slots, loot and the voice. The stat operations are in src/char_stats.h.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SYNTH_EFFECT_STATE;
struct THING;

// --- sizes and constants the scripts see too
constexpr int CHARACTERS_MAX = 256;
constexpr int CUSTOM_CHARS_MAX = 96;
constexpr int CUSTOM_CHARS_EDIT_MAX = 97;
constexpr int CHAR_STAT_MIN = 0, CHAR_STAT_MAX = 6;
constexpr int CHARMAKE_LEADER = 255, CHARMAKE_BUDDY = 254;
constexpr int CHARACTER_MOD_COUNT = 64;
constexpr int CHARA_LOOT_KINDS = 8;   // LOOT_ kinds 0..7
constexpr int CHARA_WEAPON_SLOTS = 3;
constexpr int CHARA_DUMMY_THING_ID = 601;  // outside the thing table: thing_get_safe's dummy

enum {
    STAT_MORALE = 0, STAT_ATTITUDE, STAT_COMPOSURE, STAT_CHARM, STAT_WITS, STAT_LOYALTY,
    STAT_MEDICAL, STAT_MECHANICAL, STAT_SHOOTING, STAT_STRENGTH, STAT_DEXTERITY, STAT_FITNESS,
    STAT_VITALITY,
    STAT_COUNT,
    STAT_PSYCHE = 0,  // first of the six psyche stats
    STAT_SKILLS = 6,  // first of the seven skills
};

enum {
    TEAM_STATUS_NONE = 0, TEAM_STATUS_FAMILIAR = 1, TEAM_STATUS_RECRUITED = 2, TEAM_STATUS_GOOD_LEFT = 3,
    TEAM_STATUS_MISSING = 4, TEAM_STATUS_BAD_LEFT = 5, TEAM_STATUS_DIED = 6,
};
enum { LOCATION_ROAD = 0, LOCATION_MISSION = 1 };
enum {
    USE_INFO_NO_PICKUP = 1, USE_INFO_NO_USE_WEAPON = 2, USE_INFO_NO_DROP_WEAPON = 8,
    USE_INFO_CARRY_DOWNED_ZOMBIE = 16, USE_INFO_CARRY_ZOMBIE = 32, USE_INFO_NO_DEATH_DROP = 64,
};
enum {
    USE_FLAG_SWAP = 1, USE_FLAG_TAKE = 2, USE_FLAG_CARRY = 4, USE_FLAG_ACTION = 8, USE_FLAG_CYOA = 16,
    USE_FLAG_DOOR_OPEN_ACTION = 32, USE_FLAG_DOOR_CLOSE_ACTION = 64, USE_FLAG_DOOR_ACTIONS = 96,
    USE_FLAG_TILE_ACTION = 128, USE_FLAG_DROP_WEAPON = 256, USE_FLAG_DROP_LOOT = 512, USE_FLAG_ATTACK = 1024,
    USE_FLAG_THROW = 2048, USE_FLAG_SHOOT = 4096,
};

struct CHARACTER_VOICE {
    int32_t ex;                        // non-zero: the values below shape the babble
    float q, k, pitch, duty, flo, fhi, vol;  // 0 leaves the babble's own value (q and k always apply)
};
struct CHARACTER_RGBA { float r, g, b, a; };
struct CHARACTER_XY { float x, y; };

// AI tuning; what the AI does with it belongs to the human AI.
struct CHARACTER_AI {
    uint8_t pickup_gun_max, pickup_melee_max, attack_level, attack_mode;
    uint8_t prefer_weapon_slot;        // preferred weapon slot + 1; 0 none
    int32_t react_min, react_max, assess_min, assess_max;  // ticks
    int32_t timing_min, timing_max;    // two further timings without accessors (60, 180)
    float rush_chance, attack_chance, wander_chance, loot_chance, loot_dist, follow_leash, ranged_leash,
        safety_leash, safety_threshold, flock_dist, flee_dist, attack_dist, shoot_dist,
        shoot_obstacle_scan_step_size, shoot_obstacle_mass_min, threat_radius, threat_count_base,
        threat_dist_base, threat_threshold, threat_respond_chance, threat_relax_chance;
};

// One person. Scripts reach it through accessors and raw field words, and the
// character maker hashes and copies it whole, so its size and byte offsets are
// fixed. A slot is free while id, seed and the first name byte are all 0.
// The game pool is cleared with the game record, the custom pool with the
// session; chara_new_ex initialises a record.
struct CHARACTER {
    int32_t id;                 // own slot index; 0 while free
    int16_t cur_thingid;        // the human embodying it on this mission, 0 none
    int32_t seed;               // its own seed: name and voice come from it
    uint8_t spare0;
    int8_t events_off;          // non-zero keeps it out of main-event delivery
    uint8_t spare1;
    uint8_t team_status;        // TEAM_STATUS_
    uint8_t location;           // LOCATION_
    int32_t party;              // 1 while it travels with the party
    int32_t temp;               // non-zero for a temporary member
    char name[40];
    char perk[40];
    char trait[40];
    int16_t female;
    int16_t pet;                // non-zero: a pet of that kind
    CHARACTER_VOICE voice;
    int16_t bodytype, headtype, torsotype, legstype, facetype, hairtype, hattype, glassestype;
    int32_t skeleton_spriteid;  // sprite of its remains, 0 the default
    int16_t specialmode;        // non-zero: looks from the special sheet
    uint16_t specialtype, specialhead, specialbody;  // special strips, 0 none
    int16_t skincolour, haircolour;  // palette indexes
    struct { CHARACTER_RGBA skin, hair, body; } tint;
    struct { CHARACTER_XY head, body; } scale;
    CHARACTER_XY headoff, footoff;
    float bounceval;
    float floatheight, floatval;
    int16_t floattoggle;
    float breathescale;
    int32_t health;             // 0 or less dead, exactly 1 injured
    char job[120];
    uint8_t spare2[4];          // unused; keeps the stat block where raw field scripts find it
    uint8_t known[STAT_COUNT];  // 1: the player sees the stat
    int8_t stats[STAT_COUNT];   // base stats 0..6 (.morale .. .vitality)
    int8_t stat_mods[STAT_COUNT];  // sums of the active modifiers' deltas
    int8_t bonus[STAT_COUNT];   // -100..100
    float speed_bonus;
    int32_t mod_flags;          // modifiers 0..31
    int32_t mod_flags2;         // modifiers 32..63
    int32_t use_info;           // USE_INFO_ bits
    int32_t use_filter;         // USE_FLAG_ bits of uses it may not make
    CHARACTER_AI ai;
    struct { int32_t ival, special_counter; float fval; } user;  // free for the scripts
    int32_t loot[CHARA_LOOT_KINDS];  // amount per LOOT_ kind
    int32_t weapon_default;     // used when the current slot is empty; 0 the bare hand
    struct { uint8_t slot_count; } carrying;  // 1..3; any other value counts as 3
    int32_t stackeda, weapona, weapon_nodropa;  // slot 0: stack, weapon id (0 empty), no-drop flag
    int32_t stackedb, weaponb, weapon_nodropb;  // slot 1
    int32_t stackedc, weaponc, weapon_nodropc;  // slot 2
    uint32_t main_events;       // word handle run at every main event, 0 none
    uint8_t spare3[12];
};
static_assert(std::is_standard_layout_v<CHARACTER> && std::is_trivially_copyable_v<CHARACTER>);
static_assert(sizeof(CHARACTER) == 736);
static_assert(offsetof(CHARACTER, events_off) == 13 && offsetof(CHARACTER, team_status) == 15);
static_assert(offsetof(CHARACTER, name) == 28 && offsetof(CHARACTER, job) == 320);
static_assert(offsetof(CHARACTER, known) == 444);
static_assert(offsetof(CHARACTER, stats) == 457 && offsetof(CHARACTER, stats) + STAT_VITALITY == 469);
static_assert(offsetof(CHARACTER, stat_mods) == 470 && offsetof(CHARACTER, bonus) == 483);
static_assert(offsetof(CHARACTER, ai) == 516 && offsetof(CHARACTER, loot) == 644);
static_assert(offsetof(CHARACTER, stackeda) == 684 && offsetof(CHARACTER, main_events) == 720);

// One of the 64 modifiers every character may have. Zeroed at every script
// boot and filled by the scripts.
struct CHARACTER_MOD {
    char desc[40];
    int8_t icon;
    char tags[40];
    int8_t stats[STAT_COUNT];  // added to the modifier sums of every character that has it
    uint8_t pad_[2];
    uint32_t handler;          // word handles: kept for the scripts
    uint32_t animate;          // run at the animation events of the character's human
    uint32_t command;          // run at the human's attack and swap commands
    uint32_t main_events;      // run at every main event
};
static_assert(sizeof(CHARACTER_MOD) == 112 && std::is_standard_layout_v<CHARACTER_MOD>);

// --- pools: every operation works on the active one
// The game pool is game.characters (zeroed with game by game_init, which also
// makes it the active one); the custom pool is session.custom_chars, which
// lives until exit.
extern CHARACTER *game_characters;   // the active pool
CHARACTER *main_select_game_chars();    // returns the pool that was active
CHARACTER *main_select_custom_chars();  // returns the pool that was active
void chara_reset();                  // tests: both pools and the dummy zeroed, the game pool active

// --- records
CHARACTER *chara_get(int id);        // the active pool, ids 0..255; null otherwise
CHARACTER *chara_get_safe(int id);   // the freshly made dummy for a bad id
CHARACTER *chara_get_game(int id);   // makes the game pool active; null for a bad id (pool unchanged)
CHARACTER *chara_get_custom(int id); // the custom pool's record; the active pool is left as it was
int chara_id(const CHARACTER *chara);  // index in the active pool, 0 outside it
THING *chara_thing(const CHARACTER *chara);       // its human, null without one
THING *chara_thing_safe(const CHARACTER *chara);  // the same through thing_get_safe

// --- making and freeing
int do_chara_new();                  // first free slot 1..255 initialised; 0 when full
int chara_new();                     // the same, recycling once when full
void chara_new_ex(int id);           // initialises slot id as a new character
void chars_recycle(int keep_party);  // frees every slot 1..255 not kept
void chara_free(int id);             // zeroes the slot (the dummy for a bad id)
CHARACTER *chara_default_ai_settings(CHARACTER *chara);
int chara_gen();                     // chara_gen_ex(18)
int chara_gen_ex(int rolls);         // a random character in a new slot; its id or 0
int chara_gen_ex2(int id, int rolls);  // the same into slot id 1..255; 0 for others

// --- stats by id, health, names
int chara_get_stat(int id, int stat);   // stat clamped to 0..12
int chara_get_max_health(int id);       // vitality when above 1, else 2
int chara_get_injury_count(int id);
int chara_is_injured(const CHARACTER *chara);
int chara_is_dead(const CHARACTER *chara);
const char *chara_stat_name(int stat);  // "invalid" outside 0..12
void chara_dump_stats(const CHARACTER *chara);  // to the console, and the text pad while it echoes
CHARACTER *chara_debug_stats(CHARACTER *chara);

// --- modifiers (n 0..63; others ignored). The sums change only through the refresh.
void chara_set_modnum(CHARACTER *chara, int n);
void chara_clear_modnum(CHARACTER *chara, int n);
int chara_check_modnum(const CHARACTER *chara, int n);
void chara_refresh_stat_mods(CHARACTER *chara);
void chara_call_command_mods(CHARACTER *chara);
void chara_call_animate_mods(CHARACTER *chara, int frame);
void chara_call_main_event_mod(CHARACTER *chara, int32_t event);
void chara_main_script_event(CHARACTER *chara, int32_t event);

// --- looks: style counts and random picks (female flag, unlocked extras)
int char_extra_head_count_max();
int char_extra_hair_count_max();
int char_extra_hat_count_max();
int char_extra_glasses_count_max();
int char_extra_body_count_max();
int char_extra_beard_count_max();
int char_head_count_ex(int female, int extra);
int char_hair_count_ex(int female, int extra);
int char_hat_count_ex(int female, int extra);
int char_glasses_count_ex(int female, int extra);
int char_body_count_ex(int female, int extra);
int char_beard_count_ex(int female, int extra);
int char_head_count(int female);     // with the session's unlocked extras
int char_hair_count(int female);
int char_hat_count(int female);
int char_glasses_count(int female);
int char_body_count(int female);
int char_beard_count(int female);
int chara_roll_head_id(int female, int extra);
int chara_roll_hair_id(int female, int extra);
int chara_roll_hat_id(int female, int extra);
int chara_roll_glasses_id(int female, int extra);
int chara_roll_body_id(int female, int extra);
int chara_roll_beard_id(int female, int extra);
int chara_rand_skinclr();

// --- weapon slots (a slot outside 0..count-1 holds nothing and takes nothing)
int chara_slot_max(const CHARACTER *chara);
int chara_slot_weapon(const CHARACTER *chara, int slot);
int chara_used_weapon(const CHARACTER *chara, int slot);  // the default weapon for an empty slot
int chara_set_default_weapon(CHARACTER *chara, int weapon);
int chara_default_weapon(const CHARACTER *chara);
int chara_can_drop_weapon(const CHARACTER *chara, int slot);
int chara_is_nodrop_slot(const CHARACTER *chara, int slot);
int chara_set_weapon(CHARACTER *chara, int slot, int weapon, int force);  // 1 done, 0 refused
int chara_drop_weapon(CHARACTER *chara, int slot);  // the weapon it held, 0 when refused
int chara_weapon_stack(const CHARACTER *chara, int slot);
int chara_weapon_charges(const CHARACTER *chara, int slot);
int chara_weapon_stack_avail(const CHARACTER *chara, int slot);
int chara_weapon_charges_avail(const CHARACTER *chara, int slot);
int chara_inc_weapon_stack(CHARACTER *chara, int slot, int n);  // what did not fit
int chara_try_add_slot_weapon(CHARACTER *chara, int slot, int weapon);
int chara_try_add_free_weapon(CHARACTER *chara, int start, int weapon);
int chara_weapons_carried(const CHARACTER *chara);
int chara_weapon_slots_free(const CHARACTER *chara);
int chara_wrap_slot_used(const CHARACTER *chara, int n);
int chara_drop_weapons_to_trunk(CHARACTER *chara);  // 0 when the trunk reported full
int chara_set_preferred_slot(CHARACTER *chara, int slot);
int chara_is_preferred_slot(const CHARACTER *chara, int slot);
int chara_clear_if_preferred_slot(CHARACTER *chara, int slot);
int chara_is_usable_as_preferred(const CHARACTER *chara, int slot);
int chara_ammo_for_weapon(const CHARACTER *chara, int weapon);

// --- loot
int chara_loot_amt(const CHARACTER *chara, int kind);
int chara_add_loot(int id, int kind, int n);  // 1, or 0 for a bad id or kind
void chara_move_loot_to_trunk(CHARACTER *chara);

// --- voice: the sound's slot, or the dummy sound
SYNTH_EFFECT_STATE *chara_babble(const CHARACTER *chara);
SYNTH_EFFECT_STATE *chara_ugh(const CHARACTER *chara);
SYNTH_EFFECT_STATE *chara_hup(const CHARACTER *chara);
