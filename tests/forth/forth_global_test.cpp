// The standard word set, one table per group of words. Every row runs on a
// fresh system; the stack is shown with types because an int 3 and a float 3
// print alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <set>
#include <string>

#include "tests/forth/forth_test_host.h"

namespace {

// Builds a new ForthTestHost inside the loop, so words, stack entries and console text of one row
// cannot reach the next. The script runs first; its result code, the typed stack and the console
// text are then compared in that order. EXPECT rather than ASSERT lets the other comparisons and
// the later rows go on after a mismatch. A row that expects an error also fixes what the error
// leaves behind: "1 +" must return FS_ERR_UNDERFLOW with i:1 still on the stack.
void run_rows(const ForthRow *rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const ForthRow &r = rows[i];
        // Puts the script into the failure message. The comparisons below share the same source
        // lines for the whole table, so without it a failure would not tell which row it came
        // from.
        SCOPED_TRACE(r.script);
        ForthTestHost t;
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_EQ(t.stack(), r.stack);
        EXPECT_EQ(t.console, r.printed);
    }
}
// Takes the row count from the array type, so adding a row needs no count to be kept in step. The
// inner call passes two arguments and therefore picks the overload above instead of calling
// itself.
template <size_t N> void run_rows(const ForthRow (&rows)[N]) { run_rows(rows, N); }


// The plain operators give floats even for int operands (1 2 + is f:3), while 1+ and 1- convert to
// int and wrap around at the 32-bit ends. >int cuts toward zero and saturates instead of wrapping.
// For a zero divisor, 7.5 0 % is worked as 7.5 modulo 1, hence 0.5. clamp accepts its bounds in
// either order, so 15 0 10 and 15 10 0 would both end at 10.
TEST(ForthWords, Arithmetic) {
    // Angles are in degrees. 0 anglexy gives (0, -1) and xyangle maps (1, 0) to 90 and (0, 1) to
    // 180, so angle 0 points along negative y and grows toward positive x. sin reads a table of
    // 8192 slots: 5 * 8192 / 360 is 113.8, cut to slot 113, whose angle is about 4.966 degrees;
    // that is why 0.0865614489 is expected and not the exact sine of 5. anglediff is first minus
    // second brought back by a full turn: 10 - 350 = -340, plus 360 gives 20.
    static const ForthRow rows[] = {
        {"1 2 +", OK, "f:3", ""},
        {"5 7 -", OK, "f:-2", ""},
        {"1.5 4 *", OK, "f:6", ""},
        {"7 2 /", OK, "f:3.5", ""},
        {"1 0 / 0 >", OK, "i:-1", ""},           // an infinity, no error
        {"7 2 %", OK, "f:1", ""},
        {"-7 2 %", OK, "f:-1", ""},               // sign of x
        {"7.5 0 %", OK, "f:0.5", ""},             // a zero divisor counts as 1
        {"0.1 abs", OK, "f:0.1000000015", ""},    // single precision
        {"-2.5 abs", OK, "f:2.5", ""},
        {"2 3 min 2 3 max", OK, "f:2 f:3", ""},
        {"0 -0.0 min -0.0 0 min 0 -0.0 max -0.0 0 max", OK, "f:-0 f:0 f:-0 f:0", ""},  // a tie gives the second
        {"3 2 min 3 2 max", OK, "f:2 f:3", ""},
        {"0.1 1 min", OK, "f:0.1000000015", ""},
        {"5 0 10 clamp 5 10 0 clamp", OK, "f:5 f:5", ""},
        {"15 0 10 clamp -3 10 0 clamp", OK, "f:10 f:0", ""},
        {"2.7 >int -2.7 >int", OK, "i:2 i:-2", ""},
        {"10000000000.0 >int -10000000000.0 >int", OK, "i:2147483647 i:-2147483648", ""},
        {"0 0 / >int", OK, "i:0", ""},            // NaN converts to 0
        {"\"3000000000\" >int \"-3000000000\" >int", OK, "i:2147483647 i:-2147483648", ""},  // a text as a number saturates too
        {"4 1+ 4 1-", OK, "i:5 i:3", ""},
        {"2147483647 1+ -2147483648 1-", OK, "i:-2147483648 i:2147483647", ""},
        {"2.9 1+", OK, "i:3", ""},
        {"0 sin 90 sin 0 cos 180 cos", OK, "f:0 f:1 f:1 f:-1", ""},
        {"-90 sin 450 sin", OK, "f:-1 f:1", ""},
        {"5 sin", OK, "f:0.0865614489", ""},  // an odd table slot
        {"0 anglexy", OK, "f:0 f:-1", ""},
        {"3 4 xymag", OK, "f:5", ""},
        {"3 4 xynorm", OK, "f:0.6000000238 f:0.8000000119", ""},
        {"0 0 xynorm", OK, "f:0 f:0", ""},
        {"1 0 xynorm 0 -1 xynorm", OK, "f:1 f:0 f:0 f:-1", ""},  // a unit vector stays itself
        {"5 7 1 2 xysub", OK, "f:4 f:5", ""},
        {"1 0 xyangle 0 1 xyangle", OK, "f:90 f:180", ""},
        {"10 350 anglediff 350 10 anglediff", OK, "f:20 f:-20", ""},
        {"180 0 anglediff 0 180 anglediff 190 10 anglediff", OK, "f:-180 f:180 f:-180", ""},  // half a turn either way
        {"179.5 0 anglediff 0 179.5 anglediff", OK, "f:179.5 f:-179.5", ""},  // just short of half a turn keeps its sign
        {"5 -0.0 0 clamp -5 -0.0 0 clamp", OK, "f:-0 f:0", ""},   // equal bounds: the first is the upper one
        {"-0.0 -1 0 clamp", OK, "f:-0", ""},                      // a value at the upper bound is kept as it is
        {"0 0 -0.0 clamp", OK, "f:0", ""},                        // and one at the lower bound too
        {"1 +", FS_ERR_UNDERFLOW, "i:1", ""},     // a short stack stays whole
        {"1 2 clamp", FS_ERR_UNDERFLOW, "i:1 i:2", ""},
        {"1 2 3 xysub", FS_ERR_UNDERFLOW, "i:1 i:2 i:3", ""},
        {"abs", FS_ERR_UNDERFLOW, "", ""},
    };
    run_rows(rows);
}

