#include "framework/extras/particles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/error.h"
#include "framework/core/poly.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"

int32_t max_particles = PARTICLE_MAX;

namespace {

// The ring. Callers reach slots through the pointers handed out and particle_get.
// Zeroed by particles_init: when a mission starts or its view changes map,
// when the title world, the road or the intro is set up, and by the editor.
PARTICLE particles[PARTICLE_MAX];

int32_t default_draw(PARTICLE *p);
int32_t flash_draw(PARTICLE *p);

// Built-in hooks sit at the indices the PARTICLE_FN_ constants name; the rest is
// filled by particle_fn_register and lives until exit.
PARTICLE_FN fn_table[PARTICLE_FN_MAX] = {
    nullptr,
    particle_default_update,
    particle_update_accel3,
    default_draw,
    particle_default_alpha_draw,
    particle_default_additive_draw,
    flash_draw,
};
int32_t fn_count = PARTICLE_FN_BUILTIN_COUNT;

// Ring state, reset by particles_init.
int32_t cursor = 0;                  // slot handed out last
int32_t live = 0;                    // found by the last update, plus allocations since
int32_t order_count = 0;             // entries of particle_order built by the last update
int32_t order_buffers[2][PARTICLE_MAX + 1];  // the merge stores one past its last entry
int32_t *particle_order = order_buffers[0];  // the last update's order; while one runs, the slots it listed
bool initialised = false;
PARTICLE_CAMERA_FN camera_callback = nullptr;
PARTICLE dummy;
constexpr int32_t prefetch_ahead = 6;  // particles fetched ahead of the drawing

int32_t default_draw(PARTICLE *p) {
    turtle_set_rgb(1, 1, 0);
    poly_circle(10, 4);
    return 0;
}

int32_t flash_draw(PARTICLE *p) {
    turtle_set_rgb(p->r, p->g, p->b);
    poly_bar(3 * p->scale, 10 * p->scale, 0);
    poly_bar(3 * p->scale, -10 * p->scale, 0);
    return 0;
}

// Drawing order: depth key, then age, then slot so equal keys never swap.
// The key packs order and start tick so the sort compares one unsigned integer.
struct SortEntry {
    uint64_t key;
    int32_t slot;
};

// The last update's order is sorted_count slots in one of the two buffers, each at the key
// slot_key holds for it; the next update lists its slots in the other and builds its
// order there. The order is total, so rebuilding it from the last one gives what a full
// sort would.
SortEntry moved[PARTICLE_MAX + 1], moved_scratch[PARTICLE_MAX];
int32_t sorted_count = 0;
uint32_t sorted_serial = 0;            // serial of the update that built the last order; 0: none
uint64_t slot_key[PARTICLE_MAX];       // the key of each listed slot, as last sorted
uint32_t listed_serial[PARTICLE_MAX];  // == serial: slot is in this update's order
uint32_t kept_serial[PARTICLE_MAX];    // == serial: slot keeps its place from the last order
uint32_t serial = 0;

// Signed order and age, each with its top bit flipped, order as unsigned words.
uint64_t sort_key(const PARTICLE &p) {
    const uint32_t order = static_cast<uint32_t>(p.order) ^ 0x80000000u, age = static_cast<uint32_t>(p.start_tick) ^ 0x80000000u;
    return uint64_t{order} << 32 | age;
}

// A slot's address, held in a register by the loops: left to itself the compiler forms it
// again from the slot at every use, a multiply each time.
inline PARTICLE *slot_at(int32_t slot) {
    PARTICLE *p = &particles[slot];
    asm("" : "+r"(p));
    return p;
}

int32_t *other_buffer(const int32_t *buffer) { return buffer == order_buffers[0] ? order_buffers[1] : order_buffers[0]; }

// A new serial for the order the update builds.
void start_order() {
    if (++serial == 0) {
        std::memset(listed_serial, 0, sizeof listed_serial);
        std::memset(kept_serial, 0, sizeof kept_serial);
        serial = 1;
        sorted_serial = 0;
    }
}

// Sorts moved by key, then slot. Keys that moved at random make a comparison sort guess
// its jumps wrong about every other time: a radix sort has none to guess. Least significant
// digit first, slot before key (unless moved is in slot order already), each pass stable;
// digits no two entries differ in are skipped, which is most of them (a key's age rarely
// varies much, nor its order).
void sort_moved(int32_t count, bool slots_ascending) {
    if (count < 2) return;
    uint64_t key_or = 0, key_and = ~uint64_t{0};
    uint32_t slot_or = 0, slot_and = ~uint32_t{0};
    for (int32_t n = 0; n < count; ++n) {
        const uint64_t key = moved[n].key;
        const uint32_t slot = static_cast<uint32_t>(moved[n].slot);
        key_or |= key, key_and &= key;
        slot_or |= slot, slot_and &= slot;
    }
    SortEntry *from = moved, *to = moved_scratch;
    // Digits 0..3 are the slot's bytes, 4..11 the key's. A digit holds every bit all entries
    // have and none that no entry has, so its values lie between those two.
    for (int digit = 0; digit < 12; ++digit) {
        const bool of_slot = digit < 4;
        if (of_slot && slots_ascending) continue;  // in slot order already
        const int shift = 8 * (of_slot ? digit : digit - 4);
        const uint32_t lo = static_cast<uint32_t>((of_slot ? uint64_t{slot_and} : key_and) >> shift & 255);
        const uint32_t hi = static_cast<uint32_t>((of_slot ? uint64_t{slot_or} : key_or) >> shift & 255);
        if (lo == hi) continue;
        const auto bucket_of = [of_slot, shift, lo](const SortEntry &e) {
            const uint64_t word = of_slot ? uint64_t{static_cast<uint32_t>(e.slot)} : e.key;
            return static_cast<size_t>((word >> shift & 255) - lo);
        };
        int32_t start[256];
        const uint32_t buckets = hi - lo + 1;
        std::memset(start, 0, sizeof(int32_t) * buckets);
        for (int32_t n = 0; n < count; ++n) ++start[bucket_of(from[n])];
        for (uint32_t b = 0, at = 0; b < buckets; ++b) {
            const int32_t size = start[b];
            start[b] = static_cast<int32_t>(at);
            at += static_cast<uint32_t>(size);
        }
        for (int32_t n = 0; n < count; ++n) to[start[bucket_of(from[n])]++] = from[n];
        std::swap(from, to);
    }
    if (from != moved) std::memcpy(moved, from, sizeof(SortEntry) * static_cast<size_t>(count));
}

// Keys barely change between ticks: the slots whose key stayed are still in order, so only
// the changed and new ones (moved) are sorted and merged in, over the listing. A slot is
// kept once, even if the last order had it twice.
void merge_order(int32_t moved_count, bool slots_ascending) {
    sort_moved(moved_count, slots_ascending);
    moved[moved_count] = {~uint64_t{0}, INT32_MAX};  // sorts after every slot
    const int32_t *last = other_buffer(particle_order);
    int32_t *const out = particle_order;
    int32_t *o = out;
    const SortEntry *mv = moved;
    const uint32_t now = serial;  // kept_serial's stores could change serial, as far as the compiler knows
    // Key, then slot, as one 128-bit word: one compare without a jump. A slot that is not
    // kept counts as 0, before every moved one.
    using Word = unsigned __int128;
    const auto word_of = [](uint64_t key, int32_t slot, uint64_t mask) {
        return static_cast<Word>(key & mask) << 64 | (static_cast<uint32_t>(slot) & mask);
    };
    Word next = word_of(mv->key, mv->slot, ~uint64_t{0});
    // Only moved slots that sort before a kept one take the branch; the rest is stepped
    // through without one.
    for (const int32_t *at = last, *end = last + sorted_count; at != end; ++at) {
        const int32_t slot = *at;
        const bool keep = kept_serial[slot] == now;
        const Word here = word_of(slot_key[slot], slot, uint64_t{0} - keep);
        while (next < here) {
            *o++ = mv->slot;
            ++mv;
            next = word_of(mv->key, mv->slot, ~uint64_t{0});
        }
        kept_serial[slot] = 0;
        *o = slot;
        o += keep;
    }
    for (const SortEntry *end = moved + moved_count; mv < end; ++mv) *o++ = mv->slot;
    const int32_t count = static_cast<int32_t>(o - out);
    sorted_count = count;
    sorted_serial = serial;
    order_count = count;  // what was merged, never a tail of the listing past it
}

// When a script hook ran it may have moved a key the update had gone past: a slot keeps its
// place only if its key now is still the one it was listed with. A hook may also have freed a
// slot already listed, or sent the pass back to one it listed that then ran out: such a slot
// leaves the order (it could be handed out again before the drawing).
void sort_order_afresh() {
    int32_t moved_count = 0;
    for (int32_t n = 0; n < order_count; ++n) {
        const int32_t slot = particle_order[n];
        if (particles[slot].update == PARTICLE_FN_NONE) {
            kept_serial[slot] = 0;
            continue;
        }
        const uint64_t key = sort_key(particles[slot]);
        const bool keep = kept_serial[slot] == serial && slot_key[slot] == key;
        kept_serial[slot] = keep ? serial : 0;
        slot_key[slot] = key;
        moved[moved_count] = {key, slot};
        moved_count += !keep;
    }
    merge_order(moved_count, false);
}

// The built-in moves, inline in the update loop.
inline void move(PARTICLE *p) {
    p->pos_x += p->vel_x;
    p->pos_y += p->vel_y;
    p->angle += p->rotate;
    p->scale *= p->grow;
    p->scalex *= p->growx;
    p->scaley *= p->growy;
}

inline void move_accel3(PARTICLE *p) {
    p->vel_x += p->accel_x;
    p->vel_y += p->accel_y;
    p->vel_z += p->accel_z;
    p->pos_z += p->vel_z;
    move(p);
}

void free_slot(PARTICLE *p) {
    p->update = PARTICLE_FN_NONE;
    p->draw = PARTICLE_FN_NONE;
    p->ticks = 0;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

PARTICLE_FN hook_at(int32_t index) { return index <= 0 || index >= fn_count ? nullptr : fn_table[index]; }

// The fade factor of the built-in sprite hooks.
float fade_of(const PARTICLE *p) {
    float g = 1;
    if (p->fade_out != 0) g = std::min((static_cast<float>(p->ticks) + 1) / p->fade_out, 1.0f);
    if (p->fade_in != 0) g *= clamp01(static_cast<float>(p->total_ticks - p->ticks) / p->fade_in);
    return g;
}

// The fade and scale the built-in sprite hooks put on a pen.
float pen_fade(const PARTICLE *p, TURTLE &pen) {
    pen.scalex = p->scale * pen.scalex * p->scalex;
    pen.scaley = p->scale * pen.scaley * p->scaley;
    return fade_of(p);
}

void sprite_draw(const PARTICLE *p, TURTLE &pen, bool additive) {
    float g = pen_fade(p, pen);
    if (additive) {
        pen.r *= g;
        pen.g *= g;
        pen.b *= g;
    } else {
        pen.a *= g;
    }
    sprite_batch_plot_with(pen, sprite_get(p->spriteid), p->flipx, additive ? 1 : 0);
}

// What a built-in sprite hook reads of its sprite, kept while the particles drawn in a
// row share one. Nothing in the loop changes a sprite; anything it calls out to might.
struct SpriteTerms {
    bool known = false;  // none taken yet
    int32_t id = 0;
    SPRITE *s = nullptr;
    bool on_page = false;  // an unused record draws nothing
    uint64_t tail[4]{};    // each corner's z and texel words, as they lie in the vertex
    double half_w = 0, half_h = 0, offset_x = 0, offset_y = 0;  // in pairs, as the lanes load them

    void take(int32_t sprite_id, float z) {
        if (known && sprite_id == id) return;
        known = true;
        id = sprite_id;
        s = sprite_get(sprite_id);
        on_page = s->atlas != nullptr;
        if (!on_page) return;
        const SPRITE_UV uv = sprite_uv(*s, s->atlas->height);
        const int16_t corner_uv[4][2] = {{uv.u0, uv.v0}, {uv.u0, uv.v1}, {uv.u1, uv.v0}, {uv.u1, uv.v1}};
        for (int k = 0; k < 4; ++k) {
            SPRITE_VERTEX v{};
            v.z = z;
            std::memcpy(&v.u, corner_uv[k], 4);
            std::memcpy(&tail[k], &v.z, 8);
        }
        half_w = s->w / 2.0, half_h = s->h / 2.0;
        offset_x = s->offset_x, offset_y = -s->offset_y;
    }
};

// A colour's four channels as they lie in a particle and in the pen, worked side by side:
// each lane rounds as the channel's own float operation would.
typedef float Rgba __attribute__((vector_size(16)));
typedef int32_t RgbaMask __attribute__((vector_size(16)));
typedef double Pair __attribute__((vector_size(16)));
// The channels a built-in sprite's fade scales: alpha, or red, green and blue when additive.
constexpr RgbaMask fade_lanes[2] = {{0, 0, 0, -1}, {-1, -1, -1, 0}};

// The built-in sprites the drawing loop has queued quads for and not filled yet. All a
// quad needs is read when its particle is queued, so filling later gives the same bytes;
// whatever the loop calls out to (a hook, the camera, the recorder) may read or draw the
// batches, and a batch that grows moves its quads, so the queue is filled first.
constexpr int queue_size = 32;
struct SpriteQueue {
    alignas(16) float x[queue_size + 1], ny[queue_size + 1];  // offsets from the pen, y negated
    alignas(16) double angle[queue_size + 1], sx[queue_size + 1], sy[queue_size + 1];
    uint32_t colour[queue_size + 1];
    const SpriteTerms *terms[queue_size + 1];
    SPRITE_QUAD *quad[queue_size];
    SpriteTerms held[queue_size];  // the terms as they were when an entry was queued
} queue;

// A corner of the quad as sprite_quad_set_uv sets it (m2 is m1), its z and texel words
// stored in one go.
inline void corner_set(SPRITE_VERTEX &v, double x, double y, double ox, double oy, double m0, double m1, double m3,
                       uint64_t tail, uint32_t colour) {
    v.x = static_cast<float>(x + ox * m1 + oy * m3);
    v.y = static_cast<float>(y - (oy * m1 + ox * m0));
    std::memcpy(&v.z, &tail, 8);
    std::memcpy(&v.r, &colour, 4);
}

#if defined(__SSE2__)
// sine_lookup of angle, angle + 90 and angle + 180 for both lanes. The quick index holds
// while a product is not a whole number; a product the 32-bit conversion cannot hold (it
// answers INT32_MIN) sends both lanes the scalar way.
inline void turn_terms(__m128d angle, __m128d &m3, __m128d &m1, __m128d &m0) {
    const __m128d c = _mm_set1_pd(static_cast<double>(22.755556f));
    const __m128d p3 = _mm_mul_pd(angle, c), p1 = _mm_mul_pd(_mm_add_pd(angle, _mm_set1_pd(90)), c),
                  p0 = _mm_mul_pd(_mm_add_pd(angle, _mm_set1_pd(180)), c);
    const __m128i i3 = _mm_cvttpd_epi32(p3), i1 = _mm_cvttpd_epi32(p1), i0 = _mm_cvttpd_epi32(p0);
    const __m128i i31 = _mm_unpacklo_epi64(i3, i1);
    const int whole = _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(i3), p3)) | _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(i1), p1)) |
                      _mm_movemask_pd(_mm_cmpeq_pd(_mm_cvtepi32_pd(i0), p0));
    const __m128i least = _mm_set1_epi32(INT32_MIN);
    const int outside = _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(_mm_cmpeq_epi32(i31, least),
                                                                      _mm_unpacklo_epi64(_mm_cmpeq_epi32(i0, least), _mm_setzero_si128()))));
    if ((whole | outside) == 0) {
        const __m128i mask = _mm_set1_epi32(SINE_TABLE_SIZE - 1);
        const __m128i k31 = _mm_and_si128(i31, mask);
        const uint64_t k3 = static_cast<uint64_t>(_mm_cvtsi128_si64(k31));
        const uint64_t k1 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(k31, k31)));
        const uint64_t k0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_and_si128(i0, mask)));
        m3 = _mm_cvtps_pd(_mm_setr_ps(_sine_table[k3 & 0xffffffffu], _sine_table[k3 >> 32], 0, 0));
        m1 = _mm_cvtps_pd(_mm_setr_ps(_sine_table[k1 & 0xffffffffu], _sine_table[k1 >> 32], 0, 0));
        m0 = _mm_cvtps_pd(_mm_setr_ps(_sine_table[k0 & 0xffffffffu], _sine_table[k0 >> 32], 0, 0));
        return;
    }
    alignas(16) double a[2];
    _mm_store_pd(a, angle);
    m3 = _mm_setr_pd(sine_lookup(a[0]), sine_lookup(a[1]));
    m1 = _mm_setr_pd(sine_lookup(a[0] + 90), sine_lookup(a[1] + 90));
    m0 = _mm_setr_pd(sine_lookup(a[0] + 180), sine_lookup(a[1] + 180));
}
#endif

