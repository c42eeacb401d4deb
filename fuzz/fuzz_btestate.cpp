// The building editor's state file: any bytes loaded into the tileset and the
// template, then the preview's scan and a few plots of it into map 0.
#include "fuzz/fuzz_entries.h"
#include "src/edit_building.h"
#include "src/graphics.h"
#include "src/map.h"
#include "src/tiledef.h"

int fuzz_btestate(const uint8_t *data, size_t size) {
    static const bool kinds = (tiledef_init(), true);
    (void)kinds;
    // Without loaded sheets every entry would count as empty and nothing would be plotted.
    const int32_t count = building_tiles_count;
    if (building_tiles_count <= 0) building_tiles_count = 1000;
    edit_building_load_bytes(data, size);
    for (uint32_t seed = 0; seed < 3; ++seed) {
        edit_building_scan();
        plot_template(seed * 2654435761u);
    }
    building_tiles_count = count;
    map_reset();
    edit_building_reset();
    return 0;
}
