// A seeded mission replays byte for byte: the sample scripts, the sample
// party on a generated region with zombies, the leader walked and fighting
// through player 0's held keys, 600 ticks of the running mission state, run
// twice from a full reset in one process, the second from an odd tick count
// and with the film's grain and scratches shown (the mission must depend
// neither on the tick it starts at nor on cosmetic settings). The game record
// and the thing table must come out equal; a difference is named by its first
// field.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/error.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "record_fields.h"
#include "screen_kit.h"
#include "src/ai_common.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "framework/core/draw.h"
#include "src/game_draw.h"
#include "src/game_fx.h"
#include "src/game_tick.h"
#include "src/gamemodes.h"
#include "src/humans.h"
#include "src/layout.h"
#include "src/lighting.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_music.h"
#include "src/main_services.h"
#include "report_kit.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/path.h"
#include "src/perks.h"
#include "src/pets.h"
#include "src/popup.h"
#include "src/regiondef.h"
#include "src/roadmsg.h"
#include "src/roomdef.h"
#include "src/screen_utils.h"
#include "src/scripting.h"
#include "src/scripting_general.h"
#include "src/scripting_mapgen.h"
#include "src/scripting_particles.h"
#include "src/scripting_synth.h"
#include "src/scripting_weapons.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/swapmeet.h"
#include "src/team.h"
#include "src/thing.h"
#include "src/thing_move.h"
#include "src/tiledef.h"
#include "src/touch_setup.h"
#include "src/vehicle.h"
#include "src/weapons.h"
#include "src/zombies.h"

#include "tests/src/world_kit.h"

