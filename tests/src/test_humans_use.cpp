#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/weapons.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/popup.h"
#include "src/scripting.h"
#include "src/team.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "bucket_kit.h"
#include "sound_kit.h"

namespace {

std::vector<std::string> use_events;

// ( thing event -- thing event ): records the event number.
void word_ev_log(fs_system *sys) { use_events.push_back("event " + std::to_string(fs_get_int(sys, -1))); }
const fs_func_row use_test_words[] = {{"ev-log", word_ev_log, 0}};

// One scan over buckets rebuilt as the thing pass leaves them.
int scan(THING *h) {
    test_rebuild_buckets();
    return human_find_targets(h);
}

constexpr int AXE = 5, KNIVES = 6, FLARES = 7, PISTOL = 8, TORCH = 9, SWORD = 10, CLUB = 11;

class HumansUse : public testing::Test {
protected:
    void SetUp() override {
        for (int id = 1; id >= 0; --id) {
            map_select(id);
            ASSERT_EQ(map_init(32, 32), 1);
            map_set_tile_base(nullptr, 16, 16);
            map_clear_to(TILE_FLOOR);
        }
        game.map_count = 2;
        game_ticks = 0;
        game_tick_reset();
        use_events.clear();
        // Wide enough that the camera at the origin sees the whole map: effects are not culled.
        view_w_ = scaled_w, view_h_ = scaled_h;
        scaled_w = scaled_h = 1024;
        sound_log_start();
        define(AXE, "AXE");
        define(KNIVES, "KNIFE")->stack_max = 5;
        WEAPON_INFO *f = define(FLARES, "FLARE");
        f->stack_max = 9;
        f->stack_as_charges = 1;
        WEAPON_INFO *p = define(PISTOL, "PISTOL");
        p->anim = WEAPON_FUNC_SHOOT;
        p->ammo_type = 1;
        p->reload = 0.5f;
        WEAPON_INFO *t = define(TORCH, "TORCH");
        t->anim = WEAPON_FUNC_SHOOT;
        t->ammo_type = 2;
        define(SWORD, "SWORD");
        define(CLUB, "CLUB");
    }
    void TearDown() override {
        sound_log_stop();
        scaled_w = view_w_, scaled_h = view_h_;
        game_tick_reset();
        script_reset();
        game_things_init();
        game_reset();
        chara_reset();
        map_reset();
        report_kit_reset();
    }
    static WEAPON_INFO *define(int id, const char *name) {
        WEAPON_INFO *w = weapon_info(id);
        std::snprintf(w->name, sizeof w->name, "%s", name);
        w->cooldown = 1.0f;
        w->melee_fatigue_cooldown_scale = 2.0f;
        w->spriteid = 100 + id;
        w->targeting = 1;
        w->range_cone = 90.0f;
        w->range_aim_scale = 0.1f;
        w->point_blank_dist = 10;
        return w;
    }
    // A living human of character id at (x, y) on map 0, strength and fitness 3.
    static THING *human(int id, float x = 100.0f, float y = 100.0f) {
        CHARACTER *c = chara_get(id);
        c->id = id;
        c->health = 3;
        c->party = 1;
        c->stats[STAT_STRENGTH] = c->stats[STAT_FITNESS] = 3;
        c->ai.threat_radius = 64.0f;
        THING *t = thing_new(THING_HUMAN);
        t->charid = id;
        c->cur_thingid = static_cast<int16_t>(t->id);
        t->pos = t->oldpos = {x, y, 0.0f};
        t->mass = 3.0f;
        t->rad.x = 4.0f;
        return t;
    }
    static THING *weapon_item(int w, float x = 100.0f, float y = 100.0f) {
        THING *t = weapon_new(w);
        t->pos = {x, y, 0.0f};
        return t;
    }
    static THING *item(int subtype, float x, float y) {
        THING *t = thing_new(THING_ITEM);
        t->subtypeid = static_cast<uint8_t>(subtype);
        t->pos = {x, y, 0.0f};
        t->spriteid = 1;
        return t;
    }
    static int count_items(int w) {
        int n = 0;
        for (int id = 1; id <= THING_ID_MAX; ++id)
            n += things[id].id && things[id].typeid_ == THING_ITEM && things[id].subtypeid == ITEM_WEAPON &&
                 things[id].itemtype == w;
        return n;
    }
    // A crate of loot kind 4 just right of a human at (100, 100), the human looting it.
    static THING *crate_looted_by(THING *h, int amount) {
        THING *crate = item(ITEM_BASIC, 104, 100);
        crate->loot = 4;
        crate->amount = amount;
        h->aim_angle = 90.0f;
        h->anim.state = 8;
        h->targetid = crate->id;
        return crate;
    }
    static void fill_table() {
        while (thing_new(THING_ITEM)) {}
    }
    static std::vector<std::string> report_texts() {
        std::vector<std::string> v;
        for (const SEEN_REPORT &r : reports_seen) v.push_back(r.text);
        return v;
    }
    // Live particles of the floating texts, and of the junk bits a bolt throws.
    static int float_texts() {
        int n = 0;
        for (int i = 0; i < 1024; ++i) n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == -1;
        return n;
    }
    static int carry_icons() {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 51;
        return n;
    }
    static int junk_bits_live() {
        int n = 0;
        for (int i = 0; i < 1024; ++i) {
            const PARTICLE *p = particle_get(i);
            n += particle_is_active(p) && p->spriteid == particles_base_id + 87;
        }
        return n;
    }
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), use_test_words);
        ASSERT_EQ(script_do(": on-ev ev-log ;"), 0);
    }
    static uint32_t handle(const char *name) { return script_find_word_handle(name); }
    // Live particles of the sprite drawn by the hook.
    static int live(int sprite, PARTICLE_FN draw) {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            n += particle_is_active(p) && p->spriteid == sprite && p->draw == particle_fn_register(draw);
        }
        return n;
    }
    // Whether the next mission frame opens the trunk screen, as a request to pop the trunk makes it.
    static bool trunk_opens() {
        const int mode = game.mode;
        const int8_t focus = zov_settings.has_focus;
        game.mode = GAME_MODE_MISSION;
        zov_settings.has_focus = 1;  // else the pause screen opens
        popup_reset();
        game_mission_update();
        game.mode = mode;
        zov_settings.has_focus = focus;
        return popup_layout_func() == team_char_mission_trunk_tabscreen;
    }
    int view_w_ = 0, view_h_ = 0;
};

// ---------------------------------------------------------------- cooldown

TEST_F(HumansUse, CooldownScalesMeleeBySkillAndFatigueButNotRangedWithAmmo) {
    struct Row {
        int weapon, str, fit, bonus, fatigue, ammo;
        float cooldown, expect;
    } rows[] = {
        {AXE, 3, 3, 0, 0, 0, 1.0f, 60.0f},       // k 0: the raw time
        {AXE, 6, 5, 0, 0, 0, 1.0f, 48.0f},       // 11 / 2 - 3 = 2: 0.8 of it
        {AXE, 6, 6, 100, 0, 0, 1.0f, 36.0f},     // 10 - k below 0: the floor
        {AXE, 0, 0, 0, 0, 0, 10.0f, 300.0f},     // 780 stops at the ceiling
        {AXE, 0, 0, 0, 60, 0, 10.0f, 600.0f},    // fatigued: scaled past it
        {AXE, 3, 3, 0, 59, 0, 1.0f, 60.0f},      // not yet fatigued
        {PISTOL, 0, 0, 0, 60, 5, 1.0f, 30.0f},   // shots left: the reload, raw
        {PISTOL, 6, 5, 0, 0, 0, 1.0f, 48.0f},    // no shots: the melee rule on the cooldown
    };
    for (const Row &r : rows) {
        THING *h = human(3);
        CHARACTER *c = human_char(h);
        c->stats[STAT_STRENGTH] = static_cast<int8_t>(r.str);
        c->stats[STAT_FITNESS] = static_cast<int8_t>(r.fit);
        c->bonus[STAT_STRENGTH] = c->bonus[STAT_FITNESS] = static_cast<int8_t>(r.bonus);
        c->loot[1] = r.ammo;
        h->fatigue = static_cast<int8_t>(r.fatigue);
        weapon_info(r.weapon)->cooldown = r.cooldown;
        chara_set_weapon(c, 0, r.weapon, 1);
        EXPECT_FLOAT_EQ(human_cooldown_time(h), r.expect) << r.weapon << " " << r.str << " " << r.fit;
        thing_free(h);
    }
}

TEST_F(HumansUse, AmmunitionAndChargesPayForShots) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, PISTOL, 1);
    c->loot[1] = 4;
    weapon_info(PISTOL)->shell_count = 0;
    EXPECT_EQ(human_use_an_ammo(h), 1);  // no shell count: one a shot
    EXPECT_EQ(c->loot[1], 3);
    EXPECT_EQ(human_is_using_ranged(h), 1);
    c->use_filter = USE_FLAG_SHOOT;  // not allowed to shoot: a club with a trigger
    EXPECT_EQ(human_is_using_ranged(h), 0);
    c->use_filter = 0;
    weapon_info(PISTOL)->shell_count = 2;
    EXPECT_EQ(human_ammo_count(h), 3);
    EXPECT_EQ(human_use_an_ammo(h), 1);
    EXPECT_EQ(c->loot[1], 1);
    EXPECT_EQ(human_use_an_ammo(h), 1);  // fewer than a shell's worth: emptied
    EXPECT_EQ(c->loot[1], 0);
    EXPECT_EQ(human_use_an_ammo(h), 0);
    // Charges come off the slot's stack; 0 charges is still the weapon in hand.
    chara_set_weapon(c, 0, FLARES, 1);
    chara_inc_weapon_stack(c, 0, 1);
    EXPECT_EQ(human_ammo_count(h), 2);
    EXPECT_EQ(human_use_an_ammo(h), 1);
    EXPECT_EQ(human_use_an_ammo(h), 1);
    EXPECT_EQ(human_use_an_ammo(h), 0);
    EXPECT_EQ(human_weapon(h), FLARES);
    // A slot beyond the slot count holds nothing.
    c->carrying.slot_count = 1;
    h->weapon_slot_using = 2;
    EXPECT_EQ(human_weapon(h), 0);
    c->weapon_default = AXE;  // not even the default: the hand is not there
    EXPECT_EQ(human_weapon(h), 0);
    c->weapon_default = 0;
    // A default weapon outside the table reads as a zeroed record.
    h->weapon_slot_using = 0;
    chara_set_weapon(c, 0, 0, 1);
    c->weapon_default = 5000;
    EXPECT_EQ(human_weapon_info(h)->stack_max, 0);
    EXPECT_EQ(human_ammo_count(h), 0);
    c->weapon_default = 0;
    EXPECT_EQ(human_gun_ammo_type(h), 0);  // nothing in hand takes no ammunition
    // An ammunition kind past the loot table counts none.
    chara_set_weapon(c, 0, PISTOL, 1);
    weapon_info(PISTOL)->ammo_type = 9;
    EXPECT_EQ(human_ammo_count(h), 0);
    weapon_info(PISTOL)->ammo_type = 1;
    // Whatever is carried is used as a ranged weapon, ammunition or not.
    chara_set_weapon(c, 0, AXE, 1);
    EXPECT_EQ(human_is_using_ranged(h), 0);
    human_carry_thing(h, item(ITEM_BASIC, 100, 100));
    EXPECT_EQ(human_is_using_ranged(h), 1);
}

