// Road messages: the blurb queue, the slots it feeds and the makers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/roadmsg.h"
#include "src/main_buttons.h"
#include "src/sounds.h"
#include "tests/src/sound_kit.h"
#include "tests/src/screen_kit.h"

namespace {

class RoadMsg : public ::testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        kit::use_layout();
        game.less_blurbage = 0;
        game.road_theme = 0;
        zov_ticks = 1000;
        cyoa_info.stamp = -100;  // no dialog up
    }
    void TearDown() override {
        roadmsg_reset();
        chara_reset();
        cyoa_reset();
        game.road_theme = 0;
        game.less_blurbage = 0;
    }
    static CHARACTER *named(int id, const char *name) {
        CHARACTER *c = chara_get(id);
        std::snprintf(c->name, sizeof c->name, "%s", name);
        c->health = 10;
        return c;
    }
    static void dialog_up() { cyoa_info.stamp = zov_ticks.load(); }
};

TEST_F(RoadMsg, AFullQueueChangesNothing) {
    for (int i = 0; i < 255; ++i) ASSERT_EQ(team_queue_blurb(0, 0, 0, 0, "x", 5), 1) << i;
    team_set_last_blurb_text("last stored");
    EXPECT_EQ(team_queue_blurb(0, 0, 0, 0, "one too many", 5), 0);
    EXPECT_STREQ(team_get_last_blurb_text(), "last stored");
    EXPECT_EQ(team_blurbs_queued(), 255);
    EXPECT_NE(team_blurb_queued_at(254), nullptr);
    EXPECT_EQ(team_blurb_queued_at(255), nullptr);  // one past the last
    EXPECT_EQ(team_blurb_queued_at(-1), nullptr);
    team_set_last_blurb_text(std::string(150, 'z').c_str());
    EXPECT_EQ(std::strlen(team_blurb_queued_at(254)->text), 119u);  // the queue keeps 119 of a set text
}

TEST_F(RoadMsg, UnderADialogWithLessBlurbageModeZeroIsDropped) {
    const CHARACTER *bob = named(3, "Bob");
    team_queue_blurb(0, 0, 0, 0, "before", 5);
    game.less_blurbage = 1;
    dialog_up();
    EXPECT_EQ(team_queue_blurb(0, 0, 0, 0, "dropped", 5), 0);
    EXPECT_STREQ(team_get_last_blurb_text(), "dropped");
    EXPECT_EQ(team_queue_blurb(0, 0, 1, 0, "typed ones stay", 5), 1);  // mode 1 is kept
    team_clear_blurbs();

    game.less_blurbage = 0;
    team_queue_blurb(0, 4, 0, 0, "before", 5);
    game.less_blurbage = 1;
    team_blurb_emit(chara_get(3), "waves");  // its queue call is dropped: the earlier blurb stays as it was
    EXPECT_EQ(team_blurbs_queued(), 1);
    team_update_blurbs();
    EXPECT_EQ(charblurbs.slots[0].charid, 0);
    EXPECT_EQ(charblurbs.slots[0].icon, 4);
    game.less_blurbage = 0;
    team_blurb_emit(chara_get(3), "waves");
    EXPECT_EQ(team_blurbs_queued(), 2);
    (void)bob;
}

TEST_F(RoadMsg, ExpiredDurationsAreSkippedUnshown) {
    team_queue_blurb(0, 0, 0, 0, "zero", 0);
    team_queue_blurb(0, 0, 0, 0, "negative", -5);
    team_queue_blurb(0, 0, 0, 0, "shown", 3);
    for (int i = 0; i < 10; ++i) team_update_blurbs();
    EXPECT_EQ(charblurbs.counter, 1);
    EXPECT_STREQ(charblurbs.slots[0].text, "shown");
    EXPECT_EQ(team_blurbs_queued(), 0);
}

TEST_F(RoadMsg, IconsClampWhenQueuedAndWhenShown) {
    team_queue_blurb(0, 40, 0, 0, "a", 2);
    team_queue_blurb(0, -3, 0, 0, "b", 2);
    team_queue_blurb(0, 0, 0, 0, "c", 2);
    team_set_last_blurb_icon(40);
    for (int i = 0; i < 12; ++i) team_update_blurbs();
    ASSERT_EQ(charblurbs.counter, 3);
    EXPECT_EQ(charblurbs.slots[0].icon, 25);
    EXPECT_EQ(charblurbs.slots[1].icon, 0);
    EXPECT_EQ(charblurbs.slots[2].icon, 25);  // stored as 40, clamped when shown
}

TEST_F(RoadMsg, SlotsRotateThreeAtThemeFourElseFive) {
    for (int theme : {0, 4}) {
        roadmsg_reset();
        game.road_theme = theme;
        for (int i = 0; i < 7; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "m%d", i);
            team_queue_blurb(0, 0, 0, 0, text, 1);
        }
        char order[8] = {};
        for (int i = 0; i < 7; ++i) {
            order[i] = static_cast<char>('0' + charblurbs.next);
            team_update_blurbs();
            team_update_blurbs();
        }
        EXPECT_STREQ(order, theme == 4 ? "0120120" : "0123401") << theme;
        EXPECT_EQ(charblurbs.shown, theme == 4 ? 3 : 5);
    }
}

