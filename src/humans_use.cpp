// What a human does with the weapons in its character's slots (which one is
// in hand, ammunition, cooldowns, switching, dropping, taking, breaking, the
// ammunition reports), and how it acts on the world: the use protocol, the
// door and tile probe, carrying and pulling loose, the grapple, looting, and
// the scan of the things around it. Main thread only, inside the mission tick.
#include "src/game_tick.h"
#include "src/game_fx.h"
#include "src/humans.h"
#include "src/screen_utils.h"
#include "src/team.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/synth_effects.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/weapons.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

// Used before their definitions below.
static void human_break_weapon(THING *h);

namespace {

constexpr int ANIM_SWITCHED = 1, ANIM_LOOTING = 8;
constexpr int32_t FAR = 1000000000;  // "none" for the scan's distances
constexpr int8_t JOLT = -5;          // .shudder 251: a small jolt
constexpr int8_t STRAIN = -10;       // .shudder 246
// human_update drops a load at the same point through its test for fatigue above 59, so the two
// have to change together.
constexpr int FATIGUED = 60;

// zov_ticks of the last looting chime and rustle: at most one each per 60 and
// 30 engine ticks over all humans.
uint32_t last_loot_chime = 0, last_loot_ruffle = 0;
// These let the first chime and rustle after a reset sound at once. With the ticks alone, a zero
// would read as a sound made at tick 0.
bool loot_chimed = false, loot_ruffled = false;

// A definition for any id; ids outside the table (a script-set default
// weapon, a bad item) read as a zeroed record.
WEAPON_INFO *def(int id) {
    // The zeroed record is shared and can be written through the pointer, so it is cleared again
    // on every miss. Two misses return the same address; do not keep the pointer.
    static WEAPON_INFO none;
    if (id >= 0 && id < WEAPON_COUNT) return weapon_info(id);
    std::memset(static_cast<void *>(&none), 0, sizeof none);
    return &none;
}

// Kind 0 stands for no loot, so a valid index starts at 1. Every index into the loot array that
// comes from a weapon record goes through this test first.
int loot_kind_ok(int k) { return k >= 1 && k < CHARA_LOOT_KINDS; }
int slot_of(const THING *h) { return h->weapon_slot_using; }
THING *carried(const THING *h) { return h->carryid ? thing_get_active(h->carryid) : nullptr; }
int is_fatigued(const THING *h) { return h->fatigue >= FATIGUED; }
int stat(THING *h, int s) { return chara_effective_stat(human_char(h), s); }
float dist2(const THING *a, const THING *b) {
    const float dx = b->pos.x - a->pos.x, dy = b->pos.y - a->pos.y;
    return dx * dx + dy * dy;
}
int16_t sat_i16(double v) { return static_cast<int16_t>(std::clamp<int32_t>(sat_i32(v), INT16_MIN, INT16_MAX)); }

// A weapon item where the human stands, moving off with a quarter of its speed.
THING *new_weapon_item(THING *h, int w) {
    // Returns null when no thing can be made, and each caller has to leave the weapon with the
    // human in that case. The -1 in z tosses the item up a little.
    THING *it = weapon_new(w);
    if (!it) return nullptr;
    it->pos = h->pos;
    it->oldpos = h->pos;
    it->mapid = h->mapid;
    it->vel = {h->vel.x * 0.25f, h->vel.y * 0.25f, -1.0f};
    it->layer = 1;
    it->flip = h->flip;
    it->spriteid = static_cast<int16_t>(def(w)->spriteid);
    return it;
}

}  // namespace

void human_use_reset() {
    last_loot_chime = last_loot_ruffle = 0;
    loot_chimed = loot_ruffled = false;
}

// ---------------------------------------------------------------- the weapon in hand

int human_weapon(THING *h) {
    // The weapon that acts, which may be the default one for an empty slot. A spent stack reads as
    // 0, but a weapon whose stack counts charges stays in hand with none left.
    // human_wielded_weapon instead tells what the slot itself holds.
    CHARACTER *c = human_char(h);
    const int slot = slot_of(h);
    const int w = chara_used_weapon(c, slot);
    if (chara_weapon_stack(c, slot) == 0 && !def(w)->stack_as_charges) return 0;
    return w;
}

int human_wielded_weapon(THING *h) { return chara_slot_weapon(human_char(h), slot_of(h)); }
int human_alt_wielded_weapon(THING *h) { return chara_slot_weapon(human_char(h), slot_of(h) + 1); }
WEAPON_INFO *human_weapon_info(THING *h) { return def(human_weapon(h)); }
WEAPON_INFO *human_wielded_weapon_info(THING *h) { return def(human_wielded_weapon(h)); }
// 1 done.
static int human_set_weapon(THING *h, int weapon, int force) { return chara_set_weapon(human_char(h), slot_of(h), weapon, force); }

int human_gun_ammo_type(THING *h) {
    const int w = human_weapon(h);
    return w ? def(w)->ammo_type : 0;
}

// A weapon with an ammunition type draws on the character's loot, shared by all its weapons of
// that type. One without counts the charges in its own slot.
int human_ammo_count(THING *h) {
    CHARACTER *c = human_char(h);
    const int k = def(human_weapon(h))->ammo_type;
    if (k) return loot_kind_ok(k) ? c->loot[k] : 0;
    return chara_weapon_charges(c, slot_of(h));
}

static int human_fuel_type(THING *h) { return def(human_weapon(h))->fuel_type; }
int human_fuel_count(THING *h) {
    const int k = human_fuel_type(h);
    return loot_kind_ok(k) ? human_char(h)->loot[k] : 0;
}
int human_is_using_fuelled(THING *h) { return carried(h) || human_fuel_count(h) > 0; }

// Returns 1 when a shot may go off. A short last load still fires: with 3 rounds and 2 per shot
// the count goes 3, 1, 0, and the next call returns 0.
int human_use_an_ammo(THING *h) {
    if (human_ammo_count(h) <= 0) return 0;
    CHARACTER *c = human_char(h);
    const WEAPON_INFO *w = human_weapon_info(h);
    if (w->ammo_type) {
        int32_t &n = c->loot[w->ammo_type];  // in range: the count above was positive
        const int shells = w->shell_count ? w->shell_count : 1;
        n = n < shells ? 0 : n - shells;
        return 1;
    }
    if (chara_weapon_charges(c, slot_of(h)) <= 0) return 0;
    chara_inc_weapon_stack(c, slot_of(h), -1);
    return 1;
}

