// The value interface for native code: pushing, reading and popping values
// of the data stack, shuffling it, stack values and the return stack.
#include "forth/fsystem.h"

#include <cstring>

namespace {

// The stack a stack value at offset is, directly or through a reference.
fs_stack *stack_at(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    // One level of reference is followed. A word reference is left alone because its target is not
    // a value, and a dead reference keeps its FORTH_REF type, so both fail the type test below.
    if (v->type == FORTH_REF && v->ref && v->ref->target && !v->ref->is_word)
        v = static_cast<fs_value *>(v->ref->target);
    if (v->type != FORTH_STACK || !v->stack) {
        fs_throw_it(s, FS_ERR_BAD_TYPE);
        return nullptr;
    }
    return v->stack;
}

}  // namespace

// ---------------------------------------------------------------- pushing

void fs_push_word_ref(fs_system *s, fs_word *w) {
    fs_value *v = stack_push(s, &s->data);
    if (!v) return;
    // The slot is already pushed here, so a null word or the word under construction still leaves
    // one value, nil, for the caller.
    if (!w || w == s->building) { value_set_nil(v); return; }
    if (value_init_wordref(v, w) != 0) fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
}

void fs_push_string_span(fs_system *s, const char *bytes, size_t length) {
    if (!bytes) { fs_throw_it(s, FS_ERR_NULL); return; }
    // Checked before the push, so a text over the limit leaves the data stack as it was.
    if (!fs_string_fits(s, length)) return;
    fs_value *v = stack_push(s, &s->data);
    if (!v) return;
    value_init_string(v, bytes, length);
    // The initialiser reports nothing that is used here; a type other than FORTH_STRING is how a
    // failed allocation shows.
    if (v->type != FORTH_STRING) fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
}

void fs_push_string(fs_system *s, const char *text) {
    if (!text) { fs_throw_it(s, FS_ERR_NULL); return; }
    // The length ends at the first zero byte; bytes that may contain zeros go through
    // fs_push_string_span.
    fs_push_string_span(s, text, std::strlen(text));
}

fs_value *fs_push_user(fs_system *s, void *record, int32_t n) {
    // The type number is FORTH_USERTYPE plus n, so n is bounded to keep the sum inside int32_t:
    // with a base of 10 the largest n is 2147483637, which gives exactly INT32_MAX.
    if (n < 0 || n > INT32_MAX - FORTH_USERTYPE) { fs_throw_it(s, FS_ERR_BAD_PARAMETER); return nullptr; }
    fs_value *v = stack_push(s, &s->data);
    if (!v) return nullptr;
    v->type = fs_user_type(n);
    // Clears the whole payload first, so no old bits stay beside the pointer where a pointer is
    // narrower than raw; fs_get_handle tests raw for an empty payload.
    v->raw = 0;
    // Only the address is kept, so the record has to outlive its use through this value.
    v->user = record;
    return v;
}

void fs_push_func(fs_system *s, fs_native fn) {
    if (!fn) { fs_throw_it(s, FS_ERR_NULL); return; }
    fs_value *v = stack_push(s, &s->data);
    if (!v) return;
    v->type = FORTH_FUNC;
    v->raw = 0;
    v->fn = fn;
}

void fs_push_nil(fs_system *s) {
    fs_value *v = stack_push(s, &s->data);
    if (v) value_set_nil(v);
}

void fs_push_value(fs_system *s, const fs_value *v) { stack_push_value(s, &s->data, v); }

// A deleted word becomes nil here, whereas fs_push_word_ref would make a reference to it.
void fs_push_word_handle(fs_system *s, fs_word *w) { fs_push_word_ref(s, w && !w->deleted ? w : nullptr); }

void fs_push_handle(fs_system *s, fs_handle h) {
    fs_word *w = fs_handle_to_word(h);
    if (!w) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
    fs_push_word_ref(s, w);
}

