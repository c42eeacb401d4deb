// Tokenizer: generic delimited scanning and token classification.
#include "forth/fparse.h"

#include <cctype>
#include <cstdint>
#include <cstring>

// Each scan below stops only at these two bytes, so a text must contain one of them. The cast
// matters where char is signed: byte 255 would otherwise read as -1.
static inline bool text_end(char c) { return c == 0 || static_cast<unsigned char>(c) == 255; }

// White space, 0 and 255.
static bool is_token_end(int c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u == 0 || u == 255 || u == ' ' || u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r';
}

namespace {

// A delimiter string as a bit set, so each scanned character costs one test.
// Text ends (0 and 255) are never members.
struct char_set {
    uint64_t bits[4] = {0, 0, 0, 0};
    explicit char_set(const char *set) {
        for (const char *p = set; p && *p; p++) {
            unsigned char u = static_cast<unsigned char>(*p);
            // The top two bits pick the word, the low six the bit: '|' is 124, so word 1, bit 60.
            // Leaving out 255 lets the skip loop in parse_general stop at the text's end without a
            // test of its own.
            if (u != 255) bits[u >> 6] |= uint64_t{1} << (u & 63);
        }
    }
    bool has(char c) const {
        unsigned char u = static_cast<unsigned char>(c);
        return (bits[u >> 6] >> (u & 63)) & 1;
    }
};

}  // namespace

// Null text returns 0 with the outputs untouched. One end character is consumed, so with null
// delims and ends "," the text "a,,b" gives "a", an empty token, then "b".
int parse_general(const char *text, const char *delims, const char *ends, const char **start, const char **end,
                  const char **next) {
    if (!text) return 0;
    const char_set skip(delims);
    const char_set stop = ends == delims ? skip : char_set(ends);
    const char *p = text;
    while (skip.has(*p)) p++;
    if (text_end(*p)) {
        *start = *end = *next = p;
        return 0;
    }
    *start = p;
    while (!text_end(*p) && !stop.has(*p)) p++;
    *end = p;
    *next = text_end(*p) ? p : p + 1;
    return 1;
}

static const char *to_token_end(const char *p) {
    while (!is_token_end(*p)) p++;
    return p;
}

// Text must not be null here. Numbers are tried first, then strings; whatever fits neither runs to
// the next white space as a word.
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
            // A sign alone is a word: "-" has length 1 and no digit, while "7" is an int.
            if (q - p == 1 && !std::isdigit(static_cast<unsigned char>(c))) return FS_TOKEN_WORD;
            return FS_TOKEN_INT;
        }
        // Digits are optional on either side of the point: "1." and "-.5" are floats, but "1.5e3"
        // falls through to a word.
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
        // The closing quote must end the token. Otherwise scanning restarts at the opening quote,
        // so "a b"c yields the word "a with its quote kept.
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
