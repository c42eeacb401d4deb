// Least bodies, under their final names, for calls into modules that are not
// written yet. Each module that arrives replaces its group here. The probe
// log lets tests see the order in which they ran.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/state.h"

struct SYNTH_EFFECT_STATE;

std::vector<std::string> &standin_probe();  // names of the stand-ins run, in order
void standin_reset();

// --- sound starters: release the tick's sounds
void sound_effects_post_all();
SYNTH_EFFECT_STATE *sound_pulse(float pitch, float decay);
SYNTH_EFFECT_STATE *standin_last_pulse();  // the slot the last sound_pulse handed out
SYNTH_EFFECT_STATE *sound_dtmf(int column, int row, float length);
SYNTH_EFFECT_STATE *sound_effect_ready(SYNTH_EFFECT_STATE *slot);  // releases one slot at once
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
// --- script console
void console_write(const char *format, ...) __attribute__((format(printf, 1, 2)));
void console_clear_input();
const std::string &standin_console_text();  // everything written since the last reset
// --- error screen and log file
void error_append_logfile(const char *text);
const std::string &standin_logfile_text();  // everything appended since the last reset
// --- title screen
extern STATE main_state;
// --- characters: the fields the script host reads, until the character module is in
struct CHARACTER {
    int8_t events_off;        // non-zero keeps the character out of main events
    uint32_t main_events;     // word handle run with the character and each main event
};
CHARACTER *chara_get(int id);  // the active pool, ids 0..255; null otherwise
void chara_call_main_event_mod(CHARACTER *c, int32_t event);
void chara_main_script_event(CHARACTER *c, int32_t event);
// --- character modifiers in the game record
constexpr int CHARACTER_MOD_COUNT = 64;
struct CHARACTER_MOD {
    char desc[40];
    int8_t icon;
    char tags[40];
    int8_t stats[13];       // added to the modifier sums of every character that has it
    uint8_t pad_[2];
    uint32_t handler;       // word handles
    uint32_t animate;
    uint32_t command;
    uint32_t main_events;
};
static_assert(sizeof(CHARACTER_MOD) == 112);
struct GAME {
    CHARACTER_MOD mods[CHARACTER_MOD_COUNT];  // zeroed at every script boot
};
extern GAME game;
// --- game record
void game_init();
void game_segue_to_road();
void game_fade(int ticks);
void game_fade_clr(float r, float g, float b);
extern int32_t leader_playerid;  // the player whose start command clicks the default start button
// --- sound starters: a pip and a noise burst
SYNTH_EFFECT_STATE *sound_noise(float freq, int decay);
SYNTH_EFFECT_STATE *sound_pip(float pitch, int decay);
SYNTH_EFFECT_STATE *standin_last_sound();  // the slot the last sound_noise or sound_pip handed out
// --- shell buttons and pages
struct SPRITE;
struct SPRITE_QUAD;
struct BUTTON;
SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch);
int32_t main_btn_framed(BUTTON *b, int32_t msg);
int32_t main_btn_pop_state(BUTTON *b, int32_t msg);
int32_t main_btn_data_func(BUTTON *b, int32_t msg);
BUTTON *main_button_nav(const char *text, int right, STATE *target);
BUTTON *main_common_page_setup(const char *title, STATE *back);
void main_buttons_start();
BUTTON *main_tabscreen_blank_tab_layout();
// --- shell services
int main_should_show_cursor();
// --- game screens: the box under a page's title row and above its bottom bar
void game_upper_box(float *box);
// --- team screen and the game-start pop-up
void team_set_selected_button(void *button);
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- character pools
void main_select_game_chars();
// --- shell buttons
extern int buttons_set_draw_;  // while 0 the shell's buttons draw nothing
// --- music selection
int main_music_disable(int flag);
int main_music_load(const char *name);
int main_music_switch(const char *name);
const char *main_music_last_known();
void main_music_set_global_volume(float volume);
// --- map view and tiles
void map_set_view(int w, int h);
void tiledef_init();
