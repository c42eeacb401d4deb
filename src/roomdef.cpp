#include "src/roomdef.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/file.h"
#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "framework/core/rnd.h"
#include "framework/core/error.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "src/config.h"
#include "src/mapgen.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/game.h"
#include "src/console.h"
#include "src/locationdef.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/scripting_mapgen.h"
#include "src/tiledef.h"

// Used before their definitions below.
static int plot_floor(int x, int y, int pass, const int32_t *theme);
static int plot_shelf(int x, int y, int pass, const int32_t *theme);
static int plot_spawnpoint(int x, int y, int pass, const int32_t *theme);
static int plot_stairs(int x, int y, int pass, const int32_t *theme);
static int plot_wallside(int x, int y, int pass, const int32_t *theme);
static int plot_walltop(int x, int y, int pass, const int32_t *theme);
static int roomdef_door_theme_count();
static int roomdef_floor_theme_count();
static int roomdef_wall_theme_count();

LEGEND legends_[LEGEND_MAX];
int legend_count = 0;
const int32_t wall_remap[16] = {0, 0, 1, 1, -1, -1, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

// Returns 0, does nothing.
static int plot_default(int, int, int, const int32_t *) { return 0; }
legend_plot_fn legend_plots[LEGEND_PLOT_COUNT] = {plot_walltop, plot_wallside, plot_floor,  plot_spawnpoint,
                                                  plot_stairs,  plot_shelf,    plot_default};

namespace {
// Emptied by roomdef_free_all (start-up's roomdef_init, the scripts'
// free-all-rooms and $load-rooms, the room editor's entry) and filled by the
// room-file reader; the records own their layouts. Lives until exit.
ROOMDEF table[ROOMDEF_MAX];
int current_slot = 0;  // where the reader's commands go; kept between parses

// Tile kinds the legend writes (the map's TILE_ values).
constexpr uint8_t kind_none = 0, kind_floor = 1, kind_stairs = 8, kind_walltop = 9, kind_block = 10,
                  kind_shelf = 13;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void clear_record(ROOMDEF *r) {
    std::free(r->layout);
    std::memset(r, 0, sizeof *r);
}

void set_legend(int i, char c, uint8_t kind, int8_t plot) {
    LEGEND &l = legends_[i];
    l.c = c;
    l.kind = kind;
    l.plot = plot;
}

// A command name matches a keyword when it is a non-empty beginning of it.
bool names(std::string_view cmd, std::string_view keyword) {
    return !cmd.empty() && cmd.size() <= keyword.size() && keyword.substr(0, cmd.size()) == cmd;
}

int first_free_slot() {
    for (int i = 1; i < ROOMDEF_MAX; ++i)
        if (!table[i].layout) return i;
    return -1;
}

// A size number from the file: 1..ROOMDEF_CELLS_MAX, anything else (huge numbers too) 0.
// size_fits then holds each side to what a map can hold.
int read_size(const char **cursor, std::string *seen) {
    const char *t = read_data(cursor);
    if (!t) {
        *seen += " (none)";
        return 0;
    }
    size_t len = token_length(t);
    *seen += ' ';
    seen->append(t, len);
    const char *c = t;
    int v = read_int(&c);
    return v >= 1 && v <= ROOMDEF_CELLS_MAX ? v : 0;
}

// A template the map can hold: a larger side would load and never be plotted.
bool size_fits(int w, int h) {
    return w >= 1 && h >= 1 && w <= MAP_SIDE_MAX && h <= MAP_SIDE_MAX &&
           static_cast<int64_t>(w) * h <= ROOMDEF_CELLS_MAX;
}

// Both sides at least their minimum and the cells within the cap: a box or an empty room of any asked size.
void fit_cells(int *w, int *h, int min_w, int min_h) {
    *w = std::clamp(*w, min_w, std::min(MAP_SIDE_MAX, ROOMDEF_CELLS_MAX / min_h));
    *h = std::clamp(*h, min_h, std::min(MAP_SIDE_MAX, ROOMDEF_CELLS_MAX / *w));
}

void cmd_tags(ROOMDEF *r, const char **cursor) {
    char buf[ROOMDEF_TAGS];
    size_t pos = 0, chars = 0;
    while (chars < ROOMDEF_TAG_CHARS) {
        const char *at = *cursor;
        const char *t = read_data(cursor);
        if (!t) break;
        size_t take = std::min(token_length(t), ROOMDEF_TAG_CHARS - chars);
        if (pos + take + 1 > ROOMDEF_TAGS - 1) {  // the token and its blank do not fit whole: left as data
            *cursor = at;
            break;
        }
        std::memcpy(buf + pos, t, take);
        pos += take;
        buf[pos++] = ' ';
        chars += take;
    }
    buf[pos] = 0;
    std::memcpy(r->tags, buf, pos + 1);
}

void cmd_size(ROOMDEF *r, const char **cursor) {
    std::string seen;
    int w = read_size(cursor, &seen);
    int h = read_size(cursor, &seen);
    if (!size_fits(w, h)) {
        // Refused whole: the slot keeps its size and its grid.
        std::printf("ROOM SIZE REFUSED:%s (each side 1 to %d tiles, at most %d tiles in all)\n", seen.c_str(),
                    MAP_SIDE_MAX, ROOMDEF_CELLS_MAX);
        return;
    }
    if (r->layout && (w != r->w || h != r->h)) {
        // The grid stays: cut to the new size, or padded with the cell a short grid gets.
        const int old_w = r->w, old_h = r->h;
        char *old = r->layout;
        r->layout = nullptr;
        char *cells = roomdef_layout_alloc(r, w, h);
        if (!cells) {
            r->layout = old;
            return;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                cells[static_cast<size_t>(y) * w + x] =
                    x < old_w && y < old_h ? old[static_cast<size_t>(y) * old_w + x] : '0';
        std::free(old);
        refresh_blocked_edges(r);
    }
    r->w = w;
    r->h = h;
}

void cmd_tiles(ROOMDEF *r, const char **cursor) {
    if (static_cast<int64_t>(r->w) * r->h <= 0) return;
    char *cells = roomdef_layout_alloc(r, r->w, r->h);
    if (!cells) return;
    size_t n = static_cast<size_t>(r->w) * static_cast<size_t>(r->h), got = 0;
    while (got < n) {
        const char *t = read_data(cursor);
        if (!t) break;
        size_t take = std::min(token_length(t), n - got);
        std::memcpy(cells + got, t, take);
        got += take;
    }
    // A short grid is padded with a cell that no legend entry names, so it reads and saves back.
    std::memset(cells + got, '0', n - got);
    refresh_blocked_edges(r);
}

void cmd_script(ROOMDEF *r, int letter, const char **cursor) {
    const char *first = read_data(cursor);
    if (!first) return;
    const char *end = first + token_length(first);
    while (const char *t = read_data(cursor)) end = t + token_length(t);
    size_t len = std::min<size_t>(static_cast<size_t>(end - first), ROOMDEF_SCRIPT - 1);
    char *s = r->scripts[letter];
    std::memcpy(s, first, len);
    s[len] = 0;
}

// Letter index 0..7 of a script command, else -1.
int script_letter(std::string_view cmd) {
    if (cmd.find("script") == std::string_view::npos) return -1;
    char last = cmd.back();
    return last >= 'A' && last <= 'H' ? last - 'A' : -1;
}

const char *room_tags_with_edge(int i, void *data) {
    const ROOMDEF *r = roomdef_get(i);
    if (!r || !r->layout) return nullptr;
    int edge = data ? *static_cast<const int *>(data) : -1;
    if (edge >= 0 && edge <= 3 && (r->blocked_edges & (1 << edge))) return nullptr;
    return r->tags;
}

// --- tag matching

struct Words {
    std::string_view text;
    size_t at = 0;
    bool next(std::string_view *w) {
        while (at < text.size() && is_space(text[at])) ++at;
        if (at >= text.size()) return false;
        size_t start = at;
        while (at < text.size() && !is_space(text[at])) ++at;
        *w = text.substr(start, at - start);
        return true;
    }
};

bool begins_a_word_of(std::string_view word, std::string_view tags) {
    Words tw{tags};
    std::string_view t;
    while (tw.next(&t))
        if (t.size() >= word.size() && t.substr(0, word.size()) == word) return true;
    return false;
}

bool tags_match(const char *pattern, const char *tags) {
    if (pattern[0] == '*') return true;
    if (pattern[0] == 0) return tags[0] == 0;
    if (tags[0] == 0) return false;
    Words pw{pattern};
    std::string_view w;
    bool any = false;
    while (pw.next(&w)) {
        any = true;
        if (!begins_a_word_of(w, tags)) return false;
    }
    return any;
}

// --- the writer

bool has_colon_token(const char *text) {
    const char *c = text;
    while (const char *t = scan_token(&c))
        if (*t == ':') return true;
    return false;
}

// Why a template would not read back as it is, or null.
const char *unsaveable(const ROOMDEF *r) {
    if (has_colon_token(r->tags)) return "a tag begins with ':'";
    for (const char *s : r->scripts)
        if (has_colon_token(s)) return "a script word begins with ':'";
    if (r->w <= 0 || r->h <= 0) return "no size";
    for (int y = 0; y < r->h; ++y) {
        const char *row = r->layout + static_cast<size_t>(y) * r->w;
        if (row[0] == ':') return "a layout row begins with ':'";
        for (int x = 0; x < r->w; ++x)
            if (row[x] && is_space(row[x])) return "a layout cell is whitespace";
    }
    return nullptr;
}

void append_cmd(std::string *out, const char *name) {
    char b[64];
    out->append(b, add_cmd(b, sizeof b, name));
}

void append_int(std::string *out, int n) {
    char b[16];
    out->append(b, add_int(b, sizeof b, n));
}

void append_room(std::string *out, int slot, const ROOMDEF *r) {
    append_cmd(out, "map");
    append_int(out, slot);
    append_cmd(out, "tags");
    *out += r->tags;
    *out += ' ';
    for (int i = 0; i < ROOMDEF_SCRIPTS; ++i) {
        if (!r->scripts[i][0]) continue;
        char name[8] = "scriptA";
        name[6] = static_cast<char>('A' + i);
        append_cmd(out, name);
        *out += r->scripts[i];
        *out += ' ';
    }
    append_cmd(out, "size");
    append_int(out, r->w);
    append_int(out, r->h);
    append_cmd(out, "off");
    append_int(out, r->offx);
    append_int(out, r->offy);
    append_cmd(out, "tiles");
    for (int y = 0; y < r->h; ++y) {
        *out += '\n';
        const char *row = r->layout + static_cast<size_t>(y) * r->w;
        for (int x = 0; x < r->w; ++x) *out += row[x] ? row[x] : '0';  // a zero cell would end the reader's text
    }
    *out += '\n';
}

// The text into a temporary file beside path, then moved over it.
bool write_replacing(const std::string &path, const std::string &text) {
    if (file_whole_save(path.c_str(), text.data(), text.size(), FILE_WHOLE_FOLLOW_LINK) == 0) return true;
    std::fprintf(stderr, "room file not written: %s: %s\n", path.c_str(), file_whole_strerror(errno));
    return false;
}
}  // namespace

// ---------------------------------------------------------------- table access

ROOMDEF *roomdef_get(int id) { return id >= 0 && id < ROOMDEF_MAX ? &table[id] : nullptr; }

ROOMDEF *roomdef_here() {
    const ROOM *r = mapgen_room(map_selected());
    return r ? roomdef_get(r->template_id) : nullptr;
}

const char *room_tags(int id) {
    ROOMDEF *r = roomdef_get(id);
    return r ? r->tags : nullptr;
}

int roomdef_id(const ROOMDEF *r) {
    if (!r || r < table || r >= table + ROOMDEF_MAX) return 0;
    return static_cast<int>(r - table);
}

// ---------------------------------------------------------------- life

void roomdef_init() {
    roomdef_free_all();
    std::memset(legends_, 0, sizeof legends_);
    set_legend(0, '2', kind_walltop, LEGEND_PLOT_WALLTOP);
    legends_[0].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id);
    legends_[0].layers[2].spriteid = static_cast<int16_t>(inside_tiles_walls_id);
    legends_[0].layers[3].spriteid = static_cast<int16_t>(inside_tiles_walltops_id);
    set_legend(1, '3', kind_block, LEGEND_PLOT_WALLSIDE);
    legends_[1].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id);
    legends_[1].layers[2].spriteid = static_cast<int16_t>(inside_tiles_walls_id);
    set_legend(2, '1', kind_floor, LEGEND_PLOT_FLOOR);
    legends_[2].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id);
    for (int i = 0; i < 8; ++i) {
        set_legend(3 + i, static_cast<char>('A' + i), kind_floor, LEGEND_PLOT_SPAWNPOINT);
        legends_[3 + i].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id);
    }
    set_legend(11, '6', kind_stairs, LEGEND_PLOT_STAIRS);
    legends_[11].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id + 6);
    set_legend(12, '5', kind_shelf, LEGEND_PLOT_SHELF);
    legends_[12].layers[0].spriteid = static_cast<int16_t>(inside_tiles_floors_id);
    legends_[12].layers[3].spriteid = static_cast<int16_t>(inside_tiles_shelves_id);
    set_legend(13, '4', kind_none, LEGEND_PLOT_DEFAULT);
    legend_count = LEGEND_DEFAULTS;
}

