// The road trip played end to end in one process from the built data tree: the
// title, the set-up, the road with the roadside shop, the pre-mission screen,
// a mission on a generated map and off its edge back to the road, Ctrl+Q to
// the title. The real main loop runs on a fake clock; the test pushes SDL
// events (the mouse at button centres, held arrow keys, a virtual pad), reads
// the state stack, the main events in order and pixels of the frame, and
// writes one PNG a step (to $KV2T_SCREENSHOTS, else kv2t_path in the
// temporary folder), kept for a person to look at. Three more paths on
// seeded towns: a building scavenged and the loot carried back to the trunk,
// a party that dies and a new game after it, and every way back to the title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../framework/gl_pin.h"
#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "report_kit.h"
#include "screen_kit.h"
#include "world_kit.h"
#include "src/app.h"
#include "src/console.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/custom_chars.h"
#include "src/cyoa.h"
#include "src/gamestart.h"
#include "src/error_state.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"
#include "src/main_title.h"
#include "src/map.h"
#include "src/main_services.h"
#include "src/humans.h"
#include "src/vehicle.h"
#include "src/options.h"
#include "src/popup.h"
#include "src/road.h"
#include "src/scripting.h"
#include "src/screen_utils.h"
#include "src/settings.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"
#include "tests/src/plot_recorder.h"

namespace fs = std::filesystem;

namespace {

uint64_t fake_ms = 0;
uint64_t fake_clock() { return fake_ms; }
void keep_frame() { glFinish(); }  // no swap: the frame stays to be read back

std::vector<int32_t> event_log;
void log_event(int32_t e) { event_log.push_back(e); }

const char START_TEXT[] = "\365\373\347\360\374  START  \365\373\347\374";

// The mean brightness of a window box (y down).
double mean_lum(int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> px(static_cast<size_t>(kit::WIN_W) * kit::WIN_H * 4);
    glReadPixels(0, 0, kit::WIN_W, kit::WIN_H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    double sum = 0;
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t i = (static_cast<size_t>(kit::WIN_H - 1 - y) * kit::WIN_W + x) * 4;
            sum += std::max({px[i], px[i + 1], px[i + 2]});
            ++n;
        }
    return n ? sum / n : 0;
}

class GamePath : public testing::Test {
protected:
    std::string appdata, old_appdata, shots;
    int64_t ticks_run = 0;
    SDL_Joystick *pad = nullptr;
    int step = 0;

    void SetUp() override {
        if (const char *a = std::getenv("APPDATA")) old_appdata = a;
        char tmpl[] = "/tmp/kv2t_path_XXXXXX";
        appdata = mkdtemp(tmpl) ? tmpl : "";
        ASSERT_FALSE(appdata.empty());
        const char *dir = std::getenv("KV2T_SCREENSHOTS");
        shots = dir ? dir : (fs::temp_directory_path() / "kv2t_path").string();
        fs::create_directories(shots);
        setenv("APPDATA", appdata.c_str(), 1);
        wrapper_file_reset_paths();
        main_reset();
        report_kit_reset();
        gamestart_reset();  // the pair is rolled once a run: each run of the test is one
        charmake_reset();
        custom_chars_reset();
        console_reset();
        error_state_reset();
        state_init();
        layout_reset();
        zov_init();
        zov_set_app_name("KV2T");
        ASSERT_EQ(zov_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        pin_gl_driver();
        zov_hooks.draw_flip = keep_frame;
        ASSERT_TRUE(kit::open_window());  // only the kit's own pointer events pass
        kit::close_sheets();              // the start-up loads the sheets into an empty table
        settings_set_folder(file_save_path(nullptr));
        settings_defaults();
        ASSERT_EQ(settings_write_file(settings_file_path(), kit::WIN_W, kit::WIN_H), 1);
        event_log.clear();
        script_set_event_tap(log_event);
        testing::internal::CaptureStdout();
        app_state_init();
        testing::internal::GetCapturedStdout();
        fake_ms = 1000000;
        wrapper_set_ms_clock(fake_clock);
        zov_set_logic_rate(60);
        ticks_run = static_cast<int64_t>(fake_ms) * 60 / 1000;
        for (int i = 0; i < 100 && (is_screen_size_changed() || zov_w() != kit::WIN_W || zov_h() != kit::WIN_H); ++i)
            pass();
        ASSERT_FALSE(is_screen_size_changed());
    }
    void TearDown() override {
        zov_disable_render(0);
        if (pad) SDL_JoystickClose(pad);
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        script_set_event_tap(nullptr);
        wrapper_set_ms_clock(nullptr);
        zov_exit();
        script_reset();
        zov_hooks_reset();
        error_set_handler_state(nullptr);
        error_state_reset();
        settings_set_folder(nullptr);
        if (old_appdata.empty()) unsetenv("APPDATA");
        else setenv("APPDATA", old_appdata.c_str(), 1);
        wrapper_file_reset_paths();
        fs::remove_all(appdata);
        game_things_init();
        game_reset();
        map_reset();
        kit::reset_shell();
    }

    // One loop pass that runs exactly one tick (and renders the frame before it); 0 once the loop ended.
    // Software GL makes every drawn frame dear: a pass draws one frame in
    // four, and every check of the picture draws its own first.
    bool unseen = false;
    void see(bool on) {
        unseen = !on;
        zov_disable_render(unseen);
    }
    int pass() {
        ++ticks_run;
        if (!unseen) zov_disable_render(ticks_run % 4 != 0);
        fake_ms = static_cast<uint64_t>((ticks_run * 1000 + 59) / 60);
        zov_settings.has_focus = 1;  // the road opens its pop-up when the window has no focus
        return zov_run(1);
    }
    // Passes until the condition holds, at most n; true when it held.
    bool run_until(const std::function<bool()> &done, int n) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            if (!pass()) return false;
        }
        return done();
    }
    static void key(SDL_Keycode sym, bool down, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void press(SDL_Keycode sym) {
        key(sym, true);
        pass();
        key(sym, false);
        pass();
    }
    void click(const BUTTON *b) {
        ASSERT_NE(b, nullptr);
        const int x = static_cast<int>(b->x + b->x_offset), y = static_cast<int>(b->y + b->y_offset);
        kit::mouse_move(x, y);
        pass();
        kit::mouse_down(x, y);
        pass();
        kit::mouse_up(x, y);
        pass();
    }
    void shot(const char *name) {
        // Each screen on the way whose frame repeats (pop-ups move as they draw), pixel for pixel.
        if (const int changed = kit::solid_runs_changed_pixels(); changed >= 0) {
            EXPECT_EQ(changed, 0) << name;
        }
        zov_force_render();
        char file[96];
        std::snprintf(file, sizeof file, "%02d_%s.png", ++step, name);
        EXPECT_TRUE(kit::save_png((fs::path(shots) / file).string())) << file;
    }
    // The events logged since the mark, in order.
    static std::vector<int32_t> since(size_t mark) {
        return std::vector<int32_t>(event_log.begin() + static_cast<long>(std::min(mark, event_log.size())),
                                    event_log.end());
    }
    static bool logged(int32_t e, size_t mark = 0) {
        const std::vector<int32_t> s = since(mark);
        return std::find(s.begin(), s.end(), e) != s.end();
    }

    // The arrows held, as SDL key events: only the changes are sent.
    std::vector<SDL_Keycode> held;
    void hold(const std::vector<SDL_Keycode> &keys) {
        for (SDL_Keycode k : held)
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) key(k, false);
        for (SDL_Keycode k : keys)
            if (std::find(held.begin(), held.end(), k) == held.end()) key(k, true);
        held = keys;
    }
    // Walks the leader toward the pixel (x, y) of its map, the axes in the
    // order given (both at once when `both`), tapping the use key every
    // `use_every` passes (0: never); true once within `near` pixels, or when
    // `done` holds.
    bool walk_to(float x, float y, float near, int n, bool x_first = true, int use_every = 0,
                 const std::function<bool()> &done = nullptr) {
        for (int i = 0; i < n; ++i) {
            THING *lead = player_get();
            if (!lead) break;
            if (done && done()) break;
            const float dx = x - lead->pos.x, dy = y - lead->pos.y;
            if (std::fabs(dx) <= near && std::fabs(dy) <= near) break;
            std::vector<SDL_Keycode> keys;
            const bool do_x = std::fabs(dx) > near / 2 && (x_first || std::fabs(dy) <= near / 2);
            const bool do_y = std::fabs(dy) > near / 2 && (!x_first || std::fabs(dx) <= near / 2);
            if (do_x) keys.push_back(dx < 0 ? SDLK_LEFT : SDLK_RIGHT);
            if (do_y) keys.push_back(dy < 0 ? SDLK_UP : SDLK_DOWN);
            if (use_every && i % use_every == use_every / 2) keys.push_back(SDLK_z);
            hold(keys);
            pass();
        }
        hold({});
        pass();
        THING *lead = player_get();
        return lead && ((done && done()) || (std::fabs(x - lead->pos.x) <= near && std::fabs(y - lead->pos.y) <= near));
    }
    // Walks the leader with the arrows along a path of free tiles of its map
    // (around walls and furniture) to the centre of tile (tx, ty); true when there.
    bool walk_path(int tx, int ty) {
        THING *lead = player_get();
        if (!lead) return false;
        const int map = lead->mapid;
        std::vector<std::pair<int, int>> path;
        {
            MapSelection on(map);
            const int w = map_tiles_w(), h = map_tiles_h();
            const std::vector<int> dist = kit::steps_to(map, tx, ty);
            int cx = static_cast<int>(lead->pos.x / 16), cy = static_cast<int>(lead->pos.y / 16);
            if (dist.empty() || cx < 0 || cy < 0 || cx >= w || cy >= h) return false;
            // Down the steps from where the leader stands (maybe beside furniture).
            for (int guard = 0; guard < w * h && !(cx == tx && cy == ty); ++guard) {
                const int here = dist[static_cast<size_t>(cy) * w + cx];
                int bx = -1, by = -1, best = -1;
                const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto &o : d) {
                    const int nx = cx + o[0], ny = cy + o[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int v = dist[static_cast<size_t>(ny) * w + nx];
                    if (v >= 0 && (here < 0 || v < here) && (best < 0 || v < best)) best = v, bx = nx, by = ny;
                }
                if (bx < 0) return false;
                path.emplace_back(bx, by);
                cx = bx, cy = by;
            }
        }
        for (const auto &[x, y] : path)
            if (!walk_to(x * 16.0f + 8.0f, y * 16.0f + 8.0f, 3, 3 * 60, true) || player_get()->mapid != map) return false;
        return true;
    }
    // The tile one step from the door into its own map (against its edge).
    static std::pair<int, int> before_door(const TILE *door, int x, int y) {
        const int d[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        return {x - d[door->edge & 3][0], y - d[door->edge & 3][1]};
    }
    static SDL_Keycode arrow_into(const TILE *door) {
        const SDL_Keycode k[4] = {SDLK_UP, SDLK_RIGHT, SDLK_DOWN, SDLK_LEFT};
        return k[door->edge & 3];
    }
    // Passes until the loop has shut down (a quit's own pass may have; one more
    // would start it again), then the program's shut-down; false when it ran on.
    bool shut_down() {
        for (int n = 0; n < 300 && wrapper_window() && pass(); ++n) {
        }
        if (wrapper_window()) return false;
        app_state_exit();
        app_clear_exiting();
        return true;
    }
    void ctrl_q() {
        key(SDLK_LCTRL, true);
        press(SDLK_q);
        key(SDLK_LCTRL, false);
    }
    // From the title to the road of a new game: START, the set-up's Start.
    void title_to_road() {
        ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
        for (int i = 0; i < 40; ++i) pass();
        click(kit::find(START_TEXT));
        ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
        pass();
        click(kit::find("Start"));
        ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume && team_count() > 0; }, 60));
    }
    // From the title to a street mission of this game seed, the leader out of
    // the car: START, the set-up's Start, the road, the pre-mission screen
    // (as the roadside shop's Scavenge opens it), Space, the car parked, the
    // car's dialog, "Get out".
    void title_to_mission(uint32_t seed, const char *to_the_stop = "to-pre-mission",
                          const std::function<void()> &on_the_road = nullptr) {
        title_to_road();
        if (testing::Test::HasFatalFailure()) return;
        if (on_the_road) on_the_road();
        game.gameseed = seed;
        mrand_seed = seed;  // the mission's own draws too
        ASSERT_EQ(script_do(to_the_stop), 0);
        ASSERT_TRUE(run_until([] { return state_current() == &premission_state; }, 60));
        for (int i = 0; i < 10; ++i) pass();
        ASSERT_TRUE(run_until([&] {
            press(SDLK_SPACE);
            return state_current() == &game_running_mission_state;
        }, 120));
        ASSERT_TRUE(run_until([] { return session.fade_count == 0; }, 120));
        if (!game_vehicle()) return;  // a closed yard: the party starts inside
        THING *car = game_vehicle();
        ASSERT_NE(car, nullptr);
        see(false);  // the drive in, unseen
        const bool parked = run_until([&] { return car->anim.state == 1; }, 20 * 60);
        see(true);
        ASSERT_TRUE(parked);
        ASSERT_TRUE(run_until([&] {
            press(SDLK_z);
            return state_current() == &cyoa_state_resume;
        }, 60));
        ASSERT_TRUE(run_until([] { return cyoa_is_typing(); }, 60));
        ASSERT_TRUE(run_until([] { return !cyoa_is_typing(); }, 20 * 60));
        for (int i = 0; i < 20; ++i) pass();
        click(kit::find("Get out"));
        ASSERT_TRUE(run_until([&] {
            return state_current() == &game_running_mission_state && player_get() && player_get()->inside_id == 0;
        }, 60));
        for (int i = 0; i < 30; ++i) pass();
    }
};

