// Tagged values and shared reference cells.
#pragma once
#include "forth/ftypes.h"

// Value types. A user type n (a game record) is stored as FORTH_USERTYPE + n;
// every type of FORTH_USERTYPE or more counts as a user type.
enum {
    FORTH_NONE = 0,      // printed "nil"
    FORTH_INT = 1,
    FORTH_FLOAT = 2,
    FORTH_STRING = 3,
    FORTH_FUNC = 4,
    FORTH_WORDREF = 5,   // printed "word"
    FORTH_TOKEN = 6,
    FORTH_TABLE = 7,     // never created
    FORTH_STACK = 8,
    FORTH_REF = 9,
    FORTH_USERTYPE = 10,
};
constexpr int32_t fs_user_type(int32_t n) { return FORTH_USERTYPE + n; }

// One datum: 16 bytes. The back-link belongs to the storage slot, not the
// datum: moving values between slots never moves it. Input-stack entries
// keep their saved parse offset in it instead.
struct fs_value {
    int32_t type;   // FORTH_ type
    uint32_t link;  // back-link: pool index of the cell that refers to this slot, 0 none
    union {
        int32_t i;
        double f;
        char *s;            // owned text
        fs_ref_cell *ref;   // FORTH_REF, FORTH_WORDREF: one count of the cell
        fs_stack *stack;    // owned stack
        fs_cell *token;     // address inside threaded code, borrowed
        fs_native fn;
        void *user;         // game record, borrowed
        void *p;
        uint64_t raw;       // 0 = empty payload
    };
};
static_assert(sizeof(fs_value) == 16, "values are 16 bytes");

// The one shared cell per referent. Lives while count > 0; the referent's
// death only clears target, so every holder sees a stale reference.
struct fs_ref_cell {
    int32_t kind;    // referent's type when made (FORTH_WORDREF for word cells)
    int32_t count;   // reference values holding the cell
    int32_t is_word; // target is an fs_word (else an fs_value slot)
    uint32_t index;  // own index in the pool
    void *target;    // fs_value * or fs_word *; null once the referent is gone
};

// --- building values
FS_INLINE void value_set_int(fs_value *v, int32_t n) { v->type = FORTH_INT; v->raw = (uint32_t)n; }
FS_INLINE void value_set_float(fs_value *v, double x) { v->type = FORTH_FLOAT; v->f = x; }
FS_INLINE void value_set_nil(fs_value *v) { v->type = FORTH_NONE; v->raw = 0; }
void value_init_string(fs_value *v, const char *bytes, size_t length);  // fresh copy plus NUL; back-link null
int value_init_ref(fs_value *v, fs_value *referent); // 0 or FS_ERR_OUT_OF_MEMORY
int value_init_wordref(fs_value *v, fs_word *word);
fs_ref_cell *value_cell_at(uint32_t index);          // pool lookup; null for 0 or out of range
// The word a word reference names; null for any other value or a word gone.
FS_INLINE fs_word *value_live_word(const fs_value *v) {
    if (v->type != FORTH_WORDREF || !v->ref || !v->ref->target || !v->ref->is_word) return nullptr;
    return static_cast<fs_word *>(v->ref->target);
}

// --- moving and copying
FS_INLINE void value_shift(fs_value *dst, fs_value *src) {
    dst->type = src->type; dst->raw = src->raw; src->type = FORTH_NONE; src->raw = 0;
}
FS_INLINE void value_swap(fs_value *a, fs_value *b) {
    int32_t t = a->type; uint64_t r = a->raw;
    a->type = b->type; a->raw = b->raw; b->type = t; b->raw = r;
}
// dst takes a copy of src (texts and stacks deep, references share the cell);
// dst keeps its back-link and must own nothing. Raises -91, -95 or -89.
void value_copy_slow(fs_system *sys, fs_value *dst, const fs_value *src);
FS_INLINE void value_copy(fs_system *sys, fs_value *dst, const fs_value *src) {
    if (src->type <= FORTH_FLOAT) { dst->type = src->type; dst->raw = src->raw; return; }
    value_copy_slow(sys, dst, src);
}
// Store a copy of src through the reference ref; -89 when the target is gone.
void value_store(fs_system *sys, const fs_value *ref, const fs_value *src);

// --- conversions (numbers fast, the rest out of line)
int32_t value_get_int_slow(const fs_value *v);
double value_get_float_slow(const fs_value *v);
FS_INLINE int32_t value_get_int(const fs_value *v);
FS_INLINE double value_get_float(const fs_value *v) {
    if (FS_LIKELY(v->type == FORTH_FLOAT)) return v->f;
    if (v->type == FORTH_INT) return v->i;
    return value_get_float_slow(v);
}
int32_t value_double_to_int(double x);  // truncation toward zero, saturating; NaN gives 0
FS_INLINE int32_t value_get_int(const fs_value *v) {
    if (FS_LIKELY(v->type == FORTH_INT)) return v->i;
    if (v->type == FORTH_FLOAT) return value_double_to_int(v->f);
    return value_get_int_slow(v);
}
// Text form; a string gives its own text, other types are formatted into *temp
// (see string_set_temp_str). Never null.
const char *value_get_string(const fs_value *v, char **temp);
// The float text form: "%.10f" with trailing zeros and point trimmed. Returns length.
int value_format_float(double x, char *out, size_t out_size);
bool value_payload_empty(const fs_value *v);

// --- releasing
int value_unref(fs_value *v);       // 0, or FS_ERR_BAD_REFERENCE when v holds no cell
int value_unwordref(fs_value *v);
void value_clean_slow(fs_value *v, int detach);
// Releases the payload by type and makes v nil; with detach, references to the
// slot go stale.
FS_INLINE void value_clean(fs_value *v, int detach) {
    if (FS_LIKELY(v->type <= FORTH_FLOAT && (!detach || v->link == 0))) { v->type = FORTH_NONE; v->raw = 0; return; }
    value_clean_slow(v, detach);
}
fs_value *value_new_array(int32_t n);            // n nil values; null when out of memory
void value_delete(fs_value *v);                  // clean with detach and free
void value_delete_array(fs_value *values, int32_t n);

// --- reference-cell pool (shared by every system of the process)
uint32_t value_pool_live();  // cells in use, for leak checks in tests
