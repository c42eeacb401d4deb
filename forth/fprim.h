// Fast paths of the hottest standard words for plain numbers. Each handles
// only cases whose outcome is certain (enough values, ints or floats, no slot
// that references point at) and returns false for everything else, which the
// word's own handler then does in full. The inner loop runs them inline for
// words registered with their FS_OP_PRIM_ number, on a top-slot pointer kept
// in a register; the handlers start with them through prim_on.
#pragma once
#include "forth/fstack.h"
#include "framework/core/util.h"

// A fast path: sp points at the top slot of st (the bottom end when empty)
// and moves with pushes and pops; st->top is not kept up to date.
typedef bool (*fs_prim)(fs_value *&sp, const fs_stack *st);

// A slot holding that type and no back-link. Type and link are read apart:
// one wide load over both would stall behind the narrow store of a new type.
FS_INLINE bool prim_is(const fs_value *v, int32_t type) {
    return ((static_cast<uint32_t>(v->type) ^ static_cast<uint32_t>(type)) | v->link) == 0;
}
// An int or a float in a slot no reference points at: popping it frees nothing.
FS_INLINE bool prim_plain(const fs_value *v) { return (static_cast<uint32_t>(v->type - FORTH_INT) | v->link) <= 1u; }
FS_INLINE bool prim_number(const fs_value *v) { return static_cast<uint32_t>(v->type - FORTH_INT) <= 1u; }
FS_INLINE double prim_float(const fs_value *v) { return v->type == FORTH_INT ? v->i : v->f; }

// Set by tests: prim_on declines, so the handlers take their full paths
// alone, the reference the inline cases are checked against.
extern bool fs_prim_reference;

// Runs a fast path on a stack record.
template <fs_prim P> FS_INLINE bool prim_on(fs_stack *st) {
    if (FS_UNLIKELY(fs_prim_reference)) return false;
    fs_value *sp = st->values + st->top;
    if (!P(sp, st)) return false;
    st->top = static_cast<int32_t>(sp - st->values);
    return true;
}

// True when the top two are plain numbers. Past the bottom lie the stack's
// nil guard slots, so no depth test is needed.
FS_INLINE bool prim_pair(const fs_value *sp) {
    return (static_cast<uint32_t>(sp[1].type - FORTH_INT) | sp[1].link | static_cast<uint32_t>(sp->type - FORTH_INT) |
            sp->link) <= 1u;
}

// --- comparisons: doubles compared, ints exactly as their doubles; = gives 1
// for true, the others -1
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
// x K y for two plain numbers.
template <int K> FS_INLINE bool prim_test(const fs_value *x, const fs_value *y) {
    return x->type == FORTH_INT && y->type == FORTH_INT ? prim_compare_as<K>(x->i, y->i)
                                                        : prim_compare_as<K>(prim_float(x), prim_float(y));
}
// x K n for a plain number x and an int literal n.
template <int K> FS_INLINE bool prim_test_int(const fs_value *x, int32_t n) {
    return x->type == FORTH_INT ? prim_compare_as<K>(x->i, n) : prim_compare_as<K>(x->f, static_cast<double>(n));
}
template <int K> FS_INLINE int32_t prim_flag(bool r) { return r ? (K == PRIM_EQ ? 1 : -1) : 0; }
// x K n for K = k (PRIM_EQ .. PRIM_GE) known only at run time, without a
// jump per comparison: each K is the set of the outcomes less, equal, greater
// that make it true, three bits of one constant. NaN is unordered: only <>
// holds. type is x's, already read.
constexpr uint32_t PRIM_HOLDS = 2u | 5u << 3 | 1u << 6 | 3u << 9 | 4u << 12 | 6u << 15;
// x K n for two ints.
FS_INLINE bool prim_test_int_k(int32_t x, int32_t n, uint32_t k) {
    uint32_t outcome = static_cast<uint32_t>(x >= n) + static_cast<uint32_t>(x > n);  // 0 less, 1 equal, 2 greater
    return (PRIM_HOLDS >> (3 * k + outcome)) & 1;
}
FS_INLINE bool prim_test_k(const fs_value *x, int32_t type, int32_t n, uint32_t k) {
    if (FS_LIKELY(type == FORTH_INT)) return prim_test_int_k(x->i, n, k);
    double a = x->f, b = n;
    if (a != a) return k == PRIM_NE;
    uint32_t outcome = static_cast<uint32_t>(a >= b) + static_cast<uint32_t>(a > b);  // 0 less, 1 equal, 2 greater
    return (PRIM_HOLDS >> (3 * k + outcome)) & 1;
}
FS_INLINE int32_t prim_flag_k(bool r, uint32_t k) { return r ? (k == PRIM_EQ ? 1 : -1) : 0; }
template <int K> FS_INLINE bool prim_compare(fs_value *&sp, const fs_stack *) {
    if (!prim_pair(sp)) return false;
    bool r = prim_test<K>(sp + 1, sp);
    value_set_nil(sp);
    sp++;
    value_set_int(sp, prim_flag<K>(r));
    return true;
}

