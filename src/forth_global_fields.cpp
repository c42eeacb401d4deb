// Raw field words over game records, value printing, the call trace and the
// user-type check. Records are reached little-endian at byte offsets that are
// checked against the record size the host registered for the user type.
#include "src/forth_global_fields.h"

#include <iterator>

#include <algorithm>
#include <cstring>
#include <string>

#include "src/forth_global.h"

// Used before their definitions below.
static int forth_record_ok(int32_t n, const void *record);
// The default cut of 0 is declared here only, so `.` prints a text whole while the report paths
// pass their own limit.
static void print_stack_item(fs_system *sys, int32_t offset, size_t cut = 0);
static void word_rdump(fs_system *sys);
static void rdump(fs_system *sys, size_t cut);

namespace {

// Indexed by user index, so the order is fixed by the type numbers: index 4 must stay "tile". The
// length 7 is repeated as bounds in forth_usertype_name and forth_word_typechk, which have to
// change with it.
const char *const usertype_names[7] = {"none", "thing", "character", "synthfx", "tile", "character_mod", "particle"};

// Sizes and printers per user index; set by the host, cleared by forth_fields_reset.
int32_t record_sizes[FORTH_USER_TYPES];
// A null entry means the generic "<name:address>" form is printed instead.
forth_user_printer user_printers[FORTH_USER_TYPES];
// A null entry lets every non-null record of that type through.
forth_record_check record_checks[FORTH_USER_TYPES];
// A null entry means no one is told about writes to that type.
forth_record_stored record_stores[FORTH_USER_TYPES];

// Negative for the core types, which lie below FORTH_USERTYPE. With user types starting at 10,
// type 12 gives 2, a "character".
int32_t user_index(int32_t type) { return type - FORTH_USERTYPE; }
// Guards each access to the four per-type tables, because an index may come out negative or past
// the last slot.
bool known_index(int32_t n) { return n >= 0 && n < FORTH_USER_TYPES; }

// Copies the name into a string, so callers can change it, as field_at does when it upper-cases
// one.
std::string type_name(fs_system *s, int32_t type) { return forth_usertype_name(s, type); }

// Pops the offset and then the record value, checks that the record exists
// and that width bytes at the offset lie inside it; aborts otherwise.
// Returns the field's first byte, or null after an abort outside a run;
// room receives the bytes from the field to the end of the record, index the
// record's user index.
unsigned char *field_at(fs_system *s, int32_t width, int32_t *room = nullptr, int32_t *index = nullptr) {
    // Checked before anything is popped, so an underflow leaves the operands in place for the
    // error report.
    if (fs_depth(s) < 2) { fs_throw_it(s, FS_ERR_UNDERFLOW); return nullptr; }
    int32_t off = fs_pop_int(s);
    fs_value *v = fs_get_value(s, -1);
    int32_t type = v->type;
    // A core value such as an int counts as having no record and ends in the same abort as a null
    // one. Type and pointer are copied out here because v points at the stack entry that the next
    // line pops.
    void *rec = type >= FORTH_USERTYPE ? v->user : nullptr;
    fs_pop(s);
    if (!rec) { fs_host_abort(s, "NULL pointer"); return nullptr; }
    int32_t n = user_index(type);
    // Runs before the size check, so a record the host no longer accepts is reported as such even
    // when the offset is also wrong.
    if (!forth_record_ok(n, rec)) {
        std::string name = type_name(s, type);
        // Upper-cases ASCII letters only, turning "tile" into the "NULL TILE" message.
        for (char &c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        fs_host_abort(s, "NULL %s\n", name.c_str());
        return nullptr;
    }
    // A type without a registered size counts as 0 bytes, so the range test below refuses every
    // field of it.
    int32_t size = known_index(n) ? record_sizes[n] : 0;
    // The sum is taken in 64 bits, since an offset near INT32_MAX plus the width would overflow
    // 32. With a 40-byte record and width 4, offset 36 passes (40 > 40 is false) and 37 is
    // refused.
    if (off < 0 || static_cast<int64_t>(off) + width > size) {
        fs_host_abort(s, "field offset %d (%d bytes) outside the %s record (%d bytes)\n", off, width,
                      type_name(s, type).c_str(), size);
        return nullptr;
    }
    if (room) *room = size - off;
    if (index) *index = n;
    return static_cast<unsigned char *>(rec) + off;
}

// Script offsets need not be aligned for T, so load and save copy bytes instead of dereferencing a
// cast pointer.
template <class T> T load(const unsigned char *p) { T x; std::memcpy(&x, p, sizeof x); return x; }
template <class T> void save(unsigned char *p, T x) { std::memcpy(p, &x, sizeof x); }

// Tells the host a field of a record of user index n was written.
void stored(int32_t n, const unsigned char *p) {
    // Called after the bytes are in place, so the callback sees the new value at p.
    if (known_index(n) && record_stores[n]) record_stores[n](p);
}

// Fetches: ( rec off -- n )
template <class T> void fetch_int(fs_system *s) {
    // The cast to int32_t widens according to T: a byte 0xFF read as int8_t pushes -1, and 0xFFFF
    // read as uint16_t pushes 65535. Nothing is pushed when field_at has aborted.
    if (unsigned char *p = field_at(s, sizeof(T))) fs_push_int(s, static_cast<int32_t>(load<T>(p)));
}
// Stores: ( n rec off -- ), the value popped only after the record check.
template <class T> void store_int(fs_system *s) {
    int32_t index = -1;
    unsigned char *p = field_at(s, sizeof(T), nullptr, &index);
    // After a refused record the value to store is still on the stack, but the offset and the
    // record are gone.
    if (!p) return;
    int32_t n = fs_pop_int(s);
    // Narrowing keeps the low bits: 300 stored through int8_t becomes 44.
    save<T>(p, static_cast<T>(n));
    stored(index, p);
}

void word_fetch8(fs_system *s) {
    // the low 32 bits of a 64-bit field give back what 8! stored
    if (unsigned char *p = field_at(s, 8)) fs_push_int(s, static_cast<int32_t>(static_cast<uint32_t>(load<uint64_t>(p))));
}
void word_store8(fs_system *s) {
    int32_t index = -1;
    unsigned char *p = field_at(s, 8, nullptr, &index);
    if (!p) return;
    // The int is sign-extended, so -1 fills all eight bytes with 0xFF, and 8@ gets -1 back from
    // the low half.
    int64_t n = fs_pop_int(s);
    save<int64_t>(p, n);
    stored(index, p);
}

void word_fetchf(fs_system *s) {
    // The four bytes are taken as a float as they stand, with no conversion from an integer field.
    if (unsigned char *p = field_at(s, 4)) fs_push_float(s, load<float>(p));
}
void word_storef(fs_system *s) {
    int32_t index = -1;
    unsigned char *p = field_at(s, 4, nullptr, &index);
    if (!p) return;
    double x = fs_pop_float(s);
    // The field holds single precision, so f@ may return a slightly different number than was
    // stored.
    save<float>(p, static_cast<float>(x));
    stored(index, p);
}

void word_fetchh(fs_system *s) {
    unsigned char *p = field_at(s, sizeof(fs_handle));
    if (!p) return;
    fs_handle h = load<fs_handle>(p);
    // An empty field reads as the int 0, not as a handle value, so a script can test it like any
    // other number.
    if (h == 0) fs_push_int(s, 0);
    else fs_push_handle(s, h);
}
void word_storeh(fs_system *s) {
    int32_t index = -1;
    unsigned char *p = field_at(s, sizeof(fs_handle), nullptr, &index);
    if (!p) return;
    // field_at has vouched only for the offset and the record it popped; the handle below them
    // needs its own check.
    if (fs_depth(s) < 1) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    fs_handle h = fs_pop_handle(s);  // 0 for an empty payload, -89 for a stale word
    save<fs_handle>(p, h);
    stored(index, p);
}

void word_fetchs(fs_system *s) {
    int32_t room = 0;
    // Width 1 demands that at least one byte lies inside the record. At offset 30 of a 40-byte
    // record room is 10, so the scan below reads no further than those 10 bytes.
    unsigned char *p = field_at(s, 1, &room);
    if (!p) return;
    // the text ends at its NUL or at the end of the record, whichever comes first
    const char *text = reinterpret_cast<const char *>(p);
    fs_push_string_span(s, text, strnlen(text, static_cast<size_t>(room)));
}

// $! ( s rec off -- ): the text is popped before the record check.
constexpr int32_t FIELD_TEXT_BYTES = 40;
void word_stores(fs_system *s) {
    if (fs_depth(s) < 3) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    // Copied while the value is still on the stack, because the pop below may release the text.
    std::string text = fs_get_str(s, -3);
    fs_rotl(s, -1, 3);  // text to the top
    fs_pop(s);
    int32_t index = -1;
    // The whole 40-byte field must fit, however short the text: in a 100-byte record offset 60 is
    // the last one accepted.
    unsigned char *p = field_at(s, FIELD_TEXT_BYTES, nullptr, &index);
    if (!p) return;
    char field[FIELD_TEXT_BYTES] = {};
    // At most 40 bytes are copied and the last is then overwritten with NUL, so 39 bytes of a long
    // text survive. The field starts zeroed, which pads a short text.
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), FIELD_TEXT_BYTES));
    field[FIELD_TEXT_BYTES - 1] = 0;
    // All 40 bytes are written, so nothing of a longer earlier text remains behind the new one.
    std::memcpy(p, field, FIELD_TEXT_BYTES);
    stored(index, p);
}

