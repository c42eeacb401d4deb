// Particle words through the real script host: the natives and their aliases
// over p, the accessors, the motion hooks tick by tick, and both drawing
// styles through the plot recorder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/scripting_particles.h"
#include "src/thing.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {

// Gives the tests sprite ids 0 to 39, so the 39 read back after 999 spriteid! is the last sprite
// allocated.
constexpr int kSprites = 40;
// Each effect adds its own offset to this base: a plain new reads 4, snowtype 19 (4 + 15) and
// new-gas-smoke 48 (4 + 44). The last lies above kSprites, since a starter is not held to the
// range that spriteid! keeps.
constexpr int kBase = 4;  // particles_base_id in these tests


// Names the user values for script_stack_text. User type 6 carries a PARTICLE pointer, printed by
// its slot, so the first particle after particles_init reads P#0.
std::string particle_text(const fs_value *v) {
    char buf[32];
    if (v->type == fs_user_type(6)) {
        const auto *p = static_cast<const PARTICLE *>(v->user);
        std::snprintf(buf, sizeof buf, "P#%d", particle_id(p));
        return buf;
    }
    return "";
}
std::string particle_stack() { return script_stack_text(sys(), particle_text); }

struct Plot {
    int sprite, flip, batch;
    float r, g, b, a;
};
// Kept at file level because record_plot is installed as a plain function with a null context. It
// must be emptied before a draw whose plots are counted.
std::vector<Plot> plots;
// The arguments carry no colour, so it is copied from the global turtle at the moment of the plot,
// before the next particle changes it.
void record_plot(const SPRITE *s, int flip, int batch, void *) {
    plots.push_back({sprite_get_id(s), flip, batch, turtle.r, turtle.g, turtle.b, turtle.a});
}


class ScriptingParticles : public kit::ScriptTable {
protected:
    std::string stack_text() override { return particle_stack(); }
    // Empties the particles ahead of a row, so the slot numbers in the expected text start at 0
    // each time.
    void before_row() override { particles_init(); }
    int saved_base = 0;
    void SetUp() override {
        std::memset(&game, 0, sizeof game);
        camera = CAMERA{};
        camera.x = 100.0f;
        camera.y = 80.0f;
        sprites_reset();
        for (int i = 0; i < kSprites; ++i) ASSERT_NE(sprite_alloc(), nullptr);
        // particles_base_id is a global that outlives the fixture, so its value is kept here
        // before the override and put back in TearDown.
        saved_base = particles_base_id;
        particles_base_id = kBase;
        zov_ticks = 500;
        script_particles_reset();
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        // Runs after script_init, so that the first new of a test takes slot 0 whatever the boot
        // scripts did.
        particles_init();
        plots.clear();
    }
    void TearDown() override {
        // The recorder stays installed until it is cleared, and would otherwise go on filling
        // plots in later tests.
        sprite_set_plot_recorder(nullptr, nullptr);
        script_reset();
        particles_base_id = saved_base;
        sprites_reset();
    }
    static PARTICLE *p_value() {
        EXPECT_EQ(script_do("particle{ p }"), 0);
        PARTICLE *p = particle_pop(sys());
        return p;
    }
};

TEST_F(ScriptingParticles, WordsAccessorsAndAliases) {
    // A row is the script, its expected result (0, or 1 for an abort) and the stack left behind.
    // The stores also show their limits: spriteid! clamps 999 to 39 and -5 to 0, while layer!
    // wraps at eight signed bits, so 200 reads back as 200 - 256 = -56.
    const ScriptRow rows[] = {
        {"particle{ new ticks@ spriteid@ p .wait@ }", 0, "i:60 i:4 i:0"},
        {"particle{ new 999 spriteid! spriteid@ -5 spriteid! spriteid@ }", 0, "i:39 i:0"},
        {"particle{ new 1.5 pos.x! 0.25 clr.a! p .pos.x@ p .clr.a@ }", 0, "f:1.5 f:0.25"},
        {"particle{ new 200 layer! layer@ }", 0, "i:-56"},
        {"particle{ new snowtype ticks@ spriteid@ fade_in@ pos.z@ }", 0, "i:120 i:19 f:15 f:-15"},
        {"particle{ new new-gas-smoke spriteid@ ticks@ }", 0, "i:48 i:90"},
        // the alias of new stores into p and pushes nothing
        {"particle{ new p new p }", 0, "P#0 P#1"},
        {"particle{ new p }", 0, "P#0"},
        // outside particle{ neither new nor the aliases exist
        {"new", 1, ""},
        {"ticks@", 1, ""},
    };
    run_rows(rows, std::size(rows));
}

