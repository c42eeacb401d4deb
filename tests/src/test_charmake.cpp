// The character maker: its rolls and the look check as functions, then the
// screen itself in a real window, driven by clicks and keys.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "sound_kit.h"
#include "look_kit.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/screen_utils.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_tabs.h"
#include "src/perks.h"
#include "src/sounds.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/thing.h"
#include "world_kit.h"

namespace {

// Fixed look counts (sprites per style: 2, bodies 20), so rows read as numbers:
// male head 4, body 4, hair 2, hat 3, glasses 1, beard 3; female head 3,
// body 3, hair 5, hat 2, glasses 1, no beard; skin 7 colours, hair 5.
class CharMake : public testing::Test {
protected:
    void SetUp() override {
        mrand_seed = 4321;
        looks_.set();
    }
    void TearDown() override {
        looks_.restore();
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
    kit::FixedLooks looks_;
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
    for (int id : {1, 2, 97, 98}) {
        custom(id).headtype = 9;
        std::strcpy(custom(id).name, "SLOT");  // only used slots are validated
    }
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
        EXPECT_EQ(charmake_selected_perk(), nullptr);  // the maker's choice is record 1's alone
    }
    charmake_roll_a_char(CHARMAKE_EDIT_ID);
    ASSERT_NE(charmake_selected_perk(), nullptr);
    EXPECT_STREQ(charmake_selected_perk()->name, custom(CHARMAKE_EDIT_ID).perk);
    EXPECT_STREQ(charmake_selected_trait()->name, "Grumpy");
    EXPECT_EQ(seen, (std::set<std::string>{"Tough", "Quick"}));  // never the locked one
    EXPECT_EQ(game_characters, game.characters);  // the game pool is active again
    EXPECT_EQ(game.characters[CHARMAKE_LEADER].id, 0);  // and untouched
    const CHARACTER nobody = custom(0);
    EXPECT_EQ(charmake_roll_a_char(0), 0);
    EXPECT_EQ(std::memcmp(&custom(0), &nobody, sizeof nobody), 0);  // record 0 stays nobody's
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
    const std::string longest(39, 'p');  // a name as long as the field holds
    add(perks.perk, &perks.perk_count, longest.c_str(), 0);
    main_state_push(&picker);
    picked_perk(&perks.perk[1]);
    EXPECT_EQ(std::string(custom(1).perk), longest);
    main_state_push(&picker);
    picked_perk(&perks.perk[0]);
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
        {btn_rotate_uint16_val_dec, 4, 4, 3}, {btn_rotate_uint16_val_dec, 4, 9, 3},  // from out of range: the last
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
    b.limit = 0;  // a sheet with none of the kind: whatever the record held is 0
    v = 7;
    btn_rotate_uint16_val(&b, BUTTON_MSG_INIT);
    EXPECT_EQ(v, 0);
    b.limit = 5;
    b.x = 100;
    b.pointer_x = 90;  // the left half decrements
    btn_rotate_uint16_val(&b, BUTTON_MSG_CLICK);
    EXPECT_EQ(v, 4);
    b.pointer_x = 110;
    btn_rotate_uint16_val(&b, BUTTON_MSG_CLICK);
    EXPECT_EQ(v, 0);
}

}  // namespace

// ---------------------------------------------------------------- the screen, by clicks

