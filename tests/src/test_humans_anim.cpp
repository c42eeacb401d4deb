// The animation step of humans: the swing's arc and hit window, the wall scan,
// throws and smashes, flipping, accuracy and the reticle, the walking hop.
#include <cmath>

#include "forth/fsystem.h"
#include "framework/extras/calc.h"
#include "src/controls.h"
#include "src/graphics.h"
#include "src/sounds.h"
#include "tests/src/humans_test_kit.h"
#include "tests/src/sound_kit.h"

namespace {

constexpr int kClub = 3;

class HumansAnim : public HumansKit {
protected:
    void SetUp() override {
        HumansKit::SetUp();
        WEAPON_INFO *w = weapon_info(kClub);
        w->melee_start_angle = 45;
        w->melee_windup_angle = 105;
        w->melee_end_angle = -160;
        w->melee_reach = 6;
        w->melee_retract = 0.925f;
        w->leaning = 1;
        w->power = 1;
        w->melee_fatigue_power_scale = 0.5f;
        w->melee_fatigue_knockback_scale = 0.5f;
    }
    THING *wielder(float x, float y) {
        THING *h = human(x, y);
        CHARACTER *c = chara(h);
        c->weapona = kClub;
        c->stackeda = 1;
        h->anim.swung_weaponid = kClub;
        return h;
    }
};

TEST_F(HumansAnim, TheSwingArcAndReachByCounter) {
    THING *h = wielder(100, 100);
    h->flip = 1;  // flipx 1
    h->aim_angle = 90;
    // The body bobs along the aim by 4 sin(360 t), t the counter over 15.
    struct Row { int c; float angle, bob; } rows[] = {
        {14, 53.0f, -1.62695f}, {8, 101.0f, -0.83165f}, {7, 105.0f - 265.0f / 15.0f, 0.83165f},
        {1, 105.0f - 265.0f * 6.5f / 7.5f, 1.62695f},
    };
    for (const Row &r : rows) {
        h->anim.weapon_counter = r.c;
        h->pause = 0;
        h->anim.off = {0, 0};
        human_do_swing_anim(h);
        EXPECT_NEAR(h->swing_angle, r.angle, 1e-3f) << r.c;
        const float t = r.c / 15.0f;
        EXPECT_NEAR(h->data.weapon_state.reach, 6.0f * (2 * (1 - t) * (1 - t) - (1 - t * t)), 1e-4f) << r.c;
        EXPECT_NEAR(h->anim.off.x, r.bob, 1e-2f) << r.c;
        EXPECT_NEAR(h->anim.off.y, 0.0f, 1e-4f) << r.c;
    }
    h->flip = 0;  // mirrored
    h->anim.weapon_counter = 8;
    human_do_swing_anim(h);
    EXPECT_NEAR(h->swing_angle, -101.0f, 1e-3f);
    // At rest the reach retracts.
    h->anim.weapon_counter = 0;
    h->data.weapon_state.reach = 4.0f;
    human_do_swing_anim(h);
    EXPECT_FLOAT_EQ(h->data.weapon_state.reach, 3.7f);
    // A swung weapon past the table swings as the bare hands do.
    weapon_info(1)->melee_windup_angle = weapon_info(0)->melee_windup_angle + 50.0f;
    h->anim.swung_weaponid = 0;
    h->anim.weapon_counter = 8;
    human_do_swing_anim(h);
    const float bare = h->swing_angle;
    for (int32_t past : {WEAPON_COUNT, WEAPON_COUNT + 5, -1}) {
        h->anim.swung_weaponid = past;
        human_do_swing_anim(h);
        EXPECT_EQ(h->swing_angle, bare) << past;
    }
}

TEST_F(HumansAnim, TheSwooshShowsFromCounterSevenDown) {
    const int32_t swoosh = weapon_info(kClub)->swoosh1id;
    weapon_info(kClub)->swoosh1id = 77;
    THING *h = wielder(100, 100);
    for (int c : {8, 7}) {
        particles_init();
        h->anim.weapon_counter = c;
        human_do_swing_anim(h);
        int n = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) n += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == 77;
        EXPECT_EQ(n, c <= 7 ? 1 : 0) << c;
    }
    // A weapon with no swoosh sprites shows none.
    weapon_info(kClub)->swoosh1id = 0;
    particles_init();
    h->anim.weapon_counter = 7;
    human_do_swing_anim(h);
    EXPECT_EQ(particles_active(), 0);
    weapon_info(kClub)->swoosh1id = 77;
    // The swoosh sweeps the way the swing goes: mirrored for a swing from a higher angle to a lower one.
    WEAPON_INFO *w = weapon_info(kClub);
    struct Row { float start, end; uint8_t flip, mirrored; } rows[] = {
        {45, -160, 1, 1}, {45, -160, 0, 0}, {-160, 45, 1, 0}, {-160, 45, 0, 1},
    };
    for (const Row &r : rows) {
        particles_init();
        w->melee_start_angle = r.start;
        w->melee_end_angle = r.end;
        h->flip = r.flip;
        h->anim.weapon_counter = 7;
        human_do_swing_anim(h);
        const PARTICLE *p = nullptr;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == 77) p = particle_get(i);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->flipx, r.mirrored) << r.start << " " << int(r.flip);
    }
    w->melee_start_angle = 45;
    w->melee_end_angle = -160;
    weapon_info(kClub)->swoosh1id = swoosh;
}

int packs_run = 0;
int32_t count_pack(THING *) {
    ++packs_run;
    return 0;
}

TEST_F(HumansAnim, EveryWeaponPutAwayRunsItsPackStepAndAnAnimationEndsWithItsCounter) {
    const WEAPON_FUNCS saved = weapon_funcs[WEAPON_FUNC_FLASHLIGHT];
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT].pack = count_pack;
    const WEAPON_INFO kept = *weapon_info(4);
    weapon_info(4)->pack = WEAPON_FUNC_FLASHLIGHT;
    THING *h = human(100, 100);
    CHARACTER *c = chara(h);
    c->weapona = c->weaponb = c->weaponc = 4;
    c->stackeda = c->stackedb = c->stackedc = 1;
    h->weapon_slot_using = 0;
    packs_run = 0;
    h->anim.state = 7;  // pushing a door
    h->anim.counter = 1;
    human_do_anim(h);
    EXPECT_EQ(packs_run, 2);  // the second and the third slot, not the hand
    EXPECT_EQ(h->anim.counter, 0);
    EXPECT_EQ(h->anim.state, 0);
    // An empty slot puts nothing away, whatever the bare hands would do.
    const WEAPON_INFO bare = *weapon_info(0);
    weapon_info(0)->pack = WEAPON_FUNC_FLASHLIGHT;
    c->weaponc = 0;
    packs_run = 0;
    human_do_anim(h);
    EXPECT_EQ(packs_run, 1);
    // With the hand on the second slot the first is put away.
    c->weaponc = 4;
    h->weapon_slot_using = 1;
    packs_run = 0;
    human_do_anim(h);
    EXPECT_EQ(packs_run, 2);
    *weapon_info(0) = bare;
    *weapon_info(4) = kept;
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT] = saved;
}