// Truth values are not uniform, and scripts can see the difference: =, not, and, or and xor give 1
// for true, while <>, <, <=, >, >=, 0= and v= give -1. Changing one to match the others would
// alter results wherever the value is used as a number or a bit mask.
TEST(ForthWords, ComparisonsLogicAndBits) {
    // and, or and xor work on truth, & | and ^ on bits: 2 3 and is 1, while 6 3 & is 2. Shift
    // counts keep their low five bits, so 1 33 << shifts by 33 AND 31 = 1 and gives 2. v= asks
    // whether both entries are the same cell, not whether they hold equal values, so two equal
    // ints give 0.
    static const ForthRow rows[] = {
        {"2 2 =", OK, "i:1", ""},
        {"2 2.0 = 2 3 =", OK, "i:1 i:0", ""},
        {"2 3 <> 2 2 <>", OK, "i:-1 i:0", ""},
        {"0 0 / dup <> 0 0 / dup =", OK, "i:-1 i:0", ""},  // NaN
        {"2 3 < 3 2 <", OK, "i:-1 i:0", ""},
        {"2 2 <= 3 2 <=", OK, "i:-1 i:0", ""},
        {"3 2 > 2 3 >", OK, "i:-1 i:0", ""},
        {"2 2 >= 2 3 >=", OK, "i:-1 i:0", ""},
        {"\"2\" 2 < \"2\" 2 >", OK, "i:0 i:0", ""},                // texts take the handlers' own path
        {"0 not 5 not", OK, "i:1 i:0", ""},
        {"0 0= 3 0=", OK, "i:-1 i:0", ""},
        {"2 3 and 1 0 and 0.5 1 and", OK, "i:1 i:0 i:0", ""},  // 0.5 reads as false
        {"0 5 or 0 0 or", OK, "i:1 i:0", ""},
        {"1 1 xor 0 7 xor", OK, "i:0 i:1", ""},
        {"6 3 & 6 3 | 6 3 ^", OK, "i:2 i:7 i:5", ""},
        {"0 ~ 5 invert", OK, "i:-1 i:-6", ""},
        {"1 31 << 1 33 <<", OK, "i:-2147483648 i:2", ""},  // wraps; k AND 31
        {"-8 1 >> -1 31 >>", OK, "i:-4 i:-1", ""},         // arithmetic shift
        {"2147483647 2147483647 ^ -2147483648 -1 &", OK, "i:0 i:-2147483648", ""},
        {"1 2 v=", OK, "i:0", ""},
        {"\"a\" dup v=", OK, "i:0", ""},                   // dup copies the text
        {"variable v v v v=", OK, "i:-1", ""},             // one shared cell
        {"1 =", FS_ERR_UNDERFLOW, "i:1", ""},
        {"not", FS_ERR_UNDERFLOW, "", ""},
    };
    run_rows(rows);
}

// The counted words number entries differently. roll and -roll count from 1, so 3 roll on 1 2 3
// moves the 1 to the top, whereas pick counts from 0 and needs 2 pick to copy that same 1. So 0 is
// a bad parameter for roll but the top entry for pick.
TEST(ForthWords, StackWords) {
    // A refused count is still consumed, but the entries under it stay: 1 2 3 5 roll leaves i:1
    // i:2 i:3. The depth is measured after the count is taken, so with three entries left 3 remove
    // empties the stack, while 3 pick is already one too far. Words without a count leave a short
    // stack as it was.
    static const ForthRow rows[] = {
        {"1 2 drop", OK, "i:1", ""},
        {"1 dup \"a\" dup", OK, "i:1 i:1 s:\"a\" s:\"a\"", ""},
        {"1 2 over", OK, "i:1 i:2 i:1", ""},
        {"1 2 tuck", OK, "i:2 i:1 i:2", ""},
        {"1 2 swap", OK, "i:2 i:1", ""},
        {"1 2 nip", OK, "i:2", ""},
        {"1 2 under", OK, "i:1 i:1 i:2", ""},
        {"1 2 2dup", OK, "i:1 i:2 i:1 i:2", ""},
        {"1 2 3 2drop", OK, "i:1", ""},
        {"1 2 3 rot", OK, "i:2 i:3 i:1", ""},
        {"1 2 3 3 roll", OK, "i:2 i:3 i:1", ""},
        {"1 2 3 -rot", OK, "i:3 i:1 i:2", ""},
        {"1 2 3 3 -roll", OK, "i:3 i:1 i:2", ""},
        {"1 2 3 4 4 roll", OK, "i:2 i:3 i:4 i:1", ""},
        {"1 2 3 4 4 -roll", OK, "i:4 i:1 i:2 i:3", ""},
        {"1 2 3 1 roll", OK, "i:1 i:2 i:3", ""},
        {"1 2 3 2 roll 4 5 2 -roll", OK, "i:1 i:3 i:2 i:5 i:4", ""},  // two entries: a swap either way
        {"1 2 3 0 roll", FS_ERR_BAD_PARAMETER, "i:1 i:2 i:3", ""},
        {"1 2 3 5 roll", FS_ERR_UNDERFLOW, "i:1 i:2 i:3", ""},
        {"1 2 3 0 pick", OK, "i:1 i:2 i:3 i:3", ""},
        {"1 2 3 2 pick", OK, "i:1 i:2 i:3 i:1", ""},
        {"1 2 3 -1 pick", FS_ERR_BAD_PARAMETER, "i:1 i:2 i:3", ""},
        {"1 2 3 3 pick", FS_ERR_UNDERFLOW, "i:1 i:2 i:3", ""},
        {"1 2 3 4 5 2 remove", OK, "i:1 i:2 i:3", ""},
        {"1 2 3 3 remove", OK, "", ""},                            // the whole stack
        {"1 -1 remove", FS_ERR_BAD_PARAMETER, "i:1", ""},
        {"1 2 remove", FS_ERR_UNDERFLOW, "i:1", ""},
        {"1 2 depth", OK, "i:1 i:2 i:2", ""},
        {"drop", FS_ERR_UNDERFLOW, "", ""},
        {"1 swap", FS_ERR_UNDERFLOW, "i:1", ""},
        {"1 2drop", FS_ERR_UNDERFLOW, "i:1", ""},
        {"1 tuck", FS_ERR_UNDERFLOW, "i:1", ""},
    };
    run_rows(rows);
}