namespace {

// The screen beneath: runs the shell's frame, so the events reach the scripts.
void charmake_base_enter() {}
void charmake_base_update() { main_update_with_buttons(1); }
STATE charmake_base_state = {charmake_base_enter, charmake_base_update, nullptr, nullptr};

class MakerScreen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        settings[SET_GRAIN] = 0;
        layout_compute(zov_w(), zov_h());
        mrand_seed = 99;
        zov_ticks = 1000;
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&charmake_base_state);
    }
    void TearDown() override {
        kit::stop_events();
        kit::close_sheets();
        kit::reset_shell();
        perks_init();
        chara_reset();
    }
    static void open() {
        main_new_to_char_maker();
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    }
    static CHARACTER &edited() { return session.custom_chars[CHARMAKE_EDIT_ID]; }
    static BUTTON *arrow(BUTTON_FN fn, const void *value) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == fn && button_get(i)->data == value) return button_get(i);
        return nullptr;
    }
    static BUTTON *middle(const void *value) {
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            if (b->data == value && b->callback != btn_rotate_uint16_val_inc && b->callback != btn_rotate_uint16_val_dec)
                return b;
        }
        return nullptr;
    }
    // A click, then the ticks a rebuilt screen waits before it takes the next.
    static void click(BUTTON *b) {
        ASSERT_NE(b, nullptr);
        kit::click(b);
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    }
    static void click(const char *caption) { click(kit::find(caption)); }
    static std::string shown(const char *format, int n) {
        char text[40];
        std::snprintf(text, sizeof text, format, n);
        return text;
    }
    static int count(const std::vector<int32_t> &v, int32_t x) { return static_cast<int>(std::count(v.begin(), v.end(), x)); }
};

TEST_F(MakerScreen, HeadAndBodyModesShowTheirSelectors) {
    open();
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&charmake_base_state, &customize_reenter_state}));
    for (const char *text : {"Custom Character", "HEAD", "BODY", "NAME", "PERK", "TRAIT", "HEAD SETTINGS", "Random",
                             "Save", "Load"})
        EXPECT_NE(kit::find(text), nullptr) << text;
    const CHARACTER &c = edited();
    // HAIR, HAT, SHADES and EXTRA show the value (0 is none); the others the value + 1.
    const struct {
        const char *format;
        int shown;
    } head_rows[] = {
        {"\022 FACE %d \022", c.headtype + 1},  {"\022 SKIN CLR %d \022", c.skincolour + 1},
        {"\022 HAIR %d \022", c.hairtype},      {"\022 HAIR CLR %d \022", c.haircolour + 1},
        {"\022 HAT %d \022", c.hattype},        {"\022 SHADES %d \022", c.glassestype},
        {"\022 EXTRA %d \022", c.facetype},
    };
    for (const auto &r : head_rows) EXPECT_NE(kit::find(shown(r.format, r.shown).c_str()), nullptr) << r.format;
    kit::render();
    kit::save_png("charmake_head.png");

    click("BODY");
    EXPECT_EQ(charmake_edit_mode(), CHARMAKE_MODE_BODY);
    EXPECT_TRUE(kit::find("BODY")->highlighted);
    EXPECT_NE(kit::find("BODY SETTINGS"), nullptr);
    EXPECT_EQ(middle(&c.headtype), nullptr);
    const struct {
        const char *format;
        int shown;
    } body_rows[] = {
        {"\022 GENDER %d \022", c.female + 1}, {"\022 TOP %d \022", c.torsotype + 1},
        {"\022 SIZE %d \022", c.bodytype + 1}, {"\022 BOTTOMS %d \022", c.legstype + 1},
    };
    for (const auto &r : body_rows) EXPECT_NE(kit::find(shown(r.format, r.shown).c_str()), nullptr) << r.format;
    kit::render();
    kit::save_png("charmake_body.png");
}