// The frame as RGBA rows, bottom row first.
std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(static_cast<size_t>(kit::WIN_W) * kit::WIN_H * 4);
    glReadPixels(0, 0, kit::WIN_W, kit::WIN_H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The share of pixels of a window box (y down) where the two frames differ strongly.
double changed(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0, int y0, int x1, int y1) {
    int n = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t i = (static_cast<size_t>(kit::WIN_H - 1 - y) * kit::WIN_W + x) * 4;
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
            n += d > 60;
            ++all;
        }
    return all ? static_cast<double>(n) / all : 0;
}

// Does a zombie on view show: the frame changes where it stands when it is moved away?
bool zombie_shows() {
    zov_force_render();
    const std::vector<uint8_t> with = frame();
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = thing_get_active(id);
        if (!t || t->typeid_ != THING_ZOMBIE || t->mapid != game.curmapview ||
            std::fabs(t->pos.x - camera.x) > scaled_w / 2.0f - 12 || std::fabs(t->pos.y - camera.y) > scaled_h / 2.0f - 20)
            continue;
        const int x = static_cast<int>((t->pos.x - camera.x + scaled_w / 2.0f) * global_scale);
        const int y = static_cast<int>((t->pos.y - camera.y + scaled_h / 2.0f) * global_scale);
        const auto at = t->pos;
        t->pos.x += 4000;
        zov_force_render();
        const std::vector<uint8_t> without = frame();
        t->pos = at;
        if (changed(with, without, std::max(0, x - 24), std::max(0, y - 40), std::min(kit::WIN_W - 1, x + 24),
                    std::min(kit::WIN_H - 1, y + 8)) > 0.02)
            return true;
    }
    return false;
}

// Is `want` a subsequence of `log`: its events in this order, others between?
bool in_order(const std::vector<int32_t> &log, const std::vector<int32_t> &want) {
    size_t i = 0;
    for (int32_t e : log)
        if (i < want.size() && e == want[i]) ++i;
    return i == want.size();
}

std::string text_of(const std::vector<int32_t> &v) {
    std::string s;
    for (int32_t e : v) s += std::to_string(e) + " ";
    return s;
}

std::string path_drawn_text();
std::string path_no_blanks(const std::string &text);

