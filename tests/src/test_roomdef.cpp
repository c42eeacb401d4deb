// Room templates: the token functions, the room file's reader and writer,
// the blocked-edge scan, the tag search and the template pick.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/file.h"
#include "framework/core/rnd.h"
#include "src/config.h"
#include "report_kit.h"
#include "console_capture.h"
#include "src/roomdef.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, because the save tests compare whole files byte
// for byte. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "(none)" stands for a null record or a record without a grid, so a missing grid can sit in the
// same expectation column as real ones. The grid is read as a C string and so relies on its
// closing zero.
std::string layout_of(const ROOMDEF *r) { return r && r->layout ? std::string(r->layout) : "(none)"; }

// Parses from a cleared table and answers what the reader printed.
std::string parse(const std::string &text) {
    // No roomdef_init here: the parser clears the table itself, and tests that call this back to
    // back count on that. The checks are EXPECT, since ASSERT cannot return from a function with a
    // value and would leave the capture running.
    testing::internal::CaptureStdout();
    EXPECT_EQ(roomdef_parse_buffer(text.data(), text.size()), 1);
    return testing::internal::GetCapturedStdout();
}

// A folder below the data tree's data/ for the files a test writes.
class RoomFile : public testing::Test {
protected:
    // The process id in the folder name keeps two test processes started at once out of each
    // other's files. The paths are relative, so the tests need a working directory that holds
    // data/.
    void SetUp() override {
        roomdef_init();
        report_kit_reset();
        sub = "roomdef_test_" + std::to_string(::getpid());
        dir = fs::path("data") / sub;
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT in the body too, so neither files nor rooms reach the next test.
    void TearDown() override {
        fs::remove_all(dir);
        roomdef_init();
    }
    // Gives the path as the room functions take it, relative to data/. The result is a temporary:
    // name(...).c_str() lasts only to the end of the full expression it is passed in.
    std::string name(const char *file) const { return sub + "/" + file; }
    // Shows up temporary files that a save left behind. The directory order is unspecified, so a
    // test that expects more than one name would have to sort first.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        return out;
    }
    // The same folder in two forms: sub is for the room functions, which put data/ in front, and
    // dir is for direct file access from the test.
    std::string sub;
    fs::path dir;
};

}  // namespace

TEST(RoomdefConfig, TokensCommandsAndNumbers) {
    const char *text = "  :map 12 x:y :  -7 +3 12abc 99999999999 :";
    // One cursor runs through the whole text, so each call starts where the last one stopped and
    // the order of the checks matters. A reader that refuses a token must leave the cursor alone,
    // leading blanks included.
    const char *c = text;
    EXPECT_EQ(read_data(&c), nullptr);  // a command is not data
    EXPECT_EQ(c, text);
    const char *cmd = read_cmd(&c);
    ASSERT_NE(cmd, nullptr);
    // The returned pointer leads into the text itself, just past the ':', and has no zero after
    // the word. token_length is what bounds it.
    EXPECT_EQ(std::string(cmd, token_length(cmd)), "map");
    // read_is_int looks without consuming: the 12 it approves is still there for read_int on the
    // next line.
    EXPECT_EQ(read_is_int(&c), 1);
    EXPECT_EQ(read_int(&c), 12);
    EXPECT_EQ(read_is_int(&c), 0);
    EXPECT_EQ(read_int(&c), 0);  // "x:y": consumed, not a number
    // Neither reader takes a lone ':', so a loop built on these two alone would stand still here.
    // scan_token takes whatever token comes next and is what moves the cursor past it.
    const char *at = c;
    EXPECT_EQ(read_cmd(&c), nullptr);  // a lone ':' is no command
    EXPECT_EQ(read_data(&c), nullptr);
    EXPECT_EQ(c, at);
    scan_token(&c);
    // A sign of either kind is accepted, and "12abc" gives its leading digits, 12. The
    // eleven-digit number does not fit an int and gives 0, yet is consumed, so 0 alone does not
    // tell a real zero from a bad number.
    EXPECT_EQ(read_int(&c), -7);
    EXPECT_EQ(read_int(&c), 3);
    EXPECT_EQ(read_int(&c), 12);
    EXPECT_EQ(read_int(&c), 0);  // out of range
    EXPECT_EQ(read_int(&c), 0);  // no data token left
    const char *t = scan_token(&c);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(*t, ':');
    EXPECT_EQ(scan_token(&c), nullptr);

    char buf[16];
    // The result counts the characters written without the closing zero: newline, colon, four
    // letters and a blank make 7. A caller can therefore add it to its write position.
    EXPECT_EQ(add_cmd(buf, sizeof buf, "tags"), 7);
    EXPECT_STREQ(buf, "\n:tags ");
    EXPECT_EQ(add_int(buf, sizeof buf, -12), 4);
    EXPECT_STREQ(buf, "-12 ");
    // A size of 4 leaves three characters and the closing zero, so "office" becomes "off" and the
    // result is 3, not the 6 that were wanted.
    EXPECT_EQ(add_str(buf, 4, "office"), 3);  // what fitted
    EXPECT_STREQ(buf, "off");
    EXPECT_EQ(add_char(buf, sizeof buf, 'x'), 1);
    EXPECT_STREQ(buf, "x");
}

