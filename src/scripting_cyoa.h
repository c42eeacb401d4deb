// Dialog, road-message and music words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_cyoa(fs_system *sys);
void script_roadmsg(fs_system *sys);
void script_music(fs_system *sys);
