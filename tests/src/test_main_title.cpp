// The title and quit screens: the layout in both quit-button modes, the first
// entry's steps and texts, the quit countdown; and the whole program started
// in this process, its loop run under Xvfb, read back and driven by SDL events.
#include <gtest/gtest.h>
#include <GL/gl.h>
#include <sys/stat.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../framework/gl_pin.h"
#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "sound_kit.h"
#include "src/zombies.h"
#include "src/app.h"
#include "src/console.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/cyoa.h"
#include "src/edit_building.h"
#include "src/edit_room.h"
#include "src/roomdef.h"
#include "src/main_text.h"
#include "src/error_state.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "io_sweep_kit.h"
#include "report_kit.h"
#include "src/main_title.h"
#include "src/newsbox.h"
#include "src/options.h"
#include "src/pause.h"
#include "src/map.h"
#include "src/regiondef.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "console_capture.h"
#include "other_copy_kit.h"
#include "screen_kit.h"

namespace fs = std::filesystem;

namespace {

const char START_TEXT[] = "\365\373\347\360\374  START  \365\373\347\374";

BUTTON *find_button(const char *text) {
    for (int i = 0; i < button_count(); ++i) {
        BUTTON *b = button_get(i);
        if (b->text && std::strcmp(b->text, text) == 0) return b;
    }
    return nullptr;
}

// --- the screen's parts, without a window

// The title's floating store line: the live particle of layer 10.
const PARTICLE *floating_line() {
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (p->update && p->layer == 10) return p;
    }
    return nullptr;
}

class TitleScreen : public testing::Test {
protected:
    SPRITE logo{};
    SPRITE *saved_title = nullptr;
    void SetUp() override {
        saved_title = title;
        kit::reset_shell();
        kit::use_layout();
        console_reset();
        error_init_log();
        regiondef_init();
        main_title_reset();
        logo.h = 20;
        title = &logo;
        steam_connected = 0;
    }
    void TearDown() override {
        title = saved_title;
        steam_connected = 0;
        session.quit_button_mode = 0;
        session.news_enable = 0;
        game_things_init();
        game_reset();
        map_reset();
        particles_init();
        main_title_reset();
        kit::reset_shell();
    }
    // The centre y of row r of the 3 by 8 grid in the shell's box.
    static float row_y(float r) {
        main_buttons_box();
        const float top = button_box_top() * zov_h(), ch = zov_h() * (button_box_bottom() - button_box_top()) / 8;
        return top + ch / 2 + ch * r;
    }
};

TEST_F(TitleScreen, TheLayoutInBothQuitButtonModes) {
    for (int mode : {0, 1}) {
        session.quit_button_mode = mode;
        main_state_push(&quit_state);  // every layout empties the stack
        cursors_reset(0, 0);
        layout_for_news();
        EXPECT_EQ(main_state_index(), 0);
        const float r = mode ? 6 : 5;
        BUTTON *start = find_button(START_TEXT), *info = find_button("INFO");
        BUTTON *quit = find_button("QUIT"), *set = find_button("SETTINGS");
        ASSERT_TRUE(start && info && quit && set) << mode;
        EXPECT_FLOAT_EQ(start->y, row_y(r)) << mode;
        EXPECT_FLOAT_EQ(info->y, row_y(r + 1)) << mode;
        EXPECT_EQ(start->backing, filmgrain_id);
        EXPECT_EQ(start->data, reinterpret_cast<void *>(do_select_event));
        for (int c = 0; c < CURSOR_COUNT; ++c) EXPECT_EQ(cursor_current_button(c), start) << c;  // the cursors start on it
        EXPECT_EQ(info->data, reinterpret_cast<void *>(do_info_event));
        EXPECT_EQ(quit->target, &quit_state);
        EXPECT_EQ(set->target, &options_state);
        EXPECT_EQ(set->icon, icons16_id);
        EXPECT_EQ(set->backing, 0);
        if (mode) {
            // QUIT becomes an icon next to SETTINGS.
            EXPECT_EQ(quit->callback, main_btn_icon);
            EXPECT_EQ(quit->icon, particles32_base_id + 24);
            EXPECT_EQ(quit->backing, 0);
            EXPECT_LT(quit->x, set->x);
        } else {
            EXPECT_FLOAT_EQ(quit->y, row_y(r + 2));
            EXPECT_EQ(quit->backing, filmgrain_id);
            EXPECT_EQ(quit->icon, 0);
        }
        // The logo and the credit line: not clickable, placed by the logo's height.
        BUTTON *logo_button = button_get(0), *credit = find_button("Quelbrisk & Zavrinoth Games");
        ASSERT_NE(credit, nullptr);
        EXPECT_EQ(logo_button->icon, sprite_get_id(title));
        EXPECT_EQ(logo_button->no_click, 1);
        EXPECT_FLOAT_EQ(logo_button->y, 20 * global_scale);
        EXPECT_FLOAT_EQ(credit->y, (20 * 1.5f + 10) * global_scale);
        EXPECT_FLOAT_EQ(credit->fg.a, 0.25f);
    }
}

