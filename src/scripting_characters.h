// Character and modifier words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_characters(fs_system *sys);
void script_modifiers(fs_system *sys);
