// The pop-up, the pre-mission screen and the team tab screens in a real
// window, driven by clicks.
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/glyphs.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/core/wrapper.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "sound_kit.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/weapons.h"
#include "world_kit.h"

namespace {

enum { kTabShotgun = 4, kTabRifle = 5 };

int base_updates = 0;
void team_base_enter() {}
void team_base_update() { ++base_updates; }
// A big solid square in the pen's colour: the scene the pop-up dims.
void team_base_render() {
    const TURTLE saved = turtle;
    turtle_set_pos_unscaled(60, 60);
    turtle_set_scale(10, 10);
    main_sprite_batch_plot(sprite_get(font6x8.first_id + MAIN_SPRITE_BACKING), 0, 0);
    turtle = saved;
}
STATE team_base_state = {team_base_enter, team_base_update, team_base_render, nullptr};

void empty_layout() {}
void other_layout() { button(0, 0, 7, "other"); }

int consent = 0;
void answer_check(int32_t event) {
    if (event == MAIN_EVENT_PREMISSION_CHECK) session.premission_check = consent;
}

void orders_tabscreen() {
    main_tabscreen_start();
    main_tabscreen_add_tab("Team", team_char_team_layout);
    main_tabscreen_add_tab("Status", team_char_stats_layout);
    main_tabscreen_layout();
}

class TeamScreens : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        settings[SET_GRAIN] = 0;
        layout_compute(zov_w(), zov_h());
        chara_reset();
        weapons_init();
        std::memset(game.trunk, 0, sizeof game.trunk);
        std::memset(game.trunk_loot, 0, sizeof game.trunk_loot);
        std::memset(game.team_charid, 0, sizeof game.team_charid);
        game.mode = GAME_MODE_ROAD;
        game.leader_charid = game.menu_selected_charid = 0;
        game.orders_combat = game.orders_tactic = 0;
        weapon_info(kTabRifle)->ammo_type = LOOT_RIFLE;
        weapon_info(kTabRifle)->ammo_max = 10;
        base_updates = 0;
        consent = 0;
        zov_ticks = 1000;
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&team_base_state);
    }
    void TearDown() override {
        kit::stop_events();
        kit::close_sheets();
        kit::reset_shell();
    }
    CHARACTER *member(int id, int slot, int location = LOCATION_ROAD) {
        chara_new_ex(id);
        CHARACTER *c = chara_get(id);
        c->health = 5;
        c->team_status = TEAM_STATUS_RECRUITED;
        c->location = static_cast<uint8_t>(location);
        c->party = 1;
        game.team_charid[slot] = id;
        if (!game.leader_charid) game.leader_charid = id;
        return c;
    }
    static BUTTON *by_fn(BUTTON_FN fn, int id) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == fn && button_get(i)->id == id) return button_get(i);
        return nullptr;
    }
    static int count(const std::vector<int32_t> &v, int32_t x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }
    // Between rows: the scene beneath again, with a clean shell.
    static void back_to_a_fresh_base() {
        kit::switch_to(&team_base_state);
        kit::reset_shell();
        layout_compute(zov_w(), zov_h());
        kit::switch_to(&team_base_state);
    }
};

TEST_F(TeamScreens, PushOverAPopupKeepsTheDepth) {
    main_push_popup_state(empty_layout);
    kit::tick(2);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&team_base_state, &popup_state}));
    main_push_popup_state(other_layout);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&team_base_state, &popup_state}));
    EXPECT_EQ(popup_layout_func(), other_layout);
}

TEST_F(TeamScreens, TheSceneBeneathIsHalfBrightAndStandsStill) {
    turtle_set_rgba(1, 1, 1, 1);
    main_draw_clear(0, 0, 0);
    team_base_render();
    main_sprite_batches_draw();
    glFinish();
    const kit::Pixel full = kit::pixel(60, 60);
    ASSERT_GT(full.r, 200);
    main_push_popup_state(empty_layout);
    const int updates = base_updates;
    kit::tick(5);
    EXPECT_EQ(base_updates, updates);
    turtle_set_rgba(1, 1, 1, 1);
    kit::render();
    const kit::Pixel dim = kit::pixel(60, 60);
    EXPECT_NEAR(dim.r, full.r / 2, 3);
    EXPECT_NEAR(dim.g, full.g / 2, 3);
}

