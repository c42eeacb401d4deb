// The window, GL context and splash under Xvfb, read back with glReadPixels.
#include <SDL.h>
#include <SDL_opengl.h>

#include "core_fixture.h"
#include "framework/core/plat_msg.h"

using namespace core_test;

namespace {
// Adds nothing to EngineTest; it gives these tests a suite name of their own.
struct Window : EngineTest {};
}  // namespace

TEST_F(Window, SplashClearsToItsPulsingGreen) {
    zov_set_app_name("KV2T");
    ASSERT_EQ(zov_graphics(480, 320, 0, 0), 1);
    ASSERT_TRUE(wrapper_window());
    EXPECT_STREQ(SDL_GetWindowTitle(wrapper_window()), "KV2T");
    EXPECT_EQ(zov_w(), 480.0f);
    EXPECT_EQ(zov_h(), 320.0f);
    int w = 0, h = 0;
    SDL_GetWindowSize(wrapper_window(), &w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 320);

    EXPECT_EQ(state_current(), &zov_state);
    // After a swap the back buffer's content is undefined, so glReadPixels could not be relied on.
    zov_hooks.draw_flip = [] {};  // keep the frame in the back buffer for reading
    uint64_t start = fake_ms;
    // green = 1 - (0.5 + 0.5 sin(180 s))
    struct Row { uint64_t ms; int green; } rows[] = {{0, 128}, {500, 0}, {1500, 255}, {2000, 128}};
    // At 500 ms the sine of 90 degrees is 1 and green is 0; at 1500 ms it is -1 and green is full.
    // At 0 and 2000 ms the result is 127.5, hence the tolerance of 1.
    for (auto &r : rows) {
        fake_ms = start + r.ms;
        zov_force_render();
        unsigned char px[4] = {};
        glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);  // a corner the triangles never reach
        EXPECT_EQ(px[0], 0) << r.ms;
        EXPECT_NEAR(px[1], r.green, 1) << r.ms;
        EXPECT_EQ(px[2], 0) << r.ms;
    }
}

TEST_F(Window, NoSizeTakesHalfTheDesktopAndFullscreenModes) {
    ASSERT_EQ(wrapper_set_graphics(0, 0, 0, 0), 1);
    ASSERT_GT(wrapper_desktop_w(), 0);
    EXPECT_EQ(wrapper_display_w(), wrapper_desktop_w() / 2);
    EXPECT_EQ(wrapper_display_h(), wrapper_desktop_h() / 2);
    EXPECT_EQ(wrapper_fullscreen(), 0);

    ASSERT_EQ(wrapper_set_graphics(0, 0, 0, 1), 1);
    EXPECT_EQ(wrapper_fullscreen(), 1);
    EXPECT_EQ(wrapper_display_w(), wrapper_desktop_w());
    // Mode 2 is accepted, but wrapper_fullscreen goes on reporting 1.
    EXPECT_EQ(wrapper_set_fullscreen(2), 1);  // both fullscreen: nothing changes
    EXPECT_EQ(wrapper_fullscreen(), 1);
    EXPECT_EQ(wrapper_set_fullscreen(0), 1);
    EXPECT_EQ(wrapper_fullscreen(), 0);
    EXPECT_EQ(wrapper_set_graphics(-5, 100, 0, 0), -1);
}

TEST_F(Window, NoGlMeansFailure) {
    // The order matters: the hint has to come after this exit, which would clear it, and before
    // zov_init, where SDL picks its video driver.
    zov_exit();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");  // a driver without GL; SDL_Quit clears the hint
    zov_init();
    EXPECT_EQ(zov_graphics(480, 320, 0, 0), -1);
    EXPECT_EQ(wrapper_window(), nullptr);
}

TEST_F(Window, ClipboardAndUrlRefusals) {
    ASSERT_EQ(zov_graphics(480, 320, 0, 0), 1);
    wrapper_set_clipboard_text("a line to paste");
    EXPECT_EQ(wrapper_is_clipboard_text(), 1);
    char *text = wrapper_clipboard_text();
    ASSERT_TRUE(text);
    EXPECT_STREQ(text, "a line to paste");
    // The text is the caller's copy and goes back through SDL_free.
    SDL_free(text);
    EXPECT_EQ(wrapper_copy_file_to_clipboard(), -1);
    // Never handed to the launcher.
    EXPECT_EQ(wrapper_open_url(0, nullptr), -1);
    EXPECT_EQ(wrapper_open_url(0, ""), -1);
    // A leading dash could be read as an option by a launcher, so it is refused like null and
    // empty text.
    EXPECT_EQ(wrapper_open_url(0, "--help"), -1);
}

TEST_F(Window, PlatformMessagesAndCalls) {
    // The platform layer's replier refuses everything; without a poster nothing is delivered.
    PLAT_MSG *m = plat_msg_alloc_poster();
    ASSERT_TRUE(m);
    EXPECT_EQ(plat_msg_poster_send(m), 0);
    EXPECT_EQ(m->in_use, 0);
    // The poster answers messages sent from the replier side. That is why the poster-side send
    // below still gives -1000, and 5 appears only from plat_msg_replier_send.
    plat_msg_set_poster([](PLAT_MSG *) { return 5; });
    m = plat_msg_alloc_poster();
    EXPECT_EQ(plat_msg_poster_send(m), -1000);
    EXPECT_EQ(m->tick, zov_ticks);
    PLAT_MSG *held[PLAT_MSG_POOL];
    // Takes every replier message without sending, so the next allocation has to fail until one is
    // sent.
    for (auto &h : held) ASSERT_TRUE(h = plat_msg_alloc_replier());
    EXPECT_EQ(plat_msg_alloc_replier(), nullptr);
    EXPECT_EQ(plat_msg_replier_send(held[0]), 5);
    EXPECT_NE(plat_msg_alloc_replier(), nullptr);  // the sent one came free

    EXPECT_EQ(wrapper_call_ex("keyboard", 0, nullptr, nullptr), 0);
    wrapper_call_set_func([](const char *, int count, const char **, WRAPPER_CALL_DONE) { return count + 1; });
    // The handler returns its count plus one, so 3 shows that the 2 went in and the result came
    // back.
    EXPECT_EQ(wrapper_call_ex("keyboard", 2, nullptr, nullptr), 3);
    // Clearing the handler restores the answer of 0 and leaves none behind for later tests.
    wrapper_call_set_func(nullptr);
    EXPECT_EQ(wrapper_call(), 0);
}
