/*
 * Gives scripts words that start sounds and then adjust them. A starter in base pushes the effect
 * it started; the sfx word of the same name stores that effect in the value fx instead. Bare field
 * words such as freq! act on fx, while dotted ones such as .freq! take their effect from the
 * stack. Where there is no effect to hand out, a dummy record goes up in its place, so the words
 * that follow still find one. script_synth builds all this in a fixed order, because later
 * definitions compile over earlier ones.
 */
#include "src/zombies.h"
#include "src/scripting_synth.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/rnd.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "src/character.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/scripting.h"
#include "src/scripting_characters.h"
#include "src/scripting_things.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"

namespace {

constexpr int32_t USER_FX = 3;           // SYNTH_EFFECT_STATE values
constexpr int32_t CREEPY_GAP_TICKS = 30;  // creepy starts closer than this are refused

int32_t creepy_tick = 0;       // zov_ticks of the last accepted creepy start
uint32_t words_seed = 0x51F0u;  // the words' own generator: scripted sounds never step the game's

float rnd(float a, float b) { return frnd_ex(&words_seed, a, b); }
float popf(fs_system *sys) { return static_cast<float>(fs_pop_float(sys)); }
SYNTH_EFFECT_STATE *dummy() { return synth_effect_get(-1); }
// A null becomes the dummy here, so a starter may return null and the script still gets a value of
// the effect type.
void push_fx(fs_system *sys, SYNTH_EFFECT_STATE *fx) { fs_push_user(sys, fx ? fx : dummy(), USER_FX); }

// The effect on top, through the same type check the accessors make.
SYNTH_EFFECT_STATE *pop_fx(fs_system *sys) {
    forth_need(sys, 1);
    // The index goes on top because forth_word_typechk pops it and tests the value beneath, which
    // for index 3 must be of type 10 + 3 = 13.
    fs_push_int(sys, USER_FX);
    forth_word_typechk(sys);
    auto *fx = static_cast<SYNTH_EFFECT_STATE *>(fs_pop_user(sys));
    // The check above looks at the type alone, so an effect value that holds null gets this far
    // and is swapped for the dummy.
    return fx ? fx : dummy();
}

// --- starters of base: each pushes its effect

template <SYNTH_EFFECT_STATE *(*start)(fs_system *)> void starter(fs_system *sys) { push_fx(sys, start(sys)); }

SYNTH_EFFECT_STATE *st_pip(fs_system *) {
    SYNTH_EFFECT_STATE *fx = sound_pip(1.0f, 125);
    fx->freq = 220.0f;
    return fx;
}
SYNTH_EFFECT_STATE *st_pulse(fs_system *) {
    SYNTH_EFFECT_STATE *fx = sound_pulse(1.0f, 125);
    fx->freq = 220.0f;
    return fx;
}
SYNTH_EFFECT_STATE *st_ringmod(fs_system *) {
    SYNTH_EFFECT_STATE *fx = sound_ringmod(1.0f, 250);
    fx->freq = 880.0f;
    fx->freq2 = 880.0f;
    return fx;
}
SYNTH_EFFECT_STATE *st_noise(fs_system *) { return sound_noise(250.0f, 125); }
SYNTH_EFFECT_STATE *st_dtmf(fs_system *) { return sound_dtmf(0, 1, 125.0f); }
SYNTH_EFFECT_STATE *st_fm(fs_system *) {
    SYNTH_EFFECT_STATE *fx = sound_fm(10.0f, 440.0f, 220.0f);
    fx->duty = 1.0f;
    return fx;
}
SYNTH_EFFECT_STATE *st_growl(fs_system *) { return sound_fm_growl(55.0f); }
SYNTH_EFFECT_STATE *st_creepy(fs_system *) {
    const int32_t now = zov_ticks.load();
    // A refused start leaves the stamp alone, so steady calls still get through: after one
    // accepted at tick 100, those up to 129 get the dummy and 130 sounds. With the stamp at 0,
    // starts before tick 30 are refused too.
    if (now - creepy_tick < CREEPY_GAP_TICKS) return dummy();
    creepy_tick = now;
    SYNTH_EFFECT_STATE *fx = sound_creepy_swell(250.0f);
    fx->pitch = rnd(1.0f, 1.5f);
    return fx;
}
SYNTH_EFFECT_STATE *st_thump(fs_system *) { return sound_thump(250.0f); }
SYNTH_EFFECT_STATE *st_rumble(fs_system *) { return sound_rumble(5.0f); }
SYNTH_EFFECT_STATE *st_ruffle(fs_system *) { return sound_ruffle(500.0f, 10.0f, 500); }
SYNTH_EFFECT_STATE *st_crunch(fs_system *) { return sound_crunch(); }
SYNTH_EFFECT_STATE *st_shred(fs_system *) { return sound_shred(1.0f, 500); }
SYNTH_EFFECT_STATE *st_dutypulse(fs_system *) { return sound_duty_pulse(110.0f); }
SYNTH_EFFECT_STATE *st_zombie(fs_system *) { return zombie_sound(nullptr); }
SYNTH_EFFECT_STATE *st_bite(fs_system *) { return zombie_bite(nullptr); }
SYNTH_EFFECT_STATE *st_organ(fs_system *) { return sound_organ(1.0f, 250); }
SYNTH_EFFECT_STATE *st_sing(fs_system *) { return sound_sing(900, 4.0f, 0); }
SYNTH_EFFECT_STATE *st_babble(fs_system *) { return sound_babble(900, 1.0f, 0); }
SYNTH_EFFECT_STATE *st_charsing(fs_system *sys) {
    // Popped before the test below, so the word uses up its character whether or not a sound
    // starts.
    CHARACTER *c = script_char_pop(sys);
    if (game.mode == GAME_MODE_MISSION && !game_is_current_map_view()) return dummy();
    SYNTH_EFFECT_STATE *fx = sound_sing(static_cast<uint32_t>(c->seed), 4.0f, c->female);
    // Loudness follows the character's thing; a character without one keeps the scale sound_sing
    // gave.
    if (THING *t = chara_thing(c)) fx->scale *= thing_vol(t);
    return fx;
}
SYNTH_EFFECT_STATE *st_charbabble(fs_system *sys) { return chara_babble(script_char_pop(sys)); }
SYNTH_EFFECT_STATE *st_glass(fs_system *) { return sound_glass(); }
SYNTH_EFFECT_STATE *st_chime(fs_system *) {
    // One random factor serves both frequencies, which keeps their ratio at 200 to 210 while the
    // pitch varies. At 6.0 they are 1200 and 1260.
    const float x = rnd(5.9f, 6.1f);
    SYNTH_EFFECT_STATE *fx = sound_ringmod(1.0f, 50);
    fx->a = 50.0f;
    fx->i = 20;
    fx->ramp_start = 1.0f;
    fx->k = 1;
    fx->q = 0.75f;
    fx->ramp_end = 0.5f;
    fx->d = 500.0f;
    fx->freq = 200.0f * x;
    fx->freq2 = 210.0f * x;
    fx->scale *= 0.5f;
    // The strike of the chime sounds with it; only the ring is handed back.
    SYNTH_EFFECT_STATE *hit = sound_noise(500.0f, 50);
    hit->s = 0.25f;
    hit->r = 350.0f;
    hit->freq2 = 1000.0f;
    hit->a = 100.0f;
    hit->d = 100.0f;
    hit->scale *= 0.5f;
    hit->q = 0.5f;
    return fx;
}
SYNTH_EFFECT_STATE *st_fm_sweep(fs_system *) { return sound_fm_sweep(500.0f, 250.0f, 0.5f); }
SYNTH_EFFECT_STATE *st_triangle(fs_system *) { return sound_crushed_triangle(); }
SYNTH_EFFECT_STATE *st_bzinkt(fs_system *) { return sound_bzinkt(); }
SYNTH_EFFECT_STATE *st_catmew(fs_system *) { return sound_catmew(); }
SYNTH_EFFECT_STATE *st_goat(fs_system *) { return sound_goat(); }

// Wraps a start function in starter<>, so a row of the table pushes the effect that the function
// returns.
#define S(name, fn) {name, starter<fn>, 0}
const fs_func_row starters[] = {
    S("pip", st_pip),           S("pulse", st_pulse),         S("ringmod", st_ringmod), S("noise", st_noise),
    S("dtmf", st_dtmf),         S("fm", st_fm),               S("growl", st_growl),     S("creepy", st_creepy),
    S("thump", st_thump),       S("rumble", st_rumble),       S("ruffle", st_ruffle),   S("crunch", st_crunch),
    S("shred", st_shred),       S("dutypulse", st_dutypulse), S("zombie", st_zombie),   S("bite", st_bite),
    S("organ", st_organ),       S("sing", st_sing),           S("babble", st_babble),   S("charsing", st_charsing),
    S("charbabble", st_charbabble), S("glass", st_glass),     S("chime", st_chime),     S("fm_sweep", st_fm_sweep),
    S("triangle", st_triangle), S("bzinkt", st_bzinkt),       S("catmew", st_catmew),   S("goat", st_goat),
};
#undef S
static_assert(std::size(starters) == 28);

// --- the other words of sfx

void word_oversample(fs_system *sys) {
    // Out-of-range requests are pulled in, not refused: 0 gives 1 and 9 gives 4.
    const int32_t n = std::clamp(fs_pop_int(sys), 1, 4);
    std::atomic_ref<int32_t>(synraw.oversample).store(n, std::memory_order_relaxed);  // the audio thread reads it
}
void word_nextpri(fs_system *sys) { sound_effect_next_priority(fs_pop_int(sys)); }
void word_globalecho(fs_system *sys) {
    forth_need(sys, 2);
    // Values come off in reverse, so the script writes the delay first and the decay on top.
    // Swapping these two declarators would swap the arguments.
    const float decay = popf(sys), delay = popf(sys);
    main_set_global_echo(1, delay, decay);
    // The settings are also kept in game, next to the call that applies them; word_globaloff
    // clears both places, and the two must stay in step.
    game.globalecho = 1;
    game.globalecho_delay = delay;
    game.globalecho_decay = decay;
}
void word_globaloff(fs_system *) {
    main_set_global_echo(0, 0.0f, 0.0f);
    game.globalecho = 0;
    game.globalecho_delay = 0.0f;
    game.globalecho_decay = 0.0f;
}
void word_thingfx(fs_system *sys) { push_fx(sys, game_thing_last_fx); }
void word_with_thing(fs_system *sys) {
    forth_need(sys, 2);
    // Tested before anything is popped, so after an error both values are still on the stack.
    if (fs_get_type(sys, -1) != fs_user_type(USER_FX)) {
        defer_err_bleep();
        script_abort("NOT FX\n");
        return;
    }
    auto *fx = static_cast<SYNTH_EFFECT_STATE *>(fs_pop_user(sys));
    THING *t = script_thing_pop(sys);
    // The effect keeps the thing's id and not its pointer. A null effect is skipped, though the
    // thing has been popped by then.
    if (fx) fx->user = thing_id(t);
}
// The hand-over flag the audio thread reads: never through the plain field words.
void word_sync_wait_get(fs_system *sys) { fs_push_int(sys, pop_fx(sys)->sync_wait.load(std::memory_order_acquire)); }
void word_sync_wait_set(fs_system *sys) {
    forth_need(sys, 2);
    SYNTH_EFFECT_STATE *fx = pop_fx(sys);
    // The release store pairs with an acquire load: a thread that sees the new flag also sees what
    // was written to the effect before it.
    fx->sync_wait.store(fs_pop_int(sys), std::memory_order_release);
}

const fs_func_row first_words[] = {
    {"oversample", word_oversample, 0},
};
const fs_func_row sync_words[] = {
    {".sync_wait!", word_sync_wait_set, 0},
    {".sync_wait@", word_sync_wait_get, 0},
};
const fs_func_row last_words[] = {
    {"nextpri", word_nextpri, 0},
    {"globalecho", word_globalecho, 0},
    {"globaloff", word_globaloff, 0},
    {"thingfx", word_thingfx, 0},
    {".with_thing!", word_with_thing, 0},
};

// The accessors reach a field by offset and width letter alone, so the letter has to match the
// field's storage.
#define F(name, field, width) {name, offsetof(SYNTH_EFFECT_STATE, field), width}
// Names without the dot: the aliases over the current record take them bare.
const SCRIPT_ACCESSOR fields[] = {
    F("sync_wait", sync_wait, 'i'),
    F("freq", freq, 'f'),
    F("freq2", freq2, 'f'),
    F("freq3", freq3, 'f'),
    F("pitch", pitch, 'f'),
    F("scale", scale, 'f'),
    F("value", value, 'f'),
    F("duty", duty, 'f'),
    F("duty2", duty2, 'f'),
    F("duty3", duty3, 'f'),
    F("filt", filt, 'f'),
    F("q", q, 'f'),
    F("filt_high", filt_high, 'f'),
    F("ramp_start", ramp_start, 'f'),
    F("ramp_end", ramp_end, 'f'),
    F("off", off, 'f'),
    F("phase", phase, 'f'),
    F("a", a, 'f'),
    F("d", d, 'f'),
    F("s", s, 'f'),
    F("r", r, 'f'),
    F("i", i, 'i'),
    F("j", j, 'i'),
    F("k", k, 'i'),
    F("delay", delay, 'i'),
    F("hold", hold, 'i'),
    F("max", max, 'i'),
    F("counter", counter, 'i'),
    F("state", state, 'i'),
    F("priority", priority, 'c'),
    F("seed", seed, 'i'),
};
#undef F
// The count includes sync_wait, which has a row for its alias even though its dotted pair is
// native.
static_assert(std::size(fields) == 31);

struct NOTE {
    const char *name;
    float hz;
};
// Frequencies of the lowest octave; each octave up doubles them, so A0 at 27.5 reaches 440 after
// four doublings.
const NOTE notes[] = {
    {"C0", 16.352f},  {"Db0", 17.324f}, {"D0", 18.354f}, {"Eb0", 19.445f},  {"E0", 20.602f},
    {"F0", 21.827f},  {"Gb0", 23.125f}, {"G0", 24.5f},   {"Ab0", 25.957f},  {"A0", 27.5f},
    {"Bb0", 29.135f}, {"B0", 30.868f},  {"Cb0", 30.868f},  // Cb0 as B0: scripts tune to it
};

}  // namespace

