#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/weapons.h"
#include "framework/extras/calc.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "sound_kit.h"
#include "src/zombies.h"

namespace {

std::vector<std::string> events_;

// ( thing event -- thing event ): the event and the thing's slot.
void word_human_event(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    events_.push_back(std::to_string(fs_get_int(sys, -1)) + "@" + std::to_string(thing_id(t)));
}
// ( event character main-event -- ): the thing event a character's own word hears.
void word_chara_event(fs_system *sys) {
    events_.push_back("c" + std::to_string(fs_get_int(sys, -3)) + ":" + std::to_string(fs_get_int(sys, -1)));
}
const fs_func_row human_test_words[] = {{"human-event", word_human_event, 0}, {"chara-event", word_chara_event, 0}};

// Live blood particles, and the red ones among them.
int blood_particles(bool red_only = false) {
    int n = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (p->update != particle_fn_register(blood_bits_update)) continue;
        n += !red_only || p->r > 0.5f;
    }
    return n;
}

// Live floating texts that read "\223", the cry of the grappled.
int angst_texts() {
    int n = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (!particle_is_active(p) || p->draw != particle_fn_register(float_text_draw)) continue;
        const char *text = game_textpad_at(p->hook_ref);
        n += text && std::strcmp(text, "\223") == 0;
    }
    return n;
}

class Humans : public testing::Test {
protected:
    void SetUp() override {
        for (int id = 1; id >= 0; --id) ASSERT_TRUE(kit::floor_map(id, 32, 32));
        game.curmapview = 0;
        game.leader_playerid = 0;
        game.killed_countdown = 0;
        std::memset(game.mission_loot, 0, sizeof game.mission_loot);
        human_global_init();
        mrand_seed = 12345;
        events_.clear();
        // Wide enough that the camera at the origin sees the whole map: effects are not culled.
        view_w_ = scaled_w, view_h_ = scaled_h;
        scaled_w = scaled_h = 1024;
        sound_log_start();
    }
    void TearDown() override {
        sound_log_stop();
        scaled_w = view_w_, scaled_h = view_h_;
        script_reset();
        game_things_init();
        map_reset();
        chara_reset();
        path_reset();
        report_kit_reset();
    }
    // The script system, with a word that logs every event its things get.
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), human_test_words);
        ASSERT_EQ(script_do(": hev human-event 2drop ;"), 0);
        session.human_default_events = static_cast<int32_t>(script_find_word_handle("hev"));
        events_.clear();
    }
    // A human tied to a fresh character with the given strength and fitness.
    THING *person(int str = 3, int fit = 4, int health = 5) {
        THING *t = human_new();
        int id = do_chara_new();
        CHARACTER *c = chara_get(id);
        c->stats[STAT_STRENGTH] = static_cast<int8_t>(str);
        c->stats[STAT_FITNESS] = static_cast<int8_t>(fit);
        c->stats[STAT_VITALITY] = 6;
        c->health = health;
        human_set_characterid(t, id);
        return t;
    }
    static uint32_t errors() { return error_log_count() + (error_context_at(0)->code != 0 ? 1 : 0); }
    int view_w_ = 0, view_h_ = 0;
};

// ---------------------------------------------------------------- making and slots

TEST_F(Humans, ANewHumanHasItsDefaultsAndFiresNew) {
    boot();
    THING *t = human_new();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeid_, THING_HUMAN);
    EXPECT_EQ(t->mass, 3.0f);
    EXPECT_EQ(t->flammability, 25);
    EXPECT_EQ(t->spreadability, 25);
    EXPECT_EQ(t->rad.x, 4.0f);
    EXPECT_EQ(events_, std::vector<std::string>{"1@" + std::to_string(t->id)});
    EXPECT_EQ(human_init(nullptr), nullptr);
    THING *reused = thing_new(THING_ITEM);  // a thing made a human stands upright
    reused->angle = 30.0f;
    EXPECT_EQ(human_init(reused), reused);
    EXPECT_EQ(reused->angle, 0.0f);
    EXPECT_EQ(reused->typeid_, THING_HUMAN);
    // A full table gives none and no event.
    while (thing_new(THING_ITEM)) {}
    events_.clear();
    EXPECT_EQ(human_new(), nullptr);
    EXPECT_TRUE(events_.empty());
}

TEST_F(Humans, CharacterTiesAndTheDummy) {
    THING *t = human_new();
    EXPECT_EQ(human_set_characterid(t, 300), 0);  // no such character
    EXPECT_EQ(human_set_characterid(t, -1), 0);
    EXPECT_EQ(t->charid, 0);
    int id = do_chara_new();
    EXPECT_EQ(human_set_characterid(t, id), 1);
    EXPECT_EQ(chara_get(id)->cur_thingid, t->id);
    EXPECT_EQ(human_char(t), chara_get(id));
    CHARACTER *dummy = human_char(nullptr);
    EXPECT_EQ(dummy, chara_get_safe(256));
    EXPECT_EQ(human_is_dead(nullptr), 1);
    THING *item = thing_new(THING_ITEM);
    item->hitpoints = 0;
    EXPECT_EQ(human_is_dead(item), 1);
    item->hitpoints = 1;
    EXPECT_EQ(human_is_dead(item), 0);
}

TEST_F(Humans, PlayerSlots) {
    THING *a = person(), *b = person(), *c = person();
    human_buddy_set(0, a);
    human_buddy_set(2, b);
    human_buddy_set(3, b);  // moves, never twice
    EXPECT_EQ(game.players[2], nullptr);
    EXPECT_EQ(game.players[3], b);
    human_buddy_set(7, c);  // no such slot
    EXPECT_EQ(human_buddies_used(), 2);
    EXPECT_EQ(human_is_a_player(c), 0);
    EXPECT_EQ(human_buddy_id(b), 3);
    EXPECT_EQ(human_buddy_id(a), 0);
    EXPECT_EQ(human_is_a_buddy(a), 0);
    EXPECT_EQ(human_get_player_num(b), 4);
    EXPECT_EQ(human_get_player_num(c), 0);
    EXPECT_EQ(human_player_thing(3), b);
    EXPECT_EQ(human_player_thing(4), nullptr);
    EXPECT_EQ(human_player_thing(-1), nullptr);
    EXPECT_EQ(human_players_active(), 2);
    human_char(b)->health = 0;
    EXPECT_EQ(human_players_active(), 1);
    EXPECT_EQ(human_get_player_num(nullptr), 0);
    human_buddy_set(1, c);
    EXPECT_EQ(human_buddies_used(), 3);
    // A slot past the last is none: the record's next field is left alone.
    game.temps_used = 7;
    human_buddy_set(4, c);
    EXPECT_EQ(game.temps_used, 7);
    EXPECT_EQ(human_is_a_player(c), 0);
}

// ---------------------------------------------------------------- derived values

TEST_F(Humans, AttackCooldownFromStrengthAndFitness) {
    struct Row { int str, fit; float cooldown, reload; int shots, ammo, fatigue; float ticks; } rows[] = {
        {3, 4, 1.0f, 0, 0, 0, 0, 60.0f},     // f = 0: the weapon's own time
        {3, 4, 1.0f, 0, 0, 0, 60, 120.0f},   // fatigued doubles
        {13, 13, 1.0f, 0, 0, 0, 0, 36.0f},   // f 10: the floor
        {-3, -4, 1.0f, 0, 0, 0, 0, 96.0f},   // (-7) / 2 = -3 toward zero: f = -6
        {0, 0, 10.0f, 0, 0, 0, 0, 300.0f},   // the ceiling
        {0, 0, 10.0f, 0, 0, 0, 62, 600.0f},
        {13, 13, 1.0f, 2.0f, 5, 2, 60, 120.0f},  // ammo weapon with shots: the reload, unscaled
        {13, 13, 1.0f, 2.0f, 0, 2, 0, 36.0f},    // without shots it is scaled again
        {13, 13, 1.0f, 2.0f, 5, 7, 60, 120.0f},  // the last loot kind is still ammunition
        {13, 13, 1.0f, 2.0f, 5, 1, 60, 120.0f},  // and so is the first
        {13, 13, 1.0f, 2.0f, 5, 8, 60, 72.0f},   // past it, no ammunition: scaled
        {13, 13, 1.0f, 2.0f, 5, 0, 60, 72.0f},   // and no ammunition kind at all
    };
    for (const Row &r : rows) {
        THING *t = person(r.str, r.fit);
        t->fatigue = static_cast<int8_t>(r.fatigue);
        WEAPON_INFO *w = weapon_info(5);
        w->cooldown = r.cooldown;
        w->reload = r.reload;
        w->ammo_type = static_cast<int8_t>(r.ammo);
        EXPECT_FLOAT_EQ(human_weapon_cooldown_time(t, 5, r.shots), r.ticks) << r.str << " " << r.fit;
    }
    // An id outside the table takes half a second.
    EXPECT_FLOAT_EQ(human_weapon_cooldown_time(person(3, 4), 5000, 0), 36.0f);
    // Weapon 0 is a row like the others: with rounds its reload is not scaled.
    WEAPON_INFO *w0 = weapon_info(0);
    const WEAPON_INFO keep = *w0;
    w0->reload = 2.0f;
    w0->ammo_type = 2;
    EXPECT_FLOAT_EQ(human_weapon_cooldown_time(person(13, 13), 0, 5), 120.0f);
    *w0 = keep;
}

// A human bleeds from 0 hitpoints down to -9; a pet never does.
TEST_F(Humans, BleedingRunsFromZeroToMinusNine) {
    struct Row { int hitpoints; bool bleeding; };
    for (const Row &r : {Row{1, false}, Row{0, true}, Row{-9, true}, Row{-10, false}}) {
        THING *t = person();
        t->hitpoints = r.hitpoints;
        EXPECT_EQ(human_is_bleeding(t) != 0, r.bleeding) << r.hitpoints;
        t->subtypeid = 1;
        EXPECT_EQ(human_is_bleeding(t), 0) << r.hitpoints;
    }
}

