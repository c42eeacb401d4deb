#include "framework/core/sprite.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/turtle.h"
#include "framework/core/vector.h"
#include "framework/core/wrapper.h"

namespace {
// Zeroed by sprites_reset; lives until exit.
SPRITE sprites_[SPRITE_MAX];
int spritecount = 0;

// Shared by every page; built on first draw.
uint16_t quad_indices[SPRITE_BATCH_LIMIT * 6];
bool quad_indices_ready = false;

SPRITE_PLOT_RECORDER recorder = nullptr;
void *recorder_context = nullptr;
bool solid_runs = true;  // the tests' switch back to blending every quad

void build_indices() {
    for (int k = 0; k < SPRITE_BATCH_LIMIT; ++k) {
        const uint16_t b = static_cast<uint16_t>(4 * k);
        uint16_t *q = quad_indices + 6 * k;
        q[0] = b, q[1] = b + 1, q[2] = b + 2;
        q[3] = b + 2, q[4] = b + 1, q[5] = b + 3;
    }
    quad_indices_ready = true;
}

// Room for one more quad, or null when the slot is at its limit.
SPRITE_QUAD *next_quad(SPRITE_BATCH *slot) {
    if (!slot->quads) {
        slot->quads = static_cast<SPRITE_QUAD *>(std::calloc(SPRITE_BATCH_STEP, sizeof(SPRITE_QUAD)));
        if (!slot->quads) vector_out_of_memory(__LINE__);
        slot->capacity = SPRITE_BATCH_STEP;
        slot->limit = SPRITE_BATCH_LIMIT;
    }
    if (slot->count >= slot->limit) return nullptr;
    if (slot->count >= slot->capacity) {
        int cap = slot->capacity;
        while (slot->count >= cap) cap += SPRITE_BATCH_STEP;
        auto *p = static_cast<SPRITE_QUAD *>(std::realloc(slot->quads, static_cast<size_t>(cap) * sizeof(SPRITE_QUAD)));
        if (!p) vector_out_of_memory(__LINE__);
        slot->quads = p;
        slot->capacity = cap;
    }
    return slot->quads + slot->count;
}

// The flip and the offset move a local copy of the pen: one the quad stores cannot
// alias, so it stays in registers, and the caller's pen is left as it was.
SPRITE_QUAD *plot_pen(const TURTLE &in, SPRITE *s, int flip, int batch, bool with_offset) {
    // Ids come from scripts: an unused record has no page and draws nothing.
    if (!s || !s->atlas) return nullptr;
    TURTLE pen = in;
    if (flip) pen.scalex = -pen.scalex;
    if (with_offset) turtle_pen_trans(pen, s->offset_x, -s->offset_y);
    const uint8_t rgba[4] = {turtle_color_byte(pen.r), turtle_color_byte(pen.g), turtle_color_byte(pen.b),
                             turtle_color_byte(pen.a)};
    SPRITE_QUAD *q = sprite_batch_add(s, batch);
    if (!q) return nullptr;
    sprite_quad_set(*q, *s, s->atlas->height, pen.x, pen.y, pen.z, s->w / 2.0 * pen.scalex, s->h / 2.0 * pen.scaley, pen.m0,
                    pen.m1, pen.m2, pen.m3, rgba);
    return q;
}

SPRITE_QUAD *plot(SPRITE *s, int flip, int batch, bool with_offset) {
    if (recorder) recorder(s, flip, batch, recorder_context);
    return plot_pen(turtle, s, flip, batch, with_offset);
}

void point_at(const SPRITE_BATCH *slot) {
    const char *base = reinterpret_cast<const char *>(slot->quads);
    glVertexPointer(3, GL_FLOAT, sizeof(SPRITE_VERTEX), base + offsetof(SPRITE_VERTEX, x));
    glTexCoordPointer(2, GL_SHORT, sizeof(SPRITE_VERTEX), base + offsetof(SPRITE_VERTEX, u));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SPRITE_VERTEX), base + offsetof(SPRITE_VERTEX, r));
}

void draw_quads(int first, int count) {
    glDrawElements(GL_TRIANGLES, count * 6, GL_UNSIGNED_SHORT, quad_indices + 6 * first);
}

void draw_slot(SPRITE_BATCH *slot) {
    point_at(slot);
    draw_quads(0, slot->count);
    slot->count = 0;
}

