// Text words, the string buffer, files in a temporary save and data folder,
// and stack values.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/core/file_whole.h"

#include "tests/forth/forth_af_host.h"

namespace {


TEST(ForthText, WordsAndTheirAborts) {
    static const ForthRow rows[] = {
        {"\"hello\" 1 3 $mid \"hello\" 0 5 $mid", OK, "s:\"ell\" s:\"hello\"", ""},
        {"\"hello\" 2 0 $mid \"hello\" 5 0 $mid", OK, "s:\"\" s:\"\"", ""},  // none taken, up to the end
        {"\"hello\" 4 2 $mid", USER, "s:\"hello\" i:4 i:2", ERR "word_strmid [1305]"},
        {"\"hello\" -1 2 $mid", USER, "s:\"hello\" i:-1 i:2", ERR "word_strmid [1305]"},
        {"\"hello\" 2147483647 2147483647 $mid", USER, "s:\"hello\" i:2147483647 i:2147483647", ERR "word_strmid [1305]"},
        {"\"hello\" 2 $left \"hello\" 5 $left", OK, "s:\"he\" s:\"hello\"", ""},
        {"\"hello\" 6 $left", USER, "s:\"hello\" i:6", ERR "word_strleft [1264]"},
        {"\"hello\" 0 $left", OK, "s:\"\"", ""},
        {"\"hello\" -1 $left", USER, "s:\"hello\" i:-1", ERR "word_strleft [1264]"},
        {"5 $left", FS_ERR_UNDERFLOW, "i:5", ""},
        {"\"hello\" 3 $right \"hello\" 0 $right", OK, "s:\"llo\" s:\"\"", ""},
        {"\"hello\" -1 $right", USER, "s:\"hello\" i:-1", ERR "word_strright [1283]"},
        {"\"hello\" 2 $split", OK, "s:\"he\" s:\"llo\"", ""},
        {"\"hello\" 5 $split", USER, "s:\"hello\" i:5", ERR "word_strsplit [1320]"},
        {"\"hello\" 0 $split \"hello\" 4 $split", OK, "s:\"\" s:\"hello\" s:\"hell\" s:\"o\"", ""},
        {"\"hello\" -1 $split", USER, "s:\"hello\" i:-1", ERR "word_strsplit [1320]"},
        {"\"hello\" 1 $asc \"\xE9\" 0 $asc", OK, "i:101 i:-23", ""},
        {"\"hello\" 5 $asc", USER, "s:\"hello\" i:5", ERR "word_strasc [1344]"},
        {"65 $chr 321 $chr", OK, "s:\"A\" s:\"A\"", ""},
        {"$chr", FS_ERR_UNDERFLOW, "", ""},
        {"1 2.5 $cat \"a\" \"b\" $cat", OK, "s:\"12.5\" s:\"ab\"", ""},
        {"1 $cat", FS_ERR_UNDERFLOW, "", ""},
        {"\"hello\" $len \"hi\" $$len", OK, "i:5 s:\"hi\" i:2", ""},
        {"\"hi\" $$len", OK, "s:\"hi\" i:2", ""},
        {"\"ab\" \"ab\" $= \"ab\" \"b\" $= 3 \"3\" $=", OK, "i:-1 i:0 i:-1", ""},
        {"\"a\" $=", FS_ERR_UNDERFLOW, "", ""},
        {"\"a\" \"b\" $cmp \"b\" \"a\" $cmp \"a\" \"a\" $cmp", OK, "i:-1 i:1 i:0", ""},
        {"\"hello\" \"ll\" $strstr \"hello\" \"z\" $strstr", OK, "s:\"llo\" s:\"\"", ""},
        {"\"aXbXc\" \"X\" \"YY\" $strrep \"aaa\" \"aa\" \"b\" $strrep", OK, "s:\"aYYbYYc\" s:\"ba\"", ""},
        {"\"abc\" \"b\" \"b\" $strrep \"abc\" \"\" \"x\" $strrep", OK, "s:\"abc\" s:\"abc\"", ""},
        {"\"a\" \"b\" $strrep", FS_ERR_UNDERFLOW, "", ""},
        {"\"Ab1z\" $upper \"Ab1Z\" $lower", OK, "s:\"AB1Z\" s:\"ab1z\"", ""},
        {"$upper", FS_ERR_UNDERFLOW, "", ""},
        {"3 $typeof 2.5 >type rec $typeof", OK, "s:\"int\" i:2 s:\"USER+1\"", ""},
        {"2.5 >type", OK, "i:2", ""},  // the one value it needs
        {"$typeof", FS_ERR_UNDERFLOW, "", ""},
        {">type", FS_ERR_UNDERFLOW, "", ""},
        {"\"abc\" $hash \"abc\" $hash = \"abc\" $hash \"abd\" $hash =", OK, "i:1 i:0", ""},
        {"\"abc\" $hash \"\" $hash", OK, "i:-1704357826 i:1592598101", ""},  // stamps already written keep matching
    };
    run_af_rows(rows);
}

// Called from the host outside a run, where a raise unwinds nothing, a word
// one value short still takes nothing and says so.
TEST(ForthText, OutsideARunAShortStackIsRefusedWhole) {
    static const struct {
        const char *setup, *word, *stack;
    } rows[] = {
        {"", "$upper", ""},   {"", "$typeof", ""},       {"", "$chr", ""},      {"", ">type", ""},
        {"", "$len", ""},     {"5", "$left", "i:5"},     {"5", "$right", "i:5"}, {"1 2", "$mid", "i:1 i:2"},
        {"5", "$split", "i:5"}, {"5", "$asc", "i:5"},   {"\"a\"", "$strstr", "s:\"a\""},
        {"", "$hash", ""},    {"", "$strbuf-cat", ""},   {"4 stack", "pushs", "stack:0/4"},
        {"", "pops", ""},     {"4 stack", "picks", "stack:0/4"}, {"4 stack 1", "swaps", "stack:0/4 i:1"},
        {"4 stack", "pulls", "stack:0/4"}, {"", "dequeues", ""}, {"", "$filesize", ""},
        {"", "$$len", ""},    {"", "$sread", ""},        {"5", "$sread-max", "i:5"}, {"5", "$swrite", "i:5"},
        {"5", "$sappend", "i:5"}, {"", "$snew", ""},     {"", "$sexist", ""},   {"", "$sdelete", ""},
        {"", "$readfile", ""}, {"", "$loadfile", ""},    {"", "openurl", ""},   {"", "$strbuf-write", ""},
        {"", "stack", ""},    {"4 stack", "shove", "stack:0/4"}, {"4 stack", "resizes", "stack:0/4"},
        {"4 stack 1", "swaps-", "stack:0/4 i:1"}, {"4 stack", "enqueues", "stack:0/4"}, {"", "shuffles", ""},
        {"", "sizes", ""},    {"", "depths", ""},
        // these drop what there is
        {"5", "$cat", ""},    {"5", "$=", ""},           {"5", "$cmp", ""},     {"5 6", "$strrep", ""},
    };
    static int opened = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        ForthTestHost t;  // no prelude: $filesize is the native itself
        t.host.open_url = [](void *, const char *) { ++opened; };
        ASSERT_EQ(t.run(r.setup), OK);
        ASSERT_TRUE(t.exec_outside_run(r.word));
        EXPECT_EQ(t.sys.last_result, FS_ERR_UNDERFLOW);
        EXPECT_EQ(t.stack(), r.stack);
        EXPECT_EQ(t.console, "");  // no other complaint
    }
    EXPECT_EQ(opened, 0);
    {
        ForthTestHost t;  // a refused $strbuf-cat makes no buffer
        fs_find_word_handle(&t.sys, "$strbuf-cat")->exec(&t.sys);
        fs_reset(&t.sys);
        EXPECT_EQ(t.run("\"x.txt\" $strbuf-write"), USER);
        EXPECT_EQ(t.console, ERR "String buffer is NULL\n");
        // outside a run the refusal unwinds nothing: the word still writes nothing
        t.console.clear();
        fs_reset(&t.sys);
        ASSERT_EQ(t.run("\"x.txt\""), OK);
        ASSERT_TRUE(t.exec_outside_run("$strbuf-write"));
        EXPECT_EQ(t.console, ERR "String buffer is NULL\n");
        EXPECT_EQ(t.stack(), "s:\"x.txt\"");
    }
    // a value that is no stack is left as it is too
    static const struct {
        const char *setup, *word, *stack;
    } no_stack[] = {
        {"5 1", "shove", "i:5 i:1"}, {"5 1", "enqueues", "i:5 i:1"}, {"5 1", "pulls", "i:5"},  // the count is taken first
        {"5", "dequeues", "i:5"},    {"5", "shuffles", "i:5"},       {"5", "sizes", "i:5"},
        {"5", "depths", "i:5"},      {"5", "pops", "i:5"},            {"5 1", "resizes", "i:5"},
    };
    for (const auto &r : no_stack) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        ForthTestHost t;
        ASSERT_EQ(t.run(r.setup), OK);
        fs_find_word_handle(&t.sys, r.word)->exec(&t.sys);
        EXPECT_EQ(t.sys.last_result, FS_ERR_BAD_TYPE);
        EXPECT_EQ(t.stack(), r.stack);
    }
}