// Ticks before skill.
static float human_raw_cooldown_time(THING *h) { return weapon_cooldown_time(human_weapon(h), human_ammo_count(h)) * 60.0f; }

// Skill shortens melee only. Strength 6 and fitness 4 give k = 2, so 60 raw ticks become 48, held
// between 36 and 300. The fatigue scale comes after the clamp and may go past 300.
float human_cooldown_time(THING *h) {
    const float raw = human_raw_cooldown_time(h);
    if (human_is_using_ranged(h)) return raw;
    const int k = (stat(h, STAT_STRENGTH) + stat(h, STAT_FITNESS)) / 2 - 3;
    float t = std::clamp(raw * static_cast<float>(10 - k) / 10.0f, 36.0f, 300.0f);
    if (is_fatigued(h)) t *= human_weapon_info(h)->melee_fatigue_cooldown_scale;
    return t;
}

// A carried thing counts as ranged because it is thrown. A gun without ammunition does not, so
// attack_decision swings it and human_cooldown_time applies skill to it.
int human_is_using_ranged(THING *h) {
    if (carried(h)) return 1;
    if ((human_char(h)->use_filter & USE_FLAG_SHOOT) || human_ammo_count(h) <= 0) return 0;
    return weapon_is_ranged(human_weapon_info(h));
}

void human_switch_to_weapon(THING *h, int slot) {
    if (!h) return;
    CHARACTER *c = human_char(h);
    // The PACK script runs while the old weapon is still in hand, and WIELD at the end when the
    // new one is. The weapon state in between is wiped because it belongs to the old weapon.
    human_script_anim(h, THING_EVENT_PACK);
    std::memset(&h->data.weapon_state, 0, sizeof h->data.weapon_state);
    const int n = std::max(chara_slot_max(c), 1);
    // Wraps both ways, so callers may pass slot + 1 or a negative slot: of three slots, 3 becomes
    // 0 and -1 becomes 2. At least one slot is assumed, which avoids a division by zero.
    h->weapon_slot_using = static_cast<uint8_t>(((slot % n) + n) % n);
    h->anim.state = ANIM_SWITCHED;
    h->cooldown = 10;
    h->cooldown_set = 30;
    h->anim.weapon_counter = 0;
    h->anim.off = {0.0f, 0.0f};
    h->anim.swung_weaponid = human_weapon(h);
    if (!h->taking && h == player_get()) {
        const WEAPON_INFO *w = human_weapon_info(h);
        thing_report_ex(h, w->name, 30, 0);
        const int stack = chara_weapon_stack(c, slot_of(h));
        if (weapon_is_ranged(w)) {
            human_report_ammo_ex(h, 1);
        } else if (w->stack_max && stack > 0 && !w->stack_no_show) {
            char text[80];
            std::snprintf(text, sizeof text, "%d %ss", stack, w->name);
            thing_report(h, text, 30);
        }
    }
    human_script_anim(h, THING_EVENT_WIELD);
}

static void human_next_weapon(THING *h) {
    if (!h) return;
    human_switch_to_weapon(h, slot_of(h) + 1);
    SYNTH_EFFECT_STATE *s = thing_sound_ringmod(h, 1.0f, 25);
    s->a = 2.0f;
    s->duty = 0.25f;
    s->i = 30;
    s->s = 0.1f;
    s->r = 250.0f;
    s->scale *= 0.5f;
    s->freq2 = 1.5f * s->freq;
    s->pitch = frnd(0.9f, 1.1f);
}

void human_next_useful_weapon(THING *h) { human_next_weapon(h); }

// ---------------------------------------------------------------- dropping

// The item is made before the slot is cleared, so a full thing table keeps
// the weapon in the hand.
THING *human_drop_single_weapon(THING *h, int force) {
    if (!h) return nullptr;
    CHARACTER *c = human_char(h);
    const int slot = slot_of(h);
    const int w = chara_slot_weapon(c, slot);
    // Read before the slot is cleared, because afterwards the charges that must go with the item
    // could no longer be found.
    const int stack = chara_weapon_stack(c, slot);
    if (!w || (!force && chara_is_nodrop_slot(c, slot))) return nullptr;
    THING *it = new_weapon_item(h, w);
    if (!it) return nullptr;
    // When the slot refuses to be emptied, the new item is freed again; otherwise the weapon would
    // exist both in the hand and on the ground.
    if (!human_set_weapon(h, 0, force)) {
        thing_free(it);
        return nullptr;
    }
    const WEAPON_INFO *d = def(w);
    it->invincible_counter = 60;
    it->stun = 60;
    if (d->stack_as_charges) it->item.charges = stack;
    // A dropped weapon starts with at least one hit point, even when its record gives none.
    it->hitpoints = d->dropped_hp > 0 ? d->dropped_hp : 1;
    it->flammability = static_cast<uint8_t>(std::max(0, static_cast<int>(d->flammability)));
    it->spreadability = static_cast<uint8_t>(std::max(0, static_cast<int>(d->spreadability)));
    game_thing_script_event(it, nullptr, THING_EVENT_DROP);
    return it;
}

THING *human_unstack_weapon_(THING *h) {
    if (!h) return nullptr;
    CHARACTER *c = human_char(h);
    // The last of a stack goes through the full drop, which empties the slot. Only from two up is
    // one counted off, and only when its item could be made.
    if (chara_weapon_stack(c, slot_of(h)) < 2) return human_drop_single_weapon(h, 1);
    THING *it = new_weapon_item(h, chara_slot_weapon(c, slot_of(h)));
    if (it) chara_inc_weapon_stack(c, slot_of(h), -1);
    return it;
}