// --- arithmetic: in doubles, the result a float
enum { PRIM_ADD, PRIM_SUB, PRIM_MUL };
// a K b. Of two NaNs the result is a's: the compiler may put the operands
// either way round, and the NaN the processor keeps would follow it.
template <int K> FS_INLINE double prim_calc(double a, double b) {
    double r = K == PRIM_ADD ? a + b : K == PRIM_SUB ? a - b : a * b;
    if (FS_UNLIKELY(r != r) && a != a) r = a;
    return r;
}
template <int K> FS_INLINE bool prim_arith(fs_value *&sp, const fs_stack *) {
    if (!prim_pair(sp)) return false;
    double a = prim_float(sp + 1), b = prim_float(sp);
    value_set_nil(sp);
    sp++;
    value_set_float(sp, prim_calc<K>(a, b));
    return true;
}

// 1+ and 1- on a plain number taken as an int (value_get_int), wrapping in 32 bits.
template <uint32_t BY> FS_INLINE bool prim_step(fs_value *&sp, const fs_stack *) {
    int32_t n;
    if (prim_is(sp, FORTH_INT)) n = sp->i;
    else if (prim_is(sp, FORTH_FLOAT)) n = sat_i32(sp->f);
    else return false;
    value_set_int(sp, static_cast<int32_t>(static_cast<uint32_t>(n) + BY));
    return true;
}

// --- stack words
// Copies the plain number at depth K (1 top, at most FS_STACK_GUARD) onto the stack.
template <int K> FS_INLINE bool prim_copy(fs_value *&sp, const fs_stack *st) {
    static_assert(K >= 1 && K <= FS_STACK_GUARD, "within the guard");
    const fs_value *src = sp + (K - 1);
    if (FS_UNLIKELY(sp <= st->values) || !prim_number(src)) return false;
    sp--;
    sp->type = src->type;
    sp->raw = src->raw;
    return true;
}
FS_INLINE bool prim_drop(fs_value *&sp, const fs_stack *) {
    if (!prim_plain(sp)) return false;
    value_set_nil(sp);
    sp++;
    return true;
}
FS_INLINE bool prim_swap(fs_value *&sp, const fs_stack *st) {
    if (FS_UNLIKELY(sp + 2 > st->values + st->size)) return false;
    value_swap(sp, sp + 1);
    return true;
}

// --- variables
// The value slot a live reference points at, else null.
FS_INLINE fs_value *prim_referent(const fs_value *ref) {
    if (ref->type != FORTH_REF || !ref->ref || !ref->ref->target || ref->ref->is_word) return nullptr;
    return static_cast<fs_value *>(ref->ref->target);
}
// ( ref -- x ) for a plain number behind the reference.
FS_INLINE bool prim_fetch(fs_value *&sp, const fs_stack *) {
    const fs_value *target = prim_referent(sp);
    if (!target || !prim_number(target)) return false;
    int32_t type = target->type;
    uint64_t raw = target->raw;
    value_unref(sp);  // the slot keeps its own back-link
    sp->type = type;
    sp->raw = raw;
    return true;
}
// ( x ref -- ) for a plain number x, neither slot referenced.
FS_INLINE bool prim_store(fs_value *&sp, const fs_stack *) {
    fs_value *x = sp + 1;
    fs_value *target = prim_referent(sp);
    if (!target || sp->link != 0 || !prim_plain(x)) return false;
    value_clean(target, 0);
    target->type = x->type;
    target->raw = x->raw;
    value_unref(sp);
    value_set_nil(sp);
    value_set_nil(x);
    sp += 2;
    return true;
}
// A variable's value pushed and fetched at once: its plain number copied.
FS_INLINE bool prim_var_fetch(fs_value *&sp, const fs_stack *st, const fs_value *var) {
    if (FS_UNLIKELY(sp <= st->values) || !prim_number(var)) return false;
    sp--;
    sp->type = var->type;
    sp->raw = var->raw;
    return true;
}
// A variable's value pushed and stored into at once ( x -- ).
FS_INLINE bool prim_var_store(fs_value *&sp, const fs_stack *st, fs_value *var) {
    if (FS_UNLIKELY(sp <= st->values) || !prim_plain(sp)) return false;
    value_clean(var, 0);
    var->type = sp->type;
    var->raw = sp->raw;
    value_set_nil(sp);
    sp++;
    return true;
}
