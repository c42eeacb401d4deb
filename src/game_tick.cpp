/*
 * Runs a mission frame by frame through the states for starting, playing and losing it, and also
 * drives the title screen's world and the mission timers. A simulated tick clears the tile
 * buckets, moves the clock and the zombie spawning on, zeroes the room counts and then goes over
 * the things twice: once to enter them all in tiles and buckets, once to tick them. Things
 * therefore act on a picture of the map taken before the first of them moved. The map chosen by
 * map_select is shared state that many helpers here read and change, so the order of calls
 * matters. Requests such as the trunk popup wait in small flags until game_mission_update reaches
 * them.
 */
#include "src/humans.h"
#include "src/game_tick.h"
#include "src/popup.h"
#include "src/team.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/sprite.h"
#include "framework/core/turtle.h"
#include "framework/core/util.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "framework/extras/stick.h"
#include "forth/fsystem.h"
#include "src/app.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_draw.h"
#include "src/game_fx.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/charselect.h"
#include "src/swapmeet.h"
#include "src/main_title.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

// Used before their definitions below.
static void enter_game_over();
static void game_enter_begin();
static void game_enter_running();
static void game_leave_running();
static void render_game_over();
static void update_game_over();

// The start and running states share update and render and differ in what entering does: only the
// start state begins a mission, so entering the running state again does not restart it.
STATE game_start_mission_state = {game_enter_begin, game_mission_update, render, nullptr};
STATE game_running_mission_state = {game_enter_running, game_mission_update, render, game_leave_running};
STATE game_over_state = {enter_game_over, update_game_over, render_game_over, nullptr};

int32_t touch_cmd = 0;
int32_t title_reset = 0;
MISSION_TIMER *cur_timer_ = nullptr;
// Grows by the spawn rate once a tick in game_update_state. It is emptied when a spawn is tried,
// and edge_spawn sets it to 1 after a success.
uint32_t spawn_accumulator = 0;

