// The engine's music calls over the wrapper's one music stream.
#pragma once

int music_load(const char *path);                // plays looping forever; none stops and frees
int music_load_ex(const char *path, int loops);  // a negative count loops forever
void music_volume(float volume);                 // 0..1
void music_pause(int flag);                      // non-zero pauses, zero resumes
