#include "src/scripting_things.h"

void script_things(fs_system *) {}
