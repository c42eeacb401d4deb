// Weapon-definition words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_weapon_config(fs_system *sys);
void script_weapons_reset();  // tests: no entry selected