// The quads the queue holds, as turtle_pen_trans, turtle_pen_turn and
// sprite_batch_plot_with give them from the pen the loop starts every particle with.
void fill_queued(const TURTLE &base, int count) {
    SpriteQueue &q = queue;
#if defined(__SSE2__)
    // Each lane forms the scalar code's products and sums with the same operands in the
    // same order, so it rounds as the scalar code would.
    if (count & 1) {
        q.x[count] = q.x[count - 1], q.ny[count] = q.ny[count - 1];
        q.angle[count] = q.angle[count - 1], q.sx[count] = q.sx[count - 1], q.sy[count] = q.sy[count - 1];
        q.terms[count] = q.terms[count - 1];
    }
    const __m128d bx = _mm_set1_pd(base.x), by = _mm_set1_pd(base.y), bsx = _mm_set1_pd(base.scalex),
                  bsy = _mm_set1_pd(base.scaley), bm0 = _mm_set1_pd(base.m0), bm1 = _mm_set1_pd(base.m1),
                  bm2 = _mm_set1_pd(base.m2), bm3 = _mm_set1_pd(base.m3);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (int i = 0; i < count; i += 2) {
        const __m128d tx = _mm_mul_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&q.x[i])))), bsx);
        const __m128d ty = _mm_mul_pd(_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&q.ny[i])))), bsy);
        __m128d px = _mm_add_pd(bx, _mm_add_pd(_mm_mul_pd(tx, bm1), _mm_mul_pd(ty, bm3)));
        __m128d py = _mm_sub_pd(by, _mm_add_pd(_mm_mul_pd(ty, bm2), _mm_mul_pd(tx, bm0)));
        __m128d m3, m1, m0;
        turn_terms(_mm_load_pd(&q.angle[i]), m3, m1, m0);

        const SpriteTerms *ta = q.terms[i], *tb = q.terms[i + 1];
        const __m128d half_a = _mm_loadu_pd(&ta->half_w), half_b = _mm_loadu_pd(&tb->half_w);
        const __m128d off_a = _mm_loadu_pd(&ta->offset_x), off_b = _mm_loadu_pd(&tb->offset_x);
        const __m128d sx = _mm_load_pd(&q.sx[i]), sy = _mm_load_pd(&q.sy[i]);
        const __m128d ox = _mm_mul_pd(_mm_unpacklo_pd(off_a, off_b), sx), oy = _mm_mul_pd(_mm_unpackhi_pd(off_a, off_b), sy);
        px = _mm_add_pd(px, _mm_add_pd(_mm_mul_pd(ox, m1), _mm_mul_pd(oy, m3)));
        py = _mm_sub_pd(py, _mm_add_pd(_mm_mul_pd(oy, m1), _mm_mul_pd(ox, m0)));
        // The corners' offsets: ox is -hw, -hw, +hw, +hw and oy +hh, -hh, +hh, -hh.
        const __m128d hw = _mm_mul_pd(_mm_unpacklo_pd(half_a, half_b), sx), hh = _mm_mul_pd(_mm_unpackhi_pd(half_a, half_b), sy);
        const __m128d nhw = _mm_xor_pd(hw, sign), nhh = _mm_xor_pd(hh, sign);
        const __m128d left = _mm_add_pd(px, _mm_mul_pd(nhw, m1)), right = _mm_add_pd(px, _mm_mul_pd(hw, m1));
        const __m128d up = _mm_mul_pd(hh, m3), down = _mm_mul_pd(nhh, m3);
        const __m128d hh_m1 = _mm_mul_pd(hh, m1), nhh_m1 = _mm_mul_pd(nhh, m1), hw_m0 = _mm_mul_pd(hw, m0), nhw_m0 = _mm_mul_pd(nhw, m0);
        const __m128d vx[4] = {_mm_add_pd(left, up), _mm_add_pd(left, down), _mm_add_pd(right, up), _mm_add_pd(right, down)};
        const __m128d vy[4] = {_mm_sub_pd(py, _mm_add_pd(hh_m1, nhw_m0)), _mm_sub_pd(py, _mm_add_pd(nhh_m1, nhw_m0)),
                               _mm_sub_pd(py, _mm_add_pd(hh_m1, hw_m0)), _mm_sub_pd(py, _mm_add_pd(nhh_m1, hw_m0))};
        // Each corner's x and y of both lanes as floats: xa, ya, xb, yb.
        __m128d xy[4];
        for (int k = 0; k < 4; ++k) xy[k] = _mm_castps_pd(_mm_unpacklo_ps(_mm_cvtpd_ps(vx[k]), _mm_cvtpd_ps(vy[k])));
        // A corner's first 16 bytes in one store: x, y, then the z and texel words.
        const auto corners = [&xy](SPRITE_QUAD *quad, const SpriteTerms *t, uint32_t colour, bool high) {
            const __m128d tail01 = _mm_loadu_pd(reinterpret_cast<const double *>(&t->tail[0]));
            const __m128d tail23 = _mm_loadu_pd(reinterpret_cast<const double *>(&t->tail[2]));
            const __m128d head[4] = {high ? _mm_shuffle_pd(xy[0], tail01, 1) : _mm_shuffle_pd(xy[0], tail01, 0),
                                     high ? _mm_shuffle_pd(xy[1], tail01, 3) : _mm_shuffle_pd(xy[1], tail01, 2),
                                     high ? _mm_shuffle_pd(xy[2], tail23, 1) : _mm_shuffle_pd(xy[2], tail23, 0),
                                     high ? _mm_shuffle_pd(xy[3], tail23, 3) : _mm_shuffle_pd(xy[3], tail23, 2)};
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_pd(reinterpret_cast<double *>(&quad->v[k].x), head[k]);
                std::memcpy(&quad->v[k].r, &colour, 4);
            }
        };
        corners(q.quad[i], ta, q.colour[i], false);
        if (i + 1 == count) break;
        corners(q.quad[i + 1], tb, q.colour[i + 1], true);
    }
