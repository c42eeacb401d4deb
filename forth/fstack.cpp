// Value stacks: fixed arrays growing downward, offset conversion, rotations
// and deep copies.
#include "forth/fstack.h"

#include <cstdlib>
#include <memory>
#include <vector>

// Keeps stacks of values in one fixed array that fills from its high end down to index 0: a push
// lowers top, and a pop cleans the slot and raises top again. Callers name entries by signed
// offsets, which are converted to array indices before a slot is used. Errors go through
// fs_throw_it, which returns instead of unwinding when the system isn't running, so code after a
// raise must still cope. Stacks held inside stacks are freed and copied through work lists that
// pass ownership along.
int stack_init(fs_stack *st, int32_t size) {
    if (!st) return FS_ERR_NULL;
    if (size <= 0) size = 16;
    // The limit is tested before the guard is added, so FS_STACK_MAX itself passes, while one more
    // takes the same path as a failed allocation.
    st->values = size <= FS_STACK_MAX ? value_new_array(size + FS_STACK_GUARD) : nullptr;
    if (!st->values) {
        // Zero bounds read as empty and full at once, so a pop, push or clear never reaches the
        // null array.
        st->top = st->size = 0;
        return FS_ERR_NULL;
    }
    st->size = size;
    st->top = size;
    return 0;
}

fs_stack *stack_new(int32_t size) {
    fs_stack *st = static_cast<fs_stack *>(std::malloc(sizeof(fs_stack)));
    if (!st) return nullptr;
    if (stack_init(st, size) != 0) {
        std::free(st);
        return nullptr;
    }
    return st;
}

namespace {

// Cleans the used entries of st (the slots above the top are nil and never
// touched, so a large empty stack commits no memory) and frees its array.
// Stacks held in entries are handed to more instead of freed here: nesting
// any depth costs no C stack.
void release_values(fs_stack *st, std::vector<fs_stack *> &more) {
    if (!st->values) return;
    for (int32_t i = st->top; i < st->size; i++) {
        fs_value *v = &st->values[i];
        if (v->type == FORTH_STACK) {
            if (v->link) {
                // References to this slot find it through the cell; a null target makes
                // stack_get_deref refuse them once the array is gone.
                fs_ref_cell *c = value_cell_at(v->link);
                if (c) c->target = nullptr;
                v->link = 0;
            }
            if (v->stack) more.push_back(v->stack);
            value_set_nil(v);
        } else {
            value_clean(v, 1);
        }
    }
    std::free(st->values);
    st->values = nullptr;
    st->top = st->size = 0;
}

// Each stack taken off may append its own children. If A held B and C, and B holds D, the order is
// C, B, then D.
void release_nested(std::vector<fs_stack *> &more) {
    while (!more.empty()) {
        fs_stack *st = more.back();
        more.pop_back();
        release_values(st, more);
        std::free(st);
    }
}

}  // namespace

void stack_free_values(fs_stack *st) {
    if (!st) return;
    std::vector<fs_stack *> more;
    release_values(st, more);
    release_nested(more);
}

void stack_delete(fs_stack *st) {
    if (!st) return;
    stack_free_values(st);
    std::free(st);
}

// top moves past the entry before value_clean runs, so an entry being cleaned no longer counts as
// part of the stack. The array is kept.
void stack_clear(fs_stack *st) {
    while (st->top < st->size) value_clean(&st->values[st->top++], 1);
}

fs_value *stack_overflow(fs_system *sys) {
    fs_throw_it(sys, FS_ERR_OVERFLOW);
    return nullptr;
}

void stack_underflow(fs_system *sys) { fs_throw_it(sys, FS_ERR_UNDERFLOW); }

// True when offset addresses an entry; the error code it would raise otherwise.
static int offset_error(const fs_stack *st, int32_t offset) {
    int32_t depth = st->size - st->top;
    if (offset == 0) return FS_ERR_BAD_PARAMETER;
    if (offset < 0) return -static_cast<int64_t>(offset) > depth ? FS_ERR_UNDERFLOW : 0;
    return offset > depth ? FS_ERR_OVERFLOW : 0;
}

int32_t stack_check_offset(fs_system *sys, const fs_stack *st, int32_t offset) {
    int err = offset_error(st, offset);
    if (err) {
        fs_throw_it(sys, err);
        return 0;  // a harmless index when not running
    }
    // With size 16 and three entries top is 13: -1 gives 13, -3 gives 15, 1 gives 15 and 3 gives
    // 13.
    return offset < 0 ? st->top - offset - 1 : st->size - offset;
}

void stack_push_value(fs_system *sys, fs_stack *st, const fs_value *v) {
    fs_value *slot = stack_push(sys, st);
    if (slot) value_copy(sys, slot, v);
}

void stack_push_ref(fs_system *sys, fs_stack *st, fs_value *referent) {
    fs_value *slot = stack_push(sys, st);
    if (slot && value_init_ref(slot, referent) != 0) fs_throw_it(sys, FS_ERR_OUT_OF_MEMORY);
}

// Depth is tested entry by entry, so removing 3 from a depth of 2 empties the stack and then
// raises.
void stack_remove(fs_system *sys, fs_stack *st, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        if (st->top >= st->size) { stack_underflow(sys); return; }
        stack_pop(sys, st);
    }
}

fs_value *stack_get_deref(fs_system *sys, fs_stack *st, int32_t offset) {
    fs_value *v = stack_get_value(sys, st, offset);
    if (v->type != FORTH_REF || !v->ref || !v->ref->target || v->ref->is_word) return nullptr;
    return static_cast<fs_value *>(v->ref->target);
}

