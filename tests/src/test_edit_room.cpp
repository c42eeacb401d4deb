// The room-template editor's core: export and import between the grid and a
// room definition, the shift, the undo ring, stepping, the fill, the search,
// the text fields and saving the room file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/core/input.h"
#include "src/edit_room.h"
#include "src/main.h"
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

    struct { int offx, offy, w; int cut; } cases[] = {{-3, 0, 3, 0}, {0, -1, 3, 0}, {78, 0, 3, 0}, {0, 40, 3, 0}, {0, 0, 100, 1}};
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
