// The swap meet, driven by clicks in a real window over a small mission party.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <cstring>
#include <vector>

#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/character.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/popup.h"
#include "src/screen_utils.h"
#include "src/swapmeet.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/weapons.h"

namespace {

constexpr int PISTOL = 8, AXE = 5, FLAMER = 9, LIGHTER = 10, LAMP = 11;

// The letters plotted in colour (the shadow pass plots them black) inside one button, with their green.
const BUTTON *swap_box = nullptr;
std::string swap_letters;
std::vector<float> swap_greens;
void swap_record(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count) return;
    const char c = static_cast<char>(id - font6x8.first_id + font6x8.first_char);
    if (turtle.r + turtle.g + turtle.b <= 0 || !((c > ' ' && c <= '~') || c == '\275' || (c == '\265' && turtle.a >= 1.0f))) return;  // no frame, no blanks
    if (std::abs(turtle.x - swap_box->x) > swap_box->hit_hw || std::abs(turtle.y - swap_box->y) > swap_box->hit_hh) return;
    swap_letters += c;
    swap_greens.push_back(turtle.g);
}

void pop_layout() {
    main_buttons_start();
    swapmeet_layout();
}
void pop_update() { main_update_with_buttons(1); }
void pop_render() {
    main_draw_clear(0, 0, 0);
    main_buttons_draw();
    main_sprite_batches_draw();
}
STATE popup = {pop_layout, pop_update, pop_render, nullptr};

class SwapMeet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        main_tabs_init();
        game_reset();
        game_things_init();
        particles_init();
        game.mode = GAME_MODE_MISSION;
        define(AXE, "AXE");
        WEAPON_INFO *p = define(PISTOL, "PISTOL");
        p->ammo_type = 1;
        p->ammo_max = 12;
        WEAPON_INFO *f = define(FLAMER, "FLAMER");
        f->ammo_type = 200;  // a script byte beyond the loot kinds
        f->fuel_type = 3;
        f->fuel_max = 50;
        WEAPON_INFO *l = define(LIGHTER, "LIGHTER");
        l->stack_as_charges = 1;
        l->stack_max = 100;
        WEAPON_INFO *lamp = define(LAMP, "LAMP");  // charges, never counted aloud
        lamp->stack_as_charges = lamp->stack_no_show = 1;
        game.players[0] = member(1, 0, 100);
        member(2, 1, 110);
        zov_ticks = 9000;
    }
    void TearDown() override {
        game_things_init();
        game_reset();
        chara_reset();
        kit::close_sheets();
        kit::reset_shell();
    }
    static WEAPON_INFO *define(int id, const char *name) {
        WEAPON_INFO *w = weapon_info_writeable(id);
        std::memset(w, 0, sizeof *w);
        std::snprintf(w->name, sizeof w->name, "%s", name);
        return w;
    }
    // A living member in team slot `slot`, at the mission, with a body at (x, 100) on map 0.
    static THING *member(int id, int slot, float x) {
        CHARACTER *c = chara_get(id);
        c->id = id;
        c->health = 3;
        c->party = 1;
        c->location = LOCATION_MISSION;
        c->team_status = TEAM_STATUS_RECRUITED;
        c->carrying.slot_count = 3;
        game.team_charid[slot] = id;
        THING *t = thing_new(THING_HUMAN);
        t->charid = id;
        t->mapid = 0;
        c->cur_thingid = static_cast<int16_t>(t->id);
        t->pos = t->oldpos = {x, 100, 0};
        return t;
    }
    static BUTTON *slot_btn(int id, int slot) {
        for (int i = 0; i < buttons_count(); i++) {
            BUTTON *b = button_get(i);
            if (b->callback == weapon_picker_btn && b->link == chara_get(id) && b->id == slot) return b;
        }
        return nullptr;
    }
    static std::vector<int> rows_of(int id) {
        std::vector<int> slots;
        for (int i = 0; i < buttons_count(); i++) {
            BUTTON *b = button_get(i);
            if (b->callback == weapon_picker_btn && b->link == chara_get(id)) slots.push_back(b->id);
        }
        return slots;
    }
    static void open_swap_tab() {
        kit::switch_to(&popup);
        for (int i = 0; i < buttons_count(); i++)
            if (button_get(i)->text && std::strcmp(button_get(i)->text, "Swap Meet") == 0) {
                kit::click(button_get(i));
                return;
            }
    }
};

