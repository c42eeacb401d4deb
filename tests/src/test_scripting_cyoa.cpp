// Dialog, road-message and music words through the real script host: the
// dialog setters, a road event taken end to end, the road{ blurb words and
// their makers, the loot report and refused music names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/extras/particles.h"
#include "framework/core/zov.h"
#include "src/roadmsg.h"
#include "src/screen_utils.h"
#include "src/cyoa.h"
#include "src/team.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_music.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {

std::string cyoa_stack() { return script_stack_text(sys()); }


// Fills the character record with this id in place. The name is copied unchecked, so it must fit
// the record's name field. Callers must pass an id whose record exists, because the pointer from
// chara_get is used at once.
CHARACTER *member(int id, const char *name) {
    CHARACTER *c = chara_get(id);
    c->id = id;
    c->health = 3;  // stat changes are told only of the living
    std::strcpy(c->name, name);
    return c;
}

class ScriptingCyoa : public kit::ScriptTable {
protected:
    std::string stack_text() override { return cyoa_stack(); }
    void SetUp() override {
        main_music_reset();
        std::memset(&game, 0, sizeof game);
        // The title screen is neither road nor mission, so cyoa-start gives no "?" button until a
        // test changes the mode.
        game.mode = GAME_MODE_TITLE;
        // A plain blurb takes its duration from this number, so the dropped-qmsg test expects 15.
        session.blurb_speed = 15;
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        roadmsg_reset();
        // Set after the boot, so a dialog left by an earlier test or by the boot scripts can't
        // reach a test.
        cyoa_info = CYOA_INFO{};
        member(1, "ASTRID");
        member(2, "BORIS");
    }
    void TearDown() override {
        script_reset();
        main_music_reset();
    }
};

