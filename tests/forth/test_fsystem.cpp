// The system record: results, runs, nesting, registration, input, forget, vocabularies.
#include <chrono>
#include <new>
#include <thread>

#include "forth_fixture.h"

using System = ForthFixture;

TEST_F(System, ResultAndTypeNames) {
    struct Row { int code; const char *name; } rows[] = {
        {0, "ok"}, {1, "exit inner"}, {3, "pause"}, {5, "bye"}, {6, "user(0)"}, {7, "user(1)"},
        {-5, "unknown(-5)"}, {-79, "unknown(-79)"}, {-80, "error"}, {-83, "execution aborted"},
        {-99, "underflow"}, {-100, "user(0)"}, {-101, "user(-1)"},
    };
    for (const Row &r : rows) EXPECT_STREQ(fs_get_result_string(&sys, r.code), r.name) << r.code;
    struct TRow { int32_t type; const char *name; } types[] = {
        {0, "nil"}, {5, "word"}, {9, "ref"}, {10, "user"}, {11, "USER+1"}, {-1, "invalid"},
    };
    for (const TRow &t : types) EXPECT_STREQ(fs_get_type_name(&sys, t.type), t.name) << t.type;
}

TEST_F(System, NestedRunAborts) {
    EXPECT_EQ(eval("1 run-nested 2"), FS_ERR_ABORTED);
    EXPECT_EQ(stack(), "i:1");
}

TEST_F(System, NegativeResultSticksUntilReset) {
    EXPECT_EQ(eval("drop"), FS_ERR_UNDERFLOW);
    EXPECT_EQ(eval("7"), FS_ERR_UNDERFLOW);
    EXPECT_EQ(stack(), "");
    fs_reset(&sys);
    EXPECT_EQ(eval("7"), 0);
    EXPECT_EQ(stack(), "i:7");
}

TEST_F(System, ErrorKeepsStateForTheReport) {
    ASSERT_EQ(eval(": inner drop drop ; : outer 5 inner ;"), 0);
    EXPECT_EQ(eval("outer"), FS_ERR_UNDERFLOW);
    EXPECT_STREQ(fs_get_last_token(&sys), "outer");
    EXPECT_STREQ(dict_get_name(sys.current), "drop");
    EXPECT_EQ(fs_rdepth(&sys), 3);  // into outer, into inner, and the input's own
    fs_reset(&sys);
    EXPECT_EQ(fs_rdepth(&sys), 0);
    EXPECT_STREQ(fs_get_last_token(&sys), "<no token>");
}

TEST_F(System, YieldAndResume) {
    ASSERT_EQ(eval(": slow 1 yield 2 yield 3 ;"), 0);
    EXPECT_EQ(eval("slow 4"), FS_RESULT_PAUSE);
    EXPECT_EQ(stack(), "i:1");
    EXPECT_EQ(fs_run(&sys), FS_RESULT_PAUSE);
    EXPECT_EQ(fs_run(&sys), 0);
    EXPECT_EQ(stack(), "i:1 i:2 i:3 i:4");
    EXPECT_EQ(fs_rdepth(&sys), 0);
}

TEST_F(System, ThrowOneEndsCleanly) {
    ASSERT_EQ(eval(": t 5 1 throw 6 ;"), 0);
    EXPECT_EQ(eval("t 7"), 0);
    EXPECT_EQ(stack(), "i:5");
    EXPECT_EQ(fs_rdepth(&sys), 0);
    EXPECT_EQ(stack_depth(&sys.input), 0);
    EXPECT_EQ(eval("8"), 0);
    EXPECT_EQ(stack(), "i:5 i:8");
    EXPECT_EQ(eval("9 throw"), 9);
    EXPECT_STREQ(fs_get_result_string(&sys, 9), "user(3)");
}

