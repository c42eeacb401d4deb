#include <gtest/gtest.h>

#include "src/layout.h"

namespace {

struct ScaleRow {
    float w, h;
    float scale;
    int sw, sh;
    int landscape;
};

TEST(Layout, ScaleForWindowSizes) {
    const ScaleRow rows[] = {
        {480, 320, 2, 240, 160, 1},   {1920, 1080, 6, 320, 180, 1}, {1280, 720, 4, 320, 180, 1},
        {320, 480, 2, 160, 240, 0},   {150, 100, 2, 75, 50, 1},     {450, 150, 2, 225, 75, 1},
        {1, 1, 2, 0, 0, 0},           {0, 0, 2, 0, 0, 0},           {3840, 2160, 11, 349, 196, 1},
        {800, 600, 3, 266, 200, 1},   {1080, 1920, 4, 270, 480, 0}, {480.7f, 320.2f, 2, 240, 160, 1},
        {1080, 2400, 5, 216, 480, 0},  // a tall window: the height sets the first guess
        {1000, 400, 2, 500, 200, 1},   // the first guess of 3 leaves under 160 rows: one less
        {720, 480, 3, 240, 160, 1},    // exactly 240 by 160 at 3 keeps 3
        {963, 1200, 4, 240, 300, 0},   // 321 across at 3, the first past 320: one more
        {960, 477, 2, 480, 238, 1},    // 159 rows at 3, the first under 160: one less
        {717, 480, 2, 358, 240, 1},    // 239 across at 3, the first under 240: one less
    };
    for (const ScaleRow &r : rows) {
        layout_reset();
        layout_compute(r.w, r.h);
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h);
        EXPECT_EQ(global_scale, r.scale);
        EXPECT_EQ(base_scale, r.scale);
        EXPECT_EQ(scaled_w, r.sw);
        EXPECT_EQ(scaled_h, r.sh);
        EXPECT_EQ(landscape, r.landscape);
    }
}

TEST(Layout, NeverBelowTwoForAnyWindow) {
    for (int w = 0; w <= 2000; w += 7)
        for (int h = 0; h <= 1200; h += 11) {
            layout_compute(static_cast<float>(w), static_cast<float>(h));
            ASSERT_GE(global_scale, 2.0f) << w << "x" << h;
            ASSERT_EQ(global_scale, static_cast<float>(static_cast<int>(global_scale)));
        }
}

TEST(Layout, SizeChangeIsAgainstTheLastLayout) {
    layout_compute(480, 320);
    EXPECT_EQ(layout_size_changed(480, 320), 0);
    EXPECT_EQ(layout_size_changed(481, 320), 1);
    EXPECT_EQ(layout_size_changed(480, 320.5f), 1);
    EXPECT_EQ(layout_window_w(), 480);
    EXPECT_EQ(layout_window_h(), 320);
}

TEST(Layout, WindowSizeCycle) {
    struct Row { int desktop; float window; int w, h; };
    const Row rows[] = {
        {1920, 480, 960, 540},     // step 432: 912 is below 960
        {1920, 960, 1392, 783},    // 960 + 432
        {1920, 1600, 960, 540},    // 2032 is beyond the desktop: wraps to the step, then 960
        {3840, 1000, 1864, 1048},  // step 864
        {3840, 3000, 960, 540},
        {1920, 1488, 1920, 1080},  // exactly the desktop's width
        {1920, 527, 960, 540},     // 959: still below 960
        {1920, 529, 961, 540},     // 961: its own height
        {0, 480, 960, 540},
    };
    for (const Row &r : rows) {
        int w = -1, h = -1;
        layout_next_window_size(r.desktop, r.window, &w, &h);
        EXPECT_EQ(w, r.w) << r.desktop << " " << r.window;
        EXPECT_EQ(h, r.h) << r.desktop << " " << r.window;
    }
}

}  // namespace
