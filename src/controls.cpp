#include "src/controls.h"

#include <algorithm>

#include "framework/core/input.h"
#include "src/settings.h"

namespace {

int32_t *block(int player) { return &settings[SET_MAPPINGS + SET_MAPPING_BLOCK * player]; }

int32_t *binding_word(int player, int cmd, int binding) {
    return block(player) + CTRL_BINDING_WORDS * cmd + (binding ? 2 : 0);
}

bool in_range(int player, int cmd) { return player >= 0 && player < NUM_PLAYERS && cmd >= 0 && cmd < CMD_COUNT; }

}  // namespace

void controls_default_block(int player) {
    if (player < 0 || player >= NUM_PLAYERS) return;
    int32_t *b = block(player);
    std::fill(b, b + SET_MAPPING_BLOCK, 0);
    if (player == 0) {
        static constexpr int32_t defaults[][2] = {{CMD_UP, K_UP},       {CMD_DOWN, K_DOWN}, {CMD_LEFT, K_LEFT},
                                              {CMD_RIGHT, K_RIGHT}, {CMD_ATTACK, K_X},  {CMD_USE, K_Z},
                                              {CMD_SWAP, K_C},      {CMD_START, K_SPACE}};
        for (const auto &k : defaults) controls_set_mapping(0, k[0], 0, 0, k[1]);
    }
    static constexpr int32_t buttons[][2] = {{CMD_ATTACK, 2}, {CMD_USE, 0}, {CMD_SWAP, 1}, {CMD_START, 6}};
    for (const auto &k : buttons) controls_set_mapping(player, k[0], 1, 1, k[1]);
    b[CTRL_PAD] = player;
    b[CTRL_LEFT_STICK] = 1;
    b[CTRL_RIGHT_STICK] = 0;
    b[CTRL_HAT] = 1;
    b[CTRL_DEAD_ZONE] = 35;
}

void main_controls_setup_default_mappings() {
    settings[SET_PAD_ROTATION] = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) controls_default_block(p);
}

int controls_block_valid(int player) {
    if (player < 0 || player >= NUM_PLAYERS) return 0;
    for (int c = 0; c < CMD_COUNT; ++c)
        for (int n = 0; n < 2; ++n) {
            const int32_t *w = binding_word(player, c, n);
            int32_t limit = w[0] == 0 ? CTRL_KEY_CODES : CTRL_PAD_BUTTONS;
            if (w[1] < 0 || w[1] >= limit) return 0;
        }
    return 1;
}

int controls_set_mapping(int player, int cmd, int binding, int kind, int code) {
    if (!in_range(player, cmd) || code < 0) return 0;
    int32_t *w = binding_word(player, cmd, binding);
    w[0] = kind;
    w[1] = code;
    return 1;
}

int controls_replace_and_set_key_mapping(int player, int cmd, int binding, int kind, int code) {
    int cleared = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p)
        for (int c = 0; c < CMD_COUNT; ++c)
            for (int n = 0; n < 2; ++n) {
                int32_t *w = binding_word(p, c, n);
                if (w[1] != code) continue;
                bool same_player = p == player && w[0] == kind;
                bool other_key = p != player && w[0] == 0 && kind == 0;
                if (same_player || other_key) {
                    w[0] = w[1] = 0;
                    ++cleared;
                }
            }
    controls_set_mapping(player, cmd, binding, kind, code);
    return cleared;
}

int controls_get_mapping_mode(int player, int cmd, int binding) {
    return in_range(player, cmd) ? binding_word(player, cmd, binding)[0] : 0;
}

int controls_get_mapping_keyid(int player, int cmd, int binding) {
    return in_range(player, cmd) ? binding_word(player, cmd, binding)[1] : 0;
}

void controls_validate_mappings() {
    for (int c = 0; c < CMD_COUNT; ++c)
        for (int n = 0; n < 2; ++n) {
            int32_t *w = binding_word(0, c, n);
            if (w[0] == 0) controls_replace_and_set_key_mapping(0, c, n, 0, w[1]);
        }
    for (int p = 0; p < 2; ++p) block(p)[CTRL_DEAD_ZONE] = std::clamp(block(p)[CTRL_DEAD_ZONE], 5, 99);
}

int main_update_joy_base() {
    int32_t rotation = settings[SET_PAD_ROTATION];
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        int64_t pad = (static_cast<int64_t>(p) - rotation) % NUM_PLAYERS;
        block(p)[CTRL_PAD] = static_cast<int32_t>(pad < 0 ? pad + NUM_PLAYERS : pad);
    }
    return block(NUM_PLAYERS - 1)[CTRL_PAD];
}

int controls_test_key(int player, int cmd, int bits) {
    if (!in_range(player, cmd)) return 0;
    int32_t pad = block(player)[CTRL_PAD];
    for (int n = 0; n < 2; ++n) {
        const int32_t *w = binding_word(player, cmd, n);
        if (w[0] == 0) {
            if (w[1] > 0 && w[1] < K_COUNT && (keyevent[w[1]] & bits)) return 1;
        } else if (pad >= 0 && pad < INPUT_PADS && w[1] >= 0 && w[1] < JOY_BUTTONS) {
            if (joy_state_[pad].buttons[w[1]] & bits) return 1;
        }
    }
    return 0;
}
