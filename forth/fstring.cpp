// Temporary text slots.
#include "forth/fstring.h"

#include <cstdlib>
#include <cstring>

// Keeps one malloc'd text per slot, making the new copy before freeing the old, so text may lie
// inside the old one and a failed allocation changes nothing.
const char *string_set_temp_span(char **slot, const char *text, unsigned long length) {
    if (!slot || !text) return nullptr;
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = 0;
    std::free(*slot);
    *slot = copy;
    return copy;
}

const char *string_set_temp_str(char **slot, const char *text, int copy) {
    if (!slot || !text) return nullptr;
    if (copy) return string_set_temp_span(slot, text, std::strlen(text));
    // Storing the pointer the slot already holds must not free it.
    if (*slot != text) std::free(*slot);
    *slot = const_cast<char *>(text);
    return text;
}

void string_free_temp(char **slot) {
    if (!slot) return;
    std::free(*slot);
    *slot = nullptr;
}
