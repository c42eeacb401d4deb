// Character selection in a mission, in a real window: two pads' cursors over a
// party of three, joins, leaves, takeovers, temporaries and the character
// events the scripts hear at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "report_kit.h"
#include "screen_kit.h"
#include "sound_kit.h"
#include "src/character.h"
#include "src/charselect.h"
#include "src/cursor.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/main_tabs.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "world_kit.h"

namespace {

void mission_update() {}
void mission_render() {}
STATE mission_like = {nullptr, mission_update, mission_render, nullptr};

struct Told {
    CHARACTER *chara;
    int32_t joined, event;
};
std::vector<Told> told;

// The scripts' main-event word: logs what event 24 passes and leaves litter behind.
void word_record(fs_system *sys) {
    told.push_back({static_cast<CHARACTER *>(fs_get_user_of(sys, -3, 2)), fs_get_int(sys, -2), fs_get_int(sys, -1)});
    fs_push_int(sys, 99);
}

class CharSelect : public ::testing::Test {
protected:
    THING *m[4] = {};
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        main_tabs_init();
        charselect_reset();
        cursor_init();
        game_reset();
        chara_reset();
        game_things_init();
        particles_init();
        ASSERT_TRUE(kit::boot_scripts());
        fs_register_func(script_get_sys(), "record-chara", word_record, 0);
        main_register_event_handle(script_find_word_handle("record-chara"));
        told.clear();
        sound_log_start();
        game.mode = GAME_MODE_MISSION;
        zov_ticks = 5000;
        kit::switch_to(&mission_like);
    }
    void TearDown() override {
        sound_log_stop();
        main_register_event_handle(0);
        script_reset();
        game_things_init();
        game_reset();
        chara_reset();
        cursor_init();
        kit::close_sheets();
        kit::reset_shell();
    }
    // Members 1..n at the mission with bodies; member 1 leads. Players: the first `players` members.
    void party(int n, int players) {
        for (int i = 0; i < n; ++i) m[i] = member(i + 1, i);
        game.leader_charid = 1;
        game.leader_playerid = 0;
        for (int p = 0; p < players; ++p) game.players[p] = m[p];
    }
    static THING *member(int id, int slot) {
        CHARACTER *c = chara_get(id);
        chara_new_ex(id);
        c->health = 3;
        c->party = 1;
        c->location = LOCATION_MISSION;
        c->team_status = TEAM_STATUS_RECRUITED;
        game.team_charid[slot] = id;
        THING *t = thing_new(THING_HUMAN);
        t->charid = id;
        t->mapid = 0;
        c->cur_thingid = static_cast<int16_t>(t->id);
        t->pos = t->oldpos = {100.0f + 20 * slot, 100, 0};
        return t;
    }
    // The second pad's cursor shown beside the first: cursors 2 and 3 stay hidden.
    static void pads(int n) {
        for (int c = 1; c < CURSOR_COUNT; ++c) cursor_set_hide_timeout(c, 300);
        for (int c = 1; c < n; ++c) cursor_reset_hide_timeout(c);
    }
    static void open() {
        main_push_popup_state(charselect_layout);
        kit::tick(3);
    }
    // A click as player p's cursor gives it.
    static void pad_click(int p, const BUTTON *b) {
        ASSERT_NE(b, nullptr);
        button_do_click_ex(sat_i32(b->x + 1), sat_i32(b->y), 16 + p, 0, BUTTON_EVENT_RELEASE);
    }
    static BUTTON *member_btn(int id) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_human && button_get(i)->id == id) return button_get(i);
        return nullptr;
    }
    static BUTTON *temp_btn() {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_temp_char) return button_get(i);
        return nullptr;
    }
    static void confirm() {
        ASSERT_NE(main_tabscreen_start_btn, nullptr);
        pad_click(0, main_tabscreen_start_btn);
    }
    static int cant() { return sounds_of(fm_effect, 0.2f); }
};

