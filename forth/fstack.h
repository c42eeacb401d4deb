// Value stacks: fixed arrays that grow downward, addressed by offsets
// (-1 top, -2 below it ... ; 1 bottom, 2 above it ...; 0 invalid).
#pragma once
#include "forth/fvalue.h"

struct fs_stack {
    int32_t top;        // index of the top entry; == size when empty
    int32_t size;       // capacity
    fs_value *values;   // owned array of size values, then FS_STACK_GUARD nil slots
};
// Nil slots below the bottom entry, never written: fast paths may read the
// top two entries before checking the depth, a guard failing their type test.
constexpr int32_t FS_STACK_GUARD = 2;
// The largest stack a script may make (16 MiB of entries).
constexpr int32_t FS_STACK_MAX = 1 << 20;

FS_INLINE int32_t stack_depth(const fs_stack *st) { return st->size - st->top; }
FS_INLINE int32_t stack_space(const fs_stack *st) { return st->top; }

// --- life
fs_stack *stack_new(int32_t size);           // size <= 0 gives 16; null above FS_STACK_MAX or when out of memory
int stack_init(fs_stack *st, int32_t size);  // fills a caller-owned record; 0 or FS_ERR_NULL
void stack_delete(fs_stack *st);             // cleans every slot with detach, frees
void stack_free_values(fs_stack *st);        // the same for a caller-owned record, which is cleared
void stack_clear(fs_stack *st);              // pops everything

// --- offsets: array index, or 0 after raising (-90 offset 0, -99 too deep, -98 above the top)
int32_t stack_check_offset(fs_system *sys, const fs_stack *st, int32_t offset);
FS_INLINE int32_t stack_convert_offset(fs_system *sys, const fs_stack *st, int32_t offset) {
    // in 64 bits: negating INT32_MIN wraps
    if (offset < 0) {
        if (FS_LIKELY(-static_cast<int64_t>(offset) <= st->size - st->top)) return st->top - offset - 1;
    } else if (offset > 0 && offset <= st->size - st->top) {
        return st->size - offset;
    }
    return stack_check_offset(sys, st, offset);
}

// --- push and pop
FS_COLD fs_value *stack_overflow(fs_system *sys);  // raises -98, returns null
FS_COLD void stack_underflow(fs_system *sys);      // raises -99
// The new top slot for the caller to fill (it owns nothing and has no back-link); null after -98.
FS_INLINE fs_value *stack_push(fs_system *sys, fs_stack *st) {
    if (FS_UNLIKELY(st->top <= 0)) return stack_overflow(sys);
    return &st->values[--st->top];
}
void stack_push_value(fs_system *sys, fs_stack *st, const fs_value *v);  // a copy
void stack_push_ref(fs_system *sys, fs_stack *st, fs_value *referent);   // a FORTH_REF to referent
FS_INLINE void stack_pop(fs_system *sys, fs_stack *st) {
    if (FS_UNLIKELY(st->top >= st->size)) { stack_underflow(sys); return; }
    value_clean(&st->values[st->top], 1);
    st->top++;
}
void stack_remove(fs_system *sys, fs_stack *st, int32_t n);

// --- access
FS_INLINE fs_value *stack_get_value(fs_system *sys, fs_stack *st, int32_t offset) {
    return &st->values[stack_convert_offset(sys, st, offset)];
}
fs_value *stack_get_deref(fs_system *sys, fs_stack *st, int32_t offset);  // referent of a live REF, else null
void stack_pick(fs_system *sys, fs_stack *st, int32_t offset);
void stack_pick_ref(fs_system *sys, fs_stack *st, int32_t offset);
void stack_pick_deref(fs_system *sys, fs_stack *st, int32_t offset);    // -89 when no live reference
void stack_swap(fs_system *sys, fs_stack *st, int32_t a, int32_t b);
void stack_pop_to(fs_system *sys, fs_stack *dst, fs_stack *src);      // moves src's top onto dst
// Rotations of the run of n entries from offset downward: rotl lifts the
// deepest to offset (-1, 3 is rot), rotr the reverse (-1, 3 is -rot).
void stack_rotl(fs_system *sys, fs_stack *st, int32_t offset, int32_t n);
void stack_rotr(fs_system *sys, fs_stack *st, int32_t offset, int32_t n);

// --- deep copies (null when the new stack cannot be made)
fs_stack *stack_copy(fs_system *sys, const fs_stack *st);
fs_stack *stack_copy_resize(fs_system *sys, const fs_stack *st, int32_t size);
