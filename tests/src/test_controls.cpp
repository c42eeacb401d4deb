// Command polling over the control mappings: keys first, then the pad's sticks
// with the dead zone, the direction conversions and the pad assignment.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/core/input.h"
#include "framework/core/wrapper.h"
#include "src/controls.h"
#include "src/settings.h"

namespace {

int32_t &word(int player, int w) { return settings[SET_MAPPINGS + SET_MAPPING_BLOCK * player + w]; }

class ControlsPoll : public testing::Test {
protected:
    void TearDown() override { input_init(); }
    static void hold(int key, uint8_t bits = 3) {
        keys[key] = 1;
        keyevent[key] = bits;
    }
};

TEST_F(ControlsPoll, KeysGiveTheirBits) {
    struct Row {
        std::vector<int> keys;
        int word;
        float x, y;
    };
    const Row rows[] = {
        {{K_X}, CMD_FLAG_ATTACK, 0, 0},
        {{K_Z, K_C, K_SPACE}, CMD_FLAG_USE | CMD_FLAG_SWAP | CMD_FLAG_START, 0, 0},
        {{K_RIGHT}, CMD_FLAG_RIGHT | CMD_FLAG_MOVE, 1, 0},
        {{K_UP, K_LEFT}, CMD_FLAG_UP | CMD_FLAG_LEFT | CMD_FLAG_MOVE, -1, -1},
        {{K_LEFT, K_RIGHT}, CMD_FLAG_LEFT | CMD_FLAG_RIGHT, 0, 0},  // cancel out: the pad is read
        {{K_UP, K_DOWN}, CMD_FLAG_UP | CMD_FLAG_DOWN, 0, 0},
    };
    for (const Row &r : rows) {
        input_init();
        for (int k : r.keys) hold(k);
        VEC2 v{9, 9};
        EXPECT_EQ(controls_poll_all_cmds(0, INPUT_EVENT_PRESS, &v), r.word) << r.keys[0];
        EXPECT_EQ(v.x, r.x);
        EXPECT_EQ(v.y, r.y);
    }
    // Held but not pressed this tick: nothing for bit 0, the word for bit 1.
    input_init();
    hold(K_X, 2);
    EXPECT_EQ(controls_poll_all_cmds(0, INPUT_EVENT_PRESS, nullptr), 0);
    EXPECT_EQ(controls_poll_all_cmds(0, INPUT_EVENT_PRESS | INPUT_EVENT_MOTION, nullptr), CMD_FLAG_ATTACK);
}

TEST_F(ControlsPoll, CancelledKeysReadThePad) {
    hold(K_LEFT);
    hold(K_RIGHT);
    joy_state_[0].axis[0] = 0.5f;
    VEC2 v{};
    EXPECT_EQ(controls_poll_all_cmds(0, 1, &v), CMD_FLAG_LEFT | CMD_FLAG_RIGHT | CMD_FLAG_MOVE);
    EXPECT_FLOAT_EQ(v.x, 0.5f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(ControlsPoll, SticksWithTheDeadZone) {
    struct Row {
        float ax, ay;
        int32_t dead_zone;
        int word;
        float x, y;
    };
    const Row rows[] = {
        {0.3f, 0.2f, 35, 0, 0, 0},
        {0.5f, 0.2f, 35, CMD_FLAG_RIGHT | CMD_FLAG_MOVE, 0.5f, 0},
        {-0.35f, 0.36f, 35, CMD_FLAG_DOWN | CMD_FLAG_MOVE, 0, 0.36f},  // on the edge counts as inside
        {0.04f, -0.06f, 2, CMD_FLAG_UP | CMD_FLAG_MOVE, 0, -0.06f},     // below 5 reads as 5
        {0.98f, 1.0f, 150, CMD_FLAG_DOWN | CMD_FLAG_MOVE, 0, 1.0f},     // 99 and above read as 99
        {std::numeric_limits<float>::quiet_NaN(), 0.7f, 35, CMD_FLAG_DOWN | CMD_FLAG_MOVE, 0, 0.7f},
    };
    for (const Row &r : rows) {
        joy_state_[0].axis[0] = r.ax;
        joy_state_[0].axis[1] = r.ay;
        word(0, CTRL_DEAD_ZONE) = r.dead_zone;
        VEC2 v{9, 9};
        EXPECT_EQ(controls_poll_all_cmds(0, 1, &v), r.word) << r.ax << "," << r.ay;
        EXPECT_FLOAT_EQ(v.x, r.x);
        EXPECT_FLOAT_EQ(v.y, r.y);
        EXPECT_EQ(controls_joy_cmd(0), r.word);
    }
}

TEST_F(ControlsPoll, SticksAndHatAddUpAndClamp) {
    word(0, CTRL_RIGHT_STICK) = 1;
    joy_state_[0].axis[0] = 0.75f;
    joy_state_[0].axis[2] = 0.75f;
    joy_state_[0].hat[0][1] = -1;
    VEC2 v = controls_joy_dir(0);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -1.0f);
    joy_state_[0].hat[0][1] = 0;
    word(0, CTRL_LEFT_STICK) = word(0, CTRL_HAT) = 0;  // the right stick alone, both its axes
    joy_state_[0].axis[3] = 0.5f;
    v = controls_joy_dir(0);
    EXPECT_FLOAT_EQ(v.x, 0.75f);
    EXPECT_FLOAT_EQ(v.y, 0.5f);
    word(0, CTRL_LEFT_STICK) = word(0, CTRL_RIGHT_STICK) = word(0, CTRL_HAT) = 0;
    v = controls_joy_dir(0);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
}

TEST_F(ControlsPoll, PadNumberOutsideTheRecordsReadsAsAbsent) {
    for (int p = 0; p < INPUT_PADS; ++p) {
        joy_state_[p].axis[0] = 1;
        joy_state_[p].buttons[3] = 1;
    }
    // Whatever lies past the last pad's record is lit too, so a read of it shows.
    std::memset(static_cast<void *>(mouse_state), 0xff, sizeof mouse_state);
    controls_set_mapping(0, CMD_ATTACK, 1, 1, 3);
    for (int32_t pad : {-1, 8, 1000, std::numeric_limits<int32_t>::min()}) {
        word(0, CTRL_PAD) = pad;
        VEC2 v = controls_joy_dir(0);
        EXPECT_EQ(v.x, 0.0f) << pad;
        EXPECT_EQ(controls_check_any_joy_button(0), -1) << pad;
        EXPECT_EQ(controls_test_key(0, CMD_ATTACK, 1), 0) << pad;
    }
    word(0, CTRL_PAD) = 7;
    EXPECT_EQ(controls_joy_dir(0).x, 1.0f);
    EXPECT_EQ(controls_check_any_joy_button(0), 3);
    EXPECT_EQ(controls_test_key(0, CMD_ATTACK, 1), 1);
    settings_defaults();
    for (int player : {-1, 4}) {
        EXPECT_EQ(controls_joy_dir(player).x, 0.0f);
        EXPECT_EQ(controls_check_any_joy_button(player), -1);
        EXPECT_EQ(controls_poll_all_cmds(player, 3, nullptr), 0);
        EXPECT_EQ(controls_get_joyid(player), 0);
    }
}

TEST_F(ControlsPoll, AnyJoyButtonOnlyOnItsPressTick) {
    word(1, CTRL_PAD) = 2;
    EXPECT_EQ(controls_check_any_joy_button(1), -1);
    joy_state_[2].buttons[5] = 2;   // held from before
    joy_state_[2].buttons[20] = 1;  // past the buttons looked at
    EXPECT_EQ(controls_check_any_joy_button(1), -1);
    joy_state_[2].buttons[19] = 3;
    joy_state_[2].buttons[7] = 1;
    EXPECT_EQ(controls_check_any_joy_button(1), 7);
    joy_state_[2].buttons[7] = 0;
    EXPECT_EQ(controls_check_any_joy_button(1), 19);  // the last button looked at
    EXPECT_EQ(controls_get_joyid(1), 2);
}

TEST(Controls, DirectionsAndCommandWords) {
    struct Row {
        float x, y;
        int word;
    };
    const Row rows[] = {
        {0, 0, 0},
        {1, 0, CMD_FLAG_RIGHT | CMD_FLAG_MOVE},
        {-0.2f, 0, CMD_FLAG_LEFT | CMD_FLAG_MOVE},
        {0, 3, CMD_FLAG_DOWN | CMD_FLAG_MOVE},
        {-1, -1, CMD_FLAG_LEFT | CMD_FLAG_UP | CMD_FLAG_MOVE},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(controls_dir_to_cmd(r.x, r.y), r.word) << r.x << "," << r.y;
        VEC2 v = controls_cmd_to_dir(r.word);
        EXPECT_EQ(v.x, r.x > 0 ? 1.0f : r.x < 0 ? -1.0f : 0.0f);
        EXPECT_EQ(v.y, r.y > 0 ? 1.0f : r.y < 0 ? -1.0f : 0.0f);
    }
    VEC2 both = controls_cmd_to_dir(CMD_FLAG_LEFT | CMD_FLAG_RIGHT | CMD_FLAG_UP | CMD_FLAG_DOWN);
    EXPECT_EQ(both.x, 0.0f);
    EXPECT_EQ(both.y, 0.0f);
}

// Rotation and the number of pads connected, with SDL's virtual joysticks.
TEST(Controls, JoyIdFollowsTheRotationAndTheConnectedPads) {
    // Once a process: SDL counts its subsystem starts in a byte.
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) {
        ASSERT_EQ(wrapper_init(), 1);
    }
    settings_defaults();
    settings[SET_PAD_ROTATION] = 1;
    wrapper_handle_events();
    ASSERT_EQ(wrapper_joy_count(), 0);
    for (int p = 0; p < NUM_PLAYERS; ++p) EXPECT_EQ(joy_id(p), -1);
    for (int i = 0; i < 2; ++i) ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0), 0);
    wrapper_handle_events();
    ASSERT_EQ(wrapper_joy_count(), 2);
    const int want[NUM_PLAYERS] = {-1, 0, 1, -1};  // players use pads 3, 0, 1, 2
    for (int p = 0; p < NUM_PLAYERS; ++p) EXPECT_EQ(joy_id(p), want[p]) << p;
    settings[SET_PAD_ROTATION] = 3;
    const int turned[NUM_PLAYERS] = {1, -1, -1, 0};  // pads 1, 2, 3, 0: the first wraps round
    for (int p = 0; p < NUM_PLAYERS; ++p) EXPECT_EQ(joy_id(p), turned[p]) << p;
    settings[SET_PAD_ROTATION] = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(joy_id(0), 0);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    wrapper_handle_events();
}

}  // namespace