TEST_F(SwapMeet, APistolTakesAtMostItsMagazineOfTheGiversBullets) {
    CHARACTER *a = chara_get(1), *b = chara_get(2);
    chara_set_weapon(a, 0, PISTOL, 1);
    chara_set_weapon(b, 2, AXE, 1);
    chara_set_weapon(a, 1, LIGHTER, 1);
    a->stackedb = 40;  // the next slot's stack stays where it is
    a->loot[1] = 30;
    b->loot[1] = 4;
    const std::vector<int32_t> mission_loot(game.mission_loot, game.mission_loot + 8);
    open_swap_tab();
    ASSERT_NE(slot_btn(1, 0), nullptr);
    kit::click(slot_btn(1, 0));
    EXPECT_EQ(swapmeet_src_btn(), slot_btn(1, 0));
    kit::click(slot_btn(2, 2));
    EXPECT_EQ(swapmeet_src_btn(), nullptr);
    EXPECT_EQ(chara_slot_weapon(b, 2), PISTOL);
    EXPECT_EQ(chara_slot_weapon(a, 0), AXE);
    EXPECT_EQ(a->stackedb, 40);
    EXPECT_EQ(b->main_events, 0u);
    EXPECT_EQ(a->loot[1], 18);
    EXPECT_EQ(b->loot[1], 16);
    EXPECT_EQ(std::vector<int32_t>(game.mission_loot, game.mission_loot + 8), mission_loot);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/swapmeet.png");
}

TEST_F(SwapMeet, WithinOneMemberNothingTravelsAndOddKindsCountAsNone) {
    CHARACTER *a = chara_get(1), *b = chara_get(2);
    chara_set_weapon(a, 0, PISTOL, 1);
    a->loot[1] = 30;
    open_swap_tab();
    kit::click(slot_btn(1, 0));
    kit::click(slot_btn(1, 1));
    EXPECT_EQ(chara_slot_weapon(a, 1), PISTOL);
    EXPECT_EQ(a->loot[1], 30);
    // ammo kind 200, or the first past the loot kinds, is none: the fuel kind travels instead
    for (int ammo : {200, CHARA_LOOT_KINDS}) {
        SCOPED_TRACE(ammo);
        weapon_info_writeable(FLAMER)->ammo_type = ammo;
        chara_set_weapon(a, 2, FLAMER, 1);
        chara_set_weapon(b, 0, 0, 1);
        a->loot[3] = 80;
        b->loot[3] = 0;
        open_swap_tab();  // the last swap's buttons are still sliding
        kit::click(slot_btn(1, 2));
        kit::click(slot_btn(2, 0));
        EXPECT_EQ(chara_slot_weapon(b, 0), FLAMER);
        EXPECT_EQ(a->loot[3], 30);
        EXPECT_EQ(b->loot[3], 50);
    }
}

TEST_F(SwapMeet, ANoDropSlotRefusesWithAShakeAndItsDoubleClickTogglesPreferred) {
    CHARACTER *a = chara_get(1), *b = chara_get(2);
    chara_set_weapon(a, 0, PISTOL, 1);
    a->weapon_nodropa = 1;
    a->loot[1] = 30;
    open_swap_tab();
    kit::click(slot_btn(1, 0));
    kit::click(slot_btn(2, 1));
    EXPECT_EQ(swapmeet_src_btn(), nullptr);
    EXPECT_EQ(chara_slot_weapon(a, 0), PISTOL);
    EXPECT_EQ(chara_slot_weapon(b, 1), 0);
    EXPECT_EQ(a->loot[1], 30);
    EXPECT_GT(gui_rumble, 0.0f);
    // The no-drop slot as the target refuses as well.
    kit::click(slot_btn(2, 1));
    kit::click(slot_btn(1, 0));
    EXPECT_EQ(chara_slot_weapon(a, 0), PISTOL);
    EXPECT_EQ(chara_slot_weapon(b, 1), 0);
    EXPECT_EQ(a->loot[1], 30);
    const int before = a->ai.prefer_weapon_slot;
    kit::click(slot_btn(1, 0));
    kit::click(slot_btn(1, 0));
    EXPECT_NE(a->ai.prefer_weapon_slot, before);
    EXPECT_EQ(swapmeet_src_btn(), nullptr);
}

