// The shell: the run-wide `session` record, the screen-state stack, the main
// event queue and the per-frame update every button screen calls.
#pragma once
#include <cstdint>
#include <type_traits>

#include "src/character.h"

struct STATE;
struct BUTTON;

// --- main events, queued by any module and handed to the scripts once a frame
enum {
    MAIN_EVENT_NEW = 1,
    MAIN_EVENT_DO_TITLE = 2,
    MAIN_EVENT_DO_OPTIONS = 3,
    MAIN_EVENT_DO_SELECT = 4,
    MAIN_EVENT_DO_INFO = 5,
    MAIN_EVENT_DO_ESC = 6,
    MAIN_EVENT_DO_QUIT = 7,
    MAIN_EVENT_DO_SAVE = 8,
    MAIN_EVENT_DO_LOAD = 9,
    MAIN_EVENT_LOADED = 10,
    MAIN_EVENT_DO_LOAD_CUSTCHARS = 11,
    MAIN_EVENT_DO_SAVE_CUSTCHARS = 12,
    MAIN_EVENT_DO_PROCESSING = 13,
    MAIN_EVENT_PREMISSION_CHECK = 14,
    MAIN_EVENT_MISSION_SETUP = 15,
    MAIN_EVENT_MISSION_START = 16,
    MAIN_EVENT_MISSION_TICK = 17,
    MAIN_EVENT_MISSION_PERIODIC = 18,
    MAIN_EVENT_MISSION_EDGE_LEAVE = 19,
    MAIN_EVENT_MISSION_LOCATION_LEAVE = 20,
    MAIN_EVENT_MISSION_CHANGE_MAP_VIEW = 21,
    MAIN_EVENT_MISSION_KILLED = 22,
    MAIN_EVENT_MISSION_ORDERS = 23,
    MAIN_EVENT_MISSION_CHARACTER = 24,
    MAIN_EVENT_MISSION_CHARACTER_THING_EVENT = 25,
    MAIN_EVENT_MISSION_BUDDY_OFFMAP = 26,
    MAIN_EVENT_MISSION_END = 27,
    MAIN_EVENT_MISSION_SUNRISE = 28,
    MAIN_EVENT_MISSION_NOON = 29,
    MAIN_EVENT_MISSION_SUNSET = 30,
    MAIN_EVENT_MISSION_DUSK = 31,
    MAIN_EVENT_MISSION_NIGHTFALL = 32,
    MAIN_EVENT_CYOA_START = 33,
    MAIN_EVENT_CYOA_RESUME = 34,
    MAIN_EVENT_CYOA_END = 35,
    MAIN_EVENT_DRIVING_START = 36,
    MAIN_EVENT_DRIVING_RESUME = 37,
    MAIN_EVENT_DRIVING_TICK = 38,
    MAIN_EVENT_DRIVING_PERIODIC = 39,
    MAIN_EVENT_DRIVING_END = 40,
    MAIN_EVENT_SOCIAL_MOMENT = 41,
    MAIN_EVENT_TEXTFILL = 42,
    MAIN_EVENT_COUNT = 43,
};

constexpr int MAIN_EVENT_QUEUE_SIZE = 128;
constexpr int MAIN_STATE_STACK_SIZE = 20;
constexpr int MAIN_HOTKEYS = 10;
constexpr int MAIN_NEWS_BUTTONS = 3;
constexpr int MAIN_CUSTOM_CHARS = 256;
constexpr int MAIN_CHARACTER_BYTES = 736;  // one CHARACTER record
static_assert(sizeof(CHARACTER) == MAIN_CHARACTER_BYTES && MAIN_CUSTOM_CHARS == CHARACTERS_MAX);
constexpr int MAIN_CLICK_GUARD_TICKS = 2;  // clicks wait this long after a switch
constexpr int TEXTFILL_VEHICLE_TAB = 1, TEXTFILL_STATS_TAB = 2, TEXTFILL_LOOT_TAB = 3;

