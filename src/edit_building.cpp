/*
 * Runs the building template editor as one game state. A cell holds the number of a tileset entry,
 * and that entry holds a tile's index in the building sheet, so painting goes from sheet to
 * tileset to grid. The layouts build the buttons, install swaps the layout, update and draw
 * functions to change screens, and grid strokes reach the chosen tool through its button. For the
 * preview, edit_building_scan must fill params before plot_template turns the grid into map 0.
 * Entering loads the state file; leaving writes it back, unless it was there but could not be
 * read.
 */
#include "src/edit_building.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/cursor.h"
#include "src/edit_room.h"
#include "src/error_state.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_tabs.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/sounds.h"
#include "src/tiledef.h"

// Saved as raw bytes at the front of the state file, with building_template straight after it, so
// a change to either struct changes the file format.
BUILDING_TILESET tileset;
BUILDING_TEMPLATE building_template;
// Measured from the template by edit_building_scan and read by plot_template; stale as soon as a
// cell is edited, hence the scan in layout_preview before each plot.
int32_t params[BTE_PARAMS];

namespace {

// The undo store. Zeroed on every entry; the ring's entry 0 is the template as loaded.
struct UNDO_STORE {
    // Set while a stroke paints and cleared when the stroke is put into the ring, so a drag over
    // many cells costs one undo step.
    int32_t pending;  // the left button went down during a stroke not yet recorded
    int32_t changed;
    int32_t index;    // ring entry of the present state, 0..31
    int32_t count;    // steps that can be undone, at most 31
    // Equal to count after a new step, which is what makes older redo steps unreachable; undo
    // lowers count alone and so opens a gap for redo.
    int32_t total;    // steps that can be redone up to
    BUILDING_TEMPLATE copy;
    BUILDING_TEMPLATE ring[BTE_UNDO];
};
UNDO_STORE undo;

// Used both as index into tool_btn and as the tag of the tool buttons, so the order here and the
// tags given in layout_template must agree.
enum { TOOL_TILE, TOOL_FUNC, TOOL_GRP, TOOLS };
// Sent as the message of a button call by send_to_tool. btn_tool tests them as one range from
// first to last, so a new code belongs between those two.
enum { CODE_LEFT_CLICK = 1000, CODE_RIGHT_CLICK, CODE_LEFT_HELD, CODE_RIGHT_HELD };
// The first two are whole counts kept as floats. X and Y are the grid's top left corner in
// unscaled screen units, and S is the size factor of a 16-unit cell.
enum { GRID_COLS, GRID_ROWS, GRID_X, GRID_Y, GRID_S };  // BUTTON::grid

float zoom = 1.0f;
int mode_select = TOOL_TILE;
BUTTON *template_edit_btn = nullptr;
BUTTON *tool_btn[TOOLS];
// Cleared at the start of common_update and set again by the name field while the pointer is over
// it, so it holds for one tick.
int editing_a_field = 0;
int keypressed = 0, keypressed_id = 0;
int tile_base = 0;
// Even shows the template and odd shows the sheet browser; the preview leaves it alone until Space
// ends the preview.
int layout_mode = 0;
int relayout = 0;  // a tool was chosen: lay out again once the buttons are done
void (*layout_)() = nullptr;
void (*update_)() = nullptr;
void (*special_render_)() = nullptr;
VEC2 view{};
int name_cursor = 0;
// The name field's button is given this buffer once per layout, and update_name_caption rewrites
// it in place afterwards. The extra bytes hold the cursor character and the terminator.
char name_caption[BTE_NAME + 8];
char group_caption[16];
char message_[64];
char state_file[FILE_PATH_SIZE] = "btestate.data";
std::string unread_;  // why the state file the last entry met could not be read; "" when it was, or was missing

// The text is kept as well as floated, so edit_building_message can still answer it once the float
// is gone.
void message(const char *text) {
    std::snprintf(message_, sizeof message_, "%s", text);
    screen_float_text(text, scaled_w / 2.0f, scaled_h / 2.0f, 60)->vel_y = -1.5f;
}

constexpr bool is_func(char c) { return c == 0 || c == 'R' || c == 'S' || c == 'F' || c == '$' || c == 'L'; }
// An out-of-range group falls back to group 0, which plot_template uses as the background of a
// row; the result can index the group arrays directly.
int valid_group(int g) { return g >= 0 && g < BTE_GROUPS ? g : 0; }

// The sheet index an entry holds, or -1 when it names nothing drawable.
int entry_index(int entry) {
    // Sheet index 0 means an empty entry, so it is refused along with anything past the end of the
    // loaded sheet. Callers draw a placeholder or skip the cell on -1.
    if (entry < 0 || entry >= BTE_ENTRIES) return -1;
    const int e = tileset.entries[entry];
    return e > 0 && e < building_tiles_count ? e : -1;
}

// The entry a cell's tile names, or -1.
int cell_entry(const TEMPLATE_CELL &c) { return c.tile >= 1 && c.tile <= BTE_ENTRIES ? c.tile - 1 : -1; }

// `current` as painting and emptying use it: never past the last entry.
int current_entry() { return std::clamp(tileset.current, -1, BTE_ENTRIES - 1); }

int wheel_up() { return (mouse_state[3].state & INPUT_EVENT_PRESS) != 0; }
int wheel_down() { return (mouse_state[4].state & INPUT_EVENT_PRESS) != 0; }

// Brings whatever the file held back into the ranges the rest of the editor indexes with. It must
// run after each load, before a layout or a tick reads scroll, selected, group or tile.
void check_loaded() {
    if (tileset.scroll < 0 || tileset.scroll >= BTE_ENTRIES) tileset.scroll = 0;
    // -1 is allowed and means the empty tile; BTE_ENTRIES is allowed too and means the tileset is
    // full, as all_tiles_tick leaves it after filling the last entry.
    if (tileset.current < -1 || tileset.current > BTE_ENTRIES) tileset.current = 0;
    // The base id belongs to the sprites loaded in this run, so the value from the file is
    // replaced.
    tileset.base_id = building_tiles_base_id;
    BUILDING_TEMPLATE &t = building_template;
    // Ends the name even when the file filled every byte, since the caption code prints its tail
    // with a plain %s.
    t.name[BTE_NAME] = 0;
    if (t.scroll < 0 || t.scroll >= BTE_CELLS) t.scroll = 0;
    if (t.selected < 0 || t.selected >= BTE_CELLS) t.selected = 0;
    for (TEMPLATE_CELL &c : t.cells) {
        if (c.group < 0 || c.group >= BTE_GROUPS) c.group = 0;
        if (!is_func(c.func)) c.func = 0;
        if (c.tile > BTE_ENTRIES) c.tile = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- state file

void edit_building_set_state_file(const char *name) {
    std::snprintf(state_file, sizeof state_file, "%s", name && *name ? name : "btestate.data");
}

// Both structs are zeroed first and then overlaid with as many bytes as there are, so a short file
// gives a partly filled state, a null or empty one gives a blank editor, and bytes beyond both
// structs are ignored. The answer is 1 in every case.
int edit_building_load_bytes(const uint8_t *data, size_t size) {
    std::memset(&tileset, 0, sizeof tileset);
    std::memset(&building_template, 0, sizeof building_template);
    if (!data) size = 0;
    const size_t a = std::min(size, sizeof tileset);
    if (a) std::memcpy(&tileset, data, a);
    if (size > sizeof tileset) std::memcpy(&building_template, data + sizeof tileset, std::min(size - sizeof tileset, sizeof building_template));
    check_loaded();
    return 1;
}

// 1 when the file was read.
// A state file there but not read: the editor starts empty, and leaving does
// not write that over it.
static void note_unread(int err) {
    unread_ = file_fault_error_text(err ? err : EIO);
    error_note_file("Building editor state '%s' could not be read (%s): it is kept, and leaving will not save over it",
                    state_file, unread_.c_str());
}

// Reads the state file into a local buffer and hands it to edit_building_load_bytes. A missing
// file or a refused name starts an empty editor quietly; another open error or a read error also
// sets unread_, which blocks saving.
static int edit_building_load() {
    uint8_t bytes[BTE_FILE_SIZE];
    size_t got = 0;
    unread_.clear();
    FILE *f = path_name_check(state_file) == PATH_OK ? file_open_data_read(state_file) : nullptr;
    // The name is checked again because a refused name never reached the open call, so errno would
    // then be left over from something else.
    if (!f && errno != ENOENT && path_name_check(state_file) == PATH_OK) note_unread(errno);
    if (f) {
        errno = 0;
        const int64_t n = file_read(f, bytes, sizeof bytes);
        // Taken at once, before another call can change errno.
        const int err = errno;
        got = n > 0 ? static_cast<size_t>(n) : 0;
        if (file_error(f)) {
            note_unread(err);
            // A partly read file is dropped whole, so the editor does not show half a template as
            // if it were the saved one.
            got = 0;
        }
        file_close(f);
    }
    edit_building_load_bytes(bytes, got);
    return f != nullptr;
}

const char *edit_building_unread() { return unread_.empty() ? nullptr : unread_.c_str(); }

// Writes the tileset and then the template, the order edit_building_load_bytes expects. Answers 1
// when the file was written and 0 when it was not, with a bleep and a message on the screen for
// each failure.
int edit_building_save() {
    // The editor started empty because the file could not be read; writing now would replace the
    // kept file with that empty state.
    if (!unread_.empty()) {
        error_note_file("Building editor state '%s' not saved: it could not be read (%s)", state_file, unread_.c_str());
        err_bleep();
        message("NOT SAVED: STATE FILE NOT READ");
        return 0;
    }
    const std::string path = path_name_check(state_file) == PATH_OK ? file_data_path(state_file) : "";
    bool ok = !path.empty();
    if (!ok) {
        std::fprintf(stderr, "file open failed: %s: name refused\n", path.c_str());
    } else {
        std::vector<uint8_t> bytes(sizeof tileset + sizeof building_template);
        std::memcpy(bytes.data(), &tileset, sizeof tileset);
        std::memcpy(bytes.data() + sizeof tileset, &building_template, sizeof building_template);
        ok = file_whole_save(path.c_str(), bytes.data(), bytes.size(), FILE_WHOLE_FOLLOW_LINK) == 0;
        if (!ok) std::fprintf(stderr, "file write failed: %s: %s\n", path.c_str(), file_whole_strerror(errno));
    }
    if (!ok) {
        std::fprintf(stderr, "building templates not saved: %s\n", path.c_str());
        err_bleep();
        message(edit_not_saved_text() ? edit_not_saved_text() : "SAVE FAILED");
    }
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- editing

const char *edit_building_message() { return message_; }

// Records the template as one step.
static void edit_building_add_undo() {
    // The ring has 32 entries, one for the present state and 31 to step back to, so count stops at
    // 31. The step after that moves index from 31 to 0 and overwrites the oldest state.
    if (undo.count <= 30) ++undo.count;
    // A new step after some undos drops the steps that could have been redone.
    undo.total = undo.count;
    undo.index = (undo.index + 1) % BTE_UNDO;
    undo.ring[undo.index] = building_template;
}

// Steps index back one entry and copies that whole template, name and scroll included, over the
// present one. Answers 0 and changes nothing when no step is left.
int edit_building_undo() {
    if (undo.count <= 0) return 0;
    // Adding 31 instead of subtracting 1 keeps the value positive: from entry 0 it goes to 31,
    // from entry 5 to 4.
    undo.index = (undo.index + BTE_UNDO - 1) % BTE_UNDO;
    building_template = undo.ring[undo.index];
    --undo.count;
    char line[32];
    std::snprintf(line, sizeof line, "UNDO %d/%d", undo.count, BTE_UNDO - 1);
    message(line);
    return 1;
}

// The mirror of edit_building_undo: the entry after index is still intact as long as count is
// below total, because edit_building_add_undo sets the two equal when it overwrites that entry.
static int edit_building_redo() {
    if (undo.count >= undo.total) return 0;
    undo.index = (undo.index + 1) % BTE_UNDO;
    building_template = undo.ring[undo.index];
    ++undo.count;
    char line[32];
    std::snprintf(line, sizeof line, "REDO %d/%d", undo.count, BTE_UNDO - 1);
    message(line);
    return 1;
}

// All 300 cells as one run.
static void edit_building_rotate(int cells) {
    TEMPLATE_CELL *run = building_template.cells;
    // Brings negative shifts into 0..299, as % keeps the sign: -1 becomes 299. The rotation then
    // starts at cell 300 - 299 = 1, so the run moves back by one and cell 0 wraps to the end. A
    // shift of 1 starts at 299 and puts the last cell first.
    const int k = ((cells % BTE_CELLS) + BTE_CELLS) % BTE_CELLS;
    std::rotate(run, run + (BTE_CELLS - k) % BTE_CELLS, run + BTE_CELLS);
}

// Toggles a marker on the selected cell; a cell holds one marker, so a different one is replaced.
// For R, S and F at most two cells keep the marker, because edit_building_scan reads them as the
// first and last row or column of a band. The other markers may stand on any number of cells.
void edit_building_set_marker(char id) {
    BUILDING_TEMPLATE &t = building_template;
    const int sel = std::clamp(t.selected, 0, BTE_CELLS - 1);
    TEMPLATE_CELL &cell = t.cells[sel];
    if (cell.func == id) {
        cell.func = 0;
        return;
    }
    if (id == 'R' || id == 'S' || id == 'F') {
        // A band has two ends: the new one replaces the nearer of the two there.
        int ends[2], n = 0;
        // Collected in cell order, so the second end is the one met later when reading row by row.
        for (int i = 0; i < BTE_CELLS && n < 2; ++i)
            if (t.cells[i].func == id) ends[n++] = i;
        if (n == 2) {
            // F marks columns, R and S mark rows, so distance is measured along that axis alone.
            auto at = [id](int i) { return id == 'F' ? i % BTE_COLS : i / BTE_COLS; };
            const int second_to_sel = std::abs(at(ends[1]) - at(sel)), second_to_first = std::abs(at(ends[1]) - at(ends[0]));
            // The second end goes when the selection is closer to it than the first end is;
            // otherwise the first goes. With ends on rows 2 and 8, marking row 10 compares 2 with
            // 6 and gives the band 2 to 10; marking row 1 compares 7 with 6 and gives 1 to 8.
            t.cells[second_to_sel < second_to_first ? ends[1] : ends[0]].func = 0;
        }
    }
    cell.func = id;
}

// ---------------------------------------------------------------- preview

void edit_building_scan() {
    std::memset(params, 0, sizeof params);
    int32_t *p = params;
    // -1 stands for nothing found. An empty template keeps all four at -1, which plot_template
    // turns into a size of 1 by 1.
    p[BTE_LEFT] = p[BTE_RIGHT] = p[BTE_TOP] = p[BTE_BOTTOM] = -1;
    for (int i = 0; i < BTE_CELLS; ++i) {
        TEMPLATE_CELL &c = building_template.cells[i];
        const int row = i / BTE_COLS, col = i % BTE_COLS;
        const int e = cell_entry(c);
        // The scan also edits the template: a cell whose tileset entry was emptied loses its tile
        // here, so it does not come back to life when that entry is filled again later.
        if (c.tile && (e < 0 || tileset.entries[e] == 0)) c.tile = 0;
        if (c.tile && entry_index(e) >= 0) {
            if (p[BTE_LEFT] < 0) p[BTE_LEFT] = col;
            if (p[BTE_TOP] < 0) p[BTE_TOP] = row;
            p[BTE_RIGHT] = std::max(p[BTE_RIGHT], col);
            p[BTE_BOTTOM] = std::max(p[BTE_BOTTOM], row);
            const int g = valid_group(c.group);
            if (g) {
                // Each group has five slots in params; the first two take its first and last
                // column, which plot_template uses to place a group at random.
                int32_t *gw = p + BTE_GROUP0 + 5 * g;
                if (gw[0] <= 0) gw[0] = col;
                gw[1] = std::max(gw[1], col);
            }
        }
        if (c.func == 'R') {
            p[BTE_ROOF_LAST] = row;
            // A zero in a first field is what plot_template takes as no band. With a single marker
            // first and last are equal, giving a band one row high.
            if (p[BTE_ROOF_FIRST] == 0) p[BTE_ROOF_FIRST] = row;
        } else if (c.func == 'S') {
            p[BTE_SIDE_LAST] = row;
            if (p[BTE_SIDE_FIRST] == 0) p[BTE_SIDE_FIRST] = row;
        } else if (c.func == 'F') {
            p[BTE_FRONT_LAST] = col;
            if (p[BTE_FRONT_FIRST] == 0) p[BTE_FRONT_FIRST] = col;
        }
    }
}

namespace {

// The cells of one template row by group, columns left..right.
struct ROW_GROUPS {
    int cells[BTE_GROUPS][BTE_COLS];
    int count[BTE_GROUPS];
};

// Sorts one row's cells into lists by group so plot_template can pick a random member. Only the
// counts are cleared, so cells beyond a count hold leftovers. A row outside the template gives all
// counts 0, which callers must test before drawing a random index.
void row_groups(ROW_GROUPS &rg, int tr, int left, int right) {
    std::memset(rg.count, 0, sizeof rg.count);
    if (tr < 0 || tr >= BTE_ROWS) return;
    for (int c = std::max(left, 0); c <= right && c < BTE_COLS; ++c) {
        const int i = tr * BTE_COLS + c;
        const int g = valid_group(building_template.cells[i].group);
        rg.cells[g][rg.count[g]++] = i;
    }
}

// A block tile at (x, y) showing the cell's entry; false when the entry is empty.
bool put_block(int x, int y, int cell) {
    const int e = entry_index(cell_entry(building_template.cells[cell]));
    if (e < 0) return false;
    TILE *t = map_set_tile(x, y, TILE_BLOCK);
    // Map tiles store their sprite relative to sprites_base_id, in 16 bits.
    if (t) t->layers[LAYER_FLOORTOP].spriteid = static_cast<int16_t>(tileset.base_id + e - sprites_base_id);
    return true;
}

}  // namespace

// Builds map 0 from the scanned template. The roof and side bands are repeated to make the
// building taller, the front band is folded to one column, empty spots take random tiles of group
// 0 from the same row, and groups marked for plotting go on top. It needs fresh params.
void plot_template(uint32_t seed) {
    const int32_t *p = params;
    const int left = p[BTE_LEFT], right = p[BTE_RIGHT], top = p[BTE_TOP], bottom = p[BTE_BOTTOM];
    const int W = right - left + 1, H = bottom - top + 1;
    // Extra repeats of the side band (a) and the roof band (b). They do not come from seed, so the
    // same seed can give buildings of different height.
    int a = rnd(0, 2), b = rnd(0, 2);
    const int roof_span = p[BTE_ROOF_LAST] - p[BTE_ROOF_FIRST] + 1, side_span = p[BTE_SIDE_LAST] - p[BTE_SIDE_FIRST] + 1;
    // Without a band its count repeats nothing; stepping back over row 0 would cut the bottom rows off.
    if (p[BTE_ROOF_FIRST] == 0) b = 0;
    if (p[BTE_SIDE_FIRST] == 0) a = 0;
    const int roof_extra = roof_span * b, side_extra = side_span * a;
    const int front_first = p[BTE_FRONT_FIRST], front_last = p[BTE_FRONT_LAST];
    const int fw = front_last - front_first;
    // wl is the last map column, not the width. Ten columns with a front band from 3 to 6 give fw
    // 3 and wl 6, so the map gets 7 columns: the ten less the three that are folded away.
    const int wl = front_first != 0 ? W - fw - 1 : W - fw;
    // Counts the passes of the row loop, including the rows above top that are walked but not
    // plotted. An empty template without bands gives -1 + 1 = 0 passes and so a blank map.
    const int rows_left_start = top + H + roof_extra + side_extra;

    uint32_t group_state[BTE_GROUPS], row_state[BTE_GROUPS];
    int offset[BTE_GROUPS] = {};
    for (int g = 0; g < BTE_GROUPS; ++g) {
        // Each group has its own random stream, so the picks made for one group do not shift those
        // of another.
        group_state[g] = seed;
        // Groups without the flag keep offset 0. For the others one offset is drawn for the whole
        // building, so the rows of a window or door stay lined up.
        if (!(building_template.group_flags[g] & BTE_RANDPOS)) continue;
        const int gs = p[BTE_GROUP0 + 5 * g], ge = p[BTE_GROUP0 + 5 * g + 1], gw = ge - gs + 1;
        int o;
        if (front_first <= gs && ge <= front_last) {
            o = (front_first - gs) + rnd_ex(&seed, 0, fw - gw);
            if (o <= gs - ge) o = std::max(front_first - gs, o);
            else o = front_first - gs <= gs - ge ? gs - ge : -40;
        } else {
            // Keeps the group off the outer columns. With the template starting at column 0, wl 9
            // and a group on columns 4 to 5, the draw runs from 0 to 6 and o from -3 to 3, so the
            // group starts on columns 1 to 7 and ends by column 8.
            o = 1 - gs + rnd_ex(&seed, 0, wl - 1 - gw);
            if (!(-gs < o && o <= wl - 1 - gw)) o = -40;
        }
        offset[g] = o;
    }

    map_select(0);
    // A front band wider than the template would leave no column.
    if (map_init(std::max(wl + 1, 1), std::max(H + roof_extra + side_extra, 1)) < 0) return;
    map_set_tile_base(sprites, 16, 16);

    ROW_GROUPS rg;
    int y = 0;
    // tr is the template row and can jump back, y is the map row and only grows, and rows_left
    // alone ends the loop.
    for (int tr = 0, rows_left = rows_left_start; rows_left > 0; --rows_left) {
        // Remembers where each stream stood at the start of the row, for the '$' cells below.
        std::copy(group_state, group_state + BTE_GROUPS, row_state);
        row_groups(rg, tr, left, right);
        const bool plotted = top <= tr && tr <= bottom && tr < BTE_ROWS;
        bool noted = false, jumped = false;
        for (int c = 0, x = 0; plotted && c < BTE_COLS; ++c) {
            if (!noted && c >= front_first) {
                noted = true;
                if (front_last != 0 && front_last < c) c = front_first;
            } else if (noted && !jumped) {
                jumped = true;
                // Columns 3 to 6 as band: column 3 is plotted, the next pass jumps from 4 to 7,
                // and x goes on without a gap. A band that reaches the last column ends the row
                // here.
                c = front_last + 1;  // the band collapses to its first column
                if (c >= BTE_COLS) break;
            }
            const int cell = tr * BTE_COLS + c;
            const TEMPLATE_CELL &tc = building_template.cells[cell];
            if (x <= wl) {
                TILE *t = map_tile(x, y);
                // A group with a random offset may already have put a tile here from a column
                // further left; the background must not cover it.
                const bool set = t && t->id != TILE_NONE;
                int source = cell;
                // The background comes from a random group 0 cell of this row; a row without such
                // cells falls back to the cell's own tile.
                if (!set && rg.count[0] > 0) source = rg.cells[0][rnd_ex(&group_state[0], 0, rg.count[0] - 1)];
                if (t && !set) put_block(x, y, source);
                const int g = valid_group(tc.group);
                if (rg.count[g] > 0 && (building_template.group_flags[g] & BTE_PLOT)) {
                    int gsource = cell;
                    // Shuffle takes any cell of the same group in this row instead of the one at
                    // this column; the count was tested above, so the upper limit is at least 0.
                    if (building_template.group_flags[g] & BTE_SHUFFLE) gsource = rg.cells[g][rnd_ex(&group_state[g], 0, rg.count[g] - 1)];
                    if ((building_template.group_flags[g] & BTE_RANDPOS) && x + offset[g] <= wl) put_block(x + offset[g], y, gsource);
                    else put_block(x, y, gsource);
                }
                // Rewinds the group's stream to the start of the row, so the cells after a '$'
                // repeat the same series of random picks.
                if (tc.func == '$') group_state[g] = row_state[g];
            }
            // Columns left of the first used one do not move x, so the building starts at map
            // column 0.
            if (c >= left) ++x;
        }
        if (plotted) ++y;
        ++tr;
        // With a roof on rows 2 to 4 and b at 2, tr reaches 5, goes back to 2, reaches 5 again,
        // goes back once more and then runs on: three roofs in all, six extra rows, as counted in
        // roof_extra.
        if (b > 0 && tr > p[BTE_ROOF_LAST]) {
            --b;
            tr -= roof_span;
        }
        if (a > 0 && tr > p[BTE_SIDE_LAST]) {
            --a;
            tr -= side_span;
        }
    }
}

// ---------------------------------------------------------------- the screen

namespace {

void common_update();
void update_preview();
void layout_template();
void layout_all_tiles();
void layout_preview();
void render_preview();

// Replaces the three functions together, so an update never runs with another screen's drawing.
// The caller must still call the layout to build the buttons.
void install(void (*layout)(), void (*update)(), void (*special)()) {
    layout_ = layout;
    update_ = update;
    special_render_ = special;
}

void next_layout_mode() {
    special_render_ = nullptr;
    // Setting layout_mode to -1 before the call leads to 0 here and so to the template;
    // common_update uses that to leave the preview.
    ++layout_mode;
    if (layout_mode % 2 != 0) install(layout_all_tiles, common_update, nullptr);
    else install(layout_template, common_update, nullptr);
    layout_();
}

// --- grid buttons

void btn_setup_layout(BUTTON *b, float s) {
    const float gs = global_scale > 0 ? global_scale : 1.0f;
    int cols = 0, rows = 0;
    if (s > 0) {
        cols = std::max(sat_i32(std::trunc((b->w / gs - 8 * s) / (16 * s))), 0);
        rows = std::max(sat_i32(std::trunc((b->h / gs - 8 * s) / (16 * s))), 0);
    }
    b->grid[GRID_COLS] = static_cast<float>(cols);
    b->grid[GRID_ROWS] = static_cast<float>(rows);
    b->grid[GRID_X] = b->x / gs - cols * 8 * s;
    b->grid[GRID_Y] = b->y / gs - rows * 8 * s;
    b->grid[GRID_S] = s;
    b->font_scale_x *= s;
    b->font_scale_y *= s;
}

int cols_of(const BUTTON *b) { return static_cast<int>(b->grid[GRID_COLS]); }
int rows_of(const BUTTON *b) { return static_cast<int>(b->grid[GRID_ROWS]); }

// The mouse is in unscaled units and the button in screen pixels, so the mouse is scaled up before
// comparing.
bool over(const BUTTON *b) {
    const float gs = global_scale > 0 ? global_scale : 1.0f;
    return std::fabs(mouse[0] * gs - b->x) <= b->hit_hw && std::fabs(mouse[1] * gs - b->y) <= b->hit_hh;
}

// The cell under the pointer; false when it is over no cell.
bool btn_mouse_pos(const BUTTON *b, int *cx, int *cy) {
    const float unit = 16 * b->grid[GRID_S];
    if (unit <= 0) return false;
    const float x = mouse[0] - b->grid[GRID_X], y = mouse[1] - b->grid[GRID_Y];
    // Tested before the conversion to int, which would turn -0.5 into 0 and make a strip outside
    // the grid count as the first cell.
    if (x < 0 || y < 0) return false;
    *cx = sat_i32(x / unit);
    *cy = sat_i32(y / unit);
    return *cx < cols_of(b) && *cy < rows_of(b);
}

void cell_centre(const BUTTON *b, int cx, int cy, float *x, float *y) {
    const float unit = 16 * b->grid[GRID_S];
    *x = b->grid[GRID_X] + (cx + 0.5f) * unit;
    *y = b->grid[GRID_Y] + (cy + 0.5f) * unit;
}

void plot_at(int sprite, float x, float y, float scale) {
    turtle_set_scale(global_scale, global_scale);
    // The position is set under the plain screen scale, and the cell's own factor is put on
    // afterwards for the sprite.
    turtle_set_pos(x, y);
    turtle_set_scale(global_scale * scale, global_scale * scale);
    main_sprite_batch_plot_centered(sprite_get(sprite), 0, 0);
}

// Moves 20 degrees per tick, so the light swings between 0 and 1 and back in 18 ticks.
float pulse_light() { return 0.5f + 0.5f * static_cast<float>(std::sin(20.0 * zov_ticks.load() * 3.14159265358979 / 180.0)); }

void plot_box(const BUTTON *b, int cx, int cy, int extra, float r, float g, float bl, float a) {
    float x, y;
    cell_centre(b, cx, cy, &x, &y);
    turtle_set_rgba(r, g, bl, a);
    plot_at(particles_base_id + extra, x, y, b->grid[GRID_S]);
}

// The frame, and the glyphs that say more entries lie before or after the shown ones.
void draw_grid_frame(BUTTON *b, int first, int total) {
    main_btn_frame_draw_ex(b, 0, MAIN_SPRITE_FRAME, 1);
    const float s = b->grid[GRID_S], cx = b->grid[GRID_X] + cols_of(b) * 8 * s;
    turtle_set_rgba(1, 1, 1, 1);
    if (first > 0) plot_at(glyphs_base_id + 5, cx, b->grid[GRID_Y] - 4 * s, s);
    if (first + cols_of(b) * rows_of(b) < total) plot_at(glyphs_base_id + 5, cx, b->grid[GRID_Y] + rows_of(b) * 16 * s + 4 * s, s);
}

// The hovered index in hexadecimal beside the pointer.
void draw_hover_index(const BUTTON *b) {
    int cx, cy;
    if (!over(b) || !btn_mouse_pos(b, &cx, &cy)) return;
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(b->id));
    turtle_set_rgba(1, 1, 1, 1);
    turtle_set_scale(global_scale, global_scale);
    turtle_set_pos(mouse[0] + 8, mouse[1] - 8);
    plot_text(text, 0);
}

// 300 cells with 140 shown can scroll to 160; when everything fits the limit is 0.
int clamp_scroll(int value, int total, int shown) { return std::clamp(value, 0, std::max(total - shown, 0)); }

// --- the tileset panel

void tileset_tick(BUTTON *b) {
    const int cols = cols_of(b), shown = cols * rows_of(b);
    int scroll = tileset.scroll;
    if (wheel_up()) scroll -= 2 * cols;
    if (wheel_down()) scroll += 2 * cols;
    if (keypressed_id == K_ENTER) scroll = 0;
    scroll = clamp_scroll(scroll, BTE_ENTRIES, shown);
    if (scroll != tileset.scroll) {
        tileset.scroll = scroll;
        blip(0.5f);
    }
    int cx, cy;
    if (!btn_mouse_pos(b, &cx, &cy)) return;
    const int hovered = cx + tileset.scroll + cols * cy;
    b->id = hovered;
    if (keypressed_id == K_BS) {
        if (keyctrl()) {
            std::memset(&tileset, 0, sizeof tileset);
            // The clear wiped the base id too, and the drawing code adds it to every sheet index.
            tileset.base_id = building_tiles_base_id;
        } else {
            // Empties the entry but does not move later ones down, because template cells name
            // entries by number. With entry 5 current, entry 5 is emptied and 4 becomes current,
            // so repeated presses work backwards; at entry 0 current ends as -1.
            const int c = std::max(current_entry(), 0);
            tileset.entries[c] = 0;
            tileset.current = c - 1;
        }
    }
    if ((mouse_click || mouse_click_right) && hovered >= 0 && hovered < BTE_ENTRIES) tileset.current = hovered;
}

void tileset_draw(BUTTON *b) {
    draw_grid_frame(b, tileset.scroll, BTE_ENTRIES);
    const int cols = cols_of(b), rows = rows_of(b);
    int hx = -1, hy = -1;
    const bool hover = over(b) && btn_mouse_pos(b, &hx, &hy);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = x + tileset.scroll + cols * y;
            if (i >= BTE_ENTRIES) continue;
            float px, py;
            cell_centre(b, x, y, &px, &py);
            const int e = entry_index(i);
            turtle_set_rgba(1, 1, 1, 1);
            plot_at(e >= 0 ? tileset.base_id + e : particles_base_id + 15, px, py, b->grid[GRID_S]);
            if (i == tileset.current) plot_box(b, x, y, 0, 0, 1, 0, 1);
            else plot_box(b, x, y, 0, 1, 1, 1, 0.125f);
            if (hover && x == hx && y == hy) {
                const float f = pulse_light();
                plot_box(b, x, y, 63, f, f, f, 1);
            }
        }
}

// The three grid buttons answer the same messages; only their tick and drawing differ.
int32_t grid_button_msg(BUTTON *b, int32_t msg, void (*tick)(BUTTON *), void (*draw)(BUTTON *)) {
    switch (msg) {
    case BUTTON_MSG_UPDATE:
        if (over(b)) tick(b);
        return 0;
    case BUTTON_MSG_BACKING: {
        const TURTLE saved = turtle;
        draw(b);
        turtle = saved;
        return 1;
    }
    case BUTTON_MSG_CAPTION: {
        const TURTLE saved = turtle;
        draw_hover_index(b);
        turtle = saved;
        return 1;
    }
    default:
        return 0;
    }
}

int32_t btn_tileset(BUTTON *b, int32_t msg) { return grid_button_msg(b, msg, tileset_tick, tileset_draw); }

// --- the all-tiles browser

int in_entries(int index) {
    for (int e : tileset.entries)
        if (e == index) return 1;
    return 0;
}

void all_tiles_tick(BUTTON *b) {
    const int cols = cols_of(b), shown = cols * rows_of(b);
    int base = tile_base;
    if (wheel_up()) base -= 4 * cols;
    if (wheel_down()) base += 4 * cols;
    if (keypressed_id == K_PGDN) base += 8 * cols;
    if (keypressed_id == K_PGUP) base -= 8 * cols;
    if (keypressed_id == K_DOWN) base += cols;
    if (keypressed_id == K_UP) base -= cols;
    base = clamp_scroll(base, building_tiles_count, shown);
    if (base != tile_base) {
        tile_base = base;
        blip(0.5f);
    }
    int cx, cy;
    if (!btn_mouse_pos(b, &cx, &cy)) return;
    const int hovered = cx + tile_base + cols * cy;
    b->id = hovered;
    // Works on the held button, so a drag collects tiles as it goes. The lookup in in_entries is
    // what stops a button held on one tile from filling the tileset with copies of it.
    if (!mouse_down || hovered >= building_tiles_count) return;
    if (tileset.current < 0) tileset.current = 0;
    if (tileset.current >= BTE_ENTRIES || in_entries(hovered)) return;
    // Moves on to the next entry after writing. After the last one current equals BTE_ENTRIES,
    // which the test above takes as full.
    tileset.entries[tileset.current++] = hovered;
}

void all_tiles_draw(BUTTON *b) {
    draw_grid_frame(b, tile_base, building_tiles_count);
    const int cols = cols_of(b), rows = rows_of(b);
    int hx = -1, hy = -1;
    const bool hover = over(b) && btn_mouse_pos(b, &hx, &hy);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = x + tile_base + cols * y;
            if (i >= building_tiles_count) continue;
            float px, py;
            cell_centre(b, x, y, &px, &py);
            turtle_set_rgba(1, 1, 1, 1);
            plot_at(building_tiles_base_id + i, px, py, b->grid[GRID_S]);
            plot_box(b, x, y, 0, 1, 1, 1, 0.125f);
            if (hover && x == hx && y == hy) {
                const float f = pulse_light();
                plot_box(b, x, y, 63, f, f, f, 1);
            }
        }
}

int32_t btn_all_tiles(BUTTON *b, int32_t msg) { return grid_button_msg(b, msg, all_tiles_tick, all_tiles_draw); }

// --- the template grid

void send_to_tool(int code) {
    BUTTON *t = tool_btn[std::clamp(mode_select, 0, TOOLS - 1)];
    if (t) button_do_click(sat_i32(t->x), sat_i32(t->y), code);
}

void template_tick(BUTTON *b) {
    BUILDING_TEMPLATE &t = building_template;
    const int cols = cols_of(b), shown = cols * rows_of(b);
    int scroll = t.scroll;
    if (wheel_up()) scroll -= 4 * cols;
    if (wheel_down()) scroll += 4 * cols;
    scroll = clamp_scroll(scroll, BTE_CELLS, shown);
    if (scroll != t.scroll) {
        t.scroll = scroll;
        blip(0.5f);
    }
    const int k = keypressed_id;
    // A key event must arrive before the grid shifts, which ties the speed to the key repeat. The
    // held state then picks the direction, with right first, then left, up and down. Cells wrap
    // round as one run, markers and groups included.
    if (k == K_LEFT || k == K_RIGHT || k == K_UP || k == K_DOWN) {
        if (keys[K_RIGHT] || k == K_RIGHT) edit_building_rotate(1);
        else if (keys[K_LEFT] || k == K_LEFT) edit_building_rotate(-1);
        else if (keys[K_UP] || k == K_UP) edit_building_rotate(-BTE_COLS);
        else edit_building_rotate(BTE_COLS);
    }
    int cx, cy;
    if (!btn_mouse_pos(b, &cx, &cy)) return;
    // template_tick stores this in the button's id, and hovered_cell reads it there, so it must be
    // set before a code is sent to a tool.
    const int hovered = cx + t.scroll + cols * cy;
    if (hovered < 0 || hovered >= BTE_CELLS) return;
    b->id = hovered;
    // A click is the release that ends the press, so a stroke's last code comes with the button up.
    const bool left_click = (mouse_state[0].state & INPUT_EVENT_RELEASE) != 0;
    const bool right_click = (mouse_state[2].state & INPUT_EVENT_RELEASE) != 0;
    if (!(mouse_down_right || left_click || right_click || mouse_down)) return;
    t.selected = hovered;
    if (mouse_down_right) {
        // The right button picks the tile up from the grid; an empty cell gives -1, which then
        // paints empty cells.
        tileset.current = cell_entry(t.cells[hovered]);
        send_to_tool(CODE_RIGHT_HELD);
    }
    if (left_click) send_to_tool(CODE_LEFT_CLICK);
    if (right_click) send_to_tool(CODE_RIGHT_CLICK);
    if (mouse_down) send_to_tool(CODE_LEFT_HELD);
}

void template_draw(BUTTON *b) {
    const BUILDING_TEMPLATE &t = building_template;
    draw_grid_frame(b, t.scroll, BTE_CELLS);
    const int cols = cols_of(b), rows = rows_of(b);
    const float s = b->grid[GRID_S];
    int hx = -1, hy = -1;
    const bool hover = over(b) && btn_mouse_pos(b, &hx, &hy);
    float colour[3];
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            const int i = x + t.scroll + cols * y;
            if (i >= BTE_CELLS) continue;
            const TEMPLATE_CELL &c = t.cells[i];
            float px, py;
            cell_centre(b, x, y, &px, &py);
            const int e = entry_index(cell_entry(c));
            turtle_set_rgba(1, 1, 1, 1);
            plot_at(e >= 0 ? tileset.base_id + e : particles_base_id + 15, px, py, s);
            plot_box(b, x, y, 0, 1, 1, 1, 0.125f);
            if (hover && x == hx && y == hy) {
                const float f = pulse_light();
                plot_box(b, x, y, 63, f, f, f, 1);
            }
            const int g = valid_group(c.group);
            if (g) {
                // Ten groups at 36 degrees apart go once round the colour circle; the backing lies
                // a quarter turn from the digit so that the digit stands out.
                angle_colour(colour, 36.0f * g + 90, 1, 1);
                turtle_set_rgba(colour[0], colour[1], colour[2], 0.3f);
                plot_at(glyphs_base_id + 129, px, py, 2 * s);
                angle_colour(colour, 36.0f * g, 0.75f, 1);
                turtle_set_rgba(colour[0], colour[1], colour[2], 1);
                plot_at(glyphs_base_id + '0' + g, px - 4 * s, py - 4 * s, s);
            }
            if (c.func) {
                // Neighbouring letters land 131 degrees apart: R is 82 and gives hue 62, S is 83
                // and gives 193.
                const float hue = 131.0f * static_cast<unsigned char>(c.func) + 120;
                angle_colour(colour, hue, 1, 0.5f);
                turtle_set_rgba(colour[0], colour[1], colour[2], 1);
                plot_at(glyphs_base_id + 129, px + 4 * s, py + 4 * s, s);
                angle_colour(colour, hue, 0.75f, 1);
                turtle_set_rgba(colour[0], colour[1], colour[2], 1);
                plot_at(glyphs_base_id + static_cast<unsigned char>(c.func), px + 4 * s, py + 4 * s, s);
            }
            if (i == t.selected) plot_box(b, x, y, 0, 0, 1, 1, 1);
        }
}

int32_t btn_edit_template(BUTTON *b, int32_t msg) { return grid_button_msg(b, msg, template_tick, template_draw); }

// --- tools

int hovered_cell() {
    const int i = template_edit_btn ? template_edit_btn->id : building_template.selected;
    return std::clamp(i, 0, BTE_CELLS - 1);
}

// One stroke is one undo step: recorded by the first code that comes with the left button up.
void stroke() {
    if (mouse_down) {
        undo.pending = 1;
    } else if (undo.pending) {
        // The ring holds states as they are after a step, so the copy is taken once the painting
        // is done. A release off the grid sends no code and leaves the step pending until the next
        // one.
        edit_building_add_undo();
        undo.pending = 0;
    }
}

void set_group_colours(BUTTON *b, int g) {
    float fg[3], bg[3];
    if (g == 0) {
        b->fg = {1, 1, 1, 1};
        b->bg = {0.025f, 0.025f, 0.025f, 1};
        b->hi_fg = {0.25f, 0.25f, 0.25f, 1};
        b->hi_bg = {1, 1, 1, 1};
        return;
    }
    angle_colour(fg, 36.0f * g + 90, 0.75f, 1);
    angle_colour(bg, 36.0f * g, 1, 0.5f);
    b->fg = {fg[0], fg[1], fg[2], 1};
    b->bg = {bg[0], bg[1], bg[2], 1};
    b->hi_fg = b->bg;
    b->hi_bg = b->fg;
}

// Keeps the Group button's number, caption and colours in step with the selected cell, and lets a
// digit key set that cell's group while the group tool is chosen and no name is being typed.
void group_update(BUTTON *b) {
    BUILDING_TEMPLATE &t = building_template;
    const int sel = std::clamp(t.selected, 0, BTE_CELLS - 1);
    int g = valid_group(t.cells[sel].group);
    if (mode_select == TOOL_GRP && !editing_a_field) {
        if (keypressed >= '0' && keypressed <= '9') {
            t.cells[sel].group = static_cast<int8_t>(keypressed - '0');
            g = t.cells[sel].group;
        } else if (keypressed || keypressed_id) {
            g = 0;
        }
    }
    b->id = g;
    std::snprintf(group_caption, sizeof group_caption, "Group: %c", '0' + g);
    set_group_colours(b, g);
}

// Takes two kinds of message: the codes from the grid, which paint or pick, and ordinary button
// messages, which choose the tool and go on to the normal framed button.
int32_t btn_tool(BUTTON *b, int32_t msg) {
    if (msg >= CODE_LEFT_CLICK && msg <= CODE_RIGHT_HELD) {
        // Comes before any painting, and for the marker tool too, so a pending stroke is closed
        // whichever tool gets the code.
        stroke();
        const int cell = hovered_cell();
        if (b->tag == TOOL_TILE && msg == CODE_LEFT_HELD) {
            // Cells store the entry plus one, so current -1 writes 0 and empties the cell.
            building_template.cells[cell].tile = static_cast<uint8_t>(current_entry() + 1);
        } else if (b->tag == TOOL_GRP && msg == CODE_LEFT_HELD) {
            // The button's id follows the selected cell's group, so a drag spreads the group of
            // the cell that was selected before it.
            building_template.cells[cell].group = static_cast<int8_t>(valid_group(b->id));
        } else if (b->tag == TOOL_GRP && msg == CODE_RIGHT_HELD) {
            b->id = valid_group(building_template.cells[cell].group);
        }
        return 0;
    }
    if (msg == BUTTON_MSG_CLICK) {
        mode_select = b->tag;
        // Only noted here, because laying out would rebuild the buttons while they are still being
        // updated; common_update does it afterwards.
        relayout = 1;
    }
    if (msg == BUTTON_MSG_UPDATE) {
        b->highlighted = mode_select == b->tag;
        if (b->tag == TOOL_GRP) group_update(b);
    }
    return main_btn_framed(b, msg);
}

int32_t btn_marker(BUTTON *b, int32_t msg) {
    const int sel = std::clamp(building_template.selected, 0, BTE_CELLS - 1);
    if (msg == BUTTON_MSG_CLICK) edit_building_set_marker(static_cast<char>(b->tag));
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = building_template.cells[sel].func == b->tag;
    return main_btn_framed(b, msg);
}

int32_t btn_group_data_toggle(BUTTON *b, int32_t msg) {
    const int sel = std::clamp(building_template.selected, 0, BTE_CELLS - 1);
    // The flags belong to the group, not the cell, so a toggle changes how all cells of the
    // selected cell's group are plotted.
    int32_t &flags = building_template.group_flags[valid_group(building_template.cells[sel].group)];
    if (msg == BUTTON_MSG_CLICK) flags ^= b->tag;
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = (flags & b->tag) != 0;
    return main_btn_framed(b, msg);
}

// --- the name field

void update_name_caption(const BUTTON *b) {
    const char *name = building_template.name;
    const int len = static_cast<int>(strnlen(name, BTE_NAME));
    const int at = std::clamp(name_cursor, 0, len);
    const bool blink = b->highlighted || over(b);
    // Swaps between two glyphs every 16 ticks while the field is hovered or highlighted; otherwise
    // the second one stays.
    const char cursor = blink && (zov_ticks.load() / 16) % 2 ? 1 : 2;
    std::snprintf(name_caption, sizeof name_caption, "%.*s%c%s", at, name, cursor, name + at);
}

int32_t btn_edit_field(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_UPDATE) {
        // Hovering is enough to type, no click is needed. The flag it sets stops Space from
        // opening the preview in the same tick.
        if (over(b)) {
            editing_a_field = 1;
            if (keypressed) edit_field(keypressed, building_template.name, &name_cursor, EDIT_FIELD_SEARCH);
            if (keypressed_id) edit_cursor(keypressed_id, building_template.name, &name_cursor);
        }
        update_name_caption(b);
    }
    return main_btn_framed(b, msg);
}

