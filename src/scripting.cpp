#include "src/scripting.h"

#include <SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "forth/fhash.h"
#include "framework/core/error.h"
#include "framework/core/rnd.h"
#include "framework/core/sine.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "framework/extras/calc.h"
#include "framework/extras/particles.h"
#include "src/app.h"
#include "src/console.h"
#include "src/error_state.h"
#include "src/forth_global.h"
#include "src/forth_global_fields.h"
#include "src/forth_global_prelude.h"
#include "src/forth_global_text.h"
#include "src/game.h"
#include "src/main.h"
#include "src/main_services.h"
#include "src/main_title.h"
#include "src/main_text.h"
#include "src/map.h"
#include "src/scripting_general.h"
#include "src/sounds.h"
#include "src/thing.h"
#include "src/thing_move.h"

// Used before its definition below.
static int script_load(const char *path);

namespace {

fs_system script_sys;   // the game's one system; lives from start-up to exit
// Systems replaced by a reboot, oldest first. Kept whole, because handles in
// game records still run their words; freed at exit.
std::vector<fs_system *> retired;

int init_ = 0;          // 1 from the first successful boot on
void (*event_tap)(int32_t event) = nullptr;  // tests: sees every main event delivered
int32_t err_state = 0;  // code of the last reported error
int prompt_on_ = 1;
int error_handle_depth = 0;  // the error handle runs at most once per report chain
void (*console_tap)(const char *, size_t) = nullptr;
uint32_t glitch_seed = 0x2545F491u;  // touched only by the audio thread

// --- output: the console, and the text pad while its echo is on

void console_out(const char *text, size_t length) {
    console_write("%.*s", static_cast<int>(length), text);
    if (console_tap) console_tap(text, length);
}

void pad_out(const char *text, size_t length) {
    std::string copy(text, length);
    main_textpad_append(copy.c_str());
}

void host_write(const char *text, size_t length) {
    if (!text || !length) return;
    console_out(text, length);
    if (session.textpad_echo) pad_out(text, length);
}

void host_puts(const char *text) {
    if (text) host_write(text, std::strlen(text));
}

// Formats (at most 8,191 bytes) and hands the text to out.
__attribute__((format(printf, 2, 0))) void vprint(void (*out)(const char *, size_t), const char *format, va_list ap) {
    char buf[SCRIPT_TEXT_MAX];
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    if (n > 0) out(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

__attribute__((format(printf, 1, 2))) void host_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vprint(host_write, format, ap);
    va_end(ap);
}

// --- the interface the script system reaches the game through

void hook_console(void *, const char *text, size_t length) { console_out(text, length); }
void hook_textpad(void *, const char *text, size_t length) { pad_out(text, length); }
int hook_echo(void *) { return session.textpad_echo; }
void hook_bleep(void *, int kind) {
    if (kind == FS_BLEEP_WARN) defer_warn_bleep();
    else if (kind == FS_BLEEP_BUZZ) defer_err_buzz();
    else defer_err_bleep();
}
int32_t hook_zov_ticks(void *) { return zov_ticks.load(); }
int32_t hook_game_ticks(void *) { return game_ticks; }
double hook_seconds(void *) { return zov_seconds(); }
void hook_open_url(void *, const char *url) { wrapper_open_url(0, url); }

// Steps of an abort before the raise: the message waits in the pad for the report.
std::string last_abort;  // the message of the last abort, until the next run starts
void abort_message(const char *message) {
    last_abort = message ? message : "";
    if (session.textpad_echo == 0) {
        main_textpad_reset();
        session.textpad_echo = -1;
    }
    host_puts("\363ERROR: ");
    host_puts(message);
}
void hook_abort(void *, fs_system *, const char *message) { abort_message(message); }
// A quit (the window closed) waits in SDL's queue while a script runs:
// peeked, not taken, so the frame loop still sees it and ends; SIGTERM and
// SIGINT are the wrapper's flag. The saves made at shut-down run under that
// same quit, and only the time bound.
int hook_interrupted(void *) {
    if (zov_is_quit() || wrapper_end_signal()) return !app_is_exiting();
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
    SDL_PumpEvents();
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

const ForthHost game_host = {
    nullptr, hook_console, hook_textpad, hook_echo, hook_bleep, hook_zov_ticks, hook_game_ticks, hook_seconds,
    nullptr, hook_open_url, hook_abort, hook_interrupted,
};

// --- text that would not fit is never run: a cut definition stays open

int refuse_cut(const char *what, int length, int limit) {
    ERR_LOG(ERR_CODE_SURVIVED, "script text cut");
    defer_err_bleep();
    script_abort("%s: script text of %d bytes is longer than %d, not run.\n", what, length, limit - 1);
    return FS_ERR_OUT_OF_BOUNDS;
}

// Formats into buf; false (and reported) when the text would be cut.
__attribute__((format(printf, 4, 5))) bool format_whole(char *buf, int size, const char *what, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, static_cast<size_t>(size), format, ap);
    va_end(ap);
    if (n < 0 || n >= size) {
        refuse_cut(what, n, size);
        return false;
    }
    return true;
}

int run_text(const char *text, bool prompt_off) {
    if (prompt_off) prompt_on_ = 0;
    int r = script_do_input(text);
    if (prompt_off) prompt_on_ = 1;
    return r;
}

void free_system(fs_system *s) {
    if (s->dict) fs_sys_exit(s);
}

void free_retired() {
    // Newest first: a newer system may hold references to older words, never the reverse.
    for (auto it = retired.rbegin(); it != retired.rend(); ++it) {
        free_system(*it);
        delete *it;
    }
    retired.clear();
}

// The raw-audio hook while the scripts reboot: the reboot is heard as noise.
void glitchforth(int16_t *buffer, int frames, int) {
    for (int i = 0; i < frames * 2; ++i) buffer[i] = static_cast<int16_t>(mrand_ex(&glitch_seed) >> 3);
}

// Records the field words may reach, by user index; the others come with their modules.
const struct { int32_t user; int32_t bytes; } record_sizes[] = {
    {FORTH_USERTYPE_THING, static_cast<int32_t>(sizeof(THING))},
    {2, MAIN_CHARACTER_BYTES},
    {3, static_cast<int32_t>(sizeof(SYNTH_EFFECT_STATE))},
    {FORTH_USERTYPE_TILE, static_cast<int32_t>(sizeof(TILE))},
    {5, static_cast<int32_t>(sizeof(CHARACTER_MOD))},
    {6, static_cast<int32_t>(sizeof(PARTICLE))},
};

// --- the host's own words

void word_typechk(fs_system *sys) { forth_word_typechk(sys); }
void word_gogo(fs_system *) { main_do_gogo(); }
void word_gogogo(fs_system *) {
    main_state_switch(&main_state);
    main_do_gogo();
    main_trigger_event(MAIN_EVENT_NEW);
}

const fs_func_row restart_words[] = {
    {"gogo", word_gogo, 0},
    {"gogogo", word_gogogo, 0},
};

// --- the error report

// The log file holds text only: the console's colour and effect codes
// (bytes 0xF0 and up) that the report carries are left out of it.
void append_log_text(const char *pad) {
    std::string text;
    for (const char *c = pad; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0xF0) text += *c;
    error_append_logfile(text.c_str());
}

void report_error(fs_system *sys, int result) {
    session.fade_to = 0;
    session.fade_count = 0;
    if (session.textpad_echo >= 0) {
        main_textpad_reset();
        ++session.textpad_echo;
    } else {
        session.textpad_echo = 1;  // an abort message is waiting in the pad
    }
    int32_t line = fs_get_current_line_number(sys);
    std::string token = fs_get_last_token(sys);
    if (result == FS_ERR_USER) {
        if (token != "<no token>") host_printf("  at \" %s \"", token.c_str());
    } else {
        host_puts("\n");
        std::string name = fs_get_result_string(sys, result);
        host_printf("\363ERROR: %s at \" %s \"", name.c_str(), token.c_str());
    }
    if (sys->current) host_printf(" in %s", dict_get_name(sys->current));
    if (line != 0) host_printf(" on line %d,", line);
    host_puts(" stack: ");
    forth_report_stacks(sys);
    fs_reset(sys);
    defer_err_buzz();
    err_state = result;
    if (session.error_handle && error_handle_depth == 0) {
        ++error_handle_depth;
        int r = script_do_handle(session.error_handle);
        --error_handle_depth;
        if (r >= 0 || r == SCRIPT_NULL_HANDLE) err_state = result;  // the report's code stands unless the handle failed too
    }
    if (session.console) {
        main_do_console_open();
        append_log_text(main_textpad());
        err_buzz();
    } else {
        append_log_text(main_textpad());
    }
}

}  // namespace

// ---------------------------------------------------------------- life

int script_init() {
    if (script_sys.running) {
        // A reboot from inside a run would pull the system out from under it.
        ERR_LOG(ERR_CODE_SURVIVED, "!script_sys.running");
        return FS_ERR_ABORTED;
    }
    session.textpad_echo = 0;
    console_clear_input();
    fs_system *old = nullptr;
    if (script_sys.dict) {
        old = new fs_system;
        std::memcpy(static_cast<void *>(old), &script_sys, sizeof script_sys);
        std::memset(static_cast<void *>(&script_sys), 0, sizeof script_sys);
    }
    int r = fs_sys_init_ex(&script_sys, SCRIPT_DATA_STACK, SCRIPT_OTHER_STACKS, SCRIPT_HASH_SLOTS);
    if (old) {
        if (r != 0) {
            // Nothing new to run on: keep the old system in service.
            std::memcpy(static_cast<void *>(&script_sys), old, sizeof script_sys);
            delete old;
            return r;
        }
        retired.push_back(old);
    }
    if (r != 0) return r;
    fs_set_host(&script_sys, &game_host);
    fs_set_budget(&script_sys, 0, SCRIPT_RUN_MS);
    init_ = 1;
    prompt_on_ = 0;
    std::memset(game.mods, 0, sizeof game.mods);
    host_puts("Booting ASHENFORTH...\n\n");
    forth_set_folders(wrapper_file_save_path(), wrapper_file_data_path());
    // The script words share the engine's generator, sine table and angles.
    static const ForthEngine engine = {&mrand_seed, mrand_ex, _sine_table, calc_angle_to_point, calc_angle_to};
    forth_global_set_engine(&engine);
    forth_init(&script_sys);
    for (const auto &r : record_sizes) forth_set_record_size(r.user, r.bytes);
    forth_set_record_check(FORTH_USERTYPE_TILE, [](const void *t) { return map_tile_live(static_cast<const TILE *>(t)); });
    forth_set_user_printer(FORTH_USERTYPE_THING, thing_print_user);
    forth_set_record_stored(FORTH_USERTYPE_THING, thing_walk_touch_field);
    script_do_input(forth_prelude_text);
    prompt_on_ = 1;
    fs_register_func(&script_sys, "typechk", word_typechk, 0);
    script_general(&script_sys);
    fs_register_funcs(&script_sys, restart_words);
    prompt_on_ = 1;
    script_load("ashenforth/boot.af");
    int32_t left = fs_depth(&script_sys);
    if (left > 0) {
        defer_warn_bleep();
        host_puts("\362\375WARNING: ");
        host_printf("%d items left on stack\n", left);
        fs_remove(&script_sys, left);
    }
    host_printf("Dictionary size: %d\n", static_cast<int>(fhash_dict_size(script_sys.dict->hash)));
    return 0;
}

void script_exit() {
    forth_global_exit();
    free_system(&script_sys);
    free_retired();
}

void script_reset() {
    script_exit();
    init_ = 0;
    err_state = 0;
    prompt_on_ = 1;
    error_handle_depth = 0;
    console_tap = nullptr;
}

fs_system *script_get_sys() { return &script_sys; }
int script_is_compiling() { return init_ && fs_is_compiling(&script_sys) ? 1 : 0; }

// ---------------------------------------------------------------- evaluation

int script_do_input(const char *text) {
    if (!text || !*text || !init_) return 0;
    err_state = 0;
    int r = fs_load_input(&script_sys, text);
    if (fs_is_running(&script_sys)) return 0;
    if (r == 0) r = fs_run(&script_sys);
    script_handle_result(&script_sys, r);
    return r;
}

int script_do(const char *text) { return run_text(text, true); }

int scriptf_do(const char *format, ...) {
    std::vector<char> buf(SCRIPT_TEXT_MAX);
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf.data(), buf.size(), format, ap);
    va_end(ap);
    if (n < 0 || n >= SCRIPT_TEXT_MAX) return refuse_cut("scriptf_do", n, SCRIPT_TEXT_MAX);
    return script_do(buf.data());
}

