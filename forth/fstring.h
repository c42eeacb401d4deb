// Temporary text slots: one owned text each, replaced on every use.
#pragma once

// Frees the slot's old text and stores text (a copy when copy != 0, else
// taking ownership). Null slot or text: nothing changes, returns null.
const char *string_set_temp_str(char **slot, const char *text, int copy);
// Same with a length (the stored copy gets a NUL).
const char *string_set_temp_span(char **slot, const char *text, unsigned long length);
void string_free_temp(char **slot);
