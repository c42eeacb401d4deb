// The system record: one complete script machine, its run operations with
// error recovery, registration of native words, and the interface through
// which native code exchanges values with scripts (data-stack offsets:
// -1 top, -2 below it ...; 1 bottom).
#pragma once
#include <atomic>
#include <string>
#include "forth/fcode.h"
#include "forth/fcompile.h"
#include "forth/fdict.h"
#include "forth/fhost.h"
#include "forth/fmachine.h"
#include "forth/fstack.h"
#include "forth/fstring.h"

struct fs_dict_node {
    fs_dict *dict;
    fs_dict_node *next;
};

// One script machine. Filled by fs_sys_init_ex, cleared by fs_sys_exit;
// owned by whoever made it (the game has one). Main thread only.
struct fs_system {
    fs_dict *dict;              // main dictionary
    fs_dict_node *attached;     // shared dictionaries, most recently attached first
    fs_stack data;              // data stack
    fs_stack ret;               // return stack: tokens, loop counters, >r values
    fs_stack ctrl;              // control-flow stack of the compiler
    fs_stack *search;           // search order of vocabulary word references; null until fs_voc_new
    fs_stack input;             // texts being interpreted; link = saved parse offset
    int32_t *input_tok;         // saved token-start offset per input entry (-1 none)
    fs_value current_voc;       // definitions vocabulary: nil global, or a word reference
    fs_cell *ip;                // next cell; written back by the inner loop before every call out
    fs_word *current;           // word running or loaded to run first
    int32_t compiling;          // 1 while compiling
    int32_t code_count;         // cells used in the buffer
    int32_t code_capacity;      // cells allocated
    int32_t last_result;        // code of the last raise, 0 after a reset
    fs_word *building;          // word under construction
    fs_cell *code_buf;          // cell buffer; a definition is open exactly while it exists
    char *temp1;                // temp text slot 1: conversions, type and word names, last token
    char *temp2;                // temp text slot 2: result names
    int32_t step_mode;          // inner function: 0 loop, 1 single step
    int32_t running;            // non-zero while a recovery point is set
    const char *in_text;        // current input text (owned by the top input entry)
    const char *in_pos;         // parse position
    const char *tok_end;        // end of the last token
    const char *tok_start;      // start of the last token
    const ForthHost *host;      // printing, bleeps, clocks, aborts; null = defaults
    // The run budget: bounds set by fs_set_budget, the rest restarted by each run.
    int64_t budget_steps;       // counted steps a run may take; 0 none
    int32_t budget_ms;          // wall-clock milliseconds a run may take; 0 none
    int64_t budget_left;        // counted steps until the next check; the watchdog sets it to 0 (fs_budget_ref)
    int64_t budget_taken;       // what budget_left was set to at the last check
    int64_t budget_used;        // steps counted this run up to the last check
    int64_t budget_deadline;    // steady-clock nanoseconds at which the run is stopped
    int64_t budget_next_poll;   // steady-clock nanoseconds of the next interrupt poll
    size_t string_max;          // the longest text, when set lower than FS_STRING_MAX; 0 that
};

// --- life
int fs_sys_init_ex(fs_system *sys, int32_t data_size, int32_t stack_size, int32_t hash_size);  // 0, -88 or -95
int fs_sys_init(fs_system *sys, int32_t data_size, int32_t stack_size);
int fs_sys_exit(fs_system *sys);

// --- results and names
const char *fs_get_result_string(fs_system *sys, int code);  // temp slot 2
const char *fs_get_type_name(fs_system *sys, int32_t type);   // temp slot 1 for the formatted forms
std::string fs_result_name(int code);                          // owned form