TEST(ForthText, StringBuffer) {
    static const ForthRow rows[] = {
        {"strbuf@", OK, "s:\"\"", ""},
        {"\"ab\" $strbuf-cat \"cde\" $strbuf-cat strbuf@ strbuf-clear strbuf@", OK, "s:\"abcde\" s:\"\"", ""},
        {"\"abc\" $strbuf-cat \"d\" $strbuf-cat strbuf@", OK, "s:\"abcd\"", ""},  // a text shorter than the buffer
        {"\"ab\" $strbuf-cat strbuf-delete strbuf@", OK, "s:\"\"", ""},
        {"\"x.txt\" $strbuf-write", USER, "s:\"x.txt\"", ERR "String buffer is NULL\n"},
    };
    run_af_rows(rows);
}

// Texts that grow without end stop at the length limit with a clear error.
TEST(ForthText, TextsStopAtTheLengthLimit) {
    static const char *const scripts[] = {
        ": t \"xxxxxxxxxxxxxxxx\" begin dup $cat again ; t",
        ": t \"xxxxxxxxxxxxxxxx\" begin dup \"x\" swap $strrep again ; t",  // squares: the cut falls mid-replace
        ": t \"xxxxxxxxxxxxxxxx\" $strbuf-cat begin strbuf@ $strbuf-cat again ; t",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        AfHost t;
        EXPECT_EQ(t.run(script), USER);
        EXPECT_NE(t.console.find("over the 67108864-byte limit"), std::string::npos) << t.console;
        forth_global_text_exit();
    }
}

