// The code table of pseudo-words, the engine's fixed sequences and INTERPRET.
#include "forth/fcode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "forth/fcompile.h"
#include "forth/fparse.h"
#include "forth/fsystem.h"

// Used before their definitions below.
static void code_exit_inner(fs_system *sys);
static void code_lit_int(fs_system *sys);
static void code_lit_float(fs_system *sys);
static void code_lit_string(fs_system *sys);
static void code_lit_wordref(fs_system *sys);
static void code_branch(fs_system *sys);
static void code_branch0(fs_system *sys);
static void code_for(fs_system *sys);
static void code_next(fs_system *sys);
static void code_break(fs_system *sys);
static void code_compile(fs_system *sys);
static void code_does(fs_system *sys);
static void code_dodoes(fs_system *sys);
static void code_interpret(fs_system *sys);

fs_word code_table[FS_OP_COUNT];
// Only the addresses of these two words matter: head cells are compared with them, and
// code_init_table leaves both alone.
fs_word code_head_live;
fs_word code_head_forgotten;

namespace {

// Each sequence is preceded by an empty cell, so a call trace finds no caller.
fs_cell idle_seq[3];
fs_cell interp_seq[4];
bool table_ready = false;

constexpr int DEFER_HOPS = 256;  // a chain of defers longer than this is a loop

// Gives the top return-stack value in place without removing it, or null when top has reached
// size, which is the empty stack. Callers pop for themselves.
fs_value *rpop_top(fs_system *s) {
    fs_stack *rs = &s->ret;
    return rs->top < rs->size ? &rs->values[rs->top] : nullptr;
}

// Turns the token text between a and b into a value, which is compiled while a definition is open
// and pushed otherwise. Numbers are copied to buf because strtoll and strtod need a terminated
// string; at most 399 characters take part. Strings skip the copy and keep their full length.
void interpret_number(fs_system *s, int cls, const char *a, const char *b) {
    char buf[400];
    size_t n = static_cast<size_t>(b - a);
    if (cls != FS_TOKEN_STRING) {
        if (n >= sizeof buf) n = sizeof buf - 1;
        std::memcpy(buf, a, n);
        buf[n] = 0;
    }
    if (cls == FS_TOKEN_INT) {
        // strtoll reports overflow only through errno and never clears it, so a stale value would
        // turn a good integer into a float. 3000000000 parses cleanly but fails the 32-bit range
        // test, and goes on as a float.
        errno = 0;
        long long v = std::strtoll(buf, nullptr, 10);
        if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
            if (s->compiling) compile_int(s, static_cast<int32_t>(v));
            else fs_push_int(s, static_cast<int32_t>(v));
            return;
        }
        cls = FS_TOKEN_FLOAT;  // too wide for 32 bits: the exact value as a float
    }
    if (cls == FS_TOKEN_FLOAT) {
        double x = std::strtod(buf, nullptr);
        if (s->compiling) compile_float(s, x);
        else fs_push_float(s, x);
        return;
    }
    if (s->compiling) compile_string(s, a, n);
    else fs_push_string_span(s, a, n);
}

// Drops the finished input entry and restores the enclosing one.
void input_drop(fs_system *s) {
    fs_stack *in = &s->input;
    if (in->top < in->size) {
        in->values[in->top].link = 0;  // the link held a parse offset, not a cell
        stack_pop(s, in);
    }
    if (in->top < in->size) {
        // The enclosing entry kept its parse position as an offset in link, and input_tok holds
        // the matching token start, negative when there was none. Both are added to the entry's
        // own text to rebuild the pointers.
        fs_value *v = &in->values[in->top];
        s->in_text = v->s;
        s->in_pos = v->s + v->link;
        int32_t tok = s->input_tok[in->top];
        s->tok_start = tok >= 0 ? v->s + tok : nullptr;
        s->tok_end = s->in_pos;
    } else {
        s->in_text = s->in_pos = s->tok_start = s->tok_end = nullptr;
    }
}

}  // namespace

