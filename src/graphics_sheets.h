// The sprite sheets of the catalogue, in load order after the font.
// Pure data with no dependencies: the loader (src/graphics.cpp) walks it,
// and the sample-data generator (tools/sheetgen) draws one sheet per row.
// Changing the order changes every sprite id.
#pragma once

#include <cstdint>

enum GFX_SHEET_KIND : uint8_t {
    GFX_SHEET_SPRITES, // see-through cells, each a picture of its own
    GFX_SHEET_TILES,   // cells filled to the edge, so neighbours tile
    GFX_SHEET_PETS,    // loaded into a pet bank
    GFX_SHEET_GRAIN,   // sparse see-through noise for the film-grain overlay
};

struct GFX_SHEET {
    const char *file;     // relative to the data folder
    int16_t cell_w;       // 0 = the whole image is one sprite
    int16_t cell_h;
    uint8_t flags;        // atlas_load_spritesheet flags
    GFX_SHEET_KIND kind;
    int16_t cells;        // cells the code addresses; the sample sheets hold exactly this many
    int16_t columns;      // layout of the sample sheet (cells is a multiple of it)
};

inline constexpr uint8_t GFX_BORDER_CLEAR = 1;           // ATLAS_BORDER_CLEAR
inline constexpr uint8_t GFX_BORDER_CLEAR_WHOLE = 129;   // ... | ATLAS_NO_SHRINKWRAP

inline constexpr const char *GFX_FONT_FILE = "gfx/fonts/font6x8.png";
inline constexpr const char *GFX_HAIR_PALETTE_FILE = "gfx/chars/hairpalette.png";
inline constexpr const char *GFX_SKIN_PALETTE_FILE = "gfx/chars/skinpalette.png";
// The sample palettes: width by height pixels, one colour each.
inline constexpr int GFX_HAIR_PALETTE_W = 8, GFX_HAIR_PALETTE_H = 2;
inline constexpr int GFX_SKIN_PALETTE_W = 8, GFX_SKIN_PALETTE_H = 1;
// The title image, one sprite.
inline constexpr int GFX_TITLE_W = 192, GFX_TITLE_H = 48;

enum GFX_SHEET_ID {
    GFX_TITLE,
    GFX_ZOMBIE_BODIES, GFX_ZOMBIE_HEADS, GFX_SKELETONS,
    GFX_MALE_HEADS, GFX_MALE_HEADS_EXTRA, GFX_MALE_HAIR, GFX_MALE_HAIR_EXTRA,
    GFX_MALE_GLASSES, GFX_MALE_GLASSES_EXTRA, GFX_MALE_BEARDS, GFX_MALE_BEARDS_EXTRA,
    GFX_MALE_HATS, GFX_MALE_HATS_EXTRA, GFX_MALE_BODIES, GFX_MALE_BODIES_EXTRA,
    GFX_FEMALE_HEADS, GFX_FEMALE_HEADS_EXTRA, GFX_FEMALE_HAIR, GFX_FEMALE_HAIR_EXTRA,
    GFX_FEMALE_GLASSES, GFX_FEMALE_GLASSES_EXTRA, GFX_FEMALE_HATS, GFX_FEMALE_HATS_EXTRA,
    GFX_FEMALE_BODIES, GFX_FEMALE_BODIES_EXTRA,
    GFX_SPECIAL_CHARS, GFX_SPECIAL_CHARS48,
    GFX_SUPERPETS, GFX_PETS24, GFX_PETS48,
    GFX_WEAPONS, GFX_WEAPONS16, GFX_LOOT16, GFX_CITY_FURNITURE, GFX_HOUSE_FURNITURE,
    GFX_BUILDINGS, GFX_CITY_GENERIC, GFX_CITY_FLORIDA, GFX_CITY_CAROLINA, GFX_HOUSES,
    GFX_BUILDINGS_MISC, GFX_STREET, GFX_WALLS, GFX_FLOORS, GFX_DOORS, GFX_SHELVES,
    GFX_SPECIAL16, GFX_SPECIAL32, GFX_SPECIAL48, GFX_SPECIAL64, GFX_SPECIAL96,
    GFX_PARTICLES, GFX_PARTICLES32, GFX_ICONS16, GFX_GRAIN, GFX_EVENTCARDS,
    GFX_ROAD_FLORIDA, GFX_ROAD_CAROLINA, GFX_ROAD_VIRGINIA, GFX_ROAD_ALL_LAYERS, GFX_ROAD_VELMAR,
    GFX_TREES, GFX_CARS, GFX_CAR_WRECKS, GFX_INTRO, GFX_GNOMES, GFX_SKELETONBITS, GFX_QUELBRISK,
    GFX_SHEET_COUNT
};

