// The character maker: the screen on which a player builds a custom
// survivor (name, perk, trait and eleven looks) on custom record 1, with a
// live preview, a whole-character roll and the slot screens' Save and Load.
// It also owns the rolls and the look check the slots and the game start use.
// Main thread only.
#pragma once
#include <cstdint>

#include "framework/core/state.h"

struct BUTTON;
struct CHARACTER;
struct PERKDEF;
struct THING;

constexpr int CHARMAKE_EDIT_ID = 1;            // the custom record under edit
constexpr uint32_t CHARMAKE_LOOK_HASH_START = 0x4B563254u;  // the look hash's start value ("KV2T")
constexpr int CHARMAKE_SIZES = 4;              // .bodytype choices
constexpr int CHARMAKE_MODE_HEAD = 0, CHARMAKE_MODE_BODY = 1;

// The maker's screen: pushed by main_new_to_char_maker; its top becomes
// customize_reenter_state at once, which every mode or look change re-enters.
extern STATE customize_state;
extern STATE customize_reenter_state;

// --- module state (tests)
void charmake_reset();  // the preview, the mode, the chosen perk and trait, the once-a-run pool clear

// --- the working record and the slots
int charmake_load_chars();           // clears the pool once a run, rolls record 1, posts DO_LOAD_CUSTCHARS
int charmake_roll_a_char(int id);    // a random custom character with a perk and a trait; its id, 0 for a bad id
uint32_t validate_body(int id);      // looks of custom record id into range, a new .seed; the seed (0 bad id)
CHARACTER *charmake_chara_for_edit();  // custom record 1

// --- the picker's link
const PERKDEF *charmake_selected_perk();   // the perk last chosen or rolled, null when none
const PERKDEF *charmake_selected_trait();
void picked_perk(const PERKDEF *rec);      // the picker's callbacks: store, copy the name, pop the picker
void picked_trait(const PERKDEF *rec);

// --- the screen's parts (tests)
int charmake_edit_mode();    // CHARMAKE_MODE_HEAD or CHARMAKE_MODE_BODY
THING *charmake_dude();      // the preview figure (outside the thing table)
// Arrow handlers of the selectors: data the uint16_t value, limit the count,
// id the custom record, link the change hook (void (*)(BUTTON *)).
int32_t btn_rotate_uint16_val(BUTTON *b, int32_t msg);
int32_t btn_rotate_uint16_val_inc(BUTTON *b, int32_t msg);
int32_t btn_rotate_uint16_val_dec(BUTTON *b, int32_t msg);