namespace {

constexpr int TILE_PX = 16;
// The accumulator has to exceed this, so a whole-number rate of 10 starting from 0 tries a spawn
// on tick 120, when it reaches 1200.
constexpr uint32_t SPAWN_AT = 1199;
constexpr int ZOMBIE_SPAWN_CAP = 300;

// One-shot request: game_mission_update opens the trunk popup and clears it, ahead of that frame's
// simulation.
int32_t pop_trunk = 0;
int32_t resume_pause = 0;
// Zero for no request, otherwise one more than the index handed to cursor_reset_hide_timeout.
int32_t do_charselect = 0;

// One step of a signed countdown: 3 becomes 2, -3 becomes -2 and 0 stays. The sign lets one field
// hold two kinds of spell, as burning does.
template <class T> T toward_zero(T v) { return v > 0 ? static_cast<T>(v - 1) : v < 0 ? static_cast<T>(v + 1) : v; }

// --- first pass: buckets and occupancy

// room: the thing's map's room (null none), looked up once for a run of things on one map.
void link_bucket(THING *t, ROOM *room) {
    const float bx = t->pos.x / BUCKET_SIZE, by = t->pos.y / BUCKET_SIZE;
    // NaN fails too. A whole side is exact in float: a coordinate below it
    // truncates onto the map, one at or past it has no tile.
    const MAP *m = curmap;
    if (!(bx >= 0.0f && by >= 0.0f && bx < static_cast<float>(m->tiles_w) && by < static_cast<float>(m->tiles_h))) return;
    TILE *head = m->tiles + static_cast<size_t>(static_cast<int>(by)) * static_cast<size_t>(m->tiles_w) +
                 static_cast<size_t>(static_cast<int>(bx));
    // Already the head: linking it again would make the thing its own successor and turn the chain
    // into a loop.
    if (head->bucket_head == t->id) return;
    if (head->bucket_head == 0) {
        t->bucket_next = 0;
    } else {
        // The old head is chained only if it still resolves to a thing on this map; otherwise the
        // chain ends here, so that a leftover id cannot lead a bucket walk onto another map.
        const THING *old = thing_get(head->bucket_head);
        t->bucket_next = old && old->mapid == t->mapid ? head->bucket_head : 0;
    }
    head->bucket_head = t->id;
    // No touch: this runs before the pass opens the walk index, which copies
    // every entry afresh.
    if (room) {
        // Things off the map returned earlier and are not counted. The active mark is what makes
        // game_clear_buckets wipe this map before the next pass; without it old heads and
        // occupants would stay in the tiles.
        ++room->thing_count;
        room->active = 1;
    }
}

// What a thing claims of each tile under it, decided once a thing (nothing
// in this pass changes the thing): a zombie on its feet and past its first
// states adds to the tile's count; any thing takes a free tile; only an item
// that collides contends for a taken one.
struct Claim {
    bool counts, contends;
};

Claim claim_of(const THING *t) {
    const bool zombie = t->typeid_ == THING_ZOMBIE;
    return {zombie && t->zomb.state >= 2 && !zombie_is_fallen(t), t->typeid_ == THING_ITEM && !t->nocollide};
}

// Settles one tile for one thing. The count is raised even when the tile is already held, since
// zombies share tiles while the occupant is a single id.
void occupy_tile(THING *t, Claim claim, TILE *tile, int tx, int ty) {
    if (claim.counts) ++tile->zombie_count;
    if (!tile->occupant) {
        tile->occupant = t->id;
        return;
    }
    if (!claim.contends) return;
    const THING *o = thing_get(tile->occupant);
    if (!o) return;
    // A thing on another layer never displaces a holder on layer 0.
    if (t->layer != 0 && o->layer == 0) return;
    const float cx = static_cast<float>(tx * TILE_PX + 8), cy = static_cast<float>(ty * TILE_PX + 8);
    // A holder that is not an item gives way to a colliding item at once. Between two items the
    // tile's centre decides: the holder loses if it does not reach the centre, or if both do and
    // the newcomer is nearer. At equal distance the holder stays.
    bool take = o->typeid_ != THING_ITEM;
    if (!take) {
        if (!is_pos_overlap_item(cx, cy, 4.0f, o)) take = true;
        else take = is_pos_overlap_item(cx, cy, 4.0f, t) && dist2_to_thing(cx, cy, o) > dist2_to_thing(cx, cy, t);
    }
    if (take) tile->occupant = t->id;
}

// Probe i lies at start + 16 i; its tile exists for -16 < coordinate < tiles * 16.
bool probes_all_on_map(double start, int n, int tiles) {
    return start > -16.0 && start + 16.0 * (n - 1) < static_cast<double>(tiles) * TILE_PX;
}

// The probes of one axis that land on the map: [first, last] of 0..n-1.
void probe_range(double start, int n, int tiles, int *first, int *last) {
    // Every probe on the map, the common case: the sums are exact in double.
    if (probes_all_on_map(start, n, tiles)) {
        *first = 0;
        *last = n - 1;
        return;
    }
    // The first probe above -16 and the last one below the map's side. With start -40 and 10
    // tiles, lo is floor(1.5) + 1 = 2, the probe at -8, and hi is ceil(12.5) - 1 = 12, the probe
    // at 152 on tile 9. A probe exactly on either limit is left out.
    const double lo = std::floor((-16.0 - start) / TILE_PX) + 1.0;
    const double hi = std::ceil((static_cast<double>(tiles) * TILE_PX - start) / TILE_PX) - 1.0;
    *first = std::max(0, sat_i32(lo));
    *last = std::min(n - 1, sat_i32(hi));
}

#ifndef NDEBUG
// Checking builds compare each stepped tile with the probe's own rounding.
void probe_check(double start, int i, int tile) {
    if (tile == sat_i32((start + 16.0 * i) / TILE_PX)) return;
    std::fprintf(stderr, "probe %d from %.17g stepped to tile %d\n", i, start, tile);
    std::abort();
}
#else
void probe_check(double, int, int) {}
#endif

// Marks the tiles under a thing by testing points 16 pixels apart, centred on its position. A
// radius of 8 gives 4 probes, at -24, -8, 8 and 24 from the centre, so the marked area reaches
// past the radius. The work is split into a quick path for things wholly on the map and a clipped
// one for the rest; both must claim the same tiles in the same order.
void occupy(THING *t) {
    // Radii are script values: the extent is cut to the probes that land on the map.
    const int nx = sat_i32(2.0 * t->rad.x / TILE_PX + 3.0), ny = sat_i32(2.0 * t->rad.y / TILE_PX + 3.0);
    // A negative radius can bring the count to 0 or below, as -24 does; such a thing occupies
    // nothing.
    if (nx <= 0 || ny <= 0) return;
    // Half the span of n probes less half a tile puts the first probe where the row comes out
    // centred on the thing.
    const double x0 = static_cast<double>(t->pos.x) - (static_cast<double>(nx) * TILE_PX / 2.0 - 8.0);
    const double y0 = static_cast<double>(t->pos.y) - (static_cast<double>(ny) * TILE_PX / 2.0 - 8.0);
    const Claim claim = claim_of(t);
    const int w = map_tiles_w(), h = map_tiles_h();
    // Both axes must pass, because the paths below index the tile array directly, without the null
    // check that map_tile gives the clipped path.
    if (probes_all_on_map(x0, nx, w) && probes_all_on_map(y0, ny, h)) {
        // Every probe on the map, the common case. The first probe of an axis
        // may round toward 0 onto the tile of the second; every later probe
        // lies on positive ground one tile on from the one before. Both lie
        // between -1 and the side: plain truncation saturates nothing.
        const int c0 = static_cast<int>(x0 / TILE_PX), c1 = static_cast<int>((x0 + 16.0) / TILE_PX);
        // Example for either axis: a start of -5 truncates to tile 0, and so does the second probe
        // at 11, while the third at 27 is on tile 1. Stepping from the first probe's tile would
        // give tile 2 there, hence two starting values.
        const int r0 = static_cast<int>(y0 / TILE_PX), r1 = static_cast<int>((y0 + 16.0) / TILE_PX);
        TILE *const tiles = curmap->tiles;
        if (!claim.contends) {
            // Most things (every zombie and human) only count and take free
            // tiles: the same claims, without the contest's tests per tile.
            const uint16_t id = t->id;
            const int add = claim.counts ? 1 : 0;
            // When the first two probes fall on one tile this runs twice on it and a counting
            // zombie adds 2, just as the other paths do.
            const auto take = [id, add](TILE *tile) {
                tile->zombie_count = static_cast<int16_t>(tile->zombie_count + add);
                if (!tile->occupant) tile->occupant = id;
            };
            for (int j = 0; j < ny; ++j) {
                const int ty = j == 0 ? r0 : r1 + j - 1;
                probe_check(y0, j, ty);
                TILE *const row = tiles + static_cast<size_t>(ty) * static_cast<size_t>(w);
                probe_check(x0, 0, c0);
                take(row + c0);
                TILE *tile = row + c1;
                for (int i = 1; i < nx; ++i, ++tile) {
                    probe_check(x0, i, c1 + i - 1);
                    take(tile);
                }
            }
            return;
        }
        for (int j = 0; j < ny; ++j) {
            const int ty = j == 0 ? r0 : r1 + j - 1;
            TILE *const row = tiles + static_cast<size_t>(ty) * static_cast<size_t>(w);
            for (int i = 0; i < nx; ++i) {
                const int tx = i == 0 ? c0 : c1 + i - 1;
                probe_check(x0, i, tx);
                probe_check(y0, j, ty);
                occupy_tile(t, claim, row + tx, tx, ty);
            }
        }
        return;
    }
    int i0, i1, j0, j1;
    probe_range(x0, nx, w, &i0, &i1);
    probe_range(y0, ny, h, &j0, &j1);
    // An empty range on either axis means that no probe touches the map.
    if (i0 > i1 || j0 > j1) return;
    // A probe's column depends on i alone: the few of a thing of ordinary
    // size are worked out once, not once a row.
    constexpr int COLUMNS = 8;
    int columns[COLUMNS];
    // i1 - i0 is one less than the number of columns, so up to 8 columns fit the array; wider
    // things work theirs out again on each row.
    const bool few = i1 - i0 < COLUMNS;
    if (few)
        for (int i = i0; i <= i1; ++i) columns[i - i0] = sat_i32((x0 + 16.0 * i) / TILE_PX);
    for (int j = j0; j <= j1; ++j) {
        const int ty = sat_i32((y0 + 16.0 * j) / TILE_PX);
        for (int i = i0; i <= i1; ++i) {
            const int tx = few ? columns[i - i0] : sat_i32((x0 + 16.0 * i) / TILE_PX);
            if (TILE *tile = map_tile(tx, ty)) occupy_tile(t, claim, tile, tx, ty);
        }
    }
}

// --- second pass: burning

void burn_smoke(THING *t) {
    uint32_t *s = game_fx_seed();
    const SPRITE *spr = t->spriteid ? sprite_get(t->spriteid) : nullptr;
    const float hw = spr ? spr->w / 2.0f : 0.0f, hh = spr ? spr->h / 2.0f : 0.0f;
    for (int k = 0; k < 3; ++k) {
        PARTICLE *p = game_particle_ex(t->pos.x, t->pos.y - t->anim.off.y - 8.0f, 0, 1);
        // The factory hands back a dummy when it declines; skipping it saves the random draws as
        // well.
        if (!particle_is_active(p)) continue;
        p->ticks = 90;
        p->vel_y = frnd_ex(s, 0.5f, 1.0f) * -0.25f;
        // Cubing a number from -1 to 1 keeps its sign and pulls it towards 0: 0.5 becomes 0.125.
        // The puffs thus gather near the middle of the body with a few at its edge.
        const float a = frnd_ex(s, -1.0f, 1.0f), b = frnd_ex(s, -1.0f, 1.0f);
        p->pos_x += std::max(t->rad.x, hw) * a * a * a;
        p->pos_y += std::max(t->rad.y, hh) * b * b * b;
        p->vel_x += t->vel.x * 0.25f;
        p->vel_y += t->vel.y * 0.25f;
        p->spriteid = particles_base_id + FX_SPR_SMOKE;
        p->angle = frnd_ex(s, 0.0f, 360.0f);
        p->fade_in = 15;
        p->rotate = frnd_ex(s, 1.0f, 3.0f) * (k == 1 ? 1.0f : -1.0f);
        p->fade_out = 90;
        p->scale = frnd_ex(s, 0.75f, 1.0f);
        p->grow = 1.005f;
        p->flipx = rnd5050_ex(s);
        p->r = p->g = p->b = 0.2f;
        p->wait = 5 * k;
    }
}

// One bite of fire, by kind of thing. The hit functions may free the thing, which is why burn
// looks at its id again afterwards.
void burn_damage(THING *t) {
    burn_smoke(t);
    switch (t->typeid_) {
    case THING_HUMAN:
        human_hit_ex(t, 1, 0);
        if (human_health(t) > 0) {
            // Negative, so tick_thing counts it up to 0 over the next ten ticks and then clears
            // shudderpuff.
            t->shudder = -10;
            chara_ugh(chara_get_safe(t->charid));
            human_float_angst(t, "\x92");
        }
        break;
    case THING_ZOMBIE: zombie_hit(t, 1); break;
    default:
        // At a flammability of 100 or more each bite costs a hitpoint and no die is rolled; below
        // that it costs one time in four.
        if (t->flammability > 99 || onein(4)) --t->hitpoints;
        break;
    }
}

// Returns true when flies are skipped this tick.
bool burn(THING *t) {
    const int32_t was = t->burning;
    t->burning = toward_zero(was);
    if (was < 0) return false;  // a fire-proof spell counting up
    thing_burn_effect(t);
    if (t->rad.x > 16.0f || t->rad.y > 16.0f) thing_burn_effect(t);
    // Sparks are thrown only on the tick the fire runs out, by a zombie or item heavier than 1. An
    // ITEM_SPARK is excluded, so one spark cannot breed the next. Spreadability works as a
    // percentage.
    if (t->burning == 0 && (t->typeid_ == THING_ZOMBIE || t->typeid_ == THING_ITEM) && t->mass > 1.0f &&
        !(t->typeid_ == THING_ITEM && t->subtypeid == ITEM_SPARK) && rnd(0, 99) < t->spreadability)
        thing_spit_spark(t);
    // Damage is tried only on multiples of 30 from 120 down. A fire that starts at 200 is tried at
    // 120, 90, 60, 30 and 0, five times in all.
    if (t->burning > 120 || t->burning % 30 != 0) return true;
    // Flammability is a percentage too: 0 never passes and 100 always does. A failed roll also
    // lets flies appear this tick.
    if (!(rnd(0, 99) < t->flammability)) return false;
    burn_damage(t);
    // Comes after the damage and only for a thing that still exists: a fire that has just reached
    // 0 gets a chance to catch again.
    if (t->id && t->burning == 0) thing_try_burn(t, 1.0f);
    return true;
}

// Advances one thing by a tick: first its countdowns, then timer, fire and flies, then its own
// action. Scripts and damage can free the thing, so its id is tested again after such calls before
// more of it is used.
void tick_thing(THING *t) {
    map_select(t->mapid);
    t->stun = toward_zero(t->stun);
    t->fade = toward_zero(t->fade);
    if (t->invincible_counter > 0) --t->invincible_counter;
    if (t->chatter > 0) --t->chatter;
    if (t->shudder != 0) {
        t->shudder = toward_zero(t->shudder);
        if (t->shudder == 0) t->shudderpuff = THING_XY{0, 0};
    }
    // The thrower is remembered only while pos.z is below 0.
    if (t->pos.z >= 0.0f) t->throwerid = 0;
    if (t->timer != 0) {
        t->timer = toward_zero(t->timer);
        if (t->timer == 0) {
            // The weapon in hand hears of the timer before its holder, and its script may free the
            // holder, hence the id test in between.
            if (t->typeid_ == THING_HUMAN) game_wielded_weapon_script_event(t, THING_EVENT_TIMER);
            if (t->id) game_thing_script_event(t, t, THING_EVENT_TIMER);
            if (!t->id) return;
        }
    }
    t->activity_timer = toward_zero(t->activity_timer);
    bool skip_flies = false;
    if (t->burning != 0) {
        skip_flies = burn(t);
        if (!t->id) return;
    }
    // More flies mean better odds: 3 flies give one chance in 100 per tick. The test for more than
    // 0 must stay first, as it guards the division.
    if (!skip_flies && t->flies > 0 && onein_ex(game_fx_seed(), 300 / t->flies)) thing_spawn_fly_particle(t);
    if (t->inside_id) thing_inside_update(t);
    if (t->typeid_ == THING_HUMAN) game_wielded_weapon_script_event(t, THING_EVENT_ANIMATE);
    if (!t->id) return;
    // The pause steps down before the action, so a pause of 1 still costs this tick. tick_count
    // stands still during a pause.
    if (t->pause != 0) {
        t->pause = toward_zero(t->pause);
        thing_action_ex(t, THING_ACTION_PAUSED_TICK, 0);
    } else {
        thing_action_ex(t, THING_ACTION_TICK, 0);
        map_select(game.curmapview);
        ++t->tick_count;
    }
}

// --- game state

void edge_spawn() {
    if (game_debug_nozomb) return;
    // zombie_count is still the tally of the previous tick, since game_update_state runs before
    // the things are counted again. A count of exactly 300 still allows one more.
    if (!player_get() || zombie_count > ZOMBIE_SPAWN_CAP) return;
    const int before = map_select(0);
    const int w = map_tiles_w() - 1, h = map_tiles_h() - 1;
    WEIGHTED_ITEM edges[] = {
        {EDGE_RIGHT, 0, game.mission.edge_spawn[EDGE_RIGHT]},
        {EDGE_LEFT, 0, game.mission.edge_spawn[EDGE_LEFT]},
        {EDGE_TOP, 0, game.mission.edge_spawn[EDGE_TOP]},
        {EDGE_BOTTOM, 0, game.mission.edge_spawn[EDGE_BOTTOM]},
        {0, 0, 0},
    };
    const WEIGHTED_ITEM *pick = choose_weighted_item(edges);
    // Also covers a mission whose edge weights are all 0: nothing is spawned. Each way out from
    // here on restores the selected map.
    if (!pick || pick->weight <= 0 || w < 0 || h < 0) {
        map_select(before);
        return;
    }
    static constexpr float dirs[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};  // by EDGE_
    const float dx = dirs[pick->id][0], dy = dirs[pick->id][1];
    int x, y;
    // The direction picks the fixed side and chance picks the place along it: dx of 1 gives the
    // last column, dx of -1 gives column 0, each with a random row.
    if (dx != 0) {
        x = static_cast<int>((dx * 0.5f + 0.5f) * static_cast<float>(w));
        y = rnd(0, h);
    } else {
        y = static_cast<int>((dy * 0.5f + 0.5f) * static_cast<float>(h));
        x = rnd(0, w);
    }
    // An unfit tile forfeits the attempt. The accumulator was already emptied, so the next try
    // comes only after it has filled again.
    if (!is_spawn_tile_ok(x, y)) {
        map_select(before);
        return;
    }
    const int state = rnd(1, 2);
    const float px = static_cast<float>(x * TILE_PX + 8), py = static_cast<float>(y * TILE_PX + 8);
    THING *z = zombie_new(px, py);
    const float cx = static_cast<float>(map_pixels_w()) / 2.0f, cy = static_cast<float>(map_pixels_h()) / 2.0f;
    map_select(before);
    if (!z) return;
    // Counts up to 0 in tick_thing, over 15 ticks.
    z->fade = -15;
    z->pos.x = px;
    z->pos.y = py;
    // New zombies head for the middle of the map with no target of their own, facing the way they
    // walk.
    z->destpos = THING_XY{cx, cy};
    zombie_set_state(z, state);
    zombie_set_target(z, 0, 0);
    z->move_angle = calc_angle_to_point(cx - px, cy - py);
    spawn_accumulator = 1;
}

// Turns the weather value into drops per tick. Up to 3 it is 15 drops per unit, rounded up: 1
// gives 15 and 2.9 gives 44. From 3 on it stays at 45. Negative or very small values give a chance
// of a single drop instead: one in 15 at -1, one in 9 at 0.05.
void rain() {
    const float weather = game.weather;
    if (weather == 0.0f || map_selected() != 0) return;
    uint32_t *s = game_fx_seed();
    auto chance = [&] {
        if (onein_ex(s, sat_i32((2.0f - weather) * 5.0f))) rain_particle();
    };
    if (weather < 0.0f) return chance();
    if (weather >= 3.0f) {
        for (int i = 0; i < 45; ++i) rain_particle();
        return;
    }
    const float n = 15.0f * weather;
    if (n < 1.0f) return chance();
    const int drops = static_cast<int>(std::ceil(n));
    for (int i = 0; i < drops; ++i) rain_particle();
}

// Lights the outdoor exits with a radius that swings between 45 and 55. The lights must be added
// anew each tick, after game_update_simulation has reset the dynamic ones.
void exit_lights() {
    map_select(game.curmapview);
    const int w = map_tiles_w(), h = map_tiles_h();
    const float radius = 50.0f + 5.0f * static_cast<float>(sine_lookup(static_cast<float>(game_ticks)));
    // Every tile is looked at each tick and few are exits: the array is walked
    // row by row as the tiles lie, the rarest field tested first.
    const TILE *const tiles = curmap->tiles;
    const int n = w * h;
#pragma GCC unroll 4
    for (int i = 0; i < n; ++i) {
        const TILE *tile = tiles + i;
        if (tile->edge == 0 || tile->roomid != 0 || (tile->destx == 0 && tile->desty == 0)) continue;
        const int x = i % w, y = i / w;
        map_add_dynamic_light(static_cast<float>(x * TILE_PX + 8), static_cast<float>(y * TILE_PX + 8),
                              game.clr_near_tile.r, game.clr_near_tile.g, game.clr_near_tile.b, radius);
    }
}

// Works on whichever map is selected and does not choose one itself; it relies on being called
// right after exit_lights, which selects the map on view. The flag keeps this full sweep of the
// tiles to the ticks that need it.
void pending_door_links() {
    if (!game.pending_door_links) return;
    const int w = map_tiles_w(), h = map_tiles_h();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TILE *tile = map_tile(x, y);
            if (tile && tile->id == TILE_LINK_DOOR) mapgen_complete_door_link(tile, x, y);
        }
    game.pending_door_links = 0;
}

}  // namespace

