// The entry table and the scratch folder the entries write their inputs to.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/error.h"
#include "framework/core/wrapper_file.h"
#include "fuzz/fuzz_entries.h"
#include "src/character.h"
#include "src/main.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/weapons.h"

const fuzz_entry fuzz_entries[] = {
    {"script", fuzz_script},
    {"settings", fuzz_settings},
    {"wav", fuzz_wav},
    {"sheet", fuzz_sheet},
    {"roomfile", fuzz_roomfile},
    {"btestate", fuzz_btestate},
    {"vocab", fuzz_vocab},
    {"names", fuzz_names},
    {"custchars", fuzz_custchars},
    {"roomplot", fuzz_roomplot},
};
// The header declares the table without a size, so the count has to be taken here.
const size_t fuzz_entry_count = sizeof fuzz_entries / sizeof fuzz_entries[0];

namespace {

// Made at the first use of scratch() and removed at process exit. The folder has to be emptied
// first because rmdir refuses one with entries, and dir is still alive while the destructor body
// runs.
struct Scratch {
    std::string dir;
    Scratch() {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kv2t_fuzz_XXXXXX";
        // mkdtemp writes the final name over the X characters in place. On failure dir stays
        // empty, which the functions below test for.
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

// The returned pointer belongs to a static string, so it holds only until the next call. An
// existing file of that name is replaced, and size 0 makes an empty file without touching data.
const char *fuzz_write_scratch(const char *name, const uint8_t *data, size_t size) {
    static std::string path;
    if (scratch().dir.empty()) return nullptr;
    path = scratch().dir + "/" + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write; an error while
    // flushing counts as failure too.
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
        // unlink does not remove directories, so those fall through to the recursive removal.
        if (unlink(p.c_str()) != 0) std::system(("rm -rf '" + p + "'").c_str());
    }
    closedir(d);
}

namespace {
fs_dict *game_dict = nullptr;  // the dictionary of the last boot here: another means another boot
fs_word *game_last = nullptr;  // the boot's newest word
}  // namespace

void fuzz_boot_game() {
    fs_system *sys = script_get_sys();
    // The dictionary is compared before game_last is read, because that word belongs to the
    // remembered dictionary. A deleted boot word or a system still running leads to a full boot.
    if (sys && sys->dict && sys->dict == game_dict && !game_last->deleted && !fs_is_running(sys)) {
        // What the last input compiled goes; the boot's words stay.
        if (game_last->newer) dict_forget(sys->dict, game_last->newer);
        fs_reset(sys);
        return;
    }
    // Has to come before the log is opened, so that the log lands in the throw-away folder.
    fuzz_use_save_folder();
    error_init_log();
    main_reset();
    chara_reset();
    weapons_init();
    mapgen_init();
    script_reset();
    script_init();
    sys = script_get_sys();
    // The game's host, but deaf to quits: a script's own quit request would stop every later run.
    static ForthHost host;
    host = *fs_get_host(sys);
    host.interrupted = nullptr;
    fs_set_host(sys, &host);
    game_dict = sys->dict;
    // Taken once the boot is complete: words newer than this one count as the input's and are
    // forgotten on the next call.
    game_last = game_dict->newest;
}

void fuzz_use_save_folder() {
    // Removed with all in it when the process ends.
    static struct Folder {
        std::string dir;
        Folder() {
            char tmpl[] = "/tmp/kv2t_fuzz_game_XXXXXX";
            if (mkdtemp(tmpl)) dir = tmpl;
        }
        ~Folder() {
            if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
        }
    } save;
    setenv("APPDATA", save.dir.c_str(), 1);
    // Must follow the setenv, so that paths are worked out from the new APPDATA.
    wrapper_file_reset_paths();
}

void fuzz_clear_save_folder() {
    const char *dir = wrapper_file_save_path();
    if (!dir || !*dir) return;
    DIR *d = opendir(dir);
    if (!d) return;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // Subfolders stay, since unlink fails on them and the result is ignored.
        unlink((std::string(dir) + "/" + n).c_str());
    }
    closedir(d);
}

void fuzz_limit_file_size() {
    static bool done = false;
    if (done) return;
    done = true;
    // By default this signal ends the process; ignored, a write past the limit just fails with an
    // error. A lower limit already in force is kept, and only the soft limit changes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur > (1u << 20))) {
        r.rlim_cur = 1u << 20;
        setrlimit(RLIMIT_FSIZE, &r);
    }
}