TEST_F(System, EmptyInputAndNestedEvaluate) {
    fs_push_int(&sys, 1);
    EXPECT_EQ(eval(""), 0);
    EXPECT_EQ(stack(), "i:1");
    ASSERT_EQ(eval(": ev \"2 3\" evaluate 4 ; ev 5"), 0);
    EXPECT_EQ(stack(), "i:1 i:2 i:3 i:4 i:5");
    EXPECT_EQ(stack_depth(&sys.input), 0);
}

TEST_F(System, LineNumbers) {
    EXPECT_EQ(eval("1\r\n2\r\n  oops 3"), FS_ERR_NOT_FOUND);
    EXPECT_EQ(fs_get_current_line_number(&sys), 3);
    fs_reset(&sys);
    EXPECT_EQ(eval("1\n\n2\nbad"), FS_ERR_NOT_FOUND);
    EXPECT_EQ(fs_get_current_line_number(&sys), 4);
    fs_reset(&sys);
    EXPECT_EQ(fs_get_current_line_number(&sys), 0);
}

TEST_F(System, RegistrationTableAndArguments) {
    static const fs_func_row rows[] = {
        {"t.add3", [](fs_system *s) { int32_t c = fs_pop_int(s), b = fs_pop_int(s), a = fs_pop_int(s); fs_push_int(s, a + b + c); }, 0},
        {"t.greet", [](fs_system *s) { std::string n = fs_pop_str(s); fs_push_string(s, ("hi " + n).c_str()); }, 0},
        {"t.half", [](fs_system *s) { fs_push_float(s, fs_pop_float(s) / 2); }, 0},
        {"t.user", [](fs_system *s) { static int rec; fs_push_user(s, &rec, 1); }, 0},
        {"t.isuser", [](fs_system *s) { fs_push_int(s, fs_pop_user_of(s, 1) != nullptr); }, 0},
    };
    static const fs_int_row ints[] = {{"T.SEVEN", 7}, {"T.MINUS", -1}};
    static const fs_string_row strs[] = {{"t.name", "zed"}};
    EXPECT_EQ(fs_register_funcs(&sys, rows), 5);
    EXPECT_EQ(fs_register_ints(&sys, ints), 2);
    EXPECT_EQ(fs_register_strings(&sys, strs), 1);
    EXPECT_EQ(eval("1 2 T.SEVEN t.add3 t.name t.greet 5 t.half T.MINUS t.user dup t.isuser swap drop 3 t.isuser"), 0);
    EXPECT_EQ(stack(), "i:10 s:\"hi zed\" f:2.5 i:-1 i:1 i:0");
    EXPECT_EQ(fs_depth(&sys), 6);
}

TEST_F(System, RegistrationRefusals) {
    EXPECT_EQ(fs_register_func(&sys, nullptr, fs_if, 0), FS_ERR_NULL);
    EXPECT_EQ(fs_register_func(&sys, "x", nullptr, 0), FS_ERR_NULL);
    fs_reset(&sys);
    ASSERT_EQ(eval(": open"), 0);  // a definition left open
    EXPECT_EQ(fs_register_var(&sys, "v", 0), FS_ERR_NESTED_COMPILE);
    EXPECT_EQ(fs_find_word_handle(&sys, "v"), nullptr);
    fs_reset(&sys);
    EXPECT_EQ(eval(": t [ register-inside ] ;"), FS_ERR_NESTED_COMPILE);
}

TEST_F(System, Forget) {
    ASSERT_EQ(eval(": a 1 ; : b 2 ; : c 3 ;"), 0);
    ASSERT_EQ(eval("forget b"), 0);
    EXPECT_NE(fs_find_word_handle(&sys, "a"), nullptr);
    EXPECT_EQ(fs_find_word_handle(&sys, "b"), nullptr);
    EXPECT_EQ(fs_find_word_handle(&sys, "c"), nullptr);
    // inside a definition
    EXPECT_EQ(eval(": f 'forget ; ' a f"), FS_ERR_ABORTED);
    fs_reset(&sys);
    EXPECT_NE(fs_find_word_handle(&sys, "a"), nullptr);
    // a word of an attached dictionary is protected
    fs_dict *other = dict_create(0);
    dict_add_word(other, "shared", nullptr, 0)->exec = code_fatal;
    ASSERT_EQ(fs_dict_attach(&sys, other), 1);
    dict_release(other);
    EXPECT_EQ(fs_get_shared_count(&sys), 1);
    EXPECT_EQ(eval("forget shared"), FS_ERR_PROTECTED);
}

