#include "src/main_standins.h"
#include "src/thing_move.h"
#include "src/char_stats.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <ctime>
#include <cmath>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "framework/extras/stick.h"
#include "src/game.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/buttons.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/mapgen.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/thing.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "framework/core/rnd.h"

namespace {
void standin_things_reset();
std::vector<std::string> probe;
STANDIN_DIALOG dialog;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    for (THING *&p : game.players) p = nullptr;
    game.curmapview = 0;
    std::memset(game.mission.rooms, 0, sizeof game.mission.rooms);
    camera = CAMERA{};
    standin_zombie_room = THING_ID_MAX;
    title_reset = 0;
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
}

SYNTH_EFFECT_STATE *zombie_bite(THING *) {
    mark("zombie_bite");
    return synth_effect_get(-1);
}

void game_alert_here(float x, float y, float strength, int level) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "game_alert_here %g %g %g %d", x, y, strength, level);
    probe.emplace_back(buf);
}

void game_upper_box(float *box) {
    button_set_box(0.05f, 0.2f, 0.95f, 0.85f);
    if (box)
        for (int i = 0; i < 4; ++i) box[i] = button_box()[i];
}

void team_set_selected_button(void *) {}
void team_draw_char_head(CHARACTER *) { mark("team_draw_char_head"); }
int cyoa_is_typing() { return 0; }
void main_push_popup_state(void (*layout)()) {
    mark("main_push_popup_state");
    if (layout) layout();
}
STATE customize_state = {};
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}

void game_bits_from_spriteid(int32_t sprite, float, float, float, float, int32_t count, float, float) {
    probe.push_back("game_bits_from_spriteid " + std::to_string(sprite) + " " + std::to_string(count));
}
void game_shatter_spriteid(int32_t sprite, float, float, float, float, int32_t, float, float, float, float) {
    probe.push_back("game_shatter_spriteid " + std::to_string(sprite));
}


int standin_zombie_room = THING_ID_MAX;
namespace {
int count_type(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}
THING *standin_new(int type, float x, float y) {
    THING *t = thing_new(type);
    if (!t) return nullptr;
    t->pos.x = x;
    t->pos.y = y;
    return t;
}
}  // namespace
THING *human_new(float x, float y) {
    mark("human_new");
    return standin_new(THING_HUMAN, x, y);
}
void human_set_characterid(THING *t, int charid) {
    if (!t) return;
    t->charid = charid;
    if (CHARACTER *c = chara_get(charid)) c->cur_thingid = static_cast<int16_t>(t->id);
}
void human_buddy_set(THING *t, int slot) {
    if (slot >= 0 && slot < 4) game.players[slot] = t;
}
void human_switch_to_weapon(THING *, int) {}
int human_is_grappled(const THING *) { return 0; }
void human_global_init() { mark("human_global_init"); }
void human_calc_path_map_for(THING *, float, float) { mark("human_calc_path_map_for"); }
THING *vehicle_new(float x, float y) {
    mark("vehicle_new");
    THING *t = standin_new(THING_ITEM, x, y);
    if (t) t->subtypeid = ITEM_VEHICLE;
    return t;
}
void vehicle_drive_to(THING *t, float x, float y) {
    if (!t) return;
    t->destpos.x = x;
    t->destpos.y = y;
}
THING *zombie_new(float x, float y) {
    if (count_type(THING_ZOMBIE) >= standin_zombie_room) return nullptr;
    return standin_new(THING_ZOMBIE, x, y);
}
void zombie_set_state(THING *t, int state) {
    if (t) t->ai.state = state;
}
void zombie_set_activity_time(int ticks) { game.mission.zombie_activity_time = ticks; }
void zombie_tile_try_unpickle(int tx, int ty, int) { tile_clear_pickle(map_tile(tx, ty)); }
void zombie_pos_alert_here(ROOM *) { mark("zombie_pos_alert_here"); }
void zombie_picklespawn_at_tilepos(int tx, int ty) {
    if (TILE *tile = map_tile(tx, ty)) tile->pickle.hitpoints = 1;
}

int team_slot_char(int slot) { return slot >= 0 && slot < GAME_TEAM_SLOTS ? game.team_charid[slot] : 0; }