TEST_F(SwapMeet, SlotsStartAtTheOneInUseAndAwayOrBodilessMembersAreDisabled) {
    thing_get_active(chara_get(2)->cur_thingid)->weapon_slot_using = 1;
    THING *far = member(3, 2, 100 + 5 * 16);
    far->pos.y = 100;
    CHARACTER *ghost = chara_get(4);
    member(4, 3, 100);
    ghost->cur_thingid = 0;
    open_swap_tab();
    EXPECT_EQ(rows_of(2), (std::vector<int>{1, 2, 0}));
    // Two slots wrap at two.
    chara_get(2)->carrying.slot_count = 2;
    kit::tick();
    open_swap_tab();
    EXPECT_EQ(rows_of(2), (std::vector<int>{1, 0}));
    EXPECT_FALSE(slot_btn(1, 0)->disabled);
    EXPECT_FALSE(slot_btn(2, 0)->disabled);
    EXPECT_TRUE(slot_btn(3, 0)->disabled);
    EXPECT_EQ(rows_of(4), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(slot_btn(4, 0)->disabled);
    EXPECT_TRUE(rows_of(0).empty());  // a full team's grid ends at its last member
    kit::click(slot_btn(3, 0));
    EXPECT_EQ(swapmeet_src_btn(), nullptr);
}

// A slot shows its stack from two up, charges always: white while some are left, red at none.
TEST_F(SwapMeet, ASlotShowsItsStackFromTwoAndNoChargesInRed) {
    CHARACTER *a = chara_get(1);
    struct Row {
        int weapon, stack;
        const char *shown;
        bool red;
    };
    a->loot[1] = 30;
    for (const Row &r : {Row{0, 0, "NONE", false}, Row{PISTOL, 1, "30", false}, Row{AXE, 1, "", false},
                         Row{AXE, 2, "2", false}, Row{AXE, 3, "3", false},
                         Row{LIGHTER, 0, "\2750", true}, Row{LIGHTER, 1, "\2751", false},
                         Row{LAMP, 0, "\275empty", true}, Row{LAMP, 1, "\275", false}}) {
        SCOPED_TRACE(testing::Message() << r.weapon << " stack " << r.stack);
        chara_set_weapon(a, 0, r.weapon, 1);
        a->stackeda = r.stack;
        open_swap_tab();
        swap_box = slot_btn(1, 0);
        ASSERT_NE(swap_box, nullptr);
        kit::mouse_move(1, kit::WIN_H - 1);
        zov_ticks = zov_ticks.load() / 32 * 32 + 32;  // no toggle of the red's channels
        swap_letters.clear();
        swap_greens.clear();
        sprite_set_plot_recorder(swap_record, nullptr);
        game_use_coloured_text(1);  // as the title screen leaves it
        kit::render();
        game_use_coloured_text(0);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(swap_letters, r.shown);
        if (!swap_greens.empty()) {
            EXPECT_FLOAT_EQ(swap_greens.back(), r.red ? 0.25f : 1.0f);
        }
    }
    // The preferred slot, and it alone, carries its mark.
    chara_set_weapon(a, 0, AXE, 1);
    a->ai.prefer_weapon_slot = 2;
    open_swap_tab();
    kit::mouse_move(1, kit::WIN_H - 1);
    for (int slot : {0, 1, 2}) {
        swap_box = slot_btn(1, slot);
        ASSERT_NE(swap_box, nullptr);
        swap_letters.clear();
        sprite_set_plot_recorder(swap_record, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(swap_letters.find('\265') != std::string::npos, slot == 1) << slot << " " << swap_letters;
    }
    a->ai.prefer_weapon_slot = 0;
    // A no-drop slot's count is written in pale blue.
    for (int nodrop : {0, 1}) {
        a->stackeda = 2;
        a->weapon_nodropa = nodrop;
        open_swap_tab();
        swap_box = slot_btn(1, 0);
        ASSERT_NE(swap_box, nullptr);
        kit::mouse_move(1, kit::WIN_H - 1);
        swap_greens.clear();
        sprite_set_plot_recorder(swap_record, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_FALSE(swap_greens.empty()) << nodrop;
        EXPECT_FLOAT_EQ(swap_greens.back(), nodrop ? 0.5f : 1.0f);
    }
    a->weapon_nodropa = 0;
}

// A slot made no-drop, or gone, while the button is held refuses the swap
// when it is let go, though its mark is a frame late.
TEST_F(SwapMeet, ASlotThatChangedUnderThePressStillRefuses) {
    struct Row {
        int from_id, from_slot, to_id, to_slot;
        int nodrop_id, nodrop_slot;  // made no-drop under the press; else member 1 drops to two slots
    };
    const Row rows[] = {{1, 0, 2, 1, 2, 1}, {2, 1, 1, 0, 2, 1}, {1, 0, 1, 2, 0, 0}, {1, 2, 1, 0, 0, 0}};
    auto raw = [](CHARACTER *c, int slot) -> int32_t & { return (&c->weapona)[3 * slot]; };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.from_id << ":" << r.from_slot << " to " << r.to_id << ":" << r.to_slot);
        CHARACTER *from = chara_get(r.from_id), *to = chara_get(r.to_id);
        for (CHARACTER *c : {chara_get(1), chara_get(2)}) {
            c->carrying.slot_count = 3;
            for (int s = 0; s < 3; ++s) raw(c, s) = (&c->weapon_nodropa)[3 * s] = 0;
        }
        chara_set_weapon(from, r.from_slot, PISTOL, 1);
        open_swap_tab();
        kit::click(slot_btn(r.from_id, r.from_slot));
        ASSERT_EQ(swapmeet_src_btn(), slot_btn(r.from_id, r.from_slot));
        const BUTTON *target = slot_btn(r.to_id, r.to_slot);
        const int x = static_cast<int>(target->x + target->x_offset), y = static_cast<int>(target->y + target->y_offset);
        kit::mouse_down(x, y);
        kit::tick();
        if (r.nodrop_id) (&chara_get(r.nodrop_id)->weapon_nodropa)[3 * r.nodrop_slot] = 1;
        else chara_get(1)->carrying.slot_count = 2;
        kit::mouse_up(x, y);
        kit::tick();
        EXPECT_EQ(raw(from, r.from_slot), PISTOL);
        EXPECT_EQ(raw(to, r.to_slot), 0);
    }
}

// The mission screen's Gear tab shows the slots but swaps nothing.
TEST_F(SwapMeet, TheGearTabIsLocked) {
    chara_set_weapon(chara_get(1), 0, PISTOL, 1);
    main_push_popup_state(team_char_mission_tabscreen);
    kit::tick(2);
    ASSERT_TRUE(kit::click("Gear"));
    kit::tick(2);
    ASSERT_NE(slot_btn(1, 0), nullptr);
    EXPECT_TRUE(slot_btn(1, 0)->disabled);
    EXPECT_TRUE(slot_btn(2, 1)->disabled);
    kit::click(slot_btn(1, 0));
    kit::click(slot_btn(2, 1));
    EXPECT_EQ(chara_slot_weapon(chara_get(1), 0), PISTOL);
    EXPECT_EQ(chara_slot_weapon(chara_get(2), 1), 0);
}

TEST_F(SwapMeet, ReopeningShowsTheLastTab) {
    open_swap_tab();
    EXPECT_EQ(main_tabscreen_selected(), 1);
    EXPECT_EQ(swapmeet_last_tab(), 1);
    EXPECT_STREQ(main_tabscreen_exit_btn->text, "\215");
    kit::tick();
    kit::switch_to(&popup);
    EXPECT_EQ(main_tabscreen_selected(), 1);
    EXPECT_NE(slot_btn(1, 0), nullptr);
    EXPECT_EQ(game_resume_pause(), SWAPMEET_RESUME_TICKS);
    // Laid out once a tick: a second call on the same tick keeps the list.
    kit::tick();
    swapmeet_layout();
    const uint32_t gen = buttons_generation();
    swapmeet_layout();
    EXPECT_EQ(buttons_generation(), gen);
}

}  // namespace

