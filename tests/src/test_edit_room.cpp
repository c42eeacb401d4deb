// The room-template editor's core: export and import between the grid and a
// room definition, the shift, the undo ring, stepping, the fill, the search,
// the text fields and saving the room file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "framework/core/input.h"
#include "src/edit_room.h"
#include "src/main.h"
#include "console_capture.h"
#include "report_kit.h"
#include "src/roomdef.h"

namespace fs = std::filesystem;

namespace {

class EditRoom : public testing::Test {
protected:
    void SetUp() override {
        roomdef_init();
        report_kit_reset();
        sub = "edit_room_test_" + std::to_string(::getpid());
        dir = fs::path("data") / sub;
        fs::create_directories(dir);
        std::snprintf(session.room_file, sizeof session.room_file, "%s/rooms.txt", sub.c_str());
        edit_room_first_init();
    }
    void TearDown() override {
        fs::remove_all(dir);
        roomdef_init();
    }
    // A stored room of one row at the given offset.
    static ROOMDEF *room(int id, const char *tags, const char *row, int offx, int offy) {
        ROOMDEF *r = roomdef_get(id);
        std::snprintf(r->tags, sizeof r->tags, "%s", tags);
        char *l = roomdef_layout_alloc(r, static_cast<int>(std::strlen(row)), 1);
        std::memcpy(l, row, std::strlen(row));
        r->offx = offx;
        r->offy = offy;
        return r;
    }
    static int cells() {
        int n = 0;
        for (auto &row : grid)
            for (uint8_t c : row) n += c != 0;
        return n;
    }
    std::string sub;
    fs::path dir;
};

}  // namespace

TEST_F(EditRoom, ExportKeepsTheBoxAndItsOffset) {
    room(3, "box ", "1", 0, 0);
    refresh_search("box");
    ASSERT_EQ(edit_current_id(), 3);
    clear_grid();
    grid[7][5] = 9;
    grid[8][5] = 7;
    editor.unexported = 1;
    export_edit_to_room(3);
    const ROOMDEF *r = roomdef_get(3);
    EXPECT_EQ(r->offx, 5);
    EXPECT_EQ(r->offy, 7);
    EXPECT_EQ(r->w, 1);
    EXPECT_EQ(r->h, 2);
    EXPECT_STREQ(r->layout, "B7");
    EXPECT_EQ(editor.file_dirty, 1);
    EXPECT_EQ(editor.unexported, 0);

    // Id 0 and an unchanged grid write nothing.
    grid[0][0] = 1;
    export_edit_to_room(3);
    EXPECT_STREQ(roomdef_get(3)->layout, "B7");
    editor.unexported = 1;
    export_edit_to_room(0);
    EXPECT_EQ(roomdef_get(0)->layout, nullptr);
}

TEST_F(EditRoom, ImportPlacesAtTheOffsetAndMendsOnesThatDoNotFit) {
    room(1, "a ", "12A", 77, 39);
    import_room_to_edit(1);
    EXPECT_EQ(grid[39][77], 1);
    EXPECT_EQ(grid[39][79], 8);
    EXPECT_EQ(edit_import_cut(), 0);

    struct { int offx, offy, w; int cut; } cases[] = {{-3, 0, 3, 0},      {0, -1, 3, 0},      {78, 0, 3, 0},
                                                      {0, 40, 3, 0},      {0, 0, 100, 1},     {INT32_MAX, 0, 3, 0},
                                                      {0, INT32_MAX, 3, 0}, {INT32_MIN, 0, 3, 0}};
    for (auto c : cases) {
        std::string row(static_cast<size_t>(c.w), '2');
        room(2, "b ", row.c_str(), c.offx, c.offy);
        import_room_to_edit(2);
        EXPECT_EQ(edit_import_cut(), c.cut) << c.offx << "," << c.offy;
        EXPECT_EQ(grid[0][0], 2) << c.offx << "," << c.offy;
        EXPECT_EQ(cells(), std::min(c.w, EDIT_W));
        // A cut room is never written back, so the stored one stays whole.
        editor.unexported = 1;
        export_edit_to_room(2);
        EXPECT_EQ(roomdef_get(2)->w, c.cut ? 100 : c.w);
    }
}

TEST_F(EditRoom, ShiftRotatesTheWholeRun) {
    grid[39][79] = 5;
    grid[0][79] = 6;
    edit_shift(1);
    EXPECT_EQ(grid[0][0], 5);
    EXPECT_EQ(grid[1][0], 6);
    EXPECT_EQ(cells(), 2);
    edit_shift(-EDIT_W);
    EXPECT_EQ(grid[39][0], 5);
    EXPECT_EQ(grid[0][0], 6);
    edit_shift(-1 + EDIT_W);
    EXPECT_EQ(grid[39][79], 5);
    EXPECT_EQ(grid[0][79], 6);
    EXPECT_EQ(cells(), 2);
}

