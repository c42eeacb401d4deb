// Colon compiler: the definition under construction, literals, and the
// control-flow words with their tagged positions on the control stack.
#include "forth/fcompile.h"

#include <cstdlib>
#include <cstring>

#include "forth/fcode.h"
#include "forth/fsystem.h"

// Used before their definitions below.
static void compile_cell(fs_system *sys, fs_cell c);
static void patch_breaks(fs_system *sys, fs_word *jump);

namespace {

// Cells in a fresh code buffer, and the step by which it grows.
constexpr int32_t CHUNK = 16;

fs_word *op(int n) { return &code_table[n]; }

// A paused definition still has its buffer but has compiling at 0, so the words that use this
// check are refused until it is resumed.
bool require_compiling(fs_system *s) {
    if (s->compiling && s->code_buf) return true;
    fs_throw_it(s, FS_ERR_COMPILE_ONLY);
    return false;
}

// The top control pair's tag, 0 when there is none.
int32_t top_tag(fs_system *s) {
    if (stack_depth(&s->ctrl) < 1) return 0;
    return vm_get_marker(s, -1);
}

// Pops a pair with the given tag and returns its position; -1 after -82.
int32_t pop_pair(fs_system *s, int32_t tag) {
    // Checked before anything is removed, so a mismatch leaves the control stack as it was.
    if (stack_depth(&s->ctrl) < 2 || top_tag(s) != tag) {
        fs_throw_it(s, FS_ERR_CONTROL_FLOW);
        return -1;
    }
    int32_t pos = vm_get_marker(s, -2);
    stack_remove(s, &s->ctrl, 2);
    return pos;
}

// The tag goes on top of its position, where top_tag reads it. The colon marker is the exception:
// a lone tag with no position under it.
void push_pair(fs_system *s, int32_t pos, int32_t tag) {
    vm_push_marker(s, pos);
    vm_push_marker(s, tag);
}

// Appends op and a reserved operand; returns the operand's position.
int32_t compile_reserve(fs_system *s, int opn) {
    compile_word(s, op(opn));
    int32_t pos = s->code_count;
    fs_cell c;
    c.i = 0;
    compile_cell(s, c);
    return pos;
}

void set_operand(fs_system *s, int32_t pos, int64_t offset) {
    if (pos >= 0 && pos < s->code_count) s->code_buf[pos].i = offset;
}

// Appends a jump op whose operand leads back to the cell at target.
void compile_back(fs_system *s, int jump_op, int32_t target) {
    compile_word(s, op(jump_op));
    fs_cell c;
    // After the opcode is appended, code_count is the position of the operand. With a target at 5
    // and the opcode at 9, the operand sits at 10 and holds -5.
    c.i = static_cast<int64_t>(target) - s->code_count;
    compile_cell(s, c);
}

// Breaks are patched first: their pairs lie above the loop's target pair, and their offsets are
// worked out from the place where the back jump is about to go.
void close_loop(fs_system *s, int branch_op) {
    if (!require_compiling(s)) return;
    patch_breaks(s, op(FS_OP_BRANCH));
    int32_t target = pop_pair(s, FS_CS_TARGET);
    if (target >= 0) compile_back(s, branch_op, target);
}

}  // namespace

// Only resets the fields and frees nothing; compile_abort releases the buffer and the unfinished
// word before calling it.
void compile_init(fs_system *s) {
    s->compiling = 0;
    s->building = nullptr;
    s->code_buf = nullptr;
    s->code_count = s->code_capacity = 0;
}

void compile_abort(fs_system *s) {
    std::free(s->code_buf);  // the buffer starts with the head cell
    if (s->building) dict_destroy_word(s->dict, s->building);
    compile_init(s);
}

void compile_exit(fs_system *s) { compile_abort(s); }

// The head cell is not counted.
int32_t compile_count(fs_system *s) { return s->code_count > 0 ? s->code_count - 1 : 0; }

