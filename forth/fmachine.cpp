// The inner interpreter. ip and the two stack tops live in locals while cells
// run; they are written back to the system before every call out and every
// raise. Hot pseudo-words and the plain-number cases of the hottest words run
// inline, the rest through their handlers.
#include "forth/fmachine.h"

#include "forth/fcode.h"
#include "forth/fcompile.h"
#include "forth/fprim.h"
#include "forth/fsystem.h"

bool fs_prim_reference = false;

namespace {

[[noreturn]] FS_COLD void raise_at(fs_system *s, fs_cell *ip, fs_word *w, int code) {
    s->ip = ip;
    s->current = w;
    fs_raise(s, code);
}

FS_INLINE fs_value *push_slot(fs_system *s, fs_stack *st, fs_cell *ip, fs_word *w) {
    if (FS_UNLIKELY(st->top <= 0)) raise_at(s, ip, w, FS_ERR_OVERFLOW);
    return &st->values[--st->top];
}

}  // namespace

// Each cell jumps straight to its op's handler (threaded dispatch): a jump
// of its own per handler predicts far better than one shared switch. The
// top slots of the data and return stacks live in sp and rp; the stack
// records' tops are written back before every call out and every raise, and
// read again after a call.
int vm_inner_loop(fs_system *s) {
    static void *const handlers[FS_OP_END] = {
        &&op_exit_inner, &&op_do_con, &&op_do_var, &&op_enter, &&op_exit,
        &&op_lit_int, &&op_lit_float, &&op_native, &&op_native,
        &&op_branch, &&op_branch_ne, &&op_for, &&op_next, &&op_native,
        &&op_native, &&op_native, &&op_native, &&op_native, &&op_native, &&op_fatal,
        &&op_native,
        &&op_eq, &&op_ne, &&op_lt, &&op_le, &&op_gt, &&op_ge,
        &&op_add, &&op_sub, &&op_mul, &&op_inc, &&op_dec,
        &&op_dup, &&op_over, &&op_drop, &&op_swap,
        &&op_fetch, &&op_store, &&op_exit_word,
    };
    static_assert(FS_OP_NATIVE == 20 && FS_OP_PRIM_EQ == 21 && FS_OP_PRIM_EXIT == 38 && FS_OP_END == 39,
                  "handlers follow the op numbers");
    fs_cell *ip = s->ip;
    fs_stack *rs = &s->ret;
    fs_stack *ds = &s->data;
    fs_value *sp = ds->values + ds->top;
    fs_value *rp = rs->values + rs->top;
    fs_word *w = nullptr;
    std::atomic_ref<int64_t> budget = fs_budget_ref(s);
#define FS_SYNC() (ds->top = static_cast<int32_t>(sp - ds->values), rs->top = static_cast<int32_t>(rp - rs->values))
#define FS_RAISE(code)            \
    do {                          \
        FS_SYNC();                \
        raise_at(s, ip, w, code); \
    } while (0)
#define FS_DISPATCH()          \
    do {                       \
        w = ip->w;             \
        ip++;                  \
        goto *handlers[w->op]; \
    } while (0)
#define FS_PRIM(label, fast)         \
    label:                           \
    if (fast(sp, ds)) FS_DISPATCH(); \
    goto op_native;
// Every loop and every call passes one of the counted ops.
// The watchdog thread may empty the budget at any time, hence the atomic
// access: a plain load and store, the watchdog's 0 lost at worst for one tick.
#define FS_BUDGET()                                                   \
    do {                                                              \
        int64_t left_ = budget.load(std::memory_order_relaxed) - 1;   \
        budget.store(left_, std::memory_order_relaxed);               \
        if (FS_UNLIKELY(left_ <= 0)) {                                \
            FS_SYNC();                                                \
            s->ip = ip;                                               \
            s->current = w;                                           \
            fs_budget_check(s);                                       \
        }                                                             \
    } while (0)
#define FS_PUSH()                                                     \
    do {                                                              \
        if (FS_UNLIKELY(sp <= ds->values)) FS_RAISE(FS_ERR_OVERFLOW); \
        sp--;                                                         \
    } while (0)

    FS_DISPATCH();

op_native:
    FS_BUDGET();
    FS_SYNC();
    s->ip = ip;
    s->current = w;
    w->exec(s);
    ip = s->ip;
    sp = ds->values + ds->top;
    rp = rs->values + rs->top;
    FS_DISPATCH();

op_enter:
    FS_BUDGET();
    if (FS_UNLIKELY(rp <= rs->values)) FS_RAISE(FS_ERR_OVERFLOW);
    rp--;
    rp->type = FORTH_TOKEN;
    rp->token = ip;
    ip = w->code;
    FS_DISPATCH();
op_exit:
    // the guard slot below the bottom is nil, so an empty stack fails the type test
    if (FS_UNLIKELY(rp->type != FORTH_TOKEN || !rp->token)) FS_RAISE(FS_ERR_INTERNAL);
    if (FS_UNLIKELY(rp->token[-1].w == &code_head_forgotten)) FS_RAISE(FS_ERR_BAD_REFERENCE);
    ip = rp->token;
    if (FS_LIKELY(rp->link == 0)) value_set_nil(rp);  // a token owns nothing
    else value_clean_slow(rp, 1);
    rp++;
    FS_DISPATCH();
op_lit_int:
    FS_PUSH();
    value_set_int(sp, static_cast<int32_t>(ip->i));
    ip++;
    FS_DISPATCH();
op_lit_float:
    FS_PUSH();
    value_set_float(sp, ip->f);
    ip++;
    FS_DISPATCH();
op_branch:
    FS_BUDGET();
    ip += ip->i;
    FS_DISPATCH();
op_branch_ne: {
    FS_BUDGET();
    int32_t n;
    if (FS_LIKELY(prim_is(sp, FORTH_INT))) {  // an int in a slot nothing references
        n = sp->i;
        value_set_nil(sp);
    } else {
        if (FS_UNLIKELY(sp >= ds->values + ds->size)) FS_RAISE(FS_ERR_UNDERFLOW);
        n = value_get_int(sp);
        value_clean(sp, 1);
    }
    sp++;
    if (n) ip++;
    else ip += ip->i;
    FS_DISPATCH();
}
op_for: {
    if (FS_UNLIKELY(sp >= ds->values + ds->size)) FS_RAISE(FS_ERR_UNDERFLOW);
    int32_t n = value_get_int(sp);
    value_clean(sp, 1);
    sp++;
    if (n) {
        if (FS_UNLIKELY(rp <= rs->values)) FS_RAISE(FS_ERR_OVERFLOW);
        rp--;
        value_set_int(rp, n);
        ip++;
    } else {
        ip += ip->i;
    }
    FS_DISPATCH();
}
op_next: {
    FS_BUDGET();
    if (FS_UNLIKELY(rp->type != FORTH_INT)) FS_RAISE(FS_ERR_BAD_TYPE);  // the guard is nil
    int32_t n = rp->i > 0 ? rp->i - 1 : rp->i + 1;
    if (n) {
        rp->i = n;
        ip += ip->i;
    } else {
        value_clean(rp, 1);
        rp++;
        ip++;
    }
    FS_DISPATCH();
}
op_do_con:
    FS_PUSH();
    if (FS_LIKELY(w->value.type <= FORTH_FLOAT)) {
        sp->type = w->value.type;
        sp->raw = w->value.raw;
    } else {
        FS_SYNC();
        s->ip = ip;
        s->current = w;
        value_copy_slow(s, sp, &w->value);
    }
    FS_DISPATCH();
op_do_var: {
    // a variable followed by @ or ! runs as one step when its value is a plain number
    int32_t next = ip->w ? ip->w->op : FS_OP_NATIVE;
    if (next == FS_OP_PRIM_FETCH && prim_var_fetch(sp, ds, &w->value)) { ip++; FS_DISPATCH(); }
    if (next == FS_OP_PRIM_STORE && prim_var_store(sp, ds, &w->value)) { ip++; FS_DISPATCH(); }
    goto op_native;
}
op_exit_inner:
    FS_SYNC();
    s->ip = ip;
    s->current = w;
    return FS_RESULT_EXIT_INNER;
op_fatal:
    FS_RAISE(FS_ERR_UNHANDLED);

    FS_PRIM(op_eq, prim_compare<PRIM_EQ>)
    FS_PRIM(op_ne, prim_compare<PRIM_NE>)
    FS_PRIM(op_lt, prim_compare<PRIM_LT>)
    FS_PRIM(op_le, prim_compare<PRIM_LE>)
    FS_PRIM(op_gt, prim_compare<PRIM_GT>)
    FS_PRIM(op_ge, prim_compare<PRIM_GE>)
    FS_PRIM(op_add, prim_arith<PRIM_ADD>)
    FS_PRIM(op_sub, prim_arith<PRIM_SUB>)
    FS_PRIM(op_mul, prim_arith<PRIM_MUL>)
    FS_PRIM(op_inc, prim_step<1u>)
    FS_PRIM(op_dec, prim_step<~0u>)
    FS_PRIM(op_dup, prim_copy<1>)
    FS_PRIM(op_over, prim_copy<2>)
    FS_PRIM(op_drop, prim_drop)
    FS_PRIM(op_swap, prim_swap)
    FS_PRIM(op_fetch, prim_fetch)
    FS_PRIM(op_store, prim_store)
op_exit_word:
    // no loop counters to drop: leave the word as EXIT does
    if (prim_is(rp, FORTH_TOKEN) && rp->token && rp->token[-1].w != &code_head_forgotten) {
        ip = rp->token;
        value_set_nil(rp);
        rp++;
        FS_DISPATCH();
    }
    goto op_native;
#undef FS_PUSH
#undef FS_BUDGET
#undef FS_PRIM
#undef FS_DISPATCH
#undef FS_RAISE
#undef FS_SYNC
}

