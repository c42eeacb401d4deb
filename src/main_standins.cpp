#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "src/main.h"
#include "src/mapgen.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/thing.h"
#include "src/scripting.h"

namespace {
std::vector<std::string> probe;
std::string last_popup;
std::string console_text;
std::string logfile_text;
CHARACTER characters[256];
CHARACTER dummy_character;
ROOM standin_rooms[STANDIN_MAPS];
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    console_text.clear();
    logfile_text.clear();
    std::memset(characters, 0, sizeof characters);
    std::memset(standin_rooms, 0, sizeof standin_rooms);
    for (THING *&p : players) p = nullptr;
    curmapview = 0;
    camera = CAMERA{};
    standin_set_location_here(-1);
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

CHARACTER *chara_get(int id) { return id >= 0 && id < 256 ? &characters[id] : nullptr; }
CHARACTER *chara_get_safe(int id) {
    if (id >= 0 && id < 256) return &characters[id];
    dummy_character = CHARACTER{};
    return &dummy_character;
}
void chara_call_main_event_mod(CHARACTER *, int32_t) {}
void chara_main_script_event(CHARACTER *c, int32_t event) {
    if (!c || !c->main_events) return;
    fs_system *sys = script_get_sys();
    int32_t depth = fs_depth(sys);
    fs_push_user(sys, c, 2);
    fs_push_int(sys, event);
    script_do_handle(c->main_events);
    int32_t above = fs_depth(sys) - depth;
    if (above > 0) fs_remove(sys, above);
}

GAME game;

void main_popups_tick() { mark("main_popups_tick"); }
void main_do_popup(int, const char *text, int) {
    mark("main_do_popup");
    last_popup = text ? text : "";
}
void main_set_last_popup_mode(int) {}
const char *standin_last_popup() { return last_popup.c_str(); }

void main_grain_frame() { mark("main_grain_frame"); }

int keyctrl() { return keys[K_LCTRL] || keys[K_RCTRL]; }
void err_bleep() { mark("err_bleep"); }
void err_buzz() { mark("err_buzz"); }
void warn_bleep() { mark("warn_bleep"); }
void main_rumble_gui_tick() { mark("main_rumble_gui_tick"); }

void main_music_update() { mark("main_music_update"); }

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }

int cursor_timeout = 0;
void cursors_disable(int) { mark("cursors_disable"); }
void cursor_set_hide_timeout(int, int) {}
void cursors_navigate_buttons() { mark("cursors_navigate_buttons"); }
void cursor_reset_nearest(int, float, float) { mark("cursor_reset_nearest"); }

void team_set_selected_button(void *) {}
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
void main_select_game_chars() { mark("main_select_game_chars"); }

int buttons_set_draw_ = 1;

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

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
CAMERA camera;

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
void main_rumble_camera(float amount, float decay) {
    probe.push_back("main_rumble_camera " + std::to_string(amount) + " " + std::to_string(decay));
}

namespace {
int location_here = -1;
}
LOCATION *mapgen_location_here() { return mapgen_location(location_here); }
void standin_set_location_here(int id) { location_here = id; }
