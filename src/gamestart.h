// The game-start set-up: a three-tab pop-up over the title ("Leader", "Buddy",
// "Game Mode") where the players pick the leader and the buddy (custom records
// 255 and 254), whether to go without the buddy, and the game mode; its main
// button starts the new game.
#pragma once
#include <cstdint>

constexpr int GAMESTART_PAGE = 6;  // modes on one grid page

// --- module state
void gamestart_reset();  // tests: grid view of page 0, mode 0 shown, the pair not rolled yet

// --- the pop-up
void gamestart_go();              // asks for the saved slots, then opens the set-up
void gamestart_layout();          // the pop-up's layout
void gamestart_refresh_layout();  // the layout again, after a mode button's action

// --- tab contents
void leader_layout();
void buddy_layout();
void mode_layout();
void char_layout(int id);  // 255 the leader, 254 the buddy
void gamemode_layout();

// --- reading (tests and drawing)
int gamestart_grid_mode();        // 1 the grid of modes, 0 one mode's description
int gamestart_grid_start();       // the first mode on the grid page
int gamestart_last_mode_clicked();
int gamestart_selected_mode();    // the session's mode, clamped into the table