int anims_run = 0;
int32_t count_anim(THING *) {
    ++anims_run;
    return 1;
}

// The weapon animates itself only in a free hand: not from a seat, not under a load; searching is
// not sitting, and pushing a door leaves the hand free. A paused human does nothing at all.
TEST_F(HumansAnim, AWeaponsOwnAnimationRunsOnlyInAFreeHand) {
    const WEAPON_FUNCS saved = weapon_funcs[WEAPON_FUNC_FLASHLIGHT];
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT].anim = count_anim;
    const uint8_t anim = weapon_info(kClub)->anim;
    weapon_info(kClub)->anim = WEAPON_FUNC_FLASHLIGHT;
    THING *h = wielder(100, 100);
    THING *car = thing(THING_ITEM, 100, 100);
    THING *box = thing(THING_ITEM, 100, 100);
    enum { FREE, SEATED, SEARCHING };
    struct Row { int where; bool carrying; int8_t state; int16_t pause; int runs; } rows[] = {
        {FREE, false, 0, 0, 1}, {SEATED, false, 0, 0, 0}, {FREE, true, 0, 0, 0}, {SEARCHING, false, 0, 0, 1},
        {FREE, false, 7, 0, 1}, {FREE, false, 0, 5, 0},
    };
    for (const Row &r : rows) {
        h->inside_id = r.where == SEATED ? car->id : r.where == SEARCHING ? THING_SEARCH : 0;
        h->carryid = r.carrying ? box->id : 0;
        h->anim.state = r.state;
        h->pause = r.pause;
        h->anim.weapon_counter = 8;
        h->swing_angle = 0;
        anims_run = 0;
        human_do_anim(h);
        EXPECT_EQ(anims_run, r.runs) << r.where << r.carrying << int(r.state) << r.pause;
        // What animates itself has no swing on top.
        EXPECT_EQ(h->swing_angle == 0.0f, r.runs == 1 || r.pause) << r.where << r.carrying << int(r.state);
        EXPECT_EQ(h->anim.weapon_counter, r.pause ? 8 : 7) << r.pause;  // paused, not even the counters step
    }
    // A weapon with no animation of its own swings.
    weapon_info(kClub)->anim = anim;
    h->inside_id = h->carryid = 0;
    h->pause = 0;
    h->anim.state = 0;
    h->anim.weapon_counter = 8;
    h->swing_angle = 0;
    human_do_anim(h);
    EXPECT_NE(h->swing_angle, 0.0f);
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT] = saved;
}

TEST_F(HumansAnim, TheSwingSoundsOnceAtFourteenWithAnySwoosh) {
    WEAPON_INFO *w = weapon_info(kClub);
    const int32_t s1 = w->swoosh1id, s2 = w->swoosh2id;
    struct Row { int32_t swoosh1, swoosh2; std::vector<int> sounded; } rows[] = {
        {77, 0, {14}}, {0, 78, {14}}, {77, 78, {14}}, {0, 0, {}},
    };
    sound_log_start();
    for (const Row &r : rows) {
        w->swoosh1id = r.swoosh1;
        w->swoosh2id = r.swoosh2;
        THING *h = wielder(100, 100);
        std::vector<int> sounded;
        for (int c = 15; c >= 0; --c) {
            const int before = sounds_of(sound_noise_fx);
            h->anim.weapon_counter = c;
            human_do_swing_anim(h);
            if (sounds_of(sound_noise_fx) != before) sounded.push_back(c);
        }
        EXPECT_EQ(sounded, r.sounded) << r.swoosh1 << " " << r.swoosh2;
    }
    sound_log_stop();
    w->swoosh1id = s1;
    w->swoosh2id = s2;
}

// A bare-handed swing whooshes low; a weapon's pitch falls with the cooldown left.
TEST_F(HumansAnim, TheSwingsPitchIsLowBareHandedAndFallsWithTheCooldown) {
    const int32_t s0 = weapon_info(0)->swoosh1id, s1 = weapon_info(kClub)->swoosh1id;
    weapon_info(0)->swoosh1id = weapon_info(kClub)->swoosh1id = 77;
    // The filter follows the pitch; the resonance is held to 0.8 and fades for the high pitches.
    struct Row { int weapon; int16_t cooldown; float pitch, filt, q; } rows[] = {
        {0, 3, 0.6f, 600.0f, 0.8f}, {kClub, 3, 200.0f, 200000.0f, 1.25e-7f}, {kClub, 0, 2000.0f, 2e6f, 1.25e-10f},
        {kClub, 99, 2000.0f / 9802.0f, 2e6f / 9802.0f, 0.8f},
    };
    sound_log_start();
    for (const Row &r : rows) {
        THING *h = wielder(100, 100);
        chara(h)->weapona = r.weapon;
        h->anim.swung_weaponid = r.weapon;
        h->cooldown = r.cooldown;
        h->anim.weapon_counter = 14;
        const int before = sounds_of(sound_noise_fx, r.pitch);
        human_do_swing_anim(h);
        EXPECT_EQ(sounds_of(sound_noise_fx, r.pitch), before + 1) << r.weapon << " " << r.cooldown;
        const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
        ASSERT_NE(fx, nullptr);
        EXPECT_FLOAT_EQ(fx->filt, r.filt) << r.weapon << " " << r.cooldown;
        EXPECT_FLOAT_EQ(fx->filt_high, r.filt) << r.weapon << " " << r.cooldown;
        EXPECT_FLOAT_EQ(fx->q, r.q) << r.weapon << " " << r.cooldown;
    }
    sound_log_stop();
    weapon_info(0)->swoosh1id = s0;
    weapon_info(kClub)->swoosh1id = s1;
}

