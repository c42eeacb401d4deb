/*
 * Runs the settings screen and one key-binding screen per player, each as a STATE whose enter
 * makes the buttons and whose update passes them their messages. Most buttons hold a pointer
 * straight into settings, so the shared slider and checkmark callbacks change the value in place,
 * and the callbacks here add the effects, such as refreshing the audio or the window. On a binding
 * screen a click makes one button the listener; its later updates take the key or pad button read
 * that tick and hand it to the controls code. Making the layout again ends any listening.
 */
#include "src/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/core/glyphs.h"
#include "framework/core/input.h"
#include "framework/core/turtle.h"
#include "framework/core/state.h"
#include "framework/core/wrapper.h"
#include "framework/core/wrapper_sound.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "framework/core/draw.h"
#include "src/app.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/game_tick.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_services.h"
#include "src/main_text.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "src/main_title.h"
#include "src/touch_setup.h"
#include "src/zombies.h"

// Used before their definitions below.
static void options_layout();
static int32_t btn_settings_checkmark(BUTTON *b, int32_t msg);
static int32_t btn_set_display_mode(BUTTON *b, int32_t msg);
static int32_t btn_change_size(BUTTON *b, int32_t msg);
static int32_t btn_settings_vsync(BUTTON *b, int32_t msg);
static int32_t btn_sound_slider(BUTTON *b, int32_t msg);
static int32_t btn_music_slider(BUTTON *b, int32_t msg);
static int32_t btn_slider_check(BUTTON *b, int32_t msg);
static int32_t btn_music_slider_check(BUTTON *b, int32_t msg);
static void remap_layout();
static int32_t btn_joy_select(BUTTON *b, int32_t msg);
static int32_t btn_reset(BUTTON *b, int32_t msg);

namespace {

STATE *back_ = nullptr;     // where the settings screen's back button leads; null the title
int32_t sound_sample_ = 0;  // tick of the last sample sound of the Sound slider

int selected_player = 0;
// The binding button waiting for input, null for none. It points into the present button list, so
// remap_layout clears it.
BUTTON *listening_ = nullptr;
// Tick at which listening last began or ended: it times both the delay before input is heard and
// the quiet period afterwards.
int32_t listentime = 0;
// The key read at the start of this tick's update, 0 for none.
int last_keyid = 0;
// Starting at -1000 lets the first blip sound even at tick 0, as 0 + 1000 is well over the gap of
// 16.
int32_t last_blip_ = -1000;  // tick of the last "IN USE" blip
BUTTON *remap_back_ = nullptr;

// Eight commands with two bindings each. It must stay a power of two, because keymap_caption masks
// the index with this number less one.
constexpr int BINDING_BUTTONS = 16;
char captions[BINDING_BUTTONS][32];  // one per binding button, by its tag2

int32_t now() { return zov_ticks.load(); }
// Each player has a block of SET_MAPPING_BLOCK words: player 2's words start two blocks after
// SET_MAPPINGS.
int32_t *player_word(int player, int ctrl_word) { return &settings[SET_MAPPINGS + SET_MAPPING_BLOCK * player + ctrl_word]; }

void cursors_to(BUTTON *b) {
    if (b) cursors_reset_nearest(b->x, b->y);
}

// --- tones

void tone_confirm() {
    SYNTH_EFFECT_STATE *fx = sound_fm(25, 440, 100);
    fx->duty = 0, fx->pitch = 2, fx->a = 5, fx->d = 50, fx->s = 0.25f, fx->r = 250;
}
void tone_delete() {
    SYNTH_EFFECT_STATE *fx = sound_fm(10, 440, 100);
    fx->duty = 0, fx->pitch = 1, fx->a = 5, fx->d = 50, fx->s = 0.5f, fx->r = 250;
}
void tone_cancel() {
    SYNTH_EFFECT_STATE *fx = sound_fm(40, 440, 100);
    fx->duty = 0, fx->pitch = 1, fx->a = 5, fx->d = 50;
}
void tone_refuse() {
    SYNTH_EFFECT_STATE *fx = sound_fm(140, 440, 200);
    fx->duty = 1, fx->pitch = 0.5f, fx->a = 5, fx->d = 50;
}
void tone_reset() {
    sound_effect_next_priority(255);
    SYNTH_EFFECT_STATE *fx = sound_fm(5, 440, 100);
    fx->duty = 1, fx->pitch = 2, fx->s = 0.5f, fx->r = 500;
}

// --- the settings screen

void options_back_to() {
    STATE *s = back_ ? back_ : &main_state_reenter;
    // Cleared before the switch, so the return target serves one exit and the next one leads to
    // the title again unless it is set anew.
    back_ = nullptr;
    main_state_switch(s);
}

int32_t btn_options_back(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) {
        main_btn_framed(b, msg);
        options_back_to();
        return 1;
    }
    return main_btn_framed(b, msg);
}

