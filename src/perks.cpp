#include "src/perks.h"

#include "src/scripting.h"

void script_perk_config(fs_system *) { script_console_printf("CALL %s\n", "script_perk_config"); }