void roomdef_free_all() {
    for (ROOMDEF &r : table) clear_record(&r);
    current_slot = 0;
}

char *roomdef_layout_alloc(ROOMDEF *r, int w, int h) {
    if (!r) return nullptr;
    roomdef_layout_free(r);
    if (!size_fits(w, h)) return nullptr;
    r->layout = static_cast<char *>(std::calloc(static_cast<size_t>(w) * static_cast<size_t>(h) + 1, 1));
    if (r->layout) {
        r->w = w;
        r->h = h;
    }
    return r->layout;
}

void roomdef_layout_free(ROOMDEF *r) {
    if (!r) return;
    std::free(r->layout);
    r->layout = nullptr;
}

// ---------------------------------------------------------------- edges

int roomdef_scan_layout_for_blocked_edge(const ROOMDEF *r, int edge) {
    if (edge < 0 || edge > 3) return 0;
    int blocked = 1 << edge;
    if (!r || !r->layout || r->w <= 0 || r->h <= 0) return blocked;
    const int w = r->w, h = r->h;
    static constexpr int steps[4][2] = {{0, 1}, {-1, 0}, {0, -2}, {1, 0}};  // inward, over the bottom wall's top
    int n = edge == EDGE_TOP || edge == EDGE_BOTTOM ? w : h;
    auto cell = [&](int x, int y) { return static_cast<unsigned char>(r->layout[static_cast<size_t>(y) * w + x]); };
    for (int i = 0; i < n; ++i) {
        int x = 0, y = 0;
        switch (edge) {
            case EDGE_TOP: x = i, y = 1; break;
            case EDGE_RIGHT: x = w - 1, y = i; break;
            case EDGE_BOTTOM: x = i, y = h - 1; break;
            default: x = 0, y = i; break;
        }
        if (y < 0 || y >= h) continue;
        unsigned char c = cell(x, y);
        if (c != '2' && c != '3') continue;
        int ix = x + steps[edge][0], iy = y + steps[edge][1];
        if (ix < 0 || iy < 0 || ix >= w || iy >= h) continue;
        unsigned char in = cell(ix, iy);
        if (in == '1' || (in >= 'A' && in <= 127)) return 0;
    }
    return blocked;
}