int script_inner_eval(const char *text) {
    if (init_ && fs_is_running(&script_sys)) {
        if (!text || !*text) return 0;
        err_state = 0;
        return fs_load_input(&script_sys, text);
    }
    return script_do(text);
}

// "SCRIPT LOAD " and the path, then the prelude's $load
static int script_load(const char *path) {
    std::vector<char> buf(SCRIPT_TEXT_MAX);
    if (!format_whole(buf.data(), SCRIPT_TEXT_MAX, "script_load", "\"SCRIPT LOAD \" type \"%s\" dup print $load\n",
                      path ? path : ""))
        return FS_ERR_OUT_OF_BOUNDS;
    return script_do_input(buf.data());
}

int script_compile_it(const char *name, const char *body) {
    char buf[SCRIPT_COMPILE_MAX];
    if (!format_whole(buf, sizeof buf, name ? name : "script_compile_it", ": %s %s ; \n", name ? name : "",
                      body ? body : ""))
        return FS_ERR_OUT_OF_BOUNDS;
    return script_inner_eval(buf);
}

int script_compile_it_once(const char *name, const char *body) {
    if (!init_) return 0;
    if (name && fs_find_current_word_handle(&script_sys, name)) {
        defer_err_bleep();
        return script_abort("COMPILING '%s', word already exists.\n", name);
    }
    char buf[SCRIPT_COMPILE_ONCE_MAX];
    if (!format_whole(buf, sizeof buf, name ? name : "script_compile_it_once", ": %s %s ; \n", name ? name : "",
                      body ? body : ""))
        return FS_ERR_OUT_OF_BOUNDS;
    return script_inner_eval(buf);
}

