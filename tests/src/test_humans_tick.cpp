// The human tick: the type callback, dying and the corpse, carrying, player
// input through the command seam, attacks, the edge-leave event, walking
// speed, the off-map counter, floating and the door use.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <memory>

#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "src/sounds.h"
#include "src/controls.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "tests/src/humans_test_kit.h"
#include "tests/src/screen_kit.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "tests/src/sound_kit.h"

namespace {

int32_t scripted_cmd = 0;
VEC2 scripted_dir{0, 0};
int cmd_calls = 0;
int cmd_mode = -1;  // the second argument of the last call
int32_t scripted_source(int, int mode, VEC2 *out) {
    ++cmd_calls;
    cmd_mode = mode;
    if (out) *out = scripted_dir;
    return scripted_cmd;
}

class HumansTick : public HumansKit {
protected:
    void SetUp() override {
        HumansKit::SetUp();
        scripted_cmd = 0;
        scripted_dir = {0, 0};
        cmd_calls = 0;
        human_set_cmd_source(scripted_source);
    }
    int edge_events() {
        int n = 0;
        for (int i = 0; i < session.main_event_count; ++i) n += session.main_events[i].event == MAIN_EVENT_MISSION_EDGE_LEAVE;
        return n;
    }
    THING *corpse_at(float x, float y) {
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            THING *t = &things[id];
            if (t->id && t->typeid_ == THING_ITEM && t->subtypeid == ITEM_BASIC && t->pos.x == x && t->pos.y == y) return t;
        }
        return nullptr;
    }
};

TEST_F(HumansTick, TheTypeCallbackAnswersByCode) {
    THING *h = human(100, 100);
    THING *other = human(110, 100);
    h->nearest_interact_id = 77;
    h->ai.followpos = {7, 9};
    chara(h)->ai.assess_min = chara(h)->ai.assess_max = 6;
    struct Row { int32_t code, arg, answer; } rows[] = {
        {THING_ACTION_PUSHED, other->id, 0}, {THING_ACTION_LEAVE_TILE, 0, 1}, {THING_ACTION_ARRIVED, 0, 0},
        {15, 0, 1}, {THING_ACTION_PAUSED_TICK, 0, 0}, {THING_ACTION_DRAW, 0, 0}, {99, 0, 0}, {-3, 0, 0},
    };
    for (const Row &r : rows) EXPECT_EQ(human_action(h, r.code, r.arg), r.answer) << r.code;
    EXPECT_EQ(h->nearest_interact_id, 77);  // restored after the bump event
    EXPECT_EQ(h->targetpos.x, 320.0f);
    EXPECT_EQ(h->destpos.y, 240.0f);
    EXPECT_EQ(h->ai.followpos.x, 0.0f);  // arriving forgets the follow point
    EXPECT_EQ(h->ai.followpos.y, 0.0f);
    EXPECT_EQ(h->ai.assess, 12);         // twice the roll
    path_reset_goal_map(0);
    EXPECT_EQ(human_action(other, THING_ACTION_LEAVE_TILE, 0), 1);
    EXPECT_EQ(map_tile(6, 6)->goal.tag, 0);  // another's leaving plans nothing
    game.players[0] = h;
    EXPECT_EQ(human_action(h, THING_ACTION_LEAVE_TILE, 0), 1);  // the leader's goal map is rebuilt
    EXPECT_EQ(map_tile(6, 6)->goal.tag, h->id);
    EXPECT_EQ(human_action(h, THING_ACTION_TICK, 0), 1);
    EXPECT_EQ(human_action(nullptr, THING_ACTION_TICK, 0), 0);
}

THING *bumped = nullptr;
int interact_seen = -1;
void word_bump_rec(fs_system *) { interact_seen = bumped->nearest_interact_id; }
const fs_func_row tick_test_words[] = {{"bump-rec", word_bump_rec, 0}};

// While the bump event runs, the thing that pushed is the one to interact with.
TEST_F(HumansTick, ABumpNamesThePusherForItsEvent) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), tick_test_words);
    ASSERT_EQ(script_do(": on-bump bump-rec ;"), 0);
    THING *h = human(100, 100);
    THING *other = human(110, 100);
    bumped = h;
    h->events = script_find_word_handle("on-bump");
    h->nearest_interact_id = 77;
    human_action(h, THING_ACTION_PUSHED, other->id);
    EXPECT_EQ(interact_seen, other->id);
    human_action(h, THING_ACTION_PUSHED, 700);  // no such thing: nobody
    EXPECT_EQ(interact_seen, 0);
    EXPECT_EQ(h->nearest_interact_id, 77);
}

TEST_F(HumansTick, PickingUpByTouch) {
    struct Row { uint8_t subtype; float z, vz; int health, carrying, stunned, no_pickup; int answer; bool taken; } rows[] = {
        {ITEM_PICKUP, 0, 0, 5, 0, 0, 0, 1, true},
        {ITEM_WEAPON, 0, 0, 5, 0, 0, 0, 1, false},  // answers, takes nothing
        {ITEM_PICKUP, -2, 0, 5, 0, 0, 0, 1, false}, // in the air
        {ITEM_PICKUP, 0, 0.15f, 5, 0, 0, 0, 1, true},
        {ITEM_PICKUP, 0, 0.2f, 5, 0, 0, 0, 1, false},
        {ITEM_PICKUP, 0, 0, 5, 0, 0, 1, 1, false},  // the character may not pick up
        {ITEM_PICKUP, 0, 0, 0, 0, 0, 0, 0, false},  // dying
        {ITEM_PICKUP, 0, 0, 1, 0, 0, 0, 1, true},   // hurt to the last point
        {ITEM_PICKUP, 0, 0, 5, 1, 0, 0, 0, false},  // hands full
        {ITEM_PICKUP, 0, 0, 5, 0, 1, 0, 0, false},  // stunned item
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100, r.health);
        chara(h)->use_info = r.no_pickup ? USE_INFO_NO_PICKUP : 0;
        THING *t = thing(THING_ITEM, 100, 100);
        t->subtypeid = r.subtype;
        t->pos.z = r.z;
        t->vel.z = r.vz;
        t->stun = static_cast<int16_t>(r.stunned);
        t->amount = 2;
        if (r.carrying) h->carryid = thing(THING_ITEM, 0, 0)->id;
        const uint16_t id = t->id;
        EXPECT_EQ(human_action(h, THING_ACTION_WALKOVER, id), r.answer) << int(r.subtype) << " z " << r.z;
        EXPECT_EQ(thing_get_active(id) == nullptr, r.taken) << int(r.subtype) << " z " << r.z << " vz " << r.vz;
    }
    EXPECT_EQ(human_action(human(0, 0), THING_ACTION_WALKOVER, 0), 0);
    // A pickup's loot goes to whoever walks over it.
    THING *h = human(100, 100);
    chara(h)->team_status = TEAM_STATUS_RECRUITED;
    THING *t = thing(THING_ITEM, 100, 100);
    t->subtypeid = ITEM_PICKUP;
    t->loot = 3;
    t->amount = 2;
    EXPECT_EQ(human_action(h, THING_ACTION_WALKOVER, t->id), 1);
    EXPECT_EQ(chara(h)->loot[3], 2);
}

TEST_F(HumansTick, DyingFallsThenACorpseReplacesTheBody) {
    THING *h = human(100, 100, 0);
    game.players[0] = h;
    h->turnframe = 1;
    CHARACTER *c = chara(h);
    c->party = 1;
    c->weapona = 5;
    c->stackeda = 1;
    human_update(h);
    EXPECT_EQ(h->anim.state, 9);
    EXPECT_EQ(h->anim.counter, 29);
    EXPECT_FLOAT_EQ(h->vel.z, 0.15f);  // only its gravity: the hop comes on the second dying tick
    EXPECT_EQ(c->health, -1);  // one more point on the first dying tick
    EXPECT_EQ(c->weapona, 0);  // its weapons fell
    EXPECT_EQ(game.players[0], nullptr);
    EXPECT_EQ(game.flash_countdown, 15);
    EXPECT_NE(thing_get_active(h->id), nullptr);
    c->weapona = 5;
    c->stackeda = 1;
    human_update(h);  // still dying: no second DIED path
    EXPECT_EQ(c->weapona, 5);
    EXPECT_EQ(h->anim.counter, 28);
    EXPECT_FLOAT_EQ(h->vel.z, -2.0f + 0.15f);
    EXPECT_FLOAT_EQ(h->angle, (1.0f - 28 / 29.0f) * 90.0f * static_cast<float>(flipx(h)));  // tipping over

    c->health = -45;
    const uint16_t id = h->id;
    game.flash_countdown = 0;
    THING *z = thing(THING_ZOMBIE, 100, 100);  // touching the body: a corpse pushes nothing
    rebuild_buckets();
    const CHARACTER none = *chara_get(0);
    h->pos.z = 4.0f;  // landing hard as it goes: what is gone makes no thud
    h->vel.z = 0.5f;
    sound_log_start();
    human_update(h);
    EXPECT_EQ(sounds_of(sound_thump_fx), 0);
    sound_log_stop();
    EXPECT_EQ(game.flash_countdown, 0);  // no dying tick again, for the body or what is left of it
    EXPECT_EQ(std::memcmp(chara_get(0), &none, sizeof none), 0);
    EXPECT_EQ(z->vel.x, 0.0f);
    EXPECT_EQ(z->vel.y, 0.0f);
    EXPECT_EQ(thing_get_active(id), nullptr);
    THING *body = corpse_at(100, 100);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->spriteid, skeletons_base_id + 1);
    EXPECT_EQ(body->angle, 90.0f);
    EXPECT_EQ(body->flip, 90);
    EXPECT_EQ(body->invincible_counter, 127);
    EXPECT_EQ(body->unseen, 1);
    EXPECT_EQ(c->cur_thingid, 0);
}

// However long the fall goes on, the body ends lying across, and so does its corpse.
TEST_F(HumansTick, ALongDyingFallEndsLyingAcross) {
    THING *h = human(100, 100, 0);
    int i = 0;
    for (; i < 80 && h->anim.counter != 1; ++i) human_update(h);
    // The last counted tick still tips it: a 29th short of lying flat.
    ASSERT_EQ(h->anim.counter, 1);
    EXPECT_FLOAT_EQ(std::fabs(h->angle), (1.0f - 1 / 29.0f) * 90.0f);
    for (; i < 80; ++i) human_update(h);
    EXPECT_EQ(h->anim.counter, 0);
    EXPECT_NEAR(std::fabs(h->angle), 90.0f, 3.2f);
    chara(h)->health = -45;
    human_update(h);
    THING *body = corpse_at(100, 100);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::fabs(body->angle), 90.0f);
}

