// Real drawing under Xvfb with Mesa's software GL, read back with glReadPixels.
#include <SDL.h>
#include <SDL_opengl.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/gl_pin.h"
#include "core_fixture.h"
#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/glyphs.h"
#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"

using namespace core_test;

namespace {
constexpr int W = 480, H = 320;

struct Rgb {
    int r, g, b;
};

// The pixel at window (x, y), y counted down from the top as the pen does.
Rgb pixel(int x, int y) {
    glFinish();
    unsigned char p[4] = {};
    glReadPixels(x, H - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

#define EXPECT_RGB(px, R, G, B, tol)            \
    do {                                         \
        Rgb p_ = (px);                           \
        EXPECT_NEAR(p_.r, R, tol) << "red";      \
        EXPECT_NEAR(p_.g, G, tol) << "green";    \
        EXPECT_NEAR(p_.b, B, tol) << "blue";     \
    } while (0)

uint32_t pack_rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return r | g << 8 | b << 16 | static_cast<uint32_t>(a) << 24; }

struct Drawing : EngineTest {
    void SetUp() override {
        EngineTest::SetUp();
        sprites_reset();
        ASSERT_EQ(zov_graphics(W, H, 0, 0), 1);
        pin_gl_driver();
        zov_hooks.draw_flip = [] {};  // keep the frame in the back buffer for reading
        turtle_reset();
        turtle_set_scale(1, 1);
        draw_clear(0, 0, 0);
    }
    void TearDown() override {
        zov_exit();
        sprites_reset();
        glyphs_set_callback(nullptr, nullptr);
        EngineTest::TearDown();
    }
    // An 8 x 8 sprite, top half one colour, bottom half another, packed into page 0.
    SPRITE *two_tone(uint32_t top, uint32_t bottom, int flags = ATLAS_BORDER_CLEAR) {
        std::vector<uint32_t> img(64);
        for (int i = 0; i < 64; ++i) img[i] = i < 32 ? top : bottom;
        return atlas_add_rgba_image(atlas_get(0), reinterpret_cast<uint8_t *>(img.data()), 8, 8, 8, flags);
    }
};
}  // namespace

TEST_F(Drawing, SpritesNormalAndAdditiveUprightAfterTheFlip) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    SPRITE *s = two_tone(pack_rgba(0, 0, 255), pack_rgba(0, 255, 0));
    SPRITE *red = two_tone(pack_rgba(255, 0, 0), pack_rgba(255, 0, 0));
    ASSERT_TRUE(s && red);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);
    EXPECT_NE(page->texture, 0u);
    EXPECT_EQ(two_tone(1, 1), nullptr);  // packing ends with the upload

    draw_clear(0, 0, 0.5f);
    turtle_set_pos_unscaled(100, 100);
    sprite_batch_plot(s, 0, SPRITE_BATCH_NORMAL);
    turtle_set_pos_unscaled(200, 100);
    sprite_batch_plot(red, 0, SPRITE_BATCH_NORMAL);
    turtle_set_pos_unscaled(300, 100);
    sprite_batch_plot(red, 0, SPRITE_BATCH_ADDITIVE);
    sprite_batch_draw(page);
    EXPECT_EQ(page->batches[0].count, 0);
    EXPECT_EQ(page->batches[1].count, 0);

    EXPECT_RGB(pixel(100, 97), 0, 0, 255, 2);    // the image's top row is on top
    EXPECT_RGB(pixel(100, 102), 0, 255, 0, 2);
    EXPECT_RGB(pixel(100, 106), 0, 0, 128, 2);   // below the sprite: the clear colour
    EXPECT_RGB(pixel(200, 100), 255, 0, 0, 2);   // normal: covers
    EXPECT_RGB(pixel(300, 100), 255, 0, 128, 2); // additive: adds to the background
    EXPECT_RGB(pixel(310, 100), 0, 0, 128, 2);
}