TEST_F(CharSelect, TheLayoutIsOneTabOnceATick) {
    party(3, 2);
    pads(2);
    open();
    EXPECT_EQ(state_current(), &popup_state);
    EXPECT_EQ(main_tabscreen_count(), 1);
    EXPECT_STREQ(main_tabscreen_name(0), "\371SELECT CHARACTER");
    EXPECT_NE(member_btn(1), nullptr);
    EXPECT_NE(member_btn(3), nullptr);
    const int n = buttons_count();
    charselect_layout();  // a later tick: laid out again, alike
    EXPECT_EQ(buttons_count(), n);
    const uint32_t gen = buttons_generation();
    charselect_layout();  // the same tick: nothing
    EXPECT_EQ(buttons_generation(), gen);
    // The members stand on one frame filling the tab's page.
    BUTTON *frame = nullptr;
    for (int i = 0; i < buttons_count() && !frame; ++i)
        if (button_get(i)->callback == main_btn_framed && button_get(i)->no_click && !button_get(i)->text) frame = button_get(i);
    ASSERT_NE(frame, nullptr);
    float box[4];
    game_upper_box(box);
    EXPECT_NEAR(frame->x, (box[0] + box[2]) / 2 * zov_w(), 0.01f);
    EXPECT_NEAR(frame->y, (box[1] + box[3]) / 2 * zov_h(), 0.01f);
    // Cursors: each player on his own member.
    EXPECT_EQ(cursor_current_button(0), member_btn(1));
    EXPECT_EQ(cursor_current_button(1), member_btn(2));
    EXPECT_EQ(cursor_current_button(2), member_btn(3));  // a joining pad's starts on the member no player has
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/charselect.png");
}

TEST_F(CharSelect, NoLeaveForALonePlayerOrALoneMember) {
    struct Row {
        int members, players, who;
        bool leaves;
    };
    for (const Row r : {Row{1, 1, 0, false}, Row{3, 1, 0, false}, Row{1, 2, 0, false}, Row{3, 2, 1, true}}) {
        SCOPED_TRACE(testing::Message() << r.members << " members, " << r.players << " players");
        TearDown();
        SetUp();
        party(r.members, r.players);
        if (r.members == 1 && r.players == 2) {  // the second player's member is back at the car
            game.players[1] = member(2, 1);
            chara_get(2)->location = LOCATION_ROAD;
        }
        pads(2);
        open();
        THING *own = game.players[r.who];
        pad_click(r.who, member_btn(own->charid));
        EXPECT_EQ(game.players[r.who] == nullptr, r.leaves);
        EXPECT_EQ(cant(), r.leaves ? 0 : 1);
        EXPECT_EQ(sounds_of(fm_effect, 2.0f), r.leaves ? 1 : 0);  // the leave sound
    }
}

