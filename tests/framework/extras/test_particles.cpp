#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/poly.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/particles.h"

namespace {

// What a recording draw hook saw: the particle and the pen it was handed.
struct Drawn {
    int32_t slot;
    TURTLE pen;
};
std::vector<Drawn> drawn;
int update_calls = 0;

int32_t record_draw(PARTICLE *p) {
    drawn.push_back({particle_id(p), turtle});
    return 7;
}

int32_t count_update(PARTICLE *p) {
    ++update_calls;
    return particle_default_update(p);
}

struct Plot {
    int batch;
    TURTLE pen;
};
std::vector<Plot> plots;
void record_plot(const SPRITE *, int, int batch, void *) { plots.push_back({batch, turtle}); }

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        init_sine_table();
        error_init_log();
        turtle_reset();
        turtle_set_scale(1, 1);
        particles_set_max(PARTICLE_MAX);
        particles_init();
        zov_ticks = 100;
        mrand_seed = 2024;  // the effects draw from the global generator: the same draws in any order
        drawn.clear();
        plots.clear();
        update_calls = 0;
        poly_draw_start();
    }
    void TearDown() override { sprite_set_plot_recorder(nullptr, nullptr); }

    // One logic tick as the loop runs it: the clock moves, then the ring updates.
    static void tick() {
        ++zov_ticks;
        particles_update();
    }
    static int32_t rec_draw() { return particle_fn_register(record_draw); }
    static void six_with_a_spawner_at_5(bool plain_update_first);
    // A fresh 64x64 page whose one sprite record is w x h at its corner.
    static SPRITE *page_with_one_sprite(int16_t w, int16_t h) {
        atlas_exit();
        atlas_init();
        sprites_reset();
        ATLAS *page = atlas_get(0);
        page->width = page->height = 64;
        SPRITE *s = sprite_alloc();
        *s = SPRITE{};
        s->atlas = page;
        s->w = w, s->h = h;
        return s;
    }
};

TEST_F(Particles, BareParticleLivesOneUpdateDrawnOnceAsYellowCircle) {
    PARTICLE *p = particle_new();
    ASSERT_TRUE(particle_is_valid(p));
    EXPECT_EQ(p->ticks, 1);
    EXPECT_EQ(p->update, PARTICLE_FN_DEFAULT_UPDATE);
    EXPECT_EQ(particles_active(), 1);

    tick();
    EXPECT_TRUE(particle_is_active(p));
    particles_draw(0, 0, 0);
    EXPECT_EQ(poly_vertex_count(), 6);  // a 4-segment disc: centre, four rim points, the first again
    EXPECT_FLOAT_EQ(turtle.r, 1.0f);     // the pen is restored after drawing
    particles_draw(0, 0, 0);
    EXPECT_EQ(poly_vertex_count(), 6) << "a particle is drawn at most once a tick";

    tick();
    EXPECT_FALSE(particle_is_active(p));
    EXPECT_EQ(particles_active(), 0);
}

TEST_F(Particles, WaitDelaysDrawingAndLife) {
    PARTICLE *p = particle_new();
    p->ticks = 30;
    p->wait = 5;
    p->vel_x = 1;
    p->update = particle_fn_register(count_update);
    p->draw = rec_draw();
    for (int i = 1; i <= 4; ++i) {
        tick();
        particles_draw(0, 0, 0);
    }
    EXPECT_TRUE(drawn.empty());
    tick();
    particles_draw(0, 0, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(p->pos_x, 0.0f);
    EXPECT_EQ(update_calls, 0);
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_EQ(update_calls, 30);
    EXPECT_TRUE(particle_is_active(p));
    tick();
    EXPECT_FALSE(particle_is_active(p));
    EXPECT_EQ(update_calls, 30);
}

TEST_F(Particles, DrawingOrderIsOrderThenAgeThenSlot) {
    // Slot 0 is the younger of two equal keys; slot 2 sorts first by its key.
    PARTICLE *a = particle_new();
    PARTICLE *b = particle_new();
    PARTICLE *c = particle_new();
    PARTICLE *d = particle_new();
    for (PARTICLE *p : {a, b, c, d}) {
        p->ticks = 10;
        p->draw = rec_draw();
    }
    a->start_tick = 50;
    b->start_tick = 40;
    c->order = -1;
    d->order = 3;
    tick();
    ASSERT_EQ(particles_order_count(), 4);
    EXPECT_EQ(particles_order_at(0), 2);
    EXPECT_EQ(particles_order_at(1), 1);
    EXPECT_EQ(particles_order_at(2), 0);
    EXPECT_EQ(particles_order_at(3), 3);
    EXPECT_EQ(particles_order_at(4), -1);
    particles_draw(0, 0, 0);
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[1].slot, 1);
    EXPECT_EQ(drawn[2].slot, 0);

    // Equal key and age: the lower slot first, every time.
    a->start_tick = b->start_tick = 40;
    tick();
    EXPECT_EQ(particles_order_at(1), 0);
    EXPECT_EQ(particles_order_at(2), 1);
}

