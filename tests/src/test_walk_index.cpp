// The thing pass's contact walks read a packed copy of the things; a walk
// whose callback is not thing_handle_overlap itself reads the records. Both
// must hand out the same contacts in the same order, even while the contacts
// free things, make things in freed slots, move things and change their radii.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scene.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/extras/particles.h"
#include "record_fields.h"
#include "src/game.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/lighting.h"
#include "src/main.h"
#include "src/map.h"
#include "src/scripting.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "world_kit.h"

namespace {

bool through_records = false;        // the walks of this run bypass the packed copy
std::vector<uint32_t> contacts;      // self << 16 | other, in the order pushed
int32_t pushes = 0;

// The same handler under another address: the walk reads the records.
int32_t overlap_by_records(THING *other, void *self) { return thing_handle_overlap(other, self); }

// Every few contacts changes the world under the walk: the other thing is
// freed, a thing is made (in a freed slot when there is one), the other is
// sent across the crowd, or its radius grows.
void disturb(THING *self, THING *other) {
    switch (++pushes % 23) {
    case 3: thing_free(other); break;
    case 7:
        if (THING *t = thing_new(THING_ITEM)) {
            t->pos = self->pos;
            t->pos.x += 3.0f;
            t->gravity = 0.0f;
        }
        break;
    case 11:
        other->pos.x = self->pos.x - 40.0f;
        other->pos.y = self->pos.y + 20.0f;
        thing_walk_touch(other);
        break;
    case 17:
        other->rad.x = 11.0f;
        thing_walk_touch(other);
        break;
    default: break;
    }
}

int32_t disturbing_actor(THING *t, int32_t code, int32_t arg) {
    if (code == THING_ACTION_PUSHED) {
        THING *other = thing_get_active(arg);
        contacts.push_back(static_cast<uint32_t>(t->id) << 16 | static_cast<uint32_t>(arg));
        if (other) disturb(t, other);
        return 0;
    }
    if (code != THING_ACTION_TICK) return 0;
    thing_update_map_position(t);
    foreach_active_thing_near_self(t, through_records ? overlap_by_records : thing_handle_overlap, t);
    t->vel.x = t->vel.x * 0.9f + frnd(-0.1f, 0.1f);
    t->vel.y = t->vel.y * 0.9f + frnd(-0.1f, 0.1f);
    return 0;
}

uint64_t things_digest() {
    static const std::vector<FieldSpan> spans = record_spans(record_fields_THING);
    uint64_t h = 1469598103934665603ull;
    for (int id = 0; id < THING_SLOTS; ++id)
        for (const FieldSpan &f : spans)
            for (size_t i = 0; i < f.size; ++i)
                h = (h ^ reinterpret_cast<const unsigned char *>(&things[id])[f.off + i]) * 1099511628211ull;
    return (h ^ mrand_seed) * 1099511628211ull;
}

class WalkIndex : public testing::Test {
protected:
    void SetUp() override { reset(); }
    // Each run starts from the world every test starts from.
    static void reset() {
        kit::reset_modules();
        game_debug_nozomb = 0;
        contacts.clear();
        pushes = 0;
    }
    // 200 ticks of the bench crowd with the disturbing actor: the contacts and the world after.
    static uint64_t run(bool records, std::vector<uint32_t> *seen) {
        reset();
        through_records = records;
        mrand_seed = 0x5EED58u;
        bench_scene::mission_world();
        for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, disturbing_actor);
        for (int n = 0; n < 200; ++n) game_update_simulation();
        *seen = contacts;
        return things_digest();
    }
};

TEST_F(WalkIndex, ContactsAndWorldMatchTheWalkOverTheRecords) {
    std::vector<uint32_t> packed, records;
    const uint64_t a = run(false, &packed);
    const uint64_t b = run(true, &records);
    ASSERT_GT(records.size(), 1000u) << "the crowd made too few contacts to tell";
    size_t k = 0;
    while (k < packed.size() && k < records.size() && packed[k] == records[k]) ++k;
    EXPECT_EQ(k, records.size()) << "contact " << k << " differs";
    EXPECT_EQ(packed.size(), records.size());
    EXPECT_EQ(a, b);
}

// An address outside the table names no entry: touching it marks nothing
// (the sanitizer build sees a write past the index).
TEST_F(WalkIndex, TouchingAnAddressOutsideTheTableChangesNothing) {
    std::vector<uint32_t> plain, touched;
    const uint64_t a = run(false, &plain);
    reset();
    thing_walk_index_open();
    const char *past = reinterpret_cast<const char *>(things) + sizeof things;  // one past the table
    thing_walk_touch_field(past);
    thing_walk_touch_field(reinterpret_cast<const char *>(things) - 1);
    thing_walk_record_only(things + THING_SLOTS);
    thing_walk_index_close();
    const uint64_t b = run(false, &touched);
    EXPECT_EQ(a, b);
    EXPECT_EQ(plain, touched);
}

}  // namespace
