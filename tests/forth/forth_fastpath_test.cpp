// The inner loop runs the plain-number cases of the hottest words inline and
// hands every other case to the word's handler. Each row runs interpreted with
// the handlers' fast paths switched off (their full paths alone, the
// reference) and compiled into a word (the inline cases): both must give the
// same result, the same typed stack and the same variable contents.
#include <gtest/gtest.h>

#include <string>

#include "forth/fprim.h"
#include "forth/fvalue.h"
#include "src/forth_global_fields.h"
#include "tests/forth/forth_test_host.h"

namespace {

struct Outcome {
    int result;
    std::string stack;
    std::string var;  // the variable v, or "" when it is gone
    uint32_t cells;   // reference cells in use
};

// Runs setup, then body interpreted or compiled, in a fresh system.
Outcome run_body(const char *setup, const char *body, bool compiled) {
    ForthTestHost t;
    uint32_t cells = value_pool_live();
    EXPECT_EQ(t.run(setup), 0) << setup;
    std::string text = compiled ? std::string(": t_ ") + body + " ; t_" : std::string(body);
    Outcome o;
    fs_prim_reference = !compiled;
    o.result = t.run(text.c_str());
    fs_prim_reference = false;
    o.stack = t.stack();
    fs_word *v = fs_find_word_handle(&t.sys, "v");
    o.var = v ? ForthTestHost::typed(&v->value) : "";
    fs_reset(&t.sys);
    o.cells = value_pool_live() - cells;
    return o;
}

}  // namespace

TEST(ForthFastPaths, InlineCasesMatchTheHandlers) {
    static const char setup[] = "variable v variable u 5 constant c \"k\" \"sc\" $constant";
    static const char *const bodies[] = {
        // comparisons and arithmetic: ints, floats, mixed, NaN, wrapping
        "1 2 = 2 2 = 2.5 2.5 = 2 2.0 = 2 2.5 =",
        "1 2 <> 1 2 < 2 1 < 1 1 <= 2 1 <= 1 1 >= 2 1 > 1 2 >",
        "1 2 + 1.5 2 - 3 4 * 2147483647 1 + -2147483648 1 -",
        "0 0 / dup = 0 0 / 1 < 0 0 / 0 0 / <>",
        "2147483647 1+ -2147483648 1- 2.7 1+ -2.7 1- 10000000000.0 1+ 0 0 / 1-",
        // texts and other types go to the handlers
        "\"3\" 3 = \"2\" 1+ 1 \"2\" + \"a\" dup \"b\" swap drop over",
        // short stacks: the same error and the same stack left behind
        "=", "1 =", "1 +", "<", "1+", "1-", "dup", "drop", "swap", "1 swap", "over", "1 over",
        "\"x\" 1 =", "1 \"x\" <",
        // stack words on plain numbers
        "1 2 over over swap drop drop dup 1 - drop",
        "1.5 dup 2 swap over drop",
        // variables: fetch and store fused, a text in the variable, references on the stack
        "v @", "7 v ! v @ v @ 1+ v ! v @ v @ +",
        "2.5 v ! v @", "\"s\" v ! v @ 1 v ! v @", "sc v ! v @",
        "v ! v @", "v", "v v @ swap drop", "v dup @ swap 3 swap ! v @",
        "3 v ! v @ drop v @", "v 4 swap ! v @",
        "v v !", "v v ! v @", "v @ @", "1 @", "1 2 !", "@", "!",
        // a variable counted in place: v @ 1+ v ! and v @ 1- v !
        "3 v ! v @ 1+ v ! v @ 1- v ! v @ 1- v ! v @", "2147483647 v ! v @ 1+ v ! v @",
        "2.7 v ! v @ 1+ v ! 10000000000.0 u ! v @ u @ 1- u ! u @", "-2.7 v ! v @ 1- v ! 0 0 / u ! u @ 1+ u ! u @",
        "v @ 1+ v !", "\"s\" v ! v @ 1+ v !", "sc v ! v @ 1- v !", "u v ! v @ 1+ v !",
        "3 v ! v @ 1+ u ! u @ v @", "1 v @ 1+ v ! v @",
        // constants
        "c c + sc c",
        // an int literal with the comparison, + or - after it; dup before them
        "3 5 < 3 5.5 2 >= 2.5 2 = 7 2 - 7 2 + 2.5 1 + 0 0 / 1 <",
        "\"x\" 2 + \"7\" 2 < v 1 = 2 =", "2 +", "2 <", "v 2 -",
        "1 dup 1 = 2.5 dup 3 < \"s\" dup 1 = v dup 1 <>", "dup 1 =", "dup 1 +",
        // over +
        "1 2 over + 1.5 2.5 over + \"a\" 1 over + 1 \"b\" over +", "1 over +", "over +", "v 1 over + swap drop",
        // swap over + swap
        "1 2 swap over + swap 1.5 2 swap over + swap 2147483647 1 swap over + swap",
        "\"a\" 1 swap over + swap", "1 \"b\" swap over + swap", "v 1 swap over + swap", "1 v swap over + swap",
        "1 swap over + swap", "swap over + swap",
        // two NaNs of either sign: the sum takes the NaN the cells' order gives
        "0 0 / 0 0 / abs over + 0 0 / abs 0 0 / over +",
        "0 0 / 0 0 / abs swap over + swap 0 0 / abs 0 0 / swap over + swap",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        Outcome in = run_body(setup, body, false);
        Outcome co = run_body(setup, body, true);
        EXPECT_EQ(co.result, in.result);
        EXPECT_EQ(co.stack, in.stack);
        EXPECT_EQ(co.var, in.var);
        EXPECT_EQ(co.cells, in.cells) << "reference cells in use";
    }
}