TEST_F(TitleScreen, TheInfoTextAndTheNewsBox) {
    session.menu_info_text[0] = 0;
    layout_for_news();
    EXPECT_STREQ(session.menu_info_text, "INFO");
    const float logo_x = button_get(0)->x;
    std::strcpy(session.menu_info_text, "ABOUT");
    session.news_enable = 1;
    newsbox_reset();
    layout_for_news();
    EXPECT_NE(find_button("ABOUT"), nullptr);
    EXPECT_EQ(find_button("INFO"), nullptr);
    EXPECT_LT(button_get(0)->x, logo_x);  // the logo stands left of the news box
    main_buttons_box();
    const float *box = button_box();  // the logo's column: the left two thirds
    EXPECT_NEAR(button_get(0)->x, (box[0] + box[2] * 2 / 3) / 2 * zov_w(), 0.5f);
    EXPECT_NE(newsbox_title_button(), nullptr);  // the news box is laid out
    session.newsbox_disable = 1;
    layout_for_news();
    EXPECT_FLOAT_EQ(button_get(0)->x, logo_x);
    session.newsbox_disable = 0;
}

TEST_F(TitleScreen, TheFirstEntrySetsUpTheWorldPostsItsEventsAndFloatsTheStoreLine) {
    game.mode = GAME_MODE_ROAD;
    state_switch(&main_state);
    EXPECT_EQ(state_current(), &main_state_reenter);
    EXPECT_EQ(game.mode, GAME_MODE_TITLE);
    ASSERT_EQ(session.main_event_count, 2);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_DO_LOAD_CUSTCHARS);
    EXPECT_EQ(session.main_events[1].event, MAIN_EVENT_DO_TITLE);
    const PARTICLE *line = floating_line();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(game_textpad_at(line->hook_ref), "\363\367Steam not running");
    EXPECT_FLOAT_EQ(line->pos_x, scaled_w / 2.0f);
    EXPECT_FLOAT_EQ(line->pos_y, 11);
    EXPECT_EQ(line->ticks, 90);
    EXPECT_EQ(line->wait, 30);
    EXPECT_EQ(line->vel_y, 0);  // it stands still under the top edge
    EXPECT_EQ(console_captured().find("STEAM NAME"), std::string::npos);
    EXPECT_NE(find_button(START_TEXT), nullptr);

    // With the store's client: the name line on the console, the text pad when it echoes, and the name floated.
    steam_connected = 1;
    session.textpad_echo = 1;
    main_textpad_reset();
    state_switch(&main_state);
    session.textpad_echo = 0;
    EXPECT_NE(std::string(main_textpad()).find(">>>> STEAM NAME: \n"), std::string::npos);
    line = floating_line();
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(game_textpad_at(line->hook_ref), "\224  \224");  // the bridge knows no name
    EXPECT_NE(console_captured().find(">>>> STEAM NAME: \n"), std::string::npos);
}

TEST_F(TitleScreen, QuitEndsTheProgram90TicksLaterWithOrWithoutHeads) {
    const int32_t saved_count = zombie_head_count, saved_base = zombie_heads_base_id;
    for (int heads : {4, 0}) {
        zombie_head_count = heads;
        zombie_heads_base_id = 300;
        particles_init();
        kit::reset_shell();
        zov_init();
        state_switch(&quit_state);
        EXPECT_EQ(button_count(), 0);
        EXPECT_EQ(main_title_counter(), 90);
        EXPECT_EQ(particles_active(), heads ? 1 : 0) << heads;
        if (heads) {
            const PARTICLE *p = particle_get(particles_order_at(0) >= 0 ? particles_order_at(0) : 0);
            for (int i = 0; i < PARTICLE_MAX; ++i)
                if (particle_get(i)->update) p = particle_get(i);
            EXPECT_EQ(p->layer, 253);
            EXPECT_EQ((p->spriteid - 300) % 3, 0);
            EXPECT_LT(p->spriteid, 300 + 3 * heads);
            EXPECT_EQ(p->wait, 45);
        }
        kit::tick(89);
        EXPECT_FALSE(zov_is_quit()) << heads;
        kit::tick(1);
        EXPECT_TRUE(zov_is_quit()) << heads;
        zov_exit();  // the quit flag goes with the engine
    }
    // A single head sheet still shows its head.
    zombie_head_count = 1;
    particles_init();
    kit::reset_shell();
    state_switch(&quit_state);
    EXPECT_EQ(particles_active(), 1);
    particles_init();
    zombie_head_count = saved_count;
    zombie_heads_base_id = saved_base;
}

