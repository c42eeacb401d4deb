// The shell's script words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_main(fs_system *sys);