TEST(RoomdefTable, LegendDefaultsAndIds) {
    roomdef_init();
    EXPECT_EQ(legend_count, 14);
    // Read side by side with kinds by index: '2' has kind 9, '3' has 10, '1' and the eight letters
    // have 1, then '6' has 8, '5' has 13 and '4' has 0. The order is part of the check, because
    // the plot tests below use indexes too.
    const char chars[] = "231ABCDEFGH654";
    const uint8_t kinds[] = {9, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 13, 0};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(legends_[i].c, chars[i]) << i;
        EXPECT_EQ(legends_[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(legends_[0].plot, LEGEND_PLOT_WALLTOP);
    EXPECT_EQ(legends_[5].plot, LEGEND_PLOT_SPAWNPOINT);
    EXPECT_EQ(legends_[13].plot, LEGEND_PLOT_DEFAULT);
    // The entry after the fourteen counted ones has a zero character, so a walk over the legend
    // can also stop there.
    EXPECT_EQ(legends_[14].c, 0);
    EXPECT_EQ(wall_remap[4], -1);
    // Valid slots run from 0 to 500. Anything outside gives null, which callers have to test for.
    EXPECT_EQ(roomdef_get(-1), nullptr);
    EXPECT_EQ(roomdef_get(501), nullptr);
    // roomdef_id turns a pointer back into a slot number. Null, a record outside the table and the
    // address just past its end all give 0, so an answer of 0 does not prove that the record is
    // slot 0.
    EXPECT_EQ(roomdef_id(roomdef_get(500)), 500);
    EXPECT_EQ(roomdef_id(nullptr), 0);
    const ROOMDEF stray{};
    EXPECT_EQ(roomdef_id(&stray), 0);
    EXPECT_EQ(roomdef_id(roomdef_get(ROOMDEF_MAX - 1) + 1), 0);  // one past the table
    EXPECT_EQ(room_tags(-3), nullptr);
    EXPECT_EQ(roomdef_layout_alloc(roomdef_get(3), 0, 5), nullptr);
    // Two negative sides multiply to a positive 4, so a check on the product alone would let this
    // through. Each side has to be checked.
    EXPECT_EQ(roomdef_layout_alloc(roomdef_get(3), -2, -2), nullptr);
    ASSERT_NE(roomdef_layout_alloc(roomdef_get(3), 4, 2), nullptr);
    EXPECT_EQ(roomdef_get(3)->w, 4);
    // Freeing also sets the pointer to null, which is what the code elsewhere reads as "no grid".
    // Null as the record is accepted.
    roomdef_layout_free(roomdef_get(3));
    EXPECT_EQ(roomdef_get(3)->layout, nullptr);
    roomdef_layout_free(nullptr);
    // A layout is printed row by row; a record with a size and no grid prints nothing.
    parse(":map 1 :size 2 2 :tiles 1223 :map 2 :size 3 2");
    // The capture inside parse has ended by now, so a new one can start; two captures of stdout
    // cannot be open at once. The expected text shows a blank in front of each row: the grid 1223
    // of width 2 prints as " 12" and " 23".
    testing::internal::CaptureStdout();
    roomdef_dump_layout(roomdef_get(1));
    roomdef_dump_layout(roomdef_get(2));
    roomdef_dump_layout(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " 12\n 23\n");
    ASSERT_NE(roomdef_layout_alloc(roomdef_get(3), 4, 2), nullptr);
    roomdef_free_all();
    EXPECT_EQ(roomdef_get(3)->layout, nullptr);
}

// One reader case: the text, the slot looked at, what it holds, what was printed.
struct ParseRow {
    const char *what;
    // A std::string and not a plain pointer, since some rows build their text, such as 1536 tiles
    // in one token.
    std::string text;
    int slot;
    std::string tags;
    int w, h;
    std::string layout;
    std::string script_a;
    // The commands counted for the slot, unknown ones included: ":map 1 :scriptZ hello" gives 2.
    // When a second map reuses a slot the count goes on, which is how one row reaches 7.
    int defined;
    std::string out;
};

TEST(RoomdefParse, Rows) {
    const std::string tags45(45, 'x');
    // Stored tags carry a blank after each one. The letters a to t take 40 characters, u makes 42,
    // and v and w are then reported as unused. With "uv" in place of u the field reaches 43, and
    // the next tag is again left whole, never split.
    const std::string many_short = "a b c d e f g h i j k l m n o p q r s t u v w";
    // Tile tokens are joined until the grid is full: for size 2 2 the text "111 111 222" gives 111
    // plus one more 1, and 222 is unused. A short grid is filled with '0'. Sizes are checked per
    // side and by product: 512 by 3 passes, 300 by 300 is 90000 tiles and does not. After a
    // refused size the old size stays, so if there was none, the tiles that follow have nowhere to
    // go.
    const ParseRow rows[] = {
        {"leading data loads nothing", "junk :map 1 :tags a :size 1 1 :tiles 1", 1, "", 0, 0, "(none)", "", 0, ""},
        {"t is tags, ti is tiles", ":map 1 :t office :s 2 2 :ti 1111", 1, "office ", 2, 2, "1111", "", 4, ""},
        {"scriptZ changes nothing", ":map 1 :scriptZ hello", 1, "", 0, 0, "(none)", "", 2,
         "UNUSED DATA (len 5): 'hello'\n"},
        {"no script in the name", ":map 1 :A hi", 1, "", 0, 0, "(none)", "", 2, "UNUSED DATA (len 2): 'hi'\n"},
        {"a ':' token ends a script", ":map 1 :scriptA 1 :2 zombs :size 1 1 :tiles 1", 1, "", 1, 1, "1", "1", 5,
         "UNUSED DATA (len 5): 'zombs'\n"},
        {"a lone ':' ends the file", ":map 1 :tags a : :size 1 1 :tiles 1", 1, "a ", 0, 0, "(none)", "", 2, ""},
        {"tiles before size", ":map 1 :tiles 111 222 :size 3 2", 1, "", 3, 2, "(none)", "", 3,
         "UNUSED DATA (len 3): '111'\nUNUSED DATA (len 3): '222'\n"},
        {"a second map without tiles reuses the slot",
         ":map 1 :tags a :scriptA one :map 2 :tags b :size 1 1 :tiles 1", 1, "b ", 1, 1, "1", "one", 7, ""},
        {"slot 0 before the first map", ":tags zero :size 1 1 :tiles 1", 0, "zero ", 1, 1, "1", "", 3, ""},
        {"two blanks between tags", ":map 1 :tags office  small :size 1 1 :tiles 1", 1, "office small ", 1, 1, "1",
         "", 4, ""},
        {"the grid's last token is cut", ":map 1 :size 2 2 :tiles 111 111 222", 1, "", 2, 2, "1111", "", 3,
         "UNUSED DATA (len 3): '222'\n"},
        {"a short grid is padded with '0'", ":map 1 :size 3 2 :tiles 11", 1, "", 3, 2, "110000", "", 3, ""},
        {"a long tag is cut to 40", ":map 1 :tags " + tags45 + " y", 1, std::string(40, 'x') + " ", 0, 0,
         "(none)", "", 2, "UNUSED DATA (len 1): 'y'\n"},
        {"tags filling the field exactly", ":map 1 :tags a b c d e f g h i j k l m n o p q r s t uv w", 1,
         "a b c d e f g h i j k l m n o p q r s t uv ", 0, 0, "(none)", "", 2, "UNUSED DATA (len 1): 'w'\n"},
        {"many short tags keep whole tokens", ":map 1 :tags " + many_short, 1,
         "a b c d e f g h i j k l m n o p q r s t u ", 0, 0, "(none)", "", 2,
         "UNUSED DATA (len 1): 'v'\nUNUSED DATA (len 1): 'w'\n"},
        {"a script keeps its inner spacing", ":map 1 :scriptA 1  2\n3 :size 1 1", 1, "", 1, 1, "(none)", "1  2\n3",
         3, ""},
        {"an empty script keeps the one before", ":map 1 :scriptA one :scriptA :size 1 1", 1, "", 1, 1, "(none)",
         "one", 4, ""},
        {"a long script is cut to 40", ":map 1 :scriptA " + std::string(50, 's'), 1, "", 0, 0, "(none)",
         std::string(40, 's'), 2, ""},
        {"size 0", ":map 1 :size 0 5 :tiles 1", 1, "", 0, 0, "(none)", "", 3,
         "ROOM SIZE REFUSED: 0 5 (each side 1 to 512 tiles, at most 65536 tiles in all)\nUNUSED DATA (len 1): '1'\n"},
        {"size -3", ":map 1 :size 4 -3", 1, "", 0, 0, "(none)", "", 2,
         "ROOM SIZE REFUSED: 4 -3 (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"a side past 256", ":map 1 :size 300 2 :tiles " + std::string(600, '1'), 1, "", 300, 2,
         std::string(600, '1'), "", 3, ""},
        {"a side of 512", ":map 1 :size 512 3 :tiles " + std::string(1536, '1'), 1, "", 512, 3,
         std::string(1536, '1'), "", 3, ""},
        {"a side past what a map holds", ":map 1 :size 600 5 :tiles 1", 1, "", 0, 0, "(none)", "", 3,
         "ROOM SIZE REFUSED: 600 5 (each side 1 to 512 tiles, at most 65536 tiles in all)\nUNUSED DATA (len 1): '1'\n"},
        {"a height of 512", ":map 1 :size 3 512", 1, "", 3, 512, "(none)", "", 2, ""},
        {"the other side past it", ":map 1 :size 2 513", 1, "", 0, 0, "(none)", "", 2,
         "ROOM SIZE REFUSED: 2 513 (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"more tiles than a room map holds", ":map 1 :size 300 300", 1, "", 0, 0, "(none)", "", 2,
         "ROOM SIZE REFUSED: 300 300 (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"size 99999999999", ":map 1 :size 2 99999999999", 1, "", 0, 0, "(none)", "", 2,
         "ROOM SIZE REFUSED: 2 99999999999 (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"size without numbers", ":map 1 :size", 1, "", 0, 0, "(none)", "", 2,
         "ROOM SIZE REFUSED: (none) (none) (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"a refused size keeps the grid", ":map 1 :size 2 1 :tiles 11 :size 0 1", 1, "", 2, 1, "11", "", 4,
         "ROOM SIZE REFUSED: 0 1 (each side 1 to 512 tiles, at most 65536 tiles in all)\n"},
        {"a later size pads the grid", ":map 1 :size 2 1 :tiles 11 :size 3 1", 1, "", 3, 1, "110", "", 4, ""},
        {"a later size pads rows and columns", ":map 1 :size 2 1 :tiles 12 :size 3 2", 1, "", 3, 2, "120000", "", 4,
         ""},
        {"a later size cuts the grid", ":map 1 :size 3 2 :tiles 123 456 :size 2 1", 1, "", 2, 1, "12", "", 4, ""},
    };
    // All rows run through the same table without a clear in between, so a slot that kept anything
    // from the row before would fail here as well.
    for (const ParseRow &r : rows) {
        std::string out = parse(r.text);
        const ROOMDEF *d = roomdef_get(r.slot);
        EXPECT_EQ(out, r.out) << r.what;
        // The std::string on the right makes this compare characters. Two plain char pointers
        // would compare addresses.
        EXPECT_EQ(d->tags, r.tags) << r.what;
        EXPECT_EQ(d->w, r.w) << r.what;
        EXPECT_EQ(d->h, r.h) << r.what;
        EXPECT_EQ(layout_of(d), r.layout) << r.what;
        EXPECT_EQ(d->scripts[0], r.script_a) << r.what;
        EXPECT_EQ(d->defined, r.defined) << r.what;
        // The number after ":map" does not choose the slot. A map that got no tiles gives its slot
        // to the next map, so even the row with ":map 2" must leave slot 2 without a grid.
        EXPECT_EQ(roomdef_get(2)->layout, nullptr) << r.what;
    }
    roomdef_init();
}

TEST(RoomdefParse, CountsSaturateAndSlotsRunOut) {
    std::string text = ":map 1";
    // One map and 300 offsets are 301 commands. The counter has to stop at 255; a byte that
    // wrapped round would show 45.
    for (int i = 0; i < 300; ++i) text += " :off 1 2";
    parse(text);
    EXPECT_EQ(roomdef_get(1)->defined, 255);

    // 500 templates fill slots 1..500; the 501st map ends the file.
    text.clear();
    // Each room calls itself 0, which shows again that slots go by order. The last one carries a
    // '5', so if it overwrote slot 500 the layout check below would see it.
    for (int i = 0; i < 501; ++i) text += ":map 0 :size 1 1 :tiles " + std::string(i == 500 ? "5" : "1") + " ";
    // Text after the point where the table ran out must land nowhere, neither in the last slot nor
    // in slot 0. The loop over all tags below looks for it.
    text += ":tags after";
    parse(text);
    EXPECT_EQ(layout_of(roomdef_get(500)), "1");
    EXPECT_EQ(roomdef_get(0)->layout, nullptr);
    for (int i = 0; i <= 500; ++i) EXPECT_STREQ(roomdef_get(i)->tags, "") << i;

    // The slot stays between parses until the table is cleared.
    roomdef_init();
    // Unlike roomdef_parse_buffer, this entry does not clear first. The first call leaves slot 1
    // sized and open, and the second fills its grid without naming a map.
    EXPECT_EQ(roomdef_parse_room(":map 1 :size 1 1"), 1);
    EXPECT_EQ(roomdef_parse_room(":tiles 6"), 1);
    EXPECT_EQ(layout_of(roomdef_get(1)), "6");
    roomdef_init();
}

TEST(RoomdefParse, GarbageNeverCrashes) {
    // Bytes of every kind, commands cut anywhere; the fuzzers replay the same entry.
    uint32_t state = 99;
    // Twelve bytes each is just enough for the longest piece, eleven digits and the closing zero.
    // The list mixes commands, numbers, blanks and a byte above 127.
    const char pieces[][12] = {":map", ":tiles", ":size", "300", "1", "2", ":tags", ":scriptA", ":", "\n", " ", "x",
                               ":off", "-1", "\t", "\xff", ":ti", "99999999999"};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int k = 0; k < 60; ++k) {
            // The upper bound is the last index, 17 for these 18 pieces, and not the count.
            text += pieces[rnd_ex(&state, 0, sizeof pieces / sizeof pieces[0] - 1)];
            text += ' ';
        }
        // Puts a zero byte somewhere into the text. The parser gets a pointer and a length, so the
        // text does not end there for it.
        text[static_cast<size_t>(rnd_ex(&state, 0, static_cast<int>(text.size()) - 1))] = 0;
        testing::internal::CaptureStdout();
        roomdef_parse_buffer(text.data(), text.size());
        testing::internal::GetCapturedStdout();
        // The rule that other code leans on: a grid holds exactly w times h characters, none of
        // them zero, and then its closing zero. ASSERT stops at the first bad text and prints it.
        for (int i = 0; i < ROOMDEF_MAX; ++i) {
            const ROOMDEF *r = roomdef_get(i);
            if (r->layout) {
                ASSERT_EQ(std::strlen(r->layout), static_cast<size_t>(r->w * r->h)) << text;
            }
        }
    }
    // No buffer is an empty text whatever its length: no zero bytes are read from it.
    const size_t from = console_captured().size();
    EXPECT_EQ(roomdef_parse_buffer(nullptr, 9), 1);
    EXPECT_EQ(console_captured().substr(from), "");
    roomdef_init();
}

