// Character selection during a mission: each local player, with his own
// cursor, takes over a party member, leaves one, or asks for a temporary
// survivor; confirming makes the temporaries and tells the scripts about every
// character that joined or left (main event 24, run at once).
#pragma once
#include <cstdint>

struct BUTTON;
struct CHARACTER;
struct THING;

constexpr int CHARSELECT_TEMPS_MAX = 3;       // temporaries in play at most, for the extra slot
constexpr int CHARSELECT_RESUME_PAUSE = 15;   // ticks the mission holds after the pop-up
enum { CHARA_TEMP_NONE = 0, CHARA_TEMP_IN_PLAY = -1, CHARA_TEMP_LEFT = -2 };  // values of .temp

// --- module state
void charselect_reset();  // tests: no layout this tick, no picks, no leave told

// --- the pop-up
void charselect_layout();               // at most once a tick
void charselect_buttons();              // the tab's content
void charselect_process_assignments();  // the confirm: temporaries made, joins and leaves told, pop

// --- players and members
int humans_available();                  // members at the mission not played, never below 0
int player_id_from_thing(const THING *t);  // player slot + 1, 0 in none
int try_unjoin(int player);              // 1 when the slot is (now) empty, 0 refused
BUTTON *charselect_temp_slot(int player);  // the temporary slot the player picked, or null

// --- the scripts
void main_post_chara_event(CHARACTER *chara, int joined);  // event 24 at once, the stack cleaned

// --- button handlers
int32_t btn_human(BUTTON *b, int32_t msg);
int32_t btn_temp_char(BUTTON *b, int32_t msg);