// The interpreter keeps a return token of its own on the return stack, so rdepth is 1 at top level
// and 2 inside a called word. A loop counter lives on the same stack. That is why i outside a loop
// meets a token instead of a counter, and why r> at top level pulls away the token the interpreter
// needs to come back.
TEST(ForthWords, ReturnStackAndLoopCounters) {
    // for counts down to 1: 3 for i next gives 3 2 1. In nested loops j reads the outer counter,
    // so 2 for 2 for j i gives the pairs 2 2, 2 1, 1 2, 1 1. In the rover row the return stack
    // holds 1 2; rover copies the 1 to the data stack, rswap turns the pair round, and the two r>
    // then fetch 1 and 2.
    static const ForthRow rows[] = {
        {"1 >r 2 r>", OK, "i:2 i:1", ""},
        {": t 5 >r r@ r> ; t", OK, "i:5 i:5", ""},
        {": t 1 >r 2 >r rover rswap r> r> ; t", OK, "i:1 i:1 i:2", ""},
        {": t 7 >r 0 rpick r> drop ; t", OK, "i:7", ""},
        {": t 7 >r -1 rpick ; t", FS_ERR_BAD_PARAMETER, "", ""},
        {"rdepth : t rdepth ; t", OK, "i:1 i:2", ""},
        {"testword", FS_ERR_OVERFLOW, "", ""},
        {": t testword 1 ; t", OK, "i:1", ""},
        {": t 3 for i next ; t", OK, "i:3 i:2 i:1", ""},
        {": t 2 for 2 for j i next next ; t", OK, "i:2 i:2 i:2 i:1 i:1 i:2 i:1 i:1", ""},
        {": t 1 for 1 for 1 for k next next next ; t", OK, "i:1", ""},
        {": t i ; t", FS_ERR_OUT_OF_BOUNDS, "", ""},   // the entry there is a return token
        {"i", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {": t 1 for j next ; t", FS_ERR_OUT_OF_BOUNDS, "", ""},
        {"r>", FS_ERR_INTERNAL, "token", ""},          // took the interpreter's own return token
    };
    run_rows(rows);
}

// A name used in its own new definition still means the older word: with a giving 1, the second a
// compiles a call to the first and yields 2. A word that is to call itself uses recurse, as fact
// does. Leaving a for loop by exit or break must also take its counter off the return stack; the
// rows ending in rdepth expect 1 for that reason.
TEST(ForthWords, DefiningAndCompiling) {
    // A thrown code decides how the run ends: 0 goes on, 1 stops with OK, 7 becomes the result
    // itself, and -90 comes back as FS_ERR_BAD_PARAMETER. In the does> row, 5 mk creates k, stores
    // the 5 in its body and attaches the code after does>; running k then fetches 5 and adds 1,
    // giving 6. A deferred word runs what its body holds, so d fails until the word dup has been
    // stored there.
    static const ForthRow rows[] = {
        {": sq dup * ; 3 sq", OK, "f:9", ""},
        {": a 1 ; : a a 1 + ; a", OK, "f:2", "redefined a\n"},
        {"\"foo\" :: 4 ; foo", OK, "i:4", ""},
        {":noname 7 ; last execute", OK, "i:7", ""},
        {"once: b 1 ; b", OK, "i:1", ""},
        {"once: b 1 ; once: b 2 ; b", FS_ERR_USER, "", "\363ERROR: word 'b' already defined.\n"},
        {"once: dup", FS_ERR_USER, "", "\363ERROR: word 'dup' already defined.\n"},
        {"5 constant five five five", OK, "i:5 i:5", ""},
        {"5 \"five\" $constant five", OK, "i:5", ""},
        {"\"hi\" constant c c c", OK, "s:\"hi\" s:\"hi\"", ""},
        {"variable v v @", OK, "i:0", ""},
        {"variable v 7 v ! v @ v @", OK, "i:7 i:7", ""},
        {"\"w\" $variable w @", OK, "i:0", ""},
        {"\"c\" $create c @", OK, "nil", ""},
        {"3 @", FS_ERR_BAD_REFERENCE, "i:3", ""},
        {"1 2 !", FS_ERR_BAD_REFERENCE, "i:1 i:2", ""},
        {"defer d d", FS_ERR_BAD_REFERENCE, "", ""},
        {"defer d ' dup ' d >body ! 4 d", OK, "i:4 i:4", ""},
        {"5 ' dup execute", OK, "i:5 i:5", ""},
        {"3 execute", FS_ERR_BAD_REFERENCE, "i:3", ""},
        {"\"1 2 +\" evaluate", OK, "f:3", ""},
        {": t \"3\" evaluate 4 ; t", OK, "i:3 i:4", ""},   // the text runs when t's native returns
        {"0 throw 1", OK, "i:1", ""},
        {"7 throw 1", 7, "", ""},
        {"1 throw 2", OK, "", ""},                                 // 1 ends the interpreter's run
        {"-90 throw", FS_ERR_BAD_PARAMETER, "", ""},
        {"(abort) 1", FS_ERR_USER, "", "\363ERROR: word_abort_ [2511]\n"},
        {"' nosuch", FS_ERR_USER, "", "\363ERROR: word \" nosuch \" not found\n"},
        {"'", FS_ERR_OUT_OF_TEXT, "", ""},
        {": t 1 exit 2 ; t", OK, "i:1", ""},
        {": t 3 for i exit next ; t rdepth", OK, "i:3 i:1", ""},  // exit drops the counter
        {"' dup immediate? ' ; immediate?", OK, "i:0 i:-1", ""},
        {": x ; immediate ' x immediate?", OK, "i:-1", ""},
        {"compile? : c? compile? ; immediate : t c? literal ; t", OK, "i:0 i:1", ""},
        {": t if 1 else 2 then ; 0 t 1 t", OK, "i:2 i:1", ""},
        {": t 0 begin 1 + dup 3 >= until ; t", OK, "f:3", ""},
        {": t 0 begin dup 3 < while 1 + repeat ; t", OK, "f:3", ""},
        {": t 0 begin 1 + dup 4 >= if break then again ; t", OK, "f:4", ""},
        {": t 5 for i dup 3 = if break then drop next ; t rdepth", OK, "i:3 i:1", ""},
        {": fact dup 1 > if dup 1 - recurse * then ; 5 fact", OK, "f:120", ""},
        {": t [ 1 2 + ] literal ; t", OK, "f:3", ""},
        {": my-if postpone if ; immediate : t my-if 1 else 2 then ; 0 t 5 t", OK, "i:2 i:1", ""},
        {": cdup postpone dup ; immediate : t cdup ; 3 t", OK, "i:3 i:3", ""},
        {": cdup [ ' dup ] 'postpone ; immediate : t cdup ; 3 t", OK, "i:3 i:3", ""},
        {": mk \"k\" $create last >body ! does> @ 1 + ; 5 mk k", OK, "f:6", ""},
        {"postpone nosuch", FS_ERR_USER, "", "\363ERROR: word \" nosuch \" not found\n"},
        {"if", FS_ERR_COMPILE_ONLY, "", ""},
        {";", FS_ERR_COMPILE_ONLY, "", ""},
        {"]", FS_ERR_COMPILE_ONLY, "", ""},
        {": t [ : u ] ;", FS_ERR_NESTED_COMPILE, "", ""},
        {":", FS_ERR_OUT_OF_TEXT, "", ""},
        {"\"v\" $variable", OK, "", ""},
        {"$variable", FS_ERR_UNDERFLOW, "", ""},
        {": t [ 5 constant five ] ;", FS_ERR_NESTED_COMPILE, "i:5", ""},
    };
    run_rows(rows);
}

// Forgetting a word takes the words defined after it too, so forget a also loses b. If the name
// had an older definition, that one is visible again: the second a gave 2, and after 'forget a
// gives 1.
TEST(ForthWords, ForgetAndAnew) {
    // $anew makes a marker word when the name is new; when the name exists, it forgets back to the
    // marker, prints the FORGET line and makes the marker again. reload may do this while it runs
    // because it is older than m and survives. In the refused 'forget row dup is older than the
    // running t, so forgetting it would take t away in the middle of its own run.
    static const ForthRow rows[] = {
        {": a 1 ; : b 2 ; forget a b", FS_ERR_NOT_FOUND, "", ""},
        {": a 1 ; : a 2 ; ' a 'forget a", OK, "i:1", "redefined a\n"},
        {"forget nosuch", FS_ERR_NOT_FOUND, "", ""},
        {": t [ ' dup ] literal 'forget ; t", FS_ERR_ABORTED, "w:dup", ""},
        {"\"m\" $anew : w1 1 ; \"m\" $anew w1", FS_ERR_NOT_FOUND, "", "*** FORGET m ***\n"},
        {"\"m\" $anew m @", OK, "nil", ""},
        // from inside a running definition
        {": reload \"m\" $anew ; reload : w1 1 ; reload w1", FS_ERR_NOT_FOUND, "", "*** FORGET m ***\n"},
        // refused while a definition is being compiled: the word under construction stays intact
        {": m ; : t [ \"m\" $anew ] ;", FS_ERR_NESTED_COMPILE, "s:\"m\"", ""},
        {": t [ ' dup 'forget ] ;", FS_ERR_ABORTED, "w:dup", ""},
        {": t [ forget dup ] ;", FS_ERR_ABORTED, "w:dup", ""},
    };
    run_rows(rows);
}

// Refusing is not enough by itself: the older word must still run afterwards, and the definition
// that was open must not hold up later ones. All runs here share one host, so the stack strings
// grow from check to check.
TEST(ForthWords, ForgetRefusedWhileCompilingKeepsTheDictionary) {
    ForthTestHost t;
    EXPECT_EQ(t.run(": keep 1 ; : t [ \"keep\" $anew ] 2 ;"), FS_ERR_NESTED_COMPILE);
    // The failed run stopped inside an open definition with the text "keep" on the stack. After
    // the reset the next line is executed rather than compiled into t, and its three ones have no
    // text below them.
    fs_reset(&t.sys);
    EXPECT_EQ(t.run("keep 1 dup"), OK);
    EXPECT_EQ(t.stack(), "i:1 i:1 i:1");
    // Would fail with FS_ERR_NESTED_COMPILE if the abandoned t still counted as open.
    EXPECT_EQ(t.run(": t 3 ; t"), OK);  // a new definition starts at once
    EXPECT_EQ(t.stack(), "i:1 i:1 i:1 i:3");
}

// first is the oldest word and last the newest; nextword goes toward newer words and prevword
// toward older ones, each giving nil past its end. A definition is filed under the word set by
// current!, and is found again only while that word is in the search order. So hid is unknown
// after current.clear until ' mv voc.push makes it visible.
TEST(ForthWords, VocabulariesAndDictionary) {
    // voc.pick counts from the newest entry: after pushing dup and then drop, 0 gives drop and 1
    // gives dup. voc! takes the vocabulary below and the word to be filed on top; 0 as the
    // vocabulary puts the word back among the global ones, where >voc reads nil. If either of the
    // two is no word, both stay on the stack in their order.
    static const ForthRow rows[] = {
        {"first >name first nextword >name", OK, "s:\"@\" s:\"!\"", ""},
        {"first prevword", OK, "nil", ""},
        {": zz ; last >name last nextword", OK, "s:\"zz\" nil", ""},
        {":noname ; last >name", OK, "s:\"\"", ""},
        {": zz ; last prevword nextword >name", OK, "s:\"zz\"", ""},
        {"' dup >name", OK, "s:\"dup\"", ""},
        {"\"dup\" find \"nosuch\" find", OK, "w:dup i:-1 i:0", ""},
        {"\"dup\" $handle \"nosuch\" $handle", OK, "w:dup nil", ""},
        {"' dup >handle", OK, "w:dup", ""},
        {"3 >handle", FS_ERR_BAD_REFERENCE, "i:3", ""},
        {"3 >xt", FS_ERR_BAD_REFERENCE, "i:3", ""},  // no word: the value stays
        {"3 >name", FS_ERR_BAD_REFERENCE, "i:3", ""},
        {"variable v 9 v ! ' v >body @", OK, "i:9", ""},
        {"5 constant c ' c >body @", OK, "i:5", ""},
        {"' dup >xt : t ; ' t >xt", OK, "nil token", ""},
        {"' dup >voc", OK, "nil", ""},
        {"voc.depth v@", OK, "i:0 i:0", ""},
        {"' dup voc.push voc.depth v@", OK, "i:1 w:dup", ""},
        {"' dup voc.push voc.pop voc.depth", OK, "w:dup i:0", ""},
        {"' dup voc.push ' drop voc.push 1 voc.pick >name 0 voc.pick >name", OK, "s:\"dup\" s:\"drop\"", ""},
        {"' dup voc.push voc.clear voc.depth", OK, "i:0", ""},
        {"3 voc.push", FS_ERR_BAD_TYPE, "i:3", ""},
        {"voc.pop", FS_ERR_UNDERFLOW, "", ""},
        {"-1 voc.pick", FS_ERR_BAD_PARAMETER, "", ""},
        {"current@ ' dup current! current@", OK, "nil w:dup", ""},
        {"' dup current! current.clear current@", OK, "nil", ""},
        {"3 current!", FS_ERR_BAD_TYPE, "i:3", ""},
        {"variable mv ' mv current! : hid 42 ; current.clear hid", FS_ERR_NOT_FOUND, "", ""},
        {"variable mv ' mv current! : hid 42 ; current.clear ' mv voc.push hid ' hid >voc >name", OK,
         "i:42 s:\"mv\"", ""},
        {": g 1 ; variable vv ' vv ' g voc! ' g >voc >name", OK, "s:\"vv\"", ""},
        {": g 1 ; variable vv ' vv ' g voc! 0 ' g voc! ' g >voc", OK, "nil", ""},
        {": g 1 ; 3 ' g voc!", FS_ERR_BAD_REFERENCE, "i:3 w:g", ""},
        {": g 1 ; ' g 3 voc!", FS_ERR_BAD_REFERENCE, "w:g i:3", ""},  // no word to file
        {"immediate ' @ immediate?", OK, "i:0", ""},  // flags the newest word, not the oldest
        {"variable mv ' mv current! : alpha ; : beta ; : alphabet ; current.clear ' mv voc.push words-like alp", OK, "",
         "alpha  alphabet  \n2 words\n"},
        {": alpha ; words-like alp", OK, "", "alpha  \n1 words\n"},
        {"words-like zzzq", OK, "", "\n0 words\n"},
        // once the search order is empty again the listing is of the global words
        {"variable mv ' mv current! : alpha ; current.clear ' mv voc.push voc.pop drop words-like alp", OK, "",
         "\n0 words\n"},
        {": zzhid [ words-like zhid ] ;", OK, "", "\n0 words\n"},  // not the word under construction
        {"words-like", FS_ERR_OUT_OF_TEXT, "", ""},
    };
    run_rows(rows);
}

// Called from the host outside a run, a word given a value that is not a word
// raises nothing it could unwind: it says so and leaves the stack as it was.
TEST(ForthWords, OutsideARunAWordThatIsNoWordLeavesTheStack) {
    // setup is run as a normal script to build the stack; word is then executed directly by the
    // host. For voc! the int 3 stands once in the place of the word and once in the place of the
    // vocabulary, since either check has to put both values back.
    static const struct {
        const char *setup, *word, *stack;
    } rows[] = {
        {": g 1 ; ' g 3", "voc!", "w:g i:3"},
        {": g 1 ; 3 ' g", "voc!", "i:3 w:g"},
        {"3", ">name", "i:3"},
        {"3", ">xt", "i:3"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        ForthTestHost t;
        // ASSERT, because the direct call below means nothing if the stack it works on was not
        // built.
        ASSERT_EQ(t.run(r.setup), OK);
        ASSERT_TRUE(t.exec_outside_run(r.word));
        // A direct call returns no result code of a run, so the error has to be read from
        // last_result.
        EXPECT_EQ(t.sys.last_result, FS_ERR_BAD_REFERENCE);
        EXPECT_EQ(t.stack(), r.stack);
    }
}

// Called from the host outside a run, a refused count, name or definition
// raises nothing it could unwind: the word still takes no more than its
// own argument.
TEST(ForthWords, OutsideARunARefusedWordTakesNoMore) {
    // The danger here is a word that reports the error and then carries on as if the count were
    // good. In 1 2 3 remove, the 3 is popped, two entries are left, and nothing more may go. For
    // char the missing name gives FS_ERR_UNDERFLOW here, whereas the same word inside a run ends
    // with FS_ERR_OUT_OF_TEXT. The last setup leaves g open on purpose; an unfinished definition
    // still lets the run return OK.
    static const struct {
        const char *setup, *word;
        int code;
        const char *stack;
    } rows[] = {
        {"1 2 -1", "remove", FS_ERR_BAD_PARAMETER, "i:1 i:2"},
        {"1 2 3", "remove", FS_ERR_UNDERFLOW, "i:1 i:2"},        // one past the depth
        {"1 2 -1", "roll", FS_ERR_BAD_PARAMETER, "i:1 i:2"},
        {"1 2 2", "pick", FS_ERR_UNDERFLOW, "i:1 i:2"},
        {"", "char", FS_ERR_UNDERFLOW, "i:0"},                    // no name reads as 0
        {"\"v\" : g", "$anew", FS_ERR_NESTED_COMPILE, "s:\"v\""},  // a definition is open
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        ForthTestHost t;
        ASSERT_EQ(t.run(r.setup), OK);
        ASSERT_TRUE(t.exec_outside_run(r.word));
        EXPECT_EQ(t.sys.last_result, r.code);
        EXPECT_EQ(t.stack(), r.stack);
    }
    // once:, given a name already taken, opens no definition
    ForthTestHost t;
    ASSERT_EQ(t.run(": g ;"), OK);
    // once: reads its name from the input text, so the text must be loaded before the word is
    // executed directly. There is no run around it to stop the word after the message.
    fs_load_input(&t.sys, "g");
    fs_find_word_handle(&t.sys, "once:")->exec(&t.sys);
    EXPECT_NE(t.console.find("already defined"), std::string::npos) << t.console;
    // If a definition had been opened, whatever the host ran next would be compiled into it
    // instead of executed.
    EXPECT_FALSE(fs_is_compiling(&t.sys));
}

// Pins the summary line without fixing the size of the dictionary: the script adds one nameless
// word, so the total must be the named count plus one, whatever that count is.
TEST(ForthWords, ListingAllWordsCountsNamelessOnes) {
    ForthTestHost t;
    ASSERT_EQ(t.run(":noname ; : zz ; words-all"), OK);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(t.console, m, std::regex("\n(\\d+) words, 1 noname, (\\d+) total\n$")));
    EXPECT_EQ(std::stoi(m[2]), std::stoi(m[1]) + 1);
    // rfind with position 0 matches at the very start only, so this checks that the listing begins
    // with the oldest words.
    EXPECT_EQ(t.console.rfind("@  !  :  ::  :noname  ", 0), 0u);
    // zz was defined last, so it must close the list, directly before the line break.
    EXPECT_NE(t.console.find("  zz  \n"), std::string::npos);
}

// Shared dictionaries come first, in the order they were attached.
TEST(ForthWords, ListingsShowAttachedDictionariesFirst) {
    // Members of this declaration are destroyed in reverse order, so t, which uses the
    // dictionaries of a and b, goes before they do. Keep t last.
    ForthTestHost a, b, t;
    ASSERT_EQ(a.run(": zq-a ;"), OK);
    ASSERT_EQ(b.run(": zq-b ;"), OK);
    ASSERT_EQ(t.run(": zq-t ;"), OK);
    // Attaching a before b fixes the expected order zq-a, zq-b; the words of t itself follow.
    ASSERT_EQ(fs_dict_attach(&t.sys, a.sys.dict), 1);
    ASSERT_EQ(fs_dict_attach(&t.sys, b.sys.dict), 1);
    ASSERT_EQ(t.run("words-like zq-"), OK);
    EXPECT_EQ(t.console, "zq-a  zq-b  zq-t  \n3 words\n");
}

// The dump text bypasses the host's console, so it is caught at standard output and the console
// must stay empty. Two fragments are checked rather than the full text, which changes with the
// words registered.
TEST(ForthWords, DictionaryDumpsGoToStandardOutput) {
    ForthTestHost t;
    testing::internal::CaptureStdout();
    EXPECT_EQ(t.run("dictstats dictdump"), OK);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("table size"), std::string::npos);
    EXPECT_NE(out.find("key 'dup'"), std::string::npos);
    EXPECT_EQ(t.console, "");
}