// A page is sent only down to its last written row: a sprite whose bottom
// half is the page's own magenta, and pixels written straight into the page
// below everything packed, still draw as they are.
// Texture coordinates are in page pixels: each axis is scaled by its own side.
TEST_F(Drawing, TheTextureMatrixScalesEachAxisByItsOwnSide) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 32), nullptr);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);
    draw_reset_last_texture_bind();
    draw_bind_texture(page);
    GLfloat m[16];
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    EXPECT_FLOAT_EQ(m[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(m[5], 1.0f / 32);
}

TEST_F(Drawing, UploadSendsEveryWrittenRow) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    SPRITE *s = two_tone(pack_rgba(0, 255, 0), pack_rgba(255, 0, 255), 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);
    turtle_set_pos_unscaled(100, 100);
    sprite_batch_plot(s, 0, SPRITE_BATCH_NORMAL);
    sprite_batch_draw(page);
    EXPECT_RGB(pixel(100, 97), 0, 255, 0, 2);
    EXPECT_RGB(pixel(100, 102), 255, 0, 255, 2);

    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    uint32_t *px = reinterpret_cast<uint32_t *>(page->pixels);
    for (int y = 40; y < 48; ++y)
        for (int x = 40; x < 48; ++x) px[y * 64 + x] = pack_rgba(0, 0, 255);
    SPRITE direct = *s;
    direct.x = direct.y = 40;
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);
    turtle_set_pos_unscaled(200, 100);
    sprite_batch_plot(&direct, 0, SPRITE_BATCH_NORMAL);
    sprite_batch_draw(page);
    EXPECT_RGB(pixel(200, 100), 0, 0, 255, 2);
}

TEST_F(Drawing, UploadFormatsKeepTheColours) {
    struct Row {
        int format;
        Rgb want;
        int tol;
    } rows[] = {
        {ATLAS_FORMAT_RGBA8, {200, 100, 50}, 2},
        {ATLAS_FORMAT_RGBA4444, {200, 100, 50}, 18},
        {ATLAS_FORMAT_RGBA5551, {200, 100, 50}, 9},
        {ATLAS_FORMAT_ALPHA, {255, 255, 255}, 2},  // red byte as coverage of the pen's white
    };
    for (const Row &r : rows) {
        sprites_reset();
        ATLAS *page = atlas_get(2);
        atlas_create_texture(page, 16, 16);
        std::vector<uint32_t> img(16, pack_rgba(200, 100, 50));
        SPRITE *s = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(img.data()), 4, 4, 4, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(atlas_upload(page, 1, r.format), 1) << r.format;
        draw_clear(0, 0, 0);
        turtle_set_pos_unscaled(50, 50);
        sprite_batch_plot_centered(s, 0, 0);
        sprite_batch_draw(page);
        Rgb want = r.want;
        if (r.format == ATLAS_FORMAT_ALPHA) want = {200, 200, 200};  // alpha 200/255 over black
        EXPECT_RGB(pixel(50, 50), want.r, want.g, want.b, r.tol);
        atlas_delete_texture(2);
        EXPECT_EQ(page->texture, 0u);
    }
}

// A page taller than one band of sent rows: read back, the texture holds every
// written row flipped (page row y is texture row height - 1 - y), in each format.
TEST_F(Drawing, UploadFlipsEveryRowAcrossBands) {
    const int side = 256, last = 200;  // rows below last are never written
    const int rows_seen[] = {0, 1, 63, 64, 65, 127, 128, 129, last};
    struct Row {
        int format, tol;
    } rows[] = {{ATLAS_FORMAT_RGBA8, 0}, {ATLAS_FORMAT_RGBA5551, 7}, {ATLAS_FORMAT_RGBA4444, 17}, {ATLAS_FORMAT_ALPHA, 0}};
    auto colour = [](int y) { return pack_rgba(static_cast<uint8_t>(y), static_cast<uint8_t>(255 - y), static_cast<uint8_t>(y * 7), 255); };
    for (const Row &r : rows) {
        ATLAS *page = atlas_get(0);
        ASSERT_NE(atlas_create_texture(page, side, side), nullptr);
        uint32_t *px = reinterpret_cast<uint32_t *>(page->pixels);
        for (int y = 0; y <= last; ++y) px[static_cast<size_t>(y) * side + 3] = colour(y);
        ASSERT_EQ(atlas_upload(page, 0, r.format), 1) << r.format;
        std::vector<unsigned char> tex(static_cast<size_t>(side) * side * 4);
        glBindTexture(GL_TEXTURE_2D, page->texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tex.data());
        draw_reset_last_texture_bind();
        for (int y : rows_seen) {
            const unsigned char *t = &tex[(static_cast<size_t>(side - 1 - y) * side + 3) * 4];
            const uint32_t c = colour(y);
            if (r.format == ATLAS_FORMAT_ALPHA) {
                EXPECT_EQ(t[3], c & 255) << "row " << y;
                continue;
            }
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[k], (c >> (8 * k)) & 255, r.tol) << "format " << r.format << " row " << y << " byte " << k;
        }
    }
}

