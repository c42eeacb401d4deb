// The character maker: its rolls and the look check as functions, then the
// screen itself in a real window, driven by clicks and keys.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/main_standins.h"
#include "src/main_tabs.h"
#include "src/perks.h"
#include "src/settings.h"
#include "src/thing.h"

namespace {

struct LookCount {
    int32_t *field;
    int32_t value;
};

// Fixed look counts (sprites per style: 2, bodies 20), so rows read as numbers:
// male head 4, body 4, hair 2, hat 3, glasses 1, beard 3; female head 3,
// body 3, hair 5, hat 2, glasses 1, no beard; skin 7 colours, hair 5.
class CharMake : public testing::Test {
protected:
    void SetUp() override {
        main_reset();
        standin_reset();
        chara_reset();
        charmake_reset();
        perks_init();
        error_init_log();
        mrand_seed = 4321;
        const LookCount looks[] = {
            {&female_head_parts, 6},     {&female_head_parts_extra, 4},  {&male_head_parts, 8},
            {&male_head_parts_extra, 6}, {&female_hair_parts, 10},       {&female_hair_parts_extra, 2},
            {&male_hair_parts, 4},       {&male_hair_parts_extra, 2},    {&female_hat_parts, 4},
            {&female_hat_parts_extra, 0}, {&male_hat_parts, 6},          {&male_hat_parts_extra, 0},
            {&female_glasses_parts, 2},  {&female_glasses_parts_extra, 2}, {&male_glasses_parts, 2},
            {&male_glasses_parts_extra, 2}, {&female_body_parts, 60},    {&female_body_parts_extra, 40},
            {&male_body_parts, 80},      {&male_body_parts_extra, 20},   {&male_beard_parts, 6},
            {&male_beard_parts_extra, 4},
        };
        for (const LookCount &l : looks) {
            saved.push_back({l.field, *l.field});
            *l.field = l.value;
        }
        saved_skin = skin_pal[0];
        saved_hair = hair_pal[0];
        skin_pal[0] = 7;
        hair_pal[0] = 5;
    }
    void TearDown() override {
        for (const LookCount &l : saved) *l.field = l.value;
        skin_pal[0] = saved_skin;
        hair_pal[0] = saved_hair;
        perks_init();
        chara_reset();
        charmake_reset();
    }
    static void add(PERKDEF *table, int32_t *count, const char *name, int lock) {
        PERKDEF &p = table[(*count)++];
        std::snprintf(p.name, sizeof p.name, "%s", name);
        p.lock = lock;
    }
    static CHARACTER &custom(int id) { return session.custom_chars[id]; }
    std::vector<LookCount> saved;
    uint32_t saved_skin = 0, saved_hair = 0;
};

// --- validate_body

struct LookRow {
    const char *what;
    size_t field;
    int female;
    uint16_t value, expected;
};

#define LOOK(f) offsetof(CHARACTER, f)
// At the count a look wraps to 0 (one past range never stays); 65535 (a -1
// from a file) wraps as an unsigned value; colours wrap at their palettes.
const LookRow look_rows[] = {
    {"FACE at its count", LOOK(headtype), 0, 4, 0},
    {"FACE last", LOOK(headtype), 0, 3, 3},
    {"FACE 65535", LOOK(headtype), 0, 65535, 65535 % 4},
    {"FACE female at its count", LOOK(headtype), 1, 3, 0},
    {"TOP at its count", LOOK(torsotype), 0, 4, 0},
    {"BOTTOMS past it", LOOK(legstype), 0, 5, 1},
    {"BOTTOMS female at its count", LOOK(legstype), 1, 3, 0},
    {"HAIR last style (0 none)", LOOK(hairtype), 0, 2, 2},
    {"HAIR one past", LOOK(hairtype), 0, 3, 0},
    {"HAT last style", LOOK(hattype), 0, 3, 3},
    {"HAT one past", LOOK(hattype), 0, 4, 0},
    {"SHADES one past", LOOK(glassestype), 0, 2, 0},
    {"EXTRA last style", LOOK(facetype), 0, 3, 3},
    {"EXTRA female: none only", LOOK(facetype), 1, 1, 0},
    {"SIZE at 4", LOOK(bodytype), 0, 4, 0},
    {"SIZE 65535", LOOK(bodytype), 0, 65535, 3},
    {"SKIN CLR past the palette", LOOK(skincolour), 0, 7, 0},
    {"SKIN CLR 65535", LOOK(skincolour), 0, 65535, 65535 % 7},
    {"HAIR CLR past the palette", LOOK(haircolour), 0, 6, 1},
    {"HAIR CLR last", LOOK(haircolour), 0, 4, 4},
    {"GENDER past 2", LOOK(female), 0, 2, 0},
};

TEST_F(CharMake, ValidateBodyBringsEveryLookIntoItsCount) {
    for (const LookRow &r : look_rows) {
        CHARACTER &c = custom(40);
        std::memset(&c, 0, sizeof c);
        c.female = static_cast<int16_t>(r.female);
        uint16_t *v = reinterpret_cast<uint16_t *>(reinterpret_cast<unsigned char *>(&c) + r.field);
        *v = r.value;
        validate_body(40);
        EXPECT_EQ(*v, r.expected) << r.what;
    }
}

TEST_F(CharMake, ValidateBodyWithNoStylesOrColoursLeavesZero) {
    for (int32_t *f : {&male_head_parts, &male_head_parts_extra, &female_head_parts_extra})
        *f = 0;
    hair_pal[0] = 0;
    CHARACTER &c = custom(3);
    c.headtype = 2;
    c.haircolour = 3;
    validate_body(3);
    EXPECT_EQ(c.headtype, 0);
    EXPECT_EQ(c.haircolour, 0);
}

TEST_F(CharMake, TheSeedIsTheLookHashOfTheWholeRecord) {
    CHARACTER &c = custom(5);
    std::strcpy(c.name, "Ada");
    c.headtype = 1;
    c.seed = 77;
    const CHARACTER before = c;  // every look already in range
    hash1way(nullptr, 0, 0);
    const uint32_t expected = hash1way(&before, 736, CHARMAKE_LOOK_HASH_START);
    unsigned char odd[3] = {1, 2, 3};
    hash1way(odd, 3, 0);  // a caller leaving the running position at 3 changes nothing
    EXPECT_EQ(validate_body(5), expected);
    EXPECT_EQ(static_cast<uint32_t>(c.seed), expected);
    // The old seed is hashed too: the same looks validated again take another seed.
    EXPECT_NE(validate_body(5), expected);
    EXPECT_EQ(validate_body(256), 0u);
    EXPECT_EQ(validate_body(-1), 0u);
}

TEST_F(CharMake, ValidateCharsTouchesTheSlotsOnly) {
    for (int id : {1, 2, 97, 98}) custom(id).headtype = 9;
    charmake_validate_chars();
    EXPECT_EQ(custom(1).headtype, 9);
    EXPECT_EQ(custom(2).headtype, 9 % 4);
    EXPECT_EQ(custom(97).headtype, 9 % 4);
    EXPECT_EQ(custom(98).headtype, 9);
    EXPECT_NE(custom(2).seed, 0);
}

// --- rolls

TEST_F(CharMake, RollFillsTheCustomRecordWithAnUnlockedPerkAndTrait) {
    add(perks.perk, &perks.perk_count, "Locked", 1);
    add(perks.perk, &perks.perk_count, "Tough", 0);
    add(perks.perk, &perks.perk_count, "Quick", 0);
    add(perks.trait, &perks.trait_count, "Grumpy", 0);
    add(perks.trait, &perks.trait_count, "Shut", 1);
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(charmake_roll_a_char(CHARMAKE_LEADER), CHARMAKE_LEADER);
        const CHARACTER &c = custom(CHARMAKE_LEADER);
        seen.insert(c.perk);
        EXPECT_STREQ(c.trait, "Grumpy");
        EXPECT_EQ(c.id, CHARMAKE_LEADER);
        EXPECT_STREQ(charmake_selected_perk()->name, c.perk);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"Tough", "Quick"}));  // never the locked one
    EXPECT_EQ(game_characters, game.characters);  // the game pool is active again
    EXPECT_EQ(game.characters[CHARMAKE_LEADER].id, 0);  // and untouched
    EXPECT_EQ(charmake_roll_a_char(0), 0);
    EXPECT_EQ(charmake_roll_a_char(256), 0);
}

