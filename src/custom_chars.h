// The custom-character slots: 96 saved survivors in ids 2 to 97 of the
// custom pool (slot n is id n + 2); id 1 is the maker's working record and
// 255, 254 the game start's leader and buddy. The save and load screens page
// through them eight at a time. The program never writes the slots itself:
// leaving the save screen after a change raises MAIN_EVENT_DO_SAVE_CUSTCHARS
// and the scripts store them; MAIN_EVENT_DO_LOAD_CUSTCHARS has them read back.
// The slots are records of session.custom_chars and live until exit; only a
// load empties them first (charmake_clear_chars). The screens' own state is
// file-local, set when a screen is entered.
#pragma once
#include <cstdint>

#include "framework/extras/buttons.h"

struct CHARACTER;
struct CYOA_CHOICE;
struct STATE;

constexpr int CUSTOM_SLOT_FIRST = 2;   // the first saved slot's id
constexpr int CUSTOM_SLOT_LAST = 97;   // the last saved slot's id
constexpr int CUSTOM_SLOT_EDIT = 1;    // the maker's working record
constexpr int CUSTOM_SLOTS_PER_PAGE = 8;
constexpr int CUSTOM_SLOT_PAGES = 12;

// The screens: the first two are pushed; each switches the stack top to its
// re-entry state, whose leave is the one that raises the save event.
extern STATE charsave_state, charload_state, charsave_reenter_state, charload_reenter_state;

// --- module state (tests)
void custom_chars_reset();  // as at start-up: page 1, nothing changed, no load target, the file not known unread

// --- the saved slots (slot 0..95; any other slot is empty and answers the dummy record)
int charmake_is_slot_used(int slot);             // 1 when its name is not empty
CHARACTER *charmake_chara_for_slot(int slot);
int charmake_count_custchars();                  // used slots among the 96
void charmake_validate_chars();                  // validate_body on the used slots of ids 2 to 97
void charmake_clear_chars();  // empties ids 2 to 97; the working record and the set-up's pair stay
// Whole copy of the slot over target, which keeps its own id; the slot's stats go to the console.
void charmake_do_load_from_slot(CHARACTER *target, int slot);
void charmake_set_load_to_char(CHARACTER *target);  // the next load's target; null: the maker's record
CHARACTER *charmake_load_to_char();
// The check of a record the scripts read back into custom id id (2..97): kept (1) when its id
// field is id, its name is not empty, its texts end inside their fields and validate_body would
// change none of its looks; otherwise the record is zeroed (0).
int charmake_keep_loaded_char(int id);

// --- what became of the scripts' file of the slots, said on the screens
// The scripts keep a file they could not read (1) and refuse to save over it:
// meanwhile the save screen takes no save or delete and says why. 0 once it read.
void charmake_set_file_unread(int flag);
int charmake_file_unread();
// The save event's outcome (ok 0: the scripts failed or refused; why: what
// failed, or null): a failure is said in a pop-up and under the slots, and the
// next leave of the save screen raises the event again.
void charmake_custchars_saved(int ok, const char *why);
int charmake_slots_unsaved();     // 1 after a failed save event until one goes through
const char *charmake_slots_note();  // the text under the slots; "" for none

// --- the screens' state (tests)
int charmake_page_start();         // first slot shown: 0, 8 ... 88
const char *charmake_slots_title();  // e.g. "SAVE - USED 0/96 - PAGE 1/12"
int charmake_slots_changed();      // a slot was written or deleted since the last save event

// --- handlers
int32_t btn_chara_slot(BUTTON *b, int32_t msg);  // id: the slot
int32_t btn_chara_page(BUTTON *b, int32_t msg);  // id: -1 back, +1 on