static void compile_cell(fs_system *s, fs_cell c) {
    if (!s->code_buf) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
    s->code_buf[s->code_count++] = c;
    // Growing right after the write keeps one free cell at all times, which fs_compile_end needs
    // for its EXIT. A buffer of 16 grows to 32 once the 16th cell is filled. If realloc fails the
    // old block is still valid, and stepping the count back drops the new cell and keeps the free
    // one.
    if (s->code_count >= s->code_capacity) {
        int32_t cap = s->code_capacity + CHUNK;
        fs_cell *grown = static_cast<fs_cell *>(std::realloc(s->code_buf, sizeof(fs_cell) * cap));
        if (!grown) {
            s->code_count--;
            fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
            return;
        }
        s->code_buf = grown;
        s->code_capacity = cap;
    }
}

void compile_word(fs_system *s, fs_word *w) {
    fs_cell c;
    c.w = w;
    compile_cell(s, c);
}

// Compiles COMPILE, w.
static void compile_postponed(fs_system *s, fs_word *w) {
    compile_word(s, op(FS_OP_COMPILE));
    compile_word(s, w);
}

void compile_int(fs_system *s, int32_t n) {
    compile_word(s, op(FS_OP_LIT_INT));
    fs_cell c;
    c.i = n;
    compile_cell(s, c);
}

void compile_float(fs_system *s, double x) {
    compile_word(s, op(FS_OP_LIT_FLOAT));
    fs_cell c;
    c.f = x;
    compile_cell(s, c);
}

void compile_string(fs_system *s, const char *text, size_t length) {
    compile_word(s, op(FS_OP_LIT_STRING));
    // The count is one less than the number of text cells. 5 bytes give count 0 and one cell with
    // three zero bytes; 8 bytes give count 1 and a second cell of zeros, so a terminator is always
    // there.
    size_t n = length / sizeof(fs_cell);
    fs_cell c;
    c.i = static_cast<int64_t>(n);
    compile_cell(s, c);
    // n + 1 text cells: the bytes, then at least one zero byte
    for (size_t k = 0; k <= n; k++) {
        c.u = 0;
        size_t from = k * sizeof(fs_cell);
        size_t take = length - from < sizeof(fs_cell) ? length - from : sizeof(fs_cell);
        if (from < length) std::memcpy(c.c, text + from, take);
        compile_cell(s, c);
    }
}

static void compile_wordref(fs_system *s, fs_word *w) {
    compile_word(s, op(FS_OP_LIT_WORD));
    compile_word(s, w);
}

void fs_compile_begin(fs_system *s, const char *name) {
    // The buffer is tested as well as the flag, so a new definition cannot start while another one
    // is paused.
    if (s->compiling || s->code_buf) { fs_throw_it(s, FS_ERR_NESTED_COMPILE); return; }
    if (!name) { fs_throw_it(s, FS_ERR_NULL); return; }
    s->code_buf = static_cast<fs_cell *>(std::malloc(sizeof(fs_cell) * CHUNK));
    if (!s->code_buf) { fs_throw_it(s, FS_ERR_OUT_OF_MEMORY); return; }
    s->code_capacity = CHUNK;
    s->code_buf[0].w = &code_head_live;
    s->code_count = 1;
    fs_word *w = dict_add_word(s->dict, name, fs_voc_current(s), FS_FLAG_HIDDEN);
    if (!w) {
        compile_abort(s);
        fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
        return;
    }
    dict_set_exec(w, code_enter, FS_OP_ENTER);
    // An altered first byte keeps the word unfindable while it is built, so
    // the definition can still call the older word of the same name.
    if (w->name[0]) w->name[0] = static_cast<char>(~w->name[0]);
    s->building = w;
    s->compiling = 1;
    // Marks the bottom of this definition on the control stack. fs_compile_end must find it on top
    // again, which shows that each structure opened since has been closed.
    vm_push_marker(s, FS_CS_COLON);
}