namespace {
void standin_mission_enter() { mark("game_start_mission_state enter"); }
void standin_driving_enter() { mark("driving_state enter"); }
}  // namespace
STATE game_start_mission_state = {standin_mission_enter, nullptr, nullptr, nullptr};
STATE driving_state = {standin_driving_enter, nullptr, nullptr, nullptr};
VEC2 game_title_camera_pos() { return VEC2{320.0f, 160.0f}; }
void base_render() { mark("base_render"); }
int32_t title_reset = 0;

STICK touch_stick;
int32_t touch_cmd = 0;


int32_t zombie_action(THING *, int32_t, int32_t) { return 0; }
int32_t item_action(THING *, int32_t, int32_t) { return 0; }
int32_t weapon_projectile_action(THING *, int32_t, int32_t) { return 0; }
const char *item_name(THING *t) {
    static const char *const names[] = {"basic", "pickup", "weapon", "vehicle"};
    return t && t->subtypeid < 4 ? names[t->subtypeid] : "unknown";
}
int32_t human_health(THING *t) { return t ? chara_get_safe(t->charid)->health : 0; }
void burn_sound(THING *) { mark("burn_sound"); }


namespace {
PARTICLE text_particle;
WEAPON_INFO weapons_[WEAPON_COUNT];
void standin_things_reset() {
    std::memset(weapons_, 0, sizeof weapons_);
    standin_map_view = 1;
    standin_thing_vol = 1.0f;
    standin_float_texts.clear();
    standin_trunk_answer = 1;
    standin_trunk_adds.clear();
}
}  // namespace


int standin_map_view = 1;
SYNTH_EFFECT_STATE *thing_sound_ruffle(THING *, float freq, float a, int b) {
    mark("thing_sound_ruffle");
    return sound_ruffle(freq, a, b);
}
SYNTH_EFFECT_STATE *thing_sound_ringmod(THING *, float x, int a) {
    mark("thing_sound_ringmod");
    return sound_ringmod(x, a);
}
SYNTH_EFFECT_STATE *thing_sound_shred(THING *, float x, int a) {
    mark("thing_sound_shred");
    return sound_shred(x, a);
}
float pos_vol(float, float) { return standin_map_view ? 1.0f : 0.0f; }
float standin_thing_vol = 1.0f;
std::vector<STANDIN_FLOAT_TEXT> standin_float_texts;
float thing_vol(THING *t) { return t && standin_map_view ? standin_thing_vol : 0.0f; }
PARTICLE *float_text(const char *text, float x, float y, int ticks) {
    standin_float_texts.push_back({text ? text : "", x, y, ticks});
    std::memset(&text_particle, 0, sizeof text_particle);
    text_particle.vel_y = -0.125f;
    return &text_particle;
}

WEAPON_INFO *weapon_info(int32_t id) { return &weapons_[id]; }
int weapon_is_ranged(const WEAPON_INFO *w) { return w && w->ranged ? 1 : 0; }
int standin_trunk_answer = 1;
std::vector<std::pair<int32_t, int32_t>> standin_trunk_adds;
int team_add_trunk_weapon(int32_t weapon, int32_t count) {
    standin_trunk_adds.emplace_back(weapon, count);
    return standin_trunk_answer;
}

void cyoa_just_ok(const char *text) {
    mark("cyoa_just_ok");
    dialog.text = text ? std::string(text).substr(0, 4999) : "";
    dialog.title.clear();
    dialog.choices = {"OK"};
    dialog.funcs = {nullptr};
    ++dialog.opened;
}
void cyoa_add_choice() {
    if (dialog.choices.size() >= 4) return;
    dialog.choices.emplace_back("OK");
    dialog.funcs.push_back(nullptr);
}
void cyoa_set_choice_func(void (*fn)()) {
    if (!dialog.funcs.empty()) dialog.funcs.back() = fn;
}
void cyoa_set_choice_text(const char *text) {
    if (!dialog.choices.empty()) dialog.choices.back() = text ? std::string(text).substr(0, 79) : "";
}
void cyoa_set_title(const char *text) { dialog.title = text ? std::string(text).substr(0, 40) : ""; }
STANDIN_DIALOG &standin_dialog() { return dialog; }

