// Raw field words on a test record, value printing, the call trace and typechk.
#include <cstring>
#include <string>
#include <vector>

#include "tests/forth/forth_af_host.h"

namespace {


// Narrow stores keep the low bytes and the fetch word decides the sign: 65535 in two bytes reads
// back as 65535 with w@ but as -1 with 2@, 200 in one byte reads as -56, and 70000 keeps 70000 -
// 65536 = 4464. The float field is 32 bits wide, so 0.1 comes back as 0.1000000015.
TEST(ForthFields, WidthsAndSigns) {
    static const ForthRow rows[] = {
        {"-1 rec 8 8! rec 8 8@", OK, "i:-1", ""},
        {"65535 rec 2 w! rec 2 w@ rec 2 2@", OK, "i:65535 i:-1", ""},
        {"-1 rec 0 1! rec 0 1@ rec 0 c@ 200 rec 0 c! rec 0 1@", OK, "i:-1 i:-1 i:-56", ""},
        {"70000 rec 2 2! rec 2 w@", OK, "i:4464", ""},
        {"123456 rec 4 4! rec 4 i@ -5 rec 4 i! rec 4 4@", OK, "i:123456 i:-5", ""},
        {"2.5 rec 16 f! rec 16 f@ 0.1 rec 16 f! rec 16 f@", OK, "f:2.5 f:0.1000000015", ""},
        {"\"hello\" rec 24 $! rec 24 $@", OK, "s:\"hello\"", ""},
        {"rec 20 h@", OK, "i:0", ""},
        {"' dup rec 20 h! rec 20 h@ 0 rec 20 h! rec 20 h@", OK, "w:dup i:0", ""},
        {": gone ; ' gone rec 20 h! forget gone rec 20 h@", FS_ERR_BAD_REFERENCE, "", ""},
        {"5 rec 20 h!", FS_ERR_BAD_REFERENCE, "i:5", ""},
    };
    // Each row gets its own AfHost with a zeroed record, which is why the lone h@ row can expect
    // 0.
    run_af_rows(rows);
}

// Each store tells the host the field it wrote (a walk over things must see
// what a script moved); fetches, refused stores and records of a kind with no
// hook tell it nothing.
TEST(ForthFields, StoresTellTheHostTheFieldTheyWrote) {
    // Static locals need no capture, so the hook below can stay a captureless lambda and still
    // reach them.
    static std::vector<long> seen;
    static const unsigned char *base = nullptr;
    AfHost t;
    base = reinterpret_cast<const unsigned char *>(&t.rec);
    seen.clear();
    // Only kind 1 gets the hook. The stores into chr further down, which is kind 2, must therefore
    // leave the list empty.
    forth_set_record_stored(1, [](const void *p) { seen.push_back(static_cast<const unsigned char *>(p) - base); });
    ASSERT_EQ(t.run("1 rec 0 1! 1 rec 1 c! 1 rec 2 2! 1 rec 2 w! 1 rec 4 i! 1 rec 4 4! 1 rec 8 8! 1.5 rec 16 f! "
                    "' dup rec 20 h! \"a\" rec 24 $!"),
              OK);
    EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 2, 4, 4, 8, 16, 20, 24}));
    seen.clear();
    ASSERT_EQ(t.run("rec 0 1@ rec 4 i@ rec 16 f@ rec 24 $@ rec 20 h@ 1 chr 0 1! 1 chr 4 i! 2.5 chr 16 f!"), OK);
    // Four bytes at offset 61 would end at 65, one past the 64-byte record, so the store is
    // refused before the hook could hear of it.
    EXPECT_EQ(t.run("1 rec 61 i!"), USER);
    EXPECT_TRUE(seen.empty());
    // The hook was set without naming a system, so it is dropped here and does not outlast the
    // test.
    forth_fields_reset();
}

// The field is read from C++ and not with 8@, because a store of only the low 32 bits would leave
// 4294967295 in the zeroed record.
TEST(ForthFields, EightStoreSetsAllSixtyFourBits) {
    AfHost t;
    ASSERT_EQ(t.run("-1 rec 8 8!"), OK);
    EXPECT_EQ(t.rec.q, -1);
}

TEST(ForthFields, TextStoreKeepsThirtyNineCharactersAndClearsTheRest) {
    AfHost t;
    // Filled with a visible character first, so a byte the store fails to clear shows up.
    std::memset(t.rec.name, 'x', sizeof t.rec.name);
    std::string fifty(50, 'a');
    // The letters run A to Z and start over, so a cut at the wrong place or a shifted copy changes
    // the text.
    for (size_t k = 0; k < fifty.size(); ++k) fifty[k] = static_cast<char>('A' + k % 26);
    ASSERT_EQ(t.run(("\"" + fifty + "\" rec 24 $! rec 24 $@").c_str()), OK);
    EXPECT_EQ(t.stack(), "s:\"" + fifty.substr(0, 39) + "\"");
    EXPECT_EQ(t.rec.name[39], 0);
    // The short text goes over a 39-character one: bytes 2 to 39 must all become zero, not just
    // the one that ends the text.
    ASSERT_EQ(t.run("\"ab\" rec 24 $!"), OK);
    for (int k = 2; k < 40; ++k) EXPECT_EQ(t.rec.name[k], 0) << k;
}

