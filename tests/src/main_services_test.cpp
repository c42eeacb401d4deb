// Shell services: rate-limited bleeps, rumble, camera easing, the clock and the
// moon, the byte hash, random names, the build stamp, key tests, film marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "plot_recorder.h"
#include "screen_kit.h"
#include "src/character.h"
#include "src/app.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/charmake.h"
#include "src/sounds.h"
#include "src/settings.h"

namespace {

// Runs each test against a freshly reset shell with the layout in place. Tests write straight into
// globals such as session, camera and zov_ticks, so the reset runs both before and after the body.
class ShellServices : public ::testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        kit::use_layout();
        zov_ticks = 10000;
    }
    void TearDown() override {
        kit::reset_shell();
        // The film mark test leaves this setting at 1 and its particles alive, so both are put
        // back here for the tests that follow.
        settings[SET_SCRATCH] = 0;
        particles_init();
    }
};

TEST_F(ShellServices, DebugBleepsOnlyWithTheConsoleAndRateLimited) {
    struct Row {
        SYNTH_EFFECT_STATE *(*fn)();
        int gap;
    } rows[] = {{err_bleep, 60}, {warn_bleep, 60}, {err_buzz, 30}};
    // Each row walks one bleep through its whole gap. For a gap of 60, a bleep at tick 10000
    // silences tick 10059 and lets 10060 sound again.
    for (const Row &r : rows) {
        main_services_reset();
        session.console = 0;
        zov_ticks = 10000;
        EXPECT_EQ(r.fn(), nullptr);
        session.console = 1;
        // This sounds at the same tick as the refusal just above, so a call refused for want of
        // the console must not start the gap.
        EXPECT_NE(r.fn(), nullptr);
        zov_ticks = 10000 + r.gap - 1;
        EXPECT_EQ(r.fn(), nullptr);
        zov_ticks = 10000 + r.gap;
        EXPECT_NE(r.fn(), nullptr);
    }
    // The tick count now stands at 10030, earlier than tick 10060 where err_bleep last sounded in
    // its own row, so the limits have to be cleared before it is asked again.
    main_services_reset();
    SYNTH_EFFECT_STATE *fx = err_bleep();
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->freq2, fx->freq * 0.25f);
    EXPECT_FLOAT_EQ(fx->r, fx->d * 3);
    // No tick passes between the error bleep and this buzz, yet both sound: one does not use up
    // the other's gap.
    fx = err_buzz();
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->pitch, 0.1f);
    EXPECT_EQ(fx->i, 8000);
    EXPECT_EQ(fx->r, 0);
}

TEST_F(ShellServices, DeferredBeepSoundsAtTheNextFrame) {
    session.console = 1;
    defer_err_bleep();
    defer_warn_bleep();  // replaces it
    int32_t claims = sound_claim_count();
    main_update_with_buttons(0);
    // Two beeps were deferred but one sound is claimed. The pitch below tells which of the two it
    // was, and the second frame claims nothing because a deferred beep is spent once it has
    // sounded.
    EXPECT_EQ(sound_claim_count(), claims + 1);
    EXPECT_FLOAT_EQ(sound_last_claimed()->pitch, 0.25f);
    claims = sound_claim_count();
    main_update_with_buttons(0);
    EXPECT_EQ(sound_claim_count(), claims);
}

TEST_F(ShellServices, BleepsTogglesAndTheDingle) {
    SYNTH_EFFECT_STATE *fx = bleep(2);
    EXPECT_FLOAT_EQ(fx->filt, fx->freq * 2);
    EXPECT_FLOAT_EQ(blip(1)->d, 10);
    // Starting from 5 rather than 1 shows that a nonzero value counts as on: the first toggle
    // gives 0 and the next gives 1, not 5 again.
    int32_t cell = 5;
    EXPECT_EQ(toggle(&cell), 0);
    EXPECT_EQ(cell, 0);
    EXPECT_FLOAT_EQ(sound_last_claimed()->pitch, 1);  // the lower pip
    EXPECT_FLOAT_EQ(sound_last_claimed()->d, 100);
    EXPECT_EQ(toggle(&cell), 1);
    EXPECT_FLOAT_EQ(sound_last_claimed()->pitch, 2);
    EXPECT_EQ(toggle(nullptr), 0);
    fx = main_pause_dingle_ex(1);
    EXPECT_FLOAT_EQ(fx->freq, 5.8f);
    EXPECT_FLOAT_EQ(fx->pitch, 3);
    EXPECT_FLOAT_EQ(fx->d, 375);
}