TEST_F(Drawing, PolygonBarAndDisc) {
    turtle_set_rgb(0, 1, 0);
    poly_draw_start();
    turtle_set_pos_unscaled(300, 200);
    poly_bar(10, 20, 10);  // 20 wide, 20 ahead: up the screen
    turtle_set_pos_unscaled(100, 250);
    turtle_set_rgb(1, 0, 0);
    poly_circle_ex(20, 16, 1, 1, 1, 1);  // white centre fading to a red rim
    poly_draw_end();
    EXPECT_RGB(pixel(300, 190), 0, 255, 0, 2);
    EXPECT_RGB(pixel(295, 185), 0, 255, 0, 2);
    EXPECT_RGB(pixel(300, 205), 0, 0, 0, 2);
    EXPECT_RGB(pixel(315, 190), 0, 0, 0, 2);
    EXPECT_RGB(pixel(100, 250), 255, 255, 255, 12);
    Rgb rim = pixel(100, 232);
    EXPECT_GT(rim.r, 240);
    EXPECT_LT(rim.g, 40);
    EXPECT_RGB(pixel(100, 225), 0, 0, 0, 2);
}

// A line of glyphs: the font is loaded from an outlined sheet written to a file.
TEST_F(Drawing, GlyphTextInThePenColour) {
    const uint32_t M = pack_rgba(255, 0, 0), ink = pack_rgba(255, 255, 255);
    const int cw = 6, ch = 8, sw = 1 + 2 * (cw + 1), sh = 1 + ch + 1;
    std::vector<uint32_t> sheet(static_cast<size_t>(sw) * sh, M);
    for (int k = 0; k < 2; ++k)
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                sheet[(1 + y) * sw + 1 + k * (cw + 1) + x] = (k == 0 || x == 0) ? ink : 0;  // A solid, B one column
    std::string path = ::testing::TempDir() + "kv2t_gl_font.png";
    ASSERT_NE(stbi_write_png(path.c_str(), sw, sh, 4, sheet.data(), sw * 4), 0);

    ATLAS *page = atlas_get(0);
    atlas_create_texture(page, 64, 64);
    FONT font{};
    ASSERT_EQ(atlas_load_font(page, &font, 'A', path.c_str()), 0);
    ASSERT_EQ(font.count, 2);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    EXPECT_EQ(atlas_load_font(page, &font, 'A', path.c_str()), -2);  // uploaded: no more packing
    EXPECT_EQ(font.count, 2);                                         // and the font is left alone

    turtle_set_rgb(1, 1, 0);
    turtle_set_pos_unscaled(50, 150);
    EXPECT_EQ(glyphs_batch_plot(&font, "ABA", GLYPHS_LEFT, 0), 3);
    sprite_batch_draw(page);
    // Cells at x 50..55, 56..61, 62..67; glyphs centred on y 150.
    EXPECT_RGB(pixel(52, 150), 255, 255, 0, 8);
    EXPECT_RGB(pixel(52, 146), 255, 255, 0, 8);
    EXPECT_RGB(pixel(52, 144), 0, 0, 0, 2);
    EXPECT_RGB(pixel(56, 150), 255, 255, 0, 8);  // B's one column
    EXPECT_RGB(pixel(58, 150), 0, 0, 0, 2);
    EXPECT_RGB(pixel(64, 150), 255, 255, 0, 8);
    EXPECT_RGB(pixel(69, 150), 0, 0, 0, 2);
}

// Only an unfiltered page of one alpha bit samples nothing but clear or opaque texels.
TEST_F(Drawing, APageHasBinaryAlphaOnlyAsUnfilteredRgba5551) {
    const struct {
        int format, filtering, binary;
    } rows[] = {
        {ATLAS_FORMAT_RGBA5551, 0, 1}, {ATLAS_FORMAT_RGBA5551, 1, 0}, {ATLAS_FORMAT_RGBA8, 0, 0},
        {ATLAS_FORMAT_RGBA4444, 0, 0}, {ATLAS_FORMAT_ALPHA, 0, 0},
    };
    for (const auto &r : rows) {
        ATLAS *page = atlas_get(3);
        ASSERT_NE(atlas_create_texture(page, 16, 16), nullptr);
        EXPECT_EQ(atlas_alpha_is_binary(page), 0) << "before the upload";
        ASSERT_EQ(atlas_upload(page, r.filtering, r.format), 1);
        EXPECT_EQ(atlas_alpha_is_binary(page), r.binary) << r.format << " " << r.filtering;
        atlas_delete_texture(3);
        EXPECT_EQ(atlas_alpha_is_binary(page), 0) << "once deleted";
    }
    EXPECT_EQ(atlas_alpha_is_binary(nullptr), 0);
}