namespace {
// A player number outside the four changes no setting at all.
TEST(Controls, DefaultBlockOfABadPlayerChangesNoSetting) {
    std::fill(settings, settings + SETTINGS_WORDS, 7);
    for (int player : {-1, NUM_PLAYERS}) {
        controls_default_block(player);
        EXPECT_EQ(std::count(settings, settings + SETTINGS_WORDS, 7), SETTINGS_WORDS) << player;
    }
    settings_defaults();
}

// Every block's pad follows the rotation; the answer is the last player's.
TEST(Controls, JoyBaseAnswersTheLastPlayersPad) {
    settings_defaults();
    settings[SET_PAD_ROTATION] = 1;
    EXPECT_EQ(main_update_joy_base(), NUM_PLAYERS - 2);
    EXPECT_EQ(controls_get_joyid(0), NUM_PLAYERS - 1);
    EXPECT_EQ(controls_get_joyid(NUM_PLAYERS - 1), NUM_PLAYERS - 2);
    settings_defaults();
}

// A key takes the code away from the same player's other key bindings and from
// other players' keys, never from a pad button that happens to share the number.
TEST(Controls, AKeyNeverClearsAPadButtonOfTheSameNumber) {
    settings_defaults();
    ASSERT_EQ(controls_get_mapping_mode(0, CMD_SWAP, 1), 1);
    const int button = controls_get_mapping_keyid(0, CMD_SWAP, 1);
    controls_set_mapping(0, CMD_SWAP, 0, 0, button);
    controls_set_mapping(1, CMD_UP, 0, 0, button);
    EXPECT_EQ(controls_replace_and_set_key_mapping(0, CMD_USE, 0, 0, button), 2);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_USE, 0), button);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_SWAP, 0), 0);
    EXPECT_EQ(controls_get_mapping_keyid(1, CMD_UP, 0), 0);
    EXPECT_EQ(controls_get_mapping_mode(0, CMD_SWAP, 1), 1);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_SWAP, 1), button);
    // A pad button takes the number from the player's other pad bindings only.
    controls_set_mapping(1, CMD_UP, 0, 0, 6);
    controls_replace_and_set_key_mapping(0, CMD_USE, 1, 1, 6);
    EXPECT_EQ(controls_get_mapping_keyid(1, CMD_UP, 0), 6);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_START, 1), 0);  // player 0's start was pad button 6
    settings_defaults();
}