#else
    for (int i = 0; i < count; ++i) {
        const SpriteTerms &t = *q.terms[i];
        const double tx = static_cast<double>(q.x[i]) * base.scalex, ty = static_cast<double>(q.ny[i]) * base.scaley;
        double px = base.x + (tx * base.m1 + ty * base.m3);
        double py = base.y - (ty * base.m2 + tx * base.m0);
        const double m3 = sine_lookup(q.angle[i]), m1 = sine_lookup(q.angle[i] + 90), m0 = sine_lookup(q.angle[i] + 180);
        const double sx = q.sx[i], sy = q.sy[i];
        const double ox = t.offset_x * sx, oy = t.offset_y * sy;
        px += ox * m1 + oy * m3;
        py -= oy * m1 + ox * m0;
        const double hw = t.half_w * sx, hh = t.half_h * sy;
        SPRITE_QUAD *quad = q.quad[i];
        corner_set(quad->v[0], px, py, -hw, +hh, m0, m1, m3, t.tail[0], q.colour[i]);
        corner_set(quad->v[1], px, py, -hw, -hh, m0, m1, m3, t.tail[1], q.colour[i]);
        corner_set(quad->v[2], px, py, +hw, +hh, m0, m1, m3, t.tail[2], q.colour[i]);
        corner_set(quad->v[3], px, py, +hw, -hh, m0, m1, m3, t.tail[3], q.colour[i]);
    }
