/*
 * Edits one room at a time in a working copy: the cell grid, the tags and eight scripts. A tag
 * search picks the room, import_room_to_edit fills the copy, export_edit_to_room writes it back to
 * the room table, and write_room_file puts the table on disk. Two flags follow those hops:
 * unexported for the copy, file_dirty for the table. Importing overwrites the copy, so an edit to
 * be kept must be exported first. The map, "more" and preview states at the end share this copy
 * and its undo ring.
 */
#include "src/edit_room.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/file.h"
#include "framework/core/file_whole.h"
#include "framework/core/input.h"
#include "framework/core/synth_effects.h"
#include "src/console.h"
#include "src/error_state.h"
#include "src/game_fx.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/roomdef.h"
#include "src/layout.h"
#include "src/sounds.h"

uint8_t grid[EDIT_H][EDIT_W];
EDITOR editor;
// undo_index is the ring slot matching the last recorded or restored state, undo_count the steps
// that can still be undone, and undo_total the count at the newest snapshot, so redo is possible
// while undo_count is below undo_total.
int undo_index, undo_count, undo_total;

namespace {

// All that undo, copy and paste carry: the cells together with the scripts and tags, so restoring
// one can never mix two rooms.
struct SNAPSHOT {
    uint8_t grid[EDIT_H][EDIT_W];
    char scripts[8][EDIT_FIELD + 1];
    char tags[EDIT_FIELD + 1];
};
static_assert(sizeof(SNAPSHOT) == EDIT_SNAPSHOT);

SNAPSHOT undo_[EDIT_UNDO];
SNAPSHOT copy_;
int import_cut_ = 0;  // the stored room did not fit: shown cut, never written back
char last_message_[64];
// Why the room file the editor last loaded did not load whole ("" when it did):
// the table then lacks what it did not read, and saving it over the file would
// lose that. Only a Ctrl+S right after the refusal (the user's say) saves over it.
std::string unloaded_;
// Set by a refused Ctrl+S so that the next one goes through. Dismissing the warning with another
// key or loading the file again clears it.
int overwrite_asked_ = 0;
char warning_[64];  // shown until the next key; "" when none
int saves_off_said_ = 0;  // the editor said at entry that saves are off


void take(SNAPSHOT &s) {
    std::memcpy(s.grid, grid, sizeof grid);
    std::memcpy(s.scripts, editor.scripts, sizeof editor.scripts);
    std::memcpy(s.tags, editor.tags, sizeof editor.tags);
}

void give(const SNAPSHOT &s) {
    std::memcpy(grid, s.grid, sizeof grid);
    std::memcpy(editor.scripts, s.scripts, sizeof editor.scripts);
    std::memcpy(editor.tags, s.tags, sizeof editor.tags);
}

void message(const char *text) {
    // Kept apart from the floating text so edit_last_message can still return it once the float
    // has gone.
    std::snprintf(last_message_, sizeof last_message_, "%s", text);
    screen_float_text(text, scaled_w / 2.0f, scaled_h / 2.0f, 60)->vel_y = -1.5f;
}

// A message that stays until the next key: the one before saving over a file.
void warn(const char *text) {
    std::snprintf(last_message_, sizeof last_message_, "%s", text);
    std::snprintf(warning_, sizeof warning_, "%s", text);
}

// At most 40 characters of a stored text.
void copy_field(char *dst, const char *src) {
    // A null source gives an empty text. dst needs EDIT_FIELD + 1 bytes, the last one for the
    // terminator.
    const size_t n = src ? strnlen(src, EDIT_FIELD) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A pip with a second frequency at a fixed ratio to the first: a third of it for an export, three
// times it for a reload. sound_pip may give null, and then nothing is adjusted.
SYNTH_EFFECT_STATE *pip_with_harmonic(float pitch, float freq2_factor) {
    SYNTH_EFFECT_STATE *fx = sound_pip(pitch, 250);
    if (fx) {
        fx->j = 1;
        fx->duty = 0.5f;
        fx->filt_high = 5000;
        fx->freq2 = fx->freq * freq2_factor;
    }
    return fx;
}

// Layout characters hold 0..15 as '0'..'7' and then 'A'..'H', so 'C' is 2 + 8 = 10. Any other
// character reads as an empty cell.
int layout_value(char c) {
    if (c >= '0' && c <= '7') return c - '0';
    if (c >= 'A' && c <= 'H') return c - 'A' + 8;
    return 0;
}

// The inverse of layout_value: 10 gives 'A' + 2 = 'C'. Values outside 0..15 are written as empty.
char layout_char(int v) {
    if (v <= 0 || v > 15) return '0';
    return v <= 7 ? static_cast<char>('0' + v) : static_cast<char>('A' + v - 8);
}

int printable(int c) { return c >= 32 && c < 127; }

// A word of the room file may not begin with ':' (it would read as a command).
int colon_word(const char *t) {
    // Only a colon that starts a word counts: "a:b" passes, ":b" and "a :b" do not.
    for (int i = 0; t[i]; ++i)
        if (t[i] == ':' && (i == 0 || t[i - 1] == ' ')) return 1;
    return 0;
}

}  // namespace

// Id 0 stands for the scratch room, which has no entry to export to; it is also the answer when
// the search found nothing or current lies past the matches.
int edit_current_id() {
    if (editor.match_count <= 0 || editor.current >= static_cast<uint32_t>(editor.match_count)) return 0;
    return editor.matches[editor.current];
}

int edit_import_cut() { return import_cut_; }
const char *edit_room_warning() { return warning_[0] ? warning_ : nullptr; }

// Returns 1 when the key was used up by removing the warning. Modifier keys leave it standing,
// because Ctrl has to go down before the S that confirms.
int edit_room_warning_key(int code, int ctrl) {
    if (!warning_[0]) return 0;
    static constexpr int modifiers[] = {K_RSHIFT, K_LSHIFT, K_RCTRL, K_LCTRL, K_RALT, K_LALT};
    for (int m : modifiers)
        if (code == m) return 0;
    if (ctrl && code == K_S) return 0;  // the save it asks for
    warning_[0] = 0;
    // Dismissing the warning also withdraws the confirmation, so a later Ctrl+S asks again instead
    // of saving over the file.
    overwrite_asked_ = 0;
    return 1;
}
const char *edit_last_message() { return last_message_; }

// The words for why saves are off: another copy runs, or the lock was not taken.
static const char *saves_off_words(const char *other_copy, const char *no_lock) {
    const int off = file_whole_saves_off();
    return !off ? nullptr : off == FILE_WHOLE_OFF_OTHER_COPY ? other_copy : no_lock;
}
const char *edit_not_saved_text() {
    return saves_off_words("NOT SAVED: ANOTHER COPY IS RUNNING", "NOT SAVED: SAVES ARE OFF");
}
const char *edit_saves_off_text() {
    return saves_off_words("SAVES ARE OFF: ANOTHER COPY IS RUNNING", "SAVES ARE OFF: LOCK FILE NOT TAKEN");
}

// Clears the texts along with the cells; import_room_to_edit relies on this to leave nothing of
// the previous room behind.
void clear_grid() {
    std::memset(grid, 0, sizeof grid);
    std::memset(editor.scripts, 0, sizeof editor.scripts);
    std::memset(editor.tags, 0, sizeof editor.tags);
}

// Call this after a change, not before: the slot at undo_index must equal the state on screen. The
// count stops at 31, since 31 steps back need 32 snapshots. Setting undo_total to the count drops
// whatever could have been redone.
void add_undo() {
    if (undo_count <= 30) ++undo_count;
    undo_total = undo_count;
    undo_index = (undo_index + 1) % EDIT_UNDO;
    take(undo_[undo_index]);
}

int edit_undo() {
    if (undo_count <= 0) return 0;
    // The current slot holds what is already on screen, so the index moves back first and the
    // older snapshot is restored. Adding EDIT_UNDO keeps the index from going negative at slot 0.
    undo_index = (undo_index + EDIT_UNDO - 1) % EDIT_UNDO;
    give(undo_[undo_index]);
    --undo_count;
    char line[32];
    std::snprintf(line, sizeof line, "UNDO %d", undo_count);
    message(line);
    return 1;
}

int edit_redo() {
    // Equal counts mean the newest snapshot is showing; slots beyond it are stale and must not be
    // restored.
    if (undo_count >= undo_total) return 0;
    undo_index = (undo_index + 1) % EDIT_UNDO;
    give(undo_[undo_index]);
    ++undo_count;
    char line[32];
    std::snprintf(line, sizeof line, "REDO %d", undo_count);
    message(line);
    return 1;
}

// Replaces the working copy with a stored room and starts its undo history afresh. Id 0 or an
// unknown id gives the empty scratch grid. Whatever was in the copy is gone afterwards, so callers
// export first if it matters.
void import_room_to_edit(int id) {
    clear_grid();
    import_cut_ = 0;
    const ROOMDEF *r = roomdef_get(id);
    if (id == 0 || !r) {
        copy_field(editor.tags, "THIS IS PLAYGROUND");
    } else {
        int ox = r->offx, oy = r->offy;
        // A negative size counts as 0, which keeps the bounds test meaningful and makes the loops
        // below run zero times.
        const int w = std::max(r->w, 0), h = std::max(r->h, 0);
        // Compared as ox > EDIT_W - w: a file's offset near the int limit would overflow ox + w.
        if (r->layout && (ox < 0 || oy < 0 || ox > EDIT_W - w || oy > EDIT_H - h)) {
            // An offset the grid cannot hold: at (0, 0) when the room fits, else cut.
            ox = oy = 0;
            // Set only when the room is larger than the grid itself. export_edit_to_room then
            // refuses it, because writing the visible part back would lose the rest.
            if (w > EDIT_W || h > EDIT_H) import_cut_ = 1;
        }
        if (r->layout) {
            // A layout string may be shorter than w * h; the cells it does not reach stay empty
            // instead of being read past its end.
            const size_t n = std::strlen(r->layout);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t at = static_cast<size_t>(y) * w + x;
                    if (at >= n) break;
                    // This test does the cutting for an oversized room: cells beyond the right or
                    // bottom edge are skipped.
                    if (ox + x < EDIT_W && oy + y < EDIT_H) grid[oy + y][ox + x] = static_cast<uint8_t>(layout_value(r->layout[at]));
                }
        }
        copy_field(editor.tags, r->tags);
        for (int i = 0; i < 8; ++i) copy_field(editor.scripts[i], r->scripts[i]);
    }
    // Records the imported room as the state the first undo returns to, then zeroes the counts so
    // undo cannot step back into the room shown before.
    add_undo();
    undo_count = undo_total = 0;
    editor.unexported = 0;
}

