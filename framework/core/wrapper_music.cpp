#include "framework/core/wrapper_music.h"

#include <SDL_mixer.h>

#include "framework/core/error.h"
#include "framework/core/file.h"

namespace {
Mix_Music *music_ = nullptr;  // the one loaded music; freed when replaced or stopped
}  // namespace

int wrapper_play_music_ex(const char *path, int loops) {
    if (!path) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
        return 0;
    }
    // Opened by the file layer, which never waits on a pipe; the music keeps
    // the file open while it streams and closes it when freed.
    FILE *f = file_open_read(path);
    SDL_RWops *rw = f ? SDL_RWFromFP(f, SDL_TRUE) : nullptr;
    if (f && !rw) file_close(f);
    Mix_Music *next = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    int played = next ? Mix_PlayMusic(next, loops) : -1;  // halts the music playing
    Mix_FreeMusic(music_);
    music_ = next;
    if (played != 0) {
        ERR_LOG(ERR_CODE_SURVIVED, next ? "Mix_PlayMusic" : "Mix_LoadMUS");  // the file layer said why an open failed
        return -1;
    }
    return 1;
}

int wrapper_play_music(const char *path) { return wrapper_play_music_ex(path, -1); }

int wrapper_set_music_position(double seconds) {
    Mix_RewindMusic();
    return Mix_SetMusicPosition(seconds) == 0 ? 1 : -1;
}

void wrapper_pause_music() { Mix_PauseMusic(); }
void wrapper_resume_music() { Mix_ResumeMusic(); }
void wrapper_music_volume(int volume) { Mix_VolumeMusic(volume); }
