// The reports the world effects were asked to show, seen through their report
// tap, and a reset of the record fields an earlier test's world leaves behind.
#pragma once
#include <string>
#include <vector>

struct SEEN_REPORT {
    int id;  // the thing the report is over
    std::string text;
    int ticks, state;
};
extern std::vector<SEEN_REPORT> reports_seen;  // every thing_report_ex since the last reset, in order

// Installs the tap and empties the list; also clears the player slots, the map
// on view, the rooms and the camera, which may still name an earlier world.
void report_kit_reset();
