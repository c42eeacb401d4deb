// The road scene: its rules as tables, then a leg driven tick by tick.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "framework/core/turtle.h"
#include "src/character.h"
#include "src/controls.h"
#include "src/cyoa.h"
#include "src/layout.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_tabs.h"
#include "src/popup.h"
#include "src/road.h"
#include "src/roadmsg.h"
#include "src/team.h"
#include "tests/src/screen_kit.h"
#include "tests/src/plot_recorder.h"

namespace {

class Road : public ::testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        kit::use_layout();
        zov_settings.has_focus = 1;
        zov_ticks = 2000;
        mrand_seed = 12345;
    }
    void TearDown() override {
        road_reset();
        roadmsg_reset();
        game_reset();
        chara_reset();
        kit::reset_shell();
        particles_init();
    }
    static void one_member() {
        CHARACTER *c = chara_get(1);
        c->name[0] = 'A';
        c->health = 10;
        c->team_status = TEAM_STATUS_RECRUITED;
        game.team_charid[0] = 1;
    }
};

TEST_F(Road, SpeedByVehicleAndDisplay) {
    const struct { int which; float display, speed; } rows[] = {
        {0, 0.0f, 0.375f}, {0, 1.0f, 0.375f}, {1, 0.0f, 0.0f}, {2, 0.5f, 0.625f}, {1, 1.0f, 1.0f},
    };
    for (const auto &r : rows) {
        game.vehicle.which = r.which;
        game.vehicle.speed_display = r.display;
        EXPECT_FLOAT_EQ(road_speed(), r.speed) << r.which << " " << r.display;
    }
}

TEST_F(Road, SceneryHeightFromTheScaledHeight) {
    const struct { int h, y0; } rows[] = {{100, 0}, {160, 0}, {180, 10}, {224, 32}, {400, 32}};
    for (const auto &r : rows) EXPECT_EQ(road_y0(r.h), r.y0) << r.h;
}

TEST_F(Road, RainDropsByWeather) {
    const struct { float w; int drops; } rows[] = {{0, 0}, {0.5f, 8}, {0.2f, 3}, {1.0f / 15.0f, 1}, {1, 15}, {3, 15}};
    for (const auto &r : rows) EXPECT_EQ(road_rain_count(r.w), r.drops) << r.w;
    // Light rain: one drop now and then, one chance in trunc((2 - w) x 5) = 9.
    int total = 0;
    for (int i = 0; i < 9000; ++i) {
        const int n = road_rain_count(0.05f);
        ASSERT_TRUE(n == 0 || n == 1);
        total += n;
    }
    EXPECT_NEAR(total, 1000, 150);
}

TEST_F(Road, RenewalSlotStaysInTheRingPastZero) {
    const struct { int32_t a; int slot; } rows[] = {{0, 15}, {1, 14}, {15, 0}, {16, 15}, {-1, 0}, {-16, 15}, {-17, 0}};
    for (const auto &r : rows) EXPECT_EQ(road_renewal_slot(r.a), r.slot) << r.a;

    one_member();
    driving_state_init();
    ROAD_SLOT &s = road_data->layers[0].slots[0];
    s.offset = -7;
    trip_position = -43.5f;  // layer 0 moves from ring position -1 to -2 here
    road_renew_layers();
    EXPECT_GE(s.offset, 32);
    EXPECT_LE(s.offset, 36);
}

TEST_F(Road, EntryFillsTheLayers) {
    driving_state_init();
    ASSERT_NE(road_data, nullptr);
    EXPECT_EQ(parallax, road_data);
    EXPECT_FLOAT_EQ(trip_position, 864000.0f);
    for (const ROAD_SLOT &s : road_data->layers[0].slots) EXPECT_EQ(s.offset, 32);
    for (const ROAD_SLOT &s : road_data->layers[3].slots) EXPECT_TRUE(s.offset >= 0 && s.offset <= 4);
    for (const ROAD_SLOT &s : road_data->layers[7].slots) EXPECT_LT(s.offset, 0);
    int trees = 0;
    for (const ROAD_SLOT &s : road_data->layers[6].slots) trees += s.offset >= 0;
    EXPECT_GT(trees, 0);  // about half the trees' ring
    EXPECT_EQ(road_data->layers[6].base, trees_base_id);
    EXPECT_FLOAT_EQ(road_data->layers[8].speed, 0);
    EXPECT_EQ(road_data->layers[8].base, 0);  // a layer of no sheet
    driving_state_exit();
    EXPECT_EQ(road_data, nullptr);
    road_renew_layers();  // no road: nothing to renew
    EXPECT_EQ(road_data, nullptr);
}

TEST_F(Road, ALegGivesResumeThenStartAndAnEmptyPartyHoldsTheTrip) {
    kit::record_events();
    main_state_switch(&driving_state);
    EXPECT_EQ(state_current(), &driving_state_resume);
    kit::tick(3);
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_DRIVING_START}));
    EXPECT_FLOAT_EQ(trip_position, 864000.0f);  // nobody in the party
    one_member();
    kit::tick(10);
    EXPECT_FLOAT_EQ(trip_position, 864000.0f - 10 * 3 * 0.375f);
    kit::stop_events();
}

