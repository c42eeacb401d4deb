#include "framework/core/synth_effects.h"

#include <cstring>

#include "framework/core/error.h"
#include "framework/core/synth.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"

SYNTH_EFFECT_STATE synth_effects[SYNTH_EFFECT_SLOTS];

namespace {

constexpr int kStartSlots = 10, kStartNodes = 10;      // before any set-up
constexpr int kDefaultSlots = 4, kDefaultNodes = 8;    // what a count of 0 asks for

// Pool layout; written under the lock, read by the beat under it.
int slots_ = kStartSlots;
int nodes_ = kStartNodes;
int cursor_ = 0;             // slot probed last by a claim (game thread)
int32_t seen_ticks_ = 0;     // zov_ticks at the previous beat (audio thread)
double last_second_ = 0;     // time of the last once-a-second pass (audio thread)
SYNTH *synth_ = &synraw;

SYNTH_EFFECT_STATE alloc_dummy;   // handed out when no slot can be had; never run
SYNTH_EFFECT_STATE lookup_dummy;  // synth_effect_get's answer for a bad index

// Patch table: entries are only appended, and published by the count.
std::atomic<SYNTH_EFFECT_FN> patches_[SYNTH_EFFECT_PATCHES];
std::atomic<int32_t> patch_count_{0};

// The one lock of claims and the beat. A patch on the audio thread may itself start an
// effect, so a thread that already holds it goes straight through.
thread_local bool holding_ = false;
class SlotLock {
  public:
    SlotLock() : taken_(!holding_) {
        if (taken_) {
            spinlock_lock(&zov_settings.lock);
            holding_ = true;
        }
    }
    ~SlotLock() {
        if (taken_) {
            holding_ = false;
            spinlock_unlock(&zov_settings.lock);
        }
    }
    SlotLock(const SlotLock &) = delete;
    SlotLock &operator=(const SlotLock &) = delete;

  private:
    bool taken_;
};

void clear_record(SYNTH_EFFECT_STATE &r) { std::memset(static_cast<void *>(&r), 0, sizeof r); }

int own_first(int slot) { return slot * nodes_; }
int own_last(int slot) { return slot * nodes_ + nodes_ - 1; }
bool sounding(int slot) { return syn_check_active(synth_, own_first(slot), nodes_) != 0; }

int32_t find_patch(SYNTH_EFFECT_FN fn) {
    int32_t n = patch_count_.load(std::memory_order_acquire);
    for (int32_t k = 0; k < n; ++k)
        if (patches_[k].load(std::memory_order_relaxed) == fn) return k + 1;
    return 0;
}

bool synth_on() { return zov_settings.synth_on.load(std::memory_order_acquire) != 0; }

// One probing pass over the pool; the slot index, or -1 when this pass finds nothing.
int claim_pass(int8_t priority, bool steal) {
    int best = -1;
    uint32_t best_age = 0;
    uint32_t now = static_cast<uint32_t>(zov_ticks.load(std::memory_order_acquire));
    for (int probe = 0; probe < slots_; ++probe) {
        cursor_ = (cursor_ + 1) % slots_;
        const SYNTH_EFFECT_STATE &r = synth_effects[cursor_];
        bool busy = sounding(cursor_);
        if (!steal) {
            if (!busy && (r.callback == 0 || r.done_tick != 0)) return cursor_;
            continue;
        }
        if (!busy && r.done_tick != 0) return cursor_;
        if (r.priority < priority) {
            // A running effect (done tick 0) is the oldest of all.
            uint32_t age = now + 1u - static_cast<uint32_t>(r.done_tick);
            if (best < 0 || age > best_age) {
                best = cursor_;
                best_age = age;
            }
        }
    }
    return best;
}

SYNTH_EFFECT_STATE *claim(SYNTH_EFFECT_FN fn, int priority, bool hold) {
    int32_t index = fn ? synth_effect_register(fn) : 0;
    int8_t pri = static_cast<int8_t>(priority);
    SlotLock lock;
    SYNTH_EFFECT_STATE *r = &alloc_dummy;
    if (synth_on() && slots_ > 0 && index > 0) {
        int slot = claim_pass(pri, false);
        if (slot < 0) slot = claim_pass(pri, true);
        if (slot >= 0) {
            r = &synth_effects[slot];
            clear_record(*r);
            r->callback = index;
            r->first_node = own_first(slot);
            // A stolen effect's patch is dropped without being told; its nodes fall silent.
            syn_enable_range(synth_, own_first(slot), own_last(slot), 0);
        }
    }
    r->state = r->i = r->j = r->k = 0;
    r->scale = 1.0f;
    r->pitch = 1.0f;
    r->priority = pri;
    if (hold && r != &alloc_dummy) r->sync_wait.store(1, std::memory_order_release);
    return r;
}

}  // namespace

// --- pool set-up

void synth_effects_init(int slots, int nodes) {
    SlotLock lock;
    if (slots > SYNTH_EFFECT_SLOTS) slots = SYNTH_EFFECT_SLOTS;
    if (nodes > SYN_NODES) nodes = SYN_NODES;
    if (slots == 0) slots = kDefaultSlots;
    if (nodes == 0) nodes = kDefaultNodes;
    if (slots < 0) slots = slots_;
    if (nodes < 0) nodes = nodes_;
    if (nodes > 0 && slots * nodes > SYN_NODES) slots = SYN_NODES / nodes;
    if (slots == slots_ && nodes == nodes_) return;
    slots_ = slots;
    nodes_ = nodes;
    for (SYNTH_EFFECT_STATE &r : synth_effects) clear_record(r);
}

