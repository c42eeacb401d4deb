#include "src/screen_utils.h"
#include "src/team.h"
#include "src/main_standins.h"
#include "src/char_stats.h"
#include "src/weapons.h"
#include "src/thing_move.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <algorithm>
#include <cmath>

#include <ctime>

#include "framework/core/atlas.h"
#include "framework/core/draw.h"
#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/extras/buttons.h"
#include "src/graphics.h"
#include "src/lighting.h"
#include "src/layout.h"
#include "framework/extras/stick.h"
#include "src/game.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_title.h"
#include "src/app.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/core/synth_effects.h"
#include "framework/extras/buttons.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/mapgen.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/thing.h"
#include "src/mapgen.h"
#include <cmath>
#include "src/scripting.h"
#include "src/sounds.h"
#include "src/game_fx.h"
#include "framework/core/rnd.h"

namespace {
void standin_things_reset();
std::vector<std::string> probe;
STANDIN_DIALOG dialog;
STANDIN_CYOA cyoa;
void mark(const char *name) { probe.emplace_back(name); }
}  // namespace

std::vector<std::string> &standin_probe() { return probe; }
void standin_reset() {
    probe.clear();
    game_fx_set_report_tap([](const THING *t, const char *text, int ticks, int state) {
        standin_reports.push_back({t->id, text, ticks, state});
    });
    for (THING *&p : game.players) p = nullptr;
    game.curmapview = 0;
    std::memset(game.mission.rooms, 0, sizeof game.mission.rooms);
    camera = CAMERA{};
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
    cyoa = STANDIN_CYOA{};
    standin_blurbs.clear();
    standin_blurb_drop = 0;
}



int cyoa_is_typing() { return 0; }
STATE customize_state = {};
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}





namespace {
void standin_driving_enter() { mark("driving_state enter"); }
}  // namespace
STATE driving_state = {standin_driving_enter, nullptr, nullptr, nullptr};




namespace {
void standin_things_reset() {
    standin_reports.clear();
}
}  // namespace




void cyoa_just_ok(const char *text) {
    mark("cyoa_just_ok");
    dialog.text = text ? std::string(text).substr(0, 4999) : "";
    dialog.title.clear();
    dialog.choices = {"OK"};
    dialog.funcs = {nullptr};
    cyoa.choices.assign(1, STANDIN_CHOICE{});
    ++dialog.opened;
}
void cyoa_add_choice() {
    if (dialog.choices.size() >= 4) return;
    dialog.choices.emplace_back("OK");
    dialog.funcs.push_back(nullptr);
    cyoa.choices.emplace_back();
}
void cyoa_set_choice_func(void (*fn)()) {
    if (!dialog.funcs.empty()) dialog.funcs.back() = fn;
}
void cyoa_set_choice_text(const char *text) {
    if (!dialog.choices.empty()) dialog.choices.back() = text ? std::string(text).substr(0, 79) : "";
}
void cyoa_set_title(const char *text) { dialog.title = text ? std::string(text).substr(0, 40) : ""; }
STANDIN_DIALOG &standin_dialog() { return dialog; }

void charmake_clear_chars() {
    mark("charmake_clear_chars");
    std::memset(session.custom_chars, 0, sizeof session.custom_chars);
}


