/*
 * Works out how bright and in what colour the map, things and particles are drawn. Each tick
 * game_update_lighting turns the clock into a light strength, blends the two surrounding keyframes
 * into target colours and lets tint_update move the current near and far colours towards them.
 * Drawing combines those colours with the distance from the camera and with light stored at the
 * four corners of each tile, then writes the result into the pen or into quad vertices. Dynamic
 * corner light adds up until map_reset_dynamic_light clears it for the selected map.
 */
#include "src/lighting.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/core/atlas.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/extras/particles.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/console.h"
#include "src/main_text.h"
#include "src/layout.h"
#include "src/map.h"
#include "src/thing.h"

// Used before its definition below.
static void timelight_update();

namespace {

TIMELIGHT tl[TIMELIGHT_MAX];
int tl_i = 0;    // keyframes in use
int tl_sel = 0;  // the one the set words change
// Set once timelight_default has run; while false, timelight_update installs the default keyframes
// over whatever the list holds.
bool tl_init = false;

constexpr uint32_t DAY_SECONDS = 86400;

// The tile rectangles that dynamic lights reached since their map's last
// reset: only those need clearing, so a tick's reset costs the lights' area
// rather than the whole map. Past the list's end a map is cleared whole.
struct LitArea { uint8_t mapid; int x0, y0, x1, y1; };
constexpr int LIT_AREAS = 1024;
LitArea lit[LIT_AREAS];
int lit_count = 0;
// Indexed by map id 0..254, the range mark_lit and map_reset_dynamic_light accept. A set flag
// makes the next reset of that map clear it whole.
bool lit_overflow[255];

// The area is filed under the selected map, so a reset of another map leaves it in the list.
void mark_lit(int x0, int y0, int x1, int y1) {
    int id = map_selected();
    if (id < 0 || id > 254) return;
    if (lit_count < LIT_AREAS) lit[lit_count++] = {static_cast<uint8_t>(id), x0, y0, x1, y1};
    else lit_overflow[id] = true;
}

// The far edges are clipped to the present map size; the near ones must already be 0 or more. A
// rectangle wholly past the edge clears nothing.
void clear_rect(int x0, int y0, int x1, int y1) {
    int across = map_tiles_w(), down = map_tiles_h();
    if (x1 > across - 1) x1 = across - 1;
    if (y1 > down - 1) y1 = down - 1;
    for (int ty = y0; ty <= y1; ++ty) {
        // One lookup per row: the tiles of a row lie next to each other, so row[tx] is the tile at
        // x0 + tx.
        TILE *row = map_tile(x0, ty);
        if (!row) continue;
        for (int tx = 0; tx <= x1 - x0; ++tx) std::memset(row[tx].dynamic_light, 0, sizeof row[tx].dynamic_light);
    }
}

float clamp01(float v) { return turtle_clamp01(v); }

GAME_RGB lerp(const GAME_RGB &a, const GAME_RGB &b, float p) {
    return {a.r + (b.r - a.r) * p, a.g + (b.g - a.g) * p, a.b + (b.b - a.b) * p};
}
GAME_RGB scaled(const GAME_RGB &c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// The engine sine of the daylight angle: the clock's half day mapped onto
// 0..180 degrees, held back by 10 degrees.
float day_sine() {
    // Noon, 43200 seconds, gives 90 - 10 = 80 degrees; the peak of 90 comes at 48000 seconds,
    // 13:20.
    double a = static_cast<double>(game.clock) * 180.0 / DAY_SECONDS - 10.0;
    return sine_lookup(a);
}

// The camera light at a point: t blends near into far, L is the level.
struct CameraLight { float t, level; };
// t falls from 1 at the camera to 1/2 where the squared distance equals game.lighting. The level
// uses t again, stretched by gloom_lighting, so a larger gloom value keeps more of the distance
// bright. With lighting 10000, gloom 15 and distance 100, t is 0.5, u is 75000 and the level is
// 75000 / 85000, about 0.88.
CameraLight camera_light(float x, float y) {
    float dx = x - camera.x, dy = y - camera.y;
    float d2 = dx * dx + dy * dy;
    float r = static_cast<float>(game.lighting);
    // The test avoids 0 / 0 at the camera itself when lighting is 0.
    float t = r + d2 != 0 ? r / (r + d2) : 0.0f;
    float u = game.gloom_lighting * r * t;
    float level = u + d2 != 0 ? u / (u + d2) : 0.0f;
    return {t, level};
}

TILE_RGB *corner_set(TILE *tile, int set) { return set ? tile->static_light : tile->dynamic_light; }

// Tile size of the selected map; 16 when it has no tiles.
float tile_w() {
    int n = map_tiles_w();
    return n > 0 ? static_cast<float>(map_pixels_w()) / static_cast<float>(n) : 16.0f;
}
float tile_h() {
    int n = map_tiles_h();
    return n > 0 ? static_cast<float>(map_pixels_h()) / static_cast<float>(n) : 16.0f;
}

// Goes through timelight_select, so an hour already in the list is overwritten rather than added
// twice.
void add_keyframe(float hour, GAME_RGB nt, GAME_RGB ft, GAME_RGB nh, GAME_RGB fh) {
    timelight_select(hour);
    TIMELIGHT &k = tl[tl_sel];
    k.near_tile = nt;
    k.far_tile = ft;
    k.near_thing = nh;
    k.far_thing = fh;
}

// Converting a float outside the byte's range is undefined in C++, so both ends are cut first. The
// negated test also sends NaN to 0.
uint8_t vertex_byte(float v) {
    if (!(v >= 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

}  // namespace

void lighting_reset() {
    std::memset(tl, 0, sizeof tl);
    tl_i = tl_sel = 0;
    tl_init = false;
    lit_count = 0;
    std::memset(lit_overflow, 0, sizeof lit_overflow);
}

// --- time of day

float game_daylight_scale() {
    float s = day_sine();
    float s2 = s * s;
    // The sixth power keeps nights near 0 and, times 4, reaches 1 once the sine passes about 0.79:
    // full daylight from roughly 8:20 to 18:20. The even power also turns the negative sine around
    // midnight into a tiny positive value.
    float v = 4.0f * s2 * s2 * s2;
    return clamp01(v < 1.0f ? v : 1.0f);
}

float game_day_scale() {
    float s = day_sine();
    // The fourth power without a factor gives a rounder curve that reaches 1 just at the 13:20
    // peak.
    float v = s * s * s * s;
    return clamp01(v < 1.0f ? v : 1.0f);
}

// With light_mode 0 the clock drives both the strength and the target colours; in other modes
// base_lighting and the set colours stay as last written and the tint transition still advances.
// The order matters: timelight_update writes the targets that tint_update applies in the same
// tick.
void game_update_lighting() {
    float daylight = game_daylight_scale();
    if (game.light_mode == 0) {
        // Map view 0 runs from 2000 at night to 10000 by day, other views from 1500 to 4500.
        game.base_lighting = game.curmapview == 0 ? 2000.0f + 8000.0f * daylight
                                                  : (2000.0f + 4000.0f * daylight) * 0.75f;
        // Lighting 0 means unlit drawing: game_lighting_for_pos and game_rgb_lighting_for_pos_ex
        // answer full light, and map_do_tile_lighting_ex leaves the quad alone.
        game.lighting = session.effects_off ? 0 : sat_i32(game.base_lighting);
        timelight_update();
    } else {
        game.lighting = session.effects_off ? 0 : sat_i32(game.base_lighting);
    }
    tint_update();
}

float game_wind_force() { return map_selected() == 0 ? game.mission.wind_force * 0.5f : 0.0f; }

// --- tint

void tint_trigger(int frames) {
    // Starts from the colours in use now, so a trigger in the middle of a running transition
    // doesn't jump. Zero or negative frames make the next tint_update go straight to the set
    // colours.
    game.clr_near_old = game.clr_near_tile;
    game.clr_far_old = game.clr_far_tile;
    game.clr_near_old_thing = game.clr_near_thing;
    game.clr_far_old_thing = game.clr_far_thing;
    game.clr_ticks = game.clr_start_ticks = frames;
}

// Repeats the last length, which tint_update zeroes when it finds no transition running; after
// that the set colours apply at once.
void tint_retrigger() { tint_trigger(game.clr_start_ticks); }

// Changes the target without starting a transition. With none running the next tint_update jumps
// to it, so a fade needs tint_trigger as well; with one running, the blend goes on from the
// current colour at the progress already reached.
void tint_set_near_tile(float r, float g, float b) {
    game.clr_near_old = game.clr_near_tile;
    game.clr_near_set = {r, g, b};
}
void tint_set_far_tile(float r, float g, float b) {
    game.clr_far_old = game.clr_far_tile;
    game.clr_far_set = {r, g, b};
}
void tint_set_near_thing(float r, float g, float b) {
    game.clr_near_old_thing = game.clr_near_thing;
    game.clr_near_set_thing = {r, g, b};
}
void tint_set_far_thing(float r, float g, float b) {
    game.clr_far_old_thing = game.clr_far_thing;
    game.clr_far_set_thing = {r, g, b};
}
void tint_set_near(float r, float g, float b) {
    tint_set_near_tile(r, g, b);
    tint_set_near_thing(r, g, b);
}
void tint_set_far(float r, float g, float b) {
    tint_set_far_tile(r, g, b);
    tint_set_far_thing(r, g, b);
}

// Fades the four colours from their present values to white over 30 updates.
void tint_default() {
    game.clr_ticks = game.clr_start_ticks = 30;
    game.gloom_lighting = map_selected() != 0 ? 5.0f : 15.0f;
    game.clr_near_old = game.clr_near_tile;
    game.clr_far_old = game.clr_far_tile;
    game.clr_near_old_thing = game.clr_near_thing;
    game.clr_far_old_thing = game.clr_far_thing;
    const GAME_RGB white = {1, 1, 1};
    game.clr_near_set = game.clr_far_set = game.clr_near_set_thing = game.clr_far_set_thing = white;
}

// Steps the transition: p runs from 0 up to (start - 1) / start, and the call after the last step
// takes the lower branch, which lands on the set colours. With 4 ticks p is 0, 0.25, 0.5 and 0.75,
// then come the exact targets.
void tint_update() {
    if (game.clr_start_ticks > 0 && game.clr_ticks > 0) {
        float p = 1.0f - static_cast<float>(game.clr_ticks) / static_cast<float>(game.clr_start_ticks);
        // near_bright raises the near thing colour alone, growing with p so that it fades in too.
        float k = 1.0f + p * game.near_bright;
        game.clr_near_tile = lerp(game.clr_near_old, game.clr_near_set, p);
        game.clr_far_tile = lerp(game.clr_far_old, game.clr_far_set, p);
        game.clr_near_thing = lerp(game.clr_near_old_thing, scaled(game.clr_near_set_thing, k), p);
        game.clr_far_thing = lerp(game.clr_far_old_thing, game.clr_far_set_thing, p);
        if (--game.clr_ticks == 0) {
            game.clr_near_old = game.clr_near_set;
            game.clr_far_old = game.clr_far_set;
            game.clr_near_old_thing = scaled(game.clr_near_set_thing, k);
            game.clr_far_old_thing = game.clr_far_set_thing;
        }
        return;
    }
    game.clr_ticks = game.clr_start_ticks = 0;
    game.clr_near_tile = game.clr_near_set;
    game.clr_far_tile = game.clr_far_set;
    game.clr_near_thing = scaled(game.clr_near_set_thing, 1.0f + game.near_bright);
    game.clr_far_thing = game.clr_far_set_thing;
}

// --- keyframes

void timelight_clear() {
    // tl_init is left alone, so a list emptied after the defaults went in isn't refilled;
    // timelight_update then reads the first slot, zeroed here, and the targets turn black.
    game.near_bright = 0;
    std::memset(tl, 0, sizeof tl);
    tl_i = 0;
}

// Hours wrap round the day: 25.5 selects 1:30, 5400 seconds, and -2 selects 22:00, 79200 seconds.
// A new keyframe starts black. When the list is full and no time matches, the earlier selection
// stays.
void timelight_select(float hour) {
    double h = std::fmod(static_cast<double>(hour), 24.0);
    if (!(h == h)) h = 0;  // NaN or an infinite hour
    if (h < 0) h += 24.0;  // a negative hour counts back from midnight
    double seconds = h * 3600.0;
    for (int i = 0; i < tl_i; ++i)
        if (static_cast<double>(tl[i].time) == seconds) {
            tl_sel = i;
            return;
        }
    if (tl_i >= TIMELIGHT_MAX) return;
    tl[tl_i] = TIMELIGHT{};
    uint32_t t = static_cast<uint32_t>(seconds);
    // A tiny negative hour can round to exactly 24 after the addition, which would give 86400; the
    // cut keeps the time inside the day.
    tl[tl_i].time = t < DAY_SECONDS ? t : DAY_SECONDS - 1;
    tl_sel = tl_i++;
}

// Writes the tile and thing colours together, so call it before timelight_sel_near_thing_set when
// things need a colour of their own.
void timelight_sel_near_set(float r, float g, float b) {
    tl[tl_sel].near_tile = tl[tl_sel].near_thing = {r, g, b};
}
void timelight_sel_far_set(float r, float g, float b) {
    tl[tl_sel].far_tile = tl[tl_sel].far_thing = {r, g, b};
}
void timelight_sel_near_thing_set(float r, float g, float b) { tl[tl_sel].near_thing = {r, g, b}; }
void timelight_sel_far_thing_set(float r, float g, float b) { tl[tl_sel].far_thing = {r, g, b}; }

int timelight_count() { return tl_i; }
int timelight_selected() { return tl_sel; }
// The check is against the capacity, not the count, so slots past timelight_count can be read too.
const TIMELIGHT *timelight_get(int index) { return index >= 0 && index < TIMELIGHT_MAX ? &tl[index] : nullptr; }

// Installs eleven keyframes, which leaves one free slot for another hour.
void timelight_default() {
    timelight_clear();
    game.gloom_lighting = map_selected() == 0 ? 15.0f : 5.0f;
    const GAME_RGB k0 = {0, 0, 0};
    add_keyframe(4, {0, 1, 2}, k0, k0, k0);
    add_keyframe(5, {1, 0.5f, 2}, k0, {1, 0.5f, 1}, {0, 0, 1});
    add_keyframe(6, {1, 0.75f, 3}, {0, 0, 1}, {1, 0.75f, 3}, {0, 0, 1});
    add_keyframe(7, {1, 1, 2}, {1, 0, 1}, {1, 1, 2}, {1, 0, 1});
    add_keyframe(10, {1, 1, 2}, {1, 1, 1}, {1, 1, 2}, {1, 1, 1});
    add_keyframe(12, {1.5f, 1.5f, 1.5f}, {1, 1, 1.5f}, {1.5f, 1.5f, 1.5f}, {1, 1, 1.5f});
    add_keyframe(14, {1, 1, 1.5f}, {1, 1, 1.5f}, {1, 1, 1.5f}, {1, 1, 1.5f});
    add_keyframe(17, {1, 1, 0.5f}, {1.5f, 1, 0.5f}, {1, 1, 0.5f}, {1.5f, 1, 0.5f});
    add_keyframe(19, {2, 0.75f, 0.5f}, {1, 0, 1}, {1, 0.5f, 0}, {1, 0, 1});
    add_keyframe(20, {1, 0, 2}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1});
    add_keyframe(22, {0, 1, 2}, k0, k0, k0);
    tl_init = true;
}

// Finds the keyframes on either side of the clock by the time elapsed since each, counted round
// midnight: the smallest is the last one passed, the largest the next one due. At 8:00 with the
// defaults these are 7:00 and 10:00, so f is 3600 / 10800, a third.
static void timelight_update() {
    if (!tl_init) timelight_default();
    int64_t s = static_cast<uint32_t>(game.clock) % DAY_SECONDS;
    auto elapsed = [s](uint32_t time) {
        int64_t e = s - static_cast<int64_t>(time);
        return e < 0 ? e + DAY_SECONDS : e;
    };
    int prev = 0, next = 0;
    for (int i = 1; i < tl_i; ++i) {
        if (elapsed(tl[i].time) < elapsed(tl[prev].time)) prev = i;
        if (elapsed(tl[i].time) >= elapsed(tl[next].time)) next = i;
    }
    const TIMELIGHT &a = tl[prev], &b = tl[next];
    int64_t span = static_cast<int64_t>(b.time) - a.time;
    // Across midnight the next keyframe has the smaller time: at 23:00, between 22:00 and 4:00,
    // the span is 14400 - 79200 + 86400 = 21600 and f is 1/6.
    if (b.time < a.time) span += DAY_SECONDS;
    // One keyframe, or none, has no span: its colours hold all day.
    float f = span != 0 ? static_cast<float>(elapsed(a.time)) / static_cast<float>(span) : 0.0f;
    // With the current colours taken as the start on each tick, a running transition closes a
    // share p of the remaining gap each time rather than walking a fixed line between two colours.
    game.clr_near_old = game.clr_near_tile;
    game.clr_far_old = game.clr_far_tile;
    game.clr_near_old_thing = game.clr_near_thing;
    game.clr_far_old_thing = game.clr_far_thing;
    game.clr_near_set = lerp(a.near_tile, b.near_tile, f);
    game.clr_far_set = lerp(a.far_tile, b.far_tile, f);
    game.clr_near_set_thing = lerp(a.near_thing, b.near_thing, f);
    game.clr_far_set_thing = lerp(a.far_thing, b.far_thing, f);
}

// --- light at positions

float game_lighting_for_pos(float x, float y) {
    if (game.lighting == 0) return 1.0f;
    return camera_light(x, y).level;
}

// Gives tile light from the camera alone, without corner light or pen, using the same near to far
// blend as map_do_tile_lighting_ex.
GAME_RGB game_tile_lighting_for_pos_ex(float x, float y) {
    CameraLight c = camera_light(x, y);
    auto channel = [&c](float n, float f) { return clamp01(c.level * (c.t * n + (1 - c.t) * f)); };
    return {channel(game.clr_near_tile.r, game.clr_far_tile.r), channel(game.clr_near_tile.g, game.clr_far_tile.g),
            channel(game.clr_near_tile.b, game.clr_far_tile.b)};
}

// floor lifts the camera level and whiten draws the tint towards white, both cut to 0..1. A floor
// of 0.2 turns a level of 0.5 into 0.6.
GAME_RGB game_rgb_lighting_for_pos_ex(float x, float y, float floor, float whiten) {
    if (game.lighting == 0) return {1, 1, 1};
    floor = clamp01(floor);
    whiten = clamp01(whiten);
    CameraLight c = camera_light(x, y);
    float level = floor + c.level * (1 - floor);
    // Corner light is added after the level is applied, so a lamp still shows where the camera
    // light has faded out.
    GAME_RGB corner = map_get_floating_light_level(x, y);
    auto channel = [&](float n, float f, float add) {
        return clamp01(level * (whiten + (1 - whiten) * (c.t * n + (1 - c.t) * f)) + add);
    };
    return {channel(game.clr_near_thing.r, game.clr_far_thing.r, corner.r),
            channel(game.clr_near_thing.g, game.clr_far_thing.g, corner.g),
            channel(game.clr_near_thing.b, game.clr_far_thing.b, corner.b)};
}

// Multiplies into the pen, which keeps the tint the caller chose; a second call without restoring
// the pen applies the light twice.
void game_set_turtle_lighting_for_pos_ex(float x, float y, float floor, float whiten) {
    GAME_RGB c = game_rgb_lighting_for_pos_ex(x, y, floor, whiten);
    turtle.r *= c.r;
    turtle.g *= c.g;
    turtle.b *= c.b;
}
void game_set_turtle_lighting_for_pos(float x, float y) { game_set_turtle_lighting_for_pos_ex(x, y, 0, 0); }
void game_set_turtle_lighting_for_pos2(float x, float y) { game_set_turtle_lighting_for_pos_ex(x, y, 0, 0); }

GAME_RGB game_rgb_weather_lighting() {
    float w = game.weather;
    if (w == 0) return {1, 1, 1};
    if (w < 0) return {0.5625f, 0.625f, 0.75f};
    if (w >= 1) return {0.125f, 0.25f, 0.5f};
    // Between 0 and 1 the colour runs in a straight line from the negative-weather colour to the
    // one for 1: at 0.5 it is 0.34375, 0.4375, 0.625. Exactly 0 stands apart as white.
    float k = 1 - w;
    return {k * 0.875f * 0.5f + 0.125f, k * 0.75f * 0.5f + 0.25f, k * 0.5f * 0.5f + 0.5f};
}

// --- corner light

// set: the light is static.
static void map_add_dynamic_light_ex(float x, float y, float r, float g, float b, float radius, int set) {
    // Written this way round, the test also turns away a NaN radius.
    if (!(radius > 0)) return;
    int across = map_tiles_w(), down = map_tiles_h();
    if (across <= 0 || down <= 0) return;
    float tw = tile_w(), th = tile_h();
    int tx = sat_i32(x / tw), ty = sat_i32(y / th);
    // The square reaches two radii out. There q is 1/5 and its fifth power 0.00032, so the cut
    // drops next to nothing; at one radius the light is still 1/32.
    int n = sat_i32(2 * radius / tw);
    float r2 = radius * radius;
    // 64-bit sums, because a far position or a huge radius can take these past the int range
    // before the clipping.
    int64_t row0 = ty - static_cast<int64_t>(n), row1 = ty + static_cast<int64_t>(n);
    int64_t col0 = tx - static_cast<int64_t>(n), col1 = tx + static_cast<int64_t>(n);
    if (row0 < 0) row0 = 0;
    if (col0 < 0) col0 = 0;
    if (row1 > down - 1) row1 = down - 1;
    if (col1 > across - 1) col1 = across - 1;
    if (row0 > row1 || col0 > col1) return;
    // Static light isn't noted, as the reset must leave it in place.
    if (!set) mark_lit(static_cast<int>(col0), static_cast<int>(row0), static_cast<int>(col1), static_cast<int>(row1));
    // Corner offsets in corner order: left-top, left-bottom, right-top, right-bottom.
    const float ox[4] = {-tw / 2, -tw / 2, tw / 2, tw / 2}, oy[4] = {-th / 2, th / 2, -th / 2, th / 2};
    for (int64_t row = row0; row <= row1; ++row) {
        float cy = static_cast<float>(row) * th + th / 2;
        for (int64_t col = col0; col <= col1; ++col) {
            TILE *tile = map_tile(static_cast<int>(col), static_cast<int>(row));
            if (!tile) continue;
            float cx = static_cast<float>(col) * tw + tw / 2;
            TILE_RGB *light = corner_set(tile, set);
            for (int c = 0; c < 4; ++c) {
                // Distances run to the corner, not the tile centre, so tiles that meet at a corner
                // get the same light there and no seam shows.
                float dx = cx + ox[c] - x, dy = cy + oy[c] - y;
                float q = r2 / (r2 + dx * dx + dy * dy);
                float q2 = q * q;
                float f = q2 * q2 * q;
                // Sums are left uncapped so that overlapping lights add; the cut comes when a
                // drawing colour is made from them.
                light[c].r += r * f;
                light[c].g += g * f;
                light[c].b += b * f;
            }
        }
    }
}

void map_add_dynamic_light(float x, float y, float r, float g, float b, float radius) {
    map_add_dynamic_light_ex(x, y, r, g, b, radius, 0);
}
void map_add_static_light(float x, float y, float r, float g, float b, float radius) {
    map_add_dynamic_light_ex(x, y, r, g, b, radius, 1);
}

// Works on the selected map, so select the right one first, and reset before adding a tick's
// lights.
void map_reset_dynamic_light() {
    int id = map_selected();
    if (id < 0 || id > 254) return;
    bool whole = lit_overflow[id];
    lit_overflow[id] = false;
    if (whole) clear_rect(0, 0, map_tiles_w() - 1, map_tiles_h() - 1);
    int kept = 0;
    // Packs the other maps' areas to the front in place; kept never passes i, so no unread entry
    // is overwritten.
    for (int i = 0; i < lit_count; ++i) {
        const LitArea &a = lit[i];
        if (a.mapid != id) lit[kept++] = a;
        else if (!whole) clear_rect(a.x0, a.y0, a.x1, a.y1);
    }
    lit_count = kept;
}

static GAME_RGB map_get_dynamic_light_level_ex(float x, float y, int set) {
    TILE *tile = map_coord_tile(x, y);
    if (!tile) return {0, 0, 0};
    float fx = fmod_one(x / tile_w()), fy = fmod_one(y / tile_h());
    const TILE_RGB *c = corner_set(tile, set);
    // Bilinear weights in corner order, adding up to 1: a quarter across and half down gives
    // 0.375, 0.375, 0.125, 0.125.
    float w0 = (1 - fx) * (1 - fy), w1 = (1 - fx) * fy, w2 = fx * (1 - fy), w3 = fx * fy;
    return {w0 * c[0].r + w1 * c[1].r + w2 * c[2].r + w3 * c[3].r, w0 * c[0].g + w1 * c[1].g + w2 * c[2].g + w3 * c[3].g,
            w0 * c[0].b + w1 * c[1].b + w2 * c[2].b + w3 * c[3].b};
}
static GAME_RGB map_get_dynamic_light_level(float x, float y) { return map_get_dynamic_light_level_ex(x, y, 0); }
GAME_RGB map_get_static_light_level(float x, float y) { return map_get_dynamic_light_level_ex(x, y, 1); }
GAME_RGB map_get_floating_light_level(float x, float y) {
    GAME_RGB d = map_get_dynamic_light_level(x, y), s = map_get_static_light_level(x, y);
    return {d.r + s.r, d.g + s.g, d.b + s.b};
}

// --- vertex lighting

void map_do_tile_lighting_ex(TILE *tile, float x, float y, int layer, SPRITE_QUAD *quad, float tw, float th) {
    if (!tile || !quad || game.lighting == 0) return;
    if (layer < 0 || layer > 4) return;
    float m = turtle.scalex < 0 ? -1.0f : 1.0f;
    unsigned mask = tile->layers[layer].quadlight;
    bool mirrored = m < 0;
    const float vx[4] = {x - m * tw / 2, x - m * tw / 2, x + m * tw / 2, x + m * tw / 2};
    const float vy[4] = {y - th / 2, y + th / 2, y - th / 2, y + th / 2};
    float r = static_cast<float>(game.lighting), gloom = game.gloom_lighting;
    const float pen[3] = {turtle.r, turtle.g, turtle.b};
    const GAME_RGB &n = game.clr_near_tile, &f = game.clr_far_tile;
    const float nt[3] = {n.r, n.g, n.b}, ft[3] = {f.r, f.g, f.b};
    for (int v = 0; v < 4; ++v) {
        // Mirroring swaps left and right: vertex 0 then sits at the right edge, so it reads corner
        // 2, right-top, and that corner's mask bit. Without this the light would flip along with
        // the picture.
        int corner = mirrored ? (v + 2) & 3 : v;
        // A clear bit in the layer's quadlight blackens that corner whatever the light.
        float bit = (mask >> corner) & 1u ? 1.0f : 0.0f;
        float dx = vx[v] - camera.x, dy = vy[v] - camera.y;
        float d2 = dx * dx + dy * dy;
        float t = r + d2 != 0 ? r / (r + d2) : 0.0f;
        float u = gloom * r * t;
        float level = d2 + u != 0 ? u / (d2 + u) : 0.0f;
        const TILE_RGB &s = tile->static_light[corner], &d = tile->dynamic_light[corner];
        const float corner_light[3] = {s.r + d.r, s.g + d.g, s.b + d.b};
        // The pen tints the camera light but not the corner light. Their sum can pass 255, which
        // vertex_byte cuts.
        uint8_t out[3];
        for (int k = 0; k < 3; ++k)
            out[k] = vertex_byte((corner_light[k] * 255 + (nt[k] * t + ft[k] * (1 - t)) * pen[k] * 255 * level) * bit);
        quad->v[v].r = out[0];
        quad->v[v].g = out[1];
        quad->v[v].b = out[2];
    }
}

void map_do_tile_lighting(TILE *tile, float x, float y, int layer, SPRITE_QUAD *quad) {
    map_do_tile_lighting_ex(tile, x, y, layer, quad, tile_w(), tile_h());
}

// Plots the sprite with the pen as it stands, then replaces the colours of the quad's four
// vertices with light sampled at each corner of the thing. The pen is restored before returning.
// The result is null for a null thing or sprite, or when the plot gives no quad.
SPRITE_QUAD *thing_shaded_sprite_plot(THING *t, SPRITE *s, int mode) {
    if (!t || !s) return nullptr;
    TURTLE saved = turtle;
    SPRITE_QUAD *quad = main_sprite_batch_plot(s, t->flip, mode);
    // A black pen (a shadow) stays black under any light: the corners are black already.
    if (quad && !t->no_lighting && !turtle_is_black(turtle)) {
        float hx = s->w * 0.5f, hy = s->h * 0.5f;
        // The offsets trade sides with the flip, so a vertex of a mirrored sprite takes its light
        // from the other side.
        if (!t->flip) hx = -hx;
        const float ox[4] = {hx, hx, -hx, -hx}, oy[4] = {hy, -hy, hy, -hy};
        // The pen at the thing, turned once: each corner is a step from there.
        turtle_set_pos_unscaled(t->pos.x, t->pos.y);
        turtle_set_scale(1, 1);
        turtle_set_angle(t->angle);
        const TURTLE at_thing = turtle;
        for (int v = 0; v < 4; ++v) {
            // Each corner starts from the same pen: the lighting call multiplies its colour, so
            // carrying it over would darken corner after corner.
            turtle = at_thing;
            turtle_trans(ox[v], oy[v]);
            game_set_turtle_lighting_for_pos(static_cast<float>(turtle.x), static_cast<float>(turtle.y));
            quad->v[v].r = static_cast<uint8_t>(turtle_clamp01(turtle.r) * 255);
            quad->v[v].g = static_cast<uint8_t>(turtle_clamp01(turtle.g) * 255);
            quad->v[v].b = static_cast<uint8_t>(turtle_clamp01(turtle.b) * 255);
        }
    }
    turtle = saved;
    return quad;
}

// Higher layers come first, then smaller y. A carried first thing skips the first layer test, so
// from a higher layer it is placed by y, yet with the arguments swapped the layer decides.
int thing_y_compare(const void *pa, const void *pb) {
    const THING *a = thing_get_safe(*static_cast<const uint16_t *>(pa));
    const THING *b = thing_get_safe(*static_cast<const uint16_t *>(pb));
    int8_t la = static_cast<int8_t>(a->layer), lb = static_cast<int8_t>(b->layer);
    if (a->carrierid == 0 && la > lb) return -1;
    if (la < lb) return 1;
    if (a->pos.y < b->pos.y) return -1;
    if (a->pos.y > b->pos.y) return 1;
    return 0;
}

// --- lit particle draw hooks

namespace {
// A particle's sprite counts from the shell's first sheet; the table masks a bad id.
SPRITE *shell_sprite(int32_t id) { return sprite_get(static_cast<int>(static_cast<uint32_t>(sprites_base_id) + static_cast<uint32_t>(id))); }
}  // namespace

// The fade goes into the pen's alpha and the light into its colour; the pen isn't put back
// afterwards.
int32_t game_sprite_particle_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, 0, 0);
    main_sprite_batch_plot(shell_sprite(p->spriteid), p->flipx, 0);
    return 0;
}

int32_t rain_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    float k = game.weather * 0.5f + 0.5f;
    // Opacity is half up to weather 0, rises to three quarters at 0.5 and stays there.
    turtle.a *= k < 0.5f ? 0.5f : (k > 0.75f ? 0.75f : k);
    game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, 0, 0.25f);
    main_sprite_batch_plot(shell_sprite(p->spriteid), 0, 0);
    return 0;
}