// A system may hold its texts to less (as the fuzz harnesses do): a text of
// that length is made, one byte more is refused naming the lower limit, and
// 0 puts the usual one back.
TEST(ForthText, ALoweredLengthLimitHoldsEveryText) {
    static const struct { size_t max; const char *script; int result; const char *printed; } rows[] = {
        {1024, ": t \"x\" 10 for dup $cat next ; t $len", OK, ""},
        {1024, ": t \"x\" 11 for dup $cat next ; t", USER, "text of 2048 bytes is over the 1024-byte limit"},
        {1024, ": t \"xxxxxxxxxxxxxxxx\" begin dup \"x\" swap $strrep again ; t", USER, "over the 1024-byte limit"},
        {1024, ": t \"xxxxxxxxxxxxxxxx\" $strbuf-cat begin strbuf@ $strbuf-cat again ; t", USER, "over the 1024-byte limit"},
        {0, ": t \"x\" 11 for dup $cat next ; t $len", OK, ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.script);
        AfHost t;
        fs_set_string_max(&t.sys, 4);
        fs_set_string_max(&t.sys, r.max);
        EXPECT_EQ(t.run(r.script), r.result);
        EXPECT_NE(t.console.find(r.printed), std::string::npos) << t.console;
        if (r.result == OK) {
            EXPECT_EQ(t.stack(), r.max ? "i:1024" : "i:2048");
        }
        forth_global_text_exit();
    }
}

// A text of exactly the limit is a text like any other; a replace whose tail
// takes it past is refused with its three arguments still there.
TEST(ForthText, TextsOfExactlyTheLimit) {
    AfHost t;
    ASSERT_EQ(t.run(": big \"x\" 26 for dup $cat next ; big $strbuf-cat strbuf@ $len"), OK) << t.console;
    EXPECT_EQ(t.stack(), "i:67108864");
    fs_remove(&t.sys, fs_depth(&t.sys));
    // the full buffer takes no byte more; the refused text stays
    EXPECT_EQ(t.run("\"a\" $strbuf-cat"), USER);
    EXPECT_NE(t.console.find("text of 67108865 bytes is over the 67108864-byte limit"), std::string::npos) << t.console;
    EXPECT_EQ(t.stack(), "s:\"a\"");
    fs_reset(&t.sys);
    t.console.clear();
    EXPECT_EQ(t.run("strbuf@ $len"), OK);
    EXPECT_EQ(t.stack(), "i:67108864");
    fs_remove(&t.sys, fs_depth(&t.sys));
    forth_global_text_exit();
    EXPECT_EQ(t.run("big 67108863 $left \"a\" swap $cat \"a\" \"bb\" $strrep"), USER);
    EXPECT_NE(t.console.find("text of 67108865 bytes is over the 67108864-byte limit"), std::string::npos) << t.console;
    EXPECT_EQ(fs_depth(&t.sys), 3);
}

