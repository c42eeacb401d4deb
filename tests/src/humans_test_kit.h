// A small mission world for the human tests: maps 0 and 1 of 40 by 30 floor
// tiles, the thing table and characters cleared, and humans with characters.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/game.h"
#include "src/layout.h"
#include "src/main_services.h"
#include "src/humans.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/weapons.h"

// The global seed whose next roll is the given 16-bit value: a chance met on its very edge.
inline uint32_t seed_rolling(int value) {
    for (uint32_t seed = 1;; ++seed) {
        uint32_t s = seed;
        if (mrand_ex(&s) == value) return seed;
    }
}

class HumansKit : public testing::Test {
protected:
    int saved_w_ = 0, saved_h_ = 0;
    void SetUp() override {
        human_anim_reset();
        for (int id = 1; id >= 0; --id) ASSERT_TRUE(kit::floor_map(id, 40, 30));
        game.map_count = 2;
        game_ticks = 1;
        zov_ticks = 1000;
        // The camera sees both maps whole, so the effects of the map on view are made.
        camera.x = 320.0f;
        camera.y = 240.0f;
        saved_w_ = scaled_w, saved_h_ = scaled_h;
        scaled_w = scaled_h = 1024;
    }
    void TearDown() override {
        scaled_w = saved_w_, scaled_h = saved_h_;
        human_set_cmd_source(nullptr);
        script_reset();
        game_things_init();
        map_reset();
    }
    // A living human of subtype 0 with its own character, on the selected map.
    THING *human(float x, float y, int health = 5) {
        THING *h = thing_new(THING_HUMAN);
        EXPECT_NE(h, nullptr);
        h->pos = {x, y, 0.0f};
        h->oldpos = h->pos;
        h->friction = 0.8f;
        h->rad.x = 4.0f;
        h->mass = 3.0f;
        h->tick_count = 1;  // off the 16-tick rest
        const int id = chara_new();
        CHARACTER *c = chara_get(id);
        EXPECT_NE(c, nullptr);
        c->health = health;
        c->scale.head = {1, 1};
        c->scale.body = {1, 1};
        c->tint.skin = c->tint.hair = c->tint.body = {1, 1, 1, 1};
        h->charid = id;
        c->cur_thingid = static_cast<int16_t>(h->id);
        return h;
    }
    CHARACTER *chara(THING *h) { return chara_get_safe(h->charid); }
    THING *thing(int type, float x, float y) {
        THING *t = thing_new(type);
        EXPECT_NE(t, nullptr);
        t->pos = {x, y, 0.0f};
        t->oldpos = t->pos;
        t->rad.x = 4.0f;
        return t;
    }
    // Every thing in use at the head of its bucket, as the thing update leaves them.
    static void rebuild_buckets() {
        for (int id = 0; id < 2; ++id) {
            MapSelection on(id);
            for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].bucket_head = 0;
        }
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            THING *t = &things[id];
            if (!t->id || t->mapid > 1) continue;
            MapSelection on(t->mapid);
            TILE *head = map_tile(static_cast<int>(t->pos.x / 96.0f), static_cast<int>(t->pos.y / 96.0f));
            if (!head) continue;
            t->bucket_next = head->bucket_head;
            head->bucket_head = t->id;
        }
    }
};
