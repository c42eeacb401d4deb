/*
 * Gives the system tests a small Forth vocabulary built straight on the fs_ calls, and a fixture
 * to run it. SetUp starts a system, points its console at a string and registers the word table;
 * eval then runs script text, and stack turns what is left into typed text to compare. The
 * handlers share no state but the system they are given and pass everything over its data stack,
 * where -1 is the top value and -2 the one below. Words that take a name read it from the input
 * after them, so the name follows the word in a script.
 */
#include "forth_fixture.h"

#include <cstring>

namespace {

void w_colon(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    // The scan leaves the name on the data stack as a text; popping it into a local string keeps
    // the stack clear for the definition.
    std::string name = fs_pop_str(s);
    fs_compile_begin(s, name.c_str());
}
void w_noname(fs_system *s) { fs_compile_begin(s, ""); }
void w_dot(fs_system *s) {
    std::string t = fs_pop_str(s);
    t += ' ';
    fs_host_puts(s, t.c_str());
}
void w_dup(fs_system *s) { fs_pick(s, -1); }
void w_drop(fs_system *s) { fs_pop(s); }
void w_swap(fs_system *s) { fs_swap(s, -1, -2); }
void w_add(fs_system *s) {
    double b = fs_pop_float(s), a = fs_pop_float(s);
    fs_push_float(s, a + b);
}
void w_sub(fs_system *s) {
    // The top value is the right operand, so b has to be popped first: 7 2 - gives 5.
    double b = fs_pop_float(s), a = fs_pop_float(s);
    fs_push_float(s, a - b);
}
void w_lt(fs_system *s) {
    double b = fs_pop_float(s), a = fs_pop_float(s);
    fs_push_int(s, a < b ? -1 : 0);
}
void w_eq(fs_system *s) {
    double b = fs_pop_float(s), a = fs_pop_float(s);
    fs_push_int(s, a == b ? 1 : 0);
}
void w_i(fs_system *s) { fs_index(s, 0); }
void w_j(fs_system *s) { fs_index(s, 1); }
void w_yield(fs_system *s) { fs_throw_it(s, FS_RESULT_PAUSE); }
void w_throw(fs_system *s) { fs_throw_it(s, fs_pop_int(s)); }
// The popped text lives only until this statement ends.
void w_evaluate(fs_system *s) { fs_load_input(s, fs_pop_str(s).c_str()); }
void w_execute(fs_system *s) { fs_execute(s, fs_pop_word_handle(s)); }
void w_tick(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    std::string name = fs_pop_str(s);
    fs_push_word(s, name.c_str());
}
void w_forget(fs_system *s) {
    // w_tick puts the word on the stack, fs_forget works on it by position and leaves it there, so
    // it is popped afterwards.
    w_tick(s);
    fs_forget(s, -1);
    fs_pop(s);
}
void w_tick_forget(fs_system *s) {
    fs_forget(s, -1);
    fs_pop(s);
}
void w_forget_any(fs_system *s) {
    fs_forget_ex(s, -1, 1);
    fs_pop(s);
}
void w_postpone(fs_system *s) {
    w_tick(s);
    fs_word_postpone_ref(s);
}
void w_fetch(fs_system *s) {
    // The value lands above the reference, so the two are swapped and the reference dropped.
    fs_fetch(s, -1);
    fs_swap(s, -1, -2);
    fs_pop(s);
}
void w_store(fs_system *s) {
    // The reference is on top and the value below it; fs_store leaves both, and they are removed
    // together.
    fs_store(s, -1, -2);
    fs_remove(s, 2);
}
void w_variable(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    std::string name = fs_pop_str(s);
    fs_register_var(s, name.c_str(), 0);
}
void w_constant(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    std::string name = fs_pop_str(s);
    // The constant takes its value from the top of the stack without removing it, so the pop below
    // completes 5 constant c.
    fs_register_const(s, name.c_str(), 0);
    fs_pop(s);
}
void w_defer(fs_system *s) {
    fs_scan_text(s, " \t\r\n", " \t\r\n");
    std::string name = fs_pop_str(s);
    fs_register_defer(s, name.c_str(), 0);
}
void w_is(fs_system *s) {  // ( w -- ) + name: the defer's target becomes w
    w_tick(s);
    // The stack is now w, the defer, and a reference to the defer's data. The store therefore goes
    // through -1 and takes w from -3, and all three are removed.
    fs_push_word_data(s, -1);
    fs_store(s, -1, -3);
    fs_remove(s, 3);
}
void w_to_xt(fs_system *s) {
    fs_word *w = fs_pop_word_handle(s);
    fs_push_word_xt(s, w);
}
void w_body(fs_system *s) {
    fs_push_word_data(s, -1);
    fs_swap(s, -1, -2);
    fs_pop(s);
}
void w_to_r(fs_system *s) { fs_to_r(s); }
void w_exit(fs_system *s) { fs_exit(s); }
void w_run_nested(fs_system *s) { fs_run(s); }
// Adds a word while another is running; late then behaves like dup.
void w_register_inside(fs_system *s) { fs_register_func(s, "late", w_dup, 0); }

// Control words are immediate because they must run while a definition is being compiled, to lay
// down their branches. The last row borrows w_dup, so only its compile-only flag sets it apart
// from dup.
const fs_func_row test_words[] = {
    {":", w_colon, 0},
    {":noname", w_noname, 0},
    {";", fs_compile_end, FS_FLAG_IMMEDIATE | FS_FLAG_COMPILE_ONLY},
    {"if", fs_if, FS_FLAG_IMMEDIATE},
    {"else", fs_else, FS_FLAG_IMMEDIATE},
    {"then", fs_word_then, FS_FLAG_IMMEDIATE},
    {"begin", fs_begin, FS_FLAG_IMMEDIATE},
    {"until", fs_until, FS_FLAG_IMMEDIATE},
    {"again", fs_again, FS_FLAG_IMMEDIATE},
    {"while", fs_while, FS_FLAG_IMMEDIATE},
    {"repeat", fs_repeat, FS_FLAG_IMMEDIATE},
    {"for", fs_for, FS_FLAG_IMMEDIATE},
    {"next", fs_next, FS_FLAG_IMMEDIATE},
    {"break", fs_break, FS_FLAG_IMMEDIATE},
    {"recurse", fs_recurse, FS_FLAG_IMMEDIATE},
    {"does>", fs_does, FS_FLAG_IMMEDIATE},
    {"literal", fs_word_literal, FS_FLAG_IMMEDIATE},
    {"[", fs_compile_pause, FS_FLAG_IMMEDIATE},
    {"]", fs_compile_resume, FS_FLAG_IMMEDIATE},
    {"postpone", w_postpone, FS_FLAG_IMMEDIATE},
    {".", w_dot, 0},
    {"dup", w_dup, 0},
    {"drop", w_drop, 0},
    {"swap", w_swap, 0},
    {"+", w_add, 0},
    {"-", w_sub, 0},
    {"<", w_lt, 0},
    {"=", w_eq, 0},
    {"i", w_i, 0},
    {"j", w_j, 0},
    {"yield", w_yield, 0},
    {"throw", w_throw, 0},
    {"evaluate", w_evaluate, 0},
    {"execute", w_execute, 0},
    {"'", w_tick, 0},
    {"forget", w_forget, 0},
    {"'forget-anywhere", w_forget_any, 0},
    {"'forget", w_tick_forget, 0},
    {"@", w_fetch, 0},
    {"!", w_store, 0},
    {"variable", w_variable, 0},
    {"constant", w_constant, 0},
    {"defer", w_defer, 0},
    {"is", w_is, 0},
    {">xt", w_to_xt, 0},
    {">r", w_to_r, 0},
    {">body", w_body, 0},
    {"exit", w_exit, 0},
    {"run-nested", w_run_nested, 0},
    {"register-inside", w_register_inside, 0},
    {"compile-only-word", w_dup, FS_FLAG_COMPILE_ONLY},
};

}  // namespace

