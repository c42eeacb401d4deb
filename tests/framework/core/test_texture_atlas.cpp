#include <gtest/gtest.h>

#include <csignal>
#include <algorithm>
#include <string>
#include <vector>

#include "framework/core/texture-atlas.h"

namespace {
struct Region {
    int x, y;
};

std::vector<SKYLINE_NODE> skyline(TEXTURE_ATLAS *a) {
    std::vector<SKYLINE_NODE> out;
    for (size_t i = 0; i < vector_size(a->nodes); ++i) out.push_back(*static_cast<SKYLINE_NODE *>(vector_get(a->nodes, i)));
    return out;
}

bool same(const std::vector<SKYLINE_NODE> &a, const std::vector<SKYLINE_NODE> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const SKYLINE_NODE &p, const SKYLINE_NODE &q) {
        return p.x == q.x && p.y == q.y && p.width == q.width;
    });
}

// Each row: a request and where it must land (-1, -1: does not fit).
struct Step {
    int w, h, x, y;
};

void run(TEXTURE_ATLAS *a, std::initializer_list<Step> steps) {
    for (const Step &s : steps) {
        ATLAS_REGION r = texture_atlas_get_region(a, s.w, s.h);
        EXPECT_EQ(r.x, s.x) << s.w << "x" << s.h;
        EXPECT_EQ(r.y, s.y) << s.w << "x" << s.h;
        if (s.x < 0) {
            EXPECT_EQ(r.width, 0);
        }
    }
}
}  // namespace

TEST(Packer, SixteenPageTakesOneFourteenSquare) {
    TEXTURE_ATLAS *a = texture_atlas_new(16, 16, 4);
    EXPECT_TRUE(same(skyline(a), {{1, 1, 14}}));
    run(a, {{14, 14, 1, 1}, {1, 1, -1, -1}});
    EXPECT_EQ(a->used, 14 * 14);
    texture_atlas_delete(a);
}

TEST(Packer, SixtyFourTraceEndsWithItsSkyline) {
    TEXTURE_ATLAS *a = texture_atlas_new(64, 64, 1);
    run(a, {{10, 10, 1, 1}, {10, 20, 11, 1}, {20, 5, 21, 1}, {42, 5, 21, 6}});
    EXPECT_TRUE(same(skyline(a), {{1, 11, 10}, {11, 21, 10}, {21, 11, 42}}));
    texture_atlas_clear(a);
    EXPECT_TRUE(same(skyline(a), {{1, 1, 62}}));
    EXPECT_EQ(a->used, 0);
    texture_atlas_delete(a);
}

TEST(Packer, EqualBottomsGoToTheNarrowerNode) {
    TEXTURE_ATLAS *a = texture_atlas_new(64, 64, 1);
    // Leaves nodes of height 11 at x 1 (47 wide) and at x 53 (10 wide).
    run(a, {{47, 10, 1, 1}, {5, 20, 48, 1}, {10, 10, 53, 1}});
    EXPECT_TRUE(same(skyline(a), {{1, 11, 47}, {48, 21, 5}, {53, 11, 10}}));
    run(a, {{4, 4, 53, 11}});
    texture_atlas_delete(a);
}

// A skyline set by hand and merged is the one the next placements rest on.
TEST(Packer, AHandSetSkylineIsMergedAndPackedOn) {
    TEXTURE_ATLAS *a = texture_atlas_new(64, 64, 1);
    vector_clear(a->nodes);
    for (SKYLINE_NODE n : {SKYLINE_NODE{1, 5, 10}, SKYLINE_NODE{11, 5, 20}, SKYLINE_NODE{31, 9, 12}, SKYLINE_NODE{43, 2, 20}})
        vector_push_back(a->nodes, &n);
    texture_atlas_merge(a);
    EXPECT_TRUE(same(skyline(a), {{1, 5, 30}, {31, 9, 12}, {43, 2, 20}}));
    run(a, {{20, 4, 43, 2}, {25, 4, 1, 5}, {30, 50, 26, 9}, {10, 60, -1, -1}});
    texture_atlas_delete(a);
}

