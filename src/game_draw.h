// Drawing of the mission view: the map layer by layer with the particle
// layers between them, the things on screen in depth order with their drop
// shadows, the death flash and the lost game's darkening, the clock, the
// touch buttons and the touch stick. Everything goes through the pen into
// the sprite batches. Main thread only.
#pragma once
#include <cstdint>

#include "framework/extras/stick.h"
#include "src/thing.h"

struct BUTTON;
struct SPRITE;

// The things drawn this frame, sorted; refilled by every game_sort_things.
extern uint16_t sprite_list[THING_ID_MAX];
extern int32_t scount;
// The touch controls' stick; its active flag says whether a finger holds it.
// Laid out by the mission screen, cleared by game_draw_reset.
extern STICK touch_stick;

// --- module state (tests)
void game_draw_reset();  // empty list, idle stick

// --- the pictures
void render();       // the mission screens' render hook: the world, the clock, the buttons
void base_render();  // the world picture alone (the title draws it too)

// --- things
void game_sort_things();  // things on the map on view within the screen plus 64 pixels, by layer and y
void game_draw_things();  // shadows first, then the things
SPRITE *thing_sprite(THING *t);

// --- overlays
void flash_colour();  // darkens the pen while the death flash runs
const char *game_clock_text();  // the clock's text before the glyph change; lives until the next call
int32_t btn_touch(BUTTON *b, int32_t msg);  // the mission's attack, swap and use buttons; id = command bit
void game_draw_touch_stick(STICK *s);
