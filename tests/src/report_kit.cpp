/*
 * Gathers reports from the effects' tap into one global list, which stays empty until a test calls
 * the reset.
 */
#include "report_kit.h"

#include <cstring>

#include "src/game.h"
#include "src/game_fx.h"
#include "src/main_services.h"
#include "src/thing.h"

std::vector<SEEN_REPORT> reports_seen;

void report_kit_reset() {
    reports_seen.clear();
    game_fx_set_report_tap([](const THING *t, const char *text, int ticks, int state) {
        // Text is copied into the entry's own string, so it outlives the caller's buffer.
        reports_seen.push_back({t->id, text, ticks, state});
    });
    // Only the pointers are dropped; no thing is freed here.
    for (THING *&p : game.players) p = nullptr;
    game.curmapview = 0;
    std::memset(game.mission.rooms, 0, sizeof game.mission.rooms);
    camera = CAMERA{};
}