// --- edit buttons

void do_copy() {
    undo.copy = building_template;
    message("TEMPLATE COPIED");
}

void do_paste() {
    // Replaces everything, name and group flags included. The copy is emptied on each entry to the
    // editor, so a paste before any copy gives a blank template.
    building_template = undo.copy;
    message("GRID PASTED");
}

void do_undo() { edit_building_undo(); }
void do_redo() { edit_building_redo(); }

void do_clear() {
    std::memset(&building_template, 0, sizeof building_template);
    name_cursor = 0;
    edit_building_add_undo();
}

BUTTON *edit_button(float gx, float gy, const char *text, void (*fn)(), float r, float g, float bl) {
    BUTTON *b = button_ex(gx, gy, 0, text, main_btn_data_func);
    if (!b) return nullptr;
    b->data = reinterpret_cast<void *>(fn);
    b->bg = {r, g, bl, b->bg.a};
    return b;
}

BUTTON *new_button(float gx, float gy, int tag, const char *text, BUTTON_FN fn) {
    BUTTON *b = button_ex(gx, gy, 0, text, fn);
    if (b) b->tag = tag;
    return b;
}

// --- layouts

void start_screen() {
    main_buttons_start();
    cursors_disable(1);
    template_edit_btn = nullptr;
    for (BUTTON *&t : tool_btn) t = nullptr;
}