TEST_F(Road, PeriodicEventEveryPeriodEndsAPause) {
    kit::record_events();
    main_state_switch(&driving_state);
    kit::tick(2);
    session.main_event_period = 0;
    kit::tick(50);
    EXPECT_EQ(std::count(kit::events().begin(), kit::events().end(), MAIN_EVENT_DRIVING_PERIODIC), 0);

    session.main_event_period = session.main_event_countdown = 10;
    session.main_event_pause = 1000;
    std::vector<int> at;
    for (int t = 1; t <= 31; ++t) {
        const size_t before = kit::events().size();
        kit::tick();
        for (size_t i = before; i < kit::events().size(); ++i)
            if (kit::events()[i] == MAIN_EVENT_DRIVING_PERIODIC) at.push_back(t);
        if (t == 10) {
            EXPECT_EQ(session.main_event_pause, 0);
        }
        if (t == 12) session.main_event_pause = 1000;
    }
    EXPECT_EQ(at, (std::vector<int>{11, 21, 31}));  // raised every 10th tick, handed over at the next
    kit::stop_events();
}

TEST_F(Road, StartEscAndLostFocusOpenTheTeamPopup) {
    main_state_switch(&driving_state);
    kit::tick(2);
    kit::tick(5);
    EXPECT_EQ(state_current(), &driving_state_resume);
    zov_settings.has_focus = 0;
    kit::tick();
    EXPECT_EQ(state_current(), &popup_state);
    zov_settings.has_focus = 1;
    main_state_switch(&driving_state_resume);
    kit::tick(2);
    keyevent[K_ESC] = 1;  // pressed this tick
    kit::tick();
    EXPECT_EQ(state_current(), &popup_state);
    kit::tick();
    ASSERT_NE(main_tabscreen_exit_btn, nullptr);  // its exit, marked as the options' way
    EXPECT_STREQ(main_tabscreen_exit_btn->text, "\215");
    // Esc again closes what it opened, on any tab: back on the road, not on to
    // the settings, and it stays closed.
    main_tabscreen_select_tab(1);
    kit::tick(MAIN_CLICK_GUARD_TICKS + 1);
    keyevent[K_ESC] = 1;
    kit::tick(6);
    EXPECT_EQ(state_current(), &driving_state_resume);
}

TEST_F(Road, ThemeFourStopsTheRainAndShowsThreeBlurbSlots) {
    game.road_theme = 4;
    game.weather = 3;
    main_state_switch(&driving_state);
    kit::tick(5);
    EXPECT_FLOAT_EQ(game.weather, 0);
    EXPECT_EQ(particles_active(), 0);
    EXPECT_EQ(team_blurb_slot_count(), 3);
    int slots = 0;
    for (int i = 0; i < buttons_count(); ++i) slots += button_get(i)->callback == btn_blurb;
    EXPECT_EQ(slots, 3);
}

TEST_F(Road, SpecialCharacterIsSetReadAndClearedAtEntry) {
    game_road_set_special_charid(9);
    EXPECT_EQ(game_road_special_charid(), 9);
    driving_state_init();
    EXPECT_EQ(game_road_special_charid(), 0);
}

}  // namespace

namespace {

void reopen_dialog(CYOA_CHOICE *) { cyoa_start(nullptr); }

TEST_F(Road, AHandlerThatOpensTheNextDialogGivesDrivingResumeThenCyoaResume) {
    kit::record_events();
    main_state_switch(&driving_state);
    kit::tick(3);
    cyoa_start(nullptr);
    cyoa_add_choice();
    cyoa_set_choice_func(reopen_dialog);
    cyoa_set_clickspeed(1);
    kit::tick(11);
    cyoa_info.typed = cyoa_info.length;
    const std::vector<int32_t> before = kit::events();
    BUTTON *choice = nullptr;
    for (int i = 0; i < buttons_count(); ++i)
        if (button_get(i)->callback == cyoa_btn_choice) choice = button_get(i);
    ASSERT_NE(choice, nullptr);
    cyoa_btn_choice(choice, BUTTON_MSG_CLICK);
    kit::tick(2);
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    const std::vector<int32_t> after(kit::events().begin() + static_cast<long>(before.size()), kit::events().end());
    EXPECT_EQ(after, (std::vector<int32_t>{MAIN_EVENT_DRIVING_RESUME, MAIN_EVENT_CYOA_RESUME}));
    kit::stop_events();
}

class RoadScreen : public Road {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        Road::SetUp();
        layout_compute(zov_w(), zov_h());
    }
    void TearDown() override {
        Road::TearDown();
        kit::close_sheets();
    }
};

TEST_F(RoadScreen, LayersDrawInTheirBands) {
    main_state_switch(&driving_state);
    kit::tick(2);
    turtle_set_rgba(1, 1, 1, 1);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/road.png");
    const int gs = static_cast<int>(global_scale);
    const int y0 = road_y0(scaled_h);
    // Tiles are centred 32 units under their layer's pen height; nothing lies far below the foreground.
    EXPECT_TRUE(kit::any_lit(0, (y0 + 69 + 32) * gs - 4, kit::WIN_W, (y0 + 69 + 32) * gs + 4));  // road
    EXPECT_TRUE(kit::any_lit(0, (y0 - 6 + 32) * gs - 4, kit::WIN_W, (y0 - 6 + 32) * gs + 4));    // farthest
    EXPECT_FALSE(kit::any_lit(0, kit::WIN_H - 16, kit::WIN_W, kit::WIN_H - 1));
}