void refresh_blocked_edges(ROOMDEF *r) {
    if (!r) return;
    int bits = 0;
    for (int e = 0; e < 4; ++e) bits |= roomdef_scan_layout_for_blocked_edge(r, e);
    r->blocked_edges = static_cast<int8_t>(bits);
}

void roomdef_refresh_all() {
    for (ROOMDEF &r : table)
        if (r.layout) refresh_blocked_edges(&r);
}

void roomdef_dump_layout(const ROOMDEF *r) {
    if (!r || !r->layout) return;
    for (int y = 0; y < r->h; ++y)
        std::printf(" %.*s\n", r->w, r->layout + static_cast<size_t>(y) * r->w);
}

// ---------------------------------------------------------------- the room file

// Where the last parse first met text it could not read as rooms (data no
// command takes, or the text it stopped at); npos when it read all of it.
static size_t parse_left_at = std::string::npos;
static size_t parse_full_at = std::string::npos;  // the map command it stopped at, every slot taken

static int parse_stopped(const char *text, const char *at) {
    const char *c = at;
    if (scan_token(&c) && parse_left_at == std::string::npos) parse_left_at = static_cast<size_t>(at - text);
    return 1;
}

int roomdef_parse_room(const char *text) {
    const char *cur = text;
    parse_left_at = std::string::npos;
    parse_full_at = std::string::npos;
    for (;;) {
        const char *at = cur;
        const char *name = read_cmd(&cur);
        if (!name) return parse_stopped(text, at);
        std::string_view cmd(name, token_length(name));
        ROOMDEF *r = &table[current_slot];
        int letter = -1;
        if (names(cmd, "map")) {
            read_data(&cur);  // the number written is not used: templates are numbered in file order
            int slot = first_free_slot();
            if (slot < 0) {
                parse_full_at = static_cast<size_t>(name - 1 - text);  // its colon
                return parse_stopped(text, at);
            }
            current_slot = slot;
            r = &table[slot];
        } else if (names(cmd, "tags")) {
            cmd_tags(r, &cur);
        } else if (names(cmd, "size")) {
            cmd_size(r, &cur);
        } else if (names(cmd, "off")) {
            r->offx = read_int(&cur);
            r->offy = read_int(&cur);
        } else if (names(cmd, "tiles")) {
            cmd_tiles(r, &cur);
        } else if ((letter = script_letter(cmd)) >= 0) {
            cmd_script(r, letter, &cur);
        }
        if (r->defined < 255) ++r->defined;
        while (const char *t = read_data(&cur)) {
            if (parse_left_at == std::string::npos) parse_left_at = static_cast<size_t>(t - text);
            int len = static_cast<int>(token_length(t));
            std::printf("UNUSED DATA (len %d): '%.*s'\n", len, len, t);
        }
    }
}