TEST(ForthText, StackValues) {
    static const ForthRow rows[] = {
        {"2 stack 1 shove 2 shove 3 shove sizes swap depths", OK, "i:4 stack:3/4 i:3", ""},
        {"2 stack 1 pushs 2 pushs 3 pushs", FS_ERR_OVERFLOW, "stack:2/2 i:3", ""},
        {"0 stack sizes", OK, "stack:0/16 i:16", ""},
        {"5 stack 1 pushs 2 enqueues dequeues", OK, "stack:1/5 i:2", ""},
        {"5 stack 1 pushs 2 pushs dequeues", OK, "stack:1/5 i:1", ""},
        {"5 stack dequeues", FS_ERR_UNDERFLOW, "stack:0/5", ""},
        {"1 stack 1 pushs 2 enqueues", FS_ERR_OVERFLOW, "stack:1/1 i:2", ""},
        {"1 stack 5 enqueues dequeues", OK, "stack:0/1 i:5", ""},  // the last free slot, the last value
        {"3 stack 1 pushs 2 pushs 3 pushs 3 pulls pops", OK, "stack:2/3 i:1", ""},
        {"3 stack 1 pushs 0 pulls", FS_ERR_BAD_PARAMETER, "stack:1/3", ""},
        {"3 stack 1 pushs 2 pushs 3 pushs -2 pulls pops", OK, "stack:2/3 i:2", ""},  // the count's sign is dropped
        {"3 stack 1 pushs 2 pushs 9 1 swaps swap 1 picks nip", OK, "i:1 i:9", ""},
        {"3 stack 1 pushs 9 1 swaps-", OK, "i:1", ""},
        {"3 stack 1 pushs 2 pushs 2 picks swap -1 picks", OK, "i:2 stack:2/3 i:2", ""},
        {"3 stack 1 pushs 3 picks", FS_ERR_OVERFLOW, "stack:1/3", ""},
        {"4 stack 1 pushs 2 pushs 1 resizes pops", OK, "stack:0/1 i:1", ""},
        {"variable v 2 stack v ! v 1 shove 2 shove 3 shove drop v @ sizes", OK, "stack:3/4 i:4", ""},
        {"variable v 4 stack v ! v 1 pushs 2 resizes drop v @ sizes", OK, "stack:1/2 i:2", ""},
        // a full stack of half the limit still doubles, to the limit itself
        {": fillup 524288 for 0 shove next ; 524288 stack fillup 0 shove sizes swap depths", OK, "i:1048576 stack:524289/1048576 i:524289", ""},
        {"5 stack 1 pushs 2 pushs 3 pushs shuffles depths >r pops swap pops swap pops nip + + r>", OK, "f:6 i:3", ""},
        {"1 seed! 5 stack 1 pushs 2 pushs 3 pushs 4 pushs 5 pushs shuffles pops swap pops swap pops swap pops swap pops nip",
         OK, "i:1 i:4 i:5 i:2 i:3", ""},  // a seeded shuffle replays
        {"5 pops", FS_ERR_BAD_TYPE, "i:5", ""},
        // one value short: the stack stays as it was
        {"4 resizes", FS_ERR_UNDERFLOW, "i:4", ""},
        {"4 picks", FS_ERR_UNDERFLOW, "i:4", ""},
        {"4 stack pushs", FS_ERR_UNDERFLOW, "stack:0/4", ""},
        {"4 stack shove", FS_ERR_UNDERFLOW, "stack:0/4", ""},
        {"4 stack enqueues", FS_ERR_UNDERFLOW, "stack:0/4", ""},
        {"4 stack 1 swaps", FS_ERR_UNDERFLOW, "stack:0/4 i:1", ""},
        {"4 stack 1 swaps-", FS_ERR_UNDERFLOW, "stack:0/4 i:1", ""},
        {"4 stack pulls", FS_ERR_UNDERFLOW, "stack:0/4", ""},
    };
    run_af_rows(rows);
}

using ForthFiles = AfFolderTest;

