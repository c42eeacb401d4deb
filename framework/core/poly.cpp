/*
 * Collects coloured points at the pen, turns a finished list into a triangle fan and gathers the
 * fans in a batch that one GL call draws. A frame runs from poly_draw_start, through points and
 * poly_plot, to poly_draw_end. The shapes move the global turtle to place their points and put it
 * back before returning. They share the one point list, so points still pending when a shape
 * starts become part of its fan.
 */
#include "framework/core/poly.h"

#include <GL/gl.h>

#include <cstdint>

#include "framework/core/turtle.h"

namespace {
struct PolyPoint {
    uint8_t rgba[4];
    float xyz[3];
};

// Filled between poly_draw_start and poly_draw_end within one frame.
struct PolyList {
    int count;
    PolyPoint points[POLY_MAX_POINTS];
} polylist;

struct PolyBatch {
    int vertices, colours, indices;  // fill counts
    float vertex[POLY_MAX_VERTICES][3];
    uint8_t colour[POLY_MAX_COLOURS][4];
    uint16_t index[POLY_MAX_INDICES];
} batch;

// Starts at -1, matching neither 0 nor 1, so the first call with either one reaches GL.
int blend_flag = -1;  // remembered by poly_set_blend

void add_point(const PolyPoint &p) {
    // Points beyond the 64th are dropped without notice.
    if (polylist.count >= POLY_MAX_POINTS) return;
    polylist.points[polylist.count++] = p;
}

PolyPoint pen_point() {
    return PolyPoint{{turtle_color_byte(turtle.r), turtle_color_byte(turtle.g), turtle_color_byte(turtle.b),
                      turtle_color_byte(turtle.a)},
                     {static_cast<float>(turtle.x), static_cast<float>(turtle.y), static_cast<float>(turtle.z)}};
}

// A point at an offset in the pen's frame; the pen stays where it was.
void point_at(double dx, double dy) {
    TURTLE saved = turtle;
    turtle_trans(dx, dy);
    poly_point();
    turtle = saved;
}

void empty_batch() { batch.vertices = batch.colours = batch.indices = 0; }
}  // namespace

void poly_draw_start() {
    polylist.count = 0;
    empty_batch();
}

int poly_point() {
    add_point(pen_point());
    return polylist.count;
}

void poly_plot() {
    const int n = polylist.count;
    if (n < 3) return;
    // A full batch is drawn and emptied rather than written past.
    if (batch.vertices + n > POLY_MAX_VERTICES || batch.indices + 3 * (n - 2) > POLY_MAX_INDICES) {
        poly_draw_end();
        empty_batch();
    }
    const int b = batch.vertices;
    for (int i = 0; i < n; ++i) {
        const PolyPoint &p = polylist.points[i];
        for (int k = 0; k < 3; ++k) batch.vertex[b + i][k] = p.xyz[k];
        for (int k = 0; k < 4; ++k) batch.colour[b + i][k] = p.rgba[k];
    }
    batch.vertices += n;
    batch.colours += n;
    // Each triangle starts at the fan's first point: b = 10 and n = 5 give 10,11,12, then
    // 10,12,13, then 10,13,14.
    for (int i = b + 1; i <= b + n - 2; ++i) {
        batch.index[batch.indices++] = static_cast<uint16_t>(b);
        batch.index[batch.indices++] = static_cast<uint16_t>(i);
        batch.index[batch.indices++] = static_cast<uint16_t>(i + 1);
    }
    polylist.count = 0;
}

void poly_draw_end() {
    // Leaves the fill counts alone, which is why poly_plot empties the batch itself after a flush.
    // The vertex array must already be enabled by the caller.
    if (!batch.indices) return;
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, batch.colour);
    glVertexPointer(3, GL_FLOAT, 0, batch.vertex);
    glDrawElements(GL_TRIANGLES, batch.indices, GL_UNSIGNED_SHORT, batch.index);
}

void poly_set_blend(int flag) {
    if (flag == blend_flag) return;
    blend_flag = flag;
    if (flag) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

void poly_bar(double w, double h, double c) {
    TURTLE saved = turtle;
    point_at(-w, 0);
    point_at(-c, h);
    if (c > 0) point_at(c, h);
    // With c at or below 0 the top is a single point at -c and this corner keeps the triangle
    // symmetrical: w = 10, c = -3 gives a base from -10 to 16 around a tip at 3.
    point_at(c > 0 ? w : w - 2 * c, 0);
    poly_plot();
    turtle = saved;
}

void poly_center_bar(double w, double h, double c) {
    TURTLE saved = turtle;
    turtle_trans(0, -h / 2);
    poly_bar(w, h, c);
    turtle = saved;
}

// Queues the centre, the rim points and the first rim point again, segments + 2 in all, so from an
// empty list 62 segments is the most that still closes.
void poly_circle_ex(double radius, int segments, float r, float g, float b, float a) {
    if (segments < 1) return;
    TURTLE saved = turtle;
    const double step = 360.0 / segments;
    turtle.r = r;
    turtle.g = g;
    turtle.b = b;
    turtle.a = a;
    poly_point();
    turtle.r = saved.r;
    turtle.g = saved.g;
    turtle.b = saved.b;
    turtle.a = saved.a;
    PolyPoint first{};
    for (int i = 0; i <= segments; ++i) {
        if (i < segments) {
            turtle_move(radius);
            if (i == 0) first = pen_point();
            poly_point();
        } else {
            add_point(first);
        }
        // Back to the centre before turning, so the next move again measures the radius from
        // there.
        turtle.x = saved.x;
        turtle.y = saved.y;
        turtle_turn(step);
    }
    poly_plot();
    turtle = saved;
}

void poly_circle(double radius, int segments) {
    poly_circle_ex(radius, segments, turtle.r, turtle.g, turtle.b, turtle.a);
}

int poly_point_count() { return polylist.count; }
int poly_vertex_count() { return batch.vertices; }
int poly_index_count() { return batch.indices; }

const float *poly_vertex(int i) { return i >= 0 && i < batch.vertices ? batch.vertex[i] : nullptr; }