TEST_F(System, VocabulariesAndSearchOrder) {
    fs_voc_new(&sys, 8);
    ASSERT_EQ(eval(": game ; : x 1 ; ' game"), 0);
    fs_voc_set_compile(&sys, -1);
    ASSERT_EQ(eval(": x 2 ; : only-in-game 3 ;"), 0);
    fs_voc_clear_compile(&sys);
    EXPECT_EQ(eval("only-in-game"), FS_ERR_NOT_FOUND);
    fs_reset(&sys);  // also clears the search order
    fs_push_word(&sys, "game");
    fs_voc_push(&sys, -1);
    fs_pop(&sys);
    EXPECT_EQ(fs_voc_depth(&sys), 1);
    ASSERT_EQ(eval("x only-in-game"), 0);
    EXPECT_EQ(stack(), "i:2 i:3");
    fs_voc_pop(&sys);
    fs_pop(&sys);
    ASSERT_EQ(eval("x"), 0);
    EXPECT_EQ(stack(), "i:2 i:3 i:1");
    // forgetting the vocabulary word leaves a stale entry that acts as global
    fs_push_word(&sys, "game");
    fs_voc_push(&sys, -1);
    fs_pop(&sys);
    ASSERT_EQ(eval("forget game"), 0);
    EXPECT_EQ(eval("only-in-game"), FS_ERR_NOT_FOUND);
}

TEST_F(System, OutsideARunRaisesOnlyRecord) {
    fs_pop(&sys);
    EXPECT_EQ(sys.last_result, FS_ERR_UNDERFLOW);
    EXPECT_EQ(fs_pop_int(&sys), 0);
    EXPECT_STREQ(fs_pop_string(&sys), "");
    fs_reset(&sys);
    EXPECT_EQ(sys.last_result, 0);
}

TEST_F(System, PoppedTextIsOwned) {
    fs_push_string(&sys, "first");
    fs_push_string(&sys, "second");
    std::string a = fs_pop_str(&sys);
    const char *b = fs_pop_string(&sys);
    EXPECT_EQ(a, "second");
    EXPECT_STREQ(b, "first");  // still valid after its value is gone
}

TEST_F(System, StepRunsOneCell) {
    ASSERT_EQ(fs_load_input(&sys, "1 2"), 0);
    EXPECT_EQ(fs_step(&sys), FS_RESULT_STEP);  // INTERPRET: one token
    EXPECT_EQ(stack(), "i:1");
    int r;
    while ((r = fs_step(&sys)) == FS_RESULT_STEP) {}
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stack(), "i:1 i:2");
}

TEST_F(System, Handles) {
    ASSERT_EQ(eval(": h 77 ;"), 0);
    fs_handle h = fs_word_to_handle(fs_find_word_handle(&sys, "h"));
    fs_push_handle(&sys, h);
    EXPECT_EQ(fs_pop_handle(&sys), h);
    fs_load_word(&sys, fs_handle_to_word(h));
    EXPECT_EQ(fs_run(&sys), 0);
    EXPECT_EQ(stack(), "i:77");
}