// Every player starts with the left stick and the d-pad on, the right stick off, a dead zone of 35.
TEST(Controls, DefaultsForEveryPlayer) {
    settings_defaults();
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        EXPECT_EQ(word(p, CTRL_DEAD_ZONE), 35) << p;
        EXPECT_EQ(word(p, CTRL_LEFT_STICK), 1) << p;
        EXPECT_EQ(word(p, CTRL_RIGHT_STICK), 0) << p;
        EXPECT_EQ(word(p, CTRL_HAT), 1) << p;
    }
}

// A pad binding past the pad's buttons reads as never pressed, whatever lies beyond them.
TEST_F(ControlsPoll, APadButtonPastTheLastReadsAsUp) {
    word(0, CTRL_PAD) = 0;
    joy_state_[0].hat[0][0] = -1;
    for (int id : {static_cast<int>(JOY_BUTTONS), JOY_BUTTONS - 1}) {
        controls_set_mapping(0, CMD_ATTACK, 1, 1, id);
        joy_state_[0].buttons[JOY_BUTTONS - 1] = 1;
        EXPECT_EQ(controls_test_key(0, CMD_ATTACK, INPUT_EVENT_PRESS), id < JOY_BUTTONS ? 1 : 0) << id;
    }
    settings_defaults();
}

}  // namespace

