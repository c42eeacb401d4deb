// The settings screen and the remap screens, driven in a real window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/core/file_fault.h"
#include "framework/core/input.h"
#include "framework/core/sprite.h"
#include "framework/core/state.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "src/controls.h"
#include "src/cursor.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_title.h"
#include "src/options.h"
#include "src/settings.h"
#include "src/touch_setup.h"
#include "src/zombies.h"
#include "sound_kit.h"
#include "plot_recorder.h"
#include "framework/core/synth.h"

namespace {

BUTTON *by_text(const char *text) {
    for (int i = 0; i < buttons_count(); i++) {
        BUTTON *b = button_get(i);
        if (b->text && std::strcmp(b->text, text) == 0) return b;
    }
    return nullptr;
}

BUTTON *binding(int cmd, int which) {
    for (int i = 0; i < buttons_count(); i++) {
        BUTTON *b = button_get(i);
        if (b->callback == btn_keymap && b->tag == cmd && b->id == which) return b;
    }
    return nullptr;
}

// A letter no player has bound on the keyboard.
int unused_key() {
    for (int k = K_A; k <= K_Z; ++k) {
        bool used = false;
        for (int p = 0; p < NUM_PLAYERS; ++p)
            for (int c = 0; c < CMD_COUNT; ++c)
                for (int n = 0; n < 2; ++n)
                    used |= controls_get_mapping_mode(p, c, n) == 0 && controls_get_mapping_keyid(p, c, n) == k;
        if (!used) return k;
    }
    return 0;
}

void press_key(int code) {
    INPUT_EVENT e{};
    e.kind = INPUT_EVENT_PRESS;
    e.code = code;
    e.tick = zov_ticks;
    input_add_event(&e);
    e.kind = INPUT_EVENT_RELEASE;
    input_add_event(&e);
}

class OptionsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        options_reset();
        touch_setup_reset();
        cursor_init();
        settings_defaults();
        char dir[] = "/tmp/kv2t_options_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        folder = dir;
        settings_set_folder(folder.c_str());
        saved_mode = game.mode;
        game.mode = GAME_MODE_TITLE;
        zov_ticks = 5000;
    }
    void TearDown() override {
        game.mode = saved_mode;
        session.touch_controls = 0;
        std::remove((folder + "/" + settings_file_name()).c_str());
        rmdir(folder.c_str());
        settings_set_folder(nullptr);
        kit::close_sheets();
        kit::reset_shell();
        settings_defaults();
    }
    // Onto player 1's remap screen from the settings screen.
    void to_remap() {
        kit::switch_to(&options_state);
        kit::click(by_text("P1 Controls"));
        kit::tick(MAIN_CLICK_GUARD_TICKS);
        ASSERT_EQ(state_current(), &remap_state1);
        kit::render();
        if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/remap.png");
    }
    // A click on the binding, then the key once the button takes input.
    void listen_then_key(BUTTON *b, int key) {
        kit::click(b);
        ASSERT_EQ(remap_listening(), b);
        kit::tick(REMAP_LISTEN_DELAY);
        press_key(key);
        kit::tick();
    }
    std::string folder;
    int8_t saved_mode = 0;
};

// Where each printable letter was plotted, in window pixels.
std::vector<double> letters;
void record_letter(const SPRITE *s, int, int, void *) {
    const int c = sprite_get_id(s) - font6x8.first_id;
    if (c > ' ' && c < 127) letters.push_back(turtle.x);
}

TEST_F(OptionsScreen, LongCaptionsAreFittedInsideTheWindow) {
    settings[SET_DISPLAY_MODE] = 0;
    kit::switch_to(&options_state);
    ASSERT_NE(by_text("Fullscreen SOFT"), nullptr);
    letters.clear();
    sprite_set_plot_recorder(record_letter, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    ASSERT_FALSE(letters.empty());
    for (double x : letters) {
        EXPECT_GE(x, 0.0);
        EXPECT_LE(x, kit::WIN_W);
    }
    // The squeezed caption still reads as one line inside its own frame.
    const BUTTON *soft = by_text("Fullscreen SOFT");
    EXPECT_LT(soft->squeeze_x, 1.0f);
    EXPECT_EQ(by_text("VSYNC")->squeeze_x, 1.0f);
}

// Where each printable letter was plotted, both coordinates.
struct Letter {
    double x, y;
};
std::vector<Letter> placed;
void record_placed(const SPRITE *s, int, int, void *) {
    const int c = sprite_get_id(s) - font6x8.first_id;
    if (c > ' ' && c < 127) placed.push_back({turtle.x, turtle.y});
}

TEST_F(OptionsScreen, ControlsCaptionsShowWholeBesideTheirIcon) {
    // The kit's window is the smallest the game lays out for: 480 x 320.
    kit::switch_to(&options_state);
    placed.clear();
    sprite_set_plot_recorder(record_placed, nullptr);
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    for (const char *name : {"P1 Controls", "P2 Controls", "P3 Controls", "P4 Controls"}) {
        const BUTTON *b = by_text(name);
        ASSERT_NE(b, nullptr) << name;
        int inside = 0;
        for (const Letter &l : placed)
            if (std::fabs(l.x - b->x) < b->hit_hw && std::fabs(l.y - b->y) < b->hit_hh) ++inside;
        EXPECT_EQ(inside, 2 * 10) << name << ": every letter of the caption and its shadow, none cut";
        EXPECT_LT(b->squeeze_x, 1.0f) << name;
    }
}

TEST_F(OptionsScreen, MuteTwiceGivesSeventyFiveAndAppliesTheLevel) {
    settings[SET_SOUND_VOLUME] = 40;
    kit::switch_to(&options_state);
    BUTTON *mute = by_text("\t");
    ASSERT_NE(mute, nullptr);
    kit::click(mute);
    EXPECT_EQ(settings[SET_SOUND_VOLUME], 0);
    kit::click(mute);
    EXPECT_EQ(settings[SET_SOUND_VOLUME], OPTIONS_MUTE_VOLUME);
    kit::click(by_text("\n"));
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 0);
}

