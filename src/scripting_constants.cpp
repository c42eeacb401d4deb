// The general constants: fixed numbers shared by native code and scripts,
// text codes, and the sprite ids of the loaded sheets. Registered in this
// order; a name registered twice leaves two entries.
#include <iterator>

#include "forth/fsystem.h"
#include "src/graphics.h"
#include "src/scripting_general.h"

namespace {

// Each row carries its own number, so the order of the rows means nothing: LOOT_GAS is 2 although
// it stands before LOOT_FOOD, which is 1. The numbers are literals and not native enum names, so a
// native enum that is renumbered has to be changed here as well. The rows ending in _COUNT are one
// past the highest number of their group, as ICON_COUNT is 26 after ICON_BLOODSPLAT at 25. Groups
// may have gaps: no icon row uses 15 to 17 or 19 to 21. Script types of user values count up from
// 10, so a character, user index 2, is 12.
const fs_int_row fixed_ints[] = {
    {"DEBUG_BUILD", 0}, {"TEST_BRANCH", 0},
    {"FORTH_NONE", 0}, {"FORTH_INT", 1}, {"FORTH_FLOAT", 2}, {"FORTH_STRING", 3}, {"FORTH_FUNC", 4},
    {"FORTH_WORDREF", 5}, {"FORTH_TOKEN", 6}, {"FORTH_TABLE", 7}, {"FORTH_STACK", 8}, {"FORTH_REF", 9},
    {"FORTH_USERTYPE", 10},
    {"FORTH_USERTYPE_NONE", 10}, {"FORTH_USERTYPE_THING", 11}, {"FORTH_USERTYPE_CHARACTER", 12},
    {"FORTH_USERTYPE_SYNTH_EFFECT_STATE", 13}, {"FORTH_USERTYPE_TILE", 14}, {"FORTH_USERTYPE_CHARACTER_MOD", 15},
    {"FORTH_USERTYPE_PARTICLE", 16},
    {"LOOT_NONE", 0}, {"LOOT_GAS", 2}, {"LOOT_FOOD", 1}, {"LOOT_MEDICAL", 3}, {"LOOT_BULLET", 4},
    {"LOOT_RIFLE_SHELL", 5}, {"LOOT_SHOTGUN_SHELL", 6}, {"LOOT_JUNK", 7}, {"LOOT_COUNT", 8},
    {"ITEM_WEAPON", 2}, {"ITEM_PICKUP", 1}, {"ITEM_VEHICLE", 3},
    {"MAIN_EVENT_NEW", 1}, {"MAIN_EVENT_DO_TITLE", 2}, {"MAIN_EVENT_DO_OPTIONS", 3}, {"MAIN_EVENT_DO_SELECT", 4},
    {"MAIN_EVENT_DO_INFO", 5}, {"MAIN_EVENT_DO_ESC", 6}, {"MAIN_EVENT_DO_QUIT", 7}, {"MAIN_EVENT_DO_SAVE", 8},
    {"MAIN_EVENT_DO_LOAD", 9}, {"MAIN_EVENT_LOADED", 10},
    {"MAIN_EVENT_DO_SAVE_CUSTCHARS", 12}, {"MAIN_EVENT_DO_LOAD_CUSTCHARS", 11},
    {"MAIN_EVENT_DO_PROCESSING", 13}, {"MAIN_EVENT_PREMISSION_CHECK", 14}, {"MAIN_EVENT_MISSION_SETUP", 15},
    {"MAIN_EVENT_MISSION_START", 16},
    {"MAIN_EVENT_MISSION_PERIODIC", 18}, {"MAIN_EVENT_MISSION_TICK", 17},
    {"MAIN_EVENT_MISSION_EDGE_LEAVE", 19}, {"MAIN_EVENT_MISSION_LOCATION_LEAVE", 20},
    {"MAIN_EVENT_MISSION_CHANGE_MAP_VIEW", 21}, {"MAIN_EVENT_MISSION_KILLED", 22}, {"MAIN_EVENT_MISSION_ORDERS", 23},
    {"MAIN_EVENT_MISSION_CHARACTER", 24}, {"MAIN_EVENT_MISSION_CHARACTER_THING_EVENT", 25},
    {"MAIN_EVENT_MISSION_BUDDY_OFFMAP", 26}, {"MAIN_EVENT_MISSION_END", 27}, {"MAIN_EVENT_MISSION_SUNRISE", 28},
    {"MAIN_EVENT_MISSION_NOON", 29}, {"MAIN_EVENT_MISSION_SUNSET", 30}, {"MAIN_EVENT_MISSION_DUSK", 31},
    {"MAIN_EVENT_MISSION_NIGHTFALL", 32}, {"MAIN_EVENT_CYOA_START", 33}, {"MAIN_EVENT_CYOA_RESUME", 34},
    {"MAIN_EVENT_CYOA_END", 35}, {"MAIN_EVENT_DRIVING_START", 36}, {"MAIN_EVENT_DRIVING_RESUME", 37},
    {"MAIN_EVENT_DRIVING_PERIODIC", 39}, {"MAIN_EVENT_DRIVING_TICK", 38},
    {"MAIN_EVENT_DRIVING_END", 40}, {"MAIN_EVENT_SOCIAL_MOMENT", 41}, {"MAIN_EVENT_TEXTFILL", 42},
    {"MAIN_EVENT_COUNT", 43},
    {"TEXTFILL_VEHICLE_TAB", 1}, {"TEXTFILL_STATS_TAB", 2}, {"TEXTFILL_LOOT_TAB", 3},
    {"ICON_NONE", 0}, {"ICON_INFO", 1}, {"ICON_UP", 2}, {"ICON_DOWN", 3}, {"ICON_EXCLAIM", 4}, {"ICON_SKULL", 5},
    {"ICON_ARROWUP", 6}, {"ICON_ARROWDOWN", 7}, {"ICON_ARROWDOWN", 7}, {"ICON_ARROWLEFT", 8}, {"ICON_ARROWRIGHT", 9},
    {"ICON_DICE", 10}, {"ICON_BUDDIES", 11}, {"ICON_MEH", 12}, {"ICON_EAT", 18}, {"ICON_SLOT_EMPTY", 13},
    {"ICON_SLOT_USED", 14}, {"ICON_MEDICAL", 22}, {"ICON_POINT_DOWN", 23}, {"ICON_POINT_UP", 24},
    {"ICON_BLOODSPLAT", 25}, {"ICON_COUNT", 26},
    {"CMD_ATTACK", 5}, {"CMD_SWAP", 7}, {"CMD_USE", 6}, {"CMD_START", 8}, {"CMD_UP", 1}, {"CMD_LEFT", 3},
    {"CMD_DOWN", 2}, {"CMD_RIGHT", 4},
    {"TEAM_MAX", 4},
    {"EDGE_TOP", 0}, {"EDGE_BOTTOM", 2}, {"EDGE_LEFT", 3}, {"EDGE_RIGHT", 1},
};

// Each code is a single byte written in octal, from \360 (240) for WHITE up to \377 (255) for
// GLOW. Native code also writes these bytes straight into its text: the loot report in
// src/scripting_cyoa.cpp puts \361, BLUE, before the word "total" and \360, WHITE, after the
// loot's name. A code that is moved here has to be moved there too, or scripts and native text
// would disagree on what a byte means.
const fs_string_row text_codes[] = {
    {"WHITE", "\360"}, {"BLUE", "\361"}, {"GREEN", "\362"}, {"RED", "\363"}, {"PURPLE", "\364"},
    {"SKULL", "\365"}, {"FLICKER", "\366"}, {"TOGGLE", "\367"}, {"RAINBOW", "\370"}, {"FLASHY", "\371"},
    {"BLINKY", "\372"}, {"BOUNCY", "\373"}, {"BOUNCY_OFF", "\374"}, {"ROLLCLR", "\375"}, {"BRIGHTER", "\376"},
    {"GLOW", "\377"},
};

// Sprite ids are read when the constants are registered, after the sheets loaded.
struct SPRITE_ID_ROW { const char *name; const int32_t *value; };
// The table keeps addresses because it is built before the variables have their loaded values;
// storing the numbers themselves would freeze whatever they held at program start. Three rows are
// counts and not ids: special_chars_count, special_chars48_count and roadscene_count. A new sheet
// needs a row here before scripts can name its id, and the total in the assert below has to grow
// with it.
const SPRITE_ID_ROW sprite_ids[] = {
    {"glyphs_base_id", &glyphs_base_id},
    {"sprites_base_id", &sprites_base_id},
    {"tiles_base_id", &tiles_base_id},
    {"building_tiles_base_id", &building_tiles_base_id},
    {"building_misc_tiles_base_id", &building_misc_tiles_base_id},
    {"houses_tiles_base_id", &houses_tiles_base_id},
    {"street_tiles_base_id", &street_tiles_base_id},
    {"street_tiles_id", &street_tiles_id},
    {"street_objects_base_id", &street_objects_base_id},
    {"inside_tiles_base_id", &inside_tiles_base_id},
    {"inside_tiles_walltops_id", &inside_tiles_walltops_id},
    {"inside_tiles_walls_id", &inside_tiles_walls_id},
    {"inside_tiles_floors_id", &inside_tiles_floors_id},
    {"inside_tiles_doors_id", &inside_tiles_doors_id},
    {"inside_tiles_shelves_id", &inside_tiles_shelves_id},
    {"inside_objects_base_id", &inside_objects_base_id},
    {"special_objects16_base_id", &special_objects16_base_id},
    {"special_objects32_base_id", &special_objects32_base_id},
    {"special_objects48_base_id", &special_objects48_base_id},
    {"special_objects64_base_id", &special_objects64_base_id},
    {"special_objects96_base_id", &special_objects96_base_id},
    {"special_chars_base_id", &special_chars_base_id},
    {"special_chars_count", &special_chars_count},
    {"special_chars48_base_id", &special_chars48_base_id},
    {"special_chars48_count", &special_chars48_count},
    {"zombies_base_id", &zombies_base_id},
    {"zombie_heads_base_id", &zombie_heads_base_id},
    {"skeletons_base_id", &skeletons_base_id},
    {"weapons_base_id", &weapons_base_id},
    {"weapons16_base_id", &weapons16_base_id},
    {"items_base_id", &items_base_id},
    {"cars_base_id", &cars_base_id},
    {"car_wrecks_base_id", &car_wrecks_base_id},
    {"cars_unique_base_id", &cars_unique_base_id},
    {"particles_base_id", &particles_base_id},
    {"particles32_base_id", &particles32_base_id},
    {"icons16_id", &icons16_id},
    {"roadscene_base_id", &roadscene_base_id},
    {"roadscene_count", &roadscene_count},
    {"trees_base_id", &trees_base_id},
    {"eventcards_base_id", &eventcards_base_id},
};

}  // namespace

// 113 fixed rows and 41 sprite rows make 154, and the 16 text codes bring the total to the 170
// that the header names. ICON_ARROWDOWN stands twice with the same value 7 and counts as two rows,
// so dropping one of them changes the total as well.
static_assert(std::size(fixed_ints) + std::size(sprite_ids) == 154);
static_assert(std::size(text_codes) == 16);

// Called from script_general near the end of its sequence, so a constant here hides a like-named
// word registered before it, and the few words registered after it can hide a constant. Within the
// call the fixed numbers go in first, then the text codes, then the sprite ids.
void script_general_constants(fs_system *sys) {
    fs_register_ints(sys, fixed_ints);
    fs_register_strings(sys, text_codes);
    fs_int_row rows[std::size(sprite_ids)];
    // The variable is read here, once. Scripts get the number it holds at this moment, and a sheet
    // loaded later would not change the constant.
    for (size_t i = 0; i < std::size(sprite_ids); ++i) rows[i] = {sprite_ids[i].name, *sprite_ids[i].value};
    fs_register_ints(sys, rows);
}