TEST_F(ShellServices, GuiRumbleDiesInTheNineteenthFrame) {
    main_rumble_gui(10, 0.75f);
    int frames = 0;
    // The strength after n ticks is 10 * 0.75^n. That is about 0.056 after 18 ticks and about
    // 0.042 after 19, the first value below the floor of 0.05. The bound of 100 ends the loop if
    // the reset flag never comes.
    while (!gui_rumble_reset && frames < 100) {
        main_rumble_gui_tick();
        ++frames;
    }
    EXPECT_EQ(frames, 19);
    EXPECT_EQ(gui_rumble, 0);
    EXPECT_EQ(gui_rumble_decay, 0);
    // The reset flag lasts a single frame: the tick after the one that raised it takes it down
    // again.
    main_rumble_gui_tick();
    EXPECT_EQ(gui_rumble_reset, 0);
    // Decay is held within 0 to 0.99, so a rumble cannot keep its strength or grow. NaN needs its
    // own case because it compares false with both bounds.
    main_rumble_gui(1, 5);
    EXPECT_FLOAT_EQ(gui_rumble_decay, 0.99f);
    main_rumble_gui(1, -1);
    EXPECT_FLOAT_EQ(gui_rumble_decay, 0);
    main_rumble_gui(1, NAN);
    EXPECT_EQ(gui_rumble_decay, 0);
    // Down to exactly the floor it still shakes; only below it does it stop.
    main_rumble_gui(0.1f, 0.5f);
    main_rumble_gui_tick();
    // Halving a float is exact, so 0.1f * 0.5f equals 0.05f to the last bit and an exact
    // comparison is sound here. The next tick gives 0.025 and stops.
    EXPECT_EQ(gui_rumble, 0.05f);
    EXPECT_EQ(gui_rumble_reset, 0);
    main_rumble_gui_tick();
    EXPECT_EQ(gui_rumble_reset, 1);
    main_bite_rumble();
    EXPECT_FLOAT_EQ(gui_rumble, 10);
    EXPECT_FLOAT_EQ(gui_rumble_decay, 0.75f);
}

TEST_F(ShellServices, CameraEasesClampsAndShakes) {
    camera.x = 100, camera.y = 50;
    // The first pair is the target and the second the share of the old position kept on each axis:
    // 1 stays put, 0 jumps to the target, and 0.5 goes from 100 to 50 on the way to 0.
    main_update_camera(0, 0, 1, 1, 0);
    EXPECT_FLOAT_EQ(camera.x, 100);
    EXPECT_FLOAT_EQ(camera.y, 50);
    main_update_camera(0, 0, 0.5f, 0.5f, 0);
    EXPECT_FLOAT_EQ(camera.x, 50);
    main_update_camera(7, 8, 0, 0, 0);
    EXPECT_FLOAT_EQ(camera.x, 7);
    EXPECT_FLOAT_EQ(camera.y, 8);
    // a quarter of half the window in pen units: 480 / 2 / 2 / 4 = 30
    camera.x = 1000, camera.y = 1000;
    main_update_camera(0, 0, 1, 1, 1);
    EXPECT_FLOAT_EQ(camera.x, 30);
    EXPECT_FLOAT_EQ(camera.y, 320.0f / 2 / 2 / 4);

    main_rumble_camera(4, 0.5f);
    // With target and kept share both 0, whatever is left in camera.x is the shake's own offset,
    // at most the strength of 4. The strength then decays by half to 2.
    main_update_camera(0, 0, 0, 0, 0);
    EXPECT_LE(std::fabs(camera.x), 4);
    EXPECT_FLOAT_EQ(camera.shake, 2);
    // Unlike the GUI rumble, which still shakes at exactly 0.05, the camera treats the floor
    // itself as finished and leaves no offset in that frame.
    for (float still : {0.04f, 0.05f}) {  // a shake down to the floor is over
        camera.shake = still;
        main_update_camera(0, 0, 0, 0, 0);
        EXPECT_EQ(camera.x, 0) << still;
        EXPECT_EQ(camera.shake, 0) << still;
    }
    // With no pen scale the clamp counts the scale as 1.
    turtle_set_scale(0, 0);
    camera.x = 1000, camera.y = 1000;
    main_update_camera(0, 0, 1, 1, 1);
    // Counting the scale as 1 drops one halving from the earlier sum, so the limits double to 60
    // and 40, and the division by a zero scale is avoided.
    EXPECT_FLOAT_EQ(camera.x, 480.0f / 2 / 4);
    EXPECT_FLOAT_EQ(camera.y, 320.0f / 2 / 4);
}