TEST_F(GamePath, TitleRoadShopMissionEdgeRoadTitle) {
    // The title.
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    for (int i = 0; i < 40; ++i) pass();  // the fade-in
    shot("title");

    // START: the scripts open the set-up, a pop-up over the title that rolls
    // the new game's pair, the custom records 255 and 254, and loads the saved
    // slots (event 11), which keeps the pair.
    size_t mark = event_log.size();
    click(kit::find(START_TEXT));
    ASSERT_TRUE(run_until([&] { return state_current() == &popup_state && logged(MAIN_EVENT_DO_LOAD_CUSTCHARS, mark); },
                          10))
        << text_of(since(mark));
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_DO_SELECT, MAIN_EVENT_DO_LOAD_CUSTCHARS}));
    pass();
    const std::string leader_name = chara_get_custom(255)->name, buddy_name = chara_get_custom(254)->name;
    EXPECT_FALSE(leader_name.empty());
    EXPECT_FALSE(buddy_name.empty());

    // The set-up: a game mode ("Hard Road", its description, "OK"), the leader, Start.
    click(kit::find("Game Mode"));
    click(kit::find("Hard Road\361"));
    click(kit::find("OK"));
    EXPECT_EQ(session.gamemode_start, 1);
    click(kit::find("Leader"));
    ASSERT_EQ(state_current(), &popup_state);
    shot("setup");
    click(kit::find("Start"));

    // The road: the car, the scenery, the party panel.
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume && team_count() > 0; }, 30))
        << text_of(since(mark));
    for (int i = 0; i < 30; ++i) pass();
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_NEW, MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_DRIVING_START}))
        << text_of(since(mark));
    EXPECT_EQ(game.vehicle.which, 1);
    // The party is the set-up's pair, copied into the game pool and recruited.
    std::vector<std::string> party;
    for (int slot = 0; slot < 4; ++slot)
        if (const CHARACTER *c = game.team_charid[slot] ? chara_get(game.team_charid[slot]) : nullptr) party.push_back(c->name);
    EXPECT_EQ(party, (std::vector<std::string>{leader_name, buddy_name}));
    EXPECT_EQ(chara_get(game.leader_charid)->name, leader_name);
    EXPECT_GT(game.trunk_loot[LOOT_FOOD], 0);
    shot("road");
    // The layer bands: each layer alone draws in its own band (its 64-unit
    // tiles hang 32 below its pen height), against the scene with no layers.
    {
        const int y0 = road_y0(static_cast<int>(scaled_h));
        ROAD_LAYER kept[10];
        std::copy(std::begin(road_data->layers), std::end(road_data->layers), kept);
        auto only = [&](int layer) {
            for (int l = 0; l < 10; ++l) {
                road_data->layers[l] = kept[l];
                if (l != layer)
                    for (ROAD_SLOT &slot : road_data->layers[l].slots) slot.offset = -1;
            }
            zov_force_render();
            return frame();
        };
        const std::vector<uint8_t> none = only(-1);
        const struct { int layer, pen; } bands[] = {{3, -6}, {5, 5}, {1, 22}, {0, 69}, {2, 80}};
        for (const auto &band : bands) {
            const std::vector<uint8_t> alone = only(band.layer);
            const int top = std::max(0, static_cast<int>((y0 + band.pen + 8) * global_scale));
            const int bottom = std::min(kit::WIN_H - 1, static_cast<int>((y0 + band.pen + 56) * global_scale));
            EXPECT_GT(changed(alone, none, 0, top, kit::WIN_W - 1, bottom), 0.1) << band.layer;
        }
        std::copy(std::begin(kept), std::end(kept), road_data->layers);
        zov_force_render();
    }

    // The periodic event: a blurb and the roadside shop's dialog over the dimmed road.
    mark = event_log.size();
    ASSERT_TRUE(run_until([] { return state_current() == &cyoa_state_resume; }, 12 * 60 + 120)) << text_of(since(mark));
    EXPECT_TRUE(logged(MAIN_EVENT_DRIVING_PERIODIC, mark));
    ASSERT_TRUE(run_until([] { return cyoa_is_typing(); }, 60));  // after the fade-in
    ASSERT_TRUE(run_until([] { return !cyoa_is_typing(); }, 20 * 60));
    for (int i = 0; i < 20; ++i) pass();  // the choices come in
    shot("road_event");
    {
        // The shop promises nothing that its town's shop signs (GROCER,
        // PHARMACY, HARDWARE, GUNS AMMO, LIQUOR) may deny: no one shop's goods.
        const std::string drawn = path_drawn_text();
        EXPECT_NE(drawn.find("ROADSIDESHOP"), std::string::npos) << drawn;
        for (const char *goods : {"food", "medicine", "tools", "guns", "ammo", "liquor"})
            EXPECT_EQ(drawn.find(goods), std::string::npos) << goods << ": " << drawn;
    }
    {
        // Beside the dialog the road stands still at half brightness: the same
        // scene drawn by the road itself is twice as bright there. (The scene
        // under a screen is drawn once a tick: a new tick first.)
        pass();
        zov_force_render();
        const double under = mean_lum(0, 40, 12, 200);
        driving_state_resume.render();
        glFinish();
        const double road = mean_lum(0, 40, 12, 200);
        EXPECT_GT(road, 20);
        EXPECT_NEAR(under, road / 2, road / 8) << under << " " << road;
        zov_force_render();
    }

    // "Scavenge", tapped (pressed and released within one frame) at the
    // default click speed: the blink, then the pre-mission screen.
    mark = event_log.size();
    ASSERT_NE(kit::find("Scavenge"), nullptr);
    {
        const BUTTON *b = kit::find("Scavenge");
        const int x = static_cast<int>(b->x + b->x_offset), y = static_cast<int>(b->y + b->y_offset);
        kit::mouse_move(x, y);
        pass();
        kit::mouse_down(x, y);
        kit::mouse_up(x, y);
        pass();
    }
    ASSERT_TRUE(run_until([&] { return state_current() == &premission_state && logged(MAIN_EVENT_CYOA_END, mark); }, 120))
        << text_of(since(mark));
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_CYOA_END})) << text_of(since(mark));
    for (int i = 0; i < 10; ++i) pass();
    shot("premission");

    // The start command from the pad: the scripts consent, the wipe, the mission.
    mark = event_log.size();
    // Other tests' windows share the X server: the pad must count without the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    // Pressed until the screen takes it: the pad may join a pass or two late.
    ASSERT_TRUE(run_until([&] {
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
        pass();
        SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 0);
        pass();
        return logged(MAIN_EVENT_PREMISSION_CHECK, mark);
    }, 30)) << wrapper_joy_count();
    ASSERT_TRUE(run_until([] { return state_current() == &game_running_mission_state; }, 120)) << text_of(since(mark));
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_PREMISSION_CHECK, MAIN_EVENT_MISSION_SETUP, MAIN_EVENT_MISSION_START}))
        << text_of(since(mark));

    // The generated map with a zombie in view, once the wipe is over: the frame
    // differs where one stands from the frame drawn with it moved away (one
    // under a roof does not show).
    ASSERT_TRUE(run_until([] { return session.fade_count == 0; }, 120));
    int tries = 0;
    ASSERT_TRUE(run_until([&] { return ++tries % 30 == 0 && zombie_shows(); }, 20 * 60));
    shot("mission");

    // The car parks with the party inside; the use key opens its dialog; "Get out".
    THING *car = game_vehicle();
    ASSERT_NE(car, nullptr);
    ASSERT_TRUE(run_until([&] { return car->anim.state == 1; }, 20 * 60));
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->inside_id, car->id);
    ASSERT_TRUE(run_until([&] {
        press(SDLK_z);
        return state_current() == &cyoa_state_resume;
    }, 60));
    ASSERT_TRUE(run_until([] { return cyoa_is_typing(); }, 60));
    ASSERT_TRUE(run_until([] { return !cyoa_is_typing(); }, 20 * 60));
    for (int i = 0; i < 20; ++i) pass();
    shot("car");
    click(kit::find("Get out"));
    ASSERT_TRUE(run_until([&] { return state_current() == &game_running_mission_state && lead->inside_id == 0; }, 60));

    // Held left arrow: off the open left edge and back on the road.
    mark = event_log.size();
    key(SDLK_LEFT, true);
    for (int i = 0; i < 40; ++i) pass();
    shot("walk");
    ASSERT_TRUE(run_until([&] { return logged(MAIN_EVENT_MISSION_EDGE_LEAVE, mark); }, 30 * 60))
        << lead->pos.x << "," << lead->pos.y;
    key(SDLK_LEFT, false);
    ASSERT_TRUE(run_until([&] { return state_current() == &driving_state_resume && logged(MAIN_EVENT_DRIVING_START, mark); },
                          120))
        << text_of(since(mark));
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_MISSION_EDGE_LEAVE, MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_DRIVING_START}))
        << text_of(since(mark));
    EXPECT_GT(team_count(), 0);
    for (int i = 0; i < 30; ++i) pass();
    shot("road_again");

    // A full trunk keeps what a member would drop into it: the weapon stays in hand.
    for (int id = 1; id <= 15; ++id) team_add_trunk_weapon(id, 1);
    CHARACTER *lead_char = chara_get(game.leader_charid);
    ASSERT_NE(lead_char, nullptr);
    ASSERT_EQ(chara_set_weapon(lead_char, 1, 1001, 1), 1);
    ASSERT_EQ(script_do("team-leader #character .weapons-to-trunk"), 0);
    EXPECT_EQ(chara_slot_weapon(lead_char, 1), 1001);
    EXPECT_EQ(team_count_trunk_weapon(1001), 0);

    // Ctrl+Q on the road: the scripts end the game, the title comes back.
    mark = event_log.size();
    key(SDLK_LCTRL, true);
    press(SDLK_q);
    key(SDLK_LCTRL, false);
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60)) << text_of(since(mark));
    EXPECT_TRUE(logged(MAIN_EVENT_DO_QUIT, mark));
    for (int i = 0; i < 40; ++i) pass();
    shot("title_again");

    // The main events of the whole path, in order.
    EXPECT_TRUE(in_order(event_log, {MAIN_EVENT_DO_SELECT, MAIN_EVENT_DO_LOAD_CUSTCHARS, MAIN_EVENT_NEW,
                                     MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_DRIVING_START, MAIN_EVENT_DRIVING_PERIODIC,
                                     MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_CYOA_END, MAIN_EVENT_PREMISSION_CHECK,
                                     MAIN_EVENT_MISSION_SETUP, MAIN_EVENT_MISSION_START, MAIN_EVENT_MISSION_EDGE_LEAVE,
                                     MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_DRIVING_START, MAIN_EVENT_DO_QUIT}))
        << text_of(event_log);

    // QUIT: the farewell, then the loop ends.
    click(kit::find("QUIT"));
    ASSERT_EQ(state_current(), &quit_state);
    EXPECT_TRUE(run_until([] { return zov_is_quit() != 0; }, 120));
}

// A game played to the coast: the last evening's stretch, the coast's dialog,
// the ferry and the closing dialog that tells how the trip went.
TEST_F(GamePath, AGameReachesTheCoastAndClosesOnHowTheTripWent) {
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    for (int i = 0; i < 40; ++i) pass();
    click(kit::find(START_TEXT));
    ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
    pass();
    const std::string leader_name = chara_get_custom(255)->name;
    ASSERT_FALSE(leader_name.empty());
    click(kit::find("Start"));
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume && team_count() > 0; }, 60));
    // The last evening of the road: the next stretch is the night the coast comes at.
    ASSERT_EQ(script_do("trip-goal 1- to trip-progress 3 to trip-stretch trip-goal travel_days!"), 0);
    session.main_event_countdown = 1;
    ASSERT_TRUE(run_until([] { return state_current() == &cyoa_state_resume; }, 120));
    ASSERT_TRUE(run_until([] { return !cyoa_is_typing() && kit::find("Board the ferry"); }, 20 * 60));
    EXPECT_STREQ(cyoa_info.title, "THE COAST");
    for (int i = 0; i < 20; ++i) pass();
    shot("coast");
    // The ferry: the closing dialog tells how the trip went, then the title.
    click(kit::find("Board the ferry"));
    ASSERT_TRUE(run_until([] { return std::strcmp(cyoa_info.title, "THE CROSSING") == 0; }, 120)) << cyoa_info.title;
    ASSERT_TRUE(run_until([] { return !cyoa_is_typing() && kit::find("The end"); }, 20 * 60));
    for (int i = 0; i < 20; ++i) pass();
    const std::string closing = cyoa_info.text;
    EXPECT_NE(closing.find(" 6 days of it. "), std::string::npos) << closing;
    EXPECT_NE(closing.find(leader_name), std::string::npos) << closing;
    EXPECT_NE(closing.find("made it across."), std::string::npos) << closing;
    shot("closing");
    click(kit::find("The end"));
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 120));
    for (int i = 0; i < 40; ++i) pass();
}

// The sum of a character's loot.
int loot_sum(const CHARACTER *c) {
    int n = 0;
    for (int k = 1; k < CHARA_LOOT_KINDS; ++k) n += c->loot[k];
    return n;
}
int trunk_sum() {
    int n = 0;
    for (int k = 1; k < 8; ++k) n += game.trunk_loot[k];
    return n;
}

