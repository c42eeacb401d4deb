// The room file on the game's own script host: any bytes parsed into the
// template table, then the first templates with a grid plotted as a visit
// plots them (the location's scripts, the legend's passes, each letter's
// script from the file), under a step budget, and taken into the room
// editor's grid. Before the next input the maps, the particles, the state
// stack and the letters' words go.
#include "framework/extras/particles.h"
#include "fuzz/fuzz_entries.h"
#include "src/edit_room.h"
#include "src/main.h"
#include "src/map.h"
#include "src/roomdef.h"
#include "src/scripting.h"

namespace {
constexpr int PLOTS = 4;                  // templates plotted per input
constexpr int64_t STEP_BUDGET = 200000;   // per script run: a letter's script may loop
constexpr int32_t TIME_BUDGET_MS = 250;
constexpr size_t TEXT_MAX = size_t{1} << 20;  // as the files it may write
}  // namespace

int fuzz_roomplot(const uint8_t *data, size_t size) {
    fuzz_limit_file_size();
    fuzz_boot_game();
    fs_set_budget(script_get_sys(), STEP_BUDGET, TIME_BUDGET_MS);
    fs_set_string_max(script_get_sys(), TEXT_MAX);
    roomdef_parse_buffer(reinterpret_cast<const char *>(data), size);
    int plotted = 0;
    for (int id = 1; id < ROOMDEF_MAX && plotted < PLOTS; ++id)
        if (roomdef_get(id)->layout) {
            roomdef_plot(id);
            import_room_to_edit(id);
            ++plotted;
        }
    fs_set_budget(script_get_sys(), 0, SCRIPT_RUN_MS);
    fs_set_string_max(script_get_sys(), 0);
    roomdef_init();
    roomdef_plot_reset();
    map_reset();
    particles_init();
    main_state_reset_stack();
    fuzz_clear_save_folder();
    return 0;
}