// --- running (every entry goes through the one protected call)
int fs_run(fs_system *sys);   // result code
int fs_step(fs_system *sys);  // one cell: 2
bool fs_is_running(const fs_system *sys);
// Bounds every later run: one that counts more than steps (word entries,
// branches taken, loop ends and native calls) or runs longer than ms aborts with
// "script ran too long"; 0 leaves that bound off (the default). While a run
// goes on the host's interrupt poll is asked about every 50 ms.
// The clock is read by time, not by steps alone: while a timed run goes on a
// watchdog thread empties budget_left every 50 ms, so the next counted step
// checks however slow the words before it were.
void fs_set_budget(fs_system *sys, int64_t steps, int32_t ms);
// The inner loop's, when its count runs out or the watchdog asked: counts the
// steps spent, checks, starts the next chunk. left is the loop's count, one
// less than the steps of budget_taken it has not spent (a poke comes before
// they run out); a native's poll spends none: the steps are the loop's to count.
void fs_budget_check(fs_system *sys, int64_t left);
// budget_left is written by the watchdog too: every access goes through this.
FS_INLINE std::atomic_ref<int64_t> fs_budget_ref(fs_system *sys) { return std::atomic_ref<int64_t>(sys->budget_left); }
// For native loops that may run long (texts, files, map fills): cheap; when the
// watchdog has asked, checks the limit and the interrupt and raises as the
// inner loop does ("script ran too long", "script interrupted").
FS_INLINE void fs_interrupt_poll(fs_system *sys) {
    if (FS_UNLIKELY(fs_budget_ref(sys).load(std::memory_order_relaxed) <= 0) && sys->running)
        fs_budget_check(sys, sys->budget_taken - 1);
}
// The longest text a script may make. fs_string_fits aborts naming the limit
// ("text of N bytes is over the 67108864-byte limit") and returns false when
// length is over it; fs_push_string_span checks it for every text pushed.
constexpr size_t FS_STRING_MAX = size_t{64} << 20;
bool fs_string_fits(fs_system *sys, size_t length);
// A lower limit for this system's texts (0 or anything over FS_STRING_MAX puts
// that back): bounds the work of a run that cannot be trusted, as the fuzz
// harnesses' inputs.
void fs_set_string_max(fs_system *sys, size_t max);
size_t fs_string_max(const fs_system *sys);
int fs_load_word(fs_system *sys, fs_word *w);       // run first by the next run; -88 for null
int fs_load_input(fs_system *sys, const char *text); // interpret text next; -88 null, -98 input full
int fs_load_input_span(fs_system *sys, const char *text, size_t length);
void fs_execute(fs_system *sys, fs_word *w);         // natives now, colon words entered; -89 for null
// Loads text and, unless a run is active, runs it; returns the run's result
// (0 when nested: the text runs when the calling native returns).
int fs_evaluate(fs_system *sys, const char *text);
// Runs fn(sys, user) under a recovery point of its own when no run is active
// (registration at boot, host calls); returns 0 or the code raised.
int fs_protected_call(fs_system *sys, void (*fn)(fs_system *sys, void *user), void *user);
int fs_reset(fs_system *sys);     // also empties the data stack and the search order
int fs_reset_ex(fs_system *sys);

// --- registration into the current definitions vocabulary (-88 null, -85 while compiling, -95)
int fs_register_func(fs_system *sys, const char *name, fs_native fn, uint32_t flags);
// The same with the FS_OP_PRIM_ number whose fast path fn starts with (FS_OP_NATIVE: none).
int fs_register_func_op(fs_system *sys, const char *name, fs_native fn, uint32_t flags, int32_t op);
int fs_register_const(fs_system *sys, const char *name, uint32_t flags);  // copy of the data top (stays)
int fs_register_var(fs_system *sys, const char *name, uint32_t flags);    // value nil
int fs_register_defer(fs_system *sys, const char *name, uint32_t flags);  // target nil
fs_word *fs_last_registered(fs_system *sys);  // newest word of the main dictionary
int fs_register_const_int(fs_system *sys, const char *name, int32_t n);
int fs_register_const_float(fs_system *sys, const char *name, double x);
int fs_register_const_string(fs_system *sys, const char *name, const char *text);

