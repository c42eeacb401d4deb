#include <gtest/gtest.h>

#include "sound_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "world_kit.h"
#include "src/game_fx.h"
#include "src/sounds.h"
#include "src/mapgen.h"
#include "src/layout.h"
#include "src/char_stats.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/weapons.h"
#include "src/zombies.h"

namespace {

// Script events the things under test received, as "event <code> thing <id>".
std::vector<std::string> weapon_events;
void word_weapons_event(fs_system *sys) {
    THING *t = static_cast<THING *>(fs_get_user_of(sys, -2, FORTH_USERTYPE_THING));
    weapon_events.push_back("event " + std::to_string(fs_get_int(sys, -1)) + " thing " + std::to_string(thing_id(t)));
}
const fs_func_row weapons_test_words[] = {{"weapons-event", word_weapons_event, 0}};


// Live particles, of one sprite when given.
int live_particles(int sprite = -1) {
    int n = 0;
    for (int i = 0; i < 1024; ++i) {
        const PARTICLE *p = particle_get(i);
        n += particle_is_active(p) && (sprite < 0 || p->spriteid == sprite);
    }
    return n;
}

int count_things(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}

// Every thing in use at the head of its bucket, in slot order, as the thing update does.
void weapon_rebuild_buckets() {
    for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].bucket_head = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || t->mapid != map_selected()) continue;
        TILE *head = map_tile(static_cast<int>(t->pos.x / 96.0f), static_cast<int>(t->pos.y / 96.0f));
        if (!head) continue;
        t->bucket_next = head->bucket_head;
        head->bucket_head = t->id;
    }
}

constexpr int GUN = 5, SAW = 6, TORCH = 7, LOOT_GAS = 2, LOOT_BULLET = 4;

class Weapons : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::floor_map(0, 40, 30));
        weapons_init();
        // The camera sees the whole map, so the effects and sounds of the map on view are made.
        game.curmapview = 0;
        camera.x = camera.y = 0.0f;
        saved_w_ = scaled_w, saved_h_ = scaled_h;
        scaled_w = scaled_h = 1024;
        sound_log_start();
        game_ticks = 0;
        zov_ticks = 1000;
        mrand_seed = 77;
        weapon_events.clear();
        WEAPON_INFO *gun = weapon_info(GUN);
        gun->anim = WEAPON_FUNC_SHOOT;
        gun->ammo_type = LOOT_BULLET;
        weapon_info(SAW)->anim = weapon_info(SAW)->draw = WEAPON_FUNC_CHAINSAW;
        WEAPON_INFO *torch = weapon_info(TORCH);
        torch->anim = torch->pack = torch->draw = WEAPON_FUNC_FLASHLIGHT;
    }
    int saved_w_ = 0, saved_h_ = 0;
    void TearDown() override {
        sound_log_stop();
        scaled_w = saved_w_, scaled_h = saved_h_;
        sprite_set_plot_recorder(nullptr, nullptr);
        script_reset();
        game_things_init();
        map_reset();
        weapons_init();
        chara_reset();
        report_kit_reset();
        game_ticks = 0;
    }
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(script_get_sys(), weapons_test_words);
        script_do(": on-weapons-event weapons-event ;");
        report_kit_reset();
    }
    static uint32_t events_handle() { return script_find_word_handle("on-weapons-event"); }

    // A human of character 1 wielding the weapon from slot 0.
    static THING *human_with(int weapon, float x = 100.0f, float y = 100.0f) {
        THING *h = thing_new(THING_HUMAN);
        h->pos = {x, y, 0.0f};
        h->oldpos = h->pos;
        h->rad.x = 4.0f;
        h->charid = 1;
        CHARACTER *c = chara_get(1);
        c->health = 10;
        c->weapona = weapon;
        c->stackeda = 1;
        return h;
    }
    static THING *zombie_at(float x, float y, int hp = 5) {
        THING *z = thing_new(THING_ZOMBIE);
        z->pos = {x, y, 0.0f};
        z->rad.x = 8.0f;
        z->hitpoints = hp;
        return z;
    }
    // A human holding a custom-aiming wand with 3 rounds.
    static THING *wand_holder() {
        constexpr int WAND = 8;
        WEAPON_INFO *w = weapon_info(WAND);
        w->anim = WEAPON_FUNC_CUSTOM_AIMING;
        w->ammo_type = LOOT_BULLET;
        THING *h = human_with(WAND);
        chara_get(1)->loot[LOOT_BULLET] = 3;
        return h;
    }
    // The user's flip after one step of the weapon at that counter, facing right and aiming left.
    static int flip_after(THING *h, int32_t (*anim)(THING *), int counter) {
        h->flip = 0;
        h->aim_angle = h->swing_angle = h->lock_angle = -90.0f;
        h->anim.weapon_counter = static_cast<int16_t>(counter);
        EXPECT_EQ(anim(h), 1);
        return h->flip;
    }
    static THING *bullet_at(float x, float y, float vx = 0.0f, float vy = 0.0f) {
        THING *b = weapon_new_bullet();
        b->pos = {x, y, 0.0f};
        b->oldpos = b->pos;
        b->vel = {vx, vy, 0.0f};
        return b;
    }
};

// ---------------------------------------------------------------- the table

TEST_F(Weapons, InitFillsDefaultsAndPunch) {
    const WEAPON_INFO *punch = weapon_info(WEAPON_PUNCH);
    EXPECT_STREQ(punch->name, "PUNCH");
    EXPECT_EQ(punch->power, 0.125f);
    for (int id : {1, 2, 500, WEAPON_COUNT - 1}) {
        weapons_init();
        const WEAPON_INFO *w = weapon_info(id);
        EXPECT_STREQ(w->name, "UNDEFINED") << id;
        EXPECT_EQ(w->power, 1.0f);
        EXPECT_EQ(w->cooldown, 0.6f);
        EXPECT_EQ(w->projectiles, 1);
        EXPECT_EQ(w->targeting, 1);
        EXPECT_EQ(w->reserved336, 3);
        EXPECT_EQ(w->spriteid, weapons_base_id);
        EXPECT_EQ(w->swoosh1id, particles_base_id + 3);
        EXPECT_EQ(static_cast<unsigned char>(w->chargename[0]), 189u);
        EXPECT_EQ(w->chargename[1], 0);
        EXPECT_EQ(w->anim, 0);
        EXPECT_EQ(w->spread_factor, 0.5f);
    }
    EXPECT_EQ(weapon_funcs[WEAPON_FUNC_NONE].anim, nullptr);
    EXPECT_EQ(weapon_funcs[WEAPON_FUNC_CHAINSAW].draw, chainsaw_draw);
    EXPECT_EQ(weapon_funcs[WEAPON_FUNC_FLASHLIGHT].pack, flashlight_anim_pack);
}

TEST_F(Weapons, DefOutsideTheTableWritesNothingAndLogs) {
    for (int id : {WEAPON_COUNT, -1}) {
        std::vector<char> before(reinterpret_cast<char *>(weapon_info_),
                                 reinterpret_cast<char *>(weapon_info_) + sizeof weapon_info_);
        error_init_log();
        weapondef_(id, "NOPE");
        EXPECT_EQ(std::memcmp(before.data(), weapon_info_, sizeof weapon_info_), 0) << id;
        EXPECT_EQ(error_context_at(0)->code, 2989);
        EXPECT_STREQ(error_context_at(0)->file, "src/weapons");
        EXPECT_STREQ(error_context_at(0)->function, "weapondef_");
    }
    weapondef_(3, "A NAME LONGER THAN FORTY CHARACTERS, WHICH IS CUT HERE");
    EXPECT_EQ(std::strlen(weapon_info(3)->name), 40u);
}

// Every field the definition fills, over whatever an earlier definition of the entry left.
TEST_F(Weapons, ADefinitionStartsFromTheListedDefaults) {
    WEAPON_INFO *w = weapon_info(7);
    std::memset(w, 0x5a, sizeof *w);
    weapondef_(7, "SEVEN");
    struct Field { const char *name; double got, want; };
    const Field fields[] = {
        {"spriteid", static_cast<double>(w->spriteid), static_cast<double>(weapons_base_id)},
        {"swoosh1id", static_cast<double>(w->swoosh1id), particles_base_id + 3.0},
        {"swoosh2id", static_cast<double>(w->swoosh2id), particles_base_id + 3.0},
        {"swoosh_range", w->swoosh_range, 180.0f}, {"swoosh_vel", w->swoosh_vel, 1.0f},
        {"leaning", w->leaning, 1.0f}, {"cooldown", w->cooldown, 0.6f},
        {"length", w->length, static_cast<double>(sprite_get(weapons_base_id)->h)},
        {"melee_start_angle", w->melee_start_angle, 45.0f}, {"melee_windup_angle", w->melee_windup_angle, 105.0f},
        {"melee_end_angle", w->melee_end_angle, -160.0f}, {"melee_retract", w->melee_retract, 0.925f},
        {"melee_fatigue_scale", w->melee_fatigue_scale, 1.0f},
        {"melee_fatigue_cooldown_scale", w->melee_fatigue_cooldown_scale, 2.0f},
        {"melee_fatigue_power_scale", w->melee_fatigue_power_scale, 0.5f},
        {"melee_fatigue_knockback_scale", w->melee_fatigue_knockback_scale, 0.5f},
        {"melee_score_scale", w->melee_score_scale, 1.0f}, {"melee_pickup_scale", w->melee_pickup_scale, 1.0f},
        {"gun_angle", w->gun_angle, -100.0f}, {"shoot_thru", w->shoot_thru, 0.25f}, {"power", w->power, 1.0f},
        {"shot_knockback", w->shot_knockback, 1.0f}, {"burn_idle", w->burn_idle, 60.0f},
        {"burn_active", w->burn_active, 15.0f}, {"ammo_max", static_cast<double>(w->ammo_max), 3},
        {"fuel_max", static_cast<double>(w->fuel_max), 50}, {"reserved336", static_cast<double>(w->reserved336), 3},
        {"targeting", static_cast<double>(w->targeting), 1}, {"projectiles", static_cast<double>(w->projectiles), 1},
        {"shot_power", w->shot_power, 1.0f}, {"reload", w->reload, 0.5f},
        {"gun_muzzle_scale", w->gun_muzzle_scale, 1.0f}, {"burn_scale", w->burn_scale, 1.0f},
        {"range_guess", w->range_guess, 64.0f}, {"range_cone", w->range_cone, 90.0f},
        {"range_aim_scale", w->range_aim_scale, 0.1f}, {"skill_angle_range", w->skill_angle_range, 15.0f},
        {"skill_shoot_thru_scale", w->skill_shoot_thru_scale, 1.0f},
        {"point_blank_dist", static_cast<double>(w->point_blank_dist), 40}, {"boom_factor", w->boom_factor, 1.0f},
        {"spread_factor", w->spread_factor, 0.5f},
        // Not listed: cleared.
        {"melee_range", w->melee_range, 0}, {"thrust_range", w->thrust_range, 0},
        {"ammo_type", static_cast<double>(w->ammo_type), 0}, {"cock_sound", static_cast<double>(w->cock_sound), 0},
        {"laser_type", static_cast<double>(w->laser_type), 0}, {"tags", static_cast<double>(w->tags[0]), 0},
        {"anim", static_cast<double>(w->anim), 0},
    };
    for (const Field &f : fields) EXPECT_EQ(f.got, f.want) << f.name;
    EXPECT_STREQ(w->name, "SEVEN");
    EXPECT_EQ(static_cast<unsigned char>(w->chargename[0]), 189u);
    EXPECT_EQ(w->chargename[1], 0);
}

TEST_F(Weapons, BadIdsGetAFreshScratchRecord) {
    for (int id : {WEAPON_COUNT, -1, 65535, INT32_MIN}) {
        assert_msg_ = nullptr;
        WEAPON_INFO *w = weapon_info(id);
        EXPECT_STREQ(assert_msg_, "id < WEAPON_COUNT");
        EXPECT_TRUE(w < weapon_info_ || w >= weapon_info_ + WEAPON_COUNT) << id;
        w->power = 5.0f;
        w->anim = WEAPON_FUNC_SHOOT;
        EXPECT_EQ(weapon_info_writeable(id)->power, 0.0f) << id;
        EXPECT_EQ(weapon_info(id)->anim, 0);
    }
    EXPECT_EQ(weapon_info(1025), &weapon_info_[1025]);
}

// ---------------------------------------------------------------- lookups

TEST_F(Weapons, MeleeRange) {
    SPRITE *spr = sprite_get(16000);
    struct Row { int id; float range; int trim; int want; };
    const Row rows[] = {
        {8, 10.0f, 20, 20},     // 10 - 20 + 24 = 14, raised to 20
        {8, 40.0f, 0, 64},      {8, 10.9f, 0, 34},  // truncated
        {8, -100.0f, 0, 20},    {8, 1e30f, -5, INT32_MAX}, {8, NAN, 0, 24},
        {WEAPON_PUNCH, 100.0f, 0, 16}, {WEAPON_COUNT, 100.0f, 0, 16}, {-1, 100.0f, 0, 16},
        {1, 40.0f, 0, 64},  // the first weapon after the punch has a reach of its own
    };
    for (const Row &r : rows) {
        weapon_info(r.id)->melee_range = r.range;
        weapon_info(r.id)->spriteid = 16000;
        spr->trim_y = static_cast<int16_t>(r.trim);
        EXPECT_EQ(weapon_melee_range(r.id), r.want) << r.id << " " << r.range << " " << r.trim;
    }
    spr->trim_y = 0;
}

