#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "sound_kit.h"
#include "world_kit.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/pets.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/weapons.h"

namespace {

constexpr int BONE = 11;

class Pets : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::floor_map(0, 40, 30));
        game.map_count = 1;
        game.mode = GAME_MODE_MISSION;
        game.curmapview = 0;
        camera.x = 200;
        camera.y = 200;
        game_ticks = 1;
        zov_ticks = 1000;
        mrand_seed = 9;
        saved_banks_[0] = session.pet_banks[0];
        saved_banks_[1] = session.pet_banks[1];
        saved_banks_[2] = session.pet_banks[2];
        sound_log_start();
    }
    void TearDown() override {
        sound_log_stop();
        sprite_set_plot_recorder(nullptr, nullptr);
        if (!drawn_cells_.empty()) restore_cells(drawn_cells_);
        for (int i = 0; i < 3; ++i) session.pet_banks[i] = saved_banks_[i];
        game_things_init();
        map_reset();
        chara_reset();
        weapons_init();
        game_reset();
        report_kit_reset();
        game_ticks = 0;
    }
    // A pet of that value on character charid, standing at (x, y).
    static THING *pet(int value, int charid = 1, float x = 200, float y = 200) {
        CHARACTER *c = chara_get(charid);
        c->id = charid;
        c->pet = static_cast<int16_t>(value);
        c->health = 10;
        c->tint.body = CHARACTER_RGBA{1, 1, 1, 1};
        THING *t = thing_new(THING_HUMAN);
        t->charid = charid;
        t->pos = THING_XYZ{x, y, 0};
        t->oldpos = t->pos;
        t->friction = 1;
        return t;
    }
    static void hold(int charid, int weapon, int use_info) {
        CHARACTER *c = chara_get(charid);
        c->weapona = weapon;
        c->stackeda = weapon ? 1 : 0;
        c->use_info = use_info;
    }
    static void press_swap(THING *t) {
        t->actioncmd_old = 0;
        t->actioncmd = CMD_FLAG_SWAP;
    }
    PET_BANK saved_banks_[3];
    // A fresh atlas under the pet cells FIRST .. FIRST + COUNT - 1, 24 px each; answers what they held.
    static constexpr int FIRST = 3000, COUNT = 42;
    static std::vector<SPRITE> live_cells() {
        atlas_exit();
        atlas_init();
        std::vector<SPRITE> saved;
        for (int id = FIRST; id < FIRST + COUNT; ++id) {
            saved.push_back(*sprite_get(id));
            sprite_get(id)->atlas = atlas_get(0);
            sprite_get(id)->w = sprite_get(id)->h = 24;
        }
        return saved;
    }
    // Live cells under bank 0 or 1 and the recorder on, put back at the end of the test.
    std::vector<SPRITE> drawn_cells_;
    void draw_with(int bank, SPRITE_PLOT_RECORDER recorder) {
        drawn_cells_ = live_cells();
        session.pet_banks[bank] = PET_BANK{FIRST, COUNT, 21, 2};
        sprite_set_plot_recorder(recorder, nullptr);
    }
    static void restore_cells(const std::vector<SPRITE> &saved) {
        for (int id = FIRST; id < FIRST + COUNT; ++id) *sprite_get(id) = saved[id - FIRST];
        atlas_exit();
        atlas_init();
    }
};

TEST_F(Pets, OnlyValueOneCallsOnSwap) {
    THING *dog = pet(2);
    press_swap(dog);
    for (int i = 0; i < 3; ++i) pet_logic(dog);
    EXPECT_EQ(dog->anim.substate, 0);
    EXPECT_EQ(sounds_of(ringmod_effect), 0);
    THING *none = pet(0, 3, 240, 200);
    press_swap(none);
    pet_logic(none);
    EXPECT_EQ(none->anim.substate, 0);
    EXPECT_EQ(sounds_of(ringmod_effect), 0);
    // Its call face comes from the middle of a swing.
    dog->anim.weapon_counter = 15;
    pet_logic(dog);
    EXPECT_EQ(dog->anim.substate, 20);
    EXPECT_EQ(dog->faceframe, 2);
    dog->anim.weapon_counter = 0;
    pet_logic(dog);
    EXPECT_EQ(dog->anim.substate, 19);
    EXPECT_EQ(dog->faceframe, 2);

    THING *cat = pet(1, 2, 220, 200);
    press_swap(cat);
    pet_logic(cat);
    EXPECT_EQ(cat->anim.substate, 15);
    EXPECT_EQ(cat->shudder, -5);
    EXPECT_EQ(sounds_of(ringmod_effect), 1);
    EXPECT_EQ(cat->faceframe, 2);
    // Held down, the press is not new: the timer runs down to the short face.
    cat->actioncmd_old = cat->actioncmd;
    for (int i = 0; i < 8; ++i) pet_logic(cat);
    EXPECT_EQ(cat->anim.substate, 7);
    EXPECT_EQ(cat->faceframe, 3);
    EXPECT_EQ(sounds_of(ringmod_effect), 1);
}

