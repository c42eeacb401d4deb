#include "framework/core/texture-atlas.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/core/error.h"

namespace {
// The packer as allocated: the public record, then the nodes' rows and widths side by side,
// which the placement scan reads four at a time. Every change to the nodes goes through
// the helpers below, which keep both.
struct PACKER {
    TEXTURE_ATLAS atlas;  // first: a TEXTURE_ATLAS * is a PACKER *
    int32_t *rows;        // rows[k] == node k's y; past the last node `beyond`
    int32_t *widths;      // widths[k] == node k's width; past the last node 0
    int32_t *fits;        // a placement's scratch: each node's fit row over up to three nodes
    size_t room;          // entries each holds
};
// Entries kept past the last node: the scan reads up to five beyond it.
constexpr size_t pad = 8;
// A row no fit may take: a span that reaches past the last node runs off the skyline.
constexpr int32_t beyond = 0x7fffffff;

PACKER *packer_of(TEXTURE_ATLAS *self) { return reinterpret_cast<PACKER *>(self); }

SKYLINE_NODE *node_at(TEXTURE_ATLAS *self, size_t i) { return static_cast<SKYLINE_NODE *>(self->nodes->items) + i; }

size_t data_bytes(const TEXTURE_ATLAS *self) {
    return static_cast<size_t>(self->width) * static_cast<size_t>(self->height) * static_cast<size_t>(self->depth);
}

void side_reserve(PACKER *p, size_t nodes) {
    if (nodes + pad <= p->room) return;
    size_t room = p->room ? p->room : 16;
    while (room < nodes + pad) room *= 2;
    auto *rows = static_cast<int32_t *>(std::realloc(p->rows, room * sizeof(int32_t)));
    if (!rows) vector_out_of_memory(__LINE__);
    p->rows = rows;
    auto *widths = static_cast<int32_t *>(std::realloc(p->widths, room * sizeof(int32_t)));
    if (!widths) vector_out_of_memory(__LINE__);
    p->widths = widths;
    // Scratch: nothing to keep.
    std::free(p->fits);
    p->fits = static_cast<int32_t *>(std::malloc(room * sizeof(int32_t)));
    if (!p->fits) vector_out_of_memory(__LINE__);
    p->room = room;
}

// Copies the nodes into the side arrays and pads them.
void side_copy(TEXTURE_ATLAS *self) {
    PACKER *p = packer_of(self);
    const size_t size = self->nodes->size;
    side_reserve(p, size);
    for (size_t k = 0; k < size; ++k) {
        p->rows[k] = node_at(self, k)->y;
        p->widths[k] = node_at(self, k)->width;
    }
    for (size_t k = size; k < size + pad; ++k) {
        p->rows[k] = beyond;
        p->widths[k] = 0;
    }
}

void node_set(TEXTURE_ATLAS *self, size_t i, const SKYLINE_NODE &n) {
    *node_at(self, i) = n;
    packer_of(self)->rows[i] = n.y;
    packer_of(self)->widths[i] = n.width;
}

void node_insert(TEXTURE_ATLAS *self, size_t i, const SKYLINE_NODE &n) {
    PACKER *p = packer_of(self);
    const size_t size = self->nodes->size;
    side_reserve(p, size + 1);
    vector_insert(self->nodes, i, &n);
    // The padding moves up with the nodes: every padded entry is alike.
    std::memmove(p->rows + i + 1, p->rows + i, (size + pad - i) * sizeof(int32_t));
    std::memmove(p->widths + i + 1, p->widths + i, (size + pad - i) * sizeof(int32_t));
    p->rows[i] = n.y;
    p->widths[i] = n.width;
}

void node_erase(TEXTURE_ATLAS *self, size_t first, size_t last) {
    PACKER *p = packer_of(self);
    const size_t size = self->nodes->size, gone = last - first;
    vector_erase_range(self->nodes, first, last);
    std::memmove(p->rows + first, p->rows + last, (size - last) * sizeof(int32_t));
    std::memmove(p->widths + first, p->widths + last, (size - last) * sizeof(int32_t));
    for (size_t k = size - gone; k < size - gone + pad && k < size; ++k) {
        p->rows[k] = beyond;
        p->widths[k] = 0;
    }
}

// A page narrower or lower than 3 pixels has no room inside its margin: no node at all.
void reset_skyline(TEXTURE_ATLAS *self) {
    vector_clear(self->nodes);
    if (self->width >= 3 && self->height >= 3) {
        SKYLINE_NODE n{1, 1, self->width - 2};
        vector_push_back(self->nodes, &n);
    }
    side_copy(self);
}
}  // namespace

