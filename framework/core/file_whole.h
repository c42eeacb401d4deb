// Files written whole: every writer of a file we own goes through here, so a
// save either leaves the whole new file or the whole old one. No SDL: the
// script system links this too.
// A temporary beside the real file is named "<name>.tmp-" plus six letters or digits.
#pragma once
#include <cstddef>
#include <ctime>

enum { FILE_WHOLE_FOLLOW_LINK = 0, FILE_WHOLE_REFUSE_LINK = 1 };

// --- writing
// Replaces the file at path by the bytes: a new temporary (never a fixed name, never
// through a link) in the real file's folder, written, flushed to disk, given the old
// file's mode (a new file: 0666 less the umask), renamed over it, the folder flushed.
// A link is followed to its real file (the link stays) unless refused (ELOOP); a
// read-only old file is refused (EACCES), not replaced. 0, or -1 with errno set: the
// old file is then untouched and no temporary is left. A process killed during it
// leaves the old file and a stray temporary (see below).
int file_whole_save(const char *path, const void *data, size_t size, int flags);
// Adds the bytes at the end of the file (made when missing) the same way: the old
// bytes and the new ones go into a temporary that replaces the file, so after a
// failure or a kill the file holds the whole append or none of it. Costs a copy of
// the file, which suits the small files scripts keep. Appends in one folder, from
// any process, wait for each other (a lock on the folder), so none is lost. A link
// is refused (ELOOP), a read-only file as above. 0, or -1 with errno set.
int file_whole_append(const char *path, const void *data, size_t size);

// --- one copy of the program per per-user folder
// Two copies that each rewrite whole files in one folder would save over each
// other's saves. The first copy that claims the folder holds its lock file until
// it ends (the kernel lets go when it dies); a later copy's claim finds it held,
// and from then on that copy's whole-file saves, wherever they go, fail with
// EBUSY, told by file_whole_strerror. Appends still go: they wait for each other.
// A lock that cannot be taken (the lock file a pipe, a link, a folder or another
// thing than a regular file; a folder it cannot be made in; no locks there)
// turns saves off the same way: nothing could tell another copy runs.
// 1: claimed (or there is no such folder, so nothing can be saved there
// either), 0: another copy holds it, -1: the lock could not be taken.
int file_whole_claim(const char *folder);
enum { FILE_WHOLE_OFF_OTHER_COPY = 1, FILE_WHOLE_OFF_NO_LOCK = 2 };
int file_whole_saves_off();        // 0 while saves go, else why they are off (FILE_WHOLE_OFF_)
const char *file_whole_lock_why();  // why the last claim could not take the lock; "" when it could
void file_whole_unclaim();      // the lock let go and saves on again (tests)
extern const char FILE_WHOLE_LOCK_NAME[];  // "kv2t.lock"
// strerror, except a save refused because saves are off
const char *file_whole_strerror(int err);

// --- after a crash
// Removes the temporaries a process that died during a save left: files of the
// pattern in folder (and up to depth folders below it) that are ours and were last
// written before `before`. name null: any name's; else only name's own. Answers how
// many went.
int file_whole_remove_strays(const char *folder, const char *name, const struct timespec *before, int depth);
const struct timespec *file_whole_process_start();  // when this process started