TEST(RoomdefParse, ReplaysTheFuzzCorpus) {
    std::error_code ec;
    fs::path corpus = fs::path(KV2T_SOURCE_DIR) / "fuzz" / "corpus" / "roomfile";
    // The overload with an error code does not throw when the folder is absent; the test is then
    // skipped instead of failed.
    if (!fs::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus yet";
    for (const auto &e : fs::directory_iterator(corpus)) {
        if (e.path().filename() == ".keep") continue;
        std::string bytes = slurp(e.path());
        testing::internal::CaptureStdout();
        // EXPECT and not ASSERT: returning from here would leave the capture open and break the
        // next test that starts one.
        EXPECT_EQ(roomdef_parse_buffer(bytes.data(), bytes.size()), 1) << e.path();
        testing::internal::GetCapturedStdout();
    }
    roomdef_init();
}

TEST_F(RoomFile, TheSampleFileSavesToItsOwnBytes) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(roomdef_load_all("roomdefs.txt"), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("UNUSED"), std::string::npos) << out;
    EXPECT_NE(console_captured().find("Loading rooms from 'data/roomdefs.txt'...\n"), std::string::npos);
    // Saved under another name, so the sample in data/ is not touched and can serve as the
    // expected text.
    ASSERT_EQ(roomdef_save_all(name("rooms.txt").c_str()), 1);
    EXPECT_EQ(slurp(dir / "rooms.txt"), slurp("data/roomdefs.txt"));
    EXPECT_EQ(files(), std::vector<std::string>{"rooms.txt"});

    // What the sample promises the generator.
    int entries = 0, blocked = 0, letters = 0, shelves = 0, stairs = 0;
    // Rooms with a grid fill the slots from 1 without gaps, so the first slot without one ends the
    // walk.
    for (int i = 1; roomdef_get(i)->layout; ++i) {
        const ROOMDEF *r = roomdef_get(i);
        EXPECT_LE(r->w, 80);
        EXPECT_LE(r->h, 40);
        // Stored tags end in a blank, so comparing with "entry " matches the whole first tag and
        // not a longer word that begins the same way. Such a room needs its bottom edge open.
        if (std::strncmp(r->tags, "entry ", 6) == 0) {
            ++entries;
            EXPECT_EQ(r->blocked_edges & (1 << EDGE_BOTTOM), 0) << r->tags;
        }
        blocked += r->blocked_edges != 0;
        // Bit k is set when a room has the letter 'A' + k in its grid and also a script in the
        // slot of the same index. The 7 expected below is 1 + 2 + 4: A, B and C each occur with a
        // script somewhere.
        for (int k = 0; k < 3; ++k) letters |= (std::strchr(r->layout, 'A' + k) && r->scripts[k][0]) << k;
        shelves += std::strchr(r->layout, '5') != nullptr;
        stairs += std::strchr(r->layout, '6') != nullptr;
    }
    EXPECT_GE(entries, 2);
    EXPECT_GE(blocked, 1);
    EXPECT_EQ(letters, 7);
    EXPECT_GE(shelves, 1);
    EXPECT_GE(stairs, 1);
    // The generator may ask for a "room" with a door on any of the four edges, so each edge needs
    // at least one candidate.
    for (int e = 0; e < 4; ++e) EXPECT_NE(roomdef_random_pick_with_tags("room", e), nullptr) << e;
}