// A host without a console still hears of a redefinition, on standard output.
TEST(ForthWords, WithoutAConsoleRedefinitionsGoToStandardOutput) {
    ForthTestHost t;
    // Has to be cleared before the run, as the message is written while the second a is being
    // defined.
    t.host.console_write = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(t.run(": a ; : a ;"), OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "redefined a\n");
}

// Parsing words take their argument from the same input the interpreter reads, so each row also
// shows where reading goes on afterwards. In 44 parse abc, 1 the code 44 is the comma: the text up
// to it is returned, the comma is used up, and 1 is then read as usual. If the delimiter does not
// occur, the rest of the input is the result; no input at all is an error.
TEST(ForthWords, ParsingAndInput) {
    // in.off is the position after the token just read and one following blank: in "in.off 1" the
    // token has 6 characters, so it gives 7, but at the end of a 13-character script it gives 13.
    // 0x stops at the first character that is no hex digit, so 1aG is 1a = 26, and FFFFFFFF fills
    // 32 bits and reads as -1. The byte e9 is 233, and as a signed byte 233 - 256 = -23.
    static const ForthRow rows[] = {
        {"token abc", OK, "s:\"abc\"", ""},
        {"token", FS_ERR_OUT_OF_TEXT, "", ""},
        {"char A char", FS_ERR_OUT_OF_TEXT, "i:65", ""},
        {"char \xe9", OK, "i:-23", ""},                 // a signed byte
        {": t char B ; t", OK, "i:66", ""},              // compiled as a literal
        {"0x ff 0x FFFFFFFF 0x 1aG", OK, "i:255 i:-1 i:26", ""},
        {"0x zz", OK, "i:0", ""},
        {": t 0x 10 ; t", OK, "i:16", ""},
        {"( a comment ) 1", OK, "i:1", ""},
        {": t ( n -- n ) 2 ; t", OK, "i:2", ""},
        {"1 ( unclosed 2", OK, "i:1", ""},
        {"1 (", FS_ERR_OUT_OF_TEXT, "i:1", ""},
        {"1 \\ 2 3\n4", OK, "i:1 i:4", ""},
        {"1 \\ 2\r\n3", OK, "i:1 i:3", ""},
        {"1 \\\n2", OK, "i:1 i:2", ""},                 // the backslash ended its line: the next stays
        {"1 \\", OK, "i:1", ""},
        {"44 parse abc, 1", OK, "s:\"abc\" i:1", ""},
        {"44 parse  ab c, 1", OK, "s:\" ab c\" i:1", ""},  // leading blanks kept
        {"44 word xy, 2", OK, "s:\"xy\" i:2", ""},
        {"44 parse", FS_ERR_OUT_OF_TEXT, "", ""},
        {"44 parse no comma", OK, "s:\"no comma\"", ""},
        {"parse-line hello  world\n1", OK, "s:\"hello  world\" i:1", ""},
        {"parse-line a b\r\n7", OK, "s:\"a b\" i:7", ""},
        {": pl parse-line getchar ; pl abc\r\nX", OK, "s:\"abc\" i:88", ""},  // CR LF is one break
        {"parse-line\n\n\r\n5", OK, "s:\"\" i:5", ""},
        {"parse-line", OK, "s:\"\"", ""},
        // an empty line takes the blank lines after it; a comment takes its line break
        {": pl parse-line getchar ; pl\n\r\nX", OK, "s:\"\" i:88", ""},
        {": sk postpone \\ getchar ; sk rest\nX", OK, "i:88", ""},
        {"getchar X", OK, "i:88", ""},
        {"getchar", OK, "i:0", ""},
        {"in.buf", OK, "s:\"in.buf\"", ""},
        {"1 in.src 2", OK, "i:1 s:\"2\" i:2", ""},
        {"in.len in.off", OK, "i:13 i:13", ""},
        {"in.off 1", OK, "i:7 i:1", ""},
        {"1\n2\r\nline#", OK, "i:1 i:2 i:3", ""},
        {"last-token", OK, "s:\"last-token\"", ""},
    };
    run_rows(rows);
}