namespace {

// The box of the painted cells; w and h 0 for an empty grid.
struct PAINTED {
    int x0, y0, w, h;
};

PAINTED painted_box() {
    // The box starts inside out, so the first painted cell sets all four edges, and x1 is still -1
    // if there was none. Cells at (3, 2) and (5, 2) give x0 3, y0 2, w 3, h 1.
    int x0 = EDIT_W, y0 = EDIT_H, x1 = -1, y1 = -1;
    for (int y = 0; y < EDIT_H; ++y)
        for (int x = 0; x < EDIT_W; ++x)
            if (grid[y][x]) {
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
            }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The box's cells row by row as layout characters (b.w * b.h of them).
void painted_layout(const PAINTED &b, char *out) {
    // Writes no terminator; out must have room for b.w * b.h characters.
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) out[y * b.w + x] = layout_char(grid[b.y0 + y][b.x0 + x]);
}

}  // namespace

void export_edit_to_room(int id) {
    // Three cases leave the table alone: nothing changed, the scratch room, and a room shown cut.
    // Callers can therefore call this freely before switching rooms or states.
    if (!editor.unexported || id == 0 || import_cut_) return;
    ROOMDEF *r = roomdef_get(id);
    if (!r) return;
    pip_with_harmonic(1.0f, 1.0f / 3.0f);
    // Only the painted box is stored, and its corner goes into offx and offy, so an import puts
    // the cells back where they were drawn.
    const PAINTED box = painted_box();
    const int x0 = box.x0, y0 = box.y0, w = box.w, h = box.h;
    std::snprintf(r->tags, sizeof r->tags, "%s", editor.tags);
    // The old layout is released while the room still has its old size; the new size is set after
    // that, and the new layout is allocated from it.
    roomdef_layout_free(r);
    r->w = w;
    r->h = h;
    // An empty grid is stored as size 0 at offset 0 with no layout, which import_room_to_edit
    // reads back as an empty grid.
    r->offx = w ? x0 : 0;
    r->offy = h ? y0 : 0;
    if (w && h) {
        if (char *l = roomdef_layout_alloc(r, w, h)) painted_layout(box, l);
    }
    // The edit has moved on one hop: the table now has it and the file does not. file_dirty stays
    // set until write_room_file succeeds.
    editor.unexported = 0;
    editor.file_dirty = 1;
    for (int i = 0; i < 8; ++i) std::snprintf(r->scripts[i], sizeof r->scripts[i], "%s", editor.scripts[i]);
}