// A street mission played as a new player would, on a seeded town: out of
// the car, along the main street to the nearest building, its door opened
// with the use key, in, a pile of loot searched, a zombie beaten with the
// weapon in hand, back out to the car and off the map's edge beside it: the
// loot is in the trunk and the party's screens show it.
TEST_F(GamePath, ScavengeABuildingAndBringTheLootBackToTheTrunk) {
    title_to_mission(0x1234u);
    if (HasFatalFailure()) return;
    shot("town_out_of_car");
    THING *car = game_vehicle();
    ASSERT_NE(car, nullptr);
    const int trunk_before = trunk_sum();

    // The building door nearest to the leader with open ground below it.
    int door_x = -1, door_y = -1, doors = 0;
    {
        MapSelection on(0);
        float best = 1e9f;
        for (int y = 1; y + 1 < map_tiles_h(); ++y)
            for (int x = 1; x + 1 < map_tiles_w(); ++x) {
                if (map_tile(x, y)->id != TILE_LINK_DOOR) continue;
                ++doors;
                if (is_solid(x, y + 1)) continue;
                const float d = std::fabs(x * 16 + 8 - player_get()->pos.x) + std::fabs(y * 16 - player_get()->pos.y);
                if (d < best) best = d, door_x = x, door_y = y;
            }
    }
    std::printf("the town of seed 0x1234: %d doors, the nearest at (%d, %d)\n", doors, door_x, door_y);
    ASSERT_GE(door_x, 0);
    const float at_x = door_x * 16.0f + 8.0f;
    ASSERT_TRUE(walk_to(at_x, player_get()->pos.y, 4, 30 * 60, true)) << player_get()->pos.x;
    ASSERT_TRUE(walk_to(at_x, (door_y + 1) * 16.0f + 8.0f, 4, 20 * 60, false)) << player_get()->pos.y;
    shot("town_at_the_door");

    // The use key opens the door; up through it into the room behind.
    ASSERT_TRUE(walk_to(at_x, (door_y - 4) * 16.0f, 2, 10 * 60, false, 12, [] { return player_get()->mapid != 0; }));
    for (int i = 0; i < 40; ++i) pass();
    THING *lead = player_get();
    const int room = lead->mapid;
    ASSERT_NE(room, 0);
    EXPECT_EQ(game.curmapview, room);
    shot("town_inside");

    // A pile or a piece of furniture that holds loot: the use key searches it.
    THING *stash = nullptr;
    float best = 1e9f;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = thing_get_active(id);
        if (!t || t->mapid != room || t->typeid_ != THING_ITEM || t->subtypeid == ITEM_WEAPON || !t->loot || !t->amount)
            continue;
        const float d = std::hypot(t->pos.x - lead->pos.x, t->pos.y - lead->pos.y);
        if (d < best) best = d, stash = t;
    }
    ASSERT_NE(stash, nullptr) << "no loot in the room";
    CHARACTER *who = chara_get(lead->charid);
    const int carried = loot_sum(who);
    const float below = stash->pos.y + stash->rad.y + lead->rad.y + 2;
    walk_to(stash->pos.x, below, 3, 15 * 60, true);
    ASSERT_TRUE(run_until([&] {
        press(SDLK_z);
        return lead->anim.state == 8 || loot_sum(who) > carried;
    }, 60)) << "searching from " << lead->pos.x << "," << lead->pos.y << " the item at " << stash->pos.x << ","
            << stash->pos.y;
    ASSERT_TRUE(run_until([&] { return lead->anim.state != 8; }, 10 * 60));
    EXPECT_GT(loot_sum(who), carried);
    shot("town_loot_taken");

    // A zombie comes at the leader: the crowbar in hand puts it down.
    const int kills = game.mission_kills;
    int dead_near = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (const THING *z = thing_get_active(id); z && z->typeid_ == THING_ZOMBIE && z->mapid == room) ++dead_near;
    std::printf("the leader fights with weapon #%d, %d zombies in the room\n", human_weapon(lead), dead_near);
    EXPECT_EQ(human_weapon(lead), 1000) << "the crowbar";
    THING *dead = nullptr;
    {
        MapSelection on(room);
        dead = zombie_new(lead->pos.x + 24, lead->pos.y);
    }
    ASSERT_NE(dead, nullptr);
    int n = 0;
    ASSERT_TRUE(run_until([&] {
        ++n;
        // Toward it while it is out of reach, facing it; the attack key in short presses.
        std::vector<SDL_Keycode> keys;
        const float dx = dead->pos.x - lead->pos.x, dy = dead->pos.y - lead->pos.y;
        if (std::fabs(dx) > 14 || (n % 16 >= 6 && std::fabs(dx) > std::fabs(dy))) keys.push_back(dx < 0 ? SDLK_LEFT : SDLK_RIGHT);
        else if (std::fabs(dy) > 14 || n % 16 >= 6) keys.push_back(dy < 0 ? SDLK_UP : SDLK_DOWN);
        if (n % 16 < 6) keys.push_back(SDLK_x);
        hold(keys);
        return game.mission_kills > kills;
    }, 40 * 60)) << "health " << who->health;
    hold({});
    EXPECT_GT(who->health, 0);
    shot("town_zombie_down");

    // Back to the door the leader came in by, down through it, to the car.
    int back_x = -1, back_y = -1;
    {
        MapSelection on(room);
        for (int y = 0; y < map_tiles_h(); ++y)
            for (int x = 0; x < map_tiles_w(); ++x) {
                const TILE *c = map_tile(x, y);
                if (c->id == TILE_LINK_DOOR && c->roomid == 0 && c->destx == door_x && c->desty == door_y)
                    back_x = x, back_y = y;
            }
    }
    ASSERT_GE(back_x, 0) << "the way back";
    ASSERT_TRUE(walk_to(back_x * 16.0f + 8.0f, (back_y - 2) * 16.0f + 8.0f, 3, 15 * 60, true));
    // The room's side of the door opens with the use key too.
    hold({SDLK_DOWN});
    pass();
    hold({});
    press(SDLK_z);
    for (int i = 0; i < 20; ++i) pass();
    ASSERT_TRUE(walk_to(back_x * 16.0f + 8.0f, (back_y + 4) * 16.0f, 2, 10 * 60, false, 0,
                        [] { return player_get()->mapid == 0; }))
        << "at " << lead->pos.x << "," << lead->pos.y << " map " << static_cast<int>(lead->mapid) << ", the door at " << back_x << ","
        << back_y << " of " << map_tiles_w() << " x " << map_tiles_h();
    for (int i = 0; i < 40; ++i) pass();
    ASSERT_EQ(player_get()->mapid, 0);
    shot("town_back_outside");
    size_t mark = event_log.size();
    ASSERT_TRUE(walk_to(car->pos.x - 72, player_get()->pos.y, 6, 30 * 60, true));
    ASSERT_TRUE(walk_to(car->pos.x - 72, car->pos.y, 6, 30 * 60, false));
    shot("town_by_the_car");
    ASSERT_TRUE(walk_to(car->pos.x - 72, map_pixels_h() + 64.0f, 2, 20 * 60, false, 0,
                        [&] { return logged(MAIN_EVENT_MISSION_EDGE_LEAVE, mark); }));
    ASSERT_TRUE(run_until([&] { return state_current() == &driving_state_resume && logged(MAIN_EVENT_DRIVING_START, mark); },
                          120)) << text_of(since(mark));
    EXPECT_GT(trunk_sum(), trunk_before) << "the loot carried back";
    for (int i = 0; i < 30; ++i) pass();
    shot("town_road_again");
    // The party's screens: the trunk's loot at the top of the car's tab.
    press(SDLK_SPACE);
    for (int i = 0; i < 30; ++i) pass();
    shot("town_party_screens");
}

// A party that falls: the world sinks into red, "YOU HAVE DIED", DANG IT, the
// title, and a new game that starts afresh.
TEST_F(GamePath, ThePartyDiesAndANewGameStarts) {
    title_to_mission(0x5eedu);
    if (HasFatalFailure()) return;
    size_t mark = event_log.size();
    THING *lead = player_get();
    for (int slot = 0; slot < 4; ++slot)
        if (CHARACTER *c = game.team_charid[slot] ? chara_get(game.team_charid[slot]) : nullptr) c->health = 1;
    {
        MapSelection on(lead->mapid);
        game_pos_zombify(lead->pos.x, lead->pos.y, 30, 3);
    }
    ASSERT_TRUE(run_until([] { return game.game_over_countdown > 0; }, 60 * 60)) << text_of(since(mark));
    EXPECT_TRUE(logged(MAIN_EVENT_MISSION_KILLED, mark));
    for (int i = 0; i < 150; ++i) pass();
    shot("died_red");
    ASSERT_TRUE(run_until([] { return state_current() == &game_over_state; }, 400));
    for (int i = 0; i < 30; ++i) pass();
    ASSERT_NE(kit::find("YOU HAVE DIED"), nullptr);
    shot("died_game_over");
    click(kit::find("DANG IT"));
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 120));
    for (int i = 0; i < 40; ++i) pass();
    shot("died_title");
    // A new game: the set-up's pair recruited again, the trunk stocked afresh.
    mark = event_log.size();
    click(kit::find(START_TEXT));
    ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
    pass();
    click(kit::find("Start"));
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume && team_count() > 0; }, 60))
        << text_of(since(mark));
    EXPECT_TRUE(in_order(since(mark), {MAIN_EVENT_DO_SELECT, MAIN_EVENT_NEW, MAIN_EVENT_DRIVING_START}));
    EXPECT_EQ(team_count_loc_ex(-1, 1), team_count());
    EXPECT_EQ(game.trunk_loot[LOOT_FOOD], 20);
    EXPECT_EQ(game.game_over_countdown, 0);
    for (int i = 0; i < 30; ++i) pass();
    shot("died_new_game_road");
}

