// Input through the platform pump: events pushed into SDL's queue, one logic tick at a time.
#include <SDL.h>

#include <cstring>

#include "core_fixture.h"

using namespace core_test;

namespace {
// A test queues SDL events with the helpers, calls pump once to play a tick, checks the tables,
// then calls end_tick before the next one. The ASSERT in a helper leaves only that helper, so the
// test body itself runs on after a failed push.
struct Input : EngineTest {
    // One tick's worth of input handling, as the loop runs it.
    void pump() {
        // SDL's queue is emptied first, so that the update below sees this tick's events and not
        // those of the tick before.
        wrapper_handle_events();
        input_update_events();
    }
    // Drops what lasts one tick, the press and release bits and the pointer's state, but keeps
    // what is still held: bit 2 in keyevent and the pointer's down.
    void end_tick() { input_clear_events(); }
    void key(Uint32 type, SDL_Keycode sym, int repeat = 0) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.keysym.sym = sym;
        ev.key.repeat = static_cast<Uint8>(repeat);
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void text(const char *s) {
        SDL_Event ev{};
        ev.type = SDL_TEXTINPUT;
        // The event starts zeroed and the copy stops one byte short, so the text stays terminated
        // however long s is.
        std::strncpy(ev.text.text, s, sizeof ev.text.text - 1);
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void mouse_button(Uint32 type, int button, int x, int y) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.button = static_cast<Uint8>(button);
        ev.button.x = x;
        ev.button.y = y;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void motion(int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.x = x;
        ev.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
    void wheel(int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.y = y;
        ASSERT_EQ(SDL_PushEvent(&ev), 1);
    }
};
}  // namespace

// In keyevent, 1 is the press edge, 2 means held and 4 is the release edge. The edges add up
// within a tick, so a tap shorter than a tick is not lost even though keys already reads 0.
TEST_F(Input, PressAndReleaseInOneTick) {
    key(SDL_KEYDOWN, SDLK_a);
    key(SDL_KEYUP, SDLK_a);
    pump();
    EXPECT_EQ(keys[K_A], 0);
    EXPECT_EQ(keyevent[K_A], 1 | 4);  // a tap: pressed and released, not held
    EXPECT_EQ(input_keyspressed(), 1);
    end_tick();
    EXPECT_EQ(keyevent[K_A], 0);
    EXPECT_EQ(input_keyspressed(), 0);

    // Released, then pressed again within one tick: down, with both edges.
    key(SDL_KEYDOWN, SDLK_b);
    pump();
    end_tick();
    key(SDL_KEYUP, SDLK_b);
    key(SDL_KEYDOWN, SDLK_b);
    pump();
    EXPECT_EQ(keys[K_B], 1);
    EXPECT_EQ(keyevent[K_B], 1 | 2 | 4);
    end_tick();
    // Both edges are gone after the tick, and only the held bit of the second press remains.
    EXPECT_EQ(keyevent[K_B], 2);
}

TEST_F(Input, HeldKeyAcrossTicksAndRepeatsDropped) {
    key(SDL_KEYDOWN, SDLK_LEFT);
    pump();
    EXPECT_EQ(keys[K_LEFT], 1);
    // The first tick of a hold has press and held together, 1 + 2; later ticks have 2 alone, and
    // the tick of the release has 4 alone.
    EXPECT_EQ(keyevent[K_LEFT], 3);
    end_tick();
    key(SDL_KEYDOWN, SDLK_LEFT, 1);  // auto-repeat
    pump();
    EXPECT_EQ(keyevent[K_LEFT], 2);
    // A repeat must not count as a new press, or a held key would fire again and again.
    EXPECT_EQ(input_keyspressed(), 0);
    end_tick();
    key(SDL_KEYUP, SDLK_LEFT);
    pump();
    EXPECT_EQ(keys[K_LEFT], 0);
    EXPECT_EQ(keyevent[K_LEFT], 4);
    end_tick();
    EXPECT_EQ(keyevent[K_LEFT], 0);
}

// In mouse_state, state gathers the tick's bits (1 press, 2 motion, 4 release), while down lasts
// until the release. Left is slot 0, right is slot 2, and the wheel uses slots 3 and 4.
TEST_F(Input, PointerPressMotionAndWheel) {
    mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    motion(30, 40);
    pump();
    EXPECT_EQ(mouse_state[0].state, 1);  // motion does not overwrite the press
    EXPECT_EQ(mouse_state[0].down, 1);
    // The position still follows the motion, although the state shows only the press.
    EXPECT_EQ(mouse_state[0].x, 30);
    EXPECT_EQ(mouse_state[0].y, 40);
    EXPECT_EQ(keyevent[K_MOUSE], 0);  // pointers stay out of the key tables
    end_tick();
    EXPECT_EQ(mouse_state[0].state, 0);
    EXPECT_EQ(mouse_state[0].down, 1);

    motion(5, 6);
    mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6);
    mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 7, 8);
    pump();
    // With no press before it in this tick, the motion does leave its bit, and the release adds to
    // it: 2 + 4 = 6. Compare the first tick, where the press came first.
    EXPECT_EQ(mouse_state[0].state, 2 | 4);
    EXPECT_EQ(mouse_state[0].down, 0);
    EXPECT_EQ(mouse_state[2].state, 1);
    EXPECT_EQ(mouse_state[2].down, 1);
    end_tick();