// Table rows, registered in order by one loop. Each returns the number of
// rows registered (all of them unless a registration raised outside a run).
struct fs_func_row { const char *name; fs_native fn; uint32_t flags; int32_t op = FS_OP_NATIVE; };
struct fs_int_row { const char *name; int32_t value; };
struct fs_float_row { const char *name; double value; };
struct fs_string_row { const char *name; const char *value; };
int fs_register_funcs(fs_system *sys, const fs_func_row *rows, size_t n);
int fs_register_ints(fs_system *sys, const fs_int_row *rows, size_t n);
int fs_register_floats(fs_system *sys, const fs_float_row *rows, size_t n);
int fs_register_strings(fs_system *sys, const fs_string_row *rows, size_t n);
template <size_t N> int fs_register_funcs(fs_system *sys, const fs_func_row (&rows)[N]) { return fs_register_funcs(sys, rows, N); }
template <size_t N> int fs_register_ints(fs_system *sys, const fs_int_row (&rows)[N]) { return fs_register_ints(sys, rows, N); }
template <size_t N> int fs_register_floats(fs_system *sys, const fs_float_row (&rows)[N]) { return fs_register_floats(sys, rows, N); }
template <size_t N> int fs_register_strings(fs_system *sys, const fs_string_row (&rows)[N]) { return fs_register_strings(sys, rows, N); }

// --- lookup
fs_word *fs_find_word_handle(fs_system *sys, const char *name);  // search order, then global
fs_word *fs_find_word_span(fs_system *sys, const char *text, size_t length);
fs_word *fs_find_current_word_handle(fs_system *sys, const char *name);  // top of the search order only
void fs_push_word(fs_system *sys, const char *name);                // -96 when not found
int fs_is_push_word(fs_system *sys, const char *name, int push);   // 1 when found

// --- pushing
FS_INLINE void fs_push_int(fs_system *sys, int32_t n);
FS_INLINE void fs_push_float(fs_system *sys, double x);
void fs_push_string(fs_system *sys, const char *text);                      // copy; -88 for null
void fs_push_string_span(fs_system *sys, const char *bytes, size_t length);
fs_value *fs_push_user(fs_system *sys, void *record, int32_t n);           // type 10 + n; null after -98
void fs_push_func(fs_system *sys, fs_native fn);
void fs_push_nil(fs_system *sys);
void fs_push_value(fs_system *sys, const fs_value *v);                      // a copy
void fs_push_word_handle(fs_system *sys, fs_word *w);   // word reference (nil for null or a deleted word)
void fs_push_word_ref(fs_system *sys, fs_word *w);      // the same, a deleted word too; nil for the one being built
void fs_push_handle(fs_system *sys, fs_handle h);       // word reference; -89 when stale
void fs_push_word_xt(fs_system *sys, fs_word *w);       // token of a colon word's code; nil for others
void fs_push_word_data(fs_system *sys, int32_t offset); // reference to the value of the word at offset
void fs_push_word_voc(fs_system *sys, int32_t offset);  // its vocabulary word, nil for global
void fs_push_last_word(fs_system *sys);                 // -96 when none
void fs_push_first_word(fs_system *sys);
void fs_push_next_word(fs_system *sys, int32_t offset);      // next newer, nil at the end
void fs_push_previous_word(fs_system *sys, int32_t offset);  // next older
fs_stack *fs_create_stack(fs_system *sys, int32_t size);     // pushes a new stack value; -97 above FS_STACK_MAX
void fs_index(fs_system *sys, int32_t n);                    // loop counter n (0 innermost); -97

// --- reading (in place)
FS_INLINE fs_value *fs_get_value(fs_system *sys, int32_t offset) { return stack_get_value(sys, &sys->data, offset); }
int32_t fs_get_type(fs_system *sys, int32_t offset);
FS_INLINE int32_t fs_get_int(fs_system *sys, int32_t offset) { return value_get_int(fs_get_value(sys, offset)); }
FS_INLINE double fs_get_float(fs_system *sys, int32_t offset) { return value_get_float(fs_get_value(sys, offset)); }
const char *fs_get_string(fs_system *sys, int32_t offset);  // valid until the value changes or temp slot 1 is reused
std::string fs_get_str(fs_system *sys, int32_t offset);     // owned copy
size_t fs_strlen(fs_system *sys, int32_t offset, const char **text);
void *fs_get_user(fs_system *sys, int32_t offset);          // record of a user value, else null
void *fs_get_user_of(fs_system *sys, int32_t offset, int32_t n);  // only of user type n, else null
fs_native fs_get_func(fs_system *sys, int32_t offset);
fs_cell *fs_get_token(fs_system *sys, int32_t offset);
void *fs_get_void(fs_system *sys, int32_t offset);          // raw payload
int32_t fs_get_ref_type(fs_system *sys, int32_t offset);    // referent type of a live REF, else 0
fs_word *fs_get_word_handle(fs_system *sys, int32_t offset);  // live word reference, else -89
fs_handle fs_get_handle(fs_system *sys, int32_t offset);      // 0 for an empty payload; -89 when not a live word reference
uint32_t fs_get_word_flags(fs_system *sys, int32_t offset);
void fs_set_word_flags(fs_system *sys, int32_t offset, uint32_t flags);
const char *fs_get_word_name(fs_system *sys, int32_t offset);  // temp slot 1
void fs_check_type(fs_system *sys, int32_t offset, int32_t type);  // -93 unless the value has that type

