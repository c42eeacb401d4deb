// Drawing humans: the plot order of both views, the frame table, style
// wrapping, the dying tint, lying bodies, short hair and a glowing weapon,
// through the sprite plot recorder over small made-up sheets.
#include <cmath>

#include "framework/core/atlas.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "src/graphics.h"
#include "tests/src/humans_test_kit.h"

namespace {

struct DrawPlot {
    int id;
    double x, y;
    float r, g, b;
    double angle;
};
void record_draw(const SPRITE *s, int, int, void *context) {
    static_cast<std::vector<DrawPlot> *>(context)->push_back(
        {sprite_get_id(s), turtle.x, turtle.y, turtle.r, turtle.g, turtle.b, turtle.angle});
}

constexpr int kDrawClub = 3;

class HumansDraw : public HumansKit {
protected:
    int bodies = 0, heads = 0, hair = 0, hats = 0, beards = 0, glasses = 0, special = 0, club = 0;
    std::vector<DrawPlot> plots;

    int sheet(int n) {
        SPRITE *first = nullptr;
        for (int i = 0; i < n; ++i) {
            SPRITE *s = sprite_alloc();
            *s = SPRITE{};
            s->atlas = atlas_get(0);
            s->w = s->h = s->cell_w = s->cell_h = 24;
            if (!first) first = s;
        }
        return sprite_get_id(first);
    }
    void SetUp() override {
        HumansKit::SetUp();
        atlas_init();
        sprites_reset();
        atlas_get(0)->width = atlas_get(0)->height = 64;
        bodies = sheet(80);
        heads = sheet(8);
        hair = sheet(8);
        hats = sheet(4);
        beards = sheet(4);
        glasses = sheet(4);
        special = sheet(28);
        club = sheet(1);
        male_bodies = sprite_get(bodies);
        male_heads = sprite_get(heads);
        male_hair = sprite_get(hair);
        male_hats = sprite_get(hats);
        male_beards = sprite_get(beards);
        male_glasses = sprite_get(glasses);
        male_body_parts = 80;
        male_head_parts = male_hair_parts = 8;  // four styles
        male_hat_parts = male_beard_parts = male_glasses_parts = 4;
        special_chars_base_id = special;
        special_chars_count = 14;
        // Hair style 1 is short (ends above the body), style 2 long.
        sprite_get(hair + 0)->h = sprite_get(hair + 1)->h = 20;
        sprite_get(hair + 2)->trim_y = sprite_get(hair + 3)->trim_y = 2;
        sprite_get(hair + 2)->h = sprite_get(hair + 3)->h = 19;
        weapon_info(kDrawClub)->spriteid = club;
        sprite_set_plot_recorder(record_draw, &plots);
    }
    void TearDown() override {
        sprite_set_plot_recorder(nullptr, nullptr);
        male_bodies = male_heads = male_hair = male_hats = male_beards = male_glasses = nullptr;
        male_body_parts = male_head_parts = male_hair_parts = male_hat_parts = male_beard_parts = male_glasses_parts = 0;
        special_chars_count = special_chars_base_id = 0;
        session.male_hattables = 0;
        atlas_exit();
        sprites_reset();
        HumansKit::TearDown();
    }
    THING *dressed(int turnframe) {
        THING *h = human(100, 100);
        h->turnframe = static_cast<uint8_t>(turnframe);
        h->legframe = 1;
        CHARACTER *c = chara(h);
        c->bodytype = 1;
        c->legstype = 1;
        c->torsotype = 2;
        c->headtype = 1;
        c->hairtype = 2;
        c->hattype = 1;
        c->facetype = 1;
        c->glassestype = 1;
        c->weapona = kDrawClub;
        c->stackeda = 1;
        return h;
    }
    std::vector<int> ids() const {
        std::vector<int> v;
        for (const DrawPlot &p : plots) v.push_back(p.id);
        return v;
    }
    void draw(THING *h) {
        plots.clear();
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle_set_pos_unscaled(200, 200);
        human_draw(h, 0);
    }
};

TEST_F(HumansDraw, FrontViewPlotsBodyThenHeadThenWeapon) {
    THING *h = dressed(0);
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{bodies + 20 + 1 + 1, bodies + 40 + 1 + 3, heads + 2, hair + 2, beards, glasses, hats, club}));
    EXPECT_EQ(turtle.x, 200);  // the pen comes back
    // Thrown, smashing or in state 11: no weapon in the hand.
    for (int8_t state : {4, 6, 11}) {
        h->anim.state = state;
        draw(h);
        EXPECT_EQ(ids().back(), hats) << static_cast<int>(state);
    }
    // Nor while carrying something, nor for a weapon that shows no sprite in the hand.
    h->anim.state = 0;
    h->carryid = thing(THING_ITEM, 100, 100)->id;
    draw(h);
    EXPECT_EQ(ids().back(), hats);
    h->carryid = 0;
    weapon_info(kDrawClub)->no_held_sprite = 1;
    draw(h);
    EXPECT_EQ(ids().back(), hats);
    weapon_info(kDrawClub)->no_held_sprite = 0;
    // A weapon id past the table is drawn as the bare hands'.
    weapon_info(0)->spriteid = club;
    chara(h)->weapona = WEAPON_COUNT + 5;
    draw(h);
    EXPECT_EQ(ids().back(), club);
    chara(h)->weapona = kDrawClub;
    // Negative leg and torso rows read as the first row.
    h->anim.state = 0;
    chara(h)->legstype = -1;
    chara(h)->torsotype = -3;
    draw(h);
    ASSERT_GE(plots.size(), 2u);
    EXPECT_EQ(plots[0].id, bodies + 1 + 1);
    EXPECT_EQ(plots[1].id, bodies + 1 + 3);
}

