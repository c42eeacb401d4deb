/*
 * Drives the button list through creation, pointer events, ticks and drawing, and checks what the
 * callbacks and the plots receive. The fixture resets the drawing state and the list before each
 * test; a test then sets a grid, because positions and sizes come from the box and layout set
 * beforehand. Callbacks append to one shared list and answer clicks with a shared value, while
 * drawing is captured by a plot recorder. Tests clear these globals between steps, and call
 * buttons_update() where a new tick has to begin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "extras_fixture.h"
#include "framework/extras/buttons.h"

namespace {

// Every message a callback saw, with the button's id.
struct Seen {
    int32_t id, msg;
};
// Messages in order of arrival, across buttons. Creating a button with record() also adds an INIT
// entry, so tests either count it or clear the list after set-up.
std::vector<Seen> seen;
// What record() answers to a click. Tests change it to steer what follows the click, and SetUp()
// puts it back to 1.
int32_t click_answer = 1;

// Messages other than clicks get 0, which leaves the default handling alone: a nonzero answer to
// BUTTON_MSG_BACKING, for one, would suppress the backing plot.
int32_t record(BUTTON *b, int32_t msg) {
    seen.push_back({b->id, msg});
    return msg == BUTTON_MSG_CLICK ? click_answer : 0;
}

// The condition yields 0 or 1, so the sum counts matching entries since the list was last cleared.
int clicks_of(int32_t id) {
    int n = 0;
    for (const Seen &s : seen) n += s.id == id && s.msg == BUTTON_MSG_CLICK;
    return n;
}
int count_of(int32_t id, int32_t msg) {
    int n = 0;
    for (const Seen &s : seen) n += s.id == id && s.msg == msg;
    return n;
}

int entered = 0;
STATE target_state = {[] { ++entered; }, nullptr, nullptr, nullptr};

class Buttons : public ::testing::Test {
protected:
    void SetUp() override {
        // Pen scale 2 is part of the expected numbers below: the default shrink takes 2 pixels off
        // each side of a hit box, and a font scale of 1.5 becomes 3.
        extras_test::reset_gui(2);
        seen.clear();
        click_answer = 1;
        entered = 0;
    }
    // The recorder stays set after a test, so without this a later test's drawing would still land
    // in plots.
    void TearDown() override { sprite_set_plot_recorder(nullptr, nullptr); }

    // A 2 by 4 grid over the whole 480 x 320 window: cells of 240 x 80.
    static void grid() {
        // The box is in fractions of the window and the layout is columns, then rows: 480 / 2 by
        // 320 / 4.
        button_set_box(0, 0, 1, 1);
        button_set_layout(2, 4);
    }
};

TEST_F(Buttons, GridLayout) {
    grid();
    // Cell (1, 3) has its centre at (1.5 * 240, 3.5 * 80) = (360, 280). The hit half-sizes are
    // half the cell less 2: 120 - 2 and 40 - 2.
    BUTTON *b = button(1, 3, 5, "OK");
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->x, 360);
    EXPECT_FLOAT_EQ(b->y, 280);
    EXPECT_FLOAT_EQ(b->w, 240);
    EXPECT_FLOAT_EQ(b->h, 80);
    EXPECT_FLOAT_EQ(b->hit_hw, 118);
    EXPECT_FLOAT_EQ(b->hit_hh, 38);
    EXPECT_EQ(b->index, 0);
    EXPECT_EQ(b->id, 5);
    EXPECT_EQ(b->alignment, 1);
    EXPECT_FLOAT_EQ(b->bg.r, 0.5f);
    EXPECT_FLOAT_EQ(b->pulse_amount, 0.4f);

    // Fractional cells sit between cells; the box narrows the grid.
    button_set_box(0.5f, 0, 1, 0.5f);
    // The box now starts at x 240 and spans 240 x 160, so cells are 120 x 40. Column 0.5 adds 60
    // and half a cell another 60, giving a centre of 360.
    BUTTON *c = button(0.5f, 0, 6, nullptr);
    EXPECT_FLOAT_EQ(c->x, 240 + 60 + 60);
    EXPECT_FLOAT_EQ(c->y, 20);
    EXPECT_FLOAT_EQ(c->w, 120);
    EXPECT_FLOAT_EQ(c->h, 40);
    EXPECT_EQ(buttons_count(), 2);
    EXPECT_EQ(c->index, 1);

    // Without shrink the half-width is exactly 100 / 2. The explicit shrink of 3 is multiplied by
    // the pen scale of 2, so the half-height is 50 - 6 = 44.
    buttons_set_default_shrink(0);
    button_set_w(c, 100);
    EXPECT_FLOAT_EQ(c->hit_hw, 50);
    button_set_h_ex(c, 100, 3);
    EXPECT_FLOAT_EQ(c->hit_hh, 44);
}

TEST_F(Buttons, CreationCallsInitAndListIsBounded) {
    grid();
    buttons_set_action(record);
    button(0, 0, 1, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].msg, BUTTON_MSG_INIT);
    // One button exists already, so counting from 1 fills the list to exactly BUTTON_MAX. The next
    // creation gives null and leaves the count alone.
    for (int i = 1; i < BUTTON_MAX; ++i) ASSERT_NE(button(0, 0, i, nullptr), nullptr);
    EXPECT_EQ(button(0, 0, 999, nullptr), nullptr);
    EXPECT_EQ(buttons_count(), BUTTON_MAX);

    uint32_t g = buttons_generation();
    buttons_start();
    EXPECT_EQ(buttons_count(), 0);
    EXPECT_EQ(buttons_generation(), g + 1);
    seen.clear();
    button(0, 0, 1, nullptr);
    EXPECT_TRUE(seen.empty()) << "buttons_start clears the default action";
}

TEST_F(Buttons, HitBoxIsEdgeInclusive) {
    grid();
    BUTTON *b = button_ex(0, 0, 1, nullptr, record);  // centre (120, 40), half-sizes 118 x 38
    b->x_offset = 10;                                  // hit box moves with the offset: x 12..248
    struct Row {
        int x, y;
        bool hit;
    } rows[] = {
        {12, 40, true}, {248, 40, true}, {130, 2, true}, {130, 78, true},
        {11, 40, false}, {249, 40, false}, {130, 1, false}, {130, 79, false},
    };
    for (const Row &r : rows) {
        seen.clear();
        // A new tick clears the button's hit count and message, so rows do not affect each other.
        buttons_update();
        button_do_click(r.x, r.y, BUTTON_EVENT_RELEASE);
        EXPECT_EQ(clicks_of(1), r.hit ? 1 : 0) << r.x << "," << r.y;
        if (r.hit) {
            EXPECT_FLOAT_EQ(b->pointer_x, r.x);
            EXPECT_EQ(b->message, BUTTON_MSG_CLICK);
            EXPECT_FLOAT_EQ(b->pulse, 1.0f);
        }
    }
}

TEST_F(Buttons, LaterButtonFirstAndNoClickThrough) {
    grid();
    button_ex(0, 0, 1, nullptr, record);
    BUTTON *top = button_ex(0, 0, 2, nullptr, record);
    // Events go from the newest button to the oldest, so id 2 hears of the press before id 1.
    EXPECT_EQ(button_do_click(100, 40, BUTTON_EVENT_PRESS), 2);
    ASSERT_EQ(seen.size(), 4u);  // two inits, then the presses
    EXPECT_EQ(seen[2].id, 2);
    EXPECT_EQ(seen[3].id, 1);

    buttons_update();
    seen.clear();
    top->no_click_through = 1;
    button_do_click(100, 40, BUTTON_EVENT_PRESS);
    button_do_click(100, 40, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(count_of(2, BUTTON_MSG_PRESS), 1);
    EXPECT_EQ(clicks_of(2), 1);
    EXPECT_EQ(count_of(1, BUTTON_MSG_PRESS) + clicks_of(1), 0);

    // -1000 stops the walk just as well.
    buttons_update();
    seen.clear();
    top->no_click_through = 0;
    // The flag is off again, so the answer alone has to keep the click from id 1.
    click_answer = BUTTON_ANSWER_STOP;
    button_do_click(100, 40, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(clicks_of(2), 1);
    EXPECT_EQ(clicks_of(1), 0);
}

TEST_F(Buttons, ClickAnswersAndTargetStates) {
    grid();
    struct Row {
        bool with_callback;
        int32_t answer;
        // Entries expected per click; the loop clicks twice and so checks for double this number.
        int entered;
        float pulse;
    } rows[] = {
        {true, 1, 1, 0}, {true, 0, 0, 0}, {true, -1, 1, 0}, {false, 0, 1, 0},
    };
    // Answers 1 and -1 both let the target state be entered, 0 holds it back, and a button without
    // a callback enters it directly. With a target the pulse stays 0 in each case.
    for (const Row &r : rows) {
        buttons_start();
        entered = 0;
        click_answer = r.answer;
        BUTTON *b = button_ex(0, 0, 1, nullptr, r.with_callback ? record : nullptr);
        b->target = &target_state;
        button_do_click(100, 40, BUTTON_EVENT_RELEASE);
        button_do_click(100, 40, BUTTON_EVENT_RELEASE);
        EXPECT_EQ(entered, 2 * r.entered) << r.with_callback << " " << r.answer;
        EXPECT_FLOAT_EQ(b->pulse, r.pulse);
    }

    // Without a target, a positive answer pulses and a negative one does not.
    buttons_start();
    BUTTON *b = button_ex(0, 0, 1, nullptr, record);
    click_answer = -1;
    button_do_click(100, 40, BUTTON_EVENT_RELEASE);
    EXPECT_FLOAT_EQ(b->pulse, 0.0f);
    click_answer = 2;
    button_do_click(100, 40, BUTTON_EVENT_RELEASE);
    EXPECT_FLOAT_EQ(b->pulse, 1.0f);

    // Disabled or not clickable: nothing reaches the callback.
    for (int which = 0; which < 2; ++which) {
        // The first pass sets disabled and the second no_click, each on a fresh button.
        buttons_start();
        seen.clear();
        BUTTON *d = button_ex(0, 0, 1, nullptr, record);
        (which ? d->no_click : d->disabled) = 1;
        d->target = &target_state;
        entered = 0;
        button_do_click(100, 40, BUTTON_EVENT_PRESS);
        button_do_click(100, 40, BUTTON_EVENT_RELEASE);
        EXPECT_EQ(seen.size(), 1u);  // the init only
        EXPECT_EQ(entered, 0);
    }
}

TEST_F(Buttons, PressGuard) {
    grid();
    BUTTON *b = button_ex(0, 0, 1, nullptr, record);
    b->press_guard = 1;
    button_do_click_ex(100, 40, 0, 0, BUTTON_EVENT_PRESS);
    // The guard keeps pointer 0 as the owner of the press. Its number is stored plus 1, so that 0
    // can mean no pointer.
    button_do_click_ex(100, 40, 1, 0, BUTTON_EVENT_PRESS);
    EXPECT_EQ(count_of(1, BUTTON_MSG_PRESS), 1) << "a second press in the tick is ignored";
    EXPECT_EQ(b->press_device, 1);

    buttons_update();
    button_do_click_ex(110, 40, 1, 0, BUTTON_EVENT_MOTION);
    EXPECT_EQ(count_of(1, BUTTON_MSG_MOTION), 0) << "another pointer's motion";
    buttons_update();
    button_do_click_ex(110, 40, 0, 0, BUTTON_EVENT_MOTION);
    EXPECT_EQ(count_of(1, BUTTON_MSG_MOTION), 1);

    // A click event counts only from the pointer that pressed and moved; a release always.
    buttons_update();
    // Pointer 1's press was dropped above, so its click event is too. Pointer 0 pressed and moved,
    // so its click counts, and the fourth argument, 9, ends up in click_value.
    button_do_click_ex(110, 40, 1, 0, BUTTON_EVENT_CLICK);
    EXPECT_EQ(clicks_of(1), 0);
    buttons_update();
    button_do_click_ex(110, 40, 0, 9, BUTTON_EVENT_CLICK);
    EXPECT_EQ(clicks_of(1), 1);
    EXPECT_EQ(b->click_value, 9);
    EXPECT_EQ(b->press_device, 0) << "devices forget a finished click";
    EXPECT_EQ(b->click_device, 0);

    // A press and its release within one tick still click.
    buttons_update();
    seen.clear();
    // The guard blocks a second press in a tick but not the release that ends the first, so a
    // quick tap is not lost.
    button_do_click_ex(110, 40, 0, 0, BUTTON_EVENT_PRESS);
    button_do_click_ex(110, 40, 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(clicks_of(1), 1);
}

TEST_F(Buttons, HitLimit) {
    grid();
    BUTTON *b = button_ex(0, 0, 1, nullptr, record);
    // The limit is per tick: four motions raise hits to 4, but just two reach the callback.
    // buttons_update() sets the count back to 0.
    b->hit_limit = 2;
    for (int i = 0; i < 4; ++i) button_do_click(100, 40, BUTTON_EVENT_MOTION);
    EXPECT_EQ(count_of(1, BUTTON_MSG_MOTION), 2);
    EXPECT_EQ(b->hits, 4);
    buttons_update();
    EXPECT_EQ(b->hits, 0);
    EXPECT_EQ(b->message, 0);
}

TEST_F(Buttons, PulseDecaysPerTick) {
    // The expected steps assume 60 ticks a second: a pulse that loses 1 per second drops by 1/60
    // per tick.
    EXPECT_EQ(zov_logic_rate(), 60);
    grid();
    BUTTON *b = button_ex(0, 0, 1, nullptr, nullptr);
    button_do_click(100, 40, BUTTON_EVENT_RELEASE);
    ASSERT_FLOAT_EQ(b->pulse, 1.0f);
    float expect = 1.0f;
    int ticks = 0;
    // The cap of 100 ticks ends the loop if the pulse fails to reach 0.
    while (b->pulse > 0 && ticks < 100) {
        buttons_update();
        ++ticks;
        // The model loses a fifth per tick and snaps to 0 below 0.01, since repeated scaling alone
        // would leave a long tail.
        expect *= 0.8f;
        if (expect < 0.01f) expect = 0;
        ASSERT_NEAR(b->pulse, expect, 1e-5) << ticks;
    }
    EXPECT_EQ(ticks, 21);  // 0.8^20 is above 0.01, 0.8^21 below

    struct Row {
        uint8_t glow;
        float speed, start, after;
    } rows[] = {
        {0, 0, 1, 0},                    // speed 0 switches the pulse off
        {0, 2, 0.5f, 0},                 // fast pulses drop once below full
        {0, 2, 1, 1 - 24.0f / 60},       // and decay from full
        {1, 1, 1, 1 - 1.0f / 60},        // glowing buttons decay slowly
        {1, 1, 0.0101f, 0},
    };
    // Each row is one tick from a known pulse. In the last one 0.0101 - 1/60 would be negative, so
    // the pulse is held at 0.
    for (const Row &r : rows) {
        b->glow = r.glow;
        b->pulse_speed = r.speed;
        b->pulse = r.start;
        buttons_update();
        EXPECT_NEAR(b->pulse, r.after, 1e-6) << int(r.glow) << " " << r.speed << " " << r.start;
    }
}

// Backing draws: the pen scale and colour handed to each plot.
struct Plot {
    const SPRITE *s;
    int batch;
    // A copy of the global pen at the moment of the plot. Drawing restores the pen afterwards, so
    // reading it later would show the wrong scale.
    TURTLE pen;
};
// SetUp() does not empty this list, so the tests clear it themselves.
std::vector<Plot> plots;
void record_plot(const SPRITE *s, int, int batch, void *) { plots.push_back({s, batch, turtle}); }

TEST_F(Buttons, DrawBackingShrinksWithPulseButNotWhenGlowing) {
    sprites_reset();
    // Allocation order matters: after the reset the table sprite comes first and back right after
    // it, which is what backing 1 picks out.
    SPRITE *table = sprite_alloc();
    SPRITE *back = sprite_alloc();
    back->w = 8;
    back->h = 8;
    buttons_set_sprites(table);
    buttons_set_default_backing(1);
    grid();
    BUTTON *b = button_ex(0, 0, 1, nullptr, nullptr);  // hit half-sizes 118 x 38
    BUTTON *g = button_ex(1, 0, 2, nullptr, nullptr);
    g->glow = 1;
    g->bg_additive = 1;
    b->disabled = 1;
    button_do_click(100, 40, BUTTON_EVENT_PRESS);  // disabled: no pulse
    b->disabled = 0;
    // A full pulse with the default amount of 0.4 draws b at 1 - 0.4 = 0.6 of its size; g glows
    // and keeps its full size.
    b->pulse = 1;
    g->pulse = 1;
    buttons_set_fade(0.5f);
    sprite_set_plot_recorder(record_plot, nullptr);
    buttons_draw();
    ASSERT_EQ(plots.size(), 2u);
    EXPECT_EQ(plots[0].s, back);
    // The sprite is 8 wide and the backing 2 * 118 = 236, so the pen scale is 0.6 * 236 / 8 =
    // 17.7. For g it is 236 / 8 = 29.5.
    EXPECT_NEAR(plots[0].pen.scalex, 0.6 * 2 * 118 / 8, 1e-4);
    EXPECT_NEAR(plots[0].pen.scaley, 0.6 * 2 * 38 / 8, 1e-4);
    EXPECT_NEAR(plots[0].pen.x, 120, 1e-9);
    EXPECT_NEAR(plots[0].pen.y, 40, 1e-9);
    EXPECT_FLOAT_EQ(plots[0].pen.r, 0.5f);
    EXPECT_FLOAT_EQ(plots[0].pen.a, 0.5f);
    EXPECT_EQ(plots[0].batch, 0);
    EXPECT_NEAR(plots[1].pen.scalex, 2 * 118 / 8.0, 1e-4);
    // The additive backing goes to batch 1, the plain one to batch 0.
    EXPECT_EQ(plots[1].batch, 1);
    EXPECT_DOUBLE_EQ(turtle.scalex, 2) << "the pen is restored";

    // Highlighted and disabled colours; off-screen buttons are culled.
    plots.clear();
    b->highlighted = 1;
    g->disabled = 1;
    // The left edge is at 721 - 120 = 601, well past the window's 480, so no part of the button
    // can show.
    g->x = 480 + 240 + 1;
    buttons_draw();
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_FLOAT_EQ(plots[0].pen.r, 1.0f);

    // Only one button; an index past the list draws nothing and is recorded.
    plots.clear();
    g->x = 360;
    // Index 1 is g, back inside the window and still disabled, hence the disabled red of 0.3.
    buttons_draw_ex(0, 1);
    ASSERT_EQ(plots.size(), 1u);
    EXPECT_FLOAT_EQ(plots[0].pen.r, 0.3f);
    plots.clear();
    error_init_log();
    // Two buttons make 0 and 1 the valid indexes, so 2 is the first one out of range. Both calls
    // are logged, yet the count reads 1 because the first entry fills the empty slot.
    buttons_draw_ex(0, 2);
    buttons_draw_ex(0, 300);
    EXPECT_TRUE(plots.empty());
    EXPECT_EQ(error_log_count(), 1u);
    EXPECT_STREQ(error_context_at(0)->function, "buttons_draw_ex");
}

TEST_F(Buttons, BackingAnswerSkipsThePlot) {
    sprites_reset();
    SPRITE *table = sprite_alloc();
    sprite_alloc()->w = 8;
    buttons_set_sprites(table);
    buttons_set_default_backing(1);
    grid();
    // The comparison answers 1 to the backing message and 0 to the others; that 1 alone keeps the
    // backing from being plotted.
    button_ex(0, 0, 1, nullptr, [](BUTTON *, int32_t m) -> int32_t { return m == BUTTON_MSG_BACKING; });
    sprite_set_plot_recorder(record_plot, nullptr);
    buttons_draw();
    EXPECT_TRUE(plots.empty());
    plots.clear();
}

TEST_F(Buttons, BadIndexesAreChecked) {
    grid();
    BUTTON *b = button(0, 0, 1, nullptr);
    EXPECT_EQ(button_get(0), b);
    // With one button, 1 is the first index past the end. A bad index yields a spare button
    // without a callback instead of null, and writing to it leaves the real button's id at 1.
    for (int32_t i : {-1, 1, 300, -100000}) {
        BUTTON *s = button_get(i);
        ASSERT_NE(s, nullptr);
        EXPECT_NE(s, b);
        EXPECT_EQ(s->callback, nullptr);
        s->id = 77;  // writing to it is harmless
    }
    EXPECT_EQ(error_log_count(), 3u);  // four entries; the first fills the empty slot
    EXPECT_STREQ(error_context_at(0)->function, "button_get");
    EXPECT_EQ(b->id, 1);

    error_init_log();
    buttons_reset_to(-1);
    EXPECT_STREQ(error_context_at(0)->function, "buttons_reset_to");

    button(1, 0, 2, nullptr);
    // A negative count or one above the list's length changes nothing; a count of 1 keeps the
    // first button and drops the second.
    buttons_reset_to(-1);
    EXPECT_EQ(buttons_count(), 2);
    buttons_reset_to(5);
    EXPECT_EQ(buttons_count(), 2);
    buttons_reset_to(1);
    EXPECT_EQ(buttons_count(), 1);
}

// A callback that lays the screen out again must end the walk over the old list.
int32_t rebuild_answer = 0;
// Reads b before buttons_start() drops the list it belongs to. The two new buttons lie under the
// same point as the old ones, so a walk that carried on would hit them.
int32_t rebuild(BUTTON *b, int32_t msg) {
    seen.push_back({b->id, msg});
    if (msg == BUTTON_MSG_CLICK || msg == BUTTON_MSG_PRESS) {
        buttons_start();
        button_set_box(0, 0, 1, 1);
        button_set_layout(2, 4);
        button_ex(0, 0, 10, nullptr, record);
        button_ex(0, 0, 11, nullptr, record);
        return msg == BUTTON_MSG_CLICK ? rebuild_answer : 0;
    }
    return 0;
}

TEST_F(Buttons, WalkStopsWhenACallbackRebuiltTheList) {
    for (int32_t kind : {BUTTON_EVENT_RELEASE, BUTTON_EVENT_PRESS}) {
        for (int32_t answer : {0, 1}) {
            buttons_start();
            grid();
            button_ex(0, 0, 1, nullptr, record);
            button_ex(0, 0, 2, nullptr, record);
            // The newest button is reached first and replaces the list while ids 2 and 1 are still
            // waiting for the event.
            button_ex(0, 0, 3, nullptr, rebuild);
            seen.clear();
            rebuild_answer = answer;
            button_do_click(100, 40, kind);
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen[0].id, 3);
            for (const Seen &s : seen) {
                EXPECT_NE(s.id, 1) << kind << " " << answer;
                EXPECT_NE(s.id, 2);
                // New buttons may show up here through their creation alone; a press or click
                // would mean the old walk had gone on into the new list.
                if (s.id >= 10) {
                    EXPECT_EQ(s.msg, BUTTON_MSG_INIT);
                }
            }
            EXPECT_EQ(buttons_count(), 2);
            // After index 2 the old walk would have come to index 1, so an untouched button there
            // shows that nothing was written to the new list.
            EXPECT_EQ(button_get(1)->hits, 0);
            EXPECT_EQ(button_get(1)->press_device, 0);
        }
    }
}

TEST_F(Buttons, UpdateSendsTickMessageAndStopsOnANewList) {
    grid();
    button_ex(0, 0, 1, nullptr, record);
    button_ex(0, 0, 2, nullptr, [](BUTTON *b, int32_t m) -> int32_t {
        if (m == BUTTON_MSG_UPDATE) {
            buttons_start();
            button_set_box(0, 0, 1, 1);
            button_set_layout(2, 4);
        }
        return 0;
    });
    button_ex(0, 0, 3, nullptr, record);
    seen.clear();
    buttons_update();
    // Ticks run from oldest to newest, the reverse of clicks: id 1 is told before id 2 empties the
    // list, and id 3 is not reached.
    EXPECT_EQ(count_of(1, BUTTON_MSG_UPDATE), 1);
    EXPECT_EQ(count_of(3, BUTTON_MSG_UPDATE), 0);
}

TEST_F(Buttons, DefaultsAndBox) {
    // A button takes over the defaults when it is created, so they have to be set before the
    // button() call.
    buttons_fg(0.1f, 0.2f, 0.3f, 0.4f);
    buttons_set_pulse(0.2f, 2);
    buttons_set_click_defaults(1, 1, 1);
    buttons_set_fg_additive(1);
    grid();
    BUTTON *b = button(0, 0, 1, nullptr);
    EXPECT_FLOAT_EQ(b->fg.g, 0.2f);
    EXPECT_FLOAT_EQ(b->pulse_speed, 2);
    EXPECT_EQ(b->no_click, 1);
    EXPECT_EQ(b->press_guard, 1);
    EXPECT_EQ(b->fg_additive, 1);
    buttons_default_colours();
    EXPECT_FLOAT_EQ(button(0, 0, 2, nullptr)->fg.g, 1.0f);

    // The box is handed out for writing: element 2 is its right edge, and the getter sees the
    // change.
    button_box()[2] = 0.75f;
    EXPECT_FLOAT_EQ(button_box_right(), 0.75f);
    EXPECT_FLOAT_EQ(buttons_layout_w(), 2);
    EXPECT_FLOAT_EQ(buttons_layout_h(), 4);
    buttons_set_font_scale(1.5f);
    EXPECT_FLOAT_EQ(button(0, 0, 3, nullptr)->font_scale_x, 3.0f);

    BUTTON *l = button_label(0, 0, "x");
    EXPECT_EQ(l->no_click, 1);
    EXPECT_EQ(l->backing, 0);
}

}  // namespace
