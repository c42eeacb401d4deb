// Music selection: the track the game wants, loaded from "data/music/", the
// music volume setting, the track wanted while music is off, and fades from
// one track to the next. Track names come from scripts: a name the checked
// join refuses loads nothing.
#pragma once

enum { MAIN_MUSIC_NAME_SIZE = 256 };

// --- life
void main_music_reset();  // tests: nothing loaded or wanted, no fade, volume 1, music on

// --- settings
int main_music_disable(int flag);  // non-zero: requests are only remembered; returns the flag
void main_music_set_volume(float volume);         // times the global volume, clamped to 0..1
void main_music_set_global_volume(float volume);  // the setting as a fraction, then full volume

// --- tracks
int main_music_load(const char *name);    // 1 when a named track went to the engine; null stops the music
int main_music_switch(const char *name);  // loads unless it is the current track
void main_music_switch_fade(const char *name, int ticks);  // fades out over ticks, then switches
void main_music_update();                 // once a frame: the fade step
const char *main_music_current();         // "" when none
const char *main_music_last_known();      // the last track asked for and loaded, or asked for while off
