#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/tiledef.h"
#include "src/weapons.h"
#include "sound_kit.h"
#include "src/zombies.h"
#include "screen_kit.h"

namespace {

class HumansFx : public testing::Test {
protected:
    void SetUp() override {
        map_select(0);
        ASSERT_EQ(map_init(32, 32), 1);
        map_set_tile_base(nullptr, 16, 16);
        map_clear_to(TILE_FLOOR);
        game.curmapview = 0;
        human_global_init();
        mrand_seed = 777;
        sprites_reset();
        // Wide enough that the camera at the origin sees the whole map: effects are not culled.
        view_w_ = scaled_w, view_h_ = scaled_h;
        scaled_w = scaled_h = 1024;
        sound_log_start();
    }
    void TearDown() override {
        sound_log_stop();
        scaled_w = view_w_, scaled_h = view_h_;
        game_things_init();
        map_reset();
        chara_reset();
        sprites_reset();
        report_kit_reset();
    }
    static SPRITE *sized(int id, int w, int h) {
        SPRITE *s = sprite_get(id);
        s->w = static_cast<int16_t>(w);
        s->h = static_cast<int16_t>(h);
        return s;
    }
    // A human at (100, 100) walking right; its feet are at (100, 105), in tile (6, 6) whose centre is (104, 104).
    static THING *walker(float vx = 1.0f) {
        THING *h = thing_new(THING_HUMAN);
        h->pos = THING_XYZ{100, 100, 0};
        h->vel = THING_XYZ{vx, 0, 0};
        return h;
    }
    static TILE_DECAL &slot(int n) { return map_tile(6, 6)->decals[n]; }
    static void place(int n, int sprite, int offx, int offy) {
        slot(n) = TILE_DECAL{};
        slot(n).spriteid = static_cast<int16_t>(sprite);
        slot(n).offx = static_cast<int8_t>(offx);
        slot(n).offy = static_cast<int8_t>(offy);
        slot(n).r = slot(n).g = slot(n).b = 1;
    }
    // Live particles of the sprite drawn by the hook.
    static int live(int sprite, PARTICLE_FN draw) {
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            n += particle_is_active(p) && p->spriteid == sprite && p->draw == particle_fn_register(draw);
        }
        return n;
    }
    int view_w_ = 0, view_h_ = 0;
};

// ---------------------------------------------------------------- icons

TEST_F(HumansFx, IconsBlinkOverThingsOnTheMapOnView) {
    THING *t = thing_new(THING_ITEM);
    t->pos = THING_XYZ{80, 90, -4};
    game_ticks = 32;
    PARTICLE *p = thing_show_icon(t, 5);
    ASSERT_TRUE(particle_is_active(p));
    EXPECT_EQ(p->spriteid, glyphs_base_id + 5);
    EXPECT_EQ(p->ticks, 1);
    EXPECT_EQ(p->pos_x, 80.0f);
    EXPECT_EQ(p->pos_y, 70.0f);
    EXPECT_EQ(p->r, 1.0f);
    EXPECT_EQ(p->g, 1.0f);
    EXPECT_EQ(p->b, 0.5f);
    game_ticks = 31;
    PARTICLE *q = thing_show_icon(t, 5);
    EXPECT_EQ(q->r, 0.25f);
    EXPECT_EQ(q->g, 0.5f);
    EXPECT_EQ(q->b, 1.0f);
    // Elsewhere: the dummy, which callers may scribble on.
    t->mapid = 1;
    int before = particles_active();
    PARTICLE *d = thing_show_icon(t, 5);
    EXPECT_FALSE(particle_is_valid(d));
    d->spriteid = 99;
    EXPECT_EQ(particles_active(), before);
    EXPECT_FALSE(particle_is_valid(thing_show_icon(nullptr, 0)));
    // The buddy's colour is its cursor's.
    THING *h = thing_new(THING_HUMAN);
    game.players[2] = h;
    float rgb[3];
    cursor_colour(rgb, 2);
    icon_buddy_colour(h, p);
    EXPECT_EQ(p->r, rgb[0]);
    EXPECT_EQ(p->g, rgb[1]);
    EXPECT_EQ(p->b, rgb[2]);
}

