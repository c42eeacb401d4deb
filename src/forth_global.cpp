// The standard word set: registration in its fixed order, and the defining,
// compiling, stack, return-stack, vocabulary, dictionary, parsing and output
// words. Arithmetic, random numbers and the clock are in forth_global_math.cpp.
#include "src/forth_global.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "forth/fprim.h"

namespace {

// The registration order of the standard set, oldest first: it is the
// dictionary order that first, nextword and the listings walk. The rows come
// from the tables of the library's files; cwd is the one constant.
constexpr const char *registration_order[] = {
    "@", "!", ":", "::", ":noname", "f!", "i!", "c!", "w!", "f@", "i@", "c@", "w@", "h!", "h@", "1@", "1!",
    "2@", "2!", "4@", "4!", "8@", "8!", "$!", "$@", "once:", ";", "does>", "$variable", "variable",
    "$constant", "constant", "(", "\\", "words-like", "words-all", ".s", ".", ".hex", "type", "emit", "cr",
    "cr$", "first", "last", "if", "else", "then", "recurse", "literal", "[", "]", "drop", "dup", "over",
    "tuck", "swap", "depth", "rdepth", "remove", "-rot", "rot", "-roll", "roll", "rdump", "r>", ">r", "r@",
    "rpick", "rover", "rswap", "testword", ">voc", "voc!", "v@", "voc.push", "voc.pop", "voc.pick",
    "voc.depth", "voc.clear", "nextword", "prevword", "current@", "current!", "current.clear", ">body",
    ">xt", "for", "next", "i", "j", "k", "+", "-", "*", "/", ">", ">=", "<", "<=", "=", "v=", "<>", "0x",
    ">int", "sin", "cos", "abs", "xynorm", "xymag", "xysub", "anglexy", "xyangle", "anglediff", "%",
    "seed!", "seed", "mrand", "frnd", "rnd", "rnd5050", "rndsign", "onein", "dice", "time", "time.sec",
    "time.min", "time.hour", "time.week.day", "time.month", "time.month.day", "time.year", "time.year.day",
    "time.dst?", "time.moonphase", "moonphaseyd", "zovticks", "gameticks", "zovtime", ">name", ">type",
    "$handle", ">handle", "begin", "until", "while", "repeat", "again", "break", "exit", "'", "word",
    "immediate", "immediate?", "'postpone", "postpone", "compile?", "defer", "yield", "throw", "'forget",
    "evaluate", "execute", "forget", "$cat", "$len", "$$len", "$right", "$left", "$mid", "$split", "$asc",
    "$chr", "$create", "$=", "$cmp", "$strstr", "$strrep", "$typeof", "$upper", "$lower", "cwd", "strbuf@",
    "$strbuf-cat", "strbuf-delete", "strbuf-clear", "$strbuf-write", "$filesize", "$readfile", "$loadfile",
    "$snew", "$sappend", "$swrite", "$sread", "$sexist", "$sdelete", "(abort)", "$anew", "in.buf",
    "in.src", "in.len", "in.off", "line#", "last-token", "token", "char", "parse", "parse-line", "getchar",
    "find", "1+", "1-", "0=", "getvoid", "2dup", "2drop", "pick", "nip", "under", "&", "|", "^", "~",
    "invert", "and", "or", "xor", "not", "clamp", "min", "max", "<<", ">>", "stack", "shove", "pushs",
    "resizes", "pops", "picks", "shuffles", "swaps", "dequeues", "enqueues", "pulls", "swaps-", "sizes",
    "depths", "dictdump", "dictstats", "openurl", "$hash",
};

// Used as both character sets by the words that read a blank-delimited token.
constexpr const char *BLANKS = " \t\r\n";
// Marks words that run at once even while a definition is being compiled, as the control-flow and
// comment words must.
constexpr uint32_t IMM = FS_FLAG_IMMEDIATE;

// ---------------------------------------------------------------- helpers

inline bool definition_open(const fs_system *s) { return s->code_buf != nullptr; }

// Pops a count or index that must not be negative.
int32_t pop_count(fs_system *s) {
    // The number is already off the stack when a negative one throws; zero is accepted.
    int32_t n = fs_pop_int(s);
    if (n < 0) {
        fs_throw_it(s, FS_ERR_BAD_PARAMETER);
        return 0;
    }
    return n;
}

// The next blank-delimited name of the input, as an owned text.
std::string scan_name(fs_system *s) {
    // The token passes through the data stack and is popped into an own copy, so it stays valid
    // whatever the caller does to the stack next.
    fs_scan_text(s, BLANKS, BLANKS);
    return fs_pop_str(s);
}

// Drops the entry beneath the top.
void nip(fs_system *s) {
    // Many words push their result above their argument and then call this: with w r on the stack,
    // the swap gives r w and the pop leaves r.
    forth_need(s, 2);
    fs_swap(s, -1, -2);
    fs_pop(s);
}

// Messages meant for the console alone, not the text pad.
void console_only(fs_system *s, const std::string &text) {
    // Writes by length, through the host's console when it supplies one and to standard output
    // otherwise.
    const ForthHost *h = fs_get_host(s);
    if (h && h->console_write) h->console_write(h->user, text.data(), text.size());
    else std::fwrite(text.data(), 1, text.size(), stdout);
}

fs_word *wordref_target(const fs_value *v) {
    // The order matters: the type is checked before ref is used, and ref is checked for null
    // before it is followed.
    if (v->type != FORTH_WORDREF || !v->ref || !v->ref->is_word) return nullptr;
    return static_cast<fs_word *>(v->ref->target);
}

// The vocabulary on top of the search order; null (global) when there is none
// or the entry is stale.
fs_word *search_top(fs_system *s) {
    // The depth test must precede the read of the top slot, which does not exist in an empty
    // search order.
    if (!s->search || stack_depth(s->search) == 0) return nullptr;
    return wordref_target(&s->search->values[s->search->top]);
}

// Still hands back null after reporting the missing word, so callers must test the result before
// using it.
fs_word *find_or_abort(fs_system *s, const std::string &name) {
    fs_word *w = fs_find_word_handle(s, name.c_str());
    if (!w) fs_host_abort(s, "word \" %s \" not found\n", name.c_str());
    return w;
}

// Forgetting is refused while a definition is open: the word under
// construction is the newest word and would go with the rest.
void forget_checked(fs_system *s, int32_t offset, int anywhere) {
    // Both words that forget by this route pass 0 for anywhere; $anew passes 1 and makes its own
    // check, with a different error code.
    if (definition_open(s)) {
        fs_throw_it(s, FS_ERR_ABORTED);
        return;
    }
    fs_forget_ex(s, offset, anywhere);
}

// ---------------------------------------------------------------- defining and compiling

void define_named(fs_system *s, const std::string &name) {
    // A name already in use only causes a console note, and the new definition goes ahead. once:
    // is the variant that refuses.
    if (fs_find_current_word_handle(s, name.c_str())) console_only(s, "redefined " + name + "\n");
    fs_compile_begin(s, name.c_str());
}

// The two forms differ only in where the name comes from: ":" reads it from the input, "::" takes
// it from the stack.
void w_colon(fs_system *s) { define_named(s, scan_name(s)); }
void w_colon_named(fs_system *s) { define_named(s, fs_pop_str(s)); }
void w_noname(fs_system *s) { fs_compile_begin(s, ""); }
void w_once(fs_system *s) {
    std::string name = scan_name(s);
    // Checked before fs_compile_begin, so a refused name leaves no definition open.
    if (fs_find_word_handle(s, name.c_str())) {
        fs_host_abort(s, "word '%s' already defined.\n", name.c_str());
        return;
    }
    fs_compile_begin(s, name.c_str());
}
void w_semicolon(fs_system *s) { fs_compile_end(s); }
void w_does(fs_system *s) { fs_does(s); }

// Registration returns 0 on success, and only then is the last registered word the new variable.
// With zero false the value stays as registration left it, which is what $create and $anew ask
// for.
void make_variable(fs_system *s, const std::string &name, bool zero) {
    if (fs_register_var(s, name.c_str(), 0) != 0) return;
    if (zero) value_set_int(&fs_last_registered(s)->value, 0);
}
void w_svariable(fs_system *s) { make_variable(s, fs_pop_str(s), true); }
void w_variable(fs_system *s) { make_variable(s, scan_name(s), true); }
void w_screate(fs_system *s) { make_variable(s, fs_pop_str(s), false); }

void w_sconstant(fs_system *s) {
    // Both the value and the name must be there before the name is popped. The value is popped
    // only after a successful registration, so a failure leaves it on the stack.
    forth_need(s, 2);
    std::string name = fs_pop_str(s);
    if (fs_register_const(s, name.c_str(), 0) == 0) fs_pop(s);
}
void w_constant(fs_system *s) {
    // The name is scanned and popped before the depth check, so the check counts only the value.
    std::string name = scan_name(s);
    forth_need(s, 1);
    if (fs_register_const(s, name.c_str(), 0) == 0) fs_pop(s);
}

// The temporary name lives until the whole call has finished, so its c_str is valid throughout.
void w_defer(fs_system *s) { fs_register_defer(s, scan_name(s).c_str(), 0); }

// ( ref -- a ): the referent's copy replaces the reference in its slot.
void w_fetch(fs_system *s) {
    // prim_on returns true when it has done the whole job; otherwise the general path below runs,
    // which also reports the errors.
    if (prim_on<prim_fetch>(&s->data)) return;
    fs_value *target = stack_get_deref(s, &s->data, -1);
    if (!target) {
        fs_throw_it(s, FS_ERR_BAD_REFERENCE);
        return;
    }
    // The copy is taken before the slot is cleaned, because the slot still holds the reference
    // through which target was reached.
    fs_value copy{};
    value_copy(s, &copy, target);
    fs_value *slot = fs_get_value(s, -1);
    value_clean(slot, 0);
    value_shift(slot, &copy);
}

void w_store(fs_system *s) {
    if (prim_on<prim_store>(&s->data)) return;
    // The reference is on top with the value beneath it, and both are removed after the store.
    forth_need(s, 2);
    fs_store(s, -1, -2);
    fs_remove(s, 2);
}

// ( s -- ): forgets an older word of that name (and all newer), then a fresh
// variable. Works from inside running definitions; refused while one is being
// compiled, where no variable could be defined and the forget would take the
// word under construction with it.
void w_anew(fs_system *s) {
    if (definition_open(s)) {
        fs_throw_it(s, FS_ERR_NESTED_COMPILE);
        return;
    }
    std::string name = fs_pop_str(s);
    if (fs_word *old = fs_find_word_handle(s, name.c_str())) {
        fs_host_printf(s, "*** FORGET %s ***\n", name.c_str());
        // fs_forget_ex names its word by stack position, so the handle is pushed for the call and
        // dropped afterwards.
        fs_push_word_handle(s, old);
        fs_forget_ex(s, -1, 1);
        fs_pop(s);
    }
    make_variable(s, name, false);
}

void w_exit(fs_system *s) { fs_exit(s); }

void w_execute(fs_system *s) {
    fs_word *w = fs_get_word_handle(s, -1);
    if (!w) return;
    // Popped before the word runs, so that word finds its own arguments on top. If the entry gives
    // no word, nothing is popped.
    fs_pop(s);
    fs_execute(s, w);
}

void w_evaluate(fs_system *s) {
    // The text is popped first, so the evaluated code sees the stack beneath it, and the local
    // copy keeps the source alive until fs_load_input returns.
    std::string text = fs_pop_str(s);
    fs_load_input(s, text.c_str());
}

void w_throw(fs_system *s) {
    int32_t n = fs_pop_int(s);
    // Zero is consumed and does nothing, so a status code can be passed straight to throw.
    if (n != 0) fs_throw_it(s, n);
}
// A pause travels by the same route as an error, as a throw with its own code.
void w_yield(fs_system *s) { fs_throw_it(s, FS_RESULT_PAUSE); }
void w_abort(fs_system *s) { fs_host_abort(s, "%s [%d]\n", "word_abort_", 2511); }

// Not immediate: inside a definition it reads the name from the input when the definition runs,
// not when it is compiled.
void w_tick(fs_system *s) {
    std::string name = scan_name(s);
    if (fs_word *w = find_or_abort(s, name)) fs_push_word_handle(s, w);
}

void w_forget_ref(fs_system *s) {
    forget_checked(s, -1, 0);
    fs_pop(s);
}
// Looks the name up and then goes the same way as 'forget, with a handle pushed only for the call.
// An unknown name throws before anything is pushed.
void w_forget(fs_system *s) {
    std::string name = scan_name(s);
    fs_word *w = fs_find_word_handle(s, name.c_str());
    if (!w) {
        fs_throw_it(s, FS_ERR_NOT_FOUND);
        return;
    }
    fs_push_word_handle(s, w);
    forget_checked(s, -1, 0);
    fs_pop(s);
}

// The number says how many loops to go outward: 0 is the innermost, 1 the one around it, 2 the
// next.
void w_i(fs_system *s) { fs_index(s, 0); }
void w_j(fs_system *s) { fs_index(s, 1); }
void w_k(fs_system *s) { fs_index(s, 2); }

void w_immediate(fs_system *s) {
    // Acts on the newest word of the main dictionary, so it has to follow the definition it marks,
    // before another word is added.
    fs_word *w = dict_get_last(s->dict);
    if (!w) {
        fs_throw_it(s, FS_ERR_NOT_FOUND);
        return;
    }
    w->flags |= FS_FLAG_IMMEDIATE;
}
void w_is_immediate(fs_system *s) {
    // The flags are read before the pop takes the word away. True is -1 here, while compile?
    // pushes 1.
    uint32_t flags = fs_get_word_flags(s, -1);
    fs_pop(s);
    fs_push_int(s, (flags & FS_FLAG_IMMEDIATE) ? -1 : 0);
}
// Immediate, so the name is looked up while the surrounding definition is compiled. The handle is
// on the stack only because fs_postpone takes a stack position.
void w_postpone(fs_system *s) {
    fs_word *w = find_or_abort(s, scan_name(s));
    if (!w) return;
    fs_push_word_handle(s, w);
    fs_postpone(s, -1);
    fs_pop(s);
}
void w_is_compiling(fs_system *s) { fs_push_int(s, fs_is_compiling(s) ? 1 : 0); }

// These structure words only forward to the library; their immediate flag in core_words is what
// makes them act during compilation instead of being compiled themselves.
void w_if(fs_system *s) { fs_if(s); }
void w_else(fs_system *s) { fs_else(s); }
void w_recurse(fs_system *s) { fs_recurse(s); }
// Both brackets are immediate: "[" has to take effect in the middle of a definition.
void w_pause(fs_system *s) { fs_compile_pause(s); }
void w_resume(fs_system *s) { fs_compile_resume(s); }
void w_for(fs_system *s) { fs_for(s); }
void w_next(fs_system *s) { fs_next(s); }
void w_begin(fs_system *s) { fs_begin(s); }
void w_until(fs_system *s) { fs_until(s); }
void w_while(fs_system *s) { fs_while(s); }
void w_repeat(fs_system *s) { fs_repeat(s); }
void w_again(fs_system *s) { fs_again(s); }
void w_break(fs_system *s) { fs_break(s); }

// ---------------------------------------------------------------- stack words

void w_drop(fs_system *s) { if (!prim_on<prim_drop>(&s->data)) fs_pop(s); }
void w_dup(fs_system *s) { if (!prim_on<prim_copy<1>>(&s->data)) fs_pick(s, -1); }
void w_over(fs_system *s) { if (!prim_on<prim_copy<2>>(&s->data)) fs_pick(s, -2); }
// With a b on the stack, the pick gives a b b, and turning the top three to the right gives b a b.
void w_tuck(fs_system *s) {
    forth_need(s, 2);
    fs_pick(s, -1);
    fs_rotr(s, -1, 3);
}
void w_swap(fs_system *s) { if (!prim_on<prim_swap>(&s->data)) fs_swap(s, -1, -2); }
void w_nip(fs_system *s) { nip(s); }
// With a b on the stack, the pick gives a b a and the swap a a b.
void w_under(fs_system *s) {
    forth_need(s, 2);
    fs_pick(s, -2);
    fs_swap(s, -1, -2);
}
void w_2dup(fs_system *s) {
    forth_need(s, 2);
    // The same index serves twice because the first copy shifts everything by one: a b becomes a b
    // a, where -2 is now b, giving a b a b.
    fs_pick(s, -2);
    fs_pick(s, -2);
}
void w_2drop(fs_system *s) {
    forth_need(s, 2);
    fs_remove(s, 2);
}
// From a b c, rot gives b c a and -rot gives c a b.
void w_rot(fs_system *s) { fs_rotl(s, -1, 3); }
void w_mrot(fs_system *s) { fs_rotr(s, -1, 3); }

// The entry count of roll and -roll: 1 is the top itself.
int32_t pop_run(fs_system *s) {
    // The depth is compared after the count has left the stack. With three entries remaining, a
    // count of 3 passes and 4 is an underflow.
    int32_t n = fs_pop_int(s);
    if (n < 1) fs_throw_it(s, FS_ERR_BAD_PARAMETER);
    else if (n > fs_depth(s)) fs_throw_it(s, FS_ERR_UNDERFLOW);
    return n;
}
void w_roll(fs_system *s) {
    int32_t n = pop_run(s);
    // A run of one entry has nothing to turn, so a count of 1 is accepted and changes nothing. A
    // count of 3 does the same as rot.
    if (n > 1) fs_rotl(s, -1, n);
}
void w_mroll(fs_system *s) {
    int32_t n = pop_run(s);
    if (n > 1) fs_rotr(s, -1, n);
}
void w_pick(fs_system *s) {
    int32_t n = pop_count(s);
    // The index starts at 0, so it must stay below the depth: 0 becomes -1 and copies the top, 1
    // becomes -2 and acts as over.
    if (n >= fs_depth(s)) {
        fs_throw_it(s, FS_ERR_UNDERFLOW);
        return;
    }
    fs_pick(s, -1 - n);
}
void w_remove(fs_system *s) {
    int32_t n = pop_count(s);
    // This is a count, not an index, so a number equal to the depth is allowed and empties the
    // stack.
    if (n > fs_depth(s)) {
        fs_throw_it(s, FS_ERR_UNDERFLOW);
        return;
    }
    fs_remove(s, n);
}
// The depth is taken before the push, so the result does not count itself.
void w_depth(fs_system *s) { fs_push_int(s, fs_depth(s)); }
void w_rdepth(fs_system *s) { fs_push_int(s, fs_rdepth(s)); }
void w_to_r(fs_system *s) { fs_to_r(s); }
void w_r_from(fs_system *s) { fs_r_to(s); }
void w_r_fetch(fs_system *s) { fs_r_fetch(s); }
void w_rpick(fs_system *s) {
    int32_t n = pop_count(s);
    // The same rule as pick, measured against the return stack; the copy goes by the index -1 - n,
    // so 0 is its top.
    if (n >= fs_rdepth(s)) {
        fs_throw_it(s, FS_ERR_UNDERFLOW);
        return;
    }
    fs_r_pick(s, -1 - n);
}
void w_rover(fs_system *s) { fs_r_pick(s, -2); }
void w_rswap(fs_system *s) { fs_rswap(s); }
void w_testword(fs_system *s) {
    if (fs_rdepth(s) < 2) fs_throw_it(s, FS_ERR_OVERFLOW);
}

// ---------------------------------------------------------------- vocabularies and the dictionary

void w_voc_push(fs_system *s) {
    // The library reads the vocabulary from the stack without taking it, so it is popped here
    // afterwards.
    fs_voc_push(s, -1);
    fs_pop(s);
}
void w_voc_pop(fs_system *s) { fs_voc_pop(s); }
// Index 0 is the top of the search order, reached as -1.
void w_voc_pick(fs_system *s) { fs_voc_pick(s, -1 - pop_count(s)); }
void w_voc_depth(fs_system *s) { fs_push_int(s, fs_voc_depth(s)); }
void w_voc_clear(fs_system *s) { fs_voc_clear(s); }
void w_voc_top(fs_system *s) {
    // An empty search order yields 0, the value voc! accepts for the global vocabulary, so the
    // result can be handed on to it.
    if (fs_voc_depth(s) == 0) fs_push_int(s, 0);
    else fs_voc_pick(s, -1);
}
void w_current_get(fs_system *s) { fs_voc_get_compile(s); }
void w_current_set(fs_system *s) {
    fs_voc_set_compile(s, -1);
    fs_pop(s);
}
void w_current_clear(fs_system *s) { fs_voc_clear_compile(s); }
void w_to_voc(fs_system *s) {
    // The vocabulary was pushed above the word, which is then dropped from beneath it.
    fs_push_word_voc(s, -1);
    nip(s);
}
// ( v|0 w -- ): the word stays filed under its former vocabulary.
void w_voc_store(fs_system *s) {
    forth_need(s, 2);
    fs_word *w = fs_get_word_handle(s, -1);
    if (!w) return;
    fs_word *v = nullptr;
    // An empty payload, such as 0, means the global vocabulary and leaves v null. Anything else
    // must give a word, and both are checked before w->voc changes, so a bad argument leaves the
    // word as it was.
    if (!value_payload_empty(fs_get_value(s, -2))) {
        v = fs_get_word_handle(s, -2);
        if (!v) return;
    }
    w->voc = v;
    fs_remove(s, 2);
}
void w_first(fs_system *s) { fs_push_first_word(s); }
void w_last(fs_system *s) { fs_push_last_word(s); }
// The neighbour is pushed above the starting word, which nip then removes; a loop over the
// dictionary therefore keeps one entry on the stack.
void w_nextword(fs_system *s) {
    fs_push_next_word(s, -1);
    nip(s);
}
void w_prevword(fs_system *s) {
    fs_push_previous_word(s, -1);
    nip(s);
}
void w_to_name(fs_system *s) {
    fs_word *w = fs_get_word_handle(s, -1);
    if (!w) return;
    // Copied before the pop, so the text does not depend on the reference that is about to go. A
    // word without a name gets the placeholder.
    std::string name = w->name ? w->name : "^NONAME^";
    fs_pop(s);
    fs_push_string_span(s, name.data(), name.size());
}
void w_to_body(fs_system *s) {
    fs_push_word_data(s, -1);
    nip(s);
}
void w_to_xt(fs_system *s) {
    fs_word *w = fs_get_word_handle(s, -1);
    if (!w) return;
    fs_push_word_xt(s, w);
    nip(s);
}
void w_to_handle(fs_system *s) { fs_get_word_handle(s, -1); }
// ( s -- w ): nil when no word bears the name.
void w_shandle(fs_system *s) {
    std::string name = fs_pop_str(s);
    fs_push_word_handle(s, fs_find_word_handle(s, name.c_str()));
}
void w_find(fs_system *s) {
    std::string name = fs_pop_str(s);
    // Leaves the word with -1 on top when found, and a single 0 when not, so a caller must test
    // the flag before expecting a word beneath it.
    fs_word *w = fs_find_word_handle(s, name.c_str());
    if (!w) {
        fs_push_int(s, 0);
        return;
    }
    fs_push_word_handle(s, w);
    fs_push_int(s, -1);
}

// Lists the visible words, oldest first, attached dictionaries first in the
// order of attachment. With a pattern: only names containing it whose
// vocabulary is the top of the search order; without: every named word.
void words_like(fs_system *s, const char *pattern) {
    std::vector<fs_dict *> dicts;
    // Inserting at the front reverses the chain of attached dictionaries; the main one is added
    // last and so is listed last.
    for (fs_dict_node *n = s->attached; n; n = n->next) dicts.insert(dicts.begin(), n->dict);
    dicts.push_back(s->dict);
    fs_word *voc = pattern ? search_top(s) : nullptr;
    int32_t named = 0, nameless = 0;
    for (fs_dict *d : dicts) {
        fs_word *w = dict_get_first(d);
        for (; w; w = dict_get_prev(w)) {
            // Hidden words are neither printed nor counted, so the total can be smaller than the
            // dictionary.
            if (w->flags & FS_FLAG_HIDDEN) continue;
            const char *name = dict_get_name(w);
            if (pattern) {
                // The vocabulary has to match exactly: with no search order voc is null, and only
                // global words qualify.
                if (w->voc != voc || !std::strstr(name, pattern)) continue;
            } else if (!*name) {
                nameless++;
                continue;
            }
            fs_host_printf(s, "%s  ", name);
            named++;
        }
    }
    // 120 named and 5 nameless words print as "120 words, 5 noname, 125 total". The short form
    // serves when no nameless word was counted.
    if (nameless) fs_host_printf(s, "\n%d words, %d noname, %d total\n", named, nameless, named + nameless);
    else fs_host_printf(s, "\n%d words\n", named);
}
void w_words_like(fs_system *s) { words_like(s, scan_name(s).c_str()); }
void w_words_all(fs_system *s) { words_like(s, nullptr); }
void w_dictstats(fs_system *s) { dict_dump_hash_stats(s->dict); }
void w_dictdump(fs_system *s) {
    dict_dump_hash_stats(s->dict);
    dict_dump_hash_table(s->dict);
}

// ---------------------------------------------------------------- parsing and input

bool line_break(int c) { return c == '\n' || c == '\r'; }

// Moves past one line break (a CR LF pair counts as one).
void skip_break(fs_system *s) {
    // Only CR followed by LF is taken as a pair; LF followed by CR counts as two breaks.
    int c = fs_scan_char(s);
    if (c == '\r' && fs_peek_char(s) == '\n') fs_scan_char(s);
}

// True when the token just read was ended by a line break, so the parse
// position already stands on the next line.
bool token_ended_line(const fs_system *s) {
    // The pointers are tested before they are read. For a backslash at offset 0 with a line feed
    // at offset 1, tok_end is at 1 and in_pos at 2, so the result is true.
    return s->in_text && s->tok_end && s->in_pos && s->in_pos == s->tok_end + 1 && line_break(*s->tok_end);
}

void w_token(fs_system *s) { fs_scan_text(s, BLANKS, BLANKS); }
void w_parse(fs_system *s) {
    // Builds a one-character set of terminators from the popped code: 34 reads up to the next
    // double quote. The words "word" and "parse" both come here.
    char ends[2] = {static_cast<char>(fs_pop_int(s)), 0};
    fs_scan_text(s, nullptr, ends);
}
void w_parse_line(fs_system *s) {
    std::string line;
    // If the last token already used up its line break, the rest of its line is empty, and reading
    // on would wrongly take the next line.
    if (!token_ended_line(s)) {
        for (int c = fs_peek_char(s); c && !line_break(c); c = fs_peek_char(s)) {
            line.push_back(static_cast<char>(c));
            fs_scan_char(s);
        }
    }
    // After an empty result a whole run of line breaks is skipped, blank lines included, while a
    // line with text gives up just one. From "abc", two line feeds and "x", the first call returns
    // abc and leaves the second line feed unread.
    if (line.empty()) {
        while (line_break(fs_peek_char(s))) fs_scan_char(s);
    } else if (line_break(fs_peek_char(s))) {
        skip_break(s);
    }
    fs_push_string_span(s, line.data(), line.size());
}
void w_getchar(fs_system *s) { fs_push_int(s, fs_scan_char(s)); }

// Pushes n, or compiles it as a literal while compiling.
void push_or_compile(fs_system *s, int32_t n) {
    // Lets char and 0x, both immediate, serve inside and outside definitions alike.
    if (fs_is_compiling(s)) compile_int(s, n);
    else fs_push_int(s, n);
}
void w_char(fs_system *s) {
    std::string t = scan_name(s);
    // Bytes above 127 come out negative, 0xE9 as -23; with no token left the result is 0.
    push_or_compile(s, static_cast<signed char>(t.empty() ? 0 : t[0]));
}
// A token without leading hex digits reads as 0; digits past 32 bits wrap.
void w_hex(fs_system *s) {
    std::string t = scan_name(s);
    uint32_t n = 0;
    // Reads up to the first character that is no hex digit: "1F" goes 1, then 31, and "12zz" stops
    // at 18. The sum is unsigned so the shift may wrap, and FFFFFFFF ends up as -1.
    for (char c : t) {
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) break;
        n = (n << 4) | static_cast<uint32_t>(d);
    }
    push_or_compile(s, static_cast<int32_t>(n));
}
void w_paren(fs_system *s) {
    // Stops at the first closing parenthesis, so comments do not nest. The skipped text lands on
    // the stack and has to be popped.
    fs_scan_text(s, nullptr, ")");
    fs_pop(s);
}
// Skips the rest of the line; nothing when the backslash itself ended the
// line, so the next line is kept.
void w_backslash(fs_system *s) {
    if (token_ended_line(s)) return;
    // A peeked 0 means the input is at its end and stops the loop, so a comment on the last line
    // needs no line break.
    for (int c = fs_peek_char(s); c && !line_break(c); c = fs_peek_char(s)) fs_scan_char(s);
    if (line_break(fs_peek_char(s))) skip_break(s);
}
void w_in_buf(fs_system *s) { fs_push_string(s, s->in_text ? s->in_text : ""); }
// Pushes the input from the read position onward, where in.buf pushes it from the start; both give
// an empty text when there is no input.
void w_in_src(fs_system *s) { fs_push_string(s, s->in_text && s->in_pos ? s->in_pos : ""); }
void w_in_len(fs_system *s) { fs_push_int(s, fs_input_length(s)); }
void w_in_off(fs_system *s) { fs_push_int(s, fs_input_offset(s)); }
void w_line(fs_system *s) { fs_push_int(s, fs_get_current_line_number(s)); }
void w_last_token(fs_system *s) { fs_push_string(s, fs_get_last_token(s)); }