void add_tileset_panel() {
    const float gs = global_scale;
    button_set_layout(4, 2);
    // Sized for seven columns: at 120 unscaled units the factor is 1 and (120 - 8) / 16 gives 7.
    if (BUTTON *b = button_ex(3, 0, 0, nullptr, btn_tileset)) btn_setup_layout(b, (b->w - 8 * gs) / (112 * gs));
}

void layout_template() {
    particles_init();
    start_screen();
    const float gs = global_scale;
    add_tileset_panel();
    button_set_layout(2, 1.5f);
    if (BUTTON *b = button_ex(0.25f, 0, 0, nullptr, btn_edit_template)) {
        button_set_w(b, b->w * 1.5f);
        btn_setup_layout(b, (b->w - 12 * gs) / (320 * gs));
        template_edit_btn = b;
    }
    button_set_layout(2, 10);
    name_cursor = static_cast<int>(strnlen(building_template.name, BTE_NAME));
    if (BUTTON *b = button_ex(0, 7, 0, name_caption, btn_edit_field)) {
        button_set_w(b, b->w * 1.5f);
        update_name_caption(b);
    }
    button_set_layout(8, 10);
    buttons_set_font_scalex(0.5f);
    tool_btn[TOOL_TILE] = new_button(0, 8, TOOL_TILE, "Tile", btn_tool);
    tool_btn[TOOL_FUNC] = new_button(1, 8, TOOL_FUNC, "Func", btn_tool);
    std::snprintf(group_caption, sizeof group_caption, "Group: %c",
                  '0' + valid_group(building_template.cells[std::clamp(building_template.selected, 0, BTE_CELLS - 1)].group));
    tool_btn[TOOL_GRP] = new_button(2, 8, TOOL_GRP, group_caption, btn_tool);
    if (tool_btn[TOOL_GRP]) group_update(tool_btn[TOOL_GRP]);
    // The bottom row depends on the tool, which is why choosing a tool asks for a new layout.
    if (mode_select == TOOL_FUNC) {
        static const struct { const char *text; char id; BUTTON_FN fn; } markers[] = {
            {"(R)oof", 'R', btn_marker}, {"(S)ide", 'S', btn_marker}, {"(F)ront", 'F', btn_marker},
            {"re($)eed", '$', btn_marker}, {"(L)ink", 'L', btn_marker},
        };
        for (int i = 0; i < 5; ++i) new_button(static_cast<float>(i), 9, markers[i].id, markers[i].text, markers[i].fn);
    } else if (mode_select == TOOL_GRP) {
        static const struct { const char *text; int bit; } flags[] = {
            {"plot", BTE_PLOT}, {"shuffle", BTE_SHUFFLE}, {"randpos", BTE_RANDPOS},
            {"center", BTE_CENTER}, {"child", BTE_CHILD}, {"repeat", BTE_REPEAT},
        };
        for (int i = 0; i < 6; ++i) new_button(static_cast<float>(i), 9, flags[i].bit, flags[i].text, btn_group_data_toggle);
    }
    edit_button(6, 7, "copy", do_copy, 0.5f, 0, 0);
    edit_button(7, 7, "paste", do_paste, 0, 0, 0.5f);
    edit_button(6, 8, "undo", do_undo, 0, 0, 0.5f);
    edit_button(7, 8, "redo", do_redo, 0, 0, 0.5f);
    edit_button(7, 9, "clear", do_clear, 0.5f, 0, 0);
}

