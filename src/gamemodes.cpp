#include "src/gamemodes.h"

#include "src/scripting.h"

void script_gamemode_config(fs_system *) { script_console_printf("CALL %s\n", "script_gamemode_config"); }