TEST_F(EditRoom, UndoRingStepsAndRestoresTagsAndScripts) {
    room(4, "old ", "1", 0, 0);
    refresh_search("old");
    ASSERT_EQ(edit_current_id(), 4);
    // After an import neither undo nor redo reach back.
    EXPECT_EQ(edit_undo(), 0);
    EXPECT_EQ(edit_redo(), 0);

    for (int x = 0; x < 10; ++x) grid[3][x] = 2;  // one stroke of ten cells
    std::strcpy(editor.tags, "new ");
    std::strcpy(editor.scripts[2], "C script");
    add_undo();
    EXPECT_EQ(undo_count, 1);
    editor.unexported = 0;
    ASSERT_EQ(edit_undo(), 1);
    EXPECT_STREQ(edit_last_message(), "UNDO 0");
    EXPECT_STREQ(editor.tags, "old ");
    EXPECT_STREQ(editor.scripts[2], "");
    EXPECT_EQ(cells(), 1);
    EXPECT_EQ(editor.unexported, 0);
    ASSERT_EQ(edit_redo(), 1);
    EXPECT_STREQ(edit_last_message(), "REDO 1");
    EXPECT_STREQ(editor.scripts[2], "C script");
    EXPECT_EQ(grid[3][9], 2);
    EXPECT_EQ(edit_redo(), 0);

    // The ring keeps at most 31 steps.
    for (int i = 0; i < 40; ++i) {
        grid[0][0] = static_cast<uint8_t>(i % 15 + 1);
        add_undo();
    }
    EXPECT_EQ(undo_count, 31);
    int steps = 0;
    while (edit_undo()) ++steps;
    EXPECT_EQ(steps, 31);
}

TEST_F(EditRoom, SteppingWrapsBothWays) {
    for (int id = 1; id <= 5; ++id) room(id, "s ", "1", 0, 0);
    refresh_search("s");
    ASSERT_EQ(editor.match_count, 5);
    EXPECT_EQ(editor.current, 0u);
    edit_step(-1);
    EXPECT_EQ(editor.current, 4u);
    EXPECT_EQ(edit_current_id(), 5);
    edit_step(-10);
    EXPECT_EQ(editor.current, 4u);
    edit_step(+1);
    EXPECT_EQ(editor.current, 0u);
    edit_step(+2);
    edit_step(+10);
    EXPECT_EQ(editor.current, 0u);

    // A step writes the edited room back before leaving it.
    grid[2][2] = 3;
    editor.unexported = 1;
    edit_step(+1);
    EXPECT_EQ(roomdef_get(1)->w, 3);
    EXPECT_EQ(roomdef_get(1)->h, 3);
    EXPECT_EQ(edit_current_id(), 2);
}

TEST_F(EditRoom, SearchWithoutMatchesWorksOnTheScratchRoom) {
    room(6, "kitchen ", "1", 0, 0);
    refresh_search("nothing");
    EXPECT_EQ(editor.match_count, 0);
    EXPECT_EQ(editor.current, 0u);
    EXPECT_EQ(edit_current_id(), 0);
    EXPECT_STREQ(editor.tags, "THIS IS PLAYGROUND");
    grid[0][0] = 1;
    editor.unexported = 1;
    edit_step(1);
    EXPECT_EQ(roomdef_get(0)->layout, nullptr);

    refresh_search("*");
    EXPECT_EQ(editor.match_count, EDIT_MATCHES);
    EXPECT_EQ(editor.matches[0], 0);

    // Typing into the search does not write back the room being edited.
    refresh_search("kit");
    ASSERT_EQ(edit_current_id(), 6);
    grid[5][5] = 4;
    editor.unexported = 1;
    int cur = 3;
    ASSERT_EQ(edit_field('c', editor.search_text, &cur, EDIT_FIELD_SEARCH), 1);
    refresh_search(editor.search_text);
    EXPECT_STREQ(roomdef_get(6)->layout, "1");
}

TEST_F(EditRoom, FillReplacesOneRegionAndNothingWhenTheValueIsTheSame) {
    for (int y = 0; y < EDIT_H; ++y) grid[y][10] = 1;  // a wall splitting the grid
    EXPECT_EQ(ffill4(0, 0, 0, 3), 10 * EDIT_H);
    EXPECT_EQ(grid[39][9], 3);
    EXPECT_EQ(grid[0][11], 0);
    EXPECT_EQ(ffill4(0, 0, 3, 3), 0);
    EXPECT_EQ(ffill4(0, 0, 0, 5), 0);  // the cell does not hold the old value
    EXPECT_EQ(ffill4(-1, 0, 3, 5), 0);
    EXPECT_EQ(ffill4(80, 0, 0, 5), 0);
    EXPECT_EQ(ffill4(0, 40, 3, 5), 0);
    EXPECT_EQ(ffill4(79, 39, 0, 2), 69 * EDIT_H);
}

TEST_F(EditRoom, ReloadDropsEdits) {
    room(7, "r ", "12", 1, 1);
    refresh_search("r");
    grid[1][1] = 9;
    grid[20][20] = 9;
    editor.unexported = 1;
    edit_room_reload();
    EXPECT_EQ(grid[1][1], 1);
    EXPECT_EQ(grid[20][20], 0);
    EXPECT_EQ(editor.unexported, 0);
    EXPECT_STREQ(roomdef_get(7)->layout, "12");
}