// Fills the connected area of old_value through the four sides and returns how many cells changed.
// It walks right from the start cell and recurses up, down and left from each cell it paints. In a
// row 0 0 0 entered at the middle, the left cell is reached by recursion and the right one by the
// loop, giving 3.
int ffill4(int x, int y, int old_value, int new_value) {
    if (old_value == new_value) return 0;  // nothing would change, and the walk would never end
    if (y < 0 || y >= EDIT_H || x < 0 || x >= EDIT_W || grid[y][x] != old_value) return 0;
    int n = 0;
    for (; x < EDIT_W && grid[y][x] == old_value; ++x) {
        // Painted before the recursion: a cell that no longer holds old_value stops any call that
        // comes back to it.
        grid[y][x] = static_cast<uint8_t>(new_value);
        ++n;
        n += ffill4(x, y - 1, old_value, new_value);
        n += ffill4(x, y + 1, old_value, new_value);
        n += ffill4(x - 1, y, old_value, new_value);
    }
    return n;
}

// Treats the grid as one run of cells, row after row. A shift by 1 moves the last cell of a row to
// the start of the next; a shift by EDIT_W moves whole rows, with the bottom one wrapping to the
// top.
void edit_shift(int cells) {
    constexpr int n = EDIT_W * EDIT_H;
    uint8_t *run = &grid[0][0];
    // Brings any shift into 0..n - 1, since % keeps the sign: -1 becomes n - 1, a step left
    // written as a long step right.
    const int k = ((cells % n) + n) % n;
    // std::rotate turns left, so moving right by k means starting at n - k. The outer % n makes k
    // = 0 a rotation by nothing.
    std::rotate(run, run + (n - k) % n, run + n);
}

static const char *edit_room_tags(int id, void *) { return room_tags(id); }

// Runs the tag search and imports the match at current. The index is kept when it still fits the
// new list, otherwise it moves to the last match. Without matches the scratch room is imported.
void refresh_search(const char *text) {
    editor.match_count = search_with_tags_ex(text, EDIT_MATCHES, edit_room_tags, nullptr, editor.matches);
    editor.match_count = std::clamp(editor.match_count, 0, EDIT_MATCHES);
    if (editor.current >= static_cast<uint32_t>(std::max(editor.match_count, 1))) editor.current = editor.match_count ? editor.match_count - 1 : 0;
    if (editor.match_count > 0) {
        import_room_to_edit(editor.matches[editor.current]);
    } else {
        editor.matches[0] = 0;
        editor.current = 0;
        import_room_to_edit(0);
    }
    editor.unexported = 0;
}

namespace {
// The texts are compared up to their terminator, because bytes left over behind it may differ
// between equal texts.
bool same(const SNAPSHOT &a, const SNAPSHOT &b) {
    if (std::memcmp(a.grid, b.grid, sizeof a.grid) != 0 || std::strcmp(a.tags, b.tags) != 0) return false;
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(a.scripts[i], b.scripts[i]) != 0) return false;
    return true;
}
}  // namespace

// The search again after a reload; the undo history stays when the room came back unchanged.
static void edit_research_keep_undo() {
    SNAPSHOT before;
    take(before);
    const int index = undo_index, count = undo_count, total = undo_total;
    // The import inside refresh_search writes exactly one ring slot, the next one, and resets the
    // counts. Keeping that slot and the three numbers is enough to put the whole history back.
    const int next = (index + 1) % EDIT_UNDO;
    const SNAPSHOT overwritten = undo_[next];
    const int was = edit_current_id();
    refresh_search(editor.search_text);
    SNAPSHOT after;
    take(after);
    // The scratch room lives only in the grid: the import would have wiped it.
    const bool scratch = was == 0 && edit_current_id() == 0;
    // If the room came back different, the old snapshots no longer belong to it, and the fresh
    // history from the import stands.
    if (scratch) give(before);
    else if (!same(before, after)) return;
    undo_[next] = overwritten;
    undo_index = index;
    undo_count = count;
    undo_total = total;
}

void edit_step(int delta) {
    // The export comes first because the import below overwrites the working copy.
    export_edit_to_room(edit_current_id());
    sound_pip(1.0f, 5);
    const int n = editor.match_count;
    const int next = static_cast<int>(editor.current) + delta;
    // Stepping past an end lands on the opposite end, whatever the step size. With 5 matches and
    // current at 3, a step of 10 goes to 0 and a step of -10 to 4.
    if (n <= 0) editor.current = 0;
    else if (next >= n) editor.current = 0;
    else if (next < 0) editor.current = static_cast<uint32_t>(n - 1);
    else editor.current = static_cast<uint32_t>(next);
    import_room_to_edit(edit_current_id());
    editor.unexported = 0;
}

static void edit_copy() {
    // Takes the scripts and tags too, so a paste into another room replaces its texts as well as
    // its cells.
    take(copy_);
    message("GRID COPIED");
}

static void edit_paste() {
    give(copy_);
    message("GRID PASTED");
    editor.unexported = 1;
}

// The "clr" button.
static void edit_clear() {
    clear_grid();
    // The scratch room records no undo step and is never marked for export; stroke_done makes the
    // same distinction.
    if (edit_current_id() != 0) {
        add_undo();
        editor.unexported = 1;
    }
}