void code_init_table() {
    if (table_ready) return;
    // The rows are matched to the op numbers by position alone, so their order must follow the
    // FS_OP values; a swapped pair would give two ops each other's handler.
    static const struct { const char *name; fs_native fn; } rows[FS_OP_COUNT] = {
        {"EXIT_INNER", code_exit_inner}, {"DO_CON", code_docon},       {"DO_VAR", code_dovar},
        {"ENTER", code_enter},           {"EXIT", code_exit},          {"LIT_INT", code_lit_int},
        {"LIT_FLOAT", code_lit_float},   {"LIT_STRING", code_lit_string}, {"LIT_WORD", code_lit_wordref},
        {"BRANCH", code_branch},         {"BRANCH_NE", code_branch0},  {"FOR", code_for},
        {"NEXT", code_next},             {"BREAK", code_break},        {"COMPILE", code_compile},
        {"DOES", code_does},             {"DO_DOES", code_dodoes},     {"DO_DEFER", code_dodefer},
        {"INTERPRET", code_interpret},   {"FATAL", code_fatal},
    };
    for (int i = 0; i < FS_OP_COUNT; i++) {
        code_table[i] = fs_word{};
        code_table[i].exec = rows[i].fn;
        code_table[i].op = i;
        code_table[i].run = vm_op_handler(i);
        code_table[i].name = const_cast<char *>(rows[i].name);
    }
    idle_seq[0].w = nullptr;
    idle_seq[1].w = &code_table[FS_OP_EXIT_INNER];
    idle_seq[2].w = &code_table[FS_OP_FATAL];
    interp_seq[0].w = nullptr;
    interp_seq[1].w = &code_table[FS_OP_INTERPRET];
    interp_seq[2].w = &code_table[FS_OP_EXIT];
    interp_seq[3].w = &code_table[FS_OP_FATAL];
    table_ready = true;
}

// Both return the cell after the empty one, so that reading the cell before the start stays inside
// the array and yields null.
fs_cell *code_soft_exit_inner() { return &idle_seq[1]; }
fs_cell *code_soft_interpreter() { return &interp_seq[1]; }

static void code_exit_inner(fs_system *s) { fs_throw_it(s, FS_RESULT_EXIT_INNER); }

void code_docon(fs_system *s) { fs_push_value(s, &s->current->value); }

void code_dovar(fs_system *s) { stack_push_ref(s, &s->data, &s->current->value); }

void code_enter(fs_system *s) { vm_push_ip(s, s->current->code); }

// Ends a threaded word by taking the saved position off the return stack. Anything but a non-null
// token on top means the stack is out of step, and is raised as an internal error.
void code_exit(fs_system *s) {
    fs_value *v = rpop_top(s);
    if (!v || v->type != FORTH_TOKEN || !v->token) { fs_throw_it(s, FS_ERR_INTERNAL); return; }
    if (v->token[-1].w == &code_head_forgotten) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
    // Read before the pop, since v points into the stack slot that the pop gives up.
    s->ip = v->token;
    stack_pop(s, &s->ret);
}

static void code_lit_int(fs_system *s) { fs_push_int(s, static_cast<int32_t>((s->ip++)->i)); }

static void code_lit_float(fs_system *s) { fs_push_float(s, (s->ip++)->f); }

// The operand is a count cell followed by count + 1 text cells. With 8-byte cells a 10-byte string
// has count 1 and two text cells, so strnlen looks at no more than 16 bytes and ip moves on by 3.
static void code_lit_string(fs_system *s) {
    fs_cell *ip = s->ip;
    size_t cells = static_cast<size_t>(ip->i) + 1;
    const char *text = ip[1].c;
    fs_push_string_span(s, text, strnlen(text, cells * sizeof(fs_cell)));
    s->ip = ip + cells + 1;
}

static void code_lit_wordref(fs_system *s) { fs_push_word_handle(s, (s->ip++)->w); }

// Jump offsets count from the operand cell itself, where ip stands now: an offset of 3 lands three
// cells after the operand. The compiler measures its offsets the same way.
static void code_branch(fs_system *s) { s->ip += s->ip->i; }

// BRANCH_NE: jumps when the flag is 0.
static void code_branch0(fs_system *s) {
    int32_t flag = fs_pop_int(s);
    if (flag) s->ip++;
    else s->ip += s->ip->i;
}

// A count of 0 jumps past the loop without pushing a counter, so NEXT never meets a zero.
// Otherwise the counter lives on the return stack while the body runs.
static void code_for(fs_system *s) {
    int32_t n = fs_pop_int(s);
    if (n) {
        s->ip++;
        vm_push_int(s, n);
    } else {
        s->ip += s->ip->i;
    }
}

static void code_next(fs_system *s) {
    fs_value *v = rpop_top(s);
    if (!v || v->type != FORTH_INT) { fs_throw_it(s, FS_ERR_BAD_TYPE); return; }
    // Counts towards zero from either side: FOR with 3 runs the body at 3, 2 and 1, and with -2 at
    // -2 and -1. The counter is changed in place, so the body must leave it on top of the return
    // stack.
    int32_t n = v->i > 0 ? v->i - 1 : v->i + 1;
    if (n) {
        v->i = n;
        s->ip += s->ip->i;
    } else {
        stack_pop(s, &s->ret);
        s->ip++;
    }
}