void stack_pick(fs_system *sys, fs_stack *st, int32_t offset) {
    int32_t i = stack_convert_offset(sys, st, offset);
    stack_push_value(sys, st, &st->values[i]);
}

void stack_pick_ref(fs_system *sys, fs_stack *st, int32_t offset) {
    int32_t i = stack_convert_offset(sys, st, offset);
    // The slot itself is the referent, not a copy of its value; later pushes don't move it.
    stack_push_ref(sys, st, &st->values[i]);
}

void stack_pick_deref(fs_system *sys, fs_stack *st, int32_t offset) {
    stack_convert_offset(sys, st, offset);
    fs_value *target = stack_get_deref(sys, st, offset);
    if (!target) { fs_throw_it(sys, FS_ERR_BAD_REFERENCE); return; }
    stack_push_value(sys, st, target);
}

void stack_swap(fs_system *sys, fs_stack *st, int32_t a, int32_t b) {
    int32_t ia = stack_convert_offset(sys, st, a);
    int32_t ib = stack_convert_offset(sys, st, b);
    value_swap(&st->values[ia], &st->values[ib]);
}

void stack_pop_to(fs_system *sys, fs_stack *dst, fs_stack *src) {
    // Both stacks are checked before anything moves, so an empty src adds nothing to dst and a
    // full dst leaves src its entry.
    if (src->top >= src->size) { stack_underflow(sys); return; }
    fs_value *slot = stack_push(sys, dst);
    if (!slot) return;
    value_swap(slot, &src->values[src->top]);
    stack_pop(sys, src);
}

// The array indices of a rotation run; false (after raising) when an end is invalid.
static bool rot_run(fs_system *sys, fs_stack *st, int32_t offset, int32_t n, int32_t *first, int32_t *last) {
    if (n <= 1) return false;
    int32_t i0 = stack_convert_offset(sys, st, offset);
    // Outside a run the failed conversion returns 0, which is also a real index, so the offset is
    // tested again.
    if (offset_error(st, offset)) return false;
    // The offset of the run's far end: -1 with n 3 gives -3. A positive offset must not reach 0,
    // so 2 with n 3 is refused.
    int64_t deep = static_cast<int64_t>(offset) - (n - 1);
    if (offset > 0 && deep <= 0) { fs_throw_it(sys, FS_ERR_BAD_PARAMETER); return false; }
    if (deep < INT32_MIN) { fs_throw_it(sys, FS_ERR_UNDERFLOW); return false; }
    int err = offset_error(st, static_cast<int32_t>(deep));
    if (err) { fs_throw_it(sys, err); return false; }
    *first = i0;
    *last = i0 + n - 1;
    return true;
}

void stack_rotl(fs_system *sys, fs_stack *st, int32_t offset, int32_t n) {
    int32_t a, b;
    if (!rot_run(sys, st, offset, n, &a, &b)) return;
    // From the top, x y z becomes x z y, then z x y.
    for (int32_t j = b; j > a; j--) value_swap(&st->values[j], &st->values[j - 1]);
}

void stack_rotr(fs_system *sys, fs_stack *st, int32_t offset, int32_t n) {
    int32_t a, b;
    if (!rot_run(sys, st, offset, n, &a, &b)) return;
    for (int32_t j = a; j < b; j++) value_swap(&st->values[j], &st->values[j + 1]);
}

namespace {
// Deletes the partial copy when a raise unwinds; after release, st is null and the destructor does
// nothing.
struct StackOwner {
    fs_stack *st;
    ~StackOwner() { stack_delete(st); }
    fs_stack *release() { fs_stack *r = st; st = nullptr; return r; }
};
}  // namespace

fs_stack *stack_copy_resize(fs_system *sys, const fs_stack *st, int32_t size) {
    if (size <= 0) size = 16;
    StackOwner copy{stack_new(size)};
    if (!copy.st) return nullptr;
    // Nested stacks are copied from a work list, not by recursion: each new
    // child is attached to its slot before it is filled, so a raise midway
    // frees everything made so far with the root.
    struct Job {
        const fs_stack *from;
        fs_stack *to;
        int32_t n;  // bottom-most entries to copy
    };
    // A smaller copy keeps the bottom entries: depth 5 into size 3 drops the top two.
    int32_t depth = st->size - st->top;
    std::vector<Job> jobs{{st, copy.st, depth < size ? depth : size}};
    while (!jobs.empty()) {
        // Copied out, because push_back below may move the list's storage.
        Job job = jobs.back();
        jobs.pop_back();
        for (int32_t k = 0; k < job.n; k++) {  // bottom first
            const fs_value *src = &job.from->values[job.from->size - 1 - k];
            // top is lowered before the slot is filled, so a raise in value_copy still finds this
            // slot among those to clean.
            fs_value *slot = &job.to->values[--job.to->top];
            if (src->type != FORTH_STACK) {
                value_copy(sys, slot, src);
                continue;
            }
            fs_stack *child = src->stack ? stack_new(src->stack->size) : nullptr;
            if (!child) { fs_throw_it(sys, FS_ERR_INTERNAL); return nullptr; }
            slot->type = FORTH_STACK;
            slot->raw = 0;
            slot->stack = child;
            jobs.push_back({src->stack, child, stack_depth(src->stack)});
        }
    }
    return copy.release();
}

fs_stack *stack_copy(fs_system *sys, const fs_stack *st) { return stack_copy_resize(sys, st, st->size); }
