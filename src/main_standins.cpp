#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "framework/core/synth_effects.h"
#include "src/main.h"
#include "src/scripting.h"

namespace {
std::vector<std::string> probe;
std::string console_text;
std::string logfile_text;
CHARACTER characters[256];
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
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
// The claim's defaults on one scratch slot, then the starter's own fields.
namespace {
SYNTH_EFFECT_STATE sound_slot;
SYNTH_EFFECT_STATE *claim_scratch(const char *name) {
    mark(name);
    SYNTH_EFFECT_STATE &s = sound_slot;
    s.state = s.i = s.j = s.k = 0;
    s.scale = s.pitch = 1.0f;
    s.a = s.d = s.s = s.r = s.freq = s.freq2 = s.filt = s.filt_high = s.q = s.duty = s.duty2 = s.value = 0.0f;
    s.ramp_start = s.ramp_end = 0.0f;
    return &s;
}
}  // namespace
SYNTH_EFFECT_STATE *standin_last_sound() { return &sound_slot; }
SYNTH_EFFECT_STATE *sound_pip(float x, float n) {
    SYNTH_EFFECT_STATE *s = claim_scratch("sound_pip");
    s->pitch = x, s->freq = 1046.528f, s->a = 2, s->d = n != 0 ? n : 125, s->duty = 0.5f, s->filt = 10000;
    s->scale *= 0.9f;
    return s;
}
SYNTH_EFFECT_STATE *sound_fm_sweep(float f1, float f2, float v) {
    SYNTH_EFFECT_STATE *s = claim_scratch("sound_fm_sweep");
    s->freq = 10, s->ramp_start = f1 != 0 ? f1 : 1000, s->ramp_end = f2 != 0 ? f2 : 500, s->value = v != 0 ? v : 0.5f;
    s->a = 5, s->d = 500, s->duty = s->duty2 = 0.5f;
    return s;
}
SYNTH_EFFECT_STATE *sound_ringmod(float x, float n) {
    SYNTH_EFFECT_STATE *s = claim_scratch("sound_ringmod");
    s->a = 2, s->i = 60, s->pitch = x, s->filt = 10000, s->d = n != 0 ? n : 15, s->duty = s->duty2 = 0.5f;
    s->freq = s->freq2 = 1500;
    return s;
}
SYNTH_EFFECT_STATE *sound_fm(float f1, float f2, float v) {
    SYNTH_EFFECT_STATE *s = claim_scratch("sound_fm");
    s->a = 10, s->d = 500, s->freq = f1, s->duty = 0, s->duty2 = 0.5f, s->freq2 = f2, s->value = v;
    s->scale *= 0.9f;
    return s;
}
SYNTH_EFFECT_STATE *zombie_bite(THING *) { return claim_scratch("zombie_bite"); }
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

void main_music_update() { mark("main_music_update"); }

void game_init() { mark("game_init"); }
void game_segue_to_road() { mark("game_segue_to_road"); }
int32_t leader_playerid = 0;
void game_fade(int ticks) { probe.push_back("game_fade " + std::to_string(ticks)); }
void game_fade_clr(float, float, float) { mark("game_fade_clr"); }
void game_fade_draw() { mark("game_fade_draw"); }

int cursor_timeout = 0;
void cursors_disable(int) { mark("cursors_disable"); }
void cursor_set_hide_timeout(int, int) {}
void cursors_navigate_buttons() { mark("cursors_navigate_buttons"); }
void cursor_reset_nearest(int, float, float) { mark("cursor_reset_nearest"); }
void cursors_invalidate_button() { mark("cursors_invalidate_button"); }
void cursors_draw() { mark("cursors_draw"); }
VEC2 cursor_pos(int) { return VEC2{0, 0}; }

void team_set_selected_button(void *) {}
void team_draw_char_head(CHARACTER *) { mark("team_draw_char_head"); }
int cyoa_is_typing() { return 0; }
void main_push_popup_state(void (*layout)()) {
    mark("main_push_popup_state");
    if (layout) layout();
}
STATE customize_state = {};
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
void main_select_game_chars() { mark("main_select_game_chars"); }

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

void map_set_view(int, int) {}
void tiledef_init() { mark("tiledef_init"); }