// No human: every use does nothing and answers none.
TEST_F(HumansUse, NoHumanDoesNothing) {
    human_switch_to_weapon(nullptr, 1);
    human_next_useful_weapon(nullptr);
    EXPECT_EQ(sounds_logged(), 0);
    EXPECT_EQ(human_drop_single_weapon(nullptr, 1), nullptr);
    EXPECT_EQ(human_drop_stacked_weapon(nullptr), 0);
    human_drop_all_weapons(nullptr);
    EXPECT_EQ(take_weapon(nullptr), 0);
    EXPECT_EQ(check_for_use_tile(nullptr), 0);
    handle_carry(nullptr);
    human_do_looting(nullptr);
    THING *h = human(3);
    EXPECT_EQ(find_stuff_callback(nullptr, h), 0);
    EXPECT_EQ(find_stuff_callback(h, nullptr), 0);
}

TEST_F(HumansUse, SwitchingSetsTheCooldownAndReportsOnlyForTheLeader) {
    boot();
    weapon_info_writeable(KNIVES)->wielder_handler = handle("on-ev");
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    weapon_info_writeable(human_weapon(h))->wielder_handler = handle("on-ev");  // the one put away
    chara_set_weapon(c, 1, KNIVES, 1);
    chara_inc_weapon_stack(c, 1, 2);
    h->data.weapon_state.val = 4.0f;
    human_switch_to_weapon(h, 4);  // 4 mod 3
    EXPECT_EQ(h->weapon_slot_using, 1);
    EXPECT_EQ(h->anim.state, 1);
    EXPECT_EQ(h->cooldown, 10);
    EXPECT_EQ(h->cooldown_set, 30);
    EXPECT_EQ(h->anim.swung_weaponid, KNIVES);
    EXPECT_EQ(h->data.weapon_state.val, 0.0f);
    EXPECT_TRUE(reports_seen.empty());  // not the leader
    EXPECT_EQ(use_events, (std::vector<std::string>{"event 24", "event 23"}));  // the knife's wielder word
    game.players[0] = h;
    human_switch_to_weapon(h, 1);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"KNIFE", "3 KNIFEs"}));
    reports_seen.clear();
    chara_inc_weapon_stack(c, 1, -2);  // a stack of one is still counted
    human_switch_to_weapon(h, 1);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"KNIFE", "1 KNIFEs"}));
    reports_seen.clear();
    h->taking = 1;
    human_switch_to_weapon(h, -2);
    EXPECT_EQ(h->weapon_slot_using, 1);
    EXPECT_TRUE(reports_seen.empty());
    // A stack counted in charges with none left shows only the name.
    h->taking = 0;
    chara_set_weapon(c, 2, FLARES, 1);
    chara_inc_weapon_stack(c, 2, -1);
    reports_seen.clear();
    human_switch_to_weapon(h, 2);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"FLARE"});
    // The other weapon is the next slot's; past the last slot there is none.
    chara_set_weapon(c, 0, AXE, 1);
    chara_set_weapon(c, 2, SWORD, 1);
    struct Alt { uint8_t using_; int wielded, alt; } alts[] = {{0, AXE, KNIVES}, {1, KNIVES, SWORD}, {2, SWORD, 0}};
    for (const Alt &r : alts) {
        h->weapon_slot_using = r.using_;
        EXPECT_EQ(human_wielded_weapon(h), r.wielded) << int(r.using_);
        EXPECT_EQ(human_alt_wielded_weapon(h), r.alt) << int(r.using_);
    }
}

// ---------------------------------------------------------------- taking

TEST_F(HumansUse, TakeChoosesTheSlot) {
    struct Row {
        const char *what;
        int held[3];
        int nodrop0;
        int take;
        int result, slot, in_slot, stack;
    } rows[] = {
        {"two empty: the second after the hand", {AXE, 0, 0}, 0, SWORD, 1, 2, SWORD, 1},
        {"one empty", {AXE, 0, CLUB}, 0, SWORD, 1, 1, SWORD, 1},
        {"full, no-drop hand refuses", {AXE, CLUB, PISTOL}, 1, SWORD, 0, 0, AXE, 1},
        {"full, no-drop hand of one knife refuses", {KNIVES, CLUB, PISTOL}, 1, SWORD, 0, 0, KNIVES, 1},
        {"full, droppable hand swaps", {AXE, CLUB, PISTOL}, 0, SWORD, 1, 0, SWORD, 1},
        {"a stack with room grows", {AXE, KNIVES, 0}, 0, KNIVES, 1, 1, KNIVES, 2},
    };
    for (const Row &r : rows) {
        game_things_init();
        chara_reset();
        THING *h = human(3);
        CHARACTER *c = human_char(h);
        for (int s = 0; s < 3; ++s) chara_set_weapon(c, s, r.held[s], 1);
        c->weapon_nodropa = r.nodrop0;
        THING *it = weapon_item(r.take);
        h->nearest_interact_id = it->id;
        EXPECT_EQ(take_weapon(h), r.result) << r.what;
        EXPECT_EQ(h->weapon_slot_using, r.slot) << r.what;
        EXPECT_EQ(chara_slot_weapon(c, r.slot), r.in_slot) << r.what;
        EXPECT_EQ(chara_weapon_stack(c, r.slot), r.stack) << r.what;
        EXPECT_EQ(it->id != 0, r.result == 0) << r.what;  // a taken item is freed
        if (r.result) {
            EXPECT_EQ(h->shudder, -5) << r.what;
            EXPECT_EQ(h->nearest_interact_id, 0) << r.what;
        }
    }
}

TEST_F(HumansUse, TakeASwapDropsTheOldWeaponAndAFullStackTakesAnotherSlot) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, AXE, 1);
    chara_set_weapon(c, 1, CLUB, 1);
    chara_set_weapon(c, 2, PISTOL, 1);
    h->nearest_interact_id = weapon_item(SWORD)->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(count_items(AXE), 1);
    // A full stack: the copy goes into an empty slot like a new weapon.
    chara_set_weapon(c, 0, KNIVES, 1);
    chara_inc_weapon_stack(c, 0, 4);
    chara_set_weapon(c, 1, 0, 1);
    h->weapon_slot_using = 0;
    h->nearest_interact_id = weapon_item(KNIVES)->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(chara_weapon_stack(c, 0), 5);
    EXPECT_EQ(h->weapon_slot_using, 1);
    EXPECT_EQ(chara_slot_weapon(c, 1), KNIVES);
    // A stack a script left above its maximum keeps every weapon in it.
    chara_set_weapon(c, 1, 0, 1);
    c->stackeda = 9;
    h->weapon_slot_using = 0;
    h->nearest_interact_id = weapon_item(KNIVES)->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(chara_weapon_stack(c, 0), 9);
    EXPECT_EQ(chara_slot_weapon(c, 1), KNIVES);
    EXPECT_EQ(chara_weapon_stack(c, 1), 1);
    // A stacking default weapon is no stack to add to: the copy takes the empty slot.
    chara_set_weapon(c, 1, 0, 1);
    c->weapon_default = KNIVES;
    h->weapon_slot_using = 0;
    h->nearest_interact_id = weapon_item(KNIVES)->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(chara_slot_weapon(c, 1), KNIVES);
    EXPECT_EQ(chara_weapon_stack(c, 1), 1);
    c->weapon_default = 0;
    // Charges: the slot holds the item's charges.
    chara_set_weapon(c, 2, 0, 1);
    THING *flare = weapon_item(FLARES);
    flare->item.charges = 4;
    h->nearest_interact_id = flare->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(h->weapon_slot_using, 2);
    EXPECT_EQ(chara_weapon_stack(c, 2), 4);
}

TEST_F(HumansUse, TakeRefusesAnythingButAnUnlockedWeaponItem) {
    THING *h = human(3);
    THING *pickup = item(ITEM_PICKUP, 100, 100);
    pickup->itemtype = AXE;
    THING *car = item(ITEM_VEHICLE, 100, 100);
    THING *locked = weapon_item(AXE);
    locked->item.locked = 1;
    THING *zombie = thing_new(THING_ZOMBIE);
    THING *bad = weapon_item(AXE);
    bad->itemtype = WEAPON_COUNT;
    for (THING *t : {pickup, car, locked, zombie, bad}) {
        h->nearest_interact_id = t->id;
        EXPECT_EQ(take_weapon(h), 0) << static_cast<int>(t->subtypeid);
        EXPECT_NE(t->id, 0);
        EXPECT_EQ(h->nearest_interact_id, t->id);
    }
    EXPECT_EQ(chara_slot_weapon(human_char(h), 0), 0);
    h->nearest_interact_id = 0;
    EXPECT_EQ(take_weapon(h), 0);
}

TEST_F(HumansUse, TakeNeverForcesAnEmptyNoDropSlot) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, AXE, 1);
    chara_set_weapon(c, 2, CLUB, 1);
    c->weapon_nodropb = 1;  // the empty slot found next may not change
    THING *it = weapon_item(SWORD);
    h->nearest_interact_id = it->id;
    EXPECT_EQ(take_weapon(h), 0);
    EXPECT_EQ(chara_slot_weapon(c, 1), 0);
    EXPECT_NE(it->id, 0);
}