TEST_F(MakerScreen, ArrowsWrapAtTheCountNotAtZero) {
    open();
    CHARACTER &c = edited();
    const int faces = char_head_count(c.female), hairs = char_hair_count(c.female) + 1;
    ASSERT_GT(faces, 1);
    ASSERT_GT(hairs, 1);
    c.headtype = static_cast<int16_t>(faces - 1);
    c.hairtype = 0;
    click(arrow(btn_rotate_uint16_val_inc, &c.headtype));
    EXPECT_EQ(c.headtype, 0);  // the count itself is never shown
    EXPECT_NE(kit::find(shown("\022 FACE %d \022", 1).c_str()), nullptr);
    click(arrow(btn_rotate_uint16_val_dec, &c.headtype));
    EXPECT_EQ(c.headtype, faces - 1);
    EXPECT_NE(kit::find(shown("\022 FACE %d \022", faces).c_str()), nullptr);
    click(arrow(btn_rotate_uint16_val_dec, &c.hairtype));
    EXPECT_EQ(c.hairtype, hairs - 1);  // from none to the last style
    EXPECT_NE(kit::find(shown("\022 HAIR %d \022", hairs - 1).c_str()), nullptr);
    click(arrow(btn_rotate_uint16_val_inc, &c.hairtype));
    EXPECT_EQ(c.hairtype, 0);
    EXPECT_NE(kit::find("\022 HAIR 0 \022"), nullptr);
    c.hattype = 0;
    click(arrow(btn_rotate_uint16_val_dec, &c.hattype));
    EXPECT_EQ(c.hattype, char_hat_count(c.female));  // from none to the last hat
}

TEST_F(MakerScreen, AnArrowValidatesTheLooksAndStampsANewSeed) {
    open();
    CHARACTER &c = edited();
    c.skincolour = static_cast<int16_t>(skin_pal[0] + 2);  // from a file: past the palette
    const int32_t seed = c.seed;
    click(arrow(btn_rotate_uint16_val_inc, &c.headtype));
    EXPECT_LT(static_cast<uint16_t>(c.skincolour), skin_pal[0]);
    EXPECT_NE(c.seed, seed);
}

TEST_F(MakerScreen, GenderByArrowRebuildsWithTheOtherCounts) {
    open();
    click("BODY");
    CHARACTER &c = edited();
    c.female = 0;
    c.legstype = static_cast<int16_t>(char_body_count(0) - 1);
    click(arrow(btn_rotate_uint16_val_inc, &c.female));
    EXPECT_EQ(c.female, 1);
    EXPECT_LT(static_cast<uint16_t>(c.legstype), char_body_count(1));
    EXPECT_EQ(arrow(btn_rotate_uint16_val_inc, &c.torsotype)->limit, char_body_count(1));
}

// The maker answers the first pointer only: a middle click on BODY changes nothing.
TEST_F(MakerScreen, OnlyTheFirstPointerClicks) {
    open();
    BUTTON *body = kit::find("BODY");
    ASSERT_NE(body, nullptr);
    const int x = static_cast<int>(body->x), y = static_cast<int>(body->y);
    kit::mouse_move(x, y);
    kit::mouse_middle(x, y, true);
    kit::tick();
    kit::mouse_middle(x, y, false);
    kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    EXPECT_EQ(charmake_edit_mode(), CHARMAKE_MODE_HEAD);
    click("BODY");
    EXPECT_EQ(charmake_edit_mode(), CHARMAKE_MODE_BODY);
}

TEST_F(MakerScreen, RollingHairTakesTheHatOff) {
    open();
    CHARACTER &c = edited();
    c.hattype = 1;
    click(middle(&c.hairtype));
    EXPECT_EQ(c.hattype, 0);
    EXPECT_NE(kit::find("\022 HAT 0 \022"), nullptr);
}

// A pointer passing over a middle button rolls nothing; dragged with the button held, it rolls.
TEST_F(MakerScreen, OnlyAHeldDragRolls) {
    open();
    CHARACTER &c = edited();
    c.hattype = 1;
    BUTTON *hair = middle(&c.hairtype);
    ASSERT_NE(hair, nullptr);
    const int held = mouse_down;
    mouse_down = 0;
    hair->callback(hair, BUTTON_MSG_MOTION);
    EXPECT_EQ(c.hattype, 1);
    mouse_down = 1;
    hair->callback(hair, BUTTON_MSG_MOTION);
    mouse_down = held;
    EXPECT_EQ(c.hattype, 0);
    sound_log_start();
    hair->callback(hair, BUTTON_MSG_CLICK);  // a click's roll pips once: the button's own click sound stays out
    EXPECT_EQ(sounds_of(pip_effect), 1);
    sound_log_stop();
}