// type adds nothing after the value, so 42 and 2.5 run together as 422.5, while .hex ends with a
// blank. Negative ints are printed as their 32-bit pattern, hence eight f digits for -1. cr prints
// a line break; cr$ pushes one as text and prints nothing.
TEST(ForthWords, Output) {
    static const ForthRow rows[] = {
        {"\"hi there\" type", OK, "", "hi there"},
        {"42 type 2.5 type", OK, "", "422.5"},
        {"\"%s%n%x\" type", OK, "", "%s%n%x"},   // script text is never a format
        {"65 emit 10 emit", OK, "", "A\n"},
        {"cr cr$", OK, "s:\"\n\"", "\n"},
        {"255 .hex", OK, "", "ff "},
        {"1 255 .hex", OK, "i:1", "ff "},        // exactly one value
        {"-1 .hex", OK, "", "ffffffff "},
        {"3 getvoid", OK, "i:3", "GET VOID 0x3 [INT 3]\n"},
        {".hex", FS_ERR_UNDERFLOW, "", ""},
        {"type", FS_ERR_UNDERFLOW, "", ""},
        {": a ; : a ;", OK, "", "redefined a\n"},
    };
    run_rows(rows);
}

// The console collects output in both runs, the pad only in the second. So the first "ff " appears
// in the console text alone, and the console string starts with it twice.
TEST(ForthWords, PrintingReachesTheTextPadOnlyWhileEchoing) {
    ForthTestHost t;
    ASSERT_EQ(t.run("1 255 .hex"), OK);
    EXPECT_EQ(t.pad, "");
    // Turned on between the runs, on the same host, to show that the setting is looked at when
    // text is printed and that text from before is not copied later.
    t.echo = -1;
    ASSERT_EQ(t.run("2 255 .hex \"x\" type 65 emit cr : a ; : a ;"), OK);
    EXPECT_EQ(t.stack(), "i:1 i:2");              // .hex pops one value, echo or not
    EXPECT_EQ(t.pad, "ff xA\n");                  // "redefined" goes to the console alone
    EXPECT_EQ(t.console, "ff ff xA\nredefined a\n");
}