int human_drop_stacked_weapon(THING *h) {
    if (!h) return 0;
    CHARACTER *c = human_char(h);
    const int slot = slot_of(h);
    const WEAPON_INFO *d = def(chara_slot_weapon(c, slot));
    const int stack = chara_weapon_stack(c, slot);
    if (d->stack_max && stack > 1 && !d->stack_as_charges) {
        int fell = 0;
        // Each pass makes one item, so a stack of 3 falls as three. The loop ends when the slot is
        // empty or no further item can be made; in the second case the rest stays in the hand.
        while (THING *it = human_unstack_weapon_(h)) {
            if (c->health <= 0) {
                // From a dead human the weapons scatter in all directions; from a living one they
                // keep its motion with a small spread.
                it->vel = {frnd(-1.0f, 1.0f), frnd(-1.0f, 1.0f), -1.0f};
            } else {
                it->vel.x += frnd(-0.5f, 0.5f);
                it->vel.y += frnd(-0.25f, 0.25f);
                it->vel.z -= frnd(0.0f, 0.5f);
            }
            it->stun = 60;
            fell = 1;
        }
        return fell;
    }
    // A single stacked or charged weapon is dropped by force, even from a slot marked as no drop.
    // A weapon that does not stack respects the mark.
    if (d->stack_max && (stack == 1 || d->stack_as_charges)) return human_drop_single_weapon(h, 1) != nullptr;
    return human_drop_single_weapon(h, 0) != nullptr;
}

void human_drop_all_weapons(THING *h) {
    if (!h) return;
    CHARACTER *c = human_char(h);
    // The drop and break helpers act on the slot in use, so the loop points it at each slot in
    // turn. It must be put back at the end, or the human would be left holding another slot.
    const uint8_t old = h->weapon_slot_using;
    for (int s = 0; s < CHARA_WEAPON_SLOTS; ++s) {
        h->weapon_slot_using = static_cast<uint8_t>(s);
        if (chara_is_nodrop_slot(c, s) || !chara_slot_weapon(c, s)) continue;
        if (c->health <= 0 && (c->use_info & USE_INFO_NO_DEATH_DROP)) human_break_weapon(h);
        else human_drop_stacked_weapon(h);
    }
    h->weapon_slot_using = old;
}

// ---------------------------------------------------------------- taking

int take_weapon(THING *h) {
    if (!h) return 0;
    THING *it = thing_get_active(h->nearest_interact_id);
    // Only weapon items: a pickup or the car is never freed as a weapon.
    if (!it || it->typeid_ != THING_ITEM || it->subtypeid != ITEM_WEAPON || it->item.locked ||
        it->itemtype >= WEAPON_COUNT)
        return 0;
    h->nearest_interact_id = 0;
    const int w = it->itemtype;
    const WEAPON_INFO *d = def(w);
    CHARACTER *c = human_char(h);
    int slot = 0;
    const int found = human_has_weapon_ex(h, w, 1, &slot);
    h->anim.weapon_counter = 0;
    h->anim.state = 0;
    int target;
    // The slot found must hold the weapon itself: an empty slot reads as the
    // default weapon, and a stack there would hold nothing.
    if (found && chara_slot_weapon(c, slot) == w && d->stack_max && !d->stack_as_charges) {
        // A stack that cannot take one more refuses the weapon, and the item stays where it lies.
        if (chara_inc_weapon_stack(c, slot, 1) != 0) return 0;
        target = slot;
    } else {
        if (human_get_empty_slot(h) == 0) {
            if (!found) human_get_empty_slot(h);
        } else {
            // With no free slot the weapon in hand makes room, but only if it may be dropped. This
            // comes before the new weapon is set, since that goes into the same slot.
            if (!chara_can_drop_weapon(c, slot_of(h))) return 0;
            human_drop_stacked_weapon(h);
            // What could not fall (a full thing table) stays in the hand.
            if (chara_slot_weapon(c, slot_of(h))) return 0;
        }
        if (!human_set_weapon(h, w, 0)) return 0;
        target = slot_of(h);
    }
    human_switch_to_weapon(h, target);
    // The old report is freed and the reference cleared with it, so no later report writes to a
    // freed particle.
    if (PARTICLE *p = thing_report_particle(h)) particle_free(p);
    thing_set_report_particle(h, nullptr);
    if (it->amount) try_get_loot(h, it);
    // One less than the item's charges is added, on top of what setting the weapon gave the slot:
    // an item with 6 charges adds 5.
    if (d->stack_as_charges) chara_inc_weapon_stack(c, target, it->item.charges - 1);
    // This has to follow human_switch_to_weapon, which would set the cooldown back to 10. A tired
    // human needs a whole swing's time before using what it took.
    if (is_fatigued(h)) h->cooldown = h->cooldown_set = sat_i16(human_cooldown_time(h));
    // The item goes last because its loot and charges are read above.
    thing_free(it);
    h->shudder = JOLT;
    return 1;
}

// ---------------------------------------------------------------- breaking

static void human_break_weapon(THING *h) {
    if (!h) return;
    // The record is fetched before the slot is cleared at the end, since the debris is made from
    // the broken weapon's sprite. The clearing is forced, so a weapon in a no drop slot breaks
    // too.
    const WEAPON_INFO *w = human_weapon_info(h);
    thing_sound_shred(h, 2.0f, 500);
    SYNTH_EFFECT_STATE *s = thing_sound_thump(h, 1000.0f);
    s->filt = 10000.0f;
    s->q = 0.0f;
    s->filt_high = 1000.0f;
    s->pitch *= frnd(0.9f, 1.1f);
    game_bits_from_spriteid(w->spriteid, h->pos.x, h->pos.y, h->vel.x, h->vel.y, 8, 0.5f, frnd(0.0f, 360.0f));
    game_shatter_spriteid(w->spriteid, h->pos.x, h->pos.y, h->vel.x, h->vel.y, h->flip, 1.0f, 1.0f, 1.0f, 1.0f);
    PARTICLE *p = thing_report(h, "* SNAP *", 90);
    p->g = 0.5f;
    p->b = 0.25f;
    chara_set_weapon(human_char(h), slot_of(h), 0, 1);
}

void melee_try_break(THING *h) {
    // The scale is the chance per call: 0.05 breaks about one time in twenty, and 0 never does.
    if (h && frnd(0.0f, 1.0f) < human_weapon_info(h)->melee_break_scale) human_break_weapon(h);
}

// ---------------------------------------------------------------- reports

