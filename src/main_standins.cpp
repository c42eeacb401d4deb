#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/extras/calc.h"
#include "framework/extras/stick.h"
#include "src/game.h"
#include "src/main.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/scripting.h"

namespace {
std::vector<std::string> probe;
std::string last_popup;
std::string console_text;
std::string logfile_text;
CHARACTER dummy_character;
struct StandinMap {
    std::vector<TILE> tiles;
    int w = 0, h = 0;
};
StandinMap standin_maps[STANDIN_MAPS];
int selected_map = 0;
void standin_maps_reset() {
    for (StandinMap &m : standin_maps) {
        m.w = m.h = STANDIN_MAP_TILES;
        m.tiles.assign(static_cast<size_t>(m.w * m.h), TILE{});
    }
}
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    console_text.clear();
    logfile_text.clear();
    standin_maps_reset();
    selected_map = 0;
    for (THING *&p : game.players) p = nullptr;
    game.curmapview = 0;
    std::memset(game.characters, 0, sizeof game.characters);
    camera = CAMERA{};
    standin_door_link_answer = 1;
    standin_spawn_ok = 1;
    standin_zombie_room = THING_ID_MAX;
    title_reset = 0;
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

CHARACTER *chara_get(int id) { return id >= 0 && id < 256 ? &game.characters[id] : nullptr; }
CHARACTER *chara_get_safe(int id) {
    if (id >= 0 && id < 256) return &game.characters[id];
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

void map_set_view(int, int) {}
void tiledef_init() { mark("tiledef_init"); }

int map_select(int id) {
    if (id < 0 || id > 254) return 0;
    int before = selected_map;
    selected_map = id;
    return before;
}
int map_selected() { return selected_map; }
namespace {
StandinMap *selected() {
    if (standin_maps[0].tiles.empty()) standin_maps_reset();
    return selected_map < STANDIN_MAPS ? &standin_maps[selected_map] : nullptr;
}
}  // namespace
int map_init(int w, int h) {
    StandinMap *m = selected();
    if (!m || w < 0 || h < 0) return -1;
    m->w = w;
    m->h = h;
    m->tiles.assign(static_cast<size_t>(w) * static_cast<size_t>(h), TILE{});
    return 1;
}
int map_exists(int id) { return id >= 0 && id < STANDIN_MAPS && !standin_maps[id].tiles.empty(); }
int map_tiles_w() { StandinMap *m = selected(); return m ? m->w : 0; }
int map_tiles_h() { StandinMap *m = selected(); return m ? m->h : 0; }
int map_pixels_w() { return map_tiles_w() * 16; }
int map_pixels_h() { return map_tiles_h() * 16; }
TILE *map_tile(int tx, int ty) {
    StandinMap *m = selected();
    if (!m || tx < 0 || ty < 0 || tx >= m->w || ty >= m->h) return nullptr;
    return &m->tiles[static_cast<size_t>(ty) * static_cast<size_t>(m->w) + static_cast<size_t>(tx)];
}
TILE *map_coord_tile(float x, float y) {
    if (!(x >= 0.0f) || !(y >= 0.0f) || x >= map_pixels_w() || y >= map_pixels_h()) return nullptr;
    return map_tile(static_cast<int>(x / 16.0f), static_cast<int>(y / 16.0f));
}
int is_pos_solid_for(float x, float y, THING *) {
    TILE *tile = map_coord_tile(x, y);
    return !tile || tile->standin_solid;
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
void tile_clear_pickle(TILE *tile) {
    if (tile) tile->pickle = 0;
}

ROOM *mapgen_room(int mapid) {
    int count = game.map_count > 0 ? game.map_count : STANDIN_MAPS;
    return mapid >= 0 && mapid < count && mapid < GAME_ROOMS ? &game.mission.rooms[mapid] : nullptr;
}
int mapgen_room_locid(int mapid) {
    ROOM *room = mapgen_room(mapid);
    return room ? room->locationid : 0;
}
void mapgen_region_gen(int w, int h) {
    probe.push_back("mapgen_region_gen " + std::to_string(w) + " " + std::to_string(h));
    int before = map_select(0);
    game.map_count = 1;
    if (regiondef_here()->no_outside) {
        // A closed yard: location 1's door at (5, 5) leads to (2, 2) of room map 1.
        map_init(10, 10);
        TILE *door = map_tile(5, 5);
        door->id = 16;
        door->roomid = 1;
        door->destx = door->desty = 2;
        mapgen_location(1)->door_x = mapgen_location(1)->door_y = 5;
        game.mission.location_count = 2;
        game.map_count = 2;
    } else {
        map_init(w, h);
    }
    map_select(before);
}
void mapgen_empty_region_gen(int w, int h) {
    probe.push_back("mapgen_empty_region_gen " + std::to_string(w) + " " + std::to_string(h));
    map_init(w, h);
    game.map_count = 1;
}
void mapgen_scatter_junk() { mark("mapgen_scatter_junk"); }
int standin_door_link_answer = 1;
int mapgen_complete_door_link(TILE *, int, int) {
    mark("mapgen_complete_door_link");
    return standin_door_link_answer;
}

int foreach_active_thing(int (*fn)(THING *t, void *user), void *user) {
    if (!fn) return 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id)
            if (int r = fn(&things[id], user)) return r;
    return 0;
}
int standin_spawn_ok = 1;
int is_spawn_tile_ok(int tx, int ty) { return standin_spawn_ok && map_tile(tx, ty) != nullptr; }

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
void zombie_tile_try_unpickle(int tx, int ty, int) {
    if (TILE *tile = map_tile(tx, ty)) tile->pickle = 0;
}
void zombie_pos_alert_here(ROOM *) { mark("zombie_pos_alert_here"); }
void zombie_picklespawn_at_tilepos(int tx, int ty) {
    if (TILE *tile = map_tile(tx, ty)) tile->pickle = 1;
}

void chars_recycle(int) { mark("chars_recycle"); }
void chara_move_loot_to_trunk(CHARACTER *c) {
    if (!c) return;
    for (int k = 0; k < 8; ++k) {
        game.trunk_loot[k] += c->loot[k];
        c->loot[k] = 0;
    }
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

SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch) { return sprite_batch_plot(s, flip, batch); }
SPRITE_QUAD *main_sprite_batch_plot_centered(SPRITE *s, int flip, int batch) {
    return sprite_batch_plot_centered(s, flip, batch);
}
void main_set_global_echo(int mode, float delay, float decay) {
    probe.push_back("main_set_global_echo " + std::to_string(mode));
    (void)delay;
    (void)decay;
}
int main_mfi_controllers_connected() { return 0; }
int controls_poll_all_cmds(int, int, VEC2 *) { return 0; }
int controls_dir_to_cmd(float, float) { return 0; }
STICK touch_stick;
int32_t touch_cmd = 0;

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

namespace {
int location_here = -1;
}
LOCATION *mapgen_location_here() { return mapgen_location(location_here); }
void standin_set_location_here(int id) { location_here = id; }