// Counts the requests by kind: one abort must ask for exactly one error bleep, besides printing
// its message.
TEST(ForthWords, AbortsRequestTheErrorBleep) {
    ForthTestHost t;
    EXPECT_EQ(t.run("(abort)"), FS_ERR_USER);
    EXPECT_EQ(t.bleeps[FS_BLEEP_ERROR], 1);
    EXPECT_EQ(t.console, std::string(ERR) + "word_abort_ [2511]\n");
}

// Rows with exact draws set the seed first, so they do not depend on what ran before. mrand is the
// upper 16 bits of the state: after three steps seed reads 852999474, and divided by 65536 that is
// 13015, the third draw. 0 1 frnd divides the first draw by 65535: 24869 / 65535 = 0.37948.
TEST(ForthWords, RandomNumbers) {
    // Reading seed after a word shows how often it stepped the generator, which matters because an
    // extra step shifts later draws. 0 6 dice and 0 onein leave the seed at 1, while 7 7 rnd moves
    // it although the result is fixed. For 65537 dice the seed equals the one after two mrand
    // calls. 100000 six-sided dice have a mean of 100000 * 3.5 = 350000, and the fixed result
    // 349377 lies near it.
    static const ForthRow rows[] = {
        {"1 seed! mrand mrand mrand seed", OK, "i:24869 i:39114 i:13015 i:852999474", ""},
        {"1 seed! rnd5050 1 seed! rndsign", OK, "i:1 f:-1", ""},
        {"1 seed! 0 1 frnd", OK, "f:0.3794766068", ""},
        {"1 seed! 3 6 dice", OK, "i:9", ""},
        {"1 seed! 0 6 dice seed", OK, "i:0 i:1", ""},      // no dice, no step
        {"100000 1 dice 65536 1 dice", OK, "i:100000 i:65536", ""},  // one-sided dice, drawn or summed
        {"1 seed! 100000 6 dice 1 seed! 100000 0 dice", OK, "i:349377 i:49819", ""},  // drawn about the sum's mean
        // up to 65536 dice one step each; past that the sum is drawn in two steps
        {"1 seed! 65536 2 dice drop seed 1 seed! 65537 2 dice drop seed 1 seed! mrand mrand 2drop seed", OK,
         "i:-2119948451 i:-1731584433 i:-1731584433", ""},
        {"1 seed! 0 onein seed", OK, "i:0 i:1", ""},
        {"1 onein -1 onein", OK, "i:1 i:1", ""},
        {"1 seed! 7 7 rnd seed", OK, "i:7 i:1629831669", ""},  // the generator still steps
        {"1 rnd", FS_ERR_UNDERFLOW, "i:1", ""},
    };
    run_rows(rows);
}

