#include "framework/core/texture-atlas.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

#include "framework/core/error.h"

namespace {
SKYLINE_NODE *node_at(TEXTURE_ATLAS *self, size_t i) { return static_cast<SKYLINE_NODE *>(self->nodes->items) + i; }

size_t data_bytes(const TEXTURE_ATLAS *self) {
    return static_cast<size_t>(self->width) * static_cast<size_t>(self->height) * static_cast<size_t>(self->depth);
}

// A page narrower or lower than 3 pixels has no room inside its margin: no node at all.
void reset_skyline(TEXTURE_ATLAS *self) {
    vector_clear(self->nodes);
    if (self->width >= 3 && self->height >= 3) {
        SKYLINE_NODE n{1, 1, self->width - 2};
        vector_push_back(self->nodes, &n);
    }
}
}  // namespace

TEXTURE_ATLAS *texture_atlas_new(int width, int height, int depth) {
    CHECK_FATAL((depth == 1) || (depth == 3) || (depth == 4));
    auto *self = static_cast<TEXTURE_ATLAS *>(std::calloc(1, sizeof(TEXTURE_ATLAS)));
    if (!self) vector_out_of_memory(__LINE__);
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
    std::free(self);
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
    // Lowest bottom first, then the narrower node, then the earlier one.
    auto look = [&](size_t k, int y) {
        if (best_index < 0 || y < lim || nodes[k].width < best_width) {
            lim = y;
            best_width = nodes[k].width;
            best_index = static_cast<long>(k);
            r.x = nodes[k].x;
            r.y = y;
        }
    };
    // A fit spans one to three nodes nearly always: its row is worked out without a branch,
    // so that the one branch a node, whether the fit is worth a look, mostly goes one way
    // (which nodes are low enough is anyone's guess). The last two nodes and the fits that
    // span more take the plain walk.
    size_t i = 0;
    for (; i + 2 < count; ++i) {
        const SKYLINE_NODE &a = nodes[i], &b = nodes[i + 1], &c = nodes[i + 2];
        const int ab = a.width + b.width;
        // Masks, not selects, or the compiler brings the branches back; rows are never negative.
        const int yb = b.y & -static_cast<int>(a.width < width), yc = c.y & -static_cast<int>(ab < width);
        int y = a.y > yb ? a.y : yb;
        if (yc > y) y = yc;
        if (y > lim) continue;
        // Nodes run left to right: once one is too far right, every later one is too.
        if (a.x > last_x) goto done;
        if (ab + c.width >= width || (y = fit(i)) >= 0) look(i, y);
    }
    for (; i < count; ++i) {
        if (nodes[i].y > lim) continue;
        if (nodes[i].x > last_x) break;
        const int y = fit(i);
        if (y >= 0) look(i, y);
    }
done:
    if (best_index < 0) return none;

    // The new node replaces the nodes it covers whole and cuts the one it reaches into.
    const size_t b = static_cast<size_t>(best_index);
    const int end = r.x + width;
    size_t covered = 0;
    while (b + covered < count && nodes[b + covered].x + nodes[b + covered].width <= end) ++covered;
    const SKYLINE_NODE fresh{r.x, r.y + height, width};
    if (covered == 0) {
        vector_insert(self->nodes, b, &fresh);
    } else {
        *node_at(self, b) = fresh;
        if (covered > 1) vector_erase_range(self->nodes, b + 1, b + covered);
    }
    if (b + 1 < self->nodes->size) {
        SKYLINE_NODE *cut = node_at(self, b + 1);
        if (cut->x < end) {
            cut->width -= end - cut->x;
            cut->x = end;
        }
    }
    // The rest of the skyline is merged already: only the new node's neighbours can join it.
    size_t m = b > 0 ? b - 1 : 0;
    for (size_t last = b + 1; m <= last && m + 1 < self->nodes->size;) {
        SKYLINE_NODE *a = node_at(self, m), *c = node_at(self, m + 1);
        if (a->y == c->y) {
            a->width += c->width;
            vector_erase(self->nodes, m + 1);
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
