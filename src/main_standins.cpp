#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/buttons.h"
#include "src/cursor.h"
#include "src/main.h"
#include "src/scripting.h"

namespace {
std::vector<std::string> probe;
std::string last_popup;
std::string console_text;
std::string logfile_text;
CHARACTER characters[256];
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    console_text.clear();
    logfile_text.clear();
    std::memset(characters, 0, sizeof characters);
}

void sound_effects_post_all() { mark("sound_effects_post_all"); }
// A scratch slot, so that callers' field writes can be seen.
namespace {
SYNTH_EFFECT_STATE pulse_slot;
}
SYNTH_EFFECT_STATE *standin_last_pulse() { return &pulse_slot; }
SYNTH_EFFECT_STATE *sound_pulse(float pitch, float) {
    mark("sound_pulse");
    SYNTH_EFFECT_STATE &slot = pulse_slot;
    slot.d = slot.filt = 0.0f;
    slot.freq = 220.0f;
    slot.pitch = pitch;
    slot.scale = 1.0f;
    return &slot;
}
SYNTH_EFFECT_STATE *sound_dtmf(int, int, float) { mark("sound_dtmf"); return nullptr; }
SYNTH_EFFECT_STATE *sound_effect_ready(SYNTH_EFFECT_STATE *slot) { mark("sound_effect_ready"); return slot; }

void console_write(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    char buf[8192];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n <= 0) return;
    size_t length = static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1;
    console_text.append(buf, length);
    // Until the console draws its scrollback, its text shows on the terminal too.
    std::fwrite(buf, 1, length, stdout);
    std::fflush(stdout);
}
void console_clear_input() { mark("console_clear_input"); }
const std::string &standin_console_text() { return console_text; }

void error_append_logfile(const char *text) {
    mark("error_append_logfile");
    if (text) logfile_text += text;
}
const std::string &standin_logfile_text() { return logfile_text; }

CHARACTER *chara_get(int id) { return id >= 0 && id < 256 ? &characters[id] : nullptr; }
void chara_call_main_event_mod(CHARACTER *, int32_t) {}
void chara_main_script_event(CHARACTER *c, int32_t event) {
    if (!c || !c->main_events) return;
    fs_system *sys = script_get_sys();
    int32_t depth = fs_depth(sys);
    fs_push_user(sys, c, 2);
    fs_push_int(sys, event);
    script_do_handle(c->main_events);
    int32_t above = fs_depth(sys) - depth;
    if (above > 0) fs_remove(sys, above);
}

GAME game;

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

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }

namespace {
SYNTH_EFFECT_STATE sound_slot;
SYNTH_EFFECT_STATE *sound_start(const char *name, float freq, float pitch, float decay) {
    mark(name);
    // Only the fields callers read back are cleared: the slot holds atomics.
    sound_slot.freq2 = sound_slot.a = sound_slot.s = sound_slot.r = sound_slot.q = sound_slot.filt_high = 0;
    sound_slot.freq = freq;
    sound_slot.pitch = pitch;
    sound_slot.d = decay;
    sound_slot.scale = 1.0f;
    return &sound_slot;
}
}  // namespace
SYNTH_EFFECT_STATE *sound_noise(float freq, int decay) {
    return sound_start("sound_noise", freq, 1.0f, static_cast<float>(decay));
}
SYNTH_EFFECT_STATE *sound_pip(float pitch, int decay) {
    return sound_start("sound_pip", 1046.528f, pitch, static_cast<float>(decay));
}
SYNTH_EFFECT_STATE *standin_last_sound() { return &sound_slot; }

SPRITE_QUAD *main_sprite_batch_plot(SPRITE *s, int flip, int batch) { return sprite_batch_plot(s, flip, batch); }
int32_t main_btn_framed(BUTTON *, int32_t msg) {
    if (msg != BUTTON_MSG_CLICK) return 0;
    mark("main_btn_framed click");
    return 1;
}
int32_t main_btn_pop_state(BUTTON *b, int32_t msg) {
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    main_state_pop();
    return 1;
}
int32_t main_btn_data_func(BUTTON *b, int32_t msg) {
    if (msg != BUTTON_MSG_CLICK) return main_btn_framed(b, msg);
    main_btn_framed(b, msg);
    if (b && b->data) reinterpret_cast<void (*)()>(b->data)();
    return 1;
}
BUTTON *main_button_nav(const char *text, int right, STATE *target) {
    float across = buttons_layout_w(), down = buttons_layout_h();
    button_set_layout(11, static_cast<float>(static_cast<int>(down)));
    BUTTON *b = button_ex(right ? 10.0f : 0.0f, 0, 0, text ? text : right ? "\216" : "\213",
                          target ? nullptr : main_btn_pop_state);
    if (b) b->target = target;
    button_set_layout(static_cast<float>(static_cast<int>(across)), down);
    main_set_default_start_button(b);
    main_set_default_back_button(b);
    main_no_esc(1);
    return b;
}
BUTTON *main_common_page_setup(const char *, STATE *back) {
    BUTTON *nav = main_button_nav(nullptr, 0, back);
    button_set_box(0.05f, 0.15f, 0.95f, 0.95f);
    return nav;
}
void main_buttons_start() {
    mark("main_buttons_start");
    main_no_esc(0);
    cursors_disable(0);
    buttons_start();
    cursors_invalidate_button();
    main_set_default_start_button(nullptr);
    main_set_default_back_button(nullptr);
    button_set_box(0.025f, 0.025f, 0.975f, 0.975f);
    button_set_layout(4, 4);
    buttons_set_action(main_btn_framed);
}
BUTTON *main_tabscreen_blank_tab_layout() {
    mark("main_tabscreen_blank_tab_layout");
    BUTTON *b = button_ex(0, 0, 0, nullptr, nullptr);
    if (b) b->no_click = 1;
    return b;
}
int main_should_show_cursor() { return !session.touch_controls; }
void game_upper_box(float *box) {
    button_set_box(0.05f, 0.2f, 0.95f, 0.85f);
    if (box)
        for (int i = 0; i < 4; ++i) box[i] = button_box()[i];
}

void team_set_selected_button(void *) {}
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
void main_select_game_chars() { mark("main_select_game_chars"); }

int buttons_set_draw_ = 1;

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

void map_set_view(int, int) {}
void tiledef_init() { mark("tiledef_init"); }