// Puts both pieces of state back to their starting values, so the same calls draw the same random
// numbers again.
void script_synth_reset() {
    creepy_tick = 0;
    words_seed = 0x51F0u;
}

void script_synth(fs_system *sys) {
    script_do("voc{ sfx");
    // The value fx has to exist before the aliases and the sfx starters below, which name it in
    // their definitions.
    script_do("voc{ sfx 0 value fx }");
    fs_register_funcs(sys, first_words);
    // Every accessor before any alias: the accessors compile over the global
    // i@ and i!, which the aliases of the field i hide from then on.
    for (const SCRIPT_ACCESSOR &f : fields) {
        const std::string dot = std::string(".") + f.name;
        // sync_wait is picked out by its offset and gets the atomic pair. That pair carries the
        // same dotted names an accessor would, so the alias loop needs no exception for it.
        if (f.offset == offsetof(SYNTH_EFFECT_STATE, sync_wait)) fs_register_funcs(sys, sync_words);
        else script_reg_accessor(dot.c_str(), static_cast<int32_t>(f.offset), f.width, USER_FX);
    }
    // For freq this defines freq@ as fx .freq@ and freq! as fx .freq!, so 440 freq! sets the
    // effect held in fx.
    for (const SCRIPT_ACCESSOR &f : fields) scriptf_do(": %s@ fx .%s@ ; : %s! fx .%s! ; ", f.name, f.name, f.name, f.name);
    for (const NOTE &n : notes) script_register_const_float(n.hz, n.name);
    script_do("voc{ base");
    for (const fs_func_row &row : starters) {
        fs_register_func(sys, row.name, row.fn, row.flags);
        // The base word is registered just before, because this definition calls it. For pip, the
        // base word leaves the effect on the stack, and the sfx word moves it into fx and leaves
        // nothing.
        scriptf_do("sfx{ : %s %s to fx ; } ", row.name, row.name);
    }
    // Closes base, so the last words go into sfx.
    script_do("}");
    fs_register_funcs(sys, last_words);
    script_do("}");
}