void word_dot(fs_system *s) {
    if (fs_depth(s) < 1) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    // Printed before the pop, since the printer reads the value from its stack entry.
    print_stack_item(s, -1);
    fs_pop(s);
}

// Several names share one width but not always one sign rule: w@ reads 16 bits unsigned while 2@
// reads them signed, and c@ and 1@ are both signed. Swapping one for the other changes what
// scripts see for values with the top bit set.
const fs_func_row field_rows[] = {
    // field words
    {"f!", word_storef, 0},
    {"i!", store_int<int32_t>, 0},
    {"c!", store_int<int8_t>, 0},
    {"w!", store_int<int16_t>, 0},
    {"f@", word_fetchf, 0},
    {"i@", fetch_int<int32_t>, 0},
    {"c@", fetch_int<int8_t>, 0},
    {"w@", fetch_int<uint16_t>, 0},
    {"h!", word_storeh, 0},
    {"h@", word_fetchh, 0},
    {"1@", fetch_int<int8_t>, 0},
    {"1!", store_int<int8_t>, 0},
    {"2@", fetch_int<int16_t>, 0},
    {"2!", store_int<int16_t>, 0},
    {"4@", fetch_int<int32_t>, 0},
    {"4!", store_int<int32_t>, 0},
    {"8@", word_fetch8, 0},
    {"8!", word_store8, 0},
    {"$!", word_stores, 0},
    {"$@", word_fetchs, 0},
    // printing
    {".s", forth_show_stack, 0},
    {".", word_dot, 0},
    {"rdump", word_rdump, 0},
};

}  // namespace