// Cell counts: the highest cell any code or script table addresses, rounded
// up to whole rows. Bodies come in rows of 20 frames, heads and features in
// front/back pairs, specials in strips of 7, pets in runs of 21, cars in
// groups of 6 per model, road themes in blocks of 48 (one sheet each, the
// fifth for the walk without a car), trees in rows of 5 per road theme.
inline constexpr GFX_SHEET gfx_sheets[GFX_SHEET_COUNT] = {
    {"gfx/ui/kv2t_title_small.png", 0, 0, 1, GFX_SHEET_SPRITES, 1, 1},
    {"gfx/chars/kv2t_zombie_bodies.png", 24, 24, 1, GFX_SHEET_SPRITES, 52, 13},
    {"gfx/chars/kv2t_zombie_heads.png", 24, 24, 1, GFX_SHEET_SPRITES, 31, 31},
    {"gfx/chars/kv2t_skeletons_24px.png", 24, 24, 1, GFX_SHEET_SPRITES, 12, 6},
    {"gfx/chars/kv2t_male_heads.png", 24, 24, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/chars/kv2t_male_heads_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_male_hair.png", 24, 24, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/chars/kv2t_male_hair_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_male_glasses.png", 24, 24, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/chars/kv2t_male_glasses_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_male_beards.png", 24, 24, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/chars/kv2t_male_beards_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_male_hats.png", 24, 24, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/chars/kv2t_male_hats_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_male_bodies.png", 24, 24, 1, GFX_SHEET_SPRITES, 80, 20},
    {"gfx/chars/kv2t_male_bodies_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 20, 20},
    {"gfx/chars/kv2t_female_heads.png", 24, 24, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/chars/kv2t_female_heads_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_female_hair.png", 24, 24, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/chars/kv2t_female_hair_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_female_glasses.png", 24, 24, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/chars/kv2t_female_glasses_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_female_hats.png", 24, 24, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/chars/kv2t_female_hats_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/chars/kv2t_female_bodies.png", 24, 24, 1, GFX_SHEET_SPRITES, 80, 20},
    {"gfx/chars/kv2t_female_bodies_extra.png", 24, 24, 1, GFX_SHEET_SPRITES, 20, 20},
    {"gfx/chars/kv2t_special_chars.png", 24, 24, 1, GFX_SHEET_SPRITES, 14, 7},
    {"gfx/chars/kv2t_special_chars48.png", 48, 48, 1, GFX_SHEET_SPRITES, 14, 7},
    {"gfx/chars/superpets24.png", 24, 24, 1, GFX_SHEET_PETS, 42, 21},
    {"gfx/chars/pets24.png", 24, 24, 1, GFX_SHEET_PETS, 45, 9},
    {"gfx/chars/pets48.png", 48, 48, 1, GFX_SHEET_PETS, 21, 7},
    {"gfx/items/kv2t_weapons.png", 8, 32, 1, GFX_SHEET_SPRITES, 64, 16},
    {"gfx/items/kv2t_weapons_16x32px.png", 16, 32, 1, GFX_SHEET_SPRITES, 32, 16},
    {"gfx/items/kv2t_loot16.png", 16, 16, 1, GFX_SHEET_SPRITES, 64, 16},
    {"gfx/items/kv2t_cityfurniture_16px.png", 16, 16, 1, GFX_SHEET_SPRITES, 64, 16},
    {"gfx/items/kv2t_housefurniture_32px.png", 32, 32, 1, GFX_SHEET_SPRITES, 64, 16},
    {"gfx/tiles/buildings.png", 16, 16, 1, GFX_SHEET_TILES, 300, 20},
    {"gfx/tiles/city_generic.png", 16, 16, 1, GFX_SHEET_TILES, 440, 20},
    {"gfx/tiles/city_florida.png", 16, 16, 1, GFX_SHEET_TILES, 340, 20},
    {"gfx/tiles/city_carolina.png", 16, 16, 1, GFX_SHEET_TILES, 240, 20},
    {"gfx/tiles/houses.png", 16, 16, 1, GFX_SHEET_TILES, 460, 20},
    {"gfx/tiles/buildings_misc.png", 16, 16, 1, GFX_SHEET_TILES, 16, 16},
    {"gfx/tiles/street.png", 16, 16, 1, GFX_SHEET_TILES, 300, 20},
    {"gfx/tiles/walls.png", 16, 16, GFX_BORDER_CLEAR_WHOLE, GFX_SHEET_TILES, 64, 16},
    {"gfx/tiles/floors.png", 16, 16, GFX_BORDER_CLEAR_WHOLE, GFX_SHEET_TILES, 16, 16},
    {"gfx/tiles/doors.png", 16, 16, 1, GFX_SHEET_TILES, 16, 16},
    {"gfx/tiles/shelves.png", 16, 16, 1, GFX_SHEET_TILES, 16, 16},
    {"gfx/items/special16.png", 16, 16, 1, GFX_SHEET_SPRITES, 32, 16},
    {"gfx/items/special32.png", 32, 32, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/items/special48.png", 48, 48, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/items/special64.png", 64, 64, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/items/special96.png", 96, 96, 1, GFX_SHEET_SPRITES, 8, 8},
    {"gfx/misc/kv2t_particles.png", 16, 16, 1, GFX_SHEET_SPRITES, 176, 16},
    {"gfx/misc/kv2t_particles32.png", 32, 32, 1, GFX_SHEET_SPRITES, 32, 16},
    {"gfx/misc/icons16x16.png", 16, 16, 1, GFX_SHEET_SPRITES, 48, 16},
    {"gfx/misc/kv2t_grain64x64.png", 64, 64, 1, GFX_SHEET_GRAIN, 8, 8},
    {"gfx/misc/eventcards80x45.png", 80, 45, 1, GFX_SHEET_SPRITES, 16, 8},
    {"gfx/road/kv2t_roadview_florida_64px.png", 64, 64, 1, GFX_SHEET_SPRITES, 48, 8},
    {"gfx/road/kv2t_roadview_carolina_64px.png", 64, 64, 1, GFX_SHEET_SPRITES, 48, 8},
    {"gfx/road/kv2t_roadview_virginia_64px.png", 64, 64, 1, GFX_SHEET_SPRITES, 48, 8},
    {"gfx/road/kv2t_roadview_all_layers_64px.png", 64, 64, 1, GFX_SHEET_SPRITES, 48, 8},
    {"gfx/road/kv2t_roadview_velmar_64px.png", 64, 64, 1, GFX_SHEET_SPRITES, 48, 8},
    {"gfx/road/trees_96px.png", 96, 96, 1, GFX_SHEET_SPRITES, 25, 5},
    {"gfx/cars/kv2t_cars110x96.png", 110, 96, 1, GFX_SHEET_SPRITES, 12, 6},
    {"gfx/cars/car-wrecks124x96.png", 124, 96, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/misc/zavrinoth.png", 32, 32, 1, GFX_SHEET_SPRITES, 4, 4},
    {"gfx/misc/gnomes.png", 64, 64, 1, GFX_SHEET_SPRITES, 2, 2},
    {"gfx/misc/skeletonbits.png", 48, 48, 1, GFX_SHEET_SPRITES, 7, 7},
    {"gfx/ui/quelbrisk.png", 240, 64, 1, GFX_SHEET_SPRITES, 1, 1},
};

// The cells are laid out as whole rows.
constexpr bool gfx_sheets_well_formed() {
    for (const GFX_SHEET &s : gfx_sheets) {
        if (s.cells <= 0 || s.columns <= 0 || s.cells % s.columns != 0) return false;
        if (s.cell_w == 0 && s.cells != 1) return false;
    }
    return true;
}
static_assert(gfx_sheets_well_formed());