// A falling body bounces off the floor only when it lands faster than 0.45; its gravity 0.15 follows.
TEST_F(HumansTick, AFallingBodyBouncesOnlyWhenItLandsFast) {
    struct Row { float vz, after; int thuds; } rows[] = {{0.5f, -0.25f + 0.15f, 1}, {0.45f, 0.15f, 0}};
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100, 0);
        human_update(h);
        h->anim.counter = 10;
        h->pos.z = 4.0f;
        h->vel.z = r.vz;
        sound_log_start();
        human_update(h);
        EXPECT_FLOAT_EQ(h->vel.z, r.after) << r.vz;
        EXPECT_EQ(sounds_of(sound_thump_fx), r.thuds) << r.vz;
        SoundFields thud{};  // the bounce's thud takes the top priority and lasts by the speed
        if (r.thuds && sound_last_of(sound_thump_fx, &thud)) {
            EXPECT_EQ(thud.priority, -1);
            EXPECT_FLOAT_EQ(thud.d, 25.0f);
            EXPECT_FLOAT_EQ(thud.filt, 250.0f);
        }
        sound_log_stop();
    }
}

// Each link door in the 7 by 7 tiles around a human, the outer ring included, alerts the room behind it.
TEST_F(HumansTick, LinkDoorsWithin48PixelsAlertTheirRooms) {
    struct Row { float dx, dy; bool alerted; int kind = TILE_LINK_DOOR; } rows[] = {
        {0, 48, true}, {48, 0, true}, {-48, -48, true}, {0, 64, false}, {64, 0, false}, {-64, 0, false},
        {0, 16, false, TILE_LINK},  // a plain link, not a door
    };
    for (const Row &r : rows) {
        game_things_init();
        map_select(0);
        THING *h = human(200, 200, r.dx == 0 && r.dy == 48 ? 1 : 5);  // hurt to the last point still alerts
        const int tx = static_cast<int>((200 + r.dx) / 16), ty = static_cast<int>((200 + r.dy) / 16);
        TILE *door = map_set_tile(tx, ty, r.kind);
        ASSERT_NE(door, nullptr);
        door->destx = 3;
        door->desty = 4;
        door->roomid = 1;
        door->state = 1;
        ROOM *room = mapgen_room(1);
        ASSERT_NE(room, nullptr);
        room->active = 0;
        human_update(h);
        EXPECT_EQ(room->active == 1, r.alerted) << r.dx << " " << r.dy;
        map_select(0);
        map_set_tile(tx, ty, TILE_FLOOR);
    }
}

// A leader on a map past the rooms in use has no exit marker to show.
TEST_F(HumansTick, AMapWithoutARoomHasNoExitMarker) {
    map_select(2);
    THING *h = human(100, 0.5f);
    h->mapid = 2;
    game.players[0] = h;
    session.main_event_count = 0;
    human_update(h);
    EXPECT_EQ(edge_events(), 0);
    map_select(0);
}

// The leader's death shakes the camera; any death alerts its room on the
// 64-tick mark of its seed.
TEST_F(HumansTick, DyingShakesForTheLeaderAndAlertsOnTheMark) {
    struct Row { bool leader; int party; uint32_t seed; float shake; int flag; } rows[] = {
        {true, 1, 1, 5.0f, 1}, {false, 1, 1, 0.0f, 1}, {false, 2, 63, 0.0f, 1}, {false, 2, 64, 0.0f, 0},
    };
    ROOM *room = mapgen_room(0);
    ASSERT_NE(room, nullptr);
    for (const Row &r : rows) {
        game_things_init();
        for (THING *&p : game.players) p = nullptr;
        THING *h = human(100, 100, 0);
        chara(h)->party = r.party;
        h->thingseed = r.seed;  // game_ticks is 1
        if (r.leader) leader_set_thing(h);
        camera.shake = 0.0f;
        room->alert_flag = 0;
        human_update(h);
        EXPECT_EQ(camera.shake, r.shake) << r.leader << " " << r.party << " " << r.seed;
        EXPECT_EQ(room->alert_flag, r.flag) << r.leader << " " << r.party << " " << r.seed;
    }
}

TEST_F(HumansTick, TheDeadOfAnotherPartyRaiseNoAlarmAndLieAsTheyFell) {
    THING *h = human(100, 100, 0);
    chara(h)->party = 2;
    game.flash_countdown = 0;
    human_update(h);
    EXPECT_EQ(h->anim.state, 9);
    EXPECT_EQ(game.flash_countdown, 0);  // only the player's party flashes
    chara(h)->health = -45;
    h->angle = -90.0f;  // fallen to the left
    human_update(h);
    THING *body = corpse_at(100, 100);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->angle, -90.0f);
}

TEST_F(HumansTick, AHitStraightPastDeathStillRunsTheDyingTick) {
    THING *h = human(100, 100, 10);
    game.players[0] = h;
    game.players[2] = h;
    CHARACTER *c = chara(h);
    c->pet = 1;
    c->weapona = 5;
    c->stackeda = 1;
    c->health = -50;  // from 10 in one hit
    human_update(h);
    EXPECT_EQ(c->weapona, 0);  // the dying tick ran: its weapons fell
    EXPECT_EQ(game.players[0], nullptr);
    EXPECT_EQ(game.players[2], nullptr);  // no slot keeps the freed thing
    THING *body = corpse_at(100, 100);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->spriteid, skeletons_base_id + 8);  // a pet's remains
    EXPECT_EQ(c->cur_thingid, 0);
}

TEST_F(HumansTick, AWholePartyDyingInOneTickMakesOneDeathSound) {
    auto owner = std::make_unique<SYNTH>();
    syn_init(owner.get(), 22050, 1.0f, SYN_NODES);
    spinlock_init(&zov_settings.lock);
    synth_effects_reset();
    synth_effects_set_synth(owner.get());
    synth_effects_init(8, 10);
    sounds_reset();
    zov_settings.synth_on = 1;
    auto death_sounds = [] {
        int n = 0;
        for (int i = 0; i < synth_effects_max(); ++i) n += synth_effect_get(i)->ramp_start == 87.308f;
        return n;
    };
    for (int i = 0; i < 4; ++i) {
        THING *h = human(100.0f + 20 * i, 100, 0);
        chara(h)->party = 1;
        human_update(h);
    }
    EXPECT_EQ(death_sounds(), 1);
    zov_ticks = zov_ticks + 15;  // 15 engine ticks later another may sound
    THING *h = human(50, 50, 0);
    chara(h)->party = 1;
    human_update(h);
    EXPECT_EQ(death_sounds(), 2);
    // A death on a map not on view sounds at half the volume.
    zov_ticks = zov_ticks + 15;
    THING *away = human(60, 60, 0);
    away->mapid = 1;
    chara(away)->party = 1;
    human_update(away);
    std::vector<float> scales;
    for (int i = 0; i < synth_effects_max(); ++i)
        if (synth_effect_get(i)->ramp_start == 87.308f) scales.push_back(synth_effect_get(i)->scale);
    ASSERT_EQ(scales.size(), 3u);
    std::sort(scales.begin(), scales.end());
    EXPECT_FLOAT_EQ(scales[0], 0.5f * scales[1]);
    EXPECT_FLOAT_EQ(scales[1], scales[2]);
    zov_settings.synth_on = 0;
    synth_effects_reset();
    sounds_reset();
}

TEST_F(HumansTick, AFullTableGivesNoCorpseAndNoCrash) {
    THING *h = human(100, 100, -45);
    while (thing_new(THING_ZOMBIE)) {
    }
    const uint16_t id = h->id;
    human_update(h);
    EXPECT_EQ(thing_get_active(id), nullptr);
    EXPECT_EQ(corpse_at(100, 100), nullptr);
}

TEST_F(HumansTick, AHealedHumanStandsUp) {
    THING *h = human(100, 100, 3);
    h->anim.state = 9;
    h->angle = 80.0f;
    h->flip = 1;
    human_update(h);
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_FLOAT_EQ(h->angle, 40.0f);
}

TEST_F(HumansTick, ADeadCharacterlessThingIsLeftAlone) {
    THING *h = human(100, 100);
    chara(h)->cur_thingid = 0;
    h->vel.x = 1.0f;
    human_update(h);
    EXPECT_EQ(h->pos.x, 100.0f);
}

TEST_F(HumansTick, HeavyLoadsTireTheCarrierEvery32Ticks) {
    struct Row { float mass; int fatigue_before, fatigue_after; bool dropped; } rows[] = {
        {2.0f, 0, 0, false},   // mass = STRENGTH - 3: nobody tires
        {3.0f, 0, 1, false},   // one heavier: 1 per weighing
        {5.0f, 10, 13, false},
        {0.5f, 60, 60, true},  // fatigued: drops it whatever it weighs
        {0.5f, 59, 59, false}, // one short of it: kept
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        chara(h)->stats[STAT_STRENGTH] = 5;
        THING *c = thing(THING_ITEM, 100, 100);
        c->mass = r.mass;
        h->carryid = c->id;
        c->carrierid = h->id;
        h->fatigue = static_cast<int8_t>(r.fatigue_before);
        game_ticks = 32;
        human_update(h);
        EXPECT_EQ(h->fatigue, r.fatigue_after) << r.mass;
        EXPECT_EQ(h->carryid == 0, r.dropped) << r.mass;
        if (r.dropped) {
            EXPECT_EQ(h->shudder, -5);
        } else {
            EXPECT_EQ(c->throwerid, h->id);
        }
        const int8_t f = h->fatigue;
        for (uint32_t tick : {33u, 48u}) {  // off the mark, half way to the next: no weighing
            game_ticks = tick;
            human_update(h);
            EXPECT_EQ(h->fatigue, f) << r.mass << " at " << tick;
        }
    }
}

TEST_F(HumansTick, AVanishedLoadIsLetGo) {
    THING *h = human(100, 100);
    THING *c = thing(THING_ITEM, 100, 100);
    h->carryid = c->id;
    thing_free(c);
    human_update(h);
    EXPECT_EQ(h->carryid, 0);
}