TEST_F(TeamScreens, PreMissionWaitsForConsentThenCountsDown) {
    CHARACTER *a = member(1, 0);
    a->weapona = kTabRifle;
    CHARACTER *dead = member(2, 1);
    dead->weapona = kTabRifle;
    dead->health = 0;
    dead->loot[LOOT_RIFLE] = 1;
    game.trunk_loot[LOOT_RIFLE] = 30;
    kit::record_events();
    kit::on_event(answer_check);
    main_state_push(&premission_state);
    kit::tick(2);
    EXPECT_EQ(a->loot[LOOT_RIFLE], 10);
    EXPECT_EQ(dead->loot[LOOT_RIFLE], 1);  // a dead member keeps his ammunition
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 20);
    ASSERT_NE(kit::find("Equip"), nullptr);
    ASSERT_NE(kit::find("Role"), nullptr);
    ASSERT_NE(main_tabscreen_start_btn, nullptr);

    kit::click(main_tabscreen_start_btn);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_PREMISSION_CHECK), 1);
    EXPECT_EQ(premission_countdown_left(), 0);
    ASSERT_TRUE(kit::click("Role"));  // the tabs still work
    EXPECT_NE(kit::find("LEAD"), nullptr);

    // the start command both clicks the start arrow and reaches the screen's own check: one check
    main_controls_setup_default_mappings();
    kit::key(SDLK_SPACE);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_PREMISSION_CHECK), 2);
    consent = 1;
    kit::key(SDLK_SPACE);
    kit::key(SDLK_SPACE);  // pressed again during the countdown
    kit::click(main_tabscreen_start_btn);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_PREMISSION_CHECK), 3);
    EXPECT_GT(premission_countdown_left(), 0);
    kit::tick(premission_countdown_left() - 1);
    EXPECT_EQ(kit::state_stack().back(), &premission_state);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_MISSION_SETUP), 0);
    kit::tick();
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_MISSION_SETUP), 1);
    EXPECT_NE(kit::state_stack().back(), &premission_state);
}

// Every living party member of the four team slots loads up, the last slot's too; a resting one
// and an empty slot are left alone, and nothing is logged.
TEST_F(TeamScreens, PreMissionLoadsUpEveryLivingPartyMember) {
    CHARACTER *first = member(1, 0), *resting = member(2, 2), *last = member(3, 3);
    for (CHARACTER *c : {first, resting, last}) c->weapona = kTabRifle;
    resting->party = 0;
    last->health = 1;  // barely alive still loads up
    game.trunk_loot[LOOT_RIFLE] = 30;
    error_init_log();
    const uint32_t logged = error_log_count();
    main_state_push(&premission_state);
    kit::tick(2);
    EXPECT_EQ(first->loot[LOOT_RIFLE], 10);
    EXPECT_EQ(resting->loot[LOOT_RIFLE], 0);
    EXPECT_EQ(last->loot[LOOT_RIFLE], 10);
    EXPECT_EQ(game.trunk_loot[LOOT_RIFLE], 10);
    EXPECT_EQ(error_log_count(), logged);
}

// Only this check's answer counts: a go flag left over from before, or a countdown
// cut short by leaving the screen starts nothing.
TEST_F(TeamScreens, PreMissionCountsDownOnlyOnThisChecksConsent) {
    member(1, 0);
    kit::record_events();
    session.premission_check = 1;  // no handler answers
    main_state_push(&premission_state);
    kit::tick(2);
    EXPECT_EQ(cursor_current_button(0), main_tabscreen_start_btn);  // the cursors start on the start arrow
    kit::click(main_tabscreen_start_btn);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_PREMISSION_CHECK), 1);
    EXPECT_EQ(premission_countdown_left(), 0);

    kit::on_event(answer_check);
    consent = 1;
    main_controls_setup_default_mappings();
    kit::key(SDLK_ESCAPE);  // no back button: Esc leaves nothing
    EXPECT_EQ(kit::state_stack().back(), &premission_state);
    kit::key(SDLK_SPACE);
    EXPECT_EQ(premission_countdown_left(), 30 - 1);  // thirty ticks, one gone with the key's release
    ASSERT_TRUE(kit::click("Role"));  // the countdown takes no clicks
    EXPECT_EQ(main_tabscreen_selected(), 0);
    main_state_pop();
    kit::tick(2);
    main_state_push(&premission_state);
    EXPECT_EQ(premission_countdown_left(), 0);
    kit::tick(40);
    EXPECT_EQ(kit::state_stack().back(), &premission_state);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_MISSION_SETUP), 0);
}