// ---------------------------------------------------------------- host set-up

void forth_fields_reset() {
    // With all sizes at 0 the field words refuse every user type until the host registers its
    // records again.
    std::fill(std::begin(record_sizes), std::end(record_sizes), 0);
    std::fill(std::begin(user_printers), std::end(user_printers), nullptr);
    // The checks and write callbacks are dropped as well, so no function pointer registered
    // earlier is called after a reset.
    std::fill(std::begin(record_checks), std::end(record_checks), nullptr);
    std::fill(std::begin(record_stores), std::end(record_stores), nullptr);
}

void forth_set_record_stored(int32_t n, forth_record_stored fn) {
    // An index outside the table is ignored without an error; a null fn switches the callback off
    // again.
    if (known_index(n)) record_stores[n] = fn;
}

void forth_set_record_check(int32_t n, forth_record_check fn) {
    // Replaces any earlier check for the type; null returns to accepting every non-null record.
    if (known_index(n)) record_checks[n] = fn;
}

static int forth_record_ok(int32_t n, const void *record) {
    if (!record) return 0;
    // The index test must come first because it protects the array reads. An index outside the
    // table passes here, but field_at still refuses it through its size of 0.
    return !known_index(n) || !record_checks[n] || record_checks[n](record);
}

void forth_set_record_size(int32_t n, int32_t bytes) {
    // A negative size is stored as 0, so the range arithmetic in field_at can rely on a size that
    // is not negative.
    if (known_index(n)) record_sizes[n] = bytes > 0 ? bytes : 0;
}