TEST_F(HumansFx, CriesRiseRed) {
    THING *h = thing_new(THING_HUMAN);
    h->pos = THING_XYZ{50, 60, 0};
    PARTICLE *p = human_float_angst(h, "\223");
    EXPECT_STREQ(game_textpad_at(p->hook_ref), "\223");
    EXPECT_EQ(p->ticks, 30);
    EXPECT_EQ(p->pos_y, 52.0f);
    EXPECT_FLOAT_EQ(p->vel_y, -0.625f);
    EXPECT_LE(std::fabs(p->vel_x), 0.5f);
    EXPECT_EQ(p->g, 0.25f);
    float floor;
    std::memcpy(&floor, &p->info, sizeof floor);
    EXPECT_EQ(floor, 0.25f);
    EXPECT_EQ(p->hook_f, 1.0f);
}

// ---------------------------------------------------------------- the door glimpse

TEST_F(HumansFx, TheGlimpseShowsZombiesNearTheFarDoor) {
    TILE *door = map_set_tile(3, 3, TILE_LINK_DOOR);
    ASSERT_NE(door, nullptr);
    struct Row { const char *what; float zx, zy; int8_t fade; int state; float v, facey; bool shown; float alpha; } rows[] = {
        {"at the door", 100, 100, 0, 1, 1, 1, true, 1.0f},
        {"exactly R (closed)", 100, 68, 0, 1, 1, 1, false, 0},
        {"just inside R", 100, 68.5f, 0, 1, 1, 1, true, -1},
        {"inside R but too faint", 100, 68.1f, 0, 1, 1, 1, false, 0},
        {"R of an open door", 100, 68, 0, 0, 1, 1, true, -1},
        {"just inside 2R of an open door", 100, 36.5f, 0, 0, 1, 1, true, -1},
        {"exactly 2R of an open door", 100, 36, 0, 0, 1, 1, false, 0},
        {"outer side", 100, 110, 0, 1, 1, 1, false, 0},
        {"no facing: both sides", 100, 110, 0, 1, 1, 0, true, -1},
        {"dim", 100, 100, 0, 1, 0.005f, 1, false, 0},
        {"just bright enough", 100, 100, 0, 1, 0.01f, 1, true, 1.0f - 0.99f * 0.99f},
        {"faded in", 100, 100, 15, 1, 1, 1, true, 0.0f},
        {"half faded", 100, 100, -6, 1, 1, 1, true, 0.6f},
    };
    for (const Row &r : rows) {
        door->state = static_cast<int8_t>(r.state);
        HUMAN_GLIMPSE g{100, 100, 300, 300, 0, r.facey, door, r.v};
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = THING_XYZ{r.zx, r.zy, 0};
        z->fade = r.fade;
        particles_init();
        EXPECT_EQ(callback_show_zombies(z, &g), 0);
        EXPECT_EQ(particles_active(), r.shown ? 1 : 0) << r.what;
        if (r.shown) {
            PARTICLE *p = particle_get(0);
            for (int i = 0; i < PARTICLE_MAX && !particle_is_active(p); ++i) p = particle_get(i);
            EXPECT_EQ(p->pos_x, 300 + r.zx - 100) << r.what;
            EXPECT_EQ(p->pos_y, 300 + r.zy - 100) << r.what;
            EXPECT_EQ(p->hook_ref, z->id);
            EXPECT_EQ(p->ticks, 1);
            EXPECT_EQ(p->r, 0.25f);
            EXPECT_EQ(p->layer, 3);
            if (r.alpha >= 0) {
                EXPECT_NEAR(p->a, r.alpha, 1e-5f) << r.what;
            }
        }
        thing_free(z);
    }
    // Behind a door facing up the glimpse goes on the floor layer, under the room's walls.
    door->state = 1;
    HUMAN_GLIMPSE up{100, 100, 300, 300, 0, -1, door, 1};
    THING *below = thing_new(THING_ZOMBIE);
    below->pos = THING_XYZ{100, 110, 0};
    particles_init();
    callback_show_zombies(below, &up);
    ASSERT_EQ(particles_active(), 1);
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_is_active(particle_get(i))) {
            EXPECT_EQ(particle_get(i)->layer, 0);
        }
    thing_free(below);
    // Items never show.
    THING *item = thing_new(THING_ITEM);
    item->pos = THING_XYZ{100, 100, 0};
    HUMAN_GLIMPSE g{100, 100, 300, 300, 0, 1, door, 1};
    particles_init();
    EXPECT_EQ(callback_show_zombies(item, &g), 0);  // and the walk goes on to the zombies past it
    EXPECT_EQ(particles_active(), 0);
}

