/*
 * Builds the whole script vocabulary at boot, in one fixed sequence. script_general adds its own
 * general words, runs every registrar in the table, then adds the action, value and map-generation
 * tables with the general constants among them. Since a later name hides an earlier one, this
 * sequence decides what scripts see, and moving a step can change the meaning of a name without
 * any error. The only state held here is calltest's cached handle, which script_general_reset
 * clears.
 */
#include "src/scripting_general.h"

#include <iterator>

#include "forth/fsystem.h"
#include "framework/core/sprite.h"
#include "framework/core/zov.h"
#include "src/app.h"
#include "src/game.h"
#include "src/gamemodes.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/newsbox.h"
#include "src/perks.h"
#include "src/scripting.h"
#include "src/scripting_characters.h"
#include "src/scripting_cyoa.h"
#include "src/scripting_main.h"
#include "src/scripting_map.h"
#include "src/scripting_mapgen.h"
#include "src/scripting_particles.h"
#include "src/scripting_regions.h"
#include "src/scripting_synth.h"
#include "src/scripting_things.h"
#include "src/scripting_values.h"
#include "src/scripting_weapons.h"
#include "src/settings.h"

void script_actions_reset();

namespace {

using namespace scriptv;

fs_handle calltest_word = 0;  // "star2", looked up once

void word_buildstamp(fs_system *sys) { fs_push_string(sys, main_build_stamp()); }
void word_fullscreen(fs_system *sys) { main_set_fullscreen(fs_pop_int(sys)); }
void word_zov_quit(fs_system *) { zov_quit(); }
void word_sprite_count(fs_system *sys) { fs_push_int(sys, sprite_count()); }
// Runs star2 thirty times and prints the return stack depth after each run, so a word that leaves
// something behind shows up as a changing number. The handle is looked up on first use, while it
// is still 0, and the word returns quietly if star2 is not found.
void word_calltest(fs_system *sys) {
    if (!calltest_word) calltest_word = fs_word_to_handle(fs_find_word_handle(sys, "star2"));
    fs_word *w = fs_handle_to_word(calltest_word);
    if (!w) return;
    for (int i = 0; i < 30; ++i) {
        fs_execute(sys, w);
        script_console_printf("%d ", fs_rdepth(sys));
    }
}
void get_game_location(fs_system *sys) { fs_push_int(sys, game.mode); }

const fs_func_row first_words[] = {
    {"buildstamp", word_buildstamp, 0},
    {"fullscreen", word_fullscreen, 0},
    {"zov_quit", word_zov_quit, 0},
    SCRIPTV_TEXT("menu_info_text", session.menu_info_text),
    {"mappings_loaded", get_int<SCRIPTV_AT(session.mappings_loaded)>, 0},
    SCRIPTV_INT("touch_transparency", settings[SET_TOUCH_ALPHA]),
    SCRIPTV_INT("touch_deadzone", settings[SET_TOUCH_DEAD_ZONE]),
    SCRIPTV_INT("touch_dragzone", settings[SET_TOUCH_DRAG_ZONE]),
    SCRIPTV_INT("debug_load_delay", session.debug_load_delay),
    SCRIPTV_INT("debug_no_focus_pause", session.debug_no_focus_pause),
    SCRIPTV_INT("refresh_layout", session.refresh_layout),
    {"calltest", word_calltest, 0},
    {"sprite_count", word_sprite_count, 0},
    {"game.location", get_game_location, 0},
};
// Seven plain rows and seven SCRIPTV rows, each of which expands to two entries, make 21.
// mappings_loaded is a plain row with a getter alone, so scripts can read it but not set it.
static_assert(std::size(first_words) == 21);

// The order decides which of two like-named words the scripts see: a later
// definition hides an earlier one.
void (*const registrars[])(fs_system *) = {
    script_main,      script_map,         script_regions,  script_locations,        script_room_defs,
    script_weapon_config, script_perk_config, script_gamemode_config, script_cyoa, newsbox_script_register,
    script_things,    script_characters,  script_modifiers, script_roadmsg,         script_synth,
    script_particles, script_music,
};

// The map-generation words: six among the general words, rd and dd last.
constexpr size_t MAPGEN_TAIL = 2;

}  // namespace

void script_general(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_general");
    fs_register_funcs(sys, first_words);
    for (auto registrar : registrars) registrar(sys);
    // The action table is split after its fourth word, with the value words between the two parts.
    // A value word therefore hides a like-named word of the first four and is itself hidden by one
    // in the rest. Adding a rooms-file word means changing the 4 here and in both places below.
    fs_register_funcs(sys, script_action_words, 4);  // the rooms-file words
    fs_register_funcs(sys, script_value_words, script_value_word_count);
    fs_register_funcs(sys, script_action_words + 4, script_action_word_count - 4);
    fs_register_funcs(sys, script_mapgen_general_words, script_mapgen_general_word_count - MAPGEN_TAIL);
    script_general_constants(sys);
    // The last two map-generation words wait until the constants are in, so they win over a
    // constant of the same name.
    fs_register_funcs(sys, script_mapgen_general_words + script_mapgen_general_word_count - MAPGEN_TAIL, MAPGEN_TAIL);
    fs_register_funcs(sys, script_last_words, script_last_word_count);
}

void script_general_reset() {
    // 0 makes the next calltest look star2 up again; a handle from an earlier script system would
    // not belong to the new one.
    calltest_word = 0;
    script_actions_reset();
}
