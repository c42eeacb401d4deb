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
SYNTH_EFFECT_STATE *sound_ruffle(float f1, float f2, float n);
SYNTH_EFFECT_STATE *sound_ringmod(float x, float n);  // probe "sound_ringmod <x>"
SYNTH_EFFECT_STATE *standin_last_sound();  // the slot the last ruffle or ring modulator handed out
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
// --- cursors
void cursors_disable(int flag);
void cursor_set_hide_timeout(int cursor, int ticks);
void cursors_navigate_buttons();
void cursor_reset_nearest(int player, float x, float y);
extern int cursor_timeout;
// --- team screen and the game-start pop-up
void team_set_selected_button(void *button);
void gamestart_go();  // posts MAIN_EVENT_DO_LOAD_CUSTCHARS; the pop-up comes with the game screens
// --- character pools
void main_select_game_chars();
// --- shell buttons
extern int buttons_set_draw_;  // while 0 the shell's buttons draw nothing
// --- the dialog
void cyoa_just_ok(const char *text);
void cyoa_add_choice();
void cyoa_set_choice_func(void (*fn)());
void cyoa_set_choice_text(const char *text);
void cyoa_set_title(const char *text);
struct STANDIN_DIALOG {
    std::string text, title;
    std::vector<std::string> choices;
    std::vector<void (*)()> funcs;  // one per choice, null when none
    int opened = 0;                 // cyoa_just_ok calls
};
STANDIN_DIALOG &standin_dialog();
// --- shell services
const char *main_build_stamp();
const char *current_ascii_time();
float time_scale();
// --- shell buttons and pages
struct BUTTON;
void main_buttons_start();
void main_buttons_box();
int32_t main_btn_framed(BUTTON *b, int32_t msg);
void main_btn_frame_draw_ex(BUTTON *b, int backing, int frame, float alpha);
void main_buttons_draw();
void main_draw_clear(float r, float g, float b);
void main_sprite_batches_draw();
// --- key repeat
struct INPUT_EVENT;
INPUT_EVENT *get_key_event(INPUT_EVENT *event);
// --- map view and tiles
void map_set_view(int w, int h);
void tiledef_init();
