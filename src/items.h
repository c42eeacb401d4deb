// Items: things of type 3 (furniture, crates, loot, weapons lying about or in
// flight, the party car, fire sparks). Making and naming them, their tick
// (flight, floating, bouncing, landing, breaking), their collisions (bumps,
// thrown items, weapons as missiles), damage, the open look, drawing with
// wind sway and the loot sparkle. Main thread only.
#pragma once
#include <cstdint>

struct THING;

// --- making and naming
THING *item_new(int32_t subtype);  // on the selected map; null when the table is full
const char *item_name(THING *t);   // "basic", "pickup", "weapon", "vehicle", else "unknown"
int item_set_open(THING *t, int open);  // 1 when an item's open state changed

// --- damage: (x, y, z) is where the broken bits fly from
void item_damage_ex(THING *t, float x, float y, float z, int damage, int forced);
void item_damage(THING *t, int damage);

// --- tick and drawing
void item_draw(THING *t, int row);    // row: the sprite batch row (the glow flag)
void item_draw_loot_sparkle(THING *t);  // always into row 1

// --- the type-3 action handler and the behaviour shared by every subtype
int32_t item_action(THING *t, int32_t code, int32_t arg);
int32_t item_default_action(THING *t, int32_t code, int32_t arg);
