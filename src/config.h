// Token functions of the text formats (the room file): a cursor is a pointer
// into zero-terminated text that each reader advances past what it takes.
// Tokens are not copied or terminated; a token's length is the cursor minus
// its start. The writers append one item at buf and answer how far to advance.
#pragma once
#include <cstddef>

// --- reading
const char *scan_token(const char **cursor);  // next whitespace-delimited token, null at the end
const char *read_data(const char **cursor);   // next token unless it begins with ':' (then null, cursor kept)
const char *read_cmd(const char **cursor);    // name after ':' of a command token, else null (cursor kept)
int read_int(const char **cursor);            // next data token as "%d"; 0 when none, not a number or out of range
int read_is_int(const char **cursor);         // whether the next data token reads as a number (nothing consumed)
size_t token_length(const char *token);       // characters up to the next whitespace or the end

// --- writing: each writes at most size bytes with a terminator and answers
// the length written (what fitted)
int add_int(char *buf, size_t size, int n);             // "%d "
int add_str(char *buf, size_t size, const char *s);     // "%s "
int add_cmd(char *buf, size_t size, const char *name);  // "\n:%s "
int add_char(char *buf, size_t size, int c);            // the one character
