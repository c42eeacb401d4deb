#include "src/main_standins.h"

#include <string>

#include "framework/core/input.h"

namespace {
std::vector<std::string> probe;
std::string last_popup;
void (*event_hook)(int32_t) = nullptr;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    event_hook = nullptr;
}
void standin_set_event_hook(void (*hook)(int32_t)) { event_hook = hook; }

void sound_effects_post_all() { mark("sound_effects_post_all"); }
SYNTH_EFFECT_STATE *sound_pulse(float, float) { mark("sound_pulse"); return nullptr; }

void main_popups_tick() { mark("main_popups_tick"); }
void main_do_popup(int, const char *text, int) {
    mark("main_do_popup");
    last_popup = text ? text : "";
}
void main_set_last_popup_mode(int) {}
const char *standin_last_popup() { return last_popup.c_str(); }

void main_grain_frame() { mark("main_grain_frame"); }

int keyctrl() { return keys[K_LCTRL] || keys[K_RCTRL]; }
void err_bleep() { mark("err_bleep"); }
void err_buzz() { mark("err_buzz"); }
void warn_bleep() { mark("warn_bleep"); }
void main_rumble_gui_tick() { mark("main_rumble_gui_tick"); }

void main_music_update() { mark("main_music_update"); }

int script_init() { mark("script_init"); return 0; }
int script_do_event(int32_t event) {
    mark("script_do_event");
    if (event_hook) event_hook(event);
    return 0;
}
int script_do_handle(int32_t) { mark("script_do_handle"); return -1000; }
void script_debug_reboot() { mark("script_debug_reboot"); }

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
void game_fade(int) {}
void game_fade_clr(float, float, float) {}

int cursor_timeout = 0;
void cursors_disable(int) { mark("cursors_disable"); }
void cursor_set_hide_timeout(int, int) {}
void cursors_navigate_buttons() { mark("cursors_navigate_buttons"); }
void cursor_reset_nearest(int, float, float) { mark("cursor_reset_nearest"); }

void team_set_selected_button(void *) {}

int buttons_set_draw_ = 1;

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

void map_set_view(int, int) {}
