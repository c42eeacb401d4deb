// The boot prelude: values, loading with markers, namespaces and listings.
#include <string>

#include "tests/forth/forth_af_host.h"

namespace {


// Every row expects only its own values on the stack, though earlier rows leave theirs behind, so
// a row must hold all the set-up it needs. In the arithmetic row n goes 10 - 3 = 7, * 2 = 14, / 4
// = 3.5, + 1 = 4.5, and reads back as a float from the first step on. In the spaces row, counts of
// 0 and -2 print nothing, so 3 + 1 + 1 leaves five blanks.
TEST(ForthPrelude, Words) {
    static const ForthRow rows[] = {
        {"true false", OK, "i:-1 i:0", ""},
        {"5 value x 7 to x x", OK, "i:7", ""},
        {"5 value x : t to x ; 9 t x", OK, "i:9", ""},
        {"5 value x : t 7 to x ; x t x", OK, "i:5 i:7", ""},
        {"3 \"y\" $value 4 is y y", OK, "i:4", ""},
        {"defer d : one 1 ; ' one is d d", OK, "i:1", ""},
        {"3 var v v @", OK, "i:3", ""},
        {"5 value n ' n ++ n ' n -- ' n -- n", OK, "i:6 i:4", ""},
        {"10 value n 3 ' n -! n 2 ' n *! n 4 ' n /! n 1 ' n +! n", OK, "f:7 f:14 f:3.5 f:4.5", ""},
        {": t ' dup ; t ' dup : u ['] swap ; u", OK, "w:dup w:dup w:swap", ""},
        {"\"a.af\" $filepath \"dup\" exists? \"nope\" exists?", OK, "s:\"/a.af\" i:1 i:0", ""},
        {"\"hi\" print 3 spaces 0 spaces -2 spaces 1 spaces space", OK, "", "hi\n     "},
        {"anew foo", FS_ERR_USER, "", "** DON'T USE anew ANYMORE, foo ***" ERR "word_abort_ [2511]\n"},
        {"eval-buf", OK, "s:\"words\"", ""},
        {"sys{ : foo ; which foo }", OK, "", "/sys{/foo\n"},
        {"which dup", OK, "", "/dup\n"},
        {"voc{ game : a 1 ; } voc{ game a order }", OK, "i:1", "CONTEXT: game{ \nCOMPILE: game{ \n"},
        {"voc{ game : a 1 ; } a", FS_ERR_NOT_FOUND, "", ""},
        {"order", OK, "", "CONTEXT: \nCOMPILE: \n"},
        {"voc{ game : a ; : b ; words }", OK, "", "a  b  \n2 words "},
        {"voc{ game : zork ; } \"zor\" $vwords", OK, "", "/game{/zork  \n1 words "},
        {"voc{ game : zork ; } vwords zor", OK, "", "/game{/zork  \n1 words "},
        {"vocabulary tools tools definitions : hammer 1 ; only hammer", FS_ERR_NOT_FOUND, "", ""},
        {"vocabulary tools tools definitions : hammer 1 ; hammer", OK, "i:1", ""},
        {"vocabulary tools also tools definitions : saw ; previous definitions order", OK, "", "CONTEXT: \nCOMPILE: \n"},
        {"in? in?token", OK, "i:-1 s:\"\"", ""},
        {"in?token   abc", OK, "s:\"abc\"", ""},
        {"in?token   !x", OK, "s:\"!x\"", ""},                   // blanks end below the first printing byte
        {"in?token   ", OK, "s:\"\"", ""},                      // only blanks left: no token
    };
    run_af_rows(rows);
}

class ForthLoading : public AfFolderTest {
  protected:
    void SetUp() override {
        AfFolderTest::SetUp();
        // Written after the base set-up, so each test starts with a library whose one word leaves
        // 42.
        put("lib.af", ": libword 42 ;\n");
    }
};

TEST_F(ForthLoading, LoadingTwiceForgetsTheFirstLoadsWords) {
    AfHost t;
    // Each tick finds libword straight away, so a load has to finish before the rest of the line
    // goes on.
    ASSERT_EQ(t.run("load lib.af ' libword load lib.af ' libword libword"), OK);
    // The reference taken after the first load outlives its word: the second load forgets that
    // word, and typed() shows a reference without a target as w:stale.
    EXPECT_EQ(t.stack(), "w:stale w:libword i:42");
    EXPECT_EQ(t.console, "LOADING lib.af\n  LOADED lib.af\nLOADING lib.af\n*** FORGET lib.af ***\n  LOADED lib.af\n");
}

TEST_F(ForthLoading, UsesLoadsOnlyOnce) {
    AfHost t;
    ASSERT_EQ(t.run("uses lib.af uses lib.af libword"), OK);
    EXPECT_EQ(t.stack(), "i:42");
    // The second uses adds nothing to the console, not even its own lead.
    EXPECT_EQ(t.console, "uses LOADING lib.af\n  LOADED lib.af\n");
}

TEST_F(ForthLoading, UsesInsideANamespaceSaysWhere) {
    AfHost t;
    ASSERT_EQ(t.run("voc{ game uses lib.af }"), OK);
    // The namespace is still open while the file loads, so the message names it ahead of the usual
    // lines.
    EXPECT_EQ(t.console, "\216 WITHIN game{, uses LOADING lib.af\n  LOADED lib.af\n");
}

TEST_F(ForthLoading, LoadIfPresent) {
    AfHost t;
    // The missing file neither raises nor prints, and the run carries on to the next load?.
    ASSERT_EQ(t.run("load? none.af load? lib.af libword"), OK);
    EXPECT_EQ(t.stack(), "i:42");
    EXPECT_EQ(t.console, "LOADING lib.af\n  LOADED lib.af\n");
}

}  // namespace