TEST_F(HumansAnim, HitChecksRunAtFourAndTheExtraCounters) {
    struct Row { uint8_t extra; float chance; int32_t hits_allowed; bool spent, top_roll; std::vector<int> checked; } rows[] = {
        {0, 0.0f, 1, false, false, {4}},
        {2, 0.0f, 1, false, false, {4, 3, 2}},  // no chance set: always
        {2, 0.0f, 0, false, false, {4, 3, 2}},  // a first swing: the check at 4 allows the extra ones
        {2, 1.0f, 1, false, false, {4, 3, 2}},  // a sure chance
        {2, 1.0f, 1, false, true, {4, 3, 2}},   // even on the highest roll
        {2, 0.0001f, 1, false, false, {4}},     // next to none: only the swing's own check
        {2, 0.0f, 1, true, false, {4}},         // the first blow's script spent the hits
    };
    for (const Row &r : rows) {
        THING *h = wielder(100, 100);
        weapon_info(kClub)->melee_extra_hits = r.extra;
        weapon_info(kClub)->melee_extra_chance = r.chance;
        h->hitcheck.hits_allowed = r.hits_allowed;
        std::vector<int> checked;
        for (int c = 15; c >= 0; --c) {
            h->anim.weapon_counter = c;
            h->hitcheck.dist = -1;  // a check writes it
            if (r.top_roll) mrand_seed = seed_rolling(65535);
            human_do_swing_anim(h);
            if (h->hitcheck.dist != -1) checked.push_back(c);
            if (r.spent && c == 4) h->hitcheck.hits_allowed = 0;
        }
        EXPECT_EQ(checked, r.checked) << int(r.extra) << " " << r.chance << " " << r.hits_allowed << r.spent << r.top_roll;
    }
    weapon_info(kClub)->melee_extra_chance = 0.0f;
}

// The scan's last solid point before x 127 is x 116 (y 116 below): a zombie whose edge is as near
// as that is hit first; else, or with nothing to hit, the swing bounces off the wall, stunned and held.
TEST_F(HumansAnim, AWallBeforeTheZombieBouncesTheSwing) {
    struct Row { const char *what; int wall_x, wall_y; float aim, zx, zy; bool hits; } rows[] = {
        {"the wall first", 7, 6, 90, 122, 100, false},
        {"the zombie's edge as near", 7, 6, 90, 120, 100, true},
        {"the zombie well before the wall", 7, 6, 90, 106, 100, true},
        {"nothing to hit", 7, 6, 90, 0, 0, false},
        {"below, the zombie first", 6, 7, 180, 100, 106, true},
        {"below, the wall first", 6, 7, 180, 100, 124, false},
        {"no wall", -1, -1, 90, 110, 100, true},
    };
    for (const Row &r : rows) {
        map_clear_to(TILE_FLOOR);
        if (r.wall_x >= 0) map_set_tile(r.wall_x, r.wall_y, TILE_BLOCK);
        game_things_init();
        THING *h = wielder(100, 100);
        h->aim_angle = r.aim;
        THING *z = r.zx != 0.0f ? thing(THING_ZOMBIE, r.zx, r.zy) : nullptr;
        rebuild_buckets();
        const int32_t hit = human_do_melee_hit_check(h, 24);
        EXPECT_EQ(h->hitcheck.wall_hits > 0, r.wall_x >= 0) << r.what;
        EXPECT_EQ(h->hitcheck.closest_id, z ? z->id : 0) << r.what;  // in reach, wall or not
        EXPECT_EQ(hit, r.hits ? z->id : 0) << r.what;
        EXPECT_EQ(h->stun, r.hits ? 0 : 10) << r.what;
        EXPECT_EQ(h->pause, r.hits ? 0 : 5) << r.what;
    }
}

TEST_F(HumansAnim, AFatiguedSwingHitsSofter) {
    THING *h = wielder(100, 100);
    weapon_info(kClub)->knockback = 1;
    h->fatigue = 60;
    THING_HITCHECK *hc = human_do_hit_check_ex(h, 24, 0, 1);
    EXPECT_FLOAT_EQ(hc->power, 0.5f);
    EXPECT_LE(hc->knockback, 1.0f);
    EXPECT_EQ(hc->rad, 12.0f);
    EXPECT_EQ(hc->dist, 12);
    EXPECT_FLOAT_EQ(human_do_hit_check_ex(h, 24, 3.0f, 0)->power, 3.0f);  // not melee: no fatigue scale
    h->fatigue = 59;  // not yet fatigued
    EXPECT_FLOAT_EQ(human_do_hit_check_ex(h, 24, 0, 1)->power, 1.0f);
    // An odd reach: the circle takes the smaller half, its distance the larger.
    hc = human_do_hit_check_ex(h, 25, 0, 1);
    EXPECT_EQ(hc->rad, 12.0f);
    EXPECT_EQ(hc->dist, 13);
}

TEST_F(HumansAnim, AThrowStartsHighAndGoesTwiceAsFarInY) {
    THING *h = wielder(100, 100);
    weapon_info(kClub)->melee_thrown = 1;
    weapon_info(kClub)->melee_thrown_speed = 2.0f;
    const float fatigue_scale = weapon_info(kClub)->melee_fatigue_scale;
    weapon_info(kClub)->melee_fatigue_scale = 0.2f;  // 36 ticks / 7 x 0.2: one point of fatigue
    h->aim_angle = 135;
    h->vel = {0.5f, 0, 0};
    do_throw(h);
    float dx, dy;
    calc_xy(135, 2.0f, &dx, &dy);
    THING *t = nullptr;
    for (int id = 1; id <= THING_ID_MAX; ++id)
        if (things[id].id && things[id].typeid_ == THING_ITEM) t = &things[id];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(h->anim.state, 4);
    EXPECT_EQ(h->cooldown, 30);
    EXPECT_EQ(t->pos.z, -8.0f);
    EXPECT_NEAR(t->pos.x, 100 + dx, 1e-4f);
    EXPECT_NEAR(t->pos.y, 100 + 2 * dy, 1e-4f);
    EXPECT_NEAR(t->vel.x, 0.5f + dx, 1e-4f);
    EXPECT_FLOAT_EQ(t->vel.z, -1.0f);  // no lob set: 1
    EXPECT_EQ(t->throwerid, h->id);
    EXPECT_EQ(t->weapon_no_hit_human, 1);
    EXPECT_EQ(t->rad.x, 5.0f);
    EXPECT_EQ(h->fatigue, 1);
    weapon_info(kClub)->melee_fatigue_scale = fatigue_scale;
}

// A thrown weapon leaves upward at its own lob, 1 when it has none; a missing thrower throws nothing.
TEST_F(HumansAnim, AThrownWeaponRisesAtItsLob) {
    weapon_info(kClub)->melee_thrown = 1;
    for (float lob : {0.0f, 2.5f}) {
        game_things_init();
        weapon_info(kClub)->melee_thrown_lob = lob;
        THING *h = wielder(100, 100);
        do_throw(h);
        THING *t = nullptr;
        for (int id = 1; id <= THING_ID_MAX; ++id)
            if (things[id].id && things[id].typeid_ == THING_ITEM) t = &things[id];
        ASSERT_NE(t, nullptr) << lob;
        EXPECT_FLOAT_EQ(t->vel.z, lob != 0.0f ? -lob : -1.0f) << lob;
    }
    do_throw(nullptr);
}