namespace {
// A block is valid while every binding's code fits its kind: a key below the
// key codes, a pad button below the pad's buttons. The last command's second
// binding counts too; a player outside the four is never valid.
TEST(Controls, ABlockIsValidWhileEveryCodeFitsItsKind) {
    const struct {
        int kind, code;
        bool valid;
    } rows[] = {{0, 0, true},   {0, CTRL_KEY_CODES - 1, true},   {0, CTRL_KEY_CODES, false},   {0, -1, false},
                {1, 0, true},   {1, CTRL_PAD_BUTTONS - 1, true}, {1, CTRL_PAD_BUTTONS, false}, {1, -1, false}};
    for (const auto &r : rows) {
        for (int player : {1, NUM_PLAYERS - 1}) {
            controls_default_block(player);
            ASSERT_EQ(controls_block_valid(player), 1);
            int32_t &k = word(player, CTRL_BINDING_WORDS * (CMD_COUNT - 1) + 2), &code = word(player, CTRL_BINDING_WORDS * (CMD_COUNT - 1) + 3);
            k = r.kind;
            code = r.code;
            EXPECT_EQ(controls_block_valid(player), r.valid ? 1 : 0) << r.kind << " " << r.code << " " << player;
        }
    }
    EXPECT_EQ(controls_block_valid(-1), 0);
    EXPECT_EQ(controls_block_valid(NUM_PLAYERS), 0);
    settings_defaults();
}
}  // namespace