// The pen of the first plot of one button drawn alone: its backing.
float first_pen[3];
int pen_plots = 0;
void record_first_pen(const SPRITE *, int, int, void *) {
    if (pen_plots++ == 0) first_pen[0] = turtle.r, first_pen[1] = turtle.g, first_pen[2] = turtle.b;
}

TEST_F(OptionsScreen, TheMuteMarkShowsWhetherTheSoundIsOn) {
    settings[SET_SOUND_VOLUME] = 40;
    kit::switch_to(&options_state);
    BUTTON *mute = by_text("\t");
    ASSERT_NE(mute, nullptr);
    int index = 0;
    while (button_get(index) != mute) ++index;
    mute->highlighted = 0;
    mute->bg = {0.2f, 0.3f, 0.4f, 1};
    mute->hi_bg = {0.9f, 0.5f, 0.1f, 1};
    struct Row {
        int level;
        float r, g, b;  // the backing's pen
    };
    // While the sound is on, the highlight colour with its channels turned (blue, red, green).
    for (const Row &row : {Row{40, 0.1f, 0.9f, 0.5f}, Row{0, 0.2f, 0.3f, 0.4f}}) {
        settings[SET_SOUND_VOLUME] = row.level;
        pen_plots = 0;
        sprite_set_plot_recorder(record_first_pen, nullptr);
        buttons_draw_ex(0, index);
        sprite_set_plot_recorder(nullptr, nullptr);
        ASSERT_GT(pen_plots, 0);
        EXPECT_FLOAT_EQ(first_pen[0], row.r) << row.level;
        EXPECT_FLOAT_EQ(first_pen[1], row.g) << row.level;
        EXPECT_FLOAT_EQ(first_pen[2], row.b) << row.level;
    }
    EXPECT_FLOAT_EQ(mute->bg.r, 0.2f);  // the button keeps its own colour
}

TEST_F(OptionsScreen, QuitOnlyDuringAGameAndEveryLayoutPostsTheEvent) {
    kit::record_events();
    kit::switch_to(&options_state);
    EXPECT_EQ(by_text("QUIT"), nullptr);
    EXPECT_NE(by_text("P4 Controls"), nullptr);
    EXPECT_NE(by_text("Fullscreen SOFT"), nullptr);
    kit::render();
    if (const char *dir = std::getenv("KV2T_SCREENSHOTS")) kit::save_png(std::string(dir) + "/options.png");
    game.mode = GAME_MODE_MISSION;
    kit::switch_to(&options_state);
    BUTTON *quit = by_text("QUIT");
    ASSERT_NE(quit, nullptr);
    kit::click(quit);
    kit::tick();
    main_deliver_events();
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_DO_OPTIONS, MAIN_EVENT_DO_OPTIONS, MAIN_EVENT_DO_QUIT}));
    kit::stop_events();
}

TEST_F(OptionsScreen, TouchFlagShowsOneControlsButtonAndNoDisplayRow) {
    session.touch_controls = 1;
    kit::switch_to(&options_state);
    EXPECT_EQ(by_text("P1 Controls"), nullptr);
    EXPECT_EQ(by_text("VSYNC"), nullptr);
    BUTTON *controls = by_text("Controls");
    ASSERT_NE(controls, nullptr);
    kit::click(controls);
    EXPECT_EQ(state_current(), &touch_setup_state);
}

TEST_F(OptionsScreen, LeavingSavesTheChangeToTheFile) {
    kit::switch_to(&options_state);
    const int32_t grain = settings[SET_GRAIN];
    kit::click(by_text("Grain"));
    EXPECT_EQ(settings[SET_GRAIN], grain ? 0 : 1);
    kit::click(by_text("\213"));  // the back arrow: to the title
    const std::string path = folder + "/" + settings_file_name();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, SETTINGS_BYTES);
    settings[SET_GRAIN] = grain;
    ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_TAKEN);
    EXPECT_EQ(settings[SET_GRAIN], grain ? 0 : 1);
}

// The quit does not save over a settings file that could not be read; leaving
// the options screen is the player's say: the old file is kept beside it first.
TEST_F(OptionsScreen, LeavingSavesOverAnUnreadFileKeepingItAside) {
    const std::string path = settings_file_path();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "the player's old settings";
    file_fault_plan(1, EIO, 1u << FILE_OP_READ, 0);
    ASSERT_EQ(settings_read_file(path.c_str()), SETTINGS_FILE_UNREAD);
    file_fault_off();
    kit::switch_to(&options_state);
    kit::click(by_text("\213"));
    std::ifstream kept(path + ".bak", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the player's old settings");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, SETTINGS_BYTES);
}

TEST_F(OptionsScreen, AKeyBindsEscCancelsBackspaceAndDeleteClear) {
    to_remap();
    BUTTON *up = binding(CMD_UP, 0);
    ASSERT_NE(up, nullptr);
    const int free_key = unused_key();
    ASSERT_NE(free_key, 0);
    listen_then_key(up, free_key);
    EXPECT_EQ(remap_listening(), nullptr);
    EXPECT_EQ(controls_get_mapping_mode(0, CMD_UP, 0), 0);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_UP, 0), free_key);

    kit::tick(REMAP_QUIET_TICKS);
    listen_then_key(up, K_ESC);
    EXPECT_EQ(remap_listening(), nullptr);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_UP, 0), free_key);
    kit::tick(3);
    EXPECT_EQ(state_current(), &remap_state1);  // Esc did not leave the screen

    for (int key : {K_BS, K_DEL}) {
        controls_set_mapping(0, CMD_UP, 0, 0, free_key);
        kit::tick(REMAP_QUIET_TICKS);
        listen_then_key(up, key);
        EXPECT_EQ(controls_get_mapping_mode(0, CMD_UP, 0), 0) << key;
        EXPECT_EQ(controls_get_mapping_keyid(0, CMD_UP, 0), 0) << key;
    }
    kit::tick(REMAP_QUIET_TICKS);
    kit::click(by_text("\213"));
    EXPECT_EQ(state_current(), &options_state);
    EXPECT_EQ(main_state_index(), 0);  // popped back, not stacked again
}