// ---------------------------------------------------------------- floor debris

TEST_F(HumansFx, AStillHumanDisturbsNothing) {
    sized(500, 24, 24);
    place(1, 500, 0, 0);
    place(2, 500, 0, 0);
    THING *h = walker(0.2f);  // squared speed 0.04
    EXPECT_EQ(check_step_on_stuff(h, 1), 0);
    EXPECT_EQ(slot(1).spriteid, 500);
    EXPECT_EQ(slot(2).spriteid, 500);
    h->vel.x = 0.23f;  // 0.0529: past 0.05, it kicks, at the least speed a kick has
    check_step_on_stuff(h, 0);
    EXPECT_EQ(slot(2).spriteid, 0);
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        if (particle_is_active(p) && p->spriteid == 500) {
            EXPECT_NEAR(std::hypot(p->vel_x, p->vel_y), 0.5f, 1e-4f);
        }
    }
}

TEST_F(HumansFx, KickReachFollowsTheSpriteSize) {
    sized(500, 24, 10);  // reach 8
    sized(501, 4, 4);    // reach 2, held at 4
    sized(502, 40, 40);  // reach 20, held at 8
    struct Row { int sprite, offx, offy; bool kicked; } rows[] = {
        {500, 4, -1, true},   // (108, 105): 8 px from the feet
        {500, 5, -1, false},
        {501, 0, -1, true},   // (104, 105): 4 px
        {501, 1, -1, false},
        {502, 4, -1, true},
        {502, 5, -1, false},
        {500, -4, -9, true},  // (100, 113): straight below
        {500, -4, -10, false},  // (100, 114): one more
        {0, 0, 0, false},     // an empty slot: nothing to kick, even right under the feet
        {-500, 12, 31, false},  // tile (5, 8), below and left of the nine around, offset onto the feet
        {-600, -20, 15, true},  // tile (7, 7), the last of the nine, below and right
    };
    for (const Row &r : rows) {
        for (int n = 0; n < 3; ++n) map_tile(5, 8)->decals[n] = map_tile(7, 7)->decals[n] = TILE_DECAL{};
        if (r.sprite < 0) {
            place(2, 0, 0, 0);
            // Tile (5, 8), centre (88, 136), or (7, 7), centre (120, 120): the offset puts it at the
            // feet, (100, 105).
            TILE_DECAL &far = r.sprite == -500 ? map_tile(5, 8)->decals[2] : map_tile(7, 7)->decals[2];
            far.spriteid = static_cast<int16_t>(-r.sprite);
            far.offx = static_cast<int8_t>(r.offx);
            far.offy = static_cast<int8_t>(r.offy);
            far.r = far.g = far.b = 1;
        } else {
            place(2, r.sprite, r.offx, r.offy);
        }
        particles_init();
        report_kit_reset();
        THING *h = walker();
        if (r.sprite == 0) h->pos = {104, 99, 0};  // the feet on the tile's centre
        EXPECT_EQ(check_step_on_stuff(h, 0), 0);
        if (r.sprite > 0) {
            EXPECT_EQ(slot(2).spriteid == 0, r.kicked) << r.sprite << " " << r.offx << " " << r.offy;
        }
        if (r.sprite < 0) {
            const TILE *tile = r.sprite == -500 ? map_tile(5, 8) : map_tile(7, 7);
            EXPECT_EQ(tile->decals[2].spriteid == 0, r.kicked) << r.sprite;
        }
        EXPECT_EQ(particles_active(), r.kicked ? 1 : 0);
        if (r.kicked) {
            PARTICLE *p = nullptr;
            for (int i = 0; i < PARTICLE_MAX && !p; ++i)
                if (particle_is_active(particle_get(i))) p = particle_get(i);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->spriteid, std::abs(r.sprite));
            EXPECT_EQ(p->update, particle_fn_register(kicked_update));
            EXPECT_EQ(p->draw, particle_fn_register(game_particle_draw_3d));
            EXPECT_LT(p->vel_z, 0.0f);
            EXPECT_NEAR(std::hypot(p->vel_x, p->vel_y), 1.5f, 1e-4f);
        }
    }
}