namespace {
// A player or command outside the tables reads as unbound, sets nothing and is never pressed.
TEST(Controls, ABindingOutsideTheTablesReadsAsUnbound) {
    settings_defaults();
    std::fill(std::begin(keyevent), std::end(keyevent), static_cast<uint8_t>(3));
    for (int p = 0; p < INPUT_PADS; ++p) std::fill(std::begin(joy_state_[p].buttons), std::end(joy_state_[p].buttons), 3);
    std::vector<int32_t> before(settings, settings + SETTINGS_WORDS);
    const struct {
        int player, cmd;
    } rows[] = {{0, CMD_COUNT}, {0, -1}, {-1, 0}, {-1, -1}, {NUM_PLAYERS, 0}, {NUM_PLAYERS, CMD_COUNT}, {NUM_PLAYERS - 1, CMD_COUNT}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.player << " " << r.cmd);
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(controls_get_mapping_mode(r.player, r.cmd, n), 0);
            EXPECT_EQ(controls_get_mapping_keyid(r.player, r.cmd, n), 0);
            EXPECT_EQ(controls_set_mapping(r.player, r.cmd, n, 1, 5), 0);
        }
        EXPECT_EQ(controls_test_key(r.player, r.cmd, 3), 0);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), settings));
    }
    input_init();
    settings_defaults();
}

// Replacing counts every binding it cleared: each of them once.
TEST(Controls, ReplacingCountsEachClearedBindingOnce) {
    settings_defaults();
    int unbound = 0;  // keyboard bindings of no key, any player's
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (int c = 0; c < CMD_COUNT; ++c)
            for (int n = 0; n < 2; ++n) unbound += controls_get_mapping_mode(p, c, n) == 0 && controls_get_mapping_keyid(p, c, n) == 0;
    EXPECT_EQ(controls_replace_and_set_key_mapping(1, CMD_UP, 0, 0, 0), unbound);
    settings_defaults();
    controls_set_mapping(2, CMD_USE, 1, 0, K_X);  // player 1 has X for attack
    EXPECT_EQ(controls_replace_and_set_key_mapping(0, CMD_SWAP, 0, 0, K_X), 2);
    settings_defaults();
}

// Checking the first player's keys leaves the other players' keys alone
// unless they clash, whatever the words after the first player's bindings hold.
TEST(Controls, ValidatingTheMappingsClearsOnlyClashingKeys) {
    settings_defaults();
    ASSERT_EQ(word(0, CTRL_PAD), 0);
    ASSERT_EQ(word(0, CTRL_LEFT_STICK), 1);  // a key code of 1 after the last command's words
    controls_set_mapping(2, CMD_UP, 0, 0, 1);
    controls_set_mapping(3, CMD_USE, 0, 0, K_X);  // player 1's attack key
    controls_set_mapping(0, CMD_SWAP, 1, 0, K_Q);  // a key on a second binding only
    controls_set_mapping(1, CMD_DOWN, 0, 0, K_Q);
    controls_validate_mappings();
    EXPECT_EQ(controls_get_mapping_keyid(2, CMD_UP, 0), 1);
    EXPECT_EQ(controls_get_mapping_keyid(3, CMD_USE, 0), 0);
    EXPECT_EQ(controls_get_mapping_keyid(1, CMD_DOWN, 0), 0);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_SWAP, 1), K_Q);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_ATTACK, 0), K_X);
    settings_defaults();
}
}  // namespace