// Every field word of a particle keeps a field of its own.
TEST_F(ScriptingParticles, EveryFieldWordKeepsItsOwnField) {
    // The new leaves p pointing at slot 0, which the store and read scripts below rely on.
    ASSERT_EQ(script_do("particle{ new }"), 0);
    size_t stored = 0;
    // The two templates take a number and a word name: one stores through p, the other reads back
    // through p, so a word that shares its storage with another shows up as a changed value.
    EXPECT_EQ(kit::field_words_that_move(kit::field_word_names("particle{", "."), "particle{ %d p %s! }",
                                         "particle{ p %s@ }", particle_stack, &stored),
              "");
    // Guards against an empty pass: with no field words found, the comparison above would have
    // nothing to report.
    EXPECT_GT(stored, 30u);
}

TEST_F(ScriptingParticles, BadValuesAbortOrActOnTheDummy) {
    THING *t = thing_new(THING_ITEM);
    // The scripts below reach this thing as 1 #thing, so its id has to be 1.
    ASSERT_EQ(thing_id(t), 1);
    ASSERT_EQ(script_do("particle{ new }"), 0);
    const PARTICLE *p = particle_get(0);
    ASSERT_EQ(p->ticks, 60);
    // Whole-record copies, so a stray write is caught in whichever field it lands.
    std::vector<unsigned char> thing_before(sizeof(THING)), ring_before(sizeof(PARTICLE));
    std::memcpy(thing_before.data(), static_cast<const void *>(t), sizeof(THING));
    std::memcpy(ring_before.data(), p, sizeof(PARTICLE));

    EXPECT_NE(script_do("particle{ 7 1 #thing .ticks! }"), 0);
    EXPECT_NE(console().find("INVALID TYPE"), std::string::npos) << console();
    // copy onto a thing writes only the dummy; a thing as the source copies the dummy
    EXPECT_EQ(script_do("particle{ p 1 #thing copy }"), 0) << console();
    EXPECT_EQ(std::memcmp(thing_before.data(), static_cast<const void *>(t), sizeof(THING)), 0);
    EXPECT_EQ(std::memcmp(ring_before.data(), p, sizeof(PARTICLE)), 0);
    // Two plain numbers in place of particles do not abort: the run still returns 0 and slot 0
    // keeps its bytes.
    EXPECT_EQ(script_do("particle{ 5 0 copy }"), 0) << console();
    EXPECT_EQ(std::memcmp(ring_before.data(), p, sizeof(PARTICLE)), 0);
}

TEST_F(ScriptingParticles, SampleEffectsOfTheBoot) {
    ASSERT_EQ(script_do("particle{ spark ticks@ clr.g@ 3 flurry }"), 0) << console();
    EXPECT_EQ(particle_stack(), "i:30 f:0.7");
    // Draw and update hooks are stored as registered numbers, so the check relies on registering
    // the same function again giving the same number.
    EXPECT_EQ(particle_get(0)->draw, particle_fn_register(additive3_particle_draw));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(particle_get(i)->update, particle_fn_register(snowtype_particle_update));
    // The spark took slot 0 and 3 flurry slots 1 to 3; an unset hook in slot 4 shows that no
    // fourth flake was made.
    EXPECT_EQ(particle_get(4)->update, 0);
}

TEST_F(ScriptingParticles, CopyOfASnowFlakeDriftsAndFadesLikeIt) {
    // The first p pushes slot 0, the second new moves p to slot 1, and the second p pushes that.
    // copy therefore takes its source first and its target on top.
    ASSERT_EQ(script_do("particle{ new snowtype 0.5 vel.x! p new p copy }"), 0) << console();
    const PARTICLE *flake = particle_get(0), *copy = particle_get(1);
    EXPECT_EQ(copy->id, 1);  // the slot keeps its own index
    EXPECT_EQ(copy->update, flake->update);
    EXPECT_EQ(copy->ticks, 120);
    EXPECT_EQ(copy->fade_out, 15.0f);
    particles_update();
    EXPECT_NE(copy->vel_x, 0.5f);
    // One tick gives 0.9 * 0.5 = 0.45 plus a random step of at most 0.1 either way.
    EXPECT_NEAR(copy->vel_x, 0.45f, 0.1f);
}

// Each tick keeps nine tenths of the drift on both axes and adds a step of the words' own generator.
TEST_F(ScriptingParticles, SnowDriftsOnItsOwnGenerator) {
    // Puts the snow generator back to its starting seed, which the replay below repeats from
    // 0x5A0B.
    script_particles_reset();
    // Both accelerations are zeroed so that only the damping and the random step change the
    // velocity.
    ASSERT_EQ(script_do("particle{ new snowtype 0.5 vel.x! 0.25 vel.y! 0 accel.x! 0 accel.y! }"), 0) << console();
    const uint32_t game_seed = mrand_seed;
    particles_update();
    // Snow must not draw from the game's shared generator, or showing flakes would alter later
    // random results in the game.
    EXPECT_EQ(mrand_seed, game_seed);
    uint32_t seed = 0x5A0Bu;
    // The x step has to be drawn before the y step; the other order would swap the two expected
    // values.
    const float dx = frnd_ex(&seed, -0.1f, 0.1f), dy = frnd_ex(&seed, -0.1f, 0.1f);
    EXPECT_FLOAT_EQ(particle_get(0)->vel_x, 0.9f * 0.5f + dx);
    EXPECT_FLOAT_EQ(particle_get(0)->vel_y, 0.9f * 0.25f + dy);
}

