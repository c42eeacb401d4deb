#include "src/road.h"
#include "src/app.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bridge/vendlink.h"
#include "framework/core/draw.h"
#include "framework/core/error.h"
#include "framework/core/file.h"
#include "framework/core/file_whole.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/synth.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"
#include "src/console.h"
#include "src/controls.h"
#include "src/cyoa.h"
#include "src/edit_building.h"
#include "src/edit_room.h"
#include "src/error_state.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_music.h"
#include "src/main_title.h"
#include "src/main_text.h"
#include "src/mapgen.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/settings.h"
#include "src/thing_move.h"
#include "src/weapons.h"

// Used before its definition below.
static void main_set_window_size(int w, int h);

char *mnames = nullptr;
char *fnames = nullptr;
int32_t steam_connected = 0;

namespace {
int exiting = 0;
int quit_saved = 0;  // the settings were saved (or tried) as a quit came, while the window was still open
int editor_quit_said = 0;  // an editor's refused leave save was said at a quit

// The only progress sign of start-up: each clear a darker grey.
void clear_to(float g) {
    draw_clear(g, g, g);
    zov_hooks.draw_flip();
}

void steam_init_line() {
    steam_connected = steam_api_init();
    char line[64];
    std::snprintf(line, sizeof line, ">>>> STEAM INIT: %s\n", steam_connected ? "OK" : "client not running");
    console_write("%s", line);
    if (session.textpad_echo) main_textpad_append(line);
}

void session_defaults_before_scripts() {
    session.male_hattables = 4;
    session.female_hattables = 4;
    session.blurb_speed = 15;
    session.killed_countdown = 180;
    session.zombie_max_heads = zombie_head_count - 1;
    session.zombie_max_bodies = zombie_body_count - 1;
}
}  // namespace

// --- the run

// A save cut short by a dead process leaves its temporary; older than this
// process, no save of ours can still be writing it. Before anything reads.
static void remove_stray_temporaries() {
    const timespec *start = file_whole_process_start();
    file_whole_remove_strays(file_save_path(nullptr), nullptr, start, 4);
    file_whole_remove_strays(file_data_path(nullptr), nullptr, start, 1);  // the room file in data/, the editor's state
}

// A second copy of the game on one per-user folder would save over the first
// one's saves: it runs with its saves off, and says so.
// A lock that cannot be taken could not tell another copy either: saves are off too.
static void say_saves_off() {
    static char text[480];
    if (file_whole_saves_off() == FILE_WHOLE_OFF_OTHER_COPY)
        std::snprintf(text, sizeof text,
                      "Another copy of the game is running with the per-user folder %s. This copy saves nothing "
                      "(characters, settings, editor files), so nothing the other copy saves is lost. Close it and "
                      "start this one again to save.",
                      file_save_path(nullptr));
    else
        std::snprintf(text, sizeof text,
                      "The lock of the per-user folder, %s%s, could not be taken (%s), so this copy could not tell "
                      "whether another one is running. It saves nothing (characters, settings, editor files). Make "
                      "it a plain file, or remove it, and start again to save.",
                      file_save_path(nullptr), FILE_WHOLE_LOCK_NAME, file_whole_lock_why());
    error_note_file("%s", text);
    cyoa_just_ok(text);
    cyoa_set_title("SAVES ARE OFF");
}

void app_state_init() {
    exiting = 0;
    quit_saved = 0;
    editor_quit_said = 0;
    clear_to(0.25f);
    error_init_log();
    // Before anything is read: the other copy's temporaries are its saves in flight.
    const bool own_folder = file_whole_claim(file_save_path(nullptr)) == 1;
    if (own_folder) remove_stray_temporaries();
    wrapper_set_audio_for_ambient();  // both empty on this platform
    wrapper_set_audio_for_background();
    zov_init_audio_stream(22050, 0);
    main_reset_sound();
    zov_enable_synth(1);
    zov_enable_synth_effects_logic_sync(0);
    zov_set_logic_rate(60);
    turtle_reset();
    adjust_layout();
    mrand_seed = static_cast<uint32_t>(std::time(nullptr)) * static_cast<uint32_t>(std::clock());

    main_session_reset();
    const float bg[4] = {0.25f, 0.25f, 0.5f, 0.875f}, bg_hi[4] = {0.8f, 0.4f, 0.2f, 0.875f};
    std::memcpy(session.bg, bg, sizeof bg);
    std::memcpy(session.bg_hi, bg_hi, sizeof bg_hi);
    session.grapple_strength = 1.0f;
    load_gfx();
    clear_to(0.1875f);

    main_strncpy(session.room_file, "roomdefs.txt", sizeof session.room_file);
    session.mappings_loaded = wrapper_load_joystick_mappings(file_data_path("data/gamecontrollerdb.txt"));
    // A second start-up in one process (the tests) replaces the lists.
    std::free(mnames);
    std::free(fnames);
    mnames = load_text("data/mnames.txt");
    fnames = load_text("data/fnames.txt");
    weapons_init();
    mapgen_init();

    main_set_console_state(&console_state);
    console_quiet(1);
    main_state_push(&console_state);
    main_state_pop();
    console_quiet(0);
    console_write("\n* VANTRELL\n");
    console_write("* %s, %s\n\n", __DATE__, __TIME__);
    gfx_say_failures();  // the sheets loaded before the console was up
    session_defaults_before_scripts();
    clear_to(0.125f);

    script_init();  // the boot script may change any default above
    clear_to(0.0625f);

    settings_set_folder(file_save_path(nullptr));
    load_settings();
    steam_init_line();
    wrapper_show_cursor(0);
    error_state_init();
    clear_to(0.0f);

    main_set_title_state(&main_state_reenter);
    main_state_switch(&main_state);
    zov_hooks.quit_asked = app_quit_asked;
    if (!own_folder) say_saves_off();
}

