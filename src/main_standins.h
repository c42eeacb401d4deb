// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here. The probe
// log lets tests see the order in which they ran.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct STATE;
struct SYNTH_EFFECT_STATE;

std::vector<std::string> &standin_probe();  // names of the stand-ins run, in order
void standin_reset();
void standin_set_event_hook(void (*hook)(int32_t event));  // called by script_do_event

// --- sound starters: release the tick's sounds
void sound_effects_post_all();
SYNTH_EFFECT_STATE *sound_pulse(float pitch, float decay);
// --- shell pop-ups
void main_popups_tick();
void main_do_popup(int icon, const char *text, int ticks);
void main_set_last_popup_mode(int mode);
const char *standin_last_popup();
// --- film grain
void main_grain_frame();
// --- shell services
int keyctrl();
void err_bleep();
void err_buzz();
void warn_bleep();
void main_rumble_gui_tick();
// --- music
void main_music_update();
// --- script host
int script_init();
int script_do_event(int32_t event);
int script_do_handle(int32_t handle);
void script_debug_reboot();
// --- game record
void game_init();
void game_segue_to_road();
void game_fade(int ticks);
void game_fade_clr(float r, float g, float b);
// --- cursors
void cursors_disable(int flag);
void cursor_set_hide_timeout(int cursor, int ticks);
void cursors_navigate_buttons();
void cursor_reset_nearest(int player, float x, float y);
extern int cursor_timeout;
// --- team screen
void team_set_selected_button(void *button);
// --- shell buttons
extern int buttons_set_draw_;  // while 0 the shell's buttons draw nothing
// --- music selection
int main_music_disable(int flag);
int main_music_load(const char *name);
int main_music_switch(const char *name);
const char *main_music_last_known();
void main_music_set_global_volume(float volume);
// --- map view
void map_set_view(int w, int h);
