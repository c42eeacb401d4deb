/*
 * Opens, reads, writes, measures and deletes files through a replaceable table of six functions,
 * whose defaults run stdio through the fault seam. Calls that take a name first join it onto a
 * folder in a buffer of their own and go no further if the join is refused, while the path getters
 * share one static buffer. The little-endian getters and putters go through file_read and
 * file_write, so a replaced driver sees them too. Backups and renames work on paths outside the
 * table; their order is keep a backup, save, then drop the backup if the save failed.
 */
#include "framework/core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/file_fault.h"
#include "framework/core/file_whole.h"
#include "framework/core/util.h"
#include "framework/core/wrapper_file.h"

namespace {

// mode indexes the table, so its range is checked before the lookup. The "rb" entry is not
// reached, because reads take the other call.
FILE *std_open(const char *path, int mode) {
    static const char *const modes[] = {"rb", "wb", "a"};
    CHECK_OR_RETURN(path, nullptr);
    CHECK_OR_RETURN(mode >= 0 && mode < 3, nullptr);
    // A read never waits: only a regular file is opened for it.
    FILE *f = mode == FILE_MODE_READ ? file_fault_fopen_read(path) : file_fault_fopen(path, modes[mode]);
    if (!f) {
        // fprintf may change errno, so it is saved before the message and put back after.
        int err = errno;  // the caller tells a missing file by it
        std::fprintf(stderr, "file open failed: %s: %s\n", path, file_fault_error_text(err));
        errno = err;
    }
    return f;
}

// Measures by seeking to the end and back, so the stream must be seekable. At position 10 of a
// 50-byte file it returns 50 and leaves the position at 10. If the second ftello fails, its -1 is
// returned once the position is restored.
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
    int e = file_fault(FILE_OP_REMOVE);
    // A planned failure skips the real remove but sets errno, so perror below prints the planned
    // error.
    int r = e ? (errno = e, -1) : std::remove(path);
    if (r != 0) std::perror("file delete failed");
    return r;
}

// Both steps run even when the flush fails, so the stream is released either way and must not be
// used again. The flush result is kept apart so that a successful close cannot hide it.
int std_close(FILE *f) {
    if (!f) return 0;
    int flushed = file_fault_fflush(f);
    int closed = file_fault_fclose(f);
    return flushed == 0 && closed == 0 ? 0 : -1;
}

int64_t std_read(FILE *f, void *buffer, int64_t length) {
    CHECK_OR_RETURN(f && buffer, 0);
    // Stops negative lengths before the cast, where -1 would become a huge size_t.
    if (length <= 0) return 0;
    return static_cast<int64_t>(file_fault_fread(buffer, static_cast<size_t>(length), f));
}

// The count covers bytes taken by the stream's buffer; writing them out can still fail later, so
// file_close must be checked as well.
int64_t std_write(FILE *f, const void *data, int64_t length) {
    CHECK_OR_RETURN(f && data, 0);
    if (length <= 0) return 0;
    return static_cast<int64_t>(file_fault_fwrite(data, static_cast<size_t>(length), f));
}

// The entries are matched by position and must follow the field order of FILER_DRIVER.
constexpr FILER_DRIVER std_driver = {std_open, std_length, std_remove, std_close, std_read, std_write};

// A result must be used or copied before the next path getter runs: passing file_temp_path("a")
// and file_save_path("a") to one call hands over the same pointer twice.
char _filepath[FILE_PATH_SIZE];

// folder + name through the checked join. An empty folder is one that could not be
// named; joining onto it would land in the working directory, so it is refused.
int join(char *out, const char *folder, const char *name) {
    if (!folder || !*folder) {
        // shared_path returns the buffer whatever the result, so it must hold "" here and not the
        // previous path.
        out[0] = 0;
        return PATH_ERR_NULL;
    }
    return path_join(out, FILE_PATH_SIZE, folder, name);
}

