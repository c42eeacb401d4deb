/*
 * Empties the bucket lists of every existing map before relinking any thing, so no stale ids stay
 * in the chains.
 */
#include "bucket_kit.h"

#include "src/map.h"
#include "src/thing.h"
#include "src/thing_move.h"

void test_rebuild_buckets() {
    for (int id = 0; id < MAP_COUNT; ++id) {
        if (!map_exists(id)) continue;
        MapSelection on(id);
        for (int i = 0; i < curmap->tiles_w * curmap->tiles_h; ++i) curmap->tiles[i].bucket_head = 0;
    }
    for (int id = 1; id <= THING_ID_MAX; ++id) {
        THING *t = &things[id];
        if (!t->id || !map_exists(t->mapid)) continue;
        MapSelection on(t->mapid);
        TILE *head = map_tile(static_cast<int>(t->pos.x / BUCKET_SIZE), static_cast<int>(t->pos.y / BUCKET_SIZE));
        if (!head) continue;
        // The old head must be saved before it is replaced; things 3 and 7 on one tile chain as 7,
        // 3, 0.
        t->bucket_next = head->bucket_head;
        head->bucket_head = t->id;
    }
}
