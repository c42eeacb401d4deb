// Pixel painting for the sample art: an RGBA image, a small shared palette,
// four-shade ramps lit from the top left, filled shapes, a dark outline and
// hashed noise. Everything is integer-deterministic: no clocks, no global
// generator, so every run writes the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RGBA {
    uint8_t r, g, b, a;
};

inline constexpr RGBA CLEAR{0, 0, 0, 0};

struct Image {
    int w = 0, h = 0;
    std::vector<RGBA> px;
    Image() = default;
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), CLEAR) {}
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    RGBA &at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    RGBA get(int x, int y) const { return in(x, y) ? px[size_t(y) * size_t(w) + size_t(x)] : CLEAR; }
    void set(int x, int y, RGBA c) {
        if (in(x, y)) at(x, y) = c;
    }
    bool solid(int x, int y) const { return get(x, y).a != 0; }
};

// ---- colours
RGBA rgb(int r, int g, int b, int a = 255);
RGBA mix(RGBA a, RGBA b, int t256);  // t256 of b
RGBA scale(RGBA c, int k256);       // brightness times k/256
RGBA grey(int v, int a = 255);
RGBA alpha(RGBA c, int a);

// A material: 0 darkest .. 3 highlight.
struct Ramp {
    RGBA c[4];
    RGBA operator[](int i) const { return c[i < 0 ? 0 : i > 3 ? 3 : i]; }
};
Ramp ramp(RGBA mid);          // shades around a mid colour
Ramp grey_ramp(int mid);      // greys, for the sheets tinted at draw time

// The shared palette.
namespace pal {
extern const RGBA OUTLINE, INK, WHITE, RED, BLOOD, DARKBLOOD, SKIN, ZSKIN, ZSKIN2, BONE, GRASS, DIRT, ASPHALT,
    CONCRETE, BRICK, WOOD, ROOF, ROOF2, GLASS, METAL, YELLOW, ORANGE, BLUE, NAVY, DENIM, KHAKI, GREEN, OLIVE,
    PURPLE, PINK, BROWN, TAN, SKY, FLAME, SMOKE, TEAL, CREAM;
}

// ---- noise
uint32_t hash3(int x, int y, uint32_t seed);
int noise(int x, int y, uint32_t seed, int range);  // 0 .. range-1

// ---- shapes (inclusive pixel bounds; centres and radii in pixels)
void rect(Image &img, int x0, int y0, int x1, int y1, RGBA c);
void frame(Image &img, int x0, int y0, int x1, int y1, RGBA c);
void ellipse(Image &img, float cx, float cy, float rx, float ry, RGBA c);
// An ellipse lit from the top left in the ramp's shades.
void ball(Image &img, float cx, float cy, float rx, float ry, const Ramp &r);
void line(Image &img, int x0, int y0, int x1, int y1, RGBA c);
void thick_line(Image &img, float x0, float y0, float x1, float y1, float width, RGBA c);
// A polygon given as x,y pairs (even-odd rule).
void poly(Image &img, const float *xy, int n, RGBA c);
// A box with lit top-left edges and shaded bottom-right ones.
void bevel(Image &img, int x0, int y0, int x1, int y1, const Ramp &r);
// Speckles of the ramp's shades over the opaque pixels in a box.
void grain(Image &img, int x0, int y0, int x1, int y1, const Ramp &r, uint32_t seed, int percent);
// The one-pixel outline around every opaque pixel, in the material's darkest tone.
void outline(Image &img, RGBA colour);
// Shades each opaque pixel by its distance from the top-left lit edge.
void rim_light(Image &img, int k_light, int k_dark);
// Copies src into dst at (x, y), over what is there (alpha cut-out).
void blit(Image &dst, const Image &src, int x, int y);
void blit_flipped(Image &dst, const Image &src, int x, int y);
// Copies a sub-box of src.
Image crop(const Image &src, int x, int y, int w, int h);
Image scaled(const Image &src, int k);
