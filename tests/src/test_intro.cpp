// The intro sequence and the pause overlay, in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <string>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "sound_kit.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/intro.h"
#include "src/main.h"
#include "src/pause.h"
#include "src/popup.h"
#include "src/sounds.h"
#include "src/team.h"
#include "src/thing.h"

namespace {

class IntroScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        zov_ticks = 7000;
    }
    void TearDown() override {
        game_things_init();
        particles_init();
        kit::close_sheets();
        kit::reset_shell();
    }
};

void press(int code) {
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_PRESS;
    e.code = code;
    input_add_event(&e);
}

TEST_F(IntroScreen, HandsOverToTheTitleAfterItsCountdown) {
    main_state_switch(&intro_state);
    EXPECT_EQ(intro_countdown(), INTRO_TICKS);
    kit::tick(INTRO_TICKS);
    EXPECT_EQ(state_current(), &intro_state);
    EXPECT_EQ(intro_countdown(), 0);
    kit::render();
    kit::tick();
    EXPECT_NE(state_current(), &intro_state);
}

TEST_F(IntroScreen, AnyCommandSkipsAtOnce) {
    main_state_switch(&intro_state);
    kit::tick(10);
    press(K_SPACE);
    kit::tick();
    EXPECT_NE(state_current(), &intro_state);
}

TEST_F(IntroScreen, TheGnomeBurstsAtNinetyIntoBitsThatFall) {
    main_state_switch(&intro_state);
    kit::tick(INTRO_TICKS - INTRO_GNOME_GONE);
    ASSERT_NE(intro_gnome(), nullptr);
    EXPECT_EQ(intro_gnome()->anim.hint, 0);
    kit::tick();
    EXPECT_EQ(intro_gnome()->anim.hint, 1);
    const int32_t hook = particle_fn_register(gnomebits_update);
    int bits = 0;
    for (int i = 0; i < 1024; ++i) bits += particle_get(i)->update == hook;
    EXPECT_EQ(bits, 21);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/intro.png");
    EXPECT_TRUE(kit::any_lit(0, 0, kit::WIN_W - 1, kit::WIN_H / 2, 20));

    PARTICLE p{};
    p.vel_y = 1;
    p.grow = 1;
    gnomebits_update(&p);
    EXPECT_FLOAT_EQ(p.vel_y, 1.35f);
    EXPECT_FLOAT_EQ(p.pos_y, 1);
}

int bottom_renders = 0;
float bottom_red = 0, bottom_green = 0, bottom_blue = 0;
void bottom_render() {
    ++bottom_renders;
    bottom_red = turtle.r, bottom_green = turtle.g, bottom_blue = turtle.b;
}
STATE bottom = {nullptr, nullptr, bottom_render, nullptr};

TEST_F(IntroScreen, PauseDimsTheStateBeneathAndHoldsTheMissionAfter) {
    bottom_renders = 0;
    game_set_resume_pause(0);
    main_state_switch(&bottom);
    main_state_push(&pause_state);
    EXPECT_TRUE(main_is_paused());
    kit::tick();
    kit::render();
    EXPECT_EQ(bottom_renders, 1);
    EXPECT_FLOAT_EQ(bottom_red, 0.5f);
    EXPECT_FLOAT_EQ(bottom_green, 0.5f);
    EXPECT_FLOAT_EQ(bottom_blue, 0.5f);
    EXPECT_FLOAT_EQ(turtle.r, 1.0f);  // the pen is restored
    main_state_pop();
    EXPECT_FALSE(main_is_paused());
    EXPECT_EQ(game_resume_pause(), PAUSE_RESUME_TICKS);
    game_set_resume_pause(0);
}

}  // namespace

