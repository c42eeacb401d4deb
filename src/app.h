// The program's outer frame: settings load and save, the window and its
// scale, the audio settings.
#pragma once

// --- settings
void load_settings();   // defaults, the file over them, its checks, then the window and audio follow it
void save_settings();   // the window size comes from the last layout: at exit the window is gone
void app_state_save();  // the same as save_settings

// --- layout and window
int adjust_layout();            // 1 when the scale was recomputed or the scripts asked for a fresh layout
int is_screen_size_changed();
void main_set_window_size(int w, int h);
void main_next_window_size();
int main_set_fullscreen(int mode);
void main_recreate_window();

// --- audio
void main_update_audio_settings();
