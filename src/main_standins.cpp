#include "src/main_standins.h"
#include "src/char_stats.h"
#include "src/weapons.h"
#include "src/thing_move.h"

#include <algorithm>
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
#include "framework/core/util.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/lighting.h"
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
#include "src/mapgen.h"
#include <cmath>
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
void human_try_flip(THING *) {}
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
const char *item_name(THING *t) {
    static const char *const names[] = {"basic", "pickup", "weapon", "vehicle"};
    return t && t->subtypeid < 4 ? names[t->subtypeid] : "unknown";
}
SPRITE *human_head_spr(THING *, CHARACTER *) { return nullptr; }
void burn_sound(THING *) { mark("burn_sound"); }


namespace {
PARTICLE text_particle;
void standin_things_reset() {
    standin_map_view = 1;
    standin_thing_vol = 1.0f;
    standin_float_texts.clear();
    standin_trunk_answer = 1;
    standin_trunk_adds.clear();
    standin_hit_victim = 0;
    standin_reports.clear();
    standin_line_clear = 1;
    standin_ranged_accuracy = 1.0f;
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


// --- for issue 29 until the world effects land (issue 26)
PARTICLE *thing_report_ex(THING *t, const char *text, int32_t ticks, int32_t state) {
    if (!t) return particle_dummy();
    standin_reports.push_back({t->id, text ? text : "", ticks ? ticks : 30, state});
    if (PARTICLE *old = thing_report_particle(t)) particle_free(old);
    PARTICLE *p = game_float_text(text, t->pos.x, t->pos.y - 20.0f, ticks ? ticks : 30);
    p->target_id = t->id;
    p->state = state;
    p->update = particle_fn_register(game_update_float_text);
    thing_set_report_particle(t, p);
    return p;
}
PARTICLE *thing_report(THING *t, const char *text, int32_t ticks) { return thing_report_ex(t, text, ticks, 0); }
PARTICLE *game_particle(float x, float y, int additive) {
    if (map_selected() != game.curmapview) return particle_dummy();
    PARTICLE *p = particle_effect_sprite(x, y, additive);
    p->global_colour = 1;
    p->spriteid = particles_base_id;
    return p;
}
void game_hit_spark(float, float, float, float, float r, float g, float b, float power, int32_t sprite, int) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "game_hit_spark %g %g %g %g %d", r, g, b, power, sprite);
    probe.emplace_back(buf);
}
PARTICLE *game_float_text(const char *text, float x, float y, int32_t ticks) {
    PARTICLE *p = particle_new();
    const char *copy = game_textpad_add(text);
    p->pos_x = x;
    p->pos_y = y;
    p->ticks = ticks ? ticks : 90;
    p->spriteid = -1;
    p->hook_ref = game_textpad_offset(copy);
    p->hook_w = static_cast<int32_t>(std::strlen(copy));
    p->hook_ref_w = 0;
    p->vel_y = -0.125f;
    p->state = 1;
    p->r = p->g = p->b = p->a = 1;
    p->update = particle_fn_register(game_update_type_text);
    p->draw = particle_fn_register(float_text_draw);
    return p;
}
PARTICLE *game_bits_sprite_ex(float x, float y, int32_t sprite, int32_t count, float, int32_t wait_step,
                              PARTICLE_FN update) {
    PARTICLE *p = particle_dummy();
    for (int32_t i = 0; i < count; ++i) {
        p = game_particle(x, y, 0);
        p->spriteid = sprite;
        p->ticks = 60;
        p->wait = wait_step * (i + 1);
        p->update = particle_fn_register(update ? update : game_shatter_particle_update);
    }
    return p;
}
int game_debris_try_drop(PARTICLE *p, int slot) {
    TILE *tile = p ? map_coord_tile(p->pos_x, p->pos_y) : nullptr;
    if (!tile || slot < 0 || slot > 2 || tile->decals[slot].spriteid != 0) return 0;
    tile->decals[slot].spriteid = static_cast<int16_t>(p->spriteid);
    p->ticks = 0;
    return 1;
}
void game_bits_from_spriteid_3d(int32_t sprite, float, float, float, float, float, float, int32_t count, float, float,
                                float, float, float) {
    probe.push_back("game_bits_from_spriteid_3d " + std::to_string(sprite) + " " + std::to_string(count));
}
SYNTH_EFFECT_STATE *thing_sound_thump(THING *, float freq) {
    mark("thing_sound_thump");
    return sound_thump_ex(freq, 0);
}
SYNTH_EFFECT_STATE *thing_sound_noise(THING *, float freq, int decay) {
    mark("thing_sound_noise");
    return sound_noise(freq, decay);
}
SYNTH_EFFECT_STATE *thing_sound_crunch(THING *) {
    mark("thing_sound_crunch");
    return sound_crunch();
}
void thing_stun(THING *t, int32_t ticks) {
    if (!t || t->stun >= ticks) return;
    t->stun = static_cast<int16_t>(ticks);
    t->move_dir = THING_XY{};
}
int32_t game_update_type_text(PARTICLE *p) {
    particle_default_update(p);
    if (p->state) p->framerate = p->hook_w;
    else if ((p->ticks & 1) && p->framerate < p->hook_w) ++p->framerate;
    return 0;
}
int flipx(const THING *t) { return t && t->flip ? 1 : -1; }