TEST_F(OptionsScreen, AnotherPlayersKeyFlashesInUseAndBindsNothing) {
    to_remap();
    const int theirs = unused_key();
    ASSERT_NE(theirs, 0);
    controls_set_mapping(1, CMD_SWAP, 1, 0, theirs);
    BUTTON *use = binding(CMD_USE, 1);
    const int mode = controls_get_mapping_mode(0, CMD_USE, 1), id = controls_get_mapping_keyid(0, CMD_USE, 1);
    listen_then_key(use, theirs);
    EXPECT_EQ(controls_get_mapping_mode(0, CMD_USE, 1), mode);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_USE, 1), id);
    bool shown = false;
    for (int t = 0; t < REMAP_FLASH_TICKS; ++t) {
        kit::tick();
        shown |= std::strcmp(use->text, "IN USE") == 0;
    }
    EXPECT_TRUE(shown);
    kit::tick();
    EXPECT_STRNE(use->text, "IN USE");
    EXPECT_EQ(use->highlighted, 0);  // no flash colour left behind
}

TEST_F(OptionsScreen, APadButtonMovesAwayFromThePlayersOtherPadBinding) {
    to_remap();
    controls_set_mapping(0, CMD_ATTACK, 1, 1, 5);
    BUTTON *up = binding(CMD_UP, 1);
    kit::click(up);
    kit::tick(REMAP_LISTEN_DELAY);
    const int pad = controls_get_joyid(0);
    joy_state_[pad].buttons[5] = INPUT_EVENT_PRESS;
    state_update();
    joy_state_[pad].buttons[5] = 0;
    EXPECT_EQ(remap_listening(), nullptr);
    EXPECT_EQ(controls_get_mapping_mode(0, CMD_UP, 1), 1);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_UP, 1), 5);
    EXPECT_EQ(controls_get_mapping_mode(0, CMD_ATTACK, 1), 0);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_ATTACK, 1), 0);
}

TEST_F(OptionsScreen, AnotherPlayersCursorCannotStartListening) {
    to_remap();
    BUTTON *up = binding(CMD_UP, 0);
    const int x = static_cast<int>(up->x), y = static_cast<int>(up->y);
    button_do_click_ex(x, y, 16 + 1, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(remap_listening(), nullptr);
    button_do_click_ex(x, y, 16 + 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(remap_listening(), up);
    // A key pressed before the listening delay is over is not taken.
    const int free_key = unused_key();
    ASSERT_NE(free_key, 0);
    press_key(free_key);
    kit::tick();
    EXPECT_EQ(remap_listening(), up);
    EXPECT_NE(controls_get_mapping_keyid(0, CMD_UP, 0), free_key);
    kit::tick(REMAP_LISTEN_DELAY);
    press_key(free_key);
    kit::tick();
    EXPECT_EQ(remap_listening(), nullptr);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_UP, 0), free_key);

    // On player 2's screen the first player's cursor is the other one.
    kit::switch_to(&remap_state2);
    BUTTON *up2 = binding(CMD_UP, 0);
    ASSERT_NE(up2, nullptr);
    const int x2 = static_cast<int>(up2->x), y2 = static_cast<int>(up2->y);
    button_do_click_ex(x2, y2, 16 + 0, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(remap_listening(), nullptr);
    button_do_click_ex(x2, y2, 16 + 1, 0, BUTTON_EVENT_RELEASE);
    EXPECT_EQ(remap_listening(), up2);
}

}  // namespace

namespace {
// A spot of a button's background clear of its frame and caption.
kit::Pixel options_backing_at(const BUTTON *b) {
    return kit::pixel(static_cast<int>(b->x - 0.8f * b->hit_hw), static_cast<int>(b->y - 0.6f * b->hit_hh));
}
bool options_same(kit::Pixel a, kit::Pixel b) {
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}
}  // namespace

// Player 2's screen stays open while pads come and go: a pad binding is
// tinted while a pad is missing and looks like a key binding once it is there.
TEST_F(OptionsScreen, ThePadTintFollowsThePadsPluggedInWhileOpen) {
    ASSERT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK));
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    const float bg[4] = {0.25f, 0.25f, 0.5f, 0.875f};  // the start-up's button colour
    std::memcpy(session.bg, bg, sizeof bg);
    kit::switch_to(&remap_state2);
    kit::mouse_move(1, kit::WIN_H - 1);
    const struct {
        int pads;
        bool tinted;  // player 2 uses pad 2
    } rows[] = {{0, true}, {1, true}, {2, false}, {1, true}, {2, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.pads);
        while (SDL_NumJoysticks() < r.pads) ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0), 0);
        while (SDL_NumJoysticks() > r.pads) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        kit::tick(2);
        ASSERT_EQ(wrapper_joy_count(), r.pads);
        kit::render();
        const BUTTON *key = binding(CMD_ATTACK, 0), *pad = binding(CMD_ATTACK, 1);
        ASSERT_EQ(controls_get_mapping_mode(1, CMD_ATTACK, 1), 1);
        EXPECT_NE(options_same(options_backing_at(key), options_backing_at(pad)), r.tinted);
        if (r.pads == 0) {  // no pad at all: grey, not the red of a pad missing
            const kit::Pixel p = options_backing_at(pad);
            EXPECT_NEAR(p.r, p.g, 8);
        }
        EXPECT_EQ(by_text("NO JOY") != nullptr, r.pads < 2);
        if (const BUTTON *joy = by_text("NO JOY")) EXPECT_LT(joy->fg.r, 1.0f);
        else EXPECT_EQ(kit::find("\361\367JOY 2")->fg.r, 1.0f);
    }
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    kit::tick();
}

