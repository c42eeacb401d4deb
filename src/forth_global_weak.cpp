// Empty stand-ins for the word tables of the library's other files, so the
// library links while one of them is absent. Weak, and alone in this file,
// which sorts last in the library, so the linker takes a real table whenever
// its file is built in.
#include "src/forth_global.h"

__attribute__((weak)) forth_word_table forth_global_fields_words() { return {nullptr, 0}; }
__attribute__((weak)) forth_word_table forth_global_text_words() { return {nullptr, 0}; }
__attribute__((weak)) void forth_global_text_exit() {}
