#include "src/custom_chars.h"

#include <cstring>

#include "src/character.h"
#include "src/main.h"

static_assert(CUSTOM_SLOT_LAST - CUSTOM_SLOT_FIRST + 1 == CUSTOM_CHARS_MAX && CUSTOM_SLOT_LAST == CUSTOM_CHARS_EDIT_MAX);

// Only the saved slots: the slots are reloaded from their files, while the
// maker's record and the set-up's leader and buddy live in this run only.
void charmake_clear_chars() {
    std::memset(&session.custom_chars[CUSTOM_SLOT_FIRST], 0, sizeof(CHARACTER) * CUSTOM_CHARS_MAX);
}