// Zero bytes would end the parser's text there and drop every room after them:
// they are read as spaces instead, and said.
static int parse_whole_text(std::string *text) {
    size_t zeros = 0, first = text->find('\0');
    for (size_t i = first; i != std::string::npos; i = text->find('\0', i + 1)) {
        (*text)[i] = ' ';
        ++zeros;
    }
    if (zeros) console_write("Rooms file: %zu zero bytes read as spaces, the first at byte %zu\n", zeros, first);
    return roomdef_parse_room(text->c_str());
}

int roomdef_parse_buffer(const char *data, size_t size) {
    roomdef_free_all();
    std::string text(data ? data : "", data ? size : 0);
    return parse_whole_text(&text);
}

// The rooms file's whole text, up to its end; nullptr, or why it cannot be used.
static const char *read_rooms_file(const char *name, std::string *text) {
    constexpr int64_t ROOMS_FILE_MAX = 64 << 20;  // far above any room table, below any allocation failure
    char path[FILE_PATH_SIZE];
    int joined = path_join(path, sizeof path, "data/", name);
    console_write("Loading rooms from '%s'...\n", joined == PATH_OK ? path : "data/");
    if (joined != PATH_OK) {
        console_write("Rooms file name refused: %s\n", path_error_text(joined));
        return "refused";
    }
    FILE *f = file_open_data_read(path);
    if (!f && (errno == EISDIR || errno == FILE_ERR_NOT_REGULAR)) {
        console_write("Rooms file '%s' is not a regular file\n", path);
        return "not a regular file";
    }
    if (!f) {
        // Only a file that is not there is missing; one that would not open is kept.
        if (errno == ENOENT) return "missing";
        static std::string why;
        why = file_fault_error_text(errno);
        console_write("Rooms file '%s' could not be opened: %s\n", path, why.c_str());
        return why.c_str();
    }
    // A driver put in place of ours may open anything: only a regular file is a rooms file.
    struct stat st;
    int fd = fileno(f);
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        file_close(f);
        console_write("Rooms file '%s' is not a regular file\n", path);
        return "not a regular file";
    }
    text->clear();
    errno = 0;
    bool big = fd >= 0 && st.st_size > ROOMS_FILE_MAX;  // its length tells: none of it is read
    char chunk[65536];
    int64_t got;
    while (!big && (got = file_read(f, chunk, sizeof chunk)) > 0) {
        text->append(chunk, static_cast<size_t>(got));
        big = static_cast<int64_t>(text->size()) > ROOMS_FILE_MAX;  // it grew while read
    }
    int err = errno;
    bool failed = file_error(f) != 0;
    file_close(f);
    if (big) {
        console_write("Rooms file '%s' is over %lld bytes\n", path, static_cast<long long>(ROOMS_FILE_MAX));
        return "over 64 MiB";
    }
    if (failed) {
        console_write("Rooms file '%s' could not be read: %s\n", path, file_fault_error_text(err ? err : EIO));
        return "a read error";
    }
    return nullptr;
}

// Why the last load did not take the whole file in; empty when it did or there was no file.
static std::string load_shortfall;

static int load_rooms(const char *name, bool replace) {
    std::string text;
    load_shortfall.clear();
    if (const char *why = read_rooms_file(name, &text)) {
        defer_err_bleep();
        if (!std::strcmp(why, "missing") || !std::strcmp(why, "refused")) {
            script_abort("Rooms file not found.\n");
        } else {
            load_shortfall = why;
            script_abort("Rooms file not loaded: %s.\n", why);
        }
        return 0;
    }
    if (replace) roomdef_free_all();
    int r = parse_whole_text(&text);
    if (parse_full_at != std::string::npos) {
        load_shortfall = "the room table is full (" + std::to_string(ROOMDEF_MAX - 1) + " rooms): the text from byte " +
                         std::to_string(parse_full_at) + " on is not read";
        console_write("Rooms file: %s\n", load_shortfall.c_str());
    } else if (parse_left_at != std::string::npos) {
        load_shortfall = "text from byte " + std::to_string(parse_left_at) + " does not read as rooms";
        console_write("Rooms file: %s\n", load_shortfall.c_str());
    }
    return r;
}

