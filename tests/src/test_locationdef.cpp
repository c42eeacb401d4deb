// Location and region definitions: the setters and their refusals, the
// region's location picks, the room picks over a location's pools, the
// scripts compiled once, and the sample definitions over the sample rooms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/core/error.h"
#include "src/locationdef.h"
#include "src/main.h"
#include "report_kit.h"
#include "src/game.h"
#include "console_capture.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/mapgen.h"
#include "src/regiondef.h"
#include "src/roomdef.h"
#include "src/scripting.h"

namespace {

// The records ashenforth/locations.af makes, through the same setters its words call.
void sample_locations() {
    locationdef_init();
    locationdef_add();
    locationdef_set_tags("house");
    locationdef_set_entry_tags("entry hall");
    locationdef_selected()->rooms_max = 3;
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(4);
    locationdef_set_roomdef_weight(10);
    locationdef_add_roomdef_choice("closet");
    locationdef_set_roomdef_count(1);
    locationdef_set_roomdef_weight(2);
    locationdef_add_roomdef_mode(MODE_FILTERED_PICK);

    locationdef_add();
    locationdef_set_tags("shop");
    locationdef_set_entry_tags("entry shop");
    locationdef_selected()->rooms_max = 4;
    locationdef_add_roomdef_choice("room store");
    locationdef_set_roomdef_count(2);
    locationdef_set_roomdef_weight(5);
    locationdef_add_roomdef_choice("room stairs");
    locationdef_set_roomdef_count(1);
    locationdef_set_roomdef_weight(1);
    locationdef_set_pre_script("20 %zombs");

    locationdef_add();
    locationdef_set_tags("office");
    locationdef_set_entry_tags("entry hall");
    locationdef_selected()->rooms_max = 3;
    locationdef_add_roomdef_choice("room office");
    locationdef_set_roomdef_count(3);
    locationdef_set_roomdef_weight(5);
    locationdef_add_roomdef_choice("corridor");
    locationdef_set_roomdef_count(1);
    locationdef_set_roomdef_weight(3);
    locationdef_set_room_script2("2 zombs-clump");
}

void choice(const char *pattern, int count, int weight) {
    regiondef_start_locdef_choice(pattern);
    regiondef_set_locdef_count(count);
    regiondef_set_locdef_weight(weight);
}

// The street region of ashenforth/region.af.
void street_region() {
    regiondef_start();
    regiondef_set_tags("street town");
    regiondef_here()->locations_max = 4;
    choice("house", 3, 10);
    choice("shop", 2, 5);
    choice("office", 1, 2);
}

void yard_region() {
    regiondef_start();
    regiondef_set_tags("yard");
    regiondef_here()->no_outside = 1;
    regiondef_here()->locations_max = 1;
    choice("house", 1, 1);
}

// What the location set-up copies from its definition.
// Selects map 1, a room of the location.
void room_of_location(int location) {
    mapgen_room(1)->locationid = static_cast<uint8_t>(location);
    map_select(1);
}

LOCATION *set_up_location(int index, int def) {
    LOCATION *l = mapgen_location(index);
    std::memset(l, 0, sizeof *l);
    const LOCATIONDEF *d = locationdef_get(def);
    l->definition = def;
    std::memcpy(l->choices, d->choices, sizeof l->choices);
    l->pool_count = d->pool_count;
    l->rooms_max = static_cast<uint8_t>(d->rooms_max);
    return l;
}

void parse_quiet(const char *text) {
    testing::internal::CaptureStdout();
    roomdef_parse_buffer(text, std::strlen(text));
    testing::internal::GetCapturedStdout();
}

class Locationdef : public testing::Test {
protected:
    void SetUp() override {
        roomdef_init();
        locationdef_init();
        regiondef_init();
        mapgen_locations_clear();
        mapgen_rooms_clear();
        game.map_count = 0;
    }
    void TearDown() override {
        roomdef_init();
        locationdef_init();
        regiondef_init();
        mapgen_locations_clear();
        mapgen_rooms_clear();
        game.map_count = 0;
        map_select(0);
        report_kit_reset();
    }
};

}  // namespace

