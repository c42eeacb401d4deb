// The building-template editor: one tileset of building tiles and one 20 by 15
// template of cells naming them, with roof, side and front band markers and
// cell groups, kept in "btestate.data" in the data folder between runs; a
// preview plots the template as a building into map 0.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int BTE_ENTRIES = 140;  // tileset entries
constexpr int BTE_COLS = 20, BTE_ROWS = 15, BTE_CELLS = BTE_COLS * BTE_ROWS;
constexpr int BTE_GROUPS = 10;
constexpr int BTE_NAME = 40;      // characters typed into the name
constexpr int BTE_UNDO = 32;
constexpr int BTE_PARAMS = 14 + 5 * BTE_GROUPS;

// Group flags.
enum { BTE_PLOT = 1, BTE_SHUFFLE = 2, BTE_RANDPOS = 4, BTE_REPEAT = 8, BTE_CHILD = 16, BTE_CENTER = 32 };

// The tileset. Zeroed on every entry before the state file is read; only the
// building editor's state writes it; lives until exit.
struct BUILDING_TILESET {
    uint8_t unused[44];
    int32_t scroll;                 // first entry shown in the tileset panel
    int32_t base_id;                // first sprite of the building-tile sheet, added to every entry drawn
    int32_t current;                // entry painting uses and the browser fills next; -1 none
    int32_t unused2;
    int32_t entries[BTE_ENTRIES];   // indices into the building-tile sheet; 0 empty
};
static_assert(sizeof(BUILDING_TILESET) == 620);
static_assert(offsetof(BUILDING_TILESET, scroll) == 44 && offsetof(BUILDING_TILESET, entries) == 60);

struct TEMPLATE_CELL {
    uint8_t tile;    // 1 + tileset entry, 0 none
    uint8_t unused;
    char func;       // 'R', 'S', 'F' band markers, '$' re-seed, 'L' link, or 0
    int8_t group;    // 0..9
    uint8_t unused2;
};
static_assert(sizeof(TEMPLATE_CELL) == 5);

// The template. Zeroed on every entry before the state file is read; only the
// building editor's state and its undo ring write it; lives until exit.
struct BUILDING_TEMPLATE {
    char name[44];                    // zero-terminated
    int32_t scroll;                   // first cell shown in the template grid
    TEMPLATE_CELL cells[BTE_CELLS];   // 15 rows of 20
    int32_t selected;                 // 0..299
    int32_t group_flags[BTE_GROUPS];  // BTE_ flags per group
};
static_assert(sizeof(BUILDING_TEMPLATE) == 1592);
static_assert(offsetof(BUILDING_TEMPLATE, cells) == 48 && offsetof(BUILDING_TEMPLATE, selected) == 1548);
constexpr int BTE_FILE_SIZE = static_cast<int>(sizeof(BUILDING_TILESET) + sizeof(BUILDING_TEMPLATE));
static_assert(BTE_FILE_SIZE == 2212);

// What the preview reads from the template, filled by edit_building_scan.
enum {
    BTE_ROOF_FIRST = 2, BTE_ROOF_LAST, BTE_SIDE_FIRST, BTE_SIDE_LAST, BTE_FRONT_FIRST, BTE_FRONT_LAST,
    BTE_LEFT, BTE_RIGHT, BTE_TOP, BTE_BOTTOM,
    BTE_GROUP0 = 14,  // then per group: first column, last column, offset, two unused
};

extern BUILDING_TILESET tileset;
extern BUILDING_TEMPLATE building_template;
extern int32_t params[BTE_PARAMS];  // zeroed and refilled by each edit_building_scan

// --- module state (tests)
void edit_building_reset();                      // records, undo, layout counter, tools, state file name
void edit_building_set_state_file(const char *name);  // below the data folder; "btestate.data" by default

// --- the state file
int edit_building_load_bytes(const uint8_t *data, size_t size);  // zeroed records, then the bytes, checked
int edit_building_save();   // 1 when written; a failure keeps the old file and bleeps
// A quit: the save the editor's leave would make after the window has closed,
// made now; 0 when it was refused, said on screen. 1 in other states.
int edit_building_save_before_quit();
// Why the state file the last entry met could not be read (null when it was read or
// missing): the editor then started empty and saving is refused, so the file stays.
const char *edit_building_unread();

// --- editing
int edit_building_undo();  // 1 when a step was taken
void edit_building_set_marker(char id);  // the band and function marker buttons on the selected cell
const char *edit_building_message();     // the last centred floating text
int edit_building_in_preview();          // 1 while the preview layout is up

// --- preview
void edit_building_scan();        // params from the template; tiles naming empty entries cleared
void plot_template(uint32_t seed);  // map 0 from params and the template

struct STATE;
extern STATE edit_building_state;
