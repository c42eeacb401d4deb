// The sprite catalogue: loads the font and every sheet of src/graphics_sheets.h
// into atlas 0 in table order and keeps each sheet's first id in its global.
#include "src/graphics.h"

#include <sched.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/core/atlas.h"
#include "framework/core/error.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_image.h"
#include "src/console.h"
#include "src/error_state.h"

// Used before their definitions below.
static int load_pet_gfx(ATLAS *page, RGBA_IMAGE *image, PET_BANK *bank, int cell);

// Set by load_gfx; zero until the first load.
FONT font6x8;
SPRITE *sprites, *glyphs, *title;
int32_t sprites_base_id, glyphs_base_id;

SPRITE *zombies, *zombie_heads, *skeletons;
int32_t zombies_base_id, zombie_body_parts, zombie_body_count;
int32_t zombie_heads_base_id, zombie_head_parts, zombie_head_count;
int32_t skeletons_base_id;
SPRITE *male_heads, *male_hair, *male_glasses, *male_beards, *male_hats, *male_bodies;
int32_t male_head_parts, male_head_parts_extra, male_hair_parts, male_hair_parts_extra;
int32_t male_glasses_parts, male_glasses_parts_extra, male_beard_parts, male_beard_parts_extra;
int32_t male_hat_parts, male_hat_parts_extra, male_body_parts, male_body_parts_extra;
SPRITE *female_heads, *female_hair, *female_glasses, *female_hats, *female_bodies;
int32_t female_head_parts, female_head_parts_extra, female_hair_parts, female_hair_parts_extra;
int32_t female_glasses_parts, female_glasses_parts_extra, female_hat_parts, female_hat_parts_extra;
int32_t female_body_parts, female_body_parts_extra;
SPRITE *special_chars;
int32_t special_chars_base_id, special_chars_count, special_chars48_base_id, special_chars48_count;

uint32_t hair_pal[GFX_PALETTE_WORDS], skin_pal[GFX_PALETTE_WORDS];

SPRITE *weapons, *items, *street_objects, *inside_objects;
int32_t weapons_base_id, weapons16_base_id, items_base_id, street_objects_base_id, inside_objects_base_id;

SPRITE *building_tiles, *city_generic_tiles, *city_florida_tiles, *city_carolina_tiles, *building_misc_tiles;
SPRITE *street_tiles, *inside_tiles;
int32_t tiles_base_id;
int32_t building_tiles_base_id, city_generic_tiles_base_id, city_florida_tiles_base_id;
int32_t city_carolina_tiles_base_id, houses_tiles_base_id, building_misc_tiles_base_id;
int32_t building_tiles_count;
int32_t street_tiles_base_id, street_tiles_id;
int32_t inside_tiles_base_id, inside_tiles_walltops_id, inside_tiles_walls_blank_id, inside_tiles_walls_id;
int32_t inside_tiles_floors_id, inside_tiles_doors_id, inside_tiles_shelves_id;

SPRITE *special_objects32, *special_objects48;
int32_t special_objects16_base_id, special_objects32_base_id, special_objects48_base_id;
int32_t special_objects64_base_id, special_objects96_base_id;
SPRITE *particles, *particles32, *filmgrain, *eventcards;
int32_t particles_base_id, particles32_base_id, icons16_id, filmgrain_id, eventcards_base_id;

SPRITE *roadscene, *cars;
int32_t roadscene_base_id, roadscene_count;
int32_t trees_base_id, cars_base_id, car_wrecks_base_id;
int32_t cars_unique_base_id;
int32_t intro_base_id, gnomes_base_id, skeletonbits_base_id, quelbrisk_id;

int32_t total_sprites_count;