TEST_F(Locationdef, SampleRegionsPickDefinitionsThatFitTheSampleRooms) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(roomdef_load_all("roomdefs.txt"), 1);
    testing::internal::GetCapturedStdout();
    sample_locations();
    ASSERT_EQ(locationdef_count(), 3);
    EXPECT_STREQ(locationdef_get(2)->pre_script, "locdef2-ps");
    EXPECT_STREQ(locationdef_get(3)->pools[1].post_script, "locdef3-r1x");

    for (int mission = 0; mission < 3; ++mission) {
        street_region();
        EXPECT_EQ(region_configure(), 4);
        int hits[4] = {};
        for (int i = 0; i < 10; ++i) {
            int id = region_pick_location();
            ASSERT_GE(id, 0);
            ASSERT_LE(id, 3);
            ++hits[id];
            if (id) {
                EXPECT_EQ(regiondef_here()->last_picked, id - 1);  // choice i names definition i + 1 here
            }
        }
        EXPECT_EQ(hits[1], 3);
        EXPECT_EQ(hits[2], 2);
        EXPECT_EQ(hits[3], 1);
        EXPECT_EQ(regiondef_here()->choices[0].count, 3);  // the definition keeps its counts
    }

    for (int def = 1; def <= 3; ++def) {
        const LOCATIONDEF *d = locationdef_get(def);
        const ROOMDEF *entry = roomdef_random_pick_with_tags(d->entry_tags, EDGE_BOTTOM);
        ASSERT_NE(entry, nullptr) << def;
        EXPECT_EQ(std::strncmp(entry->tags, "entry ", 6), 0);
        LOCATION *l = set_up_location(1, def);
        int rooms = 0;
        for (int edge = 0; edge < 12; ++edge) {
            int id = location_pick_room_for_locationid(1, "", edge % 4, 0);
            if (!id) continue;
            ++rooms;
            const ROOMDEF *r = roomdef_get(id);
            EXPECT_EQ(r->blocked_edges & (1 << (edge % 4)), 0);
            EXPECT_EQ(std::strstr(r->tags, "closet"), nullptr) << "a filtered pool answered an open pick";
        }
        EXPECT_EQ(rooms, def == 1 ? 4 : def == 2 ? 3 : 4) << def;
        if (def == 1) {
            EXPECT_EQ(std::strncmp(roomdef_get(location_pick_room_for_locationid(1, "closet", -1, 0))->tags, "closet ", 7), 0);
        }
        EXPECT_EQ(l->rooms_max, d->rooms_max);
    }

    yard_region();
    EXPECT_EQ(regiondef_here()->no_outside, 1);
    EXPECT_EQ(region_configure(), 1);
    EXPECT_EQ(region_pick_location(), 1);
    EXPECT_EQ(region_pick_location(), 0);
}