void options_enter() {
    // Without an override back_ keeps its value, so entering again from a binding screen does not
    // lose the way out.
    if (STATE *s = main_options_take_return_override()) back_ = s;
    options_layout();
    main_trigger_event(MAIN_EVENT_DO_OPTIONS);
}

void options_update() {
    // A nonzero result calls for the buttons to be made again; the event follows the new layout
    // just as it does on entry.
    if (main_update_with_buttons(1)) {
        options_layout();
        main_trigger_event(MAIN_EVENT_DO_OPTIONS);
    }
    game_title_update();
    main_particles_update();
}

void options_render() {
    main_draw_clear(0, 0, 0);
    game_title_render();
    main_buttons_draw();
    particles_draw_ex(0, -0.5f * static_cast<float>(scaled_w), -0.5f * static_cast<float>(scaled_h), 0);
    main_sprite_batches_draw();
}

// The buttons change settings in memory; the save is asked for here, once, and not at each change.
void options_leave() { app_state_save(); }

BUTTON *slider(float gx, float gy, const char *text, int word, BUTTON_FN fn) {
    BUTTON *b = button_ex(gx, gy, 0, text, fn);
    if (!b) return nullptr;
    b->data = &settings[word];
    // Four cells wide: centred on column 2.5 it covers columns 1 to 4, beside the check button in
    // column 0.
    button_set_w(b, 4 * b->w);
    return b;
}

// Whether a press, drag or click changed the slider's word.
int32_t slider_changed(BUTTON *b, int32_t msg, int *changed) {
    // Compares the word before and after the common slider code, so a press that leaves the value
    // alone does not refresh the audio. The caller must pass a button that is not null; a null
    // data pointer counts as unchanged.
    const int32_t *cell = static_cast<int32_t *>(b->data);
    const int32_t before = cell ? *cell : 0;
    const int32_t r = main_btn_slider(b, msg);
    *changed = cell && *cell != before &&
               (msg == BUTTON_MSG_PRESS || msg == BUTTON_MSG_MOTION || msg == BUTTON_MSG_CLICK);
    if (*changed) main_update_audio_settings();
    return r;
}

int32_t music_tick(BUTTON *b, int32_t msg) {
    // Checked at each update, so the control comes back by itself once the other music stops.
    if (msg == BUTTON_MSG_UPDATE) b->disabled = wrapper_is_other_music_playing() ? 1 : 0;
    return 0;
}

// --- the remap screens

const char *const cmd_labels[CMD_COUNT] = {"", "Up", "Down", "Left", "Right", "Attack", "Use", "Swap", "\216/\217"};
// column is where the label goes; the command's two binding buttons take the next two columns.
struct ROW {
    int cmd;
    float column, row;
};
constexpr ROW remap_rows[8] = {{CMD_UP, 0, 0},     {CMD_LEFT, 0, 1},  {CMD_DOWN, 0, 2}, {CMD_RIGHT, 0, 3},
                               {CMD_ATTACK, 3, 0}, {CMD_USE, 3, 1},   {CMD_SWAP, 3, 2}, {CMD_START, 3, 3}};

