// The player's settings: 329 words saved raw to "settings_v4.data" in the
// per-user folder. Loaded once after the scripts boot; saved at exit and when
// the options screen is left.
#pragma once
#include <cstdint>

constexpr int SETTINGS_VERSION = 4;
constexpr int SETTINGS_WORDS = 329;
constexpr int SETTINGS_BYTES = SETTINGS_WORDS * 4;  // 1,316
constexpr int SETTINGS_POPUP_TICKS = 180;           // how long "Settings have been reset" shows

// Word numbers of the record. Words 11 to 14 hold floats.
constexpr int SET_VERSION = 0;
constexpr int SET_MUSIC_VOLUME = 1;   // 0..100
constexpr int SET_SOUND_VOLUME = 2;   // 0..100, applied clamped
constexpr int SET_DISPLAY_MODE = 3;   // 0 window, 1 full-screen soft, 2 full-screen hard
constexpr int SET_WINDOW_W = 4;       // written from the window at every save
constexpr int SET_WINDOW_H = 5;
constexpr int SET_FAST_TEXT = 6;
constexpr int SET_GRAIN = 7;
constexpr int SET_SCRATCH = 8;
constexpr int SET_PAD_ROTATION = 9;   // player p uses pad (p - word 9) mod 4
constexpr int SET_TOUCH_SWAP_SIDE = 10;
constexpr int SET_TOUCH_USE_X = 11;   // float: fractions of the touch button box
constexpr int SET_TOUCH_USE_Y = 12;
constexpr int SET_TOUCH_SWAP_X = 13;
constexpr int SET_TOUCH_SWAP_Y = 14;
constexpr int SET_TOUCH_ALPHA = 15;   // 0..100
constexpr int SET_TOUCH_DEAD_ZONE = 16;  // 0..99
constexpr int SET_TOUCH_DRAG_ZONE = 17;  // 0..99
constexpr int SET_GLITCH = 18;
constexpr int SET_TOUCH_SHOW_PAD = 19;
constexpr int SET_MAPPINGS = 20;      // four blocks of 77 words, one per player
constexpr int SET_MAPPING_BLOCK = 77;
constexpr int SET_VSYNC = 328;

constexpr int SETTINGS_DISPLAY_MODES = 3;
constexpr int SETTINGS_WINDOW_MAX = 16384;

// What reading the file gave.
constexpr int SETTINGS_FILE_MISSING = -1;  // no such file: defaults, and the pop-up
constexpr int SETTINGS_FILE_UNREAD = -2;   // there but not read: defaults, said, and kept (see below)
constexpr int SETTINGS_FILE_IGNORED = 0;   // empty or another version: defaults, silently
constexpr int SETTINGS_FILE_TAKEN = 1;

extern int32_t settings[SETTINGS_WORDS];  // the record; lives until exit

// --- the float words
float settings_float(int word);
void settings_set_float(int word, float value);

// --- defaults and checks
void settings_defaults();             // every word, the mappings included
void main_default_touch_settings();   // the touch group: words 10 to 17 and 19
void settings_check();                // groups holding values out of range return to their defaults

// --- the file
const char *settings_file_name();     // "settings_v4.data"
void settings_set_folder(const char *folder);  // where the file lives; the per-user folder
const char *settings_file_path();     // folder + name, or null when no folder is known
int settings_read_file(const char *path);  // defaults, then the file over them; a SETTINGS_FILE_ result
// Writes the record with the given window size through a temporary file; 1 when
// saved, 0 when any step failed (the old file is then left as it was).
// A file the last read could not read is not written over (0, said).
int settings_write_file(const char *path, int32_t window_w, int32_t window_h);
// The same when the player asks for it: a file the last read could not read is
// first kept beside it (file_keep_backup), then written.
int settings_write_file_over(const char *path, int32_t window_w, int32_t window_h);
const char *settings_unread();  // why the last read could not read its file; null when it did or none was there

// load_settings, save_settings and app_state_save: src/app.h.
