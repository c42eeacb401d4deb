// Lighting of the mission view: the daylight curve, the tint colours and
// their transitions, the day-time keyframes, the camera light, per-tile
// corner light (static and per-tick dynamic), per-vertex lighting of tile
// quads and thing sprites, the lit particle hooks and the draw comparator.
// The tint block lives in the game record (src/game.h). Main thread only.
#pragma once
#include <cstdint>

struct THING;
struct TILE;
struct SPRITE;
struct SPRITE_QUAD;
struct PARTICLE;

struct GAME_RGB { float r, g, b; };

constexpr int TIMELIGHT_MAX = 12;

// One day-time keyframe.
struct TIMELIGHT {
    uint32_t time;  // game seconds of the day, 0..86399
    GAME_RGB near_tile, far_tile, near_thing, far_thing;
};

// --- module state (tests)
void lighting_reset();  // keyframes cleared and marked not installed; no map counts as lit

// --- time of day
float game_daylight_scale();  // 0 night .. 1 day
float game_day_scale();
void game_update_lighting();  // once per simulated tick
float game_wind_force();      // the wind push: half the wind on the outdoor map, 0 in rooms

// --- tint
void tint_trigger(int frames);
void tint_retrigger();
void tint_set_near(float r, float g, float b);
void tint_set_far(float r, float g, float b);
void tint_set_near_tile(float r, float g, float b);
void tint_set_far_tile(float r, float g, float b);
void tint_set_near_thing(float r, float g, float b);
void tint_set_far_thing(float r, float g, float b);
void tint_default();
void tint_update();

// --- keyframes
void timelight_clear();
void timelight_select(float hour);  // selects, or appends while fewer than 12
void timelight_sel_near_set(float r, float g, float b);
void timelight_sel_far_set(float r, float g, float b);
void timelight_sel_near_thing_set(float r, float g, float b);
void timelight_sel_far_thing_set(float r, float g, float b);
void timelight_default();
int timelight_count();
int timelight_selected();
const TIMELIGHT *timelight_get(int index);  // null outside 0..11

// --- light at positions
float game_lighting_for_pos(float x, float y);
GAME_RGB game_tile_lighting_for_pos_ex(float x, float y);
GAME_RGB game_rgb_lighting_for_pos_ex(float x, float y, float floor, float whiten);
void game_set_turtle_lighting_for_pos_ex(float x, float y, float floor, float whiten);
void game_set_turtle_lighting_for_pos(float x, float y);
void game_set_turtle_lighting_for_pos2(float x, float y);
GAME_RGB game_rgb_weather_lighting();

// --- corner light of the selected map's tiles
void map_add_dynamic_light(float x, float y, float r, float g, float b, float radius);
void map_add_static_light(float x, float y, float r, float g, float b, float radius);
void map_reset_dynamic_light();  // clears what the dynamic lights added since the last reset
GAME_RGB map_get_static_light_level(float x, float y);
GAME_RGB map_get_floating_light_level(float x, float y);  // both sets

// --- vertex lighting
void map_do_tile_lighting_ex(TILE *tile, float x, float y, int layer, SPRITE_QUAD *quad, float tw, float th);
void map_do_tile_lighting(TILE *tile, float x, float y, int layer, SPRITE_QUAD *quad);
SPRITE_QUAD *thing_shaded_sprite_plot(THING *t, SPRITE *s, int mode);

// Draw order of two thing ids (uint16_t); not a strict weak ordering, so sort
// with an insertion sort, never std::sort.
int thing_y_compare(const void *a, const void *b);

// --- lit particle draw hooks. Fields the hooks read besides the engine's:
// a shard's split offset in .hook_f and its split flag (wide sprite) in
// .hook_ref_w; a bit's piece in the bytes of .hook_ref_w (offset x, offset y,
// width, height; a size of 0 counts as 2); a floating text's text in the game
// text pad at offset .hook_ref (game_textpad_offset), its typed length in
// .framerate, its light floor in .info read as a float and its whiten value
// in .hook_f.
int32_t game_sprite_particle_draw(PARTICLE *p);
int32_t rain_draw(PARTICLE *p);
int32_t shatter_particle_draw(PARTICLE *p);
int32_t bits_particle_draw(PARTICLE *p);
int32_t float_text_draw(PARTICLE *p);
