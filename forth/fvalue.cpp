// Tagged values: copies, conversions, releases, and the pool of shared
// reference cells (indexed by 32 bits so a value stays 16 bytes).
#include "forth/fvalue.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "forth/fdict.h"
#include "forth/fstack.h"
#include "forth/fstring.h"
#include "framework/core/util.h"

namespace {

// Implements tagged values whose owned text and stacks are duplicated on copy, while references
// share one counted cell per referent. The referent stores its cell's index and the cell points
// back, so making a second reference finds the same cell. Either side may go first: a detaching
// clean nulls the cell's target and holders see a dead reference, while the last release zeroes
// the referent's index and recycles the cell. The pool behind the cells is one process-wide
// object.
constexpr uint32_t CHUNK_BITS = 10;
constexpr uint32_t CHUNK = 1u << CHUNK_BITS;

// Cells live in fixed chunks so their addresses never move; index 0 is never used.
struct RefPool {
    // Index 1025 is chunk 1, slot 1: the high bits pick the chunk, the low ten bits the slot.
    std::vector<std::unique_ptr<fs_ref_cell[]>> chunks;
    std::vector<uint32_t> free_list;
    uint32_t next = 1;
    uint32_t live = 0;
};
RefPool pool;

fs_ref_cell *pool_alloc() {
    uint32_t idx;
    if (!pool.free_list.empty()) {
        idx = pool.free_list.back();
        pool.free_list.pop_back();
    } else {
        // Stopping short of the 32-bit limit keeps the index from wrapping to 0, which means no
        // cell.
        if (pool.next >= 0xFFFFFF00u) return nullptr;
        idx = pool.next;
        // Index 1024 is the first to need a second chunk. The counter advances only after the
        // chunk exists, so a failed allocation leaves it unchanged for a later try.
        if ((idx >> CHUNK_BITS) >= pool.chunks.size()) {
            fs_ref_cell *chunk = new (std::nothrow) fs_ref_cell[CHUNK];
            if (!chunk) return nullptr;
            pool.chunks.emplace_back(chunk);
        }
        pool.next++;
    }
    fs_ref_cell *c = &pool.chunks[idx >> CHUNK_BITS][idx & (CHUNK - 1)];
    *c = fs_ref_cell{0, 0, 0, idx, nullptr};
    pool.live++;
    return c;
}

void pool_free(fs_ref_cell *c) {
    c->target = nullptr;
    c->count = 0;
    pool.free_list.push_back(c->index);
    pool.live--;
}

// Drops one count of a cell; at 0 the referent forgets it and it is freed.
void cell_release(fs_ref_cell *c) {
    if (--c->count > 0) return;
    // The back-link must be zeroed before the cell is recycled, or the referent would later find a
    // cell serving something else. The is_word field decides which struct the untyped target is.
    if (c->target) {
        if (c->is_word) static_cast<fs_word *>(c->target)->cell = 0;
        else static_cast<fs_value *>(c->target)->link = 0;
    }
    pool_free(c);
}

}  // namespace

fs_ref_cell *value_cell_at(uint32_t index) {
    // This checks the range only: an index already on the free list still yields its cell.
    if (index == 0 || index >= pool.next) return nullptr;
    return &pool.chunks[index >> CHUNK_BITS][index & (CHUNK - 1)];
}

uint32_t value_pool_live() { return pool.live; }

// Overwrites the slot without releasing anything, so it must own nothing beforehand. Failed
// allocation leaves nil and raises no error.
void value_init_string(fs_value *v, const char *bytes, size_t length) {
    char *s = static_cast<char *>(std::malloc(length + 1));
    v->link = 0;
    if (!s) { value_set_nil(v); return; }
    if (length) std::memcpy(s, bytes, length);
    s[length] = 0;
    v->type = FORTH_STRING;
    v->s = s;
}

// The slot's shared cell, its count raised; null when out of memory.
static fs_ref_cell *value_new_ref(fs_value *referent) {
    if (!referent) return nullptr;
    if (referent->link) {
        fs_ref_cell *c = value_cell_at(referent->link);
        if (c) { c->count++; return c; }
    }
    fs_ref_cell *c = pool_alloc();
    if (!c) return nullptr;
    // The kind is recorded once and does not follow later changes of the slot's type.
    c->kind = referent->type;
    c->count = 1;
    c->target = referent;
    referent->link = c->index;
    return c;
}

