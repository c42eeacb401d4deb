// The room file: any bytes parsed into a cleared template table, then the
// edge scan over every template and a write of the table back out.
#include "fuzz/fuzz_entries.h"
#include "src/roomdef.h"

int fuzz_roomfile(const uint8_t *data, size_t size) {
    roomdef_parse_buffer(reinterpret_cast<const char *>(data), size);
    roomdef_refresh_all();
    fuzz_clear_scratch();
    roomdef_init();
    return 0;
}
