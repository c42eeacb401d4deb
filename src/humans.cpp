// Humans: making them and tying them to characters, the four player slots and
// the lead, values derived from the character, the hit pipeline that swings,
// bullets and blasts share, loot, use offers, weapon slots, reach and the
// checks used when a human plans a route. Main thread only.
#include "src/game_fx.h"
#include "src/humans.h"
#include "src/screen_utils.h"
#include "src/team.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/items.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

int32_t retrigger_delay = 0;
uint32_t human_last_creepy_tick = 0;

namespace {

// The party's loot line: its particle slot + 1 and start tick, so a slot
// reused by another particle is not taken for it.
int32_t loot_report_slot = 0;
int32_t loot_report_tick = 0;
uint32_t last_ruffle_tick = 0;
uint32_t last_chime_tick = 0;

// The highest kind, inclusive, and kinds start at 1. Functions below index loot tables with the
// kind itself, so those tables need an entry at index 7.
constexpr int LOOT_KINDS_MAX = 7;
// First character of the report shown for health below zero. human_report_health looks for it to
// tell its own mark from other text over the same human.
constexpr char DEATH_MARK = '\347';
constexpr int TILE_PX = 16;
constexpr int QUAD_TILE_LIMIT = 624;  // maps up to this many tiles plan on quads

bool loot_kind_ok(int kind) { return kind >= 1 && kind <= LOOT_KINDS_MAX; }

// Null is turned into the id CHARACTERS_MAX, so it gets the same dummy character as a bad id. That
// is why the functions below read through the result without testing it.
CHARACTER *char_of(const THING *t) { return chara_get_safe(t ? t->charid : CHARACTERS_MAX); }

// Player slot of a thing, or -1.
int slot_of(const THING *t) {
    if (!t) return -1;
    for (int i = 0; i < 4; ++i)
        if (game.players[i] == t) return i;
    return -1;
}

const char *report_text(const PARTICLE *p) { return p ? game_textpad_at(p->hook_ref) : nullptr; }

// A rate limit that moves the stored tick only when it lets a call through, so refused calls do
// not lengthen the wait. With a limit of 15 and last at 100, tick 114 is refused and tick 115
// passes. The unsigned subtraction stays right when the counter wraps.
bool ticks_passed(uint32_t &last, uint32_t limit) {
    uint32_t now = static_cast<uint32_t>(zov_ticks);
    if (now - last < limit) return false;
    last = now;
    return true;
}

// thing_get_active, inline: the clear-position tests ask it for every probe.
inline THING *get_in_use(int32_t id) { return id >= 1 && id <= THING_ID_MAX && things[id].id ? &things[id] : nullptr; }

}  // namespace

// ---------------------------------------------------------------- module state

void human_global_init() {
    loot_report_slot = loot_report_tick = 0;
    last_ruffle_tick = last_chime_tick = 0;
    retrigger_delay = 0;
    human_last_creepy_tick = 0;
}

PARTICLE *human_loot_report() {
    // The stored value is one above the particle slot. So 0 can mean no line, and PARTICLE_MAX
    // itself is still valid here.
    if (loot_report_slot <= 0 || loot_report_slot > PARTICLE_MAX) return nullptr;
    PARTICLE *p = particle_get(loot_report_slot - 1);
    if (!particle_is_active(p) || p->start_tick != loot_report_tick) return nullptr;
    return p;
}

// Used by the loot line's update hook when its life runs out.
void human_forget_loot_report() { loot_report_slot = loot_report_tick = 0; }

// ---------------------------------------------------------------- making and identity

THING *human_init(THING *t) {
    // Null passes straight through, so human_new can hand over the result of thing_new untested
    // and answers null itself when the table is full.
    if (!t) return nullptr;
    t->typeid_ = THING_HUMAN;
    t->angle = 0;
    t->mass = 3.0f;
    t->flammability = 25;
    t->spreadability = 25;
    t->rad.x = 4.0f;
    thing_walk_touch(t);
    return t;
}

THING *human_new() {
    THING *t = human_init(thing_new(THING_HUMAN));
    // The event goes out before the caller can tie a character to the thing with
    // human_set_characterid, so its handler cannot count on that character yet.
    game_thing_script_event_ex(t, nullptr, THING_EVENT_NEW, 1);
    return t;
}

// Writes both directions of the link, thing to character and character to thing, or neither when
// one of the two is missing.
int human_set_characterid(THING *t, int charid) {
    CHARACTER *c = chara_get(charid);
    if (!t || !c) return 0;
    t->charid = charid;
    c->cur_thingid = static_cast<int16_t>(t->id);
    return 1;
}

CHARACTER *human_char(const THING *t) { return char_of(t); }

void human_free(THING *t) { thing_free(t); }

int human_is_a_player(const THING *t) { return slot_of(t) >= 0; }

// Slot 0 and no slot at all both answer 0, so a zero here does not tell whether the thing is a
// player. human_is_a_player does.
int human_buddy_id(const THING *t) {
    int s = slot_of(t);
    return s >= 1 ? s : 0;
}

// The lead can move to a thing in slots 1 to 3, and that thing then stops counting as a buddy. A
// thing in slot 0 never counts as one, leading or not.
int human_is_a_buddy(const THING *t) { return t && t == leader_get() ? 0 : human_buddy_id(t); }

int human_get_player_num(const THING *t) { return slot_of(t) + 1; }

THING *human_player_thing(int slot) { return slot >= 0 && slot < 4 ? game.players[slot] : nullptr; }