void listen_stop() {
    // Also called when a binding was made or refused. The new time starts the quiet period that
    // remap_update checks.
    listening_ = nullptr;
    listentime = now();
}

void remap_enter(int player) {
    selected_player = player;
    remap_layout();
}
// A STATE's enter function takes no argument, so each player needs a function of its own.
void remap_enter1() { remap_enter(0); }
void remap_enter2() { remap_enter(1); }
void remap_enter3() { remap_enter(2); }
void remap_enter4() { remap_enter(3); }

void remap_update() {
    // Must come before the buttons are updated, as the listening button reads last_keyid in its
    // update.
    last_keyid = input_get_key();
    // The quiet period keeps the key just bound from also working as a menu command. remap_layout
    // sets listentime too, so the screen also opens quiet.
    const bool quiet = listening_ || now() - listentime < REMAP_QUIET_TICKS;
    // Esc is a key to bind here: it must neither post its event nor click the back button.
    if (quiet) main_no_esc(1);
    cursors_disable(quiet ? 1 : 0);
    main_set_default_back_button(quiet ? nullptr : remap_back_);
    if (main_update_with_buttons(1)) remap_layout();
    game_title_update();
}

void remap_render() {
    main_draw_clear(0, 0, 0);
    game_title_render();
    main_buttons_draw();
    main_sprite_batches_draw();
}

// Another player than this one who has the key bound on the keyboard.
bool key_used_by_other(int player, int key) {
    for (int p = 0; p < NUM_PLAYERS; ++p) {
        // The player's own keys do not count as taken, so a key can be moved from one of their
        // commands to another.
        if (p == player) continue;
        for (int c = 0; c < CMD_COUNT; ++c)
            for (int n = 0; n < 2; ++n)
                if (controls_get_mapping_mode(p, c, n) == 0 && controls_get_mapping_keyid(p, c, n) == key) return true;
    }
    return false;
}

// Mode 0 is the keyboard and mode 1 a pad button; mode 0 with id 0 clears the binding. The
// button's tag is the command and its id says which of the two bindings.
void bind(BUTTON *b, int mode, int id) {
    if (b->limit > 0) return;  // still flashing "IN USE"
    controls_replace_and_set_key_mapping(selected_player, b->tag, b->id, mode, id);
}

void keymap_listen_tick(BUTTON *b) {
    const int player = selected_player;
    // No key this tick, so the pad is looked at. With nothing pressed there either, the button
    // goes on listening.
    if (last_keyid == 0) {
        const int joy = controls_check_any_joy_button(player);
        const int cmds = controls_poll_all_cmds(player, INPUT_EVENT_PRESS, nullptr);
        if (joy < 0 && cmds == 0) return;
        listen_stop();
        constexpr int moves = CMD_FLAG_MOVE | CMD_FLAG_UP | CMD_FLAG_LEFT | CMD_FLAG_DOWN | CMD_FLAG_RIGHT;
        // On a pad, left clears the binding and any other direction ends listening without a
        // change. A pad button is bound only if no direction came with it.
        if (cmds & CMD_FLAG_LEFT) {
            tone_delete();
            bind(b, 0, 0);
        } else if (!(cmds & moves) && joy >= 0) {
            tone_confirm();
            bind(b, 1, joy);
        }
        return;
    }
    const int key = last_keyid;
    // Esc, Backspace and Delete have fixed meanings here, so they cannot be bound themselves.
    if (key == K_ESC) {
        tone_cancel();
    } else if (key == K_BS || key == K_DEL) {
        tone_delete();
        bind(b, 0, 0);
    } else if (key_used_by_other(player, key)) {
        // The old binding stays. limit counts the ticks of the "IN USE" flash, and bind refuses
        // changes until it reaches 0.
        b->limit = REMAP_FLASH_TICKS;
    } else {
        tone_confirm();
        bind(b, 0, key);
    }
    listen_stop();
}

