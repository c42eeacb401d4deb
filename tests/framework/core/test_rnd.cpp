// The generator's figures, its ranges and the weighted choice; the sine table and its index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/core/rnd.h"
#include "framework/core/sine.h"

// The same step runs on a caller's state and on the global seed, and both must agree. The result
// is the upper 16 bits of the new state: 0x612541F5 gives 0x6125, which is 24869.
TEST(Rnd, StepsFromStateOne) {
    struct Row { uint32_t state; int out; } rows[] = {
        {0x612541F5u, 24869}, {0x98CA1E4Fu, 39114}, {0x32D7BD32u, 13015},
    };
    uint32_t s = 1;
    mrand_seed = 1;
    for (auto &r : rows) {
        EXPECT_EQ(mrand_ex(&s), r.out);
        EXPECT_EQ(s, r.state);
        EXPECT_EQ(mrand(), r.out);
        EXPECT_EQ(mrand_seed, r.state);
    }
}

TEST(Rnd, RangesTakeEitherOrderAndIncludeBothEnds) {
    mrand_seed = 12345;
    bool seen[4] = {};
    // With 800 draws over four values, each value is expected about 200 times, and the fixed seed
    // makes the outcome repeatable.
    for (int i = 0; i < 400; ++i) {
        int a = rnd(5, 2), b = rnd(2, 5);
        ASSERT_GE(a, 2); ASSERT_LE(a, 5);
        ASSERT_GE(b, 2); ASSERT_LE(b, 5);
        seen[a - 2] = seen[b - 2] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    uint32_t before = mrand_seed;
    EXPECT_EQ(rnd(7, 7), 7);
    EXPECT_NE(mrand_seed, before);  // the generator still advances
    // The full 32-bit span neither divides by zero nor overflows.
    int v = rnd(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // One draw supplies 16 bits, so the result lies at most 65535 above the lower end however wide
    // the range is.
    EXPECT_LE(v, std::numeric_limits<int>::min() + 65535);
}

TEST(Rnd, FloatRangeReachesBothEnds) {
    bool lo = false, hi = false;
    for (uint32_t s0 = 0; s0 < 400000 && !(lo && hi); ++s0) {
        // The draw advances the state it is given, so it works on a copy and the loop counter
        // stays intact. Each seed makes one draw, and the search stops once both ends have been
        // met.
        uint32_t s = s0;
        float f = frnd_ex(&s, 0.0f, 1.0f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
        lo |= f == 0.0f;
        hi |= f == 1.0f;
    }
    EXPECT_TRUE(lo);
    EXPECT_TRUE(hi);
}

TEST(Rnd, CoinSignOneInAndDice) {
    uint32_t s = 1, t = 1;
    // Bit 16 of the new state decides both the coin and the sign.
    int coin = rnd5050_ex(&s);
    // Both states start at 1 and so make the same draw, 24869. It is odd, so the coin is 1 and the
    // sign is -1.
    EXPECT_EQ(coin, 24869 & 1);
    EXPECT_EQ(rndsign_ex(&t), coin ? -1.0f : 1.0f);

    s = 99;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(onein_ex(&s, 1), 1);
    uint32_t a = 7, b = 7;
    // Equal seeds show that the sign of the argument is ignored.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(onein_ex(&a, -4), onein_ex(&b, 4));
    s = 77;
    EXPECT_EQ(onein_ex(&s, 0), 0);
    // Odds of one in 0, and zero or fewer dice, return 0 without drawing, so the state stays at
    // 77.
    EXPECT_EQ(s, 77u);
    EXPECT_EQ(dice_ex(&s, 0, 6), 0);
    EXPECT_EQ(dice_ex(&s, -3, 6), 0);
    EXPECT_EQ(s, 77u);

    // A die runs between 1 and its sides in either order: 0 sides give 0 or 1, and -3 sides give
    // -3 to 1. Over 3000 rolls the rarest totals, 3 and 18 on three dice at 1 in 216 each, should
    // turn up about 14 times.
    struct Row { int n, sides, lo, hi; } rows[] = {{3, 6, 3, 18}, {1, 0, 0, 1}, {1, -3, -3, 1}, {2, 1, 2, 2}};
    for (auto &r : rows) {
        int mn = 1 << 30, mx = -(1 << 30);
        for (int i = 0; i < 3000; ++i) {
            int d = dice_ex(&s, r.n, r.sides);
            mn = std::min(mn, d);
            mx = std::max(mx, d);
        }
        EXPECT_EQ(mn, r.lo) << r.n << "d" << r.sides;
        EXPECT_EQ(mx, r.hi) << r.n << "d" << r.sides;
    }
}

TEST(Rnd, WeightedChoice) {
    mrand_seed = 4242;
    // An all-zero entry ends the list and is not counted, which is why the count below is 2. An
    // entry with weight 0 does count but is never chosen.
    WEIGHTED_ITEM zero_then_five[] = {{7, 0, 0}, {9, 0, 5}, {0, 0, 0}};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(choose_weighted_item(zero_then_five), &zero_then_five[1]);

    WEIGHTED_ITEM empty[] = {{0, 0, 0}};
    uint32_t before = mrand_seed;
    EXPECT_EQ(choose_weighted_item(empty), nullptr);
    EXPECT_EQ(mrand_seed, before);
    EXPECT_EQ(count_weighted_items(empty), 0);
    EXPECT_EQ(count_weighted_items(zero_then_five), 2);

    WEIGHTED_ITEM all_zero[] = {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(choose_weighted_item(all_zero), nullptr);

    // A negative weight counts as 0: it neither wins nor shrinks the others' share.
    WEIGHTED_ITEM negative[] = {{1, 0, -100}, {2, 0, 3}, {3, 0, 3}, {0, 0, 0}};
    int hits[4] = {};
    // Subtracting the array gives the index of the winner. The two weights of 3 share 600 draws,
    // about 300 each, so 200 leaves room for chance.
    for (int i = 0; i < 600; ++i) hits[choose_weighted_item(negative) - negative]++;
    EXPECT_EQ(hits[0], 0);
    EXPECT_GT(hits[1], 200);
    EXPECT_GT(hits[2], 200);

    // Weights summing past 32 bits stay positive; a cap keeps later entries out of reach.
    WEIGHTED_ITEM big[] = {{1, 0, 2000000000}, {2, 0, 2000000000}, {3, 0, 5}, {0, 0, 0}};
    for (int i = 0; i < 50; ++i) EXPECT_NE(choose_weighted_item(big), nullptr);
    WEIGHTED_ITEM capped[] = {{1, 0, 10}, {2, 0, 10}, {0, 0, 0}};
    // The cap equals the first weight, so the draw never gets as far as the second entry. A
    // negative cap still yields an entry, not null.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(choose_weighted_item_ex(capped, 10), &capped[0]);
    for (int i = 0; i < 100; ++i) EXPECT_NE(choose_weighted_item_ex(capped, -5), nullptr);
    EXPECT_EQ(choose_weighted_item(nullptr), nullptr);
}

TEST(Sine, TableAndIndex) {
    init_sine_table();
    EXPECT_EQ(_sine_table[0], 0.0f);
    EXPECT_EQ(_sine_table[2048], 1.0f);
    EXPECT_EQ(_sine_table[6144], -1.0f);
    // A turn has 8192 steps, about 22.76 to the degree, and the product is cut to a whole number:
    // 0.05 degrees gives 1.14, so 1. Negative angles wrap, NaN gives 0, and values too large to
    // convert end at 8191 or 0 by their sign.
    struct Row { double deg; int index; } rows[] = {
        {0, 0}, {90, 2048}, {180, 4096}, {360, 0}, {-90, 6144}, {450, 2048}, {0.05, 1},
        {std::nan(""), 0}, {1e300, 8191}, {-1e300, 0}, {std::numeric_limits<double>::infinity(), 8191},
    };
    for (auto &r : rows) EXPECT_EQ(sine_index(r.deg), r.index) << r.deg;
    // The quick index agrees with the extended product everywhere, most of all on the
    // angles whose product lands on or right beside a whole number.
    uint32_t s = 1;
    for (int k = -300000; k <= 300000; k += 7) {
        // The scale is a float widened to double; dividing by that same value puts the product on
        // or beside the whole number k.
        const double edge = k / static_cast<double>(22.755556f);
        for (double d : {edge, std::nextafter(edge, 1e9), std::nextafter(edge, -1e9), edge + 1e-12, edge - 1e-12}) {
            ASSERT_EQ(sine_index(d), sine_index_extended(d)) << d;
        }
        s = s * 1103515245u + 12345u;
        // This spreads the angles over -50,000 to 50,000 degrees, repeatably because the state
        // starts at 1.
        const double any = (static_cast<double>(s) / 4294967296.0 - 0.5) * 1e5;
        ASSERT_EQ(sine_index(any), sine_index_extended(any)) << any;
    }
    // So do angles turned round far past a million steps, up to where doubles stop holding fractions.
    for (int e = 20; e <= 54; ++e) {
        for (int j = -40; j <= 40; ++j) {
            s = s * 1103515245u + 12345u;
            // A whole number near 2 to the power e, moved by up to about 40,000 so that the low
            // digits vary.
            const double k = std::ldexp(1.0, e) + j * 977.0 + (s & 1023);
            for (double sign : {1.0, -1.0}) {
                const double edge = sign * k / static_cast<double>(22.755556f);
                double d = edge;
                // Walks from the edge towards zero one double at a time; the loop after it walks
                // away from zero.
                for (int step = 0; step < 4; ++step, d = std::nextafter(d, 0.0)) ASSERT_EQ(sine_index(d), sine_index_extended(d)) << d;
                d = edge;
                for (int step = 0; step < 4; ++step, d = std::nextafter(d, sign * 1e300)) ASSERT_EQ(sine_index(d), sine_index_extended(d)) << d;
                // The factor adds less than 1/64, as s >> 8 stays below 2 to the 24th.
                const double any = edge * (1 + static_cast<double>(s >> 8) * 0x1p-30);
                ASSERT_EQ(sine_index(any), sine_index_extended(any)) << any;
            }
        }
    }
    EXPECT_EQ(sine_lookup(90), 1.0f);
    EXPECT_EQ(cosine_lookup(0), 1.0f);
    // The cosine is the sine a quarter turn on: 2048 + 2048 = 4096. It is compared with the table
    // entry because that float need not be exactly 0.
    EXPECT_EQ(cosine_lookup(90), _sine_table[4096]);
}