static void code_break(fs_system *s) {
    s->ip += s->ip->i;
    stack_pop(s, &s->ret);
}

static void code_compile(fs_system *s) {
    if (!s->compiling) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
    compile_word(s, (s->ip++)->w);
}

// Runs inside a defining word and gives the newest dictionary word the cells after DOES as its
// behaviour. The closing code_exit leaves the defining word at once, so those cells do not run now
// but each time the new word does.
static void code_does(fs_system *s) {
    fs_word *w = dict_get_last(s->dict);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    // A word that already has code, such as a finished colon definition, is refused; its block
    // would otherwise be lost when code is replaced.
    if (w->code) { fs_throw_it(s, FS_ERR_ERROR); return; }
    // One cell for the head and one for the address, as code_block_free releases a block from the
    // cell before code.
    fs_cell *block = static_cast<fs_cell *>(std::malloc(2 * sizeof(fs_cell)));
    if (!block) { fs_throw_it(s, FS_ERR_OUT_OF_MEMORY); return; }
    block[0].w = &code_head_live;
    fs_cell *code = block + 1;
    code[0].at = s->ip;
    w->code = code;
    dict_set_exec(w, code_dodoes, FS_OP_DO_DOES);
    code_exit(s);
}

static void code_dodoes(fs_system *s) {
    fs_word *w = s->current;
    vm_push_ip(s, w->code[0].at);
    stack_push_ref(s, &s->data, &w->value);
}

void code_dodefer(fs_system *s) {
    fs_word *w = s->current;
    for (int hop = 0; hop < DEFER_HOPS; hop++) {
        const fs_value *v = &w->value;
        if (v->type != FORTH_WORDREF || !v->ref || !v->ref->target) {
            fs_throw_it(s, FS_ERR_BAD_REFERENCE);
            return;
        }
        w = static_cast<fs_word *>(v->ref->target);
        if (w->op != FS_OP_DO_DEFER) {
            // The handler finds its word through current, so it must name the final target and not
            // the defer: DO_CON, for one, pushes the value of current.
            s->current = w;
            w->exec(s);
            return;
        }
    }
    fs_throw_it(s, FS_ERR_BAD_REFERENCE);  // the chain loops
}

// Handles one token per run. When the text is used up it drops the input entry and returns to
// whatever started the interpreter. The dictionary is asked before the number parser, so a word
// named 12 hides the number.
static void code_interpret(fs_system *s) {
    static const char blanks[] = " \r\n\t";
    const char *start, *end, *next;
    if (!s->in_text || !parse_general(s->in_pos, blanks, blanks, &start, &end, &next)) {
        input_drop(s);
        code_exit(s);
        return;
    }
    s->tok_start = start;
    s->tok_end = end;
    s->in_pos = next;
    fs_word *w = fs_find_word_span(s, start, static_cast<size_t>(end - start));
    if (w) {
        bool run;
        if (w->flags & FS_FLAG_IMMEDIATE) {
            if ((w->flags & FS_FLAG_COMPILE_ONLY) && !s->compiling) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
            run = true;
        } else if (s->compiling) {
            run = false;
        } else {
            if (w->flags & FS_FLAG_COMPILE_ONLY) { fs_throw_it(s, FS_ERR_COMPILE_ONLY); return; }
            run = true;
        }
        // Set before the word runs, because a threaded word saves ip as its return address and
        // must come back to INTERPRET for the next token.
        s->ip = code_soft_interpreter();
        if (run) {
            s->current = w;
            w->exec(s);
        } else {
            compile_word(s, w);
        }
        return;
    }
    const char *a, *b, *nx;
    int cls = parse_get_token(start, &a, &b, &nx);
    if (cls == FS_TOKEN_NONE || cls == FS_TOKEN_WORD) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    // The token was first cut at a blank, but a string may hold blanks, so the parse position
    // moves to the end that the string parser found.
    if (cls == FS_TOKEN_STRING) s->in_pos = s->tok_end = nx;
    interpret_number(s, cls, a, b);
    s->ip = code_soft_interpreter();
}

void code_fatal(fs_system *s) { fs_throw_it(s, FS_ERR_UNHANDLED); }

void code_forgotten(fs_system *s) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); }

// Exposed for the system's input handling.
void code_input_drop(fs_system *s) { input_drop(s); }