// The face timer runs down while it is 2 to 128 and is dropped above that; a
// call needs the timer, once run down, below 6.
TEST_F(Pets, TheFaceTimerRunsDownTo1AndACallNeedsItBelow6) {
    THING *dog = pet(2);
    struct Row { int before, after; };
    for (const Row &r : {Row{129, 0}, Row{128, 127}, Row{2, 1}, Row{1, 0}}) {
        dog->anim.substate = static_cast<uint8_t>(r.before);
        pet_logic(dog);
        EXPECT_EQ(dog->anim.substate, r.after) << r.before;
    }
    THING *cat = pet(1, 2, 220, 200);
    for (const Row &r : {Row{7, 6}, Row{6, 15}}) {  // 15: it called
        cat->anim.substate = static_cast<uint8_t>(r.before);
        press_swap(cat);
        pet_logic(cat);
        EXPECT_EQ(cat->anim.substate, r.after) << r.before;
    }
}

// The face stays as it was between blinks; it is cleared while an animation runs or when the
// timer ends at 1.
TEST_F(Pets, TheFaceKeepsBetweenBlinksAndClearsWhenTheTimerEnds) {
    THING *dog = pet(2);
    dog->thingseed = 1;  // off the blink ticks
    struct Row { int counter, timer; int face; int weapon = 0; };
    for (const Row &r : {Row{0, 0, 4}, Row{1, 0, 0}, Row{0, 1, 0}, Row{0, 0, 0, BONE}}) {  // a wielder's face is plain
        hold(1, r.weapon, 0);
        dog->faceframe = 4;
        dog->anim.counter = static_cast<int16_t>(r.counter);
        dog->anim.substate = static_cast<uint8_t>(r.timer);
        pet_logic(dog);
        EXPECT_EQ(dog->faceframe, r.face) << r.counter << " " << r.timer;
    }
}

// Pets of value 1 or less share the first bank, value 2 the second, any other the third.
TEST_F(Pets, TheBankFollowsThePetsValue) {
    session.pet_banks[0].pets = 5;
    session.pet_banks[1].pets = 6;
    session.pet_banks[2].pets = 7;
    struct Row { int value, pets; };
    for (const Row &r : {Row{0, 5}, Row{1, 5}, Row{2, 6}, Row{3, 7}, Row{9, 7}}) {
        EXPECT_EQ(pet_bank_type_count(r.value), r.pets) << r.value;
    }
}

// Resting on the ground a pet stands: legs down, no hop; it thumps only when its legs come down.
TEST_F(Pets, AtRestOnTheGroundItStands) {
    for (const int leg : {2, 0}) {
        THING *t = pet(2);
        t->gravity = 0;
        t->vel = THING_XYZ{0, 0, 0};
        t->legframe = static_cast<uint8_t>(leg);
        t->pos.z = leg ? 0.5f : 0.0f;  // sunk a little: put back on the ground
        ++zov_ticks;
        sound_log_start();
        pet_walk(t);
        EXPECT_EQ(t->pos.z, 0.0f);
        EXPECT_EQ(t->legframe, 0);
        EXPECT_EQ(t->anim.flop, 1);
        EXPECT_EQ(t->vel.z, 0.0f);
        EXPECT_EQ(sounds_of(sound_thump_fx), leg ? 1 : 0) << leg;
        thing_free(t);
    }
}

// In the air the legs tuck at the top and on the way down, stretch rising fast (past half the bounce).
TEST_F(Pets, InTheAirTheLegsFollowTheRise) {
    struct Row { float vz; int leg; };
    for (const Row &r : {Row{0, 2}, Row{0.5f, 2}, Row{-0.5f, 1}, Row{-0.6f, 0}}) {
        THING *t = pet(2);
        t->gravity = 0;
        t->pos.z = -20;
        t->vel = THING_XYZ{0, 0, r.vz};
        pet_walk(t);
        EXPECT_EQ(t->legframe, r.leg) << r.vz;
        thing_free(t);
    }
}

