#include "world_kit.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "report_kit.h"
#include "screen_kit.h"
#include "src/ai_common.h"
#include "src/app.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/console.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/gamestart.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/newsbox.h"
#include "src/path.h"
#include "src/perks.h"
#include "src/pets.h"
#include "src/popup.h"
#include "src/road.h"
#include "src/roadmsg.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/swapmeet.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/vehicle.h"
#include "src/weapons.h"
#include "src/zombies.h"
#include "framework/core/rnd.h"
#include "src/controls.h"
#include "src/gamemodes.h"
#include "src/locationdef.h"
#include "src/main_music.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting_general.h"
#include "src/scripting_mapgen.h"
#include "src/scripting_particles.h"
#include "src/scripting_synth.h"
#include "src/scripting_weapons.h"
#include "src/touch_setup.h"

namespace kit {

// The game record and what hangs off it: its effects, tick, drawing, light
// and sound, the effect pool among them.
static void reset_game_state() {
    game_reset();
    game_fx_reset();
    game_tick_reset();
    game_draw_reset();
    lighting_reset();
    sounds_reset();
    synth_effects_reset();
}

void reset_modules() {
    // The engine's seams and switches.
    wrapper_set_ms_clock(nullptr);
    zov_hooks_reset();
    sprite_set_plot_recorder(nullptr, nullptr);
    sound_set_claim_tap(nullptr);
    // Window events an earlier test left queued (a focus change among them)
    // are not this test's: the window counts as focused until one comes.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    zov_settings.has_focus = 1;
    // The stream's switches as before any start-up: a test of the whole start-up
    // leaves the synthesizer on, and with an audio device open its thread then
    // decides which effect slot a claim gets.
    zov_settings.synth_on = 0;
    zov_settings.wave_on = 0;
    zov_ticks = 0;
    // A quit an earlier test asked for (ctrl+Q, the quit key) would stop
    // this test's longer script runs as interrupted.
    zov_clear_quit();
    app_clear_exiting();  // an earlier test's shut-down
    error_fault_streak_clear();
    error_init_log();
    init_sine_table();
    // The shell.
    main_reset();
    main_buttons_reset();
    main_services_reset();
    report_kit_reset();
    state_init();
    input_init();
    input_clear_buffer();
    buttons_init();
    settings_defaults();
    main_text_reset();
    screen_utils_reset();
    team_reset();
    team_popups_reset();
    popup_reset();
    premission_reset();
    charmake_reset();
    cursor_init();
    newsbox_reset();
    swapmeet_reset();
    gamestart_reset();
    // The game and its world.
    script_reset();
    reset_game_state();
    // Nodes an earlier test's patches started on the stream's synthesizer: no
    // stream renders them to their end, and a slot whose nodes sound is busy.
    syn_enable_range(&synraw, 0, SYN_NODES - 1, 0);
    particles_init();
    game_things_init();
    map_reset();
    tiledef_init();
    chara_reset();
    cyoa_reset();
    road_reset();
    roadmsg_reset();
    thing_move_reset();
    path_reset();
    perks_init();
    weapons_init();
    human_tick_reset();
    human_use_reset();
    ai_common_reset();
    zombies_reset();
    vehicle_reset();
    pets_reset();
    mapgen_rooms_clear();
    mapgen_locations_clear();
    mapgen_buildings_reset();
    // Last: the resets above may write to the console and the log.
    console_reset();
    main_text_reset();
    error_init_log();
}

void reset_scripts() { script_reset(); }

bool boot_scripts() {
    script_reset();
    return script_init() == 0;
}

void end_mission_world() {
    script_reset();
    game_things_init();
    game_reset();
    map_reset();
    state_init();
    report_kit_reset();
}

void reset_world(int w, int h) {
    game_reset();
    lighting_reset();
    particles_init();
    game_things_init();
    map_reset();
    tiledef_init();
    map_select(0);
    map_init(w, h);
}

bool floor_map(int id, int w, int h) {
    map_select(id);
    if (map_init(w, h) != 1) return false;
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    return true;
}

namespace {
struct ResetBeforeEachTest : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { reset_modules(); }
    // A suite may keep its sheets from test to test; the next suite starts
    // without them (and without the sprite numbers taken from them).
    void OnTestSuiteEnd(const testing::TestSuite &) override { close_sheets(); }
};
// Installed before the tests run: gtest_main runs them after static set-up.
// Nothing above writes to the console: the console capture's listener may
// already have started the test's capture.
const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return true;
}();
}  // namespace