TEST_F(RoadMsg, BabbleLengthFromTextAndName) {
    CHARACTER *c = named(5, "Abcdefghij");  // 10 characters
    c->seed = 77;
    const std::string text(100, 'y');
    team_queue_blurb(5, 0, 1, 0, text.c_str(), 5);  // cut to 79 in the queue
    team_set_last_blurb_text(text.c_str());         // 100 again
    team_update_blurbs();
    ASSERT_NE(sound_last_claimed(), nullptr);
    EXPECT_EQ(sound_last_claimed()->j, static_cast<int>(2.0166667f * 60.0));  // 2.0166667 s at 60 beats a second
    EXPECT_EQ(charblurbs.slots[0].typed, 10);  // the name shows at once
}

TEST_F(RoadMsg, MakersTextsAndMarkers) {
    CHARACTER *c = named(7, "Ann");
    EXPECT_STREQ(team_blurb_say(nullptr, "x"), "*OINK*");
    EXPECT_STREQ(team_blurb_emit(nullptr, "x"), "*BOINK*");
    EXPECT_STREQ(team_blurb_stat_change(nullptr, 0, 1), "*WOOPS*");
    EXPECT_STREQ(team_blurb_stat_revealed(nullptr, 0), "*OOPS*");
    EXPECT_EQ(team_blurbs_queued(), 0);

    EXPECT_STREQ(team_blurb_say(c, "hi"), "Ann: \"hi\"");
    EXPECT_EQ(team_blurbs_queued(), 1);
    EXPECT_STREQ(team_blurb_stat_change(c, 0, 0), "");
    EXPECT_EQ(team_blurbs_queued(), 1);
    EXPECT_STREQ(team_blurb_loot_change(8, 3), "");
    EXPECT_STREQ(team_blurb_loot_change(-1, 3), "");  // would read before the loot table
    EXPECT_STREQ(team_blurb_loot_change(1, 0), "");
    EXPECT_EQ(team_blurbs_queued(), 1);
    game.trunk_loot[1] = 2;
    const std::string lost = team_blurb_loot_change(1, -5);  // only what the trunk holds
    EXPECT_NE(lost.find("LOSE food"), std::string::npos) << lost;
    EXPECT_NE(lost.find("-2"), std::string::npos) << lost;
    EXPECT_STREQ(team_get_last_blurb_text(), lost.substr(0, 79).c_str());
    game.trunk_loot[1] = 0;
    EXPECT_STREQ(team_blurb_loot_change(1, -5), "");  // nothing to lose
    EXPECT_EQ(team_blurbs_queued(), 2);
    c->health = 0;  // the dead change no more
    EXPECT_STREQ(team_blurb_stat_change(c, 0, 1), "");
    c->health = 10;
    EXPECT_EQ(team_blurbs_queued(), 2);
    const std::string revealed = team_blurb_stat_revealed(c, 0);  // the stat's smiley before the end mark
    EXPECT_EQ(static_cast<unsigned char>(revealed[revealed.size() - 2]), 224 + chara_stat(c, 0)) << revealed;
    EXPECT_EQ(team_blurbs_queued(), 3);
}

}  // namespace

namespace {
// The babble lasts half again the line's length less the name, a beat a
// letter, at least one and at most 120 beats.
TEST_F(RoadMsg, BabbleLengthsByTheLinesLength) {
    CHARACTER *c = named(5, "Abcdefghij");  // 10 characters
    const struct {
        int length, beats;
    } rows[] = {{4, 1}, {20, 20}, {86, 119}, {87, 120}};
    for (const auto &r : rows) {
        roadmsg_reset();
        team_queue_blurb(5, 0, 1, 0, "", 5);
        team_set_last_blurb_text(std::string(static_cast<size_t>(r.length), 'y').c_str());
        team_update_blurbs();
        ASSERT_NE(sound_last_claimed(), nullptr) << r.length;
        EXPECT_EQ(sound_last_claimed()->j, r.beats) << r.length;
    }
    (void)c;
}

// Event blurbs chime by their icon: none and the reveal pulse, the others ring,
// sweeping up (2), down (3), a long bell (5), or the plain ring (-1: not pinned).
TEST_F(RoadMsg, EventBlurbsSoundByTheirIcon) {
    const struct {
        int icon;
        float freq, freq2;
        int i;
    } rows[] = {{0, 50, 2000, -1}, {1, 50, 2000, -1},  {2, 50, 1000, 30},
                {3, 1000, 120, 30}, {4, -1, -1, 30}, {5, 1000, 1000, 2400}};
    for (const auto &r : rows) {
        const int icon = r.icon;
        roadmsg_reset();
        sound_log_start();
        team_queue_blurb(0, icon, 0, 0, "news", 5);
        team_update_blurbs();
        EXPECT_EQ(sounds_of(sound_pulse_fx), icon <= 1 ? 1 : 0) << icon;
        EXPECT_EQ(sounds_of(ringmod_effect), icon <= 1 ? 0 : 1) << icon;
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        ASSERT_NE(fx, nullptr) << icon;
        if (r.freq >= 0) { EXPECT_FLOAT_EQ(fx->freq, r.freq) << icon; }
        if (r.freq2 >= 0) { EXPECT_FLOAT_EQ(fx->freq2, r.freq2) << icon; }
        if (r.i >= 0) { EXPECT_EQ(fx->i, r.i) << icon; }
        sound_log_stop();
    }
}

// A said line shows its speaker's name at once, then types a letter a tick once the slot has slid in.
TEST_F(RoadMsg, ASaidLineTypesOnceTheSlotHasSlidIn) {
    team_layout_blurbs(0);
    team_blurb_say(named(7, "Ann"), "hi");
    team_update_blurbs();
    BUTTON *b = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->callback == btn_blurb && button_get(i)->id == 0) b = button_get(i);
    ASSERT_NE(b, nullptr);
    const BLURB &s = charblurbs.slots[0];
    for (int i = 0; i < 15; ++i) btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(s.typed, 3);
    btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(s.typed, 4);
    for (int i = 0; i < 20; ++i) btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_STREQ(b->text, "Ann: \"hi\"");
    EXPECT_EQ(s.typing, 0);
}