TEST_F(HumansAnim, AThrowLetsGoAtMinus25AndEndsOnLandingOrAtMinus1) {
    for (bool airborne : {false, true}) {
        game_things_init();
        THING *h = wielder(100, 100);
        THING *box = thing(THING_ITEM, 100, 100);
        h->carryid = box->id;
        box->carrierid = h->id;
        h->anim.state = 3;
        h->anim.counter = -30;
        int thrown = 0, ended = 0;
        std::vector<int> hops;
        for (int tick = 0; tick < 40 && ended == 0; ++tick) {
            if (airborne) h->pos.z = -1.0f;
            const int c = h->anim.counter;
            h->vel.z = 0.0f;
            h->data.weapon_state.hint = 7;
            human_do_anim(h);
            EXPECT_EQ(h->data.weapon_state.hint, 0) << c;  // a throw clears the weapon's hint every tick
            if (h->vel.z == -1.5f) hops.push_back(c);
            if (thrown == 0 && h->carryid == 0) thrown = c;
            if (h->anim.state == 0) ended = c;
        }
        EXPECT_EQ(hops, std::vector<int>{-30}) << airborne;  // the thrower's hop, on the first tick only
        EXPECT_EQ(thrown, -25) << airborne;
        EXPECT_EQ(ended, airborne ? -1 : -24) << airborne;
        EXPECT_EQ(h->cooldown, 0) << airborne;  // the throw's end frees the hands at once
    }
}

// A thrown weapon flies at its own speed, else faster with strength: s / (s + 1/4) + 1, none below 0.
TEST_F(HumansAnim, AThrownWeaponsSpeedByStrength) {
    WEAPON_INFO *w = weapon_info(kClub);
    w->melee_thrown = 1;
    struct Row { int strength; float own, speed; } rows[] = {
        {-50, 0.0f, 1.0f}, {0, 0.0f, 1.0f}, {1, 0.0f, 1.8f}, {3, 0.0f, 3.0f / 3.25f + 1.0f}, {3, 2.5f, 2.5f},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = wielder(100, 100);
        chara(h)->stats[STAT_STRENGTH] = 0;
        chara(h)->bonus[STAT_STRENGTH] = static_cast<int8_t>(r.strength);
        w->melee_thrown_speed = r.own;
        h->aim_angle = 90;
        do_throw(h);
        THING *t = nullptr;
        for (int id = 1; id <= THING_ID_MAX; ++id)
            if (things[id].id && things[id].typeid_ == THING_ITEM) t = &things[id];
        ASSERT_NE(t, nullptr) << r.strength;
        EXPECT_NEAR(t->vel.x, r.speed, 1e-4f) << r.strength << " " << r.own;
    }
    w->melee_thrown_speed = 0.0f;
    w->melee_thrown = 0;
}

TEST_F(HumansAnim, AThrowGoesAtTheTargetWhateverTheAim) {
    THING *h = wielder(100, 100);
    THING *box = thing(THING_ITEM, 100, 100);
    THING *z = thing(THING_ZOMBIE, 100, 160);  // straight down
    h->carryid = box->id;
    box->carrierid = h->id;
    h->aim_angle = 90;
    h->targetid = z->id;
    do_throw(h);
    EXPECT_NEAR(h->aim_angle, 180.0f, 1e-3f);
    EXPECT_NEAR(box->vel.x, 0.0f, 1e-4f);
    EXPECT_GT(box->vel.y, 0.5f);
}

TEST_F(HumansAnim, ThrowSpeedStaysFiniteForNoStrength) {
    for (float mass : {0.0f, 2.0f}) {
        game_things_init();
        THING *h = wielder(100, 100);
        chara(h)->stats[STAT_STRENGTH] = 0;
        chara(h)->bonus[STAT_STRENGTH] = -50;
        THING *box = thing(THING_ITEM, 100, 100);
        box->mass = mass;
        h->carryid = box->id;
        h->aim_angle = 90;
        do_throw(h);
        EXPECT_NEAR(box->vel.x, 1.0f, 1e-4f) << mass;  // speed 1
    }
}

TEST_F(HumansAnim, ASmashThrowsOnceAndSlamsTheZombieDown) {
    THING *h = wielder(100, 100);
    THING *z = thing(THING_ZOMBIE, 100, 100);
    z->mass = 3;
    h->carryid = z->id;
    z->carrierid = h->id;
    h->anim.state = 5;
    h->anim.counter = -30;
    h->anim.weapon_counter = 100;  // a swing cut short: the smash's end puts the weapon at rest
    h->cooldown = h->cooldown_set = 30;
    h->aim_angle = 90;
    float slam = 0;
    std::vector<int> states, hops;
    int ticks = 0;
    for (int tick = 0; tick < 40 && h->anim.state; ++tick) {
        const int c = h->anim.counter;
        h->vel.z = 0.0f;
        h->data.weapon_state.hint = 7;
        human_do_anim(h);
        EXPECT_EQ(h->data.weapon_state.hint, 0) << c;  // and so does a smash
        ++ticks;
        if (h->vel.z == -2.0f) hops.push_back(c);
        if (tick == 7) slam = z->vel.z;  // the tick of counter -23
        if (states.empty() || states.back() != h->anim.state) states.push_back(h->anim.state);
    }
    EXPECT_EQ(states, (std::vector<int>{5, 6, 0}));  // a second throw would have left state 4
    EXPECT_EQ(hops, std::vector<int>{-29});
    EXPECT_EQ(ticks, 32);  // -30 to -23, then the follow-through from -24 to -1
    EXPECT_EQ(h->anim.state, 0);
    EXPECT_FLOAT_EQ(slam, 4.0f);  // -1 lob + 5
    EXPECT_FLOAT_EQ(z->vel.x, 1.0f);
    EXPECT_EQ(h->anim.weapon_counter, 0);
}

TEST_F(HumansAnim, FlipAndTurnFrameFollowTheAim) {
    THING *h = wielder(100, 100);
    struct Row { float aim; uint8_t before, flip, turn; } rows[] = {
        {-5, 0, 0, 1}, {-6, 0, 1, 1}, {5, 1, 1, 1}, {6, 1, 0, 1}, {175, 1, 1, 0}, {176, 0, 0, 0}, {-120, 0, 1, 0},
        {59, 1, 0, 1}, {60, 1, 0, 0},  // the turned frame within 60 degrees of straight up
        {-175, 0, 0, 0}, {-174, 0, 1, 0},
    };
    for (const Row &r : rows) {
        h->flip = r.before;
        h->aim_angle = r.aim;
        human_try_flip(h);
        EXPECT_EQ(h->flip, r.flip) << r.aim;
        EXPECT_EQ(h->turnframe, r.turn) << r.aim;
    }
    weapon_info(kClub)->anim = WEAPON_FUNC_SHOOT;
    weapon_info(kClub)->ammo_type = 4;
    chara(h)->loot[4] = 50;
    weapon_info(kClub)->gun_angle = -100;
    h->aim_angle = 90;
    human_try_flip(h);
    EXPECT_FLOAT_EQ(h->swing_angle, 100.0f);  // flipx -1 times the gun angle
}