void ForthFixture::SetUp() {
    ASSERT_EQ(fs_sys_init_ex(&sys, 128, 128, 0), 0);
    host.user = &out;
    // Text arrives with its length and is appended to the string in user, so output from several
    // words runs together.
    host.console_write = [](void *u, const char *t, size_t n) { static_cast<std::string *>(u)->append(t, n); };
    fs_set_host(&sys, &host);
    // The count returned must match the table, so a row that fails to register stops the test
    // here.
    ASSERT_EQ(fs_register_funcs(&sys, test_words), static_cast<int>(std::size(test_words)));
}

int ForthFixture::eval(const char *text) { return fs_evaluate(&sys, text); }

std::string ForthFixture::stack() {
    std::string r;
    for (int32_t k = fs_depth(&sys); k >= 1; k--) {
        fs_value *v = fs_get_value(&sys, -k);
        if (!r.empty()) r += ' ';
        switch (v->type) {
        case FORTH_INT: r += "i:" + std::to_string(v->i); break;
        // Uses the system's own number text, since std::to_string would write 2.5 as 2.500000.
        case FORTH_FLOAT: r += std::string("f:") + fs_get_string(&sys, -k); break;
        case FORTH_STRING: r += std::string("s:\"") + v->s + "\""; break;
        case FORTH_WORDREF:
            r += "w:";
            // A reference whose word is gone has no target and is shown as stale instead of being
            // followed.
            r += v->ref && v->ref->target ? dict_get_name(static_cast<fs_word *>(v->ref->target)) : "<stale>";
            break;
        default: r += fs_get_type_name(&sys, v->type); break;
        }
    }
    return r;
}
