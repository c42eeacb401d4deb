/*
 * Records which sounds the code under test starts, in two separate ways. The log hooks the claim
 * tap and notes each claim at once, but reads its fields later, through settle(), which the next
 * claim and the queries call. SoundPool instead runs the real pool and counts the sounds still
 * waiting in it.
 */
#include "sound_kit.h"

#include <vector>

#include "framework/core/zov.h"
#include "src/sounds.h"

namespace {

struct Claim {
    SYNTH_EFFECT_FN patch;
    bool settled;
    float pitch;
    SoundFields fields;
};
std::vector<Claim> log_;

// The last claim is read when the next one comes or the log is asked: by then
// its caller has finished writing it.
void settle() {
    if (log_.empty() || log_.back().settled) return;
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    log_.back().pitch = fx ? fx->pitch : 0.0f;
    if (fx)
        log_.back().fields = {fx->i,    fx->j,         fx->max, fx->priority, fx->scale, fx->pitch, fx->freq, fx->freq2,
                              fx->filt, fx->filt_high, fx->q,   fx->duty,     fx->a,     fx->d,     fx->s,    fx->r,
                              fx->delay};
    log_.back().settled = true;
}

void tap(SYNTH_EFFECT_FN patch) {
    settle();
    // The new entry stays unsettled with zeroed fields; the previous one had to be settled first,
    // because settle() only looks at the last entry.
    log_.push_back({patch, false, 0.0f, {}});
}

int count(SYNTH_EFFECT_FN patch, bool any_pitch, float pitch) {
    settle();
    int n = 0;
    // The pitch is compared exactly, so a test must pass the very float the caller computed.
    for (const Claim &c : log_) n += c.patch == patch && (any_pitch || c.pitch == pitch);
    return n;
}

}  // namespace

void sound_log_start() {
    log_.clear();
    sound_set_claim_tap(tap);
}

void sound_log_stop() { sound_set_claim_tap(nullptr); }

int sounds_of(SYNTH_EFFECT_FN patch) { return count(patch, true, 0.0f); }
int sounds_of(SYNTH_EFFECT_FN patch, float pitch) { return count(patch, false, pitch); }

int sounds_logged() { return static_cast<int>(log_.size()); }

bool sound_last_of(SYNTH_EFFECT_FN patch, SoundFields *out) {
    settle();
    // Searched from the newest claim back; when none matches, *out is left as it was.
    for (auto c = log_.rbegin(); c != log_.rend(); ++c)
        if (c->patch == patch) {
            *out = c->fields;
            return true;
        }
    return false;
}

namespace kit {

SoundPool::SoundPool() {
    reset();
    zov_settings.synth_on = 1;
}

SoundPool::~SoundPool() {
    zov_settings.synth_on = 0;
    synth_effects_reset();
    sounds_reset();
}

void SoundPool::reset() {
    synth_effects_reset();
    synth_effects_init(8, 10);
    sounds_reset();
}

int SoundPool::take(SYNTH_EFFECT_FN patch) {
    int n = 0;
    for (int k = 0; k < synth_effects_max(); ++k) {
        SYNTH_EFFECT_STATE *fx = synth_effect_get(k);
        // Effects hold a registered number instead of the function pointer, so the patch is
        // registered to get the number to compare.
        n += fx->callback == synth_effect_register(patch) && fx->sync_wait;
    }
    reset();
    return n;
}

}  // namespace kit
