// The colon compiler: layouts, control structures and compile errors.
#include <vector>

#include "forth_fixture.h"

using Compile = ForthFixture;

namespace {
// Renders a word's code as names and operands, up to and including the final EXIT.
std::string layout(fs_word *w) {
    std::string r;
    // The loop has no bound of its own: it ends only at a cell pointing to the EXIT entry of
    // code_table, so the word must have a finished body.
    for (const fs_cell *c = w->code;; c++) {
        fs_word *x = c->w;
        if (!r.empty()) r += ' ';
        r += x->name;
        if (x == &code_table[FS_OP_EXIT]) return r;
        switch (x->op) {
        // Each of these is followed by one operand cell, and stepping over it keeps a number from
        // being read as a word pointer on the next pass. LIT_STRING is not listed, so words
        // holding string literals must not be passed in.
        case FS_OP_LIT_INT: case FS_OP_BRANCH: case FS_OP_BRANCH_NE: case FS_OP_FOR: case FS_OP_NEXT: case FS_OP_BREAK:
            c++;
            // Forward offsets get a plus sign so that jumps stand out from literals: an operand of
            // 5 prints as "+5" after BRANCH but as "5" after LIT_INT.
            r += (c->i > 0 && x->op != FS_OP_LIT_INT ? " +" : " ") + std::to_string(c->i);
            break;
        default: break;
        }
    }
}
}  // namespace

TEST_F(Compile, Layouts) {
    // Offsets count from the operand cell itself. In the first row BRANCH_NE has its operand in
    // cell 1, and 1 + 5 = 6 is the LIT_INT of the else part; BRANCH has its operand in cell 5, and
    // 5 + 3 = 8 is EXIT. A break out of begin is a plain BRANCH, while one out of for is BREAK.
    struct Row { const char *body; const char *cells; } rows[] = {
        {"if 1 else 2 then", "BRANCH_NE +5 LIT_INT 1 BRANCH +3 LIT_INT 2 EXIT"},
        {"begin dup until", "dup BRANCH_NE -2 EXIT"},
        {"3 for i . next", "LIT_INT 3 FOR +5 i . NEXT -3 EXIT"},
        {"begin dup while drop repeat", "dup BRANCH_NE +4 drop BRANCH -5 EXIT"},
        {"begin break again", "BRANCH +3 BRANCH -3 EXIT"},
        {"for dup if break then next", "FOR +8 dup BRANCH_NE +3 BREAK +3 NEXT -6 EXIT"},
    };
    for (const Row &r : rows) {
        std::string text = std::string(": t ") + r.body + " ;";
        ASSERT_EQ(eval(text.c_str()), 0) << r.body;
        // Every row defines t again without forgetting the last one; the lookup returns the
        // newest.
        EXPECT_EQ(layout(fs_find_word_handle(&sys, "t")), r.cells) << r.body;
    }
}

TEST_F(Compile, StringLiteralCells) {
    ASSERT_EQ(eval(": t \"abcdefgh\" ;"), 0);
    fs_cell *c = fs_find_word_handle(&sys, "t")->code;
    EXPECT_EQ(c[0].w, &code_table[FS_OP_LIT_STRING]);
    EXPECT_EQ(c[1].i, 1);  // 8 bytes: count 1, two text cells, the second all zero
    // The length is given because the eight characters fill the cell and leave no room for a
    // terminator; the zero cell after it supplies one. The text takes count + 1 cells, which puts
    // EXIT at 2 + 2 = 4.
    EXPECT_EQ(std::string(c[2].c, 8), "abcdefgh");
    EXPECT_EQ(c[3].u, 0u);
    EXPECT_EQ(c[4].w, &code_table[FS_OP_EXIT]);
    ASSERT_EQ(eval("t"), 0);
    EXPECT_EQ(stack(), "s:\"abcdefgh\"");
}

TEST_F(Compile, ControlStructuresRun) {
    ASSERT_EQ(eval(": sign dup 0 < if drop -1 else 0 = if 0 else 1 then then ;"), 0);
    ASSERT_EQ(eval(": count-down begin dup . 1 - dup 0 = until drop ;"), 0);
    ASSERT_EQ(eval(": loop-while begin dup 0 < while 1 + repeat ;"), 0);
    // The outer counter j runs 2, 1 and the inner i runs 3, 2, 1, so the sums are 5 4 3 and then 4
    // 3 2.
    ASSERT_EQ(eval(": nested 2 for 3 for j i + . next next ;"), 0);
    ASSERT_EQ(eval(": find3 10 for i 3 = if i break then next ;"), 0);
    // The constant 0 before until never ends the loop, so only the break at 4 can.
    ASSERT_EQ(eval(": until-break 0 begin 1 + dup 4 = if break then 0 until ;"), 0);
    ASSERT_EQ(eval(": forever 0 begin 1 + dup 3 = if exit then again ;"), 0);
    // The empty if branch is the base case: for n below 2 the argument itself stays as the result.
    ASSERT_EQ(eval(": fib dup 2 < if else dup 1 - recurse swap 2 - recurse + then ;"), 0);
    struct Row { const char *text; const char *stack; const char *printed; } rows[] = {
        {"-5 sign 0 sign 7 sign", "i:-1 i:0 i:1", ""},
        {"3 count-down", "", "3 2 1 "},
        {"-3 loop-while", "f:0", ""},
        {"nested", "", "5 4 3 4 3 2 "},
        {"find3", "i:3", ""},
        {"until-break", "f:4", ""},
        {"forever", "f:3", ""},
        {"10 fib", "f:55", ""},
        {"0 for 1 . next", "", ""},
    };
    for (const Row &r : rows) {
        fs_reset(&sys);
        out.clear();
        std::string text = r.text;
        // This row is a bare loop rather than a call, so it is wrapped in a word and run from
        // there. With a count of zero the body must not run even once.
        if (text.rfind("0 for", 0) == 0) text = ": z " + text + " ; z";
        EXPECT_EQ(eval(text.c_str()), 0) << r.text;
        EXPECT_EQ(stack(), r.stack) << r.text;
        EXPECT_EQ(out, r.printed) << r.text;
        // Leaving by break or exit must also remove what the loop and the call put on the return
        // stack, or this depth would not be back at zero.
        EXPECT_EQ(fs_rdepth(&sys), 0) << r.text;
    }
}

