// The party car on a mission: an item of subtype ITEM_VEHICLE that drives in,
// parks, carries riders, shows its lights, smokes and sheds parts when
// damaged, runs the engine sound, crashes into things and walls, and ends the
// mission when it leaves the map's right edge with the leader inside. Reads
// the party vehicle values of the game record. Main thread only.
#pragma once
#include <cstdint>

struct THING;
struct PARTICLE;

void vehicle_reset();  // the door-sound tick and the drawing jitter (tests, mission start)

// --- making and driving
THING *vehicle_new();  // half a screen left of the map's bottom lane; null when the table is full
void vehicle_drive_to(THING *car, float x, float y);

// --- the handler of ITEM_VEHICLE items (through item_action)
int32_t item_vehicle_action(THING *car, int32_t code, int32_t other);

// --- pieces of it
int32_t bounce_particle_update(PARTICLE *p);  // a part fallen off, bouncing along the road
