/*
 * Supplies weak fallbacks for a few library words; an ordinary definition of the same name wins at
 * link time.
 */
#include "src/scripting_pending.h"

__attribute__((weak)) void forth_set_record_size(int32_t, int32_t) {}
__attribute__((weak)) void forth_show_stack(fs_system *sys) {
    fs_host_puts(sys, "[ ");
    for (int32_t i = fs_depth(sys); i > 0; --i) {
        fs_host_puts(sys, fs_get_string(sys, -i));
        fs_host_puts(sys, " ");
    }
    fs_host_puts(sys, "] ");
}
__attribute__((weak)) void forth_show_return_stack(fs_system *) {}
__attribute__((weak)) void forth_word_typechk(fs_system *sys) {
    // The index comes off first, so -1 is then the value under test: index 6 demands type 16.
    int32_t n = fs_pop_int(sys);
    if (fs_get_type(sys, -1) != 10 + n) fs_host_abort(sys, "INVALID TYPE\n");
}
__attribute__((weak)) extern const char forth_prelude_text[] = ": print type cr ; : $load drop ; ";
