// A first-name list: the bytes as the data file start-up reads whole, taken
// as both lists, then names picked from it as character generation and the
// scripts pick them (edge seeds and a spread between) and cut as a
// character's name field cuts them.
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/file.h"
#include "fuzz/fuzz_entries.h"
#include "src/app.h"
#include "src/main_services.h"

namespace {

std::string list_path;  // the scratch file every read of the list opens instead

FILE *open_list(const char *, int mode) { return mode == FILE_MODE_READ ? std::fopen(list_path.c_str(), "rb") : nullptr; }

}  // namespace

int fuzz_names(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("names.txt", data, size);
    if (!path) return 0;
    list_path = path;
    const FILER_DRIVER was = filer_driver;
    filer_driver.open = open_list;
    std::free(mnames);
    std::free(fnames);
    mnames = load_text("data/mnames.txt");
    fnames = load_text("data/fnames.txt");
    filer_driver = was;
    uint32_t seed = 0x9E3779B9u;
    for (uint8_t b : std::string(reinterpret_cast<const char *>(data), std::min<size_t>(size, 8))) seed = seed * 31 + b;
    const uint32_t edges[] = {0, 1, 2, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    char name[40];
    for (int female = 0; female < 2; ++female) {
        for (uint32_t s : edges) std::strncpy(name, main_rnd_name(s, female), sizeof name - 1);
        for (int k = 0; k < 64; ++k) std::strncpy(name, main_rnd_name(seed += 0x61C88647u, female), sizeof name - 1);
    }
    std::free(mnames);
    std::free(fnames);
    mnames = fnames = nullptr;
    fuzz_clear_scratch();
    return 0;
}
