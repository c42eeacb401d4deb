// The game-start set-up, driven by clicks in a real window: the pair rolled
// once, the mode pages, the answers, a locked mode and the buddy left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "plot_recorder.h"
#include "screen_kit.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/game.h"
#include "src/gamemodes.h"
#include "src/gamestart.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/popup.h"

namespace {

// The two empty functions give the state below the set-up something to call without drawing or
// changing anything, so what a test sees comes from the set-up itself.
void under_update() {}
void under_render() {}
// Stands where a title screen would be: the game-start and pre-mission screens are opened over it,
// and popping them comes back to it.
STATE title_like = {nullptr, under_update, under_render, nullptr};

// Fixture for the set-up screen. Its helpers fill the mode table, open the screen, switch tabs and
// look buttons up by caption or id, so that tests act through clicks and then read the shared
// session and game globals.
class GameStart : public ::testing::Test {
protected:
    char names_[GAME_MODES_MAX][8] = {};
    // The window and sheets come first because the rest draws and clicks in them. The tabs, modes
    // and characters are then set back before the base state goes in, so a test starts from a
    // known table and pool.
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        main_tabs_init();
        gamemodes_init();
        chara_reset();
        kit::switch_to(&title_like);
    }
    // Modes, set-up choices and characters live in globals that outlast the fixture, so they are
    // put back here for the next test.
    void TearDown() override {
        gamemodes_init();
        gamestart_reset();
        chara_reset();
        kit::close_sheets();
        kit::reset_shell();
    }
    // Fills the first n entries with M0, M1 and so on. The default of -1 equals no index, so
    // nothing is locked unless a test asks for it.
    void modes(int n, int locked = -1) {
        for (int i = 0; i < n; ++i) {
            PERKDEF &m = game_mode.mode[i];
            m = PERKDEF{};
            std::snprintf(m.name, sizeof m.name, "M%d", i);
            std::snprintf(m.desc, sizeof m.desc, "about M%d", i);
            m.lock = i == locked;
        }
        // The count goes up to n only; entries beyond it may keep old contents, which the screen
        // is not to show.
        game_mode.count = n;
    }
    static void open() {
        gamestart_go();
        kit::tick(3);  // clicks count from now on
    }
    // Returns whether the tab's button could be clicked. The tick afterwards lets the new page
    // settle before a caller looks for its buttons.
    static bool tab(const char *name) {
        const bool ok = kit::click(name);
        kit::tick();
        return ok;
    }
    // Ids of the mode buttons on the grid, in the order made.
    static std::vector<int> grid_ids() {
        std::vector<int> ids;
        for (int i = 0; i < buttons_count(); ++i) {
            const BUTTON *b = button_get(i);
            // A leading M is not enough, since "Maybe later" has one too. The '\361' character
            // that ends a mode caption tells the two apart.
            if (b->text && b->text[0] == 'M' && std::strchr(b->text, '\361')) ids.push_back(b->id);
        }
        return ids;
    }
    // Looks the button up by caption at each call rather than keeping a pointer, since going
    // between the grid and a mode's page changes which buttons exist.
    static BUTTON *mode_btn(int id) {
        char caption[16];
        std::snprintf(caption, sizeof caption, "M%d\361", id);
        return kit::find(caption);
    }
    // Gathers each match instead of stopping at the first, so a test can also prove that a caption
    // appears exactly once.
    static std::vector<BUTTON *> all(const char *caption) {
        std::vector<BUTTON *> out;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->text && std::strcmp(button_get(i)->text, caption) == 0) out.push_back(button_get(i));
        return out;
    }
    // Looks through the events still waiting in the session; the order and the number of repeats
    // do not matter.
    static bool queued(int32_t event) {
        for (int i = 0; i < session.main_event_count; ++i)
            if (session.main_events[i].event == event) return true;
        return false;
    }
};

