#include "framework/core/file.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/util.h"
#include "framework/core/wrapper_file.h"

namespace {

FILE *std_open(const char *path, int mode) {
    static const char *const modes[] = {"rb", "wb", "a"};
    CHECK_OR_RETURN(path, nullptr);
    CHECK_OR_RETURN(mode >= 0 && mode < 3, nullptr);
    FILE *f = std::fopen(path, modes[mode]);
    if (!f) std::perror("file open failed");
    return f;
}

int64_t std_length(FILE *f) {
    CHECK_OR_RETURN(f, -1);
    off_t at = ftello(f);
    if (at < 0 || fseeko(f, 0, SEEK_END) != 0) return -1;
    off_t end = ftello(f);
    if (fseeko(f, at, SEEK_SET) != 0) return -1;
    return end;
}

int std_remove(const char *path) {
    CHECK_OR_RETURN(path, -1);
    int r = std::remove(path);
    if (r != 0) std::perror("file delete failed");
    return r;
}

int std_close(FILE *f) {
    if (!f) return 0;
    int flushed = std::fflush(f);
    int closed = std::fclose(f);
    return flushed == 0 && closed == 0 ? 0 : -1;
}

int64_t std_read(FILE *f, void *buffer, int64_t length) {
    CHECK_OR_RETURN(f && buffer, 0);
    if (length <= 0) return 0;
    return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(length), f));
}

int64_t std_write(FILE *f, const void *data, int64_t length) {
    CHECK_OR_RETURN(f && data, 0);
    if (length <= 0) return 0;
    return static_cast<int64_t>(std::fwrite(data, 1, static_cast<size_t>(length), f));
}

constexpr FILER_DRIVER std_driver = {std_open, std_length, std_remove, std_close, std_read, std_write};

char _filepath[FILE_PATH_SIZE];

// folder + name through the checked join. An empty folder is one that could not be
// named; joining onto it would land in the working directory, so it is refused.
int join(char *out, const char *folder, const char *name) {
    if (!folder || !*folder) {
        out[0] = 0;
        return PATH_ERR_NULL;
    }
    return path_join(out, FILE_PATH_SIZE, folder, name);
}

const char *join_error_text(const char *folder, int r) {
    return folder && *folder ? path_error_text(r) : "no per-user folder";
}

const char *shared_path(const char *folder, const char *name) {
    int r = join(_filepath, folder, name ? name : "");
    if (r != PATH_OK) ERR_LOG(ERR_CODE_SURVIVED, join_error_text(folder, r));
    return _filepath;
}

// A file name below a folder: a name is needed, the folder itself is no file.
bool file_name(char *out, const char *folder, const char *name, const char *what) {
    int r = name && !*name ? PATH_ERR_EMPTY : join(out, folder, name);
    if (r == PATH_OK) return true;
    const char *why = name && !*name ? path_error_text(r) : join_error_text(folder, r);
    ERR_LOG(ERR_CODE_SURVIVED, why);
    std::fprintf(stderr, "%s: %s\n", what, why);
    return false;
}

FILE *open_in(const char *folder, const char *name, int mode) {
    char path[FILE_PATH_SIZE];
    if (!file_name(path, folder, name, "file open failed")) return nullptr;
    return filer_driver.open(path, mode);
}

int delete_in(const char *folder, const char *name) {
    char path[FILE_PATH_SIZE];
    if (!file_name(path, folder, name, "file delete failed")) return -1;
    return filer_driver.remove(path);
}

// Reads n little-endian bytes; false unless all of them came.
bool get_le(FILE *f, int n, uint32_t *v) {
    unsigned char b[4];
    if (file_read(f, b, n) != n) return false;
    uint32_t r = 0;
    for (int i = n - 1; i >= 0; --i) r = r << 8 | b[i];
    *v = r;
    return true;
}

int put_le(FILE *f, int n, uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return static_cast<int>(file_write(f, b, n));
}

}  // namespace

FILER_DRIVER filer_driver = std_driver;