TEST_F(Pets, CallingDropsACrosswiseWeaponAndAWielderShowsFaceSix) {
    THING *carrier = pet(1, 1);
    hold(1, BONE, USE_INFO_NO_USE_WEAPON);
    press_swap(carrier);
    pet_logic(carrier);
    EXPECT_EQ(chara_get(1)->weapona, 0);  // dropped
    EXPECT_EQ(chara_get(1)->use_info, USE_INFO_NO_USE_WEAPON);  // read, never changed

    THING *wielder = pet(1, 2, 220, 200);
    hold(2, BONE, 0);
    press_swap(wielder);
    pet_logic(wielder);
    EXPECT_EQ(chara_get(2)->weapona, BONE);
    EXPECT_EQ(wielder->faceframe, 6);
    EXPECT_EQ(wielder->anim.substate, 15);
}

TEST_F(Pets, WalkingSpeedFollowsDexterityAndBonus) {
    struct Row { int dex; float bonus; int weapon; float d; };
    const Row rows[] = {{3, 0, 0, 1.5f}, {9, 3, 0, 4.0f}, {6, 0, 0, 1.6f}, {3, 0, BONE, 1.3f}, {0, -5, 0, 0.1f},
                        {4, 0, 0, 1.5f}};  // below 5 the half step holds
    for (const Row &r : rows) {
        game_things_init();
        THING *t = pet(2);
        CHARACTER *c = chara_get(1);
        c->stats[STAT_DEXTERITY] = static_cast<int8_t>(r.dex);
        c->speed_bonus = r.bonus;
        hold(1, r.weapon, 0);
        t->move_dir = THING_XY{1, 0};
        pet_walk(t);
        EXPECT_NEAR(t->vel.x, 0.1f * r.d, 1e-6f) << r.dex << " " << r.bonus;
    }
}

TEST_F(Pets, TwoPetsHoppingInOneTickMakeOneSound) {
    THING *a = pet(2, 1, 200, 200), *b = pet(2, 2, 210, 200);
    a->vel.x = b->vel.x = 1;
    pet_walk(a);
    pet_walk(b);
    EXPECT_LT(a->vel.z, 0);  // both hop
    EXPECT_LT(b->vel.z, 0);
    EXPECT_EQ(sounds_of(sound_thump_fx), 1);
    EXPECT_EQ(a->anim.flop, 1);
    // A bouncier pet hops higher: b = bounceval + 1.
    game_things_init();
    chara_get(1)->bounceval = 1;
    THING *c = pet(2, 1);
    c->vel.x = 1;
    ++zov_ticks;
    pet_walk(c);
    EXPECT_NEAR(c->vel.z, (1.0f * 0.1f - 1.0f) * 2.0f, 1e-5f);
    EXPECT_EQ(sounds_of(sound_thump_fx), 2);
}

// In the air the flop counts down to 0 and stops there; falling fast at 0 it restarts at 3.
TEST_F(Pets, TheFlopCountsDownInTheAirAndRestartsOnTheFall) {
    struct Row { int flop; float vz; int after; int weapon = 0; };
    const Row rows[] = {{0, -2, 3}, {1, -2, 3}, {2, -2, 1}, {0, 1, 0}, {2, 1, 1}, {0, -2, 0, BONE}};
    for (const Row &r : rows) {
        game_things_init();
        THING *t = pet(2);
        hold(1, r.weapon, 0);  // one wielding a weapon does not restart it
        t->pos.z = -20;
        t->vel.z = r.vz;
        t->anim.flop = static_cast<uint8_t>(r.flop);
        pet_walk(t);
        EXPECT_EQ(t->anim.flop, r.after) << r.flop << " " << r.vz;
    }
}

struct PetPlot { int sprite; };
std::vector<PetPlot> pet_plots_;
void record_pet_plot(const SPRITE *s, int, int, void *) { pet_plots_.push_back({sprite_get_id(s)}); }
std::vector<int> pet_plotted() {
    std::vector<int> v;
    for (const PetPlot &p : pet_plots_) v.push_back(p.sprite);
    return v;
}