// --- popping (-99 when empty)
FS_INLINE void fs_pop(fs_system *sys) { stack_pop(sys, &sys->data); }
FS_INLINE int32_t fs_pop_int(fs_system *sys);
FS_INLINE double fs_pop_float(fs_system *sys);
const char *fs_pop_string(fs_system *sys);  // copy in temp slot 1, valid until its next use
std::string fs_pop_str(fs_system *sys);     // owned copy
void *fs_pop_user(fs_system *sys);          // record of any user value, else null; pops either way
void *fs_pop_user_of(fs_system *sys, int32_t n);  // record of user type n, else null
fs_word *fs_pop_word_handle(fs_system *sys);      // -89 unless a live word reference
fs_handle fs_pop_handle(fs_system *sys);          // as fs_get_handle, then pops
void fs_remove(fs_system *sys, int32_t n);

// --- stack shuffling
FS_INLINE int32_t fs_depth(const fs_system *sys) { return stack_depth(&sys->data); }
FS_INLINE int32_t fs_rdepth(const fs_system *sys) { return stack_depth(&sys->ret); }
FS_INLINE int32_t fs_space(const fs_system *sys) { return stack_space(&sys->data); }
FS_INLINE void fs_pick(fs_system *sys, int32_t offset);
void fs_pick_ref(fs_system *sys, int32_t offset);
void fs_fetch(fs_system *sys, int32_t offset);   // copy of the referent; -89
void fs_store(fs_system *sys, int32_t ref_offset, int32_t value_offset);
FS_INLINE void fs_swap(fs_system *sys, int32_t a, int32_t b);
void fs_rotl(fs_system *sys, int32_t offset, int32_t n);
void fs_rotr(fs_system *sys, int32_t offset, int32_t n);
bool fs_is_compiling(const fs_system *sys);
bool fs_is_dict_empty(const fs_system *sys);
void fs_func_call(fs_system *sys, fs_native fn);  // -88 for null

// --- stack values (the value at offset must be a stack or a reference to one, else -93)
fs_stack *fs_get_stack(fs_system *sys, int32_t offset);
int32_t fs_stack_depth(fs_system *sys, int32_t offset);
int32_t fs_stack_size(fs_system *sys, int32_t offset);
int32_t fs_stack_space(fs_system *sys, int32_t offset);
void fs_stack_push(fs_system *sys, int32_t offset);   // copy of the data top (which stays)
void fs_stack_pop(fs_system *sys, int32_t offset);    // its top onto the data stack
void fs_stack_pick(fs_system *sys, int32_t offset, int32_t n);
void fs_stack_pick_ref(fs_system *sys, int32_t offset, int32_t n);
void fs_stack_swap(fs_system *sys, int32_t offset, int32_t a, int32_t b);
void fs_stack_swap_out(fs_system *sys, int32_t offset, int32_t n);  // data top <-> entry n
void fs_stack_rotl(fs_system *sys, int32_t offset, int32_t at, int32_t n);
void fs_stack_rotr(fs_system *sys, int32_t offset, int32_t at, int32_t n);
void fs_stack_copy_resized(fs_system *sys, int32_t offset, int32_t size);  // pushes the copy; -97 above FS_STACK_MAX

// --- return stack
void fs_to_r(fs_system *sys);
void fs_r_to(fs_system *sys);
void fs_r_fetch(fs_system *sys);
void fs_r_pick(fs_system *sys, int32_t offset);
void fs_rswap(fs_system *sys);
void fs_exit(fs_system *sys);  // leaves the colon word that called the native, loop counters included