TEST_F(HumansDraw, TheTorsoRisesWithTheBreathUntilDeath) {
    THING *h = dressed(0);
    chara(h)->weapona = 0;
    h->thingseed = 0;
    game_ticks = 54;  // 5 x 54 = 270 degrees: the breath at -1
    // The head goes half the counter-breath from the torso, less 1 for body type 1.
    struct Row { int health; double rise, head; } rows[] = {{1, 1.0, 0.5}, {0, 0.0, 1.0}};
    for (const Row &r : rows) {
        chara(h)->health = r.health;
        draw(h);
        ASSERT_GE(plots.size(), 3u);
        EXPECT_NEAR(std::fabs(plots[1].y - plots[0].y), r.rise, 1e-4) << r.health;  // legs, then the torso
        EXPECT_NEAR(std::fabs(plots[2].y - plots[1].y), r.head, 1e-4) << r.health;
    }
    // Fatigued, from 60, it breathes twice as fast: 180 degrees at tick 18 instead of 90.
    game_ticks = 18;
    for (int fatigue : {59, 60}) {
        h->fatigue = static_cast<int8_t>(fatigue);
        EXPECT_NEAR(human_breath(h), fatigue >= 60 ? -0.5f : 0.0f, 1e-5f) << fatigue;
    }
    h->fatigue = 0;
    chara(h)->breathescale = -2.0f;  // below -1 the breath stands still, at its middle
    EXPECT_NEAR(human_breath(h), -0.5f, 1e-5f);
    chara(h)->breathescale = 0.0f;
    // A woman without the women's sheets: nothing of the hair to add in the second pass, and no crash.
    h->turnframe = 1;
    chara(h)->female = 1;
    female_hair_parts = 8;  // styles counted, frames missing
    draw(h);
    EXPECT_EQ(ids(), std::vector<int>{});
    EXPECT_EQ(error_context_at(0)->code, 0);  // a missing sheet is no fault
    female_hair_parts = 0;
}

TEST_F(HumansDraw, BackViewPutsTheWeaponBehindUnlessItIsOnTop) {
    THING *h = dressed(1);
    draw(h);
    const std::vector<int> body{heads + 3, hair + 3, beards + 1, glasses + 1, hats + 1, bodies + 22, bodies + 45, hair + 3, hats + 1};
    std::vector<int> behind{club};
    behind.insert(behind.end(), body.begin(), body.end());
    EXPECT_EQ(ids(), behind);
    const DrawPlot below = plots.front();
    h->anim.weapontop = 1;
    draw(h);
    std::vector<int> top = body;
    top.push_back(club);
    EXPECT_EQ(ids(), top);
    EXPECT_NEAR(plots.back().x, below.x, 1e-4);  // on top, at the same place
    EXPECT_NEAR(plots.back().y, below.y, 1e-4);
    // Short hair has nothing to add over the body: the second pass stops before the hat.
    chara(h)->hairtype = 1;
    h->anim.weapontop = 0;
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{club, heads + 3, hair + 1, beards + 1, glasses + 1, hats + 1, bodies + 22, bodies + 45}));
}