TEST_F(EditRoom, AFailedSaveKeepsTheDirtyFlag) {
    room(8, "keep ", "3", 0, 0);
    refresh_search("keep");
    grid[0][1] = 4;
    editor.unexported = 1;
    std::snprintf(session.room_file, sizeof session.room_file, "%s/missing/rooms.txt", sub.c_str());
    EXPECT_EQ(edit_room_save(), 0);
    EXPECT_EQ(editor.file_dirty, 1);
    EXPECT_STREQ(edit_last_message(), "SAVE FAILED");
    edit_room_leave();
    EXPECT_EQ(editor.file_dirty, 1);

    std::snprintf(session.room_file, sizeof session.room_file, "%s/rooms.txt", sub.c_str());
    edit_room_leave();
    EXPECT_EQ(editor.file_dirty, 0);
    roomdef_free_all();
    ASSERT_EQ(roomdef_load_all(session.room_file), 1);
    refresh_search("keep");
    ASSERT_NE(edit_current_id(), 0);
    EXPECT_EQ(grid[0][1], 4);
}

TEST_F(EditRoom, TextFields) {
    struct Case {
        const char *before;
        int cursor;
        int c;
        int kind;
        const char *after;
        int at;
    } cases[] = {
        {"ab", 0, 8, EDIT_FIELD_SEARCH, "ab", 0},
        {"ab", 1, 8, EDIT_FIELD_SEARCH, "b", 0},
        {"ab", 2, 127, EDIT_FIELD_SEARCH, "ab", 2},
        {"ab", 0, 127, EDIT_FIELD_SEARCH, "b", 0},
        {"ab", 1, 'x', EDIT_FIELD_SEARCH, "axb", 2},
        {"ab", 1, 7, EDIT_FIELD_SEARCH, "ab", 1},
        {"ab", 1, 200, EDIT_FIELD_SEARCH, "ab", 1},
        {"", 0, ':', EDIT_FIELD_SEARCH, ":", 1},
        {"", 0, ':', EDIT_FIELD_ROOM, "", 0},
        {"a ", 2, ':', EDIT_FIELD_ROOM, "a ", 2},
        {"a", 1, ':', EDIT_FIELD_ROOM, "a:", 2},
        {"a:b", 1, ' ', EDIT_FIELD_ROOM, "a:b", 1},
        {"x:b", 1, 8, EDIT_FIELD_ROOM, "x:b", 1},
    };
    for (const Case &c : cases) {
        char text[EDIT_FIELD + 1];
        std::snprintf(text, sizeof text, "%s", c.before);
        int cur = c.cursor;
        const int changed = edit_field(c.c, text, &cur, c.kind);
        EXPECT_STREQ(text, c.after) << c.before << " " << c.c;
        EXPECT_EQ(cur, c.at) << c.before << " " << c.c;
        EXPECT_EQ(changed, std::strcmp(c.before, c.after) != 0) << c.before << " " << c.c;
    }
    char full[EDIT_FIELD + 1];
    std::memset(full, 'a', EDIT_FIELD);
    full[EDIT_FIELD] = 0;
    int cur = EDIT_FIELD;
    EXPECT_EQ(edit_field('b', full, &cur, EDIT_FIELD_SEARCH), 0);
    cur = 3;
    EXPECT_EQ(edit_cursor(K_END, full, &cur), 1);
    EXPECT_EQ(cur, EDIT_FIELD);
    EXPECT_EQ(edit_cursor(K_RIGHT, full, &cur), 0);
    EXPECT_EQ(edit_cursor(K_HOME, full, &cur), 1);
    EXPECT_EQ(cur, 0);
    EXPECT_EQ(edit_cursor(K_LEFT, full, &cur), 0);
}

// --- the map state in a real window, driven by pushed SDL events

#include <SDL.h>

#include <fstream>
#include <sstream>

#include "framework/core/zov.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/layout.h"