#endif
}

}  // namespace

// --- ring

void particles_init() {
    std::memset(particles, 0, sizeof particles);
    std::memset(order_buffers, 0, sizeof order_buffers);
    particle_order = order_buffers[0];
    std::memset(&dummy, 0, sizeof dummy);
    cursor = 0;
    live = 0;
    order_count = 0;
    sorted_count = 0;
    sorted_serial = 0;
    camera_callback = nullptr;
    initialised = true;
}

void particles_set_max(int32_t count) { max_particles = std::clamp<int32_t>(count, 0, PARTICLE_MAX); }

PARTICLE *particle_new() {
    int32_t probes = std::clamp<int32_t>(max_particles, 0, PARTICLE_MAX);
    for (int32_t n = 0; n < probes; ++n) {
        int32_t i = (cursor + n) & (PARTICLE_MAX - 1);
        PARTICLE *p = &particles[i];
        if (p->update != PARTICLE_FN_NONE) continue;
        cursor = i;
        std::memset(p, 0, sizeof *p);
        p->id = i;
        p->scale = p->scalex = p->scaley = 1;
        p->grow = p->growx = p->growy = 1;
        p->r = p->g = p->b = p->a = 1;
        p->ticks = 1;
        p->update = PARTICLE_FN_DEFAULT_UPDATE;
        p->draw = PARTICLE_FN_DEFAULT_DRAW;
        p->start_tick = zov_ticks.load(std::memory_order_relaxed);
        ++live;
        return p;
    }
    return particle_dummy();
}