TEST_F(TeamScreens, EquipPageMovesRefusesAndEmptiesTheCan) {
    CHARACTER *a = member(1, 0);
    a->weapona = kTabShotgun;
    game.trunk[3] = {kTabRifle, 1};
    game.trunk[TEAM_TRUNK_TRASH] = {7, 1};
    main_state_push(&premission_state);
    kit::tick(2);
    BUTTON *slot = by_fn(btn_char_weapon, 0);
    ASSERT_NE(slot, nullptr);
    kit::click(slot);
    kit::click(by_fn(trunk_slot_btn, 3));
    EXPECT_EQ(a->weapona, kTabRifle);
    EXPECT_EQ(game.trunk[3].weapon, kTabShotgun);

    a->weapon_nodropa = 1;
    kit::tick();
    kit::click(by_fn(btn_char_weapon, 0));
    kit::click(by_fn(trunk_slot_btn, 3));
    EXPECT_EQ(a->weapona, kTabRifle);
    EXPECT_EQ(team_equip_source(), nullptr);

    BUTTON *can = by_fn(trunk_trash_btn, TEAM_TRUNK_TRASH);
    ASSERT_NE(can, nullptr);
    kit::click(can);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 7);
    kit::click(can);
    EXPECT_EQ(game.trunk[TEAM_TRUNK_TRASH].weapon, 0);
    kit::render();
}

// A trunk button numbered past the trunk is neither described under the pointer nor swapped with:
// past the trunk lies the first pool character.
TEST_F(TeamScreens, ATrunkButtonPastTheTrunkTouchesNothing) {
    member(1, 0);
    game.trunk[3] = {kTabRifle, 1};
    std::strcpy(weapon_info(kTabShotgun)->name, "Lure");
    const CHARACTER first = game.characters[0];
    const GAME_TRUNK_WEAPON lure{kTabShotgun, 1};
    std::memcpy(&game.characters[0], &lure, sizeof lure);
    main_state_push(&premission_state);
    kit::tick(2);
    BUTTON *past = by_fn(trunk_slot_btn, 13);
    ASSERT_NE(past, nullptr);
    past->id = GAME_TRUNK_WEAPONS;
    team_weapon_info_text[0] = 0;
    kit::mouse_move(static_cast<int>(past->x), static_cast<int>(past->y));
    kit::tick();
    EXPECT_EQ(std::string(team_weapon_info_text).find("URE"), std::string::npos) << team_weapon_info_text;
    for (const bool past_first : {false, true}) {  // as the target and as the source
        kit::click(past_first ? past : by_fn(trunk_slot_btn, 3));
        kit::click(past_first ? by_fn(trunk_slot_btn, 3) : past);
        EXPECT_EQ(game.trunk[3].weapon, kTabRifle) << past_first;
        GAME_TRUNK_WEAPON after{};
        std::memcpy(&after, &game.characters[0], sizeof after);
        EXPECT_EQ(after.weapon, kTabShotgun) << past_first;
    }
    game.characters[0] = first;
}

// The first trunk slot is described under the pointer like any, and the
// page's description shows the text.
TEST_F(TeamScreens, TheFirstTrunkSlotIsDescribedUnderThePointer) {
    member(1, 0);
    std::strcpy(weapon_info(kTabShotgun)->name, "Club");
    game.trunk[0] = {kTabShotgun, 1};
    main_state_push(&premission_state);
    kit::tick(2);
    BUTTON *first = by_fn(trunk_slot_btn, 0), *desc = by_fn(team_btn_weapon_desc, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(desc, nullptr);
    team_weapon_info_text[0] = 0;
    kit::mouse_move(static_cast<int>(first->x), static_cast<int>(first->y));
    kit::tick();
    EXPECT_STREQ(team_weapon_info_text, "CLUB");
    EXPECT_EQ(desc->text, team_weapon_info_text);
}

// A white scene over the whole window, under a screen that does not dim it.
void bright_render() {
    const TURTLE saved = turtle;
    turtle_set_rgba(1, 1, 1, 1);
    turtle_set_pos_unscaled(kit::WIN_W / 2.0, kit::WIN_H / 2.0);
    turtle_set_scale(kit::WIN_W / 6.0 + 1, kit::WIN_H / 8.0 + 1);
    main_sprite_batch_plot(sprite_get(font6x8.first_id + MAIN_SPRITE_BACKING), 0, 0);
    turtle = saved;
}
STATE bright_state = {team_base_enter, team_base_update, bright_render, nullptr};

TEST_F(TeamScreens, TheTrunkGridStandsOnADarkPanel) {
    member(1, 0);
    const float bg[4] = {0.25f, 0.25f, 0.5f, 0.875f};  // the start-up's button colour
    std::memcpy(session.bg, bg, sizeof bg);
    kit::switch_to(&bright_state);
    main_state_push(&premission_state);
    kit::tick(2);
    kit::render();
    // An empty slot's hollow cell shows the panel beneath, not the scene.
    for (int j : {0, 6, 13}) {
        const BUTTON *b = by_fn(trunk_slot_btn, j);
        ASSERT_NE(b, nullptr);
        const kit::Pixel p = kit::pixel(static_cast<int>(b->x), static_cast<int>(b->y));
        EXPECT_LT(p.r + p.g + p.b, 3 * 64) << "trunk slot " << j;
    }
}

TEST_F(TeamScreens, MissionTrunkScreenOpensOnTrunkThenOnTheLastTab) {
    game.mode = GAME_MODE_MISSION;
    member(1, 0, LOCATION_MISSION);
    main_push_popup_state(team_char_mission_trunk_tabscreen);
    kit::tick(2);
    EXPECT_EQ(main_tabscreen_selected(), 2);
    EXPECT_EQ(game_resume_pause(), 15);
    ASSERT_TRUE(kit::click("Status"));
    EXPECT_EQ(main_tabscreen_selected(), 1);
    kit::click(main_tabscreen_start_btn);  // back
    kit::tick(2);
    EXPECT_EQ(kit::state_stack().back(), &team_base_state);
    main_push_popup_state(team_char_mission_trunk_tabscreen);
    kit::tick(2);
    EXPECT_EQ(main_tabscreen_selected(), 1);
}

// Where each letter of the font was plotted, in window pixels.
std::vector<float> letter_xs;
void record_letter(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id >= font6x8.first_id && id < font6x8.first_id + 256) letter_xs.push_back(static_cast<float>(turtle.x));
}

