/*
 * Drives the shell's frame loop, event queue and state stack through their public calls and checks
 * what comes out. The fixture boots the sample scripts and puts its own event word in place, so
 * posted events land in one list, while small states and buttons write their enter, leave, render
 * and click notes to another. Time is the global tick, set by hand to 100 before each test, and
 * the guards and once-per-tick rules are measured from it. Input is faked by writing the key and
 * mouse arrays just before a frame is run. Much of what is touched is global, so several tests put
 * buttons, scale or flags back at their end.
 */
#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/cursor.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/road.h"
#include "src/game.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/charmake.h"
#include "src/thing.h"
#include "src/main_title.h"
#include "src/tiledef.h"
#include "src/settings.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "world_kit.h"

namespace {

// Shared by the states and the buttons below, so one list shows the order across both. Tests clear
// it after their setup switches, or the first enter would be in the expected list.
std::vector<std::string> trace;
void note(const std::string &s) { trace.push_back(s); }

// The second member of the state is left null; the arguments follow in the order enter, render,
// leave, which is not the order of this function's parameters.
STATE make_state(void (*enter)(), void (*leave)(), void (*render)() = nullptr) { return STATE{enter, nullptr, render, leave}; }
STATE st_a = make_state([] { note("enter a"); }, [] { note("leave a"); }, [] { note("render a"); });
STATE st_b = make_state([] { note("enter b"); }, [] { note("leave b"); }, [] { note("render b"); });
STATE st_title = make_state([] { note("enter title"); }, nullptr);

std::vector<int32_t> delivered;
// Lets a test act from inside a delivery, for example to post another event while the queue is
// being emptied. It is null between tests, as SetUp clears it.
void (*on_event)(int32_t) = nullptr;
// The scripts' main-event word for these tests: records the event number.
void word_record_event(fs_system *sys) {
    int32_t e = fs_get_int(sys, -1);
    // Recorded before the hook runs, so the list shows arrival order even when the hook posts
    // more.
    delivered.push_back(e);
    if (on_event) on_event(e);
}

// Eight slots on the real pool with the synthesizer on, for the shell's own sounds.
struct SoundsOn {
    // The pool is emptied and sized before the synthesizer setting goes on, so sounds started in
    // the test find eight free slots. The destructor turns the setting off first and then clears
    // the pool, leaving later tests silent.
    SoundsOn() {
        synth_effects_reset();
        synth_effects_init(8, 10);
        sounds_reset();
        zov_settings.synth_on = 1;
    }
    ~SoundsOn() {
        zov_settings.synth_on = 0;
        synth_effects_reset();
        sounds_reset();
    }
};

// The slot of a patch that is claimed and still held, or null.
SYNTH_EFFECT_STATE *held_slot(SYNTH_EFFECT_FN patch) {
    // Compares with the value that registering the patch returns, since that is what a slot stores
    // as its callback. A slot that was let go has sync_wait 0 and is passed over even if its
    // callback still matches.
    for (int k = 0; k < synth_effects_max(); ++k) {
        SYNTH_EFFECT_STATE *fx = synth_effect_get(k);
        if (fx->callback == synth_effect_register(patch) && fx->sync_wait) return fx;
    }
    return nullptr;
}

// Fixture for the shell tests. The tick starts at 100, which is why the click guard rows below
// count from 100 plus an offset.
class Shell : public testing::Test {
protected:
    void SetUp() override {
        trace.clear();
        zov_ticks = 100;
        kit::boot_scripts();
        // The scripts must be booted before the word can be registered, and the word must exist
        // before its handle can be looked up. The list is cleared after that, so nothing from the
        // boot is counted.
        fs_register_func(script_get_sys(), "record-event", word_record_event, 0);
        main_register_event_handle(script_find_word_handle("record-event"));
        delivered.clear();
        on_event = nullptr;
    }
    void TearDown() override { script_reset(); }
};

TEST_F(Shell, QueueDeliversInOrderAndDropsWhenFull) {
    // The numbers run 1 to 40 and start over, so none is 0, which delivery skips. The last, i =
    // 127, posts 127 % 40 + 1 = 8.
    for (int i = 0; i < MAIN_EVENT_QUEUE_SIZE; ++i) ASSERT_EQ(main_trigger_event(i % 40 + 1), 1);
    EXPECT_EQ(main_trigger_event_ex(MAIN_EVENT_NEW, 5), 0);  // the 129th
    // Delivery empties the whole queue in one call; the refused event must not appear among the
    // 128.
    main_deliver_events();
    ASSERT_EQ(delivered.size(), 128u);
    for (int i = 0; i < MAIN_EVENT_QUEUE_SIZE; ++i) EXPECT_EQ(delivered[i], i % 40 + 1);
    EXPECT_EQ(session.main_event_count, 0);
    EXPECT_EQ(main_trigger_event(MAIN_EVENT_NEW), 1);  // room again
}

TEST_F(Shell, EventPostedDuringDeliveryArrivesTheSameFrame) {
    // Posts only on the title event, so the event it adds does not post again and the delivery
    // comes to an end.
    on_event = [](int32_t e) {
        if (e == MAIN_EVENT_DO_TITLE) main_trigger_event(MAIN_EVENT_CYOA_END);
    };
    main_trigger_event(MAIN_EVENT_DO_TITLE);
    main_trigger_event(0);  // skipped
    main_trigger_event(MAIN_EVENT_DO_INFO);
    main_deliver_events();
    // The event posted from inside goes to the back of the queue, behind the info event that was
    // already waiting, and the 0 leaves no trace.
    EXPECT_EQ(delivered, (std::vector<int32_t>{MAIN_EVENT_DO_TITLE, MAIN_EVENT_DO_INFO, MAIN_EVENT_CYOA_END}));
    EXPECT_EQ(session.main_event_count, 0);
}

TEST_F(Shell, ClickGuardAfterASwitch) {
    main_state_switch(&st_a);
    // The switch happens at tick 100. Clicks at ticks 100 and 101 are swallowed and those at 102
    // and 105 go through, so a click that caused a switch cannot also hit the new screen.
    const struct { int after; int delivered; } rows[] = {{0, 0}, {1, 0}, {2, 1}, {5, 1}};
    for (const auto &r : rows) {
        zov_ticks = 100 + r.after;
        EXPECT_EQ(main_do_click(10, 10, 1), r.delivered) << r.after;
    }
}

TEST_F(Shell, SwitchClearsNoEscAndRecordsNull) {
    main_no_esc(1);
    main_state_switch(&st_a);
    EXPECT_EQ(main_is_no_esc(), 0);
    // a null state is recorded and ignored: the click guard's tick and no_esc stay
    main_no_esc(1);
    // Far past the guard of the switch at tick 100. Had the null switch stamped tick 500, the
    // click at the end of this test would be refused.
    zov_ticks = 500;
    main_state_switch(nullptr);
    EXPECT_STREQ(error_context_at(0)->function, "main_state_switch");
    EXPECT_EQ(error_context_at(0)->code, ERR_CODE_SURVIVED);
    EXPECT_EQ(state_current(), &st_a);
    EXPECT_EQ(main_is_no_esc(), 1);
    EXPECT_EQ(main_do_click(10, 10, 1), 1);  // a fresh switch would guard this tick
}

TEST_F(Shell, PushAndPop) {
    main_state_switch(&st_a);
    trace.clear();
    // Pushing the current state returns null and leaves the stack alone, so a pop later cannot
    // return to the same state twice.
    EXPECT_EQ(main_state_push(&st_a), nullptr);  // already current
    EXPECT_EQ(main_state_index(), 0);
    EXPECT_EQ(main_state_push(&st_b), &st_a);
    EXPECT_EQ(main_state_index(), 1);
    EXPECT_EQ(main_state_pop(), &st_b);
    EXPECT_EQ(state_current(), &st_a);
    // A push leaves the old state before it enters the new one, and a pop does the same the other
    // way round. The refused push added no note.
    EXPECT_EQ(trace, (std::vector<std::string>{"leave a", "enter b", "leave b", "enter a"}));
}

TEST_F(Shell, PopOfAnEmptyStackGoesToTheTitle) {
    // Must be set before the pop, as this is the state an empty stack falls back to.
    main_set_title_state(&st_title);
    main_state_switch(&st_a);
    main_state_pop();
    EXPECT_EQ(main_state_index(), 0);
    EXPECT_EQ(state_current(), &st_title);
    EXPECT_STREQ(error_context_at(0)->function, "main_state_pop");
}

// Draws the states below the current one: only a's render is noted, although b is current and has
// one too. A second call in the same tick returns 0 and draws nothing.
TEST_F(Shell, RenderStackOncePerTick) {
    main_state_switch(&st_a);
    main_state_push(&st_b);
    trace.clear();
    EXPECT_EQ(main_state_render_stack(), 1);
    EXPECT_EQ(main_state_render_stack(), 0);
    zov_ticks = 101;
    EXPECT_EQ(main_state_render_stack(), 1);
    EXPECT_EQ(trace, (std::vector<std::string>{"render a", "render a"}));
    // Buttons must be drawable again once the stack is done, or the current state would show none.
    EXPECT_EQ(buttons_set_draw_, 1);
}

// A state drawn beneath another knows it only while that draw lasts, and a
// draw a fault jumped out of leaves nothing for the ticks after it.
sigjmp_buf beneath_fault;
bool beneath_faults = false;
std::vector<int> beneath_seen;
// The flag is noted before the jump, so a draw that faults still leaves its sample for the check.
STATE st_beneath = make_state(nullptr, nullptr, [] {
    beneath_seen.push_back(main_state_rendering_beneath());
    if (beneath_faults) siglongjmp(beneath_fault, 1);
});

TEST_F(Shell, TheBeneathFlagLastsOnlyItsDrawAndItsTick) {
    main_state_switch(&st_beneath);
    main_state_push(&st_b);
    beneath_seen.clear();
    // The rows build on each other: each whole draw or read after a fault shows that the fault in
    // the row before left nothing behind. They must stay in this order with rising ticks.
    struct Row {
        const char *what;
        bool faults;
        int32_t tick;
        bool bottom;  // drawn by main_state_render_stack_bottom, else main_state_render_stack
        int after;    // the flag after the draw, in the same tick; -1 not read
    } rows[] = {
        {"a whole draw", false, 200, false, 0},
        {"a draw a fault left", true, 201, true, -1},
        {"the next tick's whole draw", false, 202, true, 0},
        {"a fault again", true, 203, false, -1},
        {"the next tick, before any draw", false, 204, false, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        zov_ticks = r.tick;
        beneath_faults = r.faults;
        // This row only reads the flag. Drawing first would set and clear it, and would hide one
        // left on by the fault at tick 203.
        if (r.tick == 204) {
            EXPECT_EQ(main_state_rendering_beneath(), 0);
            continue;
        }
        // Returns 0 when called directly, so the draw runs. A fault jumps back here with 1, which
        // skips the draw and goes on to the checks.
        if (sigsetjmp(beneath_fault, 1) == 0) {
            if (r.bottom) main_state_render_stack_bottom();
            else main_state_render_stack();
        }
        ASSERT_FALSE(beneath_seen.empty());
        EXPECT_EQ(beneath_seen.back(), 1);  // during its draw
        if (r.after >= 0) {
            EXPECT_EQ(main_state_rendering_beneath(), r.after);
        }
    }
    beneath_faults = false;
    // A jump out of a draw skips whatever the stack would have done after it, so the flag is put
    // back by hand for later tests.
    buttons_set_draw_ = 1;
}

TEST_F(Shell, TwentyFirstPushIsRecordedAndRefused) {
    // One state to start with and twenty to push. Static storage leaves their callbacks null and
    // keeps their addresses valid after the test, as the stack holds pointers to them.
    static STATE many[MAIN_STATE_STACK_SIZE + 1];
    main_state_switch(&many[0]);
    for (int i = 1; i <= MAIN_STATE_STACK_SIZE; ++i) main_state_push(&many[i]);
    EXPECT_EQ(main_state_index(), MAIN_STATE_STACK_SIZE);
    // The refused push must not leave the current state or enter the new one; the index and the
    // current state are checked for that.
    EXPECT_EQ(main_state_push(&st_a), nullptr);
    EXPECT_EQ(main_state_index(), MAIN_STATE_STACK_SIZE);
    EXPECT_EQ(state_current(), &many[MAIN_STATE_STACK_SIZE]);
    EXPECT_STREQ(error_context_at(0)->function, "main_state_push");
    EXPECT_EQ(error_context_at(0)->code, ERR_CODE_SURVIVED);
}

TEST_F(Shell, StateIndexWordLeavesOneEntryFree) {
    // The index is clamped to 0 through the stack size less one: 20 becomes 19 and -5 becomes 0.
    // At 19 there is still room for one push.
    main_state_set_index(MAIN_STATE_STACK_SIZE);
    EXPECT_EQ(main_state_index(), MAIN_STATE_STACK_SIZE - 1);
    main_state_set_index(-5);
    EXPECT_EQ(main_state_index(), 0);
}

TEST_F(Shell, HotKeysOnlyZeroToNine) {
    for (uint32_t &h : session.hotkeys) h = 0;  // the sample scripts register one of their own
    main_register_hotkey_script(0, 11);
    main_register_hotkey_script(9, 19);
    // Both are outside the ten slots and have to be ignored. If they were wrapped or clamped, 99
    // would replace the 11 or the 19.
    main_register_hotkey_script(10, 99);
    main_register_hotkey_script(-1, 99);
    EXPECT_EQ(session.hotkeys[0], 11u);
    EXPECT_EQ(session.hotkeys[9], 19u);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(session.hotkeys[i], 0u);
}

TEST_F(Shell, FrameRunsItsStepsInOrder) {
    // Two buttons in a row and player 0 pressing right: the cursor step moves and sounds.
    SoundsOn sounds;
    settings_defaults();
    buttons_init();
    for (int i = 0; i < 2; ++i) {
        // The buttons stand at x 100 and 200 in one row, and the cursor starts on the first, so
        // one step right ends at exactly 200.
        BUTTON *b = button_ex(0, 0, i, "B", nullptr);
        b->x = 100.0f + 100 * i;
        b->y = 50;
        b->hit_hw = b->hit_hh = 20;
    }
    cursor_init();
    cursor_reset_nearest(0, 100, 50);
    // Plays the part of a sound from the last tick. Its sync_wait of 1 is what the frame has to
    // clear.
    SYNTH_EFFECT_STATE *last_tick = sound_pip(1, 0);
    ASSERT_EQ(last_tick->sync_wait, 1);
    main_buttons_reset();
    main_services_reset();
    main_trigger_event(MAIN_EVENT_DO_TITLE);
    main_state_switch(&st_a);
    main_do_popup(0, "hello", 0);   // its first frame starts the sweep
    main_rumble_gui(0.06f, 0.5f);   // dies out in this frame
    zov_ticks = 101;                // odd: a new grain seed
    grainseed = 0;
    delivered.clear();
    // The frame reads both arrays: keys tells that the key is down, and keyevent 3 that it was
    // pressed in this tick.
    keys[K_RIGHT] = 1;
    keyevent[K_RIGHT] = 3;
    main_update_with_buttons(1);
    EXPECT_EQ(last_tick->sync_wait, 0);  // the sounds of the last tick were let go
    EXPECT_EQ(delivered, std::vector<int32_t>{MAIN_EVENT_DO_TITLE});
    EXPECT_NE(grainseed, 0u);
    EXPECT_EQ(gui_rumble_reset, 1);
    EXPECT_EQ(cursor[0].x, 200.0f);  // after the release: its sound waits for the next frame
    SYNTH_EFFECT_STATE *move = held_slot(sound_noise_fx);
    // The cursor's sound is still held after the frame. Had the release come after the cursor
    // step, this slot would have been let go with the old one.
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->freq2, 750.0f);
    main_buttons_reset();
    buttons_init();
}

TEST_F(Shell, EscAndQuitKeys) {
    main_set_title_state(&st_title);
    main_state_switch(&st_a);
    struct Row { bool ctrl, q, esc, no_esc; std::vector<int32_t> events; };
    // Quit comes before Esc when both are pressed in one frame, and the no-Esc flag holds back
    // both of them, not just Esc.
    const Row rows[] = {
        {false, false, true, false, {MAIN_EVENT_DO_ESC}},
        {true, true, false, false, {MAIN_EVENT_DO_QUIT}},
        {true, true, true, false, {MAIN_EVENT_DO_QUIT, MAIN_EVENT_DO_ESC}},
        {true, true, true, true, {}},
        {false, false, true, true, {}},
    };
    for (const Row &r : rows) {
        input_init();
        keys[K_LCTRL] = r.ctrl;
        if (r.q) keyevent[K_Q] = 3;
        if (r.esc) keyevent[K_ESC] = 3;
        main_no_esc(r.no_esc);
        delivered.clear();
        main_update_with_buttons(0);  // queues them
        // The flag only has to cover the frame that reads the keys. Input is cleared as well, so
        // the second frame delivers and queues nothing new.
        main_no_esc(0);
        input_init();
        main_update_with_buttons(0);  // delivers them
        EXPECT_EQ(delivered, r.events);
    }
}

TEST_F(Shell, GameClockHoldsWhilePausedOrDelayed) {
    main_update_with_buttons(0);
    EXPECT_EQ(game_ticks, 1);
    main_pause(1);
    main_update_with_buttons(0);
    EXPECT_EQ(game_ticks, 1);
    main_pause(0);
    // The count-down runs before the clock is checked. With 2, the first frame leaves 1 and holds
    // the clock, and the second reaches 0 and counts, so only one frame is lost.
    session.global_delay = 2;
    main_update_with_buttons(0);  // 2 -> 1, still held
    EXPECT_EQ(game_ticks, 1);
    main_update_with_buttons(0);  // 1 -> 0
    EXPECT_EQ(game_ticks, 2);
}

TEST_F(Shell, FrameSetsThePenToTheScreenScale) {
    wrapper_set_display_size(1920, 1080);
    // Starts the pen away from the expected value, so the 6 below can only come from the frame.
    turtle_set_scale(1, 1);
    main_update_with_buttons(0);
    EXPECT_EQ(global_scale, 6.0f);
    EXPECT_EQ(turtle.scalex, 6.0);
    EXPECT_EQ(turtle.scaley, 6.0);
    // Display size, layout and pen are global, so they are put back for the tests that follow.
    wrapper_set_display_size(640, 480);
    layout_reset();
    turtle_set_scale(1, 1);
}

// Buttons get other messages too; only clicks are noted.
int32_t note_click(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) note("click " + std::to_string(b->id));
    return 0;
}

