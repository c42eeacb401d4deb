// Platform part of the file layer: the four folders, the per-user ones made on first use.
// Per-user base: $APPDATA, else $XDG_DATA_HOME, else $HOME/.local/share, else ".";
// below it ".quelbrisk/<app name>/" with "temp/" and "doc/".
#pragma once

enum { WRAPPER_FOLDER_SIZE = 512 };

// --- folders (each ends in '/'; an empty string when the folder could not be named)
const char *wrapper_file_data_path();  // "./", the working directory
const char *wrapper_file_save_path();
const char *wrapper_file_temp_path();
const char *wrapper_file_doc_path();
void init_paths();                // builds and creates the folders once; needs the app name set
void wrapper_file_reset_paths();  // forgets them, so the next call builds them again (tests)

// --- directories
int wrapper_mkdir(const char *path);  // 0, or -1 (an existing directory is -1 too)
typedef int (*WRAPPER_DIR_FN)(const char *name, void *user);
int wrapper_file_dir_walk(const char *path, WRAPPER_DIR_FN fn, void *user);  // not supported: 0