TEST_F(Locationdef, RegionPicks) {
    sample_locations();

    // Counts 0 never pick, whatever the weights.
    regiondef_start();
    choice("house", 0, 50);
    region_configure();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(regiondef_here()->last_picked, -1);
    // A miss that spends the counted choices' budget ends the pick, though a count-0 choice keeps its weight.
    regiondef_start();
    choice("attic", 1, 1000000000);
    choice("house", 0, 1);
    region_configure();
    EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(region_mission()->choices[0].count, -1000);

    // Count 3: three picks a mission, then its weight is 0.
    regiondef_start();
    choice("house", 3, 1);
    for (int mission = 0; mission < 2; ++mission) {
        region_configure();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(region_pick_location(), 1);
        EXPECT_EQ(region_pick_location(), 0);
        EXPECT_EQ(region_mission()->choices[0].count, -1);
        EXPECT_EQ(region_mission()->choices[0].weight, 0);
    }

    // A miss drops the choice for the mission.
    regiondef_start();
    choice("attic", 5, 1);
    region_configure();
    EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(region_mission()->choices[0].count, -1000);
    EXPECT_EQ(region_mission()->choices[0].weight, 0);
    regiondef_start();
    choice("attic", 5, 1000);
    choice("house", 1, 1);
    region_configure();
    EXPECT_EQ(region_pick_location(), 1);
    EXPECT_EQ(regiondef_here()->last_picked, 1);

    // A choice count gone negative is no choices.
    street_region();
    region_configure();
    region_mission()->choice_count = -3;
    EXPECT_EQ(region_pick_location(), 0);

    // An empty pattern names no definition: the choice is dropped.
    regiondef_start();
    choice("", 5, 1);
    region_configure();
    EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(region_mission()->choices[0].count, -1000);

    // A first choice left {0, 0, 0} ends the list at once.
    regiondef_start();
    regiondef_start_locdef_choice("house");
    choice("shop", 4, 4);
    region_configure();
    EXPECT_EQ(region_pick_location(), 0);

    // No choices, then no definitions.
    regiondef_start();
    region_configure();
    EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(regiondef_here()->last_picked, -1);
    street_region();
    region_configure();
    locationdef_init();
    const WEIGHTED_ITEM kept = region_mission()->choices[0];
    EXPECT_EQ(region_pick_location(), 0);
    EXPECT_EQ(region_mission()->choices[0].count, kept.count);  // nothing drawn, nothing ruled out
}

