// The thing pass's contact walks read a packed copy of the things; a walk
// whose callback is not thing_handle_overlap itself reads the records. Both
// must hand out the same contacts in the same order, even while the contacts
// free things, make things in freed slots, move things and change their radii.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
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
// freed, gets a thrown margin or is lifted, a thing is made (in a freed slot
// when there is one), the other is sent across the crowd, its radius grows,
// or another thing is put on self.
void disturb(THING *self, THING *other) {
    switch (++pushes % 23) {
    case 3: thing_free(other); break;
    case 5: other->thrown_margin = 3; break;
    case 13: other->pos.z = -10.0f; break;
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
    case 19:
        // The slot below the other, which a chain links after it: a thing the walk
        // has not reached yet, put where self touches it.
        if (THING *next = thing_get_active(other->id > 1 ? other->id - 1 : THING_ID_MAX); next && next != self) {
            next->pos.x = self->pos.x + 2.0f;
            next->pos.y = self->pos.y;
            thing_walk_touch(next);
        }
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

// ---------------------------------------------------------------- hand-built buckets

// One walk from self, over buckets laid out by hand, once through the packed
// copy and once through the records: both must see the same contacts and answer
// the same. A scene makes its things, chains them, opens the index and makes
// its changes before the walk; a contact may run the scene's push hook.
THING_WALK_FN scene_fn = nullptr;        // the walk of this run: thing_handle_overlap or overlap_by_records
void (*scene_push)(THING *self, THING *other) = nullptr;
int scene_ids[8];                         // things a push hook works on
int scene_depth = 0;

int32_t scene_actor(THING *t, int32_t code, int32_t arg) {
    if (code != THING_ACTION_PUSHED) return 0;
    contacts.push_back(static_cast<uint32_t>(t->id) << 16 | static_cast<uint32_t>(arg));
    if (scene_push)
        if (THING *other = thing_get_active(arg)) scene_push(t, other);
    return 0;
}

void scene_actions() {
    for (int type = THING_HUMAN; type <= THING_PROJECTILE; ++type) thing_type_set_action(type, scene_actor);
}

THING *scene_thing(float x, float y) {
    THING *t = thing_new(THING_ITEM);
    t->pos = {x, y, 0.0f};
    t->gravity = 0.0f;
    return t;
}

// The things chained in order into the bucket at (bx, by); the last links to loop_to (0: none).
void scene_chain(int bx, int by, std::initializer_list<THING *> list, const THING *loop_to = nullptr) {
    THING *prev = nullptr;
    for (THING *t : list) {
        if (prev) prev->bucket_next = t->id;
        else map_tile(bx, by)->bucket_head = t->id;
        prev = t;
    }
    prev->bucket_next = loop_to ? loop_to->id : 0;
}

// A bucket that runs h, x, y, x, y...: a loop that misses its head, round (cx, cy).
void scene_loop(int bx, int by, float cx = 100, float cy = 100) {
    THING *h = scene_thing(cx + 5, cy), *x = scene_thing(cx, cy + 5), *y = scene_thing(cx - 5, cy);
    scene_chain(bx, by, {h, x, y}, x);
}

// n things round (104, 100) chained in order into the bucket at (bx, by).
std::vector<THING *> scene_run(int bx, int by, int n) {
    std::vector<THING *> list;
    for (int i = 0; i < n; ++i) list.push_back(scene_thing(104, 100));
    for (int i = 0; i + 1 < n; ++i) list[i]->bucket_next = list[i + 1]->id;
    list.back()->bucket_next = 0;
    map_tile(bx, by)->bucket_head = list.front()->id;
    return list;
}

// Self, a thing touching it in the bucket at (0, 0), and a far one alone in
// the bucket at (1, 0); the index opened over them.
THING *scene_pass_self() {
    THING *self = scene_thing(100, 100);
    THING *a = scene_thing(105, 100), *b = scene_thing(150, 30);
    scene_ids[0] = a->id;
    scene_ids[1] = b->id;
    scene_chain(0, 0, {a});
    scene_chain(1, 0, {b});
    thing_walk_index_open();
    return self;
}

// At the first contact, with the index opened again (closed first when
// reopen, else closed after), a walk from the far thing lays its bucket out;
// then the far thing is put by self.
void scene_pass_hook(bool reopen) {
    static bool closes_first;
    closes_first = reopen;
    scene_push = [](THING *, THING *other) {
        if (other->id != scene_ids[0] || scene_depth > 0) return;
        ++scene_depth;
        THING *far = thing_get_active(scene_ids[1]);
        if (closes_first) thing_walk_index_close();
        thing_walk_index_open();
        foreach_active_thing_near_pos(far->pos.x, far->pos.y, scene_fn, far);
        far->pos = {95.0f, 104.0f, 0.0f};
        thing_walk_touch(far);
        if (!closes_first) thing_walk_index_close();
        --scene_depth;
    };
}

struct WalkScene {
    const char *name;
    THING *(*build)();  // answers self
    size_t contacts;
};

// Two things either side of self, each out of plain reach but inside its
// thrown margin, and the index opened over them.
void margin_pair_open() {
    THING *a = scene_thing(114, 100), *b = scene_thing(86, 100);
    a->thrown_margin = b->thrown_margin = 4;
    scene_chain(0, 0, {a, b});
    thing_walk_index_open();
}

const WalkScene walk_scenes[] = {
    {"circles exactly touching", [] {
         THING *self = scene_thing(100, 100);
         scene_chain(0, 0, {scene_thing(112, 100)});
         thing_walk_index_open();
         return self;
     }, 1},
    {"circles exactly touching across a bucket's edge", [] {
         THING *self = scene_thing(90, 100);
         scene_chain(1, 0, {scene_thing(102, 100), scene_thing(140, 100)});
         thing_walk_index_open();
         return self;
     }, 1},
    {"a tall box below self", [] {
         THING *self = scene_thing(100, 100);
         THING *box = scene_thing(100, 115);  // out of reach as a circle, in reach as a box
         box->rad.y = 10.0f;
         scene_chain(0, 0, {scene_thing(300, 300), box});
         thing_walk_index_open();
         return self;
     }, 1},
    {"a tall box whose side reaches self, beside a far box", [] {
         THING *self = scene_thing(100, 100);
         THING *tall = scene_thing(100, 130), *far = scene_thing(100, 190);
         tall->rad = {4.0f, 30.0f, 16.0f};
         far->rad = {4.0f, 8.0f, 16.0f};
         scene_chain(0, 0, {far, tall});
         thing_walk_index_open();
         return self;
     }, 1},
    {"a box self with circles at its four corners", [] {
         THING *self = scene_thing(100, 100);
         self->rad.y = 6.0f;
         scene_chain(0, 0, {scene_thing(111, 111), scene_thing(89, 111), scene_thing(111, 89), scene_thing(89, 89)});
         thing_walk_index_open();
         return self;
     }, 4},
    {"a tall box self with circles just in and just out of its sides", [] {
         // The pair below lie in their own bucket, further off than self's width.
         THING *self = scene_thing(100, 100);
         self->rad.y = 20.0f;
         self->rad.x = 4.0f;
         scene_chain(0, 0, {scene_thing(109, 100), scene_thing(111, 100)});
         scene_chain(0, 1, {scene_thing(100, 127), scene_thing(100, 125)});
         thing_walk_index_open();
         return self;
     }, 2},
    {"a flat box beyond a plain self's side, inside its circle", [] {
         THING *self = scene_thing(100, 100);
         THING *flat = scene_thing(100, 109);
         flat->rad = {10.0f, 2.0f, 16.0f};
         scene_chain(0, 0, {flat, scene_thing(300, 300)});
         thing_walk_index_open();
         return self;
     }, 0},
    {"a thrown self in the air, reaching others' margins", [] {
         THING *self = scene_thing(100, 100);
         self->throwerid = 9;
         self->pos.z = -2.0f;
         margin_pair_open();
         return self;
     }, 2},
    {"a contact brings the next four near", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100);
         THING *rest[4];
         for (int i = 0; i < 4; ++i) scene_ids[i] = (rest[i] = scene_thing(300, 300 + 10.0f * i))->id;
         scene_ids[4] = a->id;
         scene_chain(0, 0, {a, rest[0], rest[1], rest[2], rest[3]});
         scene_push = [](THING *, THING *other) {
             if (other->id != scene_ids[4]) return;
             for (int i = 0; i < 4; ++i) {
                 THING *t = thing_get_active(scene_ids[i]);
                 t->pos = {104.0f, 96.0f + 2.0f * i, 0.0f};
                 thing_walk_touch(t);
             }
         };
         thing_walk_index_open();
         return self;
     }, 5},
    {"ten, then a looping bucket: the budget ends the walk", [] {
         THING *self = scene_thing(100, 100);
         THING *ten[10];
         for (THING *&t : ten) t = scene_thing(104, 100);
         scene_chain(0, 0, {ten[0], ten[1], ten[2], ten[3], ten[4], ten[5], ten[6], ten[7], ten[8], ten[9]});
         scene_loop(1, 0);
         thing_walk_index_open();
         return self;
     }, WALK_BUDGET},
    {"a stray id in slot 0 ends both kinds of chain", [] {
         // Every chain ends in a link to 0: an exact one laid out flat, and one
         // made during the pass walked link by link.
         THING &zero = things[0];
         zero = THING{};
         zero.id = 7;
         zero.typeid_ = THING_ITEM;
         zero.pos = {104.0f, 100.0f, 0.0f};
         zero.rad = {6.0f, 0.0f, 16.0f};
         zero.mass = 1.0f;
         THING *self = scene_thing(100, 100);
         scene_chain(0, 0, {scene_thing(105, 100)});
         thing_walk_index_open();
         scene_chain(1, 0, {scene_thing(95, 100)});
         return self;
     }, 2},
    {"a projectile self reaching others' margins", [] {
         THING *self = scene_thing(100, 100);
         self->typeid_ = THING_PROJECTILE;
         margin_pair_open();
         return self;
     }, 2},
    {"thrown by the first slot, in the air, reaching others' margins", [] {
         THING *thrower = scene_thing(300, 300);
         THING *self = scene_thing(100, 100);
         self->throwerid = thrower->id;
         self->pos.z = -2.0f;
         margin_pair_open();
         return self;
     }, 2},
    {"a bucket headed by the first slot", [] {
         THING *first = scene_thing(105, 100);
         THING *self = scene_thing(100, 100);
         scene_chain(0, 0, {first});
         thing_walk_index_open();
         return self;
     }, 1},
    {"a link to the slot past the last ends the bucket", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100);
         // A record there that would touch self, as a raw field write could leave it.
         THING &past = things[THING_SEARCH];
         past = *a;
         past.id = THING_SEARCH;
         past.bucket_next = 0;
         scene_chain(0, 0, {a});
         a->bucket_next = THING_SEARCH;
         thing_walk_index_open();
         return self;
     }, 1},
    {"three far things end a chain, then a looping bucket", [] {
         // The budget counts the far three once: a run of fours never reads past a chain.
         THING *self = scene_thing(100, 100);
         scene_chain(0, 0, {scene_thing(300, 300), scene_thing(310, 300), scene_thing(320, 300)});
         THING *h = scene_thing(300, 310), *x = scene_thing(105, 100), *y = scene_thing(95, 100);
         scene_chain(1, 0, {h, x, y}, x);  // its far head is laid out right after the first chain
         thing_walk_index_open();
         foreach_active_thing_near_pos(100, 100, scene_fn, self);  // lays out both chains
         contacts.clear();
         return self;
     }, WALK_BUDGET - 4},
    {"a looping bucket alone uses the budget up", [] {
         THING *self = scene_thing(100, 100);
         scene_loop(0, 0);
         thing_walk_index_open();
         return self;
     }, WALK_BUDGET},
    {"a looping bucket made during the pass", [] {
         THING *self = scene_thing(100, 100);
         thing_walk_index_open();
         scene_loop(0, 0);
         return self;
     }, WALK_BUDGET},
    {"a bucket made during the pass that cycles to its head", [] {
         THING *self = scene_thing(100, 100);
         thing_walk_index_open();
         THING *x = scene_thing(105, 100), *y = scene_thing(95, 100);
         scene_chain(0, 0, {x, y}, x);
         return self;
     }, 2},
    {"a freed thing ends a bucket walked link by link", [] {
         THING *self = scene_thing(100, 100);
         THING *freed = scene_thing(300, 300), *after = scene_thing(105, 100);
         thing_walk_index_open();
         THING *fresh = scene_thing(95, 100);  // read from its record
         scene_chain(0, 0, {fresh, freed, after});
         thing_free(freed);
         return self;
     }, 1},
    {"a contact walks again from the other", [] {
         THING *self = scene_thing(100, 100);
         scene_chain(0, 0, {scene_thing(105, 100), scene_thing(108, 100)});
         scene_push = [](THING *, THING *other) {
             if (scene_depth > 0) return;
             ++scene_depth;
             foreach_active_thing_near_pos(other->pos.x, other->pos.y, scene_fn, other);
             --scene_depth;
         };
         thing_walk_index_open();
         return self;
     }, 4},
    {"a contact cuts the chain after the next and a nested walk re-reads it", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100), *b = scene_thing(95, 100), *c = scene_thing(100, 105);
         scene_ids[0] = a->id;
         scene_ids[1] = b->id;
         scene_chain(0, 0, {a, b, c});
         scene_push = [](THING *self, THING *other) {
             if (other->id != scene_ids[0]) return;
             THING *next = thing_get_active(scene_ids[1]);
             next->bucket_next = 0;
             thing_walk_touch_field(&next->bucket_next);
             foreach_active_thing_near_pos(600, 400, scene_fn, self);  // nothing there; the packed copy is refreshed
         };
         thing_walk_index_open();
         return self;
     }, 2},
    {"a thing touched many times before the walk", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100);
         scene_chain(0, 0, {a});
         thing_walk_index_open();
         for (int i = 0; i < 2000; ++i) thing_walk_touch(a);
         return self;
     }, 1},
    {"a thing made during the pass, touched, walked, then placed", [] {
         // Made during the pass, it is read from its record until the index opens again.
         THING *self = scene_thing(100, 100);
         thing_walk_index_open();
         THING *fresh = scene_thing(300, 300);
         thing_walk_touch(fresh);
         foreach_active_thing_near_pos(600, 400, scene_fn, self);  // nothing there
         fresh->pos = {95.0f, 100.0f, 0.0f};
         map_tile(1, 0)->bucket_head = fresh->id;
         return self;
     }, 1},
    {"the last of the budget goes on to a thing made during the pass", [] {
         // 300 and 298 things in two buckets (the second joins the first's chain
         // at its fourth), then one exact thing and one made during the pass.
         THING *self = scene_thing(100, 100);
         const std::vector<THING *> first = scene_run(0, 0, 300);
         THING *join = scene_thing(96, 100);
         join->bucket_next = first[3]->id;
         map_tile(1, 0)->bucket_head = join->id;
         THING *exact = scene_thing(100, 104);
         scene_chain(0, 1, {exact});
         thing_walk_index_open();
         THING *fresh = scene_thing(100, 96);
         exact->bucket_next = fresh->id;
         thing_walk_touch(exact);
         return self;
     }, WALK_BUDGET},
    {"seven looping buckets in one pass fill the chain pool", [] {
         // Each walk lays out one chain of a whole budget; the pool holds six.
         THING *self = scene_thing(6 * 96 + 52, 52);
         for (int b = 0; b < 7; ++b) scene_loop(b, 0, 96.0f * b + 52, 52);
         thing_walk_index_open();
         for (int b = 0; b < 6; ++b) foreach_active_thing_near_pos(96.0f * b + 52, 52, scene_fn, self);
         contacts.clear();
         return self;
     }, WALK_BUDGET},
    {"the table cleared during the pass", [] {
         // Self is a record outside the table: the cleared table's slots read as zeroed records.
         static THING lone;
         lone = THING{};
         lone.id = 77;
         lone.typeid_ = THING_ITEM;
         lone.pos = {3.0f, 1.0f, 0.0f};
         lone.rad = {6.0f, 0.0f, 16.0f};
         lone.throwerid = 5;
         lone.overlap_id = 99;
         scene_chain(0, 0, {scene_thing(5, 1), scene_thing(4, 2)});
         thing_walk_index_open();
         game_things_init();
         scene_actions();
         return &lone;
     }, 0},
    {"the index closed again", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(300, 300);
         scene_chain(0, 0, {a});
         thing_walk_index_open();
         thing_walk_index_close();
         a->pos = {105.0f, 100.0f, 0.0f};
         thing_walk_touch(a);
         return self;
     }, 1},
    {"the last ones of short chains touch", [] {
         THING *self = scene_thing(100, 100);
         const auto far = [] { return scene_thing(300, 300); };
         scene_chain(0, 0, {far(), far(), far(), far(), far(), scene_thing(108, 100), scene_thing(100, 93)});
         scene_chain(1, 0, {far(), scene_thing(95, 104)});
         scene_chain(0, 1, {scene_thing(111, 100)});
         thing_walk_index_open();
         return self;
     }, 4},
    {"a short chain before a loop that spends the budget", [] {
         THING *self = scene_thing(100, 100);
         // Each just out of reach, round self: the chain as a whole is not.
         scene_chain(0, 0, {scene_thing(85, 100), scene_thing(115, 100), scene_thing(100, 115)});
         scene_loop(1, 1);
         thing_walk_index_open();
         return self;
     }, WALK_BUDGET - 3},
    {"things marked without a change, one moved after", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100), *b = scene_thing(300, 300), *c = scene_thing(95, 100);
         scene_chain(0, 0, {a, b, c, scene_thing(310, 300)});
         thing_walk_index_open();
         foreach_active_thing_near_pos(100, 100, scene_fn, self);
         contacts.clear();
         thing_walk_touch(a);
         thing_walk_touch(b);
         foreach_active_thing_near_pos(100, 100, scene_fn, self);
         contacts.clear();
         thing_walk_touch(a);
         thing_walk_touch(c);
         c->pos.x = 300.0f;
         b->pos = {100.0f, 104.0f, 0.0f};
         thing_walk_touch(b);
         return self;
     }, 2},
    {"a contact heads a later bucket with a thing in reach", [] {
         // The heads of the walk's four buckets may change under a contact.
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100), *b = scene_thing(95, 104);
         scene_ids[0] = a->id;
         scene_ids[1] = b->id;
         scene_chain(0, 0, {a});
         scene_push = [](THING *, THING *other) {
             if (other->id == scene_ids[0]) map_tile(1, 0)->bucket_head = static_cast<uint16_t>(scene_ids[1]);
         };
         thing_walk_index_open();
         return self;
     }, 2},
    {"self amid far things in its own bucket, one in reach right after it", [] {
         THING *self = scene_thing(100, 100);
         const auto far = [] { return scene_thing(300, 300); };
         scene_chain(0, 0, {far(), far(), self, scene_thing(106, 100), far(), far(), far(), far(), far()});
         thing_walk_index_open();
         return self;
     }, 1},
    {"a far bucket linked into a thing another bucket laid out", [] {
         // Its chain has lanes for the far thing only: it may not be passed whole.
         THING *self = scene_thing(100, 100);
         THING *near = scene_thing(105, 100), *far = scene_thing(130, 140);
         scene_chain(0, 0, {near});
         scene_chain(1, 1, {far, near});
         thing_walk_index_open();
         return self;
     }, 2},
    {"a contact runs a pass of its own, which lays out a later bucket and moves its thing near", [] {
         scene_pass_hook(false);
         return scene_pass_self();
     }, 2},
    {"a contact closes and opens the index again, then lays out a later bucket and moves its thing near", [] {
         scene_pass_hook(true);
         return scene_pass_self();
     }, 2},
    {"a bucket cut short between two walks", [] {
         THING *self = scene_thing(100, 100);
         THING *a = scene_thing(105, 100), *b = scene_thing(95, 100), *c = scene_thing(100, 105);
         scene_chain(0, 0, {a, b, c});
         thing_walk_index_open();
         foreach_active_thing_near_pos(100, 100, scene_fn, self);
         contacts.clear();
         b->bucket_next = 0;
         thing_walk_touch_field(&b->bucket_next);
         return self;
     }, 2},
};