void layout_all_tiles() {
    start_screen();
    const float gs = global_scale;
    button_set_layout(4, 1.5f);
    if (BUTTON *b = button_ex(0, 0, 0, nullptr, btn_all_tiles)) {
        const float cell = b->w;
        button_set_w(b, cell * 3);
        // Widened to three of the four layout columns and moved right by one, since x is the
        // centre; the fourth column stays free for the tileset panel.
        b->x += cell;
        btn_setup_layout(b, (b->w - 16 * gs) / (224 * gs));
    }
    add_tileset_panel();
}

void layout_preview() {
    start_screen();
    game.lighting = 0;
    edit_building_scan();
    // A fresh seed each time, so opening the preview again shows another variation of the same
    // template.
    plot_template(static_cast<uint32_t>(mrand()));
    // The camera starts on the view point, so the preview opens centred on the building.
    view.x = camera.x = map_pixels_w() / 2.0f;
    view.y = camera.y = map_pixels_h() / 2.0f;
}

// --- updates

void common_update() {
    editing_a_field = 0;
    INPUT_EVENT ev{};
    get_keyrepeat_event_ex(&ev, 15);
    keypressed = ev.index;
    keypressed_id = ev.code;
    // Buttons run after the key event is stored, because their handlers read keypressed and
    // keypressed_id.
    if (main_update_with_buttons(1) && layout_) layout_();
    if (relayout) {
        relayout = 0;
        if (layout_) layout_();
    }
    main_particles_update();
    if (keydown(K_TAB)) {
        next_layout_mode();
    } else if (!editing_a_field && keydown(K_SPACE)) {
        if (update_ == update_preview) {
            layout_mode = -1;
            next_layout_mode();
        } else {
            install(layout_preview, update_preview, render_preview);
            layout_();
        }
    }
}