BUTTON *placed_button(int32_t id, float x, float y) {
    BUTTON *b = button_ex(0, 0, id, "B", note_click);
    b->x = x;
    b->y = y;
    // Without offsets the hit area sits around x and y, so a test can aim by the numbers it
    // passed.
    b->x_offset = b->y_offset = 0;
    b->hit_hw = b->hit_hh = 20;
    return b;
}

TEST_F(Shell, StartCommandAndEscClickTheDefaultButtons) {
    settings_defaults();  // player 0 starts with SPACE
    buttons_init();
    main_set_default_start_button(placed_button(1, 100, 50));
    main_set_default_back_button(placed_button(2, 300, 50));
    main_state_switch(&st_a);
    // Each row sets its tick from the switch at 100. SPACE at 101 falls inside the click guard and
    // does nothing; at 102 it clicks. Enter is not this player's start key, so no default button
    // answers.
    const struct { int after; int key; std::vector<std::string> want; } rows[] = {
        {1, K_SPACE, {}},
        {2, K_SPACE, {"click 1"}},
        {2, K_ESC, {"click 2"}},
        {2, K_ENTER, {}},
    };
    for (const auto &r : rows) {
        zov_ticks = 100 + r.after;
        input_init();
        keys[r.key] = 1;
        keyevent[r.key] = 3;
        trace.clear();
        main_update_with_buttons(0);
        EXPECT_EQ(trace, r.want) << r.after << " " << r.key;
    }
    buttons_init();
}