int human_buddies_used() {
    int n = 0;
    for (THING *p : game.players) n += p != nullptr;
    return n;
}

// Clearing every slot that holds the thing first keeps it from standing in two slots at once. A
// slot outside 0 to 3 therefore just removes it, and a null thing empties the given slot. Whoever
// stood in the target slot is replaced.
void human_buddy_set(int slot, THING *t) {
    for (THING *&p : game.players)
        if (p == t) p = nullptr;
    if (slot >= 0 && slot < 4) game.players[slot] = t;
}

// Slot 0 is counted without being looked at, so the answer is at least 1 even when that slot is
// empty or its human is dead. human_buddy_join_logic reads 1 as nobody alive in slots 1 to 3.
int human_players_active() {
    int n = 1;
    for (int i = 1; i < 4; ++i) n += game.players[i] && !human_is_dead(game.players[i]);
    return n;
}

int human_is_follower_offmap(const THING *t) {
    const THING *leader = leader_get();
    return t && leader && t != leader && t->mapid != leader->mapid;
}

int human_is_onscreen(const THING *t) {
    if (!t || t->mapid != game.curmapview) return 0;
    // The camera position is taken as the centre of the view, so half the scaled screen is the
    // limit on each side. The thing's position is tested, not its sprite, and a position exactly
    // on the edge counts as visible.
    float hw = static_cast<float>(scaled_w) / 2.0f, hh = static_cast<float>(scaled_h) / 2.0f;
    return std::fabs(t->pos.x - camera.x) <= hw && std::fabs(t->pos.y - camera.y) <= hh;
}

// ---------------------------------------------------------------- values of the character

int human_effective_stat(const THING *t, int stat) { return chara_effective_stat(char_of(t), stat); }
int human_effective_strength(const THING *t) { return human_effective_stat(t, STAT_STRENGTH); }
static int human_effective_fitness(const THING *t) { return human_effective_stat(t, STAT_FITNESS); }
int32_t human_health(const THING *t) { return char_of(t)->health; }

int human_is_dead(const THING *t) {
    if (!t) return 1;
    // A human lives by the health of its character. Its own hitpoints are just a 1 or 0 that
    // human_add_health derives from that health, while for other things hitpoints are the real
    // measure.
    if (t->typeid_ == THING_HUMAN) return char_of(t)->health <= 0;
    return t->hitpoints <= 0;
}

int human_is_bleeding(const THING *t) {
    return t && t->subtypeid == 0 && t->hitpoints >= -9 && t->hitpoints <= 0;
}
int human_is_fatigued(const THING *t) { return t && t->fatigue >= 60; }
int human_is_grappled(const THING *t) { return t && t->anim.extra > 0; }
int human_is_looting(const THING *t) { return t && t->anim.state == 8; }
int human_is_recruited(const THING *t) { return char_of(t)->team_status == TEAM_STATUS_RECRUITED; }

// One matching bit is enough. With actioncmd 6, actioncmd_old 2 and bits 4, bit 4 is set now and
// was clear before, so the answer is 1. With bits 2 it is 0, because that bit was already held.
int human_cmd_is_new(const THING *t, int32_t bits) { return t && (t->actioncmd & ~t->actioncmd_old & bits) != 0; }
int human_cmd_is_released(const THING *t, int32_t bits) {
    return t && (t->actioncmd_old & ~t->actioncmd & bits) != 0;
}

int human_loot_count(const THING *t, int kind) { return loot_kind_ok(kind) ? char_of(t)->loot[kind] : 0; }

// Takes what there is when more is asked for: with 3 held and 5 wanted it answers 3 and leaves 0.
// Callers that need the full amount have to compare the result. Null is refused up front so that
// the dummy character is not written to.
int human_use_loot_amount(THING *t, int kind, int n) {
    if (!t || !loot_kind_ok(kind) || n <= 0) return 0;
    CHARACTER *c = char_of(t);
    if (c->loot[kind] <= 0) return 0;
    int taken = std::min(n, c->loot[kind]);
    c->loot[kind] -= taken;
    return taken;
}

int human_use_a_loot(THING *t, int kind) { return human_use_loot_amount(t, kind, 1); }

int human_weapon_stack(const THING *t) {
    if (!t) {
        ERR_LOG(ERR_CODE_SURVIVED, "self");
        return 0;
    }
    return chara_weapon_stack(char_of(t), t->weapon_slot_using);
}

// A weapon that takes ammunition and has shots left cools down at its base time. Any other weapon,
// and a gun at exactly 0 shots, is swung, so strength and fitness count. With strength 5 and
// fitness 6, f is 11 / 2 - 3 = 2, and a base of 60 ticks becomes 48.
float human_weapon_cooldown_time(const THING *t, int32_t weapon, int32_t shots) {
    float base = weapon_cooldown_time(weapon, shots) * 60.0f;
    bool ammo = weapon >= 0 && weapon < WEAPON_COUNT && weapon_info(weapon)->ammo_type >= 1 &&
                weapon_info(weapon)->ammo_type <= LOOT_KINDS_MAX;
    if (ammo && shots != 0) return base;
    int f = (human_effective_strength(t) + human_effective_fitness(t)) / 2 - 3;
    float c = std::clamp(static_cast<float>(10 - f) / 10.0f * base, 36.0f, 300.0f);
    // Fatigue doubles the time after the clamp, so a tired human waits between 72 and 600 ticks
    // and not at most 300.
    return human_is_fatigued(t) ? 2.0f * c : c;
}

