// Growable array of fixed-size items (the skyline packer keeps its nodes here).
#pragma once
#include <cstddef>

// Owned by whoever called vector_new; freed by vector_delete.
struct VECTOR {
    void *items;       // capacity * item_size bytes
    size_t capacity;   // items the storage holds; never below 1
    size_t size;       // items in use
    size_t item_size;  // bytes per item, non-zero
};

typedef int (*VECTOR_COMPARE)(const void *a, const void *b);

// A broken precondition is a programming error: it records an entry and aborts.

// --- life
VECTOR *vector_new(size_t item_size);
void vector_delete(VECTOR *self);

// --- access
void *vector_get(const VECTOR *self, size_t index);
void *vector_front(const VECTOR *self);
void *vector_back(const VECTOR *self);
int vector_contains(const VECTOR *self, const void *value, VECTOR_COMPARE cmp);  // 1 when cmp gives 0 for some item
int vector_empty(const VECTOR *self);
size_t vector_size(const VECTOR *self);
size_t vector_capacity(const VECTOR *self);

// --- storage
void vector_reserve(VECTOR *self, size_t n);  // grows to n items when n exceeds the capacity
void vector_shrink(VECTOR *self);             // capacity = size, at least 1
void vector_clear(VECTOR *self);              // size = 0, storage kept
void vector_resize(VECTOR *self, size_t n);

// --- changes
void vector_set(VECTOR *self, size_t index, const void *item);
void vector_insert(VECTOR *self, size_t index, const void *item);  // index <= size
void vector_push_back(VECTOR *self, const void *item);
void vector_erase_range(VECTOR *self, size_t first, size_t last);  // removes [first, last)
void vector_erase(VECTOR *self, size_t index);
void vector_pop_back(VECTOR *self);
void vector_push_back_data(VECTOR *self, const void *items, size_t count);
void vector_insert_data(VECTOR *self, size_t index, const void *items, size_t count);  // index < size
void vector_sort(VECTOR *self, VECTOR_COMPARE cmp);

// Out of memory for the packer or a vector: prints the allocation's number and exits with 1.
[[noreturn]] void vector_out_of_memory(int line);