struct SceneSeen {
    std::vector<uint32_t> contacts;
    int32_t result;
    uint16_t overlap_id;
};

SceneSeen walk_scene(const WalkScene &scene, bool records) {
    kit::reset_modules();
    contacts.clear();
    scene_push = nullptr;
    scene_depth = 0;
    scene_fn = records ? overlap_by_records : thing_handle_overlap;
    EXPECT_TRUE(kit::floor_map(0, 40, 30));
    scene_actions();
    THING *self = scene.build();
    SceneSeen seen;
    seen.result = foreach_active_thing_near_pos(self->pos.x, self->pos.y, scene_fn, self);
    seen.contacts = contacts;
    seen.overlap_id = self->overlap_id;
    thing_walk_index_close();
    scene_push = nullptr;
    return seen;
}

TEST_F(WalkIndex, HandBuiltBucketsWalkTheSameBothWays) {
    for (const WalkScene &scene : walk_scenes) {
        const SceneSeen packed = walk_scene(scene, false);
        const SceneSeen records = walk_scene(scene, true);
        EXPECT_EQ(records.contacts.size(), scene.contacts) << scene.name;
        EXPECT_EQ(packed.contacts, records.contacts) << scene.name;
        EXPECT_EQ(packed.result, 0) << scene.name;
        EXPECT_EQ(records.result, 0) << scene.name;
        EXPECT_EQ(packed.overlap_id, records.overlap_id) << scene.name;
    }
}

}  // namespace