TEST(ForthWords, RandomRangesTakeBoundsInEitherOrder) {
    ForthTestHost t;
    // A fixed seed makes the 200 rounds repeatable, so the check that each value turned up cannot
    // fail by chance from one run to the next.
    ASSERT_EQ(t.run("12345 seed!"), OK);
    std::set<int> seen;
    for (int k = 0; k < 200; ++k) {
        // Odd rounds give the bounds reversed. Both orders must stay within 2 to 5, ends included.
        ASSERT_EQ(t.run(k % 2 ? "5 2 rnd" : "2 5 rnd"), OK);
        int32_t n = fs_pop_int(&t.sys);
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 5);
        seen.insert(n);
        ASSERT_EQ(t.run("3 6 dice 4 -4 frnd"), OK);
        // frnd ran last, so its float lies on top and is popped before the sum of the dice.
        // Popping both leaves the stack empty for the next round.
        double x = fs_pop_float(&t.sys);
        ASSERT_GE(x, -4.0);
        ASSERT_LE(x, 4.0);
        n = fs_pop_int(&t.sys);
        ASSERT_GE(n, 3);
        ASSERT_LE(n, 18);
    }
    // The values 2, 3, 4 and 5 must each have come up; a range that left out one end would give 3.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ForthWords, EngineServicesCanBeReplaced) {
    // Starts at 1 and the step function below adds one per call, so the two mrand calls must
    // return 2 and 3 just as the step returned them.
    uint32_t state = 1;
    static float table[8192];
    // A constant table makes the angle irrelevant: 33 sin can give 0.25 only if it reads this
    // table.
    for (float &f : table) f = 0.25f;
    ForthEngine e{};
    e.rand_state = &state;
    e.rand_step = [](uint32_t *s) { return static_cast<int>(++*s); };
    e.sine_table = table;
    forth_global_set_engine(&e);
    {
        ForthTestHost t;
        EXPECT_EQ(t.run("mrand mrand 33 sin 100 seed!"), OK);
        EXPECT_EQ(t.stack(), "i:2 i:3 f:0.25");
        // seed! has to write through the engine's pointer, so the new value shows up in the local
        // variable.
        EXPECT_EQ(state, 100u);
    }
    // Puts the default services back. state is a local variable, so the engine must not keep
    // pointing at it once this test returns. The checks in the block above are EXPECTs, which do
    // not return early and so cannot skip this line.
    forth_global_set_engine(nullptr);
    ForthTestHost t;
    EXPECT_EQ(t.run("90 sin"), OK);
    EXPECT_EQ(t.stack(), "f:1");
}

TEST(ForthWords, Clock) {
    static const ForthRow rows[] = {
        {"zovticks gameticks zovtime", OK, "i:5 i:6 f:1.5", ""},
        {"126 0 moonphaseyd 126 14 moonphaseyd", OK, "i:3 i:7", ""},
        {"126 9 moonphaseyd", OK, "i:5", ""},  // just short of a phase's edge
        {"126 46 moonphaseyd", OK, "i:0", ""},  // the last eighth wraps to new
        {"16 2 moonphaseyd 5 3 moonphaseyd", OK, "i:0 i:0", ""},  // the two years whose epact is stepped on
        {"1 moonphaseyd", FS_ERR_UNDERFLOW, "i:1", ""},
    };
    // Has a loop of its own because the tick counts and the seconds must be set on each new host
    // before the script runs, which run_rows does not do.
    for (const ForthRow &r : rows) {
        SCOPED_TRACE(r.script);
        ForthTestHost t;
        t.zov_ticks = 5;
        t.game_ticks = 6;
        t.seconds = 1.5;
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_EQ(t.stack(), r.stack);
    }
    ForthTestHost t;
    // Reads the real clock, so only ranges can be checked. The words push eleven values, one per
    // word, with the moon phase on top.
    ASSERT_EQ(t.run("time time.sec time.min time.hour time.week.day time.month time.month.day time.year "
                    "time.year.day time.dst? time.moonphase"),
              OK);
    // Pops in the reverse order of the script. Declarators in one declaration are initialised from
    // left to right, so the names receive the values in the order written; reordering names here
    // would swap the values.
    int32_t moon = fs_pop_int(&t.sys), dst = fs_pop_int(&t.sys), yday = fs_pop_int(&t.sys);
    int32_t year = fs_pop_int(&t.sys), mday = fs_pop_int(&t.sys), mon = fs_pop_int(&t.sys);
    int32_t wday = fs_pop_int(&t.sys), hour = fs_pop_int(&t.sys), min = fs_pop_int(&t.sys);
    int32_t sec = fs_pop_int(&t.sys), now = fs_pop_int(&t.sys);
    EXPECT_GT(now, 1600000000);
    // 60 is allowed for the seconds because the C library's broken-down time has room for a leap
    // second.
    EXPECT_TRUE(sec >= 0 && sec <= 60 && min >= 0 && min < 60 && hour >= 0 && hour < 24);
    EXPECT_TRUE(wday >= 0 && wday < 7 && mon >= 0 && mon < 12 && mday >= 1 && mday <= 31);
    // The year counts from 1900, so more than 120 means after 2020. The day of the year starts at
    // 0 and reaches 365 in a leap year.
    EXPECT_TRUE(year > 120 && yday >= 0 && yday <= 365 && (dst == 0 || dst == 1) && moon >= 0 && moon < 8);
}