TEST_F(Humans, FatigueJumpsTo65AboveSixty) {
    boot();
    struct Row { int before, add, after; bool event; } rows[] = {
        {59, 1, 60, false}, {60, 1, 65, true}, {62, 5, 65, false}, {10, -5, 10, false}, {0, 0, 0, false},
        {50, 120, 65, true}, {50, INT_MAX, 65, true}, {61, 1, 65, false},
    };
    for (const Row &r : rows) {
        THING *t = person();
        t->fatigue = static_cast<int8_t>(r.before);
        events_.clear();
        human_add_fatigue(t, r.add);
        EXPECT_EQ(t->fatigue, r.after) << r.before << "+" << r.add;
        EXPECT_EQ(events_.size(), r.event ? 1u : 0u) << r.before << "+" << r.add;
        if (r.event) {
            EXPECT_EQ(events_[0], "22@" + std::to_string(t->id));
        }
    }
    THING *pet = person();
    pet->subtypeid = 1;
    human_add_fatigue(pet, 10);
    EXPECT_EQ(pet->fatigue, 0);
}

TEST_F(Humans, LootCountsAndTakes) {
    THING *t = person();
    human_char(t)->loot[3] = 4;
    EXPECT_EQ(human_loot_count(t, 3), 4);
    EXPECT_EQ(human_loot_count(t, 8), 0);
    EXPECT_EQ(human_loot_count(t, -1), 0);
    human_char(t)->loot[0] = 6;  // kind 0 is no loot
    EXPECT_EQ(human_loot_count(t, 0), 0);
    EXPECT_EQ(human_use_loot_amount(t, 0, 1), 0);
    EXPECT_EQ(human_use_loot_amount(t, 3, 10), 4);
    EXPECT_EQ(human_loot_count(t, 3), 0);
    EXPECT_EQ(human_use_a_loot(t, 3), 0);
    EXPECT_EQ(human_use_loot_amount(t, 9, 1), 0);
    human_char(t)->loot[2] = 5;
    EXPECT_EQ(human_use_loot_amount(t, 2, -3), 0);
    EXPECT_EQ(human_loot_count(t, 2), 5);
    // The last one can be taken; a count below nothing (a script can write one) gives nothing back.
    human_char(t)->loot[4] = 1;
    EXPECT_EQ(human_use_a_loot(t, 4), 1);
    EXPECT_EQ(human_loot_count(t, 4), 0);
    human_char(t)->loot[4] = -3;
    EXPECT_EQ(human_use_loot_amount(t, 4, 2), 0);
    EXPECT_EQ(human_loot_count(t, 4), -3);
}

TEST_F(Humans, WeaponStackOfNoThingIsAnError) {
    uint32_t before = errors();
    EXPECT_EQ(human_weapon_stack(nullptr), 0);
    EXPECT_EQ(errors(), before + 1);
    EXPECT_STREQ(error_context_at(0)->file, "src/humans");
    EXPECT_STREQ(error_context_at(0)->function, "human_weapon_stack");
    EXPECT_EQ(error_context_at(0)->code, 2989);
    EXPECT_STREQ(error_context_at(0)->text, "self");
}

TEST_F(Humans, SmallQueries) {
    THING *h = person();
    h->actioncmd = CMD_FLAG_ATTACK | CMD_FLAG_USE;
    h->actioncmd_old = CMD_FLAG_USE | CMD_FLAG_SWAP;
    EXPECT_EQ(human_cmd_is_new(h, CMD_FLAG_ATTACK), 1);
    EXPECT_EQ(human_cmd_is_new(h, CMD_FLAG_USE), 0);
    EXPECT_EQ(human_cmd_is_released(h, CMD_FLAG_SWAP), 1);
    EXPECT_EQ(human_cmd_is_released(h, CMD_FLAG_USE), 0);
    // Aim accuracy falls with the angle off the target.
    THING *o = thing_new(THING_ITEM);
    h->pos = THING_XYZ{100, 100, 0};
    o->pos = THING_XYZ{100, 50, 0};  // straight up
    h->aim_angle = 0;
    EXPECT_NEAR(human_target_melee_accuracy(h, o->id), 1.0f, 1e-3f);
    EXPECT_NEAR(human_target_aim_accuracy_ex(h, o->id, 90), 1.0f - 90.0f / 91.0f, 1e-4f);
    EXPECT_EQ(human_target_aim_accuracy_ex(h, 0, 0), 0.0f);
    EXPECT_EQ(human_target_aim_accuracy_ex(nullptr, o->id, 0), 0.0f);
    // Thing 1 is a target like any other.
    THING *first = thing_get(1);
    THING *seer = first == h ? o : h;
    const float toward = calc_angle_to_point(first->pos.x - seer->pos.x, first->pos.y - seer->pos.y);
    EXPECT_NEAR(human_target_aim_accuracy_ex(seer, 1, toward), 1.0f, 1e-4f);
    ASSERT_NE(first->id, 0);
    seer->nearest_pickup_id = 1;  // and a pickup like any other
    EXPECT_EQ(human_nearest_pickupid(seer), first);
    first->mapid = static_cast<uint8_t>(seer->mapid + 1);  // but not one on another map
    EXPECT_EQ(human_nearest_pickupid(seer), nullptr);
    first->mapid = seer->mapid;
    EXPECT_EQ(human_nearest_pickupid(nullptr), nullptr);
    // A human targets its target only while free to act and alive.
    struct Aim { int16_t stun; uint16_t inside; int health; int answer; } aims[] = {
        {0, 0, 1, 1}, {1, 0, 1, 0}, {-1, 0, 1, 0}, {0, 7, 1, 0}, {0, 0, 0, 0},
    };
    h->targetid = static_cast<uint16_t>(o->id);
    for (const Aim &r : aims) {
        h->stun = r.stun;
        h->inside_id = r.inside;
        human_char(h)->health = r.health;
        EXPECT_EQ(human_is_targeting(h, o), r.answer) << r.stun << " " << r.inside << " " << r.health;
        EXPECT_EQ(human_is_targeting(h, h), 0);
    }
    h->stun = 0, h->inside_id = 0, human_char(h)->health = 5, h->targetid = 0;
    // Use info answers whether any of the asked bits is set.
    human_char(h)->use_info = USE_INFO_NO_PICKUP;
    EXPECT_EQ(human_is_use_info(h, USE_INFO_NO_PICKUP | USE_INFO_CARRY_ZOMBIE), 1);
    EXPECT_EQ(human_is_use_info(h, USE_INFO_CARRY_ZOMBIE), 0);
    human_char(h)->use_info = 0;
    // The view is the camera's half screen on each axis, bounds included.
    const int saved_w = scaled_w, saved_h = scaled_h;
    scaled_w = 200, scaled_h = 100;
    camera.x = 100, camera.y = 100;
    h->pos = THING_XYZ{200, 150, 0};
    EXPECT_EQ(human_is_onscreen(h), 1);
    h->pos.x = 200.5f;
    EXPECT_EQ(human_is_onscreen(h), 0);
    h->pos.x = 200;
    h->mapid = 1;  // in view, but on a map not shown
    EXPECT_EQ(human_is_onscreen(h), 0);
    h->mapid = 0;
    EXPECT_EQ(human_is_onscreen(nullptr), 0);
    scaled_w = saved_w, scaled_h = saved_h;
    // A follower on another map than the leader.
    THING *leader = person();
    leader_set_thing(leader);
    EXPECT_EQ(human_is_follower_offmap(h), 0);
    h->mapid = 1;
    EXPECT_EQ(human_is_follower_offmap(h), 1);
    EXPECT_EQ(human_is_follower_offmap(leader), 0);
    human_swap_attack(h);
    EXPECT_EQ(h->swap_attack, 1);
    human_swap_attack(nullptr);
}

// A nearest friend is forgotten once it is on another map, and kept on the same one.
TEST_F(Humans, FriendsOnAnotherMapAreForgotten) {
    THING *h = person(), *f = person();
    struct Row { int friend_map; bool kept; } rows[] = {{0, true}, {1, false}};
    for (const Row &r : rows) {
        f->mapid = static_cast<uint8_t>(r.friend_map);
        h->nearest_friend_id = static_cast<uint16_t>(f->id);
        h->nearest_friend_dist2 = 50;
        human_check_friends(h);
        EXPECT_EQ(h->nearest_friend_id, r.kept ? f->id : 0) << r.friend_map;
        EXPECT_EQ(h->nearest_friend_dist2, r.kept ? 50 : 1000000000) << r.friend_map;
    }
    h->nearest_friend_id = 0;
    h->nearest_friend_dist2 = 50;
    human_check_friends(h);
    EXPECT_EQ(h->nearest_friend_dist2, 50);
    human_check_friends(nullptr);
}

// Opening something leans the human by 45 degrees times sin(180 b^5), b the counter over 20.
TEST_F(Humans, OpeningLeansWithTheCounter) {
    THING *h = person();
    struct Row { int counter, flip; } rows[] = {{10, 1}, {10, 0}, {18, 1}};
    for (const Row &r : rows) {
        h->anim.counter = static_cast<int16_t>(r.counter);
        h->flip = static_cast<uint8_t>(r.flip);
        h->angle = 99.0f;
        human_do_open_anim(h);
        const double b = r.counter / 20.0;
        const float want = static_cast<float>(flipx(h)) * 45.0f * static_cast<float>(sine_lookup(180.0 * b * b * b * b * b));
        EXPECT_FLOAT_EQ(h->angle, want) << r.counter << " " << r.flip;
    }
    human_do_open_anim(nullptr);
}

// An animation event reaches the character's own word, for a human with a character only.
TEST_F(Humans, AnimationEventsReachTheCharacter) {
    boot();
    THING *h = person();
    human_char(h)->main_events = script_find_word_handle("chara-event");
    events_.clear();
    human_script_anim(h, 4);
    EXPECT_EQ(events_, std::vector<std::string>{"c4:" + std::to_string(MAIN_EVENT_MISSION_CHARACTER_THING_EVENT)});
    events_.clear();
    THING *loose = human_new();  // no character: the dummy's word is none of ours
    events_.clear();
    chara_get(0)->main_events = script_find_word_handle("chara-event");
    human_script_anim(loose, 4);
    EXPECT_TRUE(events_.empty());
    human_script_anim(nullptr, 4);
    EXPECT_EQ(fs_depth(script_get_sys()), 0);
}

