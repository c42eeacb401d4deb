#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <ctime>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "framework/core/synth_effects.h"
#include "src/main.h"
#include "src/scripting.h"

namespace {
std::vector<std::string> probe;
std::string last_popup;
STANDIN_DIALOG dialog;
SYNTH_EFFECT_STATE sound_slot;
CHARACTER characters[256];
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    dialog = STANDIN_DIALOG{};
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
SYNTH_EFFECT_STATE *standin_last_sound() { return &sound_slot; }
SYNTH_EFFECT_STATE *sound_ruffle(float f1, float f2, float n) {
    mark("sound_ruffle");
    std::memset(static_cast<void *>(&sound_slot), 0, sizeof sound_slot);
    sound_slot.freq = f1;
    sound_slot.freq2 = f2;
    sound_slot.d = n;
    sound_slot.scale = sound_slot.pitch = 1.0f;
    return &sound_slot;
}
SYNTH_EFFECT_STATE *sound_ringmod(float x, float n) {
    char name[48];
    std::snprintf(name, sizeof name, "sound_ringmod %g", x);
    mark(name);
    std::memset(static_cast<void *>(&sound_slot), 0, sizeof sound_slot);
    sound_slot.pitch = x;
    sound_slot.d = n;
    sound_slot.scale = 1.0f;
    return &sound_slot;
}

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

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }

int cursor_timeout = 0;
void cursors_disable(int) { mark("cursors_disable"); }
void cursor_set_hide_timeout(int, int) {}
void cursors_navigate_buttons() { mark("cursors_navigate_buttons"); }
void cursor_reset_nearest(int, float, float) { mark("cursor_reset_nearest"); }

void team_set_selected_button(void *) {}
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
void main_select_game_chars() { mark("main_select_game_chars"); }

int buttons_set_draw_ = 1;

void map_set_view(int, int) {}
void tiledef_init() { mark("tiledef_init"); }

void cyoa_just_ok(const char *text) {
    mark("cyoa_just_ok");
    dialog.text = text ? std::string(text).substr(0, 4999) : "";
    dialog.title.clear();
    dialog.choices = {"OK"};
    dialog.funcs = {nullptr};
    ++dialog.opened;
}
void cyoa_add_choice() {
    if (dialog.choices.size() >= 4) return;
    dialog.choices.emplace_back("OK");
    dialog.funcs.push_back(nullptr);
}
void cyoa_set_choice_func(void (*fn)()) {
    if (!dialog.funcs.empty()) dialog.funcs.back() = fn;
}
void cyoa_set_choice_text(const char *text) {
    if (!dialog.choices.empty()) dialog.choices.back() = text ? std::string(text).substr(0, 79) : "";
}
void cyoa_set_title(const char *text) { dialog.title = text ? std::string(text).substr(0, 40) : ""; }
STANDIN_DIALOG &standin_dialog() { return dialog; }

const char *main_build_stamp() {
    // "Mar 18 2021" and "10:08:07" give MAR-18-2021.10.08.
    static char stamp[32];
    const char *date = __DATE__, *time = __TIME__;
    std::snprintf(stamp, sizeof stamp, "%s.%c%c.%c%c", date, time[0], time[1], time[3], time[4]);
    for (int i = 0; stamp[i]; ++i) {
        if (stamp[i] == ' ') stamp[i] = i > 0 && stamp[i - 1] == '-' ? '0' : '-';
        else if (stamp[i] >= 'a' && stamp[i] <= 'z') stamp[i] = static_cast<char>(stamp[i] - 'a' + 'A');
    }
    return stamp;
}
const char *current_ascii_time() {
    static char text[64];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local) || !asctime_r(&local, text)) return "?";
    return text;
}
float time_scale() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0f;
}

void main_buttons_start() {
    main_no_esc(0);
    turtle_set_scale(global_scale, global_scale);
    buttons_start();
    main_set_default_start_button(nullptr);
    main_set_default_back_button(nullptr);
    buttons_set_font(&font6x8);
    buttons_set_font_scale(1);
    buttons_set_action(main_btn_framed);
    buttons_set_default_backing(128);
    buttons_fg(1, 1, 1, 1);
    buttons_bg(session.bg[0], session.bg[1], session.bg[2], session.bg[3]);
    buttons_hi_bg(session.bg_hi[0], session.bg_hi[1], session.bg_hi[2], session.bg_hi[3]);
}
void main_buttons_box() {
    if (scaled_w <= 0 || scaled_h <= 0) {
        button_set_box(0.025f, 0.025f, 0.975f, 0.975f);
    } else {
        float c = (scaled_w - 8.0f) / scaled_w, d = (scaled_h - 8.0f) / scaled_h;
        button_set_box(1 - c, 1 - d, c, d);
    }
    button_set_layout(4, 4);
}
int32_t main_btn_framed(BUTTON *, int32_t) { return 0; }
void main_btn_frame_draw_ex(BUTTON *b, int backing, int, float) {
    // The backing only; the frame comes with the shell's buttons.
    if (!b || backing <= 0 || !font6x8.first) return;
    sprite_batch_plot(sprite_get(font6x8.first_id + backing), 0, 0);
}
void main_buttons_draw() {
    if (!buttons_set_draw_) return;
    turtle_set_scale(global_scale, global_scale);
    buttons_draw();
}
void main_draw_clear(float, float, float) { draw_clear(0, 0, 0); }
void main_sprite_batches_draw() { sprite_batch_draw(atlas_get(0)); }

INPUT_EVENT *get_key_event(INPUT_EVENT *event) { return input_get_key_event(event); }