void file_reset_driver() { filer_driver = std_driver; }

// --- paths

const char *file_data_path(const char *name) { return shared_path(wrapper_file_data_path(), name); }
const char *file_save_path(const char *name) { return shared_path(wrapper_file_save_path(), name); }
const char *file_temp_path(const char *name) { return shared_path(wrapper_file_temp_path(), name); }
const char *file_doc_path(const char *name) { return shared_path(wrapper_file_doc_path(), name); }

// --- opening

FILE *file_open_read(const char *path) { return filer_driver.open(path, FILE_MODE_READ); }
FILE *file_open_write(const char *path) { return filer_driver.open(path, FILE_MODE_WRITE); }
FILE *file_open_append(const char *path) { return filer_driver.open(path, FILE_MODE_APPEND); }

FILE *file_open_data_read(const char *name) { return open_in(wrapper_file_data_path(), name, FILE_MODE_READ); }

FILE *file_open_save_read(const char *name) { return open_in(wrapper_file_save_path(), name, FILE_MODE_READ); }
FILE *file_open_save_write(const char *name) { return open_in(wrapper_file_save_path(), name, FILE_MODE_WRITE); }
FILE *file_open_save_write_wrap(const char *name) { return file_open_save_write(name); }
FILE *file_open_save_append(const char *name) { return open_in(wrapper_file_save_path(), name, FILE_MODE_APPEND); }
int file_delete_save(const char *name) { return delete_in(wrapper_file_save_path(), name); }

FILE *file_open_temp_read(const char *name) { return open_in(wrapper_file_temp_path(), name, FILE_MODE_READ); }
FILE *file_open_temp_write(const char *name) { return open_in(wrapper_file_temp_path(), name, FILE_MODE_WRITE); }
int file_delete_temp(const char *name) { return delete_in(wrapper_file_temp_path(), name); }

FILE *file_open_doc_read(const char *name) { return open_in(wrapper_file_doc_path(), name, FILE_MODE_READ); }
FILE *file_open_doc_write(const char *name) { return open_in(wrapper_file_doc_path(), name, FILE_MODE_WRITE); }
int file_delete_doc(const char *name) { return delete_in(wrapper_file_doc_path(), name); }

// --- through the driver

int64_t file_read(FILE *f, void *buffer, int64_t length) { return filer_driver.read(f, buffer, length); }
int64_t file_write(FILE *f, const void *data, int64_t length) { return filer_driver.write(f, data, length); }
int64_t file_length(FILE *f) { return filer_driver.length(f); }
int file_close(FILE *f) { return filer_driver.close(f); }
int file_delete(const char *path) { return filer_driver.remove(path); }

int file_exist(const char *path) {
    FILE *f = file_open_read(path);
    if (!f) return 0;
    file_close(f);
    return 1;
}

int file_rename(const char *from, const char *to) {
    CHECK_OR_RETURN(from && to, -1);
    if (std::rename(from, to) == 0) return 0;
    std::perror("file rename failed");
    return -1;
}

// --- little-endian values

int file_getc(FILE *f) {
    uint32_t v;
    return get_le(f, 1, &v) ? static_cast<int8_t>(v) : -1;
}

int file_putc(FILE *f, int value) { return put_le(f, 1, static_cast<uint32_t>(value)); }

int file_getw(FILE *f) {
    uint32_t v;
    return get_le(f, 2, &v) ? static_cast<int16_t>(v) : -1;
}

int file_putw(FILE *f, int value) { return put_le(f, 2, static_cast<uint32_t>(value)); }

int32_t file_get32(FILE *f) {
    uint32_t v;
    return get_le(f, 4, &v) ? static_cast<int32_t>(v) : -1;
}

int32_t file_getl(FILE *f) { return file_get32(f); }

int file_put32(FILE *f, int32_t value) { return put_le(f, 4, static_cast<uint32_t>(value)); }

int file_putl(FILE *f, int32_t value) { return file_put32(f, value); }
