// Road messages: the blurb queue, the slots it feeds and the makers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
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
#include "src/screen_utils.h"
#include "src/sounds.h"
#include "tests/src/sound_kit.h"
#include "tests/src/screen_kit.h"
#include "tests/src/plot_recorder.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "src/graphics.h"
#include "src/team.h"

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
    // The laid-out button of slot id, or null.
    static BUTTON *slot_button(int id) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_blurb && button_get(i)->id == id) return button_get(i);
        return nullptr;
    }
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
        float d, a;  // decay and attack
    } rows[] = {{0, 50, 2000, -1, 25, 25},  {1, 50, 2000, -1, 25, 25}, {2, 50, 1000, 30, 125, 25},
                {3, 1000, 120, 30, 125, 25}, {4, -1, -1, 30, 125, 25},  {5, 1000, 1000, 2400, 250, 250}};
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
        EXPECT_FLOAT_EQ(fx->d, r.d) << icon;
        EXPECT_FLOAT_EQ(fx->a, r.a) << icon;
        sound_log_stop();
    }
}

// A said line shows its speaker's name at once, then types a letter a tick once the slot has slid in.
TEST_F(RoadMsg, ASaidLineTypesOnceTheSlotHasSlidIn) {
    team_layout_blurbs(0);
    team_blurb_say(named(7, "Ann"), "hi");
    team_update_blurbs();
    BUTTON *b = slot_button(0);
    ASSERT_NE(b, nullptr);
    const BLURB &s = charblurbs.slots[0];
    for (int i = 0; i < 15; ++i) btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(s.typed, 3);
    btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_EQ(s.typed, 4);
    for (int i = 0; i < 20; ++i) btn_blurb(b, BUTTON_MSG_UPDATE);
    EXPECT_STREQ(b->text, "Ann: \"hi\"");
    EXPECT_EQ(s.typing, 0);
    // A script's said line from an id no one holds comes up silent.
    team_clear_blurbs();
    sound_log_start();
    ASSERT_EQ(team_queue_blurb(9999, 0, 1, 0, "who?", 20), 1);
    for (int i = 0; i < 20; ++i) team_update_blurbs();
    EXPECT_EQ(sounds_logged(), 0);
    sound_log_stop();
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
    BUTTON *b = slot_button(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(btn_blurb(b, BUTTON_MSG_BACKING), 1);
    EXPECT_EQ(btn_blurb(b, BUTTON_MSG_CAPTION), 1);
    BUTTON stray = *b;  // a button of no slot shows nothing and changes nothing
    for (const int32_t id : {-1, BLURB_SLOTS}) {
        stray.id = id;
        for (const int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_BACKING, BUTTON_MSG_CAPTION})
            EXPECT_EQ(btn_blurb(&stray, msg), 0) << id << " " << msg;
    }
    for (int tick = 1; tick <= 4; ++tick) {
        SCOPED_TRACE(tick);
        btn_blurb(b, BUTTON_MSG_UPDATE);
        turtle.r = turtle.g = turtle.b = 1;
        EXPECT_EQ(btn_blurb(b, BUTTON_MSG_BACKING), 0);
        EXPECT_FLOAT_EQ(turtle.r, tick < 3 ? 0.25f : 0.0f);
    }
}
}  // namespace