TEST_F(Weapons, CooldownTime) {
    struct Row { int ammo, charges, reloading; float want; };
    const Row rows[] = {{0, 0, 1, 0.6f}, {4, 0, 1, 0.25f}, {0, 1, 1, 0.25f}, {4, 1, 0, 0.6f}, {0, 0, 0, 0.6f}};
    for (const Row &r : rows) {
        WEAPON_INFO *w = weapon_info(9);
        w->ammo_type = static_cast<uint8_t>(r.ammo);
        w->stack_as_charges = static_cast<uint8_t>(r.charges);
        w->reload = 0.25f;
        EXPECT_EQ(weapon_cooldown_time(9, r.reloading), r.want) << r.ammo << r.charges << r.reloading;
    }
    EXPECT_EQ(weapon_cooldown_time(WEAPON_COUNT, 1), 0.5f);
    EXPECT_EQ(weapon_cooldown_time(-1, 0), 0.5f);
}

TEST_F(Weapons, SpriteOfAnId) {
    EXPECT_EQ(weapon_sprite(0), sprite_get(weapons_base_id));
    EXPECT_EQ(weapon_sprite(WEAPON_COUNT), nullptr);
    EXPECT_EQ(weapon_sprite(-1), nullptr);
}

TEST_F(Weapons, BulletColours) {
    struct Row { int type; float r, g, b; };  // at s = 0
    const Row rows[] = {{-1, 0, 0.25f, 1}, {0, 1, 0.2f, 0}, {1, 0, 1, 0.2f}, {2, 0.3f, 0, 1},
                        {3, 1, 0.6f, 0},   {4, 1, 0, 0.2f}, {5, 0, 0.5f, 1}, {7, 1, 0.2f, 0}};
    float c[3];
    game_ticks = 0;
    for (const Row &r : rows) {
        weapon_bullet_colour(c, r.type, 0);
        EXPECT_FLOAT_EQ(c[0], r.r) << r.type;
        EXPECT_FLOAT_EQ(c[1], r.g) << r.type;
        EXPECT_FLOAT_EQ(c[2], r.b) << r.type;
    }
    // 10 + 80 ticks: a quarter turn, the sine table's peak.
    game_ticks = 1;
    const float s = _sine_table[2048];
    weapon_bullet_colour(c, 1, 10);
    EXPECT_FLOAT_EQ(c[2], 0.2f + 0.2f * s);
    weapon_bullet_colour(c, 3, 10);
    EXPECT_FLOAT_EQ(c[1], 0.6f + 0.4f * s);
    // A negative seed wraps as an unsigned phase and stays in range.
    game_ticks = 0;
    weapon_bullet_colour(c, 0, -32768);
    EXPECT_GE(c[1], 0.0f);
    EXPECT_LE(c[1], 0.4f);
    // Every scheme over the phase: 30, 210 and 450 degrees (a whole turn past the peak).
    struct Phase { int seed; float s; };
    auto want = [](int type, float s) -> std::vector<float> {
        switch (type) {
        case -1: return {0, 0.25f, 1};
        case 1: return {0, 1, 0.2f + 0.2f * s};
        case 2: return {0.3f + 0.3f * s, 0, 1};
        case 3: return {1, 0.6f + 0.4f * s, 0};
        case 4: return {1, 0, 0.2f + 0.2f * s};
        case 5: return {0, 0.5f + 0.25f * s, 1};
        default: return {1, 0.2f + 0.2f * s, 0};
        }
    };
    for (const Phase &p : {Phase{30, 0.5f}, Phase{210, -0.5f}, Phase{450, 1.0f}})
        for (const int type : {-1, 0, 1, 2, 3, 4, 5, 6}) {
            weapon_bullet_colour(c, type, p.seed);
            const std::vector<float> w = want(type, p.s);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], w[k], 1e-3) << type << " " << p.seed << " " << k;
        }
}

TEST_F(Weapons, FindIdByTagsElseName) {
    std::strcpy(weapon_info(2)->name, "Axe");
    std::strcpy(weapon_info(2)->tags, "club");  // a name under tags is not searched
    std::strcpy(weapon_info(3)->tags, "Fire Axe");
    std::strcpy(weapon_info(4)->name, "Shotgun");
    weapon_info(5)->name[0] = 0;  // nothing to search: skipped
    std::memset(weapon_info(6)->tags, 'Q', sizeof weapon_info(6)->tags);  // no terminator
    EXPECT_EQ(weapon_find_id("axe"), 3);
    EXPECT_EQ(weapon_find_id("AXE"), 3);
    EXPECT_EQ(weapon_find_id("Club"), 2);
    EXPECT_EQ(weapon_find_id("shot"), 4);
    EXPECT_EQ(weapon_find_id("qqqq"), 6);
    // A word in the last bytes of a full field is still found.
    std::memset(weapon_info(7)->tags, '-', sizeof weapon_info(7)->tags);
    std::memcpy(weapon_info(7)->tags + sizeof weapon_info(7)->tags - 4, "BOLT", 4);
    EXPECT_EQ(weapon_find_id("bolt"), 7);
    EXPECT_EQ(weapon_find_id("nothing like it"), 0);
    EXPECT_EQ(weapon_find_id(nullptr), 0);
}

TEST_F(Weapons, FunctionRowsAreCheckedAtEveryCall) {
    const int ranged[WEAPON_FUNC_COUNT] = {0, 1, 0, 0, 1};
    WEAPON_INFO *w = weapon_info(9);
    for (int row = 0; row < WEAPON_FUNC_COUNT; ++row) {
        w->anim = row;
        EXPECT_EQ(weapon_is_ranged(w), ranged[row]) << row;
        EXPECT_EQ(weapon_is_custom_aiming(w), row == WEAPON_FUNC_CUSTOM_AIMING);
    }
    // Raw offset writes can put anything there: it names no function.
    for (int32_t bad : {static_cast<int32_t>(WEAPON_FUNC_COUNT), 7, -1, INT32_MAX}) {
        std::memcpy(reinterpret_cast<char *>(w) + 428, &bad, 4);
        std::memcpy(reinterpret_cast<char *>(w) + 432, &bad, 4);
        std::memcpy(reinterpret_cast<char *>(w) + 436, &bad, 4);
        EXPECT_EQ(weapon_anim_func(w), nullptr) << bad;
        EXPECT_EQ(weapon_pack_func(w), nullptr);
        EXPECT_EQ(weapon_draw_func(w), nullptr);
        EXPECT_EQ(weapon_is_ranged(w), 0);
    }
    EXPECT_EQ(weapon_is_ranged(nullptr), 0);
    w->anim = w->pack = w->draw = WEAPON_FUNC_FLASHLIGHT;
    EXPECT_EQ(weapon_anim_func(w), flashlight_anim);
    EXPECT_EQ(weapon_pack_func(w), flashlight_anim_pack);
    EXPECT_EQ(weapon_draw_func(w), flashlight_draw);
}

// ---------------------------------------------------------------- weapon items

TEST_F(Weapons, NewWeaponItem) {
    boot();
    weapon_info(GUN)->melee_thrown_handler = events_handle();
    weapon_info(GUN)->spriteid = 321;
    THING *t = weapon_new(GUN);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->typeid_, THING_ITEM);
    EXPECT_EQ(t->subtypeid, ITEM_WEAPON);
    EXPECT_EQ(t->itemtype, GUN);
    EXPECT_EQ(t->layer, 1);
    EXPECT_EQ(t->walkover, 1);
    EXPECT_EQ(t->no_hit, 1);
    EXPECT_EQ(t->invincible_counter, 100);
    EXPECT_EQ(t->spriteid, 321);
    EXPECT_LE(t->flip, 1);
    EXPECT_EQ(t->events, events_handle());
    EXPECT_EQ(weapon_events, std::vector<std::string>{"event 1 thing " + std::to_string(t->id)});

    // A full table: nothing made, nothing posted.
    while (thing_new(THING_ITEM)) {
    }
    weapon_events.clear();
    EXPECT_EQ(weapon_new(GUN), nullptr);
    EXPECT_TRUE(weapon_events.empty());
    weapon_setup_new(nullptr, GUN);  // nothing happens
}

// ---------------------------------------------------------------- chainsaw and flashlight

TEST_F(Weapons, ChainsawOutOfGasLeavesTheSwing) {
    THING *h = human_with(SAW);
    h->data.weapon_state.val = 0.5f;
    h->data.weapon_state.hint = 1;
    EXPECT_EQ(chainsaw_anim(h), 0);
    EXPECT_EQ(h->data.weapon_state.val, 0.0f);
    EXPECT_EQ(h->data.weapon_state.hint, 0);
    // Still turning at speed 1 it runs down on its own.
    h->data.weapon_state.val = 1.0f;
    h->data.weapon_state.hint = 1;
    EXPECT_EQ(chainsaw_anim(h), -1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
    chara_get(1)->use_filter = USE_FLAG_SHOOT;
    chara_get(1)->loot[LOOT_GAS] = 10;
    EXPECT_EQ(chainsaw_anim(h), 0);
    // With a drop of gas left it is not out: it winds down as an idle saw.
    chara_get(1)->use_filter = 0;
    chara_get(1)->loot[LOOT_GAS] = 1;
    h->data.weapon_state.val = 0.5f;
    h->data.weapon_state.hint = 0;
    h->anim.weapon_counter = 0;
    EXPECT_EQ(chainsaw_anim(h), -1);
    EXPECT_FLOAT_EQ(h->data.weapon_state.val, 0.375f);
}

TEST_F(Weapons, ChainsawStartUsesNoGasThenBurns) {
    THING *h = human_with(SAW);
    CHARACTER *c = chara_get(1);
    c->loot[LOOT_GAS] = 10;
    chara_set_stat(c, STAT_STRENGTH, 6);  // the pull always starts it
    h->anim.weapon_counter = 1;
    game_ticks = 0;  // a multiple of every burn period
    EXPECT_EQ(chainsaw_anim(h), -1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
    EXPECT_EQ(c->loot[LOOT_GAS], 10);
    EXPECT_EQ(h->aiming_mode, -1);
    h->anim.weapon_counter = 0;
    game_ticks = 60;  // the idle period
    EXPECT_EQ(chainsaw_anim(h), -1);
    EXPECT_EQ(c->loot[LOOT_GAS], 9);
    game_ticks = 61;
    chainsaw_anim(h);
    EXPECT_EQ(c->loot[LOOT_GAS], 9);
    weapon_info(SAW)->burn_idle = 1;  // the shortest period: every tick
    chainsaw_anim(h);
    EXPECT_EQ(c->loot[LOOT_GAS], 8);
}

// The pull at counter 15 shakes the user and holds it for 60 ticks; a strength of 2 starts it
// 95 times in 100.
TEST_F(Weapons, ChainsawPullShakesAndStartsByStrength) {
    THING *h = human_with(SAW);
    CHARACTER *c = chara_get(1);
    c->loot[LOOT_GAS] = 10;
    h->anim.weapon_counter = 15;
    chainsaw_anim(h);
    EXPECT_EQ(h->shudder, -5);
    EXPECT_EQ(h->cooldown, 60);
    chara_set_stat(c, STAT_STRENGTH, 2);
    ASSERT_EQ(human_effective_strength(h), 2);
    int started = 0;
    for (int i = 0; i < 400; ++i) {
        h->data.weapon_state = THING_WEAPON_STATE{};
        h->anim.weapon_counter = 1;
        chainsaw_anim(h);
        started += h->data.weapon_state.hint;
    }
    EXPECT_GT(started, 350);
    EXPECT_LT(started, 400);
}

// A running saw speeds up by 2 while the cooldown is more than 14 either way, else slows; at
// exactly 200 it is not cut back, and it checks for hits only above 5.
TEST_F(Weapons, ChainsawSpeedFollowsTheCooldown) {
    THING *h = human_with(SAW);
    chara_get(1)->loot[LOOT_GAS] = 10;
    struct Row { int cooldown; float val, after; };
    for (const Row &r : {Row{15, 10, 12}, Row{-15, 10, 12}, Row{14, 10, 9.25f}, Row{15, 198, 200}}) {
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = r.val;
        h->anim.weapon_counter = 0;
        h->actioncmd = 0;
        h->cooldown = static_cast<int16_t>(r.cooldown);
        game_ticks = 1;
        chainsaw_anim(h);
        EXPECT_FLOAT_EQ(h->data.weapon_state.val, r.after) << r.cooldown << " " << r.val;
    }
    // With a full tank the trigger never sputters.
    for (int i = 0; i < 40; ++i) {
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = 10;
        h->actioncmd = CMD_FLAG_ATTACK;
        game_ticks = 1;
        chainsaw_anim(h);
        ASSERT_FLOAT_EQ(h->data.weapon_state.val, 13) << i;
    }
    h->actioncmd = 0;
    THING *z = zombie_at(110.0f, 100.0f);
    weapon_rebuild_buckets();
    struct Hit { float val; bool checked; };
    for (const Hit &r : {Hit{3, false}, Hit{3.5f, true}}) {  // 5 and 5.5 after the step
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = r.val;
        h->anim.weapon_counter = 0;
        h->cooldown = 15;
        h->hitcheck.dist = -1;
        z->invincible_counter = 0;
        game_ticks = 4;
        chainsaw_anim(h);
        EXPECT_EQ(h->hitcheck.dist != -1, r.checked) << r.val;
        if (r.checked) {
            EXPECT_FLOAT_EQ(h->data.weapon_state.val, 5.5f * 0.75f);  // a hit slows it by a quarter
        }
    }
    // The aim is read as 0 to 360 before it eases toward the way the user moves.
    h->data.weapon_state.hint = 1;
    h->data.weapon_state.val = 10;
    h->cooldown = 0;
    h->aim_angle = -30.0f;
    h->move_angle = 330.0f;
    game_ticks = 1;
    chainsaw_anim(h);
    EXPECT_FLOAT_EQ(h->aim_angle, 330.0f);
}

// An idle saw spun down to 1 is quiet.
TEST_F(Weapons, AnIdleSawAtSpeedOneIsQuiet) {
    THING *h = human_with(SAW);
    chara_get(1)->loot[LOOT_GAS] = 10;
    chara_set_stat(chara_get(1), STAT_STRENGTH, 0);
    struct Row { float val; bool sounds; };
    for (const Row &r : {Row{-2, false}, Row{-1.5f, true}}) {  // 1 and 1.5 after the pull's step
        mrand_seed = 1;
        h->data.weapon_state = THING_WEAPON_STATE{};
        h->data.weapon_state.val = r.val;
        h->anim.weapon_counter = 5;
        game_ticks = 2;
        sound_log_start();
        chainsaw_anim(h);
        EXPECT_EQ(sounds_logged() > 0, r.sounds) << r.val;
    }
}

TEST_F(Weapons, ChainsawSpeedCapAndHitCadence) {
    THING *h = human_with(SAW);
    chara_get(1)->loot[LOOT_GAS] = 100;
    h->data.weapon_state.hint = 1;
    h->data.weapon_state.val = 250.0f;
    game_ticks = 1;
    chainsaw_anim(h);
    EXPECT_EQ(h->data.weapon_state.val, 190.0f);

    THING *z = zombie_at(110.0f, 100.0f);
    weapon_rebuild_buckets();
    weapon_info(SAW)->special_power = 2.0f;
    weapon_info(SAW)->spriteid = 16000;  // untrimmed: reach 0 + 24
    sprite_get(16000)->trim_y = 0;
    // A hit check rewrites the whole block: a marked distance shows that one ran.
    int checks = 0;
    particles_init();
    for (game_ticks = 0; game_ticks < 8; ++game_ticks) {
        h->data.weapon_state.val = 100.0f;
        h->hitcheck.dist = -1;
        z->invincible_counter = 0;
        chainsaw_anim(h);
        if (h->hitcheck.dist != -1) {
            ++checks;
            EXPECT_EQ(h->hitcheck.dist, 12);  // reach 0 + 24
            EXPECT_FLOAT_EQ(h->hitcheck.power, 2.0f);  // power t 1 x 2
        }
    }
    EXPECT_EQ(checks, 2);
    int blood = 0;  // dark flecks of the saw's hits
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        blood += particle_is_active(p) && p->update == particle_fn_register(blood_bits_update) && p->r < 0.5f;
    }
    EXPECT_GE(blood, 2);
    // Each hit spills one fleck of the saw's own beside the zombie's 1.5 a point taken.
    z->hitpoints = 100;
    for (game_ticks = 0; game_ticks < 8; game_ticks += 4) {
        h->data.weapon_state.val = 100.0f;
        z->invincible_counter = 0;
        const int before = z->hitpoints;
        particles_init();
        chainsaw_anim(h);
        const int taken = before - z->hitpoints;
        ASSERT_GT(taken, 0);
        int flecks = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            flecks += particle_is_active(p) && p->update == particle_fn_register(blood_bits_update);
        }
        EXPECT_EQ(flecks, std::min(8, taken * 3 / 2) + 1) << taken;
    }
    checks = 0;
    for (game_ticks = 0; game_ticks < 8; ++game_ticks) {
        h->data.weapon_state.val = 4.0f;
        h->hitcheck.dist = -1;
        chainsaw_anim(h);
        checks += h->hitcheck.dist != -1;
    }
    EXPECT_EQ(checks, 0);
}

