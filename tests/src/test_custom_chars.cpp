// The custom-character slots: the slot queries, the save and load screens in
// a real window driven by clicks, and the sample scripts that store the slots
// in the save folder and read them back (ashenforth/custchars.af).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/core/sprite.h"
#include "io_sweep_kit.h"
#include "framework/core/state.h"
#include "framework/core/synth_effects.h"
#include "framework/core/turtle.h"
#include "framework/core/wrapper_file.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "screen_kit.h"
#include "src/character.h"
#include "src/charmake.h"
#include "src/cursor.h"
#include "src/custom_chars.h"
#include "src/cyoa.h"
#include "src/game.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/main_buttons.h"
#include "src/main_text.h"
#include "src/scripting.h"
#include "src/settings.h"
#include "src/sounds.h"
#include "world_kit.h"

namespace {

namespace fs = std::filesystem;

CHARACTER *custom(int id) { return &session.custom_chars[id]; }

// A named record in custom id id that answers to that id.
CHARACTER *put(int id, const char *name) {
    CHARACTER *c = custom(id);
    std::memset(static_cast<void *>(c), 0, sizeof *c);
    c->id = id;
    std::strcpy(c->name, name);
    std::strcpy(c->perk, "Tough");
    c->stats[STAT_SHOOTING] = 4;
    c->seed = 1000 + id;
    return c;
}

// The maker's record as the Random button leaves it, with a name of our own.
CHARACTER *roll_edit(const char *name) {
    main_select_custom_chars();
    chara_gen_ex2(CUSTOM_SLOT_EDIT, 0);
    main_select_game_chars();
    std::strcpy(custom(CUSTOM_SLOT_EDIT)->name, name);
    validate_body(CUSTOM_SLOT_EDIT);
    return custom(CUSTOM_SLOT_EDIT);
}

bool same_but(const CHARACTER &a, const CHARACTER &b, bool id, bool seed) {
    CHARACTER x = a, y = b;
    if (id) x.id = y.id = 0;
    if (seed) x.seed = y.seed = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

bool all_zero(const CHARACTER &c) {
    static const CHARACTER zero{};
    return std::memcmp(&c, &zero, sizeof c) == 0;
}

std::set<int> used_slot_ids() {
    std::set<int> ids;
    for (int slot = 0; slot < CUSTOM_CHARS_MAX; ++slot)
        if (charmake_is_slot_used(slot)) ids.insert(slot + CUSTOM_SLOT_FIRST);
    return ids;
}

// validate_body would leave the looks of every used slot as they are.
bool every_slot_passes_validate_body() {
    for (int id : used_slot_ids()) {
        const CHARACTER read = *custom(id);
        validate_body(id);
        const bool same = same_but(*custom(id), read, false, true);
        *custom(id) = read;
        if (!same) return false;
    }
    return true;
}

// A per-user folder of the test's own: tests run side by side and the scripts
// always write the same file name.
class SaveFolder {
public:
    SaveFolder() {
        if (const char *a = std::getenv("APPDATA")) old_ = a, had_ = true;
        char tmpl[] = "/tmp/kv2t_custchars_XXXXXX";
        folder_ = mkdtemp(tmpl);
        setenv("APPDATA", folder_.c_str(), 1);
        wrapper_file_reset_paths();
    }
    ~SaveFolder() {
        if (had_) setenv("APPDATA", old_.c_str(), 1);
        else unsetenv("APPDATA");
        wrapper_file_reset_paths();
        std::error_code e;
        fs::remove_all(folder_, e);
    }
    static std::string file() { return std::string(wrapper_file_save_path()) + "custchars.txt"; }
    static std::string read() {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string &text) {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Files of the save folder whose names begin with the slots' file name.
    static std::vector<std::string> slot_files() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(wrapper_file_save_path()))
            if (e.path().filename().string().rfind("custchars.txt", 0) == 0) names.push_back(e.path().filename());
        return names;
    }

private:
    std::string folder_, old_;
    bool had_ = false;
};

// ---------------------------------------------------------------- slot queries

// The word !!clear_custchars empties the saved slots only: the maker's record
// (1) and the set-up's leader and buddy (255, 254) survive it.
TEST(CustomChars, ClearEmptiesOnlyTheSavedSlots) {
    main_reset();
    for (int id : {1, 2, 50, 97, 98, 254, 255}) std::strcpy(session.custom_chars[id].name, "KEPT");
    charmake_clear_chars();
    const struct {
        int id;
        const char *name;
    } rows[] = {{1, "KEPT"}, {2, ""}, {50, ""}, {97, ""}, {98, "KEPT"}, {254, "KEPT"}, {255, "KEPT"}};
    for (const auto &r : rows) EXPECT_STREQ(session.custom_chars[r.id].name, r.name) << r.id;
    main_reset();
}

TEST(CustomChars, SlotNIsCustomIdNPlusTwo) {
    main_reset();
    put(2, "FIRST");
    put(97, "LAST");
    put(1, "EDIT");
    put(98, "BEYOND");
    const struct {
        int slot, used;
        const char *name;
    } rows[] = {{0, 1, "FIRST"}, {1, 0, ""}, {95, 1, "LAST"}, {-1, 0, "BIG DUMMY"}, {96, 0, "BIG DUMMY"}};
    for (const auto &r : rows) {
        EXPECT_EQ(charmake_is_slot_used(r.slot), r.used) << r.slot;
        EXPECT_STREQ(charmake_chara_for_slot(r.slot)->name, r.name) << r.slot;
    }
    EXPECT_EQ(charmake_chara_for_slot(0), custom(2));
    EXPECT_EQ(charmake_count_custchars(), 2);
    EXPECT_EQ(game_characters, game.characters);  // the game pool stays active
    main_reset();
}

// Validating the slots leaves an empty slot all zero: a stamped seed in it would
// make an empty slot look like a record.
TEST(CustomChars, ValidatingStampsUsedSlotsOnly) {
    main_reset();
    put(3, "ANNA")->headtype = -1;
    charmake_validate_chars();
    EXPECT_TRUE(all_zero(*custom(2)));
    EXPECT_NE(custom(3)->seed, 1003);
    const int faces = char_head_count(custom(3)->female);
    EXPECT_EQ(custom(3)->headtype, faces > 0 ? 65535 % faces : 0);  // 65535 is brought into range
    main_reset();
}

// A record read into a slot is kept when it is whole: the last slot too, every text with its zero.
TEST(CustomChars, AReadRecordIsKeptUpToTheLastSlotWhenWhole) {
    main_reset();
    CHARACTER *last = put(CUSTOM_SLOT_LAST, "ZED");
    validate_body(CUSTOM_SLOT_LAST);
    EXPECT_EQ(charmake_keep_loaded_char(CUSTOM_SLOT_LAST), 1);
    EXPECT_STREQ(last->name, "ZED");
    std::memset(last->job, 'j', sizeof last->job);
    EXPECT_EQ(charmake_keep_loaded_char(CUSTOM_SLOT_LAST), 0);
    EXPECT_EQ(last->name[0], 0);
    put(CUSTOM_SLOT_LAST + 1, "BEYOND");
    EXPECT_EQ(charmake_keep_loaded_char(CUSTOM_SLOT_LAST + 1), 0);
    EXPECT_STREQ(custom(CUSTOM_SLOT_LAST + 1)->name, "BEYOND");
    put(CUSTOM_SLOT_FIRST - 1, "EDIT");  // the maker's record is no slot: neither kept nor wiped
    EXPECT_EQ(charmake_keep_loaded_char(CUSTOM_SLOT_FIRST - 1), 0);
    EXPECT_STREQ(custom(CUSTOM_SLOT_FIRST - 1)->name, "EDIT");
    put(CUSTOM_SLOT_FIRST, "FIRST");
    validate_body(CUSTOM_SLOT_FIRST);
    EXPECT_EQ(charmake_keep_loaded_char(CUSTOM_SLOT_FIRST), 1);
    main_reset();
}

// ---------------------------------------------------------------- the screens, by clicks

void maker_base_enter() {}
STATE maker_base_state = {maker_base_enter, nullptr, nullptr, nullptr};  // the maker, or the set-up, beneath

class SlotScreens : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        custom_chars_reset();
        layout_compute(zov_w(), zov_h());
        settings[SET_FAST_TEXT] = 0;
        settings[SET_GLITCH] = 0;
        settings[SET_GRAIN] = 0;
        zov_ticks = 5000;
        kit::switch_to(&maker_base_state);
    }
    void TearDown() override {
        if (rlimit_set_) restore_file_limit();
        kit::stop_events();
        kit::close_sheets();
        kit::reset_shell();
        cyoa_reset();
        custom_chars_reset();
    }
    // Pushed as the maker pushes it; then past the slide and the click guard.
    static void open(STATE *s) {
        main_state_push(s);
        kit::tick(12);
    }
    static std::vector<BUTTON *> slots() {
        std::vector<BUTTON *> out;
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_chara_slot) out.push_back(button_get(i));
        return out;
    }
    static std::vector<int> slot_ids() {
        std::vector<int> ids;
        for (BUTTON *b : slots()) ids.push_back(b->id);
        return ids;
    }
    static BUTTON *slot(int n) {
        for (BUTTON *b : slots())
            if (b->id == n) return b;
        return nullptr;
    }
    static BUTTON *pager(int id) {
        for (int i = 0; i < buttons_count(); ++i)
            if (button_get(i)->callback == btn_chara_page && button_get(i)->id == id) return button_get(i);
        return nullptr;
    }
    static void click_slot(int n) {
        BUTTON *b = slot(n);
        ASSERT_NE(b, nullptr) << n;
        kit::click(b);
        kit::tick(2);
    }
    static void turn(int id) {
        ASSERT_NE(pager(id), nullptr);
        kit::click(pager(id));
        kit::tick(12);  // the page slides in
    }
    static void back() {
        ASSERT_TRUE(kit::click("\213"));
        kit::tick();
    }
    // The dialog past its fade and its typing.
    static void settle_dialog() {
        kit::tick(3);
        cyoa_info.typed = cyoa_info.length;
        kit::tick();
    }
    void limit_file_size(rlim_t bytes) {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit_), 0);
        old_sigxfsz_ = std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
        rlimit small = old_limit_;
        small.rlim_cur = bytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        rlimit_set_ = true;
    }
    void restore_file_limit() {
        setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_sigxfsz_);
        rlimit_set_ = false;
    }