int32_t shatter_particle_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    // A copy, because the halving below must not change the sprite that others draw from.
    SPRITE half = *shell_sprite(p->spriteid);
    int16_t offset = static_cast<int16_t>(sat_i32(p->hook_f));
    if (p->hook_ref_w) {
        half.w = static_cast<int16_t>(half.w / 2);
        half.x = static_cast<int16_t>(half.x + offset);
    } else {
        half.h = static_cast<int16_t>(half.h / 2);
        half.y = static_cast<int16_t>(half.y + offset);
    }
    game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, 0, 0);
    main_sprite_batch_plot_centered(&half, p->flipx, 0);
    return 0;
}

int32_t bits_particle_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    SPRITE piece = *shell_sprite(p->spriteid);
    // For example 0x05030201 is a piece 3 wide and 5 high at offset 1, 2.
    uint32_t bytes = static_cast<uint32_t>(p->hook_ref_w);
    int w = (bytes >> 16) & 255, h = (bytes >> 24) & 255;
    piece.x = static_cast<int16_t>(piece.x + (bytes & 255));
    piece.y = static_cast<int16_t>(piece.y + ((bytes >> 8) & 255));
    piece.w = static_cast<int16_t>(w ? w : 2);
    piece.h = static_cast<int16_t>(h ? h : 2);
    // The shadow goes first, black, at half the faded alpha and one step back. The pen is restored
    // before lighting, since light multiplied into black would stay black.
    TURTLE saved = turtle;
    turtle.r = turtle.g = turtle.b = 0;
    turtle.a *= 0.5f;
    turtle_move(-1);
    main_sprite_batch_plot_centered(&piece, p->flipx, 0);
    turtle = saved;
    game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, 0, 0);
    main_sprite_batch_plot_centered(&piece, p->flipx, 0);
    return 0;
}