TEST_F(Humans, TheSwingRestsAsTheCooldownRunsOut) {
    WEAPON_INFO *w = weapon_info(3);
    w->melee_end_angle = 30;
    w->melee_start_angle = -60;
    THING *h = person();
    h->anim.swung_weaponid = 3;
    h->flip = 1;
    h->cooldown_set = 45;
    struct Row { int cooldown; float angle; } rows[] = {{30, 30}, {40, 30}, {0, -60}, {15, -15}};
    for (const Row &r : rows) {
        h->cooldown = static_cast<int16_t>(r.cooldown);
        update_cooldown_swing(h);
        EXPECT_NEAR(h->swing_angle, r.angle, 1e-3f) << r.cooldown;
    }
    h->flip = 0;
    h->cooldown = 30;
    update_cooldown_swing(h);
    EXPECT_NEAR(h->swing_angle, -30.0f, 1e-3f);
    h->cooldown_set = 15;  // nothing to measure against
    update_cooldown_swing(h);
    EXPECT_TRUE(std::isfinite(h->swing_angle));
    // A swung id outside the table swings weapon 0.
    WEAPON_INFO *w0 = weapon_info(0);
    const float keep_start = w0->melee_start_angle;
    w0->melee_start_angle = 20;
    h->cooldown_set = 45;
    h->cooldown = 0;
    h->flip = 1;
    for (int id : {WEAPON_COUNT, 5000, -1}) {
        h->anim.swung_weaponid = id;
        update_cooldown_swing(h);
        EXPECT_NEAR(h->swing_angle, 20.0f, 1e-3f) << id;
    }
    w0->melee_start_angle = keep_start;
}

TEST_F(Humans, QuadPathsTakeAWholeDoorAsTheGoal) {
    map_select(1);
    ASSERT_EQ(map_init(20, 20), 1);
    map_clear_to(TILE_FLOOR);
    THING *h = person();
    h->mapid = 1;
    h->pos = THING_XYZ{40, 40, 0};
    human_calc_path_map_for(h, 100, 100);  // quad (12, 12)
    EXPECT_EQ(path_get_weight_quad(12, 12), 0);
    EXPECT_EQ(path_get_weight_quad(13, 12), 1);
    TILE *door = map_set_tile(10, 10, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    door->state = 0;  // open
    human_calc_path_map_for(h, 168, 168);
    for (uint8_t q : door->goal.quad) EXPECT_EQ(q, 0);
}

// The goal is the tile, or the quad, under the point: off the diagonal, so
// neither coordinate can stand in for the other.
TEST_F(Humans, APathMapsGoalIsUnderThePoint) {
    THING *h = person();
    map_select(0);  // 32 by 32 tiles: a tile map
    human_calc_path_map_for(h, 100, 40);
    EXPECT_EQ(map_tile(6, 2)->goal.dist, 0);
    EXPECT_EQ(map_tile(6, 3)->goal.dist, 1);
    EXPECT_EQ(map_tile(2, 6)->goal.dist, 8);
    EXPECT_EQ(path_get_weight_quad(12, 5), 255);  // a tile map plans no quads
    map_select(1);
    ASSERT_EQ(map_init(20, 20), 1);  // 400 tiles: quads
    map_clear_to(TILE_FLOOR);
    h->mapid = 1;
    human_calc_path_map_for(h, 100, 40);
    EXPECT_EQ(path_get_weight_quad(12, 5), 0);
    EXPECT_EQ(path_get_weight_quad(5, 12), 14);
    human_calc_path_map_for(nullptr, 40, 40);  // no human: the map is left as it is
    EXPECT_EQ(path_get_weight_quad(12, 5), 0);
    map_select(0);
}

TEST_F(Humans, TheLeadersCarBecomesAGoal) {
    THING *car = thing_new(THING_ITEM);
    car->subtypeid = ITEM_VEHICLE;
    car->pos = THING_XYZ{200, 200, 0};
    car->rad = THING_XYZ{20, 12, 16};
    car->mass = 1000;
    THING *leader = person();
    leader->inside_id = car->id;
    leader_set_thing(leader);
    map_tile(12, 12)->occupant = car->id;
    map_tile(12, 12)->goal.dist = 9;
    EXPECT_EQ(human_solid_pos_check_clear_func(200, 200), 0.0f);
    EXPECT_EQ(map_tile(12, 12)->goal.dist, 0);
    // Any other heavy thing just blocks.
    leader->inside_id = 0;
    map_tile(12, 12)->goal.dist = 9;
    EXPECT_EQ(human_solid_pos_check_clear_func(200, 200), 0.0f);
    EXPECT_EQ(map_tile(12, 12)->goal.dist, 9);
    // The seat is the car's middle half and 8 px around it: 7 px out is a goal, 8 px out only blocks.
    leader->inside_id = car->id;
    map_tile(13, 12)->occupant = car->id;
    struct Seat { float x, y; int tx, ty, dist; } seats[] = {
        {217, 200, 13, 12, 0}, {218, 200, 13, 12, 9},
    };
    for (const Seat &r : seats) {
        map_tile(r.tx, r.ty)->goal.dist = 9;
        EXPECT_EQ(human_solid_pos_check_clear_func(r.x, r.y), 0.0f) << r.x << " " << r.y;
        EXPECT_EQ(map_tile(r.tx, r.ty)->goal.dist, r.dist) << r.x << " " << r.y;
    }
    // Below, the seat is three quarters of the half height and 8 px more: a deep car shows it.
    car->rad = THING_XYZ{20, 40, 16};
    map_tile(12, 14)->occupant = car->id;
    for (const Seat &r : {Seat{200, 237, 12, 14, 0}, Seat{200, 238, 12, 14, 9}}) {
        map_tile(r.tx, r.ty)->goal.dist = 9;
        EXPECT_EQ(human_solid_pos_check_clear_func(r.x, r.y), 0.0f) << r.y;
        EXPECT_EQ(map_tile(r.tx, r.ty)->goal.dist, r.dist) << r.y;
    }
}

// A weapon to stack one more on is looked for in a slot with room.
TEST_F(Humans, AWeaponToStackOnIsFoundInASlotWithRoom) {
    WEAPON_INFO *knife = weapon_info(22);
    const int32_t keep = knife->stack_max;
    knife->stack_max = 4;
    THING *h = person();
    CHARACTER *c = human_char(h);
    c->weapona = 22, c->stackeda = 4;  // full
    c->weaponb = 22, c->stackedb = 2;
    int slot = -1;
    EXPECT_EQ(human_has_weapon_ex(h, 22, 0, &slot), 1);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(human_has_weapon_ex(h, 22, 1, &slot), 1);
    EXPECT_EQ(slot, 1);
    c->stackedb = 4;
    slot = -1;
    EXPECT_EQ(human_has_weapon_ex(h, 22, 1, &slot), 0);
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(human_has_weapon(h, 22), 1);
    EXPECT_EQ(human_has_weapon(h, 23), 0);
    // The last slot is looked in too.
    c->weaponc = 23, c->stackedc = 1;
    EXPECT_EQ(human_has_weapon_ex(h, 23, 0, &slot), 1);
    EXPECT_EQ(slot, 2);
    c->carrying.slot_count = 2;  // a character with two slots has no third to look in
    EXPECT_EQ(human_has_weapon(h, 23), 0);
    // Every slot full of others: the default weapon is not held, past the last slot either.
    c->carrying.slot_count = 3;
    c->weapon_default = 30;
    slot = -1;
    EXPECT_EQ(human_has_weapon_ex(h, 30, 0, &slot), 0);
    EXPECT_EQ(slot, -1);
    c->weaponb = 0;  // an empty slot uses it
    EXPECT_EQ(human_has_weapon_ex(h, 30, 0, &slot), 1);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(human_has_weapon(nullptr, 30), 0);
    EXPECT_EQ(human_has_weapon(nullptr, 0), 0);  // no human holds nothing, not even bare hands
    knife->stack_max = keep;
}

// The search for an empty slot steps from the slot in use; one the AI prefers is not empty.
TEST_F(Humans, AnEmptySlotIsLookedForFromTheNextOne) {
    THING *h = person();
    CHARACTER *c = human_char(h);
    struct Row { int using_, a, b, c, preferred; int answer, now_using; } rows[] = {
        {0, 1, 0, 0, -1, 0, 1},
        {1, 0, 2, 3, -1, 0, 0},  // wraps round
        {0, 1, 0, 3, 1, 1, 0},   // the preferred empty slot is passed over
        {0, 1, 2, 3, -1, 1, 0},  // all full: back where it started
        {5, 1, 2, 3, -1, 1, 2},  // a slot number past the count: every slot once
    };
    for (const Row &r : rows) {
        c->weapona = r.a, c->weaponb = r.b, c->weaponc = r.c;
        c->ai.prefer_weapon_slot = 0;
        if (r.preferred >= 0) chara_set_preferred_slot(c, r.preferred);
        h->weapon_slot_using = static_cast<uint8_t>(r.using_);
        EXPECT_EQ(human_get_empty_slot(h), r.answer) << r.using_ << " " << r.a << r.b << r.c;
        EXPECT_EQ(h->weapon_slot_using, r.now_using) << r.using_ << " " << r.a << r.b << r.c;
    }
    // Two slots, both full, from a slot past them: each once, ending on the last.
    c->carrying.slot_count = 2;
    h->weapon_slot_using = 5;
    EXPECT_EQ(human_get_empty_slot(h), 1);
    EXPECT_EQ(h->weapon_slot_using, 1);
    EXPECT_EQ(human_get_empty_slot(nullptr), 1);
}

// ---------------------------------------------------------------- damage

TEST_F(Humans, DamageToAHuman) {
    boot();
    struct Row {
        int health, damage, state, no_hit;
        int shudder, invincible, health_after;
        int blood;  // red blood spray particles, 0 for none
        bool heart, event;
    } rows[] = {
        {5, 0, 0, 0, 15, 15, 5, 0, true, true},     // harmless: heart, no blood
        {5, 2, 0, 0, 30, 30, 3, 3, true, true},     // hurt
        {3, 2, 0, 0, 30, 30, 1, 3, true, true},     // to exactly 1: still standing
        {2, 2, 0, 0, 30, 0, 0, 6, true, true},      // to exactly 0
        {2, 2, 9, 0, 30, 0, 0, 3, true, true},      // already dying
        {-3, 0, 9, 0, 15, 0, -3, 0, false, true},   // harmless on the dying: the mark
        {0, 0, 0, 0, 15, 0, 0, 0, true, true},      // harmless at exactly 0: not made invincible
        {5, 3, 0, 1, 0, 0, 5, 0, false, false},     // never hit: nothing at all
    };
    for (const Row &r : rows) {
        THING *t = person(3, 4, r.health);
        t->anim.state = static_cast<int8_t>(r.state);
        t->no_hit = static_cast<uint8_t>(r.no_hit);
        report_kit_reset();
        particles_init();
        events_.clear();
        human_hit(t, r.damage);
        EXPECT_EQ(t->shudder, r.shudder) << r.health << " " << r.damage;
        EXPECT_EQ(t->invincible_counter, r.invincible) << r.health << " " << r.damage;
        EXPECT_EQ(human_health(t), r.health_after);
        EXPECT_EQ(blood_particles(), r.blood) << r.health << " " << r.damage;
        EXPECT_EQ(blood_particles(true), r.blood ? 1 : 0) << r.health << " " << r.damage;  // the first is red
        EXPECT_EQ(events_, r.event ? std::vector<std::string>{"9@" + std::to_string(t->id)} : std::vector<std::string>{});
        PARTICLE *report = thing_report_particle(t);
        if (r.no_hit) {
            EXPECT_EQ(report, nullptr);
            continue;
        }
        ASSERT_NE(report, nullptr);
        const char *text = game_textpad_at(report->hook_ref);
        if (r.heart) {
            EXPECT_STREQ(text, "");
            EXPECT_EQ(report->draw, particle_fn_register(heart_particle_draw));
        } else {
            EXPECT_STREQ(text, "\347");
        }
        EXPECT_EQ(report->ticks, 90);
    }
}

TEST_F(Humans, DeathMarkKeepsOtherReports) {
    THING *t = person(3, 4, -5);
    thing_report(t, "hello", 60);
    human_hit_ex(t, 1, 0);
    EXPECT_STREQ(game_textpad_at(thing_report_particle(t)->hook_ref), "hello");
    EXPECT_EQ(human_health(t), -6);
    EXPECT_EQ(blood_particles(), 0);  // bleed off
    // A death mark already shown is shown again; a heart at negative health is not replaced.
    thing_report(t, "\347", 60);
    human_report_health(t);
    EXPECT_EQ(thing_report_particle(t)->ticks, 90);
}

TEST_F(Humans, HealthHasACeilingButNoFloor) {
    THING *t = person(3, 4, 5);
    EXPECT_EQ(human_add_health(t, 10), 1);
    EXPECT_EQ(human_health(t), 6);  // vitality
    EXPECT_EQ(t->hitpoints, 1);
    // Health 2 is whole; at 1 the human is hurt and bleeds.
    human_add_health(t, -4);
    EXPECT_EQ(t->hitpoints, 1);
    human_add_health(t, -1);
    EXPECT_EQ(t->hitpoints, 0);
    human_add_health(t, 5);
    EXPECT_EQ(human_add_health(t, 0), 0);
    EXPECT_EQ(human_add_health(t, -100), 1);
    EXPECT_EQ(human_health(t), -94);
    EXPECT_EQ(t->hitpoints, 0);
    human_hit_ex(t, INT32_MIN, 0);  // a script's extreme "damage" heals to the top, no overflow
    EXPECT_EQ(human_health(t), 6);
}

TEST_F(Humans, GrappleCriesOnceAndHolds) {
    THING *t = person();
    human_grapple(t);
    EXPECT_EQ(t->anim.extra, 2);
    EXPECT_EQ(sounds_of(sound_noise_fx), 1);
    t->anim.extra = 1;
    human_grapple(t);
    EXPECT_EQ(t->anim.extra, 2);
    EXPECT_EQ(sounds_of(sound_noise_fx), 1);
    EXPECT_TRUE(human_is_grappled(t));
    EXPECT_EQ(angst_texts(), 1);
    human_grapple(nullptr);
    // The cry's noise, heard alone from the dead (who make no angst).
    THING *dead = person(3, 4, 0);
    human_grapple(dead);
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    EXPECT_EQ(fx->i, 20);
    EXPECT_FLOAT_EQ(fx->d, 3.0f);
    EXPECT_FLOAT_EQ(fx->q, 0.5f);
    EXPECT_GE(fx->pitch, 0.5f);
    EXPECT_LE(fx->pitch, 1.0f);
    EXPECT_EQ(angst_texts(), 1);
}

// ---------------------------------------------------------------- hits

class HumanHits : public Humans {
protected:
    THING *attacker(float x, float y, float mass = 3.0f) {
        THING *a = person();
        a->pos = THING_XYZ{x, y, 0};
        a->mass = mass;
        return a;
    }
    THING *zombie_at(float x, float y, float mass = 3.0f) {
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = THING_XYZ{x, y, 0};
        z->mass = mass;
        return z;
    }
    // The seven particles of a hit spark in the colour: the first flash's scale
    // (1.5 at power 1), or 0 when there are not exactly seven.
    static float spark(float r, float g, float b) {
        int n = 0;
        float flash = 0.0f;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!particle_is_active(p) || p->spriteid != particles_base_id + FX_SPR_SPARK) continue;
            if (p->r != r || p->g != g || p->b != b) continue;
            ++n;
            flash = std::max(flash, p->scale);
        }
        return n == 7 ? flash : 0.0f;
    }
    // A bullet of the colour at (100, 100) hitting a fresh zombie 4 px to its right at power 1.
    THING *bullet_hit(THING_RGBA clr, THING **target = nullptr) {
        THING *b = thing_new(THING_PROJECTILE);
        b->pos = THING_XYZ{100, 100, 0};
        b->clr = clr;
        THING *z = zombie_at(104, 100);
        aim(b, z, 0, 1, 1);
        human_hit_check_apply(b);
        if (target) *target = z;
        return b;
    }
    static void aim(THING *a, THING *t, float knockback, float power, float power_max, int blast = 0, float rad = 0) {
        a->hitcheck.closest_id = t->id;
        a->hitcheck.knockback = knockback;
        a->hitcheck.power = power;
        a->hitcheck.power_max = power_max;
        a->hitcheck.blast = blast;
        a->hitcheck.rad = rad;
        a->hitcheck.dir = THING_XY{1, 0};
        a->hitcheck.pos = THING_XY{a->pos.x, a->pos.y};
    }
};

