// Text, string-buffer, file and stack-value words of the standard word library.
#pragma once
#include "forth/fsystem.h"

// --- folders the file words use (set by the host before scripts run; live until exit)
// save: the per-user save folder; data: the data folder ("./" unless told).
// Both are taken as given, with a "/" added when missing; an empty save folder
// makes the save-folder words refuse.
void forth_set_folders(const char *save_dir, const char *data_dir);
const char *forth_save_folder();
const char *forth_data_folder();

// --- state
void forth_text_reset();   // frees the string buffer, folders back to none and "./"

// (the word table and the buffer's release: forth_global_text_words and
// forth_global_text_exit in src/forth_global.h)