TEST_F(HumansTick, ACarriedThingLargerThan24PixelsIsHeldHigher) {
    // Half way to the hold point: 0.35 of its height up, or half of it past 24 px.
    struct Row { int size; float z; } rows[] = {{24, -4.2f}, {25, -6.25f}};
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        THING *c = thing(THING_ITEM, 100, 100);
        c->spriteid = 900;
        SPRITE *s = sprite_get(900);
        s->w = s->h = static_cast<int16_t>(r.size);
        h->carryid = c->id;
        c->carrierid = h->id;
        game_ticks = 33;
        human_update(h);
        EXPECT_NEAR(c->pos.z, r.z, 1e-4f) << r.size;
    }
    sprites_reset();
    // A body, human or zombie, goes half way to 16 px up and lies across, whatever its sprite.
    for (int type : {THING_HUMAN, THING_ZOMBIE}) {
        game_things_init();
        THING *h = human(100, 100);
        THING *c = thing(type, 100, 100);
        h->carryid = c->id;
        c->carrierid = h->id;
        game_ticks = 33;
        human_update(h);
        EXPECT_NEAR(c->pos.z, -8.0f, 1e-4f) << type;
        EXPECT_EQ(std::fabs(c->angle), 90.0f) << type;
    }
}

TEST_F(HumansTick, UsePressSwapAndTheLongUseThroughTheCommandSeam) {
    THING *h = human(100, 100);
    game.players[0] = h;
    CHARACTER *c = chara(h);
    c->weapona = 5;
    c->stackeda = 1;
    scripted_cmd = CMD_FLAG_USE;
    zov_ticks = 500;
    human_input(h);
    EXPECT_EQ(cmd_calls, 1);
    EXPECT_EQ(cmd_mode, 2);  // the commands of both sticks
    EXPECT_EQ(h->use_chosen, 0x8000A1FEu);
    EXPECT_EQ(h->use_press_tick, 500);
    // Holding USE: the weapon drop is offered on the 30th tick only.
    int drops = 0;
    for (int held = 1; held <= 31; ++held) {
        zov_ticks = 500 + held;
        h->use_offered = 0;
        human_input(h);
        if (h->use_offered & USE_FLAG_DROP_WEAPON) {
            ++drops;
            EXPECT_EQ(held, 30);
            EXPECT_EQ(h->use_offered & 0x80000000u, 0x80000000u);  // forced
        }
    }
    EXPECT_EQ(drops, 1);
    // SWAP: swap weapons, or put down what is carried.
    scripted_cmd = 0;
    human_input(h);
    scripted_cmd = CMD_FLAG_SWAP;
    h->use_offered = 0;
    human_input(h);
    EXPECT_EQ(h->use_chosen, static_cast<uint32_t>(USE_FLAG_SWAP));
    EXPECT_EQ(h->use_offered, static_cast<uint32_t>(USE_FLAG_SWAP));
    h->use_offered = 0;
    human_input(h);  // held, not new
    EXPECT_EQ(h->use_offered, 0u);
    THING *box = thing(THING_ITEM, 100, 100);
    h->carryid = box->id;
    scripted_cmd = 0;
    human_input(h);
    scripted_cmd = CMD_FLAG_SWAP;
    human_input(h);
    EXPECT_EQ(h->use_chosen, 0x4000u);
    // Nothing carried: a weapon in the last slot alone is still one to swap; with none SWAP does nothing.
    h->carryid = 0;
    c->weapona = 0;
    c->stackeda = 0;
    struct Slots { int32_t last; uint32_t chosen; } slots[] = {{5, USE_FLAG_SWAP}, {0, 0}};
    for (const Slots &r : slots) {
        c->weaponc = r.last;
        c->stackedc = r.last ? 1 : 0;
        scripted_cmd = 0;
        human_input(h);
        h->use_chosen = h->use_offered = 0;
        scripted_cmd = CMD_FLAG_SWAP;
        human_input(h);
        EXPECT_EQ(h->use_chosen, r.chosen) << r.last;
    }
}

TEST_F(HumansTick, MovementIsNormalisedAndCountedForTheMainPlayer) {
    THING *h = human(100, 100);
    game.players[0] = h;
    scripted_dir = {3, 4};
    scripted_cmd = CMD_FLAG_MOVE;
    EXPECT_EQ(human_input(h), 0);
    EXPECT_FLOAT_EQ(h->move_dir.x, 0.6f);
    EXPECT_FLOAT_EQ(h->move_dir.y, 0.8f);
    EXPECT_FLOAT_EQ(h->move_angle, calc_angle_to_point(0.6f, 0.8f));
    EXPECT_EQ(h->ai.safety_time, 1);
    scripted_dir = {0, 0};
    human_input(h);
    human_input(h);
    EXPECT_EQ(h->ai.safety_time, 0);
    EXPECT_FLOAT_EQ(h->move_angle, calc_angle_to_point(0.6f, 0.8f));  // standing still keeps the last angle
    EXPECT_EQ(h->last_move_dir.x, 0.0f);
    // Moving counts up to 120 ticks and no further.
    h->ai.safety_time = 119;
    scripted_dir = {1, 0};
    human_input(h);
    human_input(h);
    EXPECT_EQ(h->ai.safety_time, 120);
    EXPECT_FLOAT_EQ(h->move_angle, 90.0f);  // along one axis only, the angle still follows
    scripted_dir = {0, 0};
    human_input(h);
    EXPECT_FLOAT_EQ(h->move_angle, 90.0f);  // standing still keeps it
    EXPECT_EQ(h->move_dir.x, 0.0f);
    EXPECT_EQ(h->move_dir.y, 0.0f);
    EXPECT_EQ(human_input(nullptr), 0);
    // A human in no player slot never reads a controller.
    THING *other = human(50, 50);
    cmd_calls = 0;
    human_input(other);
    EXPECT_EQ(cmd_calls, 0);
}

TEST_F(HumansTick, TheWalkingSpeedStaysBetweenATenthAndFour) {
    struct Row { float bonus, speed; int dex = 0; } rows[] = {
        {0.5f, 1.5f}, {2.9f, 3.9f}, {10.0f, 4.0f}, {-0.85f, 0.15f}, {-5.0f, 0.1f},
        {0.0f, 1.2f, 2},  // each point of dexterity adds a tenth
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        h->friction = 1.0f;
        chara(h)->speed_bonus = r.bonus;
        chara_set_stat(chara(h), STAT_DEXTERITY, r.dex);
        scripted_dir = {1, 0};
        scripted_cmd = CMD_FLAG_MOVE;
        human_update(h);
        EXPECT_NEAR(h->vel.x, 0.1f * r.speed, 1e-5f) << r.bonus;
    }
}

TEST_F(HumansTick, TheLeaderIsOfferedTheTrunkFromBehindTheCarAndATalkWithin32Pixels) {
    auto icons = [](int32_t sprite) {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == sprite;
        return n;
    };
    // The trunk: standing level with the car's back or behind it.
    // Facing away, the point ahead must still be within 8 px of the car.
    struct Row { float x; int icons; float aim = 90; int16_t cooldown = 0; } trunk[] = {
        {180.0f, 1}, {180.5f, 0}, {180.0f, 1, 270}, {179.5f, 0, 270}, {180.0f, 0, 90, 5},  // not while cooling down
    };
    for (const Row &r : trunk) {
        game_things_init();
        particles_init();
        THING *h = human(r.x, 100);
        game.players[0] = h;
        h->aim_angle = r.aim;
        h->cooldown = r.cooldown;
        THING *car = thing(THING_ITEM, 200, 100);
        car->subtypeid = ITEM_VEHICLE;
        car->rad.x = 20;
        car->spriteid = 5;
        car->mass = 1000;
        game_set_vehicle(car);
        rebuild_buckets();
        human_update(h);
        EXPECT_EQ(icons(particles_base_id + 104), r.icons) << r.x;
    }
    game_set_vehicle(nullptr);
    // A talk: a human to talk to whose edge is at most 32 px away.
    struct Talk { float dx; int icons; int cyoa = 1; int16_t stun = 0; } talk[] = {
        {36.0f, 1}, {36.02f, 0}, {36.5f, 0}, {20.0f, 0, 0}, {20.0f, 0, 1, 5},  // nothing to say, or stunned
    };
    for (const Talk &r : talk) {
        game_things_init();
        particles_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        h->aim_angle = 90;
        THING *o = human(100 + r.dx, 100);
        o->cyoa = static_cast<uint32_t>(r.cyoa);
        o->stun = r.stun;
        rebuild_buckets();
        human_update(h);
        EXPECT_EQ(icons(particles_base_id + 48), r.icons) << r.dx;
    }
}

TEST_F(HumansTick, ThrowAndSmashStartsAndTheirFilters) {
    struct Row { int32_t cmd; uint8_t swap_attack; int32_t filter; int8_t state; } rows[] = {
        {CMD_FLAG_ATTACK, 0, 0, 3},
        {0, 1, 0, 5},                    // a swap attack smashes
        {CMD_FLAG_ATTACK, 0, USE_FLAG_THROW, 0},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        chara(h)->use_filter = r.filter;
        THING *c = thing(THING_ITEM, 100, 100);
        c->mass = 1;
        h->carryid = c->id;
        c->carrierid = h->id;
        h->swap_attack = r.swap_attack;
        scripted_cmd = r.cmd;
        human_update(h);
        EXPECT_EQ(h->anim.state, r.state) << r.cmd << " " << r.filter;
        if (r.state) {
            EXPECT_EQ(h->anim.counter, -29);
            EXPECT_EQ(h->cooldown, 29);  // the cooldown branch ran in the same tick
            EXPECT_EQ(h->cooldown_set, 30);
        } else {
            EXPECT_EQ(h->cooldown, 0);
        }
    }
    // A throw already under way is not started again; the other kind takes its place.
    struct Going { int32_t cmd; uint8_t swap_attack; int8_t from; bool restarts; } going[] = {
        {CMD_FLAG_ATTACK, 0, 3, false}, {CMD_FLAG_ATTACK, 0, 4, false}, {CMD_FLAG_ATTACK, 0, 5, true},
        {CMD_FLAG_ATTACK, 0, 6, true},  {0, 1, 5, false},               {0, 1, 6, false},
        {0, 1, 3, true},                {0, 1, 4, true},
    };
    for (const Going &r : going) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        THING *c = thing(THING_ITEM, 100, 100);
        c->mass = 1;
        h->carryid = c->id;
        c->carrierid = h->id;
        h->anim.state = r.from;
        h->anim.counter = -10;
        h->swap_attack = r.swap_attack;
        scripted_cmd = r.cmd;
        human_update(h);
        EXPECT_EQ(h->cooldown_set == 30, r.restarts) << r.cmd << " from " << int(r.from);
    }
}

