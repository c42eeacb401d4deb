// Fast paths of the hottest standard words for plain numbers. Each handles
// only cases whose outcome is certain (enough values, ints or floats, no slot
// that references point at) and returns false for everything else, which the
// word's own handler then does in full. The inner loop runs them inline for
// words registered with their FS_OP_PRIM_ number; the handlers start with them.
#pragma once
#include <cstddef>
#include <cstring>

#include "forth/fstack.h"

// Type and back-link of a slot read as one word (type low, link high).
FS_INLINE uint64_t prim_type_link(const fs_value *v) {
    uint64_t tl;
    std::memcpy(&tl, v, sizeof tl);
    return tl;
}
static_assert(offsetof(fs_value, type) == 0 && offsetof(fs_value, link) == 4, "type, then link");
// An int or a float in a slot no reference points at: popping it frees nothing.
FS_INLINE bool prim_plain(const fs_value *v) { return prim_type_link(v) - FORTH_INT <= 1u; }
FS_INLINE bool prim_number(const fs_value *v) { return static_cast<uint32_t>(v->type - FORTH_INT) <= 1u; }
FS_INLINE double prim_float(const fs_value *v) { return v->type == FORTH_INT ? v->i : v->f; }

// The second entry when the top two are plain numbers, else null. Past the
// bottom lie the stack's nil guard slots, so no depth test is needed.
FS_INLINE fs_value *prim_pair(fs_stack *st) {
    fs_value *y = &st->values[st->top];
    fs_value *x = y + 1;
    return ((prim_type_link(x) - FORTH_INT) | (prim_type_link(y) - FORTH_INT)) <= 1u ? x : nullptr;
}
// x y -- r: pops y (its slot left empty) and makes x the result.
FS_INLINE void prim_pop_into_int(fs_stack *st, fs_value *x, int32_t r) {
    value_set_nil(x - 1);
    st->top++;
    value_set_int(x, r);
}
FS_INLINE void prim_pop_into_float(fs_stack *st, fs_value *x, double r) {
    value_set_nil(x - 1);
    st->top++;
    value_set_float(x, r);
}

// --- comparisons: doubles compared, ints exactly as their doubles
enum { PRIM_EQ, PRIM_NE, PRIM_LT, PRIM_LE, PRIM_GT, PRIM_GE };
template <int K, class T> FS_INLINE bool prim_compare_as(T a, T b) {
    switch (K) {
    case PRIM_EQ: return a == b;
    case PRIM_NE: return a != b;
    case PRIM_LT: return a < b;
    case PRIM_LE: return a <= b;
    case PRIM_GT: return a > b;
    default: return a >= b;
    }
}
// = gives 1 for true, the others -1.
template <int K> FS_INLINE bool prim_compare(fs_stack *st) {
    fs_value *x = prim_pair(st);
    if (!x) return false;
    const fs_value *y = &st->values[st->top];
    bool r = x->type == FORTH_INT && y->type == FORTH_INT ? prim_compare_as<K>(x->i, y->i)
                                                          : prim_compare_as<K>(prim_float(x), prim_float(y));
    prim_pop_into_int(st, x, r ? (K == PRIM_EQ ? 1 : -1) : 0);
    return true;
}

// --- arithmetic: in doubles, the result a float
enum { PRIM_ADD, PRIM_SUB, PRIM_MUL };
template <int K> FS_INLINE bool prim_arith(fs_stack *st) {
    fs_value *x = prim_pair(st);
    if (!x) return false;
    double a = prim_float(x), b = prim_float(&st->values[st->top]);
    prim_pop_into_float(st, x, K == PRIM_ADD ? a + b : K == PRIM_SUB ? a - b : a * b);
    return true;
}

// 1+ and 1- on an int, wrapping in 32 bits.
FS_INLINE bool prim_step(fs_stack *st, uint32_t by) {
    fs_value *v = &st->values[st->top];
    if (prim_type_link(v) != FORTH_INT) return false;
    value_set_int(v, static_cast<int32_t>(static_cast<uint32_t>(v->i) + by));
    return true;
}

// --- stack words
// Copies the plain number at depth k (1 top, at most FS_STACK_GUARD) onto the stack.
FS_INLINE bool prim_copy(fs_stack *st, int32_t k) {
    int32_t top = st->top;
    const fs_value *src = &st->values[top + k - 1];
    if (FS_UNLIKELY(top <= 0) || !prim_number(src)) return false;
    fs_value *dst = &st->values[top - 1];
    dst->type = src->type;
    dst->raw = src->raw;
    st->top = top - 1;
    return true;
}
FS_INLINE bool prim_drop(fs_stack *st) {
    fs_value *v = &st->values[st->top];
    if (!prim_plain(v)) return false;
    value_set_nil(v);
    st->top++;
    return true;
}
FS_INLINE bool prim_swap(fs_stack *st) {
    if (FS_UNLIKELY(st->size - st->top < 2)) return false;
    value_swap(&st->values[st->top], &st->values[st->top + 1]);
    return true;
}

// --- variables
// The value slot a live reference points at, else null.
FS_INLINE fs_value *prim_referent(const fs_value *ref) {
    if (ref->type != FORTH_REF || !ref->ref || !ref->ref->target || ref->ref->is_word) return nullptr;
    return static_cast<fs_value *>(ref->ref->target);
}
// ( ref -- x ) for a plain number behind the reference.
FS_INLINE bool prim_fetch(fs_stack *st) {
    fs_value *slot = &st->values[st->top];
    const fs_value *target = prim_referent(slot);
    if (!target || !prim_number(target)) return false;
    int32_t type = target->type;
    uint64_t raw = target->raw;
    value_unref(slot);  // the slot keeps its own back-link
    slot->type = type;
    slot->raw = raw;
    return true;
}
// ( x ref -- ) for a plain number x, neither slot referenced.
FS_INLINE bool prim_store(fs_stack *st) {
    fs_value *slot = &st->values[st->top];
    fs_value *x = slot + 1;
    fs_value *target = prim_referent(slot);
    if (!target || slot->link != 0 || !prim_plain(x)) return false;
    value_clean(target, 0);
    target->type = x->type;
    target->raw = x->raw;
    value_unref(slot);
    value_set_nil(slot);
    value_set_nil(x);
    st->top += 2;
    return true;
}
// A variable's value pushed and fetched at once: its plain number copied.
FS_INLINE bool prim_var_fetch(fs_stack *st, const fs_value *var) {
    if (FS_UNLIKELY(st->top <= 0) || !prim_number(var)) return false;
    fs_value *dst = &st->values[--st->top];
    dst->type = var->type;
    dst->raw = var->raw;
    return true;
}
// A variable's value pushed and stored into at once ( x -- ).
FS_INLINE bool prim_var_store(fs_stack *st, fs_value *var) {
    if (FS_UNLIKELY(st->top <= 0)) return false;
    fs_value *x = &st->values[st->top];
    if (!prim_plain(x)) return false;
    value_clean(var, 0);
    var->type = x->type;
    var->raw = x->raw;
    value_set_nil(x);
    st->top++;
    return true;
}