// One full tick of a running mission. The buckets are cleared before the things fill them, and
// game_update_maps must zero the room counts before the things add to them. Particles come last,
// so effects made during the tick are updated in it.
void game_update_simulation() {
    // While this runs down the whole tick is skipped, so the clock, the timers and the particles
    // stand still as well.
    if (resume_pause != 0) {
        resume_pause = toward_zero(resume_pause);
        return;
    }
    // Values left behind by scripts would pile up over many ticks; past 63 the stack is emptied,
    // which is done here, before this tick's own script events.
    if (fs_system *sys = script_get_sys(); sys && fs_depth(sys) > 63) stack_clear(&sys->data);
    turtle_set_scale(1, 1);
    game_update_lighting();
    map_reset_dynamic_light();
    game_clear_buckets();
    game_update_state();
    game_update_maps();
    game_update_things();
    rain();
    main_set_fuzz_factor(0.1f);
    main_do_8mm(static_cast<int>(game_daylight_scale() * 100.0f + 10.0f));
    tiledef_update();
    exit_lights();
    pending_door_links();
    if (session.main_event_period != 0 && --session.main_event_countdown <= 0) {
        main_trigger_event(MAIN_EVENT_MISSION_PERIODIC);
        // Reloaded after the event, so a handler that changes the period sets the length of the
        // very next wait.
        session.main_event_countdown = session.main_event_period;
    }
    game_update_mission_timers();
    if (game.flash_countdown > 0) --game.flash_countdown;
    if (game.killed_countdown > 0 && --game.killed_countdown == 0) main_trigger_event(MAIN_EVENT_MISSION_KILLED);
    main_particles_update();
}