#define TEMP_TEXT "names ending like a temporary ('.tmp-' and six letters or digits) are not allowed"
TEST_F(ForthFiles, SaveFolderWordsAndRefusedNames) {
    put("data.af", ": five 5 ; five 1 2 +");
    static const ForthRow rows[] = {
        {"\"abc\" \"f.txt\" $swrite \"def\" \"f.txt\" $sappend \"f.txt\" $sread", OK, "s:\"abcdef\" i:6", ""},
        {"\"f.txt\" $sexist \"none.txt\" $sexist", OK, "i:1 i:0", ""},
        {"\"none.txt\" $sread", OK, "i:0", ""},
        {"\"f.txt\" $snew \"f.txt\" $sread", OK, "i:0", ""},
        {"\"x\" \"new.txt\" $sappend \"new.txt\" $sread", OK, "s:\"x\" i:1", ""},
        {"\"f.txt\" $sdelete \"f.txt\" $sexist", OK, "i:1", ""},
        {"\"hi\" $strbuf-cat \"b.txt\" $strbuf-write \"b.txt\" $sread", OK, "s:\"hi\" i:2", ""},
        {"\"x\" \"../f.txt\" $swrite", USER, "s:\"x\"",
         ERR "handle_file_error [2185] file '../f.txt', '..' is not allowed in file names"},
        {"\"/etc/passwd\" $sread", USER, "s:\"/etc/passwd\"",
         ERR "handle_file_error [2185] file '/etc/passwd', absolute file names are not allowed"},
        {"\"a\\\\b\" $sexist", USER, "s:\"a\\\\b\"",
         ERR "handle_file_error [2185] file 'a\\\\b', backslashes are not allowed in file names"},
        {"\"x\" \"nodir/f.txt\" $swrite", USER, "s:\"x\"",
         ERR "handle_file_error [2185] file 'nodir/f.txt', No such file or directory"},
        {"\"x\" $snew", OK, "", ""},
        // a bounded read: the head of the file, or all of a shorter one
        {"\"abcdef\" \"m.txt\" $swrite \"m.txt\" 4 $sread-max", OK, "s:\"abcd\" i:4", ""},
        {"\"m.txt\" 100 $sread-max \"m.txt\" 0 $sread-max \"none.txt\" 5 $sread-max", OK, "s:\"abcdef\" i:6 i:0 i:0", ""},
        {"\"m.txt\" $sread-max", FS_ERR_UNDERFLOW, "s:\"m.txt\"", ""},
        {"\"big.txt\" 70000 $sread-max nip", OK, "i:70000", ""},  // past one read's chunk the bound still holds
        // a bound past the text cap reads only as much as a text holds
        {"\"cap.txt\" 2147483647 $sread-max nip", OK, "i:67108864", ""},
        // names of the temporaries' form, which the next start would sweep away, and names near it
        {"\"x\" \"notes.tmp-abc123\" $swrite", USER, "s:\"x\"", ERR "handle_file_error [2185] file 'notes.tmp-abc123', " TEMP_TEXT},
        {"\"x\" \"doc.tmp-ZZZZZZ\" $sappend", USER, "s:\"x\"", ERR "handle_file_error [2185] file 'doc.tmp-ZZZZZZ', " TEMP_TEXT},
        {"\"a.tmp-000000\" $sread", USER, "s:\"a.tmp-000000\"", ERR "handle_file_error [2185] file 'a.tmp-000000', " TEMP_TEXT},
        {"\"x\" \"a.tmp-abc12\" $swrite \"y\" \"a.tmp-abc12_\" $swrite \"y\" \"a.tmp-abc1234\" $swrite "
         "\"a.tmp-abc12\" $sexist", OK, "i:1", ""},
    };
    put("f.txt", "");
    put("big.txt", std::string(140000, 'b'));
    put("cap.txt", std::string(FS_STRING_MAX + 1, 'c'));
    run_af_rows(rows);
}

TEST_F(ForthFiles, FailedWriteKeepsTheOldFile) {
    // a name of 250 bytes fits; the temporary beside it (11 bytes longer) cannot be made
    std::string name(250, 'k');
    put(name, "old");
    ASSERT_EQ(get(name), "old");
    AfHost t;
    EXPECT_EQ(t.run(("\"new\" \"" + name + "\" $swrite").c_str()), USER);
    EXPECT_EQ(get(name), "old");
    EXPECT_EQ(t.stack(), "s:\"new\"");  // the text stays, as after any failed write
}

TEST_F(ForthFiles, WritesLeaveTheScriptsOtherFilesAlone) {
    put("f.txt.tmp", "mine");
    AfHost t;
    EXPECT_EQ(t.run("\"abc\" \"f.txt\" $swrite \"f.txt\" $snew \"x\" $strbuf-cat \"f.txt\" $strbuf-write"), OK);
    EXPECT_EQ(get("f.txt.tmp"), "mine");
    EXPECT_EQ(get("f.txt"), "x");
    // nothing but the two files is left in the folder
    EXPECT_EQ(std::system(("test $(ls -A '" + dir + "' | wc -l) -eq 2").c_str()), 0);
}