// Tick after tick, with keys moving, particles ending and new ones in their slots, the
// order is the full sort of the live particles by key, then age, then slot.
TEST_F(Particles, OrderStaysTheFullSortAsKeysMove) {
    uint32_t s = 99;
    auto next = [&s](uint32_t range) {
        s = s * 1103515245u + 12345u;
        return (s >> 16) % range;
    };
    for (int i = 0; i < 600; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 5 + static_cast<int32_t>(next(40));
        p->order = static_cast<int32_t>(next(50));
    }
    for (int t = 0; t < 60; ++t) {
        for (int i = 0; i < PARTICLE_MAX; i += 1 + static_cast<int>(next(16))) particle_get(i)->order += static_cast<int32_t>(next(7)) - 3;
        for (int i = 0; i < 20; ++i) {
            PARTICLE *p = particle_new();
            p->ticks = 5 + static_cast<int32_t>(next(40));
            p->order = static_cast<int32_t>(next(50));
            if (i % 4 == 0) p->start_tick -= static_cast<int32_t>(next(3));  // ties on key broken by age
        }
        tick();
        std::vector<int32_t> want;
        for (int i = 0; i < PARTICLE_MAX; ++i)
            if (particle_get(i)->update != PARTICLE_FN_NONE) want.push_back(i);
        std::sort(want.begin(), want.end(), [](int32_t a, int32_t b) {
            const PARTICLE &p = *particle_get(a), &q = *particle_get(b);
            if (p.order != q.order) return p.order < q.order;
            if (p.start_tick != q.start_tick) return p.start_tick < q.start_tick;
            return a < b;
        });
        ASSERT_EQ(particles_order_count(), static_cast<int32_t>(want.size())) << "tick " << t;
        for (size_t n = 0; n < want.size(); ++n) ASSERT_EQ(particles_order_at(static_cast<int32_t>(n)), want[n]) << "tick " << t << " place " << n;
    }
}

// The order sorts keys of any spread the same: orders and ages over the whole range, of
// either sign, and keys that differ only in their highest or lowest bits.
TEST_F(Particles, OrderSortsKeysOfEverySpread) {
    struct Spread {
        int32_t order_lo, order_span, age_lo, age_span;
    };
    const Spread spreads[] = {
        {0, 3, 100, 1},                              // a few orders, one age
        {-200, 400, 100, 1},                         // either sign
        {INT32_MIN, 0, INT32_MIN, 0},                // the whole range: spans 0 are drawn raw
        {5, 1, -3, 7},                               // one order, ages of either sign
        {INT32_MAX - 2, 3, INT32_MAX - 1, 2},        // the top end
        {0, 2, 0, 0},                                // two orders, ages over the whole range
        {7, 1, 0, 70000},                            // ages apart in their low bytes only
        {0, 70000, 100, 1},                          // orders the same way
    };
    uint32_t s = 5;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return s >> 8 ^ s << 13;
    };
    auto draw = [&next](int32_t lo, int32_t span) {
        return span == 0 ? static_cast<int32_t>(next()) : static_cast<int32_t>(static_cast<int64_t>(lo) + next() % static_cast<uint32_t>(span));
    };
    for (const Spread &sp : spreads) {
        particles_init();
        for (int i = 0; i < 300; ++i) {
            PARTICLE *p = particle_new();
            p->ticks = 10;
            p->order = draw(sp.order_lo, sp.order_span);
            p->start_tick = draw(sp.age_lo, sp.age_span);
        }
        for (int t = 0; t < 3; ++t) {
            for (int i = t; i < 300; i += 3) particle_get(i)->order = draw(sp.order_lo, sp.order_span);
            tick();
            std::vector<int32_t> want;
            for (int i = 0; i < 300; ++i) want.push_back(i);
            std::sort(want.begin(), want.end(), [](int32_t a, int32_t b) {
                const PARTICLE &p = *particle_get(a), &q = *particle_get(b);
                if (p.order != q.order) return p.order < q.order;
                if (p.start_tick != q.start_tick) return p.start_tick < q.start_tick;
                return a < b;
            });
            ASSERT_EQ(particles_order_count(), 300);
            for (int n = 0; n < 300; ++n) ASSERT_EQ(particles_order_at(n), want[static_cast<size_t>(n)]) << sp.order_lo << " tick " << t << " place " << n;
        }
    }
}

// A ring cleared and filled again the same way (a map switch), and one more, keeps none
// of the old order.
TEST_F(Particles, OrderAfterTheRingIsClearedHasEveryParticle) {
    for (int count : {3, 4}) {
        particles_init();
        for (int i = 0; i < count; ++i) {
            PARTICLE *p = particle_new();
            p->ticks = 10;
            p->order = -i;
            p->start_tick = 100;
        }
        tick();
        ASSERT_EQ(particles_order_count(), count);
        for (int n = 0; n < count; ++n) EXPECT_EQ(particles_order_at(n), count - 1 - n) << count;
    }
}

// A script's move hook may change another particle's key after the update went past it:
// the order still sorts the key as the update leaves it.
int32_t pull_slot_one_forward(PARTICLE *p) {
    particle_get(1)->order = -5;
    return particle_default_update(p);
}

TEST_F(Particles, KeyMovedByAnotherParticlesHookIsSorted) {
    PARTICLE *a = particle_new();
    PARTICLE *b = particle_new();
    ASSERT_EQ(particle_id(b), 1);
    a->ticks = b->ticks = 10;
    b->order = 10;
    tick();
    EXPECT_EQ(particles_order_at(0), 0);
    a->update = particle_fn_register(pull_slot_one_forward);  // the update visits slot 1, then slot 0
    tick();
    EXPECT_EQ(particles_order_at(0), 1);
    EXPECT_EQ(particles_order_at(1), 0);
}

// A script's draw hook may change a sprite that a built-in hook draws after it.
int32_t widen_sprite_zero(PARTICLE *) {
    sprite_get(0)->w = 20;
    return 0;
}

TEST_F(Particles, BuiltInSpriteSeesWhatAnEarlierDrawHookChanged) {
    ATLAS *page = page_with_one_sprite(4, 4)->atlas;
    const int32_t widen = particle_fn_register(widen_sprite_zero);
    for (int32_t draw : {int32_t{PARTICLE_FN_ALPHA_DRAW}, widen, int32_t{PARTICLE_FN_ALPHA_DRAW}}) {
        PARTICLE *p = particle_new();
        p->ticks = 10;
        p->order = particles_active();
        p->draw = draw;
    }
    tick();
    particles_draw(0, 0, 0);
    ASSERT_EQ(page->batches[0].count, 2);
    EXPECT_EQ(page->batches[0].quads[0].v[2].u, 4);
    EXPECT_EQ(page->batches[0].quads[1].v[2].u, 20);
    atlas_exit();
    atlas_init();
    sprites_reset();
}

