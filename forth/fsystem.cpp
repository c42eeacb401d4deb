// The system record: life cycle, runs with their recovery point, result
// names, registration, lookup, input nesting, forget, vocabularies, shared
// dictionaries and the host hooks. The value interface for native code is in
// fsystem_values.cpp.
#include "forth/fsystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "forth/fhash.h"
#include "forth/fparse.h"

namespace {

// What a raise throws; caught only by run_protected.
struct fs_unwind {
    int code;
};

// The one recovery point: runs f with the system marked running and turns a
// raise into its code, and an allocation that failed anywhere in the run into
// "out of memory".
template <class F>
int run_protected(fs_system *s, F &&f) {
    // From here on fs_throw_it throws instead of returning. Each exit below clears the mark, so a
    // later raise outside a run doesn't throw with nobody to catch it.
    s->running = 1;
    try {
        int c = f();
        s->running = 0;
        return c;
    } catch (const fs_unwind &u) {
        s->running = 0;
        return u.code;
    } catch (const std::bad_alloc &) {
    } catch (const std::length_error &) {
    }
    // Both allocation failures fall through to here. No raise has recorded a code for them, so
    // last_result is set by hand.
    s->running = 0;
    s->last_result = FS_ERR_OUT_OF_MEMORY;
    return FS_ERR_OUT_OF_MEMORY;
}

// Indexed by code + 100: -99 reads entry 1, "underflow", and -80 reads entry 20, "error". The
// order must follow the codes.
const char *const error_names[21] = {
    "user",          "underflow",     "overflow",       "out of bounds",   "not found",
    "out of memory", "unknown type",  "bad type",       "unhandled",       "internal",
    "bad parameter", "bad reference", "null",           "out of text",     "compile only",
    "nested compile", "interpret only", "execution aborted", "control-flow mismatch", "protected",
    "error",
};
const char *const result_names[6] = {"ok", "exit inner", "step", "pause", "reset", "bye"};
// Indexed directly by the type number, so the order must match the FORTH_ type values.
const char *const type_names[11] = {"nil", "int", "float", "string", "func", "word",
                                    "token", "table", "stack", "ref", "user"};

// True means the caller must stop. During a run the raise has already unwound; outside one the
// code waits in last_result, which the callers return.
bool refuse_registration(fs_system *s, const char *name) {
    if (!name) { fs_throw_it(s, FS_ERR_NULL); return true; }
    if (s->compiling || s->code_buf) { fs_throw_it(s, FS_ERR_NESTED_COMPILE); return true; }
    return false;
}

fs_word *new_word(fs_system *s, const char *name, uint32_t flags, fs_native exec, int32_t op) {
    fs_word *w = dict_add_word(s->dict, name, fs_voc_current(s), flags);
    if (!w) { fs_throw_it(s, FS_ERR_OUT_OF_MEMORY); return nullptr; }
    dict_set_exec(w, exec, op);
    return w;
}

// The word under construction has no code yet: it is found by no name and
// reached by no walk, so nothing can run it or keep it past a failed compile.
fs_word *lookup_owner(fs_system *s, const char *text, size_t length, const fs_word *owner) {
    fs_word *w = dict_get(s->dict, text, length, owner);
    if (w && w == s->building) w = nullptr;
    // Attached dictionaries are tried only when the system's own gives nothing, and the newest
    // attachment is asked first.
    for (fs_dict_node *n = s->attached; !w && n; n = n->next) w = dict_get(n->dict, text, length, owner);
    return w;
}

void clear_input_stack(fs_system *s) {
    fs_stack *in = &s->input;
    // In a suspended input, link holds the saved reading position rather than a reference cell, so
    // it is zeroed before cleaning can take it for one.
    for (int32_t i = in->top; i < in->size; i++) in->values[i].link = 0;
    stack_clear(in);
    // These pointed into the text just freed.
    s->in_text = s->in_pos = s->tok_start = s->tok_end = nullptr;
}

fs_dict *shared_dict(fs_system *s, int32_t n) {
    int32_t count = fs_get_shared_count(s);
    if (n < 1 || n > count) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return nullptr; }
    fs_dict_node *node = s->attached;
    // n counts from 1 for the oldest: with three attached, n = 3 is the head and n = 1 takes two
    // steps.
    for (int32_t i = count; i > n; i--) node = node->next;  // the list runs newest first
    return node->dict;
}

constexpr int64_t BUDGET_CHUNK = 1024;             // counted steps between two checks
constexpr int64_t BUDGET_OFF = INT64_C(1) << 62;    // no bound and no poll: never checked
constexpr int64_t POLL_NS = 50 * INT64_C(1000000);  // between two interrupt polls