// --- for issue 41 until the dialog lands
namespace {
STANDIN_CHOICE *cur_choice() { return cyoa.choices.empty() ? nullptr : &cyoa.choices.back(); }
}  // namespace
STANDIN_CYOA &standin_cyoa() { return cyoa; }
void cyoa_start(void (*)()) {
    mark("cyoa_start");
    dialog.text = "Nothing going on here.";
    dialog.title = "Choose UR Fate";
    dialog.choices.clear();
    dialog.funcs.clear();
    ++dialog.opened;
    const int started = cyoa.started + 1;
    cyoa = STANDIN_CYOA{};
    cyoa.started = started;
    cyoa.active = 1;
}
void cyoa_set_title_popup_button(const char *label, void (*layout)()) {
    cyoa.popup_label = label ? std::string(label).substr(0, 40) : "";
    cyoa.popup_layout = layout;
}
void cyoa_set_text(const char *text) { dialog.text = text ? std::string(text).substr(0, 4999) : ""; }
void cyoa_append_text(const char *text) {
    if (text) dialog.text = (dialog.text + text).substr(0, 4999);
}
void cyoa_set_textmode(int mode) { cyoa.textmode = mode; }
void cyoa_set_fade(int ticks) { cyoa.fade = ticks; }
void cyoa_set_clickspeed(int ticks) { cyoa.clickspeed = ticks & 255; }
void cyoa_set_choice_id(int id) {
    if (STANDIN_CHOICE *c = cur_choice()) c->id = id;
}
void cyoa_set_choice_charid(int charid) {
    if (STANDIN_CHOICE *c = cur_choice()) c->charid = charid;
}
void cyoa_set_choice_iconid(int iconid) {
    if (STANDIN_CHOICE *c = cur_choice()) c->iconid = iconid;
}
void cyoa_set_choice_handle(uint32_t handle) {
    if (STANDIN_CHOICE *c = cur_choice()) c->handle = handle;
}
void cyoa_set_choice_esc_default(int flag) {
    if (STANDIN_CHOICE *c = cur_choice()) c->esc = flag;
}
void cyoa_set_image_icon(int sprite) {
    cyoa.picture = 1;
    cyoa.picture_param = sprite;
}
void cyoa_set_image_icon_rgb(float r, float g, float b) {
    cyoa.rgb[0] = r;
    cyoa.rgb[1] = g;
    cyoa.rgb[2] = b;
}
void cyoa_set_character_icon(int charid) {
    cyoa.picture = 2;
    cyoa.picture_param = charid;
}
void cyoa_set_icon_handler(int param, int32_t (*draw)(BUTTON *, int32_t)) {
    cyoa.picture = draw ? 3 : 0;
    cyoa.picture_param = param;
}
void cyoa_set_icon_hint(int hint) { cyoa.icon_hint = hint; }
int cyoa_picked() { return cyoa.picked; }
int cyoa_chosen_id() {
    return cyoa.picked >= 0 && cyoa.picked < static_cast<int>(cyoa.choices.size()) ? cyoa.choices[cyoa.picked].id : 0;
}
int cyoa_chosen_charid() {
    return cyoa.picked >= 0 && cyoa.picked < static_cast<int>(cyoa.choices.size()) ? cyoa.choices[cyoa.picked].charid
                                                                                    : 0;
}
const char *cyoa_chosen_text() {
    return cyoa.picked >= 0 && cyoa.picked < static_cast<int>(dialog.choices.size()) ? dialog.choices[cyoa.picked].c_str()
                                                                                      : nullptr;
}
int cyoa_is_active() { return cyoa.active; }
int standin_cyoa_take(int index) {
    if (index < 0 || index >= static_cast<int>(cyoa.choices.size())) return SCRIPT_NULL_HANDLE;
    cyoa.picked = index;
    cyoa.active = 0;
    return script_do_handle(cyoa.choices[index].handle);
}