// Every kind of endless run meets the step bound; the system runs on after it.
TEST_F(System, StepBudgetStopsEndlessRuns) {
    ASSERT_EQ(eval(": spin begin again ; : wait begin 0 until ; : held begin 1 while repeat ; "
                   ": count -2147483647 for next ;"),
              0);
    fs_set_budget(&sys, 100000, 0);
    for (const char *text : {"spin", "wait", "held", "count"}) {
        SCOPED_TRACE(text);
        out.clear();
        EXPECT_EQ(eval(text), FS_ERR_USER);
        EXPECT_NE(out.find("ERROR: script ran too long"), std::string::npos) << out;
        fs_reset(&sys);
        EXPECT_EQ(eval("3 4"), 0);
        EXPECT_EQ(stack(), "i:3 i:4");
        fs_reset(&sys);
    }
    // a bounded count stays within it
    EXPECT_EQ(eval(": t 0 begin dup 3 < while 1 + repeat ; t"), 0);
    EXPECT_EQ(stack(), "f:3");  // this test system's + is the float one
}

// Natives that take their time: a nap without a poll (a check every 1,024
// counted steps would come after 20 s of them), and a 30 s loop that polls.
void fsystem_nap(fs_system *) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
void fsystem_long_loop(fs_system *s) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        fs_interrupt_poll(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
void fsystem_no_memory(fs_system *) { throw std::bad_alloc(); }

// The time limit and the host's interrupt stop every kind of run however slow
// its words; an allocation that fails is a script error. The system runs on.
TEST_F(System, TimeBudgetAndInterruptStopARun) {
    fs_register_func(&sys, "nap", fsystem_nap, 0);
    fs_register_func(&sys, "long-loop", fsystem_long_loop, 0);
    fs_register_func(&sys, "no-memory", fsystem_no_memory, 0);
    ASSERT_EQ(eval(": spin begin again ; : naps begin nap again ;"), 0);
    struct Row { const char *text; bool interrupt; int result; const char *printed; } rows[] = {
        {"spin", false, FS_ERR_USER, "ERROR: script ran too long"},
        {"naps", false, FS_ERR_USER, "ERROR: script ran too long"},
        {"long-loop", false, FS_ERR_USER, "ERROR: script ran too long"},
        // no bound, but the host asks to end: the poll stops the run
        {"spin", true, FS_ERR_USER, "ERROR: script interrupted"},
        {"naps", true, FS_ERR_USER, "ERROR: script interrupted"},
        {"long-loop", true, FS_ERR_USER, "ERROR: script interrupted"},
        {"1 no-memory", false, FS_ERR_OUT_OF_MEMORY, ""},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.text) + (r.interrupt ? " interrupted" : " timed"));
        fs_reset(&sys);
        out.clear();
        host.interrupted = r.interrupt ? +[](void *) { return 1; } : nullptr;
        fs_set_budget(&sys, 0, r.interrupt ? 0 : 50);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(eval(r.text), r.result);
        // generous against the 50 ms the limit and the poll take
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_NE(out.find(r.printed), std::string::npos) << out;
        fs_reset(&sys);
        EXPECT_EQ(eval("3 4"), 0);
        EXPECT_EQ(stack(), "i:3 i:4");
    }
    host.interrupted = nullptr;
}

// A native that stays until the watchdog has asked for a check: each call
// spans one of its pokes.
void fsystem_until_poked(fs_system *s) {
    while (fs_budget_ref(s).load(std::memory_order_relaxed) > 0) std::this_thread::yield();
}

// With both bounds set the watchdog's poke only makes the next check read the
// clock: the steps before it are counted as they were taken, not as a chunk.
TEST_F(System, PokesAreNotCountedAsSteps) {
    fs_register_func(&sys, "until-poked", fsystem_until_poked, 0);
    ASSERT_EQ(eval(": t 0 10 for until-poked 1 + next ;"), 0);
    fs_set_budget(&sys, 2000, 60000);
    EXPECT_EQ(eval("t"), 0) << out;
    EXPECT_EQ(stack(), "f:10");  // every call made
    fs_set_budget(&sys, 0, 0);
}