int vm_inner_step(fs_system *s) {
    if (!s->ip) fs_raise(s, FS_ERR_UNHANDLED);
    fs_word *w = s->ip->w;
    s->ip++;
    s->current = w;
    w->exec(s);
    return FS_RESULT_STEP;
}

void vm_reset(fs_system *s) {
    s->current = nullptr;
    s->ip = code_soft_exit_inner();
}

void vm_abort(fs_system *s) {
    stack_clear(&s->ret);
    stack_clear(&s->ctrl);
    compile_abort(s);
    vm_reset(s);
}

void vm_push_ip(fs_system *s, fs_cell *cells) {
    fs_value *v = stack_push(s, &s->ret);
    if (!v) return;
    v->type = FORTH_TOKEN;
    v->token = s->ip;
    s->ip = cells;
}

void vm_load_word(fs_system *s, fs_word *w) { s->current = w; }

static void push_int_on(fs_system *s, fs_stack *st, int32_t n) {
    fs_value *v = stack_push(s, st);
    if (v) value_set_int(v, n);
}

static int32_t int_at(fs_system *s, fs_stack *st, int32_t offset) {
    fs_value *v = stack_get_value(s, st, offset);
    return v->type == FORTH_INT ? v->i : 0;
}

void vm_push_int(fs_system *s, int32_t n) { push_int_on(s, &s->ret, n); }
int32_t vm_get_int(fs_system *s, int32_t offset) { return int_at(s, &s->ret, offset); }

int32_t vm_get_type(fs_system *s, int32_t offset) { return stack_get_value(s, &s->ret, offset)->type; }

fs_word *vm_token_caller(const fs_cell *token) {
    if (!token) return nullptr;
    fs_word *w = token[-1].w;
    return code_is_head(w) ? nullptr : w;
}

void vm_push_marker(fs_system *s, int32_t n) { push_int_on(s, &s->ctrl, n); }
int32_t vm_get_marker(fs_system *s, int32_t offset) { return int_at(s, &s->ctrl, offset); }

void vm_cs_roll(fs_system *s, int32_t n) {
    if (n <= 0) { fs_throw_it(s, FS_ERR_BAD_PARAMETER); return; }
    int64_t span = 2 * static_cast<int64_t>(n) + 2;
    if (stack_depth(&s->ctrl) < span) { fs_throw_it(s, FS_ERR_ERROR); return; }
    stack_rotl(s, &s->ctrl, -1, static_cast<int32_t>(span));
    stack_rotl(s, &s->ctrl, -1, static_cast<int32_t>(span));
}