TEST_F(CharSelect, ClickingAnotherPlayersMemberTakesItOverWithTheLead) {
    party(3, 2);
    pads(2);
    open();
    pad_click(1, member_btn(1));  // the leader's member
    EXPECT_EQ(game.players[1], m[0]);
    EXPECT_EQ(game.players[0], nullptr);
    EXPECT_EQ(game.leader_playerid, 1);
    EXPECT_EQ(m[0]->stun, 15);
    EXPECT_EQ(sounds_of(fm_effect, 0.3f), 1);
    pad_click(0, member_btn(3));  // a free member: the full join sound
    EXPECT_EQ(game.players[0], m[2]);
    EXPECT_EQ(sounds_of(fm_effect, 1.0f), 1);
    // The mouse is no player's cursor.
    button_do_click_ex(sat_i32(member_btn(2)->x + 1), sat_i32(member_btn(2)->y), 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(player_id_from_thing(m[1]), 0);
    EXPECT_EQ(player_id_from_thing(nullptr), 0);  // no thing is no player, though slots 2 and 3 are empty
    // The last cursor's device is the last player's.
    pad_click(CURSOR_COUNT - 1, member_btn(2));
    EXPECT_EQ(game.players[CURSOR_COUNT - 1], m[1]);
    // Nor is a device past the last cursor's: the member stays with its player.
    button_do_click_ex(sat_i32(member_btn(1)->x + 1), sat_i32(member_btn(1)->y), 16 + CURSOR_COUNT, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(game.players[1], m[0]);
}

TEST_F(CharSelect, GivingUpTheLeadersThingPassesTheLead) {
    party(3, 2);
    game.players[1] = nullptr;
    game.players[2] = m[1];
    pads(3);
    open();
    pad_click(0, member_btn(1));
    EXPECT_EQ(game.players[0], nullptr);
    EXPECT_EQ(game.leader_playerid, 2);
    EXPECT_EQ(player_get(), m[1]);
}

// The lead goes with the leader's member to whoever takes it, and to the first
// player left when its player leaves; with no leading character the first taken leads.
TEST_F(CharSelect, TheLeadFollowsTheLeadersMember) {
    party(3, 3);
    pads(3);
    open();
    pad_click(2, member_btn(1));
    EXPECT_EQ(game.leader_playerid, 2);
    EXPECT_EQ(player_get(), m[0]);

    TearDown();
    SetUp();
    party(3, 2);
    game.leader_playerid = 1;
    pads(2);
    open();
    pad_click(1, member_btn(2));  // the leading player leaves
    EXPECT_EQ(game.players[1], nullptr);
    EXPECT_EQ(game.leader_playerid, 0);
    EXPECT_EQ(player_get(), m[0]);

    TearDown();
    SetUp();
    party(3, 1);
    game.leader_charid = 0;
    pads(2);
    open();
    pad_click(1, member_btn(3));
    EXPECT_EQ(game.leader_charid, 3);

    // A leading player's number past the last is the first player's.
    TearDown();
    SetUp();
    party(3, 3);
    game.leader_playerid = 4;
    pads(3);
    open();
    pad_click(2, member_btn(1));
    EXPECT_EQ(game.leader_playerid, 2);
}

TEST_F(CharSelect, TheTemporarySlotNeedsTwoCursorsEveryMemberTakenAndRoom) {
    struct Row {
        int members, players, cursors, temps;
        bool offered;
    };
    for (const Row r : {Row{1, 1, 2, 0, true}, Row{1, 1, 1, 0, false}, Row{2, 1, 2, 0, false}, Row{1, 1, 2, 2, true},
                        Row{1, 1, 2, 3, false},
                        Row{4, 4, 4, 0, true}}) {  // a full team all played: the fifth button
        SCOPED_TRACE(testing::Message() << r.members << " members, " << r.cursors << " cursors, " << r.temps);
        TearDown();
        SetUp();
        party(r.members, r.players);
        game.temps_used = r.temps;
        pads(r.cursors);
        open();
        EXPECT_EQ(temp_btn() != nullptr, r.offered);
    }
}

TEST_F(CharSelect, AConfirmedTemporaryIsToldAtOnceAndItsLeaveOnce) {
    party(1, 1);
    pads(2);
    open();
    pad_click(0, temp_btn());  // player 0 has a member: refused
    EXPECT_EQ(charselect_temp_slot(0), nullptr);
    EXPECT_EQ(cant(), 1);
    pad_click(1, temp_btn());
    EXPECT_EQ(charselect_temp_slot(1), temp_btn());
    confirm();
    ASSERT_EQ(told.size(), 1u);
    CHARACTER *temp = told[0].chara;
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(told[0].joined, 1);
    EXPECT_EQ(told[0].event, MAIN_EVENT_MISSION_CHARACTER);
    EXPECT_EQ(fs_depth(script_get_sys()), 0);  // the word's litter is gone
    EXPECT_EQ(state_current(), &mission_like);
    ASSERT_NE(game.players[1], nullptr);
    EXPECT_EQ(human_char(game.players[1]), temp);
    EXPECT_EQ(temp->temp, CHARA_TEMP_IN_PLAY);
    EXPECT_EQ(temp->location, LOCATION_MISSION);
    EXPECT_EQ(game.players[1]->pos.x, m[0]->pos.x);
    EXPECT_EQ(game.temps_used, 1);
    // The temporary's player leaves it: told once, however often the screen is confirmed.
    for (int round = 0; round < 3; ++round) {
        kit::tick();
        open();
        if (round == 0) pad_click(1, member_btn(chara_id(temp)));
        confirm();
    }
    EXPECT_EQ(temp->temp, CHARA_TEMP_LEFT);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].chara, temp);
    EXPECT_EQ(told[1].joined, 0);
    EXPECT_EQ(game.temps_used, 0);
    // Taken again, it is back in play and counted; left and taken again on one screen, nothing is told.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kit::tick();
        open();
        if (round == 1) pad_click(1, member_btn(chara_id(temp)));
        EXPECT_EQ(game.players[1], nullptr);
        pad_click(1, member_btn(chara_id(temp)));
        confirm();
        EXPECT_EQ(temp->temp, CHARA_TEMP_IN_PLAY);
        EXPECT_EQ(game.temps_used, 1);
        EXPECT_EQ(told.size(), 2u);
    }
}

// A temporary given the first record, id 1, is told of its leave once too;
// so is one given the team's first slot, ahead of the member who stayed.
TEST_F(CharSelect, ATemporaryInRecordOneIsToldOfItsLeaveOnce) {
    for (const int member_slot : {0, 1}) {
        SCOPED_TRACE(member_slot);
        TearDown();
        SetUp();
        m[0] = member(2, member_slot);
        game.leader_charid = 2;
        game.leader_playerid = 0;
        game.players[0] = m[0];
        pads(2);
        open();
        pad_click(1, temp_btn());
        confirm();
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(chara_id(told[0].chara), 1);
        EXPECT_EQ(game.team_charid[member_slot == 0 ? 1 : 0], 1);
        for (int round = 0; round < 3; ++round) {
            kit::tick();
            open();
            if (round == 0) pad_click(1, member_btn(1));
            confirm();
        }
        EXPECT_EQ(told.size(), 2u);
        EXPECT_EQ(game.temps_used, 0);
    }
}