namespace {

class EditRoomScreen : public EditRoom {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        kit::reset_shell();
        input_clear_buffer();  // no typed key of an earlier test reaches the editor
        layout_compute(zov_w(), zov_h());
        particles_init();
        EditRoom::SetUp();
        room(5, "hall ", "11", 3, 2);
        room(9, "hall big ", "2", 0, 0);
        ASSERT_EQ(roomdef_save_all(session.room_file), 1);
        roomdef_init();
        kit::mouse_move(1, kit::WIN_H - 1);
        kit::switch_to(&edit_map_state);
    }
    void TearDown() override {
        kit::reset_shell();
        kit::close_sheets();
        EditRoom::TearDown();
    }
    // Window pixels of view cell (row i, column j) at the kit's scale 2.
    static int cell_x(int j) {
        const int cols = static_cast<int>((scaled_w / 8) * 0.65);
        return static_cast<int>((scaled_w / 2.0f - cols * 4.0f + (j + 0.5f) * 8) * global_scale);
    }
    static int cell_y(int i) { return static_cast<int>((32 + (i + 0.5f) * 8) * global_scale); }
    static void ctrl(SDL_Keycode sym) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP})
            for (SDL_Keycode k : {static_cast<SDL_Keycode>(SDLK_LCTRL), sym}) {
                SDL_Event e{};
                e.type = type;
                e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.sym = k;
                SDL_PushEvent(&e);
                if (type == SDL_KEYDOWN && k == sym) kit::tick();
            }
        kit::tick();
    }
    static void type(char c) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = c;
        SDL_PushEvent(&e);
        kit::tick();
    }
    std::string saved() const {
        std::ifstream in(dir / "rooms.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

}  // namespace

// A press steps once however long the tap (3 ticks is 50 ms, 7 is 120 ms);
// a held key steps again on its 16th tick and then every tick.
TEST_F(EditRoomScreen, ATapStepsOnceAndAHeldKeyRepeatsFromItsSixteenthTick) {
    ASSERT_EQ(editor.match_count, EDIT_MATCHES);
    const struct {
        SDL_Keycode key;
        int step;
    } keys[] = {{SDLK_2, 1}, {SDLK_1, -1}, {SDLK_PAGEUP, 10}, {SDLK_PAGEDOWN, -10}};
    const struct {
        int ticks, steps;
    } holds[] = {{1, 1}, {3, 1}, {7, 1}, {15, 1}, {16, 2}, {20, 6}};
    for (const auto &k : keys)
        for (const auto &h : holds) {
            SCOPED_TRACE(std::string(SDL_GetKeyName(k.key)) + " held " + std::to_string(h.ticks) + " ticks");
            edit_step(250 - static_cast<int>(editor.current));
            ASSERT_EQ(editor.current, 250u);
            kit::hold(k.key, h.ticks);
            EXPECT_EQ(static_cast<int>(editor.current), 250 + k.step * h.steps);
        }
}

TEST_F(EditRoomScreen, PaintsOneStrokeSavesAndSearches) {
    // "*" lists every slot with the scratch room first; "2" steps to the first hall.
    ASSERT_EQ(editor.match_count, EDIT_MATCHES);
    EXPECT_EQ(edit_current_id(), 0);
    // The file numbers its rooms afresh: the halls load as 1 and 2.
    kit::key(SDLK_2);
    ASSERT_EQ(edit_current_id(), 1);
    EXPECT_EQ(grid[2][3], 1);

    // Ten cells in one stroke, one undo entry on release.
    kit::mouse_move(cell_x(0), cell_y(6));
    kit::tick();
    kit::mouse_down(cell_x(0), cell_y(6));
    kit::tick();
    for (int j = 1; j < 10; ++j) {
        kit::mouse_move(cell_x(j), cell_y(6));
        kit::tick();
    }
    kit::tick();  // the pointer position reaches the state a tick after its event
    EXPECT_EQ(editor.paint_count, 10);
    kit::mouse_up(cell_x(9), cell_y(6));
    kit::tick();
    EXPECT_EQ(undo_count, 1);
    EXPECT_EQ(editor.unexported, 1);
    kit::render();

    ctrl(SDLK_s);
    EXPECT_EQ(editor.file_dirty, 0);
    EXPECT_NE(saved().find(":off 0 2 \n:tiles \n0001100000\n0000000000\n0000000000\n0000000000\n1111111111\n"), std::string::npos) << saved();

    // Typing searches after each character and never writes back the room being edited.
    grid[0][0] = 7;
    editor.unexported = 1;
    kit::key(SDLK_TAB);
    ASSERT_EQ(editor.typing, 1);
    kit::key(SDLK_BACKSPACE);
    const int before = roomdef_get(1)->w;
    for (char c : std::string("big")) type(c);
    EXPECT_STREQ(editor.search_text, "big");
    EXPECT_EQ(editor.match_count, 1);
    EXPECT_EQ(edit_current_id(), 2);
    kit::key(SDLK_TAB);
    EXPECT_EQ(roomdef_get(1)->w, before);  // the saved stroke, not the 7 painted over it
    EXPECT_EQ(grid[0][0], 2);
}

// --- the keys, buttons and screens of the map state, one row each

#include <algorithm>
#include <cerrno>
#include <vector>

#include "framework/core/file_fault.h"
#include "io_sweep_kit.h"
#include "framework/core/state.h"
#include "src/game.h"
#include "src/map.h"
#include "src/tiledef.h"
#include "src/main_services.h"
#include "src/main_text.h"

namespace {

class EditRoomWindow;
struct WindowCase {
    const char *name;
    void (*run)(EditRoomWindow &w);
};

void PrintTo(const WindowCase &c, std::ostream *os) { *os << c.name; }

class EditRoomWindow : public EditRoomScreen, public testing::WithParamInterface<WindowCase> {
public:
    void SetUp() override {
        EditRoomScreen::SetUp();
        map_select(0);
        game.curmapview = -1;  // as a mission leaves it: the editor's texts are its own, shown all the same
    }
    using EditRoom::cells;
    using EditRoom::dir;
    using EditRoom::sub;
    using EditRoomScreen::ctrl;
    using EditRoomScreen::saved;
    using EditRoomScreen::type;
    // Grid cell (x, y) with the view scrolled to the top-left corner.
    static int px(int x) { return cell_x(x); }
    static int py(int y) { return cell_y(y); }
    static void point(int x, int y) {
        kit::mouse_move(px(x), py(y));
        kit::tick(2);  // the state reads the pointer a tick after its event
    }
    static void paint(int x, int y) {
        point(x, y);
        kit::mouse_down(px(x), py(y));
        kit::tick();
        kit::mouse_up(px(x), py(y));
        kit::tick();
    }
    static void pick(int x, int y) {
        point(x, y);
        kit::mouse_right(px(x), py(y), true);
        kit::tick();
        kit::mouse_right(px(x), py(y), false);
        kit::tick();
    }
    // The texts of the floating texts alive now.
    static std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (int i = 0; i < PARTICLE_MAX; ++i) {
            const PARTICLE *p = particle_get(i);
            if (p->update != PARTICLE_FN_NONE && p->spriteid == -1) out.emplace_back(game_textpad_at(p->hook_ref));
        }
        return out;
    }
    // A centred message as drawn: its lines about the screen's middle, risen by
    // at most a few ticks' 1.5 units; what it drew between the status line and the palette.
    static void expect_message(const char *text, int wrap = 0) {
        const float gs = global_scale;
        const kit::Box within = {0, static_cast<int>(50 * gs), kit::WIN_W - 1, static_cast<int>((scaled_h - 40) * gs)};
        std::string seen;
        EXPECT_TRUE(kit::drew_text(kit::text_frames(), within, text, scaled_w / 2.0f, scaled_h / 2.0f, 6, wrap, &seen))
            << text << ": " << seen;
    }
    static bool shows(const char *text) {
        for (const std::string &t : texts())
            if (t == text) return true;
        return false;
    }
};

void shift_right_wraps(EditRoomWindow &w) {
    grid[39][79] = 5;
    grid[0][0] = 3;
    kit::key(SDLK_RIGHT);
    EXPECT_EQ(grid[0][0], 5);
    EXPECT_EQ(grid[0][1], 3);
    EXPECT_EQ(w.cells(), 2);
}

void undo_redo_after_import(EditRoomWindow &w) {
    kit::key(SDLK_2);
    ASSERT_EQ(edit_current_id(), 1);
    const std::string before = edit_last_message();
    ASSERT_TRUE(kit::click("ndo"));
    ASSERT_TRUE(kit::click("rdo"));
    EXPECT_EQ(undo_count, 0);
    EXPECT_EQ(edit_last_message(), before);
    EXPECT_EQ(w.cells(), 2);
    EXPECT_TRUE(w.shows("map 2/501"));  // no "*": nothing changed
    // One stroke, and the button takes it back.
    w.pick(3, 2);
    w.paint(10, 5);
    EXPECT_EQ(grid[5][10], 1);
    kit::click("ndo");
    EXPECT_EQ(grid[5][10], 0);
    EXPECT_STREQ(edit_last_message(), "UNDO 0");
    w.expect_message("UNDO 0");
}

void undo_restores_tags_and_scripts(EditRoomWindow &w) {
    std::snprintf(roomdef_get(1)->scripts[0], ROOMDEF_SCRIPT, "1 drop");
    kit::key(SDLK_2);
    ASSERT_STREQ(editor.tags, "hall ");
    ASSERT_STREQ(editor.scripts[0], "1 drop");
    kit::click("clr");
    EXPECT_EQ(w.cells(), 0);
    EXPECT_STREQ(editor.tags, "");
    EXPECT_STREQ(editor.scripts[0], "");
    kit::click("ndo");
    EXPECT_STREQ(editor.tags, "hall ");
    EXPECT_STREQ(editor.scripts[0], "1 drop");
    EXPECT_EQ(grid[2][3], 1);
}

void undo_survives_the_tags_page(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.pick(3, 2);
    w.paint(10, 5);
    ASSERT_EQ(undo_count, 1);
    ASSERT_TRUE(kit::click("..."));
    ASSERT_EQ(state_current(), &edit_more_state);
    kit::tick(2);
    ASSERT_TRUE(kit::click("\213"));
    ASSERT_EQ(state_current(), &edit_map_state);
    kit::tick(2);
    EXPECT_EQ(edit_current_id(), 1);
    EXPECT_EQ(grid[5][10], 1);
    EXPECT_EQ(undo_count, 1);
    kit::click("ndo");
    EXPECT_EQ(grid[5][10], 0);
}

void typing_searches_each_character(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.pick(3, 2);
    w.paint(10, 5);
    ASSERT_EQ(editor.unexported, 1);
    const std::string file = w.saved();
    kit::key(SDLK_TAB);
    kit::key(SDLK_BACKSPACE);
    for (char c : std::string("big")) {
        grid[30][30] = 9;  // gone again only when this character imports afresh
        w.type(c);
        EXPECT_EQ(grid[30][30], 0) << c;
    }
    EXPECT_STREQ(editor.search_text, "big");
    EXPECT_EQ(edit_current_id(), 2);
    EXPECT_STREQ(roomdef_get(1)->layout, "11");
    EXPECT_EQ(w.saved(), file);
}

void stepping_wraps(EditRoomWindow &w) {
    ASSERT_EQ(editor.current, 0u);
    kit::key(SDLK_1);
    EXPECT_EQ(editor.current, 500u);
    EXPECT_TRUE(w.shows("map 501/501"));
    kit::key(SDLK_PAGEUP);
    EXPECT_EQ(editor.current, 0u);
    EXPECT_TRUE(w.shows("map 1/501"));
}

void fill_on_the_same_value(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.pick(3, 2);
    kit::key(SDLK_f);
    ASSERT_EQ(editor.fill_mode, 1);
    w.paint(3, 2);
    EXPECT_EQ(w.cells(), 2);
    EXPECT_EQ(grid[2][3], 1);
    w.paint(10, 5);  // every empty cell joins the room
    EXPECT_EQ(w.cells(), EDIT_W * EDIT_H);
}

void no_match(EditRoomWindow &w) {
    kit::key(SDLK_TAB);
    kit::key(SDLK_BACKSPACE);
    w.type('q');
    EXPECT_EQ(editor.match_count, 0);
    kit::key(SDLK_TAB);
    EXPECT_TRUE(w.shows("map 0/0"));
    EXPECT_TRUE(w.shows("id #0"));
    w.paint(10, 5);
    EXPECT_EQ(editor.unexported, 0);  // the scratch room is never written
}

void ctrl_l_drops_edits(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.pick(3, 2);
    w.paint(10, 5);
    ASSERT_EQ(editor.unexported, 1);
    kit::tick();
    EXPECT_TRUE(w.shows("*map 2/501"));
    w.ctrl(SDLK_l);
    EXPECT_EQ(grid[5][10], 0);
    EXPECT_EQ(grid[2][3], 1);
    EXPECT_EQ(editor.unexported, 0);
}

void failed_save_keeps_the_edits(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.pick(3, 2);
    w.paint(10, 5);
    const std::string file = w.saved();
    std::snprintf(session.room_file, sizeof session.room_file, "%s/missing/rooms.txt", w.sub.c_str());
    w.ctrl(SDLK_s);
    EXPECT_EQ(editor.file_dirty, 1);
    EXPECT_STREQ(edit_last_message(), "SAVE FAILED");
    w.expect_message("SAVE FAILED");
    // Out to the preview and back: the unsaved rooms are not reloaded over.
    kit::key(SDLK_SPACE);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_map_state);
    EXPECT_EQ(grid[5][10], 1);
    EXPECT_EQ(roomdef_get(1)->h, 4);
    EXPECT_EQ(w.saved(), file);
    std::snprintf(session.room_file, sizeof session.room_file, "%s/rooms.txt", w.sub.c_str());
    w.ctrl(SDLK_s);
    EXPECT_EQ(editor.file_dirty, 0);
    EXPECT_NE(w.saved(), file);
}