TEST_F(ShellServices, ScrollSwapTradesPlaces) {
    buttons_init();
    button_set_layout(2, 1);
    BUTTON *a = button(0, 0, 0, "a"), *b = button(1, 0, 0, "b");
    main_scroll_swap(a, b);
    // The swap works through the offsets: each button's own x plus its offset lands on the other's
    // x.
    EXPECT_FLOAT_EQ(a->x + a->x_offset, b->x);
    EXPECT_FLOAT_EQ(b->x + b->x_offset, a->x);
    main_scroll_swap(a, nullptr);
}

TEST_F(ShellServices, MoonPhase) {
    // The phase is 6 * (day + e) + 11, taken modulo 177 and cut into steps of 22. Year 121 day 0
    // gives 6 * 16 + 11 = 107, phase 4. Year 5 day 3 gives 6 * 28 + 11 = 179, which wraps to 2,
    // phase 0; with e left at 24 it would be 173, phase 7.
    struct Row {
        int year, day, phase;
    } rows[] = {
        {121, 0, 4},  // g 8, e 16
        {5, 3, 0},    // e 24 counts as 25
        {5, 0, 7},
        {16, 6, 1},   // e 25 with g 17 counts as 26
        {121, 1, 5},  // 6 * 17 + 11 = 113, in the sixth step of 22
        {121, 19, 2}, // 221 wraps to 44, exactly two steps
        {121, 52, 2}, // 419 wraps twice to 65
    };
    for (const Row &r : rows) EXPECT_EQ(lunar_phase(r.year, r.day), r.phase) << r.year << " " << r.day;
    // The remainder can reach 176, and 176 / 22 is 8, one past the last phase. It comes round
    // every 59 days, so walking a whole year is sure to meet it.
    for (int d = 0; d < 366; d++) {
        EXPECT_GE(lunar_phase(126, d), 0);
        EXPECT_LE(lunar_phase(126, d), 7);
    }
}

// The clock reads this on each call, so a test moves time by assigning here, without installing
// the clock again.
std::time_t fixed_time;
std::time_t fixed_clock() { return fixed_time; }