// Under a dialog or a pop-up the road starts with the pen at half: every layer,
// the car and the particles follow it, with and without the road lighting.
TEST_F(RoadScreen, APenDimmedBeforeTheRoadDimsTheWholeScene) {
    game.vehicle.which = 1;
    main_state_switch(&driving_state);
    kit::tick(2);
    const int gs = static_cast<int>(global_scale);
    const int road_y = (road_y0(scaled_h) + 69 + 32) * gs;  // the road's own band
    for (int lighting : {0, 1}) {
        game.road_lighting = lighting;
        game.clr_near_tile = {1, 1, 1};
        game.clr_near_thing = {1, 1, 1};
        double mean[2] = {};  // the red of the road's row
        for (int dim : {0, 1}) {
            turtle_set_rgba(dim ? 0.5f : 1.0f, dim ? 0.5f : 1.0f, dim ? 0.5f : 1.0f, 1);
            driving_state_resume.render();
            glFinish();
            for (int x = 0; x < kit::WIN_W; ++x) mean[dim] += kit::pixel(x, road_y).r / static_cast<double>(kit::WIN_W);
        }
        EXPECT_GT(mean[0], 40) << lighting;
        EXPECT_NEAR(mean[1], mean[0] / 2, mean[0] / 10) << lighting;
    }
}

}  // namespace

namespace {
// The car drifts toward its target a hundredth of the way a tick, only while it moves.
TEST_F(Road, TheCarDriftsTowardItsTargetOnlyWhileMoving) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    game.vehicle.which = 1;
    for (float display : {0.0f, 1.0f}) {
        SCOPED_TRACE(display);
        game.vehicle.speed_display = display;
        road_data->car_x = road_data->car_y = 0;
        road_data->target_x = 50;
        road_data->target_y = -8;
        kit::tick();
        EXPECT_FLOAT_EQ(road_data->car_x, display != 0 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(road_data->car_y, display != 0 ? -0.08f : 0.0f);
    }
}

// A pause of the road's events runs out one tick at a time.
TEST_F(Road, AnEventPauseCountsDownOneATick) {
    main_state_switch(&driving_state);
    kit::tick(2);
    session.main_event_pause = 5;
    kit::tick(3);
    EXPECT_EQ(session.main_event_pause, 2);
    kit::tick(2);
    EXPECT_EQ(session.main_event_pause, 0);
    kit::tick();
    EXPECT_EQ(session.main_event_pause, 0);
}

// While the events pause the road stands still.
TEST_F(Road, TheRoadStandsStillWhileTheEventsPause) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    session.main_event_pause = 100;
    const float at = trip_position;
    kit::tick(10);
    EXPECT_FLOAT_EQ(trip_position, at);
    session.main_event_pause = 0;
    kit::tick();
    EXPECT_LT(trip_position, at);
}

// The road's debris particles in flight.
int debris_flying() {
    int n = 0;
    for (int i = 0; i < PARTICLE_MAX; ++i) {
        const PARTICLE *p = particle_get(i);
        n += p->update && (p->spriteid == particles_base_id + 87 || p->spriteid == particles_base_id + 88);
    }
    return n;
}

// Debris flies under the car every eighth tick on a rough tile (an offset
// off the multiples of eight), now and then on a smooth one.
TEST_F(Road, RoughTilesThrowDebris) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.speed_display = 0;  // standing: the tiles stay as set
    game.vehicle.engine_display = 1;  // no exhaust
    game.vehicle.chassis_display = 0;
    for (int offset : {36, 32}) {
        SCOPED_TRACE(offset);
        main_state_switch(&driving_state);
        kit::tick(2);
        for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = offset;
        particles_init();
        kit::tick(64);
        const int debris = debris_flying();
        if (offset & 7) {
            EXPECT_GE(debris, 6);
        } else {
            EXPECT_LE(debris, 2);
        }
    }
}

// The street's props stand along every theme up to the fourth, never in the fifth.
TEST_F(Road, StreetPropsUpToTheFourthTheme) {
    for (int theme : {3, 4}) {
        SCOPED_TRACE(theme);
        game.road_theme = theme;
        driving_state_init();
        for (int t = 0; t < 64; ++t) {
            trip_position -= 3;
            road_renew_layers();
        }
        int props = 0;
        for (const ROAD_SLOT &s : road_data->layers[7].slots) props += s.offset >= 0;
        EXPECT_EQ(props > 0, theme < 4);
    }
}

// With touch controls the road has a button for the party's tabs.
TEST_F(Road, TouchControlsGetTheTabsButton) {
    for (int touch : {0, 1}) {
        session.touch_controls = touch;
        main_state_switch(&driving_state);
        kit::tick(2);
        int tabs = 0;
        for (int i = 0; i < buttons_count(); ++i) tabs += button_get(i)->callback == main_btn_push_popup_state;
        EXPECT_EQ(tabs, touch) << touch;
    }
    session.touch_controls = 0;
}

}  // namespace