// Applies one typed character to a text at the cursor: 8 deletes before it, 127 deletes at it,
// printable ones are inserted. Returns 1 when the text changed. The work is done on a copy, so a
// refused edit leaves text and cursor as they were.
int edit_field(int c, char *text, int *cursor, int kind) {
    const int len = static_cast<int>(std::strlen(text));
    int at = std::clamp(*cursor, 0, len);
    char next[EDIT_FIELD + 2];
    std::snprintf(next, sizeof next, "%s", text);
    if (c == 8) {
        if (at == 0) return 0;
        // The length includes the terminator. For "abc" with the cursor at 2, two bytes ("c" and
        // the zero) move to position 1, giving "ac" with the cursor at 1.
        std::memmove(next + at - 1, next + at, static_cast<size_t>(len - at + 1));
        --at;
    } else if (c == 127) {
        if (at >= len) return 0;
        std::memmove(next + at, next + at + 1, static_cast<size_t>(len - at));
    } else if (printable(c)) {
        // A full text refuses the character instead of pushing its last one out.
        if (at >= EDIT_FIELD || len >= EDIT_FIELD) return 0;
        std::memmove(next + at + 1, next + at, static_cast<size_t>(len - at + 1));
        next[at++] = static_cast<char>(c);
    } else {
        return 0;
    }
    // Deletions are tested too: removing the "a" of "a:b" would leave ":b". A text that already
    // has such a word stays editable, so it can be put right.
    if (kind == EDIT_FIELD_ROOM && colon_word(next) && !colon_word(text)) return 0;
    std::memcpy(text, next, std::strlen(next) + 1);
    *cursor = at;
    sound_pip(2.0f, 5);
    return 1;
}

int edit_cursor(int key, const char *text, int *cursor) {
    const int len = std::min(static_cast<int>(std::strlen(text)), EDIT_FIELD);
    int at = std::clamp(*cursor, 0, len);
    if (key == K_LEFT) at = std::max(at - 1, 0);
    else if (key == K_RIGHT) at = std::min(at + 1, len);
    else if (key == K_HOME) at = 0;
    else if (key == K_END) at = len;
    else return 0;
    // At either end the key does nothing and makes no sound.
    if (at == *cursor) return 0;
    *cursor = at;
    sound_pip(1.5f, 5);
    return 1;
}

// To be called after each load of the room file. It keeps its own copy of the reason, and a
// confirmation given for the earlier load no longer counts.
void edit_room_note_load() {
    const char *why = roomdef_load_shortfall();
    unloaded_ = why ? why : "";
    overwrite_asked_ = 0;
    warning_[0] = 0;
}

void edit_room_first_init() {
    saves_off_said_ = 0;
    unloaded_.clear();
    overwrite_asked_ = 0;
    warning_[0] = 0;
    clear_grid();
    std::memset(&copy_, 0, sizeof copy_);
    std::memset(&editor, 0, sizeof editor);
    std::memset(undo_, 0, sizeof undo_);
    undo_index = undo_count = undo_total = 0;
    import_cut_ = 0;
    // Has to follow the zeroing of editor, which holds the search text. The search then imports a
    // room and so starts the undo history.
    copy_field(editor.search_text, "*");
    refresh_search(editor.search_text);
}

// Writes the room file; on failure the dirty flag stays so nothing is lost.
// asked: a Ctrl+S, which may confirm saving over a file that did not load whole.
static int write_room_file(bool asked) {
    // The checks run in a fixed order: saves switched off, then a file that did not load whole,
    // then the backup, and only then the write. Each refusal returns 0 with file_dirty untouched.
    if (const char *off = edit_not_saved_text()) {  // asked or not: no file is kept aside, none written
        err_bleep();
        error_note_file("Room file '%s' not saved: %s", session.room_file, file_whole_strerror(EBUSY));
        overwrite_asked_ = 0;
        warning_[0] = 0;
        message(off);
        return 0;
    }
    if (!unloaded_.empty() && !(asked && overwrite_asked_)) {
        err_bleep();
        error_note_file("Room file '%s' not saved: it did not load whole (%s)%s", session.room_file,
                        unloaded_.c_str(), asked ? "; Ctrl+S again keeps it aside and saves over it" : "");
        // Only a Ctrl+S can arm the confirmation. A save made on leaving or quitting is merely
        // refused, since the user did not ask for it.
        if (asked) warn("FILE DID NOT LOAD WHOLE: CTRL+S AGAIN SAVES OVER IT");
        else message("NOT SAVED");
        if (asked) overwrite_asked_ = 1;
        return 0;
    }
    overwrite_asked_ = 0;
    warning_[0] = 0;
    // Stays empty when no backup was made; the steps below test this to know whether there is one
    // to report or to drop.
    char kept[FILE_PATH_SIZE] = "";
    if (!unloaded_.empty()) {
        // Even the user's say loses nothing: the old file stays beside it.
        if (roomdef_keep_backup(session.room_file, kept, sizeof kept) != 0) {
            err_bleep();
            error_note_file("Room file '%s' not saved: it did not load whole and could not be kept aside (%s)",
                            session.room_file, std::strerror(errno));
            message("NOT SAVED: OLD FILE NOT KEPT");
            return 0;
        }
        if (kept[0]) error_note_file("Room file '%s' kept as '%s' before saving over it", session.room_file, kept);
    }
    if (!roomdef_save_all(session.room_file)) {
        // The old file under its own name again, with no backup left alone.
        if (kept[0] && roomdef_drop_backup(session.room_file, kept) != 0)
            error_note_file("Room file '%s' not saved; the old file stays as '%s' (%s)", session.room_file, kept,
                            std::strerror(errno));
        err_bleep();
        message("SAVE FAILED");
        return 0;
    }
    roomdef_refresh_all();
    editor.file_dirty = 0;
    // The file now holds the whole table, so later saves need no confirmation.
    unloaded_.clear();
    return 1;
}

int edit_room_save() {
    // The table has to take in the working copy before it is written. The file is written even
    // when nothing was dirty.
    export_edit_to_room(edit_current_id());
    if (!write_room_file(true)) return 0;
    sound_pip(2.0f, 250);
    return 1;
}

