#include "src/scripting_particles.h"

void script_particles(fs_system *) {}