void particle_free(PARTICLE *p) {
    CHECK_OR_RETURN(p != nullptr);
    free_slot(p);
}

PARTICLE *particle_dummy() {
    std::memset(&dummy, 0, sizeof dummy);
    return &dummy;
}

PARTICLE *particle_get(int32_t index) {
    CHECK_OR_RETURN(index >= 0 && index < PARTICLE_MAX, particle_dummy());
    return &particles[index];
}

int32_t particle_id(const PARTICLE *p) {
    CHECK_OR_RETURN(p != nullptr, -1);
    if (!particle_is_valid(p)) return -1;
    return static_cast<int32_t>(p - particles);
}

int particle_is_valid(const void *p) {
    // Compared as addresses so that a pointer below the ring never yields a negative index.
    auto a = reinterpret_cast<uintptr_t>(p);
    auto lo = reinterpret_cast<uintptr_t>(&particles[0]);
    auto hi = reinterpret_cast<uintptr_t>(&particles[PARTICLE_MAX]);
    if (a < lo || a >= hi) return 0;
    return (a - lo) % sizeof(PARTICLE) == 0;
}

int particle_is_active(const void *p) {
    return particle_is_valid(p) && static_cast<const PARTICLE *>(p)->update != PARTICLE_FN_NONE;
}

int32_t particles_active() { return live; }