// The drawing loop turns a built-in sprite with its own sine lookups; the pen's turn must
// give the same quad at every heading, above all where the table index takes its careful
// path: products on or beside a whole number, past 32 bits, and no number at all.
TEST_F(Particles, BuiltInSpriteTurnsAsThePenAtEveryHeading) {
    SPRITE *s = page_with_one_sprite(7, 3);
    ATLAS *page = s->atlas;
    s->offset_x = 2, s->offset_y = -1;
    const double step = 1 / static_cast<double>(22.755556f);  // degrees per table step
    std::vector<double> headings = {0, 90, -180, 0x1p31 * step, -0x1p31 * step, 1e12, -1e12, 1e300, std::nan(""),
                                    std::numeric_limits<double>::infinity()};
    for (double k : {1.0, 2048.0, 4095.0, -8191.0, 123457.0, -123457.0, -300000.0, 0x1p31 - 1, 0x1p31, 0x1p31 + 1, -0x1p31, -0x1p31 - 3}) {
        for (double d = k * step, n = 0; n < 3; ++n, d = std::nextafter(d, 1e300)) headings.push_back(d);
        for (double d = k * step, n = 0; n < 3; ++n, d = std::nextafter(d, -1e300)) headings.push_back(d);
    }
    const float turns[] = {0, 0.5f, -90, 180, 1e-7f};
    for (double heading : headings) {
        std::vector<SPRITE_VERTEX> quads[2];
        for (int recording = 0; recording < 2; ++recording) {
            sprite_set_plot_recorder(recording ? static_cast<SPRITE_PLOT_RECORDER>([](const SPRITE *, int, int, void *) {}) : nullptr, nullptr);
            particles_init();
            turtle_reset();
            turtle_set_scale(1, 1);
            turtle_set_angle(heading);
            for (float turn : turns) {
                PARTICLE *p = particle_new();
                p->ticks = 5;
                p->order = particles_active();
                p->angle = turn;
                p->pos_x = 10 + turn;
                p->scale = 1.5f;
                p->flipx = turn < 0;
                p->draw = PARTICLE_FN_ALPHA_DRAW;
            }
            tick();
            particles_draw(0, 0, 0);
            for (int q = 0; q < page->batches[0].count; ++q)
                for (const SPRITE_VERTEX &v : page->batches[0].quads[q].v) quads[recording].push_back(v);
            sprite_batches_reset(page);
        }
        ASSERT_EQ(quads[0].size(), 4 * std::size(turns)) << heading;
        ASSERT_EQ(quads[1].size(), quads[0].size()) << heading;
        for (size_t v = 0; v < quads[0].size(); ++v)
            ASSERT_EQ(std::memcmp(&quads[0][v], &quads[1][v], offsetof(SPRITE_VERTEX, unused)), 0) << heading << " vertex " << v;
    }
    sprite_set_plot_recorder(nullptr, nullptr);
    atlas_exit();
    atlas_init();
    sprites_reset();
}

TEST_F(Particles, LayerScreenAndOncePerTick) {
    PARTICLE *p = particle_new();
    p->ticks = 10;
    p->draw = rec_draw();
    p->layer = 253;
    PARTICLE *s = particle_new();
    s->ticks = 10;
    s->draw = rec_draw();
    s->screen = 1;
    tick();
    EXPECT_EQ(particles_draw_ex(0, 0, 0, 0), 0);  // neither: wrong layer, wrong screen
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(particles_draw_ex(0, 0, 0, -3), 7);  // low byte of -3 is 253; the hook's answer comes back
    EXPECT_EQ(particles_draw_ex(0, 0, 0, 253), 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].slot, p->id);
    particles_draw(1, 0, 0);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].slot, s->id);
    tick();
    particles_draw_ex(0, 0, 0, 253);
    EXPECT_EQ(drawn.size(), 3u);
}

TEST_F(Particles, CameraOffsetAndColour) {
    PARTICLE *p = particle_new();
    p->ticks = 10;
    p->draw = rec_draw();
    p->pos_x = 50;
    p->pos_y = 40;
    p->pos_z = -5;
    p->angle = 90;
    p->r = 0.5f;
    tick();
    turtle.g = 0.5f;
    particles_draw(0, 10, 10);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].pen.x, 40, 1e-4);  // world y down, pen frame up: y is negated
    EXPECT_NEAR(drawn[0].pen.y, 25, 1e-4);
    EXPECT_NEAR(drawn[0].pen.angle, 90, 1e-9);
    EXPECT_FLOAT_EQ(drawn[0].pen.r, 0.5f);  // colour replaces the pen's
    EXPECT_FLOAT_EQ(drawn[0].pen.g, 1.0f);

    p->global_colour = 1;  // now it multiplies
    particles_set_camera_offset_callback([](float, float, float, float) { return vecxy(7, 8); });
    tick();
    particles_draw(0, 10, 10);
    particles_set_camera_offset_callback(nullptr);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[1].pen.x, 7, 1e-4);
    EXPECT_NEAR(drawn[1].pen.y, 8, 1e-4);
    EXPECT_FLOAT_EQ(drawn[1].pen.r, 0.5f);
    EXPECT_FLOAT_EQ(drawn[1].pen.g, 0.5f);
}

