// Script text that once crashed the system or ran the wrong code: each runs
// to a clean error or its correct result.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "forth/fdict.h"
#include "tests/forth/forth_af_host.h"

namespace {


const char NEST[] = ": nest 1 stack 0 pushs swap 1 swaps drop ; : deep 0 swap for nest next ; ";

TEST(ForthHostile, OffsetsAndSizesRaiseCleanly) {
    static const ForthRow rows[] = {
        {"2147483647 voc.pick", FS_ERR_UNDERFLOW, "", ""},
        {"4 stack 1 pushs -2147483648 picks", FS_ERR_UNDERFLOW, "stack:1/4", ""},
        {"4 stack 1 pushs 2147483647 picks", FS_ERR_OVERFLOW, "stack:1/4", ""},
        {"4 stack 1 pushs 99 -2147483648 swaps", FS_ERR_UNDERFLOW, "stack:1/4 i:99", ""},
        {"4 stack 1 pushs 99 -2147483648 swaps-", FS_ERR_UNDERFLOW, "stack:1/4 i:99", ""},
        {"1 2 -2147483648 rpick", FS_ERR_BAD_PARAMETER, "i:1 i:2", ""},
        {"1000000000 stack drop", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {"1048576 stack sizes nip", OK, "i:1048576", ""},
        {"1048577 stack", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {"2 stack 2000000 resizes", FS_ERR_OUT_OF_BOUNDS, "stack:0/2", ""},
        // the return stack holds 128: the input's token, then one per call and per loop
        {": r dup if 1- recurse then ; 126 r", OK, "i:0", ""},
        {": r dup if 1- recurse then ; 127 r", FS_ERR_OVERFLOW, "i:0", ""},
        {": f dup if 1- 1 for recurse next then ; 63 f", OK, "i:0", ""},
        {": f dup if 1- 1 for recurse next then ; 64 f", FS_ERR_OVERFLOW, "i:0", ""},
    };
    run_af_rows(rows);
}

TEST(ForthHostile, DeeplyNestedStacksFreeAndCopyWithoutRecursion) {
    std::string base = NEST;
    static const ForthRow rows[] = {
        {"200000 deep drop", OK, "", ""},
        {"200000 deep dup drop drop", OK, "", ""},
        {"3 deep 1 picks nip 1 picks nip 1 picks nip", OK, "i:0", ""},
        {"100000 deep variable v v ! 7", OK, "i:7", ""},  // the variable's stack goes with the system
    };
    for (const ForthRow &r : rows) {
        std::string text = base + r.script;
        SCOPED_TRACE(text);
        uint32_t cells = value_pool_live();
        {
            AfHost t;
            EXPECT_EQ(t.run(text.c_str()), r.result);
            EXPECT_EQ(t.stack(), r.stack);
        }
        EXPECT_EQ(value_pool_live(), cells);
    }
}

TEST(ForthHostile, TheWordUnderConstructionCannotBeReached) {
    static const ForthRow rows[] = {
        {": abc [ last nextword execute ] ;", FS_ERR_BAD_REFERENCE, "nil", ""},
        {": abc [ last prevword nextword nextword ] ;", OK, "nil", ""},
        {": abc [ \"\\x9ebc\" find ] ;", OK, "i:0", ""},
    };
    run_af_rows(rows);
}

TEST(ForthHostile, TheHandleOfTheWordUnderConstructionFindsNothing) {
    AfHost t;
    ASSERT_EQ(t.run(": abc"), OK);
    fs_handle h = fs_word_to_handle(t.sys.building);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(fs_handle_to_word(h), nullptr);
    // a record field holding it gives no reference either
    std::string text = "[ " + std::to_string(static_cast<int32_t>(h)) + " rec 20 i! rec 20 h@ ] ;";
    EXPECT_EQ(t.run(text.c_str()), FS_ERR_BAD_REFERENCE);
    EXPECT_EQ(t.sys.building, nullptr);  // the failed definition is gone
}

TEST(ForthHostile, AFailedCompileLeavesNoWordBehind) {
    AfHost t;
    EXPECT_EQ(t.run(": abc [ last nextword ' dup voc! ] bogus"), FS_ERR_NOT_FOUND);
    fs_reset(&t.sys);
    EXPECT_EQ(t.run("' dup >voc"), OK);
    EXPECT_EQ(t.stack(), "nil");
    EXPECT_EQ(t.run("drop words"), OK);
    EXPECT_EQ(t.run("\"abc\" find"), OK);
    EXPECT_EQ(t.stack(), "i:0");
}

TEST(ForthHostile, TokensThatStartABlock) {
    static const ForthRow rows[] = {
        // the trace names the first word of a block it cannot name the caller of
        {": w 1 2 ; ' w >xt >r rdump", OK, "i:1 i:2", "\nCALL TRACE:\n  <RUN>: rdump\n  <internal>: LIT_INT\n  <func>: rdump\n"},
        // a token of a forgotten word runs nothing
        {": run >r ; : foo 42 ; ' foo >xt forget foo run .", FS_ERR_BAD_REFERENCE, "", ""},
        {": foo 42 ; ' foo >xt forget foo >r", FS_ERR_BAD_REFERENCE, "", ""},
        {": foo 42 ; ' foo >xt >r", OK, "i:42", ""},
    };
    run_af_rows(rows);
}

TEST(ForthHostile, ManyDiceInFewSteps) {
    AfHost t;
    ASSERT_EQ(t.run("1 seed! 2147483647 6 dice 1000000 6 dice 100000 1 dice 100000 -3 dice"), OK);
    int32_t huge = fs_get_int(&t.sys, -4), million = fs_get_int(&t.sys, -3);
    EXPECT_EQ(huge, INT32_MAX);  // the sum saturates
    EXPECT_NEAR(million, 3500000, 5 * 1708);  // five deviations of the sum
    EXPECT_EQ(fs_get_int(&t.sys, -2), 100000);  // a one-sided die always shows 1
    int32_t neg = fs_get_int(&t.sys, -1);      // each die -3..1
    EXPECT_GE(neg, -300000);
    EXPECT_LE(neg, 100000);
    EXPECT_NEAR(neg, -100000, 5 * 448);
}

TEST(ForthHostile, AHandleOfASpentSlotNeverResolves) {
    fs_dict *d = dict_create(64);
    ASSERT_NE(d, nullptr);
    fs_word *w = dict_add_word(d, "w", nullptr, 0);
    fs_handle first = fs_word_to_handle(w);
    dict_destroy_word(d, w);
    std::set<fs_handle> seen{first};
    // the freed slot is reused at once; after 4,095 reuses it must retire
    for (int k = 0; k < 5000; ++k) {
        w = dict_add_word(d, "w", nullptr, 0);
        fs_handle h = fs_word_to_handle(w);
        EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " reused at " << k;
        EXPECT_EQ(fs_handle_to_word(first), nullptr);
        dict_destroy_word(d, w);
        if (::testing::Test::HasFailure()) break;
    }
    dict_release(d);
}

}  // namespace