namespace {
// The makers queue their texts for 20 ticks with their colour marks: a rise
// and a gain in the good colour (242), a fall and a loss in the bad one (243).
TEST_F(RoadMsg, MakersQueueTwentyTickBlurbsWithTheirMarks) {
    CHARACTER *c = named(7, "Ann");
    team_blurb_say(c, "hi");
    team_blurb_emit(c, "waves");
    const std::string up = team_blurb_stat_change(c, 0, 1);
    const std::string down = team_blurb_stat_change(c, 0, -1);
    team_blurb_stat_revealed(c, 0);
    ASSERT_EQ(team_blurbs_queued(), 5);
    const struct {
        int32_t charid, icon, mode;
    } want[] = {{7, 0, 1}, {7, 0, 0}, {7, 2, 0}, {7, 3, 0}, {7, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        const BLURB *e = team_blurb_queued_at(i);
        EXPECT_EQ(e->duration, 20) << i;
        EXPECT_EQ(e->charid, want[i].charid) << i;
        EXPECT_EQ(e->icon, want[i].icon) << i;
        EXPECT_EQ(e->mode, want[i].mode) << i;
    }
    const std::string stat = chara_stat_name(0);
    EXPECT_EQ(up.rfind("\362Ann's " + stat + " increases ", 0), 0u) << up;
    EXPECT_EQ(down.rfind("\363Ann's " + stat + " decreases ", 0), 0u) << down;
    EXPECT_EQ(up.back(), '\360');

    // With the stat known the message shows the level before (the level now less
    // the change) and the level now.
    c->stats[0] = 3;
    c->stat_mods[0] = c->bonus[0] = 0;
    chara_stat_set_known(c, 0, 1);
    const struct {
        int32_t change;
        const char *mark, *word;
        int before;
    } known[] = {{1, "\362", "increases", 2}, {-1, "\363", "decreases", 4}};
    for (const auto &k : known) {
        SCOPED_TRACE(k.change);
        const std::string before = game_stat_smiley_str(k.before), now = game_stat_smiley_str(3);
        ASSERT_NE(before, now);
        EXPECT_EQ(team_blurb_stat_change(c, 0, k.change),
                  std::string(k.mark) + "Ann's " + stat + " " + k.word + " " + before + " \231 " + now + "\360");
    }
    chara_stat_set_known(c, 0, 0);

    team_clear_blurbs();
    const struct {
        int32_t kind, change, have;
        const char *mark;
        const char *word;
        const char *amount;
    } loot[] = {{0, 3, 0, "\362", "GET", "+3"}, {7, 1, 4, "\362", "GET", "+1"}, {1, -5, 1, "\363", "LOSE", "-1"},
                {2, -2, 9, "\363", "LOSE", "-2"}};
    for (const auto &l : loot) {
        SCOPED_TRACE(l.kind);
        game.trunk_loot[l.kind] = l.have;
        const std::string name = game_loot_stat_name(l.kind);
        const char icon = static_cast<char>(game_loot_stat_icon(l.kind));
        EXPECT_EQ(std::string(team_blurb_loot_change(l.kind, l.change)),
                  std::string(l.mark) + l.word + " " + name + " \231 \360" + icon + " " + l.mark + l.amount + "\360");
        EXPECT_EQ(team_blurb_queued_at(team_blurbs_queued() - 1)->icon, l.change > 0 ? 2 : 3);
        EXPECT_EQ(team_blurb_queued_at(team_blurbs_queued() - 1)->duration, 20);
        game.trunk_loot[l.kind] = 0;
    }
    EXPECT_EQ(team_blurbs_queued(), 4);

    // A missing text queues as an empty one.
    EXPECT_EQ(team_queue_blurb(0, 0, 0, 0, nullptr, 5), 1);
    EXPECT_STREQ(team_blurb_queued_at(4)->text, "");
    EXPECT_STREQ(team_get_last_blurb_text(), "");
    team_set_last_blurb_text(nullptr);
    EXPECT_STREQ(team_blurb_queued_at(4)->text, "");
}

// A said line babbles in the speaker's voice: a woman's half a step higher.
TEST_F(RoadMsg, TheBabbleIsHigherForAWoman) {
    for (int female : {0, 1}) {
        roadmsg_reset();
        CHARACTER *c = named(5, "Abc");
        c->seed = 0;
        c->female = static_cast<decltype(c->female)>(female);
        sound_log_start();
        team_blurb_say(c, "hello there");
        team_update_blurbs();
        SoundFields f{};
        ASSERT_TRUE(sound_last_of(babble_effect, &f)) << female;
        EXPECT_FLOAT_EQ(f.pitch, female ? 0.5f : 0.25f);
        sound_log_stop();
    }
}

// The slots' rows: one column as wide as the box less 8 units, backed on the
// road and bare in the band, all hidden; the first layout alone empties the queue.
TEST_F(RoadMsg, TheSlotsLayOutInOneColumnAndTheFirstLayoutClears) {
    team_queue_blurb(0, 0, 0, 0, "before", 5);
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        main_buttons_start();
        team_layout_blurbs(flag);
        EXPECT_EQ(team_blurbs_queued(), 0);  // cleared once, and nothing queued since
        const float *box = button_box();
        const float W = static_cast<float>(zov_w());
        int slots = 0;
        for (int i = 0; i < buttons_count(); ++i) {
            const BUTTON *b = button_get(i);
            if (b->callback != btn_blurb) continue;
            ++slots;
            EXPECT_NEAR(b->x, (box[0] + box[2]) / 2 * W, 0.01f);
            EXPECT_NEAR(b->w, (box[2] - box[0]) * W - 8 * global_scale, 0.01f);
            EXPECT_EQ(b->backing == 0, flag == 1);
        }
        EXPECT_EQ(slots, BLURB_SLOTS);
        for (const BLURB &s : charblurbs.slots) EXPECT_EQ(s.countdown, 15);
    }
    team_queue_blurb(0, 0, 0, 0, "kept", 5);
    main_buttons_start();
    team_layout_blurbs(0);
    EXPECT_EQ(team_blurbs_queued(), 1);

    // Room for one slot only: it lays out alone and the row step stays as it was.
    const float dy = charblurbs.dy;
    main_buttons_start();
    while (buttons_count() < BUTTON_MAX - 1) ASSERT_NE(button_ex(0, 0, 0, "", nullptr), nullptr);
    team_layout_blurbs(0);
    EXPECT_EQ(button_get(BUTTON_MAX - 1)->callback, btn_blurb);
    EXPECT_FLOAT_EQ(charblurbs.dy, dy);
}

// The slide-in delay counts down a tick at a time once a blurb shows; a
// count of shown slots a script left below -1 starts again from none.
TEST_F(RoadMsg, TheDelayCountsDownAndABadShownCountStartsOver) {
    team_queue_blurb(0, 0, 0, 0, "a", 10);
    team_update_blurbs();
    EXPECT_EQ(charblurbs.delay, 15);
    for (int i = 1; i <= 17; ++i) {  // and it rests at 0, never below
        team_update_blurbs();
        EXPECT_EQ(charblurbs.delay, std::max(15 - i, 0)) << i;
    }
    const struct {
        int32_t before, after;
    } rows[] = {{-1, 0}, {-2, 1}, {-7, 1}, {2, 3}};
    for (const auto &r : rows) {
        roadmsg_reset();
        charblurbs.shown = r.before;
        team_queue_blurb(0, 0, 0, 0, "b", 2);
        team_update_blurbs();
        EXPECT_EQ(charblurbs.shown, r.after) << r.before;
    }
}

// A said line types behind a cursor glyph that blinks every two ticks.
TEST_F(RoadMsg, TheTypingCursorBlinksEveryTwoTicks) {
    team_layout_blurbs(0);
    team_blurb_say(named(7, "Ann"), "hello");
    team_update_blurbs();
    BUTTON *b = slot_button(0);
    ASSERT_NE(b, nullptr);
    const struct {
        int32_t tick;
        char glyph;
    } rows[] = {{1004, '\347'}, {1006, '\350'}, {1008, '\347'}, {1010, '\350'}};
    for (const auto &r : rows) {
        zov_ticks = r.tick;
        btn_blurb(b, BUTTON_MSG_UPDATE);
        const std::string label = b->text;
        ASSERT_FALSE(label.empty());
        EXPECT_EQ(label.back(), r.glyph) << r.tick;
    }
}
}  // namespace