// The camera callback is the caller's code: the quads of the particles drawn before it are
// there, filled, when it runs.
ATLAS *camera_page = nullptr;
std::vector<SPRITE_QUAD> camera_saw;
VEC2 camera_looking_back(float px, float py, float, float) {
    const SPRITE_BATCH &slot = camera_page->batches[0];
    if (slot.count > 0) camera_saw.push_back(slot.quads[slot.count - 1]);
    return vecxy(px, py);
}

TEST_F(Particles, CameraCallbackSeesTheQuadsBeforeIt) {
    camera_page = page_with_one_sprite(4, 6)->atlas;
    camera_saw.clear();
    for (int i = 0; i < 3; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 10;
        p->order = i;
        p->pos_x = 10.0f * static_cast<float>(i + 1), p->pos_y = 3;
        p->angle = 30.0f * static_cast<float>(i);
        p->draw = PARTICLE_FN_ALPHA_DRAW;
    }
    tick();
    particles_set_camera_offset_callback(camera_looking_back);
    particles_draw(0, 0, 0);
    particles_set_camera_offset_callback(nullptr);
    ASSERT_EQ(camera_page->batches[0].count, 3);
    ASSERT_EQ(camera_saw.size(), 2u);
    for (size_t q = 0; q < camera_saw.size(); ++q)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::memcmp(&camera_saw[q].v[k], &camera_page->batches[0].quads[q].v[k], offsetof(SPRITE_VERTEX, unused)), 0) << q;
    atlas_exit();
    atlas_init();
    sprites_reset();
}

TEST_F(Particles, FadeFactors) {
    struct Row {
        float fade_in, fade_out;
        int updates;  // of a 20-tick life
        float factor;
    } rows[] = {
        {10, 0, 1, 0.1f},   // first drawing after the first update
        {10, 0, 10, 1.0f},  // fully in
        {0, 10, 20, 0.1f},  // last drawing
        {0, 10, 5, 1.0f},   // before the fade out begins
        {0, 0, 1, 1.0f},
        {10, 10, 20, 0.1f},
    };
    sprite_set_plot_recorder(record_plot, nullptr);
    for (const Row &r : rows) {
        particles_init();
        plots.clear();
        PARTICLE *p = particle_effect_sprite(0, 0, 0);
        p->ticks = 20;
        p->fade_in = r.fade_in;
        p->fade_out = r.fade_out;
        p->scale = 2;
        for (int i = 0; i < r.updates; ++i) tick();
        particles_draw(0, 0, 0);
        ASSERT_EQ(plots.size(), 1u);
        EXPECT_NEAR(plots[0].pen.a, r.factor, 1e-6) << r.fade_in << " " << r.fade_out << " " << r.updates;
        EXPECT_EQ(plots[0].batch, 0);
        EXPECT_NEAR(plots[0].pen.scalex, 2.0, 1e-6);
    }

    // The additive hook fades the colour and leaves alpha alone.
    particles_init();
    plots.clear();
    PARTICLE *p = particle_effect_sprite(0, 0, 1);
    p->ticks = 20;
    p->fade_in = 10;
    tick();
    particles_draw(0, 0, 0);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_EQ(plots[0].batch, 1);
    EXPECT_NEAR(plots[0].pen.r, 0.1, 1e-6);
    EXPECT_NEAR(plots[0].pen.a, 1.0, 1e-6);
}

TEST_F(Particles, ColourFadeOfAWaitingParticleShowsItsStartColour) {
    PARTICLE *p = particle_new();
    p->ticks = 10;
    p->wait = 1;
    p->colour_fade = 1;
    p->r = 1, p->g = 0, p->b = 0, p->a = 1;
    p->end_r = 0, p->end_g = 0, p->end_b = 1, p->end_a = 1;
    p->draw = rec_draw();
    tick();  // wait runs out; no life counted yet
    particles_draw(0, 0, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].pen.r, 1.0f);
    EXPECT_FLOAT_EQ(drawn[0].pen.b, 0.0f);
    for (int i = 0; i < 5; ++i) tick();
    particles_draw(0, 0, 0);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[1].pen.r, 0.5, 1e-6);
    EXPECT_NEAR(drawn[1].pen.b, 0.5, 1e-6);
}

TEST_F(Particles, FullRingGivesTheDummy) {
    std::vector<PARTICLE *> live;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE *p = particle_new();
        ASSERT_TRUE(particle_is_valid(p));
        p->ticks = 100;
        live.push_back(p);
    }
    PARTICLE *d = particle_new();
    EXPECT_FALSE(particle_is_valid(d));
    EXPECT_EQ(particle_id(d), -1);
    d->pos_x = 99;
    d->update = PARTICLE_FN_DEFAULT_UPDATE;
    for (const PARTICLE *p : live) ASSERT_NE(p->pos_x, 99);
    tick();
    EXPECT_EQ(particles_active(), PARTICLE_MAX);

    // A free slot is found again after the cursor.
    particle_free(live[10]);
    EXPECT_EQ(particle_new(), live[10]);

    particles_init();
    particles_set_max(0);
    EXPECT_FALSE(particle_is_valid(particle_new()));
    particles_set_max(5000);
    EXPECT_EQ(max_particles, PARTICLE_MAX);
    particles_set_max(-4);
    EXPECT_EQ(max_particles, 0);
}

TEST_F(Particles, ValidityRefusesPointersOutsideTheRing) {
    auto first = reinterpret_cast<uintptr_t>(particle_get(0));
    auto last = reinterpret_cast<uintptr_t>(particle_get(PARTICLE_MAX - 1));
    EXPECT_EQ(last - first, (PARTICLE_MAX - 1) * sizeof(PARTICLE));
    auto at = [](uintptr_t a) { return reinterpret_cast<const void *>(a); };
    EXPECT_FALSE(particle_is_valid(at(first - sizeof(PARTICLE))));  // index -1
    EXPECT_FALSE(particle_is_valid(at(first + 4)));
    EXPECT_FALSE(particle_is_valid(at(last + sizeof(PARTICLE))));
    EXPECT_FALSE(particle_is_valid(nullptr));
    EXPECT_TRUE(particle_is_valid(at(last)));
    EXPECT_FALSE(particle_is_active(at(first)));
    EXPECT_EQ(particle_id(particle_get(17)), 17);

    // Bad indexes give the dummy.
    for (int32_t i : {-1, int32_t{PARTICLE_MAX}, -100000}) EXPECT_FALSE(particle_is_valid(particle_get(i)));
    EXPECT_STREQ(error_context_at(0)->function, "particle_get");
}

