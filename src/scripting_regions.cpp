#include "src/scripting_regions.h"

#include "src/scripting.h"

void script_regions(fs_system *) { script_console_printf("CALL %s\n", "script_regions"); }