private:
    rlimit old_limit_{};
    void (*old_sigxfsz_)(int) = SIG_DFL;
    bool rlimit_set_ = false;
};

TEST_F(SlotScreens, TheFirstPageOfAnEmptyBank) {
    open(&charsave_state);
    EXPECT_EQ(kit::state_stack(), (std::vector<STATE *>{&maker_base_state, &charsave_reenter_state}));
    EXPECT_STREQ(charmake_slots_title(), "SAVE - USED 0/96 - PAGE 1/12");
    EXPECT_NE(kit::find("SAVE - USED 0/96 - PAGE 1/12"), nullptr);  // the title button
    EXPECT_EQ(slot_ids(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    for (BUTTON *b : slots()) EXPECT_STREQ(b->text, "empty");
    // Two columns, four rows, inside the window.
    EXPECT_FLOAT_EQ(slot(0)->y, slot(1)->y);
    EXPECT_LT(slot(0)->x, slot(1)->x);
    EXPECT_LT(slot(0)->y, slot(2)->y);
    for (BUTTON *b : slots()) EXPECT_TRUE(b->x - b->hit_hw >= 0 && b->x + b->hit_hw <= kit::WIN_W);
    back();
    EXPECT_EQ(state_current(), &maker_base_state);

    open(&charload_state);
    EXPECT_STREQ(charmake_slots_title(), "LOAD - USED 0/96 - PAGE 1/12");
}

TEST_F(SlotScreens, BackFromPageOneShowsEightyEightToNinetyFive) {
    open(&charsave_state);
    turn(-1);
    EXPECT_EQ(charmake_page_start(), 88);
    EXPECT_EQ(slot_ids(), (std::vector<int>{88, 89, 90, 91, 92, 93, 94, 95}));
    EXPECT_STREQ(charmake_slots_title(), "SAVE - USED 0/96 - PAGE 12/12");
    turn(1);
    EXPECT_EQ(slot_ids(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    turn(1);
    EXPECT_EQ(slot_ids(), (std::vector<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_STREQ(charmake_slots_title(), "SAVE - USED 0/96 - PAGE 2/12");
}

TEST_F(SlotScreens, APageSlidesInFromTheSideItWasTurnedTo) {
    open(&charsave_state);
    kit::click(pager(1));
    ASSERT_FALSE(slots().empty());
    const float start = slots()[0]->x_offset;
    EXPECT_GT(start, kit::WIN_W / 4.0f);  // from the right, halving every tick
    kit::tick();
    EXPECT_NEAR(slots()[0]->x_offset, start / 2, 1.0f);
    kit::tick(12);
    EXPECT_NEAR(slots()[0]->x_offset, 0, 0.5f);
}

TEST_F(SlotScreens, SavingAndLeavingLogsOneSaveEventAndNoChangeNone) {
    kit::record_events();
    const CHARACTER edit = *roll_edit("ANNA");
    open(&charsave_state);
    click_slot(3);
    EXPECT_EQ(state_current(), &charsave_reenter_state);
    ASSERT_TRUE(charmake_is_slot_used(3));
    EXPECT_EQ(custom(5)->id, 5);  // the copy answers to its slot, not to the maker's id 1
    EXPECT_TRUE(same_but(*custom(5), edit, true, false));
    EXPECT_TRUE(same_but(*custom(CUSTOM_SLOT_EDIT), edit, false, false));  // the maker's record is untouched
    EXPECT_STREQ(slot(3)->text, "ANNA");
    EXPECT_STREQ(charmake_slots_title(), "SAVE - USED 1/96 - PAGE 1/12");
    click_slot(4);  // a second slot before leaving: still one event
    EXPECT_TRUE(charmake_is_slot_used(4));
    EXPECT_TRUE(kit::events().empty());  // nothing is stored while the screen is open
    back();
    main_deliver_events();  // the screen beneath has no update of its own
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_DO_SAVE_CUSTCHARS}));
    EXPECT_TRUE(same_but(*custom(5), edit, true, true));  // validated on the way out: a new seed

    open(&charsave_state);
    back();
    open(&charload_state);
    back();
    main_deliver_events();
    EXPECT_EQ(kit::events(), (std::vector<int32_t>{MAIN_EVENT_DO_SAVE_CUSTCHARS}));
}

// The slot screens answer the first pointer only: a middle click saves nothing.
TEST_F(SlotScreens, OnlyTheFirstPointerClicksASlot) {
    roll_edit("ANNA");
    open(&charsave_state);
    BUTTON *b = slot(3);
    ASSERT_NE(b, nullptr);
    const int x = static_cast<int>(b->x), y = static_cast<int>(b->y);
    kit::mouse_move(x, y);
    kit::mouse_middle(x, y, true);
    kit::tick();
    kit::mouse_middle(x, y, false);
    kit::tick(3);
    EXPECT_FALSE(charmake_is_slot_used(3));
    click_slot(3);
    EXPECT_TRUE(charmake_is_slot_used(3));
}

TEST_F(SlotScreens, ANamelessSaveIsRefusedWithTheErrorBleep) {
    kit::record_events();
    roll_edit("")->name[0] = 0;
    session.console = 1;  // the error bleep sounds only then
    open(&charsave_state);
    kit::click(slot(0));
    kit::tick();  // the deferred bleep sounds at the next frame
    EXPECT_FALSE(charmake_is_slot_used(0));
    EXPECT_TRUE(all_zero(*custom(2)));  // nothing was copied
    EXPECT_EQ(charmake_slots_changed(), 0);
    const SYNTH_EFFECT_STATE *fx = sound_last_claimed();
    ASSERT_NE(fx, nullptr);
    EXPECT_FLOAT_EQ(fx->freq2, fx->freq * 0.25f);  // the error bleep: a pulse falling to a quarter
    EXPECT_FLOAT_EQ(fx->duty, 0.9f);
    back();
    main_deliver_events();
    EXPECT_TRUE(kit::events().empty());
}

TEST_F(SlotScreens, DeleteAsksThenEmptiesTheSlotAndLeavingSaves) {
    kit::record_events();
    roll_edit("ANNA");
    const CHARACTER boris = *put(4, "BORIS");
    open(&charsave_state);
    EXPECT_STREQ(slot(2)->text, "BORIS");
    click_slot(2);  // used: never overwritten, asked about instead
    EXPECT_EQ(state_current(), &cyoa_state_resume);
    EXPECT_STREQ(cyoa_info.text, "DELETE existing 'BORIS' character?");
    EXPECT_STREQ(cyoa_info.title, "DELETE CUSTOM CHARACTER");
    EXPECT_EQ(cyoa_hint(), 2);
    EXPECT_LE(cyoa_info.fade, 1);
    EXPECT_EQ(cyoa_info.clickspeed, 1);
    EXPECT_TRUE(same_but(*custom(4), boris, false, true));

    settle_dialog();
    ASSERT_TRUE(kit::click("Keep"));
    kit::tick(3);
    EXPECT_EQ(state_current(), &charsave_reenter_state);
    EXPECT_TRUE(same_but(*custom(4), boris, false, true));

    click_slot(2);
    settle_dialog();
    ASSERT_TRUE(kit::click("DELETE"));
    kit::tick(3);
    EXPECT_EQ(state_current(), &charsave_reenter_state);
    EXPECT_TRUE(all_zero(*custom(4)));
    EXPECT_STREQ(slot(2)->text, "empty");
    EXPECT_STREQ(charmake_slots_title(), "SAVE - USED 0/96 - PAGE 1/12");
    kit::tick(20);
    const auto saves = [] { return std::count(kit::events().begin(), kit::events().end(), MAIN_EVENT_DO_SAVE_CUSTCHARS); };
    EXPECT_EQ(saves(), 0);  // the dialog's own events only (CYOA_END)
    back();
    main_deliver_events();
    EXPECT_EQ(saves(), 1);
}

TEST_F(SlotScreens, LoadingInTheSetUpFillsTheLeaderNotTheMaker) {
    const CHARACTER edit = *roll_edit("EDIT");
    const CHARACTER carla = *put(3, "CARLA");
    put(255, "LEADER");
    charmake_set_load_to_char(custom(255));  // as the set-up's Load button does
    open(&charload_state);
    kit::click(slot(5));  // empty: nothing but the press
    EXPECT_GT(slot(5)->pulse, 0);
    kit::tick(2);
    EXPECT_EQ(state_current(), &charload_reenter_state);
    session.refresh_layout = 1;  // a resize rebuilds the screen: the target stays
    kit::tick(12);
    EXPECT_EQ(charmake_load_to_char(), custom(255));
    click_slot(1);
    EXPECT_EQ(state_current(), &maker_base_state);  // popped
    EXPECT_TRUE(same_but(*custom(255), carla, true, false));
    EXPECT_EQ(custom(255)->id, 255);  // the copy keeps its own id
    EXPECT_TRUE(same_but(*custom(CUSTOM_SLOT_EDIT), edit, false, false));
    EXPECT_TRUE(same_but(*custom(3), carla, false, false));
    EXPECT_EQ(charmake_load_to_char(), nullptr);

    open(&charload_state);  // from the maker: into its record
    click_slot(1);
    EXPECT_TRUE(same_but(*custom(CUSTOM_SLOT_EDIT), carla, true, false));
    EXPECT_EQ(custom(CUSTOM_SLOT_EDIT)->id, CUSTOM_SLOT_EDIT);

    // Backing out of the screen forgets the target as well.
    charmake_set_load_to_char(custom(255));
    open(&charload_state);
    main_state_pop();
    kit::tick(2);
    EXPECT_EQ(charmake_load_to_char(), nullptr);
}

TEST_F(SlotScreens, UsedAndEmptySlotsAreDrawn) {
    roll_edit("ANNA");
    const CHARACTER edit = *custom(CUSTOM_SLOT_EDIT);
    *custom(2) = edit;
    custom(2)->id = 2;
    const float bg[4] = {0.25f, 0.25f, 0.5f, 0.875f};  // the buttons' colour as the program sets it
    std::memcpy(session.bg, bg, sizeof bg);
    open(&charsave_state);
    kit::render();
    EXPECT_TRUE(kit::any_lit(slot(0)->x - slot(0)->hit_hw, slot(0)->y - 4, slot(0)->x, slot(0)->y + 4));
    EXPECT_TRUE(kit::any_lit(slot(1)->x - slot(1)->hit_hw, slot(1)->y - 4, slot(1)->x, slot(1)->y + 4));
    EXPECT_EQ(game_characters, game.characters);  // the preview put the game pool back
    EXPECT_TRUE(same_but(*custom(2), edit, true, false));
    EXPECT_NE(slot(0)->backing, slot(1)->backing);  // used and empty stand on their own cells
    EXPECT_EQ(slot(0)->backing, 31);    // the used cell
    EXPECT_EQ(slot(1)->backing, 128);  // the empty one
    // Right of the caption, inside the frame, each backing is one even colour:
    // the used one the empty one's with its channels turned (blue to green),
    // not a glyph's pattern stretched into blocks.
    auto band = [](const BUTTON *b) {
        std::set<std::tuple<int, int, int>> seen;
        const int x0 = static_cast<int>(b->x + b->hit_hw * 0.55f), x1 = static_cast<int>(b->x + b->hit_hw) - 8;
        for (int y = static_cast<int>(b->y - b->hit_hh) + 8; y < b->y + b->hit_hh - 8; ++y)
            for (int x = x0; x < x1; ++x) {
                const kit::Pixel p = kit::pixel(x, y);
                seen.insert({p.r, p.g, p.b});
            }
        return seen;
    };
    const auto used = band(slot(0)), empty = band(slot(1));
    ASSERT_EQ(used.size(), 1u) << "the saved slot's backing has " << used.size() << " colours";
    ASSERT_EQ(empty.size(), 1u);
    const auto [ur, ug, ub] = *used.begin();
    const auto [er, eg, eb] = *empty.begin();
    EXPECT_GT(eb, eg);
    EXPECT_EQ(std::make_tuple(ur, ug, ub), std::make_tuple(eg, eb, er));
}

// The scripts store the slots on leaving and read them back on event 11.
TEST_F(SlotScreens, SaveRebootAndEventElevenRestoreTheSameBytes) {
    SaveFolder folder;
    script_reset();
    ASSERT_EQ(script_init(), 0);  // the sample scripts answer the events
    roll_edit("DORA");
    open(&charsave_state);
    click_slot(5);
    turn(1);
    roll_edit("EMIL");
    click_slot(9);
    back();
    main_deliver_events();
    ASSERT_FALSE(SaveFolder::read().empty());
    EXPECT_EQ(SaveFolder::slot_files(), (std::vector<std::string>{"custchars.txt"}));  // no temporary left
    EXPECT_EQ(used_slot_ids(), (std::set<int>{7, 11}));
    std::vector<CHARACTER> saved(custom(CUSTOM_SLOT_FIRST), custom(CUSTOM_SLOT_LAST) + 1);

    ASSERT_EQ(script_init(), 0);  // reboot
    charmake_clear_chars();
    put(254, "BUDDY");
    put(255, "LEADER");
    const CHARACTER edit = *custom(CUSTOM_SLOT_EDIT);
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    for (int id = CUSTOM_SLOT_FIRST; id <= CUSTOM_SLOT_LAST; ++id)
        EXPECT_EQ(std::memcmp(custom(id), &saved[id - CUSTOM_SLOT_FIRST], sizeof(CHARACTER)), 0) << id;
    EXPECT_TRUE(same_but(*custom(CUSTOM_SLOT_EDIT), edit, false, false));  // event 11 keeps 1, 254, 255
    EXPECT_STREQ(custom(254)->name, "BUDDY");
    EXPECT_STREQ(custom(255)->name, "LEADER");
    EXPECT_EQ(game_characters, game.characters);
    script_reset();
}

TEST_F(SlotScreens, AFailedWriteKeepsTheOldFile) {
    SaveFolder folder;
    ASSERT_TRUE(kit::boot_scripts());
    roll_edit("FRED");
    open(&charsave_state);
    click_slot(0);
    back();
    main_deliver_events();
    const std::string old = SaveFolder::read();
    ASSERT_FALSE(old.empty());

    open(&charsave_state);
    click_slot(1);
    back();
    limit_file_size(old.size() + 100);  // room for the old file, not for two slots
    script_clear_err_state();
    main_deliver_events();  // custchars-save: the write fails and the script aborts
    restore_file_limit();
    EXPECT_NE(script_get_err_state(), 0);
    EXPECT_EQ(SaveFolder::read(), old);
    EXPECT_EQ(SaveFolder::slot_files(), (std::vector<std::string>{"custchars.txt"}));
    EXPECT_EQ(game_characters, game.characters);

    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);  // what the old file holds
    main_deliver_events();
    EXPECT_EQ(used_slot_ids(), (std::set<int>{2}));
    script_reset();
}

std::string squeezed(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}
bool overlaps(const BUTTON *a, const BUTTON *b) {
    return std::abs(a->x - b->x) < a->hit_hw + b->hit_hw && std::abs(a->y - b->y) < a->hit_hh + b->hit_hh;
}

// A save the disk cannot take (full: the log file neither) is said where the
// player looks: a pop-up at once, and under the slots, which keep the
// character; the next leave of the save screen saves again, a change or not.
TEST_F(SlotScreens, AFailedSaveIsSaidOnScreenAndMadeAgainAtTheNextLeave) {
    SaveFolder folder;
    ASSERT_TRUE(kit::boot_scripts());
    roll_edit("FRED");
    open(&charsave_state);
    click_slot(0);
    back();
    main_deliver_events();
    const std::string old = SaveFolder::read();
    ASSERT_FALSE(old.empty());
    EXPECT_STREQ(charmake_slots_note(), "");

    roll_edit("BRAM");
    open(&charsave_state);
    click_slot(1);
    back();
    file_fault_plan(1, ENOSPC, FILE_OPS_ALL, FILE_FAULT_PERSIST);
    main_deliver_events();
    file_fault_off();
    EXPECT_EQ(SaveFolder::read(), old);
    EXPECT_EQ(charmake_slots_unsaved(), 1);
    EXPECT_STREQ(charmake_slots_note(),
                 "Characters NOT saved (No space left on device): custchars.txt keeps what it held before.");

    open(&charsave_state);  // the pop-up still shows; the note stands under the slots
    const std::string drawn = kit::drawn_text();
    EXPECT_NE(drawn.find(squeezed("CHARACTERS NOT SAVED: OLD FILE KEPT")), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(squeezed("Characters NOT saved (No space left on device): "
                                  "custchars.txt keeps what it held before.")),
              std::string::npos)
        << drawn;
    EXPECT_NE(drawn.find("USED2/96"), std::string::npos);  // the slots still hold BRAM, who is not lost
    const BUTTON *note = kit::find(charmake_slots_note());
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(slots().size(), 8u);
    for (const BUTTON *b : slots()) EXPECT_FALSE(overlaps(note, b)) << b->id;
    const double gs = global_scale;  // and its lines fit inside it
    EXPECT_LE(wrap_text_lines(note->text, static_cast<int>(note->w / gs) - 12) * 9, note->hit_hh * 2 / gs);

    back();  // no change on this visit: the save is made again
    main_deliver_events();
    EXPECT_NE(SaveFolder::read(), old);
    EXPECT_EQ(charmake_slots_unsaved(), 0);
    EXPECT_STREQ(charmake_slots_note(), "");
    charmake_clear_chars();
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    EXPECT_EQ(used_slot_ids(), (std::set<int>{2, 3}));
    script_reset();
}

// Each file operation of the Save page's save failing in turn: the page says
// it saved (no note, nothing unsaved) only when the file is the new one whole.
TEST_F(SlotScreens, EveryFileOperationFailingInTurnIsSavedOrSaidNotSaved) {
    SaveFolder folder;
    ASSERT_TRUE(kit::boot_scripts());
    roll_edit("FRED");
    open(&charsave_state);
    click_slot(0);
    back();
    main_deliver_events();
    const std::string old = SaveFolder::read();
    ASSERT_FALSE(old.empty());
    const CHARACTER fred = *custom(CUSTOM_SLOT_FIRST);
    roll_edit("BRAM");
    io_sweep::sweep_table({"the Save page's save", wrapper_file_save_path(),
                           [&] {
                               SaveFolder::write(old);
                               charmake_clear_chars();
                               *custom(CUSTOM_SLOT_FIRST) = fred;
                               custom_chars_reset();
                           },
                           [&] {
                               open(&charsave_state);
                               click_slot(1);
                               back();
                               main_deliver_events();
                               const bool said_saved = charmake_slots_unsaved() == 0 && !charmake_slots_note()[0];
                               if (!said_saved) {
                                   EXPECT_NE(std::string(main_popup_last_text()), "");
                               }
                               return said_saved;
                           },
                           [] { return SaveFolder::read(); }, old, ""},
                          io_sweep::SAVE_FAULTS, false);
    script_reset();
}

// A file that cannot be read (a zero byte in it) is kept, and the bank says so;
// a save into it is refused at the click, so the screen never shows it made.
TEST_F(SlotScreens, AnUnreadFileIsSaidOnTheBankWhichShowsNoSaveItWillNotMake) {
    SaveFolder folder;
    ASSERT_TRUE(kit::boot_scripts());
    for (int i = 0; i < 5; ++i) put(CUSTOM_SLOT_FIRST + i, std::string(1, static_cast<char>('A' + i)).c_str());
    ASSERT_EQ(script_do("custchars-save"), 0);
    const std::string good = SaveFolder::read();
    std::string broken = good;
    broken[broken.size() / 2] = '\0';
    SaveFolder::write(broken);
    charmake_clear_chars();
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    EXPECT_EQ(charmake_file_unread(), 1);

    roll_edit("BRAM");
    open(&charsave_state);
    std::string drawn = kit::drawn_text();
    EXPECT_NE(drawn.find(squeezed("custchars.txt could not be read: it is kept as it is, and no character is saved or "
                                  "deleted until it reads.")),
              std::string::npos)
        << drawn;
    click_slot(0);
    kit::tick(2);
    EXPECT_FALSE(charmake_is_slot_used(0));
    EXPECT_EQ(charmake_slots_changed(), 0);
    drawn = kit::drawn_text();
    EXPECT_NE(drawn.find("SAVE-USED0/96-PAGE1/12"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(squeezed("CHARACTERS NOT SAVED: FILE UNREAD")), std::string::npos) << drawn;
    back();
    main_deliver_events();
    EXPECT_EQ(SaveFolder::read(), broken);

    SaveFolder::write(good);  // mended by hand: it loads, the note goes and saves go to it again
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    EXPECT_EQ(charmake_file_unread(), 0);
    EXPECT_STREQ(charmake_slots_note(), "");
    EXPECT_EQ(used_slot_ids().size(), 5u);
    open(&charsave_state);
    click_slot(5);
    back();
    main_deliver_events();
    EXPECT_EQ(charmake_slots_unsaved(), 0);
    charmake_clear_chars();
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    EXPECT_EQ(used_slot_ids().size(), 6u);
    script_reset();
}

// ---------------------------------------------------------------- the file, without a window

// The file's text as the scripts write it: the first line, then per slot its
// id, its bytes and the $hash of both, in hex.
std::string hex(const void *data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<const unsigned char *>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}
const std::string MAGIC = "KV2T-CUSTCHARS-1\n";

std::string script_hash8(const std::string &text) {
    fs_system *sys = script_get_sys();
    const int32_t depth = fs_depth(sys);
    fs_push_string(sys, text.c_str());
    script_do("$hash hex8");
    std::string h = fs_depth(sys) > depth ? fs_get_str(sys, -1) : "";
    if (fs_depth(sys) > depth) fs_remove(sys, fs_depth(sys) - depth);
    return h;
}
std::string line_of(const std::string &body) { return body + script_hash8(body) + "\n"; }
std::string line_for(int id, const CHARACTER &c) {
    const auto b = static_cast<unsigned char>(id);
    return line_of(hex(&b, 1) + hex(&c, sizeof c));
}

class SlotFile : public testing::Test {
protected:
    void SetUp() override {
        kit::reset_shell();
        custom_chars_reset();
        ASSERT_TRUE(kit::boot_scripts());
        ana = *put(2, "ANA");
        ben = *put(3, "BEN");
        cy = *put(40, "CY");
        put(1, "EDIT");
        put(254, "BUDDY");
        put(255, "LEADER");
        ASSERT_EQ(script_do("custchars-save"), 0);
        text = SaveFolder::read();
    }
    void TearDown() override {
        script_reset();
        kit::reset_shell();
    }
    static void load() {
        main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
        main_deliver_events();
    }
    SaveFolder folder;  // made before SetUp boots the scripts
    CHARACTER ana{}, ben{}, cy{};
    std::string text;
};

TEST_F(SlotFile, TheScriptsWriteTheDocumentedText) {
    EXPECT_EQ(text, MAGIC + line_for(2, ana) + line_for(3, ben) + line_for(40, cy));
    EXPECT_EQ(SaveFolder::slot_files(), (std::vector<std::string>{"custchars.txt"}));
}

TEST_F(SlotFile, AMissingFileLeavesTheSlotsEmptyAndKeepsOneAndThePair) {
    fs::remove(SaveFolder::file());
    load();
    EXPECT_TRUE(used_slot_ids().empty());
    for (int id = CUSTOM_SLOT_FIRST; id <= CUSTOM_SLOT_LAST; ++id) EXPECT_TRUE(all_zero(*custom(id))) << id;
    EXPECT_STREQ(custom(1)->name, "EDIT");
    EXPECT_STREQ(custom(254)->name, "BUDDY");
    EXPECT_STREQ(custom(255)->name, "LEADER");
}

// Every damage loads nothing bad: the good lines load byte for byte, the others
// leave their slots empty, and every record read passes validate_body.
TEST_F(SlotFile, ADamagedFileLoadsNothingBad) {
    const std::string l2 = line_for(2, ana), l3 = line_for(3, ben), l40 = line_for(40, cy);
    auto changed = [](CHARACTER c, void (*edit)(CHARACTER &)) {
        edit(c);
        return c;
    };
    std::string flipped_data = l3, flipped_hash = l3, non_hex = l3;
    flipped_data[100] = flipped_data[100] == '0' ? '1' : '0';
    flipped_hash[1475] = flipped_hash[1475] == '0' ? '1' : '0';
    non_hex = line_of("03" + hex(&ben, sizeof ben).replace(10, 1, "g"));
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 37 + 11) & 0xff);
    std::string spread = MAGIC + l2;  // lines of another length between: the records fall anywhere in the text
    for (int i = 0; i < 50; ++i) spread += std::string(997, 'j') + "\n";
    spread += l3;
    for (int i = 0; i < 70; ++i) spread += std::string(i * 31 % 1700, 'k') + "\n";
    spread += l40;
    const struct {
        const char *what;
        std::string file;
        std::set<int> loaded;
    } rows[] = {
        {"intact", text, {2, 3, 40}},
        {"a data digit changed", MAGIC + l2 + flipped_data + l40, {2, 40}},
        {"a hash digit changed", MAGIC + l2 + flipped_hash + l40, {2, 40}},
        {"a non-hex digit under a right hash", MAGIC + l2 + non_hex + l40, {2, 40}},
        {"cut inside the last line", text.substr(0, text.size() - 100), {2, 3}},
        {"a character inserted", MAGIC + "x" + l2 + l3 + l40, {3, 40}},  // only its own line is lost
        {"16 stray bytes between lines", MAGIC + l2 + std::string(16, 's') + "\n" + l3 + l40, {2, 3, 40}},
        {"16 stray bytes inside a line", MAGIC + l2 + l3.substr(0, 700) + std::string(16, 's') + l3.substr(700) + l40,
         {2, 40}},
        {"a line feed inside a line", MAGIC + l2 + l3.substr(0, 700) + "\n" + l3.substr(700) + l40, {2, 40}},
        {"blank lines and a long junk line between", MAGIC + "\n\n" + l2 + std::string(5000, 'j') + "\n" + l3 + "\n" + l40,
         {2, 3, 40}},
        {"no line feed at the end", text.substr(0, text.size() - 1), {2, 3}},
        {"records far apart, junk lines between", spread, {2, 3, 40}},
        {"a wrong first line", "KV2T-CUSTCHARS-2\n" + l2 + l3 + l40, {}},
        {"only part of the first line", MAGIC.substr(0, 5), {}},
        {"empty", "", {}},
        {"garbage", garbage, {}},
        {"looks out of range", MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { c.headtype = -1; })), {2}},
        {"size out of range", MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { c.bodytype = 9; })), {2}},
        {"a colour out of range",
         MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { c.haircolour = 300; })), {2}},
        {"another slot's id inside", MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { c.id = 9; })), {2}},
        {"nameless", MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { c.name[0] = 0; })), {2}},
        {"a name without its end",
         MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { std::memset(c.name, 'N', sizeof c.name); })), {2}},
        {"a perk without its end",
         MAGIC + l2 + line_for(3, changed(ben, [](CHARACTER &c) { std::memset(c.perk, 'P', sizeof c.perk); })), {2}},
        {"slot id 1", MAGIC + l2 + line_for(1, changed(ben, [](CHARACTER &c) { c.id = 1; })), {2}},
        {"slot id 98", MAGIC + l2 + line_for(98, changed(ben, [](CHARACTER &c) { c.id = 98; })), {2}},
        {"slot 2 twice: the first wins", MAGIC + l2 + line_for(2, changed(ben, [](CHARACTER &c) { c.id = 2; })),
         {2}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        charmake_clear_chars();
        put(1, "EDIT");
        SaveFolder::write(r.file);
        load();
        EXPECT_EQ(used_slot_ids(), r.loaded);
        EXPECT_TRUE(every_slot_passes_validate_body());
        for (int id = CUSTOM_SLOT_FIRST; id <= CUSTOM_SLOT_LAST; ++id)
            if (!r.loaded.count(id)) {
                EXPECT_TRUE(all_zero(*custom(id))) << id;
            }
        const struct {
            int id;
            const CHARACTER *as_saved;
        } kept[] = {{2, &ana}, {3, &ben}, {40, &cy}};
        for (const auto &k : kept)
            if (r.loaded.count(k.id)) {
                EXPECT_EQ(std::memcmp(custom(k.id), k.as_saved, sizeof(CHARACTER)), 0) << k.id;
            }
        EXPECT_STREQ(custom(1)->name, "EDIT");
        EXPECT_EQ(game_characters, game.characters);
    }
}

