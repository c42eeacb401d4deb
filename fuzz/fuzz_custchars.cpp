// The saved custom-character slots on the game's own script host. Byte 0
// picks what the rest is: even, the slots' file itself, read back as the load
// screen reads it (through $sread and the sample scripts' parser); odd,
// records of an id byte and a character's 736 bytes, put in their slots,
// saved, emptied and read back, so that each reaches the check every loaded
// record passes. Every slot the load kept is then handed out as a loaded
// character is.
#include <cstring>
#include <string>

#include "framework/core/file.h"
#include "fuzz/fuzz_entries.h"
#include "src/character.h"
#include "src/custom_chars.h"
#include "src/scripting.h"

namespace {

constexpr size_t RECORD_BYTES = 1 + sizeof(CHARACTER);

void put_records(const uint8_t *data, size_t size) {
    for (; size >= RECORD_BYTES; data += RECORD_BYTES, size -= RECORD_BYTES) {
        const int id = CUSTOM_SLOT_FIRST + data[0] % CUSTOM_CHARS_MAX;
        CHARACTER *c = chara_get_custom(id);
        std::memcpy(static_cast<void *>(c), data + 1, sizeof *c);
        c->id = static_cast<int16_t>(id);  // else every record fails its first check
    }
}

}  // namespace

int fuzz_custchars(const uint8_t *data, size_t size) {
    fuzz_limit_file_size();
    fuzz_boot_game();
    charmake_clear_chars();
    script_do("0 custchars-unread !");  // an unreadable file before would keep every later one from being saved
    if (size >= 1 && (data[0] & 1)) {
        put_records(data + 1, size - 1);
        script_do("custchars-save");
        charmake_clear_chars();
    } else {
        FILE *f = file_open_save_write("custchars.txt");
        if (f) {
            if (size > 1) file_write(f, data + 1, static_cast<int64_t>(size - 1));
            file_close(f);
        }
    }
    script_do("custchars-load");
    charmake_validate_chars();
    CHARACTER loaded{};
    for (int slot = 0; slot < CUSTOM_CHARS_MAX; ++slot)
        if (charmake_is_slot_used(slot)) charmake_do_load_from_slot(&loaded, slot);
    charmake_clear_chars();
    fuzz_clear_save_folder();
    return 0;
}