// A player's take ends with no report up: the switch's name line is taken down.
TEST_F(HumansUse, TakingClearsTheSwitchReport) {
    THING *h = human(3);
    game.players[0] = h;
    h->nearest_interact_id = weapon_item(SWORD)->id;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"SWORD"});
    EXPECT_EQ(thing_report_particle(h), nullptr);
    EXPECT_EQ(float_texts(), 0);
}

TEST_F(HumansUse, TakeWithAFullTableKeepsTheOldWeapon) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, AXE, 1);
    chara_set_weapon(c, 1, CLUB, 1);
    chara_set_weapon(c, 2, PISTOL, 1);
    THING *it = weapon_item(SWORD);
    fill_table();
    h->nearest_interact_id = it->id;
    EXPECT_EQ(take_weapon(h), 0);
    EXPECT_EQ(chara_slot_weapon(c, 0), AXE);
    EXPECT_NE(it->id, 0);
}

TEST_F(HumansUse, TakeGetsTheItemsLootAndAFatiguedHumanRestartsItsCooldown) {
    THING *h = human(3);
    h->fatigue = 65;
    THING *it = weapon_item(AXE);
    it->loot = 3;
    it->amount = 12;
    h->nearest_interact_id = it->id;
    human_char(h)->team_status = TEAM_STATUS_RECRUITED;
    game.mission_loot[3] = 0;
    ASSERT_EQ(take_weapon(h), 1);
    EXPECT_EQ(game.mission_loot[3], 12);
    EXPECT_EQ(h->cooldown, 120);  // 60 at k 0, fatigued x2
    EXPECT_EQ(h->cooldown_set, 120);
}

// ---------------------------------------------------------------- dropping

TEST_F(HumansUse, DropsMakeItemsBeforeTheSlotChanges) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    h->vel = {2.0f, -4.0f, 0.0f};
    chara_set_weapon(c, 0, KNIVES, 1);
    chara_inc_weapon_stack(c, 0, 4);
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    EXPECT_EQ(count_items(KNIVES), 5);
    EXPECT_EQ(chara_slot_weapon(c, 0), 0);
    // A charged weapon falls as one item that keeps its charges.
    chara_set_weapon(c, 0, FLARES, 1);
    chara_inc_weapon_stack(c, 0, 5);
    weapon_info(FLARES)->dropped_hp = -3;
    weapon_info(FLARES)->flammability = 40;
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    ASSERT_EQ(count_items(FLARES), 1);
    THING *flare = nullptr;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].itemtype == FLARES) flare = &things[id];
    EXPECT_EQ(flare->item.charges, 6);
    EXPECT_EQ(flare->hitpoints, 1);
    EXPECT_EQ(flare->flammability, 40);
    EXPECT_EQ(flare->invincible_counter, 60);
    EXPECT_EQ(flare->stun, 60);
    // A weapon with no dropped hitpoints of its own falls with 1.
    thing_free(flare);
    weapon_info(FLARES)->dropped_hp = 0;
    chara_set_weapon(c, 0, FLARES, 1);
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    flare = nullptr;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].itemtype == FLARES) flare = &things[id];
    ASSERT_NE(flare, nullptr);
    EXPECT_EQ(flare->hitpoints, 1);
    EXPECT_FLOAT_EQ(flare->vel.x, 0.5f);
    EXPECT_FLOAT_EQ(flare->vel.y, -1.0f);
    EXPECT_FLOAT_EQ(flare->vel.z, -1.0f);
    // A single stacking weapon falls even from a no-drop slot.
    chara_set_weapon(c, 0, KNIVES, 1);
    c->weapon_nodropa = 1;
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    EXPECT_EQ(chara_slot_weapon(c, 0), 0);
    // A no-drop slot stays unless forced; a full table loses nothing.
    chara_set_weapon(c, 0, AXE, 1);
    c->weapon_nodropa = 1;
    EXPECT_EQ(human_drop_single_weapon(h, 0), nullptr);
    EXPECT_NE(human_drop_single_weapon(h, 1), nullptr);
    EXPECT_EQ(chara_slot_weapon(c, 0), 0);
    chara_set_weapon(c, 0, AXE, 1);
    fill_table();
    EXPECT_EQ(human_drop_single_weapon(h, 1), nullptr);
    EXPECT_EQ(chara_slot_weapon(c, 0), AXE);
    chara_set_weapon(c, 0, KNIVES, 1);
    chara_inc_weapon_stack(c, 0, 2);
    EXPECT_EQ(human_unstack_weapon_(h), nullptr);
    EXPECT_EQ(chara_weapon_stack(c, 0), 3);
    EXPECT_EQ(human_drop_stacked_weapon(h), 0);
    EXPECT_EQ(chara_weapon_stack(c, 0), 3);
}

// A stack falls one item a weapon, the last one even from a no-drop slot; the
// dead throw theirs about, the living let them slip from the hand.
TEST_F(HumansUse, AStackFallsOneItemAWeapon) {
    struct Row { int stack, nodrop, health; } rows[] = {{2, 0, 3}, {2, 1, 3}, {2, 0, 1}, {3, 0, 0}, {2, 0, -1}};
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(3);
        CHARACTER *c = human_char(h);
        c->health = r.health;
        h->vel = {20.0f, 0.0f, 0.0f};
        chara_set_weapon(c, 0, KNIVES, 1);
        chara_inc_weapon_stack(c, 0, r.stack - 1);
        c->weapon_nodropa = static_cast<uint8_t>(r.nodrop);
        EXPECT_EQ(human_drop_stacked_weapon(h), 1) << r.stack << " " << r.nodrop << " " << r.health;
        EXPECT_EQ(count_items(KNIVES), r.stack) << r.stack << " " << r.nodrop << " " << r.health;
        EXPECT_EQ(chara_slot_weapon(c, 0), 0);
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            const THING &it = things[id];
            if (!it.id || it.itemtype != KNIVES || it.subtypeid != ITEM_WEAPON) continue;
            EXPECT_EQ(it.stun, 60);
            if (r.health <= 0) {
                EXPECT_LE(std::fabs(it.vel.x), 1.0f) << r.health;
                EXPECT_EQ(it.vel.z, -1.0f) << r.health;
            } else {
                EXPECT_GT(it.vel.x, 1.0f) << r.health;  // the hand's own speed, nudged
            }
        }
    }
    // A weapon that does not stack falls as it is.
    THING *h = human(4);
    chara_set_weapon(human_char(h), 0, AXE, 1);
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    EXPECT_EQ(count_items(AXE), 1);
    // So does a stack of one: thrown with a quarter of the human's speed, unspread.
    game_things_init();
    h = human(4);
    h->vel = {2.0f, -4.0f, 0.0f};
    chara_set_weapon(human_char(h), 0, KNIVES, 1);
    EXPECT_EQ(human_drop_stacked_weapon(h), 1);
    THING *knife = nullptr;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].typeid_ == THING_ITEM && things[id].itemtype == KNIVES) knife = &things[id];
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->vel.x, 0.5f);
    EXPECT_EQ(knife->vel.y, -1.0f);
    EXPECT_EQ(knife->vel.z, -1.0f);
}

TEST_F(HumansUse, TheDeathDropBreaksWithNoDeathDropAndKeepsNoDropSlots) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    for (int s = 0; s < 3; ++s) chara_set_weapon(c, s, AXE + s, 1);
    c->health = 0;
    c->use_info = USE_INFO_NO_DEATH_DROP;
    h->weapon_slot_using = 1;
    human_drop_all_weapons(h);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"* SNAP *", "* SNAP *", "* SNAP *"}));
    EXPECT_EQ(count_items(AXE) + count_items(KNIVES) + count_items(FLARES), 0);
    EXPECT_EQ(h->weapon_slot_using, 1);
    EXPECT_EQ(chara_weapons_carried(c), 0);
    // A no-drop slot keeps its weapon; the rest fall when the flag is off.
    for (int s = 0; s < 3; ++s) chara_set_weapon(c, s, AXE, 1);
    c->weapon_nodropb = 1;
    c->use_info = 0;
    reports_seen.clear();
    human_drop_all_weapons(h);
    EXPECT_TRUE(reports_seen.empty());
    EXPECT_EQ(count_items(AXE), 2);
    EXPECT_EQ(chara_slot_weapon(c, 1), AXE);
    // Nor does a death that breaks weapons break the no-drop one.
    for (int s : {0, 2}) chara_set_weapon(c, s, AXE, 1);
    c->use_info = USE_INFO_NO_DEATH_DROP;
    human_drop_all_weapons(h);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"* SNAP *", "* SNAP *"}));
    EXPECT_EQ(chara_slot_weapon(c, 1), AXE);
}

TEST_F(HumansUse, BreakingClearsEvenANoDropSlot) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, AXE, 1);
    c->weapon_nodropa = 1;
    weapon_info(AXE)->melee_break_scale = 0.0f;
    melee_try_break(h);
    EXPECT_EQ(chara_slot_weapon(c, 0), AXE);
    weapon_info(AXE)->melee_break_scale = 1.5f;
    melee_try_break(h);
    EXPECT_EQ(chara_slot_weapon(c, 0), 0);
    ASSERT_EQ(report_texts(), std::vector<std::string>{"* SNAP *"});
    PARTICLE *p = thing_report_particle(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ticks, 90);
    EXPECT_FLOAT_EQ(p->g, 0.5f);
    EXPECT_FLOAT_EQ(p->b, 0.25f);
    EXPECT_EQ(live(105, bits_particle_draw), 8);  // bits of the axe's sprite
}

// ---------------------------------------------------------------- reports