// Slot 0 of a one-bit page drawn in its solid runs gives the pixels of blending quad by
// quad: opaque and holed sprites, turned, flipped and scaled, in runs long and short
// between see-through ones over a background of its own; and with blending off, as
// poly_set_blend leaves it, nothing changes either.
TEST_F(Drawing, SolidRunsDrawWhatBlendingDraws) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    SPRITE *opaque = two_tone(pack_rgba(200, 40, 90), pack_rgba(30, 220, 140), ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP);
    std::vector<uint32_t> holed(64);
    for (int i = 0; i < 64; ++i) holed[i] = (i * 7) % 3 ? pack_rgba(250, 200, 10) : 0;  // clear texels inside
    SPRITE *holes = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(holed.data()), 8, 8, 8, ATLAS_BORDER_CLEAR);
    ASSERT_TRUE(opaque && holes);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    ASSERT_EQ(atlas_alpha_is_binary(page), 1);

    auto frame = [&](int runs) {
        sprite_batch_set_solid_runs(runs);
        draw_clear(0.2f, 0.1f, 0.3f);
        for (int i = 0; i < 60; ++i) {
            turtle_set_pos_unscaled(20 + (i * 37) % 440, 20 + (i * 53) % 280);
            turtle_set_angle(i % 5 == 0 ? 17.0 * i : 0);
            turtle_set_scale(1 + i % 4 * 0.75, 1 + i % 3 * 1.3);
            const bool see_through = i % 13 == 5 || i % 17 == 0;  // breaks the runs here and there
            turtle.a = see_through ? 0.5f : 1.0f;
            turtle.r = i % 2 ? 1.0f : 0.6f;
            sprite_batch_plot(i % 3 ? opaque : holes, i % 4 == 1, SPRITE_BATCH_NORMAL);
        }
        turtle.a = 1;
        sprite_batch_draw(page);
        glFinish();
        std::vector<unsigned char> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const std::vector<unsigned char> blended = frame(0);
    EXPECT_EQ(frame(1), blended);
    poly_set_blend(0);
    const std::vector<unsigned char> unblended = frame(0);
    EXPECT_NE(unblended, blended);  // the clear texels and the see-through quads tell
    EXPECT_EQ(frame(1), unblended);
    poly_set_blend(1);
    sprite_batch_set_solid_runs(1);
}

// A long blended stretch before a run (the things' shadows before their bodies) goes after
// it, kept off the run's pixels; the frame is the one blending in queue order gives. Two
// slots drawn in one frame, the second over the first, each with a floor run before the
// shadows and a see-through tail after the bodies.
TEST_F(Drawing, ShadowsBeforeARunDrawAfterItOffItsPixels) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    SPRITE *opaque = two_tone(pack_rgba(200, 40, 90), pack_rgba(30, 220, 140), ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP);
    std::vector<uint32_t> holed(64);
    for (int i = 0; i < 64; ++i) holed[i] = (i * 7) % 3 ? pack_rgba(250, 200, 10) : 0;
    SPRITE *holes = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(holed.data()), 8, 8, 8, ATLAS_BORDER_CLEAR);
    ASSERT_TRUE(opaque && holes);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    auto queue = [&](int count, int seed, float grey, float alpha, int dx) {
        for (int i = 0; i < count; ++i) {
            const int k = i * 7 + seed;
            turtle_set_pos_unscaled(20 + (k * 37) % 440 + dx, 20 + (k * 53) % 280 - dx);
            turtle_set_angle(k % 5 == 0 ? 17.0 * k : 0);
            turtle_set_scale(2 + k % 3, 2 + k % 2);
            turtle.r = turtle.g = turtle.b = grey;
            turtle.a = alpha;
            sprite_batch_plot(k % 3 ? opaque : holes, k % 4 == 1, SPRITE_BATCH_NORMAL);
        }
    };
    auto frame = [&](int runs) {
        sprite_batch_set_solid_runs(runs);
        draw_clear(0.2f, 0.1f, 0.3f);
        for (int pair = 0; pair < 2; ++pair) {
            queue(40, 5 + pair, 0.7f, 1, 0);    // a floor
            queue(80, pair, 0, 0.5f, 3);        // shadows
            queue(80, pair, 1, 1, 0);           // their bodies
            queue(20, 11 + pair, 1, 0.6f, 0);   // see-through things over them
            sprite_batch_draw(page);
        }
        turtle.r = turtle.g = turtle.b = turtle.a = 1;
        glFinish();
        std::vector<unsigned char> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    const std::vector<unsigned char> blended = frame(0);
    EXPECT_TRUE(frame(1) == blended);
    sprite_batch_set_solid_runs(1);
}