namespace {
class RoadMsgScreen : public RoadMsg {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        RoadMsg::SetUp();
    }
    void TearDown() override {
        RoadMsg::TearDown();
        kit::close_sheets();
    }
    // Slot 0's button after one blurb of (charid, icon) came in and slid partway.
    static BUTTON *slot_showing(int32_t charid, int32_t icon) {
        main_buttons_start();
        team_layout_blurbs(0);
        team_queue_blurb(charid, icon, 0, 0, "news", 50);
        team_update_blurbs();
        BUTTON *b = slot_button(0);
        if (b) btn_blurb(b, BUTTON_MSG_UPDATE);
        return b;
    }
};

bool roadmsg_is_head(int id) {
    const auto in = [id](const SPRITE *sheet, int n) {
        return sheet && id >= sprite_get_id(sheet) && id < sprite_get_id(sheet) + n;
    };
    return in(male_heads, male_head_parts + male_head_parts_extra) || in(female_heads, female_head_parts + female_head_parts_extra);
}

// The picture beside a slot's text: the speaker's head, the event's icon (none
// for icon 0), or both with the icon on the right; the text takes the icon's
// colour, or the speaker's own when there is no icon.
TEST_F(RoadMsgScreen, ASlotDrawsWhoAndWhatInTheirColours) {
    chara_new_ex(7);
    const struct {
        int32_t charid, icon;
        int image_w;
        bool head, icon_shown;
        float r, g, b;  // the text's pen
    } rows[] = {{7, 0, 12, true, false, 0.7776f, 0.4102f, 0.9121f},
                {0, 2, 12, false, true, 0.25f, 1, 0.5f},
                {7, 2, 24, true, true, 0.25f, 1, 0.5f},
                {0, 0, 12, false, false, 1, 1, 1},
                {0, 1, 12, false, true, -1, -1, -1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.charid << " " << r.icon);
        roadmsg_reset();
        BUTTON *b = slot_showing(r.charid, r.icon);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->image_w, r.image_w);
        EXPECT_EQ(b->image_h, 20);
        turtle_set_pos(0, 0);
        turtle_set_rgba(1, 1, 1, 1);
        plots::start();
        reinterpret_cast<BUTTON_FN>(b->data)(b, BUTTON_MSG_CAPTION);
        plots::stop();
        double head_x = 0, icon_x = 0;
        int heads = 0, icons = 0;
        for (const plots::Plot &p : plots::seen()) {
            if (roadmsg_is_head(p.id)) ++heads, head_x = p.pen.x;
            if (p.id == icons16_id + r.icon) ++icons, icon_x = p.pen.x;
        }
        EXPECT_EQ(heads > 0, r.head);
        EXPECT_EQ(icons, r.icon_shown ? 2 : 0);  // its shadow, then itself
        if (r.head && r.icon_shown) {
            EXPECT_GT(icon_x, head_x);
        }
        if (r.r < 0) continue;
        plots::start();
        EXPECT_EQ(btn_blurb(b, BUTTON_MSG_CAPTION), 1);
        plots::stop();
        ASSERT_FALSE(plots::seen().empty());
        const TURTLE &pen = plots::seen().back().pen;  // the text's last letter
        EXPECT_NEAR(pen.r, r.r, 1e-3);
        EXPECT_NEAR(pen.g, r.g, 1e-3);
        EXPECT_NEAR(pen.b, r.b, 1e-3);
    }
    // Before it slides in a slot draws nothing at all.
    roadmsg_reset();
    BUTTON *b = slot_showing(0, 2);
    charblurbs.slots[0].countdown = 15;
    plots::start();
    EXPECT_EQ(btn_blurb(b, BUTTON_MSG_CAPTION), 1);
    plots::stop();
    EXPECT_TRUE(plots::seen().empty());
    // A speaker who said nothing still shows his head; an empty slot shows nothing.
    for (const int32_t who : {7, 0}) {
        SCOPED_TRACE(who);
        roadmsg_reset();
        main_buttons_start();
        team_layout_blurbs(0);
        team_queue_blurb(who, 0, 0, 0, "", 50);
        team_update_blurbs();
        BUTTON *quiet = slot_button(0);
        ASSERT_NE(quiet, nullptr);
        btn_blurb(quiet, BUTTON_MSG_UPDATE);
        ASSERT_STREQ(charblurbs.slots[0].label, "");
        plots::start();
        EXPECT_EQ(btn_blurb(quiet, BUTTON_MSG_CAPTION), 1);
        plots::stop();
        int heads = 0;
        for (const plots::Plot &p : plots::seen()) heads += roadmsg_is_head(p.id);
        EXPECT_EQ(heads > 0, who != 0);
    }
}