TEST_F(Locationdef, RoomPicksOverThePools) {
    // Rooms 1 and 3 are "room" templates (3 has no door place on its left), 2 a closet.
    parse_quiet(":map 1 :tags room a :size 4 5 :tiles 2222 3333 2112 2222 3333"
                " :map 2 :tags closet :size 4 5 :tiles 2222 3333 2112 2222 3333"
                " :map 3 :tags room b :size 4 5 :tiles 2222 3333 2512 2222 3333");
    locationdef_add();
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(3);
    locationdef_set_roomdef_weight(5);
    locationdef_add_roomdef_choice("closet");
    locationdef_set_roomdef_count(2);
    locationdef_set_roomdef_weight(5);
    locationdef_add_roomdef_mode(MODE_FILTERED_PICK);
    LOCATION *l = set_up_location(2, 1);

    // A peek changes nothing.
    LOCATION before = *l;
    for (int i = 0; i < 20; ++i) EXPECT_NE(location_pick_room_for_locationid(2, nullptr, -1, 1), 0);
    EXPECT_EQ(std::memcmp(&before, l, sizeof before), 0);

    // Without a pattern the filtered pool stays out; the room pool runs dry after three.
    for (int i = 0; i < 3; ++i) {
        int id = location_pick_room_for_locationid(2, "", EDGE_LEFT, 0);
        EXPECT_EQ(id, 1);  // the edge filter keeps room 3 out
        EXPECT_EQ(l->last_pool, 1);
    }
    EXPECT_EQ(l->choices[0].count, -1);
    EXPECT_EQ(l->choices[0].weight, 0);
    EXPECT_EQ(location_pick_room_for_locationid(2, "", -1, 0), 0);
    EXPECT_EQ(l->last_pool, 0);
    EXPECT_EQ(l->choices[1].count, 2);

    // Named by its pattern, the filtered pool answers.
    EXPECT_EQ(location_pick_room_for_locationid(2, "clo", -1, 0), 2);
    EXPECT_EQ(l->last_pool, 2);
    EXPECT_EQ(l->choices[1].count, 1);
    EXPECT_EQ(location_pick_room_for_locationid(2, "attic", -1, 0), 0);  // no pool: at once
    EXPECT_EQ(l->last_pool, 2);

    // A pool whose templates are missing is ruled out for this pick only.
    locationdef_add();
    locationdef_add_roomdef_choice("attic");
    locationdef_set_roomdef_count(2);
    locationdef_set_roomdef_weight(100);
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(1);
    locationdef_set_roomdef_weight(1);
    l = set_up_location(3, 2);
    EXPECT_NE(location_pick_room_for_locationid(3, "", -1, 0), 0);
    EXPECT_EQ(l->choices[0].count, 2);  // kept as stored
    EXPECT_EQ(l->last_pool, 2);

    // A first pool left {0, 0, 0} ends the list at once.
    locationdef_add();
    locationdef_add_roomdef_choice("room");
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(5);
    locationdef_set_roomdef_weight(5);
    set_up_location(4, 3);
    EXPECT_EQ(location_pick_room_for_locationid(4, "", -1, 0), 0);

    // Locations and definitions that do not exist.
    EXPECT_EQ(location_pick_room_for_locationid(-1, "", -1, 0), 0);
    EXPECT_EQ(location_pick_room_for_locationid(LOCATION_MAX, "", -1, 0), 0);
    set_up_location(5, 1)->definition = 999;
    EXPECT_EQ(location_pick_room_for_locationid(5, "", -1, 0), 0);

    // Here: the location of the selected map's room; map 3 is not in use.
    game.map_count = 2;
    map_select(3);
    set_up_location(0, 1);  // no room here is no location, not the region's
    EXPECT_EQ(location_pick_room_here("clo", -1), 0);
    EXPECT_EQ(locationdef_here(), nullptr);
    room_of_location(2);
    EXPECT_EQ(locationdef_here(), locationdef_get(1));
    EXPECT_EQ(location_peek_room_here("clo", -1), 2);
    EXPECT_EQ(l = mapgen_location(2), mapgen_location_here());
    EXPECT_EQ(l->choices[1].count, 1);
    EXPECT_EQ(location_pick_room_here("clo", -1), 2);
    EXPECT_EQ(l->choices[1].count, -1);
    room_of_location(5);
    EXPECT_EQ(locationdef_here(), nullptr);  // definition 999

    // A filtered first pool stays out of an open pick too.
    const int filtered_first = locationdef_add();
    locationdef_add_roomdef_choice("closet");
    locationdef_set_roomdef_count(5);
    locationdef_set_roomdef_weight(100);
    locationdef_add_roomdef_mode(MODE_FILTERED_PICK);
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(5);
    locationdef_set_roomdef_weight(1);
    set_up_location(7, filtered_first);
    for (int i = 0; i < 5; ++i) EXPECT_NE(location_pick_room_for_locationid(7, "", -1, 0), 2) << i;

    // The draws end with the counted ones: a pool of count 0 is not reached when they all miss.
    const int spent = locationdef_add();
    locationdef_add_roomdef_choice("attic");
    locationdef_set_roomdef_count(1);
    locationdef_set_roomdef_weight(1000);
    locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_count(0);
    locationdef_set_roomdef_weight(1);
    set_up_location(8, spent);
    EXPECT_EQ(location_pick_room_for_locationid(8, "", -1, 0), 0);

    // A pool count past the table (a script's write) still reaches the last pool.
    const int full = locationdef_add();
    for (int i = 0; i < LOCATIONDEF_POOLS; ++i) {
        locationdef_add_roomdef_choice(i == LOCATIONDEF_POOLS - 1 ? "room" : "attic");
        locationdef_set_roomdef_count(i == LOCATIONDEF_POOLS - 1 ? 20 : 0);
        locationdef_set_roomdef_weight(1);
    }
    set_up_location(6, full)->pool_count = 99;
    EXPECT_NE(location_pick_room_for_locationid(6, "", -1, 0), 0);
    EXPECT_EQ(mapgen_location(6)->last_pool, LOCATIONDEF_POOLS);
}

// A pick by tags reaches every definition that has them.
TEST_F(Locationdef, APickByTagsReachesEveryMatch) {
    locationdef_add();
    locationdef_set_tags("town one");
    locationdef_add();
    locationdef_set_tags("town two");
    locationdef_add();
    locationdef_set_tags("farm");
    bool seen[4] = {};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        mrand_seed = seed;
        const LOCATIONDEF *d = locationdef_random_pick_with_tags("town");
        ASSERT_NE(d, nullptr);
        seen[locationdef_id(d)] = true;
    }
    EXPECT_TRUE(seen[1]);
    EXPECT_TRUE(seen[2]);
    EXPECT_FALSE(seen[3]);
}

