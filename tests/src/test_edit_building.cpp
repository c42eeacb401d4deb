// The building-template editor in a real window, entered as `--edit buildings`
// enters it and driven by pushed SDL events, with its state file in a
// throw-away folder under the data tree; and the program itself saving the
// state file when its window closes.
#include <gtest/gtest.h>
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framework/core/file_fault.h"
#include "io_sweep_kit.h"
#include "framework/core/input.h"
#include "framework/core/rnd.h"
#include "framework/core/state.h"
#include "framework/core/zov.h"
#include "framework/extras/buttons.h"
#include "framework/extras/particles.h"
#include "screen_kit.h"
#include "src/edit_building.h"
#include "src/graphics.h"
#include "src/layout.h"
#include "src/main.h"
#include "src/map.h"
#include "src/tiledef.h"

namespace fs = std::filesystem;

namespace {

// Drives the building editor through pushed input and checks three places where its work shows:
// the global template and tileset, the map that plotting fills, and the bytes of the state file.
// Entering the editor loads that file and switching to the empty state `elsewhere` leaves it,
// which saves, so most round trips are an enter, some edits and a switch. Plotting needs a scan of
// the template first. The last test instead runs the real program in a child process and closes it
// with a signal.
STATE elsewhere = {nullptr, nullptr, nullptr, nullptr};

// The tests share the globals `building_template`, `tileset` and map 0 with the editor, so both
// set-up and tear-down reset them; the helpers turn grid cells into window pixels and read results
// back.
class EditBuilding : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kit::open_window());
        ASSERT_TRUE(kit::load_sheets());
        ASSERT_GT(building_tiles_count, 20);
        kit::reset_shell();
        layout_compute(zov_w(), zov_h());
        particles_init();
        map_reset();
        tiledef_init();
        edit_building_reset();
        // The process id keeps two runs at once out of each other's folder. The "edit_" prefix
        // matters too: the program test skips such names when it links the data tree.
        sub = "edit_building_test_" + std::to_string(::getpid());
        fs::create_directories(sub);
        name = sub + "/btestate.data";
        edit_building_set_state_file(name.c_str());
        kit::mouse_move(1, kit::WIN_H - 1);
    }
    // The folder goes last, so whatever the steps before it write is removed with it.
    void TearDown() override {
        kit::reset_shell();
        kit::close_sheets();
        map_reset();
        edit_building_reset();
        fs::remove_all(sub);
    }
    // Entering loads the state file over the globals, so a test fills the template after this call
    // or writes it to the file first.
    void enter() { kit::switch_to(&edit_building_state); }
    // A centred message, drawn by the editor's screen, risen by at most `ticks` ticks.
    static void expect_message(const char *text, int ticks) {
        std::string seen;
        // The message may have risen 1.5 units a tick: ticks = 1 accepts a text up to 1.5 from the
        // screen's centre. `seen` gathers what was drawn for the failure text.
        EXPECT_TRUE(kit::drew_text(kit::text_frames(), {0, 0, kit::WIN_W - 1, kit::WIN_H - 1}, text, scaled_w / 2.0f,
                                   scaled_h / 2.0f, 1.5f * static_cast<float>(ticks), scaled_w / 2, &seen))
            << text << ": " << seen;
    }

    // The grid buttons of the layout on screen: the template grid or the browser
    // on the left, the tileset panel on the right.
    static BUTTON *grid(bool right) {
        BUTTON *found = nullptr;
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            // grid[4] is the scale of a cell; a button where it is not positive has no grid.
            if (b->grid[4] <= 0) continue;
            // With a single grid on screen both sides give the same button, and with none the
            // result is null. Fetch it again after a Tab, which changes the layout.
            if (!found || (right ? b->x > found->x : b->x < found->x)) found = b;
        }
        return found;
    }
    // Window pixels of shown cell (cx, cy).
    static int cell_px(const BUTTON *b, int cx) { return static_cast<int>((b->grid[2] + (cx + 0.5f) * 16 * b->grid[4]) * global_scale); }
    // Aims at the cell's centre, so rounding to whole pixels cannot slip into a neighbour. With
    // grid[3] = 10, scale 1, cy = 2 and global_scale 2 it is (10 + 2.5 * 16) * 2 = 100.
    static int cell_py(const BUTTON *b, int cy) { return static_cast<int>((b->grid[3] + (cy + 0.5f) * 16 * b->grid[4]) * global_scale); }
    // The tick lets the editor see the pointer over the cell before the next key or button; with
    // the button held, it also paints or adds that cell.
    static void hover(const BUTTON *b, int cx, int cy) {
        kit::mouse_move(cell_px(b, cx), cell_py(b, cy));
        kit::tick();
    }
    // Finds the field by a byte 1 or 2 in its text, so the search does not depend on the name
    // shown in it; null when no button has one.
    static BUTTON *name_field() {
        for (int i = 0; i < buttons_count(); ++i) {
            BUTTON *b = button_get(i);
            if (b->text && (std::strchr(b->text, 1) || std::strchr(b->text, 2))) return b;
        }
        return nullptr;
    }
    // Sends a text event, not a key press, with a tick for each character. The zeroed event ends
    // the one-byte string.
    static void type(char c) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = c;
        SDL_PushEvent(&e);
        kit::tick();
    }
    // A missing file reads as an empty vector, so check the size before indexing.
    std::vector<uint8_t> saved() const {
        std::ifstream in(name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // editor opens it.
    void write(const std::vector<uint8_t> &bytes) const {
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Map 0's second-layer sprite at (x, y) as a building-tile sheet index; -1 for no block.
    static int plotted(int x, int y) {
        map_select(0);
        const TILE *t = map_tile(x, y);
        if (!t || t->id != TILE_BLOCK) return -1;
        // Sprite ids on the map count from sprites_base_id. With that at 1000, the building tiles
        // at 1500 and a sprite id of 510, the sheet index is 10.
        return t->layers[LAYER_FLOORTOP].spriteid + sprites_base_id - building_tiles_base_id;
    }
    // The test's folder, relative to the working directory, and the state file's path inside it.
    std::string sub, name;
};

// A cell with a tile naming entry `entry`, the entry holding sheet index `index`.
void put(int row, int col, int entry, int index, int group = 0, char func = 0) {
    // Cells lie row by row, so with 20 columns row 2, column 3 is cell 43.
    TEMPLATE_CELL &c = building_template.cells[row * BTE_COLS + col];
    // Tile 0 means an empty cell, hence the entry number plus one.
    c.tile = static_cast<uint8_t>(entry + 1);
    c.group = static_cast<int8_t>(group);
    c.func = func;
    tileset.entries[entry] = index;
    tileset.base_id = building_tiles_base_id;  // as entering the editor sets it
}

}  // namespace

TEST_F(EditBuilding, ArrowsRotateTheWholeTemplate) {
    enter();
    // The last cell and the first show that the rotation runs over the whole array: 299 moves
    // right to 0, where a rotation within its row would put it in 280.
    building_template.cells[299].tile = 1;
    building_template.cells[0].tile = 2;
    BUTTON *g = grid(false);
    ASSERT_NE(g, nullptr);
    hover(g, 3, 3);
    kit::key(SDLK_RIGHT);
    EXPECT_EQ(building_template.cells[0].tile, 1);
    EXPECT_EQ(building_template.cells[1].tile, 2);
    kit::key(SDLK_UP);  // one row back: cell 0 goes to 280
    EXPECT_EQ(building_template.cells[280].tile, 1);
    EXPECT_EQ(building_template.cells[281].tile, 2);
    // Two used cells at the end prove that the moves neither lost nor doubled a tile.
    int used = 0;
    for (const TEMPLATE_CELL &c : building_template.cells) used += c.tile != 0;
    EXPECT_EQ(used, 2);
}

TEST_F(EditBuilding, OneStrokeIsOneUndoStep) {
    tileset.entries[0] = 5;
    enter();
    // Set again because entering replaced the tileset.
    tileset.entries[0] = 5;
    tileset.current = 0;
    BUTTON *g = grid(false);
    ASSERT_NE(g, nullptr);
    hover(g, 0, 0);
    // One press, three moves with the button held and one release paint four cells, which must
    // count as a single undo step.
    kit::mouse_down(cell_px(g, 0), cell_py(g, 0));
    kit::tick();
    for (int x = 1; x < 4; ++x) hover(g, x, 0);
    kit::mouse_up(cell_px(g, 3), cell_py(g, 0));
    kit::tick();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(building_template.cells[x].tile, 1) << x;
    EXPECT_EQ(building_template.selected, 3);

    kit::mouse_move(1, kit::WIN_H - 1);
    kit::tick();
    ASSERT_TRUE(kit::click("undo"));
    EXPECT_STREQ(edit_building_message(), "UNDO 0/31");
    for (int x = 0; x < 4; ++x) EXPECT_EQ(building_template.cells[x].tile, 0) << x;
    // Nothing is left to undo, so the call reports 0 and changes no step count for the redo below.
    EXPECT_EQ(edit_building_undo(), 0);
    ASSERT_TRUE(kit::click("redo"));
    EXPECT_STREQ(edit_building_message(), "REDO 1/31");
    EXPECT_EQ(building_template.cells[3].tile, 1);
}

TEST_F(EditBuilding, BrowserAddsEachSpriteOnceAndStopsAt140) {
    enter();
    kit::key(SDLK_TAB);
    BUTTON *b = grid(false);
    ASSERT_NE(b, nullptr);
    // The test points at columns 0 to 4 of the browser, so at least five must be shown.
    ASSERT_GT(b->grid[0], 4.0f);
    hover(b, 1, 0);
    kit::mouse_down(cell_px(b, 1), cell_py(b, 0));
    // Holding still for three ticks, and coming back to cell 1 later, must not add sprite 1 a
    // second time.
    kit::tick(3);
    hover(b, 2, 0);
    hover(b, 1, 0);
    EXPECT_EQ(tileset.entries[0], 1);
    EXPECT_EQ(tileset.entries[1], 2);
    EXPECT_EQ(tileset.entries[2], 0);
    EXPECT_EQ(tileset.current, 2);

    // The last free entry: sprite 3 fills it and moves current to 140, which means full, so sprite
    // 4 is dropped.
    tileset.current = 139;
    hover(b, 3, 0);
    hover(b, 4, 0);
    kit::mouse_up(cell_px(b, 4), cell_py(b, 0));
    kit::tick();
    EXPECT_EQ(tileset.entries[139], 3);
    EXPECT_EQ(tileset.current, 140);
    for (int e : tileset.entries) EXPECT_NE(e, 4);

    // Emptying from a full tileset starts at the last entry.
    BUTTON *panel = grid(true);
    ASSERT_NE(panel, nullptr);
    hover(panel, 0, 0);
    kit::key(SDLK_BACKSPACE);
    EXPECT_EQ(tileset.entries[139], 0);
    EXPECT_EQ(tileset.current, 138);

    // "Tile" with the browser's 140 paints the last entry, which the preview plots.
    kit::key(SDLK_TAB);
    tileset.entries[139] = 7;
    tileset.current = 140;
    BUTTON *g = grid(false);
    hover(g, 0, 0);
    kit::mouse_down(cell_px(g, 0), cell_py(g, 0));
    kit::tick();
    kit::mouse_up(cell_px(g, 0), cell_py(g, 0));
    kit::tick();
    EXPECT_EQ(building_template.cells[0].tile, 140);
    // Plotting works from the bands and bounds that the scan finds, so each change of the template
    // needs a new scan before it.
    edit_building_scan();
    plot_template(1);
    EXPECT_EQ(plotted(0, 0), 7);
}

TEST_F(EditBuilding, GroupAndFunctionTools) {
    enter();
    building_template.selected = 45;
    ASSERT_TRUE(kit::click("Group: 0"));
    type('3');
    EXPECT_EQ(building_template.cells[45].group, 3);
    ASSERT_TRUE(kit::click("plot"));
    ASSERT_TRUE(kit::click("randpos"));
    // The flags belong to the group, not to the cell, hence index 3 after the digit typed above.
    EXPECT_EQ(building_template.group_flags[3], BTE_PLOT | BTE_RANDPOS);
    ASSERT_TRUE(kit::click("Func"));
    ASSERT_TRUE(kit::click("(R)oof"));
    EXPECT_EQ(building_template.cells[45].func, 'R');
    // The same button again takes the marker off.
    ASSERT_TRUE(kit::click("(R)oof"));
    EXPECT_EQ(building_template.cells[45].func, 0);

    // A third end moves the nearer of the two.
    struct { int first, second, sel, cleared; } cases[] = {{2, 8, 7, 8}, {2, 8, 1, 2}, {2, 8, 5, 8}, {3, 9, 3, 3}};
    for (auto c : cases) {
        for (TEMPLATE_CELL &cell : building_template.cells) cell.func = 0;
        building_template.cells[c.first * BTE_COLS].func = 'R';
        building_template.cells[c.second * BTE_COLS].func = 'R';
        // The selection is in column 1 and the markers in column 0, so only the distance in rows
        // decides. Row 7 is one from 8 and six from 2, so 8 goes; row 5 is three from both and the
        // later one goes; row 3 replaces the marker of its own row.
        building_template.selected = c.sel * BTE_COLS + 1;
        edit_building_set_marker('R');
        EXPECT_EQ(building_template.cells[c.cleared * BTE_COLS].func, 0) << c.sel;
        // The sum less the cleared row gives the surviving one: 2 + 8 - 8 = 2.
        EXPECT_EQ(building_template.cells[(c.first + c.second - c.cleared) * BTE_COLS].func, 'R') << c.sel;
        EXPECT_EQ(building_template.cells[c.sel * BTE_COLS + 1].func, 'R') << c.sel;
    }
}

TEST_F(EditBuilding, LeaveSavesTheFileAndEnterRestoresIt) {
    enter();
    BUTTON *field = name_field();
    ASSERT_NE(field, nullptr);
    // The pointer has to be over the field for the typed characters to reach it.
    kit::mouse_move(static_cast<int>(field->x), static_cast<int>(field->y));
    kit::tick();
    for (char c : std::string("Bank 2")) type(c);  // the blank does not open the preview
    EXPECT_STREQ(building_template.name, "Bank 2");
    EXPECT_EQ(edit_building_in_preview(), 0);
    put(2, 3, 4, 9, 5, 'S');
    building_template.group_flags[5] = BTE_SHUFFLE | BTE_CHILD;
    tileset.current = 5;
    // Leaving the editor is what saves; no save is called here.
    main_state_switch(&elsewhere);

    const std::vector<uint8_t> f = saved();
    // The tileset takes 620 bytes: scroll at 44, current at 52 and 140 four-byte entries from 60.
    // The template takes 1592: a 44-byte name at 620, scroll at 664, 300 cells of five bytes from
    // 668, selected at 2168 and ten four-byte group flags from 2172.
    ASSERT_EQ(f.size(), 2212u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[620])), "Bank 2");
    const size_t cell = 668 + 5 * (2 * 20 + 3);
    EXPECT_EQ(f[cell], 5);        // tile: entry 4 + 1
    EXPECT_EQ(f[cell + 2], 'S');  // func
    EXPECT_EQ(f[cell + 3], 5);    // group
    EXPECT_EQ(f[60 + 4 * 4], 9);  // entry 4
    EXPECT_EQ(f[52], 5);          // current
    EXPECT_EQ(f[2172 + 4 * 5], BTE_SHUFFLE | BTE_CHILD);

    // Clearing both records means that the values checked below can only come from the file.
    std::memset(&building_template, 0, sizeof building_template);
    std::memset(&tileset, 0, sizeof tileset);
    enter();
    EXPECT_STREQ(building_template.name, "Bank 2");
    EXPECT_EQ(building_template.cells[43].tile, 5);
    EXPECT_EQ(building_template.cells[43].group, 5);
    EXPECT_EQ(building_template.group_flags[5], BTE_SHUFFLE | BTE_CHILD);
    EXPECT_EQ(tileset.entries[4], 9);
    EXPECT_EQ(tileset.current, 5);
}