// The running engine's note on even ticks brightens and rises with its speed.
TEST_F(Weapons, TheEngineNoteFollowsTheSpeed) {
    THING *h = human_with(SAW);
    chara_get(1)->loot[LOOT_GAS] = 10;
    for (const float val : {0.0f, 20.0f, 100.0f}) {
        h->data.weapon_state = THING_WEAPON_STATE{};
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = val;
        h->anim.weapon_counter = 0;
        h->cooldown = 0;
        h->actioncmd = 0;
        game_ticks = 2;  // even, and no hit check
        sound_log_start();
        EXPECT_EQ(chainsaw_anim(h), -1);
        const float v = val * 0.925f, k = v / (v + 5.0f), f = k * k * k;
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(sound_pulse_fx, &fx)) << val;
        EXPECT_EQ(fx.freq, 60.0f);
        EXPECT_EQ(fx.freq2, 70.0f);
        EXPECT_EQ(fx.a, 55.0f);
        EXPECT_EQ(fx.d, 5.0f);
        EXPECT_EQ(fx.duty, 0.95f);
        EXPECT_EQ(fx.priority, -1);
        EXPECT_FLOAT_EQ(fx.filt, 500.0f + 5000.0f * f) << val;
        EXPECT_FLOAT_EQ(fx.q, 0.9f - 0.5f * f) << val;
        EXPECT_GE(fx.pitch, (1.0f - 0.2f * (1.0f - f)) * (0.5f + 4.0f * f) - 1e-5f) << val;
        EXPECT_LE(fx.pitch, (1.0f + 0.2f * (1.0f - f)) * (0.5f + 4.0f * f) + 1e-5f) << val;
        game_ticks = 3;  // odd: no note
        sound_log_start();
        chainsaw_anim(h);
        EXPECT_EQ(sounds_of(sound_pulse_fx), 0) << val;
    }
}

TEST_F(Weapons, CustomAimingEngagesWithRoundsAndEases) {
    constexpr int WAND = 8;
    WEAPON_INFO *w = weapon_info(WAND);
    w->anim = WEAPON_FUNC_CUSTOM_AIMING;
    w->ammo_type = LOOT_BULLET;
    w->custom_retract = 0.5f;
    THING *h = human_with(WAND);
    THING *z = zombie_at(100.0f, 50.0f);  // straight up: heading 0
    chara_get(1)->loot[LOOT_BULLET] = 3;
    h->data.weapon_state.reach = 4.0f;
    h->swing_angle = h->aim_angle = 20.0f;
    h->lock_angle = 40.0f;
    h->targetid = z->id;
    EXPECT_EQ(custom_aiming_anim(h), 1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
    EXPECT_EQ(h->data.weapon_state.reach, 2.0f);
    EXPECT_EQ(h->aiming_mode, -1);
    EXPECT_FLOAT_EQ(h->aim_angle, 17.0f);  // 0.15 of the way to the target
    w->targeting = 0;                      // the lock instead
    EXPECT_EQ(custom_aiming_anim(h), 1);
    EXPECT_FLOAT_EQ(h->aim_angle, 17.0f + 0.15f * 23.0f);
    EXPECT_FLOAT_EQ(h->swing_angle, h->aim_angle);
    // One round left is enough.
    chara_get(1)->loot[LOOT_BULLET] = 1;
    h->data.weapon_state.hint = 0;
    EXPECT_EQ(custom_aiming_anim(h), 1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
    // Easing waits for the last 20 ticks of the cooldown.
    for (const int cd : {21, 20}) {
        h->cooldown = static_cast<int16_t>(cd);
        const float before = h->aim_angle;
        custom_aiming_anim(h);
        EXPECT_EQ(h->aim_angle != before, cd == 20) << cd;
    }
    // A shot's stance ends with the cooldown.
    for (const int cd : {5, 0}) {
        h->cooldown = static_cast<int16_t>(cd);
        h->anim.state = 1;
        custom_aiming_anim(h);
        EXPECT_EQ(h->anim.state, cd ? 1 : 0) << cd;
    }
    // Out of rounds while its cooldown still runs, it stays engaged.
    chara_get(1)->loot[LOOT_BULLET] = 0;
    h->data.weapon_state.hint = 1;
    h->anim.weapon_counter = 0;
    h->cooldown = 10;
    EXPECT_EQ(custom_aiming_anim(h), 1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
    EXPECT_EQ(h->cooldown, 10);
    // Out of rounds with nothing running: it lets go and takes its cooldown.
    h->cooldown = 0;
    EXPECT_EQ(custom_aiming_anim(h), 0);
    EXPECT_EQ(h->data.weapon_state.hint, 0);
    EXPECT_EQ(h->cooldown, static_cast<int16_t>(human_cooldown_time(h)));
    EXPECT_EQ(h->cooldown_set, h->cooldown);
    EXPECT_EQ(custom_aiming_anim(h), 0);  // counting down, not engaged
}

// A custom aimer turns to face its aim when its swing is at rest.
TEST_F(Weapons, CustomAimingFacesTheAimAtRest) {
    THING *h = wand_holder();
    for (const int wc : {3, 0}) {
        h->flip = 0;
        h->aim_angle = h->swing_angle = h->lock_angle = -90.0f;  // to the left
        h->anim.weapon_counter = static_cast<int16_t>(wc);
        EXPECT_EQ(custom_aiming_anim(h), 1);
        EXPECT_EQ(h->flip, wc == 0 ? 1 : 0) << wc;
    }
}

TEST_F(Weapons, FlashlightLightsAndLeavesTheSwing) {
    THING *h = human_with(TORCH);
    const int before = live_particles();
    EXPECT_EQ(flashlight_anim(h), 0);
    EXPECT_EQ(live_particles(), before + 1);
    EXPECT_EQ(flashlight_anim_pack(h), 0);
    h->carryid = 9;
    EXPECT_EQ(flashlight_anim(h), 0);
    EXPECT_EQ(live_particles(), before + 1);
    // The beam: a one-tick glow 22 (2 + r) px out along aim + swing + body angle, at scale 2 + r.
    game_things_init();
    h = human_with(TORCH);
    h->pos.z = -3.0f;
    h->aim_angle = 10.0f;
    h->swing_angle = 20.0f;
    h->angle = 5.0f;
    particles_init();
    flashlight_anim(h);
    const PARTICLE *beam = nullptr;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles32_base_id + 25)
            beam = particle_get(i);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->ticks, 1);
    EXPECT_EQ(beam->angle, 35.0f);
    EXPECT_EQ(beam->pos_z, -3.0f);
    EXPECT_EQ(beam->r, 0.1f);
    EXPECT_EQ(beam->g, 0.07f);
    EXPECT_EQ(beam->b, 0.04f);
    EXPECT_GE(beam->scale, 1.99f);
    EXPECT_LE(beam->scale, 2.02f);
    const VEC2 out = calc_angle_xy(35.0f, 22.0f * beam->scale);
    EXPECT_NEAR(beam->pos_x, 100.0f + out.x, 1e-3);
    EXPECT_NEAR(beam->pos_y, 100.0f + out.y, 1e-3);
    EXPECT_EQ(beam->layer, 255);
}

struct Plot { int sprite, flip; float r, g, b; };
std::vector<Plot> plots_;
void record_plot(const SPRITE *s, int flip, int, void *) {
    plots_.push_back({sprite_get_id(s), flip, turtle.r, turtle.g, turtle.b});
}

TEST_F(Weapons, DrawFunctionsPlotTheirSprites) {
    atlas_exit();
    atlas_init();
    SPRITE saved[4];
    for (int id = 100; id < 104; ++id) {
        saved[id - 100] = *sprite_get(id);
        sprite_get(id)->atlas = atlas_get(0);
    }
    weapon_info(SAW)->spriteid = weapon_info(TORCH)->spriteid = 100;
    sprite_set_plot_recorder(record_plot, nullptr);
    THING *h = human_with(TORCH);

    // The lens is white, except in a shadow pass, which it keeps black.
    struct Pen { float r, g, b; float lens; };
    for (const Pen &pen : {Pen{0.5f, 0.4f, 0.3f, 1.0f}, Pen{0.0f, 0.0f, 0.0f, 0.0f}, Pen{0.0f, 0.5f, 0.5f, 1.0f},
                           Pen{0.5f, 0.0f, 0.0f, 1.0f}}) {
        plots_.clear();
        turtle_set_rgb(pen.r, pen.g, pen.b);
        flashlight_draw(h, 1);
        ASSERT_EQ(plots_.size(), 2u);
        EXPECT_EQ(plots_[0].sprite, 100);
        EXPECT_EQ(plots_[0].flip, 1);
        EXPECT_EQ(plots_[0].r, pen.r);
        EXPECT_EQ(plots_[1].sprite, 101);
        EXPECT_EQ(plots_[1].flip, 0);
        EXPECT_EQ(plots_[1].r, pen.lens);
        EXPECT_EQ(plots_[1].b, pen.lens);
        EXPECT_EQ(turtle.r, pen.r);  // the pen comes back
    }

    // The chainsaw: the blurred chain only above speed 5, grey unless a shadow pass.
    chara_get(1)->weapona = SAW;
    game_ticks = 0;
    struct Row { int hint; float v; float pen_r; std::vector<int> sprites; float chain_r; };
    const Row rows[] = {
        {0, 10.0f, 1.0f, {100}, 0.0f}, {1, 3.0f, 1.0f, {101}, 0.0f},  // (0 / 4 + 3) / 2 odd
        {1, 10.0f, 1.0f, {101, 103}, 0.6f}, {1, 10.0f, 0.0f, {101, 103}, 0.0f},
        {1, 5.0f, 1.0f, {100}, 0.0f},  // (0 / 4 + 5) / 2 even, and not above 5
    };
    for (const Row &r : rows) {
        plots_.clear();
        turtle_set_rgb(r.pen_r, r.pen_r, r.pen_r);
        h->data.weapon_state.hint = static_cast<uint8_t>(r.hint);
        h->data.weapon_state.val = r.v;
        chainsaw_draw(h, 0);
        std::vector<int> got;
        for (const Plot &p : plots_) got.push_back(p.sprite);
        EXPECT_EQ(got, r.sprites) << r.hint << " " << r.v;
        if (got.size() == 2) {
            EXPECT_FLOAT_EQ(plots_[1].r, r.chain_r);
        }
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    for (int id = 100; id < 104; ++id) *sprite_get(id) = saved[id - 100];
    atlas_exit();
    atlas_init();
}

// ---------------------------------------------------------------- guns

TEST_F(Weapons, ShellsPerCycleAtTheCockingPoint) {
    struct Row { int revolver, shell_count, ammo, shells, cocks; };
    const Row rows[] = {{0, 0, 12, 1, 1}, {6, 0, 12, 6, 1}, {6, 0, 11, 0, 0}, {0, 2, 12, 2, 1}, {6, 2, 11, 2, 1}};
    THING *h = human_with(GUN);
    for (const Row &r : rows) {
        WEAPON_INFO *w = weapon_info(GUN);
        w->revolver = static_cast<uint8_t>(r.revolver);
        w->shell_count = static_cast<uint8_t>(r.shell_count);
        chara_get(1)->loot[LOOT_BULLET] = r.ammo;
        h->cooldown = 7;  // reload 0.5 s: ct 30, ct / 4 = 7
        h->anim.weapon_counter = 0;
        sound_log_start();
        particles_init();
        EXPECT_EQ(shoot_anim(h), 1);
        EXPECT_EQ(h->data.weapon_state.hint, 1);
        int shells = 0;  // spent cases of its bullets
        for (int i = 0; i < PARTICLE_MAX; ++i)
            shells += particle_get(i)->update && particle_get(i)->spriteid == particles_base_id + 40;
        EXPECT_EQ(shells, r.shells) << r.revolver << " " << r.shell_count << " " << r.ammo;
        EXPECT_EQ(sounds_of(cock_effect), r.cocks);
    }
}

TEST_F(Weapons, CockingNeedsALongCycleAndNoLaser) {
    struct Row { float reload; int cd, laser, auto_eject, cocks; };
    const Row rows[] = {
        {0.5f, 7, 0, 0, 1},   {0.5f, 8, 0, 0, 0},  {0.25f, 3, 0, 0, 0},  // ct 15 is not above 15
        {0.3f, 4, 0, 0, 1},   {0.5f, 7, 1, 0, 0},  {0.5f, 7, 0, 1, 0},
    };
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 12;
    for (const Row &r : rows) {
        WEAPON_INFO *w = weapon_info(GUN);
        w->reload = r.reload;
        w->laser_type = r.laser;
        w->auto_eject = static_cast<uint8_t>(r.auto_eject);
        h->cooldown = static_cast<int16_t>(r.cd);
        h->anim.weapon_counter = 0;
        sound_log_start();
        shoot_anim(h);
        EXPECT_EQ(sounds_of(cock_effect), r.cocks) << r.reload << " " << r.cd << " " << r.laser;
    }
}

// The cocking click of each kind; the shared part is the same for all.
TEST_F(Weapons, TheCockingSoundOfEachKind) {
    struct Row { int kind, i; float freq, a, d, q; };
    const Row rows[] = {{0, 0, 1000, 5, 25, 0.75f}, {1, 3, 750, 5, 25, 0.75f}, {2, 10, 350, 30, 50, 0.65f},
                        {3, 3, 750, 5, 25, 0.75f}};
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 12;
    for (const Row &r : rows) {
        weapon_info(GUN)->cock_sound = static_cast<uint8_t>(r.kind);
        h->cooldown = 7;  // reload 0.5 s: ct 30, ct / 4 = 7
        h->anim.weapon_counter = 0;
        sound_log_start();
        shoot_anim(h);
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(cock_effect, &fx)) << r.kind;
        EXPECT_EQ(fx.i, r.i) << r.kind;
        EXPECT_EQ(fx.freq, r.freq) << r.kind;
        EXPECT_EQ(fx.a, r.a) << r.kind;
        EXPECT_EQ(fx.d, r.d) << r.kind;
        EXPECT_EQ(fx.q, r.q) << r.kind;
        EXPECT_EQ(fx.filt, 2000.0f) << r.kind;
        EXPECT_EQ(fx.filt_high, 2000.0f) << r.kind;
        EXPECT_EQ(fx.priority, -1) << r.kind;
    }
}

TEST_F(Weapons, RecoilAndPump) {
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 12;
    h->anim.weapon_counter = 14;
    h->cooldown = 30;
    EXPECT_EQ(shoot_anim(h), 1);
    EXPECT_EQ(h->data.weapon_state.reach, -4.0f);  // -8 b / (b + 1) at b 1
    h->anim.weapon_counter = 13;
    h->cooldown = 25;
    shoot_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, -3.2f);
    h->cooldown = 10;  // pump: b sin(36 (cd - 5))
    shoot_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, sine_lookup(180.0));
    h->cooldown = 15;  // the pump's last tick
    h->data.weapon_state.reach = 1.0f;
    shoot_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, sine_lookup(360.0));
    weapon_info(GUN)->laser_type = 2;  // no pump motion
    h->data.weapon_state.reach = 1.0f;
    shoot_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, 0.8f);
    // Outside cooldowns 5..15 the gun only settles back.
    weapon_info(GUN)->laser_type = 0;
    for (const int cd : {4, 16}) {
        h->cooldown = static_cast<int16_t>(cd);
        h->data.weapon_state.reach = 1.0f;
        shoot_anim(h);
        EXPECT_FLOAT_EQ(h->data.weapon_state.reach, 0.8f) << cd;
    }
    h->cooldown = 5;  // the pump's first tick: sin 0
    h->data.weapon_state.reach = 1.0f;
    shoot_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, 0.0f);
}