THING *weapon_new_bullet() {
    mark("weapon_new_bullet");
    THING *t = thing_new(THING_PROJECTILE);
    if (!t) return nullptr;
    t->mapid = static_cast<uint8_t>(map_selected());
    t->layer = 1;
    t->anim.counter = 30;
    t->vel.y = -10.0f;
    t->hitcheck.rad = 3.0f;
    t->hitcheck.power = 1.0f;
    return t;
}
void weapon_setup_new(THING *t, int32_t id) {
    probe.push_back("weapon_setup_new " + std::to_string(id));
    if (!t) return;
    t->itemtype = static_cast<uint16_t>(id);
    t->typeid_ = THING_ITEM;
    t->subtypeid = ITEM_WEAPON;
}


int team_leader_charid() { return game.leader_charid; }
int team_count_loc_ex(int loc, int alive) {
    int n = 0;
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        if (!c || (loc >= 0 && c->location != loc) || (alive && c->health <= 0)) continue;
        ++n;
    }
    return n;
}
int team_count() { return team_count_loc_ex(-1, 0); }
int team_random() {
    int n = team_count();
    return n ? game_get_team_member(rnd(0, n - 1)) : 0;
}
int team_random_order(int seed, int i) {
    int ids[4], n = 0;
    for (int32_t id : game.team_charid)
        if (id) ids[n++] = id;
    uint32_t state = static_cast<uint32_t>(seed);
    for (int j = 0; j < n; ++j) std::swap(ids[j], ids[rnd_ex(&state, j, n - 1)]);
    return i >= 0 && i < n ? ids[i] : 0;
}
int team_count_temps() {
    int n = 0;
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        if (c && c->location == LOCATION_MISSION && c->health > 0 && c->temp) ++n;
    }
    return n;
}
int team_count_permanent_members() {
    int n = team_count_loc_ex(LOCATION_MISSION, 1) - team_count_temps();
    return n > 0 ? n : 0;
}

void charmake_clear_chars() {
    mark("charmake_clear_chars");
    std::memset(session.custom_chars, 0, sizeof session.custom_chars);
}

void human_grab_loot(THING *t, int kind, int amount) {
    probe.push_back("human_grab_loot " + std::to_string(kind) + " " + std::to_string(amount));
    if (t) chara_add_loot(t->charid, kind, amount);
}

// --- for issue 32 until the weapon table lands
int32_t weapon_melee_range(int32_t id) { return id == 0 ? 16 : 24; }
int32_t weapon_call_anim(const WEAPON_INFO *, THING *) { return 0; }
int32_t weapon_call_pack(const WEAPON_INFO *w, THING *) {
    if (w && w->pack) mark("weapon_call_pack");
    return 0;
}
int weapon_has_pack(const WEAPON_INFO *w) { return w && w->pack ? 1 : 0; }
int weapon_call_draw(const WEAPON_INFO *w, THING *, int) {
    if (!w || !w->draw) return 0;
    mark("weapon_call_draw");
    return 1;
}