void human_script_anim(THING *t, int32_t event) {
    if (!t) return;
    game_wielded_weapon_script_event(t, event);
    CHARACTER *c = char_of(t);
    chara_call_animate_mods(c, event);
    // Character 0 still gets the weapon and mod events above, but no script event of its own.
    if (t->charid != 0) game_thing_chara_script_event(c, event);
}

void human_check_friends(THING *t) {
    if (!t || !t->nearest_friend_id) return;
    const THING *f = thing_get(t->nearest_friend_id);
    if (f && f->mapid != t->mapid) {
        // The distance goes back to a huge value along with the id. Otherwise the old friend's
        // distance would keep farther friends on the new map from being chosen.
        t->nearest_friend_id = 0;
        t->nearest_friend_dist2 = 1000000000;
    }
}

int human_is_targeting(const THING *t, const THING *target) {
    if (!t || !target || t->stun != 0 || t->inside_id != 0 || char_of(t)->health <= 0) return 0;
    return t->targetid == target->id;
}

void human_swap_attack(THING *t) {
    if (t) t->swap_attack = 1;
}

static WEAPON_INFO *swung_with(const THING *t) {
    // No thing, or an id outside the table, falls back to record 0, so the caller can read the
    // swing angles without a range check.
    int32_t id = t ? t->anim.swung_weaponid : 0;
    return weapon_info(id >= 0 && id < WEAPON_COUNT ? id : 0);
}

int test_burn(THING *t) { return thing_try_burn(t, 1.0f); }

// The order is turned round on purpose of the call: the other thing goes in first and the human
// second.
int32_t human_handle_overlap(THING *t, THING *other) { return thing_handle_overlap(other, t); }

void update_cooldown_swing(THING *t) {
    if (!t) return;
    const WEAPON_INFO *w = swung_with(t);
    float fx = static_cast<float>(flipx(t));
    float e = fx * w->melee_end_angle, s = fx * w->melee_start_angle;
    // The share of the swing-back still to run. The first 15 ticks of the cooldown give values
    // above 1. A cooldown_set of 15 divides by zero, and the resulting infinity or NaN fails the
    // comparison below, which leaves p at 0.
    float k = static_cast<float>(t->cooldown) / static_cast<float>(t->cooldown_set - 15);
    // Past the end of the swing (or no swing to measure) the weapon rests at its start.
    float p = 0.0f;
    // A sine ease between the two angles, where p 0 gives the end angle and p 1 the start angle.
    // With cooldown_set 45 the span is 30: cooldowns from 45 down to 30 hold the end angle, 15 is
    // halfway, and 0 is back at the start angle.
    if (k <= 1.0f) p = 1.0f - (0.5f * sine_lookup(180.0 * k - 90.0) + 0.5f);
    t->swing_angle = e + (s - e) * p;
}

void human_do_open_anim(THING *t) {
    if (!t) return;
    // The fifth power makes the lean start slowly and end fast. At counter 10, b is 0.5 and the
    // lean is about 4 degrees. It peaks at 45 degrees between counters 17 and 18 and is back at 0
    // at counter 20.
    double b = static_cast<double>(t->anim.counter) / 20.0;
    t->angle = static_cast<float>(flipx(t)) * 45.0f * sine_lookup(180.0 * b * b * b * b * b);
}

// Fatigue runs from 0 to 60 and then jumps to 65, where further additions leave it. From 50,
// adding 20 gives 70, which is stored as 65 and raises the event. Adding more later keeps 65 and
// stays silent, because old is already above 60. Capping n at 1000 keeps the sum from overflowing.
void human_add_fatigue(THING *t, int n) {
    if (!t || n <= 0 || t->subtypeid != 0) return;
    int old = t->fatigue;
    int now = std::max(0, old + std::min(n, 1000));
    if (now >= 61) {
        t->fatigue = 65;
        if (old <= 60) game_thing_script_event_ex(t, nullptr, THING_EVENT_GOT_FATIGUED, 1);
    } else {
        t->fatigue = static_cast<int8_t>(now);
    }
}

// ---------------------------------------------------------------- health, death and the lead

int human_add_health(THING *t, int n) {
    if (!t) return 0;
    CHARACTER *c = char_of(t);
    int32_t h = c->health;
    int32_t max = chara_get_max_health(t->charid);
    // The sum is made in 64 bits so that extreme damage or healing from a caller cannot wrap
    // round. The result is capped at the character's maximum, which also pulls down a health that
    // was above it, even when n is 0.
    int64_t sum = static_cast<int64_t>(h) + n;
    int32_t now = sum >= max ? max : static_cast<int32_t>(std::max<int64_t>(sum, INT32_MIN));
    c->health = now;
    t->hitpoints = now > 1 ? 1 : 0;
    return now != h;
}

void human_report_health(THING *t) {
    if (!t) return;
    if (char_of(t)->health >= 0) {
        // The report is made with empty text because its draw hook is replaced with the one that
        // draws hearts. A health of exactly 0 still comes this way, although human_is_dead already
        // counts it as dead.
        PARTICLE *p = thing_report_ex(t, "", 90, 1);
        p->draw = particle_fn_register(heart_particle_draw);
        return;
    }
    // With health below zero the mark may renew an earlier mark, but it does not push out any
    // other text that is still showing.
    if (PARTICLE *p = thing_report_particle(t)) {
        const char *text = report_text(p);
        if (!text || text[0] != DEATH_MARK) return;  // another report stays
    }
    static const char mark[] = {DEATH_MARK, 0};
    thing_report_ex(t, mark, 90, 1);
}

