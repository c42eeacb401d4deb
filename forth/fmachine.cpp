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
void *const *op_handlers = nullptr;  // the inner loop's table, once asked for
}  // namespace

const void *vm_op_handler(int32_t op) {
    if (!op_handlers) vm_inner_loop(nullptr);
    return op_handlers[op >= 0 && op < FS_OP_END ? op : FS_OP_NATIVE];
}

namespace {

[[noreturn]] FS_COLD void raise_at(fs_system *s, fs_cell *ip, fs_word *w, int code) {
    s->ip = ip;
    s->current = w;
    fs_raise(s, code);
}

// A return slot EXIT takes as it is: a token into live code in a slot
// nothing references. Type and back-link are read as one: ENTER writes them
// as one.
FS_INLINE bool plain_return(const fs_value *rp) {
    return rp->type == FORTH_TOKEN && rp->link == 0 && rp->token && rp->token[-1].w != &code_head_forgotten;
}

FS_INLINE fs_value *push_slot(fs_system *s, fs_stack *st, fs_cell *ip, fs_word *w) {
    if (FS_UNLIKELY(st->top <= 0)) raise_at(s, ip, w, FS_ERR_OVERFLOW);
    return &st->values[--st->top];
}

}  // namespace

// Each cell jumps straight to its op's handler (threaded dispatch): a jump
// of its own per handler predicts far better than one shared switch. The
// top slots of the data and return stacks live in sp and rp, the stacks'
// bounds in locals; the stack records' tops are written back before every
// call out and every raise, and everything is read again after a call.
//
// Some cells run together with the cell after them when their operands are
// plain numbers: a comparison followed by BRANCH_NE, and an int literal
// followed by a comparison (and then perhaps BRANCH_NE), + or -, and
// swap over + swap (the top added into the second); a variable fetched,
// stepped by 1+ or 1- and stored back (v @ 1+ v !) counts in place; 1+ dup,
// an int literal, a comparison and BRANCH_NE run as one step, and a loop of
// nothing else (begin 1+ dup n = until), like i + next, turns inside that one
// step, a counted step per turn. The cells
// stay as compiled; any other case runs cell by cell as before, so errors,
// stacks and call traces are the same.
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
        &&op_fetch, &&op_store, &&op_exit_word, &&op_index,
    };
    static_assert(FS_OP_NATIVE == 20 && FS_OP_PRIM_EQ == 21 && FS_OP_PRIM_INDEX == 39 && FS_OP_END == 40,
                  "handlers follow the op numbers");
    if (FS_UNLIKELY(!s)) {  // asked for the table
        op_handlers = handlers;
        return 0;
    }
    fs_cell *ip = s->ip;
    fs_stack *rs = &s->ret;
    fs_stack *ds = &s->data;
    fs_stack dv = *ds;  // the data stack's values and size; its top is sp
    fs_value *rlo = rs->values;
    fs_value *sp = dv.values + ds->top;
    fs_value *dend = dv.values + dv.size;  // the data stack's bottom end: sp there is empty
    fs_value *rp = rlo + rs->top;
    fs_word *w = nullptr;
    std::atomic_ref<int64_t> budget = fs_budget_ref(s);
    // one less than the steps left, so the count runs out when it goes negative: a test of the sign alone
    int64_t left = budget.load(std::memory_order_relaxed) - 1;
#define FS_SYNC() (ds->top = static_cast<int32_t>(sp - dv.values), rs->top = static_cast<int32_t>(rp - rlo))
#define FS_RELOAD() \
    (dv = *ds, dend = dv.values + dv.size, rlo = rs->values, sp = dv.values + ds->top, rp = rlo + rs->top)
#define FS_RAISE(code)            \
    do {                          \
        FS_SYNC();                \
        raise_at(s, ip, w, code); \
    } while (0)
#define FS_DISPATCH()          \
    do {                       \
        w = ip->w;             \
        ip++;                  \
        goto *w->run;          \
    } while (0)
#define FS_PRIM(label, fast)         \
    label:                           \
    if (fast(sp, &dv)) FS_DISPATCH(); \
    goto op_native;
// Every loop and every call passes one of the counted ops: word entries,
// native calls, BRANCH, NEXT and a BRANCH_NE that branches. They count in a
// local; the record's budget_left is where the watchdog thread asks for a
// check (it writes 0 there), read after every native call and every slow
// copy, the steps that can take long. Between two counted ops run only a
// few cells of bounded work.
#define FS_CHECK()                                                    \
    do {                                                              \
        FS_SYNC();                                                    \
        s->ip = ip;                                                   \
        s->current = w;                                               \
        fs_budget_check(s, left);                                     \
        left = budget.load(std::memory_order_relaxed) - 1;            \
    } while (0)
