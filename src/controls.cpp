/*
 * Turns key and pad state into per-player commands through bindings that live directly in
 * `settings`, so an edit shows at the next read. Each player owns a block with two bindings per
 * command, a pad number, stick options and a dead zone. controls_test_key checks one command
 * against its bindings; controls_poll_all_cmds gathers the commands into one word and falls back
 * on controls_joy_dir for the direction. The pad rotation takes effect in the blocks only once
 * main_update_joy_base has written it into them.
 */
#include "src/controls.h"

#include <algorithm>
#include <cmath>

#include "framework/core/input.h"
#include "framework/core/wrapper.h"
#include "src/settings.h"

namespace {

int32_t *block(int player) { return &settings[SET_MAPPINGS + SET_MAPPING_BLOCK * player]; }

// Bindings fill words 0..71 of a block: CMD_USE (6) keeps its second binding's kind at 6 * 8 + 2 =
// 50 and its code at 51. Callers must have checked player and command.
int32_t *binding_word(int player, int cmd, int binding) {
    return block(player) + CTRL_BINDING_WORDS * cmd + (binding ? 2 : 0);
}

bool in_range(int player, int cmd) { return player >= 0 && player < NUM_PLAYERS && cmd >= 0 && cmd < CMD_COUNT; }

}  // namespace

void controls_default_block(int player) {
    if (player < 0 || player >= NUM_PLAYERS) return;
    int32_t *b = block(player);
    // All zero means kind 0 with key code 0, which controls_test_key takes as unbound, so what is
    // not set below has no binding.
    std::fill(b, b + SET_MAPPING_BLOCK, 0);
    if (player == 0) {
        static constexpr int32_t defaults[][2] = {{CMD_UP, K_UP},       {CMD_DOWN, K_DOWN}, {CMD_LEFT, K_LEFT},
                                              {CMD_RIGHT, K_RIGHT}, {CMD_ATTACK, K_X},  {CMD_USE, K_Z},
                                              {CMD_SWAP, K_C},      {CMD_START, K_SPACE}};
        for (const auto &k : defaults) controls_set_mapping(0, k[0], 0, 0, k[1]);
    }
    // Keys go in binding 0 and pad buttons in binding 1, so player 0 can use both at once.
    static constexpr int32_t buttons[][2] = {{CMD_ATTACK, 2}, {CMD_USE, 0}, {CMD_SWAP, 1}, {CMD_START, 6}};
    for (const auto &k : buttons) controls_set_mapping(player, k[0], 1, 1, k[1]);
    b[CTRL_PAD] = player;
    b[CTRL_LEFT_STICK] = 1;
    b[CTRL_RIGHT_STICK] = 0;
    b[CTRL_HAT] = 1;
    b[CTRL_DEAD_ZONE] = 35;
}

void main_controls_setup_default_mappings() {
    // Without rotation main_update_joy_base gives player p pad p, the same as the default blocks.
    settings[SET_PAD_ROTATION] = 0;
    for (int p = 0; p < NUM_PLAYERS; ++p) controls_default_block(p);
}

int controls_block_valid(int player) {
    if (player < 0 || player >= NUM_PLAYERS) return 0;
    for (int c = 0; c < CMD_COUNT; ++c)
        for (int n = 0; n < 2; ++n) {
            // Any non-zero kind is held to the pad limit: code 104 passes as a key and fails as a
            // button.
            const int32_t *w = binding_word(player, c, n);
            int32_t limit = w[0] == 0 ? CTRL_KEY_CODES : CTRL_PAD_BUTTONS;
            if (w[1] < 0 || w[1] >= limit) return 0;
        }
    return 1;
}

int controls_set_mapping(int player, int cmd, int binding, int kind, int code) {
    // A refused call leaves the old binding in place.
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
                // The keyboard is shared, so a key is taken from every player; a pad button is
                // cleared only within the same player.
                bool same_player = p == player && w[0] == kind;
                bool other_key = p != player && w[0] == 0 && kind == 0;
                if (same_player || other_key) {
                    w[0] = w[1] = 0;
                    ++cleared;
                }
            }
    // Set last, because the target may already hold the code and be cleared by the loop, which
    // then counts it too.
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
            // If CMD_UP and CMD_ATTACK hold the same key, the pass at CMD_UP clears both and sets
            // it on CMD_UP again, so CMD_ATTACK is already unbound when reached. Other players
            // lose the key as well.
            if (w[0] == 0) controls_replace_and_set_key_mapping(0, c, n, 0, w[1]);
        }
    for (int p = 0; p < 2; ++p) block(p)[CTRL_DEAD_ZONE] = std::clamp(block(p)[CTRL_DEAD_ZONE], 5, 99);
}

int main_update_joy_base() {
    int32_t rotation = settings[SET_PAD_ROTATION];
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        // With rotation 1 player 0 gets -1, wrapped to pad 3, and player 1 gets pad 0. The
        // subtraction is done in 64 bits so that an extreme rotation cannot overflow.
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
            // Key code 0 is unbound while pad button 0 is real, hence the different lower bounds.
            // The range checks keep stored values from indexing outside the arrays.
            if (w[1] > 0 && w[1] < K_COUNT && (keyevent[w[1]] & bits)) return 1;
        } else if (pad >= 0 && pad < INPUT_PADS && w[1] >= 0 && w[1] < JOY_BUTTONS) {
            if (joy_state_[pad].buttons[w[1]] & bits) return 1;
        }
    }
    return 0;
}

// --- polling

