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
#include "src/game_fx.h"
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
    game_fx_set_report_tap([](const THING *t, const char *text, int ticks, int state) {
        standin_reports.push_back({t->id, text, ticks, state});
    });
    for (THING *&p : game.players) p = nullptr;
    game.curmapview = 0;
    std::memset(game.mission.rooms, 0, sizeof game.mission.rooms);
    camera = CAMERA{};
    standin_zombie_room = THING_ID_MAX;
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
}

SYNTH_EFFECT_STATE *zombie_bite(THING *) {
    mark("zombie_bite");
    return synth_effect_get(-1);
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
void human_try_flip(THING *) {}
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
void standin_driving_enter() { mark("driving_state enter"); }
}  // namespace
STATE driving_state = {standin_driving_enter, nullptr, nullptr, nullptr};
void base_render() { mark("base_render"); }

STICK touch_stick;


int32_t human_action(THING *, int32_t, int32_t) { return 0; }
int32_t zombie_action(THING *, int32_t, int32_t) { return 0; }
SPRITE *human_head_spr(THING *, CHARACTER *) { return nullptr; }


namespace {
void standin_things_reset() {
    standin_trunk_answer = 1;
    standin_trunk_adds.clear();
    standin_hit_victim = 0;
    standin_reports.clear();
    standin_ranged_accuracy = 1.0f;
}
}  // namespace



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



// --- for issue 29 until the zombies land (issue 33)
int zombie_hit(THING *t, int damage) {
    probe.push_back("zombie_hit " + std::to_string(damage));
    if (!t || t->typeid_ != THING_ZOMBIE) return 0;
    t->hitpoints -= damage;  // so that bullets can see their kills
    return 1;
}
void zombie_draw(THING *, int) { mark("zombie_draw"); }
PARTICLE *game_blood_spray(THING *, int count, int red) {
    probe.push_back("game_blood_spray " + std::to_string(count) + " " + std::to_string(red));
    return particle_dummy();
}
PARTICLE *game_blood_drop(THING *t, int red) {
    probe.push_back("game_blood_drop " + std::to_string(red));
    PARTICLE *p = t ? game_particle(t->pos.x, t->pos.y + 8, 0) : particle_dummy();
    p->ticks = 180;
    return p;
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

// --- filled by the report tap
std::vector<STANDIN_REPORT> standin_reports;

// --- for issue 30 until zombies.cpp and the items land
int zombie_is_fallen(const THING *t) { return t && t->anim.state == 1; }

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

// --- for issue 40 until the zombies land (issue 33)
int32_t zombie_activity_time() { return game.mission.zombie_activity_time; }
int32_t zombie_no_zomb = 0;
// --- for issue 40 until the party model, the trunk and the screens land (issue 37)
int team_count_trunk_weapon(int32_t weapon) {
    int sum = 0;
    for (const GAME_TRUNK_WEAPON &w : game.trunk)
        if (w.count > 0 && (weapon == -1 || w.weapon == weapon)) sum += w.count;
    return sum;
}
void team_clear_trunk_weapon(int32_t weapon) {
    for (GAME_TRUNK_WEAPON &w : game.trunk)
        if (weapon == -1 || w.weapon == weapon) w = GAME_TRUNK_WEAPON{};
}
const char *game_stat_smiley_str(int value) {
    static char text[2];
    text[0] = static_cast<char>('0' + (value < 0 ? 0 : value > 6 ? 6 : value));
    return text;
}
STATE premission_state{};
int32_t road_special_charid = 0;
// --- for issue 31 until humans_anim lands
float standin_ranged_accuracy = 1.0f;
float human_target_ranged_accuracy(THING *, int) { return standin_ranged_accuracy; }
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

// --- for issue 27 until game_draw lands
void render() { mark("render"); }
int32_t btn_touch(BUTTON *b, int32_t msg) { return main_btn_default(b, msg); }

// --- for issue 33 until the zombies land
void zombies_quiet(int flag) { probe.push_back("zombies_quiet " + std::to_string(flag)); }
void zombie_set_target(THING *t, float x, float y) {
    if (!t) return;
    t->targetpos.x = x;
    t->targetpos.y = y;
}

// --- the game screens' pop-up layouts
void swapmeet_layout() { mark("swapmeet_layout"); }
void team_char_mission_trunk_tabscreen() { mark("team_char_mission_trunk_tabscreen"); }
void charselect_layout() { mark("charselect_layout"); }