#define FS_BUDGET()                                                   \
    do {                                                              \
        if (FS_UNLIKELY(--left < 0)) FS_CHECK();                      \
    } while (0)
#define FS_WATCHED()                                                          \
    do {                                                                      \
        if (FS_UNLIKELY(budget.load(std::memory_order_relaxed) <= 0)) FS_CHECK(); \
    } while (0)
#define FS_PUSH()                                                     \
    do {                                                              \
        if (FS_UNLIKELY(sp <= dv.values)) FS_RAISE(FS_ERR_OVERFLOW);  \
        sp--;                                                         \
    } while (0)
// ip at a BRANCH_NE whose flag, already popped, is flag_. A branch taken
// counts as BRANCH_NE itself, so a check there names it as the cells would.
#define FS_FUSED_BRANCH(flag_)          \
    do {                                \
        if (flag_) {                    \
            ip += 2;                    \
        } else {                        \
            ip++;                       \
            if (FS_UNLIKELY(--left < 0)) {\
                w = ip[-1].w;           \
                FS_CHECK();             \
            }                           \
            ip += ip->i;                \
        }                               \
        FS_DISPATCH();                  \
    } while (0)
// A comparison of two plain numbers; with BRANCH_NE after it, the branch too.
#define FS_CMP(label, K)                                \
    label:                                              \
    if (FS_LIKELY(prim_pair(sp))) {                     \
        bool r_ = prim_test<K>(sp + 1, sp);             \
        value_set_nil(sp);                              \
        sp++;                                           \
        if (FS_LIKELY(ip->w == &code_table[FS_OP_BRANCH_NE])) {            \
            value_set_nil(sp);                          \
            sp++;                                       \
            FS_FUSED_BRANCH(r_);                        \
        }                                               \
        value_set_int(sp, prim_flag<K>(r_));            \
        FS_DISPATCH();                                  \
    }                                                   \
    goto op_native;
// An int literal n and the comparison k after it, on the plain number on
// top; ip at the comparison. keep_: the number stays under the flag (dup
// before the literal), else the flag takes its place.
#define FS_LIT_CMP(k, keep_)                            \
    do {                                                \
        bool r_ = prim_test_k(sp, t, n, k);             \
        ip++;                                           \
        if (FS_LIKELY(ip->w == &code_table[FS_OP_BRANCH_NE])) {            \
            if (!(keep_)) {                             \
                value_set_nil(sp);                      \
                sp++;                                   \
            }                                           \
            FS_FUSED_BRANCH(r_);                        \
        }                                               \
        if (keep_) sp--;                                \
        value_set_int(sp, prim_flag_k(r_, k));          \
        FS_DISPATCH();                                  \
    } while (0)

    FS_DISPATCH();

op_native:
    FS_BUDGET();
    FS_SYNC();
    s->ip = ip;
    s->current = w;
    w->exec(s);
    ip = s->ip;
    FS_RELOAD();
    FS_WATCHED();
    FS_DISPATCH();

op_enter:
    FS_BUDGET();
    if (FS_UNLIKELY(rp <= rlo)) FS_RAISE(FS_ERR_OVERFLOW);
    rp--;
    // type and back-link (none on a free slot) in one store, as EXIT reads them
    rp->type = FORTH_TOKEN;
    rp->link = 0;
    rp->token = ip;
    ip = w->code + 1;
    w = w->first;
    goto *w->run;
op_exit:
    if (FS_LIKELY(plain_return(rp))) {
        ip = rp->token;
        value_set_nil(rp);
        rp++;
        FS_DISPATCH();
    }
    // the guard slot below the bottom is nil, so an empty stack fails the type test
    if (FS_UNLIKELY(rp->type != FORTH_TOKEN || !rp->token)) FS_RAISE(FS_ERR_INTERNAL);
    if (FS_UNLIKELY(rp->token[-1].w == &code_head_forgotten)) FS_RAISE(FS_ERR_BAD_REFERENCE);
    ip = rp->token;
    if (FS_LIKELY(rp->link == 0)) value_set_nil(rp);  // a token owns nothing
    else value_clean_slow(rp, 1);
    rp++;
    FS_DISPATCH();
