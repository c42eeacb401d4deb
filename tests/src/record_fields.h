// Field tables of the game record and the thing record, for tests that compare
// two copies byte for byte and must say which field differs first. Padding is
// not in any row, so it never counts as a difference.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FieldTable;

struct FieldRow {
    const char *name;       // member path inside its record
    size_t off, size;       // offset in the record; size of one element
    size_t count;           // elements: 1, or the array's length
    char kind;              // 'i' signed, 'u' unsigned, 'f' float, 'c' char, 'p' pointer, 'h' word handle; 0 a record
    const FieldTable *sub;  // the record's own table when kind is 0
};

struct FieldTable {
    const char *type;
    const FieldRow *rows;  // by offset
    size_t count;
};

extern const FieldTable record_fields_THING, record_fields_GAME;

// "what.field[i].sub: a vs b" for the first field where the copies differ, or
// "" when every field is equal. Pointers and handles are compared as the bytes
// the copies hold there: a caller swaps them for what they name first.
std::string record_first_difference(const FieldTable &t, const char *what, const void *a, const void *b);

// One leaf field of a record, arrays and inner records flattened.
struct FieldSpan {
    size_t off, size;
    char kind;
};

// Every leaf field of the record, by offset; padding is in none of them.
std::vector<FieldSpan> record_spans(const FieldTable &t);

// A running FNV-1a hash: of bytes, and of every leaf field of a record (its padding left out),
// for tests that pin a whole world by one number.
constexpr uint64_t RECORD_HASH_START = 1469598103934665603ull;
uint64_t bytes_hash(uint64_t h, const void *p, size_t n);
uint64_t record_hash(uint64_t h, const FieldTable &t, const void *record);
