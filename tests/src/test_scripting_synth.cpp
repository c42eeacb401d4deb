// Sound-effect words through the real script host: starters of base and sfx,
// the field accessors and their aliases over fx, the echo and owner words,
// and bad input that aborts with the slots unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "src/character.h"
#include "src/game.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/scripting_synth.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "console_capture.h"
#include "script_kit.h"

namespace {


// Names user values for the expected stacks: effects as E# with their slot, things as T# with
// their id.
std::string synth_text(const fs_value *v) {
    char buf[32];
    if (v->type == fs_user_type(3)) {
        const auto *fx = static_cast<const SYNTH_EFFECT_STATE *>(v->user);
        // Index -1 yields the dummy effect, which stands in when a starter makes no sound. It is
        // tested by address first, so that a refused start reads differently from a real slot.
        if (fx == synth_effect_get(-1)) return "E#dummy";
        std::snprintf(buf, sizeof buf, "E#%d", synth_effect_index(fx));
        return buf;
    }
    if (v->type == fs_user_type(FORTH_USERTYPE_THING)) {
        std::snprintf(buf, sizeof buf, "T#%d", thing_id(static_cast<THING *>(v->user)));
        return buf;
    }
    return "";
}
std::string synth_stack() { return script_stack_text(sys(), synth_text); }


class ScriptingSynth : public kit::ScriptTable {
protected:
    std::string stack_text() override { return synth_stack(); }
    void before_row() override { fresh_pool(); }  // every row on an empty pool
    // The effect pool is given the raw pointer, so the synth has to outlive its use there;
    // TearDown resets the pool before this member is destroyed.
    std::unique_ptr<SYNTH> synth = std::make_unique<SYNTH>();