TEST_F(HumansAnim, ReticleRadiusAndPointBlankAccuracy) {
    THING *h = wielder(100, 100);
    WEAPON_INFO *w = weapon_info(kClub);
    w->skill_angle_range = 24;
    w->point_blank_dist = 40;
    THING *z = thing(THING_ZOMBIE, 100, 70);  // straight up, 30 px
    chara(h)->stats[STAT_SHOOTING] = 6;
    h->swing_angle = 0;
    EXPECT_FLOAT_EQ(human_target_accuracy_radius(h, z->id), 4.0f);
    chara(h)->stats[STAT_SHOOTING] = 9;  // past 6 the skill adds nothing more
    EXPECT_FLOAT_EQ(human_target_accuracy_radius(h, z->id), 4.0f);
    chara(h)->stats[STAT_SHOOTING] = 3;  // half way: half the weapon's range
    EXPECT_FLOAT_EQ(human_target_accuracy_radius(h, z->id), 16.0f);
    chara(h)->stats[STAT_SHOOTING] = 0;
    EXPECT_FLOAT_EQ(human_target_accuracy_radius(h, 0), 52.0f);
    EXPECT_EQ(human_target_accuracy_radius(nullptr, z->id), 0.0f);
    w->skill_angle_range = 48;  // the weapon's part is held at 24
    EXPECT_FLOAT_EQ(human_target_accuracy_radius(h, 0), 52.0f);
    w->skill_angle_range = 24;
    h->swing_angle = 7;
    EXPECT_NEAR(human_target_ranged_accuracy(h, z->id), 1.0f, 1e-4f);
    h->swing_angle = 8;
    EXPECT_NEAR(human_target_ranged_accuracy(h, z->id), 8.0f / 9.0f, 1e-3f);
    z->pos.y = 60;  // 40 px: still point blank
    h->swing_angle = 7;
    EXPECT_NEAR(human_target_ranged_accuracy(h, z->id), 1.0f, 1e-4f);
    z->pos.y = 50;  // 50 px: beyond point blank
    EXPECT_NEAR(human_target_ranged_accuracy(h, z->id), 1.0f / 8.0f, 1e-3f);
    EXPECT_EQ(human_target_ranged_accuracy(h, 0), 0.0f);
}

// Pushed humans are staggered by id: the one of id 1 hops where 213 + the tick is a multiple of 32.
TEST_F(HumansAnim, APushedHumanHopsOneTickInThirtyTwo) {
    THING *h = human(100, 100);
    THING *second = human(140, 100);
    ASSERT_EQ(h->id, 1);
    ASSERT_EQ(second->id, 2);
    for (THING *t : {h, second}) {
        t->move_dir = {1, 0};
        t->last_move_dir = {1, 0};
    }
    std::vector<int> hops, seconds;
    for (game_ticks = 0; game_ticks < 64; ++game_ticks) {
        for (THING *t : {h, second}) {
            t->vel = {0, 0, 0};
            t->pos.z = 0;
            human_anim_walk(t);
            if (t->vel.z < 0) (t == h ? hops : seconds).push_back(game_ticks);
        }
    }
    EXPECT_EQ(hops, (std::vector<int>{11, 43}));
    EXPECT_EQ(seconds, (std::vector<int>{22, 54}));  // 426 + the tick
    h->last_move_dir = {0, 0};  // walking into a wall by itself: every tick
    int every = 0;
    for (game_ticks = 0; game_ticks < 8; ++game_ticks) {
        h->vel = {0, 0, 0};
        human_anim_walk(h);
        every += h->vel.z < 0;
    }
    EXPECT_EQ(every, 8);
    // Sliding hops too once its speed squared is over 0.05.
    h->move_dir = {0, 0};
    for (float vx : {0.22f, 0.24f}) {
        h->vel = {vx, 0, 0};
        h->pos.z = 0;
        human_anim_walk(h);
        EXPECT_EQ(h->vel.z < 0, vx > 0.23f) << vx;
    }
}

TEST_F(HumansAnim, TheLegsTakeTurnsAndStopWithTheHuman) {
    THING *h = human(100, 100);
    h->move_dir = {1, 0};
    std::vector<int> legs;
    for (int i = 0; i < 3; ++i) {
        h->vel = {1, 0, 0};
        h->pos.z = 0;
        human_anim_walk(h);
        legs.push_back(h->legframe);
        EXPECT_LT(h->vel.z, 0.0f);
    }
    h->move_dir = {0, 0};
    h->vel = {0, 0, 0};
    human_anim_walk(h);
    legs.push_back(h->legframe);
    EXPECT_EQ(legs, (std::vector<int>{2, 1, 2, 0}));
    // Leaning over 15 degrees either way in a swing: the legs stand.
    for (float rot : {20.0f, -20.0f, 15.0f, -15.0f}) {
        h->rot = rot;
        h->move_dir = {1, 0};
        h->vel = {1, 0, 0};
        h->pos.z = 0;
        human_anim_walk(h);
        EXPECT_EQ(h->legframe == 0, std::fabs(rot) > 15.0f) << rot;
    }
}

// A footstep's loudness follows the hop, held between a quarter and the whole.
TEST_F(HumansAnim, AHardHopStillStepsAtAQuarter) {
    THING *h = human(100, 100);
    sound_log_start();
    h->move_dir = {1, 0};
    h->vel = {1, 0, 0};  // the hop: 0.2 - 1 = -0.8
    h->legframe = 1;
    human_anim_walk(h);
    ASSERT_EQ(sounds_of(sound_noise_fx), 1);
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->d, 125.0f * 0.25f);
    EXPECT_FLOAT_EQ(fx->r, 100.0f * 0.25f);
    EXPECT_GT(fx->pitch, 0.2f);
    EXPECT_LT(fx->pitch, 1.0f);
    sound_log_stop();
}

// Moving ends the idle state 10, and only that one.
TEST_F(HumansAnim, MovingEndsTheIdleState) {
    THING *h = human(100, 100);
    struct Row { int8_t state; bool moving; int8_t after; } rows[] = {{10, true, 0}, {10, false, 10}, {7, true, 7}};
    for (const Row &r : rows) {
        h->anim.state = r.state;
        h->move_dir = r.moving ? THING_XY{1, 0} : THING_XY{0, 0};
        human_anim_walk(h);
        EXPECT_EQ(h->anim.state, r.after) << int(r.state) << r.moving;
    }
}