TEXTURE_ATLAS *texture_atlas_new(int width, int height, int depth) {
    CHECK_FATAL((depth == 1) || (depth == 3) || (depth == 4));
    auto *p = static_cast<PACKER *>(std::calloc(1, sizeof(PACKER)));
    if (!p) vector_out_of_memory(__LINE__);
    TEXTURE_ATLAS *self = &p->atlas;
    self->width = width > 0 ? width : 0;
    self->height = height > 0 ? height : 0;
    self->depth = depth;
    self->nodes = vector_new(sizeof(SKYLINE_NODE));
    reset_skyline(self);
    self->data = static_cast<uint8_t *>(std::calloc(data_bytes(self) ? data_bytes(self) : 1, 1));
    if (!self->data) vector_out_of_memory(__LINE__);
    return self;
}

void texture_atlas_delete(TEXTURE_ATLAS *self) {
    CHECK_FATAL(self);
    vector_delete(self->nodes);
    std::free(self->data);
    if (self->texture) {
        GLuint t = self->texture;
        glDeleteTextures(1, &t);
    }
    std::free(packer_of(self)->rows);
    std::free(packer_of(self)->widths);
    std::free(packer_of(self)->fits);
    std::free(packer_of(self));
}

void texture_atlas_clear(TEXTURE_ATLAS *self) {
    CHECK_FATAL(self);
    CHECK_FATAL(self->data);
    reset_skyline(self);
    self->used = 0;
    std::memset(self->data, 0, data_bytes(self));
}

int texture_atlas_fit(TEXTURE_ATLAS *self, int index, int width, int height) {
    CHECK_FATAL(self);
    CHECK_FATAL(index >= 0 && static_cast<size_t>(index) < self->nodes->size);
    const size_t count = self->nodes->size;
    const SKYLINE_NODE *n = node_at(self, static_cast<size_t>(index));
    // Signed throughout: a wide request must not wrap into a fit.
    if (static_cast<long long>(n->x) + width > self->width - 1) return -1;
    int y = n->y;
    long long remaining = width;
    for (size_t j = static_cast<size_t>(index); remaining > 0; ++j) {
        if (j >= count) return -1;
        const SKYLINE_NODE *m = node_at(self, j);
        if (m->y > y) y = m->y;
        if (static_cast<long long>(y) + height > self->height - 1) return -1;
        remaining -= m->width;
    }
    return y;
}

void texture_atlas_merge(TEXTURE_ATLAS *self) {
    CHECK_FATAL(self);
    for (size_t i = 0; i + 1 < self->nodes->size;) {
        SKYLINE_NODE *a = node_at(self, i), *b = node_at(self, i + 1);
        if (a->y == b->y) {
            a->width += b->width;
            vector_erase(self->nodes, i + 1);
        } else {
            ++i;
        }
    }
    // Whole: the nodes may have been set by hand before.
    side_copy(self);
}

ATLAS_REGION texture_atlas_get_region(TEXTURE_ATLAS *self, int width, int height) {
    CHECK_FATAL(self);
    const ATLAS_REGION none{-1, -1, 0, 0};
    // Every node starts at column and row 1 or beyond: wider or higher than the margin leaves fits nowhere.
    if (width <= 0 || height <= 0 || width > self->width - 2 || height > self->height - 2) return none;
    const int last_x = self->width - 1 - width;
    // The highest resting row still worth a fit; once one is found, its own row, which only
    // a narrower node may tie.
    int lim = self->height - 1 - height;
    int best_width = 0;
    long best_index = -1;
    ATLAS_REGION r{-1, -1, width, height};
    const size_t count = self->nodes->size;
    const SKYLINE_NODE *nodes = node_at(self, 0);
#ifndef NDEBUG
    for (size_t k = 0; k < count + pad; ++k) {
        CHECK_FATAL(packer_of(self)->rows[k] == (k < count ? nodes[k].y : beyond));
        CHECK_FATAL(packer_of(self)->widths[k] == (k < count ? nodes[k].width : 0));
    }
#endif
    // The resting row of node i's fit, or -1 when a node of its span is higher than lim or
    // the span runs off the skyline.
    auto fit = [&](size_t i) {
        int y = nodes[i].y, remaining = width - nodes[i].width;
        for (size_t j = i + 1; remaining > 0 && j < count; ++j) {
            if (nodes[j].y > y) {
                y = nodes[j].y;
                if (y > lim) return -1;
            }
            remaining -= nodes[j].width;
        }
        return remaining > 0 ? -1 : y;
    };
    // A fit spans one to three nodes nearly always. Pass one works out, four nodes at a time
    // from the side arrays and without a branch (which nodes are low enough is anyone's
    // guess, so a branch a node would often guess wrong), each node's fit row over up to three
    // nodes (for a fit spanning more, the row so far: a floor), and the lowest row of the fits
    // that are whole and inside the page. The best fit rests no higher, so lim starts there.
    // Nodes too far right get a row no fit takes.
    typedef int32_t I4 __attribute__((vector_size(16)));
    const int32_t *rows = packer_of(self)->rows, *widths = packer_of(self)->widths;
    int32_t *fits = packer_of(self)->fits;
    size_t inside = count;
    while (inside > 0 && nodes[inside - 1].x > last_x) --inside;
    {
        const I4 wide = I4{} + width, none4 = I4{} + beyond;
        const I4 end4 = I4{} + static_cast<int32_t>(inside);
        I4 lowest = none4, index = {0, 1, 2, 3};
        for (size_t at = 0; at < inside; at += 4, index += 4) {
            I4 y0, y1, y2, w0, w1, w2;
            std::memcpy(&y0, rows + at, sizeof y0);
            std::memcpy(&y1, rows + at + 1, sizeof y1);
            std::memcpy(&y2, rows + at + 2, sizeof y2);
            std::memcpy(&w0, widths + at, sizeof w0);
            std::memcpy(&w1, widths + at + 1, sizeof w1);
            std::memcpy(&w2, widths + at + 2, sizeof w2);
            const I4 ab = w0 + w1;
            // Rows are never negative: a neighbour out of the span counts as row 0.
            const I4 yb = y1 & (w0 < wide), yc = y2 & (ab < wide);
            I4 y = y0 > yb ? y0 : yb;
            y = y > yc ? y : yc;
            const I4 far = ab + w2 < wide;
            // With a row never negative, or-ing in `beyond`'s bits makes it `beyond`.
            y |= none4 & ~(index < end4);
            std::memcpy(fits + at, &y, sizeof y);
            // A row above the page's top does no harm here: lim starts no higher than the top.
            y |= none4 & far;
            lowest = lowest < y ? lowest : y;
        }
        for (int l = 0; l < 4; ++l)
            if (lowest[l] < lim) lim = lowest[l];
    }
    // Pass two: only the fits no higher than lim, a bit each read by its trailing zeros, in
    // node order; they are few, mostly ties with the lowest whole fit. Fits that span more
    // than three nodes take the plain walk.
    for (size_t at = 0; at < inside; at += 4) {
        I4 y;
        std::memcpy(&y, fits + at, sizeof y);
        const I4 low = y <= (I4{} + lim);
#if defined(__SSE2__)
        unsigned mask = static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(low))));