TEST_F(HumanHits, KnockbackByMass) {
    struct Row { float am, tm, push; } rows[] = {
        {3, 3, 2.0f}, {9, 3, 3.0f}, {1000, 1, 3.996f}, {1, 3, 1.0f}, {0, 0, 0.0f}, {3, -3, 0.0f},
        {FLT_MAX, 1, 0.0f},  // twice the mass overflows: no push rather than an endless one
    };
    for (const Row &r : rows) {
        THING *a = attacker(100, 100, r.am);
        THING *z = zombie_at(110, 100, r.tm);
        aim(a, z, 2.0f, 1.0f, 5.0f);
        EXPECT_EQ(human_hit_check_apply(a), z->id);
        EXPECT_NEAR(z->vel.x, r.push, 0.001f) << r.am << " " << r.tm;
        EXPECT_TRUE(std::isfinite(z->vel.x) && std::isfinite(z->vel.y));
        EXPECT_EQ(z->shudder, 10);  // the zombie's own hit follows the check's 20
        EXPECT_EQ(a->just_hit_id, z->id);
        thing_free(a);
        thing_free(z);
    }
}

TEST_F(HumanHits, BlastAtTheTargetsOwnPointHalvesPowerAndPush) {
    THING *a = attacker(50, 50);
    THING *z = zombie_at(100, 100);
    z->hitpoints = 100;  // an upright zombie loses the whole damage
    aim(a, z, 2.0f, 4.0f, 100.0f, 1, 0.0f);
    a->hitcheck.pos = THING_XY{100, 100};
    EXPECT_EQ(human_hit_check_apply(a), z->id);
    float push = std::sqrt(z->vel.x * z->vel.x + z->vel.y * z->vel.y);
    EXPECT_NEAR(push, 1.0f, 1e-3f);  // F = 1 / 2 of the knockback 2
    // Damage rnd(1, 5) * 4 * F lies in 2..10; no thump for a blast.
    int d = 100 - z->hitpoints;
    EXPECT_GE(d, 2);
    EXPECT_LE(d, 10);
    EXPECT_EQ(sounds_of(sound_thump_fx), 0);
    // The least knockback that pushes at all, 0.1 between equal masses, halved at the point.
    THING *z2 = zombie_at(200, 200);
    z2->hitpoints = 100;
    aim(a, z2, 0.1f, 4.0f, 100.0f, 1, 0.0f);
    a->hitcheck.pos = THING_XY{200, 200};
    EXPECT_EQ(human_hit_check_apply(a), z2->id);
    EXPECT_NEAR(std::sqrt(z2->vel.x * z2->vel.x + z2->vel.y * z2->vel.y), 0.05f, 1e-4f);
}