// The steady clock never goes back, so setting the system time can't stretch or cut a deadline.
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool budget_timed(const fs_system *s) { return s->budget_ms > 0 || (s->host && s->host->interrupted); }

// Hands out the next chunk, cut to what the step bound still allows: a timed run with a bound of
// 2,500 and 2,048 used gets 452. A bound already reached still stores 1, never zero or less.
// Relaxed order is enough because no other data is published through the counter.
void budget_refill(fs_system *s) {
    int64_t n = budget_timed(s) ? BUDGET_CHUNK : BUDGET_OFF;
    if (s->budget_steps > 0 && s->budget_steps - s->budget_used < n) n = s->budget_steps - s->budget_used;
    s->budget_taken = n > 0 ? n : 1;
    fs_budget_ref(s).store(s->budget_taken, std::memory_order_relaxed);
}

// The watchdog: one thread for the process, started by the first timed run.
// Every POLL_NS it empties the budget of each timed run going on, so a run of
// slow words meets its next check within one word, not 1,024 of them. Its
// state is never destroyed: the thread may still wait on it at exit.
struct watchdog_state {
    std::mutex lock;
    // A system is listed only while its watched_run lives, which ends before run_system returns.
    std::vector<fs_system *> runs;
    bool started = false;
    bool failed = false;  // no thread could be made: the step count alone checks
};
watchdog_state &watchdog() {
    // A local static is made once even when runs start on several threads together.
    static watchdog_state *w = new watchdog_state;
    return *w;
}

void watchdog_main() {
    watchdog_state &w = watchdog();
    for (;;) {
        // Sleeping comes before taking the lock, so runs can start and end without waiting for it.
        std::this_thread::sleep_for(std::chrono::nanoseconds(POLL_NS));
        // Held through the stores, so no run can leave the list and have its system freed halfway.
        std::lock_guard<std::mutex> hold(w.lock);
        for (fs_system *s : w.runs) fs_budget_ref(s).store(0, std::memory_order_relaxed);
    }
}

// Watches s while it lives, when its run is timed.
struct watched_run {
    fs_system *s = nullptr;
    explicit watched_run(fs_system *sys) {
        // Untimed runs leave s null: they take no lock, and the destructor has nothing to remove.
        if (!budget_timed(sys)) return;
        watchdog_state &w = watchdog();
        std::lock_guard<std::mutex> hold(w.lock);
        if (!w.started && !w.failed) {
            try {
                // Started under the lock, so two runs beginning together can't each start a
                // thread.
                std::thread(watchdog_main).detach();
                w.started = true;
            } catch (const std::exception &) {
                // Remembered, so later runs don't try again.
                w.failed = true;
            }
        }
        if (!w.started) return;
        w.runs.push_back(sys);
        s = sys;
    }
    ~watched_run() {
        if (!s) return;
        watchdog_state &w = watchdog();
        std::lock_guard<std::mutex> hold(w.lock);
        for (size_t i = 0; i < w.runs.size(); i++)
            if (w.runs[i] == s) {
                // The order of runs doesn't matter, so the last one fills the gap.
                w.runs[i] = w.runs.back();
                w.runs.pop_back();
                break;
            }
    }
    // A copy would take the original's entry off the list when it is destroyed.
    watched_run(const watched_run &) = delete;
    watched_run &operator=(const watched_run &) = delete;
};

void budget_start(fs_system *s) {
    s->budget_used = 0;
    if (budget_timed(s)) {
        int64_t now = now_ns();
        // Multiplied in 64 bits, as anything over 2,147 ms would overflow 32. With budget_ms at 0
        // the deadline equals now, but fs_budget_check then ignores it.
        s->budget_deadline = now + static_cast<int64_t>(s->budget_ms) * 1000000;
        s->budget_next_poll = now + POLL_NS;
    }
    budget_refill(s);
}