namespace {
// Above 20 only every tenth count is worth a report.
bool skip_count(int n, int force) { return !force && n > 20 && n % 10 != 0; }
}  // namespace

int human_report_ammo_ex(THING *h, int force) {
    // Returns the count even when no report is shown, but 0 for a human without a player. That 0
    // is not a statement about its ammunition.
    if (!h || !human_is_a_player(h)) return 0;
    const WEAPON_INFO *w = human_weapon_info(h);
    const int n = human_ammo_count(h);
    if (w->stack_no_show || skip_count(n, force)) return n;
    char text[80];
    if (n != 0) {
        if (w->ammo_type) std::snprintf(text, sizeof text, "%c %d", game_loot_stat_icon(w->ammo_type), n);
        else std::snprintf(text, sizeof text, "%s %d", w->chargename[0] ? w->chargename : w->name, n);
        thing_report_ex(h, text, 60, 1);
    } else if (!carried(h)) {
        thing_report(h, w->ammo_type == LOOT_GAS ? "OUTTA GAS" : "OUTTA AMMO", 60);
    }
    return n;
}

static int human_report_fuel_ex(THING *h, int force) {
    if (!h || !human_is_a_player(h)) return 0;
    const int n = human_fuel_count(h);
    if (skip_count(n, force)) return n;
    if (n == 0) {
        if (!carried(h)) thing_report(h, "OUTTA GAS", 60);
        return n;
    }
    char text[80];
    // The extra leading character appears from 10 down and marks the fuel as low.
    std::snprintf(text, sizeof text, "%s%c %d", n <= 10 ? "\xFA" : "", game_loot_stat_icon(human_fuel_type(h)), n);
    thing_report_ex(h, text, 60, 1);
    return n;
}

int human_report_ammo(THING *h) { return human_report_ammo_ex(h, 0); }
int human_report_fuel(THING *h) { return human_report_fuel_ex(h, 0); }

// ---------------------------------------------------------------- uses

int human_is_use_info(THING *h, int32_t bits) { return (human_char(h)->use_info & bits) != 0; }
int human_is_use_filtered(THING *h, int32_t bits) { return (human_char(h)->use_filter & bits) != 0; }

void handle_use_commands(THING *h) {
    if (!h) return;
    // A use happens only when it is both offered and chosen. The offers are taken down on every
    // call, so they have to be made again each tick, and a use whose reason has gone cannot be
    // chosen later.
    const uint32_t chosen = h->use_chosen, offered = h->use_offered;
    h->use_offered = 0;
    if (!chosen) {
        h->use_done = 0;
        return;
    }
    const uint32_t f = offered & chosen;
    h->use_chosen = 0;
    h->use_done = f;
    if (h->cooldown != 0 && !(f & USE_FORCED)) return;
    CHARACTER *c = human_char(h);
    int ok = 1, feedback = 1;
    float pitch = 2.0f;
    // When several uses match, the first in this chain wins and the others are dropped. The order
    // thus decides what a press does that covers many bits.
    if (f & USE_FLAG_DROP_WEAPON) {
        pitch = 0.5f;
        if (chara_is_nodrop_slot(c, slot_of(h))) {
            ok = 0;
        } else {
            ok = human_drop_stacked_weapon(h);
            // Dropping may come in the middle of a cooldown, as it can be forced. The longer wait
            // of the old weapon is cut to at most 10 ticks, and a shorter one is left as it is.
            h->cooldown = std::min<int16_t>(h->cooldown, 10);
            h->cooldown_set = std::min<int16_t>(h->cooldown_set, 30);
        }
    } else if (f & USE_FLAG_TAKE) {
        ok = take_weapon(h);
    } else if (f & USE_DROP_CARRIED) {
        handle_carry(h);
        feedback = 0;
    } else if (f & USE_FLAG_SWAP) {
        h->shudder = JOLT;
        human_next_weapon(h);
        feedback = 0;
    } else if (f & USE_FLAG_CARRY) {
        handle_carry(h);
        feedback = 0;
    } else if (f & (USE_FLAG_CYOA | USE_FLAG_ACTION)) {
        ok = h->nearest_interact_id != 0;
        if (ok) {
            THING *t = thing_get_safe(h->nearest_interact_id);
            human_face_towards_thing_ex(h, t, 1.0f);
            if (f & USE_FLAG_CYOA) game_thing_cyoa(t, h);
            else game_thing_action(t, h);
        }
    } else if (f & (USE_FLAG_DOOR_ACTIONS | USE_FLAG_TILE_ACTION)) {
        // The human stops and is stunned for 20 ticks, so it stands still and gets no new offers
        // while the door or tile reacts.
        h->vel.x = h->vel.y = 0.0f;
        thing_stun(h, 20);
        human_face_towards_pos(h, h->use_tile_pos.x, h->use_tile_pos.y);
        // tile_action_ex and map_tile work on the selected map, which need not be the one this
        // human is on.
        const MapSelection on_its_map(h->mapid);
        const VEC2 tp = pos_to_tile(h->use_tile_pos.x, h->use_tile_pos.y);
        const int tx = sat_floor_i32(tp.x), ty = sat_floor_i32(tp.y);
        tile_action_ex(map_tile(tx, ty), TILE_ACTION_USE, static_cast<float>(tx), static_cast<float>(ty), h->id);
    } else if (f & USE_OPEN_TRUNK) {
        game.menu_selected_charid = h->charid;
        game_pop_the_trunk();
    } else {
        // Nothing matched, so use_press_tick stays as it is. This is what lets a press with
        // nothing on offer grow into the 30 tick hold that drops the weapon.
        return;
    }
    if (ok) h->use_press_tick = 0;
    if (!feedback || !human_is_a_player(h)) return;
    if (!ok) {
        thing_report(h, "\xF3\xFA\xDC", 30);
        SYNTH_EFFECT_STATE *s = thing_sound_pip(h, 0.25f, 100);
        s->duty = 0.0f;
        s->scale *= 0.5f;
        s->freq = 220.0f;
    } else {
        SYNTH_EFFECT_STATE *s = thing_sound_pip(h, 1.0f, 25);
        s->scale *= 0.5f;
        s->freq2 = pitch * s->freq;
    }
}

// ---------------------------------------------------------------- doors and tiles