TEST_F(HumanHits, HumansTakeHalfOnlyWhenAllowed) {
    for (int power : {1, 2, 10}) {
        THING *a = attacker(100, 100);
        THING *h = person(3, 4, 6);
        h->pos = THING_XYZ{105, 100, 0};
        aim(a, h, 0, static_cast<float>(power), 100.0f, 1, 0);
        EXPECT_EQ(human_hit_check_apply(a), 0);  // humans are not hit by default
        EXPECT_EQ(human_health(h), 6);
        EXPECT_EQ(human_hit_check_apply_ex(a, 1), h->id);
        int lost = 6 - human_health(h);
        // Power P: rolled damage within P..5P scaled by the blast falloff, then halved, at least 1.
        EXPECT_GE(lost, 1);
        EXPECT_LE(lost, std::max(1, 5 * power / 2));
        thing_free(a);
        thing_free(h);
    }
    // A swing's damage capped at 4 reaches a human halved.
    THING *a = attacker(100, 100);
    THING *h = person(3, 4, 6);
    h->pos = THING_XYZ{105, 100, 0};
    aim(a, h, 0, 4.0f, 4.0f);
    EXPECT_EQ(human_hit_check_apply_ex(a, 1), h->id);
    EXPECT_EQ(human_health(h), 4);
}

TEST_F(HumanHits, DamageBounds) {
    struct Row { float power, max; int lo, hi; } rows[] = {
        {0.5f, 2.0f, 0, 2}, {1.0f, 0.0f, 1, 1}, {3.0f, 0.0f, 0, 1}, {-4.0f, 10.0f, 1, 5}, {0.0f, 10.0f, 0, 0},
        {2.0f, 3.0f, 2, 3},
    };
    for (const Row &r : rows)
        for (int i = 0; i < 40; ++i) {
            THING *a = attacker(100, 100);
            THING *item = thing_new(THING_ITEM);
            item->pos = THING_XYZ{104, 100, 0};
            item->hitpoints = 100;
            aim(a, item, 0, r.power, r.max);
            report_kit_reset();
            EXPECT_EQ(human_hit_check_apply(a), item->id);
            // What the item lost; a roll of 0 still costs an unforced hit 1.
            int d = 100 - item->hitpoints;
            EXPECT_GE(d, std::max(r.lo, 1)) << r.power << " " << r.max;
            EXPECT_LE(d, std::max(r.hi, 1)) << r.power << " " << r.max;
            thing_free(a);
            thing_free(item);
        }
}

TEST_F(HumanHits, SparksAndThumps) {
    THING *z = nullptr;
    THING *bullet = bullet_hit(THING_RGBA{0, 0, 0, 1}, &z);
    const VEC3 c = weapon_bullet_colour(bullet->anim.substate, bullet->thingseed);
    EXPECT_EQ(spark(c.x, c.y, c.z), 1.5f);  // the bullet colour of its kind
    EXPECT_EQ(sounds_of(sound_thump_fx), 1);
    SoundFields thud{};  // a soft thud with a ringing tail
    ASSERT_TRUE(sound_last_of(sound_thump_fx, &thud));
    EXPECT_EQ(thud.max, 6);
    EXPECT_EQ(thud.j, 2);
    EXPECT_FLOAT_EQ(thud.d, 125.0f);
    EXPECT_FLOAT_EQ(thud.s, 0.125f);
    EXPECT_FLOAT_EQ(thud.r, 150.0f);
    THING *a = attacker(100, 100);
    aim(a, z, 0, 1, 1);
    z->no_hit = 1;
    EXPECT_EQ(human_hit_check_apply(a), 0);
    z->no_hit = 0;
    EXPECT_EQ(spark(0, 0.25f, 1), 0.0f);  // none for a thing that takes no hits
    human_hit_check_apply(a);
    EXPECT_EQ(spark(0, 0.25f, 1), 1.5f);
    // The flash grows with the damage: a power of 1 does 1 even where the cap says 0, less does nothing.
    struct Flash { float power; float scale; } flashes[] = {{1.0f, 1.5f}, {0.5f, 0.75f}};
    for (const Flash &f : flashes) {
        particles_init();
        THING *zf = zombie_at(150, 150);
        THING *af = attacker(146, 150);
        aim(af, zf, 0, f.power, 0);
        EXPECT_EQ(human_hit_check_apply(af), zf->id);
        EXPECT_FLOAT_EQ(spark(0, 0.25f, 1), f.scale) << f.power;
    }
    // A swing's spark is halfway from the hit point to the target; a blast's is on the target.
    struct Where { int blast; float x, y; } wheres[] = {{0, 102, 104}, {1, 104, 108}};
    for (const Where &r : wheres) {
        particles_init();
        THING *zw = zombie_at(104, 108);
        THING *aw = attacker(100, 100);
        aim(aw, zw, 0, 1, 1, r.blast, 8);
        EXPECT_EQ(human_hit_check_apply(aw), zw->id);
        int at = 0, sparks = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!particle_is_active(p) || p->spriteid != particles_base_id + FX_SPR_SPARK) continue;
            ++sparks;
            at += p->pos_x == r.x && p->pos_y == r.y;
        }
        EXPECT_EQ(sparks, 7) << r.blast;
        EXPECT_EQ(at, 7) << r.blast;
    }
    // A bullet's own colour is kept when any part of it is set, even pure red.
    particles_init();
    bullet_hit(THING_RGBA{1, 0, 0, 1});
    EXPECT_EQ(spark(1, 0, 0), 1.5f);
}

TEST_F(HumanHits, TheScanSkipsWhatItShould) {
    THING *a = attacker(100, 100);
    a->hitcheck.pos = THING_XY{100, 100};
    a->hitcheck.rad = 10;
    struct Row {
        const char *what; int type, sub; float dx; int layer, inv, low, blast, carried; bool taken; int no_hit = 0;
    } rows[] = {
        {"zombie", THING_ZOMBIE, 0, 4, 0, 0, 0, 0, 0, true},
        {"human", THING_HUMAN, 0, 4, 0, 0, 0, 0, 0, false},
        {"layer", THING_ZOMBIE, 0, 4, 1, 0, 0, 0, 0, false},
        {"far", THING_ZOMBIE, 0, 40, 0, 0, 0, 0, 0, false},
        {"invincible", THING_ZOMBIE, 0, 4, 0, 5, 0, 0, 0, false},
        {"low, swing", THING_ZOMBIE, 0, 4, 0, 0, 1, 0, 0, false},
        {"low, blast", THING_ZOMBIE, 0, 4, 0, 0, 1, 1, 0, true},
        {"weapon item", THING_ITEM, ITEM_WEAPON, 4, 0, 0, 0, 0, 0, false},
        {"carried", THING_ZOMBIE, 0, 4, 0, 0, 0, 0, 1, false},
        {"no hits", THING_ZOMBIE, 0, 4, 0, 0, 0, 1, 0, false, 1},
    };
    for (const Row &r : rows) {
        THING *c = thing_new(r.type);
        c->subtypeid = static_cast<uint8_t>(r.sub);
        c->pos = THING_XYZ{100 + r.dx, 100, 0};
        c->layer = static_cast<uint8_t>(r.layer);
        c->invincible_counter = static_cast<uint8_t>(r.inv);
        c->low_profile = static_cast<uint8_t>(r.low);
        c->carrierid = static_cast<uint16_t>(r.carried);
        c->no_hit = static_cast<uint8_t>(r.no_hit);
        a->hitcheck.blast = r.blast;
        a->hitcheck.closest_id = 0;
        a->hitcheck.closest_dist = 0;
        a->hitcheck.lasthit_id = 0;
        EXPECT_EQ(human_hit_check(c, a), 0);
        EXPECT_EQ(a->hitcheck.closest_id == c->id, r.taken) << r.what;
        thing_free(c);
    }
    EXPECT_EQ(human_hit_check(a, a), 0);
    // An item counts four times its distance, so a zombie further off wins.
    THING *item = thing_new(THING_ITEM);
    item->pos = THING_XYZ{103, 100, 0};
    THING *z = zombie_at(105, 100);
    a->hitcheck.closest_id = 0, a->hitcheck.closest_dist = 0, a->hitcheck.lasthit_id = 0, a->hitcheck.blast = 0;
    human_hit_check(item, a);
    human_hit_check(z, a);
    EXPECT_EQ(a->hitcheck.closest_id, z->id);
    EXPECT_EQ(a->hitcheck.closest_dist, 25);
    // One as near checked after it does not take its place.
    THING *twin = zombie_at(95, 100);
    human_hit_check(twin, a);
    EXPECT_EQ(a->hitcheck.closest_id, z->id);
    EXPECT_EQ(human_hit_check(twin, a), 0);  // met again straight after: passed over, the walk goes on
    // The extra check passes over the thing just hit and shields it.
    a->just_hit_id = z->id;
    a->hitcheck.closest_id = 0, a->hitcheck.closest_dist = 0, a->hitcheck.lasthit_id = 0;
    EXPECT_EQ(human_hit_check_extra(z, a), 0);
    EXPECT_EQ(a->hitcheck.closest_id, 0);
    EXPECT_EQ(z->invincible_counter, 15);
    // Anything else it checks as the plain scan does.
    EXPECT_EQ(human_hit_check_extra(twin, a), 0);
    EXPECT_EQ(a->hitcheck.closest_id, twin->id);
    EXPECT_EQ(twin->invincible_counter, 0);
    EXPECT_EQ(human_hit_check(z, nullptr), 0);
    EXPECT_EQ(human_hit_check_apply_ex(nullptr, 1), 0);
}

// ---------------------------------------------------------------- loot

class HumanLoot : public Humans {
protected:
    THING *recruit() {
        THING *t = person();
        human_char(t)->team_status = TEAM_STATUS_RECRUITED;
        return t;
    }
    void tick_to(int32_t n) { zov_ticks.store(n); }
    const char *report(THING *t) {
        PARTICLE *p = thing_report_particle(t);
        return p ? game_textpad_at(p->hook_ref) : nullptr;
    }
};