void keymap_caption(BUTTON *b) {
    // The button's text points at this buffer after the call returns, so each binding button needs
    // a lasting one of its own.
    char *out = captions[b->tag2 & (BINDING_BUTTONS - 1)];
    const int player = selected_player;
    const int32_t t = now();
    // Bit 2 of the tick shows the prompt for 4 ticks, then for 4 ticks whatever the cases below
    // give.
    if (b == listening_ && (t & 4)) {
        std::snprintf(out, sizeof captions[0], "PRESS!");
    } else if (b->limit > 0 && (b->limit & 16)) {
        std::snprintf(out, sizeof captions[0], "IN USE");
        // The caption is made for both the update and the caption message, so the gap of 16 ticks
        // keeps one flash from sounding repeatedly. The second test covers a tick counter that has
        // gone back.
        if (t - last_blip_ >= 16 || t < last_blip_) {
            last_blip_ = t;
            sound_pulse(1, 50);
        }
    } else {
        const int mode = controls_get_mapping_mode(player, b->tag, b->id);
        const int id = controls_get_mapping_keyid(player, b->tag, b->id);
        if (mode == 0 && id == 0) {
            std::snprintf(out, sizeof captions[0], "---");
        } else if (mode == 0) {
            // At most six characters of the key's name are shown.
            std::snprintf(out, sizeof captions[0], "%.6s", input_name(id));
        } else {
            // Without a pad for this player the name is looked up on pad 0 and the leading glyphs
            // are left out.
            const int pad = joy_id(player);
            std::snprintf(out, sizeof captions[0], "%s%s", pad >= 0 ? "\361\367" : "",
                          uppercase(wrapper_joy_button_name(pad >= 0 ? pad : 0, id)));
        }
    }
    b->text = out;
}

// Background of a binding or pad button, on the pen the engine coloured from
// the button's own colour: cycling while listening, tinted while a pad is
// missing. Only this frame's pen changes, so the tint goes with its cause.
void tint(float r, float g, float b) {
    turtle.r = r;
    turtle.g = g;
    turtle.b = b;
}

void pad_backing(BUTTON *b, bool pad_binding) {
    // Listening takes precedence over the missing-pad tints, so the waiting button stands out even
    // with no pad attached.
    if (b == listening_) {
        // 15 degrees a tick, so the colours repeat every 24 ticks. The channels are 120 degrees
        // apart: at tick 0 they are 0.5, about 0.93 and about 0.07.
        const double t = now() * 15.0;
        auto s = [](double a) { return static_cast<float>(0.5 + 0.5 * std::sin(a * M_PI / 180.0)); };
        tint(s(t), s(t + 120), s(t + 240));
    } else if (pad_binding && wrapper_joy_count() <= 0) {
        // Dark grey when no pad is attached at all, reddish below when there are pads but none
        // belongs to this player.
        tint(0.25f, 0.25f, 0.25f);
    } else if (pad_binding && joy_id(selected_player) < 0) {
        tint(0.5f, 0.25f, 0.25f);
    }
}

}  // namespace

STATE options_state = {options_enter, options_update, options_render, options_leave};
STATE remap_state1 = {remap_enter1, remap_update, remap_render, nullptr};
STATE remap_state2 = {remap_enter2, remap_update, remap_render, nullptr};
STATE remap_state3 = {remap_enter3, remap_update, remap_render, nullptr};
STATE remap_state4 = {remap_enter4, remap_update, remap_render, nullptr};

// Puts back the starting values from the definitions above; a changed default has to be changed in
// both places.
void options_reset() {
    back_ = nullptr;
    sound_sample_ = 0;
    selected_player = 0;
    listening_ = nullptr;
    listentime = 0;
    last_keyid = 0;
    last_blip_ = -1000;
    remap_back_ = nullptr;
}

int remap_selected_player() { return selected_player; }
BUTTON *remap_listening() { return listening_; }