TEST_F(GameStart, TheLeaderAndBuddyAreRolledOnceAndKeptThroughTheSlotReload) {
    modes(2);
    gamestart_go();
    // Checked before any tick, while the event is still in the queue.
    EXPECT_TRUE(queued(MAIN_EVENT_DO_LOAD_CUSTCHARS));
    EXPECT_EQ(state_current(), &popup_state);
    kit::tick(3);
    // Copies, not pointers: the slots are cleared and rewritten below, and the old contents are
    // needed for comparing.
    const CHARACTER leader = *chara_get_custom(CHARMAKE_LEADER), buddy = *chara_get_custom(CHARMAKE_BUDDY);
    // A zeroed record is what an unrolled slot would look like, so differing from it shows that a
    // roll took place.
    const CHARACTER blank{};
    ASSERT_NE(std::memcmp(&leader, &blank, sizeof blank), 0);
    ASSERT_NE(std::memcmp(&buddy, &blank, sizeof blank), 0);
    EXPECT_EQ(game_characters, game.characters);  // the game pool is active again
    // Compares the whole record byte for byte, so a change in any field counts as a new character.
    auto same = [](int id, const CHARACTER &was) {
        return std::memcmp(chara_get_custom(id), &was, sizeof was) == 0;
    };
    // Walks through the other tabs first, so that finding Random after reopening shows the screen
    // went back to the Leader tab by itself.
    ASSERT_TRUE(tab("Buddy"));
    ASSERT_TRUE(tab("Game Mode"));
    // What the scripts' answer to the slot reload clears, then the set-up opened again.
    charmake_clear_chars();
    // The old set-up has to leave the stack before it is opened again, otherwise the second one
    // would lie on top of the first.
    main_state_pop();
    open();
    EXPECT_TRUE(same(CHARMAKE_LEADER, leader));
    EXPECT_TRUE(same(CHARMAKE_BUDDY, buddy));
    ASSERT_NE(kit::find("Random"), nullptr);  // the Leader tab again
    kit::click("Random");
    EXPECT_FALSE(same(CHARMAKE_LEADER, leader));
    EXPECT_TRUE(same(CHARMAKE_BUDDY, buddy));
    // Load Random: nothing without a saved slot, else the one saved character.
    const CHARACTER rolled = *chara_get_custom(CHARMAKE_LEADER);
    kit::click("Load Random");
    EXPECT_TRUE(same(CHARMAKE_LEADER, rolled));
    // A name is enough to make a slot count as saved. With one such slot the random draw has a
    // single possible result.
    std::snprintf(chara_get_custom(CUSTOM_SLOT_FIRST + 5)->name, 40, "Saved");
    kit::click("Load Random");
    EXPECT_STREQ(chara_get_custom(CHARMAKE_LEADER)->name, "Saved");
    EXPECT_TRUE(same(CHARMAKE_BUDDY, buddy));
}

TEST_F(GameStart, PagesOfSixWrapBothWays) {
    struct Row {
        int count, back, forward;  // the page start after one back from page 1, then after one forward
    };
    // With 13 modes the pages start at 0, 6 and 12: back from 0 wraps to 12, which shows one mode,
    // and forward wraps to 0. With 6 or none there is one page, so both ways stay at 0.
    for (const Row r : {Row{12, 6, 0}, Row{13, 12, 0}, Row{6, 0, 0}, Row{7, 6, 0}, Row{0, 0, 0}}) {
        SCOPED_TRACE(r.count);
        // Forgets the page and choices of the previous row, so each count starts from page 0.
        gamestart_reset();
        modes(r.count);
        open();
        ASSERT_TRUE(tab("Game Mode"));
        std::vector<int> first;
        for (int i = 0; i < 6 && i < r.count; ++i) first.push_back(i);
        EXPECT_EQ(grid_ids(), first);
        ASSERT_TRUE(kit::click("\213\213"));
        EXPECT_EQ(gamestart_grid_start(), r.back);
        std::vector<int> shown;
        // The last page may be short: for 7 modes and a start of 6 the list is just {6}.
        for (int i = r.back; i < r.back + 6 && i < r.count; ++i) shown.push_back(i);
        EXPECT_EQ(grid_ids(), shown);
        ASSERT_TRUE(kit::click("\216\216"));
        EXPECT_EQ(gamestart_grid_start(), r.forward);
        main_state_pop();
    }
}