// A file that did not load, because it could not be read or its load was
// stopped part way, is kept until it loads again rather than overwritten by the
// next save (with nothing, or with the part the load got to).
TEST_F(SlotFile, AFileThatDidNotLoadIsKeptNotOverwritten) {
    const std::string l2 = line_for(2, ana), l3 = line_for(3, ben);
    std::string long_walk = MAGIC + l2;
    for (int i = 0; i < 300; ++i) long_walk += "junk line\n";
    long_walk += l3;
    const struct {
        const char *what;
        std::string file;  // empty: a folder under the name
        int64_t steps;     // a step budget that stops the load part way; 0: the usual limit
    } rows[] = {
        {"a zero byte", text.substr(0, text.size() / 3) + std::string(1, '\0') + text.substr(text.size() / 3 + 1), 0},
        {"a folder under the name", "", 0},
        {"a load stopped part way", long_walk, 2000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(SaveFolder::file());
        if (r.file.empty()) fs::create_directory(SaveFolder::file());
        else SaveFolder::write(r.file);
        charmake_clear_chars();
        script_clear_err_state();
        const int32_t depth = fs_depth(script_get_sys());
        if (r.steps) fs_set_budget(script_get_sys(), r.steps, 0);
        load();
        fs_set_budget(script_get_sys(), 0, SCRIPT_RUN_MS);
        EXPECT_NE(script_get_err_state(), 0);
        EXPECT_EQ(charmake_file_unread(), 1);
        EXPECT_EQ(fs_depth(script_get_sys()), depth);  // nothing of it left for the next event
        EXPECT_TRUE(r.steps || used_slot_ids().empty());
        put(5, "NEW");
        EXPECT_EQ(script_do("custchars-save"), 0);
        if (r.file.empty()) EXPECT_TRUE(fs::is_directory(SaveFolder::file()));
        else EXPECT_EQ(SaveFolder::read(), r.file);

        fs::remove_all(SaveFolder::file());
        SaveFolder::write(text);  // mended by hand: it loads, and saves go to it again
        load();
        EXPECT_EQ(used_slot_ids(), (std::set<int>{2, 3, 40}));
        put(5, "NEW");
        EXPECT_EQ(script_do("custchars-save"), 0);
        EXPECT_NE(SaveFolder::read(), text);
        charmake_clear_chars();
        script_clear_err_state();
    }
}

// However big the file, the reader looks at no more than the slots' worth of
// lines: a huge file loads what its head holds and start-up goes on. What lies
// past that bound may hold records, so the file is kept, not saved over.
TEST_F(SlotFile, AHugeFileReadsOnlyTheSlotsWorth) {
    const std::string l2 = line_for(2, ana), l3 = line_for(3, ben);
    std::string huge = MAGIC + l2 + l3;
    huge.append(16u << 20, 'j');
    huge += "\n" + line_for(40, cy);  // past any bound on what is read
    SaveFolder::write(huge);
    load();
    EXPECT_EQ(used_slot_ids(), (std::set<int>{2, 3}));
    EXPECT_EQ(script_do("custchars-save"), 0);
    EXPECT_EQ(SaveFolder::read().size(), huge.size());
    // past what a whole read could even count (sparse: no disk used), the head still loads
    SaveFolder::write(MAGIC + l2 + l3 + std::string(1u << 20, 'j'));
    ASSERT_EQ(truncate(SaveFolder::file().c_str(), off_t{4} << 30), 0);
    charmake_clear_chars();
    load();
    EXPECT_EQ(used_slot_ids(), (std::set<int>{2, 3}));
    std::string repeated = MAGIC;
    while (repeated.size() < (16u << 20)) repeated += l2;
    SaveFolder::write(repeated);
    load();
    EXPECT_EQ(used_slot_ids(), (std::set<int>{2}));
    charmake_clear_chars();
}

}  // namespace