namespace {
// A caption wider than the inside of its frame is drawn narrower to fit; added:
// what the button's drawing puts beside its text.
void fit_caption(BUTTON *b, const char *added) {
    if (!b || !b->text) return;
    // Dividing by the pen's scale brings the text width into the same units as the frame's; a
    // scale of 0 is taken as 1 to avoid dividing by zero.
    const double sx = turtle.scalex != 0 ? turtle.scalex : 1.0;
    const double text = (glyphs_w(&font6x8, b->text) + (added ? glyphs_w(&font6x8, added) : 0.0)) / sx;
    // Leaves 8 units free in the width. With a global scale of 1, a frame of 50 has room for 42,
    // so a text of 60 is squeezed to 0.7.
    const double room = b->w / global_scale - 8;
    if (room > 0 && text > room) b->squeeze_x = static_cast<float>(room / text);
}

}  // namespace

static void options_layout() {
    main_buttons_start();
    BUTTON *nav = main_common_page_setup("SETTINGS", nullptr);
    // Replaces the page's usual back action, so that leaving goes through back_.
    if (nav) nav->callback = btn_options_back;
    cursors_to(nav);
    const int touch = session.touch_controls != 0;
    if (game.mode == GAME_MODE_ROAD || game.mode == GAME_MODE_MISSION) {
        button_set_layout(5, 10);
        if (BUTTON *q = button_ex(0, 9, 1, "QUIT", main_do_quit_event_btn)) {
            game_colour_swap(q);
            // In road mode the colours are swapped a second time, in mission mode only once.
            if (game.mode == GAME_MODE_ROAD) game_colour_swap(q);
        }
    }
    static STATE *const remaps[NUM_PLAYERS] = {&remap_state1, &remap_state2, &remap_state3, &remap_state4};
    static const char *const remap_names[NUM_PLAYERS] = {"P1 Controls", "P2 Controls", "P3 Controls", "P4 Controls"};
    // With touch controls a single button to the touch setup replaces the four player screens.
    if (!touch) {
        button_set_layout(4, 5);
        for (int p = 0; p < NUM_PLAYERS; ++p)
            if (BUTTON *b = button_ex(static_cast<float>(p), 0, 0, remap_names[p], main_btn_image_push_state)) {
                b->image = icons16_id + 20;
                iconify(b);
                b->margin_x = b->margin_y = 2;  // room for the second line beside the icon
                b->target = remaps[p];
                main_fit_image_caption(b);
            }
    } else {
        button_set_layout(2, 5);
        if (BUTTON *b = button_ex(0, 0, 0, "Controls", main_btn_push_state)) b->data = &touch_setup_state;
    }

    // The grids below all have 5 rows, so steps of 1.125 (1.125, 2.25, 3.375) space the lines
    // evenly although the column counts differ.
    button_set_layout(10, 5);
    // The check button and its slider share one settings word, so each shows what the other has
    // set.
    if (BUTTON *b = button_ex(0, 1.125f, 0, "\t", btn_slider_check)) b->data = &settings[SET_SOUND_VOLUME];
    slider(2.5f, 1.125f, "Sound", SET_SOUND_VOLUME, btn_sound_slider);
    if (BUTTON *b = button_ex(5, 1.125f, 0, "\n", btn_music_slider_check)) b->data = &settings[SET_MUSIC_VOLUME];
    slider(7.5f, 1.125f, "Music", SET_MUSIC_VOLUME, btn_music_slider);

    button_set_layout(4, 5);
    struct CHECK {
        float gx;
        int id;
        const char *text;
        int word;
    };
    static constexpr CHECK checks[] = {
        {0, 0, "Scratch", SET_SCRATCH}, {1, 1, "Grain", SET_GRAIN}, {2, 1, "Glitch", SET_GLITCH}, {3, 0, "Fast Text", SET_FAST_TEXT}};
    for (const CHECK &c : checks)
        if (BUTTON *b = button_ex(c.gx, 2.25f, c.id, c.text, btn_settings_checkmark)) {
            b->data = &settings[c.word];
            fit_caption(b, " \016");
        }
    // The display buttons that follow are not made with touch controls.
    if (touch) return;

    // Mode 0 is windowed, so the fullscreen choices appear; otherwise there is one button back.
    // The ids 1, 2 and 0 are the modes btn_set_display_mode hands on.
    if (settings[SET_DISPLAY_MODE] == 0) {
        button_set_layout(4, 5);
        fit_caption(button_ex(0, 3.375f, 1, "Fullscreen SOFT", btn_set_display_mode), nullptr);
        fit_caption(button_ex(1, 3.375f, 2, "Fullscreen HARD", btn_set_display_mode), nullptr);
        fit_caption(button_ex(2, 3.375f, 0, "Window size", btn_change_size), nullptr);
        if (BUTTON *b = button_ex(3, 3.375f, 0, "VSYNC", btn_settings_vsync)) {
            b->data = &settings[SET_VSYNC];
            fit_caption(b, " \016");
        }
    } else {
        button_set_layout(2, 5);
        button_ex(0, 3.375f, 0, "Go windowed", btn_set_display_mode);
        if (BUTTON *b = button_ex(1, 3.375f, 0, "VSYNC", btn_settings_vsync)) b->data = &settings[SET_VSYNC];
    }
}