TEST_F(HumansUse, AmmoReportsShowEveryTenthAboveTwentyUnlessForced) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, PISTOL, 1);
    struct Row { int count, force; const char *shown; int state; } rows[] = {
        {37, 0, nullptr, 0}, {40, 0, "\xBA 40", 1}, {20, 0, "\xBA 20", 1}, {21, 0, nullptr, 0},
        {7, 0, "\xBA 7", 1},  {37, 1, "\xBA 37", 1}, {0, 0, "OUTTA AMMO", 0},
    };
    EXPECT_EQ(human_report_ammo_ex(h, 1), 0);  // not a player: nothing
    EXPECT_TRUE(reports_seen.empty());
    game.players[2] = h;
    for (const Row &r : rows) {
        reports_seen.clear();
        c->loot[1] = r.count;
        EXPECT_EQ(human_report_ammo_ex(h, r.force), r.count);
        if (!r.shown) {
            EXPECT_TRUE(reports_seen.empty()) << r.count;
            continue;
        }
        ASSERT_EQ(reports_seen.size(), 1u) << r.count;
        EXPECT_EQ(reports_seen[0].text, r.shown);
        EXPECT_EQ(reports_seen[0].ticks, 60);
        EXPECT_EQ(reports_seen[0].state, r.state);
    }
    // Gas, charges by their name, and nothing while carrying at 0.
    reports_seen.clear();
    chara_set_weapon(c, 0, TORCH, 1);
    human_report_ammo(h);
    std::snprintf(weapon_info(FLARES)->chargename, 9, "sticks");
    chara_set_weapon(c, 0, FLARES, 1);
    human_report_ammo(h);
    h->carryid = item(ITEM_BASIC, 0, 0)->id;
    chara_set_weapon(c, 0, FLARES, 1);
    chara_inc_weapon_stack(c, 0, -1);
    human_report_ammo(h);
    EXPECT_EQ(report_texts(), (std::vector<std::string>{"OUTTA GAS", "sticks 1"}));
    weapon_info(FLARES)->stack_no_show = 1;
    chara_inc_weapon_stack(c, 0, 3);
    human_report_ammo_ex(h, 1);
    EXPECT_EQ(reports_seen.size(), 2u);
}

TEST_F(HumansUse, FuelReportsBlinkAtTenOrLess) {
    THING *h = human(3);
    CHARACTER *c = human_char(h);
    weapon_info(TORCH)->fuel_type = 2;
    chara_set_weapon(c, 0, TORCH, 1);
    game.players[0] = h;
    struct Row { int count; const char *shown; } rows[] = {
        {25, nullptr}, {30, "\xB9 30"}, {11, "\xB9 11"}, {10, "\xFA\xB9 10"}, {0, "OUTTA GAS"},
    };
    for (const Row &r : rows) {
        reports_seen.clear();
        c->loot[2] = r.count;
        EXPECT_EQ(human_report_fuel(h), r.count);
        EXPECT_EQ(report_texts(), r.shown ? std::vector<std::string>{r.shown} : std::vector<std::string>{}) << r.count;
        for (const auto &seen : reports_seen) EXPECT_EQ(seen.ticks, 60) << r.count;
    }
    // Only players hear about their fuel and ammunition.
    game.players[0] = nullptr;
    reports_seen.clear();
    c->loot[2] = 5;
    EXPECT_EQ(human_report_fuel(h), 0);
    EXPECT_EQ(human_report_ammo_ex(h, 1), 0);
    EXPECT_TRUE(reports_seen.empty());
}

// ---------------------------------------------------------------- uses

TEST_F(HumansUse, TheFirstUseBothOfferedAndChosenIsPerformed) {
    constexpr uint32_t PRESS = 0x8000A1FEu, F = 0x80000000u;
    struct Row {
        uint32_t offered, chosen;
        int cooldown;
        const char *done;
        int cooldown_after;
    } rows[] = {
        {USE_FLAG_DROP_WEAPON | USE_FLAG_TAKE, PRESS, 0, "drop", 0},
        {USE_FLAG_TAKE | USE_FLAG_CARRY, PRESS, 0, "take", 10},   // the switch's cooldown
        {USE_FLAG_CARRY | USE_OPEN_TRUNK, PRESS, 0, "carry", 0},
        {USE_OPEN_TRUNK, PRESS, 0, "trunk", 0},
        {USE_FLAG_SWAP | USE_FLAG_CARRY, USE_FLAG_SWAP, 0, "swap", 10},
        {USE_FLAG_SWAP, PRESS, 0, "none", 0},                     // chosen but not offered
        {USE_FLAG_TAKE, 0, 0, "none", 0},
        {USE_FLAG_TAKE, PRESS, 12, "none", 12},                   // a cooldown blocks
        {USE_FLAG_DROP_WEAPON | F, PRESS, 25, "drop", 10},        // forced: the cooldown falls to 10
        {USE_FLAG_DROP_WEAPON | F, PRESS, 7, "drop", 7},
        {USE_FLAG_DROP_WEAPON | F, USE_FLAG_DROP_WEAPON, 25, "none", 25},  // forced in one word only
        {0x2000 | F, PRESS, 0, "none", 0},
    };
    for (const Row &r : rows) {
        game_things_init();
        chara_reset();
        report_kit_reset();
        THING *h = human(3);
        CHARACTER *c = human_char(h);
        c->location = LOCATION_MISSION;  // the trunk screen keeps a selection that is on the mission
        chara_set_weapon(c, 0, AXE, 1);
        chara_set_weapon(c, 1, CLUB, 1);
        THING *sword = weapon_item(SWORD);
        THING *box = item(ITEM_BASIC, 102, 100);
        h->nearest_interact_id = sword->id;
        h->overlap_id = box->id;
        h->cooldown = static_cast<int16_t>(r.cooldown);
        h->cooldown_set = 40;
        h->use_offered = r.offered;
        h->use_chosen = r.chosen;
        handle_use_commands(h);
        std::string done = "none";
        if (count_items(AXE) == 1) done = "drop";
        else if (sword->id == 0) done = "take";
        else if (h->carryid == box->id) done = "carry";
        else if (h->weapon_slot_using == 1) done = "swap";
        EXPECT_EQ(h->cooldown, r.cooldown_after) << std::hex << r.offered;
        EXPECT_EQ(h->use_offered, 0u);
        EXPECT_EQ(h->use_done, r.offered & r.chosen);
        EXPECT_EQ(h->use_chosen, 0u);
        // Checked last, as the frame that serves a trunk request also ticks the world.
        if (done == "none" && trunk_opens()) done = "trunk";
        EXPECT_EQ(done, r.done) << std::hex << r.offered << " " << r.chosen;
        if (done == "trunk") {
            EXPECT_EQ(game.menu_selected_charid, 3);
        }
        if (done == "drop") {
            EXPECT_LE(h->cooldown_set, 30);
        }
    }
}

TEST_F(HumansUse, PlayersHearAndSeeHowAUseWent) {
    THING *h = human(3);
    game.players[1] = h;
    h->use_press_tick = 77;
    h->use_offered = h->use_chosen = USE_FLAG_TAKE;  // nothing to take
    handle_use_commands(h);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"\xF3\xFA\xDC"});
    EXPECT_EQ(sounds_of(pip_effect, 0.25f), 1);
    EXPECT_EQ(h->use_press_tick, 77);
    h->nearest_interact_id = weapon_item(AXE)->id;
    h->use_offered = h->use_chosen = USE_FLAG_TAKE;
    handle_use_commands(h);
    EXPECT_EQ(sounds_of(pip_effect, 1.0f), 1);
    EXPECT_EQ(h->use_press_tick, 0);
    // A talk or an action with nothing in reach fails as loudly.
    for (uint32_t use : {USE_FLAG_CYOA, USE_FLAG_ACTION}) {
        reports_seen.clear();
        h->cooldown = 0;
        h->nearest_interact_id = 0;
        h->use_press_tick = 77;
        h->use_offered = h->use_chosen = use;
        handle_use_commands(h);
        EXPECT_EQ(report_texts(), std::vector<std::string>{"\xF3\xFA\xDC"}) << use;
        EXPECT_EQ(h->use_press_tick, 77) << use;
    }
    // A swap or carry gives no feedback.
    sound_log_start();
    h->cooldown = 0;
    h->use_offered = h->use_chosen = USE_FLAG_CARRY;
    handle_use_commands(h);
    EXPECT_EQ(sounds_of(pip_effect, 0.25f), 0);
    // A use that names no action does nothing at all, and says nothing.
    h->use_press_tick = 55;
    h->use_offered = h->use_chosen = USE_FORCED;
    handle_use_commands(h);
    EXPECT_EQ(h->use_press_tick, 55);
    EXPECT_EQ(sounds_logged(), 0);
    // Only players hear and see it.
    THING *other = human(4);
    reports_seen.clear();
    other->use_offered = other->use_chosen = USE_FLAG_TAKE;  // nothing to take
    handle_use_commands(other);
    EXPECT_TRUE(reports_seen.empty());
    EXPECT_EQ(sounds_logged(), 0);
}

TEST_F(HumansUse, ATileUseStunsAndRunsTheTileAction) {
    map_select(1);
    TILE *door = map_tile(7, 6);
    map_set_tile(7, 6, TILE_LINK_DOOR);
    door->state = 1;
    door->destx = 1;  // linked: the human's door push can open it
    map_select(0);
    THING *h = human(3, 7 * 16 + 8, 7 * 16 + 8);
    h->mapid = 1;
    h->vel = {1.0f, 1.0f, 0.0f};
    h->use_tile_pos = {7 * 16 + 8, 6 * 16 + 8};
    h->use_offered = h->use_chosen = USE_FLAG_DOOR_OPEN_ACTION;
    handle_use_commands(h);
    EXPECT_EQ(door->state, 0);  // pushed open
    EXPECT_EQ(h->stun, 20);
    EXPECT_EQ(h->vel.x, 0.0f);
    EXPECT_EQ(map_selected(), 0);
    EXPECT_NEAR(h->aim_angle, 0.0f, 0.01f);  // faces the door above
}

