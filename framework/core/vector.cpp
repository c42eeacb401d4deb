/*
 * Keeps items of one fixed byte size in a single heap block and copies them in as raw bytes.
 * Growing and shrinking both go through regrow, so a call that reserves, inserts or shrinks can
 * move the block, and pointers got earlier from vector_get, vector_front or vector_back are then
 * stale. Broken preconditions stop at CHECK_FATAL, and a failed allocation ends the process in
 * vector_out_of_memory, so callers get no error code to handle.
 */
#include "framework/core/vector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/error.h"

namespace {
// The offset is in bytes, hence the char pointer: index 3 of 8-byte items is 24 bytes in. There is
// no range check, because the inserts also ask for the slot just past the last item.
char *at(const VECTOR *self, size_t index) { return static_cast<char *>(self->items) + index * self->item_size; }

// n must be at least 1 and not below size, as realloc keeps only what fits into n items.
void regrow(VECTOR *self, size_t n) {
    void *p = std::realloc(self->items, n * self->item_size);
    if (!p) vector_out_of_memory(__LINE__);
    self->items = p;
    self->capacity = n;
}
}  // namespace

void vector_out_of_memory(int line) {
    std::fprintf(stderr, "line %d: No more memory for allocating data\n", line);
    std::exit(1);
}

VECTOR *vector_new(size_t item_size) {
    CHECK_FATAL(item_size);
    auto *self = static_cast<VECTOR *>(std::malloc(sizeof(VECTOR)));
    if (!self) vector_out_of_memory(__LINE__);
    self->item_size = item_size;
    self->size = 0;
    // Room for one item exists from the start, so the doubling in vector_insert has something to
    // double.
    self->capacity = 1;
    self->items = std::calloc(1, item_size);
    if (!self->items) vector_out_of_memory(__LINE__);
    return self;
}

void vector_delete(VECTOR *self) {
    CHECK_FATAL(self);
    std::free(self->items);
    std::free(self);
}

void *vector_get(const VECTOR *self, size_t index) {
    CHECK_FATAL(self);
    CHECK_FATAL(self->size);
    CHECK_FATAL(index < self->size);
    return at(self, index);
}

void *vector_front(const VECTOR *self) { return vector_get(self, 0); }

void *vector_back(const VECTOR *self) {
    CHECK_FATAL(self);
    CHECK_FATAL(self->size);
    return at(self, self->size - 1);
}

int vector_contains(const VECTOR *self, const void *value, VECTOR_COMPARE cmp) {
    CHECK_FATAL(self);
    for (size_t i = 0; i < self->size; ++i)
        if (cmp(value, at(self, i)) == 0) return 1;
    return 0;
}

int vector_empty(const VECTOR *self) {
    CHECK_FATAL(self);
    return self->size == 0;
}

size_t vector_size(const VECTOR *self) {
    CHECK_FATAL(self);
    return self->size;
}

size_t vector_capacity(const VECTOR *self) {
    CHECK_FATAL(self);
    return self->capacity;
}

void vector_reserve(VECTOR *self, size_t n) {
    CHECK_FATAL(self);
    if (n > self->capacity) regrow(self, n);
}

void vector_shrink(VECTOR *self) {
    CHECK_FATAL(self);
    // Capacity 0 would let the next insert double nothing and write past the storage.
    size_t n = self->size ? self->size : 1;
    if (n < self->capacity) regrow(self, n);
}

void vector_clear(VECTOR *self) {
    CHECK_FATAL(self);
    self->size = 0;
}

// Shrinking only lowers size. Growing does not set the added items, so the caller fills them.
void vector_resize(VECTOR *self, size_t n) {
    CHECK_FATAL(self);
    vector_reserve(self, n);
    self->size = n;
}

void vector_set(VECTOR *self, size_t index, const void *item) {
    CHECK_FATAL(self);
    CHECK_FATAL(index < self->size);
    std::memcpy(at(self, index), item, self->item_size);
}

// Doubling a full vector keeps repeated pushes cheap on average: capacities run 1, 2, 4, 8. With
// size 3 and index 1, items 1 and 2 move up one slot and the new item lands in slot 1.
void vector_insert(VECTOR *self, size_t index, const void *item) {
    CHECK_FATAL(self);
    CHECK_FATAL(index <= self->size);
    if (self->size >= self->capacity) vector_reserve(self, self->capacity ? 2 * self->capacity : 1);
    if (index < self->size)
        std::memmove(at(self, index + 1), at(self, index), (self->size - index) * self->item_size);
    self->size += 1;
    std::memcpy(at(self, index), item, self->item_size);
}

void vector_push_back(VECTOR *self, const void *item) {
    CHECK_FATAL(self);
    vector_insert(self, self->size, item);
}

// Closes the gap by moving the tail down: erasing [1, 3) of 5 items moves items 3 and 4 to slots 1
// and 2 and leaves size 3. The capacity stays.
void vector_erase_range(VECTOR *self, size_t first, size_t last) {
    CHECK_FATAL(self);
    CHECK_FATAL(first < self->size);
    CHECK_FATAL(last <= self->size);
    CHECK_FATAL(first < last);
    std::memmove(at(self, first), at(self, last), (self->size - last) * self->item_size);
    self->size -= last - first;
}

void vector_erase(VECTOR *self, size_t index) { vector_erase_range(self, index, index + 1); }

void vector_pop_back(VECTOR *self) {
    CHECK_FATAL(self);
    CHECK_FATAL(self->size);
    self->size -= 1;
}

void vector_push_back_data(VECTOR *self, const void *items, size_t count) {
    CHECK_FATAL(self);
    CHECK_FATAL(items);
    CHECK_FATAL(count);
    vector_reserve(self, self->size + count);
    std::memcpy(at(self, self->size), items, count * self->item_size);
    self->size += count;
}

void vector_insert_data(VECTOR *self, size_t index, const void *items, size_t count) {
    CHECK_FATAL(self);
    CHECK_FATAL(items);
    CHECK_FATAL(count);
    CHECK_FATAL(index < self->size);
    vector_reserve(self, self->size + count);
    std::memmove(at(self, index + count), at(self, index), (self->size - index) * self->item_size);
    std::memcpy(at(self, index), items, count * self->item_size);
    self->size += count;
}

// qsort is not stable: items that cmp calls equal may end up in any order.
void vector_sort(VECTOR *self, VECTOR_COMPARE cmp) {
    CHECK_FATAL(self);
    CHECK_FATAL(self->size);
    std::qsort(self->items, self->size, self->item_size, cmp);
}