namespace {
// Debris comes from the tile drawn under the car, never from its neighbours:
// the tiles are drawn from x -96 on, 64 apart, so the third covers the car at 64.
TEST_F(Road, OnlyTheTileUnderTheCarThrowsDebris) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.speed_display = 0;  // standing: the tiles stay as set
    game.vehicle.engine_display = 1;
    game.vehicle.chassis_display = 0;
    main_state_switch(&driving_state);
    kit::tick(2);
    ROAD_LAYER &L = road_data->layers[0];
    ASSERT_FLOAT_EQ(L.speed, 3);
    trip_position = 1000.5f;  // the first tile drawn 57.5 in: the third spans 57.5 to 121.5
    const int first = 15 - (static_cast<int>(std::trunc(trip_position * L.speed / 64)) & 15);
    const int under = (first + 2) & 15;
    for (int rough : {under, (under + 15) & 15, (under + 1) & 15}) {
        SCOPED_TRACE(rough);
        for (ROAD_SLOT &s : L.slots) s.offset = 32;
        L.slots[rough].offset = 36;
        particles_init();
        kit::tick(64);
        const int debris = debris_flying();
        if (rough == under) {
            EXPECT_GE(debris, 6);
        } else {
            EXPECT_LE(debris, 2);
        }
    }
}
}  // namespace

namespace {
// Where the walkers' heads were plotted in colour (the shadow pass is black).
std::vector<std::pair<float, float>> walker_heads;
void record_head(const SPRITE *s, int, int, void *) {
    const auto in = [s](const SPRITE *sheet, int n) { return sheet && s >= sheet && s < sheet + n; };
    if ((in(male_heads, male_head_parts + male_head_parts_extra) ||
         in(female_heads, female_head_parts + female_head_parts_extra)) &&
        turtle.r + turtle.g + turtle.b > 0)
        walker_heads.push_back({turtle.x, turtle.y});
}

// A living recruit in team slot id - 1.
void recruit_walker(int id) {
    chara_new_ex(id);
    CHARACTER *c = chara_get(id);
    c->health = 10;
    c->team_status = TEAM_STATUS_RECRUITED;
    game.team_charid[id - 1] = id;
}

// Onto the road, and one frame drawn with the walkers' heads recorded.
void drive_and_record_heads() {
    main_state_switch(&driving_state);
    kit::tick(2);
    walker_heads.clear();
    sprite_set_plot_recorder(record_head, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
}

// The party walks in a ring around one spot: two members stand opposite each
// other, 24 units out across the road and 12 along it.
TEST_F(RoadScreen, TwoWalkersStandOppositeOnTheirRing) {
    for (int id : {1, 2}) {
        recruit_walker(id);
    }
    drive_and_record_heads();
    ASSERT_GE(walker_heads.size(), 2u);  // the scene first, then the panel's heads
    const float gs = global_scale;
    // Half a turn apart from 15 degrees: 2 x 24 sin 15 across, 2 x 12 cos 15 along, give or take the bob.
    EXPECT_NEAR(std::fabs(walker_heads[0].first - walker_heads[1].first) / gs, 48 * std::sin(15 * M_PI / 180), 1.0);
    EXPECT_NEAR(std::fabs(walker_heads[0].second - walker_heads[1].second) / gs, 24 * std::cos(15 * M_PI / 180), 3.0);
}
}  // namespace

namespace {
// A sound engine puffs no exhaust; a failing one puffs every fourth tick.
TEST_F(Road, OnlyAFailingEngineSmokes) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.speed_display = 0;
    game.vehicle.chassis_display = 1;  // no debris
    for (const auto &[engine, least, most] : {std::tuple{1.0f, 0, 0}, std::tuple{0.0f, 12, 16}}) {
        SCOPED_TRACE(engine);
        game.vehicle.engine_display = engine;
        main_state_switch(&driving_state);
        kit::tick(2);
        particles_init();
        kit::tick(64);
        int puffs = 0;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            puffs += p->update && p->spriteid == particles_base_id + 44;
        }
        EXPECT_GE(puffs, least);
        EXPECT_LE(puffs, most);
    }
}

// The party panel's head buttons laid out now.
int road_heads() {
    int n = 0;
    for (int i = 0; i < buttons_count(); ++i) n += button_get(i)->callback == team_btn_char_head_lite;
    return n;
}

// While the road's events pause, its buttons are not laid out again: a member
// who joins meanwhile gets his head once the pause is over.
TEST_F(Road, ThePanelWaitsOutAnEventPause) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    ASSERT_EQ(road_heads(), 1);
    session.main_event_pause = 50;
    CHARACTER *c = chara_get(2);
    c->health = 10;
    c->team_status = TEAM_STATUS_RECRUITED;
    game.team_charid[1] = 2;
    main_state_switch(&driving_state_resume);  // asks for a new layout
    kit::tick(2);
    EXPECT_EQ(road_heads(), 1);
    session.main_event_pause = 0;
    kit::tick(2);
    EXPECT_EQ(road_heads(), 2);
}
}  // namespace

namespace {
// The car's angle in each plot of its sprites.
std::vector<float> car_angles;
void record_car(const SPRITE *s, int, int, void *) {
    const int id = sprite_get_id(s);
    if (id >= cars_base_id && id < cars_base_id + 6) car_angles.push_back(turtle.angle);
}

// A moving car rocks on a rough tile (an offset off the multiples of eight)
// and runs level on a smooth one. Each case is a frame of the road itself,
// drawn twice within one tick.
TEST_F(RoadScreen, TheCarRocksOnlyOnRoughTiles) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.speed_display = 1;
    main_state_switch(&driving_state);
    kit::tick(2);
    ASSERT_EQ(state_current(), &driving_state_resume);  // no pop-up over it
    for (int offset : {32, 36, 33, 39, 40}) {
        SCOPED_TRACE(offset);
        for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = offset;
        car_angles.clear();
        sprite_set_plot_recorder(record_car, nullptr);
        kit::render();
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_EQ(car_angles.size(), 4u);  // wheels and body, shadow and colour
        const bool level = std::all_of(car_angles.begin(), car_angles.end(), [](float a) { return a == 0; });
        EXPECT_EQ(level, (offset & 7) == 0);
    }
}
}  // namespace

