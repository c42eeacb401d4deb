// The news box.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void newsbox_script_register(fs_system *sys);