// --- input
int fs_peek_char(fs_system *sys);   // 0 without input
int fs_scan_char(fs_system *sys);
void fs_scan_text(fs_system *sys, const char *delims, const char *ends);  // pushes the next token; -88, -87
const char *fs_get_last_token(fs_system *sys);  // "<no token>" when none; temp slot 1
int32_t fs_get_current_line_number(fs_system *sys);
int32_t fs_input_length(fs_system *sys);
int32_t fs_input_offset(fs_system *sys);
void fs_input_set_offset(fs_system *sys, int32_t offset);  // moves the parse position (clamped)
void fs_clear_input(fs_system *sys);

// --- forget
void fs_forget(fs_system *sys, int32_t offset);
void fs_forget_ex(fs_system *sys, int32_t offset, int anywhere);

// --- vocabularies and the search order
void fs_voc_new(fs_system *sys, int32_t size);
int32_t fs_voc_size(fs_system *sys);
int32_t fs_voc_depth(fs_system *sys);
void fs_voc_pick(fs_system *sys, int32_t offset);
void fs_voc_push(fs_system *sys, int32_t offset);
void fs_voc_pop(fs_system *sys);
void fs_voc_clear(fs_system *sys);
void fs_voc_get_compile(fs_system *sys);
void fs_voc_set_compile(fs_system *sys, int32_t offset);
void fs_voc_clear_compile(fs_system *sys);
fs_word *fs_voc_current(fs_system *sys);  // the definitions vocabulary word, null for global

// --- shared dictionaries
int fs_dict_attach(fs_system *sys, fs_dict *d);
int32_t fs_get_shared_count(fs_system *sys);
void fs_push_last_shared_word(fs_system *sys, int32_t n);
void fs_push_first_shared_word(fs_system *sys, int32_t n);

// --- inline fast paths
FS_INLINE void fs_push_int(fs_system *sys, int32_t n) {
    fs_value *v = stack_push(sys, &sys->data);
    if (FS_LIKELY(v != nullptr)) value_set_int(v, n);
}
FS_INLINE void fs_push_float(fs_system *sys, double x) {
    fs_value *v = stack_push(sys, &sys->data);
    if (FS_LIKELY(v != nullptr)) value_set_float(v, x);
}
FS_INLINE int32_t fs_pop_int(fs_system *sys) {
    fs_stack *st = &sys->data;
    if (FS_UNLIKELY(st->top >= st->size)) { stack_underflow(sys); return 0; }
    fs_value *v = &st->values[st->top];
    int32_t n = value_get_int(v);
    value_clean(v, 1);
    st->top++;
    return n;
}
FS_INLINE double fs_pop_float(fs_system *sys) {
    fs_stack *st = &sys->data;
    if (FS_UNLIKELY(st->top >= st->size)) { stack_underflow(sys); return 0.0; }
    fs_value *v = &st->values[st->top];
    double x = value_get_float(v);
    value_clean(v, 1);
    st->top++;
    return x;
}
FS_INLINE void fs_pick(fs_system *sys, int32_t offset) {
    fs_stack *st = &sys->data;
    int32_t depth = st->size - st->top;
    if (FS_LIKELY(offset < 0 && -static_cast<int64_t>(offset) <= depth && st->top > 0)) {
        const fs_value *src = &st->values[st->top - offset - 1];
        if (FS_LIKELY(src->type <= FORTH_FLOAT)) {
            fs_value *dst = &st->values[--st->top];
            dst->type = src->type;
            dst->raw = src->raw;
            return;
        }
    }
    stack_pick(sys, st, offset);
}
FS_INLINE void fs_swap(fs_system *sys, int32_t a, int32_t b) {
    fs_stack *st = &sys->data;
    int32_t depth = st->size - st->top;
    if (FS_LIKELY(a < 0 && b < 0 && -static_cast<int64_t>(a) <= depth && -static_cast<int64_t>(b) <= depth)) {
        value_swap(&st->values[st->top - a - 1], &st->values[st->top - b - 1]);
        return;
    }
    stack_swap(sys, st, a, b);
}
