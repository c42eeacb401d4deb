// The node editor inside the location-layout editor, in a real window: entered
// with E from the room-template editor as a person does, driven by pushed SDL
// events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <SDL.h>

#include "framework/core/input.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "sound_kit.h"
#include "src/edit_location.h"
#include "src/edit_room.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/node_editor.h"
#include "src/roomdef.h"
#include "src/sounds.h"

namespace fs = std::filesystem;

namespace {

// At the kit's window (480 x 320, scale 2) and zoom 0 a plane unit is one
// pixel and the plane's origin starts at the window's centre.
constexpr int CX = kit::WIN_W / 2, CY = kit::WIN_H / 2;

class NodeEditor : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        input_clear_buffer();  // no typed key of an earlier test reaches the room editor
        layout_compute(zov_w(), zov_h());
        particles_init();
        roomdef_init();
        sub = "node_editor_test_" + std::to_string(::getpid());
        dir = fs::path("data") / sub;
        fs::create_directories(dir);
        std::snprintf(session.room_file, sizeof session.room_file, "%s/rooms.txt", sub.c_str());
        ASSERT_EQ(roomdef_save_all(session.room_file), 1);
        edit_room_first_init();
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&edit_map_state);
        kit::key(SDLK_e);
        ASSERT_EQ(state_current(), &edit_state);
        kit::tick(MAIN_CLICK_GUARD_TICKS);
    }
    void TearDown() override {
        sound_log_stop();
        kit::reset_shell();
        kit::close_sheets();
        fs::remove_all(dir);
        roomdef_init();
    }
    static void click_at(int x, int y) {
        kit::mouse_move(x, y);
        kit::tick();
        kit::mouse_down(x, y);
        kit::tick();
        kit::mouse_up(x, y);
        kit::tick();
    }
    static void drag_to(int x, int y) {
        kit::mouse_move(x, y);
        kit::tick();
    }
    static int used() {
        int n = 0;
        for (const NODE &node : node_editor.nodes) n += node.id != 0;
        return n;
    }
    std::string sub;
    fs::path dir;
};

}  // namespace

TEST_F(NodeEditor, ClicksMakeMoveAndPlaceTheFreshNode) {
    EXPECT_TRUE(main_is_paused());
    click_at(100, 100);
    ASSERT_EQ(node_editor.fresh, 1);
    EXPECT_EQ(node_editor.current, 1);
    EXPECT_EQ(node_editor.nodes[1].x, 100 - CX);
    EXPECT_EQ(node_editor.nodes[1].y, 100 - CY);
    EXPECT_EQ(node_editor.nodes[1].hw, 20);
    EXPECT_EQ(node_editor.nodes[1].hh, 12);

    // Another click on empty plane moves the same node; a click on it places it.
    click_at(300, 200);
    EXPECT_EQ(used(), 1);
    EXPECT_EQ(node_editor.fresh, 1);
    EXPECT_EQ(node_editor.nodes[1].x, 300 - CX);
    EXPECT_EQ(node_editor.nodes[1].y, 200 - CY);
    click_at(305, 205);
    EXPECT_EQ(node_editor.fresh, 0);
    EXPECT_EQ(node_editor.current, 1);
    EXPECT_EQ(node_editor.nodes[1].x, 300 - CX);
    EXPECT_EQ(node_editor.mode, NODE_MODE_IDLE);

    // The next click makes node 2; pressing node 1 frees it while it is fresh.
    click_at(100, 100);
    ASSERT_EQ(node_editor.fresh, 2);
    kit::mouse_move(300, 200);
    kit::tick();
    kit::mouse_down(300, 200);
    kit::tick();
    EXPECT_EQ(node_editor.nodes[2].id, 0);
    EXPECT_EQ(node_editor.fresh, 0);
    EXPECT_EQ(node_editor.pressed, 1);
    EXPECT_EQ(node_editor.current, 1);
    kit::mouse_up(300, 200);
    kit::tick();
    EXPECT_EQ(node_editor.pressed, 0);
    EXPECT_EQ(used(), 1);

    // A right press drops the current node.
    kit::mouse_right(50, 50, true);
    kit::tick();
    kit::mouse_right(50, 50, false);
    kit::tick();
    EXPECT_EQ(node_editor.current, 0);
    kit::render();
}

TEST_F(NodeEditor, TheTableHoldsTwoHundredAndFiftyFive) {
    for (int id = 1; id < NODE_LAST; ++id) node_editor.nodes[id] = NODE{static_cast<uint8_t>(id), 5000.0f + id * 50, 0, 20, 12, 1, 1, 1};
    click_at(100, 100);
    ASSERT_EQ(node_editor.fresh, NODE_LAST);
    click_at(100, 100);
    EXPECT_EQ(node_editor.fresh, 0);
    EXPECT_EQ(used(), NODE_LAST);
    click_at(300, 200);
    EXPECT_EQ(used(), NODE_LAST);
    EXPECT_EQ(node_editor.current, 0);
    EXPECT_EQ(node_editor.fresh, 0);
}