TEST_F(CharSelect, ATemporaryForAFullTeamIsNeitherMadeNorTold) {
    // The random stream after the confirm, with the slot picked or not: a
    // stranger that cannot join is not even rolled.
    uint32_t after[2] = {};
    for (const bool pick : {false, true}) {
        TearDown();
        SetUp();
        party(1, 1);
        for (int slot = 1; slot < 4; ++slot) {  // three more members back at the car
            member(slot + 1, slot);
            chara_get(slot + 1)->location = LOCATION_ROAD;
        }
        pads(2);
        open();
        if (pick) {
            pad_click(1, temp_btn());
            ASSERT_NE(charselect_temp_slot(1), nullptr);
        }
        int things_before = 0, things_after = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id) things_before += things[id].id != 0;
        mrand_seed = 4242;
        confirm();
        after[pick] = mrand_seed;
        for (int id = 1; id <= THING_ID_MAX; ++id) things_after += things[id].id != 0;
        EXPECT_EQ(things_after, things_before);
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(game.temps_used, 0);
        EXPECT_EQ(game.players[1], nullptr);
    }
    EXPECT_EQ(after[1], after[0]);
}

TEST_F(CharSelect, ASecondPadsStartOpensItInAMission) {
    map_reset();
    tiledef_init();
    map_select(0);
    ASSERT_EQ(map_init(40, 23), 1);
    map_set_tile_base(nullptr, 16, 16);
    map_clear_to(TILE_FLOOR);
    game.map_count = 1;
    party(2, 1);
    game_tick_reset();
    controls_replace_and_set_key_mapping(1, CMD_START, 0, 0, K_J);  // player 2's start on a key
    const auto focus = zov_settings.has_focus.load();
    zov_settings.has_focus = 1;  // else the pause screen opens
    keyevent[K_J] = INPUT_EVENT_PRESS;
    game_mission_update();
    keyevent[K_J] = 0;
    zov_settings.has_focus = focus;
    EXPECT_EQ(state_current(), &popup_state);
    EXPECT_EQ(popup_layout_func(), &charselect_layout);
    EXPECT_EQ(cursors_active(), 2);  // the joining pad's cursor shows
    EXPECT_STREQ(main_tabscreen_name(0), "\371SELECT CHARACTER");
    map_reset();
}

TEST_F(CharSelect, ANullCharacterIsLoggedAndRunsNothing) {
    error_init_log();
    main_post_chara_event(nullptr, 1);
    EXPECT_TRUE(told.empty());
    EXPECT_STREQ(error_context_at(0)->function, "main_post_chara_event");
    EXPECT_EQ(error_context_at(0)->code, ERR_CODE_SURVIVED);
    EXPECT_STREQ(error_context_at(0)->text, "chara");
}

// Sprites other than the font's plotted inside one button: its figure.
const BUTTON *charselect_box = nullptr;
int charselect_figure_plots = 0;
void charselect_record(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    const bool font = id >= font6x8.first_id && id < font6x8.first_id + font6x8.count;
    if (!font && std::fabs(turtle.x - charselect_box->x) < charselect_box->hit_hw &&
        std::fabs(turtle.y - charselect_box->y) < charselect_box->hit_hh)
        ++charselect_figure_plots;
}

// A member at the mission who is still sitting in the car shows a figure
// like one standing outside.
TEST_F(CharSelect, AMemberStillInTheCarShowsItsFigure) {
    party(2, 1);
    THING *car = thing_new(THING_ITEM);  // what it sits in: any thing
    ASSERT_NE(car, nullptr);
    open();
    charselect_box = member_btn(2);
    ASSERT_NE(charselect_box, nullptr);
    kit::render();  // what the first frame alone shows
    int plots[2] = {};
    for (int in_car = 0; in_car < 2; ++in_car) {
        m[1]->inside_id = static_cast<uint16_t>(in_car ? car->id : 0);
        charselect_figure_plots = 0;
        sprite_set_plot_recorder(charselect_record, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        plots[in_car] = charselect_figure_plots;
    }
    EXPECT_GT(plots[0], 0);
    EXPECT_EQ(plots[1], plots[0]);
    EXPECT_EQ(m[1]->inside_id, car->id);  // still in the car
}

}  // namespace