TEST_F(HumansTick, SwingsStartUnlessTheFilterRefusesMelee) {
    weapon_info(3)->melee_fatigue_scale = 1.0f;
    weapon_info(4)->anim = WEAPON_FUNC_SHOOT;
    weapon_info(4)->ammo_type = 4;
    struct Row { int weapon; int32_t filter; int16_t stun; bool swings, tires; } rows[] = {
        {3, 0, 0, true, true},               // a plain melee swing tires
        {3, USE_FLAG_ATTACK, 0, false, false},
        {4, USE_FLAG_ATTACK, 0, true, false},  // a gun is not a melee attack
        {3, 0, 5, false, false},             // stunned
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        CHARACTER *c = chara(h);
        c->weapona = r.weapon;
        c->stackeda = 1;
        c->loot[4] = 50;
        c->use_filter = r.filter;
        h->stun = r.stun;
        const int cool = static_cast<int>(human_cooldown_time(h));
        scripted_cmd = CMD_FLAG_ATTACK;
        human_update(h);
        EXPECT_EQ(h->anim.swung_weaponid == r.weapon, r.swings) << r.weapon << " " << r.filter;
        EXPECT_EQ(h->cooldown_set, r.swings ? cool : 0);
        EXPECT_EQ(h->fatigue, r.tires ? std::min(65, cool / 7) : 0);
    }
    // No swing while the last one still cools down, even on its final tick, nor while stunned
    // with the attack still held from the last free tick.
    struct Held { int16_t cooldown, stun; } held[] = {{1, 0}, {0, 5}};
    for (const Held &r : held) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        chara(h)->weapona = 3;
        chara(h)->stackeda = 1;
        h->cooldown = r.cooldown;
        h->stun = r.stun;
        h->actioncmd = CMD_FLAG_ATTACK;
        scripted_cmd = CMD_FLAG_ATTACK;
        human_update(h);
        EXPECT_EQ(h->cooldown_set, 0) << r.cooldown << " " << r.stun;
        EXPECT_NE(h->anim.swung_weaponid, 3) << r.cooldown << " " << r.stun;
    }
}

// A lean settles by half each tick, except in state 10, while carried or stunned.
TEST_F(HumansTick, ALeanSettlesUnlessHeldOrStunned) {
    struct Row { int8_t state; bool carried; int16_t stun; float angle; } rows[] = {
        {0, false, 0, 20.0f}, {10, false, 0, 40.0f}, {0, true, 0, 40.0f}, {0, false, 3, 40.0f},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        if (r.carried) h->carrierid = human(100, 100)->id;
        h->anim.state = r.state;
        h->stun = r.stun;
        h->angle = 40.0f;
        human_update(h);
        EXPECT_FLOAT_EQ(h->angle, r.angle) << int(r.state) << " " << r.carried << " " << r.stun;
    }
}

// A tick of a plain standing human: what it settles, clears and keeps.
TEST_F(HumansTick, ATickSettlesTheLeanAndClearsTheTarget) {
    struct Row { const char *what; float angle; int16_t shudder; uint8_t flip; int16_t pause; float after; } rows[] = {
        {"a lean of 0.2 halves to 0.1 and stays", 0.2f, 0, 0, 0, 0.1f},
        {"a lean under 0.1 ends", 0.15f, 0, 0, 0, 0.0f},
        {"a shudder of 1 leans by 90/31", 0, 1, 1, 0, 90.0f / 31.0f},
        {"the other way when unflipped", 0, 1, 0, 0, -90.0f / 31.0f},
        {"a paused human keeps its lean", 40.0f, 0, 0, 5, 40.0f},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        h->angle = r.angle;
        h->shudder = r.shudder;
        h->flip = r.flip;
        h->pause = r.pause;
        h->cooldown = 3;
        h->targetid = 7;
        human_update(h);
        EXPECT_FLOAT_EQ(h->angle, r.after) << r.what;
        EXPECT_EQ(h->cooldown, r.pause ? 3 : 2) << r.what;  // a pause holds the whole tick
        if (!r.pause) {
            EXPECT_EQ(h->targetid, 0) << r.what;
        }
    }
    // A stunned human stops where it is, and chooses no target.
    THING *h = human(100, 100);
    h->stun = 5;
    h->move_dir = {1, 0};
    h->targetid = 7;
    human_update(h);
    EXPECT_EQ(h->move_dir.x, 0.0f);
    EXPECT_EQ(h->vel.x, 0.0f);
    EXPECT_EQ(h->targetid, 0);
    // A human in the grab state keeps its target.
    THING *grabber = human(200, 200);
    grabber->anim.state = 8;
    grabber->targetid = 7;
    human_update(grabber);
    EXPECT_EQ(grabber->targetid, 7);
}

// The leader's human gives way to the human of the leading character, once it is alive.
TEST_F(HumansTick, TheLeaderFollowsTheLeadingCharacter) {
    struct Row { int health; bool moves; } rows[] = {{5, true}, {0, false}};
    for (const Row &r : rows) {
        game_things_init();
        for (THING *&p : game.players) p = nullptr;
        THING *h = human(100, 100, r.health);
        THING *other = human(150, 100);
        game.leader_playerid = 0;
        leader_set_thing(h);
        game.leader_charid = other->charid;
        human_update(h);
        EXPECT_EQ(leader_get() == other, r.moves) << r.health;
    }
    game.leader_charid = 0;
}

// A pet runs its own logic each tick: a swing shows its face for 20 ticks.
TEST_F(HumansTick, APetsSwingShowsItsFace) {
    THING *h = human(100, 100);
    chara(h)->pet = 2;
    h->anim.weapon_counter = 15;
    human_update(h);
    EXPECT_EQ(h->anim.substate, 20);
}

// The action cooldown runs to 0 from either side, one a tick.
TEST_F(HumansTick, TheActionCooldownRunsToZero) {
    struct Row { int16_t before, after; } rows[] = {{1, 0}, {2, 1}, {0, 0}, {-1, 0}, {-3, -2}};
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        h->action_cooldown = r.before;
        human_update(h);
        EXPECT_EQ(h->action_cooldown, r.after) << r.before;
    }
}

// A buddy climbing into the car drops the hint it still shows, and only that.
TEST_F(HumansTick, ABuddyInTheCarDropsItsHint) {
    THING *leader = human(100, 100);
    game.players[0] = leader;
    THING *b = human(120, 100);
    game.players[1] = b;
    THING *car = thing(THING_ITEM, 140, 100);
    car->subtypeid = ITEM_VEHICLE;
    leader->inside_id = b->inside_id = car->id;
    struct Row { int32_t safety; bool kept; } rows[] = {{5, false}, {1, false}, {0, true}};
    for (const Row &r : rows) {
        thing_cancel_report(b);
        thing_report(b, "HI", 15);
        b->ai.safety_time = r.safety;
        EXPECT_EQ(human_input(b), car->id);
        EXPECT_EQ(thing_report_particle(b) != nullptr, r.kept) << r.safety;
        EXPECT_EQ(b->ai.safety_time, 0);
    }
}

// Sitting in a seat keeps only a dialog offer; id 600 and above is no seat.
TEST_F(HumansTick, ASeatKeepsOnlyADialogOffer) {
    THING *h = human(100, 100);
    THING *car = thing(THING_ITEM, 110, 100);
    struct Row { uint16_t inside; uint32_t offered; int32_t answer; bool kept; } rows[] = {
        {static_cast<uint16_t>(car->id), USE_FLAG_CYOA, car->id, true},
        {static_cast<uint16_t>(car->id), USE_FLAG_TAKE, car->id, false},
        {THING_SEARCH, USE_FLAG_TAKE, 0, true},
    };
    for (const Row &r : rows) {
        h->inside_id = r.inside;
        h->use_offered = r.offered;
        h->use_chosen = USE_FLAG_CYOA;
        EXPECT_EQ(human_input(h), r.answer) << r.inside << " " << r.offered;
        EXPECT_EQ(h->use_chosen != 0, r.kept) << r.inside << " " << r.offered;
        EXPECT_EQ(h->use_offered == r.offered, r.kept) << r.inside << " " << r.offered;
    }
}

// A buddy the player drives shows its hint only while its count runs; the
// glyph blinks between 20 and 21 every eight ticks.
TEST_F(HumansTick, ABuddysHintBlinksWhileItsCountRuns) {
    THING *leader = human(100, 100);
    game.players[0] = leader;
    THING *b = human(120, 100);
    game.players[1] = b;
    struct Row { int32_t safety; uint32_t tick; const char *text; } rows[] = {
        {0, 0, nullptr}, {3, 0, "\x14"}, {3, 8, "\x15"}, {3, 1, "\x14"}, {3, 15, "\x15"},
        {1, 0, "\x14"},  // the count's last tick still shows
    };
    for (const Row &r : rows) {
        thing_cancel_report(b);
        b->ai.safety_time = r.safety;
        game_ticks = r.tick;
        cmd_calls = 0;
        human_input(b);
        EXPECT_EQ(cmd_calls, 1) << r.safety;  // the player's controller drives it
        PARTICLE *p = thing_report_particle(b);
        ASSERT_EQ(p != nullptr, r.text != nullptr) << r.safety << " " << r.tick;
        if (p) {
            EXPECT_STREQ(game_textpad_at(p->hook_ref), r.text);
        }
        EXPECT_EQ(b->ai.safety_time, r.safety ? r.safety - 1 : 0);
    }
    // With touch controls and at most one pad, a buddy is never handed to the AI, even off the leader's map.
    b->mapid = 1;
    session.touch_controls = 1;
    cmd_calls = 0;
    human_input(b);
    EXPECT_EQ(cmd_calls, 1);
    session.touch_controls = 0;
    cmd_calls = 0;
    human_input(b);
    EXPECT_EQ(cmd_calls, 0);
}

// A buddy within 8 px of the car the leader sits in is driven by the AI.
TEST_F(HumansTick, ABuddyAtTheLeadersCarGoesToTheAi) {
    THING *leader = human(300, 100);
    game.players[0] = leader;
    THING *car = thing(THING_ITEM, 200, 100);
    car->subtypeid = ITEM_VEHICLE;
    car->rad = {20, 12, 16};
    leader->inside_id = static_cast<uint16_t>(car->id);
    THING *b = human(174, 100);
    game.players[1] = b;
    b->aim_angle = 90;  // the point ahead (182, 100), 8 px from the car's half box
    struct Row { float x; int calls; } rows[] = {{174, 0}, {173, 1}};
    for (const Row &r : rows) {
        b->pos.x = b->oldpos.x = r.x;
        b->aim_angle = 90;
        b->inside_id = 0;  // the AI may have climbed in
        cmd_calls = 0;
        human_input(b);
        EXPECT_EQ(cmd_calls, r.calls) << r.x;
    }
    // The leader in the car is still read from its own controls.
    cmd_calls = 0;
    human_input(leader);
    EXPECT_EQ(cmd_calls, 1);
}

