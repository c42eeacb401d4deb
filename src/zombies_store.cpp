// Zombies kept in map tiles: an idle zombie out of view folds into the tile
// it stands on and its thing is freed; it is rebuilt when the view or an
// alert comes near again. Level generation places zombies the same way.
#include <algorithm>
#include <cmath>

#include "framework/core/rnd.h"
#include "framework/core/util.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/layout.h"
#include "src/main_services.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/zombies.h"

namespace {

uint8_t tile_coord(float pixels) {
    return static_cast<uint8_t>(std::clamp(sat_i32(std::trunc(pixels / 16)), 0, 255));
}

bool room_is_crowded(int mapid) {
    ROOM *room = mapgen_room(mapid);
    return room && room->thing_count > zombie_max_for_room(mapid);
}

}  // namespace

int zombie_try_pickle(THING *z) {
    if (!z || z->activity_timer != 0) return 0;
    const THING *p = player_get();
    float rx, ry;
    int rmap;
    if (p && p->id) {
        rx = p->pos.x;
        ry = p->pos.y;
        rmap = p->mapid;
    } else {
        rx = camera.x;
        ry = camera.y;
        rmap = map_selected();
    }
    bool out = z->mapid != rmap || std::fabs(z->pos.x - rx) >= scaled_w / 2 + 16 ||
               std::fabs(z->pos.y - ry) >= scaled_h / 2 + 16;
    if (!out) return 0;
    // A dying zombie dies first; its death must not be folded away.
    if (z->hitpoints < 1) return 0;
    MapSelection sel(z->mapid);
    if (map_selected() != z->mapid) return 0;
    TILE *tile = map_coord_tile(z->pos.x, z->pos.y);
    // Only kinds that rebuilding takes back.
    if (!tile || tile->id < TILE_FLOOR || tile->id > TILE_DEEP_WATER) return 0;
    if (tile->pickle.hitpoints != 0 && !room_is_crowded(z->mapid)) return 0;
    tile->pickle.zombietype = z->zombietype;
    tile->pickle.hitpoints = static_cast<uint8_t>(std::min(z->hitpoints, 255));
    tile->pickle.state = static_cast<uint8_t>(zombie_state(z));
    tile->pickle.spare[0] = tile->pickle.spare[1] = 0;
    tile->destx = tile_coord(z->targetpos.x);
    tile->desty = tile_coord(z->targetpos.y);
    thing_free(z);
    return 1;
}

int zombie_tile_unpickle(TILE *tile, int tx, int ty, int32_t activity) {
    float x = tx * 16 + 8 + frnd(-1, 1) * 4, y = ty * 16 + 8 + frnd(-1, 1) * 4;
    THING *z = zombie_new(x, y);
    if (!z || !z->id) return 0;  // none made (or the no-zombie dummy): the tile keeps it
    z->zombietype = tile->pickle.zombietype;
    z->hitpoints = tile->pickle.hitpoints;
    z->zomb.state = static_cast<int8_t>(std::min<int>(tile->pickle.state, 3));
    z->activity_timer = activity;
    if (tile->destx != 0 || tile->desty != 0) zombie_set_target(z, tile->destx * 16 + 8.0f, tile->desty * 16 + 8.0f);
    int stun = sat_i32(std::trunc(frnd(0.25f, 1) * 60));
    if (z->stun < stun) {
        z->stun = static_cast<int16_t>(stun);
        z->move_dir = {0, 0};
    }
    if (activity <= 9) z->fade = 15;
    tile_clear_pickle(tile);
    return 1;
}

int zombie_picklespawn_at_tilepos(int tx, int ty) {
    TILE *tile = map_tile(tx, ty);
    if (!tile || tile_collides(tile) || tile->id == TILE_NONE) return 0;
    // Door, link and other kinds are never rebuilt, and links keep their target in .destx/.desty.
    if (!(tile->id >= TILE_FLOOR && tile->id <= TILE_DEEP_WATER) && tile->id != TILE_STAIRS) return 0;
    if (tile->pickle.hitpoints != 0) return 0;
    tile->pickle.zombietype = zombie_randtype();
    tile->pickle.hitpoints = 5;
    tile->pickle.state = static_cast<uint8_t>(std::clamp(std::max(rnd(0, 2), game.mission.zombie_aggro), 0, 3));
    return 1;
}

int game_unpickle_map_around(int mapid, float x, float y) {
    MapSelection sel(mapid);
    if (map_selected() != mapid) return 0;
    float w = scaled_w / 2.0f + 16, h = scaled_h / 2.0f + 16;
    int tx0 = std::max(0, sat_i32(std::ceil((x - w - 8) / 16))), tx1 = std::min(map_tiles_w() - 1, sat_i32(std::floor((x + w - 8) / 16)));
    int ty0 = std::max(0, sat_i32(std::ceil((y - h - 8) / 16))), ty1 = std::min(map_tiles_h() - 1, sat_i32(std::floor((y + h - 8) / 16)));
    int made = 0;
    int32_t activity = zombie_activity_time();
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) made += zombie_tile_try_unpickle(tx, ty, activity);
    return made;
}
