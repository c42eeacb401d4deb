/*
 * Helpers that share no state: hex dumps to standard output, a lock made of one atomic word, and
 * checks on file names joined to a folder. path_join runs path_name_check before it copies
 * anything; path_join_inside builds on path_join and then looks on disk for links. Neither calls
 * path_temp_check, so a caller that wants that rule must ask for it. The path functions answer
 * with a PATH_ code, which path_error_text turns into words.
 */
#include "framework/core/util.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <thread>

void hexdump_ex(const char *title, const void *bytes, int size, int per_row) {
    if (per_row < 1) per_row = 1;
    // col holds 28 characters and a terminator, so a longer row would overrun it.
    if (per_row > 28) per_row = 28;
    if (size < 0) size = 0;
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    if (!p) size = 0;
    if (title) std::printf("%s (%d bytes):\n", title, size);
    char col[29] = {0};
    for (int i = 0; i < size; ++i) {
        if (i % per_row == 0) {
            if (i > 0) std::printf("  %s\n", col);
            std::printf("  %04x ", i);
        }
        std::printf(" %02x", p[i]);
        int c = i % per_row;
        col[c] = (p[i] >= 32 && p[i] <= 126) ? static_cast<char>(p[i]) : '.';
        col[c + 1] = 0;
    }
    // Pads a short last row so its text column lines up: 20 bytes at 16 a row leave 4, so 12 blank
    // cells follow.
    if (size > 0)
        for (int i = size % per_row ? size % per_row : per_row; i < per_row; ++i) std::printf("   ");
    std::printf("  %s\n", col);
}

void hexdump(const char *title, const void *bytes, int size) { hexdump_ex(title, bytes, size, 16); }

int compare_and_swap(std::atomic<int32_t> *word, int32_t expected, int32_t desired) {
    return word->compare_exchange_strong(expected, desired, std::memory_order_acq_rel) ? 1 : 0;
}

void spinlock_init(std::atomic<int32_t> *word) { word->store(0, std::memory_order_release); }

void spinlock_lock(std::atomic<int32_t> *word) {
    for (int spins = 0;; ++spins) {
        // Set again on each try, because a failed exchange stores the value it saw here. The lock
        // is not recursive: a thread that takes it twice spins forever.
        int32_t expected = 0;
        if (word->compare_exchange_weak(expected, 1, std::memory_order_acquire)) return;
        if (spins > 64) std::this_thread::yield();
    }
}

void spinlock_unlock(std::atomic<int32_t> *word) { word->store(0, std::memory_order_release); }

int path_name_check(const char *name) {
    if (!name) return PATH_ERR_NULL;
    if (name[0] == '/') return PATH_ERR_ABSOLUTE;
    for (const char *s = name; *s; ++s)
        if (*s == '\\') return PATH_ERR_BACKSLASH;
    // ".." as a whole component anywhere
    const char *s = name;
    while (*s) {
        const char *e = std::strchr(s, '/');
        size_t n = e ? static_cast<size_t>(e - s) : std::strlen(s);
        // Only a whole component counts: "a/../b" is refused, "a..b" passes.
        if (n == 2 && s[0] == '.' && s[1] == '.') return PATH_ERR_PARENT;
        if (!e) break;
        s = e + 1;
    }
    return PATH_OK;
}

int path_temp_check(const char *name) {
    static constexpr char MARK[] = ".tmp-";
    constexpr size_t MARK_LEN = sizeof MARK - 1, LETTERS = 6;
    const size_t n = name ? std::strlen(name) : 0;
    // "x.tmp-Ab12Z9" has 12 characters, so the mark is compared at 12 - 6 - 5 = 1. A null name
    // counts as length 0 and passes.
    if (n < MARK_LEN + LETTERS || std::memcmp(name + n - LETTERS - MARK_LEN, MARK, MARK_LEN) != 0) return PATH_OK;
    for (size_t i = n - LETTERS; i < n; ++i)
        if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= '0' && name[i] <= '9')))
            return PATH_OK;
    return PATH_ERR_TEMP;
}

// No separator is added, so a non-empty folder has to end in '/'. out must not overlap folder or
// name, since it is emptied before they are read; a later failure leaves it empty.
int path_join(char *out, size_t out_size, const char *folder, const char *name) {
    if (!out || out_size == 0) return PATH_ERR_NULL;
    out[0] = 0;
    int r = path_name_check(name);
    if (r != PATH_OK) return r;
    if (!folder) folder = "";
    size_t a = std::strlen(folder), b = std::strlen(name);
    if (a + b + 1 > out_size) return PATH_ERR_TOO_LONG;
    std::memcpy(out, folder, a);
    std::memcpy(out + a, name, b + 1);
    return PATH_OK;
}

int path_join_inside(char *out, size_t out_size, const char *folder, const char *name) {
    int r = path_join(out, out_size, folder, name);
    if (r != PATH_OK) return r;
    // Each prefix ending where a component of the name ends; a missing one ends the
    // walk, since nothing below it exists to lead anywhere.
    size_t start = std::strlen(folder ? folder : ""), n = std::strlen(out);
    // For "data/" and "a/b" this tests "data/a", then "data/a/b"; the folder itself is not
    // examined. lstat is used because stat would follow a link and hide it.
    for (size_t i = start; i <= n; ++i) {
        if (i < n && out[i] != '/') continue;
        if (i == start) continue;
        char c = out[i];
        out[i] = 0;
        struct stat st;
        int got = lstat(out, &st);
        // Put back before the result is judged, so leaving the loop keeps the joined path whole.
        out[i] = c;
        if (got != 0) break;
        if (S_ISLNK(st.st_mode)) {
            out[0] = 0;
            return PATH_ERR_LINK;
        }
    }
    return PATH_OK;
}

const char *path_error_text(int code) {
    switch (code) {
        case PATH_OK: return "ok";
        case PATH_ERR_NULL: return "no file name";
        case PATH_ERR_ABSOLUTE: return "absolute file names are not allowed";
        case PATH_ERR_PARENT: return "'..' is not allowed in file names";
        case PATH_ERR_BACKSLASH: return "backslashes are not allowed in file names";
        case PATH_ERR_TOO_LONG: return "file name too long";
        case PATH_ERR_EMPTY: return "empty file name";
        case PATH_ERR_LINK: return "links are not allowed in file names";
        case PATH_ERR_TEMP: return "names ending like a temporary ('.tmp-' and six letters or digits) are not allowed";
        default: return "bad file name";
    }
}