// A room file that did not load whole (refused, text past what reads as rooms,
// or one there that would not open or read) is not saved over by the editor's
// table: the save is refused, leaving too. The warning stays until the next
// key; only a Ctrl+S then says to save, and the old file is kept beside first,
// as .bak, then .bak2 to .bak9; with all nine taken nothing is saved.
void a_file_not_loaded_whole_is_kept(EditRoomWindow &w) {
    const std::string good = w.saved();
    std::string over_full;  // a room more than the table holds
    for (int i = 0; i <= 500; ++i) over_full += "\n:map 1 \n:size 1 1 \n:tiles \n1\n";
    const struct {
        const char *what, *why;
        std::string text;
        off_t size;      // sparse past the text; 0: the text alone
        unsigned fault;  // the first operation of these kinds fails while the file loads
        int err;
    } rows[] = {
        {"garbage", "byte 0", "not a room file at all\n", 0, 0, 0},
        {"rooms, then text that is not a room command", "byte ", good + "\njunk\n" + std::string(1000, 'j'), 0, 0, 0},
        {"over the read limit", "over 64 MiB", good, off_t{65} << 20, 0, 0},
        {"an open that fails", "Input/output error", good, 0, 1u << FILE_OP_OPEN, EIO},
        {"an open refused", "Permission denied", good, 0, 1u << FILE_OP_OPEN, EACCES},
        {"too many files open", "Too many open files", good, 0, 1u << FILE_OP_OPEN, EMFILE},
        {"a read that fails", "a read error", good, 0, 1u << FILE_OP_READ, EIO},
        {"a read refused", "a read error", good, 0, 1u << FILE_OP_READ, EACCES},
        {"more rooms than the table holds", "the room table is full (500 rooms)", over_full, 0, 0, 0},
    };
    const fs::path file = w.dir / "rooms.txt";
    int backups = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << r.text;
        if (r.size) {
            ASSERT_EQ(truncate(file.c_str(), r.size), 0);
        }
        const uintmax_t size = fs::file_size(file);
        auto kept = [&] { return fs::file_size(file) == size && w.saved().compare(0, r.text.size(), r.text) == 0; };
        kit::key(SDLK_SPACE);
        if (r.fault) file_fault_plan(1, r.err, r.fault, 0);
        kit::key(SDLK_SPACE);  // out and back: the editor loads the file again
        file_fault_off();
        ASSERT_EQ(state_current(), &edit_map_state);
        report_kit_reset();
        w.ctrl(SDLK_s);
        EXPECT_STREQ(edit_last_message(), "FILE DID NOT LOAD WHOLE: CTRL+S AGAIN SAVES OVER IT");
        EXPECT_NE(console_captured().find("not saved: it did not load whole"), std::string::npos) << console_captured();
        EXPECT_NE(console_captured().find(r.why), std::string::npos);
        EXPECT_TRUE(kept());
        kit::tick(120);  // no floating text: it stays until a key
        ASSERT_NE(edit_room_warning(), nullptr);
        w.expect_message(edit_room_warning(), scaled_w / 2);
        const std::vector<std::string> shown = w.texts();
        EXPECT_EQ(std::count(shown.begin(), shown.end(), edit_room_warning()), 1);
        const int fill = editor.fill_mode;
        kit::key(SDLK_f);  // another key only takes it away
        EXPECT_EQ(edit_room_warning(), nullptr);
        EXPECT_EQ(editor.fill_mode, fill);
        editor.file_dirty = 1;
        edit_room_leave();  // leaving never saves over it
        EXPECT_TRUE(kept());
        w.ctrl(SDLK_s);  // warned again: the key between took the say back
        EXPECT_TRUE(kept());
        EXPECT_NE(edit_room_warning(), nullptr);
        w.ctrl(SDLK_s);  // the user's say
        EXPECT_EQ(edit_room_warning(), nullptr);
        EXPECT_EQ(editor.file_dirty, 0);
        EXPECT_FALSE(kept());
        const fs::path backup = w.dir / (++backups == 1 ? "rooms.txt.bak" : "rooms.txt.bak" + std::to_string(backups));
        ASSERT_TRUE(fs::exists(backup));
        EXPECT_EQ(fs::file_size(backup), size);
        std::ifstream in(backup, std::ios::binary);
        std::string head(r.text.size(), 0);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(head, r.text);
    }
    ASSERT_EQ(backups, 9);
    // All nine taken: even the user's say saves nothing, and says why.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a room file at all\n";
    kit::key(SDLK_SPACE);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_map_state);
    report_kit_reset();
    w.ctrl(SDLK_s);
    w.ctrl(SDLK_s);
    EXPECT_STREQ(edit_last_message(), "NOT SAVED: OLD FILE NOT KEPT");
    EXPECT_NE(console_captured().find("could not be kept aside (File exists)"), std::string::npos) << console_captured();
    EXPECT_EQ(w.saved(), "not a room file at all\n");
    EXPECT_FALSE(fs::exists(w.dir / "rooms.txt.bak10"));
    EXPECT_EQ(fs::file_size(w.dir / "rooms.txt.bak9"), over_full.size());
}