// The same for a word (the cell is kept in the word).
static fs_ref_cell *value_new_wordref(fs_word *word) {
    if (!word) return nullptr;
    if (word->cell) {
        fs_ref_cell *c = value_cell_at(word->cell);
        if (c) { c->count++; return c; }
    }
    fs_ref_cell *c = pool_alloc();
    if (!c) return nullptr;
    c->kind = FORTH_WORDREF;
    c->is_word = 1;
    c->count = 1;
    c->target = word;
    word->cell = c->index;
    return c;
}

// A null referent is also reported as out of memory, with v left nil.
int value_init_ref(fs_value *v, fs_value *referent) {
    fs_ref_cell *c = value_new_ref(referent);
    v->link = 0;
    if (!c) { value_set_nil(v); return FS_ERR_OUT_OF_MEMORY; }
    v->type = FORTH_REF;
    v->raw = 0;
    v->ref = c;
    return 0;
}

int value_init_wordref(fs_value *v, fs_word *word) {
    fs_ref_cell *c = value_new_wordref(word);
    v->link = 0;
    if (!c) { value_set_nil(v); return FS_ERR_OUT_OF_MEMORY; }
    v->type = FORTH_WORDREF;
    v->raw = 0;
    v->ref = c;
    return 0;
}

void value_copy_slow(fs_system *sys, fs_value *dst, const fs_value *src) {
    // For owning types this briefly aliases the source's pointer, so each branch below must
    // replace it or set nil before raising, since the raise may not return. Otherwise both values
    // would free the same memory.
    dst->type = src->type;
    dst->raw = src->raw;
    switch (src->type) {
    case FORTH_STRING: {
        const char *s = src->s ? src->s : "";
        size_t n = std::strlen(s);
        char *copy = static_cast<char *>(std::malloc(n + 1));
        if (!copy) { value_set_nil(dst); fs_throw_it(sys, FS_ERR_OUT_OF_MEMORY); return; }
        std::memcpy(copy, s, n + 1);
        dst->s = copy;
        return;
    }
    case FORTH_STACK: {
        fs_stack *copy = src->stack ? stack_copy(sys, src->stack) : nullptr;
        if (!copy) { value_set_nil(dst); fs_throw_it(sys, FS_ERR_INTERNAL); return; }
        dst->stack = copy;
        return;
    }
    case FORTH_REF:
    case FORTH_WORDREF: {
        fs_ref_cell *c = src->ref;
        if (!c) { value_set_nil(dst); fs_throw_it(sys, FS_ERR_BAD_REFERENCE); return; }
        // The copy holds its own count even of a dead cell, so counts stay balanced.
        c->count++;
        if (!c->target) fs_throw_it(sys, FS_ERR_BAD_REFERENCE);
        return;
    }
    default:
        // Functions, tokens and user records are borrowed, so the bits copied above suffice.
        return;
    }
}

void value_store(fs_system *sys, const fs_value *ref, const fs_value *src) {
    struct Temp {
        fs_value v{};
        ~Temp() { value_clean(&v, 0); }
    } tmp;
    // Copy before cleaning the target: src may be the target itself, whose text the clean would
    // free.
    value_copy(sys, &tmp.v, src);
    if (ref->type == FORTH_REF && ref->ref && ref->ref->target && !ref->ref->is_word) {
        fs_value *target = static_cast<fs_value *>(ref->ref->target);
        // No detach here, so existing references to the slot stay live and see the new contents.
        value_clean(target, 0);
        target->type = tmp.v.type;
        target->raw = tmp.v.raw;
        // The payload now belongs to the target; nil keeps the destructor from releasing it.
        value_set_nil(&tmp.v);
        return;
    }
    fs_throw_it(sys, FS_ERR_BAD_REFERENCE);
}

int32_t value_double_to_int(double x) { return sat_i32(x); }

// Integer 0 and 0.0 count as empty, but -0.0 does not because its sign bit is set. Allocated text
// is non-empty whatever it contains.
bool value_payload_empty(const fs_value *v) { return v->raw == 0; }

static bool ref_live(const fs_value *v) { return v->ref && v->ref->target; }