#else
        unsigned mask = static_cast<unsigned>((low[0] & 1) | (low[1] & 2) | (low[2] & 4) | (low[3] & 8));
#endif
        while (mask) {
            const size_t k = at + static_cast<unsigned>(__builtin_ctz(mask));
            mask &= mask - 1;
            int fy = fits[k];
            if (fy > lim) continue;  // lim fell since the four were looked at
            if (widths[k] + widths[k + 1] + widths[k + 2] < width && (fy = fit(k)) < 0) continue;
            // Lowest bottom first, then the narrower node, then the earlier one.
            if (best_index < 0 || fy < lim || nodes[k].width < best_width) {
                lim = fy;
                best_width = nodes[k].width;
                best_index = static_cast<long>(k);
                r.x = nodes[k].x;
                r.y = fy;
            }
        }
    }
    if (best_index < 0) return none;

    // The new node replaces the nodes it covers whole and cuts the one it reaches into.
    const size_t b = static_cast<size_t>(best_index);
    const int end = r.x + width;
    size_t covered = 0;
    while (b + covered < count && nodes[b + covered].x + nodes[b + covered].width <= end) ++covered;
    const SKYLINE_NODE fresh{r.x, r.y + height, width};
    if (covered == 0) {
        node_insert(self, b, fresh);
    } else {
        node_set(self, b, fresh);
        if (covered > 1) node_erase(self, b + 1, b + covered);
    }
    if (b + 1 < self->nodes->size) {
        const SKYLINE_NODE cut = *node_at(self, b + 1);
        if (cut.x < end) node_set(self, b + 1, SKYLINE_NODE{end, cut.y, cut.width - (end - cut.x)});
    }
    // The rest of the skyline is merged already: only the new node's neighbours can join it.
    size_t m = b > 0 ? b - 1 : 0;
    for (size_t last = b + 1; m <= last && m + 1 < self->nodes->size;) {
        const SKYLINE_NODE a = *node_at(self, m), c = *node_at(self, m + 1);
        if (a.y == c.y) {
            node_set(self, m, SKYLINE_NODE{a.x, a.y, a.width + c.width});
            node_erase(self, m + 1, m + 2);
            --last;
        } else {
            ++m;
        }
    }
    self->used += width * height;
    return r;
}

void texture_atlas_set_region(TEXTURE_ATLAS *self, int x, int y, int width, int height, const uint8_t *data,
                              int stride) {
    CHECK_FATAL(self);
    CHECK_FATAL(x > 0);
    CHECK_FATAL(y > 0);
    CHECK_FATAL(x < self->width - 1);
    CHECK_FATAL(x + width <= self->width - 1);
    CHECK_FATAL(y < self->height - 1);
    CHECK_FATAL(y + height <= self->height - 1);
    CHECK_FATAL(width >= 0 && height >= 0);
    const size_t d = static_cast<size_t>(self->depth);
    for (int row = 0; row < height; ++row)
        std::memcpy(self->data + ((static_cast<size_t>(y) + row) * self->width + x) * d,
                    data + static_cast<size_t>(row) * stride, static_cast<size_t>(width) * d);
}