void human_hit_ex(THING *t, int damage, int bleed) {
    // Just no_hit protects here. The invincibility set further down is honoured by
    // human_hit_check, so a direct caller of this function gets through it.
    if (!t || t->no_hit) return;
    if (damage != 0) {
        bool was_dying = t->anim.state == 9;
        // Negating INT32_MIN would overflow, so that value is replaced by hand. Negative damage
        // thus heals.
        human_add_health(t, damage == INT32_MIN ? INT32_MAX : -damage);
        t->shudder = 30;
        int amount;
        // Survivors get 30 ticks of invincibility, while those at or below 0 get none and can be
        // hit again at once. The spray is 6 for a blow that finds or leaves the health at 0 or
        // less outside state 9, and 3 otherwise.
        if (char_of(t)->health > 0) {
            t->invincible_counter = 30;
            amount = 3;
        } else {
            amount = was_dying ? 3 : 6;
        }
        human_report_health(t);
        if (bleed) game_blood_spray(t, amount, 1);
    } else {
        // A hit without damage still shakes the human, shows the health and raises the event, with
        // half the shudder and half the invincibility.
        t->shudder = 15;
        if (char_of(t)->health > 0) t->invincible_counter = 15;
        human_report_health(t);
    }
    game_thing_script_event_ex(t, nullptr, THING_EVENT_WAS_HIT, 1);
}

void human_hit(THING *t, int damage) { human_hit_ex(t, damage, 1); }

void human_grapple(THING *t) {
    if (!t) return;
    // The sound and the cry belong to the first call of a grip. The value is set to 2 on every
    // call, so repeated calls keep the hold and stay quiet until it has gone back to 0.
    if (t->anim.extra == 0) {
        SYNTH_EFFECT_STATE *fx = thing_sound_noise(t, 1000, 100);
        fx->i = 20;
        fx->d = 3.0f;
        fx->q = 0.5f;
        fx->pitch = frnd(0.5f, 1.0f);
        if (!human_is_dead(t)) human_float_angst(t, "\223");
    }
    t->anim.extra = 2;
}

void human_leader_report() {
    THING *leader = leader_get();
    if (!leader || human_is_dead(leader)) return;
    thing_report(leader, "\224", 30);
    sound_fm(10, 2000, 50)->scale *= 0.25f;
}

// Passes the lead on when the leader is missing or dead and no kill countdown is running, then
// reads the START keys. With no team member on the mission it does neither. If nobody lives in
// slots 1 to 3, the lead goes to the first team member on the mission, otherwise to another filled
// player slot.
int human_buddy_join_logic() {
    if (team_count_loc(LOCATION_MISSION) == 0) return 0;
    THING *leader = leader_get();
    if (game.killed_countdown == 0 && (!leader || human_is_dead(leader))) {
        if (human_players_active() <= 1) {
            int c = team_at_loc(0, LOCATION_MISSION);
            if (c != 0) {
                game.leader_charid = c;
                leader_set_thing(chara_thing(chara_get(c)));
            }
            human_leader_report();
        } else {
            int old = game.leader_playerid >= 0 && game.leader_playerid < 4 ? game.leader_playerid : 0;
            for (int i = 0; i < 4; ++i) {
                // The search walks round the slots from the old leader's: with old at 2 it tries
                // 3, 0 and 1. The first pass lands on the old slot itself and is skipped.
                int p = (old + i) % 4;
                if (p == old || !game.players[p]) continue;
                leader_set_playerid(p);
                leader_set_thing(leader_get());
                leader_set_thing(chara_thing(chara_get(game.leader_charid)));
                break;
            }
            human_leader_report();
        }
    }
    // When several players press START in the same tick, the lowest slot is the one answered.
    for (int player = 0; player < 4; ++player)
        if (controls_test_key(player, CMD_START, INPUT_EVENT_PRESS)) return player + 1;
    return 0;
}

// ---------------------------------------------------------------- hits

int32_t human_hit_check(THING *c, void *data) {
    // Leaves its finding in the attacker's hitcheck and answers 0 in every case. Nothing is hurt
    // yet: human_hit_check_apply_ex later strikes the one thing kept in closest_id. Humans are
    // never candidates, and neither are things being carried.
    THING *a = static_cast<THING *>(data);
    if (!c || !a || c == a || c->typeid_ == THING_HUMAN || c->layer != 0 || c->mapid != a->mapid || c->carrierid)
        return 0;
    THING_HITCHECK &h = a->hitcheck;
    if (!is_pos_overlap_item(h.pos.x, h.pos.y, h.rad, c)) return 0;
    float dx = c->pos.x - h.pos.x, dy = c->pos.y - h.pos.y;
    float d2 = dx * dx + dy * dy;
    // Low things are out of reach for swings and bullets, but a blast still finds them.
    if (c->invincible_counter || c->no_hit || (c->low_profile && h.blast == 0)) return 0;
    if (c->typeid_ == THING_ITEM) {
        if (c->subtypeid == ITEM_WEAPON) return 0;
        // Four times the squared distance makes an item count as twice as far away, so other
        // targets are preferred. A zombie 10 pixels off scores 100 and beats an item 6 pixels off,
        // which scores 144.
        d2 *= 4.0f;
    }
    if (c->id == h.lasthit_id) return 0;
    h.lasthit_id = c->id;
    // A closest_dist of 0 means no candidate so far. A scan has to start from 0, or a distance
    // left from an earlier one would shut out everything farther away.
    if (h.closest_dist == 0 || static_cast<float>(h.closest_dist) > d2) {
        h.closest_dist = sat_i32(d2);
        h.closest_id = c->id;
    }
    return 0;
}

