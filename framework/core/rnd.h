// Random numbers: one generator, on the global state or on a state the caller holds.
#pragma once
#include <cstdint>

// Seeded at start-up from the clock; any code may read or set it.
extern uint32_t mrand_seed;

// An entry of a weighted list; a list ends with an entry whose three fields are 0.
// id and count belong to the caller; only weight steers the choice.
struct WEIGHTED_ITEM {
    int32_t id;
    int32_t count;
    int32_t weight;  // a negative weight counts as 0
};
static_assert(sizeof(WEIGHTED_ITEM) == 12);

// One step of the generator; returns the 16-bit output. Inline with the
// draws below: a tick of the world draws thousands of them.
inline uint32_t rnd_step(uint32_t *s) {
    uint32_t v = *s * 1103515245u + 12345u;
    uint32_t odd = (v & 1u) ? 0xD0000001u : 0u;
    v = v ^ (v >> 1) ^ odd;
    *s = v;
    return v >> 16;
}

// --- on a state the caller holds
inline int mrand_ex(uint32_t *state) { return static_cast<int>(rnd_step(state)); }
int rnd_ex(uint32_t *state, int a, int b);
inline float frnd_ex(uint32_t *state, float a, float b) {
    float r = static_cast<float>(rnd_step(state));
    return a + r * (b - a) / 65535.0f;
}
int rnd5050_ex(uint32_t *state);
float rndsign_ex(uint32_t *state);
int dice_ex(uint32_t *state, int n, int sides);
inline int onein_ex(uint32_t *state, int n) {
    if (n == 0) return 0;
    const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return rnd_step(state) % m == 0 ? 1 : 0;
}

// --- raw step and ranges on the global state
inline int mrand() { return mrand_ex(&mrand_seed); }  // 0..65535
int rnd(int a, int b);                // a..b inclusive, either order
inline float frnd(float a, float b) { return frnd_ex(&mrand_seed, a, b); }  // a..b, both ends reachable
int rnd5050();                        // 0 or 1
float rndsign();                      // -1.0 or +1.0
int dice(int n, int sides);           // sum of n dice of rnd(1, sides)
inline int onein(int n) { return onein_ex(&mrand_seed, n); }  // 1 with chance 1/|n|; 0 for n == 0 (no step)

// --- weighted choice (global state)
WEIGHTED_ITEM *choose_weighted_item(WEIGHTED_ITEM *list);
WEIGHTED_ITEM *choose_weighted_item_ex(WEIGHTED_ITEM *list, int cap);  // cap > 0 limits the weight total
int count_weighted_items(const WEIGHTED_ITEM *list);
