#include "src/main_standins.h"
#include "src/thing_move.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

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
    title_reset = 0;
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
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


namespace {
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

// --- for issue 33 until game_fx lands
SYNTH_EFFECT_STATE *sound_dummy() { return synth_effect_get(-1); }
SYNTH_EFFECT_STATE *thing_sound_thump(THING *, float freq) {
    mark("thing_sound_thump");
    return sound_thump_ex(freq, 0);
}
SYNTH_EFFECT_STATE *thing_sound_noise(THING *, float freq, int b) {
    mark("thing_sound_noise");
    return sound_noise(freq, b);
}
SYNTH_EFFECT_STATE *thing_effect_ex(THING *, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority) {
    mark("thing_effect_ex");
    return sound_effect_ex(patch, priority);
}
void game_hit_spark(float, float, float, float, float, float, float, float, int, int) { mark("game_hit_spark"); }
void thing_splash_effect(THING *, float) {}
int thing_is_line_clear_ex(THING *, float, float, int, float *) { return 1; }
int game_debris_try_drop(PARTICLE *p, int) {
    if (p) particle_free(p);
    return 1;
}
void game_shatter_spriteid_3d(int, float, float, float, float, float, float, int, float, float, float, float) {
    mark("game_shatter_spriteid_3d");
}
void game_bits_from_spriteid_3d(int, float, float, float, float, float, float, int, float, float, float, float, float) {
    mark("game_bits_from_spriteid_3d");
}
PARTICLE *game_particle(float x, float y, int) {
    PARTICLE *p = particle_new();
    p->pos_x = x;
    p->pos_y = y;
    return p;
}
// --- for issue 33 until humans lands
void human_grapple(THING *t) {
    if (t) t->anim.extra = 2;
}
void human_hit(THING *t, int damage) { human_hit_ex(t, damage, 1); }
void human_hit_ex(THING *t, int damage, int) {
    probe.push_back("human_hit_ex " + std::to_string(damage));
    if (t && !t->no_hit) chara_get_safe(t->charid)->health -= damage;
}
int32_t pos_occupant(float x, float y) {
    TILE *tile = map_coord_tile(x, y);
    return tile ? tile->occupant : 0;
}
int32_t game_particle_draw_3d(PARTICLE *p) { return particle_default_alpha_draw(p); }
// --- for issue 33 until ai_common lands
VEC2 ai_get_good_destpos(THING *, float x, float y, float, int, float, float) { return VEC2{x, y}; }
// --- for issue 33 until items lands
int item_damage_ex(THING *t, float, float, float, int, int) {
    if (t) --t->hitpoints;
    return 1;
}
