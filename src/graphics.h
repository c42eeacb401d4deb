// The sprite catalogue: every sheet loaded in a fixed order into atlas 0,
// with the first sprite id of each sheet kept in a global. All other code
// finds its pictures through these globals, and the scripts receive them
// as constants. Set by load_gfx at start-up and again on a reload; a sheet
// that failed to load adds nothing and every later id shifts down.
#pragma once

#include <cstdint>

#include "framework/core/glyphs.h"
#include "framework/core/sprite.h"
#include "src/graphics_sheets.h"
#include "src/main.h"

enum { GFX_ATLAS_SIZE = 2048, GFX_PALETTE_WORDS = 257, GFX_PET_BANKS = 3, GFX_SPRITES_PER_PET = 21 };
enum { GFX_NO_SPRITE = -1 };  // the id of a sheet that found the sprite table full

// --- the user-interface font and the table start
extern FONT font6x8;
extern SPRITE *sprites, *glyphs;  // the first record this load added (the font's first glyph)
extern int32_t sprites_base_id, glyphs_base_id;
extern SPRITE *title;

// --- characters
extern SPRITE *zombies, *zombie_heads, *skeletons;
extern int32_t zombies_base_id, zombie_body_parts, zombie_body_count;  // 5 sprites a body
extern int32_t zombie_heads_base_id, zombie_head_parts, zombie_head_count;  // 3 sprites a head
extern int32_t skeletons_base_id;
extern SPRITE *male_heads, *male_hair, *male_glasses, *male_beards, *male_hats, *male_bodies;
extern int32_t male_head_parts, male_head_parts_extra, male_hair_parts, male_hair_parts_extra;
extern int32_t male_glasses_parts, male_glasses_parts_extra, male_beard_parts, male_beard_parts_extra;
extern int32_t male_hat_parts, male_hat_parts_extra, male_body_parts, male_body_parts_extra;
extern SPRITE *female_heads, *female_hair, *female_glasses, *female_hats, *female_bodies;
extern int32_t female_head_parts, female_head_parts_extra, female_hair_parts, female_hair_parts_extra;
extern int32_t female_glasses_parts, female_glasses_parts_extra, female_hat_parts, female_hat_parts_extra;
extern int32_t female_body_parts, female_body_parts_extra;
extern SPRITE *special_chars;
extern int32_t special_chars_base_id, special_chars_count, special_chars48_base_id, special_chars48_count;

// --- palettes: word 0 the colour count (1 to 256), then 0xRRGGBB colours, the rest 0
extern uint32_t hair_pal[GFX_PALETTE_WORDS], skin_pal[GFX_PALETTE_WORDS];

// --- items and objects
extern SPRITE *weapons, *items, *street_objects, *inside_objects;
extern int32_t weapons_base_id, weapons16_base_id, items_base_id, street_objects_base_id, inside_objects_base_id;

// --- tiles
extern SPRITE *building_tiles, *city_generic_tiles, *city_florida_tiles, *city_carolina_tiles, *building_misc_tiles;
extern SPRITE *street_tiles, *inside_tiles;
extern int32_t tiles_base_id;  // never set: stays 0
extern int32_t building_tiles_base_id, city_generic_tiles_base_id, city_florida_tiles_base_id;
extern int32_t city_carolina_tiles_base_id, houses_tiles_base_id, building_misc_tiles_base_id;
extern int32_t building_tiles_count;  // sprites of the six building sheets together
extern int32_t street_tiles_base_id, street_tiles_id;
extern int32_t inside_tiles_base_id, inside_tiles_walltops_id, inside_tiles_walls_blank_id, inside_tiles_walls_id;
extern int32_t inside_tiles_floors_id, inside_tiles_doors_id, inside_tiles_shelves_id;

// --- special objects, particles, icons, screen effects
extern SPRITE *special_objects32, *special_objects48;
extern int32_t special_objects16_base_id, special_objects32_base_id, special_objects48_base_id;
extern int32_t special_objects64_base_id, special_objects96_base_id;
extern SPRITE *particles, *particles32, *filmgrain, *eventcards;
extern int32_t particles_base_id, particles32_base_id, icons16_id, filmgrain_id, eventcards_base_id;

// --- road, cars, intro
extern SPRITE *roadscene, *cars;
extern int32_t roadscene_base_id, roadscene_count;  // all five road sheets
extern int32_t trees_base_id, cars_base_id, car_wrecks_base_id;
extern int32_t cars_unique_base_id;  // never set: stays 0
extern int32_t intro_base_id, gnomes_base_id, skeletonbits_base_id, quelbrisk_id;

extern int32_t total_sprites_count;  // the sprite count after the last sheet

// --- loading
int load_gfx();  // 0, or minus the number of sheets (the font counted) that failed or were cut short
// Each sheet that failed names its file and why in one line, written to the log
// as it fails; this writes the last load's lines to the console (up by then).
void gfx_say_failures();
// One row as load_gfx loads it, from another file (the fuzz harness): the font, or row sheet of gfx_sheets.
int load_gfx_font(ATLAS *page, const char *file);             // atlas_load_font's result; -5 for no glyphs too
int load_gfx_sheet(ATLAS *page, int sheet, const char *file);  // the sheet loader's result, -1 for a full table
int load_palette(const char *file, uint32_t *palette);  // colours taken, or -2 (one grey colour kept)
