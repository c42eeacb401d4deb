// Pets: human things whose character has a pet value. Their faces and calls,
// their hopping walk, their drawing from the three pet banks (21 cells a pet)
// and their portrait heads. The human tick and drawing hand these over for
// such characters. Main thread only.
#pragma once
#include <cstdint>

struct THING;
struct CHARACTER;

// Cells of one pet within its bank.
enum {
    PET_CELL_BACK_WALK = 0,      // 0..2
    PET_CELL_BACK_WIELD = 3,     // 3..5
    PET_CELL_BACK_HEAD_WIELD = 6,
    PET_CELL_FRONT_WALK = 7,     // 7..9
    PET_CELL_FRONT_WIELD = 10,   // 10..12
    PET_CELL_FRONT_HEAD_WIELD = 13,  // + faceframe
    PET_CELL_FRONT_HEAD = 14,        // + faceframe
    PET_CELL_PORTRAIT_SMALL = 15,
    PET_CELL_BACK_HEAD = 18,     // also the big portrait
};

void pets_reset();  // the hop-sound tick (tests, mission start)

// --- per tick
void pet_logic(THING *t);  // face, call and call timer
void pet_walk(THING *t);   // in place of the human walk

// --- drawing, the pen at the thing
void pet_draw(THING *t, int row);
void pet_char_draw_head(CHARACTER *c, int big, int flip);

// --- banks
int pet_bank_type_count(int pet);  // pets in the bank of that pet value