// The user's say over a file that did not load whole, failing after the old
// file was kept aside: the old file stays under its name, no backup is left,
// the edits stay unsaved, and the next say that goes keeps it beside.
void a_confirmed_save_that_fails_moves_nothing(EditRoomWindow &w) {
    const fs::path file = w.dir / "rooms.txt";
    const std::string old = w.saved() + "\njunk\n";  // its rooms, then text that is not a room command
    for (const auto &r : io_sweep::KEPT_SAVE_FAULTS) {
        SCOPED_TRACE(r.name);
        for (const auto &f : fs::directory_iterator(w.dir))
            if (f.path().filename().string().find(".bak") != std::string::npos) fs::remove(f.path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        editor.file_dirty = 0;
        kit::key(SDLK_SPACE);
        kit::key(SDLK_SPACE);  // back in: the file loads, not whole
        ASSERT_EQ(state_current(), &edit_map_state);
        w.ctrl(SDLK_s);
        ASSERT_NE(edit_room_warning(), nullptr);
        editor.file_dirty = 1;  // an edit not yet saved
        io_sweep::plan_kept_fault(r);
        w.ctrl(SDLK_s);
        file_fault_off();
        EXPECT_STREQ(edit_last_message(), "SAVE FAILED");
        EXPECT_EQ(w.saved(), old);
        EXPECT_EQ(io_sweep::backups_of(file.string()), "");
        EXPECT_EQ(editor.file_dirty, 1);
        w.ctrl(SDLK_s);
        w.ctrl(SDLK_s);
        EXPECT_EQ(editor.file_dirty, 0);
        EXPECT_NE(w.saved(), old);
        std::ifstream in(w.dir / "rooms.txt.bak", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
    }
}

// Each file operation of Ctrl+S failing in turn, and of the editor's load
// followed by a Ctrl+S and the leave: the room file is the old one or the new
// one, whole.
void every_file_operation_failing_in_turn(EditRoomWindow &w) {
    const fs::path file = w.dir / "rooms.txt";
    ASSERT_EQ(edit_room_save(), 1);  // the file as the editor writes it
    const std::string good = w.saved();
    auto read = [&] { return w.saved(); };
    auto put = [&](const std::string &bytes) { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; };
    io_sweep::sweep_table({"the room editor's Ctrl+S", w.dir.string(), [&] { put("an old room file\n"); },
                           [] { return edit_room_save() == 1; }, read, "an old room file\n", ""},
                          io_sweep::SAVE_FAULTS, false);
    io_sweep::sweep_table({"room file load, then Ctrl+S and the leave", w.dir.string(),
                           [&] {
                               put(good);
                               editor.file_dirty = 0;  // so the way back in loads the file
                               edit_room_warning_key(K_ESC, 0);
                               kit::key(SDLK_SPACE);
                           },
                           [&] {
                               kit::key(SDLK_SPACE);  // back in: the file is loaded
                               const int saved = edit_room_save();
                               editor.file_dirty = 1;
                               edit_room_leave();
                               return saved == 1;
                           },
                           read, good, ""},
                          io_sweep::LOAD_FAULTS, true);
    ASSERT_EQ(state_current(), &edit_map_state);
    // The user's say over a file that did not load whole: the old file is kept
    // aside first, and a save failing anywhere after leaves it under its name.
    const std::string partial = good + "\njunk\n";
    io_sweep::sweep_table({"the confirmed Ctrl+S over a file not loaded whole", w.dir.string(),
                           [&] {
                               for (const auto &f : fs::directory_iterator(w.dir))
                                   if (f.path().filename().string().find(".bak") != std::string::npos)
                                       fs::remove(f.path());
                               put(partial);
                               editor.file_dirty = 0;
                               kit::key(SDLK_SPACE);
                               kit::key(SDLK_SPACE);  // back in: the file loads, not whole
                               w.ctrl(SDLK_s);        // the warning
                               editor.file_dirty = 1;
                           },
                           [&] {
                               w.ctrl(SDLK_s);
                               return editor.file_dirty == 0;
                           },
                           read, partial, ""},
                          io_sweep::SAVE_FAULTS, false);
    ASSERT_EQ(state_current(), &edit_map_state);
}

void space_previews(EditRoomWindow &w) {
    kit::key(SDLK_2);
    ASSERT_EQ(edit_current_id(), 1);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_preview_state);
    EXPECT_EQ(map_selected(), 0);
    EXPECT_EQ(map_tiles_w(), 2);
    EXPECT_EQ(map_tiles_h(), 1);
    EXPECT_EQ(camera.x, 16);
    EXPECT_EQ(camera.y, 8);
    kit::render();
    EXPECT_TRUE(kit::any_lit(kit::WIN_W / 2 - 32, kit::WIN_H / 2 - 16, kit::WIN_W / 2 + 31, kit::WIN_H / 2 + 15));
    // D moves the camera's target; the camera eases after it.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_d;
    SDL_PushEvent(&e);
    kit::tick(3);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    kit::tick();
    EXPECT_GT(camera.x, 16);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_map_state);
    EXPECT_EQ(edit_current_id(), 1);
    EXPECT_EQ(grid[2][3], 1);
    EXPECT_EQ(w.cells(), 2);
}