void update_preview() {
    common_update();
    if (keys[K_A] || keys[K_RIGHT]) view.x -= 3;
    if (keys[K_D] || keys[K_LEFT]) view.x += 3;
    if (keys[K_W] || keys[K_DOWN]) view.y -= 3;
    if (keys[K_S] || keys[K_UP]) view.y += 3;
    if (wheel_up()) zoom -= 0.25f;
    if (wheel_down()) zoom += 0.25f;
    // 0 draws the map at full size and 1 at half, as render_preview divides the scale by 1 + zoom.
    zoom = std::clamp(zoom, 0.0f, 1.0f);
    main_update_camera(view.x, view.y, 0.9f, 0.9f, 0);
}

// --- rendering

void render_preview() {
    turtle_set_pos_unscaled(zov_w() / 2.0, zov_h() / 2.0);
    // The map chosen before is put back after drawing.
    const int previous = map_select(0);
    map_set_view(static_cast<int>(zov_w()), static_cast<int>(zov_h()));
    turtle_set_scale(global_scale / (1 + zoom), global_scale / (1 + zoom));
    map_draw(camera.x, camera.y, LAYER_FLOOR);
    map_draw(camera.x, camera.y, LAYER_FLOORTOP);
    map_select(previous);
    turtle_set_scale(global_scale, global_scale);
    main_buttons_draw();
    main_sprite_batches_draw_ex(0);
}