TEST_F(EditBuilding, RoofRowsRepeatByTheirCount) {
    // Each row has its own entry and sprite, so a plotted sprite tells which template row it came
    // from.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) put(r, c, r, 10 + r);
    building_template.cells[2 * BTE_COLS].func = 'R';
    building_template.cells[3 * BTE_COLS].func = 'R';
    edit_building_scan();
    EXPECT_EQ(params[BTE_ROOF_FIRST], 2);
    EXPECT_EQ(params[BTE_ROOF_LAST], 3);
    // A global seed whose second draw (the roof count) is 2.
    uint32_t seed = 1;
    for (;; ++seed) {
        // Draws from a copy of the seed, as plotting will from the global one: the first number is
        // passed over and the second must be 2.
        uint32_t s = seed;
        rnd_ex(&s, 0, 2);
        if (rnd_ex(&s, 0, 2) == 2) break;
    }
    mrand_seed = seed;
    plot_template(77);
    map_select(0);
    // The two-row band is plotted once and then twice more: 5 + 2 * 2 = 9 rows.
    ASSERT_EQ(map_tiles_h(), 9);
    const int rows[] = {0, 1, 2, 3, 2, 3, 2, 3, 4};
    for (int y = 0; y < 9; ++y) EXPECT_EQ(plotted(0, y), 10 + rows[y]) << y;
}