void edit_room_reload() {
    pip_with_harmonic(0.3f, 3.0f);
    // Goes back to the room as the table holds it, not as the file does. Edits already exported
    // therefore survive, while unexported ones and the undo history are dropped.
    import_room_to_edit(edit_current_id());
    editor.unexported = 0;
}

void edit_room_leave() {
    // Exporting may set file_dirty, so it has to come before the test.
    export_edit_to_room(edit_current_id());
    if (editor.file_dirty) write_room_file(false);
}

// ---------------------------------------------------------------- the map and "more" states

#include <cmath>

#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "src/cursor.h"
#include "src/edit_location.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"

namespace {

// scroll_x and scroll_y are the first grid cell in view; click_x and click_y are the pointer's
// cell counted from there, with outside set when it had to be clamped. cursprite is the value
// being painted, 0 to 15.
int scroll_x, scroll_y, click_x, click_y, outside, cursprite = 1, fillsprite;
float cam_x, cam_y;  // the preview camera's target

BUTTON *edit_focus_button = nullptr, *script_edit_button = nullptr;
int init_ = 0;
int move_delay = 0, move_last = 0;  // the movement keys' hold delay

// The view takes 65 percent of the width in 8-unit cells and half of the height. A screen of 320
// by 240 units shows 26 columns and 15 rows.
int view_cols() { return static_cast<int>((scaled_w / 8) * 0.65); }
int view_rows() { return static_cast<int>((scaled_h / 8) * 0.5); }

void clamp_scroll() {
    // The inner max covers a view larger than the grid, where the upper limit would be negative
    // and std::clamp must not be given crossed limits.
    scroll_x = std::clamp(scroll_x, 0, std::max(EDIT_W - view_cols(), 0));
    scroll_y = std::clamp(scroll_y, 0, std::max(EDIT_H - view_rows(), 0));
}

// Called once at the end of a stroke, fill or shift, so a whole drag is one undo step.
void stroke_done() {
    if (edit_current_id() != 0) {
        add_undo();
        editor.unexported = 1;
    }
}

void plot_glyph(int sprite, float x, float y) {
    turtle_set_pos(x, y);
    main_sprite_batch_plot_centered(sprite_get(glyphs_base_id + sprite), 0, 0);
}

void draw_edit_map() {
    const TURTLE saved = turtle;
    const int cols = view_cols(), rows = view_rows();
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const int gy = scroll_y + i, gx = scroll_x + j;
            if (gx < 0 || gx >= EDIT_W || gy < 0 || gy >= EDIT_H) continue;
            const int v = grid[gy][gx];
            // Restored for every cell, because the dimming below multiplies the colour and would
            // otherwise darken cell after cell.
            turtle = saved;
            if (!v) {
                float f = 0.3f;
                // Empty cells form a checkerboard of 4 by 4 blocks, at 0.3 and 0.15 of the colour,
                // as an aid for counting cells.
                if (((gy & 4) != 0) != ((gx & 4) != 0)) f *= 0.5f;
                turtle.r *= f;
                turtle.g *= f;
                turtle.b *= f;
            }
            plot_glyph(160 + v, scaled_w / 2.0f - cols * 8 / 2.0f + (j + 0.5f) * 8, 32 + (i + 0.5f) * 8);
        }
    turtle = saved;
}

void edit_undo_btn() { edit_undo(); }
void edit_redo_btn() { edit_redo(); }
void edit_more_btn();
void fill_btn() { toggle(&editor.fill_mode); }

int32_t fill_button(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = editor.fill_mode != 0;
    return main_btn_data_func(b, msg);
}

// The focus field: the shell's field look; a second click toggles typing.
int32_t btn_edit_focus_button(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_CLICK) {
        if (main_edit_focus() == b) editor.typing = !editor.typing;
        main_set_edit_focus(b);
        edit_focus_button = b;
        // text_len serves as the cursor position in these fields (type_into reads and writes it),
        // so a click puts the cursor at the end.
        b->text_len = static_cast<int32_t>(std::strlen(b->text ? b->text : ""));
        return main_btn_framed(b, msg);
    }
    const int32_t r = main_btn_edit_focus(b, msg);
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = main_edit_focus() == b && editor.typing;
    return r;
}

// The callback travels in the button's data pointer. A negative r keeps the default background,
// and the alpha is kept either way.
BUTTON *side_button(float gy, const char *text, BUTTON_FN fn, void (*data)(), float r, float g, float bl) {
    BUTTON *b = button_ex(7, gy, 0, text, fn);
    if (!b) return nullptr;
    b->data = reinterpret_cast<void *>(data);
    if (r >= 0) b->bg = {r, g, bl, b->bg.a};
    return b;
}

void setup_highlight() {
    buttons_hi_fg(1, 1, 1, 1);
    buttons_hi_bg(0, 1, 0.5f, 0.5f);
}

// Builds the map screen's buttons from nothing, on entry and again whenever
// main_update_with_buttons asks for it. It also ends typing, so the keys act as commands again.
void layout() {
    main_buttons_start();
    setup_highlight();
    button_set_layout(8, 8);
    side_button(0, "...", main_btn_data_func, edit_more_btn, -1, 0, 0);
    side_button(1, "fill", fill_button, fill_btn, 0.5f, 0.5f, 0.5f);
    side_button(2, "cpy", main_btn_data_func, edit_copy, 0.5f, 0, 0);
    side_button(3, "pst", main_btn_data_func, edit_paste, 0, 0, 0.5f);
    side_button(4, "ndo", main_btn_data_func, edit_undo_btn, 0, 0, 0.5f);
    side_button(5, "rdo", main_btn_data_func, edit_redo_btn, 0, 0, 0.5f);
    side_button(6, "clr", main_btn_data_func, [] { edit_clear(); scroll_x = scroll_y = 0; }, 0.5f, 0, 0);
    button_set_layout(2, 8);
    if (BUTTON *t = button_label(0.5f, 0, editor.tags)) labelify(t);
    button_set_layout(1, 8);
    edit_focus_button = button_ex(0, 7, 0, editor.search_text, btn_edit_focus_button);
    if (edit_focus_button) {
        // The limit counts the terminator, hence one more than the characters allowed.
        edit_focus_button->limit = EDIT_FIELD + 1;
        edit_focus_button->text_len = static_cast<int32_t>(std::strlen(editor.search_text));
    }
    // The script field belongs to the "more" screen; nulling it here keeps btn_script_sel from
    // writing to a button of the earlier layout.
    script_edit_button = nullptr;
    editor.typing = 0;
    cursors_disable(1);
}

