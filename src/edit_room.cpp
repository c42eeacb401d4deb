#include "src/edit_room.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/core/input.h"
#include "framework/core/synth_effects.h"
#include "src/game_fx.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/roomdef.h"
#include "src/sounds.h"

uint8_t grid[EDIT_H][EDIT_W];
EDITOR editor;
int undo_index, undo_count, undo_total;

namespace {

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
    std::snprintf(last_message_, sizeof last_message_, "%s", text);
    PARTICLE *p = float_text(text, 0, 0, 60);
    if (p) p->vel_y = -1.5f;
}

// At most 40 characters of a stored text.
void copy_field(char *dst, const char *src) {
    const size_t n = src ? strnlen(src, EDIT_FIELD) : 0;
    if (n) std::memcpy(dst, src, n);
    dst[n] = 0;
}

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

int layout_value(char c) {
    if (c >= '0' && c <= '7') return c - '0';
    if (c >= 'A' && c <= 'H') return c - 'A' + 8;
    return 0;
}

char layout_char(int v) {
    if (v <= 0 || v > 15) return '0';
    return v <= 7 ? static_cast<char>('0' + v) : static_cast<char>('A' + v - 8);
}

int printable(int c) { return c >= 32 && c < 127; }

// A word of the room file may not begin with ':' (it would read as a command).
int colon_word(const char *t) {
    for (int i = 0; t[i]; ++i)
        if (t[i] == ':' && (i == 0 || t[i - 1] == ' ')) return 1;
    return 0;
}

}  // namespace

int edit_current_id() {
    if (editor.match_count <= 0 || editor.current >= static_cast<uint32_t>(editor.match_count)) return 0;
    return editor.matches[editor.current];
}

int edit_import_cut() { return import_cut_; }
const char *edit_last_message() { return last_message_; }

void clear_grid() {
    std::memset(grid, 0, sizeof grid);
    std::memset(editor.scripts, 0, sizeof editor.scripts);
    std::memset(editor.tags, 0, sizeof editor.tags);
}

void add_undo() {
    if (undo_count <= 30) ++undo_count;
    undo_total = undo_count;
    undo_index = (undo_index + 1) % EDIT_UNDO;
    take(undo_[undo_index]);
}

int edit_undo() {
    if (undo_count <= 0) return 0;
    undo_index = (undo_index + EDIT_UNDO - 1) % EDIT_UNDO;
    give(undo_[undo_index]);
    --undo_count;
    char line[32];
    std::snprintf(line, sizeof line, "UNDO %d", undo_count);
    message(line);
    return 1;
}

int edit_redo() {
    if (undo_count >= undo_total) return 0;
    undo_index = (undo_index + 1) % EDIT_UNDO;
    give(undo_[undo_index]);
    ++undo_count;
    char line[32];
    std::snprintf(line, sizeof line, "REDO %d", undo_count);
    message(line);
    return 1;
}

void import_room_to_edit(int id) {
    clear_grid();
    import_cut_ = 0;
    const ROOMDEF *r = roomdef_get(id);
    if (id == 0 || !r) {
        copy_field(editor.tags, "THIS IS PLAYGROUND");
    } else {
        int ox = r->offx, oy = r->offy;
        const int w = std::max(r->w, 0), h = std::max(r->h, 0);
        if (r->layout && (ox < 0 || oy < 0 || ox + w > EDIT_W || oy + h > EDIT_H)) {
            // An offset the grid cannot hold: at (0, 0) when the room fits, else cut.
            ox = oy = 0;
            if (w > EDIT_W || h > EDIT_H) import_cut_ = 1;
        }
        if (r->layout) {
            const size_t n = std::strlen(r->layout);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t at = static_cast<size_t>(y) * w + x;
                    if (at >= n) break;
                    if (ox + x < EDIT_W && oy + y < EDIT_H) grid[oy + y][ox + x] = static_cast<uint8_t>(layout_value(r->layout[at]));
                }
        }
        copy_field(editor.tags, r->tags);
        for (int i = 0; i < 8; ++i) copy_field(editor.scripts[i], r->scripts[i]);
    }
    add_undo();
    undo_count = undo_total = 0;
    editor.unexported = 0;
}

