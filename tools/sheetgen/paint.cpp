/*
 * Builds clamped colours and four-shade ramps, then paints them into an Image's pixel array.
 * Painters overwrite pixels and never blend, so a colour's alpha is stored as given. Shapes may
 * hang over the border: most write through Image::set, which drops outside coordinates, while rect
 * clips its bounds first. outline and rim_light work on whatever is already opaque, so they follow
 * the shapes, and rim_light goes before outline if the outline itself is not to be shaded.
 */
#include "tools/sheetgen/paint.h"

#include <algorithm>
#include <cmath>

RGBA rgb(int r, int g, int b, int a) {
    // Clamps before narrowing, so callers may overshoot: 300 becomes 255 and -6 becomes 0 instead
    // of wrapping round.
    auto c8 = [](int v) { return uint8_t(std::clamp(v, 0, 255)); };
    return RGBA{c8(r), c8(g), c8(b), c8(a)};
}

RGBA mix(RGBA a, RGBA b, int t) {
    // The two weights sum to 256, so 0 gives exactly a and 256 exactly b. With t = 64, channels
    // 100 and 200 give (19200 + 12800) >> 8 = 125.
    t = std::clamp(t, 0, 256);
    return rgb((a.r * (256 - t) + b.r * t) >> 8, (a.g * (256 - t) + b.g * t) >> 8, (a.b * (256 - t) + b.b * t) >> 8,
               (a.a * (256 - t) + b.a * t) >> 8);
}

// A k above 256 brightens, and rgb caps the result.
RGBA scale(RGBA c, int k) { return rgb(c.r * k >> 8, c.g * k >> 8, c.b * k >> 8, c.a); }
RGBA grey(int v, int a) { return rgb(v, v, v, a); }
RGBA alpha(RGBA c, int a) { return RGBA{c.r, c.g, c.b, uint8_t(std::clamp(a, 0, 255))}; }

Ramp ramp(RGBA m) {
    // Shadows lean cool, highlights warm: the one light is a warm sun.
    RGBA dark = rgb(m.r * 150 / 256 - 6, m.g * 150 / 256 - 2, m.b * 150 / 256 + 8);
    // Moves each channel a fraction of its remaining headroom, so bright colours shift less. A mid
    // of 100, 100, 100 gives dark 52, 56, 66, light 137, 135, 125 and high 172, 170, 153.
    RGBA light = rgb(m.r + (255 - m.r) / 5 + 6, m.g + (255 - m.g) / 5 + 4, m.b + (255 - m.b) / 6);
    RGBA high = rgb(m.r + (255 - m.r) * 2 / 5 + 10, m.g + (255 - m.g) * 2 / 5 + 8, m.b + (255 - m.b) / 3 + 2);
    return Ramp{{dark, m, light, high}};
}

Ramp grey_ramp(int v) {
    return Ramp{{grey(v * 150 / 256), grey(v), grey(v + (255 - v) / 4), grey(v + (255 - v) / 2)}};
}

namespace pal {
// Set by calls to a non-constexpr function, so globals in other source files must not read these
// during their own initialisation.
const RGBA OUTLINE = rgb(26, 20, 30), INK = rgb(40, 34, 44), WHITE = rgb(236, 232, 220), RED = rgb(196, 44, 40),
           BLOOD = rgb(150, 16, 20), DARKBLOOD = rgb(90, 10, 16), SKIN = rgb(222, 170, 128),
           ZSKIN = rgb(104, 170, 76), ZSKIN2 = rgb(88, 146, 84), BONE = rgb(222, 214, 188),
           GRASS = rgb(82, 136, 60), DIRT = rgb(140, 108, 72), ASPHALT = rgb(78, 80, 86),
           CONCRETE = rgb(164, 160, 150), BRICK = rgb(160, 74, 56), WOOD = rgb(150, 100, 58),
           ROOF = rgb(104, 64, 56), ROOF2 = rgb(76, 84, 100), GLASS = rgb(110, 160, 190), METAL = rgb(150, 156, 164),
           YELLOW = rgb(230, 196, 60), ORANGE = rgb(222, 120, 40), BLUE = rgb(60, 100, 190), NAVY = rgb(44, 52, 96),
           DENIM = rgb(70, 92, 140), KHAKI = rgb(170, 150, 100), GREEN = rgb(70, 150, 70), OLIVE = rgb(104, 110, 60),
           PURPLE = rgb(120, 70, 140), PINK = rgb(214, 110, 150), BROWN = rgb(110, 70, 44), TAN = rgb(196, 160, 112),
           SKY = rgb(120, 170, 210), FLAME = rgb(250, 170, 50), SMOKE = rgb(120, 118, 116), TEAL = rgb(50, 140, 140),
           CREAM = rgb(226, 214, 176);
}