// ---------------------------------------------------------------- word handles

fs_handle script_find_word_handle(const char *name) {
    if (!init_ || !name) return 0;
    return fs_word_to_handle(fs_find_current_word_handle(&script_sys, name));
}

int script_do_handle(fs_handle handle) {
    if (!handle) return SCRIPT_NULL_HANDLE;
    if (!init_) return SCRIPT_NOT_BOOTED;
    err_state = 0;
    fs_system *sys = &script_sys;
    fs_word *w = fs_handle_to_word(handle);
    if (!fs_is_running(sys) && error_handle_depth == 0) last_abort.clear();  // the report's own handle keeps it
    if (fs_is_running(sys)) {
        fs_execute(sys, w);  // a forgotten word raises "bad reference" in the running script
        return 0;
    }
    int r = w ? fs_load_word(sys, w) : FS_ERR_BAD_REFERENCE;
    if (r == 0) r = fs_run(sys);
    if (r != 0) script_handle_result(sys, r);
    return r;
}

int script_do_handle_clean(fs_handle handle) {
    int r = script_do_handle(handle);
    if (init_ && !fs_is_running(&script_sys)) fs_remove(&script_sys, fs_depth(&script_sys));
    return r;
}

void script_set_event_tap(void (*tap)(int32_t event)) { event_tap = tap; }