TEST_F(HumansUse, TheProbeOffersADoorThroughTheFilterAndTheCooldown) {
    map_select(1);
    map_set_tile(7, 6, TILE_LINK_DOOR);
    map_tile(7, 6)->state = 1;
    map_select(0);
    THING *h = human(3, 7 * 16 + 8, 7 * 16 + 8);
    h->mapid = 1;
    h->aim_angle = 0.0f;  // up, toward the door
    human_char(h)->use_filter = USE_FLAG_DOOR_ACTIONS;
    h->cooldown = 20;
    h->use_offered = USE_FLAG_TAKE;
    game.players[0] = h;
    game.curmapview = 1;
    EXPECT_EQ(check_for_use_tile(h), 1);
    EXPECT_EQ(h->use_offered, USE_FLAG_DOOR_OPEN_ACTION | USE_FORCED);
    // The player's door icon points at the door straight above: unflipped.
    int icons = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (!particle_is_active(p) || p->spriteid != particles_base_id + 50) continue;
        ++icons;
        EXPECT_NEAR(p->angle, 0.0f, 1e-3f);
        EXPECT_EQ(p->flipx, 0);
    }
    EXPECT_EQ(icons, 1);
    // A door to the left: its icon is flipped.
    map_select(1);
    map_set_tile(6, 7, TILE_LINK_DOOR);
    map_tile(6, 7)->state = 1;
    map_select(0);
    particles_init();
    h->aim_angle = 270.0f;
    EXPECT_EQ(check_for_use_tile(h), 1);
    icons = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (!particle_is_active(p) || p->spriteid != particles_base_id + 50) continue;
        ++icons;
        EXPECT_NEAR(p->angle, 270.0f, 1e-3f);
        EXPECT_EQ(p->flipx, 1);
    }
    EXPECT_EQ(icons, 1);
    map_select(1);
    map_set_tile(6, 7, TILE_FLOOR);
    map_select(0);
    h->aim_angle = 0.0f;
    EXPECT_EQ(check_for_use_tile(h), 1);
    game.players[0] = nullptr;
    game.curmapview = 0;
    EXPECT_FLOAT_EQ(h->use_tile_pos.x, 7 * 16 + 8);
    EXPECT_FLOAT_EQ(h->use_tile_pos.y, 6 * 16 + 8);
    // An open door offers closing.
    map_select(1);
    map_tile(7, 6)->state = 0;
    map_select(0);
    EXPECT_EQ(check_for_use_tile(h), 1);
    EXPECT_EQ(h->use_offered, USE_FLAG_DOOR_CLOSE_ACTION | USE_FORCED);
    // Nothing usable around: no offer, no position.
    h->aim_angle = 180.0f;
    h->pos.y = 20 * 16 + 8;
    h->use_offered = 0;
    EXPECT_EQ(check_for_use_tile(h), 0);
    EXPECT_EQ(h->use_offered, 0u);
    EXPECT_EQ(h->use_tile_pos.x, 0.0f);
}

TEST_F(HumansUse, TheTileNearestThePointAheadWins) {
    // Usable tiles to the left and straight ahead of a human aiming up.
    map_tile(6, 6)->tile_events = 1;
    map_tile(7, 6)->tile_events = 1;
    THING *h = human(3, 7 * 16 + 8, 7 * 16 + 4);
    h->aim_angle = 0.0f;
    EXPECT_EQ(check_for_use_tile(h), 1);
    EXPECT_EQ(h->use_offered, static_cast<uint32_t>(USE_FLAG_TILE_ACTION));
    EXPECT_FLOAT_EQ(h->use_tile_pos.x, 7 * 16 + 8);
    EXPECT_FLOAT_EQ(h->use_tile_pos.y, 6 * 16 + 8);
    // The filter or a cooldown refuses a plain tile.
    h->use_offered = 0;
    h->cooldown = 3;
    EXPECT_EQ(check_for_use_tile(h), 0);
    EXPECT_EQ(h->use_offered, 0u);
    // Two as near the point ahead, (106, 102): the one the first probe (straight up) meets is kept.
    h->cooldown = 0;
    map_tile(6, 6)->tile_events = 0;
    map_tile(6, 5)->tile_events = 1;  // centre (104, 88); (7, 6) has (120, 104): 200 squared both
    h->pos = {106.0f, 110.0f, 0.0f};
    EXPECT_EQ(check_for_use_tile(h), 1);
    EXPECT_FLOAT_EQ(h->use_tile_pos.x, 104.0f);
    EXPECT_FLOAT_EQ(h->use_tile_pos.y, 88.0f);
}

// ---------------------------------------------------------------- carrying

TEST_F(HumansUse, WhatMayBeCarried) {
    THING *h = human(3);
    chara_get(4)->health = 1;
    struct Row {
        const char *what;
        int type, subtype, locked, sprite;
        float z, mass;
        int charid, fallen, use_info;
        int expect;
    } rows[] = {
        {"a crate", THING_ITEM, ITEM_BASIC, 0, 1, 0, 1, 0, 0, 0, 1},
        {"a weapon", THING_ITEM, ITEM_WEAPON, 0, 1, 0, 1, 0, 0, 0, 0},
        {"a locked weapon", THING_ITEM, ITEM_WEAPON, 1, 1, 0, 1, 0, 0, 0, 1},
        {"a pickup", THING_ITEM, ITEM_PICKUP, 0, 1, 0, 1, 0, 0, 0, 0},
        {"a spark", THING_ITEM, ITEM_SPARK, 0, 1, 0, 1, 0, 0, 0, 0},
        {"no sprite", THING_ITEM, ITEM_BASIC, 0, 0, 0, 1, 0, 0, 0, 0},
        {"4 px up", THING_ITEM, ITEM_BASIC, 0, 1, -4, 1, 0, 0, 0, 1},
        {"5 px up", THING_ITEM, ITEM_BASIC, 0, 1, -5, 1, 0, 0, 0, 0},
        {"mass at the limit", THING_ITEM, ITEM_BASIC, 0, 1, 0, 6, 0, 0, 0, 1},
        {"mass over it", THING_ITEM, ITEM_BASIC, 0, 1, 0, 6.5f, 0, 0, 0, 0},
        {"a projectile", THING_PROJECTILE, 0, 0, 1, 0, 1, 0, 0, 0, 0},
        {"a living human", THING_HUMAN, 0, 0, 1, 0, 1, 4, 0, 0, 0},
        {"a dead human", THING_HUMAN, 0, 0, 1, 0, 1, 5, 0, 0, 1},
        {"a zombie", THING_ZOMBIE, 0, 0, 1, 0, 1, 0, 1, USE_INFO_CARRY_DOWNED_ZOMBIE - 16, 0},
        {"a fallen zombie, flag 16", THING_ZOMBIE, 0, 0, 1, 0, 1, 0, 1, USE_INFO_CARRY_DOWNED_ZOMBIE, 1},
        {"a standing zombie, flag 16", THING_ZOMBIE, 0, 0, 1, 0, 1, 0, 0, USE_INFO_CARRY_DOWNED_ZOMBIE, 0},
        {"a standing zombie, flag 32", THING_ZOMBIE, 0, 0, 1, 0, 1, 0, 0, USE_INFO_CARRY_ZOMBIE, 1},
    };
    for (const Row &r : rows) {
        THING *t = thing_new(r.type);
        t->subtypeid = static_cast<uint8_t>(r.subtype);
        t->item.locked = static_cast<uint8_t>(r.locked);
        t->spriteid = static_cast<int16_t>(r.sprite);
        t->pos.z = r.z;
        t->mass = r.mass;
        t->charid = r.charid;
        t->anim.state = static_cast<int8_t>(r.fallen);
        human_char(h)->use_info = r.use_info;
        EXPECT_EQ(human_is_thing_pickupable(h, t), r.expect) << r.what;  // STR 3, own mass 3: up to 6
        thing_free(t);
    }
    THING *t = item(ITEM_BASIC, 0, 0);
    t->cyoa = 1;
    EXPECT_EQ(human_is_thing_pickupable(h, t), 0);
    EXPECT_EQ(human_is_thing_pickupable(h, nullptr), 0);
}

TEST_F(HumansUse, TheCarryOfferNamesTheTouchedThing) {
    THING *h = human(3);
    game.players[0] = h;
    THING *box = item(ITEM_BASIC, 104, 100);
    h->overlap_id = box->id;
    EXPECT_EQ(human_check_for_carry_item(h), 0);  // neither the interaction nor the enemy
    h->nearest_interact_id = box->id;
    EXPECT_EQ(human_check_for_carry_item(h), 1);
    EXPECT_EQ(h->use_offered, static_cast<uint32_t>(USE_FLAG_CARRY));
    EXPECT_EQ(carry_icons(), 1);  // over the box, for the player
    h->use_offered = 0;
    h->fatigue = 60;
    EXPECT_EQ(human_check_for_carry_item(h), 0);
    h->fatigue = 0;
    box->mapid = 1;
    EXPECT_EQ(human_check_for_carry_item(h), 0);
    // A fallen zombie touched is the nearest enemy, not the interaction: it is offered too.
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = {104.0f, 100.0f, 0.0f};
    z->anim.state = 1;
    human_char(h)->use_info = USE_INFO_CARRY_DOWNED_ZOMBIE;
    h->overlap_id = h->nearest_enemy_id = z->id;
    EXPECT_EQ(human_check_for_carry_item(h), 1);
    EXPECT_EQ(h->nearest_interact_id, z->id);    // Holding a thing and touching nothing, the offer is for what is held, unless carrying is filtered.
    THING *held = item(ITEM_BASIC, 100, 100);
    human_carry_thing(h, held);
    h->overlap_id = 0;
    h->use_offered = 0;
    particles_init();
    EXPECT_EQ(human_check_for_carry_item(h), 1);
    EXPECT_EQ(h->nearest_interact_id, held->id);
    EXPECT_EQ(h->use_offered, static_cast<uint32_t>(USE_FLAG_CARRY));
    EXPECT_EQ(carry_icons(), 0);  // nothing shown over what is already held
    h->use_offered = 0;
    human_char(h)->use_filter = USE_FLAG_CARRY;
    EXPECT_EQ(human_check_for_carry_item(h), 0);
    EXPECT_EQ(h->use_offered, 0u);
    human_char(h)->use_filter = 0;
}

TEST_F(HumansUse, CarryingPicksUpAndDropsWithTheirEvents) {
    boot();
    THING *h = human(3);
    THING *box = item(ITEM_BASIC, 104, 100);
    box->events = handle("on-ev");
    h->overlap_id = box->id;
    handle_carry(h);
    EXPECT_EQ(h->carryid, box->id);
    EXPECT_EQ(box->carrierid, h->id);
    EXPECT_FLOAT_EQ(sound_last_claimed()->freq2, 2.0f * sound_last_claimed()->freq);  // the pip rises
    handle_carry(h);
    EXPECT_EQ(h->carryid, 0);
    EXPECT_EQ(box->carrierid, 0);
    EXPECT_FLOAT_EQ(sound_last_claimed()->freq2, 0.5f * sound_last_claimed()->freq);  // and falls
    EXPECT_FLOAT_EQ(sound_last_claimed()->duty, 0.1f);
    EXPECT_EQ(use_events, (std::vector<std::string>{"event 2", "event 3"}));
}

