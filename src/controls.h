// Per-player control mappings, kept inside `settings` (four blocks of 77 words).
#pragma once
#include <cstdint>

#include "framework/extras/calc.h"

constexpr int NUM_PLAYERS = 4;

// Commands; slot 0 has none.
constexpr int CMD_UP = 1;
constexpr int CMD_DOWN = 2;
constexpr int CMD_LEFT = 3;
constexpr int CMD_RIGHT = 4;
constexpr int CMD_ATTACK = 5;
constexpr int CMD_USE = 6;
constexpr int CMD_SWAP = 7;
constexpr int CMD_START = 8;
constexpr int CMD_COUNT = 9;

// Bits of a polled command word.
constexpr int CMD_FLAG_ATTACK = 1;
constexpr int CMD_FLAG_SWAP = 2;
constexpr int CMD_FLAG_USE = 4;
constexpr int CMD_FLAG_START = 8;
constexpr int CMD_FLAG_MOVE = 16;
constexpr int CMD_FLAG_UP = 32;
constexpr int CMD_FLAG_LEFT = 64;
constexpr int CMD_FLAG_DOWN = 128;
constexpr int CMD_FLAG_RIGHT = 256;

// Words of a player's block.
constexpr int CTRL_BINDING_WORDS = 8;   // per command: kind, code, kind, code, 4 reserved
constexpr int CTRL_PAD = 72;            // pad record this player reads
constexpr int CTRL_LEFT_STICK = 73;
constexpr int CTRL_RIGHT_STICK = 74;
constexpr int CTRL_HAT = 75;
constexpr int CTRL_DEAD_ZONE = 76;      // percent
constexpr int CTRL_KEY_CODES = 105;     // keyboard codes 0..104 (K_COUNT)
constexpr int CTRL_PAD_BUTTONS = 104;   // pad buttons 0..103 (JOY_BUTTONS)

// --- defaults and checks
void main_controls_setup_default_mappings();  // all four blocks and the pad rotation
void controls_default_block(int player);      // one block to its defaults
int controls_block_valid(int player);         // 1 when every binding code fits its kind
void controls_validate_mappings();            // keys bound twice keep their first binding

// --- reading
int controls_test_key(int player, int cmd, int bits);  // 1 when either binding shows any of the bits
int controls_poll_all_cmds(int player, int bits, VEC2 *dir);  // the command word; dir may be null
VEC2 controls_joy_dir(int player);   // the pad's sticks and hat, dead zone applied, -1..1
int controls_joy_cmd(int player);
int controls_dir_to_cmd(float x, float y);
VEC2 controls_cmd_to_dir(int cmd_word);
int controls_get_joyid(int player);  // the block's pad number
int controls_check_any_joy_button(int player);  // first button 0..19 pressed this tick, or -1
int joy_id(int player);              // the rotated pad when it is connected, else -1

// --- editing
int controls_set_mapping(int player, int cmd, int binding, int kind, int code);
int controls_replace_and_set_key_mapping(int player, int cmd, int binding, int kind, int code);  // bindings cleared
int controls_get_mapping_mode(int player, int cmd, int binding);
int controls_get_mapping_keyid(int player, int cmd, int binding);
int main_update_joy_base();  // every block's pad from the rotation; returns player 3's