TEST_F(HumansFx, ALandingCrunchesGlassAndKicksJunk) {
    sized(500, 24, 24);
    sized(510, 8, 6);
    place(1, 510, 0, -1);
    place(2, 500, 0, -1);
    THING *h = walker();
    EXPECT_EQ(check_step_on_stuff(h, 0), 0);  // walking only kicks
    THING *centred = walker();
    centred->pos = THING_XYZ{168, 163, 0};  // the feet on the centre of tile (10, 10), which has no glass
    EXPECT_EQ(check_step_on_stuff(centred, 1), 0);
    thing_free(centred);
    EXPECT_EQ(slot(1).spriteid, 510);
    EXPECT_EQ(slot(2).spriteid, 0);
    place(2, 500, 0, -1);
    report_kit_reset();
    particles_init();
    sound_log_start();
    EXPECT_EQ(check_step_on_stuff(h, 1), 1);
    EXPECT_EQ(slot(1).spriteid, 0);
    EXPECT_EQ(slot(2).spriteid, 0);
    EXPECT_EQ(live(510, bits_particle_draw), 7);  // (8 + 6) / 2 bits of the glass
    EXPECT_EQ(sounds_of(crunch_effect), 1);
    int drops = 0;  // one dark drop falls
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        drops += p->update == particle_fn_register(blood_bits_update) && p->info == 1 && p->r < 0.5f;
    }
    EXPECT_EQ(drops, 1);
}

TEST_F(HumansFx, AKickedBitSettlesOnlyInAFreeSlot) {
    // A bit of sprite 321 on the floor of tile (6, 6), rising at vz, after one kicked update.
    auto kicked = [](float vz, float vx = 0.0f, float vy = 0.0f, float z = 0.0f) {
        particles_init();
        PARTICLE *p = particle_new();
        p->pos_x = 104, p->pos_y = 104, p->pos_z = z;
        p->vel_z = vz;
        p->vel_x = vx;
        p->vel_y = vy;
        p->spriteid = 321;
        p->ticks = 50;
        p->update = particle_fn_register(kicked_update);
        EXPECT_EQ(kicked_update(p), 0);
        return p;
    };
    for (bool taken : {false, true}) {
        slot(2) = TILE_DECAL{};
        if (taken) slot(2).spriteid = 77;
        PARTICLE *p = kicked(0.0f);
        EXPECT_EQ(p->fade_out, 15.0f);
        EXPECT_EQ(slot(2).spriteid, taken ? 77 : 321);
        EXPECT_EQ(p->ticks, taken ? 120 : 0);  // landing gave it 120 ticks
    }
    // Bouncing up at exactly 0.3, (0.45 + 0.15) x 0.5, it makes no tick yet.
    slot(2) = TILE_DECAL{};
    sound_log_start();
    kicked(0.45f);
    EXPECT_EQ(sounds_of(pip_effect), 0);
    // Landing at exactly 0.15 upward, (0.05 + 0.15) x 0.5 x 1.5, it still settles.
    slot(2) = TILE_DECAL{};
    kicked(0.05f);
    EXPECT_EQ(slot(2).spriteid, 321);
    // Falling onto the floor fast enough to bounce up at more than 0.3, (0.55 + 0.15) x 0.5, it ticks.
    slot(2) = TILE_DECAL{};
    sound_log_start();
    kicked(0.55f);
    EXPECT_EQ(sounds_of(pip_effect), 1);
    EXPECT_EQ(slot(2).spriteid, 0);  // bouncing: not settled
    // Still sliding on landing, either way: not settled either.
    kicked(0.0f, 0.5f);
    EXPECT_EQ(slot(2).spriteid, 0);
    kicked(0.0f, 0.0f, 0.5f);
    EXPECT_EQ(slot(2).spriteid, 0);
    // Sliding at exactly the limit after the landing's slowdown, speed squared 0.001: not settled.
    kicked(0.0f, 0x1.4f8b58p-16f, 0x1.1fd668p-4f);
    EXPECT_EQ(slot(2).spriteid, 0);
    // In the air it tumbles a quarter turn, the way it drifts, when it stops rising; rising fast it
    // makes no tick.
    struct Row { float vz, vx, turn; } rows[] = {{-0.1f, 1, 90}, {-0.1f, -1, -90}, {-1.0f, 1, 0}, {0.5f, 1, 0}};
    for (const Row &r : rows) {
        const int pips = sounds_of(pip_effect);
        const PARTICLE *p = kicked(r.vz, r.vx, 0.0f, -20.0f);
        EXPECT_EQ(p->angle, r.turn) << r.vz << " " << r.vx;
        EXPECT_EQ(sounds_of(pip_effect), pips) << r.vz;
    }
}