namespace {
// Esc, the back button and the cursors come back exactly REMAP_QUIET_TICKS after a binding ends.
TEST_F(OptionsScreen, TheBackButtonReturnsWhenTheQuietEnds) {
    to_remap();
    BUTTON *up = binding(CMD_UP, 0);
    const int free_key = unused_key();
    ASSERT_NE(free_key, 0);
    listen_then_key(up, free_key);
    ASSERT_EQ(controls_get_mapping_keyid(0, CMD_UP, 0), free_key);
    kit::tick(REMAP_QUIET_TICKS - 1);
    EXPECT_EQ(main_default_back_button(), nullptr);
    EXPECT_TRUE(cursor_is_disabled(0));
    EXPECT_TRUE(main_is_no_esc());  // Esc posts no event either
    kit::tick();
    EXPECT_NE(main_default_back_button(), nullptr);
    EXPECT_FALSE(cursor_is_disabled(0));
}

// The player's own key moves to the binding chosen; a key of any other
// player, the last one included, flashes "IN USE" and binds nothing, up to
// the flash's last tick.
TEST_F(OptionsScreen, OwnKeysMoveOtherPlayersKeysAreRefused) {
    to_remap();
    const int own = controls_get_mapping_keyid(0, CMD_ATTACK, 0);
    ASSERT_NE(own, 0);
    BUTTON *use = binding(CMD_USE, 0);
    listen_then_key(use, own);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_USE, 0), own);
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_ATTACK, 0), 0);
    EXPECT_EQ(use->limit, 0);

    for (int other : {1, NUM_PLAYERS - 1}) {
        SCOPED_TRACE(other);
        const int theirs = unused_key();
        ASSERT_NE(theirs, 0);
        controls_set_mapping(other, CMD_UP, 0, 0, theirs);
        kit::tick(REMAP_QUIET_TICKS);
        listen_then_key(use, theirs);
        EXPECT_EQ(controls_get_mapping_keyid(0, CMD_USE, 0), own);
        EXPECT_GT(use->limit, 0);
        kit::tick(REMAP_FLASH_TICKS);
        EXPECT_EQ(use->limit, 0);
    }
    // A free key pressed on the flash's last tick is refused as well.
    const int free_key = unused_key();
    kit::tick(REMAP_QUIET_TICKS);
    kit::click(use);
    kit::tick(REMAP_LISTEN_DELAY);
    use->limit = 2;  // one tick of the flash left once this tick counts it down
    press_key(free_key);
    kit::tick();
    EXPECT_EQ(controls_get_mapping_keyid(0, CMD_USE, 0), own);
}

// On the pad: any button binds, button 0 included; left on the d-pad clears
// the binding; right only ends the listening.
TEST_F(OptionsScreen, PadButtonsBindLeftClearsRightLeavesIt) {
    to_remap();
    const int pad = controls_get_joyid(0);
    const struct {
        int button, hat_x;
        int mode, id;  // the binding after
    } rows[] = {{0, 0, 1, 0}, {-1, -1, 0, 0}, {-1, 1, 1, 3}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.button << " " << r.hat_x);
        controls_set_mapping(0, CMD_SWAP, 0, 1, 3);
        kit::tick(REMAP_QUIET_TICKS);
        kit::click(binding(CMD_SWAP, 0));
        kit::tick(REMAP_LISTEN_DELAY);
        if (r.button >= 0) joy_state_[pad].buttons[r.button] = INPUT_EVENT_PRESS;
        joy_state_[pad].hat[0][0] = static_cast<int8_t>(r.hat_x);
        state_update();
        if (r.button >= 0) joy_state_[pad].buttons[r.button] = 0;
        joy_state_[pad].hat[0][0] = 0;
        EXPECT_EQ(remap_listening(), nullptr);
        EXPECT_EQ(controls_get_mapping_mode(0, CMD_SWAP, 0), r.mode);
        EXPECT_EQ(controls_get_mapping_keyid(0, CMD_SWAP, 0), r.id);
    }
}

// The Sound slider plays its sample at most every 15 ticks while dragged, every 5 when clicked.
TEST_F(OptionsScreen, TheSoundSliderSamplesAtMostEveryFifteenTicksOfADrag) {
    kit::switch_to(&options_state);
    BUTTON *sound = by_text("Sound");
    ASSERT_NE(sound, nullptr);
    zombies_quiet(0);
    sound_log_start();
    const struct {
        int32_t at;
        int32_t msg;
        int heard;  // samples so far
    } rows[] = {{20000, BUTTON_MSG_MOTION, 1}, {20014, BUTTON_MSG_MOTION, 1}, {20015, BUTTON_MSG_MOTION, 2},
                {20019, BUTTON_MSG_CLICK, 2},  {20020, BUTTON_MSG_CLICK, 3},  {20021, BUTTON_MSG_PRESS, 3}};
    for (const auto &r : rows) {
        zov_ticks = r.at;
        sound->callback(sound, r.msg);
        EXPECT_EQ(sounds_of(zombie_effect), r.heard) << r.at;
    }
    sound_log_stop();
}

// Without a pad the pad button changes nothing; QUIT shows on the road as in a mission.
TEST_F(OptionsScreen, ThePadButtonNeedsAPadAndQuitShowsOnTheRoad) {
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    to_remap();
    kit::tick(2);
    ASSERT_EQ(wrapper_joy_count(), 0);
    BUTTON *joy = by_text("NO JOY");
    ASSERT_NE(joy, nullptr);
    kit::click(joy);
    EXPECT_EQ(settings[SET_PAD_ROTATION], 0);
    game.mode = GAME_MODE_ROAD;
    kit::switch_to(&options_state);
    EXPECT_NE(by_text("QUIT"), nullptr);
}

}  // namespace

