/*
 * Binds script words to the region definition being built. The word region starts one, and the
 * other words work on whatever regiondef_here() returns when they run, or hand a text or number to
 * a regiondef_ setter. Order matters for that reason: a script names the region first and its
 * fields after.
 */
#include "src/scripting_regions.h"

#include <cstdlib>
#include <iterator>
#include <string>

#include "forth/fsystem.h"
#include "src/forth_global.h"
#include "src/regiondef.h"
#include "src/scripting.h"

namespace {

template <int32_t REGIONDEF::*field> void word_flag(fs_system *sys) { regiondef_here()->*field = fs_pop_int(sys); }

void word_region(fs_system *) { regiondef_start(); }
// Sizes are taken as absolute values within 3..256.
int32_t region_size(int32_t n) {
    // Widened first because the absolute value of INT32_MIN does not fit in 32 bits. -300 gives
    // 300 and then 256; 0 gives 3.
    const int64_t a = std::llabs(static_cast<int64_t>(n));
    return static_cast<int32_t>(a < 3 ? 3 : a > 256 ? 256 : a);
}
void word_w_set(fs_system *sys) { regiondef_here()->w = region_size(fs_pop_int(sys)); }
void word_h_set(fs_system *sys) { regiondef_here()->h = region_size(fs_pop_int(sys)); }
void word_last_loc_pick_script(fs_system *sys) {
    const REGIONDEF *r = regiondef_here();
    const int c = r->last_picked;
    // The index must be below both the filled count and the array size; anything else pushes an
    // empty string instead of reading records.
    fs_push_string(sys, c >= 0 && c < r->choice_count && c < REGIONDEF_CHOICES ? r->records[c].pre_script : "");
}
// Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
void word_locs_max(fs_system *sys) { regiondef_here()->locations_max = fs_pop_int(sys) & 255; }
void word_locdef_weight(fs_system *sys) { regiondef_set_locdef_weight(fs_pop_int(sys)); }
void word_locdef_count(fs_system *sys) { regiondef_set_locdef_count(fs_pop_int(sys)); }
void word_no_rest(fs_system *sys) { fs_push_int(sys, regiondef_here()->no_rest); }

const fs_func_row words[] = {
    {"region", word_region, 0},
    {"no_outside!", word_flag<&REGIONDEF::no_outside>, 0},
    {"start_mode!", word_flag<&REGIONDEF::start_mode>, 0},
    {"no_prefab!", word_flag<&REGIONDEF::no_prefab>, 0},
    {"on_foot!", word_flag<&REGIONDEF::on_foot>, 0},
    {"w!", word_w_set, 0},
    {"h!", word_h_set, 0},
    {"$tags", forth_word_set_text<regiondef_set_tags>, 0},
    {"$script", forth_word_set_text<regiondef_set_script>, 0},
    {"$pre-script", forth_word_set_text<regiondef_set_pre_script>, 0},
    {"$post-script", forth_word_set_text<regiondef_set_post_script>, 0},
    {"$loc-pre-script", forth_word_set_text<regiondef_set_loc_script>, 0},
    {"$loc-post-script", forth_word_set_text<regiondef_set_loc_script2>, 0},
    {"last-loc-pick-script", word_last_loc_pick_script, 0},
    {"def-locs-max!", word_locs_max, 0},
    {"$locdef-choice", forth_word_set_text<regiondef_start_locdef_choice>, 0},
    {"locdef-weight!", word_locdef_weight, 0},
    {"locdef-count!", word_locdef_count, 0},
    {"no_rest!", word_flag<&REGIONDEF::no_rest>, 0},
    {"no_rest@", word_no_rest, 0},
};
static_assert(std::size(words) == 20);

}  // namespace

void script_regions(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_regions");
    // The table is registered between this and the closing brace, so its names land in the
    // regiondef vocabulary.
    script_do("voc{ regiondef");
    fs_register_funcs(sys, words);
    script_do("}");
}
