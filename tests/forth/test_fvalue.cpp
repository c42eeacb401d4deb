// Values, reference cells and value stacks.
#include <cmath>
#include <cstring>
#include <limits>

#include "forth_fixture.h"

using Values = ForthFixture;

// Whole doubles print without a decimal point and large ones in plain digits, never an exponent.
// -1e30 has no exact double, so its text shows the nearest stored value,
// 1000000000000000019884624838656, with a minus sign.
TEST_F(Values, ConversionsToText) {
    struct Row { double x; const char *text; } rows[] = {
        {3.0, "3"}, {2.5, "2.5"}, {2.50, "2.5"}, {0.1, "0.1"}, {100.0, "100"}, {-7.25, "-7.25"},
        {0.0, "0"}, {1e20, "100000000000000000000"}, {-1e30, "-1000000000000000019884624838656"},
    };
    for (const Row &r : rows) {
        fs_push_float(&sys, r.x);
        EXPECT_STREQ(fs_pop_string(&sys), r.text) << r.x;
    }
    fs_push_int(&sys, -7);
    EXPECT_STREQ(fs_pop_string(&sys), "-7");
    // a huge magnitude keeps all its digits instead of being cut
    fs_push_float(&sys, 1e300);
    // The double nearest 1e300 lies just above it, so its integer part has 301 digits.
    EXPECT_EQ(std::strlen(fs_pop_string(&sys)), 301u);
}

TEST_F(Values, ConversionsToNumbers) {
    // Integers truncate toward zero, so -2.7 gives -2. Strings skip leading blanks and stop at the
    // first character that does not belong: as an integer "2.5e1" ends at the point and gives 2,
    // as a float it gives 25. Out of range values saturate.
    struct Row { const char *script; int32_t as_int; double as_float; } rows[] = {
        {"2.7", 2, 2.7}, {"-2.7", -2, -2.7}, {"\"  -12abc\"", -12, -12}, {"\"x\"", 0, 0},
        {"\"2.5e1\"", 2, 25}, {"99999999999", INT32_MAX, 99999999999.0},
    };
    for (const Row &r : rows) {
        ASSERT_EQ(eval(r.script), 0) << r.script;
        // Both getters leave the entry in place, so the two conversions read the same value.
        EXPECT_EQ(fs_get_int(&sys, -1), r.as_int) << r.script;
        EXPECT_DOUBLE_EQ(fs_get_float(&sys, -1), r.as_float) << r.script;
        fs_pop(&sys);
    }
    double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1e300};
    // NaN has no nearest integer and becomes 0; infinity and -1e300 clamp to the ends of the
    // range.
    int32_t want[] = {0, INT32_MAX, INT32_MIN};
    for (int k = 0; k < 3; k++) {
        fs_push_float(&sys, odd[k]);
        EXPECT_EQ(fs_pop_int(&sys), want[k]);
    }
}

TEST_F(Values, ReferenceToStringConvertsByLiveness) {
    fs_push_string(&sys, "12");
    fs_pick_ref(&sys, -1);
    EXPECT_EQ(fs_get_int(&sys, -1), 1);
    // Parking the reference on the return stack brings the string to the top, where it can be
    // popped first.
    fs_to_r(&sys);
    fs_pop(&sys);  // the string's slot is popped; the reference waits on the return stack
    fs_r_to(&sys);
    EXPECT_EQ(fs_get_int(&sys, -1), 0);
    fs_fetch(&sys, -1);
    // Called from the host rather than from a script, the fetch leaves its error in last_result.
    EXPECT_EQ(sys.last_result, FS_ERR_BAD_REFERENCE);
    fs_reset(&sys);
    EXPECT_EQ(value_pool_live(), 0u);
}

TEST_F(Values, StaleReferenceInsideARun) {
    // a reference to a popped entry fails with bad reference
    auto fetch_stale = [](fs_system *s) {
        fs_push_int(s, 5);
        fs_pick_ref(s, -1);
        fs_to_r(s);
        fs_pop(s);
        fs_r_to(s);
        fs_fetch(s, -1);
    };
    // The same steps run as a word here, so the error must come out as the result of eval.
    EXPECT_EQ(fs_register_func(&sys, "stale", fetch_stale, 0), 0);
    EXPECT_EQ(eval("stale"), FS_ERR_BAD_REFERENCE);
}

TEST_F(Values, ReferencesFollowTheSlotNotTheDatum) {
    fs_push_int(&sys, 1);
    fs_push_int(&sys, 2);
    fs_pick_ref(&sys, -1);  // refers to the slot holding 2
    // The stack goes from 1 2 ref to 2 1 ref.
    fs_swap(&sys, -2, -3);  // now that slot holds 1
    fs_fetch(&sys, -1);
    EXPECT_EQ(fs_pop_int(&sys), 1);
}

TEST_F(Values, CopiesAreDeep) {
    fs_push_string(&sys, "abc");
    fs_pick(&sys, -1);
    // Writing through the copy would alter the original too if both shared one buffer.
    fs_get_value(&sys, -1)->s[0] = 'X';
    EXPECT_STREQ(fs_get_string(&sys, -2), "abc");
    fs_remove(&sys, 2);

    fs_stack *outer = fs_create_stack(&sys, 4);
    fs_push_string(&sys, "in");
    // This copies the top entry into the stack at -2, so the original still has to be popped.
    fs_stack_push(&sys, -2);
    fs_pop(&sys);
    fs_create_stack(&sys, 2);
    fs_stack_push(&sys, -2);  // a stack inside the stack
    fs_pop(&sys);
    fs_pick(&sys, -1);
    fs_stack *copy = fs_get_value(&sys, -1)->stack;
    ASSERT_NE(copy, outer);
    EXPECT_EQ(stack_depth(copy), 2);
    // Entries fill the array from its end downwards: with size 4, "in" sits at index 3 and the
    // inner stack at top, index 2.
    EXPECT_NE(copy->values[copy->top].stack, outer->values[outer->top].stack);
    EXPECT_STRNE(copy->values[copy->size - 1].s, nullptr);
    EXPECT_NE(copy->values[copy->size - 1].s, outer->values[outer->size - 1].s);
}

