/*
 * Forwards the music calls to the wrapper, turning negative loop counts into -1 and scaling volume
 * by 128, so 0.5 is sent as 64.
 */
#include "framework/core/music.h"

#include "framework/core/util.h"
#include "framework/core/wrapper_music.h"

int music_load(const char *path) { return wrapper_play_music(path); }

int music_load_ex(const char *path, int loops) { return wrapper_play_music_ex(path, loops < 0 ? -1 : loops); }

void music_volume(float volume) { wrapper_music_volume(sat_i32(volume * 128.0)); }

void music_pause(int flag) {
    if (flag)
        wrapper_pause_music();
    else
        wrapper_resume_music();
}
