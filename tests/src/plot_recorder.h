// Drawing seen through the sprite plot recorder: a fake sheet of sprites on
// atlas page 0 (no GL needed to queue them) and the plots made, each with the
// pen as the plotter found it.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/turtle.h"

namespace plots {

struct Plot {
    int id;      // sprite id
    int flip, batch;
    TURTLE pen;
};

void fake_sheet(int count = 4096, int size = 16);  // a fresh atlas with count sprites of size by size
void drop_sheet();                                // atlas and sprite table as at start-up
void start();                                     // records from now on, the list emptied
void stop();
std::vector<Plot> &seen();
int count_of(int id);                             // plots of one sprite
// The interface font's glyphs among the plots, drawn in colour (the black
// shadows left out), blanks dropped, so that wrapping does not matter.
std::string drawn_glyphs();

// The census of font cells: every cell of the interface font plotted while it
// runs (shadows and cells plotted as sprites too), each with the place set by
// census_at when it was first seen. It takes the recorder's one hook.
void census_start();
void census_at(const std::string &where);
void census_stop();
const std::map<int, std::string> &census();  // cell code: where first seen
// The codes whose cells the font source names "unassigned".
std::set<int> font_cells_unassigned(const std::string &font_source);
// The rows of '#' and '.' the font source draws for one code; empty when it has none.
std::vector<std::string> font_cell_rows(const std::string &font_source, int code);

}  // namespace plots