TEST_F(ShellServices, ClockValuesFromTheLocalTime) {
    const char *old_tz = std::getenv("TZ");
    // Copied into a string because the setenv below may overwrite or free the text that getenv
    // pointed to.
    std::string saved = old_tz ? old_tz : "";
    // The values under test are local time while timegm builds UTC, so the zone is pinned to UTC
    // to make the two agree on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm tm{};
    tm.tm_year = 121, tm.tm_mon = 2, tm.tm_mday = 18, tm.tm_hour = 18, tm.tm_min = 0, tm.tm_sec = 0;
    fixed_time = timegm(&tm);
    main_services_set_clock(fixed_clock);
    EXPECT_FLOAT_EQ(time_scale(), 0.75f);
    EXPECT_EQ(current_hour(), 18);
    EXPECT_EQ(current_month(), 2);
    EXPECT_EQ(current_month_day(), 18);
    EXPECT_EQ(current_year(), 121);
    EXPECT_EQ(current_week_day(), 4);  // a Thursday
    // Days of the year count from 0: 31 + 28 + 17 = 76 days lie before 18 March. Months count from
    // 0 as well, so March is 2, and years from 1900, so 2021 is 121.
    EXPECT_EQ(current_year_day(), 31 + 28 + 17);
    EXPECT_EQ(current_is_dst(), 0);
    EXPECT_STREQ(current_ascii_time(), "Thu Mar 18 18:00:00 2021\n");
    EXPECT_EQ(current_lunar_phase(), lunar_phase(121, 76));
    tm.tm_hour = 6, tm.tm_min = 30, tm.tm_sec = 36;
    fixed_time = timegm(&tm);
    EXPECT_FLOAT_EQ(time_scale(), (6 * 3600 + 30 * 60 + 36) / 86400.0f);
    // A time past what the calendar holds: every value 0, the text a question mark.
    fixed_time = std::numeric_limits<std::time_t>::max();
    for (int (*value)() : {current_hour, current_min, current_sec, current_week_day, current_month,
                           current_month_day, current_year_day, current_year, current_is_dst, current_lunar_phase})
        EXPECT_EQ(value(), 0);
    EXPECT_EQ(time_scale(), 0);
    EXPECT_STREQ(current_ascii_time(), "?");
    main_services_set_clock(nullptr);
    if (old_tz) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(ShellServices, HashRunsItsPositionAcrossCalls) {
    // A call with null text puts the running position back to 0. Without it the next hash would
    // start wherever the last one stopped, and equal input would not give equal results.
    hash1way(nullptr, 0, 0);
    const uint32_t whole = hash1way("abcdefghij", 10, 0x1234);
    hash1way(nullptr, 0, 0);
    uint32_t h = hash1way("abc", 3, 0x1234);
    // The second piece is given the first one's result as its seed and goes on at position 3, so
    // splitting a text does not change its hash.
    h = hash1way("defghij", 7, h);
    EXPECT_EQ(h, whole);
    hash1way(nullptr, 0, 0);
    EXPECT_EQ(hash1way("abcdefghij", 10, 0x1234), whole);
    // the position carried over changes the result
    EXPECT_NE(hash1way("abcdefghij", 10, 0x1234), whole);
    EXPECT_EQ(hash1way(nullptr, 5, 77), 0u);
    EXPECT_EQ(hash1way("x", 0, 77), 77u);
    EXPECT_EQ(hash1way("x", -3, 77), 77u);
    hash1way(nullptr, 0, 0);
    EXPECT_EQ(hash1way("abcdefghij", 10, 0x1234), whole);  // length 0 moved nothing
    // bytes count as signed
    hash1way(nullptr, 0, 0);
    const uint32_t high = hash1way("\xff", 1, 0);
    // As a signed byte 0xff is -1, so the sum is 0xffffffff before the shift by 13 is mixed in,
    // giving 0x1fff. Counted as 255 it would give 0x1fe0ff.
    EXPECT_EQ(high, 0xFFFFFFFFu ^ (0xFFFFFFFFu << 13));
    // Even places shift left, odd ones right, by their own amounts.
    hash1way(nullptr, 0, 0);
    // Traced: 'a' adds 0x61, and mixing in that shifted left by 13 gives 0xc2061. 'b' adds 0x62
    // for 0xc20c3, and mixing in that shifted right by 8, 0xc20, gives 0xc2ce3.
    EXPECT_EQ(hash1way("ab", 2, 0), 0xc2ce3u);
    hash1way(nullptr, 0, 0);
    EXPECT_EQ(hash1way("abcdefgh", 8, 0), 0xcd210f62u);
}

// These tests point the global name lists at arrays local to the test body. The old pointers go
// back before the base teardown runs, so the shell is not reset with lists that no longer exist.
class NameLists : public ShellServices {
protected:
    void TearDown() override {
        mnames = saved_m;
        fnames = saved_f;
        ShellServices::TearDown();
    }
    // Taken when the fixture is built, before the test body can change either list.
    char *saved_m = mnames, *saved_f = fnames;
};

TEST_F(NameLists, APositionYieldsTheNameAfterIt) {
    char list[] = "ANN\nBOB\nCID\n";
    mnames = list;
    // the name each position of the list leads to
    const char *want[] = {"BOB", "BOB", "BOB", "BOB", "CID", "CID", "CID", "CID", "ANN", "ANN", "ANN", "ANN"};
    bool seen[12] = {};
    for (uint32_t seed = 0; seed < 400; seed++) {
        // The draw advances the seed it is given, so a copy is used. Repeating the draw over the
        // list's 12 positions, 0 to 11, predicts where main_rnd_name will land for the same seed.
        uint32_t s = seed;
        const int pos = rnd_ex(&s, 0, 11);
        seen[pos] = true;
        EXPECT_STREQ(main_rnd_name(seed, 0), want[pos]) << pos;
    }
    // Guards the test itself: the 400 seeds must have reached every position, or part of the table
    // went unchecked.
    for (bool s : seen) EXPECT_TRUE(s);
    char female[] = "ZOE";
    fnames = female;
    // With no blank to step past, the whole text is the name wherever the draw lands. The second
    // argument picks the female list.
    EXPECT_STREQ(main_rnd_name(3, 1), "ZOE");
}

TEST_F(NameLists, BadListsGiveShortBoundedNames) {
    std::string no_blank(300, 'Q');
    std::string long_name = "AL " + std::string(150, 'X') + " BO ";
    std::string blanks = " \n\t  \n";
    struct Row {
        const char *list;
        // The run of 300 letters without a blank comes out as 95, the longest name given. A null,
        // empty or all-blank list gives an empty name.
        size_t length;  // of every name it gives
    } rows[] = {{nullptr, 0}, {"", 0}, {no_blank.c_str(), 95}, {"JO", 2}, {blanks.c_str(), 0}};
    for (const Row &r : rows) {
        std::vector<char> copy;
        // The list globals take a writable char pointer, so each text is copied together with its
        // closing zero.
        if (r.list) copy.assign(r.list, r.list + std::strlen(r.list) + 1);
        mnames = r.list ? copy.data() : nullptr;
        for (uint32_t seed = 0; seed < 50; seed++)
            EXPECT_EQ(std::strlen(main_rnd_name(seed, 0)), r.length) << (r.list ? r.list : "null");
    }
    std::vector<char> copy(long_name.begin(), long_name.end());
    copy.push_back(0);
    mnames = copy.data();
    size_t longest = 0;
    for (uint32_t seed = 0; seed < 200; seed++) {
        EXPECT_LE(std::strlen(main_rnd_name(seed, 0)), 95u);
        longest = std::max(longest, std::strlen(main_rnd_name(seed, 0)));
    }
    EXPECT_EQ(longest, 95u);  // the long name is cut at the buffer, not before
}

TEST_F(ShellServices, BuildStamp) {
    EXPECT_STREQ(main_build_stamp_from("Mar 18 2021", "10:08:33"), "MAR-18-2021.10.08");
    EXPECT_STREQ(main_build_stamp_from("Mar  8 2021", "09:05:00"), "MAR-08-2021.09.05");
    EXPECT_STREQ(main_build_stamp_from("Mar 18 2021", "10:08"), "MAR-18-2021.10.08");  // hours and minutes suffice
    // One digit short of full minutes makes the whole time fall back to 00.00, hours included,
    // while a null date just leaves its part empty.
    EXPECT_STREQ(main_build_stamp_from("Mar 18 2021", "10:0"), "MAR-18-2021.00.00");
    EXPECT_STREQ(main_build_stamp_from(nullptr, "10:08:33"), ".10.08");
    const std::string stamp = main_build_stamp();
    // Eleven characters of date, a dot and five of time. The real build date varies, so only the
    // separators are checked.
    ASSERT_EQ(stamp.size(), 17u);
    EXPECT_EQ(stamp[3], '-');
    EXPECT_EQ(stamp[6], '-');
    EXPECT_EQ(stamp[11], '.');
    EXPECT_EQ(stamp[14], '.');
}

TEST_F(ShellServices, KeyTestsAreRangeChecked) {
    keyevent[K_A] = INPUT_EVENT_PRESS;
    keyevent[K_B] = INPUT_EVENT_RELEASE;
    keys[K_RSHIFT] = 1;
    EXPECT_TRUE(keydown(K_A));
    EXPECT_FALSE(keyup(K_A));
    EXPECT_TRUE(keyup(K_B));
    // Both -1 and K_COUNT, the first index past the table, must answer false instead of reading
    // outside it.
    EXPECT_FALSE(keydown(-1));
    EXPECT_FALSE(keyup(K_COUNT));
    EXPECT_TRUE(keyshift());
    EXPECT_FALSE(keyctrl());
    keys[K_LCTRL] = 1;
    EXPECT_TRUE(keyctrl());
    input_init();
}

TEST_F(ShellServices, FilmMarksOnlyWhenScratchesAreOn) {
    particles_init();
    settings[SET_SCRATCH] = 0;
    main_do_8mm(1);
    EXPECT_EQ(particles_active(), 0);
    settings[SET_SCRATCH] = 1;
    // The setting alone is not enough: marks also stay away while effects are switched off.
    session.effects_off = 1;
    main_do_8mm(1);
    EXPECT_EQ(particles_active(), 0);
    session.effects_off = 0;
    main_do_8mm(1);
    const int n = particles_active();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 5);
    for (int i = 0; i < PARTICLE_MAX; i++) {
        PARTICLE *p = particle_get(i);
        // A slot without an update function is free, so its other fields mean nothing and are
        // skipped.
        if (!p->update) continue;
        EXPECT_EQ(p->layer, 255);
        EXPECT_EQ(p->global_colour, 1);
        EXPECT_GE(p->pos_x, 0);
        EXPECT_LE(p->pos_x, scaled_w);
        EXPECT_GE(p->a, 0.1f);
        EXPECT_LE(p->a, 0.5f);
    }
    // The scratches are cosmetic: shown or not, the game's generator stays put.
    const uint32_t seed = mrand_seed;
    for (int i = 0; i < 20; i++) main_do_8mm(1);
    EXPECT_EQ(mrand_seed, seed);
    // About one mark in five is a long line, the rest are dots.
    int lines = 0, marks = 0;
    for (int i = 0; i < 2000; i++) {
        // Cleared each round so that marks surviving from the last call are not counted twice.
        particles_init();
        main_do_8mm(1);
        for (int k = 0; k < PARTICLE_MAX; k++) {
            const PARTICLE *p = particle_get(k);
            if (!p->update) continue;
            ++marks;
            lines += p->spriteid == particles_base_id + 8;
        }
    }
    // The share is only as good as the sample: at 4000 marks its standard error is about 0.006, so
    // the tolerance of 0.015 below is more than twice that.
    ASSERT_GT(marks, 4000);
    EXPECT_NEAR(static_cast<double>(lines) / marks, 0.2, 0.015) << lines << " of " << marks;
    // The factor is held within 0 to 1, and NaN becomes 0.
    main_set_fuzz_factor(3);
    EXPECT_FLOAT_EQ(fuzz_factor, 1);
    main_set_fuzz_factor(NAN);
    EXPECT_FLOAT_EQ(fuzz_factor, 0);
}