TEST_F(GameStart, NahKeepsTheModeOkTakesItAndTheChosenOneSaysGotcha) {
    modes(4);
    open();
    ASSERT_TRUE(tab("Game Mode"));
    kit::click(mode_btn(2));
    // 0 means a single mode's page is showing, 1 means the grid is.
    EXPECT_EQ(gamestart_grid_mode(), 0);
    ASSERT_NE(kit::find("OK"), nullptr);
    ASSERT_TRUE(kit::click("NAH"));
    EXPECT_EQ(gamestart_grid_mode(), 1);
    EXPECT_EQ(cursor_current_button(0), mode_btn(2));  // back on the mode looked at
    // Looking at mode 2 and declining it must leave the choice at mode 0.
    EXPECT_EQ(session.gamemode_start, 0);
    kit::click(mode_btn(2));
    ASSERT_TRUE(kit::click("OK"));
    EXPECT_EQ(session.gamemode_start, 2);
    kit::tick();
    // The highlight is read after a tick, once the grid has taken up the new choice.
    EXPECT_TRUE(mode_btn(2)->highlighted);
    EXPECT_FALSE(mode_btn(0)->highlighted);
    kit::click(mode_btn(2));
    // Opening the mode already chosen offers nothing to accept, so Gotcha stands in place of the
    // OK and NAH pair.
    EXPECT_EQ(kit::find("OK"), nullptr);
    ASSERT_TRUE(kit::click("Gotcha"));
    EXPECT_EQ(gamestart_grid_mode(), 1);
    EXPECT_EQ(session.gamemode_start, 2);
}

TEST_F(GameStart, ALockedModeDisablesEveryStartAndSaysMaybeLater) {
    // The chosen mode as the scripts may set it, clamped into the table; mode 3 is locked.
    struct Row {
        int32_t chosen;
        bool locked;
    };
    // The table holds modes 0 to 3, so 40 is clamped to 3 and found locked, while -3 is clamped to
    // 0 and may start.
    for (const Row r : {Row{3, true}, Row{40, true}, Row{-3, false}, Row{1, false}}) {
        SCOPED_TRACE(r.chosen);
        // A row leaves queued events and an open screen behind. Without this reset a start from
        // one row could be mistaken for the next one's.
        kit::reset_shell();
        main_tabs_init();
        gamestart_reset();
        kit::switch_to(&title_like);
        modes(4, 3);
        session.gamemode_start = r.chosen;
        open();
        ASSERT_NE(main_tabscreen_start_btn, nullptr);
        // The start button of the tab screen itself, separate from the "Start" button that each
        // page carries; both have to follow the lock.
        EXPECT_EQ(main_tabscreen_start_btn->disabled != 0, r.locked);
        if (r.locked) {
            EXPECT_EQ(main_tabscreen_start_btn->text, nullptr);
        }
        for (const char *name : {"Leader", "Buddy", "Game Mode"}) {
            ASSERT_TRUE(tab(name));
            std::vector<BUTTON *> starts = all("Start");
            ASSERT_EQ(starts.size(), 1u) << name;
            EXPECT_EQ(starts[0]->disabled != 0, r.locked) << name;
            // Clicks the disabled button on purpose. The queue is checked after the loop, so one
            // check covers all three pages.
            if (r.locked) kit::click(starts[0]);
        }
        if (!r.locked) {
            // The loop ended on the Game Mode tab, so this presses that page's Start.
            ASSERT_TRUE(kit::click("Start"));
            EXPECT_TRUE(queued(MAIN_EVENT_NEW));
            EXPECT_EQ(main_road_start_pending(), 1);
            main_reset();  // no road start
            continue;
        }
        kit::click(main_tabscreen_start_btn);
        EXPECT_FALSE(queued(MAIN_EVENT_NEW));
        EXPECT_EQ(main_road_start_pending(), 0);
        // Works because the Game Mode tab is still open from the loop, with mode 3 on its first
        // page.
        kit::click(mode_btn(3));
        EXPECT_NE(kit::find("Maybe later"), nullptr);
        bool says_locked = false;
        for (int i = 0; i < buttons_count(); ++i)
            says_locked |= button_get(i)->text && std::strstr(button_get(i)->text, "LOCKED") != nullptr;
        EXPECT_TRUE(says_locked);
        EXPECT_EQ(kit::find("OK"), nullptr);
        ASSERT_TRUE(kit::click("Maybe later"));
        EXPECT_EQ(gamestart_grid_mode(), 1);
        // Clamping applies to what is shown and allowed, not to the stored value: a choice of 40
        // is still 40 here.
        EXPECT_EQ(session.gamemode_start, r.chosen);
    }
}