// A box of texels is clear only when it and the ring one texel round it were sent clear:
// one opaque texel at page (10, 5), texture row 26, against boxes about it.
TEST_F(Drawing, ClearTexelBoxesCountTheirRing) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 32, 32), nullptr);
    uint32_t *px = reinterpret_cast<uint32_t *>(page->pixels);
    std::fill_n(px, 32 * 32, pack_rgba(200, 200, 200, 127));  // colour, but under the alpha bit
    px[5 * 32 + 10] = pack_rgba(0, 0, 0, 128);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    const struct {
        int u0, u1, v0, v1, clear;
    } rows[] = {
        {10, 11, 26, 27, 0}, {11, 13, 26, 27, 0}, {12, 14, 26, 27, 1}, {8, 10, 26, 27, 0}, {7, 9, 26, 27, 1},
        {10, 11, 27, 29, 0}, {10, 11, 28, 30, 1}, {10, 11, 24, 26, 0}, {10, 11, 23, 25, 1},
        {13, 11, 27, 26, 0}, {14, 12, 27, 26, 1},  // corners in either order
        {0, 4, 0, 4, 0}, {28, 32, 10, 12, 0}, {2, 4, 28, 32, 0},  // the ring leaves the page: not known
    };
    for (const auto &r : rows)
        EXPECT_EQ(atlas_texels_clear(page, r.u0, r.u1, r.v0, r.v1), r.clear) << r.u0 << " " << r.u1 << " " << r.v0 << " " << r.v1;
    px[5 * 32 + 10] = 0;  // sent again: the texel is clear now
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    EXPECT_EQ(atlas_texels_clear(page, 10, 11, 26, 27), 1);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);  // alpha 127 samples as half now
    EXPECT_EQ(atlas_texels_clear(page, 10, 11, 26, 27), 0);
}

// On a page many words of texels wide, an opaque texel counts wherever it lies in a row's
// words: the first, one between, the last, and either side of a word's edge.
TEST_F(Drawing, ClearTexelBoxesReadEveryWordOfAWidePage) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 256, 8), nullptr);
    uint32_t *px = reinterpret_cast<uint32_t *>(page->pixels);
    for (int x : {5, 63, 64, 100, 127, 128, 191, 192, 250}) {
        std::fill_n(px, 256 * 8, pack_rgba(200, 200, 200, 127));
        px[3 * 256 + x] = pack_rgba(0, 0, 0, 255);  // page row 3: texture row 4
        ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
        EXPECT_EQ(atlas_texels_clear(page, 1, 255, 4, 5), 0) << x;
        EXPECT_EQ(atlas_texels_clear(page, 1, 255, 6, 7), 1) << x;    // rows above its ring
        EXPECT_EQ(atlas_texels_clear(page, x + 2, 255, 4, 5), x + 2 >= 255 ? 0 : 1) << x;
        EXPECT_EQ(atlas_texels_clear(page, x + 1, 255, 4, 5), 0) << x;
        if (x >= 3) {
            EXPECT_EQ(atlas_texels_clear(page, 1, x - 1, 4, 5), 1) << x;
            EXPECT_EQ(atlas_texels_clear(page, 1, x, 4, 5), 0) << x;
        }
    }
}