TEST_F(HumansDraw, StylesWrapAndHairUnderAHatIsCut) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    struct Row { int16_t head; int head_frame; } rows[] = {{4, 8}, {5, 0}, {-1, 8}, {0, 0}};
    for (const Row &r : rows) {
        c->headtype = r.head;
        EXPECT_EQ(sprite_get_id(human_head_spr(h, c)), heads + r.head_frame) << r.head;
    }
    c->headtype = 0;
    c->hairtype = 4;  // four styles and none: 4 is the last style, not none again
    draw(h);
    EXPECT_EQ(plots[3].id, hair + 6);
    c->hairtype = 3;
    session.male_hattables = 1;
    draw(h);
    EXPECT_EQ(plots[3].id, hair + 0);  // style 3 under a hat shows as style 1
    session.male_hattables = 2;
    draw(h);
    EXPECT_EQ(plots[3].id, hair + 4);  // 2 mod 3: kept
    c->facetype = 2;  // the second beard: two frames on
    draw(h);
    EXPECT_EQ(plots[4].id, beards + 2);
    c->facetype = 3;  // past the two beards: none
    draw(h);
    EXPECT_EQ(plots[4].id, glasses);
    EXPECT_EQ(plots[5].id, hats);
    c->facetype = 1;
    c->glassestype = 2;  // the second glasses: two frames on
    draw(h);
    EXPECT_EQ(plots[5].id, glasses + 2);
    c->glassestype = 1;
    session.male_hattables = -1;  // a bad count from a script cuts nothing
    draw(h);
    EXPECT_EQ(plots[3].id, hair + 4);
    c->hattype = 0;
    session.male_hattables = 1;
    draw(h);
    EXPECT_EQ(plots[3].id, hair + 4);
    // Every style 0: the bare head of style 0.
    c->hairtype = c->facetype = c->glassestype = 0;
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{bodies + 22, bodies + 44, heads}));
}

TEST_F(HumansDraw, SpecialStripsReplaceTheParts) {
    THING *h = dressed(1);
    CHARACTER *c = chara(h);
    c->specialtype = 2;
    c->weapona = 0;
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{special + 7 + 6, special + 7 + 1, special + 7 + 4}));
    // The strip of type 2 starts 7 frames on, wrapped by the frame count of the sheet.
    special_chars_count = 21;
    EXPECT_EQ(sprite_get_id(human_head_spr(h, c)), special + 7 + 6);
    special_chars_count = 0;  // no sheet: nothing of the strip, and no crash
    draw(h);
    EXPECT_TRUE(plots.empty());
    special_chars_count = 14;
    // Its skin is the skin tint whatever the palette, for a special head alone too.
    c->specialtype = 0;
    c->specialhead = 2;
    c->tint.skin = {0.5f, 0.25f, 0.75f, 1.0f};
    const uint32_t pal[2] = {skin_pal[0], skin_pal[1]};
    skin_pal[0] = 1;
    skin_pal[1] = 0xFF0000;
    float rgba[4];
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[0], 0.5f);
    EXPECT_EQ(rgba[1], 0.25f);
    EXPECT_EQ(rgba[2], 0.75f);
    skin_pal[0] = pal[0], skin_pal[1] = pal[1];
}

TEST_F(HumansDraw, TheBodyReddensTowardDeath) {
    THING *h = dressed(0);
    chara(h)->weapona = 0;
    struct Row { int health; float g; } rows[] = {{0, 1.0f}, {-45, 0.0f}, {-9, 0.8f}, {5, 1.0f}};
    for (const Row &r : rows) {
        chara(h)->health = r.health;
        draw(h);
        ASSERT_FALSE(plots.empty());
        EXPECT_NEAR(plots[0].g, r.g, 1e-5f) << r.health;
        EXPECT_EQ(plots[0].r, 1.0f);
    }
    // The body's tint scales each channel of the pen on its own.
    chara(h)->health = 5;
    chara(h)->tint.body = {1.0f, 0.75f, 0.5f, 1.0f};
    draw(h);
    ASSERT_FALSE(plots.empty());
    EXPECT_EQ(plots[0].r, 1.0f);
    EXPECT_EQ(plots[0].g, 0.75f);
    EXPECT_EQ(plots[0].b, 0.5f);
}