void enter() {
    session.effects_off = 1;
    cursors_disable(1);
    cursor_set_spriteid(particles_base_id + 7);
    edit_building_load();
    std::memset(&undo, 0, sizeof undo);
    // Without the loaded template in entry 0, undoing the first step would bring back an empty
    // one. So the load comes first, then the clearing, then this copy.
    undo.ring[0] = building_template;
    install(layout_template, common_update, nullptr);
    layout_();
    // Said once the layout has reset the particles, so it stays up.
    if (!unread_.empty()) message("STATE FILE NOT READ: NOTHING WILL BE SAVED");
    else if (const char *off = edit_saves_off_text()) message(off);  // the title's notice is gone with it
}

void update() {
    if (update_) update_();
}

void render() {
    turtle_set_scale(global_scale, global_scale);
    turtle_set_angle(0);
    main_draw_clear(0, 0, 0);
    turtle_set_rgb(1, 1, 1);
    if (special_render_) {
        const TURTLE saved = turtle;
        special_render_();
        turtle = saved;
    }
    main_buttons_draw();
    turtle_set_pos(scaled_w / 2.0, scaled_h / 2.0);
    particles_draw_ex(0, scaled_w / 2.0f, scaled_h / 2.0f, SCREEN_TEXT_LAYER);
    main_sprite_batches_draw_ex(1);
}