int roomdef_load_all(const char *name) { return load_rooms(name, false); }
int roomdef_load_replacing(const char *name) { return load_rooms(name, true); }
const char *roomdef_load_shortfall() { return load_shortfall.empty() ? nullptr : load_shortfall.c_str(); }

// Where the room file of that name lives; "" when the name is refused.
static std::string room_file_path(const char *name) {
    char rel[FILE_PATH_SIZE];
    int joined = path_join(rel, sizeof rel, "data/", name);
    if (joined != PATH_OK) {
        std::fprintf(stderr, "file open failed: %s\n", path_error_text(joined));
        return "";
    }
    return file_data_path(rel);
}

int roomdef_keep_backup(const char *name, char *kept, size_t kept_size) {
    std::string path = room_file_path(name);
    if (path.empty()) {
        errno = EINVAL;
        return -1;
    }
    return file_keep_backup(path.c_str(), kept, kept_size);
}

int roomdef_drop_backup(const char *name, const char *kept) {
    std::string path = room_file_path(name);
    if (path.empty()) {
        errno = EINVAL;
        return -1;
    }
    return file_drop_backup(path.c_str(), kept);
}

int roomdef_save_all(const char *name) {
    std::string path = room_file_path(name);
    if (path.empty()) return 0;
    std::string text;
    text.reserve(4108);
    for (int i = 0; i < ROOMDEF_MAX; ++i) {
        const ROOMDEF *r = &table[i];
        if (!r->layout) continue;
        if (const char *why = unsaveable(r)) {
            console_write("ROOMS NOT SAVED: room %d would not read back (%s)\n", i, why);
            return 0;
        }
        append_room(&text, i, r);
    }
    return write_replacing(path, text) ? 1 : 0;
}

// ---------------------------------------------------------------- search and pick

int search_with_tags_ex(const char *pattern, int n, tag_fn tagfn, void *data, int *out) {
    if (!pattern || !tagfn || !out || n <= 0) return 0;
    int count = 0;
    for (int i = 0; i < n && count < n; ++i) {
        const char *t = tagfn(i, data);
        if (t && tags_match(pattern, t)) out[count++] = i;
    }
    return count;
}

int search_with_tags(const char *pattern, int n, tag_fn tagfn, int *out) {
    return search_with_tags_ex(pattern, n, tagfn, nullptr, out);
}

ROOMDEF *roomdef_random_pick_with_tags(const char *pattern, int edge) {
    if (!pattern || !*pattern) return nullptr;
    int found[ROOMDEF_MAX];
    int n = search_with_tags_ex(pattern, ROOMDEF_MAX, room_tags_with_edge, &edge, found);
    if (n <= 0) return nullptr;
    return &table[found[rnd(0, n - 1)]];
}

// ---------------------------------------------------------------- plotting rooms

const int32_t shelfbits[16] = {15, 8, 15, 3, 6, 7, 0, 15, 15, 5, 15, 4, 2, 15, 1, 15};

namespace {
// Body each letter word was last compiled from: a reload that puts another
// template in the slot must not run the old template's script.
std::map<std::string, std::string> letter_words;

bool failed(int r) { return r < 0; }

int clamp_theme(int32_t theme, int count) { return std::clamp(theme, 0, std::max(count, 1) - 1); }
int wall_sprite(const int32_t *theme) { return inside_tiles_walls_id + 8 * clamp_theme(theme[0], roomdef_wall_theme_count()); }
int door_sprite_of(int theme) { return inside_tiles_doors_id + 8 * clamp_theme(theme, roomdef_door_theme_count()); }
int floor_sprite(const int32_t *theme) { return inside_tiles_floors_id + 8 * clamp_theme(theme[2], roomdef_floor_theme_count()); }

int16_t sprite16(int v) { return static_cast<int16_t>(v); }

bool kind_at(const TILE *t, int kind) { return t && t->id == kind; }
bool missing_or_none(const TILE *t) { return !t || t->id == TILE_NONE; }

// The selected map as a w x h room of 16-pixel tiles from the sprite sheet.
bool make_room_map(int w, int h, int kind) {
    if (map_init(w, h) < 0) return false;
    map_set_tile_base(sprites, 16, 16);
    map_set_view(static_cast<int>(zov_w()), static_cast<int>(zov_h()));
    map_clear_to(kind);
    return true;
}

void anchor_at_centre() {
    script_set_map_anchor(static_cast<float>(map_pixels_w()) / 2.0f, static_cast<float>(map_pixels_h()) / 2.0f);
}

char layout_at(const char *layout, size_t n, int w, int x, int y) {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
    return i < n ? layout[i] : '\0';
}

// Runs the letter's script at a cell, compiling its word first when needed.
bool run_letter_script(int template_id, char c, const char *text) {
    char name[32];
    std::snprintf(name, sizeof name, "def%d-%c", template_id, c);
    auto it = letter_words.find(name);
    if (!script_find_word_handle(name) || it == letter_words.end() || it->second != text) {
        if (failed(scriptf_do(": %s\n%s ;", name, text))) return false;
        letter_words[name] = text;
    }
    return !failed(script_do(name));
}
}  // namespace

void roomdef_plot_reset() { letter_words.clear(); }

static int roomdef_wall_theme_count() { return (inside_tiles_floors_id - inside_tiles_walls_id) / 8; }
static int roomdef_floor_theme_count() { return (inside_tiles_doors_id - inside_tiles_floors_id) / 8; }
static int roomdef_door_theme_count() { return (inside_tiles_shelves_id - inside_tiles_doors_id) / 8; }