namespace {
// A head on the mission's tab screen, by its character's id.
BUTTON *head_of(int id) {
    BUTTON *found = nullptr;
    for (int i = 0; i < buttons_count(); i++) {
        BUTTON *b = button_get(i);
        if (b->id == id && b->text && !b->text[0] && !b->link) found = b;
    }
    return found;
}
int lit_head() {
    for (int id = 1; id <= 4; ++id)
        if (head_of(id) && head_of(id)->highlighted) return id;
    return 0;
}

// A member a tile past the leader's reach has a greyed head that picks nothing,
// and a selection on him goes to the leader; one on a dead member goes to the
// first head shown; one on a member at hand stays.
TEST_F(SwapMeet, AwayAndDeadMembersGiveUpTheSelection) {
    member(3, 2, 100 + 9 * 16);
    member(4, 3, 100);
    chara_get(4)->health = 0;
    game.team_charid[0] = 4, game.team_charid[3] = 1;  // the dead one first: the leader last
    game.leader_charid = 1;
    struct Row { int selected, shown; };
    for (const Row &r : {Row{3, 1}, Row{4, 2}, Row{2, 2}, Row{1, 1}}) {
        SCOPED_TRACE(r.selected);
        game.menu_selected_charid = r.selected;
        kit::switch_to(&popup);
        main_push_popup_state(team_char_mission_tabscreen);
        kit::tick(2);
        ASSERT_NE(head_of(3), nullptr);
        ASSERT_NE(head_of(2), nullptr);
        EXPECT_EQ(head_of(4), nullptr);
        EXPECT_TRUE(head_of(3)->disabled);
        EXPECT_FALSE(head_of(2)->disabled);
        EXPECT_EQ(lit_head(), r.shown);
        kit::click(head_of(3));
        kit::tick();
        EXPECT_EQ(lit_head(), r.shown);
    }
}

// Reach is measured from the leading player's member, whichever player leads:
// on the heads and on the swap meet's slots.
TEST_F(SwapMeet, ReachIsMeasuredFromTheLeadingPlayersMember) {
    game.players[1] = thing_get_active(chara_get(2)->cur_thingid);
    game.leader_playerid = 1;
    game.leader_charid = 2;
    game.menu_selected_charid = 2;
    THING *first = thing_get_active(chara_get(1)->cur_thingid);
    first->pos.x = first->oldpos.x = 110 + 9 * 16;
    kit::switch_to(&popup);
    main_push_popup_state(team_char_mission_tabscreen);
    kit::tick(2);
    ASSERT_NE(head_of(1), nullptr);
    ASSERT_NE(head_of(2), nullptr);
    EXPECT_TRUE(head_of(1)->disabled);
    EXPECT_FALSE(head_of(2)->disabled);
    open_swap_tab();
    ASSERT_NE(slot_btn(1, 0), nullptr);
    EXPECT_TRUE(slot_btn(1, 0)->disabled);
    EXPECT_FALSE(slot_btn(2, 0)->disabled);
    // The last player leading, too.
    game.players[3] = game.players[1];
    game.players[1] = nullptr;
    game.leader_playerid = 3;
    open_swap_tab();
    ASSERT_NE(slot_btn(1, 0), nullptr);
    EXPECT_TRUE(slot_btn(1, 0)->disabled);
    EXPECT_FALSE(slot_btn(2, 0)->disabled);
    main_buttons_start();
    team_layout_char_panel_ex(LOCATION_MISSION, 0, 0);
    for (int id : {1, 2}) {
        BUTTON *head = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->id == id) head = button_get(i);
        ASSERT_NE(head, nullptr) << id;
        EXPECT_EQ(head->disabled != 0, id == 1) << id;
    }
}
}  // namespace

