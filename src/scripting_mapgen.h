// Map-generation words: location and room definitions.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_locations(fs_system *sys);
void script_room_defs(fs_system *sys);