int check_for_use_tile(THING *h) {
    if (!h) return 0;
    h->use_tile_pos = {0.0f, 0.0f};
    const MapSelection on_its_map(h->mapid);
    const VEC2 a = calc_angle_xy(h->aim_angle, 8.0f);
    // The search is centred 8 pixels ahead along the aim and probes a ring 9 pixels around it, so
    // the choice follows where the human looks and not only where it stands.
    const float ax = h->pos.x + a.x, ay = h->pos.y + a.y;
    bool found = false;
    float best = 0.0f;
    VEC2 at{0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        const VEC2 d = calc_angle_xy(60.0f * static_cast<float>(i), 9.0f);
        const VEC2 tp = pos_to_tile(ax + d.x, ay + d.y);
        const int tx = sat_floor_i32(tp.x), ty = sat_floor_i32(tp.y);
        TILE *tile = map_tile(tx, ty);
        if (!tile || !tile_action_ex(tile, TILE_ACTION_CAN_USE, static_cast<float>(tx), static_cast<float>(ty), h->id))
            continue;
        const VEC2 centre = tile_to_pos(static_cast<float>(tx), static_cast<float>(ty));
        const float d2 = (centre.x - ax) * (centre.x - ax) + (centre.y - ay) * (centre.y - ay);
        // Several probes can hit different usable tiles. The one whose middle is nearest to the
        // point ahead wins, and on a tie the first one found stays.
        if (!found || d2 < best) {
            found = true;
            best = d2;
            at = centre;
        }
    }
    if (!found) return 0;
    h->use_tile_pos = {at.x, at.y};
    const bool player = human_is_a_player(h);
    if (TILE *door = mapgen_get_if_door(at.x, at.y)) {
        // A door is always offered: the filter and a running cooldown leave it.
        const uint32_t bit = mapgen_door_is_open(door) ? USE_FLAG_DOOR_CLOSE_ACTION : USE_FLAG_DOOR_OPEN_ACTION;
        // Assigned, not added: a door in reach takes the place of everything offered before it in
        // this tick.
        h->use_offered = bit;
        human_add_use_flag_ex(h, bit, 1);
        if (player) {
            PARTICLE *p = thing_show_icon(h, 0);
            icon_buddy_colour(h, p);
            p->spriteid = particles_base_id + 50;
            const float angle = calc_angle_to_point(at.x - h->pos.x, at.y - h->pos.y);
            // The icon sways up to 2 pixels along the line from the human to the door.
            const VEC2 slide = calc_angle_xy(angle, 2.0f * sine_lookup(angle + 16.0 * game_ticks));
            p->pos_x = at.x + slide.x;
            p->pos_y = at.y + slide.y;
            p->angle = angle;
            p->flipx = angle < 0.0f || angle > 180.0f;
        }
        return 1;
    }
    if (!human_add_use_flag_ex(h, USE_FLAG_TILE_ACTION, 0)) return 0;
    if (player) {
        PARTICLE *p = thing_show_icon(h, 0);
        icon_buddy_colour(h, p);
        p->spriteid = particles_base_id + 49;
        p->pos_x = at.x;
        p->pos_y = at.y - 15.0f + 2.0f * sine_lookup(4.0 * game_ticks);
    }
    return 1;
}

// ---------------------------------------------------------------- carrying

int human_is_thing_pickupable(THING *h, THING *t) {
    if (!h || !t) return 0;
    if (t->subtypeid == ITEM_WEAPON && !t->item.locked) return 0;  // weapons are taken, locked ones carried
    if (t->typeid_ == THING_PROJECTILE || t->subtypeid == ITEM_PICKUP || t->subtypeid == ITEM_SPARK) return 0;
    if (t->cyoa || t->pos.z < -4.0f) return 0;
    if (t->typeid_ == THING_ITEM && !t->spriteid) return 0;
    if (t->typeid_ == THING_HUMAN && chara_get_safe(t->charid)->health > 0) return 0;
    // The limit grows with strength and the human's own mass: strength 5 and mass 4 allow 2 + 8 =
    // 10. Below strength 3 the first part is negative and lowers it.
    if (t->mass > std::trunc(static_cast<float>(stat(h, STAT_STRENGTH) - 3) + 2.0f * h->mass)) return 0;
    if (t->typeid_ == THING_ZOMBIE) {
        // Zombies need permission from the character: one bit allows any of them, the other only
        // those that have fallen.
        const int32_t info = human_char(h)->use_info;
        if (!(info & USE_INFO_CARRY_ZOMBIE) && !((info & USE_INFO_CARRY_DOWNED_ZOMBIE) && zombie_is_fallen(t))) return 0;
    }
    return 1;
}

int human_check_for_carry_item(THING *h) {
    if (!h || is_fatigued(h)) return 0;
    THING *held = carried(h);
    if (held && !human_add_use_flag_ex(h, USE_FLAG_CARRY, 0)) return 0;
    THING *t = nullptr;
    // With nothing overlapping, the thing in the arms is itself on offer, so that it can be put
    // down. Otherwise the overlapping thing must also be the nearest one to use or the nearest
    // enemy.
    if (h->overlap_id == 0) {
        t = held;
    } else if (h->overlap_id == h->nearest_interact_id || h->overlap_id == h->nearest_enemy_id) {
        t = thing_get_active(h->overlap_id);
    }
    if (!t || t->mapid != h->mapid || !human_is_thing_pickupable(h, t) || !human_add_use_flag_ex(h, USE_FLAG_CARRY, 0))
        return 0;
    // This replaces the id the scan found, so that the other parts of the tick refer to the same
    // thing as the offer.
    h->nearest_interact_id = t->id;
    if (human_is_a_player(h) && t != held) {
        PARTICLE *p = thing_show_icon(t, 0);
        icon_buddy_colour(h, p);
        p->spriteid = particles_base_id + 51;
        p->pos_y += 2.0f * sine_lookup(16.0 * game_ticks);
    }
    return 1;
}