namespace {
// A screen that asked for it gets the settings' back button once.
TEST_F(OptionsScreen, TheBackButtonLeadsWhereTheOverrideSays) {
    static STATE elsewhere = {nullptr, nullptr, nullptr, nullptr};
    main_options_set_return_override(&elsewhere);
    kit::switch_to(&options_state);
    kit::click(by_text("\213"));
    EXPECT_EQ(state_current(), &elsewhere);
    kit::switch_to(&options_state);
    kit::click(by_text("\213"));
    EXPECT_EQ(state_current(), &main_state_reenter);
}
}  // namespace

namespace {
// A listening binding blinks "PRESS!" four ticks on, four off.
TEST_F(OptionsScreen, AListeningBindingBlinksPress) {
    to_remap();
    BUTTON *up = binding(CMD_UP, 0);
    kit::click(up);
    ASSERT_EQ(remap_listening(), up);
    for (int i = 0; i < 8; ++i) {
        kit::tick();
        kit::render();
        EXPECT_EQ(std::strcmp(up->text, "PRESS!") == 0, (zov_ticks.load() & 4) != 0) << zov_ticks.load();
    }
}
}  // namespace

namespace {
// Each stick and d-pad mark on the remap screen switches its own setting, and only it.
TEST_F(OptionsScreen, EachPadMarkSwitchesItsOwnSetting) {
    to_remap();
    const int ctrls[3] = {CTRL_LEFT_STICK, CTRL_RIGHT_STICK, CTRL_HAT};
    const auto words = [&](int32_t *out) {
        for (int k = 0; k < 3; ++k) out[k] = settings[SET_MAPPINGS + ctrls[k]];  // player 1's block
    };
    struct Row { const char *mark; int ctrl; };
    for (const Row &r : {Row{"L-stick", CTRL_LEFT_STICK}, Row{"R-stick", CTRL_RIGHT_STICK}, Row{"D-pad", CTRL_HAT}}) {
        SCOPED_TRACE(r.mark);
        int32_t before[3], after[3];
        words(before);
        ASSERT_NE(by_text(r.mark), nullptr);
        kit::click(by_text(r.mark));
        words(after);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(after[k] != before[k], ctrls[k] == r.ctrl) << k;
    }
}
}  // namespace

namespace {
// Each check mark of the settings screen switches its own setting, and only
// it; on the remap screen the dead-zone slider is the player's own word.
TEST_F(OptionsScreen, EachSettingsMarkSwitchesItsOwnSetting) {
    kit::switch_to(&options_state);
    const int words[4] = {SET_SCRATCH, SET_GRAIN, SET_GLITCH, SET_FAST_TEXT};
    const char *const marks[4] = {"Scratch", "Grain", "Glitch", "Fast Text"};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(marks[m]);
        int32_t before[4];
        for (int k = 0; k < 4; ++k) before[k] = settings[words[k]];
        BUTTON *b = by_text(marks[m]);
        ASSERT_NE(b, nullptr);
        kit::click(b);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(settings[words[k]] != before[k], k == m) << k;
    }
    kit::click(by_text("P1 Controls"));
    kit::tick(MAIN_CLICK_GUARD_TICKS);
    ASSERT_EQ(state_current(), &remap_state1);
    BUTTON *dead = by_text("Deadzone");
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->data, &settings[SET_MAPPINGS + CTRL_DEAD_ZONE]);
}
}  // namespace