// With no target and no trigger held, the aim eases toward the lock in the last 20 ticks of the cycle only.
TEST_F(Weapons, TheAimEasesToTheLockAtTheCycleEnd) {
    struct Row { int cd, attack; float aim; bool target = false; };
    THING *h = human_with(GUN);
    THING *z = zombie_at(100.0f, 150.0f);
    const float toward = 0.15f * calc_angle_to(0.0f, calc_angle_to_point(0.0f, 50.0f));
    const Row rows[] = {{20, 0, 13.5f}, {21, 0, 0.0f}, {20, 1, 0.0f}, {20, 1, toward, true}, {21, 0, 0.0f, true}};
    chara_get(1)->loot[LOOT_BULLET] = 12;
    for (const Row &r : rows) {
        h->targetid = r.target ? z->id : 0;
        h->actioncmd = r.attack ? CMD_FLAG_ATTACK : 0;
        h->swing_angle = h->aim_angle = 0.0f;
        h->lock_angle = 90.0f;
        h->cooldown = static_cast<int16_t>(r.cd);
        h->anim.weapon_counter = 5;
        shoot_anim(h);
        EXPECT_FLOAT_EQ(h->aim_angle, r.aim) << r.cd << " " << r.attack;
    }
}

// A shot's stance ends with the cooldown; a gun ejecting on its own drops its case as it fires.
TEST_F(Weapons, StanceEndsWithTheCooldownAndAutoEjectDropsAtTheShot) {
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 12;
    for (const int cd : {5, 0}) {
        h->cooldown = static_cast<int16_t>(cd);
        h->anim.weapon_counter = 3;
        h->anim.state = 1;
        shoot_anim(h);
        EXPECT_EQ(h->anim.state, cd ? 1 : 0) << cd;
    }
    weapon_info(GUN)->auto_eject = 1;
    game.map_count = 1;
    *mapgen_room(0) = ROOM{};
    for (const int wc : {14, 15}) {
        particles_init();
        h->anim.state = 0;
        h->cooldown = 0;
        h->anim.weapon_counter = static_cast<int16_t>(wc);
        shoot_anim(h);
        int shells = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            shells += particle_get(i)->update && particle_get(i)->spriteid == particles_base_id + 40;
        EXPECT_EQ(shells, wc == 15 ? 1 : 0) << wc;
    }
}

TEST_F(Weapons, NotInUseDisengages) {
    THING *h = human_with(GUN);  // no rounds: not using it as a gun
    h->data.weapon_state.hint = 1;
    EXPECT_EQ(shoot_anim(h), 0);
    EXPECT_EQ(h->data.weapon_state.hint, 0);
    EXPECT_EQ(h->cooldown, static_cast<int16_t>(human_cooldown_time(h)));
    EXPECT_GT(h->cooldown, 0);
    EXPECT_EQ(h->cooldown_set, h->cooldown);
    EXPECT_EQ(shoot_anim(h), 0);  // counting down, not engaged
    h->data.weapon_state.hint = 1;  // still engaged while it counts down
    EXPECT_EQ(shoot_anim(h), 1);
    EXPECT_EQ(h->data.weapon_state.hint, 1);
}

TEST_F(Weapons, ShotAimsExactlyAtFullSkill) {
    THING *h = human_with(GUN);
    CHARACTER *c = chara_get(1);
    c->loot[LOOT_BULLET] = 12;
    chara_set_stat(c, STAT_SHOOTING, 6);
    h->swing_angle = h->aim_angle = h->lock_angle = 30.0f;
    h->anim.weapon_counter = 15;
    weapon_info(GUN)->projectiles = 3;
    game.map_count = 1;  // the region's room record, which the bang alerts
    *mapgen_room(0) = ROOM{};
    weapon_info(GUN)->boom_factor = 1.5f;  // 4 b^2: nine particles
    particles_init();
    EXPECT_EQ(shoot_anim(h), 1);
    // The first two are the flash, a size apart; the rest are sparks.
    EXPECT_EQ(live_particles(), 9);
    EXPECT_EQ(live_particles(particles_base_id + 1), 7);
    std::vector<float> flash;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + 4)
            flash.push_back(particle_get(i)->scale);
    std::sort(flash.begin(), flash.end());
    EXPECT_EQ(flash, (std::vector<float>{0.75f, 1.25f}));
    EXPECT_EQ(h->aim_angle, 30.0f);
    EXPECT_EQ(h->lock_angle, 30.0f);
    EXPECT_EQ(c->loot[LOOT_BULLET], 11);
    EXPECT_EQ(h->shudder, -5);
    EXPECT_EQ(count_things(THING_PROJECTILE), 3);
    EXPECT_EQ(sounds_of(sound_thump_fx), 1);
    EXPECT_EQ(mapgen_room(0)->alert_x, h->pos.x);  // the bang alerts the room where it was fired
    EXPECT_EQ(mapgen_room(0)->alert_y, h->pos.y);
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &b = things[id];
        if (!b.id || b.typeid_ != THING_PROJECTILE) continue;
        EXPECT_EQ(b.shooterid, h->id);
        EXPECT_EQ(b.hitcheck.source_id, h->id);
        EXPECT_NEAR(b.angle, 30.0f, 2.5f);  // c^3 x 0.5 x 5
        EXPECT_NEAR(std::hypot(b.vel.x, b.vel.y), 10.0f, 1e-4);
        EXPECT_EQ(b.spriteid, particles_base_id + 54);
        EXPECT_EQ(b.anim.counter, 30);
    }
    // A laser fires without a bang.
    weapon_info(GUN)->laser_type = 1;
    sound_log_start();
    h->anim.weapon_counter = 15;
    shoot_anim(h);
    EXPECT_EQ(sounds_of(sound_thump_fx), 0);
    // So does a gun with no boom, and it makes no flash; half a boom makes one flash.
    weapon_info(GUN)->laser_type = 0;
    for (const float boom : {0.0f, 0.5f}) {
        weapon_info(GUN)->boom_factor = boom;
        sound_log_start();
        particles_init();
        h->anim.weapon_counter = 15;
        shoot_anim(h);
        EXPECT_EQ(sounds_of(sound_thump_fx), boom > 0.0f ? 1 : 0) << boom;
        EXPECT_EQ(live_particles(), boom > 0.0f ? 1 : 0) << boom;
    }
}

// Below full skill the shot strays within the skill's share of the angle range.
TEST_F(Weapons, ShotStraysBelowFullSkill) {
    THING *h = human_with(GUN);
    CHARACTER *c = chara_get(1);
    c->loot[LOOT_BULLET] = 100;
    chara_set_stat(c, STAT_SHOOTING, 5);
    game.map_count = 1;
    *mapgen_room(0) = ROOM{};
    float most = 0.0f;
    for (int i = 0; i < 40; ++i) {
        h->swing_angle = h->aim_angle = h->lock_angle = 30.0f;
        h->anim.weapon_counter = 15;
        shoot_anim(h);
        most = std::max(most, std::fabs(h->aim_angle - 30.0f));
        game_things_init();
        h = human_with(GUN);
    }
    EXPECT_GT(most, 1.0f);
    EXPECT_LE(most, 2.5f);  // 15 x (1 - 5 / 6)
}