static int32_t btn_settings_checkmark(BUTTON *b, int32_t msg) { return main_btn_checkmark(b, msg); }

static int32_t btn_set_display_mode(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK && b) main_set_fullscreen(b->id);
    return main_btn_framed(b, msg);
}

static int32_t btn_change_size(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) main_next_window_size();
    return main_btn_framed(b, msg);
}

static int32_t btn_settings_vsync(BUTTON *b, int32_t msg) {
    // The checkmark code must run first: it flips the setting that the click branch then reads and
    // applies with a new window.
    const int32_t r = main_btn_checkmark(b, msg);
    if (msg == BUTTON_MSG_CLICK) {
        zov_enable_vsync(settings[SET_VSYNC]);
        main_recreate_window();
    }
    return r;
}

static int32_t btn_audio_slider(BUTTON *b, int32_t msg) {
    int changed = 0;
    return b ? slider_changed(b, msg, &changed) : 0;
}

static int32_t btn_sound_slider(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_INIT && session.touch_controls) b->no_click_through = 1;
    int changed = 0;
    const int32_t r = slider_changed(b, msg, &changed);
    // Sample sounds come at least 15 ticks apart while dragging and 5 apart on clicks; for other
    // messages the gap is 0 and nothing plays. They follow slider_changed, so the audio settings
    // are already refreshed when they sound.
    const int32_t gap = msg == BUTTON_MSG_MOTION ? 15 : msg == BUTTON_MSG_CLICK ? 5 : 0;
    if (gap && (now() - sound_sample_ >= gap || now() < sound_sample_)) {
        sound_sample_ = now();
        zombie_sound(nullptr);
        zombie_bite(nullptr);
    }
    return r;
}

static int32_t btn_music_slider(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    if (msg == BUTTON_MSG_UPDATE) {
        // Must run before the caption is chosen, as the text depends on the disabled flag it sets.
        music_tick(b, msg);
        b->text = b->disabled ? "External Music" : "Game Music";
    }
    return btn_audio_slider(b, msg);
}