// --- function table

int32_t particle_fn_register(PARTICLE_FN fn) {
    CHECK_OR_RETURN(fn != nullptr, PARTICLE_FN_NONE);
    for (int32_t i = 1; i < fn_count; ++i)
        if (fn_table[i] == fn) return i;
    CHECK_OR_RETURN(fn_count < PARTICLE_FN_MAX, PARTICLE_FN_NONE);
    fn_table[fn_count] = fn;
    return fn_count++;
}

PARTICLE_FN particle_fn_get(int32_t index) { return hook_at(index); }

// --- per tick and drawing

void particles_update() {
    if (!initialised) particles_init();
    live = 0;
    order_count = 0;
    start_order();
    particle_order = other_buffer(particle_order);  // the last order stays in the other
    // A slot stays in its place when the last order listed it with the key it has now.
    // Without a last order no slot stays, not even one this update comes to twice
    // (a hook that adds a particle moves the pass back over slots it listed).
    const uint32_t last = sorted_serial;
    const bool have_last = sorted_serial != 0;
    bool keys_stale = false;  // a script hook ran: it may have moved another particle's key
    // Kept in registers; a script hook may read them or add particles, so they are handed
    // back around its call.
    int32_t at = cursor, found = 0, listed = 0, moved_count = 0;
    const int32_t visits = std::clamp<int32_t>(max_particles, 0, PARTICLE_MAX);
    for (int32_t n = 0; n < visits; ++n) {
        const int32_t i = (at - n) & (PARTICLE_MAX - 1);
        PARTICLE *p = slot_at(i);
        if (p->update == PARTICLE_FN_NONE) continue;
        if (p->ticks <= 0) {
            free_slot(p);
            continue;
        }
        if (p->wait > 0) {
            --p->wait;
        } else {
            // The built-in moves are called directly: most particles use them.
            const int32_t hook = p->update;
            const bool builtin = hook == PARTICLE_FN_DEFAULT_UPDATE || hook == PARTICLE_FN_UPDATE_ACCEL3;
            PARTICLE_FN fn = builtin ? nullptr : hook_at(hook);
            if (!builtin && fn == nullptr) {
                // A hook index written from outside that names no function.
                ERR_LOG(ERR_CODE_SURVIVED, "particle update hook out of range");
                free_slot(p);
                continue;
            }
            if (p->total_ticks == 0) p->total_ticks = p->ticks;
            --p->ticks;
            if (hook == PARTICLE_FN_DEFAULT_UPDATE)
                move(p);
            else if (hook == PARTICLE_FN_UPDATE_ACCEL3)
                move_accel3(p);
            else {
                live = found;
                order_count = listed;
                fn(p);
                found = live;
                listed = order_count;
                at = cursor;
                keys_stale = true;
            }
        }
        particle_order[listed++] = i;
        const uint64_t key = sort_key(*p);
        const bool stays = have_last & (listed_serial[i] == last) & (slot_key[i] == key);
        listed_serial[i] = serial;
        slot_key[i] = key;
        kept_serial[i] = stays ? serial : 0;
        moved[moved_count] = {key, i};
        moved_count += !stays;
        ++found;
    }
    live = found;
    order_count = listed;
    if (keys_stale) {
        sort_order_afresh();
    } else {
        // No hook ran: the slots were listed from at down, then on from the top, and each
        // of the two runs of moved, turned round, is in slot order.
        int32_t low = 0;
        for (int32_t n = 0; n < moved_count; ++n) low += moved[n].slot <= at;
        std::reverse(moved, moved + low);
        std::reverse(moved + low, moved + moved_count);
        merge_order(moved_count, true);
    }
}