// An access passes when offset plus width is at most 64: one byte at 63 fits, two do not. The row
// with 2147483647 covers an offset whose end would wrap in 32 bits. A refused access has already
// taken the record and offset; 1! leaves its number on the stack, while $! has taken its text too.
TEST(ForthFields, RecordsAndOffsetsAreChecked) {
    static const ForthRow rows[] = {
        {"1 0 1@", USER, "", ERR "NULL pointer"},
        {"5 1 0 1!", USER, "i:5", ERR "NULL pointer"},
        {"rec -1 1@", USER, "", ERR "field offset -1 (1 bytes) outside the thing record (64 bytes)\n"},
        {"rec 63 1@ rec 63 2@", USER, "i:0", ERR "field offset 63 (2 bytes) outside the thing record (64 bytes)\n"},
        {"1 rec 60 i! rec 61 i@", USER, "", ERR "field offset 61 (4 bytes) outside the thing record (64 bytes)\n"},
        {"rec 57 8@", USER, "", ERR "field offset 57 (8 bytes) outside the thing record (64 bytes)\n"},
        {"rec 61 f@ rec 60 f@", USER, "", ERR "field offset 61 (4 bytes) outside the thing record (64 bytes)\n"},
        {"rec 24 $!", FS_ERR_UNDERFLOW, "user:1 i:24", ""},
        {"24 1@", FS_ERR_UNDERFLOW, "i:24", ""},
        {"\"abc\" rec 25 $!", USER, "", ERR "field offset 25 (40 bytes) outside the thing record (64 bytes)\n"},
        {"rec 2147483647 1@", USER, "", ERR "field offset 2147483647 (1 bytes) outside the thing record (64 bytes)\n"},
    };
    run_af_rows(rows);
    // a user type whose record size nobody gave is refused outright
    AfHost t;
    int32_t cell = 0;
    // Kind 4 never gets a size in this host, so it counts as 0 bytes and even offset 0 is outside.
    t.define_user("tile", &cell, 4);
    EXPECT_EQ(t.run("tile 0 1@"), USER);
    EXPECT_EQ(t.console, ERR "field offset 0 (1 bytes) outside the tile record (0 bytes)\n");
    // the first user index is a record kind like any other; one past the table has no size
    AfHost u;
    // Offset 3 picks the top byte of the first cell on a little-endian machine, 0x11, which is the
    // 17 expected below.
    int32_t cells[2] = {0x11223344, 0};
    forth_set_record_size(0, 4);
    u.define_user("zero", &cells[0], 0);
    // Valid kinds run from 0 to FORTH_USER_TYPES - 1, so this one is the first index outside the
    // table.
    u.define_user("far", &cells[1], FORTH_USER_TYPES);
    EXPECT_EQ(u.run("zero 3 1@"), OK);
    EXPECT_EQ(u.stack(), "i:17");
    EXPECT_EQ(u.run("zero 1 4@"), USER);
    EXPECT_EQ(u.console, ERR "field offset 1 (4 bytes) outside the none record (4 bytes)\n");
    // The failed run is cleared away, console included, so the next message can be compared whole.
    fs_reset(&u.sys);
    u.console.clear();
    EXPECT_EQ(u.run("far 0 1@"), USER);
    EXPECT_EQ(u.console, ERR "field offset 0 (1 bytes) outside the USER+64 record (0 bytes)\n");
    // nor can it be given one, and the first kind's printer is no size of it
    forth_set_record_size(FORTH_USER_TYPES, 4);
    forth_set_user_printer(0, [](fs_system *, int32_t, void *) {});
    fs_reset(&u.sys);
    u.console.clear();
    EXPECT_EQ(u.run("far 0 1@"), USER);
    EXPECT_EQ(u.console, ERR "field offset 0 (1 bytes) outside the USER+64 record (0 bytes)\n");
    EXPECT_EQ(forth_get_record_size(FORTH_USER_TYPES), 0);
    forth_set_record_size(3, -5);  // a negative size is none
    EXPECT_EQ(forth_get_record_size(3), 0);
    forth_set_record_size(3, 1);  // the smallest record is kept
    EXPECT_EQ(forth_get_record_size(3), 1);
    forth_fields_reset();
}