TEST_F(HumansTick, EdgeLeaveFiresOnMapZeroOnlyWithinTheAimAndRetriggers) {
    THING *h = human(100, 0.5f);
    game.players[0] = h;
    mapgen_room(0)->edges[EDGE_TOP].leave = 1;
    mapgen_room(1)->edges[EDGE_TOP].leave = 1;  // a room's own exits: the mission is left from map 0 only
    h->move_dir = {0, -1};
    scripted_dir = {0, -1};
    struct Row { float y, aim; int map; int events; } rows[] = {
        {0.5f, 45.0f, 0, 1}, {0.5f, -45.0f, 0, 1}, {0.5f, 46.0f, 0, 0}, {0.5f, 0.0f, 1, 0}, {23.0f, 0.0f, 0, 0},
    };
    for (const Row &r : rows) {
        human_tick_reset();
        human_set_cmd_source(scripted_source);
        session.main_event_count = 0;
        map_select(r.map);
        h->mapid = static_cast<uint8_t>(r.map);
        h->pos.y = r.y;
        h->aim_angle = r.aim;
        human_update(h);
        EXPECT_EQ(edge_events(), r.events) << r.y << " " << r.aim << " map " << r.map;
        h->pos = {100, r.y, 0};
    }
    map_select(0);
    h->mapid = 0;
    // The marker shows in the band: y 23 is in it, y 24 is not.
    for (float y : {23.0f, 24.0f}) {
        particles_init();
        h->pos = {100, y, 0};
        human_update(h);
        EXPECT_EQ(particles_active() > 0, y < 24.0f) << y;
    }
    // At the bottom the band is as wide: more than 455 on a map 480 high.
    mapgen_room(0)->edges[EDGE_BOTTOM].leave = 1;
    for (float y : {455.0f, 455.5f}) {
        particles_init();
        h->pos = {100, y, 0};
        human_update(h);
        EXPECT_EQ(particles_active() > 0, y > 455.0f) << y;
    }
    // The ticks of 40 on which the edge event fires, y_at placing the human each tick.
    const auto fired_ticks = [&](float (*y_at)(int)) {
        human_tick_reset();
        human_set_cmd_source(scripted_source);
        session.main_event_count = 0;
        std::vector<int> fired;
        for (int tick = 1; tick <= 40; ++tick) {
            h->pos = {100, y_at(tick), 0};
            h->aim_angle = 0;
            const int before = edge_events();
            human_update(h);
            if (edge_events() > before) fired.push_back(tick);
        }
        return fired;
    };
    // After firing, the delay runs down by two a tick under the marker.
    EXPECT_EQ(fired_ticks([](int) { return 0.5f; }), (std::vector<int>{1, 32}));
    // A tick out of the band takes one: the odd delay left still fires the tick it runs out.
    EXPECT_EQ(fired_ticks([](int tick) { return tick == 2 ? 100.0f : 0.5f; }), (std::vector<int>{1, 32}));
    // Another human in the band neither shows the marker nor leaves.
    human_tick_reset();
    human_set_cmd_source(scripted_source);
    session.main_event_count = 0;
    particles_init();
    h->pos = {300, 300, 0};
    THING *other = human(100, 0.5f);
    other->aim_angle = 0;
    other->move_dir = {0, -1};
    human_update(other);
    EXPECT_EQ(edge_events(), 0);
    for (int i = 0; i < PARTICLE_MAX; ++i)
        EXPECT_FALSE(particle_is_active(particle_get(i)) && particle_get(i)->draw == particle_fn_register(exit_draw));
}

// Every open edge has its band 24 pixels deep (the far ones measured from the
// last pixel), its marker pulling its own way, and fires along its own aim.
// Where two bands meet the first of top, bottom, left, right is taken.
TEST_F(HumansTick, EachOpenEdgeHasItsBandMarkerAndAim) {
    THING *h = human(100, 100);
    game.players[0] = h;
    for (int e : {EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM, EDGE_LEFT}) mapgen_room(0)->edges[e].leave = 1;
    auto marker = [] {
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            PARTICLE *p = particle_get(i);
            if (particle_is_active(p) && p->draw == particle_fn_register(exit_draw)) return p;
        }
        return static_cast<PARTICLE *>(nullptr);
    };
    // The map is 640 by 480.
    struct Band { float x, y; bool shown; float pull_x, pull_y; } bands[] = {
        {100, 23, true, 0, 4},      {100, 24, false, 0, 0},    {100, 455.5f, true, 0, -4}, {100, 455, false, 0, 0},
        {23, 240, true, -6, 0},     {24, 240, false, 0, 0},    {615.5f, 240, true, 6, 0},  {615, 240, false, 0, 0},
        {10, 10, true, 0, 4},       {630, 10, true, 0, 4},     {10, 470, true, 0, -4},     {630, 470, true, 0, -4},
    };
    for (const Band &r : bands) {
        particles_init();
        h->pos = h->oldpos = {r.x, r.y, 0};
        scripted_dir = {0, 0};
        human_update(h);
        PARTICLE *p = marker();
        ASSERT_EQ(p != nullptr, r.shown) << r.x << ", " << r.y;
        if (!p) continue;
        EXPECT_EQ(p->accel_x, r.pull_x) << r.x << ", " << r.y;
        EXPECT_EQ(p->accel_y, r.pull_y) << r.x << ", " << r.y;
    }
    // Stepping off the map at each side: the edge's own direction fires, a quarter turn off does not.
    struct Leave { float x, y, dx, dy, aim; int events; } leaves[] = {
        {320, 0.5f, 0, -1, 0, 1},     {320, 0.5f, 0, -1, 90, 0},   {639.5f, 240, 1, 0, 90, 1},
        {639.5f, 240, 1, 0, 180, 0},  {320, 479.5f, 0, 1, 180, 1}, {320, 479.5f, 0, 1, 270, 0},
        {0.5f, 240, -1, 0, 270, 1},   {0.5f, 240, -1, 0, 0, 0},
    };
    for (const Leave &r : leaves) {
        human_tick_reset();
        human_set_cmd_source(scripted_source);
        session.main_event_count = 0;
        h->pos = h->oldpos = {r.x, r.y, 0};
        scripted_dir = {r.dx, r.dy};
        h->move_dir = {r.dx, r.dy};
        h->aim_angle = r.aim;
        human_update(h);
        EXPECT_EQ(edge_events(), r.events) << r.x << ", " << r.y << " aim " << r.aim;
    }
}

TEST_F(HumansTick, AFollowerCatchesUpByItsLeash) {
    THING *leader = human(100, 100);
    game.players[0] = leader;
    THING *f = human(100, 100);
    CHARACTER *c = chara(f);
    c->ai.follow_leash = 10.0f;
    f->ai.followid = leader->id;
    f->friction = 1.0f;
    // The AI picks the direction; the speed factor k is what the walk makes of it.
    auto k_of = [&] {
        const float m2 = f->move_dir.x * f->move_dir.x + f->move_dir.y * f->move_dir.y;
        EXPECT_GT(m2, 0.0f);
        const float s = 1.0f + 0.1f * human_effective_stat(f, STAT_DEXTERITY);
        return m2 > 0.0f ? (f->vel.x * f->move_dir.x + f->vel.y * f->move_dir.y) / (m2 * s) : 0.0f;
    };
    const float l2 = 100.0f;
    struct Row { float d2, k; } rows[] = {
        {l2, 0.1f},                 // at the leash: q = 0
        {0.2f * 101 + l2, 0.104f},  // q = 0.2
        {0.4f * 101 + l2, 0.116f},  // q = 0.4
        {0.45f * 101 + l2, 0.116f}, // past 0.4 the boost stays
        {40000.0f, 0.116f},         // far beyond it
    };
    for (const Row &r : rows) {
        f->pos = {100.0f + std::sqrt(r.d2), 100.0f, 0.0f};
        f->oldpos = f->pos;
        f->vel = {0, 0, 0};
        f->ai.safety_time = 5;  // the leader has been moving
        human_update(f);
        EXPECT_NEAR(k_of(), r.k, 2e-4f) << r.d2;
    }
    // Without the leader moving there is no boost.
    f->pos = {300, 100, 0};
    f->oldpos = f->pos;
    f->vel = {0, 0, 0};
    f->ai.safety_time = 0;
    human_update(f);
    if (f->ai.safety_time == 0) {
        EXPECT_NEAR(k_of(), 0.1f, 2e-4f);
    }
}

TEST_F(HumansTick, TheOffMapCounterRunsWhileTheFollowerIsAway) {
    THING *leader = human(100, 100);
    game.players[0] = leader;
    leader->arrival_pos = {5, 5};
    THING *f = human(100, 100);
    f->mapid = 1;
    map_select(1);
    for (int tick = 0; tick < 61; ++tick) human_update(f);
    EXPECT_EQ(f->offscreen_counter, 61);
    f->mapid = 0;
    map_select(0);
    human_update(f);
    EXPECT_EQ(f->offscreen_counter, 0);
}

