// The worlds the tests start from, one reset each, so every fixture resets
// the same things and a test passes in any order and in any process.
#pragma once
#include <string>
#include <vector>

struct CHARACTER;

namespace kit {

// Every module's state as at start-up, without a window, sheets or scripts:
// run before each test of the binary (a test listener), so what one test
// leaves behind never reaches the next. Fixtures add their own world on top.
void reset_modules();
// Every module a mission reads, as a fresh process has them, the window (or
// the display size) at 480 by 320 and the layout computed for it: the world
// a seeded mission starts from.
void reset_mission_modules();
// A bare script system: nothing booted, the prompt on.
void reset_scripts();
// The booted game vocabulary (the sample boot script run); true when it booted.
bool boot_scripts();
// A mission world's end: the scripts, things, game, maps, states and reports let go.
void end_mission_world();
// A world with a map: the game record, things, particles, tiles and map 0 of w by h.
void reset_world(int w, int h);
// Map id selected and made w by h tiles of floor, 16 pixels each; false when it could not be made.
bool floor_map(int id, int w, int h);
// The street door (a link door on its top edge with free ground below) of
// map 0 nearest to the pixel point, by tiles; false when the map has none.
bool nearest_street_door(float x, float y, int *tx, int *ty);
// The first party member other than the one with this character id, or null.
CHARACTER *other_member(int charid);
// What the mission says over the leader when the member falls.
std::string fell_text(const CHARACTER *c);
// Steps from every tile of the map to tile (gx, gy) over free tiles (walls and
// heavy things such as furniture block), row by row; -1 where out of reach.
std::vector<int> steps_to(int map, int gx, int gy);

}  // namespace kit