// Script names stay inside the save folder, links or not; a read-only file
// stays as it is; a file that is not all text is refused, not read cut, and
// one longer than its count can tell is refused before it is read.
TEST_F(ForthFiles, SaveWordsRefuseLinksReadOnlyFilesAndZeroBytes) {
    std::system(("mkdir '" + dir + "/out' && ln -s '" + dir + "/out' '" + dir + "/doc'").c_str());
    put("out/target.txt", "outside");
    std::system(("ln -s '" + dir + "/out/target.txt' '" + dir + "/link.txt'").c_str());
    put("ro.txt", "read only");
    chmod((dir + "/ro.txt").c_str(), 0444);
    put("nul.txt", std::string("ab\0cd", 5));
    put("huge.txt", "head");
    ASSERT_EQ(truncate((dir + "/huge.txt").c_str(), off_t{INT32_MAX} + 1), 0);  // sparse: no disk used
    put("over_cap.txt", "head");
    ASSERT_EQ(truncate((dir + "/over_cap.txt").c_str(), off_t{FS_STRING_MAX} + 1), 0);
    mkdir((dir + "/folder").c_str(), 0755);
    mkfifo((dir + "/fifo").c_str(), 0644);
#define LINK_ERR(n) ERR "handle_file_error [2185] file '" n "', links are not allowed in file names"
    static const ForthRow rows[] = {
        {"\"x\" \"link.txt\" $swrite", USER, "s:\"x\"", LINK_ERR("link.txt")},
        {"\"x\" \"link.txt\" $sappend", USER, "s:\"x\"", LINK_ERR("link.txt")},
        {"\"link.txt\" $sread", USER, "s:\"link.txt\"", LINK_ERR("link.txt")},
        {"\"link.txt\" $sexist", USER, "s:\"link.txt\"", LINK_ERR("link.txt")},
        {"\"x\" \"doc/escaped.txt\" $swrite", USER, "s:\"x\"", LINK_ERR("doc/escaped.txt")},
        {"\"doc/target.txt\" $sread", USER, "s:\"doc/target.txt\"", LINK_ERR("doc/target.txt")},
        {"\"x\" \"ro.txt\" $swrite", USER, "s:\"x\"", ERR "handle_file_error [2185] file 'ro.txt', Permission denied"},
        {"\"x\" \"ro.txt\" $sappend", USER, "s:\"x\"", ERR "handle_file_error [2185] file 'ro.txt', Permission denied"},
        {"\"ro.txt\" $snew", USER, "s:\"ro.txt\"", ERR "handle_file_error [2185] file 'ro.txt', Permission denied"},
        {"\"nul.txt\" $sread", USER, "", ERR "handle_file_error [2185] file 'nul.txt', it holds a zero byte, not text"},
        {"\"huge.txt\" $sread", USER, "", ERR "handle_file_error [2185] file 'huge.txt', File too large"},
        // a file longer than a text may be is refused by its length, before it is read
        {"\"over_cap.txt\" $sread", USER, "", ERR "handle_file_error [2185] file 'over_cap.txt', File too large"},
        // only what the bound takes is read and looked at
        {"\"huge.txt\" 4 $sread-max \"nul.txt\" 2 $sread-max", OK, "s:\"head\" i:4 s:\"ab\" i:2", ""},
        {"\"nul.txt\" 3 $sread-max", USER, "", ERR "handle_file_error [2185] file 'nul.txt', it holds a zero byte, not text"},
        // only a missing file reads as empty: one that fails to read is said
        {"\"folder\" $sread", USER, "", ERR "handle_file_error [2185] file 'folder', Is a directory"},
        {"\"folder\" 10 $sread-max", USER, "", ERR "handle_file_error [2185] file 'folder', Is a directory"},
        {"\"fifo\" $sread", USER, "", ERR "handle_file_error [2185] file 'fifo', not a regular file"},
        {"\"ro.txt\" $sread", OK, "s:\"read only\" i:9", ""},
    };
#undef LINK_ERR
    run_af_rows(rows);
    EXPECT_EQ(get("out/target.txt"), "outside");
    EXPECT_EQ(get("ro.txt"), "read only");
    EXPECT_EQ(get("nul.txt"), std::string("ab\0cd", 5));
    EXPECT_EQ(std::system(("test ! -e '" + dir + "/out/escaped.txt'").c_str()), 0);
    EXPECT_EQ(std::system(("test -L '" + dir + "/link.txt'").c_str()), 0);
}

