#include "src/scripting_mapgen.h"

#include "src/scripting.h"

void script_locations(fs_system *) { script_console_printf("CALL %s\n", "script_locations"); }
void script_room_defs(fs_system *) { script_console_printf("CALL %s\n", "script_room_defs"); }
