// What every game screen shares: loot kind names and glyphs, the standard
// layout boxes, screen titles and labels, the stat smileys and the glyph hook
// that turns the text markup bytes into colours, blinking and bouncing.
#pragma once
#include <cstdint>

struct BUTTON;
struct TURTLE;

enum {
    LOOT_NONE = 0, LOOT_FOOD = 1, LOOT_GAS = 2, LOOT_MEDICAL = 3, LOOT_BULLET = 4, LOOT_RIFLE = 5,
    LOOT_SHOTGUN = 6, LOOT_JUNK = 7, LOOT_KINDS = 8,
};
constexpr int SCREEN_TITLE_MAX = 50;   // characters a screen title keeps
constexpr int SMILEY_RING_SIZE = 256;  // 128 one-glyph strings at once

// --- module state
void screen_utils_reset();  // names, ring, title, coloured-text flag and hook as at start-up

// --- loot kinds
const char *game_loot_stat_name(int kind);  // below 0 as 0, above 7 as 7
int game_loot_stat_icon(int kind);          // the glyph as a signed byte: '?' for 0 and below, junk -68
const char *game_loot_name(int kind);       // one-glyph string; the next call overwrites it

// --- layout boxes (left, top, right, bottom as window fractions; out may be null)
void game_upper_box(float *out);  // under the title row, above the bottom bar
void game_full_box(float *out);   // under the title row, to the bottom
void game_lower_box(float *out);  // the bottom bar, 32 scaled pixels
void game_set_box(float *out, float left, float top, float right, float bottom);

// --- titles and labels
BUTTON *game_screen_title_ex(const char *title, void (*layout)(), const char *caption);  // the last button made
BUTTON *game_screen_title(const char *title);
const char *game_screen_title_text();  // the title buffer
BUTTON *game_label(float x, float y, const char *text);

// --- stat smileys
int game_stat_smiley_chr(int v);          // 224 + v for 0..6, 235 below, 22 above; as a signed byte
const char *game_stat_smiley_str(int v);  // from the ring of 128
void game_stat_smiley_colour(float *out, int v);  // out: r, g, b
void game_plot_stat_smiley(int v);

// --- coloured text
void game_use_coloured_text(int on);
int game_coloured_text_on();
void game_icon_clr_turtle(int code);                 // one markup code (0..15) applied to the pen