TEST_F(Shell, PointerReleaseClicksTheButtonUnderIt) {
    buttons_init();
    placed_button(7, 100, 50);
    main_state_switch(&st_a);
    for (int after : {1, 2}) {
        zov_ticks = 100 + after;
        input_init();
        // A release at 105, 45 is 5 off the button's centre each way, inside its extent of 20. The
        // touch flag is set at both ticks, but the click only comes through at the second.
        mouse_state[0] = {105, 45, INPUT_EVENT_RELEASE, 0};
        trace.clear();
        main_update_with_buttons(1);
        EXPECT_EQ(screen_touch, 1);
        EXPECT_EQ(trace, after < 2 ? std::vector<std::string>{} : std::vector<std::string>{"click 7"}) << after;
    }
    buttons_init();
}

TEST_F(Shell, APausedScriptRunsOnAtTheNextFrame) {
    // The word pushes 1, stops at the yield and pushes 2 when resumed. Depth 1 therefore means
    // paused, and depth 2 that the frame ran the rest.
    script_do(": paused-word 1 yield 2 ; paused-word");
    fs_system *sys = script_get_sys();
    ASSERT_EQ(sys->last_result, FS_RESULT_PAUSE);
    ASSERT_EQ(fs_depth(sys), 1);
    main_update_with_buttons(0);
    EXPECT_EQ(fs_depth(sys), 2);
    EXPECT_EQ(fs_get_int(sys, -1), 2);
    EXPECT_LE(sys->last_result, FS_RESULT_EXIT_INNER);
    main_update_with_buttons(0);  // nothing left to run on
    EXPECT_EQ(fs_depth(sys), 2);
}

