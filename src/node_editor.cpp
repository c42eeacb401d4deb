/*
 * Runs a plane of boxes that the pointer creates, places, drags and frees, all held in the one
 * global record. Each update moves the view target by keys and drift, converts the pointer to
 * plane units, then handles release, press and drag in that order. The mode set by a press decides
 * what its release means: a click on empty plane makes or moves a fresh node, a click on the fresh
 * node places it, and a drag moves a node or the view. Rendering reads the same record and changes
 * only the pen, which it puts back.
 */
#include "src/node_editor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/input.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/glyphs.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/sounds.h"

// Used before their definitions below.
static int32_t btn_delete(BUTTON *b, int32_t msg);
static int check_for_node(float x, float y);

NODE_EDITOR node_editor;

namespace {

NODE_EDITOR &ne = node_editor;

void free_node(int id) {
    // Zeroing clears the id, and id 0 is what marks a slot free. Id 0 and ids out of range are
    // ignored, so callers may pass "none".
    if (id > 0 && id < NODE_SLOTS) std::memset(&ne.nodes[id], 0, sizeof ne.nodes[id]);
}

VEC2 pointer_window() {
    return {static_cast<float>(mouse_state[0].x), static_cast<float>(mouse_state[0].y)};
}

// A new node in the lowest free slot of 1..255; 0 when all are taken.
int create_node(VEC2 at) {
    // The id is a uint8_t, so the search ends at 255: an id of 256 would be stored as 0 and the
    // slot would still look free.
    for (int id = 1; id <= NODE_LAST; ++id) {
        NODE &n = ne.nodes[id];
        if (n.id) continue;
        n = NODE{static_cast<uint8_t>(id), at.x, at.y, 20, 12, 0.5f, 0.5f, 1.0f};
        return id;
    }
    return 0;
}

// held_node is the node under the pointer at release, 0 for empty plane. A drag has changed the
// mode by then, so dragging a fresh node moves it but does not place it.
void release(int held_node) {
    if (held_node == 0 && ne.mode == NODE_MODE_PRESSED) {
        if (ne.fresh) {
            ne.nodes[ne.fresh].x = ne.pointer.x;
            ne.nodes[ne.fresh].y = ne.pointer.y;
            bleep(0.5f);
        } else {
            // With no free slot the id is 0, which leaves both current and fresh at "none".
            const int id = create_node(ne.pointer);
            ne.current = id;
            ne.fresh = static_cast<uint8_t>(id);
            bleep(0.75f);
        }
    } else if (held_node && ne.mode == NODE_MODE_PRESSED_FRESH) {
        ne.fresh = 0;  // placed
        if (SYNTH_EFFECT_STATE *fx = bleep(1.5f)) fx->s = 0.1f, fx->r = 500;
    } else if (held_node && ne.pressed) {
        bleep(1.5f);
    }
}

void press(VEC2 window) {
    ne.mode = NODE_MODE_PRESSED;
    ne.press_pos = window;
    const int id = check_for_node(ne.pointer.x, ne.pointer.y);
    // A press on empty plane keeps the fresh node, because the release may still move it to the
    // new spot.
    if (!id) {
        if (SYNTH_EFFECT_STATE *fx = bleep(0.375f)) fx->d = 10;
        return;
    }
    ne.pressed = ne.current = id;
    bleep(1.0f);
    // Pressing the fresh node prepares to place it; pressing another node discards the unplaced
    // one.
    if (id == ne.fresh) {
        ne.mode = NODE_MODE_PRESSED_FRESH;
    } else if (ne.fresh) {
        free_node(ne.fresh);
        ne.fresh = 0;
    }
}

void drag(VEC2 window, int held, float s) {
    if (ne.mode != NODE_MODE_DRAG) {
        const float dx = window.x - ne.press_pos.x, dy = window.y - ne.press_pos.y;
        // The pointer must go more than 16 pixels (16 * 16 = 256) to count as a drag: an offset of
        // (10, 12) gives 244 and is still a click, (12, 12) gives 288 and is not.
        if (dx * dx + dy * dy > 256) {
            ne.mode = NODE_MODE_DRAG;
            // Restarting from here makes the first drag step zero, so the view does not jump by
            // the distance already covered.
            ne.press_pos = window;
        }
    }
    // The threshold test above also runs with no button down, so without the check of held mere
    // pointer movement would pan the view.
    if (ne.mode != NODE_MODE_DRAG || !held) return;
    const VEC2 d = {ne.press_pos.x - window.x, ne.press_pos.y - window.y};
    ne.press_pos = window;
    if (ne.pressed > 0 && ne.pressed < NODE_SLOTS) {
        ne.nodes[ne.pressed].x = ne.pointer.x;
        ne.nodes[ne.pressed].y = ne.pointer.y;
    } else {
        // Averages the old drift with the latest step. With steady steps of 8 the drift goes 4,
        // then 5.8, as the update takes a tenth off in between. The view target moves against the
        // pointer, so the plane follows the hand.
        ne.drift.x = (ne.drift.x + d.x / s) * 0.5f;
        ne.drift.y = (ne.drift.y + d.y / s) * 0.5f;
        ne.view_target.x += d.x / s;
        ne.view_target.y += d.y / s;
    }
}

// The box glyph stretched over a box of half-sizes (hw, hh), whatever the glyph's own cell size.
void plot_box(double hw, double hh) {
    static const char box[] = "\201";
    // 129 is the box character's code, octal 201. A size of 0 is replaced by 8 below to avoid
    // dividing by zero.
    const int gw = glyph_w(&font6x8, 129), gh = glyph_h(&font6x8, 129);
    const TURTLE saved = turtle;
    turtle.scalex *= 2 * hw / (gw > 0 ? gw : 8);
    turtle.scaley *= 2 * hh / (gh > 0 ? gh : 8);
    plot_text_noshadow(box, 1);
    turtle = saved;
}

// The pen moved from its plane origin to a plane point.
void pen_at(const TURTLE &origin, float x, float y) {
    // Each call starts from the origin, so moves do not add up. Plane y grows downwards while the
    // pen's y grows upwards, hence the minus.
    turtle = origin;
    turtle_trans(x, -y);
}

}  // namespace

