// Small engine utilities: hex dump, atomics, saturating conversions, checked path joins.
// No SDL here: the script system links this too.
#pragma once
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

// --- hex dump to stdout
void hexdump_ex(const char *title, const void *bytes, int size, int per_row);  // per_row clamped to 1..28
void hexdump(const char *title, const void *bytes, int size);

// --- atomics over one 32-bit word
int compare_and_swap(std::atomic<int32_t> *word, int32_t expected, int32_t desired);
void spinlock_init(std::atomic<int32_t> *word);
void spinlock_lock(std::atomic<int32_t> *word);
void spinlock_unlock(std::atomic<int32_t> *word);

// --- saturating float-to-integer conversions for outside values (NaN gives 0)
inline int32_t sat_i32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}
inline int64_t sat_i64(double v) {
    if (!(v == v)) return 0;
    if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}
inline int32_t sat_floor_i32(double v) { return sat_i32(std::floor(v)); }
// std::fmod(v, 1.0f), bit for bit, without the library call for ordinary values: below
// 2^23 the truncated value is exact and so is the difference; the sign follows v, zero too.
inline float fmod_one(float v) {
    if (!(std::fabs(v) < 8388608.0f)) return std::fmod(v, 1.0f);
    return std::copysign(v - static_cast<float>(static_cast<int32_t>(v)), v);
}

// --- the one checked join for names that come from scripts or files
enum {
    PATH_OK = 1,
    PATH_ERR_NULL = -1,       // no buffer or no name
    PATH_ERR_ABSOLUTE = -2,   // name starts with '/'
    PATH_ERR_PARENT = -3,     // a ".." component
    PATH_ERR_BACKSLASH = -4,  // a '\' anywhere
    PATH_ERR_TOO_LONG = -5,   // result would not fit
    PATH_ERR_EMPTY = -6,      // empty name where one is needed
    PATH_ERR_LINK = -7,       // a component below the folder is a symbolic link
    PATH_ERR_TEMP = -8,       // ends as the temporaries of whole saves do, which start-up removes
};
// True when name is safe to put below a folder: relative, no "..", no backslash.
int path_name_check(const char *name);
// out = folder + name after path_name_check; never writes a cut name. Returns PATH_OK or a PATH_ERR_.
int path_join(char *out, size_t out_size, const char *folder, const char *name);
// path_join for names that must stay inside the folder: also refused when a
// component of the name below the folder is a link (the folder itself may be one).
int path_join_inside(char *out, size_t out_size, const char *folder, const char *name);
// PATH_ERR_TEMP for a name ending in ".tmp-" and six letters or digits, else PATH_OK.
int path_temp_check(const char *name);
const char *path_error_text(int code);
