/*
 * Splits text into whitespace-separated tokens and appends items to a buffer, working in place on
 * the caller's memory. The typed readers sit on scan_token: a reader that meets the wrong kind of
 * token puts the cursor back, so a caller can try a command first and data next at the same place.
 * The writers pass snprintf's count through a clamp, so the answer can be added to a buffer
 * position.
 */
#include "src/config.h"

#include <cctype>
#include <cstdio>

namespace {
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// snprintf's count clamped to what the buffer kept.
int kept(int n, size_t size) {
    if (n < 0 || size == 0) return 0;
    // snprintf answers the full length even when it cut the text: 12 characters into a size of 8
    // answer 7 here.
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

// "%d" over one token, with the number range checked: 0 when it does not
// start with a number or does not fit.
bool parse_int(const char *t, size_t len, int *out) {
    size_t i = 0;
    bool neg = false;
    if (i < len && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    if (i >= len || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    long long v = 0;
    // Digits are taken up to the first other character, so "12abc" reads as 12.
    for (; i < len && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
        v = v * 10 + (t[i] - '0');
        // 2147483648 is let through for the sake of its negative, which fits; the check after the
        // sign refuses it as a positive. Stopping here also keeps v from overflowing on long digit
        // runs.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    *out = static_cast<int>(v);
    return true;
}
}  // namespace

size_t token_length(const char *token) {
    size_t n = 0;
    if (token)
        while (token[n] && !is_space(token[n])) ++n;
    return n;
}

const char *scan_token(const char **cursor) {
    if (!cursor || !*cursor) return nullptr;
    const char *p = *cursor;
    while (*p && is_space(*p)) ++p;
    if (!*p) {
        *cursor = p;
        return nullptr;
    }
    const char *start = p;
    while (*p && !is_space(*p)) ++p;
    *cursor = p;
    return start;
}

const char *read_data(const char **cursor) {
    if (!cursor) return nullptr;
    const char *at = *cursor;
    const char *t = scan_token(cursor);
    if (!t || *t == ':') {
        *cursor = at;
        return nullptr;
    }
    return t;
}

const char *read_cmd(const char **cursor) {
    if (!cursor) return nullptr;
    const char *at = *cursor;
    const char *t = scan_token(cursor);
    if (!t || t[0] != ':' || t[1] == 0 || is_space(t[1])) {
        *cursor = at;
        return nullptr;
    }
    return t + 1;
}

int read_int(const char **cursor) {
    const char *t = read_data(cursor);
    int v = 0;
    // A token that is not a number is still consumed, while one starting with ':' stays for
    // read_cmd.
    if (!t || !parse_int(t, token_length(t), &v)) return 0;
    return v;
}

int read_is_int(const char **cursor) {
    if (!cursor) return 0;
    const char *at = *cursor;
    const char *t = read_data(cursor);
    *cursor = at;
    int v = 0;
    return t && parse_int(t, token_length(t), &v) ? 1 : 0;
}

int add_int(char *buf, size_t size, int n) { return buf ? kept(std::snprintf(buf, size, "%d ", n), size) : 0; }

int add_str(char *buf, size_t size, const char *s) {
    return buf ? kept(std::snprintf(buf, size, "%s ", s ? s : ""), size) : 0;
}

int add_cmd(char *buf, size_t size, const char *name) {
    return buf ? kept(std::snprintf(buf, size, "\n:%s ", name ? name : ""), size) : 0;
}

int add_char(char *buf, size_t size, int c) {
    if (!buf || size < 2) return 0;
    buf[0] = static_cast<char>(c);
    buf[1] = 0;
    return 1;
}
