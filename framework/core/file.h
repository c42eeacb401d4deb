// Files: one driver table that alone touches file handles, names joined onto
// the data, save, temp and doc folders, little-endian getters and putters.
// Names given to the folder functions may come from scripts or files: they are
// joined by path_join, so "..", absolute names, backslashes and names that would
// not fit are refused (the open answers null, the delete -1).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum { FILE_MODE_READ = 0, FILE_MODE_WRITE = 1, FILE_MODE_APPEND = 2 };  // "rb", "wb", "a"
enum { FILE_PATH_SIZE = 1024, FILE_BACKUPS = 9 };

// The six operations, in this order. Replacing entries replaces the file system.
// Set to the defaults at start-up; file_reset_driver puts them back.
struct FILER_DRIVER {
    FILE *(*open)(const char *path, int mode);  // null on failure (or an unknown mode)
    int64_t (*length)(FILE *f);                 // keeps the position; -1 when it cannot be told
    int (*remove)(const char *path);            // 0, or negative on failure
    int (*close)(FILE *f);                      // flush then close; -1 when either failed
    int64_t (*read)(FILE *f, void *buffer, int64_t length);      // count read
    int64_t (*write)(FILE *f, const void *data, int64_t length);  // count written
};
extern FILER_DRIVER filer_driver;
void file_reset_driver();

// --- names joined onto a folder, in one shared buffer the next call overwrites
// (null name = the folder itself; "" when refused)
const char *file_data_path(const char *name);
const char *file_save_path(const char *name);
const char *file_temp_path(const char *name);
const char *file_doc_path(const char *name);

// --- opening by full path
FILE *file_open_read(const char *path);
FILE *file_open_write(const char *path);
FILE *file_open_append(const char *path);

// --- opening and deleting by name in a folder (these never touch the shared buffer)
FILE *file_open_data_read(const char *name);
FILE *file_open_save_read(const char *name);
FILE *file_open_save_write(const char *name);
FILE *file_open_save_write_wrap(const char *name);  // the same as file_open_save_write
FILE *file_open_save_append(const char *name);
int file_delete_save(const char *name);
FILE *file_open_temp_read(const char *name);
FILE *file_open_temp_write(const char *name);
int file_delete_temp(const char *name);
FILE *file_open_doc_read(const char *name);
FILE *file_open_doc_write(const char *name);
int file_delete_doc(const char *name);

// --- through the driver
int64_t file_read(FILE *f, void *buffer, int64_t length);
int64_t file_write(FILE *f, const void *data, int64_t length);
int64_t file_length(FILE *f);
int file_close(FILE *f);  // null does nothing; -1 when buffered data could not be written
int file_error(FILE *f);  // 1 when a read or write of the stream failed (ferror, or a failure the fault seam made)
int file_delete(const char *path);
int file_exist(const char *path);  // 1 when it opens for reading
// Keeps the file at path beside it, under the first free one of "<path>.bak",
// "<path>.bak2" .. "<path>.bak9", before a save the player insisted on replaces
// it (a second link to its bytes, or the file moved where links cannot be made;
// a link is followed). 0 with the name in kept ("" when there was no file), or
// -1 with errno set: then nothing may be saved over it.
// Saves off (file_whole_saves_off) refuse it with EBUSY.
int file_keep_backup(const char *path, char *kept, size_t kept_size);
// Takes back the backup kept when the save after it failed, so no file is left
// under its backup name alone: a second link goes, a moved file returns to
// path. A file put at path since is left with its backup. 0, or -1 with errno set.
int file_drop_backup(const char *path, const char *kept);
// Moves a finished temporary file over the real one: 0, or -1 (the old file stays).
int file_rename(const char *from, const char *to);

// --- little-endian values; the getters answer -1 when the value was not all there
int file_getc(FILE *f);  // signed 8-bit
int file_putc(FILE *f, int value);  // the low byte; answers the count written
int file_getw(FILE *f);  // signed 16-bit
int file_putw(FILE *f, int value);
int32_t file_get32(FILE *f);
int32_t file_getl(FILE *f);
int file_put32(FILE *f, int32_t value);
int file_putl(FILE *f, int32_t value);