// Each event icon moves in its own way, by the tick: a bob (1), a rise (2) or
// a fall (3), a short hop (4), a shake (5), a white bob (6 to 24), and a white
// fading shake with the red icon above (25).
TEST_F(RoadMsgScreen, EachEventIconMovesByItsKind) {
    const struct {
        int icon;
        int32_t tick;
        double dx, dy;  // the pen moved by, across and up
        bool shake;     // dx, dy then scale the generator's first two draws
        float r, g, b;  // -1: the icon's own colour
    } rows[] = {
        {1, 0, 0, 1.41421, false, -1, -1, -1},     // 2 sin(2 x 45 + 45)
        {2, 0, 0, -2, false, -1, -1, -1},          // 4 sin^4(540) - 2
        {3, 0, 0, -2, false, -1, -1, -1},          // 2 - 4 sin^4(810)
        {4, 86, 0, -0.9047, false, -1, -1, -1},   // at p = 10/127: 2 sin(7200 p), the table a degree apart
        {4, 0, 0, 0, false, -1, -1, -1},           // past p = 0.3 it stands
        {5, 0, 2 * (0.75 + 0.25 * std::sin(225 * M_PI / 180)), 0, true, -1, -1, -1},
        {7, 10, 0, -1, false, 1, 1, 1},            // 2 sin(45 x 7 + 3 x 325)
        {24, 10, 0, 1, false, 1, 1, 1},            // 2 sin(45 x 24 + 3 x 1090)
        {25, 60, 4 * std::pow(1 - 33.0 / 127, 5), 0, true, 0.894f, 0.109f, 0.149f},  // at p = 33/127
        {25, 100, 0, 0, false, 0.894f, 0.109f, 0.149f},  // past half its cycle it keeps still
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.icon << " at " << r.tick);
        roadmsg_reset();
        BUTTON *b = slot_showing(0, r.icon);
        ASSERT_NE(b, nullptr);
        b->x = -b->w;  // the icon's phase from the slot's place: none
        zov_ticks = r.tick;
        turtle_set_pos(0, 0);
        turtle_set_angle(0);
        turtle_set_scale(1, 1);
        turtle_set_rgba(1, 1, 1, 1);
        plots::start();
        reinterpret_cast<BUTTON_FN>(b->data)(b, BUTTON_MSG_CAPTION);
        plots::stop();
        ASSERT_EQ(plots::seen().size(), 2u);
        const plots::Plot &shadow = plots::seen()[0], &icon = plots::seen()[1];
        EXPECT_EQ(icon.id, icons16_id + r.icon);
        double dx = r.dx, dy = r.dy;
        if (r.shake) {
            const int32_t t = r.tick + 45 * r.icon;
            uint32_t seed = static_cast<uint32_t>(t / 2);
            const float ux = frnd_ex(&seed, -1, 1), uy = frnd_ex(&seed, -1, 1);
            dy = r.dx * uy, dx = r.dx * ux;
        }
        EXPECT_NEAR(icon.pen.x, dx, 1e-3);
        EXPECT_NEAR(icon.pen.y, -dy, 1e-3);
        EXPECT_NEAR(shadow.pen.x, dx + 1, 1e-3);
        EXPECT_EQ(shadow.pen.r + shadow.pen.g + shadow.pen.b, 0.0f);
        if (r.r >= 0) {
            EXPECT_NEAR(icon.pen.r, r.r, 1e-3);
            EXPECT_NEAR(icon.pen.g, r.g, 1e-3);
            EXPECT_NEAR(icon.pen.b, r.b, 1e-3);
        } else {
            TURTLE saved = turtle;
            game_icon_clr_turtle(r.icon);
            EXPECT_NEAR(icon.pen.r, turtle.r, 1e-3);
            EXPECT_NEAR(icon.pen.g, turtle.g, 1e-3);
            EXPECT_NEAR(icon.pen.b, turtle.b, 1e-3);
            turtle = saved;
        }
    }
}