// Sets a dialog up through its words, then compares the C record with what was asked for. The
// second half switches the picture between an event card and a character's figure and clears it
// each way.
TEST_F(ScriptingCyoa, DialogWords) {
    // none yet: a dialog counts as active only in the tick it was set up and the next
    const int32_t kept_ticks = zov_ticks;
    // The clock is pinned so that the cyoa-active? answers don't depend on when the test runs: 0
    // for the reset dialog, then 1 once cyoa-start- has run at this same tick.
    zov_ticks = 1000;
    const ScriptRow none[] = {{"cyoa-active?", 0, "i:0"}};
    run_rows(none, std::size(none));
    const ScriptRow rows[] = {
        {"cyoa-start- \"A long title that runs on past forty characters\" cyoa-title!", 0, ""},
        {"\"Rain.\" cyoa-text! \" More.\" cyoa-text-append cyoa-text-cr cyoa-leftjust", 0, ""},
        {"cyoa-add-choice \"Go\" cyoa-choice-text! 7 cyoa-choice-num! 9 cyoa-choice-iconid!", 0, ""},
        {"2 cyoa-choice-charid! cyoa-choice-esc-default", 0, ""},
        {"cyoa-add-choice -1 cyoa-choice-charid! 3 cyoa-choice-charid! 256 cyoa-choice-charid!", 0, ""},
        {"12 cyoa-image-icon! 0.5 0.25 1 cyoa-image-iconrgb! 3 cyoa-icon-hint! 20 cyoa-fade! 300 cyoa-clickspeed!",
         0, ""},
        {"cyoa-active? cyoa-picked cyoa-chosen-num cyoa-chosen-charid cyoa-show", 0, "i:1 i:0 i:7 i:2"},
        {"cyoa-chosen-text", 0, "s:Go"},
    };
    run_rows(rows, std::size(rows));
    zov_ticks = kept_ticks;
    // A reference, not a copy: the checks further down read the live dialog again after more words
    // have run.
    const CYOA_INFO &c = cyoa_info;
    // The title is cut at 40 characters, so "characters" loses its last seven letters.
    EXPECT_STREQ(c.title, "A long title that runs on past forty cha");
    // Text set, appended to and closed by cyoa-text-cr, which adds the single line break.
    EXPECT_STREQ(c.text, "Rain. More.\n");
    EXPECT_EQ(c.textmode, 0);
    ASSERT_EQ(c.count, 2);
    // The choice words act on the choice added last. Icon 9 was stored before the second
    // cyoa-add-choice, so it belongs to choice 0.
    EXPECT_EQ(c.choices[0].iconid, 9);
    EXPECT_EQ(c.choices[0].esc_default, 1);
    EXPECT_EQ(c.choices[1].charid, 0);  // -1, a nameless 3 and 256 name nobody
    EXPECT_NE(c.picture, nullptr);      // the event card
    EXPECT_EQ(c.picture_param, 12);
    EXPECT_EQ(c.tint_r, 0.5f);
    EXPECT_EQ(c.tint_g, 0.25f);
    EXPECT_EQ(c.tint_b, 1.0f);
    EXPECT_EQ(c.fade, 20);
    // Only the low eight bits are kept: 300 - 256 = 44.
    EXPECT_EQ(c.clickspeed, 300 & 255);
    EXPECT_EQ(c.icon_hint, 3);
    EXPECT_EQ(c.title_popup_fn, nullptr);  // on the title screen: no "?" button
    // Remembered to tell the two kinds of picture apart later, since the card and the figure are
    // drawn by different functions.
    const BUTTON_FN card = c.picture;
    const ScriptRow after[] = {
        {"-1 cyoa-image-icon! 2 cyoa-char-icon!", 0, ""},
        {"-4 cyoa-char-icon!", 0, ""},
    };
    // The two rows are run one at a time, because the second clears the picture that the first
    // leaves for checking.
    run_rows(after, 1);
    EXPECT_NE(c.picture, nullptr);  // the character's figure now
    EXPECT_NE(c.picture, card);
    EXPECT_EQ(c.picture_param, 2);
    run_rows(after + 1, 1);
    EXPECT_EQ(c.picture, nullptr);
    EXPECT_EQ(c.picture_param, 0);  // cleared whole
    // Either word's negative value clears the picture, even one the other word has set: here the
    // sprite word removes the character's figure.
    ASSERT_EQ(script_do("2 cyoa-char-icon! -1 cyoa-image-icon!"), 0);
    EXPECT_EQ(c.picture, nullptr);
    EXPECT_EQ(c.picture_param, 0);
    // Sprite 0 and character 0 are pictures too: only a negative one clears it.
    ASSERT_EQ(script_do("0 cyoa-image-icon!"), 0);
    EXPECT_EQ(c.picture, card);
    EXPECT_EQ(c.picture_param, 0);
    ASSERT_EQ(script_do("-1 cyoa-image-icon! 0 cyoa-char-icon!"), 0);
    EXPECT_NE(c.picture, nullptr);
    EXPECT_NE(c.picture, card);
    EXPECT_EQ(c.picture_param, 0);
}

// Covers both ends of the id range, where an off-by-one check would turn a real character away.
TEST_F(ScriptingCyoa, AChoiceMayNameTheLastCharacter) {
    member(CHARACTERS_MAX - 1, "ZED");
    ASSERT_EQ(scriptf_do("cyoa-start- cyoa-add-choice %d cyoa-choice-charid!", CHARACTERS_MAX - 1), 0) << console();
    EXPECT_EQ(cyoa_info.choices[0].charid, CHARACTERS_MAX - 1);
    member(0, "NIL");  // and the first record
    ASSERT_EQ(script_do("0 cyoa-choice-charid!"), 0) << console();
    // The choice held the last id until now, so a 0 here shows that the word did write to it.
    EXPECT_EQ(cyoa_info.choices[0].charid, 0);
}

// cyoa-start picks the popup by game mode, while cyoa-start- leaves it out.
TEST_F(ScriptingCyoa, StartGivesTheTabButtonOnTheRoadAndOnAMission) {
    game.mode = GAME_MODE_ROAD;
    ASSERT_EQ(script_do("cyoa-start"), 0);
    EXPECT_STREQ(cyoa_info.title_popup_label, "?");
    EXPECT_EQ(cyoa_info.title_popup_fn, team_char_road_tabscreen_no_esc);
    game.mode = GAME_MODE_MISSION;
    ASSERT_EQ(script_do("cyoa-start"), 0);
    EXPECT_EQ(cyoa_info.title_popup_fn, team_char_mission_tabscreen);
    // The mode is still the mission and the last dialog had the button, so this also shows that a
    // new dialog drops what the one before it had.
    ASSERT_EQ(script_do("cyoa-start-"), 0);
    EXPECT_EQ(cyoa_info.title_popup_fn, nullptr);
}

