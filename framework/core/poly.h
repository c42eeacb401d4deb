// Coloured polygons: a point list closed into triangle fans, collected in one batch per frame.
#pragma once

enum { POLY_MAX_POINTS = 64, POLY_MAX_VERTICES = 10000, POLY_MAX_COLOURS = 15000, POLY_MAX_INDICES = 15008 };

// --- batch
void poly_draw_start();  // empties the point list and the batch
void poly_draw_end();    // draws the batch (texturing left off); the batch is kept
void poly_set_blend(int flag);

// --- points and fans
int poly_point();  // adds the pen's position and colour; returns the point count
void poly_plot();  // closes the points into a fan; a fan that would not fit flushes the batch first

// --- shapes at the pen, in its colour
void poly_bar(double w, double h, double c);         // trapezoid ahead of the pen: base 2w, top from -c to c
void poly_center_bar(double w, double h, double c);  // the same centred on the pen
void poly_circle_ex(double radius, int segments, float r, float g, float b, float a);  // centre colour given
void poly_circle(double radius, int segments);

// --- batch fill, for tests and statistics
int poly_point_count();
int poly_vertex_count();
int poly_index_count();
const float *poly_vertex(int i);  // x, y, z of vertex i of the batch; null outside it