// A line the scripts put beside the road, as its slot shows it.
struct RoadmsgLine {
    std::string text;  // what the speaker says, or the whole note
    bool said;         // spoken by a member (name, colon, quotes, typed out)
    bool named;        // a member's name in front (said, or told of a member)
};

// Every road line in the shipped scripts: a literal text that a blurb word
// takes (say, say-any, note, day-note, .blurbquote, .blurbemit), the causes
// that end the line naming one who falls (fall-cause's first and those
// falls-by gives), and the lines the scripts put together from parts, at
// their longest.
std::vector<RoadmsgLine> roadmsg_script_lines() {
    std::vector<RoadmsgLine> lines;
    const std::regex use("\"([^\"]*)\"\\s+(?:swap\\s+#character\\s+|swap\\s+|over\\s+)?(say-any|say|note|day-note|falls-by|value fall-cause|\\.blurbquote|\\.blurbemit)(?=\\s|$)");
    for (const auto &entry : std::filesystem::directory_iterator("ashenforth")) {
        if (entry.path().extension() != ".af") continue;
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        for (std::sregex_iterator m(text.begin(), text.end(), use), end; m != end; ++m) {
            const std::string word = (*m)[2];
            const bool told = word == "note" || word == "day-note";
            const bool cause = word == "falls-by" || word == "value fall-cause";
            lines.push_back({(*m)[1], !told && !cause && word != ".blurbemit", !told});
        }
    }
    lines.push_back({"Day 6, afternoon", false, false});
    lines.push_back({"went their own way.", false, true});
    lines.push_back({"Jasper did not make it.", false, false});  // the road names the fallen a line each
    return lines;
}