TEST_F(HumansUse, PullingABoltedThingLoose) {
    boot();
    THING *h = human(3);
    human_char(h)->stats[STAT_STRENGTH] = 6;
    THING *safe = item(ITEM_BASIC, 104, 100);
    safe->bolted = 3;
    safe->boltstr = 2;
    safe->events = handle("on-ev");
    h->overlap_id = safe->id;
    game.curmapview = map_selected();  // bits are made only on the map on view
    // r = min(3, max(1, 6 / 6)) = 1; fatigue 2 x (6 / 6) = 2
    handle_carry(h);
    EXPECT_EQ(safe->bolted, 2);
    EXPECT_EQ(h->fatigue, 2);
    EXPECT_EQ(h->pause, 30);
    EXPECT_EQ(h->carryid, 0);
    EXPECT_EQ(junk_bits_live(), 1);
    handle_carry(h);  // r = max(1, 6 / 4) = 1; fatigue 2 x (4 / 6) = 0: none
    EXPECT_EQ(safe->bolted, 1);
    EXPECT_EQ(h->fatigue, 2);
    particles_init();
    handle_carry(h);
    EXPECT_EQ(safe->bolted, 0);
    int dust = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        dust += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + FX_SPR_SMOKE;
    EXPECT_EQ(dust, 4);  // four puffs as it comes loose
    EXPECT_EQ(h->carryid, safe->id);
    EXPECT_EQ(safe->pos.z, -12.0f);
    EXPECT_EQ(h->pos.z, -4.0f);
    EXPECT_EQ(use_events, (std::vector<std::string>{"event 33", "event 2"}));
    EXPECT_EQ(report_texts().back(), "\xF3\xF6yoink");
}

TEST_F(HumansUse, ABoltStrengthOfZeroOrLessNeverLetsGo) {
    THING *h = human(3);
    THING *t = item(ITEM_BASIC, 104, 100);
    t->bolted = 4;
    h->overlap_id = t->id;
    game.curmapview = map_selected();
    for (int8_t strength : {int8_t{0}, int8_t{-3}}) {
        t->boltstr = static_cast<uint8_t>(strength);
        particles_init();
        handle_carry(h);
        EXPECT_EQ(t->bolted, 4);
        EXPECT_EQ(junk_bits_live(), 4);  // as many bits as bolting left
        EXPECT_EQ(h->fatigue, 0);
        EXPECT_EQ(h->carryid, 0);
    }
    // Too weak for the bolt: a grunt and "nope"; with no strength at all even a bolt of 0 holds.
    t->boltstr = 4;
    handle_carry(h);
    EXPECT_EQ(report_texts().back(), "\xF4nope");
    EXPECT_EQ(t->bolted, 4);
    human_char(h)->stats[STAT_STRENGTH] = 0;
    t->boltstr = 0;
    particles_init();
    reports_seen.clear();
    handle_carry(h);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"\xF4nope"});
    EXPECT_EQ(junk_bits_live(), 0);
    // A strength of 1 is some strength.
    human_char(h)->stats[STAT_STRENGTH] = 1;
    particles_init();
    reports_seen.clear();
    handle_carry(h);
    EXPECT_TRUE(reports_seen.empty());
    EXPECT_EQ(junk_bits_live(), 4);
    human_char(h)->stats[STAT_STRENGTH] = 3;
    // Strength equal to the bolt's: it gives a little.
    t->boltstr = 3;
    handle_carry(h);
    EXPECT_EQ(t->bolted, 3);
    // The weakest bolt that holds at all still gives one at a time.
    t->boltstr = 1;
    handle_carry(h);
    EXPECT_EQ(t->bolted, 2);
}

// ---------------------------------------------------------------- grapple and looting

TEST_F(HumansUse, AGrappledHumanStrainsEverySixteenTicks) {
    THING *h = human(3);
    human_do_grappled(h);
    EXPECT_EQ(h->shudder, 0);
    h->anim.extra = 2;
    game_ticks = 32;
    human_do_grappled(h);
    EXPECT_EQ(h->anim.extra, 1);
    EXPECT_EQ(h->shudder, -10);
    EXPECT_EQ(float_texts(), 1);
    human_do_grappled(h);  // still shaking: no second cry
    EXPECT_EQ(float_texts(), 1);
    EXPECT_EQ(h->anim.extra, 0);
    // Tick 16 strains; tick 1 does not.
    h->shudder = 0;
    h->anim.extra = 2;
    game_ticks = 1;
    human_do_grappled(h);
    EXPECT_EQ(h->shudder, 0);
    game_ticks = 16;
    human_do_grappled(h);
    EXPECT_EQ(h->shudder, -10);
    // While held, a cooldown grows on about half the ticks.
    h->anim.extra = -1;
    h->cooldown = 1000;
    mrand_seed = 7;
    for (int i = 0; i < 1000; ++i) human_do_grappled(h);
    EXPECT_GT(h->cooldown, 1400);
    EXPECT_LT(h->cooldown, 1600);
    // A cooldown of 1 grows as well; one run out stays out.
    int grew = 0;
    for (int i = 0; i < 100; ++i) {
        h->cooldown = 1;
        human_do_grappled(h);
        grew += h->cooldown == 2;
    }
    EXPECT_GT(grew, 20);
    EXPECT_LT(grew, 80);
    h->cooldown = 0;
    for (int i = 0; i < 100; ++i) human_do_grappled(h);
    EXPECT_EQ(h->cooldown, 0);
}

TEST_F(HumansUse, LootingTakesAUnitEveryFifthTick) {
    boot();
    THING *h = human(3);
    game.leader_charid = 3;
    THING *crate = item(ITEM_BASIC, 104, 100);
    crate->loot = 4;
    crate->amount = 3;
    crate->events = handle("on-ev");
    h->aim_angle = 90.0f;
    h->anim.state = 8;
    h->targetid = crate->id;
    human_char(h)->team_status = TEAM_STATUS_RECRUITED;
    game.mission_loot[4] = 0;
    std::vector<int> took;
    for (game_ticks = 1; game_ticks <= 30 && h->anim.state == 8; ++game_ticks) {
        const int before = crate->amount;
        human_do_looting(h);
        if (crate->amount != before) took.push_back(game_ticks);
    }
    EXPECT_EQ(took, (std::vector<int>{5, 10, 15}));
    EXPECT_EQ(game.mission_loot[4], 3);
    EXPECT_EQ(crate->loot, 0);
    EXPECT_EQ(crate->anim.hint, 3);
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_EQ(h->stun, 7);
    EXPECT_EQ(use_events, std::vector<std::string>{"event 5"});
    // The looting's own reports, between those of the loot each unit adds.
    std::vector<std::string> r;
    for (const std::string &text : report_texts())
        if (text.rfind("\xFA", 0) == 0 || text == "empty") r.push_back(text);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], std::string("\xFA\xB6 \xF2\xF6") + "2");
    EXPECT_EQ(r[2], std::string("\xFA\xB6 \xF2\xF6") + "0");
    const auto last_unit = std::find_if(reports_seen.begin(), reports_seen.end(),
                                        [&](const SEEN_REPORT &e) { return e.text == r[2]; });
    ASSERT_NE(last_unit, reports_seen.end());
    EXPECT_EQ(last_unit->ticks, 60);
    const auto first_unit = std::find_if(reports_seen.begin(), reports_seen.end(),
                                         [&](const SEEN_REPORT &e) { return e.text == r[0]; });
    ASSERT_NE(first_unit, reports_seen.end());
    EXPECT_EQ(first_unit->ticks, 90);  // units before the last stay longer
    EXPECT_EQ(r[3], "empty");
}

TEST_F(HumansUse, LootingChimesOncePerSixtyTicksAndRustlesOncePerThirty) {
    human_use_reset();
    THING *h = human(3);
    THING *crate = crate_looted_by(h, 9);
    // Units 15 engine ticks apart: a chime at the first and the fifth, a rustle at every other one.
    for (int i = 0; i < 8; ++i) {
        zov_ticks = 1000 + 15 * i;
        game_ticks = 5 * (i + 1);
        human_do_looting(h);
        if (i == 4) {
            EXPECT_EQ(sounds_of(pip_effect, 2.0f), 2);  // 60 ticks on: the second chime
        }
    }
    EXPECT_EQ(crate->amount, 1);
    EXPECT_EQ(sounds_of(pip_effect, 2.0f), 2);
    EXPECT_EQ(sounds_of(ruffle_effect), 4);
    // 29 ticks after the last rustle is still too soon.
    crate->amount = 3;
    zov_ticks = 1000 + 15 * 6 + 29;
    game_ticks = 45;
    human_do_looting(h);
    EXPECT_EQ(crate->amount, 2);
    EXPECT_EQ(sounds_of(ruffle_effect), 4);
}

TEST_F(HumansUse, AStrangerLootsWithoutTheLine) {
    THING *h = human(3);
    human_char(h)->party = 0;
    game.leader_charid = 4;  // a record of party 0 as well
    THING *crate = crate_looted_by(h, 2);
    game_ticks = 5;
    human_do_looting(h);
    EXPECT_EQ(crate->amount, 1);
    EXPECT_TRUE(reports_seen.empty());
}

TEST_F(HumansUse, LootingEndsOnMovementDistanceOrAnEmptyContainer) {
    THING *h = human(3);
    THING *crate = crate_looted_by(h, 3);
    game_ticks = 4;
    h->move_dir = {1.0f, 0.0f};
    h->stun = 5;  // moved while stunned: still looting
    human_do_looting(h);
    EXPECT_EQ(h->anim.state, 8);
    h->stun = 0;
    game_ticks = 5;  // a unit's tick: an ended looting takes none
    human_do_looting(h);
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_EQ(crate->amount, 3);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"\xF3\xDC"});
    // Out of reach, 8 px from the point ahead, even by half a pixel: silently.
    h->move_dir = {0.0f, 0.0f};
    for (float gap : {8.5f, 52.0f}) {
        const float x = 108.0f + crate->rad.x + gap;
        h->anim.state = 8;
        crate->pos.x = x;
        reports_seen.clear();
        human_do_looting(h);
        EXPECT_EQ(h->anim.state, 0) << x;
        EXPECT_TRUE(reports_seen.empty()) << x;
        EXPECT_EQ(crate->amount, 3) << x;
    }
    // Nothing in it.
    h->anim.state = 8;
    crate->pos.x = 104.0f;
    crate->loot = 0;
    human_do_looting(h);
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_EQ(report_texts(), std::vector<std::string>{"empty"});
    EXPECT_EQ(crate->amount, 3);
}