op_lit_int: {
    int32_t n = static_cast<int32_t>(ip->i);
    ip++;
    // room for the literal is checked as if it were pushed
    int32_t t = sp->type;
    if ((static_cast<uint32_t>(t - FORTH_INT) | sp->link) <= 1u && sp > dv.values) {
        int32_t op = ip->w->op;
        if (op == FS_OP_PRIM_SUB) {
            value_set_float(sp, (t == FORTH_INT ? sp->i : sp->f) - n);
            ip++;
            FS_DISPATCH();
        }
        if (op == FS_OP_PRIM_ADD) {
            value_set_float(sp, (t == FORTH_INT ? sp->i : sp->f) + n);
            ip++;
            FS_DISPATCH();
        }
        uint32_t k = static_cast<uint32_t>(op - FS_OP_PRIM_EQ);
        if (k <= PRIM_GE) FS_LIT_CMP(k, false);
    }
    FS_PUSH();
    value_set_int(sp, n);
    FS_DISPATCH();
}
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
    int32_t n;
    if (FS_LIKELY(prim_is(sp, FORTH_INT))) {  // an int in a slot nothing references
        n = sp->i;
        value_set_nil(sp);
    } else {
        if (FS_UNLIKELY(sp >= dend)) FS_RAISE(FS_ERR_UNDERFLOW);
        n = value_get_int(sp);
        value_clean(sp, 1);
    }
    sp++;
    if (n) {
        ip++;
    } else {
        FS_BUDGET();
        ip += ip->i;
    }
    FS_DISPATCH();
}
op_for: {
    if (FS_UNLIKELY(sp >= dend)) FS_RAISE(FS_ERR_UNDERFLOW);
    int32_t n = value_get_int(sp);
    value_clean(sp, 1);
    sp++;
    if (n) {
        if (FS_UNLIKELY(rp <= rlo)) FS_RAISE(FS_ERR_OVERFLOW);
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
op_index:
    // i: the innermost loop counter, when it is a plain nonzero int
    if (prim_is(rp, FORTH_INT) && rp->i != 0 && sp > dv.values) {
        if (ip->w->op == FS_OP_PRIM_ADD && prim_plain(sp)) {  // i + at once
            double acc = prim_float(sp) + rp->i;
            ip++;
            // i + next, the next closing on this i: the loop turns here while
            // the step count lasts, each turn one NEXT counted; its last turn,
            // and a turn that would spend the count, go through op_next
            if (ip->w == &code_table[FS_OP_NEXT] && ip + 1 + ip[1].i == ip - 2) {
                int32_t c = rp->i;
                int32_t by = c > 0 ? -1 : 1;
                while (left > 0 && c + by != 0) {
                    left--;
                    c += by;
                    acc += c;
                }
                rp->i = c;
            }
            value_set_float(sp, acc);
            FS_DISPATCH();
        }
        sp--;
        value_set_int(sp, rp->i);
        FS_DISPATCH();
    }
    goto op_native;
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
        FS_WATCHED();
    }
    FS_DISPATCH();
op_do_var: {
    // a variable followed by @ or ! runs as one step when its value is a plain number
    int32_t next = ip->w ? ip->w->op : FS_OP_NATIVE;
    if (next == FS_OP_PRIM_FETCH) {
        // v @ 1+ v ! (or 1-) counts in place, with the room for the two
        // pushes the cells one by one would need
        uint32_t by = static_cast<uint32_t>(ip[1].w->op - FS_OP_PRIM_INC);
        if (by <= 1u && ip[2].w == w && ip[3].w->op == FS_OP_PRIM_STORE && prim_number(&w->value) &&
            sp - 2 >= dv.values) {
            fs_value *var = &w->value;
            int32_t n = var->type == FORTH_INT ? var->i : sat_i32(var->f);
            value_set_int(var, static_cast<int32_t>(static_cast<uint32_t>(n) + (by ? ~0u : 1u)));
            ip += 4;
            FS_DISPATCH();
        }
        if (prim_var_fetch(sp, &dv, &w->value)) { ip++; FS_DISPATCH(); }
    }
    if (next == FS_OP_PRIM_STORE && prim_var_store(sp, &dv, &w->value)) { ip++; FS_DISPATCH(); }
    goto op_native;
}
op_exit_inner:
    FS_SYNC();
    s->ip = ip;
    s->current = w;
    return FS_RESULT_EXIT_INNER;
op_fatal:
    FS_RAISE(FS_ERR_UNHANDLED);

    FS_CMP(op_eq, PRIM_EQ)
    FS_CMP(op_ne, PRIM_NE)
    FS_CMP(op_lt, PRIM_LT)
    FS_CMP(op_le, PRIM_LE)
    FS_CMP(op_gt, PRIM_GT)
    FS_CMP(op_ge, PRIM_GE)
    FS_PRIM(op_add, prim_arith<PRIM_ADD>)
    FS_PRIM(op_sub, prim_arith<PRIM_SUB>)
    FS_PRIM(op_mul, prim_arith<PRIM_MUL>)
op_inc:
    if (FS_LIKELY(prim_is(sp, FORTH_INT))) {
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(sp->i) + 1u);
        value_set_int(sp, x);
        // 1+ dup n k 0branch: the counting loop's tail as one step, with the
        // room dup and the literal would need. A loop of these cells alone
        // (begin 1+ dup n = until) turns here while the step count lasts.
        if (ip->w->op == FS_OP_PRIM_DUP && ip[1].w == &code_table[FS_OP_LIT_INT]) {
            uint32_t k = static_cast<uint32_t>(ip[3].w->op - FS_OP_PRIM_EQ);
            if (k <= PRIM_GE && ip[4].w == &code_table[FS_OP_BRANCH_NE] && sp - 2 >= dv.values) {
                int32_t n = static_cast<int32_t>(ip[2].i);
                bool r = prim_test_int_k(x, n, k);
                if (ip + 5 + ip[5].i == ip - 1) {
                    while (!r && left > 0) {
                        left--;
                        x = static_cast<int32_t>(static_cast<uint32_t>(x) + 1u);
                        r = prim_test_int_k(x, n, k);
                    }
                    sp->i = x;
                }
                ip += 4;
                FS_FUSED_BRANCH(r);
            }
        }
        goto inc_next;
    }
    if (!prim_step<1u>(sp, &dv)) goto op_native;