namespace {
std::vector<float> yellow_ys;
// Where the default weapon's picture was plotted, shadow first.
std::vector<double> swap_pic_xs;
void record_swap_pic(const SPRITE *s, int, int, void *) {
    if (sprite_get_id(s) == weapons_base_id + 1) swap_pic_xs.push_back(turtle.x);
}
void record_yellow(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count) return;
    if (turtle.r != 1 || turtle.g != 1 || turtle.b != 0) return;
    if (std::abs(turtle.x - swap_box->x) > swap_box->hit_hw || std::abs(turtle.y - swap_box->y) > swap_box->hit_hh) return;
    yellow_ys.push_back(turtle.y);
}

// An empty slot names its holder's default weapon in yellow: on the slot's
// centre line when the weapon has no picture, four units lower over its picture.
TEST_F(SwapMeet, ADefaultWeaponsNameSitsOnTheCentreOrUnderItsPicture) {
    CHARACTER *a = chara_get(1);
    chara_set_default_weapon(a, AXE);
    float y[2] = {};
    for (int pic : {0, 1}) {
        weapon_info_writeable(AXE)->spriteid = pic ? weapons_base_id + 1 : 0;
        open_swap_tab();
        swap_box = slot_btn(1, 1);
        ASSERT_NE(swap_box, nullptr);
        kit::mouse_move(1, kit::WIN_H - 1);
        yellow_ys.clear();
        sprite_set_plot_recorder(record_yellow, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_EQ(yellow_ys.size(), 3u) << pic;  // A, X, E
        y[pic] = yellow_ys[0];
    }
    EXPECT_FLOAT_EQ(y[1] - y[0], 4 * global_scale);
    // Before any layout the scale counts as 1.
    const float kept = global_scale;
    global_scale = 0;
    yellow_ys.clear();
    sprite_set_plot_recorder(record_yellow, nullptr);
    swap_box->callback(const_cast<BUTTON *>(swap_box), BUTTON_MSG_CAPTION);
    sprite_set_plot_recorder(nullptr, nullptr);
    global_scale = kept;
    ASSERT_FALSE(yellow_ys.empty());
    EXPECT_FLOAT_EQ(yellow_ys[0] - swap_box->y, 4);
    // The picture's shadow lies a unit aside, a unit being 1 then.
    std::vector<double> xs[2];
    for (const float scale : {kept, 0.0f}) {
        global_scale = scale;
        swap_pic_xs.clear();
        sprite_set_plot_recorder(record_swap_pic, nullptr);
        swap_box->callback(const_cast<BUTTON *>(swap_box), BUTTON_MSG_CAPTION);
        sprite_set_plot_recorder(nullptr, nullptr);
        global_scale = kept;
        xs[scale == 0] = swap_pic_xs;
    }
    ASSERT_EQ(xs[0].size(), 2u);
    ASSERT_EQ(xs[1].size(), 2u);
    EXPECT_NE(xs[0][0], xs[0][1]);
    EXPECT_NEAR((xs[1][0] - xs[1][1]) * kept, xs[0][0] - xs[0][1], 1e-3);
}
}  // namespace