int32_t human_hit_check_extra(THING *c, void *data) {
    const THING *a = static_cast<const THING *>(data);
    // The thing struck last has its invincibility renewed each time the scan meets it, before any
    // distance test. A projectile passing through it therefore does not strike it again on every
    // tick.
    if (c && a && c->id == a->just_hit_id) {
        c->invincible_counter = 15;
        return 0;
    }
    return human_hit_check(c, data);
}

int32_t human_hit_check_apply_ex(THING *a, int allow_humans) {
    if (!a) return 0;
    const THING_HITCHECK &h = a->hitcheck;
    // The scan stored an id, not a pointer, so the record is looked up again here. An id of 0, or
    // one whose thing is gone, ends the hit.
    THING *t = get_in_use(h.closest_id);
    if (!t || t->no_hit) return 0;
    bool human = t->typeid_ == THING_HUMAN;
    if (human && !allow_humans) return 0;
    // Kept before any damage is dealt, so that the answer does not depend on what the damage does
    // to the record.
    const int32_t tid = t->id;
    float vx = t->pos.x - h.pos.x, vy = t->pos.y - h.pos.y;
    float kb = std::max(h.knockback, 0.0f);
    float m = human ? 0.5f : 1.0f;
    float power = h.power, power_max = h.power_max;
    // Masses that sum to nothing (scripts can set them) push nothing.
    float masses = a->mass + t->mass;
    // The share of an elastic collision: a heavy attacker pushes more and a heavy target moves
    // less. With knockback 2 and both masses 3, k is 2. Against a target of mass 9 it is 1.
    float k = masses > 0.0f ? 2.0f * a->mass / masses * kb : 0.0f;
    if (!std::isfinite(k)) k = 0.0f;
    float sx, sy;
    if (h.blast == 0) {
        t->vel.x += k * h.dir.x;
        t->vel.y += k * h.dir.y;
        sx = (t->pos.x + h.pos.x) * 0.5f;
        sy = (t->pos.y + h.pos.y) * 0.5f;
    } else {
        float j = 1.0f + (m * h.rad) * (m * h.rad);
        // The blast fades smoothly with distance. With radius 20, j is 401, so f is almost 1 at
        // the centre and 0.5 at 20 pixels. For a human, m halves the radius, j is 101, and f at 20
        // pixels is about 0.2. Power and push are both scaled by it.
        float f = j / (vx * vx + vy * vy + 1.0f + j);
        power *= f;
        float kk = k >= 0.1f ? k : 0.0f;
        // The small random offset gives a thing exactly at the centre some direction to fly in,
        // where a zero vector would have none.
        VEC2 n = normalize(vecxy(vx + 0.001f * frnd(-1, 1), vy + 0.001f * frnd(-1, 1)));
        t->vel.x += n.x * f * kk;
        t->vel.y += n.y * f * kk;
        sx = t->pos.x;
        sy = t->pos.y;
    }
    t->shudder = 20;

    float damage = 0.0f;
    if (power != 0.0f) {
        // From power 1 upwards a hit does at least 1, while a weaker one may come to less.
        // Negative power counts as 1. With power 2, a roll of 3 and power_max 4, the 6 is cut to
        // 4. Ordering the two bounds with min and max keeps the clamp valid when power_max is
        // below lo.
        float lo = power >= 1.0f ? 1.0f : 0.0f;
        if (power < 0.0f) power = 1.0f, lo = 1.0f;
        damage = static_cast<float>(rnd(1, 5)) * power;
        damage = std::clamp(damage, std::min(lo, power_max), std::max(lo, power_max));
    }

    float r = 0.0f, g = 0.25f, b = 1.0f;
    if (a->typeid_ == THING_PROJECTILE) {
        r = a->clr.r, g = a->clr.g, b = a->clr.b;
        // Black stands for a projectile without a colour of its own, which then takes its weapon's
        // bullet colour. Attackers of other types keep the blue set above.
        if (r == 0.0f && g == 0.0f && b == 0.0f) {
            VEC3 c = weapon_bullet_colour(a->anim.substate, a->thingseed);
            r = c.x, g = c.y, b = c.z;
        }
    }
    game_hit_spark(sx, sy, t->vel.x * 0.5f, t->vel.y * 0.5f, r, g, b, damage, 4, 1);

    if (t->typeid_ == THING_ZOMBIE) {
        zombie_hit(t, sat_i32(damage));
        if (h.blast == 0) {
            SYNTH_EFFECT_STATE *fx = thing_sound_thump(t, 500);
            fx->max = 6;
            fx->d = 125;
            fx->s = 0.125f;
            fx->r = 150;
            fx->j = 2;
            fx->filt = frnd(2500, 10000);
            fx->q = frnd(0.5f, 0.8f);
            fx->pitch *= frnd(0.25f, 1);
        }
    } else if (human) {
        // Humans take half the damage but never less than 1, so even a hit whose power is 0 costs
        // them a point.
        human_hit_ex(t, std::max(1, sat_i32(damage * 0.5f)), 1);
    } else {
        item_damage_ex(t, sx, sy, 0, sat_i32(damage), 0);
    }
    // human_hit_check_extra reads this in the next scan to pass over the thing just struck.
    a->just_hit_id = static_cast<uint16_t>(tid);
    return tid;
}

int32_t human_hit_check_apply(THING *a) { return human_hit_check_apply_ex(a, 0); }

// ---------------------------------------------------------------- loot

