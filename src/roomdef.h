// Room templates: the table of ROOMDEF records, the layout legend, the room
// file's reader and writer, the tag search that every definition table
// shares, and the pick of a template by tags with an edge filter.
#pragma once
#include <cstddef>
#include <cstdint>

#include "src/map.h"  // the EDGE_ and LAYER_ numbers

constexpr int ROOMDEF_MAX = 501;       // slots 0..500; the reader's map command never selects slot 0
constexpr int ROOMDEF_TAGS = 44;       // at most 43 characters and the terminator
constexpr int ROOMDEF_TAG_CHARS = 40;  // the tokens' own characters the reader keeps
constexpr int ROOMDEF_SCRIPTS = 8;     // the letters A to H
constexpr int ROOMDEF_SCRIPT = 41;     // at most 40 characters and the terminator
constexpr int ROOMDEF_CELLS_MAX = 65536;  // w * h of a template or a plotted room: the largest map a room makes
constexpr int LEGEND_MAX = 100;
constexpr int LEGEND_DEFAULTS = 14;
constexpr int LEGEND_LAYERS = 5;       // LAYER_FLOOR .. LAYER_FINAL

// One room template. The table lives from start-up to exit; roomdef_init and
// roomdef_free_all clear it. A slot is free while its layout is null.
struct ROOMDEF {
    char tags[ROOMDEF_TAGS];  // tag words, each followed by one blank
    int32_t w, h;             // layout size in tiles
    int32_t offx, offy;       // placement offset kept for the editor
    char *layout;             // w*h cells row by row and a terminator, owned here; null when free
    char scripts[ROOMDEF_SCRIPTS][ROOMDEF_SCRIPT];  // letter scripts A..H, empty when not set
    int8_t blocked_edges;     // bit e set when no door fits on edge e
    uint8_t defined;          // room-file commands applied, saturating at 255; 0 = never defined
};

// The cell layer a legend entry copies into the map, shaped as the tile's layer.
struct LEGEND_LAYER {
    int16_t spriteid;  // the only field the plotting uses
    uint8_t spritebits;
    uint8_t quadlight;
    uint8_t spare0;
    int8_t offx, offy;
    uint8_t flipx;
    uint8_t rot;
    uint8_t spare1;
};
static_assert(sizeof(LEGEND_LAYER) == 10);

// Plot functions of the legend, by index; the room plotter fills the table.
enum {
    LEGEND_PLOT_WALLTOP,
    LEGEND_PLOT_WALLSIDE,
    LEGEND_PLOT_FLOOR,
    LEGEND_PLOT_SPAWNPOINT,
    LEGEND_PLOT_STAIRS,
    LEGEND_PLOT_SHELF,
    LEGEND_PLOT_DEFAULT,
    LEGEND_PLOT_COUNT,
};
// theme: {wall theme, door theme, floor theme}, each a row of 8 sprites of its inside-tile sheet.
using legend_plot_fn = int (*)(int x, int y, int pass, const int32_t *theme);
extern legend_plot_fn legend_plots[LEGEND_PLOT_COUNT];  // by LEGEND_PLOT_ index
extern const int32_t shelfbits[16];  // a shelf's layer-3 bits by its group bits

// One layout character. Zeroed and given its 14 defaults by roomdef_init.
struct LEGEND {
    char c;                               // the layout character
    uint8_t kind;                         // TILE_ kind written to the cell
    LEGEND_LAYER layers[LEGEND_LAYERS];   // per-layer templates; only the sprite id is used
    int8_t plot;                          // LEGEND_PLOT_ index
};
extern LEGEND legends_[LEGEND_MAX];
extern int legend_count;  // 14 after roomdef_init
extern const int32_t wall_remap[16];

// --- table access (ids outside 0..500, negatives too, give null)
ROOMDEF *roomdef_get(int id);
ROOMDEF *roomdef_here();  // the template of the selected map's room, null when the map has no room record
const char *room_tags(int id);  // the slot's tag text, the editor's search callback
int roomdef_id(const ROOMDEF *r);  // slot number, 0 for null or a pointer outside the table

// --- life
void roomdef_init();      // the table, the legend and its 14 defaults; start-up through mapgen_init
void roomdef_free_all();  // frees every layout and zeroes all 501 records
char *roomdef_layout_alloc(ROOMDEF *r, int w, int h);  // zeroed w*h+1 cells, w and h set; null when empty
void roomdef_layout_free(ROOMDEF *r);

// --- edges
int roomdef_scan_layout_for_blocked_edge(const ROOMDEF *r, int edge);  // 0 when a door fits, else 1 << edge
void refresh_blocked_edges(ROOMDEF *r);
void roomdef_refresh_all();
void roomdef_dump_layout(const ROOMDEF *r);  // each row as a blank, its cells and a newline on stdout

// --- the room file (names are joined below "data/" of the data folder)
int roomdef_load_all(const char *name);   // 1, or 0 with "Rooms file not found.\n" through the script abort
int roomdef_load_replacing(const char *name);  // the same, the old templates freed only once the file is read
// Another failure than a missing file aborts with "Rooms file not loaded: <why>.\n".
// Why the last load did not take the whole file in (a file it refused, or text
// past what reads as rooms): saving the table over it would lose the rest. Null
// when it did, or when there was no file.
const char *roomdef_load_shortfall();
// Keeps the room file beside itself before a save over one that did not load whole
// (file_keep_backup: "<file>.bak", or .bak2 to .bak9 when taken). 0, or -1 with errno set.
int roomdef_keep_backup(const char *name, char *kept, size_t kept_size);
int roomdef_drop_backup(const char *name, const char *kept);  // after the save failed (file_drop_backup)
int roomdef_parse_room(const char *text); // adds the text's templates; 1
int roomdef_save_all(const char *name);   // 1 when the whole file was written and moved into place, else 0
int roomdef_parse_buffer(const char *data, size_t size);  // the fuzzers' entry: any bytes, from a cleared table

// --- search and pick
using tag_fn = const char *(*)(int i, void *data);
int search_with_tags_ex(const char *pattern, int n, tag_fn tagfn, void *data, int *out);
int search_with_tags(const char *pattern, int n, tag_fn tagfn, int *out);  // data null
ROOMDEF *roomdef_random_pick_with_tags(const char *pattern, int edge);  // edge 0..3 filters, other values do not

// --- plotting rooms into the selected map
void roomdef_plot(int template_id);  // a room of the selected map's location
void roomdef_plot_from_grid_ex(int template_id, const char *layout, int w, int h, const int32_t *theme);
void roomdef_plot_from_grid(const char *layout, int w, int h, const int32_t *theme);
void roomdef_plot_box(int w, int h, const int32_t *theme);  // a plain box, at least 4 x 5
void roomdef_empty_room(int w, int h);  // w x h of floor, each at least 1
void roomdef_plot_reset();              // tests: forgets which letter words were compiled from what

// --- themes (out receives wall, door, floor)
int32_t *roomdef_gen_theme(int32_t *out);
int roomdef_pick_door_theme(int template_id);
void room_apply_wall_theme_here(int theme);
void room_apply_floor_theme_here(int theme);
void room_apply_door_theme_here(int theme);

// --- door looks on the selected map
void roomdef_set_door(int mapid, int door_theme, int x, int y);
void roomdef_remove_door(int x, int y);
