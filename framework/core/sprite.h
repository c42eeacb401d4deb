// The sprite table and the quads queued per page and batch slot.
#pragma once
#include <cstdint>

#include "framework/core/atlas.h"
#include "framework/core/turtle.h"

enum { SPRITE_MAX = 16384 };

// One packed image; its index in the table is its id. Zeroed by sprites_reset.
struct SPRITE {
    int16_t x, y, w, h;          // rectangle in the page, from the top-left
    int16_t trim_x, trim_y;      // where that rectangle starts in its cell
    int16_t cell_w, cell_h;      // source cell (a glyph's advance and line height)
    int16_t trim_w, trim_h;      // visible-pixel box before evening out
    int16_t offset_x, offset_y;  // trimmed centre from the cell centre, right and down
    ATLAS *atlas;                // owning page; null for an unused record
};

// --- table
SPRITE *sprite_alloc();  // null when all are in use
SPRITE *sprite_last();   // the record sprite_alloc hands out next; null when full
SPRITE *sprite_get(int id);  // id AND 16383
int sprite_get_id(const SPRITE *s);  // -1 for a record outside the table
int sprite_count();
void sprites_reset();

// --- batches (batch: 0 normal, 1 additive)
SPRITE_QUAD *sprite_batch_plot(SPRITE *s, int flip, int batch);  // centred on the pen plus the sprite's offsets
SPRITE_QUAD *sprite_batch_plot_centered(SPRITE *s, int flip, int batch);
SPRITE_QUAD *sprite_batch_plot_with(const TURTLE &pen, SPRITE *s, int flip, int batch);  // as sprite_batch_plot, from a pen copy
void sprite_batch_draw(ATLAS *page);    // draws and empties slot 0, then slot 1 additively
void sprite_batches_reset(ATLAS *page); // empties slots 0 and 1
SPRITE_QUAD *sprite_last_batch_entry(SPRITE *s, int batch);  // null when the slot is empty or full
SPRITE_QUAD *sprite_batch_grow(SPRITE_BATCH *slot);  // sprite_batch_add when the slot's array is full or not yet made

// One more quad queued in the sprite's page; null when the slot is at its limit or the
// record unused. The caller fills it (sprite_quad_set).
inline SPRITE_QUAD *sprite_batch_add(SPRITE *s, int batch) {
    if (!s || !s->atlas) return nullptr;
    SPRITE_BATCH *slot = &s->atlas->batches[batch & (ATLAS_BATCH_SLOTS - 1)];
    if (slot->count >= slot->capacity || slot->count >= slot->limit) return sprite_batch_grow(slot);
    SPRITE_QUAD *q = slot->quads + slot->count++;
    slot->last_quad = q;
    return q;
}

// The corners of a sprite's quad about a pen at (x, y, z) with heading terms m0..m3, half
// sizes hw, hh scaled already: ox to the pen's right, oy forward, as turtle_trans moves.
inline void sprite_vertex_set(SPRITE_VERTEX &v, double x, double y, float z, double ox, double oy, double m0, double m1,
                              double m2, double m3, int16_t u, int16_t tv, const uint8_t rgba[4]) {
    v.x = static_cast<float>(x + ox * m1 + oy * m3);
    v.y = static_cast<float>(y - (oy * m2 + ox * m0));
    v.z = z;
    v.u = u;
    v.v = tv;
    v.r = rgba[0], v.g = rgba[1], v.b = rgba[2], v.a = rgba[3];
}
// A sprite's texel corners on its page, v counted from the bottom row.
struct SPRITE_UV {
    int16_t u0, u1, v0, v1;
};
inline SPRITE_UV sprite_uv(const SPRITE &s, int page_height) {
    return {static_cast<int16_t>(s.x), static_cast<int16_t>(s.x + s.w), static_cast<int16_t>(page_height - s.y),
            static_cast<int16_t>(page_height - (s.y + s.h))};
}
inline void sprite_quad_set_uv(SPRITE_QUAD &q, SPRITE_UV uv, double x, double y, double z, double hw, double hh, double m0,
                               double m1, double m2, double m3, const uint8_t rgba[4]) {
    const float fz = static_cast<float>(z);
    sprite_vertex_set(q.v[0], x, y, fz, -hw, +hh, m0, m1, m2, m3, uv.u0, uv.v0, rgba);
    sprite_vertex_set(q.v[1], x, y, fz, -hw, -hh, m0, m1, m2, m3, uv.u0, uv.v1, rgba);
    sprite_vertex_set(q.v[2], x, y, fz, +hw, +hh, m0, m1, m2, m3, uv.u1, uv.v0, rgba);
    sprite_vertex_set(q.v[3], x, y, fz, +hw, -hh, m0, m1, m2, m3, uv.u1, uv.v1, rgba);
}
inline void sprite_quad_set(SPRITE_QUAD &q, const SPRITE &s, int page_height, double x, double y, double z, double hw,
                            double hh, double m0, double m1, double m2, double m3, const uint8_t rgba[4]) {
    sprite_quad_set_uv(q, sprite_uv(s, page_height), x, y, z, hw, hh, m0, m1, m2, m3, rgba);
}

// --- test seam: sees every plot request with the pen as the caller left it
typedef void (*SPRITE_PLOT_RECORDER)(const SPRITE *s, int flip, int batch, void *context);
void sprite_set_plot_recorder(SPRITE_PLOT_RECORDER recorder, void *context);
bool sprite_plot_recording();  // a recorder is set: loops that fill quads themselves plot through sprite_batch_plot_with
void sprite_batch_set_solid_runs(int enable);  // 0: every quad sent and blended in queue order, as before the runs (for comparing pixels)