struct MAIN_EVENT {
    int32_t event;  // MAIN_EVENT_ number; 0 is skipped
    int32_t value;  // kept, never read by the delivery
};

struct NEWS_BUTTON {
    char text[40];
    int32_t disable;
    int32_t value;
    uint32_t handler;  // word handle
};

struct PET_BANK {
    int32_t first_id;     // first sprite id of the sheet
    int32_t count;        // sprites in it
    int32_t per_pet;      // 21
    int32_t pets;
};

// The run-wide record: zeroed once at start-up, never freed. Word handles are
// 32-bit handles of the script system.
struct SESSION {
    int8_t save_slot;                 // "saveslot"
    char room_file[256];              // the room file the room words read
    uint32_t main_event_handle;       // word handle: the scripts' main-event word
    uint32_t error_handle;            // word handle run after each script error report
    uint32_t stack_handle;            // word handle
    int32_t main_event_period;        // the road's periodic event, ticks
    int32_t main_event_countdown;
    int32_t ticksim;                  // ticks to simulate at the next mission update
    int32_t blurb_speed;
    int32_t touch_controls;
    int32_t quit_button_mode;
    int32_t console;                  // debug console mode: debug keys and error bleeps
    int32_t console_clr_mode;
    float console_clr_r, console_clr_g, console_clr_b;
    int32_t premission_check;
    int32_t killed_countdown;
    int32_t refresh_layout;           // the next adjust_layout reports 1
    float grapple_strength;
    int32_t wipe, fade_to, fade_count;
    float fade_clr_r, fade_clr_g, fade_clr_b;
    float bg[4];                      // button background, RGBA
    float bg_hi[4];                   // highlighted button background
    int32_t vehicle_default_cyoa, zombie_default_events, human_default_events, item_default_events;
    char menu_info_text[40];
    int32_t news_enable;
    char news_title[40];
    char news_bigbox_text[120];
    int32_t newsbox_disable, newsbox_ticker_dur, newsbox_ticker_state;
    uint32_t newsbox_ticker_handler;  // word handle
    NEWS_BUTTON news_btn[MAIN_NEWS_BUTTONS];
    MAIN_EVENT main_events[MAIN_EVENT_QUEUE_SIZE];
    int32_t main_event_count;         // entries waiting
    int32_t main_event_pause;         // stops the road's periodic events
    int32_t global_delay;             // the game is paused while non-zero
    int32_t textpad_echo;             // console output also goes to the text pad while non-zero; -1 after an abort
    int32_t hud_off, effects_off;
    int32_t male_hattables, female_hattables;
    int32_t unlock_extra_hats, unlock_extra_hair, unlock_extra_heads, unlock_extra_bodies, unlock_extra_glasses,
        unlock_extra_beards;
    int32_t skin_roll_max;
    int32_t zombie_min_heads, zombie_min_bodies, zombie_max_heads, zombie_max_bodies;
    uint32_t hotkeys[MAIN_HOTKEYS];   // word handles run by Ctrl and a digit
    alignas(8) CHARACTER custom_chars[MAIN_CUSTOM_CHARS];  // the custom-character pool
    int32_t solo_start, gamemode_start;
    PET_BANK pet_banks[3];
    int32_t mappings_loaded;          // controller mappings read at start-up, -1 when none
    int32_t debug_load_delay, debug_no_focus_pause;
};
static_assert(std::is_trivially_copyable_v<SESSION> && std::is_standard_layout_v<SESSION>);

// Zeroed once at start-up (main_session_reset), then given its defaults;
// lives until exit, across games and reboots. Holds the custom-character pool.
extern SESSION session;

// --- the session record
void main_session_reset();  // zeroes it; start-up then fills its defaults