int script_do_event(int32_t event) {
    if (!init_) return SCRIPT_NOT_BOOTED;
    if (event_tap) event_tap(event);
    fs_system *sys = &script_sys;
    bool nested = fs_is_running(sys);
    int32_t depth = fs_depth(sys);
    fs_push_int(sys, event);
    int r = script_do_handle(static_cast<fs_handle>(session.main_event_handle));
    // Nested, the word runs only after the calling native returns: it still needs its argument.
    if (!nested || r != 0) {
        int32_t above = fs_depth(sys) - depth;
        if (above > 0) fs_remove(sys, above);
    }
    for (int id = 1; id <= 255; ++id) {
        CHARACTER *c = chara_get(id);
        if (!c || c->events_off) continue;
        chara_call_main_event_mod(c, event);
        chara_main_script_event(c, event);
    }
    return r;
}

// ---------------------------------------------------------------- results and errors

void script_handle_result(fs_system *sys, int result) {
    if (!sys) return;
    if (result < 0) {
        report_error(sys, result);
    } else if (result != FS_RESULT_OK && result != FS_RESULT_PAUSE) {
        std::string name = fs_get_result_string(sys, result);
        host_printf("RESULT: '%s' FOR %s", name.c_str(), fs_get_last_token(sys));
        if (fs_depth(sys) > 0) {
            host_puts(" STACK IS: ");
            forth_show_stack(sys);
        }
        host_puts("\n");
    }
    if (prompt_on_ && result == FS_RESULT_OK && !fs_is_compiling(sys)) {
        host_puts(fs_get_result_string(sys, FS_RESULT_OK));
        for (int32_t i = fs_depth(sys); i > 0; --i) host_puts(".");
        host_puts("\n");
    }
}