namespace {
void pick_up(THING *h, THING *t) {
    human_carry_thing(h, t);
    SYNTH_EFFECT_STATE *s = thing_sound_pip(h, 0.5f, 100);
    s->duty = 0.1f;
    s->freq2 = 2.0f * s->freq;
    s->scale *= 0.25f;
}
void shed_bits(THING *t, int n) {
    for (int i = 0; i < n; ++i) junk_bit(t->pos.x, t->pos.y)->spriteid = particles_base_id + 87;
}
}  // namespace

// One button does it all: it puts down a load, lifts a loose thing, or works on a bolted one.
// Bolts may take several presses, and on the last the thing comes off into the arms.
void handle_carry(THING *h) {
    if (!h) return;
    if (carried(h)) {
        THING *d = drop_carried(h);
        SYNTH_EFFECT_STATE *s = thing_sound_pip(h, 1.0f, 100);
        s->duty = 0.1f;
        s->freq2 = 0.5f * s->freq;
        s->scale *= 0.25f;
        if (d) game_thing_script_event(d, h, THING_EVENT_DROP);
        return;
    }
    THING *t = h->overlap_id ? thing_get_active(h->overlap_id) : nullptr;
    if (!t) return;
    human_face_towards_thing_ex(h, t, 1.0f);
    if (t->bolted == 0) {
        pick_up(h, t);
        return;
    }
    CHARACTER *c = human_char(h);
    h->shudder = STRAIN;
    h->rot = flipx(h) * 15.0f;
    h->vel = {0.0f, 0.0f, 0.0f};
    t->shudder = JOLT;
    const int s = stat(h, STAT_STRENGTH);
    const int b = std::max(0, static_cast<int>(static_cast<int8_t>(t->boltstr)));  // a negative strength needs none
    const int bolt = t->bolted;
    // Too weak for the bolts: nothing is loosened and the human stands paused. Ruling out a
    // strength of 0 or less here also keeps the division by s below valid.
    if (s <= 0 || s < b) {
        chara_ugh(c);
        thing_report(h, "\xF4nope", 30);
        h->pause = 30;
        return;
    }
    int r = bolt;
    if (b > 0) {
        // At least one bolt gives way per pull, and the fewer are left the easier it gets. With
        // strength 6, boltstr 2 and 3 bolts, three pulls each take one off; the first costs 2
        // fatigue and the others none.
        r = std::min(bolt, std::max(1, s / (b * bolt)));
        t->bolted = static_cast<uint8_t>(std::max(0, bolt - r));
        const int tired = 2 * ((b * bolt) / s);
        if (h->subtypeid == 0 && tired > 0) human_add_fatigue(h, tired);
    }
    chara_hup(c);
    if (t->bolted) {
        h->rot = flipx(h) * 30.0f;
        SYNTH_EFFECT_STATE *e = thing_sound_ruffle(h, 400.0f, 15.0f, 100);
        e->a = 2.0f;
        e->filt = 0.0f;
        e->delay = 5;
        e->scale *= 0.5f;
        e = thing_sound_ringmod(h, 2.0f * frnd(1.0f, 1.25f), 25);
        e->i = 60;
        e->delay = 5;
        game_dust_me(t);
        shed_bits(t, r);
        h->pause = 30;
        return;
    }
    thing_report(h, "\xF3\xF6yoink", 30);
    SYNTH_EFFECT_STATE *e = thing_sound_ruffle(h, 200.0f, 15.0f, 500);
    e->a = 2.0f;
    e->filt = 0.0f;
    e->delay = 5;
    e->scale *= 0.5f;
    h->rot = flipx(h) * 45.0f;
    for (int i = 0; i < 4; ++i) game_dust_me(t);
    // Human and thing both jump, 4 and 12 pixels up, as it comes free. The UNBOLTED script then
    // runs before the thing is taken into the arms.
    h->pos.z -= 4.0f;
    t->vel.z = -1.0f;
    t->pause = 30;
    t->pos.z -= 12.0f;
    main_rumble_camera(5.0f, 0.95f);
    game_thing_script_event(t, h, THING_EVENT_UNBOLTED);
    shed_bits(t, r);
    h->pause = 30;
    pick_up(h, t);
}

// ---------------------------------------------------------------- grapple

void human_do_grappled(THING *h) {
    if (!h || h->anim.extra == 0) return;
    // Only a positive count runs down. A negative one stays, so such a hold lasts until something
    // else clears it.
    if (h->anim.extra > 0) --h->anim.extra;
    // Held, the human recovers at half speed.
    if (h->cooldown > 0 && rnd5050()) ++h->cooldown;
    // The human struggles every 16th tick, but only when no earlier shake is still running, so one
    // jolt is not cut short by the next.
    if ((game_ticks & 15) == 0 && h->shudder == 0) {
        h->shudder = STRAIN;
        chara_ugh(human_char(h));
        human_float_angst(h, "\x92");
    }
}

// ---------------------------------------------------------------- looting

namespace {
void end_looting(THING *h) {
    h->anim.hint = 0;
    h->anim.state = 0;
    // The short stun keeps the same key press from starting something else right after the looting
    // has ended.
    h->stun = 7;
    h->shudder = JOLT;
}
}  // namespace