int32_t particles_draw_ex(int32_t screen, float cam_x, float cam_y, int32_t layer_key) {
    if (!initialised || live == 0 || order_count == 0) return 0;
    const TURTLE saved = turtle;
    Rgba saved_colour;
    std::memcpy(&saved_colour, &saved.r, sizeof saved_colour);
    const Pair saved_scale = {saved.scalex, saved.scaley};
    const bool on_screen = screen != 0;
    const int32_t now = zov_ticks.load(std::memory_order_relaxed);
    const uint8_t layer = static_cast<uint8_t>(layer_key & 255);
    const bool recording = sprite_plot_recording();  // the recorder sees plots through sprite_batch_plot_with
    int32_t result = 0;
    SpriteTerms terms;
    int queued = 0;                      // entries of the queue in use
    const SpriteTerms *held = nullptr;   // the queue's copy of terms
    const auto fill = [&] {
        if (queued == 0) return;
        fill_queued(saved, queued);
        queued = 0;
        held = nullptr;
    };
    for (int32_t n = 0; n < order_count; ++n) {
        // The order jumps about the ring: fetch a few particles ahead.
        if (n + prefetch_ahead < order_count) {
            const char *ahead = reinterpret_cast<const char *>(&particles[particle_order[n + prefetch_ahead]]);
            for (size_t line = 0; line < sizeof(PARTICLE); line += 64) __builtin_prefetch(ahead + line);
        }
        PARTICLE *p = slot_at(particle_order[n]);
        if (p->id < 0 || p->update == PARTICLE_FN_NONE) continue;
        // The built-in sprite hooks sit in the table for good: only other hooks are looked up.
        const bool builtin_sprite = p->draw == PARTICLE_FN_ALPHA_DRAW || p->draw == PARTICLE_FN_ADDITIVE_DRAW;
        PARTICLE_FN fn = builtin_sprite ? nullptr : hook_at(p->draw);
        if ((!builtin_sprite && fn == nullptr) || p->layer != layer) continue;
        if ((p->screen != 0) != on_screen) continue;
        if (p->wait > 0 || p->drawn_tick == now) continue;
        p->drawn_tick = now;

        float x, y;
        if (camera_callback) {
            fill();
            VEC2 o = camera_callback(p->pos_x, p->pos_y, cam_x, cam_y);
            terms = SpriteTerms{};
            x = o.x;
            y = o.y;
        } else {
            x = p->pos_x - cam_x;
            y = p->pos_y + p->pos_z - cam_y;
        }
        // Looked up before the pen work: every vector register is lost across a call.
        if (builtin_sprite && !recording) terms.take(p->spriteid, static_cast<float>(saved.z));

        Rgba colour;
        std::memcpy(&colour, &p->r, sizeof colour);
        if (p->colour_fade) {
            // A particle still waiting has no life counted yet: show its start colour.
            float f = p->total_ticks != 0 ? static_cast<float>(p->ticks) / static_cast<float>(p->total_ticks) : 1.0f;
            Rgba end;
            std::memcpy(&end, &p->end_r, sizeof end);
            colour = f * colour + (1 - f) * end;
        }
        if (p->global_colour) colour *= saved_colour;
        if (builtin_sprite && !recording) {
            // sprite_draw: what the quad needs is read now, the quad filled with the queue.
            result = 0;
            if (!terms.on_page) continue;
            const bool additive = p->draw == PARTICLE_FN_ADDITIVE_DRAW;
            // Alpha and additive sprites come in any mix: select the channels the fade
            // scales by a mask, don't branch. A channel times 1 is itself, or a NaN the
            // colour word clamps to 0 all the same.
            const RgbaMask faded = fade_lanes[additive];
            const float g = fade_of(p);
            const Rgba fade = {g, g, g, g}, one = {1, 1, 1, 1};
            colour *= reinterpret_cast<Rgba>((reinterpret_cast<RgbaMask>(fade) & faded) | (reinterpret_cast<RgbaMask>(one) & ~faded));
            // A batch that grows moves its quads, the queued ones too: fill them first.
            const SPRITE_BATCH &slot = terms.s->atlas->batches[additive];
            SPRITE_QUAD *quad;
            if (slot.count < slot.capacity && slot.count < slot.limit) {
                quad = sprite_batch_add(terms.s, additive);  // the same tests: they fold
            } else {
                fill();
                quad = sprite_batch_add(terms.s, additive);
                if (!quad) continue;
            }
            SpriteQueue &q = queue;
            const int k = queued;
            if (!held || held->id != terms.id) {
                q.held[k] = terms;
                held = &q.held[k];
            }
            q.terms[k] = held;
            q.quad[k] = quad;
            q.x[k] = x;
            q.ny[k] = -y;
            q.angle[k] = saved.angle + p->angle;
            // Both scales side by side, each lane the scalar product in the same order.
            const double scale = p->scale;
            Pair sxy = Pair{scale, scale} * saved_scale * Pair{p->scalex, p->scaley};
            if (p->flipx) sxy[0] = -sxy[0];
            q.sx[k] = sxy[0];
            q.sy[k] = sxy[1];
            q.colour[k] = turtle_color_word(colour[0], colour[1], colour[2], colour[3]);
            if (++queued == queue_size) fill();
            continue;
        }
        fill();
        TURTLE pen = saved;
        pen.r = colour[0];
        pen.g = colour[1];
        pen.b = colour[2];
        pen.a = colour[3];
        turtle_pen_trans(pen, x, -y);
        turtle_pen_turn(pen, p->angle);
        // The built-in sprite hooks draw from the copy; any other hook gets the global pen.
        if (builtin_sprite) {
            sprite_draw(p, pen, p->draw == PARTICLE_FN_ADDITIVE_DRAW);
            result = 0;
        } else {
            turtle = pen;
            result = fn(p);
            turtle = saved;
        }
        terms = SpriteTerms{};
    }
    fill();
    return result;
}