TEST_F(Locationdef, FullTablesAndRefusedAddsChangeNothing) {
    EXPECT_EQ(locationdef_get(-1), nullptr);
    EXPECT_EQ(locationdef_get(256), nullptr);
    EXPECT_EQ(locationdef_id(nullptr), 0);
    const LOCATIONDEF stray{};
    EXPECT_EQ(locationdef_id(&stray), 0);
    EXPECT_EQ(locationdef_id(locationdef_get(LOCATIONDEF_MAX - 1) + 1), 0);  // one past the table
    locationdef_set_tags("nothing yet");
    locationdef_add_roomdef_choice("room");
    EXPECT_STREQ(locationdef_get(0)->tags, "");
    EXPECT_EQ(locationdef_get(0)->pool_count, 0);

    ASSERT_EQ(locationdef_add(), 1);
    locationdef_set_room_script("1");  // no pool yet
    EXPECT_STREQ(locationdef_get(1)->pools[0].pre_script, "");
    locationdef_set_tags(std::string(50, 't').c_str());
    EXPECT_EQ(std::string(locationdef_get(1)->tags), std::string(40, 't'));
    for (int i = 0; i < 16; ++i) locationdef_add_roomdef_choice("room");
    locationdef_set_roomdef_weight(-4);
    locationdef_set_roomdef_count(-3);
    EXPECT_EQ(locationdef_get(1)->choices[15].count, 0);
    locationdef_set_roomdef_count(7);
    EXPECT_EQ(locationdef_get(1)->choices[15].weight, 0);
    locationdef_add_roomdef_mode(2);
    locationdef_add_roomdef_mode(4);  // modes add up
    locationdef_add_roomdef_choice("seventeenth");
    locationdef_set_roomdef_count(9);
    locationdef_set_roomdef_weight(9);
    locationdef_add_roomdef_mode(1);
    locationdef_set_room_script2("x");
    const LOCATIONDEF *d = locationdef_get(1);
    EXPECT_EQ(d->pool_count, 16);
    EXPECT_EQ(d->choices[15].count, 7);
    EXPECT_EQ(d->choices[15].weight, 0);
    EXPECT_EQ(d->pools[15].mode, 6);
    EXPECT_STREQ(d->pools[15].post_script, "");
    EXPECT_EQ(d->choices[16].id | d->choices[16].count | d->choices[16].weight, 0);
    locationdef_set_tags("still mine");  // the definition itself still takes its setters
    EXPECT_STREQ(d->tags, "still mine");

    for (int id = 2; id <= 255; ++id) ASSERT_EQ(locationdef_add(), id);
    locationdef_set_tags("last");
    EXPECT_EQ(locationdef_add(), 0);
    EXPECT_EQ(locationdef_count(), 255);
    locationdef_set_tags("after the refusal");
    locationdef_add_roomdef_choice("room");
    EXPECT_STREQ(locationdef_get(255)->tags, "last");
    EXPECT_EQ(locationdef_get(255)->pool_count, 0);
    EXPECT_EQ(locationdef_selected(), locationdef_get(255));
    locationdef_select(300);
    EXPECT_EQ(locationdef_selected(), locationdef_get(255));
    locationdef_select(7);
    EXPECT_EQ(locationdef_id(locationdef_selected()), 7);
    locationdef_select(LOCATIONDEF_MAX);  // the first past the table
    EXPECT_EQ(locationdef_id(locationdef_selected()), 7);
    locationdef_select(-1);
    EXPECT_EQ(locationdef_selected(), locationdef_get(7));
    locationdef_select(0);  // the table's first slot is a selection too
    EXPECT_EQ(locationdef_selected(), locationdef_get(0));

    locationdef_init();
    EXPECT_EQ(locationdef_count(), 0);
    EXPECT_EQ(locationdef_add(), 1);
    EXPECT_EQ(locationdef_get(1)->rooms_max, 3);
    EXPECT_STREQ(locationdef_get(1)->tags, "");
}

