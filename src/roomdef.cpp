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
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/file.h"
#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/config.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_standins.h"
#include "src/scripting.h"

LEGEND legends_[LEGEND_MAX];
int legend_count = 0;
const int32_t wall_remap[16] = {0, 0, 1, 1, -1, -1, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

int plot_default(int, int, int, int) { return 0; }
legend_plot_fn legend_plots[LEGEND_PLOT_COUNT] = {plot_default, plot_default, plot_default, plot_default,
                                                  plot_default, plot_default, plot_default};

namespace {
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

// A size number from the file: 1..256, anything else (huge numbers too) 0.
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
    return v >= 1 && v <= ROOMDEF_SIZE_MAX ? v : 0;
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
    if (!w || !h) std::printf("ROOM SIZE OUT OF RANGE 1..%d:%s\n", ROOMDEF_SIZE_MAX, seen.c_str());
    // A layout of another size would no longer match w and h: the slot waits for its tiles again.
    if (r->layout && (w != r->w || h != r->h)) roomdef_layout_free(r);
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

bool write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// The text into a temporary file beside path, then moved over it.
bool write_replacing(const std::string &path, const std::string &text) {
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".XXXXXX";
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "file open failed: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = ::fchmod(fd, 0644) == 0;
    ok = write_all(fd, text.data(), text.size()) && ok;
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = file_rename(temp.data(), path.c_str()) == 0;
    if (!ok) {
        std::fprintf(stderr, "room file not written: %s\n", path.c_str());
        ::unlink(temp.data());
    }
    return ok;
}
}  // namespace

// ---------------------------------------------------------------- table access

ROOMDEF *roomdef_get(int id) { return id >= 0 && id < ROOMDEF_MAX ? &table[id] : nullptr; }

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
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > int64_t{ROOMDEF_SIZE_MAX} * ROOMDEF_SIZE_MAX) return nullptr;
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

int roomdef_parse_room(const char *text) {
    const char *cur = text;
    for (;;) {
        const char *name = read_cmd(&cur);
        if (!name) return 1;
        std::string_view cmd(name, token_length(name));
        ROOMDEF *r = &table[current_slot];
        int letter = -1;
        if (names(cmd, "map")) {
            read_data(&cur);  // the number written is not used: templates are numbered in file order
            int slot = first_free_slot();
            if (slot < 0) return 1;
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
            int len = static_cast<int>(token_length(t));
            std::printf("UNUSED DATA (len %d): '%.*s'\n", len, len, t);
        }
    }
}

int roomdef_parse_buffer(const char *data, size_t size) {
    roomdef_free_all();
    std::string text(data ? data : "", data ? size : 0);
    return roomdef_parse_room(text.c_str());
}

int roomdef_load_all(const char *name) {
    char path[FILE_PATH_SIZE];
    int joined = path_join(path, sizeof path, "data/", name);
    console_write("Loading rooms from '%s'...\n", joined == PATH_OK ? path : "data/");
    FILE *f = joined == PATH_OK ? file_open_data_read(path) : nullptr;
    std::vector<char> text;
    bool ok = f != nullptr;
    if (f) {
        int64_t len = file_length(f);
        ok = len >= 0;
        if (ok) {
            text.resize(static_cast<size_t>(len) + 1);
            int64_t got = file_read(f, text.data(), len);
            ok = got >= 0;
            text[ok ? static_cast<size_t>(got) : 0] = 0;
        }
        file_close(f);
    }
    if (!ok) {
        if (joined != PATH_OK) console_write("Rooms file name refused: %s\n", path_error_text(joined));
        defer_err_bleep();
        script_abort("Rooms file not found.\n");
        return 0;
    }
    return roomdef_parse_room(text.data());
}

int roomdef_save_all(const char *name) {
    char rel[FILE_PATH_SIZE];
    int joined = path_join(rel, sizeof rel, "data/", name);
    if (joined != PATH_OK) {
        std::fprintf(stderr, "file open failed: %s\n", path_error_text(joined));
        return 0;
    }
    std::string path = file_data_path(rel);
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
