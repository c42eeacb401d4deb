#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fdict.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "framework/core/state.h"
#include "src/character.h"
#include "src/cyoa.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/scripting_mapgen.h"
#include "console_capture.h"
#include "bucket_kit.h"
#include "script_kit.h"
#include "src/main_services.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/thing_move.h"
#include "src/game.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/scripting_things.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "src/weapons.h"

namespace {


// User values: T#slot (0 the dummy) T#null C#index E#slot.
std::string thing_text(const fs_value *v) {
    char buf[96] = "";
    if (v->type == fs_user_type(FORTH_USERTYPE_THING))
        v->user ? std::snprintf(buf, sizeof buf, "T#%d", thing_id(static_cast<THING *>(v->user)))
                : std::snprintf(buf, sizeof buf, "T#null");
    else if (v->type == fs_user_type(2))
        std::snprintf(buf, sizeof buf, "C#%d", chara_id(static_cast<CHARACTER *>(v->user)));
    else if (v->type == fs_user_type(3))
        std::snprintf(buf, sizeof buf, "E#%d", synth_effect_index(static_cast<SYNTH_EFFECT_STATE *>(v->user)));
    return buf;
}
std::string thing_stack() { return script_stack_text(sys(), thing_text); }

class ScriptingThings : public kit::ScriptTable {
protected:
    void SetUp() override {
        for (int id = 1; id >= 0; --id) ASSERT_TRUE(kit::floor_map(id, 32, 32));
        game.leader_playerid = 0;
        map_anchor = VEC2{};
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        // Things 1 (at 100, 50) and 2 (at 200, 50) on map 0.
        for (int i = 0; i < 2; ++i) {
            THING *t = thing_new(THING_ITEM);
            ASSERT_EQ(thing_id(t), i + 1);
            t->pos = {100.0f + 100.0f * i, 50.0f, 0.0f};
            t->mapid = 0;
        }
    }
    void TearDown() override { script_reset(); }
};

TEST_F(ScriptingThings, WordsAndAccessorsThroughTheHost) {
    struct Row {
        const char *text;
        int result;
        const char *stack;
    };
    const Row rows[] = {
        // accessors: kinds wrap, shared storage
        {"200 1 #thing .layer! 1 #thing .layer@", 0, "i:-56"},
        {"258 1 #thing .ai.state! 1 #thing .zomb.state@", 0, "i:2"},
        {"7 1 #thing .weapon_state.hint! 1 #thing .chassis@", 0, "i:7"},
        {"70000 1 #thing .stun! 1 #thing .stun@", 0, "i:4464"},
        {"1.5 1 #thing .mpg! 1 #thing .weapon_state.user@", 0, "f:1.5"},
        {"1 #thing .pos.x@ 1 #thing .id@ 1 #thing .typeid@", 0, "f:100 i:1 i:3"},
        {"0 1 #thing .events! 1 #thing .events@", 0, "i:0"},
        // identity and selection
        {"1 #thing 0 #thing 600 #thing -1 #thing", 0, "T#1 T#null T#null T#null"},
        {"1 #thinga 3 #thinga 2 #thing thing#", 0, "T#null T#3 i:2"},
        {"2 #thing select last-thing", 0, "T#2"},
        {"1 #thing last-thing! last-thing thing#", 0, "i:1"},
        // position and shape, in tiles by 16
        {"1 0 1 #thing .jump 1 #thing .pos", 0, "f:116 f:50"},
        {"0.5 1 #thing .jumpy 1 #thing .pos3", 0, "f:116 f:58 f:0"},
        {"2.9 3.9 anchor! anchor", 0, "f:40 f:56"},
        {"-0.5 0 anchor! anchor", 0, "f:8 f:8"},
        {"1 #thing .tpos 2 1 #thing .tpos.y! 1 #thing .tpos.y@", 0, "f:7.25 f:3.625 f:2"},
        {"1 #thing .tpos.x@ 2 1 #thing .tpos.x! 1 #thing .pos.x@", 0, "f:7.25 f:32"},
        {"-1 1 #thing .jumpx 1 #thing .pos", 0, "f:16 f:32"},
        {"1 2 3 1 #thing .vel3! 1 #thing .vel", 0, "f:1 f:2"},
        {"4 5 1 #thing .vel! 1 #thing .vel3 7 8 1 #thing .pos! 1 #thing .pos3", 0, "f:4 f:5 f:3 f:7 f:8 f:0"},
        {"9 1 #thing .pos.z! 1 2 1 #thing .pos! 1 #thing .pos.z@", 0, "f:9"},  // the 2-D store keeps z
        {"1 2 3 1 #thing .pos3! 1 #thing .pos3 9 1 #thing .pos.z!", 0, "f:1 f:2 f:3"},
        {"2 3 1 #thing .pos3!", FS_ERR_UNDERFLOW, ""},
        {"tilew tileh", 0, "f:16 f:16"},
        // data block, indexes wrapped
        {"1 #thing 77 33 .databyte! 1 #thing 1 .databyte@", 0, "i:77"},
        {"1 #thing 5 9 .dataint! 1 #thing 1 .dataint@ 1 #thing 4 .databyte@", 0, "i:5 i:5"},
        {"1 #thing -1 255 .databyte! 1 #thing 31 .databyte@", 0, "i:255"},
        // each index its own cell: 18 is not 2, 6 is not 2
        {"1 #thing 9 18 .databyte! 1 #thing 18 .databyte@ 1 #thing 2 .databyte@", 0, "i:9 i:0"},
        {"1 #thing 3 6 .dataint! 1 #thing 6 .dataint@ 1 #thing 2 .dataint@", 0, "i:3 i:0"},
        // relations and small fields
        {"1 #thing .container 1 #thing .loot@ 1 #thing .amount@", 0, "i:1 i:1"},
        {"5 2 #thing .amount! 2 #thing .container 2 #thing .loot@ 2 #thing .amount@", 0, "i:0 i:5"},  // filled: kept
        {"1 #thing 2 #thing .pumpme 1 #thing .anim.state@ 1 #thing .targetid@", 0, "i:8 i:2"},
        {"2 #thing 1 #thing .take 2 #thing 1 #thing .insideof?", 0, "i:0"},
        {"2 1 #thing .inside_id! 2 #thing 1 #thing .insideof? 1 #thing 1 #thing .insideof? 0 1 #thing .inside_id!", 0,
         "i:1 i:0"},
        {"1 #thing .nearest 1 #thing .inside_id", 0, "T#null i:0"},
        {"1 #thing .as-pickup 1 #thing .subtypeid@ 1 #thing .mass@ 1 #thing .rad.z@", 0, "i:1 f:0.1 f:2"},
        {"1 #thing .walkover@ 1 #thing .no_hit@ 1 #thing .no_do_damage@", 0, "i:1 i:1 i:1"},
        {"2 #thing 1 #thing .enter 1 #thing .inside_id 2 #thing .inside_id 1 #thing .leave 1 #thing .inside_id", 0,
         "i:2 i:0 i:0"},
        {"5 1 #thing .rad.y! 3 1 #thing .bcircle! 1 #thing .rad.x@ 1 #thing .rad.y@", 0, "f:3 f:0"},
        {"5 1 #thing .as-weapon# 1 #thing .itemtype@ 1 #thing .subtypeid@", 0, "i:5 i:2"},
        {"1 #thing .attack 1 #thing .slotuse@", 0, "i:0"},
        {"THING_EVENT_FREE THING_EVENT_CUSTOM CMD_FLAG_RIGHT ANIM_ANGLE TILEFLAG_NO_EDGE_LIMIT", 0,
         "i:31 i:35 i:256 i:10 i:2"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(script_do(r.text), r.result) << console();
        EXPECT_EQ(thing_stack(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
    EXPECT_EQ(things[1].swap_attack, 1);  // .attack with the cooldown at 0
    EXPECT_EQ(things[1].take_id, 2);
}

TEST_F(ScriptingThings, SlidesStopBeforeWallsAndScatterFindsFreeFloor) {
    map_select(0);
    for (int y = 0; y < 32; ++y) map_set_tile(10, y, TILE_BLOCK);
    const struct Row { const char *text; float x, y; } rows[] = {
        {"0 0.01 1 #thing .slide", 100.0f, 50.0f},    // the vertical distance is cut to whole pixels
        {"0.01 1 #thing .slidey", 100.0f, 50.16f},
        {"-1 1 #thing .slidex", 84.0f, 50.16f},
        {"10 1 #thing .slidex", 159.0f, 50.16f},      // stops before the wall column at x 160
        {"-2 0.5 1 #thing .slide", 127.0f, 58.16f},   // ( dx dy thing -- ): each distance on its own axis
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(script_do(r.text), 0) << console();
        EXPECT_NEAR(thing_get(1)->pos.x, r.x, 1.0f);
        EXPECT_NEAR(thing_get(1)->pos.y, r.y, 0.001f);
    }
    // Scatter keeps off walls and off the other thing.
    thing_get(1)->rad = {4.0f, 0.0f, 1.0f};
    thing_get(2)->rad = {4.0f, 0.0f, 1.0f};
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(script_do("1 #thing .scatter"), 0);
        const THING *t = thing_get(1);
        EXPECT_NE(map_coord_tile(t->pos.x, t->pos.y)->id, TILE_BLOCK);
        EXPECT_FALSE(thing_is_overlap(t, thing_get(2)));
        EXPECT_GE(t->pos.x, 16.0f);
        EXPECT_LE(t->pos.x, 32 * 16.0f - 16.0f);
    }
    thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
    ASSERT_EQ(script_do("1 1 1 #thing .scatterxy"), 0);
    EXPECT_LE(std::fabs(thing_get(1)->pos.x - 40.0f), 16.0f);
    EXPECT_LE(std::fabs(thing_get(1)->pos.y - 40.0f), 16.0f);
    // A range of 0 keeps that axis; only a negative one spans the map.
    for (const char *text : {"2 0 1 #thing .scatterxy", "0 2 1 #thing .scatterxy"}) {
        SCOPED_TRACE(text);
        thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
        ASSERT_EQ(script_do(text), 0);
        EXPECT_EQ(text[2] == '0' ? thing_get(1)->pos.y : thing_get(1)->pos.x, 40.0f);
        EXPECT_LE(std::fabs(thing_get(1)->pos.x - 40.0f) + std::fabs(thing_get(1)->pos.y - 40.0f), 32.0f);
    }
    // A spot drawn anywhere: x then y, each 16 pixels in from the map's sides.
    thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
    mrand_seed = 99;
    uint32_t state = 99;
    const float want_x = static_cast<float>(rnd_ex(&state, 16, 32 * 16 - 16));
    const float want_y = static_cast<float>(rnd_ex(&state, 16, 32 * 16 - 16));
    ASSERT_NE(map_coord_tile(want_x, want_y)->id, TILE_BLOCK);
    ASSERT_EQ(script_do("1 #thing .scatter"), 0);
    EXPECT_EQ(thing_get(1)->pos.x, want_x);
    EXPECT_EQ(thing_get(1)->pos.y, want_y);
    // The thing of the last id counts among the others: covering the whole map, it
    // leaves no clear spot, and after fifty tries the thing stays put.
    THING *cover = &things[THING_ID_MAX];
    const THING kept_cover = *cover;
    cover->id = static_cast<uint16_t>(THING_ID_MAX);
    cover->mapid = 0;
    cover->pos = {256.0f, 256.0f, 0.0f};
    cover->rad = {1000.0f, 0.0f, 1.0f};
    thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
    mrand_seed = 99;
    state = 99;
    for (int i = 0; i < 2 * 50; ++i) mrand_ex(&state);
    ASSERT_EQ(script_do("1 #thing .scatter"), 0);
    EXPECT_EQ(thing_get(1)->pos.x, 40.0f);
    EXPECT_EQ(thing_get(1)->pos.y, 40.0f);
    EXPECT_EQ(mrand_seed, state);
    *cover = kept_cover;
    // And so does the thing of the first id.
    THING *first = thing_get(1);
    const THING kept_first = *first;
    first->pos = {256.0f, 256.0f, 0.0f};
    first->rad = {1000.0f, 0.0f, 1.0f};
    thing_get(2)->pos = {40.0f, 40.0f, 0.0f};
    ASSERT_EQ(script_do("2 #thing .scatter"), 0);
    EXPECT_EQ(thing_get(2)->pos.x, 40.0f);
    EXPECT_EQ(thing_get(2)->pos.y, 40.0f);
    *first = kept_first;
    // A free slot of the table is no thing to move.
    ASSERT_EQ(things[5].id, 0);
    things[5].pos = {40.0f, 40.0f, 0.0f};
    ASSERT_EQ(script_do("5 #thinga .scatter 1 1 5 #thinga .scatterxy"), 0) << console();
    EXPECT_EQ(things[5].pos.x, 40.0f);
    EXPECT_EQ(things[5].pos.y, 40.0f);
    // A range reaching far past the map's sides never leaves the thing off the map.
    for (int i = 0; i < 20; ++i) {
        thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
        ASSERT_EQ(script_do("100 100 1 #thing .scatterxy"), 0);
        EXPECT_NE(map_coord_tile(thing_get(1)->pos.x, thing_get(1)->pos.y), nullptr);
    }
    // With every tile solid, or no tile at all, the thing stays where it was.
    for (int32_t fill : {int32_t{TILE_BLOCK}, int32_t{TILE_NONE}}) {
        SCOPED_TRACE(fill);
        map_clear_to(fill);
        thing_get(1)->pos = {40.0f, 40.0f, 0.0f};
        ASSERT_EQ(script_do("1 #thing .scatter"), 0);
        EXPECT_EQ(thing_get(1)->pos.x, 40.0f);
        EXPECT_EQ(thing_get(1)->pos.y, 40.0f);
    }
}

TEST_F(ScriptingThings, PointSearchesReachAsFarAsTheRadius) {
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = {240.0f, 50.0f, 0.0f};  // 140 px from thing 1, two buckets away
    z->mapid = 0;
    // Sixteen items on one spot fill the answer's first stack; a seventeenth 10 px off needs a larger one.
    for (int i = 0; i < 17; ++i) {
        THING *t = thing_new(THING_ITEM);
        ASSERT_NE(t, nullptr);
        t->pos = {300.0f, i < 16 ? 300.0f : 310.0f, 0.0f};
        t->mapid = 0;
    }
    map_select(0);
    test_rebuild_buckets();
    const struct Row { const char *text; const char *stack; } rows[] = {
        {"100 50 0 things-in-xyrad depths swap drop", "i:1"},
        {"101 50 0 things-in-xyrad depths swap drop", "i:0"},
        {"100 50 100 things-in-xyrad depths swap drop", "i:2"},
        {"100 50 150 things-in-xyrad depths swap drop", "i:3"},
        {"100 50 150 zombs-in-xyrad depths swap drop", "i:1"},
        {"100 50 150 zombs-in-xyrad pops thing# swap drop", "i:3"},
        {"400 400 10 things-in-xyrad sizes swap depths swap drop", "i:16 i:0"},  // none found: still a stack of 16
        {"300 300 0 things-in-xyrad sizes swap depths swap drop", "i:16 i:16"},
        {"300 300 10 things-in-xyrad sizes swap depths swap drop", "i:32 i:17"},
        {"100 50 1000000000.0 things-in-xyrad depths swap drop", "i:20"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(script_do(r.text), 0) << console();
        EXPECT_EQ(thing_stack(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
}

// The sample car's dialog tells the street as it is: the dead close round
// the car (thing 1 here) or not.
TEST_F(ScriptingThings, TheCarDialogTellsWhetherTheDeadAreRoundTheCar) {
    THING *z = thing_new(THING_ZOMBIE);
    z->mapid = 0;
    map_select(0);
    const struct {
        float x;
        const char *says;
    } rows[] = {{1000.0f, "quiet"}, {180.0f, "the dead crowd round the car"}, {400.0f, "quiet"}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.x);
        z->pos = {r.x, 50.0f, 0.0f};
        test_rebuild_buckets();
        ASSERT_EQ(script_do("1 #thing car-dialog"), 0) << console();
        EXPECT_NE(std::string(cyoa_info.text).find(r.says), std::string::npos) << cyoa_info.text;
        EXPECT_EQ(fs_depth(sys()), 0);
    }
    state_init();
}

TEST_F(ScriptingThings, HumanWordsThroughTheHumans) {
    CHARACTER *c = chara_get(5);
    c->id = 5;
    c->health = 3;
    ASSERT_EQ(script_do("1 #thing .as-human 1 #thing .typeid@"), 0) << console();
    EXPECT_EQ(thing_stack(), "i:1");
    fs_remove(sys(), fs_depth(sys()));
    THING *h = thing_get(1);
    h->charid = 5;
    c->cur_thingid = 1;
    const struct Row { const char *text; int result; const char *stack; } rows[] = {
        {"1 #thing .buddy? 1 #thing .grappled? 1 #thing .fatigued?", 0, "i:0 i:0 i:0"},
        {"61 1 #thing .fatigue+ 1 #thing .fatigued? 1 #thing .fatigue@", 0, "i:1 i:65"},
        {"3 1 #thing .slotuse! 1 #thing .slotuse@ 1 #thing .anim.off.x@", 0, "i:1 f:0"},
        {"2 #thing .report-health 2 #thing .report?", 0, "i:0"},  // not a human: nothing
        {"absentees", 0, "s: i:0"},
        {"7 1 #thing .swapattack 1 #thing .using-ranged?", 0, "i:0"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(script_do(r.text), r.result) << console();
        EXPECT_EQ(thing_stack(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
    // The breathing wave lies in -1..0.
    ASSERT_EQ(script_do("1 #thing .breath"), 0) << console();
    const float breath = static_cast<float>(fs_pop_float(sys()));
    EXPECT_GE(breath, -1.0f);
    EXPECT_LE(breath, 0.0f);
    // Grappled while the hold counter runs.
    h->anim.extra = 3;
    ASSERT_EQ(script_do("1 #thing .grappled?"), 0);
    EXPECT_EQ(thing_stack(), "i:1");
    fs_remove(sys(), fs_depth(sys()));
}

// The stack words and the second slot's drop work on the slots as the human holds them.
TEST_F(ScriptingThings, WieldedStackWordsUseTheSlotInHand) {
    CHARACTER *c = chara_get(5);
    c->id = 5;
    c->health = 3;
    ASSERT_EQ(script_do("1 #thing .as-human"), 0) << console();
    thing_get(1)->charid = 5;
    c->cur_thingid = 1;
    WEAPON_INFO *w = weapon_info(1001);
    const int32_t stack_max = w->stack_max, charges = w->stack_as_charges;
    w->stack_max = 10;
    w->stack_as_charges = 0;
    c->weapona = c->weaponb = 1001;
    c->stackeda = 2;
    c->stackedb = 5;
    const struct { const char *text, *stack; } rows[] = {
        {"0 1 #thing .slotuse! 1 #thing .wielded-stack 1 #thing .wielded-stack-avail", "i:2 i:8"},
        {"1 1 #thing .slotuse! 1 #thing .wielded-stack 3 1 #thing .wielded-stack+ 1 #thing .wielded-stack", "i:5 i:8"},
        {"0 1 #thing .slotuse! 1 #thing .altdrop 1 #thing .slotuse@", "i:0"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        ASSERT_EQ(script_do(r.text), 0) << console();
        EXPECT_EQ(thing_stack(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
    EXPECT_EQ(c->weapona, 1001);  // the slot in hand kept all it had
    EXPECT_EQ(c->stackeda, 2);
    EXPECT_LT(c->stackedb, 8);  // the other slot's weapon went
    w->stack_max = stack_max;
    w->stack_as_charges = charges;
}

TEST_F(ScriptingThings, ReportWordsTimeTheirTexts) {
    // (seconds, ticks the report keeps): 0 keeps the report's default of 30
    const struct { const char *text; int ticks, state; } rows[] = {
        {"0 \"a\" 1 #thing .reportdur", 30, 0},
        {"0.5 \"b\" 1 #thing .reportdur", 30, 0},
        {"1.01 \"c\" 1 #thing .reportdur", 60, 0},
        {"2 \"d\" 1 #thing .reportdurnow", 120, 1},
        {"\"e\" 1 #thing .report", 90, 0},
    };
    for (const auto &r : rows) {
        reports_seen.clear();
        ASSERT_EQ(script_do(r.text), 0) << r.text << console();
        ASSERT_EQ(reports_seen.size(), 1u) << r.text;
        EXPECT_EQ(reports_seen[0].ticks, r.ticks) << r.text;
        EXPECT_EQ(reports_seen[0].state, r.state) << r.text;
    }
    // Two timed reports of the newest kind on two things: only the second stays,
    // though the first is still typing.
    particles_init();
    thing_get(1)->report_particle = 0;
    ASSERT_EQ(script_do("5 \"first\" 1 #thing .reportdurex 5 \"second\" 2 #thing .reportdurex"), 0) << console();
    PARTICLE *first = thing_report_particle(thing_get(1));
    PARTICLE *second = thing_report_particle(thing_get(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(script_do("2 #thing .report? 3 #thing .report?"), 0);
    EXPECT_EQ(thing_stack(), "i:1 i:0");
    fs_remove(sys(), fs_depth(sys()));
    particles_update();
    EXPECT_EQ(first->ticks, 0);  // ended: freed as the next update starts
    EXPECT_GT(second->ticks, 0);
    particles_update();
    EXPECT_FALSE(particle_is_active(first));
    EXPECT_TRUE(particle_is_active(second));
    // A report that finds no free particle leaves the newest as it was.
    while (particle_is_valid(particle_new())) {
    }
    ASSERT_EQ(script_do("5 \"third\" 1 #thing .reportdurex"), 0) << console();
    particles_update();
    EXPECT_TRUE(particle_is_active(second));
    EXPECT_GT(second->ticks, 0);
}

TEST_F(ScriptingThings, EffectWordsMakeTheirParticlesAndSurviveBadThings) {
    game.curmapview = 0;  // effects are made only on the map on view, near the camera
    map_select(0);
    camera.x = 100.0f;
    camera.y = 50.0f;
    scaled_w = 240;
    scaled_h = 160;
    const char *words[] = {"\"hi\" 1 #thing .say", "1 #thing .smack", "1 #thing .shatter", "3 1 #thing .smashybits",
                           "2 1 #thing .smashychunks", "1 #thing .fire", "0.5 1 #thing .flames", "1 #thing .dust",
                           "1 #thing .flyme", "3 1 #thing .zguts", "3 1 #thing .zbones"};
    for (const char *w : words) {
        particles_init();
        ASSERT_EQ(script_do(w), 0) << w << console();
        int live = 0;
        for (int i = 0; i < 1024; ++i) live += particle_is_active(particle_get(i));
        EXPECT_GT(live, 0) << w;
        // The same on a value that is not a thing acts on the dummy.
        ASSERT_EQ(script_do((std::string(w).substr(0, std::string(w).rfind("1 #thing")) + "7 " +
                             std::string(w).substr(std::string(w).rfind("#thing") + 7)).c_str()),
                  0)
            << w << console();
        fs_remove(sys(), fs_depth(sys()));
    }
}

TEST_F(ScriptingThings, SpawnPutsAnItemAtTheAnchorOrNothingOnAFullTable) {
    map_select(1);
    ASSERT_EQ(script_do("2 3 anchor! spawn last-thing dup .pos rot .mapid@"), 0) << console();
    EXPECT_EQ(thing_stack(), "f:40 f:56 i:1");
    EXPECT_EQ(last_thingid, thing_id(last_thing));
    fs_remove(sys(), fs_depth(sys()));
    THING *before = last_thing;
    while (thing_new(THING_ITEM)) {}
    last_thing = before;  // making things moves it too
    ASSERT_EQ(script_do("spawn"), 0);
    EXPECT_EQ(last_thing, before);  // nothing made, nothing pushed
    EXPECT_EQ(fs_depth(sys()), 0);
    map_select(0);
}

// Every slot's member, the last slot's too, on another map than the leader: each named, joined once.
TEST_F(ScriptingThings, AbsenteesNameEachMemberAwayOnce) {
    for (int32_t &slot : game.team_charid) slot = 0;
    THING *leader = thing_get(1);
    human_init(leader);
    game.players[0] = leader;
    int n = 0;
    static const char *const names[] = {"ANN", "BOB", "CAT", "DAN"};
    static_assert(std::size(names) == GAME_TEAM_SLOTS);
    for (int id : {3, 4, 5, 6}) {
        CHARACTER *c = chara_get(id);
        c->id = id;
        c->health = 2;
        std::snprintf(c->name, sizeof c->name, "%s", names[id - 3]);
        game_chara_recruit(id, LOCATION_MISSION);
        THING *t = thing_new(THING_HUMAN);
        ASSERT_NE(t, nullptr);
        human_init(t);
        t->charid = id;
        t->mapid = 1;
        c->cur_thingid = static_cast<int16_t>(thing_id(t));
        ++n;
    }
    ASSERT_EQ(n, GAME_TEAM_SLOTS);
    ASSERT_EQ(script_do("absentees"), 0) << console();
    EXPECT_EQ(thing_stack(), "s:ANN and BOB and CAT and DAN i:4");
    fs_remove(sys(), fs_depth(sys()));
    // one beside the leader is no absentee
    THING *bob = thing_get(chara_get(4)->cur_thingid);
    bob->mapid = leader->mapid;
    bob->inside_id = leader->inside_id;
    bob->pos = leader->pos;
    ASSERT_EQ(script_do("absentees"), 0) << console();
    EXPECT_EQ(thing_stack(), "s:ANN and CAT and DAN i:3");
    game.players[0] = nullptr;
    for (int32_t &slot : game.team_charid) slot = 0;
}

// Thing 1 stands at (100, 50), thing 2 at (200, 50).
TEST_F(ScriptingThings, FacingWordsTurnTheRightThingTheRightWay) {
    const struct { const char *text, *stack; } rows[] = {
        {"1 #thing 2 #thing face-each-other 1 #thing .move_angle@ 2 #thing .move_angle@", "f:90 f:270"},
        {"2 #thing 1 #thing .turn-toward 1 #thing .move_angle@ 2 #thing .move_angle@", "f:90 f:45"},  // ( target human -- )
        {"100 150 1 #thing .face-pos 1 #thing .move_angle@ 1 #thing .aim_angle@", "f:180 f:180"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        things[1].move_angle = things[2].move_angle = 45.0f;
        ASSERT_EQ(script_do(r.text), 0) << console();
        EXPECT_EQ(thing_stack(), r.stack);
        fs_remove(sys(), fs_depth(sys()));
    }
}

TEST_F(ScriptingThings, AttackWaitsForTheCooldown) {
    things[1].cooldown = 3;
    EXPECT_EQ(script_do("1 #thing .attack 1 #thing .forcethrow"), 0);
    EXPECT_EQ(things[1].swap_attack, 0);
    EXPECT_EQ(things[1].force_throw, 1);
    things[1].cooldown = 1;  // the last tick of it still waits
    EXPECT_EQ(script_do("1 #thing .attack"), 0);
    EXPECT_EQ(things[1].swap_attack, 0);
}

TEST_F(ScriptingThings, ShapeFromTheSprite) {
    SPRITE *s = sprite_get(40);
    s->w = 20;
    s->h = 8;
    s->offset_x = -3;
    things[1].spriteid = 40;
    EXPECT_EQ(script_do("1 #thing .bbox 1 #thing .sprw 1 #thing .sprh 1 #thing .sprxoff"), 0);
    EXPECT_EQ(thing_stack(), "i:20 i:8 i:-3");
    EXPECT_FLOAT_EQ(things[1].rad.x, 10.0f);
    EXPECT_FLOAT_EQ(things[1].rad.y, 4.0f);  // 0.75 * 4 raised to 4
    EXPECT_FLOAT_EQ(things[1].mass, 20.0f * 40.0f / 240.0f);
    EXPECT_EQ(script_do("1 #thing .bcircle"), 0);
    EXPECT_FLOAT_EQ(things[1].rad.x, 3.5f);
    EXPECT_FLOAT_EQ(things[1].rad.y, 0.0f);
    EXPECT_FLOAT_EQ(things[1].mass, 20.0f * 12.25f / 112.25f);
    s->w = 40;  // half sizes 20 by 10: an area of exactly 200
    s->h = 20;
    EXPECT_EQ(script_do("1 #thing .bbox"), 0);
    EXPECT_FLOAT_EQ(things[1].mass, 10.0f);
    *s = SPRITE{};
}

TEST_F(ScriptingThings, ShudderShakesOneAxis) {
    struct Row { int8_t s; float px, py; float dx, dy; };
    const float s60 = 2.0f * _sine_table[(60 * 8192 / 360) & 8191];
    const float m60 = 2.0f * _sine_table[(-60 * 8192 / 360) & 8191];
    const Row rows[] = {{1, 0, 0, s60, 0}, {-1, 0, 0, 0, m60}, {-1, 1, 0, 0, 0}, {-1, 0, 1, 0, 0}, {0, 0, 0, 0, 0}};
    for (const Row &r : rows) {
        things[1].shudder = r.s;
        things[1].shudderpuff.x = r.px;
        things[1].shudderpuff.y = r.py;
        ASSERT_EQ(script_do("1 #thing .shudderxy@"), 0);
        EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), -2)), r.dx) << int(r.s);
        EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), -1)), r.dy) << int(r.s);
        fs_remove(sys(), 2);
    }
}

TEST_F(ScriptingThings, BadValuesAbortOrFallOnTheDummy) {
    std::vector<uint8_t> before(reinterpret_cast<uint8_t *>(things), reinterpret_cast<uint8_t *>(things + THING_SLOTS));
    auto unchanged = [&] {
        return std::memcmp(before.data(), things, before.size()) == 0;
    };

    // An accessor refuses a CHARACTER through the type check.
    EXPECT_EQ(script_do("5 3 #character .layer!"), FS_ERR_USER);
    EXPECT_NE(console().find("INVALID TYPE (got character, want thing)\n"), std::string::npos) << console();
    EXPECT_TRUE(unchanged());

    // A thing word warns and works on the dummy.
    const size_t from = console().size();
    EXPECT_EQ(script_do("1.0 2.0 3 #character .pos!"), 0);
    EXPECT_EQ(console().substr(from).rfind("\362\375WARNING: invalid THING 0x", 0), 0u) << console();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(thing_dummy()->pos.x, 0.0f);  // handed out fresh
    // One value short of x y z: nothing is written, and the report shows all three.
    const size_t short_at = console().size();
    EXPECT_EQ(script_do("2.0 3.0 1 #thing .pos3!"), FS_ERR_UNDERFLOW);
    EXPECT_TRUE(unchanged());
    EXPECT_NE(console().find("stack: [ 2 3 <thing#1.item:basic> ]", short_at), std::string::npos) << console();

    // A weapon id beyond the table.
    report_kit_reset();
    EXPECT_EQ(script_do("2000 1 #thing .as-weapon#"), FS_ERR_USER);
    EXPECT_NE(console().find("bad weapon id #2000\n"), std::string::npos) << console();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(script_do("1026 1 #thing .as-weapon#"), FS_ERR_USER);  // the first past the table
    EXPECT_NE(console().find("bad weapon id #1026\n"), std::string::npos) << console();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(script_do("-1 1 #thing .as-weapon#"), FS_ERR_USER);
    EXPECT_NE(console().find("bad weapon id #65535\n"), std::string::npos) << console();
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(script_do("1025 1 #thing .as-weapon# 1 #thing .itemtype@"), 0);
    EXPECT_EQ(thing_stack(), "i:1");  // the low byte of 1025
}

TEST_F(ScriptingThings, BulletOnAFullTablePushesANullThing) {
    EXPECT_EQ(script_do("bullet thing# blast .hitcheck.rad@"), 0);
    EXPECT_EQ(thing_stack(), "i:3 f:50");
    EXPECT_EQ(console().find("Cannot allocate"), std::string::npos) << console();  // made: no warning
    fs_remove(sys(), 2);
    for (int i = 1; i <= THING_ID_MAX; ++i)
        if (!things[i].id) things[i].id = static_cast<uint16_t>(i);
    report_kit_reset();
    EXPECT_EQ(script_do("7 bullet 8 blast"), 0);
    EXPECT_EQ(thing_stack(), "i:7 T#null i:8 T#null");
    EXPECT_NE(console().find("\362\375WARNING: Cannot allocate bullet!"), std::string::npos) << console();
    EXPECT_NE(console().find("\362\375WARNING: Cannot allocate blast!"), std::string::npos) << console();
}

// ( x y -- loudness ): 1 at the camera, falling with the distance from it.
TEST_F(ScriptingThings, XyLoudnessFallsWithTheDistanceToTheCamera) {
    const CAMERA kept = camera;
    camera.x = 120.0f;
    camera.y = 0.0f;
    game.curmapview = map_selected();
    EXPECT_EQ(script_do("120 0 xyloudness 0 120 xyloudness"), 0);
    EXPECT_EQ(thing_stack(), "f:1 f:0.333333");
    fs_remove(sys(), fs_depth(sys()));
    camera = kept;
}

TEST_F(ScriptingThings, FxTradesEffectSlots) {
    things[1].fx = 5;  // the engine's sound in slot 4
    EXPECT_EQ(script_do("1 #thing .fx@ 2 #thing .fx@"), 0);
    EXPECT_EQ(thing_stack(), "E#4 i:0");
    fs_remove(sys(), fs_depth(sys()));
    things[3].fx = SYNTH_EFFECT_SLOTS;  // the last slot; one past it names none
    things[4].fx = SYNTH_EFFECT_SLOTS + 1;
    EXPECT_EQ(script_do("3 #thing .fx@ 4 #thing .fx@"), 0);
    EXPECT_EQ(thing_stack(), "E#31 i:0");
    fs_remove(sys(), 2);
    EXPECT_EQ(script_do("1 #thing .fx@ 2 #thing .fx@"), 0);
    // stored into thing 2, then cleared on thing 1
    EXPECT_EQ(script_do("2 #thing swap drop .fx!"), 0);
    EXPECT_EQ(things[2].fx, 5);
    EXPECT_EQ(script_do("0 1 #thing .fx!"), 0);
    EXPECT_EQ(things[1].fx, 0);
    things[5].fx = 1;  // the first slot goes across as any other
    EXPECT_EQ(script_do("5 #thing .fx@ 1 #thing .fx!"), 0);
    EXPECT_EQ(things[1].fx, 1);
    things[1].fx = 0;
    EXPECT_EQ(script_do("3 1 #thing .fx!"), FS_ERR_USER);
    EXPECT_NE(console().find("INVALID TYPE"), std::string::npos);
    EXPECT_EQ(things[1].fx, 0);
    // an effect record past the table is no slot: the thing keeps none
    things[1].fx = 7;
    fs_push_user(sys(), &synth_effects[SYNTH_EFFECT_SLOTS], 3);  // user type 3: effects
    EXPECT_EQ(script_do("1 #thing .fx!"), 0) << console();
    EXPECT_EQ(things[1].fx, 0);
    things[33].fx = 99;  // out of the table reads none
    EXPECT_EQ(script_do("33 #thing .fx@"), 0);
    EXPECT_EQ(thing_stack(), "i:0");
}

TEST_F(ScriptingThings, StoredHandlerGetsThePushedThing) {
    ASSERT_EQ(script_do(": on-event ( thing event -- ) swap .layer! ; ' on-event 2 #thing .events!"), 0);
    ASSERT_NE(things[2].events, 0u);
    game_thing_script_event(&things[2], nullptr, THING_EVENT_TIMER);
    EXPECT_EQ(static_cast<int8_t>(things[2].layer), THING_EVENT_TIMER);
    EXPECT_EQ(fs_depth(sys()), 0);
}

TEST_F(ScriptingThings, ListAndMapWords) {
    EXPECT_EQ(script_do("list"), 0);
    EXPECT_NE(console().find("\n\n2 total things "), std::string::npos) << console();
    // the thing of the last id is listed too
    THING *last = &things[THING_ID_MAX];
    const THING kept = *last;
    last->id = static_cast<uint16_t>(THING_ID_MAX);
    report_kit_reset();
    EXPECT_EQ(script_do("list"), 0);
    EXPECT_NE(console().find("\n\n3 total things "), std::string::npos) << console();
    *last = kept;
    EXPECT_EQ(script_do("1 1 #thing .tomap 1 40.7 60.2 2 #thing .tomapxy"), 0);
    EXPECT_EQ(things[1].mapid, 1);
    EXPECT_EQ(things[2].mapid, 1);
    EXPECT_EQ(things[2].pos.x, 40.0f);
    EXPECT_EQ(things[2].pos.y, 60.0f);
}

// Every thing field word keeps a field of its own, but for the views of one field
// (tile position, slot in use) and the record's shared storage (weapon and car
// state, the human's and the zombie's state): those are the names that move.
TEST_F(ScriptingThings, EveryFieldWordKeepsItsOwnField) {
    std::vector<std::string> names = kit::field_word_names(nullptr, ".");
    names.erase(std::remove(names.begin(), names.end(), ".fx"), names.end());  // effect values only
    size_t stored = 0;
    EXPECT_EQ(kit::field_words_that_move(names, "%d 2 #thing %s!", "2 #thing %s@", thing_stack, &stored),
              ".tpos.x .tpos.y .slotuse .weapon_state.val .weapon_state.scale .weapon_state.user .weapon_state.hint "
              ".weapon_state.info .weapon_state.frame .ai.state ");
    EXPECT_GT(stored, 150u);
}

TEST_F(ScriptingThings, BootCompilesEveryAccessorOnce) {
    EXPECT_EQ(console().find("COMPILING"), std::string::npos);
    script_reset();
    report_kit_reset();
    ASSERT_EQ(script_init(), 0);
    EXPECT_EQ(console().find("COMPILING"), std::string::npos) << console();
    EXPECT_EQ(console().find("WARNING"), std::string::npos) << console();
    for (const char *w : {".fx@", ".fx!", ".spriteid@", ".inaction_icon!", ".repair@", ".zomb.state!", "bullet",
                          ".dataint!", "THING_EVENT_NEW"})
        EXPECT_NE(fs_find_word_handle(sys(), w), nullptr) << w;
}

}  // namespace
