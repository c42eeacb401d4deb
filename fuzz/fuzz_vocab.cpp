// Script text on the game's own script host, booted once as the program
// boots it (the sample scripts of the data tree, the working directory), so
// every native vocabulary is in reach. Each input runs under a step budget;
// before the next, the words it made are forgotten and the world's records
// (game, session, things, camera, maps, particles) are put back as the boot
// left them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "forth/fsystem.h"
#include "framework/core/error.h"
#include "framework/core/wrapper_file.h"
#include "framework/extras/particles.h"
#include "fuzz/fuzz_entries.h"
#include "src/character.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/weapons.h"

namespace {

constexpr int64_t STEP_BUDGET = 200000;
constexpr int32_t TIME_BUDGET_MS = 250;  // natives may be slow: the steps alone do not bound the time
constexpr size_t TEXT_MAX = size_t{1} << 20;  // as the files it may write: a text that doubles itself ends soon
constexpr int REBOOT_AFTER = 4096;        // inputs between two boots, which free the forgotten words

struct World {
    GAME game;
    SESSION session;
    THING things[THING_SLOTS];
    CAMERA camera;
    CHARACTER *characters;
    int32_t game_ticks;
};

struct Booted {
    std::string save;  // the per-user folder: error reports append their log there
    fs_dict *dict = nullptr;  // the boot's dictionary: a reboot makes another
    fs_word *last = nullptr;  // the newest word of the boot
    int runs = 0;             // inputs since the boot: forgotten words stay until the system goes
    std::unique_ptr<World> world = std::make_unique<World>();

    Booted() {
        char tmpl[] = "/tmp/kv2t_fuzz_vocab_XXXXXX";
        if (mkdtemp(tmpl)) save = tmpl;
        setenv("APPDATA", save.c_str(), 1);
        wrapper_file_reset_paths();
        error_init_log();
        main_reset();
        chara_reset();
        weapons_init();
        mapgen_init();
        boot();
    }
    void boot() {
        script_reset();
        script_init();
        fs_system *sys = script_get_sys();
        // The game's host, but deaf to quits: a script's own quit request would stop every later run.
        static ForthHost host;
        host = *fs_get_host(sys);
        host.interrupted = nullptr;
        fs_set_host(sys, &host);
        fs_set_budget(sys, STEP_BUDGET, TIME_BUDGET_MS);
        fs_set_string_max(sys, TEXT_MAX);
        runs = 0;
        dict = sys->dict;
        last = dict->newest;
        World &w = *world;
        std::memcpy(static_cast<void *>(&w.game), &game, sizeof game);
        std::memcpy(static_cast<void *>(&w.session), &session, sizeof session);
        std::memcpy(static_cast<void *>(w.things), things, sizeof things);
        w.camera = camera;
        w.characters = game_characters;
        w.game_ticks = game_ticks;
    }
    // The boot's state again; a boot word forgotten or a reboot asked for means a fresh boot.
    void restore() {
        const World &w = *world;
        std::memcpy(static_cast<void *>(&game), &w.game, sizeof game);
        std::memcpy(static_cast<void *>(&session), &w.session, sizeof session);
        std::memcpy(static_cast<void *>(things), w.things, sizeof things);
        camera = w.camera;
        game_characters = w.characters;
        game_ticks = w.game_ticks;
        map_reset();
        particles_init();
        main_state_reset_stack();
        fuzz_clear_save_folder();
        // After the records, so that a fresh boot starts from them as the first did.
        fs_system *sys = script_get_sys();
        if (sys->dict != dict || last->deleted || fs_is_running(sys) || ++runs >= REBOOT_AFTER) {
            boot();
        } else {
            if (last->newer) dict_forget(sys->dict, last->newer);
            fs_reset(sys);
        }
    }
};

Booted &booted() {
    static Booted b;
    return b;
}

}  // namespace

int fuzz_vocab(const uint8_t *data, size_t size) {
    fuzz_limit_file_size();
    Booted &b = booted();
    std::string text(reinterpret_cast<const char *>(data), size);
    text.resize(std::strlen(text.c_str()));  // the host takes zero-terminated text
    // Debug words print straight to standard output: away from the harness's own.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    script_do(text.c_str());
    b.restore();
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, STDOUT_FILENO);
    if (saved >= 0) close(saved);
    if (null >= 0) close(null);
    fuzz_clear_scratch();
    return 0;
}

// Seeds: each word of the boot alone, with ints and with a text before it,
// each word of a vocabulary inside its opener, and a dictionary of the names.
int fuzz_vocab_write_seeds(const char *dir) {
    Booted &b = booted();
    std::string dict_path = std::string(dir) + "/../vocab.dict";
    FILE *dict = std::fopen(dict_path.c_str(), "w");
    int n = 0;
    auto put = [&](const std::string &text) {
        std::string p = std::string(dir) + "/w" + std::to_string(n++);
        if (FILE *f = std::fopen(p.c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
    };
    for (fs_word *w = b.last; w; w = w->older) {
        const char *name = dict_get_name(w);
        if (!name || !*name || w->deleted) continue;
        if (w->voc) {
            const char *voc = dict_get_name(w->voc);
            std::string opener = voc ? voc : "";
            if (opener.empty() || opener.back() != '{') continue;
            put(opener + " 0 0 0 " + name + " }");
            put(opener + " \"x\" 1 " + name + " }");
        } else {
            put(std::string("0 0 0 ") + name);
            put(std::string("\"x\" 1 ") + name);
        }
        if (dict) {
            std::fputc('"', dict);
            for (const char *c = name; *c; ++c) {
                if (*c == '"' || *c == '\\') std::fputc('\\', dict);
                if (static_cast<unsigned char>(*c) < 32 || static_cast<unsigned char>(*c) > 126) std::fprintf(dict, "\\x%02X", static_cast<unsigned char>(*c));
                else std::fputc(*c, dict);
            }
            std::fputs("\"\n", dict);
        }
    }
    if (dict) std::fclose(dict);
    return n;
}
