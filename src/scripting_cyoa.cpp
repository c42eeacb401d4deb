#include "src/scripting_cyoa.h"

void script_cyoa(fs_system *) {}
void script_roadmsg(fs_system *) {}
void script_music(fs_system *) {}