// Each look's middle button rolls over exactly the styles its own unlock opens
// for the character's gender: never past its count, and up to its last style.
TEST_F(MakerScreen, EachLooksRollRangesOverItsOwnUnlockedStyles) {
    open();
    kit::FixedLooks looks;
    looks.set();
    CHARACTER &c = edited();
    int32_t *unlocks[] = {&session.unlock_extra_hats,   &session.unlock_extra_hair,    &session.unlock_extra_heads,
                          &session.unlock_extra_bodies, &session.unlock_extra_glasses, &session.unlock_extra_beards};
    int32_t kept[6];
    for (int i = 0; i < 6; ++i) kept[i] = *unlocks[i];
    struct Row {
        const char *what;
        int16_t *field;
        int32_t *unlock;
        int (*count)(int);
        bool body;
    } rows[] = {{"hair", &c.hairtype, &session.unlock_extra_hair, char_hair_count, false},
                {"hat", &c.hattype, &session.unlock_extra_hats, char_hat_count, false},
                {"face", &c.headtype, &session.unlock_extra_heads, char_head_count, false},
                {"shades", &c.glassestype, &session.unlock_extra_glasses, char_glasses_count, false},
                {"extra", &c.facetype, &session.unlock_extra_beards, char_beard_count, false},
                {"top", &c.torsotype, &session.unlock_extra_bodies, char_body_count, true},
                {"size", &c.bodytype, &session.unlock_extra_bodies, [](int) { return CHARMAKE_SIZES; }, true},
                {"bottoms", &c.legstype, &session.unlock_extra_bodies, char_body_count, true}};
    for (bool body : {false, true}) {
        if (body) click("BODY");
        for (const Row &r : rows) {
            if (r.body != body) continue;
            BUTTON *m = middle(r.field);
            ASSERT_NE(m, nullptr) << r.what;
            for (int female : {0, 1}) {
                SCOPED_TRACE(testing::Message() << r.what << " female " << female);
                for (int32_t *u : unlocks) *u = 0;
                *r.unlock = 99;
                c.female = static_cast<int16_t>(female);
                const int count = r.count(female);
                int top = -1;
                for (int i = 0; i < 80; ++i) {
                    m->callback(m, BUTTON_MSG_CLICK);
                    ASSERT_GE(*r.field, 0);
                    ASSERT_LT(*r.field, std::max(count, 1));
                    top = std::max<int>(top, *r.field);
                }
                EXPECT_EQ(top, std::max(count - 1, 0));
            }
        }
    }
    for (int i = 0; i < 6; ++i) *unlocks[i] = kept[i];
    looks.restore();
}

// A rolled hair colour is always one of the palette's.
TEST_F(MakerScreen, ARolledHairColourStaysInThePalette) {
    open();
    CHARACTER &c = edited();
    const int colours = static_cast<int>(hair_pal[0]);
    ASSERT_GT(colours, 1);
    for (int i = 0; i < 40; ++i) {
        click(middle(&c.haircolour));
        ASSERT_LT(c.haircolour, colours) << i;
    }
}

TEST_F(MakerScreen, RandomRollsTheWholeCharacter) {
    open();
    CHARACTER &c = edited();
    std::strcpy(c.name, "Kept?");
    click("Random");
    EXPECT_STRNE(c.name, "Kept?");
    EXPECT_EQ(c.id, CHARMAKE_EDIT_ID);
    EXPECT_EQ(charmake_dude()->charid, CHARMAKE_EDIT_ID);
    EXPECT_EQ(game_characters, game.characters);
}

