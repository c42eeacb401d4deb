#include "src/scripting_synth.h"

void script_synth(fs_system *) {}