namespace {

// Clamped per axis while the leader drives on the outdoor map.
float car_clamp(float v, float screen, float map) {
    // The view may pass the map's edge by 32 pixels. A screen of 320 on a map of 1000 keeps the
    // centre within 128 to 872. On a smaller map of 300, m is 10 and k is 22, giving 128 to 172. k
    // is at least 16, so the clamp's limits cannot cross, and the two formulas agree where map and
    // screen are equal.
    const float half = screen / 2.0f;
    if (map >= screen) return std::clamp(v, half - 32.0f, map - half + 32.0f);
    const float m = half - map / 2.0f, k = std::max(m, 32.0f - m), c = map / 2.0f;
    return std::clamp(v, c - k, c + k);
}

void update_camera() {
    THING *leader = player_get();
    if (main_is_paused() || !leader) return;
    float tx = leader->pos.x, ty = leader->pos.y;
    const float sw = static_cast<float>(scaled_w), sh = static_cast<float>(scaled_h);
    const float span = sw * sw + sh * sh;
    // Other players on the leader's map draw the view towards themselves, less so with distance. r
    // is the squared distance over the squared screen diagonal: right beside the leader the weight
    // is 0.5, the midpoint; half a diagonal away it is 0.375; from a full diagonal on it is 0.
    for (int i = 1; i < 4; ++i) {
        const THING *p = game.players[i];
        if (!p || p->mapid != leader->mapid) continue;
        const float dx = p->pos.x - leader->pos.x, dy = p->pos.y - leader->pos.y;
        const float r = span > 0.0f ? (dx * dx + dy * dy) / span : 1.0f;
        const float w = r < 1.0f ? 0.5f * (1.0f - r) : 0.0f;
        tx += dx * w;
        ty += dy * w;
    }
    const THING *buddy = game.players[1];
    const float easing = buddy && buddy->mapid == leader->mapid ? 0.975f : 0.9f;
    // When another map is on view, the leader's coordinates mean nothing there, so the view point
    // stored in that map's room is used.
    if (leader->mapid != game.curmapview) {
        if (const ROOM *room = mapgen_room(game.curmapview)) {
            tx = room->view_x;
            ty = room->view_y;
        }
    }
    if (game.curmapview == 0 && leader->inside_id && leader->inside_id < THING_SEARCH) {
        const int before = map_select(0);
        tx = car_clamp(tx, sw, static_cast<float>(map_pixels_w()));
        ty = car_clamp(ty, sh, static_cast<float>(map_pixels_h()));
        map_select(before);
    }
    main_update_camera(tx, ty, easing, easing, 0);
}

// --- layout

int32_t btn_pause(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) {
        main_push_popup_state(swapmeet_layout);
        return 1;
    }
    return main_btn_default(b, msg);
}