TEST_F(HumansFx, JunkPopsOutOneAfterAnother) {
    THING *h = thing_new(THING_HUMAN);
    h->pos = THING_XYZ{60, 60, -3};
    PARTICLE *last = junk_bits(h, 10);
    ASSERT_TRUE(particle_is_active(last));
    EXPECT_EQ(particles_active(), 3);
    EXPECT_EQ(last->wait, 20);
    EXPECT_EQ(last->pos_z, -3.0f);
    EXPECT_GE(last->spriteid, street_tiles_base_id + 288);
    EXPECT_LE(last->spriteid, street_tiles_base_id + 295);
    EXPECT_EQ(last->update, particle_fn_register(kicked_update));
    EXPECT_EQ(junk_bit(60, 60)->wait, 0);  // one bit alone pops out at once
    // The bits take any of the 8 pieces of junk, the first as well.
    int lowest = 1 << 30, highest = -1;
    for (int i = 0; i < 200; ++i) {
        particles_init();
        const int32_t id = junk_bit(60, 60)->spriteid - street_tiles_base_id;
        lowest = std::min(lowest, id);
        highest = std::max(highest, id);
    }
    EXPECT_EQ(lowest, 288);
    EXPECT_EQ(highest, 295);
}

// A bit reaching the floor while falling lands on the floor layer, halves and turns its fall and
// slows; it bounces for real, with 300 more ticks, only when it goes up again faster than 0.15.
TEST_F(HumansFx, BouncingBitsLoseHeightAndSettle) {
    struct Row { const char *what; float z, vz, vz_after; bool landed, bounces; } rows[] = {
        {"falling fast", -0.1f, 2.0f, -1.075f, true, true},
        {"landing at 0.35", -0.01f, 0.2f, -0.175f, true, true},
        {"landing at 0.25", -0.01f, 0.1f, -0.125f, true, false},
        {"reaching the floor exactly", -0.15f, 0.0f, -0.075f, true, false},
        {"up again at exactly 0.15", -0.25f, 0.15f, -0.15f, true, false},
        {"resting on the floor, not falling onto it", 0.0f, -0.15f, 0.0f, false, false},
    };
    for (const Row &r : rows) {
        particles_init();
        PARTICLE *p = particle_new();
        p->pos_x = p->pos_y = 100;
        p->pos_z = r.z;
        p->vel_z = r.vz;
        p->vel_x = 1;
        p->rotate = 3;
        p->ticks = 5;
        EXPECT_EQ(game_particle_update_3d(p), 0);
        EXPECT_FLOAT_EQ(p->vel_z, r.vz_after) << r.what;
        EXPECT_EQ(p->layer, r.landed ? 2 : 0) << r.what;
        EXPECT_FLOAT_EQ(p->vel_x, r.landed ? 0.9f : 1.0f) << r.what;
        EXPECT_EQ(p->ticks, r.bounces ? 300 : 5) << r.what;
        if (r.landed) {
            EXPECT_EQ(p->pos_z, 0.0f) << r.what;
        }
        if (!r.bounces) {
            EXPECT_EQ(p->rotate, r.landed ? 0.0f : 3.0f) << r.what;  // a soft landing stops the spin
        }
    }
}

// Every hook and effect refuses a missing particle or human: nothing happens, 0 comes back.
TEST_F(HumansFx, MissingParticlesAndHumansAreRefused) {
    EXPECT_EQ(exit_draw(nullptr), 0);
    EXPECT_EQ(heart_particle_draw(nullptr), 0);
    EXPECT_EQ(loot_report_update(nullptr), 0);
    EXPECT_EQ(swoosh_draw(nullptr), 0);
    EXPECT_EQ(game_particle_draw_3d(nullptr), 0);
    EXPECT_EQ(game_particle_update_3d(nullptr), 0);
    EXPECT_EQ(kicked_update(nullptr), 0);
    EXPECT_EQ(check_step_on_stuff(nullptr, 1), 0);
    THING *corner = walker();  // at the map's corner, most of the tiles around are off it
    corner->pos = THING_XYZ{2, 2, 0};
    EXPECT_EQ(check_step_on_stuff(corner, 1), 0);
    thing_free(corner);
    EXPECT_FALSE(particle_is_valid(junk_bits(nullptr, 1)));
    EXPECT_FALSE(particle_is_valid(human_float_angst(nullptr, "!")));
    icon_buddy_colour(nullptr, nullptr);
    EXPECT_EQ(particles_active(), 0);
}