// Every title screen leads back to the title: the maker and the set-up by
// their back arrows and by Esc; Ctrl+Q in a mission ends the game there too.
TEST_F(GamePath, EveryScreenLeadsBackToTheTitle) {
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    for (int i = 0; i < 40; ++i) pass();
    const STATE *maker = nullptr;
    for (int way = 0; way < 2; ++way) {
        click(kit::find("INFO"));
        ASSERT_TRUE(run_until([] { return state_current() != &main_state_reenter; }, 30));
        for (int i = 0; i < 10; ++i) pass();
        maker = state_current();
        if (way == 0) click(main_default_back_button());
        else press(SDLK_ESCAPE);
        ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 30)) << "maker, way " << way;
        for (int i = 0; i < 10; ++i) pass();
        EXPECT_EQ(state_current(), &main_state_reenter) << "maker, way " << way;
        click(kit::find(START_TEXT));
        ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
        for (int i = 0; i < 10; ++i) pass();
        if (way == 0) click(main_default_back_button());
        else press(SDLK_ESCAPE);
        ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 30)) << "set-up, way " << way;
        for (int i = 0; i < 10; ++i) pass();
        EXPECT_EQ(state_current(), &main_state_reenter) << "set-up, way " << way;
    }
    EXPECT_NE(maker, nullptr);
    title_to_mission(0x77u);
    if (HasFatalFailure()) return;
    const size_t mark = event_log.size();
    ctrl_q();
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60)) << text_of(since(mark));
    EXPECT_TRUE(logged(MAIN_EVENT_DO_QUIT, mark));
}

// A slot saved on the save screen is in the file however the game then ends:
// the window closed or SIGTERM while the screen is up (its leave queues the
// save at shut-down), Ctrl+Q or QUIT on the title after going back. The next
// start reads it back.
enum class GameEnd { WINDOW_CLOSED, SIGTERM_SENT, CTRL_Q, QUIT_BUTTON };
class GamePathEnd : public GamePath, public testing::WithParamInterface<GameEnd> {};

TEST_P(GamePathEnd, ASavedSlotIsKeptAfterARestart) {
    const GameEnd way = GetParam();
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    for (int i = 0; i < 40; ++i) pass();
    click(kit::find("INFO"));
    ASSERT_TRUE(run_until([] { return state_current() != &main_state_reenter; }, 30));
    for (int i = 0; i < 10; ++i) pass();
    click(kit::find("Save"));
    ASSERT_TRUE(run_until([] { return state_current() == &charsave_reenter_state; }, 30));
    for (int i = 0; i < 15; ++i) pass();
    BUTTON *slot = nullptr;
    for (int i = 0; i < buttons_count() && !slot; ++i)
        if (button_get(i)->callback == btn_chara_slot && button_get(i)->id == 2) slot = button_get(i);
    click(slot);
    pass();
    ASSERT_STREQ(charmake_slots_title(), "SAVE - USED 1/96 - PAGE 1/12");
    const std::string name = charmake_chara_for_slot(2)->name;
    ASSERT_FALSE(name.empty());

    switch (way) {
    case GameEnd::WINDOW_CLOSED: {
        SDL_Event e{};
        e.type = SDL_QUIT;  // what SDL sends when the last window is closed
        SDL_PushEvent(&e);
        break;
    }
    case GameEnd::SIGTERM_SENT: raise(SIGTERM); break;  // the program's handler turns it into a quit
    case GameEnd::CTRL_Q:
    case GameEnd::QUIT_BUTTON:
        for (int back = 0; back < 2 && state_current() != &main_state_reenter; ++back) {
            click(main_default_back_button());
            run_until([] { return state_current() != &charsave_reenter_state; }, 30);
            for (int i = 0; i < 10; ++i) pass();
        }
        ASSERT_EQ(state_current(), &main_state_reenter);
        if (way == GameEnd::CTRL_Q) ctrl_q();
        else click(kit::find("QUIT"));
        break;
    }
    ASSERT_TRUE(shut_down());

    // The next start: a fresh engine and start-up, and the title.
    script_reset();
    charmake_clear_chars();
    zov_clear_quit();
    zov_init();
    ASSERT_EQ(zov_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
    ASSERT_TRUE(kit::open_window());
    kit::close_sheets();
    testing::internal::CaptureStdout();
    app_state_init();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));  // its entry loads the slots
    pass();
    ASSERT_TRUE(charmake_is_slot_used(2));
    EXPECT_EQ(charmake_chara_for_slot(2)->name, name);
}

std::string game_end_name(const testing::TestParamInfo<GameEnd> &i) {
    static const char *const names[] = {"WindowClosed", "Sigterm", "CtrlQ", "QuitButton"};
    return names[static_cast<int>(i.param)];
}
INSTANTIATE_TEST_SUITE_P(Ways, GamePathEnd,
                         testing::Values(GameEnd::WINDOW_CLOSED, GameEnd::SIGTERM_SENT, GameEnd::CTRL_Q,
                                         GameEnd::QUIT_BUTTON),
                         game_end_name);

// A settings save that fails as the game ends (the disk full, and kept full):
// on every way out the SETTINGS NOT SAVED dialog is seen and read in the
// window, and its Quit ends the game with the settings file as it was.
enum class QuitFrom { TITLE, ROAD, MISSION };
enum class QuitBy { QUIT_BUTTON, CTRL_Q, WINDOW_CLOSED };
struct QuitWay {
    const char *name;
    QuitFrom from;
    QuitBy by;  // from the road or a mission, Ctrl+Q goes back to the title first
};
const QuitWay quit_ways[] = {
    {"TitleQuit", QuitFrom::TITLE, QuitBy::QUIT_BUTTON},
    {"TitleCtrlQ", QuitFrom::TITLE, QuitBy::CTRL_Q},
    {"TitleClosed", QuitFrom::TITLE, QuitBy::WINDOW_CLOSED},
    {"RoadCtrlQ", QuitFrom::ROAD, QuitBy::CTRL_Q},
    {"RoadClosed", QuitFrom::ROAD, QuitBy::WINDOW_CLOSED},
    {"MissionCtrlQ", QuitFrom::MISSION, QuitBy::CTRL_Q},
    {"MissionClosed", QuitFrom::MISSION, QuitBy::WINDOW_CLOSED},
};
void PrintTo(const QuitWay &w, std::ostream *os) { *os << w.name; }
class GamePathQuitUnsaved : public GamePath, public testing::WithParamInterface<QuitWay> {
protected:
    void TearDown() override {
        file_fault_off();
        GamePath::TearDown();
    }
};

