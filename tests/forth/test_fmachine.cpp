// The inner interpreter on hand-built threaded code, and INTERPRET.
#include <cstring>
#include <vector>

#include "forth_fixture.h"

namespace {
// Cell builders for hand-written code: W points to a built-in operation, N holds a raw operand,
// and X points to a given word.
fs_cell W(int op) { fs_cell c; c.w = &code_table[op]; return c; }
fs_cell N(int64_t n) { fs_cell c; c.i = n; return c; }
fs_cell X(fs_word *w) { fs_cell c; c.w = w; return c; }
}  // namespace

struct Machine : ForthFixture {
    std::vector<fs_cell> code;
    // Runs the cells as the body of a colon word; returns the run result.
    int run_cells(std::vector<fs_cell> cells) {
        // The word only points at these cells, so they are kept in a member that outlives the run.
        // The nameless word is entered like a colon word through code_enter.
        code = std::move(cells);
        fs_word *w = dict_add_word(sys.dict, "", nullptr, 0);
        dict_set_exec(w, code_enter, FS_OP_ENTER);
        w->code = code.data();
        fs_load_word(&sys, w);
        int r = fs_run(&sys);
        w->code = nullptr;  // the vector owns the cells
        return r;
    }
    fs_word *word(const char *name) { return fs_find_word_handle(&sys, name); }
};

TEST_F(Machine, ForCounts) {
    // The counter moves towards zero and the loop ends there: 3 gives 3 2 1, and -2 gives -2 -1. A
    // fraction is cut off first, so 2.7 counts from 2, and 0 skips the body.
    struct Row { double count; const char *printed; } rows[] = {
        {3, "3 2 1 "}, {0, ""}, {2.7, "2 1 "}, {-2, "-2 -1 "},
    };
    for (const Row &r : rows) {
        out.clear();
        // The reset empties the stack, so it has to come before the count is pushed.
        fs_reset(&sys);
        fs_push_float(&sys, r.count);
        // FOR +5, i, ., NEXT -3, EXIT
        EXPECT_EQ(run_cells({W(FS_OP_FOR), N(5), X(word("i")), X(word(".")), W(FS_OP_NEXT), N(-3), W(FS_OP_EXIT)}), 0);
        EXPECT_EQ(out, r.printed) << r.count;
        EXPECT_EQ(fs_rdepth(&sys), 0);
    }
}

TEST_F(Machine, ErrorCodes) {
    // In the first row >r lays a 1 over the return token, so EXIT finds a number where it needs
    // the token. In the second, NEXT runs with no FOR before it to leave a counter.
    struct Row { const char *what; std::vector<fs_cell> cells; int code; } rows[] = {
        {"EXIT without token", {W(FS_OP_LIT_INT), N(1), X(word(">r")), W(FS_OP_EXIT)}, FS_ERR_INTERNAL},
        {"NEXT without counter", {W(FS_OP_NEXT), N(-1), W(FS_OP_EXIT)}, FS_ERR_BAD_TYPE},
        {"FATAL", {W(FS_OP_FATAL)}, FS_ERR_UNHANDLED},
        {"COMPILE outside", {W(FS_OP_COMPILE), X(word("dup")), W(FS_OP_EXIT)}, FS_ERR_COMPILE_ONLY},
        {"BRANCH_NE underflow", {W(FS_OP_BRANCH_NE), N(1), W(FS_OP_EXIT)}, FS_ERR_UNDERFLOW},
    };
    for (auto &r : rows) {
        fs_reset(&sys);
        EXPECT_EQ(run_cells(r.cells), r.code) << r.what;
    }
    fs_reset(&sys);
    EXPECT_EQ(eval("nosuchword"), FS_ERR_NOT_FOUND);
}

TEST_F(Machine, LiteralsAndBranches) {
    fs_word *dup = word("dup");
    // 0.5 is false; string literal "abcd" with count 0 (8 bytes a cell); LIT_WORD
    fs_cell text;
    // Clearing the whole cell first leaves zero bytes after "abcd", which end the text.
    text.u = 0;
    std::memcpy(text.c, "abcd", 4);
    // 0.5 counts as false, so BRANCH_NE jumps from its operand in cell 3 to cell 6, past the
    // literal 7. The later BRANCH goes from cell 12 to EXIT in cell 15, past the 99.
    EXPECT_EQ(run_cells({W(FS_OP_LIT_FLOAT), [] { fs_cell c; c.f = 0.5; return c; }(), W(FS_OP_BRANCH_NE), N(3),
                         W(FS_OP_LIT_INT), N(7), W(FS_OP_LIT_STRING), N(0), text, W(FS_OP_LIT_WORD), X(dup),
                         W(FS_OP_BRANCH), N(3), W(FS_OP_LIT_INT), N(99), W(FS_OP_EXIT)}),
              0);
    EXPECT_EQ(stack(), "s:\"abcd\" w:dup");
}