// ---------------------------------------------------------------- output

void w_type(fs_system *s) {
    const char *text = nullptr;
    // The text is written before the pop, because the pointer may lead into the entry itself.
    // Writing goes by the length found here.
    size_t n = fs_strlen(s, -1, &text);
    fs_host_write(s, text, n);
    fs_pop(s);
}
void w_emit(fs_system *s) {
    // Keeps only the low byte, so 321 prints the same character as 65.
    char c = static_cast<char>(fs_pop_int(s));
    fs_host_write(s, &c, 1);
}
void w_cr(fs_system *s) { fs_host_write(s, "\n", 1); }
void w_cr_text(fs_system *s) { fs_push_string(s, "\n"); }
// Printed as unsigned, so -1 appears as ffffffff.
void w_dot_hex(fs_system *s) { fs_host_printf(s, "%x ", static_cast<uint32_t>(fs_pop_int(s))); }
void w_getvoid(fs_system *s) { fs_host_printf(s, "GET VOID %p [INT %d]\n", fs_get_void(s, -1), fs_get_int(s, -1)); }

// Each row holds a name, its function, its flags and, for some, an opcode; a row without one gets
// zero. Rows are found by name, so their order here does not matter for names in
// registration_order.
const fs_func_row core_words[] = {
    {"@", w_fetch, 0, FS_OP_PRIM_FETCH},
    {"!", w_store, 0, FS_OP_PRIM_STORE},
    {":", w_colon, 0},
    {"::", w_colon_named, 0},
    {":noname", w_noname, 0},
    {"once:", w_once, 0},
    {";", w_semicolon, IMM | FS_FLAG_COMPILE_ONLY},
    {"does>", w_does, IMM},
    {"$variable", w_svariable, 0},
    {"variable", w_variable, 0},
    {"$constant", w_sconstant, 0},
    {"constant", w_constant, 0},
    {"(", w_paren, IMM},
    {"\\", w_backslash, IMM},
    {"words-like", w_words_like, 0},
    {"words-all", w_words_all, 0},
    {".hex", w_dot_hex, 0},
    {"type", w_type, 0},
    {"emit", w_emit, 0},
    {"cr", w_cr, 0},
    {"cr$", w_cr_text, 0},
    {"first", w_first, 0},
    {"last", w_last, 0},
    {"if", w_if, IMM},
    {"else", w_else, IMM},
    {"then", fs_word_then, IMM},
    {"recurse", w_recurse, IMM},
    {"literal", fs_word_literal, IMM},
    {"[", w_pause, IMM},
    {"]", w_resume, IMM},
    {"drop", w_drop, 0, FS_OP_PRIM_DROP},
    {"dup", w_dup, 0, FS_OP_PRIM_DUP},
    {"over", w_over, 0, FS_OP_PRIM_OVER},
    {"tuck", w_tuck, 0},
    {"swap", w_swap, 0, FS_OP_PRIM_SWAP},
    {"depth", w_depth, 0},
    {"rdepth", w_rdepth, 0},
    {"remove", w_remove, 0},
    {"-rot", w_mrot, 0},
    {"rot", w_rot, 0},
    {"-roll", w_mroll, 0},
    {"roll", w_roll, 0},
    {"r>", w_r_from, 0},
    {">r", w_to_r, 0},
    {"r@", w_r_fetch, 0},
    {"rpick", w_rpick, 0},
    {"rover", w_rover, 0},
    {"rswap", w_rswap, 0},
    {"testword", w_testword, 0},
    {">voc", w_to_voc, 0},
    {"voc!", w_voc_store, 0},
    {"v@", w_voc_top, 0},
    {"voc.push", w_voc_push, 0},
    {"voc.pop", w_voc_pop, 0},
    {"voc.pick", w_voc_pick, 0},
    {"voc.depth", w_voc_depth, 0},
    {"voc.clear", w_voc_clear, 0},
    {"nextword", w_nextword, 0},
    {"prevword", w_prevword, 0},
    {"current@", w_current_get, 0},
    {"current!", w_current_set, 0},
    {"current.clear", w_current_clear, 0},
    {">body", w_to_body, 0},
    {">xt", w_to_xt, 0},
    {"for", w_for, IMM},
    {"next", w_next, IMM},
    {"i", w_i, 0, FS_OP_PRIM_INDEX},
    {"j", w_j, 0},
    {"k", w_k, 0},
    {"0x", w_hex, IMM},
    {">name", w_to_name, 0},
    {"$handle", w_shandle, 0},
    {">handle", w_to_handle, 0},
    {"begin", w_begin, IMM},
    {"until", w_until, IMM},
    {"while", w_while, IMM},
    {"repeat", w_repeat, IMM},
    {"again", w_again, IMM},
    {"break", w_break, IMM},
    {"exit", w_exit, 0, FS_OP_PRIM_EXIT},
    {"'", w_tick, 0},
    {"word", w_parse, 0},
    {"immediate", w_immediate, 0},
    {"immediate?", w_is_immediate, 0},
    {"'postpone", fs_word_postpone_ref, IMM},
    {"postpone", w_postpone, IMM},
    {"compile?", w_is_compiling, 0},
    {"defer", w_defer, 0},
    {"yield", w_yield, 0},
    {"throw", w_throw, 0},
    {"'forget", w_forget_ref, 0},
    {"evaluate", w_evaluate, 0},
    {"execute", w_execute, 0},
    {"forget", w_forget, 0},
    {"$create", w_screate, 0},
    {"(abort)", w_abort, 0},
    {"$anew", w_anew, 0},
    {"in.buf", w_in_buf, 0},
    {"in.src", w_in_src, 0},
    {"in.len", w_in_len, 0},
    {"in.off", w_in_off, 0},
    {"line#", w_line, 0},
    {"last-token", w_last_token, 0},
    {"token", w_token, 0},
    {"char", w_char, IMM},
    {"parse", w_parse, 0},
    {"parse-line", w_parse_line, 0},
    {"getchar", w_getchar, 0},
    {"find", w_find, 0},
    {"getvoid", w_getvoid, 0},
    {"2dup", w_2dup, 0},
    {"2drop", w_2drop, 0},
    {"pick", w_pick, 0},
    {"nip", w_nip, 0},
    {"under", w_under, 0},
    {"dictdump", w_dictdump, 0},
    {"dictstats", w_dictstats, 0},
};

}  // namespace