TEST_F(HumansTick, FloatingFlapsEvenWhenThePeriodRoundsToZero) {
    THING *h = human(100, 100);
    CHARACTER *c = chara(h);
    c->floatval = 200.0f;  // 150 / 200 truncates to 0
    c->floatheight = 8.0f;
    std::vector<int> frames;
    for (game_ticks = 10; game_ticks < 14; ++game_ticks) {
        human_update(h);
        frames.push_back(h->legframe);
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(std::isfinite(h->vel.z));
    // The period is 150 / floatval ticks, or the toggle when one is set.
    struct Row { float floatval; int16_t toggle; std::vector<int> frames; } rows[] = {
        {50.0f, 0, {1, 1, 1, 2, 2, 2, 1}}, {50.0f, 2, {1, 1, 2, 2, 1, 1, 2}},
    };
    for (const Row &r : rows) {
        c->floatval = r.floatval;
        c->floattoggle = r.toggle;
        frames.clear();
        for (game_ticks = 0; game_ticks < 7; ++game_ticks) {
            human_update(h);
            frames.push_back(h->legframe);
        }
        EXPECT_EQ(frames, r.frames) << r.floatval << " " << r.toggle;
    }
    // Hurt to the last point it still floats.
    c->health = 1;
    c->floattoggle = 2;
    game_ticks = 2;
    h->legframe = 0;
    human_update(h);
    EXPECT_EQ(h->legframe, 2);
}

TEST_F(HumansTick, DoorUseRefusals) {
    THING *h = human(100, 100);
    map_select(1);
    TILE *door = map_set_tile(2, 3, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    door->state = 2;
    EXPECT_EQ(human_use_door(h, door, 2, 3), 0);
    door->state = 0;
    EXPECT_EQ(human_use_door(nullptr, door, 2, 3), 0);
    EXPECT_EQ(human_use_door(h, nullptr, 2, 3), 0);
    // The map refuses a point that holds no door: nothing moves, though the use is answered.
    EXPECT_EQ(human_use_door(h, door, 5, 5), 1);
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_EQ(h->vel.x, 0.0f);
    // A linked door on the bottom edge: shutting it leans the human back, opening pulls it in.
    door->destx = 3;
    door->desty = 4;
    door->edge = EDGE_BOTTOM;
    door->info = -1;
    struct Row { int8_t state; int8_t after; int32_t counter; float vy; } rows[] = {{0, 1, -20, 0.25f}, {1, 0, 20, -0.25f}};
    for (const Row &r : rows) {
        door->state = r.state;
        h->vel = {0, 0, 0};
        h->anim.state = 0;
        EXPECT_EQ(human_use_door(h, door, 2, 3), 1) << int(r.state);
        EXPECT_EQ(door->state, r.after);
        EXPECT_EQ(h->anim.state, 7);
        EXPECT_EQ(h->anim.counter, r.counter);
        EXPECT_FLOAT_EQ(h->vel.y, r.vy);
    }
}

// A door is not shut on anyone standing in it: its own cell, the cell above
// that holds a bottom door's upper half, or the far door's cell; opening is
// never held back, and only humans count.
TEST_F(HumansTick, ADoorIsNeverShutOnAHumanStandingInIt) {
    THING *h = human(100, 100);
    map_select(0);
    ASSERT_NE(map_set_tile(3, 4, TILE_LINK_DOOR), nullptr);  // the far side
    map_select(1);
    TILE *door = map_set_tile(2, 3, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    door->destx = 3;
    door->desty = 4;
    door->roomid = 0;
    door->locationid = 1;
    door->edge = EDGE_BOTTOM;
    door->info = -1;
    struct Row {
        const char *who;
        int map, kind, above;  // where someone stands (kind 0: nobody), the kind of the cell above the door
        float x, y;
        int8_t from, after;
    } rows[] = {
        {"nobody", 1, 0, TILE_DOOR, 0, 0, 0, 1},
        {"in the door's cell", 1, THING_HUMAN, TILE_DOOR, 40, 56, 0, 0},
        {"in its upper half", 1, THING_HUMAN, TILE_DOOR, 36, 44, 0, 0},
        {"in the floor above", 1, THING_HUMAN, TILE_FLOOR, 40, 40, 0, 1},
        {"beside it", 1, THING_HUMAN, TILE_DOOR, 56, 56, 0, 1},
        {"in the far door", 0, THING_HUMAN, TILE_DOOR, 56, 72, 0, 0},
        {"at its cell on another map", 0, THING_HUMAN, TILE_DOOR, 40, 56, 0, 1},
        {"at its cell on an unbuilt map", 5, THING_HUMAN, TILE_DOOR, 40, 56, 0, 1},
        {"a zombie in it", 1, THING_ZOMBIE, TILE_DOOR, 40, 56, 0, 1},
        {"in it, opening", 1, THING_HUMAN, TILE_DOOR, 40, 56, 1, 0},
    };
    for (const Row &r : rows) {
        map_select(1);
        map_set_tile(2, 2, r.above);
        THING *other = nullptr;
        if (r.kind) {
            map_select(r.map);
            other = r.kind == THING_HUMAN ? human(r.x, r.y) : thing(r.kind, r.x, r.y);
            map_select(1);
        }
        door->state = r.from;
        EXPECT_EQ(human_use_door(h, door, 2, 3), 1) << r.who;
        EXPECT_EQ(door->state, r.after) << r.who;
        if (other) thing_free(other);
    }
}

TEST_F(HumansTick, AnActionThingInReachIsOfferedWithAnIcon) {
    THING *h = human(100, 100);
    game.players[0] = h;
    h->aim_angle = 90;
    THING *box = thing(THING_ITEM, 112, 100);
    box->action = 7;  // any handler
    box->action_icon = 321;
    box->spriteid = 5;  // an item the scan can see
    // Reach: 8 px from the point ahead of the human to the thing's edge.
    struct Row { float x; bool offered; } rows[] = {{112, true}, {120, true}, {120.5f, false}, {140, false}};
    for (const Row &r : rows) {
        particles_init();
        box->pos.x = r.x;
        rebuild_buckets();  // the target scan finds it
        h->use_offered = 0;
        human_update(h);
        bool icon = false;
        for (int i = 0; i < PARTICLE_MAX; ++i) icon = icon || (particle_get(i)->update && particle_get(i)->spriteid == 321);
        EXPECT_EQ(icon, r.offered) << r.x;
    }
    // The fourth player sees it too.
    game.players[0] = nullptr;
    game.players[3] = h;
    particles_init();
    box->pos.x = 112;
    rebuild_buckets();
    h->use_offered = 0;
    human_update(h);
    int icons = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) icons += particle_get(i)->update && particle_get(i)->spriteid == 321;
    EXPECT_EQ(icons, 1);
    game.players[3] = nullptr;
}

// The leader gets a talk item's icon unless the item is stunned; a human that close is talked to instead.
TEST_F(HumansTick, ATalkItemsIconIsForAFreeItemNotAHuman) {
    auto icons = [](int32_t sprite) {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == sprite;
        return n;
    };
    struct Row { int type; int16_t stun; int item_icons, talk_icons; } rows[] = {
        {THING_ITEM, 0, 1, 0}, {THING_ITEM, 3, 0, 0}, {THING_HUMAN, 0, 0, 1},
    };
    for (const Row &r : rows) {
        game_things_init();
        particles_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        h->aim_angle = 90;
        THING *o = r.type == THING_HUMAN ? human(112, 100) : thing(THING_ITEM, 112, 100);
        o->cyoa = 1;
        o->stun = r.stun;
        o->spriteid = 5;
        rebuild_buckets();
        human_update(h);
        EXPECT_EQ(icons(particles_base_id + 49), r.item_icons) << r.type << " " << r.stun;
        EXPECT_EQ(icons(particles_base_id + 48), r.talk_icons) << r.type << " " << r.stun;
    }
    // The item's icon is tinted only while it holds loot of a kind and an amount.
    struct Loot { uint8_t loot; int16_t amount; bool tinted; } loots[] = {{0, 0, false}, {4, 0, false}, {0, 2, false}, {4, 2, true}};
    float plain[3] = {0, 0, 0};
    for (const Loot &r : loots) {
        game_things_init();
        particles_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        h->aim_angle = 90;
        THING *o = thing(THING_ITEM, 112, 100);
        o->cyoa = 1;
        o->spriteid = 5;
        o->loot = r.loot;
        o->amount = r.amount;
        rebuild_buckets();
        human_update(h);
        const PARTICLE *icon = nullptr;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 49) icon = particle_get(i);
        ASSERT_NE(icon, nullptr) << int(r.loot) << " " << r.amount;
        if (!r.loot && !r.amount) plain[0] = icon->r, plain[1] = icon->g, plain[2] = icon->b;
        const bool same = icon->r == plain[0] && icon->g == plain[1] && icon->b == plain[2];
        EXPECT_EQ(!same, r.tinted) << int(r.loot) << " " << r.amount;
    }
}

// A thing the human overlaps stays its overlap while its edge is within 2 radii plus 8 px of the point ahead.
TEST_F(HumansTick, AnOverlapIsKeptWithinReach) {
    // A car counts by its half box: 20 px wide, its near side at x - 10.
    struct Row { float x; bool kept; bool car = false; } rows[] = {
        {128.0f, true}, {128.5f, false}, {134.0f, true, true}, {140.0f, false, true},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        h->aim_angle = 90;  // the point ahead is (108, 100); the reach 16
        THING *box = thing(THING_ITEM, r.x, 100);
        if (r.car) {
            box->subtypeid = ITEM_VEHICLE;
            box->rad = {20, 12, 16};
        }
        box->action = 7;
        h->overlap_id = box->id;
        human_update(h);
        EXPECT_EQ(h->overlap_id == box->id, r.kept) << r.x;
    }
}

// A weapon on the floor is offered before a usable tile only while the nearest zombie is more than 64 px away.
TEST_F(HumansTick, AWeaponIsOfferedBeforeATileOnlyWithNoZombieNear) {
    map_tile(7, 6)->tile_events = 1;  // usable, straight ahead
    // The tile's probe leaves where it found the tile; the weapon's offer comes first or alone.
    struct Row { float zombie_dx; float tile_x; } rows[] = {
        {63.995f, 7 * 16 + 8},  // the scan rounds its distance up to exactly 4096
        {64.0f, -1},            // and 4096 itself up to 4097: far enough
        {64.5f, -1},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(7 * 16 + 8, 7 * 16 + 4);
        h->aim_angle = 0.0f;
        THING *w = thing(THING_ITEM, h->pos.x, h->pos.y + 5);
        w->subtypeid = ITEM_WEAPON;
        w->itemtype = 3;
        w->spriteid = 5;
        thing(THING_ZOMBIE, h->pos.x + r.zombie_dx, h->pos.y);
        rebuild_buckets();
        h->use_tile_pos = {-1, -1};
        human_update(h);
        EXPECT_EQ(h->nearest_interact_id, w->id) << r.zombie_dx;
        EXPECT_EQ(h->use_tile_pos.x, r.tile_x) << r.zombie_dx;
    }
}

TEST_F(HumansTick, BleedingRestAndSweat) {
    THING *h = human(100, 100);
    h->hitpoints = 0;
    h->thingseed = 0;
    game_ticks = 64;
    human_update(h);
    EXPECT_EQ(h->hitpoints, -1);  // one drop on the 64-tick mark
    game_ticks = 65;
    human_update(h);
    EXPECT_EQ(h->hitpoints, -1);
    // Drops fall from 0 down to -9 only, on the 64-tick mark of the human's seed, never from a pet.
    struct Bleed { int32_t hp; uint32_t tick; uint8_t sub; int32_t after; int16_t seed = 0; } bleeds[] = {
        {-9, 64, 0, -10}, {-10, 64, 0, -10}, {0, 32, 0, 0}, {0, 96, 0, 0}, {0, 128, 0, -1}, {1, 128, 0, 1},
        {0, 64, 1, 0}, {0, 54, 0, -1, 10}, {0, 74, 0, 0, 10},  // the mark is of seed plus tick
    };
    for (const Bleed &r : bleeds) {
        h->thingseed = r.seed;
        h->hitpoints = r.hp;
        h->subtypeid = r.sub;
        game_ticks = r.tick;
        human_update(h);
        EXPECT_EQ(h->hitpoints, r.after) << r.hp << " at " << r.tick << " sub " << int(r.sub);
    }
    h->subtypeid = 0;
    h->thingseed = 0;
    h->hitpoints = -1;
    // Rest every 16 ticks of its own: trunc(0.2 (FITNESS - 1) + 1), at least 1.
    struct Row { int fitness; int16_t cooldown; int weapon_ranged; int8_t before, after; } rows[] = {
        {6, 0, 0, 10, 8}, {0, 0, 0, 10, 9}, {6, 5, 0, 10, 10}, {6, 5, 1, 10, 8},
        {6, 0, 0, 2, 0}, {6, 0, 0, 1, 0},  // rested to 0, never below
    };
    weapon_info(4)->anim = WEAPON_FUNC_SHOOT;
    weapon_info(4)->ammo_type = 4;
    chara(h)->loot[4] = 50;  // a gun with rounds
    for (const Row &r : rows) {
        chara(h)->stats[STAT_FITNESS] = static_cast<int8_t>(r.fitness);
        chara(h)->weapona = r.weapon_ranged ? 4 : 0;
        chara(h)->stackeda = r.weapon_ranged;
        h->fatigue = r.before;
        h->cooldown = r.cooldown;
        h->tick_count = 32 * 3 + 16;  // a rest tick, not a sweat tick
        human_update(h);
        EXPECT_EQ(h->fatigue, r.after) << r.fitness << " " << r.cooldown << " " << r.weapon_ranged;
    }
    // A carrier rests even while its swing cools down.
    THING *load = thing(THING_ITEM, 100, 100);
    h->carryid = load->id;
    load->carrierid = h->id;
    chara(h)->weapona = 0;
    chara(h)->stackeda = 0;
    chara(h)->stats[STAT_FITNESS] = 6;
    h->fatigue = 10;
    h->cooldown = 5;
    h->tick_count = 32 * 3 + 16;
    game_ticks = 65;
    human_update(h);
    EXPECT_EQ(h->fatigue, 8);
    h->carryid = 0;
    load->carrierid = 0;
    h->cooldown = 0;
    // Sweat: a white drop every 32 ticks while fatigued.
    particles_init();
    h->fatigue = 62;
    h->flip = 1;  // the drop faces the other way
    h->tick_count = 33;
    human_update(h);
    EXPECT_EQ(particles_active(), 0);
    h->tick_count = 64;
    human_update(h);
    bool sweat = false;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE *p = particle_get(i);
        if (p->update && p->state == -1 && p->r == 1.0f && p->b == 1.0f) {
            sweat = true;
            EXPECT_FLOAT_EQ(p->pos_z, -12.0f);  // from a little above where blood drips
            EXPECT_FLOAT_EQ(p->vel_z, -0.8f);
            EXPECT_EQ(p->spriteid, glyphs_base_id + 155);
            EXPECT_EQ(p->flipx, 0);
        }
    }
    EXPECT_TRUE(sweat);
    // Unflipped, the drop is flipped.
    particles_init();
    h->flip = 0;
    h->fatigue = 62;
    h->tick_count = 64;
    human_update(h);
    int flipped = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        flipped += p->update && p->state == -1 && p->r == 1.0f && p->b == 1.0f && p->flipx == 1;
    }
    EXPECT_EQ(flipped, 1);
    // Rested to 59 on the same tick: no sweat.
    particles_init();
    h->fatigue = 61;
    h->tick_count = 64;
    human_update(h);
    int drops = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        drops += p->update && p->state == -1 && p->r == 1.0f && p->b == 1.0f;
    }
    EXPECT_EQ(h->fatigue, 59);
    EXPECT_EQ(drops, 0);
}