    void SetUp() override {
        syn_init(synth.get(), 22050, 1.0f, SYN_NODES);
        spinlock_init(&zov_settings.lock);
        fresh_pool();
        sounds_reset();
        zov_settings.synth_on = 1;
        zov_ticks = 1000;
        script_synth_reset();
        std::memset(&game, 0, sizeof game);
        ASSERT_EQ(script_init(), 0);
        report_kit_reset();
        // The pool is emptied a second time because the boot scripts run in between and may have
        // left effects in it.
        fresh_pool();
    }
    // Shared by SetUp, the table rows and the loops that need free slots. The reset comes first,
    // and the synth is attached again before the pool is set up.
    void fresh_pool() {
        synth_effects_reset();
        synth_effects_set_synth(synth.get());
        synth_effects_init(8, 10);
    }
    // Character 1, ASTRID, with a seed of her own.
    static CHARACTER *singer() {
        CHARACTER *c = chara_get(1);
        if (!c) return nullptr;
        c->id = 1;
        c->seed = 1234;
        std::strcpy(c->name, "ASTRID");
        return c;
    }
    void TearDown() override {
        script_reset();
        zov_settings.synth_on = 0;
        synth_effects_reset();
        sounds_reset();
        // Oversampling is a global that the oversample word changes, so it goes back to 1 for the
        // next test.
        synraw.oversample = 1;
    }
};

TEST_F(ScriptingSynth, StartersAccessorsAndAliases) {
    // The priority rows show a signed byte: -3 survives, while 300 comes back as 300 - 256 = 44.
    // The row with two sfx{ blocks shows that fx keeps its effect from one block to the next,
    // although the aliases end with the first. Cb0 and B0 are the same pitch, 30.868.
    const ScriptRow rows[] = {
        // base pushes; sfx keeps it in fx and leaves the stack alone
        {"sfx{ base{ pip } .freq@ }", 0, "f:220"},
        {"sfx{ pip fx .freq@ }", 0, "f:220"},
        {"sfx{ ringmod freq@ freq2@ }", 0, "f:880 f:880"},
        {"sfx{ fm duty@ }", 0, "f:1"},
        // aliases write fx; the accessors after i still use the global i@
        {"sfx{ pip 7 i! 9 j! 11 k! i@ j@ k@ fx .j@ }", 0, "i:7 i:9 i:11 i:9"},
        {"sfx{ pip 0.25 s! s@ -3 priority! priority@ 300 priority! priority@ }", 0, "f:0.25 i:-3 i:44"},
        {"sfx{ pip 1 sync_wait! sync_wait@ 0 sync_wait! sync_wait@ }", 0, "i:1 i:0"},
        // outside sfx{ the plain i@ is the record word again
        {"sfx{ pip 5 i! } sfx{ fx } 32 i@", 0, "i:5"},
        // note constants
        {"sfx{ C0 A0 B0 Cb0 }", 0, "f:16.352 f:27.5 f:30.868 f:30.868"},
        // the chime hands back its ring and sounds a noise with it
        {"sfx{ base{ chime } dup .a@ swap .i@ }", 0, "f:50 i:20"},
        {"sfx{ base{ triangle .freq@ } }", 0, "f:110"},
        {"sfx{ pulse freq@ }", 0, "f:220"},
        // each starter's own settings
        {"sfx{ base{ noise dup .freq@ swap .d@ } }", 0, "f:250 f:125"},
        {"sfx{ dtmf freq@ freq2@ d@ }", 0, "f:1209 f:770 f:125"},
        {"sfx{ ruffle freq@ freq2@ d@ }", 0, "f:500 f:10 f:500"},
        {"sfx{ shred pitch@ r@ organ pitch@ d@ }", 0, "f:1 f:500 f:1 f:250"},
        {"sfx{ sing pitch@ q@ j@ babble pitch@ j@ }", 0, "f:0.5 f:0.595122 i:240 f:0.5 i:60"},  // voice 900
        {"sfx{ Db0 D0 Eb0 E0 F0 Gb0 G0 Ab0 Bb0 }", 0,
         "f:17.324 f:18.354 f:19.445 f:20.602 f:21.827 f:23.125 f:24.5 f:25.957 f:29.135"},
    };
    run_rows(rows, std::size(rows));
}

// Every field word of an effect keeps a field of its own.
TEST_F(ScriptingSynth, EveryFieldWordKeepsItsOwnField) {
    // Starts an effect first, because the field words act on fx and fail the type check until it
    // holds one.
    ASSERT_EQ(script_do("sfx{ pip }"), 0);
    size_t stored = 0;
    // The value goes under fx for the store, and the read goes through fx again, so two words on
    // one field would be seen disturbing each other.
    EXPECT_EQ(kit::field_words_that_move(kit::field_word_names("sfx{", "."), "sfx{ %d fx %s! }", "sfx{ fx %s@ }",
                                         synth_stack, &stored),
              "");
    // Makes sure the word list was not empty, in which case the check above would pass without
    // testing a thing.
    EXPECT_GT(stored, 25u);
}

TEST_F(ScriptingSynth, SampleSoundsOfTheBoot) {
    const ScriptRow rows[] = {
        {"sfx{ doorbell scale@ fx .d@ }", 0, "f:0.8 f:500"},
        {"sfx{ warning-tone freq@ a@ }", 0, "f:110 f:300"},
        {"sfx{ radio-hiss freq@ }", 0, "f:4000"},
    };
    run_rows(rows, std::size(rows));
}

TEST_F(ScriptingSynth, FreqBeforeAnyStarterFailsTheTypeCheck) {
    // script_init has just run and no starter has filled fx, so the alias finds no effect to read
    // and the run aborts.
    EXPECT_NE(script_do("sfx{ freq@ }"), 0);
    EXPECT_NE(console().find("INVALID TYPE"), std::string::npos) << console();
}

TEST_F(ScriptingSynth, CreepyNeedsThirtyTicksBetweenStarts) {
    zov_ticks = 1000;
    ASSERT_EQ(script_do("sfx{ base{ creepy } }"), 0);
    EXPECT_GE(synth_effect_index(sound_last_claimed()), 0);
    EXPECT_NE(synth_stack(), "E#dummy");
    // Counting claims catches a sound that takes a slot even though the script was handed the
    // dummy.
    const int claims = sound_claim_count();
    // Only 10 ticks after the start at 1000, so the word has to refuse, yet the script itself
    // still succeeds.
    zov_ticks = 1010;
    ASSERT_EQ(script_do("sfx{ base{ creepy } }"), 0);
    EXPECT_EQ(sound_claim_count(), claims);  // nothing sounds
    fs_remove(sys(), fs_depth(sys()));
    ASSERT_EQ(script_do("sfx{ base{ creepy } }"), 0);
    EXPECT_EQ(synth_stack(), "E#dummy");
    fs_remove(sys(), fs_depth(sys()));
    zov_ticks = 1029;  // one tick short
    ASSERT_EQ(script_do("sfx{ base{ creepy } }"), 0);
    EXPECT_EQ(synth_stack(), "E#dummy");
    fs_remove(sys(), fs_depth(sys()));
    // Exactly 30 ticks after 1000. The refused calls at 1010 and 1029 must not have restarted the
    // wait, or this one would be refused as well.
    zov_ticks = 1030;
    ASSERT_EQ(script_do("sfx{ base{ creepy dup .priority@ swap .filt@ } }"), 0);
    EXPECT_EQ(synth_stack(), "i:1 f:43.654");
    fs_remove(sys(), fs_depth(sys()));
    for (int i = 1; i <= 12; ++i) {  // each swell starts at a pitch of 1 to 1.5
        // Steps by the shortest wait allowed, 1060, 1090 and so on to 1390, so each call really
        // starts a swell. The pitch is random, hence the twelve tries.
        zov_ticks = 1030 + 30 * i;
        ASSERT_EQ(script_do("sfx{ base{ creepy .pitch@ } }"), 0);
        const float pitch = static_cast<float>(fs_pop_float(sys()));
        EXPECT_GE(pitch, 1.0f);
        EXPECT_LE(pitch, 1.5f);
    }
}

TEST_F(ScriptingSynth, OversamplePriorityAndEcho) {
    // The factor is clamped to 1 to 4: 9 gives 4 and 0 gives 1, without an abort.
    ASSERT_EQ(script_do("sfx{ 9 oversample }"), 0);
    EXPECT_EQ(synraw.oversample, 4);
    ASSERT_EQ(script_do("sfx{ 0 oversample }"), 0);
    EXPECT_EQ(synraw.oversample, 1);
    // The delay is given first and the decay second.
    ASSERT_EQ(script_do("sfx{ 0.25 0.5 globalecho }"), 0);
    EXPECT_EQ(game.globalecho, 1);
    EXPECT_FLOAT_EQ(game.globalecho_delay, 0.25f);
    EXPECT_FLOAT_EQ(game.globalecho_decay, 0.5f);
    ASSERT_EQ(script_do("sfx{ globaloff }"), 0);
    EXPECT_EQ(game.globalecho, 0);
    EXPECT_EQ(game.globalecho_delay, 0.0f);
    EXPECT_EQ(game.globalecho_decay, 0.0f);
    // nextpri applies to one starter only: the first pip takes 5 and the second is back at 0.
    ASSERT_EQ(script_do("sfx{ 5 nextpri pip fx .priority@ pip fx .priority@ }"), 0);
    EXPECT_EQ(synth_stack(), "i:5 i:0");
}

TEST_F(ScriptingSynth, WithThingStoresTheOwnerId) {
    THING *t = thing_new(THING_ITEM);
    ASSERT_EQ(thing_id(t), 1);
    // The thing goes below and the effect on top; the first case of the bad-input test has them
    // the other way round.
    ASSERT_EQ(script_do("sfx{ pip 1 #thing fx .with_thing! fx .i@ }"), 0) << console();
    fs_remove(sys(), fs_depth(sys()));
    ASSERT_GE(synth_effect_index(sound_last_claimed()), 0);
    // The effect keeps the id of its owner, not a pointer to the thing.
    EXPECT_EQ(sound_last_claimed()->user, 1);
}

TEST_F(ScriptingSynth, BadInputAbortsWithTheSlotsUnchanged) {
    THING *t = thing_new(THING_ITEM);
    ASSERT_EQ(thing_id(t), 1);
    ASSERT_EQ(script_do("sfx{ pip }"), 0);
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    char before[sizeof(SYNTH_EFFECT_STATE)];
    // A byte copy of the sounding effect, compared after each bad script, so that an abort halfway
    // through a store would show.
    std::memcpy(before, static_cast<const void *>(fx), sizeof before);
    struct Bad {
        const char *text;
        const char *message;
    };
    // In order: the operands of .with_thing! swapped, a thing where a field reader wants an
    // effect, a thing where charsing wants a character, and a bare number given to charbabble.
    const Bad bad[] = {
        {"sfx{ fx 1 #thing .with_thing! }", "NOT FX\n"},
        {"sfx{ 1 #thing .i@ }", "INVALID TYPE"},
        {"sfx{ 1 #thing charsing }", "INVALID CHARACTER\n"},
        {"sfx{ 3 charbabble }", "INVALID CHARACTER\n"},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_NE(script_do(b.text), 0);
        EXPECT_NE(console().find(b.message), std::string::npos) << console();
        EXPECT_EQ(std::memcmp(before, static_cast<const void *>(fx), sizeof before), 0);
    }
    // Called by the host outside a run the abort only prints: the thing is
    // not taken for an effect and written either.
    {
        // Leaves the effect and the thing on the stack in the wrong order, ready for the word to
        // be executed directly below.
        ASSERT_EQ(script_do("sfx{ fx 1 #thing }"), 0) << console();
        // every byte of the thing set, so a stray write shows wherever it lands
        std::vector<unsigned char> kept(sizeof *t), thing(sizeof *t, 0x5A);
        std::memcpy(kept.data(), static_cast<const void *>(t), kept.size());
        // From here to the restore the thing holds only the 0x5A pattern, so it must not be used
        // as a real thing in between.
        std::memcpy(static_cast<void *>(t), thing.data(), thing.size());
        fs_word *w = nullptr;
        // Walks back from the newest word and stops at the first match, so a later definition wins
        // over an earlier one. Only words that belong to a vocabulary are considered.
        for (fs_word *d = dict_get_first(sys()->dict); d && !w; d = dict_get_prev(d))
            if (d->voc && std::strcmp(dict_get_name(d), ".with_thing!") == 0) w = d;
        ASSERT_NE(w, nullptr);
        // Remembers the end of the output so far, because the first bad script already printed NOT
        // FX and would satisfy the search.
        const size_t at = console().size();
        // Bypasses script_do, so no run is there for the abort to unwind; the word has to return
        // by itself without writing.
        w->exec(sys());
        EXPECT_NE(console().find("NOT FX", at), std::string::npos) << console();
        EXPECT_EQ(std::memcmp(thing.data(), static_cast<const void *>(t), thing.size()), 0);
        // Gives the thing its real contents back before the teardown or other code can read the
        // pattern.
        std::memcpy(static_cast<void *>(t), kept.data(), kept.size());
        fs_remove(sys(), fs_depth(sys()));
    }
}

// The chime rings at 200 and 210 times one factor of 5.9 to 6.1.
TEST_F(ScriptingSynth, TheChimeRingsAtTwoRelatedFrequencies) {
    // The factor is drawn at random for each chime, so several are tried, each on an empty pool.
    for (int i = 0; i < 8; ++i) {
        fresh_pool();
        ASSERT_EQ(script_do("sfx{ base{ chime } dup .freq@ swap .freq2@ }"), 0) << console();
        // After the dup and swap the first frequency lies below the second, hence -2 and -1.
        const float f1 = static_cast<float>(fs_get_float(sys(), -2)), f2 = static_cast<float>(fs_get_float(sys(), -1));
        fs_remove(sys(), 2);
        EXPECT_GE(f1, 200.0f * 5.9f - 0.01f);
        EXPECT_LE(f1, 200.0f * 6.1f + 0.01f);
        // Both share one factor, so it cancels out: with 6.0 they are 1200 and 1260, and the ratio
        // is 1.05 whatever was drawn.
        EXPECT_NEAR(f2 / f1, 210.0f / 200.0f, 1e-5);
    }
}

// A woman's voice sits a quarter higher; the song is as loud as the singer is near the camera.
TEST_F(ScriptingSynth, CharsingTakesTheVoiceAndTheDistance) {
    CHARACTER *c = singer();
    ASSERT_NE(c, nullptr);
    // The seed sets the voice: 1234 / 3600 + 0.25 is about 0.593, and a female character gets
    // about 0.843.
    const float pitch = 1234.0f / 3600.0f + 0.25f;
    // Without a thing the scale is 0.5; with the singer 100 px from the camera it is halved to
    // 0.25.
    const struct { int female; bool thing; float pitch, scale; } rows[] = {
        {0, false, pitch, 0.5f}, {1, false, pitch + 0.25f, 0.5f}, {0, true, pitch, 0.25f}};
    THING *t = thing_new(THING_HUMAN);
    ASSERT_NE(t, nullptr);
    // Puts the singer on the map in view, so that distance alone decides the loudness.
    t->mapid = static_cast<uint8_t>(map_selected());
    game.curmapview = map_selected();
    camera.x = 0.0f;
    camera.y = 0.0f;
    t->pos = {100.0f, 0.0f, 0.0f};  // 100 px away: half as loud
    // The link runs both ways: the thing names its character here, and each row sets the
    // character's cur_thingid, where 0 means no thing and so no distance to apply.
    t->charid = 1;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.female * 2 + r.thing);
        c->female = static_cast<int16_t>(r.female);
        c->cur_thingid = static_cast<int16_t>(r.thing ? thing_id(t) : 0);
        fresh_pool();
        ASSERT_EQ(script_do("sfx{ 1 #character charsing pitch@ scale@ }"), 0) << console();
        EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), -2)), r.pitch);
        EXPECT_FLOAT_EQ(static_cast<float>(fs_get_float(sys(), -1)), r.scale);
        fs_remove(sys(), fs_depth(sys()));
    }
}

