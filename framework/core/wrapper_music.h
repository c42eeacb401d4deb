// The one SDL_mixer music stream: load, play, pause, resume, rewind, position, volume.
#pragma once

// --- playing
int wrapper_play_music_ex(const char *path, int loops);  // 1 playing; 0 for none (stopped); -1 when it cannot play
int wrapper_play_music(const char *path);                // loops forever
int wrapper_set_music_position(double seconds);          // from the start; 1, or -1 when refused
void wrapper_pause_music();
void wrapper_resume_music();
void wrapper_music_volume(int volume);                   // 0..128
