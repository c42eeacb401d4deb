#include "src/main_music.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "framework/core/file.h"
#include "framework/core/music.h"
#include "framework/core/util.h"
#include "framework/core/wrapper_sound.h"
#include "src/main_text.h"

namespace {

// Module state: lives for the whole run.
int disabled = 0;
char cur_music[MAIN_MUSIC_NAME_SIZE];
char last_known[MAIN_MUSIC_NAME_SIZE];
char switch_music[MAIN_MUSIC_NAME_SIZE];
int music_fade_ticks = 0;    // length of the running fade; 0 none
int music_fade_counter = 0;  // ticks left
float global_vol = 1.0f;

bool same(const char *a, const char *b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

}  // namespace

void main_music_reset() {
    disabled = 0;
    cur_music[0] = last_known[0] = switch_music[0] = 0;
    music_fade_ticks = music_fade_counter = 0;
    global_vol = 1.0f;
}

int main_music_disable(int flag) { return disabled = flag; }

void main_music_set_volume(float volume) {
    if (disabled || wrapper_is_other_music_playing()) return;
    float v = volume * global_vol;
    music_volume(v == v ? std::clamp(v, 0.0f, 1.0f) : 0.0f);
}

void main_music_set_global_volume(float volume) {
    global_vol = volume == volume ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    main_music_set_volume(1);
}

int main_music_load(const char *name_in) {
    // The name may be one of the module's own buffers (the last known track).
    char name_copy[MAIN_MUSIC_NAME_SIZE];
    const char *name = name_in ? main_strncpy(name_copy, name_in, sizeof name_copy) : nullptr;
    main_music_set_volume(1);
    const char *path = nullptr;
    char file[FILE_PATH_SIZE];
    if (name) {
        if (disabled) {
            main_strncpy(last_known, name, sizeof last_known);
            return 0;
        }
        main_strncpy(cur_music, name, sizeof cur_music);
        // A name the join refuses leaves no file: the music stops instead.
        if (*name && path_join(file, sizeof file, "data/music/", name) == PATH_OK) {
            const char *full = file_data_path(file);
            if (full && *full) path = full;
        }
    } else {
        cur_music[0] = 0;
    }
    switch_music[0] = 0;
    music_fade_ticks = 0;
    music_fade_counter = 0;
    if (disabled || wrapper_is_other_music_playing()) path = nullptr;
    // Any file handed over counts as loaded, whether it plays or not.
    if (music_load(path) == 0 || !path) return 0;
    main_strncpy(last_known, name, sizeof last_known);
    return 1;
}

int main_music_switch(const char *name) {
    if (name && same(name, cur_music)) return 0;
    return main_music_load(name);
}

void main_music_switch_fade(const char *name, int ticks) {
    if (same(name, cur_music)) return;
    main_strncpy(switch_music, name ? name : "", sizeof switch_music);
    if (music_fade_ticks != 0) return;  // a running fade only takes the new target
    // No length at all switches at the next frame, as a negative one does.
    if (ticks == 0) ticks = -1;
    music_fade_ticks = music_fade_counter = ticks;
}

void main_music_update() {
    if (music_fade_counter == 0 || music_fade_ticks == 0) return;
    --music_fade_counter;
    if (music_fade_counter >= 1) {
        main_music_set_volume(static_cast<float>(music_fade_counter) / static_cast<float>(music_fade_ticks));
        return;
    }
    music_fade_counter = music_fade_ticks = 0;
    char next[MAIN_MUSIC_NAME_SIZE];
    main_strncpy(next, switch_music, sizeof next);
    main_music_switch(next);
}

const char *main_music_current() { return cur_music; }
const char *main_music_last_known() { return last_known; }