// Wrong input must end the run with an error and leave the choice's handler unset.
TEST_F(ScriptingCyoa, BadDialogInputAborts) {
    ASSERT_EQ(script_do("cyoa-start-"), 0);
    // The new dialog has no choices, so index 4 points at nothing and asking for its text raises
    // the null error.
    cyoa_info.picked = 4;
    EXPECT_EQ(script_do("cyoa-chosen-text"), FS_ERR_NULL);
    EXPECT_EQ(script_do("cyoa-add-choice 5 cyoa-choice-handler!"), FS_ERR_BAD_REFERENCE);
    // Works on the choice added by the line before, which stays although that run aborted at its
    // handler.
    EXPECT_EQ(script_do("0 cyoa-choice-handler!"), FS_ERR_BAD_REFERENCE);
    EXPECT_EQ(cyoa_info.choices[0].handle, 0u);
    // What #thing pushes is no character, so .blurbemit refuses it.
    EXPECT_NE(script_do("\"x\" 3 #thing .blurbemit"), 0);
    EXPECT_NE(console().find("INVALID CHARACTER\n"), std::string::npos) << console();
}

// Follows one event from its script text to the dialog, then through the chosen handler to the
// queued blurbs.
TEST_F(ScriptingCyoa, RoadEventEndToEnd) {
    game.mode = GAME_MODE_ROAD;
    game.team_charid[0] = 1;
    // Slot 1 stays empty on purpose: the loot report has to add up members on both sides of a gap.
    game.team_charid[2] = 2;
    chara_get(1)->loot[1] = 3;
    chara_get(2)->loot[1] = 2;
    chara_get(2)->loot[4] = -1;
    game.trunk_loot[1] = 10;
    // The two handlers are defined before fork because ['] looks its word up while fork is being
    // compiled. The went variable records which handler ran.
    const char *event =
        "0 value went "
        ": go-left  1 to went  road{ qmsg \"They went left.\" txt 40 pause } ; "
        ": go-right 2 to went  \"the long way\" 2 #character .blurbemit 3 STAT_STRENGTH 1 #character .blurbstat ; "
        ": fork "
        "  cyoa-start \"Fork\" cyoa-title! \"A fork in the road.\" cyoa-text! cyoa-text-cr cyoa-loot-text "
        "  cyoa-add-choice \"Left\" cyoa-choice-text! 1 cyoa-choice-num! ['] go-left cyoa-choice-handler! "
        "  cyoa-add-choice \"Right\" cyoa-choice-text! 2 cyoa-choice-num! ['] go-right cyoa-choice-handler! "
        "  cyoa-choice-esc-default ; "
        "fork";
    ASSERT_EQ(script_do(event), 0) << console();
    EXPECT_STREQ(cyoa_info.title, "Fork");
    // Food is 3 + 2 = 5 carried, and the trunk goes from 10 to 15. Ammo is -1 against an empty
    // trunk, so the total shown is -1. Kinds that nobody carries get no line.
    EXPECT_STREQ(cyoa_info.text, "A fork in the road.\n"
                                 "\272 + 5, \361total food\360 10 \231 15\n"
                                 "\266 + -1, \361total pistol ammo\360 0 \231 -1\n");
    ASSERT_EQ(cyoa_info.count, 2);
    EXPECT_STREQ(cyoa_info.choices[1].text, "Right");
    EXPECT_EQ(cyoa_info.title_popup_fn, team_char_road_tabscreen_no_esc);

    // Taking the second choice: it is picked and its word runs.
    cyoa_info.picked = 1;
    ASSERT_EQ(script_do_handle(cyoa_info.choices[1].handle), 0) << console();
    ASSERT_EQ(script_do("went cyoa-picked cyoa-chosen-num cyoa-chosen-text"), 0);
    EXPECT_EQ(cyoa_stack(), "i:2 i:1 i:2 s:Right");
    // One blurb from .blurbemit and one from .blurbstat. The road{ qmsg of go-left isn't among
    // them, as that handler never ran.
    ASSERT_EQ(team_blurbs_queued(), 2);
    // .blurbemit puts the speaker's name before the text.
    EXPECT_STREQ(team_blurb_queued_at(0)->text, "BORIS the long way");
    EXPECT_EQ(team_blurb_queued_at(0)->charid, 2);
    EXPECT_EQ(team_blurb_queued_at(1)->charid, 1);
    EXPECT_EQ(team_blurb_queued_at(1)->icon, 2);
}