TEST_F(EditBuilding, WithoutBandsEveryRowPlotsOnce) {
    // The tiles start in row 1, so a height of 5 also shows that the empty row above them is cut
    // off.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) put(r + 1, c, r, 10 + r);
    edit_building_scan();
    // The roof count is random, so several seeds are tried; without a band none of them may repeat
    // a row.
    for (uint32_t seed = 1; seed < 12; ++seed) {
        mrand_seed = seed;
        plot_template(seed);
        map_select(0);
        ASSERT_EQ(map_tiles_h(), 5) << seed;
        for (int y = 0; y < 5; ++y) EXPECT_EQ(plotted(0, y), 10 + y) << seed;
    }
}

TEST_F(EditBuilding, TheFrontBandCollapsesToItsFirstColumn) {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 12; ++c) put(r, c, c, 20 + c, 1);
    building_template.group_flags[1] = BTE_PLOT;
    // Columns 5 to 9 form the band and only column 5 stays, so the twelve columns lose four and
    // columns 10 and 11 close up behind it.
    building_template.cells[5].func = 'F';
    building_template.cells[9].func = 'F';
    edit_building_scan();
    plot_template(5);
    map_select(0);
    ASSERT_EQ(map_tiles_w(), 12 - 4);
    const int cols[] = {0, 1, 2, 3, 4, 5, 10, 11};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(plotted(x, y), 20 + cols[x]) << x << "," << y;

    // A band wider than the template still leaves one column.
    std::memset(&building_template, 0, sizeof building_template);
    put(0, 0, 0, 20);
    put(0, 1, 1, 21);
    // Both markers lie right of the two used columns, and the band is 13 wide, so taking off its
    // surplus 12 would leave a negative width.
    building_template.cells[3].func = 'F';
    building_template.cells[15].func = 'F';
    edit_building_scan();
    plot_template(5);
    map_select(0);
    EXPECT_EQ(map_tiles_w(), 1);
    EXPECT_EQ(map_tiles_h(), 1);
}