// The small button's offset inside the attack button, by two touch-layout words.
void place_inside(BUTTON *small, const BUTTON *attack, int word_x, int word_y) {
    small->x = attack->x;
    small->y = attack->y;
    // The small button may move by the difference of the half sizes and no further. With half
    // widths of 40 and 15, a setting of 0.9 asks for 36 and gets 25. The absolute value keeps the
    // clamp's limits in order even if the small button is the larger one.
    const float lx = std::fabs(attack->hit_hw - small->hit_hw), ly = std::fabs(attack->hit_hh - small->hit_hh);
    small->x_offset = std::clamp(attack->hit_hw * settings_float(word_x), -lx, lx);
    small->y_offset = std::clamp(attack->hit_hh * settings_float(word_y), -ly, ly);
}

void touch_layout() {
    // This shrink applies to the buttons made below; the last line sets 0.5 for whatever is made
    // after them.
    buttons_set_default_shrink(1.0f);
    button_set_box(0, 0, 1, 1);
    button_set_layout(2, 1.3333334f);
    stick_init(&touch_stick);
    // The setting swaps hands: the stick takes one column and the attack button the other.
    const int side = settings[10] != 0 ? 1 : 0;
    BUTTON *stick = button_ex(static_cast<float>(side), 0.33333334f, 16, nullptr, stick_btn);
    if (stick) stick->data = &touch_stick;
    BUTTON *attack = button_ex(static_cast<float>(1 - side), 0.33333334f, 1, "ATK", btn_touch);
    button_set_layout(8, 5);
    BUTTON *swap = button_ex(0, 0, 2, "SWAP", btn_touch);
    BUTTON *use = button_ex(0, 0, 4, "USE", btn_touch);
    BUTTON *all[] = {stick, attack, swap, use};
    for (BUTTON *b : all) {
        if (!b) continue;
        b->no_click_through = 1;
        b->press_guard = 0;
    }
    if (swap) {
        swap->icon = particles_base_id + 102;
        swap->pulse_amount = 0;
    }
    if (use) {
        use->icon = particles_base_id + 50;
        use->pulse_amount = 0;
        game_colour_swap(use);
    }
    if (attack) {
        // Swap and use were made at the origin of their own grid and get their real place only
        // here, from the attack button's position and size.
        if (swap) place_inside(swap, attack, 13, 14);
        if (use) place_inside(use, attack, 11, 12);
    }
    buttons_set_default_shrink(0.5f);
}

}  // namespace