void pointer_cell() {
    const int cols = view_cols(), rows = view_rows();
    const float px = mouse[0], py = mouse[1];
    const int cx = static_cast<int>((px - scaled_w / 2.0f) / 8 + cols / 2.0f);
    // The inverse of the placement in draw_edit_map, whose grid starts 32 units down: at py = 32
    // the two halves cancel and the row is 0.
    const int cy = static_cast<int>((py - (rows * 8 + 64) / 2.0f) / 8 + rows / 2.0f);
    click_x = std::clamp(cx, 0, std::max(cols - 1, 0));
    click_y = std::clamp(cy, 0, std::max(rows - 1, 0));
    outside = click_x != cx || click_y != cy;
}

void enter() {
    // After a failed save the table holds the only copy of the exported rooms: keep it.
    const int reload = !editor.file_dirty || !init_;
    if (reload) {
        roomdef_free_all();
        roomdef_load_all(session.room_file);
    }
    // The first entry sets up everything. Later ones keep scroll, copy buffer and search text and
    // only look the room up again.
    if (!init_) {
        init_ = 1;
        scroll_x = scroll_y = 0;
        edit_room_first_init();
    } else if (reload) {
        edit_research_keep_undo();  // the file numbers its rooms afresh: find the current one again
    }
    // Must come after edit_room_first_init, which clears the reason for a short load.
    if (reload) edit_room_note_load();
    layout();
    particles_init();
    cam_x = cam_y = 0;
    camera = CAMERA{};
    // The title's notice is gone with it: said here, until a key, at the first entry.
    if (!saves_off_said_)
        if (const char *off = edit_saves_off_text()) warn(off);
    saves_off_said_ = 1;
}

// Typed keys to the focused field; 1 when the search text changed.
int type_into(BUTTON *field, const INPUT_EVENT &ev, int kind) {
    if (!field || !field->text) return 0;
    char *text = const_cast<char *>(field->text);
    int cur = field->text_len;
    int changed = 0;
    if (ev.index) changed = edit_field(ev.index, text, &cur, kind);
    if (ev.code) edit_cursor(ev.code, text, &cur);
    field->text_len = cur;
    return changed;
}

// Floating texts are centred; half the 6-unit glyph run puts the left edge at x.
void left_text(const char *text, float x, float y) {
    screen_float_text(text, x + std::strlen(text) * 3.0f, y, 1)->vel_y = 0;
}

void status_line() {
    char line[64];
    // The star marks edits not yet in the table. The position counts from 1 and reads 0/0 when
    // nothing matches.
    std::snprintf(line, sizeof line, "%smap %u/%d", editor.unexported ? "*" : "",
                  editor.match_count > 0 ? editor.current + 1 : 0u, editor.match_count);
    left_text(line, 4, 10);
    std::snprintf(line, sizeof line, "id #%u", static_cast<unsigned>(edit_current_id()));
    left_text(line, 4, 21);
    std::snprintf(line, sizeof line, "%d, %d", scroll_x + click_x, scroll_y + click_y);
    left_text(line, 4, 43);
}

// Runs one frame of the map screen, and each stage may end it: the warning takes a key first, then
// typing, then Ctrl commands, then state switches. Only what gets past them can step rooms,
// scroll, shift or paint.
void update() {
    INPUT_EVENT ev{};
    get_key_event(&ev);
    pointer_cell();
    if (main_update_with_buttons(1)) layout();
    status_line();
    if (const char *w = edit_room_warning()) {
        screen_float_text(w, scaled_w / 2.0f, scaled_h / 2.0f, 1)->vel_y = 0;
        if (ev.code > 0 && ev.code < K_COUNT && keydown(ev.code) && edit_room_warning_key(ev.code, keyctrl())) {
            main_particles_update();
            return;  // that key only took the warning away
        }
    }
    main_particles_update();
    if (ev.code == K_F && !editor.typing) toggle(&editor.fill_mode);
    if (ev.code == K_TAB || ev.code == K_ENTER) editor.typing = !editor.typing;
    if (editor.typing) {
        // Each changed character searches again and imports the match, so the grid follows the
        // text as it is typed.
        if (edit_focus_button && type_into(edit_focus_button, ev, EDIT_FIELD_SEARCH)) refresh_search(editor.search_text);
        return;
    }
    if (keyctrl()) {
        if (keydown(K_S)) edit_room_save();
        if (keydown(K_L)) edit_room_reload();
        // Returns even when no command matched, so the S of Ctrl+S does not also scroll the grid.
        return;
    }
    if (keydown(K_E)) {
        main_state_switch(&edit_state);
        return;
    }
    if (keydown(K_SPACE)) {
        main_state_switch(&edit_preview_state);
        return;
    }
    int step = 0;
    if (keyrepeat(K_PGUP)) step = 10;
    else if (keyrepeat(K_PGDN)) step = -10;
    else if (keyrepeat(K_2)) step = 1;
    else if (keyrepeat(K_1)) step = -1;
    // Forgotten only once all four are up: a held key between its repeats answers 0 too.
    else if (!keys[K_PGUP] && !keys[K_PGDN] && !keys[K_2] && !keys[K_1]) keyrepeat(0);
    if (step) edit_step(step);
    if (mouse_state[4].state & INPUT_EVENT_PRESS) {
        // Adding 15 modulo 16 steps back by one without going negative: 0 becomes 15.
        cursprite = (cursprite + 15) % 16;
        sound_pip(1.0f, 5);
    }
    if (mouse_state[3].state & INPUT_EVENT_PRESS) {
        cursprite = (cursprite + 1) % 16;
        sound_pip(2.0f, 5);
    }
    // The stroke is recorded when the button comes up, and only if paint_count shows that some
    // cell really changed.
    if (!mouse_down && editor.paint_count > 0) {
        editor.paint_count = 0;
        stroke_done();
    }
    const int gx = scroll_x + click_x, gy = scroll_y + click_y;
    if (gx < 0 || gx >= EDIT_W || gy < 0 || gy >= EDIT_H) return;

    static const int movement[] = {K_W, K_A, K_S, K_D, K_UP, K_DOWN, K_LEFT, K_RIGHT};
    auto any_held = [] {
        for (int k : movement)
            if (keys[k]) return 1;
        return 0;
    };
    // Read before the code below updates move_last; the release test further down needs to know
    // what was held in the previous frame.
    const int held_before = move_last;
    if (move_delay > 0) --move_delay;
    if (move_delay) {
        move_last = any_held();
        // Letting go during the wait cancels it, so the next press acts at once.
        if (!move_last) move_delay = 0;
    } else {
        scroll_y += (keys[K_S] ? 1 : 0) - (keys[K_W] ? 1 : 0);
        scroll_x += (keys[K_D] ? 1 : 0) - (keys[K_A] ? 1 : 0);
        if (any_held()) {
            // The first press acts immediately and then waits: the next movement comes 15 updates
            // later, and from then on one comes every update while a key is held.
            move_delay = move_last ? 1 : 15;
            move_last = 1;
        } else {
            move_last = move_delay = 0;
        }
        clamp_scroll();
        const int h = (keys[K_RIGHT] ? 1 : 0) - (keys[K_LEFT] ? 1 : 0);
        const int v = (keys[K_DOWN] ? 1 : 0) - (keys[K_UP] ? 1 : 0);
        // Horizontal keys win over vertical ones, and left with right held together shift by 0.
        if (keys[K_LEFT] || keys[K_RIGHT]) edit_shift(h);
        else if (v) edit_shift(v * EDIT_W);
    }
    // Shifts made while the keys were held become one undo step, recorded when the last key comes
    // up.
    if (!any_held() && held_before) stroke_done();
    if (outside) return;

    uint8_t &cell = grid[gy][gx];
    if (editor.fill_mode) {
        if (mouse_click) {
            // The clicked value is saved first, since cell is a reference into the grid and
            // changes as the fill runs.
            fillsprite = cell;
            if (SYNTH_EFFECT_STATE *fx = sound_noise(250, 500)) fx->s = 0.25f, fx->r = 500;
            ffill4(gx, gy, fillsprite, cursprite);
            stroke_done();
        }
    } else if (mouse_down && cell != cursprite) {
        cell = static_cast<uint8_t>(cursprite);
        sound_pip(1.0f, 5);
        // Counts only cells whose value changed, so holding the button still over a painted cell
        // adds nothing.
        ++editor.paint_count;
    }
    if (mouse_click_right) {
        cursprite = cell;
        sound_pip(0.5f, 5);
    }
}