void synth_effects_reset() {
    SlotLock lock;
    slots_ = kStartSlots;
    nodes_ = kStartNodes;
    cursor_ = 0;
    seen_ticks_ = 0;
    last_second_ = 0;
    synth_ = &synraw;
    for (SYNTH_EFFECT_STATE &r : synth_effects) clear_record(r);
    clear_record(alloc_dummy);
    clear_record(lookup_dummy);
}

void synth_effects_set_synth(SYNTH *s) {
    SlotLock lock;
    synth_ = s ? s : &synraw;
}

SYNTH *synth_effects_synth() { return synth_; }

// --- patch table

int32_t synth_effect_register(SYNTH_EFFECT_FN fn) {
    if (!fn) return 0;
    if (int32_t found = find_patch(fn)) return found;
    SlotLock lock;  // one appender at a time
    if (int32_t found = find_patch(fn)) return found;
    int32_t n = patch_count_.load(std::memory_order_relaxed);
    if (n >= SYNTH_EFFECT_PATCHES) {
        ERR_LOG(ERR_CODE_SURVIVED, "patch table full");
        return 0;
    }
    patches_[n].store(fn, std::memory_order_relaxed);
    patch_count_.store(n + 1, std::memory_order_release);
    return n + 1;
}

SYNTH_EFFECT_FN synth_effect_patch(int32_t index) {
    if (index < 1 || index > patch_count_.load(std::memory_order_acquire)) return nullptr;
    return patches_[index - 1].load(std::memory_order_relaxed);
}

// --- claiming and stopping

SYNTH_EFFECT_STATE *synth_effect_ex(SYNTH_EFFECT_FN fn, int priority) { return claim(fn, priority, false); }
SYNTH_EFFECT_STATE *synth_effect(SYNTH_EFFECT_FN fn) { return claim(fn, 0, false); }
SYNTH_EFFECT_STATE *synth_effect_hold_ex(SYNTH_EFFECT_FN fn, int priority) { return claim(fn, priority, true); }

SYNTH_EFFECT_STATE *synth_effect_get(int index) {
    if (index >= 0 && index < slots_) return &synth_effects[index];
    lookup_dummy.callback = 0;
    return &lookup_dummy;
}

int synth_effect_index(const SYNTH_EFFECT_STATE *slot) {
    if (slot < &synth_effects[0] || slot >= &synth_effects[SYNTH_EFFECT_SLOTS]) return -1;
    return static_cast<int>(slot - &synth_effects[0]);
}

int synth_effect_stop(SYNTH_EFFECT_STATE *slot) {
    if (!slot) return 0;
    slot->stop.store(-1, std::memory_order_release);
    return 1;
}

int synth_effect_stop_all_func(SYNTH_EFFECT_FN fn) {
    int32_t index = fn ? find_patch(fn) : 0;
    if (fn && index == 0) return 1;  // never registered: nothing runs it
    SlotLock lock;
    for (int k = 0; k < slots_; ++k)
        if (!fn || synth_effects[k].callback == index) synth_effects[k].stop.store(-1, std::memory_order_release);
    return 1;
}

int synth_effects_max() { return slots_; }

int synth_effects_active() {
    SlotLock lock;
    int n = 0;
    for (int k = 0; k < slots_; ++k) n += sounding(k);
    return n;
}

int synth_effects_tail_slot() { return slots_ * nodes_; }

// --- the beat

int synth_effects_update(SYNTH *) {
    double now = zov_seconds();
    if (!synth_on()) return 0;
    int32_t ticks = zov_ticks.load(std::memory_order_acquire);
    if (zov_settings.effects_logic_sync.load(std::memory_order_relaxed) && ticks == seen_ticks_) return 0;
    seen_ticks_ = ticks;

    SlotLock lock;
    if (slots_ <= 0 || nodes_ <= 0) return 0;
    bool once_a_second = now - last_second_ >= 1.0;
    if (once_a_second) last_second_ = now;

    for (int k = 0; k < slots_; ++k) {
        SYNTH_EFFECT_STATE &r = synth_effects[k];
        if (r.done_tick) continue;
        SYNTH_EFFECT_FN fn = synth_effect_patch(r.callback);
        if (!fn) r.callback = 0;  // an index written from outside that names no patch
        if (!fn && r.stop.load(std::memory_order_acquire) == 0) {
            if (once_a_second) syn_disable_inactive(synth_, own_first(k), nodes_);
            continue;
        }
        if (r.sync_wait.load(std::memory_order_acquire)) continue;
        if (r.delay > 0) {
            r.delay--;
            continue;
        }
        if (r.start_tick == 0) r.start_tick = ticks;
        int32_t result;
        int32_t stop = r.stop.exchange(0, std::memory_order_acq_rel);
        if (stop != 0 || !fn)
            result = stop;
        else
            result = fn(&r);
        if (result == EFFECT_RESULT_STOP) {
            syn_enable_range(synth_, own_first(k), own_last(k), 0);
            r.callback = 0;
            r.done_tick = ticks;
        } else if (result == EFFECT_RESULT_FINISHED) {
            r.callback = 0;
            r.done_tick = ticks;
        }
    }
    synth_->nodes_in_use = syn_find_last_used(synth_) + 1;
    return 1;
}