// Walking turns the aim toward the way; under a cooldown only the face turns.
TEST_F(HumansAnim, WalkingTurnsTheAimUnlessCoolingDown) {
    struct Row { int16_t cooldown; bool moving; float aim, face; } rows[] = {
        {0, true, 13.5f, 13.5f}, {5, true, 0.0f, 13.5f}, {0, false, 0.0f, 0.0f},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);
        h->actioncmd = r.moving ? CMD_FLAG_MOVE : 0;
        h->move_angle = 90;
        h->aim_angle = h->face_angle = 0;
        h->cooldown = r.cooldown;
        human_do_anim(h);
        EXPECT_NEAR(h->aim_angle, r.aim, 1e-4f) << r.cooldown << r.moving;
        EXPECT_NEAR(h->face_angle, r.face, 1e-4f) << r.cooldown << r.moving;
    }
}

TEST_F(HumansAnim, TheReticleShowsOverPlayersWithAimingGuns) {
    WEAPON_INFO *w = weapon_info(kClub);
    w->anim = WEAPON_FUNC_SHOOT;
    w->targeting = 1;
    w->ammo_type = 4;
    THING *h = wielder(100, 100);
    chara(h)->loot[4] = 50;
    THING *z = thing(THING_ZOMBIE, 100, 50);
    THING *car = thing(THING_ITEM, 100, 100);
    // Nor with no target, from a seat, under a load, or for one who may not use weapons.
    struct Row { bool player; int32_t filter, info; uint8_t targeting; bool target, seated, carrying; int shown; } rows[] = {
        {true, 0, 0, 1, true, false, false, 4},  {false, 0, 0, 1, true, false, false, 0},
        {true, USE_FLAG_SHOOT, 0, 1, true, false, false, 0}, {true, 0, 0, 0, true, false, false, 0},
        {true, 0, USE_INFO_NO_USE_WEAPON, 1, true, false, false, 0}, {true, 0, 0, 1, false, false, false, 0},
        {true, 0, 0, 1, true, true, false, 0},   {true, 0, 0, 1, true, false, true, 0},
    };
    for (const Row &r : rows) {
        particles_init();
        game.players[0] = r.player ? h : nullptr;
        chara(h)->use_filter = r.filter;
        chara(h)->use_info = r.info;
        w->targeting = r.targeting;
        h->targetid = r.target ? z->id : 0;
        h->inside_id = r.seated ? car->id : 0;
        h->carryid = r.carrying ? car->id : 0;
        human_show_reticle(h);
        EXPECT_EQ(particles_active(), r.shown)
            << r.player << " " << r.filter << " " << r.info << " " << int(r.targeting) << r.target << r.seated << r.carrying;
    }
}

TEST_F(HumansAnim, ShellsOnlyForCartridgeAmmunition) {
    human_drop_shell(nullptr);
    EXPECT_EQ(particles_active(), 0);
    THING *h = wielder(100, 100);
    for (int8_t kind = 0; kind <= 7; ++kind) {
        particles_init();
        weapon_info(kClub)->ammo_type = kind;
        human_drop_shell(h);
        const bool shell = kind >= 4 && kind <= 6;
        ASSERT_EQ(particles_active(), shell ? 1 : 0) << int(kind);
        if (shell) {
            PARTICLE *p = nullptr;
            bool found = false;
            for (int i = 0; i < PARTICLE_MAX; ++i)
                if (particle_get(i)->update) {
                    p = particle_get(i);
                    found = true;
                }
            ASSERT_TRUE(found);
            EXPECT_EQ(p->spriteid, particles_base_id + 40 + kind - 4);
            EXPECT_EQ(p->ticks, 90);
            EXPECT_LE(p->vel_z, -1.0f);
        }
    }
}

TEST_F(HumansAnim, FacingAThingEasesTheAim) {
    THING *h = wielder(100, 100);
    THING *z = thing(THING_ZOMBIE, 150, 100);  // to the right: 90 degrees
    h->aim_angle = 0;
    human_face_towards_thing_ex(h, z, 0.5f);
    EXPECT_NEAR(h->aim_angle, 45.0f, 0.5f);
    EXPECT_EQ(h->lock_angle, h->aim_angle);
    EXPECT_NEAR(h->move_angle, 90.0f, 0.5f);
    human_face_towards_thing_ex(h, z, 0.0f);  // easing 0 keeps the aim
    EXPECT_NEAR(h->aim_angle, 45.0f, 0.5f);
    human_face_towards_pos(h, 100, 50);
    EXPECT_NEAR(h->aim_angle, 0.0f, 0.5f);
    EXPECT_EQ(h->turnframe, 1);
}

// The swoosh sweeps across the aim as the swing goes, out along its own heading by the weapon's
// reach, throw and thrust; a thrust's last swoosh lasts twice as long.
TEST_F(HumansAnim, TheSwooshSweepsAcrossTheAim) {
    WEAPON_INFO *w = weapon_info(kClub);
    const WEAPON_INFO saved = *w;
    w->swoosh1id = 77;
    w->swoosh2id = 78;
    w->swoosh_range = 90.0f;
    w->swoosh_dist = 10.0f;
    w->thrust_range = 3.0f;
    w->swoosh_vel = 0.0f;
    const float quarter = static_cast<float>(weapon_melee_range(kClub)) / 4.0f;
    // flipx 1, turned by the downward swing: the heading is 45 + 90 sin(180 c / 15); the way out
    // (1 - 8 c / 15) 3 + 10 + reach / 4 + 3 + 1.
    struct Row { int c, sprite, ticks; float angle, out; } rows[] = {
        {7, 77, 5, 45.0f + 90.0f * 0.9945219f, (1.0f - 56.0f / 15.0f) * 3.0f + 14.0f + quarter},
        {1, 78, 10, 45.0f + 90.0f * 0.2079117f, (1.0f - 8.0f / 15.0f) * 3.0f + 14.0f + quarter},
    };
    for (const Row &r : rows) {
        particles_init();
        THING *h = wielder(100, 100);
        h->flip = 1;
        h->aim_angle = 90;
        h->anim.weapon_counter = r.c;
        human_do_swing_anim(h);
        const PARTICLE *p = nullptr;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            if (particle_is_active(particle_get(i)) && particle_get(i)->spriteid == r.sprite) p = particle_get(i);
        ASSERT_NE(p, nullptr) << r.c;
        EXPECT_NEAR(p->angle, r.angle, 0.1f) << r.c;
        const VEC2 o = calc_angle_xy(r.angle, r.out);
        EXPECT_NEAR(p->pos_x, 100.0f + h->anim.off.x + o.x, 0.05f) << r.c;
        EXPECT_NEAR(p->pos_y, 100.0f - h->anim.off.y + o.y, 0.05f) << r.c;
        EXPECT_EQ(p->ticks, r.ticks) << r.c;
    }
    *w = saved;
}