int human_add_loot_ex(THING *t, int kind, int amount, int quiet) {
    if (!t) return 0;
    // The rustle comes before the tests of kind and amount, so a search that finds nothing is
    // still heard.
    if (!quiet && ticks_passed(last_ruffle_tick, 15)) {
        SYNTH_EFFECT_STATE *fx = thing_sound_ruffle(t, 200, 5, 500);
        fx->d = 25;
        fx->filt = 1500;
        fx->scale *= 0.25f;
    }
    if (amount == 0 || kind == LOOT_NONE) return 0;
    // Kinds come from scripts: one outside the table adds and reports nothing.
    if (!loot_kind_ok(kind)) return 0;
    CHARACTER *c = char_of(t);
    bool recruited = c->team_status == TEAM_STATUS_RECRUITED;
    char text[64];
    // Junk scatters bits and is reported, but it is not added to the character or the mission. A
    // human who is not recruited gets 1 back for any valid kind, with nothing stored and no text
    // shown.
    if (kind == LOOT_JUNK) {
        junk_bits(t, 10);
        if (!recruited) return 1;
        std::snprintf(text, sizeof text, "junk.");
    } else {
        if (!recruited) return 1;
        std::snprintf(text, sizeof text, "%s +%d", game_loot_name(kind), amount);
        if (!quiet && ticks_passed(last_chime_tick, 15)) {
            SYNTH_EFFECT_STATE *fx = thing_sound_ringmod(t, 1, 250);
            fx->duty = 0.75f;
            fx->i = 65;
            fx->delay = 30;
            fx->freq2 = 1.25f * fx->freq;
            fx->pitch *= frnd(0.9f, 1.1f);
        }
        // The character's store and the mission's tally have to grow together, so loot added
        // elsewhere by chara_add_loot alone would be absent from the tally.
        chara_add_loot(t->charid, kind, amount);
        game.mission_loot[kind] += amount;
    }
    thing_report(t, text, 60);
    if (human_is_a_player(t)) {
        team_update_char_loot_string(c);
        // A line still on screen is given 120 ticks again, so that several pick-ups in a row share
        // one line instead of stacking.
        if (PARTICLE *p = human_loot_report()) {
            p->ticks = 120;
        } else {
            p = game_float_text(team_chara_weapon_info_text, static_cast<float>(scaled_w) / 2.0f,
                                static_cast<float>(scaled_h) - 8.0f, 120);
            p->vel_y = 0;
            p->layer = 254;
            p->r = p->g = p->b = 1.0f;
            p->state = 1;
            p->update = particle_fn_register(loot_report_update);
            // A negative id is stored as no line, and the next pick-up then makes a new one.
            int32_t slot = particle_id(p);
            loot_report_slot = slot >= 0 ? slot + 1 : 0;
            loot_report_tick = slot >= 0 ? p->start_tick : 0;
        }
    }
    return 1;
}

int human_add_loot(THING *t, int kind, int amount) { return human_add_loot_ex(t, kind, amount, 0); }

void human_grab_loot(THING *t, int kind, int amount) {
    if (!t) return;
    human_add_loot_ex(t, kind, amount, 0);
    // The stun is more than a look: while it lasts, human_add_use_flag_ex refuses every offer.
    thing_stun(t, 30);
    t->shudder = -8;
}

int try_get_loot(THING *t, THING *item) {
    if (!t || !item) return 0;
    item_set_open(item, 1);
    // Read as a signed byte, so a stored byte of 128 or more turns negative and fails the kind
    // test. The item is emptied whatever the kind, and a second call on it finds nothing.
    int kind = static_cast<int8_t>(item->loot);
    human_add_loot_ex(t, kind, item->amount, 0);
    item->amount = 0;
    item->loot = 0;
    return loot_kind_ok(kind);
}

// ---------------------------------------------------------------- uses and weapon slots

int human_add_use_flag_ex(THING *t, uint32_t bits, int forced) {
    // Offers add up in use_offered, less the bits this character filters out. With bits 6 and
    // filter 2, bit 4 is offered and the answer is 1. Bits offered by an earlier call count too. A
    // stun blocks both forms, but a forced offer ignores the cooldown and sets the top bit even
    // when the filter leaves nothing else.
    if (!t) return 0;
    uint32_t filter = static_cast<uint32_t>(char_of(t)->use_filter);
    if (!forced) {
        if (t->cooldown != 0 || t->stun != 0) return 0;
        t->use_offered |= bits & ~filter;
    } else {
        if (t->stun != 0) return 0;
        t->use_offered |= (bits & ~filter) | 0x80000000u;
    }
    return (bits & t->use_offered) != 0;
}

int human_add_use_flag(THING *t, uint32_t bits) { return human_add_use_flag_ex(t, bits, 0); }