TEST_F(CharMake, RollLeavesTheLooksValidatedAndSeeded) {
    for (int i = 0; i < 40; ++i) {
        charmake_roll_a_char(CHARMAKE_BUDDY);
        const CHARACTER &c = custom(CHARMAKE_BUDDY);
        const int f = c.female;
        EXPECT_LT(static_cast<uint16_t>(c.headtype), char_head_count(f));
        EXPECT_LT(static_cast<uint16_t>(c.torsotype), char_body_count(f));
        EXPECT_LE(static_cast<uint16_t>(c.hairtype), char_hair_count(f));
        EXPECT_LT(static_cast<uint16_t>(c.skincolour), 7);
        EXPECT_LT(static_cast<uint16_t>(c.bodytype), 4);
    }
}

// Ours to decide: a table whose records are all locked is looked through
// once, and the character gets the empty perk, as with an empty table.
TEST_F(CharMake, AnAllLockedTableEndsInTheEmptyRecord) {
    add(perks.perk, &perks.perk_count, "A", 1);
    add(perks.perk, &perks.perk_count, "B", 1);
    std::strcpy(custom(1).perk, "old");
    std::strcpy(custom(1).trait, "old");
    EXPECT_EQ(charmake_roll_a_char(1), 1);
    EXPECT_STREQ(custom(1).perk, "");
    EXPECT_STREQ(custom(1).trait, "");  // the empty trait table
    EXPECT_EQ(charmake_selected_perk(), nullptr);
    EXPECT_EQ(charmake_selected_trait(), nullptr);
}