TEST_F(MakerScreen, ThePreviewTurnsThroughFourFacings) {
    open();
    BUTTON *panel = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->data == charmake_dude()) panel = button_get(i);
    ASSERT_NE(panel, nullptr);
    const THING *d = charmake_dude();
    const int expected[][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (const auto &e : expected) {
        kit::click(panel);
        EXPECT_GT(panel->pulse, 0);  // the press shows, as on any button
        kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
        EXPECT_EQ(d->flip, e[0]);
        EXPECT_EQ(d->turnframe, e[1]);
    }
}

TEST_F(MakerScreen, SaveAndLoadOpenTheSlotPagesAndComeBack) {
    open();
    for (const auto &[caption, page, again] :
         {std::tuple{"Save", &charsave_state, &charsave_reenter_state},
          std::tuple{"Load", &charload_state, &charload_reenter_state}}) {
        click(caption);
        EXPECT_TRUE(state_current() == page || state_current() == again) << caption;
        main_state_pop();
        kit::tick(2);
        EXPECT_EQ(state_current(), &customize_reenter_state) << caption;
    }
}

TEST_F(MakerScreen, LeavingPostsEventFourOnce) {
    kit::record_events();
    open();
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_DO_LOAD_CUSTCHARS), 1);
    click(main_tabscreen_start_btn);
    kit::tick(3);
    EXPECT_EQ(state_current(), &charmake_base_state);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_DO_SELECT), 1);
    // ESC clicks the same arrow: again one event 4 and no escape event.
    open();
    kit::key(SDLK_ESCAPE);
    kit::tick(3);
    EXPECT_EQ(state_current(), &charmake_base_state);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_DO_SELECT), 2);
    EXPECT_EQ(count(kit::events(), MAIN_EVENT_DO_ESC), 0);
}

TEST_F(MakerScreen, PerkButtonOpensThePickerAndGoodTakesTheRecord) {
    std::strcpy(perks.perk[0].name, "Tough");
    std::strcpy(perks.perk[0].desc, "Hard to kill.");
    perks.perk_count = 1;
    open();
    CHARACTER &c = edited();
    EXPECT_STREQ(c.perk, "Tough");  // rolled on entry
    const BUTTON *b = kit::find("Tough");
    ASSERT_NE(b, nullptr);
    click(kit::find("Tough"));
    EXPECT_EQ(state_current(), &perkntrait_state);
    EXPECT_NE(kit::find("SELECT PERK"), nullptr);
    EXPECT_TRUE(kit::find("Tough")->highlighted);  // the maker's current perk
    std::strcpy(c.perk, "");
    click(kit::find("Tough"));
    kit::tick(12);
    for (int i = 0; i < 3 && kit::find("Good"); ++i) click("Good");  // the first may only finish the typing
    kit::tick(3);
    EXPECT_EQ(state_current(), &customize_reenter_state);
    EXPECT_STREQ(c.perk, "Tough");
    EXPECT_NE(kit::find("Tough"), nullptr);
}

// With nothing to draw from, a perk or trait button asks for a choice; a drawn one shows its name.
TEST_F(MakerScreen, AnUndrawnPerkOrTraitAsksForAChoice) {
    struct Row { int perks; int asks; };
    for (const Row &r : {Row{0, 2}, Row{1, 1}}) {
        SCOPED_TRACE(r.perks);
        perks_init();
        std::strcpy(perks.perk[0].name, "Tough");
        perks.perk[0].lock = 0;
        perks.perk_count = r.perks;
        perks.trait_count = 0;
        open();
        int asks = 0;
        for (int i = 0; i < buttons_count(); ++i)
            asks += button_get(i)->text && std::strcmp(button_get(i)->text, "select...") == 0;
        EXPECT_EQ(asks, r.asks);
        EXPECT_EQ(kit::find("Tough") != nullptr, r.perks > 0);
        click(main_tabscreen_start_btn);
    }
}

