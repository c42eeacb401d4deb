// The studio-logo intro: 300 ticks of sky, logo, rocket, gnome and fireworks,
// then the title screen. Reached only by its own restart (F5) or a developer switch.
#pragma once
#include <cstdint>

struct PARTICLE;
struct STATE;
struct THING;

constexpr int INTRO_TICKS = 300;
constexpr int INTRO_GNOME_GONE = 90;  // the countdown at which the gnome bursts

extern STATE intro_state;

// --- reading (tests)
int intro_countdown();
THING *intro_rocket();
THING *intro_gnome();
const float *intro_sky_colour();

int32_t gnomebits_update(PARTICLE *p);