namespace {
// The pause keeps the party's loot line up to date.
TEST_F(IntroScreen, PauseKeepsTheLootLineCurrent) {
    main_state_switch(&bottom);
    main_state_push(&pause_state);
    team_weapon_info_text[0] = 0;
    game.trunk_loot[1] = 5;
    kit::tick();
    EXPECT_NE(team_weapon_info_text[0], 0);
    game.trunk_loot[1] = 0;
    main_state_pop();
    game_set_resume_pause(0);
}

int intro_popup_layouts_a = 0, intro_popup_layouts_b = 0;
void intro_popup_layout_a() { ++intro_popup_layouts_a; }
void intro_popup_layout_b() { ++intro_popup_layouts_b; }

// A pop-up dims the state beneath, lays out again when asked, and the next
// pop-up lays out with its own function.
TEST_F(IntroScreen, APopupDimsTheStateBeneathAndTakesEachLayout) {
    intro_popup_layouts_a = intro_popup_layouts_b = 0;
    bottom_renders = 0;
    main_state_switch(&bottom);
    main_push_popup_state(intro_popup_layout_a);
    EXPECT_EQ(intro_popup_layouts_a, 1);
    kit::tick();
    kit::render();
    EXPECT_EQ(bottom_renders, 1);
    EXPECT_FLOAT_EQ(bottom_red, 0.5f);
    session.refresh_layout = 1;
    kit::tick();
    EXPECT_EQ(intro_popup_layouts_a, 2);
    main_state_pop();
    main_push_popup_state(intro_popup_layout_b);
    EXPECT_EQ(intro_popup_layouts_b, 1);
    EXPECT_EQ(popup_layout_func(), intro_popup_layout_b);
    EXPECT_EQ(intro_popup_layouts_a, 2);
}

}  // namespace

namespace {
// Each of the four skies comes up.
TEST_F(IntroScreen, EachOfTheFourSkiesComesUp) {
    std::vector<std::vector<float>> skies;
    for (int i = 0; i < 60; ++i) {
        main_state_switch(&intro_state);
        const std::vector<float> sky(intro_sky_colour(), intro_sky_colour() + 3);
        if (std::find(skies.begin(), skies.end(), sky) == skies.end()) skies.push_back(sky);
    }
    EXPECT_EQ(skies.size(), 4u);
}

// The gnome dances from countdown 209 on.
TEST_F(IntroScreen, TheGnomeDancesFromCountdown209) {
    main_state_switch(&intro_state);
    kit::tick(INTRO_TICKS - 210 + 1);
    ASSERT_NE(intro_gnome(), nullptr);
    EXPECT_EQ(intro_gnome()->anim.state, 0);
    kit::tick();
    EXPECT_EQ(intro_gnome()->anim.state, 2);  // 209 has bit 3 clear
}

// The rocket takes off thirty ticks in.
TEST_F(IntroScreen, TheRocketTakesOffThirtyTicksIn) {
    main_state_switch(&intro_state);
    kit::tick();
    ASSERT_NE(intro_rocket(), nullptr);
    ASSERT_NE(intro_gnome(), nullptr);  // it stands on the horizon
    // It starts just off the left edge, three tenths of the way down to the horizon, and creeps.
    EXPECT_NEAR(intro_rocket()->pos.x, -16 + 0.01f, 1e-4);
    EXPECT_NEAR(intro_rocket()->pos.y, 0.3f * intro_gnome()->pos.y + 0.1f, 1e-4);
    kit::tick(INTRO_TICKS - 270 - 1);
    EXPECT_LT(intro_rocket()->vel.x, 0.5f);
    kit::tick();
    EXPECT_GT(intro_rocket()->vel.x, 2.0f);
}

// Once burst the gnome is drawn no more, and it stands on the horizon, 40 above the bottom on a short window.
TEST_F(IntroScreen, TheGnomeStandsOnTheHorizonAndIsGoneOnceBurst) {
    static std::vector<std::pair<double, double>> plots_at;
    struct WindowBack {
        ~WindowBack() { kit::open_window(); }
    } back;
    main_state_switch(&intro_state);
    kit::tick();
    const float two_logos = 2.0f * static_cast<float>(sprite_get(quelbrisk_id)->h);
    EXPECT_FLOAT_EQ(intro_gnome()->pos.y, std::min(two_logos, static_cast<float>(scaled_h - 40)));
    ASSERT_TRUE(kit::resize(480, 200));
    main_state_switch(&intro_state);
    kit::tick();
    ASSERT_NE(intro_gnome(), nullptr);
    const SPRITE *logo = sprite_get(quelbrisk_id);
    ASSERT_GT(2 * logo->h, scaled_h - 40);
    EXPECT_FLOAT_EQ(intro_gnome()->pos.y, static_cast<float>(scaled_h - 40));
    // Where the gnome's own sprites are plotted: its bits after the burst come from the same sheet.
    auto gnome_plots = [] {
        plots_at.clear();
        sprite_set_plot_recorder(
            [](const SPRITE *s, int, int, void *) {
                const int id = sprite_get_id(s);
                if (id >= gnomes_base_id && id < gnomes_base_id + 4) plots_at.push_back({turtle.x, turtle.y});
            },
            nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        return plots_at;
    };
    const std::vector<std::pair<double, double>> before = gnome_plots();
    ASSERT_EQ(before.size(), 1u);
    kit::tick(INTRO_TICKS - INTRO_GNOME_GONE);
    ASSERT_EQ(intro_gnome()->anim.hint, 1);
    for (const auto &at : gnome_plots()) EXPECT_FALSE(at == before[0]);
}

}  // namespace

namespace {
// The fireworks fill the last ninety ticks: a bang on every fourth, the last as
// the intro hands over; at ninety the gnome's burst alone, silent bursts too.
TEST_F(IntroScreen, FireworksBangOnEveryFourthOfTheLastNinetyTicks) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        main_state_switch(&intro_state);
        kit::tick(INTRO_TICKS - INTRO_GNOME_GONE);
        mrand_seed = seed;
        auto flashes = [] {
            int n = 0;
            for (int i = 0; i < PARTICLE_MAX; ++i) {
                const PARTICLE *p = particle_get(i);
                n += p->update && (p->spriteid == particles32_base_id + 3 || p->spriteid == particles32_base_id + 4);
            }
            return n;
        };
        const int before = flashes();
        kit::tick();
        EXPECT_EQ(flashes() - before, 6);  // one burst: the gnome's
        if (seed > 1) continue;
        for (int countdown = INTRO_GNOME_GONE - 1; countdown >= 0; --countdown) {
            sound_log_start();
            kit::tick();
            EXPECT_EQ(sounds_of(sound_thump_fx), countdown % 4 == 0 ? 1 : 0) << countdown;
            sound_log_stop();
        }
        EXPECT_NE(state_current(), &intro_state);
    }
}
}  // namespace