TEST_F(TeamScreens, TheTabsTextsStartAtTheirPanelsLeftEdge) {
    game.mode = GAME_MODE_MISSION;
    CHARACTER *c = member(1, 0, LOCATION_MISSION);
    main_strncpy(c->name, "ANNA", sizeof c->name);
    game.menu_selected_charid = 1;
    struct Row {
        void (*screen)();
        const char *tab;
    } rows[] = {{team_char_mission_tabscreen, "Status"}, {team_char_mission_tabscreen, "Loot"},
                {orders_tabscreen, "Team"}};
    for (const Row &r : rows) {
        main_push_popup_state(r.screen);
        kit::tick(2);
        ASSERT_TRUE(kit::click(r.tab)) << r.tab;
        kit::tick(2);
        letter_xs.clear();
        sprite_set_plot_recorder(record_letter, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_FALSE(letter_xs.empty()) << r.tab;
        EXPECT_GE(*std::min_element(letter_xs.begin(), letter_xs.end()), 0.0f) << r.tab;
        back_to_a_fresh_base();
    }
}

// The letters of the font plotted, as text.
std::string letters_plotted;
void record_letter_text(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id >= font6x8.first_id && id < font6x8.first_id + font6x8.count)
        letters_plotted += static_cast<char>(id - font6x8.first_id + font6x8.first_char);
}

// The Loot page lists every kind the member carries, junk (the last kind) too.
TEST_F(TeamScreens, TheLootPageListsEveryKindCarried) {
    game.mode = GAME_MODE_MISSION;
    CHARACTER *c = member(1, 0, LOCATION_MISSION);
    game.menu_selected_charid = 1;
    struct Row { int kind; const char *name, *other; int car_food; const char *header; };
    for (const Row &r : {Row{LOOT_FOOD, "food", "junk", 0, "no loot in the car"},
                         Row{LOOT_JUNK, "junk", "food", 2, "2 in the car"}}) {
        std::memset(c->loot, 0, sizeof c->loot);
        c->loot[r.kind] = 3;
        game.trunk_loot[LOOT_FOOD] = r.car_food;
        main_push_popup_state(team_char_mission_tabscreen);
        kit::tick(2);
        ASSERT_TRUE(kit::click("Loot"));
        kit::tick(2);
        letters_plotted.clear();
        sprite_set_plot_recorder(record_letter_text, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_NE(letters_plotted.find(r.name), std::string::npos) << letters_plotted;
        EXPECT_NE(letters_plotted.find(r.header), std::string::npos) << letters_plotted;
        EXPECT_EQ(r.car_food != 0, letters_plotted.find("no loot") == std::string::npos) << letters_plotted;
        EXPECT_EQ(letters_plotted.find("Nothing."), std::string::npos) << letters_plotted;
        EXPECT_EQ(letters_plotted.find(r.other), std::string::npos) << letters_plotted;  // none of it carried
        // The panel's own header, drawn as often as its other lines: not the button's text again.
        auto times = [](const std::string &hay, const std::string &needle) {
            int n = 0;
            for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
            return n;
        };
        EXPECT_GT(times(letters_plotted, "CARRYING:"), 0);
        EXPECT_EQ(times(letters_plotted, "CARRYING:"), times(letters_plotted, "in the car")) << letters_plotted;
        back_to_a_fresh_base();
    }
}

TEST_F(TeamScreens, ChoosingTheSameCombatOrderTwiceRaisesOneEvent) {
    game.mode = GAME_MODE_MISSION;
    member(1, 0, LOCATION_MISSION);
    kit::record_events();
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    ASSERT_TRUE(kit::click("SMASHIN!"));
    kit::tick(2);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_MISSION_ORDERS), 1);  // a new order is told at once
    ASSERT_TRUE(kit::click("SMASHIN!"));
    kit::tick(2);
    EXPECT_EQ(game.orders_combat, 1);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_MISSION_ORDERS), 1);
    kit::render();
}