static int32_t btn_slider_check(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    int32_t *cell = static_cast<int32_t *>(b->data);
    if (msg == BUTTON_MSG_INIT && session.touch_controls) b->no_click_through = 1;
    if (!cell) return main_btn_framed(b, msg);
    // A click turns any nonzero volume to 0, and 0 to the fixed OPTIONS_MUTE_VOLUME; the volume
    // from before is not remembered.
    if (msg == BUTTON_MSG_CLICK) {
        *cell = *cell ? 0 : OPTIONS_MUTE_VOLUME;
        main_update_audio_settings();
    } else if (msg == BUTTON_MSG_BACKING && *cell) {
        const BUTTON_RGBA saved = b->bg;
        // While the volume is not 0 the button shows its highlight colour with the channels
        // rotated: (1, 0.5, 0.25) becomes (0.25, 1, 0.5). The plain colour is put back after this
        // one message.
        b->bg = {b->hi_bg.b, b->hi_bg.r, b->hi_bg.g, b->hi_bg.a};
        // The list set the pen from the plain colour before this message: the turned one must go on the pen.
        if (!b->disabled && !b->highlighted) turtle.r = b->bg.r, turtle.g = b->bg.g, turtle.b = b->bg.b;
        const int32_t r = main_btn_framed(b, msg);
        b->bg = saved;
        return r;
    }
    return main_btn_framed(b, msg);
}

static int32_t btn_music_slider_check(BUTTON *b, int32_t msg) {
    // Sets the disabled flag first, so the check button greys out together with the music slider.
    if (b) music_tick(b, msg);
    return btn_slider_check(b, msg);
}

static void remap_layout() {
    // The listening button belongs to the list about to be replaced, so the pointer must be
    // dropped before that.
    listening_ = nullptr;
    listentime = now();
    main_buttons_start();
    static const char *const titles[NUM_PLAYERS] = {"PLAYER 1 INPUT", "PLAYER 2 INPUT", "PLAYER 3 INPUT",
                                                    "PLAYER 4 INPUT"};
    const int player = selected_player;
    // Pushed from the settings screen, it pops back there; entered any other way it switches.
    const bool over_options = main_state_index() > 0 && main_state_stack_at(main_state_index() - 1) == &options_state;
    remap_back_ = main_common_page_setup(titles[player], over_options ? nullptr : &options_state);
    cursors_to(remap_back_);
    button_set_layout(6, 8);
    int n = 0;
    for (const ROW &r : remap_rows) {
        // For Attack the label is in column 3 and its two bindings in columns 4 and 5.
        main_button_label(r.column, r.row, cmd_labels[r.cmd]);
        for (int k = 0; k < 2; ++k) {
            // k becomes the button's id, which the callbacks use as the number of the binding, 0
            // or 1.
            BUTTON *b = button_ex(r.column + 1 + k, r.row, k, "---", btn_keymap);
            if (!b) continue;
            b->tag = r.cmd;
            // Counts only the buttons made, 0 to 15 at most, so no two share a caption buffer.
            b->tag2 = n++;
        }
    }
    button_set_layout(2, 8);
    if (BUTTON *b = button_ex(0, 6, 0, "L-stick", main_btn_checkmark)) b->data = player_word(player, CTRL_LEFT_STICK);
    if (BUTTON *b = button_ex(1, 6, 0, "R-stick", main_btn_checkmark)) b->data = player_word(player, CTRL_RIGHT_STICK);
    if (BUTTON *b = button_ex(0.5f, 4.5f, 0, "Deadzone", main_btn_slider)) b->data = player_word(player, CTRL_DEAD_ZONE);
    button_set_layout(3, 8);
    if (BUTTON *b = button_ex(0, 7, 0, "D-pad", main_btn_checkmark)) b->data = player_word(player, CTRL_HAT);
    if (BUTTON *b = button_ex(1, 7, 0, "JOY1", btn_joy_select)) {
        // One word for all the players, unlike the stick, deadzone and D-pad words, which lie in
        // the player's own block.
        b->data = &settings[SET_PAD_ROTATION];
        b->hi_bg = {0.5f, 1, 0.5f, b->hi_bg.a};
    }
    button_ex(2, 7, 0, "RESET", btn_reset);
    main_set_default_start_button(nullptr);
}

