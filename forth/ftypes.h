// Shared basics of the script system: forward declarations, the cell of
// threaded code, result and error codes, and the one raise.
#pragma once
#include <cstddef>
#include <cstdint>

struct fs_system;
struct fs_word;
struct fs_dict;
struct fs_stack;
struct fs_value;
struct fs_ref_cell;

#if defined(__GNUC__)
#define FS_INLINE inline __attribute__((always_inline))
#define FS_COLD __attribute__((cold, noinline))
#define FS_LIKELY(x) __builtin_expect(!!(x), 1)
#define FS_UNLIKELY(x) __builtin_expect(!!(x), 0)
// Data the inner loop compares against: reached straight, not through the
// table of symbols a shared object could replace (the engine is linked in whole).
#define FS_LOCAL __attribute__((visibility("hidden")))
#else
#define FS_LOCAL
#define FS_INLINE inline
#define FS_COLD
#define FS_LIKELY(x) (x)
#define FS_UNLIKELY(x) (x)
#endif

// A native word: takes the system only; arguments and results travel on the
// data stack, failures are raised with fs_throw_it.
typedef void (*fs_native)(fs_system *sys);

// One cell of threaded code: a word to execute, or an inline operand of the
// pseudo-word before it. Cells are 64 bits wide here, so a double literal
// takes one operand cell and string literals pack 8 bytes per cell.
union fs_cell {
    fs_word *w;
    int64_t i;
    double f;
    uint64_t u;
    char c[8];
    union fs_cell *at;  // a does> child's entry point
};
static_assert(sizeof(fs_cell) == 8, "threaded-code cells are 64 bits");

// A word handle as game records store it: slot index into the handle table
// plus a generation, so a handle to a forgotten word finds nothing. 0 is none.
typedef uint32_t fs_handle;

// Run results (non-negative).
enum {
    FS_RESULT_OK = 0,
    FS_RESULT_EXIT_INNER = 1,
    FS_RESULT_STEP = 2,
    FS_RESULT_PAUSE = 3,
    FS_RESULT_RESET = 4,
    FS_RESULT_BYE = 5,
    FS_RESULT_USER = 6,  // 6 + n: codes thrown by scripts, named "user(n)"
};

// Error codes (negative); names in fs_get_result_string.
enum {
    FS_ERR_ERROR = -80,             // "error"
    FS_ERR_PROTECTED = -81,         // "protected"
    FS_ERR_CONTROL_FLOW = -82,      // "control-flow mismatch"
    FS_ERR_ABORTED = -83,           // "execution aborted"
    FS_ERR_INTERPRET_ONLY = -84,    // "interpret only"
    FS_ERR_NESTED_COMPILE = -85,    // "nested compile"
    FS_ERR_COMPILE_ONLY = -86,      // "compile only"
    FS_ERR_OUT_OF_TEXT = -87,       // "out of text"
    FS_ERR_NULL = -88,              // "null"
    FS_ERR_BAD_REFERENCE = -89,     // "bad reference"
    FS_ERR_BAD_PARAMETER = -90,     // "bad parameter"
    FS_ERR_INTERNAL = -91,          // "internal"
    FS_ERR_UNHANDLED = -92,         // "unhandled"
    FS_ERR_BAD_TYPE = -93,          // "bad type"
    FS_ERR_UNKNOWN_TYPE = -94,      // "unknown type"
    FS_ERR_OUT_OF_MEMORY = -95,     // "out of memory"
    FS_ERR_NOT_FOUND = -96,         // "not found"
    FS_ERR_OUT_OF_BOUNDS = -97,     // "out of bounds"
    FS_ERR_OVERFLOW = -98,          // "overflow"
    FS_ERR_UNDERFLOW = -99,         // "underflow"
    FS_ERR_USER = -100,             // "user": host aborts
};

// Word flags.
enum {
    FS_FLAG_IMMEDIATE = 1,
    FS_FLAG_COMPILE_ONLY = 2,
    FS_FLAG_HIDDEN = 4,
};

// Records code as the system's last result. While a run is active and code
// is not 0 it unwinds to that run's recovery point and does not return;
// otherwise it returns code and the caller carries on with a harmless fallback.
int fs_throw_it(fs_system *sys, int code);