TEST_F(HumanLoot, KindsAndAmounts) {
    tick_to(1000);
    struct Row { int kind, amount; int answer; const char *text; int counted; } rows[] = {
        {2, 3, 1, "\271 +3", 3},  // the kind's loot icon
        {7, 4, 1, "junk.", 0},
        {0, 5, 0, nullptr, 0},
        {3, 0, 0, nullptr, 0},
        {9, 1, 0, nullptr, 0},
        {-3, 1, 0, nullptr, 0},
    };
    for (const Row &r : rows) {
        THING *t = recruit();
        report_kit_reset();
        particles_init();
        sound_log_start();
        EXPECT_EQ(human_add_loot(t, r.kind, r.amount), r.answer) << r.kind;
        if (r.text) {
            ASSERT_NE(report(t), nullptr) << r.kind;
            EXPECT_STREQ(report(t), r.text);
        } else {
            EXPECT_EQ(report(t), nullptr) << r.kind;
        }
        if (r.kind >= 1 && r.kind <= 7) {
            EXPECT_EQ(human_char(t)->loot[r.kind], r.counted);
            EXPECT_EQ(game.mission_loot[r.kind], r.counted);
        }
        EXPECT_EQ(sounds_of(ruffle_effect), 1) << r.kind;  // every gain ruffles
        tick_to(zov_ticks.load() + 15);
        game.mission_loot[r.kind >= 0 && r.kind < 8 ? r.kind : 0] = 0;
    }
    // Junk scatters its bits even for a stranger, who gains nothing.
    THING *stranger = person();
    report_kit_reset();
    EXPECT_EQ(human_add_loot(stranger, 7, 1), 1);
    EXPECT_EQ(human_add_loot(stranger, 2, 1), 1);
    EXPECT_EQ(human_char(stranger)->loot[2], 0);
    EXPECT_EQ(report(stranger), nullptr);
}

TEST_F(HumanLoot, OneRuffleAndOneChimePerFifteenTicks) {
    THING *t = recruit();
    tick_to(100);
    human_add_loot(t, 1, 1);
    tick_to(114);
    human_add_loot(t, 1, 1);
    EXPECT_EQ(sounds_of(ruffle_effect), 1);
    EXPECT_EQ(sounds_of(ringmod_effect), 1);
    tick_to(115);
    human_add_loot(t, 1, 1);
    EXPECT_EQ(sounds_of(ruffle_effect), 2);
    EXPECT_EQ(sounds_of(ringmod_effect), 2);
    human_add_loot_ex(t, 1, 1, 1);  // quiet
    EXPECT_EQ(sounds_of(ruffle_effect), 2);
    EXPECT_EQ(human_char(t)->loot[1], 4);
}

TEST_F(HumanLoot, ThePlayersLootLine) {
    THING *t = recruit();
    human_buddy_set(0, t);
    tick_to(200);
    EXPECT_EQ(human_add_loot(t, 1, 2), 1);
    PARTICLE *line = human_loot_report();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->ticks, 120);
    EXPECT_EQ(line->layer, 254);
    EXPECT_EQ(line->update, particle_fn_register(loot_report_update));
    // White, still, at the foot of the screen's middle.
    EXPECT_EQ(line->r + line->g + line->b, 3.0f);
    EXPECT_EQ(line->vel_y, 0.0f);
    EXPECT_EQ(line->pos_x, static_cast<float>(scaled_w) / 2.0f);
    EXPECT_EQ(line->pos_y, static_cast<float>(scaled_h) - 8.0f);
    line->ticks = 5;
    human_add_loot(t, 2, 1);
    EXPECT_EQ(human_loot_report(), line);  // the same line lives on
    EXPECT_EQ(line->ticks, 120);
    loot_report_update(line);
    EXPECT_STREQ(game_textpad_at(line->hook_ref), team_chara_weapon_info_text);
    line->ticks = 0;
    loot_report_update(line);
    EXPECT_EQ(human_loot_report(), nullptr);
    // A line freed by anything else is no longer the report.
    human_add_loot(t, 1, 1);
    ASSERT_NE(human_loot_report(), nullptr);
    particle_free(human_loot_report());
    EXPECT_EQ(human_loot_report(), nullptr);
    // Without a line the report is simply none, not a bad slot asked of the ring.
    human_forget_loot_report();
    const uint32_t logged = error_log_count();
    EXPECT_EQ(human_loot_report(), nullptr);
    EXPECT_EQ(error_log_count(), logged);
    EXPECT_EQ(human_add_loot_ex(nullptr, 1, 1, 0), 0);
}

// The line is found again in either end slot of the particle ring.
TEST_F(HumanLoot, TheLootLineAtEitherEndOfTheRing) {
    struct Row { int taken, freed, slot; } rows[] = {
        {PARTICLE_MAX - 2, -1, PARTICLE_MAX - 1},  // the thing's report first, then the last slot
        {PARTICLE_MAX - 1, 0, 0},                  // the report takes the last slot, the line wraps round
    };
    THING *t = recruit();
    tick_to(400);
    for (const Row &r : rows) {
        particles_init();
        report_kit_reset();
        human_buddy_set(0, t);
        human_forget_loot_report();
        for (int i = 0; i < r.taken; ++i) particle_new();
        if (r.freed >= 0) particle_free(particle_get(r.freed));
        human_add_loot(t, 1, 1);
        PARTICLE *line = human_loot_report();
        ASSERT_NE(line, nullptr) << r.slot;
        EXPECT_EQ(particle_id(line), r.slot);
        line->ticks = 5;
        human_add_loot(t, 1, 1);
        EXPECT_EQ(line->ticks, 120) << r.slot;  // extended, not made again
    }
}

TEST_F(HumanLoot, ScriptSetLootBytesOutsideTheTableAddNothing) {
    THING *t = recruit();
    tick_to(300);
    for (int kind : {9, 200, 255}) {  // 255 reads as -1
        THING *box = thing_new(THING_ITEM);
        box->loot = static_cast<uint8_t>(kind);
        box->amount = 3;
        EXPECT_EQ(try_get_loot(t, box), 0) << kind;
        EXPECT_EQ(box->loot, 0);
        EXPECT_EQ(box->amount, 0);
        EXPECT_EQ(box->item.opened, 1);
    }
    THING *box = thing_new(THING_ITEM);
    box->loot = 4;
    box->amount = 2;
    EXPECT_EQ(try_get_loot(nullptr, box), 0);
    EXPECT_EQ(try_get_loot(t, nullptr), 0);
    EXPECT_EQ(box->amount, 2);
    EXPECT_EQ(try_get_loot(t, box), 1);
    EXPECT_EQ(human_char(t)->loot[4], 2);
}

TEST_F(HumanLoot, GrabbingStunsAndPuffs) {
    THING *t = recruit();
    human_grab_loot(t, 5, 2);
    EXPECT_EQ(t->stun, 30);
    EXPECT_EQ(t->shudder, -8);
    EXPECT_EQ(human_char(t)->loot[5], 2);
}

// ---------------------------------------------------------------- uses, carrying, reach

TEST_F(Humans, UseOffersPassTheFilter) {
    THING *t = person();
    human_char(t)->use_filter = USE_FLAG_CARRY;
    EXPECT_EQ(human_add_use_flag(t, USE_FLAG_TAKE | USE_FLAG_CARRY), 1);
    EXPECT_EQ(t->use_offered, static_cast<uint32_t>(USE_FLAG_TAKE));
    EXPECT_EQ(human_add_use_flag(t, USE_FLAG_CARRY), 0);
    t->stun = 2;  // a stunned human is offered nothing
    EXPECT_EQ(human_add_use_flag(t, USE_FLAG_CYOA), 0);
    t->stun = 0;
    t->cooldown = 3;
    EXPECT_EQ(human_add_use_flag(t, USE_FLAG_CYOA), 0);
    EXPECT_EQ(human_add_use_flag_ex(t, USE_FLAG_CYOA, 1), 1);
    EXPECT_EQ(t->use_offered, 0x80000000u | USE_FLAG_TAKE | USE_FLAG_CYOA);
    t->stun = 1;
    EXPECT_EQ(human_add_use_flag_ex(t, USE_FLAG_SWAP, 1), 0);
    EXPECT_EQ(human_add_use_flag_ex(nullptr, USE_FLAG_SWAP, 1), 0);
}

TEST_F(Humans, CarryAndDrop) {
    boot();
    THING *first = thing_new(THING_ITEM);
    ASSERT_EQ(first->id, 1);
    THING *h = person();
    human_carry_thing(h, first);
    EXPECT_EQ(drop_carried(h), first);  // id 1 is a thing like any other
    EXPECT_EQ(first->carrierid, 0);
    h->data.weapon_state.hint = 4;
    EXPECT_EQ(drop_carried(h), nullptr);
    EXPECT_EQ(h->data.weapon_state.hint, 4);  // nothing carried: nothing changes
    human_carry_thing(h, nullptr);  // carrying nothing, or nobody carrying, does nothing
    human_carry_thing(nullptr, first);
    EXPECT_EQ(h->carryid, 0);
    EXPECT_EQ(first->carrierid, 0);
    EXPECT_EQ(drop_carried(nullptr), nullptr);
    h->carryid = THING_ID_MAX + 1;  // an id off the table: let go of, nothing dropped
    EXPECT_EQ(drop_carried(h), nullptr);
    EXPECT_EQ(h->carryid, 0);
    THING *a = thing_new(THING_ITEM), *b = thing_new(THING_ITEM);
    a->events = static_cast<uint32_t>(script_find_word_handle("hev"));
    a->pos = THING_XYZ{50, 50, 0};
    h->aim_angle = 90;
    events_.clear();
    human_carry_thing(h, a);
    EXPECT_EQ(events_, std::vector<std::string>{"2@" + std::to_string(a->id)});
    EXPECT_EQ(h->carryid, a->id);
    EXPECT_EQ(a->carrierid, h->id);
    h->thrown_carry_id = 9;
    human_carry_thing(h, b);  // drops the first
    EXPECT_EQ(h->thrown_carry_id, 0);
    EXPECT_EQ(a->carrierid, 0);
    EXPECT_EQ(a->throwerid, h->id);
    EXPECT_NEAR(a->pos.x, 52.0f, 1e-4f);
    EXPECT_EQ(a->vel.z, -1.0f);
    EXPECT_EQ(a->invincible_counter, 30);
    EXPECT_EQ(drop_carried(h), b);
    EXPECT_EQ(drop_carried(h), nullptr);
}