TEST_F(EditBuilding, PreviewPlotsAndSpaceComesBack) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) put(r, c, c, 1 + c);
    // The template goes into the file because entering would replace what is only in memory. The
    // two copies rely on the records having the file's layout: 620 bytes, then 1592.
    std::vector<uint8_t> bytes(2212);
    std::memcpy(bytes.data(), &tileset, 620);
    std::memcpy(bytes.data() + 620, &building_template, 1592);
    write(bytes);
    enter();
    kit::key(SDLK_SPACE);
    EXPECT_EQ(edit_building_in_preview(), 1);
    map_select(0);
    EXPECT_EQ(map_tiles_h(), 3);
    kit::render();
    EXPECT_TRUE(kit::any_lit(kit::WIN_W / 2 - 40, kit::WIN_H / 2 - 30, kit::WIN_W / 2 + 40, kit::WIN_H / 2 + 30));
    kit::key(SDLK_SPACE);
    EXPECT_EQ(edit_building_in_preview(), 0);
    EXPECT_NE(grid(false), nullptr);
    kit::render();
}

TEST_F(EditBuilding, DamagedFilesLoadChecked) {
    std::vector<uint8_t> bad(2212, 0);
    // Copies the bytes instead of writing through an int pointer, so the offset needs no
    // alignment.
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(&bad[at], &v, 4); };
    put32(44, -5);       // tileset scroll
    put32(52, 500);      // current
    put32(60, 99999);    // an entry past the sheet
    put32(664, 1000);    // template scroll
    // The cells are numbered 0 to 299.
    put32(2168, 300);    // selected
    bad[668] = 200;      // tile past the entries
    bad[668 + 2] = 'Q';  // func
    bad[668 + 3] = 77;   // group
    bad[668 + 5] = 1;    // a tile naming the entry past the sheet
    // As a signed byte this is -16, a group below the range, where the 77 above is past it.
    bad[668 + 5 + 3] = 0xF0;
    // Fills the name exactly up to the scroll value at 664. The load must end it itself, and it
    // keeps 40 characters.
    std::memset(&bad[620], 'x', 44);  // no terminator
    write(bad);
    enter();
    EXPECT_EQ(tileset.scroll, 0);
    EXPECT_EQ(tileset.current, 0);
    EXPECT_EQ(building_template.scroll, 0);
    EXPECT_EQ(building_template.selected, 0);
    EXPECT_EQ(building_template.cells[0].tile, 0);
    EXPECT_EQ(building_template.cells[0].func, 0);
    EXPECT_EQ(building_template.cells[0].group, 0);
    EXPECT_EQ(building_template.cells[1].group, 0);
    EXPECT_EQ(std::strlen(building_template.name), 40u);
    kit::render();
    kit::key(SDLK_SPACE);
    kit::render();

    // Short, long and random files: every value is checked wherever it is used.
    std::mt19937 gen(45);
    // An empty file, a stub, one that ends where the template should begin and one longer than a
    // state file. The fixed generator seed makes the random files added below the same in every
    // run.
    std::vector<std::vector<uint8_t>> files = {{}, {1, 2, 3}, std::vector<uint8_t>(620, 0xFF), std::vector<uint8_t>(3000, 0x9C)};
    for (int k = 0; k < 6; ++k) {
        std::vector<uint8_t> r(2212);
        for (uint8_t &b : r) b = static_cast<uint8_t>(gen());
        files.push_back(r);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        write(files[i]);
        main_state_switch(&elsewhere);
        // The switch above leaves the editor and may save over the file, so the damaged bytes are
        // written again before entering.
        write(files[i]);
        enter();
        EXPECT_GE(tileset.current, -1);
        // 140 is valid: it stands for a full tileset, one past the last entry.
        EXPECT_LE(tileset.current, 140);
        EXPECT_GE(building_template.selected, 0);
        EXPECT_LT(building_template.selected, 300);
        for (const TEMPLATE_CELL &c : building_template.cells) {
            EXPECT_TRUE(c.group >= 0 && c.group <= 9);
            EXPECT_TRUE(c.func == 0 || std::strchr("RSF$L", c.func));
        }
        BUTTON *g = grid(false);
        ASSERT_NE(g, nullptr);
        hover(g, 2, 2);
        kit::key(SDLK_LEFT);
        kit::render();
        kit::key(SDLK_TAB);
        kit::render();
        // The second Tab returns from the browser to the template, so Space below starts from
        // there.
        kit::key(SDLK_TAB);
        for (uint32_t seed = 0; seed < 4; ++seed) {
            edit_building_scan();
            plot_template(seed * 7919);
        }
        kit::key(SDLK_SPACE);
        kit::render();
        // Leaves the preview, so the next file starts from the template screen.
        kit::key(SDLK_SPACE);
    }
}