namespace {
// The font's glyphs plotted in colour (the shadow pass plots them black).
std::string charselect_glyphs;
void charselect_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    charselect_glyphs += static_cast<char>(id - font6x8.first_id + font6x8.first_char);
}
std::string caption_of(BUTTON *b) {
    charselect_glyphs.clear();
    sprite_set_plot_recorder(charselect_glyph, nullptr);
    b->callback(b, BUTTON_MSG_CAPTION);
    sprite_set_plot_recorder(nullptr, nullptr);
    return charselect_glyphs;
}
std::string name_part(const std::string &s) {
    std::string out;
    for (char ch : s)
        if (ch == 'N' || ch == '.') out += ch;
    return out;
}

// A member's button: the leader's glyph on the leader's alone, "P1" and "P2"
// under the members the players hold, and the name wrapped to the button's
// width less 5 units: whole when it fits, else cut and ended with a ".", and
// never more than 19 of its characters.
TEST_F(CharSelect, AMembersButtonShowsItsLeadItsPlayerAndItsName) {
    party(3, 2);
    pads(2);
    open();
    for (int id = 1; id <= 3; ++id) main_strncpy(chara_get(id)->name, "NNNN", sizeof chara_get(id)->name);
    struct Row { int id; bool lead; const char *player; };
    for (const Row &r : {Row{1, true, "P1"}, Row{2, false, "P2"}, Row{3, false, nullptr}}) {
        SCOPED_TRACE(r.id);
        const std::string shown = caption_of(member_btn(r.id));
        EXPECT_EQ(shown.find('\224') != std::string::npos, r.lead);
        EXPECT_EQ(shown.find('P') != std::string::npos, r.player != nullptr);
        if (r.player) {
            EXPECT_NE(shown.find(r.player), std::string::npos);
        }
        EXPECT_EQ(name_part(shown), "NNNN");
    }
    BUTTON *b = member_btn(3);
    ASSERT_NE(b, nullptr);
    const float gs = global_scale > 0 ? global_scale : 1;
    const int name_w = 4 * glyph_w(&font6x8, 'N');
    const float kept = b->w;
    b->w = gs * static_cast<float>(name_w + 1 + 5);  // one unit to spare
    EXPECT_EQ(name_part(caption_of(b)), "NNNN");
    b->w = gs * static_cast<float>(name_w + 5);  // none to spare
    const std::string cut = name_part(caption_of(b));
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), '.');
    EXPECT_LT(cut.size(), 5u);
    main_strncpy(chara_get(3)->name, std::string(30, 'N').c_str(), sizeof chara_get(3)->name);
    b->w = gs * static_cast<float>(31 * glyph_w(&font6x8, 'N') + 5);
    EXPECT_EQ(name_part(caption_of(b)), std::string(19, 'N'));
    b->w = kept;
}
}  // namespace

namespace {
// A pick is its own player's; a new game forgets every pick.
TEST_F(CharSelect, APickedTemporarySlotIsThePlayersUntilReset) {
    party(1, 1);
    pads(2);
    open();
    pad_click(1, temp_btn());
    ASSERT_NE(charselect_temp_slot(1), nullptr);
    EXPECT_EQ(charselect_temp_slot(0), nullptr);
    EXPECT_EQ(charselect_temp_slot(-1), nullptr);
    EXPECT_EQ(charselect_temp_slot(CURSOR_COUNT), nullptr);
    charselect_reset();
    EXPECT_EQ(charselect_temp_slot(1), nullptr);
}
// Every cursor without a member of its own, the last one too, starts on the
// first member no player has, before falling back to the last member.
TEST_F(CharSelect, TheLastFreeCursorTakesTheFreeMemberBeforeAnOwnedOne) {
    // The member button each of the four cursors starts on.
    const auto cursors_on = [this](const std::array<int, 4> &want) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(cursor_current_button(c), member_btn(want[c])) << "cursor " << c;
    };
    party(4, 2);
    game.players[2] = m[3];  // the third player owns the last member; the third is nobody's
    pads(3);
    open();
    cursors_on({1, 2, 4, 3});
    // The first player without a member of his own takes the first free one.
    TearDown();
    SetUp();
    party(3, 2);
    game.players[0] = nullptr;
    pads(2);
    open();
    cursors_on({1, 2, 3, 3});  // none free left: the last member
    // Every member another player's: the first player, too, falls back to the last member.
    TearDown();
    SetUp();
    party(2, 0);
    game.players[1] = m[0];
    game.players[2] = m[1];
    pads(3);
    open();
    cursors_on({2, 1, 2, 2});
}

}  // namespace