void fs_push_word_xt(fs_system *s, fs_word *w) {
    // only a colon word has code a token may enter
    if (!dict_is_colon(w) || w->deleted) { fs_push_nil(s); return; }
    fs_value *v = stack_push(s, &s->data);
    if (!v) return;
    v->type = FORTH_TOKEN;
    v->raw = 0;
    // The token is the address of the word's own code, not a copy, so it is usable only while that
    // code exists.
    v->token = w->code;
}

void fs_push_word_data(fs_system *s, int32_t offset) {
    fs_word *w = fs_get_word_handle(s, offset);
    // Pushes a reference, not a copy, so a store through it changes the word itself. A dead word
    // has already raised in fs_get_word_handle.
    if (w) stack_push_ref(s, &s->data, &w->value);
}

void fs_push_word_voc(fs_system *s, int32_t offset) {
    fs_word *w = fs_get_word_handle(s, offset);
    if (!w) return;
    // A word whose vocabulary has been deleted reads as global.
    fs_push_word_ref(s, w->voc && !w->voc->deleted ? w->voc : nullptr);
}

void fs_push_last_word(fs_system *s) {
    fs_word *w = dict_get_last(s->dict);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    // If the newest word is the one being built, the result is nil; fs_push_next_word and
    // fs_push_previous_word step past it instead.
    fs_push_word_ref(s, w);
}

void fs_push_first_word(fs_system *s) {
    fs_word *w = dict_get_first(s->dict);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    fs_push_word_ref(s, w);
}

// Tells two failures apart: a value of another type raises FS_ERR_BAD_TYPE and a dead word
// reference FS_ERR_BAD_REFERENCE. fs_get_word_handle raises the latter for both.
static fs_word *word_at_checked(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    if (v->type != FORTH_WORDREF) { fs_throw_it(s, FS_ERR_BAD_TYPE); return nullptr; }
    fs_word *w = value_live_word(v);
    if (!w) fs_throw_it(s, FS_ERR_BAD_REFERENCE);
    return w;
}

void fs_push_next_word(fs_system *s, int32_t offset) {
    fs_word *w = word_at_checked(s, offset);
    if (!w) return;
    // The dictionary is linked from newest to oldest, so the next newer word is the list's
    // previous one.
    fs_word *n = dict_get_prev(w);
    // One step is enough, since a system has a single word under construction. Running off the end
    // leaves n null, which is pushed as nil.
    if (n && n == s->building) n = dict_get_prev(n);
    fs_push_word_ref(s, n);
}

void fs_push_previous_word(fs_system *s, int32_t offset) {
    fs_word *w = word_at_checked(s, offset);
    if (!w) return;
    fs_word *n = dict_get_next(w);
    if (n && n == s->building) n = dict_get_next(n);
    fs_push_word_ref(s, n);
}

fs_stack *fs_create_stack(fs_system *s, int32_t size) {
    if (size > FS_STACK_MAX) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return nullptr; }
    fs_stack *st = stack_new(size);
    if (!st) { fs_throw_it(s, FS_ERR_OUT_OF_MEMORY); return nullptr; }
    fs_value *v = stack_push(s, &s->data);
    if (!v) {
        // The stack is allocated before its slot is pushed, so when the push fails no value holds
        // it and it must be freed here.
        stack_delete(st);
        return nullptr;
    }
    v->type = FORTH_STACK;
    v->raw = 0;
    v->stack = st;
    // The pushed value now holds the stack; the caller gets a borrowed pointer for filling it and
    // must not delete it.
    return st;
}

void fs_index(fs_system *s, int32_t n) {
    if (n < 0) { fs_throw_it(s, FS_ERR_BAD_PARAMETER); return; }
    if (n >= fs_rdepth(s)) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return; }
    // Stacks grow downwards, so n counts entries from the top: with size 64 and two entries, top
    // is 62 and n = 1 reads values[63].
    fs_value *v = &s->ret.values[s->ret.top + n];
    // An entry that is not an integer, such as a return token, is no loop counter, and neither is
    // an integer of 0.
    if (v->type != FORTH_INT || v->i == 0) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return; }
    fs_push_int(s, v->i);
}