TEST_F(ShellServices, SmallAnswers) {
    EXPECT_EQ(main_mfi_controllers_connected(), 0);
    EXPECT_EQ(main_should_show_cursor(), 1);
    session.touch_controls = 1;
    EXPECT_EQ(main_should_show_cursor(), 0);
    assert_msg_ = "id < WEAPON_COUNT";
    EXPECT_STREQ(main_last_assert_msg(), "id < WEAPON_COUNT");
    // Static because the state stack keeps the address, as the last check shows, and may hold it
    // after this test returns.
    static STATE under{};
    main_state_switch(&under);
    main_new_to_char_maker();
    EXPECT_EQ(state_current(), &customize_reenter_state);  // the maker's entry switches to its re-entry
    EXPECT_EQ(main_state_stack_at(0), &under);
}

}  // namespace

namespace {
// The head drawer draws a character's head for its caption and nothing for
// any other message, answering 0 so the list goes on with the caption.
TEST_F(ShellServices, TheHeadDrawerDrawsOnlyForTheCaption) {
    ASSERT_TRUE(kit::open_window());
    ASSERT_TRUE(kit::load_sheets());
    const int id = chara_new();
    ASSERT_GT(id, 0);
    BUTTON b{};
    // The drawer finds its character through the button's image field, which holds the character
    // id.
    b.image = id;
    // Records the sprites plotted during one message and returns how many there were, checking on
    // the way that the drawer answered 0.
    const auto plotted = [&b](int32_t msg) {
        plots::start();
        EXPECT_EQ(draw_character_head(&b, msg), 0) << msg;
        plots::stop();
        return plots::seen().size();
    };
    EXPECT_GT(plotted(BUTTON_MSG_CAPTION), 0u);
    for (int32_t msg : {BUTTON_MSG_INIT, BUTTON_MSG_UPDATE, BUTTON_MSG_BACKING, BUTTON_MSG_CLICK})
        EXPECT_EQ(plotted(msg), 0u) << msg;
    EXPECT_EQ(draw_character_head(nullptr, BUTTON_MSG_CAPTION), 0);
    chara_free(id);
    kit::close_sheets();
}
}  // namespace
