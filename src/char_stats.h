// The 13 stats of a character: base values 0..6, bonuses -100..100, the known
// flags, and the effective value the game plays with. A stat outside 0..12
// changes nothing and reads 0. Plain field reads and clamps: they run for
// every human every tick.
#pragma once
#include "src/character.h"

// --- base values (0..6)
int chara_set_stat(CHARACTER *chara, int stat, int value);   // the stored value
int chara_stat(const CHARACTER *chara, int stat);
int chara_inc_stat(CHARACTER *chara, int stat, int delta);
int chara_clamp_stat(CHARACTER *chara, int stat, int a, int b);  // into a..b (either order), then 0..6

// --- bonuses and the value the game plays with
int chara_set_bonus(CHARACTER *chara, int stat, int value);
int chara_bonus(const CHARACTER *chara, int stat);
int chara_effective_stat(const CHARACTER *chara, int stat);  // base + modifier sum + bonus, -127..127

// --- known flags
int chara_stat_known(const CHARACTER *chara, int stat);
int chara_stat_set_known(CHARACTER *chara, int stat, int flag);