// Called by the host outside a run, where a raise unwinds nothing, a field
// word one value short takes nothing.
TEST(ForthFields, OutsideARunAShortStackIsRefusedWhole) {
    // Each setup leaves exactly one value fewer than the word needs, and the stack must come back
    // as it was, with no operand half taken.
    static const struct {
        const char *setup, *word, *stack;
    } rows[] = {
        {"24", "1@", "i:24"}, {"24", "f@", "i:24"}, {"rec 24", "$!", "user:1 i:24"},
        {"1", "typechk", "i:1"}, {"", ".", ""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.setup) + " " + r.word);
        AfHost t;
        ASSERT_EQ(t.run(r.setup), OK);
        ASSERT_TRUE(t.exec_outside_run(r.word));
        // No run is there to return a code, so the error is read from the system itself.
        EXPECT_EQ(t.sys.last_result, FS_ERR_UNDERFLOW);
        EXPECT_EQ(t.stack(), r.stack);
        EXPECT_EQ(t.console, "");
        EXPECT_EQ(t.rec.i, 0);
    }
    // and a store outside the record writes nothing
    for (const char *text : {"1 rec 64", "1.5 rec -1", "\"a\" rec 64"}) {
        // Every store word meets every setup, so many get a value of another type as well as a bad
        // offset. Only the record's bytes are compared.
        for (const char *word : {"i!", "f!", "8!", "h!", "$!", "1!", "2!"}) {
            SCOPED_TRACE(std::string(text) + " " + word);
            AfHost t;
            ASSERT_EQ(t.run(text), OK);
            const FieldRec kept = t.rec;
            // Called directly, the handler gets control back after raising, so it has to skip the
            // write by itself.
            fs_find_word_handle(&t.sys, word)->exec(&t.sys);
            EXPECT_EQ(std::memcmp(&kept, &t.rec, sizeof kept), 0);
        }
    }
    // and a fetch outside it reads nothing
    for (const char *word : {"i@", "f@", "h@", "1@", "$@"}) {
        SCOPED_TRACE(word);
        AfHost t;
        ASSERT_EQ(t.run("rec 64"), OK);
        fs_find_word_handle(&t.sys, word)->exec(&t.sys);
        // Record and offset are used up and no value is pushed in their place.
        EXPECT_EQ(t.stack(), "");
    }
}

// A record the host's check no longer accepts is named, in capitals, as missing.
TEST(ForthFields, RecordsTheHostRefusesAreNamed) {
    AfHost t;
    // The check turns down every thing, even this live record. The store fails first, so the fetch
    // after it never runs and the 5 stays on the stack.
    forth_set_record_check(1, [](const void *) { return 0; });
    EXPECT_EQ(t.run("5 rec 0 1! rec 0 1@"), USER);
    EXPECT_EQ(t.console, ERR "NULL THING\n");
    EXPECT_EQ(t.stack(), "i:5");
    EXPECT_EQ(t.rec.b, 0);
    forth_fields_reset();
}

// Four bytes remain from offset 60 and none of them is zero, so the record's end must stop the
// text.
TEST(ForthFields, TextFetchStopsAtTheRecordEnd) {
    AfHost t;
    std::memset(&t.rec, 'z', sizeof t.rec);
    std::memset(&t.chr, 'y', sizeof t.chr);  // whatever lies past the record is not read
    ASSERT_EQ(t.run("rec 60 $@"), OK);
    EXPECT_EQ(t.stack(), "s:\"zzzz\"");
}

// Whole floats print without a decimal point, and .s puts texts in quotes where it lists them. A
// forgotten word is refused and stays on the stack, and output printed before an error is kept, as
// in the last row.
TEST(ForthPrinting, ValuesAndStacks) {
    static const ForthRow rows[] = {
        {".s", OK, "", "[ ] "},
        {"3 2.5 \"hi\" .s", OK, "i:3 f:2.5 s:\"hi\"", "[ 3 2.5 \"hi\" ] "},
        {"3.0 . -7 . 0.1 .", OK, "", "3 -7 0.1 "},
        {"' dup . 4 stack . variable v v .", OK, "", "<word:dup> <stack:0/4> <ref:int> "},
        {"variable v \"hi\" v ! v .", OK, "", "<ref:string> "},
        {"3 stack variable v v ! v . 7 >r rdepth . r> drop", OK, "", "<stackref:0/3> 2 "},
        {": gone ; ' gone forget gone .", FS_ERR_BAD_REFERENCE, "w:stale", ""},
        {"1 . .", FS_ERR_UNDERFLOW, "", "1 "},
    };
    run_af_rows(rows);
}