void fs_compile_end(fs_system *s) {
    if (!s->code_buf) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
    int32_t n = s->code_count + 1;
    // Trims the buffer to the cells used plus EXIT. A failure here does no harm, since the old
    // buffer already has the free cell.
    fs_cell *code = static_cast<fs_cell *>(std::realloc(s->code_buf, sizeof(fs_cell) * n));
    if (code) {
        s->code_buf = code;
        s->code_capacity = n;
    }
    // An open IF or loop leaves its own tag on top, so the end is refused and the definition stays
    // under construction.
    if (top_tag(s) != FS_CS_COLON || stack_depth(&s->ctrl) < 1) { fs_throw_it(s, FS_ERR_CONTROL_FLOW); return; }
    stack_pop(s, &s->ctrl);
    fs_word *w = s->building;
    s->code_buf[s->code_count].w = op(FS_OP_EXIT);
    // The word owns the block from here on, with its head cell at code[-1]. The compiler's
    // pointers are cleared below so that a later compile_abort cannot free finished code.
    w->code = s->code_buf + 1;
    w->first = w->code[0].w;
    w->flags &= ~static_cast<uint32_t>(FS_FLAG_HIDDEN);
    if (w->name[0]) w->name[0] = static_cast<char>(~w->name[0]);
    s->building = nullptr;
    s->code_buf = nullptr;
    s->code_count = s->code_capacity = 0;
    s->compiling = 0;
}

// Keeps the buffer and the unfinished word, so the text that follows is interpreted until
// fs_compile_resume picks the definition up again.
void fs_compile_pause(fs_system *s) {
    if (!s->compiling) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
    s->compiling = 0;
}

void fs_compile_resume(fs_system *s) {
    if (!s->code_buf) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
    if (s->compiling) { fs_throw_it(s, FS_ERR_INTERPRET_ONLY); return; }
    s->compiling = 1;
}

// Compiles the data value at offset.
static void fs_literal(fs_system *s, int32_t offset) {
    if (!require_compiling(s)) return;
    if (fs_depth(s) < 1) { stack_underflow(s); return; }
    fs_value *v = fs_get_value(s, offset);
    switch (v->type) {
    case FORTH_INT: compile_int(s, v->i); return;
    case FORTH_FLOAT: compile_float(s, v->f); return;
    case FORTH_STRING: {
        const char *t = v->s ? v->s : "";
        compile_string(s, t, std::strlen(t));
        return;
    }
    case FORTH_WORDREF:
        if (!v->ref || !v->ref->target) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
        compile_wordref(s, static_cast<fs_word *>(v->ref->target));
        return;
    default: fs_throw_it(s, FS_ERR_BAD_TYPE); return;
    }
}

// An immediate word is compiled as a plain call and so does its work when the new word runs. Any
// other word goes in behind COMPILE, which appends it to the definition open at that time.
void fs_postpone(fs_system *s, int32_t offset) {
    if (!require_compiling(s)) return;
    fs_word *w = fs_get_word_handle(s, offset);
    if (!w) return;
    if (w->flags & FS_FLAG_IMMEDIATE) compile_word(s, w);
    else compile_postponed(s, w);
}

// Uses the word pointer directly, because the name cannot be found until the definition ends.
void fs_recurse(fs_system *s) {
    if (require_compiling(s)) compile_word(s, s->building);
}

void fs_does(fs_system *s) {
    if (require_compiling(s)) compile_word(s, op(FS_OP_DOES));
}

void fs_if(fs_system *s) {
    if (require_compiling(s)) push_pair(s, compile_reserve(s, FS_OP_BRANCH_NE), FS_CS_ORIGIN);
}

static void fs_ahead(fs_system *s) {
    if (require_compiling(s)) push_pair(s, compile_reserve(s, FS_OP_BRANCH), FS_CS_ORIGIN);
}

static void fs_then(fs_system *s, int all) {
    if (!require_compiling(s)) return;
    do {
        int32_t pos = pop_pair(s, FS_CS_ORIGIN);
        if (pos < 0) return;
        // The jump lands on the next cell to be compiled: an operand at 5 with code_count at 9
        // gets 4.
        set_operand(s, pos, s->code_count - pos);
    } while (all && top_tag(s) == FS_CS_ORIGIN && stack_depth(&s->ctrl) >= 2);
}

// The jump over the else part is compiled first, then the roll brings the IF pair back on top so
// that fs_then aims it just past that jump. With the IF operand at 5 and the new operand at 9, IF
// gets 5 and lands on 10.
void fs_else(fs_system *s) {
    if (!require_compiling(s)) return;
    fs_ahead(s);
    vm_cs_roll(s, 1);
    fs_then(s, 0);
}