namespace {

constexpr uint32_t SEED = 0x5EED46u, GAME_SEED = 0x46B0u;
constexpr int TICKS = 600, ZOMBIES = 60;

// How a run differs from the other: where the tick counter starts and whether
// the film's grain and scratches show.
struct Variant {
    int32_t start_tick;
    int film;
    bool drawn = false;  // each tick's frame drawn (a window is open)
};

// Every module with state a mission reads, back to how a fresh process has
// it, with the film's grain and scratches of the variant.
void full_reset(const Variant &v) {
    kit::reset_mission_modules();
    settings[SET_GRAIN] = settings[SET_SCRATCH] = v.film;
    zov_ticks = v.start_tick;
    game_ticks = 0;
    zov_settings.has_focus = 1;
}

// Player 0's keys for tick n: up through the building's door (the use key
// tapped), a walk inside that turns every 40 ticks with the rifle fired now
// and then, then down and out again.
// By car the last stretch coasts: held down, the car would leave the town by
// its lower edge and end the mission; in a closed yard it stays put, as down
// would be out of the house's front door, which ends the stop.
std::vector<int> keys_at(int n, bool car, bool indoors) {
    static constexpr int walk[][2] = {{K_RIGHT, 0}, {K_UP, 0}, {K_LEFT, K_UP}, {0, 0}, {K_DOWN, K_LEFT}, {K_RIGHT, K_DOWN}};
    std::vector<int> held;
    if (n < 150) {
        held.push_back(K_UP);
    } else if (n < 420) {
        for (int k : walk[(n / 40) % 6])
            if (k) held.push_back(k);
        if (n % 30 < 6) held.push_back(K_X);
    } else if (!car && !indoors) {
        held.push_back(K_DOWN);
    }
    if (n % 12 < 2) held.push_back(K_Z);
    return held;
}

// The region's first building door with open ground below it, or false.
bool door_with_ground_below(int *dx, int *dy) {
    MapSelection on(0);
    for (int y = 1; y + 3 < map_tiles_h(); ++y)
        for (int x = 1; x + 1 < map_tiles_w(); ++x)
            if (map_tile(x, y)->id == TILE_LINK_DOOR && !is_solid(x, y + 1) && !is_solid(x, y + 2)) {
                *dx = x, *dy = y;
                return true;
            }
    return false;
}

void key_event(int code, int kind) {
    INPUT_EVENT e{};
    e.kind = kind;
    e.code = code;
    e.tick = zov_ticks;
    input_add_event(&e);
}

// The records as compared: pointer fields hold the slot they name, word
// handles the handle-table slot (their generation moves on at every boot in
// one process, as it must: an old boot's handles name nothing), the things'
// tick stamps count from the run's first tick, and a report's particle is
// only there or not (the ring it is in also holds the cosmetic particles).
struct Snapshot {
    std::vector<unsigned char> game, things;
};

// The leaf fields of both records, found once, with the pointers and handles
// picked out and neighbouring fields merged for hashing.
struct Layout {
    std::vector<size_t> game_pointers, game_handles, thing_handles;
    std::vector<std::pair<size_t, size_t>> game_runs, thing_runs;
};

void runs_of(const std::vector<FieldSpan> &spans, std::vector<std::pair<size_t, size_t>> *runs) {
    for (const FieldSpan &f : spans)
        if (!runs->empty() && runs->back().first + runs->back().second == f.off) runs->back().second += f.size;
        else runs->push_back({f.off, f.size});
}

const Layout &layout() {
    static const Layout l = [] {
        Layout out;
        const std::vector<FieldSpan> g = record_spans(record_fields_GAME), t = record_spans(record_fields_THING);
        for (const FieldSpan &f : g) {
            if (f.kind == 'p') out.game_pointers.push_back(f.off);
            if (f.kind == 'h') out.game_handles.push_back(f.off);
        }
        for (const FieldSpan &f : t)
            if (f.kind == 'h') out.thing_handles.push_back(f.off);
        runs_of(g, &out.game_runs);
        runs_of(t, &out.thing_runs);
        return out;
    }();
    return l;
}

// A word handle is generation << 20 | slot.
void handle_to_slot(unsigned char *at) {
    uint32_t h;
    std::memcpy(&h, at, sizeof h);
    h &= 0xFFFFFu;
    std::memcpy(at, &h, sizeof h);
}

Snapshot take(int32_t start_tick) {
    const Layout &l = layout();
    Snapshot s;
    s.game.resize(sizeof game);
    std::memcpy(s.game.data(), &game, sizeof game);
    for (size_t off : l.game_pointers) {
        THING *p;
        std::memcpy(&p, s.game.data() + off, sizeof p);
        const uint64_t slot = p ? static_cast<uint64_t>(thing_id(p)) : 0;
        std::memcpy(s.game.data() + off, &slot, sizeof slot);
    }
    for (size_t off : l.game_handles) handle_to_slot(s.game.data() + off);
    s.things.resize(sizeof things);
    for (int id = 0; id < THING_SLOTS; ++id) {
        THING t = things[id];
        if (t.report_tick) t.report_tick -= start_tick;
        if (t.use_press_tick) t.use_press_tick -= start_tick;
        t.report_particle = t.report_particle != 0;
        unsigned char *at = s.things.data() + id * sizeof(THING);
        std::memcpy(at, &t, sizeof t);
        for (size_t off : l.thing_handles) handle_to_slot(at + off);
    }
    return s;
}

// Field bytes only, so padding never tells two ticks apart.
uint64_t digest(const Snapshot &s) {
    const Layout &l = layout();
    uint64_t h = 1469598103934665603ull;
    // Eight bytes a step: the runs are hashed every tick of every replay.
    auto mix = [&h](const unsigned char *p, size_t n) {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const auto &r : l.game_runs) mix(s.game.data() + r.first, r.second);
    for (int id = 0; id < THING_SLOTS; ++id)
        for (const auto &r : l.thing_runs) mix(s.things.data() + id * sizeof(THING) + r.first, r.second);
    return h;
}

std::string first_difference(const Snapshot &a, const Snapshot &b) {
    std::string d = record_first_difference(record_fields_GAME, "game", a.game.data(), b.game.data());
    for (int id = 0; d.empty() && id < THING_SLOTS; ++id) {
        const std::string what = "things[" + std::to_string(id) + "]";
        d = record_first_difference(record_fields_THING, what.c_str(), a.things.data() + id * sizeof(THING),
                                    b.things.data() + id * sizeof(THING));
    }
    return d;
}

struct MissionRun {
    std::vector<uint64_t> digests;  // after the start and after each tick
    Snapshot end;
    int leader_map = -1;  // the map the leader starts on: 0 outside
    int zombies = 0, humans = 0;
};

int count_type(int type) {
    int n = 0;
    for (int id = 1; id <= THING_ID_MAX; ++id) n += things[id].id && things[id].typeid_ == type;
    return n;
}

// One seeded mission: boot, the sample party, the region chosen (a script
// line), the mission start through its state, zombies around the party, then
// the ticks with the scripted keys.
// Where the mission is: the script line that picks the region (the
// scripts' mission set-up lays out the region mission-region names), whether
// the party drives in by car, and whether it starts inside a house.
struct Place {
    const char *name;
    const char *region;
    int car;
    bool indoors = false;
};
void PrintTo(const Place &p, std::ostream *os) { *os << p.name; }

MissionRun mission(const Place &place, int ticks, const Variant &v) {
    const int32_t start_tick = v.start_tick;
    MissionRun run;
    full_reset(v);
    EXPECT_EQ(script_init(), 0);
    mrand_seed = SEED;
    game_init();
    game.gameseed = GAME_SEED;
    script_do("sample-party");
    script_do(place.region);
    game.vehicle.which = place.car;
    EXPECT_GE(game_get_team_member(1), 1);
    game_segue_to_mission();
    zov_ticks.fetch_add(1);
    state_update();  // the start state starts the mission and moves on to the running state
    EXPECT_EQ(state_current(), &game_running_mission_state);
    EXPECT_EQ(game_vehicle() != nullptr, place.car != 0);
    THING *leader = player_get();
    EXPECT_NE(leader, nullptr);
    if (!leader) return run;
    run.leader_map = leader->mapid;
    // The leader with the rifle (two tiles below a building's door when the
    // region has one), the buddy with the crowbar, the zombies around them.
    int door_x = 0, door_y = 0;
    if (leader->mapid == 0 && door_with_ground_below(&door_x, &door_y)) {
        leader->pos = {door_x * 16.0f + 8.0f, (door_y + 2) * 16.0f + 8.0f, 0.0f};
        leader->oldpos = leader->pos;
        leader->stun = 0;
        leader->vel = {};
    }
    chara_get(leader->charid)->weapona = 1001;
    chara_get(leader->charid)->loot[LOOT_RIFLE] = 40;
    human_switch_to_weapon(leader, 0);
    if (THING *buddy = thing_get_active(chara_get(game_get_team_member(1))->cur_thingid)) {
        chara_get(buddy->charid)->weapona = 1000;
        human_switch_to_weapon(buddy, 0);
    }
    {
        MapSelection on(leader->mapid);
        game_pos_zombify(leader->pos.x, leader->pos.y, ZOMBIES, 10);
    }
    std::vector<int> held;
    run.digests.push_back(digest(take(start_tick)));
    for (int n = 0; n < ticks; ++n) {
        const std::vector<int> next = keys_at(n, place.car != 0, place.indoors);
        for (int k : held)
            if (std::find(next.begin(), next.end(), k) == next.end()) key_event(k, INPUT_EVENT_RELEASE);
        for (int k : next)
            if (std::find(held.begin(), held.end(), k) == held.end()) key_event(k, INPUT_EVENT_PRESS);
        held = next;
        zov_ticks.fetch_add(1);
        input_update_events();
        state_update();
        input_clear_events();
        if (v.drawn) {
            // What drawing does to the game counts, not the picture: a
            // one-pixel scissor box spares the software rasterizer its work.
            glScissor(0, 0, 1, 1);
            glEnable(GL_SCISSOR_TEST);
            kit::render();
        }
        run.digests.push_back(digest(take(start_tick)));
    }
    if (v.drawn) draw_reset_view();
    run.end = take(start_tick);
    run.zombies = count_type(THING_ZOMBIE);
    run.humans = count_type(THING_HUMAN);
    return run;
}

class Determinism : public testing::Test {
protected:
    void TearDown() override {
        script_reset();
        game_things_init();
        game_reset();
        map_reset();
        input_init();
        state_init();
        report_kit_reset();
    }
};

// The sample street region on foot and by car, and the closed yard whose
// party starts inside a generated house.
class DeterminismRegion : public Determinism, public testing::WithParamInterface<Place> {};

void expect_same(const MissionRun &a, const MissionRun &b) {
    ASSERT_EQ(b.digests.size(), a.digests.size());
    size_t tick = 0;
    while (tick < a.digests.size() && a.digests[tick] == b.digests[tick]) ++tick;
    EXPECT_EQ(tick, a.digests.size()) << "the runs part after tick " << tick;
    EXPECT_EQ(first_difference(a.end, b.end), "");
}

TEST_P(DeterminismRegion, ASeededMissionReplaysByteForByte) {
    kit::close_sheets();  // the world without the sheets, whatever ran before
    const MissionRun a = mission(GetParam(), TICKS, {0, 0});
    ASSERT_EQ(a.digests.size(), static_cast<size_t>(TICKS + 1));
    // The mission did something worth replaying: a party, a crowd, a world that moved.
    EXPECT_GE(a.humans, 2);
    EXPECT_GT(a.zombies, ZOMBIES / (GetParam().car ? 5 : 2));  // a car runs many of them down
    EXPECT_EQ(game.mode, GAME_MODE_MISSION);
    if (GetParam().indoors) EXPECT_NE(a.leader_map, 0) << "the party starts inside the house";
    else EXPECT_EQ(a.leader_map, 0);
    EXPECT_NE(a.digests.front(), a.digests.back());
    const MissionRun b = mission(GetParam(), TICKS, {1001, 1});
    ASSERT_EQ(b.digests.size(), a.digests.size());
    expect_same(a, b);
}

INSTANTIATE_TEST_SUITE_P(SampleRegions, DeterminismRegion,
                         testing::Values(Place{"Street", "regiondef{ ' street-region } to mission-region", 0},
                                         Place{"StreetByCar", "regiondef{ ' street-region } to mission-region", 1},
                                         Place{"Yard", "regiondef{ ' yard-region } to mission-region", 0, true}),
                         [](const testing::TestParamInfo<Place> &info) { return std::string(info.param.name); });

// In a real window with the sample sheets: drawing every frame of the
// mission changes nothing in it.
TEST_F(Determinism, DrawingTheMissionChangesNothingInIt) {
    if (!kit::open_window()) GTEST_SKIP() << "no window";
    ASSERT_TRUE(kit::load_sheets());
    const Place street{"Street", "regiondef{ ' street-region } to mission-region", 1};
    const MissionRun a = mission(street, TICKS, {0, 1, false});
    const MissionRun b = mission(street, TICKS, {0, 1, true});
    expect_same(a, b);
    kit::close_sheets();
}

// The game's start-up leaves the synthesizer on and its pool sized; a run
// starts from the same sound state whatever an earlier run or test left, so a
// car's engine slot never tells two runs apart.
TEST_F(Determinism, SoundLeftOnBeforeAMissionChangesNothingInIt) {
    const Place street{"Street", "regiondef{ ' street-region } to mission-region", 1};
    zov_settings.synth_on = 1;
    const MissionRun a = mission(street, 30, {0, 0});
    zov_settings.synth_on = 1;
    const MissionRun b = mission(street, 30, {0, 0});
    expect_same(a, b);
}

// The comparison itself: a difference is named by record, index and field.
TEST_F(Determinism, TheFirstDifferingFieldIsNamed) {
    static THING a[2], b[2];
    std::memset(a, 0, sizeof a);
    std::memset(b, 0, sizeof b);
    b[1].pos.y = 2.5f;
    b[1].ai.steer.x = 1.0f;
    EXPECT_EQ(record_first_difference(record_fields_THING, "things[1]", &a[1], &b[1]), "things[1].pos.y: 0 vs 2.5");
    b[1].pos.y = 0;
    EXPECT_EQ(record_first_difference(record_fields_THING, "things[1]", &a[1], &b[1]), "things[1].ai.steer.x: 0 vs 1");
    static GAME g1, g2;
    std::memset(&g1, 0, sizeof g1);
    std::memset(&g2, 0, sizeof g2);
    g2.characters[12].stats[3] = -2;
    g2.mission.rooms[7].built = 1;
    EXPECT_EQ(record_first_difference(record_fields_GAME, "game", &g1, &g2), "game.mission.rooms[7].built: 0 vs 1");
    g2.mission.rooms[7].built = 0;
    EXPECT_EQ(record_first_difference(record_fields_GAME, "game", &g1, &g2), "game.characters[12].stats[3]: 0 vs -2");
    // Padding is in no row: bytes there never count.
    std::memset(&g2, 0, sizeof g2);
    reinterpret_cast<unsigned char *>(&g2)[offsetof(GAME, mode) + 1] = 0xAB;  // after the one-byte mode
    EXPECT_EQ(record_first_difference(record_fields_GAME, "game", &g1, &g2), "");
}

// Every table covers its record: rows in order, inside it, and no gap wider
// than the next field's alignment could leave (so a field missing from a
// table shows here rather than hiding as padding).
TEST_F(Determinism, TheFieldTablesCoverTheirRecords) {
    struct Check {
        static size_t align(const FieldRow &r) {
            if (!r.sub) return std::min<size_t>(r.size, 8);
            size_t a = 1;
            for (size_t i = 0; i < r.sub->count; ++i) a = std::max(a, align(r.sub->rows[i]));
            return a;
        }
        static void table(const FieldTable &t, size_t size) {
            size_t end = 0, widest = 1;
            for (size_t i = 0; i < t.count; ++i) {
                const FieldRow &r = t.rows[i];
                ASSERT_GE(r.off, end) << t.type << "." << r.name;
                EXPECT_LT(r.off - end, align(r)) << t.type << "." << r.name << ": a field missing before it";
                widest = std::max(widest, align(r));
                end = r.off + r.size * r.count;
                if (r.sub) table(*r.sub, r.size);
            }
            EXPECT_LE(end, size) << t.type;
            EXPECT_LT(size - end, widest) << t.type << ": a field missing at the end";
        }
    };
    Check::table(record_fields_THING, sizeof(THING));
    Check::table(record_fields_GAME, sizeof(GAME));
}

}  // namespace