TEST_F(ForthFiles, WritesKeepTheFilesModeAndAFailedAppendAddsNothing) {
    put("f.txt", "old");
    chmod((dir + "/f.txt").c_str(), 0644);
    AfHost t;
    ASSERT_EQ(t.run("\"new\" \"f.txt\" $swrite"), OK);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // a full disk: the file-size limit lets a part of the text in, which is cut off again
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string big(8192, 'b');
    int r = t.run(("\"" + big + "\" \"f.txt\" $sappend").c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(r, USER);
    EXPECT_NE(t.console.find("file 'f.txt', File too large"), std::string::npos) << t.console;
    EXPECT_EQ(get("f.txt"), "new");
}

// Processes killed at any moment of a save leave the old text or the new one,
// never a part; what they leave behind is a temporary the next start removes.
TEST_F(ForthFiles, KilledSavesLeaveAWholeFileAndTemporariesTheNextStartRemoves) {
    const std::string a(50000, 'a'), b(50000, 'b');
    // Booted and compiled once: each child forked from here starts saving at once.
    AfHost t;
    const std::string script = ": w begin \"" + a + "\" \"k.txt\" $swrite \"" + b + "\" \"k.txt\" $swrite again ;";
    ASSERT_EQ(t.run(script.c_str()), 0) << t.console;
    auto temporaries = [&] {
        int n = 0;
        DIR *d = opendir(dir.c_str());
        while (const dirent *e = d ? readdir(d) : nullptr)
            if (std::strncmp(e->d_name, "k.txt.tmp-", 10) == 0) ++n;
        if (d) closedir(d);
        return n;
    };
    // A whole file stands from the start: however slow the writers are, each kill
    // must leave it whole, the old text or the new.
    put("k.txt", a);
    unsigned seed = 12345;
    for (int kill_no = 0; kill_no < 100; ++kill_no) {
        SCOPED_TRACE(kill_no);
        const int before = temporaries();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            t.run("w");
            _exit(1);  // the loop never ends by itself
        }
        // kill once the child is inside a save, a varying number of steps later
        bool saving = false;
        while (!saving) {
            saving = temporaries() > before;
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the writer ended by itself";
            sched_yield();
        }
        seed = seed * 1103515245u + 12345u;
        for (unsigned k = (seed >> 16) % 2000; k > 0; --k) sched_yield();
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const std::string now = get("k.txt");
        EXPECT_TRUE(now == a || now == b) << now.size() << " bytes";
    }
    EXPECT_GT(temporaries(), 0);  // the kills did land inside saves
    timespec next_start{};
    clock_gettime(CLOCK_REALTIME, &next_start);
    file_whole_remove_strays(dir.c_str(), nullptr, &next_start, 4);
    EXPECT_EQ(temporaries(), 0);
    const std::string last = get("k.txt");
    EXPECT_TRUE(last == a || last == b);
}

TEST_F(ForthFiles, DataFolderWords) {
    put("data.af", "1 2 +");
    put("nul.af", std::string("1 2\0 +", 6));
    static const ForthRow rows[] = {
        // a zero byte would end the text there: the file is refused, not read cut
        {"\"nul.af\" $readfile", USER, "s:\"nul.af\"",
         ERR "handle_file_error [2185] file 'nul.af', it holds a zero byte, not text"},
        {"\"nul.af\" $loadfile", USER, "s:\"nul.af\"",
         ERR "handle_file_error [2185] file 'nul.af', it holds a zero byte, not text"},
        {"\"/data.af\" $readfile \"data.af\" $readfile =", OK, "i:1", ""},
        // the one leading "/" of cwd "/" name is the data folder; an absolute name is refused
        {"\"//etc/passwd\" $readfile", USER, "s:\"//etc/passwd\"",
         ERR "handle_file_error [2185] file '//etc/passwd', absolute file names are not allowed"},
        {"\"//data.af\" $filesize", USER, "s:\"///data.af\"",
         ERR "handle_file_error [2185] file '///data.af', absolute file names are not allowed"},
        {"\"data.af\" $loadfile", OK, "f:3", ""},
        {": t \"data.af\" $loadfile 10 ; t", OK, "f:3 i:10", ""},  // the file runs before the caller goes on
        {"\"data.af\" $filesize \"zz\" $filesize \"\" $filesize", OK, "i:5 i:0 i:0", ""},
        {"\"nothere\" $readfile", USER, "s:\"nothere\"",
         ERR "handle_file_error [2185] file 'nothere', No such file or directory"},
        // the prelude's $filesize puts the name under cwd first
        {"\"../x\" $filesize", USER, "s:\"/../x\"",
         ERR "handle_file_error [2185] file '/../x', '..' is not allowed in file names"},
        {"\"data.af.tmp-q1w2e3\" $readfile", USER, "s:\"data.af.tmp-q1w2e3\"",
         ERR "handle_file_error [2185] file 'data.af.tmp-q1w2e3', " TEMP_TEXT},
    };
    run_af_rows(rows);
}

