#include <gtest/gtest.h>

#include <cstring>

#include "src/custom_chars.h"
#include "src/main.h"

namespace {

// The word !!clear_custchars empties the saved slots only: the maker's record
// (1) and the set-up's leader and buddy (255, 254) survive it.
TEST(CustomChars, ClearEmptiesOnlyTheSavedSlots) {
    main_reset();
    for (int id : {1, 2, 50, 97, 98, 254, 255}) std::strcpy(session.custom_chars[id].name, "KEPT");
    charmake_clear_chars();
    const struct {
        int id;
        const char *name;
    } rows[] = {{1, "KEPT"}, {2, ""}, {50, ""}, {97, ""}, {98, "KEPT"}, {254, "KEPT"}, {255, "KEPT"}};
    for (const auto &r : rows) EXPECT_STREQ(session.custom_chars[r.id].name, r.name) << r.id;
    main_reset();
}

}  // namespace
