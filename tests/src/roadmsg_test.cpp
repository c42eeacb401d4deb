// Road messages: the blurb queue, the slots it feeds and the makers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "src/character.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/roadmsg.h"
#include "src/sounds.h"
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
}

}  // namespace
