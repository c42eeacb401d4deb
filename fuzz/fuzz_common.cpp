// The entry table and the scratch folder the entries write their inputs to.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_entries.h"

const fuzz_entry fuzz_entries[] = {
    {"script", fuzz_script},
    {"settings", fuzz_settings},
    {"wav", fuzz_wav},
    {"sheet", fuzz_sheet},
    {"roomfile", fuzz_roomfile},
    {"btestate", fuzz_btestate},
    {"vocab", fuzz_vocab},
};
const size_t fuzz_entry_count = sizeof fuzz_entries / sizeof fuzz_entries[0];

namespace {

struct Scratch {
    std::string dir;
    Scratch() {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kv2t_fuzz_XXXXXX";
        if (mkdtemp(tmpl.data())) dir = tmpl;
    }
    ~Scratch() {
        fuzz_clear_scratch();
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

Scratch &scratch() {
    static Scratch s;
    return s;
}

}  // namespace

const char *fuzz_scratch_folder() { return scratch().dir.c_str(); }

const char *fuzz_write_scratch(const char *name, const uint8_t *data, size_t size) {
    static std::string path;
    if (scratch().dir.empty()) return nullptr;
    path = scratch().dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok ? path.c_str() : nullptr;
}

void fuzz_clear_scratch() {
    const std::string &dir = scratch().dir;
    if (dir.empty()) return;
    DIR *d = opendir(dir.c_str());
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        std::string p = dir + "/" + n;
        if (unlink(p.c_str()) != 0) std::system(("rm -rf '" + p + "'").c_str());
    }
    closedir(d);
}
