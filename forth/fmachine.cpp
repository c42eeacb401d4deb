// The inner interpreter. ip lives in a local while cells run; it is written
// back to the system before every call out and every raise. Hot pseudo-words
// run inline in the switch, the rest through their handlers.
#include "forth/fmachine.h"

#include "forth/fcompile.h"
#include "forth/fprim.h"
#include "forth/fsystem.h"

namespace {

[[noreturn]] FS_COLD void raise_at(fs_system *s, fs_cell *ip, fs_word *w, int code) {
    s->ip = ip;
    s->current = w;
    fs_raise(s, code);
}

// Pops the data top as an int (conditions and loop counts).
FS_INLINE int32_t pop_flag(fs_system *s, fs_cell *ip, fs_word *w) {
    fs_stack *st = &s->data;
    if (FS_UNLIKELY(st->top >= st->size)) raise_at(s, ip, w, FS_ERR_UNDERFLOW);
    fs_value *v = &st->values[st->top];
    int32_t n = value_get_int(v);
    value_clean(v, 1);
    st->top++;
    return n;
}

FS_INLINE fs_value *push_slot(fs_system *s, fs_stack *st, fs_cell *ip, fs_word *w) {
    if (FS_UNLIKELY(st->top <= 0)) raise_at(s, ip, w, FS_ERR_OVERFLOW);
    return &st->values[--st->top];
}

}  // namespace