// Quads of clear texels change no pixel under either blend, so they may go unsent; with
// blending off they are drawn.
TEST_F(Drawing, ClearQuadsLeaveThePixelsBlendedAndDrawUnblended) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    std::vector<uint32_t> faint(64, pack_rgba(250, 250, 250, 100));
    SPRITE *grain = atlas_add_rgba_image(page, reinterpret_cast<uint8_t *>(faint.data()), 8, 8, 8, ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP);
    SPRITE *opaque = two_tone(pack_rgba(200, 40, 90), pack_rgba(30, 220, 140), ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP);
    ASSERT_TRUE(grain && opaque);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    auto frame = [&](bool with_grain) {
        draw_clear(0.2f, 0.1f, 0.3f);
        for (int i = 0; i < 12; ++i) {
            turtle_set_pos_unscaled(30 + i * 35, 40 + (i * 53) % 240);
            turtle_set_angle(i % 3 ? 0 : 30.0 * i);
            turtle_set_scale(1 + i % 4, 1 + i % 3);
            sprite_batch_plot(opaque, 0, SPRITE_BATCH_NORMAL);
            if (!with_grain) continue;
            turtle_set_scale(6, 5);
            sprite_batch_plot(grain, i % 2, i % 3 ? SPRITE_BATCH_NORMAL : SPRITE_BATCH_ADDITIVE);
        }
        sprite_batch_draw(page);
        glFinish();
        std::vector<unsigned char> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    EXPECT_TRUE(frame(true) == frame(false));
    poly_set_blend(0);
    EXPECT_TRUE(frame(true) != frame(false));
    poly_set_blend(1);
}

// Quads across each window edge and past it, drawn plain and under a scaled view (the
// window showing a screen of half or twice its size): the frame is the one every quad blended gives.
TEST_F(Drawing, QuadsAtAndPastTheWindowEdges) {
    ATLAS *page = atlas_get(0);
    ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
    SPRITE *opaque = two_tone(pack_rgba(200, 40, 90), pack_rgba(30, 220, 140), ATLAS_BORDER_CLEAR | ATLAS_NO_SHRINKWRAP);
    ASSERT_NE(opaque, nullptr);
    ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551), 1);
    auto frame = [&](int runs, float view_w, float view_h) {
        sprite_batch_set_solid_runs(runs);
        draw_clear(0.2f, 0.1f, 0.3f);
        for (int i = 0; i < 48; ++i) {
            const float d = -9.0f + i % 6 * 4.5f;  // from well outside to well inside an edge
            const float along = 30.0f + i / 6 * 7.0f;
            const float x[4] = {d, view_w - d, along, along}, y[4] = {along, along, d, view_h - d};
            turtle_set_pos_unscaled(x[i % 4], y[i % 4]);
            turtle_set_angle(i % 3 ? 0 : 25.0 * i);
            turtle_set_scale(1 + i % 2, 1);
            sprite_batch_plot(opaque, 0, SPRITE_BATCH_NORMAL);
        }
        sprite_batch_draw(page);
        glFinish();
        std::vector<unsigned char> px(W * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    };
    for (const float scale : {1.0f, 2.0f, 0.5f}) {
        wrapper_reset_opengl_matrix(W / scale, H / scale);
        const std::vector<unsigned char> blended = frame(0, W / scale, H / scale);
        EXPECT_TRUE(frame(1, W / scale, H / scale) == blended) << scale;
    }
    wrapper_reset_opengl_matrix(0, 0);
    sprite_batch_set_solid_runs(1);
}

// The engine's splash: three triangles about the centre that turn at 60 degrees a second.
TEST_F(Drawing, SplashTrianglesTurn) {
    ASSERT_EQ(state_current(), &zov_state);
    const uint64_t start = fake_ms;
    const int cx = W / 2, cy = H / 2, m = H / 4;
    // At each heading, halfway out: inside a triangle (its colour b) or in a gap (the clear colour 1 - b).
    auto at = [&](double heading) {
        double r = 0.5 * m;
        return pixel(cx + static_cast<int>(r * sine_lookup(heading)), cy - static_cast<int>(r * cosine_lookup(heading)));
    };
    fake_ms = start + 500;  // s = 0.5: b = 1, headings 30, 150, 270
    zov_force_render();
    for (double h : {30.0, 150.0, 270.0}) EXPECT_RGB(at(h), 0, 255, 0, 2);
    for (double h : {90.0, 210.0, 330.0}) EXPECT_RGB(at(h), 0, 0, 0, 2);
    EXPECT_RGB(pixel(2, 2), 0, 0, 0, 2);
    std::vector<unsigned char> shot(static_cast<size_t>(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, shot.data());
    stbi_flip_vertically_on_write(1);
    stbi_write_png((::testing::TempDir() + "kv2t_splash.png").c_str(), W, H, 4, shot.data(), W * 4);
    stbi_flip_vertically_on_write(0);

    fake_ms = start + 1500;  // s = 1.5: b = 0, turned on to 90, 210, 330
    zov_force_render();
    for (double h : {90.0, 210.0, 330.0}) EXPECT_RGB(at(h), 0, 0, 0, 2);
    for (double h : {30.0, 150.0, 270.0}) EXPECT_RGB(at(h), 0, 255, 0, 2);
}
