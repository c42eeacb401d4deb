// Buttons and particles drawn for real into a window (Xvfb and Mesa under the test runner).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/poly.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "../gl_pin.h"

namespace {

struct Rgb {
    int r, g, b;
};

// A window pixel, y counted from the top.
Rgb pixel(int x, int y) {
    uint8_t p[4] = {};
    glReadPixels(x, static_cast<int>(zov_h()) - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

class ExtrasScreen : public ::testing::Test {
protected:
    void SetUp() override {
        zov_hooks_reset();
        zov_init();
        ASSERT_EQ(zov_graphics(480, 320, 0, 0), 1);
        pin_gl_driver();
        draw_reset();
        atlas_init();
        sprites_reset();
        page = atlas_get(0);
        ASSERT_NE(atlas_create_texture(page, 64, 64), nullptr);
        sprite_alloc();  // id 0: the base of the backing table
        std::vector<uint8_t> white(8 * 8 * 4, 255);
        SPRITE *s = atlas_add_rgba_image(page, white.data(), 8, 8, 8, 0);
        ASSERT_NE(s, nullptr);
        white_id = sprite_get_id(s);
        ASSERT_EQ(atlas_upload(page, 0, ATLAS_FORMAT_RGBA8), 1);
        turtle_reset();
        turtle_set_scale(1, 1);
        state_init();
        buttons_init();
        particles_set_max(PARTICLE_MAX);
        particles_init();
    }
    void TearDown() override {
        atlas_exit();
        sprites_reset();
        zov_exit();
    }

    ATLAS *page = nullptr;
    int white_id = 0;
};

TEST_F(ExtrasScreen, ButtonsAndParticlesReachThePixels) {
    // Two buttons on a 4 by 4 grid: cells of 120 x 80, backings of 118 x 78.
    buttons_set_sprites(sprite_get(0));
    buttons_set_default_backing(white_id);
    buttons_bg(1, 0, 0, 1);
    buttons_dis_bg(0, 0, 1, 1);
    button_set_box(0, 0, 1, 1);
    button_set_layout(4, 4);
    button(0, 0, 1, nullptr);
    button(1, 0, 2, nullptr)->disabled = 1;

    // A bare particle (yellow disc of radius 10) and a green sprite particle 16 pixels wide.
    PARTICLE *bare = particle_new();
    bare->pos_x = 300;
    bare->pos_y = 200;
    PARTICLE *sp = particle_effect_sprite(400, 250, 0);
    sp->spriteid = white_id;
    sp->scale = 2;
    sp->r = 0, sp->g = 1, sp->b = 0;
    ++zov_ticks;
    particles_update();

    draw_reset_last_texture_bind();
    draw_clear(0, 0, 0);
    poly_draw_start();
    particles_draw(0, 0, 0);
    poly_draw_end();
    buttons_draw();
    sprite_batch_draw(page);
    glFinish();

    struct Row {
        int x, y;
        Rgb c;
    } rows[] = {
        {60, 40, {255, 0, 0}},    // backing centre
        {2, 2, {255, 0, 0}},      // its top-left corner pixel
        {0, 40, {0, 0, 0}},       // outside the shrunk backing
        {180, 40, {0, 0, 255}},   // the disabled button
        {300, 200, {255, 255, 0}},
        {300, 212, {0, 0, 0}},
        {400, 250, {0, 255, 0}},
        {407, 257, {0, 255, 0}},
        {409, 250, {0, 0, 0}},
    };
    for (const Row &r : rows) {
        Rgb p = pixel(r.x, r.y);
        EXPECT_EQ(p.r, r.c.r) << r.x << "," << r.y;
        EXPECT_EQ(p.g, r.c.g) << r.x << "," << r.y;
        EXPECT_EQ(p.b, r.c.b) << r.x << "," << r.y;
    }
}

}  // namespace