// The title's INFO button posts event 5; the sample scripts answer it with
// to-new-char-maker, and the maker rolls from the sample perks.
TEST_F(MakerScreen, TheSampleScriptsOpenTheMakerOnInfo) {
    ASSERT_TRUE(kit::boot_scripts());
    main_trigger_event(MAIN_EVENT_DO_INFO);
    main_deliver_events();
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&charmake_base_state, &customize_reenter_state}));
    const std::string perk = edited().perk, trait = edited().trait;
    EXPECT_TRUE(perk == "Tough" || perk == "Scout") << perk;  // never the locked Medic
    EXPECT_TRUE(trait == "Grumpy" || trait == "Calm") << trait;
    EXPECT_NE(kit::find(perk.c_str()), nullptr);  // the perk button shows it
    script_reset();
}

// The name is kept to 39 characters (its 40 bytes end in a zero). Without a
// font the edit field's 96-pixel rule measures nothing, so the bytes bind;
// with the sample font's 6-pixel glyphs that rule binds first, at 16.
TEST_F(MakerScreen, FortyFiveKeysLeaveThirtyNineCharacters) {
    for (bool font : {false, true}) {
        SCOPED_TRACE(font ? "with the font" : "without a font");
        if (!font) kit::close_sheets();
        else ASSERT_TRUE(kit::load_sheets());
        open();
        CHARACTER &c = edited();
        std::memset(c.name, 0, sizeof c.name);
        BUTTON *field = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == main_btn_edit_focus) field = button_get(i);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text, c.name);  // edited in place
        click(field);
        ASSERT_EQ(main_edit_focus(), field);
        for (int i = 0; i < 45; ++i) kit::type(static_cast<char>('a' + i % 26));
        EXPECT_EQ(std::strlen(c.name), font ? 16u : 39u);
        EXPECT_EQ(std::string(c.name), std::string("abcdefghijklmnopqrstuvwxyzabcdefghijklm").substr(0, font ? 16 : 39));
        kit::key(SDLK_RETURN);
        EXPECT_EQ(main_edit_focus(), nullptr);
        EXPECT_EQ(state_current(), &customize_reenter_state);  // Enter ends the edit, not the screen
        click(main_tabscreen_start_btn);
    }
}

}  // namespace

namespace {
// A palette claims at most 256 colours; a look count past 65535 wraps at 65535.
TEST_F(CharMake, LookCountsAreHeldToTheirLimits) {
    CHARACTER &c = custom(40);
    std::memset(&c, 0, sizeof c);
    skin_pal[0] = 300;
    c.skincolour = 256;
    validate_body(40);
    EXPECT_EQ(c.skincolour, 0);
    skin_pal[0] = 7;
    male_head_parts = 2 * 70000;  // 70000 faces
    c.headtype = -1;              // 65535
    validate_body(40);
    EXPECT_EQ(static_cast<uint16_t>(c.headtype), 0);
    c.headtype = -2;  // 65534
    validate_body(40);
    EXPECT_EQ(static_cast<uint16_t>(c.headtype), 65534);
}

// The two-way arrow: a click at or right of its centre steps up, wrapping at
// the count (at once for a count of one); other messages leave the value alone.
TEST_F(CharMake, TheTwoWayArrowStepsUpFromItsCentre) {
    struct Row { int count; uint16_t from; float pointer; uint16_t to; };
    for (const Row &r : {Row{4, 2, 100, 3}, Row{4, 3, 100, 0}, Row{1, 0, 110, 0}, Row{4, 1, 90, 0}, Row{0, 5, 110, 6}}) {
        BUTTON b{};
        uint16_t v = r.from;
        b.data = &v;
        b.limit = r.count;
        b.x = 100;
        b.pointer_x = r.pointer;
        EXPECT_NE(btn_rotate_uint16_val(&b, BUTTON_MSG_CLICK), 0);
        EXPECT_EQ(v, r.to) << r.count << " from " << r.from << " at " << r.pointer;
        for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_CAPTION, BUTTON_MSG_PRESS}) {
            btn_rotate_uint16_val(&b, msg);
            EXPECT_EQ(v, r.to) << msg;
        }
    }
}
}  // namespace