void human_do_looting(THING *h) {
    if (!h) return;
    // targetid holds the container while looting. human_update clears it in every other state and
    // the target scan does nothing in this one, so it stays put. A container that is gone or empty
    // ends the looting.
    THING *it = thing_get_active(h->targetid);
    if (!it || it->typeid_ != THING_ITEM || it->amount < 1 || it->loot == 0) {
        thing_report(h, "empty", 90);
        end_looting(h);
        return;
    }
    if (!human_is_interaction_dist_ex(h, it, 8.0f, 0)) {
        end_looting(h);
        return;
    }
    // Moving breaks off the looting, but not during a stun, when the direction may still be an old
    // one.
    if ((h->move_dir.x != 0.0f || h->move_dir.y != 0.0f) && h->stun == 0) {
        SYNTH_EFFECT_STATE *s = thing_sound_pip(h, 1.0f, 400);
        s->i = 100;
        s->delay = 15;
        s->scale *= 0.25f;
        thing_report(h, "\xF3\xDC", 15);
        end_looting(h);
        return;
    }
    // One unit every 5 game ticks, so a container with 12 takes about 60 ticks.
    if (game_ticks % 5 != 0) return;
    // Keeps the highest amount seen, so the starting amount is still known while amount itself
    // runs down.
    if (it->anim.hint < it->amount) it->anim.hint = it->amount;
    const uint32_t now = static_cast<uint32_t>(zov_ticks.load());
    const bool last = it->amount == 1;
    SYNTH_EFFECT_STATE *s = nullptr;
    if (last) {
        s = thing_sound_pip(h, 3.0f, 500);
    } else if (!loot_chimed || now - last_loot_chime >= 60) {
        s = thing_sound_pip(h, 2.0f, 400);
        last_loot_chime = now;
        loot_chimed = true;
    }
    if (s) {
        s->i = 100;
        s->delay = 30;
        s->scale *= 0.25f;
    }
    if (!loot_ruffled || now - last_loot_ruffle >= 30) {
        SYNTH_EFFECT_STATE *r = thing_sound_ruffle(h, 100.0f, 5.0f, 500);
        r->filt = 150.0f;
        r->a = 100.0f;
        r->scale *= 0.25f;
        last_loot_ruffle = now;
        loot_ruffled = true;
    }
    // Read before the count goes down, because the last unit sets loot to 0 and the report still
    // needs the name.
    const int kind = it->loot;
    // The looting makes its own sounds and report.
    human_add_loot_ex(h, kind, 1, 1);
    const CHARACTER *c = human_char(h);
    const CHARACTER *leader = chara_get_safe(game.leader_charid);
    if (c->party != 0 && c->party == leader->party) {
        char text[64];
        // Shows what will be left, one less than the amount, as the unit is only taken off below.
        std::snprintf(text, sizeof text, "\xFA%s \xF2\xF6%d", game_loot_name(kind), it->amount - 1);
        thing_report(h, text, last ? 60 : 90);
    }
    --it->amount;
    if (it->amount <= 0) {
        it->amount = 0;
        // With both cleared, a new attempt stops at the first test above, and the loot tint of the
        // icon goes away.
        it->loot = 0;
        thing_report(h, "empty", 90);
        game_thing_script_event(it, h, THING_EVENT_NO_LOOT);
        end_looting(h);
    }
}

// ---------------------------------------------------------------- jump to the leader

