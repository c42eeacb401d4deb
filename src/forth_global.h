// The standard word library of the script system: defining and compiling,
// stack shuffling, arithmetic, comparisons, random numbers and the clock,
// vocabularies and the dictionary, parsing and output. No SDL, no game code:
// what reaches the game goes through the system's ForthHost (forth/fhost.h)
// and the engine services below.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "forth/fsystem.h"

// --- life
int forth_init(fs_system *sys);  // registers the standard word set and cwd into the current vocabulary; 1
void forth_global_exit();        // frees the library's program-wide state (the string buffer)

// --- engine services the words borrow. The game points them at its own
// generator, sine table and angle functions; any null field (or no record at
// all) uses the library's stand-alone equivalent, so tools and tests run alone.
struct ForthEngine {
    uint32_t *rand_state;                       // the global generator's state (seed, seed!)
    int (*rand_step)(uint32_t *state);          // one generator step, 0..65535
    const float *sine_table;                    // 8192 sines over 360 degrees
    float (*angle_to_point)(float x, float y);  // angle of a vector, 0 up (xyangle)
    float (*angle_to)(float from, float to);    // signed shortest turn (anglediff)
};
void forth_global_set_engine(const ForthEngine *engine);  // null: stand-alone; must outlive its use
const ForthEngine *forth_global_engine();                 // every field filled

// --- the word tables of the library's source files. forth_init merges them
// into the one registration order of the standard set (which fixes the
// dictionary order first, nextword and the listings walk); rows whose name is
// not in that order are registered after it, in table order.
struct forth_word_table {
    const fs_func_row *rows;
    size_t count;
};
forth_word_table forth_global_core_words();    // forth_global.cpp: defining, stack, dictionary, parsing, output
forth_word_table forth_global_math_words();    // forth_global_math.cpp: arithmetic, logic, random numbers, clock
forth_word_table forth_global_fields_words();  // forth_global_fields.cpp: raw field words, ., .s, rdump
forth_word_table forth_global_text_words();    // forth_global_text.cpp: text, string buffer, files, stack values
void forth_global_text_exit();                 // forth_global_text.cpp: frees the string buffer

// --- helpers for the library's word handlers
// Raises "underflow" unless n values are on the data stack, so a word given
// too few arguments leaves the stack whole for the error report.
inline void forth_need(fs_system *sys, int32_t n) {
    if (fs_depth(sys) < n) fs_throw_it(sys, FS_ERR_UNDERFLOW);
}
// A word that hands the text on top to a setter, copied first and then dropped.
template <void (*set)(const char *)> void forth_word_set_text(fs_system *sys) {
    forth_need(sys, 1);
    const std::string text = fs_get_str(sys, -1);
    fs_pop(sys);
    set(text.c_str());
}