// Each text of the status line at its place, left-aligned, by its pixels; the
// map on view is another map (as a mission leaves it), which the editor's texts ignore.
void status_line_is_drawn(EditRoomWindow &w) {
    kit::key(SDLK_2);
    w.paint(6, 3);
    kit::tick();  // the stroke ends after the tick's status line: the next one has its "*"
    const kit::TextFrames f = kit::text_frames();
    const int gs = static_cast<int>(global_scale);
    const struct {
        const char *text;
        float y;
    } lines[] = {{"*map 2/501", 10}, {"id #1", 21}, {"6, 3", 43}};
    for (const auto &l : lines) {
        const kit::Box drawn = f.in({0, static_cast<int>((l.y - 5) * gs), kit::WIN_W / 2, static_cast<int>((l.y + 5) * gs)});
        const kit::Box want = kit::text_box(l.text, 4, l.y, true);
        EXPECT_TRUE(kit::near(drawn, want, 2 * gs)) << l.text << ": drawn " << kit::str(drawn) << ", not " << kit::str(want);
    }
}

// The scratch room is never exported, and its preview is built from the grid
// itself: the painted cells show as the room's floor, one 16-pixel tile each.
void the_scratch_room_previews_its_cells(EditRoomWindow &w) {
    ASSERT_EQ(edit_current_id(), 0);
    for (int x : {5, 6, 7}) w.paint(x, 5);
    w.paint(5, 6);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_preview_state);
    EXPECT_EQ(map_tiles_w(), 3);
    EXPECT_EQ(map_tiles_h(), 2);
    kit::mouse_move(1, kit::WIN_H - 1);  // the pointer out of the way
    kit::tick(2);
    kit::render();
    const float gs = global_scale;
    const kit::Box room = {static_cast<int>((scaled_w / 2 - 24) * gs), static_cast<int>((scaled_h / 2 - 16) * gs),
                           static_cast<int>((scaled_w / 2 + 24) * gs) - 1, static_cast<int>((scaled_h / 2 + 16) * gs) - 1};
    const kit::Box lit = kit::lit_box(kit::frame(), {room.x0 - 40, room.y0 - 40, room.x1 + 40, room.y1 + 40}, 30);
    EXPECT_TRUE(kit::near(lit, room, static_cast<int>(4 * gs))) << "lit " << kit::str(lit) << ", the room " << kit::str(room);
    kit::key(SDLK_SPACE);
    ASSERT_EQ(state_current(), &edit_map_state);
    EXPECT_EQ(w.cells(), 4);  // and the way back keeps them
    EXPECT_EQ(grid[6][5], 1);
    EXPECT_STREQ(editor.tags, "THIS IS PLAYGROUND");
    EXPECT_EQ(editor.unexported, 0);  // still never written
}

