// Platform layer: the only code that talks to SDL2 for the window, the GL context,
// events, pads, clipboard, cursor and the clock.
#pragma once
#include <cstdint>

struct SDL_Window;
struct SDL_Thread;
struct JOY_STATE;

enum { WRAPPER_PAD_SLOTS = 8 };

// --- life
int wrapper_init();   // SDL subsystems, pad slots cleared; returns 1
void wrapper_exit();  // audio, pads, window, SDL
// 1: the process ends after the next wrapper_exit, which then leaves the audio
// device silenced and open for the system to close (wrapper_sound_leave_open),
// and with it SDL's audio subsystem.
void wrapper_set_process_ending(int flag);

// --- window and GL context
int wrapper_set_graphics(int w, int h, int ignored, int mode);  // 0 size takes the desktop's; 1, or -1 when no window or context
int wrapper_set_fullscreen(int mode);  // only a change between window and fullscreen does anything
int wrapper_fullscreen();              // 0 window, 1 desktop fullscreen, 2 mode change
int wrapper_display_w();
int wrapper_display_h();
int wrapper_desktop_w();
int wrapper_desktop_h();
void wrapper_set_display_size(int w, int h);  // window size as the drawing code sees it (tests)
SDL_Window *wrapper_window();                  // null until the first graphics set-up
void wrapper_flip_screen();
void wrapper_reset_opengl_matrix(float w, float h);  // 0 means the window's size
void wrapper_set_window_title(const char *text);
void wrapper_show_cursor(int flag);

// --- events and pads
void wrapper_handle_events();  // once per logic tick: pad slots, then every pending event
// SIGTERM or SIGINT once one asked the program to end since wrapper_init (each
// pump then quits), else 0. The handler stays to the process's end.
int wrapper_end_signal();
int wrapper_joy_count();       // joystick devices seen at the last pump
JOY_STATE *wrapper_check_joy(int pad);               // null outside 0..7
const char *wrapper_joy_name(int pad);               // "???" for no pad
const char *wrapper_joy_button_name(int pad, int button);  // shared buffer
int wrapper_load_joystick_mappings(const char *path);      // mappings added, -1 when unreadable
int wrapper_key_code(int32_t sdl_keycode);                 // K_ code of an SDL key symbol, 0 when none

// --- clock
double wrapper_get_seconds();
int32_t wrapper_get_ticks(float rate);  // milliseconds * rate / 1000, truncated, low 32 bits
int wrapper_set_logic_rate(uint32_t rate);  // 0: accepted
void wrapper_yield();                   // sleeps 1 ms
void wrapper_delay(double seconds);
typedef uint64_t (*WRAPPER_MS_CLOCK)();
void wrapper_set_ms_clock(WRAPPER_MS_CLOCK clock);  // null: SDL's millisecond counter

// --- clipboard and the outside world
void wrapper_set_clipboard_text(const char *text);
void wrapper_copy_data_to_clipboard(int kind, const char *text, int length);
char *wrapper_clipboard_text();  // caller frees with SDL_free
int wrapper_is_clipboard_text();
int wrapper_copy_file_to_clipboard();  // -1: not supported
int wrapper_open_url(int ignored, const char *url);  // the launcher's status; no shell involved
SDL_Thread *wrapper_run_thread(int (*fn)(void *), void *data);

// --- optional platform calls (none on this platform)
typedef void (*WRAPPER_CALL_DONE)(int result);
typedef int (*WRAPPER_CALL_FUNC)(const char *command, int count, const char **args, WRAPPER_CALL_DONE done);
void wrapper_call_set_func(WRAPPER_CALL_FUNC fn);
int wrapper_call_ex(const char *command, int count, const char **args, WRAPPER_CALL_DONE done);
int wrapper_call();
int wrapper_tweet_start();
int wrapper_tweet_add_text(const char *text);
int wrapper_tweet_add_url(const char *url);
int wrapper_tweet_finish();
void wrapper_start_audio_stream();
void wrapper_stop_audio_stream();
