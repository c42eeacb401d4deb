// The program's outer frame: start-up, the recovery loop and shut-down,
// settings load and save, the window and its scale, the audio settings.
#pragma once
#include <cstdint>

// --- the run
void app_state_init();   // the start-up sequence, once, before the main loop
int app_run(int flag);   // the main loop inside the fault-recovery point; returns when it quits
void app_state_exit();   // the shut-down sequence, after the main loop (the window and audio are gone)
int app_is_exiting();    // 1 from the start of shut-down: leave hooks then keep off GL and audio
void app_clear_exiting(); // as before a shut-down: a process that starts again (a test) may sound and draw
// The main loop's last look before a quit closes the window: the settings are
// saved, and a save that failed is said in a dialog whose OK (or another quit)
// ends the run. 1 while that dialog keeps the window, else 0. Once a run.
int app_quit_asked();

// Kept from start-up to exit.
extern char *mnames, *fnames;   // the first-name lists, zero-terminated; null when missing
extern int32_t steam_connected;  // the store bridge's initialisation result
char *load_text(const char *name);  // a data file whole, zero-terminated, on the heap; null when it cannot be opened

// --- settings
void load_settings();   // defaults, the file over them, its checks, then the window and audio follow it
int save_settings();    // 1 when saved; the window size comes from the last layout: at exit the window is gone
void app_state_save();  // the same as save_settings

// --- layout and window
int adjust_layout();            // 1 when the scale was recomputed or the scripts asked for a fresh layout
int is_screen_size_changed();
void main_next_window_size();
int main_set_fullscreen(int mode);
void main_recreate_window();

// --- audio
void main_update_audio_settings();
void main_reset_sound();  // 8 effect slots of 10 modules, every effect stopped, the echo off