// ---------------------------------------------------------------- module state

void game_tick_reset() {
    // Covers the hidden flags as well as the public values, and active_count and zombie_count too,
    // though those are not defined beside them.
    touch_cmd = 0;
    title_reset = 0;
    cur_timer_ = nullptr;
    spawn_accumulator = 0;
    pop_trunk = 0;
    resume_pause = 0;
    do_charselect = 0;
    active_count = 0;
    zombie_count = 0;
}

// ---------------------------------------------------------------- the mission screen

void game_mission_layout() {
    // Also called from game_mission_update when the buttons ask for a new layout, so it has to be
    // repeatable in the middle of a mission and must not touch the game itself.
    zombies_quiet(0);
    main_state_reset_stack();
    main_buttons_start();
    if (session.touch_controls) touch_layout();
    button_set_layout(11, 12);
    button_ex(10, 0, 0, session.hud_off ? "" : "\x8F", btn_pause);
    cursors_disable(1);
}

static void game_enter_begin() {
    game_mission_layout();
    main_state_switch(&game_running_mission_state);
    game_start_mission();
}

static void game_enter_running() {
    game_mission_layout();
    main_set_global_echo(game.globalecho, game.globalecho_delay, game.globalecho_decay);
    sound_set_mission_running(1);
}

static void game_leave_running() {
    sound_set_mission_running(0);
    main_reset_sound();
}

// One frame of the mission screen. The order is a priority: a restart, the pause popup and the
// trunk popup each end the frame early, before the simulation, the sounds and the camera.
void game_mission_update() {
    touch_cmd = 0;
    if (main_update_with_buttons(3)) game_mission_layout();
    // The button update just above can run handlers, so the mode is looked at again before the
    // frame goes on as a mission.
    if (game.mode != GAME_MODE_MISSION) return;
    if (session.console && keydown(K_F5)) {
        game_start_mission();
        return;
    }
    // Losing the window's focus opens the same popup as the pause keys.
    if (main_check_start_button(game.leader_playerid) || keydown(K_ESC) || !zov_has_focus()) {
        main_push_popup_state(swapmeet_layout);
        return;
    }
    if (pop_trunk) {
        main_push_popup_state(team_char_mission_trunk_tabscreen);
        pop_trunk = 0;
        return;
    }
    if (cursor_timeout > 0) --cursor_timeout;
    if (!main_is_paused()) game_update_simulation();
    // Extra ticks asked for are run in one go, even while the game is paused, and the request is
    // cleared afterwards.
    if (session.ticksim != 0) {
        game_simulate(session.ticksim);
        session.ticksim = 0;
    }
    sound_effects_post_all();
    map_set_view(zov_w(), zov_h());
    update_camera();
    // Set by game_update_things during the simulation above. The popup is pushed at the end, so
    // this frame's sound and camera are finished first.
    if (do_charselect) {
        cursor_reset_hide_timeout(do_charselect - 1);
        main_push_popup_state(charselect_layout);
        do_charselect = 0;
    }
}

// ---------------------------------------------------------------- one simulated tick

void game_update_things() {
    active_count = 0;
    zombie_count = 0;
    // On the tick the countdown ends nothing is simulated, and both counts stay at 0.
    if (game.game_over_countdown > 0 && --game.game_over_countdown == 0) {
        main_state_switch(&game_over_state);
        return;
    }
    // The ids alive at the start of the pass. A thing made in a slot that was empty then waits
    // until the next tick for its first one.
    uint16_t list[THING_ID_MAX];
    int n = 0;
    // Nothing in this pass makes or drops rooms: one lookup serves a run of things on one map.
    int room_map = -1;
    ROOM *room = nullptr;
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id) continue;
        // Cleared for all living things before the first of them ticks, so a mark set during the
        // second pass is not wiped by a later slot.
        t->interact_id = 0;
        if (map_exists(t->mapid)) {
            map_select(t->mapid);
            if (t->mapid != room_map) {
                room_map = t->mapid;
                room = mapgen_room(room_map);
            }
            link_bucket(t, room);
            occupy(t);
        }
        // Counted even when the thing's map does not exist; such a thing has no bucket or tile but
        // still ticks.
        if (t->typeid_ == THING_ZOMBIE) ++zombie_count;
        list[n++] = static_cast<uint16_t>(id);
    }
    active_count = n;
    // Opened only once the buckets are complete, as it copies the entries; during the ticks
    // thing_walk_touch has to keep it current.
    thing_walk_index_open();
    for (int k = 0; k < n; ++k) {
        THING *t = &things[list[k]];
        if (!t->id) continue;  // freed by an earlier thing's tick
        tick_thing(t);
        thing_walk_touch(t);  // whatever its own tick wrote of itself
    }
    thing_walk_index_close();
    if (const int join = human_buddy_join_logic()) do_charselect = join;
}