namespace {
// The centre of grid cell (gx, gy) of an across by down layout in the page's box, in window pixels.
struct Cell {
    float x, y;
};
Cell options_cell(float across, float down, float gx, float gy) {
    const float *box = button_box();
    const float W = static_cast<float>(zov_w()), H = static_cast<float>(zov_h());
    const float cw = W * (box[2] - box[0]) / across, ch = H * (box[3] - box[1]) / down;
    return {box[0] * W + cw / 2 + cw * gx, box[1] * H + ch / 2 + ch * gy};
}
struct Place {
    const char *caption;
    float across, down, gx, gy;
};
void expect_places(const std::vector<Place> &places) {
    for (const Place &p : places) {
        const BUTTON *b = kit::find(p.caption);
        ASSERT_NE(b, nullptr) << p.caption;
        const Cell c = options_cell(p.across, p.down, p.gx, p.gy);
        EXPECT_NEAR(b->x, c.x, 0.01f) << p.caption;
        EXPECT_NEAR(b->y, c.y, 0.01f) << p.caption;
    }
}
int options_count_of(BUTTON_FN fn) {
    int n = 0;
    for (int i = 0; i < buttons_count(); ++i) n += button_get(i)->callback == fn;
    return n;
}

// Each control of the settings screen stands in its grid cell, for a keyboard
// player in a window, fullscreen, in a game and with touch controls; the
// cursors start on the back button.
TEST_F(OptionsScreen, TheSettingsScreenPutsEachControlInItsCell) {
    const std::vector<Place> common = {
        {"\t", 10, 5, 0, 1.125f},     {"Sound", 10, 5, 2.5f, 1.125f}, {"\n", 10, 5, 5, 1.125f},
        {"Game Music", 10, 5, 7.5f, 1.125f}, {"Scratch", 4, 5, 0, 2.25f}, {"Grain", 4, 5, 1, 2.25f},
        {"Glitch", 4, 5, 2, 2.25f},   {"Fast Text", 4, 5, 3, 2.25f},
    };
    const std::vector<Place> players = {{"P1 Controls", 4, 5, 0, 0}, {"P2 Controls", 4, 5, 1, 0},
                                        {"P3 Controls", 4, 5, 2, 0}, {"P4 Controls", 4, 5, 3, 0}};
    const struct {
        const char *what;
        int touch, display_mode;
        int8_t mode;
        std::vector<Place> more;
    } rows[] = {
        {"windowed", 0, 0, GAME_MODE_TITLE,
         {{"Fullscreen SOFT", 4, 5, 0, 3.375f}, {"Fullscreen HARD", 4, 5, 1, 3.375f},
          {"Window size", 4, 5, 2, 3.375f}, {"VSYNC", 4, 5, 3, 3.375f}}},
        {"fullscreen", 0, 1, GAME_MODE_TITLE, {{"Go windowed", 2, 5, 0, 3.375f}, {"VSYNC", 2, 5, 1, 3.375f}}},
        {"in a mission", 0, 0, GAME_MODE_MISSION, {{"QUIT", 5, 10, 0, 9}}},
        {"touch", 1, 0, GAME_MODE_TITLE, {{"Controls", 2, 5, 0, 0}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        session.touch_controls = r.touch;
        settings[SET_DISPLAY_MODE] = r.display_mode;
        game.mode = r.mode;
        kit::switch_to(&options_state);
        expect_places(common);
        expect_places(r.more);
        if (!r.touch) expect_places(players);
        EXPECT_EQ(options_count_of(main_btn_image_push_state), r.touch ? 0 : NUM_PLAYERS);
        EXPECT_EQ(cursor_current_button(0), kit::find("\213"));
    }
    settings[SET_DISPLAY_MODE] = 0;
}

// QUIT takes the game's other colour in a mission and the third one on the road.
TEST_F(OptionsScreen, QuitIsColouredByWhereTheGameIs) {
    const float bg[4] = {0.1f, 0.2f, 0.3f, 0.875f};
    std::memcpy(session.bg, bg, sizeof bg);
    kit::switch_to(&options_state);

    const BUTTON_RGBA plain = kit::find("Window size")->bg;
    game.mode = GAME_MODE_MISSION;
    kit::switch_to(&options_state);
    BUTTON_RGBA c = kit::find("QUIT")->bg;
    EXPECT_EQ(c.r, plain.b);
    EXPECT_EQ(c.g, plain.r);
    EXPECT_EQ(c.b, plain.g);
    game.mode = GAME_MODE_ROAD;
    kit::switch_to(&options_state);
    c = kit::find("QUIT")->bg;
    EXPECT_EQ(c.r, plain.g);
    EXPECT_EQ(c.g, plain.b);
    EXPECT_EQ(c.b, plain.r);
}

// Each remap screen puts its pad marks in their cells, tied to its own player's words.
TEST_F(OptionsScreen, EachRemapScreenTiesItsPadMarksToItsPlayer) {
    STATE *const screens[NUM_PLAYERS] = {&remap_state1, &remap_state2, &remap_state3, &remap_state4};
    for (int player = 0; player < NUM_PLAYERS; ++player) {
        SCOPED_TRACE(player);
        kit::switch_to(screens[player]);
        expect_places({{"L-stick", 2, 8, 0, 6}, {"R-stick", 2, 8, 1, 6}, {"Deadzone", 2, 8, 0.5f, 4.5f},
                       {"D-pad", 3, 8, 0, 7}, {"RESET", 3, 8, 2, 7}});
        const BUTTON *joy = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->data == &settings[SET_PAD_ROTATION]) joy = button_get(i);
        ASSERT_NE(joy, nullptr);
        const Cell c = options_cell(3, 8, 1, 7);
        EXPECT_NEAR(joy->x, c.x, 0.01f);
        EXPECT_NEAR(joy->y, c.y, 0.01f);
        const struct {
            const char *mark;
            int word;
        } marks[] = {{"L-stick", CTRL_LEFT_STICK}, {"R-stick", CTRL_RIGHT_STICK}, {"Deadzone", CTRL_DEAD_ZONE}, {"D-pad", CTRL_HAT}};
        for (const auto &m : marks)
            EXPECT_EQ(kit::find(m.mark)->data, &settings[SET_MAPPINGS + SET_MAPPING_BLOCK * player + m.word]) << m.mark;
        EXPECT_EQ(cursor_current_button(0), kit::find("\213"));
    }
}
}  // namespace

namespace {
// A drag along the Sound slider hands the level to the synthesizer as it
// goes; the Music slider takes its caption and its level from a click.
TEST_F(OptionsScreen, DraggingTheSlidersAppliesTheirLevels) {
    kit::switch_to(&options_state);
    BUTTON *sound = kit::find("Sound");
    ASSERT_NE(sound, nullptr);
    synraw.volume = 0.5f;
    const int y = static_cast<int>(sound->y), x = static_cast<int>(sound->x);
    kit::mouse_down(x, y);
    kit::tick();
    const float pressed_at = synraw.volume;
    EXPECT_FLOAT_EQ(pressed_at, settings[SET_SOUND_VOLUME] / 100.0f);
    kit::mouse_move(x - static_cast<int>(sound->hit_hw) + 1, y);
    kit::tick();
    EXPECT_EQ(settings[SET_SOUND_VOLUME], 0);
    EXPECT_FLOAT_EQ(synraw.volume, 0.0f);  // applied while dragged
    kit::mouse_up(x - static_cast<int>(sound->hit_hw) + 1, y);
    kit::tick();

    BUTTON *music = kit::find("Game Music");
    ASSERT_NE(music, nullptr);
    settings[SET_MUSIC_VOLUME] = 50;
    music->pointer_x = music->x + music->hit_hw;
    music->pointer_y = music->y;
    music->click_value = 0;
    music->callback(music, BUTTON_MSG_CLICK);
    EXPECT_EQ(settings[SET_MUSIC_VOLUME], 100);
}

// With the keys alone a volume goes both ways: X on the slider raises it a
// tenth, Z lowers it a tenth.
TEST_F(OptionsScreen, XRaisesAndZLowersASliderByATenth) {
    kit::switch_to(&options_state);
    BUTTON *sound = kit::find("Sound");
    ASSERT_NE(sound, nullptr);
    settings[SET_SOUND_VOLUME] = 50;
    cursor_to_button(0, sound);
    kit::tick();
    const struct {
        int key, want;
    } rows[] = {{SDLK_x, 60}, {SDLK_z, 50}, {SDLK_z, 40}, {SDLK_x, 50}};
    for (const auto &r : rows) {
        kit::key(r.key);
        EXPECT_EQ(settings[SET_SOUND_VOLUME], r.want) << SDL_GetKeyName(r.key);
    }
}

// Clicking "Window size" steps the window to its next size.
TEST_F(OptionsScreen, WindowSizeStepsTheWindow) {
    settings[SET_DISPLAY_MODE] = 0;
    kit::switch_to(&options_state);
    const int w = zov_w();
    kit::click(kit::find("Window size"));
    EXPECT_NE(zov_w(), w);
    kit::open_window();
}

// Only the first pointer clicks the settings screen: a middle button there does nothing.
TEST_F(OptionsScreen, TheMiddleButtonClicksNothing) {
    kit::switch_to(&options_state);
    BUTTON *grain = kit::find("Grain");
    const int32_t before = settings[SET_GRAIN];
    for (int kind : {INPUT_EVENT_PRESS, INPUT_EVENT_RELEASE}) {
        zov_ticks.fetch_add(1);
        input_update_events();
        mouse_state[1].x = static_cast<int32_t>(grain->x);
        mouse_state[1].y = static_cast<int32_t>(grain->y);
        mouse_state[1].down = kind == INPUT_EVENT_PRESS;
        mouse_state[1].state = kind;
        state_update();
        input_clear_events();
    }
    EXPECT_EQ(settings[SET_GRAIN], before);
    kit::click(grain);
    EXPECT_NE(settings[SET_GRAIN], before);
}
}  // namespace

namespace {
// Virtual pads plugged in for a test, all unplugged again at its end.
struct Pads {
    explicit Pads(int n) { set(n); }
    ~Pads() { set(0); }
    static void set(int n) {
        while (SDL_NumJoysticks() < n) SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
        while (SDL_NumJoysticks() > n) SDL_JoystickDetachVirtual(SDL_NumJoysticks() - 1);
        kit::tick(2);
    }
};

// A binding reads "---" unbound, the key's name cut to six, or the pad's own
// name for the button, marked while the player has that pad.
TEST_F(OptionsScreen, ABindingsCaptionNamesWhatIsBound) {
    Pads pads(1);
    ASSERT_EQ(wrapper_joy_count(), 1);
    const std::string key_name = std::string(input_name(K_LEFT)).substr(0, 6);
    const std::string pad_name = uppercase(wrapper_joy_button_name(0, 0));
    const struct {
        STATE *screen;
        int player, mode, id;
        std::string caption;
    } rows[] = {{&remap_state1, 0, 0, 0, "---"},
                {&remap_state1, 0, 0, K_LEFT, key_name},
                {&remap_state1, 0, 1, 0, "\361\367" + pad_name},
                {&remap_state2, 1, 1, 0, pad_name},  // player 2 has no pad: the first pad's name, unmarked
                {&remap_state2, 1, 0, K_LEFT, key_name}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.caption);
        kit::switch_to(r.screen);
        controls_set_mapping(r.player, CMD_UP, 0, r.mode, r.id);
        BUTTON *b = binding(CMD_UP, 0);
        btn_keymap(b, BUTTON_MSG_CAPTION);
        EXPECT_EQ(std::string(b->text), r.caption);
    }
}

// A refused key flashes: "IN USE" while bit 4 of the count left is set, lit
// throughout, red while bit 3 of the count after the tick is set; the flash
// blips at most every 16 ticks.
TEST_F(OptionsScreen, TheInUseFlashByItsCountdown) {
    to_remap();
    BUTTON *b = binding(CMD_UP, 0);
    const struct {
        int32_t limit;
        bool in_use;
    } captions[] = {{0, false}, {1, false}, {15, false}, {16, true}, {17, true}, {31, true}, {32, false}, {48, true}};
    for (const auto &c : captions) {
        b->limit = c.limit;
        btn_keymap(b, BUTTON_MSG_CAPTION);
        EXPECT_EQ(std::strcmp(b->text, "IN USE") == 0, c.in_use) << c.limit;
    }
    const struct {
        int32_t limit;
        bool lit, red;
    } updates[] = {{0, false, false}, {1, true, false}, {2, true, false}, {9, true, true}, {10, true, true}, {17, true, false}};
    for (const auto &u : updates) {
        b->limit = u.limit;
        btn_keymap(b, BUTTON_MSG_UPDATE);
        EXPECT_EQ(b->highlighted != 0, u.lit) << u.limit;
        EXPECT_EQ(b->limit, std::max(0, u.limit - 1)) << u.limit;
        if (u.limit > 0) {
            EXPECT_EQ(b->hi_bg.r == 1.0f && b->hi_bg.g == 0.25f, u.red) << u.limit;
        }
    }
    sound_log_start();
    const struct {
        int32_t at;
        int blips;  // so far
    } ticks[] = {{9000, 1}, {9015, 1}, {9016, 2}, {9031, 2}, {9032, 3}, {8000, 4}};
    for (const auto &t : ticks) {
        zov_ticks = t.at;
        b->limit = 16;
        btn_keymap(b, BUTTON_MSG_CAPTION);
        EXPECT_EQ(sounds_of(sound_pulse_fx), t.blips) << t.at;
    }
    sound_log_stop();
}

// The pen a binding's backing is drawn with: cycling while it listens, grey
// with no pad at all, red while the player's own pad is missing.
TEST_F(OptionsScreen, ABindingsBackingIsTintedByListeningAndThePads) {
    const struct {
        const char *what;
        int pads;
        STATE *screen;
        int mode;  // of the binding
        bool listening;
        float r, g, b;
    } rows[] = {
        {"a key", 0, &remap_state1, 0, false, 1, 1, 1},
        {"no pad at all", 0, &remap_state1, 1, false, 0.25f, 0.25f, 0.25f},
        {"the player's pad", 1, &remap_state1, 1, false, 1, 1, 1},
        {"another's pad only", 1, &remap_state2, 1, false, 0.5f, 0.25f, 0.25f},
        {"listening", 1, &remap_state1, 1, true, 1, 0.25f, 0.25f},  // at tick 6: sin 90, 210, 330
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        Pads pads(r.pads);
        kit::switch_to(r.screen);
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::tick();
        const int player = r.screen == &remap_state1 ? 0 : 1;
        controls_set_mapping(player, CMD_USE, 0, r.mode, r.mode ? 3 : K_A);
        BUTTON *b = binding(CMD_USE, 0);
        if (r.listening) {
            kit::click(b);
            kit::mouse_move(1, kit::WIN_H - 1);  // unlit by no hover
            kit::tick();
            ASSERT_EQ(remap_listening(), b);
        }
        zov_ticks = 6;
        turtle_set_rgba(1, 1, 1, 1);
        plots::start();
        btn_keymap(b, BUTTON_MSG_BACKING);
        plots::stop();
        ASSERT_FALSE(plots::seen().empty());
        const TURTLE &pen = plots::seen().front().pen;
        EXPECT_NEAR(pen.r, r.r, 1e-4);
        EXPECT_NEAR(pen.g, r.g, 1e-4);
        EXPECT_NEAR(pen.b, r.b, 1e-4);
        zov_ticks = 5000;
    }
}

// The pad button names the player's pad, greys out without one, is lit while
// the pads are rotated, and a click turns the rotation on and off.
TEST_F(OptionsScreen, ThePadButtonShowsAndTurnsTheRotation) {
    const struct {
        int pads;
        STATE *screen;
        int32_t rotation;
        const char *caption;
        float fg;
    } rows[] = {{1, &remap_state1, 0, "\361\367JOY 1", 1},  {1, &remap_state1, 1, "NO JOY", 0.5f},
                {2, &remap_state2, 0, "\361\367JOY 2", 1},  {2, &remap_state2, 1, "\361\367JOY 1", 1},
                {2, &remap_state3, 0, "NO JOY", 0.5f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.pads << " " << r.rotation << " " << r.caption);
        Pads pads(r.pads);
        settings[SET_PAD_ROTATION] = r.rotation;
        kit::switch_to(r.screen);
        BUTTON *joy = nullptr;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->data == &settings[SET_PAD_ROTATION]) joy = button_get(i);
        ASSERT_NE(joy, nullptr);
        EXPECT_STREQ(joy->text, r.caption);
        EXPECT_EQ(joy->fg.r, r.fg);
        EXPECT_EQ(joy->highlighted, r.rotation != 0 ? 1 : 0);
        kit::click(joy);
        EXPECT_EQ(settings[SET_PAD_ROTATION], r.rotation ? 0 : 1);
    }
    settings[SET_PAD_ROTATION] = 0;
}
}  // namespace