// The bang grows with the boom: longer, darker, lower, its release held to 250..750 ms.
TEST_F(Weapons, TheBangFollowsTheBoom) {
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 12;
    chara_set_stat(chara_get(1), STAT_SHOOTING, 6);
    game.map_count = 1;
    *mapgen_room(0) = ROOM{};
    for (const float b : {0.5f, 1.0f, 2.0f, 4.0f}) {
        weapon_info(GUN)->boom_factor = b;
        h->anim.weapon_counter = 15;
        sound_log_start();
        particles_init();
        shoot_anim(h);
        SoundFields fx{};
        ASSERT_TRUE(sound_last_of(sound_thump_fx, &fx)) << b;
        EXPECT_EQ(fx.j, 4) << b;
        EXPECT_EQ(fx.a, 2.0f) << b;
        EXPECT_EQ(fx.s, 0.1f) << b;
        EXPECT_FLOAT_EQ(fx.r, std::clamp(250.0f * b, 250.0f, 750.0f)) << b;
        EXPECT_FLOAT_EQ(fx.q, 0.5f + 0.45f * (1.0f - 3.0f / (b + 3.0f))) << b;
        EXPECT_EQ(fx.priority, 0) << b;
        EXPECT_FLOAT_EQ(fx.filt, 5000.0f / b) << b;
        EXPECT_FLOAT_EQ(fx.freq, 250.0f / b) << b;
        EXPECT_FLOAT_EQ(fx.d, 100.0f + 50.0f * b) << b;
    }
}

// The flash sits at the muzzle, 19 px less the sprite's top trim along the aim, scaled, then
// shifted by the weapon's offset; the bullets start back on the aim line at the shooter.
TEST_F(Weapons, TheFlashSitsAtTheMuzzleAndTheBulletsStartAtTheShooter) {
    struct Row { float scale, aim, shift_x, shift_y; };
    const Row rows[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {1, 90, 0, 0}, {0.5f, 200, 3, 2}};
    SPRITE *spr = sprite_get(weapons_base_id);
    const int16_t saved_trim = spr->trim_y;
    spr->trim_y = 4;
    game.map_count = 1;
    *mapgen_room(0) = ROOM{};
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human_with(GUN);
        chara_get(1)->loot[LOOT_BULLET] = 12;
        chara_set_stat(chara_get(1), STAT_SHOOTING, 6);  // no stray
        WEAPON_INFO *w = weapon_info(GUN);
        w->gun_muzzle_scale = r.scale;
        w->melee_shift.x = r.shift_x;
        w->melee_shift.y = r.shift_y;
        h->swing_angle = h->aim_angle = h->lock_angle = r.aim;
        h->anim.weapon_counter = 15;
        particles_init();
        shoot_anim(h);
        const VEC2 u = calc_angle_xy(r.aim, 1.0f);
        const float flip = h->flip ? 1.0f : -1.0f;
        // 19 - the trim of 4: 15 px out.
        const float fx = 100.0f + u.x * 15.0f * r.scale + flip * r.shift_x;
        const float fy = 100.0f + u.y * 15.0f * r.scale - r.shift_y;
        int flashes = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!particle_is_active(p) || p->spriteid != particles_base_id + 4) continue;
            ++flashes;
            EXPECT_EQ(p->ticks, 4);
            EXPECT_EQ(p->fade_out, 4.0f);
            EXPECT_EQ(p->grow, 0.75f);
            EXPECT_NEAR(std::hypot(p->vel_x, p->vel_y), 0.5f, 1e-4) << r.aim;  // half a unit, near the aim
            EXPECT_NEAR(p->pos_x, fx, 1e-3) << r.scale << " " << r.aim;
            EXPECT_NEAR(p->pos_y, fy, 1e-3) << r.scale << " " << r.aim;
        }
        EXPECT_EQ(flashes, 2) << r.scale;
        int sparks = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!particle_is_active(p) || p->spriteid != particles_base_id + 1) continue;
            ++sparks;
            EXPECT_EQ(p->update, particle_fn_register(gun_particle));
            EXPECT_EQ(p->grow, 0.925f);
            EXPECT_GE(p->ticks, 10);
            EXPECT_LE(p->ticks, 30);
            EXPECT_EQ(p->fade_out, static_cast<float>(p->ticks) / 2.0f);
            const float speed = std::hypot(p->vel_x, p->vel_y);
            EXPECT_GE(speed, 0.5f - 0.3f);  // 0.5..5 along, 0.2 each way across
            EXPECT_LE(speed, 5.0f + 0.3f);
        }
        EXPECT_EQ(sparks, 2) << r.scale;  // 4 b^2 at b 1: two flashes, two sparks
        const float back = std::hypot(fx - 100.0f, fy - 100.0f);
        for (int id = 1; id <= THING_ID_MAX; ++id) {
            const THING &b = things[id];
            if (!b.id || b.typeid_ != THING_PROJECTILE) continue;
            EXPECT_NEAR(b.pos.x, fx - u.x * back, 1e-3) << r.scale << " " << r.aim;
            EXPECT_NEAR(b.pos.y, fy - u.y * back, 1e-3) << r.scale << " " << r.aim;
        }
    }
    spr->trim_y = saved_trim;
}

// A shot alerts its room by the region's scale and the gun's boom: 1 - 3 / (z b + 3), level z.
TEST_F(Weapons, AShotAlertsByItsLoudness) {
    THING *h = human_with(GUN);
    game.map_count = 1;
    const float saved_scale = game.mission.zombie_alertscale;
    struct Row { float z, boom, strength; int flag; };
    const Row rows[] = {{2.0f, 1.5f, 0.5f, 2}, {0.5f, 1.0f, 1.0f - 3.0f / 3.5f, 0}, {0.0f, 4.0f, 0.0f, 0},
                        {1.0f, 0.0f, 0.0f, 1}};
    for (const Row &r : rows) {
        *mapgen_room(0) = ROOM{};
        game.mission.zombie_alertscale = r.z;
        weapon_info(GUN)->boom_factor = r.boom;
        weapon_shoot(h, GUN, 50.0f, 60.0f, 0.0f);
        EXPECT_FLOAT_EQ(mapgen_room(0)->alert_strength, r.strength) << r.z << " " << r.boom;
        EXPECT_EQ(mapgen_room(0)->alert_flag, r.flag) << r.z << " " << r.boom;
        EXPECT_EQ(mapgen_room(0)->alert_x, h->pos.x);
    }
    game.mission.zombie_alertscale = saved_scale;
}

TEST_F(Weapons, ShootMakesEveryBulletOrAnswersHowManyItMade) {
    THING *h = human_with(GUN);
    weapon_info(GUN)->projectiles = 8;
    weapon_info(GUN)->shoot_thru = 0.75f;
    EXPECT_EQ(weapon_shoot(h, GUN, 50.0f, 60.0f, 90.0f), 1);
    EXPECT_EQ(count_things(THING_PROJECTILE), 8);
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].typeid_ == THING_PROJECTILE && things[id].id) {
            EXPECT_EQ(things[id].hitcheck.shoot_thru, 0.75f);
        }
    // Three slots left: the human, the eight bullets and the items take the rest.
    while (count_things(THING_ITEM) + count_things(THING_PROJECTILE) + 4 < THING_ID_MAX) thing_new(THING_ITEM);
    EXPECT_EQ(weapon_shoot(h, GUN, 50.0f, 60.0f, 90.0f), 3);  // three of eight
    EXPECT_EQ(count_things(THING_PROJECTILE), 11);
    EXPECT_EQ(weapon_shoot(h, GUN, 50.0f, 60.0f, 90.0f), 0);  // a full table makes none
    weapon_info(GUN)->projectiles = -3;
    EXPECT_EQ(weapon_shoot(h, GUN, 50.0f, 60.0f, 90.0f), 1);  // fires none
}

// ---------------------------------------------------------------- bullets

// A bullet as a script makes it, before it fills any field.
TEST_F(Weapons, ANewBulletHasTheListedDefaults) {
    THING *b = weapon_new_bullet();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->typeid_, THING_PROJECTILE);
    EXPECT_EQ(b->mapid, map_selected());
    EXPECT_EQ(b->layer, 1);
    EXPECT_EQ(b->anim.counter, 30);
    EXPECT_EQ(b->vel.x, 0.0f);
    EXPECT_EQ(b->vel.y, -10.0f);
    EXPECT_EQ(b->angle, 0.0f);
    EXPECT_EQ(b->hitcheck.rad, 3.0f);
    EXPECT_EQ(b->hitcheck.power, 1.0f);
    EXPECT_EQ(b->hitcheck.power_max, 5.0f);
    EXPECT_EQ(b->hitcheck.knockback, 1.0f);
    EXPECT_EQ(b->hitcheck.shoot_thru, 0.0f);
    EXPECT_EQ(b->anim.extra, 5);
    EXPECT_EQ(b->noshadow, 1);
    EXPECT_EQ(b->spriteid, particles_base_id + 2);
    EXPECT_EQ(b->clr.r, 0.0f);
    EXPECT_EQ(b->clr.g, 0.0f);
    EXPECT_EQ(b->clr.b, 0.0f);
    EXPECT_EQ(b->clr.a, 0.0f);
}

