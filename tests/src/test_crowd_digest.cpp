// The benchmarks' crowd, run for 600 simulation ticks with actors that move
// and push through the near walk, comes out as the same world bit for bit: a
// digest of every thing's fields and the global generator, pinned. Faster
// walks and buckets must hand the contacts out in the same order with the
// same results; a change here is a change in how the world behaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/mission_scene.h"
#include "bench/scene.h"
#include "forth/fdict.h"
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
#include "screen_kit.h"
#include "world_kit.h"

namespace {

uint64_t world_digest() {
    static const std::vector<FieldSpan> spans = record_spans(record_fields_THING);
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void *p, size_t n) {
        const auto *b = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    for (int id = 0; id < THING_SLOTS; ++id)
        for (const FieldSpan &f : spans) {
            const unsigned char *at = reinterpret_cast<const unsigned char *>(&things[id]) + f.off;
            fs_handle hd = 0;
            if (f.kind == 'h') std::memcpy(&hd, at, sizeof hd);
            if (!hd) {
                mix(at, f.size);
                continue;
            }
            // A word handle by the word it names: its bits carry the handle
            // table's generation, which grows with every script system a
            // process boots.
            const fs_word *w = fs_handle_to_word(hd);
            mix(w ? w->name : "(stale)", std::strlen(w ? w->name : "(stale)") + 1);
        }
    mix(&mrand_seed, sizeof mrand_seed);
    mix(&active_count, sizeof active_count);
    mix(&zombie_count, sizeof zombie_count);
    return h;
}

class CrowdDigest : public testing::Test {
protected:
    // The listener has put every module back; the digest is pinned from there.
    void SetUp() override { game_debug_nozomb = 0; }
};

TEST_F(CrowdDigest, SixHundredTicksOfTheBenchCrowdGiveThePinnedWorld) {
    mrand_seed = 0x5EED58u;
    bench_scene::mission_world();
    const uint64_t start = world_digest();
    for (int n = 0; n < 600; ++n) game_update_simulation();
    const uint64_t end = world_digest();
    EXPECT_NE(start, end);
    EXPECT_EQ(end, 0x4b98249d33cf0b4aull) << std::hex << "digest 0x" << end;
}

// The mission frame benchmark's world: the sample party's region filled to
// the bench counts with the real actors, so the humans' scans and the
// zombies' walks run through crowds as the benchmark times them.
TEST_F(CrowdDigest, ThreeHundredTicksOfTheSampleMissionAtTheBenchCountsGiveThePinnedWorld) {
    kit::close_sheets();
    kit::reset_mission_modules();
    ASSERT_EQ(script_init(), 0);
    ASSERT_TRUE(mission_scene::build());
    const uint64_t start = world_digest();
    for (int n = 1; n <= 300; ++n) mission_scene::tick(n);
    EXPECT_EQ(state_current(), &game_running_mission_state);
    EXPECT_GE(mission_scene::count_type(THING_ZOMBIE), bench_scene::ZOMBIES / 2);
    const uint64_t end = world_digest();
    EXPECT_NE(start, end);
    EXPECT_EQ(end, 0xf7ebbfb9c0e21d8dull) << std::hex << "digest 0x" << end;
}

}  // namespace