void game_update_state() {
    const float daylight = game_daylight_scale(), darkness = 1.0f - daylight;
    // The clock counts seconds of a day, one a tick, with noon at 43200. Events fire on an exact
    // match only, so a clock set past one of these times skips its event, and a mission without
    // time fires none.
    if (!game.mission.no_time) {
        ++game.clock;
        static constexpr struct { int32_t clock, event; } parts[] = {
            {18000, MAIN_EVENT_MISSION_SUNRISE}, {43200, MAIN_EVENT_MISSION_NOON},
            {68400, MAIN_EVENT_MISSION_SUNSET},  {75600, MAIN_EVENT_MISSION_DUSK},
            {79200, MAIN_EVENT_MISSION_NIGHTFALL},
        };
        for (const auto &p : parts)
            if (game.clock == p.clock) script_do_event(p.event);
    }
    game.clock %= 86400;
    // The remainder keeps the sign in C++: -10 stays -10 and becomes 86390 here.
    if (game.clock < 0) game.clock += 86400;
    // A negative rate stops the accumulator at 0 instead of wrapping it.
    const double rate = static_cast<double>(game.mission.zombie_basespawn) +
                        static_cast<double>(game.mission.zombie_nightspawn) * std::pow(static_cast<double>(darkness), 6.0);
    // The sixth power holds the night rate back until it is really dark: at a darkness of 0.5 only
    // 1/64 of it counts, at 1 all of it.
    const double next = std::max(0.0, static_cast<double>(spawn_accumulator) + rate);
    // The fraction is dropped each tick, so a rate of 10.9 adds 10 and one below 1 adds nothing.
    spawn_accumulator = static_cast<uint32_t>(static_cast<uint64_t>(sat_i64(next)));
    if (spawn_accumulator <= SPAWN_AT) return;
    spawn_accumulator = 0;
    edge_spawn();
}

static void game_update_map(int mapid) {
    const int before = map_select(mapid);
    // link_bucket counts the things up again from here, so this has to come before
    // game_update_things in the tick.
    if (ROOM *room = mapgen_room(mapid)) room->thing_count = 0;
    map_select(before);
}

void game_update_maps() {
    for (int id = 0; id < game.map_count && id < MAP_COUNT; ++id) game_update_map(id);
}

void game_clear_buckets() {
    const int before = map_selected();
    for (int id = 0; id < game.map_count && id < MAP_COUNT; ++id) {
        ROOM *room = mapgen_room(id);
        // Only rooms that took in a thing since the last clearing need their tiles wiped, which
        // spares a pass over each map that stands empty.
        if (!room || !room->active) continue;
        if (map_exists(id)) {
            map_select(id);
            const int n = map_tiles_w() * map_tiles_h();
            TILE *tiles = curmap->tiles;
            // The three fields lie side by side: two stores a tile, not three.
            static_assert(offsetof(TILE, zombie_count) == offsetof(TILE, occupant) + 2 &&
                          offsetof(TILE, bucket_head) == offsetof(TILE, occupant) + 4);
#pragma GCC unroll 4
            // Six bytes cover the occupant, the zombie count and the bucket head. The things'
            // bucket_next needs no clearing, because link_bucket writes it whenever it makes a
            // thing the head.
            for (int i = 0; i < n; ++i) std::memset(&tiles[i].occupant, 0, 6);
        }
        room->active = 0;
        map_select(before);
    }
}

// Runs only the core of a tick, with no lighting, rain, timers or particles. The synth is off
// meanwhile and afterwards follows the player's setting, not the state it was in before.
void game_simulate(int count) {
    zov_enable_synth(0);
    for (int i = 0; i < count; ++i) {
        game_clear_buckets();
        game_update_state();
        game_update_maps();
        game_update_things();
    }
    zov_enable_synth(settings[2] != 0);
}

// ---------------------------------------------------------------- the title world

void game_title_update() {
    // Only for the title world: a negative mode with map 0 in place.
    if (game.mode >= 0 || !mapgen_room(0)) return;
    turtle_set_scale(1, 1);
    game.light_mode = 1;
    tint_set_near(0, 1, 1);
    tint_set_far(0, 0, 0);
    tint_set_far_thing(0.5f, 0, 1);
    game.lighting = 2;
    game.gloom_lighting = 2.5f;
    // Zombies are silenced just for the things pass; the matching call must follow it, or they
    // would stay quiet beyond this screen.
    zombies_quiet(1);
    map_select(0);
    game_clear_buckets();
    game_update_things();
    zombies_quiet(0);
    // A pending reset goes over the tiles once, after the things pass, and is cleared below.
    if (title_reset) {
        const int w = map_tiles_w(), h = map_tiles_h();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) zombie_tile_try_unpickle(x, y, game.mission.zombie_activity_time);
    }
    game_alert_room_ex(game.curmapview, camera.x, camera.y, 1.0f, 0);
    title_reset = 0;
    main_set_fuzz_factor(0.1f);
    const int32_t ticks = zov_ticks.load(std::memory_order_relaxed);
    const float angle = static_cast<float>(ticks) * 90.0f + static_cast<float>(rnd(0, 90));
    // Flickers between 2000 and 2100, replacing the 2 that was in force while the things ticked.
    game.lighting = static_cast<int32_t>((0.5f + 0.5f * static_cast<float>(sine_lookup(angle))) * 100.0f + 2000.0f);
    main_do_8mm(5);
    game_update_lighting();
    main_particles_update();
    if (ROOM *room = mapgen_room(0)) {
        room->view_x = camera.x;
        room->view_y = camera.y;
    }
    const VEC2 c = game_title_camera_pos();
    main_update_camera(c.x, c.y, 0, 0, 0);
    game_update_mission_timers();
}