TEST_F(NodeEditor, DraggingThePlanePansAndDrifts) {
    kit::mouse_move(100, 100);
    kit::tick();
    kit::mouse_down(100, 100);
    kit::tick();
    drag_to(117, 100);  // past 16 pixels: now a drag, nothing moved yet
    EXPECT_EQ(node_editor.mode, NODE_MODE_DRAG);
    EXPECT_EQ(node_editor.view_target.x, 0);
    drag_to(127, 100);
    EXPECT_FLOAT_EQ(node_editor.view_target.x, -10);
    EXPECT_FLOAT_EQ(node_editor.drift.x, -5);
    kit::mouse_up(127, 100);
    kit::tick();
    EXPECT_EQ(used(), 0);  // a drag is no click
    // Released, the view goes on by the drift, which slows by 0.9 a tick.
    float last = node_editor.view_target.x, step = node_editor.drift.x;
    for (int i = 0; i < 5; ++i) {
        kit::tick();
        EXPECT_NEAR(node_editor.view_target.x - last, step, 1e-4);
        last = node_editor.view_target.x;
        step *= 0.9f;
    }
    EXPECT_LT(camera.x, 0);
    EXPECT_EQ(node_editor.view_target.y, 0);
    // ENTER brings the view home and stops it.
    kit::key(SDLK_RETURN);
    EXPECT_EQ(node_editor.view_target.x, 0);
    EXPECT_EQ(node_editor.drift.x, 0);
}

TEST_F(NodeEditor, DraggingANodeOntoTheDeleteButtonFreesIt) {
    click_at(100, 100);
    ASSERT_EQ(node_editor.fresh, 1);  // not placed yet
    BUTTON *del = kit::find("\237");
    ASSERT_NE(del, nullptr);
    EXPECT_GT(del->x, node_editor.panel_left);
    sound_log_start();
    kit::mouse_down(100, 100);
    kit::tick();
    drag_to(130, 100);
    drag_to(200, 150);
    EXPECT_EQ(node_editor.nodes[1].x, 200 - CX);  // the node follows the pointer
    const int x = static_cast<int>(del->x), y = static_cast<int>(del->y);
    drag_to(x, y);
    kit::mouse_up(x, y);
    kit::tick();
    EXPECT_EQ(node_editor.nodes[1].id, 0);
    EXPECT_EQ(sounds_of(sound_noise_fx), 1);
    // The next click on the plane makes a node again, not a move of the deleted one.
    click_at(100, 100);
    EXPECT_EQ(used(), 1);
    EXPECT_EQ(node_editor.fresh, 1);
}

TEST_F(NodeEditor, TabVisitsTheNodesAndBleepsWithNone) {
    sound_log_start();
    kit::key(SDLK_TAB);
    EXPECT_EQ(sounds_of(sound_pulse_fx, 1.0f), 1);
    EXPECT_EQ(node_editor.current, 0);
    EXPECT_EQ(node_editor.view_target.x, 0);

    node_editor.nodes[3] = NODE{3, 30, 40, 20, 12, 1, 1, 1};
    node_editor.nodes[7] = NODE{7, -70, 10, 20, 12, 1, 1, 1};
    const int expected[] = {3, 7, 3};
    for (int id : expected) {
        kit::key(SDLK_TAB);
        EXPECT_EQ(node_editor.current, id);
        EXPECT_EQ(node_editor.view_target.x, node_editor.nodes[id].x);
        EXPECT_EQ(node_editor.view_target.y, node_editor.nodes[id].y);
    }
    kit::render();
}

TEST_F(NodeEditor, ZoomStopsAtBothEnds) {
    const float up[] = {0.25f, 0.5f, 0.75f, 1, 1};
    for (float z : up) {
        kit::mouse_wheel(1);
        kit::tick();
        EXPECT_EQ(node_editor.zoom_level, z);
    }
    EXPECT_EQ(node_editor_scale(), global_scale);
    const float down[] = {0.75f, 0.5f, 0.25f, 0, 0};
    for (float z : down) {
        kit::mouse_wheel(-1);
        kit::tick();
        EXPECT_EQ(node_editor.zoom_level, z);
    }
    EXPECT_EQ(node_editor_scale(), global_scale / 2);
}

TEST_F(NodeEditor, EReturnsToTheRoomEditor) {
    kit::key(SDLK_e);
    EXPECT_EQ(state_current(), &edit_map_state);
    EXPECT_FALSE(main_is_paused());
}