// --- the main event queue
int main_trigger_event(int32_t event);                    // 1 when queued, 0 when 128 wait
int main_trigger_event_ex(int32_t event, int32_t value);
void main_deliver_events();  // hands every queued event to the scripts, those posted meanwhile too
void main_deliver_save_events();  // at shut-down: only the queued saves reach the scripts, the rest is dropped
void main_post_textfill_event(int32_t tab);  // to the scripts at once, not queued
int main_do_esc_event();     // DO_ESC unless no_esc; returns no_esc
int main_do_quit_event();    // DO_QUIT unless no_esc; returns no_esc

// --- script handles
void main_register_event_handle(uint32_t handle);
void main_register_error_handle(uint32_t handle);
void main_register_stack_handle(uint32_t handle);
void main_register_hotkey_script(int index, uint32_t handle);  // 0..9; others ignored

// --- screen states
void main_state_switch(STATE *s);   // stamps the tick, re-enables cursors, drops edit focus and no_esc
STATE *main_state_push(STATE *s);   // returns the covered state; null when s is already current or the stack is full
STATE *main_state_pop();            // returns the state left; an empty stack goes to the title
void main_state_reset_stack();
STATE *main_state_stack_bottom();
STATE *main_state_stack_at(int i);  // entry i below the current state, 0 the bottom; null outside
int main_state_index();             // entries beneath the current state
void main_state_set_index(int32_t index);  // the script word "state_index!": clamped to 0..19, one entry left free
int main_state_render_stack();      // the state beneath the top, once a tick
int main_state_render_stack_bottom();  // the bottom state, once a tick, unless it is the top
// 1 while one of those two draws a state beneath the top one: such a state keeps
// the pen's colour it is given (the screen above dims it so) instead of white.
int main_state_rendering_beneath();
void main_state_delayed_func(void (*fn)());  // run once after the next event delivery
void main_set_title_state(STATE *s);  // where an empty pop lands
void main_set_console_state(STATE *s);

// --- requests for the next frame
void main_do_start_new();         // the game's character pool, the road start and MAIN_EVENT_NEW
void main_do_gamestart_layout();  // opens the game-start pop-up
void main_do_gogo();             // next frame: a fresh game and scripts, then the road
int main_road_start_pending();  // a road start waits for the next frame (the LOADING screen)
void main_do_sys_reset();        // next frame: a fresh game and scripts, then the title
void main_do_console_open();
void main_do_console_close();
int main_console_popup();         // 1 open, -1 close at the next frame, 0 nothing asked
void main_console_popup_clear();
// One sound request is kept for the next frame; a later one replaces it.
void defer_warn_bleep();
void defer_err_bleep();
void defer_err_buzz();

// --- the default buttons and the command checks
void main_set_default_start_button(BUTTON *b);  // clicked by the start command
void main_set_default_back_button(BUTTON *b);   // clicked by ESC
BUTTON *main_default_back_button();
void main_set_buttons_box_from_button(BUTTON *b);  // the layout box to the button's hit box, as window fractions
int main_check_start_button(int player);  // the player's start command pressed this tick
int main_check_anycmd();                  // player 0's attack, swap, use or start, or ENTER or SPACE

// --- flags
void main_set_edit_focus(BUTTON *b);  // null drops the focus
BUTTON *main_edit_focus();            // the edit field that has the keyboard, or null
int main_no_esc(int flag);
int main_is_no_esc();
int main_pause(int flag);
int main_is_paused();

// --- the per-frame update: returns 1 when screens must lay out again
int main_update_with_buttons(int pointers);
int main_click_allowed();           // 2 ticks have passed since the last switch
int main_do_click(int x, int y, int kind);  // 1 when delivered
extern int32_t game_ticks;          // the pausable game clock
extern int screen_touch;            // pointer releases this frame
extern float mouse[2];
extern int mouse_click, mouse_click_mid, mouse_click_right, mouse_down, mouse_down_right;

// --- tests
void main_reset();  // the session, the stack, the requests and the flags