// All three buttons of each orders row are there and set that row's order.
TEST_F(TeamScreens, EachOrderButtonSetsItsRowsOrder) {
    game.mode = GAME_MODE_MISSION;
    member(1, 0, LOCATION_MISSION);
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    const struct {
        const char *name;
        int32_t *cell;
        int32_t value;
    } cases[] = {{"SMASHIN!", &game.orders_combat, 1}, {"EITHER", &game.orders_combat, 0},
                 {"SHOOTIN!", &game.orders_combat, 2}, {"RUNNIN!", &game.orders_tactic, 1},
                 {"DEFEND", &game.orders_tactic, 0},   {"FIGHTIN!", &game.orders_tactic, 2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        *k.cell = 7;
        ASSERT_TRUE(kit::click(k.name));
        kit::tick();
        EXPECT_EQ(*k.cell, k.value);
    }
}

}  // namespace

namespace {

// The sample scripts' hot key: the party, its supplies and the pre-mission screen, whose tabs work.
TEST_F(TeamScreens, SampleHotKeyOpensThePreMissionScreen) {
    kit::boot_scripts();
    ASSERT_NE(session.hotkeys[1], 0u);
    ASSERT_EQ(script_do("sample-premission"), 0);
    kit::tick(2);
    EXPECT_EQ(kit::state_stack().back(), &premission_state);
    EXPECT_EQ(team_count(), 2);
    ASSERT_TRUE(kit::click("Role"));
    EXPECT_NE(kit::find("FOLLOW"), nullptr);
    ASSERT_TRUE(kit::click("Status"));
    ASSERT_TRUE(kit::click("Equip"));
    EXPECT_NE(by_fn(trunk_trash_btn, TEAM_TRUNK_TRASH), nullptr);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/premission.png");
    kit::click(main_tabscreen_start_btn);  // the sample scripts consent
    EXPECT_GT(premission_countdown_left(), 0);
    script_reset();
}

}  // namespace
namespace {
// Where the letter Q was plotted in colour (the shadow pass plots it black).
std::vector<std::pair<double, double>> team_qs;
void record_q(const SPRITE *s, int, int, void *) {
    if (sprite_get_id(s) == font6x8.first_id + 'Q' - font6x8.first_char && turtle.r + turtle.g + turtle.b > 0)
        team_qs.push_back({turtle.x, turtle.y});
}
void team_blank_render() {}
STATE team_blank_state = {nullptr, nullptr, team_blank_render, nullptr};
int lit_in(int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const kit::Pixel p = kit::pixel(x, y);
            n += p.r + p.g + p.b > 3 * 40;
        }
    return n;
}
}  // namespace

