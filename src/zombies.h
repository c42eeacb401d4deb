// Zombies: things of type 2. Making them, their aggression and body states,
// the per-tick update with its lunge, grab, bite, smash and door bang, hits
// and death (zombies.cpp); their decisions and how noises reach them
// (zombies_ai.cpp); folding idle ones into the tile they stand on and
// rebuilding them (zombies_store.cpp); their drawing, gore, blood and voice
// (zombies_draw.cpp). Main thread only, except the voice patch, which runs
// on the audio thread.
#pragma once
#include <algorithm>
#include <cstdint>

#include "src/game.h"
#include "src/thing.h"
#include "src/tiledef.h"

struct ROOM;
struct PARTICLE;
struct SYNTH_EFFECT_STATE;

constexpr int32_t ZOMBIE_MAX = 500;  // zombie_new refuses at this many
extern int32_t zombie_no_zomb;       // the no_zomb! switch: no zombies are made while set

enum { ZOMBIE_UPRIGHT = 0, ZOMBIE_FALLEN = 1, ZOMBIE_GETTING_UP = 2, ZOMBIE_CARRIED = 3 };

// --- module state (tests)
void zombies_reset();     // sound guards, the quiet flag, the moan guard

// --- making, looks and states (zombies.cpp)
THING *zombie_new(float x, float y);  // null at ZOMBIE_MAX zombies or a full table; the dummy while no_zomb! is on
int32_t zombie_randtype();            // head | upper body << 8 | legs << 16
// .zomb.state read clamped to 0..3; inline, as each zombie's tick asks it often.
inline int zombie_state(const THING *z) { return z ? std::clamp<int>(z->zomb.state, 0, 3) : 0; }
int zombie_set_state(THING *z, int state);  // plus the region's offset, clamped; returns the new state
int zombie_calc_state(int state);     // the larger of state and the region's offset
inline int zombie_is_fallen(const THING *z) { return z && z->anim.state == ZOMBIE_FALLEN; }
void zombie_free(THING *z);
PARTICLE *pos_particle(float x, float y);  // a one-tick red marker
int zombie_max_for_room(int mapid);
inline int32_t zombie_activity_time() { return game.mission.zombie_activity_time; }  // inline: every aim sets it
void zombie_set_activity_time(int32_t ticks);

// --- the tick, hits and actions (zombies.cpp)
void zombie_update(THING *z);
void zombie_bang_door(THING *z);
int zombie_hit(THING *z, int damage);  // 1 when hit; 0 for a non-zombie or an invincible one
int32_t zombie_action(THING *z, int32_t code, int32_t arg);

// --- decisions and alerts (zombies_ai.cpp)
void zombie_ai(THING *z);
void zombie_set_target(THING *z, float x, float y);
void zombie_try_attack(THING *z, int32_t id, int forced);
void zombie_ai_item_bump(THING *z, THING *item);
void zombie_ai_bro_bump(THING *z, THING *other);  // does nothing
int32_t zombie_target_enemy(THING *t, void *zombie);  // the enemy-scan callback; 0
int32_t zombie_pos_alert_here(ROOM *alert);  // zombies reached
int32_t func_alert_zombie(THING *t, void *alert);
void zombies_ai_reset();  // the moan guard

// --- stored in tiles (zombies_store.cpp)
int zombie_try_pickle(THING *z);  // the storing step of the tick: 1 when stored and freed
// The zombie a floor tile with hit points holds, rebuilt; 1 when rebuilt.
int zombie_tile_unpickle(TILE *tile, int tx, int ty, int32_t activity);
// The same for any tile: inline, as the view's tiles are asked every tick and few hold one.
inline int zombie_tile_try_unpickle(int tx, int ty, int32_t activity) {
    TILE *tile = map_tile(tx, ty);
    // A tile with hit points holds a zombie; one without holds none to rebuild.
    if (!tile || tile->pickle.hitpoints == 0 || tile->id < TILE_FLOOR || tile->id > TILE_STAIRS) return 0;
    return zombie_tile_unpickle(tile, tx, ty, activity);
}
int zombie_picklespawn_at_tilepos(int tx, int ty);               // 1 when stored
int game_unpickle_map_around(int mapid, float x, float y);        // zombies rebuilt

// --- drawing, gore, blood and voice (zombies_draw.cpp)
void zombie_draw(THING *z, int row);
void zombie_slosh_out_some_guts(THING *z, int count);  // particles made
void zombie_slosh_out_some_bones_ex(THING *z, int count, int shatter);
void zombie_slosh_out_some_bones(THING *z, int count);
PARTICLE *game_blood_spray(THING *t, int count, int red);  // the last particle made
PARTICLE *game_blood_drop(THING *t, int red);
int32_t blood_bits_update(PARTICLE *p);
int32_t guts_bits_update(PARTICLE *p);
SYNTH_EFFECT_STATE *zombie_sound(THING *z);  // a voice, or the dummy
SYNTH_EFFECT_STATE *zombie_bite(THING *z);   // the thump of the bite, or the dummy
int32_t zombie_effect(SYNTH_EFFECT_STATE *fx);  // the voice patch (audio thread)
void zombies_quiet(int flag);
// The voice fixed by a zombie's id and head (null: the default voice).
struct ZOMBIE_VOICE { int c; float q, e, d; int i, j; };
ZOMBIE_VOICE zombie_voice(const THING *z);
void zombies_draw_reset();  // the sound guards of this file