// --- for issue 41 until the road messages land
std::vector<STANDIN_BLURB> standin_blurbs;
int standin_blurb_drop = 0;
namespace {
std::string last_blurb_text;
STANDIN_BLURB *last_blurb() { return standin_blurbs.empty() ? nullptr : &standin_blurbs.back(); }
std::string blurb_made;
}  // namespace
int team_queue_blurb(int charid, int icon, int mode, int tab, const char *text, int duration) {
    if (standin_blurbs.size() >= 255) return 0;
    last_blurb_text = std::string(text ? text : "").substr(0, 79);
    if (standin_blurb_drop && mode == 0) return 0;
    standin_blurbs.push_back({charid, icon < 0 ? 0 : icon > 25 ? 25 : icon, mode, tab, duration, 0, last_blurb_text});
    return 1;
}
void team_set_last_blurb_charid(int v) {
    if (STANDIN_BLURB *b = last_blurb()) b->charid = v;
}
void team_set_last_blurb_icon(int v) {
    if (STANDIN_BLURB *b = last_blurb()) b->icon = v;
}
void team_set_last_blurb_tab(int v) {
    if (STANDIN_BLURB *b = last_blurb()) b->tab = v;
}
void team_set_last_blurb_dur(int v) {
    if (STANDIN_BLURB *b = last_blurb()) b->duration = v;
}
void team_set_last_blurb_flash(int v) {
    if (STANDIN_BLURB *b = last_blurb()) b->flash = v;
}
void team_set_last_blurb_text(const char *text) {
    last_blurb_text = std::string(text ? text : "").substr(0, 79);
    if (STANDIN_BLURB *b = last_blurb()) b->text = std::string(text ? text : "").substr(0, 119);
}
const char *team_get_last_blurb_text() { return last_blurb_text.c_str(); }
void team_clear_blurbs() {
    mark("team_clear_blurbs");
    standin_blurbs.clear();
    last_blurb_text.clear();
}
const char *team_blurb_say(CHARACTER *c, const char *text) {
    if (!c) return "*OINK*";
    blurb_made = std::string(c->name) + ": \"" + (text ? text : "") + "\"";
    team_queue_blurb(0, 0, 0, 0, blurb_made.c_str(), 20);
    team_set_last_blurb_charid(c->id);
    if (STANDIN_BLURB *b = last_blurb()) b->mode = 1;
    return blurb_made.c_str();
}
const char *team_blurb_emit(CHARACTER *c, const char *text) {
    if (!c) return "*BOINK*";
    blurb_made = std::string(c->name) + " " + (text ? text : "");
    team_queue_blurb(0, 0, 0, 0, blurb_made.c_str(), 20);
    team_set_last_blurb_charid(c->id);
    return blurb_made.c_str();
}
const char *team_blurb_stat_change(CHARACTER *c, int stat, int change) {
    if (!c) return "*WOOPS*";
    if (change == 0) return "";
    blurb_made = std::string(c->name) + " stat " + std::to_string(stat) + (change > 0 ? " up" : " down");
    team_queue_blurb(0, 0, 0, 0, blurb_made.c_str(), 20);
    team_set_last_blurb_charid(c->id);
    team_set_last_blurb_icon(change > 0 ? 2 : 3);
    return blurb_made.c_str();
}
const char *team_blurb_stat_revealed(CHARACTER *c, int stat) {
    if (!c) return "*OOPS*";
    blurb_made = std::string(c->name) + " stat " + std::to_string(stat) + " revealed";
    team_queue_blurb(0, 0, 0, 0, blurb_made.c_str(), 20);
    team_set_last_blurb_charid(c->id);
    team_set_last_blurb_icon(1);
    return blurb_made.c_str();
}
const char *team_blurb_loot_change(int kind, int change) {
    if (kind < 0 || kind > 7 || change == 0) return "";
    blurb_made = std::string(change > 0 ? "GET " : "LOSE ") + game_loot_stat_name(kind) + " " + std::to_string(change);
    team_queue_blurb(0, 0, 0, 0, "", 20);
    team_set_last_blurb_icon(change > 0 ? 2 : 3);
    team_set_last_blurb_text(blurb_made.c_str());
    return blurb_made.c_str();
}
// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *, int32_t event) {
    probe.push_back("game_wielded_weapon_script_event " + std::to_string(event));
}

// --- filled by the report tap
std::vector<STANDIN_REPORT> standin_reports;

// --- for issue 40 until the road lands
int32_t road_special_charid = 0;
// --- for issue 40 until the game-start screen lands
uint32_t gamemode_applyword() { return 0; }

// --- the game screens' pop-up layouts
void charselect_layout() { mark("charselect_layout"); }

// --- for issues 37 and 27 until the road and the character maker land
namespace {
void standin_resume_enter() { mark("driving_state_resume enter"); }
}  // namespace
STATE driving_state_resume = {standin_resume_enter, nullptr, nullptr, nullptr};
void charmake_load_chars() {
    mark("charmake_load_chars");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