namespace {

// Where one sheet's numbers go: its first record, its first id and the
// sprites it added. Rows follow gfx_sheets one for one.
struct SHEET_GLOBALS {
    GFX_SHEET_ID sheet;
    SPRITE **first;
    int32_t *base_id;
    int32_t *added;
};

constexpr SHEET_GLOBALS sheet_globals[GFX_SHEET_COUNT] = {
    {GFX_TITLE, &title, nullptr, nullptr},
    {GFX_ZOMBIE_BODIES, &zombies, &zombies_base_id, &zombie_body_parts},
    {GFX_ZOMBIE_HEADS, &zombie_heads, &zombie_heads_base_id, &zombie_head_parts},
    {GFX_SKELETONS, &skeletons, &skeletons_base_id, nullptr},
    {GFX_MALE_HEADS, &male_heads, nullptr, &male_head_parts},
    {GFX_MALE_HEADS_EXTRA, nullptr, nullptr, &male_head_parts_extra},
    {GFX_MALE_HAIR, &male_hair, nullptr, &male_hair_parts},
    {GFX_MALE_HAIR_EXTRA, nullptr, nullptr, &male_hair_parts_extra},
    {GFX_MALE_GLASSES, &male_glasses, nullptr, &male_glasses_parts},
    {GFX_MALE_GLASSES_EXTRA, nullptr, nullptr, &male_glasses_parts_extra},
    {GFX_MALE_BEARDS, &male_beards, nullptr, &male_beard_parts},
    {GFX_MALE_BEARDS_EXTRA, nullptr, nullptr, &male_beard_parts_extra},
    {GFX_MALE_HATS, &male_hats, nullptr, &male_hat_parts},
    {GFX_MALE_HATS_EXTRA, nullptr, nullptr, &male_hat_parts_extra},
    {GFX_MALE_BODIES, &male_bodies, nullptr, &male_body_parts},
    {GFX_MALE_BODIES_EXTRA, nullptr, nullptr, &male_body_parts_extra},
    {GFX_FEMALE_HEADS, &female_heads, nullptr, &female_head_parts},
    {GFX_FEMALE_HEADS_EXTRA, nullptr, nullptr, &female_head_parts_extra},
    {GFX_FEMALE_HAIR, &female_hair, nullptr, &female_hair_parts},
    {GFX_FEMALE_HAIR_EXTRA, nullptr, nullptr, &female_hair_parts_extra},
    {GFX_FEMALE_GLASSES, &female_glasses, nullptr, &female_glasses_parts},
    {GFX_FEMALE_GLASSES_EXTRA, nullptr, nullptr, &female_glasses_parts_extra},
    {GFX_FEMALE_HATS, &female_hats, nullptr, &female_hat_parts},
    {GFX_FEMALE_HATS_EXTRA, nullptr, nullptr, &female_hat_parts_extra},
    {GFX_FEMALE_BODIES, &female_bodies, nullptr, &female_body_parts},
    {GFX_FEMALE_BODIES_EXTRA, nullptr, nullptr, &female_body_parts_extra},
    {GFX_SPECIAL_CHARS, &special_chars, &special_chars_base_id, &special_chars_count},
    {GFX_SPECIAL_CHARS48, nullptr, &special_chars48_base_id, &special_chars48_count},
    {GFX_SUPERPETS, nullptr, nullptr, nullptr},  // pet banks
    {GFX_PETS24, nullptr, nullptr, nullptr},
    {GFX_PETS48, nullptr, nullptr, nullptr},
    {GFX_WEAPONS, &weapons, &weapons_base_id, nullptr},
    {GFX_WEAPONS16, nullptr, &weapons16_base_id, nullptr},
    {GFX_LOOT16, &items, &items_base_id, nullptr},
    {GFX_CITY_FURNITURE, &street_objects, &street_objects_base_id, nullptr},
    {GFX_HOUSE_FURNITURE, &inside_objects, &inside_objects_base_id, nullptr},
    {GFX_BUILDINGS, &building_tiles, &building_tiles_base_id, nullptr},
    {GFX_CITY_GENERIC, &city_generic_tiles, &city_generic_tiles_base_id, nullptr},
    {GFX_CITY_FLORIDA, &city_florida_tiles, &city_florida_tiles_base_id, nullptr},
    {GFX_CITY_CAROLINA, &city_carolina_tiles, &city_carolina_tiles_base_id, nullptr},
    {GFX_HOUSES, nullptr, &houses_tiles_base_id, nullptr},
    {GFX_BUILDINGS_MISC, &building_misc_tiles, &building_misc_tiles_base_id, nullptr},
    {GFX_STREET, &street_tiles, &street_tiles_base_id, nullptr},
    {GFX_WALLS, &inside_tiles, &inside_tiles_base_id, nullptr},
    {GFX_FLOORS, nullptr, &inside_tiles_floors_id, nullptr},
    {GFX_DOORS, nullptr, &inside_tiles_doors_id, nullptr},
    {GFX_SHELVES, nullptr, &inside_tiles_shelves_id, nullptr},
    {GFX_SPECIAL16, nullptr, &special_objects16_base_id, nullptr},
    {GFX_SPECIAL32, &special_objects32, &special_objects32_base_id, nullptr},
    {GFX_SPECIAL48, &special_objects48, &special_objects48_base_id, nullptr},
    {GFX_SPECIAL64, nullptr, &special_objects64_base_id, nullptr},
    {GFX_SPECIAL96, nullptr, &special_objects96_base_id, nullptr},
    {GFX_PARTICLES, &particles, &particles_base_id, nullptr},
    {GFX_PARTICLES32, &particles32, &particles32_base_id, nullptr},
    {GFX_ICONS16, nullptr, &icons16_id, nullptr},
    {GFX_GRAIN, &filmgrain, &filmgrain_id, nullptr},
    {GFX_EVENTCARDS, &eventcards, &eventcards_base_id, nullptr},
    {GFX_ROAD_FLORIDA, &roadscene, &roadscene_base_id, nullptr},
    {GFX_ROAD_CAROLINA, nullptr, nullptr, nullptr},
    {GFX_ROAD_VIRGINIA, nullptr, nullptr, nullptr},
    {GFX_ROAD_ALL_LAYERS, nullptr, nullptr, nullptr},
    {GFX_ROAD_VELMAR, nullptr, nullptr, nullptr},
    {GFX_TREES, nullptr, &trees_base_id, nullptr},
    {GFX_CARS, &cars, &cars_base_id, nullptr},
    {GFX_CAR_WRECKS, nullptr, &car_wrecks_base_id, nullptr},
    {GFX_INTRO, nullptr, &intro_base_id, nullptr},
    {GFX_GNOMES, nullptr, &gnomes_base_id, nullptr},
    {GFX_SKELETONBITS, nullptr, &skeletonbits_base_id, nullptr},
    {GFX_QUELBRISK, nullptr, &quelbrisk_id, nullptr},
};

constexpr bool sheet_globals_in_order() {
    for (int i = 0; i < GFX_SHEET_COUNT; i++)
        if (sheet_globals[i].sheet != i) return false;
    return true;
}
static_assert(sheet_globals_in_order(), "one row per sheet, in load order");
static_assert(GFX_PETS48 - GFX_SUPERPETS + 1 == GFX_PET_BANKS &&
              sizeof(SESSION::pet_banks) / sizeof(PET_BANK) == GFX_PET_BANKS);

// The lines of the sheets that did not load, each in the log at once and in
// the console once gfx_say_failures runs (at start-up the console is not up
// while the sheets load).
std::string failures;

__attribute__((format(printf, 2, 3))) void say_failed(const char *file, const char *format, ...) {
    char why[200], line[320];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(why, sizeof why, format, ap);
    va_end(ap);
    std::snprintf(line, sizeof line, "Sprite sheet %s not loaded: %s\n", file ? file : "(no file)", why);
    if (failures.size() < 32768) failures += line;  // a line a sheet; rows loaded alone (the fuzz harness) never say them
    error_append_logfile(line);
}

// Numbers that follow from a sheet just loaded.
void derive_after(int sheet) {
    int32_t count = sprite_count();
    switch (sheet) {
    case GFX_ZOMBIE_BODIES: zombie_body_count = zombie_body_parts / 5; break;
    case GFX_ZOMBIE_HEADS: zombie_head_count = zombie_head_parts / 3; break;
    case GFX_BUILDINGS_MISC:
        building_tiles_count = building_tiles_base_id == GFX_NO_SPRITE ? 0 : count - building_tiles_base_id;
        break;
    case GFX_STREET: street_tiles_id = street_tiles_base_id; break;
    case GFX_WALLS: {
        const bool none = inside_tiles_base_id == GFX_NO_SPRITE;
        inside_tiles_walltops_id = inside_tiles_base_id;
        inside_tiles_walls_blank_id = none ? GFX_NO_SPRITE : inside_tiles_walltops_id + 16;
        inside_tiles_walls_id = none ? GFX_NO_SPRITE : inside_tiles_walltops_id + 48;
        break;
    }
    case GFX_ROAD_VELMAR: roadscene_count = roadscene_base_id == GFX_NO_SPRITE ? 0 : count - roadscene_base_id; break;
    default: break;
    }
}

// Places one row's image (taken over and freed; null when its file did not
// load); 0 when every cell it names was taken. A sheet that finds the sprite
// table full gets no sprites: its ids are GFX_NO_SPRITE and its pointers
// null, since the next id would wrap onto the font's records.
int place_sheet(ATLAS *page, int index, RGBA_IMAGE *image, const char *why) {
    const GFX_SHEET &row = gfx_sheets[index];
    const SHEET_GLOBALS &g = sheet_globals[index];
    int32_t before = sprite_count();
    if (!image) say_failed(row.file, "%s", why);
    if (before >= SPRITE_MAX) {
        if (image) say_failed(row.file, "the sprite table is full");
        rgba_free(image);
        ERR_LOG(ERR_CODE_SURVIVED, "sprite table full");
        if (g.first) *g.first = nullptr;
        if (g.base_id) *g.base_id = GFX_NO_SPRITE;
        if (g.added) *g.added = 0;
        if (row.kind == GFX_SHEET_PETS) session.pet_banks[index - GFX_SUPERPETS] = PET_BANK{GFX_NO_SPRITE, 0, GFX_SPRITES_PER_PET, 0};
        derive_after(index);
        return -1;
    }
    if (g.first) *g.first = sprite_get(before);
    if (g.base_id) *g.base_id = before;
    int result;
    if (row.kind == GFX_SHEET_PETS)
        result = load_pet_gfx(page, image, &session.pet_banks[index - GFX_SUPERPETS], row.cell_w);
    else
        result = atlas_add_spritesheet_from_rgba(page, row.cell_w, row.cell_h, 0, row.flags, image);
    const int32_t added = sprite_count() - before;
    if (image && added == 0) {
        say_failed(row.file, "its %dx%d image holds no %dx%d cell", image->w, image->h, row.cell_w ? row.cell_w : image->w,
                   row.cell_h ? row.cell_h : image->h);
        result = -1;
    } else if (image && result != 0)
        say_failed(row.file, "%d of its cells did not fit", result > 0 ? result : 0);
    rgba_free(image);
    if (g.added) *g.added = added;
    derive_after(index);
    return result;
}

int load_sheet(ATLAS *page, int index, const char *file) {
    RGBA_IMAGE *image = rgba_load(file);
    return place_sheet(page, index, image, image ? "" : wrapper_load_rgba_error());
}

// The markup bytes take no room in a line. Only glyphs the font holds are
// touched: a short or missing font has no records for the others.
void zero_markup_glyphs(FONT *font) {
    for (int code = 240; code <= 255; code++) {
        int index = code - font->first_char;
        if (index < 0 || index >= font->count) continue;
        SPRITE *s = sprite_get(font->first_id + index);
        s->w = 0;
        s->cell_w = 0;
    }
}

// RGBA5551, then RGBA4444, then RGBA8; the player hears of it only through the title.
void upload_atlas(ATLAS *page) {
    if (atlas_upload(page, 0, ATLAS_FORMAT_RGBA5551) >= 0) return;
    wrapper_set_window_title("KV2T: (!RGB5_A1)");
    if (atlas_upload(page, 0, ATLAS_FORMAT_RGBA4444) >= 0) return;
    wrapper_set_window_title("KV2T: (!RGB4A)");
    if (atlas_upload(page, 0, ATLAS_FORMAT_RGBA8) >= 0) return;
    wrapper_set_window_title("KV2T: atlas upload FAILED");
}

// The CPUs this process may run on: helpers sharing one CPU with the main
// thread only take turns with it, at the cost of the switches.
unsigned usable_cpus() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Decodes the sheets ahead of their placement on a few worker threads, in
// table order. The main thread takes each row in its turn and decodes it
// itself when no worker has started it; at most AHEAD images wait at once.
class SheetDecoder {
  public:
    explicit SheetDecoder(int workers) {
        for (int i = 0; i < workers; i++) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error &) {
                break;  // fewer helpers, or none: the main thread decodes the rest
            }
        }
    }
    ~SheetDecoder() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (std::thread &t : threads_) t.join();
        for (RGBA_IMAGE *image : images_) rgba_free(image);
    }
    SheetDecoder(const SheetDecoder &) = delete;
    SheetDecoder &operator=(const SheetDecoder &) = delete;

    // Row i's image, null when its file did not load (*why then says why); rows are taken in order.
    RGBA_IMAGE *take(int i, std::string *why) {
        std::unique_lock<std::mutex> lock(m_);
        taken_ = i + 1;
        cv_.notify_all();
        if (state_[i] == WAITING) {
            // A row without a file is refused here, in order, as the loader refuses it.
            next_ = std::max(next_, i + 1);
            lock.unlock();
            RGBA_IMAGE *image = rgba_load(gfx_sheets[i].file);
            if (!image) *why = gfx_sheets[i].file ? wrapper_load_rgba_error() : "no file named";
            return image;
        }
        cv_.wait(lock, [&] { return state_[i] == READY; });
        RGBA_IMAGE *image = images_[i];
        images_[i] = nullptr;
        *why = why_[i];
        return image;
    }

  private:
    static constexpr int AHEAD = 4;
    enum { WAITING, DECODING, READY };

    void work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [&] { return stop_ || next_ >= GFX_SHEET_COUNT || next_ < taken_ + AHEAD; });
            if (stop_ || next_ >= GFX_SHEET_COUNT) return;
            const int i = next_++;
            if (!gfx_sheets[i].file) continue;  // left to the main thread
            state_[i] = DECODING;
            lock.unlock();
            RGBA_IMAGE *image = rgba_load(gfx_sheets[i].file);
            const std::string why = image ? "" : wrapper_load_rgba_error();  // this thread's
            lock.lock();
            images_[i] = image;
            why_[i] = why;
            state_[i] = READY;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    int next_ = 0;   // the next row a worker may start
    int taken_ = 0;  // rows the main thread has taken
    bool stop_ = false;
    int state_[GFX_SHEET_COUNT] = {};
    RGBA_IMAGE *images_[GFX_SHEET_COUNT] = {};
    std::string why_[GFX_SHEET_COUNT];
    std::vector<std::thread> threads_;
};

} // namespace