TEST_F(HumansDraw, ALyingBodyMovesByItsHalfHeight) {
    THING *h = dressed(0);
    chara(h)->weapona = 0;
    h->carrierid = 9;  // carried: lies
    struct Row { float angle, dist; } rows[] = {{90, 0.0f}, {45, 3.5f}, {0, 7.0f}, {-45, 3.5f}, {180, 0.0f}};
    for (const Row &r : rows) {
        h->angle = r.angle;
        draw(h);
        ASSERT_FALSE(plots.empty());
        EXPECT_NEAR(std::hypot(plots[0].x - 200, plots[0].y - 200), r.dist, 1e-4) << r.angle;
    }
    // With 1 health left a tilted human still stands: 5 down, then up half the base frame, tilted.
    h->carrierid = 0;
    chara(h)->health = 1;
    h->angle = 45;
    draw(h);
    ASSERT_FALSE(plots.empty());
    EXPECT_NEAR(std::hypot(plots[0].x - 200, plots[0].y - 200), 7.0, 1e-4);
    chara(h)->health = 0;  // with none it lies tilted: 3.5 off the pen
    draw(h);
    EXPECT_NEAR(std::hypot(plots[0].x - 200, plots[0].y - 200), 3.5, 1e-4);
    chara(h)->health = 5;
    h->angle = 0;
    draw(h);
    EXPECT_NEAR(plots[0].y, 200 - 7, 1e-4);  // standing: 5 down, then up half the base frame
    sprite_get(bodies + 20)->offset_y = 2;  // and its offset
    draw(h);
    EXPECT_NEAR(plots[0].y, 200 - 9, 1e-4);
    sprite_get(bodies + 20)->offset_y = 0;
}

TEST_F(HumansDraw, AGlowingWeaponStaysBlackInTheShadowPass) {
    THING *h = dressed(0);
    weapon_info(kDrawClub)->glow = 1;
    for (float pen : {0.0f, 0.5f}) {
        plots.clear();
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle_set_rgb(pen, pen, pen);
        human_draw(h, 0);
        ASSERT_FALSE(plots.empty());
        EXPECT_EQ(plots.back().id, club);
        EXPECT_EQ(plots.back().r, pen == 0.0f ? 0.0f : 1.0f) << pen;
    }
    // Any colour in the pen is no shadow; a weapon that does not glow keeps the pen's colour.
    struct Row { uint8_t glow; float r, g, b, want; } rows[] = {
        {1, 0.0f, 0.5f, 0.5f, 1.0f}, {1, 0.5f, 0.0f, 0.0f, 1.0f}, {1, 0.0f, 0.0f, 0.5f, 1.0f}, {0, 0.5f, 0.5f, 0.5f, 0.5f},
    };
    for (const Row &r : rows) {
        weapon_info(kDrawClub)->glow = r.glow;
        plots.clear();
        turtle_reset();
        turtle_set_scale(1, 1);
        turtle_set_rgb(r.r, r.g, r.b);
        human_draw(h, 0);
        ASSERT_FALSE(plots.empty());
        EXPECT_EQ(plots.back().r, r.want) << int(r.glow) << " " << r.r << " " << r.g << " " << r.b;
    }
    weapon_info(kDrawClub)->glow = 0;
}

TEST_F(HumansDraw, PortraitsAndMissingArguments) {
    THING *h = dressed(1);
    CHARACTER *c = chara(h);
    plots.clear();
    human_char_draw_head(c, 1, 0, 0);
    // The head of the scratch thing faces front; hair, beard, glasses and hat use the turn frame given.
    EXPECT_EQ(ids(), (std::vector<int>{heads + 2, hair + 3, beards + 1, glasses + 1, hats + 1}));
    // A portrait's head stands on its frame's offset, and the rest of the head with it.
    sprite_get(heads + 2)->offset_y = 3;
    plots.clear();
    turtle_reset();
    turtle_set_scale(1, 1);
    turtle_set_pos_unscaled(200, 200);
    human_char_draw_head(c, 1, 0, 0);
    ASSERT_EQ(plots.size(), 5u);
    for (const DrawPlot &p : plots) EXPECT_NEAR(p.y, 203.0, 1e-4) << p.id;
    sprite_get(heads + 2)->offset_y = 0;
    plots.clear();
    human_char_draw_head(nullptr, 0, 0, 0);
    human_draw(nullptr, 0);
    EXPECT_TRUE(plots.empty());
    EXPECT_EQ(human_breath(nullptr), 0.0f);
    EXPECT_EQ(human_head_spr(h, nullptr), nullptr);
    // A pet's portrait is its own head from the pet sheets (none here), none of a human's parts.
    c->pet = 1;
    human_char_draw_head(c, 1, 0, 0);
    EXPECT_TRUE(plots.empty());
    c->pet = 0;
    h->inside_id = 5;  // in the car: not drawn
    draw(h);
    EXPECT_TRUE(plots.empty());
    h->inside_id = THING_SEARCH;  // searching is not being inside
    draw(h);
    EXPECT_FALSE(plots.empty());
}