TEST_F(Particles, FunctionTable) {
    int32_t a = particle_fn_register(record_draw);
    EXPECT_GE(a, PARTICLE_FN_BUILTIN_COUNT);
    EXPECT_EQ(particle_fn_register(record_draw), a);
    EXPECT_EQ(particle_fn_get(a), &record_draw);
    EXPECT_EQ(particle_fn_get(PARTICLE_FN_DEFAULT_UPDATE), &particle_default_update);
    EXPECT_EQ(particle_fn_get(0), nullptr);
    EXPECT_EQ(particle_fn_get(-1), nullptr);
    EXPECT_EQ(particle_fn_get(PARTICLE_FN_MAX), nullptr);

    // A hook index written from outside that names nothing frees the particle.
    PARTICLE *p = particle_new();
    p->ticks = 10;
    p->update = 9999;
    tick();
    EXPECT_FALSE(particle_is_active(p));
    ASSERT_NE(error_context_at(0)->function, nullptr);
    EXPECT_STREQ(error_context_at(0)->function, "particles_update");
    PARTICLE *q = particle_new();
    q->ticks = 10;
    q->draw = -5;
    tick();
    particles_draw(0, 0, 0);  // draws nothing, no crash
    EXPECT_TRUE(particle_is_active(q));
}

TEST_F(Particles, MotionHooks) {
    PARTICLE *p = particle_new();
    p->vel_x = 1, p->vel_y = 2, p->vel_z = 3;
    p->accel_x = 1, p->accel_y = 1, p->accel_z = 1;
    p->rotate = 5, p->grow = 2, p->growx = 3, p->growy = 0.5f;
    PARTICLE q = *p;
    particle_default_update(p);
    EXPECT_FLOAT_EQ(p->pos_x, 1);
    EXPECT_FLOAT_EQ(p->pos_y, 2);
    EXPECT_FLOAT_EQ(p->pos_z, 0);
    EXPECT_FLOAT_EQ(p->vel_x, 1);
    EXPECT_FLOAT_EQ(p->angle, 5);
    EXPECT_FLOAT_EQ(p->scale, 2);
    EXPECT_FLOAT_EQ(p->scalex, 3);
    EXPECT_FLOAT_EQ(p->scaley, 0.5f);
    particle_update_accel3(&q);
    EXPECT_FLOAT_EQ(q.vel_x, 2);
    EXPECT_FLOAT_EQ(q.pos_x, 2);
    EXPECT_FLOAT_EQ(q.pos_y, 3);
    EXPECT_FLOAT_EQ(q.pos_z, 4);
    EXPECT_FLOAT_EQ(q.scale, 2);
}

TEST_F(Particles, FlashMakesSixScreenParticles) {
    struct Row {
        int kind;
        float r, g, b;
    } rows[] = {{1, 1, 0.2f, 0.1f}, {-1, 0.1f, 1, 0.4f}, {-2, 0.1f, 0.8f, 0.8f}, {0, 0.9f, 0.7f, 0.1f}, {5, 0.9f, 0.7f, 0.1f}};
    for (const Row &r : rows) {
        particles_init();
        particle_effect_flash(10, 20, 0.5f, 0, 2, r.kind);
        EXPECT_EQ(particles_active(), 6);
        for (int i = 0; i < 6; ++i) {
            const PARTICLE &p = *particle_get(i);
            EXPECT_EQ(p.screen, 1);
            EXPECT_EQ(p.ticks, 10);
            EXPECT_EQ(p.draw, PARTICLE_FN_FLASH_DRAW);
            EXPECT_FLOAT_EQ(p.r, r.r) << r.kind;
            EXPECT_FLOAT_EQ(p.g, r.g) << r.kind;
            EXPECT_FLOAT_EQ(p.b, r.b) << r.kind;
            EXPECT_FLOAT_EQ(p.grow, 0.8f);
            EXPECT_GE(p.scale, 0.9f * 4 - 1e-5f);
            EXPECT_LE(p.scale, 1.1f * 4 + 1e-5f);
            float dx = p.vel_x - 0.5f, dy = p.vel_y;
            EXPECT_NEAR(dx * dx + dy * dy, 9.0f, 1e-3f);  // 1.5 x size around the base velocity
            if (i > 0) {
                float step = p.angle - particle_get(i - 1)->angle;
                EXPECT_GE(step, 60);
                EXPECT_LE(step, 180);
            }
        }
    }
    // A flash draws two bars in its colour.
    particles_init();
    particle_effect_flash(0, 0, 0, 0, 1, 1);
    tick();
    poly_draw_start();
    particles_draw(1, 0, 0);
    EXPECT_EQ(poly_vertex_count(), 6 * 2 * 3);
}

