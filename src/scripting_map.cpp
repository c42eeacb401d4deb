#include "src/scripting_map.h"

#include "src/scripting.h"

void script_map(fs_system *) { script_console_printf("CALL %s\n", "script_map"); }