namespace {
// The pens a slot's backing sprite was plotted with, at the slot's centre.
std::vector<TURTLE> swap_backs;
void record_swap_back(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s) - font6x8.first_id;
    if (id != SWAPMEET_BACKING && id != SWAPMEET_BACKING_BLINK) return;
    if (std::abs(turtle.x - swap_box->x) > swap_box->hit_hw / 2 || std::abs(turtle.y - swap_box->y) > swap_box->hit_hh / 2) return;
    swap_backs.push_back(turtle);
}
TURTLE backing_of(const BUTTON *b) {
    swap_box = b;
    swap_backs.clear();
    sprite_set_plot_recorder(record_swap_back, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    TURTLE none{};
    none.r = -1;
    return swap_backs.empty() ? none : swap_backs.back();
}
bool yellow(const TURTLE &t) { return t.r == 1 && t.g == 1 && t.b == 0; }

// A no-drop slot stands on black, an empty one showing the default weapon on
// gold, any other on its member's colour; the source alone blinks yellow, on
// the ticks with bit 3 set.
TEST_F(SwapMeet, ALockedSlotStandsOnBlackAndOnlyTheSourceBlinks) {
    CHARACTER *a = chara_get(1);
    chara_set_weapon(a, 0, PISTOL, 1);
    a->weapon_nodropa = 1;
    chara_set_default_weapon(a, AXE);
    open_swap_tab();
    kit::mouse_move(1, kit::WIN_H - 1);
    kit::tick(12);  // the slots settle
    const TURTLE locked = backing_of(slot_btn(1, 0)), gold = backing_of(slot_btn(1, 1)), open = backing_of(slot_btn(2, 0));
    EXPECT_EQ(locked.r + locked.g + locked.b, 0.0f);
    EXPECT_FLOAT_EQ(gold.r, 0.6f);
    EXPECT_FLOAT_EQ(gold.g, 0.5f);
    EXPECT_FLOAT_EQ(gold.b, 0.1f);
    EXPECT_GT(open.r + open.g + open.b, 0.0f);
    EXPECT_NE(open.r, 0.6f);
    kit::click(slot_btn(2, 1));
    ASSERT_EQ(swapmeet_src_btn(), slot_btn(2, 1));
    kit::mouse_move(1, kit::WIN_H - 1);  // no pointer over the slots: hovering lights them
    kit::tick();
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        zov_ticks = zov_ticks.load() / 16 * 16 + 16 + 8 * on;
        const TURTLE src = backing_of(slot_btn(2, 1)), other = backing_of(slot_btn(2, 0));
        EXPECT_EQ(yellow(src), on == 1);
        EXPECT_GE(other.r, 0.0f);
        EXPECT_FALSE(yellow(other));
    }
}
// Each member's column stands on its own hue, a quarter turn round the wheel
// from the one before, at half saturation and half value.
TEST_F(SwapMeet, EachMembersColumnTakesTheNextQuarterOfTheHues) {
    open_swap_tab();
    kit::tick();
    const struct {
        int id;
        float r, g, b;
    } cases[] = {{1, 0.5f, 0.25f, 0.25f}, {2, 0.375f, 0.5f, 0.25f}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.id);
        BUTTON *b = slot_btn(k.id, 0);
        ASSERT_NE(b, nullptr);
        EXPECT_NEAR(b->bg.r, k.r, 1e-4f);
        EXPECT_NEAR(b->bg.g, k.g, 1e-4f);
        EXPECT_NEAR(b->bg.b, k.b, 1e-4f);
    }
}

}  // namespace