// ---------------------------------------------------------------- reading

int32_t fs_get_type(fs_system *s, int32_t offset) { return fs_get_value(s, offset)->type; }

// Values that need converting are written to temp slot 1, so a second conversion overwrites the
// first: copy the first text, or use fs_get_str, before reading another.
const char *fs_get_string(fs_system *s, int32_t offset) { return value_get_string(fs_get_value(s, offset), &s->temp1); }

std::string fs_get_str(fs_system *s, int32_t offset) { return fs_get_string(s, offset); }

size_t fs_strlen(fs_system *s, int32_t offset, const char **text) {
    const char *t = fs_get_string(s, offset);
    if (text) *text = t;
    // Counts up to the first zero byte, so a four-byte text whose third byte is zero measures 2.
    return std::strlen(t);
}

void *fs_get_user(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    return v->type >= FORTH_USERTYPE ? v->user : nullptr;
}

void *fs_get_user_of(fs_system *s, int32_t offset, int32_t n) {
    fs_value *v = fs_get_value(s, offset);
    // Null means either another type or a null record; fs_get_type tells them apart.
    return v->type == fs_user_type(n) ? v->user : nullptr;
}

fs_native fs_get_func(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    return v->type == FORTH_FUNC ? v->fn : nullptr;
}

fs_cell *fs_get_token(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    return v->type == FORTH_TOKEN ? v->token : nullptr;
}

// The type is not checked, so the pointer means something only once the caller knows what the
// value holds.
void *fs_get_void(fs_system *s, int32_t offset) { return fs_get_value(s, offset)->p; }

int32_t fs_get_ref_type(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    // The target is read as a value below, so dead references and references to words must be
    // ruled out first.
    if (v->type != FORTH_REF || !v->ref || !v->ref->target || v->ref->is_word) return 0;
    return static_cast<fs_value *>(v->ref->target)->type;
}

fs_word *fs_get_word_handle(fs_system *s, int32_t offset) {
    fs_word *w = value_live_word(fs_get_value(s, offset));
    if (!w) fs_throw_it(s, FS_ERR_BAD_REFERENCE);
    return w;
}

fs_handle fs_get_handle(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    // Tested before liveness, so a zero payload of whatever type yields 0 instead of raising.
    if (v->raw == 0) return 0;
    fs_word *w = value_live_word(v);
    if (!w) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return 0; }
    return fs_word_to_handle(w);
}

uint32_t fs_get_word_flags(fs_system *s, int32_t offset) {
    fs_word *w = fs_get_word_handle(s, offset);
    return w ? w->flags : 0;
}

void fs_set_word_flags(fs_system *s, int32_t offset, uint32_t flags) {
    fs_word *w = fs_get_word_handle(s, offset);
    // Replaces all the flags; to change one bit, read them with fs_get_word_flags and combine.
    if (w) w->flags = flags;
}

const char *fs_get_word_name(fs_system *s, int32_t offset) {
    fs_word *w = fs_get_word_handle(s, offset);
    const char *r = string_set_temp_str(&s->temp1, w ? dict_get_name(w) : "", 1);
    // The result is never null: a dead word or a failed copy gives an empty name.
    return r ? r : "";
}

void fs_check_type(fs_system *s, int32_t offset, int32_t type) {
    if (fs_get_value(s, offset)->type != type) fs_throw_it(s, FS_ERR_BAD_TYPE);
}

// ---------------------------------------------------------------- popping

const char *fs_pop_string(fs_system *s) {
    if (fs_depth(s) < 1) { stack_underflow(s); return ""; }
    const char *t = value_get_string(fs_get_value(s, -1), &s->temp1);
    // A text read in place belongs to the value that fs_pop is about to clean, so it is copied to
    // the slot first. A converted value is already in the slot and must not be copied onto itself.
    if (t != s->temp1) t = string_set_temp_str(&s->temp1, t, 1);
    fs_pop(s);
    return t ? t : "";
}