// The quads a busy ring queues and the ring's state after, pinned to the bit: the draw
// loop's shortcuts must give what the pen's own moves give.
TEST_F(Particles, FullRingQuadsAndStatePinned) {
    // With a plot recorder the built-in sprites are plotted through the pen; without, straight.
    for (bool recording : {false, true}) {
        atlas_exit();
        atlas_init();
        sprites_reset();
        ATLAS *page = atlas_get(0);
        page->width = page->height = 256;
        for (int k = 0; k < 5; ++k) {
            SPRITE *s = sprite_alloc();
            *s = SPRITE{};
            s->atlas = page;
            s->x = static_cast<int16_t>(9 * k), s->y = static_cast<int16_t>(5 * k);
            s->w = static_cast<int16_t>(6 + 3 * k), s->h = static_cast<int16_t>(11 - k);
            s->offset_x = static_cast<int16_t>(k - 2), s->offset_y = static_cast<int16_t>(3 - 2 * k);
        }
        turtle_reset();
        turtle_set_scale(1, 1);
        particles_init();
        zov_ticks = 100;
        sprite_set_plot_recorder(recording ? static_cast<SPRITE_PLOT_RECORDER>([](const SPRITE *, int, int, void *) {}) : nullptr, nullptr);
        turtle_trans(13.25, -7.5);
        turtle_turn(31.7);
        turtle.scalex = 1.5, turtle.scaley = 0.75, turtle.z = 0.25;
        turtle.g = 0.8f;
        const TURTLE pen = turtle;
        uint32_t s = 7;
        auto next = [&s](uint32_t range) {
            s = s * 1103515245u + 12345u;
            return (s >> 16) % range;
        };
        auto real = [&next](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next(10007)) / 10006.0f; };
        // wide: angles far past a turn, where the sine index takes its careful path.
        auto spawn = [&next, &real](bool wide) {
            PARTICLE *p = particle_new();
            p->ticks = 3 + static_cast<int32_t>(next(40));
            p->order = static_cast<int32_t>(next(300));
            p->pos_x = real(-50, 500), p->pos_y = real(-50, 400), p->pos_z = real(-3, 3);
            p->vel_x = real(-2, 2), p->vel_y = real(-2, 2), p->accel_z = real(-0.1f, 0.1f);
            p->angle = wide ? real(-60000, 60000) * static_cast<float>(1 + next(4)) : real(-720, 720);
            p->rotate = real(-9, 9);
            p->scale = real(0.5f, 2), p->grow = real(0.95f, 1.05f), p->scalex = real(0.5f, 1.5f), p->scaley = real(0.5f, 1.5f);
            p->r = real(0, 1), p->g = real(0, 1), p->b = real(0, 1), p->a = real(0, 1);
            p->end_r = real(0, 1), p->end_a = real(0, 1);
            p->colour_fade = next(3) == 0;
            p->global_colour = next(4) == 0;
            p->fade_in = static_cast<float>(next(3)) * 4, p->fade_out = static_cast<float>(next(3)) * 5;
            p->flipx = next(2);
            p->wait = next(8) == 0 ? 1 : 0;
            p->spriteid = static_cast<int32_t>(next(6));  // id 5 is an unused record: nothing drawn
            p->update = next(2) ? PARTICLE_FN_UPDATE_ACCEL3 : PARTICLE_FN_DEFAULT_UPDATE;
            p->draw = next(2) ? PARTICLE_FN_ADDITIVE_DRAW : PARTICLE_FN_ALPHA_DRAW;
        };
        for (int i = 0; i < PARTICLE_MAX; ++i) spawn(false);
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](const void *data, size_t n) {
            for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t *>(data)[k]) * 1099511628211ull;
        };
        int quads = 0;
        auto tick_and_draw = [&] {
            tick();
            particles_draw(0, 12.5f, -3.25f);
            for (int b = 0; b < 2; ++b) {
                for (int q = 0; q < page->batches[b].count; ++q)
                    for (const SPRITE_VERTEX &v : page->batches[b].quads[q].v) mix(&v, offsetof(SPRITE_VERTEX, unused));
                quads += page->batches[b].count;
            }
            sprite_batches_reset(page);
            EXPECT_EQ(std::memcmp(&turtle, &pen, sizeof pen), 0) << "the pen comes back as it was";
        };
        for (int t = 0; t < 4; ++t) tick_and_draw();
        for (int i = 0; i < PARTICLE_MAX; ++i) mix(particle_get(i), sizeof(PARTICLE));
        EXPECT_EQ(quads, 3435) << recording;
        EXPECT_EQ(h, 9358909050116991612u) << recording;

        // Many ticks on: keys move, particles end and new ones take their slots, some turned
        // far round; the quads and the ring stay pinned.
        quads = 0;
        for (int t = 0; t < 60; ++t) {
            for (int i = static_cast<int>(next(8)); i < PARTICLE_MAX; i += 8) particle_get(i)->order = static_cast<int32_t>(next(300));
            for (int i = 0, n = static_cast<int>(next(40)); i < n; ++i) spawn(i % 3 == 0);
            tick_and_draw();
        }
        for (int i = 0; i < PARTICLE_MAX; ++i) mix(particle_get(i), sizeof(PARTICLE));
        atlas_exit();
        atlas_init();
        sprites_reset();
        EXPECT_EQ(quads, 33735) << recording;
        EXPECT_EQ(h, 900994393809521802u) << recording;
    }
}

// Script hooks in among the built-in sprites: an update hook turns its particle by whole
// quarter turns (whole sine products) and moves a neighbour's key; a draw hook plots
// through the pen, tints the next slot, resizes a sprite the built-in hooks draw and now
// and then spawns. Two pages, layers, the screen flag and a camera callback. Every quad byte,
// the drawing order and the ring's state are pinned to the bit.
int32_t quarter_turn_and_nudge(PARTICLE *p) {
    particle_default_update(p);
    p->angle += 90;
    particle_get((particle_id(p) + 3) & (PARTICLE_MAX - 1))->order += 1;
    return 0;
}

