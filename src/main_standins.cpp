#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/extras/particles.h"
#include "framework/extras/calc.h"
#include "framework/core/synth_effects.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/mapgen.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/thing.h"
#include "src/scripting.h"

namespace {
void standin_things_reset();
std::vector<std::string> probe;
std::string console_text;
std::string logfile_text;
ROOM standin_rooms[STANDIN_MAPS];
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    console_text.clear();
    logfile_text.clear();
    std::memset(standin_rooms, 0, sizeof standin_rooms);
    for (THING *&p : players) p = nullptr;
    curmapview = 0;
    camera = CAMERA{};
    standin_set_location_here(-1);
    standin_things_reset();
}

SYNTH_EFFECT_STATE *zombie_bite(THING *) {
    mark("zombie_bite");
    return synth_effect_get(-1);
}

void console_write(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char buf[8192];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n <= 0) return;
    size_t length = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    console_text.append(buf, length);
    // Until the console draws its scrollback, its text shows on the terminal too.
    std::fwrite(buf, 1, length, stdout);
    std::fflush(stdout);
}
void console_clear_input() { mark("console_clear_input"); }
const std::string &standin_console_text() { return console_text; }

void error_append_logfile(const char *text) {
    mark("error_append_logfile");
    if (text) logfile_text += text;
}
const std::string &standin_logfile_text() { return logfile_text; }

GAME game;

void main_music_update() { mark("main_music_update"); }

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }
void game_fade_draw() { mark("game_fade_draw"); }

int cursor_timeout = 0;
void cursors_disable(int) { mark("cursors_disable"); }
void cursor_set_hide_timeout(int, int) {}
void cursors_navigate_buttons() { mark("cursors_navigate_buttons"); }
void cursor_reset_nearest(int, float, float) { mark("cursor_reset_nearest"); }
void cursors_invalidate_button() { mark("cursors_invalidate_button"); }
void cursors_draw() { mark("cursors_draw"); }
VEC2 cursor_pos(int) { return VEC2{0, 0}; }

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

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

int is_pos_solid_for(float x, float y, THING *t) {
    TILE *tile = map_coord_tile(x, y);
    return !tile || tile_action_ex(tile, TILE_ACTION_SOLID, x, y, thing_id(t));
}
int thing_switch_to_map_pos(THING *t, int mapid, int x, int y) {
    probe.push_back("thing_switch_to_map_pos " + std::to_string(mapid) + " " + std::to_string(x) + " " +
                    std::to_string(y));
    if (!t || !map_exists(mapid)) return 0;
    t->mapid = static_cast<uint8_t>(mapid);
    t->pos.x = static_cast<float>(x);
    t->pos.y = static_cast<float>(y);
    return 1;
}
int game_follow_link(THING *, TILE *, int tx, int ty) {
    probe.push_back("game_follow_link " + std::to_string(tx) + " " + std::to_string(ty));
    return 0;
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
ROOM *mapgen_room(int mapid) { return mapid >= 0 && mapid < STANDIN_MAPS ? &standin_rooms[mapid] : nullptr; }

THING *players[4];
int32_t curmapview = 0;

int32_t human_action(THING *, int32_t, int32_t) { return 0; }
int32_t zombie_action(THING *, int32_t, int32_t) { return 0; }
int32_t item_action(THING *, int32_t, int32_t) { return 0; }
int32_t weapon_projectile_action(THING *, int32_t, int32_t) { return 0; }
const char *item_name(THING *t) {
    static const char *const names[] = {"basic", "pickup", "weapon", "vehicle"};
    return t && t->subtypeid < 4 ? names[t->subtypeid] : "unknown";
}
SPRITE *human_head_spr(THING *, CHARACTER *) { return nullptr; }

namespace {
int location_here = -1;
}
LOCATION *mapgen_location_here() { return mapgen_location(location_here); }
void standin_set_location_here(int id) { location_here = id; }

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
float standin_thing_vol = 1.0f;
std::vector<STANDIN_FLOAT_TEXT> standin_float_texts;
int game_is_current_map_view() { return standin_map_view; }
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

VEC2 map_anchor;

int game_get_team_member(int n) {
    for (int slot = 0, seen = 0; slot < 4; ++slot) {
        if (!game.team_charid[slot]) continue;
        if (seen++ == n) return game.team_charid[slot];
    }
    return 0;
}
int game_chara_recruit(int charid, int location) {
    probe.push_back("game_chara_recruit " + std::to_string(charid) + " " + std::to_string(location));
    CHARACTER *c = chara_get(charid);
    if (!c || charid == 0) return 0;
    c->team_status = TEAM_STATUS_RECRUITED;
    c->location = static_cast<uint8_t>(location);
    for (int32_t &slot : game.team_charid) {
        if (slot == charid) break;
        if (!slot) {
            slot = charid;
            break;
        }
    }
    if (!game.leader_charid) game.leader_charid = charid;
    return 1;
}
int game_chara_decruit(int charid, int status) {
    probe.push_back("game_chara_decruit " + std::to_string(charid) + " " + std::to_string(status));
    CHARACTER *c = chara_get(charid);
    if (!c || charid == 0) return 0;
    c->team_status = static_cast<uint8_t>(status);
    for (int32_t &slot : game.team_charid)
        if (slot == charid) slot = 0;
    if (game.leader_charid == charid) game.leader_charid = game_get_team_member(0);
    if (game.menu_selected_charid == charid) game.menu_selected_charid = game_get_team_member(0);
    return 1;
}
void leader_set_thing(THING *t) {
    mark("leader_set_thing");
    uint32_t n = static_cast<uint32_t>(leader_playerid);
    players[n < 4 ? n : 0] = t;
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