namespace {
// The pen's colour at each plot of the road's sprites, in order.
struct RoadPlot {
    int id;
    float r, g, b;
};
std::vector<RoadPlot> road_plots;
void record_road(const SPRITE *s, int, int, void *) { road_plots.push_back({sprite_get_id(s), turtle.r, turtle.g, turtle.b}); }

// The weather tints the scene from its farthest layer on: a cold grey for
// snow (below 0), deepening toward the full storm blue as the rain reaches 1.
TEST_F(RoadScreen, TheWeatherTintsTheFarthestLayer) {
    main_state_switch(&driving_state);
    kit::tick(2);
    const struct {
        float w, r, g, b;
    } rows[] = {{0, 1, 1, 1},
                {-1, 0.5625f, 0.625f, 0.75f},
                {0.25f, 0.125f + 0.4375f * 0.75f, 0.25f + 0.375f * 0.75f, 0.5f + 0.25f * 0.75f},
                {1, 0.125f, 0.25f, 0.5f},
                {2, 0.125f, 0.25f, 0.5f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.w);
        game.weather = r.w;
        turtle_set_rgba(1, 1, 1, 1);
        road_plots.clear();
        sprite_set_plot_recorder(record_road, nullptr);
        driving_state_resume.render();
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_FALSE(road_plots.empty());
        const RoadPlot &far = road_plots.front();  // the farthest layer comes first
        EXPECT_GE(far.id, roadscene_base_id);
        EXPECT_LE(far.id, roadscene_base_id + 4);
        EXPECT_NEAR(far.r, r.r, 1e-4);
        EXPECT_NEAR(far.g, r.g, 1e-4);
        EXPECT_NEAR(far.b, r.b, 1e-4);
    }
    game.weather = 0;
}

// The wheels turn a frame every five units of the trip: the vehicle's sixth
// sprite for the first five, its fifth for the next five.
TEST_F(RoadScreen, TheWheelsTurnEveryFiveUnitsOfTheTrip) {
    one_member();
    game.vehicle.which = 2;
    main_state_switch(&driving_state);
    kit::tick(2);
    const int block = cars_base_id + 6;  // the second vehicle's sprites
    for (const auto &[trip, wheel] : {std::pair{1000.0f, 5}, std::pair{1004.5f, 5}, std::pair{1005.0f, 4},
                                     std::pair{1009.5f, 4}, std::pair{1010.0f, 5}}) {
        SCOPED_TRACE(trip);
        trip_position = trip;
        road_plots.clear();
        sprite_set_plot_recorder(record_road, nullptr);
        driving_state_resume.render();
        sprite_set_plot_recorder(nullptr, nullptr);
        int wheels = 0, others = 0;
        for (const RoadPlot &p : road_plots) {
            if (p.id == block + wheel) ++wheels;
            else if (p.id == block + 9 - wheel) ++others;
        }
        EXPECT_EQ(wheels, 2);  // its shadow and itself
        EXPECT_EQ(others, 0);
    }
}
}  // namespace

namespace {
std::vector<const SPRITE *> frame_sprites;
void record_sprite(const SPRITE *s, int, int, void *) { frame_sprites.push_back(s); }

// A walker steps on its first leg only while its swing is above zero: member 8
// starts the trip at zero swing, on the leg sprite after the one it steps on
// a sixth of a unit later (drawn twice: its shadow and itself). A pet swings
// its legs at its own rate but from the same zero.
TEST_F(RoadScreen, AWalkerAtZeroSwingStandsOnItsSecondLeg) {
    const PET_BANK saved_bank = session.pet_banks[0];
    session.pet_banks[0] = PET_BANK{particles_base_id, 120, 21, 1};  // live cells for the pet to step on
    for (int16_t pet : {0, 1}) {
        chara_new_ex(8);  // record 8 walking in the first slot
        CHARACTER *c = chara_get(8);
        c->health = 10;
        c->team_status = TEAM_STATUS_RECRUITED;
        c->pet = pet;
        game.team_charid[0] = 8;
        main_state_switch(&driving_state);
        kit::tick(2);
        const auto sprites_at = [](float trip) {
            trip_position = trip;
            frame_sprites.clear();
            sprite_set_plot_recorder(record_sprite, nullptr);
            kit::render();
            sprite_set_plot_recorder(nullptr, nullptr);
            std::vector<const SPRITE *> out = frame_sprites;
            std::sort(out.begin(), out.end());
            return out;
        };
        sprites_at(0.0f);  // the first frame after the switch draws more than the later ones
        const std::vector<const SPRITE *> zero = sprites_at(0.0f), swung = sprites_at(0.2f);
        std::vector<const SPRITE *> only_zero, only_swung;
        std::set_difference(zero.begin(), zero.end(), swung.begin(), swung.end(), std::back_inserter(only_zero));
        std::set_difference(swung.begin(), swung.end(), zero.begin(), zero.end(), std::back_inserter(only_swung));
        ASSERT_EQ(only_zero.size(), 2u) << pet;
        ASSERT_EQ(only_swung.size(), 2u) << pet;
        EXPECT_EQ(only_zero[0], only_zero[1]) << pet;
        EXPECT_EQ(only_zero[0], only_swung[0] + 1) << pet;
    }
    session.pet_banks[0] = saved_bank;
}
}  // namespace

