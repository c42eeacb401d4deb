// The sprite table and the quads queued per page and batch slot.
#pragma once
#include <cstdint>

#include "framework/core/atlas.h"

struct TURTLE;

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
int sprite_batch_register_callback(void *callback);          // not supported: 0

// --- test seam: sees every plot request with the pen as the caller left it
typedef void (*SPRITE_PLOT_RECORDER)(const SPRITE *s, int flip, int batch, void *context);
void sprite_set_plot_recorder(SPRITE_PLOT_RECORDER recorder, void *context);
void sprite_batch_set_solid_runs(int enable);  // 0: every quad of slot 0 blended, as before the runs (for comparing pixels)