namespace {

// The order polling walks the commands in.
constexpr int32_t poll_table[][2] = {
    {CMD_LEFT, CMD_FLAG_LEFT},     {CMD_RIGHT, CMD_FLAG_RIGHT}, {CMD_UP, CMD_FLAG_UP},   {CMD_DOWN, CMD_FLAG_DOWN},
    {CMD_ATTACK, CMD_FLAG_ATTACK}, {CMD_SWAP, CMD_FLAG_SWAP},   {CMD_USE, CMD_FLAG_USE}, {CMD_START, CMD_FLAG_START},
};

// The player's pad record; null for a bad player or a pad number outside the records.
const JOY_STATE *pad_of(int player) {
    if (player < 0 || player >= NUM_PLAYERS) return nullptr;
    int32_t pad = block(player)[CTRL_PAD];
    return pad >= 0 && pad < INPUT_PADS ? &joy_state_[pad] : nullptr;
}

int sign_bits(float v, int positive, int negative) { return v > 0 ? positive : v < 0 ? negative : 0; }

}  // namespace

int controls_poll_all_cmds(int player, int bits, VEC2 *dir) {
    int w = 0;
    for (const auto &row : poll_table)
        if (controls_test_key(player, row[0], bits)) w |= row[1];
    // Opposite directions cancel here, yet both flags stay in the word: left and right with a
    // centred stick give 64 + 256 = 320, no CMD_FLAG_MOVE and a zero direction.
    float x = static_cast<float>((w & CMD_FLAG_RIGHT ? 1 : 0) - (w & CMD_FLAG_LEFT ? 1 : 0));
    bool up = w & CMD_FLAG_UP, down = w & CMD_FLAG_DOWN;
    float y = up && !down ? -1.0f : down && !up ? 1.0f : 0.0f;
    if (x != 0 || y != 0) {
        w |= CMD_FLAG_MOVE;
    } else {
        // The stick is read only when the bindings give no direction. `bits` does not filter it,
        // so a held stick reports its direction on every call.
        VEC2 v = controls_joy_dir(player);
        x = std::clamp(v.x, -1.0f, 1.0f);
        y = std::clamp(v.y, -1.0f, 1.0f);
        w |= sign_bits(x, CMD_FLAG_RIGHT, CMD_FLAG_LEFT) | sign_bits(y, CMD_FLAG_DOWN, CMD_FLAG_UP);
        if (x != 0 || y != 0) w |= CMD_FLAG_MOVE;
    }
    if (dir) *dir = VEC2{x, y};
    return w;
}

VEC2 controls_joy_dir(int player) {
    const JOY_STATE *pad = pad_of(player);
    if (!pad) return VEC2{0, 0};  // an absent pad reads as all zero
    const int32_t *b = block(player);
    int32_t percent = b[CTRL_DEAD_ZONE];
    float d = percent < 5 ? 0.05f : percent < 99 ? static_cast<float>(percent) / 100.0f : 0.99f;
    float x = 0, y = 0;
    // Enabled sources are summed before the dead zone is applied: two sticks at 0.2 each make 0.4
    // and pass a dead zone of 35 percent.
    if (b[CTRL_LEFT_STICK]) x += pad->axis[0], y += pad->axis[1];
    if (b[CTRL_RIGHT_STICK]) x += pad->axis[2], y += pad->axis[3];
    if (b[CTRL_HAT]) x += pad->hat[0][0], y += pad->hat[0][1];
    // NaN fails every comparison: it reads as no movement.
    if (!(std::fabs(x) > d)) x = 0;
    if (!(std::fabs(y) > d)) y = 0;
    // Values past the dead zone are not rescaled, so 0.4 stays 0.4.
    return VEC2{std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f)};
}

int controls_dir_to_cmd(float x, float y) {
    // For (0.5, -1) this gives right 256, up 32 and move 16, or 304; y grows downwards.
    int w = sign_bits(x, CMD_FLAG_RIGHT, CMD_FLAG_LEFT) | sign_bits(y, CMD_FLAG_DOWN, CMD_FLAG_UP);
    return w ? w | CMD_FLAG_MOVE : 0;
}

int controls_joy_cmd(int player) {
    VEC2 v = controls_joy_dir(player);
    return controls_dir_to_cmd(v.x, v.y);
}

VEC2 controls_cmd_to_dir(int cmd_word) {
    // A diagonal is not normalised: right and up give (1, -1).
    return VEC2{static_cast<float>((cmd_word & CMD_FLAG_RIGHT ? 1 : 0) - (cmd_word & CMD_FLAG_LEFT ? 1 : 0)),
                static_cast<float>((cmd_word & CMD_FLAG_DOWN ? 1 : 0) - (cmd_word & CMD_FLAG_UP ? 1 : 0))};
}

// --- pads

int controls_get_joyid(int player) {
    return player >= 0 && player < NUM_PLAYERS ? block(player)[CTRL_PAD] : 0;
}

int controls_check_any_joy_button(int player) {
    const JOY_STATE *pad = pad_of(player);
    if (!pad) return -1;
    // The lowest pressed button wins; -1 stands both for none pressed and for no pad record.
    for (int k = 0; k < 20; ++k)
        if (pad->buttons[k] & INPUT_EVENT_PRESS) return k;
    return -1;
}

int joy_id(int player) {
    int connected = wrapper_joy_count();
    if (connected <= 0) return -1;
    // Works from the rotation itself, not the block's pad number. With two pads connected and
    // rotation 1, player 1 gets pad 0 and player 0 gets pad 3, which is not connected, so -1.
    int64_t pad = (static_cast<int64_t>(player) - settings[SET_PAD_ROTATION]) % NUM_PLAYERS;
    if (pad < 0) pad += NUM_PLAYERS;
    return pad < connected ? static_cast<int>(pad) : -1;
}
