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
    standin_zombie_room = THING_ID_MAX;
    standin_things_reset();
    dialog = STANDIN_DIALOG{};
}

SYNTH_EFFECT_STATE *zombie_bite(THING *) {
    mark("zombie_bite");
    return synth_effect_get(-1);
}


int cyoa_is_typing() { return 0; }
STATE customize_state = {};
void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}

int human_use_door(THING *, TILE *, int tx, int ty) {
    probe.push_back("human_use_door " + std::to_string(tx) + " " + std::to_string(ty));
    return 0;
}


int standin_zombie_room = THING_ID_MAX;
namespace {
int count_type(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}
THING *standin_new(int type, float x, float y) {
    THING *t = thing_new(type);
    if (!t) return nullptr;
    t->pos.x = x;
    t->pos.y = y;
    return t;
}
}  // namespace
void human_try_flip(THING *) {}
THING *zombie_new(float x, float y) {
    if (count_type(THING_ZOMBIE) >= standin_zombie_room) return nullptr;
    return standin_new(THING_ZOMBIE, x, y);
}
void zombie_set_state(THING *t, int state) {
    if (t) t->ai.state = state;
}
void zombie_set_activity_time(int ticks) { game.mission.zombie_activity_time = ticks; }
void zombie_tile_try_unpickle(int tx, int ty, int) { tile_clear_pickle(map_tile(tx, ty)); }
void zombie_pos_alert_here(ROOM *) { mark("zombie_pos_alert_here"); }
void zombie_picklespawn_at_tilepos(int tx, int ty) {
    if (TILE *tile = map_tile(tx, ty)) tile->pickle.hitpoints = 1;
}


namespace {
void standin_driving_enter() { mark("driving_state enter"); }
}  // namespace
STATE driving_state = {standin_driving_enter, nullptr, nullptr, nullptr};


int32_t human_action(THING *, int32_t, int32_t) { return 0; }
int32_t zombie_action(THING *, int32_t, int32_t) { return 0; }
SPRITE *human_head_spr(THING *, CHARACTER *) { return nullptr; }


namespace {
void standin_things_reset() {
    standin_hit_victim = 0;
    standin_reports.clear();
    standin_ranged_accuracy = 1.0f;
}
}  // namespace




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



// --- for issue 29 until the zombies land (issue 33)
int zombie_hit(THING *t, int damage) {
    probe.push_back("zombie_hit " + std::to_string(damage));
    if (!t || t->typeid_ != THING_ZOMBIE) return 0;
    t->hitpoints -= damage;  // so that bullets can see their kills
    return 1;
}
void zombie_draw(THING *, int) { mark("zombie_draw"); }
PARTICLE *game_blood_spray(THING *, int count, int red) {
    probe.push_back("game_blood_spray " + std::to_string(count) + " " + std::to_string(red));
    return particle_dummy();
}
PARTICLE *game_blood_drop(THING *t, int red) {
    probe.push_back("game_blood_drop " + std::to_string(red));
    PARTICLE *p = t ? game_particle(t->pos.x, t->pos.y + 8, 0) : particle_dummy();
    p->ticks = 180;
    return p;
}

// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *, int32_t event) {
    probe.push_back("game_wielded_weapon_script_event " + std::to_string(event));
}

// --- for issue 30 until humans_anim.cpp lands
void human_face_towards_thing_ex(THING *t, THING *other, float easing) {
    if (!t || !other) return;
    const float a = calc_angle_to_point(other->pos.x - t->pos.x, other->pos.y - t->pos.y);
    if (easing != 0.0f) {
        t->aim_angle += easing * calc_angle_to(t->aim_angle, a);
        t->lock_angle = t->aim_angle;
    }
    t->move_angle = a;
}
void human_face_towards_pos(THING *t, float x, float y) {
    if (!t) return;
    t->aim_angle = t->move_angle = calc_angle_to_point(x - t->pos.x, y - t->pos.y);
}

// --- filled by the report tap
std::vector<STANDIN_REPORT> standin_reports;

// --- for issue 30 until zombies.cpp and the items land
int zombie_is_fallen(const THING *t) { return t && t->anim.state == 1; }

// --- for issue 40 until the zombies land (issue 33)
int32_t zombie_activity_time() { return game.mission.zombie_activity_time; }
int32_t zombie_no_zomb = 0;
// --- for issue 40 until the road lands
int32_t road_special_charid = 0;
// --- for issue 31 until humans_anim lands
float standin_ranged_accuracy = 1.0f;
float human_target_ranged_accuracy(THING *, int) { return standin_ranged_accuracy; }
// --- for issue 28 until the swings land
int32_t standin_hit_victim = 0;
THING_HITCHECK *human_do_hit_check_ex(THING *h, float reach, float power, int) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "human_do_hit_check_ex %g %g", reach, power);
    probe.emplace_back(buf);
    if (!h) return nullptr;
    h->hitcheck.power = power;
    h->hitcheck.power_max = 5.0f;
    h->hitcheck.closest_id = static_cast<uint16_t>(thing_get_active(standin_hit_victim) ? standin_hit_victim : 0);
    return &h->hitcheck;
}
void human_drop_shell(THING *) { mark("human_drop_shell"); }

// --- for issue 33 until the zombies land
void zombies_quiet(int flag) { probe.push_back("zombies_quiet " + std::to_string(flag)); }
void zombie_set_target(THING *t, float x, float y) {
    if (!t) return;
    t->targetpos.x = x;
    t->targetpos.y = y;
}

// --- the game screens' pop-up layouts
void swapmeet_layout() { mark("swapmeet_layout"); }
void charselect_layout() { mark("charselect_layout"); }

// --- for issue 37 until the humans' drawing lands
void human_char_draw_head(CHARACTER *, int, int, int) { mark("human_char_draw_head"); }
void human_draw(THING *t, int) {
    mark("human_draw");
    if (t && t->spriteid) main_sprite_batch_plot(sprite_get(t->spriteid), t->flip, 0);
}
// --- for issues 37 and 27 until the road, the settings screens, the zombies and the news box land
SYNTH_EFFECT_STATE *zombie_sound(THING *) {
    mark("zombie_sound");
    SYNTH_EFFECT_STATE *fx = sound_pip(0.5f, 1);
    return fx ? fx : synth_effect_get(-1);
}
namespace {
void standin_resume_enter() { mark("driving_state_resume enter"); }
void options_enter() {
    mark("options_state enter");
    STATE *back = main_options_take_return_override();
    main_common_page_setup("SETTINGS", back ? back : &main_state_reenter);
}
void options_update() {
    if (main_update_with_buttons(1)) options_enter();
}
void options_render() {
    main_draw_clear(0, 0, 0);
    main_buttons_draw();
    main_sprite_batches_draw_ex(1);
}
void options_leave() { app_state_save(); }
}  // namespace
STATE driving_state_resume = {standin_resume_enter, nullptr, nullptr, nullptr};
STATE options_state = {options_enter, options_update, options_render, options_leave};
void swapmeet_tab_locked() { mark("swapmeet_tab_locked"); }
void charmake_load_chars() {
    mark("charmake_load_chars");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}
void newsbox_layout() { mark("newsbox_layout"); }
