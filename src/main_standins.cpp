#include "src/main_standins.h"
#include "src/thing_move.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <algorithm>
#include <cmath>

#include <ctime>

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
int human_use_door(THING *, TILE *, int tx, int ty) {
    probe.push_back("human_use_door " + std::to_string(tx) + " " + std::to_string(ty));
    return 0;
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
void human_try_flip(THING *) {}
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


int32_t human_action(THING *, int32_t, int32_t) { return 0; }
int32_t zombie_action(THING *, int32_t, int32_t) { return 0; }
int32_t item_action(THING *, int32_t, int32_t) { return 0; }
int32_t weapon_projectile_action(THING *, int32_t, int32_t) { return 0; }
const char *item_name(THING *t) {
    static const char *const names[] = {"basic", "pickup", "weapon", "vehicle"};
    return t && t->subtypeid < 4 ? names[t->subtypeid] : "unknown";
}
SPRITE *human_head_spr(THING *, CHARACTER *) { return nullptr; }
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
    standin_reports.clear();
    standin_line_clear = 1;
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

// --- for issue 30 until humans.cpp lands
CHARACTER *human_char(THING *t) { return chara_get_safe(t ? t->charid : CHARACTERS_MAX); }
void human_script_anim(THING *, int32_t event) { probe.push_back("human_script_anim " + std::to_string(event)); }
int human_add_use_flag_ex(THING *t, uint32_t bits, int forced) {
    if (!t || t->stun || (!forced && t->cooldown)) return 0;
    t->use_offered |= (bits & ~static_cast<uint32_t>(human_char(t)->use_filter)) | (forced ? 0x80000000u : 0u);
    return (bits & t->use_offered) != 0;
}
int human_has_weapon_ex(THING *t, int weapon, int need_stack, int *slot) {
    CHARACTER *c = human_char(t);
    for (int s = 0; s < chara_slot_max(c); ++s) {
        if (chara_used_weapon(c, s) != weapon || (need_stack && !chara_weapon_stack_avail(c, s))) continue;
        if (slot) *slot = s;
        return 1;
    }
    return 0;
}
int human_get_empty_slot(THING *t) {
    CHARACTER *c = human_char(t);
    const int n = chara_slot_max(c);
    for (int i = 0; i < n; ++i) {
        t->weapon_slot_using = static_cast<uint8_t>((t->weapon_slot_using + 1) % n);
        if (!chara_is_preferred_slot(c, t->weapon_slot_using) && !chara_slot_weapon(c, t->weapon_slot_using)) return 0;
    }
    return 1;
}
void human_carry_thing(THING *t, THING *other) {
    if (!t || !other) return;
    drop_carried(t);
    other->carrierid = t->id;
    t->carryid = other->id;
    t->thrown_carry_id = 0;
    game_thing_script_event(other, t, THING_EVENT_PICKUP);
}
THING *drop_carried(THING *t) {
    THING *c = t ? thing_get_active(t->carryid) : nullptr;
    if (!c) return nullptr;
    c->carrierid = 0;
    t->carryid = 0;
    t->data.weapon_state.hint = 0;
    const VEC2 d = calc_angle_xy(t->aim_angle, 2.0f);
    c->pos.x += d.x;
    c->pos.y += d.y;
    c->vel.z = -1.0f;
    c->invincible_counter = 30;
    c->throwerid = t->id;
    return c;
}
int try_get_loot(THING *t, THING *item) {
    if (!item) return 0;
    item_set_open(item, 1);
    const int kind = static_cast<int8_t>(item->loot);
    human_add_loot_ex(t, kind, item->amount, 0);
    item->amount = 0;
    item->loot = 0;
    return kind != 0;
}
int human_add_loot_ex(THING *t, int kind, int amount, int) {
    probe.push_back("human_add_loot_ex " + std::to_string(kind) + " " + std::to_string(amount));
    if (!t || !amount || kind < 1 || kind > 7) return 0;
    chara_add_loot(t->charid, kind, amount);
    return 1;
}
void human_add_fatigue(THING *t, int amount) {
    if (!t || amount <= 0 || t->subtypeid) return;
    const int old = t->fatigue;
    int f = std::max(0, old + amount);
    if (f >= 61) f = 65;
    t->fatigue = static_cast<int8_t>(f);
    if (f >= 61 && old <= 60) game_thing_script_event(t, nullptr, THING_EVENT_GOT_FATIGUED);
}
int human_is_interaction_dist_ex(THING *t, THING *o, float reach, int vehicle) {
    if (!thing_is_active(t) || !thing_is_active(o) || t->mapid != o->mapid) return 0;
    const VEC2 a = calc_angle_xy(t->aim_angle, 2.0f * t->rad.x);
    const float px = t->pos.x + a.x, py = t->pos.y + a.y;
    const VEC2 d = o->typeid_ == THING_ITEM && o->subtypeid == ITEM_VEHICLE && !vehicle
                       ? game_nearest_diff_to_thing_ex(px, py, o, 0.5f, 1.0f)
                       : game_nearest_diff_to_thing(px, py, o);
    if (d.x * d.x + d.y * d.y > reach * reach) return 0;
    if (o->vel.x * o->vel.x + o->vel.y * o->vel.y > 1.0f || std::fabs(o->vel.z) > 0.45f) return 0;
    if (o->pos.z <= -2.0f - std::fabs(o->anim.floatheight)) return 0;
    return d.x < 0.0f ? -1 : 1;
}
int human_is_a_player(const THING *t) {
    if (!t) return 0;
    for (THING *p : game.players)
        if (p == t) return 1;
    return 0;
}
void human_check_friends(THING *t) {
    THING *f = t ? thing_get(t->nearest_friend_id) : nullptr;
    if (f && t->nearest_friend_id && f->mapid != t->mapid) {
        t->nearest_friend_id = 0;
        t->nearest_friend_dist2 = 1000000000;
    }
}
PARTICLE *thing_show_icon(THING *t, int glyph) {
    if (!t) return particle_dummy();
    PARTICLE *p = particle_new();
    p->pos_x = t->pos.x;
    p->pos_y = t->pos.y - 16.0f + t->pos.z;
    p->spriteid = glyph;
    p->ticks = 1;
    return p;
}
void icon_buddy_colour(THING *, PARTICLE *p) {
    if (p) p->r = p->g = p->b = 1.0f;
}
PARTICLE *human_float_angst(THING *t, const char *text) {
    mark("human_float_angst");
    return float_text(text, t ? t->pos.x : 0.0f, t ? t->pos.y - 8.0f : 0.0f, 30);
}
PARTICLE *junk_bit(float x, float y) {
    probe.emplace_back("junk_bit");
    PARTICLE *p = particle_new();
    p->pos_x = x;
    p->pos_y = y;
    return p;
}

// --- for issue 30 until humans_anim.cpp lands
void human_face_towards_thing_ex(THING *t, THING *other, float easing) {
    if (!t || !other) return;
    const float a = calc_angle_to_point(other->pos.x - t->pos.x, other->pos.y - t->pos.y);
    if (easing != 0.0f) {
        t->aim_angle += easing * calc_angle_to(t->aim_angle, a);
        t->lock_angle = t->aim_angle;
    }
    t->move_angle = a;
}
void human_face_towards_pos(THING *t, float x, float y) {
    if (!t) return;
    t->aim_angle = t->move_angle = calc_angle_to_point(x - t->pos.x, y - t->pos.y);
}

// --- for issue 30 until game_fx.cpp and game_tick.cpp land
std::vector<STANDIN_REPORT> standin_reports;
int standin_line_clear = 1;
PARTICLE *thing_report_ex(THING *t, const char *text, int ticks, int state) {
    if (!t) return particle_dummy();
    standin_reports.push_back({t->id, text ? text : "", ticks ? ticks : 30, state});
    if (PARTICLE *old = thing_report_particle(t)) particle_free(old);
    PARTICLE *p = particle_new();
    p->pos_x = t->pos.x;
    p->pos_y = t->pos.y - 20.0f;
    p->ticks = ticks ? ticks : 30;
    p->state = state;
    p->target_id = t->id;
    thing_set_report_particle(t, p);
    return p;
}
PARTICLE *thing_report(THING *t, const char *text, int ticks) { return thing_report_ex(t, text, ticks, 0); }
SYNTH_EFFECT_STATE *thing_sound_pip(THING *, float pitch, int decay) {
    probe.push_back("thing_sound_pip " + std::to_string(pitch));
    return sound_pip(pitch, decay);
}
SYNTH_EFFECT_STATE *thing_sound_thump(THING *, float freq) {
    mark("thing_sound_thump");
    return sound_thump_ex(freq, 0);
}
void thing_stun(THING *t, int ticks) {
    if (!t || t->stun >= ticks) return;
    t->stun = static_cast<int16_t>(ticks);
    t->move_dir = {0.0f, 0.0f};
}
int thing_is_line_clear_ex(THING *, float, float, int, float *dist) {
    if (dist) *dist = 0.0f;
    return standin_line_clear;
}
PARTICLE *game_dust_me(THING *) {
    mark("game_dust_me");
    return particle_dummy();
}
void game_pop_the_trunk() { mark("game_pop_the_trunk"); }

// --- for issue 30 until weapons.cpp lands
THING *weapon_new(int32_t id) {
    probe.push_back("weapon_new " + std::to_string(id));
    THING *t = thing_new(THING_ITEM);
    if (!t) return nullptr;
    t->subtypeid = ITEM_WEAPON;
    t->itemtype = static_cast<uint16_t>(id);
    t->layer = 1;
    t->walkover = 1;
    t->no_hit = 1;
    t->invincible_counter = 100;
    if (id >= 0 && id < WEAPON_COUNT) t->spriteid = static_cast<int16_t>(weapons_[id].spriteid);
    return t;
}
float weapon_cooldown_time(int32_t id, int32_t count) {
    if (id < 0 || id >= WEAPON_COUNT) return 0.5f;
    const WEAPON_INFO &w = weapons_[id];
    return count && (w.ammo_type || w.stack_as_charges) ? w.reload : w.cooldown;
}

// --- for issue 30 until zombies.cpp and the items land
int zombie_is_fallen(const THING *t) { return t && t->anim.state == 1; }
int item_set_open(THING *t, int value) {
    if (!t || t->typeid_ != THING_ITEM || (t->item.opened != 0) == (value != 0)) return 0;
    t->item.opened = value ? 1 : 0;
    return 1;
}

// --- for issue 30: game screens
int game_loot_stat_icon(int kind) {
    static const int icons[] = {63, 186, 185, 187, 182, 183, 184, 188};
    return kind < 1 ? 63 : icons[kind > 7 ? 7 : kind];
}
const char *game_loot_name(int kind) {
    static char name[2];
    kind = kind < 0 ? 0 : kind > 7 ? 7 : kind;
    name[0] = static_cast<char>(game_loot_stat_icon(kind));
    name[1] = 0;
    return name;
}