TEST_F(Pets, DrawsTheCellsFacingUsAwayAndThePortrait) {
    const std::vector<SPRITE> saved = live_cells();
    session.pet_banks[1] = PET_BANK{FIRST, COUNT, 21, 2};
    sprite_set_plot_recorder(record_pet_plot, nullptr);
    THING *t = pet(2);
    struct Row { int bodytype, turn, leg, face; std::vector<int> cells; };
    const Row rows[] = {
        {0, 0, 1, 1, {8, 15}},        // body 7 + leg, head 14 + face
        {3, 0, 0, 0, {21 + 7, 21 + 14}},  // wraps to the second pet
        {-1, 0, 2, 0, {21 + 9, 21 + 14}}, // a negative body type wraps too
        {0, 1, 2, 0, {18, 2}},        // from behind: head 18, then the body
    };
    for (const Row &r : rows) {
        pet_plots_.clear();
        chara_get(1)->bodytype = static_cast<int16_t>(r.bodytype);
        t->turnframe = static_cast<uint8_t>(r.turn);
        t->legframe = static_cast<uint8_t>(r.leg);
        t->faceframe = static_cast<uint8_t>(r.face);
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        std::vector<int> want;
        for (int c : r.cells) want.push_back(FIRST + c);
        EXPECT_EQ(pet_plotted(), want) << r.bodytype << " " << r.turn;
    }
    chara_get(1)->bodytype = 0;
    for (int big : {0, 1}) {
        pet_plots_.clear();
        pet_char_draw_head(chara_get(1), big, 0);
        EXPECT_EQ(pet_plotted(), std::vector<int>{FIRST + (big ? 18 : 15)});
    }
    EXPECT_EQ(pet_bank_type_count(2), 2);
    // A bank without pets draws nothing.
    session.pet_banks[1] = PET_BANK{FIRST, 10, 21, 0};
    pet_plots_.clear();
    pet_draw(t, 0);
    pet_char_draw_head(chara_get(1), 1, 0);
    EXPECT_TRUE(pet_plots_.empty());
    sprite_set_plot_recorder(nullptr, nullptr);
    restore_cells(saved);
}

float pet_plot_green_ = -1;
void record_pet_green(const SPRITE *, int, int, void *) {
    if (pet_plot_green_ < 0) pet_plot_green_ = turtle.g;
}

// A hurt pet pales toward red: green and blue fall by its wound over 45.
// The breath lifts the head by up to a pixel; the pet's seed sets its phase, a negative seed as
// well as its turn-mate: seeds a whole turn apart breathe alike.
TEST_F(Pets, TheBreathLiftsTheHeadInThePhaseOfTheSeed) {
    const std::vector<SPRITE> saved = live_cells();
    // The breath reads the sine table and moves the turtle at its scale: set
    // both here, whatever ran before in this process.
    init_sine_table();
    turtle_reset();
    turtle_set_scale(1, 1);
    session.pet_banks[1] = PET_BANK{FIRST, COUNT, 21, 2};
    static std::vector<double> ys;
    sprite_set_plot_recorder([](const SPRITE *, int, int, void *) { ys.push_back(turtle.y); }, nullptr);
    THING *t = pet(2);
    game_ticks = 0;
    auto head_lift = [&](int seed) {
        ys.clear();
        t->thingseed = static_cast<int16_t>(seed);
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        EXPECT_EQ(ys.size(), 2u);
        return ys.size() == 2 ? ys[1] - ys[0] : 0.0;
    };
    const double low = head_lift(270), high = head_lift(90);
    EXPECT_NE(low, high);
    EXPECT_EQ(head_lift(-90), low);
    EXPECT_EQ(head_lift(-270), high);
    EXPECT_EQ(head_lift(630), low);
    EXPECT_EQ(head_lift(-10), head_lift(350));  // where the breath moves fastest as well
    sprite_set_plot_recorder(nullptr, nullptr);
    restore_cells(saved);
}