int check_for_weapon(THING *h) {
    if (!h || h->nearest_interact_id == 0) return 0;
    THING *w = thing_get_valid(h->nearest_interact_id);
    if (!w) {
        ERR_LOG(ERR_CODE_SURVIVED, "other");
        return 0;
    }
    if (w->typeid_ != THING_ITEM || w->subtypeid != ITEM_WEAPON || w->item.locked) return 0;
    float vx = w->pos.x - h->pos.x, vy = w->pos.y - h->pos.y;
    // The reach is a box and not a circle: 10 pixels to either side, 10 up and 15 down, with the
    // weapon at most 1 above the floor.
    if (std::fabs(vx) > 10.0f || vy > 15.0f || vy < -10.0f || w->pos.z < -1.0f) return 0;
    if (!human_add_use_flag_ex(h, USE_FLAG_TAKE, 0)) return 0;
    if (human_is_a_player(h)) {
        // The name is shown just to a player who stands still and has no report overhead, so it
        // neither flickers past while walking nor competes with other text.
        if (w->stun == 0 && !thing_report_particle(h) && h->move_dir.x == 0.0f && h->move_dir.y == 0.0f) {
            int32_t id = w->itemtype < WEAPON_COUNT ? w->itemtype : 0;
            char name[48];
            // The precision limits the read to the size of the name field, so a name that fills it
            // without a closing zero is still copied correctly.
            std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof weapon_info(id)->name),
                          weapon_info(id)->name);
            icon_buddy_colour(h, thing_report_ex(w, name, 15, 1));
        }
        PARTICLE *icon = thing_show_icon(w, 0);
        icon->spriteid = particles_base_id + 51;
        icon->angle = 180;
        // The sine is shifted up by its own height, so the icon bobs between 0 and 4 pixels below
        // its usual place.
        icon->pos_y += 2.0f * sine_lookup(16.0 * game_ticks) + 2.0f;
        icon_buddy_colour(h, icon);
    }
    return 1;
}

int human_has_weapon_ex(THING *t, int32_t weapon, int need_stack, int *slot_out) {
    if (!t) return 0;
    const CHARACTER *c = char_of(t);
    // The first slot that fits wins. When none does, slot_out keeps whatever the caller had in it.
    for (int slot = 0; slot < chara_slot_max(c); ++slot) {
        if (chara_used_weapon(c, slot) != weapon) continue;
        // A stack a script left above its maximum has no room either.
        if (need_stack && chara_weapon_stack_avail(c, slot) <= 0) continue;
        if (slot_out) *slot_out = slot;
        return 1;
    }
    return 0;
}

int human_has_weapon(THING *t, int32_t weapon) { return human_has_weapon_ex(t, weapon, 0, nullptr); }

int human_get_empty_slot(THING *t) {
    if (!t) return 1;
    const CHARACTER *c = char_of(t);
    int n = chara_slot_max(c);
    if (n <= 0) return 1;
    int start = t->weapon_slot_using;
    for (int i = 0; i < n; ++i) {
        // The search moves the human's current slot itself, so on success the empty slot is
        // already selected. With 3 slots and slot 1 in use it tries 2, 0 and then 1. A full round
        // ends where it began, which leaves the slot unchanged when nothing is free. Preferred
        // slots are passed over even when empty.
        t->weapon_slot_using = static_cast<uint8_t>((t->weapon_slot_using + 1) % n);
        int s = t->weapon_slot_using;
        if (!chara_is_preferred_slot(c, s) && chara_slot_weapon(c, s) == 0) return 0;
        if (s == start) break;
    }
    return 1;
}

THING *human_nearest_pickupid(THING *t) {
    if (!t || t->nearest_pickup_id == 0) return nullptr;
    THING *p = get_in_use(t->nearest_pickup_id);
    return p && p->mapid == t->mapid ? p : nullptr;
}

THING *human_get_cyoa_item(THING *t, float reach) {
    if (!t || t->nearest_interact_id == 0) return nullptr;
    // For a human inside something, that thing is asked instead of the nearest one, although a
    // nearest one must still be set. Values of inside_id from THING_SEARCH upwards are not looked
    // up as things.
    THING *o = t->inside_id && t->inside_id < THING_SEARCH ? get_in_use(t->inside_id) : get_in_use(t->nearest_interact_id);
    if (!o || !o->cyoa) return nullptr;
    return human_is_interaction_dist_ex(t, o, reach, 0) ? o : nullptr;
}

void human_carry_thing(THING *t, THING *other) {
    if (!t || !other) return;
    // Dropping comes first, because overwriting carryid would leave the old load still naming this
    // human as its carrier.
    drop_carried(t);
    other->carrierid = t->id;
    t->carryid = other->id;
    t->thrown_carry_id = 0;
    game_thing_script_event(other, t, THING_EVENT_PICKUP);
}

THING *drop_carried(THING *t) {
    if (!t || t->carryid == 0) return nullptr;
    THING *c = thing_get(t->carryid);
    // Cleared before the test for null, so an id whose thing cannot be found is forgotten as well.
    t->carryid = 0;
    t->data.weapon_state.hint = 0;
    if (!c) return nullptr;
    c->carrierid = 0;
    float dx, dy;
    calc_xy(t->aim_angle, 2.0f, &dx, &dy);
    c->pos.x += dx;
    c->pos.y += dy;
    thing_walk_touch(c);
    // Negative z is up, so the thing makes a small hop. The invincibility below makes
    // human_hit_check pass over it just after the drop.
    c->vel.z = -1.0f;
    c->invincible_counter = 30;
    c->throwerid = t->id;
    return c;
}

// ---------------------------------------------------------------- reach and aim