// ---------------------------------------------------------------- the scan

TEST_F(HumansUse, TheScanSumsThreatsAndFindsTheNearest) {
    THING *h = human(3, 200.0f, 200.0f);
    h->move_angle = 90.0f;  // right
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    struct Z { float dx, dy; int state; } zs[] = {{30, 0, 2}, {0, 50, 1}, {100, 0, 3}, {-20, 0, 0}, {0, -64, 1}};
    THING *z[5];
    for (int i = 0; i < 5; ++i) {
        z[i] = thing_new(THING_ZOMBIE);
        z[i]->pos = {200.0f + zs[i].dx, 200.0f + zs[i].dy, 0.0f};
        z[i]->zomb.state = static_cast<int8_t>(zs[i].state);
    }
    THING *nearz = z[3];
    EXPECT_EQ(scan(h), 1);
    EXPECT_EQ(h->threat_count, 4);  // within 64 px, the last one exactly at it
    EXPECT_FLOAT_EQ(h->threat_level, 4.0f);
    EXPECT_FLOAT_EQ(h->threat_dist2, 900.0f + 2500.0f + 400.0f + 4096.0f);
    EXPECT_FLOAT_EQ(h->threat_pos.x, 230.0f + 200.0f + 180.0f + 200.0f);
    EXPECT_EQ(h->nearest_enemy_id, nearz->id);
    EXPECT_EQ(h->nearest_enemy_dist2, 401);
    scan(h);  // the next scan counts afresh
    EXPECT_EQ(h->threat_count, 4);
    EXPECT_FLOAT_EQ(h->threat_level, 4.0f);
    EXPECT_FLOAT_EQ(h->threat_pos.x, 230.0f + 200.0f + 180.0f + 200.0f);
    // Melee targets: within 40 px and the cone around the movement.
    EXPECT_EQ(h->targetid, z[0]->id);
    EXPECT_FLOAT_EQ(h->targetpos.x, 230.0f);
    // A blocked line chooses nothing.
    map_set_tile(13, 12, TILE_BLOCK);  // between the human and the zombie to its right
    scan(h);
    EXPECT_EQ(h->targetid, 0);
    EXPECT_FLOAT_EQ(h->targetpos.x, 200.0f);
    // Looting scans nothing.
    h->anim.state = 8;
    EXPECT_EQ(scan(h), 0);
}

TEST_F(HumansUse, PointBlankPrefersTheNearestAndOtherwiseTheBestScore) {
    THING *h = human(3, 200.0f, 200.0f);
    h->move_angle = 90.0f;
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    weapon_info(0)->range_aim_scale = 0.1f;
    weapon_info(0)->point_blank_dist = 10;
    // Outside point blank the smaller score wins: near the line of movement.
    THING *a = thing_new(THING_ZOMBIE);
    a->pos = {230.0f, 215.0f, 0.0f};  // about 27 degrees off
    THING *b = thing_new(THING_ZOMBIE);
    b->pos = {235.0f, 202.0f, 0.0f};  // about 3 degrees off, farther
    scan(h);
    EXPECT_EQ(h->targetid, b->id);
    // Inside point blank the nearer one wins whatever its angle.
    THING *c = thing_new(THING_ZOMBIE);
    c->pos = {203.0f, 206.0f, 0.0f};  // 63 degrees off: outside a 90 degree cone
    scan(h);
    EXPECT_EQ(h->targetid, b->id);
    c->pos = {207.0f, 202.0f, 0.0f};  // 16 degrees, 7.3 px
    scan(h);
    EXPECT_EQ(h->targetid, c->id);
    // No targeting, no target.
    weapon_info(0)->targeting = 0;
    scan(h);
    EXPECT_EQ(h->targetid, 0);
    // At exactly point blank the score judges: straight ahead beats a nearer one off to the side.
    weapon_info(0)->targeting = 1;
    game_things_init();
    THING *k = human(3, 200.0f, 200.0f);
    k->move_angle = 90.0f;
    scan(k);
    THING *side = thing_new(THING_ZOMBIE), *ahead = thing_new(THING_ZOMBIE);
    side->pos = {206.0f, 203.0f, 0.0f};   // 6.7 px, 27 degrees off
    ahead->pos = {210.0f, 200.0f, 0.0f};  // 10 px, dead ahead
    EXPECT_EQ(find_stuff_callback(side, k), 0);
    EXPECT_EQ(k->targetid, side->id);
    THING *behind = thing_new(THING_ZOMBIE);  // farther, still inside: passed over
    behind->pos = {207.0f, 204.0f, 0.0f};
    EXPECT_EQ(find_stuff_callback(behind, k), 0);
    EXPECT_EQ(k->targetid, side->id);
    EXPECT_EQ(find_stuff_callback(ahead, k), 0);
    EXPECT_EQ(k->targetid, ahead->id);
}

TEST_F(HumansUse, TargetsAreChosenOutToTheWeaponsReach) {
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    weapon_info(0)->point_blank_dist = 0;
    struct Row { int weapon; float dx; bool chosen; } rows[] = {
        {0, 40.0f, true}, {0, 41.0f, false}, {PISTOL, 120.0f, true}, {PISTOL, 121.0f, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(3, 200.0f, 200.0f);
        h->move_angle = 90.0f;
        CHARACTER *c = human_char(h);
        chara_set_weapon(c, 0, r.weapon, 1);
        c->loot[1] = 9;
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = {200.0f + r.dx, 200.0f, 0.0f};
        scan(h);
        EXPECT_EQ(h->targetid == z->id, r.chosen) << r.weapon << " at " << r.dx;
    }    // The cone of a 90 degree weapon: 40 degrees off the movement is in, 50 degrees is out.
    struct Cone { float deg; bool chosen; } cones[] = {{40.0f, true}, {-40.0f, true}, {50.0f, false}, {-50.0f, false}};
    for (const Cone &r : cones) {
        game_things_init();
        THING *h = human(3, 200.0f, 200.0f);
        h->move_angle = 90.0f;
        THING *z = thing_new(THING_ZOMBIE);
        const float rad = r.deg * 3.14159265f / 180.0f;
        z->pos = {200.0f + 30.0f * std::cos(rad), 200.0f + 30.0f * std::sin(rad), 0.0f};
        scan(h);
        EXPECT_EQ(h->targetid == z->id, r.chosen) << r.deg;
    }
    // On the cone's very edge is in it.
    const float edge = std::fabs(calc_angle_to(90.0f, calc_angle_to_point(30.0f, 17.0f)));
    for (float cone : {2.0f * edge, 2.0f * edge - 0.01f}) {
        game_things_init();
        weapon_info(0)->range_cone = cone;
        THING *h = human(3, 200.0f, 200.0f);
        chara_set_weapon(human_char(h), 0, 0, 1);  // bare hands: weapon 0's cone
        h->move_angle = 90.0f;
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = {230.0f, 217.0f, 0.0f};
        scan(h);
        EXPECT_EQ(h->targetid == z->id, cone == 2.0f * edge) << cone;
    }
}

// A fallen zombie is a target like a standing one, unless something is carried.
TEST_F(HumansUse, AFallenZombieIsATargetWhileNothingIsCarried) {
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    for (bool carrying : {false, true}) {
        game_things_init();
        THING *h = human(3, 200.0f, 200.0f);
        h->move_angle = 90.0f;
        if (carrying) human_carry_thing(h, item(ITEM_BASIC, 200.0f, 200.0f));
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = {220.0f, 200.0f, 0.0f};
        z->anim.state = 1;  // fallen
        scan(h);
        EXPECT_EQ(h->targetid == z->id, !carrying) << carrying;
    }
}

// Met one after the other, the later of two equal candidates takes the target:
// inside point blank by distance, outside it by score. Each visit answers 0.
TEST_F(HumansUse, OfTwoEqualTargetsTheLaterMetIsTaken) {
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    weapon_info(0)->range_aim_scale = 0.1f;
    weapon_info(0)->point_blank_dist = 10;
    struct Row { float dx, dy; } rows[] = {{7, 2}, {30, 5}};  // mirrored about the movement
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(3, 200.0f, 200.0f);
        h->move_angle = 90.0f;
        scan(h);  // nothing around: the scan's fields start afresh
        THING *a = thing_new(THING_ZOMBIE), *b = thing_new(THING_ZOMBIE);
        a->pos = {200.0f + r.dx, 200.0f - r.dy, 0.0f};
        b->pos = {200.0f + r.dx, 200.0f + r.dy, 0.0f};
        EXPECT_EQ(find_stuff_callback(a, h), 0);
        EXPECT_EQ(h->targetid, a->id) << r.dx;
        EXPECT_EQ(find_stuff_callback(b, h), 0);
        EXPECT_EQ(h->targetid, b->id) << r.dx;
    }
    // Carrying, only zombies count; a human in a box makes the box the interaction.
    game_things_init();
    THING *h = human(3, 200.0f, 200.0f);
    scan(h);
    human_carry_thing(h, item(ITEM_BASIC, 200.0f, 200.0f));
    THING *crate = item(ITEM_BASIC, 205.0f, 200.0f);
    EXPECT_EQ(find_stuff_callback(crate, h), 0);
    EXPECT_EQ(h->nearest_interact_id, 0);
    drop_carried(h);
    THING *box = item(ITEM_BASIC, 230.0f, 200.0f);
    THING *inside = human(4, 230.0f, 200.0f);
    inside->inside_id = static_cast<uint16_t>(box->id);
    EXPECT_EQ(find_stuff_callback(inside, h), 0);
    EXPECT_EQ(h->nearest_interact_id, box->id);
    // An inside id past the searched slots names no box: the human counts as itself.
    THING *odd = human(5, 232.0f, 200.0f);
    odd->inside_id = THING_SEARCH;
    EXPECT_EQ(find_stuff_callback(odd, h), 0);
    EXPECT_EQ(h->nearest_interact_id, odd->id);
}