TEST_F(Values, StoreKeepsOtherReferencesValid) {
    ASSERT_EQ(eval("variable v 5 v ! v v"), 0);
    ASSERT_EQ(eval("7 v !"), 0);
    fs_fetch(&sys, -1);
    EXPECT_EQ(fs_pop_int(&sys), 7);
    // A fetch pushes the value above the reference it read, so after the pop both references are
    // still there and -2 is the older one.
    fs_fetch(&sys, -2);
    EXPECT_EQ(fs_pop_int(&sys), 7);
}

TEST_F(Values, CellCountsAndRelease) {
    uint32_t before = value_pool_live();
    fs_push_int(&sys, 9);
    fs_pick_ref(&sys, -1);
    // The first reference now lies on top, so -2 names the same 9.
    fs_pick_ref(&sys, -2);
    EXPECT_EQ(value_pool_live(), before + 1);  // one shared cell
    EXPECT_EQ(fs_get_value(&sys, -1)->ref->count, 2);
    fs_pop(&sys);
    fs_fetch(&sys, -1);
    EXPECT_EQ(fs_pop_int(&sys), 9);  // survives the release of one reference
    fs_pop(&sys);
    EXPECT_EQ(value_pool_live(), before);
}

TEST_F(Values, StackOffsets) {
    for (int k = 1; k <= 3; k++) fs_push_int(&sys, k * 10);
    // Negative offsets count from the top, positive ones from the bottom, both starting at 1. With
    // 10 20 30, -3 and 1 both reach 10.
    struct Row { int32_t offset; int32_t value; int code; } rows[] = {
        {-1, 30, 0}, {-3, 10, 0}, {1, 10, 0}, {3, 30, 0},
        {-4, 0, FS_ERR_UNDERFLOW}, {4, 0, FS_ERR_OVERFLOW}, {0, 0, FS_ERR_BAD_PARAMETER},
    };
    for (const Row &r : rows) {
        // Cleared so that a code left by an earlier row cannot pass for this one's.
        sys.last_result = 0;
        int32_t idx = stack_convert_offset(&sys, &sys.data, r.offset);
        EXPECT_EQ(sys.last_result, r.code) << r.offset;
        if (r.code == 0) EXPECT_EQ(sys.data.values[idx].i, r.value) << r.offset;
        else EXPECT_EQ(idx, 0) << r.offset;
    }
}

TEST_F(Values, StackSizeAndOverflow) {
    // A size of 0 selects the default of 16 entries.
    fs_stack *st = stack_new(0);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->size, 16);
    for (int k = 0; k < 16; k++) ASSERT_NE(stack_push(&sys, st), nullptr);
    EXPECT_EQ(stack_push(&sys, st), nullptr);
    EXPECT_EQ(sys.last_result, FS_ERR_OVERFLOW);
    // The test has not yet written to the slots stack_push handed out; each becomes an int before
    // the stack is deleted.
    for (int k = 0; k < 16; k++) value_set_int(&st->values[k], k);
    stack_delete(st);
}

TEST_F(Values, Rotations) {
    // The offset names the near end of a span of n entries reaching down. A left turn lifts the
    // deepest one to that end: -2 with 3 turns 1 2 3 into 2 3 1 and leaves 4 alone.
    struct Row { bool left; int32_t offset, n; const char *after; } rows[] = {
        {true, -1, 3, "i:1 i:3 i:4 i:2"},   // rot
        {false, -1, 3, "i:1 i:4 i:2 i:3"},  // -rot
        {true, -1, 1, "i:1 i:2 i:3 i:4"},
        {true, 4, 4, "i:2 i:3 i:4 i:1"},    // whole stack from the top, by positive offset
        {true, -2, 3, "i:2 i:3 i:1 i:4"},
        {true, -1, 5, "i:1 i:2 i:3 i:4"},   // deepest place invalid: unchanged
    };
    for (const Row &r : rows) {
        fs_reset(&sys);
        for (int k = 1; k <= 4; k++) fs_push_int(&sys, k);
        if (r.left) fs_rotl(&sys, r.offset, r.n);
        else fs_rotr(&sys, r.offset, r.n);
        EXPECT_EQ(stack(), r.after) << r.offset << " " << r.n;
    }
}

TEST_F(Values, PopToMovesAndStalesReferences) {
    fs_stack *st = fs_create_stack(&sys, 2);
    fs_push_int(&sys, 4);
    fs_stack_push(&sys, -2);
    fs_pop(&sys);
    fs_stack_pick_ref(&sys, -1, -1);  // a reference to the entry inside
    // The entry lands on top of the data stack, which puts the inner stack at -3 and the reference
    // at -2.
    fs_stack_pop(&sys, -2);           // moves it out
    EXPECT_EQ(fs_get_int(&sys, -1), 4);
    EXPECT_EQ(stack_depth(st), 0);
    EXPECT_EQ(fs_get_int(&sys, -2), 0);  // the reference is stale
}