const char *script_last_abort() { return last_abort.c_str(); }

int script_abort(const char *format, ...) {
    std::vector<char> buf(SCRIPT_TEXT_MAX);
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf.data(), buf.size(), format ? format : "", ap);
    va_end(ap);
    abort_message(buf.data());
    if (init_ && fs_is_running(&script_sys)) fs_throw_it(&script_sys, FS_ERR_USER);
    return 0;
}

int script_prompt_enable(int flag) { return prompt_on_ = flag; }
void script_clear_err_state() { err_state = 0; }
int32_t script_get_err_state() { return err_state; }

// ---------------------------------------------------------------- constants

void script_register_const(int32_t value, const char *name) {
    if (init_) fs_register_const_int(&script_sys, name, value);
}

void script_register_const_float(float value, const char *name) {
    if (init_) fs_register_const_float(&script_sys, name, static_cast<double>(value));
}

void script_register_const_string(const char *text, const char *name) {
    if (init_) fs_register_const_string(&script_sys, name, text);
}

// ---------------------------------------------------------------- accessors

void script_accessor_text(int32_t offset, char width, int32_t user, int32_t lo, int32_t hi, std::string *setter,
                          std::string *getter) {
    char clamp[64] = "";
    if (lo != 0 || hi != 0) std::snprintf(clamp, sizeof clamp, "swap %d %d clamp swap", lo, hi);
    char set[128], get[64];
    if (user != 0) {
        std::snprintf(set, sizeof set, "%s %d typechk %d %c!", clamp, user, offset, width);
        std::snprintf(get, sizeof get, "%d typechk %d %c@", user, offset, width);
    } else {
        std::snprintf(set, sizeof set, "%s %d %c!", clamp, offset, width);
        std::snprintf(get, sizeof get, "%d %c@", offset, width);
    }
    if (setter) *setter = set;
    if (getter) *getter = get;
}

void script_reg_accessor_ex(const char *name, int32_t offset, char width, int32_t user, int32_t lo, int32_t hi) {
    if (!name) return;
    std::string set, get;
    script_accessor_text(offset, width, user, lo, hi, &set, &get);
    script_compile_it_once((std::string(name) + "!").c_str(), set.c_str());
    script_compile_it_once((std::string(name) + "@").c_str(), get.c_str());
}

void script_reg_accessor(const char *name, int32_t offset, char width, int32_t user) {
    script_reg_accessor_ex(name, offset, width, user, 0, 0);
}

void script_reg_accessors(const SCRIPT_ACCESSOR *rows, size_t count, int32_t user) {
    for (size_t i = 0; i < count; ++i)
        script_reg_accessor_ex(rows[i].name, static_cast<int32_t>(rows[i].offset), rows[i].width, user, rows[i].lo,
                               rows[i].hi);
}

// ---------------------------------------------------------------- developer

void script_debug_reboot() {
    sound_effect_ready(sound_dtmf(4, 3, 50.0f));
    zov_set_glitch_callback(glitchforth);
    script_init();
    zov_set_glitch_callback(nullptr);
    sound_dtmf(3, 4, 50.0f);
}

// ---------------------------------------------------------------- output

void script_console_printf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vprint(console_out, format, ap);
    va_end(ap);
}

void script_set_console_tap(void (*tap)(const char *, size_t)) { console_tap = tap; }
