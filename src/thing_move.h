// Movement and collision of things on the tile maps: solid tests, the escape
// out of walls, one tick of movement with its tile actions and edge limits,
// contact between things (push, overlap events, fire on contact), the 96-pixel
// spatial buckets and the walks over them, footprint geometry, the switch of
// a thing to another map, coordinate conversions and the outline helpers.
// Works on the selected map unless a function says it takes the thing's own.
// Main thread only.
#pragma once
#include <cmath>
#include <cstdint>

#include "framework/extras/calc.h"
#include "src/thing.h"

struct THING;
struct PARTICLE;
struct TILE;

constexpr float BUCKET_SIZE = 96.0f;  // pixels; bucket heads sit in the tiles at bucket coordinates
constexpr int32_t WALK_BUDGET = 600;  // things one walk visits at most, over all its buckets

// A walk's callback: the thing found and the caller's data; non-zero stops
// the bucket it came from.
typedef int32_t (*THING_WALK_FN)(THING *found, void *data);

// The thing update's counters of the last pass: things in use, zombies among them.
// Written by the thing update; zeroed by thing_move_reset.
extern int32_t active_count;
extern int32_t zombie_count;

void thing_move_reset();  // the counters to 0, the walk index closed

// --- solid and tile tests (pixel coordinates unless said otherwise)
int is_pos_solid_for(float x, float y, THING *t);  // off the map (or not finite): solid unless t is carried or the car
int is_pos_solid(float x, float y);
// is_pos_solid_for with the tile under the point already looked up (null off the map).
int tile_is_solid_for(TILE *tile, float x, float y, THING *t);
int is_solid(int tx, int ty);             // tile coordinates; a missing tile is solid
int is_spawn_tile_ok(int tx, int ty);     // a kind, not solid, zombies allowed
int is_pos_wet(float x, float y);
int is_pos_snow(float x, float y);
float tile_push(float coordinate, float direction, float size);  // distance into the cell from the side left through

// --- movement
VEC2 resolve_pos_dir(float x, float y);   // half the step out of a wall into the nearest free tile; 0, 0 when free
void thing_move(THING *t);                // one tick: position plus velocity, bouncing off walls
void thing_update_map_position(THING *t); // thing_move plus wall probes, gravity, tile actions, edge limits
void thing_slide(THING *t, float dx, float dy);  // small steps, stopping before solid ground
void thing_drift(THING *t);               // nudges until it overlaps nothing, at most 50 tries
int thing_is_overlap(const THING *a, const THING *b);  // both footprints taken as boxes
int thing_switch_to_map_pos(THING *t, int mapid, float x, float y);  // negative x, y: the map's centre; 0 for no map

// --- contact between things
int32_t thing_handle_overlap(THING *other, void *self);       // a walk callback; always 0
int thing_dont_hit_party_member(THING *self, THING *other);
int thing_try_burn(THING *t, float factor);  // 1 when it catches fire
void try_spread_fire(THING *source, THING *target);

// --- buckets and walks
int32_t game_pos_bucket_ex(float x, float y);  // head id of the point's bucket; 0 for none
int32_t foreach_active_thing_near_pos(float x, float y, THING_WALK_FN fn, void *data);  // 2 by 2 buckets; last result
int32_t foreach_active_thing_near_self(THING *t, THING_WALK_FN fn, void *data);  // on the thing's map
int32_t foreach_active_thing_around_pos(float x, float y, float radius, THING_WALK_FN fn, void *data);  // callbacks made
int32_t foreach_active_thing_around_self(THING *t, float radius, THING_WALK_FN fn, void *data);
int32_t foreach_active_thing(THING_WALK_FN fn, void *data);  // slot order; first non-zero result
int32_t game_thing_check_for_nearest(THING *other, void *self);  // records nearest things in self

// --- the walk index: a packed copy of what the contact walk reads, open
// during the thing pass. Every write to a thing's .id, .bucket_next, .pos.x,
// .pos.y, .rad.x or .rad.y while it is open must be followed by a touch.
void thing_walk_index_open();   // copies every slot
void thing_walk_index_close();  // walks read the records again; also after a fault
void thing_walk_touch(const THING *t);           // its entry is copied again before the next walk; others ignored
void thing_walk_touch_field(const void *field);  // the same for the slot holding a field address
void thing_walk_touch_all();                     // after the whole table was rewritten
void thing_walk_record_only(const THING *t);     // made during the pass: read from its record until the next

// --- footprint geometry (a circle of .rad.x when .rad.y is 0, else a box)
// Inline: the humans' clear tests ask it about a thousand times a tick.
inline int is_pos_overlap_item(float x, float y, float pad, const THING *t) {
    if (!t || (t->inside_id != 0 && t->inside_id < THING_SEARCH)) return 0;
    const float dx = x - t->pos.x, dy = y - t->pos.y;
    if (t->rad.y == 0.0f) {
        const float r = pad + t->rad.x;
        return dx * dx + dy * dy <= r * r;
    }
    return std::fabs(dx) <= pad + t->rad.x && std::fabs(dy) <= pad + t->rad.y;
}
VEC2 game_nearest_diff_to_thing_ex(float x, float y, const THING *t, float sx, float sy);  // 0, 0 inside
VEC2 game_nearest_diff_to_thing(float x, float y, const THING *t);
VEC2 game_nearest_point_on_thing(float x, float y, const THING *t);
float dist2_to_thing(float x, float y, const THING *t);
VEC2 thing_get_nearest_point(float x, float y, const THING *t);
VEC2 thing_get_nearest_point_ex(float x, float y, const THING *t, float pad);
VEC2 thing_get_nearest_edge_point(float x, float y, const THING *t);
VEC2 thing_get_nearest_edge_point_ex(float x, float y, const THING *t, float pad);
THING *game_pos_tile_occupant(float x, float y, float pad);
int check_for_clear(int gx, int gy, void *out);  // cell test of 4-pixel line walks: 0, -1 solid, -2 sturdy occupant
int thing_is_line_clear();                       // 1

// --- conversions and snapping
VEC2 tile_to_pos(float tx, float ty);     // tile centre
// Inline, with the same-tile test: the steering compares tiles each step.
inline VEC2 pos_to_tile(float x, float y) { return VEC2{std::trunc(x / 16.0f), std::trunc(y / 16.0f)}; }
VEC2 quad_to_pos(float qx, float qy);     // quad centre
VEC2 pos_to_quad(float x, float y);
VEC2 pos_snap_to_center(float x, float y);
VEC2 pos_snap_nearest_tile_edge(float x, float y);
inline int is_same_pos_tile(float x1, float y1, float x2, float y2) {
    const VEC2 a = pos_to_tile(x1, y1), b = pos_to_tile(x2, y2);
    return a.x == b.x && a.y == b.y;
}
void thing_set_activity_(THING *t, int32_t ticks);
int32_t game_active_count();
int32_t game_zombie_count();
void game_zombies_inc(int32_t n);

// --- view helpers
int game_is_current_map_view();           // outside missions always; in one, the selected map is on view
void game_rumble_camera(float amount, float decay);

// --- outline drawing at the pen, from sprite 15 of the particle sheet
void game_draw_box(float w, float h);
void game_draw_circle_ex(float r, int n, int row);
void game_draw_circle(float r);
int32_t particle_draw_circle(PARTICLE *p);  // draw hook: radius in .hook_f, segments in .state