// The Team tab lists the members one a line with their loot to the right:
// nothing of one line is drawn over the next, so like names look alike.
TEST_F(TeamScreens, TheTeamTabsMemberLinesKeepClearOfEachOther) {
    for (const auto &size : {std::pair{640, 400}, std::pair{960, 540}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ASSERT_TRUE(kit::resize(size.first, size.second));
        game.mode = GAME_MODE_MISSION;
        for (int i = 0; i < 3; ++i) {
            CHARACTER *c = member(i + 1, i, LOCATION_MISSION);
            main_strncpy(c->name, "Quill", sizeof c->name);
            c->loot[LOOT_FOOD] = 1;
        }
        kit::switch_to(&team_blank_state);
        main_push_popup_state(orders_tabscreen);
        kit::tick(2);
        cursors_disable(1);  // no cursor marks over the list
        team_qs.clear();
        sprite_set_plot_recorder(record_q, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        if (const char *dir = std::getenv("KV2T_SCREENSHOTS"))
            kit::save_png(std::string(dir) + "/team_tab_" + std::to_string(size.first) + ".png");
        // The three lines of the list, above the panel's own names.
        std::sort(team_qs.begin(), team_qs.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        ASSERT_GE(team_qs.size(), 3u);
        team_qs.resize(3);
        // Each name's own line: a band one glyph high, as wide as the name.
        const int gs = static_cast<int>(global_scale);
        std::vector<int> lit;
        for (const auto &q : team_qs) {
            const int x = static_cast<int>(q.first) - 3 * gs, y = static_cast<int>(q.second) - 4 * gs;
            lit.push_back(lit_in(x, y, x + 30 * gs, y + 8 * gs));
        }
        EXPECT_GT(lit[0], 0);
        EXPECT_EQ(lit[1], lit[0]);
        EXPECT_EQ(lit[2], lit[0]);
        kit::switch_to(&team_base_state);
        kit::reset_shell();
        chara_reset();
    }
    ASSERT_TRUE(kit::open_window());
}

namespace {
// The font's glyphs plotted in colour on the Team tab, with where.
struct TeamTabGlyph {
    int code;
    double x, y;
};
std::vector<TeamTabGlyph> team_tab_glyphs;
void record_team_tab_glyph(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count || turtle.r + turtle.g + turtle.b <= 0) return;
    team_tab_glyphs.push_back({static_cast<uint8_t>(id - font6x8.first_id + font6x8.first_char), turtle.x, turtle.y});
}
}  // namespace

// The members' loot stands in one column, right after the colon of the
// longest name a line keeps.
TEST_F(TeamScreens, TheTeamTabsLootColumnClearsTheLongestName) {
    game.mode = GAME_MODE_MISSION;
    const char *names[] = {"Wwwwwwwwwwwwwwwwwwww", "Quill"};
    for (int i = 0; i < 2; ++i) {
        CHARACTER *c = member(i + 1, i, LOCATION_MISSION);
        main_strncpy(c->name, names[i], sizeof c->name);
        c->loot[LOOT_FOOD] = 1;
    }
    kit::switch_to(&team_blank_state);
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    team_tab_glyphs.clear();
    sprite_set_plot_recorder(record_team_tab_glyph, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    const int icon = static_cast<uint8_t>(game_loot_stat_icon(LOOT_FOOD));
    std::vector<double> gaps, columns;
    for (const TeamTabGlyph &colon : team_tab_glyphs) {
        if (colon.code != ':') continue;
        for (const TeamTabGlyph &g : team_tab_glyphs)
            if (g.code == icon && std::abs(g.y - colon.y) < 1 && g.x > colon.x) {
                gaps.push_back((g.x - colon.x) / global_scale);
                columns.push_back(g.x);
            }
    }
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(columns[0], columns[1]);
    // the loot line's first mark stands in the cell right after the colon's
    EXPECT_DOUBLE_EQ(*std::min_element(gaps.begin(), gaps.end()), (glyph_w(&font6x8, ':') + glyph_w(&font6x8, icon)) / 2.0);
    kit::switch_to(&team_base_state);
    kit::reset_shell();
    chara_reset();
}

// The Team tab's loot list names every mission member, the last slot too.
TEST_F(TeamScreens, TheTeamTabListsAFullTeamToTheLastSlot) {
    game.mode = GAME_MODE_MISSION;
    const char *names[GAME_TEAM_SLOTS] = {"Abel", "Brin", "Cato", "Dunk"};
    for (int i = 0; i < GAME_TEAM_SLOTS; ++i) main_strncpy(member(i + 1, i, LOCATION_MISSION)->name, names[i], 8);
    kit::switch_to(&team_blank_state);
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    letters_plotted.clear();
    sprite_set_plot_recorder(record_letter_text, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    for (const char *n : names)  // the panel's own line, not the member buttons above it
        EXPECT_NE(letters_plotted.find(std::string(n) + "\360 : "), std::string::npos) << n;
    kit::switch_to(&team_base_state);
    kit::reset_shell();
    chara_reset();
}

namespace {

// The trunk's slots fill rows of five, left to right and down; the can takes the last cell.
TEST_F(TeamScreens, TheTrunkSlotsFillRowsOfFiveAndTheCanTheLastCell) {
    member(1, 0);
    main_state_push(&premission_state);
    kit::tick(2);
    const BUTTON *cell[GAME_TRUNK_WEAPONS];
    for (int j = 0; j < GAME_TRUNK_WEAPONS; ++j) {
        cell[j] = j == TEAM_TRUNK_TRASH ? by_fn(trunk_trash_btn, j) : by_fn(trunk_slot_btn, j);
        ASSERT_NE(cell[j], nullptr) << j;
    }
    for (int j = 1; j < GAME_TRUNK_WEAPONS; ++j) {
        SCOPED_TRACE(j);
        if (j % 5) {
            EXPECT_GT(cell[j]->x, cell[j - 1]->x + cell[j - 1]->hit_hw);
            EXPECT_FLOAT_EQ(cell[j]->y, cell[j - 1]->y);
        } else {
            EXPECT_FLOAT_EQ(cell[j]->x, cell[0]->x);
            EXPECT_GT(cell[j]->y, cell[j - 5]->y + cell[j - 5]->hit_hh);
        }
    }
}
}  // namespace

namespace {
std::vector<int> screens_plotted;
void record_any_plot(const SPRITE *s, int, int, void *) { screens_plotted.push_back(sprite_get_id(s)); }
BUTTON *page_of_orders() {
    for (int i = 0; i < buttons_count(); ++i) {
        BUTTON *b = button_get(i);
        if (b->text && !b->text[0] && b->no_click && b->limit == 1 && b->alignment == 0) return b;
    }
    return nullptr;
}
}  // namespace

// No button of the tab screens draws on its tick, a press or a pointer
// passing over it: only the frame's caption draws.
TEST_F(TeamScreens, TheTabScreensButtonsDrawOnlyForTheirCaption) {
    game.mode = GAME_MODE_MISSION;
    CHARACTER *c = member(1, 0, LOCATION_MISSION);
    member(2, 1, LOCATION_MISSION);
    c->loot[LOOT_FOOD] = 2;
    game.trunk_loot[LOOT_GAS] = 5;
    game.menu_selected_charid = 1;
    struct Screen {
        void (*open)();
        const char *tab;
    } screens[] = {{team_char_mission_tabscreen, "Loot"}, {team_char_mission_tabscreen, "Status"},
                   {team_char_mission_tabscreen, "Gear"}, {team_char_mission_trunk_tabscreen, "Vehicle"},
                   {team_char_mission_trunk_tabscreen, "Trunk"}, {orders_tabscreen, "Team"}};
    for (const Screen &sc : screens) {
        SCOPED_TRACE(sc.tab);
        main_push_popup_state(sc.open);
        kit::tick(2);
        ASSERT_TRUE(kit::click(sc.tab));
        kit::tick(2);
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            if (!b->callback) continue;
            for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_PRESS, BUTTON_MSG_MOTION}) {
                screens_plotted.clear();
                sprite_set_plot_recorder(record_any_plot, nullptr);
                b->callback(b, msg);
                sprite_set_plot_recorder(nullptr, nullptr);
                EXPECT_TRUE(screens_plotted.empty()) << "button " << i << " message " << msg;
            }
        }
        back_to_a_fresh_base();
    }
}

// The Status page follows the selection on the next tick, drawn or not.
TEST_F(TeamScreens, TheStatusPageFollowsTheSelectionOnTheNextTick) {
    game.mode = GAME_MODE_MISSION;
    member(1, 0, LOCATION_MISSION);
    CHARACTER *b = member(2, 1, LOCATION_MISSION);
    std::snprintf(game.mods[3].desc, sizeof game.mods[3].desc, "Hungry");
    b->mod_flags = 1 << 3;
    game.menu_selected_charid = 1;
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    ASSERT_TRUE(kit::click("Status"));
    kit::tick(2);
    EXPECT_EQ(std::string(main_textpad()).find("Hungry"), std::string::npos);
    const uint32_t gen = buttons_generation();
    kit::tick(3);  // the same member: the page stands
    EXPECT_EQ(buttons_generation(), gen);
    game.menu_selected_charid = 2;
    kit::tick(2);
    EXPECT_NE(std::string(main_textpad()).find("Hungry"), std::string::npos);
    b->mod_flags = 0;
    game.mods[3] = CHARACTER_MOD{};
}

// The Team tab: the two orders rows on a 4 by 6 grid of its page, less a
// 3-unit margin, each label in the first column and its three choices after
// it; the loot list names the mission members and nobody else.
TEST_F(TeamScreens, TheTeamTabsOrdersStandOnTheirGridAndItListsTheMembersOnly) {
    game.mode = GAME_MODE_MISSION;
    main_strncpy(member(1, 0, LOCATION_MISSION)->name, "Abel", 8);
    main_strncpy(member(2, 1, LOCATION_MISSION)->name, "Brin", 8);
    main_strncpy(game.characters[0].name, "Zero", 8);  // the record behind id 0
    kit::switch_to(&team_blank_state);
    main_push_popup_state(orders_tabscreen);
    kit::tick(2);
    const BUTTON *page = page_of_orders();
    ASSERT_NE(page, nullptr);
    const float m = 3 * global_scale;
    const float left = page->x - page->hit_hw + m, top = page->y - page->hit_hh + m;
    const float cw = (2 * page->hit_hw - 2 * m) / 4, ch = (2 * page->hit_hh - 2 * m) / 6;
    const struct {
        const char *text;
        float gx, gy;
    } cells[] = {{"\361COMBAT >>> ", 0, 3.75f}, {"SMASHIN!", 1, 3.75f}, {"EITHER", 2, 3.75f}, {"SHOOTIN!", 3, 3.75f},
                 {"\361TACTIC >>> ", 0, 4.75f}, {"RUNNIN!", 1, 4.75f}, {"DEFEND", 2, 4.75f}, {"FIGHTIN!", 3, 4.75f}};
    for (const auto &k : cells) {
        const BUTTON *b = kit::find(k.text);
        ASSERT_NE(b, nullptr) << k.text;
        EXPECT_NEAR(b->x, left + cw * (k.gx + 0.5f), 0.05f) << k.text;
        EXPECT_NEAR(b->y, top + ch * (k.gy + 0.5f), 0.05f) << k.text;
    }
    letters_plotted.clear();
    sprite_set_plot_recorder(record_letter_text, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    size_t lines = 0;
    for (size_t at = letters_plotted.find("\360 : "); at != std::string::npos; at = letters_plotted.find("\360 : ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u * 2) << letters_plotted;  // each line and its shadow
    EXPECT_EQ(letters_plotted.find("Zero"), std::string::npos);
    game.characters[0] = CHARACTER{};
    kit::switch_to(&team_base_state);
}

// Opening the mission's trunk screen rustles and bleeps: a ruffle from 500 to
// 10 over 100 at half loudness, and a half-loud bleep of pitch 1, a little
// varied, that falls to nine tenths.
TEST_F(TeamScreens, TheTrunkScreenOpensWithARuffleAndABleep) {
    game.mode = GAME_MODE_MISSION;
    member(1, 0, LOCATION_MISSION);
    sound_log_start();
    main_push_popup_state(team_char_mission_trunk_tabscreen);
    kit::tick(2);
    SoundFields ruffle{}, bleep{};
    ASSERT_TRUE(sound_last_of(ruffle_effect, &ruffle));
    EXPECT_FLOAT_EQ(ruffle.freq, 500);
    EXPECT_FLOAT_EQ(ruffle.freq2, 10);
    EXPECT_FLOAT_EQ(ruffle.d, 100);
    EXPECT_FLOAT_EQ(ruffle.scale, 0.5f);
    ASSERT_TRUE(sound_last_of(sound_pulse_fx, &bleep));
    EXPECT_GE(bleep.pitch, 0.975f);
    EXPECT_LE(bleep.pitch, 1.125f);
    EXPECT_FLOAT_EQ(bleep.freq2, 0.9f * bleep.freq);
    EXPECT_FLOAT_EQ(bleep.scale, 0.5f);
    sound_log_stop();
}

// The card shows its member facing up, unless the body is in its aiming state (9).
TEST_F(TeamScreens, TheCardKeepsTheBodysAngleOnlyWhileAiming) {
    game.mode = GAME_MODE_MISSION;
    game_things_init();
    CHARACTER *c = member(1, 0, LOCATION_MISSION);
    game.menu_selected_charid = 1;
    THING *t = thing_new(THING_HUMAN);
    ASSERT_NE(t, nullptr);
    t->charid = 1;
    t->mapid = 0;
    c->cur_thingid = static_cast<int16_t>(t->id);
    BUTTON card{};
    card.callback = team_btn_char_info_chara;
    card.w = card.h = 60, card.hit_hw = card.hit_hh = 30;
    auto pens = [&](int state, double angle) {
        t->anim.state = state;
        t->angle = angle;
        screens_plotted.clear();
        sprite_set_plot_recorder([](const SPRITE *, int, int, void *) { screens_plotted.push_back(static_cast<int>(turtle.angle * 1000)); },
                                 nullptr);
        turtle_reset();
        turtle_set_scale(2, 2);
        card.callback(&card, BUTTON_MSG_CAPTION);
        sprite_set_plot_recorder(nullptr, nullptr);
        return screens_plotted;
    };
    const std::vector<int> upright = pens(0, 0);
    ASSERT_FALSE(upright.empty());
    EXPECT_EQ(pens(0, 90), upright);
    EXPECT_EQ(pens(9, 0), upright);
    EXPECT_NE(pens(9, 90), upright);
    game_things_init();
}
