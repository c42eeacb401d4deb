// Perks and traits: two script-defined tables of named records, each with a
// description, a level, a lock and the script word that applies it. The
// scripts fill them at boot through the perkdef{ words; the character maker
// rolls and picks from them.
#pragma once
#include <cstdint>

#include "forth/ftypes.h"
#include "framework/core/state.h"

struct fs_system;

// One perk, trait or game mode. Scripts see it only through the words.
struct PERKDEF {
    char name[40];       // unique within a perk or trait table; terminated
    char desc[256];      // the dialog's text; terminated
    int32_t lvl;         // perks: 0, 1, 2 ... shown as a three-mark meter; never negative
    int32_t icon;        // game modes: the absolute sprite id on their buttons
    int32_t lock;        // non-zero: shown, never chosen nor rolled
    fs_handle applyword; // the word that applies it, 0 none
};
static_assert(sizeof(PERKDEF) == 312);

constexpr int PERKS_MAX = 32;
constexpr int PERK_KIND_PERK = 0;
constexpr int PERK_KIND_TRAIT = 1;
// The font's padlock beside a locked record. A code of its own: the one the
// sprite catalogue's glyph numbers give is the preferred-weapon mark.
constexpr char PERK_LOCK_GLYPH = '\236';

// Zeroed by perks_init: when the script system registers the perkdef{ words
// at boot, and by their word init. The scripts fill it; the character maker
// and the picker read it. Lives until exit.
struct PERKS {
    PERKDEF perk[PERKS_MAX];
    int32_t perk_count;
    int32_t perk_page;   // first perk shown by the picker
    PERKDEF trait[PERKS_MAX];
    int32_t trait_count;
    int32_t trait_page;
};
extern PERKS perks;

// --- life
void perks_init();  // clears the tables, the current record, the picker's kind and callback

// --- queries
const PERKDEF *perk_info(int32_t i);   // record i mod count; the first (cleared) one when empty
const PERKDEF *trait_info(int32_t i);
int32_t perk_count();
int32_t trait_count();
const PERKDEF *perkntrait_find(int kind, const char *name);  // exact name, else null

// --- the picker's set-up
void perkntrait_select(int kind);                            // perks (0) or traits (1)
void perkntrait_set_callback(void (*fn)(const PERKDEF *rec));  // run when a record is accepted
PERKDEF *perkntrait_current();                               // the record the words edit, or null

// The picker: pages of 8 records of the selected table, each opening its
// description ("Good" / "Nope", or "Nuts" for a locked one). The maker pushes it.
extern STATE perkntrait_state;
constexpr int PERK_PAGE_SIZE = 8;
constexpr int PERK_PAGE_LAST = 24;  // the page start never passes it

// Three glyphs: min(lvl + 1, 3) filled (28), the rest empty (180); terminated.
void perk_level_meter(int32_t lvl, char out[4]);

// --- registration
void script_perk_config(fs_system *sys);