TEST_F(Shell, ResetRequestRunsTheTitlesFirstEntry) {
    main_set_title_state(&main_state_reenter);
    main_state_switch(&st_a);
    // Only asks for the reset; the work is done inside the next frame. The character maker is
    // cleared here so that its figure below must come from that work.
    main_do_sys_reset();
    charmake_reset();
    // Static, because the tap takes a plain function pointer and a lambda with captures would not
    // convert to one.
    static std::vector<int32_t> seen;  // the reboot brings the sample scripts' own event word
    seen.clear();
    script_set_event_tap([](int32_t e) { seen.push_back(e); });
    main_update_with_buttons(0);
    script_set_event_tap(nullptr);
    // The first entry's steps: the character maker's loading (its working figure, event 11), then the title's 2.
    EXPECT_EQ(charmake_dude()->charid, CHARMAKE_EDIT_ID);
    EXPECT_EQ(seen, (std::vector<int32_t>{MAIN_EVENT_DO_LOAD_CUSTCHARS, MAIN_EVENT_DO_TITLE}));
    EXPECT_EQ(state_current(), &main_state_reenter);
}

TEST_F(Shell, DeveloperKeysPulseAndReload) {
    SoundsOn sounds;
    main_state_switch(&st_a);
    session.console = 1;
    script_do(": hot-one 41 ;");
    // The word leaves 41 on the stack, which the end of the test reads to prove that the key ran
    // it and not just the pulse.
    main_register_hotkey_script(1, script_find_word_handle("hot-one"));
    // fade: the length the key leaves and its colour's blue and green; 0 leaves the fade alone
    struct Row { int key; uint8_t event; int fade; float blue, green; float d, filt; };
    const Row rows[] = {
        {K_1, 3, 0, 0, 0, 10.0f, 1046.528f * 0.5f},  // Ctrl+1 runs hot-key word 1
        {K_F1, 4, -30, 1, 0, 250.0f, 1046.528f * 0.75f},  // on release
        {K_F1, 3, 0, 0, 0, 0, 0},                         // not on press
        {K_F2, 3, -15, 0, 1, 0, 0},  // and the tile kinds again
    };
    // Emptied so that a defined door link at the end can only come from the reload on F2.
    std::memset(static_cast<void *>(tile_info_), 0, sizeof tile_info_);
    for (const Row &r : rows) {
        input_init();
        keys[K_LCTRL] = 1;
        keyevent[r.key] = r.event;
        game_reset();
        main_update_with_buttons(0);
        EXPECT_EQ(session.fade_to, r.fade) << r.key;
        if (r.fade) {
            EXPECT_EQ(session.fade_count, -r.fade) << r.key;  // the key comes after this frame's count-down
            EXPECT_EQ(session.fade_clr_b, r.blue) << r.key;
            EXPECT_EQ(session.fade_clr_g, r.green) << r.key;
            EXPECT_EQ(session.fade_clr_r, 0) << r.key;
        }
        // The frame lets go of older sounds before it reads the keys, so a slot held now was
        // claimed by this row. That is why the F1 press row finds none after the row before it
        // pulsed.
        SYNTH_EFFECT_STATE *pulse = held_slot(sound_pulse_fx);
        if (r.filt == 0) {
            EXPECT_EQ(pulse, nullptr) << r.key;
        } else {
            ASSERT_NE(pulse, nullptr) << r.key;
            EXPECT_EQ(pulse->d, r.d) << r.key;
            EXPECT_FLOAT_EQ(pulse->filt, r.filt) << r.key;
        }
    }
    EXPECT_EQ(fs_get_int(script_get_sys(), -1), 41);
    EXPECT_EQ(tile_info_[TILE_LINK_DOOR].defined, 1);
}