// A landed swing holds the swinger still and may break the weapon, unless a zombie took the blow
// from a weapon zombies do not break.
TEST_F(HumansAnim, ALandedSwingStopsTheSwingerAndMayBreakTheWeapon) {
    WEAPON_INFO *w = weapon_info(kClub);
    const WEAPON_INFO saved = *w;
    w->melee_break_scale = 1.0f;  // a sure break
    // The leader's blow shakes the camera as well.
    struct Row { int type; uint8_t no_zombie_break; bool leader, breaks; } rows[] = {
        {THING_ZOMBIE, 0, false, true}, {THING_ZOMBIE, 1, false, false}, {THING_ITEM, 1, false, true},
        {THING_ZOMBIE, 0, true, true},
    };
    for (const Row &r : rows) {
        game_things_init();
        w->no_zombie_break = r.no_zombie_break;
        THING *h = wielder(100, 100);
        game.players[0] = r.leader ? h : nullptr;
        camera.shake = 0.0f;
        h->aim_angle = 90;
        h->vel = {1.0f, 1.0f, 0.0f};
        thing(r.type, 110, 100);
        rebuild_buckets();
        h->anim.weapon_counter = 4;
        human_do_swing_anim(h);
        EXPECT_EQ(h->pause, 5) << r.type;
        EXPECT_EQ(h->vel.x, 0.0f) << r.type;
        EXPECT_EQ(h->vel.y, 0.0f) << r.type;
        EXPECT_EQ(human_weapon(h) == 0, r.breaks) << r.type << " " << int(r.no_zombie_break);
        EXPECT_EQ(camera.shake, r.leader ? 2.0f : 0.0f) << r.leader;
    }
    game.players[0] = nullptr;
    *w = saved;
}

// Only a throwing weapon leaves the hand, or any weapon when the throw is forced; the force is spent.
TEST_F(HumansAnim, OnlyAThrowingWeaponOrAForcedThrowLeavesTheHand) {
    // Bare hands have nothing to throw, forced or not.
    struct Row { uint8_t thrown, forced; bool bare, flies; } rows[] = {
        {0, 0, false, false}, {1, 0, false, true}, {0, 1, false, true}, {0, 1, true, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        weapon_info(kClub)->melee_thrown = r.thrown;
        THING *h = wielder(100, 100);
        if (r.bare) chara(h)->weapona = 0, chara(h)->stackeda = 0;
        h->force_throw = r.forced;
        h->aim_angle = 90;
        do_throw(h);
        EXPECT_EQ(h->anim.state == 4, r.flies) << int(r.thrown) << int(r.forced) << r.bare;
        EXPECT_EQ(human_weapon(h) == 0, r.flies || r.bare) << int(r.thrown) << int(r.forced);
        EXPECT_EQ(h->force_throw, 0);
    }
    weapon_info(kClub)->melee_thrown = 0;
}

int32_t aim_on(THING *h) {
    h->aiming_mode = 1;
    return 1;
}
int32_t aim_held(THING *h) {
    h->aiming_mode = -1;
    return 1;
}

// A weapon that aims turns the swing and the aim toward the target point, a little each tick; one
// that holds the aim keeps it while walking.
TEST_F(HumansAnim, AnAimingWeaponEasesTowardTheTargetPoint) {
    const WEAPON_FUNCS saved = weapon_funcs[WEAPON_FUNC_FLASHLIGHT];
    const uint8_t anim = weapon_info(kClub)->anim;
    weapon_info(kClub)->anim = WEAPON_FUNC_FLASHLIGHT;
    struct Row { WEAPON_ANIM_FN fn; float swing, aim; } rows[] = {{aim_on, 13.5f, 13.5f}, {aim_held, 0.0f, 0.0f}};
    for (const Row &r : rows) {
        game_things_init();
        weapon_funcs[WEAPON_FUNC_FLASHLIGHT].anim = r.fn;
        THING *h = wielder(100, 100);
        h->targetpos = {150, 100};  // to the right: 90 degrees
        h->actioncmd = CMD_FLAG_MOVE;
        h->move_angle = 90;
        h->swing_angle = h->aim_angle = h->face_angle = 0;
        human_do_anim(h);
        EXPECT_NEAR(h->swing_angle, r.swing, 1e-3f);
        EXPECT_NEAR(h->aim_angle, r.aim, 1e-3f);
        EXPECT_EQ(h->face_angle, 0.0f);
    }
    weapon_info(kClub)->anim = anim;
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT] = saved;
}

// However many humans step in one tick, one footstep sounds.
TEST_F(HumansAnim, OneFootstepSoundsATick) {
    THING *a = human(100, 100), *b = human(140, 100);
    sound_log_start();
    for (int tick = 0; tick < 2; ++tick) {
        zov_ticks = 2000 + tick;
        for (THING *h : {a, b}) {
            h->move_dir = {1, 0};
            h->vel = {1, 0, 0};
            h->pos.z = 0;
            h->legframe = 1;
            human_anim_walk(h);
        }
        EXPECT_EQ(sounds_of(sound_noise_fx), tick + 1) << tick;
    }
    sound_log_stop();
}

THING *freed_by_script = nullptr;
void word_free_thrower(fs_system *) {
    if (freed_by_script) thing_free(freed_by_script);
}
const fs_func_row anim_test_words[] = {{"free-thrower", word_free_thrower, 0}};

// A thrower that its throw's script frees does no more that tick: nothing of it is put away.
TEST_F(HumansAnim, AThrowerFreedByItsThrowDoesNoMore) {
    ASSERT_EQ(script_init(), 0);
    fs_register_funcs(script_get_sys(), anim_test_words);
    script_do(": on-thrown drop drop free-thrower ;");
    const WEAPON_FUNCS saved = weapon_funcs[WEAPON_FUNC_FLASHLIGHT];
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT].pack = count_pack;
    const WEAPON_INFO kept = *weapon_info(4);
    weapon_info(4)->pack = WEAPON_FUNC_FLASHLIGHT;
    for (bool frees : {false, true}) {
        game_things_init();
        THING *h = wielder(100, 100);
        chara(h)->weaponb = 4, chara(h)->stackedb = 1;
        THING *box = thing(THING_ITEM, 100, 100);
        box->events = script_find_word_handle("on-thrown");
        h->carryid = box->id;
        box->carrierid = h->id;
        h->anim.state = 3;
        h->anim.counter = -25;  // the tick it lets go
        freed_by_script = frees ? h : nullptr;
        packs_run = 0;
        human_do_anim(h);
        EXPECT_EQ(thing_is_active(h) != 0, !frees);
        EXPECT_EQ(packs_run, frees ? 0 : 1) << frees;
    }
    freed_by_script = nullptr;
    *weapon_info(4) = kept;
    weapon_funcs[WEAPON_FUNC_FLASHLIGHT] = saved;
}

