// The one seam every file operation of ours passes through, so a test can fail
// the nth operation with a chosen errno (or make a write short) and see what a
// save or a load does then. Unarmed, each call costs a load and a branch.
// No SDL: the script system links this too.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <cstdio>

enum FILE_OP {
    FILE_OP_OPEN,    // open, fopen, mkostemp, opendir
    FILE_OP_READ,
    FILE_OP_WRITE,
    FILE_OP_FLUSH,
    FILE_OP_SYNC,
    FILE_OP_CLOSE,
    FILE_OP_RENAME,
    FILE_OP_MKDIR,
    FILE_OP_REMOVE,
    FILE_OP_LINK,
    FILE_OP_COUNT
};
constexpr unsigned FILE_OPS_ALL = (1u << FILE_OP_COUNT) - 1;

extern int file_fault_armed;  // set while a plan counts operations
int file_fault_at(int op, size_t *length);  // counts op; the errno to fail with, or 0
// 0 to go on; else the errno the operation fails with. A short write instead
// answers 0 with *length halved.
inline int file_fault(int op, size_t *length = nullptr) { return file_fault_armed ? file_fault_at(op, length) : 0; }

// --- the plan (tests)
enum { FILE_FAULT_SHORT = 1, FILE_FAULT_PERSIST = 2 };
// Fails the nth counted operation (1: the first) whose kind is in ops (bits of
// 1 << FILE_OP_) with err. FILE_FAULT_SHORT: a write that is hit writes half its
// bytes instead; FILE_FAULT_PERSIST: every counted operation from the nth on
// fails (a disk that stays full). nth 0 only counts. Counting starts afresh.
void file_fault_plan(int64_t nth, int err, unsigned ops, int flags);
void file_fault_off();          // nothing fails; the counts stay readable
int64_t file_fault_counted();   // operations of the planned kinds since the plan
int file_fault_hit();           // FILE_OP_ kind of the operation that failed, or -1
const char *file_fault_op_name(int op);

// --- POSIX calls through the seam: -1 (or null) with errno set when failed.
// A failed close still releases the descriptor, as Linux's close does.
int file_fault_open(const char *path, int flags, mode_t mode = 0);
int file_fault_mkostemp(char *name_template, int flags);
ssize_t file_fault_read(int fd, void *buffer, size_t length);
ssize_t file_fault_write(int fd, const void *data, size_t length);
int file_fault_fsync(int fd);
int file_fault_close(int fd);
int file_fault_rename(const char *from, const char *to);
int file_fault_unlink(const char *path);
int file_fault_unlinkat(int dir_fd, const char *name, int flags);
int file_fault_mkdir(const char *path, mode_t mode);
int file_fault_linkat(const char *from, const char *to, int flags);

// --- stdio calls through the seam. A read or write failed here marks the
// stream, so file_fault_ferror tells it as ferror tells a real one.
FILE *file_fault_fopen(const char *path, const char *mode);
size_t file_fault_fread(void *buffer, size_t length, FILE *f);
size_t file_fault_fwrite(const void *data, size_t length, FILE *f);
int file_fault_fflush(FILE *f);
int file_fault_fclose(FILE *f);
int file_fault_ferror(FILE *f);

// --- opening for reading, which never waits. A pipe with no writer, a device or
// a socket under a file's name would block an open or a read, so only a regular
// file is opened: a folder is refused with EISDIR, anything else that is not a
// regular file with FILE_ERR_NOT_REGULAR. One counted open, as fopen is.
enum { FILE_ERR_NOT_REGULAR = 0x4000 };  // no system call answers it
FILE *file_fault_fopen_read(const char *path);  // "rb"
int file_fault_open_read(const char *path);     // the descriptor, or -1
const char *file_fault_error_text(int err);     // strerror's, and ours: "not a regular file"
