// Tokenizer. Input text ends at the first byte 0 or 255.
#pragma once
#include "forth/ftypes.h"

enum { FS_TOKEN_NONE = 0, FS_TOKEN_INT = 1, FS_TOKEN_FLOAT = 2, FS_TOKEN_STRING = 3, FS_TOKEN_WORD = 4 };

// Skips delimiters (none when delims is null), then the token runs to the first
// end character or the end of text. 1, or 0 when no token remains.
int parse_general(const char *text, const char *delims, const char *ends,
                  const char **start, const char **end, const char **next);
// Classifies the token at text (after white space). For strings start/end
// bracket the bytes between the quotes.
int parse_get_token(const char *text, const char **start, const char **end, const char **next);