TEST_F(GameStart, ABuddyLeftBehindFacesAwayAtHalfBrightness) {
    modes(1);
    open();
    ASSERT_TRUE(tab("Buddy"));
    ASSERT_NE(kit::find("With buddy"), nullptr);
    BUTTON *panel = nullptr;
    for (int i = 0; i < buttons_count(); ++i) {
        BUTTON *b = button_get(i);
        // The picture panel has no caption to search for, so it is picked out by the buddy's id,
        // its empty text and its refusal of clicks.
        if (b->id == CHARMAKE_BUDDY && b->no_click && b->text && !b->text[0]) panel = b;
    }
    ASSERT_NE(panel, nullptr);
    struct Seen {
        std::vector<std::pair<int, int>> sprites;  // id and flip of the lit pass
        float brightest = 0;
    };
    // Runs the panel's own drawing once with a white pen and records the plots, so the brightest
    // value is the factor the panel applies. The pen is saved and restored because the callback
    // may move or recolour it.
    auto draw = [panel] {
        Seen s;
        const TURTLE saved = turtle;
        turtle_set_rgba(1, 1, 1, 1);
        plots::start();
        panel->callback(panel, BUTTON_MSG_CAPTION);
        plots::stop();
        turtle = saved;
        for (const plots::Plot &p : plots::seen()) {
            if (p.pen.r + p.pen.g + p.pen.b == 0) continue;  // the shadow pass
            s.sprites.push_back({p.id, p.flip});
            s.brightest = std::max(s.brightest, p.pen.r);
        }
        return s;
    };
    const Seen with = draw();
    ASSERT_FALSE(with.sprites.empty());
    EXPECT_FLOAT_EQ(with.brightest, 1.0f);
    ASSERT_TRUE(kit::click("With buddy"));
    kit::tick();
    EXPECT_EQ(session.solo_start, 1);
    EXPECT_NE(kit::find("No buddy"), nullptr);
    const Seen without = draw();
    EXPECT_NE(with.sprites, without.sprites);  // turned away: other frames, mirrored
    EXPECT_FLOAT_EQ(without.brightest, 0.5f);
    kit::render();
    // A picture is written only when the environment names a folder; ordinary runs leave no files.
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/gamestart_buddy.png");
}

}  // namespace

namespace {
// Printable letters plotted in colour (the shadow pass plots them black): where.
struct GameStartLetter {
    double x, y;
};
std::vector<GameStartLetter> gamestart_letters;
void gamestart_record_letter(const SPRITE *s, int, int, void *) {
    // Turns a sprite id back into a character code: the glyph three places after the font's first
    // sprite is the character three after first_char.
    const int c = sprite_get_id(s) - font6x8.first_id + font6x8.first_char;
    // Sprites from other sheets mostly give codes outside this range and drop out; spaces are left
    // out too, which the letter count below allows for.
    if (c > ' ' && c < 127 && turtle.r + turtle.g + turtle.b > 0) gamestart_letters.push_back({turtle.x, turtle.y});
}
}  // namespace