uint32_t hash3(int x, int y, uint32_t seed) {
    // Unsigned arithmetic lets negative coordinates and overflow wrap in a defined way.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// The range test avoids a modulo by zero.
int noise(int x, int y, uint32_t seed, int range) { return range > 0 ? int(hash3(x, y, seed) % uint32_t(range)) : 0; }

void rect(Image &img, int x0, int y0, int x1, int y1, RGBA c) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    // Clipping here is what makes the unchecked at() valid.
    for (int y = std::max(y0, 0); y <= std::min(y1, img.h - 1); y++)
        for (int x = std::max(x0, 0); x <= std::min(x1, img.w - 1); x++) img.at(x, y) = c;
}

// Unlike rect, this does not swap its bounds: pass x0 <= x1 and y0 <= y1.
void frame(Image &img, int x0, int y0, int x1, int y1, RGBA c) {
    for (int x = x0; x <= x1; x++) img.set(x, y0, c), img.set(x, y1, c);
    for (int y = y0; y <= y1; y++) img.set(x0, y, c), img.set(x1, y, c);
}

void ellipse(Image &img, float cx, float cy, float rx, float ry, RGBA c) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); y++)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); x++) {
            // Tests the pixel's centre, hence the half: cx = 4 with rx = 4 covers columns 0 to 7
            // at the widest.
            float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
            if (u * u + v * v <= 1.0f) img.set(x, y, c);
        }
}

void ball(Image &img, float cx, float cy, float rx, float ry, const Ramp &r) {
    if (rx <= 0 || ry <= 0) return;
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); y++)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); x++) {
            float u = (x + 0.5f - cx) / rx, v = (y + 0.5f - cy) / ry;
            float d = u * u + v * v;
            if (d > 1.0f) continue;
            // light from the top left: the nearer the lit side, the brighter
            float l = -(u + v) * 0.6f + (1.0f - d) * 0.5f;
            // At the centre l is 0.5, shade 2; at u = v = -0.5 it is 0.85, shade 3; at u = v = 0.5
            // it is -0.35, shade 1.
            int k = l > 0.55f ? 3 : l > 0.05f ? 2 : l > -0.45f ? 1 : 0;
            img.set(x, y, r[k]);
        }
}

void line(Image &img, int x0, int y0, int x1, int y1, RGBA c) {
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1, dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        img.set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use this one value, taken before err changes, so a single pass can step
        // diagonally. From 0,0 to 2,1 it paints 0,0 then 1,1 then 2,1.
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

void thick_line(Image &img, float x0, float y0, float x1, float y1, float width, RGBA c) {
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    float r = width / 2;
    int xa = int(std::floor(std::min(x0, x1) - r)), xb = int(std::ceil(std::max(x0, x1) + r));
    int ya = int(std::floor(std::min(y0, y1) - r)), yb = int(std::ceil(std::max(y0, y1) + r));
    for (int y = ya; y <= yb; y++)
        for (int x = xa; x <= xb; x++) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            // Finds the nearest point along the segment. Clamping to the ends gives round caps,
            // and a zero-length segment becomes a disc.
            float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
            float ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= r * r) img.set(x, y, c);
        }
}