TEST_F(Humans, AWeaponOnTheFloorIsOfferedInItsWindow) {
    game.curmapview = 0;
    struct Row { float dx, dy, z; int locked; bool offered; int16_t cooldown = 0; } rows[] = {
        {10, 0, 0, 0, true}, {-10, 0, 0, 0, true}, {0, -10, 0, 0, true}, {0, 15, 0, 0, true},
        {11, 0, 0, 0, false}, {0, -11, 0, 0, false}, {0, 16, 0, 0, false}, {0, 0, -2, 0, false},
        {0, 0, -1, 0, true}, {0, 0, 0, 1, false}, {0, 0, 0, 0, false, 5},  // not while cooling down
    };
    for (const Row &r : rows) {
        THING *h = person();
        h->pos = THING_XYZ{200, 200, 0};
        THING *w = thing_new(THING_ITEM);
        w->subtypeid = ITEM_WEAPON;
        w->pos = THING_XYZ{200 + r.dx, 200 + r.dy, r.z};
        w->item.locked = static_cast<uint8_t>(r.locked);
        h->cooldown = r.cooldown;
        h->nearest_interact_id = w->id;
        EXPECT_EQ(check_for_weapon(h), r.offered ? 1 : 0) << r.dx << " " << r.dy << " " << r.z;
        EXPECT_EQ((h->use_offered & USE_FLAG_TAKE) != 0, r.offered);
        thing_free(h);
        thing_free(w);
    }
    // A player sees the name over the weapon and the icon.
    THING *h = person();
    human_buddy_set(0, h);
    THING *w = thing_new(THING_ITEM);
    w->subtypeid = ITEM_WEAPON;
    w->itemtype = 12;
    std::strcpy(weapon_info(12)->name, "PIPE");
    h->nearest_interact_id = w->id;
    EXPECT_EQ(check_for_weapon(h), 1);
    ASSERT_NE(thing_report_particle(w), nullptr);
    EXPECT_STREQ(game_textpad_at(thing_report_particle(w)->hook_ref), "PIPE");
    // The name waits while the weapon is stunned, the player moves or has a line of its own up.
    struct Name { int16_t stun; float mx, my; bool own_line, named; } names[] = {
        {0, 0, 0, false, true}, {3, 0, 0, false, false}, {0, 1, 0, false, false},
        {0, 0, -1, false, false}, {0, 0, 0, true, false},
    };
    for (const Name &r : names) {
        THING *w2 = thing_new(THING_ITEM);
        w2->subtypeid = ITEM_WEAPON;
        w2->itemtype = 12;
        w2->stun = r.stun;
        thing_cancel_report(h);
        if (r.own_line) thing_report(h, "HM", 15);
        h->move_dir = THING_XY{r.mx, r.my};
        h->nearest_interact_id = w2->id;
        EXPECT_EQ(check_for_weapon(h), 1);
        EXPECT_EQ(thing_report_particle(w2) != nullptr, r.named) << r.stun << " " << r.mx << " " << r.my << " " << r.own_line;
        thing_free(w2);
    }
    h->move_dir = THING_XY{0, 0};
    // An id past the table names weapon 0.
    std::strcpy(weapon_info(0)->name, "FISTS");
    THING *odd = thing_new(THING_ITEM);
    odd->subtypeid = ITEM_WEAPON;
    odd->itemtype = WEAPON_COUNT + 3;
    thing_cancel_report(h);
    h->nearest_interact_id = odd->id;
    EXPECT_EQ(check_for_weapon(h), 1);
    ASSERT_NE(thing_report_particle(odd), nullptr);
    EXPECT_STREQ(game_textpad_at(thing_report_particle(odd)->hook_ref), "FISTS");
    // Only a weapon item is offered; nothing near offers nothing.
    THING *box = thing_new(THING_ITEM);
    box->subtypeid = ITEM_WEAPON + 1;
    h->nearest_interact_id = box->id;
    h->use_offered = 0;
    EXPECT_EQ(check_for_weapon(h), 0);
    EXPECT_EQ(h->use_offered, 0u);
    h->nearest_interact_id = 0;
    EXPECT_EQ(check_for_weapon(h), 0);
    EXPECT_EQ(check_for_weapon(nullptr), 0);
    // A dangling id is an error entry.
    h->nearest_interact_id = 700;
    uint32_t before = errors();
    EXPECT_EQ(check_for_weapon(h), 0);
    EXPECT_EQ(errors(), before + 1);
    EXPECT_STREQ(error_context_at(0)->text, "other");
}

TEST_F(Humans, InteractionReach) {
    THING *h = person();
    h->pos = THING_XYZ{100, 100, 0};
    h->aim_angle = 90;  // ahead point (108, 100)
    struct Row { float x, vx, vz, z, floatheight; int answer; float y = 100; } rows[] = {
        {120, 0, 0, 0, 0, 1}, {100, 0, 0, 0, 0, -1}, {140, 0, 0, 0, 0, 0}, {120, 1.1f, 0, 0, 0, 0},
        {120, 1.0f, 0, 0, 0, 1}, {120, 0, 0.5f, 0, 0, 0}, {120, 0, 0, -2, 0, 0}, {120, 0, 0, -2, 1, 1},
        {108, 0, 0, 0, 0, 1},  // at the point ahead: no side, so the right
        {108, 0, 0, 0, 0, 1, 114}, {108, 0, 0, 0, 0, 0, 114.5f},  // straight below, the same reach
        {118, 0, 0, 0, 0, 0, 110},  // 10 across and 10 down: the edge 8.1 away
    };
    for (const Row &r : rows) {
        THING *o = thing_new(THING_ITEM);
        o->pos = THING_XYZ{r.x, r.y, r.z};
        o->vel = THING_XYZ{r.vx, 0, r.vz};
        o->anim.floatheight = r.floatheight;
        EXPECT_EQ(human_is_interaction_dist(h, o, 8), r.answer) << r.x << " " << r.vx << " " << r.vz << " " << r.z;
        thing_free(o);
    }
    THING *o = thing_new(THING_ITEM);
    o->pos = THING_XYZ{110, 100, 0};
    o->mapid = 1;
    EXPECT_EQ(human_is_interaction_dist(h, o, 8), 0);
    // A vehicle's box counts at half its width unless asked as a vehicle: its near
    // side is 12 px from the point ahead, a plain item's of the same size 2 px.
    struct Box { int sub, vehicle, answer; } boxes[] = {
        {ITEM_VEHICLE, 0, 0}, {ITEM_VEHICLE, 1, 1}, {ITEM_WEAPON, 0, 1},
    };
    for (const Box &r : boxes) {
        THING *b = thing_new(THING_ITEM);
        b->subtypeid = static_cast<uint8_t>(r.sub);
        b->pos = THING_XYZ{130, 100, 0};
        b->rad = THING_XYZ{20, 12, 16};
        EXPECT_EQ(human_is_interaction_dist_ex(h, b, 8, r.vehicle), r.answer) << r.sub << " " << r.vehicle;
        thing_free(b);
    }
    THING *zb = thing_new(THING_ZOMBIE);  // not an item: never the vehicle's half box
    zb->subtypeid = ITEM_VEHICLE;
    zb->pos = THING_XYZ{130, 100, 0};
    zb->rad = THING_XYZ{20, 12, 16};
    EXPECT_EQ(human_is_interaction_dist(h, zb, 8), 1);
}

// The dialog thing is the seat the human sits in, else the nearest to interact
// with; only in reach, and a vehicle measured by its half box.
TEST_F(Humans, TheDialogThingInReach) {
    THING *h = person();
    h->pos = THING_XYZ{100, 100, 0};
    h->aim_angle = 90;  // ahead point (108, 100)
    auto item = [](int sub, float x) {
        THING *o = thing_new(THING_ITEM);
        o->subtypeid = static_cast<uint8_t>(sub);
        o->pos = THING_XYZ{x, 100, 0};
        o->rad = THING_XYZ{20, 12, 16};
        o->cyoa = 5;
        return o;
    };
    THING *near = item(ITEM_WEAPON, 130), *seat = item(ITEM_WEAPON, 128), *car = item(ITEM_VEHICLE, 130);
    struct Row { uint16_t inside, interact; THING *want; } rows[] = {
        {0, static_cast<uint16_t>(near->id), near},
        {static_cast<uint16_t>(seat->id), static_cast<uint16_t>(near->id), seat},
        {static_cast<uint16_t>(seat->id), 0, nullptr},  // nothing near: not even the seat
        {THING_SEARCH, static_cast<uint16_t>(near->id), near},  // 600 is no seat
        {0, static_cast<uint16_t>(car->id), nullptr},
    };
    for (const Row &r : rows) {
        h->inside_id = r.inside;
        h->nearest_interact_id = r.interact;
        EXPECT_EQ(human_get_cyoa_item(h, 8), r.want) << r.inside << " " << r.interact;
    }
    h->inside_id = 0;
    h->nearest_interact_id = static_cast<uint16_t>(near->id);
    near->cyoa = 0;
    EXPECT_EQ(human_get_cyoa_item(h, 8), nullptr);
    EXPECT_EQ(human_get_cyoa_item(nullptr, 8), nullptr);
}

TEST_F(Humans, PathModeFromTheMapSize) {
    struct Row { int w, h, quads; } rows[] = {{24, 26, 1}, {25, 25, 0}, {1, 1, 1}};
    for (const Row &r : rows) {
        map_select(1);
        ASSERT_EQ(map_init(r.w, r.h), 1);
        EXPECT_EQ(human_pathing_mode_here(), r.quads) << r.w << "x" << r.h;
    }
}