TEST_F(Weapons, BulletOverlapRadii) {
    struct Row { int type; float dist, mode; bool hit; bool carried = false; int hp = 1; int subtype = ITEM_BASIC; bool own = false; };
    const Row rows[] = {
        {THING_ZOMBIE, 20.0f, 0, true}, {THING_ZOMBIE, 21.0f, 0, false},  // 6 x 2 + 8
        {THING_ZOMBIE, 10.0f, 0, false, true},  // one being carried is passed
        {THING_ITEM, 8.0f, 0, false, false, 0},  // broken already
        {THING_ITEM, 8.0f, 0, false, false, 1, ITEM_PICKUP},
        {THING_ZOMBIE, 10.0f, 0, false, false, 1, ITEM_BASIC, true},  // its own shooter
        {THING_ITEM, 8.0f, 0, true},    {THING_ITEM, 10.0f, 0, false},  {THING_ITEM, 10.0f, 1, true},
        {THING_ITEM, 14.0f, 1, true},   {THING_ITEM, 15.0f, 1, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *o = thing_new(r.type);
        o->pos = {100.0f, 100.0f, 0.0f};
        o->rad.x = 8.0f;
        o->hitpoints = r.hp;
        if (r.type == THING_ITEM) o->subtypeid = static_cast<uint8_t>(r.subtype);
        if (r.carried) {
            THING *carrier = thing_new(THING_HUMAN);
            carrier->pos = {300.0f, 300.0f, 0.0f};
            carrier->carryid = o->id;
            o->carrierid = carrier->id;
        }
        THING *b = bullet_at(100.0f - r.dist, 100.0f, 1.0f, 0.0f);
        b->hitcheck.mode = r.mode;
        if (r.own) b->hitcheck.source_id = o->id;
        weapon_rebuild_buckets();
        do_bullet_check(b);
        EXPECT_EQ(b->hitcheck.hit_count, r.hit ? 1 : 0) << r.type << " " << r.dist << " " << r.mode;
        EXPECT_EQ(b->hitcheck.closest_id, r.hit ? o->id : 0);
    }
}

// A bullet on the map's left or top edge checks from where it is; one at the origin checks from
// the place its check was given.
TEST_F(Weapons, ABulletOnTheEdgeChecksWhereItIs) {
    struct Row { float bx, by, zx, zy; };
    for (const Row &r : {Row{0, 100, 8, 100}, Row{100, 0, 100, 8}, Row{0, 0, 100, 100}}) {
        SCOPED_TRACE(testing::Message() << r.bx << " " << r.by);
        game_things_init();
        THING *z = zombie_at(r.zx, r.zy);
        THING *b = bullet_at(r.bx, r.by, 1.0f, 0.0f);
        b->hitcheck.pos = THING_XY{100, 100};
        weapon_rebuild_buckets();
        do_bullet_check(b);
        EXPECT_EQ(b->hitcheck.hit_count, 1);
        EXPECT_EQ(b->hitcheck.closest_id, z->id);
    }
}

// What a bullet cannot hit, met first in the zombie's bucket, does not end the look for the zombie.
TEST_F(Weapons, ABulletLooksPastWhatItCannotHit) {
    struct Row { const char *what; int type, subtype, no_hit, low, layer, hp; float x = 102.0f; };
    const Row rows[] = {
        {"unhittable", THING_ITEM, ITEM_BASIC, 1, 0, 0, 5}, {"low", THING_ITEM, ITEM_BASIC, 0, 1, 0, 5},
        {"lying", THING_ITEM, ITEM_BASIC, 0, 0, 1, 5},      {"pickup", THING_ITEM, ITEM_PICKUP, 0, 0, 0, 5},
        {"broken", THING_ITEM, ITEM_BASIC, 0, 0, 0, 0},     {"human", THING_HUMAN, 0, 0, 0, 0, 5},
        {"out of reach", THING_ITEM, ITEM_BASIC, 0, 0, 0, 5, 150.0f},  // in the bucket, not on the bullet
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        game_things_init();
        THING *z = zombie_at(106.0f, 100.0f);
        THING *o = thing_new(r.type);  // made after: met first
        o->pos = {r.x, 100.0f, 0.0f};
        o->rad.x = 8.0f;
        o->subtypeid = static_cast<uint8_t>(r.subtype);
        o->no_hit = static_cast<uint8_t>(r.no_hit);
        o->low_profile = static_cast<uint8_t>(r.low);
        o->layer = static_cast<uint8_t>(r.layer);
        o->hitpoints = r.hp;
        THING *b = bullet_at(100.0f, 100.0f, 1.0f, 0.0f);
        weapon_rebuild_buckets();
        do_bullet_check(b);
        EXPECT_EQ(b->hitcheck.hit_count, 1);
        EXPECT_EQ(b->hitcheck.closest_id, z->id);
    }
}

// Both zombies overlap the bullet: the nearer is the one hit, whichever slot it has.
TEST_F(Weapons, ABulletHitsTheNearerOfTwoOverlaps) {
    for (bool near_first : {true, false}) {
        game_things_init();
        THING *a = zombie_at(near_first ? 106.0f : 115.0f, 100.0f);
        THING *b = zombie_at(near_first ? 115.0f : 106.0f, 100.0f);
        THING *nearer = near_first ? a : b;
        THING *bullet = bullet_at(100.0f, 100.0f, 1.0f, 0.0f);
        weapon_rebuild_buckets();
        do_bullet_check(bullet);
        EXPECT_EQ(bullet->hitcheck.hit_count, 2) << near_first;
        EXPECT_EQ(bullet->hitcheck.closest_id, nearer->id) << near_first;
    }
}

TEST_F(Weapons, BulletPassesHumansAndHitsTheZombieBehind) {
    THING *shooter = human_with(GUN, 40.0f, 100.0f);
    THING *man = thing_new(THING_HUMAN);
    man->pos = {100.0f, 100.0f, 0.0f};
    man->rad.x = 4.0f;
    THING *z = zombie_at(140.0f, 100.0f);
    THING *b = bullet_at(60.0f, 100.0f, 10.0f, 0.0f);
    b->hitcheck.source_id = shooter->id;
    b->hitcheck.power = 1.0f;
    int ticks = 0;
    while (b->id && ticks++ < 10) {
        weapon_rebuild_buckets();
        EXPECT_EQ(weapon_projectile_action(b, THING_ACTION_TICK, 0), 1);
    }
    EXPECT_EQ(b->id, 0);  // stopped by the zombie
    EXPECT_EQ(b->just_hit_id, z->id);
    EXPECT_EQ(z->shudder, 10);  // the zombie's own hit ran
    EXPECT_LT(z->hitpoints, 5);
    EXPECT_EQ(man->shudder, 0);
    EXPECT_EQ(shooter->shudder, 0);
    EXPECT_EQ(weapon_projectile_action(man, THING_ACTION_DRAW, 0), 0);
}

TEST_F(Weapons, ShootThroughAKilledVictim) {
    THING *shooter = human_with(GUN, 40.0f, 40.0f);
    chara_set_stat(chara_get(1), STAT_SHOOTING, 6);
    struct Row { float shoot_thru; bool passes; };
    for (const Row &r : {Row{0.0f, false}, Row{1.0f, true}}) {
        for (int i = 0; i < 20; ++i) {
            THING *z = zombie_at(100.0f, 100.0f, 1);
            THING *b = bullet_at(95.0f, 100.0f, 10.0f, 0.0f);
            b->hitcheck.source_id = shooter->id;
            b->hitcheck.power = 5.0f;
            b->hitcheck.shoot_thru = r.shoot_thru;
            weapon_rebuild_buckets();
            EXPECT_EQ(do_bullet_check(b), r.passes ? 1 : 0) << r.shoot_thru;
            EXPECT_LE(z->hitpoints, 0);
            EXPECT_EQ(b->id != 0, r.passes);
            if (b->id) thing_free(b);
            thing_free(z);
        }
    }
}

// The shoot-through roll takes both ends of 0..1: one of exactly 0 does not take a bullet with no
// shoot-through past its victim. The roll is the check's last draw, so the generator's state after
// it shows the roll. The seed is one known to roll 0; should the draws before it change, the test
// looks for another.
TEST_F(Weapons, NoShootThroughStopsEvenOnARollOf0) {
    struct Shot { int flies; bool gone, rolled_0; };
    auto shoot = [&](uint32_t seed) {
        THING *z = zombie_at(100.0f, 100.0f, 1);
        THING *b = bullet_at(95.0f, 100.0f, 10.0f, 0.0f);
        b->hitcheck.power = 5.0f;
        b->hitcheck.shoot_thru = 0.0f;
        weapon_rebuild_buckets();
        mrand_seed = seed;
        const int flies = do_bullet_check(b);
        EXPECT_LE(z->hitpoints, 0);
        const Shot shot{flies, b->id == 0, (mrand_seed >> 16) == 0};
        if (b->id) thing_free(b);
        thing_free(z);
        return shot;
    };
    Shot shot = shoot(142681);
    for (uint32_t seed = 1; !shot.rolled_0 && seed < (1u << 22); ++seed) shot = shoot(seed);
    ASSERT_TRUE(shot.rolled_0);
    EXPECT_EQ(shot.flies, 0);
    EXPECT_TRUE(shot.gone);
}

TEST_F(Weapons, RicochetOddsAndCorners) {
    for (int ty = 0; ty < 30; ++ty) map_set_tile(10, ty, TILE_BLOCK);  // x 160..175
    struct Row { int extra; bool lives; };
    for (const Row &r : {Row{-1, true}, Row{0, false}, Row{1, true}}) {
        for (int i = 0; i < 10; ++i) {
            THING *b = bullet_at(152.0f, 100.0f, 10.0f, 2.0f);
            b->anim.extra = static_cast<int8_t>(r.extra);
            weapon_rebuild_buckets();
            weapon_projectile_action(b, THING_ACTION_TICK, 0);
            EXPECT_EQ(b->id != 0, r.lives) << r.extra;
            if (!b->id) continue;
            EXPECT_EQ(b->vel.x, -10.0f);
            EXPECT_EQ(b->vel.y, 2.0f);
            EXPECT_FLOAT_EQ(b->angle, calc_angle_to_point(-10.0f, 2.0f));
            thing_free(b);
        }
    }
    // From further off, the turn is judged from where it was on the tick before.
    {
        THING *b = bullet_at(132.0f, 100.0f, 10.0f, 2.0f);
        b->anim.extra = -1;
        for (int i = 0; i < 3; ++i) weapon_projectile_action(b, THING_ACTION_TICK, 0);
        ASSERT_NE(b->id, 0);
        EXPECT_EQ(b->vel.x, -10.0f);
        EXPECT_EQ(b->vel.y, 2.0f);
        thing_free(b);
    }
    // A floor-wide wall turns only the fall.
    map_clear_to(TILE_FLOOR);
    for (int tx = 0; tx < 40; ++tx) map_set_tile(tx, 10, TILE_BLOCK);  // y 160..175
    {
        THING *b = bullet_at(100.0f, 152.0f, 2.0f, 10.0f);
        b->anim.extra = -1;
        weapon_projectile_action(b, THING_ACTION_TICK, 0);
        ASSERT_NE(b->id, 0);
        EXPECT_EQ(b->vel.x, 2.0f);
        EXPECT_EQ(b->vel.y, -10.0f);
        thing_free(b);
    }
    // A lone block met at its corner: neither axis alone is solid, so both turn.
    map_clear_to(TILE_FLOOR);
    map_set_tile(10, 10, TILE_BLOCK);
    THING *b = bullet_at(152.0f, 152.0f, 10.0f, 10.0f);
    b->anim.extra = -1;
    weapon_projectile_action(b, THING_ACTION_TICK, 0);
    ASSERT_NE(b->id, 0);
    EXPECT_EQ(b->vel.x, -10.0f);
    EXPECT_EQ(b->vel.y, -10.0f);
    weapon_projectile_action(b, THING_ACTION_TICK, 0);
    EXPECT_FALSE(is_pos_solid(b->pos.x, b->pos.y));
}

TEST_F(Weapons, WallSoundsOncePerFiveTicks) {
    for (int ty = 0; ty < 30; ++ty) map_set_tile(10, ty, TILE_BLOCK);
    auto volley = [&](int extra) {
        for (int i = 0; i < 4; ++i) {
            THING *b = bullet_at(152.0f, 40.0f + 20.0f * i, 10.0f, 0.0f);
            b->anim.extra = static_cast<int8_t>(extra);
            weapon_projectile_action(b, THING_ACTION_TICK, 0);
        }
    };
    // One wall spark's particles, to count the sparks by.
    particles_init();
    game_hit_spark(100.0f, 100.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.1f, 4, 1);
    const int per_spark = live_particles(particles_base_id + 4);
    ASSERT_GT(per_spark, 0);
    particles_init();
    volley(0);
    volley(-1);
    EXPECT_EQ(sounds_of(shred_effect), 1);
    EXPECT_EQ(sounds_of(ringmod_effect), 1);
    zov_ticks += 4;
    volley(0);
    EXPECT_EQ(sounds_of(shred_effect), 1);
    zov_ticks += 1;
    volley(0);
    volley(-1);
    EXPECT_EQ(sounds_of(shred_effect), 2);
    EXPECT_EQ(sounds_of(ringmod_effect), 2);
    EXPECT_EQ(live_particles(particles_base_id + 4), 20 * per_spark);
}

// A bullet in flight leaves a trail of its own sprite each tick; one without a sprite leaves none.
TEST_F(Weapons, AFlyingBulletTrailsItsSprite) {
    for (const int sprite : {particles_base_id + 54, 0}) {
        particles_init();
        THING *b = bullet_at(100.0f, 100.0f, 2.0f, 0.0f);
        b->spriteid = static_cast<int16_t>(sprite);
        weapon_rebuild_buckets();
        EXPECT_EQ(weapon_projectile_action(b, THING_ACTION_TICK, 0), 1);
        ASSERT_NE(b->id, 0);
        int trail = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *q = particle_get(i);
            if (!particle_is_active(q) || q->target_id != b->id) continue;
            ++trail;
            EXPECT_EQ(q->spriteid, sprite);
        }
        EXPECT_EQ(trail, sprite ? 1 : 0) << sprite;
        thing_free(b);
    }
}

// The streak behind a bullet: half its speed, five ticks, in its colour and angle; with a
// non-zero info one plain frame instead.
TEST_F(Weapons, TheTrailOfEachKind) {
    for (const int info : {0, 1}) {
        particles_init();
        THING *b = bullet_at(100.0f, 100.0f, 2.0f, 4.0f);
        b->anim.info = static_cast<int8_t>(info);
        b->anim.substate = 3;
        b->thingseed = 30;
        b->flip = 1;
        b->angle = 33.0f;
        b->data.weapon_state.scale = 0.5f;
        weapon_rebuild_buckets();
        weapon_projectile_action(b, THING_ACTION_TICK, 0);
        ASSERT_NE(b->id, 0);
        const PARTICLE *q = nullptr;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            if (particle_is_active(particle_get(i)) && particle_get(i)->target_id == b->id) q = particle_get(i);
        ASSERT_NE(q, nullptr) << info;
        EXPECT_EQ(q->pos_x, 102.0f);
        EXPECT_EQ(q->pos_y, 104.0f);
        EXPECT_EQ(q->angle, 33.0f);
        EXPECT_EQ(q->flipx, 1);
        EXPECT_EQ(q->update, particle_fn_register(bullet_particle));
        if (info == 0) {
            EXPECT_EQ(q->vel_x, 1.0f);
            EXPECT_EQ(q->vel_y, 2.0f);
            EXPECT_EQ(q->ticks, 5);
            EXPECT_EQ(q->fade_out, 5.0f);
            EXPECT_EQ(q->fade_in, 3.0f);
            EXPECT_EQ(q->growx, 0.75f);
            EXPECT_EQ(q->scale, 1.5f);
            const VEC3 c = weapon_bullet_colour(3, 30);
            EXPECT_EQ(q->r, c.x);
            EXPECT_EQ(q->g, c.y);
            EXPECT_EQ(q->b, c.z);
        } else {
            EXPECT_EQ(q->ticks, 1);
            EXPECT_EQ(q->vel_x, 0.0f);
        }
        thing_free(b);
    }
}

// A bullet stuck in a wall chips it; deep in a wall (solid left, right and above) it also glows.
TEST_F(Weapons, AWallChipsAndGlowsOnlyDeepInside) {
    struct Row { bool left, right, above, below, glows; };
    const Row rows[] = {{true, true, true, false, true},  {false, false, false, false, false},
                        {true, true, false, true, false}, {false, true, true, true, false},
                        {true, false, true, true, false}};
    for (const Row &r : rows) {
        map_clear_to(TILE_FLOOR);
        map_set_tile(10, 10, TILE_BLOCK);  // x and y 160..175
        if (r.left) map_set_tile(9, 10, TILE_BLOCK);
        if (r.right) map_set_tile(11, 10, TILE_BLOCK);
        if (r.above) map_set_tile(10, 9, TILE_BLOCK);
        if (r.below) map_set_tile(10, 11, TILE_BLOCK);
        particles_init();
        THING *b = bullet_at(167.5f, 168.0f, 0.5f, 0.0f);
        b->anim.extra = 0;  // no ricochet
        weapon_projectile_action(b, THING_ACTION_TICK, 0);
        EXPECT_EQ(b->id, 0);
        int glows = 0, chips = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!particle_is_active(p)) continue;
            if (p->spriteid == particles_base_id + 15) {
                ++glows;
                EXPECT_EQ(p->ticks, 45);
                EXPECT_EQ(p->fade_out, 45.0f);
            }
            if (p->spriteid == particles_base_id + 44) {
                ++chips;
                EXPECT_EQ(p->update, particle_fn_register(bullet_particle_update));
                EXPECT_GE(p->rotate, -5.0f);
                EXPECT_LE(p->rotate, 5.0f);
                EXPECT_GE(p->vel_z, -0.5f);
                EXPECT_LE(p->vel_z, -0.25f);
                EXPECT_EQ(p->fade_out, static_cast<float>(p->ticks));
            }
        }
        EXPECT_EQ(glows, r.glows ? 1 : 0) << r.left << r.right << r.above << r.below;
        EXPECT_EQ(chips, 1);
    }
}