void reset_mission_modules() {
    main_reset();
    main_buttons_reset();
    main_services_reset();
    main_text_reset();
    main_music_reset();
    report_kit_reset();
    state_init();
    input_init();
    buttons_init();
    cursor_init();
    error_init_log();
    screen_utils_reset();
    team_reset();
    team_popups_reset();
    popup_reset();
    premission_reset();
    swapmeet_reset();
    cyoa_reset();
    roadmsg_reset();
    touch_setup_reset();
    perks_init();
    gamemodes_init();
    script_reset();
    script_general_reset();
    script_mapgen_reset();
    script_particles_reset();
    script_synth_reset();
    script_weapons_reset();
    init_sine_table();
    particles_init();
    reset_game_state();  // the effect pool too: an earlier run's size and its claimed slots
    zov_settings.synth_on = 0;
    chara_reset();
    game_things_init();
    thing_move_reset();
    map_reset();
    regiondef_init();
    mapgen_init();
    mapgen_locations_clear();
    mapgen_rooms_clear();
    mapgen_buildings_reset();
    roomdef_plot_reset();
    weapons_init();
    weapons_guns_reset();
    human_tick_reset();
    human_anim_reset();
    human_use_reset();
    ai_common_reset();
    path_reset();
    zombies_reset();
    zombies_ai_reset();
    zombies_draw_reset();
    pets_reset();
    vehicle_reset();
    settings_defaults();  // the key mappings too
    if (!wrapper_window()) wrapper_set_display_size(480, 320);
    else if (zov_w() != 480 || zov_h() != 320) wrapper_set_graphics(480, 320, 0, 0);  // an earlier test's window
    layout_reset();
    layout_compute(zov_w(), zov_h());
    turtle_reset();
}

bool nearest_street_door(float px, float py, int *tx, int *ty) {
    MapSelection on(0);
    float best = 1e9f;
    bool found = false;
    for (int y = 1; y + 1 < map_tiles_h(); ++y)
        for (int x = 1; x + 1 < map_tiles_w(); ++x) {
            const TILE *c = map_tile(x, y);
            if (c->id != TILE_LINK_DOOR || c->edge != EDGE_TOP || is_solid(x, y + 1)) continue;
            const float d = std::fabs(static_cast<float>(x * 16 + 8) - px) + std::fabs(static_cast<float>(y * 16) - py);
            if (d < best) best = d, *tx = x, *ty = y, found = true;
        }
    return found;
}

CHARACTER *other_member(int charid) {
    for (int slot = 0; slot < GAME_TEAM_SLOTS; ++slot)
        if (game.team_charid[slot] && game.team_charid[slot] != charid) return chara_get(game.team_charid[slot]);
    return nullptr;
}

std::string fell_text(const CHARACTER *c) {
    char name[sizeof c->name + 1] = {};
    std::memcpy(name, c->name, sizeof c->name);
    return std::string(name) + " did not make it.";
}

std::vector<int> steps_to(int map, int gx, int gy) {
    MapSelection on(map);
    const int w = map_tiles_w(), h = map_tiles_h();
    std::vector<int> dist(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), -1);
    if (gx < 0 || gy < 0 || gx >= w || gy >= h) return dist;
    std::vector<char> free(dist.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) free[static_cast<size_t>(y) * w + x] = !is_solid(x, y);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING *t = thing_get_active(id);
        if (!t || t->mapid != map || t->typeid_ != THING_ITEM || t->mass < 60) continue;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (std::fabs(t->pos.x - static_cast<float>(x * 16 + 8)) < t->rad.x + 10 &&
                    std::fabs(t->pos.y - static_cast<float>(y * 16 + 8)) < t->rad.y + 10)
                    free[static_cast<size_t>(y) * w + x] = 0;
    }
    std::vector<int> queue{gy * w + gx};
    dist[static_cast<size_t>(gy) * w + gx] = 0;
    for (size_t q = 0; q < queue.size(); ++q) {
        const int c = queue[q], cx = c % w, cy = c / w;
        const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto &o : d) {
            const int nx = cx + o[0], ny = cy + o[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            const size_t n = static_cast<size_t>(ny) * w + nx;
            if (!free[n] || dist[n] >= 0) continue;
            dist[n] = dist[static_cast<size_t>(c)] + 1;
            queue.push_back(static_cast<int>(n));
        }
    }
    return dist;
}

}  // namespace kit