namespace {
std::vector<int> maker_plots;
void maker_record(const SPRITE *s, int, int, void *) { maker_plots.push_back(sprite_get_id(s)); }

// The maker's grid: in the tab's box, on six columns by eight rows the preview
// (three rows from row 1), HEAD and BODY, the labels, and the name, perk and
// trait three columns wide from column 4; the settings header across row 3;
// every selector's arrows and value on a ten-column grid; the three big
// buttons in the lower strip.
TEST_F(MakerScreen, TheMakersButtonsStandOnTheirGrid) {
    std::strcpy(perks.perk[0].name, "Tough");
    perks.perk_count = 1;
    std::strcpy(perks.trait[0].name, "Lazy");
    perks.trait_count = 1;
    open();
    CHARACTER &c = edited();
    float box[4];
    game_upper_box(box);
    const float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    auto at = [&](const BUTTON *b, const float *bx, float across, float down, float gx, float gy, const char *what) {
        ASSERT_NE(b, nullptr) << what;
        const float cw = W * (bx[2] - bx[0]) / across, ch = H * (bx[3] - bx[1]) / down;
        EXPECT_NEAR(b->x, bx[0] * W + cw / 2 + cw * gx, 0.01f) << what;
        EXPECT_NEAR(b->y, bx[1] * H + ch / 2 + ch * gy, 0.01f) << what;
    };
    BUTTON *panel = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->data == charmake_dude()) panel = button_get(i);
    at(panel, box, 6, 8, 0, 1, "preview");
    at(kit::find("HEAD"), box, 6, 8, 1, 0.5f, "HEAD");
    at(kit::find("BODY"), box, 6, 8, 1, 1.5f, "BODY");
    at(kit::find("NAME"), box, 6, 8, 2, 0, "NAME");
    BUTTON *name = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->callback == main_btn_edit_focus) name = button_get(i);
    at(name, box, 6, 8, 4, 0, "name");
    at(kit::find("Tough"), box, 6, 8, 4, 1, "perk");
    at(kit::find("Lazy"), box, 6, 8, 4, 2, "trait");
    at(kit::find("HEAD SETTINGS"), box, 1, 8, 0, 3, "header");
    const struct {
        const void *value;
        float col, row;
    } sels[] = {{&c.headtype, 0, 4}, {&c.skincolour, 1, 4}, {&c.hairtype, 0, 5}, {&c.haircolour, 1, 5},
                {&c.hattype, 0, 6},  {&c.glassestype, 1, 6}, {&c.facetype, 0, 7}};
    for (const auto &s : sels) {
        at(arrow(btn_rotate_uint16_val_dec, s.value), box, 10, 8, 5 * s.col, s.row, "left arrow");
        at(arrow(btn_rotate_uint16_val_inc, s.value), box, 10, 8, 5 * s.col + 4, s.row, "right arrow");
        at(middle(s.value), box, 10, 8, 5 * s.col + 2, s.row, "value");
        int arrows = 0;
        for (int i = 0; i < buttons_count(); ++i)
            arrows += button_get(i)->data == s.value && button_get(i)->callback != middle(s.value)->callback;
        EXPECT_EQ(arrows, 2);
    }
    float lower[4];
    game_lower_box(lower);
    at(kit::find("Random"), lower, 3, 1, 0, 0, "Random");
    at(kit::find("Save"), lower, 3, 1, 1, 0, "Save");
    at(kit::find("Load"), lower, 3, 1, 2, 0, "Load");
    // The arrows count the styles: shades and extras with their 0 for none.
    EXPECT_EQ(arrow(btn_rotate_uint16_val_inc, &c.glassestype)->limit, char_glasses_count(c.female) + 1);
    EXPECT_EQ(arrow(btn_rotate_uint16_val_inc, &c.facetype)->limit, char_beard_count(c.female) + 1);
    click("BODY");
    EXPECT_EQ(arrow(btn_rotate_uint16_val_inc, &c.female)->limit, 2);
    // A rebuilt page shows its values at once, before any tick.
    main_tabscreen_refresh();
    EXPECT_STREQ(middle(&c.female)->text, shown("\022 GENDER %d \022", c.female + 1).c_str());
    // Only the preview's caption draws it: no sprite on a tick, a press or a passing pointer.
    for (int32_t msg : {BUTTON_MSG_UPDATE, BUTTON_MSG_PRESS, BUTTON_MSG_MOTION, BUTTON_MSG_CAPTION}) {
        maker_plots.clear();
        sprite_set_plot_recorder(maker_record, nullptr);
        panel = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->data == charmake_dude()) panel = button_get(i);
        ASSERT_NE(panel, nullptr);
        panel->callback(panel, msg);
        sprite_set_plot_recorder(nullptr, nullptr);
        EXPECT_EQ(maker_plots.empty(), msg != BUTTON_MSG_CAPTION) << msg;
    }
}