int32_t plot_and_tint(PARTICLE *p) {
    sprite_batch_plot(sprite_get(p->spriteid & 3), p->flipx, p->info & 1);
    PARTICLE *next = particle_get((particle_id(p) + 1) & (PARTICLE_MAX - 1));
    next->r *= 0.5f, next->angle += 1.25f;
    sprite_get(2)->w = static_cast<int16_t>(sprite_get(2)->w % 9 + 4);
    if (++p->state % 3 == 0) {
        PARTICLE *q = particle_new();
        q->ticks = 5, q->order = p->state, q->angle = -90, q->scale = 2;
        q->spriteid = p->spriteid, q->draw = PARTICLE_FN_ADDITIVE_DRAW;
    }
    return p->info;
}

TEST_F(Particles, MixedRingWithHooksPinned) {
    atlas_exit();
    atlas_init();
    sprites_reset();
    ATLAS *pages[2] = {atlas_get(0), atlas_get(1)};
    pages[0]->width = pages[0]->height = 256;
    pages[1]->width = pages[1]->height = 128;
    for (int k = 0; k < 7; ++k) {
        SPRITE *s = sprite_alloc();
        *s = SPRITE{};
        s->atlas = k == 6 ? nullptr : pages[k / 4];  // id 6: an unused record
        s->x = static_cast<int16_t>(7 * k), s->y = static_cast<int16_t>(3 * k);
        s->w = static_cast<int16_t>(5 + 2 * k), s->h = static_cast<int16_t>(12 - k);
        s->offset_x = static_cast<int16_t>(3 - k), s->offset_y = static_cast<int16_t>(k - 1);
    }
    turtle_reset();
    turtle_set_scale(1, 1);
    turtle_trans(-4.5, 9);
    turtle.z = -0.5;
    const int32_t turn_hook = particle_fn_register(quarter_turn_and_nudge);
    const int32_t plot_hook = particle_fn_register(plot_and_tint);
    uint32_t s = 99;
    auto next = [&s](uint32_t range) {
        s = s * 1103515245u + 12345u;
        return (s >> 16) % range;
    };
    auto real = [&next](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next(10007)) / 10006.0f; };
    const float whole[] = {0, 90, -180, 270, 0x1p19f, -0x1p20f};
    auto spawn = [&] {
        PARTICLE *p = particle_new();
        p->ticks = 2 + static_cast<int32_t>(next(30));
        p->order = static_cast<int32_t>(next(50));
        p->pos_x = real(-20, 300), p->pos_y = real(-20, 200), p->pos_z = real(-2, 2);
        p->vel_x = real(-3, 3), p->vel_y = real(-3, 3), p->accel_x = real(-0.2f, 0.2f), p->accel_z = real(-0.1f, 0.1f);
        p->angle = next(3) == 0 ? whole[next(6)] : real(-400, 400) * static_cast<float>(next(3) == 0 ? 3000 : 1);
        p->rotate = next(2) ? 0 : real(-20, 20);
        p->scale = real(0.25f, 3), p->grow = real(0.9f, 1.1f), p->scalex = real(-1.5f, 1.5f), p->scaley = real(0.5f, 2);
        p->growx = real(0.95f, 1.05f);
        p->r = real(-0.2f, 1.2f), p->g = real(0, 1), p->b = real(0, 1), p->a = real(0, 1.3f);
        p->end_r = real(0, 1), p->end_g = real(0, 1), p->end_b = real(0, 1), p->end_a = real(0, 1);
        p->colour_fade = next(2);
        p->global_colour = next(3) == 0;
        p->fade_in = static_cast<float>(next(4)) * 3, p->fade_out = static_cast<float>(next(4)) * 4;
        p->flipx = next(2);
        p->wait = next(6) == 0 ? static_cast<int32_t>(next(3)) : 0;
        p->spriteid = static_cast<int32_t>(next(7));
        p->info = static_cast<int32_t>(next(100));
        p->screen = next(5) == 0;
        p->layer = next(6) == 0;
        const uint32_t u = next(10), d = next(12);
        p->update = u == 0 ? turn_hook : u < 5 ? PARTICLE_FN_UPDATE_ACCEL3 : PARTICLE_FN_DEFAULT_UPDATE;
        p->draw = d == 0 ? plot_hook : d == 1 ? PARTICLE_FN_DEFAULT_DRAW : d < 7 ? PARTICLE_FN_ADDITIVE_DRAW : PARTICLE_FN_ALPHA_DRAW;
    };
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void *data, size_t n) {
        for (size_t k = 0; k < n; ++k) h = (h ^ static_cast<const uint8_t *>(data)[k]) * 1099511628211ull;
    };
    for (int i = 0; i < 900; ++i) spawn();
    int quads = 0;
    for (int t = 0; t < 40; ++t) {
        for (int i = 0, n = static_cast<int>(next(40)); i < n; ++i) spawn();
        tick();
        for (int n = 0; n < particles_order_count(); ++n) {
            const int32_t slot = particles_order_at(n);
            mix(&slot, sizeof slot);
        }
        const int32_t results[3] = {particles_draw(0, 3.5f, -2.25f), particles_draw_ex(0, 3.5f, -2.25f, 1),
                                    (particles_set_camera_offset_callback([](float px, float py, float cx, float cy) {
                                         return vecxy(px * 0.5f - cx, py * 0.5f - cy);
                                     }),
                                     particles_draw(1, 1, 2))};
        particles_set_camera_offset_callback(nullptr);
        mix(results, sizeof results);
        for (ATLAS *page : pages)
            for (int b = 0; b < 2; ++b) {
                for (int q = 0; q < page->batches[b].count; ++q)
                    for (const SPRITE_VERTEX &v : page->batches[b].quads[q].v) mix(&v, offsetof(SPRITE_VERTEX, unused));
                quads += page->batches[b].count;
                mix(&page->batches[b].count, sizeof page->batches[b].count);
            }
        for (ATLAS *page : pages) sprite_batches_reset(page);
    }
    // The script hooks' indices depend on what other tests registered first.
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        PARTICLE p = *particle_get(i);
        if (p.update == turn_hook) p.update = -1;
        if (p.draw == plot_hook) p.draw = -2;
        mix(&p, sizeof p);
    }
    atlas_exit();
    atlas_init();
    sprites_reset();
    EXPECT_EQ(quads, 21470);
    EXPECT_EQ(h, 1144859437066861449u);
}

