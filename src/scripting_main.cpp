#include "src/scripting_main.h"

void script_main(fs_system *) {}