const WindowCase window_cases[] = {
    {"TheStatusLineIsDrawn", status_line_is_drawn},
    {"ShiftRightWrapsTheLastCell", shift_right_wraps},
    {"UndoAndRedoDoNothingAfterImport", undo_redo_after_import},
    {"UndoRestoresTagsAndScripts", undo_restores_tags_and_scripts},
    {"UndoSurvivesTheTagsPage", undo_survives_the_tags_page},
    {"TypingSearchesAfterEachCharacter", typing_searches_each_character},
    {"SteppingWrapsAtBothEnds", stepping_wraps},
    {"FillOnTheSameValueChangesNothing", fill_on_the_same_value},
    {"NoMatchShowsZeroOfZero", no_match},
    {"CtrlLDropsEdits", ctrl_l_drops_edits},
    {"AFailedSaveKeepsTheEdits", failed_save_keeps_the_edits},
    {"EveryFileOperationFailingInTurn", every_file_operation_failing_in_turn},
    {"AFileNotLoadedWholeIsNotSavedOver", a_file_not_loaded_whole_is_kept},
    {"AConfirmedSaveThatFailsMovesNothing", a_confirmed_save_that_fails_moves_nothing},
    {"SpaceShowsThePreviewAndReturns", space_previews},
    {"TheScratchRoomPreviewsItsCells", the_scratch_room_previews_its_cells},
};

}  // namespace

TEST_P(EditRoomWindow, Runs) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Keys, EditRoomWindow, testing::ValuesIn(window_cases),
                         [](const testing::TestParamInfo<WindowCase> &i) { return std::string(i.param.name); });
