/*
 * Turns the pointer events of a button into a direction and a strength, and draws the stick on
 * screen. The callback records where the pointer is and whether it holds the stick; stick_update
 * then derives distance, angle, sector and the centred flag from that; the readers and
 * stick_draw_ex work from those results. Run the update after the input and before reading, or the
 * answers belong to the previous update. All state lives in the caller's STICK, which needs
 * stick_init first because the radius, dead zone and colours come from there. Drawing borrows the
 * global pen and puts it back.
 */
#include "framework/extras/stick.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"

namespace {

constexpr float kPlain[4] = {1, 1, 1, 0.5f};

// Direction from (x0, y0) to (x1, y1) in degrees 0..360, 0 up, clockwise.
float heading(float x0, float y0, float x1, float y1) {
    // Screen y grows downwards, so adding 90 turns atan2's zero at the right into zero at the top.
    // A point up and to the left gives -135 + 90 = -45, which the 360 added below brings to 315.
    // Two equal points give 90.
    double a = std::atan2(static_cast<double>(y1) - y0, static_cast<double>(x1) - x0) * 57.29577951308232 + 90.0;
    return static_cast<float>(std::fmod(a + 360.0, 360.0));
}

void set_colour(const float c[4]) { turtle_set_rgba(c[0], c[1], c[2], c[3]); }

// A disc whose rim takes the pen colour and whose centre the given colour.
void disc_at(float x, float y, double radius, int segments, const float rim[4], const float centre[4]) {
    turtle_set_pos_unscaled(x, y);
    set_colour(rim);
    poly_circle_ex(radius, segments, centre[0], centre[1], centre[2], centre[3]);
}

// A point at distance r from (x, y) in direction deg.
void rim_point(float x, float y, double deg, double r, float *ox, float *oy) {
    *ox = static_cast<float>(x + r * sine_lookup(deg));
    *oy = static_cast<float>(y - r * cosine_lookup(deg));
}

// The same distance moved by the pen, so it scales as the discs drawn with it do.
void pen_rim_point(float x, float y, double deg, double r, float *ox, float *oy) {
    // The pen's scale stretches discs but not positions set unscaled, so the offset is scaled
    // here. With scaley 2 and r 34, the point lies 68 away.
    rim_point(x, y, deg, r * turtle.scaley, ox, oy);
}

}  // namespace

// The zero fill also selects the floating mode and leaves the stick idle, so a caller wanting
// another mode sets it after this call.
void stick_init(STICK *s) {
    CHECK_OR_RETURN(s != nullptr);
    std::memset(s, 0, sizeof *s);
    s->radius = 34.0f;
    s->dead_zone = 5.0f;
    const float c1[4] = {0, 0, 1, 0}, o1[4] = {0, 1, 1, 1}, c2[4] = {1, 0, 0, 0}, o2[4] = {0, 1, 1, 1};
    std::memcpy(s->colour1, c1, sizeof c1);
    std::memcpy(s->outline1, o1, sizeof o1);
    std::memcpy(s->colour2, c2, sizeof c2);
    std::memcpy(s->outline2, o2, sizeof o2);
}

int32_t stick_btn(BUTTON *b, int32_t msg) {
    CHECK_OR_RETURN(b != nullptr, 1);
    STICK *s = static_cast<STICK *>(b->data);
    if (!s) return 1;
    switch (msg) {
    case BUTTON_MSG_PRESS:
        // Base and knob start together, so the distance is 0 until the pointer moves. In the fixed
        // mode stick_update replaces this base with the centre.
        s->base_x = s->knob_x = b->pointer_x;
        s->base_y = s->knob_y = b->pointer_y;
        s->active = 1;
        break;
    case BUTTON_MSG_MOTION:
        // Motion leaves the base alone: the gap between it and the knob is the deflection.
        s->knob_x = b->pointer_x;
        s->knob_y = b->pointer_y;
        s->active = 1;
        break;
    case BUTTON_MSG_CLICK:
        s->active = 0;
        break;
    case BUTTON_MSG_UPDATE:
        // An update that finds no message on the button also lets go, so active can drop without a
        // click.
        if (b->message == 0) s->active = 0;
        break;
    default:
        break;
    }
    return 1;
}

// Runs the same whether or not the stick is held; the readers check active themselves. With n = 8
// the sector width is 45 degrees, while n = 0 gives width 0, which makes the readers use the raw
// angle.
void stick_update(STICK *s, int32_t n) {
    CHECK_OR_RETURN(s != nullptr);
    s->centred = 0;
    s->sector_width = n != 0 ? 360.0f / static_cast<float>(n) : 0.0f;
    s->sectors = n;
    const float dx = s->knob_x - s->base_x, dy = s->knob_y - s->base_y;
    float d = std::sqrt(dx * dx + dy * dy);
    float tested = d;
    if (s->mode == STICK_MODE_FIXED) {
        // The distance must be measured again, since the one above used the base set by the press.
        s->base_x = s->centre_x;
        s->base_y = s->centre_y;
        const float fx = s->knob_x - s->base_x, fy = s->knob_y - s->base_y;
        d = std::sqrt(fx * fx + fy * fy);
        tested = d;
        s->angle = heading(s->base_x, s->base_y, s->knob_x, s->knob_y);
        // Only the direction counts in this mode: the knob snaps to the rim and the distance
        // becomes the full radius. Angle and d must be taken first, because this overwrites the
        // knob they come from.
        rim_point(s->base_x, s->base_y, s->angle, s->radius, &s->knob_x, &s->knob_y);
        s->distance = s->radius;
        s->sector = calc_angle_sector(s->angle + s->sector_offset, n);
    } else if (s->mode == STICK_MODE_FLOATING || s->mode == STICK_MODE_FREE) {
        if (s->mode == STICK_MODE_FLOATING && d > s->radius && d > 0) {
            // The base trails the finger at the radius.
            s->base_x = s->knob_x - dx / d * s->radius;
            // Uses the offsets taken before the base moved, so the direction is kept. With radius
            // 34, a base at x 0 and a knob at x 68, the base moves to x 34.
            s->base_y = s->knob_y - dy / d * s->radius;
            s->distance = s->radius;
        } else {
            s->distance = d;
        }
        s->angle = heading(s->base_x, s->base_y, s->knob_x, s->knob_y);
        s->sector = calc_angle_sector(s->angle + s->sector_offset, n);
        tested = s->distance;
    }
    // Angle and sector keep their values here, so code using them has to look at centred as well.
    if (tested <= s->dead_zone) {
        s->distance = 0;
        s->centred = 1;
    }
}