void fs_begin(fs_system *s) {
    if (require_compiling(s)) push_pair(s, s->code_count, FS_CS_TARGET);
}

void fs_until(fs_system *s) { close_loop(s, FS_OP_BRANCH_NE); }

void fs_again(fs_system *s) { close_loop(s, FS_OP_BRANCH); }

void fs_while(fs_system *s) {
    if (!require_compiling(s)) return;
    fs_if(s);
    // Puts the loop's target pair back on top, where fs_repeat needs it for the back jump; the
    // exit pair waits beneath and is resolved after that jump.
    vm_cs_roll(s, 1);
}

void fs_repeat(fs_system *s) {
    if (!require_compiling(s)) return;
    fs_again(s);
    fs_then(s, 0);
}

void fs_for(fs_system *s) {
    if (require_compiling(s)) push_pair(s, compile_reserve(s, FS_OP_FOR), FS_CS_FOR);
}

void fs_next(fs_system *s) {
    if (!require_compiling(s)) return;
    patch_breaks(s, op(FS_OP_BREAK));
    int32_t fp = pop_pair(s, FS_CS_FOR);
    if (fp < 0) return;
    // NEXT goes back to the first body cell, just after FOR's operand, so the count is not taken
    // again. With that operand at 3 and NEXT's at 8, NEXT holds -4 and FOR holds 6, which skips to
    // cell 9.
    compile_back(s, FS_OP_NEXT, fp + 1);
    set_operand(s, fp, s->code_count - fp);
}

void fs_break(fs_system *s) {
    if (!require_compiling(s)) return;
    // FATAL only holds the place; patch_breaks swaps in the real jump when the loop is closed.
    int32_t pos = compile_reserve(s, FS_OP_FATAL);
    push_pair(s, pos, FS_CS_BREAK);
    // skip the open ifs inside the loop; there must be a loop beneath them
    int32_t depth = stack_depth(&s->ctrl);
    int32_t k = 0;
    for (;;) {
        int32_t at = 2 * (k + 1) + 1;  // tag of the pair k + 1 below the break pair
        if (at > depth) { fs_throw_it(s, FS_ERR_CONTROL_FLOW); return; }
        int32_t tag = vm_get_marker(s, -at);
        if (tag == FS_CS_ORIGIN) { k++; continue; }
        if (tag == FS_CS_COLON || at + 1 > depth) { fs_throw_it(s, FS_ERR_CONTROL_FLOW); return; }
        break;
    }
    // Sinks the break pair below the k open ifs and keeps their order, so each THEN still finds
    // its own pair. With ifs A and B the stack goes from A B break to B break A, then to break A
    // B.
    for (int32_t r = 0; r < k; r++) vm_cs_roll(s, k);
}

bool resolve_tag(fs_system *s, int32_t tag) {
    if (stack_depth(&s->ctrl) < 1 || vm_get_marker(s, -1) != tag) return false;
    stack_pop(s, &s->ctrl);
    return true;
}

// Resolves the breaks gathered on top of the loop's pair. Counted loops pass BREAK, which also
// drops the counter from the return stack; the others pass BRANCH, as they keep nothing there.
static void patch_breaks(fs_system *s, fs_word *jump) {
    while (stack_depth(&s->ctrl) >= 2 && top_tag(s) == FS_CS_BREAK) {
        int32_t pos = pop_pair(s, FS_CS_BREAK);
        if (pos < 1) return;
        s->code_buf[pos - 1].w = jump;
        // The 2 steps over the opcode and operand of the back jump still to come. A break operand
        // at 12 with code_count at 20 gets 10 and lands on 22.
        set_operand(s, pos, static_cast<int64_t>(s->code_count) - pos + 2);
    }
}

void fs_word_then(fs_system *s) { fs_then(s, 0); }

void fs_word_literal(fs_system *s) {
    // The value is popped only after it has been compiled, since a string's text is read from the
    // stack entry.
    fs_literal(s, -1);
    fs_pop(s);
}

void fs_word_postpone_ref(fs_system *s) {
    fs_postpone(s, -1);
    fs_pop(s);
}