TEST_F(HumansDraw, ColoursFromThePalettes) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    const uint32_t skin_saved[3] = {skin_pal[0], skin_pal[1], skin_pal[2]};
    skin_pal[0] = 2;
    skin_pal[1] = 0xFF0000;
    skin_pal[2] = 0x00FF00;
    float rgba[4];
    struct Row { int16_t index; float r, g; } rows[] = {{0, 1, 0}, {1, 0, 1}, {2, 1, 0}, {-1, 0, 1}, {1000, 1, 0}};
    for (const Row &r : rows) {
        c->skincolour = r.index;
        human_char_skin_colour(rgba, c);
        EXPECT_EQ(rgba[0], r.r) << r.index;
        EXPECT_EQ(rgba[1], r.g) << r.index;
    }
    // A palette of the full 256: the last index is an entry of its own.
    uint32_t whole[GFX_PALETTE_WORDS];
    std::memcpy(whole, skin_pal, sizeof whole);
    skin_pal[0] = 256;
    skin_pal[256] = 0x00FF00;
    c->skincolour = 255;
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[1], 1.0f);
    skin_pal[0] = 300;  // a count past the table reads as the whole table
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[1], 1.0f);
    skin_pal[0] = 257;  // one past the table is the whole table too
    skin_pal[1] = 0xFF0000;
    c->skincolour = 512;  // twice round the 256 entries: the first again
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    skin_pal[0] = 1;  // a palette of one entry: every index is it
    c->skincolour = 7;
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[0], 1.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    EXPECT_EQ(rgba[2], 0.0f);
    std::memcpy(skin_pal, whole, sizeof whole);
    skin_pal[0] = 0;  // an empty palette: white
    human_char_skin_colour(rgba, c);
    EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 3.0f);
    // A tired human flushes red.
    h->fatigue = 60;
    game_ticks = 18;  // sin(90) = 1: the full pulse
    human_skin_colour(rgba, h);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[1], 0.5f);
    h->fatigue = 30;  // half way to fatigued: half the flush
    human_skin_colour(rgba, h);
    EXPECT_FLOAT_EQ(rgba[1], 0.75f);
    chara(h)->health = 1;  // the last point of health flushes too
    human_skin_colour(rgba, h);
    EXPECT_FLOAT_EQ(rgba[1], 0.75f);
    chara(h)->health = 0;  // the dead do not flush
    h->fatigue = 60;
    human_skin_colour(rgba, h);
    EXPECT_FLOAT_EQ(rgba[1], 1.0f);
    chara(h)->health = 5;
    // Breathing stays within -1..0.
    for (game_ticks = 0; game_ticks < 100; ++game_ticks) {
        const float b = human_breath(h);
        EXPECT_GE(b, -1.0f);
        EXPECT_LE(b, 0.0f);
    }
    skin_pal[0] = skin_saved[0], skin_pal[1] = skin_saved[1], skin_pal[2] = skin_saved[2];
}

// A negative legs, torso or body type from a script draws the frames of type 0, each on its own.
TEST_F(HumansDraw, NegativeBodyTypesDrawAsTypeZero) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    c->hairtype = c->facetype = c->glassestype = c->hattype = c->headtype = 0;
    struct Row { int16_t legs, torso, body; int legs_frame, torso_frame; } rows[] = {
        {-1, 2, 1, 2, 44}, {1, -1, 1, 22, 4}, {1, 2, -1, 21, 43}, {-5, -5, -5, 1, 3},
    };
    for (const Row &r : rows) {
        c->legstype = r.legs, c->torsotype = r.torso, c->bodytype = r.body;
        draw(h);
        EXPECT_EQ(ids(), (std::vector<int>{bodies + r.legs_frame, bodies + r.torso_frame, heads}))
            << r.legs << " " << r.torso << " " << r.body;
    }
}

