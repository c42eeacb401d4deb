#include "framework/core/file_whole.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/core/file_fault.h"
#include "framework/core/util.h"

namespace {

const char TEMP_MARK[] = ".tmp-";
constexpr size_t TEMP_MARK_LEN = sizeof TEMP_MARK - 1;
constexpr size_t TEMP_LETTERS = 6;  // what mkostemp fills in

timespec now_real() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}
const timespec process_start = now_real();  // set while the program loads

// Our own check as well as the system's: a privileged process may write
// anything, but a file made read-only still is not ours to replace.
bool read_only(const struct stat &st, const char *path) {
    if ((st.st_mode & 0222) == 0) return true;
    if (st.st_uid == geteuid() && !(st.st_mode & S_IWUSR)) return true;
    return access(path, W_OK) != 0;
}

bool write_fd(int fd, const void *data, size_t size, int *err) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = file_fault_write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *err = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A rename lasts only once the folder holding the name is on disk too.
void sync_folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = file_fault_open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    file_fault_fsync(fd);  // the new file is in place either way
    file_fault_close(fd);
}

int fail(int err) {
    errno = err;
    return -1;
}

bool is_temp_name(const char *entry, const char *name) {
    size_t n = std::strlen(entry);
    // a temporary always stands beside a named file: the mark alone is not one
    if (n <= TEMP_MARK_LEN + TEMP_LETTERS || path_temp_check(entry) != PATH_ERR_TEMP) return false;
    size_t base = n - TEMP_MARK_LEN - TEMP_LETTERS;
    return !name || (std::strlen(name) == base && std::memcmp(entry, name, base) == 0);
}

bool older(const timespec &t, const timespec &before) {
    return t.tv_sec < before.tv_sec || (t.tv_sec == before.tv_sec && t.tv_nsec < before.tv_nsec);
}


// What open(2) gives a new file asked for as 0666: the umask taken off. The
// mask is read from /proc, which leaves it as it is; only without /proc is it
// set and put back.
mode_t new_file_mode() {
    mode_t mask = 0;
    bool known = false;
    if (FILE *f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned m = 0;
        while (!known && std::fgets(line, sizeof line, f)) known = std::sscanf(line, "Umask: %o", &m) == 1;
        std::fclose(f);
        mask = static_cast<mode_t>(m);
    }
    if (!known) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask & 07777;
}

// The old file's bytes into fd; false with *err set. The name is opened again,
// so it must still be the file first looked at.
bool copy_old(int fd, const std::string &real, const struct stat &old, int *err) {
    int in = file_fault_open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        *err = errno;
        return false;
    }
    struct stat st;
    bool ok = ::fstat(in, &st) == 0;
    if (!ok) *err = errno;
    else if (st.st_dev != old.st_dev || st.st_ino != old.st_ino) ok = false, *err = EAGAIN;
    char buf[65536];
    while (ok) {
        ssize_t n = file_fault_read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false, *err = errno;
        if (n <= 0) break;
        ok = write_fd(fd, buf, static_cast<size_t>(n), err);
    }
    file_fault_close(in);
    return ok;
}

// The file at path replaced by what fill writes into a fresh temporary beside
// it (fill gets the real file's path and its old state, null when it is new):
// flushed, given the old file's mode (a new one the umask's), renamed over it,
// the folder flushed. A kill at any point leaves the old file and at worst a
// stray temporary, which the start-up sweep removes.
bool is_lock_file(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, FILE_WHOLE_LOCK_NAME) == 0;
}