TEST_F(EditBuilding, AFailedSaveKeepsTheOldFile) {
    put(0, 0, 0, 3);
    std::strcpy(building_template.name, "old");
    ASSERT_EQ(edit_building_save(), 1);
    const std::vector<uint8_t> before = saved();
    ASSERT_EQ(before.size(), 2212u);

    std::strcpy(building_template.name, "new");
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the size limit; ignored, the
    // write fails with an error that the save has to handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Less than the 2212 bytes of the file, so the save fails partway. Only the soft limit is
    // lowered, so it can be raised again.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = edit_building_save();
    // Restored before any check, since the limit holds for every file this process writes.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(edit_building_message(), "SAVE FAILED");
    EXPECT_EQ(saved(), before);

    // read-only: refused by its mode, even where the process could write it (as root)
    fs::permissions(name, fs::perms(0444));
    EXPECT_EQ(edit_building_save(), 0);
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0444));
    fs::permissions(name, fs::perms(0644));

    const std::string missing = sub + "/no/such/btestate.data";
    edit_building_set_state_file(missing.c_str());
    EXPECT_EQ(edit_building_save(), 0);
    // A path that climbs out of the working directory is refused as well.
    edit_building_set_state_file("../btestate.data");
    EXPECT_EQ(edit_building_save(), 0);
    EXPECT_EQ(saved(), before);
    // Said on the editor's screen.
    enter();
    EXPECT_EQ(edit_building_save(), 0);
    kit::tick();
    expect_message("SAVE FAILED", 1);
    // A failed save must not leave a half-written file beside the old one.
    int leftovers = 0;
    for (const auto &e : fs::directory_iterator(sub)) leftovers += e.path().filename() != "btestate.data";
    EXPECT_EQ(leftovers, 0);
}