// The last loot kind is counted as the others are.
TEST_F(ScriptingCyoa, LootTextTellsTheLastKind) {
    game.team_charid[1] = 2;
    chara_get(2)->loot[CHARA_LOOT_KINDS - 1] = 2;
    game.trunk_loot[CHARA_LOOT_KINDS - 1] = 3;
    ASSERT_EQ(script_do("cyoa-start- \"Loot:\" cyoa-text! cyoa-loot-text"), 0) << console();
    char line[128];
    // Two carried and three in the trunk make 5. No cyoa-text-cr follows "Loot:", so the report
    // starts on the same line.
    std::snprintf(line, sizeof line, "Loot:%c + 2, \361total %s\360 3 \231 5\n", game_loot_stat_icon(CHARA_LOOT_KINDS - 1),
                  game_loot_stat_name(CHARA_LOOT_KINDS - 1));
    EXPECT_STREQ(cyoa_info.text, line);
}

// With no one in the party the text keeps its exact length, without even a line break added.
TEST_F(ScriptingCyoa, LootTextOfAnEmptyPartyAppendsNothing) {
    ASSERT_EQ(script_do("cyoa-start- \"Quiet.\" cyoa-text! cyoa-loot-text"), 0);
    EXPECT_STREQ(cyoa_info.text, "Quiet.");
}

// qmsg queues a blurb and the road{ setters that follow change that newest one. The rows share one
// queue, so the indexes below follow the order of the words.
TEST_F(ScriptingCyoa, RoadWordsFillTheLastBlurb) {
    // Differs from the 15 of the set-up, so a duration of 40 must come from the current speed.
    session.blurb_speed = 40;
    game.trunk_loot[3] = 5;  // a loss is told only of what the trunk holds
    const ScriptRow rows[] = {
        {"road{ qmsg }", 0, ""},
        {"road{ qmsg 2 charid 40 icon 3 tab 90 pause 4 flash \"On the road again.\" txt } blurbtext@", 0,
         "s:On the road again."},
        {"3 1 blurbloot -2 3 blurbloot 0 3 blurbloot 2 9 blurbloot", 0, ""},
        {"\"Hold on!\" 1 #character .blurbquote 2 1 #character .blurbreveal", 0, ""},
    };
    run_rows(rows, std::size(rows));
    // Two from qmsg, two from blurbloot, one quote and one reveal. The other two blurbloot calls
    // add nothing: one has the amount 0, the other the kind 9, past the last kind.
    ASSERT_EQ(team_blurbs_queued(), 6);
    EXPECT_EQ(team_blurb_queued_at(0)->duration, 40);
    // The text a qmsg carries until txt replaces it.
    EXPECT_STREQ(team_blurb_queued_at(0)->text, "BLANK");
    EXPECT_EQ(team_blurb_queued_at(0)->charid, 0);  // a plain blurb: nobody, no icon, no tab, shown at once
    EXPECT_EQ(team_blurb_queued_at(0)->icon, 0);
    EXPECT_EQ(team_blurb_queued_at(0)->tab, 0);
    EXPECT_EQ(team_blurb_queued_at(0)->mode, 0);
    const BLURB &b = *team_blurb_queued_at(1);
    EXPECT_EQ(b.charid, 2);
    EXPECT_EQ(b.icon, 40);  // unclamped until shown
    EXPECT_EQ(b.tab, 3);
    EXPECT_EQ(b.duration, 90);
    EXPECT_EQ(b.flash, 4);
    EXPECT_STREQ(b.text, "On the road again.");
    EXPECT_EQ(team_blurb_queued_at(2)->icon, 2);
    EXPECT_EQ(team_blurb_queued_at(3)->icon, 3);
    EXPECT_EQ(team_blurb_queued_at(4)->mode, 1);
    EXPECT_EQ(team_blurb_queued_at(5)->icon, 1);
    // Only part of the text is compared, since the character's name comes before it.
    const std::string revealed = std::string("'s ") + chara_stat_name(2) + " revealed";
    EXPECT_NE(std::string(team_blurb_queued_at(5)->text).find(revealed), std::string::npos) << team_blurb_queued_at(5)->text;
    ASSERT_EQ(script_do("road{ clear }"), 0);
    EXPECT_EQ(team_blurbs_queued(), 0);
}

