// The settings file: read over the defaults and checked, then used as
// start-up uses it (the bindings and the pads, each player's commands read
// through them).
#include "fuzz/fuzz_entries.h"
#include "src/controls.h"
#include "src/settings.h"

int fuzz_settings(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("settings_v4.data", data, size);
    if (!path) return 0;
    settings_read_file(path);
    settings_check();
    controls_validate_mappings();
    main_update_joy_base();
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        controls_poll_all_cmds(p, ~0, nullptr);
        controls_joy_dir(p);
        controls_check_any_joy_button(p);
        for (int c = 0; c < CMD_COUNT; ++c) controls_test_key(p, c, ~0);
    }
    fuzz_clear_scratch();
    return 0;
}