TEST(ForthFastPaths, ExitAndLoopsLeaveTheReturnStackWhole) {
    static const ForthRow rows[] = {
        {": t 7 exit 8 ; t", 0, "i:7", ""},
        {": t 3 for i exit next 9 ; rdepth t swap rdepth =", 0, "i:3 i:1", ""},
        {": t 2 for 1 >r exit next ; rdepth t rdepth =", 0, "i:1", ""},
        {": u 1 exit ; : t u u + 4 for dup next ; t", 0, "f:2 f:2 f:2 f:2 f:2", ""},
        {": t 0 begin 1+ dup 1000 = until ; t", 0, "i:1000", ""},
        // what ; and exit take at once: a token into live code only
        {": t 1 >r ; t", FS_ERR_INTERNAL, "", ""},
        {": t 1.5 >r exit ; t", 0, "", ""},
        {"variable x : a 5 ; ' a >xt x ! : t x @ >r ; t", 0, "i:5", ""},
        {"variable x : a 5 ; ' a >xt x ! : t x @ >r exit ; t", 0, "i:5", ""},
        {"variable x : a 5 ; ' a >xt x ! forget a : t x @ >r ; t", FS_ERR_BAD_REFERENCE, "", ""},
        {"variable x : a 5 ; ' a >xt x ! forget a : t x @ >r exit ; t", FS_ERR_BAD_REFERENCE, "", ""},
        // calls dispatched on the callee's first cell: empty words, a call first
        {": e ; : f e 2 ; : g f f + e ; 1 g", 0, "i:1 f:4", ""},
        {": e ; : f e ; : t 0 begin f 1+ dup 3 = until ; rdepth t swap rdepth =", 0, "i:3 i:1", ""},
        {": t 0 begin 1+ dup 10.5 > until ; t", 0, "i:11", ""},
        {": t begin until ; t", FS_ERR_UNDERFLOW, "", ""},
        {": t begin \"1\" until ; t", 0, "", ""},
        // comparisons that branch at once, on ints, floats and what the handlers take
        {": t 0 begin 1+ dup 10 < while repeat ; t", 0, "i:10", ""},
        {": t 0.5 begin 1+ dup 3 > until ; t", 0, "i:4", ""},
        {": t 0 begin 0.5 + dup 2 >= until ; t", 0, "f:2", ""},
        {": t 0 begin 1+ dup 3 over over = swap drop until ; t", 0, "i:1 i:2 i:3 i:3", ""},
        {": t 5 begin 1 - dup 2.5 < until ; t", 0, "f:2", ""},
        {": t \"1\" begin dup 1 = until ; t", 0, "s:\"1\"", ""},
        {": t begin 1 = until ; t", FS_ERR_UNDERFLOW, "i:1", ""},
        // the loop index: outside a loop, over a value moved there, with + after it
        {": t i ; t", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {": t 2 for 7 >r i r> drop next ; t", 0, "i:7 i:7", ""},
        {": t 2 for \"x\" >r i r> drop next ; t", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {": t 2 for i i + next ; t", 0, "f:4 f:2", ""},
        {": t 2 for \"a\" i + next ; t", 0, "f:2 f:1", ""},
        {": t -2 for i next ; t", 0, "i:-2 i:-1", ""},
        // i + next turning in place: up and down, one turn, a float or a text
        // to add to, nothing under it
        {": t 0 5 for i + next ; rdepth t swap rdepth =", 0, "f:15 i:1", ""},
        {": t 0 -3 for i + next ; t", 0, "f:-6", ""},
        {": t 0 1 for i + next ; t", 0, "f:1", ""},
        {": t 0.5 3 for i + next ; t", 0, "f:6.5", ""},
        {": t \"a\" 3 for i + next ; t", 0, "f:6", ""},
        {": t 3 for i + next ; t", FS_ERR_UNDERFLOW, "i:3", ""},
        // 1+ dup n k until: across the wrap, on a float or a text, each
        // comparison, inside a longer loop, nothing to count
        {": t 2147483646 begin 1+ dup -2147483648 = until ; rdepth t swap rdepth =", 0, "i:-2147483648 i:1", ""},
        {": t 1.5 begin 1+ dup 4 = until ; t", 0, "i:4", ""},
        {": t \"2\" begin 1+ dup 4 = until ; t", 0, "i:4", ""},
        {": t 0 begin 1+ dup 4 < until ; t", 0, "i:1", ""},
        {": t 0 begin 1+ dup 4 > until ; t", 0, "i:5", ""},
        {": t 0 begin 5 drop 1+ dup 4 >= until ; t", 0, "i:4", ""},
        {": t 0 begin 1+ dup 3 <> until ; t", 0, "i:1", ""},
        {": t 0 begin 1+ dup 3 = while repeat ; t", 0, "i:1", ""},
        {": t begin 1+ dup 4 = until ; t", FS_ERR_UNDERFLOW, "", ""},
    };
    for (const ForthRow &r : rows) {
        SCOPED_TRACE(r.script);
        ForthTestHost t;
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_EQ(t.stack(), r.stack);
    }
}

// Cells that run together need the room the cells one by one would: a data
// stack of 128 overflows where they would.
TEST(ForthFastPaths, JoinedCellsOverflowAsSingleOnes) {
    static const struct { const char *script; int result; int32_t depth; } rows[] = {
        {": t 1 for 127 for 0 next i next ; t", 0, 128},
        {": t 1 for 128 for 0 next i next ; t", FS_ERR_OVERFLOW, 128},
        {": t 1 for 127 for 0 next i + next ; t", 0, 127},
        {": t 1 for 128 for 0 next i + next ; t", FS_ERR_OVERFLOW, 128},
        {": t 126 for 0 next 1 2 < ; t", 0, 127},
        {": t 127 for 0 next 1 2 < ; t", FS_ERR_OVERFLOW, 128},
        {": t 126 for 0 next dup 1 = ; t", 0, 127},
        {": t 127 for 0 next dup 1 = ; t", FS_ERR_OVERFLOW, 128},
        {": t 127 for 0 next over + ; t", 0, 127},
        {": t 128 for 0 next over + ; t", FS_ERR_OVERFLOW, 128},
        {": t 127 for 0 next swap over + swap ; t", 0, 127},
        {": t 128 for 0 next swap over + swap ; t", FS_ERR_OVERFLOW, 128},
        {": t 126 for 0 next 0 3 for i + next ; t", 0, 127},
        {": t 127 for 0 next 0 3 for i + next ; t", FS_ERR_OVERFLOW, 128},
        {": t 125 for 0 next 0 begin 1+ dup 3 = until ; t", 0, 126},
        {": t 126 for 0 next 0 begin 1+ dup 3 = until ; t", FS_ERR_OVERFLOW, 128},
        {"variable v 0 v ! : t 126 for 0 next v @ 1+ v ! ; t", 0, 126},
        {"variable v 0 v ! : t 127 for 0 next v @ 1+ v ! ; t", FS_ERR_OVERFLOW, 128},
        {"variable v 0 v ! : t 127 for 0 next v @ 1- v ! ; t", FS_ERR_OVERFLOW, 128},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        ForthTestHost t;
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_EQ(fs_depth(&t.sys), r.depth);
    }
}

// Loops that turn inside one step still spend a step per turn: the step bound
// and the time limit stop them, and the system runs on after.
TEST(ForthFastPaths, LoopsTurnedInPlaceMeetTheBounds) {
    static const char *const loops[] = {
        ": t 0 -2147483647 for i + next ; t",
        ": t 1 begin 1+ dup 0 = until ; t",
        ": t begin 0 2147483647 for i + next drop again ; t",
        ": t begin 1 begin 1+ dup 0 = until again ; t",
    };
    for (int timed = 0; timed < 2; timed++) {
        for (const char *text : loops) {
            SCOPED_TRACE(std::string(text) + (timed ? " timed" : " counted"));
            ForthTestHost t;
            fs_set_budget(&t.sys, timed ? 0 : 100000, timed ? 50 : 0);
            EXPECT_EQ(t.run(text), FS_ERR_USER);
            EXPECT_NE(t.console.find("ran too long"), std::string::npos) << t.console;
            fs_reset(&t.sys);
            EXPECT_EQ(t.run("3 4"), 0);
            EXPECT_EQ(t.stack(), "i:3 i:4");
        }
    }
}

// A bound met inside a fused compare-and-branch is met at its BRANCH_NE, as
// in the same loop run cell by cell (the twin: 1 * keeps the branch apart):
// the same word in the report, the same call trace, the same stack.
TEST(ForthFastPaths, BoundsMetInFusedBranchesNameTheBranch) {
    static const struct { const char *fused, *cells; } rows[] = {
        {": t 1 begin dup dup <> until ;", ": t 1 begin dup dup <> 1 * until ;"},
        {": t begin 1 2 = until ;", ": t begin 1 2 = 1 * until ;"},
        {": t 1 begin dup 2 = until ;", ": t 1 begin dup 2 = 1 * until ;"},
        {": t 1 begin 1+ dup 0 = until ;", ": t 1 begin 1+ dup 0 = 1 * until ;"},
        {": t 1 begin 7 drop 1+ dup 0 = until ;", ": t 1 begin 7 drop 1+ dup 0 = 1 * until ;"},
    };
    struct Stop { int result; std::string word, trace, stack; };
    auto stop = [](const char *text, bool timed) {
        ForthTestHost t;
        EXPECT_EQ(t.run(text), 0);  // compiled unbounded: the words of the text count no steps
        fs_set_budget(&t.sys, timed ? 0 : 100000, timed ? 20 : 0);
        Stop o;
        o.result = t.run("t");
        o.word = t.sys.current ? dict_get_name(t.sys.current) : "";
        t.console.clear();
        forth_show_return_stack(&t.sys);
        o.trace = t.console;
        o.stack = timed ? "" : t.stack();  // a timed stop comes at no fixed count
        return o;
    };
    for (int timed = 0; timed < 2; timed++) {
        for (const auto &r : rows) {
            SCOPED_TRACE(std::string(r.fused) + (timed ? " timed" : " counted"));
            Stop f = stop(r.fused, timed), c = stop(r.cells, timed);
            EXPECT_EQ(f.result, FS_ERR_USER);
            EXPECT_EQ(c.word, "BRANCH_NE");
            EXPECT_EQ(f.word, c.word);
            EXPECT_EQ(f.trace, c.trace);
            EXPECT_EQ(f.stack, c.stack);
        }
    }
}