// Marks every tile around the human at (x, y) as usable, and chooses the tile
// use: whether its stun follows shows whether the tile was offered at all.
void choose_tile_use(THING *h) {
    const int tx = static_cast<int>(h->pos.x / 16), ty = static_cast<int>(h->pos.y / 16);
    for (int y = ty - 1; y <= ty + 1; ++y)
        for (int x = tx - 1; x <= tx + 2; ++x)
            if (TILE *t = map_tile(x, y)) t->tile_events = 1;
    h->use_chosen = USE_FLAG_TILE_ACTION;
    h->stun = 0;
}
bool tile_used(const THING *h) { return h->stun == 20; }

// An offer made earlier in the tick ends the offers: the tile ahead is not offered with it.
TEST_F(HumansTick, AnEarlierOfferEndsTheOffers) {
    enum Kind { NONE, CARRYING_TIRED, TALK_ITEM, ACTION, CARRY_OFFER, TRUNK, LOOTING };
    struct Row { const char *what; Kind kind; bool used; int plain_icons; } rows[] = {
        {"nothing else: the tile, with its plain icon", NONE, true, 1},
        {"carrying, too tired to carry on", CARRYING_TIRED, false, 0},
        {"a talk item for the leader", TALK_ITEM, false, 1},
        {"an action thing in reach, its icon the plain one", ACTION, false, 1},
        {"a touched box to carry", CARRY_OFFER, false, 0},
        {"the trunk from behind the car", TRUNK, false, 0},
        {"looting", LOOTING, false, 0},
    };
    for (const Row &r : rows) {
        game_things_init();
        particles_init();
        THING *h = human(r.kind == TRUNK ? 180.0f : 100.0f, 100);
        game.players[0] = h;
        h->aim_angle = 90;
        THING *car = nullptr;
        switch (r.kind) {
        case NONE: break;
        case CARRYING_TIRED: {
            THING *box = thing(THING_ITEM, 100, 100);
            h->carryid = box->id;
            box->carrierid = h->id;
            h->fatigue = 62;
            break;
        }
        case TALK_ITEM:
        case ACTION: {
            THING *o = thing(THING_ITEM, 112, 100);
            o->spriteid = 5;
            (r.kind == TALK_ITEM ? o->cyoa : o->action) = 7;
            break;
        }
        case CARRY_OFFER: {
            THING *box = thing(THING_ITEM, 104, 100);
            box->spriteid = 5;
            h->overlap_id = static_cast<uint16_t>(box->id);
            break;
        }
        case TRUNK:
            car = thing(THING_ITEM, 200, 100);
            car->subtypeid = ITEM_VEHICLE;
            car->rad.x = 20;
            car->spriteid = 5;
            car->mass = 1000;
            game_set_vehicle(car);
            break;
        case LOOTING: h->anim.state = 8; break;
        }
        rebuild_buckets();
        choose_tile_use(h);
        human_update(h);
        EXPECT_EQ(tile_used(h), r.used) << r.what;
        int plain = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            plain += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 49;
        EXPECT_EQ(plain, r.plain_icons) << r.what;
        if (car) game_set_vehicle(nullptr);
    }
}

// A thing touched in reach that can be talked to, used or carried becomes the
// interaction, ahead of the scan's nearest.
TEST_F(HumansTick, ATouchedThingInReachIsTheInteraction) {
    THING *h = human(100, 100);
    h->aim_angle = 90;
    THING *nearest = thing(THING_ITEM, 106, 100);
    nearest->spriteid = 5;
    THING *touched = thing(THING_ITEM, 116, 100);
    touched->spriteid = 5;
    touched->action = 7;
    h->overlap_id = static_cast<uint16_t>(touched->id);
    rebuild_buckets();
    human_update(h);
    EXPECT_EQ(h->nearest_interact_id, touched->id);
    // Touched, its action reaches two radii plus 8 px: 12 px off, the leader is offered it.
    game.players[0] = h;
    particles_init();
    touched->pos.x = 126;
    h->overlap_id = static_cast<uint16_t>(touched->id);
    rebuild_buckets();
    human_update(h);
    int icons = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        icons += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 49;
    EXPECT_EQ(icons, 1);
}

// Under the exit marker the offers go on, unless the edge-leave fired this tick.
TEST_F(HumansTick, TheExitMarkerEndsTheOffersOnlyWhenItFires) {
    THING *h = human(100, 0.5f);
    game.players[0] = h;
    mapgen_room(0)->edges[EDGE_TOP].leave = 1;
    scripted_dir = {0, -1};
    struct Row { const char *what; float aim; bool fresh; int events; bool used; float dx = 0, dy = -1; } rows[] = {
        {"fires", 0.0f, true, 1, false},
        {"the delay after it runs", 0.0f, false, 0, true},
        {"aimed away", 50.0f, true, 0, true},
        {"stepping along the band, still on the map", 0.0f, true, 0, true, 1, 0},
    };
    for (const Row &r : rows) {
        if (r.fresh) {
            human_tick_reset();
            human_set_cmd_source(scripted_source);
        }
        session.main_event_count = 0;
        h->pos = {100, 0.5f, 0};
        scripted_dir = {r.dx, r.dy};
        h->move_dir = {r.dx, r.dy};
        h->aim_angle = r.aim;
        choose_tile_use(h);
        human_update(h);
        EXPECT_EQ(edge_events(), r.events) << r.what;
        EXPECT_EQ(tile_used(h), r.used) << r.what;
    }
}