// Repeats the folder test of join, so a missing folder gets its own message and not the general
// text for PATH_ERR_NULL.
const char *join_error_text(const char *folder, int r) {
    return folder && *folder ? path_error_text(r) : "no per-user folder";
}

// A refusal is logged, yet the buffer is still returned, so callers must test for an empty string
// and not for null.
const char *shared_path(const char *folder, const char *name) {
    int r = join(_filepath, folder, name ? name : "");
    if (r != PATH_OK) ERR_LOG(ERR_CODE_SURVIVED, join_error_text(folder, r));
    return _filepath;
}

// A file name below a folder: a name is needed, the folder itself is no file.
bool file_name(char *out, const char *folder, const char *name, const char *what) {
    // An empty name is caught before the join because shared_path uses "" to ask for the folder
    // itself. A null name goes on to the join.
    int r = name && !*name ? PATH_ERR_EMPTY : join(out, folder, name);
    if (r == PATH_OK) return true;
    // The name is tested again because the join did not run for an empty one; join_error_text
    // could otherwise blame the folder.
    const char *why = name && !*name ? path_error_text(r) : join_error_text(folder, r);
    ERR_LOG(ERR_CODE_SURVIVED, why);
    std::fprintf(stderr, "%s: %s\n", what, why);
    return false;
}

// The path is built on the stack, so a string obtained from file_save_path stays valid across this
// call.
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
    // Four bytes is the limit, so n must be 1 to 4.
    unsigned char b[4];
    // A short read leaves *v unset, but the bytes that did come are consumed.
    if (file_read(f, b, n) != n) return false;
    uint32_t r = 0;
    // Starts at the last byte, the highest: 34 12 with n = 2 gives 0x12, then 0x1234.
    for (int i = n - 1; i >= 0; --i) r = r << 8 | b[i];
    *v = r;
    return true;
}

// Writes the low byte first and drops what does not fit: 0x1234 with n = 2 gives 34 12. Success is
// a result equal to n, not 0.
int put_le(FILE *f, int n, uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return static_cast<int>(file_write(f, b, n));
}

}  // namespace

// Swap entries only while no stream is open, or a handle made by one table reaches the functions
// of another.
FILER_DRIVER filer_driver = std_driver;

void file_reset_driver() { filer_driver = std_driver; }

// --- paths

const char *file_data_path(const char *name) { return shared_path(wrapper_file_data_path(), name); }
const char *file_save_path(const char *name) { return shared_path(wrapper_file_save_path(), name); }
const char *file_temp_path(const char *name) { return shared_path(wrapper_file_temp_path(), name); }
const char *file_doc_path(const char *name) { return shared_path(wrapper_file_doc_path(), name); }

// --- opening

FILE *file_open_read(const char *path) { return filer_driver.open(path, FILE_MODE_READ); }
// The default driver empties an existing file as it opens it. To keep the old contents until the
// new ones are complete, write a temporary file and move it with file_rename.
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

// Not a driver operation: f goes straight to the fault seam, so it must be a stdio stream or null,
// even under a replaced driver.
int file_error(FILE *f) { return file_fault_ferror(f); }

// Tests by opening, so a file that may not be read counts as missing. With the default driver so
// does a folder, and each miss prints a message.
int file_exist(const char *path) {
    FILE *f = file_open_read(path);
    if (!f) return 0;
    file_close(f);
    return 1;
}