// A perk or trait renamed while the maker is open shows on the next tick; a
// rebuild asked for by the shell lays the maker out again, and leaves the
// cursors where they were.
TEST_F(MakerScreen, TheMakerFollowsItsRecordAndRebuildsOnRequest) {
    std::strcpy(perks.perk[0].name, "Tough");
    perks.perk_count = 1;
    open();
    std::strcpy(edited().perk, "Brave");
    edited().hattype = 1;  // and a look
    kit::tick();
    EXPECT_NE(kit::find("Brave"), nullptr);
    EXPECT_NE(kit::find("\022 HAT 1 \022"), nullptr);
    BUTTON *body = kit::find("BODY");
    ASSERT_NE(body, nullptr);
    cursor_to_button(0, body);
    const uint32_t gen = buttons_generation();
    session.refresh_layout = 1;
    kit::tick(2);
    EXPECT_NE(buttons_generation(), gen);
    EXPECT_EQ(state_current(), &customize_reenter_state);
    EXPECT_EQ(cursor_current_button(0), kit::find("BODY"));
}

// With the record under edit gone the page is empty, and the perk and trait
// buttons draw nothing and log it.
TEST_F(MakerScreen, WithoutItsRecordTheMakerLogsAndLaysOutNothing) {
    perks_init();
    open();
    std::vector<BUTTON_FN> asks;  // the perk's and the trait's handlers, in that order
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->text && std::strcmp(button_get(i)->text, "select...") == 0) asks.push_back(button_get(i)->callback);
    ASSERT_EQ(asks.size(), 2u);
    BUTTON hair = *middle(&edited().hairtype);
    error_init_log();
    charmake_dude()->charid = -5;
    EXPECT_EQ(hair.callback(&hair, BUTTON_MSG_CLICK), 1);  // a roll with no record rolls nothing
    main_tabscreen_refresh();
    EXPECT_EQ(kit::find("HEAD SETTINGS"), nullptr);
    BUTTON perk{}, trait{};
    perk.text = trait.text = "X";
    error_init_log();
    asks[0](&perk, BUTTON_MSG_UPDATE);  // a tick logs nothing
    EXPECT_EQ(error_context_at(0)->code, 0);
    EXPECT_NE(asks[0](&perk, BUTTON_MSG_CAPTION), 0);
    EXPECT_STREQ(error_context_at(0)->function, "btn_select_perk");
    EXPECT_STREQ(error_context_at(0)->text, "chara");
    EXPECT_NE(asks[1](&trait, BUTTON_MSG_CAPTION), 0);
    EXPECT_STREQ(error_context_at(0)->function, "btn_select_trait");
    EXPECT_EQ(error_log_count(), 1u);  // two entries
    EXPECT_STREQ(perk.text, "X");
    EXPECT_STREQ(trait.text, "X");
    charmake_dude()->charid = CHARMAKE_EDIT_ID;
}
}  // namespace