std::string fs_pop_str(fs_system *s) {
    if (fs_depth(s) < 1) { stack_underflow(s); return std::string(); }
    std::string r = fs_get_string(s, -1);
    fs_pop(s);
    return r;
}

void *fs_pop_user(fs_system *s) {
    if (fs_depth(s) < 1) { stack_underflow(s); return nullptr; }
    void *r = fs_get_user(s, -1);
    fs_pop(s);
    return r;
}

void *fs_pop_user_of(fs_system *s, int32_t n) {
    if (fs_depth(s) < 1) { stack_underflow(s); return nullptr; }
    void *r = fs_get_user_of(s, -1, n);
    // Pops on a mismatch too, so a record of another user type is gone from the stack although
    // null is returned.
    fs_pop(s);
    return r;
}

fs_word *fs_pop_word_handle(fs_system *s) {
    if (fs_depth(s) < 1) { stack_underflow(s); return nullptr; }
    fs_word *w = fs_get_word_handle(s, -1);
    // A value that is not a live word reference stays on the stack, unlike in fs_pop_handle, which
    // pops whenever the read returns.
    if (w) fs_pop(s);
    return w;
}

fs_handle fs_pop_handle(fs_system *s) {
    if (fs_depth(s) < 1) { stack_underflow(s); return 0; }
    fs_handle h = fs_get_handle(s, -1);
    fs_pop(s);
    return h;
}

void fs_remove(fs_system *s, int32_t n) { stack_remove(s, &s->data, n); }

// ---------------------------------------------------------------- shuffling

void fs_pick_ref(fs_system *s, int32_t offset) { stack_pick_ref(s, &s->data, offset); }
void fs_fetch(fs_system *s, int32_t offset) { stack_pick_deref(s, &s->data, offset); }

void fs_store(fs_system *s, int32_t ref_offset, int32_t value_offset) {
    fs_value *ref = fs_get_value(s, ref_offset);
    fs_value *v = fs_get_value(s, value_offset);
    // Nothing is popped here; both values keep their places and the caller drops them if it
    // consumes them.
    value_store(s, ref, v);
}

void fs_rotl(fs_system *s, int32_t offset, int32_t n) { stack_rotl(s, &s->data, offset, n); }
void fs_rotr(fs_system *s, int32_t offset, int32_t n) { stack_rotr(s, &s->data, offset, n); }
bool fs_is_compiling(const fs_system *s) { return s->compiling == 1; }
bool fs_is_dict_empty(const fs_system *s) { return dict_get_last(s->dict) == nullptr; }

void fs_func_call(fs_system *s, fs_native fn) {
    if (!fn) { fs_throw_it(s, FS_ERR_NULL); return; }
    // A direct call in the caller's context: no recovery point is set, as fs_protected_call would
    // do.
    fn(s);
}

// ---------------------------------------------------------------- stack values

fs_stack *fs_get_stack(fs_system *s, int32_t offset) { return stack_at(s, offset); }

int32_t fs_stack_depth(fs_system *s, int32_t offset) {
    fs_stack *st = stack_at(s, offset);
    return st ? stack_depth(st) : 0;
}

int32_t fs_stack_size(fs_system *s, int32_t offset) {
    fs_stack *st = stack_at(s, offset);
    return st ? st->size : 0;
}

int32_t fs_stack_space(fs_system *s, int32_t offset) {
    fs_stack *st = stack_at(s, offset);
    return st ? stack_space(st) : 0;
}

void fs_stack_push(fs_system *s, int32_t offset) {
    fs_stack *st = stack_at(s, offset);
    if (st) stack_push_value(s, st, fs_get_value(s, -1));
}