TEST_F(Weapons, LifeRunsOut) {
    THING *b = bullet_at(100.0f, 100.0f, 0.5f, 0.0f);
    b->anim.counter = 2;
    EXPECT_EQ(weapon_projectile_action(b, THING_ACTION_TICK, 0), 1);
    weapon_projectile_action(b, THING_ACTION_TICK, 0);
    EXPECT_NE(b->id, 0);
    EXPECT_EQ(b->anim.counter, 0);
    EXPECT_EQ(weapon_projectile_action(b, THING_ACTION_TICK, 0), 1);
    EXPECT_EQ(b->id, 0);
}

// ---------------------------------------------------------------- blasts

TEST_F(Weapons, BlastsSpareOrHurtHumans) {
    boot();
    struct Row { int blast; bool hurts; };
    for (const Row &r : {Row{-1, false}, Row{1, true}}) {
        game_things_init();
        weapon_events.clear();
        THING *man = human_with(GUN, 110.0f, 100.0f);
        man->events = events_handle();
        chara_get(1)->health = 10;
        THING *dead = thing_new(THING_HUMAN);
        dead->pos = {100.0f, 110.0f, 0.0f};
        dead->hitpoints = 0;
        dead->events = events_handle();
        THING *z = zombie_at(90.0f, 100.0f);
        THING *gun_item = weapon_new(GUN);  // weapon items are never blasted, even lying level
        gun_item->pos = {100.0f, 95.0f, 0.0f};
        gun_item->no_hit = 0;
        gun_item->layer = 0;
        THING *blast = bullet_at(100.0f, 100.0f);
        blast->hitcheck.blast = r.blast;
        blast->hitcheck.rad = 50.0f;
        blast->hitcheck.power = 1.0f;
        weapon_rebuild_buckets();
        EXPECT_EQ(do_bullet_check(blast), 0);
        EXPECT_EQ(blast->hitcheck.hurts_humans, r.hurts ? 1 : 0);
        EXPECT_EQ(z->shudder, 10);  // the zombie's own hit ran
        EXPECT_LT(z->vel.x, 0.0f);  // pushed away
        EXPECT_EQ(chara_get(1)->health < 10, r.hurts) << r.blast;
        EXPECT_EQ(std::count(weapon_events.begin(), weapon_events.end(), "event 32 thing " + std::to_string(man->id)), 1);
        EXPECT_EQ(std::count(weapon_events.begin(), weapon_events.end(), "event 32 thing " + std::to_string(dead->id)), 1);
        EXPECT_EQ(blast->hitcheck.hit_count, 3);
        EXPECT_EQ(gun_item->hitpoints, 1);
        EXPECT_EQ(gun_item->shudder, 0);
    }
    // Plain items and pickups are blasted as well, within half the radius of a blast that hurts
    // humans; one that cannot be hit only hears of it.
    for (const int kind : {1, -1}) {
        game_things_init();
        auto item_at = [](int subtype, float x, int no_hit) {
            THING *t = thing_new(THING_ITEM);
            t->subtypeid = static_cast<uint8_t>(subtype);
            t->pos = {x, 100.0f, 0.0f};
            t->rad.x = 8.0f;
            t->hitpoints = 5;
            t->no_hit = static_cast<uint8_t>(no_hit);
            return t;
        };
        item_at(ITEM_BASIC, 100.0f, 0);
        item_at(ITEM_PICKUP, 95.0f, 0);
        item_at(ITEM_BASIC, 140.0f, 0);  // 40 px: past 25 + 8, within 50 + 8
        item_at(ITEM_BASIC, 105.0f, 1);
        item_at(ITEM_BASIC, 98.0f, 0)->layer = 1;  // lying on another layer: out of it
        item_at(ITEM_BASIC, 102.0f, 0)->hitpoints = 0;  // broken already
        THING *blast = bullet_at(100.0f, 100.0f);
        blast->hitcheck.blast = kind;
        blast->hitcheck.rad = 50.0f;
        blast->hitcheck.power = 1.0f;
        weapon_rebuild_buckets();
        do_bullet_check(blast);
        EXPECT_EQ(blast->hitcheck.hit_count, kind > 0 ? 2 : 3) << kind;
    }
    // A blast goes off inside a wall as well: walls stop only bullets.
    game_things_init();
    map_set_tile(6, 6, TILE_BLOCK);  // x and y 96..111
    THING *z = zombie_at(100.0f, 120.0f);
    THING *walled = bullet_at(104.0f, 104.0f);
    walled->hitcheck.blast = 1;
    walled->hitcheck.rad = 50.0f;
    walled->hitcheck.power = 1.0f;
    weapon_rebuild_buckets();
    EXPECT_EQ(weapon_projectile_action(walled, THING_ACTION_TICK, 0), 1);
    EXPECT_NE(walled->id, 0);
    EXPECT_EQ(walled->hitcheck.hit_count, 1);
    EXPECT_EQ(z->shudder, 10);
    error_init_log();
    EXPECT_EQ(blast_handle_overlap(nullptr, things + 1), 0);
    EXPECT_EQ(blast_handle_overlap(things + 1, nullptr), 0);  // no blast to check for
    EXPECT_EQ(error_context_at(0)->code, 2989);
    EXPECT_STREQ(error_context_at(0)->function, "blast_handle_overlap");
}

TEST_F(Weapons, ParticleHooks) {
    PARTICLE *p = particle_new();
    THING *b = bullet_at(10.0f, 10.0f);
    p->target_id = b->id;
    p->vel_x = 2.0f;
    bullet_particle(p);
    EXPECT_EQ(p->vel_x, 2.0f);
    thing_free(b);
    bullet_particle(p);
    EXPECT_FLOAT_EQ(p->vel_x, 0.2f);
    p->vel_z = -0.5f;
    bullet_particle_update(p);
    EXPECT_EQ(p->pos_z, -0.5f);
    p->vel_x = 1.0f;
    gun_particle(p);
    EXPECT_GE(p->vel_x, 0.9f);
    EXPECT_LE(p->vel_x, 0.99f);
}


// Slot 0 (the punch) has a cooldown of its own; a search that matches nothing finds 0; a colour
// has nowhere to go without its buffer.
TEST_F(Weapons, SlotZeroIsAWeaponLikeTheRest) {
    weapon_info(0)->cooldown = 2.5f;
    EXPECT_EQ(weapon_cooldown_time(0, 0), 2.5f);
    EXPECT_EQ(weapon_cooldown_time(-1, 0), 0.5f);
    EXPECT_EQ(weapon_find_id("NO SUCH WEAPON"), 0);
    weapon_bullet_colour(nullptr, 1, 0);
    EXPECT_EQ(custom_aiming_anim(nullptr), 0);
    EXPECT_EQ(chainsaw_anim(nullptr), 0);
    EXPECT_EQ(flashlight_anim(nullptr), 0);
    EXPECT_EQ(flashlight_anim_pack(nullptr), 0);
    EXPECT_EQ(shoot_anim(nullptr), 0);
    flashlight_draw(nullptr, 0);
    chainsaw_draw(nullptr, 0);
    weapon_setup_new(nullptr, GUN);
    // A full table makes no weapon and no bullet.
    while (thing_new(THING_ITEM)) {
    }
    EXPECT_EQ(weapon_new(GUN), nullptr);
    EXPECT_EQ(weapon_new_bullet(), nullptr);
}

// A custom aimer whose user may not shoot does nothing; out of rounds and not engaged it waits
// out its cooldown without engaging; it turns to its aim at the swing's rest and at its 15.
TEST_F(Weapons, CustomAimingWaitsAndTurnsAt15) {
    THING *h = wand_holder();
    chara_get(1)->use_filter = USE_FLAG_SHOOT;
    EXPECT_EQ(custom_aiming_anim(h), 0);
    EXPECT_EQ(h->data.weapon_state.hint, 0);
    chara_get(1)->use_filter = 0;
    chara_get(1)->loot[LOOT_BULLET] = 0;
    h->cooldown = 5;
    EXPECT_EQ(custom_aiming_anim(h), 0);
    EXPECT_EQ(h->aiming_mode, 0);
    chara_get(1)->loot[LOOT_BULLET] = 3;
    h->cooldown = 0;
    for (const int wc : {15, 14, 16}) EXPECT_EQ(flip_after(h, custom_aiming_anim, wc), wc == 15 ? 1 : 0) << wc;
}

// An empty tank makes the running saw sputter even between pulls; pulling it empty takes the
// weapon's cooldown and sputters one time in two; a nearly empty one sputters most pulls.
TEST_F(Weapons, AnEmptySawSputters) {
    THING *h = human_with(SAW);
    weapon_info(SAW)->cooldown = 20;
    auto step = [&](int gas, int cmd, int cooldown) {
        chara_get(1)->loot[LOOT_GAS] = gas;
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = 10;
        h->anim.weapon_counter = 0;
        h->actioncmd = cmd;
        h->cooldown = static_cast<int16_t>(cooldown);
        game_ticks = 1;
        chainsaw_anim(h);
        return h->data.weapon_state.val;
    };
    EXPECT_FLOAT_EQ(step(0, 0, 15), 9.25f);
    EXPECT_FLOAT_EQ(step(1, 0, 15), 12.0f);
    int sputters = 0, pulls = 0;
    for (int i = 0; i < 200; ++i) {
        const float v = step(0, CMD_FLAG_ATTACK, 0);
        EXPECT_EQ(h->cooldown, 20);
        EXPECT_EQ(h->anim.weapon_counter, 0);
        sputters += v == 9.25f;
        pulls += v == 12.0f;
    }
    EXPECT_EQ(sputters + pulls, 200);
    EXPECT_GT(sputters, 70);
    EXPECT_GT(pulls, 70);
    int low = 0;
    for (int i = 0; i < 100; ++i) low += step(1, CMD_FLAG_ATTACK, 0) == 9.25f;
    EXPECT_GT(low, 60);  // 1 < rnd(0, 10) nine times in eleven
    EXPECT_EQ(h->anim.weapon_counter, 2);
    int rare = 0;
    for (int i = 0; i < 400; ++i) rare += step(9, CMD_FLAG_ATTACK, 0) == 9.25f;
    EXPECT_GT(rare, 10);  // 9 < rnd(0, 10) one time in eleven
    EXPECT_LT(rare, 70);
    int sputtered = 0;
    for (int i = 0; i < 1100; ++i) sputtered += step(1, CMD_FLAG_ATTACK, 0) == 9.25f;
    EXPECT_NEAR(sputtered / 1100.0f, 9 / 11.0f, 0.04f);  // a roll of 0 keeps it running as well as 1
}

// A fresh start takes a quarter off the pull's speed before the step; one left at exactly 1 slows.
TEST_F(Weapons, AFreshStartLosesAQuarter) {
    THING *h = human_with(SAW);
    CHARACTER *c = chara_get(1);
    c->loot[LOOT_GAS] = 10;
    chara_set_stat(c, STAT_STRENGTH, 6);
    auto start = [&](float val) {
        h->data.weapon_state = THING_WEAPON_STATE{};
        h->data.weapon_state.val = val;
        h->anim.weapon_counter = 1;
        h->cooldown = 0;
        h->actioncmd = 0;
        game_ticks = 1;
        chainsaw_anim(h);
        EXPECT_EQ(h->data.weapon_state.hint, 1);
        return h->data.weapon_state.val;
    };
    EXPECT_FLOAT_EQ(start(0), (0 + 3) * 0.75f + 3);
    float v = -2.0f;
    while (v < -1.0f && (v + 3.0f) * 0.75f != 1.0f) v = std::nextafter(v, 0.0f);
    ASSERT_EQ((v + 3.0f) * 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(start(v), 0.925f);
    // Not running and spun down to 1 it answers as a running one would.
    h->data.weapon_state = THING_WEAPON_STATE{};
    h->data.weapon_state.val = 1.0f;
    h->anim.weapon_counter = 0;
    EXPECT_EQ(chainsaw_anim(h), -1);
}

// A hit check that finds nothing leaves the saw's speed; a hit on what is not a zombie spills no
// blood; smoke comes on every 6th tick only.
TEST_F(Weapons, TheSawSlowsOnlyOnAHitAndBleedsOnlyZombies) {
    THING *h = human_with(SAW);
    chara_get(1)->loot[LOOT_GAS] = 100;
    auto run = [&](int tick, int counter) {
        h->data.weapon_state.hint = 1;
        h->data.weapon_state.val = 100.0f;
        h->anim.weapon_counter = static_cast<int16_t>(counter);
        h->cooldown = 0;
        h->actioncmd = 0;
        game_ticks = tick;
        chainsaw_anim(h);
        return h->data.weapon_state.val;
    };
    particles_init();
    weapon_rebuild_buckets();
    EXPECT_FLOAT_EQ(run(4, 0), 92.5f);
    EXPECT_EQ(live_particles(), 0);
    EXPECT_FLOAT_EQ(run(1, 1), 103.0f);
    EXPECT_EQ(live_particles(), 0);  // no smoke off the 6th tick
    run(6, 1);
    EXPECT_GT(live_particles(), 0);
    // Idle on the 6th tick it smokes one time in five; at a cooldown of 2, half the rest as well.
    struct Smoke { int cooldown; float chance; };
    for (const Smoke &r : {Smoke{0, 0.2f}, Smoke{2, 0.6f}}) {
        int smoked = 0;
        const int n = 500;
        for (int i = 0; i < n; ++i) {
            particles_init();
            h->data.weapon_state.hint = 1;
            h->data.weapon_state.val = 100.0f;
            h->anim.weapon_counter = 0;
            h->cooldown = static_cast<int16_t>(r.cooldown);
            h->actioncmd = 0;
            game_ticks = 6;
            chainsaw_anim(h);
            smoked += live_particles() > 0;
        }
        EXPECT_NEAR(smoked / static_cast<float>(n), r.chance, 0.1f) << r.cooldown;
    }
    particles_init();
    THING *crate = thing_new(THING_ITEM);
    crate->pos = {110.0f, 100.0f, 0.0f};
    crate->rad = {6, 6, 8};
    crate->hitpoints = 100;
    weapon_rebuild_buckets();
    const float after = run(4, 0);
    if (after != 92.5f) {  // the crate was hit
        EXPECT_FLOAT_EQ(after, 92.5f * 0.75f);
        int blood = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            blood += particle_is_active(p) && p->update == particle_fn_register(blood_bits_update);
        }
        EXPECT_EQ(blood, 0);
    } else {
        ADD_FAILURE() << "the saw did not reach the crate";
    }
}

