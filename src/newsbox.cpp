#include "src/newsbox.h"

void newsbox_script_register(fs_system *) {}
