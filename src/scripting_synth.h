// Sound-effect words.
// The registrar runs once per boot, from script_general; the words come with
// their module.
#pragma once

struct fs_system;

// --- registration
void script_synth(fs_system *sys);
void script_synth_reset();  // tests: the creepy stamp and the words' generator