// The attack's own refusals and throws, past the carried-thing throws.
TEST_F(HumansTick, AttacksThrowWhatIsThrownAndRefuseWhatMayNotBeUsed) {
    enum Kind { PLAIN, CARRY_USE, FORCE_ONLY, NO_USE, THROWN, THROWN_FROM_3, THROWN_FROM_4, OUTSIDE_TABLE, JUST_PAST_TABLE };
    struct Row { const char *what; Kind kind; int32_t cmd; bool thrown, swings; } rows[] = {
        {"a plain swing", PLAIN, CMD_FLAG_ATTACK, false, true},
        {"a carry use with nothing carried", CARRY_USE, 0, false, false},
        {"a forced throw without the attack", FORCE_ONLY, 0, false, false},
        {"a weapon it may not use falls", NO_USE, CMD_FLAG_ATTACK, false, false},
        {"a thrown weapon is thrown", THROWN, CMD_FLAG_ATTACK, true, false},
        {"a throw winding up goes on", THROWN_FROM_3, CMD_FLAG_ATTACK, false, false},
        {"a throw under way goes on", THROWN_FROM_4, CMD_FLAG_ATTACK, false, false},
        {"an id outside the table is weapon 0, thrown", OUTSIDE_TABLE, CMD_FLAG_ATTACK, true, false},
        {"the first id past the table too", JUST_PAST_TABLE, CMD_FLAG_ATTACK, true, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        CHARACTER *c = chara(h);
        c->weapona = 3;
        c->stackeda = 1;
        weapon_info(3)->melee_thrown = r.kind == THROWN || r.kind == THROWN_FROM_3 || r.kind == THROWN_FROM_4;
        weapon_info(0)->melee_thrown = r.kind == OUTSIDE_TABLE || r.kind == JUST_PAST_TABLE;
        switch (r.kind) {
        case CARRY_USE: h->use_chosen = USE_FLAG_CARRY; break;
        case FORCE_ONLY: h->force_throw = 1; break;
        case NO_USE: c->use_info = USE_INFO_NO_USE_WEAPON; break;
        case THROWN_FROM_3:
        case THROWN_FROM_4:
            h->anim.state = r.kind == THROWN_FROM_3 ? 3 : 4;
            h->anim.counter = -10;
            break;
        case OUTSIDE_TABLE:
        case JUST_PAST_TABLE:
            c->weapona = 0;
            c->stackeda = 0;
            c->weapon_default = r.kind == OUTSIDE_TABLE ? 5000 : WEAPON_COUNT;
            break;
        default: break;
        }
        scripted_cmd = r.cmd;
        human_update(h);
        if (r.thrown) {
            EXPECT_EQ(h->anim.state, 3) << r.what;
        }
        EXPECT_EQ(h->anim.weapon_counter != 0, r.swings) << r.what;
        if (r.swings) {
            EXPECT_GT(h->cooldown_set, 0) << r.what;
        } else {
            EXPECT_EQ(h->cooldown_set, r.thrown ? 30 : 0) << r.what;
        }
        if (r.kind == NO_USE) {
            EXPECT_EQ(c->weapona, 0);
        }
    }
    weapon_info(3)->melee_thrown = 0;
    weapon_info(0)->melee_thrown = 0;
}

// A swing tires by its cooldown over 7 times the weapon's scale: even by 1.
TEST_F(HumansTick, ASwingTiresEvenByOne) {
    THING *h = human(100, 100);
    game.players[0] = h;
    chara(h)->weapona = 3;
    chara(h)->stackeda = 1;
    const float cool = human_cooldown_time(h);
    weapon_info(3)->melee_fatigue_scale = 7.5f / cool;  // 1.07: one point
    scripted_cmd = CMD_FLAG_ATTACK;
    human_update(h);
    EXPECT_EQ(h->fatigue, 1);
    weapon_info(3)->melee_fatigue_scale = 0.0f;
}

int command_runs = 0;
void word_command_rec(fs_system *) { ++command_runs; }
const fs_func_row command_test_words[] = {{"cmd-rec", word_command_rec, 0}};

// The character's command modifiers run at an attack or a swap, only with both cooldowns run out.
TEST_F(HumansTick, CommandModifiersRunAtAFreeAttack) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), command_test_words);
    ASSERT_EQ(script_do(": on-cmd cmd-rec drop ;"), 0);
    std::memset(game.mods, 0, sizeof game.mods);
    game.mods[3].command = script_find_word_handle("on-cmd");
    struct Row { int32_t cmd; int16_t cooldown, action_cooldown; int runs; } rows[] = {
        {CMD_FLAG_ATTACK, 0, 0, 1}, {CMD_FLAG_SWAP, 0, 0, 1}, {0, 0, 0, 0}, {CMD_FLAG_ATTACK, 4, 0, 0},
        {CMD_FLAG_ATTACK, 0, 4, 0},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        game.players[0] = h;
        chara_set_modnum(chara(h), 3);
        h->cooldown = r.cooldown;
        h->action_cooldown = r.action_cooldown;
        scripted_cmd = r.cmd;
        command_runs = 0;
        human_update(h);
        EXPECT_EQ(command_runs, r.runs) << r.cmd << " " << r.cooldown << " " << r.action_cooldown;
    }
    game.mods[3].command = 0;
}

// The leader glimpses the zombies behind an open link door within 32 px, in
// the room the door leads to; nobody else does, nor through a closed door.
TEST_F(HumansTick, TheLeaderGlimpsesZombiesThroughAnOpenDoor) {
    struct Row { const char *what; bool leader; int8_t far_state; uint8_t room; int glimpses; } rows[] = {
        {"the leader, open", true, 0, 0, 1},
        {"another human", false, 0, 0, 0},
        {"the far door closed", true, 1, 0, 0},
        {"a room past the maps", true, 0, 255, 0},
    };
    for (const Row &r : rows) {
        game_things_init();
        for (THING *&p : game.players) p = nullptr;
        particles_init();
        map_select(1);
        game.curmapview = 1;
        THING *h = human(200, 200);
        if (r.leader) game.players[0] = h;
        TILE *door = map_set_tile(13, 12, TILE_LINK_DOOR);  // centre (216, 200): 16 px off
        ASSERT_NE(door, nullptr);
        door->destx = 5;
        door->desty = 5;
        door->roomid = r.room;
        door->state = 1;
        TILE *same = map_set_tile(5, 5, TILE_LINK_DOOR);  // where a room past the maps would be looked for
        same->state = 0;
        THING *near_same = thing(THING_ZOMBIE, 88, 88);
        near_same->mapid = 1;
        map_select(0);
        TILE *far = map_set_tile(5, 5, TILE_LINK_DOOR);
        ASSERT_NE(far, nullptr);
        far->state = r.far_state;
        THING *z = thing(THING_ZOMBIE, 88, 88);
        z->mapid = 0;
        map_select(1);
        rebuild_buckets();
        human_update(h);
        int glimpses = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            glimpses += particle_is_active(p) && p->r == 0.25f && p->ticks == 1 &&
                        (p->hook_ref == z->id || p->hook_ref == near_same->id);
        }
        EXPECT_EQ(glimpses, r.glimpses) << r.what;
        map_select(0);
        map_set_tile(5, 5, TILE_FLOOR);
        map_select(1);
        map_set_tile(5, 5, TILE_FLOOR);
        map_set_tile(13, 12, TILE_FLOOR);
        map_select(0);
    }
    game.curmapview = 0;
}

// An open door nearby that has no link yet is linked when the human is in a
// room, never on the region map: a far map past those in use is refused aloud.
TEST_F(HumansTick, AnOpenUnlinkedDoorIsLinkedOnlyInARoom) {
    for (int map : {1, 0}) {
        game_things_init();
        map_select(map);
        THING *h = human(200, 200);
        h->mapid = static_cast<uint8_t>(map);
        TILE *door = map_set_tile(13, 12, TILE_LINK_DOOR);
        ASSERT_NE(door, nullptr);
        door->state = 0;
        door->roomid = 7;  // past game.map_count
        error_clear_log();
        human_update(h);
        const char *said = error_context_at(0)->text;
        EXPECT_EQ(said && std::string(said) == "door map in use", map != 0) << map;
        map_set_tile(13, 12, TILE_FLOOR);
        map_select(0);
    }
}

// The mark near an open edge as a player sees it, from the sample sheets in a
// window: the leader walks toward each open edge a step at a time, and from
// the step that enters the edge's band to the one that leaves the map every
// frame shows a yellow arrow reaching off the map past the mark, and none
// back toward the leader; the party leaves only at the map's last pixels.
class HumansTickDrawn : public HumansTick {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kit::open_window()); }
    static void TearDownTestSuite() { kit::close_sheets(); }
    void SetUp() override {
        HumansTick::SetUp();
        ASSERT_TRUE(kit::load_sheets());
        particles_init();
    }
    void TearDown() override {
        game.players[0] = nullptr;
        particles_init();
        HumansTick::TearDown();
    }
};

TEST_F(HumansTickDrawn, AnOpenEdgeShowsItsArrowOnEveryStepBeforeTheLeaderLeaves) {
    THING *h = human(320, 240);
    game.players[0] = h;
    for (int e : {EDGE_TOP, EDGE_RIGHT, EDGE_BOTTOM, EDGE_LEFT}) mapgen_room(0)->edges[e].leave = 1;
    // The map is 640 by 480; each walk starts 40 pixels from its edge.
    struct Walk { const char *edge; float x, y, dx, dy, aim; } walks[] = {
        {"left", 40.5f, 240, -1, 0, 270}, {"right", 599.5f, 240, 1, 0, 90},
        {"top", 320, 40.5f, 0, -1, 0},    {"bottom", 320, 439.5f, 0, 1, 180},
    };
    for (const Walk &w : walks) {
        human_tick_reset();
        human_set_cmd_source(scripted_source);
        session.main_event_count = 0;
        scripted_dir = {w.dx, w.dy};
        h->pos = h->oldpos = {w.x, w.y, 0};
        int shown = 0, in_band = 0, steps = 0;
        // Each tick the human walks on by its own velocity.
        for (; edge_events() == 0 && steps < 400; ++steps) {
            particles_init();
            h->aim_angle = w.aim;
            const bool band = w.dx < 0 ? h->pos.x < 24 : w.dx > 0 ? h->pos.x > 615 : w.dy < 0 ? h->pos.y < 24 : h->pos.y > 455;
            human_update(h);
            const PARTICLE *mark = nullptr;
            for (int i = 0; i < PARTICLE_MAX && !mark; ++i)
                if (particle_is_active(particle_get(i)) && particle_get(i)->draw == particle_fn_register(exit_draw))
                    mark = particle_get(i);
            in_band += band;
            EXPECT_EQ(mark != nullptr, band) << w.edge << " at " << h->pos.x << ", " << h->pos.y;
            if (!mark) continue;
            const float mx = mark->pos_x, my = mark->pos_y;
            particles_update();  // as the mission tick does before the frame
            zov_ticks.fetch_add(1);
            draw_reset();
            draw_clear(0, 0, 0);
            turtle_reset();
            turtle_set_scale(1, 1);
            particles_draw(0, mx - 240.0f, my - 160.0f);  // the mark at (240, 160)
            sprite_batch_draw(atlas_get(0));
            glFinish();
            const kit::YellowSpread y = kit::yellow_around(240, 160, 24);
            const int out = w.dx < 0 ? y.left : w.dx > 0 ? y.right : w.dy < 0 ? y.up : y.down;
            const int back = w.dx < 0 ? y.right : w.dx > 0 ? y.left : w.dy < 0 ? y.down : y.up;
            EXPECT_GE(out, 9) << w.edge << " at " << h->pos.x << ", " << h->pos.y;
            EXPECT_LE(back, 7) << w.edge << " at " << h->pos.x << ", " << h->pos.y;
            shown += out >= 9 && back <= 7;
        }
        EXPECT_EQ(edge_events(), 1) << w.edge;
        const float last = w.dx < 0 ? h->pos.x : w.dx > 0 ? 640 - h->pos.x : w.dy < 0 ? h->pos.y : 480 - h->pos.y;
        EXPECT_LT(last, 2.0f) << w.edge << ": the party leaves at the map's last pixels";
        EXPECT_GE(in_band, 15) << w.edge;
        EXPECT_EQ(shown, in_band) << w.edge << ": the arrow shows on every step through the band";
    }
}

}  // namespace