    motion(1, 1);
    mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    pump();
    EXPECT_EQ(mouse_state[0].state, 3);  // motion then press
    end_tick();

    // A wheel turn reads as a press in a slot of its own: positive amounts go to 3, and the rest,
    // zero included, to 4.
    struct Row { int amount, slot; } rows[] = {{1, 3}, {-1, 4}, {0, 4}};
    for (auto &r : rows) {
        wheel(r.amount);
        pump();
        EXPECT_EQ(mouse_state[r.slot].state, 1) << r.amount;
        end_tick();
    }
}

// Key presses and typed characters share one ring. A key record has its code and, for a plain
// letter, index 0; a character record has code 0 and the character in index. Reading takes the
// newest record first, so b, a, K_A come out in the reverse of the order they went in.
TEST_F(Input, TypedKeysComeOutNewestFirst) {
    key(SDL_KEYDOWN, SDLK_a);
    text("a");
    text("b");
    text("\xc3\xa9");  // a two-byte text is not one character: ignored
    pump();
    INPUT_EVENT e;
    input_get_key_event(&e);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.index, 'b');
    input_get_key_event(&e);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.index, 'a');
    input_get_key_event(&e);
    EXPECT_EQ(e.code, K_A);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.kind, INPUT_EVENT_PRESS);
    end_tick();

    text("x");
    text("y");
    key(SDL_KEYDOWN, SDLK_RETURN);
    pump();
    // Enter went in last, so it is on top; taking it uncovers y, then x.
    EXPECT_EQ(input_get_key(), K_ENTER);
    EXPECT_EQ(input_get_key_ascii(), 'y');
    EXPECT_EQ(input_get_key_ascii(), 'x');
}

TEST_F(Input, EmptyTypedRingGivesNothingAndStaysPut) {
    INPUT_EVENT *before = input_peek_key_event();
    EXPECT_EQ(input_get_key(), 0);
    EXPECT_EQ(input_get_key_ascii(), 0);
    // Reading an empty ring must not move its position, or the q added next would not be the
    // record found.
    EXPECT_EQ(input_peek_key_event(), before);
    input_add_key_ascii('q');
    input_update_events();
    EXPECT_EQ(input_get_key_ascii(), 'q');
}

