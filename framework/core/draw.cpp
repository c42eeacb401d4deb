/*
 * Sets up the fixed-function GL state for 2D drawing, clears and presents frames, and caches one
 * texture binding. draw_reset needs a current GL context and ends in draw_reset_view. Both the
 * view and the binding code leave modelview as the current matrix.
 */
#include "framework/core/draw.h"

#include <GL/gl.h>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"

namespace {
// Wider than a GL id, so -1 differs from every id, 0 included.
int64_t last_texture = -1;  // GL texture bound last; -1 none
}  // namespace

void draw_reset() {
    last_texture = -1;
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    // The clear covers the whole window: the scissor box may still be the old
    // window's (draw_reset_view below sets the new one and turns the test on).
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_reset_view();
}

void draw_reset_view() {
    const int w = wrapper_display_w(), h = wrapper_display_h();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so y grows downwards: in a window 480 high, y 0 is the top edge
    // and y 480 the bottom.
    glOrtho(0, w, h, 0, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, w, h);
    glScissor(0, 0, w, h);
    glEnable(GL_SCISSOR_TEST);
}

// Unlike the drawing view, GL counts this y up from the window's bottom edge.
void draw_apply_scissor_rect(int x, int y, int w, int h) { glScissor(x, y, w, h); }

void draw_clear(float r, float g, float b) { draw_clear_ex(r, g, b, 0); }

void draw_clear_ex(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void draw_flip() { wrapper_flip_screen(); }

void draw_splash_shapes(float b, double seconds, int m) {
    turtle_set_scale(1, 1);
    TURTLE saved = turtle;
    turtle_set_rgba(0, b, 0, 1);
    turtle_set_pos_unscaled(wrapper_display_w() / 2.0, wrapper_display_h() / 2.0);
    poly_draw_start();
    const double scale = 1 + 0.25 * sine_lookup(15 * seconds);
    turtle_set_scale(scale, scale);
    turtle_set_angle(60 * seconds);
    for (int i = 0; i < 3; ++i) {
        turtle_trans(-m, m);
        poly_point();
        turtle_trans(2 * m, 0);
        poly_point();
        // Returns to the start, as -m + 2m - m and m + 0 - m are both 0, so each turn pivots on
        // the window centre.
        turtle_trans(-m, -m);
        poly_point();
        poly_plot();
        turtle_turn(120);
    }
    poly_draw_end();
    turtle = saved;
}

void draw_bind_texture(ATLAS *atlas) {
    CHECK_OR_RETURN(atlas);
    // Only ids are compared, so a bind made elsewhere needs draw_reset_last_texture_bind first.
    if (static_cast<int64_t>(atlas->texture) == last_texture) return;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Scales texels to GL's 0 to 1 range: on a page 256 wide, u 64 becomes 0.25.
    glScalef(atlas->width > 0 ? 1.0f / atlas->width : 1.0f, atlas->height > 0 ? 1.0f / atlas->height : 1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, atlas->texture);
    last_texture = atlas->texture;
}

void draw_reset_last_texture_bind() { last_texture = -1; }

int64_t draw_last_texture() { return last_texture; }