int human_is_interaction_dist_ex(THING *t, THING *o, float reach, int vehicle) {
    if (!thing_is_active(t) || !thing_is_active(o) || t->mapid != o->mapid) return 0;
    // Distance is measured from a point two radii ahead along the aim, not from the human. With
    // radius 4 and reach 10, a point target is reached 18 pixels ahead but just 2 behind.
    VEC2 ahead = calc_angle_xy(t->aim_angle, 2.0f * t->rad.x);
    float px = t->pos.x + ahead.x, py = t->pos.y + ahead.y;
    VEC2 d = o->typeid_ == THING_ITEM && o->subtypeid == ITEM_VEHICLE && !vehicle
                 ? game_nearest_diff_to_thing_ex(px, py, o, 0.5f, 1.0f)
                 : game_nearest_diff_to_thing(px, py, o);
    if (d.x * d.x + d.y * d.y > reach * reach) return 0;
    // Things that slide, rise or fall too fast are out of reach, and so are those more than 2
    // above their own floating height.
    if (o->vel.x * o->vel.x + o->vel.y * o->vel.y > 1.0f) return 0;
    if (std::fabs(o->vel.z) > 0.45f) return 0;
    if (o->pos.z <= -2.0f - std::fabs(o->anim.floatheight)) return 0;
    // Both -1 and 1 mean within reach, and the sign tells the side. Callers have to test for
    // nonzero, not for a positive value.
    return d.x < 0.0f ? -1 : 1;
}

int human_is_interaction_dist(THING *t, THING *o, float reach) { return human_is_interaction_dist_ex(t, o, reach, 0); }

float human_target_aim_accuracy_ex(const THING *t, int32_t target_id, float angle) {
    if (!t || target_id == 0) return 0.0f;
    const THING *o = thing_get(target_id);
    if (!o) return 0.0f;
    float to = calc_angle_to_point(o->pos.x - t->pos.x, o->pos.y - t->pos.y);
    float d = std::fabs(calc_angle_to(angle, to));
    // This equals 1 / (1 + d): a perfect aim gives 1, an error of 1 gives 0.5 and an error of 9
    // gives 0.1. Distance and walls play no part.
    return 1.0f - d / (d + 1.0f);
}

float human_target_melee_accuracy(const THING *t, int32_t target_id) {
    return t ? human_target_aim_accuracy_ex(t, target_id, t->aim_angle) : 0.0f;
}

int human_is_shot_clear(THING *t, float x, float y) { return thing_is_line_clear_ex(t, x, y, 2, nullptr); }

// ---------------------------------------------------------------- path planning

int human_pathing_mode_here() {
    // The product is made in 64 bits so that it cannot overflow. A map of 26 by 24 tiles is
    // exactly 624 and plans on quads, while 25 by 25 is 625 and plans on tiles.
    return static_cast<int64_t>(map_tiles_w()) * map_tiles_h() <= QUAD_TILE_LIMIT ? 1 : 0;
}

namespace {
// The thing the leader player sits in (the car, usually), or null.
THING *leader_seat() {
    THING *p = player_get();
    return p && p->inside_id && p->inside_id < THING_SEARCH ? get_in_use(p->inside_id) : nullptr;
}
bool near_seat(const THING *o, float x, float y, float sx, float sy) {
    if (!o || o != leader_seat()) return false;
    VEC2 d = game_nearest_diff_to_thing_ex(x, y, o, sx, sy);
    // Both sides are squared, so this means closer than 8 pixels.
    return d.x * d.x + d.y * d.y < 64.0f;
}
bool crowded(const TILE *tile) { return tile && tile->zombie_count > 3; }
}  // namespace

float human_solid_pos_check_clear_func(float x, float y) {
    TILE *tile = map_coord_tile(x, y);  // every test here asks about it
    if (crowded(tile)) return 0.0f;
    THING *o = nullptr;
    // No human is named here, so the answer suits any walker: a probe of radius 4 that things of
    // mass 10 or less do not stop.
    float c = std::trunc(human_solid_tile_check_clear(nullptr, tile, x, y, 4, 10, &o));
    if (near_seat(o, x, y, 0.5f, 0.75f)) {
        // The spot beside the leader's seat becomes a goal of its own while still counting as
        // blocked. Paths then lead up to the seat and end there instead of running through it.
        if (tile) tile->goal.dist = 0;
        return 0.0f;
    }
    return c;
}

float quad_check_func(float x, float y) {
    THING *o = nullptr;
    TILE *tile = map_coord_tile(x, y);
    float c = std::trunc(human_solid_tile_check_clear(nullptr, tile, x, y, 4, 10, &o));
    if (crowded(tile)) return 0.0f;
    // The same seat rule as for tiles, with smaller size factors. The goal is a single quad here
    // and not the whole tile.
    if (near_seat(o, x, y, 0.25f, 0.5f)) {
        VEC2 q = pos_to_quad(x, y);
        path_set_weight_quad(sat_i32(q.x), sat_i32(q.y), 0);
        return 0.0f;
    }
    return c;
}

void human_calc_path_map_for(THING *t, float x, float y) {
    if (!t) return;
    // The reset has to come before any goal is set, and the check function and goal before the
    // calculation that uses them.
    path_reset_goal_map(t->id);
    // Rounding down keeps points left of or above the map outside it: x of -1 gives tile -1, where
    // cutting off the fraction would give 0. An x of 40 gives tile 2.
    int tx = sat_floor_i32(x / TILE_PX), ty = sat_floor_i32(y / TILE_PX);
    if (!human_pathing_mode_here()) {
        path_set_check_func(human_solid_pos_check_clear_func);
        path_set_goal_pos(tx, ty, 0);
        path_calc_goal_map();
        return;
    }
    path_set_quad_check_func(quad_check_func);
    TILE *tile = map_tile(tx, ty);
    if (tile && mapgen_is_door(tile)) {
        for (uint8_t &q : tile->goal.quad) q = 0;  // the whole door tile is the goal
    } else {
        VEC2 q = pos_to_quad(x, y);
        path_set_weight_quad(sat_i32(q.x), sat_i32(q.y), 0);
    }
    path_calc_goal_map_quad();
}
