// The settings screen and the remap screens, driven in a real window.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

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