TEST_F(Compile, Errors) {
    // An if around break is not enough, since break needs an enclosing loop. A stray else reports
    // the general error, unlike a stray then.
    struct Row { const char *text; int code; } rows[] = {
        {": t then ;", FS_ERR_CONTROL_FLOW},
        {": t until ;", FS_ERR_CONTROL_FLOW},
        {": t next ;", FS_ERR_CONTROL_FLOW},
        {": t 1 if ;", FS_ERR_CONTROL_FLOW},
        {": t break ;", FS_ERR_CONTROL_FLOW},
        {": t 1 if break then ;", FS_ERR_CONTROL_FLOW},
        {": t else ;", FS_ERR_ERROR},
        {": t [ : u ] ;", FS_ERR_NESTED_COMPILE},
        {": t ] ;", FS_ERR_INTERPRET_ONLY},
        {"]", FS_ERR_COMPILE_ONLY},
        {"if", FS_ERR_COMPILE_ONLY},
        {": t [ 1 ] literal [ 3 ] [ ;", FS_ERR_COMPILE_ONLY},
        {": u [ register-inside ] ;", FS_ERR_NESTED_COMPILE},
    };
    for (const Row &r : rows) {
        fs_reset(&sys);
        // This t is the marker that has to survive the failed definition of the same name.
        ASSERT_EQ(eval(": t 42 ;"), 0);
        EXPECT_EQ(eval(r.text), r.code) << r.text << " at " << fs_get_last_token(&sys);
        // A negative result sticks until a reset, so without this the checks below would only
        // return the same error again.
        fs_reset(&sys);
        // the failed definition left nothing: the older t is found and a new definition starts
        ASSERT_EQ(eval("t"), 0) << r.text;
        EXPECT_EQ(stack(), "i:42") << r.text;
        EXPECT_FALSE(fs_is_compiling(&sys));
        EXPECT_EQ(eval(": u 1 ; u"), 0) << r.text;
        fs_reset(&sys);
        // Forgetting t also removes the u defined after it, so the next row starts without either.
        EXPECT_EQ(eval("forget t"), 0);
    }
}

TEST_F(Compile, LiteralOfStackIsBadType) {
    auto make_stack = [](fs_system *s) { fs_create_stack(s, 2); };
    ASSERT_EQ(fs_register_func(&sys, "mkstack", make_stack, 0), 0);
    // The brackets run mkstack while t is being compiled, so literal meets a stack object, which
    // it refuses to compile.
    EXPECT_EQ(eval(": t [ mkstack ] literal ;"), FS_ERR_BAD_TYPE);
}

TEST_F(Compile, RedefinitionCallsTheOlderWord) {
    // The name being defined is not found until its definition is complete, so the inner w is the
    // older one and the result is 1 + 10 rather than endless recursion.
    ASSERT_EQ(eval(": w 1 ; : w w 10 + ; w"), 0);
    EXPECT_EQ(stack(), "f:11");
}

TEST_F(Compile, PauseLiteralAndPostpone) {
    // The sum is worked out between the brackets at compile time, and literal compiles the
    // finished 3 into t.
    ASSERT_EQ(eval(": t [ 1 2 + ] literal ; t"), 0);
    EXPECT_EQ(stack(), "f:3");
    fs_reset(&sys);
    // postpone of a plain word: the new word compiles it when it runs
    ASSERT_EQ(eval(": comp-dup postpone dup ; ' comp-dup"), 0);
    // The tick left the word on the stack. The flag call addresses it there by index -1 and does
    // not remove it, hence the pop.
    fs_set_word_flags(&sys, -1, FS_FLAG_IMMEDIATE);
    fs_pop(&sys);
    ASSERT_EQ(eval(": twice comp-dup ; 4 twice"), 0);
    EXPECT_EQ(stack(), "i:4 i:4");
    fs_reset(&sys);
    // postpone of an immediate word: the new word runs it
    ASSERT_EQ(eval(": my-if postpone if ; ' my-if"), 0);
    fs_set_word_flags(&sys, -1, FS_FLAG_IMMEDIATE);
    fs_pop(&sys);
    ASSERT_EQ(eval(": t2 my-if 5 then ; 1 t2 0 t2"), 0);
    // Only the call with 1 reaches the 5; the call with 0 takes the branch that my-if compiled and
    // then resolved.
    EXPECT_EQ(stack(), "i:5");
}

TEST_F(Compile, Does) {
    // Running maker creates k as a variable and gives it the code after does>. With 41 stored in
    // its body, k fetches that value and adds 1, giving 42.
    ASSERT_EQ(eval(": maker variable does> @ 1 + ; maker k 41 ' k >body !"), 0);
    EXPECT_EQ(fs_find_word_handle(&sys, "k")->op, FS_OP_DO_DOES);
    ASSERT_EQ(eval("k"), 0);
    EXPECT_EQ(stack(), "f:42");
    fs_reset(&sys);
    // does> on a word that already has code
    EXPECT_EQ(eval(": bad does> ; : victim ; bad"), FS_ERR_ERROR);
}
