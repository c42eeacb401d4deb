/*
 * Exercises VECTOR, a growable array of fixed-size items reached through void pointers. Tests
 * build one from a list, change it, then copy it out to a std::vector so the whole content and
 * order compare in one line. Each test deletes what it creates. The last one runs calls that must
 * abort in child processes.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "framework/core/vector.h"

namespace {
VECTOR *ints(std::initializer_list<int> values) {
    VECTOR *v = vector_new(sizeof(int));
    // The address of the loop's own x is passed, so the vector has to copy the bytes; a kept
    // pointer would dangle.
    for (int x : values) vector_push_back(v, &x);
    return v;
}

std::vector<int> items(const VECTOR *v) {
    std::vector<int> out;
    for (size_t i = 0; i < vector_size(v); ++i) out.push_back(*static_cast<int *>(vector_get(v, i)));
    return out;
}

int cmp_int(const void *a, const void *b) { return *static_cast<const int *>(a) - *static_cast<const int *>(b); }
}  // namespace

TEST(Vector, NewHoldsOneAndGrowsByDoubling) {
    VECTOR *v = vector_new(sizeof(int));
    EXPECT_EQ(vector_capacity(v), 1u);
    EXPECT_TRUE(vector_empty(v));
    // Capacity goes 1, 2, 4: the second and third pushes find it full, the fourth fits.
    for (int i = 0; i < 4; ++i) vector_push_back(v, &i);
    EXPECT_EQ(vector_capacity(v), 4u);
    int x = 9;
    vector_insert(v, 0, &x);  // full at 4: doubles to 8
    EXPECT_EQ(vector_capacity(v), 8u);
    EXPECT_EQ(items(v), (std::vector<int>{9, 0, 1, 2, 3}));
    EXPECT_EQ(*static_cast<int *>(vector_front(v)), 9);
    EXPECT_EQ(*static_cast<int *>(vector_back(v)), 3);
    vector_delete(v);
}

TEST(Vector, EraseRangeAndInsertData) {
    VECTOR *v = ints({0, 1, 2, 3, 4});
    // The end index is exclusive: 1 to 3 removes the items at 1 and 2.
    vector_erase_range(v, 1, 3);
    EXPECT_EQ(items(v), (std::vector<int>{0, 3, 4}));
    vector_erase(v, 0);
    EXPECT_EQ(items(v), (std::vector<int>{3, 4}));
    vector_pop_back(v);
    EXPECT_EQ(items(v), (std::vector<int>{3}));
    vector_delete(v);

    v = ints({0, 1, 2, 3, 4});
    const int more[2] = {7, 8};
    vector_insert_data(v, 1, more, 2);
    EXPECT_EQ(items(v), (std::vector<int>{0, 7, 8, 1, 2, 3, 4}));
    vector_push_back_data(v, more, 2);
    EXPECT_EQ(items(v), (std::vector<int>{0, 7, 8, 1, 2, 3, 4, 7, 8}));
    vector_delete(v);
}

TEST(Vector, SetResizeSortContainsClear) {
    VECTOR *v = ints({5, 3, 9});
    int x = 1;
    vector_set(v, 1, &x);
    vector_sort(v, cmp_int);
    EXPECT_EQ(items(v), (std::vector<int>{1, 5, 9}));
    x = 5;
    EXPECT_EQ(vector_contains(v, &x, cmp_int), 1);
    x = 4;
    EXPECT_EQ(vector_contains(v, &x, cmp_int), 0);
    vector_resize(v, 10);
    EXPECT_EQ(vector_size(v), 10u);
    EXPECT_GE(vector_capacity(v), 10u);
    vector_clear(v);
    EXPECT_TRUE(vector_empty(v));
    EXPECT_GE(vector_capacity(v), 10u);  // storage kept
    vector_delete(v);
}

// Shrinking an empty vector must leave room for the next insert.
TEST(Vector, ShrinkEmptyKeepsOneItem) {
    VECTOR *v = ints({1, 2, 3});
    vector_clear(v);
    // Doubling a capacity of 0 would give 0 again; from 1, the second push below reaches 2.
    vector_shrink(v);
    EXPECT_EQ(vector_capacity(v), 1u);
    int x = 42;
    vector_push_back(v, &x);
    vector_push_back(v, &x);
    EXPECT_EQ(items(v), (std::vector<int>{42, 42}));
    vector_shrink(v);
    EXPECT_EQ(vector_capacity(v), 2u);
    vector_delete(v);
}

TEST(VectorDeathTest, BrokenPreconditionsStop) {
    // This style re-executes the test binary for each death check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VECTOR *v = ints({1});
    // An index equal to the size is already out of range.
    EXPECT_EXIT(vector_get(v, 1), testing::KilledBySignal(SIGABRT), "");
    // An empty range aborts too, so callers must check for one first.
    EXPECT_EXIT(vector_erase_range(v, 0, 0), testing::KilledBySignal(SIGABRT), "");
    EXPECT_EXIT(vector_new(0), testing::KilledBySignal(SIGABRT), "");
    vector_delete(v);
}