// --- for issue 32 until humans.cpp lands
int human_effective_stat(THING *h, int stat) { return h ? chara_effective_stat(chara_get_safe(h->charid), stat) : 0; }
int human_is_dead(const THING *h) {
    if (!h) return 1;
    return h->typeid_ == THING_HUMAN ? chara_get_safe(h->charid)->health <= 0 : h->hitpoints <= 0;
}
void human_leader_report() { mark("human_leader_report"); }
void human_hit_ex(THING *h, int damage, int bleed) {
    probe.push_back("human_hit_ex " + std::to_string(damage) + " " + std::to_string(bleed));
    if (h) chara_get_safe(h->charid)->health -= damage;
}
void human_add_fatigue(THING *h, int n) {
    if (!h || n <= 0 || h->subtypeid != 0) return;
    int v = h->fatigue + n;
    h->fatigue = static_cast<int8_t>(v >= 61 ? 65 : (v < 0 ? 0 : v));
}
THING *drop_carried(THING *h) {
    if (!h) return nullptr;
    THING *c = thing_get_active(h->carryid);
    if (c) c->carrierid = 0;
    h->carryid = 0;
    mark("drop_carried");
    return c;
}
void human_script_anim(THING *, int32_t event) { probe.push_back("human_script_anim " + std::to_string(event)); }
int human_cmd_is_new(const THING *h, int32_t bits) {
    return h && (h->actioncmd & bits) && !(h->actioncmd_old & bits) ? 1 : 0;
}
void human_check_friends(THING *) {}
int human_is_interaction_dist_ex(THING *h, THING *t, int reach, int) {
    if (!h || !t) return 0;
    float dx = t->pos.x - h->pos.x, dy = t->pos.y - h->pos.y, r = static_cast<float>(reach) + t->rad.x;
    return dx * dx + dy * dy <= r * r ? 1 : 0;
}
THING *human_get_cyoa_item(THING *, int) { return nullptr; }
int human_add_use_flag_ex(THING *h, uint32_t bits, int forced) {
    if (!h) return 0;
    h->use_offered |= bits | (forced ? 0x80000000u : 0u);
    return 1;
}
int check_for_weapon(THING *) { return 0; }
int try_get_loot(THING *, THING *) {
    mark("try_get_loot");
    return 1;
}
int human_is_a_buddy(const THING *h) {
    for (int i = 1; i < 4; ++i)
        if (h && game.players[i] == h) return i;
    return 0;
}
int human_is_follower_offmap(THING *h) {
    THING *l = leader_get();
    return h && l && l != h && l->mapid != h->mapid ? 1 : 0;
}
int human_is_onscreen(THING *) { return 1; }
void update_cooldown_swing(THING *) {}
void human_do_open_anim(THING *) {}
int32_t human_hit_check(THING *c, void *attacker) {
    THING *a = static_cast<THING *>(attacker);
    if (!c || !a || c == a || c->typeid_ == THING_HUMAN || c->mapid != a->mapid || c->invincible_counter || c->no_hit)
        return 0;
    float dx = c->pos.x - a->hitcheck.pos.x, dy = c->pos.y - a->hitcheck.pos.y, r = a->hitcheck.rad + c->rad.x;
    float d2 = dx * dx + dy * dy;
    if (d2 > r * r) return 0;
    if (a->hitcheck.closest_dist == 0 || a->hitcheck.closest_dist > d2) {
        a->hitcheck.closest_dist = static_cast<int32_t>(d2);
        a->hitcheck.closest_id = c->id;
    }
    return 0;
}
int32_t human_hit_check_extra(THING *c, void *attacker) {
    THING *a = static_cast<THING *>(attacker);
    if (c && a && c->id == a->just_hit_id) {
        c->invincible_counter = 15;
        return 0;
    }
    return human_hit_check(c, attacker);
}
int32_t human_hit_check_apply_ex(THING *h, int) {
    if (!h || !h->hitcheck.closest_id) return 0;
    THING *t = thing_get_active(h->hitcheck.closest_id);
    if (!t || t->no_hit) return 0;
    probe.push_back("human_hit_check_apply " + std::to_string(t->id));
    h->just_hit_id = t->id;
    return t->id;
}
float human_target_aim_accuracy_ex(THING *h, int32_t target, float angle) {
    THING *t = thing_get_active(target);
    if (!h || !t) return 0.0f;
    float a = calc_angle_to_point(t->pos.x - h->pos.x, t->pos.y - h->pos.y);
    float d = std::fabs(calc_angle_to(angle, a));
    return 1.0f / (d + 1.0f);
}
int32_t human_handle_overlap(THING *other, void *self) { return thing_handle_overlap(other, self); }

// --- for issue 32 until humans_fx.cpp lands
PARTICLE *thing_show_icon(THING *t, int) {
    PARTICLE *p = particle_new();
    if (t) {
        p->pos_x = t->pos.x;
        p->pos_y = t->pos.y;
    }
    p->ticks = 1;
    return p;
}
void icon_buddy_colour(THING *, PARTICLE *) {}
int32_t exit_draw(PARTICLE *) { return 0; }
int32_t callback_show_zombies(THING *, void *) { return 0; }
int32_t swoosh_draw(PARTICLE *) { return 0; }
int32_t game_particle_draw_3d(PARTICLE *) { return 0; }
int32_t game_particle_update_3d(PARTICLE *p) { return particle_default_update(p); }
int check_step_on_stuff(THING *, int) { return 0; }

