#include "src/mapgen.h"

#include <cstring>

#include "src/game.h"
#include "src/locationdef.h"
#include "src/main_standins.h"
#include "src/console.h"
#include "src/tiledef.h"
#include "src/roomdef.h"
#include "src/tiledef.h"

namespace {
// The locations live in the game record's per-mission block.
LOCATION (&locations)[LOCATION_MAX] = game.mission.locations;
}  // namespace

void mapgen_init() {
    tiledef_init();
    roomdef_init();
    locationdef_init();
}

LOCATION *mapgen_location(int id) { return id >= 0 && id < LOCATION_MAX ? &locations[id] : nullptr; }

int mapgen_location_id(const LOCATION *loc) {
    if (!loc || loc < locations || loc >= locations + LOCATION_MAX) return 0;
    return static_cast<int>(loc - locations);
}

void mapgen_locations_clear() { std::memset(locations, 0, sizeof locations); }