void export_edit_to_room(int id) {
    if (!editor.unexported || id == 0 || import_cut_) return;
    ROOMDEF *r = roomdef_get(id);
    if (!r) return;
    pip_with_harmonic(1.0f, 1.0f / 3.0f);
    int x0 = EDIT_W, y0 = EDIT_H, x1 = -1, y1 = -1;
    for (int y = 0; y < EDIT_H; ++y)
        for (int x = 0; x < EDIT_W; ++x)
            if (grid[y][x]) {
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
            }
    const int w = x1 < 0 ? 0 : x1 - x0 + 1, h = y1 < 0 ? 0 : y1 - y0 + 1;
    std::snprintf(r->tags, sizeof r->tags, "%s", editor.tags);
    roomdef_layout_free(r);
    r->w = w;
    r->h = h;
    r->offx = w ? x0 : 0;
    r->offy = h ? y0 : 0;
    if (w && h) {
        char *l = roomdef_layout_alloc(r, w, h);
        if (l)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) l[y * w + x] = layout_char(grid[y0 + y][x0 + x]);
    }
    editor.unexported = 0;
    editor.file_dirty = 1;
    for (int i = 0; i < 8; ++i) std::snprintf(r->scripts[i], sizeof r->scripts[i], "%s", editor.scripts[i]);
}

int ffill4(int x, int y, int old_value, int new_value) {
    if (old_value == new_value) return 0;  // nothing would change, and the walk would never end
    if (y < 0 || y >= EDIT_H || x < 0 || x >= EDIT_W || grid[y][x] != old_value) return 0;
    int n = 0;
    for (; x < EDIT_W && grid[y][x] == old_value; ++x) {
        grid[y][x] = static_cast<uint8_t>(new_value);
        ++n;
        n += ffill4(x, y - 1, old_value, new_value);
        n += ffill4(x, y + 1, old_value, new_value);
        n += ffill4(x - 1, y, old_value, new_value);
    }
    return n;
}

void edit_shift(int cells) {
    constexpr int n = EDIT_W * EDIT_H;
    uint8_t *run = &grid[0][0];
    const int k = ((cells % n) + n) % n;
    std::rotate(run, run + (n - k) % n, run + n);
}

const char *edit_room_tags(int id, void *) { return room_tags(id); }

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

void edit_step(int delta) {
    export_edit_to_room(edit_current_id());
    sound_pip(1.0f, 5);
    const int n = editor.match_count;
    const int next = static_cast<int>(editor.current) + delta;
    if (n <= 0) editor.current = 0;
    else if (next >= n) editor.current = 0;
    else if (next < 0) editor.current = static_cast<uint32_t>(n - 1);
    else editor.current = static_cast<uint32_t>(next);
    import_room_to_edit(edit_current_id());
    editor.unexported = 0;
}

void edit_copy() {
    take(copy_);
    message("GRID COPIED");
}

void edit_paste() {
    give(copy_);
    message("GRID PASTED");
    editor.unexported = 1;
}

void edit_clear() {
    clear_grid();
    if (edit_current_id() != 0) {
        add_undo();
        editor.unexported = 1;
    }
}

int edit_field(int c, char *text, int *cursor, int kind) {
    const int len = static_cast<int>(std::strlen(text));
    int at = std::clamp(*cursor, 0, len);
    char next[EDIT_FIELD + 2];
    std::snprintf(next, sizeof next, "%s", text);
    if (c == 8) {
        if (at == 0) return 0;
        std::memmove(next + at - 1, next + at, static_cast<size_t>(len - at + 1));
        --at;
    } else if (c == 127) {
        if (at >= len) return 0;
        std::memmove(next + at, next + at + 1, static_cast<size_t>(len - at));
    } else if (printable(c)) {
        if (at >= EDIT_FIELD || len >= EDIT_FIELD) return 0;
        std::memmove(next + at + 1, next + at, static_cast<size_t>(len - at + 1));
        next[at++] = static_cast<char>(c);
    } else {
        return 0;
    }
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
    if (at == *cursor) return 0;
    *cursor = at;
    sound_pip(1.5f, 5);
    return 1;
}

void edit_room_first_init() {
    clear_grid();
    std::memset(&copy_, 0, sizeof copy_);
    std::memset(&editor, 0, sizeof editor);
    std::memset(undo_, 0, sizeof undo_);
    undo_index = undo_count = undo_total = 0;
    import_cut_ = 0;
    copy_field(editor.search_text, "*");
    refresh_search(editor.search_text);
}

// Writes the room file; on failure the dirty flag stays so nothing is lost.
static int write_room_file() {
    if (!roomdef_save_all(session.room_file)) {
        err_bleep();
        message("SAVE FAILED");
        return 0;
    }
    roomdef_refresh_all();
    editor.file_dirty = 0;
    return 1;
}

int edit_room_save() {
    export_edit_to_room(edit_current_id());
    if (!write_room_file()) return 0;
    sound_pip(2.0f, 250);
    return 1;
}

void edit_room_reload() {
    pip_with_harmonic(0.3f, 3.0f);
    import_room_to_edit(edit_current_id());
    editor.unexported = 0;
}

void edit_room_leave() {
    export_edit_to_room(edit_current_id());
    if (editor.file_dirty) write_room_file();
}