int32_t btn_keymap(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    switch (msg) {
    case BUTTON_MSG_CLICK:
        // A second click on the listening button cancels. A click on a different one moves the
        // listening there.
        if (b == listening_) {
            listen_stop();
        } else {
            const int device = b->click_device - 1;  // cursors click as 16 + their player
            // click_device is one higher than the device number: 18 gives 17, the cursor of player
            // 1, which is refused on any other player's screen. Devices below 16 may change any
            // player's bindings.
            if (device >= 16 && device < 16 + NUM_PLAYERS && device - 16 != selected_player) {
                tone_refuse();
            } else {
                listening_ = b;
                listentime = now();
            }
        }
        return main_btn_framed(b, msg);
    case BUTTON_MSG_UPDATE:
        b->highlighted = b->limit > 0;  // lit while "IN USE" flashes, and only then
        if (b->limit > 0) {
            --b->limit;
            // Bit 3 of the countdown swaps red and dark grey every 8 ticks.
            b->hi_bg = (b->limit & 8) ? BUTTON_RGBA{1, 0.25f, 0.25f, b->hi_bg.a} : BUTTON_RGBA{0.25f, 0.25f, 0.25f, b->hi_bg.a};
        }
        // The delay keeps the press that started the listening from being read as the new binding.
        if (b == listening_ && now() - listentime >= REMAP_LISTEN_DELAY) keymap_listen_tick(b);
        keymap_caption(b);
        return main_btn_framed(b, msg);
    case BUTTON_MSG_BACKING:
        // Only bindings to a pad get the missing-pad tints; the listening colours apply to either
        // kind.
        pad_backing(b, controls_get_mapping_mode(selected_player, b->tag, b->id) != 0);
        return main_btn_framed(b, msg);
    case BUTTON_MSG_CAPTION:
        keymap_caption(b);
        return main_btn_framed(b, msg);
    default:
        return main_btn_framed(b, msg);
    }
}

static int32_t btn_joy_select(BUTTON *b, int32_t msg) {
    if (!b) return 0;
    // Static because the button's text goes on pointing at it; the screen makes only one such
    // button, so one buffer is enough.
    static char caption[32];
    switch (msg) {
    case BUTTON_MSG_CLICK:
        // With no pad attached the click leaves the setting alone.
        if (wrapper_joy_count() > 0) {
            settings[SET_PAD_ROTATION] = settings[SET_PAD_ROTATION] ? 0 : 1;
            main_update_joy_base();
        }
        return main_btn_framed(b, msg);
    case BUTTON_MSG_UPDATE:
    case BUTTON_MSG_CAPTION: {
        const int pad = joy_id(selected_player);
        const float grey = pad < 0 ? 0.5f : 1.0f;  // greyed only while the player has no pad
        b->fg = {grey, grey, grey, b->fg.a};
        if (pad < 0) {
            // A player without a pad sees "NO JOY". With a single pad attached, a player whose pad
            // number is not 0 sees "JOY OFF". Otherwise the number is shown counting from 1, so
            // pad 0 reads "JOY 1".
            std::snprintf(caption, sizeof caption, "NO JOY");
        } else if (wrapper_joy_count() == 1 && pad != 0) {
            std::snprintf(caption, sizeof caption, "JOY OFF");
        } else {
            std::snprintf(caption, sizeof caption, "\361\367JOY %d", pad + 1);
        }
        b->text = caption;
        if (msg == BUTTON_MSG_UPDATE) b->highlighted = settings[SET_PAD_ROTATION] != 0;
        return main_btn_framed(b, msg);
    }
    case BUTTON_MSG_BACKING:
        pad_backing(b, true);
        return main_btn_framed(b, msg);
    default:
        return main_btn_framed(b, msg);
    }
}

static int32_t btn_reset(BUTTON *b, int32_t msg) {
    if (msg == BUTTON_MSG_CLICK) {
        tone_reset();
        main_controls_setup_default_mappings();
        // Ends a pending listen, so that the next key is not bound over the fresh defaults.
        listen_stop();
    }
    return main_btn_framed(b, msg);
}