VEC2 stick_vector(STICK *s) {
    CHECK_OR_RETURN(s != nullptr, vecxy(0, 0));
    s->read = 0;
    if (s->centred || !s->active) return vecxy(0, 0);
    // With sectors the direction snaps to a multiple of the width: sector 2 of 8 gives 90 degrees.
    float a = s->sector_width != 0 ? static_cast<float>(s->sector) * s->sector_width : s->angle;
    return calc_angle_xy(a, 1);
}

float stick_scale(STICK *s) {
    CHECK_OR_RETURN(s != nullptr, 0.0f);
    // With the initial radius 34 and dead zone 5, a distance of 19.5 gives 14.5 / 29 = 0.5. The
    // floor of 1 prevents division by zero when the two are equal, and the clamp turns the
    // negative value of a centred stick into 0.
    float v = (s->distance - s->dead_zone) / std::max(s->radius - s->dead_zone, 1.0f);
    return std::clamp(v, 0.0f, 1.0f);
}

VEC2 stick_scaled_vector(STICK *s) {
    CHECK_OR_RETURN(s != nullptr, vecxy(0, 0));
    return mult(stick_vector(s), stick_scale(s));
}

float stick_angle(STICK *s) {
    CHECK_OR_RETURN(s != nullptr, -1.0f);
    s->read = 0;
    // Unlike stick_vector this ignores centred, so a held stick within the dead zone still answers
    // an angle.
    if (!s->active) return -1;
    return s->sector_width != 0 ? static_cast<float>(s->sector) * s->sector_width : s->angle;
}

void stick_draw_ex(STICK *s, float scale) {
    CHECK_OR_RETURN(s != nullptr);
    const TURTLE saved = turtle;
    turtle_set_angle(0);
    turtle.scalex *= scale;
    turtle.scaley *= scale;
    const float none[4] = {0, 0, 0, 0};
    if (s->mode == STICK_MODE_FLOATING || s->mode == STICK_MODE_FREE) {
        if (s->active) {
            // The weight is 0 at 0, 90, 180 and 270 degrees and 1 on the diagonals, so the two
            // colours blend as the stick turns. Alpha always comes from colour1.
            const float w = std::fabs(sine_lookup(2.0 * s->angle));
            float c[4] = {zov_lerp(w, s->colour1[0], s->colour2[0]), zov_lerp(w, s->colour1[1], s->colour2[1]),
                          zov_lerp(w, s->colour1[2], s->colour2[2]), s->colour1[3]};
            // In the free mode the distance can exceed the radius, so the drawing is capped. A
            // centred stick has distance 0 and gets a small four-segment disc instead.
            float r = std::min(s->distance, s->radius);
            int seg = 8;
            if (r <= 0) {
                r = s->dead_zone + 1;
                seg = 4;
            }
            const float outline[4] = {s->outline1[0], s->outline1[1], s->outline1[2], s->outline1[3]};
            disc_at(s->base_x, s->base_y, r, seg, c, outline);
            if (s->distance >= s->dead_zone) {
                float kx, ky;
                pen_rim_point(s->base_x, s->base_y, heading(s->base_x, s->base_y, s->knob_x, s->knob_y), r, &kx, &ky);
                disc_at(kx, ky, 34, 3, c, outline);
            }
        }
    } else if (s->mode == STICK_MODE_FIXED) {
        disc_at(s->base_x, s->base_y, s->radius, 8, none, kPlain);
        const int n = s->sectors;
        // The angle outlives a release, so without this test an old direction would stay lit.
        const bool lit = s->active && !s->centred;
        const int chosen = calc_angle_sector(s->angle + 180 + s->sector_offset, n);
        for (int i = 0; i < n; ++i) {
            float px, py;
            pen_rim_point(s->base_x, s->base_y, 90.0 + i * 360.0 / n, s->radius, &px, &py);
            if (lit && chosen == i)
                disc_at(px, py, 1.25 * s->radius, 3, s->colour1, s->outline1);
            else
                disc_at(px, py, 1.25 * s->radius, 3, none, kPlain);
        }
        const int eight = calc_angle_sector(s->angle, 8);
        for (int i = 0; i < 8; ++i) {
            const bool main_dir = (i & 1) == 0;
            // Even steps are the four main directions and get the larger disc: 42.5 against 25.5
            // at radius 34. These eight are drawn whatever the sector count.
            const double size = (main_dir ? 1.25 : 0.75) * s->radius;
            float px, py;
            pen_rim_point(s->base_x, s->base_y, i * 45.0, s->radius, &px, &py);
            if (lit && eight == i)
                disc_at(px, py, size, 3, main_dir ? s->colour1 : s->colour2, main_dir ? s->outline1 : s->outline2);
            else
                disc_at(px, py, size, 3, none, kPlain);
        }
    }
    turtle = saved;
}

void stick_draw(STICK *s) { stick_draw_ex(s, 1); }