namespace {
// Pens of the font's glyphs plotted in colour, by character.
struct CsGlyph {
    char c;
    double x, y;
};
std::vector<CsGlyph> cs_glyphs;
void cs_record_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    cs_glyphs.push_back({static_cast<char>(id - font6x8.first_id + font6x8.first_char), turtle.x, turtle.y});
}
std::vector<CsGlyph> cs_caption(BUTTON *b) {
    cs_glyphs.clear();
    sprite_set_plot_recorder(cs_record_glyph, nullptr);
    b->callback(b, BUTTON_MSG_CAPTION);
    sprite_set_plot_recorder(nullptr, nullptr);
    return cs_glyphs;
}
// The pen colour a button's backing sprite was drawn with.
std::vector<std::array<float, 3>> cs_pens;
void cs_record_pen(const SPRITE *, int, int, void *) { cs_pens.push_back({turtle.r, turtle.g, turtle.b}); }
std::array<float, 3> cs_backing(BUTTON *b) {
    b->highlighted = 1;  // the list lights it from its own colour
    turtle_set_rgba(1, 1, 1, 1);
    cs_pens.clear();
    sprite_set_plot_recorder(cs_record_pen, nullptr);
    b->callback(b, BUTTON_MSG_BACKING);
    sprite_set_plot_recorder(nullptr, nullptr);
    b->highlighted = 0;
    return cs_pens.empty() ? std::array<float, 3>{-1, -1, -1} : cs_pens.front();  // the backing, before the frame
}
// Player p's colour, lit as a backing under a cursor is.
std::array<float, 3> cs_cursor(int p, BUTTON *under) {
    float rgb[3];
    cursor_colour(rgb, p);
    if (main_is_cursor_hover(under))
        for (float &x : rgb) x = std::clamp(x * 2, 0.25f, 1.0f);
    return {rgb[0], rgb[1], rgb[2]};
}
}  // namespace

// A dead member at the mission is no button and leaves no gap for a temporary.
TEST_F(CharSelect, ADeadMemberIsNoButtonAndNoTemporarysRoom) {
    party(3, 1);
    chara_get(3)->health = 0;
    pads(2);
    open();
    EXPECT_NE(member_btn(1), nullptr);
    EXPECT_NE(member_btn(2), nullptr);
    EXPECT_EQ(member_btn(3), nullptr);
    EXPECT_EQ(temp_btn(), nullptr);
}

// The temporary slot is one button, whoever may pick it.
TEST_F(CharSelect, OneTemporarySlotIsOffered) {
    party(1, 1);
    pads(3);
    open();
    int temps = 0;
    for (int i = 0; i < buttons_count(); ++i) temps += button_get(i)->callback == btn_temp_char;
    EXPECT_EQ(temps, 1);
    // The cursors without a member of their own start on the last member, not on the stranger.
    for (int p = 1; p < CURSOR_COUNT; ++p) EXPECT_EQ(cursor_current_button(p), member_btn(1)) << p;
}

// The join sound is the 5-to-500 chirp, the confirm a quarter-loud 10-to-1000 one.
TEST_F(CharSelect, TheJoinAndConfirmSounds) {
    party(3, 1);
    pads(2);
    open();
    pad_click(1, member_btn(2));
    SoundFields fx{};
    ASSERT_TRUE(sound_last_of(fm_effect, &fx));
    EXPECT_FLOAT_EQ(fx.freq, 5);
    EXPECT_FLOAT_EQ(fx.freq2, 500);
    confirm();
    ASSERT_TRUE(sound_last_of(fm_effect, &fx));
    EXPECT_FLOAT_EQ(fx.freq, 10);
    EXPECT_FLOAT_EQ(fx.freq2, 1000);
    EXPECT_FLOAT_EQ(fx.scale, 0.25f);
}