namespace {
// A member slot holding a bad id walks nobody and stops nothing on the road.
TEST_F(RoadScreen, ABadMemberIdWalksNobody) {
    recruit_walker(1);
    game.team_charid[1] = 300;
    drive_and_record_heads();
    EXPECT_FALSE(walker_heads.empty());
}
}  // namespace

namespace {
// Offsets a layer's slot took over many renewals, with how often each came.
using Tally = std::map<int, int>;

// The ring's tiles by layer: the road (32, or 32 to 36 one time in ten... half
// plain), the near ones 24-26, the verge 40-42, the sky 0-4, the hills 8-13,
// the fields 16-21, trees (half the slots bare) 0-4, and the street's props,
// a third from the small ones.
TEST_F(Road, EachLayerRenewsWithinItsOwnTiles) {
    one_member();
    Tally at_entry[ROAD_LAYERS];
    for (int n = 0; n < 150; ++n) {
        driving_state_init();
        for (int l = 1; l <= 6; ++l)
            for (const ROAD_SLOT &s : road_data->layers[l].slots) ++at_entry[l][s.offset];
    }
    const struct {
        int layer, lo, hi;
    } ranges[] = {{1, 24, 26}, {2, 40, 42}, {3, 0, 4}, {4, 8, 13}, {5, 16, 21}, {6, 0, 4}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.layer);
        for (int v = r.lo; v <= r.hi; ++v) EXPECT_GT(at_entry[r.layer][v], 0) << v;
        int inside = 0, bare = 0;
        for (const auto &[v, n] : at_entry[r.layer]) {
            if (v >= r.lo && v <= r.hi) inside += n;
            else if (v == -1) bare += n;
        }
        EXPECT_EQ(inside + bare, 150 * 16);
        if (r.layer == 6) {
            EXPECT_NEAR(bare, 150 * 8, 150);
        } else {
            EXPECT_EQ(bare, 0);
        }
    }

    // The road and the props renew one slot at each 64 units their speed of 3 covers.
    game.road_theme = 0;
    Tally road, props;
    int flips = 0;
    for (int k = 10; k < 3010; ++k) {
        for (int l : {0, 7})
            for (ROAD_SLOT &s : road_data->layers[l].slots) s.offset = -7;
        trip_position = static_cast<float>(64.0 * k / 3 - 0.5);
        road_renew_layers();
        for (int l : {0, 7}) {
            int renewed = 0;
            for (const ROAD_SLOT &s : road_data->layers[l].slots)
                if (s.offset != -7) {
                    ++renewed;
                    ++(l ? props : road)[s.offset];
                    if (l == 0) flips += s.flip != 0;
                }
            ASSERT_EQ(renewed, 1) << l << " " << k;
        }
    }
    EXPECT_NEAR(road[32], 3000 * 6 / 10, 120);  // half plain, and a tenth of the rest
    for (int v = 33; v <= 36; ++v) EXPECT_NEAR(road[v], 300, 80) << v;
    EXPECT_EQ(road.size(), 5u);
    EXPECT_NEAR(flips, 1500, 150);
    int small = 0, large = 0;
    for (const auto &[v, n] : props) {
        const int o = v - street_tiles_id;
        ASSERT_TRUE((o >= 28 && o <= 31) || (o >= 52 && o <= 60)) << o;
        (o <= 31 ? small : large) += n;
    }
    EXPECT_NEAR(small, 1000, 100);
    EXPECT_NEAR(large, 2000, 100);
}

// Rain: as many drops a tick as the weather asks, each falling until it is
// 32 below the middle; a drop splashes on its last tick, once.
TEST_F(Road, RainDropsFallAndSplashOnce) {
    game.weather = 1;
    main_state_switch(&driving_state);
    kit::tick(2);
    particles_init();
    kit::tick();
    std::vector<PARTICLE> drops;
    for (int i = 0; i < PARTICLE_MAX; ++i)
        if (particle_get(i)->update && particle_get(i)->spriteid == particles_base_id + 8) drops.push_back(*particle_get(i));
    ASSERT_EQ(drops.size(), 15u);
    for (const PARTICLE &p : drops) {
        EXPECT_EQ(p.ticks, static_cast<int32_t>(std::trunc((scaled_h / 2.0 + 32) / std::fabs(p.vel_y))));
        EXPECT_EQ(p.layer, 4);
    }
    const PARTICLE_FN rain = particle_fn_get(drops[0].update);
    ASSERT_NE(rain, nullptr);
    const struct {
        int32_t ticks, state;
        bool splashes;
    } rows[] = {{1, 0, true}, {0, 0, true}, {2, 0, false}, {1, 1, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.ticks << " " << r.state);
        PARTICLE p = drops[0];
        p.ticks = r.ticks;
        p.state = r.state;
        rain(&p);
        EXPECT_EQ(p.spriteid == particles_base_id + 78, r.splashes);
        if (r.splashes) {
            EXPECT_EQ(p.state, 1);
            EXPECT_EQ(p.ticks, 5);
            EXPECT_EQ(p.total_ticks, 5);
            EXPECT_EQ(p.layer, 3);
            EXPECT_FLOAT_EQ(p.vel_x, -0.375f * 9);
            EXPECT_FLOAT_EQ(p.vel_y, 0);
        }
    }
    for (int i = 0; i < 200; ++i) ASSERT_EQ(road_rain_count(0), 0);
    game.weather = 0;
}