// The swing's wall scan tries points 8 px apart from the swinger itself out to half again the reach,
// never more than 4096 of them; beyond the map's edge is no wall.
TEST_F(HumansAnim, TheSwingsWallScanStartsAtTheSwinger) {
    struct Row {
        const char *what; float x; float aim; int wall_x; int hits; float last_x;
        float reach = 24; int tiles_w = 40, tile = 16;
    } rows[] = {
        {"open floor", 104, 90, -1, 0, 0},
        {"the swinger's own tile", 104, 90, 6, 1, 104},
        {"the tile ahead", 104, 90, 7, 2, 120},  // points at 104, 112 and 120
        {"facing off the map", 4, 270, -1, 0, 0},
        // 5625 points asked for; the last of the 4096 is at 4 + 8 * 4095, the 8th in the far tile.
        {"a script-sized reach", 4, 90, 511, 8, 32764, 60000, 512, 64},
    };
    for (const Row &r : rows) {
        ASSERT_TRUE(kit::floor_map(0, r.tiles_w, 8));
        map_set_tile_base(nullptr, r.tile, r.tile);
        if (r.wall_x >= 0) map_set_tile(r.wall_x, 104 / r.tile, TILE_BLOCK);
        game_things_init();
        THING *h = wielder(r.x, 104);
        h->aim_angle = r.aim;
        const THING_HITCHECK *hc = human_do_hit_check_ex(h, r.reach, 0, 1);
        EXPECT_EQ(hc->wall_hits, r.hits) << r.what;
        if (r.hits) {
            EXPECT_NEAR(hc->wall_pos.x, r.last_x, 1e-3f) << r.what;
        }
    }
}

// A missing human or target is refused: nothing happens and nothing is hit.
TEST_F(HumansAnim, AMissingHumanOrTargetDoesNothing) {
    human_do_swing_anim(nullptr);
    EXPECT_EQ(human_do_melee_hit_check(nullptr, 24), 0);
    EXPECT_EQ(human_do_hit_check_ex(nullptr, 24, 0, 1), nullptr);
    human_try_flip(nullptr);
    human_face_towards_pos(nullptr, 0, 0);
    THING *h = wielder(100, 100);
    THING *z = thing(THING_ZOMBIE, 150, 100);
    h->aim_angle = h->move_angle = 10;
    human_face_towards_thing_ex(h, nullptr, 1.0f);
    human_face_towards_thing_ex(nullptr, z, 1.0f);
    EXPECT_EQ(h->aim_angle, 10.0f);
    EXPECT_EQ(h->move_angle, 10.0f);
}

// What a step treads on: landing crunches glass and kicks junk at the feet; a hop kicks junk when
// it leaves the ground upward, and a slow shuffle of a bouncy human when it is quick enough to
// count as moving at all, squared 0.05. One seated in a car treads on nothing.
TEST_F(HumansAnim, WhatAStepTreadsOn) {
    const float quick = 0x1.711948p-15f, slow = 0x1.c9f25cp-3f;  // squared and summed: exactly 0.05
    const float level = 0.2f * 1.0f - 1.0f;                      // the bounce that makes a speed-1 hop flat
    struct Row { const char *what; float vx, vy, vz; bool moving; float bounce; bool seated, kicked, crunched; } rows[] = {
        {"landing", 1, 0, 1, true, 0, false, true, true},
        {"a hop", 1, 0, 0, true, 0, false, true, false},
        {"a flat hop", 1, 0, 0, true, level, false, false, false},
        {"a shuffle at the least speed", quick, slow, 0, true, -1, false, true, false},
        {"a shuffle that leaves no hop", quick, slow, 0, true, -0.75f, false, false, false},
        {"sliding at the least speed", quick, slow, 0, false, 0, false, false, false},
        {"landing in a car", 1, 0, 1, true, 0, true, false, false},
    };
    for (const Row &r : rows) {
        game_things_init();
        THING *h = human(100, 100);  // the feet at (100, 105): tile (6, 6), whose centre is (104, 104)
        if (r.seated) h->inside_id = thing(THING_ITEM, 100, 100)->id;
        TILE *tile = map_tile(6, 6);
        for (int n : {1, 2}) {
            tile->decals[n] = TILE_DECAL{};
            tile->decals[n].spriteid = static_cast<int16_t>(500 + n);
            tile->decals[n].offx = -4;
            tile->decals[n].offy = -1;
        }
        h->vel = {r.vx, r.vy, r.vz};
        h->move_dir = r.moving ? THING_XY{1, 0} : THING_XY{0, 0};
        chara(h)->bounceval = r.bounce;
        human_anim_walk(h);
        EXPECT_EQ(tile->decals[2].spriteid == 0, r.kicked) << r.what;
        EXPECT_EQ(tile->decals[1].spriteid == 0, r.crunched) << r.what;
    }
}

// Legs coming to rest make a last footstep; legs already at rest make none.
TEST_F(HumansAnim, LegsComingToRestStepOnce) {
    sound_log_start();
    for (uint8_t legs : {0, 2}) {
        game_things_init();
        THING *h = human(100, 100);
        h->legframe = legs;
        zov_ticks = 3000 + legs;  // a tick of its own
        const int before = sounds_of(sound_noise_fx);
        human_anim_walk(h);
        EXPECT_EQ(h->legframe, 0);
        EXPECT_EQ(sounds_of(sound_noise_fx) - before, legs ? 1 : 0) << int(legs);
    }
    sound_log_stop();
}

// Standing in water a human makes rings one tick in 64, by its seed and age together.
TEST_F(HumansAnim, AHumanStandingInWaterRipplesOneTickIn64) {
    map_tile(6, 6)->wet = 1;
    struct Row { int16_t seed; int32_t age; bool rings; } rows[] = {{10, 54, true}, {10, 53, false}, {0, 64, true}};
    for (const Row &r : rows) {
        game_things_init();
        particles_init();
        THING *h = human(100, 100);
        h->thingseed = r.seed;
        h->tick_count = r.age;
        human_anim_walk(h);
        EXPECT_EQ(particles_active() > 0, r.rings) << r.seed << " " << r.age;
    }
}

}  // namespace