// The lead stays with the leading player when another player's member changes
// hands, the leading player's new member becomes the leader's thing, and with
// the leader's thing given up the first player left leads.
TEST_F(CharSelect, TheLeadStaysWithItsPlayerAndPassesToTheFirstLeft) {
    party(4, 3);
    pads(4);
    open();
    pad_click(2, member_btn(2));  // player 2 takes player 1's member
    EXPECT_EQ(game.leader_playerid, 0);
    EXPECT_EQ(player_get(), m[0]);
    pad_click(0, member_btn(4));  // the leading player takes a free member: it leads
    EXPECT_EQ(game.leader_playerid, 0);
    EXPECT_EQ(player_get(), m[3]);
    EXPECT_EQ(game.leader_charid, 4);
    pad_click(0, member_btn(4));  // and gives it up: players 1 (none now) and 2 are left
    EXPECT_EQ(game.players[0], nullptr);
    EXPECT_EQ(game.leader_playerid, 2);

    TearDown();
    SetUp();
    party(3, 3);
    pads(3);
    open();
    pad_click(0, member_btn(1));
    EXPECT_EQ(game.leader_playerid, 1);  // the first of players 1 and 2
}

// A member's heart shows unless it is injured and the blink is off; the player
// label stands 5 units under the button.
TEST_F(CharSelect, AMembersHeartBlinksOnlyWhenInjuredAndItsLabelStandsBelow) {
    party(2, 1);
    pads(2);
    open();
    BUTTON *b = member_btn(1);
    ASSERT_NE(b, nullptr);
    struct Row { int health, tick; bool heart; };
    for (const Row &r : {Row{3, 32, true}, Row{1, 32, false}, Row{1, 33, false}, Row{1, 8, true}, Row{3, 8, true}}) {
        chara_get(1)->health = r.health;
        zov_ticks = r.tick;
        bool heart = false;
        for (const CsGlyph &g : cs_caption(b)) heart = heart || static_cast<unsigned char>(g.c) == 208;
        EXPECT_EQ(heart, r.heart) << r.health << " at " << r.tick;
    }
    for (const float scale : {global_scale, 0.0f}) {  // before any layout the scale counts as 1
        const float kept = global_scale;
        global_scale = scale;
        double label_y = -1;
        for (const CsGlyph &g : cs_caption(b))
            if (g.c == 'P') label_y = g.y;
        global_scale = kept;
        EXPECT_NEAR(label_y, b->y + b->hit_hh + 5 * (scale > 0 ? scale : 1), 1e-3) << scale;
    }
}

// A temporary picked by two players shows both labels, a label's width apart
// about its centre, and stands in the first picker's colour.
TEST_F(CharSelect, ATemporaryShowsEveryPickersLabelAndTheFirstOnesColour) {
    party(1, 1);
    pads(3);
    open();
    BUTTON *t = temp_btn();
    ASSERT_NE(t, nullptr);
    const std::array<float, 3> plain = cs_backing(t);
    EXPECT_TRUE(cs_caption(t).empty());  // no picker yet
    pad_click(1, t);
    ASSERT_EQ(charselect_temp_slot(1), t);
    double alone = -1;
    for (const CsGlyph &g : cs_caption(t))
        if (g.c == 'P') alone = g.x;
    pad_click(2, t);
    ASSERT_EQ(charselect_temp_slot(2), t);
    std::vector<CsGlyph> ps;
    for (const CsGlyph &g : cs_caption(t))
        if (g.c == 'P') ps.push_back(g);
    ASSERT_EQ(ps.size(), 2u);
    const double step = (text_w("P0") + 2) * global_scale;
    EXPECT_NEAR(ps[0].x, alone - step / 2, 1e-3);
    EXPECT_NEAR(ps[1].x, alone + step / 2, 1e-3);
    EXPECT_EQ(cs_backing(t), cs_cursor(1, t));
    EXPECT_NE(cs_cursor(1, t), cs_cursor(2, t));
    EXPECT_NE(plain, cs_cursor(1, t));
    std::array<float, 3> own = {t->hi_bg.r, t->hi_bg.g, t->hi_bg.b};  // unpicked, it kept its own colour
    if (main_is_cursor_hover(t) && own != std::array<float, 3>{0, 0, 0})
        for (float &x : own) x = std::clamp(x * 2, 0.25f, 1.0f);
    EXPECT_EQ(plain, own);
    // A member's backing takes its player's colour.
    EXPECT_EQ(cs_backing(member_btn(1)), cs_cursor(0, member_btn(1)));
}

// With its sheet gone the stranger's figure draws nothing, and no fault.
TEST_F(CharSelect, ATemporaryWithoutItsSheetDrawsNothing) {
    party(1, 1);
    pads(2);
    open();
    BUTTON *t = temp_btn();
    ASSERT_NE(t, nullptr);
    kit::close_sheets();
    EXPECT_NE(btn_temp_char(t, BUTTON_MSG_CAPTION), 0);
    ASSERT_TRUE(kit::load_sheets());
}