// A state file there that would not open or read starts the editor empty, is
// said, and leaving does not write the empty state over it; once it reads
// again, leaving saves as before.
TEST_F(EditBuilding, AStateFileThatCouldNotBeReadIsKept) {
    std::strcpy(building_template.name, "old");
    ASSERT_EQ(edit_building_save(), 1);
    const std::vector<uint8_t> before = saved();
    const struct {
        const char *what;
        unsigned ops;  // the first operation of these kinds fails as the editor is entered
        int err;
    } rows[] = {
        {"an open failing", 1u << FILE_OP_OPEN, EIO},
        {"an open refused", 1u << FILE_OP_OPEN, EACCES},
        {"a read failing", 1u << FILE_OP_READ, EIO},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        file_fault_plan(1, r.err, r.ops, 0);
        enter();
        // Turned off before the leave, so the refusal to save comes from the editor remembering
        // the failed load and not from another failing operation.
        file_fault_off();
        EXPECT_STREQ(building_template.name, "");
        ASSERT_NE(edit_building_unread(), nullptr);
        EXPECT_STREQ(edit_building_unread(), std::strerror(r.err));
        EXPECT_STREQ(edit_building_message(), "STATE FILE NOT READ: NOTHING WILL BE SAVED");
        expect_message("STATE FILE NOT READ: NOTHING WILL BE SAVED", MAIN_CLICK_GUARD_TICKS);
        // A changed name would show in the file if the leave did save.
        std::strcpy(building_template.name, "new");
        main_state_switch(&elsewhere);
        EXPECT_STREQ(edit_building_message(), "NOT SAVED: STATE FILE NOT READ");
        EXPECT_EQ(saved(), before);
    }
    // A load that succeeds clears the mark that held back saving.
    enter();
    EXPECT_STREQ(building_template.name, "old");
    EXPECT_EQ(edit_building_unread(), nullptr);
    std::strcpy(building_template.name, "new");
    main_state_switch(&elsewhere);
    // The temporary vector lives until the end of the statement, so the pointer into it is valid
    // for the comparison.
    EXPECT_STREQ(reinterpret_cast<const char *>(&saved()[620]), "new");
}

