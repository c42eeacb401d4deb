// The painters of the sample sheets, one group a file: people and creatures,
// the world (tiles, furniture, road, cars), and things (items, particles,
// icons, cards, logos). Each draws one cell of a catalogue sheet into a
// transparent image of the cell's size and says whether it knows the sheet.
#pragma once

#include "tools/sheetgen/paint.h"

#include <string>
#include <vector>

// The 6x8 font's rows, for lettering on logos and cards.
void art_set_font(const std::vector<std::string> *glyph_rows);
// Text at a whole-number scale with its top left at (x, y); returns its width.
int art_text(Image &img, int x, int y, const char *text, int scale, RGBA colour);
int art_text_width(const char *text, int scale);

bool art_people_cell(int sheet, int index, Image &cell);
bool art_world_cell(int sheet, int index, Image &cell);
bool art_things_cell(int sheet, int index, Image &cell);
// Sheets drawn whole rather than cell by cell (the title, the studio logo).
bool art_things_whole(int sheet, Image &img);