// An update hook may add particles while the ring updates: the pass then goes on from the
// new cursor and may come to a slot twice, listing it twice (it is drawn once a tick). The
// order stays within the ring, and a quiet tick lists every live particle once, in order.
int32_t spawn_two(PARTICLE *p) {
    for (int i = 0; i < 2; ++i) {
        PARTICLE *q = particle_new();
        q->ticks = 3;
        q->order = p->order + i - 1;
    }
    return particle_default_update(p);
}

TEST_F(Particles, UpdateHooksThatSpawnKeepTheOrderWithinTheRing) {
    const int32_t hook = particle_fn_register(spawn_two);
    for (int i = 0; i < 1000; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 4 + i % 5;
        p->order = i % 17;
        if (i % 3 == 0) p->update = hook;
    }
    for (int t = 0; t < 12; ++t) {
        tick();
        std::vector<int32_t> listed;
        for (int n = 0; n < particles_order_count(); ++n) listed.push_back(particles_order_at(n));
        ASSERT_LE(listed.size(), static_cast<size_t>(PARTICLE_MAX));
        if (t == 11) {  // a quiet tick: every particle alive now, the new ones too
            for (int i = 0; i < PARTICLE_MAX; ++i)
                if (particle_get(i)->update == hook) particle_get(i)->update = PARTICLE_FN_DEFAULT_UPDATE;
            tick();
            std::vector<int32_t> live_slots, again;
            for (int i = 0; i < PARTICLE_MAX; ++i)
                if (particle_get(i)->update != PARTICLE_FN_NONE) live_slots.push_back(i);
            for (int n = 0; n < particles_order_count(); ++n) again.push_back(particles_order_at(n));
            EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), [](int32_t a, int32_t b) {
                const PARTICLE &p = *particle_get(a), &q = *particle_get(b);
                if (p.order != q.order) return p.order < q.order;
                if (p.start_tick != q.start_tick) return p.start_tick < q.start_tick;
                return a < b;
            }));
            std::sort(again.begin(), again.end());
            EXPECT_EQ(again, live_slots);
        }
    }
}

// An update hook that adds one particle, the first time it runs: the pass then
// comes to its own slot a second time.
int spawned_once = 0;
int32_t spawn_once(PARTICLE *p) {
    if (!spawned_once++) {
        PARTICLE *q = particle_new();
        q->ticks = 50;
        q->draw = particle_fn_register(record_draw);
    }
    return particle_default_update(p);
}

// Six drawn particles, the last of which adds one from its update hook.
void Particles::six_with_a_spawner_at_5(bool plain_update_first) {
    particles_init();
    spawned_once = 0;
    for (int i = 0; i < 6; ++i) {
        PARTICLE *p = particle_new();
        p->ticks = 50;
        p->draw = rec_draw();
    }
    if (plain_update_first) tick();
    particle_get(5)->update = particle_fn_register(spawn_once);
}

// Right after the ring is cleared there is no earlier order; a slot the update
// comes to twice is still drawn, that tick and every tick after, and the order
// lists only live slots, sorted.
TEST_F(Particles, ASlotTheUpdateComesToTwiceIsDrawnEveryTick) {
    for (const bool plain_update_first : {false, true}) {
        SCOPED_TRACE(plain_update_first ? "after a plain update" : "first update after particles_init");
        six_with_a_spawner_at_5(plain_update_first);
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            tick();
            drawn.clear();
            particles_draw(0, 0, 0);
            std::vector<int32_t> slots;
            for (const Drawn &d : drawn) slots.push_back(d.slot);
            std::sort(slots.begin(), slots.end());
            EXPECT_EQ(std::count(slots.begin(), slots.end(), 5), 1);
            EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "each drawn once";
            std::vector<int32_t> listed;
            for (int n = 0; n < particles_order_count(); ++n) listed.push_back(particles_order_at(n));
            for (int32_t slot : listed) EXPECT_TRUE(particle_is_active(particle_get(slot))) << slot;
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(), [](int32_t a, int32_t b) {
                const PARTICLE &p = *particle_get(a), &q = *particle_get(b);
                if (p.order != q.order) return p.order < q.order;
                if (p.start_tick != q.start_tick) return p.start_tick < q.start_tick;
                return a < b;
            }));
            std::sort(listed.begin(), listed.end());
            listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
            EXPECT_EQ(listed, slots) << "every slot listed is drawn";
        }
    }
}

// A particle on its last tick whose hook adds one: the pass comes back to its
// slot and frees it there, after listing it. The order lists only live
// particles, so no freed slot stands in it (nor a slot handed out again before
// the drawing).
TEST_F(Particles, ASlotFreedAfterItWasListedLeavesTheOrder) {
    for (const bool plain_update_first : {false, true}) {
        SCOPED_TRACE(plain_update_first ? "after a plain update" : "first update after particles_init");
        six_with_a_spawner_at_5(plain_update_first);
        particle_get(5)->ticks = 1;
        tick();
        ASSERT_FALSE(particle_is_active(particle_get(5))) << "the pass came back to it";
        std::vector<int32_t> listed;
        for (int n = 0; n < particles_order_count(); ++n) listed.push_back(particles_order_at(n));
        for (int32_t slot : listed) EXPECT_TRUE(particle_is_active(particle_get(slot))) << slot;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), 5), 0);
    }
}

}  // namespace