TEST_F(TitleScreen, TheHeadGroansOnceAtItsFirstUpdateAndTremblesAtFullSize) {
    const int32_t saved_count = zombie_head_count;
    zombie_head_count = 2;
    zombies_quiet(1);  // the quit screen must lift it to be heard
    state_switch(&quit_state);
    sound_log_start();
    PARTICLE *head = nullptr;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_get(i)->update) head = particle_get(i);
    ASSERT_NE(head, nullptr);
    int moved_at = -1, groaned_at = -1;
    float below_full = 0;  // the largest size short of full
    for (int i = 0; i < 70; ++i) {
        particles_update();
        if (moved_at < 0 && head->ticks < 90) moved_at = i;
        if (groaned_at < 0 && sounds_of(zombie_effect) > 0) groaned_at = i;
        ASSERT_LE(head->scale, 8) << i;  // it grows to full size and no further
        if (head->scale < 8) below_full = std::max(below_full, head->scale);
    }
    EXPECT_GT(below_full, 8 / 1.2f);  // it grows in its own steps right up to full size
    EXPECT_EQ(sounds_of(zombie_effect), 1);  // after the 45-tick wait, once
    EXPECT_EQ(groaned_at, moved_at);         // on the first update after it
    sound_log_stop();
    EXPECT_FLOAT_EQ(head->scale, 8);
    EXPECT_GE(head->scalex, 0.95f);
    EXPECT_LE(head->scalex, 1.1f);
    zombie_head_count = saved_count;
}

TEST_F(TitleScreen, ReentryForgetsWhereTheSettingsWouldReturnTo) {
    STATE elsewhere = {};
    main_options_set_return_override(&elsewhere);
    state_switch(&main_state_reenter);
    EXPECT_EQ(main_options_take_return_override(), nullptr);
}

// --- the whole program in this process

uint64_t fake_ms = 0;
uint64_t fake_clock() { return fake_ms; }
void keep_frame() { glFinish(); }  // no swap: the frame stays to be read back

