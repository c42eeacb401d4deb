// afrun: runs script files and -e texts through a script system booted with
// the standard words and the prelude; console output goes to stdout, errors
// to stderr with a non-zero exit.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fsystem.h"
#include "framework/core/file.h"
#include "framework/core/file_whole.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/forth_global_prelude.h"
#include "src/forth_global_text.h"
#include "src/scripting.h"

namespace {

void usage() {
    std::fputs("usage: afrun [-g] [-s savedir] [-d datadir] [-e text | file]...\n"
               "  runs each text or file in order; -s sets the save folder (default .),\n"
               "  -d the data folder (default .); -g boots through the game's script host\n"
               "  as the program does (run it from the data tree) and prints the boot text\n",
               stderr);
}

// Console output goes to stdout, except while the prelude boots (its
// "redefined" notes are not the scripts' output).
bool quiet = false;
void console_write(void *, const char *text, size_t length) {
    if (!quiet) std::fwrite(text, 1, length, stdout);
}

bool read_file(const char *path, std::string *text) {
    FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Runs one text; reports an error with its place and resets the system.
bool run_text(fs_system *sys, const std::string &text, const char *where) {
    fs_load_input_span(sys, text.data(), text.size());
    int r = fs_run(sys);
    if (r == FS_RESULT_OK) return true;
    std::fflush(stdout);
    std::fprintf(stderr, "afrun: %s: %s at line %d near '%s'\n", where, fs_get_result_string(sys, r),
                 fs_get_current_line_number(sys), fs_get_last_token(sys));
    fs_reset(sys);
    return false;
}

bool load_job(const std::pair<bool, const char *> &job, std::string *text) {
    if (job.first) {
        *text = job.second;
        return true;
    }
    if (read_file(job.second, text)) return true;
    std::fprintf(stderr, "afrun: cannot read %s: %s\n", job.second, std::strerror(errno));
    return false;
}

// The game's boot: the host's system, the vocabularies and ashenforth/boot.af
// of the working directory; errors are reported by the host itself. The
// host's console text reaches stdout through its tap.
int run_with_game_host(const std::vector<std::pair<bool, const char *>> &jobs) {
    script_set_console_tap([](const char *text, size_t length) { std::fwrite(text, 1, length, stdout); });
    // As the game: a copy that finds the per-user folder held saves nothing in it.
    const int claim = file_whole_claim(file_save_path(nullptr));
    if (claim == 0) std::fprintf(stderr, "afrun: %s\n", file_whole_strerror(EBUSY));
    if (claim < 0)
        std::fprintf(stderr, "afrun: %s%s: %s: saves are off\n", file_save_path(nullptr), FILE_WHOLE_LOCK_NAME,
                     file_whole_lock_why());
    if (script_init() != 0) {
        std::fputs("afrun: cannot make the script system\n", stderr);
        return 1;
    }
    int status = 0;
    for (size_t j = 0; j < jobs.size() && status == 0; j++) {
        std::string text;
        if (!load_job(jobs[j], &text) || script_do_input(text.c_str()) < 0) status = 1;
    }
    std::fflush(stdout);
    script_exit();
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const char *save_dir = "./", *data_dir = "./";
    bool game_host = false;
    std::vector<std::pair<bool, const char *>> jobs;  // (is text, text or path)
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        bool has_next = i + 1 < argc;
        if (!std::strcmp(a, "-e") && has_next) jobs.push_back({true, argv[++i]});
        else if (!std::strcmp(a, "-s") && has_next) save_dir = argv[++i];
        else if (!std::strcmp(a, "-d") && has_next) data_dir = argv[++i];
        else if (!std::strcmp(a, "-g")) game_host = true;
        else if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) { usage(); return 0; }
        else if (a[0] == '-' && a[1]) { usage(); return 2; }
        else jobs.push_back({false, a});
    }

    if (game_host) return run_with_game_host(jobs);

    static fs_system sys;
    static ForthHost host{};
    host.console_write = console_write;
    if (fs_sys_init_ex(&sys, 128, 128, 4096) != 0) {
        std::fputs("afrun: cannot make the script system\n", stderr);
        return 1;
    }
    fs_set_host(&sys, &host);
    forth_set_folders(save_dir, data_dir);
    forth_init(&sys);
    fs_register_func(&sys, "typechk", forth_word_typechk, 0);
    int status = 0;
    quiet = true;
    int boot = forth_global_prelude_run(&sys);
    quiet = false;
    if (boot != FS_RESULT_OK) {
        std::fprintf(stderr, "afrun: the prelude failed: %s\n", fs_get_result_string(&sys, sys.last_result));
        status = 1;
    }
    for (size_t j = 0; j < jobs.size() && status == 0; j++) {
        std::string text;
        const char *where = jobs[j].first ? "-e" : jobs[j].second;
        if (!load_job(jobs[j], &text)) {
            status = 1;
            break;
        }
        if (!run_text(&sys, text, where)) status = 1;
    }
    std::fflush(stdout);
    fs_sys_exit(&sys);
    forth_global_exit();
    return status;
}