// One entry of a list ended by a negative value; 0 for none.
static int pick_list_int(const int32_t *list) {
    if (!list) return 0;
    int n = 0;
    while (list[n] >= 0) ++n;
    if (n == 0) return 0;
    return list[game_rnd(0, n - 1)];
}

static int32_t *mapgen_gen_theme(int32_t *out, const int32_t *walls, const int32_t *doors, const int32_t *floors) {
    out[0] = pick_list_int(walls);
    out[1] = pick_list_int(doors);
    out[2] = pick_list_int(floors);
    return out;
}

int32_t *roomdef_gen_theme(int32_t *out) {
    const LOCATION *l = mapgen_current_location() ? mapgen_location(mapgen_current_location()) : nullptr;
    if (l && (l->wall_theme || l->door_theme || l->floor_theme)) {
        out[0] = l->wall_theme;
        out[1] = l->door_theme;
        out[2] = l->floor_theme;
        return out;
    }
    return mapgen_gen_theme(out, nullptr, nullptr, nullptr);
}

int roomdef_pick_door_theme(int) {
    int32_t theme[3];
    return roomdef_gen_theme(theme)[1];
}

void roomdef_empty_room(int w, int h) {
    fit_cells(&w, &h, 1, 1);
    make_room_map(w, h, TILE_FLOOR);
}

void roomdef_plot(int template_id) {
    const ROOMDEF *r = roomdef_get(template_id);
    LOCATION *l = mapgen_location_here();
    if (!l) l = mapgen_location(0);
    const int bw = game_rnd(4, 10), bh = game_rnd(6, 10);
    int32_t theme[3];
    roomdef_gen_theme(theme);
    l->wall_theme = theme[0];
    l->door_theme = theme[1];
    l->floor_theme = theme[2];
    const LOCATIONDEF *def = locationdef_get(l->definition);
    auto pool = [&](int d) -> const LOCATIONDEF_POOL * {
        return def && d > 0 && d <= LOCATIONDEF_POOLS ? &def->pools[d - 1] : nullptr;
    };
    const LOCATIONDEF_POOL *pre = pool(l->last_pool);
    anchor_at_centre();
    l->auto_doors_off = 0;
    l->allow_inset_doors = 0;
    l->auto_door_escape = 50.0f;
    scriptf_do("locgen{ %s\n %s\n", def ? def->pre_script : "", pre ? pre->pre_script : "");
    if (r && r->layout)
        roomdef_plot_from_grid_ex(template_id, r->layout, r->w, r->h, theme);
    else
        roomdef_plot_box(bw, bh, theme);
    anchor_at_centre();
    const LOCATIONDEF_POOL *post = pool(l->last_pool);
    scriptf_do("%s\n%s\n}", post ? post->post_script : "", def ? def->post_script : "");
}

void roomdef_plot_from_grid(const char *layout, int w, int h, const int32_t *theme) {
    roomdef_plot_from_grid_ex(0, layout, w, h, theme);
}

void roomdef_plot_from_grid_ex(int template_id, const char *layout, int w, int h, const int32_t *theme) {
    // The layout's rows are w long: a size that cannot be plotted whole is not plotted at all.
    if (!layout || !size_fits(w, h) || !make_room_map(w, h, TILE_NONE)) return;
    w = map_tiles_w();
    h = map_tiles_h();
    anchor_at_centre();
    const size_t cells = std::strlen(layout);
    const ROOMDEF *r = template_id ? roomdef_get(template_id) : nullptr;
    static const int32_t no_theme[3] = {0, 0, 0};
    if (!theme) theme = no_theme;
    if (failed(script_do("roomgen{ start }"))) {
        script_do("} roomgen{ end }");
        return;
    }
    script_do("roomgen{");
    int letters[8] = {};
    for (size_t i = 0; i < cells && i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
        if (layout[i] >= 'A' && layout[i] <= 'H') ++letters[layout[i] - 'A'];
    [&] {
        for (int p = 0; p < LEGEND_LAYERS; ++p)
            for (int e = 0; e < legend_count; ++e) {
                const LEGEND &entry = legends_[e];
                const bool letter = entry.c >= 'A' && entry.c <= 'H';
                if (letter && failed(scriptf_do("%d to anchors", letters[entry.c - 'A']))) return;
                const legend_plot_fn fn =
                    entry.plot >= 0 && entry.plot < LEGEND_PLOT_COUNT ? legend_plots[entry.plot] : plot_default;
                int n = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        if (layout_at(layout, cells, w, x, y) != entry.c) continue;
                        TILE *t = p == 0 ? map_set_tile(x, y, entry.kind) : map_tile(x, y);
                        if (!t) continue;
                        t->layers[p].spriteid = entry.layers[p].spriteid;
                        fn(x, y, p, theme);
                        tile_action_ex(t, TILE_ACTION_SET, static_cast<float>(x), static_cast<float>(y), 0);
                        if (letter && r && p == LEGEND_LAYERS - 1) {
                            if (failed(scriptf_do("%d to anchor", n))) return;
                            const char *text = r->scripts[entry.c - 'A'];
                            if (text[0]) {
                                script_set_map_anchor(x * 16.0f + 8.0f, y * 16.0f + 8.0f);
                                if (!run_letter_script(template_id, entry.c, text)) return;
                            }
                        }
                        ++n;
                    }
            }
    }();
    script_do("} roomgen{ end }");
}

