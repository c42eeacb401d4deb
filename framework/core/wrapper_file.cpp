#include "framework/core/wrapper_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/file_fault.h"
#include "framework/core/zov.h"

namespace {

char save_folder[WRAPPER_FOLDER_SIZE];
char temp_folder[WRAPPER_FOLDER_SIZE];
char doc_folder[WRAPPER_FOLDER_SIZE];
bool built = false;

const char *env_value(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// One formatted folder name; false (and an empty string) when it would not fit.
template <typename... A>
bool folder_printf(char *out, const char *fmt, A... args) {
    int n = std::snprintf(out, WRAPPER_FOLDER_SIZE, fmt, args...);
    if (n < 0 || n >= WRAPPER_FOLDER_SIZE) {
        out[0] = 0;
        return false;
    }
    return true;
}

// The folder below which ".quelbrisk/" lives, created where it is ours to create.
bool user_base(char *out) {
    if (const char *a = env_value("APPDATA")) return folder_printf(out, "%s", a);
    if (const char *x = env_value("XDG_DATA_HOME")) {
        if (!folder_printf(out, "%s", x)) return false;
        wrapper_mkdir(out);
        return true;
    }
    if (const char *h = env_value("HOME")) {
        if (!folder_printf(out, "%s/.local", h)) return false;
        wrapper_mkdir(out);
        if (!folder_printf(out, "%s/.local/share", h)) return false;
        wrapper_mkdir(out);
        return true;
    }
    return folder_printf(out, "%s", ".");
}

// The folder and every missing folder above it.
void mkdir_all(const char *path) {
    char part[WRAPPER_FOLDER_SIZE];
    size_t n = std::strlen(path);
    if (n >= sizeof part) return;
    std::memcpy(part, path, n + 1);
    for (size_t i = 1; i <= n; ++i) {
        if (part[i] != '/' && part[i] != 0) continue;
        char c = part[i];
        part[i] = 0;
        wrapper_mkdir(part);  // one that is there already fails, which is fine
        part[i] = c;
    }
}

}  // namespace

void init_paths() {
    if (built) return;
    built = true;
    char app[WRAPPER_FOLDER_SIZE] = "";
    const char *name = zov_app_name();
    char base[WRAPPER_FOLDER_SIZE], top[WRAPPER_FOLDER_SIZE];
    bool ok = !(name && *name) || folder_printf(app, "%s/", name);
    ok = ok && user_base(base) && folder_printf(top, "%s/%s", base, ".quelbrisk/") &&
         folder_printf(save_folder, "%s/%s%s", base, ".quelbrisk/", app) &&
         folder_printf(temp_folder, "%s/%s%stemp/", base, ".quelbrisk/", app) &&
         folder_printf(doc_folder, "%s/%s%sdoc/", base, ".quelbrisk/", app);
    if (!ok) {
        // A cut folder name would put files somewhere else: leave the folders unusable.
        ERR_LOG(ERR_CODE_SURVIVED, "per-user folder name too long");
        save_folder[0] = temp_folder[0] = doc_folder[0] = 0;
        return;
    }
    // Failures here show up later as failed opens.
    mkdir_all(top);
    mkdir_all(save_folder);
    wrapper_mkdir(temp_folder);
    wrapper_mkdir(doc_folder);
}

void wrapper_file_reset_paths() {
    built = false;
    save_folder[0] = temp_folder[0] = doc_folder[0] = 0;
}

const char *wrapper_file_data_path() { return "./"; }

const char *wrapper_file_save_path() {
    init_paths();
    return save_folder;
}

const char *wrapper_file_temp_path() {
    init_paths();
    return temp_folder;
}

const char *wrapper_file_doc_path() {
    init_paths();
    return doc_folder;
}

int wrapper_mkdir(const char *path) {
    CHECK_OR_RETURN(path, -1);
    return file_fault_mkdir(path, 0755) == 0 ? 0 : -1;
}

int wrapper_file_dir_walk(const char *, WRAPPER_DIR_FN, void *) { return 0; }