TEST_F(CharMake, LoadCharsClearsThePoolOnceARunAndAsksForTheSlots) {
    std::strcpy(custom(50).name, "Stale");
    std::strcpy(custom(255).name, "Stale");
    EXPECT_EQ(charmake_load_chars(), 1);
    EXPECT_STREQ(custom(50).name, "");
    EXPECT_STREQ(custom(255).name, "");
    EXPECT_EQ(custom(1).id, 1);  // rolled
    EXPECT_EQ(charmake_dude()->charid, CHARMAKE_EDIT_ID);
    EXPECT_EQ(charmake_chara_for_edit(), &custom(1));
    EXPECT_EQ(game_characters, game.characters);
    ASSERT_EQ(session.main_event_count, 1);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_DO_LOAD_CUSTCHARS);
    // Later calls (each visit to the title) keep the pool the scripts reloaded.
    std::strcpy(custom(50).name, "Saved");
    charmake_load_chars();
    EXPECT_STREQ(custom(50).name, "Saved");
}

TEST_F(CharMake, PickedPerkAndTraitCopyTheNameAndPopThePicker) {
    static STATE under{}, picker{};
    add(perks.perk, &perks.perk_count, "Tough", 0);
    add(perks.trait, &perks.trait_count, "Grumpy", 0);
    charmake_dude()->charid = 1;
    main_state_switch(&under);
    main_state_push(&picker);
    picked_perk(&perks.perk[0]);
    EXPECT_EQ(state_current(), &under);
    EXPECT_STREQ(custom(1).perk, "Tough");
    EXPECT_EQ(charmake_selected_perk(), &perks.perk[0]);
    main_state_push(&picker);
    picked_trait(&perks.trait[0]);
    EXPECT_STREQ(custom(1).trait, "Grumpy");
    EXPECT_EQ(charmake_selected_trait(), &perks.trait[0]);
}

TEST_F(CharMake, ArrowsWrapAtTheCountAndStandStillWithNone) {
    struct Row {
        BUTTON_FN fn;
        int count;
        uint16_t from, to;
    } rows[] = {
        {btn_rotate_uint16_val_inc, 4, 3, 0}, {btn_rotate_uint16_val_inc, 4, 0, 1},
        {btn_rotate_uint16_val_dec, 4, 0, 3}, {btn_rotate_uint16_val_dec, 4, 2, 1},
        {btn_rotate_uint16_val_inc, 0, 7, 8}, {btn_rotate_uint16_val_dec, 0, 0, 65535},
    };
    for (const Row &r : rows) {
        BUTTON b{};
        uint16_t v = r.from;
        b.data = &v;
        b.limit = r.count;
        EXPECT_EQ(r.fn(&b, BUTTON_MSG_CLICK), 1);
        EXPECT_EQ(v, r.to) << r.count << " from " << r.from;
    }
    BUTTON b{};
    uint16_t v = 5;
    b.data = &v;
    b.limit = 5;
    btn_rotate_uint16_val(&b, BUTTON_MSG_INIT);  // not below the count: 0
    EXPECT_EQ(v, 0);
    b.x = 100;
    b.pointer_x = 90;  // the left half decrements
    btn_rotate_uint16_val(&b, BUTTON_MSG_CLICK);
    EXPECT_EQ(v, 4);
    b.pointer_x = 110;
    btn_rotate_uint16_val(&b, BUTTON_MSG_CLICK);
    EXPECT_EQ(v, 0);
}

}  // namespace