// At the smallest window the icon buttons' captions break between their
// words or not at all: every letter inside its button, one line a word at most.
TEST_F(GameStart, IconCaptionsBreakOnlyBetweenWords) {
    modes(2);
    open();
    const struct {
        const char *tab, *caption;
        size_t lines;
    } rows[] = {{"Leader", "Random", 1}, {"Leader", "Load", 1}, {"Leader", "Load Random", 2},
                {"Leader", "Start", 1},  {"Buddy", "Random", 1}, {"Game Mode", "Start", 1}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.tab) + " / " + r.caption);
        ASSERT_TRUE(tab(r.tab));
        // The recorder only appends, so letters of the previous row must go first.
        gamestart_letters.clear();
        // Set just around the one render, so each letter is recorded for a single frame.
        sprite_set_plot_recorder(gamestart_record_letter, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        const BUTTON *b = kit::find(r.caption);
        ASSERT_NE(b, nullptr);
        std::vector<double> ys;
        // hit_hw and hit_hh are half sizes measured from the centre. Heights are rounded so that
        // letters on one line compare equal.
        for (const GameStartLetter &l : gamestart_letters)
            if (std::fabs(l.x - b->x) < b->hit_hw && std::fabs(l.y - b->y) < b->hit_hh) ys.push_back(std::round(l.y));
        const std::string caption = r.caption;
        // "Load Random" has 11 characters and one space, so 10 letters must lie inside; one that
        // spilled over the edge would make the count fall short.
        EXPECT_EQ(ys.size(), caption.size() - std::count(caption.begin(), caption.end(), ' '));
        std::sort(ys.begin(), ys.end());
        // unique drops only neighbouring repeats, hence the sort before it. What remains is one
        // height per text line.
        EXPECT_EQ(static_cast<size_t>(std::unique(ys.begin(), ys.end()) - ys.begin()), r.lines);
    }
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) {
        ASSERT_TRUE(tab("Leader"));
        kit::render();
        kit::save_png(std::string(dir) + "/setup_leader.png");
    }
}

namespace {
// Load Random draws among the saved slots, the first and the last included.
TEST_F(GameStart, LoadRandomDrawsAmongEverySavedSlot) {
    modes(1);
    open();
    std::snprintf(chara_get_custom(CUSTOM_SLOT_FIRST)->name, 40, "First");
    std::snprintf(chara_get_custom(CUSTOM_SLOT_LAST)->name, 40, "Last");
    std::vector<std::string> seen;
    // If both slots are equally likely, 24 draws miss one of them about once in eight million
    // runs, so a failure points to the range of the draw.
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(kit::click("Load Random"));
        const std::string name = chara_get_custom(CHARMAKE_LEADER)->name;
        if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
    }
    std::sort(seen.begin(), seen.end());
    // The exact list also rules out a draw that lands on an empty slot, whose name would show up
    // as a third entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"First", "Last"}));
}

// The pointer passing over Random rolls nothing while no button is held.
TEST_F(GameStart, APointerPassingOverRandomRollsNothing) {
    modes(1);
    open();
    const BUTTON *random = kit::find("Random");
    ASSERT_NE(random, nullptr);
    const CHARACTER before = *chara_get_custom(CHARMAKE_LEADER);
    // Crosses the button around its centre with a tick at each stop, so hovering is handled three
    // times without a press.
    for (int dx : {-4, 0, 4}) {
        kit::mouse_move(static_cast<int>(random->x) + dx, static_cast<int>(random->y));
        kit::tick();
    }
    EXPECT_EQ(std::memcmp(chara_get_custom(CHARMAKE_LEADER), &before, sizeof before), 0);
}

}  // namespace

#include <SDL2/SDL.h>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "src/controls.h"
#include "src/layout.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/team.h"
#include "src/weapons.h"
#include "world_kit.h"

