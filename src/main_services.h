// Small shell services: interface sounds with their rate limits, GUI and
// camera rumble, the camera's easing, the 8 mm film effect, local clock
// values and the moon phase, the byte hash, random first names, the build
// stamp and key tests. Main thread only.
#pragma once
#include <cstdint>
#include <ctime>

struct BUTTON;
struct SYNTH_EFFECT_STATE;

// The view the mission and title screens move and the world code reads. Zeroed at
// start-up; the room editor zeroes the first nine words.
struct CAMERA {
    float x, y;                // the view centre
    float motion_x, motion_y;  // zeroed when the leader follows a link
    float shake;               // strength, decays by shake_decay each step
    float shake_decay;
    float spare[3];
};
extern CAMERA camera;

extern float gui_rumble;        // strength of the buttons' jitter
extern float gui_rumble_decay;  // 0..0.99 a frame
extern int gui_rumble_reset;    // set for the one frame after the jitter died out
extern float fuzz_factor;       // 0..1, colour factor of the film grain
extern const char *assert_msg_;  // names the check the code is about to rely on

// --- module state (tests)
void main_services_reset();  // rumble, camera, rate limits, hash position, name buffer, clock
void main_services_set_clock(std::time_t (*now)());  // the clock's seconds; null: the system's

// --- interface sounds; each returns the slot it started, null when it stayed silent
SYNTH_EFFECT_STATE *bleep(float pitch);
SYNTH_EFFECT_STATE *blip(float pitch);
SYNTH_EFFECT_STATE *err_bleep();   // console flag on, 60 ticks apart
SYNTH_EFFECT_STATE *warn_bleep();  // console flag on, 60 ticks apart
SYNTH_EFFECT_STATE *err_buzz();    // console flag on, 30 ticks apart
SYNTH_EFFECT_STATE *main_pause_dingle_ex(float n);
SYNTH_EFFECT_STATE *main_pause_dingle();
int toggle(int32_t *cell);  // flips 0 <-> 1 with a pip; the new value

// --- rumble and camera
void main_rumble_gui(float strength, float decay);
void main_rumble_gui_tick();  // once a frame
void main_bite_rumble();
void main_rumble_camera(float amount, float decay);
void main_update_camera(float tx, float ty, float rx, float ry, int clamp);
void main_scroll_swap(BUTTON *a, BUTTON *b);  // each drawn where the other stands, sliding back

// --- film
void main_do_8mm(int chance);
void main_set_fuzz_factor(float value);

// --- local clock; 0 when the local time is unavailable
int current_hour();
int current_min();
int current_sec();
int current_week_day();   // 0 Sunday
int current_month();      // 0 January
int current_month_day();  // 1..31
int current_year_day();   // 0..365
int current_year();       // since 1900
int current_is_dst();
const char *current_ascii_time();  // asctime text with its line feed; "?" when unavailable
float time_scale();                // share of the local day gone
int lunar_phase(int32_t year, int32_t yday);  // 0 new .. 4 full .. 7
int current_lunar_phase();

// --- other services
uint32_t hash1way(const void *data, int32_t length, uint32_t seed);  // null data resets the position
const char *main_rnd_name(uint32_t seed, int female);  // static buffer; "" without a list
const char *main_build_stamp();  // e.g. MAR-18-2021.10.08, in the upper-case buffer
const char *main_build_stamp_from(const char *date, const char *time);  // __DATE__, __TIME__ forms
void main_new_to_char_maker();
int keydown(int key);  // pressed this tick
int keyup(int key);    // released this tick
int keyshift();
int keyctrl();
void main_set_global_echo(int mode, float delay, float decay);
void main_particles_update();
int main_mfi_controllers_connected();
int main_should_show_cursor();  // 1 unless touch controls are on
const char *main_last_assert_msg();
int32_t draw_character_head(BUTTON *b, int32_t msg);  // image drawer: the head of character `image`