// Debris bounces once it reaches the ground (height 0 and below), not above it.
TEST_F(Road, DebrisBouncesOffTheGround) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.chassis_display = 0;
    game.vehicle.engine_display = 1;
    main_state_switch(&driving_state);
    kit::tick(2);
    for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = 36;
    particles_init();
    PARTICLE_FN debris = nullptr;
    for (int t = 0; t < 64 && !debris; ++t) {
        kit::tick();
        for (int i = 0; i < PARTICLE_MAX && !debris; ++i) {
            const PARTICLE *p = particle_get(i);
            if (p->update && (p->spriteid == particles_base_id + 87 || p->spriteid == particles_base_id + 88))
                debris = particle_fn_get(p->update);
        }
    }
    ASSERT_NE(debris, nullptr);
    const struct {
        float pos_z;
        bool bounces;
    } rows[] = {{-0.15f, true}, {-0.1f, true}, {-0.2f, false}, {-1, false}};
    for (const auto &r : rows) {
        PARTICLE p{};
        p.pos_z = r.pos_z;
        p.grow = p.growx = p.growy = 1;
        debris(&p);
        EXPECT_EQ(p.vel_z < 0, r.bounces) << r.pos_z;
        if (r.bounces) {
            EXPECT_EQ(p.pos_z, 0.0f) << r.pos_z;
        }
    }
}

// While the game is paused the road stands still.
TEST_F(Road, APausedRoadStandsStill) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    const float at = trip_position;
    main_pause(1);
    kit::tick(5);
    EXPECT_FLOAT_EQ(trip_position, at);
    main_pause(0);
    kit::tick();
    EXPECT_LT(trip_position, at);
}

// The first player's start opens the party's tabs over the road.
TEST_F(Road, TheFirstPlayersStartOpensTheTabs) {
    main_state_switch(&driving_state);
    kit::tick(2);
    ASSERT_EQ(controls_get_mapping_keyid(0, CMD_START, 0), K_SPACE);
    keyevent[K_SPACE] = 1;
    keys[K_SPACE] = 1;
    kit::tick();
    EXPECT_EQ(state_current(), &popup_state);
    keys[K_SPACE] = 0;
}

// Coming back to the road lays its buttons out again.
TEST_F(Road, ComingBackLaysTheRoadOutAgain) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    ASSERT_EQ(road_heads(), 1);
    main_buttons_start();  // as a screen over the road leaves them
    main_state_switch(&driving_state_resume);
    kit::tick();
    EXPECT_EQ(road_heads(), 1);
}
}  // namespace