// 0 means either that no size was registered or that the index is outside the table.
int32_t forth_get_record_size(int32_t n) { return known_index(n) ? record_sizes[n] : 0; }

void forth_set_user_printer(int32_t n, forth_user_printer fn) {
    if (known_index(n)) user_printers[n] = fn;
}

// ---------------------------------------------------------------- printing

const char *forth_usertype_name(fs_system *s, int32_t type) {
    int32_t n = user_index(type);
    // Only the first seven user types have names here; later user types and all core types take
    // theirs from the system.
    if (n >= 0 && n < 7) return usertype_names[n];
    return fs_get_type_name(s, type);
}

static void forth_print_user(fs_system *s, int32_t type, int32_t offset) {
    void *rec = fs_get_value(s, offset)->user;
    int32_t n = user_index(type);
    // The printer gets non-null records only. A null one falls through to the generic form, which
    // prints the pointer without reading it.
    if (rec && known_index(n) && user_printers[n]) {
        user_printers[n](s, type, rec);
        return;
    }
    fs_host_printf(s, "<%s:%p> ", type_name(s, type).c_str(), rec);
}

// One data-stack entry; a text longer than cut (0: no cut) shows its first cut
// bytes and its length.
static void print_stack_item(fs_system *s, int32_t offset, size_t cut) {
    fs_value *v = fs_get_value(s, offset);
    switch (v->type) {
    case FORTH_INT:
        fs_host_printf(s, "%d ", v->i);
        return;
    case FORTH_FLOAT: {
        char buf[48];
        value_format_float(v->f, buf, sizeof buf);
        fs_host_printf(s, "%s ", buf);
        return;
    }
    case FORTH_STRING: {
        const char *t = v->s ? v->s : "";
        // With cut 0 the length is not measured and n stays 0, so the test below picks the full
        // form. With cut 300, a 300-byte text prints whole and a 500-byte one prints its first 300
        // bytes and "(500 bytes)".
        size_t n = cut ? std::strlen(t) : 0;
        if (n > cut) fs_host_printf(s, "\"%.*s...\" (%zu bytes) ", static_cast<int>(cut), t, n);
        else fs_host_printf(s, "\"%s\" ", t);
        return;
    }
    case FORTH_FUNC:
        fs_host_puts(s, "<func> ");
        return;
    case FORTH_WORDREF: {
        fs_ref_cell *c = v->ref;
        // A word reference must lead to a live word before its name is read; otherwise this
        // throws, unlike a broken value reference, which prints as nil.
        if (!c || !c->target || !c->is_word) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
        fs_host_printf(s, "<word:%s> ", dict_get_name(static_cast<fs_word *>(c->target)));
        return;
    }
    case FORTH_STACK:
        fs_host_printf(s, "<stack:%d/%d> ", stack_depth(v->stack), v->stack->size);
        return;
    case FORTH_REF: {
        fs_ref_cell *c = v->ref;
        // t stays null when the cell is missing, its target is gone or it refers to a word, so the
        // value's type is read only from a real target.
        const fs_value *t = c && c->target && !c->is_word ? static_cast<const fs_value *>(c->target) : nullptr;
        if (t && t->type == FORTH_STACK && t->stack) {
            fs_host_printf(s, "<stackref:%d/%d> ", stack_depth(t->stack), t->stack->size);
        } else {
            fs_host_printf(s, "<ref:%s> ", t ? type_name(s, t->type).c_str() : "nil");
        }
        return;
    }
    default:
        break;
    }
    // User types are open-ended numbers and cannot be switch cases, so they are picked out by
    // range after the core types.
    if (v->type >= FORTH_USERTYPE) {
        forth_print_user(s, v->type, offset);
        return;
    }
    fs_host_printf(s, "<%s:%p> ", type_name(s, v->type).c_str(), v->p);
}