void map_render() {
    turtle_set_scale(global_scale, global_scale);
    turtle_set_angle(0);
    main_draw_clear(0, 0, 0);
    turtle_set_rgb(1, 1, 1);
    draw_edit_map();
    const TURTLE saved = turtle;
    const float py = view_rows() * 8 + 44;
    for (int e = 1; e < 16; ++e) plot_glyph(160 + e, scaled_w / 2.0f - 75 + e * 10, py);
    // Each tick adds 30 degrees, so the cursor's brightness runs through a full cycle in 12 ticks.
    const float f = 0.5f + 0.5f * static_cast<float>(std::sin(30.0 * zov_ticks.load() * 3.14159265358979 / 180.0));
    turtle_set_rgb(f, f, f);
    plot_glyph(192, scaled_w / 2.0f - 75 + cursprite * 10, py);
    if (!outside) {
        const int cols = view_cols();
        plot_glyph(192, scaled_w / 2.0f - cols * 8 / 2.0f + (click_x + 0.5f) * 8, 32 + (click_y + 0.5f) * 8);
    }
    turtle = saved;
    main_buttons_draw();
    turtle_set_pos(scaled_w / 2.0, scaled_h / 2.0);
    particles_draw_ex(0, scaled_w / 2.0f, scaled_h / 2.0f, SCREEN_TEXT_LAYER);
    main_sprite_batches_draw_ex(1);
}

// Shared by the map and "more" states, so moving between those two also exports the room and saves
// a dirty file.
void leave() {
    edit_room_leave();
    main_set_edit_focus(nullptr);
    cursors_disable(0);
}

// --- the "more" state: tags and the eight letter scripts

void back_to_map();

int32_t btn_script_sel(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_UPDATE) b->highlighted = b->id == editor.script_index;
    if (msg == BUTTON_MSG_CLICK) {
        editor.script_index = std::clamp(b->id, 0, 7);
        if (script_edit_button) {
            // All eight scripts share one field, which is pointed at the chosen script's buffer;
            // typing then edits that script directly.
            script_edit_button->text = editor.scripts[editor.script_index];
            script_edit_button->text_len = static_cast<int32_t>(std::strlen(script_edit_button->text));
            main_set_edit_focus(script_edit_button);
            edit_focus_button = script_edit_button;
        }
        editor.typing = 1;
    }
    // The caption of a script that has text is drawn white, so filled scripts can be told from
    // empty ones without opening them.
    if (msg == BUTTON_MSG_CAPTION && !b->highlighted && editor.scripts[std::clamp(b->id, 0, 7)][0]) turtle_set_rgb(1, 1, 1);
    return main_btn_framed(b, msg);
}