namespace {
// The plots of one frame of the road, pens and all.
std::vector<plots::Plot> road_frame() {
    turtle_set_rgba(1, 1, 1, 1);
    plots::start();
    driving_state_resume.render();
    plots::stop();
    return plots::seen();
}
// Plots of one layer's tiles: its offsets lo..hi from the road scene's theme block.
int layer_tiles(const std::vector<plots::Plot> &seen, int lo, int hi) {
    int n = 0;
    for (const plots::Plot &p : seen) {
        const int o = p.id - roadscene_base_id - game.road_theme * 48;
        n += o >= lo && o <= hi;
    }
    return n;
}

// Tiles are drawn 64 apart from x -96 until one starts 64 past the screen's
// right edge; a slot of offset 0 is a tile like any other; every layer draws.
TEST_F(RoadScreen, TheLayersDrawTheirTilesAcrossTheScreen) {
    one_member();
    main_state_switch(&driving_state);
    kit::tick(2);
    ASSERT_EQ(scaled_w, 240);
    for (ROAD_SLOT &s : road_data->layers[3].slots) s.offset = 0;
    for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = 32;
    // The road's first tile 15.5 in: tiles at -80.5 + 64k, the seventh at 303.5, short of 304.
    trip_position = 2138.5f;
    const std::vector<plots::Plot> seen = road_frame();
    EXPECT_EQ(layer_tiles(seen, 32, 36), 7);
    EXPECT_GT(layer_tiles(seen, 0, 0), 0);    // the sky at offset 0
    EXPECT_GT(layer_tiles(seen, 24, 26), 0);  // the near layer
    EXPECT_GT(layer_tiles(seen, 8, 13), 0);
    EXPECT_GT(layer_tiles(seen, 16, 21), 0);
    EXPECT_GT(layer_tiles(seen, 40, 42), 0);
}

// With the road's lighting on, the tiles take the near-tile colour and the
// car the near-thing colour, the verge in front of it the tiles' again.
TEST_F(RoadScreen, TheLightingColoursTheTilesAndTheCar) {
    one_member();
    game.vehicle.which = 1;
    main_state_switch(&driving_state);
    kit::tick(2);
    game.road_lighting = 1;
    game.clr_near_tile = {0.5f, 0.625f, 0.75f};
    game.clr_near_thing = {1, 0.25f, 0.125f};
    const std::vector<plots::Plot> seen = road_frame();
    game.road_lighting = 0;
    int tiles = 0, cars = 0;
    for (const plots::Plot &p : seen) {
        const int o = p.id - roadscene_base_id;
        const bool tile = o >= 0 && o < 48, car = p.id >= cars_base_id && p.id < cars_base_id + 6;
        if (tile) {
            ++tiles;
            EXPECT_EQ(p.pen.r, 0.5f) << o;
            EXPECT_EQ(p.pen.g, 0.625f) << o;
            EXPECT_EQ(p.pen.b, 0.75f) << o;
        }
        if (car && p.pen.r + p.pen.g + p.pen.b > 0) {  // past the shadow
            ++cars;
            EXPECT_EQ(p.pen.r, 1.0f);
            EXPECT_EQ(p.pen.g, 0.25f);
            EXPECT_EQ(p.pen.b, 0.125f);
        }
    }
    EXPECT_GT(tiles, 40);
    EXPECT_EQ(cars, 2);
}

// A standing car leans back on a rough tile by 3 (0.5 sin(60 T) + 0.75), its
// shadow drawn first in black; on a smooth one it stands level.
TEST_F(RoadScreen, AStandingCarLeansByTheRoughTile) {
    one_member();
    game.vehicle.which = 1;
    game.vehicle.speed_display = 0;
    main_state_switch(&driving_state);
    kit::tick(2);
    const struct {
        int offset;
        float trip;
        float angle;
    } rows[] = {{36, 1.5f, -3.75f}, {36, 4.5f, -0.75f}, {36, 3.0f, -2.25f}, {32, 1.5f, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.offset << " " << r.trip);
        for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = r.offset;
        trip_position = r.trip;
        std::vector<plots::Plot> car;
        for (const plots::Plot &p : road_frame())
            if (p.id >= cars_base_id && p.id < cars_base_id + 6) car.push_back(p);
        ASSERT_EQ(car.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(car[i].pen.angle, r.angle, 1e-3) << i;
            EXPECT_EQ(car[i].pen.r + car[i].pen.g + car[i].pen.b == 0, i < 2) << i;
        }
    }
}

// The party walks a ring spaced by the members there are, whatever slots stand empty between them.
TEST_F(RoadScreen, ThePartysRingIsSpacedByItsMembers) {
    const struct {
        std::vector<int> slots;  // team slots holding a member
        float apart;             // degrees between neighbours
    } rows[] = {{{0, 2}, 180}, {{0, 1, 2}, 120}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.slots.size());
        game_reset();
        chara_reset();
        for (int slot : r.slots) {
            const int id = slot + 1;
            chara_new_ex(id);
            CHARACTER *c = chara_get(id);
            c->health = 10;
            c->team_status = TEAM_STATUS_RECRUITED;
            game.team_charid[slot] = id;
        }
        drive_and_record_heads();
        ASSERT_GE(walker_heads.size(), r.slots.size());
        const float gs = global_scale;
        for (size_t i = 1; i < r.slots.size(); ++i) {
            const double a0 = (15 + r.apart * (i - 1)) * M_PI / 180, a1 = (15 + r.apart * i) * M_PI / 180;
            EXPECT_NEAR((walker_heads[i].first - walker_heads[i - 1].first) / gs, 24 * (std::sin(a1) - std::sin(a0)), 1.0) << i;
        }
        road_reset();
    }
}

// The fifth theme shows the blurbs in their band, bare, and no party panel.
TEST_F(RoadScreen, TheFifthThemeHasTheBandAndNoPanel) {
    one_member();
    for (int theme : {3, 4}) {
        SCOPED_TRACE(theme);
        game.road_theme = theme;
        main_state_switch(&driving_state);
        kit::tick(2);
        int heads = 0, bare = 0, slots = 0;
        for (int i = 0; i < buttons_count(); ++i) {
            const BUTTON *b = button_get(i);
            heads += b->callback == team_btn_char_head_lite;
            if (b->callback == btn_blurb) ++slots, bare += b->backing == 0;
        }
        EXPECT_EQ(heads, theme == 4 ? 0 : 1);
        EXPECT_EQ(bare, theme == 4 ? slots : 0);
    }
}
}  // namespace

namespace {
// Debris thrown further down than half the car body's height flies behind it
// (layer 1, fading in slower), the rest in front; the body is the vehicle's
// own sprite of its variant.
TEST_F(RoadScreen, DebrisBelowHalfTheBodyFliesBehindIt) {
    one_member();
    game.vehicle.which = 2;
    game.vehicle.variant = 3;
    game.vehicle.speed_display = 0;
    game.vehicle.engine_display = 1;
    game.vehicle.chassis_display = 0;
    main_state_switch(&driving_state);
    kit::tick(2);
    for (ROAD_SLOT &s : road_data->layers[0].slots) s.offset = 36;
    const SPRITE *body = sprite_get(cars_base_id + 6 + 3);
    ASSERT_NE(body, nullptr);
    const float half = body->h / 2.0f;
    int behind = 0, in_front = 0;
    for (int t = 0; t < 400; ++t) {
        kit::tick();
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (!p->update || p->ticks != 120 || (p->spriteid != particles_base_id + 87 && p->spriteid != particles_base_id + 88))
                continue;
            const bool low = p->pos_y + road_data->car_y > half;
            EXPECT_EQ(p->layer, low ? 1 : 2);
            EXPECT_EQ(p->fade_in, low ? 15 : 10);
            (low ? behind : in_front) += 1;
        }
    }
    EXPECT_GT(behind, 3);
    EXPECT_GT(in_front, 3);
}
}  // namespace