TEST_P(GamePathQuitUnsaved, TheDialogIsReadAndItsQuitEndsTheGame) {
    const QuitWay &way = GetParam();
    if (way.from == QuitFrom::ROAD) title_to_road();
    if (way.from == QuitFrom::MISSION) title_to_mission(0x77u);
    if (HasFatalFailure()) return;
    if (way.from == QuitFrom::TITLE) {
        ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
        for (int i = 0; i < 40; ++i) pass();
    }
    if (way.from != QuitFrom::TITLE && way.by == QuitBy::CTRL_Q) {
        ctrl_q();
        ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
        for (int i = 0; i < 40; ++i) pass();
    }
    auto bytes_of = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string file = settings_file_path();
    const std::string old = bytes_of(file);
    ASSERT_FALSE(old.empty());
    settings[SET_MUSIC_VOLUME] = 40;  // a change the save would store
    file_fault_plan(1, ENOSPC, FILE_OPS_ALL, FILE_FAULT_PERSIST);
    switch (way.by) {
    case QuitBy::QUIT_BUTTON: click(kit::find("QUIT")); break;
    case QuitBy::CTRL_Q: ctrl_q(); break;
    case QuitBy::WINDOW_CLOSED: {
        SDL_Event e{};
        e.type = SDL_QUIT;  // what SDL sends when the last window is closed
        SDL_PushEvent(&e);
        break;
    }
    }
    ASSERT_TRUE(run_until([] { return cyoa_is_active() && std::strcmp(cyoa_info.title, "SETTINGS NOT SAVED") == 0; },
                          200));
    for (int i = 0; i < 30; ++i) ASSERT_EQ(pass(), 1);
    cyoa_info.typed = cyoa_info.length;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(pass(), 1);
    shot((std::string("settings_not_saved_") + way.name).c_str());
    const std::string drawn = path_drawn_text();
    EXPECT_NE(drawn.find("SETTINGSNOTSAVED"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(path_no_blanks("Settings were not saved (No space left on device): " + file +
                                        " keeps what it held before.")),
              std::string::npos)
        << drawn;
    // Seen, not only plotted: the dialog's text and its Quit show in the middle of the window.
    const BUTTON *quit = kit::find("Quit");
    ASSERT_NE(quit, nullptr);
    zov_force_render();
    const std::vector<uint8_t> f = kit::frame();
    const kit::Box middle = {kit::WIN_W / 4, kit::WIN_H / 4, kit::WIN_W * 3 / 4, kit::WIN_H * 3 / 4};
    const kit::Box lit = kit::lit_box(f, middle);
    EXPECT_GT(lit.w(), kit::WIN_W / 3) << kit::str(lit);
    EXPECT_GT(lit.h(), kit::WIN_H / 4) << kit::str(lit);
    const int qx = static_cast<int>(quit->x + quit->x_offset), qy = static_cast<int>(quit->y + quit->y_offset);
    EXPECT_FALSE(kit::lit_box(f, {qx - 8, qy - 4, qx + 8, qy + 4}).empty()) << qx << "," << qy;
    EXPECT_TRUE(wrapper_window());
    click(quit);  // the disk still full
    ASSERT_TRUE(shut_down());
    file_fault_off();
    EXPECT_EQ(bytes_of(file), old);
}

INSTANTIATE_TEST_SUITE_P(Ways, GamePathQuitUnsaved, testing::ValuesIn(quit_ways),
                         [](const testing::TestParamInfo<QuitWay> &i) { return std::string(i.param.name); });

// The settings screen saves on its way out too: a change made there is in the
// file when the window is closed on it.
TEST_F(GamePath, ASettingChangedIsKeptWhenTheWindowClosesOnItsScreen) {
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    for (int i = 0; i < 40; ++i) pass();
    click(kit::find("SETTINGS"));
    for (int i = 0; i < 15; ++i) pass();
    const int32_t grain = settings[SET_GRAIN];
    click(kit::find("Grain"));
    ASSERT_EQ(settings[SET_GRAIN], grain ? 0 : 1);
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ASSERT_TRUE(shut_down());
    settings[SET_GRAIN] = grain;
    ASSERT_EQ(settings_read_file(settings_file_path()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(settings[SET_GRAIN], grain ? 0 : 1);
}

// The doors as a player takes them, with keys only: beside a building's
// street door Z, then up into it (from a standstill against it); inside, to
// a door into a further room, Z opens it, and the arrow into it goes through.
TEST_F(GamePath, ThroughAStreetDoorAndARoomDoorByKeys) {
    title_to_mission(0x1234u);
    if (HasFatalFailure()) return;
    see(false);  // the walk unseen: shot() draws its frames
    THING *lead = player_get();
    int door_x = -1, door_y = -1;
    ASSERT_TRUE(kit::nearest_street_door(lead->pos.x, lead->pos.y, &door_x, &door_y));
    ASSERT_TRUE(walk_path(door_x, door_y + 1)) << lead->pos.x << "," << lead->pos.y;
    // Right up against the door, still.
    hold({SDLK_UP});
    ASSERT_TRUE(run_until([&] { return lead->pos.y < (door_y + 1) * 16.0f + 1.0f; }, 60)) << lead->pos.y;
    hold({});
    for (int i = 0; i < 30; ++i) pass();
    press(SDLK_z);
    for (int i = 0; i < 30; ++i) pass();
    shot("doors_street_door");
    hold({SDLK_UP});
    ASSERT_TRUE(run_until([&] { return lead->mapid != 0; }, 3 * 60)) << "walked up into the street door from " << lead->pos.y;
    hold({});
    const int first = lead->mapid;
    EXPECT_EQ(game.curmapview, first);
    for (int i = 0; i < 30; ++i) pass();

    // Something of the room the use key searches, full: Z beside it, the loot
    // line over the leader names what came out and how much is left.
    THING *stash = nullptr;
    {
        float best = 1e9f;
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            THING *t = thing_get_active(id);
            if (!t || t->mapid != first || t->typeid_ != THING_ITEM || !t->action || !t->loot || t->amount < 2) continue;
            const float d = std::hypot(t->pos.x - lead->pos.x, t->pos.y - lead->pos.y);
            if (d < best) best = d, stash = t;
        }
    }
    ASSERT_NE(stash, nullptr) << "nothing to search in the first room";
    const int kind = stash->loot, units = stash->amount;
    ASSERT_TRUE(walk_path(static_cast<int>(stash->pos.x / 16), static_cast<int>((stash->pos.y + stash->rad.y + 8) / 16)));
    walk_to(stash->pos.x, stash->pos.y + stash->rad.y + lead->rad.y + 2, 3, 5 * 60, true);
    const size_t seen = reports_seen.size();
    ASSERT_TRUE(run_until([&] {
        press(SDLK_z);
        return lead->anim.state == 8;
    }, 60)) << "searching from " << lead->pos.x << "," << lead->pos.y << " the item at " << stash->pos.x << "," << stash->pos.y;
    ASSERT_TRUE(run_until([&] { return stash->amount < units; }, 60));
    for (int i = 0; i < 6; ++i) pass();
    // The party's loot line at the foot of the screen shows what was taken.
    EXPECT_NE(human_loot_report(), nullptr);
    shot("search_loot_shown");
    const std::string line = std::string("\xFA") + game_loot_name(kind) + " \xF2\xF6";
    bool shown = false;
    for (size_t i = seen; i < reports_seen.size(); ++i)
        shown = shown || (reports_seen[i].id == lead->id && reports_seen[i].text.rfind(line, 0) == 0);
    EXPECT_TRUE(shown) << "the loot line over the leader";
    ASSERT_TRUE(run_until([&] { return lead->anim.state != 8; }, 20 * 60));

    // A door of this room into a further room, with free floor before it.
    int in_x = -1, in_y = -1;
    {
        MapSelection on(first);
        for (int y = 0; y < map_tiles_h() && in_x < 0; ++y)
            for (int x = 0; x < map_tiles_w() && in_x < 0; ++x) {
                const TILE *c = map_tile(x, y);
                if (c->id != TILE_LINK_DOOR || c->state < 0 || (c->roomid == 0 && (c->destx || c->desty))) continue;
                const auto [bx, by] = before_door(c, x, y);
                if (walk_path(bx, by)) in_x = x, in_y = y;
            }
    }
    ASSERT_GE(in_x, 0) << "no door on to a further room that the leader can reach";
    TILE *inner = nullptr;
    {
        MapSelection on(first);
        inner = map_tile(in_x, in_y);
    }
    // Face the door (up against it), press Z: it opens (or it stood open);
    // then the arrow into it.
    hold({arrow_into(inner)});
    for (int i = 0; i < 15 && lead->mapid == first; ++i) pass();
    hold({});
    for (int i = 0; i < 20; ++i) pass();
    if (inner->state > 0 && lead->mapid == first) {
        press(SDLK_z);
        ASSERT_TRUE(run_until([&] { return inner->state == 0; }, 60))
            << "Z opened the room's door at " << in_x << "," << in_y << " edge " << int(inner->edge) << " from " << lead->pos.x
            << "," << lead->pos.y << " aim " << lead->aim_angle << " anim " << int(lead->anim.state) << " tile "
            << lead->use_tile_pos.x << "," << lead->use_tile_pos.y;
        for (int i = 0; i < 30; ++i) pass();
    }
    hold({arrow_into(inner)});
    ASSERT_TRUE(run_until([&] { return lead->mapid != first; }, 3 * 60))
        << "through the room's door at " << in_x << "," << in_y << " from " << lead->pos.x << "," << lead->pos.y;
    hold({});
    EXPECT_NE(lead->mapid, 0);
    EXPECT_EQ(game.curmapview, lead->mapid);
    // A step on into the room.
    hold({arrow_into(inner)});
    for (int i = 0; i < 20; ++i) pass();
    hold({});
    for (int i = 0; i < 30; ++i) pass();
    shot("doors_through_a_room_door");
}

// The road through a day into the night: the evening glows, the night is
// dark behind its dialog and after it, until the morning's stretch.
TEST_F(GamePath, TheRoadGoesDarkAtNight) {
    title_to_road();
    if (HasFatalFailure()) return;
    ASSERT_EQ(script_do("1 to trip-stretch stretch-light"), 0);  // the morning's light
    for (int i = 0; i < 60; ++i) pass();
    zov_force_render();
    const double day = mean_lum(0, 0, kit::WIN_W - 1, kit::WIN_H / 2);
    shot("road_by_day");
    // The evening's stretch is over: the next one is the night.
    ASSERT_EQ(script_do("1 seed! 3 to trip-stretch 2 to trip-stretches"), 0);
    session.main_event_countdown = 1;
    ASSERT_TRUE(run_until([] { return state_current() == &cyoa_state_resume; }, 120));
    const char *away = std::strcmp(cyoa_info.title, "NIGHT VISITORS") == 0 ? "Get away in the dark" : "Sleep in shifts";
    ASSERT_TRUE(run_until([&] { return !cyoa_is_typing() && kit::find(away); }, 20 * 60));
    for (int i = 0; i < 20; ++i) pass();
    shot("night_falls");
    click(kit::find(away));
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume; }, 120));
    for (int i = 0; i < 60; ++i) pass();
    shot("road_at_night");
    const double night = mean_lum(0, 0, kit::WIN_W - 1, kit::WIN_H / 2);
    EXPECT_LT(night, day * 0.6) << day << " " << night;
}

// The night's visitors: the fight is out in the open at the car, at night,
// with the dead at its doors.
TEST_F(GamePath, TheNightFightIsAtTheCarWithItsDead) {
    title_to_mission(0x77u, "0 to trip-stretch night-fight");
    if (HasFatalFailure()) return;
    EXPECT_EQ(game.clock / 3600, 22);
    EXPECT_EQ(game.curmapview, 0);
    ASSERT_NE(game_vehicle(), nullptr);
    int near = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING *t = thing_get_active(id);
        if (!t || t->typeid_ != THING_ZOMBIE) continue;
        const float dx = t->pos.x - game_vehicle()->pos.x, dy = t->pos.y - game_vehicle()->pos.y;
        near += dx * dx + dy * dy < 160.0f * 160.0f;
    }
    EXPECT_GE(near, 4);
    shot("night_fight");
}