TEST_F(Humans, PathChecksAndOccupants) {
    map_select(0);
    THING *crate = thing_new(THING_ITEM);
    crate->pos = THING_XYZ{40, 40, 0};
    crate->mass = 50;
    map_tile(2, 2)->occupant = crate->id;
    EXPECT_EQ(pos_occupant(40, 40), crate->id);
    EXPECT_EQ(pos_occupant(-5, 40), 0);
    EXPECT_EQ(pos_occupant(40, 9999), 0);
    THING *o = nullptr;
    EXPECT_EQ(human_solid_pos_check_clear(nullptr, 40, 40, 4, 10, &o), 0.0f);
    EXPECT_EQ(o, crate);
    EXPECT_EQ(human_solid_pos_check_clear(nullptr, 40, 40, 4, 60, &o), 1.0f);  // strong enough
    EXPECT_EQ(human_solid_pos_check_clear(nullptr, 40, 40, 4, 50, &o), 1.0f);  // just strong enough
    EXPECT_EQ(human_solid_pos_check_clear_func(40, 40), 0.0f);
    THING *h0 = person();
    h0->pos = THING_XYZ{100, 100, 0};
    EXPECT_EQ(human_solid_pos_check_clear(h0, 120, 120, 4, 10, &o), 1.0f);  // bare floor
    EXPECT_EQ(o, nullptr);
    // A linked door is open to a human even where a crate stands on it.
    TILE *door = map_set_tile(5, 2, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    door->destx = 3;
    THING *jam = thing_new(THING_ITEM);
    jam->pos = THING_XYZ{88, 40, 0};
    jam->mass = 50;
    door->occupant = jam->id;
    EXPECT_EQ(human_solid_pos_check_clear(nullptr, 88, 40, 4, 10, &o), 0.0f);
    EXPECT_EQ(human_solid_pos_check_clear(h0, 88, 40, 4, 10, &o), 1.0f);
    // Beside the tile's occupant, the human's nearest thing to interact with is the one tested.
    THING *big = thing_new(THING_ITEM);
    big->mass = 50;
    h0->nearest_interact_id = static_cast<uint16_t>(big->id);
    struct Near { float x; float clear; THING *found; } nears[] = {{46, 0.0f, big}, {60, 1.0f, nullptr}};
    for (const Near &r : nears) {
        big->pos = THING_XYZ{r.x, 46, 0};
        o = nullptr;
        EXPECT_EQ(human_solid_pos_check_clear(h0, 46, 46, 1, 10, &o), r.clear) << r.x;
        EXPECT_EQ(o, r.found) << r.x;
        EXPECT_EQ(human_solid_pos_check_clear(nullptr, 46, 46, 1, 10, &o), 1.0f) << r.x;
    }
    // With no occupant at all the tile is clear, whatever the human is near.
    big->pos = THING_XYZ{120, 120, 0};
    EXPECT_EQ(human_solid_pos_check_clear(h0, 120, 120, 1, 10, &o), 1.0f);
    EXPECT_EQ(o, nullptr);
    h0->nearest_interact_id = 0;
    // More than three standing zombies block a tile.
    map_tile(5, 5)->zombie_count = 3;
    EXPECT_EQ(human_solid_pos_check_clear_func(88, 88), 1.0f);
    map_tile(5, 5)->zombie_count = 4;
    EXPECT_EQ(human_solid_pos_check_clear_func(88, 88), 0.0f);
    EXPECT_EQ(quad_check_func(88, 88), 0.0f);
    // A planned path reaches the goal tile.
    THING *h = person();
    h->pos = THING_XYZ{200, 200, 0};
    human_calc_path_map_for(h, 200, 200);
    EXPECT_EQ(map_tile(12, 12)->goal.dist, 0);
    EXPECT_EQ(map_tile(13, 12)->goal.dist, 1);
}

// ---------------------------------------------------------------- the lead

TEST_F(Humans, TheLeadPassesOn) {
    int ids[3];
    THING *h[3];
    for (int i = 0; i < 3; ++i) {
        h[i] = person();
        ids[i] = h[i]->charid;
        game.team_charid[i] = ids[i];
        human_char(h[i])->location = LOCATION_MISSION;
    }
    game.leader_playerid = 0;
    leader_set_thing(h[0]);
    EXPECT_EQ(human_buddy_join_logic(), 0);
    EXPECT_EQ(leader_get(), h[0]);
    EXPECT_EQ(thing_report_particle(h[0]), nullptr);  // a living leader is not announced again
    // One player, dead: the first living member takes over.
    human_char(h[0])->health = 0;
    human_buddy_join_logic();
    EXPECT_EQ(leader_get(), h[1]);
    EXPECT_EQ(game.leader_charid, ids[1]);
    EXPECT_STREQ(game_textpad_at(thing_report_particle(h[1])->hook_ref), "\224");
    // Several players: round the slots from the leader's.
    game_things_init();
    for (THING *&p : game.players) p = nullptr;
    for (int i = 0; i < 3; ++i) {
        h[i] = human_new();
        human_set_characterid(h[i], ids[i]);
        human_char(h[i])->health = 5;
    }
    game.leader_playerid = 2;
    human_buddy_set(2, h[0]);
    human_buddy_set(3, h[1]);
    human_buddy_set(1, h[2]);
    human_char(h[0])->health = -1;
    human_buddy_join_logic();
    EXPECT_EQ(game.leader_playerid, 3);
    EXPECT_EQ(leader_get(), h[1]);
    // Two players, the leader dead: the other player leads, not the first member alive.
    human_buddy_set(0, h[1]);
    human_buddy_set(2, h[2]);
    human_char(h[0])->health = 5;
    human_char(h[1])->health = 0;
    game.leader_playerid = 0;
    leader_set_thing(h[1]);
    human_buddy_join_logic();
    EXPECT_EQ(game.leader_playerid, 2);
    EXPECT_EQ(leader_get(), h[2]);
    // A lead slot outside 0..3 counts as slot 0: the round starts after it.
    for (int bad : {7, 4, -1}) {
        for (THING *&p : game.players) p = nullptr;
        human_buddy_set(0, h[0]);
        human_buddy_set(1, h[1]);
        human_buddy_set(3, h[2]);
        human_char(h[0])->health = 0;
        human_char(h[1])->health = human_char(h[2])->health = 5;
        game.leader_playerid = bad;
        human_buddy_join_logic();
        EXPECT_EQ(game.leader_playerid, 1) << bad;
        EXPECT_EQ(leader_get(), h[1]) << bad;
    }
    // The round goes all the way to the slot before the leader's.
    for (THING *&p : game.players) p = nullptr;
    human_buddy_set(1, h[1]);
    human_buddy_set(2, h[0]);
    human_char(h[0])->health = 0;
    game.leader_playerid = 2;
    human_buddy_join_logic();
    EXPECT_EQ(game.leader_playerid, 1);
    human_char(h[0])->health = 5;
    human_char(h[1])->health = 5;
    human_buddy_set(3, h[1]);
    game.leader_playerid = 3;
    leader_set_thing(h[1]);
    // Nobody on the mission: nothing.
    for (int i = 0; i < 3; ++i) human_char(h[i])->location = LOCATION_ROAD;
    human_char(h[1])->health = 0;
    human_buddy_join_logic();
    EXPECT_EQ(game.leader_playerid, 3);
}

// The leader's marker shows over a living leader only.
TEST_F(Humans, TheLeaderReportNeedsALivingLeader) {
    for (THING *&p : game.players) p = nullptr;
    human_leader_report();
    EXPECT_EQ(sounds_of(fm_effect), 0);
    THING *h = person(3, 4, 0);
    human_buddy_set(0, h);
    leader_set_thing(h);
    human_leader_report();
    EXPECT_EQ(thing_report_particle(h), nullptr);
    EXPECT_EQ(sounds_of(fm_effect), 0);
    human_char(h)->health = 3;
    human_leader_report();
    ASSERT_NE(thing_report_particle(h), nullptr);
    EXPECT_STREQ(game_textpad_at(thing_report_particle(h)->hook_ref), "\224");
    EXPECT_EQ(sounds_of(fm_effect), 1);
}

// A follower away from the leader's map is reported on its first tick away and every 30th after.
TEST_F(Humans, AFollowerAwayIsReportedEvery30Ticks) {
    boot();
    ASSERT_EQ(script_do(": mev 1000 + human-event 2drop ;"), 0);
    session.main_event_handle = static_cast<int32_t>(script_find_word_handle("mev"));
    THING *leader = person();
    leader_set_thing(leader);
    leader->arrival_pos = THING_XY{5, 5};
    THING *f = person();
    f->mapid = 1;
    map_select(1);
    events_.clear();
    const std::string away = std::to_string(1000 + MAIN_EVENT_MISSION_BUDDY_OFFMAP) + "@" + std::to_string(f->id);
    std::vector<int> at;
    for (int tick = 0; tick < 62; ++tick) {
        human_update(f);
        if (std::count(events_.begin(), events_.end(), away) > static_cast<long>(at.size())) at.push_back(tick);
    }
    EXPECT_EQ(at, (std::vector<int>{0, 30, 60}));
    map_select(0);
}

TEST_F(Humans, StartAnswersThePlayerPlusOne) {
    THING *h = person();
    game.team_charid[0] = h->charid;
    human_char(h)->location = LOCATION_MISSION;
    leader_set_thing(h);
    main_controls_setup_default_mappings();
    controls_replace_and_set_key_mapping(1, CMD_START, 0, 0, K_Z);
    controls_replace_and_set_key_mapping(2, CMD_START, 0, 0, K_Y);
    EXPECT_EQ(human_buddy_join_logic(), 0);
    keyevent[K_Y] |= INPUT_EVENT_PRESS;
    EXPECT_EQ(human_buddy_join_logic(), 3);
    keyevent[K_Z] |= INPUT_EVENT_PRESS;
    EXPECT_EQ(human_buddy_join_logic(), 2);  // the first player found
    keyevent[K_Z] = 0;
    // With nobody on the mission a start counts for nothing.
    human_char(h)->location = LOCATION_ROAD;
    EXPECT_EQ(human_buddy_join_logic(), 0);
    keyevent[K_Y] = keyevent[K_Z] = 0;
}

}  // namespace
