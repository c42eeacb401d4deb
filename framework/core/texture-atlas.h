// Skyline bottom-left rectangle packer: places images in a page.
#pragma once
#include <cstdint>

#include "framework/core/vector.h"

// A skyline segment: free space from row y up, `width` columns from x.
struct SKYLINE_NODE {
    int x;
    int y;
    int width;
};

// A placed rectangle; a failed request is (-1, -1, 0, 0).
struct ATLAS_REGION {
    int x;
    int y;
    int width;
    int height;
};

// One packer, owned by whoever called texture_atlas_new (an atlas page keeps one per page).
struct TEXTURE_ATLAS {
    VECTOR *nodes;       // SKYLINE_NODEs ordered by x, covering columns 1 .. width - 2
    int width, height;   // packing area
    int depth;           // bytes per pixel of data: 1, 3 or 4
    int used;            // area handed out so far
    uint32_t texture;    // GL texture id, 0 none; deleted with the packer
    uint8_t *data;       // width * height * depth bytes, zeroed
};

// --- life
TEXTURE_ATLAS *texture_atlas_new(int width, int height, int depth);
void texture_atlas_delete(TEXTURE_ATLAS *self);
void texture_atlas_clear(TEXTURE_ATLAS *self);  // back to one node, used 0, data zeroed

// --- placement
ATLAS_REGION texture_atlas_get_region(TEXTURE_ATLAS *self, int width, int height);
int texture_atlas_fit(TEXTURE_ATLAS *self, int index, int width, int height);  // resting row, or -1
void texture_atlas_merge(TEXTURE_ATLAS *self);                                 // joins neighbours of equal y

// --- the packer's own data buffer
// stride: source bytes per row.
void texture_atlas_set_region(TEXTURE_ATLAS *self, int x, int y, int width, int height, const uint8_t *data,
                              int stride);