// The text of the frame drawn now, in the interface font: the glyphs drawn in
// colour (the black shadows left out), blanks dropped, so that wrapping does
// not matter.
std::string path_drawn_text() {
    plots::start();
    zov_force_render();
    plots::stop();
    return plots::drawn_glyphs();
}
std::string path_no_blanks(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}
// The car's dialog on the ambush's street tells of the dead as they are: on
// their way as the car parks, round the car while any of them may see it
// (less than two 96-pixel buckets off on both axes, beyond ten tiles too),
// and the street quiet once none walks.
TEST_F(GamePath, TheCarsDialogTellsOfTheDeadNearIt) {
    title_to_road();
    if (HasFatalFailure()) return;
    game.gameseed = 0x77u;
    mrand_seed = 0x77u;
    ASSERT_EQ(script_do("ambush-fight"), 0);
    ASSERT_TRUE(run_until([] { return state_current() == &premission_state; }, 60));
    for (int i = 0; i < 10; ++i) pass();
    ASSERT_TRUE(run_until([&] {
        press(SDLK_SPACE);
        return state_current() == &game_running_mission_state;
    }, 120));
    ASSERT_TRUE(run_until([] { return session.fade_count == 0; }, 120));
    THING *car = game_vehicle();
    ASSERT_NE(car, nullptr);
    see(false);
    const bool parked = run_until([&] { return car->anim.state == 1; }, 20 * 60);
    see(true);
    ASSERT_TRUE(parked);
    const struct {
        int moved;  // the dead: 0 where the ambush has them, 1 all to the far corner but
                    // one at dx beside the car when dx is not 0, 2 all fallen
        float dx;
        const char *says;
    } rows[] = {{0, 0, "Out there the dead are on their way."},
                {1, -176, "Out there the dead crowd round the car."},
                {1, 0, "Out there the dead are on their way."},
                {2, 0, "Out there the street is quiet, for now."}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.says);
        // Every dead to the far top corner, but one beside the car when asked.
        bool one = r.dx != 0;
        for (int id = 1; id <= THING_ID_MAX && r.moved; ++id) {
            THING *z = thing_get_active(id);
            if (!z || z->typeid_ != THING_ZOMBIE || z->mapid != car->mapid) continue;
            if (r.moved == 2) {
                z->hitpoints = 0;
            } else if (one) {
                ASSERT_EQ(thing_switch_to_map_pos(z, car->mapid, car->pos.x + r.dx, car->pos.y), 1);
                one = false;
            } else {
                ASSERT_EQ(thing_switch_to_map_pos(z, car->mapid, 40, 40), 1);
            }
        }
        for (int i = 0; i < 10; ++i) pass();  // settled where they stand
        ASSERT_TRUE(run_until([&] {
            press(SDLK_z);
            return state_current() == &cyoa_state_resume;
        }, 60));
        ASSERT_STREQ(cyoa_info.title, "THE CAR");
        ASSERT_TRUE(run_until([] { return !cyoa_is_typing() && kit::find("Stay in"); }, 20 * 60));
        for (int i = 0; i < 20; ++i) pass();
        EXPECT_NE(path_drawn_text().find(path_no_blanks(r.says)), std::string::npos);
        shot(r.moved == 2 ? "car_dialog_quiet" : r.dx != 0 ? "car_dialog_dead_near" : "car_dialog_ambush");
        click(kit::find("Stay in"));
        ASSERT_TRUE(run_until([] { return state_current() == &game_running_mission_state; }, 120));
        for (int i = 0; i < 10; ++i) pass();
    }
}

// The evening's car trouble fixed by the road: the night falls at once, and
// its dialog tells what the fix did; the night is day one's, on the dialog
// and on the clock of the fight at the car.
TEST_F(GamePath, AnEveningFixIsToldAtNightAndTheNightKeepsItsDay) {
    title_to_road();
    if (HasFatalFailure()) return;
    mrand_seed = 0x77u;  // the same evenings each run
    for (int i = 0; i < 30; ++i) pass();
    // The night draws its visitors one time in four: evenings until they come.
    for (int evening = 0; evening < 16 && std::strcmp(cyoa_info.title, "NIGHT VISITORS") != 0; ++evening) {
        if (evening > 0) {
            click(kit::find("Sleep in shifts"));
            ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume; }, 120));
        }
        ASSERT_EQ(script_do("2 LOOT_FOOD trunk.loot! 5 LOOT_GAS trunk.loot! 3 to trip-stretch 3 to car-engine EV-TROUBLE run-event"), 0);
        ASSERT_TRUE(run_until([] { return state_current() == &cyoa_state_resume; }, 120));
        ASSERT_TRUE(run_until([&] { return !cyoa_is_typing() && kit::find("Fix it by the road"); }, 20 * 60));
        for (int i = 0; i < 20; ++i) pass();
        click(kit::find("Fix it by the road"));
        ASSERT_TRUE(run_until([] { return std::strncmp(cyoa_info.title, "NIGHT", 5) == 0 || std::strncmp(cyoa_info.title, "QUIET", 5) == 0; }, 120));
        ASSERT_TRUE(run_until([&] { return !cyoa_is_typing() && (kit::find("Fight them off") || kit::find("Sleep in shifts")); }, 20 * 60)) << cyoa_info.title << " / " << cyoa_info.text << " / evening " << evening;
        for (int i = 0; i < 20; ++i) pass();
    }
    ASSERT_STREQ(cyoa_info.title, "NIGHT VISITORS");
    ASSERT_EQ(game.travel_days, 1);  // no morning came between the evenings
    const std::string night = path_drawn_text();
    EXPECT_NE(night.find(path_no_blanks("Night falls on day 1.")), std::string::npos) << night;
    EXPECT_NE(night.find(path_no_blanks("Hours under the hood, and the engine runs sound again.")), std::string::npos)
        << night;
    shot("night_after_the_fix");
    click(kit::find("Fight them off"));
    ASSERT_TRUE(run_until([] { return state_current() == &premission_state; }, 60));
    for (int i = 0; i < 10; ++i) pass();
    ASSERT_TRUE(run_until([&] {
        press(SDLK_SPACE);
        return state_current() == &game_running_mission_state;
    }, 120));
    ASSERT_TRUE(run_until([] { return session.fade_count == 0; }, 120));
    for (int i = 0; i < 30; ++i) pass();
    // The clock's font: L is 214, a digit d is d - 109.
    const std::string clock_day = {static_cast<char>(214), static_cast<char>('1' - 109)};
    EXPECT_NE(path_drawn_text().find(clock_day), std::string::npos);
    EXPECT_EQ(path_drawn_text().find(std::string{static_cast<char>(214), static_cast<char>('2' - 109)}), std::string::npos);
    shot("night_fight_clock");
}

// The party's screens and the settings as a player meets them on the road: Esc
// opens the tabs and closes them again; the car's tab names the trunk's marks;
// the gear leads on to the settings page, whose sliders keep their knobs off
// their captions.
TEST_F(GamePath, ThePartyScreensAndTheSettingsFromTheRoad) {
    title_to_road();
    if (HasFatalFailure()) return;
    for (int i = 0; i < 30; ++i) pass();
    shot("screens_road_trunk_line");
    for (int round = 0; round < 2; ++round) {
        press(SDLK_ESCAPE);
        ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30)) << round;
        for (int i = 0; i < 20; ++i) pass();
        if (round == 0) {
            click(kit::find("Vehicle"));
            for (int i = 0; i < 20; ++i) pass();
            shot("screens_trunk_labels");
            // The car's page also tells the junk and the car's engine and chassis.
            const BUTTON *page = nullptr;
            for (int i = 0; i < buttons_count(); ++i)
                if (button_get(i)->text && std::strstr(button_get(i)->text, "Car: ")) page = button_get(i);
            ASSERT_NE(page, nullptr);
            EXPECT_NE(std::strstr(page->text, " junk: 0 (spare parts)."), nullptr) << page->text;
            EXPECT_NE(std::strstr(page->text, "Car: engine 8/10, chassis 9/10."), nullptr) << page->text;
        } else {
            click(kit::find("Status"));
            for (int i = 0; i < 20; ++i) pass();
            shot("screens_status_known");
        }
        press(SDLK_ESCAPE);
        for (int i = 0; i < 20; ++i) pass();
        EXPECT_EQ(state_current(), &driving_state_resume) << "Esc closes what it opened, round " << round;
    }
    press(SDLK_SPACE);
    ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
    for (int i = 0; i < 20; ++i) pass();
    click(main_tabscreen_exit_btn);
    ASSERT_TRUE(run_until([] { return state_current() == &options_state; }, 30));
    kit::mouse_move(kit::WIN_W - 4, kit::WIN_H - 4);  // the pointer off the page
    for (int i = 0; i < 30; ++i) pass();
    shot("screens_settings_page");
    press(SDLK_ESCAPE);
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume; }, 30));
}

}  // namespace

namespace {
// The font's glyphs drawn in colour (the shadow pass is black), spaces left out.
std::string game_path_glyphs;
void record_game_path_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    const char c = static_cast<char>(id - font6x8.first_id + font6x8.first_char);
    if (c != ' ') game_path_glyphs += c;
}
// Whether the text (its spaces left out) is drawn within n passes.
bool game_path_drawn_within(const std::string &text, int n, const std::function<int()> &pass) {
    std::string want = text;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    sprite_set_plot_recorder(record_game_path_glyph, nullptr);
    bool shown = false;
    for (int i = 0; i < n && !shown; ++i) {
        game_path_glyphs.clear();
        pass();  // one in four draws its frame
        shown = game_path_glyphs.find(want) != std::string::npos;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    return shown;
}

// A party hurt on a stop: the hearts over the hurt show how hurt, and a
// member who falls is named over the one who leads.
TEST_F(GamePath, AHurtPartyShowsItsHeartsAndNamesTheFallen) {
    title_to_mission(0x1234u);
    if (HasFatalFailure()) return;
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    CHARACTER *buddy = kit::other_member(game.leader_charid);
    ASSERT_NE(buddy, nullptr);
    chara_get(lead->charid)->health = 2;
    buddy->health = 1;
    const size_t seen = reports_seen.size();
    auto heart_over = [&](int id) {
        for (size_t i = seen; i < reports_seen.size(); ++i)
            if (reports_seen[i].id == id && reports_seen[i].text.empty()) return true;
        return false;
    };
    ASSERT_TRUE(run_until([&] { return heart_over(lead->id); }, 8 * 60));
    for (int i = 0; i < 20; ++i) pass();
    shot("mission_party_hurt");
    buddy->health = 0;
    const std::string said = kit::fell_text(buddy);
    ASSERT_TRUE(run_until([&] {
        for (size_t i = seen; i < reports_seen.size(); ++i)
            if (reports_seen[i].id == lead->id && reports_seen[i].text == said) return true;
        return false;
    }, 10 * 60)) << said;
    EXPECT_TRUE(game_path_drawn_within(said, 60, [this] { return pass(); })) << said;
    for (int i = 0; i < 60; ++i) pass();
    shot("mission_member_fell");
    EXPECT_EQ(state_current(), &game_running_mission_state);
}
}  // namespace

