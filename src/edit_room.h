// The room-template editor's data and operations: the layout grid, the
// editor record, the undo ring, the copy buffer, import and export between
// the grid and a room definition, the flood fill, the tag search and the
// 40-character text fields.
#pragma once
#include <cstdint>

constexpr int EDIT_W = 80;
constexpr int EDIT_H = 40;
constexpr int EDIT_FIELD = 40;       // characters a text field holds
constexpr int EDIT_MATCHES = 501;
constexpr int EDIT_UNDO = 32;
constexpr int EDIT_SNAPSHOT = EDIT_W * EDIT_H + 8 * (EDIT_FIELD + 1) + (EDIT_FIELD + 1);
static_assert(EDIT_SNAPSHOT == 3569);

// The grid, the editor record and the undo ring are zeroed by
// edit_room_first_init on the editor's first entry in a run and kept across
// later entries, so leaving and coming back loses no work. Owned by the
// editor's states (main thread); they live until exit.
struct EDITOR {
    uint32_t current;
    int32_t matches[EDIT_MATCHES];
    int32_t match_count;
    char search_text[EDIT_FIELD + 1];
    char tags[EDIT_FIELD + 1];
    char scripts[8][EDIT_FIELD + 1];
    int32_t unexported;
    int32_t file_dirty;
    int32_t typing;
    int32_t script_index;
    int32_t fill_mode;
    int32_t paint_count;
};

extern uint8_t grid[EDIT_H][EDIT_W];  // 0 empty, 1..15 the layout values "1".."7", "A".."H"
extern EDITOR editor;
extern int undo_index, undo_count, undo_total;

void edit_room_first_init();        // the first entry's reset: grid, copy, record, search "*"
int edit_current_id();              // the current match's id, 0 without matches
void import_room_to_edit(int id);
void export_edit_to_room(int id);
int edit_import_cut();              // 1 while the imported room did not fit the grid: it is never exported
void add_undo();                    // grid, tags and scripts as the next step; the redo steps are dropped
int edit_undo();                    // 1 when a step was taken
int edit_redo();
void clear_grid();                  // with the tags and scripts
int ffill4(int x, int y, int old_value, int new_value);  // four-way from (x, y); the cells changed
void edit_shift(int cells);         // rotates the grid as one run of 3,200 cells
void edit_step(int delta);          // exports, moves `current` with wrap-around, imports
void refresh_search(const char *text);  // the rooms whose tags match; imports the current one (room 0 for none)

// Text fields. `kind` EDIT_FIELD_ROOM refuses a ':' at a word's start, which
// the room file cannot hold in tags and scripts.
enum { EDIT_FIELD_SEARCH, EDIT_FIELD_ROOM };
int edit_field(int c, char *text, int *cursor, int kind);  // 1 when the text changed
int edit_cursor(int key, const char *text, int *cursor);   // 1 when the cursor moved

int edit_room_save();               // Ctrl+S: export and write; 1 on success
// After a load of the room file: one that did not load whole is not saved over
// until a Ctrl+S right after the refused one asks for it.
void edit_room_note_load();
void edit_room_reload();            // Ctrl+L: imports the current room again
void edit_room_leave();             // the map and "more" states' leave
const char *edit_last_message();    // tests: the last centred floating text
// The editors' words while saves are off (file_whole_saves_off), null while they go:
// a save refused, and the notice at entry.
const char *edit_not_saved_text();   // "NOT SAVED: ANOTHER COPY IS RUNNING"
const char *edit_saves_off_text();   // "SAVES ARE OFF: ANOTHER COPY IS RUNNING"
// A quit: the save the map and "more" states' leave would make after the window
// has closed, made now; 0 when it was refused, said on screen. 1 in other states.
int edit_room_save_before_quit();
// The warning before saving over a file that did not load whole stays on screen
// until the next key; only a Ctrl+S then saves over it, keeping the old file
// beside it first (roomdef_keep_backup). Null when none is shown.
const char *edit_room_warning();
int edit_room_warning_key(int code, int ctrl);  // a key pressed: 1 when it only took the warning away

struct STATE;
extern STATE edit_map_state, edit_more_state, edit_preview_state;
