#include "src/scripting_general.h"

#include "src/gamemodes.h"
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
#include "src/scripting_weapons.h"

namespace {

// The order decides which of two like-named words the scripts see: a later
// definition hides an earlier one.
void (*const registrars[])(fs_system *) = {
    script_main,      script_map,         script_regions,  script_locations,        script_room_defs,
    script_weapon_config, script_perk_config, script_gamemode_config, script_cyoa, newsbox_script_register,
    script_things,    script_characters,  script_modifiers, script_roadmsg,         script_synth,
    script_particles, script_music,
};

}  // namespace

void script_general(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_general");
    for (auto registrar : registrars) registrar(sys);
    fs_register_funcs(sys, script_mapgen_general_words, script_mapgen_general_word_count);
}