int run_system(fs_system *s, int step) {
    if (s->running) return fs_throw_it(s, FS_ERR_ABORTED);  // unwinds the active run
    // An error sticks: later runs give the same code back without running anything until
    // last_result is reset, as fs_reset_ex does.
    if (s->last_result < 0) return s->last_result;
    budget_start(s);
    s->step_mode = step;
    bool normal_end = false;
    // Listed after budget_start has filled the counter, and taken off on every way out of the
    // function.
    watched_run watch(s);
    int c = run_protected(s, [&]() -> int {
        // A pending word runs before the inner loop continues at ip; in step mode that word alone
        // is the whole step.
        if (s->current) {
            fs_word *w = s->current;
            w->exec(s);
            if (step) return FS_RESULT_STEP;
        }
        if (!s->ip) fs_raise(s, FS_ERR_UNHANDLED);
        int r = step ? vm_inner_step(s) : vm_inner_loop(s);
        // Reached only when the inner loop itself returned. A raise with the same code jumps past
        // this line, and the cleanup below tells the two apart by it.
        normal_end = r == FS_RESULT_EXIT_INNER;
        return r;
    });
    if (c != FS_RESULT_EXIT_INNER) s->last_result = c;
    if (c == FS_RESULT_EXIT_INNER) {
        if (!normal_end) {
            // a thrown 1 leaves return tokens and input behind
            stack_clear(&s->ret);
            stack_clear(&s->ctrl);
            compile_abort(s);
            clear_input_stack(s);
        }
        s->last_result = FS_RESULT_EXIT_INNER;
        vm_reset(s);
        return FS_RESULT_OK;
    }
    if (c < 0) {
        // Only the unfinished compile is dropped. The stacks and input stay as the raise left them
        // until fs_reset_ex clears them.
        compile_abort(s);
        return c;
    }
    // A step or pause keeps ip, and the next run goes on from there. Leaving current set would run
    // that word a second time.
    s->current = nullptr;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- raising

void fs_set_string_max(fs_system *s, size_t max) { s->string_max = max < FS_STRING_MAX ? max : 0; }
size_t fs_string_max(const fs_system *s) { return s->string_max ? s->string_max : FS_STRING_MAX; }

// False comes back only outside a run; during one, fs_host_abort raises and the caller never sees
// it.
bool fs_string_fits(fs_system *s, size_t length) {
    size_t max = fs_string_max(s);
    if (length <= max) return true;
    fs_host_abort(s, "text of %zu bytes is over the %zu-byte limit", length, max);
    return false;
}

// Works in two ways: during a run it throws to run_protected, outside one it records the code and
// returns it. Callers must therefore stop by themselves after it. Code 0 is recorded and never
// thrown.
int fs_throw_it(fs_system *s, int code) {
    if (!s) return code;
    s->last_result = code;
    if (code != 0 && s->running) throw fs_unwind{code};
    return code;
}

// Throws whether or not a run is marked, so it belongs only beneath run_protected.
void fs_raise(fs_system *s, int code) {
    s->last_result = code;
    throw fs_unwind{code};
}

// ---------------------------------------------------------------- life

int fs_sys_init_ex(fs_system *s, int32_t data_size, int32_t stack_size, int32_t hash_size) {
    if (!s) return FS_ERR_NULL;
    code_init_table();
    // Zeroed first so that a start that fails midway leaves null pointers and empty stacks, which
    // fs_sys_exit can take apart.
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->dict = dict_create(hash_size > 128 ? static_cast<uint32_t>(hash_size) : 128);
    if (!s->dict) return FS_ERR_NULL;
    // Only zero is replaced here; stack_init turns a negative size into 16.
    if (data_size == 0) data_size = 8;
    if (stack_size <= 0) stack_size = 16;
    int err = 0;
    if (stack_init(&s->data, data_size) || stack_init(&s->ret, stack_size) || stack_init(&s->ctrl, stack_size) ||
        stack_init(&s->input, stack_size))
        err = FS_ERR_OUT_OF_MEMORY;
    // One entry for each input slot, used with the same index as the input stack.
    s->input_tok = static_cast<int32_t *>(std::calloc(static_cast<size_t>(stack_size), sizeof(int32_t)));
    if (!s->input_tok) err = FS_ERR_OUT_OF_MEMORY;
    compile_init(s);
    vm_reset(s);
    // Acted on only after compile_init and vm_reset, so fs_sys_exit meets the same state as after
    // a full start.
    if (err) {
        fs_sys_exit(s);
        return err;
    }
    return 0;
}

int fs_sys_init(fs_system *s, int32_t data_size, int32_t stack_size) {
    return fs_sys_init_ex(s, data_size, stack_size, 0);
}

int fs_sys_exit(fs_system *s) {
    if (!s) return 0;
    compile_exit(s);
    // Must come before the input array is freed, because its links may hold reading positions
    // instead of reference cells.
    clear_input_stack(s);
    stack_free_values(&s->data);
    stack_free_values(&s->ret);
    stack_free_values(&s->ctrl);
    stack_free_values(&s->input);
    stack_delete(s->search);
    value_clean(&s->current_voc, 1);
    // Stacks that may hold word references are emptied while the dictionaries still exist. next is
    // read before its node is freed.
    while (s->attached) {
        fs_dict_node *n = s->attached;
        s->attached = n->next;
        dict_release(n->dict);
        std::free(n);
    }
    dict_release(s->dict);
    std::free(s->input_tok);
    string_free_temp(&s->temp1);
    string_free_temp(&s->temp2);
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    return 0;
}

// ---------------------------------------------------------------- names

std::string fs_result_name(int code) {
    char buf[48];
    // Code 7 gives "user(1)", -50 gives "unknown(-50)", -99 gives "underflow" and -105 gives
    // "user(-5)".
    if (code >= 0 && code <= 5) return result_names[code];
    if (code >= 6) std::snprintf(buf, sizeof buf, "user(%d)", code - 6);
    else if (code > -80) std::snprintf(buf, sizeof buf, "unknown(%d)", code);
    else if (code > -100) return error_names[code + 100];
    else std::snprintf(buf, sizeof buf, "user(%d)", static_cast<int>(static_cast<int64_t>(code) + 100));
    return buf;
}

// The text belongs to the system and lasts until the next call replaces temp2.
const char *fs_get_result_string(fs_system *s, int code) {
    const char *r = string_set_temp_str(&s->temp2, fs_result_name(code).c_str(), 1);
    return r ? r : "";
}

// Types 0 to 10 give static names. A higher one is formatted into temp1, so 12 gives "USER+2";
// fs_get_last_token writes to the same slot, and each call ends the other's text.
const char *fs_get_type_name(fs_system *s, int32_t type) {
    if (type < 0) return "invalid";
    if (type <= 10) return type_names[type];
    char buf[32];
    std::snprintf(buf, sizeof buf, "USER+%d", type - 10);
    const char *r = string_set_temp_str(&s->temp1, buf, 1);
    return r ? r : "user";
}

// ---------------------------------------------------------------- running

int fs_run(fs_system *s) { return run_system(s, 0); }
int fs_step(fs_system *s) { return run_system(s, 1); }
bool fs_is_running(const fs_system *s) { return s && s->running; }

// Zero or less means no bound. The budget restarts at once, so a change made during a run counts
// from this moment.
void fs_set_budget(fs_system *s, int64_t steps, int32_t ms) {
    s->budget_steps = steps > 0 ? steps : 0;
    s->budget_ms = ms > 0 ? ms : 0;
    budget_start(s);
}

// Charges what was spent of the chunk: with 1,024 taken, a left of -1 charges all of it and 1,023
// charges nothing.
void fs_budget_check(fs_system *s, int64_t left) {
    // a poke from the watchdog leaves part of the chunk unspent: only the clock is read for it
    s->budget_used += s->budget_taken - (left + 1);
    bool over = s->budget_steps > 0 && s->budget_used >= s->budget_steps;
    bool stop = false;
    // The clock is read only when the step bound hasn't already ended the run, and the host is
    // asked at most once per POLL_NS, as its hook may be slow.
    if (!over && budget_timed(s)) {
        int64_t now = now_ns();
        over = s->budget_ms > 0 && now >= s->budget_deadline;
        if (!over && now >= s->budget_next_poll) {
            s->budget_next_poll = now + POLL_NS;
            stop = s->host && s->host->interrupted && s->host->interrupted(s->host->user);
        }
    }
    // Done before the aborts, because their raise skips whatever follows.
    budget_refill(s);
    if (over) fs_host_abort(s, "script ran too long");
    else if (stop) fs_host_abort(s, "script interrupted");
}

int fs_load_word(fs_system *s, fs_word *w) {
    if (!w) return fs_throw_it(s, FS_ERR_NULL);
    vm_load_word(s, w);
    return 0;
}

int fs_load_input_span(fs_system *s, const char *text, size_t length) {
    if (!text) return fs_throw_it(s, FS_ERR_NULL);
    // Loading takes one slot on each stack, so both are checked before anything changes and a
    // refusal leaves the current input intact.
    if (stack_space(&s->input) < 1 || stack_space(&s->ret) < 1) return fs_throw_it(s, FS_ERR_OVERFLOW);
    fs_stack *in = &s->input;
    // Suspends the outer text by saving where it was: at position 12 in a token that began at 8,
    // link gets 12 and input_tok gets 8. With no token, -1 is kept, since 0 is a valid start.
    if (in->top < in->size) {
        fs_value *cur = &in->values[in->top];
        cur->link = static_cast<uint32_t>(s->in_pos - s->in_text);
        s->input_tok[in->top] = s->tok_start ? static_cast<int32_t>(s->tok_start - s->in_text) : -1;
    }
    fs_value *v = stack_push(s, in);
    value_init_string(v, text, length);
    // A failed allocation shows as a value that isn't a string; the new slot is popped again
    // before raising.
    if (v->type != FORTH_STRING) {
        stack_pop(s, in);
        return fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
    }
    s->in_text = s->in_pos = v->s;
    s->tok_start = s->tok_end = nullptr;
    // Nothing is interpreted yet. The text is read once the inner loop reaches the interpreter
    // code set up here.
    vm_push_ip(s, code_soft_interpreter());
    s->current = nullptr;
    return 0;
}

int fs_load_input(fs_system *s, const char *text) {
    if (!text) return fs_throw_it(s, FS_ERR_NULL);
    return fs_load_input_span(s, text, std::strlen(text));
}

void fs_execute(fs_system *s, fs_word *w) {
    if (!w) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
    // exec receives only the system, so it finds the word it runs for in current.
    s->current = w;
    w->exec(s);
}

int fs_evaluate(fs_system *s, const char *text) {
    int r = fs_load_input(s, text);
    // Inside a run the text is only loaded, and the active loop gets to it. Calling fs_run there
    // would raise FS_ERR_ABORTED and end the script.
    if (r != 0 || s->running) return r;
    return fs_run(s);
}

int fs_protected_call(fs_system *s, void (*fn)(fs_system *, void *), void *user) {
    if (!fn) return fs_throw_it(s, FS_ERR_NULL);
    // A nested call has no recovery point of its own: a raise in fn unwinds the whole outer run
    // and never returns here. Outside a run, the code becomes the result.
    if (s->running) {
        fn(s, user);
        return 0;
    }
    return run_protected(s, [&]() -> int {
        fn(s, user);
        return 0;
    });
}

// Keeps the data stack, the search order and the compile vocabulary, which fs_reset empties as
// well. Clearing last_result is what lets fs_run work again after an error.
int fs_reset_ex(fs_system *s) {
    stack_clear(&s->ret);
    stack_clear(&s->ctrl);
    compile_abort(s);
    vm_reset(s);
    clear_input_stack(s);
    s->last_result = 0;
    return 0;
}

int fs_reset(fs_system *s) {
    fs_reset_ex(s);
    stack_clear(&s->data);
    if (s->search) stack_clear(s->search);
    value_clean(&s->current_voc, 1);
    return 0;
}

// ---------------------------------------------------------------- registration

int fs_register_func_op(fs_system *s, const char *name, fs_native fn, uint32_t flags, int32_t op) {
    if (refuse_registration(s, name)) return s->last_result;
    if (!fn) return fs_throw_it(s, FS_ERR_NULL);
    // Valid codes run from FS_OP_NATIVE up to, but not including, FS_OP_END.
    if (op < FS_OP_NATIVE || op >= FS_OP_END) return fs_throw_it(s, FS_ERR_BAD_PARAMETER);
    return new_word(s, name, flags, fn, op) ? 0 : s->last_result;
}

int fs_register_func(fs_system *s, const char *name, fs_native fn, uint32_t flags) {
    return fs_register_func_op(s, name, fn, flags, FS_OP_NATIVE);
}

int fs_register_const(fs_system *s, const char *name, uint32_t flags) {
    if (refuse_registration(s, name)) return s->last_result;
    // Checked before the word is made, so an empty stack doesn't leave a constant without a value.
    // The value is copied and stays on the stack for the caller to pop.
    if (fs_depth(s) < 1) return fs_throw_it(s, FS_ERR_UNDERFLOW);
    fs_word *w = new_word(s, name, flags, code_docon, FS_OP_DO_CON);
    if (!w) return s->last_result;
    value_copy(s, &w->value, fs_get_value(s, -1));
    return 0;
}

int fs_register_var(fs_system *s, const char *name, uint32_t flags) {
    if (refuse_registration(s, name)) return s->last_result;
    return new_word(s, name, flags, code_dovar, FS_OP_DO_VAR) ? 0 : s->last_result;
}

int fs_register_defer(fs_system *s, const char *name, uint32_t flags) {
    if (refuse_registration(s, name)) return s->last_result;
    return new_word(s, name, flags, code_dodefer, FS_OP_DO_DEFER) ? 0 : s->last_result;
}

fs_word *fs_last_registered(fs_system *s) { return s->dict ? s->dict->newest : nullptr; }

int fs_register_const_int(fs_system *s, const char *name, int32_t n) {
    // fs_register_const takes its value from the data stack, so the number passes through there
    // and is popped once the word has its copy.
    fs_push_int(s, n);
    int r = fs_register_const(s, name, 0);
    fs_pop(s);
    return r;
}

int fs_register_const_float(fs_system *s, const char *name, double x) {
    fs_push_float(s, x);
    int r = fs_register_const(s, name, 0);
    fs_pop(s);
    return r;
}

int fs_register_const_string(fs_system *s, const char *name, const char *text) {
    fs_push_string(s, text ? text : "");
    int r = fs_register_const(s, name, 0);
    fs_pop(s);
    return r;
}

// Outside a run a failed row is skipped and the rest still go in, so a result below n shows that
// some failed. During a run the first failure raises and ends the loop.
int fs_register_funcs(fs_system *s, const fs_func_row *rows, size_t n) {
    int done = 0;
    for (size_t i = 0; i < n; i++)
        if (fs_register_func_op(s, rows[i].name, rows[i].fn, rows[i].flags, rows[i].op) == 0) done++;
    return done;
}

int fs_register_ints(fs_system *s, const fs_int_row *rows, size_t n) {
    int done = 0;
    for (size_t i = 0; i < n; i++)
        if (fs_register_const_int(s, rows[i].name, rows[i].value) == 0) done++;
    return done;
}

int fs_register_floats(fs_system *s, const fs_float_row *rows, size_t n) {
    int done = 0;
    for (size_t i = 0; i < n; i++)
        if (fs_register_const_float(s, rows[i].name, rows[i].value) == 0) done++;
    return done;
}

int fs_register_strings(fs_system *s, const fs_string_row *rows, size_t n) {
    int done = 0;
    for (size_t i = 0; i < n; i++)
        if (fs_register_const_string(s, rows[i].name, rows[i].value) == 0) done++;
    return done;
}

// ---------------------------------------------------------------- lookup

fs_word *fs_find_word_span(fs_system *s, const char *text, size_t length) {
    if (!text) return nullptr;
    if (s->search) {
        fs_stack *so = s->search;
        // The top of the search order is asked first, and words without a vocabulary come last:
        // with A above B, the order is A, B, then the global words.
        for (int32_t i = so->top; i < so->size; i++) {
            fs_word *w = lookup_owner(s, text, length, value_live_word(&so->values[i]));
            if (w) return w;
        }
    }
    return lookup_owner(s, text, length, nullptr);
}

fs_word *fs_find_word_handle(fs_system *s, const char *name) {
    return name ? fs_find_word_span(s, name, std::strlen(name)) : nullptr;
}

fs_word *fs_find_current_word_handle(fs_system *s, const char *name) {
    if (!name) return nullptr;
    // Asks a single vocabulary, the top of the search order, and doesn't fall back to others.
    // Without one, the global words are searched.
    const fs_word *owner = nullptr;
    if (s->search && stack_depth(s->search) > 0) owner = value_live_word(&s->search->values[s->search->top]);
    return lookup_owner(s, name, std::strlen(name), owner);
}

void fs_push_word(fs_system *s, const char *name) {
    if (!name) { fs_throw_it(s, FS_ERR_NULL); return; }
    fs_word *w = fs_find_word_handle(s, name);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    fs_push_word_ref(s, w);
}

int fs_is_push_word(fs_system *s, const char *name, int push) {
    fs_word *w = fs_find_word_handle(s, name);
    if (!w) return 0;
    if (push) fs_push_word_ref(s, w);
    return 1;
}

// ---------------------------------------------------------------- input

int fs_peek_char(fs_system *s) {
    if (!s->in_text || !s->in_pos) return 0;
    unsigned char c = static_cast<unsigned char>(*s->in_pos);
    // Byte 255 counts as the end of the text, like NUL. Other high bytes come out negative: 243
    // gives -13.
    return c == 255 ? 0 : static_cast<signed char>(c);
}

int fs_scan_char(fs_system *s) {
    int c = fs_peek_char(s);
    // At the end nothing moves, so the position can't pass the terminator.
    if (c != 0) {
        s->in_pos++;
        if (s->tok_end) s->tok_end++;
    }
    return c;
}

void fs_scan_text(fs_system *s, const char *delims, const char *ends) {
    if (!ends || !s->in_text) { fs_throw_it(s, FS_ERR_NULL); return; }
    const char *start, *end, *next;
    // The position moves on in both outcomes, and before the raise, since a throw would skip the
    // store.
    if (!parse_general(s->in_pos, delims, ends, &start, &end, &next)) {
        s->in_pos = next;
        fs_throw_it(s, FS_ERR_OUT_OF_TEXT);
        return;
    }
    s->in_pos = next;
    s->tok_end = next;
    fs_push_string_span(s, start, static_cast<size_t>(end - start));
}

const char *fs_get_last_token(fs_system *s) {
    const char *r;
    if (!s->in_text || !s->tok_start) {
        r = string_set_temp_str(&s->temp1, "<no token>", 1);
    } else {
        // The end is searched for again from tok_start, because tok_end moves on as fs_scan_char
        // and fs_scan_text read further.
        const char *e = s->tok_start;
        while (*e && static_cast<unsigned char>(*e) != 255 && !std::strchr(" \r\n\t", *e)) e++;
        r = string_set_temp_span(&s->temp1, s->tok_start, static_cast<unsigned long>(e - s->tok_start));
    }
    return r ? r : "";
}

int32_t fs_get_current_line_number(fs_system *s) {
    if (!s->in_text) return 0;
    // The token's start is preferred, so a token already read past still reports the line it began
    // on.
    const char *upto = s->tok_start ? s->tok_start : s->in_pos;
    if (!upto) return 0;
    char brk = 0;
    int32_t line = 1;
    for (const char *p = s->in_text; p < upto; p++) {
        if (*p != '\r' && *p != '\n') continue;
        // The first break character found decides which kind counts, so CR LF adds one line: CR is
        // chosen and each LF is passed over.
        if (!brk) brk = *p;
        if (*p == brk) line++;
    }
    return line;
}

int32_t fs_input_length(fs_system *s) { return s->in_text ? static_cast<int32_t>(std::strlen(s->in_text)) : 0; }

int32_t fs_input_offset(fs_system *s) {
    return s->in_text && s->in_pos ? static_cast<int32_t>(s->in_pos - s->in_text) : 0;
}

void fs_input_set_offset(fs_system *s, int32_t offset) {
    if (!s->in_text) return;
    int32_t n = fs_input_length(s);
    // The length itself is allowed and means the end of the text: with length 10, 15 becomes 10
    // and -3 becomes 0.
    if (offset < 0) offset = 0;
    if (offset > n) offset = n;
    s->in_pos = s->in_text + offset;
}

void fs_clear_input(fs_system *s) { clear_input_stack(s); }

// ---------------------------------------------------------------- forget

void fs_forget_ex(fs_system *s, int32_t offset, int anywhere) {
    fs_word *w = value_live_word(fs_get_value(s, offset));
    if (!w) { fs_throw_it(s, FS_ERR_BAD_REFERENCE); return; }
    // Only the system's own dictionary can shrink; words of attached ones are refused.
    if (w->dict != s->dict) { fs_throw_it(s, FS_ERR_PROTECTED); return; }
    // Loading a text adds one entry to each of these stacks, so unequal depths mean other code is
    // still in progress and might be among what is forgotten.
    if (!anywhere && fs_rdepth(s) != stack_depth(&s->input)) { fs_throw_it(s, FS_ERR_ABORTED); return; }
    if (!dict_forget(s->dict, w)) fs_throw_it(s, FS_ERR_INTERNAL);
}

void fs_forget(fs_system *s, int32_t offset) { fs_forget_ex(s, offset, 0); }

// ---------------------------------------------------------------- vocabularies

void fs_voc_new(fs_system *s, int32_t size) {
    // The old order is dropped, not carried over. A size of zero or less leaves no search order at
    // all.
    stack_delete(s->search);
    s->search = size > 0 ? stack_new(size) : nullptr;
    if (size > 0 && !s->search) fs_throw_it(s, FS_ERR_OUT_OF_MEMORY);
}

int32_t fs_voc_size(fs_system *s) { return s->search ? s->search->size : 0; }
int32_t fs_voc_depth(fs_system *s) { return s->search ? stack_depth(s->search) : 0; }

void fs_voc_pick(fs_system *s, int32_t offset) {
    if (!s->search) { fs_throw_it(s, FS_ERR_OUT_OF_BOUNDS); return; }
    int32_t i = stack_convert_offset(s, s->search, offset);
    fs_push_value(s, &s->search->values[i]);
}

void fs_voc_push(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    if (v->type != FORTH_WORDREF) { fs_throw_it(s, FS_ERR_BAD_TYPE); return; }
    // A missing search order behaves as full when pushed to and as empty when popped from.
    if (!s->search) { fs_throw_it(s, FS_ERR_OVERFLOW); return; }
    stack_push_value(s, s->search, v);
}

void fs_voc_pop(fs_system *s) {
    if (!s->search) { fs_throw_it(s, FS_ERR_UNDERFLOW); return; }
    stack_pop_to(s, &s->data, s->search);
}

void fs_voc_clear(fs_system *s) {
    if (s->search) stack_clear(s->search);
}

void fs_voc_get_compile(fs_system *s) { fs_push_value(s, &s->current_voc); }

void fs_voc_set_compile(fs_system *s, int32_t offset) {
    fs_value *v = fs_get_value(s, offset);
    if (v->type != FORTH_WORDREF) { fs_throw_it(s, FS_ERR_BAD_TYPE); return; }
    fs_value tmp{};
    // Copied before the old value is cleaned, so a raise during the copy leaves the compile
    // vocabulary as it was.
    value_copy(s, &tmp, v);
    value_clean(&s->current_voc, 0);
    value_shift(&s->current_voc, &tmp);
}

void fs_voc_clear_compile(fs_system *s) { value_clean(&s->current_voc, 0); }

fs_word *fs_voc_current(fs_system *s) { return value_live_word(&s->current_voc); }

// ---------------------------------------------------------------- shared dictionaries

int fs_dict_attach(fs_system *s, fs_dict *d) {
    if (!d) return 0;
    // The hold on d is taken first and given back if no node can be made. Success is 1 here,
    // unlike the registration calls, where 0 is success.
    dict_attach(d);
    fs_dict_node *n = static_cast<fs_dict_node *>(std::malloc(sizeof(fs_dict_node)));
    if (!n) {
        dict_release(d);
        return 0;
    }
    n->dict = d;
    n->next = s->attached;
    s->attached = n;
    return 1;
}

int32_t fs_get_shared_count(fs_system *s) {
    int32_t n = 0;
    for (fs_dict_node *p = s->attached; p; p = p->next) n++;
    return n;
}

void fs_push_last_shared_word(fs_system *s, int32_t n) {
    fs_dict *d = shared_dict(s, n);
    // Null gets this far only outside a run, with the error already recorded by shared_dict.
    if (!d) return;
    fs_word *w = dict_get_last(d);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    fs_push_word_ref(s, w);
}

void fs_push_first_shared_word(fs_system *s, int32_t n) {
    fs_dict *d = shared_dict(s, n);
    if (!d) return;
    fs_word *w = dict_get_first(d);
    if (!w) { fs_throw_it(s, FS_ERR_NOT_FOUND); return; }
    fs_push_word_ref(s, w);
}

// ---------------------------------------------------------------- host hooks

void fs_set_host(fs_system *s, const ForthHost *host) { s->host = host; }
const ForthHost *fs_get_host(const fs_system *s) { return s->host; }

void fs_host_write(fs_system *s, const char *text, size_t length) {
    if (!text || !length) return;
    const ForthHost *h = s->host;
    if (h && h->console_write) h->console_write(h->user, text, length);
    else std::fwrite(text, 1, length, stdout);
    // The text pad gets the text in addition to the console or stdout, and only while the host's
    // echo answers yes.
    if (h && h->textpad_write && h->textpad_echo && h->textpad_echo(h->user)) h->textpad_write(h->user, text, length);
}

void fs_host_puts(fs_system *s, const char *text) {
    if (text) fs_host_write(s, text, std::strlen(text));
}

void fs_host_printf(fs_system *s, const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // n leaves out the NUL, so 1,023 characters still fit in buf and 1,024 go to the heap.
    if (static_cast<size_t>(n) < sizeof buf) {
        fs_host_write(s, buf, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the arguments, so the list must be started again.
    va_start(ap, format);
    std::vsnprintf(big.data(), big.size(), format, ap);
    va_end(ap);
    fs_host_write(s, big.data(), static_cast<size_t>(n));
}

void fs_host_bleep(fs_system *s, int kind) {
    const ForthHost *h = s->host;
    if (h && h->bleep) h->bleep(h->user, kind);
}

int32_t fs_host_zov_ticks(fs_system *s) {
    const ForthHost *h = s->host;
    return h && h->zov_ticks ? h->zov_ticks(h->user) : 0;
}

int32_t fs_host_game_ticks(fs_system *s) {
    const ForthHost *h = s->host;
    return h && h->game_ticks ? h->game_ticks(h->user) : 0;
}

double fs_host_seconds(fs_system *s) {
    const ForthHost *h = s->host;
    if (h && h->seconds) return h->seconds(h->user);
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Reports a formatted abort and raises "user" while running.
static int host_abort_text(fs_system *s, const char *text) {
    fs_host_bleep(s, FS_BLEEP_ERROR);
    const ForthHost *h = s->host;
    if (h && h->abort_report) {
        h->abort_report(h->user, s, text);
    } else {
        fs_host_puts(s, "\363ERROR: ");
        fs_host_puts(s, text);
    }
    // Raised last, since the throw would skip the report. Outside a run the abort is only
    // reported, and last_result stays unchanged.
    if (s->running) fs_throw_it(s, FS_ERR_USER);
    return 0;
}

int fs_host_vabort(fs_system *s, const char *format, va_list args) {
    std::string text(8192, '\0');
    std::vsnprintf(text.data(), text.size(), format ? format : "", args);
    // Drops the unused NUL padding. Longer messages have been cut to 8,191 bytes.
    text.resize(std::strlen(text.c_str()));
    return host_abort_text(s, text.c_str());
}

int fs_host_abort(fs_system *s, const char *format, ...) {
    std::string text(8192, '\0');
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text.data(), text.size(), format ? format : "", ap);
    // The argument list is closed before reporting, because host_abort_text may leave by a throw.
    va_end(ap);
    text.resize(std::strlen(text.c_str()));
    return host_abort_text(s, text.c_str());
}