// The running saw's picture shakes on the first two ticks of every eight.
TEST_F(Weapons, TheRunningSawShakesOnTwoTicksInEight) {
    THING *h = human_with(SAW);
    weapon_info(SAW)->spriteid = 16000;
    h->data.weapon_state.hint = 1;
    h->data.weapon_state.val = 1;
    static std::vector<double> xs;
    sprite_set_plot_recorder([](const SPRITE *, int, int, void *) { xs.push_back(turtle.x); }, nullptr);
    struct Row { int tick; bool shakes; };
    turtle_reset();
    turtle_set_scale(1, 1);
    for (const Row &r : {Row{0, true}, Row{1, true}, Row{2, false}, Row{7, false}, Row{9, true}}) {
        xs.clear();
        game_ticks = r.tick;
        for (int i = 0; i < 30; ++i) {
            turtle_set_pos_unscaled(300, 300);
            chainsaw_draw(h, 0);
        }
        const double x0 = turtle.x;
        int moved = 0;
        for (double x : xs) moved += x != x0;
        EXPECT_EQ(moved > 0, r.shakes) << r.tick;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
}

// A torch in a carried thing's hands lights nothing.
TEST_F(Weapons, ACarriedTorchLightsNothing) {
    THING *h = human_with(TORCH);
    h->carryid = 5;
    particles_init();
    EXPECT_EQ(flashlight_anim(h), 0);
    EXPECT_EQ(live_particles(), 0);
    h->carryid = 0;
    EXPECT_EQ(flashlight_anim(h), 0);
    EXPECT_EQ(live_particles(), 1);
    EXPECT_EQ(flashlight_anim_pack(h), 0);
}


// A gun whose user may not shoot does nothing; at rest within the last 20 ticks it turns its user
// to the aim only when the swing is at 0.
TEST_F(Weapons, AGunTurnsItsUserOnlyAtTheSwingsRest) {
    THING *h = human_with(GUN);
    chara_get(1)->loot[LOOT_BULLET] = 5;
    chara_get(1)->use_filter = USE_FLAG_SHOOT;
    EXPECT_EQ(shoot_anim(h), 0);
    chara_get(1)->use_filter = 0;
    h->data.weapon_state.hint = 1;
    h->cooldown = 10;
    for (const int wc : {0, 3}) EXPECT_EQ(flip_after(h, shoot_anim, wc), wc == 0 ? 1 : 0) << wc;
}

// Shot by nobody the bullets are nobody's and stay on the map in view; shot by someone they fly on
// the shooter's map.
TEST_F(Weapons, ABulletBelongsToItsShootersMap) {
    ASSERT_TRUE(kit::floor_map(2, 40, 30));
    map_select(0);
    THING *h = nullptr;
    {
        MapSelection far(2);
        h = human_with(GUN);
    }
    ASSERT_EQ(map_selected(), 0);
    EXPECT_EQ(weapon_shoot(h, GUN, 50.0f, 60.0f, 90.0f), 1);
    EXPECT_EQ(weapon_shoot(nullptr, GUN, 50.0f, 60.0f, 90.0f), 1);
    int on_2 = 0, nobodys = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        const THING &t = things[id];
        if (!t.id || t.typeid_ != THING_PROJECTILE) continue;
        if (t.shooterid == h->id) {
            on_2 += t.mapid == 2;
        } else {
            EXPECT_EQ(t.shooterid, 0);
            EXPECT_EQ(t.hitcheck.source_id, 0);
            EXPECT_EQ(t.mapid, 0);
            ++nobodys;
        }
    }
    EXPECT_EQ(on_2, 1);
    EXPECT_EQ(nobodys, 1);
}

// Two zombies at the same distance: the first the walk meets is the one hit.
TEST_F(Weapons, ABulletTieGoesToTheFirstMet) {
    zombie_at(135.0f, 100.0f);
    THING *b = zombie_at(145.0f, 100.0f);  // made last: met first
    THING *bullet = bullet_at(140.0f, 100.0f, 1.0f, 0.0f);
    weapon_rebuild_buckets();
    do_bullet_check(bullet);
    EXPECT_EQ(bullet->hitcheck.hit_count, 2);
    EXPECT_EQ(bullet->hitcheck.closest_id, b->id);
    EXPECT_EQ(do_bullet_check(nullptr), 0);
}

// A victim left with a hitpoint stops the bullet, however well it shoots through.
TEST_F(Weapons, AVictimStillStandingStopsTheBullet) {
    THING *shooter = human_with(GUN, 40.0f, 40.0f);
    // A bullet through everything 5 px short of x, and its check from a fixed roll.
    auto shoot_at = [&](float x) {
        THING *b = bullet_at(x - 5.0f, 100.0f, 10.0f, 0.0f);
        b->hitcheck.source_id = shooter->id;
        b->hitcheck.power = 1.0f;
        b->hitcheck.shoot_thru = 1.0f;
        weapon_rebuild_buckets();
        mrand_seed = 99;
        EXPECT_EQ(do_bullet_check(b), 0);
        return b;
    };
    THING *z = zombie_at(100.0f, 100.0f, 100);
    const THING *b = shoot_at(100.0f);
    ASSERT_LT(z->hitpoints, 100);
    EXPECT_EQ(b->id, 0);
    // Exactly one left: the same rolls do the same damage.
    THING *y = zombie_at(200.0f, 100.0f, 1 + (100 - z->hitpoints));
    const THING *c = shoot_at(200.0f);
    EXPECT_EQ(y->hitpoints, 1);
    EXPECT_EQ(c->id, 0);
}

// A blast spares what cannot be hit, even when told of it.
TEST_F(Weapons, ABlastSparesTheUnhittable) {
    THING *z = zombie_at(100.0f, 100.0f);
    z->no_hit = 1;
    THING *blast = bullet_at(100.0f, 100.0f);
    blast->hitcheck.blast = 1;
    blast->hitcheck.rad = 50.0f;
    blast->hitcheck.power = 1.0f;
    weapon_rebuild_buckets();
    do_bullet_check(blast);
    EXPECT_EQ(blast->hitcheck.hit_count, 0);
    EXPECT_EQ(z->hitpoints, 5);
    EXPECT_EQ(z->shudder, 0);
    // Met first in the bucket, neither it nor a weapon item ends the blast's walk.
    game_things_init();
    THING *behind = zombie_at(100.0f, 104.0f, 1);  // a last hitpoint is still one to blast
    zombie_at(100.0f, 100.0f)->no_hit = 1;
    THING *gun_item = weapon_new(GUN);
    gun_item->pos = {100.0f, 96.0f, 0.0f};
    gun_item->no_hit = 0;
    gun_item->layer = 0;
    THING *source = zombie_at(104.0f, 100.0f);  // the one that set it off, met before the rest
    THING *again = bullet_at(100.0f, 100.0f);
    again->hitcheck.source_id = source->id;
    again->hitcheck.blast = 1;
    again->hitcheck.rad = 50.0f;
    again->hitcheck.power = 1.0f;
    weapon_rebuild_buckets();
    do_bullet_check(again);
    EXPECT_EQ(again->hitcheck.hit_count, 1);
    EXPECT_EQ(behind->shudder, 10);
    EXPECT_EQ(gun_item->shudder, 0);
    EXPECT_EQ(source->shudder, 0);
}

// A flat block the bullet flies over does not stop it.
TEST_F(Weapons, ABulletFliesOverABlockFloor) {
    for (int ty = 0; ty < 30; ++ty) map_set_tile(10, ty, TILE_BLOCK_FLOOR);
    THING *b = bullet_at(152.0f, 100.0f, 10.0f, 0.0f);
    b->anim.extra = 0;
    weapon_projectile_action(b, THING_ACTION_TICK, 0);
    ASSERT_NE(b->id, 0);
    EXPECT_EQ(b->vel.x, 10.0f);
    EXPECT_EQ(b->pos.x, 162.0f);
}

// A shred for a bullet that stops in a wall: pitch 3, release 150.
TEST_F(Weapons, AStoppedBulletShredsAtItsPitch) {
    for (int ty = 0; ty < 30; ++ty) map_set_tile(10, ty, TILE_BLOCK);
    THING *b = bullet_at(152.0f, 100.0f, 10.0f, 0.0f);
    b->anim.extra = 0;
    EXPECT_EQ(weapon_projectile_action(b, THING_ACTION_TICK, 0), 1);
    EXPECT_EQ(b->id, 0);
    SoundFields f{};
    ASSERT_TRUE(sound_last_of(shred_effect, &f));
    EXPECT_EQ(f.r, 150.0f);
    EXPECT_EQ(f.pitch, 3.0f);
}

// The chips a wall sheds are of its topmost drawn layer, counted from the map's sheet; a tile that
// draws nothing sheds plain bits.
TEST_F(Weapons, AWallShedsItsTopLayer) {
    struct Row { int layer, sprite, bits; int want; };
    const Row rows[] = {
        {LAYER_COUNT - 1, 30, 2, 32}, {LAYER_WALLTOP, 40, 0, 40}, {LAYER_FLOOR, 50, 1, 51},
    };
    ASSERT_EQ(curmap->tile_base, nullptr);
    for (const Row &r : rows) {
        map_clear_to(TILE_FLOOR);
        TILE *t = map_set_tile(10, 10, TILE_BLOCK);
        for (TILE_LAYER &l : t->layers) l = TILE_LAYER{};
        t->layers[r.layer].spriteid = static_cast<int16_t>(r.sprite);
        t->layers[r.layer].spritebits = static_cast<uint8_t>(r.bits);
        particles_init();
        THING *b = bullet_at(152.0f, 168.0f, 10.0f, 0.0f);
        b->anim.extra = 0;
        weapon_projectile_action(b, THING_ACTION_TICK, 0);
        EXPECT_GT(live_particles(r.want), 0) << r.layer;
    }
    map_clear_to(TILE_FLOOR);
    TILE *t = map_set_tile(10, 10, TILE_BLOCK);
    for (TILE_LAYER &l : t->layers) l = TILE_LAYER{};
    particles_init();
    THING *b = bullet_at(152.0f, 168.0f, 10.0f, 0.0f);
    b->anim.extra = 0;
    weapon_projectile_action(b, THING_ACTION_TICK, 0);
    EXPECT_EQ(live_particles(1), 0);
}

// A bullet's trail lights its way, unless it is marked as one that does not.
TEST_F(Weapons, ATrailLightsItsWayUnlessMarkedDark) {
    struct Row { int info; bool lit; };
    for (const Row &r : {Row{0, true}, Row{1, true}, Row{-1, false}}) {
        map_reset_dynamic_light();
        for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i)
            for (TILE_RGB &c : curmap->tiles[i].dynamic_light) c = TILE_RGB{};
        THING *b = bullet_at(100.0f, 100.0f, 1.0f, 0.0f);
        b->anim.info = static_cast<int8_t>(r.info);
        weapon_projectile_action(b, THING_ACTION_TICK, 0);
        ASSERT_NE(b->id, 0);
        const TILE *t = map_coord_tile(101.0f, 100.0f);
        float light = 0;
        for (const TILE_RGB &c : t->dynamic_light) light += c.r + c.g + c.b;
        EXPECT_EQ(light > 0, r.lit) << r.info;
        thing_free(b);
    }
}


// The first row of the function table is read like the others: whatever it holds is called.
TEST_F(Weapons, TheFirstFunctionRowIsARow) {
    WEAPON_INFO *w = weapon_info(9);
    w->anim = w->pack = w->draw = 0;
    EXPECT_EQ(weapon_anim_func(w), nullptr);
    const WEAPON_FUNCS saved = weapon_funcs[0];
    weapon_funcs[0] = WEAPON_FUNCS{shoot_anim, flashlight_anim_pack, flashlight_draw};
    EXPECT_EQ(weapon_anim_func(w), shoot_anim);
    EXPECT_EQ(weapon_pack_func(w), flashlight_anim_pack);
    EXPECT_EQ(weapon_draw_func(w), flashlight_draw);
    weapon_funcs[0] = saved;
}

// A bullet passes over its own shooter to what lies behind it, whichever the walk meets first.
TEST_F(Weapons, ABulletPassesOverItsShooterMetFirst) {
    THING *z = zombie_at(104.0f, 100.0f);
    THING *shooter = human_with(GUN, 100.0f, 100.0f);  // made last: met first
    THING *b = bullet_at(100.0f, 100.0f, 1.0f, 0.0f);
    b->hitcheck.source_id = shooter->id;
    weapon_rebuild_buckets();
    do_bullet_check(b);
    EXPECT_EQ(b->hitcheck.closest_id, z->id);
}

}  // namespace