// --- for issue 32 until humans_use.cpp lands
int human_weapon(THING *h) {
    return h ? chara_used_weapon(chara_get_safe(h->charid), h->weapon_slot_using) : 0;
}
int human_wielded_weapon(THING *h) {
    return h ? chara_slot_weapon(chara_get_safe(h->charid), h->weapon_slot_using) : 0;
}
int human_fuel_count(THING *) { return 0; }
float human_cooldown_time(THING *) { return 30.0f; }
int human_is_using_ranged(THING *h) {
    int w = human_weapon(h);
    return w >= 0 && w < WEAPON_COUNT && weapon_is_ranged(weapon_info(w)) ? 1 : 0;
}
THING *human_unstack_weapon_(THING *h) {
    if (!h) return nullptr;
    THING *t = thing_new(THING_ITEM);
    if (!t) return nullptr;
    t->subtypeid = ITEM_WEAPON;
    t->mapid = h->mapid;
    t->pos = h->pos;
    t->itemtype = static_cast<uint16_t>(human_weapon(h));
    mark("human_unstack_weapon_");
    return t;
}
int human_drop_stacked_weapon(THING *) {
    mark("human_drop_stacked_weapon");
    return 0;
}
void human_drop_all_weapons(THING *) { mark("human_drop_all_weapons"); }
int take_weapon(THING *) {
    mark("take_weapon");
    return 0;
}
void melee_try_break(THING *) { mark("melee_try_break"); }
int human_find_targets(THING *) { return 0; }
int check_for_use_tile(THING *) { return 0; }
int human_is_thing_pickupable(THING *, THING *) { return 0; }
int human_check_for_carry_item(THING *) { return 0; }
void human_do_grappled(THING *) {}
void handle_use_commands(THING *h) {
    if (h) h->use_chosen = h->use_offered = 0;
}
void human_do_looting_anim(THING *) { mark("human_do_looting_anim"); }

// --- for issue 32 until humans_ai.cpp lands
void human_ai(THING *) {}
THING *human_my_leader(THING *h) { return h ? thing_get_active(h->ai.followid) : nullptr; }

// --- for issue 32 until game_fx and the gore land
int flipx(const THING *t) { return t && t->flip ? 1 : -1; }
PARTICLE *game_particle(float x, float y, int additive) { return particle_effect_sprite(x, y, additive); }
PARTICLE *game_blood_drop(THING *t, int) {
    PARTICLE *p = particle_new();
    if (t) {
        p->pos_x = t->pos.x;
        p->pos_y = t->pos.y + 8;
        p->pos_z = -8;
    }
    p->ticks = 180;
    p->state = 1;
    mark("game_blood_drop");
    return p;
}
SYNTH_EFFECT_STATE *thing_sound_pip(THING *, float pitch, int decay) {
    mark("thing_sound_pip");
    return sound_pip(pitch, decay);
}
SYNTH_EFFECT_STATE *thing_sound_thump(THING *, float freq) {
    mark("thing_sound_thump");
    return sound_thump_ex(freq, 0);
}
SYNTH_EFFECT_STATE *thing_sound_noise(THING *, float freq, int decay) { return sound_noise(freq, decay); }
SYNTH_EFFECT_STATE *thing_effect_ex(THING *, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority) {
    return sound_effect_ex(patch, priority);
}
PARTICLE *game_dust_me(THING *) { return particle_dummy(); }
PARTICLE *thing_splash_effect(THING *, float) { return particle_dummy(); }
void game_hit_spark(float, float, float, float, float, float, float, float, int, int) { mark("game_hit_spark"); }
PARTICLE *thing_report(THING *, const char *, int) { return particle_dummy(); }
void thing_cancel_report(THING *) {}

// --- for issue 32 until items and pets land
THING *item_new(int subtype) {
    THING *t = thing_new(THING_ITEM);
    if (!t) return nullptr;
    t->subtypeid = static_cast<uint8_t>(subtype);
    t->mapid = static_cast<uint8_t>(map_selected());
    return t;
}
void pet_logic(THING *) {}
void pet_walk(THING *) {}
void pet_draw(THING *, int) { mark("pet_draw"); }
void pet_char_draw_head(CHARACTER *, int, int) { mark("pet_char_draw_head"); }