// Every file word closes what it opens: with one descriptor left each runs
// twice over; with none left a read says why, and a file too long to be a
// text is refused by its length without being opened.
TEST_F(ForthFiles, FileWordsCloseWhatTheyOpen) {
    put("f.txt", "abc");
    put("over.txt", "head");
    ASSERT_EQ(truncate((dir + "/over.txt").c_str(), off_t{FS_STRING_MAX} + 1), 0);
    put("limit.txt", "head");  // exactly as long as a text may be: it has to be opened
    ASSERT_EQ(truncate((dir + "/limit.txt").c_str(), off_t{FS_STRING_MAX}), 0);
    AfHost t;
    const int lowest = open("/dev/null", O_RDONLY);  // every descriptor below it is taken
    ASSERT_GE(lowest, 0);
    close(lowest);
    struct rlimit old {};
    getrlimit(RLIMIT_NOFILE, &old);
    struct rlimit one = old;
    one.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    setrlimit(RLIMIT_NOFILE, &one);
    const int twice = t.run("\"f.txt\" $sexist \"f.txt\" $sexist \"f.txt\" $filesize \"f.txt\" $filesize "
                            "\"f.txt\" $readfile \"f.txt\" $readfile \"f.txt\" $sread \"f.txt\" $sread");
    struct rlimit none = old;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    setrlimit(RLIMIT_NOFILE, &none);
    const std::string stack = t.stack();
    fs_remove(&t.sys, fs_depth(&t.sys));
    const int refused = t.run("\"f.txt\" $readfile");
    const std::string refused_text = t.console;
    fs_reset(&t.sys);
    t.console.clear();
    const int too_long = t.run("\"over.txt\" $sread");
    const std::string too_long_text = t.console;
    fs_reset(&t.sys);
    t.console.clear();
    const int at_limit = t.run("\"limit.txt\" $sread");
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(twice, OK) << t.console;
    EXPECT_EQ(stack, "i:1 i:1 i:3 i:3 s:\"abc\" s:\"abc\" s:\"abc\" i:3 s:\"abc\" i:3");
    EXPECT_EQ(refused, USER);
    EXPECT_EQ(refused_text, ERR "handle_file_error [2185] file 'f.txt', Too many open files");
    EXPECT_EQ(too_long, USER);
    EXPECT_EQ(too_long_text, ERR "handle_file_error [2185] file 'over.txt', File too large");
    EXPECT_EQ(at_limit, USER);
    EXPECT_EQ(t.console, ERR "handle_file_error [2185] file 'limit.txt', Too many open files");
}

TEST_F(ForthFiles, WithoutASaveFolderTheSaveWordsRefuse) {
    forth_set_folders("", dir.c_str());
    AfHost t;
    EXPECT_EQ(t.run("\"a.txt\" $sexist"), USER);
    EXPECT_EQ(t.console, ERR "handle_file_error [2185] file 'a.txt', no save folder is set");
}

// Called by the host outside a run a refused name only prints: it is not
// read as a missing file (an empty one) either.
TEST_F(ForthFiles, OutsideARunARefusedNameIsNotReadAsMissing) {
    static const struct { bool folder; const char *name, *why; } rows[] = {
        {false, "a.txt", "no save folder is set"},
        {true, "../a.txt", "handle_file_error"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        forth_set_folders(r.folder ? dir.c_str() : "", dir.c_str());
        ForthTestHost t;  // no prelude: $sread is the native itself
        ASSERT_EQ(t.run((std::string("\"") + r.name + "\"").c_str()), OK);
        fs_find_word_handle(&t.sys, "$sread")->exec(&t.sys);
        EXPECT_EQ(t.stack(), std::string("s:\"") + r.name + "\"");
        EXPECT_NE(t.console.find(r.why), std::string::npos) << t.console;
    }
}

TEST(ForthText, AnEmptyDataFolderIsTheWorkingFolder) {
    forth_set_folders("/tmp/s", "");
    EXPECT_STREQ(forth_data_folder(), "./");
    forth_set_folders("/tmp/s", nullptr);
    EXPECT_STREQ(forth_data_folder(), "./");
    forth_set_folders("/tmp/s", "d");
    EXPECT_STREQ(forth_data_folder(), "d/");
    EXPECT_STREQ(forth_save_folder(), "/tmp/s/");
    forth_text_reset();
}

TEST(ForthText, OpenUrlGoesToTheHost) {
    AfHost t;
    static std::string opened;
    t.host.open_url = [](void *, const char *url) { opened = url; };
    ASSERT_EQ(t.run("\"https://example.org/a b\" openurl"), OK);
    EXPECT_EQ(opened, "https://example.org/a b");
    EXPECT_EQ(t.stack(), "");
}

}  // namespace