int32_t float_text_draw(PARTICLE *p) {
    if (!p) return 0;
    turtle.a *= particle_pre_draw_and_fade(p);
    const char *text = game_textpad_at(p->hook_ref);
    char shown[GAME_TEXTPAD_SIZE];
    // The typed length may run on past the end of the text; the cut below keeps the copy inside
    // it. Zero or less shows nothing.
    size_t n = p->framerate > 0 ? static_cast<size_t>(p->framerate) : 0;
    size_t length = std::strlen(text);
    if (n > length) n = length;
    std::memcpy(shown, text, n);
    shown[n] = 0;
    float floor;
    // Copies the bits of info unchanged; an ordinary cast would convert the number instead.
    std::memcpy(&floor, &p->info, sizeof floor);
    // With both floor and whiten 0 the text keeps the pen's own colour and ignores the light.
    if (floor != 0 || p->hook_f != 0) game_set_turtle_lighting_for_pos_ex(p->pos_x, p->pos_y, floor, p->hook_f);
    const int width = scaled_w / 2;
    TURTLE saved = turtle;
    // Taken from the pen after lighting, so the edges dim along with the text.
    const float dark[3] = {saved.r * 0.215f, saved.g * 0.185f, saved.b * 0.25f};
    // Four passes, back to front: black one step off on both axes, two darkened copies shifted by
    // one, and last the text itself with glypher_shadow off. Each starts again from the saved pen
    // so that the offsets don't add up.
    glypher_shadow = 1;
    turtle.r = turtle.g = turtle.b = 0;
    turtle_trans(1, -1);
    plot_text_wrapped_ex(shown, 1, 0, width, 0, &font6x8);
    turtle = saved;
    turtle.r = dark[0], turtle.g = dark[1], turtle.b = dark[2];
    turtle_trans(1, 0);
    plot_text_wrapped_ex(shown, 1, 0, width, 0, &font6x8);
    turtle = saved;
    turtle.r = dark[0], turtle.g = dark[1], turtle.b = dark[2];
    turtle_move(-1);
    plot_text_wrapped_ex(shown, 1, 0, width, 0, &font6x8);
    glypher_shadow = 0;
    turtle = saved;
    plot_text_wrapped_ex(shown, 1, 0, width, 0, &font6x8);
    turtle = saved;
    return 0;
}