TEST_F(Input, FullQueueDropsTheNewcomer) {
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_PRESS;
    e.code = K_B;
    // The ring takes one record fewer than its size, and a successful add returns something above
    // -1.
    for (int i = 0; i < INPUT_RING_SIZE - 1; ++i) ASSERT_GT(input_add_event(&e), -1) << i;
    e.code = K_C;
    EXPECT_EQ(input_add_event(&e), -1);
    EXPECT_EQ(input_update_events(), INPUT_RING_SIZE - 1);  // the queue kept its records
    // B down and C up shows that the new record was refused and no older one was overwritten to
    // make room.
    EXPECT_EQ(keys[K_B], 1);
    EXPECT_EQ(keys[K_C], 0);

    e.code = K_COUNT;  // outside the key range: skipped
    input_add_event(&e);
    e.code = -3;
    input_add_event(&e);
    // A code indexes the key tables, so K_COUNT and -3 must be dropped before they reach them;
    // neither is counted as handled.
    EXPECT_EQ(input_update_events(), 0);
}

TEST_F(Input, KeyNamesAndKeySymbols) {
    struct Name { int code; const char *name; } names[] = {
        {K_NONE, "NONE"}, {K_ESC, "ESC"}, {K_0, "0"}, {K_A, "A"}, {K_Z, "Z"}, {K_F12, "F12"},
        {K_KP_ENTER, "KP ENTER"}, {K_BACKSLASH, "\\"}, {K_INSERT, "INSERT"}, {K_COUNT, "INVALID"}, {-1, "INVALID"},
    };
    for (auto &n : names) EXPECT_STREQ(input_name(n.code), n.name) << n.code;
    // The raw table has a marker entry at K_COUNT, so a name missing or added before it would
    // shift the marker and fail here. Callers of input_name get INVALID for that code instead.
    EXPECT_STREQ(keynames_[K_COUNT], "K_COUNT");

    // Several symbols may share a key, as colon and quote do, and a symbol with no key of its own
    // gives K_NONE.
    struct Sym { SDL_Keycode sym; int code; } syms[] = {
        {SDLK_BACKSPACE, K_BS}, {SDLK_RETURN, K_ENTER}, {SDLK_9, K_9}, {SDLK_z, K_Z}, {SDLK_COLON, K_QUOTE},
        {SDLK_QUOTE, K_QUOTE}, {SDLK_LEFTPAREN, K_LPAREN}, {SDLK_EQUALS, K_EQUALS}, {SDLK_LEFTBRACKET, K_LBRACKET},
        {SDLK_BACKQUOTE, K_TILDE}, {SDLK_F1, K_F1}, {SDLK_PAGEDOWN, K_PGDN}, {SDLK_KP_0, K_KP_0},
        {SDLK_KP_9, K_KP_9}, {SDLK_KP_DIVIDE, K_KP_SLASH}, {SDLK_LALT, K_LALT}, {SDLK_AMPERSAND, K_NONE},
        {SDLK_CAPSLOCK, K_NONE},
    };
    for (auto &s : syms) EXPECT_EQ(wrapper_key_code(s.sym), s.code) << s.sym;

    // Enter, backspace and delete carry their characters.
    key(SDL_KEYDOWN, SDLK_BACKSPACE);
    key(SDL_KEYDOWN, SDLK_DELETE);
    pump();
    INPUT_EVENT e;
    // Delete was pressed last, so its 127 is read before backspace's 8.
    EXPECT_EQ(input_get_key_event(&e)->index, 127);
    EXPECT_EQ(input_get_key_event(&e)->index, 8);
}

TEST_F(Input, QuitEventAndFocus) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&ev);
    pump();
    EXPECT_EQ(zov_has_focus(), 0);
    ev.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&ev);
    pump();
    EXPECT_EQ(zov_has_focus(), 1);
    EXPECT_EQ(zov_is_quit(), 0);
    // The event is cleared before reuse so that no window data is left in it.
    ev = SDL_Event{};
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
    pump();
    // Quit was still 0 after both focus changes, so it is the SDL_QUIT event that raises it.
    EXPECT_EQ(zov_is_quit(), 1);
    zov_exit();
}