// --- for issue 29 until the items land (issue 34)
int item_set_open(THING *t, int value) {
    if (!t || t->typeid_ != THING_ITEM || (t->item.opened != 0) == (value != 0)) return 0;
    t->item.opened = value != 0;
    return 1;
}
void item_damage_ex(THING *, float, float, int, int damage, int) {
    probe.push_back("item_damage_ex " + std::to_string(damage));
}

// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *, int32_t event) {
    probe.push_back("game_wielded_weapon_script_event " + std::to_string(event));
}

// --- for issue 29 until the game screens land
int team_count_loc(int location) {
    int n = 0;
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        n += c && c->location == location;
    }
    return n;
}
int team_at_loc(int n, int location) {
    for (int32_t id : game.team_charid) {
        const CHARACTER *c = id ? chara_get(id) : nullptr;
        if (c && c->location == location && c->health > 0 && n-- == 0) return id;
    }
    return 0;
}
char team_chara_weapon_info_text[256];
void team_update_char_loot_string(CHARACTER *c) {
    if (!c) return;
    size_t used = 0;
    team_chara_weapon_info_text[0] = 0;
    for (int k = 1; k < CHARA_LOOT_KINDS && used + 1 < sizeof team_chara_weapon_info_text; ++k)
        if (c->loot[k])
            used += static_cast<size_t>(std::snprintf(team_chara_weapon_info_text + used,
                                                      sizeof team_chara_weapon_info_text - used, "%c%d ",
                                                      static_cast<char>(180 + k), c->loot[k]));
}
void team_plot_stat_heart(int health, int vitality) {
    probe.push_back("team_plot_stat_heart " + std::to_string(health) + " " + std::to_string(vitality));
}

// --- for issue 30 until humans.cpp lands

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
SYNTH_EFFECT_STATE *thing_sound_pip(THING *, float pitch, int decay) {
    probe.push_back("thing_sound_pip " + std::to_string(pitch));
    return sound_pip(pitch, decay);
}
PARTICLE *game_dust_me(THING *) {
    mark("game_dust_me");
    return particle_dummy();
}
void game_pop_the_trunk() { mark("game_pop_the_trunk"); }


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

// --- for issue 31 until humans_anim lands
float standin_ranged_accuracy = 1.0f;
float human_target_ranged_accuracy(THING *, int) { return standin_ranged_accuracy; }
// --- for issue 31 until game_fx lands
// A 4-pixel walk over the solid grid; standin_line_clear 0 makes every line blocked.
int thing_is_line_clear_ex(THING *t, float x, float y, int, float *dist) {
    if (!t || !standin_line_clear) {
        if (dist) *dist = 0.0f;
        return 0;
    }
    const float dx = x - t->pos.x, dy = y - t->pos.y, len = std::sqrt(dx * dx + dy * dy);
    const int n = static_cast<int>(len / 4.0f);
    for (int k = 1; k <= n; ++k) {
        const float f = 4.0f * k / len;
        const int gx = static_cast<int>((t->pos.x + dx * f) / 4.0f), gy = static_cast<int>((t->pos.y + dy * f) / 4.0f);
        if (check_for_clear(gx, gy, nullptr)) {
            if (dist) *dist = 4.0f * (k - 1);
            return 0;
        }
    }
    if (dist) *dist = len;
    return 1;
}
void game_particle_dot(float, float, float, float, float, float) {}
// --- for issue 28 until the swings land
int32_t standin_hit_victim = 0;
THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach, float power, int) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "human_do_hit_check_ex %g %g", reach, power);
    probe.emplace_back(buf);
    if (!h) return nullptr;
    h->hitcheck.power = power;
    h->hitcheck.power_max = 5.0f;
    h->hitcheck.closest_id = static_cast<uint16_t>(thing_get_active(standin_hit_victim) ? standin_hit_victim : 0);
    return &h->hitcheck;
}
void human_drop_shell(THING *) { mark("human_drop_shell"); }

// --- for issue 28 until the world effects land
PARTICLE *game_gas_smoke_me(THING *) {
    mark("game_gas_smoke_me");
    return particle_dummy();
}
SYNTH_EFFECT_STATE *thing_sound_pulse(THING *, float pitch, int decay) {
    mark("thing_sound_pulse");
    return sound_pulse(pitch, decay);
}
SYNTH_EFFECT_STATE *thing_sound_thump_ex(THING *, float freq, int priority) {
    mark("thing_sound_thump_ex");
    return sound_thump_ex(freq, priority);
}
SYNTH_EFFECT_STATE *thing_effect(THING *, int32_t (*patch)(SYNTH_EFFECT_STATE *)) {
    mark("thing_effect");
    return sound_effect(patch);
}

// --- for issue 33 until game_fx lands
SYNTH_EFFECT_STATE *sound_dummy() { return synth_effect_get(-1); }
SYNTH_EFFECT_STATE *thing_effect_ex(THING *, int32_t (*patch)(SYNTH_EFFECT_STATE *), int priority) {
    mark("thing_effect_ex");
    return sound_effect_ex(patch, priority);
}
void thing_splash_effect(THING *, float) {}
void game_shatter_spriteid_3d(int, float, float, float, float, float, float, int, float, float, float, float) {
    mark("game_shatter_spriteid_3d");
}