namespace {
// With the leading player's number out of range the first player's member
// leads the reach; on the road nobody is away, wherever the bodies stand.
TEST_F(SwapMeet, AnOutOfRangeLeadingPlayerIsTheFirstAndTheRoadHasNoAbsentees) {
    THING *first = thing_get_active(chara_get(1)->cur_thingid), *second = thing_get_active(chara_get(2)->cur_thingid);
    second->pos.x = second->oldpos.x = 100 + 30 * 16;  // far from the first
    game.leader_charid = 1;
    game.menu_selected_charid = 1;
    for (int lead : {4, -1}) {
        SCOPED_TRACE(lead);
        game.leader_playerid = lead;
        open_swap_tab();
        ASSERT_NE(slot_btn(2, 0), nullptr);
        EXPECT_TRUE(slot_btn(2, 0)->disabled);
        EXPECT_FALSE(slot_btn(1, 0)->disabled);
        main_buttons_start();
        team_layout_char_panel_ex(LOCATION_MISSION, 0, 0);
        BUTTON *head = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->id == 2) head = button_get(i);
        ASSERT_NE(head, nullptr);
        EXPECT_TRUE(head->disabled);
        kit::tick();
    }
    game.leader_playerid = 0;
    for (int id : {1, 2}) chara_get(id)->location = LOCATION_ROAD;
    game.mode = GAME_MODE_ROAD;
    main_buttons_start();
    team_layout_char_panel_ex(LOCATION_ROAD, 0, 0);
    int heads = 0;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->id == 2 || button_get(i)->id == 1) {
            ++heads;
            EXPECT_FALSE(button_get(i)->disabled) << button_get(i)->id;
        }
    EXPECT_EQ(heads, 2);
    (void)first;
}

// A slot's tick: its no-drop mark follows the member, a finished shake settles
// by a quarter a tick, and the source alone blinks, backing and light, on the
// ticks with bit 3 set.
TEST_F(SwapMeet, ASlotsTickFollowsTheMemberSettlesAndBlinksTheSource) {
    CHARACTER *a = chara_get(1);
    chara_set_weapon(a, 0, PISTOL, 1);
    open_swap_tab();
    kit::mouse_move(1, kit::WIN_H - 1);
    kit::tick(12);
    BUTTON *s = slot_btn(1, 0), *other = slot_btn(1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag, 0);
    a->weapon_nodropa = 1;
    weapon_picker_btn(s, BUTTON_MSG_UPDATE);
    EXPECT_EQ(s->tag, 1);
    a->weapon_nodropa = 0;
    gui_rumble = 0;
    s->x_offset = 8, s->y_offset = -4;
    weapon_picker_btn(s, BUTTON_MSG_UPDATE);
    EXPECT_FLOAT_EQ(s->x_offset, 6);
    EXPECT_FLOAT_EQ(s->y_offset, -3);
    s->x_offset = s->y_offset = 0;
    kit::click(s);
    ASSERT_EQ(swapmeet_src_btn(), s);
    kit::mouse_move(1, kit::WIN_H - 1);
    for (int tick : {1, 7, 8, 9, 16, 17, 24}) {
        zov_ticks = tick;
        weapon_picker_btn(s, BUTTON_MSG_UPDATE);
        weapon_picker_btn(other, BUTTON_MSG_UPDATE);
        const bool on = (tick & 8) != 0;
        EXPECT_EQ(s->backing, on ? SWAPMEET_BACKING_BLINK : SWAPMEET_BACKING) << tick;
        EXPECT_EQ(s->highlighted, on ? 1 : 0) << tick;
        EXPECT_EQ(other->backing, SWAPMEET_BACKING) << tick;
    }
}

