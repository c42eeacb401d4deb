#include "src/main_standins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/input.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/particles.h"
#include "src/main.h"
#include "src/scripting.h"

namespace {
void standin_things_reset();
std::vector<std::string> probe;
std::string last_popup;
std::string console_text;
std::string logfile_text;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    last_popup.clear();
    console_text.clear();
    logfile_text.clear();
    standin_things_reset();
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

int buttons_set_draw_ = 1;

int main_music_disable(int flag) { return flag; }
int main_music_load(const char *) { mark("main_music_load"); return 0; }
int main_music_switch(const char *) { mark("main_music_switch"); return 0; }
const char *main_music_last_known() { return nullptr; }
void main_music_set_global_volume(float) {}

void map_set_view(int, int) {}
void tiledef_init() { mark("tiledef_init"); }

namespace {
THING things_[600];
THING dummy_thing;
SYNTH_EFFECT_STATE babble_slot, dummy_sound;
PARTICLE text_particle;
WEAPON_INFO weapons_[WEAPON_COUNT];
void clear_slot(SYNTH_EFFECT_STATE &s) {
    s.callback = 0;
    s.i = s.j = s.k = 0;
    s.scale = s.pitch = s.freq = s.freq2 = s.filt = s.filt_high = s.q = s.duty = 0.0f;
    s.ramp_start = s.ramp_end = s.a = s.d = s.s = s.r = 0.0f;
    s.seed = 0;
}
void standin_things_reset() {
    std::memset(things_, 0, sizeof things_);
    std::memset(weapons_, 0, sizeof weapons_);
    standin_rnd_name = nullptr;
    standin_map_view = 1;
    standin_thing_vol = 1.0f;
    standin_float_texts.clear();
    standin_trunk_answer = 1;
    standin_trunk_adds.clear();
}
}  // namespace

THING *thing_get_safe(int32_t id) {
    if (id >= 1 && id <= 599) return &things_[id];
    dummy_thing = THING{};
    return &dummy_thing;
}
THING *thing_get_valid(int32_t id) { return id >= 1 && id <= 599 ? &things_[id] : nullptr; }

const char *standin_rnd_name = nullptr;
const char *main_rnd_name(int32_t seed, int female) {
    static const char *const names[2][4] = {{"ARLO", "BRAM", "CASS", "DORN"}, {"EDDA", "FERN", "GWEN", "HILD"}};
    if (standin_rnd_name) return standin_rnd_name;
    return names[female ? 1 : 0][static_cast<uint32_t>(seed) % 4];
}

SYNTH_EFFECT_STATE *sound_babble(uint32_t seed, float seconds, int female) {
    mark("sound_babble");
    clear_slot(babble_slot);
    babble_slot.seed = static_cast<int32_t>(seed);
    babble_slot.pitch = static_cast<float>(seed % 3600) / 3600.0f + 0.25f + (female == 1 ? 0.25f : 0.0f);
    babble_slot.scale = 0.5f;
    babble_slot.counter = static_cast<int32_t>(seconds * 60.0f);
    babble_slot.q = 0.9f;
    babble_slot.filt = 10000.0f;
    babble_slot.filt_high = 1000.0f;
    babble_slot.duty = 0.5f;
    babble_slot.k = 7;
    return &babble_slot;
}
SYNTH_EFFECT_STATE *sound_dummy() {
    clear_slot(dummy_sound);
    return &dummy_sound;
}

int standin_map_view = 1;
float standin_thing_vol = 1.0f;
std::vector<STANDIN_FLOAT_TEXT> standin_float_texts;
int game_is_current_map_view() { return standin_map_view; }
float thing_vol(THING *t) { return t && standin_map_view ? standin_thing_vol : 0.0f; }
PARTICLE *float_text(const char *text, float x, float y, int ticks) {
    standin_float_texts.push_back({text ? text : "", x, y, ticks});
    std::memset(&text_particle, 0, sizeof text_particle);
    text_particle.vel_y = -0.125f;
    return &text_particle;
}

WEAPON_INFO *weapon_info(int32_t id) { return &weapons_[id]; }
int weapon_is_ranged(const WEAPON_INFO *w) { return w && w->ranged ? 1 : 0; }
int standin_trunk_answer = 1;
std::vector<std::pair<int32_t, int32_t>> standin_trunk_adds;
int team_add_trunk_weapon(int32_t weapon, int32_t count) {
    standin_trunk_adds.emplace_back(weapon, count);
    return standin_trunk_answer;
}