inc_next:
    // 1+ dup: the counting loop's next cell, reached without the table
    w = ip->w;
    ip++;
    if (w->run == &&op_dup) goto op_dup;
    goto *w->run;
    FS_PRIM(op_dec, prim_step<~0u>)
op_dup:
    // dup, an int literal and a comparison on a plain number, with room for
    // both pushes as the cells one by one would need
    if (ip->w == &code_table[FS_OP_LIT_INT]) {
        int32_t t = sp->type;
        uint32_t k = static_cast<uint32_t>(ip[2].w->op - FS_OP_PRIM_EQ);
        if (k <= PRIM_GE && static_cast<uint32_t>(t - FORTH_INT) <= 1u && sp - 2 >= dv.values) {
            int32_t n = static_cast<int32_t>(ip[1].i);
            ip += 2;
            FS_LIT_CMP(k, true);
        }
    }
    if (prim_copy<1>(sp, &dv)) FS_DISPATCH();
    goto op_native;
op_over:
    // over + at once: x y -- x y+x, added in the order + adds the cells
    if (ip->w->op == FS_OP_PRIM_ADD && prim_plain(sp) && prim_number(sp + 1) && sp > dv.values) {
        value_set_float(sp, prim_calc<PRIM_ADD>(prim_float(sp), prim_float(sp + 1)));
        ip++;
        FS_DISPATCH();
    }
    if (prim_copy<2>(sp, &dv)) FS_DISPATCH();
    goto op_native;
    FS_PRIM(op_drop, prim_drop)
op_swap:
    // swap over + swap at once: x y -- x+y y, on two plain numbers with the
    // room over would need
    if (ip->w->op == FS_OP_PRIM_OVER && ip[1].w->op == FS_OP_PRIM_ADD && ip[2].w->op == FS_OP_PRIM_SWAP &&
        prim_pair(sp) && sp > dv.values) {
        value_set_float(sp + 1, prim_calc<PRIM_ADD>(prim_float(sp + 1), prim_float(sp)));
        ip += 3;
        FS_DISPATCH();
    }
    if (FS_LIKELY(sp + 2 <= dend)) {
        value_swap(sp, sp + 1);
        FS_DISPATCH();
    }
    goto op_native;
    FS_PRIM(op_fetch, prim_fetch)
    FS_PRIM(op_store, prim_store)
op_exit_word:
    // no loop counters to drop: leave the word as EXIT does
    if (plain_return(rp)) {
        ip = rp->token;
        value_set_nil(rp);
        rp++;
        FS_DISPATCH();
    }
    goto op_native;
#undef FS_LIT_CMP
#undef FS_CMP
#undef FS_FUSED_BRANCH
#undef FS_PUSH
#undef FS_BUDGET
#undef FS_WATCHED
#undef FS_CHECK
#undef FS_PRIM
#undef FS_DISPATCH
#undef FS_RAISE
#undef FS_RELOAD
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
