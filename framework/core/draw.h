// Fixed-function GL state and the orthographic pixel view.
#pragma once
#include <cstdint>

struct ATLAS;

// --- state and view
void draw_reset();       // whole GL state, then draw_reset_view; run once the window exists
void draw_reset_view();  // ortho over the window, y down; viewport and scissor the whole window
void draw_apply_scissor_rect(int x, int y, int w, int h);

// --- frames
void draw_clear(float r, float g, float b);  // colour (alpha 0) and depth
void draw_clear_ex(float r, float g, float b, float a);
void draw_flip();  // presents the frame

// --- the engine's splash: three triangles turning about the window centre in green b
void draw_splash_shapes(float b, double seconds, int m);  // m: a quarter of the window's smaller side

// --- textures (the binding is cached across batches)
void draw_bind_texture(ATLAS *atlas);  // texture coordinates in texels
void draw_reset_last_texture_bind();   // called before each frame
int64_t draw_last_texture();           // -1 none
