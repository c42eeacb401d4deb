/*
 * Catches the sprite plots that tests cause. fake_sheet fills the sprite table first; start then
 * hooks a callback that appends each plot, with a copy of turtle, to a list read by seen, count_of
 * and drawn_glyphs. The census hooks its own callback into the same place to note where each font
 * cell first appeared, so starting one mode takes the hook from the other and either stop clears
 * it.
 */
#include "tests/src/plot_recorder.h"

#include <fstream>
#include <sstream>

#include "framework/core/atlas.h"
#include "framework/core/sprite.h"
#include "src/graphics.h"

namespace plots {

namespace {
std::vector<Plot> list;

void record(const SPRITE *s, int flip, int batch, void *) {
    list.push_back({sprite_get_id(s), flip, batch, turtle});
}
}  // namespace

void fake_sheet(int count, int size) {
    atlas_exit();
    atlas_init();
    sprites_reset();
    ATLAS *page = atlas_get(0);
    page->width = page->height = 2048;
    for (int i = 0; i < count; ++i) {
        SPRITE *s = sprite_alloc();
        // A full sprite table ends the loop, leaving fewer than count sprites.
        if (!s) break;
        *s = SPRITE{};
        s->atlas = page;
        s->w = s->h = static_cast<int16_t>(size);
    }
}

void drop_sheet() {
    // Page 0 is fetched and its batches reset before atlas_exit takes the atlas down.
    sprite_batches_reset(atlas_get(0));
    atlas_exit();
    atlas_init();
    sprites_reset();
}

void start() {
    list.clear();
    sprite_set_plot_recorder(record, nullptr);
}

void stop() { sprite_set_plot_recorder(nullptr, nullptr); }

std::vector<Plot> &seen() { return list; }

int count_of(int id) {
    int n = 0;
    for (const Plot &p : list) n += p.id == id;
    return n;
}

std::string drawn_glyphs() {
    std::string out;
    for (const Plot &p : list)
        if (p.id >= font6x8.first_id && p.id < font6x8.first_id + font6x8.count && p.pen.r + p.pen.g + p.pen.b > 0) {
            // With first_id 100 and first_char 32, id 133 gives 133 - 100 + 32 = 65, an A.
            const char c = static_cast<char>(p.id - font6x8.first_id + font6x8.first_char);
            if (c != ' ') out += c;
        }
    return out;
}

namespace {
std::map<int, std::string> cells_seen;
std::string census_place;

void count_cell(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id < font6x8.first_id || id >= font6x8.first_id + font6x8.count) return;
    // emplace leaves an existing entry alone, which keeps the first place seen.
    cells_seen.emplace((id - font6x8.first_id + font6x8.first_char) & 255, census_place);
}
}  // namespace

void census_start() {
    cells_seen.clear();
    census_place.clear();
    sprite_set_plot_recorder(count_cell, nullptr);
}

void census_at(const std::string &where) { census_place = where; }

void census_stop() { sprite_set_plot_recorder(nullptr, nullptr); }

const std::map<int, std::string> &census() { return cells_seen; }

std::set<int> font_cells_unassigned(const std::string &font_source) {
    std::set<int> out;
    std::ifstream in(font_source);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        std::string at, name;
        int code = -1;
        // A line must read as @, a number, then the name.
        if (head >> at >> code >> name && at == "@" && name == "unassigned") out.insert(code);
    }
    return out;
}

std::vector<std::string> font_cell_rows(const std::string &font_source, int code) {
    std::vector<std::string> rows;
    std::ifstream in(font_source);
    std::string line;
    bool in_cell = false;
    while (std::getline(in, line)) {
        if (line.rfind("@ ", 0) == 0) {
            // The next header ends the wanted cell, so a repeated code adds no rows.
            if (in_cell) break;
            std::istringstream head(line.substr(2));
            int c = -1;
            in_cell = head >> c && c == code;
        } else if (in_cell && !line.empty()) {
            rows.push_back(line);
        }
    }
    return rows;
}

}  // namespace plots