namespace {
// A check mark's caption and its mark are drawn narrower together until both
// fit inside the frame; a caption that fits as it is keeps its width.
TEST_F(OptionsScreen, ACheckMarkAndItsCaptionFitInsideTheFrame) {
    settings[SET_DISPLAY_MODE] = 0;
    kit::switch_to(&options_state);
    kit::mouse_move(1, kit::WIN_H - 1);
    kit::tick();
    plots::start();
    kit::render();
    plots::stop();
    const float gs = global_scale;
    for (const char *caption : {"Scratch", "Grain", "Glitch", "Fast Text", "VSYNC"}) {
        SCOPED_TRACE(caption);
        const BUTTON *b = kit::find(caption);
        ASSERT_NE(b, nullptr);
        double lo = 1e9, hi = -1e9;
        int glyphs = 0;
        for (const plots::Plot &p : plots::seen()) {
            const int c = p.id - font6x8.first_id;
            if ((c <= ' ' || c > 126) && c != 14 && c != 15) continue;  // letters and the mark, not the frame
            if (std::fabs(p.pen.y - b->y) > b->hit_hh || std::fabs(p.pen.x - b->x) > b->hit_hw) continue;
            const double half = glyph_w(&font6x8, static_cast<unsigned char>(c)) / 2.0 * std::fabs(p.pen.scalex);
            lo = std::min(lo, p.pen.x - half), hi = std::max(hi, p.pen.x + half);
            ++glyphs;
        }
        ASSERT_GT(glyphs, 0);
        // Inside the frame's inner edge, give or take the shadow's offset.
        EXPECT_GE(lo, b->x - b->w / 2 + 2 * gs) << glyphs;
        EXPECT_LE(hi, b->x + b->w / 2 - 2 * gs) << glyphs;
        if (b->squeeze_x < 1.0f) {
            EXPECT_GT(hi - lo, b->w - 8 * gs - 2 * gs);  // squeezed no more than needed
        }
    }
}
}  // namespace

namespace {
// Every handler of the settings and remap screens, given no button, does
// nothing and answers 0 (a click acts on the game, so it is left out).
TEST_F(OptionsScreen, EveryHandlerTakesNoButton) {
    const int32_t msgs[] = {BUTTON_MSG_INIT, BUTTON_MSG_UPDATE, BUTTON_MSG_PRESS, BUTTON_MSG_MOTION,
                            BUTTON_MSG_BACKING, BUTTON_MSG_CAPTION};
    for (STATE *screen : {&options_state, &remap_state1}) {
        kit::switch_to(screen);
        ASSERT_GT(buttons_count(), 0);
        for (int i = 0; i < buttons_count(); ++i) {
            const BUTTON_FN fn = button_get(i)->callback;
            if (!fn) continue;
            for (int32_t msg : msgs) EXPECT_EQ(fn(nullptr, msg), 0) << i << " " << msg;
        }
    }
    EXPECT_EQ(btn_keymap(nullptr, BUTTON_MSG_CLICK), 0);
}
}  // namespace
