/*
 * Drives the script host the way the game does, with text, word handles and main events, and
 * checks return codes, the value stack, the console text, the text pad and the log. The tests run
 * on one fixture that resets the host's globals and points the save folder at a temporary one; a
 * test that needs a running script system then boots it, which also registers native words that
 * call back into the host from inside a script. Those words write what they see to one shared
 * vector, and a console tap gathers the printed text, so a test acts and then compares these
 * records. The fixture alone boots nothing, and booting clears the console record, so later
 * comparisons see only the test's own output.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/synth_effects.h"
#include "framework/core/zov.h"
#include "framework/core/file.h"
#include "framework/core/wrapper_file.h"
#include "src/error_state.h"
#include "src/main.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "script_kit.h"
#include "src/main_text.h"
#include "src/console.h"
#include "src/scripting.h"
#include "src/sounds.h"

namespace {

// Steps on by one character after a hit, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Native words the tests drive the host from.
std::vector<int> seen;
// This and the next two words call the host while a script is already running. What they record is
// the immediate result of the nested call, which is 0 when the work is put off until the native
// returns.
void word_nest_do(fs_system *sys) { seen.push_back(script_do(fs_pop_str(sys).c_str())); }
void word_nest_handle(fs_system *sys) { seen.push_back(script_do_handle(fs_pop_handle(sys))); }
void word_nest_event(fs_system *sys) { seen.push_back(script_do_event(fs_pop_int(sys))); }
// Aborts from inside a native word; the formatted "boom 7" is the text the abort tests look for at
// the start of the report.
void word_boom(fs_system *) { script_abort("boom %d\n", 7); }
void word_count(fs_system *) { seen.push_back(1); }
// The comma keeps the two calls in order, null first and then the empty text. Each is expected to
// record 0 and let the outer run go on.
void word_nest_nothing(fs_system *) { seen.push_back(script_inner_eval(nullptr)), seen.push_back(script_inner_eval("")); }
void word_char_event(fs_system *sys) {
    // ( character event -- ): the record's user type and the event
    seen.push_back(fs_get_type(sys, -2));
    // Index -1 is the top of the stack and -2 the value below it. Both are read in place and stay
    // on the stack, so the host has to drop them after the event.
    seen.push_back(fs_get_int(sys, -1));
}
// Only boot() registers this table. A test that calls script_init() itself gets a system on which
// these names were not registered.
const fs_func_row test_words[] = {
    {"nest-do", word_nest_do, 0},       {"nest-handle", word_nest_handle, 0}, {"nest-event", word_nest_event, 0},
    {"boom", word_boom, 0},             {"count", word_count, 0},             {"char-event", word_char_event, 0},
    {"nest-nothing", word_nest_nothing, 0},
};

// Everything the host writes to the console, through its tap.
std::string host_console;
// Appends by length and not as a zero-terminated text, so a stray zero byte would be kept and a
// test can search for it.
void host_tap(const char *text, size_t length) { host_console.append(text, length); }

// Gives each test reset globals, a private save folder and a tapped console. The script system is
// left unbooted, because some tests check how the host behaves before a boot or watch the boot
// itself.
class Host : public testing::Test {
protected:
    // old_appdata stays empty when APPDATA was not set; TearDown() then removes the variable
    // instead of setting it to an empty text.
    std::string folder, old_appdata;
    void SetUp() override {
        // A save folder of its own: tests alongside append to their own log files.
        if (const char *a = std::getenv("APPDATA")) old_appdata = a;
        // mkdtemp() writes the folder's final name over the X's, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/kv2t_host_XXXXXX";
        folder = mkdtemp(tmpl);
        setenv("APPDATA", folder.c_str(), 1);
        // Follows the change of APPDATA and comes before error_init_log(), so the log is opened
        // with paths worked out from the new folder.
        wrapper_file_reset_paths();
        main_reset();
        reset_probe();
        main_text_reset();
        chara_reset();
        error_init_log();
        error_state_reset();  // a banner for the first report of each test
        script_reset();
        script_set_console_tap(host_tap);  // after the reset, which drops it
        seen.clear();
    }
    // Tears the script system down first, then puts the environment back and resets the paths
    // again, and removes the folder last, when the paths no longer lead to it.
    void TearDown() override {
        script_reset();
        if (old_appdata.empty()) unsetenv("APPDATA");
        else setenv("APPDATA", old_appdata.c_str(), 1);
        wrapper_file_reset_paths();
        std::filesystem::remove_all(folder);
    }
    // Starts the system, adds the native test words and then forgets the boot's output. It returns
    // void because ASSERT_EQ leaves the function with a plain return; that return ends boot() and
    // not the calling test.
    void boot() {
        ASSERT_EQ(script_init(), 0);
        fs_register_funcs(sys(), test_words);
        reset_probe();
    }
    // Call it right before the step under test: comparisons with the whole console text hold only
    // if nothing earlier is left in it.
    static void reset_probe() {
        report_kit_reset();
        host_console.clear();
    }
    static fs_system *sys() { return script_get_sys(); }
    static const std::string &console() { return host_console; }
    // Gives 0 for a name with no word, which the tests use to show that a definition was refused
    // or is gone.
    static fs_handle handle(const char *name) { return script_find_word_handle(name); }
};

TEST_F(Host, BootPrintsItsStepsInOrder) {
    ASSERT_EQ(script_init(), 0);
    const std::string &out = console();
    const char *steps[] = {"Booting ASHENFORTH...\n\n", "CALL script_general\n", "CALL script_map\n",
                           "CALL script_regions\n", "CALL script_locations\n", "CALL script_room_defs\n",
                           "CALL script_weapon_config\n", "CALL script_perk_config\n",
                           "CALL script_gamemode_config\n", "SCRIPT LOAD ashenforth/boot.af\n",
                           "ok\nDictionary size: 4096\n"};
    // Each search starts where the last step ended, so a step printed too early counts as not
    // found. Other output may stand between two steps, but none may follow the last one, since at
    // must end up at the text's size.
    size_t at = 0;
    for (const char *step : steps) {
        size_t found = out.find(step, at);
        ASSERT_NE(found, std::string::npos) << "missing " << step << " in:\n" << out;
        at = found + std::strlen(step);
    }
    EXPECT_EQ(at, out.size()) << out;
    // rfind() with position 0 can match only at the very start, so this is a test for a prefix;
    // the other tests use it in the same way.
    EXPECT_EQ(out.rfind("Booting ASHENFORTH...\n\n", 0), 0u) << out;
    EXPECT_EQ(fs_depth(sys()), 0);
    EXPECT_EQ(script_get_err_state(), 0);
    for (const char *w : {"typechk", "gogo", "gogogo", "voc{", "$load", "print"})
        EXPECT_NE(fs_find_word_handle(sys(), w), nullptr) << w;
}

// Lives outside the test because the tap receives only a text and its length: a lambda without
// captures has nowhere else to write.
std::string tapped;
TEST_F(Host, ToolsSeeTheConsoleThroughTheTap) {
    tapped.clear();
    // Set before script_init(), so the boot's first line is caught as well.
    script_set_console_tap([](const char *text, size_t length) { tapped.append(text, length); });
    ASSERT_EQ(script_init(), 0);
    script_do_input("1 2 drop drop");
    EXPECT_EQ(tapped.rfind("Booting ASHENFORTH...\n\n", 0), 0u) << tapped;
    EXPECT_NE(tapped.find("CALL script_general\n"), std::string::npos);
    EXPECT_NE(tapped.find("Dictionary size: 4096\n"), std::string::npos);
    tapped.clear();
    script_console_printf("%s", "x");  // a text of one byte is a text
    EXPECT_EQ(tapped, "x");
    // a text of exactly the buffer is cut to what it holds, with no terminator passed on
    for (size_t size : {size_t{SCRIPT_TEXT_MAX} - 1, size_t{SCRIPT_TEXT_MAX}}) {
        tapped.clear();
        script_console_printf("%s", std::string(size, 'y').c_str());
        // The shorter text passes whole and the longer one loses its last character, so both
        // arrive as SCRIPT_TEXT_MAX - 1 letters.
        EXPECT_EQ(tapped, std::string(SCRIPT_TEXT_MAX - 1, 'y'));
    }
}

TEST_F(Host, BootWarnsAboutValuesLeftAndDropsThem) {
    namespace fsys = std::filesystem;
    // The boot file is looked up relative to the current folder, so the test moves into a folder
    // with its own ashenforth/boot.af. It moves back before the first assertion, so that a failed
    // boot can't leave later tests in the wrong place.
    fsys::path home = fsys::current_path();
    // The process id in the name keeps test processes running side by side out of each other's
    // boot file.
    fsys::path dir = fsys::temp_directory_path() / ("host_boot_" + std::to_string(getpid()));
    fsys::create_directories(dir / "ashenforth");
    for (const char *boot_text : {"1 2 3\n", "7\n"}) {
        SCOPED_TRACE(boot_text);
        reset_probe();
        std::ofstream(dir / "ashenforth" / "boot.af") << boot_text;
        fsys::current_path(dir);
        int r = script_init();
        fsys::current_path(home);
        ASSERT_EQ(r, 0);
        // The second character tells the two texts apart: "1 2 3" has a space there and leaves 3
        // values, "7" has a line end and leaves 1. The wording stays "items" even for one.
        const std::string said = std::string("\362\375WARNING: ") + (boot_text[1] == ' ' ? "3" : "1") +
                                 " items left on stack\nDictionary size: 4096\n";
        EXPECT_NE(console().find(said), std::string::npos) << console();
        EXPECT_EQ(fs_depth(sys()), 0);
    }
    fsys::remove_all(dir);
}

TEST_F(Host, NothingRunsBeforeTheBoot) {
    EXPECT_EQ(script_do_input("1 2"), 0);
    EXPECT_EQ(script_do("1 2"), 0);
    EXPECT_EQ(scriptf_do("%d", 3), 0);
    // The null handle is recognised before the check for a booted system: 0 gives
    // SCRIPT_NULL_HANDLE, while any other number gives SCRIPT_NOT_BOOTED.
    EXPECT_EQ(script_do_handle(0), SCRIPT_NULL_HANDLE);
    EXPECT_EQ(script_do_handle(12345), SCRIPT_NOT_BOOTED);
    EXPECT_EQ(script_do_handle_clean(12345), SCRIPT_NOT_BOOTED);
    EXPECT_EQ(script_do_event(MAIN_EVENT_NEW), SCRIPT_NOT_BOOTED);
    EXPECT_EQ(script_find_word_handle("dup"), 0u);
    EXPECT_EQ(script_compile_it_once("early", "1"), 0);
    script_reg_accessor(".early", 0, 'c', 2);
    script_register_const_string("x", "early$");
    EXPECT_EQ(script_abort("quiet %d\n", 1), 0);  // only printed
    // Compares the whole console, so it also shows that the calls above printed nothing.
    EXPECT_EQ(console(), "\363ERROR: quiet 1\n");
}

TEST_F(Host, EmptyTextChangesNothing) {
    boot();
    script_do_input("drop");
    // The error is there to be kept: empty and null texts return 0 but must leave the state alone,
    // while the real text "1 drop" clears it.
    ASSERT_EQ(script_get_err_state(), FS_ERR_UNDERFLOW);
    EXPECT_EQ(script_do_input(""), 0);
    EXPECT_EQ(script_do_input(nullptr), 0);
    EXPECT_EQ(script_get_err_state(), FS_ERR_UNDERFLOW);
    EXPECT_EQ(script_do_input("1 drop"), 0);
    EXPECT_EQ(script_get_err_state(), 0);
    // nor inside a run: the run goes on
    EXPECT_EQ(script_do("nest-nothing 5"), 0);
    // One 0 for the null text and one for the empty text; the 5 written after the word still
    // reaches the stack.
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));
    EXPECT_EQ(fs_depth(sys()), 1);
    // and no name finds no word
    EXPECT_EQ(script_find_word_handle(nullptr), 0u);
    script_reset();
    EXPECT_EQ(handle("dup"), 0u);  // nor any name once the system is gone
}

TEST_F(Host, PromptCountsTheValuesLeft) {
    boot();
    struct Row { const char *text; bool prompt_off; const char *out; };
    // The rows share one stack and must run in this order. "1 2" leaves two values and so prints
    // two dots, "drop drop" takes them away again, and the open definition prints nothing until
    // its ";" arrives.
    const Row rows[] = {
        {"1 2", false, "ok..\n"},
        {"drop drop", false, "ok\n"},
        {"1 2", true, ""},
        {"drop drop : half 2 / ;", false, "ok\n"},
        {": open 1", false, ""},  // compiling: no prompt
        {";", false, "ok\n"},
    };
    for (const Row &r : rows) {
        reset_probe();
        EXPECT_EQ(r.prompt_off ? script_do(r.text) : script_do_input(r.text), 0) << r.text;
        EXPECT_EQ(console(), r.out) << r.text;
    }
    // Leaves two values without a prompt, so the 3 entered next makes three and the prompt shows
    // three dots.
    script_do("1 2");  // the prompt is on again after script_do
    reset_probe();
    script_do_input("3");
    EXPECT_EQ(console(), "ok...\n");
    EXPECT_EQ(script_prompt_enable(0), 0);
    reset_probe();
    script_do_input("4");
    EXPECT_EQ(console(), "");
}

TEST_F(Host, ErrorReportResetsAndRecords) {
    boot();
    // Remembers the log's length, so that substr() from here yields only what this report adds.
    const size_t logged = script_log_text().size();
    // Non-zero values, so that the zeros checked below can only come from the report, which ends a
    // running fade.
    session.fade_to = 5;
    session.fade_count = 30;
    EXPECT_EQ(script_do_input("1 2\n3 nosuch"), FS_ERR_NOT_FOUND);
    EXPECT_EQ(fs_depth(sys()), 0);
    EXPECT_EQ(script_get_err_state(), FS_ERR_NOT_FOUND);
    EXPECT_EQ(session.fade_to, 0);
    EXPECT_EQ(session.fade_count, 0);
    EXPECT_EQ(session.textpad_echo, 1);
    const std::string report = "\n\363ERROR: not found at \" nosuch \"";
    EXPECT_NE(console().find(report), std::string::npos) << console();
    EXPECT_NE(console().find(" on line 2, stack: [ 1 2 3 ] "), std::string::npos) << console();
    EXPECT_EQ(console().find("ok"), std::string::npos);
    EXPECT_NE(std::string(main_textpad()).find(report), std::string::npos);
    // The log gets the pad's text without the console's colour codes.
    const std::string added = script_log_text().substr(logged);
    EXPECT_EQ(added.rfind("\n** VANTRELL ", 0), 0u) << added;
    std::string pad_text;
    // Copies the pad without its console codes, the bytes from 0xF0 up. The cast matters: where
    // char is signed, 0xF3 is negative and would slip through as smaller than 0xF0.
    for (const char *c = main_textpad(); *c; ++c)
        if (static_cast<unsigned char>(*c) < 0xF0) pad_text += *c;
    // Shows that the pad did hold codes; without any, the comparison with the log would prove
    // nothing about leaving them out.
    EXPECT_NE(pad_text, main_textpad());
    // Guards the subtraction below: the sizes are unsigned, so a shorter log would wrap to a huge
    // position and substr() would throw.
    ASSERT_GE(added.size(), pad_text.size());
    EXPECT_EQ(added.substr(added.size() - pad_text.size()), pad_text);
    EXPECT_EQ(std::count_if(added.begin(), added.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; }), 0)
        << added;
    EXPECT_NE(added.find("ERROR: not found at \" nosuch \""), std::string::npos) << added;
    EXPECT_FALSE(script_is_compiling());
}

// A huge value on the stack shows only its beginning and its length, so the
// report's reason stays in sight.
TEST_F(Host, ErrorReportCutsLongTexts) {
    boot();
    const std::string text(5000, 'y');
    EXPECT_EQ(script_do_input(("\"" + text + "\" 7 nosuch").c_str()), FS_ERR_NOT_FOUND);
    // The shown part is the first FORTH_REPORT_TEXT_MAX characters, then dots and the full length
    // in bytes. The check after it searches for one more letter than that, so a cut made one
    // character late is noticed.
    const std::string shown = "[ \"" + text.substr(0, FORTH_REPORT_TEXT_MAX) + "...\" (5000 bytes) 7 ] ";
    EXPECT_NE(console().find(shown), std::string::npos) << console();
    EXPECT_EQ(console().find(text.substr(0, FORTH_REPORT_TEXT_MAX + 1)), std::string::npos);
    EXPECT_NE(console().find("ERROR: not found at \" nosuch \""), std::string::npos);
}

TEST_F(Host, ConsoleFlagDecidesTheBuzzAndTheConsole) {
    boot();
    for (int flag : {0, 1}) {
        reset_probe();
        main_services_reset();
        session.console = flag;
        main_console_popup_clear();
        const size_t logged = script_log_text().size();
        const int32_t claims = sound_claim_count();
        script_do_input("drop");
        // Adding flag covers both cases: with the console off the count of claims must stay as it
        // was, with it on one sound is claimed. The log gets the error either way.
        EXPECT_EQ(sound_claim_count(), claims + flag) << flag;  // the buzz
        EXPECT_EQ(main_console_popup(), flag);
        EXPECT_NE(script_log_text().find("ERROR: underflow", logged), std::string::npos) << flag;
    }
}

TEST_F(Host, TextPadEchoCountsErrorsAndKeepsAnAbortMessage) {
    boot();
    EXPECT_EQ(session.textpad_echo, 0);
    script_do_input("drop");
    EXPECT_EQ(session.textpad_echo, 1);
    script_do_input("drop");
    EXPECT_EQ(session.textpad_echo, 2);
    // textpad_echo has reached 2 while the pad holds one "ERROR", so the count goes on although
    // the text is started afresh.
    EXPECT_EQ(count_of(main_textpad(), "ERROR"), 1u);  // emptied before each report

    // Booting alone leaves the session and the pad as they are, so these are reset by hand to make
    // the abort the first report again.
    script_reset();
    main_reset();
    main_text_reset();
    boot();
    script_do_input("1 boom");
    EXPECT_EQ(script_get_err_state(), FS_ERR_USER);
    EXPECT_EQ(session.textpad_echo, 1);
    std::string pad = main_textpad();
    // The abort prints its message before the report is made. The pad must still begin with it, so
    // the report may not empty the pad in this case.
    EXPECT_EQ(pad.rfind("\363ERROR: boom 7\n  at \" boom \"", 0), 0u) << pad;
    EXPECT_NE(pad.find(" in boom"), std::string::npos) << pad;
    EXPECT_NE(pad.find("stack: [ 1 ] "), std::string::npos) << pad;
}

TEST_F(Host, AbortWithoutTokenReportsNoPosition) {
    boot();
    int r = script_do_handle(handle("boom"));
    EXPECT_EQ(r, FS_ERR_USER);
    // A word run by its handle has no source text, so the report goes from the message straight to
    // the word's name, without the " at " part that the same abort gives when typed.
    EXPECT_EQ(console().rfind("\363ERROR: boom 7\n in boom stack: ", 0), 0u) << console();
}

TEST_F(Host, NestedTextRunsAfterItsCallerAndErrsOnce) {
    boot();
    // nest-do returns 0 at once, and its text runs when the native returns, before the caller's
    // next word. So 7 is pushed first and 5 lands on top of it.
    EXPECT_EQ(script_do_input("\" 7\" nest-do 5"), 0);
    EXPECT_EQ(seen, (std::vector<int>{0}));
    ASSERT_EQ(fs_depth(sys()), 2);
    EXPECT_EQ(fs_get_int(sys(), -1), 5);  // the caller's text goes on after the nested one
    EXPECT_EQ(fs_get_int(sys(), -2), 7);

    reset_probe();
    const size_t logged = script_log_text().size();
    // The stack still holds 7 and 5, so the third drop of the nested text underflows. The error
    // ends the outer run and comes back from the outer call, yet is printed and logged once.
    EXPECT_EQ(script_do_input("\" drop drop drop\" nest-do"), FS_ERR_UNDERFLOW);
    EXPECT_EQ(count_of(console(), "ERROR"), 1u) << console();
    EXPECT_EQ(count_of(script_log_text().substr(logged), "ERROR"), 1u);
}

TEST_F(Host, HandleRuns) {
    boot();
    script_do(": three 1 2 3 ;");
    fs_handle three = handle("three");
    ASSERT_NE(three, 0u);
    EXPECT_EQ(script_do_handle(three), 0);
    EXPECT_EQ(fs_depth(sys()), 3);
    EXPECT_EQ(script_do_handle(0), SCRIPT_NULL_HANDLE);
    EXPECT_EQ(fs_depth(sys()), 3);  // untouched
    // The stack already holds 1 2 3 from the first run and the word adds three more; the clean
    // variant then drops all six.
    EXPECT_EQ(script_do_handle_clean(three), 0);
    EXPECT_EQ(fs_depth(sys()), 0);  // every value, not only the word's

    // Nested: 0 at once, the word runs when the calling native returns.
    script_do(": call-three ['] three nest-handle 10 ;");
    EXPECT_EQ(script_do_handle(handle("call-three")), 0);
    EXPECT_EQ(seen, (std::vector<int>{0}));
    ASSERT_EQ(fs_depth(sys()), 4);
    EXPECT_EQ(fs_get_int(sys(), -1), 10);
}

TEST_F(Host, ForgottenWordReportsBadReferenceAndRunsNothing) {
    boot();
    script_do(": gone count ;");
    fs_handle h = handle("gone");
    ASSERT_NE(h, 0u);
    script_do("forget gone");
    // The handle number outlives its word and now leads to none. Such a handle is not the same as
    // 0: running it is an error that is reported, while 0 only returns SCRIPT_NULL_HANDLE.
    ASSERT_EQ(fs_handle_to_word(h), nullptr);
    reset_probe();
    EXPECT_EQ(script_do_handle(h), FS_ERR_BAD_REFERENCE);
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(console().find("\363ERROR: bad reference"), std::string::npos) << console();
    EXPECT_EQ(script_get_err_state(), FS_ERR_BAD_REFERENCE);
}

TEST_F(Host, RebootKeepsOldHandlesRunning) {
    boot();
    script_do(": old-word 42 ;");
    fs_handle h = handle("old-word");
    ASSERT_EQ(script_init(), 0);
    EXPECT_EQ(handle("old-word"), 0u);  // a fresh dictionary
    // The word belongs to the system of the first boot, but its 42 is found on the new system's
    // stack. A reboot must therefore keep the old system's words alive for handles held elsewhere.
    EXPECT_EQ(script_do_handle(h), 0);
    ASSERT_EQ(fs_depth(sys()), 1);
    EXPECT_EQ(fs_get_int(sys(), -1), 42);
    ASSERT_EQ(script_init(), 0);  // two retired systems, freed by the tear-down
    EXPECT_EQ(script_do_handle_clean(h), 0);
}

TEST_F(Host, MainEventsReachTheWordAndTheCharacters) {
    boot();
    script_do(": on-event 100 + count ;");
    session.main_event_handle = handle("on-event");
    chara_get(3)->main_events = handle("char-event");
    chara_get(4)->main_events = handle("char-event");
    chara_get(4)->events_off = 1;
    chara_get(CHARACTERS_MAX - 1)->main_events = handle("char-event");  // the last record hears it too
    chara_get(1)->main_events = handle("char-event");                   // and the first id,
    chara_get(0)->main_events = handle("char-event");                   // but record 0 is no one
    // A value from before the event. The words leave numbers and records behind, and the host must
    // drop exactly those and stop at the 77.
    fs_push_int(sys(), 77);
    EXPECT_EQ(script_do_event(MAIN_EVENT_DO_INFO), 0);
    // First the 1 from the event word, then a type and event pair for each of the records 1, 3 and
    // the last. Record 4 is silent because of events_off, and record 0 is skipped.
    EXPECT_EQ(seen, (std::vector<int>{1, fs_user_type(2), MAIN_EVENT_DO_INFO, fs_user_type(2), MAIN_EVENT_DO_INFO,
                                      fs_user_type(2), MAIN_EVENT_DO_INFO}));
    chara_get(CHARACTERS_MAX - 1)->main_events = 0;
    chara_get(1)->main_events = 0;
    chara_get(0)->main_events = 0;
    ASSERT_EQ(fs_depth(sys()), 1);  // what the words left is gone
    EXPECT_EQ(fs_get_int(sys(), -1), 77);

    session.main_event_handle = 0;
    EXPECT_EQ(script_do_event(MAIN_EVENT_DO_INFO), SCRIPT_NULL_HANDLE);
    EXPECT_EQ(fs_depth(sys()), 1);
}

TEST_F(Host, NestedEventKeepsItsNumberForTheWord) {
    boot();
    script_do(": on-event 100 + ;");
    session.main_event_handle = handle("on-event");
    EXPECT_EQ(script_do_input("9 nest-event"), 0);
    EXPECT_EQ(seen, (std::vector<int>{0}));
    // The event number 9 reaches the word, which makes 109. In a nested event what the word leaves
    // stays on the stack, unlike an event sent from outside a run, where it is dropped.
    ASSERT_EQ(fs_depth(sys()), 1);
    EXPECT_EQ(fs_get_int(sys(), -1), 109);
}

TEST_F(Host, ErrorHandleRunsOnceEvenWhenItFails) {
    boot();
    script_do(": on-error count ;");
    session.error_handle = handle("on-error");
    script_do_input("drop");
    // Exactly one call. The handler succeeds here, and the state still names the error that
    // started it.
    EXPECT_EQ(seen, (std::vector<int>{1}));
    EXPECT_EQ(script_get_err_state(), FS_ERR_UNDERFLOW);

    // The report has emptied the stack before the handler runs, so its own drop underflows as
    // well. That gives two reports but one count, since an error inside the handler must not start
    // the handler again.
    script_do(": bad-handler count drop ;");
    session.error_handle = handle("bad-handler");
    seen.clear();
    reset_probe();
    script_do_input("drop");
    EXPECT_EQ(seen, (std::vector<int>{1}));  // not again for its own error
    EXPECT_EQ(count_of(console(), "ERROR: underflow"), 2u) << console();
    EXPECT_EQ(fs_depth(sys()), 0);
    // a handler that fails otherwise leaves its own code
    script_do(": other-handler count 3 @ ;");
    session.error_handle = handle("other-handler");
    script_do_input("drop");
    // Reading at the plain number 3 is a bad reference, and this later code replaces the underflow
    // that called the handler.
    EXPECT_EQ(script_get_err_state(), FS_ERR_BAD_REFERENCE);
}

TEST_F(Host, PositiveResultsAreNamed) {
    boot();
    // A positive throw is reported as a named result and not as an error, and the value 1 beneath
    // it stays on the stack, so the test removes it itself.
    script_do_input("1 5 throw");
    EXPECT_NE(console().find("RESULT: 'bye' FOR throw STACK IS: [ 1 ] \n"), std::string::npos) << console();
    fs_remove(sys(), fs_depth(sys()));
    reset_probe();
    script_do_input("5 throw");
    EXPECT_EQ(console(), "RESULT: 'bye' FOR throw\n");  // an empty stack is not shown
}

// A formatted line longer than the host's buffer is cut to the buffer, its
// terminating zero left out.
TEST_F(Host, AHugeTokenIsCutToTheLineBuffer) {
    boot();
    const std::string name(9000, 'q');
    EXPECT_EQ(script_do_input(name.c_str()), FS_ERR_NOT_FOUND);
    const std::string head = "\363ERROR: not found at \" ";
    const size_t at = console().find(head);
    ASSERT_NE(at, std::string::npos) << console().substr(0, 200);
    const size_t run = console().find_first_not_of('q', at + head.size()) - (at + head.size());
    // The fixed words and the token share one buffer. The head is 23 bytes long, so
    // SCRIPT_TEXT_MAX - 24 letters of the token remain.
    EXPECT_EQ(run, SCRIPT_TEXT_MAX - 1 - head.size());
    EXPECT_EQ(console().find('\0'), std::string::npos);
}

// The host reads a quit from SDL's queue without taking it, so the frame
// loop still sees it.
TEST_F(Host, AQuitWaitingInTheQueueInterruptsTheRun) {
    boot();
    // Starts SDL's event subsystem only if nobody has, and closes it at the end only in that case,
    // so that the test leaves SDL as it found it.
    const bool had = SDL_WasInit(SDL_INIT_EVENTS) != 0;
    if (!had) {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    }
    const ForthHost *h = fs_get_host(sys());
    ASSERT_NE(h->interrupted, nullptr);
    // Removes quits left by earlier code; one of them would make the first check fail.
    SDL_FlushEvent(SDL_QUIT);
    EXPECT_EQ(h->interrupted(h->user), 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(h->interrupted(h->user), 1);
    // Asking twice shows that the hook only peeks: had the first call taken the event, this one
    // would give 0.
    EXPECT_EQ(h->interrupted(h->user), 1);  // still there
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
    SDL_FlushEvent(SDL_QUIT);
    zov_quit();  // a quit already taken by the frame loop counts too
    EXPECT_EQ(h->interrupted(h->user), 1);
    zov_clear_quit();
    EXPECT_EQ(h->interrupted(h->user), 0);
    if (!had) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST_F(Host, ConstantsOfEachKind) {
    boot();
    script_register_const(-7, "zq-int");
    script_register_const_float(2.5f, "zq-float");
    script_register_const_string("hello", "zq-text");
    ASSERT_EQ(script_do("zq-int zq-float zq-text"), 0) << console();
    // The letters name each value's type, i for an integer, f for a float and s for a text, bottom
    // value first, so the check covers type, value and order at once.
    EXPECT_EQ(script_stack_text(sys()), "i:-7 f:2.5 s:hello");
    fs_remove(sys(), fs_depth(sys()));
}

TEST_F(Host, AccessorTexts) {
    // Bounds of 0 and 0 mean no clamp, and user type 0 means no type check. The setter finds the
    // value below the record, so it swaps the value up to clamp it and swaps back. With 9 and the
    // bounds 0 to 6, the stack "9 record" becomes "6 record" before the store.
    struct Row { int32_t offset; char width; int32_t user, lo, hi; const char *setter, *getter; };
    const Row rows[] = {
        {457, 'c', 2, 0, 6, "swap 0 6 clamp swap 2 typechk 457 c!", "2 typechk 457 c@"},
        {12, 'i', 1, 0, 0, " 1 typechk 12 i!", "1 typechk 12 i@"},
        {8, 'f', 0, 0, 0, " 8 f!", "8 f@"},
        {2, 'w', 0, -5, 0, "swap -5 0 clamp swap 2 w!", "2 w@"},
        {40, '$', 5, 0, 0, " 5 typechk 40 $!", "5 typechk 40 $@"},
    };
    for (const Row &r : rows) {
        std::string set, get;
        script_accessor_text(r.offset, r.width, r.user, r.lo, r.hi, &set, &get);
        EXPECT_EQ(set, r.setter);
        EXPECT_EQ(get, r.getter);
    }
}

TEST_F(Host, AccessorPairReadsAndWritesTheField) {
    boot();
    // The character words register .morale at byte 457 with the clamp 0..6.
    alignas(8) static uint8_t chara[MAIN_CHARACTER_BYTES];
    // The value goes on first and the record on top, the order the setter expects; 9 lies above
    // the upper bound and is stored as 6.
    fs_push_int(sys(), 9);
    fs_push_user(sys(), chara, 2);
    EXPECT_EQ(script_do(".morale!"), 0);
    EXPECT_EQ(chara[457], 6);  // clamped
    fs_push_user(sys(), chara, 2);
    EXPECT_EQ(script_do(".morale@"), 0);
    ASSERT_EQ(fs_depth(sys()), 1);
    EXPECT_EQ(fs_pop_int(sys()), 6);

    // A record of another type is refused by the check.
    fs_push_user(sys(), chara, 1);
    EXPECT_EQ(script_do(".morale@"), FS_ERR_USER);
    EXPECT_NE(console().find("INVALID TYPE"), std::string::npos);

    // A second registration keeps the older word.
    fs_handle before = handle(".morale!");
    reset_probe();
    // Offset 0 differs from the real 457, so a replaced word would write elsewhere. Both halves of
    // the pair are refused, each with its own line.
    script_reg_accessor(".morale", 0, 'c', 2);
    EXPECT_EQ(console(), "\363ERROR: COMPILING '.morale!', word already exists.\n"
                         "\363ERROR: COMPILING '.morale@', word already exists.\n");
    EXPECT_EQ(handle(".morale!"), before);
    reset_probe();
    script_reg_accessor(nullptr, 0, 'c', 2);  // no name: nothing
    EXPECT_EQ(console(), "");
}

TEST_F(Host, CutTextIsNeverRun) {
    boot();
    // 305 characters, too many for the compile buffer. A cut text would lose its closing ";" and
    // leave the system compiling, which is why it is refused whole.
    std::string body(300, ' ');
    body += "count";
    EXPECT_EQ(script_compile_it("long", body.c_str()), FS_ERR_OUT_OF_BOUNDS);
    // With the name and the closing these 250 spaces make 261 bytes, which script_compile_it()
    // would still accept; the "once" variant reaches its limit sooner.
    EXPECT_EQ(script_compile_it_once("long", std::string(250, ' ').c_str()), FS_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(scriptf_do("%s count", std::string(9000, ' ').c_str()), FS_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(handle("long"), 0u);
    EXPECT_FALSE(script_is_compiling());
    EXPECT_TRUE(seen.empty());
    EXPECT_NE(console().find("longer than 263, not run"), std::string::npos) << console();

    EXPECT_EQ(script_compile_it("short", "count"), 0);
    EXPECT_EQ(script_do_handle(handle("short")), 0);
    EXPECT_EQ(seen, (std::vector<int>{1}));

    // The longest texts that fit run; one byte more is refused. ": x " and " ; \n" take 8.
    seen.clear();
    // The body is SCRIPT_COMPILE_MAX - 9 bytes, 5 of them "count", and with the 8 around it makes
    // SCRIPT_COMPILE_MAX - 1, leaving one byte for the terminating zero. The next text is one byte
    // longer and fails.
    EXPECT_EQ(script_compile_it("x", (std::string(SCRIPT_COMPILE_MAX - 9 - 5, ' ') + "count").c_str()), 0);
    EXPECT_EQ(script_do_handle(handle("x")), 0);
    EXPECT_EQ(script_compile_it("y", (std::string(SCRIPT_COMPILE_MAX - 8 - 5, ' ') + "count").c_str()),
              FS_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(handle("y"), 0u);
    // " count" adds 6 bytes, so the total is SCRIPT_TEXT_MAX - 1, which just fits; one space more
    // fills the buffer with no room for the terminating zero.
    EXPECT_EQ(scriptf_do("%s count", std::string(SCRIPT_TEXT_MAX - 7, ' ').c_str()), 0);
    EXPECT_EQ(scriptf_do("%s count", std::string(SCRIPT_TEXT_MAX - 6, ' ').c_str()), FS_ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(seen, (std::vector<int>{1, 1}));
    EXPECT_EQ(scriptf_do("%s", ""), 0);  // an empty text is no cut one
    EXPECT_FALSE(script_is_compiling());
}

// The log holds text only: every console code from 0xF0 up is left out, white (0xF0) too.
TEST_F(Host, TheLogLeavesOutEveryConsoleCode) {
    boot();
    const size_t logged = script_log_text().size();
    EXPECT_EQ(script_do_input("WHITE GLOW nosuch"), FS_ERR_NOT_FOUND);
    // Shows that the white code did reach the pad, so its absence from the log means it was left
    // out on the way.
    EXPECT_NE(std::string(main_textpad()).find('\360'), std::string::npos);
    const std::string added = script_log_text().substr(logged);
    EXPECT_NE(added.find("ERROR: not found"), std::string::npos) << added;
    EXPECT_EQ(std::count_if(added.begin(), added.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xF0; }), 0)
        << added;
}

// The first report empties the pad of what was there before it.
TEST_F(Host, TheFirstReportStartsAnEmptyPad) {
    boot();
    main_textpad_append("an old note");
    ASSERT_EQ(session.textpad_echo, 0);
    script_do_input("drop");
    EXPECT_EQ(session.textpad_echo, 1);
    EXPECT_EQ(std::string(main_textpad()).find("an old note"), std::string::npos) << main_textpad();
    EXPECT_NE(std::string(main_textpad()).find("ERROR: underflow"), std::string::npos) << main_textpad();
}

TEST_F(Host, RestartWords) {
    boot();
    script_do("gogogo");
    // The title's first entry posts its two events, then the word its own.
    ASSERT_EQ(session.main_event_count, 3);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_DO_LOAD_CUSTCHARS);
    EXPECT_EQ(session.main_events[1].event, MAIN_EVENT_DO_TITLE);
    EXPECT_EQ(session.main_events[2].event, MAIN_EVENT_NEW);
}

// Kept outside the test so that the tap's lambda, which captures nothing, can store the hook in
// it.
ZOV_AUDIO_HOOK glitch_heard = nullptr;
TEST_F(Host, DebugRebootSoundsAroundTheBoot) {
    synth_effects_reset();
    synth_effects_init(8, 10);
    sounds_reset();
    zov_settings.synth_on = 1;
    boot();
    // the noise hook as it stands while the boot prints
    glitch_heard = nullptr;
    script_set_console_tap([](const char *text, size_t length) {
        // Keeps the first hook seen while the reboot prints. That shows the noise is on during the
        // boot, and the function can still be called after synth_effects_reset() has cleared the
        // setting.
        if (!glitch_heard) glitch_heard = zov_settings.glitch_callback.load();
        host_tap(text, length);
    });
    script_debug_reboot();
    zov_settings.synth_on = 0;
    EXPECT_STREQ(console_input(), "");
    // A tone let go before the boot, the other held for the tick's release.
    struct Tone { float freq, freq2; int held; };
    std::vector<Tone> tones;
    for (int k = 0; k < synth_effects_max(); ++k) {
        SYNTH_EFFECT_STATE *fx = synth_effect_get(k);
        // Effects are compared by registered number, so registering dtmf_effect again serves to
        // look its number up. Slots with another effect are passed over.
        if (fx->callback == synth_effect_register(dtmf_effect)) tones.push_back({fx->freq, fx->freq2, fx->sync_wait.load()});
    }
    ASSERT_EQ(tones.size(), 2u);
    // The pairs are telephone dialling tones: 1209 with 941 Hz is the star key, 1633 with 697 Hz
    // the A key.
    EXPECT_EQ(tones[0].freq, 1209.0f);
    EXPECT_EQ(tones[0].freq2, 941.0f);
    EXPECT_EQ(tones[0].held, 0);
    EXPECT_EQ(tones[1].freq, 1633.0f);
    EXPECT_EQ(tones[1].freq2, 697.0f);
    EXPECT_EQ(tones[1].held, 1);
    synth_effects_reset();
    EXPECT_EQ(zov_settings.glitch_callback.load(), nullptr);
    EXPECT_NE(console().find("Booting ASHENFORTH"), std::string::npos);
    // The reboot's noise: every sample of both channels, at most an eighth of full scale.
    ASSERT_NE(glitch_heard, nullptr);
    // Room for 2000 frames of two channels, filled with -1. A sample the hook didn't write stays
    // negative and fails the check on the minimum.
    std::vector<int16_t> noise(2 * 2000, -1);
    glitch_heard(noise.data(), 2000, 0);
    EXPECT_GE(*std::min_element(noise.begin(), noise.end()), 0);  // the draw is unsigned
    EXPECT_LE(*std::max_element(noise.begin(), noise.end()), 8191);
    // The loudest sample must lie in the upper half of the range 0 to 8191, so noise that is all
    // zeros or too quiet fails.
    EXPECT_GT(*std::max_element(noise.begin(), noise.end()), 4095);
}

}  // namespace

namespace {
// The script words draw from the engine's own generator, not a private copy.
TEST_F(Host, RandomWordsShareTheEngineGenerator) {
    boot();
    mrand_seed = 12345;
    ASSERT_EQ(script_do("seed"), 0);
    EXPECT_EQ(fs_pop_int(sys()), 12345);
    ASSERT_EQ(script_do("777 seed!"), 0);
    EXPECT_EQ(mrand_seed, 777u);
    // The whole 32-bit range: the draw itself over the low end, as the span wraps to 0.
    mrand_seed = 12345;
    uint32_t state = 12345;
    // The range holds 2^32 values, which wraps to 0 in 32 bits and can't be used as a divisor. The
    // expected result is the raw draw added to the lowest value, taken from a private state with
    // the same seed.
    const int32_t want = static_cast<int32_t>(0x80000000u + static_cast<uint32_t>(mrand_ex(&state)));
    ASSERT_EQ(script_do("-2147483648 2147483647 rnd"), 0);
    EXPECT_EQ(fs_pop_int(sys()), want);
    // Rules out a draw of 0 for this seed, with which a word that simply returned the lower bound
    // would pass.
    EXPECT_NE(want, INT32_MIN);
    // 65536 dice are still thrown one by one: as many draws as dice.
    state = 99;
    for (int i = 0; i < 65536; ++i) mrand_ex(&state);
    // The draw after all the dice: the mrand in the script gives the same number only if dice took
    // exactly 65536 draws from the shared generator.
    const int32_t next = mrand_ex(&state);
    ASSERT_EQ(script_do("99 seed! 65536 6 dice mrand"), 0);
    // mrand ran last, so its number is on top and the sum of the dice lies below it.
    EXPECT_EQ(fs_pop_int(sys()), next);
    const int32_t sum = fs_pop_int(sys());
    EXPECT_GE(sum, 65536);
    EXPECT_LE(sum, 6 * 65536);
}

// roll of two swaps them; a lone carriage return ends a parsed line and nothing after it.
TEST_F(Host, RollOfTwoAndALoneCarriageReturn) {
    boot();
    ASSERT_EQ(script_do("5 6 2 roll"), 0);
    EXPECT_EQ(script_stack_text(sys()), "i:6 i:5");
    fs_remove(sys(), fs_depth(sys()));
    ASSERT_EQ(script_do("200 $chr 0 $asc"), 0);  // the whole byte
    // The byte comes back as a signed character: 200 - 256 = -56.
    EXPECT_EQ(script_stack_text(sys()), "i:-56");
    fs_remove(sys(), fs_depth(sys()));
    // The line ends at the carriage return, so "one" is its text and 12 and 34 are run as ordinary
    // numbers.
    ASSERT_EQ(script_do("parse-line one\r12 34"), 0);
    EXPECT_EQ(script_stack_text(sys()), "s:one i:12 i:34");
    fs_remove(sys(), fs_depth(sys()));
}

// pick reaches the bottom value and no further.
TEST_F(Host, PickReachesTheBottomAndNoFurther) {
    boot();
    // Counting starts at 0 for the top value, so with two values 1 is the bottom and 2 already
    // reaches past it.
    ASSERT_EQ(script_do("5 6 1 pick"), 0);
    EXPECT_EQ(script_stack_text(sys()), "i:5 i:6 i:5");
    fs_remove(sys(), fs_depth(sys()));
    EXPECT_EQ(script_do("5 6 2 pick"), FS_ERR_UNDERFLOW);
    EXPECT_EQ(fs_depth(sys()), 0);
}

// Without the game's engine the words turn by their own rule: half a turn is -180.
TEST_F(Host, StandAloneTurnsKeepHalfATurnNegative) {
    boot();
    // A copy and not the pointer, so that the engine's functions can be put back after the pointer
    // is set to null.
    const ForthEngine game_engine = *forth_global_engine();
    forth_global_set_engine(nullptr);
    ASSERT_EQ(script_do("180 0 anglediff 0 -180 anglediff 10 100 anglediff"), 0);  // ( to from -- turn )
    // A turn lies from -180 up to but not including 180. From 0 to 180 and from -180 to 0 are both
    // +180 and wrap to -180, while from 100 to 10 is simply -90.
    EXPECT_EQ(script_stack_text(sys()), "f:-180 f:-180 f:-90");
    fs_remove(sys(), fs_depth(sys()));
    // Static, so that the address handed to forth_global_set_engine() stays valid after the test
    // has ended.
    static ForthEngine kept;
    kept = game_engine;
    forth_global_set_engine(&kept);
}
}  // namespace