// With the button pool nearly full the slots take the rows that are left and no more.
TEST_F(RoadMsg, SlotsTakeOnlyTheButtonsLeft) {
    main_buttons_start();
    while (buttons_count() < BUTTON_MAX - 2) ASSERT_NE(button_ex(0, 0, 0, "", nullptr), nullptr);
    team_layout_blurbs(0);
    int slots = 0;
    for (int i = 0; i < buttons_count(); ++i) slots += button_get(i)->callback == btn_blurb;
    EXPECT_EQ(slots, 2);
    EXPECT_GT(charblurbs.dy, 0.0f);
}

// Six rows of slots on the road, nine in the wide theme's band.
TEST_F(RoadMsg, SlotRowsSixOnTheRoadNineInTheBand) {
    float dy[2] = {};
    for (int flag : {0, 1}) {
        main_buttons_start();
        team_layout_blurbs(flag);
        dy[flag] = charblurbs.dy;
    }
    ASSERT_GT(dy[1], 0.0f);
    EXPECT_NEAR(dy[0] / dy[1], 9.0f / 6.0f, 1e-3f);
}

// The slot shown last stands on the next-to-last row, the oldest one waits a
// row above the first; the picture beside the text follows who and what.
TEST_F(RoadMsg, SlotsStandByAgeAndDrawWhoAndWhat) {
    named(7, "Ann");
    team_layout_blurbs(0);
    const int count = team_blurb_slot_count();
    std::vector<float> rows_y(static_cast<size_t>(count));  // where the layout put each row
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->callback == btn_blurb) rows_y[static_cast<size_t>(button_get(i)->id)] = button_get(i)->y;
    ASSERT_NE(rows_y[1], rows_y[0]);
    const struct {
        int charid, icon;
        float image_w;  // the picture's width: a head, an icon, or both
    } rows[] = {{7, 0, 12}, {0, 2, 12}, {7, 2, 24}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.charid << " " << r.icon);
        team_queue_blurb(r.charid, r.icon, 0, 0, "x", 1);
        team_update_blurbs();
        team_update_blurbs();
        const int shown = (charblurbs.next + count - 1) % count;
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            if (b->callback != btn_blurb) continue;
            btn_blurb(b, BUTTON_MSG_UPDATE);
            if (b->id == shown) {
                EXPECT_FLOAT_EQ(b->y, rows_y[static_cast<size_t>(count - 2)]);
                EXPECT_FLOAT_EQ(b->image_w, r.image_w);
            }
            if (b->id == charblurbs.next) {
                EXPECT_FLOAT_EQ(b->y, 2 * rows_y[0] - rows_y[1]);
            }
        }
    }
}

}  // namespace

namespace {
// A slot shows nothing until it starts to slide in; while it flashes its
// backing is grey, and once the flash is over it is a label's black.
TEST_F(RoadMsg, ASlotHidesUntilItSlidesInAndFlashesGrey) {
    team_layout_blurbs(0);
    team_queue_blurb(0, 2, 0, 0, "news", 50);
    team_set_last_blurb_flash(3);
    team_update_blurbs();
    BUTTON *b = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->callback == btn_blurb && button_get(i)->id == 0) b = button_get(i);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(btn_blurb(b, BUTTON_MSG_BACKING), 1);
    EXPECT_EQ(btn_blurb(b, BUTTON_MSG_CAPTION), 1);
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        btn_blurb(b, BUTTON_MSG_UPDATE);
        turtle.r = turtle.g = turtle.b = 1;
        EXPECT_EQ(btn_blurb(b, BUTTON_MSG_BACKING), 0);
        EXPECT_FLOAT_EQ(turtle.r, tick < 3 ? 0.25f : 0.0f);
    }
}
}  // namespace