// Each kind of nearest thing a scan keeps, and what can be it: an item with no
// sprite or one inside another is no interaction, yet still the nearest fire.
TEST_F(HumansUse, AScanKeepsEachKindOfNearestThing) {
    struct Row {
        const char *what;
        int sprite, inside, burning;
        bool interact, fire;
    } rows[] = {
        {"item", 1, 0, 0, true, false},         {"burning item", 1, 0, 1, true, true},
        {"spriteless", 0, 0, 0, false, false},  {"spriteless, burning", 0, 0, 1, false, true},
        {"inside", 1, 1, 0, false, false},      {"inside, burning", 1, 1, 1, false, true},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(3, 200.0f, 200.0f);
        THING *box = item(ITEM_BASIC, 260.0f, 200.0f);
        scan(h);
        THING *it = item(ITEM_BASIC, 210.0f, 200.0f);
        it->spriteid = static_cast<decltype(it->spriteid)>(r.sprite);
        it->inside_id = static_cast<uint16_t>(r.inside ? box->id : 0);
        it->burning = static_cast<decltype(it->burning)>(r.burning);
        EXPECT_EQ(find_stuff_callback(it, h), 0);
        EXPECT_EQ(h->nearest_interact_id == it->id, r.interact) << r.what;
        EXPECT_EQ(h->nearest_fire_id == it->id, r.fire) << r.what;
        EXPECT_EQ(h->nearest_fire_dist2 < 1000000000, r.fire) << r.what;  // below "none"
    }
}

// With the AI view on, the target's line of sight is drawn red.
TEST_F(HumansUse, TheTargetsSightLineIsRed) {
    weapon_info(0)->targeting = 1;
    weapon_info(0)->range_cone = 90.0f;
    THING *h = human(3, 200.0f, 200.0f);
    h->move_angle = 90.0f;
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = {220.0f, 200.0f, 0.0f};
    game.curmapview = map_selected();
    game_debug_ai_vis = 1;
    scan(h);
    game_debug_ai_vis = 0;
    EXPECT_EQ(h->targetid, z->id);
    int red = 0, other = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (!particle_is_active(p) || p->layer != 1) continue;
        if (p->r == 1.0f && p->g == 0.0f && p->b == 0.0f) ++red;
        else ++other;
    }
    EXPECT_EQ(red, 1);
    EXPECT_EQ(other, 0);
}

TEST_F(HumansUse, OfTwoAsNearTheFirstMetIsKept) {
    enum { INTERACT, FRIEND, HUMAN, FIRE };
    for (int kind : {INTERACT, FRIEND, HUMAN, FIRE}) {
        game_things_init();
        THING *h = human(3, 240.0f, 240.0f);
        THING *pair[2];
        for (int i = 0; i < 2; ++i) {
            const float x = i ? 228.0f : 252.0f;
            if (kind == FRIEND || kind == HUMAN) {
                pair[i] = human(4 + i, x, 240.0f);
                chara_get(4 + i)->party = kind == FRIEND ? 1 : 0;
            } else {
                pair[i] = item(ITEM_BASIC, x, 240.0f);
                pair[i]->burning = kind == FIRE ? 100 : 0;
            }
        }
        scan(h);
        // The walk meets the later slot first.
        const int first = pair[1]->id;
        const int found[] = {h->nearest_interact_id, h->nearest_friend_id, h->nearest_human_id, h->nearest_fire_id};
        EXPECT_EQ(found[kind], first) << kind;
    }
}

TEST_F(HumansUse, AZombieOneSquarePixelFartherIsNotTheNearer) {
    THING *h = human(3, 240.0f, 240.0f);
    THING *farther = thing_new(THING_ZOMBIE);
    farther->pos = {260.0f, 241.0f, 0.0f};  // 401
    THING *nearer = thing_new(THING_ZOMBIE);
    nearer->pos = {220.0f, 240.0f, 0.0f};  // 400, met first: the later slot
    scan(h);
    EXPECT_EQ(h->nearest_enemy_id, nearer->id);
    EXPECT_EQ(h->nearest_enemy_dist2, 401);
}

TEST_F(HumansUse, AHeldAttackKeepsASetTargetByItsRules) {
    THING *h = human(3, 200.0f, 200.0f);
    weapon_info(0)->targeting = 1;
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = {240.0f, 201.0f, 0.0f};
    THING *nearer = thing_new(THING_ZOMBIE);
    nearer->pos = {210.0f, 200.0f, 0.0f};
    h->move_angle = 90.0f;
    h->actioncmd = CMD_FLAG_ATTACK;
    // Melee: 40 px away is dropped and the scan chooses afresh.
    h->targetid = z->id;
    scan(h);
    EXPECT_EQ(h->targetid, nearer->id);
    // Nearer than 40: kept, the lock follows the aim, no scan.
    z->pos.x = 239.0f;  // 1522: nearer than 40 px
    h->targetid = z->id;
    h->aim_angle = 80.0f;
    h->nearest_enemy_id = 0;
    EXPECT_EQ(scan(h), 1);
    EXPECT_EQ(h->targetid, z->id);
    EXPECT_FLOAT_EQ(h->lock_angle, 80.0f);
    EXPECT_EQ(h->nearest_enemy_id, 0);
    EXPECT_FLOAT_EQ(h->targetpos.x, 239.0f);
    z->pos = {240.0f, 200.0f, 0.0f};  // exactly 40 px: dropped, and the scan runs again
    h->targetid = z->id;
    scan(h);
    EXPECT_NE(h->nearest_enemy_id, 0);
    z->pos.y = 201.0f;
    // Ranged: kept at any distance; without one, no choice while the attack is held.
    CHARACTER *c = human_char(h);
    chara_set_weapon(c, 0, PISTOL, 1);
    c->loot[1] = 9;
    z->pos.x = 300.0f;
    h->targetid = z->id;
    scan(h);
    EXPECT_EQ(h->targetid, z->id);
    h->targetid = 0;
    scan(h);
    EXPECT_EQ(h->targetid, 0);
    EXPECT_EQ(h->nearest_enemy_id, nearer->id);
    // One on another map is not kept.
    z->mapid = 1;
    h->targetid = z->id;
    scan(h);
    EXPECT_EQ(h->targetid, 0);
}

TEST_F(HumansUse, TheScanFindsInteractionsPickupsFriendsAndFires) {
    THING *h = human(3, 200.0f, 200.0f);
    THING *crate = item(ITEM_BASIC, 212.0f, 200.0f);
    THING *gun = weapon_item(AXE, 220.0f, 200.0f);  // seen first: the walk takes later slots first
    THING *bare = item(ITEM_BASIC, 201.0f, 200.0f);
    bare->spriteid = 0;  // no sprite: never a candidate
    THING *pal = human(4, 200.0f, 230.0f);
    THING *stranger = human(5, 200.0f, 225.0f);
    chara_get(5)->party = 0;
    THING *fire = item(ITEM_BASIC, 150.0f, 200.0f);
    fire->burning = 100;
    THING *far = item(ITEM_BASIC, 200.0f, 200.0f);
    far->mapid = 1;
    THING *held = item(ITEM_BASIC, 205.0f, 200.0f);  // in another's hands: not there to use
    held->carrierid = pal->id;
    scan(h);
    EXPECT_EQ(h->nearest_interact_id, crate->id);
    EXPECT_EQ(h->nearest_pickup_id, gun->id);  // kept though the crate is nearer
    EXPECT_EQ(h->nearest_friend_id, pal->id);
    EXPECT_EQ(h->nearest_human_id, stranger->id);
    EXPECT_EQ(h->nearest_fire_id, fire->id);
    // Carrying, only zombies count.
    h->carryid = crate->id;
    crate->carrierid = h->id;
    scan(h);
    EXPECT_EQ(h->nearest_interact_id, 0);
    EXPECT_EQ(h->nearest_interact_dist2, 1000000000);
    // A human sitting in the car makes the parked car a far candidate.
    for (THING *t : {gun, crate, bare, pal, fire, far, held}) thing_free(t);
    h->carryid = 0;
    THING *car = item(ITEM_VEHICLE, 700.0f, 200.0f);  // beyond the walk
    stranger->inside_id = car->id;
    scan(h);
    EXPECT_EQ(h->nearest_interact_id, car->id);
    EXPECT_EQ(h->nearest_interact_dist2, 1000000000);
    for (int8_t state : {1, 2}) {  // moving off, driving
        car->anim.state = state;
        scan(h);
        EXPECT_EQ(h->nearest_interact_id, 0) << static_cast<int>(state);
    }
}

// ---------------------------------------------------------------- the jump

TEST_F(HumansUse, AJumpLandsOnTheLeadersMapFacingIntoIt) {
    THING *leader = human(2, 50.0f, 60.0f);
    leader->mapid = 1;
    leader->arrival_pos = {40.7f, 24.9f};
    game.players[0] = leader;
    map_select(1);
    map_tile(2, 1)->edge = 4 | 2;  // bottom edge: faces up the map
    map_select(0);
    THING *h = human(3, 300.0f, 300.0f);
    human_jump_to_leader_room(h);
    EXPECT_EQ(h->mapid, 1);
    EXPECT_FLOAT_EQ(h->pos.x, 40.0f);
    EXPECT_FLOAT_EQ(h->pos.y, 24.0f);
    EXPECT_NEAR(h->aim_angle, 0.0f, 0.01f);
    EXPECT_EQ(map_selected(), 0);
    // Off every tile: it lands but keeps its facing.
    leader->arrival_pos = {2000.0f, 24.0f};
    h->aim_angle = 135.0f;
    human_jump_to_leader_room(h);
    EXPECT_FLOAT_EQ(h->pos.x, 2000.0f);
    EXPECT_FLOAT_EQ(h->aim_angle, 135.0f);
    game.players[0] = nullptr;
    h->pos.x = 5.0f;
    human_jump_to_leader_room(h);
    EXPECT_FLOAT_EQ(h->pos.x, 5.0f);
}

}  // namespace