// Summer time as the local zone has it: none in UTC, all year in a zone
// whose summer runs from the first day to past the last.
TEST(ForthWords, SummerTimeFollowsTheLocalZone) {
    const char *was = std::getenv("TZ");
    // Copied at once, because the setenv calls below may make the pointer from getenv invalid.
    const std::string kept = was ? was : "";
    for (const char *zone : {"UTC0", "EST5EDT,0/0,J365/25"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // Makes the C library take up the changed TZ before the script asks for local time.
        tzset();
        ForthTestHost t;
        EXPECT_EQ(t.run("time.dst?"), OK);
        EXPECT_EQ(t.stack(), std::strcmp(zone, "UTC0") == 0 ? "i:0" : "i:1");
    }
    // An unset TZ and an empty one mean different zones, so a variable that was not there is
    // removed rather than set to "". Tests that run later in the same process depend on this.
    if (was) setenv("TZ", kept.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(ForthWords, MoonPhaseComesFromTheHostWhenItHasOne) {
    ForthTestHost t;
    // The sum shows that both arguments reach the host's function. Whatever it returns is cut to
    // its low three bits, so a script gets a phase from 0 to 7.
    t.host.moon_phase = [](void *, int year, int yday) { return year + yday; };
    EXPECT_EQ(t.run("2 3 moonphaseyd 6 7 moonphaseyd"), OK);
    EXPECT_EQ(t.stack(), "i:5 i:5");  // 13 AND 7
}

// The pause falls inside t, with the 2 still to run in the definition and the 3 still unread in
// the script. Both places must be kept for the run to go on.
TEST(ForthWords, YieldPausesAndTheNextRunContinues) {
    ForthTestHost t;
    EXPECT_EQ(t.run(": t 1 yield 2 ; t 3"), FS_RESULT_PAUSE);
    EXPECT_EQ(t.stack(), "i:1");
    // Continues the paused run directly; no new text is given, so the 2 and the 3 can only come
    // from where the first run stopped.
    EXPECT_EQ(fs_run(&t.sys), OK);
    EXPECT_EQ(t.stack(), "i:1 i:2 i:3");
}

// Every word this library owns is registered in the fixed order with its flags.
TEST(ForthWords, RegistrationOrderAndFlags) {
    ForthTestHost t;
    std::vector<std::string> walked;
    // Starting at dict_get_first, dict_get_prev steps toward newer words, so walked is in order of
    // registration.
    for (fs_word *w = dict_get_first(t.sys.dict); w; w = dict_get_prev(w)) walked.push_back(dict_get_name(w));
    // ASSERT, since the three lines below index the vector without checking its size.
    ASSERT_GE(walked.size(), 3u);
    EXPECT_EQ(walked[0], "@");
    EXPECT_EQ(walked[1], "!");
    EXPECT_EQ(walked[2], ":");

    // Core and math words must all be there, in the same relative order as their tables' names appear.
    std::set<std::string> mine;
    for (forth_word_table tb : {forth_global_core_words(), forth_global_math_words()})
        for (size_t i = 0; i < tb.count; ++i) mine.insert(tb.rows[i].name);
    // cwd is added by hand to the names from the two tables; its place is between $create and
    // (abort), as checked below.
    mine.insert("cwd");
    std::set<std::string> found(walked.begin(), walked.end());
    for (const std::string &n : mine) EXPECT_TRUE(found.count(n)) << n;
    // Gives the position in the walk. A name that is missing gives walked.size(), past every real
    // position, so it would fail as the left side of the comparisons below.
    auto at = [&](const char *n) { return std::find(walked.begin(), walked.end(), n) - walked.begin(); };
    EXPECT_LT(at("dictdump"), at("dictstats"));
    EXPECT_LT(at("zovtime"), at(">name"));
    EXPECT_LT(at("$create"), at("cwd"));
    EXPECT_LT(at("cwd"), at("(abort)"));

    // Words that act while a definition is being compiled. The loop below compares in both
    // directions: a listed word without the flag fails, and so does a flagged word that is not
    // listed. A new immediate word in the tables must be added here.
    const std::set<std::string> immediate = {";", "does>", "(", "\\", "if", "else", "then", "recurse",
                                             "literal", "[", "]", "for", "next", "0x", "begin", "until",
                                             "while", "repeat", "again", "break", "'postpone", "postpone", "char"};
    for (fs_word *w = dict_get_first(t.sys.dict); w; w = dict_get_prev(w)) {
        std::string n = dict_get_name(w);
        // Words from outside the two tables, such as those the test host adds, are not held to
        // these flags.
        if (!mine.count(n)) continue;
        EXPECT_EQ((w->flags & FS_FLAG_IMMEDIATE) != 0, immediate.count(n) == 1) << n;
        EXPECT_EQ((w->flags & FS_FLAG_COMPILE_ONLY) != 0, n == ";") << n;
    }
    EXPECT_EQ(fs_voc_size(&t.sys), 32);
    // A second, bare system without the test host, to show that forth_init succeeds on its own. It
    // is not owned by a fixture, so fs_sys_exit has to be called here.
    fs_system fresh{};
    ASSERT_EQ(fs_sys_init_ex(&fresh, 16, 16, 256), 0);
    EXPECT_EQ(forth_init(&fresh), 1);
    fs_sys_exit(&fresh);
    EXPECT_EQ(t.run("cwd"), OK);
    EXPECT_EQ(t.stack(), "s:\"\"");
    // a host may take the search order away: a listing then has no vocabulary to filter by
    fs_voc_new(&t.sys, 0);
    // Without a search order the listing must still run and find the global word defined a moment
    // before. The console is searched rather than compared whole, as the host has been used
    // already.
    EXPECT_EQ(t.run(": zzqa ; words-like zzq"), OK);
    EXPECT_NE(t.console.find("zzqa  \n1 words\n"), std::string::npos) << t.console;
}

}  // namespace