// Zoom 0 gives half of global_scale, zoom 1 the whole of it.
float node_editor_scale() { return (0.5f + 0.5f * ne.zoom_level) * global_scale; }

void node_editor_init() { std::memset(&ne, 0, sizeof ne); }

void node_editor_layout() {
    main_buttons_start();
    button_set_layout(6, 6);
    BUTTON *more = button(5, 0, 0, "...");
    BUTTON *loc = button(5, 1, 0, "loc");
    static const char delete_glyph[] = "\237";
    BUTTON *del = button_ex(5, 5, 0, delete_glyph, btn_delete);
    for (BUTTON *b : {more, loc, del})
        if (b) b->data = &ne;
    // The left edge of the column, as x is a button's centre. Without the button the whole window
    // counts as plane.
    ne.panel_left = loc ? loc->x - loc->w / 2 : static_cast<float>(zov_w());
}

// The first node whose box holds the plane point, 0 none.
static int check_for_node(float x, float y) {
    // The edges belong to the box, and where boxes overlap the lowest id wins.
    for (int id = 0; id <= NODE_LAST; ++id) {
        const NODE &n = ne.nodes[id];
        if (n.id && n.x - n.hw <= x && x <= n.x + n.hw && n.y - n.hh <= y && y <= n.y + n.hh) return id;
    }
    return 0;
}

void node_editor_update() {
    const int state = mouse_state[0].state;
    const int pressed_now = state & INPUT_EVENT_PRESS, released_now = state & INPUT_EVENT_RELEASE;
    const int held = mouse_state[0].down;
    const int right_press = mouse_state[2].state & INPUT_EVENT_PRESS;
    const float s = node_editor_scale();

    // Eight window pixels a tick at any zoom: a scale of 0.5 gives 16 plane units.
    const float step = 8 / s;
    if (keys[K_UP] || keys[K_W]) ne.view_target.y -= step;
    if (keys[K_DOWN] || keys[K_S]) ne.view_target.y += step;
    if (keys[K_LEFT] || keys[K_A]) ne.view_target.x -= step;
    if (keys[K_RIGHT] || keys[K_D]) ne.view_target.x += step;

    if (keydown(K_TAB)) {
        if (ne.current < 0 || ne.current >= NODE_SLOTS) ne.current = 0;
        // Walks on from the current slot and wraps around. On an empty plane, 257 steps bring
        // current back to its starting number.
        for (int i = 0; i < NODE_SLOTS; ++i) {
            ne.current = (ne.current + 1) % NODE_SLOTS;
            const NODE &n = ne.nodes[ne.current];
            if (n.id) {
                ne.view_target = {n.x, n.y};
                break;
            }
        }
        if (SYNTH_EFFECT_STATE *fx = bleep(1.0f)) fx->d = 50, fx->freq2 = fx->freq * 2;
    }

    if (keys[K_ENTER]) ne.view_target = ne.drift = {0, 0};
    // While the button is held the drag itself moves the target. Afterwards the drift carries it
    // on: 10 + 9 + 8.1 and so on, about 100 units in all for a drift of 10.
    if (!held) {
        ne.view_target.x += ne.drift.x;
        ne.view_target.y += ne.drift.y;
    }
    ne.drift.x *= 0.9f;
    ne.drift.y *= 0.9f;

    const VEC2 window = pointer_window();
    // The window's middle shows the camera position: 100 pixels right of it at scale 0.5 is 200
    // units right of the camera.
    ne.pointer.x = (window.x - zov_w() / 2.0f) / s + camera.x;
    ne.pointer.y = (window.y - zov_h() / 2.0f) / s + camera.y;

    if (right_press && ne.current) {
        bleep(0.25f);
        ne.current = 0;
    }
    // Release comes before press, so that when both arrive in one tick the old press is finished
    // and the new one survives. A release over the button column still ends the press.
    if (released_now) {
        if (window.x <= ne.panel_left) release(check_for_node(ne.pointer.x, ne.pointer.y));
        ne.mode = NODE_MODE_IDLE;
        ne.pressed = 0;
    }
    if (pressed_now) press(window);
    drag(window, held, s);
    // A fresh node lives only while it is current, so Tab to another node or a right click drops
    // it.
    if (ne.fresh && ne.fresh != ne.current) {
        free_node(ne.fresh);
        ne.fresh = 0;
    }
}