int file_keep_backup(const char *path, char *kept, size_t kept_size) {
    CHECK_OR_RETURN(path && kept && kept_size, -1);
    // Emptied first, so a failure or a missing file leaves "", which file_drop_backup takes as
    // nothing to do.
    kept[0] = 0;
    if (file_whole_saves_off()) {  // the save after it would be refused: nothing is made or moved
        errno = EBUSY;
        return -1;
    }
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as present.
    if (lstat(path, &st) != 0) return errno == ENOENT ? 0 : -1;
    for (int i = 1; i <= FILE_BACKUPS; ++i) {
        char name[FILE_PATH_SIZE];
        int n = i == 1 ? std::snprintf(name, sizeof name, "%s.bak", path)
                       : std::snprintf(name, sizeof name, "%s.bak%d", path, i);
        // n leaves out the final null, so n equal to a buffer's size is already too long.
        // kept_size is checked before anything is linked or moved, so the caller can always be
        // told the name.
        if (n < 0 || static_cast<size_t>(n) >= sizeof name || static_cast<size_t>(n) >= kept_size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        if (lstat(name, &st) == 0) continue;  // an earlier backup stays as it is
        if (errno != ENOENT) return -1;
        // A second name for the same bytes: the save then replaces only the first.
        int r = file_fault_linkat(path, name, AT_SYMLINK_FOLLOW);
        // The name was taken after the lstat above; the next number is tried.
        if (r != 0 && errno == EEXIST) continue;
        // These errors mean a link cannot be made here, so the file is moved instead, and path
        // stays empty until the save writes it.
        bool no_links = r != 0 && (errno == EPERM || errno == EXDEV || errno == EMLINK || errno == EOPNOTSUPP);
        if (no_links) r = file_fault_rename(path, name);
        if (r != 0) return -1;
        std::snprintf(kept, kept_size, "%s", name);
        return 0;
    }
    // All nine names are in use, and none is overwritten to make room.
    errno = EEXIST;
    return -1;
}

// lstat shows whether any name is present, even a dangling link. The comparison uses stat because
// file_keep_backup linked the file a link points to; equal device and inode numbers mean the same
// file.
int file_drop_backup(const char *path, const char *kept) {
    CHECK_OR_RETURN(path && kept, -1);
    if (!*kept) return 0;
    struct stat now, bak;
    if (lstat(kept, &bak) != 0) return -1;
    if (lstat(path, &now) != 0) {
        if (errno != ENOENT) return -1;
        return file_fault_rename(kept, path);  // moved there: back under its name
    }
    // A second name of the file still there goes; anything else there now keeps its backup.
    if (stat(path, &now) == 0 && now.st_dev == bak.st_dev && now.st_ino == bak.st_ino) return file_fault_unlink(kept);
    // path now holds a different file, so the backup may be the only copy of the old bytes.
    return 0;
}

// On one file system the rename replaces the target in a single step. Close the source stream
// first, so its buffered data is in the file.
int file_rename(const char *from, const char *to) {
    CHECK_OR_RETURN(from && to, -1);
    if (file_fault_rename(from, to) == 0) return 0;
    std::perror("file rename failed");
    return -1;
}

// --- little-endian values

int file_getc(FILE *f) {
    uint32_t v;
    // Sign-extended: 0x7F gives 127, 0x80 gives -128, and 0xFF gives -1, the same as a failed
    // read.
    return get_le(f, 1, &v) ? static_cast<int8_t>(v) : -1;
}

int file_putc(FILE *f, int value) { return put_le(f, 1, static_cast<uint32_t>(value)); }

int file_getw(FILE *f) {
    uint32_t v;
    return get_le(f, 2, &v) ? static_cast<int16_t>(v) : -1;
}

// Only the low 16 bits are kept: -2 is stored as FE FF and reads back as -2, but 70000 reads back
// as 4464.
int file_putw(FILE *f, int value) { return put_le(f, 2, static_cast<uint32_t>(value)); }

int32_t file_get32(FILE *f) {
    uint32_t v;
    return get_le(f, 4, &v) ? static_cast<int32_t>(v) : -1;
}

int32_t file_getl(FILE *f) { return file_get32(f); }

// Answers 4 on success.
int file_put32(FILE *f, int32_t value) { return put_le(f, 4, static_cast<uint32_t>(value)); }

int file_putl(FILE *f, int32_t value) { return file_put32(f, value); }
