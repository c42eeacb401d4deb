/*
 * Checks the error log, the saturating number conversions, path joining, the spin lock and the hex
 * dump. The log is global and keeps its entries between tests, so each log test starts with
 * error_init_log. Entries are read back by age, with index 0 the newest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/util.h"

TEST(ErrorLog, RecordsAndOverwritesCodeZero) {
    error_init_log();
    ERROR_CONTEXT *e = error_context_at(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->file, nullptr);
    EXPECT_EQ(e->code, 0);
    EXPECT_EQ(error_context_at(4096), nullptr);

    // A code-0 entry is replaced by the next record.
    error_log_context("a", "f", 1, 0, nullptr);
    // The count stays 0 after the first real record too, since that one fills the empty entry in
    // place; only the next record moves it to 1.
    EXPECT_EQ(error_log_count(), 0u);
    error_log_context("b", "g", 2, 2989, "x");
    EXPECT_EQ(error_log_count(), 0u);
    EXPECT_STREQ(error_context_at(0)->file, "b");
    error_log_context("c", "h", 3, 2989, "y");
    EXPECT_EQ(error_log_count(), 1u);
    EXPECT_STREQ(error_context_at(1)->file, "b");
}

TEST(ErrorLog, FrozenAfterSignalUntilInit) {
    error_init_log();
    ERR_LOG(2989, "before");
    error_log_freeze(11);
    // While frozen, a log call stores nothing and hands back the newest existing entry, so callers
    // still get a usable pointer.
    ERROR_CONTEXT *e = ERR_LOG(2989, "after");
    EXPECT_STREQ(e->text, "before");
    EXPECT_EQ(error_log_count(), 0u);
    error_init_log();
    EXPECT_EQ(error_last_signal(), 0);
    EXPECT_STREQ(ERR_LOG(2989, "again")->text, "again");
}

TEST(ErrorLog, SourceNameHasNoExtension) {
    error_init_log();
    ERROR_CONTEXT *e = ERR_LOG(2989, nullptr);
    // Moving or renaming this source means changing the expected string. TestBody is the method
    // that gtest's TEST macro wraps around the body.
    EXPECT_STREQ(e->file, "tests/framework/core/test_util");
    EXPECT_STREQ(e->function, "TestBody");
}

TEST(ErrorLog, WrapsAfter4096) {
    error_init_log();
    for (int i = 0; i < 5000; ++i) error_log_context("f", "g", i, 2989, nullptr);
    EXPECT_EQ(error_log_count(), 4999u);
    EXPECT_EQ(error_context_at(0)->line, 4999);
    EXPECT_EQ(error_context_at(4095)->line, 4999 - 4095);
}

TEST(Util, SaturatingConversions) {
    struct Row { double in; int32_t out; } rows[] = {
        {NAN, 0}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}, {1e300, INT32_MAX},
        {-1e300, INT32_MIN}, {2.7, 2}, {-2.7, -2}, {2147483647.0, INT32_MAX}, {-2147483648.0, INT32_MIN},
    };
    // NaN becomes 0, values out of range stop at the nearest limit, and fractions are cut toward
    // zero: -2.7 gives -2, whereas the floor version below takes -2.5 to -3.
    for (auto &r : rows) EXPECT_EQ(sat_i32(r.in), r.out) << r.in;
    EXPECT_EQ(sat_floor_i32(-2.5), -3);
    EXPECT_EQ(sat_i64(NAN), 0);
}

// The quick fractional part is fmod's to the bit: signs of zero, the ends of the range, NaN.
TEST(Util, FmodOneMatchesTheLibrary) {
    // Compared as raw bits because == would call 0.0 and -0.0 equal and would never match NaN with
    // itself.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    // From 8388608 (2 to the 23rd) a float has no fractional bits left, so 8388607.5 is the
    // largest value that still has a fraction.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.75f, -2.75f, 8388607.5f, -8388607.5f,
                                 8388608.0f, -8388608.0f, 1e20f, -1e20f, 1e-40f, -1e-40f, NAN, INFINITY, -INFINITY};
    uint32_t s = 3;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1103515245u + 12345u;
        // The top 24 bits scaled to 0 up to 1, then shifted and stretched to cover -1000 to 1000.
        values.push_back((static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 2000.0f);
        // The float next to a whole number on the side of zero: for positive numbers its fraction
        // lies just below one, where a rounding slip would show.
        values.push_back(std::nextafter(static_cast<float>(i) - 10000.0f, 0.0f));
    }
    for (float v : values) ASSERT_EQ(bits(fmod_one(v)), bits(std::fmod(v, 1.0f))) << v;
}

TEST(Util, PathJoinRefusesUnsafeNames) {
    char buf[16];
    // Two dots are refused only as a whole path component, so "..a" and "a.." pass while "a/../b"
    // does not. With "d/" in front, 13 characters of name fit in the 16 bytes.
    struct Row { const char *name; int code; } rows[] = {
        {"a.txt", PATH_OK}, {"sub/a.txt", PATH_OK}, {"..a", PATH_OK}, {"a..", PATH_OK},
        {"../a", PATH_ERR_PARENT}, {"a/../b", PATH_ERR_PARENT}, {"..", PATH_ERR_PARENT},
        {"/etc/passwd", PATH_ERR_ABSOLUTE}, {"a\\b", PATH_ERR_BACKSLASH},
        {"abcdefghijklmnop", PATH_ERR_TOO_LONG}, {nullptr, PATH_ERR_NULL},
        {"abcdefghijklmn", PATH_ERR_TOO_LONG},  // 16 characters: no room left for the terminator
    };
    for (auto &r : rows) {
        EXPECT_EQ(path_join(buf, sizeof buf, "d/", r.name), r.code) << (r.name ? r.name : "(null)");
        // A refusal must empty the buffer, or the path joined for an earlier row would still be
        // there to be used by mistake.
        if (r.code != PATH_OK) {
            EXPECT_STREQ(buf, "");
        }
    }
    EXPECT_EQ(path_join(buf, sizeof buf, "d/", "a.txt"), PATH_OK);
    EXPECT_STREQ(buf, "d/a.txt");
    // Exactly fitting: 15 characters and the terminator.
    EXPECT_EQ(path_join(buf, sizeof buf, "d/", "abcdefghijklm"), PATH_OK);
}

TEST(Util, CompareAndSwapAndSpinLock) {
    std::atomic<int32_t> w{5};
    // The result is 1 only when the word held the expected value; on a mismatch it is 0 and the
    // word keeps its 5.
    EXPECT_EQ(compare_and_swap(&w, 4, 9), 0);
    EXPECT_EQ(w.load(), 5);
    EXPECT_EQ(compare_and_swap(&w, 5, 9), 1);
    EXPECT_EQ(w.load(), 9);
    // The word still holds 9 here, and the lock needs 0 for free and 1 for held.
    spinlock_init(&w);
    spinlock_lock(&w);
    EXPECT_EQ(w.load(), 1);
    spinlock_unlock(&w);
    EXPECT_EQ(w.load(), 0);
}

TEST(Util, HexdumpRowsClamp) {
    const unsigned char bytes[] = {'A', 'B', 0, 'C'};
    testing::internal::CaptureStdout();
    // Four bytes in rows of three leave one on the second row, whose hex column is padded so that
    // the text column lines up. The zero byte prints as a dot.
    hexdump_ex("t", bytes, 4, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "t (4 bytes):\n  0000  41 42 00  AB.\n  0003  43        C\n");
    testing::internal::CaptureStdout();
    // A null title also drops the heading with the byte count.
    hexdump_ex(nullptr, bytes, 2, 0);  // row length 0 is taken as 1
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  0000  41  A\n  0001  42  B\n");
    testing::internal::CaptureStdout();
    // With no bytes, the heading is still followed by one line holding just the indent.
    hexdump_ex("e", bytes, 0, 16);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "e (0 bytes):\n  \n");
}