void leave() {
    session.effects_off = 0;
    edit_building_save();
}

}  // namespace

int edit_building_in_preview() { return update_ == update_preview; }

// Puts the module back to its start-up values, the default state file name and the save block
// included. It reads and writes no file.
void edit_building_reset() {
    std::memset(&tileset, 0, sizeof tileset);
    std::memset(&building_template, 0, sizeof building_template);
    std::memset(params, 0, sizeof params);
    std::memset(&undo, 0, sizeof undo);
    zoom = 1.0f;
    mode_select = TOOL_TILE;
    template_edit_btn = nullptr;
    for (BUTTON *&t : tool_btn) t = nullptr;
    editing_a_field = keypressed = keypressed_id = 0;
    tile_base = layout_mode = relayout = 0;
    layout_ = nullptr;
    update_ = nullptr;
    special_render_ = nullptr;
    view = {};
    name_cursor = 0;
    message_[0] = 0;
    unread_.clear();
    edit_building_set_state_file(nullptr);
}

STATE edit_building_state = {enter, update, render, leave};

// Answers 1 when another state is current, as leave has then already saved; otherwise 0 tells the
// caller that the editor's work did not reach the file.
int edit_building_save_before_quit() { return state_current() == &edit_building_state ? edit_building_save() : 1; }