void human_jump_to_leader_room(THING *h) {
    THING *leader = player_get();
    if (!h || !leader) return;
    // The selection is restored by hand at the end, so no return may be added between here and
    // there. The new map has to be selected for the tile under the human to be read.
    const int before = map_selected();
    const float x = std::trunc(leader->arrival_pos.x), y = std::trunc(leader->arrival_pos.y);
    if (thing_switch_to_map_pos(h, leader->mapid, x, y)) {
        map_select(h->mapid);
        // Face into the map, away from the edge the tile was entered by.
        static constexpr int dirs4xy[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        if (const TILE *tile = map_coord_tile(h->pos.x, h->pos.y)) {
            // For a tile entered at the top, d is (0, -1), so the human looks at a point 10 pixels
            // below itself.
            const int *d = dirs4xy[tile->edge & 3];
            human_face_towards_pos(h, h->pos.x - 10.0f * d[0], h->pos.y - 10.0f * d[1]);
        }
    }
    map_select(before);
}

// ---------------------------------------------------------------- the scan

namespace {
// What every callback of one scan needs of its human, read once.
struct SCAN {
    THING *h;
    CHARACTER *c;
    const WEAPON_INFO *w;
    bool ranged, choose, carrying;
    // threat_r2, range2 and pb are squared distances, to be compared with dist2 without a root.
    // half_cone is in degrees to either side of move_angle.
    float threat_r2, range2, half_cone, pb;
};
}  // namespace

namespace {
SCAN scan_of(THING *h);

int32_t find_stuff(THING *o, void *data) {
    const SCAN &sc = *static_cast<const SCAN *>(data);
    THING *h = sc.h;
    // Things that are carried are passed over, so a human does not find its own load or that of
    // another.
    if (o == h || o->mapid != h->mapid || o->carrierid != 0 || h->anim.state == ANIM_LOOTING) return 0;
    if (o->typeid_ == THING_ZOMBIE) {
        const float d2 = dist2(h, o);
        // These are sums over all zombies in the radius; divide by threat_count to get the mean
        // place or distance.
        if (d2 <= sc.threat_r2) {
            ++h->threat_count;
            h->threat_pos.x += o->pos.x;
            h->threat_pos.y += o->pos.y;
            h->threat_level += static_cast<float>(o->zomb.state);
            h->threat_dist2 += d2;
        }
        if (d2 < static_cast<float>(h->nearest_enemy_dist2)) {
            // Rounded up to the next whole number, so 100.5 is kept as 101 and the stored distance
            // is never below the true one.
            h->nearest_enemy_dist2 = sat_i32(std::trunc(d2) + 1.0);
            h->nearest_enemy_id = o->id;
        }
        if (!sc.choose || (sc.carrying && zombie_is_fallen(o)) || d2 > sc.range2) return 0;
        const float a = std::fabs(calc_angle_to(h->move_angle, calc_angle_to_point(o->pos.x - h->pos.x, o->pos.y - h->pos.y)));
        if (a > sc.half_cone) return 0;
        // Lower is better, and the angle weighs most: a zombie dead ahead scores 0 at any
        // distance. With a scale of 0.01, d2 = 400 and 10 degrees off, the score is 4 * 10 = 40.
        const float score = std::max(1.0f, sc.w->range_aim_scale * d2) * a;
        // At point blank distance the nearer zombie wins whatever its angle; from there on the
        // score decides.
        if (d2 < sc.pb && d2 > static_cast<float>(h->target_best_dist2)) return 0;
        h->target_best_dist2 = sat_i32(std::trunc(d2));
        if (static_cast<float>(h->target_best_dist2) >= sc.pb && score > h->target_best_score) return 0;
        if (thing_is_line_clear_ex(h, o->pos.x, o->pos.y, 2, nullptr)) {
            h->target_best_score = score;
            h->targetid = o->id;
        }
        return 0;
    }
    // With full arms only zombies matter. The nearest ids for things, friends and fires then stay
    // as the scan cleared them.
    if (sc.carrying) return 0;
    if (o->typeid_ == THING_HUMAN && o->inside_id && o->inside_id < THING_SEARCH) {
        THING *box = thing_get_active(o->inside_id);
        if (box && box->anim.state == 0) {
            h->nearest_interact_id = box->id;
            // FAR instead of the real distance, so a thing met later in the walk that can be
            // reached takes the place of the box.
            h->nearest_interact_dist2 = FAR;
        }
        return 0;
    }
    const bool inside = o->inside_id != 0 && o->inside_id < THING_SEARCH;
    const bool interacts = (o->typeid_ != THING_ITEM || o->spriteid) && !inside;
    // Only a thing that may be the nearest of some kind needs its distance.
    if (!interacts && o->typeid_ != THING_HUMAN && !o->burning) return 0;
    const VEC2 v = game_nearest_diff_to_thing(h->pos.x, h->pos.y, o);
    // Worked out in double and saturated, so a very distant thing cannot overflow the integer and
    // look near.
    const int32_t d = sat_i32(std::trunc(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y));
    if (interacts && d < h->nearest_interact_dist2) {
        h->nearest_interact_id = o->id;
        h->nearest_interact_dist2 = d;
        // Set only when the item is also the nearest thing so far, so this is not a separate
        // search for the nearest pickup.
        if (o->subtypeid == ITEM_PICKUP || o->subtypeid == ITEM_WEAPON) h->nearest_pickup_id = o->id;
    }
    if (o->typeid_ == THING_HUMAN) {
        const int32_t party = chara_get_safe(o->charid)->party;
        // Party 0 means no party; two humans who both have it are not friends.
        if (party != 0 && party == sc.c->party && d < h->nearest_friend_dist2) {
            h->nearest_friend_id = o->id;
            h->nearest_friend_dist2 = d;
        }
        if (d < h->nearest_human_dist2) {
            h->nearest_human_id = o->id;
            h->nearest_human_dist2 = d;
        }
    }
    if (o->burning && d < h->nearest_fire_dist2) {
        h->nearest_fire_id = o->id;
        h->nearest_fire_dist2 = d;
    }
    return 0;
}

SCAN scan_of(THING *h) {
    SCAN sc{};
    sc.h = h;
    sc.c = human_char(h);
    sc.w = human_weapon_info(h);
    sc.ranged = human_is_using_ranged(h);
    sc.carrying = carried(h) != nullptr;
    // While a ranged attack is held no new target is picked, so the aim does not jump from one
    // zombie to the next during the fire.
    sc.choose = sc.w->targeting && !(sc.ranged && (h->actioncmd & CMD_FLAG_ATTACK));
    sc.threat_r2 = sc.c->ai.threat_radius * sc.c->ai.threat_radius;
    // Targets are taken up to 120 pixels with a ranged weapon and up to 40 without.
    sc.range2 = sc.ranged ? 120.0f * 120.0f : 40.0f * 40.0f;
    sc.half_cone = 0.5f * sc.w->range_cone;
    sc.pb = static_cast<float>(sc.w->point_blank_dist) * static_cast<float>(sc.w->point_blank_dist);
    return sc;
}
}  // namespace

// The scan reads its human's weapon once; a lone call reads it each time.
int32_t find_stuff_callback(THING *other, void *human) {
    THING *h = static_cast<THING *>(human);
    if (!other || !h) return 0;
    const SCAN sc = scan_of(h);
    return find_stuff(other, const_cast<SCAN *>(&sc));
}

int human_find_targets(THING *h) {
    if (!h || h->anim.state == ANIM_LOOTING) return 0;
    const bool ranged = human_is_using_ranged(h);
    const WEAPON_INFO *w = human_weapon_info(h);
    if (!(h->actioncmd & CMD_FLAG_ATTACK)) {
        // The lock follows the movement by a fifth of the gap each time: with the human turned 90
        // degrees it goes to 18, then 32.4.
        h->lock_angle += 0.2f * calc_angle_to(h->lock_angle, h->move_angle);
    } else {
        const THING *t = h->targetid ? thing_get(h->targetid) : nullptr;
        const bool keep = t && t->id && t->typeid_ && t->mapid == h->mapid;
        if (ranged) {
            h->lock_angle += w->lock_drift * calc_angle_to(h->lock_angle, h->move_angle);
        } else if (h->targetid) {
            // A melee lock ends at 40 pixels, the same range at which scan_of lets a target be
            // chosen.
            if (dist2(h, thing_get_safe(h->targetid)) >= 1600.0f) h->targetid = 0;
            else h->lock_angle = h->aim_angle;
        } else {
            h->lock_angle += 0.2f * calc_angle_to(h->lock_angle, h->move_angle);
        }
        if (h->targetid && keep) {
            h->targetpos = {t->pos.x, t->pos.y};
            // With a held attack on a target that is still there, the scan is skipped. The nearest
            // ids then keep the values of the last scan.
            return 1;
        }
    }
    // Everything is cleared first because find_stuff only ever improves on what it finds here; an
    // id left over from the last tick would survive when nothing nearer turns up.
    h->nearest_enemy_id = h->nearest_fire_id = h->nearest_human_id = h->nearest_friend_id = 0;
    h->nearest_interact_id = h->nearest_pickup_id = h->targetid = 0;
    h->nearest_enemy_dist2 = h->nearest_fire_dist2 = h->target_best_dist2 = FAR;
    h->nearest_human_dist2 = h->nearest_friend_dist2 = h->nearest_interact_dist2 = FAR;
    h->target_best_score = 1e9f;
    h->threat_level = h->threat_dist2 = 0.0f;
    h->threat_count = 0;
    h->threat_pos = {0.0f, 0.0f};
    // Without a target the position is the human's own, so readers of targetpos get a place on the
    // same map.
    h->targetpos = {h->pos.x, h->pos.y};
    SCAN sc = scan_of(h);
    foreach_active_thing_around_self(h, 2.0f, find_stuff, &sc);
    if (h->targetid) {
        const THING *t = thing_get_safe(h->targetid);
        h->targetpos = {t->pos.x, t->pos.y};
    }
    return 1;
}

// The same two steps that offers starts with, for callers that need the targets without putting
// any use on offer.
void human_targeting(THING *h) {
    human_check_friends(h);
    human_find_targets(h);
}