TEST_F(Machine, InterpreterBasics) {
    // An integer that does not fit in 32 bits becomes a float, as 4294967296 does, while both
    // 32-bit limits stay integers. The byte 0xff ends the input, so the 3 behind it is never read.
    struct Row { const char *text; const char *stack; const char *printed; } rows[] = {
        {"1 2", "i:1 i:2", ""},
        {"1.5", "f:1.5", ""},
        {"3 1 -", "f:2", ""},
        {"\"hi there\" .", "", "hi there "},
        {"   ", "", ""},
        {"1 2\xff 3", "i:1 i:2", ""},
        {"4294967296", "f:4294967296", ""},
        {"-2147483648 2147483647", "i:-2147483648 i:2147483647", ""},
        {"\"\"", "s:\"\"", ""},
    };
    for (const Row &r : rows) {
        fs_reset(&sys);
        out.clear();
        EXPECT_EQ(eval(r.text), 0) << r.text;
        EXPECT_EQ(stack(), r.stack) << r.text;
        EXPECT_EQ(out, r.printed) << r.text;
    }
}

TEST_F(Machine, WordBeatsNumber) {
    ASSERT_EQ(eval(": 5 55 ;"), 0);
    // The dictionary is searched before the token is tried as a number, so 5 now runs the word and
    // leaves 55.
    ASSERT_EQ(eval("5"), 0);
    EXPECT_EQ(stack(), "i:55");
}

TEST_F(Machine, CompileOnlyAndImmediate) {
    EXPECT_EQ(eval("compile-only-word"), FS_ERR_COMPILE_ONLY);
    fs_reset(&sys);
    EXPECT_EQ(eval(";"), FS_ERR_COMPILE_ONLY);
    fs_reset(&sys);
    ASSERT_EQ(eval(": shout 9 . ; ' shout"), 0);
    fs_set_word_flags(&sys, -1, FS_FLAG_IMMEDIATE);
    fs_pop(&sys);
    ASSERT_EQ(eval(": user shout ;"), 0);
    EXPECT_EQ(out, "9 ");  // ran while compiling
}

TEST_F(Machine, DeferChainsAreBounded) {
    ASSERT_EQ(eval("defer d1 ' dup is d1 5 d1"), 0);
    EXPECT_EQ(stack(), "i:5 i:5");
    fs_reset(&sys);
    // Here a defers to itself. Following the chain has to stop with an error instead of going
    // round for ever, and a defer that was never set reports the same code.
    EXPECT_EQ(eval("defer a ' a is a a"), FS_ERR_BAD_REFERENCE);
    fs_reset(&sys);
    EXPECT_EQ(eval("defer b b"), FS_ERR_BAD_REFERENCE);
}

TEST_F(Machine, TokensOnlyForColonWords) {
    // dup is not a colon word, so >xt has no token to give and leaves nil.
    ASSERT_EQ(eval("' dup >xt"), 0);
    EXPECT_EQ(stack(), "nil");
    fs_reset(&sys);
    // the nil is no return address: exit skips it and leaves bad as usual
    EXPECT_EQ(eval(": bad >xt >r exit 5 ; ' dup bad"), 0);
    // The 5 is missing because exit left the word before reaching it.
    EXPECT_EQ(stack(), "");
    EXPECT_EQ(fs_rdepth(&sys), 0);
}

TEST_F(Machine, ForgettingTheRunningWord) {
    // a word that forgets itself keeps running its (kept) code to the end
    ASSERT_EQ(eval(": self 'forget-anywhere 1 2 ; ' self self"), 0);
    EXPECT_EQ(stack(), "i:1 i:2");
    // The name is gone from the dictionary even though the body ran to its end.
    EXPECT_EQ(fs_find_word_handle(&sys, "self"), nullptr);
}