// Each file operation of the leave's save failing in turn, and of an entry's
// load followed by the leave: the state file is the old one or the new one, whole.
TEST_F(EditBuilding, EveryFileOperationFailingInTurn) {
    std::strcpy(building_template.name, "old");
    put(0, 0, 0, 3);
    ASSERT_EQ(edit_building_save(), 1);
    const std::vector<uint8_t> raw = saved();
    const std::string old(raw.begin(), raw.end());
    auto read = [&] {
        const std::vector<uint8_t> now = saved();
        return std::string(now.begin(), now.end());
    };
    // The order matters: leaving may save, so the old bytes are written only afterwards, and the
    // reset keeps the last round's template and messages out of the next one.
    auto put_old = [&] {
        main_state_switch(&elsewhere);
        edit_building_reset();
        edit_building_set_state_file(name.c_str());
        std::ofstream(name, std::ios::binary | std::ios::trunc) << old;
    };
    // True when the editor reported no failure, so that the sweep can compare what it said with
    // what is in the file.
    auto said = [] {
        const char *m = edit_building_message();
        return std::strcmp(m, "SAVE FAILED") != 0 && std::strcmp(m, "NOT SAVED: STATE FILE NOT READ") != 0;
    };
    io_sweep::sweep_table({"the building editor's leave", sub,
                           [&] {
                               // Loading happens in the set-up, so the step under test is the
                               // leave's save alone; the second sweep moves the load into that
                               // step.
                               put_old();
                               enter();
                               std::strcpy(building_template.name, "new");
                           },
                           [&] {
                               main_state_switch(&elsewhere);
                               return said();
                           },
                           read, old, ""},
                          io_sweep::SAVE_FAULTS, false);
    io_sweep::sweep_table({"building state load, then the leave", sub, put_old,
                           [&] {
                               enter();
                               main_state_switch(&elsewhere);
                               return said();
                           },
                           read, old, ""},
                          io_sweep::LOAD_FAULTS, true);
}

