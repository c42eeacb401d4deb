#include "src/app.h"

#include <algorithm>

#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "src/controls.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_standins.h"
#include "src/settings.h"

void load_settings() {
    if (settings_read_file(settings_file_path()) == SETTINGS_FILE_MISSING) {
        main_do_popup(0, "Settings have been reset", SETTINGS_POPUP_TICKS);
        main_set_last_popup_mode(1);
    }
    // Before anything acts on the words: the display words and bindings are used below.
    settings_check();
    zov_enable_vsync(settings[SET_VSYNC]);
    if (settings[SET_DISPLAY_MODE] != 0)
        main_set_fullscreen(settings[SET_DISPLAY_MODE]);
    else
        main_set_window_size(settings[SET_WINDOW_W], settings[SET_WINDOW_H]);
    controls_validate_mappings();
    main_update_joy_base();
    main_update_audio_settings();
}

void save_settings() { settings_write_file(settings_file_path(), layout_window_w(), layout_window_h()); }

void app_state_save() { save_settings(); }

int is_screen_size_changed() { return layout_size_changed(zov_w(), zov_h()); }

int adjust_layout() {
    if (is_screen_size_changed()) {
        layout_compute(zov_w(), zov_h());
        map_set_view(last_w, last_h);
        return 1;
    }
    if (session.refresh_layout) {
        session.refresh_layout = 0;
        return 1;
    }
    return 0;
}

void main_set_window_size(int w, int h) {
    zov_graphics(w, h, 0, 0);
    last_window_w = w;
    last_window_h = h;
    if (!wrapper_fullscreen()) settings[SET_DISPLAY_MODE] = 0;
}

void main_next_window_size() {
    int w = 0, h = 0;
    layout_next_window_size(wrapper_desktop_w(), zov_w(), &w, &h);
    main_set_window_size(w, h);
}

int main_set_fullscreen(int mode) {
    if (mode != 0) {
        if (wrapper_fullscreen()) return wrapper_fullscreen();  // a soft window does not turn hard
        settings[SET_DISPLAY_MODE] = mode;
        zov_graphics(0, 0, 0, mode);
        return wrapper_fullscreen();
    }
    if (!wrapper_fullscreen()) return 0;
    if (last_window_w && last_window_h)
        main_set_window_size(last_window_w, last_window_h);
    else
        main_next_window_size();
    settings[SET_DISPLAY_MODE] = 0;
    return 0;
}

void main_recreate_window() {
    if (wrapper_fullscreen())
        zov_graphics(0, 0, 0, settings[SET_DISPLAY_MODE]);
    else
        zov_graphics(last_window_w, last_window_h, 0, 0);
}

void main_update_audio_settings() {
    zov_enable_synth(settings[SET_SOUND_VOLUME] != 0);
    if (settings[SET_MUSIC_VOLUME] == 0) {
        main_music_disable(1);
        main_music_load(nullptr);
    } else {
        main_music_disable(0);
        main_music_switch(main_music_last_known());
    }
    main_synth_set_volume(std::clamp(settings[SET_SOUND_VOLUME] / 100.0f, 0.0f, 1.0f));
    main_music_set_global_volume(settings[SET_MUSIC_VOLUME] / 100.0f);
}