bool is_solid(const SPRITE_QUAD &q) { return (q.v[0].a & q.v[1].a & q.v[2].a & q.v[3].a) == 255; }

// Runs stand in for blending only under the usual blend: with blending off, another
// function or an alpha test of someone else's they would change pixels.
bool standard_blend() {
    if (!glIsEnabled(GL_BLEND) || glIsEnabled(GL_ALPHA_TEST)) return false;
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    return src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA;
}

// The window box quads are drawn into, when the pen's coordinates reach the window by a
// plain scale and shift (the projection is draw_reset_view's); else none.
struct View {
    bool known;
    float sx, sy, tx, ty, w, h;
};

View window_view() {
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const bool plain = m[1] == 0 && m[2] == 0 && m[3] == 0 && m[4] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 &&
                       m[9] == 0 && m[11] == 0 && m[15] == 1;
    return {plain, m[0], m[5], m[12], m[13], static_cast<float>(wrapper_display_w()), static_cast<float>(wrapper_display_h())};
}

// Wholly outside the window, with a pixel to spare for rounding: no pixel centre is covered.
bool off_window(const SPRITE_VERTEX *v, const View &view) {
    float x0 = v[0].x * view.sx, x1 = x0, y0 = v[0].y * view.sy, y1 = y0;
    for (int k = 1; k < 4; ++k) {
        const float x = v[k].x * view.sx, y = v[k].y * view.sy;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    x0 += view.tx, x1 += view.tx, y0 += view.ty, y1 += view.ty;
    return x1 < -1 || y1 < -1 || x0 > view.w + 1 || y0 > view.h + 1;
}

// Quads that change no pixel are dropped, the rest keep their order: those outside the
// window, and those whose texels are all clear, whose alpha is then 0 at every pixel, so
// that under either blend of SRC_ALPHA (or the runs' alpha test) they leave the pixel as it
// was. The title's film grain is all clear, and two in five of its other quads lie outside.
void drop_unseen(SPRITE_BATCH *slot, const ATLAS *page, const View &view) {
    SPRITE_QUAD *q = slot->quads;
    int kept = 0;
    for (int i = 0; i < slot->count; ++i) {
        const SPRITE_VERTEX *v = q[i].v;
        if (view.known && off_window(v, view)) continue;
        const int u0 = std::min(std::min(v[0].u, v[1].u), std::min(v[2].u, v[3].u));
        const int u1 = std::max(std::max(v[0].u, v[1].u), std::max(v[2].u, v[3].u));
        const int v0 = std::min(std::min(v[0].v, v[1].v), std::min(v[2].v, v[3].v));
        const int v1 = std::max(std::max(v[0].v, v[1].v), std::max(v[2].v, v[3].v));
        if (atlas_texels_clear(page, u0, u1, v0, v1)) continue;
        if (kept != i) q[kept] = q[i];
        ++kept;
    }
    slot->count = kept;
}

// A run this short is blended with its neighbours: the state change costs more than it saves.
constexpr int SOLID_RUN_MIN = 8;

// A blended stretch this long before a run is drawn after it instead (see below).
constexpr int HIDDEN_MIN = 64;

// The game never tests depth otherwise; without a depth buffer the test would pass everywhere.
bool depth_ready() {
    GLint bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &bits);
    return bits > 0;
}

// Where texels are fully clear or fully opaque, a quad with opaque corners blends to exactly
// its texels that pass an alpha test, and the software rasteriser writes those for far less
// than it blends. Runs keep the queue's order, but for one thing: a run overwrites what is
// under its texels whatever that is, so a long blended stretch just before it (the things'
// shadows before their bodies) can go after it, kept by the depth test off the pixels the run
// wrote, and is then not shaded there at all.
void draw_slot_in_runs(SPRITE_BATCH *slot) {
    point_at(slot);
    const SPRITE_QUAD *q = slot->quads;
    const int n = slot->count;
    int blended = 0;  // first quad not drawn yet
    for (int i = 0; i < n;) {
        if (!is_solid(q[i])) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < n && is_solid(q[end])) ++end;
        if (end - i >= SOLID_RUN_MIN) {
            const bool hide = i - blended >= HIDDEN_MIN && depth_ready();
            if (i > blended && !hide) draw_quads(blended, i - blended);
            if (hide) {
                // The run marks its pixels 0 in a cleared depth buffer; the stretch at depth 1 passes elsewhere.
                glClear(GL_DEPTH_BUFFER_BIT);
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_ALWAYS);
                glDepthRange(0, 0);
            }
            glDisable(GL_BLEND);
            glEnable(GL_ALPHA_TEST);
            draw_quads(i, end - i);
            glDisable(GL_ALPHA_TEST);
            glEnable(GL_BLEND);
            if (hide) {
                glDepthMask(GL_FALSE);
                glDepthFunc(GL_LEQUAL);
                glDepthRange(1, 1);
                draw_quads(blended, i - blended);
                glDepthRange(0, 1);
                glDepthFunc(GL_LESS);
                glDepthMask(GL_TRUE);
                glDisable(GL_DEPTH_TEST);
            }
            blended = end;
        }
        i = end;
    }
    if (n > blended) draw_quads(blended, n - blended);
    slot->count = 0;
}
}  // namespace