void poly(Image &img, const float *xy, int n, RGBA c) {
    float ya = xy[1], yb = xy[1];
    for (int i = 1; i < n; i++) ya = std::min(ya, xy[2 * i + 1]), yb = std::max(yb, xy[2 * i + 1]);
    for (int y = int(std::floor(ya)); y <= int(std::ceil(yb)); y++) {
        float sy = y + 0.5f;
        std::vector<float> xs;
        for (int i = 0; i < n; i++) {
            float x0 = xy[2 * i], y0 = xy[2 * i + 1], x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
            // The half-open test counts a vertex shared by two edges once when the outline passes
            // through it, and skips horizontal edges, so the division never sees zero.
            if ((y0 <= sy && y1 > sy) || (y1 <= sy && y0 > sy)) xs.push_back(x0 + (sy - y0) / (y1 - y0) * (x1 - x0));
        }
        std::sort(xs.begin(), xs.end());
        // Fills between pairs of crossings where the pixel centre lies inside: crossings at 2.0
        // and 5.0 paint columns 2 to 4.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            for (int x = int(std::ceil(xs[k] - 0.5f)); x <= int(std::floor(xs[k + 1] - 0.5f)); x++) img.set(x, y, c);
    }
}

void bevel(Image &img, int x0, int y0, int x1, int y1, const Ramp &r) {
    rect(img, x0, y0, x1, y1, r[1]);
    for (int x = x0; x <= x1; x++) img.set(x, y0, r[2]), img.set(x, y1, r[0]);
    // Runs after the rows, so it decides the corners: bottom left ends lit, top right shaded.
    for (int y = y0; y <= y1; y++) img.set(x0, y, r[2]), img.set(x1, y, r[0]);
    img.set(x0, y0, r[3]);
}

void grain(Image &img, int x0, int y0, int x1, int y1, const Ramp &r, uint32_t seed, int percent) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            // solid is false outside the image, so this also guards the at() below.
            if (!img.solid(x, y)) continue;
            uint32_t h = hash3(x, y, seed);
            // A percent of 0 changes nothing; 100 repaints each opaque pixel in the box.
            if (int(h % 100) >= percent) continue;
            img.at(x, y) = r[(h >> 8) % 2 ? 0 : 2];
        }
}

void outline(Image &img, RGBA colour) {
    // Neighbours are read from a copy; otherwise fresh outline pixels would count as solid and the
    // outline would spread along the scan.
    Image src = img;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            if (src.solid(x, y)) continue;
            if (src.solid(x - 1, y) || src.solid(x + 1, y) || src.solid(x, y - 1) || src.solid(x, y + 1))
                img.at(x, y) = colour;
        }
}

void rim_light(Image &img, int kl, int kd) {
    Image src = img;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            if (!src.solid(x, y)) continue;
            RGBA c = src.get(x, y);
            // Only edge pixels change, and the lit side wins when a pixel has both. Outside the
            // image counts as empty, so art touching the border is shaded there too.
            if (!src.solid(x - 1, y) || !src.solid(x, y - 1)) img.at(x, y) = alpha(scale(c, kl), c.a);
            else if (!src.solid(x + 1, y) || !src.solid(x, y + 1)) img.at(x, y) = alpha(scale(c, kd), c.a);
        }
}

void blit(Image &dst, const Image &src, int x0, int y0) {
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++)
            if (src.px[size_t(y) * size_t(src.w) + size_t(x)].a) dst.set(x0 + x, y0 + y, src.px[size_t(y) * size_t(src.w) + size_t(x)]);
}

void blit_flipped(Image &dst, const Image &src, int x0, int y0) {
    for (int y = 0; y < src.h; y++)
        for (int x = 0; x < src.w; x++) {
            // Mirrors left to right within the same box: at width 4, column 0 takes source column
            // 3.
            RGBA c = src.px[size_t(y) * size_t(src.w) + size_t(src.w - 1 - x)];
            if (c.a) dst.set(x0 + x, y0 + y, c);
        }
}

Image crop(const Image &src, int x0, int y0, int w, int h) {
    Image out(w, h);
    // get returns CLEAR outside src, so an overhanging box still yields a full w by h image,
    // padded with transparency.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) out.at(x, y) = src.get(x0 + x, y0 + y);
    return out;
}

Image scaled(const Image &src, int k) {
    Image out(src.w * k, src.h * k);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) out.at(x, y) = src.px[size_t(y / k) * size_t(src.w) + size_t(x / k)];
    return out;
}
