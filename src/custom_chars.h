// The custom-character slots: ids 2 to 97 of the custom pool hold the saved
// characters; id 1 is the maker's working record and 255, 254 the game
// start's leader and buddy.
#pragma once

constexpr int CUSTOM_SLOT_FIRST = 2;   // the first saved slot's id
constexpr int CUSTOM_SLOT_LAST = 97;   // the last saved slot's id

// --- the saved slots
void charmake_clear_chars();  // empties ids 2 to 97; the working record and the set-up's pair stay