// The hair takes its palette entry, scaled by the hair tint.
TEST_F(HumansDraw, TheHairIsItsPaletteColourUnderItsTint) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    uint32_t saved[GFX_PALETTE_WORDS];
    std::memcpy(saved, hair_pal, sizeof saved);
    hair_pal[0] = 2;
    hair_pal[1] = 0xFF0000;
    hair_pal[2] = 0x00FF00;
    c->haircolour = 1;
    c->tint.hair = {1.0f, 0.5f, 1.0f, 1.0f};
    draw(h);
    int found = 0;
    for (const DrawPlot &p : plots) {
        if (p.id < hair || p.id >= hair + 8) continue;
        ++found;
        EXPECT_EQ(p.r, 0.0f);
        EXPECT_EQ(p.g, 0.5f);
        EXPECT_EQ(p.b, 0.0f);
    }
    EXPECT_EQ(found, 1);
    std::memcpy(hair_pal, saved, sizeof saved);
}

// A special head or a special body takes its part from the strip; the rest is drawn as usual.
TEST_F(HumansDraw, ASpecialHeadOrBodyReplacesOnlyItsPart) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    c->specialhead = 2;
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{bodies + 20 + 1 + 1, bodies + 40 + 1 + 3, special + 7 + 5}));
    c->specialhead = 0;
    c->specialbody = 2;
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{special + 7 + 1, special + 7 + 3, heads + 2, hair + 2, beards, glasses, hats}));
}

// The head sits off the body by the character's head offset, mirrored with the human, and bobs
// while it chatters.
TEST_F(HumansDraw, TheHeadMovesByItsOffsetAndItsChatter) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    draw(h);
    ASSERT_GE(plots.size(), 3u);
    const DrawPlot body = plots[1], head = plots[2];
    struct Row { uint8_t flip; float offx, offy; uint8_t chatter; double dx, dy; } rows[] = {
        {0, 2, 3, 0, -2, 3}, {1, 2, 3, 0, 2, 3}, {0, 0, 0, 2, 0, 1},
    };
    for (const Row &r : rows) {
        h->flip = r.flip;
        c->headoff = {r.offx, r.offy};
        h->chatter = r.chatter;
        draw(h);
        ASSERT_GE(plots.size(), 3u);
        EXPECT_NEAR(plots[1].x, body.x, 1e-4) << int(r.flip);
        EXPECT_NEAR(plots[2].x - head.x, r.dx, 1e-4) << int(r.flip) << " " << int(r.chatter);
        EXPECT_NEAR(std::fabs(plots[2].y - head.y), r.dy, 1e-4) << int(r.flip) << " " << int(r.chatter);
    }
}

// A weapon that aims in melee turns with the aim; any other, or one used as a gun, keeps its angle.
TEST_F(HumansDraw, OnlyAMeleeAimingWeaponTurnsWithTheAim) {
    WEAPON_INFO *w = weapon_info(kDrawClub);
    const WEAPON_INFO saved = *w;
    THING *h = dressed(0);
    chara(h)->loot[4] = 5;
    struct Row { uint8_t aiming; bool gun; double turn; } rows[] = {{0, false, 0}, {1, false, 90}, {1, true, 0}};
    for (const Row &r : rows) {
        w->melee_aiming = r.aiming;
        w->anim = r.gun ? WEAPON_FUNC_SHOOT : WEAPON_FUNC_NONE;
        w->ammo_type = r.gun ? 4 : 0;
        double angle[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            h->aim_angle = i ? 90.0f : 0.0f;
            draw(h);
            ASSERT_FALSE(plots.empty());
            ASSERT_EQ(plots.back().id, club) << int(r.aiming) << r.gun;
            angle[i] = plots.back().angle;
        }
        EXPECT_NEAR(angle[1] - angle[0], r.turn, 1e-3) << int(r.aiming) << r.gun;
    }
    *w = saved;
}