int vm_inner_loop(fs_system *s) {
    fs_cell *ip = s->ip;
    fs_stack *rs = &s->ret;
    fs_stack *ds = &s->data;
    for (;;) {
        fs_word *w = ip->w;
        ip++;
        switch (w->op) {
        case FS_OP_ENTER: {
            fs_value *v = push_slot(s, rs, ip, w);
            v->type = FORTH_TOKEN;
            v->token = ip;
            ip = w->code;
            continue;
        }
        case FS_OP_EXIT: {
            if (FS_UNLIKELY(rs->top >= rs->size)) raise_at(s, ip, w, FS_ERR_INTERNAL);
            fs_value *v = &rs->values[rs->top];
            if (FS_UNLIKELY(v->type != FORTH_TOKEN || !v->token)) raise_at(s, ip, w, FS_ERR_INTERNAL);
            ip = v->token;
            if (FS_LIKELY(v->link == 0)) value_set_nil(v);  // a token owns nothing
            else value_clean_slow(v, 1);
            rs->top++;
            continue;
        }
        case FS_OP_LIT_INT:
            value_set_int(push_slot(s, ds, ip, w), static_cast<int32_t>(ip->i));
            ip++;
            continue;
        case FS_OP_LIT_FLOAT:
            value_set_float(push_slot(s, ds, ip, w), ip->f);
            ip++;
            continue;
        case FS_OP_BRANCH:
            ip += ip->i;
            continue;
        case FS_OP_BRANCH_NE:
            if (pop_flag(s, ip, w)) ip++;
            else ip += ip->i;
            continue;
        case FS_OP_FOR: {
            int32_t n = pop_flag(s, ip, w);
            if (n) {
                value_set_int(push_slot(s, rs, ip, w), n);
                ip++;
            } else {
                ip += ip->i;
            }
            continue;
        }
        case FS_OP_NEXT: {
            fs_value *v = rs->top < rs->size ? &rs->values[rs->top] : nullptr;
            if (FS_UNLIKELY(!v || v->type != FORTH_INT)) raise_at(s, ip, w, FS_ERR_BAD_TYPE);
            int32_t n = v->i > 0 ? v->i - 1 : v->i + 1;
            if (n) {
                v->i = n;
                ip += ip->i;
            } else {
                value_clean(v, 1);
                rs->top++;
                ip++;
            }
            continue;
        }
        case FS_OP_DO_CON: {
            fs_value *v = push_slot(s, ds, ip, w);
            if (FS_LIKELY(w->value.type <= FORTH_FLOAT)) {
                v->type = w->value.type;
                v->raw = w->value.raw;
            } else {
                s->ip = ip;
                s->current = w;
                value_copy_slow(s, v, &w->value);
            }
            continue;
        }
        case FS_OP_DO_VAR: {
            // a variable followed by @ or ! runs as one step when its value is a plain number
            int32_t next = ip->w ? ip->w->op : FS_OP_NATIVE;
            if (next == FS_OP_PRIM_FETCH && prim_var_fetch(ds, &w->value)) { ip++; continue; }
            if (next == FS_OP_PRIM_STORE && prim_var_store(ds, &w->value)) { ip++; continue; }
            break;
        }
        case FS_OP_EXIT_INNER:
            s->ip = ip;
            s->current = w;
            return FS_RESULT_EXIT_INNER;
        case FS_OP_FATAL:
            raise_at(s, ip, w, FS_ERR_UNHANDLED);
        case FS_OP_PRIM_EQ: if (prim_compare<PRIM_EQ>(ds)) continue; break;
        case FS_OP_PRIM_NE: if (prim_compare<PRIM_NE>(ds)) continue; break;
        case FS_OP_PRIM_LT: if (prim_compare<PRIM_LT>(ds)) continue; break;
        case FS_OP_PRIM_LE: if (prim_compare<PRIM_LE>(ds)) continue; break;
        case FS_OP_PRIM_GT: if (prim_compare<PRIM_GT>(ds)) continue; break;
        case FS_OP_PRIM_GE: if (prim_compare<PRIM_GE>(ds)) continue; break;
        case FS_OP_PRIM_ADD: if (prim_arith<PRIM_ADD>(ds)) continue; break;
        case FS_OP_PRIM_SUB: if (prim_arith<PRIM_SUB>(ds)) continue; break;
        case FS_OP_PRIM_MUL: if (prim_arith<PRIM_MUL>(ds)) continue; break;
        case FS_OP_PRIM_INC: if (prim_step(ds, 1u)) continue; break;
        case FS_OP_PRIM_DEC: if (prim_step(ds, ~0u)) continue; break;
        case FS_OP_PRIM_DUP: if (prim_copy(ds, 1)) continue; break;
        case FS_OP_PRIM_OVER: if (prim_copy(ds, 2)) continue; break;
        case FS_OP_PRIM_DROP: if (prim_drop(ds)) continue; break;
        case FS_OP_PRIM_SWAP: if (prim_swap(ds)) continue; break;
        case FS_OP_PRIM_FETCH: if (prim_fetch(ds)) continue; break;
        case FS_OP_PRIM_STORE: if (prim_store(ds)) continue; break;
        case FS_OP_PRIM_EXIT: {
            // no loop counters to drop: leave the word as EXIT does
            if (rs->top < rs->size) {
                fs_value *v = &rs->values[rs->top];
                if (v->type == FORTH_TOKEN && v->token && v->link == 0) {
                    ip = v->token;
                    value_set_nil(v);
                    rs->top++;
                    continue;
                }
            }
            break;
        }
        default:
            break;
        }
        s->ip = ip;
        s->current = w;
        w->exec(s);
        ip = s->ip;
    }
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

fs_word *vm_token_caller(const fs_cell *token) { return token ? token[-1].w : nullptr; }

void vm_push_marker(fs_system *s, int32_t n) { push_int_on(s, &s->ctrl, n); }
int32_t vm_get_marker(fs_system *s, int32_t offset) { return int_at(s, &s->ctrl, offset); }

void vm_cs_roll(fs_system *s, int32_t n) {
    if (n <= 0) { fs_throw_it(s, FS_ERR_BAD_PARAMETER); return; }
    int64_t span = 2 * static_cast<int64_t>(n) + 2;
    if (stack_depth(&s->ctrl) < span) { fs_throw_it(s, FS_ERR_ERROR); return; }
    stack_rotl(s, &s->ctrl, -1, static_cast<int32_t>(span));
    stack_rotl(s, &s->ctrl, -1, static_cast<int32_t>(span));
}