namespace {

// The lone leader falls while the buddy rests on the road: nobody is left on
// the stop to say it over, so the road after it does, beside the road.
TEST_F(GamePath, ALoneLeaderWhoFallsIsNamedOnTheRoadAfter) {
    CHARACTER *buddy = nullptr;
    title_to_mission(0x1234u, "to-pre-mission", [&] {
        buddy = kit::other_member(game.leader_charid);
        if (buddy) buddy->party = 0;  // the Role tab's rest
    });
    if (HasFatalFailure()) return;
    ASSERT_NE(buddy, nullptr);
    THING *lead = player_get();
    ASSERT_NE(lead, nullptr);
    ASSERT_EQ(buddy->location, LOCATION_ROAD);
    const std::string said = kit::fell_text(chara_get(lead->charid));
    chara_get(lead->charid)->health = 0;
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume; }, 10 * 60));
    EXPECT_TRUE(game_path_drawn_within(said, 10 * 60, [this] { return pass(); })) << said;
    for (int i = 0; i < 20; ++i) pass();
    shot("road_lone_leader_named");
    EXPECT_EQ(team_count(), 1);
}
}  // namespace

#include "src/edit_building.h"
#include "src/edit_room.h"
#include "src/perks.h"
#include "src/roadmsg.h"

namespace {

// Every cell of the interface font that the screens a player meets draw has a
// drawing of its own: the title, the set-up and the character maker with their
// pages, the settings, the road with each kind of road line, the party's tabs,
// a mission, and both editors. The cells drawn are listed on stdout.
TEST_F(GamePath, EveryFontCellTheScreensDrawHasADrawing) {
    const std::set<int> unassigned =
        plots::font_cells_unassigned(std::string(KV2T_SOURCE_DIR) + "/tools/sheetgen/font6x8.txt");
    ASSERT_GT(unassigned.size(), 0u);  // the font source read
    plots::census_start();
    auto look = [&](const std::string &where, int n = 24) {
        plots::census_at(where);
        for (int i = 0; i < n; ++i) pass();
        zov_force_render();
    };
    auto tab = [&](const std::string &where, const char *caption) {
        BUTTON *b = kit::find(caption);
        EXPECT_NE(b, nullptr) << caption;
        if (!b) return;
        click(b);
        look(where);
    };

    // The title, the set-up's tabs and the game modes' page with a description.
    ASSERT_TRUE(run_until([] { return state_current() == &main_state_reenter; }, 60));
    look("title", 60);
    click(kit::find(START_TEXT));
    ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
    look("set-up: Leader");
    tab("set-up: Buddy", "Buddy");
    tab("set-up: Game Mode", "Game Mode");
    tab("set-up: a mode's description", "Hard Road\361");
    tab("set-up: Game Mode", "OK");
    tab("set-up: Leader", "Leader");
    const size_t stack = kit::state_stack().size();
    // The character maker, both its modes, its perk page and its save and load pages.
    main_state_push(&customize_state);
    look("maker: head");
    tab("maker: body", "BODY");
    main_state_push(&perkntrait_state);
    look("maker: perks and traits");
    main_state_pop();
    look("maker: body");
    main_state_push(&charsave_state);
    look("maker: save");
    main_state_pop();
    main_state_push(&charload_state);
    look("maker: load");
    while (kit::state_stack().size() > stack) main_state_pop();
    look("set-up: Leader");

    // The road: each kind of road line, then the tabs and the settings.
    click(kit::find("Start"));
    ASSERT_TRUE(run_until([] { return state_current() == &driving_state_resume && team_count() > 0; }, 60));
    look("road", 60);
    CHARACTER *lead = chara_get(game.leader_charid);
    ASSERT_NE(lead, nullptr);
    auto show_lines = [&](const std::string &where, const std::function<void()> &queue) {
        session.main_event_countdown = 1 << 30;  // no road event while the lines show
        queue();
        plots::census_at(where);
        ASSERT_TRUE(run_until([] { return team_blurbs_queued() == 0; }, 60 * 60))
            << where;
        look(where, 90);
    };
    show_lines("road: said", [&] {
        team_blurb_say(lead, "Hello.");
        team_blurb_emit(lead, "waves.");
    });
    show_lines("road: a stat known", [&] {
        lead->known[STAT_MORALE] = 1;
        team_blurb_stat_change(lead, STAT_MORALE, 1);
        team_blurb_stat_change(lead, STAT_MORALE, -1);
        team_blurb_stat_revealed(lead, STAT_WITS);
    });
    show_lines("road: a stat unknown", [&] {
        lead->known[STAT_CHARM] = 0;
        team_blurb_stat_change(lead, STAT_CHARM, 1);
        team_blurb_stat_change(lead, STAT_CHARM, -1);
    });
    for (int kind = 0; kind < 8; kind += 2)
        show_lines("road: loot " + std::to_string(kind) + " and " + std::to_string(kind + 1), [&] {
            game.trunk_loot[kind] = game.trunk_loot[kind + 1] = 5;
            team_blurb_loot_change(kind, 1);
            team_blurb_loot_change(kind + 1, -1);
        });
    // The tabs, with the buddy resting (the Role tab's rest) for its role mark.
    CHARACTER *buddy = kit::other_member(game.leader_charid);
    ASSERT_NE(buddy, nullptr);
    const int32_t buddy_party = buddy->party;
    buddy->party = 0;
    press(SDLK_ESCAPE);
    ASSERT_TRUE(run_until([] { return state_current() == &popup_state; }, 30));
    for (const char *t : {"Vehicle", "Status", "Equip"}) tab(std::string("road tabs: ") + t, t);
    buddy->party = buddy_party;
    tab("road tabs: Equip", "Equip");
    click(main_tabscreen_exit_btn);
    ASSERT_TRUE(run_until([] { return state_current() == &options_state; }, 30));
    look("settings");
    for (const char *mute : {"\t", "\n"}) {
        click(kit::find(mute));
        look("settings: a mute toggled");
    }
    tab("settings: player 1 input", "P1 Controls");
    auto escape_to = [&](const STATE *s) {
        return run_until([&] {
            press(SDLK_ESCAPE);
            return state_current() == s;
        }, 60);
    };
    ASSERT_TRUE(escape_to(&options_state));
    ASSERT_TRUE(escape_to(&driving_state_resume));
    // A road event's dialog.
    session.main_event_countdown = 1;
    ASSERT_TRUE(run_until([] { return state_current() == &cyoa_state_resume && !cyoa_is_typing(); }, 20 * 60));
    look("road: an event's dialog", 60);

    // A mission: the pre-mission tabs, the map, the party's tabs over it.
    game.gameseed = mrand_seed = 0x1234u;
    ASSERT_EQ(script_do("to-pre-mission"), 0);  // over the dialog, as its Scavenge does
    ASSERT_TRUE(run_until([] { return state_current() == &premission_state; }, 60));
    look("pre-mission");
    for (const char *t : {"Role", "Status", "Equip"}) tab(std::string("pre-mission: ") + t, t);
    ASSERT_TRUE(run_until([&] {
        press(SDLK_SPACE);
        return state_current() == &game_running_mission_state;
    }, 120));
    see(false);
    ASSERT_TRUE(run_until([] { return session.fade_count == 0; }, 120));
    see(true);
    look("mission", 120);
    press(SDLK_ESCAPE);
    if (run_until([] { return state_current() == &popup_state; }, 30)) {
        look("mission tabs");
        for (const char *t : {"Team", "Swap Meet", "Status"})
            if (kit::find(t)) tab(std::string("mission tabs: ") + t, t);
        press(SDLK_ESCAPE);
    }

    // Both editors on files of their own: the room editor with every value painted.
    const std::string sub = "glyph_census_" + std::to_string(::getpid());
    const fs::path dir = fs::path(file_data_path("data")) / sub;
    fs::create_directories(dir);
    fs::copy_file(fs::path(file_data_path("data")) / "roomdefs.txt", dir / "rooms.txt");
    std::snprintf(session.room_file, sizeof session.room_file, "%s/rooms.txt", sub.c_str());
    const std::string building_state = "data/" + sub + "/btestate.data";
    edit_building_set_state_file(building_state.c_str());
    main_state_switch(&edit_map_state);
    pass();
    for (int v = 0; v < 16; ++v) grid[v / 8][v % 8] = static_cast<uint8_t>(v);
    look("room editor");
    main_state_switch(&edit_more_state);
    look("room editor: more");
    main_state_switch(&edit_building_state);
    look("building editor");
    press(SDLK_TAB);
    look("building editor: the other panel");
    main_state_switch(&main_state_reenter);
    look("title");
    plots::census_stop();
    fs::remove_all(dir);

    std::string drawn, faults;
    for (const auto &[code, where] : plots::census()) {
        drawn += std::to_string(code) + " (" + where + ")\n";
        if (unassigned.count(code)) faults += std::to_string(code) + " unassigned, drawn on " + where + "\n";
    }
    std::printf("font cells drawn:\n%s", drawn.c_str());
    EXPECT_TRUE(faults.empty()) << faults;

    // The room editor's values read as the layout characters they stand for,
    // and the empty cell as none of them.
    const std::string font = std::string(KV2T_SOURCE_DIR) + "/tools/sheetgen/font6x8.txt";
    const std::string layout_chars = "1234567ABCDEFGH";
    for (int v = 1; v < 16; ++v) {
        EXPECT_EQ(plots::font_cell_rows(font, 160 + v), plots::font_cell_rows(font, layout_chars[v - 1])) << v;
        EXPECT_NE(plots::font_cell_rows(font, 160), plots::font_cell_rows(font, 160 + v)) << v;
    }
}

}  // namespace