// The heart hook draws the target's hearts and the loot line follows the team screen's text; both
// hooks return 0.
TEST_F(HumansFx, TheHeartAndTheLootLineHooksReturnNothing) {
    THING *h = thing_new(THING_HUMAN);
    const int id = chara_new();
    h->charid = id;
    chara_get(id)->health = 3;
    PARTICLE *p = particle_new();
    p->target_id = h->id;
    p->ticks = 10;
    p->a = 1;
    EXPECT_EQ(heart_particle_draw(p), 0);
    std::strcpy(team_chara_weapon_info_text, "2 rounds");
    EXPECT_EQ(loot_report_update(p), 0);
    EXPECT_STREQ(game_textpad_at(p->hook_ref), "2 rounds");
    // The same line is not copied again; a new one is.
    const int32_t at = p->hook_ref;
    loot_report_update(p);
    EXPECT_EQ(p->hook_ref, at);
    std::strcpy(team_chara_weapon_info_text, "3 rounds");
    loot_report_update(p);
    EXPECT_STREQ(game_textpad_at(p->hook_ref), "3 rounds");
}

// The party's loot line forgets itself on its last tick.
TEST_F(HumansFx, TheLootLineEndsWithItsLastTick) {
    THING *h = thing_new(THING_HUMAN);
    h->charid = chara_new();
    chara_get(h->charid)->team_status = TEAM_STATUS_RECRUITED;
    game.players[0] = h;
    human_add_loot(h, 4, 5);
    PARTICLE *p = human_loot_report();
    ASSERT_NE(p, nullptr);
    p->ticks = 1;
    loot_report_update(p);
    EXPECT_EQ(human_loot_report(), p);
    p->ticks = 0;
    loot_report_update(p);
    EXPECT_EQ(human_loot_report(), nullptr);
    game.players[0] = nullptr;
}

// ---------------------------------------------------------------- drawing hooks

struct FxPlot { int id, flip, batch; double x, y, angle; float r, a; };
void record_fx(const SPRITE *s, int flip, int batch, void *context) {
    static_cast<std::vector<FxPlot> *>(context)->push_back(
        {sprite_get_id(s), flip, batch, turtle.x, turtle.y, turtle.angle, turtle.r, turtle.a});
}

TEST_F(HumansFx, TheExitArrowStandsOffAlongItsVector) {
    std::vector<FxPlot> plots;
    sprite_set_plot_recorder(record_fx, &plots);
    turtle_reset();
    turtle_set_scale(1, 1);
    turtle.x = 200, turtle.y = 100;
    PARTICLE p{};
    p.scale = p.scalex = p.scaley = 1;
    p.spriteid = 40;
    p.accel_x = 10;  // to the right
    p.a = 1;
    EXPECT_EQ(exit_draw(&p), 0);
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].id, 42);
    EXPECT_NEAR(plots[0].x, 210.0, 1e-6);
    EXPECT_NEAR(plots[0].y, 100.0, 1e-6);
    EXPECT_NEAR(plots[0].angle, 90.0, 1e-6);
    EXPECT_EQ(plots[1].id, 40);
    EXPECT_NEAR(plots[1].x, 200.0, 1e-6);
    EXPECT_NEAR(plots[1].angle, 0.0, 1e-6);
}

