#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <ctime>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/extras/particles.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/buttons.h"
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
ROOM standin_rooms[STANDIN_MAPS];
STANDIN_DIALOG dialog;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    std::memset(standin_rooms, 0, sizeof standin_rooms);
    for (THING *&p : players) p = nullptr;
    curmapview = 0;
    camera = CAMERA{};
    standin_set_location_here(-1);
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
}

SYNTH_EFFECT_STATE *zombie_bite(THING *) {
    mark("zombie_bite");
    return synth_effect_get(-1);
}

GAME game;


void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }
void game_fade_draw() { mark("game_fade_draw"); }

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

