#include "src/scripting_weapons.h"

#include "src/scripting.h"

void script_weapon_config(fs_system *) { script_console_printf("CALL %s\n", "script_weapon_config"); }
