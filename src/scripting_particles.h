// Particle words: the vocabulary particle, how a PARTICLE travels on the
// script stack, and the motion and drawing hooks its words install.
// The registrar runs once per boot, from script_general.
#pragma once
#include <cstdint>

struct fs_system;
struct PARTICLE;

// --- registration
void script_particles(fs_system *sys);
void script_particles_reset();  // tests: the drift generator

// --- PARTICLE values on the game's script stack (user index 6)
PARTICLE *particle_pop(fs_system *sys);  // a ring slot, else the zeroed dummy, silently

// --- hooks (particle_fn_register)
int32_t snowtype_particle_update(PARTICLE *p);  // accelerating, then a random sideways drift
int32_t additive3_particle_draw(PARTICLE *p);   // faded into the colour, additive; no map light