int32_t particles_draw(int32_t screen, float cam_x, float cam_y) { return particles_draw_ex(screen, cam_x, cam_y, 0); }

void particles_set_camera_offset_callback(PARTICLE_CAMERA_FN fn) { camera_callback = fn; }

int32_t particles_order_count() { return order_count; }

int32_t particles_order_at(int32_t n) {
    if (n < 0 || n >= order_count) return -1;
    return particle_order[n];
}

// --- built-in hooks

int32_t particle_default_update(PARTICLE *p) {
    move(p);
    return 0;
}

int32_t particle_update_accel3(PARTICLE *p) {
    move_accel3(p);
    return 0;
}

float particle_pre_draw_and_fade(PARTICLE *p) {
    CHECK_OR_RETURN(p != nullptr, 0.0f);
    return pen_fade(p, turtle);
}

int32_t particle_default_alpha_draw(PARTICLE *p) {
    CHECK_OR_RETURN(p != nullptr, 0);
    sprite_draw(p, turtle, false);
    return 0;
}

int32_t particle_default_additive_draw(PARTICLE *p) {
    CHECK_OR_RETURN(p != nullptr, 0);
    sprite_draw(p, turtle, true);
    return 0;
}

// --- ready-made effects

PARTICLE *particle_effect_sprite(float x, float y, int additive) {
    PARTICLE *p = particle_new();
    if (p == &dummy) return p;
    p->pos_x = x;
    p->pos_y = y;
    p->ticks = 30;
    p->r = p->g = p->b = p->a = 1;
    p->draw = additive ? PARTICLE_FN_ADDITIVE_DRAW : PARTICLE_FN_ALPHA_DRAW;
    return p;
}

void particle_effect_flash(float x, float y, float vx, float vy, float size, int kind) {
    float cr = 0.9f, cg = 0.7f, cb = 0.1f;
    if (kind == 1) {
        cr = 1.0f, cg = 0.2f, cb = 0.1f;
    } else if (kind == -1) {
        cr = 0.1f, cg = 1.0f, cb = 0.4f;
    } else if (kind < -1) {
        cr = 0.1f, cg = 0.8f, cb = 0.8f;
    }
    float angle = frnd(0, 360);
    for (int i = 0; i < 6; ++i) {
        PARTICLE *p = particle_new();
        p->screen = 1;
        p->ticks = 10;
        p->pos_x = x;
        p->pos_y = y;
        p->scale = frnd(0.9f, 1.1f) * 2 * size;
        p->grow = 0.8f;
        p->angle = angle;
        p->r = cr;
        p->g = cg;
        p->b = cb;
        p->a = 1;
        p->draw = PARTICLE_FN_FLASH_DRAW;
        float dx, dy;
        calc_xy(angle, 1.5f * size, &dx, &dy);
        p->vel_x = dx + vx;
        p->vel_y = dy + vy;
        angle += static_cast<float>(rnd(60, 180));
    }
}
