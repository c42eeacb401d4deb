/*
 * Keeps the weapon definitions and answers questions about them, then runs the weapon functions
 * that a wielder's animation and drawing steps call through row indexes. Sprites must be loaded
 * before the defaults are filled in, because the default length is read from one. The per-wielder
 * state of the chainsaw and of custom aiming lives in the human's weapon_state: the anim functions
 * write it, and the chainsaw's drawing reads it later. Definitions are shared by all wielders, so
 * anything that belongs to one fight must stay out of them.
 */
#include "src/game_fx.h"
#include "src/weapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/thing.h"
#include "src/zombies.h"

WEAPON_INFO weapon_info_[WEAPON_COUNT];

namespace {
// The rows are there from program start, so a definition read before the
// table is filled still finds its functions; weapons_init writes them again.
constexpr WEAPON_FUNCS FUNC_ROWS[WEAPON_FUNC_COUNT] = {
    {nullptr, nullptr, nullptr},
    {shoot_anim, nullptr, nullptr},
    {chainsaw_anim, nullptr, chainsaw_draw},
    {flashlight_anim, flashlight_anim_pack, flashlight_draw},
    {custom_aiming_anim, nullptr, nullptr},
};
}  // namespace

// Filled by listing the rows one by one, so a sixth row has to be added both here and in
// FUNC_ROWS.
WEAPON_FUNCS weapon_funcs[WEAPON_FUNC_COUNT] = {FUNC_ROWS[0], FUNC_ROWS[1], FUNC_ROWS[2], FUNC_ROWS[3], FUNC_ROWS[4]};

