/*
 * Gives scripts a setter and a getter for the shell's state index; both words hand the number
 * straight to the shell and keep no copy of it here.
 */
#include "src/scripting_main.h"

#include "forth/fsystem.h"
#include "src/main.h"
#include "src/scripting.h"

namespace {

void word_state_index_set(fs_system *sys) { main_state_set_index(fs_pop_int(sys)); }
void word_state_index_get(fs_system *sys) { fs_push_int(sys, main_state_index()); }

const fs_func_row main_words[] = {
    {"state_index!", word_state_index_set, 0},
    {"state_index@", word_state_index_get, 0},
};

}  // namespace

void script_main(fs_system *sys) {
    script_console_printf("CALL %s\n", "script_main");
    fs_register_funcs(sys, main_words);
}