int app_run(int flag) {
    // No object with a destructor may live in this frame: a fault jumps back into it.
    if (sigsetjmp(error_jumpenv_buffer, 1) != 0) {
        // A fault: the main loop runs on with the error state. A fault while
        // switching to it comes back here (the core ends the run at the third
        // in a row without a completed tick).
        while (error_handler_state()) {
            state_switch(error_handler_state());
            if (sigsetjmp(error_jumpenv_buffer, 1) == 0) break;
        }
        if (!error_handler_state()) sigsetjmp(error_jumpenv_buffer, 1);
        thing_walk_index_close();  // the thing pass it left never closed it
    }
    error_setup_signals();
    return zov_run(flag);
}

void app_state_exit() {
    // The main loop has closed the window and the audio stream by now.
    exiting = 1;
    if (!quit_saved) save_settings();  // the window size kept by the last layout
    STATE *s = state_current();
    if (s && s->leave) s->leave();
    main_deliver_save_events();  // while the scripts that write them are still up
    std::free(mnames);
    std::free(fnames);
    mnames = fnames = nullptr;
    script_exit();
    map_exit();
    driving_state_exit();
}

int app_is_exiting() { return exiting; }
void app_clear_exiting() { exiting = 0; }

char *load_text(const char *name) {
    FILE *f = file_open_data_read(name);
    if (!f) return nullptr;
    int64_t length = std::max<int64_t>(file_length(f), 0);
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 8));
    if (!text) {
        file_close(f);
        return nullptr;
    }
    int64_t got = file_read(f, text, length);
    file_close(f);
    text[got > 0 ? got : 0] = 0;
    return text;
}

void main_reset_sound() {
    if (exiting) return;  // a leave hook at shut-down: the audio stream is closed
    synth_effects_init(8, 10);
    synth_effect_stop_all_func(nullptr);
    sound_set_global_echo(0, 0, 0, 22050);
}

void load_settings() {
    int read = settings_read_file(settings_file_path());
    if (read == SETTINGS_FILE_MISSING || read == SETTINGS_FILE_UNREAD) {
        main_do_popup(0, read == SETTINGS_FILE_MISSING ? "Settings have been reset" : "Settings could not be read",
                      SETTINGS_POPUP_TICKS);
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

int save_settings() { return settings_write_file(settings_file_path(), layout_window_w(), layout_window_h()); }

static void quit_after_notice(CYOA_CHOICE *) { zov_quit(); }

int app_quit_asked() {
    // An editor's leave saves after the window has closed: made now, a refusal
    // is said on the editor and this quit dropped; the next one goes. A signal
    // waits for no one: the refusal was said in the log and on stderr.
    if (!editor_quit_said && (!edit_room_save_before_quit() || !edit_building_save_before_quit()) &&
        !wrapper_end_signal()) {
        editor_quit_said = 1;
        return 1;
    }
    if (quit_saved) return 0;
    quit_saved = 1;
    errno = 0;
    if (save_settings()) return 0;
    const int err = errno;
    // A file that could not be read, or saves off, was said at start-up.
    if (!settings_file_path() || settings_unread() || file_whole_saves_off()) return 0;
    static char text[320];
    std::snprintf(text, sizeof text, "Settings were not saved (%s): %s keeps what it held before.",
                  file_whole_strerror(err ? err : EIO), settings_file_path());
    error_note_file("%s", text);
    // A signal (a logout, a service stop) waits for no one: said above, the run ends after its saves.
    if (wrapper_end_signal()) return 0;
    game_fade_off();  // the farewell's fade at full black, and its head, would cover the dialog
    cyoa_just_ok(text);
    cyoa_set_choice_text("Quit");
    cyoa_set_choice_func(quit_after_notice);
    cyoa_set_title("SETTINGS NOT SAVED");
    return 1;
}

// The options screen's save: the player's say, so even a file that could not be read is
// saved over, kept beside it first.
void app_state_save() { settings_write_file_over(settings_file_path(), layout_window_w(), layout_window_h()); }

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

static void main_set_window_size(int w, int h) {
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
    syn_vol(&synraw, std::clamp(settings[SET_SOUND_VOLUME] / 100.0f, 0.0f, 1.0f));
    main_music_set_global_volume(settings[SET_MUSIC_VOLUME] / 100.0f);
}
