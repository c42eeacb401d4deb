#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "framework/extras/particles.h"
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
std::string console_text;
std::string logfile_text;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    console_text.clear();
    logfile_text.clear();
    for (THING *&p : players) p = nullptr;
    curmapview = 0;
    camera = CAMERA{};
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
int game_mrand() { return mrand_ex(&game.gameseed); }
float game_frnd(float lo, float hi) { return frnd_ex(&game.gameseed, lo, hi); }
int game_rnd(int lo, int hi) { return rnd_ex(&game.gameseed, lo, hi); }
int game_onein(int n) { return onein_ex(&game.gameseed, n); }
int game_rnd5050() { return rnd5050_ex(&game.gameseed); }
float game_rndsign() { return rndsign_ex(&game.gameseed); }
void game_alert_here(float x, float y, float strength, int level) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "game_alert_here %g %g %g %d", x, y, strength, level);
    probe.emplace_back(buf);
}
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