// When qmsg is dropped, the newest blurb in the queue is still the older one. The setters after it
// must not write there.
TEST_F(ScriptingCyoa, SettersAfterADroppedQmsgChangeNothing) {
    ASSERT_EQ(script_do("road{ qmsg \"first\" txt }"), 0);
    // A dialog is up and less blurbage is set: the next plain blurb is dropped.
    game.less_blurbage = 1;
    // Stamping the dialog with the current tick makes it count as active without running any
    // dialog word.
    cyoa_info.stamp = zov_ticks.load();
    ASSERT_EQ(script_do("road{ qmsg \"second\" txt 5 charid 99 pause }"), 0);
    ASSERT_EQ(team_blurbs_queued(), 1);
    EXPECT_STREQ(team_blurb_queued_at(0)->text, "first");
    EXPECT_EQ(team_blurb_queued_at(0)->charid, 0);
    EXPECT_EQ(team_blurb_queued_at(0)->duration, 15);
    // The dialog still bears its stamp, so lifting this setting alone lets blurbs in again, and
    // txt reaches the new one.
    game.less_blurbage = 0;
    ASSERT_EQ(script_do("road{ qmsg \"third\" txt }"), 0);
    ASSERT_EQ(team_blurbs_queued(), 2);
    EXPECT_STREQ(team_blurb_queued_at(1)->text, "third");
}

// 13 is the first id past the stats and -1 the one before them. Both blurb words make the same
// check, and a refused call queues nothing.
TEST_F(ScriptingCyoa, BlurbStatOutsideTheStatsAborts) {
    for (const char *text : {"1 13 1 #character .blurbstat", "1 -1 1 #character .blurbstat", "13 1 #character .blurbreveal"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(script_do(text), 0);
        EXPECT_NE(console().find("bad stat id #"), std::string::npos) << console();
        EXPECT_EQ(team_blurbs_queued(), 0);
    }
}

TEST_F(ScriptingCyoa, MusicWordsRefuseNamesOutsideTheMusicFolder) {
    main_music_disable(1);  // requests are remembered, nothing is loaded
    ASSERT_EQ(script_do("\"road.ogg\" $music-load"), 0) << console();
    EXPECT_STREQ(main_music_last_known(), "road.ogg");
    // A step to the parent folder, an absolute path and a backslash are each refused, and the name
    // accepted before stays the last known.
    for (const char *text : {"\"../x\" $music-load", "\"/etc/x\" $music-load", "30 \"a\\\\b\" $music-fade-load"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(script_do(text), 0);
        EXPECT_NE(console().find("music '"), std::string::npos) << console();
        EXPECT_STREQ(main_music_last_known(), "road.ogg");
    }
    // Called by the host outside a run the refusal only prints: nothing is asked for either.
    for (const char *word : {"$music-load", "$music-fade-load"}) {
        SCOPED_TRACE(word);
        // This run only leaves the arguments on the stack. The word is then called straight from
        // C++, where no run is under way to abort.
        ASSERT_EQ(script_do("30 \"../x\""), 0) << console();
        fs_word *w = fs_find_word_handle(sys(), word);
        ASSERT_NE(w, nullptr);
        w->exec(sys());
        // $music-load takes only the name and leaves the 30, so whatever remains is removed before
        // the next word.
        fs_remove(sys(), fs_depth(sys()));
        EXPECT_STREQ(main_music_last_known(), "road.ogg");
    }
    EXPECT_EQ(script_do("0.5 music-vol!"), 0);
}

}  // namespace