TEST_F(Locationdef, RegionSettersAndTheirLimits) {
    report_kit_reset();
    const size_t from = console_captured().size();
    EXPECT_EQ(regiondef_start(), 1);
    EXPECT_EQ(console_captured().substr(from), "** REGIONDEF INIT**\n");
    const REGIONDEF *r = regiondef_here();
    EXPECT_EQ(r->locations_max, 3);
    EXPECT_EQ(r->w, 40);
    EXPECT_EQ(r->h, 25);
    EXPECT_EQ(regiondef_id(), 0);

    regiondef_set_tags("street\ttown\nnorth");
    EXPECT_STREQ(r->tags, "street town north");
    regiondef_set_post_script(std::string(45, 'p').c_str());
    EXPECT_EQ(std::string(r->post_script), std::string(39, 'p'));
    const REGIONDEF before = *r;
    regiondef_set_locdef_weight(5);  // no choice yet: nothing changes
    regiondef_set_locdef_count(6);
    regiondef_set_loc_script("none");
    EXPECT_EQ(std::memcmp(&before, r, sizeof before), 0);

    for (int i = 0; i < 16; ++i) choice("house", i, -i);
    regiondef_set_locdef_count(-2);
    EXPECT_EQ(r->choices[15].count, 0);
    regiondef_set_locdef_count(15);
    regiondef_set_loc_script("15th\tpre");  // the 16th choice's scripts can be set
    regiondef_set_loc_script2("15th post");
    EXPECT_STREQ(r->records[15].pre_script, "15th pre");
    EXPECT_STREQ(r->records[15].post_script, "15th post");
    EXPECT_EQ(r->choices[15].count, 15);
    EXPECT_EQ(r->choices[15].weight, 0);
    regiondef_start_locdef_choice("seventeenth");
    regiondef_set_locdef_count(99);
    regiondef_set_locdef_weight(99);
    regiondef_set_loc_script("no");
    EXPECT_EQ(r->choice_count, 16);
    EXPECT_EQ(r->choices[15].count, 15);
    EXPECT_STREQ(r->records[15].pre_script, "15th pre");
    EXPECT_EQ(r->choices[16].count, 0);

    EXPECT_EQ(region_configure(), 3);
    EXPECT_EQ(region_mission()->choice_count, 16);
    EXPECT_EQ(std::memcmp(region_mission()->choices, r->choices, sizeof r->choices), 0);

    // The text pad hears the init line while its echo is on.
    main_text_reset();
    session.textpad_echo = 1;
    regiondef_init();
    session.textpad_echo = 0;
    EXPECT_NE(std::string(main_textpad()).find("** REGIONDEF INIT**\n"), std::string::npos);
    EXPECT_EQ(r->locations_max, 0);
}

namespace {
class LocationdefScripts : public Locationdef {
protected:
    void SetUp() override {
        Locationdef::SetUp();
        ASSERT_EQ(script_init(), 0);
        locationdef_init();  // the boot's sample definitions
        regiondef_start();
        report_kit_reset();
    }
    void TearDown() override {
        script_reset();
        Locationdef::TearDown();
    }
    // The word the location scripts run, from the vocabulary they run in.
    static fs_handle locgen_word(const char *name) {
        fs_system *sys = script_get_sys();
        if (script_do(("locgen{ ' " + std::string(name) + " }").c_str()) != 0 || fs_depth(sys) == 0) return 0;
        return fs_pop_handle(sys);
    }
    static int run_int(const char *text) {
        fs_system *sys = script_get_sys();
        int32_t depth = fs_depth(sys);
        EXPECT_EQ(script_do(text), 0) << text;
        return fs_depth(sys) > depth ? fs_pop_int(sys) : -12345;
    }
};
}  // namespace