void roomdef_plot_box(int w, int h, const int32_t *theme) {
    fit_cells(&w, &h, 4, 5);
    if (!make_room_map(w, h, TILE_NONE)) return;
    static const int32_t no_theme[3] = {0, 0, 0};
    if (!theme) theme = no_theme;
    std::string layout(static_cast<size_t>(w) * static_cast<size_t>(h), '2');
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            if (y == 1) layout[static_cast<size_t>(y * w + x)] = '3';
            else if (y <= h - 3) layout[static_cast<size_t>(y * w + x)] = '1';
    for (int x = 0; x < w; ++x) layout[static_cast<size_t>((h - 1) * w + x)] = '3';
    for (int p = 0; p < LEGEND_LAYERS; ++p)
        for (int e = 0; e < legend_count; ++e) {
            const LEGEND &entry = legends_[e];
            const legend_plot_fn fn =
                entry.plot >= 0 && entry.plot < LEGEND_PLOT_COUNT ? legend_plots[entry.plot] : plot_default;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (layout[static_cast<size_t>(y * w + x)] != entry.c) continue;
                    TILE *t;
                    if (p == 0) {
                        t = map_set_tile(x, y, entry.kind);
                        tile_action_ex(t, TILE_ACTION_SET, static_cast<float>(x), static_cast<float>(y), -1);
                    } else {
                        t = map_tile(x, y);
                    }
                    if (!t) continue;
                    t->layers[p].spriteid = entry.layers[p].spriteid;
                    fn(x, y, p, theme);
                }
        }
}

// ---------------------------------------------------------------- plot callbacks

namespace {
bool counts_as_floor(const TILE *t) { return t && t->id != TILE_NONE && t->layers[0].spriteid != 0; }

void clear_layer_sprite(TILE *t, int layer) {
    t->layers[layer].spriteid = 0;
    t->layers[layer].spritebits = 0;
}
}  // namespace

static int plot_floor(int x, int y, int pass, const int32_t *theme) {
    if (pass != 4) return 0;
    TILE *t = map_tile(x, y);
    if (!t) return 0;
    TILE *left = map_tile(x - 1, y);
    if (t->layers[0].spriteid) {
        t->layers[0].spriteid = sprite16(floor_sprite(theme));
        const bool l = counts_as_floor(left), r = counts_as_floor(map_tile(x + 1, y));
        int bits = 0;
        if (l && !r) bits = 5;
        else if (!l && r) bits = 4;
        else if (l && r && onein(4)) bits = rnd(1, 3);
        t->layers[0].spritebits = static_cast<uint8_t>(bits);
    } else if (kind_at(left, TILE_WALLTOP) && left->layers[0].spriteid) {
        left->layers[0].spritebits = 5;
    }
    return 0;
}

static int plot_spawnpoint(int x, int y, int pass, const int32_t *theme) { return plot_floor(x, y, pass, theme); }

static int plot_wallside(int x, int y, int pass, const int32_t *theme) {
    if (pass != 4) return 0;
    TILE *t = map_tile(x, y);
    if (!t) return 0;
    if (t->layers[2].spriteid) t->layers[2].spriteid = sprite16(wall_sprite(theme));
    const TILE *below = map_tile(x, y + 1);
    int face = 2;
    if (missing_or_none(below)) {
        t->layers[4].spriteid = t->layers[2].spriteid;
        t->layers[4].spritebits = t->layers[2].spritebits;
        clear_layer_sprite(t, 1);
        clear_layer_sprite(t, 2);
        face = 4;
    }
    TILE_LAYER &f = t->layers[face];
    const TILE *above = map_tile(x, y - 1);
    if (above) {
        if (above->id == TILE_WALLTOP) {
            const int32_t r = wall_remap[above->layers[3].spritebits & 15];
            if (r < 0) f.spritebits = 0, f.spriteid = 0;
            else f.spritebits = static_cast<uint8_t>(r);
        } else if (above->id == TILE_NONE || above->id == TILE_BLOCK) {
            t->layers[0].spriteid = 0;
            t->layers[2].spriteid = 0;
        } else {
            t->layers[2].spriteid = 0;
        }
        const TILE *two_up = map_tile(x, y - 2);
        const bool walltop = t->id == TILE_WALLTOP;
        if ((walltop && two_up && two_up->id != TILE_NONE &&
             (missing_or_none(map_tile(x - 1, y + 1)) || missing_or_none(map_tile(x + 1, y + 1)))) ||
            (!walltop && missing_or_none(below)))
            f.spriteid = sprite16(inside_tiles_walls_blank_id);
        if (f.spritebits > 2 && onein(4)) f.spritebits = static_cast<uint8_t>(rnd(0, 4) + 3);
    } else {
        f.spriteid = 0;
    }
    return plot_floor(x, y, pass, theme);
}

static int plot_walltop(int x, int y, int pass, const int32_t *theme) {
    TILE *t = map_tile(x, y);
    if (!t) return 0;
    if (pass == 3) {
        mapgen_update_group_tiling_ex(x, y, 3);
        if (y == 0)
            for (int l = 0; l < 3; ++l) t->layers[l].spriteid = 0;
        if (!t->layers[3].spriteid) t->layers[3].spritebits = 0;
    } else if (pass == 4) {
        plot_wallside(x, y, pass, theme);
        const TILE *two_below = map_tile(x, y + 2);
        if (missing_or_none(two_below)) {
            t->layers[4].spriteid = t->layers[3].spriteid;
            t->layers[4].spritebits = t->layers[3].spritebits;
            clear_layer_sprite(t, 3);
        }
    }
    return 0;
}

static int plot_shelf(int x, int y, int pass, const int32_t *theme) {
    TILE *t = map_tile(x, y);
    if (!t) return 0;
    if (pass == 3) {
        mapgen_update_group_tiling_ex(x, y, 3);
    } else if (pass == 4) {
        if (kind_at(map_tile(x, y - 1), TILE_WALLTOP)) {
            t->layers[2].spriteid = sprite16(inside_tiles_walls_id);
            plot_wallside(x, y, pass, theme);
        } else {
            plot_floor(x, y, pass, theme);
        }
        t->layers[3].spritebits = static_cast<uint8_t>(shelfbits[t->group_bits & 15]);
    }
    return 0;
}