class TitleLoop : public testing::Test {
protected:
    std::string appdata, old_appdata;
    int64_t ticks_run = 0;
    void SetUp() override {
        if (const char *a = std::getenv("APPDATA")) old_appdata = a;
        char tmpl[] = "/tmp/kv2t_title_XXXXXX";
        appdata = mkdtemp(tmpl) ? tmpl : "";
        ASSERT_FALSE(appdata.empty());
        setenv("APPDATA", appdata.c_str(), 1);
        wrapper_file_reset_paths();
        main_reset();
        report_kit_reset();
        console_reset();
        error_state_reset();
        state_init();
        layout_reset();
        zov_init();
        zov_set_app_name("KV2T");
        ASSERT_EQ(zov_graphics(480, 320, 0, 0), 1);
        pin_gl_driver();
        zov_hooks.draw_flip = keep_frame;
        ASSERT_TRUE(kit::open_window());  // only the kit's own pointer events pass
        kit::close_sheets();              // the start-up loads the sheets into an empty table
        // A settings file that keeps the window at the kit's 480 by 320 (with none it takes the desktop's).
        settings_set_folder(file_save_path(nullptr));
        settings_defaults();
        ASSERT_EQ(settings_write_file(settings_file_path(), kit::WIN_W, kit::WIN_H), 1);
        before_start();
        testing::internal::CaptureStdout();
        app_state_init();
        testing::internal::GetCapturedStdout();
        fake_ms = 1000000;
        wrapper_set_ms_clock(fake_clock);
        zov_set_logic_rate(60);
        ticks_run = static_cast<int64_t>(fake_ms) * 60 / 1000;
        // Until the window system has told of the size and the title has laid out for it.
        for (int i = 0; i < 100 && (is_screen_size_changed() || zov_w() != kit::WIN_W || zov_h() != kit::WIN_H); ++i) pass();
        ASSERT_FALSE(is_screen_size_changed());
    }
    virtual void before_start() {}
    void TearDown() override {
        file_fault_off();
        wrapper_set_ms_clock(nullptr);
        zov_exit();
        file_whole_unclaim();
        // The start-up's name lists: the next test's start-up loads them again.
        std::free(mnames);
        std::free(fnames);
        mnames = fnames = nullptr;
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
    int pass() {
        ++ticks_run;
        fake_ms = static_cast<uint64_t>((ticks_run * 1000 + 59) / 60);
        return zov_run(1);
    }
    // The open dialog's text, typed out in full, as drawn.
    std::string dialog_drawn() {
        for (int i = 0; i < 20; ++i) pass();
        cyoa_info.typed = cyoa_info.length;
        pass();
        return kit::drawn_text();
    }
    static void key(SDL_Keycode sym, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        SDL_PushEvent(&e);
    }
    void press(SDL_Keycode sym) {
        key(sym, true);
        pass();
        key(sym, false);
        pass();
    }
};

// The frame as RGBA rows, bottom row first.
std::vector<uint8_t> frame() {
    std::vector<uint8_t> px(kit::WIN_W * kit::WIN_H * 4);
    glReadPixels(0, 0, kit::WIN_W, kit::WIN_H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// The share of pixels in a window box (y down) where the two frames differ strongly.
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

TEST_F(TitleLoop, OpensOnTheTitleWithItsWorldButtonsAndPointer) {
    ASSERT_EQ(state_current(), &main_state_reenter);
    kit::mouse_move(440, 170);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(pass(), 1);  // the fade-in is over
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/title.png");
    else kit::save_png((fs::temp_directory_path() / "kv2t_title.png").string());
    // Two frames of one tick, with and without the buttons: the world stands still between them.
    // Particles are drawn once a tick, so none may live for the second frame to miss.
    settings[SET_GRAIN] = 0;
    particles_init();
    zov_force_render();
    const std::vector<uint8_t> with = frame();
    EXPECT_TRUE(kit::any_lit(300, 100, 470, 200));  // the world shows behind the buttons

    main_buttons_enable_draw(0);
    zov_force_render();
    const std::vector<uint8_t> without = frame();

    main_buttons_enable_draw(1);
    for (const char *text : {START_TEXT, "INFO", "QUIT"}) {
        const BUTTON *b = find_button(text);
        ASSERT_NE(b, nullptr) << text;
        const int hw = static_cast<int>(b->hit_hw * 0.8f), hh = static_cast<int>(b->hit_hh * 0.8f);
        const int x = static_cast<int>(b->x), y = static_cast<int>(b->y);
        // Its frame and caption over the world (the backing darkens a world that is dark there).
        EXPECT_GT(changed(with, without, x - hw, y - hh, x + hw, y + hh), 0.05) << text;
    }
    EXPECT_GT(changed(with, without, 445, 175, 470, 200), 0.1);   // the pointer, just right of and below the mouse
    EXPECT_LT(changed(with, without, 300, 175, 420, 230), 0.01);  // nothing where no button is

    // The pointer follows the mouse.
    kit::mouse_move(440, 250);
    pass();
    particles_init();
    zov_force_render();
    const std::vector<uint8_t> moved = frame();
    main_buttons_enable_draw(0);
    zov_force_render();
    const std::vector<uint8_t> moved_without = frame();
    main_buttons_enable_draw(1);
    EXPECT_GT(changed(moved, moved_without, 445, 255, 470, 280), 0.1);
    EXPECT_LT(changed(moved, moved_without, 445, 175, 470, 200), 0.01);
}

// The world's floor and crowd go in solid runs; the frame stays the one blending draws: as it
// fades in, as the crowd walks in and stands about, and as the quit's head grows over a fade.
TEST_F(TitleLoop, SolidRunsDrawTheFramePixelForPixel) {
    ASSERT_EQ(atlas_alpha_is_binary(atlas_get(0)), 1);  // else the runs never happen
    kit::mouse_move(440, 170);
    int passes = 0;
    for (int at : {1, 30, 90, 160}) {
        for (; passes < at; ++passes) pass();
        EXPECT_EQ(kit::solid_runs_changed_pixels(), 0) << at;
    }
    const BUTTON *quit = find_button("QUIT");
    ASSERT_NE(quit, nullptr);
    kit::mouse_down(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    kit::mouse_up(static_cast<int>(quit->x), static_cast<int>(quit->y));
    for (int i = 0; i < 40; ++i) pass();
    ASSERT_EQ(state_current(), &quit_state);
    EXPECT_EQ(kit::solid_runs_changed_pixels(), 0);
}

// Every frame of the title's first 200 passes, read back and hashed into one figure: the
// fade-in, the crowd walking in and standing about under the grain, and the pointer over it.
// The figure is the one the drawing code made before its work-saving steps; any pixel those
// steps moved shows here.
TEST_F(TitleLoop, TwoHundredFramesKeepTheirPixels) {
    // The start-up seeds from the clock: the title's world is built again from a fixed seed.
    mrand_seed = 0x7a11e5u;
    main_state_switch(&main_state);
    kit::mouse_move(440, 170);
    std::vector<uint8_t> px(static_cast<size_t>(kit::WIN_W) * kit::WIN_H * 4);
    uint64_t h = 14695981039346656037ull;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(pass(), 1);
        glReadPixels(0, 0, kit::WIN_W, kit::WIN_H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
    }
    EXPECT_EQ(h, 0x9b836d2587375facull);
}

// A fade at its full covers the whole screen to its edges, whether it darkens or wipes
// (in white here, so that the title's dark edges cannot pass for it).
TEST_F(TitleLoop, AFullFadeCoversTheScreenToItsEdges) {
    kit::mouse_move(kit::WIN_W / 2, kit::WIN_H / 2);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(pass(), 1);  // the fade-in is over
    settings[SET_GRAIN] = 0;
    // The pixels of the outer columns and rows that are not white.
    auto uncovered = [](const std::vector<uint8_t> &f) {
        int n = 0;
        for (int y = 0; y < kit::WIN_H; ++y)
            for (int x = 0; x < kit::WIN_W; ++x) {
                if (x >= 8 && x < kit::WIN_W - 8 && y >= 8 && y < kit::WIN_H - 8) continue;
                const uint8_t *p = &f[(static_cast<size_t>(y) * kit::WIN_W + x) * 4];
                n += std::min({p[0], p[1], p[2]}) < 240;
            }
        return n;
    };
    kit::render();
    ASSERT_GT(uncovered(kit::frame()), 0);
    for (void (*start)(int) : {game_fade, game_wipe}) {
        start(20);
        game_fade_clr(1, 1, 1);
        for (int i = 0; i < 40 && game_fade_coverage() < 1; ++i) ASSERT_EQ(pass(), 1);
        ASSERT_EQ(game_fade_coverage(), 1.0f);
        kit::render();
        EXPECT_EQ(uncovered(kit::frame()), 0) << (start == game_wipe ? "wiped" : "faded");
        game_fade(-1);
        for (int i = 0; i < 3; ++i) pass();
    }
}

// The quit screen's head, by its pixels: a particle is drawn once a tick, so the
// tick's second frame is the same frame without it. It grows at the middle of the
// screen over the fade.
TEST_F(TitleLoop, TheQuitScreensHeadGrowsOverTheFade) {
    for (int i = 0; i < 10; ++i) pass();
    settings[SET_GRAIN] = 0;
    particles_init();  // the store line gone: the head will be the only particle
    const BUTTON *quit = find_button("QUIT");
    ASSERT_NE(quit, nullptr);
    kit::mouse_down(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    kit::mouse_up(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    ASSERT_EQ(state_current(), &quit_state);
    kit::mouse_move(0, 0);
    std::vector<kit::Box> heads;
    for (int at : {50, 56, 75}) {
        while (main_title_counter() > 90 - at) ASSERT_EQ(pass(), 1);
        const kit::TextFrames f = kit::text_frames();
        heads.push_back(kit::changed_box(f.with, f.without, {0, 0, kit::WIN_W - 1, kit::WIN_H - 1}, 20));
        if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/quit-" + std::to_string(at) + ".png");
    }
    for (size_t i = 0; i < heads.size(); ++i) {
        const kit::Box &b = heads[i];
        ASSERT_FALSE(b.empty()) << i;
        // About the middle: the heads differ and tremble, and not all their rows are drawn.
        EXPECT_TRUE(b.x0 < kit::WIN_W / 2 - 8 && b.x1 > kit::WIN_W / 2 + 8) << kit::str(b);
        EXPECT_TRUE(b.y0 < kit::WIN_H / 2 - 8 && b.y1 > kit::WIN_H / 2 + 8) << kit::str(b);
        if (i) {
            EXPECT_GT(b.w(), heads[i - 1].w()) << kit::str(b) << " after " << kit::str(heads[i - 1]);
        }
    }
}

// The pause screen over the title, as KV2T_TEST_SHOW=pause shows it: the title
// beneath at half its brightness, and whole again once the pause is gone.
TEST_F(TitleLoop, ThePauseShowsTheTitleDimmed) {
    kit::mouse_move(0, 0);
    for (int i = 0; i < 60; ++i) pass();  // the fade-in is over
    settings[SET_GRAIN] = 0;
    const kit::Box world = {300, 180, 470, 310};  // the world alone: no button, text or pointer there
    kit::render();
    const double title = kit::brightness(kit::frame(), world);
    ASSERT_GT(title, 0);
    main_state_push(&pause_state);
    pass();
    kit::render();
    const double paused = kit::brightness(kit::frame(), world);
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/pause.png");
    EXPECT_NEAR(paused / title, 0.5, 0.1) << paused << " of " << title;
    main_state_pop();
    pass();
    kit::render();
    EXPECT_NEAR(kit::brightness(kit::frame(), world) / title, 1.0, 0.1);
    game_set_resume_pause(0);
}

TEST_F(TitleLoop, AClickOnQuitEndsTheLoop90TicksLater) {
    for (int i = 0; i < 10; ++i) pass();
    const BUTTON *quit = find_button("QUIT");
    ASSERT_NE(quit, nullptr);
    kit::mouse_down(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    kit::mouse_up(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    ASSERT_EQ(state_current(), &quit_state);
    for (int i = 1; i < 90; ++i) ASSERT_EQ(pass(), 1) << i;
    EXPECT_FALSE(zov_is_quit());
    EXPECT_EQ(pass(), 1);
    EXPECT_TRUE(zov_is_quit());
    EXPECT_EQ(pass(), 0);  // the loop has ended
}

TEST_F(TitleLoop, SettingsOpensAPageWhoseBackArrowReturnsToTheTitle) {
    for (int i = 0; i < 10; ++i) pass();
    auto click = [&](const BUTTON *b) {
        ASSERT_NE(b, nullptr);
        const int x = static_cast<int>(b->x), y = static_cast<int>(b->y);
        kit::mouse_down(x, y);
        pass();
        kit::mouse_up(x, y);
        pass();
    };
    click(find_button("SETTINGS"));
    ASSERT_EQ(state_current(), &options_state);
    for (int i = 0; i < 3; ++i) pass();
    click(main_default_back_button());
    EXPECT_EQ(state_current(), &main_state_reenter);
    EXPECT_NE(find_button(START_TEXT), nullptr);  // laid out again
}

TEST_F(TitleLoop, KeysMoveTheCursorAndClick) {
    struct Row { std::vector<SDL_Keycode> keys; int32_t event; };
    const Row rows[] = {
        {{SDLK_SPACE}, MAIN_EVENT_DO_SELECT},         // the start command clicks START
        {{SDLK_DOWN, SDLK_x}, MAIN_EVENT_DO_INFO},    // down to the next button, X clicks it
    };
    kit::record_events();
    for (const Row &r : rows) {
        layout_for_news();
        for (int i = 0; i < 5; ++i) pass();
        kit::stop_events();
        kit::record_events();
        for (SDL_Keycode k : r.keys) press(k);
        for (int i = 0; i < 3; ++i) pass();
        const std::vector<int32_t> &seen = kit::events();
        EXPECT_NE(std::find(seen.begin(), seen.end(), r.event), seen.end()) << r.event;
        EXPECT_EQ(state_current(), &main_state_reenter);
    }
    kit::stop_events();
}

// ---------------------------------------------------------------- saves the player must hear of

std::string title_file_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
std::string title_squeezed(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The quit's settings save runs while the window is still open: on a full
// disk (the log file too) the dialog says so, the file keeps its old bytes, and
// the dialog's Quit ends the run with the disk still full.
TEST_F(TitleLoop, ASettingsSaveThatFailsAtQuitIsSaidBeforeTheWindowCloses) {
    for (int i = 0; i < 60; ++i) ASSERT_EQ(pass(), 1);
    const std::string file = settings_file_path(), old = title_file_bytes(file);
    ASSERT_FALSE(old.empty());
    settings[SET_MUSIC_VOLUME] = 40;  // a change the save would store
    ASSERT_EQ(zov_hooks.quit_asked, &app_quit_asked);
    file_fault_plan(1, ENOSPC, FILE_OPS_ALL, FILE_FAULT_PERSIST);  // the disk stays full to the end
    const int kept = zov_hooks.quit_asked();
    EXPECT_EQ(kept, 1);  // the window stays for the dialog
    EXPECT_EQ(title_file_bytes(file), old);
    ASSERT_TRUE(cyoa_is_active());
    const std::string drawn = dialog_drawn();
    EXPECT_NE(drawn.find("SETTINGSNOTSAVED"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(title_squeezed("Settings were not saved (No space left on device): " + file +
                                        " keeps what it held before.")),
              std::string::npos)
        << drawn;
    EXPECT_FALSE(zov_is_quit());
    const BUTTON *quit = find_button("Quit");
    ASSERT_NE(quit, nullptr);
    kit::mouse_down(static_cast<int>(quit->x), static_cast<int>(quit->y));
    pass();
    kit::mouse_up(static_cast<int>(quit->x), static_cast<int>(quit->y));
    for (int i = 0; i < 120 && !zov_is_quit(); ++i) pass();
    EXPECT_TRUE(zov_is_quit());
    EXPECT_EQ(zov_hooks.quit_asked(), 0);  // this quit ends the run
    file_fault_off();
    EXPECT_EQ(title_file_bytes(file), old);
}

// A second copy on the per-user folder: the first copy (a child process)
// holds it and has saved its characters, its settings and the editors' files.
// This copy starts with its saves off and says so; no whole-file save of it,
// on any path, touches what the first one saved, not even after the first ends.
class TitleLoopSecondCopy : public TitleLoop {
protected:
    void before_start() override {
        folder = file_save_path(nullptr);
        sub = "two_copies_" + std::to_string(::getpid());
        fs::create_directories(fs::path("data") / sub);
        std::string settings_bytes = title_file_bytes(settings_file_path());
        ASSERT_FALSE(settings_bytes.empty());
        settings_bytes[SET_MUSIC_VOLUME * 4] = 33;  // the first copy's own volume
        saves = {{folder + "custchars.txt", "the first copy's characters, Bram among them\n"},
                 {settings_file_path(), settings_bytes},
                 {(fs::path("data") / sub / "rooms.txt").string(), "the first copy's rooms\n"},
                 {(fs::path("data") / sub / "btestate.data").string(), "the first copy's buildings"}};
        ASSERT_TRUE(first.start(folder, saves));
        // A save of the first copy in flight: its temporary, older than this process.
        stray = folder + "custchars.txt.tmp-Ab12Cd";
        std::ofstream(stray) << "half a save";
        const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, stray.c_str(), hour_ago, 0), 0);
    }
    void TearDown() override {
        first.end();
        fs::remove_all(fs::path("data") / sub);
        edit_building_set_state_file(nullptr);
        custom_chars_reset();
        TitleLoop::TearDown();
    }
    // Every file holds what the first copy saved.
    void expect_first_copys_files(const char *when) {
        for (const auto &f : saves) EXPECT_EQ(title_file_bytes(f.path), f.bytes) << f.path << ", " << when;
    }
    bool script_ok(const char *text) {
        script_clear_err_state();
        return script_do(text) == 0 && script_get_err_state() == 0;
    }
    void ctrl_s() {
        key(SDLK_LCTRL, true);
        press(SDLK_s);
        key(SDLK_LCTRL, false);
        pass();
    }
    bool shows(const char *text) {
        const std::string drawn = kit::drawn_text();
        const bool found = drawn.find(title_squeezed(text)) != std::string::npos;
        if (!found) ADD_FAILURE() << text << " not in " << drawn;
        return found;
    }
    // An editor opened as "--edit" opens it, over the start-up's notice: it says
    // saves are off itself, and a quit with its leave's save refused says that
    // on the editor and waits for the next quit.
    void expect_an_editor_says_saves_are_off(STATE *editor) {
        main_state_switch(editor);
        for (int i = 0; i < 3; ++i) pass();
        EXPECT_TRUE(shows("SAVES ARE OFF: ANOTHER COPY IS RUNNING"));
        for (int i = 0; i < 90; ++i) pass();  // a floating message has gone by now
        if (editor == &edit_map_state) ::editor.file_dirty = 1;  // an edit its leave would save
        ASSERT_EQ(zov_hooks.quit_asked, &app_quit_asked);
        EXPECT_EQ(zov_hooks.quit_asked(), 1);
        pass();
        EXPECT_TRUE(shows("NOT SAVED: ANOTHER COPY IS RUNNING"));
        EXPECT_EQ(zov_hooks.quit_asked(), 0);  // said: this one goes
        expect_first_copys_files("after the editor's quit");
    }
    std::string folder, sub, stray;
    std::vector<kit::OtherCopy::SAVE> saves;
    kit::OtherCopy first;
};

TEST_F(TitleLoopSecondCopy, StartsWithItsSavesOffSaysSoAndSavesOverNothing) {
    EXPECT_EQ(file_whole_saves_off(), 1);
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 33);  // it read the first copy's settings
    EXPECT_TRUE(fs::exists(stray));             // and left the first copy's temporaries alone
    // Said on screen at start.
    ASSERT_TRUE(cyoa_is_active());
    const std::string drawn = dialog_drawn();
    EXPECT_NE(drawn.find("SAVESAREOFF"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(title_squeezed("Another copy of the game is running with the per-user folder " + folder +
                                        ". This copy saves nothing")),
              std::string::npos)
        << drawn;

    for (int round = 0; round < 2; ++round) {
        const char *when = round == 0 ? "while the first copy runs" : "after it ended";
        // The scripts' whole-file writers abort with the reason.
        for (const char *w : {"\"mine\" \"custchars.txt\" $swrite",
                              "strbuf-clear \"mine\" $strbuf-cat \"custchars.txt\" $strbuf-write",
                              "\"custchars.txt\" $snew"})
            EXPECT_FALSE(script_ok(w)) << w;
        EXPECT_NE(std::string(script_last_abort()).find("another copy of the game has this per-user folder: saves are off"),
                  std::string::npos);
        // The slots' save, raised as the save screen raises it: said in a pop-up and under the slots.
        session.custom_chars[CUSTOM_SLOT_FIRST + 4].id = CUSTOM_SLOT_FIRST + 4;
        std::strcpy(session.custom_chars[CUSTOM_SLOT_FIRST + 4].name, "MINE");
        main_trigger_event(MAIN_EVENT_DO_SAVE_CUSTCHARS);
        main_deliver_events();
        EXPECT_EQ(charmake_slots_unsaved(), 1);
        EXPECT_STREQ(main_popup_last_text(), "CHARACTERS NOT SAVED: OLD FILE KEPT");
        EXPECT_NE(std::string(charmake_slots_note()).find("another copy of the game"), std::string::npos);
        // The settings: the options screen's save and the quit's (no dialog: the start said it).
        settings[SET_MUSIC_VOLUME] = 90;
        app_state_save();
        EXPECT_EQ(save_settings(), 0);
        // The editors' files.
        EXPECT_EQ(roomdef_save_all((sub + "/rooms.txt").c_str()), 0);
        edit_building_set_state_file((sub + "/btestate.data").c_str());
        EXPECT_EQ(edit_building_save(), 0);
        EXPECT_STREQ(edit_building_message(), "NOT SAVED: ANOTHER COPY IS RUNNING");
        expect_first_copys_files(when);
        first.end();  // its pages may be stale: saves stay off for this run
    }
    EXPECT_EQ(zov_hooks.quit_asked(), 0);  // the quit goes at once
    expect_first_copys_files("after the quit");
    EXPECT_EQ(io_sweep::backups_of(settings_file_path()), "");
    // An append waits for the others under the folder's lock and keeps every byte before it.
    EXPECT_TRUE(script_ok("\"more\" \"custchars.txt\" $sappend"));
    EXPECT_EQ(title_file_bytes(folder + "custchars.txt"), saves[0].bytes + "more");
}

// The saves the player insists on keep the old file aside first: in a second
// copy they are refused before that, so no backup is made and no file moved,
// where links can be made and where the file would be moved aside.
TEST_F(TitleLoopSecondCopy, ASaveThePlayerInsistsOnKeepsAndMovesNothing) {
    const std::string rooms = (fs::path("data") / sub / "rooms.txt").string();
    for (const bool links : {true, false}) {
        SCOPED_TRACE(links ? "links made" : "no links");
        // The options screen's leave, over a settings file that could not be read.
        file_fault_plan(1, EIO, 1u << FILE_OP_READ, 0);
        ASSERT_EQ(settings_read_file(settings_file_path()), SETTINGS_FILE_UNREAD);
        file_fault_off();
        main_state_switch(&options_state);
        for (int i = 0; i < 3; ++i) pass();
        if (!links) file_fault_plan(1, EPERM, 1u << FILE_OP_LINK, FILE_FAULT_PERSIST);
        main_state_switch(&main_state_reenter);
        // The room editor's Ctrl+S, Ctrl+S over the first copy's room file, which does not load whole.
        main_strncpy(session.room_file, (sub + "/rooms.txt").c_str(), sizeof session.room_file);
        editor.file_dirty = 0;
        main_state_switch(&edit_map_state);
        pass();
        ASSERT_NE(roomdef_load_shortfall(), nullptr);
        press(SDLK_f);  // past the entry's warning
        ctrl_s();
        ctrl_s();
        file_fault_off();
        EXPECT_STREQ(edit_last_message(), "NOT SAVED: ANOTHER COPY IS RUNNING");
        EXPECT_TRUE(shows("NOT SAVED: ANOTHER COPY IS RUNNING"));
        EXPECT_EQ(io_sweep::backups_of(settings_file_path()), "");
        EXPECT_EQ(io_sweep::backups_of(rooms), "");
        expect_first_copys_files(links ? "links made" : "no links");
        main_state_switch(&main_state_reenter);
    }
}

TEST_F(TitleLoopSecondCopy, TheRoomEditorSaysItsSavesAreOff) {
    main_strncpy(session.room_file, (sub + "/rooms.txt").c_str(), sizeof session.room_file);
    edit_room_first_init();  // its first entry in this run
    editor.file_dirty = 0;
    ASSERT_NO_FATAL_FAILURE(expect_an_editor_says_saves_are_off(&edit_map_state));
}

// A signal (a logout) holds for no refused editor save: the refusal goes to the
// log and stderr, and the run ends at that quit.
TEST_F(TitleLoopSecondCopy, ASignalInTheRoomEditorEndsTheRunAtOnce) {
    main_strncpy(session.room_file, (sub + "/rooms.txt").c_str(), sizeof session.room_file);
    edit_room_first_init();
    editor.file_dirty = 0;
    main_state_switch(&edit_map_state);
    for (int i = 0; i < 3; ++i) pass();
    editor.file_dirty = 1;
    ASSERT_EQ(raise(SIGTERM), 0);
    ASSERT_EQ(wrapper_end_signal(), SIGTERM);
    EXPECT_EQ(zov_hooks.quit_asked(), 0);
    EXPECT_STREQ(edit_last_message(), "NOT SAVED: ANOTHER COPY IS RUNNING");
    expect_first_copys_files("after the signal");
}

TEST_F(TitleLoopSecondCopy, TheBuildingEditorSaysItsSavesAreOff) {
    edit_building_set_state_file((sub + "/btestate.data").c_str());
    ASSERT_NO_FATAL_FAILURE(expect_an_editor_says_saves_are_off(&edit_building_state));
}

// A lock file that is not a regular file cannot be taken: a pipe would block the
// start, a link or a folder would leave the folder unguarded. The copy starts
// with its saves off and says why, naming the file, and leaves the thing there.
struct LockCase {
    const char *what, *why;
    int kind;  // S_IFIFO, S_IFLNK, S_IFDIR
};
void PrintTo(const LockCase &c, std::ostream *os) { *os << c.what; }

class TitleLoopLockNotTaken : public TitleLoop, public testing::WithParamInterface<LockCase> {
protected:
    void before_start() override {
        folder = file_save_path(nullptr);
        lock = folder + FILE_WHOLE_LOCK_NAME;
        switch (GetParam().kind) {
        case S_IFIFO: ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); break;
        case S_IFLNK:
            std::ofstream(folder + "elsewhere.lock") << "";
            ASSERT_EQ(symlink((folder + "elsewhere.lock").c_str(), lock.c_str()), 0);
            break;
        default: ASSERT_TRUE(fs::create_directory(lock));
        }
    }
    std::string folder, lock;
};

TEST_P(TitleLoopLockNotTaken, StartsWithItsSavesOffAndSaysWhy) {
    EXPECT_EQ(file_whole_saves_off(), FILE_WHOLE_OFF_NO_LOCK);
    EXPECT_STREQ(file_whole_lock_why(), GetParam().why);
    ASSERT_TRUE(cyoa_is_active());
    const std::string drawn = dialog_drawn();
    EXPECT_NE(drawn.find("SAVESAREOFF"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(title_squeezed("The lock of the per-user folder, " + lock + ", could not be taken (" +
                                        GetParam().why + ")")),
              std::string::npos)
        << drawn;
    const std::string settings_bytes = title_file_bytes(settings_file_path());
    settings[SET_MUSIC_VOLUME] = 90;
    EXPECT_EQ(save_settings(), 0);
    EXPECT_EQ(title_file_bytes(settings_file_path()), settings_bytes);
    script_clear_err_state();
    EXPECT_NE(script_do("\"mine\" \"custchars.txt\" $swrite") == 0 && script_get_err_state() == 0, true);
    EXPECT_NE(std::string(script_last_abort()).find("the per-user folder's lock could not be taken: saves are off"),
              std::string::npos)
        << script_last_abort();
    EXPECT_FALSE(fs::exists(folder + "custchars.txt"));
    struct stat st;
    ASSERT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, static_cast<mode_t>(GetParam().kind));
}

const LockCase lock_cases[] = {
    {"APipe", "it is not a regular file", S_IFIFO},
    {"ALink", "it is a symbolic link, not a file", S_IFLNK},
    {"AFolder", "it is a folder, not a file", S_IFDIR},
};
INSTANTIATE_TEST_SUITE_P(LockFile, TitleLoopLockNotTaken, testing::ValuesIn(lock_cases),
                         [](const testing::TestParamInfo<LockCase> &i) { return std::string(i.param.what); });

}  // namespace
