/*
 * Keeps one global pen and moves, turns and colours it. Heading changes go through turtle_turn,
 * which refreshes the sine terms that moves, turtle_dx and turtle_dy read, so writing the angle
 * alone would leave those stale. Absolute headings zero the angle first because a turn adds to it.
 */
#include "framework/core/turtle.h"

#include <cmath>
#include <cstring>

#include "framework/core/sine.h"

// The four heading terms start at zero, so a move goes nowhere until the first turn fills them.
TURTLE turtle{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
TURTLE home_turtle{0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};

void turtle_set_pos(double x, double y) {
    turtle.x = x * turtle.scalex;
    turtle.y = y * turtle.scaley;
}
void turtle_set_pos_unscaled(double x, double y) {
    turtle.x = x;
    turtle.y = y;
}
void turtle_set_posx_unscaled(double x) { turtle.x = x; }
void turtle_set_posy_unscaled(double y) { turtle.y = y; }
void turtle_set_scale(double sx, double sy) {
    turtle.scalex = sx;
    turtle.scaley = sy;
}
void turtle_set_scalex(double sx) { turtle.scalex = sx; }
void turtle_set_scaley(double sy) { turtle.scaley = sy; }

void turtle_turn(double degrees) { turtle_pen_turn(turtle, degrees); }

void turtle_set_angle(double degrees) {
    turtle.angle = 0;
    turtle_turn(degrees);
}

void turtle_trans(double dx, double dy) { turtle_pen_trans(turtle, dx, dy); }

void turtle_move(double distance) { turtle_trans(0, distance); }

namespace {
double heading_to(double x, double y) { return std::atan2(turtle.y - y, turtle.x - x) * 57.29577951308232 - 90; }
}  // namespace

void turtle_point_at(double x, double y) {
    double a = heading_to(x, y);
    turtle.angle = 0;
    turtle_turn(a);
}

double turtle_angle_to(double x, double y) {
    // fmod leaves less than a full turn either way, so one correction is enough; exactly 180
    // becomes -180 here and then 180 again.
    double d = std::fmod(heading_to(x, y) - turtle.angle, 360.0);
    if (d >= 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

double turtle_dx() { return -turtle.m0; }
double turtle_dy() { return -turtle.m1; }

void turtle_set_rgba(float r, float g, float b, float a) {
    turtle.r = turtle_clamp01(r);
    turtle.g = turtle_clamp01(g);
    turtle.b = turtle_clamp01(b);
    turtle.a = turtle_clamp01(a);
}

void turtle_set_rgb(float r, float g, float b) { turtle_set_rgba(r, g, b, 1); }

void turtle_set_home() { home_turtle = turtle; }
void turtle_home() { turtle = home_turtle; }

void turtle_reset() {
    turtle = TURTLE{};
    turtle_turn(0);
    turtle.x = turtle.y = turtle.z = 0;
    // Taken before the white is set, so turtle_home then brings back zero colour as well as zero
    // scale.
    turtle_set_home();
    turtle_set_rgba(1, 1, 1, 1);
}