// A picker without a member draws nothing; a full button list is no fault.
TEST_F(SwapMeet, APickerWithoutAMemberDrawsNothingAndAFullListIsNoFault) {
    BUTTON lone{};
    lone.callback = weapon_picker_btn;
    lone.w = lone.h = 40, lone.hit_hw = lone.hit_hh = 20;
    EXPECT_NE(weapon_picker_btn(&lone, BUTTON_MSG_CAPTION), 0);
    weapon_picker_btn(&lone, BUTTON_MSG_CLICK);  // nobody's slot is no source
    EXPECT_EQ(swapmeet_src_btn(), nullptr);
    main_buttons_start();
    while (buttons_count() < BUTTON_MAX - 2) button(0, 0, 0, "");
    swapmeet_tab_locked();
    EXPECT_LE(buttons_count(), BUTTON_MAX);
    // The heads of a far member, with no room left for them.
    THING *far = thing_get_active(chara_get(2)->cur_thingid);
    far->pos.x = far->oldpos.x = 100 + 30 * 16;
    for (int room = 0; room <= 2; ++room) {
        main_buttons_start();
        while (buttons_count() < BUTTON_MAX - room) button(0, 0, 0, "");
        team_layout_char_panel_ex(LOCATION_MISSION, 0, 0);  // no fault
        EXPECT_EQ(buttons_count(), BUTTON_MAX);
    }
    main_buttons_start();
}

// Any '\265' plotted inside the box, at whatever alpha.
int swap_marks = 0;
void swap_record_mark(const SPRITE *s, int, int, void *) {
    if (sprite_get_id(s) != font6x8.first_id + 0265 - font6x8.first_char || turtle.r + turtle.g + turtle.b <= 0) return;
    if (std::abs(turtle.x - swap_box->x) > swap_box->hit_hw || std::abs(turtle.y - swap_box->y) > swap_box->hit_hh) return;
    ++swap_marks;
}

// The faint mark shows on a slot that is lit and under the pointer, not on one only lit.
TEST_F(SwapMeet, TheFaintMarkNeedsTheSlotLitAndUnderThePointer) {
    chara_set_weapon(chara_get(1), 0, PISTOL, 1);
    open_swap_tab();
    kit::tick(12);
    swap_box = slot_btn(1, 0);
    ASSERT_NE(swap_box, nullptr);
    for (int over : {0, 1}) {
        if (over) kit::mouse_move(static_cast<int>(swap_box->x), static_cast<int>(swap_box->y));
        else kit::mouse_move(1, kit::WIN_H - 1);
        kit::tick();
        slot_btn(1, 0)->highlighted = 1;
        swap_marks = 0;
        sprite_set_plot_recorder(swap_record_mark, nullptr);
        weapon_picker_btn(slot_btn(1, 0), BUTTON_MSG_CAPTION);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(swap_marks > 0, over == 1) << over;
    }
}

int swap_pictures = 0;
void record_picture(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    swap_pictures += id == weapons_base_id + 1 || id == weapons_base_id || id == 0;
}

// A slot holding weapon 1 shows that weapon, not the member's default.
TEST_F(SwapMeet, WeaponOneIsAWeaponNotTheDefault) {
    define(1, "KNIFE")->spriteid = weapons_base_id + 1;
    CHARACTER *a = chara_get(1);
    chara_set_default_weapon(a, AXE);
    chara_set_weapon(a, 0, 1, 1);
    a->stackeda = 2;
    open_swap_tab();
    swap_box = slot_btn(1, 0);
    ASSERT_NE(swap_box, nullptr);
    kit::mouse_move(1, kit::WIN_H - 1);
    yellow_ys.clear();
    swap_letters.clear();
    sprite_set_plot_recorder(swap_record, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    EXPECT_EQ(swap_letters, "2");  // its stack; no yellow name of the default
    sprite_set_plot_recorder(record_yellow, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    EXPECT_TRUE(yellow_ys.empty());
    // Its picture is drawn, shadow and all; an empty slot whose default has no picture draws none.
    for (int held : {1, 0}) {
        chara_set_weapon(a, 0, held, 1);
        weapon_info_writeable(AXE)->spriteid = 0;
        swap_pictures = 0;
        sprite_set_plot_recorder(record_picture, nullptr);
        weapon_picker_btn(slot_btn(1, 0), BUTTON_MSG_CAPTION);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(swap_pictures, held ? 2 : 0) << held;
    }
}
}  // namespace
