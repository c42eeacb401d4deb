// Sound-effect slots: a pool of runs of synthesizer nodes, each running one patch.
// The game thread claims slots and writes their parameters; the audio thread runs the
// patches once a beat. Claims and the beat share the spin lock in zov_settings.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SYNTH;
struct SYNTH_EFFECT_STATE;

// A patch: builds, starts and retunes its slot's nodes; returns an EFFECT_RESULT_.
typedef int32_t (*SYNTH_EFFECT_FN)(SYNTH_EFFECT_STATE *slot);

enum { EFFECT_RESULT_STOP = -1, EFFECT_RESULT_CONTINUE = 0, EFFECT_RESULT_FINISHED = 1 };

enum {
    SYNTH_EFFECT_SLOTS = 32,     // records in the table; at most this many in use
    SYNTH_EFFECT_PATCHES = 128,  // patch functions that can be registered
};

// One slot. Scripts read and write it by byte offset, so every field is fixed-width and
// nothing in it is a pointer: the patch is an index into the patch table.
// Cleared when the slot is handed out and by synth_effects_init; the table lives until exit.
struct SYNTH_EFFECT_STATE {
    int32_t callback;                // patch index from synth_effect_register; 0 none / finished
    int32_t first_node;              // the slot's first synthesizer node
    int32_t start_tick;              // zov_ticks when the effect passed its wait and delay; 0 before
    int32_t done_tick;               // zov_ticks when it finished or was stopped; 0 while not
    std::atomic<int32_t> sync_wait;  // .sync_wait: non-zero holds the effect (the hand-over)
    int8_t priority;                 // .priority: stealing rank, signed
    int8_t pad_[3];
    std::atomic<int32_t> stop;       // -1 asks the beat to stop the effect
    int32_t state;                   // .state
    int32_t i, j, k;                 // .i .j .k
    int32_t hold, max;               // .hold .max
    int32_t delay;                   // .delay: beats to wait before the first call
    int32_t counter;                 // .counter
    float scale;                     // .scale: loudness, 1 when handed out
    float spread;                    // random pitch range / extra amplitude factor
    float pitch;                     // .pitch: frequency factor, 1 when handed out
    float freq, freq2, freq3;        // .freq .freq2 .freq3 (Hz)
    float off, phase;                // .off .phase
    float work1, work2;              // patch working values
    float filt, filt_high, q;        // .filt .filt_high .q
    float duty, duty2, duty3;        // .duty .duty2 .duty3
    float ramp_start, ramp_end;      // .ramp_start .ramp_end
    float work3, work4;              // patch working values
    float a, d, s, r;                // .a .d .s .r: envelope ms, sustain level, ms
    float value;                     // .value
    int32_t user;                    // owner thing id or hook index: the patch's business
    int32_t seed;                    // .seed
};

static_assert(std::is_standard_layout_v<SYNTH_EFFECT_STATE>);
static_assert(sizeof(std::atomic<int32_t>) == 4 && alignof(std::atomic<int32_t>) == 4);
static_assert(offsetof(SYNTH_EFFECT_STATE, sync_wait) == 16);
static_assert(offsetof(SYNTH_EFFECT_STATE, priority) == 20);
static_assert(offsetof(SYNTH_EFFECT_STATE, stop) == 24);
static_assert(offsetof(SYNTH_EFFECT_STATE, state) == 28);
static_assert(offsetof(SYNTH_EFFECT_STATE, counter) == 56);
static_assert(offsetof(SYNTH_EFFECT_STATE, scale) == 60);
static_assert(offsetof(SYNTH_EFFECT_STATE, filt) == 100);
static_assert(offsetof(SYNTH_EFFECT_STATE, a) == 140);
static_assert(offsetof(SYNTH_EFFECT_STATE, user) == 160);
static_assert(sizeof(SYNTH_EFFECT_STATE) == 168);

// Cleared by synth_effects_init whenever the pool's shape changes (start-up
// sets 8 slots of 10 nodes) and by synth_effects_reset; lives until exit.
// Shared with the audio thread: claims and clears hold the slot lock.
extern SYNTH_EFFECT_STATE synth_effects[SYNTH_EFFECT_SLOTS];

// --- pool set-up
// Slots and nodes per slot: 0 takes the default (4, 8), a negative count keeps the current one.
void synth_effects_init(int slots, int nodes);
void synth_effects_reset();               // back to the start-up state (10 x 10, all cleared)
void synth_effects_set_synth(SYNTH *s);   // the synthesizer the slots drive; synraw by default
SYNTH *synth_effects_synth();             // patches build their nodes here

// --- patch table
int32_t synth_effect_register(SYNTH_EFFECT_FN fn);  // its index (1 up); 0 for none or a full table
SYNTH_EFFECT_FN synth_effect_patch(int32_t index);  // null for an index not in the table

// --- claiming and stopping (game thread)
// A slot, or the allocation dummy when the synthesizer is off, fn is none or nothing can be had.
SYNTH_EFFECT_STATE *synth_effect_ex(SYNTH_EFFECT_FN fn, int priority);
SYNTH_EFFECT_STATE *synth_effect(SYNTH_EFFECT_FN fn);
// As synth_effect_ex, with the wait flag already set: the patch cannot run before the caller
// has written the parameters and cleared the flag.
SYNTH_EFFECT_STATE *synth_effect_hold_ex(SYNTH_EFFECT_FN fn, int priority);
SYNTH_EFFECT_STATE *synth_effect_get(int index);  // the lookup dummy for a bad index
int synth_effect_index(const SYNTH_EFFECT_STATE *slot);  // its slot index, -1 for a dummy or none
int synth_effect_stop(SYNTH_EFFECT_STATE *slot);  // 1, or 0 for none
int synth_effect_stop_all_func(SYNTH_EFFECT_FN fn);  // every slot running fn, or all for none
int synth_effects_max();
int synth_effects_active();     // slots with a running, unfinished, mixed node
int synth_effects_tail_slot();  // the first node that belongs to no slot

// --- the beat (audio thread)
int synth_effects_update(SYNTH *s);  // 1 when it ran, 0 when it did nothing