TEST_F(LocationdefScripts, CompiledOnceAndAgainWhenTheTextChanges) {
    locationdef_add();
    locationdef_set_script("1 2 +");
    locationdef_add_roomdef_choice("room");
    locationdef_set_room_script("30");
    EXPECT_STREQ(locationdef_get(1)->script, "locdef1-s");
    EXPECT_STREQ(locationdef_get(1)->pools[0].pre_script, "locdef1-r0s");
    EXPECT_EQ(run_int("locgen{ locdef1-s }"), 3);
    EXPECT_EQ(run_int("locgen{ locdef1-r0s }"), 30);
    fs_handle first = locgen_word("locdef1-s");

    // Defined again after locations-reset: the same text keeps its word, a new one is compiled.
    locationdef_init();
    locationdef_add();
    locationdef_set_script("1 2 +");
    EXPECT_EQ(locgen_word("locdef1-s"), first);
    locationdef_add_roomdef_choice("room");
    locationdef_set_room_script("31");
    EXPECT_EQ(run_int("locgen{ locdef1-r0s }"), 31);
    locationdef_set_script("40");
    EXPECT_NE(locgen_word("locdef1-s"), first);
    EXPECT_EQ(run_int("locgen{ locdef1-s }"), 40);
    EXPECT_EQ(console_captured().find("COMPILING"), std::string::npos) << console_captured();
    EXPECT_EQ(script_get_err_state(), 0);
}

// A definition whose script fails makes no location: the caller is given no id.
TEST_F(LocationdefScripts, ALocationWhoseScriptFailsGivesNoId) {
    const int good = locationdef_add();
    locationdef_set_script("1 drop");
    const int bad = locationdef_add();
    locationdef_set_script("-3 throw");
    const int saved = game.mission.location_count;
    game.mission.location_count = 1;  // location 0 is the street's
    EXPECT_EQ(location_add_for_locdef_id(good), 1);
    EXPECT_EQ(location_add_for_locdef_id(bad), 0);
    game.mission.location_count = saved;
}

TEST_F(LocationdefScripts, TheRegionScriptRunsInItsVocabulary) {
    ASSERT_EQ(script_do("voc{ regiondef : probe 7 ; }"), 0);
    regiondef_start();
    regiondef_set_script("probe\n");
    EXPECT_STREQ(regiondef_here()->script, "probe ");
    EXPECT_EQ(region_configure(), 0);
    EXPECT_EQ(fs_pop_int(script_get_sys()), 7);
    EXPECT_EQ(region_mission()->locations_max, 3);
}

TEST_F(LocationdefScripts, TheRoomgenVocabularyIsThere) {
    EXPECT_EQ(run_int("roomgen{ start 3 to anchors 1 to anchor end anchors anchor + }"), 4);
    // A start that fails leaves the grid unplotted.
    ASSERT_EQ(script_do("voc{ roomgen : start -3 throw ; }"), 0);
    map_select(1);
    roomdef_plot_from_grid("222233332112", 4, 3, nullptr);
    int plotted = 0;
    for (int y = 0; y < map_tiles_h(); ++y)
        for (int x = 0; x < map_tiles_w(); ++x) plotted += map_tile(x, y)->id != TILE_NONE;
    EXPECT_EQ(map_tiles_w(), 4);
    EXPECT_EQ(plotted, 0);
    map_reset();
}

// The pool a room was drawn from runs its room scripts around the plot, the
// first pool and the last alike; no pool, none.
TEST_F(LocationdefScripts, ThePoolOfTheRoomRunsItsScripts) {
    ASSERT_EQ(script_do("voc{ locgen 0 value probe }"), 0);
    const int def = locationdef_add();
    for (int i = 0; i < LOCATIONDEF_POOLS; ++i) {
        locationdef_add_roomdef_choice("room");
        locationdef_set_room_script((std::to_string(i + 1) + " to probe").c_str());
    }
    struct Row { int last_pool, probe; } rows[] = {{1, 1}, {LOCATIONDEF_POOLS, LOCATIONDEF_POOLS}, {0, 0}};
    for (const Row &r : rows) {
        ASSERT_EQ(script_do("locgen{ 0 to probe }"), 0);
        LOCATION *l = mapgen_location(0);
        l->definition = def;
        l->last_pool = r.last_pool;
        map_select(1);
        roomdef_plot(0);
        EXPECT_EQ(run_int("locgen{ probe }"), r.probe) << r.last_pool;
    }
    map_reset();
}
