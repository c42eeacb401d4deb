// Map and prefab words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_map(fs_system *sys);
