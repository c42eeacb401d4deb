#include "tests/src/plot_recorder.h"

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
        if (!s) break;
        *s = SPRITE{};
        s->atlas = page;
        s->w = s->h = static_cast<int16_t>(size);
    }
}

void drop_sheet() {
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
            const char c = static_cast<char>(p.id - font6x8.first_id + font6x8.first_char);
            if (c != ' ') out += c;
        }
    return out;
}

}  // namespace plots
