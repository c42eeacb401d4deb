// The settings file: read over the defaults, then checked.
#include "fuzz/fuzz_entries.h"
#include "src/settings.h"

int fuzz_settings(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("settings_v4.data", data, size);
    if (!path) return 0;
    settings_read_file(path);
    settings_check();
    fuzz_clear_scratch();
    return 0;
}