SPRITE *sprite_alloc() {
    if (spritecount >= SPRITE_MAX) return nullptr;
    return &sprites_[spritecount++];
}

SPRITE *sprite_last() { return spritecount < SPRITE_MAX ? &sprites_[spritecount] : nullptr; }

SPRITE *sprite_get(int id) { return &sprites_[id & (SPRITE_MAX - 1)]; }

int sprite_get_id(const SPRITE *s) {
    CHECK_OR_RETURN(s >= sprites_ && s < sprites_ + SPRITE_MAX, -1);
    return static_cast<int>(s - sprites_);
}

int sprite_count() { return spritecount; }

void sprites_reset() {
    std::memset(sprites_, 0, sizeof(sprites_));
    spritecount = 0;
}

SPRITE_QUAD *sprite_batch_plot(SPRITE *s, int flip, int batch) { return plot(s, flip, batch, true); }

SPRITE_QUAD *sprite_batch_plot_centered(SPRITE *s, int flip, int batch) { return plot(s, flip, batch, false); }

SPRITE_QUAD *sprite_batch_plot_with(const TURTLE &pen, SPRITE *s, int flip, int batch) {
    if (recorder) {
        // The recorder reads the global pen.
        const TURTLE saved = turtle;
        turtle = pen;
        recorder(s, flip, batch, recorder_context);
        turtle = saved;
    }
    return plot_pen(pen, s, flip, batch, true);
}

void sprite_batch_draw(ATLAS *page) {
    if (!quad_indices_ready) build_indices();
    if (!page) return;
    SPRITE_BATCH *normal = &page->batches[SPRITE_BATCH_NORMAL], *additive = &page->batches[SPRITE_BATCH_ADDITIVE];
    if (normal->count <= 0 && additive->count <= 0) return;
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    draw_bind_texture(page);
    // Off (the tests' switch), every quad is sent and blended in queue order.
    const bool saving = solid_runs && atlas_alpha_is_binary(page) && standard_blend();
    if (saving) {
        const View view = window_view();
        drop_unseen(normal, page, view);
        drop_unseen(additive, page, view);
    }
    if (normal->count > 0) {
        if (saving) {
            glAlphaFunc(GL_GREATER, 0);
            draw_slot_in_runs(normal);
        } else {
            draw_slot(normal);
        }
    }
    if (additive->count > 0) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        draw_slot(additive);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void sprite_batches_reset(ATLAS *page) {
    CHECK_OR_RETURN(page);
    page->batches[SPRITE_BATCH_NORMAL].count = 0;
    page->batches[SPRITE_BATCH_ADDITIVE].count = 0;
}

SPRITE_QUAD *sprite_last_batch_entry(SPRITE *s, int batch) {
    if (!s || !s->atlas) return nullptr;
    SPRITE_BATCH *slot = &s->atlas->batches[batch & (ATLAS_BATCH_SLOTS - 1)];
    if (slot->count <= 0 || slot->count >= slot->limit) return nullptr;
    return slot->quads + slot->count - 1;
}

SPRITE_QUAD *sprite_batch_grow(SPRITE_BATCH *slot) {
    SPRITE_QUAD *q = next_quad(slot);
    if (!q) return nullptr;
    slot->count += 1;
    slot->last_quad = q;
    return q;
}

int sprite_batch_register_callback(void *callback) { return 0; }

void sprite_batch_set_solid_runs(int enable) { solid_runs = enable != 0; }

void sprite_set_plot_recorder(SPRITE_PLOT_RECORDER r, void *context) {
    recorder = r;
    recorder_context = context;
}

bool sprite_plot_recording() { return recorder != nullptr; }