TEST(ForthPrinting, UserValuesUseTheHostsPrinter) {
    AfHost t;
    // Only kind 2 gets a printer here, so the thing printed further down falls back to its type
    // name and address.
    forth_set_user_printer(2, [](fs_system *s, int32_t type, void *record) {
        fs_host_printf(s, "<%s#%d:'%s'> ", forth_usertype_name(s, type), 7, static_cast<FieldRec *>(record)->name);
    });
    std::strcpy(t.chr.name, "Ann");
    ASSERT_EQ(t.run("chr ."), OK);
    EXPECT_EQ(t.console, "<character#7:'Ann'> ");
    t.console.clear();
    ASSERT_EQ(t.run("rec ."), OK);
    // The address changes from run to run, so only the start of the text is compared.
    EXPECT_EQ(t.console.rfind("<thing:0x", 0), 0u) << t.console;
    // the first user index is a user value too
    forth_set_user_printer(0, [](fs_system *s, int32_t, void *) { fs_host_printf(s, "<zero> "); });
    int32_t cell = 0;
    t.define_user("z", &cell, 0);
    t.console.clear();
    ASSERT_EQ(t.run("z ."), OK);
    EXPECT_EQ(t.console, "<zero> ");
    forth_fields_reset();
}

// Entries come outermost first, and the 9 moved by >r shows up as a plain int between the calls.
// The r> takes it off again before inner returns, since ; needs the return token on top.
TEST(ForthPrinting, CallTraceNamesEachCaller) {
    AfHost t;
    ASSERT_EQ(t.run(": inner 9 >r rdump r> drop ; : outer inner ; outer"), OK);
    EXPECT_EQ(t.console,
              "\nCALL TRACE:\n"
              "  <RUN>: outer\n"
              "  <internal>: INTERPRET\n"
              "  <token>: inner\n"
              "  <int>: 9 \n"
              "  <func>: rdump\n");
}

// The failed run leaves its return stack standing, so the trace can still be asked for afterwards.
// The console is cleared first to keep the error message out of the search.
TEST(ForthPrinting, TraceAfterAnErrorShowsTheColonWord) {
    AfHost t;
    ASSERT_EQ(t.run(": boom 5 $left ; : go boom ; \"ab\" go"), USER);
    t.console.clear();
    forth_show_return_stack(&t.sys);
    EXPECT_NE(t.console.find("  <token>: boom\n"), std::string::npos) << t.console;
    EXPECT_NE(t.console.find("  <func>: $left\n"), std::string::npos) << t.console;
}

// Names appear only when both sides are named user kinds. Otherwise both are shown with their type
// number, which is 10 plus the kind: kind 7 is 17. A mismatch takes the wanted kind but leaves the
// value itself on the stack.
TEST(ForthTypechk, MessagesNameBothTypes) {
    static const ForthRow rows[] = {
        {"rec 1 typechk", OK, "user:1", ""},
        {"chr 1 typechk", USER, "user:2", ERR "INVALID TYPE (got character, want thing)\n"},
        {"3 1 typechk", USER, "i:3", ERR "INVALID TYPE (got int [1], want USER+1 [11])\n"},
        {"rec 7 typechk", USER, "user:1", ERR "INVALID TYPE (got USER+1 [11], want USER+7 [17])\n"},
        {"rec 9 typechk", USER, "user:1", ERR "INVALID TYPE (got USER+1 [11], want USER+9 [19])\n"},
        {"rec 0 typechk", USER, "user:1", ERR "INVALID TYPE (got thing, want none)\n"},  // the first kind by name
        {"rec", OK, "user:1", ""},
    };
    run_af_rows(rows);
    // past the game's seven kinds the numbers are shown
    AfHost t;
    int32_t cell = 0;
    t.define_user("kind7", &cell, 7);
    EXPECT_EQ(t.run("kind7 1 typechk"), USER);
    EXPECT_EQ(t.console, ERR "INVALID TYPE (got USER+7 [17], want USER+1 [11])\n");
    fs_reset(&t.sys);
    t.console.clear();
    EXPECT_EQ(t.run("kind7 0 1@"), USER);  // a record error names it by number too
    EXPECT_EQ(t.console, ERR "field offset 0 (1 bytes) outside the USER+7 record (0 bytes)\n");
}

// The call trace needs one free data slot and no more.
TEST(ForthPrinting, CallTraceRunsWithOneFreeSlot) {
    // The data stack holds 128 values, so 127 leaves the one slot the trace needs and 128 leaves
    // none. With none, the trace overflows before it reaches the INTERPRET line.
    for (int filled : {127, 128}) {
        SCOPED_TRACE(filled);
        AfHost t;
        const std::string script = ": fill " + std::to_string(filled) + " for 0 next ; : tr rdump ; fill tr";
        EXPECT_EQ(t.run(script.c_str()), filled == 127 ? OK : FS_ERR_OVERFLOW);
        // The depth is unchanged either way: the trace gives back the slot it used.
        EXPECT_EQ(fs_depth(&t.sys), filled);
        EXPECT_EQ(t.console.find("  <internal>: INTERPRET\n") != std::string::npos, filled == 127) << t.console;
    }
}

}  // namespace