namespace {

// A script that appends one mode past the most is stopped: the count stays at the most.
TEST_F(GameStart, AModePastTheMostIsRefused) {
    // Starting the scripts may itself define modes, so the loop below fills up from whatever count
    // it finds.
    ASSERT_TRUE(kit::boot_scripts());
    while (gamemode_count() < GAME_MODES_MAX) ASSERT_EQ(script_do("gamedef{ \"M\" $mode }"), 0) << gamemode_count();
    ASSERT_EQ(gamemode_count(), GAME_MODES_MAX);
    // The result is left unchecked; what matters is that the count holds and no half-made mode
    // stays current.
    script_do("gamedef{ \"late\" $mode }");
    EXPECT_EQ(gamemode_count(), GAME_MODES_MAX);
    EXPECT_EQ(game_mode.current, nullptr);
    script_reset();
}

// The pre-mission screen over the road, one member in the party.
int premission_checks = 0;
// Adds 1 for a pre-mission check and 0 for other events, so unrelated traffic does not disturb the
// count.
void count_premission_checks(int32_t event) { premission_checks += event == MAIN_EVENT_PREMISSION_CHECK; }

// Fixture with the pre-mission screen already open over the base state and one living, recruited
// character, id 1, as both leader and sole party member.
class PreMission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_screen());
        chara_reset();
        weapons_init();
        // A zero id marks an empty team slot, so the party starts with none filled.
        std::memset(game.team_charid, 0, sizeof game.team_charid);
        game.mode = GAME_MODE_ROAD;
        chara_new_ex(1);
        CHARACTER *c = chara_get(1);
        c->health = 5;
        c->team_status = TEAM_STATUS_RECRUITED;
        c->location = LOCATION_ROAD;
        c->party = 1;
        game.team_charid[0] = game.leader_charid = 1;
        premission_checks = 0;
        zov_ticks = 1000;
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&title_like);
        // The log is started afresh just before the push, so its first entry can only come from
        // opening the screen or later.
        error_init_log();
        main_state_push(&premission_state);
        kit::tick(2);
    }
    // Leader and pause are put back because the tests here may change them, and they would carry
    // over into the next one.
    void TearDown() override {
        game.leader_playerid = 0;
        main_pause(0);
        kit::stop_events();
        kit::close_sheets();
        kit::reset_shell();
    }
};

// Empty team slots are passed over at the load-up without a word in the log,
// and record 0, which no character id names, is never loaded up, whatever it holds.
TEST_F(PreMission, EmptySlotsAreLeftAlone) {
    // Code 0 in the first entry means that nothing was logged while the empty slots were passed
    // over.
    EXPECT_EQ(error_context_at(0)->code, 0);
    // The load-up happens as the screen opens, so it has to be closed and pushed again to run with
    // the altered record.
    main_state_pop();
    kit::tick(2);
    // Record 0 is made to look like a living party member whose weapon needs rifle ammunition,
    // with 30 in the trunk. Only its id then keeps it from being loaded up.
    CHARACTER *none = chara_get(0);
    ASSERT_NE(none, nullptr);
    none->health = 5;
    none->party = 1;
    none->weapona = 5;
    weapon_info(5)->ammo_type = LOOT_RIFLE;
    weapon_info(5)->ammo_max = 10;
    game.trunk_loot[LOOT_RIFLE] = 30;
    main_state_push(&premission_state);
    kit::tick(2);
    // Both ends are checked: ammunition handed over would show here and be missing from the trunk.
    EXPECT_EQ(none->loot[LOOT_RIFLE], 0);
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 30);
    *none = CHARACTER{};
    game.trunk_loot[LOOT_RIFLE] = 0;
}

// Only the left button clicks: a middle-button click on a tab does nothing.
TEST_F(PreMission, TheMiddleButtonClicksNothing) {
    BUTTON *role = kit::find("Role");
    ASSERT_NE(role, nullptr);
    // Press and release at the same spot make a complete click, so the button's number is the only
    // thing that differs from a working one.
    for (int32_t kind : {INPUT_EVENT_PRESS, INPUT_EVENT_RELEASE}) {
        INPUT_EVENT e{kind, K_MOUSE, 1, 0, role->x, role->y, 0};
        input_add_event(&e);
        kit::tick();
    }
    EXPECT_EQ(main_tabscreen_selected(), 0);
    // The same button answers a left click, which proves that the earlier silence was not due to a
    // dead or misplaced button.
    kit::click(role);
    EXPECT_EQ(main_tabscreen_selected(), 1);
}

// The first player's start asks the scripts even when another player leads,
// except while the game is paused.
TEST_F(PreMission, TheFirstPlayersStartAsksUnlessPaused) {
    kit::record_events();
    kit::on_event(count_premission_checks);
    main_controls_setup_default_mappings();
    // Player 1 leads here, while the key pressed below belongs to player 0 under the default
    // mappings.
    game.leader_playerid = 1;
    kit::key(SDLK_SPACE);
    EXPECT_EQ(premission_checks, 1);
    main_pause(1);
    kit::key(SDLK_SPACE);
    // Still 1 from the first press: the press during the pause added nothing.
    EXPECT_EQ(premission_checks, 1);
}

}  // namespace
