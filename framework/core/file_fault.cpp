/*
 * Wraps POSIX and stdio file calls so that a chosen operation, or every planned one from it on,
 * can be made to fail. file_fault_plan arms the count, the wrappers ask file_fault before the real
 * call, and file_fault_at counts the operation and decides. A wrapper told to fail sets errno and
 * returns the usual failure value. Streams failed here go into a small table that
 * file_fault_ferror searches. The plan and the table are plain globals without a lock, so the
 * counts hold only while one thread does the file work.
 */
#include "framework/core/file_fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

int file_fault_armed = 0;

namespace {

// The plan; zeroed when the program loads, replaced by each file_fault_plan.
struct PLAN {
    int64_t nth;       // the operation to fail; 0: none
    int err;           // its errno
    unsigned ops;      // the kinds counted
    int flags;         // FILE_FAULT_ bits
    int64_t counted;   // operations of those kinds so far
    int hit;           // the kind that failed, or -1
} plan = {0, 0, 0, 0, 0, -1};

// Streams whose read or write failed here: ferror cannot be set from outside.
constexpr int MARKS = 64;
// The pointers are only compared, never followed; null is a free slot.
FILE *marked[MARKS];

// Takes the first slot that is free or holds f. A free slot can come before an older entry of f,
// so f may be listed twice, and unmark therefore clears every match. With all slots taken by other
// streams, nothing is recorded.
void mark(FILE *f) {
    for (FILE *&m : marked)
        if (!m || m == f) {
            m = f;
            return;
        }
}

void unmark(FILE *f) {
    for (FILE *&m : marked)
        if (m == f) m = nullptr;
}

int failed(int err) {
    errno = err;
    return -1;
}

}  // namespace

// With nth = 2 and only writes planned, the first write passes, a read is not counted, and the
// second write fails; with FILE_FAULT_PERSIST the third fails too. The planned err must not be 0,
// since 0 tells the wrapper to go on.
int file_fault_at(int op, size_t *length) {
    if (!(plan.ops & (1u << op))) return 0;
    ++plan.counted;
    bool hit = plan.nth > 0 && (plan.counted == plan.nth || (plan.counted > plan.nth && (plan.flags & FILE_FAULT_PERSIST)));
    if (!hit) return 0;
    // Keeps the first kind that was hit, even when later operations fail as well.
    if (plan.hit < 0) plan.hit = op;
    // A write of 10 becomes 5 and goes ahead. A write of 1 would become 0, so it fails with the
    // errno instead.
    if (op == FILE_OP_WRITE && (plan.flags & FILE_FAULT_SHORT) && length && *length > 1) {
        *length /= 2;
        return 0;
    }
    return plan.err;
}

// Bits outside the known kinds are dropped. Streams marked under an earlier plan stay marked until
// they are closed or their address is reused.
void file_fault_plan(int64_t nth, int err, unsigned ops, int flags) {
    plan = {nth, err, ops & FILE_OPS_ALL, flags, 0, -1};
    file_fault_armed = 1;
}

void file_fault_off() {
    plan.nth = 0;
    file_fault_armed = 0;
}

int64_t file_fault_counted() { return plan.counted; }
int file_fault_hit() { return plan.hit; }

const char *file_fault_op_name(int op) {
    // Indexed by FILE_OP, so a new kind needs its name at the same place.
    static const char *const names[FILE_OP_COUNT] = {"open",  "read",   "write", "flush",  "sync",
                                                     "close", "rename", "mkdir", "remove", "link"};
    return op >= 0 && op < FILE_OP_COUNT ? names[op] : "?";
}

// --- POSIX

int file_fault_open(const char *path, int flags, mode_t mode) {
    if (int e = file_fault(FILE_OP_OPEN)) return failed(e);
    return ::open(path, flags, mode);
}

int file_fault_mkostemp(char *name_template, int flags) {
    if (int e = file_fault(FILE_OP_OPEN)) return failed(e);
    return ::mkostemp(name_template, flags);
}

ssize_t file_fault_read(int fd, void *buffer, size_t length) {
    if (int e = file_fault(FILE_OP_READ)) return failed(e);
    return ::read(fd, buffer, length);
}

ssize_t file_fault_write(int fd, const void *data, size_t length) {
    // Passing &length lets a short write shrink it; the real write then returns the smaller count,
    // and errno is not set here.
    if (int e = file_fault(FILE_OP_WRITE, &length)) return failed(e);
    return ::write(fd, data, length);
}

int file_fault_fsync(int fd) {
    if (int e = file_fault(FILE_OP_SYNC)) return failed(e);
    return ::fsync(fd);
}

// The real close runs first on a planned failure, and errno is set after it, because close may
// change errno.
int file_fault_close(int fd) {
    if (int e = file_fault(FILE_OP_CLOSE)) {
        ::close(fd);
        return failed(e);
    }
    return ::close(fd);
}