void fs_stack_pop(fs_system *s, int32_t offset) {
    fs_stack *st = stack_at(s, offset);
    // The destination comes first in stack_pop_to. The data stack grows by one, so a stack that
    // was at -1 is at -2 afterwards.
    if (st) stack_pop_to(s, &s->data, st);
}

void fs_stack_pick(fs_system *s, int32_t offset, int32_t n) {
    fs_stack *st = stack_at(s, offset);
    if (!st) return;
    // n follows the same convention as data-stack offsets, -1 for the top, and is turned into an
    // index into this stack's own values.
    int32_t i = stack_convert_offset(s, st, n);
    stack_push_value(s, &s->data, &st->values[i]);
}

void fs_stack_pick_ref(fs_system *s, int32_t offset, int32_t n) {
    fs_stack *st = stack_at(s, offset);
    if (!st) return;
    int32_t i = stack_convert_offset(s, st, n);
    // The reference points at the entry inside the stack, so a store through it changes that
    // entry.
    stack_push_ref(s, &s->data, &st->values[i]);
}

void fs_stack_swap(fs_system *s, int32_t offset, int32_t a, int32_t b) {
    fs_stack *st = stack_at(s, offset);
    if (st) stack_swap(s, st, a, b);
}

void fs_stack_swap_out(fs_system *s, int32_t offset, int32_t n) {
    fs_stack *st = stack_at(s, offset);
    if (!st) return;
    int32_t i = stack_convert_offset(s, st, n);
    if (fs_depth(s) < 1) { stack_underflow(s); return; }
    // The two values trade places without copying, so both stacks keep their depth.
    value_swap(fs_get_value(s, -1), &st->values[i]);
}

void fs_stack_rotl(fs_system *s, int32_t offset, int32_t at, int32_t n) {
    fs_stack *st = stack_at(s, offset);
    if (st) stack_rotl(s, st, at, n);
}

void fs_stack_rotr(fs_system *s, int32_t offset, int32_t at, int32_t n) {
    fs_stack *st = stack_at(s, offset);
    if (st) stack_rotr(s, st, at, n);
}

void fs_stack_copy_resized(fs_system *s, int32_t offset, int32_t size) {
    fs_stack *st = stack_at(s, offset);
    if (!st) return;
    if (size > FS_STACK_MAX) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return; }
    fs_stack *copy = stack_copy_resize(s, st, size);
    if (!copy) { fs_throw_it(s, FS_ERR_OUT_OF_MEMORY); return; }
    fs_value *v = stack_push(s, &s->data);
    if (!v) {
        // As in fs_create_stack, no value holds the copy yet, so it is freed when there is no room
        // for it. The source stack is unchanged either way.
        stack_delete(copy);
        return;
    }
    v->type = FORTH_STACK;
    v->raw = 0;
    v->stack = copy;
}

// ---------------------------------------------------------------- return stack

void fs_to_r(fs_system *s) { stack_pop_to(s, &s->ret, &s->data); }
void fs_r_to(fs_system *s) { stack_pop_to(s, &s->data, &s->ret); }

void fs_r_fetch(fs_system *s) { fs_r_pick(s, -1); }

void fs_r_pick(fs_system *s, int32_t offset) {
    int32_t i = stack_convert_offset(s, &s->ret, offset);
    // Copies without popping, so the return stack stays as it was.
    stack_push_value(s, &s->data, &s->ret.values[i]);
}

void fs_rswap(fs_system *s) { stack_swap(s, &s->ret, -1, -2); }

void fs_exit(fs_system *s) {
    fs_stack *rs = &s->ret;
    while (rs->top < rs->size && rs->values[rs->top].type != FORTH_TOKEN) stack_pop(s, rs);
    // The loop has dropped the counters and moved values above the nearest token, so code_exit
    // finds the return token on top. With two counters above it, two entries are popped; with no
    // token at all, the loop stops at the bottom.
    code_exit(s);
}