// Every road line of the scripts shows whole in its slot, on the narrowest
// road the window gives (240 across), said by a member of the longest name
// the name lists hold: a slot has room for one line, and a longer one is cut.
TEST_F(RoadMsgScreen, EveryRoadLineOfTheScriptsShowsWholeInItsSlot) {
    ASSERT_EQ(scaled_w, 240);
    CHARACTER *c = named(7, "Jasper");
    const std::vector<RoadmsgLine> lines = roadmsg_script_lines();
    EXPECT_GE(lines.size(), 40u);
    for (const RoadmsgLine &line : lines) {
        SCOPED_TRACE(line.text);
        roadmsg_reset();
        main_buttons_start();
        team_layout_blurbs(0);
        std::string shown;
        if (line.said) {
            shown = team_blurb_say(c, line.text.c_str());
        } else if (line.named) {
            shown = team_blurb_emit(c, line.text.c_str());
        } else {
            team_queue_blurb(0, 0, 0, 0, line.text.c_str(), 50);
            shown = line.text;
        }
        team_update_blurbs();
        BUTTON *b = slot_button(0);
        ASSERT_NE(b, nullptr);
        for (int frame = 0; frame < 200; ++frame) btn_blurb(b, BUTTON_MSG_UPDATE);  // slid in, typed out
        ASSERT_STREQ(charblurbs.slots[0].label, shown.c_str());
        plots::start();
        btn_blurb(b, BUTTON_MSG_CAPTION);
        plots::stop();
        std::string want;
        for (char ch : shown)
            if (ch != ' ') want += ch;
        EXPECT_EQ(plots::drawn_glyphs(), want);
    }
}

}  // namespace