TEST_F(Pets, AHurtPetPales) {
    const std::vector<SPRITE> saved = live_cells();
    session.pet_banks[1] = PET_BANK{FIRST, COUNT, 21, 2};
    sprite_set_plot_recorder(record_pet_green, nullptr);
    THING *t = pet(2);
    struct Row { int health; float green; };
    for (const Row &r : {Row{10, 1.0f}, Row{-15, 2.0f / 3.0f}}) {
        chara_get(1)->health = r.health;
        pet_plot_green_ = -1;
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        EXPECT_FLOAT_EQ(pet_plot_green_, r.green) << r.health;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    restore_cells(saved);
}

// A held weapon shows unless the pet is in its state 4, or carries crosswise a weapon with no
// held look; over a pet of value 1 holding one in its mouth the call mark shows while the timer is
// above 9.
TEST_F(Pets, TheHeldWeaponAndTheCallMark) {
    constexpr int MARK = 56;
    const std::vector<SPRITE> saved = live_cells();
    const SPRITE saved_mark = *sprite_get(particles_base_id + MARK);
    sprite_get(particles_base_id + MARK)->atlas = atlas_get(0);
    session.pet_banks[0] = PET_BANK{FIRST, COUNT, 21, 2};
    weapon_info(BONE)->spriteid = FIRST + 40;
    weapon_info(BONE)->no_held_sprite = 1;
    sprite_set_plot_recorder(record_pet_plot, nullptr);
    THING *t = pet(1);
    hold(1, BONE, 0);
    auto count = [](int sprite) {
        const std::vector<int> v = pet_plotted();
        return std::count(v.begin(), v.end(), sprite);
    };
    struct Row { int state, use_info, timer; bool weapon, mark; };
    const Row rows[] = {
        {0, 0, 0, true, false},  {4, 0, 0, false, false}, {11, 0, 0, false, false},
        {0, 0, 10, true, true},  {0, 0, 9, true, false},
        {0, USE_INFO_NO_USE_WEAPON, 10, false, false},  // crosswise: no mark either
    };
    for (const Row &r : rows) {
        pet_plots_.clear();
        chara_get(1)->use_info = r.use_info;
        t->anim.state = static_cast<int8_t>(r.state);
        t->anim.substate = static_cast<uint8_t>(r.timer);
        t->turnframe = 0;
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        EXPECT_EQ(count(FIRST + 40), r.weapon ? 1 : 0) << r.state << " " << r.use_info << " " << r.timer;
        EXPECT_EQ(count(particles_base_id + MARK), r.mark ? 1 : 0) << r.state << " " << r.use_info << " " << r.timer;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    *sprite_get(particles_base_id + MARK) = saved_mark;
    restore_cells(saved);
}

// A hop sounds by what it is: a landing thump at 2000, a push off at 4000 and the rise at 6000;
// a pet too far off to be heard makes none.
TEST_F(Pets, TheHopSoundsByItsKind) {
    struct Row { float z, vx, vz; int legs; float freq; };
    const Row rows[] = {{0, 0, 0, 2, 2000}, {0, 1, 0, 0, 4000}, {-20, 0, -2, 0, 6000}};
    for (const Row &r : rows) {
        THING *t = pet(2);
        t->gravity = 0;
        t->pos.z = r.z;
        t->vel = THING_XYZ{r.vx, 0, r.vz};
        t->legframe = static_cast<uint8_t>(r.legs);
        t->anim.flop = 0;
        ++zov_ticks;
        const int claims = sound_claim_count();
        pet_walk(t);
        ASSERT_EQ(sound_claim_count(), claims + 1) << r.freq;
        EXPECT_EQ(sound_last_claimed()->freq, r.freq);
        thing_free(t);
    }
    THING *far = pet(2, 1, 2000, 2000);
    far->gravity = 0;
    far->vel = THING_XYZ{1, 0, 0};
    ++zov_ticks;
    const int claims = sound_claim_count();
    pet_walk(far);
    EXPECT_EQ(sound_claim_count(), claims);
    EXPECT_LT(far->vel.z, 0);  // it hops all the same
}

// A call alerts the room around the pet (strength 0.5, level 1).
TEST_F(Pets, ACallAlertsTheRoom) {
    THING *cat = pet(1);
    press_swap(cat);
    pet_logic(cat);
    ASSERT_NE(mapgen_room(0), nullptr);
    EXPECT_FLOAT_EQ(mapgen_room(0)->alert_strength, 0.5f);
    EXPECT_EQ(mapgen_room(0)->alert_flag, 1);
    EXPECT_EQ(mapgen_room(0)->alert_x, 200.0f);
}

// Between calls a pet blinks on every 32nd tick of its seed, on a coin toss.
TEST_F(Pets, APetBlinksOnEvery32ndTick) {
    THING *dog = pet(2);
    dog->thingseed = 3;
    mrand_seed = 1;
    int on = 0, off = 0;
    for (int i = 0; i < 400; ++i) {
        const bool blink_tick = i % 2 == 0;
        game_ticks = blink_tick ? 29 + 32 * i : 30 + 32 * i;
        dog->faceframe = 0;
        dog->anim.substate = 0;
        pet_logic(dog);
        (blink_tick ? on : off) += dog->faceframe == 1;
    }
    EXPECT_EQ(off, 0);
    EXPECT_NEAR(on / 200.0f, 0.5f, 0.1f);
}

// After a call the face runs its course: the long face while the timer is above 7, the short one
// from 7 down; a pet with a weapon in its mouth makes its own pair of faces.
TEST_F(Pets, TheCallFacesFollowTheTimer) {
    struct Row { int timer, weapon, face; };
    for (const Row &r : {Row{9, 0, 2}, Row{8, 0, 3}, Row{9, BONE, 6}, Row{8, BONE, 7}}) {
        game_things_init();
        THING *cat = pet(1);
        hold(1, r.weapon, 0);
        cat->anim.substate = static_cast<uint8_t>(r.timer);  // one less on this tick
        pet_logic(cat);
        EXPECT_EQ(cat->faceframe, r.face) << r.timer << " " << r.weapon;
    }
}

// In the air the head rides the hop, lifted by twice the fall's speed and at most a pixel either
// way; a pet down to no health neither breathes nor bobs.
TEST_F(Pets, InTheAirTheHeadRidesTheHop) {
    const std::vector<SPRITE> saved = live_cells();
    init_sine_table();
    turtle_reset();
    turtle_set_scale(1, 1);
    session.pet_banks[1] = PET_BANK{FIRST, COUNT, 21, 2};
    static std::vector<double> ys;
    sprite_set_plot_recorder([](const SPRITE *, int, int, void *) { ys.push_back(turtle.y); }, nullptr);
    THING *t = pet(2);
    auto head_lift = [&](float z, float vz) {
        ys.clear();
        t->pos.z = z;
        t->vel.z = vz;
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        EXPECT_EQ(ys.size(), 2u);
        return ys.size() == 2 ? ys[1] - ys[0] : 0.0;
    };
    const double k = head_lift(-5, -2);
    EXPECT_NEAR(std::fabs(k), 1, 1e-6);
    EXPECT_NEAR(head_lift(-5, -0.25f), 0.5 * k, 1e-6);
    EXPECT_NEAR(head_lift(-5, 0.3f), -0.6 * k, 1e-6);
    EXPECT_NEAR(head_lift(-5, 1), -k, 1e-6);
    chara_get(1)->health = 0;
    EXPECT_EQ(head_lift(0, 0), 0.0);
    sprite_set_plot_recorder(nullptr, nullptr);
    restore_cells(saved);
}


// Nothing to work on is no fault.
TEST_F(Pets, ANullPetIsLeftAlone) {
    pet_logic(nullptr);
    pet_walk(nullptr);
    pet_draw(nullptr, 0);
    pet_char_draw_head(nullptr, 1, 0);
    EXPECT_EQ(sounds_logged(), 0);
}

// A pet at rest ripples the water round it on the 64th tick of its seed; walking, it does not.
TEST_F(Pets, ARestingPetRipplesWaterEvery64Ticks) {
    for (int i = 0; i < 40 * 30; ++i) curmap->tiles[i].wet = 1;
    struct Row { int tick; int cmd; bool rings; };
    for (const Row &r : {Row{61, 0, true}, Row{62, 0, false}, Row{125, 0, true}, Row{61, CMD_FLAG_MOVE, false}}) {
        particles_init();
        THING *t = pet(2);
        t->gravity = 0;
        t->thingseed = 3;
        t->tick_count = r.tick;
        t->actioncmd = r.cmd;
        t->vel.z = 0;
        ++zov_ticks;
        pet_walk(t);
        int rings = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            rings += particle_is_active(particle_get(i)) && particle_get(i)->spriteid == particles_base_id + FX_SPR_RING;
        EXPECT_EQ(rings > 0, r.rings) << r.tick << " " << r.cmd;
        thing_free(t);
    }
    for (int i = 0; i < 40 * 30; ++i) curmap->tiles[i].wet = 0;
}

// Exactly at a squared speed of 0.05 the pet does not push off yet; just past it, it hops.
TEST_F(Pets, ASquaredSpeedOfExactlyAFiftiethStaysDown) {
    const float vx = 0.10000002384185791f, vy = 0.19999998807907104f;  // these square and add to 0.05
    ASSERT_EQ(vx * vx + vy * vy, 0.05f);
    THING *t = pet(2);
    t->gravity = 0;
    t->vel = THING_XYZ{vx, vy, 0};
    pet_walk(t);
    EXPECT_EQ(t->vel.z, 0.0f);
    t->vel = THING_XYZ{vx, std::nextafter(vy, 1.0f), 0};
    pet_walk(t);
    EXPECT_LT(t->vel.z, 0.0f);
}

struct PetPen { int sprite, flip; double x, y, angle; float g; };
std::vector<PetPen> pet_pens_;
void record_pet_pen(const SPRITE *s, int flip, int, void *) {
    pet_pens_.push_back({sprite_get_id(s), flip, turtle.x, turtle.y, turtle.angle, turtle.g});
}

// Cells and weapons whose sheet did not load are not drawn; nor is anything of a pet whose bank
// holds none, its portrait neither.
TEST_F(Pets, UnloadedCellsAndEmptyBanksDrawNothing) {
    const std::vector<SPRITE> saved = live_cells();
    sprite_set_plot_recorder(record_pet_pen, nullptr);
    THING *t = pet(2);
    hold(1, BONE, 0);
    weapon_info(BONE)->spriteid = FIRST + 40;
    session.pet_banks[1] = PET_BANK{FIRST + 100, COUNT, 21, 2};  // cells never loaded
    sprite_get(FIRST + 40)->atlas = nullptr;
    pet_pens_.clear();
    pet_draw(t, 0);
    EXPECT_TRUE(pet_pens_.empty());
    sprite_get(FIRST + 40)->atlas = atlas_get(0);
    session.pet_banks[1] = PET_BANK{FIRST, COUNT, 21, 0};
    const SPRITE s14 = *sprite_get(14), s17 = *sprite_get(17);
    sprite_get(14)->atlas = sprite_get(17)->atlas = atlas_get(0);
    pet_pens_.clear();
    pet_draw(t, 0);
    pet_char_draw_head(chara_get(1), 1, 0);
    pet_char_draw_head(chara_get(1), 0, 0);
    EXPECT_TRUE(pet_pens_.empty());
    *sprite_get(14) = s14;
    *sprite_get(17) = s17;
    sprite_set_plot_recorder(nullptr, nullptr);
    restore_cells(saved);
}

// A pet at 1 health is well: full colour; one at 0 pales.
TEST_F(Pets, OneHealthIsStillWell) {
    draw_with(1, record_pet_pen);
    THING *t = pet(2);
    for (const int health : {1, 0}) {
        chara_get(1)->health = health;
        pet_pens_.clear();
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        ASSERT_FALSE(pet_pens_.empty());
        EXPECT_FLOAT_EQ(pet_pens_[0].g, 1.0f) << health;  // a wound of 0 takes no colour
    }
    chara_get(1)->health = -45;
    pet_pens_.clear();
    turtle_set_rgb(1, 1, 1);
    pet_draw(t, 0);
    EXPECT_FLOAT_EQ(pet_pens_[0].g, 0.0f);

}

// Chattering lifts the head by the chatter's sine on top of the breath.
TEST_F(Pets, ChatterLiftsTheHead) {
    init_sine_table();
    turtle_reset();
    turtle_set_scale(1, 1);
    draw_with(1, record_pet_pen);
    THING *t = pet(2);
    auto head_lift = [&](int chatter) {
        pet_pens_.clear();
        t->chatter = static_cast<decltype(t->chatter)>(chatter);
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        EXPECT_EQ(pet_pens_.size(), 2u);
        return pet_pens_.size() == 2 ? pet_pens_[1].y - pet_pens_[0].y : 0.0;
    };
    const double still = head_lift(0), up = head_lift(2);  // sin 90: a pixel up the screen
    EXPECT_NEAR(up - still, -1.0, 1e-6);

}


// A weapon carried crosswise lies across the pet, turned a quarter towards its facing (a
// quarter the other way from behind) and mirrored; one held follows the swing, and an aiming
// weapon turns with the aim and reaches out by its offset.
TEST_F(Pets, TheWeaponLiesCrosswiseOrFollowsTheSwing) {
    init_sine_table();
    turtle_reset();
    turtle_set_scale(1, 1);
    WEAPON_INFO *info = weapon_info(BONE);
    info->spriteid = FIRST + 40;
    info->no_held_sprite = 0;
    info->melee_weapon_angle = 0;
    info->melee_aiming = 0;
    info->melee_aiming_offset = 0;
    draw_with(1, record_pet_pen);
    THING *t = pet(2);
    auto weapon_pen = [&]() {
        pet_pens_.clear();
        turtle_set_pos_unscaled(300, 300);
        turtle_set_angle(0);
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        for (const PetPen &p : pet_pens_)
            if (p.sprite == FIRST + 40) return p;
        ADD_FAILURE() << "no weapon drawn";
        return PetPen{};
    };
    hold(1, BONE, USE_INFO_NO_USE_WEAPON);
    struct Row { int flip, turn; double angle; int plot_flip; };
    for (const Row &r : {Row{0, 0, 90, 1}, Row{1, 0, 270, 0}, Row{0, 1, 90, 1}, Row{1, 1, 90, 0}}) {
        SCOPED_TRACE(testing::Message() << r.flip << " " << r.turn);
        t->flip = static_cast<uint8_t>(r.flip);
        t->turnframe = static_cast<uint8_t>(r.turn);
        const PetPen p = weapon_pen();
        EXPECT_NEAR(std::fmod(p.angle + 720.0, 360.0), r.angle, 1e-3);
        EXPECT_EQ(p.flip, r.plot_flip);
    }
    // Held in the mouth: the swing's angle; aiming adds the aim and the reach.
    hold(1, BONE, 0);
    t->flip = 0;
    t->turnframe = 0;
    t->swing_angle = 20;
    t->aim_angle = 30;
    const PetPen swung = weapon_pen();
    EXPECT_NEAR(swung.angle, 20, 1e-3);
    // Facing away it goes first, under the head and body.
    t->turnframe = 1;
    weapon_pen();
    ASSERT_FALSE(pet_pens_.empty());
    EXPECT_EQ(pet_pens_.front().sprite, FIRST + 40);
    t->turnframe = 0;
    info->melee_aiming = 1;
    const PetPen aimed = weapon_pen();
    EXPECT_NEAR(aimed.angle, 50, 1e-3);
    t->aim_angle = 0;
    t->swing_angle = 50;
    const PetPen near = weapon_pen();
    info->melee_aiming_offset = 5;
    const PetPen far = weapon_pen();
    EXPECT_NEAR(std::hypot(far.x - near.x, far.y - near.y), 5, 1e-3);
    EXPECT_NEAR(std::hypot(far.x - near.x, far.y - near.y), std::hypot(far.x - 300, far.y - 300) - std::hypot(near.x - 300, near.y - 300), 0.5);
    info->melee_aiming = 0;
    info->melee_aiming_offset = 0;
    // Its sheet not loaded, it is not drawn, held either way; nor is the stand-in for it.
    sprite_get(FIRST + 40)->atlas = nullptr;
    for (const int use_info : {0, static_cast<int>(USE_INFO_NO_USE_WEAPON)}) {
        hold(1, BONE, use_info);
        pet_pens_.clear();
        pet_draw(t, 0);
        for (const PetPen &p : pet_pens_) {
            EXPECT_NE(p.sprite, FIRST + 40) << use_info;
            EXPECT_NE(p.sprite, icons16_id + 15) << use_info;
        }
    }

}

// The call mark sits on the head's own offset, the head of the face showing.
TEST_F(Pets, TheCallMarkSitsOnTheHeadShowing) {
    constexpr int MARK = 56;
    const std::vector<SPRITE> saved = live_cells();
    const SPRITE saved_mark = *sprite_get(particles_base_id + MARK);
    sprite_get(particles_base_id + MARK)->atlas = atlas_get(0);
    turtle_reset();
    turtle_set_scale(1, 1);
    session.pet_banks[0] = PET_BANK{FIRST, COUNT, 21, 2};
    weapon_info(BONE)->spriteid = FIRST + 40;
    sprite_set_plot_recorder(record_pet_pen, nullptr);
    THING *t = pet(1);
    hold(1, BONE, 0);
    t->anim.substate = 10;
    t->turnframe = 0;
    t->faceframe = 1;
    // The wielding head with face 1 is cell 14; cell 12 would be the face taken away.
    sprite_get(FIRST + 14)->offset_x = 3;
    sprite_get(FIRST + 14)->offset_y = 4;
    sprite_get(FIRST + 12)->offset_x = -7;
    sprite_get(FIRST + 12)->offset_y = -7;
    auto mark_at = [&](int face) {
        t->faceframe = static_cast<uint8_t>(face);
        pet_pens_.clear();
        turtle_set_pos_unscaled(300, 300);
        turtle_set_rgb(1, 1, 1);
        pet_draw(t, 0);
        for (const PetPen &p : pet_pens_)
            if (p.sprite == particles_base_id + MARK) return p;
        ADD_FAILURE() << "no mark drawn";
        return PetPen{};
    };
    sprite_get(FIRST + 13)->offset_x = sprite_get(FIRST + 13)->offset_y = 0;
    const PetPen plain = mark_at(0), moved = mark_at(1);
    EXPECT_NEAR(moved.x - plain.x, 3, 1e-3);
    EXPECT_NEAR(moved.y - plain.y, 4, 1e-3);
    sprite_set_plot_recorder(nullptr, nullptr);
    *sprite_get(particles_base_id + MARK) = saved_mark;
    restore_cells(saved);
}


// A bank may start at the sheet's first sprite.
TEST_F(Pets, ABankMayStartAtSpriteZero) {
    std::vector<SPRITE> saved;
    for (int id = 0; id < 22; ++id) saved.push_back(*sprite_get(id));
    atlas_exit();
    atlas_init();
    for (int id = 0; id < 22; ++id) {
        sprite_get(id)->atlas = atlas_get(0);
        sprite_get(id)->w = sprite_get(id)->h = 24;
    }
    session.pet_banks[1] = PET_BANK{0, 22, 21, 1};
    sprite_set_plot_recorder(record_pet_plot, nullptr);
    pet_plots_.clear();
    THING *t = pet(2);
    t->turnframe = 0;
    t->legframe = 0;
    t->faceframe = 0;
    pet_draw(t, 0);
    EXPECT_EQ(pet_plotted(), (std::vector<int>{7, 14}));
    pet_plots_.clear();
    pet_char_draw_head(chara_get(1), 1, 0);  // the portrait too
    EXPECT_EQ(pet_plotted(), (std::vector<int>{18}));
    sprite_set_plot_recorder(nullptr, nullptr);
    for (int id = 0; id < 22; ++id) *sprite_get(id) = saved[id];
    atlas_exit();
    atlas_init();
}

}  // namespace