int file_fault_rename(const char *from, const char *to) {
    if (int e = file_fault(FILE_OP_RENAME)) return failed(e);
    return ::rename(from, to);
}

int file_fault_unlink(const char *path) {
    if (int e = file_fault(FILE_OP_REMOVE)) return failed(e);
    return ::unlink(path);
}

int file_fault_unlinkat(int dir_fd, const char *name, int flags) {
    if (int e = file_fault(FILE_OP_REMOVE)) return failed(e);
    return ::unlinkat(dir_fd, name, flags);
}

int file_fault_mkdir(const char *path, mode_t mode) {
    if (int e = file_fault(FILE_OP_MKDIR)) return failed(e);
    return ::mkdir(path, mode);
}

// An existing name at to is not replaced; linkat fails with EEXIST, which file_keep_backup relies
// on.
int file_fault_linkat(const char *from, const char *to, int flags) {
    if (int e = file_fault(FILE_OP_LINK)) return failed(e);
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// --- stdio

FILE *file_fault_fopen(const char *path, const char *mode) {
    if (int e = file_fault(FILE_OP_OPEN)) {
        errno = e;
        return nullptr;
    }
    FILE *f = std::fopen(path, mode);
    if (f) unmark(f);  // a new stream at an address a closed one had
    return f;
}

size_t file_fault_fread(void *buffer, size_t length, FILE *f) {
    if (int e = file_fault(FILE_OP_READ)) {
        mark(f);
        errno = e;
        return 0;
    }
    // An item size of 1 makes the result a count of bytes.
    return std::fread(buffer, 1, length, f);
}

size_t file_fault_fwrite(const void *data, size_t length, FILE *f) {
    // Keeps the requested length apart from the one the plan may halve. For 10 bytes cut to 5,
    // five are written and the stream is marked; errno is set last because fwrite may change it.
    size_t want = length;
    if (int e = file_fault(FILE_OP_WRITE, &want)) {
        mark(f);
        errno = e;
        return 0;
    }
    size_t n = std::fwrite(data, 1, want, f);
    if (want < length) {  // the short write a full disk gives
        mark(f);
        errno = plan.err;
    }
    return n;
}

// On a planned failure the data stays in the stream's buffer, so a later fclose can still write
// it.
int file_fault_fflush(FILE *f) {
    if (int e = file_fault(FILE_OP_FLUSH)) {
        mark(f);
        errno = e;
        return EOF;
    }
    return std::fflush(f);
}

int file_fault_fclose(FILE *f) {
    // Done before the close, since the address may be given to a new stream. A caller must
    // therefore ask file_fault_ferror before closing.
    unmark(f);
    if (int e = file_fault(FILE_OP_CLOSE)) {
        std::fclose(f);
        errno = e;
        return EOF;
    }
    return std::fclose(f);
}

int file_fault_ferror(FILE *f) {
    if (!f) return 0;
    if (std::ferror(f)) return 1;
    for (FILE *m : marked)
        if (m == f) return 1;
    return 0;
}

// --- opening for reading

namespace {

int not_regular(const struct stat &st) { return S_ISDIR(st.st_mode) ? EISDIR : FILE_ERR_NOT_REGULAR; }

}  // namespace

int file_fault_open_read(const char *path) {
    if (!path) return failed(EINVAL);
    if (int e = file_fault(FILE_OP_OPEN)) return failed(e);
    // Looked at first, so a device is not even opened (opening one may do something).
    struct stat st;
    // stat follows links, so a link to a regular file is accepted.
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return failed(not_regular(st));
    // O_NONBLOCK: should the name turn into a pipe meanwhile, the open still returns.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Checked again on the descriptor, because the name may point to something else since the
    // stat.
    int err = ::fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? not_regular(st) : 0;
    int fl = err ? 0 : ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was wanted for the open alone, so it is taken off before the descriptor is handed
    // out.
    if (!err && (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)) err = errno;
    // err already holds the reason, so the close cannot overwrite it.
    if (err) {
        ::close(fd);
        return failed(err);
    }
    return fd;
}

// The open is counted once, inside file_fault_open_read. After fdopen succeeds the stream owns fd
// and fclose releases it; only when fdopen fails is fd closed here.
FILE *file_fault_fopen_read(const char *path) {
    int fd = file_fault_open_read(path);
    if (fd < 0) return nullptr;
    FILE *f = ::fdopen(fd, "rb");
    if (!f) {
        int err = errno;
        ::close(fd);
        errno = err;
        return nullptr;
    }
    unmark(f);  // a new stream at an address a closed one had
    return f;
}

// FILE_ERR_NOT_REGULAR is no system errno, so strerror has no proper text for it; messages about a
// failed open should use this function.
const char *file_fault_error_text(int err) {
    return err == FILE_ERR_NOT_REGULAR ? "not a regular file" : std::strerror(err);
}