// --- the program: `--edit buildings` and closing the window

TEST(EditBuildingProgram, ClosingTheWindowSavesTheStateFile) {
    // A run tree of links to the data tree, with its own state file.
    char tmpl[] = "/tmp/kv2t_edit_building_XXXXXX";
    // mkdtemp writes the chosen name into the array, which therefore cannot be a string constant.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path run = tmpl;
    const fs::path appdata = run / "appdata";
    fs::create_directories(appdata);
    // The state file is not linked, as writing through a link would change the one in the data
    // tree; the folders of the fixture's tests are skipped by their prefix.
    for (const auto &e : fs::directory_iterator(fs::current_path()))
        if (e.path().filename() != "btestate.data" && e.path().filename().string().rfind("edit_", 0) != 0)
            fs::create_symlink(fs::absolute(e.path()), run / e.path().filename());
    std::vector<uint8_t> bytes(2212, 0);
    // Six bytes: the five letters and the terminator.
    std::memcpy(&bytes[620], "Depot", 6);
    bytes[668] = 3;
    std::ofstream(run / "btestate.data", std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), 2212);

    const std::string program = std::string(KV2T_BINARY_DIR) + "/src/kv2t";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        // _exit ends the child without running the test program's exit handlers. 126 marks a
        // failed change of folder and 127 a failed start.
        if (chdir(run.c_str()) != 0) _exit(126);
        setenv("APPDATA", appdata.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const char *asan = std::getenv("ASAN_OPTIONS");
        // Keeps the caller's options and adds one that turns leak checking off.
        const std::string asan_options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
        // The hook prints a line once the editor has run 30 ticks; its Ctrl+Q does not quit an editor.
        setenv("KV2T_TEST_QUIT_AFTER_TICKS", "30", 1);
        execl(program.c_str(), program.c_str(), "--edit", "buildings", static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Without this the parent would hold the pipe's write end open itself, and the reads below
    // would never see its end.
    close(out[1]);
    // Once the editor runs, the window is closed the way the desktop closes it (SIGTERM, which the program turns into a quit).
    std::string text;
    bool signalled = false;
    pollfd p{out[0], POLLIN, 0};
    // Only polls that time out are counted, so the wait ends after 1200 * 100 ms, two minutes of
    // silence in total, or as soon as the line arrives or the pipe closes.
    for (int waited = 0; waited < 1200 && text.find("kv2t-test: console") == std::string::npos;) {
        if (poll(&p, 1, 100) == 0) {
            ++waited;
            continue;
        }
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    EXPECT_NE(text.find("kv2t-test: Ctrl+Q on another state"), std::string::npos) << text;
    // If the line never came, the child is killed outright, so that waitpid below cannot wait for
    // ever.
    if (text.find("kv2t-test: console") != std::string::npos) signalled = kill(pid, SIGTERM) == 0;
    else kill(pid, SIGKILL);
    // Empties the pipe until the child closes it, since a full pipe would block the child's output
    // and keep it from exiting.
    for (char buf[4096]; read(out[0], buf, sizeof buf) > 0;) {
    }
    close(out[0]);
    int status = -1;
    waitpid(pid, &status, 0);
    // Checked only after the child has been waited for, so a failure here leaves no process
    // behind.
    ASSERT_TRUE(signalled);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(run / "btestate.data", std::ios::binary);
    const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(f.size(), 2212u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&f[620]), "Depot");
    EXPECT_EQ(f[668], 3);
    fs::remove_all(run);
}