// Each player holding a member is shown "P1".."P4" over it on the confirm.
TEST_F(CharSelect, TheConfirmShowsEachPlayersNumberOverItsMember) {
    report_kit_reset();
    party(3, 2);
    pads(2);
    open();
    reports_seen.clear();
    game.temps_used = 1;  // one made earlier, still out there
    confirm();
    std::vector<std::pair<int, std::string>> seen;
    for (const SEEN_REPORT &r : reports_seen) seen.push_back({r.id, r.text});
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{m[0]->id, "P1"}, {m[1]->id, "P2"}}));
    EXPECT_TRUE(told.empty());  // the member nobody plays is no temporary: nothing to tell
    EXPECT_EQ(game.temps_used, 1);
}

// A temporary whose player moved to another member is told as gone.
TEST_F(CharSelect, ATemporaryLeftForAnotherMemberIsToldOnce) {
    party(2, 1);
    chara_get(2)->location = LOCATION_ROAD;  // back at the car: every member here is taken
    pads(2);
    open();
    pad_click(1, temp_btn());
    confirm();
    ASSERT_EQ(told.size(), 1u);
    CHARACTER *temp = told[0].chara;
    chara_get(2)->location = LOCATION_MISSION;
    kit::tick();
    open();
    pad_click(1, member_btn(2));  // the temporary's player takes the member instead
    confirm();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].chara, temp);
    EXPECT_EQ(told[1].joined, 0);
}

// A full thing table, or no character record free, makes no temporary and
// tells nothing; without a record the body made for it goes once, unlogged.
TEST_F(CharSelect, NoRoomForABodyMakesNoTemporary) {
    for (const bool body : {true, false}) {
        SCOPED_TRACE(body ? "no body" : "no record");
        TearDown();
        SetUp();
        party(1, 1);
        pads(2);
        open();
        pad_click(1, temp_btn());
        if (body) {
            while (thing_new(THING_ITEM)) {
            }
        } else {
            for (int id = 1; id < CHARACTERS_MAX; ++id) {
                if (chara_get(id)->id) continue;
                chara_new_ex(id);
                chara_get(id)->party = 1;  // kept by the recycling
            }
        }
        error_init_log();
        confirm();
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(game.temps_used, 0);
        EXPECT_EQ(game.players[1], nullptr);
        if (!body) {
            EXPECT_EQ(error_log_count(), 0u);
        }
    }
}

// Without a script system the event is dropped; null buttons are refused.
TEST_F(CharSelect, NoScriptSystemNoEventAndNullButtonsAreRefused) {
    party(1, 1);
    script_reset();
    main_post_chara_event(chara_get(1), 1);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(btn_human(nullptr, BUTTON_MSG_CAPTION), 0);
    EXPECT_EQ(btn_temp_char(nullptr, BUTTON_MSG_CLICK), 0);
    ASSERT_TRUE(kit::boot_scripts());
}

namespace {
// A main-event word that takes its three arguments and leaves one cell behind.
void word_tidy(fs_system *sys) {
    told.push_back({static_cast<CHARACTER *>(fs_get_user_of(sys, -3, 2)), fs_get_int(sys, -2), fs_get_int(sys, -1)});
    fs_remove(sys, 3);
    fs_push_int(sys, 7);
}
}  // namespace

// The one cell a word leaves is taken off too.
TEST_F(CharSelect, EvenOneCellOfLitterIsTakenOff) {
    party(1, 1);
    fs_register_func(script_get_sys(), "tidy-chara", word_tidy, 0);
    main_register_event_handle(script_find_word_handle("tidy-chara"));
    const int32_t depth = fs_depth(script_get_sys());
    main_post_chara_event(chara_get(1), 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].joined, 1);
    EXPECT_EQ(fs_depth(script_get_sys()), depth);
}

// With no member at the mission the cursors all start on the temporary slot.
TEST_F(CharSelect, WithNoMemberHereTheCursorsStartOnTheTemporary) {
    party(1, 0);
    chara_get(1)->location = LOCATION_ROAD;
    pads(2);
    open();
    ASSERT_NE(temp_btn(), nullptr);
    for (int p = 0; p < CURSOR_COUNT; ++p) EXPECT_EQ(cursor_current_button(p), temp_btn()) << p;
    // The first player picks it: it stands in his colour.
    pad_click(0, temp_btn());
    ASSERT_EQ(charselect_temp_slot(0), temp_btn());
    EXPECT_EQ(cs_backing(temp_btn()), cs_cursor(0, temp_btn()));
}