template <typename Fill>
int replace_file(const char *path, int flags, Fill fill) {
    if (is_lock_file(path)) return fail(EPERM);  // a new file there would be a lock nobody holds
    std::string real = path;
    struct stat st;
    bool old = ::lstat(path, &st) == 0;
    if (!old && errno != ENOENT) return -1;
    if (old && S_ISLNK(st.st_mode)) {
        if (flags & FILE_WHOLE_REFUSE_LINK) return fail(ELOOP);
        char *r = ::realpath(path, nullptr);  // a dangling link fails here: no file to replace
        if (!r) return -1;
        real = r;
        std::free(r);
        if (::stat(real.c_str(), &st) != 0) return -1;
    }
    if (old && !S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (old && read_only(st, real.c_str())) return fail(EACCES);

    std::string temp = real + TEMP_MARK + std::string(TEMP_LETTERS, 'X');
    int fd = file_fault_mkostemp(temp.data(), O_CLOEXEC);  // O_EXCL: nothing already there is opened, a link neither
    if (fd < 0) return -1;
    int err = 0;
    bool ok = fill(fd, real, old ? &st : nullptr, &err);
    if (ok && ::fchmod(fd, old ? st.st_mode & 07777 : new_file_mode()) != 0) {
        ok = false;
        err = errno;
    }
    if (ok && file_fault_fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (file_fault_close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && file_fault_rename(temp.c_str(), real.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        file_fault_unlink(temp.c_str());
        return fail(err);
    }
    sync_folder_of(real);
    return 0;
}

// The claim of the per-user folder: its lock file's descriptor while this
// process holds it; saves_off once the claim did not take it (held by another
// copy, or the lock could not be taken), with why in lock_why.
int claim_fd = -1;
std::string claimed;  // the folder it lies in
int saves_off = 0;
std::string lock_why;

int lock_refused(const char *why) {
    lock_why = why;
    saves_off = FILE_WHOLE_OFF_NO_LOCK;
    return -1;
}

const char *kind_refused(const struct stat &st) {
    return S_ISLNK(st.st_mode)   ? "it is a symbolic link, not a file"
           : S_ISDIR(st.st_mode) ? "it is a folder, not a file"
                                 : "it is not a regular file";
}

}  // namespace

const char FILE_WHOLE_LOCK_NAME[] = "kv2t.lock";

int file_whole_claim(const char *folder) {
    if (!folder || !*folder) return 1;
    std::string path = folder;
    if (path.back() != '/') path += '/';
    if (claim_fd >= 0 && path == claimed) return 1;  // a second start-up in one process (the tests)
    const std::string dir = path;
    path += FILE_WHOLE_LOCK_NAME;
    lock_why.clear();
    // Only a regular file is a lock: a pipe would block the open, a device is not
    // ours to open, and a link or a folder would leave the folder unguarded.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return lock_refused(kind_refused(st));
    // Read-only is enough for flock, and opens in a folder we may not write to.
    int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return 1;  // no folder: nothing can be saved there either
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return lock_refused(kind_refused(st));
        return lock_refused(std::strerror(err));
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // put there since the look
        ::close(fd);
        return lock_refused("it is not a regular file");
    }
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) return lock_refused(std::strerror(err));
        saves_off = FILE_WHOLE_OFF_OTHER_COPY;
        return 0;
    }
    if (claim_fd >= 0) ::close(claim_fd);
    claim_fd = fd;
    claimed = dir;
    saves_off = 0;
    return 1;
}

int file_whole_saves_off() { return saves_off; }
const char *file_whole_lock_why() { return lock_why.c_str(); }

void file_whole_unclaim() {
    if (claim_fd >= 0) ::close(claim_fd);
    claim_fd = -1;
    claimed.clear();
    saves_off = 0;
    lock_why.clear();
}

const char *file_whole_strerror(int err) {
    if (err == EBUSY && saves_off == FILE_WHOLE_OFF_OTHER_COPY)
        return "another copy of the game has this per-user folder: saves are off";
    if (err == EBUSY && saves_off) return "the per-user folder's lock could not be taken: saves are off";
    return std::strerror(err);
}

int file_whole_save(const char *path, const void *data, size_t size, int flags) {
    if (!path || !*path || (!data && size)) return fail(EINVAL);
    if (saves_off) return fail(EBUSY);  // the other copy's saves would be lost under ours
    return replace_file(path, flags, [&](int fd, const std::string &, const struct stat *, int *err) {
        return write_fd(fd, data, size, err);
    });
}

// Appends to one file serialise on a lock of its folder, which stays the same
// inode while the file's is replaced (and is there before a new file is), held
// from before the old file is read until after the rename. The kernel drops it
// when a writer dies.
static int lock_folder_of(const char *path) {
    const char *slash = std::strrchr(path, '/');
    const std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(fd);
        return fail(err);
    }
    return fd;
}

int file_whole_append(const char *path, const void *data, size_t size) {
    if (!path || !*path || (!data && size)) return fail(EINVAL);
    const int lock = lock_folder_of(path);
    if (lock < 0) return -1;
    const int r = replace_file(path, FILE_WHOLE_REFUSE_LINK,
                               [&](int fd, const std::string &real, const struct stat *old, int *err) {
                                   return (!old || copy_old(fd, real, *old, err)) && write_fd(fd, data, size, err);
                               });
    const int err = errno;
    ::close(lock);  // the lock goes with it
    errno = err;
    return r;
}

int file_whole_remove_strays(const char *folder, const char *name, const struct timespec *before, int depth) {
    if (!folder || !*folder || !before) return 0;
    DIR *d = ::opendir(folder);
    if (!d) return 0;
    std::string base = folder;
    if (base.back() != '/') base += '/';
    int removed = 0;
    while (const dirent *e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        struct stat st;
        if (::fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0) removed += file_whole_remove_strays((base + e->d_name).c_str(), name, before, depth - 1);
            continue;
        }
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || !is_temp_name(e->d_name, name)) continue;
        if (!older(st.st_mtim, *before)) continue;  // perhaps the save of another running copy
        if (file_fault_unlinkat(dirfd(d), e->d_name, 0) == 0) ++removed;
    }
    ::closedir(d);
    return removed;
}

const struct timespec *file_whole_process_start() { return &process_start; }