TEST_F(ScriptingParticles, AnimtypeStepsThroughItsFrames) {
    ASSERT_EQ(script_do("particle{ new 10 spriteid! animtype 3 frames! 2 framerate! }"), 0) << console();
    const PARTICLE *p = particle_get(0);
    std::vector<int> shown;
    for (int tick = 0; tick < 9; ++tick) {
        particles_update();
        shown.push_back(p->spriteid);
    }
    // The frame is 10 + (tick / 2) % 3 with ticks counted from 1: tick 1 shows 10, tick 2 moves to
    // 11, tick 4 to 12, and tick 6 wraps back to 10. The first frame therefore shows for one tick
    // only in the first round.
    EXPECT_EQ(shown, (std::vector<int>{10, 11, 11, 12, 12, 10, 10, 11, 11}));
}

TEST_F(ScriptingParticles, BothDrawsFadeAndOnlyAlphaTakesTheMapLight) {
    game.lighting = 100;
    game.gloom_lighting = 1.0f;
    game.clr_near_thing = game.clr_far_thing = GAME_RGB{0.5f, 0.25f, 0.75f};
    ASSERT_EQ(script_do("particle{ new 15.0 fade_in! 0.8 clr.r! 1.0 clr.g! 1.0 clr.b! 0.5 clr.a! }"), 0);
    ASSERT_EQ(script_do("particle{ new 15.0 fade_in! glowy 0.8 clr.r! 1.0 clr.g! 1.0 clr.b! 0.5 clr.a! }"), 0);
    const PARTICLE *lit = particle_get(0);
    // Sampled once at the place of a fresh particle and reused for each case below, where the
    // particles are created the same way.
    const GAME_RGB light = game_rgb_lighting_for_pos_ex(lit->pos_x, lit->pos_y, 0, 0);
    // A light of exactly 1 would make the lit and unlit reds equal, and 0 would hide the
    // particle's own colour.
    ASSERT_NE(light.r, 1.0f);
    ASSERT_GT(light.r, 0.0f);
    sprite_set_plot_recorder(record_plot, nullptr);
    struct Want {
        int ticks;
        float fade;
    };
    // The fade is ticks / 15 held at 1: after 8 ticks it is 8/15, so an alpha of 0.5 is drawn as
    // about 0.267, and 20 ticks look the same as 15.
    for (const Want w : {Want{1, 1.0f / 15.0f}, Want{8, 8.0f / 15.0f}, Want{15, 1.0f}, Want{20, 1.0f}}) {
        SCOPED_TRACE(w.ticks);
        particles_init();
        ASSERT_EQ(script_do("particle{ new 15.0 fade_in! 0.8 clr.r! 1.0 clr.g! 1.0 clr.b! 0.5 clr.a! }"), 0);
        ASSERT_EQ(script_do("particle{ new 15.0 fade_in! glowy 0.8 clr.r! 1.0 clr.g! 1.0 clr.b! 0.5 clr.a! }"), 0);
        for (int i = 0; i < w.ticks; ++i) {
            particles_update();
            ++zov_ticks;
        }
        turtle = home_turtle;
        // Starts from plain white, so the recorded colour comes from the particle and the light
        // alone.
        turtle.r = turtle.g = turtle.b = turtle.a = 1.0f;
        plots.clear();
        particles_draw(0, 0.0f, 0.0f);
        ASSERT_EQ(plots.size(), 2u);
        // The two plots are told apart by batch, so the check does not depend on their drawing
        // order.
        for (const Plot &pl : plots) {
            EXPECT_EQ(pl.sprite, kBase);
            if (pl.batch == 0) {  // alpha: faded alpha, the light on the colour
                EXPECT_NEAR(pl.a, 0.5f * w.fade, 1e-5);
                EXPECT_NEAR(pl.r, 0.8f * light.r, 1e-5);
                EXPECT_NEAR(pl.g, 1.0f * light.g, 1e-5);
            } else {  // additive: the faded alpha folded into the colour, no light
                // At full fade a is 0.5, so the red 0.8 is plotted as 0.4 and the blue 1.0 as 0.5.
                const float a = 0.5f * w.fade;
                EXPECT_NEAR(pl.a, a, 1e-5);
                EXPECT_NEAR(pl.r, 0.8f * a, 1e-5);
                EXPECT_NEAR(pl.b, 1.0f * a, 1e-5);
            }
        }
    }
}

}  // namespace
