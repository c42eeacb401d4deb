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
}



void gamestart_go() {
    mark("gamestart_go");
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
}









namespace {
void standin_things_reset() {
    standin_reports.clear();
}
}  // namespace







// --- for issue 29 until the wielded weapon lands (issue 30)
void game_wielded_weapon_script_event(THING *, int32_t event) {
    probe.push_back("game_wielded_weapon_script_event " + std::to_string(event));
}

// --- filled by the report tap
std::vector<STANDIN_REPORT> standin_reports;


// --- the game screens' pop-up layouts
void charselect_layout() { mark("charselect_layout"); }