// Frees the pressed node on click.
static int32_t btn_delete(BUTTON *b, int32_t msg) {
    // Needs the press that began on a node to be still recorded, so the click has to arrive before
    // the update clears pressed on release.
    if (msg == BUTTON_MSG_CLICK && ne.pressed > 0 && ne.pressed < NODE_SLOTS) {
        free_node(ne.pressed);
        // A deleted fresh node is gone: the next click on the plane makes a new one.
        if (ne.fresh == ne.pressed) ne.fresh = 0;
        if (SYNTH_EFFECT_STATE *fx = sound_noise(350, 500)) {
            fx->freq2 = 25;
            fx->a = 50;
            fx->r = 500;
            fx->s = 0.5f;
            fx->q = 0.5f;
        }
        return 1;
    }
    return main_btn_framed(b, msg);
}

// Every used node around the pen's plane origin.
static void draw_nodes() {
    const TURTLE origin = turtle;
    for (int id = 1; id < NODE_SLOTS; ++id) {
        const NODE &n = ne.nodes[id];
        if (!n.id) continue;
        // Measured to the box's nearest edge, so a large box is kept while its edge is near. The
        // pen's own scale counts, so the quarter-size pass keeps nodes four times as far away.
        if ((std::fabs(n.x - camera.x) - n.hw) * origin.scalex * 0.5 > scaled_w) continue;
        if ((std::fabs(n.y - camera.y) - n.hh) * origin.scaley * 0.5 > scaled_h) continue;
        pen_at(origin, n.x, n.y);
        const TURTLE centre = turtle;
        // Four units larger on each side and drawn first, so the fill leaves only a border of it
        // visible.
        if (id == ne.current) plot_box(n.hw + 4, n.hh + 4);  // the frame
        if (id == ne.fresh) {
            turtle.r = turtle.g = turtle.b = 0;
        } else {
            turtle.r *= n.r;
            turtle.g *= n.g;
            turtle.b *= n.b;
        }
        plot_box(n.hw, n.hh);
        turtle = centre;
        // The top left corner, 6 units in: for half-sizes 20 and 12 the pen moves by (-14, 6).
        turtle_trans(6 - n.hw, n.hh - 6);
        char label[12];
        std::snprintf(label, sizeof label, "%d", id);
        plot_text(label, 1);
    }
    turtle = origin;
}

void node_editor_render() {
    const TURTLE saved = turtle;
    const float s = node_editor_scale();
    turtle_set_scale(s, s);
    turtle_set_rgb(1, 1, 1);
    turtle_set_pos_unscaled(zov_w() / 2.0, zov_h() / 2.0);
    // From here the pen stands on plane point (0, 0), the origin the drawing below starts from.
    turtle_trans(-camera.x, camera.y);
    const TURTLE origin = turtle;

    pen_at(origin, ne.view_target.x, ne.view_target.y);
    plot_text("o", 1);

    turtle = origin;
    // The small overview: distances shrink along with the boxes, towards the plane origin. It is
    // drawn before the full-size nodes, so they cover it.
    turtle.scalex *= 0.25;
    turtle.scaley *= 0.25;
    turtle.a = 0.25f;
    draw_nodes();
    turtle = origin;
    draw_nodes();

    // Marks the plane origin, where draw_nodes has left the pen.
    plot_text("x", 1);

    turtle = saved;
    main_buttons_draw();

    turtle = origin;
    pen_at(origin, ne.pointer.x, ne.pointer.y);
    // Drops the zoom, so the pointer mark keeps its size. It is drawn after the buttons to lie
    // over them.
    turtle_set_scale(global_scale, global_scale);
    plot_text("+", 1);
    turtle = saved;
}