void layout_more() {
    main_buttons_start();
    setup_highlight();
    static const char back_text[] = "\213";
    button_set_layout(8, 8);
    if (BUTTON *b = button_ex(0, 0, 0, back_text, main_btn_data_func)) b->data = reinterpret_cast<void *>(back_to_map);
    button_set_layout(1, 8);
    if (BUTTON *l = button_label(0, 0.5f, "ROOM TAGS")) labelify(l);
    if (BUTTON *t = button_ex(0, 1.5f, 0, editor.tags, btn_edit_focus_button)) t->limit = EDIT_FIELD + 1;
    button_set_layout(4, 8);
    if (BUTTON *l = button_label(1.5f, 3, "SCRIPTS")) labelify(l);
    static const char *names[8] = {"SCRIPT A", "SCRIPT B", "SCRIPT C", "SCRIPT D",
                                   "SCRIPT E", "SCRIPT F", "SCRIPT G", "SCRIPT H"};
    // Two rows of four, with the script number as the button's id: script 5 sits in column 1 of
    // the second row.
    for (int i = 0; i < 8; ++i) button_ex(static_cast<float>(i % 4), static_cast<float>(4 + i / 4), i, names[i], btn_script_sel);
    button_set_layout(1, 8);
    editor.script_index = std::clamp(editor.script_index, 0, 7);
    script_edit_button = button_ex(0, 6.25f, 0, editor.scripts[editor.script_index], btn_edit_focus_button);
    edit_focus_button = script_edit_button;
    if (script_edit_button) {
        script_edit_button->limit = EDIT_FIELD + 1;
        script_edit_button->text_len = static_cast<int32_t>(std::strlen(script_edit_button->text));
        main_set_edit_focus(script_edit_button);
    }
    editor.typing = 1;
}

// Nothing is loaded here: the working copy stays as the map screen left it, with its undo history.
void more_enter() { layout_more(); }

void more_update() {
    INPUT_EVENT ev{};
    get_key_event(&ev);
    if (main_update_with_buttons(1)) layout_more();
    if (ev.code == K_ENTER) editor.typing = !editor.typing;
    // Tags and scripts go into the room file, so they are typed under the colon rule. A change
    // marks the room, and leave exports it.
    if (editor.typing && edit_focus_button && type_into(edit_focus_button, ev, EDIT_FIELD_ROOM)) editor.unexported = 1;
}

void more_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    turtle_set_angle(0);
    turtle_set_rgb(1, 1, 1);
    const TURTLE saved = turtle;
    turtle.a *= 0.25f;
    draw_edit_map();
    turtle = saved;
    main_buttons_draw();
    main_sprite_batches_draw_ex(1);
}

// --- the preview: the room built as a real one-room map

void preview_layout() { main_buttons_start(); }

// Builds map 0 from the current room alone. The mission's locations and rooms are wiped first,
// then one location is added and the layout plotted into it. A stored room is read from the table,
// which is why the export comes before roomdef_get.
void preview_enter() {
    preview_layout();
    game_things_init();
    const int id = edit_current_id();
    export_edit_to_room(id);
    map_select(0);
    game.mission.location_count = 0;
    std::memset(game.mission.locations, 0, sizeof game.mission.locations);
    std::memset(game.mission.rooms, 0, sizeof game.mission.rooms);
    game.map_count = 1;
    const ROOMDEF *r = roomdef_get(id);
    int w = r ? r->w : 0, h = r ? r->h : 0;
    const char *layout = r ? r->layout : nullptr;
    // The scratch room is never exported: it is shown from the grid itself.
    std::string scratch;
    if (id == 0) {
        const PAINTED box = painted_box();
        // Sized before painted_layout fills it, because that function writes in place. An empty
        // grid gives an empty string, and layout is then null so nothing is plotted.
        scratch.assign(static_cast<size_t>(box.w) * box.h, '0');
        painted_layout(box, scratch.data());
        w = box.w, h = box.h;
        layout = w ? scratch.c_str() : nullptr;
    }
    // An empty room still gets a map, so the last preview's tiles never show through.
    map_init(std::max(w, 1), std::max(h, 1));
    map_set_tile_base(sprites, 16, 16);
    const int loc = location_add_empty();
    location_configure(loc);
    if (LOCATION *l = mapgen_location(loc)) l->rooms_max = 10;
    if (ROOM *room = mapgen_room(0)) room->locationid = static_cast<uint8_t>(loc);
    if (layout) roomdef_plot_from_grid_ex(id, layout, w, h, nullptr);
    map_select(0);
    game.curmapview = 0;
    // Camera and target both start at the middle of the map, so the view does not travel there
    // first.
    cam_x = camera.x = map_pixels_w() / 2.0f;
    cam_y = camera.y = map_pixels_h() / 2.0f;
    for (int t = 1; t <= THING_ID_MAX; ++t) things[t].fade = 0;
}

void preview_update() {
    if (main_update_with_buttons(1)) preview_layout();
    if (keydown(K_SPACE)) {
        // Going back enters the map state again, which reloads the room file unless an earlier
        // save failed.
        main_state_switch(&edit_map_state);
        return;
    }
    if (keys[K_D] || keys[K_RIGHT]) cam_x += 4;
    if (keys[K_A] || keys[K_LEFT]) cam_x -= 4;
    if (keys[K_S] || keys[K_DOWN]) cam_y += 4;
    if (keys[K_W] || keys[K_UP]) cam_y -= 4;
    main_update_camera(cam_x, cam_y, 0.9f, 0.9f, 0);
}

void preview_render() {
    main_draw_clear(0, 0, 0);
    turtle_set_scale(global_scale, global_scale);
    turtle_set_angle(0);
    turtle_set_rgb(1, 1, 1);
    turtle_set_pos_unscaled(zov_w() / 2.0, zov_h() / 2.0);
    map_select(0);
    map_set_view(static_cast<int>(zov_w()), static_cast<int>(zov_h()));
    for (int layer = 0; layer < LAYER_COUNT; ++layer) map_draw(camera.x, camera.y, layer);
    game_draw_things();
    main_buttons_draw();
    main_sprite_batches_draw_ex(1);
}

}  // namespace

STATE edit_map_state = {enter, update, map_render, leave};

int edit_room_save_before_quit() {
    // Only these two states have a leave that saves. The preview is reached from the map, whose
    // leave has already exported the room and tried the save.
    if (state_current() != &edit_map_state && state_current() != &edit_more_state) return 1;
    export_edit_to_room(edit_current_id());
    return editor.file_dirty ? write_room_file(false) : 1;
}
STATE edit_preview_state = {preview_enter, preview_update, preview_render, nullptr};
STATE edit_more_state = {more_enter, more_update, more_render, leave};

namespace {
// Defined down here because both need the state tables above, while the button layouts that use
// them come earlier.
void edit_more_btn() { main_state_switch(&edit_more_state); }
void back_to_map() { main_state_switch(&edit_map_state); }
}  // namespace