namespace {

constexpr int32_t LOOT_GAS_KIND = 2;
constexpr int8_t PRIORITY_FIRST_TO_GO = -1;  // 255 as a signed byte

WEAPON_INFO scratch;  // what a bad id gets; zeroed on every lookup
int32_t cur = 0;      // the entry weapondef_ filled last
uint32_t draw_seed = 1;  // the drawing's own draws, so drawing never moves the game's generator

// Clearing the whole field first ends any text with a zero and leaves no old bytes behind it. A
// 41-byte name keeps at most 40 characters; a null src gives an empty text. The size must be at
// least 1.
void copy_text(char *dst, size_t size, const char *src) {
    std::memset(dst, 0, size);
    if (src) std::strncpy(dst, src, size - 1);
}

// 1 when flipped, else -1, so a lean mirrors with the side the thing faces.
float flip_sign(const THING *t) { return t->flip ? 1.0f : -1.0f; }

// The row a function field names, or null when it is outside the table.
const WEAPON_FUNCS *row_of(int32_t index) {
    return index >= 0 && index < WEAPON_FUNC_COUNT ? &weapon_funcs[index] : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the table

void weapondef_(int32_t id, const char *name) {
    if (id < 0 || id >= WEAPON_COUNT) {
        // A bad id is logged and leaves cur alone, so cur still names the last good entry.
        error_log_context("src/weapons", "weapondef_", __LINE__, ERR_CODE_SURVIVED, "id < WEAPON_COUNT");
        return;
    }
    WEAPON_INFO *w = &weapon_info_[id];
    // Fields not set below stay 0. That includes anim, pack and draw, so a fresh definition uses
    // row 0, which has no functions.
    std::memset(w, 0, sizeof *w);
    copy_text(w->name, sizeof w->name, name);
    w->chargename[0] = static_cast<char>(189);
    w->spriteid = weapons_base_id;
    w->swoosh1id = w->swoosh2id = particles_base_id + 3;
    w->swoosh_range = 180.0f;
    w->swoosh_vel = 1.0f;
    w->leaning = 1.0f;
    w->cooldown = 0.6f;
    // Measured from the default sprite at this moment; giving the entry another spriteid
    // afterwards does not change it by itself.
    w->length = static_cast<float>(sprite_get(weapons_base_id)->h);
    w->melee_start_angle = 45.0f;
    w->melee_windup_angle = 105.0f;
    w->melee_end_angle = -160.0f;
    w->melee_retract = 0.925f;
    w->melee_fatigue_scale = 1.0f;
    w->melee_fatigue_cooldown_scale = 2.0f;
    w->melee_fatigue_power_scale = 0.5f;
    w->melee_fatigue_knockback_scale = 0.5f;
    w->melee_score_scale = 1.0f;
    w->melee_pickup_scale = 1.0f;
    w->gun_angle = -100.0f;
    w->shoot_thru = 0.25f;
    w->power = 1.0f;
    w->shot_knockback = 1.0f;
    w->burn_idle = 60.0f;
    w->burn_active = 15.0f;
    w->ammo_max = 3;
    w->fuel_max = 50;
    w->reserved336 = 3;
    w->targeting = 1;
    w->projectiles = 1;
    w->shot_power = 1.0f;
    w->reload = 0.5f;
    w->gun_muzzle_scale = 1.0f;
    w->burn_scale = 1.0f;
    w->range_guess = 64.0f;
    w->range_cone = 90.0f;
    w->range_aim_scale = 0.1f;
    w->skill_angle_range = 15.0f;
    w->skill_shoot_thru_scale = 1.0f;
    w->point_blank_dist = 40;
    w->boom_factor = 1.0f;
    w->spread_factor = 0.5f;
    cur = id;
}

// Puts back the function rows and the drawing seed as well as the definitions, so changes made to
// any of them while running are lost here.
void weapons_init() {
    std::memset(weapon_info_, 0, sizeof weapon_info_);
    std::memset(weapon_funcs, 0, sizeof weapon_funcs);
    std::copy(std::begin(FUNC_ROWS), std::end(FUNC_ROWS), weapon_funcs);
    for (int32_t id = 0; id < WEAPON_COUNT; ++id) weapondef_(id, "UNDEFINED");
    weapondef_(WEAPON_PUNCH, "PUNCH");
    // The line before left cur on the punch. The power has to be written after it, because
    // weapondef_ sets it back to 1.
    weapon_info_[cur].power = 0.125f;
    draw_seed = 1;
    weapons_guns_reset();
}

// The result is not null for any id, so callers here use it unchecked. Bad ids share a single
// record: a pointer kept from one bad lookup sees its contents cleared by the next.
WEAPON_INFO *weapon_info(int32_t id) {
    assert_msg_ = "id < WEAPON_COUNT";
    if (id >= 0 && id < WEAPON_COUNT) return &weapon_info_[id];
    std::memset(&scratch, 0, sizeof scratch);
    return &scratch;
}

// The same pointer as weapon_info gives: writing through either one changes the definition for
// every wielder.
WEAPON_INFO *weapon_info_writeable(int32_t id) { return weapon_info(id); }

// ---------------------------------------------------------------- lookups

SPRITE *weapon_sprite(int32_t id) {
    if (id < 0 || id >= WEAPON_COUNT) return nullptr;
    return sprite_get(weapon_info_[id].spriteid);
}

int32_t weapon_melee_range(int32_t id) {
    if (id <= 0 || id >= WEAPON_COUNT) return 16;
    const WEAPON_INFO *w = &weapon_info_[id];
    // Summed in 64 bits, so a saturated range cannot overflow before the clamp. With melee_range
    // 30 and trim_y 4 the result is 50; with 0 and 10 it is 14, raised to 20.
    const int64_t r = static_cast<int64_t>(sat_i32(w->melee_range)) - sprite_get(w->spriteid)->trim_y + 24;
    return static_cast<int32_t>(std::clamp<int64_t>(r, 20, INT32_MAX));
}

float weapon_cooldown_time(int32_t id, int32_t reloading) {
    if (id < 0 || id >= WEAPON_COUNT) return 0.5f;
    const WEAPON_INFO *w = &weapon_info_[id];
    // The reloading flag counts only for weapons with rounds or stacked charges; others get their
    // plain cooldown whatever the caller passes.
    if (reloading && (w->ammo_type || w->stack_as_charges)) return w->reload;
    return w->cooldown;
}

void weapon_bullet_colour(float *out, int32_t type, int32_t seed) {
    if (!out) return;
    // The phase (seed + 80 ticks) as an unsigned 64-bit count of degrees, in
    // table steps: floor(u * 8192 / 360) modulo 8192, without overflow.
    const uint64_t u = static_cast<uint64_t>(static_cast<int64_t>(seed) + 80 * static_cast<int64_t>(game_ticks));
    // Each 45 degrees is exactly 1024 table steps, so whole eighths and the remainder are
    // converted apart and nothing large is multiplied. For u = 100, q is 2 and r is 10: 2048 + 227
    // = 2275. At 80 degrees a tick the phase repeats after 9 ticks.
    const uint64_t q = u / 45, r = u % 45;
    const float s = _sine_table[((q & 7) * 1024 + r * 1024 / 45) & (SINE_TABLE_SIZE - 1)];
    float rgb[3];
    // Type -1 is steady. The others swing one channel around a middle value, such as green between
    // 0.2 and 1.0 for type 3. Type 0 and unlisted types take the default.
    switch (type) {
    case -1: rgb[0] = 0, rgb[1] = 0.25f, rgb[2] = 1; break;
    case 1: rgb[0] = 0, rgb[1] = 1, rgb[2] = 0.2f + 0.2f * s; break;
    case 2: rgb[0] = 0.3f + 0.3f * s, rgb[1] = 0, rgb[2] = 1; break;
    case 3: rgb[0] = 1, rgb[1] = 0.6f + 0.4f * s, rgb[2] = 0; break;
    case 4: rgb[0] = 1, rgb[1] = 0, rgb[2] = 0.2f + 0.2f * s; break;
    case 5: rgb[0] = 0, rgb[1] = 0.5f + 0.25f * s, rgb[2] = 1; break;
    default: rgb[0] = 1, rgb[1] = 0.2f + 0.2f * s, rgb[2] = 0; break;
    }
    std::memcpy(out, rgb, sizeof rgb);
}

VEC3 weapon_bullet_colour(int32_t type, int32_t seed) {
    float c[3];
    weapon_bullet_colour(c, type, seed);
    return VEC3{c[0], c[1], c[2]};
}

// A null definition, an index outside the table and a row without this function all come back as
// null, so callers need a single test. The three fields are separate indexes: anim may be 1 to
// shoot while pack is 3 for the flashlight.
WEAPON_ANIM_FN weapon_anim_func(const WEAPON_INFO *w) {
    const WEAPON_FUNCS *row = w ? row_of(w->anim) : nullptr;
    return row ? row->anim : nullptr;
}
WEAPON_ANIM_FN weapon_pack_func(const WEAPON_INFO *w) {
    const WEAPON_FUNCS *row = w ? row_of(w->pack) : nullptr;
    return row ? row->pack : nullptr;
}
WEAPON_DRAW_FN weapon_draw_func(const WEAPON_INFO *w) {
    const WEAPON_FUNCS *row = w ? row_of(w->draw) : nullptr;
    return row ? row->draw : nullptr;
}

// Compares the function and not the row number, so it follows whatever weapon_funcs holds.
// Chainsaw and flashlight do not count as ranged.
int weapon_is_ranged(const WEAPON_INFO *w) {
    const WEAPON_ANIM_FN fn = weapon_anim_func(w);
    return fn && (fn == shoot_anim || fn == custom_aiming_anim) ? 1 : 0;
}

int weapon_is_custom_aiming(const WEAPON_INFO *w) { return w && weapon_anim_func(w) == custom_aiming_anim ? 1 : 0; }

int32_t weapon_find_id(const char *text) {
    char pattern[256];
    // Copied into its own buffer because uppercase runs again for each entry searched. The match
    // ignores case, and text beyond 255 characters is cut off.
    copy_text(pattern, sizeof pattern, uppercase(text ? text : ""));
    for (int32_t id = 0; id < WEAPON_COUNT; ++id) {
        const WEAPON_INFO *w = &weapon_info_[id];
        // Raw offset words can leave a field without its terminator.
        char field[sizeof w->tags + 1];
        // Tags replace the name, so a tagged weapon is not found by its name unless the tags
        // repeat it. Right after weapons_init, "undef" returns 1, the first entry still called
        // UNDEFINED.
        const char *from = w->tags[0] ? w->tags : w->name;
        if (!from[0]) continue;
        std::memset(field, 0, sizeof field);
        // One length serves both sources because name and tags are both 41 bytes. Resizing either
        // array means changing this copy.
        std::memcpy(field, from, sizeof w->tags);
        if (std::strstr(uppercase(field), pattern)) return id;
    }
    // 0 is also the id of the punch, so a caller cannot tell a miss from a match on that entry.
    return 0;
}

// ---------------------------------------------------------------- weapon items

void weapon_setup_new(THING *t, int32_t id) {
    if (!t) return;
    // A bad id reads the zeroed record here, so the item gets sprite id 0.
    const WEAPON_INFO *w = weapon_info(id);
    t->itemtype = static_cast<uint16_t>(id);
    t->typeid_ = THING_ITEM;
    t->subtypeid = ITEM_WEAPON;
    t->flip = static_cast<uint8_t>(rnd5050());
    t->layer = 1;
    t->walkover = 1;
    t->no_hit = 1;
    t->invincible_counter = 100;
    t->spriteid = static_cast<int16_t>(w->spriteid);
}

// The script event comes last, so it meets an item whose type, sprite and handler are already set.
// weapon_setup_new alone neither sets the handler nor sends the event.
THING *weapon_new(int32_t id) {
    THING *t = thing_new(THING_ITEM);
    if (!t) return nullptr;
    weapon_setup_new(t, id);
    t->events = weapon_info(id)->melee_thrown_handler;
    game_thing_script_event(t, nullptr, THING_EVENT_NEW);
    return t;
}

// ---------------------------------------------------------------- weapon functions

namespace {

// While the cooldown is short the gun settles on its target, else on the
// angle the aim was locked at.
void aim_ease(THING *h, bool use_target, bool use_lock) {
    // Closes 15 percent of the remaining angle per call: 40 degrees off turns by 6, then by 5.1. A
    // target that is no longer active falls through to the lock angle. Whichever branch runs,
    // aim_angle and swing_angle end up equal.
    THING *target = use_target && h->targetid ? thing_get_active(h->targetid) : nullptr;
    if (target) {
        const float to = calc_angle_to_point(target->pos.x - h->pos.x, target->pos.y - h->pos.y);
        h->swing_angle += 0.15f * calc_angle_to(h->swing_angle, to);
        h->aim_angle = h->swing_angle;
    } else if (use_lock) {
        h->aim_angle += 0.15f * calc_angle_to(h->aim_angle, h->lock_angle);
        h->swing_angle = h->aim_angle;
    }
}

// Brings an angle into one positive turn: 725 becomes 5 and -30 becomes 330. NaN and infinity
// become 0, so they cannot spread through later easing.
float normalise_angle(float a) {
    if (!std::isfinite(a)) return 0.0f;
    a = std::fmod(a, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

}  // namespace

int32_t custom_aiming_anim(THING *h) {
    if (!h) return 0;
    if (human_is_use_filtered(h, USE_FLAG_SHOOT)) return 0;
    const WEAPON_INFO *w = human_weapon_info(h);
    const int32_t ct = sat_i32(human_cooldown_time(h));
    if (h->cooldown == 0 && h->anim.state == 1) h->anim.state = 0;
    THING_WEAPON_STATE &ws = h->data.weapon_state;
    // hint remembers that there was ammo. It keeps the aim up after the last round until both
    // counter and cooldown reach 0, then is cleared. reach is multiplied on each tick with ammo,
    // so the default custom_retract of 0 drops it to 0 at once.
    if (human_ammo_count(h) > 0) {
        ws.hint = 1;
        ws.reach *= w->custom_retract;
    } else if (h->anim.weapon_counter == 0 && h->cooldown == 0) {
        if (ws.hint) {
            ws.hint = 0;
            // Runs once per emptying, since hint was just cleared; otherwise the cooldown would
            // start again each time it ran out.
            h->cooldown = h->cooldown_set = static_cast<int16_t>(std::clamp<int32_t>(ct, INT16_MIN, INT16_MAX));
        }
        return 0;
    } else if (!ws.hint) {
        return 0;
    }
    h->aiming_mode = -1;
    if (h->cooldown <= 20) aim_ease(h, w->targeting != 0, true);
    // Turning around is tried only at counter 0 and 15, so the facing holds still during the rest
    // of a shot.
    if (h->anim.weapon_counter == 0) human_try_flip(h);
    if (h->anim.weapon_counter == 15) human_try_flip(h);
    return 1;
}

// hint says whether the engine runs and val is how fast it turns. An attack first pulls the cord;
// once the engine has caught, holding attack keeps it revving. The result is 0 when use is
// filtered or the saw is dead, else -1 to hold back the plain swing.
int32_t chainsaw_anim(THING *h) {
    if (!h) return 0;
    const int32_t gas = human_loot_count(h, LOOT_GAS_KIND);
    if (human_is_use_filtered(h, USE_FLAG_SHOOT)) return 0;
    THING_WEAPON_STATE &ws = h->data.weapon_state;
    ws.angle_add = 0.0f;
    // An empty tank does not stop the engine at once: it goes on sputtering until val falls below
    // 1. Only then is hint cleared, and a new start needs gas.
    if (gas <= 0 && ws.val < 1.0f) {
        ws.val = 0.0f;
        ws.hint = 0;
        return 0;
    }
    const int32_t weapon = human_weapon(h);
    const WEAPON_INFO *w = weapon_info(weapon);
    // Both periods divide game_ticks below, so a 0 from a script must become at least 1.
    const int32_t idle = std::clamp(sat_i32(w->burn_idle), 1, 10000);
    const int32_t attack = std::clamp(sat_i32(w->burn_active), 1, 10000);
    if (h->anim.weapon_counter == 15) {
        h->shudder = -5;  // 251
        h->cooldown = 60;
    }
    // Taken before the cord can start the engine; the early return and the gas use further down
    // depend on the state at the start of the tick.
    const bool was_running = ws.hint != 0;
    bool running = was_running, fresh = false;
    if (!running) {
        if (h->anim.weapon_counter == 0) {
            human_try_flip(h);
            ws.val *= 0.75f;
        } else {
            h->vel.x *= 0.75f;
            h->vel.y *= 0.75f;
            ws.val += 3.0f;
            // The body rocks with the pull: 45 degrees at counter 15, where the sine is that of 90
            // degrees, and about 4.7 at counter 1. angle_add swings the saw the opposite way, one
            // and a half times as far.
            h->angle = flip_sign(h) * 45.0f * sine_lookup(6.0 * h->anim.weapon_counter);
            ws.angle_add = -1.5f * h->angle;
            if (h->anim.weapon_counter == 1) {
                // The start is decided only at counter 1. Strength 1 gives a 65 percent chance;
                // from strength 3 the sum passes 1 and the engine catches each time.
                if (frnd(0.0f, 1.0f) < 0.35f + 0.3f * static_cast<float>(human_effective_strength(h))) {
                    ws.hint = 1;
                    h->aim_angle = h->swing_angle;
                    running = fresh = true;
                } else {
                    human_try_flip(h);
                    ws.val *= 0.75f;
                }
            }
        }
    }
    if (running) {
        h->aiming_mode = -1;
        h->aim_angle = normalise_angle(h->aim_angle);
        // Turns only 5 percent of the way toward the walking direction per tick, so a running saw
        // swings round slowly.
        h->aim_angle += 0.05f * calc_angle_to(h->aim_angle, h->move_angle);
        h->swing_angle = h->aim_angle;
        bool sputter = gas <= 0;
        if (h->actioncmd & CMD_FLAG_ATTACK) {
            if (gas > 0) {
                // Holding the counter at 2 keeps the attack going while the button is down, and
                // its non-zero value selects the faster gain and the faster gas use below.
                h->anim.weapon_counter = 2;
                h->cooldown = 2;
                // With 10 or more units left this cannot be true; below that, the lower the gas,
                // the more often the engine stutters.
                sputter = gas < rnd(0, 10);
            } else {
                h->cooldown = static_cast<int16_t>(std::clamp(sat_i32(w->cooldown), -32768, 32767));
                sputter = rnd5050() != 0;
            }
        }
        human_try_flip(h);
        if (fresh) ws.val *= 0.75f;
        // Sputtering wins over any gain. An idle engine gains 2 while the cooldown is outside
        // -14..14 and loses 7.5 percent per tick inside it.
        if (sputter || (fresh && ws.val <= 1.0f)) ws.val *= 0.925f;
        else if (h->anim.weapon_counter) ws.val += 3.0f;
        else if (h->cooldown < -14 || h->cooldown > 14) ws.val += 2.0f;
        else ws.val *= 0.925f;
    }
    float v = ws.val;
    const float t = std::clamp(v / 50.0f, 0.0f, 1.0f);
    // Falling back to 190 instead of stopping at 200 makes a saw at full speed waver: 190, 193,
    // 196, 199, then 190 again.
    if (v > 200.0f) ws.val = v = 190.0f;
    if (v > 5.0f && running && game_ticks % 4 == 0) {
        // Bites at most every fourth tick. Power grows with val up to 50: at 25 a hit has half of
        // special_power.
        THING_HITCHECK *hc = human_do_hit_check_ex(h, static_cast<float>(weapon_melee_range(weapon)), t * w->special_power, 0);
        if (hc && hc->closest_id) {
            // Has to be set between the check and human_hit_check_apply, which works from the
            // stored hitcheck.
            h->hitcheck.knockback = w->special_knockback;
            THING *victim = thing_get_active(human_hit_check_apply(h));
            // Contact costs a quarter of the speed, so cutting from 190 drops to 142.5 and the
            // engine must rev up again.
            ws.val = v = v * 0.75f;
            if (victim && victim->typeid_ == THING_ZOMBIE) game_blood_spray(victim, 1, 0);
        }
    }
    // A saw that was off and has hardly turned burns nothing and makes no smoke or sound.
    if (!was_running && v <= 1.0f) return -1;
    const int32_t period = h->anim.weapon_counter ? attack : idle;
    if (game_ticks % period == 0) {
        // Takes one unit per period, by default every 60 ticks idle and every 15 attacking. While
        // the cord is still being pulled the amount is 0.
        human_use_loot_amount(h, LOOT_GAS_KIND, was_running ? 1 : 0);
        human_report_fuel(h);
    }
    if (game_ticks % 6 == 0 && (h->anim.weapon_counter || onein(5) || (h->cooldown == 2 && rnd5050())))
        game_gas_smoke_me(h);
    if (game_ticks % 2 == 0) {
        // f climbs from 0 toward 1 with val: 0.125 at 5 and 0.729 at 45. It opens the filter and
        // raises the pitch, while the random wobble fades as the engine speeds up.
        const float vv = std::max(v, 0.0f), base = vv / (vv + 5.0f), f = base * base * base;
        const float r = frnd(-0.2f, 0.2f);
        SYNTH_EFFECT_STATE *fx = thing_sound_pulse(h, 1.0f, 50);
        fx->freq = 60.0f;
        fx->freq2 = 70.0f;
        fx->a = 55.0f;
        fx->d = 5.0f;
        fx->scale *= 0.375f;
        fx->filt = 500.0f + 5000.0f * f;
        fx->q = 0.9f - 0.5f * f;
        fx->duty = 0.95f;
        fx->pitch *= (1.0f + r * (1.0f - f)) * (0.5f + 4.0f * f);
        fx->priority = PRIORITY_FIRST_TO_GO;
    }
    return -1;
}

void chainsaw_draw(THING *h, int flip) {
    if (!h) return;
    const WEAPON_INFO *w = human_weapon_info(h);
    const THING_WEAPON_STATE &ws = h->data.weapon_state;
    // Position and colour are changed for the saw only, so the turtle is put back for whatever is
    // drawn next.
    const TURTLE saved = turtle;
    if (ws.hint) {
        // At a steady val the two frames swap every 8 ticks; a rising val swaps them faster. A
        // running saw needs four sprites in a row: two frames, then their two overlays.
        const int32_t frame = (sat_i32(static_cast<float>(game_ticks) / 4.0f + ws.val) / 2) & 1;
        if ((game_ticks & 7) <= 1) turtle_trans(rnd_ex(&draw_seed, -1, 1), 0.0);
        main_sprite_batch_plot(sprite_get(w->spriteid + frame), flip, 0);
        if (ws.val > 5.0f) {
            // A red of 0 is taken as the black shadow pass and kept; otherwise the overlay is
            // drawn in a fixed grey.
            if (turtle.r != 0.0f) turtle.r = turtle.g = turtle.b = 0.6f;
            main_sprite_batch_plot(sprite_get(w->spriteid + frame + 2), flip, 0);
        }
    } else {
        main_sprite_batch_plot(sprite_get(w->spriteid), flip, 0);
    }
    turtle = saved;
}

// Remakes the beam and its light each tick and returns 0, so the plain swing still takes place.
// Nothing is lit while the human carries something.
int32_t flashlight_anim(THING *h) {
    if (!h) return 0;
    const float r = frnd(-0.01f, 0.02f);
    if (h->carryid) return 0;
    const float a = h->aim_angle + h->swing_angle + h->angle;
    // r varies the distance and the scale together, so the flicker stretches the beam from the
    // hand: about 43.8 to 44.4 pixels out.
    const VEC2 d = calc_angle_xy(a, 22.0f * (2.0f + r));
    const float bx = h->pos.x + d.x, by = h->pos.y + d.y;
    PARTICLE *p = game_particle(h->pos.x, h->pos.y, 1);
    // Lives one tick because the next call makes a new one; a longer life would leave a trail of
    // beams behind a turning human.
    p->ticks = 1;
    p->layer = 255;
    p->pos_z = h->pos.z;
    p->flipx = rnd5050();
    p->spriteid = particles32_base_id + 25;
    p->r = 0.1f, p->g = 0.07f, p->b = 0.04f;
    p->angle = a;
    p->pos_x = bx;
    p->pos_y = by;
    p->scale = 2.0f + r;
    map_add_dynamic_light(bx, by, 1.0f, 0.7f, 0.4f, 100.0f);
    return 0;
}

// For a flashlight that is not in hand: only a light, at half the distance and three quarters of
// the brightness. swing_angle is left out because the arm is not moving it.
int32_t flashlight_anim_pack(THING *h) {
    if (!h) return 0;
    const float r = frnd(-0.01f, 0.02f);
    const VEC2 d = calc_angle_xy(h->aim_angle + h->angle, 11.0f * (2.0f + r));
    map_add_dynamic_light(h->pos.x + d.x, h->pos.y + d.y, 0.75f, 0.525f, 0.3f, 100.0f);
    return 0;
}

void flashlight_draw(THING *h, int flip) {
    if (!h) return;
    const WEAPON_INFO *w = human_weapon_info(h);
    const TURTLE saved = turtle;
    main_sprite_batch_plot(sprite_get(w->spriteid), flip, 0);
    const bool shadow = turtle.r == 0.0f && turtle.g == 0.0f && turtle.b == 0.0f;
    // The second sprite is drawn in full white so the surrounding colour does not dim it, except
    // in the shadow pass, where it must stay black.
    if (!shadow) turtle.r = turtle.g = turtle.b = turtle.a = 1.0f;
    main_sprite_batch_plot(sprite_get(w->spriteid + 1), 0, 0);
    turtle = saved;
}
