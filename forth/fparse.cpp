// Tokenizer: generic delimited scanning and token classification.
#include "forth/fparse.h"

#include <cctype>
#include <cstring>

static inline bool text_end(char c) { return c == 0 || static_cast<unsigned char>(c) == 255; }

bool is_token_end(int c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == 0 || u == 255 || u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

static inline bool in_set(const char *set, char c) { return set && !text_end(c) && std::strchr(set, c) != nullptr; }

int parse_general(const char *text, const char *delims, const char *ends, const char **start, const char **end,
                  const char **next) {
    if (!text) return 0;
    const char *p = text;
    while (in_set(delims, *p)) p++;
    if (text_end(*p)) {
        *start = *end = *next = p;
        return 0;
    }
    *start = p;
    while (!text_end(*p) && !in_set(ends, *p)) p++;
    *end = p;
    *next = text_end(*p) ? p : p + 1;
    return 1;
}

static const char *to_token_end(const char *p) {
    while (!is_token_end(*p)) p++;
    return p;
}

int parse_get_token(const char *text, const char **start, const char **end, const char **next) {
    const char *p = text;
    while (!text_end(*p) && is_token_end(*p)) p++;
    *start = p;
    if (text_end(*p)) {
        *end = *next = p;
        return FS_TOKEN_NONE;
    }
    char c = *p;
    if (c == '+' || c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        const char *q = p + 1;
        while (std::isdigit(static_cast<unsigned char>(*q))) q++;
        if (is_token_end(*q)) {
            *end = *next = q;
            if (q - p == 1 && !std::isdigit(static_cast<unsigned char>(c))) return FS_TOKEN_WORD;
            return FS_TOKEN_INT;
        }
        if (*q == '.') {
            q++;
            while (std::isdigit(static_cast<unsigned char>(*q))) q++;
            if (is_token_end(*q)) {
                *end = *next = q;
                return FS_TOKEN_FLOAT;
            }
        }
        *end = *next = to_token_end(q);
        return FS_TOKEN_WORD;
    }
    if (c == '"') {
        const char *q = p + 1;
        while (!text_end(*q) && *q != '"') q++;
        if (*q == '"' && is_token_end(q[1])) {
            *start = p + 1;
            *end = q;
            *next = q + 1;
            return FS_TOKEN_STRING;
        }
        *end = *next = to_token_end(p);
        return FS_TOKEN_WORD;
    }
    *end = *next = to_token_end(p);
    return FS_TOKEN_WORD;
}