// A node whose fit rests higher than the best found so far is passed over, even
// when it is narrower: here the fit from x 1 rests on row 2, and each node from
// x 8 on is narrower than the first but its fit rests on row 5.
TEST(Packer, ANarrowerNodeThatRestsHigherDoesNotBeatTheBestFit) {
    TEXTURE_ATLAS *a = texture_atlas_new(64, 64, 1);
    vector_clear(a->nodes);
    for (SKYLINE_NODE n : {SKYLINE_NODE{1, 1, 3}, SKYLINE_NODE{4, 2, 2}, SKYLINE_NODE{6, 1, 2}, SKYLINE_NODE{8, 2, 1},
                           SKYLINE_NODE{9, 1, 2}, SKYLINE_NODE{11, 5, 52}})
        vector_push_back(a->nodes, &n);
    texture_atlas_merge(a);
    ASSERT_EQ(skyline(a).size(), 6u);
    EXPECT_EQ(texture_atlas_fit(a, 0, 10, 1), 2);
    for (int k = 1; k < 6; ++k) EXPECT_EQ(texture_atlas_fit(a, k, 10, 1), 5) << k;
    run(a, {{10, 1, 1, 2}});
    EXPECT_TRUE(same(skyline(a), {{1, 3, 10}, {11, 5, 52}}));
    texture_atlas_delete(a);
}