TEST_F(ScriptingSynth, CharsingIsSilentOffTheViewedMapOnAMission) {
    ASSERT_NE(singer(), nullptr);
    // charsing stores its effect in fx and pushes nothing, so fx is added to bring the result onto
    // the stack.
    ASSERT_EQ(script_do("sfx{ 1 #character charsing fx }"), 0) << console();
    EXPECT_GE(synth_effect_index(sound_last_claimed()), 0);
    EXPECT_NE(synth_stack(), "E#dummy");
    fs_remove(sys(), fs_depth(sys()));
    game.mode = GAME_MODE_ROAD;  // off the map on view, but not on a mission: it sings
    game.curmapview = map_selected() + 1;
    ASSERT_EQ(script_do("sfx{ 1 #character charsing fx }"), 0) << console();
    EXPECT_NE(synth_stack(), "E#dummy");
    fs_remove(sys(), fs_depth(sys()));
    game.curmapview = map_selected();
    game.mode = GAME_MODE_MISSION;  // on a mission, the map on view: it sings
    ASSERT_EQ(script_do("sfx{ 1 #character charsing fx }"), 0) << console();
    EXPECT_NE(synth_stack(), "E#dummy");
    fs_remove(sys(), fs_depth(sys()));
    // Both conditions now hold, on a mission and off the viewed map. Each was tried alone above
    // and still sang, so only the pair gives the dummy.
    game.curmapview = map_selected() + 1;
    ASSERT_EQ(script_do("sfx{ 1 #character charsing fx }"), 0) << console();
    EXPECT_EQ(synth_stack(), "E#dummy");
}

}  // namespace