static int plot_stairs(int x, int y, int pass, const int32_t *theme) {
    if (pass != 4) return 0;
    TILE *t = map_tile(x, y);
    if (!t) return 0;
    t->layers[0].spriteid = sprite16(floor_sprite(theme) + 6);
    TILE *left = map_tile(x - 1, y), *right = map_tile(x + 1, y);
    if (left && left->id != TILE_STAIRS) left->layers[0].quadlight = 3;
    if (right && right->id != TILE_STAIRS) right->layers[0].quadlight = 12;
    return 0;
}

// ---------------------------------------------------------------- re-theming and door looks

void room_apply_wall_theme_here(int theme) {
    const int32_t th[3] = {theme, 0, 0};
    const int s = wall_sprite(th);
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) {
            TILE *t = map_tile(x, y);
            if (t->id > TILE_SHELF || t->id == TILE_DOOR) continue;
            TILE_LAYER *f;
            if (t->layers[2].spriteid) f = &t->layers[2];
            else if (t->layers[4].spriteid >= inside_tiles_walls_id && t->layers[4].spriteid < inside_tiles_doors_id)
                f = &t->layers[4];
            else
                continue;
            f->spriteid = sprite16(s);
            if (f->spritebits > 2 && onein(4)) f->spritebits = static_cast<uint8_t>(rnd(0, 4) + 3);
        }
}

void room_apply_floor_theme_here(int theme) {
    const int32_t th[3] = {0, 0, theme};
    const int s = floor_sprite(th);
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) {
            TILE *t = map_tile(x, y);
            if (t->layers[0].spriteid) t->layers[0].spriteid = sprite16(s);
        }
}

void room_apply_door_theme_here(int theme) {
    theme = clamp_theme(theme, roomdef_door_theme_count());
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) {
            TILE *t = map_tile(x, y);
            if (t->id != TILE_LINK_DOOR || t->roomid != 0) continue;
            roomdef_set_door(map_selected(), theme, x, y);
            tile_action_ex(t, TILE_ACTION_DOOR_STATE, static_cast<float>(x), static_cast<float>(y), t->state);
        }
}

void roomdef_set_door(int mapid, int door_theme, int x, int y) {
    TILE *t = map_tile(x, y);
    if (!t) {
        error_log_context("src/roomdef", "roomdef_set_door", 949, 2989, "t");
        return;
    }
    const int edge = t->edge & 3;
    TILE *above = map_tile(x, y - 1);
    MapSelection sel(mapid);
    const int16_t s = sprite16(door_sprite_of(door_theme));
    if (edge == EDGE_LEFT || edge == EDGE_RIGHT) {
        t->layers[3].spriteid = s;
        t->layers[3].spritebits = 4;
        t->info = 3;
        t->layers[2].spriteid = 0;
        t->layers[0].spritebits = 0;
        t->layers[0].quadlight = edge == EDGE_RIGHT ? 243 : 252;
        return;
    }
    const bool top = edge == EDGE_TOP;
    const int layer = top ? 2 : 4;
    t->info = static_cast<int16_t>(top ? 2 : 4);
    t->layers[2].spriteid = 0;
    t->layers[3].spriteid = 0;
    t->layers[layer].spriteid = s;
    t->layers[layer].spritebits = 0;
    t->layers[0].spritebits = 0;
    t->layers[0].quadlight = top ? 250 : 245;
    if (above) {
        above->id = TILE_DOOR;
        above->info = t->info;
        above->layers[layer].spriteid = s;
        above->layers[layer].spritebits = 1;
        above->layers[3].spriteid = 0;
    }
}

void roomdef_remove_door(int x, int y) {
    TILE *t = map_tile(x, y);
    if (!t) {
        error_log_context("src/roomdef", "roomdef_remove_door", 1034, 2989, "t");
        return;
    }
    const LOCATION *l = mapgen_location_here();
    const int32_t theme[3] = {l ? l->wall_theme : 0, l ? l->door_theme : 0, l ? l->floor_theme : 0};
    const int edge = t->edge & 3;
    if (edge == EDGE_LEFT || edge == EDGE_RIGHT) {
        t->id = TILE_WALLTOP;
        t->layers[3].spriteid = sprite16(inside_tiles_walltops_id);
        t->layers[3].spritebits = 5;
        t->info = 0;
        t->layers[2].spriteid = 0;
        t->layers[0].spritebits = edge == EDGE_RIGHT ? 5 : 4;
        t->layers[0].quadlight = 255;
        return;
    }
    const bool top = edge == EDGE_TOP;
    const int layer = top ? 3 : 4;
    t->id = TILE_BLOCK;
    t->info = 0;
    t->layers[2].spriteid = 0;
    t->layers[3].spriteid = 0;
    t->layers[layer].spriteid = sprite16(wall_sprite(theme));
    t->layers[layer].spritebits = 3;
    t->layers[0].spritebits = 0;
    t->layers[0].quadlight = top ? 250 : 245;
    if (TILE *above = map_tile(x, y - 1)) {
        above->id = TILE_WALLTOP;
        above->info = static_cast<int16_t>(top ? 3 : 4);
        above->layers[layer].spriteid = sprite16(inside_tiles_walltops_id);
        above->layers[layer].spritebits = 10;
        plot_wallside(x, y - 1, 4, theme);
    }
    plot_wallside(x, y, 4, theme);
}
