#include "src/scripting_mapgen.h"

#include "framework/core/util.h"
#include "src/scripting.h"

VEC2 map_anchor{0.0f, 0.0f};
VEC2 last_door{0.0f, 0.0f};

void script_locations(fs_system *) { script_console_printf("CALL %s\n", "script_locations"); }
void script_room_defs(fs_system *) { script_console_printf("CALL %s\n", "script_room_defs"); }

void script_set_map_anchor(float x, float y) {
    map_anchor.x = x;
    map_anchor.y = y;
}

VEC2 script_map_anchor_tile() {
    return VEC2{static_cast<float>(sat_i32(map_anchor.x / 16.0f)), static_cast<float>(sat_i32(map_anchor.y / 16.0f))};
}

void script_mapgen_reset() {
    map_anchor = VEC2{0.0f, 0.0f};
    last_door = VEC2{0.0f, 0.0f};
}
