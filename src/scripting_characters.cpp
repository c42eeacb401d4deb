#include "src/scripting_characters.h"

void script_characters(fs_system *) {}
void script_modifiers(fs_system *) {}