VEC2 game_title_camera_pos() {
    const float t = static_cast<float>(game_ticks) * 0.2f;
    const int before = map_select(0);
    const float W = static_cast<float>(map_pixels_w()), H = static_cast<float>(map_pixels_h());
    map_select(before);
    const float sw = static_cast<float>(scaled_w), sh = static_cast<float>(scaled_h);
    // The mean of two sines stays within -1 to 1, and the swing is half of what the map exceeds
    // the screen by. A map 1600 wide with a screen of 320 moves the centre between 160 and 1440,
    // so the view does not leave the map. Vertically the swing is also held to half a screen.
    const float x = W / 2 + (W / 2 - sw / 2) * static_cast<float>(0.5 * sine_lookup(0.6f * t) + 0.5 * sine_lookup(t));
    const float y = H / 2 + std::min(sh / 2, H / 2 - sh / 2) *
                                static_cast<float>(0.5 * sine_lookup(0.75f * t + 90.0f) + 0.5 * sine_lookup(1.25f * t + 90.0f));
    return VEC2{x, y};
}

// ---------------------------------------------------------------- mission timers

MISSION_TIMER *game_add_mission_timer(int ticks, uint32_t handler) {
    // Tells the caller's script which timer it got; it stays null when no slot is free.
    cur_timer_ = nullptr;
    if (!handler) return nullptr;  // a timer without handler would never be freed
    for (MISSION_TIMER &t : game.timers) {
        if (t.handler) continue;  // in use, even when started with 0 ticks
        // Started with 3, the timer counts down on three updates and its handler runs on the
        // fourth.
        t.initial = t.remaining = ticks;
        t.hint = 0;
        t.handler = handler;
        cur_timer_ = &t;
        return &t;
    }
    return nullptr;
}

void game_reset_mission_timer(MISSION_TIMER *t) {
    // Accepts only pointers into the timer table; null or anything else is ignored.
    if (!t || t < game.timers || t >= game.timers + GAME_MISSION_TIMERS) return;
    t->remaining = t->initial;
}

void game_clear_timers() {
    std::memset(game.timers, 0, sizeof game.timers);
    cur_timer_ = nullptr;
}

void game_update_mission_timers() {
    for (MISSION_TIMER &t : game.timers) {
        cur_timer_ = nullptr;
        if (!t.handler) continue;
        if (t.remaining != 0) {
            --t.remaining;
            continue;
        }
        // Lets the handler's script find its own timer while it runs.
        cur_timer_ = &t;
        script_do_handle(t.handler);
        // A handler keeps its timer by making remaining nonzero again, for instance through
        // game_reset_mission_timer; otherwise the slot is emptied for reuse.
        if (t.remaining == 0) t = MISSION_TIMER{};
    }
}

// ---------------------------------------------------------------- requests

void game_pop_the_trunk() { pop_trunk = 1; }
// Takes effect in game_update_simulation, which skips that many ticks; the rest of the frame, such
// as the camera, goes on.
void game_set_resume_pause(int ticks) { resume_pause = ticks; }
int32_t game_resume_pause() { return resume_pause; }

// ---------------------------------------------------------------- game over

static void enter_game_over() {
    // Builds the whole screen from nothing, because update_game_over calls it again whenever the
    // layout has to be redone.
    main_buttons_start();
    const float w = static_cast<float>(zov_w()), h = static_cast<float>(zov_h());
    // A margin of 16 pixels as a share of the window: 0.025 at a width of 640. A window without
    // size gets no margin instead of a division by zero.
    const float mx = w > 0 ? 16.0f / w : 0.0f, my = h > 0 ? 16.0f / h : 0.0f;
    button_set_box(mx, my, 1.0f - mx, 1.0f - my);
    button_set_layout(1, 5);
    if (BUTTON *b = button_label(0, 0, "YOU HAVE DIED")) {
        b->no_click = 1;
        b->font_scale_x = b->font_scale_y = 2.0f * global_scale;
    }
    if (BUTTON *b = button_label(0, 0.5f, "on the")) button_set_w(b, b->w / 2.0f);
    button_set_layout(3, 5);
    if (BUTTON *b = button_ex(1, 4, 0, "DANG IT", main_btn_default)) b->target = &main_state;
    cursors_reset_nearest(static_cast<float>(scaled_w) / 2.0f, static_cast<float>(scaled_h));
}

static void update_game_over() {
    if (main_update_with_buttons(1)) enter_game_over();
}

static void render_game_over() {
    STATE *last = state_last();
    // The mission's last picture stays behind the message. The test against game_over_state keeps
    // this function from calling itself without end.
    if (last && last != &game_over_state && last->render) {
        const int32_t saved = game.game_over_countdown;
        // The countdown has already reached 0 here; the mission's render is shown 1 for the length
        // of this call and the real value is put back.
        game.game_over_countdown = 1;
        last->render();
        game.game_over_countdown = saved;
    }
    if (title) {
        // The turtle is shared by all drawing, so it is copied and restored around the title
        // sprite.
        const TURTLE pen = turtle;
        turtle_set_pos(static_cast<float>(scaled_w) / 2.0f, static_cast<float>(scaled_h) / 2.0f - 12.0f);
        turtle_set_scale(global_scale, global_scale);
        turtle_set_angle(0);
        turtle.r = turtle.g = turtle.b = turtle.a = 1.0f;
        main_sprite_batch_plot(title, 0, 0);
        turtle = pen;
    }
    main_buttons_draw();
    main_sprite_batches_draw();
}