TEST_F(HumansFx, TheSwooshCastsAShadowThenGlows) {
    std::vector<FxPlot> plots;
    sprite_set_plot_recorder(record_fx, &plots);
    turtle_reset();
    turtle_set_scale(1, 1);
    turtle.x = 50, turtle.y = 60;
    turtle.a = 0.5f;
    // A glowing human's swing makes the swoosh; its glow names the batch.
    WEAPON_INFO *w = weapon_info(3);
    const WEAPON_INFO saved = *w;
    w->swoosh1id = 33;
    w->swoosh_range = 90.0f;
    THING *h = walker(0.0f);
    h->glow = 1;  // the additive glow batch
    h->anim.swung_weaponid = 3;
    h->anim.weapon_counter = 5;
    human_do_swing_anim(h);
    *w = saved;
    ASSERT_EQ(live(33, swoosh_draw), 1);
    const PARTICLE *made = nullptr;
    for (int i = 0; i < PARTICLE_MAX && !made; ++i)
        if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == 33) made = particle_get(i);
    PARTICLE p{};
    p.scale = p.scalex = p.scaley = 1;
    p.spriteid = 33;
    p.flipx = 1;
    p.hook_ref_w = made->hook_ref_w;
    p.pos_x = p.pos_y = 100;
    EXPECT_EQ(swoosh_draw(&p), 0);
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].batch, 0);
    EXPECT_EQ(plots[0].r, 0.0f);
    EXPECT_FLOAT_EQ(plots[0].a, 0.125f);  // x cubed
    EXPECT_NEAR(plots[0].y, 61.0, 1e-6);  // one pixel down
    EXPECT_EQ(plots[0].flip, 1);
    EXPECT_EQ(plots[1].batch, 1);
    EXPECT_FLOAT_EQ(plots[1].a, 0.5f);
    EXPECT_NEAR(plots[1].y, 60.0, 1e-6);
}


class HumansFxDrawn : public HumansFx {
protected:
    static void SetUpTestSuite() {
        if (!wrapper_window()) wrapper_init();
        ASSERT_EQ(wrapper_set_graphics(kit::WIN_W, kit::WIN_H, 0, 0), 1);
        draw_reset();
        atlas_exit();
        atlas_init();
        sprites_reset();
        ASSERT_EQ(load_gfx(), 0);
    }
    static void TearDownTestSuite() {
        atlas_exit();
        atlas_init();
        sprites_reset();
    }
    void SetUp() override {
        HumansFx::SetUp();
        sprites_reset();
        atlas_exit();
        atlas_init();
        ASSERT_EQ(load_gfx(), 0);
    }
    static int lit(int cx, int cy, int r) {
        int n = 0;
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                uint8_t px[4];
                glReadPixels(x, kit::WIN_H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
                n += px[0] > 60 || px[1] > 60 || px[2] > 60;
            }
        return n;
    }
};

TEST_F(HumansFxDrawn, AnExitMarkerDrawsItsSignAndArrowInAFrame) {
    particles_init();
    PARTICLE *p = particle_effect_sprite(240, 160, 0);
    p->spriteid = particles_base_id;  // the plain square; its arrow is the sprite two on
    p->accel_x = 24;
    p->ticks = 30;
    p->draw = particle_fn_register(exit_draw);
    particles_update();
    zov_ticks.store(7);  // a tick it was not drawn on yet
    draw_reset();
    draw_clear(0, 0, 0);
    turtle_reset();
    turtle_set_scale(1, 1);
    particles_draw(0, 0, 0);
    sprite_batch_draw(atlas_get(0));
    glFinish();
    EXPECT_GT(lit(240, 160, 2), 0);       // the sign
    EXPECT_GT(lit(264, 160, 2), 0);       // the arrow, 24 px to the right
    EXPECT_EQ(lit(240, 60, 4), 0);        // nothing far above
}

// The glimpse's particle draws its zombie, in the plain batch, and returns 0.
TEST_F(HumansFxDrawn, TheGlimpseDrawsItsZombie) {
    TILE *door = map_set_tile(3, 3, TILE_LINK_DOOR);
    door->state = 1;
    HUMAN_GLIMPSE g{100, 100, 300, 300, 0, 1, door, 1};
    THING *z = thing_new(THING_ZOMBIE);
    z->pos = THING_XYZ{100, 100, 0};
    particles_init();
    callback_show_zombies(z, &g);
    PARTICLE *p = nullptr;
    for (int i = 0; i < PARTICLE_MAX && !p; ++i)
        if (particle_is_active(particle_get(i))) p = particle_get(i);
    ASSERT_NE(p, nullptr);
    std::vector<FxPlot> plots;
    sprite_set_plot_recorder(record_fx, &plots);
    turtle_reset();
    EXPECT_EQ(particle_fn_get(p->draw)(p), 0);
    EXPECT_EQ(particle_fn_get(p->draw)(nullptr), 0);
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_FALSE(plots.empty());
    for (const FxPlot &q : plots) EXPECT_EQ(q.batch, 0) << q.id;
}

}  // namespace