// Pages too small for the margin fit nothing, and oversized or empty requests fail cleanly.
TEST(Packer, RefusesWhatCannotFit) {
    struct Case {
        int pw, ph, w, h;
    } cases[] = {{2, 64, 1, 1}, {64, 2, 1, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {64, 64, 63, 1}, {64, 64, 1, 63},
                 {64, 64, 0, 5}, {64, 64, 5, 0}, {64, 64, -5, 5}, {64, 64, 2000000000, 1}};
    for (const Case &c : cases) {
        TEXTURE_ATLAS *a = texture_atlas_new(c.pw, c.ph, 1);
        ATLAS_REGION r = texture_atlas_get_region(a, c.w, c.h);
        EXPECT_EQ(r.x, -1) << c.pw << "x" << c.ph << " " << c.w << "x" << c.h;
        EXPECT_EQ(r.y, -1);
        texture_atlas_delete(a);
    }
    TEXTURE_ATLAS *a = texture_atlas_new(3, 3, 1);
    run(a, {{1, 1, 1, 1}, {1, 1, -1, -1}});
    texture_atlas_delete(a);
}

// Many random requests: nothing overlaps and nothing enters the margin.
TEST(Packer, PlacementsNeverOverlap) {
    TEXTURE_ATLAS *a = texture_atlas_new(128, 96, 1);
    std::vector<uint8_t> cover(128 * 96, 0);
    uint32_t s = 7;
    int placed = 0;
    for (int i = 0; i < 400; ++i) {
        s = s * 1103515245u + 12345u;
        int w = 1 + (s >> 16) % 17, h = 1 + (s >> 8) % 13;
        ATLAS_REGION r = texture_atlas_get_region(a, w, h);
        if (r.x < 0) continue;
        ++placed;
        ASSERT_GE(r.x, 1);
        ASSERT_GE(r.y, 1);
        ASSERT_LE(r.x + w, 127);
        ASSERT_LE(r.y + h, 95);
        for (int y = r.y; y < r.y + h; ++y)
            for (int x = r.x; x < r.x + w; ++x) ASSERT_EQ(cover[y * 128 + x]++, 0) << x << "," << y;
    }
    EXPECT_GT(placed, 20);
    texture_atlas_delete(a);
}

// Every placement is the one a full scan of the skyline picks: the lowest bottom,
// then the narrower node, then the leftmost, until the page is full.
TEST(Packer, PlacementsMatchAFullScan) {
    struct Stream {
        const char *name;
        int page_w, page_h, requests;
        int w_base, w_span, h_base, h_span;  // sizes base + (random % span)
        int wide_every;                      // every n-th request as wide as the page (fits nowhere), 0 none
        bool fills;                          // runs on past a full page
    } streams[] = {
        {"mixed", 256, 256, 5000, 4, 45, 4, 45, 0, true},
        {"mixed", 2048, 2048, 5000, 4, 45, 4, 45, 0, false},
        // Two widths and heights: many nodes of one row and width, ties at every turn.
        {"ties", 128, 512, 4000, 4, 2, 4, 2, 0, true},
        // Slivers: hundreds of nodes, fits spanning many of them.
        {"slivers", 1024, 48, 6000, 1, 3, 1, 9, 0, true},
        {"wide", 300, 200, 2000, 1, 40, 1, 12, 7, true},
        {"tall", 64, 600, 1500, 1, 20, 1, 60, 0, true},
    };
    for (const Stream &st : streams) {
        TEXTURE_ATLAS *a = texture_atlas_new(st.page_w, st.page_h, 1);
        uint32_t s = 12345;
        auto next = [&](int span) {
            s = s * 1103515245u + 12345u;
            return static_cast<int>((s >> 16) % static_cast<uint32_t>(span));
        };
        int placed = 0, refused = 0;
        size_t most_nodes = 0;
        for (int i = 0; i < st.requests; ++i) {
            int w = st.w_base + next(st.w_span);
            const int h = st.h_base + next(st.h_span);
            if (st.wide_every && i % st.wide_every == 0) w = st.page_w - 2 - next(3);
            int want_x = -1, want_y = -1, best_bottom = 0, best_width = 0;
            const std::vector<SKYLINE_NODE> nodes = skyline(a);
            most_nodes = std::max(most_nodes, nodes.size());
            for (size_t k = 0; k < nodes.size(); ++k) {
                int y = texture_atlas_fit(a, static_cast<int>(k), w, h);
                if (y < 0) continue;
                if (want_x < 0 || y + h < best_bottom || (y + h == best_bottom && nodes[k].width < best_width)) {
                    want_x = nodes[k].x, want_y = y, best_bottom = y + h, best_width = nodes[k].width;
                }
            }
            ATLAS_REGION r = texture_atlas_get_region(a, w, h);
            ASSERT_EQ(r.x, want_x) << st.name << " request " << i << " " << w << "x" << h << " on " << st.page_w;
            ASSERT_EQ(r.y, want_y) << st.name << " request " << i << " " << w << "x" << h << " on " << st.page_w;
            (r.x >= 0 ? placed : refused)++;
        }
        EXPECT_GT(placed, 30) << st.name;
        if (st.fills) {
            EXPECT_GT(refused, 100) << st.name;
        }
        if (std::string(st.name) == "slivers") {
            EXPECT_GT(most_nodes, 300u);  // far more nodes than requests span
        }
        texture_atlas_delete(a);
    }
}

TEST(Packer, SetRegionCopiesRows) {
    TEXTURE_ATLAS *a = texture_atlas_new(8, 8, 1);
    const uint8_t src[6] = {1, 2, 3, 4, 5, 6};
    texture_atlas_set_region(a, 2, 3, 3, 2, src, 3);
    EXPECT_EQ(a->data[3 * 8 + 2], 1);
    EXPECT_EQ(a->data[3 * 8 + 4], 3);
    EXPECT_EQ(a->data[4 * 8 + 2], 4);
    EXPECT_EQ(a->data[4 * 8 + 5], 0);
    texture_atlas_delete(a);
}

TEST(PackerDeathTest, BadDepthAndRegionStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(texture_atlas_new(8, 8, 2), testing::KilledBySignal(SIGABRT), "");
    TEXTURE_ATLAS *a = texture_atlas_new(8, 8, 1);
    const uint8_t src[4] = {};
    EXPECT_EXIT(texture_atlas_set_region(a, 0, 1, 1, 1, src, 1), testing::KilledBySignal(SIGABRT), "");
    texture_atlas_delete(a);
}