forth_word_table forth_global_core_words() { return {core_words, sizeof core_words / sizeof core_words[0]}; }

// Registers the standard words in two passes: first those in registration_order, then whatever
// else the tables hold. It must run before code that uses these words.
int forth_init(fs_system *sys) {
    fs_voc_new(sys, 32);
    const forth_word_table tables[] = {forth_global_core_words(), forth_global_math_words(),
                                       forth_global_fields_words(), forth_global_text_words()};
    // The keys point at the names in the tables rather than copying them. If a name occurs twice,
    // emplace keeps the first row, so earlier tables win.
    std::unordered_map<std::string_view, const fs_func_row *> by_name;
    for (const forth_word_table &t : tables)
        for (size_t i = 0; i < t.count; ++i) by_name.emplace(t.rows[i].name, &t.rows[i]);

    // Starts with every listed name, so the last loop's insert succeeds only for names the list
    // lacks, and only once for each.
    std::unordered_set<std::string_view> ordered(std::begin(registration_order), std::end(registration_order));
    for (const char *name : registration_order) {
        // Has no function row, so it must be handled before the lookup, which would otherwise pass
        // over it.
        if (std::strcmp(name, "cwd") == 0) {
            fs_register_const_string(sys, "cwd", "");
            continue;
        }
        auto it = by_name.find(name);
        if (it == by_name.end()) continue;  // its file is not built in
        fs_register_func_op(sys, it->second->name, it->second->fn, it->second->flags, it->second->op);
    }
    // Words missing from the list follow in table order, so a new row still becomes a word without
    // an entry in registration_order; it is simply newer than the listed ones.
    for (const forth_word_table &t : tables)
        for (size_t i = 0; i < t.count; ++i)
            if (ordered.insert(t.rows[i].name).second)
                fs_register_func_op(sys, t.rows[i].name, t.rows[i].fn, t.rows[i].flags, t.rows[i].op);
    return 1;
}

void forth_global_exit() { forth_global_text_exit(); }
