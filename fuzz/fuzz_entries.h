// The fuzz entry functions: one per format the program reads. libFuzzer's
// harnesses call them (fuzz/harness.cpp) and the corpus replay test calls
// them on every file of fuzz/corpus/<name>/, so a crash once found stays a
// regression test without clang.
#pragma once
#include <cstddef>
#include <cstdint>

// Each takes one input and returns 0; a fault is the finding.
int fuzz_script(const uint8_t *data, size_t size);    // script text on a booted system
int fuzz_settings(const uint8_t *data, size_t size);  // the settings file
int fuzz_wav(const uint8_t *data, size_t size);       // a WAV file, loaded, played and mixed
int fuzz_sheet(const uint8_t *data, size_t size);     // byte 0 picks the row, the rest is the image file
int fuzz_roomfile(const uint8_t *data, size_t size);  // the room file of templates
int fuzz_btestate(const uint8_t *data, size_t size);  // the building editor's state file
int fuzz_vocab(const uint8_t *data, size_t size);     // script text on the game's booted script host
int fuzz_vocab_write_seeds(const char *dir);          // a call of each booted word a file, vocab.dict beside dir
int fuzz_names(const uint8_t *data, size_t size);     // a first-name list, read as start-up reads it, then names picked
int fuzz_custchars(const uint8_t *data, size_t size); // byte 0 picks: the saved slots' file read back, or records saved and read
int fuzz_roomplot(const uint8_t *data, size_t size);  // the room file, then each template plotted on the game's host

struct fuzz_entry {
    const char *name;  // the harness and its corpus folder
    int (*fn)(const uint8_t *data, size_t size);
};
extern const fuzz_entry fuzz_entries[];
extern const size_t fuzz_entry_count;

// --- shared by the entries
const char *fuzz_scratch_folder();                                      // a throw-away folder of the process
const char *fuzz_write_scratch(const char *name, const uint8_t *data, size_t size);  // its path, or null
void fuzz_clear_scratch();                                              // removes every file in the folder
// The game's script host booted once as the program boots it (the sample
// scripts of the working directory), deaf to quits, and booted again when
// another harness of the process replaced it or a script forgot a word of
// the boot; else the words the last input compiled are forgotten. Errors
// append to a log in a per-user folder of its own.
void fuzz_boot_game();
void fuzz_use_save_folder();    // APPDATA at that per-user folder of the process
void fuzz_clear_save_folder();  // every file of that per-user folder
void fuzz_limit_file_size();    // no file the process writes grows past 1 MiB (its log is a pipe)