namespace {
bool script_ran(const char *text) {
    script_clear_err_state();
    return script_do(text) == 0 && script_get_err_state() == 0;
}

int script_int(const char *text) {
    fs_system *sys = script_get_sys();
    const int32_t depth = fs_depth(sys);
    script_do(text);
    const int v = fs_depth(sys) > depth ? fs_get_int(sys, -1) : -1;
    if (fs_depth(sys) > depth) fs_remove(sys, fs_depth(sys) - depth);
    return v;
}

// Each file operation of a save failing in turn (custchars-save and the script
// file writers under it), and of a load followed by the save a player's going on
// makes: the file is the old one or the new one, whole.
TEST_F(SlotFile, EveryFileOperationFailingInTurn) {
    const std::string file = SaveFolder::file(), folder = wrapper_file_save_path();
    auto read = [&] { return SaveFolder::read(); };
    io_sweep::sweep_table({"custchars-save", folder,
                           [&] {
                               SaveFolder::write(text);
                               charmake_clear_chars();
                               load();
                               put(41, "DEE");
                           },
                           [&] { return script_ran("custchars-save"); }, read, text, ""},
                          io_sweep::SAVE_FAULTS, false);
    io_sweep::sweep_table({"custom characters load, then custchars-save", folder,
                           [&] {
                               SaveFolder::write(text);
                               charmake_clear_chars();
                           },
                           [&] {
                               load();
                               const bool loaded = script_int("custchars-unread @") == 0;
                               return script_ran("custchars-save") && loaded;
                           },
                           read, text, ""},
                          io_sweep::LOAD_FAULTS, true);
    // The lock that tells copies apart is no script's file to replace.
    EXPECT_FALSE(script_ran("\"x\" \"kv2t.lock\" $swrite"));
    EXPECT_FALSE(script_ran("\"x\" \"kv2t.lock\" $sappend"));
    EXPECT_FALSE(fs::exists(folder + "kv2t.lock"));
    const struct {
        const char *name, *script;
    } writers[] = {
        {"$swrite", "\"the new text\" \"custchars.txt\" $swrite"},
        {"$sappend", "\"and more\" \"custchars.txt\" $sappend"},
        {"$strbuf-write", "strbuf-clear \"the buffer's text\" $strbuf-cat \"custchars.txt\" $strbuf-write"},
    };
    for (const auto &w : writers)
        io_sweep::sweep_table({w.name, folder, [&] { SaveFolder::write("the old text\n"); },
                               [&] { return script_ran(w.script); }, read, "the old text\n", ""},
                              io_sweep::SAVE_FAULTS, false);
    charmake_clear_chars();
}

// Blank lines cost only themselves: a full bank with blank lines between its
// records loads whole and saves whole; a bank cut at the bound of lines looked
// at is kept, not saved short.
TEST_F(SlotFile, BlankLinesCostOnlyThemselvesAndACutLoadIsKept) {
    std::string lines, spaced = MAGIC;
    std::set<int> all;
    for (int id = CUSTOM_SLOT_FIRST; id <= CUSTOM_SLOT_LAST; ++id) {
        char name[8];
        std::snprintf(name, sizeof name, "C%d", id);
        const std::string l = line_for(id, *put(id, name));
        lines += l;
        spaced += "\n\n\n\n" + l;
        all.insert(id);
    }
    std::string junky = MAGIC;  // five pieces of junk a record: past the bound of four
    for (size_t at = 0; at < lines.size(); at += 1483) junky += "a\nb\nc\nd\ne\n" + lines.substr(at, 1483);
    const struct {
        const char *what;
        std::string file;
        bool whole;
    } rows[] = {
        {"four blank lines before each record", spaced, true},
        {"blank lines at the end", MAGIC + lines + std::string(20000, '\n'), true},
        {"five junk lines before each record", junky, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        charmake_clear_chars();
        SaveFolder::write(r.file);
        load();
        if (r.whole) EXPECT_EQ(used_slot_ids(), all);
        else EXPECT_LT(used_slot_ids().size(), all.size());
        EXPECT_EQ(script_do("custchars-save"), 0);
        EXPECT_EQ(SaveFolder::read(), r.whole ? MAGIC + lines : r.file);
    }
    charmake_clear_chars();
}

// A load copies the whole record and keeps the target's own id: its index in
// whichever pool holds it (record 0 too), or the id it had when it is in neither.
TEST(CustomChars, ALoadKeepsTheTargetsOwnId) {
    main_reset();
    put(3, "CARLA");
    CHARACTER outside{};
    outside.id = 77;
    charmake_do_load_from_slot(&outside, 1);
    EXPECT_STREQ(outside.name, "CARLA");
    EXPECT_EQ(outside.id, 77);
    game.characters[0].id = 5;
    charmake_do_load_from_slot(&game.characters[0], 1);
    EXPECT_STREQ(game.characters[0].name, "CARLA");
    EXPECT_EQ(game.characters[0].id, 0);
    game.characters[0] = CHARACTER{};
    main_reset();
}

int cc_name_plots = 0;
const BUTTON *cc_box = nullptr;
void cc_record_z(const SPRITE *s, int, int, void *) {
    if (sprite_get_id(s) != font6x8.first_id + 'Z' - font6x8.first_char) return;
    if (std::abs(turtle.x - cc_box->x) > cc_box->hit_hw || std::abs(turtle.y - cc_box->y) > cc_box->hit_hh) return;
    ++cc_name_plots;
}
// The word that tells the program the file is unread takes its flag and leaves
// nothing: a load that stops part way leaves no value the next event would take.
TEST_F(SlotFile, TheUnreadWordTakesItsFlagAndLeavesNothing) {
    fs_system *sys = script_get_sys();
    const int32_t depth = fs_depth(sys);
    for (const int flag : {1, 0}) {
        ASSERT_EQ(script_do((std::to_string(flag) + " !!custchars_unread").c_str()), 0);
        EXPECT_EQ(charmake_file_unread(), flag);
        EXPECT_EQ(fs_depth(sys), depth);
        ASSERT_EQ(script_do((std::to_string(flag) + " custchars-unread!").c_str()), 0);
        EXPECT_EQ(fs_depth(sys), depth);
    }
}

// A file whose load stopped part way is kept unread: the Save page takes no
// delete of a slot it did load, as it takes no save, and leaves the file as it was.
TEST_F(SlotScreens, ALoadStoppedPartWayRefusesADeleteAsASave) {
    SaveFolder folder;
    ASSERT_TRUE(kit::boot_scripts());
    for (int i = 0; i < 3; ++i) put(CUSTOM_SLOT_FIRST + i, std::string(1, static_cast<char>('A' + i)).c_str());
    ASSERT_EQ(script_do("custchars-save"), 0);
    std::string file = SaveFolder::read();
    std::string junk;
    for (int i = 0; i < 300; ++i) junk += "junk line\n";
    file.insert(MAGIC.size() + 1483, junk);  // after the first record
    SaveFolder::write(file);
    charmake_clear_chars();
    fs_set_budget(script_get_sys(), 2000, 0);
    main_trigger_event(MAIN_EVENT_DO_LOAD_CUSTCHARS);
    main_deliver_events();
    fs_set_budget(script_get_sys(), 0, SCRIPT_RUN_MS);
    ASSERT_EQ(charmake_file_unread(), 1);
    ASSERT_EQ(used_slot_ids(), (std::set<int>{CUSTOM_SLOT_FIRST}));

    roll_edit("BRAM");
    open(&charsave_state);
    ASSERT_TRUE(charmake_is_slot_used(0));
    click_slot(0);  // used: a delete would be asked
    kit::tick(2);
    EXPECT_NE(state_current(), &cyoa_state_resume);  // no DELETE dialog
    EXPECT_NE(state_current(), &cyoa_state);
    EXPECT_TRUE(charmake_is_slot_used(0));
    EXPECT_NE(kit::drawn_text().find(squeezed("CHARACTERS NOT SAVED: FILE UNREAD")), std::string::npos);
    click_slot(1);  // empty: a save would go there
    kit::tick(2);
    EXPECT_FALSE(charmake_is_slot_used(1));
    EXPECT_EQ(charmake_slots_changed(), 0);
    back();
    main_deliver_events();
    EXPECT_EQ(SaveFolder::read(), file);
    script_reset();
}

}  // namespace

// The first layout puts the cursors on the back button; the pagers are as
// tall as a row of slots; a slot's name is drawn once, by its own caption.
TEST_F(SlotScreens, TheCursorsStartOnBackThePagersSpanARowAndANameIsDrawnOnce) {
    put(2, "ZED");
    open(&charsave_state);
    BUTTON *back = kit::find("\213");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cursor_current_button(0), back);
    ASSERT_NE(pager(1), nullptr);
    EXPECT_FLOAT_EQ(pager(1)->h, slot(0)->h);
    EXPECT_FLOAT_EQ(pager(-1)->h, slot(0)->h);
    cc_box = slot(0);
    cc_name_plots = 0;
    sprite_set_plot_recorder(cc_record_z, nullptr);
    turtle_set_pos_unscaled(slot(0)->x, slot(0)->y);
    slot(0)->callback(slot(0), BUTTON_MSG_CAPTION);
    const int own = cc_name_plots;
    cc_name_plots = 0;
    kit::render();
    sprite_set_plot_recorder(nullptr, nullptr);
    EXPECT_GT(own, 0);
    EXPECT_EQ(cc_name_plots, own);
}