int32_t value_get_int_slow(const fs_value *v) {
    switch (v->type) {
    case FORTH_INT: return v->i;
    case FORTH_FLOAT: return value_double_to_int(v->f);
    case FORTH_STRING: {
        if (!v->s) return 0;
        errno = 0;
        // Parses a leading decimal number: "12ab" gives 12, "x" gives 0, and "3000000000" is
        // clamped to 2147483647.
        long long n = std::strtoll(v->s, nullptr, 10);
        if (n > INT32_MAX) return INT32_MAX;
        if (n < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(n);
    }
    case FORTH_REF:
    case FORTH_WORDREF: return ref_live(v) ? 1 : 0;
    default: return v->raw != 0 ? 1 : 0;
    }
}

double value_get_float_slow(const fs_value *v) {
    switch (v->type) {
    case FORTH_INT: return v->i;
    case FORTH_FLOAT: return v->f;
    // Exponents count here, so "1e3" gives 1000.0, while the integer conversion stops at the e and
    // gives 1.
    case FORTH_STRING: return v->s ? std::strtod(v->s, nullptr) : 0.0;
    case FORTH_REF:
    case FORTH_WORDREF: return ref_live(v) ? 1.0 : 0.0;
    default: return v->raw != 0 ? 1.0 : 0.0;
    }
}

int value_format_float(double x, char *out, size_t out_size) {
    // %.10f of a large double runs past 300 characters: format whole, then trim.
    char buf[400];
    int n = std::snprintf(buf, sizeof buf, "%.10f", x);
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof buf)) n = sizeof buf - 1;
    // 1.5 prints as "1.5000000000" and becomes "1.5"; 2.0 loses its zeros, then its point.
    // Requiring a point leaves "inf" untouched.
    if (n > 1 && std::memchr(buf, '.', n)) {
        while (n > 1 && buf[n - 1] == '0') n--;
        if (n > 1 && buf[n - 1] == '.') n--;
        buf[n] = 0;
    }
    // With no room, out is untouched and the trimmed length is returned. Otherwise the result is
    // the length written: "1.25" into 3 bytes gives "1." and 2.
    if (out_size == 0) return n;
    size_t m = static_cast<size_t>(n) < out_size ? n : out_size - 1;
    std::memcpy(out, buf, m);
    out[m] = 0;
    return static_cast<int>(m);
}

const char *value_get_string(const fs_value *v, char **temp) {
    char buf[400];
    switch (v->type) {
    // This text still belongs to v and lasts only until v is cleaned or overwritten.
    case FORTH_STRING: return v->s ? v->s : "";
    case FORTH_INT: std::snprintf(buf, sizeof buf, "%d", v->i); break;
    case FORTH_FLOAT: value_format_float(v->f, buf, sizeof buf); break;
    case FORTH_REF:
    case FORTH_WORDREF: std::snprintf(buf, sizeof buf, "%p", v->ref ? v->ref->target : nullptr); break;
    default: return "";
    }
    const char *r = string_set_temp_str(temp, buf, 1);
    return r ? r : "";
}

int value_unref(fs_value *v) {
    if (!v || (v->type != FORTH_REF && v->type != FORTH_WORDREF) || !v->ref) return FS_ERR_BAD_REFERENCE;
    cell_release(v->ref);
    // The type stays a reference with an empty payload, so a second call reports a bad reference
    // and a later clean releases nothing twice.
    v->raw = 0;
    return 0;
}

int value_unwordref(fs_value *v) { return value_unref(v); }

void value_clean_slow(fs_value *v, int detach) {
    if (detach && v->link) {
        fs_ref_cell *c = value_cell_at(v->link);
        // The cell itself is not freed here: its remaining holders own it, and the last release
        // recycles it.
        if (c) c->target = nullptr;
        v->link = 0;
    }
    switch (v->type) {
    case FORTH_STRING: std::free(v->s); break;
    case FORTH_REF:
    case FORTH_WORDREF:
        if (v->ref) cell_release(v->ref);
        break;
    case FORTH_STACK:
        if (v->stack) stack_delete(v->stack);
        break;
    default: break;
    }
    v->type = FORTH_NONE;
    v->raw = 0;
}

fs_value *value_new_array(int32_t n) {
    if (n <= 0) return nullptr;
    // Zeroed memory is already valid: type 0 is nil and link 0 means no cell.
    return static_cast<fs_value *>(std::calloc(static_cast<size_t>(n), sizeof(fs_value)));
}

void value_delete(fs_value *v) {
    if (!v) return;
    value_clean(v, 1);
    std::free(v);
}

void value_delete_array(fs_value *values, int32_t n) {
    if (!values) return;
    // Detaching each slot first matters because a surviving cell would otherwise point into freed
    // memory and write there on its last release.
    for (int32_t i = 0; i < n; i++) value_clean(&values[i], 1);
    std::free(values);
}