TEST_F(RoomFile, FiveHundredTemplatesSaveToTheirOwnBytes) {
    // In the writer's form: numbered from 1, tags ending in two blanks, rows after "tiles".
    std::string text;
    for (int i = 1; i <= 500; ++i) {
        // Widths run from 3 to 72 and heights from 4 to 33. The two cycles differ in length, so
        // neighbouring rooms do not share a size and a mix-up of slots changes the bytes.
        int w = 3 + i % 70, h = 4 + i % 30;
        // One of the two blanks belongs to the stored tag, the other is added by the writer. With
        // one blank the byte comparison would fail.
        text += "\n:map " + std::to_string(i) + " \n:tags room t" + std::to_string(i) + "  ";
        // Scripts come between the tags and the size, B before H, and empty ones are left out by
        // the writer. The two blanks in "go  on" check that inner spacing survives.
        if (i % 3 == 0) text += "\n:scriptB " + std::to_string(i) + " zombs ";
        if (i % 7 == 0) text += "\n:scriptH go  on ";
        text += "\n:size " + std::to_string(w) + " " + std::to_string(h) + " \n:off " + std::to_string(i % 5 - 2) +
                " 0 \n:tiles ";
        for (int y = 0; y < h; ++y) {
            text += '\n';
            // Steps of 7 through ten characters visit all of them before repeating: room 1, row 0
            // begins at index 1, then 8, then 5, which is "2C6". The row and room numbers shift
            // the start, so a misplaced row shows.
            for (int x = 0; x < w; ++x) text += "123456ABCH"[(x * 7 + y * 3 + i) % 10];
        }
        text += '\n';
    }
    // The stream is a temporary, closed and flushed at the end of this statement, so the load that
    // follows sees the whole file.
    std::ofstream(dir / "big.txt", std::ios::binary) << text;
    testing::internal::CaptureStdout();
    ASSERT_EQ(roomdef_load_all(name("big.txt").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("UNUSED"), std::string::npos);
    // Null means that the text was read to its end. The call itself returns 1 even when the table
    // fills up, so this is the way to learn about rooms that were left out.
    EXPECT_EQ(roomdef_load_shortfall(), nullptr);
    ASSERT_EQ(roomdef_save_all(name("big.txt").c_str()), 1);
    EXPECT_EQ(slurp(dir / "big.txt"), text);
    EXPECT_EQ(files(), std::vector<std::string>{"big.txt"});

    // One more than the table holds: the load says the table is full, and where it stopped.
    std::ofstream(dir / "over.txt", std::ios::binary) << text + "\n:map 501 \n:size 1 1 \n:tiles \n1\n";
    // Loading adds to the rooms already held. Without this the table would be full from the start
    // and the stop would come at the first map.
    roomdef_free_all();
    ASSERT_EQ(roomdef_load_all(name("over.txt").c_str()), 1);
    ASSERT_NE(roomdef_load_shortfall(), nullptr);
    // The added text begins with a newline at offset text.size(), so the ':' of the map that found
    // no slot is at text.size() + 1. Offsets count from 0.
    EXPECT_EQ(std::string(roomdef_load_shortfall()),
              "the room table is full (500 rooms): the text from byte " + std::to_string(text.size() + 1) +
                  " on is not read");
    EXPECT_NE(console_captured().find("Rooms file: the room table is full (500 rooms)"), std::string::npos);

    // One template far larger than the editor's grid.
    std::string rows;
    // 256 rows of 256 are 65536 tiles, the most that a size may ask for. Rows of '2' and '1' take
    // turns, so a row break in the wrong place changes the file.
    for (int y = 0; y < 256; ++y) rows += "\n" + std::string(256, y % 2 ? '1' : '2');
    text = "\n:map 1 \n:tags huge  \n:size 256 256 \n:off 0 0 \n:tiles " + rows + "\n";
    parse(text);
    ASSERT_EQ(roomdef_save_all(name("huge.txt").c_str()), 1);
    EXPECT_EQ(slurp(dir / "huge.txt"), text);

    // A side past 256 reads back as it was written.
    text = "\n:map 1 \n:tags long  \n:size 300 2 \n:off 0 0 \n:tiles \n" + std::string(300, '2') + "\n" +
           std::string(300, '3') + "\n";
    parse(text);
    ASSERT_EQ(roomdef_save_all(name("long.txt").c_str()), 1);
    // Empties the table so that the loaded room lands in slot 1, where the checks look for it.
    roomdef_free_all();
    ASSERT_EQ(roomdef_load_all(name("long.txt").c_str()), 1);
    EXPECT_EQ(roomdef_get(1)->w, 300);
    EXPECT_EQ(roomdef_get(1)->h, 2);
    ASSERT_EQ(roomdef_save_all(name("long.txt").c_str()), 1);
    EXPECT_EQ(slurp(dir / "long.txt"), text);
}

TEST_F(RoomFile, AFailedWriteKeepsTheOldFile) {
    // The grid alone is 3600 bytes, far past the limit set below, so the save cannot finish.
    parse(":map 1 :tags a :size 60 60 :tiles " + std::string(3600, '1'));
    std::ofstream(dir / "rooms.txt") << "old";

    // The file may not grow past 100 bytes: the write fails part-way.
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Going past the file size limit raises this signal, whose default is to end the process.
    // Ignored, the write returns an error instead, and that is the path under test.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard one stays, so an ordinary process can raise the
    // soft one again afterwards.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    int r = roomdef_save_all(name("rooms.txt").c_str());
    std::string err = testing::internal::GetCapturedStderr();
    // The limit and the signal handler hold for the whole process. Both are put back before the
    // results are checked, and no ASSERT stands between the lowering and this point, since leaving
    // early would keep them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(r, 0);
    EXPECT_NE(err.find("room file not written"), std::string::npos) << err;
    EXPECT_EQ(slurp(dir / "rooms.txt"), "old");
    // A save that failed half-way must also take its unfinished output away.
    EXPECT_EQ(files(), std::vector<std::string>{"rooms.txt"});

    // No folder to write in, and names that would leave the data folder.
    testing::internal::CaptureStderr();
    // A missing folder is an error and is not created.
    EXPECT_EQ(roomdef_save_all(name("missing/rooms.txt").c_str()), 0);
    EXPECT_EQ(roomdef_save_all("../escape.txt"), 0);
    EXPECT_EQ(roomdef_save_all("/tmp/escape.txt"), 0);
    EXPECT_EQ(roomdef_save_all(nullptr), 0);
    // A name that fits under data/ but not under the data folder's own path: the first length past.
    std::string too_long;
    while (too_long.size() + 12 <= FILE_PATH_SIZE - 7) too_long += "d/";
    // The loop stops with 10 or 11 characters to go, and this fills them. The name then has
    // FILE_PATH_SIZE - 7 characters, and with the seven of "./data/" it takes the whole buffer,
    // leaving no place for the closing zero. Short folder names make the total length the thing
    // that is tested.
    too_long += std::string(static_cast<size_t>(FILE_PATH_SIZE - 7) - too_long.size(), 'r');
    ASSERT_EQ(too_long.size() + 7, static_cast<size_t>(FILE_PATH_SIZE));  // "./data/", the name and its end
    EXPECT_EQ(roomdef_save_all(too_long.c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists("escape.txt"));
}

TEST_F(RoomFile, TextsThatWouldNotReadBackAreRefused) {
    std::ofstream(dir / "rooms.txt") << "old";
    // Each pair is the field to spoil and the text to put there. A token that begins with ':'
    // would be read back as a command, and a blank would split a row: "1 1" would come back as
    // 110. The text of the size case is just a label for messages.
    const char *const cases[][2] = {
        {"tags", ":bad tag"}, {"script", "1 :x"}, {"script", ":"}, {"row", ":11"}, {"cell", "1 1"}, {"cell", " 11"}, {"size", "h 0"}};
    for (const auto &c : cases) {
        // Each case starts from a valid room, so the one spoiled field is the sole reason for the
        // refusal.
        parse(":map 1 :tags a :size 3 1 :tiles 111");
        ROOMDEF *r = roomdef_get(1);
        std::string kind = c[0];
        if (kind == "tags") std::snprintf(r->tags, sizeof r->tags, "%s", c[1]);
        if (kind == "script") std::snprintf(r->scripts[2], sizeof r->scripts[2], "%s", c[1]);
        // Overwrites exactly the three cells of the 3 by 1 grid and leaves its closing zero in
        // place.
        if (kind == "row" || kind == "cell") std::memcpy(r->layout, c[1], 3);
        if (kind == "size") r->h = 0;  // a grid with no rows would save as a size the reader refuses
        // Clears what earlier cases printed; otherwise their message would satisfy the search
        // below.
        report_kit_reset();
        EXPECT_EQ(roomdef_save_all(name("rooms.txt").c_str()), 0) << c[1];
        EXPECT_NE(console_captured().find("ROOMS NOT SAVED: room 1"), std::string::npos) << c[1];
        EXPECT_EQ(slurp(dir / "rooms.txt"), "old") << c[1];
    }
    // A zero cell (a grid the editor left unfilled) is written as '0'.
    parse(":map 1 :size 3 1 :tiles 111");
    roomdef_get(1)->layout[1] = 0;
    ASSERT_EQ(roomdef_save_all(name("rooms.txt").c_str()), 1);
    // Empty tags still give a line, with the writer's two blanks, while empty scripts give none.
    EXPECT_EQ(slurp(dir / "rooms.txt"), "\n:map 1 \n:tags  \n:size 3 1 \n:off 0 0 \n:tiles \n101\n");
    EXPECT_EQ(files(), std::vector<std::string>{"rooms.txt"});
    // A grid read before any map command fills slot 0: it is saved too, first.
    parse(":size 1 1 :tiles 5 :map 1 :size 1 1 :tiles 1");
    ASSERT_EQ(roomdef_save_all(name("rooms.txt").c_str()), 1);
    EXPECT_EQ(slurp(dir / "rooms.txt"), "\n:map 0 \n:tags  \n:size 1 1 \n:off 0 0 \n:tiles \n5\n"
                                        "\n:map 1 \n:tags  \n:size 1 1 \n:off 0 0 \n:tiles \n1\n");
}

TEST_F(RoomFile, AMissingFileAbortsAndKeepsTheTable) {
    // A room is put in first, so that the checks can tell a failed load that left the table alone
    // from one that emptied it.
    parse(":map 1 :size 1 1 :tiles 1");
    report_kit_reset();
    EXPECT_EQ(roomdef_load_all(name("nope.txt").c_str()), 0);
    // A name that leads out of data/ is refused with its own message, different from the one for a
    // file that is not there.
    EXPECT_EQ(roomdef_load_all("../roomdefs.txt"), 0);
    EXPECT_EQ(roomdef_load_all(nullptr), 0);
    const std::string &console = console_captured();
    EXPECT_NE(console.find("Loading rooms from 'data/" + name("nope.txt") + "'...\n"), std::string::npos);
    EXPECT_NE(console.find("Rooms file name refused"), std::string::npos);
    EXPECT_EQ(layout_of(roomdef_get(1)), "1");
    // A file that is there: loading adds its rooms after those held, loading to replace drops those first.
    std::ofstream(dir / "one.txt") << ":map 1 :size 1 1 :tiles 6";
    parse(":map 1 :size 1 1 :tiles 1 :map 2 :size 1 1 :tiles 5");
    testing::internal::CaptureStdout();
    // Two rooms are held, so the loaded one goes to slot 3 whatever number its map command gives.
    EXPECT_EQ(roomdef_load_all(name("one.txt").c_str()), 1);
    EXPECT_EQ(layout_of(roomdef_get(3)), "6");
    EXPECT_EQ(roomdef_load_replacing(name("one.txt").c_str()), 1);
    testing::internal::GetCapturedStdout();
    // After replacing, the same room is in slot 1 and the slots behind it have lost their grids.
    EXPECT_EQ(layout_of(roomdef_get(1)), "6");
    EXPECT_EQ(layout_of(roomdef_get(2)), "(none)");
    EXPECT_EQ(layout_of(roomdef_get(3)), "(none)");
}

// A zero byte does not end the file: the rooms after it are read, and said.
// Two side by side: the second is read as a space as well.
TEST_F(RoomFile, AZeroByteKeepsTheRoomsAfterIt) {
    for (const size_t zeros : {size_t{1}, size_t{2}}) {
        std::string text;
        for (int i = 1; i <= 8; ++i)
            text += "\n:map " + std::to_string(i) + " \n:tags room r" + std::to_string(i) +
                    "  \n:size 3 1 \n:off 0 0 \n:tiles \n111\n";
        // The zeros go directly before a ':'. If they counted as letters, the token would no
        // longer begin with ':' and the map command would be lost.
        const size_t at = text.find(":map 3");
        text.insert(at, std::string(zeros, '\0'));
        std::ofstream(dir / "rooms.txt", std::ios::binary) << text;
        // The table still holds the eight rooms of the first pass, and loading would add behind
        // them.
        roomdef_init();
        testing::internal::CaptureStdout();
        ASSERT_EQ(roomdef_load_all(name("rooms.txt").c_str()), 1) << zeros;
        testing::internal::GetCapturedStdout();
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(layout_of(roomdef_get(i)), "111") << zeros << " room " << i;
        EXPECT_NE(console_captured().find("Rooms file: " + std::to_string(zeros) +
                                          " zero bytes read as spaces, the first at byte " + std::to_string(at)),
                  std::string::npos)
            << console_captured();
        ASSERT_EQ(roomdef_save_all(name("rooms.txt").c_str()), 1) << zeros;
        // With the zeros taken out again this is the writer's own form, so equality shows that
        // they left no trace in the rooms.
        text.erase(at, zeros);
        EXPECT_EQ(slurp(dir / "rooms.txt"), text) << zeros;  // the editor's save keeps every room
    }
}

// Only a regular file is a rooms file; a linked one is saved where it lives;
// a read-only one is not replaced, even by a process that could write it.
TEST_F(RoomFile, FoldersLinksAndReadOnlyFiles) {
    parse(":map 1 :size 1 1 :tiles 1");
    report_kit_reset();
    // The name is the test folder itself: it exists and can be opened for reading on some systems,
    // so the kind of file has to be checked.
    EXPECT_EQ(roomdef_load_all(sub.c_str()), 0);
    EXPECT_EQ(roomdef_load_all(""), 0);
    EXPECT_NE(console_captured().find("Rooms file 'data/" + sub + "' is not a regular file\n"), std::string::npos);
    EXPECT_EQ(layout_of(roomdef_get(1)), "1");

    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "rooms.txt") << "old";
    fs::permissions(dir / "real" / "rooms.txt", fs::perms(0640));
    // The target is absolute because a relative link is resolved from the folder the link is in,
    // not from the working directory.
    fs::create_symlink(fs::absolute(dir / "real" / "rooms.txt"), dir / "link.txt");
    ASSERT_EQ(roomdef_save_all(name("link.txt").c_str()), 1);
    // The save has to write to the target and keep both the link and the target's permissions.
    // Replacing the link by a plain file would leave the real file with its old text.
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(slurp(dir / "real" / "rooms.txt"), "\n:map 1 \n:tags  \n:size 1 1 \n:off 0 0 \n:tiles \n1\n");
    EXPECT_EQ(fs::status(dir / "real" / "rooms.txt").permissions(), fs::perms(0640));

    std::ofstream(dir / "ro.txt") << "old";
    fs::permissions(dir / "ro.txt", fs::perms(0444));
    testing::internal::CaptureStderr();
    EXPECT_EQ(roomdef_save_all(name("ro.txt").c_str()), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("room file not written"), std::string::npos);
    EXPECT_EQ(slurp(dir / "ro.txt"), "old");
    EXPECT_EQ(fs::status(dir / "ro.txt").permissions(), fs::perms(0444));
}

// One edge case: a layout, then the blocked bits it gives.
struct EdgeRow {
    const char *what;
    std::vector<std::string> rows;
    // One bit per edge, 1 << edge, set when the edge is blocked: top 1, right 2, bottom 4, left 8.
    // So 15 is closed all round and 14 is open at the top alone.
    int bits;
};

TEST(RoomdefEdges, Rows) {
    // In "one on the left only" the floor cell at row 4, column 1 touches the left wall, which
    // clears bit 8 and leaves 7. Shelves do not count as floor but a letter does, up to character
    // 127. The literals with \x7f and \x80 are split because a hex escape would otherwise swallow
    // the 2 after it.
    const EdgeRow rows[] = {
        {"all floor blocks every edge", {"111", "111", "111"}, 15},
        {"a plain room", {"22222", "33333", "21112", "22222", "33333"}, 0},
        {"the bottom steps over its wall-top row", {"2222", "3333", "2112", "2222", "2112", "3333"}, 4},
        {"a floor just above the bottom face is not enough", {"2222", "3333", "2222", "2112", "3333"}, 5},
        {"one door place on the top only", {"22222", "33333", "22122", "22222", "22222", "33333"}, 14},
        {"one on the right only", {"22222", "33333", "22222", "22222", "22212", "22222", "22222", "33333"}, 13},
        {"one on the left only", {"22222", "33333", "22222", "22222", "21222", "22222", "22222", "33333"}, 7},
        {"shelves inside are no floor", {"2222", "3333", "2552", "2222", "3333"}, 15},
        {"a letter inside is floor", {"222", "333", "2C2", "222", "333"}, 0},
        {"one row", {"232"}, 15},
        {"a one-column room's side walls have no inside", {"2", "2", "1"}, 14},
        {"a two-column room's floor by its right wall", {"22", "22", "12", "22", "22"}, 8},
        {"floor on the first row opens the sides and, over two rows, the bottom", {"212", "222", "222"}, 1},
        {"the last character, 127, inside is floor", {"222", "333", "2\x7f" "2", "222", "333"}, 0},
        {"past 127 inside is no floor", {"222", "333", "2\x80" "2", "222", "333"}, 15},
    };
    for (const EdgeRow &r : rows) {
        // A record outside the table: allocation, scan and free work on any record, so the test
        // owns this grid and has to free it.
        ROOMDEF d{};
        // The width comes from the first row, so all rows of a case must be equally long or the
        // joined cells would not fit the grid.
        int w = static_cast<int>(r.rows[0].size()), h = static_cast<int>(r.rows.size());
        std::string cells;
        for (const std::string &row : r.rows) cells += row;
        ASSERT_NE(roomdef_layout_alloc(&d, w, h), nullptr);
        std::memcpy(d.layout, cells.data(), cells.size());
        refresh_blocked_edges(&d);
        EXPECT_EQ(d.blocked_edges, r.bits) << r.what;
        // An edge number outside 0 to 3 answers 0, which reads as not blocked.
        EXPECT_EQ(roomdef_scan_layout_for_blocked_edge(&d, 4), 0) << r.what;
        EXPECT_EQ(roomdef_scan_layout_for_blocked_edge(&d, -1), 0) << r.what;
        roomdef_layout_free(&d);
    }
    // Without a record there is no place for a door, so the asked edge counts as blocked: 1 << 2
    // is 4.
    EXPECT_EQ(roomdef_scan_layout_for_blocked_edge(nullptr, 2), 4);
    refresh_blocked_edges(nullptr);  // no record: nothing to do
    ROOMDEF sized{};  // a size and no grid
    sized.w = sized.h = 3;
    EXPECT_EQ(roomdef_scan_layout_for_blocked_edge(&sized, EDGE_RIGHT), 1 << EDGE_RIGHT);
}

namespace {
// The index of an entry is the number the search reports. The null at the end stands for a
// candidate without tags and may match nothing, not even "*".
const char *const candidates[] = {"office small ", "officer ", "", "  ", "Office ", "shop store ", "\x01x ", nullptr};
const char *candidate(int i, void *) { return candidates[i]; }
}  // namespace

TEST(RoomdefSearch, PatternsOverTags) {
    // A word of the pattern matches the start of a tag, and case counts: "off" finds "office" and
    // "officer" but not "Office". All words have to match, in any order. The empty pattern finds
    // just the empty tags, a pattern of blanks finds nothing, and a leading '*' takes every entry
    // but the null one.
    const struct {
        const char *pattern;
        std::vector<int> found;
    } rows[] = {
        {"*", {0, 1, 2, 3, 4, 5, 6}}, {"", {2}},          {"   ", {}},      {"off", {0, 1}},   {"off small", {0}},
        {"small office", {0}},     {"Off", {4}},        {"offices", {}}, {"shop st", {5}},  {"*x", {0, 1, 2, 3, 4, 5, 6}},
        {"sm", {0}},               {" \tstore\n", {5}},
        {"\x01", {6}},  // a control byte is a letter of a tag like any other
    };
    for (const auto &r : rows) {
        int out[8];
        // With no candidates the answer is 0, so out stays unwritten. This is the variant that
        // takes no context pointer.
        int n = search_with_tags("x", 0, candidate, out);
        EXPECT_EQ(n, 0);
        n = search_with_tags_ex(r.pattern, 8, candidate, nullptr, out);
        EXPECT_EQ(std::vector<int>(out, out + n), r.found) << '"' << r.pattern << '"';
    }
    int out[2];
    EXPECT_EQ(search_with_tags_ex(nullptr, 8, candidate, nullptr, out), 0);
    // Seven entries would match, but n limits both the candidates looked at and the results, so an
    // array of n entries is always large enough.
    EXPECT_EQ(search_with_tags_ex("*", 2, candidate, nullptr, out), 2);  // out holds n entries
    EXPECT_EQ(search_with_tags_ex("shop", 5, candidate, nullptr, out), 0);  // the one match is entry 5, past n
}

TEST(RoomdefSearch, PickFiltersByEdge) {
    // Slot 1 has no door place on its left edge, slot 2 has all four.
    parse(":map 1 :tags room left :size 4 5 :tiles 2222 3333 2512 2222 3333"
          " :map 2 :tags room open :size 4 5 :tiles 2222 3333 2112 2222 3333"
          " :map 3 :tags closet :size 1 1 :tiles 1");
    // In room 1 the cell beside the left wall is a '5', so bit 8 is set; the '1' next to it opens
    // the other three edges. ASSERT, because the picks below mean nothing if these bits are wrong.
    ASSERT_EQ(roomdef_get(1)->blocked_edges, 1 << EDGE_LEFT);
    ASSERT_EQ(roomdef_get(2)->blocked_edges, 0);
    int seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(roomdef_id(roomdef_random_pick_with_tags("room", EDGE_LEFT)), 2);
        // Neither -1 nor 9 names an edge, so no filter applies and both rooms can come up. A null
        // pick would count under index 0.
        ++seen[roomdef_id(roomdef_random_pick_with_tags("room", -1))];
        ++seen[roomdef_id(roomdef_random_pick_with_tags("ro", 9))];
    }
    // Two hundred rounds give 400 unfiltered picks between two rooms, so missing one of them by
    // chance is practically impossible.
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_EQ(seen[3], 0);
    EXPECT_EQ(roomdef_random_pick_with_tags("", -1), nullptr);
    EXPECT_EQ(roomdef_random_pick_with_tags(nullptr, -1), nullptr);
    EXPECT_EQ(roomdef_random_pick_with_tags("closet", EDGE_TOP), nullptr);  // a 1x1 floor blocks all
    EXPECT_EQ(roomdef_random_pick_with_tags("attic", -1), nullptr);
    int all = 0;
    // Collects the slots as bits: 2, 4 and 8 for slots 1 to 3. A null pick would set bit 0 and
    // fail the comparison too.
    for (int i = 0; i < 300; ++i) all |= 1 << roomdef_id(roomdef_random_pick_with_tags("*", -1));
    EXPECT_EQ(all, 2 | 4 | 8);  // every slot with a layout, and only those
    roomdef_init();
}