// A head smaller than the body sits on the torso's top, lowered by part of its own offset.
TEST_F(HumansDraw, ASmallHeadSitsOnTheTorso) {
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->weapona = 0;
    c->health = 0;    // no breath to move the head
    c->bodytype = 2;  // nor any lift
    sprite_get(heads + 2)->offset_y = 9;
    sprite_get(bodies + 45)->offset_y = 2;  // the torso frame
    draw(h);
    ASSERT_GE(plots.size(), 3u);
    ASSERT_EQ(plots[2].id, heads + 2);
    const double normal = plots[2].y;
    c->scale.head = {0.5f, 0.5f};
    draw(h);
    ASSERT_GE(plots.size(), 3u);
    // Up half the torso less its offset, 12 - 2, then down the head's offset by the square of the
    // head's share, 9 / 9.
    EXPECT_NEAR(plots[2].y - normal, -9.0, 1e-4);
    sprite_get(heads + 2)->offset_y = 0;
    sprite_get(bodies + 45)->offset_y = 0;
}

// A woman is drawn from the women's sheets, her styles wrapped by the women's counts.
TEST_F(HumansDraw, AWomanIsDrawnFromTheWomensSheetsAndCounts) {
    const int fheads = sheet(4), fhats = sheet(4);
    female_bodies = male_bodies;
    female_heads = sprite_get(fheads);
    female_hats = sprite_get(fhats);
    female_head_parts = 4;  // two styles
    female_hat_parts = 2;   // one
    THING *h = dressed(0);
    CHARACTER *c = chara(h);
    c->female = 1;
    c->weapona = 0;
    c->hairtype = c->glassestype = 0;
    c->hattype = 2;  // past her one hat: none
    draw(h);
    EXPECT_EQ(ids(), (std::vector<int>{bodies + 20 + 1 + 1, bodies + 40 + 1 + 3, fheads + 2}));
    female_bodies = female_heads = female_hats = nullptr;
    female_head_parts = female_hat_parts = 0;
}

}  // namespace

// ---------------------------------------------------------------- in a real window

#include <GL/gl.h>

#include "framework/core/draw.h"
#include "framework/core/wrapper.h"

namespace {

constexpr int kWinW = 480, kWinH = 320;  // the window size every screen test shares

class HumansOnScreen : public HumansKit {
protected:
    static void SetUpTestSuite() {
        if (!wrapper_window()) wrapper_init();
        ASSERT_EQ(wrapper_set_graphics(kWinW, kWinH, 0, 0), 1);
        draw_reset();
    }
    void SetUp() override {
        HumansKit::SetUp();
        atlas_exit();
        atlas_init();
        sprites_reset();
        ASSERT_EQ(load_gfx(), 0);
    }
    void TearDown() override {
        atlas_exit();
        atlas_init();
        sprites_reset();
        HumansKit::TearDown();
    }
    // Pixels of the 96 by 96 box around the window centre that are not the clear colour.
    static int drawn_pixels() {
        std::vector<uint8_t> px(96 * 96 * 4);
        glReadPixels(kWinW / 2 - 48, kWinH / 2 - 48, 96, 96, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4) n += px[i] > 16 || px[i + 1] > 16 || px[i + 2] < 100;
        return n;
    }
    static void frame_start() {
        draw_reset();
        draw_clear(0, 0, 0.5f);
        turtle_reset();
        turtle_set_scale(3, 3);
        turtle_set_rgba(1, 1, 1, 1);
        turtle_set_pos_unscaled(kWinW / 2, kWinH / 2);
    }
    static int frame_end() {
        sprite_batch_draw(atlas_get(0));
        glFinish();
        return drawn_pixels();
    }
};

TEST_F(HumansOnScreen, BothViewsAndAPortraitPutPixelsAtThePen) {
    THING *h = human(100, 100);
    CHARACTER *c = chara(h);
    c->hairtype = 1;
    c->hattype = 1;
    int front = 0, back = 0, portrait = 0, none = 0;
    for (int tf = 0; tf < 2; ++tf) {
        h->turnframe = static_cast<uint8_t>(tf);
        frame_start();
        human_draw(h, 0);
        (tf ? back : front) = frame_end();
    }
    frame_start();
    human_char_draw_head(c, 0, 0, 0);
    portrait = frame_end();
    frame_start();
    none = frame_end();
    EXPECT_EQ(none, 0);
    EXPECT_GT(front, 100);
    EXPECT_GT(back, 100);
    EXPECT_GT(portrait, 50);
    EXPECT_LT(portrait, front);  // a head alone is smaller than the whole human
    EXPECT_EQ(error_context_at(0)->code, 0);  // every sprite had its page
}

}  // namespace