static void show_stack(fs_system *s, size_t cut) {
    fs_host_puts(s, "[ ");
    // The depth is read once, and entries are printed in place by positive position, so the stack
    // is neither popped nor copied.
    int32_t depth = fs_depth(s);
    for (int32_t k = 1; k <= depth; k++) print_stack_item(s, k, cut);
    fs_host_puts(s, "] ");
}

void forth_show_stack(fs_system *s) { show_stack(s, 0); }

// rdump: the call trace.
static void word_rdump(fs_system *s) { rdump(s, 0); }

static void rdump(fs_system *s, size_t cut) {
    fs_host_puts(s, "\nCALL TRACE:\n");
    std::string last = fs_get_last_token(s);
    if (!last.empty()) fs_host_printf(s, "  <RUN>: %s\n", last.c_str());
    // the bottom entry, the outermost return address, is left out
    int32_t depth = fs_rdepth(s);
    for (int32_t k = 2; k <= depth; k++) {
        // Each return-stack entry is copied to the data stack for printing, which needs one free
        // slot. A full data stack ends the trace with an overflow error.
        if (fs_space(s) < 1) { fs_throw_it(s, FS_ERR_OVERFLOW); return; }
        fs_r_pick(s, k);
        fs_value *v = fs_get_value(s, -1);
        if (v->type == FORTH_TOKEN) {
            const fs_word *caller = v->token ? vm_token_caller(v->token) : nullptr;
            if (caller) {
                fs_host_printf(s, "  <token>: %s\n", dict_get_name(caller));
            } else if (v->token && v->token->w) {
                fs_host_printf(s, "  <internal>: %s\n", dict_get_name(v->token->w));
            } else {
                fs_host_puts(s, "  <internal>: ???\n");
            }
        } else {
            fs_host_printf(s, "  <%s>: ", type_name(s, v->type).c_str());
            print_stack_item(s, -1, cut);
            fs_host_puts(s, "\n");
        }
        // Removes the copy from fs_r_pick, so the data stack has its old depth before the next
        // entry; v is not used past this point.
        fs_pop(s);
    }
    // The word running now has no entry in the loop above, so it is added last.
    if (s->current) fs_host_printf(s, "  <func>: %s\n", dict_get_name(s->current));
}

void forth_show_return_stack(fs_system *s) { word_rdump(s); }

void forth_report_stacks(fs_system *s) {
    // The same limit goes to both listings, since long texts can sit on the return stack too.
    show_stack(s, FORTH_REPORT_TEXT_MAX);
    rdump(s, FORTH_REPORT_TEXT_MAX);
}

void forth_word_typechk(fs_system *s) {
    if (fs_depth(s) < 2) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    // Only the wanted index is popped; the value under test stays on the stack for the word that
    // follows.
    int32_t n = fs_pop_int(s);
    int32_t got = fs_get_type(s, -1);
    // Added in 64 bits because n is any int a script supplies: 2147483647 gives 2147483657, which
    // would overflow 32 bits.
    int64_t want = static_cast<int64_t>(n) + FORTH_USERTYPE;
    if (got == want) return;
    // Both sides must be among the seven named types for the short message; otherwise the type
    // numbers are printed too.
    if (got >= FORTH_USERTYPE && got <= FORTH_USERTYPE + 6 && n >= 0 && n <= 6) {
        fs_host_abort(s, "INVALID TYPE (got %s, want %s)\n", usertype_names[got - FORTH_USERTYPE], usertype_names[n]);
        return;
    }
    // Only the upper end needs a limit, as adding a positive base cannot take n below INT32_MIN.
    // The cap affects the message alone, since the comparison has already been made.
    int32_t want32 = want > INT32_MAX ? INT32_MAX : static_cast<int32_t>(want);
    std::string got_name = fs_get_type_name(s, got);
    std::string want_name = fs_get_type_name(s, want32);
    fs_host_abort(s, "INVALID TYPE (got %s [%d], want %s [%d])\n", got_name.c_str(), got, want_name.c_str(), want32);
}

// The rows are a static array, so the returned pointer stays valid for the whole run.
forth_word_table forth_global_fields_words() { return {field_rows, std::size(field_rows)}; }