namespace {
// The fireworks swell toward the end: a burst's ring starts at (2 - countdown / 90) / 2
// of its size, then grows by 0.15 a tick.
TEST_F(IntroScreen, FireworksSwellTowardTheEnd) {
    main_state_switch(&intro_state);
    kit::tick(INTRO_TICKS - 88);
    for (int countdown : {88, 44, 4}) {
        SCOPED_TRACE(countdown);
        ASSERT_EQ(intro_countdown(), countdown);
        kit::tick();  // a bang on every fourth tick: one burst
        int rings = 0;
        float scale = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (p->update && p->spriteid == particles32_base_id + 4 && p->ticks == 19) ++rings, scale = p->scale;
        }
        ASSERT_EQ(rings, 1);
        EXPECT_NEAR(scale, (1 + (1 - countdown / 90.0) * 0.5) * 1.15, 1e-4);
        if (countdown > 4) kit::tick(countdown == 88 ? 43 : 39);
    }
}
}  // namespace

namespace {
// Every live thing is drawn over the logo, the last slot too; a hinted one is not.
int intro_want = 0, intro_seen = 0, intro_first_seen = 0;
TEST_F(IntroScreen, LiveThingsAreDrawnUpToTheLastSlot) {
    main_state_switch(&intro_state);
    kit::tick();
    for (int hint : {0, 1}) {
        THING &first = things[1];  // the first slot is drawn as well
        first.id = 1;
        first.spriteid = static_cast<int16_t>(icons16_id + 6);
        first.anim.state = 0;
        first.anim.hint = 0;
        THING &t = things[THING_ID_MAX];
        t.id = THING_ID_MAX;
        t.spriteid = static_cast<int16_t>(icons16_id + 7);
        t.anim.state = 0;
        t.anim.hint = static_cast<decltype(t.anim.hint)>(hint);
        intro_want = icons16_id + 7;
        intro_seen = 0;
        intro_first_seen = 0;
        sprite_set_plot_recorder(
            [](const SPRITE *s, int, int, void *) {
                intro_seen += sprite_get_id(s) == intro_want;
                intro_first_seen += sprite_get_id(s) == icons16_id + 6;
            },
            nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(intro_seen, hint ? 0 : 1) << hint;
        EXPECT_EQ(intro_first_seen, 1) << hint;
    }
}
}  // namespace

namespace {
// Tick by tick, with the countdown each tick saw: the rocket's two roars (at
// 270 and 120), the slow climb until 121 and the fast one from 120, the
// gnome's wave at 240 and rest at 225, and its dance from 209 (frames 2 and 3
// by bit 3) with a pip every 16th tick.
TEST_F(IntroScreen, TheSequenceByTheCountdown) {
    main_state_switch(&intro_state);
    std::vector<int> roars, pips;
    for (int seen = INTRO_TICKS; seen > INTRO_GNOME_GONE; --seen) {
        ASSERT_EQ(intro_countdown(), seen);
        const float vx = intro_rocket()->vel.x;
        sound_log_start();
        kit::tick();
        if (sounds_of(sound_noise_fx) > 0) roars.push_back(seen);
        if (sounds_of(pip_effect) > 0) pips.push_back(seen);
        sound_log_stop();
        if (seen == 121) {
            EXPECT_FLOAT_EQ(intro_rocket()->vel.x, (vx + 0.01f) * 0.95f);
        }
        if (seen == 120) {
            EXPECT_FLOAT_EQ(intro_rocket()->vel.x, (vx + 0.5f) * 0.95f);
        }
        const int state = intro_gnome()->anim.state;
        const int want = seen > 240 ? state : seen > 225 ? 1 : seen > 209 ? 0 : (seen & 8) ? 3 : 2;
        EXPECT_EQ(state, want) << seen;
    }
    EXPECT_EQ(roars, (std::vector<int>{270, 120}));
    std::vector<int> want = {240};
    for (int c = 208; c > INTRO_GNOME_GONE; c -= 16) want.push_back(c);
    EXPECT_EQ(pips, want);
}

// F5 starts the intro over; a click skips it; handing over leaves the countdown at 0.
TEST_F(IntroScreen, F5RestartsAClickSkipsAndTheHandOverStopsTheCount) {
    main_state_switch(&intro_state);
    kit::tick(20);
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_RELEASE;
    e.code = K_F5;
    input_add_event(&e);
    kit::tick();
    EXPECT_EQ(state_current(), &intro_state);
    EXPECT_EQ(intro_countdown(), INTRO_TICKS);

    kit::tick(5);
    kit::mouse_down(100, 100);
    kit::tick();
    EXPECT_EQ(state_current(), &intro_state);
    kit::mouse_up(100, 100);  // the release is the touch that skips
    kit::tick();
    EXPECT_NE(state_current(), &intro_state);

    main_state_switch(&intro_state);
    kit::tick(INTRO_TICKS + 1);
    EXPECT_NE(state_current(), &intro_state);
    EXPECT_EQ(intro_countdown(), 0);
}
}  // namespace

namespace {
// Between the beats a burst comes now and then: about one tick in three.
TEST_F(IntroScreen, OffBeatBurstsComeAboutOneTickInThree) {
    int offbeat = 0, bursts = 0;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        main_state_switch(&intro_state);
        kit::tick(INTRO_TICKS - INTRO_GNOME_GONE + 1);
        mrand_seed = seed;
        for (int countdown = INTRO_GNOME_GONE - 1; countdown > 0; --countdown) {
            ASSERT_EQ(intro_countdown(), countdown);
            kit::tick();
            if (countdown % 4 == 0) continue;
            ++offbeat;
            for (int i = 0; i < PARTICLE_MAX; ++i) {
                const PARTICLE *p = particle_get(i);
                bursts += p->update && p->spriteid == particles32_base_id + 4 && p->ticks == 19;  // a fresh ring
            }
        }
    }
    ASSERT_GT(offbeat, 300);
    EXPECT_NEAR(static_cast<double>(bursts) / offbeat, 1 / 3.0, 0.06) << bursts << " of " << offbeat;
}
}  // namespace