// A slot button numbered past the bank saves nothing, and a delete answered
// for a slot past the bank deletes nothing.
TEST_F(SlotScreens, NothingPastTheBankIsSavedOrDeleted) {
    roll_edit("ANNA");
    put(CUSTOM_SLOT_LAST + 1, "BEYOND");
    open(&charsave_state);
    BUTTON *past = slot(7);
    ASSERT_NE(past, nullptr);
    past->id = CUSTOM_CHARS_MAX;
    kit::click(past);
    EXPECT_GT(past->pulse, 0);  // the press shows, and that is all
    EXPECT_STREQ(custom(CUSTOM_SLOT_LAST + 1)->name, "BEYOND");
    EXPECT_EQ(charmake_slots_changed(), 0);
    kit::tick(12);
    put(4, "BORIS");
    kit::tick();
    click_slot(2);
    ASSERT_EQ(state_current(), &cyoa_state_resume);
    cyoa_set_hint(CUSTOM_CHARS_MAX);  // the answer comes back for a slot past the bank
    settle_dialog();
    ASSERT_TRUE(kit::click("DELETE"));
    kit::tick(3);
    EXPECT_STREQ(custom(CUSTOM_SLOT_LAST + 1)->name, "BEYOND");
    EXPECT_STREQ(custom(4)->name, "BORIS");
    EXPECT_EQ(charmake_slots_changed(), 0);
    custom_chars_reset();
    main_reset();
}
