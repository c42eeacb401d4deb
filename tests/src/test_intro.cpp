// The intro sequence and the pause overlay, in a real window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/game_tick.h"
#include "src/intro.h"
#include "src/main.h"
#include "src/pause.h"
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
float bottom_red = 0;
void bottom_render() {
    ++bottom_renders;
    bottom_red = turtle.r;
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
    EXPECT_FLOAT_EQ(turtle.r, 1.0f);  // the pen is restored
    main_state_pop();
    EXPECT_FALSE(main_is_paused());
    EXPECT_EQ(game_resume_pause(), PAUSE_RESUME_TICKS);
    game_set_resume_pause(0);
}

}  // namespace