TEST_F(Shell, StartNewSelectsThePoolPostsNewAndStartsTheRoad) {
    // Selects the other pool first, so the check after the start shows a real change.
    main_select_custom_chars();
    main_do_start_new();
    EXPECT_EQ(game_characters, game.characters);
    ASSERT_EQ(session.main_event_count, 1);
    EXPECT_EQ(session.main_events[0].event, MAIN_EVENT_NEW);
    // The mode and the state change only once this frame has delivered the queued event.
    main_update_with_buttons(0);
    EXPECT_EQ(state_current(), &driving_state_resume);  // the road's segue
    EXPECT_EQ(game.mode, GAME_MODE_ROAD);
}

TEST_F(Shell, GameStartLayoutPostsLoadCustomCharacters) {
    main_do_gamestart_layout();
    main_deliver_events();
    EXPECT_EQ(delivered, (std::vector<int32_t>{MAIN_EVENT_DO_LOAD_CUSTCHARS}));
}

TEST_F(Shell, TextfillRunsTheEventWordWithTheTabAndCleansUp) {
    fs_system *sys = script_get_sys();
    fs_register_func(sys, "record-textfill", [](fs_system *s) {
        // The tab lies below the event number, which is on top as for every main event.
        delivered.push_back(fs_get_int(s, -2));
        delivered.push_back(fs_get_int(s, -1));
        fs_push_int(s, 99);  // left behind: dropped by the caller
    }, 0);
    main_register_event_handle(script_find_word_handle("record-textfill"));
    int32_t depth = fs_depth(sys);
    main_post_textfill_event(TEXTFILL_LOOT_TAB);
    EXPECT_EQ(delivered, (std::vector<int32_t>{TEXTFILL_LOOT_TAB, MAIN_EVENT_TEXTFILL}));
    // The caller restores the depth whatever the word leaves, here the arguments and the extra 99.
    EXPECT_EQ(fs_depth(sys), depth);
}

}  // namespace