int load_palette(const char *file, uint32_t *palette) {
    CHECK_OR_RETURN(palette, -1);
    memset(palette, 0, GFX_PALETTE_WORDS * sizeof *palette);
    RGBA_IMAGE *image = file ? rgba_load(file) : nullptr;
    if (!image) {
        // Callers divide by the colour count: keep one neutral colour.
        ERR_LOG(ERR_CODE_SURVIVED, "palette image not loaded");
        palette[0] = 1;
        palette[1] = 0x808080;
        return -2;
    }
    int64_t n = int64_t(image->w) * int64_t(image->h);
    if (n < 1) n = 1;
    if (n > 256) n = 256;
    int64_t pixels = int64_t(image->w) * int64_t(image->h);
    for (int64_t j = 0; j < n && j < pixels; j++) {
        const uint8_t *p = image->pixels + j * 4;
        palette[j + 1] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    palette[0] = uint32_t(n);
    rgba_free(image);
    return int(n);
}

// Fills a pet bank (session.pet_banks: 0 superpets, 1 pets, 2 big pets); the sheet loader's result.
static int load_pet_gfx(ATLAS *page, RGBA_IMAGE *image, PET_BANK *bank, int cell) {
    CHECK_OR_RETURN(bank, -1);
    int32_t before = sprite_count();
    int result = atlas_add_spritesheet_from_rgba(page, cell, cell, 0, ATLAS_BORDER_CLEAR, image);
    bank->first_id = before;
    bank->count = sprite_count() - before;
    bank->per_pet = GFX_SPRITES_PER_PET;
    bank->pets = bank->count / GFX_SPRITES_PER_PET;
    return result;
}

int load_gfx_font(ATLAS *page, const char *file) {
    int32_t first = sprite_count();
    sprites = glyphs = first < SPRITE_MAX ? sprite_get(first) : nullptr;
    sprites_base_id = glyphs_base_id = first < SPRITE_MAX ? first : GFX_NO_SPRITE;
    int result = atlas_load_font(page, &font6x8, 0, file);
    if (result == -4) say_failed(file, "%s", wrapper_load_rgba_error());
    else if (result == -5) say_failed(file, "its glyphs did not fit");
    else if (result != 0) say_failed(file, "no atlas page was open to load it into");
    else if (font6x8.count == 0) {
        say_failed(file, "it holds no glyphs");
        result = -5;  // as glyphs that failed: no font either way
    }
    zero_markup_glyphs(&font6x8);
    return result;
}

int load_gfx_sheet(ATLAS *page, int sheet, const char *file) {
    CHECK_OR_RETURN(sheet >= 0 && sheet < GFX_SHEET_COUNT, -1);
    return load_sheet(page, sheet, file);
}

int load_gfx() {
    ATLAS *page = atlas_get(0);
    atlas_create_texture(page, GFX_ATLAS_SIZE, GFX_ATLAS_SIZE);

    // The sheets decode on a few other threads while the ones before them
    // are placed, in table order, on this one.
    const unsigned cores = usable_cpus();
    SheetDecoder decoder(cores > 1 ? static_cast<int>(std::min(cores - 1, 3u)) : 0);
    failures.clear();
    int failed = load_gfx_font(page, GFX_FONT_FILE) != 0 ? 1 : 0;
    for (int i = 0; i < GFX_SHEET_COUNT; i++) {
        if (i == GFX_SUPERPETS) {
            load_palette(GFX_HAIR_PALETTE_FILE, hair_pal);
            load_palette(GFX_SKIN_PALETTE_FILE, skin_pal);
        }
        std::string why;
        RGBA_IMAGE *image = decoder.take(i, &why);
        if (place_sheet(page, i, image, why.c_str()) != 0) failed++;
    }
    total_sprites_count = sprite_count();
    upload_atlas(page);
    return -failed;
}

void gfx_say_failures() {
    if (!failures.empty()) console_write("%s", failures.c_str());
    failures.clear();
}
